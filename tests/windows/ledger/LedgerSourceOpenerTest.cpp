// The source documents behind KPiR entries, found on a real SQLite file and
// shown through fake windows that record what they were given: each source,
// the search of a manual entry, the other revenues of one number, the cost
// accruals of an odd id, and an error while opening.
#include "ledger/LedgerDocuments.h"
#include "ledger/otherrevenue/OtherRevenueRepository.h"
#include "ledger/repository/LedgerRepository.h"
#include "ledger/stocktaking/Inventory.h"
#include "support/TestSupport.h"
#include "support/windows/WindowTestSupport.h"
#include "windows/ledger/LedgerSourceOpener.h"

#include <gtest/gtest.h>

namespace vendaro::test {
namespace {

// Checks which document the opener shows for a ledger entry and what it answers. Open wires fake
// windows that append a line to Shown, runs a new opener on a freshly loaded company and returns
// its result. Tests store documents first, then compare both the returned flag and the lines in
// Shown. Failure and OtherAnswer steer the fakes: the first makes the invoice window throw, the
// second is the answer of the slot for other sources.
class LedgerSourceOpenerTest : public TWindowTest {
protected:
    void SetUp() override
    {
        TWindowTest::SetUp();
        Ledger = std::make_unique<TLedgerRepository>(&Db.Connection());
        // The ledger tables and the company come first, because the document helper below is built
        // with the company's id.
        Ledger->CreateSchema();
        CompanyId = AddLedgerCompany(Db.Connection(), "Kowalski", "5260250995");
        Docs = std::make_unique<TLedgerDocuments>(Db.Connection(), CompanyId);
        Revenues = std::make_unique<TOtherRevenueRepository>(&Db.Connection());
        Revenues->CreateSchema();
    }
    void TearDown() override
    {
        // Released in reverse order of creation. Db is a member, so the connection these objects
        // were given outlives them.
        Revenues.reset();
        Docs.reset();
        Ledger.reset();
        TWindowTest::TearDown();
    }
    // What the fake windows were shown, one line each.
    bool Open(const TLedgerEntry& entry)
    {
        TLedgerSourceWindows w;
        w.ShowInvoice = [this](const TInvoice& i) {
            // Throws before anything is recorded, so a failed opening leaves no invoice line in
            // Shown.
            if (!Failure.isEmpty())
                throw Exception(Failure);
            Shown << U("faktura ") + i.Number;
        };
        w.ShowPurchase = [this](TPurchaseInvoice& p) { Shown << U("zakup ") + p.Number; };
        w.ShowInventory = [this](TInventory& s) { Shown << U("spis %1").arg(s.Id); };
        // The month is added because two revenues may share a number, and the tests must tell
        // which one was chosen.
        w.ShowOtherRevenue = [this](TOtherRevenue& r) { Shown << U("przychód ") + r.DocumentNo + U(" ") + r.RevenueDate.toString(u"MM"); };
        w.ShowCostAccruals = [this](int year) { Shown << U("koszty %1").arg(year); };
        w.ShowOtherSource = [this](const TLedgerEntry& e) {
            // The source is recorded as its numeric enum value. Expected texts such as "inne 7"
            // therefore depend on the order of TLedgerSource.
            Shown << U("inne %1").arg(int(e.Source));
            return OtherAnswer;
        };
        w.ShowError = [this](const QString& m) { Shown << U("błąd: ") + m; };
        return TLedgerSourceOpener(Db.Connection(), Ledger->LoadCompany(CompanyId), Ledger.get(), w).Open(entry);
    }
    // The default day matters for cost accruals, whose expected year is worked out from the
    // entry's 2026.
    TLedgerEntry Entry(TLedgerSource source, int sourceId, const QDate& day = QDate(2026, 3, 10))
    {
        TLedgerEntry e = NewLedgerEntry(CompanyId, lkBook, day);
        e.Source = source;
        e.SourceId = sourceId;
        return e;
    }
    // Description and amount are the same for each revenue, leaving number and date to tell them
    // apart.
    void AddRevenue(const char* number, const QDate& day)
    {
        TOtherRevenue r;
        r.CompanyId = CompanyId;
        r.RevenueDate = day;
        r.DocumentNo = U(number);
        r.Description = U("Odszkodowanie");
        r.Amount = M("400.00");
        Revenues->Save(r);
    }

    TTempDatabase Db;
    std::unique_ptr<TLedgerRepository> Ledger;
    std::unique_ptr<TLedgerDocuments> Docs;
    std::unique_ptr<TOtherRevenueRepository> Revenues;
    int CompanyId = 0;
    QStringList Shown;
    QString Failure;
    bool OtherAnswer = false;
};

TEST_F(LedgerSourceOpenerTest, EachSourceOpensItsDocument)
{
    const int sale = Docs->AddSale("FV 3/2026", QDate(2026, 3, 2));
    const int purchase = Docs->AddPurchase("FZ 8/2026", QDate(2026, 3, 4));
    // For cost accruals the id's parity picks the year: with an entry in 2026, the even 14 opens
    // 2026 and the odd 15 opens 2025. The id 9999 matches no stored document, so nothing is shown
    // and the answer is false. Depreciation and payroll do not even reach the slot for other
    // sources, while the last three rows do and return its answer, false by default.
    const struct {
        TLedgerSource Source;
        int SourceId;
        bool Result;
        const char* Shown; // empty: nothing
    } cases[] = {
        {lsSalesInvoice, sale, true, "faktura FV 3/2026"},
        {lsSalesInvoice, 9999, false, ""},
        {lsPurchase, purchase, true, "zakup FZ 8/2026"},
        {lsPurchase, 9999, false, ""},
        {lsInventory, 9999, false, ""},
        {lsOtherRevenue, 9999, false, ""},
        {lsCostAccrual, 14, true, "koszty 2026"},
        {lsCostAccrual, 15, true, "koszty 2025"}, // the year-end entry of the year before
        {lsDepreciation, 1, false, ""},
        {lsPayroll, 1, false, ""},
        {lsFiscalReport, 3, false, "inne 2"},
        {lsZusPayment, 3, false, "inne 7"},
        {lsFixedAssetDisposal, 3, false, "inne 8"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.Source));
        // All cases run in one fixture, so lines of the previous case must go first.
        Shown.clear();
        EXPECT_EQ(Open(Entry(c.Source, c.SourceId)), c.Result);
        EXPECT_EQ(Shown.join(u'|'), U(c.Shown));
    }
    // The same fiscal report entry gave false in the table; with just the slot's answer changed,
    // the true below can come from nowhere else.
    OtherAnswer = true;
    EXPECT_TRUE(Open(Entry(lsFiscalReport, 3))) << "the module's slot answers";
}

TEST_F(LedgerSourceOpenerTest, AManualEntryFindsItsDocumentInTheOrderOfItsSide)
{
    // One number on a purchase and on an issued invoice.
    Docs->AddPurchase("FZ 5/2026", QDate(2026, 3, 4));
    // Same number and same day as the purchase, so what decides between the two is whether the
    // entry carries a cost or a revenue.
    Docs->AddSale("FZ 5/2026", QDate(2026, 3, 4));
    Docs->AddSale("FV 9/2026", QDate(2026, 3, 6));
    AddRevenue("PP 1/2026", QDate(2026, 2, 10));
    // Differs from "PP 1/2026" in letter case and spacing but has to count as the same number,
    // which leaves the month to separate the two.
    AddRevenue("pp1/2026", QDate(2026, 3, 12));
    AddRevenue("PP 2/2026", QDate(2026, 4, 2));
    // Both revenues of this number fall in April, so the month cannot settle it and the opener is
    // expected to show neither.
    AddRevenue("PP2/2026", QDate(2026, 4, 20));
    // A cost entry looks for a purchase first and falls back to an invoice; a revenue entry with
    // the same number gets the invoice. For revenues the month counts, not the day: an entry of 31
    // March finds the one dated 12 March. Spaces around a number are ignored, and an empty number
    // finds nothing.
    const struct {
        const char* Number;
        const char* Costs;   // a cost entry
        const char* Revenue; // a revenue entry
        QDate Day;
        bool Result;
        const char* Shown;
    } cases[] = {
        {"FZ 5/2026", "500", "0", QDate(2026, 3, 4), true, "zakup FZ 5/2026"},
        {"FZ 5/2026", "0", "1000", QDate(2026, 3, 4), true, "faktura FZ 5/2026"},
        {" FV 9/2026 ", "0", "1000", QDate(2026, 3, 6), true, "faktura FV 9/2026"},
        {"FV 9/2026", "40", "0", QDate(2026, 3, 6), true, "faktura FV 9/2026"}, // no purchase: the invoice
        // two of one number in different months: the entry's month
        {"PP 1/2026", "0", "400", QDate(2026, 3, 31), true, "przychód pp1/2026 03"},
        {"PP 1/2026", "0", "400", QDate(2026, 2, 28), true, "przychód PP 1/2026 02"},
        // two in one month: none
        {"PP 2/2026", "0", "400", QDate(2026, 4, 30), false, ""},
        {"X 1", "10", "0", QDate(2026, 3, 6), false, ""},
        {"", "10", "0", QDate(2026, 3, 6), false, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Number);
        Shown.clear();
        // A manual entry has source id 0, so its document has to be found from the entry's own
        // fields.
        TLedgerEntry e = Entry(lsManual, 0, c.Day);
        e.DocumentNo = U(c.Number);
        e.ContractorTaxId = U("7740001454");
        // Each row sets one of the two amounts and leaves the other at zero, which gives the entry
        // its side.
        e.OtherCosts = M(c.Costs);
        e.OtherRevenue = M(c.Revenue);
        EXPECT_EQ(Open(e), c.Result);
        EXPECT_EQ(Shown.join(u'|'), U(c.Shown));
    }
}

TEST_F(LedgerSourceOpenerTest, AnErrorWhileOpeningIsShownAndCountsAsHandled)
{
    const int sale = Docs->AddSale("FV 3/2026", QDate(2026, 3, 2));
    Failure = U("Okno faktury nie otworzyło się.");
    // True although no invoice was shown: the exception stays inside the opener, and reporting it
    // through ShowError counts as handling the entry.
    EXPECT_TRUE(Open(Entry(lsSalesInvoice, sale)));
    // Comparing the whole list also proves that the error was reported once and that no other
    // window was called.
    EXPECT_EQ(Shown, QStringList{U("błąd: Okno faktury nie otworzyło się.")});
}

} // namespace
} // namespace vendaro::test
