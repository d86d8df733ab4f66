/*
 * Checks the exchange rate store against a real database through Repo and Db, which the empty
 * fixture inherits from its base class. Rates reach the store by two ways, typed in through
 * SaveManual or in whole tables through SaveNbpTables, and the tests pin down which one wins for a
 * currency and day. Error turns a refusal into its text, so the Polish messages are compared in
 * full. The row counts rely on a store that is empty when a test begins.
 */
#include "RatesTestSupport.h"

#include "core/db/DbDialect.h"
#include "platform/db/DbQuery.h"

#include <gtest/gtest.h>

using namespace vendaro;
using test::D;
using test::Manual;

namespace {

class RateRepository : public test::RatesDatabase {};

// Fills in only a code and a value for each rate. The day and table number stand on the table
// alone, so the RateDate and TableNo read back later must have been copied from there by the save.
TNbpTable Table(const QString& no, const QDate& day, std::vector<std::pair<QString, double>> rates)
{
    TNbpTable t;
    t.TableNo = no;
    t.EffectiveDate = day;
    for (const auto& [code, value] : rates) {
        TExchangeRate r;
        r.CurrencyCode = code;
        r.Rate = value;
        t.Rates.push_back(r);
    }
    return t;
}

// Returns an empty string when the action raises nothing, so a missing refusal shows up as a
// failed comparison with the expected text. Exceptions that are not an EExchangeRateError pass
// through and fail the test.
QString Error(const std::function<void()>& action)
{
    try {
        action();
    } catch (const EExchangeRateError& e) {
        return e.Message();
    }
    return {};
}

} // namespace

TEST_F(RateRepository, SchemaAndProviders)
{
    EXPECT_TRUE(Repo->SchemaExists());
    EXPECT_TRUE(TableExists(Db.Connection(), QStringLiteral("kurs_waluty_pobranie")));
    EXPECT_EQ(Repo->Dialect(), erdSQLite);
    EXPECT_TRUE(TExchangeRateRepository::IsSupportedProvider(QStringLiteral("sql server")));
    EXPECT_FALSE(TExchangeRateRepository::IsSupportedProvider(QStringLiteral("MySQL")));
    EXPECT_THROW(TExchangeRateRepository(nullptr), EArgumentNilError);
    const QStringList sql = TExchangeRateRepository::SchemaStatements(Db.Connection());
    ASSERT_EQ(sql.size(), 3);
    EXPECT_TRUE(sql[0].startsWith(QStringLiteral("CREATE TABLE kurs_waluty (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, "
                                                 "waluta VARCHAR(3) NOT NULL, data_kursu TIMESTAMP NOT NULL")));
    EXPECT_TRUE(sql[0].contains(QStringLiteral(", numer_tabeli VARCHAR(20), zrodlo SMALLINT NOT NULL")));
}

TEST_F(RateRepository, ManualRatesFollowTheirRules)
{
    // The saved object is changed in place: the code loses its spaces and is put in upper case,
    // and the rate is rounded to eight decimals, so 4.31234567891 becomes 4.31234568.
    TExchangeRate eur = Manual(QStringLiteral(" eur "), D(2024, 5, 2), 4.31234567891);
    Repo->SaveManual(eur);
    EXPECT_GT(eur.Id, 0);
    EXPECT_EQ(eur.CurrencyCode, QStringLiteral("EUR"));
    EXPECT_EQ(eur.Rate, 4.31234568);
    EXPECT_EQ(eur.Source, ersManual);
    EXPECT_TRUE(eur.EnteredAt.isValid());

    // Editing without changing the day passes the duplicate check.
    eur.Rate = 4.4;
    Repo->SaveManual(eur);
    EXPECT_EQ(eur.Rate, 4.4);
    EXPECT_EQ(Repo->RateCount(), 1);

    // Has no Id yet, so it counts as a new rate and collides with the stored EUR rate of 2 May,
    // unlike the edit above, which carries the Id of that very row.
    TExchangeRate second = Manual(QStringLiteral("EUR"), D(2024, 5, 2), 4.5);
    EXPECT_EQ(Error([&] { Repo->SaveManual(second); }),
              QStringLiteral("Kurs EUR z dnia 2024-05-02 jest już wpisany - zmień istniejący kurs."));

    ASSERT_EQ(Repo->SaveNbpTables({Table(QStringLiteral("085/A/NBP/2024"), D(2024, 5, 6), {{QStringLiteral("EUR"), 4.3}})}), 1);
    TExchangeRate nbp;
    ASSERT_TRUE(Repo->FindRate(QStringLiteral("eur"), D(2024, 5, 6), nbp));
    TExchangeRate over = Manual(QStringLiteral("EUR"), D(2024, 5, 6), 4.5);
    EXPECT_EQ(Error([&] { Repo->SaveManual(over); }),
              QStringLiteral("Kurs EUR z dnia 2024-05-06 jest już pobrany z NBP (EUR 4,3000 z 2024-05-06 (tabela "
                             "085/A/NBP/2024)) - nie można go zastąpić kursem wpisanym ręcznie."));
    // A copy is changed, so nbp keeps 4.3 and its Id for the delete attempt and the final check.
    TExchangeRate changeNbp = nbp;
    changeNbp.Rate = 5;
    EXPECT_EQ(Error([&] { Repo->SaveManual(changeNbp); }),
              QStringLiteral("Kursu pobranego z NBP nie można zmieniać (EUR 4,3000 z 2024-05-06 (tabela 085/A/NBP/2024))."));
    EXPECT_EQ(Error([&] { Repo->Delete(nbp.Id); }),
              QStringLiteral("Kursu pobranego z NBP nie można usunąć (EUR 4,3000 z 2024-05-06 (tabela 085/A/NBP/2024))."));
    // Reads the row again to show that neither the refused edit nor the refused delete touched it.
    TExchangeRate check;
    ASSERT_TRUE(Repo->FindById(nbp.Id, check));
    EXPECT_EQ(check.Rate, 4.3);

    TExchangeRate invalid = Manual(QStringLiteral("PLN"), D(2024, 5, 2), 1);
    EXPECT_EQ(Error([&] { Repo->SaveManual(invalid); }),
              QStringLiteral("Kurs złotego (PLN) wynosi zawsze 1 - nie trzeba go wpisywać."));

    Repo->Delete(eur.Id);
    EXPECT_EQ(Error([&] { Repo->Delete(eur.Id); }),
              QStringLiteral("Kurs o identyfikatorze %1 nie istnieje - mógł zostać usunięty.").arg(eur.Id));
    // Still carries the Id of the deleted row. Saving it must fail and must not quietly insert the
    // rate again under a new Id.
    TExchangeRate gone = eur;
    EXPECT_EQ(Error([&] { Repo->SaveManual(gone); }),
              QStringLiteral("Kurs o identyfikatorze %1 nie istnieje - mógł zostać usunięty.").arg(eur.Id));
}

TEST_F(RateRepository, RatesAreStoredAsExactDecimals)
{
    TExchangeRate r = Manual(QStringLiteral("CHF"), D(2024, 5, 2), 4.12345678);
    Repo->SaveManual(r);
    // The cast is done in the database, so the comparison sees the stored digits and not a double
    // that was rounded again on its way out.
    TDbQuery q(Db.Connection(), QStringLiteral("SELECT CAST(kurs AS TEXT) FROM kurs_waluty WHERE id = :id"));
    q.ParamByName(u"id").SetAsInteger(r.Id);
    q.Open();
    EXPECT_EQ(q.Field(0).AsString(), QStringLiteral("4.12345678"));
}

TEST_F(RateRepository, NbpTablesKeepTheFirstRateOfADay)
{
    TExchangeRate manual = Manual(QStringLiteral("USD"), D(2024, 5, 2), 3.99);
    Repo->SaveManual(manual);
    const std::vector<TNbpTable> tables = {
        Table(QStringLiteral("084/A/NBP/2024"), D(2024, 5, 2), {{QStringLiteral("EUR"), 4.31}, {QStringLiteral("USD"), 4.02}}),
        Table(QStringLiteral("085/A/NBP/2024"), D(2024, 5, 6), {{QStringLiteral("EUR"), 4.32}, {QStringLiteral("usd"), 4.03}}),
    };
    // Four rates are offered, but USD of 2 May is already there as a manual rate and is skipped,
    // which leaves 3. The second run finds all of them stored and saves 0, so repeating a download
    // does no harm.
    EXPECT_EQ(Repo->SaveNbpTables(tables), 3);
    EXPECT_EQ(Repo->SaveNbpTables(tables), 0);
    TExchangeRate usd;
    ASSERT_TRUE(Repo->FindRate(QStringLiteral("USD"), D(2024, 5, 2), usd));
    EXPECT_EQ(usd.Source, ersManual);
    EXPECT_EQ(usd.Rate, 3.99);
    EXPECT_EQ(Repo->SaveNbpTables({}), 0);

    // One day, all currencies, newest first then by code.
    const auto day = Repo->GetRates(QString(), D(2024, 5, 2), D(2024, 5, 2));
    ASSERT_EQ(day.size(), 2u);
    EXPECT_EQ(day[0].CurrencyCode, QStringLiteral("EUR"));
    EXPECT_EQ(day[1].CurrencyCode, QStringLiteral("USD"));
    // Both ends of the range count, the code is matched in any case, and the newest day comes
    // first: 6 May, then 2 May.
    const auto eur = Repo->GetRates(QStringLiteral("eur"), D(2024, 1, 1), D(2024, 12, 31));
    ASSERT_EQ(eur.size(), 2u);
    EXPECT_EQ(eur[0].RateDate, D(2024, 5, 6));
    EXPECT_EQ(eur[0].TableNo, QStringLiteral("085/A/NBP/2024"));
    EXPECT_TRUE(eur[0].EnteredBy.isEmpty());

    // Dates come in ascending order and once each, although 6 May holds two NBP rates.
    EXPECT_EQ(Repo->GetNbpDates(D(2024, 1, 1), D(2024, 12, 31)), (QList<QDate>{D(2024, 5, 2), D(2024, 5, 6)}));
    EXPECT_EQ(Repo->GetCurrencies(), (QStringList{QStringLiteral("EUR"), QStringLiteral("USD")}));
    // With 3 May as the argument both codes qualify through their rates of 6 May. From 7 May on
    // there is nothing left, so the list is empty.
    EXPECT_EQ(Repo->GetCurrencies(D(2024, 5, 3)), (QStringList{QStringLiteral("EUR"), QStringLiteral("USD")}));
    EXPECT_TRUE(Repo->GetCurrencies(D(2024, 5, 7)).isEmpty());

    TExchangeRate before;
    ASSERT_TRUE(Repo->FindLatestBefore(QStringLiteral("EUR"), D(2024, 5, 6), before));
    EXPECT_EQ(before.RateDate, D(2024, 5, 2)); // never the day's own rate
    EXPECT_FALSE(Repo->FindLatestBefore(QStringLiteral("EUR"), D(2024, 5, 2), before));
}

TEST_F(RateRepository, NbpTablesRefuseAnOpenTransactionAndBadRates)
{
    const auto table = Table(QStringLiteral("1"), D(2024, 5, 2), {{QStringLiteral("EUR"), 4.31}});
    // The table itself is valid, so the refusal can come only from the transaction that is already
    // open.
    Db.Connection().StartTransaction();
    EXPECT_EQ(Error([&] { Repo->SaveNbpTables({table}); }),
              QStringLiteral("Zapisu kursów NBP nie można wykonać w otwartej transakcji."));
    Db.Connection().Rollback();
    EXPECT_EQ(Repo->RateCount(), 0);

    // The zero rate stands last, behind a good table and a good EUR rate, so a count of 0 proves
    // that rows accepted earlier in the same call are undone too.
    const auto bad = Table(QStringLiteral("2"), D(2024, 5, 6), {{QStringLiteral("EUR"), 4.3}, {QStringLiteral("USD"), 0}});
    EXPECT_EQ(Error([&] { Repo->SaveNbpTables({table, bad}); }),
              QStringLiteral("Nieprawidłowy kurs w tabeli NBP 2: Kurs waluty musi być większy od zera."));
    EXPECT_EQ(Repo->RateCount(), 0); // the whole save rolled back
}

TEST_F(RateRepository, CheckedUntilNeverMovesBack)
{
    EXPECT_FALSE(Repo->GetCheckedUntil().isValid());
    // An invalid date is ignored: the mark stays unset and no error is raised.
    Repo->SetCheckedUntil(QDate());
    EXPECT_FALSE(Repo->GetCheckedUntil().isValid());
    Repo->SetCheckedUntil(D(2024, 5, 6));
    EXPECT_EQ(Repo->GetCheckedUntil(), D(2024, 5, 6));
    // An earlier day leaves the mark at 6 May, and only the later 7 May moves it.
    Repo->SetCheckedUntil(D(2024, 5, 2));
    EXPECT_EQ(Repo->GetCheckedUntil(), D(2024, 5, 6));
    Repo->SetCheckedUntil(D(2024, 5, 7));
    EXPECT_EQ(Repo->GetCheckedUntil(), D(2024, 5, 7));
}
