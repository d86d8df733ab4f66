/*
 * Works out the codes, namespaces and declaration figures of a JPK_V7 file and checks a request
 * for it. The period gives the schema version, which in turn selects the codes and namespaces. A
 * request starts in Make, the caller adds entries and amounts, and Validate returns the first
 * problem as a message or an empty text. Where the period carries a declaration, Validate obtains
 * it from Declaration, which has Calculate sum the entries and then adds the user's own choices.
 * Declaration amounts are whole zlotys.
 */
#include "tax/jpkvat/JpkVat.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "core/TemplateRepository.h"
#include "tax/jpkvat/JpkFileText.h"

#include <QRegularExpression>

namespace vendaro {

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

// Both refund tables are indexed by TJpkVatRefundTerm, so their order must follow the enumeration:
// index 2 pairs "P_55" with the VAT account in 25 days. A missing entry at the end would compile
// and leave a null pointer.
constexpr std::array<const char*, JpkVatRefundTermCount> kRefundTermFields{
    "", "P_540", "P_55", "P_56", "P_560", "P_58", "P_57"};
constexpr std::array<const char*, JpkVatRefundTermCount> kRefundTermTexts{
    "Bez zwrotu",
    "Na rachunek rozliczeniowy w terminie 15 dni",
    "Na rachunek VAT w terminie 25 dni",
    "Na rachunek rozliczeniowy w terminie 25 dni (art. 87 ust. 6)",
    "Na rachunek rozliczeniowy w terminie 40 dni",
    "Na rachunek rozliczeniowy w terminie 180 dni",
    "Na rachunek rozliczeniowy w terminie 60 dni (tylko okresy do stycznia 2026)"};
// The sixth flag is P_67 and the fifth P_660: the form's numbering, not the enumeration's.
constexpr std::array<const char*, JpkVatDeclarationFlagCount> kFlagFields{"P_63", "P_64",  "P_65",
                                                                          "P_66", "P_660", "P_67"};

} // namespace

// --- codes ---

int JpkVatSchemaVersion(int year, int month)
{
    // 0 marks a period without a schema, which Validate refuses. January 2026 still gives 2,
    // February 2026 gives 3, and December 2050 is the last month accepted.
    if (year > 2050 || month < 1 || month > 12 || year < 2022)
        return 0;
    if (year > 2026 || (year == 2026 && month >= 2))
        return 3;
    return 2;
}

// A quarterly taxpayer declares only in the month that closes a quarter: month 6 leaves no
// remainder, month 5 leaves 2 and has no declaration.
bool JpkVatHasDeclaration(TJpkVatVariant variant, int month) { return variant == jvMonthly || month % 3 == 0; }

// The code follows from the order of the enumeration, so reordering its members would change what
// is written.
int JpkVatPurposeCode(TJpkVatPurpose purpose) { return int(purpose) + 1; }

QString JpkVatRefundTermField(TJpkVatRefundTerm term)
{
    return int(term) < JpkVatRefundTermCount ? S(kRefundTermFields[std::size_t(term)]) : QString();
}

QString JpkVatRefundTermText(TJpkVatRefundTerm term)
{
    // An unknown term falls back to the "no refund" text here, while JpkVatRefundTermField gives
    // an empty name for it.
    return S(kRefundTermTexts[int(term) < JpkVatRefundTermCount ? std::size_t(term) : 0]);
}

QString JpkVatFlagField(TJpkVatDeclarationFlag flag)
{
    return int(flag) < JpkVatDeclarationFlagCount ? S(kFlagFields[std::size_t(flag)]) : QString();
}

QString JpkVatSystemCode(TJpkVatVariant variant, int version)
{
    return FormatInvariant("JPK_V7%s (%d)", variant == jvQuarterly ? "K" : "M", version);
}

QStringList JpkVatSystemCodes(TJpkVatVariant variant)
{
    // A further schema version has to be added here, in JpkVatSchemaVersion and in each choice on
    // "version < 3" below.
    return {JpkVatSystemCode(variant, 2), JpkVatSystemCode(variant, 3)};
}

QString JpkVatDeclarationCode(TJpkVatVariant variant)
{
    return variant == jvQuarterly ? QStringLiteral("VAT-7K") : QStringLiteral("VAT-7");
}

// Version 3 gives 23 for the monthly file and 17 for the quarterly one, so the system code reads
// "VAT-7 (23)" or "VAT-7K (17)".
int JpkVatDeclarationVariant(TJpkVatVariant variant, int version)
{
    if (version < 3)
        return variant == jvQuarterly ? 16 : 22;
    return variant == jvQuarterly ? 17 : 23;
}

QString JpkVatDeclarationSystemCode(TJpkVatVariant variant, int version)
{
    return FormatInvariant("%s (%d)", JpkVatDeclarationCode(variant), JpkVatDeclarationVariant(variant, version));
}

QString JpkVatNamespace(TJpkVatVariant variant, int version)
{
    // XML compares namespaces character by character, so the scheme, the path and the closing
    // slash must stay exactly as they are.
    const char* path = version < 3 ? (variant == jvQuarterly ? "/wzor/2021/12/27/11149/" : "/wzor/2021/12/27/11148/")
                                   : (variant == jvQuarterly ? "/wzor/2025/12/19/14089/" : "/wzor/2025/12/19/14090/");
    return QStringLiteral("http://") + QString::fromLatin1(TemplateRepositoryHost) + QString::fromLatin1(path);
}

QString JpkVatTypesNamespace(int version)
{
    const char* path = version < 3 ? "/xml/schematy/dziedzinowe/mf/2021/06/08/eD/DefinicjeTypy/"
                                   : "/xml/schematy/dziedzinowe/mf/2022/09/13/eD/DefinicjeTypy/";
    return QStringLiteral("http://") + QString::fromLatin1(TemplateRepositoryHost) + QString::fromLatin1(path);
}

// --- declaration ---

std::int64_t TJpkVatDeclaration::RoundToZloty(Money amount)
{
    // Raw ten-thousandths to grosze: C++ division truncates towards zero.
    const std::int64_t grosze = amount.Raw() / (Money::Scale / 100);
    // Halves round away from zero on both sides: 12.50 is 1250 grosze, plus 50 makes 1300 and
    // gives 13, and -12.50 gives -13. Fractions of a grosz are already gone, so 12.4999 gives 12.
    const std::int64_t zloty = (grosze < 0 ? -grosze : grosze) + 50;
    return grosze < 0 ? -(zloty / 100) : zloty / 100;
}

TJpkVatDeclaration TJpkVatDeclaration::Calculate(const TVatRegisterEntries& entries, std::int64_t carryForward,
                                                 std::int64_t refund, TJpkVatRefundTerm refundTerm,
                                                 std::int64_t cashRegisterRelief)
{
    TJpkAmounts sum;
    Money base89a;
    Money tax89a;
    for (const TVatRegisterEntry& e : entries) {
        // Skipped before the sum, so such a sales entry reaches neither the declaration fields nor
        // the 89a totals.
        if (e.Kind == vrkSales && e.SalesDocument == jsdReceiptInvoice)
            continue;
        sum.Add(e.Amounts);
        // These totals come on top of the sum above, which already holds the same amounts; a
        // correction without a valid due date stays out of P68 and P69.
        if (e.Kind == vrkSales && e.Correction89a && e.Correction89aDueDate.isValid()) {
            base89a += e.Amounts.GetValue(jf15) + e.Amounts.GetValue(jf17) + e.Amounts.GetValue(jf19);
            tax89a += e.Amounts.GetValue(jf16) + e.Amounts.GetValue(jf18) + e.Amounts.GetValue(jf20);
        }
    }
    TJpkVatDeclaration d;
    // Exact amounts are summed first and rounded once per field: two entries of 10.40 give 20.80
    // and so 21, not 10 + 10.
    for (int i = 0; i < JpkFieldCount; ++i)
        if (TJpkField(i) != jfSalesMargin && TJpkField(i) != jfPurchaseMargin)
            d.Fields[std::size_t(i)] = RoundToZloty(sum.Values[std::size_t(i)]);
    // The totals below add fields that are already rounded, so they agree with the parts shown in
    // the declaration.
    const auto f = [&d](TJpkField field) { return d.Field(field); };
    for (TJpkField k : {jf10, jf11, jf13, jf15, jf17, jf19, jf21, jf22, jf23, jf25, jf27, jf29, jf31})
        d.P37 += f(k);
    for (TJpkField k : {jf16, jf18, jf20, jf24, jf26, jf28, jf30, jf32, jf33, jf34})
        d.P38 += f(k);
    d.P38 -= f(jf35) + f(jf36) + f(jf360);
    d.P39 = carryForward;
    d.P48 = d.P39 + f(jf41) + f(jf43) + f(jf44) + f(jf45) + f(jf46) + f(jf47);
    const std::int64_t relief = cashRegisterRelief > 0 ? cashRegisterRelief : 0;
    const std::int64_t difference = d.P38 - d.P48;
    // The relief lowers the tax due at most to zero and the rest moves to P52. With P38 1000, P48
    // 700 and relief 400, the difference is 300, so P49 is 300, P52 is 100 and P51 is 0.
    if (difference > 0) {
        d.P49 = std::min(relief, difference);
        d.P52 = relief - d.P49;
        d.P51 = difference - d.P49;
    } else {
        d.P52 = relief;
    }
    // A surplus arises only when nothing is due. In the same example it is 700 + 300 + 100 - 1000
    // = 100, the unused relief.
    if (d.P51 == 0) {
        const std::int64_t surplus = d.P48 + d.P49 + d.P52 - d.P38;
        d.P53 = surplus > 0 ? surplus : 0;
    }
    d.P54 = refund;
    d.RefundTerm = refundTerm;
    // Goes negative when the refund exceeds the surplus; Validate refuses such a request.
    d.P62 = d.P53 - d.P54;
    // Only a decrease is reported: a total of -1000 is kept, while a positive one gives 0.
    d.P68 = base89a < Money() ? RoundToZloty(base89a) : 0;
    d.P69 = tax89a < Money() ? RoundToZloty(tax89a) : 0;
    return d;
}

// --- request ---

TJpkVatRequest TJpkVatRequest::Make(TJpkVatVariant variant, int year, int month, const TCompany& taxpayer,
                                     const QString& taxOfficeCode)
{
    // Entries, carry-forward, refund, relief and flags are left for the caller to fill in, and
    // nothing is checked here.
    TJpkVatRequest r;
    r.Variant = variant;
    r.Year = year;
    r.Month = month;
    r.Taxpayer = taxpayer;
    r.TaxOfficeCode = taxOfficeCode;
    r.Purpose = jpFiling;
    r.SystemName = QStringLiteral("Halvo Vendaro");
    r.CreatedAt = Clock::Now();
    return r;
}

bool TJpkVatRequest::HasDeclaration() const { return JpkVatHasDeclaration(Variant, Month); }

bool TJpkVatRequest::IsNaturalPerson() const
{
    // One name is enough to count as a person; Validate then asks for both names and the birth
    // date instead of the company name.
    return !Taxpayer.FirstName.trimmed().isEmpty() || !Taxpayer.LastName.trimmed().isEmpty();
}

int TJpkVatRequest::SchemaVersion() const { return JpkVatSchemaVersion(Year, Month); }

TJpkVatDeclaration TJpkVatRequest::Declaration() const
{
    TJpkVatDeclaration d =
        TJpkVatDeclaration::Calculate(DeclarationEntries, CarryForward, Refund, RefundTerm, CashRegisterRelief);
    // The offset is part of a refund, so without a refund it is left out together with its
    // obligation text.
    if (Refund > 0 && RefundOffset > 0) {
        d.P60 = RefundOffset;
        d.P61 = RefundOffsetObligation.trimmed();
    }
    d.Flags = Flags;
    // A reason left over from an earlier choice does not get into a first filing.
    d.CorrectionReason = Purpose == jpCorrection ? CorrectionReason.trimmed() : QString();
    return d;
}

// --- check ---

QString TJpkVatBuilder::Validate(const TJpkVatRequest& request)
{
    std::optional<TJpkVatDeclaration> declaration;
    return Validate(request, declaration);
}

QString TJpkVatBuilder::Validate(const TJpkVatRequest& r, std::optional<TJpkVatDeclaration>& declaration)
{
    // Emptied first and filled only once the declaration is calculated. It can hold a value
    // although a later check failed, so the returned message has to be looked at before it is
    // used.
    declaration.reset();
    const int version = r.SchemaVersion();
    if (version == 0)
        return S("Okres JPK_V7: miesiąc od stycznia 2022 r. (JPK_V7(2) do stycznia 2026, JPK_V7(3) od lutego 2026).");
    if (version >= 3 && r.RefundTerm == jrt60Days)
        return S("Zwrot w terminie 60 dni (P_57) dotyczy tylko okresów do stycznia 2026 - wybierz inny termin "
                 "zwrotu.");
    // Both lists are searched because the declaration's entries and the file's entries are held
    // separately.
    if (version == 2)
        for (const TVatRegisterEntries* list : {&r.DeclarationEntries, &r.Entries})
            for (const TVatRegisterEntry& e : *list)
                if (!e.Amounts.GetValue(jf360).IsZero())
                    return Format("Dokument %s: pole K_360 istnieje dopiero w JPK_V7(3) (od lutego 2026).",
                                  e.DocumentNumber);
    // The code and the NIP are tested untrimmed, so a trailing blank is refused too.
    if (!HasExactDigits(r.TaxOfficeCode, 4))
        return S("Podaj kod urzędu skarbowego (4 cyfry) w ustawieniach VAT firmy.");
    if (!HasExactDigits(r.Taxpayer.Nip, 10))
        return S("Firma nie ma poprawnego NIP-u - JPK_VAT składa podatnik z numerem NIP.");
    // Asks only for some text on either side of "@", so "x@y" passes.
    static const QRegularExpression email(QStringLiteral("^.+@.+$"));
    if (!email.match(r.Taxpayer.Email.trimmed()).hasMatch())
        return S("Podaj adres e-mail firmy - jest wymagany w JPK_VAT (Plik → Zmień firmę → Dane firmy, pole "
                 "„E-mail”).");
    if (r.Taxpayer.Phone.trimmed().size() > 16)
        return S("Numer telefonu firmy może mieć najwyżej 16 znaków.");
    if (r.IsNaturalPerson()) {
        if (r.Taxpayer.FirstName.trimmed().isEmpty() || r.Taxpayer.LastName.trimmed().isEmpty())
            return S("Podaj imię i nazwisko właściciela firmy.");
        if (!r.Taxpayer.BirthDate.isValid())
            return S("Podaj datę urodzenia właściciela firmy - jest wymagana w JPK_VAT osoby fizycznej.");
    } else if (r.Taxpayer.Name.trimmed().isEmpty()) {
        return S("Podaj pełną nazwę firmy.");
    }
    for (const TVatRegisterEntry& e : r.Entries) {
        // Only the file's own entries must belong to the month; DeclarationEntries are not held to
        // it, as a quarterly declaration covers three months.
        if (e.Year != r.Year || e.Month != r.Month)
            return Format("Dokument %s należy do okresu %s, a plik dotyczy %.2d.%d.", e.DocumentNumber,
                          e.PeriodText(), r.Month, r.Year);
        const TVatRegisterValidationResult check = ValidateVatRegisterEntry(e);
        if (check.HasError())
            return Format("Dokument %s: %s", e.DocumentNumber, check.Message);
    }
    // Months without a declaration end here, so a refund, a relief or a missing correction reason
    // does not stop them.
    if (!r.HasDeclaration())
        return {};
    const TJpkVatDeclaration& d = declaration.emplace(r.Declaration());
    if (r.CarryForward < 0)
        return S("Nadwyżka z poprzedniej deklaracji (P_39) nie może być ujemna.");
    // The rounded fields are tested, so a sum of -0.40 has become 0 and passes.
    for (const auto& [field, number] : {std::pair{jf33, "33"}, std::pair{jf34, "34"}, std::pair{jf35, "35"},
                                        std::pair{jf36, "36"}, std::pair{jf360, "360"}, std::pair{jf47, "47"}})
        if (d.Field(field) < 0)
            return Format("Pole P_%s deklaracji nie może być ujemne.", number);
    if (d.Field(jf46) > 0)
        return S("Korekta art. 89b ust. 1 (P_46) nie może być dodatnia.");
    if (r.Refund < 0)
        return S("Kwota zwrotu nie może być ujemna.");
    // P53 does not depend on the refund, so it can serve as its limit: 500 against a surplus of
    // 300 would leave P62 at -200.
    if (r.Refund > d.P53)
        return Format("Kwota zwrotu (%d zł) przekracza nadwyżkę podatku naliczonego (%d zł).", r.Refund, d.P53);
    if (r.Refund >= 1 && r.RefundTerm == jrtNone)
        return S("Wybierz sposób zwrotu nadwyżki podatku.");
    if (r.CashRegisterRelief < 0)
        return S("Kwota ulgi na zakup kas rejestrujących nie może być ujemna.");
    if (r.RefundOffset < 0)
        return S("Kwota zwrotu zaliczanego na poczet przyszłych zobowiązań nie może być ujemna.");
    if (r.RefundOffset > 0) {
        // Tested before the comparison so that a missing refund gets its own message; negative
        // refunds were refused above.
        if (r.Refund == 0)
            return S("Zaliczenie zwrotu na poczet przyszłych zobowiązań wymaga kwoty zwrotu (P_54).");
        if (r.RefundOffset > r.Refund)
            return Format("Kwota zaliczana na poczet przyszłych zobowiązań (%d zł) przekracza kwotę zwrotu (%d zł).",
                          r.RefundOffset, r.Refund);
        // Trimmed as in Declaration, so the length checked is that of the text that goes into P61.
        const QString obligation = r.RefundOffsetObligation.trimmed();
        if (obligation.isEmpty())
            return S("Podaj rodzaj przyszłego zobowiązania podatkowego (P_61).");
        if (obligation.size() > 240)
            return S("Rodzaj przyszłego zobowiązania podatkowego może mieć najwyżej 240 znaków.");
    }
    if (r.Purpose == jpCorrection && r.CorrectionReason.trimmed().isEmpty())
        return S("Podaj uzasadnienie przyczyn złożenia korekty (P_ORDZU).");
    return {};
}

} // namespace vendaro
