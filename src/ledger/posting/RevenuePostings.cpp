// The revenue sources: sales invoices, the daily reports of cash registers and
// the other revenues of the ledger's own register.
#include "ledger/posting/LedgerSources.h"

#include "base/Format.h"
#include "sales/invoices/InvoiceTypes.h"

namespace vendaro {

namespace {

// Net in PLN per summary item (gross when the company is no VAT payer on the
// day), added up.
Money SalesInvoiceAmount(const TInvoice& invoice, bool vatPayer)
{
    // Each summary item is converted before adding. For net 100, VAT 23 and a rate of 4, a VAT
    // payer gets 400 and a company that is not one gets 492.
    Money total;
    for (const TInvoiceSummaryItem& item : invoice.Summary)
        total += ToPln(vatPayer ? item.Net : item.Net + item.Vat, invoice.ExchangeRate);
    return total;
}

// A settlement invoice carries the revenue of its advances too, always net.
Money AdvancesNetPln(const TInvoice& invoice, const TLedgerPostingContext& context)
{
    Money total;
    // Other kinds of invoice, or a context without the callback, give zero, so the caller can add
    // the result unconditionally.
    if (invoice.Kind != ikSettlement || !context.AdvanceNetPln)
        return total;
    // A reference with id 0 points to no stored invoice and adds nothing.
    for (const TInvoiceAdvanceRef& advance : invoice.Advances)
        if (advance.InvoiceId != 0)
            total += context.AdvanceNetPln(advance.InvoiceId);
    return total;
}

} // namespace

// The first matching check decides, and all of them come before any amount is computed. Advance
// invoices stop here because their net is added later through AdvancesNetPln; booking them as well
// would count that revenue twice.
TLedgerPosting SalesInvoicePosting(const TInvoice& invoice, const TLedgerPostingContext& context)
{
    if (invoice.State != isIssued)
        return TLedgerPosting::Skip({});
    // External invoices that came from KSeF pass this check and are booked like the program's own.
    if (invoice.External && !invoice.ExternalFromKsef)
        return TLedgerPosting::Skip(
            Format(QStringLiteral("Faktura %s spoza programu - przychód jest w księdze dotychczasowego programu."),
                   invoice.Number));
    if (IsCashMethodSale(invoice, context))
        return TLedgerPosting::Skip({});
    if (invoice.Kind == ikAdvance || invoice.Kind == ikAdvanceCorrection)
        return TLedgerPosting::Skip(Format(
            QStringLiteral("Faktura zaliczkowa %s - zaliczka nie jest przychodem (art. 14 ust. 3 pkt 1 ustawy o PIT); "
                           "przychód wykaże faktura rozliczająca."),
            invoice.Number));
    if (invoice.ReceiptInvoice)
        return TLedgerPosting::Skip(Format(
            QStringLiteral("Faktura %s do paragonu - sprzedaż jest w raporcie kasowym (§ 12 ust. 3 rozporządzenia o "
                           "KPiR)."),
            invoice.Number));
    // This one day decides the transition check, the VAT status and the date handed to the entry,
    // so the three cannot disagree.
    const QDate day = SalesRevenueDate(invoice);
    if (IsBeforeTransition(day, context))
        return TLedgerPosting::Skip(
            Format(QStringLiteral("Faktura %s - przychód przed dniem przejścia do programu."), invoice.Number));

    // A settlement with 600 of its own and an advance of 400 net gives 1000 of revenue.
    const Money amount = SalesInvoiceAmount(invoice, context.VatPayerAt(day)) + AdvancesNetPln(invoice, context);
    TLedgerEntry entry = SalesInvoiceEntry(context, lsSalesInvoice, invoice.Id, day, invoice);
    SetEntryRevenue(entry, amount, false, context);
    return TLedgerPosting::Make(entry);
}

TLedgerPosting FiscalReportPosting(const TLedgerFiscalReport& report, const TLedgerPostingContext& context)
{
    // The report number arrives as the register wrote it, so it is written as text.
    if (IsBeforeTransition(report.SaleDate, context))
        return TLedgerPosting::Skip(
            Format(QStringLiteral("Raport kasowy nr %s - sprzedaż przed dniem przejścia do programu."),
                   report.ReportNo));
    TLedgerEntry entry = NewPostingEntry(context, lsFiscalReport, report.Id, report.SaleDate);
    entry.DocumentNo = Format(QStringLiteral("RF %s %s"), report.ReportNo, report.DeviceNo);
    entry.Description = QStringLiteral("Sprzedaż - raport fiskalny dobowy");
    // The same choice as for invoices: net for a VAT payer on the sale day, gross otherwise. No
    // currency conversion takes place.
    SetEntryRevenue(entry, context.VatPayerAt(report.SaleDate) ? report.NetTotal : report.GrossTotal, false,
                    context);
    return TLedgerPosting::Make(entry);
}

TLedgerPosting OtherRevenuePosting(const TOtherRevenue& revenue, const TLedgerPostingContext& context)
{
    if (IsBeforeTransition(revenue.RevenueDate, context))
        return TLedgerPosting::Skip(
            Format(QStringLiteral("Przychód %s - przed dniem przejścia do programu."), revenue.DocumentNo));
    TLedgerEntry entry = NewPostingEntry(context, lsOtherRevenue, revenue.Id, revenue.RevenueDate);
    entry.DocumentNo = revenue.DocumentNo;
    entry.Description = ShortenText(OtherRevenueKindText(revenue.Kind) + QStringLiteral(": ") + revenue.Description, 200);
    if (!revenue.Payer.isEmpty())
        entry.Notes = ShortenText(QStringLiteral("Płatnik: ") + revenue.Payer, 500);
    // The amount is taken as entered, without regard to VAT status. The flag is true here, while
    // sales invoices and fiscal reports pass false.
    SetEntryRevenue(entry, revenue.Amount, true, context);
    return TLedgerPosting::Make(entry);
}

} // namespace vendaro
