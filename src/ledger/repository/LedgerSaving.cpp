// The ledger repository: saving a manual entry, correcting the free fields of
// a posted one and deleting entries, each guarded by the closed months and
// followed by the year's numbering in one transaction.
#include "ledger/repository/LedgerRepository.h"

#include "base/Format.h"
#include "masterdata/owners/OwnerRepository.h"
#include "purchases/invoices/ProjectCostLinks.h"

namespace vendaro {

namespace {

// SaveEntry and DeleteEntry both hand this label to ProjectReinvoiceBlockMessage, so the entry is
// named the same way in either refusal.
QString ProjectLabel(const TLedgerEntry& entry) { return QStringLiteral("zapis KPiR ") + entry.DocumentRef(); }

// The fields a posted entry takes from its document.
bool DocumentFieldsDiffer(const TLedgerEntry& e, const TLedgerEntry& s)
{
    // The rate amounts count only through their total. Fields that are not compared here, such as
    // the project, do not make the two records differ, and SaveEntry lets them change on a posted
    // entry.
    return e.EventDate != s.EventDate || e.KsefNumber != s.KsefNumber || e.DocumentNo != s.DocumentNo
        || e.ContractorTaxId != s.ContractorTaxId || e.SalesRevenue != s.SalesRevenue
        || e.OtherRevenue != s.OtherRevenue || e.GoodsPurchase != s.GoodsPurchase
        || e.IncidentalCosts != s.IncidentalCosts || e.Salaries != s.Salaries || e.OtherCosts != s.OtherCosts
        || RateAmountsTotal(e.Rates) != RateAmountsTotal(s.Rates);
}

} // namespace

void TLedgerRepository::SaveEntry(TLedgerEntry& entry, const QString& login)
{
    // All work is done on a normalized copy. The caller's entry is overwritten only by the last
    // statement, so a refusal on the way leaves it as it came in.
    TLedgerEntry e = NormalizedLedgerEntry(entry);
    LoadCompany(e.CompanyId);
    const QString invalid = ValidateLedgerEntry(e);
    if (!invalid.isEmpty())
        throw ELedgerError(invalid);
    // Owner 0 means that none was chosen. Any other id must exist and belong to the entry's
    // company, which also catches an owner removed while the form was open.
    if (e.OwnerId != 0) {
        TOwner owner;
        if (!Owners().FindById(e.OwnerId, owner) || owner.CompanyId != e.CompanyId)
            throw ELedgerError(QStringLiteral("Wybrany wspólnik nie należy do firmy - mógł zostać usunięty na innym "
                                              "stanowisku."));
    }
    TLedgerKind yearKind = lkBook;
    QString message;
    // The kind is compared only when LedgerKindFor finds one for the year; otherwise this check
    // lets the entry through.
    if (LedgerKindFor(e.CompanyId, e.Year, yearKind, message) && yearKind != e.Kind)
        throw ELedgerError(Format("W roku %d firma prowadzi: %s.", e.Year, LedgerKindCaption(yearKind)));
    RequireOpenMonth(e.CompanyId, e.Kind, e.Year, e.Month);

    if (e.Id == 0) {
        if (e.Source != lsManual)
            throw ELedgerError(QStringLiteral("Zapisy z dokumentów tworzy księgowanie miesiąca."));
        InTransaction([&] {
            // Another station may have closed the month since the check above.
            RequireOpenMonth(e.CompanyId, e.Kind, e.Year, e.Month);
            // The number is left at 0 on insert, because RenumberEntries numbers the year right
            // after, within the same transaction.
            e.OrdinalNo = 0;
            InsertEntry(e, login);
            RenumberEntries(e.CompanyId, e.Kind, e.Year);
        });
    } else {
        TLedgerEntry s;
        if (!FindEntry(e.Id, s))
            throw ELedgerError(QStringLiteral("Zapis nie istnieje - mógł zostać usunięty na innym stanowisku."));
        // The month the entry leaves must be open as well as the one it enters: moving an entry
        // from a closed March to an open April is refused.
        RequireOpenMonth(s.CompanyId, s.Kind, s.Year, s.Month);
        // The project is checked only when it or its markup changes, so other corrections to a
        // reinvoiced entry still pass.
        if (e.ProjectId != s.ProjectId || e.HasProjectMarkup != s.HasProjectMarkup
            || e.ProjectMarkup != s.ProjectMarkup) {
            const QString blocked = ProjectReinvoiceBlockMessage(pcsExpense, s.Id, ProjectLabel(s),
                                                                 QStringLiteral("nie można zmienić projektu ani narzutu"));
            if (!blocked.isEmpty())
                throw ELedgerError(blocked);
        }
        if (s.Source != lsManual) {
            if (DocumentFieldsDiffer(e, s))
                throw ELedgerError(Format("Zapis pochodzi z dokumentu (%s) - datę, numer i kwoty zmienia się w "
                                          "dokumencie, a potem księguje miesiąc ponownie.",
                                          LedgerSourceCaption(s.Source)));
            // The link to the document and the owner come from the stored row, whatever the caller
            // sent, and the entry is marked as edited by hand.
            e.Source = s.Source;
            e.SourceId = s.SourceId;
            e.SourceHash = s.SourceHash;
            e.OwnerId = s.OwnerId;
            e.Edited = true;
        }
        // Company, kind and creation data cannot be changed by a correction; they are carried over
        // before the transaction, so its month checks use the stored company and kind.
        e.CompanyId = s.CompanyId;
        e.Kind = s.Kind;
        e.OrdinalNo = s.OrdinalNo;
        e.CreatedBy = s.CreatedBy;
        e.CreatedAt = s.CreatedAt;
        InTransaction([&] {
            RequireOpenMonth(s.CompanyId, s.Kind, s.Year, s.Month);
            RequireOpenMonth(e.CompanyId, e.Kind, e.Year, e.Month);
            UpdateEntry(e, login);
            RenumberEntries(e.CompanyId, e.Kind, e.Year);
            // Moving an entry from December 2024 to January 2025 changes the sequence of both
            // years, so the year it left is renumbered too.
            if (s.Year != e.Year)
                RenumberEntries(s.CompanyId, s.Kind, s.Year);
        });
    }
    // Read back after the renumbering, so that the caller gets the ordinal number the entry
    // finally has.
    TLedgerEntry stored;
    FindEntry(e.Id, stored);
    entry = stored;
}

void TLedgerRepository::DeleteEntry(int id)
{
    // An id that is no longer there counts as already deleted and returns without an error.
    TLedgerEntry s;
    if (!FindEntry(id, s))
        return;
    LoadCompany(s.CompanyId);
    if (s.Source != lsManual)
        throw ELedgerError(Format("Zapis pochodzi z dokumentu (%s) - usuń albo zmień dokument i zaksięguj miesiąc "
                                  "ponownie.",
                                  LedgerSourceCaption(s.Source)));
    RequireOpenMonth(s.CompanyId, s.Kind, s.Year, s.Month);
    const QString blocked =
        ProjectReinvoiceBlockMessage(pcsExpense, s.Id, ProjectLabel(s), QStringLiteral("nie można go usunąć"));
    if (!blocked.isEmpty())
        throw ELedgerError(blocked);
    InTransaction([&] {
        // The month is checked again inside the transaction, for the same reason as in SaveEntry.
        RequireOpenMonth(s.CompanyId, s.Kind, s.Year, s.Month);
        DeleteEntryRows(s.Id);
        RenumberEntries(s.CompanyId, s.Kind, s.Year);
    });
}

void TLedgerRepository::DeleteDocumentEntry(int id)
{
    // Unlike DeleteEntry, this accepts an entry of any source and does not ask about project
    // reinvoicing. A closed month still refuses it, and the year is still renumbered.
    TLedgerEntry s;
    if (!FindEntry(id, s))
        return;
    LoadCompany(s.CompanyId);
    RequireOpenMonth(s.CompanyId, s.Kind, s.Year, s.Month);
    InTransaction([&] {
        RequireOpenMonth(s.CompanyId, s.Kind, s.Year, s.Month);
        DeleteEntryRows(s.Id);
        RenumberEntries(s.CompanyId, s.Kind, s.Year);
    });
}

} // namespace vendaro
