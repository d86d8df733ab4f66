/*
 * Exercises the indicator service on top of the repository: values in force, groups, updates from
 * the catalogue, manual entries and the social insurance contributions computed from stored rates.
 * An update combines built-in values with those of an optional source function, adds what the
 * table lacks and corrects catalogue rows that differ. Its failures come back in the result or the
 * log, whereas a lookup or computation throws EIndicatorError. Tests that read the log must call
 * LogToDatabase before the action, since the table and the connection have to be in place when a
 * line is written.
 */
#include "IndicatorsTestSupport.h"

#include "base/Clock.h"
#include "core/Logger.h"
#include "core/schemas/XmlSchemaRepository.h"

using namespace vendaro;
using namespace vendaro::test;

namespace {

class IndicatorServiceTest : public IndicatorsDatabase {
protected:
    // The log may hold a pointer to this fixture's connection, set by LogToDatabase. It is
    // detached here because TearDown runs before the fixture and its connection are destroyed.
    void TearDown() override { ClearLogDatabase(); }

    // Stores the base amounts, rates and minimum wage that the contribution tests need, all from 1
    // January 2026. Call it after ClearTable: a day already held is not counted by the save, and
    // the check at the end would fail. Leaving out the sickness rate lets a test see whether it is
    // looked up.
    void StoreZusValues(bool withSickness = true)
    {
        const QDate day = D(2026, 1, 1);
        TIndicatorValues values = {IndicatorValue("ZUS_PODSTAWA", day, Amount(u"5652")),
                                   IndicatorValue("ZUS_PODSTAWA_PREFERENCYJNA", day, Amount(u"1441.80")),
                                   IndicatorValue("ZUS_EMERYTALNA", day, Amount(u"19.52")),
                                   IndicatorValue("ZUS_RENTOWA", day, Amount(u"8")),
                                   IndicatorValue("ZUS_WYPADKOWA", day, Amount(u"1.67")),
                                   IndicatorValue("ZUS_FP_FS", day, Amount(u"2.45")),
                                   IndicatorValue("MINIMALNE_WYNAGRODZENIE", day, Amount(u"4806"))};
        if (withSickness)
            values.push_back(IndicatorValue("ZUS_CHOROBOWA", day, Amount(u"2.45")));
        // A failing ASSERT leaves this helper but not the test that called it.
        ASSERT_EQ(Repo->SaveCatalogValues(values), int(values.size()));
    }

    // Flushes the log before reading, since lines may still be waiting to be written. Returns them
    // in the order of insertion, as "level: text". It uses EXPECT because ASSERT needs a function
    // returning void.
    QStringList LogLines()
    {
        EXPECT_TRUE(FlushLog());
        QStringList lines;
        TDbQuery q(Db.Connection(), QStringLiteral("SELECT poziom, tresc FROM dziennik ORDER BY id"));
        for (q.Open(); !q.Eof(); q.Next())
            lines << q.Field(0).AsString() + QStringLiteral(": ") + q.Field(1).AsString();
        return lines;
    }
    void LogToDatabase()
    {
        // Creates the log table itself, and must do so before the log is pointed at this
        // connection.
        Db.Connection().ExecDirect(QStringLiteral(
            "CREATE TABLE IF NOT EXISTS dziennik (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, czas TIMESTAMP NOT "
            "NULL, poziom VARCHAR(20) NOT NULL, program VARCHAR(100), komputer VARCHAR(100), uzytkownik_windows "
            "VARCHAR(100), tresc TEXT)"));
        SetLogDatabase(&Db.Connection());
        SetLogDatabaseEnabled(true);
    }
};

} // namespace

TEST_F(IndicatorServiceTest, ValuesInForceAndTheirMessages)
{
    ClearTable();
    ASSERT_EQ(Repo->SaveCatalogValues({IndicatorValue("ZUS_PODSTAWA", D(2025, 1, 1), Amount(u"5203.80")),
                                       IndicatorValue("ZUS_PODSTAWA", D(2026, 1, 1), Amount(u"5652"))}),
              2);
    EXPECT_EQ(Service->GetValue(QStringLiteral("ZUS_PODSTAWA"), D(2026, 1, 1)), Amount(u"5652"));
    EXPECT_EQ(Service->GetValue(QStringLiteral("zus_podstawa"), D(2025, 12, 31)), Amount(u"5203.80"));
    // GetValue turns a missing value into an exception, while TryGetValue below reports through
    // its return value and the error text. The message shows the indicator's display name from its
    // definition, not the code.
    try {
        Service->GetValue(QStringLiteral("ZUS_PODSTAWA"), D(2024, 12, 31));
        FAIL();
    } catch (const EIndicatorError& e) {
        TIndicatorDefinition d;
        ASSERT_TRUE(TryGetIndicatorDefinition(QStringLiteral("ZUS_PODSTAWA"), d));
        EXPECT_EQ(e.Message(), Format("Brak wartości wskaźnika \"%s\" obowiązującej w dniu 2024-12-31 - zaktualizuj "
                                      "wskaźniki lub wpisz wartość ręcznie.",
                                      d.Name));
    }
    // A code without a definition, even with rows of that code in the table.
    Db.Connection().ExecDirect(QStringLiteral(
        "INSERT INTO wskaznik_wartosc (kod, data_od, wartosc, zrodlo, data_wprowadzenia) VALUES ('OBCY', "
        "'2026-01-01 00:00:00.000', 1, 1, '2026-01-01 00:00:00.000')"));
    TIndicatorValue v;
    QString error;
    EXPECT_FALSE(Service->TryGetValue(QStringLiteral(" obcy"), D(2026, 2, 1), v, error));
    // The message quotes the code as the caller passed it, leading blank and lower case included.
    EXPECT_EQ(error, QStringLiteral("Nieznany wskaźnik \" obcy\"."));
    // The service's day is fixed at 4 May 2026 for these tests, not taken from the machine's date.
    EXPECT_EQ(Service->Today(), D(2026, 5, 4));
}

// The rows are saved with ZUS_RENTOWA first, yet ZUS_EMERYTALNA leads the result, so order comes
// from the definitions and, within one code, from the newest start. ZUS_PODSTAWA belongs to
// another group and is left out: 4 rows give 3.
TEST_F(IndicatorServiceTest, GroupValuesFollowTheDefinitions)
{
    ClearTable();
    ASSERT_EQ(Repo->SaveCatalogValues({IndicatorValue("ZUS_RENTOWA", D(2026, 1, 1), Amount(u"8")),
                                       IndicatorValue("ZUS_EMERYTALNA", D(2025, 1, 1), Amount(u"19.52")),
                                       IndicatorValue("ZUS_EMERYTALNA", D(2026, 1, 1), Amount(u"19.52")),
                                       IndicatorValue("ZUS_PODSTAWA", D(2026, 1, 1), Amount(u"5652"))}),
              4);
    const TIndicatorValues group = Service->GetGroupValues(igZusRates);
    ASSERT_EQ(group.size(), 3u);
    EXPECT_EQ(group[0].Code, QStringLiteral("ZUS_EMERYTALNA"));
    EXPECT_EQ(group[0].ValidFrom, D(2026, 1, 1));
    EXPECT_EQ(group[2].Code, QStringLiteral("ZUS_RENTOWA"));
    const TIndicatorValues valid = Service->GetValidValues(igZusRates, D(2025, 6, 1));
    // On 1 June 2025 just the older ZUS_EMERYTALNA row is in force. ZUS_RENTOWA starts in 2026 and
    // is omitted without an error.
    ASSERT_EQ(valid.size(), 1u);
    EXPECT_EQ(valid[0].ValidFrom, D(2025, 1, 1));
}

// No source function is set, so what gets added comes from the built-in values. The second run
// finds nothing missing, which shows that updating can be repeated without effect.
TEST_F(IndicatorServiceTest, UpdateAddsBuiltInsThenIsCurrent)
{
    const TIndicatorUpdateResult first = Service->UpdateFromCatalog();
    EXPECT_TRUE(first.Succeeded());
    EXPECT_GT(first.Added, 0);
    EXPECT_EQ(first.Added, first.Missing);
    EXPECT_EQ(first.Corrected, 0);
    EXPECT_EQ(first.Summary(), Format("Wskaźniki: zapisano nowych wartości %d.", first.Added));
    const TIndicatorUpdateResult second = Service->UpdateFromCatalog();
    EXPECT_TRUE(second.Succeeded());
    EXPECT_EQ(second.Summary(), QStringLiteral("Wskaźniki są aktualne."));
    EXPECT_TRUE(Service->MissingCatalogValues().empty());
}

TEST_F(IndicatorServiceTest, PublishedFileCorrectsCatalogRowsOnly)
{
    ClearTable();
    ASSERT_EQ(Repo->SaveCatalogValues({IndicatorValue("ZUS_PODSTAWA", D(2026, 1, 1), Amount(u"5652"), isCatalog, "M.P. 1"),
                                       IndicatorValue("ZUS_RENTOWA", D(2026, 1, 1), Amount(u"8"), isCatalog, "A")}),
              2);
    TIndicatorValue manual = IndicatorValue("ZUS_CHOROBOWA", D(2026, 1, 1), Amount(u"2.45"), isManual);
    Repo->SaveManual(manual);
    QString published = QStringLiteral("kod;obowiazuje_od;wartosc;akt_prawny\n"
                                       "ZUS_PODSTAWA;2026-01-01;5652;  M.P. 1 \n" // blanks only: no correction
                                       "ZUS_RENTOWA;2026-01-01;8;B\n"              // another act: a correction
                                       "ZUS_CHOROBOWA;2026-01-01;3\n");            // a manual day: left alone
    // The function captures published by reference, so that string must outlive the calls below
    // that read it.
    Service->SetServerCatalog([&published] { return ParseIndicatorCatalog(published, QStringLiteral("test")); });
    const TIndicatorValues corrections = Service->CatalogCorrections();
    // Asking for corrections does not write them: the update that follows still finds the same one
    // to make. ZUS_RENTOWA counts because its act changed from A to B while its amount stayed 8.
    ASSERT_EQ(corrections.size(), 1u);
    EXPECT_EQ(corrections[0].Code, QStringLiteral("ZUS_RENTOWA"));
    const TIndicatorUpdateResult result = Service->UpdateFromCatalog();
    EXPECT_TRUE(result.Succeeded()) << result.Error.toStdString();
    EXPECT_EQ(result.Corrected, 1);
    // Added is taken from the result because the cleared table also receives built-in values,
    // whose number grows with the catalogue. The part about corrections joins the summary when
    // there are some.
    EXPECT_EQ(result.Summary(),
              Format("Wskaźniki: zapisano nowych wartości %d, poprawiono według danych Halvo %d.", result.Added, 1));
    TIndicatorValue v;
    ASSERT_TRUE(Repo->FindValue(QStringLiteral("ZUS_RENTOWA"), D(2026, 1, 1), v));
    EXPECT_EQ(v.LegalAct, QStringLiteral("B"));
    ASSERT_TRUE(Repo->FindValue(QStringLiteral("ZUS_CHOROBOWA"), D(2026, 1, 1), v));
    EXPECT_EQ(v.Source, isManual);
    EXPECT_EQ(v.Value, Amount(u"2.45"));
}

TEST_F(IndicatorServiceTest, RaisingSourceStillLetsTheBuiltInsInAndLogsAWarning)
{
    LogToDatabase();
    ClearTable();
    // The lambda needs its return type spelled out: its body only throws, so the deduced type
    // would be void.
    Service->SetServerCatalog([]() -> TIndicatorCatalogFile { throw EIndicatorError(QStringLiteral("brak pliku")); });
    const TIndicatorUpdateResult result = Service->UpdateFromCatalog();
    // A source that fails does not fail the update. Its error ends up as a warning in the log, and
    // the built-in values are still stored.
    EXPECT_TRUE(result.Succeeded());
    EXPECT_GT(result.Added, 0);
    const QStringList lines = LogLines();
    EXPECT_TRUE(lines.contains(
        QStringLiteral("OSTRZEŻENIE: Plik wskaźników Halvo: nie odczytano pliku wskaźników Halvo: brak pliku")))
        << lines.join(u'\n').toStdString();
}

TEST_F(IndicatorServiceTest, RepositoryFailureIsTheResultsError)
{
    LogToDatabase();
    Db.Connection().StartTransaction(); // the bulk write refuses inside it
    ClearTable();
    // The repository's exception does not leave UpdateFromCatalog. Executed stays true because the
    // update did run, Succeeded turns false, and the message is carried in Error and repeated by
    // Summary.
    const TIndicatorUpdateResult result = Service->UpdateFromCatalog();
    Db.Connection().Rollback();
    EXPECT_TRUE(result.Executed);
    EXPECT_FALSE(result.Succeeded());
    EXPECT_EQ(result.Error, QStringLiteral("Zapisu wartości wskaźników nie można wykonać w otwartej transakcji."));
    EXPECT_EQ(result.Summary(), QStringLiteral("Wskaźniki: ") + result.Error);
}

TEST_F(IndicatorServiceTest, ManualSaveAndDelete)
{
    // The catalogue source given here is overruled by the save, and the service fills in the
    // user's name, which the test does not set.
    TIndicatorValue v = IndicatorValue("DIETA_KRAJOWA", D(2026, 7, 1), Amount(u"50"), isCatalog);
    Service->SaveManualValue(v);
    EXPECT_EQ(v.Source, isManual);
    EXPECT_EQ(v.EnteredBy, QStringLiteral("anna"));
    Service->DeleteManualValue(v.Id);
    // The row is already gone, so deleting it a second time is an error rather than a silent
    // success.
    EXPECT_THROW(Service->DeleteManualValue(v.Id), EIndicatorError);
}

TEST_F(IndicatorServiceTest, ZusContributionsOfTheStandardAndPreferentialBase)
{
    ClearTable();
    StoreZusValues();
    const TZusContributions full = Service->ComputeZusContributions(D(2026, 3, 1), false, true);
    EXPECT_EQ(full.Base, Amount(u"5652"));
    EXPECT_EQ(full.Pension, Amount(u"1103.27"));
    EXPECT_EQ(full.Disability, Amount(u"452.16"));
    EXPECT_EQ(full.Sickness, Amount(u"138.47"));
    EXPECT_EQ(full.Accident, Amount(u"94.39"));
    EXPECT_EQ(full.LaborFund, Amount(u"138.47"));
    EXPECT_EQ(full.SocialTotal(), Amount(u"1788.29"));
    EXPECT_EQ(full.Total(), Amount(u"1926.76"));
    EXPECT_EQ(full.Summary(), QStringLiteral("Składki pełne od 2026-03-01 (5 652,00 zł): emerytalna 1 103,27 zł, rentowe "
                                             "452,16 zł, chorobowa 138,47 zł, wypadkowa 94,39 zł, Fundusz Pracy 138,47 "
                                             "zł; społeczne razem 1 788,29 zł, razem z FP 1 926,76 zł."));
    // The first flag selects the preferential base, the second the sickness contribution. From
    // 1441.80 the pension part is 281.43936, rounded to 281.44. The Labour Fund is zero because
    // this base lies below the minimum wage of 4806.
    const TZusContributions preferential = Service->ComputeZusContributions(D(2026, 3, 1), true, true);
    EXPECT_EQ(preferential.Pension, Amount(u"281.44"));
    EXPECT_EQ(preferential.Disability, Amount(u"115.34"));
    EXPECT_EQ(preferential.Sickness, Amount(u"35.32"));
    EXPECT_EQ(preferential.Accident, Amount(u"24.08"));
    EXPECT_TRUE(preferential.LaborFund.IsZero());

    const TZusContributions noSickness = Service->ComputeZusContributions(D(2026, 3, 1), false, false);
    EXPECT_TRUE(noSickness.Sickness.IsZero());
    // Without sickness insurance the summary says that it is not paid instead of printing a zero
    // amount.
    EXPECT_TRUE(noSickness.Summary().contains(QStringLiteral("chorobowa nie opłaca,")));
}

// With the sickness and Labour Fund rates both absent, the computation must still succeed as long
// as neither is needed. An eager lookup of all rates would throw.
TEST_F(IndicatorServiceTest, ZusLooksUpOnlyWhatItNeeds)
{
    ClearTable();
    StoreZusValues(false);
    Db.Connection().ExecDirect(QStringLiteral("DELETE FROM wskaznik_wartosc WHERE kod = 'ZUS_FP_FS'"));
    // Preferential base below the minimum wage: the Labour Fund rate is never asked.
    EXPECT_NO_THROW(Service->ComputeZusContributions(D(2026, 3, 1), true, false));
    // Asking for sickness insurance makes its rate necessary, and the missing value is reported
    // under that rate's display name.
    try {
        Service->ComputeZusContributions(D(2026, 3, 1), true, true);
        FAIL();
    } catch (const EIndicatorError& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("Brak wartości wskaźnika \"Składka chorobowa\"")))
            << e.Message().toStdString();
    }
    // A base equal to the minimum wage pays the Labour Fund.
    Db.Connection().ExecDirect(QStringLiteral("UPDATE wskaznik_wartosc SET wartosc = 4806 WHERE kod = 'ZUS_PODSTAWA'"));
    ASSERT_EQ(Repo->SaveCatalogValues({IndicatorValue("ZUS_FP_FS", D(2026, 1, 1), Amount(u"2.45"))}), 1);
    // 4806 × 2.45% = 117.747, rounded to 117.75.
    EXPECT_EQ(Service->ComputeZusContributions(D(2026, 3, 1), false, false).LaborFund, Amount(u"117.75"));
}

// The negative half tells this rule from others: -0.0050 becomes -0.01, where rounding half to
// even or half up would give zero. 0.0049 lies just below the half and drops to zero.
TEST(IndicatorServiceRounding, RoundToGroszIsHalfAwayFromZero)
{
    EXPECT_EQ(TIndicatorService::RoundToGrosz(Amount(u"1103.2750")), Amount(u"1103.28"));
    EXPECT_EQ(TIndicatorService::RoundToGrosz(Amount(u"-0.0050")), Amount(u"-0.01"));
    EXPECT_EQ(TIndicatorService::RoundToGrosz(Amount(u"0.0049")), Amount(u"0"));
    EXPECT_THROW(TIndicatorService(nullptr), EArgumentNilError);
}

TEST_F(IndicatorServiceTest, SchemaSourceReadsTheStoredCatalogue)
{
    TXmlSchemaRepository schemas(&Db.Connection());
    // Reader returns a function, the kind SetServerCatalog takes, hence the second pair of
    // parentheses. With no stored file it yields no values, and a null repository is accepted and
    // gives no warnings.
    EXPECT_TRUE(TIndicatorSchemaSource::Reader(&schemas)().Values.empty());
    EXPECT_TRUE(TIndicatorSchemaSource::Reader(nullptr)().Warnings.isEmpty());
    TXmlSchemaFile file;
    file.FileName = QStringLiteral("wskazniki.csv");
    file.Structure = QStringLiteral("WSKAZNIKI");
    file.Code = QStringLiteral("WSKAZNIKI");
    file.Content = QStringLiteral("kod;obowiazuje_od;wartosc;akt_prawny\nDIETA_KRAJOWA;2027-01-01;50;M.P. 2026\n");
    file.Source = xssServer;
    // One added file confirms that the store had no such entry, so the values read next come from
    // the content set above.
    ASSERT_EQ(schemas.AddMissing({file}), 1);
    const TIndicatorCatalogFile read = TIndicatorSchemaSource::Reader(&schemas)();
    ASSERT_EQ(read.Values.size(), 1u);
    EXPECT_EQ(read.Values[0].Code, QStringLiteral("DIETA_KRAJOWA"));
    // The source text joins the stored entry's identifier and its file name, so a message can say
    // where a value came from.
    EXPECT_EQ(read.Source, QStringLiteral("WSKAZNIKI, wskazniki.csv"));
}
