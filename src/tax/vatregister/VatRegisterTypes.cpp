/*
 * Turns the register's enums, marks and codes into text and back, and holds the rules for a single
 * entry. NewVatRegisterEntry gives a blank manual entry, NormalizeVatRegisterEntry returns a
 * cleaned copy, and ValidateVatRegisterEntry reports the first broken rule without changing
 * anything. Normalising belongs before validating, since it trims the texts and clears the fields
 * of the opposite side that the checks would refuse. The code and caption tables are indexed by
 * enum ordinal, so their order is tied to the enum declarations.
 */
#include "tax/vatregister/VatRegisterTypes.h"

#include "base/Format.h"

#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <cmath>

namespace vendaro {

namespace {

// Indexed by the ordinal of TJpkProcedure: I_42 stands at index 7, as jprI42 does in the enum.
// Leaving a code out would still compile, but would shift the later marks by one and end the table
// with a null pointer.
const std::array<const char16_t*, JpkProcedureCount> kProcedureCodes{
    u"WSTO_EE", u"IED", u"TP", u"TT_WNT", u"TT_D", u"MR_T", u"MR_UZ", u"I_42", u"I_63", u"B_SPV", u"B_SPV_DOSTAWA",
    u"B_MPV_PROWIZJA"};

// Follows the order of TJpkField, whose ordinal JpkFieldCaption uses as the index. A new field
// needs its caption at the same position, or the captions after it move to the wrong fields.
const std::array<const char16_t*, JpkFieldCount> kFieldCaptions{
    u"Dostawa zwolniona (netto)", u"Dostawa poza terytorium kraju (netto)",
    u"w tym usługi art. 100 ust. 1 pkt 4 (netto)", u"Dostawa krajowa 0% (netto)", u"Dostawa art. 129 (netto)",
    u"Stawka 5% - netto", u"Stawka 5% - VAT", u"Stawka 7/8% - netto", u"Stawka 7/8% - VAT",
    u"Stawka 22/23% - netto", u"Stawka 22/23% - VAT", u"WDT (netto)", u"Eksport (netto)", u"WNT - netto",
    u"WNT - VAT", u"Import art. 33a - netto", u"Import art. 33a - VAT", u"Import usług - netto",
    u"Import usług - VAT", u"Import usług art. 28b - netto", u"Import usług art. 28b - VAT",
    u"Nabywca podatnikiem - netto", u"Nabywca podatnikiem - VAT", u"Spis z natury (VAT)",
    u"Zwrot ulgi na kasy (VAT)", u"WNT środków transportu (VAT)", u"WNT paliw art. 103 ust. 5aa (VAT)",
    u"Kaucja - niezwrócone opakowania (VAT)", u"Sprzedaż w procedurze marży (brutto)", u"Środki trwałe - netto",
    u"Środki trwałe - VAT", u"Pozostałe nabycia - netto", u"Pozostałe nabycia - VAT",
    u"Korekta VAT środków trwałych", u"Korekta VAT pozostałych nabyć", u"Korekta art. 89b ust. 1",
    u"Korekta art. 89b ust. 4", u"Zakup w procedurze marży"};

QString S(const char16_t* text) { return QString::fromUtf16(text); }

// The KSeF number pattern of the JPK_V7M(3) schema, anchored.
const QRegularExpression& KsefNumberPattern()
{
    // Compiled on the first call and then shared by reference. Hex digits must be capitals, and
    // the hyphen between the two groups of six may be missing. Month and day are checked
    // separately, so a date part of 20230231 still matches.
    static const QRegularExpression pattern(QStringLiteral(
        "^([1-9]((\\d[1-9])|([1-9]\\d))\\d{7}|M\\d{9}|[A-Z]{3}\\d{7})-(20[2-9][0-9]|2[1-9][0-9]{2}|[3-9][0-9]{3})"
        "(0[1-9]|1[0-2])(0[1-9]|[1-2][0-9]|3[0-1])-([0-9A-F]{6})-?([0-9A-F]{6})-([0-9A-F]{2})$"));
    return pattern;
}

TVatRegisterValidationResult Problem(const QString& field, const QString& message) { return {field, message}; }

} // namespace

QString TVatRegisterEntry::PeriodText() const { return Format("%.2d.%d", Month, Year); }

QString TVatRegisterImportResult::Text() const { return ImportResultSummary(*this); }

int VatRegisterKindCode(TVatRegisterKind kind) { return int(kind) + 1; }

// Accepts just the two codes that VatRegisterKindCode gives; kind keeps its earlier value when the
// answer is false.
bool TryVatRegisterKindFromCode(int code, TVatRegisterKind& kind)
{
    if (code != 1 && code != 2)
        return false;
    kind = TVatRegisterKind(code - 1);
    return true;
}

QString VatRegisterSourceCaption(TVatRegisterSource source)
{
    switch (source) {
    case vrsManual: return QStringLiteral("Wpis ręczny");
    case vrsSalesInvoice: return QStringLiteral("Faktura sprzedaży");
    case vrsPurchaseInvoice: return QStringLiteral("Faktura zakupu");
    case vrsFiscalReport: return QStringLiteral("Raporty dobowe z kasy");
    }
    return {};
}

QString JpkKsefMarkerCaption(TJpkKsefMarker marker)
{
    switch (marker) {
    case jkmKsefNumber: return QStringLiteral("KSeF");
    case jkmOffline: return QStringLiteral("KSeF, bez numeru");
    case jkmOutsideKsef: return QStringLiteral("bez KSeF");
    case jkmOtherDocument: return QStringLiteral("inny dokument");
    }
    return {};
}

QString JpkFieldCaption(TJpkField field) { return S(kFieldCaptions.at(std::size_t(field))); }

QString JpkSalesDocumentCode(TJpkSalesDocument document)
{
    switch (document) {
    case jsdNone: return {};
    case jsdCashReport: return QStringLiteral("RO");
    case jsdInternal: return QStringLiteral("WEW");
    case jsdReceiptInvoice: return QStringLiteral("FP");
    }
    return {};
}

TJpkSalesDocument JpkSalesDocumentOf(const QString& mark)
{
    const QString t = mark.trimmed();
    // Comparing with the texts of JpkSalesDocumentCode keeps both directions on one list. The code
    // of jsdNone is empty, so a blank mark gives jsdNone and raises nothing, while " fp " gives
    // jsdReceiptInvoice.
    for (TJpkSalesDocument d : {jsdNone, jsdCashReport, jsdInternal, jsdReceiptInvoice})
        if (t.compare(JpkSalesDocumentCode(d), Qt::CaseInsensitive) == 0)
            return d;
    throw EArgumentOutOfRangeError(Format("Nieznany typ dokumentu sprzedaży: %s.", mark));
}

TJpkPurchaseDocument JpkPurchaseDocumentOf(const QString& mark) { return JpkPurchaseDocumentFromCode(mark); }

QString JpkProcedureElement(TJpkProcedure procedure) { return S(kProcedureCodes.at(std::size_t(procedure))); }

// The whole code has to match, so B_SPV is not taken for B_SPV_DOSTAWA. An empty or unknown code
// gives false and leaves procedure as it was.
bool TryJpkProcedureOf(const QString& code, TJpkProcedure& procedure)
{
    const QString t = code.trimmed();
    for (int i = 0; i < JpkProcedureCount; ++i)
        if (t.compare(S(kProcedureCodes[std::size_t(i)]), Qt::CaseInsensitive) == 0) {
            procedure = TJpkProcedure(i);
            return true;
        }
    return false;
}

QString JpkGtuText(const TVatRegisterEntry& entry)
{
    QStringList parts;
    for (int gtu = 1; gtu <= 13; ++gtu)
        if (entry.Gtu.Has(gtu))
            parts << Format("GTU_%.2d", gtu);
    return parts.join(u',');
}

QString JpkProceduresText(const TVatRegisterEntry& entry)
{
    QStringList parts;
    for (int i = 0; i < JpkProcedureCount; ++i)
        if (entry.Procedures.Has(TJpkProcedure(i)))
            parts << JpkProcedureElement(TJpkProcedure(i));
    return parts.join(u',');
}

void NewVatRegisterEntry(TVatRegisterEntry& entry, int companyId, TVatRegisterKind kind, int year, int month)
{
    // Assigning a fresh entry first drops whatever the caller's object held, including its Id,
    // amounts and dates, so the object can be reused for the next entry.
    entry = TVatRegisterEntry();
    entry.CompanyId = companyId;
    entry.Kind = kind;
    entry.Year = year;
    entry.Month = month;
    entry.Source = vrsManual;
    entry.KsefMarker = jkmOutsideKsef;
}

TVatRegisterEntry NewVatRegisterEntry(int companyId, TVatRegisterKind kind, int year, int month)
{
    TVatRegisterEntry entry;
    NewVatRegisterEntry(entry, companyId, kind, year, month);
    return entry;
}

void AddVatRegisterEntry(TVatRegisterEntries& entries, const TVatRegisterEntry& entry) { entries.append(entry); }

namespace {

// ASCII white space: blank, tab, LF, VT, FF, CR.
bool IsAsciiBlank(QChar c) { return c == u' ' || (c >= u'\t' && c <= u'\r'); }

// A Polish tax id as typed: "PL" or nothing, then ASCII digits and hyphens.
bool IsPolishIdText(QStringView id)
{
    if (id.startsWith(u"PL"))
        id = id.mid(2);
    if (id.isEmpty())
        return false;
    for (QChar c : id)
        if ((c < u'0' || c > u'9') && c != u'-')
            return false;
    return true;
}

} // namespace

// Plain loops rather than patterns: a JPK file normalises every entry of the
// month, 100,000 of them in a large one.
TVatRegisterEntry NormalizeVatRegisterEntry(const TVatRegisterEntry& entry)
{
    TVatRegisterEntry e = entry;
    e.DocumentNumber = e.DocumentNumber.trimmed();
    e.CounterpartyName = e.CounterpartyName.trimmed();
    e.Notes = e.Notes.trimmed();
    e.CounterpartyCountry = e.CounterpartyCountry.trimmed().toUpper();
    // Greece is GR in the ISO list but EL in EU VAT numbers.
    if (e.CounterpartyCountry == u"GR")
        e.CounterpartyCountry = QStringLiteral("EL");
    QString taxId = e.CounterpartyTaxId.trimmed();
    // Takes out blanks inside the number, for foreign ids too. It has to come before
    // IsPolishIdText, which refuses blanks.
    if (std::any_of(taxId.cbegin(), taxId.cend(), IsAsciiBlank))
        taxId.removeIf(IsAsciiBlank);
    // A Polish id loses its hyphens and prefix: "PL 12-34" has become "PL12-34" above and ends as
    // "1234" here. With another country, or with other letters in the number, the hyphens and
    // prefix stay.
    if ((e.CounterpartyCountry.isEmpty() || e.CounterpartyCountry == u"PL") && IsPolishIdText(taxId)) {
        taxId.remove(u'-');
        if (taxId.startsWith(u"PL"))
            taxId.remove(0, 2);
    }
    // Tested after the cleaning, because a text of hyphens alone passes as a Polish id and is
    // empty by now.
    e.CounterpartyTaxId = taxId.isEmpty() ? QStringLiteral("brak") : taxId;
    // The number is kept only together with its marker. It is put in capitals because the pattern
    // refuses small hex letters.
    e.KsefNumber = e.KsefMarker == jkmKsefNumber ? e.KsefNumber.trimmed().toUpper() : QString();
    if (!e.Correction89a) {
        e.Correction89aDueDate = QDate();
        e.Correction89aPaymentDate = QDate();
    }
    // Clears the amounts of the other side: on a sales entry the test is true for the fields after
    // jfSalesMargin, on a purchase entry for those up to and including it.
    for (int i = 0; i < JpkFieldCount; ++i)
        if (IsSalesJpkField(TJpkField(i)) != (e.Kind == vrkSales))
            e.Amounts.Values[std::size_t(i)] = Money();
    if (!e.CashMethod)
        e.PaymentDate = QDate();
    if (e.Kind == vrkSales) {
        e.PurchaseDocument = jpdNone;
        e.Import = false;
        e.ReceiptDate = QDate();
        e.ProportionVat = Money();
        e.Proportion = 0;
    } else {
        e.SalesDocument = jsdNone;
        e.Gtu = TJpkGtus();
        e.Procedures = TJpkProcedures();
        // The dates were kept above while the flag was set, so dropping the flag here has to take
        // them along.
        e.Correction89a = false;
        e.Correction89aDueDate = QDate();
        e.Correction89aPaymentDate = QDate();
        e.DeliveryDate = QDate();
    }
    return e;
}

TVatRegisterValidationResult ValidateVatRegisterEntry(const TVatRegisterEntry& entry)
{
    // The entry is checked as given: Save normalises it first, and the editor
    // shows what would be refused before anything is cleared.
    const TVatRegisterEntry& e = entry;
    // Year and month are joined into one count of months: October 2020 is 2020 * 12 + 10 = 24250,
    // so September 2020 with 24249 fails and January 2021 with 24253 passes. The month's range is
    // tested as well, since month 13 would otherwise count as the next January.
    if (e.Month < 1 || e.Month > 12 || e.Year * 12 + e.Month < 2020 * 12 + 10 || e.Year > 2100)
        return Problem(QStringLiteral("Month"),
                       QStringLiteral("Okres ewidencji: miesiąc od października 2020 r. (JPK_V7; pliki JPK program "
                                      "tworzy od stycznia 2022 r.)."));
    if (e.DocumentNumber.isEmpty())
        return Problem(QStringLiteral("DocumentNumber"), QStringLiteral("Podaj numer dowodu."));
    if (e.DocumentNumber.size() > 256)
        return Problem(QStringLiteral("DocumentNumber"),
                       QStringLiteral("Numer dowodu może mieć najwyżej 256 znaków."));
    if (!e.IssueDate.isValid())
        return Problem(QStringLiteral("IssueDate"), QStringLiteral("Podaj datę wystawienia dowodu."));
    if (e.CounterpartyName.isEmpty())
        return Problem(QStringLiteral("CounterpartyName"),
                       QStringLiteral("Podaj nazwę kontrahenta (lub \"brak\")."));
    if (e.CounterpartyName.size() > 256)
        return Problem(QStringLiteral("CounterpartyName"),
                       QStringLiteral("Nazwa kontrahenta może mieć najwyżej 256 znaków."));
    if (e.CounterpartyTaxId.size() > 256)
        return Problem(QStringLiteral("CounterpartyTaxId"),
                       QStringLiteral("Numer identyfikacyjny kontrahenta może mieć najwyżej 256 znaków."));
    const QString& country = e.CounterpartyCountry;
    const auto capital = [](QChar c) { return c >= u'A' && c <= u'Z'; };
    // A missing country is allowed. The length is tested before the letters, so country[1] is not
    // read from a shorter text.
    if (!country.isEmpty() && (country.size() != 2 || !capital(country[0]) || !capital(country[1])))
        return Problem(QStringLiteral("CounterpartyCountry"),
                       QStringLiteral("Kod kraju kontrahenta to dwie wielkie litery (np. PL, DE)."));
    if (e.KsefMarker == jkmKsefNumber && !KsefNumberPattern().match(e.KsefNumber).hasMatch())
        return Problem(QStringLiteral("KsefNumber"), QStringLiteral("Numer KSeF ma niepoprawną postać."));
    // This check and the next two can fail only for an entry that was not normalised, since
    // NormalizeVatRegisterEntry clears the marks of the other side.
    if (e.Kind == vrkSales && (e.PurchaseDocument != jpdNone || e.Import))
        return Problem(QStringLiteral("PurchaseDocument"),
                       QStringLiteral("Wpis sprzedaży nie może mieć oznaczeń dowodu zakupu (MK, VAT_RR, WEW, IMP)."));
    if (e.Kind == vrkPurchase && (e.SalesDocument != jsdNone || !e.Gtu.IsEmpty() || !e.Procedures.IsEmpty()))
        return Problem(QStringLiteral("SalesDocument"),
                       QStringLiteral("Wpis zakupu nie może mieć oznaczeń sprzedaży (typ dokumentu, GTU, procedury)."));
    if (e.Kind == vrkPurchase && e.Correction89a)
        return Problem(QStringLiteral("Correction89a"),
                       QStringLiteral("Korekta art. 89a dotyczy tylko ewidencji sprzedaży."));
    for (int i = 0; i < JpkFieldCount; ++i) {
        const Money amount = e.Amounts.Values[std::size_t(i)];
        // Every Money fits the 16 whole digits of DECIMAL(18,2); what the column
        // cannot hold are places beyond the grosz, which would be lost unseen.
        if (amount.Raw() % (Money::Scale / 100) != 0) // not a whole grosz
            return Problem(QStringLiteral("Amounts"),
                           Format("Kwota %s może mieć najwyżej 2 miejsca po przecinku (pole DECIMAL(18,2)).",
                                  JpkFieldName(TJpkField(i))));
    }
    // Equal answers mean that both dates are given or neither is, and both cases are refused.
    if (e.Correction89a && e.Correction89aDueDate.isValid() == e.Correction89aPaymentDate.isValid())
        return Problem(QStringLiteral("Correction89aDueDate"),
                       QStringLiteral("Korekta art. 89a: podaj termin płatności (zmniejszenie) albo datę zapłaty "
                                      "(zwiększenie) - dokładnie jedną z dat."));
    return {};
}

// The text is matched as it stands: a leading blank or a small hex letter gives false, though
// normalisation would have repaired it in an entry.
bool IsKsefNumberText(const QString& text) { return KsefNumberPattern().match(text).hasMatch(); }

QString ImportResultSummary(const TVatRegisterImportResult& result)
{
    // Skipped and Warnings are counted here, not listed. Removals and warnings are mentioned only
    // when there are some, so 2 added and 1 updated with nothing else gives "Dodano wpisów: 2,
    // zaktualizowano: 1, pominięto faktur: 0."
    QString text = Format("Dodano wpisów: %d, zaktualizowano: %d, pominięto faktur: %d.", result.Added,
                          result.Updated, int(result.Skipped.size()));
    if (result.Removed > 0)
        text += Format(" Usunięto nieaktualnych wpisów: %d.", result.Removed);
    if (!result.Warnings.isEmpty())
        text += Format(" Ostrzeżenia: %d.", int(result.Warnings.size()));
    return text;
}

} // namespace vendaro
