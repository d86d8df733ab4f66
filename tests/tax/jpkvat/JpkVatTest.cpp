// The JPK_VAT request: the codes of the variant and period, whole-złoty
// rounding, the declaration part and the check of a request.
#include "JpkVatTestSupport.h"

#include <functional>

namespace vendaro::test {
namespace {

// The version changes at month boundaries: 2 from January 2022 to January 2026, 3 from February
// 2026 to December 2050. Outside that range, and for months 0 and 13, the result is 0, which
// stands for no schema rather than an error.
TEST(JpkVatCodes, SchemaVersionByPeriod)
{
    const struct {
        int Year, Month, Version;
    } cases[] = {{2021, 12, 0}, {2022, 1, 2}, {2026, 1, 2}, {2026, 2, 3}, {2027, 1, 3}, {2051, 1, 0},
                 {2050, 12, 3}, {2026, 0, 0}, {2026, 13, 0}};
    for (const auto& c : cases)
        EXPECT_EQ(JpkVatSchemaVersion(c.Year, c.Month), c.Version) << c.Year << "-" << c.Month;
}

TEST(JpkVatCodes, VariantCodes)
{
    EXPECT_EQ(JpkVatSystemCode(jvQuarterly, 3), U("JPK_V7K (3)"));
    // The system codes of both versions come back, older first, so the order is part of what
    // callers get.
    EXPECT_EQ(JpkVatSystemCodes(jvMonthly), (QStringList{U("JPK_V7M (2)"), U("JPK_V7M (3)")}));
    EXPECT_EQ(JpkVatDeclarationCode(jvMonthly), U("VAT-7"));
    EXPECT_EQ(JpkVatDeclarationCode(jvQuarterly), U("VAT-7K"));
    const struct {
        // The number in the declaration code depends on both variant and version: monthly goes
        // from 22 to 23 and quarterly from 16 to 17, as in "VAT-7K (17)".
        TJpkVatVariant Variant;
        int Version, Number;
        const char* Code;
    } declarations[] = {{jvMonthly, 2, 22, "VAT-7 (22)"}, {jvQuarterly, 2, 16, "VAT-7K (16)"},
                        {jvMonthly, 3, 23, "VAT-7 (23)"}, {jvQuarterly, 3, 17, "VAT-7K (17)"}};
    for (const auto& d : declarations) {
        EXPECT_EQ(JpkVatDeclarationVariant(d.Variant, d.Version), d.Number);
        EXPECT_EQ(JpkVatDeclarationSystemCode(d.Variant, d.Version), U(d.Code));
    }
    EXPECT_EQ(JpkVatPurposeCode(jpFiling), 1);
    EXPECT_EQ(JpkVatPurposeCode(jpCorrection), 2);
    // No refund term means no field at all, so a caller must not write an element under this empty
    // name.
    EXPECT_EQ(JpkVatRefundTermField(jrtNone), QString());
    EXPECT_EQ(JpkVatRefundTermField(jrt15Days), U("P_540"));
    EXPECT_EQ(JpkVatRefundTermField(jrt60Days), U("P_57"));
    EXPECT_EQ(JpkVatRefundTermText(jrtNone), U("Bez zwrotu"));
    EXPECT_EQ(JpkVatRefundTermText(jrt25Days), U("Na rachunek rozliczeniowy w terminie 25 dni (art. 87 ust. 6)"));
    EXPECT_EQ(JpkVatFlagField(jdfArt109b), U("P_660"));
    EXPECT_EQ(JpkVatFlagField(jdfArt108d), U("P_67"));
    // Monthly files carry a declaration in each month, quarterly ones in the last month of a
    // quarter: February has none, March has one.
    EXPECT_TRUE(JpkVatHasDeclaration(jvMonthly, 5));
    EXPECT_FALSE(JpkVatHasDeclaration(jvQuarterly, 2));
    EXPECT_TRUE(JpkVatHasDeclaration(jvQuarterly, 3));
}

// The tns and etd namespaces the file declares are the official schemas' own.
TEST(JpkVatCodes, NamespacesAreTheOfficialSchemas)
{
    // Runs the four pairs of version and variant against the schema files themselves, so a wrong
    // constant shows up here and not first when a file is refused.
    for (int version : {2, 3})
        for (TJpkVatVariant variant : {jvMonthly, jvQuarterly}) {
            // The order of the paths matters: the main schema is first and the one with the shared
            // types second.
            const QStringList paths = JpkVatSchemaPaths(variant, version);
            const QString schema = ReadSchemaText(paths.first());
            EXPECT_EQ(JpkVatNamespace(variant, version), XmlSchemaTargetNamespace(schema)) << paths.first().toStdString();
            EXPECT_EQ(XmlSchemaTargetNamespace(ReadSchemaText(paths[1])), JpkVatTypesNamespace(version));
            // The quotes make the search match a whole attribute value, so a code that is merely
            // part of a longer one does not count.
            EXPECT_TRUE(schema.contains(U("\"") + JpkVatSystemCode(variant, version) + U("\"")));
            EXPECT_TRUE(schema.contains(U("\"") + JpkVatDeclarationSystemCode(variant, version) + U("\"")));
        }
}

TEST(JpkVatCodes, RequestMake)
{
    // Make takes CreatedAt from the clock, so the time is fixed before the call and released right
    // after it; the checks below need no clock.
    Clock::SetFixed(QDateTime(QDate(2026, 3, 4), QTime(9, 15)));
    const TJpkVatRequest r = TJpkVatRequest::Make(jvQuarterly, 2026, 6, JpkLegalCompany(), U("1471"));
    Clock::Reset();
    EXPECT_EQ(r.SystemName, U("Halvo Vendaro"));
    EXPECT_EQ(r.CreatedAt, QDateTime(QDate(2026, 3, 4), QTime(9, 15)));
    EXPECT_EQ(r.Purpose, jpFiling);
    EXPECT_EQ(r.TaxOfficeCode, U("1471"));
    // June closes a quarter, so this quarterly request has a declaration.
    EXPECT_TRUE(r.HasDeclaration());
    EXPECT_EQ(r.SchemaVersion(), 3);
    EXPECT_FALSE(r.IsNaturalPerson());
    TJpkVatRequest person = r;
    // A last name that is not blank makes the taxpayer a natural person. The name is trimmed
    // first, so the two spaces set further down count as no name.
    person.Taxpayer.LastName = U(" Nowak ");
    EXPECT_TRUE(person.IsNaturalPerson());
    person.Taxpayer.LastName = U("  ");
    EXPECT_FALSE(person.IsNaturalPerson());
}

// Halves go away from zero: 12.50 gives 13 and -12.50 gives -13. Rounding happens in one step from
// the full amount: 12.4999 gives 12, where rounding to two places first would make 12.50 and then
// 13.
TEST(JpkVatDeclaration, RoundToZloty)
{
    const struct {
        const char* Amount;
        std::int64_t Zloty;
    } cases[] = {{"12.49", 12},  {"12.50", 13}, {"-12.50", -13}, {"0.50", 1},   {"-0.50", -1},
                 {"0.4999", 0},  {"12.4999", 12}, {"-0.49", 0},  {"0", 0},      {"1234567.89", 1234568}};
    for (const auto& c : cases)
        EXPECT_EQ(TJpkVatDeclaration::RoundToZloty(M(c.Amount)), c.Zloty) << c.Amount;
}

// The base ends up in field jf19 and the tax in jf20; the tests below read and overwrite them
// under those names.
TVatRegisterEntry SaleTax(const char* base, const char* tax)
{
    return JpkSale(2026, 3, "FV", 2, base, tax);
}

TVatRegisterEntry PurchaseTax(const char* tax)
{
    TVatRegisterEntry e = JpkPurchase(2026, 3, "ZK", 2, "0", "0");
    // Clears whatever JpkPurchase filled in, so jf40 and jf41 are the only amounts. The base is a
    // fixed 1000 because these tests depend on the tax.
    e.Amounts = TJpkAmounts();
    e.Amounts.SetValue(jf40, M("1000"));
    e.Amounts.SetValue(jf41, M(tax));
    return e;
}

// The relief first covers the tax due after input tax. P49 is the part used, P52 the part left
// over, and the left-over part adds to the surplus P53.
TEST(JpkVatDeclaration, CashRegisterRelief)
{
    const struct {
        const char* Name;
        TVatRegisterEntries Entries;
        // The values in each row follow this order, where P52 stands before P51.
        std::int64_t Relief, P38, P48, P49, P52, P51, P53;
    } cases[] = {
        {"relief above the tax due", {SaleTax("4347.83", "1000"), PurchaseTax("400")}, 700, 1000, 400, 600, 100, 0, 100},
        {"relief below the tax due", {SaleTax("4347.83", "1000"), PurchaseTax("400")}, 200, 1000, 400, 200, 0, 400, 0},
        {"input tax above output tax", {SaleTax("1739.13", "400"), PurchaseTax("1000")}, 300, 400, 1000, 0, 300, 0, 900},
        {"a negative relief counts as none", {SaleTax("4347.83", "1000"), PurchaseTax("400")}, -50, 1000, 400, 0, 0, 600, 0},
    };
    for (const auto& c : cases) {
        // The two zeros are the carry-forward and the refund, so P53 shows the effect of the
        // relief alone.
        const TJpkVatDeclaration d = TJpkVatDeclaration::Calculate(c.Entries, 0, 0, jrtNone, c.Relief);
        EXPECT_EQ(d.P38, c.P38) << c.Name;
        EXPECT_EQ(d.P48, c.P48) << c.Name;
        EXPECT_EQ(d.P49, c.P49) << c.Name;
        EXPECT_EQ(d.P52, c.P52) << c.Name;
        EXPECT_EQ(d.P51, c.P51) << c.Name;
        EXPECT_EQ(d.P53, c.P53) << c.Name;
    }
}

TEST(JpkVatDeclaration, FieldsAreRoundedAfterSummingTheEntries)
{
    // Two bases of 100.40 sum to 200.80 and round to 201. Rounding each entry first would give 100
    // + 100 = 200.
    const TJpkVatDeclaration d =
        TJpkVatDeclaration::Calculate({SaleTax("100.40", "0"), SaleTax("100.40", "0")}, 0, 0, jrtNone, 0);
    EXPECT_EQ(d.Field(jf19), 201);
    EXPECT_EQ(d.Field(jf20), 0);
    EXPECT_EQ(d.P37, 201);
    EXPECT_EQ(d.P38, 0);
}

TEST(JpkVatDeclaration, TotalsCarryForwardAndRefund)
{
    TVatRegisterEntry sale = SaleTax("1000.40", "230.10");
    // An amount of 50.50 becomes 51 while 1000.40 becomes 1000, so the totals below show that they
    // add fields already rounded.
    sale.Amounts.SetValue(jf10, M("50.50"));
    sale.Amounts.SetValue(jf35, M("10"));
    // The margins are 99 here so that a total which took them in by mistake would differ visibly;
    // the declaration has 0 for both.
    sale.Amounts.SetValue(jfSalesMargin, M("99"));
    TVatRegisterEntry purchase = PurchaseTax("300.49");
    purchase.Amounts.SetValue(jf47, M("20"));
    purchase.Amounts.SetValue(jfPurchaseMargin, M("99"));
    const TJpkVatDeclaration d = TJpkVatDeclaration::Calculate({sale, purchase}, 150, 100, jrt25Days, 0);
    EXPECT_EQ(d.Field(jf10), 51);
    EXPECT_EQ(d.Field(jfSalesMargin), 0);
    EXPECT_EQ(d.Field(jfPurchaseMargin), 0);
    EXPECT_EQ(d.P37, 51 + 1000);
    // Field jf35 lowers the output tax: 230 from 230.10, less 10, is 220.
    EXPECT_EQ(d.P38, 230 - 10);
    EXPECT_EQ(d.P39, 150);
    // Input tax takes in the carry-forward: 150 + 300 + 20 = 470, with 300.49 rounded down.
    EXPECT_EQ(d.P48, 150 + 300 + 20);
    EXPECT_EQ(d.P51, 0);
    // The surplus is 470 - 220 = 250. The refund of 100 goes to P54 and the remaining 150 to P62,
    // the amount carried to the next period.
    EXPECT_EQ(d.P53, 470 - 220);
    EXPECT_EQ(d.P54, 100);
    EXPECT_EQ(d.P62, 150);
    EXPECT_EQ(d.RefundTerm, jrt25Days);
}

TEST(JpkVatDeclaration, Art89aAndReceiptInvoices)
{
    TVatRegisterEntry correction = SaleTax("-150.50", "-34.62");
    correction.Correction89a = true;
    correction.Correction89aDueDate = QDate(2025, 9, 30);
    TVatRegisterEntry paid = SaleTax("80", "18.40");
    paid.Correction89a = true;
    // This entry has a payment date instead of a due date, so it stays out of P68 and P69. If it
    // counted, the base would be -150.50 + 80 = -70.50 and P68 would be -71.
    paid.Correction89aPaymentDate = QDate(2026, 3, 1);
    TJpkVatDeclaration d = TJpkVatDeclaration::Calculate({correction, paid}, 0, 0, jrtNone, 0);
    // The sum of -150.50 rounds away from zero to -151, and the tax of -34.62 to -35.
    EXPECT_EQ(d.P68, -151);
    EXPECT_EQ(d.P69, -35);
    // A positive sum gives no correction.
    correction.Amounts.SetValue(jf19, M("150.50"));
    // The flag and the due date stay as they were; only the signs change, so the sign alone turns
    // the correction off.
    correction.Amounts.SetValue(jf20, M("34.62"));
    d = TJpkVatDeclaration::Calculate({correction}, 0, 0, jrtNone, 0);
    EXPECT_EQ(d.P68, 0);
    EXPECT_EQ(d.P69, 0);
    // An invoice to a receipt (FP) counts for nothing, not even for art. 89a.
    TVatRegisterEntry fp = SaleTax("-150.50", "-34.62");
    fp.SalesDocument = jsdReceiptInvoice;
    fp.Correction89a = true;
    fp.Correction89aDueDate = QDate(2025, 9, 30);
    d = TJpkVatDeclaration::Calculate({fp}, 0, 0, jrtNone, 0);
    // Compared with an empty declaration, so the entry's base and tax must be missing from the
    // ordinary totals as well, not just from P68 and P69.
    EXPECT_EQ(d, TJpkVatDeclaration());
}

TEST(JpkVatDeclaration, RequestDeclarationTakesOffsetFlagsAndReason)
{
    TJpkVatRequest r = JpkRequest(jvMonthly, 2026, 3);
    r.Refund = 10;
    r.RefundOffset = 5;
    r.RefundOffsetObligation = U("  VAT za kwiecień  ");
    r.Flags.Include(jdfArt108d);
    // Set while the request is still a filing, to show that the reason stays out of the
    // declaration until the purpose is a correction.
    r.CorrectionReason = U(" powód ");
    TJpkVatDeclaration d = r.Declaration();
    EXPECT_EQ(d.P60, 5);
    EXPECT_EQ(d.P61, U("VAT za kwiecień"));
    EXPECT_TRUE(d.Flags.Has(jdfArt108d));
    EXPECT_TRUE(d.CorrectionReason.isEmpty());
    r.Purpose = jpCorrection;
    // The offset of 5 and its obligation are still in the request. With no refund to take them
    // from, both must drop out of the declaration.
    r.Refund = 0;
    d = r.Declaration();
    EXPECT_EQ(d.P60, 0);
    EXPECT_TRUE(d.P61.isEmpty());
    EXPECT_EQ(d.CorrectionReason, U("powód"));
}

// --- the check ---

// A monthly filing of March 2026 with a surplus of input tax of 207 zł.
TJpkVatRequest ValidRequest()
{
    TJpkVatRequest r = JpkRequest(jvMonthly, 2026, 3);
    // The input tax of 230 less the output tax of 23 gives the surplus of 207 that the refund
    // cases measure against.
    r.Entries = {JpkSale(2026, 3, "FV/1", 2, "100", "23"), JpkPurchase(2026, 3, "ZK/1", 3, "1000", "230")};
    // The file's records and its declaration are checked from separate lists. A change to one does
    // not reach the other, so the cases below choose the list whose rule they test.
    r.DeclarationEntries = r.Entries;
    return r;
}

TEST(JpkVatCheck, ValidRequestPasses)
{
    // An empty text means the request passed; Validate returns its message and does not raise it.
    EXPECT_EQ(TJpkVatBuilder::Validate(ValidRequest()), QString());
    EXPECT_EQ(ValidRequest().Declaration().P53, 207);
}

TEST(JpkVatCheck, StepsInOrder)
{
    using TChange = std::function<void(TJpkVatRequest&)>;
    // Makes a change that sets one amount in a declaration entry: fields up to jfSalesMargin go to
    // the sale at index 0, later ones to the purchase at index 1. This relies on the order of the
    // enum. The inner lambda captures by value because it outlives this call.
    const auto withField = [](TJpkField field, const char* amount) {
        return [=](TJpkVatRequest& r) {
            TVatRegisterEntry& e = r.DeclarationEntries[field <= jfSalesMargin ? 0 : 1];
            e.Amounts.SetValue(field, M(amount));
        };
    };
    // Each row breaks a valid request and names the first message expected. The tax office code
    // with a line break and the NIP with a leading space show that these two are checked as given,
    // without trimming.
    const struct {
        const char* Message;
        TChange Change;
    } cases[] = {
        {"Okres JPK_V7: miesiąc od stycznia 2022 r. (JPK_V7(2) do stycznia 2026, JPK_V7(3) od lutego 2026).",
         [](TJpkVatRequest& r) { r.Year = 2021, r.Month = 12; }},
        {"Zwrot w terminie 60 dni (P_57) dotyczy tylko okresów do stycznia 2026 - wybierz inny termin zwrotu.",
         [](TJpkVatRequest& r) { r.RefundTerm = jrt60Days; }},
        {"Dokument FV/1: pole K_360 istnieje dopiero w JPK_V7(3) (od lutego 2026).",
         [](TJpkVatRequest& r) {
             // The entries stay in March 2026, which would also be refused for a January file. The
             // message about K_360 shows that the field is checked before the documents' period.
             r.Year = 2026, r.Month = 1;
             r.DeclarationEntries[0].Amounts.SetValue(jf360, M("1"));
         }},
        {"Podaj kod urzędu skarbowego (4 cyfry) w ustawieniach VAT firmy.",
         [](TJpkVatRequest& r) { r.TaxOfficeCode = U("147"); }},
        {"Podaj kod urzędu skarbowego (4 cyfry) w ustawieniach VAT firmy.",
         [](TJpkVatRequest& r) { r.TaxOfficeCode = U("1471\n"); }},
        {"Firma nie ma poprawnego NIP-u - JPK_VAT składa podatnik z numerem NIP.",
         [](TJpkVatRequest& r) { r.Taxpayer.Nip = U(" 5261040828"); }},
        {"Podaj adres e-mail firmy - jest wymagany w JPK_VAT (Plik → Zmień firmę → Dane firmy, pole „E-mail”).",
         [](TJpkVatRequest& r) { r.Taxpayer.Email = U(" @x "); }},
        {"Numer telefonu firmy może mieć najwyżej 16 znaków.",
         [](TJpkVatRequest& r) { r.Taxpayer.Phone = U("12345678901234567"); }},
        {"Podaj imię i nazwisko właściciela firmy.", [](TJpkVatRequest& r) { r.Taxpayer.FirstName = U("Jan"); }},
        {"Podaj datę urodzenia właściciela firmy - jest wymagana w JPK_VAT osoby fizycznej.",
         [](TJpkVatRequest& r) {
             // With both names given the check of the name passes, and the missing birth date is
             // the next thing refused.
             r.Taxpayer.FirstName = U("Jan");
             r.Taxpayer.LastName = U("Kowalski");
         }},
        {"Podaj pełną nazwę firmy.", [](TJpkVatRequest& r) { r.Taxpayer.Name = U("  "); }},
        {"Dokument ZK/1 należy do okresu 02.2026, a plik dotyczy 03.2026.",
         [](TJpkVatRequest& r) { r.Entries[1].Month = 2; }},
        {"Dokument FV/1: Podaj nazwę kontrahenta (lub \"brak\").",
         [](TJpkVatRequest& r) { r.Entries[0].CounterpartyName.clear(); }},
        {"Nadwyżka z poprzedniej deklaracji (P_39) nie może być ujemna.",
         [](TJpkVatRequest& r) { r.CarryForward = -1; }},
        {"Pole P_33 deklaracji nie może być ujemne.", withField(jf33, "-1")},
        {"Pole P_34 deklaracji nie może być ujemne.", withField(jf34, "-1")},
        {"Pole P_35 deklaracji nie może być ujemne.", withField(jf35, "-1")},
        {"Pole P_36 deklaracji nie może być ujemne.", withField(jf36, "-1")},
        {"Pole P_360 deklaracji nie może być ujemne.", withField(jf360, "-1")},
        {"Pole P_47 deklaracji nie może być ujemne.", withField(jf47, "-1")},
        {"Korekta art. 89b ust. 1 (P_46) nie może być dodatnia.", withField(jf46, "1")},
        {"Kwota zwrotu nie może być ujemna.", [](TJpkVatRequest& r) { r.Refund = -1; }},
        {"Kwota zwrotu (208 zł) przekracza nadwyżkę podatku naliczonego (207 zł).",
         [](TJpkVatRequest& r) {
             // One złoty above the surplus of 207. The term is set so that the amount is the only
             // fault.
             r.Refund = 208;
             r.RefundTerm = jrt25Days;
         }},
        {"Wybierz sposób zwrotu nadwyżki podatku.", [](TJpkVatRequest& r) { r.Refund = 1; }},
        {"Kwota ulgi na zakup kas rejestrujących nie może być ujemna.",
         [](TJpkVatRequest& r) { r.CashRegisterRelief = -1; }},
        {"Kwota zwrotu zaliczanego na poczet przyszłych zobowiązań nie może być ujemna.",
         [](TJpkVatRequest& r) { r.RefundOffset = -1; }},
        {"Zaliczenie zwrotu na poczet przyszłych zobowiązań wymaga kwoty zwrotu (P_54).",
         [](TJpkVatRequest& r) { r.RefundOffset = 1; }},
        {"Kwota zaliczana na poczet przyszłych zobowiązań (101 zł) przekracza kwotę zwrotu (100 zł).",
         [](TJpkVatRequest& r) {
             r.Refund = 100;
             r.RefundTerm = jrt25Days;
             // The refund of 100 with a term is valid by itself; an offset one złoty higher is
             // what fails.
             r.RefundOffset = 101;
         }},
        {"Podaj rodzaj przyszłego zobowiązania podatkowego (P_61).",
         [](TJpkVatRequest& r) {
             r.Refund = 100;
             r.RefundTerm = jrt25Days;
             // An offset equal to the refund is allowed, so the check moves on to the obligation,
             // where blanks count as missing.
             r.RefundOffset = 100;
             r.RefundOffsetObligation = U("   ");
         }},
        {"Rodzaj przyszłego zobowiązania podatkowego może mieć najwyżej 240 znaków.",
         [](TJpkVatRequest& r) {
             r.Refund = 100;
             r.RefundTerm = jrt25Days;
             r.RefundOffset = 100;
             // One character over the limit; the same text with 240 characters passes in the
             // Boundaries test.
             r.RefundOffsetObligation = QString(241, u'x');
         }},
        {"Podaj uzasadnienie przyczyn złożenia korekty (P_ORDZU).",
         [](TJpkVatRequest& r) {
             r.Purpose = jpCorrection;
             r.CorrectionReason = U(" ");
         }},
    };
    for (const auto& c : cases) {
        // A fresh request for each row, so one change cannot hide or cause the refusal of the
        // next.
        TJpkVatRequest r = ValidRequest();
        c.Change(r);
        EXPECT_EQ(TJpkVatBuilder::Validate(r), U(c.Message));
        try {
            // Build must refuse with the same message that Validate returns, so a caller who skips
            // Validate still gets no file.
            TJpkVatBuilder::Build(r);
            // Reached only when Build raised nothing. Without it such a case would pass unnoticed.
            ADD_FAILURE() << "no error: " << c.Message;
        } catch (const EJpkVatError& e) {
            EXPECT_EQ(e.Message(), U(c.Message));
        }
    }
}

// The counterpart of the refusals: values exactly on a limit, or changes that look wrong but are
// allowed, must give no message.
TEST(JpkVatCheck, Boundaries)
{
    using TChange = std::function<void(TJpkVatRequest&)>;
    const struct {
        const char* Name;
        TChange Change;
    } passing[] = {
        {"phone of 16 characters", [](TJpkVatRequest& r) { r.Taxpayer.Phone = U(" 1234567890123456 "); }},
        {"obligation of 240 characters after trimming",
         [](TJpkVatRequest& r) {
             r.Refund = 100;
             r.RefundTerm = jrt25Days;
             r.RefundOffset = 100;
             // The text is 242 characters long with its spaces and 240 without them, so it passes
             // only if the length is measured after trimming. The phone number above works the
             // same way, with 18 and 16.
             r.RefundOffsetObligation = U(" ") + QString(240, u'x') + U(" ");
         }},
        {"refund 0 with a term", [](TJpkVatRequest& r) { r.RefundTerm = jrt40Days; }},
        {"refund of the whole surplus", [](TJpkVatRequest& r) {
             // A refund may take the whole surplus: 207 of 207, where 208 is refused.
             r.Refund = 207;
             r.RefundTerm = jrt15Days;
         }},
        {"60-day term up to January 2026",
         [](TJpkVatRequest& r) {
             // Both lists move to January along with the request, because documents from another
             // month than the file's are refused before the refund term could matter.
             for (TVatRegisterEntries* list : {&r.Entries, &r.DeclarationEntries})
                 for (TVatRegisterEntry& e : *list)
                     e.Month = 1, e.IssueDate = QDate(2026, 1, 5), e.ReceiptDate = QDate(2026, 1, 6);
             r.Month = 1;
             r.Refund = 100;
             r.RefundTerm = jrt60Days;
         }},
        {"a correction with a reason", [](TJpkVatRequest& r) {
             r.Purpose = jpCorrection;
             r.CorrectionReason = U("Błędna kwota");
         }},
        {"a natural person with a birth date", [](TJpkVatRequest& r) { r.Taxpayer = JpkPersonCompany(); }},
        {"quarterly February: the declaration is not checked",
         [](TJpkVatRequest& r) {
             // Only the file's own entries move to February; DeclarationEntries stay in March,
             // since nothing reads them for a month without a declaration.
             for (TVatRegisterEntry& e : r.Entries)
                 e.Month = 2, e.IssueDate = QDate(2026, 2, 5), e.ReceiptDate = QDate(2026, 2, 6);
             r.Variant = jvQuarterly;
             r.Month = 2;
             // A negative carry-forward and a refund without a term would each be refused in a
             // month with a declaration. February of a quarterly payer has none, so both pass.
             r.CarryForward = -5;
             r.Refund = 1;
         }},
    };
    for (const auto& c : passing) {
        TJpkVatRequest r = ValidRequest();
        c.Change(r);
        // A failure prints the message Validate gave next to the name of the case, which shows the
        // rule that refused it.
        EXPECT_EQ(TJpkVatBuilder::Validate(r), QString()) << c.Name;
    }
}

} // namespace
} // namespace vendaro::test
