// The purchase side of the register's import on a real SQLite file: an
// ordinary purchase in its VAT period, an import of services giving both
// entries in one month, a purchase under the cash method deducted by its
// payments, lines under the VAT proportion, one purchase at a time, and the
// revert ledger refusing a purchase whose entry sits in a locked month.
#include "purchases/approval/PurchaseApproval.h"
#include "purchases/invoices/PurchaseLinks.h"
#include "purchases/invoices/PurchaseRepositoryTestSupport.h"
#include "tax/vatregister/VatRegisterRepository.h"

#include "core/db/DbParams.h"

namespace vendaro::test {
namespace {

// The register shares its connection with the purchase repository of the base class, so an import
// sees the purchases a test has just saved.
class VatRegisterPurchaseImportTest : public PurchaseDbTest {
protected:
    void SetUp() override
    {
        // The base goes first, because the register is built on the connection it provides.
        PurchaseDbTest::SetUp();
        Register = std::make_unique<TVatRegisterRepository>(&Conn());
        Register->CreateSchema();
    }
    void TearDown() override
    {
        // The ledger registration outlives a fixture object, so it is removed here and not at the
        // end of the test that adds it. TearDown also runs after a failed ASSERT, and so the next
        // test starts without the ledger.
        UnregisterPurchaseRevertLedger(S("EwidencjaVAT"));
        // The register holds a pointer to the connection, so it has to go before the base takes
        // the database down.
        Register.reset();
        PurchaseDbTest::TearDown();
    }
    void Pay(int purchaseId, const QDate& date, const char* amount)
    {
        TPurchasePayment p;
        p.PurchaseId = purchaseId;
        p.PaymentDate = date;
        p.Amount = M(amount);
        Repo().AddPayment(p, S("jkowalski"));
    }
    // The same month is passed as both ends of the range, which gives the sales and purchase
    // entries of that one month of 2026.
    TVatRegisterEntries Entries(int month) { return Register->GetEntries(FCompanyId, 2026, month, month); }

    std::unique_ptr<TVatRegisterRepository> Register;
};

TEST_F(VatRegisterPurchaseImportTest, AnOrdinaryPurchaseInItsPeriodAndASecondImportChangesNothing)
{
    const TPurchaseInvoice inv = Saved(Approved("FZ/1/2026"));
    EXPECT_EQ(Register->ImportPurchaseInvoices(FCompanyId, 2026, 3, false).Text(),
              S("Dodano wpisów: 1, zaktualizowano: 0, pominięto faktur: 0."));
    const TVatRegisterEntries entries = Entries(3);
    // A fatal check, since entries[0] on an empty list would be out of range.
    ASSERT_EQ(entries.size(), 1);
    const TVatRegisterEntry& e = entries[0];
    EXPECT_EQ(e.Kind, vrkPurchase);
    EXPECT_EQ(e.Source, vrsPurchaseInvoice);
    EXPECT_EQ(e.PurchaseId, inv.Id);
    EXPECT_EQ(e.ReceiptDate, QDate(2026, 3, 2));
    EXPECT_EQ(e.Amounts.GetValue(jf42), M("100"));
    EXPECT_EQ(e.Amounts.GetValue(jf43), M("23"));
    // An entry that already matches its purchase counts as neither added, updated nor skipped, so
    // all three numbers are 0.
    EXPECT_EQ(Register->ImportPurchaseInvoices(FCompanyId, 2026, 3, false).Text(),
              S("Dodano wpisów: 0, zaktualizowano: 0, pominięto faktur: 0."));
}

TEST_F(VatRegisterPurchaseImportTest, AnImportOfServicesGivesBothEntriesInOneMonth)
{
    TPurchaseInvoice inv = Approved("INV-77");
    inv.SupplierCountry = S("US");
    inv.SupplierTaxId = S("98-7654321");
    // This transaction kind makes one purchase yield two entries: 23 of output tax on 100 in jf27
    // and jf28, and the same 23 as input tax in jf42 and jf43.
    inv.Transaction = ptrServicesImport;
    inv = Saved(inv);
    Register->ImportPurchaseInvoices(FCompanyId, 2026, 3, false);
    TVatRegisterEntries entries = Entries(3);
    ASSERT_EQ(entries.size(), 2);
    // GetEntries lists sales before purchases, which is why the indexes are fixed here.
    EXPECT_EQ(entries[0].Kind, vrkSales);
    EXPECT_EQ(entries[0].Amounts.GetValue(jf27), M("100"));
    EXPECT_EQ(entries[0].Amounts.GetValue(jf28), M("23"));
    EXPECT_EQ(entries[1].Kind, vrkPurchase);
    EXPECT_EQ(entries[1].Amounts.GetValue(jf42), M("100"));
    EXPECT_EQ(entries[1].Amounts.GetValue(jf43), M("23"));
    // One document at a time gives the same two.
    EXPECT_EQ(Register->PurchaseDocumentEntries(FCompanyId, inv.Id, 2026, 3, false).size(), 2);
    // The month's import has already written both entries, so importing the single document finds
    // nothing to change.
    EXPECT_EQ(Register->ImportPurchaseDocument(FCompanyId, inv.Id, 2026, 3, false).Text(),
              S("Dodano wpisów: 0, zaktualizowano: 0, pominięto faktur: 0."));
    // An id of 0 raises an error; it is not taken as "nothing to import".
    EXPECT_EQ(Raised<EVatRegisterError>([&] { Register->ImportPurchaseDocument(FCompanyId, 0, 2026, 3, false); }),
              S("Wczytanie dokumentu zakupu do ewidencji VAT wymaga dokumentu."));
}

TEST_F(VatRegisterPurchaseImportTest, AnMkPurchasePaidInTwoMonthsIsDeductedByItsPayments)
{
    TPurchaseInvoice inv = Approved("FZ/MK/1");
    inv.Document = jpdCashMethod;
    inv = Saved(inv);
    Pay(inv.Id, QDate(2026, 2, 27), "41"); // before the invoice's own period: counts in March
    Pay(inv.Id, QDate(2026, 4, 10), "82");
    // February is imported as well, to show that the payment dated in it leaves no entry there.
    for (int month = 2; month <= 4; ++month)
        Register->ImportPurchaseInvoices(FCompanyId, 2026, month, false);
    EXPECT_TRUE(Entries(2).isEmpty());
    ASSERT_EQ(Entries(3).size(), 1);
    ASSERT_EQ(Entries(4).size(), 1);
    // The gross is 123 and 41 of it is one third: 100 / 3 gives 33.33 and 23 / 3 gives 7.67.
    EXPECT_EQ(Entries(3)[0].Amounts.GetValue(jf42), M("33.33"));
    EXPECT_EQ(Entries(3)[0].Amounts.GetValue(jf43), M("7.67"));
    // The April payment of 82 takes what is left: 100 - 33.33 = 66.67 and 23 - 7.67 = 15.33, so
    // the two months add up to the invoice exactly.
    EXPECT_EQ(Entries(4)[0].Amounts.GetValue(jf42), M("66.67"));
    EXPECT_EQ(Entries(4)[0].Amounts.GetValue(jf43), M("15.33"));
    EXPECT_EQ(Entries(4)[0].PurchaseDocument, jpdCashMethod);
    EXPECT_TRUE(Entries(4)[0].CashMethod);
    EXPECT_EQ(Entries(4)[0].PaymentDate, QDate(2026, 4, 10));
}

TEST_F(VatRegisterPurchaseImportTest, ProportionLinesKeepTheirFullVatAndPercent)
{
    TPurchaseInvoice inv = Approved("FZ/P/1");
    // With the ready amounts emptied, the figures expected below are those of the two lines.
    inv.Amounts.clear();
    TPurchaseLine mixed = Line("Paliwo", "100");
    mixed.OwnSettlement = true;
    mixed.VatProportion = true;
    mixed.VatDeductionPercent = 60;
    inv.Lines = {mixed, Line("Papier", "50")};
    inv = Saved(inv);
    Register->ImportPurchaseInvoices(FCompanyId, 2026, 3, false);
    ASSERT_EQ(Entries(3).size(), 1);
    // Taken by value: Entries returns a temporary list, and a reference to its element would
    // dangle after this statement.
    const TVatRegisterEntry e = Entries(3)[0];
    // ProportionVat keeps the whole 23 of the mixed line, before the 60 percent is applied.
    EXPECT_EQ(e.ProportionVat, M("23"));
    EXPECT_EQ(e.Proportion, 60);
    // The mixed line gives 60 percent of 23, which is 13.80, and the plain line gives its full
    // 11.50 (23 percent of 50), so jf43 holds 25.30.
    EXPECT_EQ(e.Amounts.GetValue(jf43), M("13.80") + M("11.50"));
}

TEST_F(VatRegisterPurchaseImportTest, RevertingAPurchaseWithAnEntryInALockedMonthIsRefused)
{
    // The register takes part in a revert through this ledger, so it must be registered before
    // RevertApproval is called.
    RegisterVatRegisterRevertLedger();
    TPurchaseInvoice inv = Saved(Approved("FZ/2/2026"));
    Register->ImportPurchaseInvoices(FCompanyId, 2026, 3, false);
    // A production file with status 120 and a reference number is what closes the month as
    // awaiting UPO. The row is written directly, so no file has to be built or sent.
    TDbQuery q(Conn(), S("INSERT INTO rejestr_vat_jpk (id_firma, rok, miesiac, wariant, cel, srodowisko, nazwa_pliku, "
                         "plik_xml, skrot_pliku, kod_statusu, numer_referencyjny, data_utworzenia) VALUES (:f, 2026, "
                         "3, 1, 1, 'PROD', 'JPK.xml', '<x/>', 'abc', 120, 'REF', :d)"));
    SetParamId(q, u"f", FCompanyId);
    SetParamDate(q, u"d", QDate(2026, 4, 20));
    q.ExecSQL();
    inv.State = pstToCheck;
    EXPECT_EQ(Raised<EPurchaseError>([&] { TPurchaseApproval::RevertApproval(&Repo(), inv, S("jkowalski")); }),
              S("Okres 03.2026 jest zamknięty - JPK_VAT za ten miesiąc wysłano do Ministerstwa Finansów i czeka na "
                "UPO. Sprawdź stan pliku w oknie JPK_VAT: po odrzuceniu pliku okres znów jest otwarty, a po przyjęciu "
                "(UPO) zmiana ewidencji wymaga otwarcia okresu do korekty."));
    // Once the file is rejected, the revert takes the entry out of the register.
    q.SetSQL(S("UPDATE rejestr_vat_jpk SET kod_statusu = 420"));
    q.ExecSQL();
    // The target state is set again, so the second attempt makes the same request whatever the
    // refused one left in inv.
    inv.State = pstToCheck;
    // The number in brackets counts the entries removed, here the one March entry.
    EXPECT_EQ(TPurchaseApproval::RevertApproval(&Repo(), inv, S("jkowalski")),
              QStringList{S("Ewidencja VAT: usunięto wpisy faktury FZ/2/2026 (1).")});
    EXPECT_TRUE(Entries(3).isEmpty());
}

} // namespace
} // namespace vendaro::test
