/*
 * Works out answers from the invoice records and edits their lists, holding no state of its own:
 * what it needs is passed in or lives in the record. Amounts roll up into one summary item per VAT
 * category, found or created as they arrive, and the items can then be sorted and totalled.
 * Single-party lookups share one search by kind that takes the first match. Index searches report
 * a miss as -1, while a bad delete index or numbering period code throws.
 */
#include "sales/invoices/Invoice.h"

#include "base/Format.h"

#include <algorithm>

namespace vendaro {

namespace {

// Returns the index of the new last element, so a caller can go on to edit it: appending to a list
// of 3 returns 3.
template <typename T>
int Append(QList<T>& a, const T& v)
{
    a.append(v);
    return int(a.size()) - 1;
}

// A bad index throws before anything is removed, so the list is unchanged on failure. For an empty
// list the message gives the range as 0..-1. Elements after the removed one move down by one,
// which makes indexes kept from before out of date.
template <typename T>
void DeleteAt(QList<T>& a, int index)
{
    if (index < 0 || index >= a.size())
        throw ERangeError(Format(QStringLiteral("Indeks %d poza zakresem tablicy (0..%d)."), index, int(a.size()) - 1));
    a.removeAt(index);
}

} // namespace

TVatSummaryCategory TInvoiceLine::SummaryCategory(bool margin) const
{
    return VatSummaryCategory(VatRate, OssRate != 0, margin);
}

int TInvoiceSummaryArrayHelper::IndexOfCategory(const TInvoiceSummaryArray& items, TVatSummaryCategory category)
{
    for (int i = 0; i < items.size(); ++i)
        if (items[i].Category == category)
            return i;
    return -1;
}

// Finds or creates the item of the category, then adds the three amounts, so one call per line
// builds a summary. Two calls for the same category with net 100 and 50 leave one item with net
// 150.
void TInvoiceSummaryArrayHelper::Accumulate(TInvoiceSummaryArray& items, TVatSummaryCategory category, Money net,
                                            Money vat, Money vatPln)
{
    int i = IndexOfCategory(items, category);
    if (i < 0) {
        // A new item goes to the end whatever its category, so the list follows first use until
        // Sort is called.
        TInvoiceSummaryItem item;
        item.Category = category;
        items.append(item);
        i = int(items.size()) - 1;
    }
    items[i].Net += net;
    items[i].Vat += vat;
    items[i].VatPln += vatPln;
}

Money TInvoiceSummaryArrayHelper::NetTotal(const TInvoiceSummaryArray& items)
{
    Money t;
    for (const auto& i : items)
        t += i.Net;
    return t;
}

Money TInvoiceSummaryArrayHelper::VatTotal(const TInvoiceSummaryArray& items)
{
    Money t;
    for (const auto& i : items)
        t += i.Vat;
    return t;
}

Money TInvoiceSummaryArrayHelper::VatPlnTotal(const TInvoiceSummaryArray& items)
{
    Money t;
    for (const auto& i : items)
        t += i.VatPln;
    return t;
}

// Orders by the numeric value of the category enum. The stable sort keeps items of equal category,
// which AddSummaryItem can create, in their existing order.
void TInvoiceSummaryArrayHelper::Sort(TInvoiceSummaryArray& items)
{
    std::stable_sort(items.begin(), items.end(),
                     [](const TInvoiceSummaryItem& a, const TInvoiceSummaryItem& b) { return a.Category < b.Category; });
}

bool TInvoiceKsefInfo::IsOfflinePending() const { return Exists && Offline && State != kisAccepted; }

QString TInvoice::EffectiveKsefNumber() const
{
    if (Ksef.Exists && Ksef.State == kisAccepted)
        return Ksef.KsefNumber;
    if (External)
        return ExternalKsefNumber.trimmed();
    return {};
}

bool TInvoice::IsForeignCurrency() const
{
    return !CurrencyCode.isEmpty() && CurrencyCode.compare(QLatin1String("PLN"), Qt::CaseInsensitive) != 0;
}

// Gives the earlier of the two dates: sold on the 10th and issued on the 15th yields the 10th,
// sold on the 20th yields the 15th. If one date is missing the other is used, and with neither the
// result is an invalid QDate.
QDate TInvoice::RateReferenceDate() const
{
    if (SaleDate.isValid() && (!IssueDate.isValid() || SaleDate < IssueDate))
        return SaleDate;
    return IssueDate;
}

bool TInvoice::HasParty(TInvoicePartyKind kind) const { return IndexOfPartyKind(Parties, kind) >= 0; }

TInvoiceParty TInvoice::PartyOf(TInvoicePartyKind kind) const
{
    const int i = IndexOfPartyKind(Parties, kind);
    return i >= 0 ? Parties[i].Party : TInvoiceParty{};
}

// Drops every entry of the kind, not just the first, so setting ipkThirdParty leaves a single
// third party. The new entry goes to the end, and its taxpayer prefix, status and authorised role
// return to their defaults because MakePartyEntry fills in the kind and the party alone.
void TInvoice::SetParty(TInvoicePartyKind kind, const TInvoiceParty& party)
{
    Parties.removeIf([kind](const TInvoicePartyEntry& e) { return e.Kind == kind; });
    Parties.append(MakePartyEntry(kind, party));
}

TInvoiceParties TInvoice::BuyerParties() const
{
    TInvoiceParties result;
    result.Buyer = PartyOf(ipkBuyer);
    for (const auto& e : Parties)
        if (e.Kind == ipkThirdParty)
            AddInvoiceParty(result.ThirdParties, e.Party);
    return result;
}

// Beyond its own kind, a VAT series also takes settlement and simplified invoices, and a
// correction series takes advance and settlement corrections. The rule is one-way: a settlement
// series refuses a plain VAT invoice.
bool TInvoiceSeries::AcceptsKind(TInvoiceKind invoiceKind) const
{
    if (Kind == invoiceKind)
        return true;
    if (Kind == ikVat && (invoiceKind == ikSettlement || invoiceKind == ikSimplified))
        return true;
    return Kind == ikCorrection && (invoiceKind == ikAdvanceCorrection || invoiceKind == ikSettlementCorrection);
}

// Symbol FV, name Kraj and pattern N/R give "FV - Kraj (N/R)"; a blank name drops the dash as
// well, giving "FV (N/R)".
QString TInvoiceSeries::DisplayText() const
{
    QString text = Symbol;
    if (!Name.trimmed().isEmpty())
        text += QStringLiteral(" - ") + Name.trimmed();
    return text + QStringLiteral(" (") + Pattern + QLatin1Char(')');
}

int NumberingPeriodCode(TNumberingPeriod period) { return int(period) + 1; }

QString NumberingPeriodName(TNumberingPeriod period)
{
    switch (period) {
    case npMonthly: return QStringLiteral("Miesięczna");
    case npYearly: return QStringLiteral("Roczna");
    case npContinuous: return QStringLiteral("Ciągła");
    case npDaily: return QStringLiteral("Dzienna");
    }
    return {};
}

TNumberingPeriod NumberingPeriodFromCode(int code)
{
    // The check has to precede the cast, which would otherwise turn 0 or 5 into a value that
    // matches no enumerator. Code 3 passes and becomes npContinuous.
    if (code < 1 || code > 4)
        throw EInvoiceError(Format(QStringLiteral("Nieznany kod (%s): %d."), QStringLiteral("okres numeracji"), code));
    return TNumberingPeriod(code - 1);
}

// Fields not set here keep their defaults: Id 0, no number, no sale date and empty child arrays.
// The arguments are stored unchecked.
TInvoice NewInvoice(int companyId, TInvoiceKind kind, const QDate& issueDate)
{
    TInvoice invoice;
    invoice.CompanyId = companyId;
    invoice.Kind = kind;
    invoice.State = isDraft;
    invoice.IssueDate = issueDate;
    invoice.CurrencyCode = QStringLiteral("PLN");
    invoice.Calculation = icNet;
    return invoice;
}

TInvoicePartyEntry MakePartyEntry(TInvoicePartyKind kind, const TInvoiceParty& party)
{
    TInvoicePartyEntry entry;
    entry.Kind = kind;
    entry.Party = party;
    return entry;
}

int IndexOfPartyKind(const TInvoicePartyEntries& entries, TInvoicePartyKind kind)
{
    for (int i = 0; i < entries.size(); ++i)
        if (entries[i].Kind == kind)
            return i;
    return -1;
}

TInvoicePartyEntries PartiesOfKind(const TInvoicePartyEntries& entries, TInvoicePartyKind kind)
{
    TInvoicePartyEntries result;
    for (const auto& e : entries)
        if (e.Kind == kind)
            result.append(e);
    return result;
}

// Calls with true and false split the list between them, each part in its original order.
TInvoiceLines LinesByBeforeFlag(const TInvoiceLines& lines, bool before)
{
    TInvoiceLines result;
    for (const auto& l : lines)
        if (l.Before == before)
            result.append(l);
    return result;
}

// Skips factor accounts and blank numbers: with a factor account at 0, a blank number at 1 and an
// ordinary filled account at 2, the result is 2.
int MainBankAccountIndex(const TInvoiceBankAccounts& accounts)
{
    for (int i = 0; i < accounts.size(); ++i)
        if (!accounts[i].Factor && !accounts[i].Number.trimmed().isEmpty())
            return i;
    return -1;
}

bool HasMainBankAccount(const TInvoiceBankAccounts& accounts) { return MainBankAccountIndex(accounts) != -1; }

Money SettlementTotal(const TInvoiceSettlementItems& items, TSettlementEntryKind kind)
{
    Money t;
    for (const auto& i : items)
        if (i.Kind == kind)
            t += i.Amount;
    return t;
}

Money PaymentsTotal(const TInvoicePayments& payments)
{
    Money t;
    for (const auto& p : payments)
        t += p.Amount;
    return t;
}

Money ReceivedPaymentsTotal(const TInvoiceReceivedPayments& payments)
{
    Money t;
    for (const auto& p : payments)
        t += p.Amount;
    return t;
}

int IndexOfSeriesId(const TInvoiceSeriesArray& series, int id)
{
    for (int i = 0; i < series.size(); ++i)
        if (series[i].Id == id)
            return i;
    return -1;
}

int InvoiceLineCount(const TInvoiceLines& a) { return int(a.size()); }
int AddInvoiceLine(TInvoiceLines& a, const TInvoiceLine& v) { return Append(a, v); }
void DeleteInvoiceLine(TInvoiceLines& a, int index) { DeleteAt(a, index); }
int AddSummaryItem(TInvoiceSummaryArray& a, const TInvoiceSummaryItem& v) { return Append(a, v); }
void DeleteSummaryItem(TInvoiceSummaryArray& a, int index) { DeleteAt(a, index); }
int PartyEntryCount(const TInvoicePartyEntries& a) { return int(a.size()); }
int AddPartyEntry(TInvoicePartyEntries& a, const TInvoicePartyEntry& v) { return Append(a, v); }
void DeletePartyEntry(TInvoicePartyEntries& a, int index) { DeleteAt(a, index); }
int ReceivedPaymentCount(const TInvoiceReceivedPayments& a) { return int(a.size()); }
int AddReceivedPayment(TInvoiceReceivedPayments& a, const TInvoiceReceivedPayment& v) { return Append(a, v); }
int CorrectedRefCount(const QList<TInvoiceCorrectedRef>& a) { return int(a.size()); }
int AddCorrectedRef(QList<TInvoiceCorrectedRef>& a, const TInvoiceCorrectedRef& v) { return Append(a, v); }
int AdvanceRefCount(const QList<TInvoiceAdvanceRef>& a) { return int(a.size()); }
int AddAdvanceRef(QList<TInvoiceAdvanceRef>& a, const TInvoiceAdvanceRef& v) { return Append(a, v); }
int AdvancePaymentCount(const QList<TInvoiceAdvancePayment>& a) { return int(a.size()); }
int AddAdvancePayment(QList<TInvoiceAdvancePayment>& a, const TInvoiceAdvancePayment& v) { return Append(a, v); }
int AddDocumentRef(QList<TInvoiceDocumentRef>& a, const TInvoiceDocumentRef& v) { return Append(a, v); }
int AddInvoiceDescription(QList<TInvoiceDescription>& a, const TInvoiceDescription& v) { return Append(a, v); }
int SettlementItemCount(const TInvoiceSettlementItems& a) { return int(a.size()); }
int AddSettlementItem(TInvoiceSettlementItems& a, const TInvoiceSettlementItem& v) { return Append(a, v); }
int PaymentTermCount(const QList<TInvoicePaymentTerm>& a) { return int(a.size()); }
int AddPaymentTerm(QList<TInvoicePaymentTerm>& a, const TInvoicePaymentTerm& v) { return Append(a, v); }
int InvoicePaymentCount(const TInvoicePayments& a) { return int(a.size()); }
int AddInvoicePayment(TInvoicePayments& a, const TInvoicePayment& v) { return Append(a, v); }
int InvoiceBankAccountCount(const TInvoiceBankAccounts& a) { return int(a.size()); }
int AddBankAccount(TInvoiceBankAccounts& a, const TInvoiceBankAccount& v) { return Append(a, v); }
int NewVehicleCount(const QList<TInvoiceNewVehicle>& a) { return int(a.size()); }
int AddNewVehicle(QList<TInvoiceNewVehicle>& a, const TInvoiceNewVehicle& v) { return Append(a, v); }
int SeriesCount(const TInvoiceSeriesArray& a) { return int(a.size()); }
int AddInvoiceSeries(TInvoiceSeriesArray& a, const TInvoiceSeries& v) { return Append(a, v); }

// Clears the stamp fields alone: Id, Number, State and the KSeF data stay as they were. Version
// goes back to 0, the value a new record starts with.
void ClearInvoiceStamps(TInvoice& invoice)
{
    invoice.CreatedBy.clear();
    invoice.ModifiedBy.clear();
    invoice.IssuedBy.clear();
    invoice.CreatedAt = QDateTime();
    invoice.ModifiedAt = QDateTime();
    invoice.IssuedAt = QDateTime();
    invoice.Version = 0;
}

} // namespace vendaro
