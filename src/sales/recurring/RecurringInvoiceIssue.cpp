// The due occurrences of the company's templates, the invoice of one
// occurrence, and its issue in one transaction with its history row.
#include "base/Clock.h"
#include "base/Format.h"
#include "core/db/DbDialect.h"
#include "core/db/RowMap.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "sales/recurring/RecurringInvoiceRepository.h"

#include <algorithm>

namespace vendaro {

namespace {

using S = TRecurringSchedule;

// Template names compared with ASCII letters folded, whatever the locale.
int CompareNamesAscii(const QString& a, const QString& b)
{
    // Folding adds 32 to A-Z only, so "CZYNSZ" and "czynsz" compare equal while other letters keep
    // their UTF-16 value. "Łódź" therefore sorts after "Zebra", because Ł (0x141) lies above every
    // ASCII letter.
    const qsizetype n = std::min(a.size(), b.size());
    for (qsizetype i = 0; i < n; ++i) {
        char16_t x = a.at(i).unicode();
        char16_t y = b.at(i).unicode();
        if (x >= u'A' && x <= u'Z')
            x = char16_t(x + 32);
        if (y >= u'A' && y <= u'Z')
            y = char16_t(y + 32);
        if (x != y)
            return x < y ? -1 : 1;
    }
    // With the common part equal, the shorter name comes first: "Czynsz" before "Czynsz 2".
    return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// Order of the due list: issue date, then name, then template id. The id decides between templates
// whose names differ in ASCII case alone, so their order does not depend on the order they were
// read in.
bool DueBefore(const TRecurringDueItem& a, const TRecurringDueItem& b)
{
    if (a.Occurrence.IssueDate != b.Occurrence.IssueDate)
        return a.Occurrence.IssueDate < b.Occurrence.IssueDate;
    const int byName = CompareNamesAscii(a.Template.Name, b.Template.Name);
    if (byName != 0)
        return byName < 0;
    return a.Template.Id < b.Template.Id;
}

// A message of one line: the due window shows it in a grid cell.
QString OneLine(const QString& message)
{
    QString text = message.trimmed();
    // The pair goes first; replacing the single characters first would turn one CRLF into two
    // blanks.
    text.replace(QStringLiteral("\r\n"), QStringLiteral(" "));
    text.replace(QLatin1Char('\n'), QLatin1Char(' '));
    text.replace(QLatin1Char('\r'), QLatin1Char(' '));
    return text;
}

void KeepIssuedParties(TInvoice& invoice)
{
    // The seller is completed when the invoice is issued; the "before
    // correction" parties belong to corrections only.
    TInvoicePartyEntries kept;
    for (const TInvoicePartyEntry& e : invoice.Parties)
        if (e.Kind != ipkSeller && e.Kind != ipkSellerBefore && e.Kind != ipkBuyerBefore)
            kept.append(e);
    invoice.Parties = kept;
}

// Lines are taken by value, so each copy can be changed before it is appended. Rows marked Before
// are dropped, since they show the state before a correction.
void CopyLines(TInvoice& invoice, const TRecurringTemplate& t, const TRecurringOccurrence& occurrence)
{
    TInvoiceLines lines;
    for (TInvoiceLine line : invoice.Lines) {
        if (line.Before)
            continue;
        QString name;
        // The template's name is looked up by the source line's number. A missing or blank entry
        // falls back to the source's own name, and tokens are applied to whichever name was
        // chosen.
        if (!FindLineName(t.LineNames, line.LineNo, name) || name.trimmed().isEmpty())
            name = line.Name;
        // The copy must not carry the identity, the correction link or the sale date of the source
        // line into the new invoice.
        line.Id = 0;
        line.CorrectedLineId = 0;
        line.SaleDate = QDate();
        line.Name = S::ApplyTokens(name, t, occurrence);
        lines.append(line);
    }
    invoice.Lines = lines;
}

// Whatever terms the source had are replaced by at most one. With 14 days and an issue on
// 2025-03-10 it falls due on 2025-03-24. With 0 days the result depends on the source: one that
// had terms gives a term due on the issue day, one without gives none.
void SetPaymentTerm(TInvoice& invoice, int paymentDays, const QDate& day)
{
    const bool hadTerms = !invoice.PaymentTerms.isEmpty();
    invoice.PaymentTerms.clear();
    if (paymentDays > 0 || hadTerms) {
        TInvoicePaymentTerm term;
        term.DueDate = day.addDays(paymentDays);
        invoice.PaymentTerms.append(term);
    }
}

} // namespace

TRecurringDueItems TRecurringInvoiceRepository::CollectDue(const TRecurringTemplateItems& items,
                                                           const TRecurringHistory& history, const QDate& day)
{
    // Built once from the whole history, so the loop below can test each occurrence without
    // another query.
    const TRecurringIssuedPeriods issued(history);
    TRecurringDueItems due;
    for (const TRecurringTemplateItem& item : items) {
        if (!item.Template.Active || item.SourceState != isIssued)
            continue;
        for (const TRecurringOccurrence& o : S::OccurrencesUntil(item.Template, day)) {
            // Periods are matched by their first day, not by the planned date. Moving the
            // template's issue day therefore does not make an already issued period due again.
            if (issued.IsPeriodIssued(item.Template.Id, o.PeriodFrom))
                continue;
            // The values are given by position and must follow the member order of
            // TRecurringDueItem.
            due.append({item.Template, o, item.SourceNumber, item.BuyerName, item.TotalNet, item.TotalGross,
                        item.CurrencyCode});
        }
    }
    std::stable_sort(due.begin(), due.end(), DueBefore);
    return due;
}

TRecurringDueItems TRecurringInvoiceRepository::DueList(const QDate& day)
{
    return CollectDue(ReadTemplates(Connection(), CompanyId(), 0), ReadHistory(Connection(), CompanyId(), 0), day);
}

int TRecurringInvoiceRepository::DueCount(TDbConnection* connection, int companyId, const QDate& day)
{
    // Without a connection, a company or these tables the answer is 0 instead of an exception, so
    // the count can be asked for before the schema exists.
    if (!connection || companyId <= 0 || !TableExists(*connection, QStringLiteral("faktura_cykliczna"))
        || !TableExists(*connection, QStringLiteral("faktura_cykliczna_wystawienie")))
        return 0;
    return int(CollectDue(ReadTemplates(*connection, companyId, 0), ReadHistory(*connection, companyId, 0), day)
                   .size());
}

// Turns a loaded copy of the source invoice into a draft for the occurrence; nothing is saved
// here, Issue does that. The dates are set before the rate is looked up, and the totals are
// calculated last, from the final lines and rate.
TInvoice TRecurringInvoiceRepository::BuildInvoice(const TRecurringTemplate& t, const TRecurringOccurrence& occurrence)
{
    const QDate day = occurrence.IssueDate;
    TInvoice invoice = Invoices().Load(t.SourceInvoiceId);
    invoice.Id = 0;
    invoice.State = isDraft;
    invoice.Number.clear();
    invoice.NumberInSeries = 0;
    // Tested before External is cleared below. A source of the program's own keeps its series for
    // the new invoice.
    if (invoice.External)
        invoice.SeriesId = 0;
    invoice.External = false;
    invoice.ExternalFromKsef = false;
    invoice.ExternalKsefNumber.clear();
    invoice.IssueDate = day;
    if (invoice.IssuePlace.trimmed().isEmpty())
        invoice.IssuePlace = Invoices().DefaultIssuePlace();

    // The source decides the form of the date. If it has a period, the new invoice gets the
    // occurrence's period and no sale date. Otherwise it gets one sale date: for an issue on
    // 2025-03-10 covering March that is 2025-03-31 with rsdPeriodEnd, or 2025-03-10 with
    // rsdIssueDate.
    if (invoice.PeriodFrom.isValid() || invoice.PeriodTo.isValid()) {
        invoice.PeriodFrom = occurrence.PeriodFrom;
        invoice.PeriodTo = occurrence.PeriodTo;
        invoice.SaleDate = QDate();
    } else {
        invoice.SaleDate = t.SaleDate == rsdIssueDate ? day : occurrence.PeriodTo;
    }
    SetPaymentTerm(invoice, t.PaymentDays, day);
    CopyLines(invoice, t, occurrence);
    KeepIssuedParties(invoice);

    // Payments, KSeF data, footers and stamps describe the source invoice and would be false on a
    // new one. The notes are replaced, not extended.
    invoice.PaymentStatus = psUnpaid;
    invoice.PaymentDate = QDate();
    invoice.Payments.clear();
    invoice.Ksef = TInvoiceKsefInfo{};
    invoice.Footer.clear();
    invoice.Footer2.clear();
    invoice.Notes = Format(QStringLiteral("Faktura cykliczna „%s” - %s."), t.Name,
                           S::PeriodText(t, occurrence.PeriodFrom, occurrence.PeriodTo));
    ClearInvoiceStamps(invoice);

    if (invoice.IsForeignCurrency()) {
        if (!FRateLookup)
            throw ERecurringInvoiceError(Format(QStringLiteral("Faktura w walucie %s - program nie podał kursu waluty; "
                                                               "wystaw ją „Kopiuj” na liście faktur."),
                                                invoice.CurrencyCode));
        TInvoiceRate rate;
        QString error;
        // A lookup that succeeds with a rate of zero or less is refused as well. The lookup's own
        // error text is preferred; the general message is used only when it gave none.
        if (!FRateLookup(invoice.CurrencyCode, invoice.RateReferenceDate(), rate, error) || !(rate.Rate > 0)) {
            if (error.trimmed().isEmpty())
                error = Format(QStringLiteral("Brak kursu %s dla faktury z %s."), invoice.CurrencyCode,
                               day.toString(QStringLiteral("yyyy-MM-dd")));
            throw ERecurringInvoiceError(error);
        }
        invoice.ExchangeRate = rate.Rate;
        invoice.ExchangeRateDate = rate.RateDate;
        invoice.ExchangeTableNo = rate.TableNo;
    }
    Invoices().Calculate(invoice);
    return invoice;
}

// Every failure raised as an Exception comes back as a result with Success false and a message, so
// the caller need not catch it. Exceptions of other types pass through.
TRecurringIssueResult TRecurringInvoiceRepository::Issue(const TRecurringDueItem& item, const QString& user)
{
    TRecurringIssueResult result;
    result.TemplateId = item.Template.Id;
    result.TemplateName = item.Template.Name;
    result.Occurrence = item.Occurrence;
    const QString who = user.trimmed();
    try {
        // The item may have been collected a while ago, so the template is read again: its current
        // settings shape the invoice and a pause since then is respected. The period and the issue
        // date still come from the item.
        const TRecurringTemplate t = Load(item.Template.Id);
        if (!t.Active)
            throw ERecurringInvoiceError(QStringLiteral("Szablon jest wstrzymany."));
        const TRecurringOccurrence& o = item.Occurrence;
        const QString periodText = S::PeriodText(t, o.PeriodFrom, o.PeriodTo);
        TInvoice issued;
        RunInTransaction([&] {
            // The history is read inside the transaction, just before the insert, because the due
            // list may be out of date by now.
            for (const TRecurringHistoryItem& h : ReadHistory(Connection(), CompanyId(), t.Id)) {
                if (h.PeriodFrom != o.PeriodFrom)
                    continue;
                if (h.Counts())
                    throw ERecurringInvoiceError(Format(
                        QStringLiteral("Faktura za okres %s została już wystawiona%s."), periodText,
                        h.InvoiceNumber.isEmpty() ? QString() : QStringLiteral(" (") + h.InvoiceNumber + QLatin1Char(')')));
                // A row of this period that no longer counts gives way to the new one, so the
                // period ends up with a single row. If a later row in the loop does count, the
                // exception undoes this deletion too.
                TDbQuery del(Connection(), QStringLiteral("DELETE FROM faktura_cykliczna_wystawienie WHERE id = :id"));
                del.ParamByName(u"id").SetAsInteger(h.Id);
                del.ExecSQL();
            }
            TRecurringHistoryItem row;
            row.TemplateId = t.Id;
            row.PeriodFrom = o.PeriodFrom;
            row.PeriodTo = o.PeriodTo;
            row.PlannedDate = o.IssueDate;
            row.IssuedBy = who;
            row.IssuedAt = Clock::Now();
            // The row goes in before the invoice exists and so has no invoice id yet; the UPDATE
            // at the end links it. A failure in between rolls back the row together with the
            // draft.
            const int rowId = InsertHistoryRow(row);
            TInvoice draft = BuildInvoice(t, o);
            Invoices().Save(draft, who);
            // Issuing needs the id that Save gave the draft, as BuildInvoice left it at 0.
            issued = Invoices().Issue(draft.Id, who);
            TDbQuery link(Connection(),
                          QStringLiteral("UPDATE faktura_cykliczna_wystawienie SET id_faktura = :f WHERE id = :id"));
            link.ParamByName(u"f").SetAsInteger(issued.Id);
            link.ParamByName(u"id").SetAsInteger(rowId);
            link.ExecSQL();
        });
        // Reached only after the transaction has ended without an exception, so an invoice that
        // was rolled back is not reported as issued.
        result.Success = true;
        result.InvoiceId = issued.Id;
        result.InvoiceNumber = issued.Number;
        result.Message = Format(QStringLiteral("Wystawiono fakturę %s."), issued.Number);
    } catch (const Exception& e) {
        result.Success = false;
        result.InvoiceId = 0;
        result.InvoiceNumber.clear();
        result.Message = OneLine(e.Message());
    }
    return result;
}

// Each item runs in its own transaction and a failed one does not stop the rest. Results keep the
// order of the items: three items with the second failing give three results, and SucceededCount
// returns 2.
TRecurringIssueResults TRecurringInvoiceRepository::IssueMany(const TRecurringDueItems& items, const QString& user)
{
    TRecurringIssueResults results;
    results.reserve(items.size());
    for (const TRecurringDueItem& item : items)
        results.append(Issue(item, user));
    return results;
}

int TRecurringInvoiceRepository::SucceededCount(const TRecurringIssueResults& results)
{
    return int(std::count_if(results.cbegin(), results.cend(), [](const TRecurringIssueResult& r) { return r.Success; }));
}

} // namespace vendaro
