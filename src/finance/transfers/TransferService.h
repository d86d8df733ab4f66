#pragma once
// The one place where transfers change state. The session creates one service
// over its transfer repository and its white-list service, and it lives as long
// as the session. Transfers go draft -> approved -> exported, or cancelled;
// saving puts a transfer back to draft. Above 15 000,00 zł the recipient's
// account is checked against the VAT white list (when today's data is there),
// and an export warns about accounts not found listed today.
#include "finance/transfers/Transfer.h"
#include "finance/transfers/TransferFileFormat.h"
#include "finance/transfers/TransferRepository.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <functional>

namespace vendaro {

class TTransferRepository;
class TWhiteListService;

// The outcome of an export to a file.
struct TTransferExportResult {
    bool Executed = false;       // the file was written and the export recorded
    TTransferExport ExportInfo;  // valid when executed
    TTransferTexts Warnings;     // white-list warnings of the chosen transfers
    QString Error;               // why the export failed

    bool Succeeded() const { return Executed && Error.isEmpty(); }
    bool NeedsConfirmation() const { return !Executed && Error.isEmpty() && !Warnings.isEmpty(); }
    // One line for the status bar and the log.
    QString Describe() const;
};

class TTransferService {
public:
    using TClock = std::function<QDateTime()>;

    // Neither is owned. A missing repository raises EArgumentNilError; the
    // white-list service may be absent (every caller tests it).
    TTransferService(TTransferRepository* repository, TWhiteListService* whiteList);
    TTransferService(const TTransferService&) = delete;
    TTransferService& operator=(const TTransferService&) = delete;

    TTransferRepository* Repository() const { return FRepository; }
    void SetRepository(TTransferRepository* repository) { FRepository = repository; }
    TWhiteListService* WhiteList() const { return FWhiteList; }
    void SetWhiteList(TWhiteListService* whiteList) { FWhiteList = whiteList; }
    // Empty: the program's clock.
    const TClock& Clock() const { return FClock; }
    void SetClock(TClock clock) { FClock = std::move(clock); }
    // The login written into exports and the log.
    const QString& CurrentUser() const { return FCurrentUser; }
    void SetCurrentUser(const QString& login) { FCurrentUser = login; }

    QDateTime CurrentTime() const;
    QDate Today() const;

    // A new draft of the company for today, from its default PLN account when it has one.
    TTransfer NewTransfer(int companyId);
    // Validates, stores as a draft and checks the white list when it can; the
    // record receives the stored state with its Id. ETransferError on refusal.
    void Save(TTransfer& transfer);
    // Each refuses a transfer of another company than `companyId`.
    void Approve(int companyId, int id);
    void Cancel(int companyId, int id);
    void Delete(int companyId, int id);

    // The white-list service is there and has today's data.
    bool CanCheckWhiteList() const;
    // True when the check was made; the transfer takes the outcome (and stores
    // it when it has an Id). `message` says what happened either way.
    bool CheckWhiteList(TTransfer& transfer, QString& message);
    TTransferTexts ExportWarnings(const TTransfers& transfers) const;
    // Writes the approved transfers into a bank file and records the export,
    // all or nothing. With warnings and `acceptWarnings` false nothing is
    // written: the result asks for confirmation.
    TTransferExportResult ExportToFile(int companyId, const QList<int>& ids, int formatId, const QString& fileName,
                                       bool acceptWarnings);
    // Why the chosen transfers cannot be exported in the format (empty when
    // they can): the export's own checks that need no file, so that a window
    // refuses before it asks for the file name.
    QString ExportRefusal(int companyId, const QList<int>& ids, int formatId);
    // The file text of a format (saved or not) over the sample data, or over
    // the chosen transfers of the company when ids are given.
    QString Preview(const TTransferFileFormat& format, int companyId, const QList<int>& ids);

private:
    TTransfers LoadTransfers(int companyId, const QList<int>& ids);
    TTransfer StoredOfCompany(int companyId, int id, const QString& missingMessage);
    // The transfers of an export, checked; raises ETransferError with the reason.
    TTransfers ExportableTransfers(int companyId, const QList<int>& ids, int formatId, TTransferFileFormat& format);
    void RunExport(int companyId, const QList<int>& ids, int formatId, const QString& fileName, bool acceptWarnings,
                   TTransferExportResult& result);

    TTransferRepository* FRepository;
    TWhiteListService* FWhiteList;
    TClock FClock;
    QString FCurrentUser;
};

} // namespace vendaro
