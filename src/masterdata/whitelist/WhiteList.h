#pragma once
#include "base/Exceptions.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace vendaro {

// The vocabulary of the VAT white list kept from the ministry's daily flat
// file: outcomes, records, normalisation of NIP and NRB, the hash rule and the
// masks of virtual accounts.

enum TWhiteListResult { wlrActive, wlrExempt, wlrNotFound };
enum TWhiteListDownloadState { wdsRunning, wdsDownloaded, wdsError, wdsCancelled, wdsNotPublished };
enum TWhiteListStage { wlsDownload, wlsExtract, wlsSave };

VENDARO_EXCEPTION(EWhiteListError, Exception);
// No flat file for the requested day.
VENDARO_EXCEPTION(EWhiteListNoDataError, EWhiteListError);
// The user cancelled a download or its processing.
VENDARO_EXCEPTION(EWhiteListCancelled, EWhiteListError);

// One account check against the flat file of one day.
struct TWhiteListCheck {
    int Id = 0;
    QString Nip;
    QString AccountNumber;
    QDate FileDate;
    TWhiteListResult Outcome = wlrNotFound;
    QString Mask;
    QString Hash;
    QDateTime CheckedAt;
    QString CheckedBy;
    QString Reference;

    bool IsOnList() const { return Outcome == wlrActive || Outcome == wlrExempt; }
    bool HasMask() const { return !Mask.isEmpty(); }
};

// One flat file kept locally.
struct TWhiteListFileInfo {
    int Id = 0;
    QDate FileDate;
    int Transformations = 0;
    int ActiveCount = 0;
    int ExemptCount = 0;
    int MaskCount = 0;
    QString SourceHash;
    QDateTime DownloadedAt;
    QString DownloadedBy;
    QString Station;
};

// One download run.
struct TWhiteListDownloadSession {
    int Id = 0;
    QDate FileDate;
    QDateTime StartedAt;
    QDateTime FinishedAt;
    QString Station;
    QString UserName;
    TWhiteListDownloadState State = wdsRunning;
    QString Message;
};

struct TWhiteListProgress {
    TWhiteListStage Stage = wlsDownload;
    qint64 Done = 0;
    qint64 Total = 0;

    // -1 without a total, else the rounded share (halves to even), at most 100.
    int Percent() const;
    QString Text() const;
};

// Receives the progress; setting `cancel` asks the running work to stop.
using TWhiteListProgressProc = std::function<void(const TWhiteListProgress& progress, bool& cancel)>;
using TWhiteListMaskArray = QStringList;
using TWhiteListChecks = QList<TWhiteListCheck>;
using TWhiteListFileInfos = QList<TWhiteListFileInfo>;

// Trim control characters, upper-case, drop one leading "PL", keep digits.
QString WhiteListDigits(const QString& text);
QString WhiteListNip(const QString& text);
QString WhiteListAccount(const QString& text);
bool IsAllDigits(const QString& text);
bool IsValidWhiteListNip(const QString& text);
bool IsValidNrb(const QString& text);
// "12 3456 7890 ..." (2-4-4-4-4-4-4) for 26 characters, else the text unchanged.
QString FormatNrb(const QString& text);
QString WhiteListDateText(const QDate& date);
// The date of an 8-digit "yyyymmdd" text; an invalid date otherwise.
QDate WhiteListDateFromText(const QString& text);

// SHA-512 of the UTF-8 text, then `transformations - 1` times SHA-512 of the
// previous digest's lowercase hexadecimal text.
QString WhiteListHash(const QString& text, int transformations);
QString WhiteListPairHash(const QDate& fileDate, const QString& nip, const QString& account, int transformations);
bool IsValidWhiteListHash(const QString& text);
bool IsValidWhiteListMask(const QString& text);
// Characters 3 to 10: the bank's sort code inside an account number.
QString WhiteListBankId(const QString& accountOrMask);
// The mask with its Y positions filled from the account; empty when the
// account does not fit the mask.
QString ApplyWhiteListMask(const QString& account, const QString& mask);

int WhiteListResultCode(TWhiteListResult result);
TWhiteListResult WhiteListResultFromCode(int code);
int WhiteListDownloadStateCode(TWhiteListDownloadState state);
TWhiteListDownloadState WhiteListDownloadStateFromCode(int code);
QString WhiteListResultText(TWhiteListResult result);

QString WhiteListCheckText(const TWhiteListCheck& check);
QString WhiteListFileInfoText(const TWhiteListFileInfo& info);
QString WhiteListDownloadSessionText(const TWhiteListDownloadSession& session);

} // namespace vendaro
