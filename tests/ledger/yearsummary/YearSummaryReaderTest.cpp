// The year summary read from a real SQLite file: sales and purchase invoices
// with their payments, a cash register's daily reports through a fake feed,
// other revenues, the KPiR and the VAT register; the sections a company
// without them loses, and the warnings of a module that cannot be read.
#include "ledger/LedgerDocumentsSupport.h"
#include "ledger/otherrevenue/OtherRevenueRepository.h"
#include "ledger/repository/LedgerRepositoryFixture.h"
#include "ledger/yearsummary/YearSummaryReader.h"
#include "purchases/invoices/PurchaseRepository.h"
#include "sales/invoices/InvoiceRepository.h"
#include "support/FakeLedgerFeeds.h"
#include "support/Raised.h"
#include "tax/vatregister/VatRegisterRepository.h"

namespace vendaro::test {
namespace {

class YearSummaryReaderTest : public TLedgerRepositoryFixture {
protected:
    void SetUp() override
    {
        TLedgerRepositoryFixture::SetUp();
        Invoices = std::make_unique<TInvoiceRepository>(&Db.Connection(), CompanyId);
        Invoices->CreateSchema();
        Invoices->EnsureDefaultSeries();
        Purchases = std::make_unique<TPurchaseRepository>(&Db.Connection(), CompanyId);
        Purchases->CreateSchema();
        Owner = AddOwner("Adamski", QDate(), QDate());
        SetPit(Owner, 2026, tfScale);
    }
    void TearDown() override
    {
        Invoices.reset();
        Purchases.reset();
        TLedgerRepositoryFixture::TearDown();
    }
    int AddSale(const QDate& issued, bool receipt = false)
    {
        return AddIssuedSale(Db.Connection(), *Invoices, CompanyId, U("FV ") + issued.toString(u"MMdd"), issued,
                             U("Hurtownia Zbożex"), receipt);
    }
    TCompany Company() const { return Repo->Companies().Load(CompanyId); }

    std::unique_ptr<TInvoiceRepository> Invoices;
    std::unique_ptr<TPurchaseRepository> Purchases;
    int Owner = 0;
};

TEST_F(YearSummaryReaderTest, EveryModuleOfTheYear)
{
    TFakeLedgerFeeds feeds;
    feeds.FiscalReports[CompanyId] << TLedgerFiscalReport{7, U("RD/1"), QDate(2026, 2, 28), U("K1"), M("81.30"), M("100.00")};
    const int january = AddSale(QDate(2026, 1, 10));
    AddSale(QDate(2026, 2, 3), true); // for a receipt: in the daily report already
    ReceiveSalePayment(*Invoices, january, QDate(2026, 3, 5), "1230.00");
    const int purchase = AddGoodsPurchase(*Purchases, CompanyId, U("FZ 1"), QDate(2026, 1, 20));
    PayPurchase(*Purchases, purchase, QDate(2026, 2, 10), "615.00");
    TOtherRevenueRepository revenues(&Db.Connection());
    revenues.CreateSchema();
    TOtherRevenue revenue;
    revenue.CompanyId = CompanyId;
    revenue.RevenueDate = QDate(2026, 3, 12);
    revenue.DocumentNo = U("PP 1/2026");
    revenue.Description = U("Odszkodowanie");
    revenue.Amount = M("400.00");
    revenues.Save(revenue);
    TLedgerEntry sale = Entry(lkBook, QDate(2026, 2, 3), "FV 2");
    sale.OrdinalNo = 1;
    Insert(sale);
    TVatRegisterRepository vat(&Db.Connection());
    vat.CreateSchema();
    TVatRegisterEntry output = NewVatRegisterEntry(CompanyId, vrkSales, 2026, 1);
    output.DocumentNumber = U("FV 1");
    output.IssueDate = QDate(2026, 1, 10);
    output.CounterpartyName = U("Hurtownia Zbożex");
    output.Amounts.SetValue(jf19, M("1000"));
    output.Amounts.SetValue(jf20, M("230"));
    vat.Save(output);

    TYearSummaryReader reader(&Db.Connection(), Company());
    const TYearSummary s = reader.Summary(2026, TYearSummarySections::All(), QDate(2026, 4, 15));
    EXPECT_TRUE(s.Warnings.isEmpty()) << s.Warnings.join(u'\n').toStdString();
    EXPECT_EQ(s.LastMonth, 4);
    EXPECT_EQ(s.Rows().size(), kYearSummaryRowCount);
    EXPECT_EQ(s.Month(ysrIncome, 1), M("1230"));
    EXPECT_EQ(s.Month(ysrIncome, 2), M("100"));   // the daily report, not the receipt's invoice
    EXPECT_EQ(s.Month(ysrIncome, 3), M("400"));   // the other revenue
    EXPECT_EQ(s.Month(ysrExpenses, 1), M("615"));
    EXPECT_EQ(s.Month(ysrReceivables, 2), M("2460")); // both invoices open
    EXPECT_EQ(s.Month(ysrReceivables, 3), M("1230"));
    EXPECT_EQ(s.Month(ysrPayables, 1), M("615"));
    EXPECT_EQ(s.Month(ysrPayables, 2), Money());
    EXPECT_EQ(s.Month(ysrLedgerRevenue, 2), M("100"));
    EXPECT_EQ(s.Month(ysrVatOutput, 1), M("230"));
    EXPECT_EQ(s.Total(ysrIncome), M("1730"));
}

TEST_F(YearSummaryReaderTest, SectionsACompanyCannotShow)
{
    // Revenue records only: no ledger and no VAT, whatever is asked.
    TCompany records = Company();
    records.Kind = ckRevenueRecords;
    const TYearSummary onlyRecords =
        TYearSummaryReader(&Db.Connection(), records).Summary(2026, TYearSummarySections::All(), QDate(2026, 4, 15));
    EXPECT_FALSE(onlyRecords.Sections.Has(yssLedger));
    EXPECT_FALSE(onlyRecords.Sections.Has(yssVat));
    EXPECT_TRUE(onlyRecords.Sections.Has(yssTurnover));
    EXPECT_FALSE(onlyRecords.Quarterly);

    // No VAT payer and no register entries: no VAT section, and no warning.
    TYearSummaryReader reader(&Db.Connection(), Company());
    TYearSummary s = reader.Summary(2026, TYearSummarySections::All(), QDate(2026, 4, 15));
    EXPECT_FALSE(s.Sections.Has(yssVat));
    EXPECT_TRUE(s.Sections.Has(yssLedger));
    // A year without the owners' tax form loses the ledger with the ledger's reason.
    s = reader.Summary(2025, {yssLedger}, QDate(2026, 4, 15));
    EXPECT_FALSE(s.Sections.Has(yssLedger));
    ASSERT_EQ(s.Warnings.size(), 1);
    EXPECT_TRUE(s.Warnings[0].startsWith(U("KPiR - pominięto: "))) << s.Warnings[0].toStdString();
    // A later year reads nothing and still lists its rows.
    s = reader.Summary(2027, {yssTurnover}, QDate(2026, 4, 15));
    EXPECT_EQ(s.LastMonth, 0);
    EXPECT_EQ(s.Rows().size(), 3);
    EXPECT_EQ(Raised<EArgumentNilError>([] { TYearSummaryReader(nullptr, TCompany()); }),
              U("Zestawienie roku wymaga połączenia z bazą danych."));
}

TEST_F(YearSummaryReaderTest, AFailingModuleIsSkippedWithAWarning)
{
    AddSale(QDate(2026, 1, 10));
    // The purchases' payments cannot be read: their table is not what the program made.
    Db.Connection().ExecDirect(U("DROP TABLE faktura_zakupu_zaplata"));
    Db.Connection().ExecDirect(U("CREATE TABLE faktura_zakupu_zaplata (id INTEGER)"));
    TYearSummaryReader reader(&Db.Connection(), Company());
    const TYearSummary s = reader.Summary(2026, {yssTurnover, yssSettlements, yssLedger}, QDate(2026, 4, 15));
    EXPECT_FALSE(s.Sections.Has(yssTurnover));
    EXPECT_FALSE(s.Sections.Has(yssSettlements));
    EXPECT_TRUE(s.Sections.Has(yssLedger));
    ASSERT_EQ(s.Warnings.size(), 1);
    EXPECT_TRUE(s.Warnings[0].startsWith(U("Faktury zakupu - pominięto: "))) << s.Warnings[0].toStdString();
}

} // namespace
} // namespace vendaro::test
