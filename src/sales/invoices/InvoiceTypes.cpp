/*
 * Translates invoice enumerations to stored codes and shown texts and back, and holds the rules
 * for VAT rates, KSeF deadlines and KSeF number shape. Most conversions use the enumerator's value
 * as an index or as a number shifted by one, so the order of the enumerators in the header is part
 * of the stored format. Reading back checks the range before casting. Functions starting with Try
 * report failure by their result and leave a default in the output, while most of the other
 * readers throw EInvoiceType.
 */
#include "sales/invoices/InvoiceTypes.h"

#include "base/Format.h"
#include "core/WorkingDays.h"
#include "stock/products/Product.h"

#include <array>

namespace vendaro {

namespace {

// Indexed by the enumerator's value: ikAdvanceCorrection is 5 and gives "KOR_ZAL". A new kind goes
// at the end of both lists, or the codes after it shift.
const std::array<const char*, 7> KindCodes{"VAT", "KOR", "ZAL", "ROZ", "UPR", "KOR_ZAL", "KOR_ROZ"};
// Same order as TVatSummaryCategory. The split of 6 moves the later entries, so vsc7 has the value
// 8 and its code is still "7".
const std::array<const char*, 13> CategoryCodes{"1", "2", "3", "4", "5", "6_1", "6_2", "6_3", "7", "8", "9", "10", "11"};

// Being noreturn, it lets the callers cast right after their range check without an else branch.
[[noreturn]] void UnknownCode(const char* what, int code)
{
    throw EInvoiceType(Format(QStringLiteral("Nieznany kod (%s): %d."), QString::fromUtf8(what), code));
}

// Gives a null string for an index outside the list, so a value without a text shows as blank
// instead of reading past the end. The sources are UTF-8 because the texts hold Polish letters.
QString Pick(int index, std::initializer_list<const char*> texts)
{
    if (index < 0 || index >= int(texts.size()))
        return {};
    return QString::fromUtf8(*(texts.begin() + index));
}

} // namespace

QString InvoiceKindCode(TInvoiceKind kind)
{
    return int(kind) < int(KindCodes.size()) ? QString::fromLatin1(KindCodes[kind]) : QString();
}

QString InvoiceKindName(TInvoiceKind kind)
{
    return Pick(kind, {"Faktura", "Faktura korygująca", "Faktura zaliczkowa", "Faktura rozliczająca zaliczki",
                       "Faktura uproszczona", "Korekta faktury zaliczkowej", "Korekta faktury rozliczającej zaliczki"});
}

// Ignores case and outer spaces: " kor_zal " matches index 5 and gives ikAdvanceCorrection. On
// failure the kind becomes ikVat, so only the result tells an unknown code from a real "VAT".
bool TryInvoiceKindFromCode(const QString& text, TInvoiceKind& kind)
{
    const QString t = text.trimmed();
    for (int i = 0; i < int(KindCodes.size()); ++i) {
        if (t.compare(QLatin1String(KindCodes[i]), Qt::CaseInsensitive) == 0) {
            kind = TInvoiceKind(i);
            return true;
        }
    }
    kind = ikVat;
    return false;
}

TInvoiceKind InvoiceKindFromCode(const QString& text)
{
    // Needs no initial value, as the call below writes it on success and on failure.
    TInvoiceKind kind;
    if (!TryInvoiceKindFromCode(text, kind))
        throw EInvoiceType(Format(QStringLiteral("Nieznany rodzaj faktury: \"%s\"."), text));
    return kind;
}

bool IsCorrectionKind(TInvoiceKind kind)
{
    return kind == ikCorrection || kind == ikAdvanceCorrection || kind == ikSettlementCorrection;
}

bool IsAdvanceKind(TInvoiceKind kind) { return kind == ikAdvance || kind == ikAdvanceCorrection; }

// A correction of a correction keeps its family: ikAdvance and ikAdvanceCorrection both give
// ikAdvanceCorrection. Ordinary, simplified and already corrected ordinary invoices fall to
// ikCorrection.
TInvoiceKind CorrectionKindFor(TInvoiceKind correctedKind)
{
    switch (correctedKind) {
    case ikAdvance:
    case ikAdvanceCorrection: return ikAdvanceCorrection;
    case ikSettlement:
    case ikSettlementCorrection: return ikSettlementCorrection;
    default: return ikCorrection;
    }
}

// Stored states start at 1, so isDraft (0) is written as 1 and InvoiceStateFromCode subtracts it
// again.
int InvoiceStateCode(TInvoiceState state) { return int(state) + 1; }
QString InvoiceStateName(TInvoiceState state) { return Pick(state, {"Robocza", "Wystawiona", "Anulowana"}); }
TInvoiceState InvoiceStateFromCode(int code)
{
    // Must come before the cast: the enumeration is an unsigned char, so code 0 would turn into
    // 255. The upper bound has to grow with the enumeration.
    if (code < 1 || code > 3)
        UnknownCode("stan faktury", code);
    return TInvoiceState(code - 1);
}

int InvoiceCalculationCode(TInvoiceCalculation calculation) { return int(calculation) + 1; }
TInvoiceCalculation InvoiceCalculationFromCode(int code)
{
    if (code < 1 || code > 2)
        UnknownCode("sposób liczenia faktury", code);
    return TInvoiceCalculation(code - 1);
}

// Stored without the shift by one, since 0 already means ctNone.
int CorrectionTypeCode(TCorrectionType type) { return int(type); }
QString CorrectionTypeText(TCorrectionType type)
{
    return Pick(type, {"", "W dacie ujęcia faktury pierwotnej", "W dacie wystawienia faktury korygującej",
                       "W innej dacie"});
}
TCorrectionType CorrectionTypeFromCode(int code)
{
    if (code < 0 || code > 3)
        UnknownCode("typ korekty", code);
    return TCorrectionType(code);
}

int PartyKindCode(TInvoicePartyKind kind) { return int(kind) + 1; }
TInvoicePartyKind PartyKindFromCode(int code)
{
    if (code < 1 || code > 6)
        UnknownCode("rodzaj podmiotu faktury", code);
    return TInvoicePartyKind(code - 1);
}

int DocumentKindCode(TInvoiceDocumentKind kind) { return int(kind) + 1; }
int SettlementEntryKindCode(TSettlementEntryKind kind) { return int(kind) + 1; }
int ExemptionBasisCode(TExemptionBasis basis) { return int(basis); }
int MarginProcedureCode(TMarginProcedure procedure) { return int(procedure); }
int PaymentFormCode(TPaymentForm form) { return int(form); }

// The empty first entry stands for ebNone and keeps ebAct (1) on "P_19A".
QString ExemptionFieldName(TExemptionBasis basis) { return Pick(basis, {"", "P_19A", "P_19B", "P_19C"}); }
QString MarginFieldName(TMarginProcedure procedure)
{
    return Pick(procedure, {"", "P_PMarzy_2", "P_PMarzy_3_1", "P_PMarzy_3_2", "P_PMarzy_3_3"});
}
QString PaymentFormName(TPaymentForm form)
{
    return Pick(form, {"", "Gotówka", "Karta", "Bon", "Czek", "Kredyt", "Przelew", "Płatność mobilna"});
}
TPaymentForm PaymentFormFromCode(int code)
{
    if (code < 0 || code > 7)
        UnknownCode("forma płatności", code);
    return TPaymentForm(code);
}

// The exact spellings accepted for a rate. A code added here also needs a pair in
// VatSummaryCategory, which throws for a rate it doesn't know.
QStringList VatRateCodes()
{
    return {QStringLiteral("23"), QStringLiteral("22"), QStringLiteral("8"),    QStringLiteral("7"),
            QStringLiteral("5"),  QStringLiteral("4"),  QStringLiteral("3"),    QStringLiteral("0 KR"),
            QStringLiteral("0 WDT"), QStringLiteral("0 EX"), QStringLiteral("zw"), QStringLiteral("oo"),
            QStringLiteral("np I"), QStringLiteral("np II")};
}

// Compares without trimming or folding case, so "ZW" and " 23" are refused.
bool IsValidVatRate(const QString& text) { return VatRateCodes().contains(text); }

// Succeeds for purely numeric rates: "23" gives 23. "0 KR" and "zw" are valid codes but don't
// parse as a number, so they return false with 0 just as an unknown code does.
bool TryVatRatePercent(const QString& text, int& percent)
{
    percent = 0;
    if (!IsValidVatRate(text))
        return false;
    bool ok = false;
    const int value = text.toInt(&ok);
    if (!ok)
        return false;
    percent = value;
    return true;
}

// The order of the tests decides the result. With margin set, an empty rate gives vsc11 but "23"
// goes on to vsc1; an OSS line gives vsc11 on a margin invoice and vsc5 elsewhere, whatever its
// rate text.
TVatSummaryCategory VatSummaryCategory(const QString& rateCode, bool oss, bool margin)
{
    // On a margin invoice only the margin lines (written without a rate) go to
    // the margin category; a line of the seller's own service at a rate of the
    // act keeps its category and its tax.
    if (margin && (oss || !IsValidVatRate(rateCode)))
        return vsc11;
    if (oss)
        return vsc5;
    static const std::array<std::pair<const char*, TVatSummaryCategory>, 14> map{{
        {"23", vsc1}, {"22", vsc1}, {"8", vsc2}, {"7", vsc2}, {"5", vsc3}, {"4", vsc4}, {"3", vsc4},
        {"0 KR", vsc6_1}, {"0 WDT", vsc6_2}, {"0 EX", vsc6_3}, {"zw", vsc7}, {"np I", vsc8},
        {"np II", vsc9}, {"oo", vsc10},
    }};
    for (const auto& [code, category] : map)
        if (rateCode == QLatin1String(code))
            return category;
    throw EInvoiceType(Format(QStringLiteral("Nieznana stawka VAT: \"%s\"."), rateCode));
}

// Relies on vsc1 to vsc5 being declared first; a category inserted among them would count as
// taxed.
bool IsTaxedSummaryCategory(TVatSummaryCategory category) { return category <= vsc5; }

QString SummaryCategoryCode(TVatSummaryCategory category)
{
    return int(category) < int(CategoryCodes.size()) ? QString::fromLatin1(CategoryCodes[category]) : QString();
}

QString SummaryNetFieldName(TVatSummaryCategory category) { return QStringLiteral("P_13_") + SummaryCategoryCode(category); }

// An untaxed category has no tax field, so the name is empty: vsc1 gives "P_14_1", vsc7 gives
// nothing.
QString SummaryVatFieldName(TVatSummaryCategory category)
{
    return IsTaxedSummaryCategory(category) ? QStringLiteral("P_14_") + SummaryCategoryCode(category) : QString();
}

// On failure the category is set to vsc1, which is also a real answer, so callers must test the
// result.
bool TrySummaryCategoryFromCode(const QString& text, TVatSummaryCategory& category)
{
    const QString t = text.trimmed();
    for (int i = 0; i < int(CategoryCodes.size()); ++i) {
        if (t == QLatin1String(CategoryCodes[i])) {
            category = TVatSummaryCategory(i);
            return true;
        }
    }
    category = vsc1;
    return false;
}

bool IsValidGtuCode(const QString& text) { return GtuCodes().contains(text); }

QStringList ProcedureCodes()
{
    return {QStringLiteral("WSTO_EE"), QStringLiteral("IED"),   QStringLiteral("TT_D"),
            QStringLiteral("I_42"),    QStringLiteral("I_63"),  QStringLiteral("B_SPV"),
            QStringLiteral("B_SPV_DOSTAWA"), QStringLiteral("B_MPV_PROWIZJA")};
}

bool IsValidProcedureCode(const QString& text) { return ProcedureCodes().contains(text); }

int KsefInvoiceStateCode(TKsefInvoiceState state) { return int(state) + 1; }
QString KsefInvoiceStateName(TKsefInvoiceState state)
{
    return Pick(state, {"Oczekuje na wysyłkę", "Przetwarzana w KSeF", "Przyjęta w KSeF", "Odrzucona przez KSeF"});
}
TKsefInvoiceState KsefInvoiceStateFromCode(int code)
{
    if (code < 1 || code > 4)
        UnknownCode("stan faktury w KSeF", code);
    return TKsefInvoiceState(code - 1);
}

int KsefOfflineReasonCode(TKsefOfflineReason reason) { return int(reason) + 1; }
// Values other than the three named reasons read as offline24, matching the fallback of
// KsefOfflineReasonFromCode.
QString KsefOfflineReasonName(TKsefOfflineReason reason)
{
    switch (reason) {
    case korUnavailability: return QStringLiteral("niedostępność KSeF");
    case korFailure: return QStringLiteral("awaria KSeF");
    case korTotalFailure: return QStringLiteral("awaria całkowita KSeF");
    default: return QStringLiteral("offline24");
    }
}
// Doesn't throw, unlike the other code readers here: 1 and any code outside 2 to 4 become
// korOffline24.
TKsefOfflineReason KsefOfflineReasonFromCode(int code)
{
    switch (code) {
    case 2: return korUnavailability;
    case 3: return korFailure;
    case 4: return korTotalFailure;
    default: return korOffline24;
    }
}
// These are the two reasons whose deadline in KsefOfflineDeadline is counted from the end date.
bool KsefOfflineReasonNeedsEndDate(TKsefOfflineReason reason)
{
    return reason == korUnavailability || reason == korFailure;
}
bool IsKsefTotalFailure(TKsefOfflineReason reason) { return reason == korTotalFailure; }

// Offline24 counts from the issue date, the two outages from their end date. A null date comes
// back when the date needed is invalid, and for a total failure, which has no deadline.
QDate KsefOfflineDeadline(TKsefOfflineReason reason, const QDate& issueDate, const QDate& endDate)
{
    switch (reason) {
    case korOffline24:
        return issueDate.isValid() ? NextWorkingDay(issueDate.addDays(1)) : QDate();
    case korUnavailability:
        return endDate.isValid() ? NextWorkingDay(endDate.addDays(1)) : QDate();
    case korFailure: {
        // Checked before the loop because adding days to an invalid date leaves it invalid, and
        // the count could not advance through real days.
        if (!endDate.isValid())
            return {};
        QDate day = endDate;
        // The counter grows on business days only, and the end day itself is not counted. With
        // Monday to Friday as business days and no holidays, an end on a Friday gives the Tuesday
        // eleven days later.
        for (int counted = 0; counted < 7;) {
            day = day.addDays(1);
            if (IsBusinessDay(day))
                ++counted;
        }
        return day;
    }
    default: return {};
    }
}

bool IsValidKsefNumber(const QString& text)
{
    const QString t = text.trimmed();
    // 10 + 8 + 12 + 2 characters and three hyphens make 35.
    if (t.size() != 35)
        return false;
    const QStringList parts = t.split(QLatin1Char('-'));
    // The count of parts is tested first, since the tests after it index up to parts[3].
    if (parts.size() != 4 || parts[0].size() != 10 || parts[1].size() != 8 || parts[2].size() != 12 ||
        parts[3].size() != 2)
        return false;
    for (const QChar c : parts[0] + parts[1])
        if (c < u'0' || c > u'9')
            return false;
    // Accepts hexadecimal digits in either case.
    for (const QChar c : parts[2] + parts[3]) {
        const bool hex = (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
        if (!hex)
            return false;
    }
    return true;
}

QString TInvoiceRate::Describe(const QString& currencyCode, const QDate& referenceDate) const
{
    // QString::number writes a point whatever the locale, so replacing it gives the Polish comma:
    // 4.25 becomes "4,2500".
    const QString rate = QString::number(Rate, 'f', 4).replace(QLatin1Char('.'), QLatin1Char(','));
    // Carries its own leading space, so a rate without a table number leaves no gap before the
    // comma.
    const QString table = TableNo.isEmpty() ? QString() : QStringLiteral(" (tabela ") + TableNo + QStringLiteral(")");
    QString text = Format(QStringLiteral("Kurs %s: %s - średni kurs NBP z %s%s, ostatni przed dniem %s; można go zmienić."),
                          currencyCode.toUpper(), rate, RateDate.toString(QStringLiteral("dd.MM.yyyy")), table,
                          referenceDate.toString(QStringLiteral("dd.MM.yyyy")));
    if (!Warning.isEmpty())
        text += QLatin1Char(' ') + Warning;
    return text;
}

} // namespace vendaro
