// The register of demands and interest notes on a real SQLite file: the
// migration steps, numbering, saving with lines, listing, the stored printout
// as JSON, cancelling and the invoices live notes cover.
#include "base/Clock.h"
#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "core/print/PrintDocumentJson.h"
#include "finance/debts/DebtLetterPrint.h"
#include "finance/debts/DebtLetterRepository.h"
#include "platform/db/DbQuery.h"
#include "sales/invoices/InvoiceTestSupport.h"

#include <gtest/gtest.h>

namespace vendaro {
// Must stay identical to the definition in DebtCollectionTest.cpp. Inline lets both exist in one
// program, but only as long as the two bodies are the same.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
} // namespace vendaro

namespace vendaro::test {
namespace {

QDate D(int y, int m, int d) { return QDate(y, m, d); }

// Gives each test its own temporary database with one company and a register whose schema is
// already created. The clock stands still, so stored times can be compared exactly.
class DebtRegisterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::SetFixed(QDateTime(D(2024, 7, 1), QTime(9, 30)));
        // The company has to exist first, because the register is bound to its id from
        // construction on.
        CompanyId = AddCompany(Conn(), "Firma testowa", "5261040828");
        Register = std::make_unique<TDebtLetterRepository>(&Conn(), CompanyId);
        Register->CreateSchema();
    }
    // The fixed time is global state and would otherwise carry over into later tests.
    void TearDown() override { Clock::Reset(); }
    TDbConnection& Conn() { return Db.Connection(); }

    // A letter of one invoice (id 17) with interest up to the day.
    TDebtLetter Letter(TDebtLetterKind kind, const char* number, QDate day = D(2024, 3, 31), bool compensation = false,
                       int invoiceId = 17)
    {
        TDebtLetterOptions options = DefaultDebtLetterOptions(kind, day);
        options.Number = S(number);
        // Set in both directions, because the default for a note is on and for a demand is off.
        options.WithCompensation = compensation;
        TDebtInvoice invoice;
        // The register groups notes by this id, so passing another one makes the letter concern a
        // different invoice.
        invoice.DocumentId = invoiceId;
        invoice.Number = S("FV/1/2024");
        invoice.DueDate = D(2024, 1, 31);
        invoice.Gross = M("1000");
        invoice.Outstanding = M("1000");
        invoice.CurrencyCode = S("PLN");
        TDebtLetter letter;
        // The debtor's name mixes a quote, a slash, Polish letters and a character beyond 16 bits,
        // to exercise the escaping of the stored JSON.
        BuildDebtLetter(letter, options, TDebtParty{S("Firma"), {}, {}, {}, 0}, {},
                        TDebtParty{S("Dłużnik \"Ł\" / 😀"), S("5260250995"), {}, {}, 0}, {invoice},
                        BuiltInReferenceRates(), [](const QDate&, double& r, QDate& d, QString&) {
                            r = 4.3;
                            d = D(2024, 1, 31);
                            return true;
                        });
        return letter;
    }

    TTempDatabase Db;
    int CompanyId = 0;
    // Declared after Db, so it is destroyed before the connection it points to.
    std::unique_ptr<TDebtLetterRepository> Register;
};

TEST_F(DebtRegisterTest, FreshDatabaseReachesStepTwo)
{
    EXPECT_EQ(TDbMigrator::Global().CurrentVersion(Conn(), S("Windykacja")), 2);
    // Each constructor call here has just one wrong argument: first company 0 with a good
    // connection, then no connection with a company given.
    EXPECT_EQ(Raised<EDebtLetterRegisterError>([&] { TDebtLetterRepository r(&Conn(), 0); }),
              S("Wybierz firmę - rejestr wezwań i not dotyczy wybranej firmy."));
    EXPECT_EQ(Raised<EArgumentNilError>([&] { TDebtLetterRepository r(nullptr, 1); }),
              S("Rejestr wezwań i not wymaga połączenia z bazą danych."));
}

TEST_F(DebtRegisterTest, NumberingCountsCancelledEntries)
{
    EXPECT_EQ(Register->NextNumber(dlkPaymentDemand, 2024), S("WZ/1/2024"));
    Register->Save(Letter(dlkPaymentDemand, "WZ/1/2024"), S("anna"));
    const int second = Register->Save(Letter(dlkPaymentDemand, "WZ/2/2024"), S("anna"));
    Register->Cancel(second, S("jan"));
    // The cancelled second entry keeps its place in the sequence, so the next number is 3 and a
    // cancelled number is not handed out again. Notes have a sequence of their own and still start
    // at 1.
    EXPECT_EQ(Register->NextNumber(dlkPaymentDemand, 2024), S("WZ/3/2024"));
    EXPECT_EQ(Register->NextNumber(dlkInterestNote, 2024), S("NO/1/2024"));
    // A number outside the pattern still takes the next sequence.
    Register->Save(Letter(dlkPaymentDemand, "X-1"), S("anna"));
    // The sequence is counted by the register and not read from the number's text: X-1 is the
    // third demand, so it is stored with 3.
    EXPECT_EQ(Text(Conn(), S("SELECT kolejny FROM windykacja_dokument WHERE numer = 'X-1'")), S("3"));
    // The same number under the other kind is allowed, twice under one kind refused.
    Register->Save(Letter(dlkInterestNote, "NO/5/2024"), S("anna"));
    Register->Save(Letter(dlkPaymentDemand, "NO/5/2024"), S("anna"));
    EXPECT_EQ(Raised<EDebtLetterRegisterError>([&] { Register->Save(Letter(dlkInterestNote, "NO/5/2024"), S("a")); }),
              S("Numer NO/5/2024 jest już w rejestrze - wybierz kolejny numer."));
    // The number is trimmed before the check, so a single space is refused like an empty one.
    EXPECT_EQ(Raised<EDebtLetterRegisterError>([&] { Register->Save(Letter(dlkPaymentDemand, " "), S("a")); }),
              S("Dokument do rejestru wymaga numeru."));
}

TEST_F(DebtRegisterTest, SavesLinesAndLists)
{
    // The spaces around the number are there to be trimmed: the list further down returns it
    // without them.
    TDebtLetter letter = Letter(dlkInterestNote, " NO/1/2024 ", D(2024, 3, 31), true);
    letter.Debtor.ContractorId = 0;
    const int id = Register->Save(letter, S("anna"));
    // No contractor is stored as NULL rather than 0, and the list turns it back into 0.
    EXPECT_EQ(Text(Conn(), S("SELECT id_kontrahent IS NULL FROM windykacja_dokument")), S("1"));
    // Due on 31 January, interest starts on 1 February and runs to the letter's day. Compensation
    // is 40 EUR × 4.3 = 172.
    EXPECT_EQ(Text(Conn(), S("SELECT odsetki_od || '|' || odsetki_do || '|' || rekompensata_eur || '|' || "
                             "rekompensata FROM windykacja_pozycja")),
              S("2024-02-01 00:00:00.000|2024-03-31 00:00:00.000|40|172"));
    // An item without interest periods: NULL days.
    TDebtLetter demand = Letter(dlkPaymentDemand, "WZ/1/2024");
    demand.Items[0].Interest.Periods.clear();
    demand.Debtor.ContractorId = 12;
    Register->Save(demand, S("anna"));
    // Exactly one line has empty days, since the note saved first has its interest period.
    EXPECT_EQ(Text(Conn(), S("SELECT COUNT(*) FROM windykacja_pozycja WHERE odsetki_od IS NULL AND odsetki_do IS "
                             "NULL")),
              S("1"));
    const TDebtLetterRecords records = Register->List();
    ASSERT_EQ(records.size(), 2);
    // The entry saved later comes first, even though both have the same document date and creation
    // time.
    EXPECT_EQ(records[1].Id, id);
    EXPECT_EQ(records[1].Kind, dlkInterestNote);
    EXPECT_EQ(records[1].Number, S("NO/1/2024"));
    EXPECT_EQ(records[1].Sequence, 1);
    // The deadline is 31 March plus the 7 default payment days.
    EXPECT_EQ(records[1].PaymentDeadline, D(2024, 4, 7));
    EXPECT_EQ(records[1].ContractorId, 0);
    EXPECT_EQ(records[1].Compensation, M("172"));
    EXPECT_EQ(records[1].CreatedAt, QDateTime(D(2024, 7, 1), QTime(9, 30)));
    EXPECT_EQ(records[0].ContractorId, 12);
}

TEST_F(DebtRegisterTest, CancelAndNotedInvoices)
{
    const int first = Register->Save(Letter(dlkInterestNote, "NO/1/2024", D(2024, 3, 31), true), S("anna"));
    Register->Save(Letter(dlkInterestNote, "NO/2/2024", D(2024, 6, 30)), S("anna"));
    Register->Save(Letter(dlkPaymentDemand, "WZ/1/2024", D(2024, 6, 30), false, 18), S("anna"));
    TDebtNotedInvoices noted = Register->NotedInvoices();
    // Only notes count. The demand on invoice 18 leaves no trace, and the two notes on invoice 17
    // merge into one entry.
    ASSERT_EQ(noted.size(), 1u);
    // The entry combines both notes: the latest day comes from the second, the compensation flag
    // from the first.
    EXPECT_EQ(noted[17].NotedUntil, D(2024, 6, 30));
    EXPECT_TRUE(noted[17].CompensationCharged);
    Register->Cancel(first, S("jan"));
    EXPECT_EQ(Text(Conn(), S("SELECT uzytkownik_anulowania || '|' || data_anulowania FROM windykacja_dokument WHERE "
                             "stan = 2")),
              S("jan|2024-07-01 09:30:00.000"));
    noted = Register->NotedInvoices();
    // The flag came only from the cancelled note. Once that no longer counts, the compensation may
    // be charged again.
    EXPECT_FALSE(noted[17].CompensationCharged);
    EXPECT_EQ(Raised<EDebtLetterRegisterError>([&] { Register->Cancel(first, S("jan")); }),
              S("Dokument jest już anulowany albo nie istnieje."));
    // Another company's entry.
    const int other = AddCompany(Conn(), "Inna", "7740001454");
    TDebtLetterRepository otherRegister(&Conn(), other);
    // first + 1 is the second note, which is still live, so the refusal comes from the company
    // filter and not from the entry's state. It relies on ids being given out one by one.
    EXPECT_EQ(Raised<EDebtLetterRegisterError>([&] { otherRegister.Cancel(first + 1, S("jan")); }),
              S("Dokument jest już anulowany albo nie istnieje."));
    EXPECT_EQ(Raised<EDebtLetterRegisterError>([&] { otherRegister.LoadDocument(first); }),
              S("Nie znaleziono dokumentu w rejestrze."));
    // A cancelled entry reprints.
    EXPECT_EQ(Register->LoadDocument(first).Title, S("Nota odsetkowa nr NO/1/2024"));
}

TEST_F(DebtRegisterTest, PrintoutJsonRoundTrip)
{
    const TDebtLetter letter = Letter(dlkInterestNote, "NO/1/2024", D(2024, 3, 31), true);
    const int id = Register->Save(letter, S("anna"));
    const QString stored = Text(Conn(), S("SELECT wydruk FROM windykacja_dokument"));
    for (const QChar c : stored)
        ASSERT_LT(c.unicode(), 128);
    // Pins the stored form: the field order, no spaces between tokens and upper-case hex digits.
    EXPECT_TRUE(stored.startsWith(S("{\"title\":\"Nota odsetkowa nr NO/1/2024\",\"subtitle\":\"dnia 2024.03.31\","
                                    "\"landscape\":false,\"footer\":\"\",\"sections\":[{\"title\":\"Odsetki za "
                                    "op\\u00F3\\u017Anienie w zap\\u0142acie\",\"pairs\":[")));
    // The quote is escaped and the slash is not. The emoji becomes two escapes, one for each half
    // of its surrogate pair.
    EXPECT_TRUE(stored.contains(S("D\\u0142u\\u017Cnik \\\"\\u0141\\\" / \\uD83D\\uDE00")));
    EXPECT_TRUE(stored.contains(S("{\"caption\":\"Faktura\",\"width\":18,\"align\":0}")));
    EXPECT_TRUE(stored.contains(S("\\r\\n")));
    const TPrintDocument original = DebtLetterToPrintDocument(letter);
    const TPrintDocument read = Register->LoadDocument(id);
    // Comparing the JSON of both documents checks every stored field at once.
    EXPECT_EQ(PrintDocumentToJson(read), PrintDocumentToJson(original));
    ASSERT_EQ(read.Sections.size(), 1);
    EXPECT_EQ(read.Sections[0].Notes, original.Sections[0].Notes);
    EXPECT_EQ(read.Sections[0].Columns[7].Align, paRight);
    EXPECT_EQ(read.Sections[0].Rows.size(), original.Sections[0].Rows.size());

    TPrintDocument widths = TPrintDocument::Make(S("T"), S("S"), true);
    TPrintSection s = TPrintSection::Make(S("x\b\t\f\x01"));
    s.AddColumn(S("a"), 12.5, paCenter);
    s.AddRow({S("1")}, true);
    AddPrintSection(widths, s);
    const QString json = PrintDocumentToJson(widths);
    EXPECT_TRUE(json.contains(S("\"title\":\"x\\b\\t\\f\\u0001\"")));
    // A fractional width keeps its decimals, while the whole width 18 above is written without
    // any.
    EXPECT_TRUE(json.contains(S("\"width\":12.5,\"align\":1")));
    EXPECT_TRUE(json.contains(S("\"rows\":[{\"cells\":[\"1\"],\"bold\":true}],\"totals\":[]")));
    EXPECT_EQ(PrintDocumentToJson(TDebtLetterRepository::DocumentFromJson(json)), json);
    // Three kinds of damage give the same message: text that is no JSON, an object with fields
    // left out, and a complete object whose title is a number.
    for (const char* bad : {"nie json", "{\"title\":\"T\"}", "{\"title\":1,\"subtitle\":\"\",\"landscape\":false,"
                                                               "\"footer\":\"\",\"sections\":[]}"})
        EXPECT_EQ(Raised<EDebtLetterRegisterError>([&] { TDebtLetterRepository::DocumentFromJson(S(bad)); }),
                  S("Zapisany wydruk dokumentu jest nieczytelny."));
}

TEST_F(DebtRegisterTest, ListsWithoutTheContractorColumn)
{
    Register->Save(Letter(dlkPaymentDemand, "WZ/1/2024"), S("anna"));
    Conn().ExecDirect(S("ALTER TABLE windykacja_dokument DROP COLUMN id_kontrahent"));
    // The column was dropped behind the register's back. Without clearing the cached table layout,
    // the list could still ask for it.
    ForgetTableCache(Conn());
    const TDebtLetterRecords records = Register->List();
    ASSERT_EQ(records.size(), 1);
    EXPECT_EQ(records[0].ContractorId, 0);
}

TEST(DebtRegisterSchema, SqlServerTexts)
{
    TTempDir dir;
    TDbConnection c;
    TDbOpenParams params;
    params.Dialect = TDbDialect::SQLite;
    // Only the provider name says SQL Server; the connection itself is SQLite. That is enough
    // because the statements are only compared as text and not run.
    params.ProviderName = S("SQL Server");
    params.Database = dir.File(S("mssql.db"));
    c.Open(params);
    // SQL Server takes ADD without the word COLUMN, unlike the SQLite form checked at the end.
    EXPECT_EQ(DebtLetterSchemaStatements(c, 2),
              QStringList{S("ALTER TABLE windykacja_dokument ADD id_kontrahent INTEGER")});
    const QStringList step1 = DebtLetterSchemaStatements(c, 1);
    ASSERT_EQ(step1.size(), 3);
    EXPECT_TRUE(step1[0].startsWith(S("CREATE TABLE windykacja_dokument (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, "
                                      "id_firma INTEGER NOT NULL, rodzaj SMALLINT NOT NULL, numer NVARCHAR(40) NOT "
                                      "NULL")));
    EXPECT_TRUE(step1[0].contains(S("wydruk NVARCHAR(MAX), uzytkownik NVARCHAR(100), data_utworzenia DATETIME2")));
    TTempDatabase db;
    EXPECT_EQ(DebtLetterSchemaStatements(db.Connection(), 2),
              QStringList{S("ALTER TABLE windykacja_dokument ADD COLUMN id_kontrahent INTEGER")});
}

} // namespace
} // namespace vendaro::test
