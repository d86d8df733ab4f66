/*
 * Runs the archive downloader against a test HTTP server and compares its results, the saved files
 * and the exact Polish messages. ErrorOf turns a thrown EWhiteListError into its text, so a
 * failure can be compared as a string. The long test keeps one server, one downloader and one
 * target path throughout; SetMode and SetStatus change what the next request meets, so its steps
 * depend on their order.
 */
#include "FlatFileServer.h"
#include "masterdata/whitelist/WhiteListClient.h"
#include "support/TestSupport.h"

#include <QFile>
#include <gtest/gtest.h>

using namespace vendaro;
using namespace vendaro::test;

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

// Asks for 2024-01-02 and gives the text of the EWhiteListError thrown. An empty string means that
// nothing was thrown, whether Download returned true or false.
QString ErrorOf(TWhiteListHttpDownloader& downloader, const QString& target, const TWhiteListProgressProc& progress = {})
{
    try {
        downloader.Download(QDate(2024, 1, 2), target, progress);
    } catch (const EWhiteListError& e) {
        return e.Message();
    }
    return {};
}

} // namespace

TEST(WhiteListClient, AddressOfTheDaysArchive)
{
    // Spaces around the address are cut and a missing final slash is added, because BuildUrl
    // appends the file name straight to the base. A blank address falls back to the public one.
    EXPECT_EQ(TWhiteListHttpDownloader(S(" http://a/b ")).BaseUrl(), S("http://a/b/"));
    EXPECT_EQ(TWhiteListHttpDownloader(S("  ")).BaseUrl(), S("https://plikplaski.mf.gov.pl/pliki/"));
    EXPECT_EQ(TWhiteListHttpDownloader::BuildUrl(S("http://a/"), QDate(2024, 1, 2)), S("http://a/20240102.7z"));
    const QString tls = TWhiteListHttpDownloader::ConnectionErrorMessage(S("SSL certificate problem: self signed"));
    EXPECT_EQ(tls, S("Nie można pobrać pliku z serwera MF (plik płaski Wykazu podatników VAT (MF)). Sprawdź połączenie z "
                     "internetem. Połączenie szyfrowane zostało odrzucone - program antywirusowy lub zapora może "
                     "przechwytywać połączenia HTTPS. Szczegóły: SSL certificate problem: self signed"));
    EXPECT_EQ(TWhiteListHttpDownloader::ConnectionErrorMessage(S(" ")),
              S("Nie można pobrać pliku z serwera MF (plik płaski Wykazu podatników VAT (MF)). Sprawdź połączenie z "
                "internetem."));
}

TEST(WhiteListClient, DownloadsAndReportsEveryOutcome)
{
    TFlatFileServer server;
    TTempDir dir;
    const QByteArray body(300000, 'z');
    server.Put(S("20240102.7z"), body);
    TWhiteListHttpDownloader downloader(server.Base());
    const QString target = dir.File(S("nowy/20240102.7z.part"));

    // Starts at a value no expected total has, so the comparison with 300000 also proves that the
    // callback ran.
    qint64 lastTotal = -5;
    EXPECT_TRUE(downloader.Download(QDate(2024, 1, 2), target,
                                    [&](const TWhiteListProgress& p, bool&) { lastTotal = p.Total; }));
    EXPECT_EQ(lastTotal, body.size());
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), body);
    saved.close();

    // The server holds nothing for 3 January. That is an ordinary answer, reported as false and
    // not by an exception, and no file is created.
    EXPECT_FALSE(downloader.Download(QDate(2024, 1, 3), dir.File(S("x.part")), {}));
    EXPECT_FALSE(QFile::exists(dir.File(S("x.part"))));

    server.SetMode(TFlatFileServer::fmNoLength);
    EXPECT_TRUE(downloader.Download(QDate(2024, 1, 2), target,
                                    [&](const TWhiteListProgress& p, bool&) { lastTotal = p.Total; }));
    // lastTotal still held 300000 from the first download, so a value of zero or less shows that
    // the callback ran again and reported an unknown size.
    EXPECT_LE(lastTotal, 0);

    server.SetMode(TFlatFileServer::fmCutShort);
    EXPECT_EQ(ErrorOf(downloader, target),
              S("Plik z serwera MF został pobrany tylko częściowo (150000 z 300000 bajtów)."));
    // The earlier successful download had left a complete file under this name. After a short
    // transfer neither that file nor the partial one remains.
    EXPECT_FALSE(QFile::exists(target));

    server.SetMode(TFlatFileServer::fmSlow);
    int calls = 0;
    try {
        downloader.Download(QDate(2024, 1, 2), target, [&](const TWhiteListProgress&, bool& cancel) {
            // The first two calls leave cancel false and the third sets it, so the stop comes in
            // the middle of a transfer.
            cancel = ++calls >= 3;
        });
        FAIL();
    } catch (const EWhiteListCancelled& e) {
        EXPECT_EQ(e.Message(), S("Pobieranie wykazu przerwane."));
    }
    EXPECT_FALSE(QFile::exists(target));

    server.SetMode(TFlatFileServer::fmNormal);
    server.SetStatus(500);
    EXPECT_EQ(ErrorOf(downloader, target), S("Serwer MF zwrócił błąd HTTP 500 (Internal Server Error) przy pobieraniu "
                                             "pliku płaskiego z dnia 2024-01-02."));
    EXPECT_FALSE(QFile::exists(target));
}

TEST(WhiteListClient, RefusedConnectionIsAConnectionError)
{
    TTempDir dir;
    int port;
    {
        TFlatFileServer gone;
        port = gone.Base().section(u':', 2).section(u'/', 0, 0).toInt();
    }
    TWhiteListHttpDownloader downloader(S("http://127.0.0.1:%1/pliki/").arg(port));
    const QString error = ErrorOf(downloader, dir.File(S("a.part")));
    EXPECT_TRUE(error.startsWith(S("Nie można pobrać pliku z serwera MF (plik płaski Wykazu podatników VAT (MF)).")));
    EXPECT_TRUE(error.contains(S("Szczegóły: serwer 127.0.0.1 odmówił połączenia"))) << error.toStdString();
    EXPECT_FALSE(QFile::exists(dir.File(S("a.part"))));
}
