/*
 * Gives indicator tests a fixture with a temporary database, a repository and a service stacked on
 * it, plus short helpers for dates, amounts and values.
 */
#pragma once
#include "masterdata/indicators/IndicatorService.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>
#include <memory>

namespace vendaro::test {

inline QDate D(int y, int m, int d) { return QDate(y, m, d); }
inline Money Amount(const char16_t* text) { return Money::Parse(QStringView(text)); }

inline TIndicatorValue IndicatorValue(const QString& code, const QDate& from, Money value,
                                      TIndicatorSource source = isCatalog, const QString& act = {})
{
    TIndicatorValue v;
    v.Code = code;
    v.ValidFrom = from;
    v.Value = value;
    v.Source = source;
    v.LegalAct = act;
    return v;
}

// A migrated database with the indicator table, a repository and a service on it.
class IndicatorsDatabase : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The migrations must be registered before CreateSchema builds the table. The clock and
        // user are fixed so that anything the service stamps is predictable.
        RegisterIndicatorMigrations();
        Repo = std::make_unique<TIndicatorRepository>(&Db.Connection());
        Repo->CreateSchema();
        Service = std::make_unique<TIndicatorService>(Repo.get());
        Service->SetClock([] { return QDateTime(QDate(2026, 5, 4), QTime(10, 0)); });
        Service->SetCurrentUser(QStringLiteral("anna"));
    }

    // Empties the table (the migration seeds eight limits).
    void ClearTable() { Db.Connection().ExecDirect(QStringLiteral("DELETE FROM wskaznik_wartosc")); }

    // Reads the first column of the first row as a number, so the query should return a single
    // count.
    int Count(const QString& sql)
    {
        TDbQuery q(Db.Connection(), sql);
        q.Open();
        return q.Field(0).AsInteger();
    }

    // Members are destroyed in reverse order: the service goes before the repository it points to,
    // and the database goes last.
    TTempDatabase Db;
    std::unique_ptr<TIndicatorRepository> Repo;
    std::unique_ptr<TIndicatorService> Service;
};

} // namespace vendaro::test
