/*
 * Turns invoices, purchases or books settlements into one list of open items as of a day, and
 * works out totals, balances and texts from that list. A builder method fills the items, leaves
 * out those with nothing outstanding, ages them and sorts them; surpluses are appended afterwards
 * as negative items, and the list is then sorted again. The queries cache nothing: they walk the
 * items on each call, so they follow whatever the list holds at that moment. Amounts keep their
 * sign throughout, which lets corrections and surpluses reduce a total by plain addition. The
 * mutual offset at the end works on two selected items and turns them into payments after its own
 * check has passed.
 */
#include "finance/settlements/SettlementReport.h"

#include "base/Format.h"
#include "core/print/PrintDocument.h"
#include "finance/settlements/SettlementText.h"

#include <QHash>
#include <algorithm>

namespace vendaro {

namespace {

// The same four buckets as in IsOverdueBucket. OverdueTotal sums over this list while Filter asks
// the function, so a new overdue bucket has to go into both or totals and lists will disagree.
constexpr TSettlementBucket kOverdueBuckets[] = {sb1To30, sb31To60, sb61To90, sbOver90};

// Only an empty code becomes PLN; the text is not trimmed here. "eur" gives "EUR".
QString DocumentCurrency(const QString& code) { return code.isEmpty() ? QStringLiteral("PLN") : AsciiUpper(code); }

// Fills Bucket and, through the reference parameter, DaysOverdue. DueDate must already be set on
// the item, so the converters below call this last.
void SetAgeing(TSettlementItem& item, const QDate& asOf)
{
    item.Bucket = TSettlementReportBuilder::BucketOf(item.DueDate, asOf, item.DaysOverdue);
}

TSettlementItem SalesItem(const TInvoiceListItem& invoice, const QDate& asOf)
{
    TSettlementItem item;
    item.Side = ssReceivable;
    item.DocumentId = invoice.Id;
    item.Number = invoice.Number;
    item.Counterparty = invoice.BuyerName;
    item.TaxId = invoice.BuyerTaxId;
    item.TaxIdCountry = invoice.BuyerTaxIdCountry;
    item.IssueDate = invoice.IssueDate;
    item.DueDate = invoice.DueDate;
    item.Gross = invoice.AmountDue;
    item.Paid = invoice.Paid;
    item.Outstanding = invoice.Outstanding;
    item.CurrencyCode = DocumentCurrency(invoice.CurrencyCode);
    SetAgeing(item, asOf);
    return item;
}

TSettlementItem PurchaseItem(const TPurchaseInvoice& purchase, const QDate& asOf)
{
    TSettlementItem item;
    item.Side = ssPayable;
    item.DocumentId = purchase.Id;
    item.Number = purchase.Number;
    item.Counterparty = purchase.SupplierName;
    item.TaxId = purchase.SupplierTaxId;
    item.TaxIdCountry = purchase.SupplierCountry;
    item.IssueDate = purchase.IssueDate;
    item.DueDate = purchase.DueDate;
    item.Gross = purchase.TotalGross;
    item.Paid = purchase.PaidAmount;
    // The same difference that Build tests for zero, so the two must stay alike. Gross 100 with
    // 120 paid gives -20: an overpaid purchase stays in the report with a negative amount.
    item.Outstanding = purchase.TotalGross - purchase.PaidAmount;
    item.CurrencyCode = DocumentCurrency(purchase.CurrencyCode);
    SetAgeing(item, asOf);
    return item;
}

// The source's Currency() already trims, upper-cases and falls back to PLN, so DocumentCurrency is
// not needed. TaxIdCountry stays empty for these items, and BookSettlementId tells the settlement
// apart from the invoice it refers to.
TSettlementItem BooksItem(const TSettlementSourceItem& source, const QDate& asOf)
{
    TSettlementItem item;
    item.Side = source.Receivable ? ssReceivable : ssPayable;
    item.DocumentId = source.InvoiceId;
    item.Number = source.Number;
    item.Counterparty = source.Counterparty;
    item.TaxId = source.TaxId;
    item.IssueDate = source.IssueDate;
    item.DueDate = source.DueDate;
    item.Gross = source.Gross;
    item.Paid = source.Paid;
    item.Outstanding = source.Outstanding();
    item.CurrencyCode = source.Currency();
    item.BookSettlementId = source.SettlementId;
    item.Account = source.Account;
    SetAgeing(item, asOf);
    return item;
}

// The key of a counterparty in the balances: its tax id without separators,
// else its name; compared without regard to ASCII case.
QString BalanceKey(const QString& taxId, const QString& counterparty)
{
    // "123-45 67" and "1234567" give one key. An item with a tax id and one without it get
    // different keys even when the names agree, and so land in separate balances.
    const QString normalized = NormalizeTaxId(taxId);
    return AsciiUpper(normalized.isEmpty() ? counterparty : normalized);
}

} // namespace

QString BucketName(TSettlementBucket bucket)
{
    switch (bucket) {
    case sbNotDue: return QStringLiteral("przed terminem");
    case sbNoDueDate: return QStringLiteral("bez terminu");
    case sb1To30: return QStringLiteral("1-30 dni");
    case sb31To60: return QStringLiteral("31-60 dni");
    case sb61To90: return QStringLiteral("61-90 dni");
    case sbOver90: return QStringLiteral("ponad 90 dni");
    }
    // Reached only by a value outside the enumeration. Leaving out a default label lets compilers
    // warn when a new bucket has no name here.
    return {};
}

bool IsOverdueBucket(TSettlementBucket bucket)
{
    return bucket == sb1To30 || bucket == sb31To60 || bucket == sb61To90 || bucket == sbOver90;
}

// Inside the text only the hyphen and the plain space are removed; a dot or a slash stays and
// makes a different key.
QString NormalizeTaxId(const QString& text)
{
    QString key = text.trimmed();
    key.remove(u'-');
    key.remove(u' ');
    return AsciiUpper(key);
}

QString TSettlementItem::KindName() const
{
    if (Surplus)
        return Side == ssPayable ? QStringLiteral("nadpłata u dostawcy") : QStringLiteral("nadpłata klienta");
    return Side == ssPayable ? QStringLiteral("zobowiązanie") : QStringLiteral("należność");
}

// ---- builder -------------------------------------------------------------------------------

TSettlementBucket TSettlementReportBuilder::BucketOf(const QDate& dueDate, const QDate& asOf, int& daysOverdue)
{
    // Set before the early returns, so an item without a due date or not yet due reports 0 days
    // and not the caller's old value.
    daysOverdue = 0;
    if (!dueDate.isValid())
        return sbNoDueDate;
    // Positive once the due date lies before the report day. Due on 1 March: on 1 March the result
    // is 0 and the item is not due, on 2 March it is 1, on 31 March 30 and still in the first
    // bucket, on 1 April 31 and in the second. The upper limits 30, 60 and 90 are inclusive.
    const qint64 days = dueDate.daysTo(asOf);
    if (!asOf.isValid() || days <= 0)
        return sbNotDue;
    daysOverdue = int(days);
    if (days <= 30)
        return sb1To30;
    if (days <= 60)
        return sb31To60;
    if (days <= 90)
        return sb61To90;
    return sbOver90;
}

// Sales count only in the issued state, while purchases have no such test. On both sides the
// condition is "not zero" rather than "positive", so corrections with a negative amount are kept.
TSettlementReport TSettlementReportBuilder::Build(const TInvoiceListItems& sales, const TPurchaseInvoices& purchases,
                                                  const QDate& asOf)
{
    TSettlementReport report;
    report.AsOf = asOf;
    // An upper bound, since settled documents are skipped below.
    report.Items.reserve(sales.size() + purchases.size());
    for (const TInvoiceListItem& invoice : sales)
        if (invoice.State == isIssued && !invoice.Outstanding.IsZero())
            report.Items.append(SalesItem(invoice, asOf));
    for (const TPurchaseInvoice& purchase : purchases)
        if (!(purchase.TotalGross - purchase.PaidAmount).IsZero())
            report.Items.append(PurchaseItem(purchase, asOf));
    SortItems(report.Items);
    return report;
}

// One list carries both sides here, told apart by the Receivable flag. A non-empty caption also
// marks the report as coming from a source, which shortens the section titles of the printout.
TSettlementReport TSettlementReportBuilder::BuildFromSource(const TSettlementSourceItems& items, const QDate& asOf,
                                                            const QString& caption)
{
    TSettlementReport report;
    report.AsOf = asOf;
    report.SourceCaption = caption;
    for (const TSettlementSourceItem& source : items)
        if (!source.Outstanding().IsZero())
            report.Items.append(BooksItem(source, asOf));
    SortItems(report.Items);
    return report;
}

TSettlementItem TSettlementReportBuilder::SurplusItem(const TSettlementSurplus& surplus)
{
    TSettlementItem item;
    item.Side = surplus.Receivable ? ssReceivable : ssPayable;
    item.Number = surplus.Description.trimmed();
    if (item.Number.isEmpty())
        item.Number = QStringLiteral("Nadpłata");
    item.Counterparty = surplus.Counterparty;
    item.TaxId = surplus.TaxId.trimmed();
    item.IssueDate = surplus.Date;
    // The amount is negated so that adding up Outstanding nets it off: an invoice of 500 and a
    // surplus of 120 on the same side total 380. Paid stays zero, so Gross equals Outstanding.
    item.Gross = -surplus.Amount;
    item.Outstanding = -surplus.Amount;
    item.CurrencyCode = surplus.Currency();
    // Set directly because a surplus has no due date. This bucket also keeps surpluses out of
    // overdue totals and of lists filtered to overdue items.
    item.Bucket = sbNoDueDate;
    item.Surplus = true;
    item.SurplusId = surplus.SourceId;
    return item;
}

// Call this after the report has its AsOf, which limits the dates. Duplicates are not detected: a
// surplus handed in twice is deducted twice.
void TSettlementReportBuilder::AddSurpluses(TSettlementReport& report, const TSettlementSurpluses& surpluses)
{
    bool added = false;
    for (const TSettlementSurplus& surplus : surpluses) {
        // Zero and negative amounts are dropped; after the negation a negative one would turn into
        // an ordinary positive claim.
        if (surplus.Amount <= Money())
            continue;
        // A surplus dated after the report day does not exist yet on that day; one dated on the
        // day itself counts. When either date is missing the test is skipped and the surplus is
        // kept.
        if (report.AsOf.isValid() && surplus.Date.isValid() && surplus.Date > report.AsOf)
            continue;
        report.Items.append(SurplusItem(surplus));
        added = true;
    }
    if (added)
        SortItems(report.Items);
}

// The longest overdue come first, then the earlier due date, then the number. The sort is not
// stable, so items equal in all three may come in either order.
void TSettlementReportBuilder::SortItems(TSettlementItems& items)
{
    std::sort(items.begin(), items.end(), [](const TSettlementItem& a, const TSettlementItem& b) {
        if (a.DaysOverdue != b.DaysOverdue)
            return a.DaysOverdue > b.DaysOverdue;
        // Among items with equal days overdue, one without a due date goes before the dated ones.
        // Testing validity on both sides keeps the comparison consistent, as std::sort requires.
        if (a.DueDate != b.DueDate)
            return !a.DueDate.isValid() || (b.DueDate.isValid() && a.DueDate < b.DueDate);
        return CompareTextAscii(a.Number, b.Number) < 0;
    });
}

// ---- queries -------------------------------------------------------------------------------

int TSettlementReport::Count(TSettlementSide side) const
{
    return int(std::count_if(Items.begin(), Items.end(), [&](const TSettlementItem& i) { return i.Side == side; }));
}

QStringList TSettlementReport::Currencies() const
{
    QStringList codes;
    for (const TSettlementItem& item : Items) {
        // Compared without regard to ASCII case, so "eur" and "EUR" make one entry, spelled as
        // first met.
        const bool known = std::any_of(codes.begin(), codes.end(),
                                       [&](const QString& c) { return SameTextAscii(c, item.CurrencyCode); });
        if (!known)
            codes.append(item.CurrencyCode);
    }
    std::sort(codes.begin(), codes.end(), [](const QString& a, const QString& b) {
        const bool aPln = SameTextAscii(a, QStringLiteral("PLN")), bPln = SameTextAscii(b, QStringLiteral("PLN"));
        if (aPln != bPln)
            return aPln;
        return CompareTextAscii(a, b) < 0;
    });
    return codes;
}

// The sum is signed, so zero does not mean there are no items: an invoice of 300 and a correction
// of -300 cancel out.
Money TSettlementReport::Total(TSettlementSide side, const QString& currency) const
{
    Money sum;
    for (const TSettlementItem& item : Items)
        if (item.Side == side && SameTextAscii(item.CurrencyCode, currency))
            sum += item.Outstanding;
    return sum;
}

Money TSettlementReport::BucketTotal(TSettlementSide side, const QString& currency, TSettlementBucket bucket) const
{
    Money sum;
    for (const TSettlementItem& item : Items)
        if (item.Side == side && item.Bucket == bucket && SameTextAscii(item.CurrencyCode, currency))
            sum += item.Outstanding;
    return sum;
}

// May exceed Total for the same side and currency: with 500 overdue and an undated surplus of -200
// the overdue amount is 500 and the total 300.
Money TSettlementReport::OverdueTotal(TSettlementSide side, const QString& currency) const
{
    Money sum;
    for (const TSettlementBucket bucket : kOverdueBuckets)
        sum += BucketTotal(side, currency, bucket);
    return sum;
}

int TSettlementReport::SurplusCount() const
{
    return int(std::count_if(Items.begin(), Items.end(), [](const TSettlementItem& i) { return i.Surplus; }));
}

// Items added through AddSurpluses make this negative. The amount is already contained in Total
// and must not be added to it again.
Money TSettlementReport::SurplusTotal(TSettlementSide side, const QString& currency) const
{
    Money sum;
    for (const TSettlementItem& item : Items)
        if (item.Surplus && item.Side == side && SameTextAscii(item.CurrencyCode, currency))
            sum += item.Outstanding;
    return sum;
}

// One balance per counterparty and currency, so a counterparty with PLN and EUR items gets two
// rows. Name, tax id and country come from the first item met, which makes the displayed spelling
// depend on the order of Items.
TSettlementBalances TSettlementReport::Balances() const
{
    TSettlementBalances balances;
    QHash<QString, int> index; // key and currency, both upper case -> balance
    for (const TSettlementItem& item : Items) {
        // The zero character separates the two parts. Without it the name "AB" with code "CUSD"
        // and the name "ABC" with code "USD" would share a key.
        const QString key = BalanceKey(item.TaxId, item.Counterparty) + QChar(0) + AsciiUpper(item.CurrencyCode);
        auto it = index.find(key);
        if (it == index.end()) {
            TSettlementBalance balance;
            balance.Counterparty = item.Counterparty;
            balance.TaxId = item.TaxId;
            balance.TaxIdCountry = item.TaxIdCountry;
            balance.CurrencyCode = item.CurrencyCode;
            balances.append(balance);
            // The hash keeps a position, not a pointer, because appending may move the list's
            // elements. Positions hold until the sort below, which is why sorting waits for the
            // end of the loop.
            it = index.insert(key, int(balances.size()) - 1);
        }
        TSettlementBalance& balance = balances[*it];
        (item.Side == ssPayable ? balance.Payable : balance.Receivable) += item.Outstanding;
    }
    std::sort(balances.begin(), balances.end(), [](const TSettlementBalance& a, const TSettlementBalance& b) {
        const int byName = CompareTextAscii(a.Counterparty, b.Counterparty);
        return byName != 0 ? byName < 0 : CompareTextAscii(a.CurrencyCode, b.CurrencyCode) < 0;
    });
    return balances;
}

// Returns copies in report order; changing them does not touch the report.
TSettlementItems TSettlementReport::Filter(TSettlementSide side, bool onlyOverdue) const
{
    TSettlementItems items;
    for (const TSettlementItem& item : Items)
        if (item.Side == side && (!onlyOverdue || IsOverdueBucket(item.Bucket)))
            items.append(item);
    return items;
}

QString TSettlementReport::Summary() const
{
    if (Items.isEmpty())
        return QStringLiteral("Brak niezapłaconych faktur.");
    // Yields empty text when there is no surplus, so the phrase disappears from the line. The
    // amount explains a part of the side's total and is not an addition to it.
    const auto surplusText = [&](TSettlementSide side, const QString& currency) {
        const Money total = SurplusTotal(side, currency);
        return total.IsZero() ? QString() : QStringLiteral(", nadpłaty ") + FormatAmount(total);
    };
    QStringList lines;
    // Currencies covers both sides, so a currency met only in payables still gets a line, with
    // zero receivables.
    for (const QString& currency : Currencies())
        lines.append(Format("%s: należności %s (po terminie %s%s), zobowiązania %s (po terminie %s%s)", currency,
                            FormatAmount(Total(ssReceivable, currency)),
                            FormatAmount(OverdueTotal(ssReceivable, currency)), surplusText(ssReceivable, currency),
                            FormatAmount(Total(ssPayable, currency)), FormatAmount(OverdueTotal(ssPayable, currency)),
                            surplusText(ssPayable, currency)));
    return lines.join(QStringLiteral("; ")) + u'.';
}

// ---- mutual offset -------------------------------------------------------------------------

QString OffsetTaxIdKey(const QString& taxId)
{
    QString key;
    for (const QChar c : AsciiUpper(taxId))
        if ((c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z'))
            key.append(c);
    // "PL 123-456-78-90" becomes "PL1234567890", 12 characters, and is cut to "1234567890",
    // matching the same number written without the prefix. Other prefixes and other lengths stay
    // whole.
    if (key.size() == 12 && key.startsWith(QStringLiteral("PL")))
        key.remove(0, 2);
    return key;
}

QString OffsetCheckText(const TSettlementItems& items)
{
    // Must come first, since the checks below index both items.
    if (items.size() != 2)
        return QStringLiteral("Zaznacz na liście dwie faktury (Ctrl + kliknięcie) - rozlicza się je parami.");
    const TSettlementItem& a = items[0];
    const TSettlementItem& b = items[1];
    if (a.Surplus || b.Surplus)
        return QStringLiteral(
            "Nadpłaty nie rozlicza się wzajemnie z fakturą - nadpłatę rozlicza się w oknie wyciągów bankowych.");
    if (a.Side != ssPayable || b.Side != ssPayable)
        return QStringLiteral("Rozliczenie wzajemne dotyczy zobowiązań - zaznacz dwie faktury zakupu.");
    if (a.DocumentId == b.DocumentId)
        return QStringLiteral("Zaznacz dwie różne faktury.");
    const QString keyA = OffsetTaxIdKey(a.TaxId), keyB = OffsetTaxIdKey(b.TaxId);
    // As soon as one item has a tax id the keys decide, so an item with an id never matches one
    // without it. Names are compared only when both keys are empty.
    const bool sameSupplier = !keyA.isEmpty() || !keyB.isEmpty()
                                  ? keyA == keyB
                                  : a.Counterparty.trimmed().compare(b.Counterparty.trimmed(), Qt::CaseInsensitive) == 0;
    if (!sameSupplier)
        return Format("Faktury %s i %s mają różnych dostawców - rozliczyć wzajemnie można tylko faktury tego samego "
                      "dostawcy.",
                      a.Number, b.Number);
    if (!SameTextAscii(a.CurrencyCode, b.CurrencyCode))
        return Format("Faktury %s i %s są w różnych walutach.", a.Number, b.Number);
    // Runs after the currency check, because the sum has meaning only within one currency. An
    // invoice of 250 and a correction of -250 pass, 250 and -200 do not. The separate zero tests
    // are needed because two settled items also add up to zero.
    if (a.Outstanding.IsZero() || b.Outstanding.IsZero() || !(a.Outstanding + b.Outstanding).IsZero())
        return Format("Kwoty pozostałe faktur %s (%s) i %s (%s) nie zerują się - rozliczyć wzajemnie można tylko "
                      "faktury, których suma wynosi 0,00.",
                      a.Number, FormatAmount(a.Outstanding), b.Number, FormatAmount(b.Outstanding));
    return {};
}

// Items without an issue date are ignored. For 3 May and 17 May the result is 17 May, so the
// offset is not dated before either document was issued.
QDate OffsetDate(const TSettlementItems& items)
{
    QDate latest;
    for (const TSettlementItem& item : items)
        if (item.IssueDate.isValid() && (!latest.isValid() || item.IssueDate > latest))
            latest = item.IssueDate;
    return latest;
}

TPurchasePayments OffsetPayments(const TSettlementItems& items)
{
    // The check is repeated here and not left to the caller: the loop below relies on there being
    // exactly two items.
    const QString check = OffsetCheckText(items);
    if (!check.isEmpty())
        throw EArgumentError(check);
    const QDate day = OffsetDate(items);
    TPurchasePayments payments;
    for (int i = 0; i < items.size(); ++i) {
        TPurchasePayment payment;
        payment.PurchaseId = items[i].DocumentId;
        payment.PaymentDate = day;
        // The signed amount settles its own invoice in full. For 250 and -250 the two payments
        // cancel each other, so no money moves overall.
        payment.Amount = items[i].Outstanding;
        payment.PaymentForm = pfNone;
        // With two items, 1 - i is the index of the other one: 0 gives 1 and 1 gives 0.
        payment.Notes = QStringLiteral("Rozliczenie wzajemne z fakturą ") + items[1 - i].Number;
        payments.append(payment);
    }
    return payments;
}

} // namespace vendaro
