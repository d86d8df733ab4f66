/*
 * Turns contractors into check items, asks the registries about them in batches and writes the
 * answers back, keeping network work apart from database work. QueryRegistriesForContractors reads
 * the items and returns a batch; CheckContractorsInRegistries then applies that batch, compares
 * each contractor with its stored record and saves the differences. REGON and VAT answers find
 * their contractor by NIP digits, but VIES answers refer to a position, so both steps must get the
 * same item list in the same order. A run that is cancelled or meets a registry error still hands
 * over the answers it already has.
 */
#include "masterdata/registries/ContractorRegistryCheck.h"

#include "base/Format.h"
#include "masterdata/company/Company.h"
#include "masterdata/contractors/ContractorRepository.h"
#include "masterdata/registries/ContractorRegistry.h"
#include "masterdata/registries/OnlineRegistryService.h"

#include <QMetaObject>
#include <QPointer>
#include <QThreadPool>

#include <algorithm>
#include <thread>
#include <vector>

namespace vendaro {

// An upper limit per run: a batch with fewer numbers uses fewer threads, and a value of 1 or less
// makes the calling thread do the work.
int ViesThreadCount = 4;

namespace {

const QString kRegistrySource = QStringLiteral("Sprawdzenie w rejestrach");

// Two addresses count as equal when this text is equal; the save decision below rests on that.
QString AddressLine(const TContractorAddress& address) { return address.Text(); }

QString ShortNameOf(const TContractor& contractor)
{
    return contractor.ShortName.trimmed().isEmpty() ? contractor.Name : contractor.ShortName;
}

}  // namespace

// ---- choosing and batching -----------------------------------------------------------------

bool IsRegistryCheckable(const TContractor& contractor)
{
    // A NIP can be asked in REGON, the VAT list and VIES, an EU VAT number only in VIES. No query
    // here takes another kind of identifier, so such contractors are left out, as are inactive
    // ones and those with a blank number.
    return contractor.IsActive && (contractor.TaxIdType == tiNip || contractor.TaxIdType == tiEuVat)
        && !contractor.TaxId.trimmed().isEmpty();
}

// Compares whole days and ignores the time. With days = 30, a contractor checked on 1 March is
// still fresh on 31 March (30 > 30 is false) and due on 1 April (31 > 30).
bool NeedsRegistryCheck(const TContractor& contractor, const QDateTime& date, int days)
{
    if (!IsRegistryCheckable(contractor))
        return false;
    // An invalid date means no check yet. Without this test daysTo would return 0 for it and the
    // contractor would look freshly checked.
    if (!contractor.VatStatusDate.isValid())
        return true;
    return contractor.VatStatusDate.date().daysTo(date.date()) > days;
}

// Uncheckable contractors are dropped, so positions in the result can differ from those in the
// input. Indexes used later always mean positions in the item list.
TContractorCheckItems ContractorCheckItems(const TContractors& contractors)
{
    TContractorCheckItems items;
    for (const TContractor& contractor : contractors)
        if (IsRegistryCheckable(contractor))
            items << TContractorCheckItem{contractor, false, false};
    return items;
}

// Has to run before the queries, because its two flags steer them: FileStatusKnown keeps a NIP out
// of the VAT-list batches, and UsedFile later keeps the online answer from replacing account
// statuses. Without a registry object the flags stay as they were.
void CheckItemsAgainstWhiteListFile(TContractorCheckItems& items, TContractorRegistry* registry)
{
    if (!registry)
        return;
    for (TContractorCheckItem& item : items) {
        QString message;
        item.UsedFile = registry->CheckFile(item.Contractor, item.FileStatusKnown, message);
    }
}

// REGON is asked with skipKnown false, since a VAT status known from the file does not supply
// REGON data; the VAT list is asked with true. EU VAT numbers never get in.
QStringList CheckItemNips(const TContractorCheckItems& items, bool skipKnown)
{
    QStringList nips;
    for (const TContractorCheckItem& item : items)
        if (item.Contractor.TaxIdType == tiNip && !(skipKnown && item.FileStatusKnown))
            nips << item.Contractor.TaxId;
    return nips;
}

// Rounds up to full queries of 30, the batch size used for the VAT list: 30 numbers give 59 / 30 =
// 1, 31 give 60 / 30 = 2, none gives 0. Repeated numbers are counted here but removed by
// NipBatches, so a run may send fewer.
int VatQueryCount(int nipCount) { return (nipCount + 29) / 30; }

// Reduces numbers to digits, drops empty and repeated ones and cuts the valid ones into batches.
// Invalid numbers are all added to the first batch on top of its size: 45 valid and 3 invalid with
// batchSize 20 give batches of 23, 20 and 5.
QList<QStringList> NipBatches(const QStringList& nips, int batchSize)
{
    QStringList seen;
    QStringList valid;
    QStringList invalid;
    for (const QString& nip : nips) {
        const QString digits = RegistryNipDigits(nip);
        if (digits.isEmpty() || seen.contains(digits))
            continue;
        seen << digits;
        (IsValidRegistryNip(digits) ? valid : invalid) << digits;
    }
    QList<QStringList> batches;
    // batchSize must be positive, or start would never reach the end. The last batch takes
    // whatever remains.
    for (int start = 0; start < valid.size(); start += batchSize)
        batches << valid.mid(start, batchSize);
    if (!invalid.isEmpty()) {
        // With no valid number there is no batch yet, so an empty one is made to carry the invalid
        // numbers.
        if (batches.isEmpty())
            batches << QStringList();
        batches.first() << invalid;
    }
    return batches;
}

// Returns positions rather than contractors, because TContractorViesCheck.Index carries the
// position back to the applying step. EU VAT numbers are always taken, NIPs only on request.
QList<int> ViesCheckIndexes(const TContractorCheckItems& items, bool viesForNip)
{
    QList<int> indexes;
    for (int i = 0; i < items.size(); ++i) {
        const TTaxIdType type = items[i].Contractor.TaxIdType;
        if (type == tiEuVat || (viesForNip && type == tiNip))
            indexes << i;
    }
    return indexes;
}

// ---- queries -------------------------------------------------------------------------------

TContractorRegistryBatch QueryRegistriesForContractors(const TContractorCheckItems& items,
                                                       TOnlineRegistryService* service, const QString& requesterNip,
                                                       bool queryRegon, bool viesForNip,
                                                       const TContractorCheckProgress& progress)
{
    TContractorRegistryBatch batch;
    // Reported as an error in the batch, not thrown, so the applying step can still save what the
    // flat file gave.
    if (!service) {
        batch.Error = QStringLiteral("Pobieranie danych z rejestrów nie jest dostępne w tym programie.");
        return batch;
    }
    const QList<QStringList> regonBatches = queryRegon ? NipBatches(CheckItemNips(items, false), 20)
                                                       : QList<QStringList>();
    const QList<QStringList> vatBatches = NipBatches(CheckItemNips(items, true), 30);
    const QList<int> viesIndexes = ViesCheckIndexes(items, viesForNip);
    int done = 0;
    // Mixes units on purpose of the progress count: a batch counts as one query for REGON and the
    // VAT list, while each VIES number is a query of its own. For 45 valid NIPs unknown to the
    // file and 10 EU VAT numbers this is 3 + 2 + 10 = 15.
    const int total = int(regonBatches.size() + vatBatches.size() + viesIndexes.size());
    try {
        for (int i = 0; i < regonBatches.size(); ++i) {
            // Progress is asked before each query, so a cancel takes effect between queries and
            // never discards an answer already received. Without a progress function the run
            // cannot be cancelled.
            if (progress
                && !progress(Format("REGON (GUS) - zapytanie %d z %d", i + 1, int(regonBatches.size())), done, total)) {
                batch.Cancelled = true;
                break;
            }
            batch.Lookups << service->LookupNips(regonBatches[i], {nrRegon}, QDate());
            ++done;
        }
        // The Cancelled test carries a stop from the REGON loop over to this one, which would
        // otherwise start its own queries.
        for (int j = 0; !batch.Cancelled && j < vatBatches.size(); ++j) {
            if (progress
                && !progress(Format("Wykaz VAT - zapytanie %d z %d", j + 1, int(vatBatches.size())), done, total)) {
                batch.Cancelled = true;
                break;
            }
            for (const TNipLookup& lookup : service->LookupNips(vatBatches[j], {nrVat}, QDate())) {
                // Keeps one lookup per NIP, since ApplyRegistryBatch uses a single one. When REGON
                // was not asked, or returned nothing for this number, the VAT answer is added as
                // it is.
                const int index = IndexOfNipLookup(batch.Lookups, RegistryNipDigits(lookup.Nip));
                if (index < 0) {
                    batch.Lookups << lookup;
                    continue;
                }
                // Only the VAT fields are copied; assigning the whole lookup would wipe the REGON
                // answer received earlier.
                TNipLookup& merged = batch.Lookups[index];
                merged.Registries.insert(nrVat);
                merged.VatChecked = lookup.VatChecked;
                merged.Vat = lookup.Vat;
                merged.VatError = lookup.VatError;
            }
            ++done;
        }
    } catch (const EOnlineRegistryError& e) {
        // A registry error ends the remaining REGON and VAT queries together, as both loops share
        // this try block. Lookups already received stay, and VIES is still asked below.
        batch.Error = e.Message();
    }
    if (!batch.Cancelled && !viesIndexes.isEmpty()) {
        TViesRun run;
        run.Items = items;
        run.Indexes = viesIndexes;
        run.Service = service;
        run.RequesterNip = requesterNip;
        run.Progress = progress;
        // The VIES part continues the count of queries finished so far, so progress does not start
        // again from zero.
        run.Done = done;
        run.Total = total;
        run.Run(ViesThreadCount);
        batch.Vies = run.Checks();
        batch.Cancelled = run.Cancelled();
        // Raised here, on the thread that called this function, after all workers have ended. The
        // batch is then lost to the caller.
        if (run.Fatal())
            std::rethrow_exception(run.Fatal());
    }
    return batch;
}

// Each answer gets the slot of its position in Indexes, so the result order does not depend on
// which thread finishes first. FCancelled and FFatal are not reset, so one object serves one run.
void TViesRun::Run(int threads)
{
    {
        std::lock_guard guard(FLock);
        FResults = TContractorViesChecks(Indexes.size());
        FFinished = QList<bool>(Indexes.size(), false);
        FNext = 0;
    }
    // No more threads than numbers: 4 threads and 3 numbers give 3. An empty list gives 0 and
    // takes the direct call below, where Work returns at once.
    const int count = std::min<int>(threads, int(Indexes.size()));
    if (count <= 1) {
        Work();
        return;
    }
    std::vector<std::thread> workers;
    try {
        for (int i = 0; i < count; ++i)
            workers.emplace_back([this] { Work(); });
    } catch (...) {
        // A thread that cannot start leaves the work to those that did.
        std::lock_guard guard(FLock);
        // One started thread is enough, as Work goes on until the numbers run out. Only when none
        // started is the failure kept as fatal.
        if (!FFatal && workers.empty())
            FFatal = std::current_exception();
    }
    // Joining is required even after a failed start: destroying a joinable std::thread ends the
    // program, and the workers use this object's fields.
    for (std::thread& worker : workers)
        worker.join();
}

// Each worker claims the next position under the lock, asks VIES without it and stores the answer
// under it again, so slow queries run side by side. Progress is called while the lock is held,
// which gives one call at a time; it must therefore not call Checks, Cancelled or Fatal, which
// take the same lock.
void TViesRun::Work()
{
    for (;;) {
        int position = 0;
        {
            std::lock_guard guard(FLock);
            if (FCancelled || FFatal || FNext >= Indexes.size())
                return;
            // The position is claimed before progress is asked. If progress then cancels, the slot
            // stays unfinished and Checks leaves it out; queries already under way in other
            // workers are still stored.
            position = FNext++;
            if (Progress && !Progress(Format("VIES - numer %d z %d", position + 1, int(Indexes.size())), Done, Total)) {
                FCancelled = true;
                return;
            }
        }
        // Only const reads here: Items and Indexes share their data with the caller's lists,
        // and a non-const operator[] would detach them from several threads at once.
        TContractorViesCheck check;
        check.Index = Indexes.at(position);
        try {
            const TContractor& contractor = Items.at(check.Index).Contractor;
            // A NIP is the Polish number, so its country is fixed; an EU VAT number brings its
            // own.
            const QString country = contractor.TaxIdType == tiNip ? QStringLiteral("PL") : contractor.TaxIdCountry;
            check.Result = Service->CheckVies(country, contractor.TaxId, QStringLiteral("PL"), RequesterNip);
        } catch (const EOnlineRegistryError& e) {
            // A registry error belongs to this number alone: it is stored as a finished check and
            // the worker goes on to the next.
            check.Error = e.Message();
        } catch (...) {
            // An exception leaving a thread function would end the program, so the first one is
            // kept for the caller and makes the other workers stop before their next number.
            std::lock_guard guard(FLock);
            if (!FFatal)
                FFatal = std::current_exception();
            return;
        }
        std::lock_guard guard(FLock);
        FResults[position] = check;
        FFinished[position] = true;
        ++Done;
    }
}

// Skips slots that were never answered. Such a slot still has Index 0, so passing it on would
// present it as an answer about the first item.
TContractorViesChecks TViesRun::Checks() const
{
    std::lock_guard guard(FLock);
    TContractorViesChecks checks;
    for (int i = 0; i < FResults.size(); ++i)
        if (FFinished[i])
            checks << FResults[i];
    return checks;
}

bool TViesRun::Cancelled() const
{
    std::lock_guard guard(FLock);
    return FCancelled;
}

std::exception_ptr TViesRun::Fatal() const
{
    std::lock_guard guard(FLock);
    return FFatal;
}

// The job holds its own references to the run, the items and both callbacks, so dropping the
// returned pointer does not end it. The caller needs the pointer only to cancel.
std::shared_ptr<TContractorQueryRun> TContractorQueryRun::Start(QObject* context, const TContractorCheckItems& items,
                                                               TOnlineRegistryService* service,
                                                               const QString& requesterNip, bool queryRegon,
                                                               bool viesForNip, TProgressProc progress, TDoneProc done)
{
    auto run = std::make_shared<TContractorQueryRun>();
    const QPointer<QObject> target(context);
    QThreadPool::globalInstance()->start([run, target, items, service, requesterNip, queryRegon, viesForNip,
                                          progress = std::move(progress), done = std::move(done)] {
        const TContractorCheckProgress report = [&](const QString& text, int doneCount, int total) {
            if (progress && target)
                QMetaObject::invokeMethod(
                    target.data(), [progress, text, doneCount, total] { progress(text, doneCount, total); },
                    Qt::QueuedConnection);
            // This return value is how Cancel reaches the queries: they ask for it before each
            // request and stop on False.
            return !run->CancelRequested();
        };
        TContractorRegistryBatch batch;
        try {
            batch = QueryRegistriesForContractors(items, service, requesterNip, queryRegon, viesForNip, report);
        } catch (const std::exception& e) {
            batch = TContractorRegistryBatch();
            batch.Error = ExceptionText(e);
        }
        // Queued after all progress calls for the same object, so the batch arrives last. A
        // cancelled run delivers its batch too.
        if (done && target)
            QMetaObject::invokeMethod(target.data(), [done, batch] { done(batch); }, Qt::QueuedConnection);
    });
    return run;
}

// ---- applying and saving -------------------------------------------------------------------

void AddUniqueMessage(QStringList& messages, const QString& text)
{
    // One failed query can give many numbers the same error; the user should read it once.
    if (!text.isEmpty() && !messages.contains(text))
        messages << text;
}

// True only when REGON had the contractor, whatever the VAT list or VIES said. Answers are written
// into the given contractor and nothing is saved here.
bool ApplyRegistryBatch(TContractor& contractor, const TContractorRegistryBatch& batch, int itemIndex, bool usedFile,
                        bool fileStatusKnown, const QDateTime& checkedAt, QStringList& messages)
{
    bool found = false;
    if (contractor.TaxIdType == tiNip) {
        // Comparing digits makes a NIP typed with separators match the cleaned number that was
        // sent.
        const int index = IndexOfNipLookup(batch.Lookups, RegistryNipDigits(contractor.TaxId));
        if (index >= 0) {
            const TNipLookup& lookup = batch.Lookups[index];
            TContractorRegistry::ApplyLookup(contractor, lookup, usedFile, fileStatusKnown, checkedAt);
            found = lookup.HasRegon();
            AddUniqueMessage(messages, lookup.RegonError);
            AddUniqueMessage(messages, lookup.VatError);
        }
    }
    for (const TContractorViesCheck& check : batch.Vies) {
        if (check.Index != itemIndex)
            continue;
        if (!check.Error.isEmpty()) {
            AddUniqueMessage(messages, QStringLiteral("VIES: ") + check.Error);
            continue;
        }
        // The time given by VIES is preferred because it belongs to the request identifier; the
        // time of the run is only a substitute.
        const QDateTime at = check.Result.RequestDate.isValid() ? check.Result.RequestDate : checkedAt;
        // For a NIP the VAT status comes from the Polish list, so VIES fills separate fields. For
        // an EU VAT number the VIES answer is the VAT status itself.
        if (contractor.TaxIdType == tiNip)
            TContractorRegistry::ApplyNipVies(contractor, check.Result, at);
        else
            TContractorRegistry::ApplyVies(contractor, check.Result, at);
    }
    return found;
}

// For each item, "after" starts from the checked copy and "before" from the record as stored now;
// their differences decide what is recorded, counted, saved and offered for sharing. ECompanyError
// stops the whole run, while another failure becomes a message and the next contractor follows.
TContractorCheckResult CheckContractorsInRegistries(const TContractorCheckItems& items,
                                                    const TContractorRegistryBatch& batch,
                                                    TContractorRepository& contractors, const QDateTime& checkedAt,
                                                    TContractorCheckHistory* history, const QString& user,
                                                    const QString& documentKind, int documentId,
                                                    const QString& document)
{
    TContractorCheckResult result;
    if (batch.Cancelled)
        result.Messages << QStringLiteral("Sprawdzanie przerwane - zapisano wyniki otrzymane przed przerwaniem, "
                                          "pozostali kontrahenci bez zmian.");
    if (!batch.Error.isEmpty())
        result.Messages << QStringLiteral("Bez weryfikacji w rejestrach: ") + batch.Error;
    QStringList registryMessages;
    for (int index = 0; index < items.size(); ++index) {
        const TContractorCheckItem& item = items[index];
        TContractor after = item.Contractor;
        TContractor before;
        const bool stored = item.Contractor.Id > 0 && contractors.FindById(item.Contractor.Id, before);
        if (item.Contractor.Id > 0 && !stored) {
            // Deleted while the registries were asked: saving the copy would bring it back.
            result.Messages << Format("%s (%s): kontrahent został usunięty w trakcie sprawdzania - pominięto.",
                                      ShortNameOf(after), after.TaxIdText());
            continue;
        }
        // A contractor with no Id has no stored record, so the item itself is the starting point.
        if (!stored)
            before = item.Contractor;
        if (ApplyRegistryBatch(after, batch, index, item.UsedFile, item.FileStatusKnown, checkedAt, registryMessages))
            ++result.RegonFound;
        const QString label = Format("%s (%s)", ShortNameOf(after), after.TaxIdText());
        // Recorded before the card is saved, so the check stays in the history even when that save
        // fails.
        StoreContractorChecks(history,
                              TContractorCheckHistory::FromContractor(before, after, user, checkedAt, documentKind,
                                                                      documentId, document),
                              result.Messages);
        // The date moves with a VAT answer even if the status stays the same, so it shows that a
        // check took place. Every status other than active, exempt included, counts as NotActive
        // and is named in a message.
        if (after.VatStatusDate != before.VatStatusDate) {
            ++result.Checked;
            if (after.VatStatus == vsActive)
                ++result.Active;
            else {
                ++result.NotActive;
                result.Messages << Format("%s: %s.", label,
                                          ContractorVatStatusCaption(after.VatStatus, after.TaxIdType == tiEuVat));
            }
        }
        const bool changed = after.VatStatus != before.VatStatus || after.VatStatusDate != before.VatStatusDate
            || after.VatRequestId != before.VatRequestId || after.Regon != before.Regon || after.Name != before.Name
            || AddressLine(after.Address) != AddressLine(before.Address) || after.ViesActive != before.ViesActive
            || after.ViesDate != before.ViesDate;
        // Accounts are compared apart from the card because they are saved by their own call. An
        // account-only change still puts the contractor on the list for sharing.
        bool accountsChanged = false;
        for (const TContractorBankAccount& a : after.BankAccounts)
            for (const TContractorBankAccount& b : before.BankAccounts)
                if (a.Id != 0 && a.Id == b.Id && a.WhiteListDate != b.WhiteListDate)
                    accountsChanged = true;
        if (changed || accountsChanged)
            result.Contractors << after;
        // Saving the card gives back the stored record; the checked accounts are kept apart.
        TContractorBankAccounts accounts = after.BankAccounts;
        if (changed) {
            try {
                contractors.Save(after, kRegistrySource);
                ++result.Saved;
            } catch (const ECompanyError&) {
                // Must stand before the general handler, which would turn this error into a
                // message and let the run go on.
                throw;
            } catch (const std::exception& e) {
                ++result.Failed;
                result.Messages << label + QStringLiteral(": ") + ExceptionText(e);
                // When the card cannot be saved, its accounts are not saved either.
                continue;
            }
        }
        for (TContractorBankAccount& account : accounts) {
            if (account.Id == 0)
                continue;
            for (const TContractorBankAccount& old : before.BankAccounts) {
                if (old.Id != account.Id)
                    continue;
                // Only accounts whose check result differs from the stored one are written. This
                // also runs when the card itself did not change.
                if (old.WhiteListStatus != account.WhiteListStatus || old.WhiteListDate != account.WhiteListDate
                    || old.WhiteListRequestId != account.WhiteListRequestId) {
                    try {
                        contractors.SaveBankAccount(after.Id, account, kRegistrySource);
                    } catch (const ECompanyError&) {
                        throw;
                    } catch (const std::exception& e) {
                        result.Messages << Format("%s - rachunek %s: %s", label, account.FormattedNumber(),
                                                  ExceptionText(e));
                    }
                }
                break;
            }
        }
    }
    // Registry errors were gathered across all contractors and come last, each once.
    for (const QString& message : registryMessages)
        result.Messages << QStringLiteral("Rejestry: ") + message;
    return result;
}

// Active and NotActive add up to Checked, for example 10 (8 and 2). Failed saves are mentioned
// only when there are some.
QString TContractorCheckResult::Summary() const
{
    QString text = Format("Status VAT sprawdzony: %d (czynni: %d, pozostali: %d), znalezieni w REGON: %d, zapisani: %d",
                          Checked, Active, NotActive, RegonFound, Saved);
    if (Failed > 0)
        text += Format(", błędy zapisu: %d", Failed);
    return text + u'.';
}

}  // namespace vendaro
