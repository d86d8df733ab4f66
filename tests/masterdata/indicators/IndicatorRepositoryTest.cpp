/*
 * Runs the indicator repository against a database prepared by the shared fixture. The tests
 * follow the rows from the migration's seed through lookups by day, manual saves and bulk
 * catalogue writes. A row's source decides who may change it: manual calls refuse catalogue rows,
 * and bulk calls pass over manual ones. Most tests clear the table first because the migration has
 * already put rows in it. Refusals are compared by message text, so rewording a message means
 * changing the expectation too.
 */
#include "IndicatorsTestSupport.h"

#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"

using namespace vendaro;
using namespace vendaro::test;

namespace {

class IndicatorRepositoryTest : public IndicatorsDatabase {};

// Returns an empty string when the action throws nothing, so the comparisons with a non-empty text
// below fail if a refusal does not happen. An exception of another type passes through and fails
// the test.
QString MessageOf(const std::function<void()>& action)
{
    try {
        action();
    } catch (const Exception& e) {
        return e.Message();
    }
    return {};
}

} // namespace

TEST_F(IndicatorRepositoryTest, MigrationSeedsTheEightLimits)
{
    EXPECT_TRUE(Repo->SchemaExists());
    EXPECT_EQ(Repo->ValueCount(), 8);
    TIndicatorValue v;
    ASSERT_TRUE(Repo->FindValue(QStringLiteral("VAT_MALY_PODATNIK"), D(2026, 1, 1), v));
    EXPECT_EQ(v.Value, Money::FromInt(8517000));
    EXPECT_EQ(v.Source, isCatalog);
    EXPECT_TRUE(v.EnteredBy.isEmpty());
    // The limit is the converted amount in full thousands: 2 000 000 × 4.2586 = 8 517 200, stored
    // as 8 517 000.
    EXPECT_EQ(v.LegalAct, QStringLiteral("2 000 000 euro × 4,2586 (kurs NBP z 1.10.2025)"));
}

TEST_F(IndicatorRepositoryTest, SeedSkipsALimitAlreadyThere)
{
    // Back to version 1 with one limit of the seed's own code and day, then version 2 again.
    ClearTable();
    TIndicatorValue own = IndicatorValue("VAT_MALY_PODATNIK", D(2025, 1, 1), Money::FromInt(1), isManual);
    Repo->SaveManual(own);
    // Removing the record of version 2 makes CreateSchema run that step again over a table that
    // already has a row.
    TDbQuery back(Db.Connection(), QStringLiteral("DELETE FROM wersja_bazy WHERE modul = :modul AND wersja = :wersja"));
    back.ParamByName(u"modul").SetAsString(kIndicatorsMigrationModule);
    back.ParamByName(u"wersja").SetAsInteger(2);
    // Exactly one deleted record confirms that version 2 had been applied; otherwise the rerun
    // below would prove nothing.
    ASSERT_EQ(back.ExecSQL(), 1);
    ForgetTableCache(Db.Connection());
    Repo->CreateSchema();
    // The one manual row plus the seven seeded limits that do not collide with it. The checks
    // after this show that the manual row kept its value and source.
    EXPECT_EQ(Repo->ValueCount(), 8);
    TIndicatorValue v;
    ASSERT_TRUE(Repo->FindValue(QStringLiteral("VAT_MALY_PODATNIK"), D(2025, 1, 1), v));
    EXPECT_EQ(v.Value, Money::FromInt(1));
    EXPECT_EQ(v.Source, isManual);
}

// A value stays in force until a later one starts: 31 December 2025 still gets 5203.80, the next
// day gets 5652, and so does a day in 2027. A day before the first start finds nothing, and
// neither does an invalid date. The code is matched after trimming and without regard to case.
TEST_F(IndicatorRepositoryTest, FindValidAtTakesTheLatestStartOnOrBeforeTheDay)
{
    ClearTable();
    ASSERT_EQ(Repo->SaveCatalogValues({IndicatorValue("ZUS_PODSTAWA", D(2025, 1, 1), Amount(u"5203.80")),
                                       IndicatorValue("ZUS_PODSTAWA", D(2026, 1, 1), Amount(u"5652"))}),
              2);
    struct Case {
        QDate Day;
        bool Found;
        const char16_t* Value;
    };
    for (const Case& c : {Case{D(2026, 1, 1), true, u"5652"}, Case{D(2025, 12, 31), true, u"5203.80"},
                          Case{D(2027, 6, 1), true, u"5652"}, Case{D(2024, 12, 31), false, u"0"},
                          Case{QDate(), false, u"0"}}) {
        TIndicatorValue v;
        EXPECT_EQ(Repo->FindValidAt(QStringLiteral(" zus_podstawa "), c.Day, v), c.Found) << c.Day.toString().toStdString();
        // v is new on each pass, so a lookup that finds nothing must leave its value at zero.
        EXPECT_EQ(v.Value, Amount(c.Value));
    }
    const TIndicatorValues values = Repo->GetValues(QStringLiteral(" zus_podstawa"));
    ASSERT_EQ(values.size(), 2u);
    // The list runs from the newest start to the oldest.
    EXPECT_EQ(values[0].ValidFrom, D(2026, 1, 1));
}

TEST_F(IndicatorRepositoryTest, ManualValuesAndTheirRefusals)
{
    ClearTable();
    ASSERT_EQ(Repo->SaveCatalogValues({IndicatorValue("ZUS_PODSTAWA", D(2026, 1, 1), Amount(u"5652"))}), 1);
    // A new manual value may not take a day that a catalogue row holds; the row read back below
    // must still have 5652.
    TIndicatorValue onCatalogDay = IndicatorValue("ZUS_PODSTAWA", D(2026, 1, 1), Amount(u"6000"), isManual);
    const QString refused = MessageOf([&] { Repo->SaveManual(onCatalogDay); });
    EXPECT_TRUE(refused.contains(QStringLiteral("jest już dostarczona przez Halvo"))) << refused.toStdString();
    EXPECT_TRUE(refused.startsWith(QStringLiteral("Wartość obowiązująca od 2026-01-01 "))) << refused.toStdString();
    TIndicatorValue catalogRow;
    ASSERT_TRUE(Repo->FindValue(QStringLiteral("ZUS_PODSTAWA"), D(2026, 1, 1), catalogRow));
    EXPECT_EQ(catalogRow.Value, Amount(u"5652"));

    // SaveManual writes its normalised form back into the argument: the source becomes manual
    // although catalogue was passed, the code is upper-cased, the legal act is trimmed and Id is
    // filled in. The later calls rely on that Id.
    TIndicatorValue first = IndicatorValue("zus_podstawa", D(2026, 7, 1), Amount(u"6000"), isCatalog, " M.P. 1 ");
    first.EnteredBy = QStringLiteral("anna");
    Repo->SaveManual(first);
    EXPECT_GT(first.Id, 0);
    EXPECT_EQ(first.Source, isManual);
    EXPECT_EQ(first.Code, QStringLiteral("ZUS_PODSTAWA"));
    EXPECT_EQ(first.LegalAct, QStringLiteral("M.P. 1"));
    EXPECT_EQ(first.EnteredBy, QStringLiteral("anna"));
    TIndicatorValue second = IndicatorValue("ZUS_PODSTAWA", D(2026, 8, 1), Amount(u"6100"), isManual);
    Repo->SaveManual(second);
    // Moving an existing manual row onto another manual row's day is refused too, with a different
    // message from a clash with a catalogue row.
    second.ValidFrom = D(2026, 7, 1);
    EXPECT_TRUE(MessageOf([&] { Repo->SaveManual(second); }).contains(QStringLiteral("jest już wpisana")));
    // The day check must not count the row being saved as its own duplicate, or a manual value
    // could never be corrected.
    first.Value = Amount(u"6001");
    Repo->SaveManual(first); // again on its own day
    EXPECT_EQ(first.Value, Amount(u"6001"));

    // Read from the table, catalogRow carries a real Id, so this is an attempt to change that row
    // rather than to add one. Changing and deleting have separate messages.
    catalogRow.Value = Amount(u"1");
    EXPECT_TRUE(MessageOf([&] { Repo->SaveManual(catalogRow); })
                    .startsWith(QStringLiteral("Wartości dostarczonej przez Halvo nie można zmieniać (")));
    EXPECT_TRUE(MessageOf([&] { Repo->Delete(catalogRow.Id); })
                    .startsWith(QStringLiteral("Wartości dostarczonej przez Halvo nie można usunąć (")));
    Repo->Delete(first.Id);
    const QString gone = Format("Wartość wskaźnika o identyfikatorze %d nie istnieje - mogła zostać usunięta.", first.Id);
    EXPECT_EQ(MessageOf([&] { Repo->Delete(first.Id); }), gone);
    // Saving with the Id of a deleted row reports it as gone and does not insert it again under a
    // new Id.
    EXPECT_EQ(MessageOf([&] { Repo->SaveManual(first); }), gone);
}

TEST_F(IndicatorRepositoryTest, BulkWrites)
{
    ClearTable();
    TIndicatorValue manual = IndicatorValue("ZUS_RENTOWA", D(2026, 1, 1), Amount(u"8"), isManual);
    Repo->SaveManual(manual);
    // A day held by a manual row and a second value of one key: neither is inserted nor counted.
    EXPECT_EQ(Repo->SaveCatalogValues({IndicatorValue("ZUS_RENTOWA", D(2026, 1, 1), Amount(u"9")),
                                       IndicatorValue("ZUS_CHOROBOWA", D(2026, 1, 1), Amount(u"2.45")),
                                       IndicatorValue("zus_chorobowa", D(2026, 1, 1), Amount(u"3"))}),
              1);
    TIndicatorValue v;
    ASSERT_TRUE(Repo->FindValue(QStringLiteral("ZUS_CHOROBOWA"), D(2026, 1, 1), v));
    EXPECT_EQ(v.Value, Amount(u"2.45"));
    // A manual row is not a target for the update: the count is 0, no exception is thrown and the
    // value stays 8.
    EXPECT_EQ(Repo->UpdateCatalogValues({IndicatorValue("ZUS_RENTOWA", D(2026, 1, 1), Amount(u"9"))}), 0);
    ASSERT_TRUE(Repo->FindValue(QStringLiteral("ZUS_RENTOWA"), D(2026, 1, 1), v));
    EXPECT_EQ(v.Value, Amount(u"8"));
    EXPECT_EQ(Repo->UpdateCatalogValues({IndicatorValue("ZUS_CHOROBOWA", D(2026, 1, 1), Amount(u"2.5"))}), 1);
    ASSERT_TRUE(Repo->FindValue(QStringLiteral("ZUS_CHOROBOWA"), D(2026, 1, 1), v));
    EXPECT_EQ(v.Value, Amount(u"2.5"));
    EXPECT_TRUE(v.LegalAct.isEmpty());

    // One invalid value writes nothing, and the message names the code and the day.
    const int before = Repo->ValueCount();
    // The valid value comes first on purpose: were rows written as they are checked, ZUS_WYPADKOWA
    // would be in the table before -1 is refused, and the count below would grow.
    const TIndicatorValues bad = {IndicatorValue("ZUS_WYPADKOWA", D(2026, 1, 1), Amount(u"1.67")),
                                  IndicatorValue("ZUS_FP_FS", D(2026, 1, 1), Amount(u"-1"))};
    EXPECT_TRUE(MessageOf([&] { Repo->SaveCatalogValues(bad); })
                    .startsWith(QStringLiteral("Nieprawidłowa wartość wskaźnika ZUS_FP_FS od 2026-01-01: ")));
    EXPECT_TRUE(MessageOf([&] { Repo->UpdateCatalogValues(bad); })
                    .startsWith(QStringLiteral("Nieprawidłowa wartość wskaźnika ZUS_FP_FS od 2026-01-01: ")));
    EXPECT_EQ(Repo->ValueCount(), before);
    // A refusal must not leave a transaction open, or the next bulk write on this connection would
    // be refused as well.
    EXPECT_FALSE(Db.Connection().InTransaction());

    // Inside a caller's open transaction the bulk writes refuse.
    Db.Connection().StartTransaction();
    const QString open = QStringLiteral("Zapisu wartości wskaźników nie można wykonać w otwartej transakcji.");
    EXPECT_EQ(MessageOf([&] { Repo->SaveCatalogValues({IndicatorValue("ZUS_FGSP", D(2026, 1, 1), Amount(u"0.1"))}); }),
              open);
    EXPECT_EQ(MessageOf([&] { Repo->UpdateCatalogValues({IndicatorValue("ZUS_FGSP", D(2026, 1, 1), Amount(u"0.1"))}); }),
              open);
    Db.Connection().Rollback();
    // An empty list is a valid request that writes nothing. It runs after the rollback, where bulk
    // writes are allowed again.
    EXPECT_EQ(Repo->SaveCatalogValues({}), 0);
}

// Needs no fixture, because the constructor refuses the null connection and the provider check is
// static. The provider name is accepted in lower case.
TEST(IndicatorRepositoryArgs, RefusesNoConnection)
{
    EXPECT_THROW(TIndicatorRepository(nullptr), EArgumentNilError);
    EXPECT_TRUE(TIndicatorRepository::IsSupportedProvider(QStringLiteral("sql server")));
    EXPECT_FALSE(TIndicatorRepository::IsSupportedProvider(QStringLiteral("Oracle")));
}
