/*
 * Checks outgoing bank transfers worth more than 15,000 PLN against the list of VAT payers' bank
 * accounts and stores the verdict on each operation. A run first works out value, recipient
 * account and tax number, then asks the flat file of the transfer's day, and sends what that
 * leaves open to the online registry. Verdicts travel as pending entries that point by index into
 * the operations and into the list of flat file checks, so neither list may be reordered during a
 * run. Nothing is saved until the lookups are done; the save is tried in one transaction, then row
 * by row.
 */
#include "finance/statements/BankWhiteListCheck.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "finance/statements/BankStatementRepository.h"
#include "masterdata/contractors/ContractorRepository.h"
#include "masterdata/registries/ContractorRegistry.h"
#include "masterdata/contractors/ContractorCheckHistory.h"
#include "masterdata/registries/OnlineRegistryService.h"
#include "masterdata/whitelist/WhiteListRepository.h"
#include "masterdata/whitelist/WhiteListService.h"
#include "platform/db/DbTransaction.h"
#include "purchases/invoices/Purchase.h"
#include "purchases/invoices/PurchaseRepository.h"

#include <map>

namespace vendaro {

namespace {

// The longest message kept with an operation. Messages are put together from several notes and cut
// to this length at the end.
constexpr int kMessageLength = 256;

QString DayText(const QDate& day) { return IsoDayText(day); }

QString NotOnListText(const QDate& day) { return QStringLiteral("rachunku nie ma na wykazie z dnia ") + DayText(day); }

// The list is asked for the day the transfer took effect, not for the day of the check, so a late
// check still judges the state at payment.
QDate OperationDay(const TStoredBankOperation& operation) { return operation.Operation.EffectiveDate(); }

// The verdicts that count as an answer. They are written to the contractor's history and are not
// asked for again in a run over pending operations; a missing tax number or a failed lookup is
// neither recorded there nor final.
bool IsDecided(TBankWhiteListStatus status)
{
    return status == bwsListed || status == bwsNotListed || status == bwsNotActive;
}

QString ErrorText(const std::exception& e)
{
    // The program's own exceptions carry their message as a QString, which is taken directly; for
    // others the bytes of what() are read as UTF-8.
    if (const auto* own = dynamic_cast<const Exception*>(&e))
        return own->Message();
    return QString::fromUtf8(e.what());
}

} // namespace

// Compared with a strict "greater than" for a check to be needed: exactly 15,000.00 is within the
// limit, 15,000.01 is above it.
Money BankWhiteListLimit() { return Money::FromInt(15000); }

// Accepts a Polish account number in its bare form: 26 ASCII digits, without spaces or the PL
// prefix. The check digits are not verified.
bool IsNrbDigits(const QString& text)
{
    if (text.size() != 26)
        return false;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

QString BankWhiteListRunText(const TBankWhiteListRun& run)
{
    QString text;
    // Operations below the limit are in neither count, so a run that found nothing else also reads
    // as having nothing to check. Errors are added after either sentence.
    if (run.Checked + run.Unchecked == 0) {
        text = QStringLiteral("Biała lista: brak wydatków powyżej 15 000 zł do sprawdzenia.");
    } else {
        text = Format(QStringLiteral("Biała lista - wydatki powyżej 15 000 zł: na wykazie %d"), run.Listed);
        if (run.NotListed > 0)
            text += Format(QStringLiteral(", SPOZA WYKAZU %d (złóż ZAW-NR w 7 dni od przelewu)"), run.NotListed);
        if (run.NotActive > 0)
            text += Format(QStringLiteral(", odbiorca nie jest czynnym podatnikiem VAT %d"), run.NotActive);
        if (run.Unchecked > 0)
            text += Format(QStringLiteral(", bez sprawdzenia %d"), run.Unchecked);
        text += u'.';
    }
    if (!run.Errors.isEmpty())
        text += u' ' + run.Errors;
    return text;
}

// The statement repository is the one required part. Without purchases the value and tax number
// are not taken from invoices, and without contractors an account is not matched to its owner; the
// check goes on with what it has.
TBankWhiteListChecker::TBankWhiteListChecker(TBankStatementRepository* statements, TPurchaseRepository* purchases,
                                             TContractorRepository* contractors)
    : FStatements(statements), FPurchases(purchases), FContractors(contractors)
{
    if (!FStatements)
        throw EArgumentNilError(QStringLiteral("Kontrola białej listy wymaga repozytorium wyciągów."));
}

TBankWhiteListChecker::~TBankWhiteListChecker() = default;

bool TBankWhiteListChecker::IsExpense(const TStoredBankOperation& operation)
{
    return operation.Operation.Amount < Money() && !operation.Operation.Reversal;
}

// A stored check decides by its own status. Before the first check the amount decides, and then
// just for operations in PLN, since no exchange rate is asked for here. Expenses are negative, so
// -20000 is turned into 20000 before the comparison.
bool TBankWhiteListChecker::NeedsAttention(const TStoredBankOperation& operation)
{
    if (!IsExpense(operation))
        return false;
    if (operation.WhiteList.Status != bwsNone)
        return operation.WhiteList.NeedsAction();
    return operation.CurrencyOrPln() == QLatin1String("PLN") && -operation.Operation.Amount > BankWhiteListLimit();
}

QDateTime TBankWhiteListChecker::CurrentTime() const { return FClock ? FClock() : vendaro::Clock::Now(); }

// Returns -1 when the amount cannot be converted, whether no rate source is set or the source
// raised. Callers must test for a negative result before using it as a value. An empty currency
// code means PLN and needs no rate.
Money TBankWhiteListChecker::ToPln(const QString& currency, const QDate& date, Money amount) const
{
    const QString code = currency.trimmed().toUpper();
    if (code.isEmpty() || code == QLatin1String("PLN"))
        return amount;
    if (!FPlnAmount)
        return Money::FromInt(-1);
    try {
        return FPlnAmount(code, date, amount);
    } catch (...) {
        return Money::FromInt(-1);
    }
}

// The value that counts is the larger of the transfer and the whole invoice it pays: an instalment
// of 10,000 on an invoice of 40,000 is worth 40,000 and goes above the limit. When no rate is
// known for either, the value is 0 and rateKnown is false, and Prepare then checks the operation
// without regard to the limit.
Money TBankWhiteListChecker::TransactionValue(const TStoredBankOperation& operation, bool& rateKnown,
                                              QString& invoiceNip)
{
    invoiceNip.clear();
    const QDate day = OperationDay(operation);
    Money paid = ToPln(operation.CurrencyCode, day, -operation.Operation.Amount);
    rateKnown = paid >= Money();
    if (!rateKnown)
        paid = Money();
    if (!FPurchases || operation.State != bosSettled || operation.DocumentKind != bdkPurchase
        || operation.DocumentId == 0)
        return paid;
    TPurchaseInvoice invoice;
    if (!FPurchases->FindById(operation.DocumentId, invoice))
        return paid;
    const QString country = invoice.SupplierCountry.trimmed().toUpper();
    // Just a Polish supplier, or one with no country given, yields a tax number to look up; a
    // foreign number would not fit this list.
    if (country.isEmpty() || country == QLatin1String("PL"))
        invoiceNip = RegistryNipDigits(invoice.SupplierTaxId);
    // An invoice in a foreign currency with its own rate uses that rate, so 4,000.00 at 4.25 gives
    // 17,000.00. Otherwise the rate of the issue date is asked for.
    const Money gross = invoice.IsForeignCurrency() && invoice.ExchangeRate > 0
                            ? RoundToGroszHalfEven(invoice.TotalGross * invoice.ExchangeRate)
                            : ToPln(invoice.CurrencyCode, invoice.IssueDate, invoice.TotalGross);
    // A known invoice value is enough even when the transfer itself could not be converted; the
    // transfer then counts as 0 in the comparison.
    if (gross >= Money()) {
        rateKnown = true;
        return std::max(paid, gross);
    }
    return paid;
}

// Finds the contractor whose card lists the account and returns the tax number, or an empty text
// and id 0. The account must already be normalized, as the index keys are.
QString TBankWhiteListChecker::AccountOwner(const QString& account, int& contractorId)
{
    contractorId = 0;
    if (!FContractors || account.isEmpty())
        return QString();
    // The index is built from the contractors at the first call that needs it and kept in the
    // object, so looking up many operations reads the contractors once.
    if (!FAccountOwners) {
        auto owners = std::make_unique<QHash<QString, TOwner>>();
        for (const TContractor& contractor : FContractors->GetContractors(false)) {
            if (contractor.TaxIdType != tiNip)
                continue;
            const QString nip = RegistryNipDigits(contractor.TaxId);
            if (!IsValidRegistryNip(nip))
                continue;
            for (const TContractorBankAccount& bankAccount : contractor.BankAccounts) {
                const QString number = NormalizeBankAccountNumber(bankAccount.AccountNumber);
                // When several contractors list the same account, the first one read keeps it.
                if (!number.isEmpty() && !owners->contains(number))
                    owners->insert(number, TOwner{contractor.Id, nip});
            }
        }
        FAccountOwners = std::move(owners);
    }
    const auto it = FAccountOwners->constFind(account);
    if (it == FAccountOwners->constEnd())
        return QString();
    contractorId = it->ContractorId;
    return it->Nip;
}

// Remembers the answer for each day of the run, including "no". A failure to read counts as no
// file, which leaves the operation to the online registry instead of stopping the run.
bool TBankWhiteListChecker::HasFlatFile(const QDate& day, std::map<QDate, bool>& known) const
{
    if (!FWhiteList)
        return false;
    if (const auto it = known.find(day); it != known.end())
        return it->second;
    bool has = false;
    try {
        has = FWhiteList->HasData(day);
    } catch (...) {
        has = false;
    }
    known.emplace(day, has);
    return has;
}

// Asks the file up to twice: for the tax number with the account, then for the tax number alone.
// If neither settles the matter, the status stays bwsNone and the note on the file is kept for
// later steps. Call it after HasFlatFile has said yes, which also ensures that the white list
// service is set.
void TBankWhiteListChecker::CheckFlatFile(const TStoredBankOperation& operation, TPending& pending,
                                          QList<TWhiteListCheck>& checks)
{
    const QDate day = OperationDay(operation);
    const QString reference = operation.Description().left(100);
    QString error;
    pending.Source = ccsWhiteListFile;
    if (IsNrbDigits(pending.Account)) {
        try {
            // The result is added to the list even if it decides nothing, so a lookup that was
            // made is also saved. If the lookup raises, nothing is added.
            checks << FWhiteList->Lookup(pending.Info.TaxId, pending.Account, day, reference);
            const TWhiteListCheck& check = checks.last();
            // The evidence is the row's number, known once the row is stored.
            pending.CheckIndex = int(checks.size()) - 1;
            pending.Info.CheckedAt = check.CheckedAt;
            if (check.IsOnList()) {
                pending.Info.Status = bwsListed;
                // A match through a mask is named in the message, because the account itself is
                // then not what stands on the list.
                if (check.HasMask())
                    pending.Info.Message = QStringLiteral("rachunek wirtualny (maska ") + check.Mask + u')';
                return;
            }
        } catch (const EWhiteListError& e) {
            error = e.Message();
        }
    }
    try {
        // With an empty account the question is about the taxpayer alone. An active one means that
        // the account is missing from the list; an exempt one means that the missing account has
        // no consequence. Other outcomes leave the question open.
        checks << FWhiteList->Lookup(pending.Info.TaxId, QString(), day, reference);
        const TWhiteListCheck& check = checks.last();
        if (check.Outcome == wlrActive || check.Outcome == wlrExempt) {
            if (check.Outcome == wlrActive) {
                pending.Info.Status = bwsNotListed;
                pending.Info.Message = NotOnListText(day);
            } else {
                pending.Info.Status = bwsNotActive;
                pending.Info.Message = QStringLiteral("podatnik VAT zwolniony - sankcja nie dotyczy");
                pending.VatStatus = vsExempt;
            }
            pending.CheckIndex = int(checks.size()) - 1;
            pending.Info.CheckedAt = check.CheckedAt;
            return;
        }
    } catch (const EWhiteListError& e) {
        error = (error + u' ' + e.Message()).trimmed();
    }
    pending.FileNote = QStringLiteral("rachunku nie ma w pliku płaskim z dnia ") + DayText(day);
    if (!error.isEmpty())
        pending.FileNote += QStringLiteral(" (") + error + u')';
}

// Gives a status to each entry that still has none and leaves the others alone. The registry must
// be set; Prepare makes sure of it.
void TBankWhiteListChecker::CheckOnline(const TStoredBankOperations& operations, QList<TPending>& pendings)
{
    std::map<QDate, QList<int>> days; // pending positions by day, in their order
    for (int i = 0; i < pendings.size(); ++i)
        if (pendings[i].Info.Status == bwsNone)
            days[OperationDay(operations[pendings[i].Index])].append(i);
    for (const auto& [day, positions] : days) {
        QStringList nips;
        for (int i : positions)
            nips << pendings[i].Info.TaxId;
        QList<TNipLookup> answers;
        QString dayError;
        try {
            // One call covers the tax numbers of a whole day. If it fails, that day's entries
            // become unchecked and the next day is still tried.
            answers = FRegistry->LookupNips(nips, {nrVat}, day);
        } catch (const std::exception& e) {
            dayError = QStringLiteral("Wykaz VAT: ") + ErrorText(e);
        }
        for (int i : positions) {
            TPending& p = pendings[i];
            if (!dayError.isEmpty()) {
                p.Info.Status = bwsUnchecked;
                p.Info.Message = (p.FileNote + u' ' + dayError).trimmed().left(kMessageLength);
                continue;
            }
            p.Source = ccsVatApi;
            // Answers are matched by tax number, not by position, so their order and any gaps do
            // not matter.
            const int index = IndexOfNipLookup(answers, p.Info.TaxId);
            const TNipLookup* answer = index >= 0 ? &answers[index] : nullptr;
            if (!answer || !answer->VatError.isEmpty() || !answer->VatChecked) {
                // Said after the file note, as for a failed day, so the user sees both reasons.
                const QString error = QStringLiteral("Wykaz VAT: ")
                                      + (answer && !answer->VatError.isEmpty() ? answer->VatError
                                                                               : QStringLiteral("brak odpowiedzi"));
                p.Info.Status = bwsUnchecked;
                p.Info.Message = (p.FileNote + u' ' + error).trimmed().left(kMessageLength);
                continue;
            }
            const TVatWhiteListEntry& entry = answer->Vat;
            p.Info.Evidence = entry.RequestId;
            // The evidence is now the registry's request id. Clearing the index keeps Write from
            // replacing it with the number of the earlier flat file check.
            p.CheckIndex = -1;
            p.Info.CheckedAt = entry.RequestDateTime.isValid() ? entry.RequestDateTime : CurrentTime();
            // The order of these branches matters. An account that is found is listed whatever the
            // taxpayer's status. For an active taxpayer with virtual accounts a missing account
            // proves nothing, as it may match a mask, so this is tested before the account is
            // called not listed.
            if (entry.Found && entry.HasAccount(p.Account)) {
                p.Info.Status = bwsListed;
            } else if (entry.Found && entry.Status == vlsActive && entry.HasVirtualAccounts) {
                p.Info.Status = bwsUnchecked;
                p.Info.Message =
                    QStringLiteral("odbiorca ma rachunki wirtualne - sprawdź rachunek w pliku płaskim MF (biała lista)");
            } else if (entry.Found && entry.Status == vlsActive) {
                p.Info.Status = bwsNotListed;
                p.Info.Message = NotOnListText(day);
            } else {
                // Covers a taxpayer who is not active as well as one not found at all, who takes
                // the "not found" text.
                p.Info.Status = bwsNotActive;
                p.Info.Message = VatPayerStatusText(entry.Found ? entry.Status : vlsNotFound)
                                 + QStringLiteral(" - sankcja nie dotyczy");
                p.VatStatus = entry.Found && entry.Status == vlsExempt ? vsExempt : vsNotRegistered;
            }
            if (p.Name.isEmpty())
                p.Name = entry.Name;
        }
    }
}

void TBankWhiteListChecker::RecordHistory(const TStoredBankOperation& operation, const TPending& pending,
                                          QStringList& errors)
{
    const TBankWhiteListStatus status = pending.Info.Status;
    if (!FHistory || !IsDecided(status))
        return;
    TContractorCheck check;
    check.ContractorId = pending.ContractorId;
    check.TaxId = pending.Info.TaxId;
    check.Name = !pending.Name.isEmpty() ? pending.Name : operation.Operation.CounterpartyName;
    check.CheckedAt = pending.Info.CheckedAt;
    check.Source = pending.Source;
    // Each verdict fills just the part it established. A taxpayer who is not active is recorded
    // with a VAT status and no account; a listed or missing account is recorded with the account
    // status and the VAT status as not checked.
    check.Account = status == bwsNotActive ? QString() : pending.Account;
    check.AccountStatus = status == bwsListed ? wlListed : status == bwsNotListed ? wlNotListed : wlNotChecked;
    check.VatStatus = status == bwsNotActive ? pending.VatStatus : vsNotChecked;
    check.RequestId = pending.Info.Evidence;
    check.User = pending.Info.CheckedBy;
    check.DocumentKind = QStringLiteral("WYCIAG");
    check.DocumentId = operation.Id;
    check.Document = operation.Description();
    try {
        FHistory->Add({check});
    } catch (const std::exception& e) {
        // A failed history entry does not raise, but its text ends up in the run's errors, and
        // that makes Save give up the single transaction.
        errors << QStringLiteral("Historia sprawdzeń: ") + ErrorText(e);
    }
}

TBankWhiteListRun TBankWhiteListChecker::Check(const TStoredBankOperations& items, const QString& user,
                                               bool onlyPending)
{
    // The run keeps the day's flat file open and answers a pair once; the
    // checks' rows wait for the save below.
    const TWhiteListBatch batch(FWhiteList);
    QList<TPending> pendings;
    QList<TWhiteListCheck> checks;
    try {
        Prepare(items, user, onlyPending, pendings, checks);
    } catch (...) {
        // What a check stores for itself stays stored when the run stops.
        for (TWhiteListCheck& check : checks) {
            // The first failure to save ends this loop quietly. The exception that stopped the run
            // is the one passed on below.
            try {
                FWhiteList->SaveCheck(check);
                FWhiteList->LogCheck(check);
            } catch (...) {
                break;
            }
        }
        throw;
    }
    return Save(items, pendings, checks);
}

// Decides each operation in passes: value and tax number, then the flat file, then the online
// registry for what is still open, and last a fallback for what no source answered. Afterwards no
// entry has the status bwsNone.
void TBankWhiteListChecker::Prepare(const TStoredBankOperations& items, const QString& user, bool onlyPending,
                                    QList<TPending>& pendings, QList<TWhiteListCheck>& checks)
{
    std::map<QDate, bool> flatFiles;
    const QDateTime now = CurrentTime();
    for (int index = 0; index < items.size(); ++index) {
        const TStoredBankOperation& operation = items[index];
        if (!IsExpense(operation))
            continue;
        const TBankWhiteListStatus stored = operation.WhiteList.Status;
        // A run over pending operations skips those with an answer or below the limit. Those
        // without a tax number or left unchecked are tried again, since an invoice, a contractor
        // card or a new file may have appeared since.
        if (onlyPending && (IsDecided(stored) || stored == bwsBelowLimit))
            continue;
        TPending p;
        p.Index = index;
        // Starts from the stored check and clears its result, so an old message or evidence cannot
        // survive under a new status.
        p.Info = operation.WhiteList;
        p.Info.Status = bwsNone;
        p.Info.Evidence.clear();
        p.Info.Message.clear();
        p.Info.CheckedAt = now;
        p.Info.CheckedBy = user;
        p.Name = operation.Operation.CounterpartyName.trimmed();
        bool rateKnown = false;
        QString invoiceNip;
        p.Info.Value = TransactionValue(operation, rateKnown, invoiceNip);
        if (rateKnown && p.Info.Value <= BankWhiteListLimit()) {
            // Being below the limit is stored when it is not plain from the amount: for a foreign
            // currency, for an operation with a document, or to replace an earlier status. A small
            // PLN transfer with none of these gets no entry.
            if (operation.CurrencyOrPln() != QLatin1String("PLN") || operation.DocumentId != 0 || stored != bwsNone) {
                p.Info.Status = bwsBelowLimit;
                p.Info.Message = Format(QStringLiteral("wartość transakcji %s zł"), FormatAmountPl(p.Info.Value));
                pendings << p;
            }
            continue;
        }
        p.NoRate = !rateKnown;
        p.Account = NormalizeBankAccountNumber(operation.Operation.CounterpartyAccount);
        // The sources of the tax number in order of preference: the settled invoice, the number
        // given in the split payment, and the contractor who owns the account. The next is tried
        // when the one before has no valid number.
        QString nip = invoiceNip;
        if (!IsValidRegistryNip(nip))
            nip = RegistryNipDigits(operation.Operation.SplitTaxId);
        if (!IsValidRegistryNip(nip))
            nip = AccountOwner(p.Account, p.ContractorId);
        if (!IsValidRegistryNip(nip)) {
            p.Info.Status = bwsNoTaxId;
            p.Info.TaxId.clear();
            p.Info.Message = QStringLiteral(
                "brak NIP-u odbiorcy - rozlicz z fakturą zakupu albo dopisz rachunek do kontrahenta w kartotece");
        } else {
            p.Info.TaxId = nip;
            // Without an account there is nothing to compare with the list, so the entry is closed
            // here and goes to neither source.
            if (p.Account.isEmpty()) {
                p.Info.Status = bwsUnchecked;
                p.Info.Message = QStringLiteral("brak rachunku odbiorcy w wyciągu");
            } else if (HasFlatFile(OperationDay(operation), flatFiles)) {
                CheckFlatFile(operation, p, checks);
            }
        }
        pendings << p;
    }

    if (FRegistry)
        for (const TPending& p : pendings)
            if (p.Info.Status == bwsNone) {
                // One open entry is enough to start it. CheckOnline itself goes through the whole
                // list, so the loop ends after a single call.
                CheckOnline(items, pendings);
                break;
            }
    for (TPending& p : pendings) {
        if (p.Info.Status != bwsNone)
            continue;
        // Reached without a registry service, as CheckOnline would have given a status. An entry
        // with a file note was looked for in the file, so it is reported as not listed with the
        // taxpayer's status open; one without a note had no file for its day.
        if (!p.FileNote.isEmpty()) {
            p.Info.Status = bwsNotListed;
            p.Info.Message = p.FileNote + QStringLiteral(" (status podatnika nieustalony - sprawdź w API Wykazu VAT)");
        } else {
            p.Info.Status = bwsUnchecked;
            p.Info.Message = Format(QStringLiteral("brak pliku płaskiego MF z dnia %s i dostępu do API Wykazu VAT"),
                                    DayText(OperationDay(items[p.Index])));
        }
    }

    for (TPending& p : pendings) {
        // The limit could not be applied without a rate, and the message says so after the
        // verdict.
        if (p.NoRate) {
            const QString note = QStringLiteral("brak kursu NBP - sprawdzono bez progu");
            p.Info.Message = p.Info.Message.isEmpty() ? note : p.Info.Message + QStringLiteral("; ") + note;
        }
        p.Info.Message = p.Info.Message.left(kMessageLength);
    }
}

// Tells whether one transaction on the statements' connection would cover everything to be saved.
// The connections are compared by address. The white list matters just when there are checks to
// store, and the history when it is set.
bool TBankWhiteListChecker::OneConnection(const QList<TWhiteListCheck>& checks) const
{
    TDbConnection& connection = FStatements->Connection();
    if (!checks.isEmpty() && (!FWhiteList || &FWhiteList->Repository()->Connection() != &connection))
        return false;
    return !FHistory || &FHistory->Connection() == &connection;
}

TBankWhiteListRun TBankWhiteListChecker::Save(const TStoredBankOperations& items, QList<TPending>& pendings,
                                              QList<TWhiteListCheck>& checks)
{
    TDbConnection& connection = FStatements->Connection();
    // A commit for each row made a long run wait on the disk. When the run
    // owns the whole save it stores it in one transaction; at any failure it
    // is undone and stored again row by row, so each failure is told as it
    // was and nothing saved before it is lost.
    if (!connection.InTransaction() && OneConnection(checks)) {
        bool committed = false;
        TBankWhiteListRun run;
        {
            // The inner block sets the transaction's lifetime: leaving it without a commit rolls
            // back, and that must be over before the rows are written again below.
            TDbTransaction transaction(connection);
            try {
                run = Write(items, pendings, checks, false);
                // A failed statement may already have ended the transaction on the connection, so
                // it must still be open as well as free of errors before the commit.
                if (run.Errors.isEmpty() && connection.InTransaction()) {
                    transaction.Commit();
                    committed = true;
                }
            } catch (const std::exception&) {
                committed = false;
            }
        }
        if (committed) {
            // The log is written after the commit, so it holds no lines for checks that were
            // rolled back.
            if (!checks.isEmpty())
                FWhiteList->LogChecks(checks);
            return run;
        }
        // The ids given in the undone transaction no longer belong to any row. Write skips checks
        // that have an id, so without this reset they would not be stored again.
        for (TWhiteListCheck& check : checks)
            check.Id = 0;
    }
    return Write(items, pendings, checks, true);
}

// Stores the checks first and the operations after them, because an operation's evidence is the
// number of its check's row. With logChecks false it runs inside the transaction of Save and stops
// at the first error; with true each row stands on its own and the loop goes on.
TBankWhiteListRun TBankWhiteListChecker::Write(const TStoredBankOperations& items, QList<TPending>& pendings,
                                               QList<TWhiteListCheck>& checks, bool logChecks)
{
    // The lines of the rows stored here, in one write once the rows are in.
    QList<TWhiteListCheck> stored;
    try {
        for (TWhiteListCheck& check : checks) {
            if (check.Id != 0)
                continue;
            FWhiteList->SaveCheck(check);
            // Copied after the save so that the log line carries the row's id.
            stored << check;
        }
    } catch (...) {
        // The checks saved before the failure stay stored in this mode, so their lines are logged
        // before the exception goes on.
        if (logChecks && !stored.isEmpty())
            FWhiteList->LogChecks(stored);
        throw;
    }
    if (logChecks && !stored.isEmpty())
        FWhiteList->LogChecks(stored);
    TBankWhiteListRun run;
    QStringList errors;
    for (TPending& p : pendings) {
        const TStoredBankOperation& operation = items[p.Index];
        if (p.CheckIndex >= 0)
            p.Info.Evidence = TContractorRegistry::WhiteListEvidence(checks[p.CheckIndex]);
        try {
            FStatements->SaveWhiteList(operation.Id, p.Info);
        } catch (const std::exception& e) {
            errors << ErrorText(e);
            if (!logChecks)
                break;
            continue;
        }
        RecordHistory(operation, p, errors);
        // A failure may have ended the transaction; what runs after it would
        // be stored on its own and then once more.
        if (!logChecks && !errors.isEmpty())
            break;
        // Counts the operations whose verdict was stored; in the row by row mode a failed history
        // entry does not take one out of the count. Entries below the limit fall to the default
        // branch and are not counted.
        switch (p.Info.Status) {
        case bwsListed: ++run.Listed; ++run.Checked; break;
        case bwsNotListed: ++run.NotListed; ++run.Checked; break;
        case bwsNotActive: ++run.NotActive; ++run.Checked; break;
        case bwsNoTaxId:
        case bwsUnchecked: ++run.Unchecked; break;
        default: break;
        }
    }
    run.Errors = errors.join(u' ');
    return run;
}

} // namespace vendaro
