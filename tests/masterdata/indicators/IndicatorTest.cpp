/*
 * Checks the indicator catalogue, the rules of a single indicator value and the values built into
 * the program. Definitions describe what a code means, its group and its unit; values carry a
 * code, a start date and an amount, and are looked up by code and day. The tests go from
 * definitions, through formatting and validation, to the built-in values, whose interest rates are
 * derived from base rates. They pin exact counts and positions, so adding a definition or a
 * built-in value means updating the numbers here.
 */
#include "masterdata/indicators/Indicator.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace vendaro;

namespace {

QDate D(int y, int m, int d) { return QDate(y, m, d); }
Money M(const char16_t* text) { return Money::Parse(QStringView(text)); }

// Fills just the code, date and amount; the remaining fields keep their defaults, which tests
// override where they matter.
TIndicatorValue Value(const QString& code, const QDate& from, Money value)
{
    TIndicatorValue v;
    v.Code = code;
    v.ValidFrom = from;
    v.Value = value;
    return v;
}

// Uses EXPECT rather than ASSERT because a fatal assertion can't be used in a function that
// returns a value. After a failed lookup the caller compares against whatever the output holds, so
// one miss may report two failures.
Money Find(const TIndicatorValues& values, const QString& code, const QDate& day)
{
    TIndicatorValue v;
    EXPECT_TRUE(TryFindIndicatorValue(values, code, day, v)) << code.toStdString();
    return v.Value;
}

} // namespace

TEST(IndicatorDefinitions, OrderGroupsAndLookup)
{
    const TIndicatorDefinitions all = BuiltInDefinitions();
    ASSERT_EQ(all.size(), 101u);
    EXPECT_EQ(all.front().Code, QStringLiteral("KM_SAMOCHOD_DO_900"));
    EXPECT_EQ(all.back().Code, QStringLiteral("ZFSS_PODSTAWA"));
    // The set drops repeated codes, so its size equals the list size only if no code occurs twice.
    QSet<QString> codes;
    int optional = 0;
    for (size_t i = 0; i < all.size(); ++i) {
        codes.insert(all[i].Code);
        optional += all[i].Optional ? 1 : 0;
        EXPECT_FALSE(all[i].Name.isEmpty());
        EXPECT_FALSE(all[i].LegalBasis.isEmpty());
        // Groups must not decrease along the list, which keeps the definitions of one group
        // together. The first entry has no predecessor to compare with.
        if (i > 0)
            EXPECT_LE(all[i - 1].Group, all[i].Group) << all[i].Code.toStdString();
    }
    EXPECT_EQ(codes.size(), 101);
    EXPECT_EQ(optional, 5);
    // The sizes add up to 101, the length of the whole list, so no definition falls outside these
    // twelve groups.
    const std::vector<std::pair<TIndicatorGroup, size_t>> sizes = {
        {igMileageRates, 4}, {igMileageLimits, 3},   {igDomesticAllowances, 7}, {igZusRates, 13},
        {igZusBases, 12},    {igStatutoryInterest, 6}, {igTaxArrearsInterest, 4}, {igIncomeTaxRates, 33},
        {igDeductibleCosts, 7}, {igVatThresholds, 5}, {igMinimumWage, 2},       {igAverageWage, 5},
    };
    for (const auto& [group, size] : sizes)
        EXPECT_EQ(DefinitionsOfGroup(group).size(), size) << IndicatorGroupCaption(group).toStdString();

    // Normalising also removes spaces inside the code, not just at the ends, and turns letters to
    // upper case.
    EXPECT_EQ(NormalizeIndicatorCode(QStringLiteral("  zus_ emerytalna ")), QStringLiteral("ZUS_EMERYTALNA"));
    EXPECT_EQ(IndexOfIndicator(all, QStringLiteral("zus_emerytalna")), 14);
    EXPECT_EQ(IndexOfIndicator(all, QStringLiteral("BRAK")), -1);
    TIndicatorDefinition d;
    ASSERT_TRUE(TryGetIndicatorDefinition(QStringLiteral("pit_skala_prog_2"), d));
    EXPECT_TRUE(d.Optional);
    EXPECT_EQ(d.UnitKind, iuAmount);
    // A failed lookup must clear the output. Here d still holds the threshold found above, and a
    // caller ignoring the result would otherwise go on with that old definition.
    EXPECT_FALSE(TryGetIndicatorDefinition(QStringLiteral("BRAK"), d));
    EXPECT_TRUE(d.Code.isEmpty());
    // Every code is found by any spelling, as the list's own search finds it.
    for (const TIndicatorDefinition& definition : all) {
        // The padded lower-case spelling has to lead back to the same entry, so the direct lookup
        // and the list search can't drift apart in how they treat codes.
        ASSERT_TRUE(TryGetIndicatorDefinition(u' ' + definition.Code.toLower() + u' ', d));
        EXPECT_EQ(IndexOfIndicator(all, d.Code), IndexOfIndicator(all, definition.Code));
    }
    EXPECT_EQ(IndicatorGroupCaption(igAverageWage), QStringLiteral("Wynagrodzenia przeciętne"));
    EXPECT_TRUE(IndicatorGroupLegalText(igVatThresholds).startsWith(QStringLiteral("Art. 2 pkt 25, art. 21")));
    EXPECT_TRUE(IndicatorGroupCalculationText(igMinimumWage).startsWith(QStringLiteral("Minimalne wynagrodzenie")));
}

TEST(IndicatorModel, UnitsSourcesAndTexts)
{
    struct Case {
        TIndicatorUnit Unit;
        Money Value;
        QString Text;
    };
    // Amounts show at least two decimals but keep up to four when present: 1234.5 becomes "1
    // 234,50" and 5203.8125 stays whole. Kilometres are shown without decimals.
    const std::vector<Case> cases = {
        {iuAmount, M(u"1234.5"), QStringLiteral("1 234,50 zł")},
        {iuAmount, M(u"100000000"), QStringLiteral("100 000 000,00 zł")},
        {iuAmount, M(u"5203.8125"), QStringLiteral("5 203,8125 zł")},
        {iuPercent, M(u"19.52"), QStringLiteral("19,52%")},
        {iuPercent, M(u"100"), QStringLiteral("100,00%")},
        {iuRatePerKm, M(u"0.89"), QStringLiteral("0,89 zł/km")},
        {iuKilometers, M(u"300"), QStringLiteral("300 km")},
        {iuKilometers, M(u"100000"), QStringLiteral("100 000 km")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IndicatorUnitValueText(c.Unit, c.Value), c.Text);
    EXPECT_EQ(IndicatorUnitSymbol(iuRatePerKm), QStringLiteral("zł/km"));
    // The numeric codes are pinned because both directions of the mapping rely on them: manual
    // gives 2, and 1 reads back as catalogue.
    EXPECT_EQ(IndicatorSourceCode(isManual), 2);
    EXPECT_EQ(IndicatorSourceFromCode(1), isCatalog);
    EXPECT_EQ(IndicatorSourceCaption(isCatalog), QStringLiteral("Halvo"));
    try {
        // The first code past the known ones must throw instead of turning into some default
        // source.
        IndicatorSourceFromCode(3);
        FAIL();
    } catch (const EIndicatorError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Nieznane źródło wartości wskaźnika (kod 3)."));
    }
    const TIndicatorValue km = Value(QStringLiteral("KM_SAMOCHOD_DO_900"), D(2025, 1, 1), M(u"0.89"));
    EXPECT_EQ(km.Description(), QStringLiteral("Samochód osobowy - silnik do 900 cm³: 0,89 zł/km od 2025-01-01"));
    // With no definition there is neither a name nor a unit, so the text falls back to the code
    // itself and a plain number with two decimals.
    const TIndicatorValue unknown = Value(QStringLiteral("INNY"), D(2025, 1, 1), M(u"1234.5"));
    EXPECT_EQ(unknown.Description(), QStringLiteral("INNY: 1 234,50 od 2025-01-01"));
    TIndicatorValue raw = Value(QStringLiteral(" zus_ emerytalna "), D(2025, 1, 1), M(u"1"));
    raw.LegalAct = QStringLiteral("  Dz.U.  ");
    EXPECT_EQ(raw.Normalized().Code, QStringLiteral("ZUS_EMERYTALNA"));
    // The legal act is only trimmed; unlike the code, it keeps its letter case.
    EXPECT_EQ(raw.Normalized().LegalAct, QStringLiteral("Dz.U."));
}

TEST(IndicatorModel, Validation)
{
    // The two long texts are one character over their limits of 200 and 100.
    TIndicatorValue longAct = Value(QStringLiteral("ZUS_EMERYTALNA"), D(2025, 1, 1), M(u"19.52"));
    longAct.LegalAct = QString(201, u'a');
    TIndicatorValue longUser = Value(QStringLiteral("ZUS_EMERYTALNA"), D(2025, 1, 1), M(u"19.52"));
    longUser.EnteredBy = QString(101, u'a');
    struct Case {
        TIndicatorValue Value;
        // An empty text means that the value is expected to pass.
        QString Expected;
    };
    // The cases sit on the edges of the rules. 1989-12-31 is one day before the first allowed
    // date; 100% passes while 100.0001% does not. That ceiling belongs to percentages: the
    // threshold PIT_DANINA_PROG accepts 100 000 000.
    const std::vector<Case> cases = {
        {Value(QString(), D(2025, 1, 1), M(u"1")), QStringLiteral("Wybierz wskaźnik.")},
        {Value(QStringLiteral("BRAK"), D(2025, 1, 1), M(u"1")), QStringLiteral("Nieznany wskaźnik \"BRAK\".")},
        {Value(QStringLiteral("ZUS_EMERYTALNA"), D(1989, 12, 31), M(u"1")),
         QStringLiteral("Podaj datę, od której obowiązuje wartość (1990-01-01 - 2099-12-31).")},
        {Value(QStringLiteral("ZUS_EMERYTALNA"), D(2025, 1, 1), M(u"0")),
         QStringLiteral("Wartość wskaźnika \"Składka emerytalna - razem\" musi być większa od zera.")},
        {Value(QStringLiteral("ZUS_EMERYTALNA"), D(2025, 1, 1), M(u"100")), QString()},
        {Value(QStringLiteral("ZUS_EMERYTALNA"), D(2025, 1, 1), M(u"100.0001")),
         QStringLiteral("Wartość wskaźnika \"Składka emerytalna - razem\" nie może przekraczać 100,00%.")},
        {Value(QStringLiteral("PIT_DANINA_PROG"), D(2025, 1, 1), M(u"100000000")), QString()},
        {longAct, QStringLiteral("Akt prawny może mieć najwyżej 200 znaków.")},
        {longUser, QStringLiteral("Nazwa użytkownika może mieć najwyżej 100 znaków.")},
    };
    for (const auto& c : cases) {
        QString message;
        EXPECT_EQ(c.Value.Validate(message), c.Expected.isEmpty());
        // Checked for valid values too: success must leave the message empty.
        EXPECT_EQ(message, c.Expected);
    }
}

TEST(IndicatorModel, ValueInForceOnADay)
{
    // The value in force is the one with the latest start date that is not after the day asked
    // for. So 2025-12-31 still gives 1, and 2026-01-01 gives 2. When two entries start on the same
    // day, the one earlier in the list wins, which makes list order significant.
    const TIndicatorValues values = {
        Value(QStringLiteral("ZUS_PODSTAWA"), D(2025, 1, 1), M(u"1")),
        Value(QStringLiteral("ZUS_PODSTAWA"), D(2026, 1, 1), M(u"2")),
        Value(QStringLiteral("zus_podstawa"), D(2026, 1, 1), M(u"3")), // same day: the earlier one stays
    };
    TIndicatorValue v;
    // The day before the first start date has no value: the lookup returns false and leaves the
    // output empty.
    EXPECT_FALSE(TryFindIndicatorValue(values, QStringLiteral("ZUS_PODSTAWA"), D(2024, 12, 31), v));
    EXPECT_TRUE(v.Code.isEmpty());
    EXPECT_EQ(Find(values, QStringLiteral("zus_podstawa"), D(2025, 12, 31)), M(u"1"));
    EXPECT_EQ(Find(values, QStringLiteral("ZUS_PODSTAWA"), D(2026, 1, 1)), M(u"2"));
}

TEST(BuiltInIndicatorValues, DerivedInterestRates)
{
    struct Case {
        QString Code;
        QDate Day;
        Money Expected;
    };
    const TIndicatorValues values = BuiltInValues();
    // On 2025-01-01 the reference rate is 5.75%. Adding 3.5 gives the statutory 9.25 and adding
    // 5.5 gives 11.25 for delay; the maximum rates are twice those, 18.5 and 22.5. The reduced and
    // raised tax rates are half and one and a half times the basic one: 14.5 gives 7.25 and 21.75.
    // The pairs of neighbouring dates check that a value holds until the day its successor starts,
    // as with the health base on 31 January and 1 February 2026.
    const std::vector<Case> cases = {
        {QStringLiteral("ODSETKI_USTAWOWE"), D(2025, 1, 1), M(u"9.25")},
        {QStringLiteral("ODSETKI_ZA_OPOZNIENIE"), D(2025, 1, 1), M(u"11.25")},
        {QStringLiteral("ODSETKI_MAKSYMALNE"), D(2025, 1, 1), M(u"18.5")},
        {QStringLiteral("ODSETKI_MAKSYMALNE_ZA_OPOZNIENIE"), D(2025, 1, 1), M(u"22.5")},
        {QStringLiteral("ODSETKI_HANDLOWE"), D(2025, 6, 30), M(u"15.75")},
        {QStringLiteral("ODSETKI_HANDLOWE_LECZNICZE"), D(2025, 6, 30), M(u"13.75")},
        {QStringLiteral("ODSETKI_PODATKOWE"), D(2025, 1, 1), M(u"14.5")},
        {QStringLiteral("ODSETKI_PODATKOWE_OBNIZONE"), D(2025, 1, 1), M(u"7.25")},
        {QStringLiteral("ODSETKI_PODATKOWE_PODWYZSZONE"), D(2025, 1, 1), M(u"21.75")},
        {QStringLiteral("ODSETKI_USTAWOWE"), D(2026, 3, 5), M(u"7.25")},
        {QStringLiteral("ZUS_PODSTAWA"), D(2026, 6, 30), M(u"5652")},
        {QStringLiteral("ZUS_PODSTAWA"), D(2027, 1, 1), M(u"6019.8")},
        {QStringLiteral("ZUS_ZDROWOTNA_PODSTAWA_MIN"), D(2026, 1, 31), M(u"3499.5")},
        {QStringLiteral("ZUS_ZDROWOTNA_PODSTAWA_MIN"), D(2026, 2, 1), M(u"4806")},
        {QStringLiteral("PRZECIETNE_ROCZNE"), D(2024, 6, 1), M(u"8181.72")},
        {QStringLiteral("PRZECIETNE_IV_KW_Z_ZYSKIEM"), D(2024, 12, 31), M(u"8549.18")},
        {QStringLiteral("DIETA_SNIADANIE"), D(2025, 1, 1), M(u"25")},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Find(values, c.Code, c.Day), c.Expected) << c.Code.toStdString() << " " << c.Day.toString(Qt::ISODate).toStdString();

    TIndicatorValue v;
    // The legal act of a derived value records the base rate it was computed from. When a
    // published act is given too, it comes first, separated by a semicolon.
    ASSERT_TRUE(TryFindIndicatorValue(values, QStringLiteral("ODSETKI_USTAWOWE"), D(2025, 1, 1), v));
    EXPECT_EQ(v.LegalAct, QStringLiteral("Stopa referencyjna NBP 5,75%"));
    EXPECT_EQ(v.Source, isCatalog);
    ASSERT_TRUE(TryFindIndicatorValue(values, QStringLiteral("ODSETKI_USTAWOWE"), D(2026, 3, 5), v));
    EXPECT_EQ(v.LegalAct, QStringLiteral("M.P. 2026 poz. 367; Stopa referencyjna NBP 3,75%"));
    // Tax-arrears interest follows the lombard rate, not the reference rate used by the statutory
    // interest above.
    ASSERT_TRUE(TryFindIndicatorValue(values, QStringLiteral("ODSETKI_PODATKOWE"), D(2026, 3, 5), v));
    EXPECT_EQ(v.LegalAct, QStringLiteral("M.P. 2026 poz. 269; Stopa lombardowa NBP 4,25%"));

    // The floor of the tax-arrears rate.
    TIndicatorValues low;
    // A base rate of 2% is low enough for the floor of 8 to take over. The other two rates are
    // derived from the floored value: half of it is 4, one and a half times is 12.
    AddTaxArrearsInterest(low, D(2030, 1, 1), M(u"2"), QString());
    ASSERT_EQ(low.size(), 3u);
    EXPECT_EQ(low[0].Value, M(u"8"));
    EXPECT_EQ(low[1].Value, M(u"4"));
    EXPECT_EQ(low[2].Value, M(u"12"));
}

TEST(BuiltInIndicatorValues, OrderAndEveryValuePassesItsCheck)
{
    const TIndicatorValues values = BuiltInValues();
    // The 122 values come from the table and the other terms from the interest rules: 32 + 8 + 24
    // = 64, so 186 in all. The factor 3 matches the three values that one AddTaxArrearsInterest
    // call appends.
    EXPECT_EQ(values.size(), size_t(122 + 8 * 4 + 4 * 2 + 8 * 3));
    EXPECT_EQ(values.front().Code, QStringLiteral("KM_SAMOCHOD_DO_900"));
    EXPECT_EQ(values.back().Code, QStringLiteral("ZFSS_PODSTAWA"));
    // The interest rules sit between the two parts of the table.
    size_t egzekucja = 0;
    // There is no break, so the index ends on the last entry with this code even if it occurs
    // under several dates.
    for (size_t i = 0; i < values.size(); ++i)
        if (values[i].Code == u"ZASILEK_KWOTA_WOLNA_EGZEKUCJA")
            egzekucja = i;
    // The generated block starts right after that entry and is 64 values long, so the table
    // resumes at an offset of 1 + 64.
    EXPECT_EQ(values[egzekucja + 1].Code, QStringLiteral("ODSETKI_USTAWOWE"));
    EXPECT_EQ(values[egzekucja + 1 + 64].Code, QStringLiteral("ODSETKI_PODATKOWE_PROG"));
    // Built-in values must obey the same rules as entered ones, and they carry neither a database
    // id nor a user name.
    for (const TIndicatorValue& v : values) {
        QString message;
        EXPECT_TRUE(v.Validate(message)) << message.toStdString();
        EXPECT_EQ(v.Id, 0);
        EXPECT_TRUE(v.EnteredBy.isEmpty());
    }
}
