// One purchase invoice in the KPiR at a time: its stored entries, the entries
// it would post now, posting it at once (the month posting for one document),
// taking its entries out when it is un-approved, the cash-method entries whose
// payments are gone, and the months it touches.
#include "core/Providers.h"
#include "core/db/DbDialect.h"
#include "ledger/feeds/LedgerFeeds.h"
#include "ledger/monthposting/LedgerPostResult.h"
#include "ledger/posting/LedgerPosting.h"
#include "ledger/posting/LedgerSources.h"
#include "ledger/repository/LedgerRepository.h"
#include "purchases/invoices/PurchaseRepository.h"

#include <QHash>
#include <set>

namespace vendaro {

namespace {

// Checked with TableExists before any SQL that reads payments, so a database without the table
// skips the cash-method part instead of failing. The SQL texts below spell the same name out
// again, so a rename has to reach them too.
const QString kPaymentsTable = QStringLiteral("faktura_zakupu_zaplata");

// Trimmed, upper case, without spaces, hyphens and points: "PL 774-000-14-54" -> "PL7740001454".
QString NormalizedTaxId(const QString& text)
{
    QString result;
    for (const QChar ch : text.trimmed().toUpper())
        if (ch != u' ' && ch != u'-' && ch != u'.')
            result += ch;
    return result;
}

// A book month as a plain pair. PostPurchase may list the same month several times, which only
// repeats a check.
struct TYearMonth {
    int Year = 0;
    int Month = 0;
};

TYearMonth MonthOf(const TLedgerEntry& e) { return {e.Year, e.Month}; }

} // namespace

// An ordinary entry carries the invoice id as its source id, while a cash-method entry carries the
// id of a payment, so the invoice's payments are looked up to find those. An entry whose payment
// row is gone is therefore not found here; PurchaseOrphanCashEntries looks for it. An id of 0 or
// less gives an empty list.
TLedgerEntryArray TLedgerRepository::PurchaseEntries(int companyId, int purchaseId)
{
    if (purchaseId <= 0 || !LedgerTablesExist())
        return {};
    TLedgerSqlParams params{{QStringLiteral("firma"), companyId},
                            {QStringLiteral("rodzaj"), LedgerKindCode(lkBook)},
                            {QStringLiteral("zakup"), LedgerSourceCode(lsPurchase)},
                            {QStringLiteral("id"), purchaseId}};
    // The inner bracket stays open until the query is run. Without it the OR added for payments
    // would escape the company and kind conditions and bring in entries of other companies.
    QString where = QStringLiteral("id_firma = :firma AND rodzaj = :rodzaj AND (zrodlo = :zakup AND id_zrodla = :id");
    if (TableExists(*FConnection, kPaymentsTable)) {
        where += QStringLiteral(" OR zrodlo = :kasa AND id_zrodla IN (SELECT id FROM faktura_zakupu_zaplata WHERE "
                                "id_faktura_zakupu = :faktura)");
        params << std::pair{QStringLiteral("kasa"), QVariant(LedgerSourceCode(lsPurchaseCash))}
               << std::pair{QStringLiteral("faktura"), QVariant(purchaseId)};
    }
    return QueryEntries(where + u')', params);
}

// Only computes, writes nothing. An empty result means that the invoice should have no entry of
// its own: it is not approved, is rejected, has no payments under the cash method, or its cost is
// already in a manual entry. PostPurchase acts on that by deleting whatever is stored.
TLedgerEntryArray TLedgerRepository::PurchasePostings(const TPurchaseInvoice& invoice)
{
    if (invoice.Id < 1 || invoice.State != pstApproved || invoice.Rejected || invoice.PreviousProgram
        || !LedgerTablesExist())
        return {};
    // The issue year decides which kind of ledger applies and whether the cash method is tested
    // for, even when an entry later falls in another year.
    const int year = invoice.IssueDate.year();
    TLedgerKind kind = lkBook;
    QString message;
    if (!LedgerKindFor(invoice.CompanyId, year, kind, message) || kind != lkBook)
        return {};
    QStringList warnings;
    const TLedgerPostingContext context = Context(invoice.CompanyId, year, kind, warnings);
    TLedgerPostingArray postings;
    if (IsCashMethodPurchase(invoice, context)) {
        const TPurchasePayments payments = TPurchaseRepository(FConnection, invoice.CompanyId).GetPayments(invoice.Id);
        if (payments.isEmpty())
            return {};
        // The range is widened over all payments so that none is left out, whatever their order.
        // Payments of 5 March and 20 January give 20 January to 5 March.
        QDate first = payments.first().PaymentDate;
        QDate last = first;
        for (const TPurchasePayment& p : payments) {
            first = std::min(first, p.PaymentDate);
            last = std::max(last, p.PaymentDate);
        }
        postings = PurchaseCashPostings(invoice, payments, first, last, context);
    } else {
        const TLedgerPosting posting = PurchasePosting(invoice, context);
        if (!posting.Built)
            return {};
        const TLedgerEntry& e = posting.Entry;
        // The manual entry is searched for in the issue year and the one after it, by document
        // number or KSeF number.
        if (posting.IssuedBeforeTransition.isValid()) {
            // The previous program's book already holds the cost.
            if (!LedgerEntriesOfDocument(ManualEntriesOfYears(invoice.CompanyId, lkBook, year, year + 1), e.DocumentNo,
                                         e.KsefNumber)
                     .isEmpty())
                return {};
        } else if (const QString number = NormalizeDocumentNo(e.DocumentNo); !number.isEmpty()) {
            // A manual entry with the same number holds the posting back only while the invoice
            // has no entry of its own. Were this test dropped, adding such a manual entry later
            // would empty the result, and PostPurchase would delete the entry already posted.
            TLedgerEntry own;
            if (!FindSourceEntry(invoice.CompanyId, lkBook, lsPurchase, invoice.Id, own))
                for (const TLedgerEntry& manual : ManualEntriesOfYears(invoice.CompanyId, lkBook, e.Year, e.Year))
                    if (NormalizeDocumentNo(manual.DocumentNo) == number)
                        return {};
        }
        postings << posting;
    }
    TLedgerEntryArray entries;
    for (const TLedgerPosting& posting : postings) {
        if (!posting.Built)
            continue;
        // An entry may fall in a later year than the invoice: one issued in December 2025 and paid
        // in January 2026 is kept only if the company's ledger for 2026 is also the KPiR. The
        // issue year itself was tested above.
        TLedgerKind entryKind = lkBook;
        if (posting.Entry.Year == year || (LedgerKindFor(invoice.CompanyId, posting.Entry.Year, entryKind, message)
                                           && entryKind == lkBook))
            entries << posting.Entry;
    }
    TLedgerEntryArrayHelper::SortForBook(entries);
    return entries;
}

// Compares the entries due now with the stored ones, paired by source and source id. A due entry
// without a pair is inserted, a differing pair is updated, a stored entry without a pair is
// deleted, and the result counts each case. All writes share one transaction, so the book never
// holds half of the change.
TLedgerPostResult TLedgerRepository::PostPurchase(const TPurchaseInvoice& invoice, const QString& login)
{
    const int companyId = invoice.CompanyId;
    LoadCompany(companyId);
    TLedgerEntryArray postings = PurchasePostings(invoice);
    const TLedgerEntryArray stored = PurchaseEntries(companyId, invoice.Id);
    const auto matchOf = [&](const TLedgerEntry& e) {
        return LedgerEntryIndexOfSource(stored, e.Source, e.SourceId);
    };
    // Year and month are compared beside the hash, so an entry that belongs in another month is
    // rewritten even if its hash is the same.
    const auto unchanged = [](const TLedgerEntry& e, const TLedgerEntry& old) {
        return old.SourceHash == e.SourceHash && old.Year == e.Year && old.Month == e.Month;
    };
    // The months a write touches, tested before the transaction and again inside it.
    QList<TYearMonth> months;
    // An entry that moves from March to April needs both months open, as it changes both. An
    // unchanged entry adds no month, so posting again does not fail merely because its month is
    // closed.
    for (const TLedgerEntry& e : postings) {
        const int at = matchOf(e);
        if (at < 0 || !unchanged(e, stored[at])) {
            months << MonthOf(e);
            if (at >= 0)
                months << MonthOf(stored[at]);
        }
    }
    for (const TLedgerEntry& old : stored)
        if (LedgerEntryIndexOfSource(postings, old.Source, old.SourceId) < 0)
            months << MonthOf(old);
    const auto requireOpen = [&] {
        for (const TYearMonth& m : months)
            RequireOpenMonth(companyId, lkBook, m.Year, m.Month);
    };
    requireOpen();
    TLedgerPostResult result;
    const QDate today = Today();
    InTransaction([&] {
        requireOpen();
        // Each touched year is renumbered once, however many of its entries changed.
        std::set<int> years;
        for (TLedgerEntry& e : postings) {
            const int at = matchOf(e);
            if (at < 0) {
                InsertEntry(e, login);
                ++result.Created;
                years.insert(e.Year);
                continue;
            }
            const TLedgerEntry& old = stored[at];
            if (unchanged(e, old)) {
                ++result.Unchanged;
                continue;
            }
            // The row keeps its identity and history, with AssetSale, from the stored entry;
            // everything else comes from the fresh posting. Edited is cleared because the content
            // is the posting's again.
            e.Id = old.Id;
            e.OrdinalNo = old.OrdinalNo;
            e.EntryDate = old.EntryDate.isValid() ? old.EntryDate : today;
            e.CreatedBy = old.CreatedBy;
            e.CreatedAt = old.CreatedAt;
            e.AssetSale = old.AssetSale;
            e.Edited = false;
            UpdateEntry(e, login);
            ++result.Updated;
            // Both years are needed: an entry moved from December 2025 to January 2026 leaves a
            // gap in the first and joins the second.
            years.insert(e.Year);
            years.insert(old.Year);
        }
        // Takes out entries that are no longer due. When postings is empty, as for a rejected
        // invoice, every stored entry goes here.
        for (const TLedgerEntry& old : stored)
            if (LedgerEntryIndexOfSource(postings, old.Source, old.SourceId) < 0) {
                DeleteEntryRows(old.Id);
                ++result.Removed;
                years.insert(old.Year);
            }
        // Numbering comes after all inserts, updates and deletions, since each of them can shift
        // the order of the year.
        for (int year : years)
            RenumberEntries(companyId, lkBook, year);
    });
    return result;
}

// Returns the entries as they were before deletion, so their ordinal numbers are the ones the user
// saw, not those after renumbering. An invoice without entries returns at once, with no month
// check.
TLedgerEntryArray TLedgerRepository::RemovePurchaseEntries(int companyId, int purchaseId)
{
    const TLedgerEntryArray entries = PurchaseEntries(companyId, purchaseId);
    if (entries.isEmpty())
        return entries;
    LoadCompany(companyId);
    std::set<int> years;
    // One closed month stops the whole removal. The entries are deleted together or not at all.
    const auto requireOpen = [&] {
        for (const TLedgerEntry& e : entries)
            RequireOpenMonth(companyId, lkBook, e.Year, e.Month);
    };
    requireOpen();
    for (const TLedgerEntry& e : entries)
        years.insert(e.Year);
    InTransaction([&] {
        requireOpen();
        for (const TLedgerEntry& e : entries)
            DeleteEntryRows(e.Id);
        for (int year : years)
            RenumberEntries(companyId, lkBook, year);
    });
    return entries;
}

// With the payment row gone, nothing links the entry to its invoice by id. The match therefore
// rests on the document number, then on the KSeF number and the supplier. The entries are only
// listed here; nothing is deleted.
TLedgerEntryArray TLedgerRepository::PurchaseOrphanCashEntries(const TPurchaseInvoice& invoice)
{
    const QString number = invoice.Number.trimmed();
    if (invoice.CompanyId < 1 || number.isEmpty() || !LedgerTablesExist() || !TableExists(*FConnection, kPaymentsTable))
        return {};
    const TLedgerEntryArray candidates = QueryEntries(
        QStringLiteral("id_firma = :firma AND rodzaj = :rodzaj AND zrodlo = :zrodlo AND numer_dowodu = :numer AND "
                       "id_zrodla NOT IN (SELECT id FROM faktura_zakupu_zaplata)"),
        {{QStringLiteral("firma"), invoice.CompanyId},
         {QStringLiteral("rodzaj"), LedgerKindCode(lkBook)},
         {QStringLiteral("zrodlo"), LedgerSourceCode(lsPurchaseCash)},
         {QStringLiteral("numer"), number}});
    const QString ksef = invoice.KsefNumber.trimmed();
    const QString taxId = NormalizedTaxId(invoice.SupplierTaxId);
    TLedgerEntryArray result;
    for (const TLedgerEntry& e : candidates) {
        const QString entryKsef = e.KsefNumber.trimmed();
        // Differing KSeF numbers rule the entry out only when both sides have one. If either is
        // blank, the supplier decides.
        if (!ksef.isEmpty() && !entryKsef.isEmpty() && ksef.compare(entryKsef, Qt::CaseInsensitive) != 0)
            continue;
        // The ending is compared so that a country prefix in the entry does not matter: 7740001454
        // on the invoice matches PL7740001454 in the entry. An invoice without a tax id falls back
        // to the supplier's name, ignoring case.
        const bool sameSupplier = taxId.isEmpty()
            ? e.ContractorName.trimmed().compare(invoice.SupplierName.trimmed(), Qt::CaseInsensitive) == 0
            : NormalizedTaxId(e.ContractorTaxId).endsWith(taxId);
        if (sameSupplier)
            result << e;
    }
    return result;
}

// Collects every month the invoice may concern: those of its stored entries, of its issue, of the
// transition and of its payments. The set drops repeats and gives the keys in ascending order.
QList<int> TLedgerRepository::PurchaseCandidateMonths(const TPurchaseInvoice& invoice, const TLedgerEntryArray& stored)
{
    std::set<int> keys;
    for (const TLedgerEntry& e : stored)
        keys.insert(MonthKey(e.Year, e.Month));
    const QDate issue = invoice.IssueDate;
    if (issue.isValid()) {
        keys.insert(MonthKey(issue.year(), issue.month()));
        if (invoice.HasXml)
            if (const auto& opening = Provider<LedgerOpeningFeedProvider>(); opening && opening->TransitionDate) {
                const QDate transition = opening->TransitionDate(*FConnection, invoice.CompanyId);
                if (transition.isValid() && transition > issue && transition.year() == issue.year())
                    keys.insert(MonthKey(transition.year(), transition.month()));
            }
    }
    // Payment months are added without asking whether the cash method applies, so the list can be
    // wider than the months really posted.
    if (invoice.Id > 0 && invoice.CompanyId > 0 && TableExists(*FConnection, kPaymentsTable))
        for (const TPurchasePayment& p : TPurchaseRepository(FConnection, invoice.CompanyId).GetPayments(invoice.Id))
            if (p.PaymentDate.isValid())
                keys.insert(MonthKey(p.PaymentDate.year(), p.PaymentDate.month()));
    return QList<int>(keys.begin(), keys.end());
}

// Stops at the first closed month among the invoice's entries and names it in the two output
// values. Both are 0 at the start, so no earlier value of the caller's survives.
bool TLedgerRepository::PurchaseClosedMonth(int companyId, int purchaseId, int& closedYear, int& closedMonth)
{
    closedYear = 0;
    closedMonth = 0;
    for (const TLedgerEntry& e : PurchaseEntries(companyId, purchaseId))
        if (ClosedBookMonth(companyId, e.Year, e.Month, closedYear, closedMonth))
            return true;
    return false;
}

} // namespace vendaro
