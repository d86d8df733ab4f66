/*
 * Checks, on a temporary database, how fixed assets reach the VAT register: a donated machine gets
 * a sales entry linked back to its card, and yearly corrections of input VAT become purchase
 * entries. The fixture builds the cards, and the tests pass them to the booking functions and then
 * read the tables back. A correction is first listed, then added, and listed again to see its
 * mark. Cards, entries and month locks share one connection, so a refusal is checked by counting
 * the rows left behind.
 */
#include "assets/FixedAssetVatTestSupport.h"
#include "assets/vat/FixedAssetVatBooking.h"

#include "tax/vatregister/VatProportion.h"

#include <gtest/gtest.h>

namespace vendaro::test {

namespace {

class FixedAssetVatBooking : public ::testing::Test, protected TFixedAssetVatDb {
protected:
    TFixedAsset Card(const char* number, const char* deducted) { return Machine(number, "23000", deducted); }
    // The card is saved first as a machine in use and then again with its disposal, so the
    // returned copy carries the id and version of the second save. Booking the VAT entry is left
    // to the tests.
    TFixedAsset Donated()
    {
        TFixedAsset card = Card("ST/1", "100");
        Assets->Save(card);
        card.DisposalKind = dkDonation;
        card.DisposalDate = QDate(2026, 2, 5);
        card.DisposalValue = M("40000");
        card.DisposalVatRate = S("23");
        card.DisposalReason = card.InternalDocumentNumber();
        Assets->Save(card);
        return card;
    }
};

} // namespace

TEST_F(FixedAssetVatBooking, ADonationWithVatGetsOneSalesEntryAndTheLink)
{
    TFixedAsset card = Donated();
    // Taken before the booking, which writes the link through this same card and raises its
    // version by one.
    const int version = card.Version;
    const TVatRegisterEntry entry = BookFixedAssetSupply(*Assets, *Register, card);
    EXPECT_GT(entry.Id, 0);
    EXPECT_EQ(card.DisposalVatEntryId, entry.Id);
    EXPECT_EQ(card.Version, version + 1);
    EXPECT_EQ(entry.DocumentNumber, S("WEW/ST/1"));
    EXPECT_EQ(entry.SalesDocument, jsdInternal);
    EXPECT_EQ(entry.PeriodText(), S("02.2026"));
    EXPECT_EQ(entry.Amounts.GetValue(jf19), M("40000"));
    EXPECT_EQ(entry.Amounts.GetValue(jf20), M("9200"));
    EXPECT_EQ(entry.Notes, S("Darowizna, nieodpłatne przekazanie ST/1 Maszyna (803): wartość rynkowa 40 000,00 zł, "
                             "VAT 23% 9 200,00 zł."));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM rejestr_vat"), 1);
    // Read again from the table, since the card in memory would show the link even if it had not
    // been stored.
    TFixedAsset stored;
    ASSERT_TRUE(Assets->FindById(card.Id, stored));
    EXPECT_EQ(stored.DisposalVatEntryId, entry.Id);
}

TEST_F(FixedAssetVatBooking, AFailureAfterTheEntryLeavesNeitherEntryNorLink)
{
    TFixedAsset card = Donated();
    const TFixedAsset before = card;
    // The card's update fails once the entry is in: a real database refusal.
    Conn().ExecDirect(S("CREATE TRIGGER tr_test_refuse BEFORE UPDATE ON srodek_trwaly BEGIN "
                        "SELECT RAISE(ABORT, 'odmowa testowa'); END"));
    EXPECT_ANY_THROW(BookFixedAssetSupply(*Assets, *Register, card));
    // The caller's card must be as it was too: a link left in memory would point to an entry that
    // no longer exists.
    EXPECT_EQ(card, before);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM rejestr_vat"), 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM rejestr_vat_kwota"), 0);
    // Dropped before the next part, where the refusal has to come from the register and not from
    // the trigger.
    Conn().ExecDirect(S("DROP TRIGGER tr_test_refuse"));
    TFixedAsset stored;
    ASSERT_TRUE(Assets->FindById(card.Id, stored));
    EXPECT_EQ(stored.DisposalVatEntryId, 0);
    // A refusal of the register itself (a closed month) writes nothing either.
    LockMonth(2026, 2);
    EXPECT_THROW(BookFixedAssetSupply(*Assets, *Register, card), EVatRegisterLocked);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM rejestr_vat"), 0);
}

TEST_F(FixedAssetVatBooking, AnnualCorrectionsUnderTheProportionAreListedAndAdded)
{
    TVatProportionRepository proportions(&Conn());
    proportions.CreateSchema();
    TVatProportion year;
    year.CompanyId = CompanyId;
    year.Year = 2025;
    year.Preliminary = 60;
    year.Final = 75;
    proportions.Save(year, S("anna"));
    TFixedAsset card = Card("ST/2", "60");
    card.VatProportion = true;
    Assets->Save(card);
    TFixedAsset plain = Card("ST/3", "100"); // nothing to correct
    Assets->Save(plain);
    const TFinalProportionFunc finals = [&](int y) { return proportions.FinalFor(CompanyId, y); };

    // Corrections are listed by the year they are recorded in: 2026 shows the one for 2025, while
    // 2025 shows none, because the machine came into use only that year.
    TVatAdjustmentRows rows = ListVatAdjustments(*Assets, Register.get(), CompanyId, 2026, finals);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0].AssetCaption, S("ST/2 Maszyna (803)"));
    // The share rises from 60 to 75, so 15 % of 23 000,00 is 3 450,00, and one year of five gives
    // 690,00.
    EXPECT_EQ(rows[0].Adjustment.Amount, M("690"));
    EXPECT_EQ(rows[0].Adjustment.PeriodText(), S("01.2026"));
    EXPECT_FALSE(rows[0].InRegister);
    EXPECT_EQ(VatAdjustmentRowsSummary(rows), S("Korekt: 1, razem 690,00 zł"));
    EXPECT_TRUE(ListVatAdjustments(*Assets, Register.get(), CompanyId, 2025, finals).isEmpty());

    const TVatRegisterEntry entry = AddVatAdjustmentEntry(*Register, Company, rows[0].Adjustment);
    EXPECT_EQ(entry.Kind, vrkPurchase);
    EXPECT_EQ(entry.PurchaseDocument, jpdInternal);
    EXPECT_EQ(entry.IssueDate, QDate(2026, 1, 31));
    EXPECT_EQ(entry.PeriodText(), S("01.2026"));
    EXPECT_EQ(entry.CounterpartyTaxId, S("5261040828"));
    EXPECT_EQ(entry.Amounts.GetValue(jf44), M("690"));
    EXPECT_EQ(entry.Notes, rows[0].Adjustment.Description);
    // InRegister is found while listing; the rows read earlier keep their old value.
    rows = ListVatAdjustments(*Assets, Register.get(), CompanyId, 2026, finals);
    EXPECT_TRUE(rows[0].InRegister);
    try {
        AddVatAdjustmentEntry(*Register, Company, rows[0].Adjustment);
        FAIL();
    } catch (const EVatRegisterError& e) {
        EXPECT_EQ(e.Message(), S("Korekta KOR-91/ST/2/2025 jest już w ewidencji zakupu."));
    }

    // The same correction into a locked January: the lock's text.
    Register->Delete(entry.Id);
    // The entry is deleted first, while January is still open; otherwise the duplicate check could
    // refuse before the lock does.
    LockMonth(2026, 1);
    try {
        AddVatAdjustmentEntry(*Register, Company, rows[0].Adjustment);
        FAIL();
    } catch (const EVatRegisterLocked& e) {
        EXPECT_EQ(e.Message(), TVatRegisterRepository::LockedMessage(vplAccepted, 2026, 1));
    }
    EXPECT_EQ(Count("SELECT COUNT(*) FROM rejestr_vat"), 0);
}

TEST_F(FixedAssetVatBooking, ThePrintListsTheRowsWithTheirTotal)
{
    TVatAdjustmentRow row;
    row.AssetCaption = S("ST/2 Maszyna (803)");
    row.Adjustment.Kind = vakSale;
    row.Adjustment.Year = 2026;
    row.Adjustment.Years = 3;
    row.Adjustment.RecordYear = 2026;
    row.Adjustment.RecordMonth = 2;
    row.Adjustment.Percent = M("100");
    row.Adjustment.Amount = M("-13800");
    row.Adjustment.DocumentNumber = S("KOR-91/ST/2/2026/S");
    // The same row is given twice, so -13 800,00 and -13 800,00 must total -27 600,00. The amounts
    // are set by hand here, not computed from a card.
    const TPrintDocument document = BuildVatAdjustmentsPrint(S("Firma"), 2026, {row, row});
    ASSERT_EQ(document.Sections.size(), 1);
    const TPrintSection& list = document.Sections[0];
    ASSERT_EQ(list.Rows.size(), 2);
    EXPECT_EQ(list.Rows[0].Cells[1], S("sprzedaż"));
    EXPECT_EQ(list.Rows[0].Cells[5], S("-13 800,00"));
    EXPECT_EQ(list.Rows[0].Cells[6], S("02.2026"));
    EXPECT_EQ(list.Totals[0].Cells[5], S("-27 600,00"));
}

} // namespace vendaro::test
