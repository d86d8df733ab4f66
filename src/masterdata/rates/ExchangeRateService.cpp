/*
 * Answers rate lookups for documents, guards manual rates and fills in the missing tables of the
 * current year. A lookup reads the repository first and downloads only when the stored rate is
 * older than expected. A synchronisation plans the missing days, fetches their tables from the
 * client, stores them and then moves the checked-until mark. SyncCurrentYear does this in one
 * blocking call, while the two Start methods fetch on a pool thread and return through QueueFinish
 * and FinishSync. FToken is shared with the pool tasks and tells a late completion that the
 * service is gone.
 */
#include "masterdata/rates/ExchangeRateService.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "core/Logger.h"
#include "platform/db/DbConnection.h"

#include <QCoreApplication>
#include <QThreadPool>

namespace vendaro {

namespace {

// Both the length of the on-demand download and the greatest age of a rate accepted after it.
constexpr int kOnDemandDays = 14;
const QTime kTableDue(12, 30);

QString DayText(const QDate& date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }

// Rethrowing recovers the type of the exception, so a catch-all block can still get its text. The
// pointer must not be null.
QString ErrorText(std::exception_ptr error)
{
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return ExceptionText(e);
    } catch (...) {
        return QStringLiteral("nieznany błąd");
    }
}

} // namespace

// An error takes precedence over the counts; otherwise a valid DateFrom is what marks a run that
// had missing days.
QString TExchangeRateSyncResult::Summary() const
{
    if (!Error.isEmpty())
        return QStringLiteral("Kursy walut: ") + Error;
    if (DateFrom.isValid())
        return Format("Kursy walut NBP: pobrano tabel %d (%s - %s), zapisano kursów %d.", TablesDownloaded,
                      DayText(DateFrom), DayText(DateTo), RatesSaved);
    return QStringLiteral("Kursy walut NBP są aktualne.");
}

TExchangeRateService::TExchangeRateService(TExchangeRateRepository* repository, std::shared_ptr<INbpRatesClient> client)
    : FRepository(repository), FClient(std::move(client)), FToken(std::make_shared<TSyncToken>())
{
    if (!repository)
        throw EArgumentNilError(QStringLiteral("Usługa kursów walut wymaga repozytorium kursów."));
}

// Running tasks hold their own reference to the token, so the flag stays readable after the
// service is destroyed.
TExchangeRateService::~TExchangeRateService() { FToken->Released = true; }

QDateTime TExchangeRateService::CurrentTime() const { return FClock ? FClock() : Clock::Now(); }

QDate TExchangeRateService::Today() const { return CurrentTime().date(); }

// ---- lookups -----------------------------------------------------------------------------

bool TExchangeRateService::TryGetPreviousDayRate(const QString& currency, const QDate& date, TExchangeRate& rate,
                                                 QString& error)
{
    // Both outputs are reset first, so a refusal cannot leave the caller with values from an
    // earlier call.
    rate = {};
    error.clear();
    const QString code = NormalizeCurrencyCode(currency);
    // Tested before the date, so PLN succeeds whatever day is given.
    if (code == u"PLN") {
        rate.CurrencyCode = code;
        rate.RateDate = PreviousNbpPublicationDay(date);
        rate.Rate = 1;
        return true;
    }
    if (!IsCurrencyCodeShape(code)) {
        error = QStringLiteral("Nieprawidłowy kod waluty \"") + currency + QStringLiteral("\".");
        return false;
    }
    // The day of the very first table is refused too, because no table precedes it.
    if (!date.isValid() || date <= FirstNbpTableDate()) {
        error = QStringLiteral("Podaj prawidłowy dzień zdarzenia.");
        return false;
    }
    const QDate expected = PreviousNbpPublicationDay(date);
    try {
        TExchangeRate found;
        // An older stored rate is not enough yet. For Monday 2024-03-11 the expected day is Friday
        // 2024-03-08, so a rate of 2024-03-07 leads on to the download.
        if (FRepository->FindLatestBefore(code, date, found) && found.RateDate >= expected) {
            rate = found;
            return true;
        }
        if (!FClient) {
            error = Format("Brak kursu %s z dnia %s (ostatni dzień publikacji tabeli NBP przed %s). Wpisz kurs ręcznie",
                           code, DayText(expected), DayText(date))
                    + u'.';
            return false;
        }
        // For 2024-03-15 this asks for 2024-03-01 to 2024-03-14; the day itself is left out
        // because the rate must come from an earlier day.
        DownloadRates(date.addDays(-kOnDemandDays), date.addDays(-1));
        // After the download the expected day is no longer required, only the 14-day limit. For
        // 2024-03-15 a rate of 2024-03-01 passes and one of 2024-02-29 does not. RateDateWarning
        // can tell the user about such an older rate.
        if (FRepository->FindLatestBefore(code, date, found) && found.RateDate >= date.addDays(-kOnDemandDays)) {
            rate = found;
            return true;
        }
        error = Format("Brak kursu %s w tabelach NBP z %d dni przed %s - sprawdź kod waluty (tabela A NBP) lub wpisz "
                       "kurs ręcznie.",
                       code, kOnDemandDays, DayText(date));
        return false;
    } catch (const EExchangeRateError& e) {
        rate = {};
        error = e.Message();
        return false;
    }
}

TExchangeRate TExchangeRateService::GetPreviousDayRate(const QString& currency, const QDate& date)
{
    TExchangeRate rate;
    QString error;
    if (!TryGetPreviousDayRate(currency, date, rate, error))
        throw EExchangeRateError(error);
    return rate;
}

QString TExchangeRateService::RateDateWarning(const TExchangeRate& rate, const QDate& date)
{
    if (!rate.RateDate.isValid() || rate.CurrencyCode.compare(u"PLN", Qt::CaseInsensitive) == 0)
        return {};
    // For 2024-03-11 a rate of 2024-03-07 gives the warning, since 2024-03-08 was expected; a rate
    // of 2024-03-08 gives an empty text.
    const QDate expected = PreviousNbpPublicationDay(date);
    if (expected.isValid() && expected > rate.RateDate)
        return Format("Brak tabeli NBP z %s (ostatni dzień publikacji przed %s) - podano kurs z %s; sprawdź kurs po "
                      "publikacji tabeli.",
                      FormatDatePl(expected), FormatDatePl(date), FormatDatePl(rate.RateDate));
    return {};
}

// ---- manual rates ------------------------------------------------------------------------

void TExchangeRateService::SaveManualRate(TExchangeRate& rate)
{
    // An invalid day passes both date checks here and is left to SaveManual.
    const QDate day = rate.RateDate;
    if (day.isValid() && day > Today())
        throw EExchangeRateError(Format("Nie można wpisać kursu z przyszłego dnia (%s).", DayText(day)));
    if (day.isValid() && !IsNbpPublicationDay(day))
        throw EExchangeRateError(Format("W dniu %s NBP nie publikuje tabel kursów (sobota, niedziela lub święto) - "
                                        "podaj dzień tabeli, z której pochodzi kurs.",
                                        DayText(day)));
    // A name already in the rate is kept; one made of spaces counts as empty.
    if (rate.EnteredBy.trimmed().isEmpty())
        rate.EnteredBy = FCurrentUser;
    FRepository->SaveManual(rate);
    // Logged after the save, so a refused rate leaves no line saying it was stored. The text uses
    // the rate as SaveManual returned it.
    QString line = QStringLiteral("Zapisano kurs waluty wpisany ręcznie: ") + ExchangeRateText(rate);
    if (!rate.EnteredBy.isEmpty())
        line += QStringLiteral(", użytkownik ") + rate.EnteredBy;
    LogInfo(line + u'.');
}

void TExchangeRateService::DeleteManualRate(int id)
{
    TExchangeRate stored;
    // Read before the deletion because the log line needs the stored values. Delete is called even
    // when nothing was found, so that its own refusal reaches the caller.
    const bool found = FRepository->FindById(id, stored);
    FRepository->Delete(id);
    if (!found)
        return;
    QString line = QStringLiteral("Usunięto kurs waluty wpisany ręcznie: ") + ExchangeRateText(stored);
    if (!FCurrentUser.isEmpty())
        line += QStringLiteral(", użytkownik ") + FCurrentUser;
    LogInfo(line + u'.');
}

// ---- downloads ---------------------------------------------------------------------------

int TExchangeRateService::DownloadRates(const QDate& from, const QDate& to)
{
    // The checked-until mark is not moved by this method: an on-demand range may lie after days
    // still missing, and a later mark would hide them from MissingDaysOfYear.
    if (!FClient)
        throw EExchangeRateError(QStringLiteral("Pobieranie kursów walut z NBP nie jest dostępne w tym programie."));
    return FRepository->SaveNbpTables(FClient->GetTables(from, to));
}

// Static, with the repository and the moment passed in, so a pool task can run it without touching
// the service.
QList<QDate> TExchangeRateService::MissingDaysOfYear(TExchangeRateRepository& repository, const QDateTime& now)
{
    QDate last = now.date();
    // At 12:29 on 15 March the last day considered is the 14th; at 12:30 it is the 15th.
    if (now.time() < kTableDue)
        last = last.addDays(-1);
    const QDate first(now.date().year(), 1, 1);
    QList<QDate> missing;
    // On 1 January before 12:30 the last day falls in the previous year, so nothing is missing.
    if (first > last)
        return missing;
    const QDate checked = repository.GetCheckedUntil();
    const QList<QDate> downloaded = repository.GetNbpDates(first, last);
    // A manual rate does not fill a day, because only downloaded ones are listed. With the mark at
    // 2024-03-08 and tables stored for the 11th and 12th, a call at 13:00 on 2024-03-13 returns
    // just the 13th. Without a mark, the downloaded days alone decide.
    for (const QDate& day : NbpPublicationDays(first, last))
        if ((!checked.isValid() || day > checked) && !ContainsDate(downloaded, day))
            missing.append(day);
    return missing;
}

QList<QDate> TExchangeRateService::MissingDaysOfCurrentYear() { return MissingDaysOfYear(*FRepository, CurrentTime()); }

// True means there is a range to download. False with Executed set means nothing is missing; false
// without it means there is no client.
bool TExchangeRateService::PlanSync(TExchangeRateSyncResult& result)
{
    if (!FClient)
        return false;
    const QList<QDate> missing = MissingDaysOfCurrentYear();
    result.MissingDays = int(missing.size());
    result.Executed = true;
    if (missing.isEmpty())
        return false;
    // One span from the first to the last missing day, which may include days already stored; the
    // repository keeps the rates it has for them.
    result.DateFrom = missing.front();
    result.DateTo = missing.back();
    return true;
}

void TExchangeRateService::ApplyTables(TExchangeRateSyncResult& result, const std::vector<TNbpTable>& tables)
{
    result.TablesDownloaded = int(tables.size());
    // Saved before the mark moves: if this throws, the mark stays and the same days are planned
    // again next time.
    result.RatesSaved = FRepository->SaveNbpTables(tables);
    QDate upto = result.DateTo;
    // Today's table may still come: the mark stops the day before unless it is here.
    if (upto >= Today()
        && std::none_of(tables.begin(), tables.end(), [&](const TNbpTable& t) { return t.EffectiveDate == upto; }))
        upto = upto.addDays(-1);
    // Days up to the mark are not planned again, even if no table came for them. With DateTo and
    // today both 15 March and no table of that date, the mark goes to the 14th and the 15th
    // remains to be fetched.
    FRepository->SetCheckedUntil(upto);
}

TExchangeRateSyncResult TExchangeRateService::SyncCurrentYear()
{
    TExchangeRateSyncResult result;
    try {
        if (!PlanSync(result))
            return result;
        const std::vector<TNbpTable> tables = FClient->GetTables(result.DateFrom, result.DateTo);
        ApplyTables(result, tables);
    } catch (const EExchangeRateError& e) {
        result.Error = e.Message();
    } catch (const std::exception& e) {
        result.Error = QStringLiteral("Nie można uzupełnić kursów walut: ") + ExceptionText(e);
    }
    // A run that found nothing missing, or received no tables, writes no log line.
    if (!result.Error.isEmpty())
        LogError(result.Summary());
    else if (result.TablesDownloaded > 0)
        LogInfo(result.Summary());
    return result;
}

void TExchangeRateService::QueueFinish(std::shared_ptr<TSyncToken> token, TExchangeRateService* service,
                                       TExchangeRateSyncResult result, std::vector<TNbpTable> tables, QString error,
                                       TExchangeRateSyncDoneProc onDone)
{
    // Without an application object the result is dropped and onDone is not called.
    QCoreApplication* app = QCoreApplication::instance();
    if (!app)
        return; // no message loop: nothing can run on the main thread any more
    // The queued call runs on the application object's thread, where the service is also used and
    // destroyed. Testing the token there, not before posting, means the service cannot vanish
    // between the test and the call, and the plain bool needs no lock.
    QMetaObject::invokeMethod(
        app,
        [token = std::move(token), service, result = std::move(result), tables = std::move(tables),
         error = std::move(error), onDone = std::move(onDone)]() {
            // The service is touched only while it lives.
            if (!token || token->Released)
                return;
            service->FinishSync(result, tables, error, onDone);
        },
        Qt::QueuedConnection);
}

void TExchangeRateService::FinishSync(TExchangeRateSyncResult result, const std::vector<TNbpTable>& tables,
                                      const QString& error, const TExchangeRateSyncDoneProc& onDone)
{
    result.Error = error;
    // An invalid DateFrom comes from a background check that found nothing missing; neither the
    // rates nor the mark are touched then.
    if (result.Error.isEmpty() && result.DateFrom.isValid()) {
        try {
            ApplyTables(result, tables);
        } catch (const std::exception& e) {
            result.Error = QStringLiteral("Nie można zapisać kursów walut: ") + ExceptionText(e);
        }
    }
    // Unlike SyncCurrentYear, this logs a planned run even when it brought no tables.
    if (!result.Error.isEmpty())
        LogError(result.Summary());
    else if (result.DateFrom.isValid())
        LogInfo(result.Summary());
    // Called last, so the callback sees the final counts and the rates are already stored.
    if (onDone)
        onDone(result);
}

void TExchangeRateService::StartSyncCurrentYear(TExchangeRateSyncDoneProc onDone)
{
    TExchangeRateSyncResult result;
    bool planned = false;
    try {
        // Planning reads the database on the calling thread, through the service's own repository.
        planned = PlanSync(result);
    } catch (const std::exception& e) {
        result.Error = QStringLiteral("Nie można sprawdzić kursów walut: ") + ExceptionText(e);
    }
    // With nothing to download, onDone runs before this method returns; otherwise it runs later
    // from the message loop. Callers must cope with both.
    if (!planned) {
        if (!result.Error.isEmpty())
            LogError(result.Summary());
        if (onDone)
            onDone(result);
        return;
    }
    // The task owns a reference to the client, so the download can finish after the service is
    // gone. The service pointer is only carried along to QueueFinish.
    QThreadPool::globalInstance()->start(
        [client = FClient, result, onDone = std::move(onDone), token = FToken, service = this]() mutable {
            std::vector<TNbpTable> tables;
            QString error;
            try {
                tables = client->GetTables(result.DateFrom, result.DateTo);
            } catch (...) {
                error = ErrorText(std::current_exception());
            }
            QueueFinish(std::move(token), service, std::move(result), std::move(tables), std::move(error),
                        std::move(onDone));
        });
}

void TExchangeRateService::StartBackgroundSyncCurrentYear(TExchangeRateConnectFunc connect,
                                                          TExchangeRateSyncDoneProc onDone)
{
    if (!connect) {
        StartSyncCurrentYear(std::move(onDone));
        return;
    }
    // The callback gets a result with Executed still false, at once and on the calling thread.
    if (!FClient) {
        if (onDone)
            onDone(TExchangeRateSyncResult());
        return;
    }
    // The time is taken here because the clock belongs to the service, which the worker must not
    // touch.
    QThreadPool::globalInstance()->start([connect = std::move(connect), client = FClient, moment = CurrentTime(),
                                          onDone = std::move(onDone), token = FToken, service = this]() mutable {
        TExchangeRateSyncResult result;
        QString error;
        try {
            // The worker's own connection and repository, closed before the download.
            std::unique_ptr<TDbConnection> connection = connect();
            // The repository does not own the connection, so it is declared after it and destroyed
            // first. A null connection is refused here and becomes the error text below.
            TExchangeRateRepository repository(connection.get());
            const QList<QDate> missing = MissingDaysOfYear(repository, moment);
            result.MissingDays = int(missing.size());
            result.Executed = true;
            if (!missing.isEmpty()) {
                result.DateFrom = missing.front();
                result.DateTo = missing.back();
            }
        } catch (...) {
            error = QStringLiteral("Nie można sprawdzić kursów walut: ") + ErrorText(std::current_exception());
        }
        std::vector<TNbpTable> tables;
        if (error.isEmpty() && result.DateFrom.isValid()) {
            try {
                tables = client->GetTables(result.DateFrom, result.DateTo);
            } catch (...) {
                error = ErrorText(std::current_exception());
            }
        }
        // Queued even when nothing was missing or the check failed, so onDone still hears the
        // outcome. Storing then goes through the service's repository, not the worker's.
        QueueFinish(std::move(token), service, std::move(result), std::move(tables), std::move(error),
                    std::move(onDone));
    });
}

} // namespace vendaro
