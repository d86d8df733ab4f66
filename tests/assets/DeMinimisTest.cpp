/*
 * Checks the rules behind de minimis aid entries and the applicant's details, using plain values
 * with no database or window. Small builders produce a valid aid or applicant, and most tests run
 * a table of rows that each alter one detail and compare a message, amount or flag. Validation is
 * expected to return the text of the first failed check and an empty string when nothing is wrong,
 * so the rows also pin the order of the checks. Normalization is tested separately as a copy with
 * trimmed texts and with fields cleared that do not belong to the chosen source or flags. Only the
 * applicant validation depends on today's date, and it runs under a fixed clock.
 */
#include "assets/DeMinimis.h"

#include "base/Clock.h"
#include "masterdata/company/Company.h"

#include <gtest/gtest.h>

using namespace vendaro;

namespace {

Money M(const char* text) { return Money::Parse(QString::fromLatin1(text)); }
// UTF-8 matters here: the expected captions and messages contain Polish letters, which a Latin-1
// conversion would turn into different characters.
QString S(const char* text) { return QString::fromUtf8(text); }

// A one-off aid that passes every check.
TDeMinimisAid OneOffAid()
{
    TDeMinimisAid aid;
    aid.CompanyId = 1;
    aid.Source = dmsOneOffDepreciation;
    aid.GrantDate = QDate(2025, 7, 20);
    aid.Grantor = S("Naczelnik Urzędu Skarbowego w Radomiu");
    aid.AssetId = 7;
    aid.AssetName = S("Koparka JCB");
    aid.InitialValue = M("100000");
    // Equal to the initial value on purpose: this is the highest write-off that validation
    // accepts, so adding 0.01 in a table row is enough to make it fail.
    aid.OneOffAmount = M("100000");
    aid.OneOffMonth = QDate(2025, 6, 1);
    aid.StandardRate = M("20");
    aid.TaxRate = M("19");
    aid.DiscountRate = M("6.73");
    // A fixed sample figure. The tests using this builder do not recompute it from the rates
    // above, so changing a rate here does not require changing the value.
    aid.ValuePln = M("2904.36");
    aid.EuroRate = 4.2;
    return aid;
}

// A contribution holiday in the given state. The certificate number is already filled in, so a
// confirmed holiday fails only on what a row takes away, such as the euro rate.
TDeMinimisAid HolidayAid(TDeMinimisState state)
{
    TDeMinimisAid aid;
    aid.CompanyId = 1;
    aid.Source = dmsContributionHoliday;
    aid.State = state;
    aid.GrantDate = QDate(2025, 3, 1);
    aid.Grantor = S("Zakład Ubezpieczeń Społecznych");
    aid.AssetName = S("Wakacje składkowe - składki społeczne za 03.2025");
    aid.ValuePln = M("1600.32");
    aid.HolidayOwnerId = 3;
    // Already the first day of the month, the form to which normalization brings any other day.
    aid.HolidayMonth = QDate(2025, 3, 1);
    aid.CertificateNo = S("ZUS/2025/114");
    return aid;
}

// An applicant that passes validation, with no links, reorganization or farming flags set. The
// checks tied to those flags therefore stay idle until a row switches one on.
TDeMinimisApplicant GoodApplicant()
{
    TDeMinimisApplicant a;
    a.CompanyId = 1;
    a.CommuneId = S("1061011");
    a.LegalForm = S("osoba fizyczna prowadząca działalność gospodarczą");
    a.Pkd = S("62.10");
    a.FoundedDate = QDate(2019, 4, 1);
    a.PersonName = S("Jan Kowalski");
    return a;
}

// Holds today at 15 June 2025 for the tests that compare a founding day with the current date. The
// reset afterwards keeps the fixed day from leaking into tests that run later in the same process.
class DeMinimisClock : public ::testing::Test {
protected:
    void SetUp() override { Clock::SetFixed(QDateTime(QDate(2025, 6, 15), QTime(10, 0))); }
    void TearDown() override { Clock::Reset(); }
};

} // namespace

// Every value of an enumeration: its stored code, the value read back and the caption.
template <typename E>
void ExpectCodes(const std::vector<std::tuple<E, int, const char*>>& cases, int (*code)(E), E (*fromCode)(int),
                 QString (*caption)(E))
{
    // Checking both directions catches a code that is written correctly but read back as another
    // value. The expectations do not abort, so one wrong row still lets the rest be reported.
    for (const auto& [value, stored, text] : cases) {
        EXPECT_EQ(code(value), stored);
        EXPECT_EQ(fromCode(stored), value);
        EXPECT_EQ(caption(value), S(text));
    }
}

// The numbers are what gets stored, so renumbering a value would change the meaning of saved
// records. The captions are compared letter by letter.
TEST(DeMinimisCodes, StoredCodesCaptionsAndFallbacks)
{
    ExpectCodes<TDeMinimisSource>({{dmsOneOffDepreciation, 1, "Jednorazowa amortyzacja"},
                                   {dmsOther, 2, "Inna pomoc de minimis"},
                                   {dmsNonDeMinimis, 3, "Pomoc inna niż de minimis"},
                                   {dmsContributionHoliday, 4, "Wakacje składkowe (ZUS)"}},
                                  DeMinimisSourceCode, DeMinimisSourceFromCode, DeMinimisSourceCaption);
    ExpectCodes<TDeMinimisState>({{dmtEstimated, 1, "wyliczona w programie"},
                                  {dmtConfirmed, 2, "potwierdzona zaświadczeniem"},
                                  {dmtCancelled, 3, "anulowana"}},
                                 DeMinimisStateCode, DeMinimisStateFromCode, DeMinimisStateCaption);
    ExpectCodes<TDeMinimisGrantDateMode>({{gdmFirstDay, 1, "pierwszy dzień miesiąca"},
                                          {gdmPayment, 2, "dzień zapłaty składek"}},
                                         GrantDateModeCode, GrantDateModeFromCode, GrantDateModeCaption);
    ExpectCodes<TDeMinimisEnterpriseSize>({{desMicro, 1, "mikroprzedsiębiorca"},
                                           {desSmall, 2, "mały przedsiębiorca"},
                                           {desMedium, 3, "średni przedsiębiorca"},
                                           {desOther, 4, "inny przedsiębiorca"}},
                                          EnterpriseSizeCode, EnterpriseSizeFromCode, EnterpriseSizeCaption);
    // A stored code outside the tables (NULL reads as 0) falls back, never raises.
    for (const int unknown : {0, -1, 5, 99}) {
        // The fallback for a source is the general kind with code 2, not the first entry of the
        // table, whereas size, state and date mode fall back to their code 1.
        EXPECT_EQ(DeMinimisSourceFromCode(unknown), dmsOther) << unknown;
        EXPECT_EQ(EnterpriseSizeFromCode(unknown), desMicro) << unknown;
    }
    // States end at code 3, so 4 is the first unknown one here, while it is still a valid source
    // and size.
    for (const int unknown : {0, -1, 4, 99})
        EXPECT_EQ(DeMinimisStateFromCode(unknown), dmtEstimated) << unknown;
    // With two date modes, 3 is already outside the table.
    for (const int unknown : {0, -1, 3, 99})
        EXPECT_EQ(GrantDateModeFromCode(unknown), gdmFirstDay) << unknown;
}

// Rounding runs in two steps, first to four places and then to two. The first step absorbs the
// binary error of a double: 0.005 becomes 0.0050 and then 0.01. The negative rows show that halves
// move away from zero, so -2.345 gives -2.35 and not -2.34.
TEST(DeMinimisRules, RoundMoneyHalvesAwayFromZero)
{
    const std::vector<std::pair<double, const char*>> cases = {
        {2.345, "2.35"}, {-2.345, "-2.35"}, {0.005, "0.01"}, {-0.005, "-0.01"},
        // The value enters at four places first: 2.344999 is 2.3450 there.
        {2.3449, "2.34"}, {2.344999, "2.35"}, {238.0952380952381, "238.1"}, {0, "0"}, {1e9 + 0.125, "1000000000.13"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(TDeMinimisRules::RoundMoney(value), M(expected)) << value;
}

TEST(DeMinimisRules, AmountTextAndEuroValue)
{
    // The text has two decimals after a comma and grouped thousands, and the sign stays in front
    // of the first group.
    EXPECT_EQ(TDeMinimisRules::AmountText(M("1234567.5")), S("1 234 567,50"));
    EXPECT_EQ(TDeMinimisRules::AmountText(Money()), S("0,00"));
    EXPECT_EQ(TDeMinimisRules::AmountText(M("-10000")), S("-10 000,00"));

    TDeMinimisAid aid;
    aid.ValuePln = M("1000");
    // 1000 / 4.2 = 238.0952..., rounded to 238.10, and 1000 / 4 = 250. A zero or negative rate
    // means no usable rate, and the result is zero instead of a division by zero or a negative
    // value.
    const std::vector<std::pair<double, const char*>> rates = {{4.2, "238.1"}, {0, "0"}, {-4.2, "0"}, {4.0, "250"}};
    for (const auto& [rate, expected] : rates) {
        aid.EuroRate = rate;
        EXPECT_EQ(TDeMinimisRules::EuroValue(aid), M(expected)) << rate;
    }
}

TEST(DeMinimisRules, LimitAndNoticePredicates)
{
    // One combination of source, state, certificate and notice flag, with the three answers
    // expected for it.
    struct TCase {
        TDeMinimisSource Source;
        TDeMinimisState State;
        const char* CertificateNo;
        bool Notified;
        bool Counts, Notice, Holiday;
    };
    // Estimated and confirmed aid both count toward the limit; a cancelled entry and aid that is
    // not de minimis do not. A notice is due when a cancelled entry has a certificate number and
    // the office has not been told yet. The row with two blanks shows that a blank number is
    // treated as no certificate.
    const std::vector<TCase> cases = {
        {dmsOneOffDepreciation, dmtEstimated, "", false, true, false, false},
        {dmsOther, dmtConfirmed, "Z/1", false, true, false, false},
        {dmsNonDeMinimis, dmtConfirmed, "Z/1", false, false, false, false},
        {dmsContributionHoliday, dmtEstimated, "", false, true, false, true},
        {dmsOneOffDepreciation, dmtCancelled, "Z/1", false, false, true, false},
        {dmsOneOffDepreciation, dmtCancelled, "  ", false, false, false, false},
        {dmsOneOffDepreciation, dmtCancelled, "Z/1", true, false, false, false},
    };
    for (const TCase& c : cases) {
        TDeMinimisAid aid;
        aid.Source = c.Source;
        aid.State = c.State;
        aid.CertificateNo = S(c.CertificateNo);
        aid.OfficeNotified = c.Notified;
        // The enumerators are cast to int so that a failure prints their numbers, source first and
        // then state.
        EXPECT_EQ(TDeMinimisRules::CountsTowardLimit(aid), c.Counts) << int(c.Source) << int(c.State);
        EXPECT_EQ(TDeMinimisRules::NeedsOfficeNotice(aid), c.Notice) << int(c.Source) << int(c.State);
        EXPECT_EQ(TDeMinimisRules::IsHoliday(aid), c.Holiday) << int(c.Source);
    }
}

// Each row expects exactly one message, so a row with several faults proves which check comes
// first. Without both the grant day and the grantor, the message about the day wins; a blank
// grantor wins over a negative value and a missing asset name.
TEST(DeMinimisRules, ValidateAidRunsTheChecksInOrder)
{
    const QString grantDay = S("Podaj dzień udzielenia pomocy.");
    const QString grantor = S("Podaj podmiot udzielający pomocy (np. Naczelnik Urzędu Skarbowego w ...).");
    const QString asset = S("Podaj środek trwały, którego dotyczy odpis.");
    const QString describe = S("Opisz pomoc (np. dotacja na szkolenia z PUP).");
    const QString negative = S("Wartość pomocy nie może być ujemna.");
    const QString month = S("Wakacje składkowe - podaj miesiąc zwolnienia ze składek.");
    const QString euro = S("Podaj średni kurs euro NBP z dnia udzielenia pomocy.");
    const QString amount =
        S("Kwota jednorazowego odpisu musi być większa od zera i nie większa niż wartość początkowa.");
    const QString standard = S("Podaj stawkę amortyzacji z wykazu (%), np. 20.");
    const QString tax = S("Podaj stawkę podatku (%), np. 32 (skala) albo 19 (podatek liniowy).");
    const QString discount = S("Podaj stopę referencyjną (%) z dnia udzielenia pomocy - komunikat UOKiK (stopa "
                               "bazowa KE + 1 pkt proc.).");
    const QString certificate = S("Pomoc potwierdzona zaświadczeniem - podaj numer zaświadczenia.");

    // The aid is held as a function and built only when the row is checked; the name identifies
    // the row in a failure message.
    struct TCase {
        const char* Name;
        std::function<TDeMinimisAid()> Aid;
        QString Expected;
    };
    // Turns a small change into a builder that starts from a fresh valid aid at each call, so one
    // row cannot affect another. The parameter is auto because every lambda has its own type, and
    // the change is captured by copy because the builder outlives this call.
    const auto oneOff = [](auto change) {
        return [change] {
            TDeMinimisAid a = OneOffAid();
            change(a);
            return a;
        };
    };
    // Same as above for a holiday, with the state as a parameter because the euro rate is required
    // for a confirmed holiday but not for an estimated one.
    const auto holiday = [](TDeMinimisState state, auto change) {
        return [state, change] {
            TDeMinimisAid a = HolidayAid(state);
            change(a);
            return a;
        };
    };
    // An empty expected text means the aid is valid. Limits are tested from both sides where it
    // matters: a write-off of 100000 passes and 100000.01 fails, a discount rate of 50 passes and
    // 50.0001 fails. The amount and percentage checks belong to the one-off source, so other aid
    // passes with those fields at zero. Aid that is not de minimis needs no euro rate.
    const std::vector<TCase> cases = {
        {"valid one-off", oneOff([](TDeMinimisAid&) {}), {}},
        {"no grant day", oneOff([](TDeMinimisAid& a) { a.GrantDate = {}; a.Grantor.clear(); }), grantDay},
        // The grantor of blanks fails first, whatever else is missing.
        {"blank grantor", [] {
             TDeMinimisAid a;
             a.GrantDate = QDate(2025, 1, 1);
             a.Grantor = S("   ");
             a.ValuePln = M("-1");
             return a;
         }, grantor},
        {"one-off without asset", oneOff([](TDeMinimisAid& a) { a.AssetName = S(" \t"); }), asset},
        {"other without description", oneOff([](TDeMinimisAid& a) { a.Source = dmsOther; a.AssetName.clear(); }),
         describe},
        {"negative value", oneOff([](TDeMinimisAid& a) { a.ValuePln = M("-0.01"); }), negative},
        {"holiday without month", holiday(dmtEstimated, [](TDeMinimisAid& a) { a.HolidayMonth = {}; }), month},
        {"one-off without euro rate", oneOff([](TDeMinimisAid& a) { a.EuroRate = 0; }), euro},
        {"non de minimis without euro rate",
         oneOff([](TDeMinimisAid& a) { a.Source = dmsNonDeMinimis; a.EuroRate = 0; }), {}},
        {"estimated holiday without euro rate", holiday(dmtEstimated, [](TDeMinimisAid& a) { a.EuroRate = 0; }), {}},
        {"confirmed holiday without euro rate", holiday(dmtConfirmed, [](TDeMinimisAid& a) { a.EuroRate = 0; }),
         euro},
        {"write-off equal to initial value", oneOff([](TDeMinimisAid&) {}), {}},
        {"write-off a grosz above", oneOff([](TDeMinimisAid& a) { a.OneOffAmount = M("100000.01"); }), amount},
        {"write-off zero", oneOff([](TDeMinimisAid& a) { a.OneOffAmount = {}; }), amount},
        {"standard rate zero", oneOff([](TDeMinimisAid& a) { a.StandardRate = {}; }), standard},
        {"standard rate above 100", oneOff([](TDeMinimisAid& a) { a.StandardRate = M("100.01"); }), standard},
        {"tax rate zero", oneOff([](TDeMinimisAid& a) { a.TaxRate = {}; }), tax},
        {"discount rate 50", oneOff([](TDeMinimisAid& a) { a.DiscountRate = M("50"); }), {}},
        {"discount rate above 50", oneOff([](TDeMinimisAid& a) { a.DiscountRate = M("50.0001"); }), discount},
        {"discount rate zero", oneOff([](TDeMinimisAid& a) { a.DiscountRate = {}; }), discount},
        {"other aid skips one-off checks",
         oneOff([](TDeMinimisAid& a) { a.Source = dmsOther; a.OneOffAmount = {}; a.DiscountRate = {}; }), {}},
        {"confirmed without certificate",
         oneOff([](TDeMinimisAid& a) { a.State = dmtConfirmed; a.CertificateNo = S("  "); }), certificate},
        {"confirmed with certificate",
         oneOff([](TDeMinimisAid& a) { a.State = dmtConfirmed; a.CertificateNo = S("US/1"); }), {}},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TDeMinimisRules::ValidateAid(c.Aid()), c.Expected) << c.Name;
}

TEST(DeMinimisRules, NormalizedAidTrimsRoundsAndClearsForeignFields)
{
    TDeMinimisAid other = OneOffAid();
    // Changing the source turns the holiday fields set below into foreign data, which
    // normalization must clear.
    other.Source = dmsOther;
    other.Grantor = S("  PUP Radom\t");
    // Line breaks and tabs at the ends are trimmed just like spaces.
    other.LegalBasis = S("\r\nart. 12 ");
    other.AidForm = S(" dotacja ");
    other.AssetName = S(" szkolenie ");
    other.CertificateNo = S(" 12/2025 ");
    other.Notes = S("\nuwaga\n");
    // Exactly half a grosz, so rounding to two places must give 100.01.
    other.ValuePln = M("100.005");
    other.HolidayOwnerId = 4;
    other.HolidayMonth = QDate(2025, 3, 17);
    other.DateMode = gdmPayment;
    other.PaymentDate = QDate(2025, 4, 10);
    other.InitialValue = M("1.2345"); // the other amounts stay as they are
    const TDeMinimisAid n = TDeMinimisRules::NormalizedAid(other);
    EXPECT_EQ(n.Grantor, S("PUP Radom"));
    EXPECT_EQ(n.LegalBasis, S("art. 12"));
    EXPECT_EQ(n.AidForm, S("dotacja"));
    EXPECT_EQ(n.AssetName, S("szkolenie"));
    EXPECT_EQ(n.CertificateNo, S("12/2025"));
    EXPECT_EQ(n.Notes, S("uwaga"));
    EXPECT_EQ(n.ValuePln, M("100.01"));
    EXPECT_EQ(n.InitialValue, M("1.2345"));
    EXPECT_EQ(n.HolidayOwnerId, 0);
    EXPECT_FALSE(n.HolidayMonth.isValid());
    EXPECT_EQ(n.DateMode, gdmFirstDay);
    EXPECT_FALSE(n.PaymentDate.isValid());

    // For a real holiday the same fields survive. Only the month changes, from 17 March to 1
    // March, so that any day of a month leads to one stored value.
    TDeMinimisAid holiday = HolidayAid(dmtEstimated);
    holiday.HolidayMonth = QDate(2025, 3, 17);
    holiday.DateMode = gdmPayment;
    holiday.PaymentDate = QDate(2025, 4, 10);
    const TDeMinimisAid h = TDeMinimisRules::NormalizedAid(holiday);
    EXPECT_EQ(h.HolidayMonth, QDate(2025, 3, 1));
    EXPECT_EQ(h.HolidayOwnerId, 3);
    EXPECT_EQ(h.DateMode, gdmPayment);
    EXPECT_EQ(h.PaymentDate, QDate(2025, 4, 10));
}

// The fixed clock makes the founding day rows stable: 15 June 2025 is today and passes, 16 June is
// in the future and fails.
TEST_F(DeMinimisClock, ApplicantNormalizedAndValidated)
{
    const QString commune = S("Identyfikator gminy (TERYT) ma 7 cyfr, np. 1061011 - wyszukiwarka TERYT na stronie GUS.");
    // Here a row changes a ready applicant in place, unlike the aid table, where each row builds
    // its own object.
    struct TCase {
        const char* Name;
        std::function<void(TDeMinimisApplicant&)> Change;
        QString Expected;
    };
    // The commune is optional, but if given it must be seven ASCII digits once spaces are dropped;
    // digits of another script are refused. A founding day may also be missing. Links = 32 sets
    // only bit 5, which the form does not use, so no NIP is demanded, while Reorganization = 8
    // sets bit 3, the last one in use, and demands notes.
    const std::vector<TCase> cases = {
        {"valid", [](TDeMinimisApplicant&) {}, {}},
        {"no company", [](TDeMinimisApplicant& a) { a.CompanyId = 0; }, S("Dane podmiotu bez firmy.")},
        {"commune with spaces", [](TDeMinimisApplicant& a) { a.CommuneId = S("10 610 11"); }, {}},
        {"commune of six digits", [](TDeMinimisApplicant& a) { a.CommuneId = S("106101"); }, commune},
        {"commune with a letter", [](TDeMinimisApplicant& a) { a.CommuneId = S("106101A"); }, commune},
        {"commune of Arabic-Indic digits", [](TDeMinimisApplicant& a) { a.CommuneId = S("١٠٦١٠١١"); }, commune},
        {"empty commune", [](TDeMinimisApplicant& a) { a.CommuneId = S("   "); }, {}},
        {"no legal form", [](TDeMinimisApplicant& a) { a.LegalForm = S(" "); },
         S("Podaj formę prawną podmiotu (np. osoba fizyczna prowadząca działalność gospodarczą).")},
        {"PKD with spaces", [](TDeMinimisApplicant& a) { a.Pkd = S(" 62.10.Z  "); }, {}},
        {"PKD of eleven", [](TDeMinimisApplicant& a) { a.Pkd = S("62.10.Z.123"); }, S("Klasa PKD ma postać np. 62.10.")},
        {"founded tomorrow", [](TDeMinimisApplicant& a) { a.FoundedDate = QDate(2025, 6, 16); },
         S("Data utworzenia podmiotu nie może być z przyszłości.")},
        {"founded today", [](TDeMinimisApplicant& a) { a.FoundedDate = QDate(2025, 6, 15); }, {}},
        {"no founding day", [](TDeMinimisApplicant& a) { a.FoundedDate = {}; }, {}},
        {"link without NIP", [](TDeMinimisApplicant& a) { a.Links = 1; },
         S("Podaj NIP powiązanych przedsiębiorców (część A pkt 9).")},
        {"link bit 5 only", [](TDeMinimisApplicant& a) { a.Links = 32; }, {}},
        {"reorganization without notes", [](TDeMinimisApplicant& a) { a.Reorganization = 8; },
         S("Podaj NIP i pomoc de minimis przedsiębiorców z połączenia, przejęcia, podziału lub przekształcenia "
           "(część A pkt 10).")},
        {"negative linked aid", [](TDeMinimisApplicant& a) { a.Links = 2; a.LinkedTaxIds = S("5250001009");
             // The NIP is filled in, so the amount below zero is the only fault left in this row.
             a.LinkedAidEur = M("-1"); },
         S("Pomoc de minimis powiązanych przedsiębiorców nie może być ujemna.")},
        {"no person", [](TDeMinimisApplicant& a) { a.PersonName = S("\t"); },
         S("Podaj imię i nazwisko osoby upoważnionej do przedstawienia informacji (część E).")},
    };
    for (const TCase& c : cases) {
        TDeMinimisApplicant a = GoodApplicant();
        c.Change(a);
        // Validation is called on the raw applicant, without normalizing first. Rows with stray
        // spaces or an unused link bit must still pass, so validation has to judge the cleaned
        // values by itself.
        EXPECT_EQ(a.Validate(), c.Expected) << c.Name;
    }
}

TEST(DeMinimisApplicant, NormalizedCleansEveryField)
{
    TDeMinimisApplicant a = GoodApplicant();
    // Spaces inside the commune code are removed too, whereas a name keeps its inner spaces: the
    // double space in the person's name below survives.
    a.CommuneId = S(" 10 610 11 ");
    a.LegalForm = S("  spółka cywilna ");
    // The class is trimmed and its letter raised to upper case.
    a.Pkd = S(" 62.10.z ");
    // 32 | 4 = 36. Only bits 0 to 4 are links on the form, so 36 is reduced to 4, and because a
    // real link remains, the linked NIP and amount are kept.
    a.Links = 32 | 4;
    a.LinkedTaxIds = S(" 5250001009 ");
    a.LinkedAidEur = M("12.5");
    // 16 is bit 4, one past the last reorganization event, so it is reduced to 0 and the notes
    // that depend on it are cleared.
    a.Reorganization = 16;
    a.ReorganizationNotes = S("połączenie");
    a.AidForAgriFishery = true;
    a.Separation = S("osobne konto");
    a.PersonName = S(" Jan  Kowalski ");
    a.Position = S(" właściciel ");
    a.Phone = S(" 600 100 200 ");
    // The result is a separate copy. The original keeps its raw fields, and the two later steps
    // rely on that when they change one flag and normalize again.
    TDeMinimisApplicant n = a.Normalized();
    EXPECT_EQ(n.CommuneId, S("1061011"));
    EXPECT_EQ(n.LegalForm, S("spółka cywilna"));
    EXPECT_EQ(n.Pkd, S("62.10.Z"));
    EXPECT_EQ(n.Links, 4);
    EXPECT_EQ(n.LinkedTaxIds, S("5250001009"));
    EXPECT_EQ(n.LinkedAidEur, M("12.5"));
    EXPECT_EQ(n.Reorganization, 0); // bit 4 is no event of the form
    EXPECT_TRUE(n.ReorganizationNotes.isEmpty());
    EXPECT_FALSE(n.AidForAgriFishery); // neither fishery nor agriculture
    EXPECT_TRUE(n.Separation.isEmpty());
    EXPECT_EQ(n.PersonName, S("Jan  Kowalski"));
    EXPECT_EQ(n.Position, S("właściciel"));
    EXPECT_EQ(n.Phone, S("600 100 200"));

    // With only the unused bit left there is no link at all, so the NIP and the aid amount of
    // linked firms are dropped, although the original still holds both.
    a.Links = 32;
    n = a.Normalized();
    EXPECT_EQ(n.Links, 0);
    EXPECT_TRUE(n.LinkedTaxIds.isEmpty());
    EXPECT_EQ(n.LinkedAidEur, Money());

    // Agriculture alone is enough to keep the answer about aid for these sectors and the
    // description of separate accounts, both of which were cleared above.
    a.Agriculture = true;
    n = a.Normalized();
    EXPECT_TRUE(n.AidForAgriFishery);
    EXPECT_EQ(n.Separation, S("osobne konto"));
}

// In two's complement -1 has every bit set, so a false answer can come only from the range check
// on the index and not from the stored bits.
TEST(DeMinimisApplicant, BitsOutsideTheFormAreNeverSet)
{
    TDeMinimisApplicant a;
    a.Links = -1;
    a.Reorganization = -1;
    for (int i = 0; i <= 4; ++i)
        EXPECT_TRUE(a.HasLink(i)) << i;
    for (int i = 0; i <= 3; ++i)
        EXPECT_TRUE(a.HasReorganization(i)) << i;
    // The index must be checked before shifting, since shifting a 32-bit int by a negative count
    // or by 32 is undefined in C++. Index 31 would read the sign bit, which is set here.
    for (const int outside : {-1, 5, 31, 32}) {
        EXPECT_FALSE(a.HasLink(outside)) << outside;
        // Reorganization has one bit fewer than links, so 5 is replaced by 4 to test the first
        // index past its end.
        EXPECT_FALSE(a.HasReorganization(outside == 5 ? 4 : outside)) << outside;
    }
    a.Links = 0b00100;
    EXPECT_TRUE(a.HasLink(2));
    EXPECT_FALSE(a.HasLink(1));
}

// First a company without a first or last name, where the trimmed company name stands in for the
// person, then one with them.
TEST(DeMinimisApplicant, DefaultsFromTheCompany)
{
    TCompany company;
    company.Id = 12;
    company.Name = S("  Zbożex Sp. z o.o. ");
    company.StartDate = QDate(2018, 2, 5);
    company.Phone = S(" 481234567 ");
    TDeMinimisApplicant a = TDeMinimisApplicant::Defaults(company);
    EXPECT_EQ(a.CompanyId, 12);
    // Legal form, size and position are fixed starting values here; nothing set on the company
    // above supplies them.
    EXPECT_EQ(a.LegalForm, S("osoba fizyczna prowadząca działalność gospodarczą"));
    EXPECT_EQ(a.Size, desMicro);
    EXPECT_EQ(a.FoundedDate, QDate(2018, 2, 5));
    EXPECT_EQ(a.PersonName, S("Zbożex Sp. z o.o."));
    EXPECT_EQ(a.Position, S("właściciel"));
    EXPECT_EQ(a.Phone, S("481234567"));
    EXPECT_TRUE(a.CommuneId.isEmpty());
    EXPECT_EQ(a.Links, 0);

    company.FirstName = S(" Anna ");
    company.LastName = S(" Nowak ");
    // Each part is trimmed before joining, so the blanks around both names do not add up to
    // several spaces between them.
    EXPECT_EQ(TDeMinimisApplicant::Defaults(company).PersonName, S("Anna Nowak"));
    company.FirstName.clear();
    // With the first name empty, the last name stands alone without a leading space, and the
    // company name is not used.
    EXPECT_EQ(TDeMinimisApplicant::Defaults(company).PersonName, S("Nowak"));
}
