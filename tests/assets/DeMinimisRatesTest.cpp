/*
 * Checks the base rates behind the de minimis discount rate, from a single row through the
 * built-in table, the CSV parser and the merge to the download. A download reads the server
 * address from the program settings, fetches the list and parses it; a refresh also stores it in a
 * list shared by the whole process, which is merged over the built-in table when current rates are
 * asked for. Tests that touch the settings or that list use the DeMinimisDownload fixture, which
 * resets both, and talk to a local HTTP server.
 */
#include "assets/DeMinimisRates.h"

#include "platform/CodePage.h"
#include "support/HttpTestServer.h"

#include <QCoreApplication>
#include <QSettings>
#include <gtest/gtest.h>

using namespace vendaro;
using vendaro::test::THttpTestServer;

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

TDeMinimisBaseRate Row(QDate from, QDate to, double rate) { return TDeMinimisBaseRate::Make(from, to, rate); }

// Opens the per-user INI file under the names of the running application. Each call makes a
// short-lived object, which writes its changes back when it is destroyed, so a value set through
// it is in place before the download starts.
QSettings ProgramSettings()
{
    return QSettings(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                     QCoreApplication::applicationName());
}

// The installation setting pointing at the test's server, removed afterwards;
// the downloaded list is emptied around every test, as at a process start.
class DeMinimisDownload : public ::testing::Test {
protected:
    void SetUp() override { SetDownloadedBaseRates({}); }
    void TearDown() override
    {
        ProgramSettings().remove(DeMinimisRatesServerSetting);
        SetDownloadedBaseRates({});
    }
    static void PointAt(const QString& server) { ProgramSettings().setValue(DeMinimisRatesServerSetting, server); }

    // The published list as the authority writes it: Windows-1250, CR LF,
    // a heading with Polish letters; the answer claims UTF-8.
    static THttpTestServer::THandler CsvAnswer(const QString& text)
    {
        const QByteArray bytes = EncodeCodePage(text, TCodePage::Windows1250);
        return [bytes](const httplib::Request&, httplib::Response& response) {
            response.set_content(bytes.toStdString(), "text/csv; charset=utf-8");
        };
    }
};

// Mixes the spellings a real list may have: padded and unpadded dates, decimal comma and point, a
// percent sign with or without a blank, an open end and a remark in a third column. The two
// headings and the empty line must be skipped, which leaves three rows.
const char* const PublishedList = "Stopa bazowa i dyskontowa obowiązująca od 1.01.2025 r.;\r\n"
                                  "Okres obowiązywania;Stopa bazowa (%)\r\n"
                                  "\r\n"
                                  "01.01.2025 - 31.08.2025;5,73\r\n"
                                  "1.9.2025 - 31.12.2025;4.78%\r\n"
                                  "01.01.2026 -;4,30 %;uwagi\r\n";

} // namespace

TEST(DeMinimisBaseRate, RowOperations)
{
    const TDeMinimisBaseRate closed = Row(QDate(2025, 1, 1), QDate(2025, 8, 31), 5.73);
    // The discount rate is the base rate plus one percentage point: 5.73 gives 6.73. The result is
    // rounded to four decimals, so 0.123456 gives 1.1235.
    EXPECT_DOUBLE_EQ(closed.DiscountRate(), 6.73);
    EXPECT_DOUBLE_EQ(Row(QDate(2021, 3, 1), {}, 0.15).DiscountRate(), 1.15);
    EXPECT_DOUBLE_EQ(Row(QDate(2021, 3, 1), {}, 0.123456).DiscountRate(), 1.1235);
    // Both ends of the period belong to it, the days just outside do not, and an invalid date is
    // never covered.
    const std::vector<std::pair<QDate, bool>> days = {
        {QDate(2024, 12, 31), false}, {QDate(2025, 1, 1), true}, {QDate(2025, 8, 31), true},
        {QDate(2025, 9, 1), false}, {QDate(), false},
    };
    for (const auto& [day, covered] : days)
        EXPECT_EQ(closed.Covers(day), covered) << day.toString().toStdString();
    // A null end date means that the rate is still in force, so every later day is covered.
    const TDeMinimisBaseRate open = Row(QDate(2026, 1, 1), {}, 4.3);
    EXPECT_TRUE(open.Covers(QDate(2099, 12, 31)));
    EXPECT_FALSE(open.Covers(QDate(2025, 12, 31)));
}

TEST(DeMinimisBaseRate, BuiltInTableNewestFirst)
{
    const TDeMinimisBaseRates rows = BuiltInBaseRates();
    // Indexes count from the newest row. A new rate put at the front shifts them all, closes the
    // open row and changes this count, and the number of rows expected after a merge has to be
    // checked as well.
    ASSERT_EQ(rows.size(), 28);
    EXPECT_EQ(rows.first(), Row(QDate(2026, 1, 1), {}, 4.30));
    EXPECT_EQ(rows[1], Row(QDate(2025, 9, 1), QDate(2025, 12, 31), 4.78));
    EXPECT_EQ(rows[17], Row(QDate(2021, 3, 1), QDate(2021, 9, 30), 0.15));
    EXPECT_EQ(rows[12], Row(QDate(2022, 2, 1), QDate(2022, 2, 28), 2.04));
    EXPECT_EQ(rows.last(), Row(QDate(2018, 1, 1), QDate(2018, 12, 31), 1.85));
    // The periods follow one another without a gap or an overlap.
    for (int i = 1; i < rows.size(); ++i)
        EXPECT_EQ(rows[i].DateTo.addDays(1), rows[i - 1].DateFrom) << i;
}

TEST(DeMinimisBaseRate, ParserTakesOnlyLinesThatFit)
{
    struct TCase {
        const char* Line;
        bool Taken;
        TDeMinimisBaseRate Expected;
    };
    // One line per rule of the parser. Blanks around the parts and extra columns are accepted, and
    // so is a rate of exactly 50, while 50,01 and -1 are refused. Days that do not exist, such as
    // 31.02 or 31.04, two-digit years and thousands separators reject the whole line instead of
    // being repaired.
    const std::vector<TCase> cases = {
        {"01.01.2025 - 31.08.2025;5,73", true, Row(QDate(2025, 1, 1), QDate(2025, 8, 31), 5.73)},
        {"1.9.2025 -;4.78%", true, Row(QDate(2025, 9, 1), {}, 4.78)},
        {"  1.9.2025-1.10.2025 ; 4 % ;x;y", true, Row(QDate(2025, 9, 1), QDate(2025, 10, 1), 4)},
        {"01.01.2024 - 31.12.2024;50", true, Row(QDate(2024, 1, 1), QDate(2024, 12, 31), 50)},
        {"01.01.2024 - 31.12.2024;50,01", false, {}},
        {"01.01.2024 - 31.12.2024;-1", false, {}},
        {"31.02.2024 - 31.12.2024;5,68", false, {}},
        {"01.04.2025 - 31.04.2025;5,73", false, {}},
        {"01.01.2025 – 31.08.2025;5,73", false, {}}, // an en dash
        {"01.01.2025 - 31.08.2025; %", false, {}},
        {"01.01.2025 - 31.08.2025;1 005,73", false, {}},
        {"01.01.2025 - 31.08.2025;1.005,73", false, {}},
        {"01.01.2025 - 31.08.2025", false, {}},
        {"Okres obowiązywania;Stopa bazowa", false, {}},
        {"", false, {}},
        {";", false, {}},
        {"\"01.01.2025 - 31.08.2025\";5,73", false, {}}, // no quotes in this file
        {"01.01.25 - 31.08.2025;5,73", false, {}},
        {"01.01.2025\u00a0- 31.08.2025;5,73", false, {}}, // a no-break space is no blank here
        {"٠١.٠١.٢٠٢٥ - 31.08.2025;5,73", false, {}},      // nor are Arabic-Indic digits digits
    };
    for (const TCase& c : cases) {
        const TDeMinimisBaseRates rows = ParseBaseRatesCsv(S(c.Line));
        // The size is asserted first because the row is read with first() right after it.
        ASSERT_EQ(rows.size(), c.Taken ? 1 : 0) << c.Line;
        if (c.Taken) {
            EXPECT_EQ(rows.first(), c.Expected) << c.Line;
        }
    }
}

TEST(DeMinimisBaseRate, ParserKeepsLineOrderAndRepeats)
{
    // The text uses CR LF, a lone LF and a lone CR, and each of them must end a line. The first
    // rate is repeated on purpose: the parser neither sorts nor removes duplicates.
    const QString text = S("Okres;Stopa\r\n\r\n01.01.2025 -;5,73\n01.01.2024 - 31.12.2024;5,68\r"
                           "01.01.2025 -;5,73\r\n");
    const TDeMinimisBaseRates rows = ParseBaseRatesCsv(text);
    ASSERT_EQ(rows.size(), 3);
    EXPECT_EQ(rows[0], Row(QDate(2025, 1, 1), {}, 5.73));
    EXPECT_EQ(rows[1], Row(QDate(2024, 1, 1), QDate(2024, 12, 31), 5.68));
    EXPECT_EQ(rows[2], rows[0]);
    EXPECT_TRUE(ParseBaseRatesCsv(S("Okres obowiązywania;Stopa bazowa\r\nŹródło: UOKiK;\r\n")).isEmpty());
}

TEST(DeMinimisBaseRate, MergeKeepsOnlyOlderBuiltInRows)
{
    const TDeMinimisBaseRates builtIn = BuiltInBaseRates();
    // With nothing downloaded the built-in table comes back unchanged.
    EXPECT_EQ(MergeBaseRates({}, builtIn), builtIn);

    // The oldest downloaded row starts on 2024-01-01, and that day is the border: built-in rows
    // starting on it or later are dropped, four of 28, and the 24 older ones follow the downloaded
    // rows.
    const TDeMinimisBaseRates downloaded = {Row(QDate(2025, 1, 1), {}, 5.0), Row(QDate(2024, 1, 1),
                                                                               QDate(2024, 12, 31), 5.5)};
    const TDeMinimisBaseRates merged = MergeBaseRates(downloaded, builtIn);
    ASSERT_EQ(merged.size(), 2 + 24);
    EXPECT_EQ(merged[0], downloaded[0]);
    EXPECT_EQ(merged[1], downloaded[1]);
    EXPECT_EQ(merged[2], Row(QDate(2023, 11, 1), QDate(2023, 12, 31), 6.35));
    for (int i = 2; i < merged.size(); ++i)
        EXPECT_LT(merged[i].DateFrom, QDate(2024, 1, 1)) << i;
    // The downloaded open row covers this day, so the answer is 5.0 + 1 = 6.0 and not 5.30 from
    // the built-in table. The day in 2023 still gets its built-in rate, 6.35 + 1 = 7.35.
    EXPECT_DOUBLE_EQ(DiscountRateFor(merged, QDate(2026, 3, 1)), 6.0);
    EXPECT_DOUBLE_EQ(DiscountRateFor(merged, QDate(2023, 12, 1)), 7.35);
}

TEST(DeMinimisBaseRate, RateOfADay)
{
    const TDeMinimisBaseRates builtIn = BuiltInBaseRates();
    // Zero is the answer for a day without a rate: one before the oldest row of 2018, or an
    // invalid date. The two days around the change in 2025 check that the switch falls exactly on
    // the first of September.
    const std::vector<std::pair<QDate, double>> days = {
        {QDate(2021, 3, 15), 1.15}, {QDate(2026, 1, 1), 5.30}, {QDate(2017, 1, 1), 0},
        {QDate(2025, 8, 31), 6.73}, {QDate(2025, 9, 1), 5.78}, {QDate(), 0},
    };
    for (const auto& [day, rate] : days)
        EXPECT_DOUBLE_EQ(DiscountRateFor(builtIn, day), rate) << day.toString().toStdString();

    // Two rows cover the day: the later start wins wherever it stands; of equal starts the first.
    const TDeMinimisBaseRate wide = Row(QDate(2025, 1, 1), {}, 3);
    const TDeMinimisBaseRate narrow = Row(QDate(2025, 6, 1), QDate(2025, 6, 30), 4);
    // On 10 June both rows fit and the narrow one starts later, so the answer is 4 + 1 = 5 in
    // either order. On 1 July only the wide row is left and gives 3 + 1 = 4. When both start on 1
    // June, the first in the list wins with 1 + 1 = 2.
    EXPECT_DOUBLE_EQ(DiscountRateFor({wide, narrow}, QDate(2025, 6, 10)), 5);
    EXPECT_DOUBLE_EQ(DiscountRateFor({narrow, wide}, QDate(2025, 6, 10)), 5);
    EXPECT_DOUBLE_EQ(DiscountRateFor({narrow, wide}, QDate(2025, 7, 1)), 4);
    EXPECT_DOUBLE_EQ(DiscountRateFor({Row(QDate(2025, 6, 1), {}, 1), narrow}, QDate(2025, 6, 10)), 2);
}

TEST_F(DeMinimisDownload, CurrentRatesAreTheBuiltInTableUntilADownload)
{
    EXPECT_TRUE(DownloadedBaseRates().isEmpty());
    EXPECT_EQ(CurrentBaseRates(), BuiltInBaseRates());
    const TDeMinimisBaseRates rows = {Row(QDate(2024, 1, 1), {}, 5.5)};
    // The list is kept as it was given; the built-in rows join it when CurrentBaseRates is asked.
    SetDownloadedBaseRates(rows);
    EXPECT_EQ(DownloadedBaseRates(), rows);
    EXPECT_EQ(CurrentBaseRates(), MergeBaseRates(rows, BuiltInBaseRates()));
}

TEST_F(DeMinimisDownload, PublishedListInWindows1250)
{
    THttpTestServer server(CsvAnswer(S(PublishedList)));
    // The setting ends in a slash here, and the path check below proves that this does not lead to
    // a doubled slash in the request.
    PointAt(server.Url() + u'/');
    TDeMinimisBaseRates rows;
    QString message;
    ASSERT_TRUE(DownloadBaseRates(rows, message)) << message.toStdString();
    EXPECT_TRUE(message.isEmpty());
    const TDeMinimisBaseRates expected = {Row(QDate(2025, 1, 1), QDate(2025, 8, 31), 5.73),
                                          Row(QDate(2025, 9, 1), QDate(2025, 12, 31), 4.78),
                                          Row(QDate(2026, 1, 1), {}, 4.30)};
    EXPECT_EQ(rows, expected);
    const auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests[0].Method, S("GET"));
    EXPECT_EQ(requests[0].Path, DeMinimisRatesPath);
    EXPECT_EQ(requests[0].Header("User-Agent"), S("Halvo Software"));
    EXPECT_TRUE(DownloadedBaseRates().isEmpty()); // a download alone leaves the process list alone
}

TEST_F(DeMinimisDownload, FailuresAnswerFalseWithTheReason)
{
    THttpTestServer server;
    PointAt(server.Url());
    struct TCase {
        const char* Name;
        THttpTestServer::THandler Handler;
        QString Expected;
    };
    // The handlers are swapped on one server, so the address in the settings stays the same for
    // all cases. An answer without a single valid rate is a failure too, although its HTTP status
    // is fine.
    const std::vector<TCase> cases = {
        {"not found", [](const httplib::Request&, httplib::Response& r) { r.status = 404; },
         S("Serwer UOKiK zwrócił błąd 404 (Not Found).")},
        {"server error", [](const httplib::Request&, httplib::Response& r) { r.status = 503; },
         S("Serwer UOKiK zwrócił błąd 503 (Service Unavailable).")},
        {"headings only", CsvAnswer(S("Okres obowiązywania;Stopa bazowa\r\n\r\n")),
         S("Plik stóp UOKiK ma nieznany układ - stopa z tabeli programu.")},
        {"over the cap", CsvAnswer(QString(int(kDeMinimisRatesMaxBytes) + 1, u'x')),
         S("Usługa UOKiK zwróciła zbyt dużą odpowiedź.")},
        {"endless", test::EndlessAnswer(), S("Usługa UOKiK zwróciła zbyt dużą odpowiedź.")},
    };
    for (const TCase& c : cases) {
        server.SetHandler(c.Handler);
        // The row put in beforehand shows that a failed download empties the result and leaves no
        // old rates for the caller to take as new.
        TDeMinimisBaseRates rows = {Row(QDate(2000, 1, 1), {}, 1)};
        QString message;
        EXPECT_FALSE(DownloadBaseRates(rows, message)) << c.Name;
        EXPECT_TRUE(rows.isEmpty()) << c.Name;
        EXPECT_EQ(message, c.Expected) << c.Name;
    }
    // The cap itself is still taken.
    QString list = S(PublishedList);
    // Fills the list with blanks up to exactly the cap. The length is measured on the encoded
    // bytes, since that is what the server sends, and a blank takes one byte there. The blanks
    // form a last line that is no rate, so three rows remain.
    list += QString(int(kDeMinimisRatesMaxBytes) - int(EncodeCodePage(list, TCodePage::Windows1250).size()), u' ');
    server.SetHandler(CsvAnswer(list));
    TDeMinimisBaseRates rows;
    QString message;
    EXPECT_TRUE(DownloadBaseRates(rows, message)) << message.toStdString();
    EXPECT_EQ(rows.size(), 3);
}

TEST_F(DeMinimisDownload, NothingListeningGivesTheNetworkTextWithTheHost)
{
    // The address is taken from a server that is destroyed at the end of the block, which gives a
    // port that was free a moment ago and now refuses connections.
    QString address;
    {
        THttpTestServer gone;
        address = gone.Url();
    } // stopped: nothing listens on its port any more
    PointAt(address);
    TDeMinimisBaseRates rows;
    QString message;
    EXPECT_FALSE(DownloadBaseRates(rows, message));
    EXPECT_TRUE(rows.isEmpty());
    EXPECT_TRUE(message.startsWith(S("Nie można pobrać stóp z UOKiK (127.0.0.1) - sprawdź połączenie z internetem. ")))
        << message.toStdString();
    // The fixed part with the host is 77 characters long, so a length above 80 means that further
    // text comes after it.
    EXPECT_GT(message.size(), 80); // the failure's own text follows
}

TEST_F(DeMinimisDownload, PlainHttpOnlyToThisComputer)
{
    // Each address breaks a different rule: plain http to another computer, a scheme other than
    // http and https even to this one, a user name in the address, and no scheme at all. The
    // message quotes the address as it was set.
    for (const char* address : {"http://example.com", "ftp://127.0.0.1", "https://user@uokik.gov.pl",
                                "uokik.gov.pl"}) {
        PointAt(S(address));
        TDeMinimisBaseRates rows;
        QString message;
        EXPECT_FALSE(DownloadBaseRates(rows, message)) << address;
        EXPECT_EQ(message, S("Adres serwera UOKiK \"%1\" jest niedozwolony - wymagany adres https://.").arg(S(address)))
            << address;
    }
    // With the setting gone the program falls back to its default server, which uses https.
    ProgramSettings().remove(DeMinimisRatesServerSetting);
    EXPECT_EQ(ConfiguredDeMinimisRatesServer(), S("https://uokik.gov.pl"));
}

TEST_F(DeMinimisDownload, RefreshKeepsTheListOnFailureAndReplacesItOnSuccess)
{
    const TDeMinimisBaseRates earlier = {Row(QDate(2024, 1, 1), {}, 5.5)};
    SetDownloadedBaseRates(earlier);
    THttpTestServer server([](const httplib::Request&, httplib::Response& r) { r.status = 500; });
    PointAt(server.Url());

    // The caller's list starts filled, so the check below shows that a failure empties it while
    // the list of the process keeps the earlier rates.
    TDeMinimisBaseRates rows = earlier;
    QString message;
    EXPECT_FALSE(RefreshBaseRates(rows, message));
    EXPECT_TRUE(rows.isEmpty());
    EXPECT_EQ(message, S("Serwer UOKiK zwrócił błąd 500 (Internal Server Error)."));
    EXPECT_EQ(DownloadedBaseRates(), earlier);

    server.SetHandler(CsvAnswer(S(PublishedList)));
    EXPECT_TRUE(RefreshBaseRates(rows, message)) << message.toStdString();
    EXPECT_TRUE(message.isEmpty());
    ASSERT_EQ(DownloadedBaseRates().size(), 3);
    EXPECT_EQ(DownloadedBaseRates().first(), Row(QDate(2025, 1, 1), QDate(2025, 8, 31), 5.73));
    // A successful refresh hands back the merged rates, not just the three downloaded rows.
    EXPECT_EQ(rows, CurrentBaseRates());
    // The oldest downloaded row starts on 2025-01-01. Three of the 28 built-in rows start then or
    // later and are replaced, so 25 remain behind the three new ones.
    EXPECT_EQ(rows.size(), 3 + 25); // the built-in rows of 2025 and later give way
}
