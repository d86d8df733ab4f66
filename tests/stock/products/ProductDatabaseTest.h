/*
 * Each test starts on a fresh database: SetUp creates the company tables, then the product tables,
 * then one company row, and a failed company migration stops it before the repository exists.
 * Tests that derive from the fixture write rows with raw SQL, past the repository, then call the
 * repository or the migrator and read the tables back to see what was stored.
 */
#pragma once
// A company of its own in a temporary SQLite file with "Firmy" and "Towary"
// migrated, and the product repository over it.
#include "stock/products/ProductRepository.h"

#include "core/db/DbMigrator.h"
#include "masterdata/company/CompanyRepository.h"
#include "platform/db/DbQuery.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace vendaro::test {

inline Money M(const char* text) { return Money::Parse(QString::fromLatin1(text)); }

class ProductDatabaseTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterCompanyMigrations();
        QString error;
        ASSERT_TRUE(TDbMigrator::Global().MigrateModule(Db(), QStringLiteral("Firmy"), error)) << error.toStdString();
        FProducts = std::make_unique<TProductRepository>(Db());
        FProducts->CreateSchema();
        // As the first row it gets id 1, the id_firma that AddLine writes as a literal.
        Exec("INSERT INTO firma (nazwa_skrocona, nazwa, nip) VALUES ('Firma', 'Firma sp. z o.o.', '5260250274')");
    }

    TDbConnection& Db() { return FDb.Connection(); }
    void Exec(const QString& sql) { TDbQuery(Db(), sql).ExecSQL(); }
    QVariant Scalar(const QString& sql)
    {
        TDbQuery q(Db(), sql);
        q.Open();
        // No row gives an invalid QVariant, which toInt reads as 0, just like a stored zero.
        return q.Eof() ? QVariant() : q.Field(0).Value();
    }

    // One document of one line in the main warehouse; returns the line id.
    int AddLine(int kindCode, int number, const QDate& date, int productId, const char* quantity, const char* price)
    {
        TDbQuery d(Db(), QStringLiteral("INSERT INTO magazyn_dokument (id_firma, rodzaj, rok, numer_kolejny, data) "
                                        "VALUES (1, :rodzaj, 2026, :numer, :data)"));
        d.ParamByName(u"rodzaj").SetAsInteger(kindCode);
        d.ParamByName(u"numer").SetAsInteger(number);
        d.ParamByName(u"data").SetAsDate(date);
        d.ExecSQL();
        TDbQuery l(Db(), QStringLiteral("INSERT INTO magazyn_pozycja (id_magazyn_dokument, kolejnosc, id_towar, ilosc, cena) "
                                        "VALUES (:dok, 1, :towar, :ilosc, :cena)"));
        l.ParamByName(u"dok").SetAsInteger(int(d.LastInsertId()));
        l.ParamByName(u"towar").SetAsInteger(productId);
        // The sign is the caller's to set: a receipt passes "10", an issue "-15".
        l.ParamByName(u"ilosc").SetAsBCD(M(quantity));
        l.ParamByName(u"cena").SetAsBCD(M(price));
        l.ExecSQL();
        return int(l.LastInsertId());
    }

    // Declared before FProducts so that the repository is destroyed first, while its connection
    // still exists.
    TTempDatabase FDb;
    std::unique_ptr<TProductRepository> FProducts;
};

} // namespace vendaro::test
