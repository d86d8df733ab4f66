// The list of invoices settled by the cash method, on a real SQLite file with
// the sales and purchase tables: which invoices a year lists, their payments
// up to the year's end, what the ledger holds of them and their order.
#include "ledger/LedgerDocuments.h"
#include "ledger/posting/LedgerSources.h"
#include "ledger/repository/LedgerRepositoryFixture.h"
#include "support/Raised.h"

namespace vendaro::test {

// Holds one owner with a cash-method book for 2022 to 2024 and leaves 2025 to the tests. The
// helpers pass documents and payments on to Docs, which works on the same database that Repo
// reads.
class LedgerCashInvoicesTest : public TLedgerRepositoryFixture {
protected:
    void SetUp() override
    {
        // The base comes first: the lines after it already use the database, the company and the
        // repository.
        TLedgerRepositoryFixture::SetUp();
        Docs = std::make_unique<TLedgerDocuments>(Db.Connection(), CompanyId);
        Owner = AddOwner("Adamski", QDate(), QDate());
        // 2025 is set by each test: a book or a revenue record.
        for (int year = 2022; year <= 2024; ++year)
            SetCashBook(year);
    }
    void TearDown() override
    {
        // Docs was given the base's connection, so it is released before the base takes its own
        // things down.
        Docs.reset();
        TLedgerRepositoryFixture::TearDown();
    }
    // Saves the year's tax settings, then looks up their Id to switch the cash method on for that
    // row alone. The 8.5 rate goes with the lump sum; other forms get 0.
    void SetCashBook(int year, TTaxForm form = tfLinear)
    {
        SetPit(Owner, year, form, form == tfLumpSum ? "8.5" : "0");
        TPitSettings s;
        // A failed ASSERT leaves this helper but not the test that called it; the failure is still
        // reported.
        ASSERT_TRUE(Repo->TaxSettings().FindPit(Owner, year, s));
        Db.Connection().ExecDirect(U("UPDATE ustawienie_pit SET metoda_kasowa = 1 WHERE id = %1").arg(s.Id));
    }
    int AddSale(const char* number, const QDate& issued, const char* buyerName = "Hurtownia Zbożex")
    {
        return Docs->AddSale(number, issued, buyerName);
    }
    void Receive(int invoiceId, const QDate& day, const char* amount) { Docs->Receive(invoiceId, day, amount); }
    int AddPurchase(const char* number, const QDate& issued) { return Docs->AddPurchase(number, issued); }
    void Pay(int purchaseId, const QDate& day, const char* amount) { Docs->Pay(purchaseId, day, amount); }
    // Keeps the order of the list, so one comparison checks both which invoices are listed and how
    // they are sorted.
    static QStringList Numbers(const TLedgerCashInvoiceArray& list)
    {
        QStringList numbers;
        for (const TLedgerCashInvoice& item : list)
            numbers << item.DocumentNo;
        return numbers;
    }
    static TLedgerCashInvoice Item(const TLedgerCashInvoiceArray& list, const char* number)
    {
        for (const TLedgerCashInvoice& item : list)
            if (item.DocumentNo == U(number))
                return item;
        // Records a failure without stopping, which is why a value can still be returned; the
        // empty item then fails the caller's checks as well.
        ADD_FAILURE() << number;
        return {};
    }

    std::unique_ptr<TLedgerDocuments> Docs;
    int Owner = 0;
};

// The books read the invoices with their parties narrow: the postings made of
// them are those of the whole invoices, to the fingerprint.
TEST_F(LedgerCashInvoicesTest, PostingsOfTheNarrowReadAreThoseOfTheWholeInvoices)
{
    // 2025 an accrual book: the invoices post on their own; 2024 the cash method.
    SetPit(Owner, 2025, tfLinear, "0");
    AddSale("FV/1/2025", QDate(2025, 3, 4));
    AddSale("FV/2/2025", QDate(2025, 3, 9), "Sklep Pod Lipą");
    // Issued in a cash-method year, this sale is used in the last part of the test and stays
    // outside the March 2025 range.
    AddSale("FV/1/2024", QDate(2024, 3, 4));
    TInvoiceRepository invoices(&Db.Connection(), CompanyId);
    using TRead = TInvoiceRepository::TIssuedRead;
    QStringList warnings;
    {
        const TLedgerPostingContext context = Repo->Context(CompanyId, 2025, lkBook, warnings, true);
        const QList<TInvoice> whole = invoices.GetIssuedInvoices(QDate(2025, 3, 1), QDate(2025, 3, 31));
        const QList<TInvoice> books = invoices.GetIssuedInvoices(QDate(2025, 3, 1), QDate(2025, 3, 31), TRead::ForBooks);
        // Both sizes are checked before the loop, since it uses one index for the two lists.
        ASSERT_EQ(whole.size(), 2);
        ASSERT_EQ(books.size(), 2);
        for (qsizetype i = 0; i < whole.size(); ++i) {
            SCOPED_TRACE(i);
            // The context is the same for both postings, so a difference can come just from how
            // the invoice was read.
            const TLedgerPosting a = SalesInvoicePosting(whole[i], context);
            const TLedgerPosting b = SalesInvoicePosting(books[i], context);
            ASSERT_TRUE(a.Built) << a.SkipReason.toStdString();
            EXPECT_EQ(b.Built, a.Built);
            // Two empty fingerprints would be equal too, so the comparison below means something
            // only when this one is filled.
            EXPECT_FALSE(a.Entry.SourceHash.isEmpty());
            EXPECT_EQ(b.Entry.SourceHash, a.Entry.SourceHash);
            EXPECT_EQ(b.Entry.ContractorName, a.Entry.ContractorName);
            EXPECT_EQ(b.Entry.ContractorTaxId, a.Entry.ContractorTaxId);
            EXPECT_EQ(b.Entry.ContractorAddress, a.Entry.ContractorAddress);
            EXPECT_EQ(b.Entry.Description, a.Entry.Description);
            EXPECT_EQ(b.Entry.Revenue(), a.Entry.Revenue());
        }
    }
    const TLedgerPostingContext context = Repo->Context(CompanyId, 2024, lkBook, warnings, true);
    const QList<TInvoice> books = invoices.GetIssuedInvoices(QDate(2024, 3, 1), QDate(2024, 3, 31), TRead::ForBooks);
    ASSERT_EQ(books.size(), 1);
    const TInvoice whole = invoices.Load(books[0].Id);
    // The whole invoice must count as a cash-method sale first; otherwise the next check would
    // also pass with both answers false.
    EXPECT_TRUE(IsCashMethodSale(whole, context));
    EXPECT_EQ(IsCashMethodSale(books[0], context), IsCashMethodSale(whole, context));
}

// Three sales cover the ways an invoice can stand at the end of a year: paid in full, not paid at
// all, and paid partly in each of two years. The list for 2024 is then compared with the one for
// 2025.
TEST_F(LedgerCashInvoicesTest, WhatAYearLists)
{
    SetCashBook(2025);
    const int paid = AddSale("FV 5/11/2024", QDate(2024, 11, 20));
    Receive(paid, QDate(2024, 12, 10), "1230.00");
    AddSale("FV 7/12/2022", QDate(2022, 12, 15));
    const int late = AddSale("FV 8/12/2024", QDate(2024, 12, 20));
    Receive(late, QDate(2024, 12, 22), "615.00");
    Receive(late, QDate(2025, 1, 5), "615.00");

    const TLedgerCashInvoiceArray list2024 = Repo->CashInvoices(CompanyId, 2024);
    // The order is by issue date, not by the order of adding: December 2022, then November and
    // December 2024.
    EXPECT_EQ(Numbers(list2024), (QStringList{U("FV 7/12/2022"), U("FV 5/11/2024"), U("FV 8/12/2024")}));
    const TLedgerCashInvoice full = Item(list2024, "FV 5/11/2024");
    EXPECT_TRUE(full.Sale);
    EXPECT_EQ(full.DocumentId, paid);
    EXPECT_EQ(full.IssueDate, QDate(2024, 11, 20));
    EXPECT_EQ(full.Contractor, U("Hurtownia Zbożex (5260250995)"));
    EXPECT_EQ(full.CurrencyCode, U("PLN"));
    EXPECT_EQ(full.Due, M("1230.00"));
    EXPECT_EQ(full.Paid, full.Due);
    EXPECT_TRUE(full.Remaining().IsZero());
    EXPECT_EQ(full.Payments, U("10.12.2024: 1 230,00"));
    // Due and Paid are gross, Amount and InLedger net: 1230.00 with VAT stands for 1000.00 in the
    // ledger.
    EXPECT_EQ(full.Amount, M("1000.00"));
    EXPECT_EQ(full.InLedger, M("1000.00"));
    // The deadline is two years after the issue date and is shown even though the invoice is
    // already paid.
    EXPECT_EQ(full.Deadline, QDate(2026, 11, 20));

    // Never paid: its rest is in the ledger on its deadline in 2024.
    const TLedgerCashInvoice unpaid = Item(list2024, "FV 7/12/2022");
    EXPECT_TRUE(unpaid.Paid.IsZero());
    EXPECT_TRUE(unpaid.Payments.isEmpty());
    EXPECT_EQ(unpaid.InLedger, M("1000.00"));
    EXPECT_EQ(unpaid.Deadline, QDate(2024, 12, 15));

    // A payment after the year's end counts neither as paid nor in the text.
    const TLedgerCashInvoice partly = Item(list2024, "FV 8/12/2024");
    EXPECT_EQ(partly.Paid, M("615.00"));
    EXPECT_EQ(partly.Payments, U("22.12.2024: 615,00"));
    // 615.00 is half of the gross 1230.00, so half of the net 1000.00 is in the ledger by the end
    // of 2024.
    EXPECT_EQ(partly.InLedger, M("500.00"));
    EXPECT_EQ(partly.Remaining(), M("615.00"));

    // 2025: the paid one is settled, the 2022 one lies before the window.
    const TLedgerCashInvoiceArray list2025 = Repo->CashInvoices(CompanyId, 2025);
    EXPECT_EQ(Numbers(list2025), (QStringList{U("FV 8/12/2024")}));
    // The payments reach back before the listed year: the December 2024 one is shown with that of
    // January 2025, and InLedger is their sum, 500.00 + 500.00.
    EXPECT_EQ(list2025[0].Payments, U("22.12.2024: 615,00; 05.01.2025: 615,00"));
    EXPECT_EQ(list2025[0].InLedger, M("1000.00"));
}

TEST_F(LedgerCashInvoicesTest, SalesBeforePurchasesAndNumbersWithoutCase)
{
    SetCashBook(2025);
    const int purchase = AddPurchase("FZ 1/2025", QDate(2025, 3, 3));
    Pay(purchase, QDate(2025, 3, 20), "307.50");
    AddSale("FV 9/2025", QDate(2025, 3, 3));
    AddSale("fv 10/2025", QDate(2025, 3, 3));
    AddSale("FV 1/2025", QDate(2025, 3, 1));
    const TLedgerCashInvoiceArray list = Repo->CashInvoices(CompanyId, 2025);
    // The issue date decides first, which puts FV 1/2025 of 1 March on top. On 3 March numbers
    // compare as text without case: "10" comes before "9" because 1 is less than 9, and the
    // lower-case fv does not push its invoice behind FV.
    EXPECT_EQ(Numbers(list), (QStringList{U("FV 1/2025"), U("fv 10/2025"), U("FV 9/2025"), U("FZ 1/2025")}));
    const TLedgerCashInvoice cost = Item(list, "FZ 1/2025");
    EXPECT_FALSE(cost.Sale);
    EXPECT_EQ(cost.DocumentId, purchase);
    EXPECT_EQ(cost.Contractor, U("Hurtownia Budmat (7740001454)"));
    EXPECT_EQ(cost.Due, M("615.00"));
    EXPECT_EQ(cost.Paid, M("307.50"));
    EXPECT_EQ(cost.Payments, U("20.03.2025: 307,50"));
    EXPECT_EQ(cost.Amount, M("500.00"));
    // Half of the gross 615.00 is paid, so 250.00 of the net 500.00 counts.
    EXPECT_EQ(cost.InLedger, M("250.00"));
    // The two-year deadline belongs to sales; a purchase has no date there, so code using the list
    // must check that it is valid.
    EXPECT_FALSE(cost.Deadline.isValid());

    // A purchase of last year paid in full then is not listed again.
    const int old = AddPurchase("FZ 9/2024", QDate(2024, 6, 3));
    Pay(old, QDate(2024, 6, 20), "615.00");
    EXPECT_EQ(Repo->CashInvoices(CompanyId, 2025).size(), 4);
    EXPECT_EQ(Repo->CashInvoices(CompanyId, 2024).size(), 1);
}

TEST_F(LedgerCashInvoicesTest, ARevenueRecordYearListsSalesOnly)
{
    // The cash method is on for the lump sum too, so the purchase is left out because of the kind
    // of records, not for want of the method.
    SetCashBook(2025, tfLumpSum);
    AddPurchase("FZ 1/2025", QDate(2025, 3, 3));
    AddSale("FV 1/2025", QDate(2025, 3, 1));
    const TLedgerCashInvoiceArray list = Repo->CashInvoices(CompanyId, 2025);
    EXPECT_EQ(Numbers(list), (QStringList{U("FV 1/2025")}));
}

TEST_F(LedgerCashInvoicesTest, NoCashMethodInThreeYearsListsNothing)
{
    SetCashBook(2025);
    AddSale("FV 1/2025", QDate(2025, 3, 1));
    // The last year with the cash method is 2025, too far back to matter for 2030. The result is
    // an empty list, not an error.
    EXPECT_TRUE(Repo->CashInvoices(CompanyId, 2030).isEmpty());
    // A year whose kind of records cannot be told: the reason passes on.
    Db.Connection().ExecDirect(U("DELETE FROM ustawienie_pit WHERE rok = 2025"));
    TLedgerKind kind = lkBook;
    QString reason;
    // The expected text is taken from LedgerKindFor itself, so the test checks that CashInvoices
    // hands the same reason on and does not depend on its wording.
    ASSERT_FALSE(Repo->LedgerKindFor(CompanyId, 2025, kind, reason));
    EXPECT_EQ(Raised<ELedgerError>([&] { Repo->CashInvoices(CompanyId, 2025); }), reason);
}

} // namespace vendaro::test
