/*
 * Converts the enumerations of a purchase to stored codes and Polish captions and back, and
 * derives values from a single invoice, such as its status or a contractor built from the supplier
 * fields. Except for cost kinds, a code is the enumerator's ordinal plus 1, so the order of the
 * enumerators in the header is part of the stored data. An unknown code throws EPurchaseError when
 * it is read, while a caption for an unknown value falls back to a text or an empty string. The
 * functions keep no state between calls.
 */
#include "purchases/invoices/Purchase.h"

#include "base/Format.h"
#include "masterdata/company/Contractor.h"
#include "masterdata/company/TaxIdentifiers.h"

namespace vendaro {

namespace {

struct TCostKindRow {
    TPurchaseCostKind Kind;
    int Code;
    const char16_t* Caption;
};

// Searched by Kind or by Code, so the order of the rows is free, but both must stay unique. Code
// is the stored number and the caption shows it plus 2, for example 10 under "12 - ...".
const TCostKindRow CostKindRows[] = {
    {pckNotCost, 0, u"nie jest kosztem bieżącym (np. środek trwały, wydatek prywatny)"},
    {pckGoods, 10, u"12 - zakup towarów handlowych i materiałów"},
    {pckIncidental, 11, u"13 - koszty uboczne zakupu"},
    {pckSalaries, 12, u"14 - wynagrodzenia"},
    {pckOther, 13, u"15 - pozostałe wydatki"},
    {pckResearch, 16, u"18 - koszty działalności badawczo-rozwojowej"},
};

// Indexed by the ordinal of TPurchaseTransaction: a new enumerator needs its caption at the same
// place, or the later ones shift.
const char16_t* const TransactionCaptions[] = {
    u"Krajowa",
    u"WNT - nabycie towarów z UE",
    u"Import usług spoza UE",
    u"Import usług z UE (art. 28b)",
    u"Dostawa - nabywca podatnikiem (art. 17 ust. 1 pkt 5)",
    u"Import towarów - art. 33a",
    u"Import towarów (IMP)",
};

// Indexed by the ordinal of TPurchaseLineUse, in the same order.
const char16_t* const LineUseCaptions[] = {
    u"towar handlowy / materiał",
    u"środek trwały",
    u"wartość niematerialna i prawna",
    u"koszt przesyłki",
    u"ubezpieczenie",
    u"inny koszt",
    u"nie jest kosztem (np. wydatek prywatny)",
};

// Indexed by the ordinal of TPurchaseLinePartKind; the plpOtherInsurance entry also serves kinds
// beyond the table.
const char16_t* const PartKindCaptions[] = {
    u"rata - kapitał (spłata wartości)",
    u"rata - odsetki",
    u"opłata / eksploatacja",
    u"ubezpieczenie OC",
    u"ubezpieczenie AC",
    u"ubezpieczenie GAP",
    u"ubezpieczenie NNW",
    u"assistance",
    u"ubezpieczenie szyb",
    u"inne ubezpieczenie",
    u"zielona karta",
};

// A code that gives no percent and a rate of 0 % both answer false.
bool HasPositiveRateCode(const QString& rate)
{
    int percent = 0;
    return TryVatRatePercent(rate, percent) && percent > 0;
}

// Returns the index of the new item, not the new size.
template <typename T>
int AppendItem(QList<T>& list, const T& item)
{
    list.append(item);
    return int(list.size()) - 1;
}

} // namespace

// ---- records ------------------------------------------------------------------------------

TPurchaseLinePart TPurchaseLinePart::Make(TPurchaseLinePartKind kind, Money net, Money insuredValue)
{
    TPurchaseLinePart part;
    part.Kind = kind;
    part.Net = net;
    // A value passed for another kind is dropped, so parts of such a kind that differ only in that
    // argument compare equal.
    part.InsuredValue = IsValueLimitedPart(kind) ? insuredValue : Money();
    return part;
}

bool TPurchaseAmount::HasPositiveRate() const
{
    return HasPositiveRateCode(Rate);
}

// Capitalize left set on a line of another use has no effect, because the use is tested as well.
bool TPurchaseLine::AddsToAssetValue() const
{
    return IsCapitalizableLineUse(Use) && Capitalize;
}

bool TPurchaseLine::HasPositiveRate() const
{
    return HasPositiveRateCode(Rate);
}

bool TPurchaseInvoice::IsForeignCurrency() const
{
    // An empty code counts as PLN, and so does "pln" with blanks around it.
    const QString code = CurrencyCode.trimmed();
    return !code.isEmpty() && code.compare(QLatin1String("PLN"), Qt::CaseInsensitive) != 0;
}

Money TPurchaseInvoice::Outstanding() const
{
    // In the invoice currency; negative when more was paid than the gross total. PaidAmount is
    // taken as it stands, not summed from payments here.
    return TotalGross - PaidAmount;
}

QDate TPurchaseInvoice::EventDate() const
{
    return PurchaseDate.isValid() ? PurchaseDate : IssueDate;
}

QDate TPurchaseInvoice::AccountsDate() const
{
    return EventDate();
}

QString PurchaseStatusCaption(TPurchaseState state, bool rejected, bool previousProgram)
{
    if (rejected)
        return QStringLiteral("odrzucona");
    if (previousProgram)
        return QStringLiteral("z poprzedniego programu");
    return PurchaseStateCaption(state);
}

QString TPurchaseInvoice::StatusCaption() const { return PurchaseStatusCaption(State, Rejected, PreviousProgram); }

bool TPurchaseInvoice::IsOtherDocument() const
{
    return Kind == ikVat && Document == jpdNone && KsefMarker == jkmOtherDocument && !Import;
}

QString TPurchaseInvoice::DocumentCaption() const
{
    // Tested first without hiding a case of the switch below, since it requires Document to be
    // jpdNone.
    if (IsOtherDocument())
        return QStringLiteral("Inny dokument");
    switch (Document) {
    case jpdCashMethod: return InvoiceKindName(Kind) + QStringLiteral(" (MK)");
    case jpdFlatRateFarmer: return QStringLiteral("Faktura VAT RR");
    case jpdInternal: return QStringLiteral("Dokument wewnętrzny (WEW)");
    case jpdNone: break;
    }
    return InvoiceKindName(Kind);
}

TContractor TPurchaseInvoice::SupplierContractor() const
{
    TContractor c;
    // The defaults come first, so that the supplier's fields below overwrite them.
    c.InitNew();
    c.Name = SupplierName.trimmed();
    c.ShortName = c.Name.left(100);

    const QString country = SupplierCountry.trimmed().toUpper();
    QString taxId = RemoveWhitespace(SupplierTaxId).toUpper();
    // A country prefix is cut only when it equals the supplier's country: "DE123456789" with DE
    // becomes "123456789". With no country given the prefix stays.
    if (!country.isEmpty() && taxId.startsWith(country))
        taxId = taxId.mid(country.size());
    // A missing country is treated as domestic, so such a tax id is taken as a NIP.
    const bool foreign = !country.isEmpty() && country != QLatin1String("PL");

    if (taxId.isEmpty()) {
        c.TaxIdType = tiNone;
        c.TaxIdCountry.clear();
    } else if (foreign) {
        c.TaxIdType = IsViesCountry(country) ? tiEuVat : tiOther;
        c.TaxIdCountry = country;
    } else {
        c.TaxIdType = tiNip;
        c.TaxIdCountry.clear();
    }
    c.TaxId = taxId;

    if (foreign) {
        // EL and XI are VAT prefixes, not ISO country codes. The address gets GR or GB, while
        // TaxIdCountry set above keeps the prefix.
        if (country == QLatin1String("EL"))
            c.Address.CountryCode = QStringLiteral("GR");
        else if (country == QLatin1String("XI"))
            c.Address.CountryCode = QStringLiteral("GB");
        else
            c.Address.CountryCode = country;
    }
    if (KsefMarker == jkmKsefNumber && !KsefNumber.isEmpty())
        c.Source = csKsef;
    return c.Normalized();
}

const TPurchaseLine& TPurchaseInvoice::LineAt(int index) const
{
    // Index 3 in an invoice of three lines gives "Indeks 3 poza zakresem tablicy (0..2)."; with no
    // lines the range reads 0..-1.
    if (index < 0 || index >= Lines.size())
        throw ERangeError(
            Format(QStringLiteral("Indeks %d poza zakresem tablicy (0..%d)."), index, int(Lines.size()) - 1));
    return Lines[index];
}

// ---- constructors and predicates ---------------------------------------------------------

TPurchaseInvoice NewPurchaseInvoice(int companyId, const QDate& date)
{
    TPurchaseInvoice invoice;
    invoice.CompanyId = companyId;
    // Differs from the record's own default, pstToCheck: an invoice made here starts as approved.
    invoice.State = pstApproved;
    invoice.Kind = ikVat;
    invoice.SupplierCountry = QStringLiteral("PL");
    invoice.IssueDate = date;
    invoice.ReceiptDate = date;
    invoice.KsefMarker = jkmOutsideKsef;
    invoice.CurrencyCode = QStringLiteral("PLN");
    invoice.VatDeductionPercent = 100;
    invoice.CostKind = pckOther;
    invoice.PaymentForm = pfTransfer;
    return invoice;
}

TPurchaseLine NewPurchaseLine(const QString& name, const QString& rate, Money net, Money vat, TPurchaseLineUse use)
{
    TPurchaseLine line;
    line.Name = name;
    line.Rate = rate;
    line.Net = net;
    line.Vat = vat;
    line.Use = use;
    // The kind follows from the use, with pckOther for a plain cost; a caller wanting another kind
    // must set it afterwards.
    line.CostKind = DefaultCostKind(use, pckOther);
    return line;
}

TPurchaseAmount NewPurchaseAmount(const QString& rate, Money net, Money vat, bool fixedAsset)
{
    TPurchaseAmount amount;
    amount.Rate = rate;
    amount.Net = net;
    amount.Vat = vat;
    amount.FixedAsset = fixedAsset;
    return amount;
}

// The given kind matters only for pluCost, where pckNotCost would contradict the use and becomes
// pckOther. For the other uses it is ignored: pluShipping gives pckIncidental whatever was passed.
TPurchaseCostKind DefaultCostKind(TPurchaseLineUse use, TPurchaseCostKind givenKind)
{
    switch (use) {
    case pluGoods: return pckGoods;
    case pluFixedAsset:
    case pluIntangible:
    case pluNotCost: return pckNotCost;
    case pluShipping: return pckIncidental;
    case pluInsurance: return pckOther;
    case pluCost: return givenKind == pckNotCost ? pckOther : givenKind;
    }
    return pckOther;
}

bool IsSelfAssessedTransaction(TPurchaseTransaction transaction)
{
    // A range test that relies on the enumerators' order: ptrDomestic lies before it and
    // ptrGoodsImport after it. A type inserted between the bounds becomes self-assessed and also
    // needs a case in SelfAssessedOutputFields.
    return transaction >= ptrIntraEuGoods && transaction <= ptrGoodsImport33a;
}

// ptrGoodsImport33a is self-assessed as well, so the two predicates overlap.
bool IsGoodsImportTransaction(TPurchaseTransaction transaction)
{
    return transaction == ptrGoodsImport33a || transaction == ptrGoodsImport;
}

bool IsAssetLineUse(TPurchaseLineUse use)
{
    return use == pluFixedAsset || use == pluIntangible;
}

bool IsCapitalizableLineUse(TPurchaseLineUse use)
{
    return use == pluShipping || use == pluInsurance;
}

bool IsInsurancePart(TPurchaseLinePartKind kind)
{
    // Covers the run from plpOc to plpGreenCard, which includes plpAssistance and plpGlass; a kind
    // that is not insurance must stay outside it.
    return kind >= plpOc && kind <= plpGreenCard;
}

bool IsValueLimitedPart(TPurchaseLinePartKind kind)
{
    return kind == plpAc || kind == plpGap;
}

// ---- codes and captions -------------------------------------------------------------------

int PurchaseStateCode(TPurchaseState state)
{
    return int(state) + 1;
}

TPurchaseState PurchaseStateFromCode(int code)
{
    // Codes start at 1, so a stored 0 is refused. The upper bound names the last enumerator and
    // must move when one is added after it.
    if (code < 1 || code > int(pstApproved) + 1)
        throw EPurchaseError(Format(QStringLiteral("Nieznany stan faktury zakupu: %d."), code));
    return TPurchaseState(code - 1);
}

QString PurchaseStateCaption(TPurchaseState state)
{
    switch (state) {
    case pstToCheck: return QStringLiteral("do sprawdzenia");
    case pstApproved: return QStringLiteral("zatwierdzona");
    }
    return {};
}

int PurchaseCostKindColumnCode(TPurchaseCostKind kind)
{
    for (const TCostKindRow& row : CostKindRows)
        if (row.Kind == kind)
            return row.Code;
    // A kind without a row gives the same 0 as pckNotCost.
    return 0;
}

TPurchaseCostKind PurchaseCostKindFromColumnCode(int code)
{
    for (const TCostKindRow& row : CostKindRows)
        if (row.Code == code)
            return row.Kind;
    throw EPurchaseError(Format(QStringLiteral("Nieznana kolumna kosztów KPiR: %d."), code));
}

int PurchaseCostKindColumn(TPurchaseCostKind kind)
{
    // pckNotCost is handled apart because its 0 means no column, and adding 2 would name a real
    // one. pckGoods gives 10 + 2 = 12, pckResearch 16 + 2 = 18.
    return kind == pckNotCost ? 0 : PurchaseCostKindColumnCode(kind) + 2;
}

QString PurchaseCostKindCaption(TPurchaseCostKind kind)
{
    for (const TCostKindRow& row : CostKindRows)
        if (row.Kind == kind)
            return QString::fromUtf16(row.Caption);
    return {};
}

int PurchaseTransactionCode(TPurchaseTransaction transaction)
{
    return int(transaction) + 1;
}

TPurchaseTransaction PurchaseTransactionFromCode(int code)
{
    if (code < 1 || code > int(ptrGoodsImport) + 1)
        throw EPurchaseError(Format(QStringLiteral("Nieznany rodzaj transakcji faktury zakupu: %d."), code));
    return TPurchaseTransaction(code - 1);
}

QString PurchaseTransactionCaption(TPurchaseTransaction transaction)
{
    // The enumeration is unsigned, so the upper bound alone keeps the index inside the caption
    // table.
    if (int(transaction) > int(ptrGoodsImport))
        return {};
    return QString::fromUtf16(TransactionCaptions[int(transaction)]);
}

bool SelfAssessedOutputFields(TPurchaseTransaction transaction, TJpkField& netField, TJpkField& vatField)
{
    // The cases match the range of IsSelfAssessedTransaction. For ptrDomestic and ptrGoodsImport
    // both fields are left untouched, so they may be read only after true.
    switch (transaction) {
    case ptrIntraEuGoods: netField = jf23; vatField = jf24; return true;
    case ptrServicesImport: netField = jf27; vatField = jf28; return true;
    case ptrServicesImportEu: netField = jf29; vatField = jf30; return true;
    case ptrBuyerLiable: netField = jf31; vatField = jf32; return true;
    case ptrGoodsImport33a: netField = jf25; vatField = jf26; return true;
    default: return false;
    }
}

QString SelfAssessedTransactionCodes()
{
    QStringList codes;
    // Ordinals 1 to 5 pass the predicate and give codes 2 to 6; domestic (1) and ptrGoodsImport
    // (7) are left out. Asking the predicate keeps the SQL list in step with it.
    for (int i = 0; i <= int(ptrGoodsImport); ++i)
        if (IsSelfAssessedTransaction(TPurchaseTransaction(i)))
            codes << QString::number(PurchaseTransactionCode(TPurchaseTransaction(i)));
    return codes.join(QStringLiteral(", "));
}

int PurchaseLineUseCode(TPurchaseLineUse use)
{
    return int(use) + 1;
}

TPurchaseLineUse PurchaseLineUseFromCode(int code)
{
    // The bound is pluNotCost, the last use: codes 1 to 7 are accepted.
    if (code < 1 || code > int(pluNotCost) + 1)
        throw EPurchaseError(Format(QStringLiteral("Nieznane przeznaczenie pozycji faktury zakupu: %d."), code));
    return TPurchaseLineUse(code - 1);
}

QString PurchaseLineUseCaption(TPurchaseLineUse use)
{
    if (int(use) > int(pluNotCost))
        return {};
    return QString::fromUtf16(LineUseCaptions[int(use)]);
}

int PurchaseLinePartKindCode(TPurchaseLinePartKind kind)
{
    return int(kind) + 1;
}

TPurchaseLinePartKind PurchaseLinePartKindFromCode(int code)
{
    if (code < 1 || code > int(plpGreenCard) + 1)
        throw EPurchaseError(
            Format(QStringLiteral("Nieznany rodzaj składnika pozycji faktury zakupu: %d."), code));
    return TPurchaseLinePartKind(code - 1);
}

QString PurchaseLinePartKindCaption(TPurchaseLinePartKind kind)
{
    // Unlike the other captions, an unknown kind is shown as other insurance rather than as an
    // empty text.
    if (int(kind) > int(plpGreenCard))
        return QString::fromUtf16(PartKindCaptions[int(plpOtherInsurance)]);
    return QString::fromUtf16(PartKindCaptions[int(kind)]);
}

// ---- array helpers ---------------------------------------------------------------------------

int PurchaseInvoiceCount(const TPurchaseInvoices& list) { return int(list.size()); }
int AddPurchaseInvoice(TPurchaseInvoices& list, const TPurchaseInvoice& item) { return AppendItem(list, item); }

// The first match wins, so id 0 finds the first invoice that still has the default Id; -1 when
// none matches.
int IndexOfPurchaseInvoice(const TPurchaseInvoices& list, int id)
{
    for (int i = 0; i < list.size(); ++i)
        if (list[i].Id == id)
            return i;
    return -1;
}

int PurchaseAmountCount(const TPurchaseAmounts& list) { return int(list.size()); }
int AddPurchaseAmount(TPurchaseAmounts& list, const TPurchaseAmount& item) { return AppendItem(list, item); }
int PurchaseLineCount(const TPurchaseLines& list) { return int(list.size()); }
int AddPurchaseLine(TPurchaseLines& list, const TPurchaseLine& item) { return AppendItem(list, item); }
int PurchaseLinePartCount(const TPurchaseLineParts& list) { return int(list.size()); }
int PurchasePaymentCount(const TPurchasePayments& list) { return int(list.size()); }
int AddPurchasePayment(TPurchasePayments& list, const TPurchasePayment& item) { return AppendItem(list, item); }

// Refunds are negative and lower the sum: 100.00 and -30.00 give 70.00. Amounts are added as they
// are, without conversion, so they must share one currency.
Money SumPurchasePayments(const TPurchasePayments& list)
{
    Money sum;
    for (const TPurchasePayment& p : list)
        sum += p.Amount;
    return sum;
}

} // namespace vendaro
