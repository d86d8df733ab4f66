// The update of a purchase invoice's KPiR entry: its own posted entry, or a
// manual entry with its number (one carried over from the previous program's
// book). An entry is never moved to another month here: the messages send the
// user to post the month again.
#include "ledger/purchases/LedgerPurchaseUpdate.h"

#include "base/Format.h"
#include "base/PolishText.h"
#include "ledger/posting/LedgerPosting.h"
#include "ledger/posting/LedgerSources.h"
#include "ledger/repository/LedgerRepository.h"
#include "purchases/invoices/Purchase.h"

namespace vendaro {

namespace {

// Also serves as a marker: EarlierNotes recognises an updated entry by notes starting with this
// text. If it changed, notes already stored would pass for the user's own and be carried along as
// earlier notes.
const QString kUpdateNote = QStringLiteral("Kwoty z faktury zakupu");
// Separates the generated part of the notes from the user's; it is both written and searched for,
// so stored notes depend on its exact wording.
const QString kEarlierNotes = QStringLiteral("Wcześniejsze uwagi: ");

// The notes a manual entry had before the first update.
QString EarlierNotes(const QString& notes)
{
    // Notes without the marker are wholly the user's. From "Kwoty z faktury zakupu FV 1 (...).
    // Wcześniejsze uwagi: abc" only "abc" is kept, so repeated updates do not pile up generated
    // texts. A marked note without the second phrase had no earlier notes.
    const QString trimmed = notes.trimmed();
    if (!trimmed.startsWith(kUpdateNote))
        return trimmed;
    const qsizetype at = trimmed.indexOf(kEarlierNotes);
    return at < 0 ? QString() : trimmed.mid(at + kEarlierNotes.size()).trimmed();
}

QString InBrackets(const QString& reason) { return reason.isEmpty() ? QString() : QStringLiteral(" (") + reason + u')'; }

} // namespace

// Notes are left out on purpose of the comparison: a prepared manual entry gets a new note with
// the day's date, so comparing them would report a change every time.
bool TLedgerPurchaseUpdate::Changed() const
{
    if (!CanApply())
        return false;
    const TLedgerEntry& a = Entry;
    const TLedgerEntry& b = Updated;
    return a.GoodsPurchase != b.GoodsPurchase || a.IncidentalCosts != b.IncidentalCosts || a.Salaries != b.Salaries
        || a.OtherCosts != b.OtherCosts || a.ResearchAmount != b.ResearchAmount
        || a.ContractorTaxId != b.ContractorTaxId || a.ContractorName != b.ContractorName
        || a.KsefNumber != b.KsefNumber;
}

// Lists the same fields that Changed compares; a field added to one belongs in the other. The
// labels are the column numbers of the KPiR. For the contractor only the new value is shown, by
// tax id, or by name when the id is blank.
QString TLedgerPurchaseUpdate::ChangesText() const
{
    const TLedgerEntry& a = Entry;
    const TLedgerEntry& b = Updated;
    QStringList parts;
    const std::pair<const char*, Money TLedgerEntry::*> columns[] = {{"12", &TLedgerEntry::GoodsPurchase},
                                                                     {"13", &TLedgerEntry::IncidentalCosts},
                                                                     {"14", &TLedgerEntry::Salaries},
                                                                     {"15", &TLedgerEntry::OtherCosts},
                                                                     {"18 (B+R)", &TLedgerEntry::ResearchAmount}};
    for (const auto& [column, field] : columns)
        if (a.*field != b.*field)
            parts << Format("kol. %s: %s → %s zł", QString::fromLatin1(column), FormatLedgerMoney(a.*field),
                            FormatLedgerMoney(b.*field));
    if (a.ContractorTaxId != b.ContractorTaxId || a.ContractorName != b.ContractorName)
        parts << QStringLiteral("kontrahent: ") + (b.ContractorTaxId.isEmpty() ? b.ContractorName : b.ContractorTaxId);
    if (a.KsefNumber != b.KsefNumber)
        parts << QStringLiteral("numer KSeF: ") + b.KsefNumber;
    return parts.isEmpty() ? QStringLiteral("kwoty bez zmian") : parts.join(QStringLiteral("; "));
}

// Writes nothing. It ends either with a Message, which makes CanApply false, or with Entry and
// Updated both filled. The invoice's own posted entry is tried first and a manual entry second,
// since the two are updated differently: the first is rebuilt from the posting, the second only
// gets its amounts replaced and its blanks filled.
TLedgerPurchaseUpdate TLedgerRepository::PreparePurchaseUpdate(const TPurchaseInvoice& invoice)
{
    TLedgerPurchaseUpdate update;
    const int companyId = invoice.CompanyId;
    const int year = invoice.IssueDate.year();
    TLedgerKind kind = lkBook;
    if (!LedgerKindFor(companyId, year, kind, update.Message))
        return update;
    if (kind == lkRevenueRecord) {
        update.Message = Format("W %d r. firma prowadzi ewidencję przychodów - faktur zakupu się w niej nie ujmuje.", year);
        return update;
    }
    QStringList warnings;
    const TLedgerPostingContext context = Context(companyId, year, kind, warnings);
    // Under the cash method the cost is spread over the payments, so there is no single entry to
    // update.
    if (IsCashMethodPurchase(invoice, context)) {
        update.Message = Format("W %d r. jest metoda kasowa - koszt z tej faktury trafia do KPiR w dniach zapłat. "
                                "Zaksięguj ponownie miesiące zapłat.",
                                year);
        return update;
    }
    TLedgerEntryArray matches = LedgerEntriesOfDocument(ManualEntriesOfYears(companyId, lkBook, year, year + 1),
                                                        invoice.Number, invoice.KsefNumber);
    const TLedgerPosting posting = PurchasePosting(invoice, context);
    // True only for a built posting, so the branches below that read p under this flag have a
    // filled entry.
    const bool transition = posting.Built && posting.IssuedBeforeTransition.isValid();
    const TLedgerEntry& p = posting.Entry;

    TLedgerEntry own;
    // For an invoice issued before the transition, a matching manual entry goes before the
    // invoice's own, because the previous program's book already holds the cost. An invoice with
    // id 0 cannot have an entry of its own.
    if (invoice.Id != 0 && (!transition || matches.isEmpty())
        && FindSourceEntry(companyId, lkBook, lsPurchase, invoice.Id, own)) {
        update.Entry = own;
        const QString ownMonth = LedgerMonthText(own.Year, own.Month);
        // Entry is already set here, but the message keeps CanApply false, so the user sees the
        // reason and nothing can be written.
        if (!posting.Built) {
            update.Message = Format("Zapis KPiR lp. %d pochodzi z tej faktury, ale faktury nie można zaksięgować%s - "
                                    "zaksięguj miesiąc %s ponownie.",
                                    own.OrdinalNo, InBrackets(posting.SkipReason), ownMonth);
        } else if (p.Year == own.Year && p.Month == own.Month) {
            // The same fields are carried over as in PostPurchase, so updating from the invoice
            // window and posting again leave the same entry.
            TLedgerEntry e = p;
            e.Id = own.Id;
            e.OrdinalNo = own.OrdinalNo;
            e.EntryDate = own.EntryDate.isValid() ? own.EntryDate : Today();
            e.CreatedBy = own.CreatedBy;
            e.CreatedAt = own.CreatedAt;
            e.AssetSale = own.AssetSale;
            e.Edited = false;
            update.Updated = e;
        } else {
            const QString postingMonth = LedgerMonthText(p.Year, p.Month);
            update.Message = transition
                ? Format("Faktura %s z KSeF sprzed dnia przejścia należy do KPiR w miesiącu przejścia %s, a zapis jest "
                         "w %s - zaksięguj miesiąc %s ponownie.",
                         invoice.Number, postingMonth, ownMonth, postingMonth)
                : Format("Data faktury wskazuje %s, a zapis KPiR jest w %s - zaksięguj miesiąc %s ponownie.",
                         postingMonth, ownMonth, postingMonth);
        }
        return update;
    }

    // Several matches are narrowed to the issue month only if exactly one lies there. With an
    // invoice of March, matches in March and April leave the March one; two in March and one in
    // April leave all three, and the update is refused below.
    if (matches.size() > 1) {
        TLedgerEntryArray inIssueMonth;
        for (const TLedgerEntry& m : matches)
            if (m.Year == year && m.Month == invoice.IssueDate.month())
                inIssueMonth << m;
        if (inIssueMonth.size() == 1)
            matches = inIssueMonth;
    }
    // No entry was found, and the message depends on why: the cost belongs to the transition
    // month, the posting was skipped with its own reason, or the invoice has simply not been
    // entered.
    if (matches.isEmpty()) {
        if (transition)
            update.Message = Format("Faktury %s z KSeF z %s (sprzed dnia przejścia do programu) nie ma w księdze "
                                    "dotychczasowego programu - koszt trafia do KPiR w miesiącu przejścia %s: "
                                    "zaksięguj ten miesiąc.",
                                    invoice.Number, FormatDatePl(posting.IssuedBeforeTransition),
                                    LedgerMonthText(p.Year, p.Month));
        else if (IsKsefPurchaseBeforeTransition(invoice, context) && !posting.SkipReason.isEmpty())
            update.Message = posting.SkipReason;
        else
            update.Message = Format("W KPiR %d nie ma zapisu faktury %s (numer dowodu albo numer KSeF) - zatwierdź "
                                    "fakturę i zaksięguj miesiąc albo dodaj zapis ręcznie.",
                                    year, invoice.Number);
        return update;
    }
    if (matches.size() > 1) {
        QStringList list;
        for (const TLedgerEntry& m : matches)
            list << Format("lp. %d (%s)", m.OrdinalNo, LedgerMonthText(m.Year, m.Month));
        update.Message = Format("W KPiR jest kilka zapisów faktury %s: %s - popraw właściwy zapis ręcznie.",
                                invoice.Number, list.join(QStringLiteral(", ")));
        return update;
    }
    const TLedgerEntry& match = matches.first();
    update.Entry = match;
    // Tested before anything is copied: without a built cost its entry holds no amounts to take,
    // and the manual entry stays as it is.
    const TLedgerPosting cost = PurchaseCostPosting(invoice, context);
    if (!cost.Built) {
        update.Message = Format("Faktura %s nie ma kosztów do KPiR%s - zapis lp. %d zostaje bez zmian.", invoice.Number,
                                InBrackets(cost.SkipReason), match.OrdinalNo);
        return update;
    }
    const TLedgerEntry& c = cost.Entry;
    // Starts from the manual entry, so its month, number and other fields stay as entered unless
    // set below.
    TLedgerEntry e = match;
    e.GoodsPurchase = c.GoodsPurchase;
    e.IncidentalCosts = c.IncidentalCosts;
    e.Salaries = c.Salaries;
    e.OtherCosts = c.OtherCosts;
    e.ResearchAmount = c.ResearchAmount;
    // A description left beside a zero research amount would describe a cost that is no longer
    // there.
    e.ResearchDescription = c.ResearchAmount.IsZero() ? QString() : c.ResearchDescription;
    // The contractor is filled in only when both fields are blank. Filling one alone could join
    // the user's name with another tax id.
    if (match.ContractorTaxId.trimmed().isEmpty() && match.ContractorName.trimmed().isEmpty()) {
        e.ContractorTaxId = c.ContractorTaxId;
        e.ContractorName = c.ContractorName;
    }
    if (match.KsefNumber.trimmed().isEmpty())
        e.KsefNumber = c.KsefNumber;
    // The marker has to come first, since EarlierNotes tests the beginning of the text on the next
    // update.
    QString notes = Format("%s %s (aktualizacja %s).", kUpdateNote, invoice.Number,
                           Today().toString(QStringLiteral("yyyy-MM-dd")));
    if (!c.Notes.isEmpty())
        notes += u' ' + c.Notes;
    if (const QString earlier = EarlierNotes(match.Notes); !earlier.isEmpty())
        notes += u' ' + kEarlierNotes + earlier;
    // The limit of 500 covers the whole text, earlier notes included.
    e.Notes = ShortenText(notes, 500);
    update.Updated = e;
    return update;
}

// Writes what PreparePurchaseUpdate prepared, without preparing it again. A manual entry goes
// through SaveEntry; a posted one is written directly, with the month checks made here. Afterwards
// Entry and Updated are equal, so Changed gives false for the same object.
void TLedgerRepository::ApplyPurchaseUpdate(TLedgerPurchaseUpdate& update, const QString& login)
{
    if (!update.CanApply())
        throw ELedgerError(update.Message.isEmpty() ? QStringLiteral("Brak zapisu KPiR do aktualizacji.")
                                                    : update.Message);
    TLedgerEntry e = update.Updated;
    if (e.Source == lsManual) {
        SaveEntry(e, login);
    } else {
        LoadCompany(e.CompanyId);
        RequireOpenMonth(e.CompanyId, e.Kind, e.Year, e.Month);
        InTransaction([&] {
            // Another station may have closed the month since the check above.
            RequireOpenMonth(e.CompanyId, e.Kind, e.Year, e.Month);
            UpdateEntry(e, login);
        });
        // Reads the row back so that the caller gets the entry as stored.
        FindEntry(e.Id, e);
    }
    update.Entry = e;
    update.Updated = e;
}

} // namespace vendaro
