// The disposal window and the window of art. 91 corrections over a real
// database with the fixed-asset register and the VAT register.
#include "assets/FixedAssetVatTestSupport.h"
#include "base/Format.h"
#include "core/print/PrintDocument.h"
#include "support/windows/WindowTestSupport.h"
#include "tax/vatregister/VatProportion.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppEditors.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "windows/assets/FixedAssetDisposalForm.h"
#include "windows/assets/VatAdjustments91Form.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vendaro::test {

namespace {

// Fixture for both windows: a fresh TFixedAssetVatDb per test holds the fixed-asset register, the
// VAT register and the company. Tests make a card with Saved, open a window over it with Form,
// work the controls as a user would, then compare the window's texts with what the database holds.
// The windows are handed raw pointers to repositories that FDb owns, so a window must not outlive
// it; the tests keep windows in locals of the test body, which end before TearDown.
class FixedAssetDisposalWindow : public TWindowTest {
protected:
    void SetUp() override
    {
        TWindowTest::SetUp();
        FDb = std::make_unique<TFixedAssetVatDb>();
    }
    void TearDown() override
    {
        // The database goes before the base class clears up, the reverse of the order in SetUp.
        FDb.reset();
        TWindowTest::TearDown();
    }
    TDbConnection& Conn() { return FDb->Conn(); }
    int Count(const char* sql) { return FDb->Count(sql); }
    void LockMonth(int year, int month) { FDb->LockMonth(year, month); }

    // Input VAT deducted in full unless none is given; saved.
    TFixedAsset Saved(const char* inputVat = "23000", const char* number = "ST/1")
    {
        // The card keeps "100" as its deduction percent even when inputVat is "0". The disposal
        // window tells the two cases apart by the VAT amount: with no input VAT it opens with the
        // VAT check off.
        TFixedAsset a = FDb->Machine(number, inputVat, "100");
        FDb->Assets->Save(a);
        return a;
    }
    std::unique_ptr<TfrmFixedAssetDisposal> Form(const TFixedAsset& card, bool withRegister = true,
                                                 TFixedAssetSaleInvoiceFunc invoicing = nullptr)
    {
        // Without withRegister the window gets a null register, its state for a user who may not
        // change the VAT records.
        return std::make_unique<TfrmFixedAssetDisposal>(nullptr, FDb->Assets.get(), card, FDb->Company,
                                                        withRegister ? FDb->Register.get() : nullptr,
                                                        std::move(invoicing));
    }
    // A donation with VAT 23% on 40 000,00, ready to be saved and booked.
    void DonateWithVat(TfrmFixedAssetDisposal& form)
    {
        // The kind is set first because choosing a donation proposes the internal document number,
        // for example WEW/ST/1, and booking is refused while that number is empty.
        form.SetKind(dkDonation);
        form.DateEdit()->SetDate(QDate(2026, 2, 5));
        form.ValueEdit()->SetValue(M("40000"));
        // For a card with deducted VAT the check is already on, and QCheckBox emits no signal when
        // its state does not change. The VAT line may then still show the figures from before the
        // value was set; a test that reads it has to switch the check off and on again.
        form.ChargeVatCheck()->setChecked(true);
    }

    std::unique_ptr<TFixedAssetVatDb> FDb;
};

} // namespace

// The defaults come from the card: a sale, today's date (10.02.2026 in these tests), an empty
// value, and VAT charged because the input VAT was deducted. A sale offers the invoice check and
// hides the VAT register check.
TEST_F(FixedAssetDisposalWindow, ANewDisposalOpensOnASaleOfTodayAndKeepsTypedNumbers)
{
    const TFixedAsset card = Saved();
    auto form = Form(card);
    EXPECT_EQ(form->SubtitleText(), S("ST/1 Maszyna (803)"));
    EXPECT_EQ(form->KindCombo()->currentText(), S("Sprzedaż"));
    EXPECT_EQ(form->DateEdit()->Date(), QDate(2026, 2, 10));
    EXPECT_EQ(form->ValueEdit()->Value(), Money());
    EXPECT_EQ(form->RateCombo()->currentText(), S("23%"));
    EXPECT_TRUE(form->ChargeVatCheck()->isChecked());
    EXPECT_TRUE(form->DocumentEdit()->text().isEmpty());
    EXPECT_TRUE(form->InvoiceCheck()->isVisibleTo(form.get()));
    EXPECT_FALSE(form->PostVatCheck()->isVisibleTo(form.get()));
    EXPECT_TRUE(form->InfoText()->text().contains(
        S("Fakturę wystaw w module faktur - pozycja z numerem inwentarzowym ST/1.")));

    // A proposed number belongs to its kind: it appears for a donation and is taken back on return
    // to a sale. A number typed by the user is never replaced, so FV 7/2026 must outlive the
    // change to a withdrawal and back.
    form->SetKind(dkDonation);
    EXPECT_EQ(form->DocumentEdit()->text(), S("WEW/ST/1"));
    form->SetKind(dkSale);
    EXPECT_TRUE(form->DocumentEdit()->text().isEmpty());
    form->DocumentEdit()->setText(S("FV 7/2026"));
    form->SetKind(dkWithdrawal);
    EXPECT_EQ(form->DocumentEdit()->text(), S("FV 7/2026"));
    form->SetKind(dkSale);
    EXPECT_EQ(form->DocumentEdit()->text(), S("FV 7/2026"));

    // The opposite default: nothing was deducted on purchase, so the window does not propose to
    // charge VAT.
    const TFixedAsset noVat = Saved("0", "ST/2");
    EXPECT_FALSE(Form(noVat)->ChargeVatCheck()->isChecked());
    SaveSnapshot(form.get(), S("fixed_asset_disposal"));
}

// A recorded disposal changes only part of the defaults: the date is taken from the card,
// 15.01.2026 instead of today, while the kind still starts at a sale. The warning must therefore
// come first in the text, since saving overwrites the liquidation.
TEST_F(FixedAssetDisposalWindow, ALiquidatedCardWarnsThatSavingReplacesIt)
{
    TFixedAsset card = Saved();
    card.DisposalKind = dkLiquidation;
    card.DisposalDate = QDate(2026, 1, 15);
    card.DisposalReason = S("zużycie");
    FDb->Assets->Save(card);
    auto form = Form(card);
    EXPECT_EQ(form->KindCombo()->currentText(), S("Sprzedaż"));
    EXPECT_EQ(form->DateEdit()->Date(), QDate(2026, 1, 15));
    EXPECT_TRUE(form->InfoText()->text().startsWith(
        S("Karta ma wyksięgowanie „Likwidacja” z 15.01.2026 - zapis je zastąpi.")));
    EXPECT_TRUE(form->InfoIsWarning());
}

TEST_F(FixedAssetDisposalWindow, ADonationWithoutVat)
{
    // Giving the asset away without VAT claims that there was no right to deduct, yet this card
    // holds 23 000,00 of deducted VAT. The window does not forbid the choice; it states the ground
    // and adds a warning.
    auto form = Form(Saved());
    form->SetKind(dkDonation);
    form->ChargeVatCheck()->setChecked(false);
    EXPECT_EQ(form->VatText()->text(), S("bez VAT"));
    EXPECT_FALSE(form->RateCombo()->isEnabled());
    EXPECT_TRUE(form->InfoText()->text().contains(
        S("VAT: bez podatku - przy nabyciu nie przysługiwało prawo do odliczenia (art. 7 ust. 2).")));
    EXPECT_TRUE(form->InfoText()->text().contains(S("Uwaga: na karcie jest odliczony VAT naliczony")));
    EXPECT_TRUE(form->InfoIsWarning());

    // The same choice on a card with no input VAT is consistent, so no warning may appear.
    auto plain = Form(Saved("0", "ST/2"));
    plain->SetKind(dkDonation);
    EXPECT_EQ(plain->VatText()->text(), S("bez VAT"));
    EXPECT_FALSE(plain->InfoIsWarning());

    form->ValueEdit()->SetValue(M("1000")); // set in code: shown with the next change
    // Turning the check on also refreshes the line for the value set just before: 1 000,00 at 23%
    // gives 230,00 of VAT and 1 230,00 gross. With the exempt rate the gross equals the net value.
    form->ChargeVatCheck()->setChecked(true);
    EXPECT_EQ(form->VatText()->text(), S("VAT 230,00 zł, brutto 1 230,00 zł"));
    form->RateCombo()->setCurrentText(S("zw"));
    EXPECT_EQ(form->VatText()->text(), S("zwolnione z VAT, brutto 1 000,00 zł"));
}

// The VAT line beside the rate is shown whole, at both window scales.
TEST_F(FixedAssetDisposalWindow, TheVatLineOfADonationIsShownWhole)
{
    const TFixedAsset card = Saved();
    for (int scale : {100, 150}) {
        // The scale is changed before the window is built and then applied to it, so that both its
        // construction and its layout use the tested scale.
        ChangeWindowScale(scale, false);
        auto form = Form(card);
        ApplyWindowScale(form.get());
        form->show();
        DonateWithVat(*form);
        // The user's last click: the VAT of the typed value is worked out.
        form->ChargeVatCheck()->setChecked(false);
        form->ChargeVatCheck()->setChecked(true);
        // The width of the label is final only after the pending layout events have run; measured
        // earlier, the comparison below could use an old width.
        ProcessPendingEvents();
        // 40 000,00 at 23% is 9 200,00, so 49 200,00 gross. The text alone would match even if it
        // were cut off on screen, hence the second check, which compares its width in pixels with
        // the width of the label.
        EXPECT_EQ(form->VatText()->text(), S("VAT 9 200,00 zł, brutto 49 200,00 zł")) << scale;
        EXPECT_LE(form->VatText()->fontMetrics().horizontalAdvance(form->VatText()->text()), form->VatText()->width())
            << scale;
        SaveSnapshot(form.get(), Format("fixed_asset_donation_%d", scale));
        form->hide();
    }
    // The scale is not a property of the window, so it has to be put back for the tests that
    // follow. The checks in the loop are EXPECT and not ASSERT, so a failed one does not skip this
    // line.
    ChangeWindowScale(100, false);
}

// The number is needed by the entry in the VAT register, not by the disposal. With booking on, an
// empty number stops the save before the card is written; with booking off the same window saves
// the donation, leaves the entry id at 0 and adds no row to the register.
TEST_F(FixedAssetDisposalWindow, AClearedInternalNumberIsRefusedOnlyWhenBooking)
{
    auto form = Form(Saved());
    DonateWithVat(*form);
    EXPECT_TRUE(form->PostVatCheck()->isChecked());
    form->DocumentEdit()->clear();
    EXPECT_FALSE(form->SaveDisposal());
    EXPECT_EQ(form->StatusText(), S("Podaj numer dowodu wewnętrznego (np. WEW/ST/1)."));
    EXPECT_TRUE(form->StatusIsError());
    EXPECT_FALSE(form->WasSaved());
    form->PostVatCheck()->setChecked(false);
    EXPECT_TRUE(form->SaveDisposal());
    EXPECT_EQ(form->Asset().DisposalKind, dkDonation);
    EXPECT_EQ(form->Asset().DisposalVatEntryId, 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM rejestr_vat"), 0);
}

// With no register to write to, the booking check is both cleared and disabled, so saving cannot
// try to book. The VAT is still due, which is why the user is told to enter the document by hand.
TEST_F(FixedAssetDisposalWindow, WithoutARegisterTheVatCheckIsOffAndTheUserWarned)
{
    auto form = Form(Saved(), false);
    DonateWithVat(*form);
    EXPECT_FALSE(form->PostVatCheck()->isChecked());
    EXPECT_FALSE(form->PostVatCheck()->isEnabled());
    EXPECT_TRUE(form->InfoText()->text().contains(
        S("Bez prawa zmian ewidencji VAT (JPK_VAT) - dowód ujmij ręcznie w ewidencji VAT.")));
    EXPECT_TRUE(form->InfoIsWarning());
}

TEST_F(FixedAssetDisposalWindow, ADonationIsBookedAndThenLocked)
{
    auto form = Form(Saved());
    DonateWithVat(*form);
    EXPECT_TRUE(form->InfoText()->text().contains(S("dowód wewnętrzny w ewidencji sprzedaży za 02.2026, bez faktury.")));
    ASSERT_TRUE(form->SaveDisposal());
    EXPECT_FALSE(form->ResultIsError());
    EXPECT_EQ(form->ResultText(), S("Zapisano: darowizna, nieodpłatne przekazanie ST/1 Maszyna (803) z 05.02.2026. "
                                    "Dowód WEW/ST/1 ujęty w ewidencji sprzedaży VAT za 02.2026."));
    // This copy keeps the entry id, and the two windows opened from it below show that the id
    // alone does not decide whether the card is locked.
    const TFixedAsset booked = form->Asset();
    EXPECT_GT(booked.DisposalVatEntryId, 0);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM rejestr_vat"), 1);

    // Opened again: every control but "Zamknij" off, saving refused.
    auto again = Form(booked);
    // The list type is spelled out because the getters return pointers to different widget
    // classes, from which the compiler could not deduce a common type.
    for (QWidget* w : std::initializer_list<QWidget*>{again->KindCombo(), again->DateEdit(), again->ValueEdit(),
                                                      again->DocumentEdit(), again->SaveButton(), again->RateCombo()})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(again->InfoText()->text().contains(S("Ujęto w ewidencji VAT (dowód WEW/ST/1) - zmiany w ewidencji VAT.")));
    EXPECT_FALSE(again->SaveDisposal());
    EXPECT_EQ(again->StatusText(), S("Zbycie jest już ujęte (faktura albo ewidencja VAT) - zmiany w module faktur, "
                                     "ewidencji VAT i na karcie."));
    SaveSnapshot(again.get(), S("fixed_asset_disposal_booked"));

    // The entry deleted in the register: no longer booked.
    FDb->Register->Delete(booked.DisposalVatEntryId);
    // The copy still carries the id of the deleted entry. The window looks that id up in the
    // register, finds nothing, opens for editing and resets the id to 0.
    auto unbooked = Form(booked);
    EXPECT_TRUE(unbooked->SaveButton()->isEnabled());
    EXPECT_EQ(unbooked->Asset().DisposalVatEntryId, 0);
}

// Saving a disposal takes two steps, first the card and then the VAT entry, and a refusal of the
// second does not undo the first. SaveDisposal then returns false although the card has changed,
// so callers must look at WasSaved and ResultIsError as well.
TEST_F(FixedAssetDisposalWindow, ARegisterRefusalKeepsTheDisposal)
{
    LockMonth(2026, 2);
    TFixedAsset card = Saved();
    QString result;
    bool isError = false;
    // The runner stands in for the modal loop of Execute: it receives the dialog, drives it as a
    // user would and returns the closing code. The cast holds because the only dialog run here is
    // the disposal window.
    TAppModalRunnerScope runner([&](QDialog& dialog) {
        auto& form = static_cast<TfrmFixedAssetDisposal&>(dialog);
        DonateWithVat(form);
        EXPECT_FALSE(form.SaveDisposal());
        EXPECT_TRUE(form.StatusText().startsWith(S("Zapisano zbycie na karcie, ale nie ujęto VAT: ")));
        return int(mrClose);
    });
    // Execute returns true because the card was saved, even though the user closed the window
    // after an error. The failure reaches the caller through result and isError, and card itself
    // is updated.
    EXPECT_TRUE(TfrmFixedAssetDisposal::Execute(FDb->Assets.get(), card, FDb->Company, FDb->Register.get(), nullptr, result, isError));
    EXPECT_TRUE(isError);
    EXPECT_TRUE(result.contains(S(" Nie ujęto VAT: ") + TVatRegisterRepository::LockedMessage(vplAccepted, 2026, 2)));
    EXPECT_EQ(card.DisposalKind, dkDonation);
    EXPECT_EQ(card.DisposalVatEntryId, 0);
    TFixedAsset stored;
    ASSERT_TRUE(FDb->Assets->FindById(card.Id, stored));
    EXPECT_EQ(stored.DisposalDate, QDate(2026, 2, 5));
    EXPECT_EQ(Count("SELECT COUNT(*) FROM rejestr_vat"), 0);

    // A duplicate number is refused the same way.
    TFixedAsset other = Saved("23000", "ST/9");
    auto form = Form(other);
    DonateWithVat(*form);
    // DonateWithVat sets 5 February, which is locked here, so the date is moved to March for the
    // booking to succeed.
    form->DateEdit()->SetDate(QDate(2026, 3, 5));
    form->DocumentEdit()->setText(S("WEW/X"));
    ASSERT_TRUE(form->SaveDisposal());
    TFixedAsset third = Saved("23000", "ST/10");
    auto duplicate = Form(third);
    DonateWithVat(*duplicate);
    duplicate->DateEdit()->SetDate(QDate(2026, 3, 6));
    // The date differs by a day from the first document and only the number is the same, so the
    // refusal rests on the number.
    duplicate->DocumentEdit()->setText(S("WEW/X"));
    EXPECT_FALSE(duplicate->SaveDisposal());
    EXPECT_TRUE(duplicate->WasSaved());
    EXPECT_TRUE(duplicate->ResultIsError());
    EXPECT_TRUE(duplicate->StatusText().contains(S("Dowód WEW/X jest już w ewidencji sprzedaży (03.2026).")));
}

TEST_F(FixedAssetDisposalWindow, ASaleInvoicedAsADraftKeepsTheTypedNumber)
{
    int calls = 0;
    // The invoicing function reports success with an id but an empty number, as a draft has none
    // yet. An empty number must not overwrite the one the user typed, which stays on the card as
    // the disposal reason.
    auto form = Form(Saved(), true, [&](const TFixedAsset& card, int& id, QString& number) {
        ++calls;
        EXPECT_EQ(card.DisposalKind, dkSale);
        id = 77;
        number.clear();
        return true;
    });
    EXPECT_TRUE(form->InvoiceCheck()->isChecked());
    form->ValueEdit()->SetValue(M("50000"));
    form->DocumentEdit()->setText(S("FV 7/2026"));
    // deducted in full and sold taxed: nothing to correct
    EXPECT_FALSE(form->InfoText()->text().contains(S("Korekta VAT art. 91 ust. 4-6:")));
    ASSERT_TRUE(form->SaveDisposal());
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(form->Asset().DisposalInvoiceId, 77);
    EXPECT_EQ(form->Asset().DisposalReason, S("FV 7/2026"));
    EXPECT_TRUE(form->ResultText().endsWith(S(" Zapisano fakturę roboczą - wystaw ją w module faktur.")));
    // The sale now has an invoice, so it can't be saved a second time from this window.
    EXPECT_FALSE(form->SaveButton()->isEnabled());
}

TEST_F(FixedAssetDisposalWindow, ASaleWithinTheCorrectionPeriodNamesItsCorrection)
{
    TFixedAsset card = Saved();
    // The 23 000,00 of input VAT stays on the card, but none of it was deducted. A taxed sale
    // counts as full taxable use for the rest of the period, which leaves VAT to recover.
    card.VatDeductionPercent = M("0");
    FDb->Assets->Save(card);
    auto form = Form(card);
    form->ValueEdit()->SetValue(M("50000"));
    // 23 000,00 / 5 × 4 years (2026-2029) at 100% instead of 0%
    EXPECT_TRUE(form->InfoText()->text().contains(
        S("Korekta VAT art. 91 ust. 4-6: 18 400,00 zł za 02.2026 (okno „Korekty VAT (art. 91)”).")));
}

// The preliminary proportion of 2025 was 60% and the final one is 75%. A fifth of 23 000,00 is 4
// 600,00, and 15% of that is 690,00. The correction for 2025 is entered in January 2026, which is
// why the window is loaded for 2026 while the document number ends in 2025.
TEST_F(FixedAssetDisposalWindow, TheCorrectionsWindowListsAddsAndPrints)
{
    TVatProportionRepository proportions(&Conn());
    proportions.CreateSchema();
    TVatProportion year;
    year.CompanyId = FDb->CompanyId;
    year.Year = 2025;
    year.Preliminary = 60;
    year.Final = 75;
    proportions.Save(year, S("anna"));
    TFixedAsset card = Saved();
    card.VatDeductionPercent = M("60");
    // This flag ties the card to the yearly proportion, so that its correction follows the figures
    // returned by finals.
    card.VatProportion = true;
    FDb->Assets->Save(card);
    const TFinalProportionFunc finals = [&](int y) { return proportions.FinalFor(FDb->CompanyId, y); };

    TfrmVatAdjustments91 form(nullptr, FDb->Assets.get(), FDb->Register.get(), FDb->Company, true, finals);
    QList<TPrintDocument> printed;
    // Documents are collected instead of printed, so the test can look at their contents.
    form.Printer = [&](const TPrintDocument& d) { printed << d; };
    form.LoadYear(2026);
    ASSERT_EQ(form.Rows().size(), 1);
    EXPECT_EQ(form.SummaryLabel()->text(), S("Korekt: 1, razem 690,00 zł"));
    EXPECT_TRUE(form.AddToRegisterButton()->isEnabled());
    SaveSnapshot(&form, S("vat_adjustments_91"));
    ASSERT_TRUE(form.AddRows({0}));
    EXPECT_EQ(form.StatusText(), S("Dodano do ewidencji zakupu korekt: 1."));
    EXPECT_TRUE(form.Rows()[0].InRegister);
    const TVatRegisterEntries january = FDb->Register->GetEntries(FDb->CompanyId, 2026, 1, 1);
    ASSERT_EQ(january.size(), 1);
    EXPECT_EQ(january[0].DocumentNumber, S("KOR-91/ST/1/2025"));
    EXPECT_EQ(january[0].Amounts.GetValue(jf44), M("690"));
    // The number of the correction is its key: a second attempt is refused and the January
    // register keeps one entry.
    EXPECT_FALSE(form.AddRows({0}));
    EXPECT_EQ(form.StatusText(), S("Korekta KOR-91/ST/1/2025 jest już w ewidencji zakupu."));
    form.Print();
    ASSERT_EQ(printed.size(), 1);
    EXPECT_EQ(printed[0].Sections[0].Rows.size(), 1);

    // A locked January refuses with the lock's text.
    FDb->Register->Delete(january[0].Id);
    // The entry was deleted while January was still open. With it gone, the refusal below can come
    // only from the lock and not from the correction being there already.
    LockMonth(2026, 1);
    form.LoadYear(2026);
    EXPECT_FALSE(form.AddRows({0}));
    EXPECT_EQ(form.StatusText(), TVatRegisterRepository::LockedMessage(vplAccepted, 2026, 1));

    // Without the edit right or a register: a list and a print only.
    TfrmVatAdjustments91 readOnly(nullptr, FDb->Assets.get(), nullptr, FDb->Company, true, finals);
    readOnly.LoadYear(2026);
    EXPECT_EQ(readOnly.Rows().size(), 1);
    EXPECT_FALSE(readOnly.Rows()[0].InRegister);
    EXPECT_FALSE(readOnly.AddToRegisterButton()->isEnabled());
    EXPECT_FALSE(readOnly.AddRows({0}));
    EXPECT_TRUE(readOnly.PrintButton()->isEnabled());
}

} // namespace vendaro::test
