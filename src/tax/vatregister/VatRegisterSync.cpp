/*
 * Brings the stored register entries in line with those an import computed. The two lists are
 * matched by a text key of source, document, kind and period, and wanted entries are normalised
 * and rounded first so that they compare with stored rows. Apply writes the differences and counts
 * them in the caller's result, while VatRegisterSyncChanges only tells whether there are any. Rows
 * corrected by hand are left alone by both. Stored rows without a match are removed, so both lists
 * must cover the same scope.
 */
#include "tax/vatregister/VatRegisterSync.h"

#include "base/Clock.h"
#include "base/Format.h"

#include <QHash>
#include <QSet>

namespace vendaro {

QString VatRegisterSourceKey(const TVatRegisterEntry& e)
{
    // The kind belongs to the key because a purchase with self-assessed VAT gives a sales and a
    // purchase entry for one document.
    const int document = e.Source == vrsPurchaseInvoice ? e.PurchaseId : e.InvoiceId;
    return QString::number(int(e.Source)) + u'/' + QString::number(document) + u'/' + QString::number(int(e.Kind))
        + u'/' + QString::number(e.Year) + u'/' + QString::number(e.Month);
}

namespace {

// The stored form of what an import computed: normalised, amounts to the grosz.
TVatRegisterEntry StoredForm(const TVatRegisterEntry& entry)
{
    TVatRegisterEntry e = NormalizeVatRegisterEntry(entry);
    // Stored amounts have two decimals; unrounded, a computed 10.004 would differ from the stored
    // 10.00 and the row would be updated at each import.
    for (Money& amount : e.Amounts.Values)
        amount = RoundToGrosz(amount);
    e.ProportionVat = RoundToGrosz(e.ProportionVat);
    return e;
}

QString HandChangedText(const TVatRegisterEntry& e)
{
    return Format("%s (%s): wpis poprawiony ręcznie - pozostawiono bez zmian.", e.DocumentNumber, e.PeriodText());
}

} // namespace

bool VatRegisterSyncChanges(const TVatRegisterEntries& stored, const TVatRegisterEntries& desired)
{
    QHash<QString, const TVatRegisterEntry*> storedByKey;
    for (const TVatRegisterEntry& e : stored)
        storedByKey.insert(VatRegisterSourceKey(e), &e);
    QSet<QString> matched;
    for (const TVatRegisterEntry& wanted : desired) {
        TVatRegisterEntry e = StoredForm(wanted);
        const QString key = VatRegisterSourceKey(e);
        const TVatRegisterEntry* current = storedByKey.value(key);
        if (!current)
            return true;
        matched.insert(key);
        if (current->ChangedByHand)
            continue;
        e.Id = current->Id;
        e.Notes = current->Notes;
        if (!(e == *current))
            return true;
    }
    // What no document gives any more goes, unless the user corrected it.
    for (const TVatRegisterEntry& e : stored)
        if (!matched.contains(VatRegisterSourceKey(e)) && !e.ChangedByHand)
            return true;
    return false;
}

TVatRegisterSync::TVatRegisterSync(TDbConnection& connection, TVatRegisterImportResult& result)
    : FResult(result), FWriter(connection), FNow(Clock::Now())
{
}

void TVatRegisterSync::Apply(const TVatRegisterEntries& stored, const TVatRegisterEntries& desired)
{
    QHash<QString, qsizetype> storedByKey;
    for (qsizetype i = 0; i < stored.size(); ++i)
        storedByKey.insert(VatRegisterSourceKey(stored[i]), i);
    QList<bool> matched(stored.size(), false);
    for (const TVatRegisterEntry& wanted : desired) {
        TVatRegisterEntry e = StoredForm(wanted);
        const auto found = storedByKey.constFind(VatRegisterSourceKey(e));
        const TVatRegisterValidationResult check = ValidateVatRegisterEntry(e);
        // Marked before the validation result is acted on, so an entry that fails it keeps its
        // stored row instead of having it removed below.
        if (found != storedByKey.constEnd())
            matched[*found] = true;
        if (check.HasError()) {
            FResult.Skipped << Format("%s: %s", e.DocumentNumber, check.Message);
            continue;
        }
        if (found == storedByKey.constEnd()) {
            FWriter.Insert(e, FNow);
            ++FResult.Added;
            continue;
        }
        const TVatRegisterEntry& current = stored[*found];
        if (current.ChangedByHand) {
            FResult.Skipped << HandChangedText(current);
            continue;
        }
        // The id and the notes are known only to the stored row; without copying them equal
        // entries would look changed, and an update would lose the notes.
        e.Id = current.Id;
        e.Notes = current.Notes;
        if (e == current)
            continue;
        FWriter.Update(e, FNow);
        ++FResult.Updated;
    }
    for (qsizetype i = 0; i < stored.size(); ++i) {
        if (matched[i])
            continue;
        if (stored[i].ChangedByHand) {
            FResult.Skipped << HandChangedText(stored[i]);
            continue;
        }
        FWriter.Remove(stored[i].Id);
        ++FResult.Removed;
    }
}

} // namespace vendaro
