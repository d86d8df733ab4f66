/*
 * Moves transfers through draft, approval, export and cancellation, and turns approved ones into a
 * bank file. State changes start from the stored row, not from the caller's copy, and check that
 * the row belongs to the given company. White-list outcomes are kept on the transfer, refreshed on
 * saving and before an export, and turned into warnings that the user must accept. An export joins
 * a database transaction with a file swap: the run is recorded first to get its number, the file
 * is built beside its target, and it takes its final name just before the commit.
 */
#include "finance/transfers/TransferService.h"

#include "base/Clock.h"
#include "base/Exceptions.h"
#include "base/Format.h"
#include "core/Logger.h"
#include "masterdata/whitelist/WhiteList.h"
#include "masterdata/whitelist/WhiteListService.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbTransaction.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QTemporaryFile>

#include <algorithm>
#include <memory>

namespace vendaro {

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

// The file could not be created, written or put in place.
VENDARO_EXCEPTION(ETransferFileError, Exception);

// The check counts only on its own calendar day: an account found listed yesterday at 23:50 no
// longer passes today at 0:10, and neither does a listed status without a valid date.
bool ListedToday(const TTransfer& t, const QDate& today)
{
    return t.WhiteListStatus == twsListed && t.WhiteListDate.isValid() && t.WhiteListDate.date() == today;
}

// The export file put in place only once the database work is done: the bytes
// go to a temporary file beside the target; an earlier file of that name is
// moved aside and comes back if anything fails before the commit.
class TExportFile {
public:
    // The path is made absolute at once, so a later change of the working directory cannot send
    // the swap or the undo to another folder.
    explicit TExportFile(const QString& fileName) : FFileName(QFileInfo(fileName).absoluteFilePath()) {}
    ~TExportFile() { Undo(); }

    void Write(const QByteArray& bytes)
    {
        const QFileInfo info(FFileName);
        if (info.isDir())
            throw ETransferFileError(Format(S("%s jest folderem."), FFileName));
        const QString folder = info.absolutePath();
        if (!QDir().mkpath(folder))
            throw ETransferFileError(Format(S("nie można utworzyć folderu %s."), QDir::toNativeSeparators(folder)));
        // The temporary file sits in the target's folder so that Swap can rename it within one
        // file system. Until Swap succeeds it removes itself when FTemp is released.
        FTemp = std::make_unique<QTemporaryFile>(folder + QStringLiteral("/.przelewy-XXXXXX.tmp"));
        if (!FTemp->open())
            throw ETransferFileError(FTemp->errorString());
        // The flush is tested too, because a full disk may show up only when buffered bytes are
        // written out.
        if (FTemp->write(bytes) != bytes.size() || !FTemp->flush())
            throw ETransferFileError(FTemp->errorString());
        FTemp->close();
    }

    // Puts the written file under its name, keeping an earlier one aside.
    void Swap()
    {
        if (QFileInfo::exists(FFileName)) {
            // QTemporaryFile serves here only to find a free name for the earlier file.
            QTemporaryFile aside(FFileName + QStringLiteral(".poprzedni-XXXXXX"));
            if (!aside.open())
                throw ETransferFileError(aside.errorString());
            FAside = aside.fileName();
            aside.close();
            // With automatic removal left on, the destructor of `aside` would delete whatever
            // bears that name, which by then is the earlier export.
            aside.setAutoRemove(false);
            // The empty placeholder has to go first, since QFile::rename does not overwrite an
            // existing file.
            QFile::remove(FAside);
            if (!QFile::rename(FFileName, FAside)) {
                // Nothing was moved, so Undo must not try to bring a file back.
                FAside.clear();
                throw ETransferFileError(Format(S("nie można zastąpić pliku %s."), FFileName));
            }
        }
        if (!FTemp->rename(FFileName))
            throw ETransferFileError(FTemp->errorString());
        // From here the file bears the target name and must outlive FTemp; FSwapped takes over and
        // tells Undo to remove it if the commit fails.
        FTemp->setAutoRemove(false);
        FSwapped = true;
    }

    // Call it only after the database commit: it deletes the earlier file, and after that there is
    // no way back. FDone then turns the destructor's Undo into a no-op.
    void Commit()
    {
        if (!FAside.isEmpty())
            QFile::remove(FAside);
        FAside.clear();
        FSwapped = false;
        FTemp.reset();
        FDone = true;
    }

private:
    // Runs from the destructor, so it ignores failures instead of throwing. The new file is
    // removed before the earlier one is renamed back, because the rename needs the name to be
    // free.
    void Undo()
    {
        if (FDone)
            return;
        if (FSwapped)
            QFile::remove(FFileName);
        if (!FAside.isEmpty())
            QFile::rename(FAside, FFileName);
        FTemp.reset(); // removes a temporary file not yet put in place
    }

    QString FFileName;
    std::unique_ptr<QTemporaryFile> FTemp;
    // Path of the earlier file while it is moved aside; empty when there was none or it is already
    // dealt with.
    QString FAside;
    bool FSwapped = false;
    bool FDone = false;
};

} // namespace

// The order of the tests matters: an error wins over everything, and a pending confirmation is
// reported before the plain "nothing done" text.
QString TTransferExportResult::Describe() const
{
    if (!Error.isEmpty())
        return S("Przelewy: ") + Error;
    if (NeedsConfirmation())
        return S("Przelewy: eksport wymaga potwierdzenia - ") + JoinTransferTexts(Warnings);
    if (Executed)
        return Format(S("Przelewy: zapisano plik %s (%s) - przelewów %d, suma %s PLN."),
                      QFileInfo(ExportInfo.FileName).fileName(), ExportInfo.FormatName, ExportInfo.Count,
                      FormatTransferAmount(ExportInfo.Total));
    return S("Przelewy: nie wykonano eksportu.");
}

TTransferService::TTransferService(TTransferRepository* repository, TWhiteListService* whiteList)
    : FRepository(repository), FWhiteList(whiteList)
{
    if (!repository)
        throw EArgumentNilError(QStringLiteral("Usługa przelewów wymaga repozytorium."));
}

QDateTime TTransferService::CurrentTime() const { return FClock ? FClock() : vendaro::Clock::Now(); }

QDate TTransferService::Today() const { return CurrentTime().date(); }

// Nothing is stored yet. Without a default PLN account the draft comes back with no payer account
// filled in, and Save refuses it until an active account is chosen.
TTransfer TTransferService::NewTransfer(int companyId)
{
    TTransfer t = TTransfer::MakeNew(companyId, Today());
    TCompanyBankAccount account;
    if (FRepository->DefaultAccount(companyId, QStringLiteral("PLN"), account)) {
        t.CompanyAccountId = account.Id;
        t.PayerAccount = account.AccountNumber;
    }
    return t;
}

// Works on a normalised copy, so the caller's record stays as it was when any check throws. The
// stored row supplies the fields a user may not change, and the account row supplies the payer's
// number.
void TTransferService::Save(TTransfer& transfer)
{
    TTransfer t = NormalizeTransfer(transfer);
    TTransfer stored;
    const bool isNew = t.Id == 0;
    if (!isNew) {
        if (!FRepository->FindTransfer(t.Id, stored))
            throw ETransferError(S("Nie znaleziono przelewu do zmiany."));
        if (!stored.CanEdit())
            throw ETransferError(Format(S("Przelewu w stanie \"%s\" nie można zmieniać."),
                                        TransferStatusText(stored.Status)));
        if (stored.CompanyId != t.CompanyId)
            throw ETransferError(S("Przelew należy do innej firmy."));
        // These come from the database whatever the caller's record says, so an edit cannot
        // rewrite the author or detach the transfer from its export.
        t.CreatedBy = stored.CreatedBy;
        t.CreatedAt = stored.CreatedAt;
        t.ExportId = stored.ExportId;
    } else {
        t.CreatedBy = FCurrentUser;
    }
    // Applies to edits as well: a changed transfer has to be approved again before it can be
    // exported.
    t.Status = tsDraft;

    TCompanyBankAccount account;
    if (!FRepository->FindAccount(t.CompanyAccountId, account) || account.CompanyId != t.CompanyId || !account.Active)
        throw ETransferError(S("Wybierz aktywny rachunek firmy, z którego ma być wykonany przelew."));
    // Copied before validation, so the number that is validated and stored is the chosen account's
    // and not one typed into the record.
    t.PayerAccount = account.AccountNumber;

    const TTransferValidationResult validation = ValidateTransfer(t);
    if (!validation.IsValid())
        throw ETransferError(validation.Message);

    const bool required = t.RequiresWhiteList();
    if (!required) {
        t.WhiteListStatus = twsNotRequired;
        t.WhiteListDate = QDateTime();
        t.WhiteListEvidence.clear();
    } else if (!isNew && stored.RecipientAccount == t.RecipientAccount && stored.RecipientNip == t.RecipientNip
               && stored.RequiresWhiteList()) {
        // An earlier outcome holds only for the same account and NIP. Changing the title of a 20
        // 000 zł transfer keeps it, while a new account number, or an amount raised from 10 000 to
        // 20 000 zł, leads to twsNotChecked below.
        t.WhiteListStatus = stored.WhiteListStatus;
        t.WhiteListDate = stored.WhiteListDate;
        t.WhiteListEvidence = stored.WhiteListEvidence;
    } else {
        t.WhiteListStatus = twsNotChecked;
        t.WhiteListDate = QDateTime();
        t.WhiteListEvidence.clear();
    }

    FRepository->SaveTransfer(t);

    // This follows SaveTransfer because CheckWhiteList stores its outcome by the transfer's Id,
    // which a new transfer gets only on saving.
    if (required && t.WhiteListStatus == twsNotChecked && CanCheckWhiteList()) {
        QString message; // the outcome is stored; the message is for interactive checks
        CheckWhiteList(t, message);
    }
    transfer = t;
}

// The common entry of Approve and Cancel: reads the current row and refuses one of another
// company, so an id alone is not enough to change a transfer.
TTransfer TTransferService::StoredOfCompany(int companyId, int id, const QString& missingMessage)
{
    TTransfer t;
    if (!FRepository->FindTransfer(id, t))
        throw ETransferError(missingMessage);
    if (t.CompanyId != companyId)
        throw ETransferError(S("Przelew należy do innej firmy."));
    return t;
}

void TTransferService::Approve(int companyId, int id)
{
    const TTransfer t = StoredOfCompany(companyId, id, S("Nie znaleziono przelewu."));
    if (t.Status != tsDraft)
        throw ETransferError(Format(S("Zatwierdzić można tylko przelew roboczy (przelew jest w stanie \"%s\")."),
                                    TransferStatusText(t.Status)));
    // Validated again although Save did so, because the repository stores transfers without
    // validating them.
    const TTransferValidationResult validation = ValidateTransfer(t);
    if (!validation.IsValid())
        throw ETransferError(t.Describe() + S(": ") + validation.Message);
    FRepository->SetTransferStatus(id, tsApproved, 0);
}

// Every state but cancelled may be cancelled, exported included; a second call does nothing and
// logs nothing.
void TTransferService::Cancel(int companyId, int id)
{
    const TTransfer t = StoredOfCompany(companyId, id, S("Nie znaleziono przelewu."));
    if (t.Status == tsCancelled)
        return;
    // The 0 keeps the stored export id. A transfer exported in run 7 and then cancelled still
    // carries 7, and so Delete goes on refusing it.
    FRepository->SetTransferStatus(id, tsCancelled, 0);
    LogInfo(Format(S("Anulowano przelew %s (stan był: %s)%s."), t.Describe(), TransferStatusText(t.Status),
                   FCurrentUser.isEmpty() ? QString() : S(", użytkownik ") + FCurrentUser));
}

// A row that is already gone counts as deleted and raises no error, unlike in Approve and Cancel.
void TTransferService::Delete(int companyId, int id)
{
    TTransfer t;
    if (!FRepository->FindTransfer(id, t))
        return;
    if (t.CompanyId != companyId)
        throw ETransferError(S("Przelew należy do innej firmy."));
    if (t.Status == tsExported || t.ExportId != 0)
        throw ETransferError(S("Przelewu wyeksportowanego do pliku nie można usunąć - można go anulować."));
    FRepository->DeleteTransfer(id);
}

bool TTransferService::CanCheckWhiteList() const { return FWhiteList && FWhiteList->HasData(Today()); }

// When the NIP is unusable, the service is absent or the check fails, the white-list fields keep
// their previous values and only `message` tells why. A transfer that needs no check is marked so
// in the record alone, without a write to the database.
bool TTransferService::CheckWhiteList(TTransfer& transfer, QString& message)
{
    message.clear();
    if (!transfer.RequiresWhiteList()) {
        transfer.WhiteListStatus = twsNotRequired;
        message = S("Przelew nie wymaga sprawdzenia białej listy (kwota do 15 000 zł lub przelew podatkowy).");
        return false;
    }
    if (!IsValidWhiteListNip(WhiteListNip(transfer.RecipientNip))) {
        message = S("Podaj NIP odbiorcy - sprawdzenie rachunku na białej liście wymaga NIP.");
        return false;
    }
    if (!FWhiteList) {
        message = S("Sprawdzanie białej listy nie jest dostępne w tym programie.");
        return false;
    }
    TWhiteListCheck check;
    try {
        check = FWhiteList->Check(transfer.RecipientNip, transfer.RecipientAccount, Today(),
                                  transfer.Id != 0 ? S("Przelew nr ") + QString::number(transfer.Id)
                                                   : S("Przelew"));
    } catch (const EWhiteListError& e) {
        message = e.Message();
        return false;
    }
    transfer.WhiteListStatus = check.IsOnList() ? twsListed : twsNotListed;
    transfer.WhiteListDate = check.CheckedAt;
    // The evidence names the date of the data used and the number of the check, so the outcome can
    // be traced later.
    transfer.WhiteListEvidence =
        Format(S("Plik płaski %s nr %d"), check.FileDate.toString(QStringLiteral("yyyy-MM-dd")), check.Id);
    message = WhiteListCheckText(check);
    // A transfer without an Id has no row yet; its outcome stays in the record.
    if (transfer.Id != 0)
        FRepository->SetWhiteList(transfer.Id, transfer.WhiteListStatus, transfer.WhiteListDate,
                                  transfer.WhiteListEvidence);
    return true;
}

// Gives at most one warning per transfer. A negative outcome is reported whatever its date;
// otherwise a missing check or one from an earlier day is.
TTransferTexts TTransferService::ExportWarnings(const TTransfers& transfers) const
{
    const QDate today = Today();
    TTransferTexts warnings;
    for (const TTransfer& t : transfers) {
        if (!t.RequiresWhiteList())
            continue;
        if (t.WhiteListStatus == twsNotListed)
            warnings << Format(S("%s: rachunek odbiorcy nie jest na białej liście. Zapłata powyżej 15 000 zł na "
                                 "taki rachunek oznacza brak kosztu podatkowego i odpowiedzialność solidarną za VAT - "
                                 "chyba że w ciągu 7 dni od zlecenia przelewu złożysz zawiadomienie ZAW-NR do "
                                 "urzędu skarbowego."),
                               t.Describe());
        else if (!ListedToday(t, today))
            warnings << Format(S("%s: rachunek odbiorcy nie został sprawdzony na białej liście w dniu zlecenia "
                                 "przelewu (dziś)."),
                               t.Describe());
    }
    return warnings;
}

// The repository returns the rows in no fixed order, so they are looked up by id and then sorted
// by execution date and id. Ids 4 (15 March), 9 and 7 (both 14 March) come out as 7, 9, 4,
// whatever order the window passed.
TTransfers TTransferService::LoadTransfers(int companyId, const QList<int>& ids)
{
    const TTransfers found = FRepository->FindTransfers(ids);
    QHash<int, qsizetype> positions;
    positions.reserve(found.size());
    for (qsizetype i = 0; i < found.size(); ++i)
        positions.insert(found[i].Id, i);
    TTransfers transfers;
    transfers.reserve(ids.size());
    for (int id : ids) {
        const auto position = positions.constFind(id);
        // A missing row and one of another company get the same message, and one such id stops the
        // whole load.
        if (position == positions.constEnd() || found[*position].CompanyId != companyId)
            throw ETransferError(Format(S("Nie znaleziono przelewu (id %d) w wybranej firmie."), id));
        transfers << found[*position];
    }
    std::stable_sort(transfers.begin(), transfers.end(), [](const TTransfer& a, const TTransfer& b) {
        if (a.ExecutionDate != b.ExecutionDate)
            return a.ExecutionDate < b.ExecutionDate;
        return a.Id < b.Id;
    });
    return transfers;
}

// Does not touch the database beyond reading, so ExportRefusal can use it as a trial run and
// RunExport as its first step. A single transfer that is not approved or not valid refuses the
// whole set.
TTransfers TTransferService::ExportableTransfers(int companyId, const QList<int>& ids, int formatId,
                                                TTransferFileFormat& format)
{
    if (ids.isEmpty())
        throw ETransferError(S("Zaznacz przelewy do eksportu."));
    if (!FRepository->FindFormat(formatId, format) || !format.Active)
        throw ETransferError(S("Wybierz aktywny format pliku przelewów."));
    TTransfers transfers = LoadTransfers(companyId, ids);
    for (const TTransfer& t : transfers) {
        if (t.Status != tsApproved)
            throw ETransferError(Format(S("%s: eksportować można tylko przelewy \"do wysłania\" (przelew jest w "
                                          "stanie \"%s\")."),
                                        t.Describe(), TransferStatusText(t.Status)));
        const TTransferValidationResult validation = ValidateTransfer(t);
        if (!validation.IsValid())
            throw ETransferError(t.Describe() + S(": ") + validation.Message);
    }
    return transfers;
}

// Only ETransferError becomes a text; other exceptions, such as database errors, pass to the
// caller.
QString TTransferService::ExportRefusal(int companyId, const QList<int>& ids, int formatId)
{
    try {
        TTransferFileFormat format;
        ExportableTransfers(companyId, ids, formatId, format);
        return {};
    } catch (const ETransferError& e) {
        return e.Message();
    }
}

// Fills `result` step by step and throws on refusal. A return with warnings and without Executed
// means that confirmation is needed.
void TTransferService::RunExport(int companyId, const QList<int>& ids, int formatId, const QString& fileName,
                                 bool acceptWarnings, TTransferExportResult& result)
{
    if (ids.isEmpty())
        throw ETransferError(S("Zaznacz przelewy do eksportu."));
    if (fileName.trimmed().isEmpty())
        throw ETransferError(S("Podaj nazwę pliku."));
    TTransferFileFormat format;
    TTransfers transfers = ExportableTransfers(companyId, ids, formatId, format);
    const QDate today = Today();
    for (TTransfer& t : transfers) {
        // Outcomes are stored here, outside the export's transaction, and remain even if the user
        // then declines. When the export is repeated with the warnings accepted, accounts found
        // listed today are not checked again.
        if (t.RequiresWhiteList() && !ListedToday(t, today) && CanCheckWhiteList()) {
            QString message;
            CheckWhiteList(t, message); // takes and stores the outcome when the check was made
        }
    }

    result.Warnings = ExportWarnings(transfers);
    if (!result.Warnings.isEmpty() && !acceptWarnings)
        return;

    TTransferExport info;
    info.CompanyId = companyId;
    info.FormatId = format.Id;
    info.FormatName = format.Name;
    info.FileName = fileName;
    info.Count = transfers.size();
    info.Total = TransfersTotal(transfers);
    info.ExportedAt = CurrentTime();
    info.ExportedBy = FCurrentUser;

    TDbConnection& connection = FRepository->Connection();
    // The file object is declared after the transaction, so on an exception it is destroyed first
    // and puts the earlier file back before the transaction object goes.
    TDbTransaction transaction(connection);
    TExportFile file(fileName);
    // Has to come before the file is built, since both the file data and the transfers' rows take
    // the run's new Id.
    FRepository->AddExport(info);
    TTransferExportData data;
    data.Payer = FRepository->Payer(companyId);
    data.Transfers = transfers;
    data.FileDate = info.ExportedAt;
    data.ExportId = info.Id;
    file.Write(BuildTransferFile(format, data));
    QList<int> exported;
    exported.reserve(transfers.size());
    for (const TTransfer& t : transfers)
        exported << t.Id;
    FRepository->SetTransfersStatus(exported, tsExported, info.Id);
    // Left until every statement has succeeded, so a database error up to this point leaves the
    // target file untouched. If the commit below fails, the destructor undoes the swap.
    file.Swap();
    transaction.Commit();
    file.Commit();

    result.Executed = true;
    result.ExportInfo = info;
}

// Turns the expected failures into a text in the result; other exceptions pass through. File
// errors need their own handler because ETransferFileError does not derive from ETransferError.
TTransferExportResult TTransferService::ExportToFile(int companyId, const QList<int>& ids, int formatId,
                                                     const QString& fileName, bool acceptWarnings)
{
    TTransferExportResult result;
    try {
        RunExport(companyId, ids, formatId, fileName, acceptWarnings, result);
    } catch (const ETransferFormatError& e) {
        result.Error = S("Błąd formatu pliku: ") + e.Message();
    } catch (const ETransferFileError& e) {
        result.Error = S("Nie można zapisać pliku: ") + e.Message();
    } catch (const ETransferError& e) {
        result.Error = e.Message();
    }
    if (!result.Error.isEmpty()) {
        result.Executed = false;
        LogError(result.Describe());
    } else if (result.Executed) {
        // Accepted warnings and the login go into the log line, which leaves a trace of who
        // exported despite them. An export waiting for confirmation is not logged.
        QString line = result.Describe();
        if (!result.Warnings.isEmpty())
            line += S(" Zaakceptowane ostrzeżenia: ") + JoinTransferTexts(result.Warnings);
        if (!FCurrentUser.isEmpty())
            line += S(" Użytkownik ") + FCurrentUser + u'.';
        LogInfo(line);
    }
    return result;
}

// Without ids the sample data is rendered and the company is not used. With ids the transfers may
// be in any state, since only their existence and company are checked.
QString TTransferService::Preview(const TTransferFileFormat& format, int companyId, const QList<int>& ids)
{
    TTransferExportData data = SampleTransferExportData();
    if (!ids.isEmpty()) {
        data.Payer = FRepository->Payer(companyId);
        data.Transfers = LoadTransfers(companyId, ids);
        data.FileDate = CurrentTime();
        // No run is recorded for a preview, so there is no export number to show.
        data.ExportId = 0;
    }
    return RenderTransferFile(format, data);
}

} // namespace vendaro
