/*
 * Downloads the flat file of one day with libcurl into a local file and turns failures into Polish
 * messages. Download opens the target, gives libcurl three callbacks that share one TTransfer, and
 * blocks until the transfer ends. The callbacks write the body, keep the status text and pass on
 * progress; when one of them stops the transfer, it leaves a flag. Download reads those flags
 * before libcurl's result code, and the HTTP status last. The target is kept after an accepted
 * answer with status 200 and removed otherwise.
 */
#include "masterdata/whitelist/WhiteListClient.h"
#include "base/Format.h"
#include "core/CurlLimits.h"
#include "core/OutsideInput.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QUrl>

#include <curl/curl.h>

#include <memory>
#include <mutex>

namespace vendaro {

namespace {

void InitCurl()
{
    // libcurl's global setup has to come before the first handle; call_once makes parallel first
    // downloads wait until it is done.
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

struct TCurlFree {
    void operator()(CURL* p) const { curl_easy_cleanup(p); }
};

// Lives on the stack of Download for one transfer and reaches the callbacks through libcurl's user
// pointers. The handle, file and progress procedure are borrowed, not owned.
struct TTransfer {
    CURL* Curl = nullptr;
    QFile* File = nullptr;
    const TWhiteListProgressProc* Progress = nullptr;
    qint64 Received = 0;
    qint64 MaxBytes = 0;
    // These flags tell Download why a callback stopped the transfer, since libcurl's result code
    // does not carry the reason.
    bool TooLarge = false;
    bool Cancelled = false;
    bool WriteFailed = false;
    QString StatusText;

    qint64 Announced() const
    {
        // Stays -1 when no length was announced, which makes the progress text show megabytes
        // instead of a percentage.
        curl_off_t length = -1;
        curl_easy_getinfo(Curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
        return qint64(length);
    }

    bool Report()
    {
        if (Progress && *Progress) {
            bool cancel = false;
            (*Progress)(TWhiteListProgress{wlsDownload, Received, Announced()}, cancel);
            // Cancelled is never cleared again, so a later report that leaves cancel false cannot
            // revive the transfer.
            if (cancel)
                Cancelled = true;
        }
        return !Cancelled;
    }
};

size_t WriteBody(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<TTransfer*>(user);
    const size_t bytes = size * count;
    // Tested before writing, so the file cannot grow past the limit; a body of exactly MaxBytes
    // still passes. Returning fewer bytes than were offered makes libcurl end the transfer.
    if (t->Received + qint64(bytes) > t->MaxBytes) {
        t->TooLarge = true;
        return 0;
    }
    if (t->File->write(data, qint64(bytes)) != qint64(bytes)) {
        t->WriteFailed = true;
        return 0;
    }
    // Counted before the report, so the progress shown includes this block.
    t->Received += qint64(bytes);
    return t->Report() ? bytes : 0;
}

size_t ReadHeader(char* data, size_t size, size_t count, void* user)
{
    auto* t = static_cast<TTransfer*>(user);
    const QByteArray line(data, qsizetype(size * count));
    // One transfer can bring several status lines, for example after an interim answer; the later
    // one replaces the earlier text.
    if (line.startsWith("HTTP/")) {
        // "HTTP/1.1 404 Not Found": the text after the code.
        const QList<QByteArray> parts = line.trimmed().split(' ');
        // "HTTP/2 404" splits into two parts and carries no text, so the result is empty.
        t->StatusText = parts.size() > 2 ? QString::fromLatin1(parts.mid(2).join(' ')) : QString();
    }
    // Any other count would make libcurl abort, so header lines of no interest are accepted too.
    return size * count;
}

int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    // Called also while no byte arrives, so a cancel is seen during a stall.
    auto* t = static_cast<TTransfer*>(user);
    if (t->Cancelled)
        return 1;
    // Until the first block is counted the report comes from here, with Done at 0; after that
    // WriteBody makes it.
    if (t->Progress && *t->Progress && t->Received == 0)
        t->Report();
    return t->Cancelled ? 1 : 0;
}

QString IsoDate(const QDate& date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }

} // namespace

QString WhiteListBaseUrlFromSettings()
{
    // The INI file is located by the organisation and application names, so both must be set
    // before this call.
    const QSettings settings(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                             QCoreApplication::applicationName());
    // A missing value gives an empty text, for which the downloader's constructor takes the
    // default address.
    return settings.value(QString::fromLatin1(kWhiteListBaseUrlSetting)).toString().trimmed();
}

TWhiteListHttpDownloader::TWhiteListHttpDownloader(const QString& baseUrl)
{
    FBaseUrl = baseUrl.trimmed();
    if (FBaseUrl.isEmpty())
        FBaseUrl = QString::fromLatin1(kDefaultWhiteListBaseUrl);
    // BuildUrl joins its parts with nothing between them, so the base has to end in a slash.
    if (!FBaseUrl.endsWith(u'/'))
        FBaseUrl += u'/';
}

QString TWhiteListHttpDownloader::BuildUrl(const QString& baseUrl, const QDate& date)
{
    return baseUrl + WhiteListDateText(date) + QStringLiteral(".7z");
}

QString TWhiteListHttpDownloader::ConnectionErrorMessage(const QString& details)
{
    QString text = Format("Nie można pobrać pliku z serwera MF (%s). Sprawdź połączenie z internetem.",
                          QStringLiteral("plik płaski Wykazu podatników VAT (MF)"));
    const QString lower = details.toLower();
    // The words cover Polish and English error texts. One hit is enough, and the break keeps the
    // hint from being added twice.
    for (const char* word : {"certyfikat", "certificate", "ssl", "tls", "secure", "zabezpiecz"})
        if (lower.contains(QString::fromLatin1(word))) {
            text += QStringLiteral(" Połączenie szyfrowane zostało odrzucone - program antywirusowy lub zapora może ")
                + QStringLiteral("przechwytywać połączenia HTTPS.");
            break;
        }
    if (!details.trimmed().isEmpty())
        text += QStringLiteral(" Szczegóły: ") + details.trimmed();
    return text;
}

// Returns true with the file in place, false when the server answers 404, and throws otherwise. A
// file already at the target is emptied on opening, so a failed run does not bring it back.
bool TWhiteListHttpDownloader::Download(const QDate& date, const QString& targetFile,
                                        const TWhiteListProgressProc& progress)
{
    const QString folder = QFileInfo(targetFile).absolutePath();
    if (!QDir().mkpath(folder))
        throw EWhiteListError(Format("Nie można utworzyć katalogu %s.", folder));
    QFile file(targetFile);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw EWhiteListError(Format("Nie można utworzyć pliku %s: %s", targetFile, file.errorString()));
    // Removal is the default, so an early exit leaves no partial file. Closing comes first because
    // Windows refuses to delete a file that is open.
    bool saved = false;
    const auto cleanup = [&] {
        file.close();
        if (!saved)
            QFile::remove(targetFile);
    };
    try {
        InitCurl();
        std::unique_ptr<CURL, TCurlFree> curl(curl_easy_init());
        if (!curl)
            throw EWhiteListError(ConnectionErrorMessage(QStringLiteral("curl_easy_init")));
        CURL* c = curl.get();
        TTransfer transfer;
        transfer.Curl = c;
        transfer.File = &file;
        transfer.Progress = &progress;
        transfer.MaxBytes = FLimits.MaxAnswerBytes;
        // Zeroed so that an empty first character means libcurl left no message; the general text
        // for the code is used then.
        char errorText[CURL_ERROR_SIZE] = {};
        const QByteArray url = BuildUrl(FBaseUrl, date).toUtf8();
        curl_easy_setopt(c, CURLOPT_URL, url.constData());
        curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
        // Keeps libcurl from using signals for time-outs, which would be unsafe in a program with
        // several threads.
        curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
        // The value 2 demands that the certificate matches the host name, in addition to the chain
        // check above.
        curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
        curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT_MS, long(FConnectionTimeout));
        // A stall limit: fewer than 1 byte per second for the whole response
        // time-out ends the transfer; a slow but moving download finishes.
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, 1L);
        // Milliseconds are rounded up to whole seconds: 1500 gives 2. The minimum of 1 matters
        // because 0 would switch the stall limit off.
        curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, long(std::max(1, (FResponseTimeout + 999) / 1000)));
        // ...but however it moves, the whole download ends at its deadline.
        ApplyCurlLimits(c, FLimits);
        curl_easy_setopt(c, CURLOPT_USERAGENT, "Halvo Software");
        curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errorText);
        curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &WriteBody);
        curl_easy_setopt(c, CURLOPT_WRITEDATA, &transfer);
        curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &ReadHeader);
        curl_easy_setopt(c, CURLOPT_HEADERDATA, &transfer);
        // libcurl skips the progress callback unless this is set to 0.
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &Progress);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &transfer);
        const CURLcode rc = curl_easy_perform(c);
        // The flags come before rc: a stop by a callback also yields an error code, which would
        // otherwise be reported as a connection failure.
        if (transfer.Cancelled)
            throw EWhiteListCancelled(QStringLiteral("Pobieranie wykazu przerwane."));
        if (transfer.WriteFailed)
            throw EWhiteListError(Format("Nie można zapisać pliku %s: %s", targetFile, file.errorString()));
        const QString host = QUrl(QString::fromUtf8(url)).host();
        // The limit can show up in two ways: WriteBody counted too many bytes, or libcurl itself
        // refused the size.
        if (transfer.TooLarge || rc == CURLE_FILESIZE_EXCEEDED)
            throw EWhiteListError(Format("Serwer MF (%s) przysłał plik większy niż %s - pobieranie przerwano.", host,
                                         ByteSizeText(FLimits.MaxAnswerBytes)));
        // Has to precede the general network check, or a passed deadline would get the connection
        // message.
        if (CurlDeadlinePassed(c, rc, FLimits.DeadlineMs))
            throw EWhiteListError(Format("Pobieranie pliku płaskiego z serwera MF (%s) nie zakończyło się w "
                                         "wyznaczonym czasie (%s) - spróbuj ponownie później.",
                                         host, DurationText(FLimits.DeadlineMs)));
        // A body cut short while its length was announced is reported below
        // with both sizes; every other failure of the transfer is a network one.
        if (rc != CURLE_OK && rc != CURLE_PARTIAL_FILE)
            throw EWhiteListError(ConnectionErrorMessage(*errorText ? QString::fromUtf8(errorText)
                                                                    : QString::fromUtf8(curl_easy_strerror(rc))));
        long status = 0;
        curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
        // Forces buffered bytes out, so a full disk shows up here and the size compared below is
        // the real one.
        if (!file.flush())
            throw EWhiteListError(Format("Nie można zapisać pliku %s: %s", targetFile, file.errorString()));
        if (status == 200) {
            const qint64 announced = transfer.Announced();
            // An unknown length (-1) or 0 skips the comparison; 600 bytes saved of 1000 announced
            // is refused.
            if (announced > 0 && file.size() != announced)
                throw EWhiteListError(Format("Plik z serwera MF został pobrany tylko częściowo (%d z %d bajtów).",
                                             file.size(), announced));
            // Must be set before cleanup, which would otherwise delete the finished file.
            saved = true;
            cleanup();
            return true;
        }
        // A missing day is an ordinary answer, not an error. The body of the 404 page was written
        // to the target, so cleanup removes it.
        if (status == 404) {
            cleanup();
            return false;
        }
        throw EWhiteListError(
            Format("Serwer MF zwrócił błąd HTTP %d (%s) przy pobieraniu pliku płaskiego z dnia %s.", int(status),
                   transfer.StatusText.trimmed(), IsoDate(date)));
    } catch (...) {
        // Covers the throws above as well as exceptions from called code, and passes them on
        // unchanged after removing the file.
        cleanup();
        throw;
    }
}

} // namespace vendaro
