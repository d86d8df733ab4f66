// The rules of an owner's income-tax year and of a company's VAT version, as
// tables of cases with the exact messages.
#include "masterdata/taxsettings/TaxSettingsValidation.h"

#include <gtest/gtest.h>
#include <functional>

namespace vendaro {
namespace {

// Feeds hand-built tax settings to the validators and compares each returned result with the
// expected kind, field, message and lock, plus the deadline in the PIT table. The builders produce
// settings that are valid by default, and each table row changes only what its rule needs. "Today"
// is handed in by each test, either inside a context or as a plain date, so deadlines are checked
// against fixed days. The messages are compared whole, so a change of wording in the validators
// must be repeated here. Two further tests cover the right to delete settings, and the last covers
// partners with differing tax forms.
QDate D(int y, int m, int d) { return QDate(y, m, d); }
Money M(const char* text) { return Money::Parse(QString::fromLatin1(text)); }
QString U(const char* text) { return QString::fromUtf8(text); }

// Shared by the PIT and VAT tables. The time of day is fixed as well, so the result depends on the
// day passed in and not on when the tests run.
TTaxContext ContextOn(const QDate& day)
{
    return NewTaxContext(QDateTime(day, QTime(10, 30)));
}

// Baseline for the PIT cases: a fresh year whose form is the tax scale, as the message of the 2020
// case shows. Cases that need an earlier year to compare with call it again with another year.
TPitSettings Pit(int year = 2025)
{
    TPitSettings s = NewPitSettings(1, 2, year);
    // This date drives the expected deadlines: the 20th of the month after the first revenue,
    // moved past days off. For 5 March 2025 that is 20 April, which is Easter Sunday, with a
    // holiday on Monday, hence 22.04.2025. For 2020 the 20th is an ordinary Monday, so it stays
    // 20.04.2020.
    s.FirstRevenueDate = D(year, 3, 5);
    return s;
}

// One row of the PIT table. Rows are aggregates filled by position, so a new member belongs at the
// end with a default, or every row must be changed.
struct TPitCase {
    const char* Name;
    // Changes the four inputs in place just before the call. The order is the settings under test,
    // their stored version, the previous year's settings and the context; rows leave the
    // parameters they don't touch unnamed.
    std::function<void(TPitSettings&, TPitSettings& stored, TPitSettings& previous, TTaxContext&)> Arrange;
    TStatusKind Kind;
    TTaxSettingsField Field;
    const char* Message;
    // Rows that omit the last two members still check them: the result must then be unlocked and
    // carry a null deadline.
    bool Locked = false;
    QDate Deadline = QDate();
};

// The validator returns a single result, so each row has to reach its own rule without tripping
// another one. That is why the two year-range rows also clear the first revenue date: 5 March 2025
// would lie outside 1999 or 2101. In the same way the IP Box row uses 12.5, a rate on the
// permitted list.
TEST(ValidatePitSettings, RulesInOrder)
{
    const std::vector<TPitCase> cases{
        {"year below the range", [](auto& s, auto&, auto&, auto&) { s.Year = 1999; s.FirstRevenueDate = {}; },
         skError, tsfYear, "Rok podatkowy musi mieścić się w zakresie 2000-2100."},
        {"year above the range", [](auto& s, auto&, auto&, auto&) { s.Year = 2101; s.FirstRevenueDate = {}; },
         skError, tsfYear, "Rok podatkowy musi mieścić się w zakresie 2000-2100."},
        {"first revenue in the year before", [](auto& s, auto&, auto&, auto&) { s.FirstRevenueDate = D(2024, 12, 31); },
         skError, tsfFirstRevenueDate, "Data pierwszego przychodu musi przypadać w roku 2025."},
        {"tax card after the tax scale",
         [](auto& s, auto&, auto& p, auto&) { s.TaxForm = tfTaxCard; p = Pit(2024); },
         skError, tsfTaxForm,
         "Karty podatkowej nie można wybrać od nowa (od 2022 r.) - może ją kontynuować tylko podatnik, który "
         "rozliczał się nią w poprzednim roku."},
        {"lump sum at 11 %",
         [](auto& s, auto&, auto&, auto&) { s.TaxForm = tfLumpSum; s.LumpSumRate = M("11"); },
         skError, tsfLumpSumRate, "Wybierz stawkę ryczałtu: 17, 15, 14, 12,5, 12, 10, 8,5, 5,5, 3 lub 2%."},
        {"IP Box with a lump sum",
         [](auto& s, auto&, auto&, auto&) { s.TaxForm = tfLumpSum; s.LumpSumRate = M("12.5"); s.IpBox = true; },
         skError, tsfIpBox, "IP Box (5%) przysługuje tylko przy skali podatkowej lub podatku liniowym."},
        {"simplified advances from a wrong year",
         [](auto& s, auto&, auto&, auto&) {
             // For 2025 the income has to come from the return for 2023, or for 2022 as the
             // fallback. An income is given here, so only the year 2024 can be at fault; the next
             // row takes the permitted 2022 and leaves the income out.
             s.AdvancePeriod = apSimplified; s.SimplifiedIncomeYear = 2024; s.SimplifiedIncome = M("10");
         },
         skError, tsfSimplifiedIncome,
         "Zaliczki uproszczone: podaj rok zeznania, z którego pochodzi dochód - 2023, a gdy dochód z tego roku nie "
         "przekroczył kwoty zmniejszającej podatek - 2022."},
        {"simplified advances without income",
         [](auto& s, auto&, auto&, auto&) { s.AdvancePeriod = apSimplified; s.SimplifiedIncomeYear = 2022; },
         skError, tsfSimplifiedIncome,
         "Zaliczki uproszczone: podaj dochód z działalności wykazany w zeznaniu za 2022 (większy od zera). Bez "
         "dochodu w zeznaniu za 2023 ani 2022 zaliczki uproszczone nie przysługują."},
        {"a description of 201 characters",
         [](auto& s, auto&, auto&, auto&) { s.OtherDeductionsDescription = QString(201, u'x'); },
         skError, tsfOtherDeductions, "Opis odliczenia może mieć najwyżej 200 znaków."},
        {"a statement date without its channel",
         [](auto& s, auto&, auto&, auto&) { s.StatementDate = D(2025, 3, 1); },
         skError, tsfStatement,
         "Wybierz sposób złożenia oświadczenia o formie opodatkowania (CEIDG, e-Urząd Skarbowy albo pismo)."},
        {"a channel without its date",
         [](auto& s, auto&, auto&, auto&) { s.StatementChannel = pscCeidg; },
         skError, tsfStatement, "Podaj datę złożenia oświadczenia o formie opodatkowania."},
        {"cash method of a partner",
         [](auto& s, auto&, auto&, auto& c) { s.CashMethod = true; c.HasPartners = true; },
         skError, tsfPitCashMethod,
         "Metoda kasowa PIT przysługuje tylko przy działalności prowadzonej samodzielnie (art. 14c ust. 1 ustawy o "
         "PIT) - nie wspólnikom spółki."},
        {"lump sum above last year's limit",
         [](auto& s, auto&, auto& p, auto& c) {
             // Last year is a lump sum too, so the row is not also a change of form, and what
             // remains is the limit.
             s.TaxForm = tfLumpSum; s.LumpSumRate = M("12"); p = Pit(2024); p.TaxForm = tfLumpSum;
             p.LumpSumRate = M("12");
             // The flag says that the revenue figure is known. 9 000 000 is above the limit of 8
             // 569 200 added below, so the lump sum is refused.
             c.HasPreviousYearData = true; c.PreviousYearRevenue = M("9000000");
             AddTaxLimit(c.Limits, MakeTaxLimit(2025, tlLumpSum, M("8569200"), QString()));
         },
         skError, tsfTaxForm,
         "Przychód z poprzedniego roku (9 000 000 zł) przekroczył limit ryczałtu 8 569 200 zł - w roku 2025 "
         "ryczałt nie przysługuje."},
        {"the same without last year's data passes",
         [](auto& s, auto&, auto& p, auto& c) {
             s.TaxForm = tfLumpSum; s.LumpSumRate = M("12"); p = Pit(2024); p.TaxForm = tfLumpSum;
             p.LumpSumRate = M("12");
             // Same figures as in the row above, but the flag stays unset, so the revenue must not
             // be compared with the limit and the settings pass.
             c.PreviousYearRevenue = M("9000000");
             AddTaxLimit(c.Limits, MakeTaxLimit(2025, tlLumpSum, M("8569200"), QString()));
         },
         skSuccess, tsfNone,
         "Ustawienia poprawne. Formę opodatkowania i sposób wpłaty zaliczek można zmienić do 22.04.2025 (forma - "
         "oświadczenie w CEIDG albo w urzędzie skarbowym, np. INF-FO w e-Urzędzie Skarbowym; zaliczki - informacja "
         "w zeznaniu rocznym).",
         false, D(2025, 4, 22)},
        {"a form change after the stored deadline is locked",
         [](auto& s, auto& stored, auto&, auto& c) {
             // Equal ids make this an edit of a saved record. The stored tax scale differs from
             // the new linear form, and 10 May is past the 22.04.2025 deadline worked out from the
             // first revenue date, so the change is locked.
             stored = Pit(); stored.Id = 5; s.Id = 5; s.TaxForm = tfLinear;
             c.Today = QDateTime(D(2025, 5, 10), QTime(8, 0));
         },
         skError, tsfTaxForm,
         "Formy opodatkowania i sposobu wpłaty zaliczek za 2025 nie można już zmienić. Termin minął 22.04.2025 - "
         "zmianę może odblokować administrator, podając powód.",
         true, D(2025, 4, 22)},
        {"a form and cash-method change after both deadlines",
         [](auto& s, auto& stored, auto&, auto& c) {
             // Two changes with two deadlines, 20.02.2025 for the cash method and 22.04.2025 for
             // the form, both past on 10 May. They must come back as one result, which names both
             // dates but reports the form's field and deadline.
             stored = Pit(); stored.Id = 5; s.Id = 5; s.TaxForm = tfLinear; s.CashMethod = true;
             c.Today = QDateTime(D(2025, 5, 10), QTime(8, 0));
         },
         skError, tsfTaxForm,
         "Formy opodatkowania i sposobu wpłaty zaliczek za 2025 nie można już zmienić, metody kasowej PIT - też nie "
         "(termin zawiadomienia minął 20.02.2025). Termin minął 22.04.2025 - zmianę może odblokować administrator, "
         "podając powód.",
         true, D(2025, 4, 22)},
        {"a form change before the deadline needs the statement",
         [](auto& s, auto& stored, auto& p, auto& c) {
             // The same edit as in the locked rows, but on 1 April, before the deadline. It is
             // then allowed with a warning that the statement still has to be filed, as no channel
             // or date is given.
             stored = Pit(); stored.Id = 5; s.Id = 5; s.TaxForm = tfLinear; p = Pit(2024);
             c.Today = QDateTime(D(2025, 4, 1), QTime(8, 0));
         },
         skWarning, tsfStatement,
         "Zmiana formy opodatkowania na 2025 r. (Podatek liniowy 19%) wymaga oświadczenia do 22.04.2025: wniosek o "
         "zmianę wpisu w CEIDG albo oświadczenie w urzędzie skarbowym (INF-FO w e-Urzędzie Skarbowym albo pismo - "
         "przycisk „Oświadczenie...”). Po złożeniu wpisz sposób i datę złożenia."},
        {"new settings of a past year are never locked",
         [](auto& s, auto&, auto& p, auto&) {
             // The stored record is left default, so these are new settings. The deadline of
             // 20.04.2020 is long past on the context's 10 March 2025, yet the result is a warning
             // and not a lock.
             s = Pit(2020); s.TaxForm = tfLinear; p = Pit(2019);
         },
         skWarning, tsfStatement,
         "Wpisz sposób i datę złożenia oświadczenia o formie opodatkowania na 2020 r. (Podatek liniowy 19%; termin "
         "minął 20.04.2020) - bez oświadczenia złożonego w terminie obowiązuje forma z 2019 r. (Skala podatkowa "
         "(zasady ogólne))."},
        {"quarterly advances without last year's data",
         [](auto& s, auto&, auto&, auto&) { s.AdvancePeriod = apQuarterly; },
         skWarning, tsfAdvancePeriod,
         "Zaliczki kwartalne: potwierdź, że obroty z poprzedniego roku nie przekroczyły 2 000 000 euro sprzedaży "
         "brutto. O wyborze informuje się w zeznaniu rocznym."},
        {"a lump sum without its limit",
         [](auto& s, auto&, auto&, auto&) { s.TaxForm = tfLumpSum; s.LumpSumRate = M("3"); },
         skWarning, tsfNone,
         "Brak limitów kwotowych na rok 2025 - uzupełnij je, aby program sprawdzał prawo do wybranej formy."},
        {"correct without a first revenue",
         [](auto& s, auto&, auto&, auto&) { s.FirstRevenueDate = {}; },
         skInfo, tsfFirstRevenueDate,
         "Ustawienia poprawne. Uzupełnij datę pierwszego przychodu w 2025 r. - od niej zależy termin zmiany formy "
         "opodatkowania (20. dzień następnego miesiąca).",
         false, D(2025, 12, 31)},
        {"correct after the deadline",
         [](auto&, auto&, auto&, auto& c) { c.Today = QDateTime(D(2025, 6, 1), QTime(8, 0)); },
         skSuccess, tsfNone, "Ustawienia poprawne. Termin zmiany formy opodatkowania minął 22.04.2025.", false,
         D(2025, 4, 22)},
    };
    for (const TPitCase& c : cases) {
        // Every row starts from fresh objects, so what one row arranges can't leak into the next.
        // The default day, 10 March 2025, lies before the 22 April deadline.
        TPitSettings s = Pit();
        TPitSettings stored;
        TPitSettings previous;
        TTaxContext context = ContextOn(D(2025, 3, 10));
        c.Arrange(s, stored, previous, context);
        const TTaxValidationResult r = ValidatePitSettings(s, stored, previous, context);
        // These checks don't stop the test on failure, so all rows run, and the row's name tells
        // which one broke.
        EXPECT_EQ(r.Kind, c.Kind) << c.Name;
        EXPECT_EQ(r.Field, c.Field) << c.Name;
        EXPECT_EQ(r.Message, U(c.Message)) << c.Name;
        EXPECT_EQ(r.Locked, c.Locked) << c.Name;
        EXPECT_EQ(r.Deadline, c.Deadline) << c.Name;
    }
}

// Pins the edge of the deadline: the last day, 22 April, still allows deletion, and the 23rd locks
// it.
TEST(ValidatePitSettings, DeleteAfterTheStatementDeadlineIsLocked)
{
    const TTaxValidationResult open = CanDeletePitSettings(Pit(), TPitSettings(), D(2025, 4, 22));
    EXPECT_EQ(open.Kind, skSuccess);
    EXPECT_EQ(open.Message, U("Ustawienia za 2025 można usunąć."));
    const TTaxValidationResult late = CanDeletePitSettings(Pit(), TPitSettings(), D(2025, 4, 23));
    EXPECT_TRUE(late.Locked);
    EXPECT_EQ(late.Deadline, D(2025, 4, 22));
    EXPECT_EQ(late.Message, U("Ustawień podatku dochodowego za 2025 nie można już usunąć. Termin minął 22.04.2025 - "
                              "zmianę może odblokować administrator, podając powód."));
}

// Builds one VAT version. The tables pass id 0 for a version being added and a positive id for one
// that exists.
TVatSettings Vat(int id, const QDate& from, TVatPeriod period = vpMonthly, bool cash = false)
{
    TVatSettings v = NewVatSettings(1, from);
    v.Id = id;
    v.Period = period;
    v.CashMethod = cash;
    // Four digits satisfy the office rule, so rows about other rules get past it.
    v.TaxOfficeCode = QStringLiteral("1471");
    return v;
}

// One row of the VAT table: the version under test, its stored form (empty when it is new), the
// versions already present and the day of the check. There is no deadline member; the message text
// and the deletion test cover that date.
struct TVatCase {
    const char* Name;
    TVatSettings Version;
    TVatSettings Stored;
    TVatSettingsArray Versions;
    QDate Today;
    TStatusKind Kind;
    TTaxSettingsField Field;
    const char* Message;
    bool Locked = false;
};

TEST(ValidateVatSettings, StepsInOrder)
{
    TVatSettings mid = Vat(0, D(2025, 3, 1));
    mid.ValidFrom = D(2025, 3, 15);
    // Registered in June 2024, so twelve months on is June 2025 and the next quarter starts on 1
    // July 2025. A quarterly start on 1 April is therefore too early.
    TVatSettings afterRegistration = Vat(0, D(2025, 4, 1), vpQuarterly);
    afterRegistration.VatRegistrationDate = D(2024, 6, 10);
    // Follows a quarterly cash version from 1 January 2025, so only the cash method changes. The
    // notice date is filled in, which leaves the six months of use, short of the required twelve,
    // as the reason for refusal.
    TVatSettings cashExit = Vat(0, D(2025, 7, 1), vpQuarterly);
    cashExit.CashMethodNoticeDate = D(2025, 6, 30);
    // Also moves from monthly to quarterly without a notice date, like the later VAT-R row, which
    // differs only in the cash flag. The cash method's message must win.
    TVatSettings cashStart = Vat(0, D(2025, 4, 1), vpQuarterly, true);
    // Same id and start as the stored version, with only the office code changed. It serves two
    // rows: locked when a second version exists, accepted when it is the only one.
    TVatSettings edited = Vat(1, D(2025, 1, 1));
    edited.TaxOfficeCode = QStringLiteral("1472");
    TVatSettings badCode = Vat(0, D(2025, 3, 1));
    badCode.TaxOfficeCode = QStringLiteral("147");

    // The VAT-R rows expect the cash method's notice field, because that one date also serves for
    // notices about changing the settlement period. A missing date is an error when going
    // quarterly but only a warning when going back to monthly. The VAT-R limit for April is
    // 26.05.2025, since the 25th is a Sunday.
    const std::vector<TVatCase> cases{
        {"from the middle of a month", mid, {}, {}, D(2025, 3, 1), skError, tsfValidFrom,
         "Ustawienia VAT obowiązują od pierwszego dnia miesiąca - okres rozliczeniowy zaczyna się od początku "
         "miesiąca."},
        {"a second version of the same month", Vat(0, D(2025, 3, 1)), {}, {Vat(1, D(2025, 3, 1))}, D(2025, 3, 1),
         skError, tsfValidFrom, "Ustawienia VAT od 01.03.2025 już istnieją - zmień je zamiast dodawać nowe."},
        {"a three-digit office", badCode, {}, {}, D(2025, 3, 1), skError, tsfTaxOfficeCode,
         "Kod urzędu skarbowego to 4 cyfry, np. 1471."},
        {"quarterly from February", Vat(0, D(2025, 2, 1), vpQuarterly), {}, {}, D(2025, 1, 10), skError,
         tsfValidFrom,
         "Rozliczenie kwartalne zaczyna się od pierwszego dnia kwartału (1 stycznia, kwietnia, lipca lub "
         "października)."},
        {"quarterly within a year of a June registration", afterRegistration, {}, {}, D(2025, 3, 10), skError,
         tsfVatPeriod,
         "Przez 12 miesięcy od miesiąca rejestracji VAT (10.06.2024) rozlicza się miesięcznie - rozliczenie "
         "kwartalne najwcześniej od 01.07.2025, a ustawienia obowiązują od 01.04.2025."},
        {"the cash method without its notice", cashStart, {}, {Vat(1, D(2025, 1, 1))}, D(2025, 3, 10), skError,
         tsfCashMethodNoticeDate, "Podaj datę pisemnego zawiadomienia urzędu skarbowego o wyborze metody kasowej."},
        {"leaving the cash method after half a year", cashExit, {},
         {Vat(1, D(2025, 1, 1), vpQuarterly, true)}, D(2025, 6, 30), skError, tsfCashMethod,
         "Z metody kasowej można zrezygnować po 12 miesiącach stosowania (stosowana od 01.01.2025) - najwcześniej "
         "od 01.01.2026."},
        {"editing a settled month while another version exists", edited, Vat(1, D(2025, 1, 1)),
         {Vat(1, D(2025, 1, 1)), Vat(2, D(2025, 4, 1))}, D(2025, 6, 1), skError, tsfValidFrom,
         "Okres od 01.01.2025 jest już rozliczony - ustawień VAT nie można zmienić wstecz. Termin minął 25.02.2025 - "
         "zmianę może odblokować administrator, podając powód.",
         true},
        {"the only version can always be changed", edited, Vat(1, D(2025, 1, 1)), {Vat(1, D(2025, 1, 1))},
         D(2025, 6, 1), skSuccess, tsfNone,
         "Ustawienia poprawne: od 01.01.2025 JPK_V7M - ewidencja i deklaracja do 25. dnia następnego miesiąca."},
        {"quarterly after monthly without the VAT-R", Vat(0, D(2025, 4, 1), vpQuarterly), {},
         {Vat(1, D(2025, 1, 1))}, D(2025, 3, 10), skError, tsfCashMethodNoticeDate,
         "Podaj datę zawiadomienia urzędu skarbowego o wyborze rozliczenia kwartalnego (VAT-R aktualizacyjny) - "
         "najpóźniej 26.05.2025 (art. 99 ust. 3)."},
        {"back to monthly from the first quarterly version", Vat(0, D(2025, 7, 1)), {},
         {Vat(1, D(2025, 1, 1), vpQuarterly)}, D(2025, 6, 10), skWarning, tsfCashMethodNoticeDate,
         "Powrót do rozliczenia miesięcznego wymaga zawiadomienia urzędu skarbowego (VAT-R aktualizacyjny) "
         "najpóźniej 25.08.2025 - w terminie JPK_V7M za pierwszy miesiąc (art. 99 ust. 4). Podaj datę "
         "zawiadomienia."},
        {"exempt payer", [] { TVatSettings v = Vat(0, D(2025, 3, 1)); v.Status = vpsExemptSubjective; return v; }(),
         {}, {}, D(2025, 3, 1), skSuccess, tsfNone,
         "Ustawienia poprawne: od 01.03.2025 Zwolniony podmiotowo (art. 113) - bez JPK_V7."},
    };
    for (const TVatCase& c : cases) {
        const TTaxValidationResult r = ValidateVatSettings(c.Version, c.Stored, c.Versions, ContextOn(c.Today));
        EXPECT_EQ(r.Kind, c.Kind) << c.Name;
        EXPECT_EQ(r.Field, c.Field) << c.Name;
        EXPECT_EQ(r.Message, U(c.Message)) << c.Name;
        EXPECT_EQ(r.Locked, c.Locked) << c.Name;
    }
}

// January's settlement was due on 25.02.2025, so by June the first of two versions can't be
// deleted. The same version on its own can be, even in 2030.
TEST(ValidateVatSettings, DeleteOfASettledVersion)
{
    const TVatSettingsArray two{Vat(1, D(2025, 1, 1)), Vat(2, D(2025, 4, 1))};
    const TTaxValidationResult late = CanDeleteVatSettings(two[0], two, D(2025, 6, 1));
    EXPECT_TRUE(late.Locked);
    EXPECT_EQ(late.Deadline, D(2025, 2, 25));
    const TTaxValidationResult only = CanDeleteVatSettings(two[0], {two[0]}, D(2030, 1, 1));
    EXPECT_EQ(only.Kind, skSuccess);
    EXPECT_EQ(only.Message, U("Ustawienia VAT od 01.01.2025 można usunąć."));
}

// No warning is due without other partners or when all use the lump sum. A mix gives one message
// listing each partner with their form.
TEST(PartnerTaxForms, WarnsOnlyWhenLumpSumMeetsAnotherForm)
{
    EXPECT_TRUE(PartnerTaxFormsWarning(U("Jan"), tfLumpSum, 2025, {}).isEmpty());
    EXPECT_TRUE(PartnerTaxFormsWarning(U("Jan"), tfLumpSum, 2025, {{U("Ewa"), tfLumpSum}}).isEmpty());
    EXPECT_EQ(PartnerTaxFormsWarning(U("Jan"), tfLumpSum, 2025, {{U("Ewa"), tfLinear}}),
              U("Wspólnicy spółki mają różne formy opodatkowania na rok 2025 (Jan: Ryczałt od przychodów "
                "ewidencjonowanych, Ewa: Podatek liniowy 19%) - ryczałt stosuje się tylko, gdy wybiorą go wszyscy "
                "wspólnicy (art. 9 ust. 3 ustawy o zryczałtowanym podatku dochodowym); do czasu ujednolicenia "
                "program nie ustali rodzaju ewidencji (KPiR albo ewidencja przychodów)."));
}

} // namespace
} // namespace vendaro
