/*
 * Checks the calendar of NBP publication days, the rules and texts of a single exchange rate, and
 * those parts of the NBP client that work without downloading anything. Most tests walk a table of
 * inputs and expected results, and the failing input is usually printed with the mismatch. The
 * parts build on each other: parsing a response normalises the currency code, rounds the rate and
 * runs the model's validation, so a changed validation message also shows up in the parser's
 * errors. The tests share only two small builders and no state, so their order does not matter.
 */
#include "masterdata/rates/ExchangeRate.h"
#include "masterdata/rates/NbpClient.h"

#include <gtest/gtest.h>

using namespace vendaro;

namespace {

QDate D(int y, int m, int d) { return QDate(y, m, d); }

// The table number, user and source keep their defaults; tests that need them set them afterwards.
TExchangeRate Rate(const QString& code, const QDate& day, double value)
{
    TExchangeRate r;
    r.CurrencyCode = code;
    r.RateDate = day;
    r.Rate = value;
    return r;
}

} // namespace

TEST(NbpCalendar, PublicationDays)
{
    struct Case {
        QDate Day;
        bool Publication;
    };
    // The same date in two years pins the year from which a rule holds, as with 6 January 2010 and
    // 2011. Apart from the two weekend rows, the days without a table fall on Monday to Friday, so
    // a plain weekend check could not explain them. The movable holidays follow from Easter: 31
    // March 2024 plus 1 day is 1 April, plus 60 days is 30 May.
    const std::vector<Case> cases = {
        {D(2010, 1, 6), true},   // Epiphany became a holiday in 2011
        {D(2011, 1, 6), false},
        {D(2024, 12, 24), true}, // Christmas Eve from 2025
        {D(2025, 12, 24), false},
        {D(2024, 4, 1), false},  // Easter Monday
        {D(2024, 5, 30), false}, // Corpus Christi
        {D(2024, 5, 3), false},
        {D(2024, 8, 15), false},
        {D(2018, 11, 12), false}, // the one-off holiday without a table
        {D(2019, 11, 12), true},
        {D(2024, 5, 4), false},  // Saturday
        {D(2024, 5, 5), false},  // Sunday
        {D(2024, 5, 2), true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(IsNbpPublicationDay(c.Day), c.Publication) << c.Day.toString(Qt::ISODate).toStdString();
}

TEST(NbpCalendar, EasterAndPreviousPublicationDay)
{
    EXPECT_EQ(EasterSunday(2024), D(2024, 3, 31));
    EXPECT_EQ(EasterSunday(2025), D(2025, 4, 20));
    EXPECT_EQ(EasterSunday(2026), D(2026, 4, 5));
    struct Case {
        QDate Day;
        QDate Expected;
    };
    // The result lies strictly before the given day: Wednesday 5 June gives 4 June, although 5
    // June has a table itself. The search steps over any run of free days, so 2 April 2024 passes
    // Easter Monday and the weekend and stops at Good Friday, 29 March, which is a publication
    // day.
    const std::vector<Case> cases = {
        {D(2024, 5, 6), D(2024, 5, 2)},   // Monday after 3 May and a weekend
        {D(2024, 5, 4), D(2024, 5, 2)},   // Saturday, Friday 3 May is a holiday
        {D(2024, 4, 2), D(2024, 3, 29)},  // the day after Easter Monday
        {D(2025, 1, 2), D(2024, 12, 31)},
        {D(2024, 6, 8), D(2024, 6, 7)},   // Saturday
        {D(2024, 6, 5), D(2024, 6, 4)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PreviousNbpPublicationDay(c.Day), c.Expected) << c.Day.toString(Qt::ISODate).toStdString();
}

TEST(NbpCalendar, PublicationDaysOfARange)
{
    // Easter Monday and the closing weekend drop out of the week, leaving Tuesday to Friday.
    EXPECT_EQ(NbpPublicationDays(D(2024, 4, 1), D(2024, 4, 7)),
              (QList<QDate>{D(2024, 4, 2), D(2024, 4, 3), D(2024, 4, 4), D(2024, 4, 5)}));
    // A reversed range gives an empty list, not an error.
    EXPECT_TRUE(NbpPublicationDays(D(2024, 4, 7), D(2024, 4, 1)).isEmpty());
    EXPECT_TRUE(ContainsDate({D(2024, 4, 2)}, D(2024, 4, 2)));
    EXPECT_FALSE(ContainsDate({D(2024, 4, 2)}, D(2024, 4, 3)));
}

TEST(ExchangeRateModel, SourcesAndNormalisation)
{
    EXPECT_EQ(ExchangeRateSourceCode(ersNbp), 1);
    EXPECT_EQ(ExchangeRateSourceCode(ersManual), 2);
    EXPECT_EQ(ExchangeRateSourceFromCode(2), ersManual);
    EXPECT_EQ(ExchangeRateSourceText(ersManual), QStringLiteral("Ręczny"));
    // 0 and 3 are the nearest values on either side of the valid codes 1 and 2. ADD_FAILURE is
    // reached only when nothing was thrown; the catch then lets the message be compared too.
    for (int code : {0, 3}) {
        try {
            ExchangeRateSourceFromCode(code);
            ADD_FAILURE();
        } catch (const EExchangeRateError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Nieznane źródło kursu waluty (kod %1).").arg(code));
        }
    }
    EXPECT_EQ(NormalizeCurrencyCode(QStringLiteral("pln ")), QStringLiteral("PLN"));
    // Spaces are removed inside the code as well as around it. Normalising does not judge the
    // result: an empty code stays empty and is left to the validation.
    EXPECT_EQ(NormalizeCurrencyCode(QStringLiteral(" e ur")), QStringLiteral("EUR"));
    EXPECT_EQ(NormalizeCurrencyCode(QString()), QString());

    struct Case {
        double Value;
        QString Text;
    };
    // Rates keep eight decimals and lose trailing zeros: 4.123456795 rounds to 4.12345680 and
    // reads 4.1234568. A double cannot hold 4.123456785 exactly, so the tie exists only in its
    // decimal form, and rounding the binary value could go either way. The smallest rate must
    // appear in plain digits, not with an exponent.
    const std::vector<Case> rounding = {
        {4.123456785, QStringLiteral("4.12345678")}, // a half goes to the even digit
        {4.123456795, QStringLiteral("4.1234568")},
        {4.1234567851, QStringLiteral("4.12345679")},
        {4.3, QStringLiteral("4.3")},
        {0.00000001, QStringLiteral("0.00000001")},
        {99999.99999999, QStringLiteral("99999.99999999")},
    };
    for (const auto& c : rounding) {
        EXPECT_EQ(ExchangeRateDecimalText(c.Value), c.Text);
        // The rounded number must be the very double that its text parses to, so an exact
        // comparison is right here.
        EXPECT_EQ(RoundExchangeRate(c.Value), c.Text.toDouble());
    }
    // The display form uses a decimal comma and at least four decimals, going up to eight when the
    // rate needs them.
    EXPECT_EQ(FormatExchangeRate(4.3), QStringLiteral("4,3000"));
    EXPECT_EQ(FormatExchangeRate(4.123456789), QStringLiteral("4,12345679"));
}

TEST(ExchangeRateModel, Validation)
{
    const QDate day = D(2024, 5, 2);
    // Table numbers of 20 and 21 characters straddle the limit; the user name below is one
    // character over its own.
    TExchangeRate longTable = Rate(QStringLiteral("EUR"), day, 4.3);
    longTable.TableNo = QString(21, u'1');
    TExchangeRate table20 = longTable;
    table20.TableNo = QString(20, u'1');
    TExchangeRate longUser = Rate(QStringLiteral("EUR"), day, 4.3);
    longUser.EnteredBy = QString(101, u'u');
    struct Case {
        TExchangeRate Rate;
        QString Expected;
    };
    // Lower-case "eur" is refused because validation does not normalise, so callers must do that
    // first. NaN has to count as not above zero: comparisons with it are false, so a test for
    // "less than or equal to zero" would let it through. The upper limit is exclusive: 100000
    // fails while 99999.99999999 passes.
    const std::vector<Case> cases = {
        {Rate(QString(), day, 4.3), QStringLiteral("Podaj kod waluty.")},
        {Rate(QStringLiteral("eur"), day, 4.3),
         QStringLiteral("Nieprawidłowy kod waluty \"eur\" - podaj trzy litery kodu ISO 4217 (np. EUR).")},
        {Rate(QStringLiteral("EURO"), day, 4.3),
         QStringLiteral("Nieprawidłowy kod waluty \"EURO\" - podaj trzy litery kodu ISO 4217 (np. EUR).")},
        {Rate(QStringLiteral("PLN"), day, 1), QStringLiteral("Kurs złotego (PLN) wynosi zawsze 1 - nie trzeba go wpisywać.")},
        {Rate(QStringLiteral("EUR"), D(1994, 12, 31), 4.3), QStringLiteral("Podaj prawidłowy dzień kursu.")},
        {Rate(QStringLiteral("EUR"), QDate(), 4.3), QStringLiteral("Podaj prawidłowy dzień kursu.")},
        {Rate(QStringLiteral("EUR"), day, 0), QStringLiteral("Kurs waluty musi być większy od zera.")},
        {Rate(QStringLiteral("EUR"), day, std::nan("")), QStringLiteral("Kurs waluty musi być większy od zera.")},
        {Rate(QStringLiteral("EUR"), day, 100000), QStringLiteral("Kurs waluty musi być mniejszy od 100 000.")},
        {Rate(QStringLiteral("EUR"), day, 99999.99999999), QString()},
        {Rate(QStringLiteral("EUR"), day, 0.00000001), QString()},
        {table20, QString()},
        {longTable, QStringLiteral("Numer tabeli może mieć najwyżej 20 znaków.")},
        {longUser, QStringLiteral("Nazwa użytkownika może mieć najwyżej 100 znaków.")},
    };
    for (const auto& c : cases) {
        // Declared inside the loop so that a message from an earlier row cannot linger; a valid
        // rate must leave it empty.
        QString message;
        EXPECT_EQ(ValidateExchangeRate(c.Rate, message), c.Expected.isEmpty());
        EXPECT_EQ(message, c.Expected);
    }
}

TEST(ExchangeRateModel, Text)
{
    TExchangeRate r = Rate(QStringLiteral("EUR"), D(2024, 5, 2), 4.3);
    r.TableNo = QStringLiteral("085/A/NBP/2024");
    EXPECT_EQ(ExchangeRateText(r), QStringLiteral("EUR 4,3000 z 2024-05-02 (tabela 085/A/NBP/2024)"));
    r.Source = ersManual; // a manual rate with a table number shows the table
    EXPECT_EQ(ExchangeRateText(r), QStringLiteral("EUR 4,3000 z 2024-05-02 (tabela 085/A/NBP/2024)"));
    // Only without a table number does the source decide the wording.
    r.TableNo.clear();
    EXPECT_EQ(ExchangeRateText(r), QStringLiteral("EUR 4,3000 z 2024-05-02 (kurs wpisany ręcznie)"));
    EXPECT_FALSE(IsRateAssigned(TExchangeRate()));
    EXPECT_TRUE(IsRateAssigned(r));
}

TEST(NbpClientStatics, SplitRange)
{
    struct Case {
        QDate From, To;
        std::vector<std::pair<QDate, QDate>> Ranges;
    };
    // A range is cut into pieces of at most 90 days, both ends included, each starting the day
    // after the previous one ends. The 366 days of 2024 give four full pieces and a last one of 6
    // days. Days before 2 January 2002 are cut off, so a range wholly before it gives no pieces,
    // as does a reversed one, while a single day gives one piece.
    const std::vector<Case> cases = {
        {D(2024, 1, 1), D(2024, 12, 31),
         {{D(2024, 1, 1), D(2024, 3, 30)},
          {D(2024, 3, 31), D(2024, 6, 28)},
          {D(2024, 6, 29), D(2024, 9, 26)},
          {D(2024, 9, 27), D(2024, 12, 25)},
          {D(2024, 12, 26), D(2024, 12, 31)}}},
        {D(2001, 1, 1), D(2002, 1, 10), {{D(2002, 1, 2), D(2002, 1, 10)}}},
        {D(2001, 1, 1), D(2001, 12, 31), {}},
        {D(2024, 2, 1), D(2024, 1, 1), {}},
        {D(2024, 2, 1), D(2024, 2, 1), {{D(2024, 2, 1), D(2024, 2, 1)}}},
    };
    for (const auto& c : cases) {
        const auto ranges = TNbpClient::SplitRange(c.From, c.To);
        // An ASSERT, because the loop below indexes the expected ranges by the actual size and
        // would read past their end if there were more.
        ASSERT_EQ(ranges.size(), c.Ranges.size()) << c.From.toString(Qt::ISODate).toStdString();
        for (size_t i = 0; i < ranges.size(); ++i) {
            EXPECT_EQ(ranges[i].DateFrom, c.Ranges[i].first);
            EXPECT_EQ(ranges[i].DateTo, c.Ranges[i].second);
        }
    }
}

TEST(NbpClientStatics, AddressesAndDates)
{
    // A blank address selects the default one. Any other is trimmed and given a closing slash,
    // which BuildUrl relies on when it appends the two dates directly.
    EXPECT_EQ(TNbpClient(QStringLiteral("   ")).BaseUrl(), QStringLiteral("https://api.nbp.pl/api/exchangerates/tables/A/"));
    EXPECT_EQ(TNbpClient(QStringLiteral(" http://127.0.0.1:8080/a ")).BaseUrl(), QStringLiteral("http://127.0.0.1:8080/a/"));
    TNbpClient client;
    EXPECT_EQ(client.ConnectionTimeout(), 10000);
    EXPECT_EQ(client.ResponseTimeout(), 30000);
    EXPECT_EQ(TNbpClient::BuildUrl(client.BaseUrl(), D(2024, 1, 1), D(2024, 3, 30)),
              QStringLiteral("https://api.nbp.pl/api/exchangerates/tables/A/2024-01-01/2024-03-30/?format=json"));

    EXPECT_EQ(ParseNbpDate(QStringLiteral("2024-05-02")), D(2024, 5, 2));
    // The parser takes exactly four, two and two ASCII digits joined by hyphens and forming a real
    // date, so 30 February fails. A leading space is not trimmed, and the last row has digits of
    // another script, which a general Unicode digit test would accept.
    for (const char* bad : {"2024-5-02", "2024/05/02", "2024-02-30", "2024-05-0x", " 2024-05-02", "२०२४-05-02"})
        EXPECT_FALSE(ParseNbpDate(QString::fromUtf8(bad)).isValid()) << bad;
}

TEST(NbpClientStatics, ConnectionMessage)
{
    const QString base =
        QStringLiteral("Nie można pobrać kursów walut z serwera NBP (api.nbp.pl). Sprawdź połączenie z internetem.");
    // Details are trimmed and added only when there are any. A text that mentions SSL also brings
    // the hint about intercepted connections, placed before the details.
    EXPECT_EQ(TNbpClient::ConnectionErrorMessage(QString()), base);
    EXPECT_EQ(TNbpClient::ConnectionErrorMessage(QStringLiteral(" Connection refused ")),
              base + QStringLiteral(" Szczegóły: Connection refused"));
    EXPECT_EQ(TNbpClient::ConnectionErrorMessage(QStringLiteral("SSL certificate problem")),
              base
                  + QStringLiteral(" Połączenie szyfrowane zostało odrzucone - program antywirusowy lub zapora może "
                                   "przechwytywać połączenia HTTPS. Szczegóły: SSL certificate problem"));
}

TEST(NbpClientStatics, ParseTables)
{
    // The later table comes first in the input, so the order checked below must come from sorting.
    // The date and number of a table are copied into its rates, and 4.3512345678 is rounded to
    // eight decimals on the way.
    const auto tables = TNbpClient::ParseTables(QStringLiteral(
        R"([{"table":"A","no":" 002/A/NBP/2024 ","effectiveDate":"2024-01-03","rates":[{"code":"eur","mid":4.3512345678}]},
            {"table":"A","effectiveDate":"2024-01-02","rates":[{"code":"USD","mid":"3.9432"}]}])"));
    ASSERT_EQ(tables.size(), 2u);
    EXPECT_EQ(tables[0].EffectiveDate, D(2024, 1, 2)); // sorted ascending
    EXPECT_TRUE(tables[0].TableNo.isEmpty());          // "no" may be missing
    EXPECT_EQ(tables[0].Rates[0].Rate, 3.9432);        // a string holding a number
    EXPECT_EQ(tables[1].TableNo, QStringLiteral("002/A/NBP/2024"));
    const TExchangeRate& eur = tables[1].Rates[0];
    EXPECT_EQ(eur.CurrencyCode, QStringLiteral("EUR"));
    EXPECT_EQ(eur.Rate, 4.35123457);
    EXPECT_EQ(eur.RateDate, D(2024, 1, 3));
    EXPECT_EQ(eur.TableNo, QStringLiteral("002/A/NBP/2024"));
    EXPECT_EQ(eur.Source, ersNbp);
    EXPECT_EQ(eur.Id, 0);

    struct Case {
        const char* Json;
        QString Detail;
    };
    // The rows go deeper step by step: the list, the table object, its date, its rates, then the
    // code and value of one rate. Each input is correct up to the point under test, because
    // parsing stops at the first fault. The missing rate of "eur" is reported as EUR, so the code
    // is normalised before the value is read. The last two rows pass the parser's own checks and
    // fail in the validation, whose message follows the table number.
    const std::vector<Case> cases = {
        {"nie json", QStringLiteral("oczekiwano listy tabel kursów.")},
        {R"({"a":1})", QStringLiteral("oczekiwano listy tabel kursów.")},
        {"[1]", QStringLiteral("element listy tabel nie jest obiektem.")},
        {R"([{"no":"1","rates":[]}])", QStringLiteral("brak daty tabeli (effectiveDate).")},
        {R"([{"no":"1","effectiveDate":" 2024/01/02","rates":[]}])",
         QStringLiteral("nieprawidłowa data tabeli \" 2024/01/02\".")},
        {R"([{"no":"1","effectiveDate":"2024-01-02"}])", QStringLiteral("tabela 1 nie zawiera listy kursów.")},
        {R"([{"no":"1","effectiveDate":"2024-01-02","rates":[2]}])", QStringLiteral("kurs w tabeli 1 nie jest obiektem.")},
        {R"([{"no":"1","effectiveDate":"2024-01-02","rates":[{"mid":1}]}])",
         QStringLiteral("brak kodu waluty w tabeli 1.")},
        {R"([{"no":"1","effectiveDate":"2024-01-02","rates":[{"code":"eur"}]}])",
         QStringLiteral("brak kursu średniego EUR w tabeli 1.")},
        {R"([{"no":"1","effectiveDate":"2024-01-02","rates":[{"code":"EURO","mid":1}]}])",
         QStringLiteral("tabela 1: Nieprawidłowy kod waluty \"EURO\" - podaj trzy litery kodu ISO 4217 (np. EUR).")},
        {R"([{"no":"1","effectiveDate":"2024-01-02","rates":[{"code":"EUR","mid":0}]}])",
         QStringLiteral("tabela 1: Kurs waluty musi być większy od zera.")},
    };
    for (const auto& c : cases) {
        // Every fault, including one found by the validation, must arrive as ENbpError with the
        // common opening words; another exception type would escape and fail the test.
        try {
            TNbpClient::ParseTables(QString::fromUtf8(c.Json));
            ADD_FAILURE() << c.Json;
        } catch (const ENbpError& e) {
            EXPECT_EQ(e.Message(), QStringLiteral("Nieprawidłowa odpowiedź serwera NBP: ") + c.Detail) << c.Json;
        }
    }
}
