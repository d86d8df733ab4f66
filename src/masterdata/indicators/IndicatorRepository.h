#pragma once
// The store of dated indicator values (table wskaznik_wartosc, migration
// module "Wskazniki"): one value per code and day, from the program's
// catalogue or typed in by a user. The only code that reads and writes them.
#include "masterdata/indicators/Indicator.h"

namespace vendaro {

class TDbConnection;

inline const QString kIndicatorsMigrationModule = QStringLiteral("Wskazniki");

enum TIndicatorSqlDialect { idSqlServer, idSQLite };

// A row of the tax limits seeded by the second migration step.
struct TLimitValue {
    QString Code;
    quint16 Year = 0;
    Money Amount;
    QString Act;
};

// "CODE|days": the code upper-cased and the day as the count of days from 30.12.1899.
QString IndicatorValueKey(const TIndicatorValue& value);

// Registers the two steps of "Wskazniki" with the global migrator (once).
void RegisterIndicatorMigrations();
// The eight limits of the second step, in their order.
std::vector<TLimitValue> SeededTaxLimits();

class TIndicatorRepository {
public:
    // Refuses a missing connection and a database kind other than SQL Server and SQLite.
    explicit TIndicatorRepository(TDbConnection* connection);

    TDbConnection& Connection() const { return *FConnection; }
    TIndicatorSqlDialect Dialect() const { return FDialect; }
    static bool IsSupportedProvider(const QString& provider);

    bool SchemaExists();
    void CreateSchema();

    bool FindById(int id, TIndicatorValue& value);
    bool FindValue(const QString& code, const QDate& validFrom, TIndicatorValue& value);
    // The value in force on the day: the latest start on or before it.
    bool FindValidAt(const QString& code, const QDate& date, TIndicatorValue& value);
    // All rows, or those of one code, ordered by code and newest start first.
    TIndicatorValues GetValues(const QString& code = {});
    int ValueCount();

    // Inserts or corrects one manual value; on return the stored row.
    void SaveManual(TIndicatorValue& value);
    // Deletes one manual value.
    void Delete(int id);
    // Inserts the catalogue values whose code and day have no row yet, in one
    // transaction of their own; returns how many were inserted.
    int SaveCatalogValues(const TIndicatorValues& values);
    // Corrects the stored catalogue rows of those codes and days (never a
    // manual one) in one transaction; returns the rows changed.
    int UpdateCatalogValues(const TIndicatorValues& values);

private:
    bool FindOne(const QString& sql, const QString& code, const QDate& day, int id, TIndicatorValue& value);
    int InsertPass(const TIndicatorValues& values);
    TDbConnection* FConnection;
    TIndicatorSqlDialect FDialect = idSQLite;
};

} // namespace vendaro
