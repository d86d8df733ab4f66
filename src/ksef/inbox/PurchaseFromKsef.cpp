/*
 * Turns a parsed FA invoice and its KSeF metadata into a purchase marked as to check, along with
 * its lines, a suggested vehicle and its payments. PurchaseFromKsefInvoice fills the header, then
 * one amount per VAT summary entry, and only then the lines, which divide those amounts among the
 * invoice's items. The amounts and the summary are paired by position, so their order must stay
 * the same. The vehicle is suggested separately, and PaymentsForPurchase needs it already set,
 * since it falls back to a direct debit for the vehicle only when the invoice itself yields no
 * payment.
 */
#include "ksef/inbox/PurchaseFromKsef.h"

#include "base/Format.h"
#include "core/WorkingDays.h"
#include "purchases/invoices/PurchaseLineParts.h"
#include "purchases/invoices/PurchaseRepository.h"
#include "purchases/vehicles/PurchaseVehicleChecks.h"
#include "purchases/vehicles/VehicleRepository.h"
#include "sales/invoices/InvoiceTypes.h"
#include "sales/invoices/InvoiceXml.h"

#include <QTimeZone>
#include <algorithm>
#include <climits>

namespace vendaro {

namespace {

// Decides both whether a corrected number is filled in and whether purchase lines are built per
// rate instead of per item.
bool IsKsefCorrectionKind(TInvoiceKind kind)
{
    return kind == ikCorrection || kind == ikAdvanceCorrection || kind == ikSettlementCorrection;
}

QString FixedRateText(TVatSummaryCategory category)
{
    switch (category) {
    case vsc1:
        return QStringLiteral("23");
    case vsc2:
        return QStringLiteral("8");
    case vsc3:
        return QStringLiteral("5");
    case vsc4:
        return QStringLiteral("4");
    case vsc6_1:
        return QStringLiteral("0 KR");
    case vsc6_2:
        return QStringLiteral("0 WDT");
    case vsc6_3:
        return QStringLiteral("0 EX");
    case vsc7:
        return QStringLiteral("zw");
    case vsc9:
        return QStringLiteral("np II");
    case vsc10:
        return QStringLiteral("oo");
    // Categories not listed above also end up with this text.
    default:
        return QStringLiteral("np I");
    }
}

// False for a rate of 0 as well as for a text that has no percentage; such amounts carry no
// separate VAT in the purchase.
bool IsPositivePercent(const QString& rate)
{
    int percent = 0;
    return TryVatRatePercent(rate, percent) && percent > 0;
}

QDate LocalDay(const QDateTime& utc)
{
    if (!utc.isValid())
        return {};
    // The day can differ from the UTC one: 31 March 22:30 UTC is already 1 April in Poland, which
    // also changes the month.
    return utc.toTimeZone(QTimeZone::systemTimeZone()).date();
}

} // namespace

bool TryVatSummaryCategory(const QString& rateText, TVatSummaryCategory& category)
{
    // Unknown texts are turned away before the conversion, and its exception becomes false, so
    // callers can test any line's rate. On false the category is not assigned.
    if (rateText.isEmpty() || !VatRateCodes().contains(rateText))
        return false;
    try {
        category = VatSummaryCategory(rateText, false, false);
        return true;
    } catch (const EInvoiceType&) {
        return false;
    }
}

// Prefers the rate as written on the first line of that category, since one category can cover
// more than one rate; the fixed text serves invoices whose lines give none. Lines marked Before
// count here too.
QString KsefRateText(const TInvoice& invoice, TVatSummaryCategory category)
{
    for (const TInvoiceLine& line : invoice.Lines) {
        TVatSummaryCategory c;
        if (!line.VatRate.isEmpty() && TryVatSummaryCategory(line.VatRate, c) && c == category)
            return line.VatRate;
    }
    return FixedRateText(category);
}

// Works in layers whose order matters: defaults first, then the file's values, then the metadata
// for whatever is still empty. Moving a fallback up would let the file's empty value overwrite it.
TPurchaseInvoice PurchaseFromKsefInvoice(const TInvoice& invoice, const TKsefInvoiceMetadata& metadata, int companyId)
{
    TPurchaseInvoice p = NewPurchaseInvoice(companyId, invoice.IssueDate);
    p.KsefMarker = jkmKsefNumber;
    p.CostKind = pckOther;
    p.VatDeductionPercent = 100;
    p.PaymentForm = pfTransfer;
    p.Transaction = ptrDomestic;
    p.SupplierCountry = QStringLiteral("PL");
    p.CurrencyCode = QStringLiteral("PLN");
    p.ReceiptDate = invoice.IssueDate;
    p.State = pstToCheck;
    p.Kind = invoice.Kind;
    p.Number = invoice.Number.trimmed();
    // Only the first corrected invoice is kept when the list names several.
    if (IsKsefCorrectionKind(invoice.Kind))
        p.CorrectedNumber = !invoice.Corrected.isEmpty() ? invoice.Corrected.first().Number : invoice.CorrectedNumber;
    if (invoice.HasParty(ipkSeller)) {
        const TInvoiceParty seller = invoice.PartyOf(ipkSeller);
        p.SupplierName = seller.Name.trimmed();
        p.SupplierTaxId = seller.TaxId.trimmed();
        // A seller with a NIP is taken as Polish; otherwise the file's country is used, and an
        // empty one becomes PL below.
        p.SupplierCountry = seller.TaxIdType == tiNip ? QStringLiteral("PL") : seller.TaxIdCountry.trimmed().toUpper();
    }
    if (p.SupplierName.isEmpty())
        p.SupplierName = metadata.SellerName.trimmed();
    if (p.SupplierTaxId.isEmpty())
        p.SupplierTaxId = metadata.SellerNip.trimmed();
    if (p.SupplierCountry.isEmpty())
        p.SupplierCountry = QStringLiteral("PL");
    if (p.Number.isEmpty())
        p.Number = metadata.InvoiceNumber.trimmed();
    if (!p.IssueDate.isValid())
        p.IssueDate = metadata.IssueDate;
    // Can stay invalid when the file has neither date; the card payment then uses the issue date.
    p.PurchaseDate = invoice.SaleDate.isValid() ? invoice.SaleDate : invoice.PeriodTo;
    const QDateTime received = metadata.AcquisitionDate.isValid() ? metadata.AcquisitionDate : metadata.InvoicingDate;
    p.ReceiptDate = received.isValid() ? LocalDay(received) : p.IssueDate;
    // A receipt date is never left before the issue date: an invoice issued on 5 May but received
    // on 4 May gets 5 May.
    if (p.IssueDate.isValid() && (!p.ReceiptDate.isValid() || p.ReceiptDate < p.IssueDate))
        p.ReceiptDate = p.IssueDate;
    p.KsefMarker = jkmKsefNumber;
    p.KsefNumber = metadata.KsefNumber.trimmed().toUpper();
    p.Document = invoice.CashMethod ? jpdCashMethod : jpdNone;
    p.SplitPayment = invoice.SplitPayment;
    p.CurrencyCode = invoice.CurrencyCode.trimmed().toUpper();
    if (p.CurrencyCode.isEmpty())
        p.CurrencyCode = QStringLiteral("PLN");
    p.ExchangeRate = invoice.ExchangeRate;
    // A foreign invoice may state its rate only on the lines; the first non-zero one then applies
    // to the whole purchase.
    if (p.ExchangeRate == 0 && p.CurrencyCode != u"PLN")
        for (const TInvoiceLine& line : invoice.Lines)
            if (line.ExchangeRate != 0) {
                p.ExchangeRate = line.ExchangeRate;
                break;
            }
    const bool foreign = p.CurrencyCode != u"PLN";
    p.Amounts.clear();
    // Adds exactly one amount per summary entry, zero ones included, because
    // PurchaseLinesFromInvoice matches them by index.
    for (const TInvoiceSummaryItem& s : invoice.Summary) {
        TPurchaseAmount a;
        a.Rate = KsefRateText(invoice, s.Category);
        a.Net = s.Net;
        a.Vat = s.Vat;
        a.FixedAsset = false;
        if (IsPositivePercent(a.Rate)) {
            a.VatPln = foreign ? s.VatPln : Money();
        } else {
            // Without a positive rate, any VAT is moved into the net so that the gross stays the
            // same: 100 net and 5 VAT become 105 and 0.
            a.Net = a.Net + a.Vat;
            a.Vat = Money();
            a.VatPln = Money();
        }
        p.Amounts.append(a);
    }
    // Needs the finished Amounts and CostKind of the purchase, so it must come after the loop
    // above.
    p.Lines = PurchaseLinesFromInvoice(invoice, p);
    if (!invoice.PaymentTerms.isEmpty())
        p.DueDate = invoice.PaymentTerms.first().DueDate;
    if (invoice.PaymentForm != pfNone)
        p.PaymentForm = invoice.PaymentForm;
    QString firstName;
    int named = 0;
    for (const TInvoiceLine& line : invoice.Lines) {
        if (line.Before || line.Name.trimmed().isEmpty())
            continue;
        if (named == 0)
            firstName = line.Name.trimmed();
        ++named;
    }
    // Three named items starting with "Papier" give "Papier (i 2 innych pozycji)"; unnamed items
    // and those marked Before are not counted.
    p.Description = named > 1 ? Format(QStringLiteral("%s (i %d innych pozycji)"), firstName, named - 1) : firstName;
    p.Notes = kKsefPurchaseNote;
    NormalizePurchaseInvoice(p);
    return p;
}

// Builds lines whose amounts come from the purchase, while the invoice's items supply names,
// quantities and weights. The purchase's amounts must therefore be in the order of the invoice's
// summary.
TPurchaseLines PurchaseLinesFromInvoice(const TInvoice& invoice, const TPurchaseInvoice& purchase)
{
    const TPurchaseCostKind costKind =
        DefaultCostKind(pluCost, purchase.CostKind == pckNotCost ? pckOther : purchase.CostKind);
    const bool correction = IsKsefCorrectionKind(invoice.Kind);
    TPurchaseLines lines;
    for (qsizetype i = 0; i < invoice.Summary.size(); ++i) {
        // A purchase with fewer amounts than the summary has entries yields lines only for the
        // amounts it has.
        if (i >= purchase.Amounts.size())
            break;
        const TPurchaseAmount& amount = purchase.Amounts[i];
        const TVatSummaryCategory category = invoice.Summary[i].Category;
        QList<const TInvoiceLine*> matching;
        // Corrections skip the matching on purpose, so each summary entry becomes a single
        // "Korekta w stawce" line with the whole difference.
        if (!correction)
            for (const TInvoiceLine& line : invoice.Lines) {
                TVatSummaryCategory c;
                if (!line.Before && TryVatSummaryCategory(line.VatRate, c) && c == category)
                    matching.append(&line);
            }
        if (matching.isEmpty()) {
            TPurchaseLine line = NewPurchaseLine(
                Format(correction ? QStringLiteral("Korekta w stawce %s") : QStringLiteral("Zakup w stawce %s"),
                       amount.Rate),
                amount.Rate, amount.Net, amount.Vat, pluCost);
            line.CostKind = costKind;
            line.VatPln = amount.VatPln;
            // Zero means that no single invoice item stands behind the line, and it sorts after
            // the real items.
            line.SourceLine = 0;
            lines.append(line);
            continue;
        }
        QList<Money> weights;
        for (const TInvoiceLine* l : matching)
            weights.append(l->NetValue.IsZero() ? l->GrossValue : l->NetValue);
        const QList<Money> nets = AllocateProportionally(amount.Net, weights);
        const QList<Money> vats = AllocateProportionally(amount.Vat, weights);
        const QList<Money> vatPlns = AllocateProportionally(amount.VatPln, weights);
        for (qsizetype k = 0; k < matching.size(); ++k) {
            const TInvoiceLine& src = *matching[k];
            TPurchaseLine line = NewPurchaseLine(QString(), amount.Rate, nets[k], vats[k], pluCost);
            const QString name = src.Name.trimmed().left(512);
            line.Name = name.isEmpty() ? Format(QStringLiteral("Pozycja %d"), src.LineNo) : name;
            line.CostKind = costKind;
            line.SourceLine = src.LineNo;
            line.ProductCode = !src.Index.trimmed().isEmpty() ? src.Index.trimmed() : src.Gtin.trimmed();
            line.UnitName = src.UnitName.trimmed();
            line.Quantity = src.Quantity;
            line.UnitNetPrice = src.NetPrice;
            line.VatPln = vatPlns[k];
            // Must follow the name and the amounts, which it reads.
            line.Parts = DetectLineParts(line.Name, line.Net);
            lines.append(line);
        }
    }
    std::stable_sort(lines.begin(), lines.end(), [](const TPurchaseLine& a, const TPurchaseLine& b) {
        const int ka = a.SourceLine < 1 ? INT_MAX : a.SourceLine;
        const int kb = b.SourceLine < 1 ? INT_MAX : b.SourceLine;
        return ka < kb;
    });
    for (qsizetype i = 0; i < lines.size(); ++i)
        lines[i].Position = int(i + 1);
    return lines;
}

TPurchaseLines PurchaseLinesFromXml(const QString& xml, const TPurchaseInvoice& purchase)
{
    // A purchase without a stored file simply has no lines. Parsing errors are not caught here and
    // reach the caller.
    if (xml.trimmed().isEmpty())
        return {};
    const TInvoice invoice = TInvoiceXml::Parse(xml);
    return PurchaseLinesFromInvoice(invoice, purchase);
}

// Leaves the purchase unchanged when the vehicle tables are missing or the company has no
// vehicles. Otherwise the hint draws on the purchase, the file's text and the vehicles of the
// supplier's purchases.
void SuggestVehicleForPurchase(TPurchaseRepository& purchases, TPurchaseInvoice& purchase, const QString& xml)
{
    TVehicleRepository vehicleRepository(purchases.Connection());
    if (!vehicleRepository.SchemaExists())
        return;
    const TVehicles vehicles = vehicleRepository.GetVehicles(purchase.CompanyId);
    if (vehicles.isEmpty())
        return;
    const QString text = PurchaseVehicleSearchText(purchase, xml);
    const TPurchaseVehicleHint hint =
        SuggestPurchaseVehicle(purchase, text, vehicles, purchases.SupplierVehicleIds(purchase));
    QString note;
    AssignHintedVehicle(purchase, hint, vehicles, note);
    // Trimming removes the joining space when there were no notes; the cut at 1000 characters can
    // shorten the end of the new note.
    if (!note.isEmpty())
        purchase.Notes = (purchase.Notes + u' ' + note).trimmed().left(1000);
}

TPurchasePayment KsefPurchasePayment(const QDate& date, Money amount, TPaymentForm form, const QString& note,
                                     const TPurchaseInvoice& purchase)
{
    TPurchasePayment payment;
    payment.PaymentDate = date;
    payment.Amount = amount;
    // A payment without its own form takes over the purchase's.
    payment.PaymentForm = form == pfNone ? purchase.PaymentForm : form;
    payment.Notes = note;
    return payment;
}

// Tries the evidence from strongest to weakest and stops at the first that applies: payments
// listed in the file, a paid status with a date, a card purchase, then a direct debit order. A
// zero total gives no payments.
TPurchasePayments PaymentsFromKsefInvoice(const TInvoice& invoice, const TPurchaseInvoice& purchase)
{
    TPurchasePayments result;
    if (purchase.TotalGross.IsZero())
        return result;
    for (const TInvoicePayment& p : invoice.Payments)
        if (!p.Amount.IsZero() && p.PaymentDate.isValid())
            result.append(KsefPurchasePayment(p.PaymentDate, p.Amount, p.Form,
                                              QStringLiteral("Zapłata z pliku faktury (KSeF)"), purchase));
    // Listed payments are taken as they are, even if they cover only part of the total, so no full
    // payment is added on top.
    if (!result.isEmpty())
        return result;
    if (invoice.PaymentStatus == psPaid && invoice.PaymentDate.isValid()) {
        result.append(KsefPurchasePayment(invoice.PaymentDate, purchase.TotalGross, purchase.PaymentForm,
                                          QStringLiteral("Zapłacono - z pliku faktury (KSeF)"), purchase));
    } else if (purchase.PaymentForm == pfCard) {
        const QDate day = purchase.PurchaseDate.isValid() ? purchase.PurchaseDate : purchase.IssueDate;
        result.append(KsefPurchasePayment(day, purchase.TotalGross, pfCard,
                                          QStringLiteral("Płatność kartą - zapłata w dniu zakupu"), purchase));
    } else if (purchase.TotalGross > Money() && purchase.DueDate.isValid()) {
        const QString other = invoice.OtherPaymentDescription.toLower();
        // Both spellings are accepted, as some files drop Polish letters; the text was lowercased
        // before the comparison.
        if (other.contains(u"polecenie zapłaty") || other.contains(u"polecenie zaplaty"))
            result.append(KsefPurchasePayment(
                NextWorkingDay(purchase.DueDate), purchase.TotalGross, pfTransfer,
                QStringLiteral("Polecenie zapłaty (z pliku faktury KSeF) - zapłata w terminie płatności"), purchase));
    }
    return result;
}

// The caller keeps vehicles and vehiclesLoaded between calls, so the list is read at most once. It
// belongs to the first purchase's company, so share the pair only among purchases of the same
// company.
TPurchasePayments PaymentsForPurchase(TPurchaseRepository& purchases, const TInvoice& invoice,
                                      const TPurchaseInvoice& purchase, TVehicles& vehicles, bool& vehiclesLoaded)
{
    TPurchasePayments result = PaymentsFromKsefInvoice(invoice, purchase);
    if (!result.isEmpty() || purchase.VehicleId == 0)
        return result;
    if (!vehiclesLoaded) {
        TVehicleRepository repository(purchases.Connection());
        vehicles = repository.SchemaExists() ? repository.GetVehicles(purchase.CompanyId) : TVehicles();
        // Set even when the table is missing, so that later calls don't check the schema again.
        vehiclesLoaded = true;
    }
    TPurchasePayment payment;
    if (DirectDebitPayment(purchase, vehicles, payment)) {
        // Both ids are cleared so that the payment is handed over as a new one, not yet tied to a
        // stored purchase.
        payment.Id = 0;
        payment.PurchaseId = 0;
        result.append(payment);
    }
    return result;
}

} // namespace vendaro
