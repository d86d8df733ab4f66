// The sales side of the register's import on a real SQLite file: the VAT
// summary's categories in the JPK fields, the month of each kind of invoice
// and correction, the KSeF marker, a second import changing nothing, a
// cancelled invoice's entry going, a locked month, an entry corrected by hand,
// and the cash method month by month with the 180th day.
#include "tax/vatregister/VatCashMethod.h"
#include "tax/vatregister/VatRegisterRepository.h"
#include "tax/vatregister/VatSalesTestSupport.h"

#include <gtest/gtest.h>

namespace vendaro::test {
namespace {

// Combines the invoice database with a register on the same connection. Tests add invoices through
// Sale, run Import for a month and look up the result with EntryOf.
class VatRegisterSalesImportTest : public ::testing::Test, public TInvoiceDbFixture {
protected:
    void SetUp() override
    {
        // The last payments in these tests fall on 1 and 3 August and the 180th day on 9 July, so
        // all of them lie in the past on this day.
        Clock::SetFixed(QDateTime(QDate(2026, 8, 10), QTime(10, 0)));
        // Opens the database that Conn() returns, so it has to come before the register is
        // created.
        OpenInvoices();
        Register = std::make_unique<TVatRegisterRepository>(&Conn());
        Register->CreateSchema();
    }
    void TearDown() override
    {
        // The register is dropped while the fixture's connection is still there; it keeps a
        // pointer to it.
        Register.reset();
        Clock::Reset();
    }

    int Sale(TSale s) { return AddSale(Conn(), FCompanyId, s); }
    TVatRegisterImportResult Import(int year, int month) { return Register->ImportSalesInvoices(FCompanyId, year, month); }
    // The entry of the invoice in the month; an empty entry when none.
    TVatRegisterEntry EntryOf(int invoiceId, int year, int month)
    {
        for (const TVatRegisterEntry& e : Register->GetEntries(FCompanyId, year, month, month))
            if (e.InvoiceId == invoiceId)
                return e;
        // An empty entry has Id 0, which the tests use as the sign that the invoice has no entry
        // in that month.
        return {};
    }

    std::unique_ptr<TVatRegisterRepository> Register;
};

TEST_F(VatRegisterSalesImportTest, EachSummaryCategoryGoesToItsFields)
{
    struct TCase {
        TSaleRow Row;
        QList<std::pair<TJpkField, const char*>> Fields;
    };
    // Categories 1 to 3 fill a net and a tax field. Category 9 puts its 100 in jf11 and again in
    // jf12, while category 11 keeps its whole 123 in jfSalesMargin with no tax field.
    const QList<TCase> cases{
        {{"1", "100", "23"}, {{jf19, "100"}, {jf20, "23"}}},
        {{"2", "100", "8"}, {{jf17, "100"}, {jf18, "8"}}},
        {{"3", "100", "5"}, {{jf15, "100"}, {jf16, "5"}}},
        {{"6_1", "100"}, {{jf13, "100"}}},
        {{"6_2", "100"}, {{jf21, "100"}}},
        {{"6_3", "100"}, {{jf22, "100"}}},
        {{"7", "100"}, {{jf10, "100"}}},
        {{"8", "100"}, {{jf11, "100"}}},
        {{"9", "100"}, {{jf11, "100"}, {jf12, "100"}}},
        {{"10", "100"}, {{jf31, "100"}}},
        {{"11", "123"}, {{jfSalesMargin, "123"}}},
    };
    QList<int> ids;
    for (int i = 0; i < cases.size(); ++i) {
        TSale s;
        // TSale stores a bare pointer, so the bytes need a named variable that lives until Sale
        // has returned.
        const QByteArray number = QStringLiteral("FV/%1/03/2026").arg(i + 1).toLatin1();
        s.Number = number.constData();
        // One summary row per invoice, so the entry shows the effect of that category alone.
        s.Summary = {cases[i].Row};
        ids << Sale(s);
    }
    const TVatRegisterImportResult result = Import(2026, 3);
    EXPECT_EQ(result.Added, int(cases.size()));
    for (int i = 0; i < cases.size(); ++i) {
        // The complete set of amounts is compared, so a value in an extra field fails the test as
        // well.
        TJpkAmounts expected;
        for (const auto& [field, amount] : cases[i].Fields)
            expected.SetValue(field, M(amount));
        EXPECT_EQ(EntryOf(ids[i], 2026, 3).Amounts, expected) << cases[i].Row.Category;
    }
}

TEST_F(VatRegisterSalesImportTest, CategoriesFourAndFiveGiveNoEntryButASkippedText)
{
    TSale s;
    s.Number = "FV/TAXI/1";
    // The invoice has nothing but this category, so it leaves no entry at all. The user learns of
    // it through the Skipped text, which names the invoice and the category.
    s.Summary = {{"4", "100", "4"}};
    Sale(s);
    const TVatRegisterImportResult result = Import(2026, 3);
    EXPECT_EQ(result.Added, 0);
    EXPECT_EQ(result.Skipped,
              QStringList{S("Faktura FV/TAXI/1: sprzedaż kategorii 4 nie jest wykazywana w ewidencji JPK_V7 - pominięto.")});
}

TEST_F(VatRegisterSalesImportTest, TheMonthFollowsTheTaxPointAndTheCorrectionType)
{
    // Issued in March but sold on 27 February, so this invoice belongs to February. That date is
    // what the first correction below has to follow.
    const int original = Sale({.Number = "FV/ORG", .Issue = QDate(2026, 3, 2), .Sale = QDate(2026, 2, 27)});
    struct TCase {
        const char* Name;
        TSale Sale;
        int Month;
    };
    // An ordinary invoice goes by its sale date, then the end of its period, then its issue date.
    // A correction goes by its type: 1 takes the original's month (February), 2 its own issue date
    // (May, despite an April sale date) and 3 its sale date (April).
    const QList<TCase> cases{
        {"sale date", {.Number = "A", .Issue = QDate(2026, 4, 1), .Sale = QDate(2026, 3, 31)}, 3},
        {"period end", {.Number = "B", .Issue = QDate(2026, 5, 2), .PeriodTo = QDate(2026, 4, 30)}, 4},
        {"issue date", {.Number = "C", .Issue = QDate(2026, 5, 6)}, 5},
        {"correction in the original's month",
         {.Number = "K1", .Issue = QDate(2026, 5, 10), .Kind = "KOR", .CorrectionType = 1, .CorrectedId = original},
         2},
        {"correction on its issue date",
         {.Number = "K2", .Issue = QDate(2026, 5, 10), .Sale = QDate(2026, 4, 3), .Kind = "KOR",
          .CorrectionType = 2, .CorrectedId = original},
         5},
        {"correction on another date",
         {.Number = "K3", .Issue = QDate(2026, 5, 10), .Sale = QDate(2026, 4, 3), .Kind = "KOR",
          .CorrectionType = 3, .CorrectedId = original},
         4},
    };
    QList<int> ids;
    for (const TCase& c : cases)
        ids << Sale(c.Sale);
    // Every month from February to May is imported, so an invoice could also turn up in a wrong
    // one.
    for (int month = 2; month <= 5; ++month)
        Import(2026, month);
    for (int i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(EntryOf(ids[i], 2026, cases[i].Month).InvoiceId, ids[i]) << cases[i].Name;
        // The entries of the whole year are counted. Being in the right month is not enough: a
        // second entry elsewhere would report the sale twice.
        int found = 0;
        for (const TVatRegisterEntry& e : Register->GetEntries(FCompanyId, 2026, 1, 12))
            found += e.InvoiceId == ids[i] ? 1 : 0;
        EXPECT_EQ(found, 1) << cases[i].Name;
    }
}

TEST_F(VatRegisterSalesImportTest, TheKsefMarkerFollowsTheInvoicesKsefState)
{
    struct TCase {
        const char* Name;
        const char* Environment; // nullptr: no KSeF row
        int State;
        const char* Number;
        bool Offline;
        int External;
        TJpkKsefMarker Marker;
        const char* Expected;
    };
    const char* number = "5261040828-20260305-0100A0B1C2D3-4E";
    // A number reaches the entry in two ways: accepted (state 3) in PROD, or entered for an
    // invoice from outside the program (External 2). Acceptance in TEST does not count even though
    // a number exists. Without a number, the offline invoice gets jkmOffline and the others
    // jkmOutsideKsef.
    const QList<TCase> cases{
        {"accepted in production", "PROD", 3, number, false, 0, jkmKsefNumber, number},
        {"accepted in the test environment", "TEST", 3, number, false, 0, jkmOutsideKsef, ""},
        {"offline awaiting its number", "PROD", 1, nullptr, true, 0, jkmOffline, ""},
        {"sent, not accepted", "PROD", 2, nullptr, false, 0, jkmOutsideKsef, ""},
        {"outside the program with a number", nullptr, 0, number, false, 2, jkmKsefNumber, number},
        {"never sent", nullptr, 0, nullptr, false, 0, jkmOutsideKsef, ""},
    };
    QList<int> ids;
    for (int i = 0; i < cases.size(); ++i) {
        const TCase& c = cases[i];
        // Kept in a variable because Number is only a pointer to these bytes.
        const QByteArray n = QStringLiteral("FV/K/%1").arg(i).toLatin1();
        const int id = Sale({.Number = n.constData()});
        ids << id;
        // A null environment means that the invoice has no row in faktura_ksef at all, which is
        // the state of one never sent.
        if (c.Environment) {
            TDbQuery q(Conn(), S("INSERT INTO faktura_ksef (id_faktura, srodowisko, stan, numer_ksef, plik_xml, "
                                 "skrot_pliku, tryb_offline) VALUES (:id, :env, :stan, :numer, '<x/>', 'h', :off)"));
            SetParamId(q, u"id", id);
            SetParamText(q, u"env", S(c.Environment));
            SetParamInteger(q, u"stan", c.State);
            // S is not given a null pointer; the empty text is stored as NULL, as for an invoice
            // that has no number yet.
            SetParamTextNullIfBlank(q, u"numer", c.Number ? S(c.Number) : QString());
            SetParamBoolean(q, u"off", c.Offline);
            q.ExecSQL();
        }
        // The number from outside the program has its own column on the invoice and needs no
        // faktura_ksef row.
        if (c.External) {
            TDbQuery q(Conn(), S("UPDATE faktura SET spoza_programu = :s, numer_ksef_spoza_programu = :n WHERE id = :id"));
            SetParamInteger(q, u"s", c.External);
            SetParamText(q, u"n", S(c.Number));
            SetParamId(q, u"id", id);
            q.ExecSQL();
        }
    }
    Import(2026, 3);
    for (int i = 0; i < cases.size(); ++i) {
        const TVatRegisterEntry e = EntryOf(ids[i], 2026, 3);
        EXPECT_EQ(e.KsefMarker, cases[i].Marker) << cases[i].Name;
        // The number goes with jkmKsefNumber alone; with the other markers it has to be empty,
        // even when the TEST row holds one.
        EXPECT_EQ(e.KsefNumber, S(cases[i].Expected)) << cases[i].Name;
    }
}

TEST_F(VatRegisterSalesImportTest, ASecondImportChangesNothingAndACancelledInvoiceGoes)
{
    const int kept = Sale({.Number = "FV/1", .Gtu = "GTU_06", .Procedure = "TT_D"});
    const int cancelled = Sale({.Number = "FV/2"});
    const int settledBefore = Sale({.Number = "FV/3"});
    // The value 1 keeps the invoice out of the import, unlike the 2 used in the KSeF test, which
    // is imported.
    TDbQuery q(Conn(), S("UPDATE faktura SET spoza_programu = 1 WHERE id = :id"));
    SetParamId(q, u"id", settledBefore);
    q.ExecSQL();
    // A manual entry of the month stays whatever the import does.
    TVatRegisterEntry manual = NewVatRegisterEntry(FCompanyId, vrkSales, 2026, 3);
    // This entry has no invoice behind it. An import that cleared out everything without a
    // matching invoice would delete it.
    manual.DocumentNumber = S("WEW/1");
    manual.IssueDate = QDate(2026, 3, 31);
    manual.CounterpartyName = S("brak");
    manual.Amounts.SetValue(jf19, M("10"));
    manual.Amounts.SetValue(jf20, M("2.30"));
    Register->Save(manual);

    // Three invoices are in the month but two are added; the one marked above is left out and not
    // even counted as skipped.
    EXPECT_EQ(Import(2026, 3).Text(), S("Dodano wpisów: 2, zaktualizowano: 0, pominięto faktur: 0."));
    const TVatRegisterEntry e = EntryOf(kept, 2026, 3);
    EXPECT_TRUE(e.Gtu.Has(6));
    EXPECT_TRUE(e.Procedures.Has(jprTtD));
    EXPECT_EQ(e.CounterpartyTaxId, S("5260250995"));
    EXPECT_EQ(e.Source, vrsSalesInvoice);
    EXPECT_EQ(Import(2026, 3).Text(), S("Dodano wpisów: 0, zaktualizowano: 0, pominięto faktur: 0."));

    FRepository->Cancel(cancelled, S("anna"));
    // Cancelling does not touch the register; the next import finds the entry outdated and removes
    // it. The sentence about removed entries appears only when there were some.
    EXPECT_EQ(Import(2026, 3).Text(),
              S("Dodano wpisów: 0, zaktualizowano: 0, pominięto faktur: 0. Usunięto nieaktualnych wpisów: 1."));
    EXPECT_EQ(EntryOf(cancelled, 2026, 3).Id, 0);
    // The two left are the entry of FV/1 and the manual one.
    EXPECT_EQ(Register->GetEntries(FCompanyId, 2026, 3, 3).size(), 2);
}

TEST_F(VatRegisterSalesImportTest, AnInvoiceIssuedInTheProgramIsImported)
{
    // Uses an invoice issued by the program's own code, where the other tests rely on rows from
    // the AddSale helper.
    const int id = IssuedInvoice(); // 2 x 100,00 at 23 % on 2026-03-05
    Import(2026, 3);
    const TVatRegisterEntry e = EntryOf(id, 2026, 3);
    EXPECT_EQ(e.Amounts.GetValue(jf19), M("200"));
    // The tax is 23 percent of 200, which is 46.
    EXPECT_EQ(e.Amounts.GetValue(jf20), M("46"));
    EXPECT_EQ(e.CounterpartyName, S("Hurtownia Elektronika Sp. z o.o."));
}

TEST_F(VatRegisterSalesImportTest, ALockedMonthIsRefusedWithItsText)
{
    Sale({});
    // A file with status 200 and a reference number closes March as accepted.
    AddJpkFile(Conn(), FCompanyId, 2026, 3, 200, "REF-1");
    EXPECT_EQ(Raised<EVatRegisterLocked>([&] { Import(2026, 3); }),
              S("Okres 03.2026 jest zamknięty - JPK_VAT za ten miesiąc został przyjęty przez Ministerstwo Finansów "
                "(UPO). Zmiana ewidencji wymaga otwarcia okresu do korekty."));
    // The refusal comes before anything is written: the month has no entry, although an invoice
    // was waiting.
    EXPECT_TRUE(Register->GetEntries(FCompanyId, 2026, 3, 3).isEmpty());
}

TEST_F(VatRegisterSalesImportTest, AnEntryCorrectedByHandIsKeptAndListed)
{
    const int id = Sale({.Number = "FV/R/1"});
    Import(2026, 3);
    TVatRegisterEntry e = EntryOf(id, 2026, 3);
    // One grosz less than the 230 on the invoice, as when a rounding difference is corrected by
    // hand. The flag set below is what protects the entry from later imports.
    e.Amounts.SetValue(jf20, M("229.99"));
    e.ChangedByHand = true;
    Register->Save(e);
    // The invoice changes after the correction, so the import has a real difference it could
    // write. Without this an Updated of 0 would prove nothing.
    TDbQuery q(Conn(), S("UPDATE faktura_podsumowanie SET netto = 2000 WHERE id_faktura = :id"));
    SetParamId(q, u"id", id);
    q.ExecSQL();
    const TVatRegisterImportResult result = Import(2026, 3);
    EXPECT_EQ(result.Updated, 0);
    EXPECT_EQ(result.Skipped, QStringList{S("FV/R/1 (03.2026): wpis poprawiony ręcznie - pozostawiono bez zmian.")});
    // The amount entered by hand is still there, and the Skipped text above tells the user that
    // the entry was left alone.
    EXPECT_EQ(EntryOf(id, 2026, 3).Amounts.GetValue(jf20), M("229.99"));
}

// ---- the cash method ---------------------------------------------------------------------------------

TEST(VatCashMethodShares, PartsAddUpToTheFieldsExactly)
{
    TJpkAmounts amounts;
    amounts.SetValue(jf19, M("1000"));
    amounts.SetValue(jf20, M("230"));
    const TVatCashShares shares = CashMethodShares(
        amounts, M("1230"),
        {{QDate(2026, 1, 20), M("410")}, {QDate(2026, 2, 20), M("410")}, {QDate(2026, 3, 20), M("410")}});
    ASSERT_EQ(shares.size(), 3);
    // These are the steps of a rounded running total. After 820 of 1230 the net due is 666.67,
    // less the 333.33 already shown gives 333.34, and the last part is 1000 - 666.67 = 333.33.
    // Rounding each third by itself would give 999.99. The tax works the same way: 76.67, then
    // 153.33 - 76.67 = 76.66, then 76.67.
    const char* expected[3][2] = {{"333.33", "76.67"}, {"333.34", "76.66"}, {"333.33", "76.67"}};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(shares[i].Month, i + 1);
        EXPECT_EQ(shares[i].Amounts.GetValue(jf19), M(expected[i][0])) << i;
        EXPECT_EQ(shares[i].Amounts.GetValue(jf20), M(expected[i][1])) << i;
    }
}

TEST(VatCashMethodShares, EdgeCases)
{
    TJpkAmounts amounts;
    amounts.SetValue(jf19, M("100"));
    // An overpayment takes no more than the whole; a refund gives a negative share.
    TVatCashShares s = CashMethodShares(amounts, M("123"), {{QDate(2026, 1, 5), M("200")}});
    ASSERT_EQ(s.size(), 1);
    // The payment of 200 exceeds the gross of 123, yet the share stops at the full 100.
    EXPECT_EQ(s[0].Amounts.GetValue(jf19), M("100"));
    s = CashMethodShares(amounts, M("123"), {{QDate(2026, 1, 5), M("123")}, {QDate(2026, 2, 5), M("-61.50")}});
    ASSERT_EQ(s.size(), 2);
    // The refund of 61.50 is half of 123, so it takes back half of the net, 50.
    EXPECT_EQ(s[1].Amounts.GetValue(jf19), M("-50"));
    // A payment before the earliest month counts in that month.
    s = CashMethodShares(amounts, M("123"), {{QDate(2026, 1, 5), M("123")}}, {}, QDate(2026, 3, 1));
    ASSERT_EQ(s.size(), 1);
    // The payment is from January, but the last argument sets March as the earliest month.
    EXPECT_EQ(s[0].Month, 3);
    // No gross, no shares.
    EXPECT_TRUE(CashMethodShares(amounts, Money(), {{QDate(2026, 1, 5), M("1")}}).isEmpty());
    // Counting starts on the day after: 21 days are left in January, the end of June is day 171,
    // and 9 July is day 180.
    EXPECT_EQ(CashMethodRestDay(QDate(2026, 1, 10)), QDate(2026, 7, 9));
}

TEST_F(VatRegisterSalesImportTest, ACashMethodInvoiceFallsDueWithItsPayments)
{
    // The invoice comes to 1000 net and 230 tax, so each payment of 410 is one third of the gross
    // 1230.
    const int id = Sale({.Number = "FV/MK/1", .Issue = QDate(2026, 1, 10), .Cash = true});
    AddSalePayment(Conn(), id, QDate(2026, 1, 15), "410");
    AddSalePayment(Conn(), id, QDate(2026, 2, 15), "410");
    AddSalePayment(Conn(), id, QDate(2026, 3, 15), "410");
    const char* expected[3][2] = {{"333.33", "76.67"}, {"333.34", "76.66"}, {"333.33", "76.67"}};
    for (int month = 1; month <= 3; ++month) {
        // One invoice gives a separate entry in each month with a payment, and importing a month
        // adds that month's share alone.
        EXPECT_EQ(Import(2026, month).Added, 1) << month;
        const TVatRegisterEntry e = EntryOf(id, 2026, month);
        EXPECT_EQ(e.Amounts.GetValue(jf19), M(expected[month - 1][0])) << month;
        EXPECT_EQ(e.Amounts.GetValue(jf20), M(expected[month - 1][1])) << month;
        EXPECT_TRUE(e.CashMethod);
        // The entry carries the date of the payment it comes from, not that of the invoice.
        EXPECT_EQ(e.PaymentDate, QDate(2026, month, 15));
    }
    // The invoice is fully paid by March, so April has nothing left to show.
    EXPECT_EQ(Import(2026, 4).Added, 0);
}

TEST_F(VatRegisterSalesImportTest, ABuyerWithoutNipOwesTheRestOnThe180thDay)
{
    // Without a NIP the buyer's VAT status cannot be looked up. The import then assumes a buyer
    // who is not an active VAT payer, for whom the unpaid rest falls due on the 180th day.
    const int id = Sale({.Number = "FV/MK/2", .Issue = QDate(2026, 1, 10), .Cash = true, .Nip = ""});
    AddSalePayment(Conn(), id, QDate(2026, 1, 20), "410");
    Import(2026, 1);
    EXPECT_EQ(EntryOf(id, 2026, 1).Amounts.GetValue(jf20), M("76.67"));
    // June ends before the 180th day, so the buyer's status does not matter yet and no warning is
    // given.
    EXPECT_TRUE(Import(2026, 6).Warnings.isEmpty());
    const TVatRegisterImportResult july = Import(2026, 7);
    EXPECT_EQ(july.Warnings,
              QStringList{S("Faktura FV/MK/2: nie ustalono statusu VAT nabywcy na dzień 10.01.2026 (brak NIP nabywcy) "
                            "- przyjęto, że nabywca nie był czynnym podatnikiem VAT.")});
    const TVatRegisterEntry rest = EntryOf(id, 2026, 7);
    // The rest is what January left over: 1000 - 333.33 = 666.67 net and 230 - 76.67 = 153.33 tax.
    EXPECT_EQ(rest.Amounts.GetValue(jf19), M("666.67"));
    EXPECT_EQ(rest.Amounts.GetValue(jf20), M("153.33"));
    // Nothing was paid in July; the entry shows the 180th day in place of a payment date.
    EXPECT_EQ(rest.PaymentDate, QDate(2026, 7, 9));
    // A payment after the 180th day gives nothing more.
    AddSalePayment(Conn(), id, QDate(2026, 8, 1), "820");
    // The whole tax was already shown by July, so the August payment must not bring it in a second
    // time.
    EXPECT_EQ(Import(2026, 8).Added, 0);

    TVatCashInvoice cash;
    ASSERT_TRUE(Register->FindCashInvoice(id, cash));
    EXPECT_EQ(cash.Day180, QDate(2026, 7, 9));
    // Paid does count the late payment, 410 + 820, although it moved no tax.
    EXPECT_EQ(cash.Paid, M("1230"));
    // Lists the months in which tax fell due, so August is not among them.
    EXPECT_EQ(cash.VatMonths, (QStringList{S("01.2026"), S("07.2026")}));
}

// Stands in for the lookup of a buyer's VAT status, so no test needs a network. It ignores the
// number and the day, returns what its fields say and counts how often it was asked.
class TFixedStatus : public IVatBuyerStatusChecker {
public:
    bool Answer = true;
    bool Active = true;
    int Calls = 0;
    bool Check(const QString&, const QDate&, bool& active, QString& source, QString& error) override
    {
        ++Calls;
        active = Active;
        source = S("test");
        error = Answer ? QString() : S("brak połączenia");
        return Answer;
    }
};

TEST_F(VatRegisterSalesImportTest, AnActiveBuyerOwesOnlyWhatWasPaidAndIsAskedOnce)
{
    auto checker = std::make_shared<TFixedStatus>();
    // Set before the import, which asks for the status when the 180th day falls in its month.
    Register->FBuyerStatusChecker = checker;
    const int id = Sale({.Number = "FV/MK/3", .Issue = QDate(2026, 1, 10), .Cash = true});
    AddSalePayment(Conn(), id, QDate(2026, 1, 20), "410");
    Import(2026, 7);
    Import(2026, 7);
    // The second import of July uses the answer kept from the first. Asking again on each import
    // would raise the count to 2.
    EXPECT_EQ(checker->Calls, 1);
    // For an active buyer the unpaid rest does not fall due on the 180th day, so July stays empty.
    EXPECT_EQ(EntryOf(id, 2026, 7).Id, 0);
    // Refreshing the invoice writes every month in one go; a locked month is left with a warning.
    AddJpkFile(Conn(), FCompanyId, 2026, 1, 200, "REF-1");
    AddSalePayment(Conn(), id, QDate(2026, 8, 3), "820");
    TVatRegisterImportResult result;
    Register->RefreshCashInvoice(result, id);
    // January was never imported and is now locked, so its share is not written. The one entry
    // added is that of August.
    EXPECT_EQ(result.Added, 1);
    // The August share is still worked out with January's in mind: 230 - 76.67 = 153.33. A locked
    // month does not push its part into a later one.
    EXPECT_EQ(EntryOf(id, 2026, 8).Amounts.GetValue(jf20), M("153.33"));
    TVatCashInvoice cash;
    ASSERT_TRUE(Register->FindCashInvoice(id, cash));
    EXPECT_TRUE(cash.StatusKnown && cash.BuyerActive);
}

} // namespace
} // namespace vendaro::test
