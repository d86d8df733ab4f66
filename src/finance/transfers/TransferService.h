#pragma once
// The one place where transfers change state. The session creates one service
// over its transfer repository and its white-list service, and it lives as long
// as the session. This unit holds the service object that the session and the
// main window keep (its repository, white list, clock and user); the workflow
// operations (new, save, approve, cancel, delete, white-list check, export)
// come with the export of transfers to bank files.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <functional>

namespace vendaro {

class TTransferRepository;
class TWhiteListService;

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

private:
    TTransferRepository* FRepository;
    TWhiteListService* FWhiteList;
    TClock FClock;
    QString FCurrentUser;
};

} // namespace vendaro
