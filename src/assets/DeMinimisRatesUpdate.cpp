// The daily refresh of the base rates at session start: the download runs as
// a pool task and never touches the connection; the rows come back to the
// main thread, which holds the process-wide list and the connection.
#include "assets/DeMinimisRepository.h"

#include "base/Clock.h"
#include "core/Logger.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QThreadPool>

namespace vendaro {

namespace {

struct TRatesDownload {
    bool Ok = false;
    TDeMinimisBaseRates Rows;
    QString Message;
};

// Worker thread. An exception escaping a pool task would end the program, so
// every failure becomes a failed download.
TRatesDownload RunDownload(const TDeMinimisRatesDownloadFunc& download)
{
    TRatesDownload result;
    try {
        result.Ok = download(result.Rows, result.Message);
    } catch (const std::exception& e) {
        result.Ok = false;
        result.Message = ExceptionText(e);
    } catch (...) {
        result.Ok = false;
        result.Message = QStringLiteral("nieznany błąd");
    }
    if (!result.Ok)
        result.Rows.clear();
    return result;
}

// Main thread: the rows become the downloaded list, and are stored only while
// the connection is still the session's open one.
void CompleteRatesUpdate(TDbConnection* connection, const TDeMinimisAliveFunc& isAlive, const TRatesDownload& result)
{
    if (!result.Ok) {
        LogWarning(QStringLiteral("Nie pobrano stóp bazowych UOKiK (de minimis): ") + result.Message);
        return;
    }
    SetDownloadedBaseRates(result.Rows);
    try {
        if (!isAlive())
            return;
        TDeMinimisRepository repository(connection);
        repository.SaveBaseRates(result.Rows, Clock::Now());
        LogInfoFmt(QStringLiteral("Pobrano stopy bazowe UOKiK (de minimis): okresów %d."), int(result.Rows.size()));
    } catch (const std::exception& e) {
        LogWarning(QStringLiteral("Nie zapisano stóp bazowych UOKiK (de minimis): ") + ExceptionText(e));
    }
}

} // namespace

bool TDeMinimisRepository::StartRatesUpdate(TDbConnection& connection, const TDeMinimisAliveFunc& isAlive,
                                            const QDate& today, const TDeMinimisRatesDownloadFunc& download)
{
    QDateTime downloadedAt;
    try {
        TDeMinimisRepository repository(&connection);
        const TDeMinimisBaseRates stored = repository.GetBaseRates(downloadedAt);
        if (!stored.isEmpty())
            SetDownloadedBaseRates(stored);
    } catch (const std::exception& e) {
        LogWarning(QStringLiteral("Nie odczytano stóp bazowych UOKiK (de minimis): ") + ExceptionText(e));
        return false;
    }
    if (downloadedAt.isValid() && downloadedAt.date() >= today)
        return false;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return false; // no main-thread queue to hand the rows back through
    const TDeMinimisAliveFunc alive = isAlive ? isAlive : TDeMinimisAliveFunc([] { return true; });
    const TDeMinimisRatesDownloadFunc fetch = download ? download : TDeMinimisRatesDownloadFunc(&DownloadBaseRates);
    TDbConnection* target = &connection; // handed back only, never used on the worker
    QThreadPool::globalInstance()->start([app, target, alive, fetch] {
        TRatesDownload result = RunDownload(fetch);
        QMetaObject::invokeMethod(
            app, [target, alive, result = std::move(result)] { CompleteRatesUpdate(target, alive, result); },
            Qt::QueuedConnection);
    });
    return true;
}

} // namespace vendaro
