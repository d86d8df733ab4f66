// The banks' CSV exports: header rules, bank names, cells, dates, amounts and
// whole small files of a few lines each.
#include "finance/statements/BankCsvParser.h"
#include "finance/statements/BankStatementReader.h"
#include "platform/CodePage.h"
#include "support/Raised.h"

#include <gtest/gtest.h>

namespace vendaro::test {

namespace {

// Checks the reading of bank CSV exports from the smallest piece up: header names and cells first,
// then dates and amounts, then whole files. In a file, a header line fixes the separator and the
// meaning of the columns, rows become operations, and operations are grouped into statements by
// account and currency, oldest first. One layout has no header and is recognised by its first
// line. The last tests go through the general statement reader and check that operation keys do
// not depend on encoding or line ends. The tests share no state.
Money M(const char* text) { return Money::Parse(QString::fromLatin1(text)); }

TBankStatements Csv(const QString& text, QString* bank = nullptr)
{
    QString name;
    TBankStatements statements = TBankCsvParser::Parse(text, name);
    // The parser wants somewhere to put the bank name; a caller that passes no pointer simply has
    // it dropped.
    if (bank)
        *bank = name;
    return statements;
}

TEST(BankCsvParser, HeaderRules)
{
    // Many names overlap, so the specific wording has to win over the general one: "Kwota w
    // walucie" is a foreign amount, "Kwota w walucie rachunku" is left out, and "Kwota blokady"
    // must not pass as an amount.
    const struct {
        const char* Header;
        TBankCsvColumn Column;
    } cases[] = {
        {"", bccNone},
        {"#Data księgowania", bccBookingDate},
        {"DATA KSIĘGOWANIA:", bccBookingDate},
        {"Data rozliczenia", bccBookingDate},
        {"Data waluty", bccValueDate},
        {"Data transakcji", bccOperationDate},
        {"Data", bccOperationDate},
        {"Saldo po operacji", bccBalance},
        {"Kwota w walucie", bccForeignAmount},
        {"Kwota w walucie rachunku", bccNone},
        {"Kwota blokady", bccNone},
        {"Kwota Wn", bccDebit},
        {"Kwota obciążenia", bccDebit},
        {"Kwota Ma", bccCredit},
        {"Kwota (PLN)", bccAmount},
        {"Obciążenia", bccDebit},
        {"Wpływy", bccCredit},
        {"Waluta", bccCurrency},
        {"Tytuł", bccTitle},
        {"Adres kontrahenta", bccAddress},
        {"Rachunek źródłowy", bccSourceAccount},
        {"Rachunek docelowy", bccTargetAccount},
        {"Mój rachunek", bccOwnAccount},
        {"Numer karty", bccOwnAccount},
        {"Rachunek kontrahenta", bccPartyAccount},
        {"Nr rachunku", bccPartyAccount},
        {"Na konto / z konta", bccPartyAccount},
        {"Dane kontrahenta", bccParty},
        {"Płatnik", bccParty},
        {"Typ transakcji", bccType},
        {"Opis operacji", bccDescription},
        {"Szczegóły", bccDescription},
        {"Numer referencyjny", bccReference},
        {"Nr transakcji", bccReference},
        {"Rachunek banku", bccNone},
        {"Kategoria", bccNone},
    };
    // The header is normalised first, so capitals, a leading # and a closing colon make no
    // difference to the rule chosen.
    for (const auto& c : cases)
        EXPECT_EQ(ColumnOfHeader(NormalizeHeaderKey(QString::fromUtf8(c.Header))), c.Column) << c.Header;
    // Brackets go but their content stays in a header key. The next check shows the spaces around
    // a slash removed, so both spellings of such a header meet in one key.
    EXPECT_EQ(NormalizeHeaderKey(QStringLiteral(" #Kwota (EUR). ")), QStringLiteral("kwota eur"));
    EXPECT_EQ(NormalizeHeaderKey(QStringLiteral("Na konto / z konta")), QStringLiteral("na konto/z konta"));
    // A label differs from a header key: the bracketed part is dropped whole and Polish letters
    // lose their marks. This lets an account name match with or without its currency.
    EXPECT_EQ(NormalizeLabel(QStringLiteral("  Rachunek   Główny (pln)")), QStringLiteral("rachunek glowny"));
}

TEST(BankCsvParser, BankNames)
{
    // The bank is told by the combination of column names, as the files do not name it in these
    // headers. A header that fits no known bank is still readable and gets the plain name CSV.
    const struct {
        const char* Header;
        const char* Bank;
    } cases[] = {
        {"Data transakcji;Dane kontrahenta;Tytuł;Nr transakcji;Kwota transakcji (waluta rachunku)", "ING Bank Śląski"},
        {"#Data operacji;#Opis operacji;#Tytuł;#Kwota", "mBank"},
        {"Data operacji;Typ transakcji;Kwota;Opis transakcji", "PKO BP"},
        {"Data księgowania;Rachunek źródłowy;Rachunek docelowy;Kwota operacji", "Pekao"},
        {"Data transakcji;Opis;Obciążenia;Uznania", "Millennium"},
        {"Data;Kwota;Tytuł", "CSV"},
    };
    for (const auto& c : cases) {
        TCsvLayout layout;
        // Stops the test at an unrecognised header, as the layout would hold no meaningful bank
        // name.
        ASSERT_TRUE(FindCsvLayout({QString::fromUtf8(c.Header)}, layout)) << c.Header;
        EXPECT_EQ(layout.Bank, QString::fromUtf8(c.Bank)) << c.Header;
    }
}

TEST(BankCsvParser, SplitsCells)
{
    // An empty line gives one empty cell, not none, and a trailing separator adds an empty last
    // cell. A quote may open in the middle of a cell and protects the separator there; one that is
    // never closed runs to the end of the line. Outer spaces are kept.
    const struct {
        QString Line;
        QStringList Cells;
    } cases[] = {
        {QString(), {QString()}},
        {QStringLiteral("a;b;"), {QStringLiteral("a"), QStringLiteral("b"), QString()}},
        {QStringLiteral("\"a;b\";\"say \"\"hi\"\"\""), {QStringLiteral("a;b"), QStringLiteral("say \"hi\"")}},
        {QStringLiteral("x\"y;z\"w; v "), {QStringLiteral("xy;zw"), QStringLiteral(" v ")}},
        {QStringLiteral("\"open;end"), {QStringLiteral("open;end")}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(SplitCsvLine(c.Line, u';'), c.Cells) << c.Line.toStdString();
}

TEST(BankCsvParser, DatesAndAmounts)
{
    // Day-first and year-first dates are told apart by where the year stands. Separators may be
    // mixed, single digits are accepted and a time after the date is ignored. Impossible days,
    // two-digit years and nine digits in a row are refused.
    const struct {
        const char* Text;
        QDate Date;
    } dates[] = {{"2024-01-15", {2024, 1, 15}}, {" 2024.1.5 12:00", {2024, 1, 5}}, {"15/01/2024", {2024, 1, 15}},
                 {"5-1.2024", {2024, 1, 5}},    {"20240115", {2024, 1, 15}},       {"2024-02-30", {}},
                 {"15.01.24", {}},              {"15 sty 2024", {}},               {"202401150", {}}};
    for (const auto& c : dates) {
        QDate date;
        // An invalid expected date stands for a refusal, so the return value is compared with its
        // validity. The parsed date is checked on success only.
        EXPECT_EQ(ParseCsvDate(QString::fromLatin1(c.Text), date), c.Date.isValid()) << c.Text;
        if (c.Date.isValid()) {
            EXPECT_EQ(date, c.Date) << c.Text;
        }
    }
    // With both separators present the last one marks the decimals: 1,234.56 and 1.234,56 are the
    // same number. A single separator is decimal even before three digits, so 12.345 is not twelve
    // thousand. One separator used twice is ambiguous and refused, as are brackets, a percent sign
    // and a number too large.
    const struct {
        const char* Text;
        std::optional<Money> Amount;
    } amounts[] = {
        {"1 234,56", M("1234.56")},       {"-1.234,56", M("-1234.56")},   {"1,234.56", M("1234.56")},
        {"+12,5 PLN", M("12.5")},         {"EUR 1'234.50", M("1234.5")},  {"1\u00A0234,5", M("1234.5")},
        {"1\u202F234,5", M("1234.5")},    {"12.345", M("12.345")},        {"0,005", M("0.01")},
        {"-0,005", M("-0.01")},           {"1,2345", M("1.23")},          {"(12,00)", std::nullopt},
        {"12,00 %", std::nullopt},        {"1,234,567", std::nullopt},    {"-", std::nullopt},
        {"", std::nullopt},               {"99999999999999999,00", std::nullopt},
    };
    for (const auto& c : amounts) {
        Money amount;
        const bool read = ParseCsvAmount(QString::fromUtf8(c.Text), amount);
        EXPECT_EQ(read, c.Amount.has_value()) << c.Text;
        if (c.Amount) {
            // The expected value is rounded as well, which lets the table hold inputs such as
            // 12.345. Halves go away from zero: 0,005 gives 0.01 and -0,005 gives -0.01.
            EXPECT_EQ(amount, RoundToGrosz(*c.Amount)) << c.Text;
        }
    }
    // The PL prefix is dropped so that Polish numbers compare as 26 digits, while the German
    // number below keeps its country code. Text that is no account number gives an empty string.
    EXPECT_EQ(CsvAccountNumber(QStringLiteral("PL61 1090 1014 0000 0712 1981 2874")),
              QStringLiteral("61109010140000071219812874"));
    EXPECT_EQ(CsvAccountNumber(QStringLiteral("DE89 3704 0044 0532 0130 00")), QStringLiteral("DE89370400440532013000"));
    EXPECT_EQ(CsvAccountNumber(QStringLiteral("Rachunek główny")), QString());
    EXPECT_EQ(FindAccountInText(QStringLiteral("Rachunek;PL61 1090 1014 0000 0712 1981 2874;PLN")),
              QStringLiteral("61109010140000071219812874"));
    // These are 27 digits in a row. The last 26 would form the account used above, but a number
    // must not be cut out of a longer run.
    EXPECT_EQ(FindAccountInText(QStringLiteral("161109010140000071219812874")), QString());
}

// Operations holds the expected count for each statement by position, so it needs at least as many
// entries as Statements says.
struct TFileCase {
    const char* Name;
    QString Text;
    QString Bank;
    int Statements;
    QList<int> Operations;
};

TEST(BankCsvParser, ReadsLayouts)
{
    // In the first file the row leaves its currency cell empty, so EUR has to come from the line
    // above the header. In the last one the fourth row has a lone dash for an amount and is
    // dropped: four rows, three operations.
    const TFileCase cases[] = {
        {"header on line 5 under account and currency",
         QStringLiteral("Historia rachunku\nRachunek;PL61 1090 1014 0000 0712 1981 2874\nWaluta;EUR\n"
                        "Okres;2024-01-01 - 2024-01-31\nData księgowania;Kwota;Tytuł;Waluta rachunku\n"
                        "2024-01-15;-10,00;Czynsz;\n"),
         QStringLiteral("CSV"), 1, {1}},
        {"separator tie: ';' wins", QStringLiteral("Data waluty;Kwota,Kwota;Tytuł,Tytuł\n2024-01-15;5,00;T\n"),
         QStringLiteral("CSV"), 1, {1}},
        {"debit and credit", QStringLiteral("Data transakcji;Opis;Obciążenia;Uznania\n15.01.2024;A;-10,00;\n"
                                            "16.01.2024;B;;+20,00\n17.01.2024;C;5;\n18.01.2024;D;-;\n"),
         QStringLiteral("Millennium"), 1, {3}},
    };
    for (const TFileCase& c : cases) {
        QString bank;
        const TBankStatements statements = Csv(c.Text, &bank);
        EXPECT_EQ(bank, c.Bank) << c.Name;
        // Must stop the test on a mismatch, because the loop below indexes the statements up to
        // the expected count.
        ASSERT_EQ(statements.size(), c.Statements) << c.Name;
        for (int i = 0; i < c.Statements; ++i)
            EXPECT_EQ(statements[i].Operations.size(), c.Operations[i]) << c.Name;
    }
    const TBankStatements above = Csv(cases[0].Text);
    EXPECT_EQ(above[0].Account, QStringLiteral("61109010140000071219812874"));
    EXPECT_EQ(above[0].CurrencyCode, QStringLiteral("EUR"));
    // The file has no statement number, so the reference is made from the first and last day, here
    // the same one.
    EXPECT_EQ(above[0].Reference, QStringLiteral("CSV 20240115-20240115"));
    const TBankStatements tie = Csv(cases[1].Text);
    EXPECT_EQ(tie[0].Operations[0].Amount, M("5"));
    TCsvLayout layout;
    // Splitting at semicolons or at commas gives three recognised cells either way, so the count
    // cannot decide and the order of preference does.
    ASSERT_TRUE(FindCsvLayout({QStringLiteral("Data waluty;Kwota,Kwota;Tytuł,Tytuł")}, layout));
    EXPECT_EQ(layout.Separator, u';');
    // More recognised columns win over the earlier separator.
    ASSERT_TRUE(FindCsvLayout({QStringLiteral("Data waluty;Kwota,Kwota;Tytuł,Tytuł,Opis")}, layout));
    // The added ",Opis" gives the comma a fourth recognised cell, while the semicolon split still
    // has three.
    EXPECT_EQ(layout.Separator, u',');
    const TBankStatements sides = Csv(cases[2].Text);
    // The column decides the sign: -10,00 and a bare 5 under debits both come out negative, and
    // the credit of +20,00 positive.
    EXPECT_EQ(sides[0].Operations[0].Amount, M("-10"));
    EXPECT_EQ(sides[0].Operations[1].Amount, M("20"));
    EXPECT_EQ(sides[0].Operations[2].Amount, M("-5"));
}

TEST(BankCsvParser, HeaderBeyondLine61IsNotFound)
{
    QString text;
    // 61 lines of information put the header on the 62nd, just past the search limit.
    for (int i = 0; i < 61; ++i)
        text += QStringLiteral("informacja %1\n").arg(i);
    text += QStringLiteral("Data;Kwota;Tytuł\n2024-01-15;5,00;T\n");
    // A file without a recognisable header ends in an exception, not in an empty list of
    // statements.
    EXPECT_TRUE(Raised<EBankStatementError>([&] { Csv(text); }).startsWith(QStringLiteral("Nie rozpoznano operacji")));
    TCsvLayout layout;
    text.remove(0, text.indexOf(u'\n') + 1); // now on line 61, the last one looked at
    ASSERT_TRUE(FindCsvLayout(text.split(u'\n'), layout));
    // HeaderLine counts from zero, so the 61st line is 60.
    EXPECT_EQ(layout.HeaderLine, 60);
}

TEST(BankCsvParser, ColumnsOfOneKindAndDescriptionAsType)
{
    TCsvLayout layout = BuildCsvLayout({QStringLiteral("Data"), QStringLiteral("Data"), QStringLiteral("Kwota"),
                                        QStringLiteral("Kwota operacji"), QStringLiteral("Tytuł"),
                                        QStringLiteral("Opis")},
                                       u';');
    // The first column of a kind is kept and a repeated one is ignored, so the second date and
    // second amount become bccNone. The plain description column serves as the type here, beside a
    // title column.
    EXPECT_EQ(layout.Columns, (QList<TBankCsvColumn>{bccOperationDate, bccNone, bccAmount, bccNone, bccTitle, bccType}));
    EXPECT_TRUE(layout.IsUsable());
    // BuildCsvLayout is given the cells but not their place in the file, so the test sets the
    // header line itself.
    layout.HeaderLine = 0;
    TCsvRow row;
    ASSERT_TRUE(ParseCsvRow({QStringLiteral("2024-01-15"), QStringLiteral("x"), QStringLiteral("7,00"),
                             QStringLiteral("9,00"), QString(), QStringLiteral("Tytuł: nie czytany")},
                            layout, row));
    EXPECT_EQ(row.Operation.Amount, M("7"));
    // With the title cell empty, the text of the type column takes its place. It is taken whole:
    // the "Tytuł:" label inside is not interpreted, as it would be in a description column.
    EXPECT_EQ(row.Operation.Title, QStringLiteral("Tytuł: nie czytany"));
    // The details keep the ignored columns too, under their normalised names, so nothing the bank
    // wrote is lost. The empty title cell is left out.
    EXPECT_EQ(row.Operation.Details,
              QStringLiteral("data: 2024-01-15; data: x; kwota: 7,00; kwota operacji: 9,00; opis: Tytuł: nie czytany"));
    // A date and an amount alone are too little; almost any table could pass for a bank export.
    EXPECT_FALSE(BuildCsvLayout({QStringLiteral("Data"), QStringLiteral("Kwota")}, u';').IsUsable());
}

TEST(BankCsvParser, LabelledDescriptionPiecesAndForeignAmounts)
{
    // The first row has ten cells under six headers, since the description contains unquoted
    // semicolons. The surplus cells must be read as further pieces of it. Of the two currency
    // columns, the one after the foreign amount belongs to that amount.
    const QString text = QStringLiteral(
        "Data operacji;Kwota;Waluta;Kwota w walucie;Waluta;Opis\n"
        "2024-01-15;-100,00;PLN;23,50;EUR;Przelew;Rachunek odbiorcy: PL61 1090 1014 0000 0712 1981 2874;"
        "Nazwa odbiorcy: Hurtownia;Tytuł: FV 1;Referencje: R1\n"
        "2024-01-16;50,00;PLN;10,00;CHF;Wpłata;Tytuł:\n");
    const TBankStatements statements = Csv(text);
    ASSERT_EQ(statements.size(), 1);
    EXPECT_EQ(statements[0].CurrencyCode, QStringLiteral("PLN"));
    const TBankOperation& first = statements[0].Operations[0];
    EXPECT_EQ(first.CounterpartyAccount, QStringLiteral("61109010140000071219812874"));
    EXPECT_EQ(first.CounterpartyName, QStringLiteral("Hurtownia"));
    EXPECT_EQ(first.Title, QStringLiteral("FV 1"));
    EXPECT_EQ(first.Reference, QStringLiteral("R1"));
    // The file gives 23,50 without a sign; it takes the minus of the booked -100,00.
    EXPECT_EQ(first.ForeignAmount, M("-23.5"));
    EXPECT_EQ(first.ForeignCurrency, QStringLiteral("EUR"));
    const TBankOperation& second = statements[0].Operations[1];
    // The "Tytuł:" label has nothing after it, so the title falls back to the unlabelled piece
    // before it.
    EXPECT_EQ(second.Title, QStringLiteral("Wpłata"));
    EXPECT_EQ(second.ForeignAmount, M("10"));
    EXPECT_EQ(second.ForeignCurrency, QStringLiteral("CHF"));

    const QString other = QStringLiteral("Data;Kwota;Kwota w walucie;Tytuł\n2024-01-15;-5,00;2,00;EUR\n");
    // EUR stands in the title column here, not in a currency column. A foreign amount with no
    // known currency is dropped.
    EXPECT_EQ(Csv(other)[0].Operations[0].ForeignAmount, Money());
    const QString signedForeign = QStringLiteral("Data;Kwota;Kwota w walucie;Waluta\n2024-01-15;-5,00;2,00;eur\n");
    // The 2,00 becomes negative to agree with the booked -5,00. The only currency column gives the
    // currency of the statement, changed to capitals.
    EXPECT_EQ(Csv(signedForeign)[0].Operations[0].ForeignAmount, M("-2"));
    EXPECT_EQ(Csv(signedForeign)[0].CurrencyCode, QStringLiteral("EUR"));
}

TEST(BankCsvParser, OrderGroupsAndBalances)
{
    const QString text = QStringLiteral(
        "Data księgowania;Kwota;Waluta;Saldo;Rachunek\n"
        "2024-01-17;-5,00;PLN;95,00;Główny\n"
        "2024-01-16;30,00;EUR;30,00;Główny\n"
        "2024-01-15;100,00;PLN;100,00;Główny\n"
        "2024-01-15;1,00;PLN;;11 1090 1014 0000 0712 1981 2874\n");
    // Ties the name "Główny" to an account number. The rows use the name without its currency, so
    // the match relies on the normalised label.
    const QString above = QStringLiteral("Główny (PLN);PL61 1090 1014 0000 0712 1981 2874\n");
    const TBankStatements statements = Csv(above + text);
    // Four rows make three groups: the same account in PLN and in EUR must stay apart, or their
    // balances would be mixed.
    ASSERT_EQ(statements.size(), 3);
    // Newest first in the file: oldest first in the statements.
    EXPECT_EQ(statements[0].Account, QStringLiteral("11109010140000071219812874"));
    // This row came last in the file and leads after the reversal. Its balance cell is empty, so
    // no opening balance can be worked out.
    EXPECT_FALSE(statements[0].HasOpening);
    EXPECT_EQ(statements[1].Account, QStringLiteral("61109010140000071219812874"));
    EXPECT_EQ(statements[1].CurrencyCode, QStringLiteral("PLN"));
    ASSERT_EQ(statements[1].Operations.size(), 2);
    EXPECT_EQ(statements[1].Operations[0].Amount, M("100"));
    EXPECT_EQ(statements[1].OpeningDate, QDate(2024, 1, 15));
    EXPECT_EQ(statements[1].ClosingDate, QDate(2024, 1, 17));
    EXPECT_TRUE(statements[1].HasOpening && statements[1].HasClosing);
    // Worked back from the oldest row: balance 100 less its amount 100 gives 0. The closing
    // balance is that of the newest row, 95, and 0 + 100 - 5 = 95 makes the statement balance.
    EXPECT_EQ(statements[1].OpeningBalance, M("0"));
    EXPECT_EQ(statements[1].ClosingBalance, M("95"));
    EXPECT_TRUE(statements[1].IsBalanced());
    EXPECT_EQ(statements[2].CurrencyCode, QStringLiteral("EUR"));
    EXPECT_EQ(statements[1].Reference, QStringLiteral("CSV 20240115-20240117"));
}

TEST(BankCsvParser, HeaderlessLayout)
{
    // The first line carries the account, the holder and the currency instead of column names, and
    // later rows are read by position. The third line is not a row and is skipped without failing
    // the file.
    const QString text = QStringLiteral(
        "2024-01-31,'x',PL61 1090 1014 0000 0712 1981 2874,Firma,eur,100,00\n"
        "15-01-2024,16-01-2024,Czynsz,Wynajmujący,11 1090 1014 0000 0712 1981 2874,-10.5,89.5\n"
        "zła linia\n"
        "17-01-2024,17-01-2024,Wpłata,Klient,,20,x\n");
    QString bank;
    const TBankStatements statements = Csv(text, &bank);
    EXPECT_EQ(bank, QStringLiteral("Santander"));
    ASSERT_EQ(statements.size(), 1);
    EXPECT_EQ(statements[0].Account, QStringLiteral("61109010140000071219812874"));
    EXPECT_EQ(statements[0].CurrencyCode, QStringLiteral("EUR"));
    // The last row counts even though its account is empty and its balance is "x"; a date and an
    // amount are enough here.
    ASSERT_EQ(statements[0].Operations.size(), 2);
    const TBankOperation& op = statements[0].Operations[0];
    // The first cell of a row is the value date and the second the booking date.
    EXPECT_EQ(op.ValueDate, QDate(2024, 1, 15));
    EXPECT_EQ(op.BookingDate, QDate(2024, 1, 16));
    EXPECT_EQ(op.Amount, M("-10.5"));
    EXPECT_EQ(op.Title, QStringLiteral("Czynsz"));
    EXPECT_EQ(op.CounterpartyName, QStringLiteral("Wynajmujący"));
    EXPECT_EQ(op.CounterpartyAccount, QStringLiteral("11109010140000071219812874"));
    // One row has a readable balance and the other does not, so the statement is left without an
    // opening balance.
    EXPECT_FALSE(statements[0].HasOpening);
    QString format;
    ParseStatementText(text, format);
    // The reader adds the bank's name in brackets. For a file of no known bank it gives plain CSV,
    // as the next test shows.
    EXPECT_EQ(format, QStringLiteral("CSV (Santander)"));
}

TEST(BankCsvParser, KeysEncodingsAndLineEnds)
{
    const QString text = QStringLiteral("Data;Kwota;Tytuł;Kontrahent\n2024-01-15;-150,00;Czynsz;Łódź\n"
                                        "2024-01-15;-150,00;Czynsz;Łódź\n");
    const TBankStatements first = Csv(text);
    ASSERT_EQ(first[0].Operations.size(), 2);
    // Two equal payments on one day are possible, so identical rows need different keys; with
    // equal keys the second could be taken for a repeat of the first.
    EXPECT_NE(first[0].Operations[0].Key, first[0].Operations[1].Key);
    QString crlf = text;
    crlf.replace(u'\n', QStringLiteral("\r\n"));
    QString cr = text;
    cr.replace(u'\n', u'\r');
    // The same content as UTF-8 with LF, UTF-8 with a byte order mark and CRLF, and Windows-1250
    // with CR alone. The Polish letters in the name would show a wrong choice of encoding.
    for (const QByteArray& bytes : {text.toUtf8(), QByteArray("\xEF\xBB\xBF") + crlf.toUtf8(),
                                    EncodeCodePage(cr, TCodePage::Windows1250)}) {
        QString format;
        const TBankStatements again = ParseStatementText(DecodeStatementBytes(bytes), format);
        EXPECT_EQ(format, QStringLiteral("CSV"));
        ASSERT_EQ(again[0].Operations.size(), 2);
        // Keys must be repeatable, including the order of the two equal rows, so that a file saved
        // again in another form leads to the same operations.
        EXPECT_EQ(again[0].Operations[0].Key, first[0].Operations[0].Key);
        EXPECT_EQ(again[0].Operations[1].Key, first[0].Operations[1].Key);
        EXPECT_EQ(again[0].Operations[0].CounterpartyName, QStringLiteral("Łódź"));
    }
    // The same operation read from MT940 gets another key.
    const TBankStatements mt940 =
        ParseMt940(QStringLiteral(":20:A\n:25:\n:61:240115D150,00NTRF\n:86:Czynsz\n"));
    // Both are debits of 150.00 on 15 January 2024, so the keys cannot be used to find one payment
    // across the two formats.
    EXPECT_NE(mt940[0].Operations[0].Key, first[0].Operations[0].Key);
    // More than two decimals: the key of the amount rounded to grosze.
    const TBankStatements rounded = Csv(QStringLiteral("Data;Kwota;Tytuł;Kontrahent\n2024-01-15;-150,004;Czynsz;Łódź\n"));
    // -150,004 is rounded before the key is made; a key built from the raw cell would differ from
    // that of -150,00.
    EXPECT_EQ(rounded[0].Operations[0].Amount, M("-150"));
    EXPECT_EQ(rounded[0].Operations[0].Key, first[0].Operations[0].Key);
}

} // namespace

} // namespace vendaro::test
