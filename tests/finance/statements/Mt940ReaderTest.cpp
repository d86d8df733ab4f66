// Reading MT940 statements and the file entry: encodings, line ends, the
// :61: line, statement splitting, keys and the file faults.
#include "finance/statements/BankStatementReader.h"
#include "platform/CodePage.h"
#include "support/Raised.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>

#include <thread>

#include <cerrno>

#include <gtest/gtest.h>

namespace vendaro::test {

namespace {

// Reads MT940 texts written out in the tests and checks the statements that come back, first from
// text, then from bytes and finally from files. kStatement is the shared sample: most of the later
// tests parse it once for reference and compare other encodings, files or threads with that
// result, mainly by the operation keys. Faults are expected as EBankStatementError with the exact
// Polish message. The file tests work in a temporary folder, so nothing has to be prepared
// beforehand.
Money M(const char* text) { return Money::Parse(QString::fromLatin1(text)); }

// One statement of the Łódź branch, lines joined by LF.
const QString kStatement = QStringLiteral(
    ":20:ST240115\n"
    ":25:PL61 1090 1014 0000 0712 1981 2874\n"
    ":28C:5/1\n"
    ":60F:C240114PLN1000,00\n"
    ":61:2401150116D150,00NTRF REF1//BANK1\n"
    ":86:020~00PRZELEW~20Czynsz Łódź~3210901014\n"
    "~310000071219812874\n"
    ":61:240115C200,NTRFNONREF\n"
    ":86:Wpłata\n"
    "własna\n"
    ":86:ignored\n"
    ":61:240115C200,NTRFNONREF\n"
    ":86:Wpłata\n"
    "własna\n"
    ":62F:C240115PLN1250,00\n"
    "-");

TEST(Mt940Reader, ReadsAStatement)
{
    QString format;
    const TBankStatements statements = ParseStatementText(kStatement, format);
    EXPECT_EQ(format, QStringLiteral("MT940"));
    ASSERT_EQ(statements.size(), 1);
    const TBankStatement& s = statements[0];
    EXPECT_EQ(s.Reference, QStringLiteral("ST240115"));
    // The country prefix and the spaces are removed, which leaves the 26 digits of the account
    // number.
    EXPECT_EQ(s.Account, QStringLiteral("61109010140000071219812874"));
    EXPECT_EQ(s.Number, QStringLiteral("5/1"));
    EXPECT_EQ(s.CurrencyCode, QStringLiteral("PLN"));
    EXPECT_TRUE(s.HasOpening && s.HasClosing);
    EXPECT_EQ(s.OpeningDate, QDate(2024, 1, 14));
    EXPECT_EQ(s.OpeningBalance, M("1000"));
    EXPECT_EQ(s.ClosingBalance, M("1250"));
    EXPECT_TRUE(s.IsBalanced());
    ASSERT_EQ(s.Operations.size(), 3);
    const TBankOperation& first = s.Operations[0];
    EXPECT_EQ(first.ValueDate, QDate(2024, 1, 15));
    // The :61: line starts with the value date 240115, followed by 0116, the month and day of
    // booking; the year is taken from the value date.
    EXPECT_EQ(first.BookingDate, QDate(2024, 1, 16));
    EXPECT_EQ(first.Amount, M("-150"));
    EXPECT_EQ(first.TransactionType, QStringLiteral("NTRF"));
    EXPECT_EQ(first.Reference, QStringLiteral("REF1"));
    EXPECT_EQ(first.BankReference, QStringLiteral("BANK1"));
    // The code is what stands before the first "~" of the :86: field, and the title comes from the
    // part marked ~20.
    EXPECT_EQ(first.Code, QStringLiteral("020"));
    EXPECT_EQ(first.Title, QStringLiteral("Czynsz Łódź"));
    const TBankOperation& second = s.Operations[1];
    EXPECT_EQ(second.Amount, M("200"));
    // NONREF is the bank's way of saying that there is no reference, so it is read as an empty
    // one.
    EXPECT_EQ(second.Reference, QString());
    // The two lines of the field are joined by a space.
    EXPECT_EQ(second.Title, QStringLiteral("Wpłata własna"));
    // Identical operations: occurrences 1 and 2, the same keys on a second reading.
    EXPECT_NE(second.Key, s.Operations[2].Key);
    EXPECT_EQ(second.Key.size(), 64);
    const TBankStatements again = ParseMt940(kStatement);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(again[0].Operations[i].Key, s.Operations[i].Key);
}

// The booking date has no year of its own and takes the one that brings it near the value date:
// 0102 after 31 December 2024 is in 2025, and 1231 with 2 January 2025 is in 2024. An impossible
// 1399 falls back to the value date. A leading R marks a reversal and turns the sign round, so RC
// 10 gives -10 and RD 10 gives +10; the N in RDN is skipped. NONREF is recognised in any letter
// case, and spaces around references are dropped.
TEST(Mt940Reader, OperationLines)
{
    const struct {
        QString Line;
        QDate Value;
        QDate Booking;
        Money Amount;
        bool Reversal;
        QString Reference;
        QString BankReference;
    } cases[] = {
        {QStringLiteral("2401150116D150,00NTRFREF1//BANK1"), {2024, 1, 15}, {2024, 1, 16}, M("-150"), false,
         QStringLiteral("REF1"), QStringLiteral("BANK1")},
        {QStringLiteral("2412310102C1,5NTRF"), {2024, 12, 31}, {2025, 1, 2}, M("1.5"), false, {}, {}},
        {QStringLiteral("2501021231C1,NTRF"), {2025, 1, 2}, {2024, 12, 31}, M("1"), false, {}, {}},
        {QStringLiteral("240115RC10,00NTRFx"), {2024, 1, 15}, {2024, 1, 15}, M("-10"), true, QStringLiteral("x"), {}},
        {QStringLiteral("240115RDN10,00NTRF"), {2024, 1, 15}, {2024, 1, 15}, M("10"), true, {}, {}},
        {QStringLiteral("2401151399C100,NTRFnonref"), {2024, 1, 15}, {2024, 1, 15}, M("100"), false, {}, {}},
        {QStringLiteral("240229C1,00NTRF NonRef // B "), {2024, 2, 29}, {2024, 2, 29}, M("1"), false, {},
         QStringLiteral("B")},
    };
    for (const auto& c : cases) {
        TBankOperation operation;
        // The field is passed as a list of lines, and the operation is read from the first one
        // alone.
        ParseOperationLine({c.Line, QStringLiteral("second line not read")}, operation);
        EXPECT_EQ(operation.ValueDate, c.Value) << c.Line.toStdString();
        EXPECT_EQ(operation.BookingDate, c.Booking) << c.Line.toStdString();
        EXPECT_EQ(operation.Amount, c.Amount) << c.Line.toStdString();
        EXPECT_EQ(operation.Reversal, c.Reversal) << c.Line.toStdString();
        EXPECT_EQ(operation.TransactionType, QStringLiteral("NTRF")) << c.Line.toStdString();
        EXPECT_EQ(operation.Reference, c.Reference) << c.Line.toStdString();
        EXPECT_EQ(operation.BankReference, c.BankReference) << c.Line.toStdString();
    }
}

// One bad field raises an error for the entire text instead of giving a partial result. The
// message quotes the smallest piece at fault: the whole line when its shape is wrong, but just the
// date for 30 February, which has the right shape and is no real day. Empty fields are faults too,
// also when they are the very last thing in the text, as in the last row.
TEST(Mt940Reader, FaultsFailTheWholeFile)
{
    const QString head = QStringLiteral(":20:X\n:25:1\n");
    const struct {
        QString Text;
        const char* Message;
    } cases[] = {
        {head + QStringLiteral(":61:24011X0C1,00NTRF\n"), "Błędny wiersz operacji (:61:) w wyciągu: 24011X0C1,00NTRF"},
        {head + QStringLiteral(":61:240230C1,00NTRF\n"), "Błędna data w wyciągu: 240230"},
        {head + QStringLiteral(":60F:X240101PLN1,00\n"), "Błędne saldo w wyciągu: X240101PLN1,00"},
        {head + QStringLiteral(":61:240101C99999999999999999,00NTRF\n"),
         "Błędna kwota w wyciągu: 99999999999999999,00"},
        {head + QStringLiteral(":61:\n:28C:1\n-\n:20:Y\n"), "Błędny wiersz operacji (:61:) w wyciągu: "},
        {QStringLiteral(":20:X\n:25:1\n:28C:1\n-\n:20:Y\n:60F:"), "Błędne saldo w wyciągu: "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Raised<EBankStatementError>([&] { ParseMt940(c.Text); }), QString::fromUtf8(c.Message))
            << c.Text.toStdString();
    // Header fields alone are dropped, and a text of them only holds no statement.
    EXPECT_EQ(Raised<EBankStatementError>([] { ParseMt940(QStringLiteral(":20:X\n:25:1\n:28C:1\n-")); }),
              QStringLiteral("Plik nie zawiera wyciągu w formacie MT940 (brak pól :20:, :25:, :61:). Pobierz z banku "
                             "wyciąg w formacie MT940."));
    // Surrounding spaces are allowed, and so is a comma with no decimals after it.
    EXPECT_EQ(ParseStatementAmount(QStringLiteral(" 100, ")), M("100"));
    // Two-digit years belong to this century, so 99 is 2099 and not 1999.
    EXPECT_EQ(ParseStatementDate(QStringLiteral("991231")), QDate(2099, 12, 31));
}

// A statement ends at "-", at "-}" or at a new :20: that follows operations. A :20: that directly
// follows another one replaces it, so A disappears in the fourth row. An opening balance is enough
// to keep a statement without operations, while header fields alone are dropped. In the last row
// the :86: before any operation is lost, and :NS:, not being taken as a field, continues the
// title.
TEST(Mt940Reader, SplitsStatements)
{
    const QString op = QStringLiteral(":61:240115C1,00NTRF\n");
    const struct {
        const char* Name;
        QString Text;
        QStringList References; // one per statement
        QList<int> Operations;
    } cases[] = {
        {"- and -}", QStringLiteral(":20:A\n:25:1\n") + op + QStringLiteral("-\n:20:B\n:25:1\n") + op
                         + QStringLiteral("-}\n:20:C\n:25:1\n") + op + QStringLiteral("-}{5:}"),
         {QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")}, {1, 1, 1}},
        {"two message blocks",
         QStringLiteral("{1:F01BANK}{2:I940BANK}{4:\n:20:A\n:25:1\n") + op + op
             + QStringLiteral("-}\n{1:F01BANK}{2:I940BANK}{4::20:B\n:25:1\n") + op + QStringLiteral("-}\n"),
         {QStringLiteral("A"), QStringLiteral("B")}, {2, 1}},
        {":20: after operations", QStringLiteral(":20:A\n:25:1\n") + op + QStringLiteral(":20:B\n:25:1\n") + op,
         {QStringLiteral("A"), QStringLiteral("B")}, {1, 1}},
        {":20: after :20:", QStringLiteral(":20:A\n:20:B\n:25:1\n") + op, {QStringLiteral("B")}, {1}},
        {"opening balance only, header only",
         QStringLiteral(":20:A\n:25:1\n:60F:D240101EUR5,00\n-\n:20:B\n:25:1\n:28C:2\n-\n"), {QStringLiteral("A")}, {0}},
        {":86: before :61:, :NS: continues", QStringLiteral(":20:A\n:25:1\n:86:lost\n") + op
                                                 + QStringLiteral(":86:Tytuł\n:NS:dalej\n"),
         {QStringLiteral("A")}, {1}},
    };
    for (const auto& c : cases) {
        const TBankStatements statements = ParseMt940(c.Text);
        // The sizes must agree before the loop, which uses the same index for the statements and
        // for the expected lists.
        ASSERT_EQ(statements.size(), c.References.size()) << c.Name;
        for (qsizetype i = 0; i < statements.size(); ++i) {
            EXPECT_EQ(statements[i].Reference, c.References[i]) << c.Name;
            EXPECT_EQ(statements[i].Operations.size(), c.Operations[i]) << c.Name;
        }
    }
    // The rows are picked by position here and below, so a new case belongs at the end of the
    // table. The D in the balance makes 5,00 negative.
    const TBankStatements opening = ParseMt940(cases[4].Text);
    EXPECT_EQ(opening[0].OpeningBalance, M("-5"));
    EXPECT_EQ(opening[0].CurrencyCode, QStringLiteral("EUR"));
    EXPECT_EQ(ParseMt940(cases[5].Text)[0].Operations[0].Title, QStringLiteral("Tytuł :NS:dalej"));
}

// Two tags are needed: :20: or :25: at the start of a line or right after a brace, then :61:,
// :60F: or :60M: at the start of a later line. A space before the first tag, a brace before the
// second, or a closing balance in its place is not enough.
TEST(Mt940Reader, RecognisesMt940)
{
    EXPECT_TRUE(IsMt940Text(QStringLiteral(":20:A\r\n:61:x")));
    EXPECT_TRUE(IsMt940Text(QStringLiteral("{4:\r\n:25:A\r:60F:x")));
    EXPECT_TRUE(IsMt940Text(QStringLiteral("x{:25:A\n:60M:x")));
    EXPECT_FALSE(IsMt940Text(QStringLiteral(" :20:A\n:61:x")));
    EXPECT_FALSE(IsMt940Text(QStringLiteral(":20:A\n{:61:x")));
    EXPECT_FALSE(IsMt940Text(QStringLiteral(":20:A\n:62F:x")));
    // Neither MT940 nor readable CSV: the CSV message, and no format named.
    QString format = QStringLiteral("unchanged");
    EXPECT_EQ(Raised<EBankStatementError>([&] { ParseStatementText(QString(), format); }),
              QStringLiteral("Nie rozpoznano operacji w pliku CSV - potrzebny wiersz nagłówka z kolumnami daty i "
                             "kwoty (np. „Data księgowania”, „Kwota”). Wyeksportuj historię rachunku do CSV albo "
                             "MT940."));
    EXPECT_EQ(format, QStringLiteral("unchanged"));
}

// Each of the three files pairs an encoding with a different line end: UTF-8 with LF, UTF-8 with a
// byte order mark and CRLF, and Windows-1250 with CR. Equal keys matter most, because the same
// operation must be recognised whichever way the file was saved.
TEST(Mt940Reader, EncodingsAndLineEndsGiveTheSameStatements)
{
    const TBankStatements expected = ParseMt940(kStatement);
    QString crlf = kStatement;
    crlf.replace(u'\n', QStringLiteral("\r\n"));
    QString cr = kStatement;
    cr.replace(u'\n', u'\r');
    const QList<QByteArray> files{kStatement.toUtf8(), QByteArray("\xEF\xBB\xBF") + crlf.toUtf8(),
                                  EncodeCodePage(cr, TCodePage::Windows1250)};
    for (const QByteArray& bytes : files) {
        const QString text = DecodeStatementBytes(bytes);
        // Checked on the decoded text first, so that a wrong choice of encoding shows up here and
        // not as a puzzling difference of keys.
        EXPECT_TRUE(text.contains(QStringLiteral("Łódź")));
        const TBankStatements read = ParseMt940(text);
        ASSERT_EQ(read.size(), 1);
        ASSERT_EQ(read[0].Operations.size(), expected[0].Operations.size());
        for (qsizetype i = 0; i < read[0].Operations.size(); ++i) {
            EXPECT_EQ(read[0].Operations[i].Key, expected[0].Operations[i].Key);
            EXPECT_EQ(read[0].Operations[i].Title, expected[0].Operations[i].Title);
        }
    }
    // A replacement character in valid UTF-8 is no UTF-8 statement either.
    EXPECT_EQ(DecodeStatementBytes(QByteArray("a\xEF\xBF\xBD")), DecodeCodePage("a\xEF\xBF\xBD", TCodePage::Windows1250));
    // The byte order mark is not part of the text, so a file holding nothing else decodes to an
    // empty string.
    EXPECT_EQ(DecodeStatementBytes(QByteArray("\xEF\xBB\xBF")), QString());
}

TEST(Mt940Reader, ReadsFilesWhole)
{
    TTempDir dir;
    const QString path = dir.File(QStringLiteral("wyciąg.sta"));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(EncodeCodePage(kStatement, TCodePage::Windows1250));
    // Closing writes out what is still buffered; without it the reader could find an incomplete
    // file.
    file.close();
    QString format;
    const TBankStatements statements = ReadStatementFile(path, format);
    EXPECT_EQ(format, QStringLiteral("MT940"));
    EXPECT_EQ(statements[0].Operations[0].Key, ParseMt940(kStatement)[0].Operations[0].Key);

    const QString missing = dir.File(QStringLiteral("brak.sta"));
    EXPECT_EQ(Raised<EBankStatementError>([&] { ReadStatementFile(missing, format); }),
              QStringLiteral("Plik %1 nie istnieje.").arg(missing));
    // A folder exists, so it passes the check for a missing file and fails later with the system's
    // own error text.
    const QString folder = dir.File(QStringLiteral("folder"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString folderMessage = Raised<EBankStatementError>([&] { ReadStatementFile(folder, format); });
    EXPECT_EQ(folderMessage, QStringLiteral("Nie można odczytać pliku %1: %2").arg(folder, qt_error_string(EISDIR)));
    // With an empty system text the comparison above would pass without showing that a reason is
    // given.
    EXPECT_FALSE(qt_error_string(EISDIR).isEmpty());

    const QString large = dir.File(QStringLiteral("duży.sta"));
    QFile big(large);
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // One byte over the limit is the smallest size that must be refused.
    ASSERT_TRUE(big.resize(kMaxStatementFileBytes + 1)); // sparse: nothing is written
    big.close();
    EXPECT_EQ(Raised<EBankStatementError>([&] { ReadStatementFile(large, format); }),
              QStringLiteral("Plik %1 jest za duży na wyciąg bankowy (ponad 50 MB).").arg(large));
    // The three failed readings have left the format from the successful one in place.
    EXPECT_EQ(format, QStringLiteral("MT940"));
}

// Parsing must not share changing state between calls. The third operation is compared because it
// is the second of two identical ones, so its key depends on counting occurrences, and a counter
// shared between threads would change it.
TEST(Mt940Reader, ReadsOnManyThreadsAtOnce)
{
    const TBankStatements expected = ParseMt940(kStatement);
    const QString csv = QStringLiteral("Data;Kwota;Tytuł\n2024-01-15;-150,00;Czynsz\n");
    QString csvFormat;
    const QString csvKey = ParseStatementText(csv, csvFormat)[0].Operations[0].Key;
    // Each thread counts in its own element and the vector is not resized meanwhile, so no lock is
    // needed; the totals are read after all threads have been joined.
    std::vector<int> mismatches(4, 0);
    std::vector<std::thread> threads;
    // The thread number is captured by value, since the loop variable moves on while the threads
    // are running; the rest is captured by reference and outlives them thanks to the joins.
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                QString format;
                if (ParseStatementText(kStatement, format)[0].Operations[2].Key != expected[0].Operations[2].Key)
                    ++mismatches[size_t(t)];
                if (ParseStatementText(csv, format)[0].Operations[0].Key != csvKey)
                    ++mismatches[size_t(t)];
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(mismatches, std::vector<int>(4, 0));
}

} // namespace

} // namespace vendaro::test
