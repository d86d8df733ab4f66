// The owner card's income-tax page on a real database: what each form
// enables, the simplified-advance row, amounts that do not parse, a late
// change with and without an administrator's reason, partners with different
// forms, the losses and the statement printout.
#include "core/print/PrintDocument.h"
#include "ui/framework/AppEditors.h"
#include "ui/framework/AppModal.h"
#include "ui/print/PrintReport.h"
#include "windows/owners/OwnerCardTestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace vendaro::test {
namespace {

// Drives the income-tax page by setting widgets or calling its save, delete, print and click
// methods, then reads back labels, status text and stored rows. The base fixture supplies the
// company, the repository and Open, while SetUp stores one owner that the tests share. Settings
// that must exist beforehand are written through the repository before the card is opened, so the
// card has them to load. Dialogs, the losses editor and the printer are replaced by lambdas, which
// have to be installed before the call that would reach them.
class OwnerFormPitTest : public OwnerCardTest {
protected:
    // The page takes its starting year, 2026, from this day, and the unlock stamp checked further
    // down prints it as 20.03.2026, so moving the date breaks both expectations.
    OwnerFormPitTest() : OwnerCardTest(D(2026, 3, 20)) {}

    // The base part runs first because Saved stores through what it sets up. Jan's 50% leaves room
    // for a second partner of 50% without passing 100%.
    void SetUp() override
    {
        OwnerCardTest::SetUp();
        Jan = Saved("Jan", "Kowalski", "50");
    }

    // Stored on a day before the deadlines, as a user would have.
    void StorePit(const TOwner& owner, int year, TTaxForm form, const QDate& firstRevenue = QDate())
    {
        TPitSettings pit = NewPitSettings(Company.Id, owner.Id, year);
        pit.TaxForm = form;
        // Only the lump-sum form gets a rate here; the other forms keep what NewPitSettings put
        // there.
        if (form == tfLumpSum)
            pit.LumpSumRate = M("12");
        pit.FirstRevenueDate = firstRevenue;
        // The context carries its own moment, 10 January at 09:00 of the given year, instead of
        // the fixture's 20 March. The same kind of write made through the card in March can be
        // refused as late.
        Repo->SavePit(pit, NewTaxContext(QDateTime(D(year, 1, 10), QTime(9, 0))));
    }

    TOwner Jan;
};

TEST_F(OwnerFormPitTest, ThePageIsSecondAndWaitsForASavedOwner)
{
    auto fresh = Open(TOwner::Make(0, M("10")));
    EXPECT_EQ(fresh->TabsWidget()->tabText(1), U("Podatek dochodowy"));
    EXPECT_EQ(fresh->PitInfoLabel()->text(), U("Najpierw zapisz właściciela - ustawienia podatku dochodowego i dane "
                                               "ZUS należą do zapisanego właściciela."));
    EXPECT_FALSE(fresh->SavePitButton()->isEnabled());
    EXPECT_FALSE(fresh->TaxFormCombo()->isEnabled());
    EXPECT_EQ(fresh->LossInfoLabel()->text(), U("Najpierw zapisz właściciela."));
    // Calling the method directly goes past the disabled button, so this shows that SavePit has a
    // check of its own for an unsaved owner.
    EXPECT_FALSE(fresh->SavePit());
    EXPECT_EQ(fresh->StatusText(), U("Najpierw zapisz właściciela."));
    fresh->LossesClick();
    EXPECT_TRUE(fresh->StatusIsError());

    auto form = Open(Jan);
    EXPECT_EQ(form->YearEdit()->value(), 2026);
    // Id 0 marks settings that were never stored for the year. The page still shows editable
    // values, but there is nothing to delete yet.
    EXPECT_EQ(form->Pit().Id, 0);
    EXPECT_FALSE(form->DeletePitButton()->isEnabled());
    EXPECT_TRUE(form->PitInfoLabel()->text().startsWith(U("Ustawienia na ten rok nie są jeszcze zapisane.")))
        << form->PitInfoLabel()->text().toStdString();
    EXPECT_EQ(form->LossInfoLabel()->text(), U("brak wpisanych strat"));
}

TEST_F(OwnerFormPitTest, WhatEachFormEnables)
{
    auto form = Open(Jan);
    // The combo is driven by the enum value cast to an index, so its items must stay in the order
    // of TTaxForm.
    form->TaxFormCombo()->setCurrentIndex(int(tfTaxCard));
    // The list holds base QWidget pointers so that combos, edits, buttons and check boxes share
    // one loop; the object name in the message tells which of them failed.
    for (QWidget* w : std::initializer_list<QWidget*>{form->AdvancePeriodCombo(), form->CashMethodCheck(),
                                                      form->StatementChannelCombo(), form->StatementDateEdit(),
                                                      form->CashNoticeEdit(), form->StatementButton(),
                                                      form->LossesButton(), form->OtherDeductionsEdit(),
                                                      form->OtherDescriptionEdit(), form->LumpSumRateCombo()})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_EQ(form->DeductionsInfoLabel()->text(), U("Karta podatkowa - bez odliczeń od dochodu."));

    struct TCase {
        TTaxForm Form;
        bool RowShown;
    };
    // The lump sum has to stay last, because the warning checks after the loop read the state that
    // the final round leaves behind.
    const TCase cases[] = {{tfScale, true}, {tfLinear, true}, {tfLumpSum, false}};
    for (const TCase& c : cases) {
        form->TaxFormCombo()->setCurrentIndex(int(c.Form));
        // Qt lets code set the index of a disabled combo, so the rate is set in every round, even
        // where the user could not reach it.
        form->LumpSumRateCombo()->setCurrentIndex(3);
        form->AdvancePeriodCombo()->setCurrentIndex(int(apSimplified));
        // The form is never shown in this test, so isVisible would be false for every child.
        // isHidden reports whether the group itself was hidden and works without a window on
        // screen.
        EXPECT_EQ(!form->SimplifiedGroup()->isHidden(), c.RowShown) << c.Form;
        EXPECT_EQ(form->IpBoxCheck()->isEnabled(), c.Form != tfLumpSum) << c.Form;
        EXPECT_EQ(form->LumpSumRateCombo()->isEnabled(), c.Form == tfLumpSum) << c.Form;
    }
    // Lump sum with simplified advances: the check says why.
    EXPECT_TRUE(form->PitInfoIsWarning());
    EXPECT_TRUE(form->PitInfoLabel()->text().contains(U("uproszczon"))) << form->PitInfoLabel()->text().toStdString();
    // The same open card moves from scale to linear, so the check box must follow each change of
    // form and not only the state at opening.
    form->TaxFormCombo()->setCurrentIndex(int(tfScale));
    EXPECT_TRUE(form->WithoutTaxReductionCheck()->isEnabled());
    form->TaxFormCombo()->setCurrentIndex(int(tfLinear));
    EXPECT_FALSE(form->WithoutTaxReductionCheck()->isEnabled());
}

TEST_F(OwnerFormPitTest, TheSimplifiedIncomeYearAndAmountsThatDoNotParse)
{
    TPitSettings pit = NewPitSettings(Company.Id, Jan.Id, 2026);
    pit.AdvancePeriod = apSimplified;
    pit.SimplifiedIncome = M("80000");
    // For 2026 the combo offers two years, 2024 at index 0 and 2023 at index 1. Storing the older
    // one proves that the card selects the saved year and does not just leave the first item.
    pit.SimplifiedIncomeYear = 2023;
    Repo->SavePit(pit, NewTaxContext(QDateTime(D(2026, 1, 10), QTime(9, 0))));
    auto form = Open(Jan);
    ASSERT_EQ(form->SimplifiedYearCombo()->count(), 2);
    EXPECT_EQ(form->SimplifiedYearCombo()->itemText(0), U("2024"));
    EXPECT_EQ(form->SimplifiedYearCombo()->itemText(1), U("2023"));
    EXPECT_EQ(form->SimplifiedYearCombo()->currentIndex(), 1);
    EXPECT_EQ(form->SimplifiedIncomeEdit()->text(), U("80 000,00"));
    EXPECT_TRUE(form->DeletePitButton()->isEnabled());
    EXPECT_TRUE(form->PitInfoLabel()->text().startsWith(U("Zapisane ustawienia.")));

    // Two commas make the text unreadable as an amount. EditedPit reports it as -1, a value that
    // marks a bad entry, and SavePit then refuses and quotes the text exactly as typed.
    form->OtherDeductionsEdit()->setText(U("12,5,0"));
    EXPECT_EQ(form->EditedPit().OtherDeductions, M("-1"));
    EXPECT_FALSE(form->SavePit());
    EXPECT_EQ(form->StatusText(), U("Kwota „12,5,0” jest niepoprawna - podaj kwotę w złotych, np. 12 500,00."));
    // A space between thousands and a dot for the decimals are both accepted: "1 500.50" is stored
    // as 1500.5.
    form->OtherDeductionsEdit()->setText(U("1 500.50"));
    form->OtherDescriptionEdit()->setText(U("IKZE"));
    ASSERT_TRUE(form->SavePit()) << form->StatusText().toStdString();
    EXPECT_EQ(form->StatusText(), U("Zapisano ustawienia podatku dochodowego na rok 2026."));
    TPitSettings stored;
    // The check reads the row from the repository, so it proves what was written and not merely
    // what the card still displays.
    ASSERT_TRUE(Repo->FindPit(Jan.Id, 2026, stored));
    EXPECT_EQ(stored.OtherDeductions, M("1500.5"));
    EXPECT_EQ(stored.OtherDeductionsDescription, U("IKZE"));

    // Deleting asks first and leaves an unsaved year.
    TAppModalRunnerScope runner([](QDialog& dialog) {
        EXPECT_EQ(dialog.findChild<QLabel*>(QStringLiteral("lblMessage"))->text(),
                  U("Usunąć ustawienia podatku dochodowego na rok 2026?"));
        return int(mrYes);
    });
    form->DeletePitClick();
    EXPECT_EQ(form->StatusText(), U("Usunięto ustawienia podatku dochodowego na rok 2026."));
    EXPECT_EQ(form->Pit().Id, 0);
    EXPECT_FALSE(form->DeletePitButton()->isEnabled());
    // DeletePit is the step without a question. With Id back at 0 it refuses and says that nothing
    // is stored for the year.
    EXPECT_FALSE(form->DeletePit());
    EXPECT_EQ(form->StatusText(), U("Ustawienia podatku dochodowego na ten rok nie są zapisane."));
}

TEST_F(OwnerFormPitTest, ALateChangeNeedsAnAdministratorsReason)
{
    // Both the first revenue on 5 January and the save on 10 January lie over two months before
    // the fixture's day, so a change of form made now counts as late.
    StorePit(Jan, 2026, tfScale, D(2026, 1, 5));
    auto clerk = Open(Jan);
    clerk->TaxFormCombo()->setCurrentIndex(int(tfLinear));
    // The warning appears as soon as the combo changes, before any attempt to save.
    EXPECT_TRUE(clerk->PitInfoIsWarning());
    EXPECT_FALSE(clerk->SavePit());
    const QString lock = clerk->StatusText();
    EXPECT_TRUE(clerk->StatusIsError());
    EXPECT_FALSE(lock.endsWith(U(" Wpisz powód odblokowania i zapisz ponownie."))) << lock.toStdString();

    auto admin = Open(Jan, true);
    admin->show();
    admin->TaxFormCombo()->setCurrentIndex(int(tfLinear));
    EXPECT_FALSE(admin->SavePit());
    EXPECT_TRUE(admin->StatusText().endsWith(U(" Wpisz powód odblokowania i zapisz ponownie.")))
        << admin->StatusText().toStdString();
    // focusWidget gives the child that last received focus inside this form, so the result does
    // not depend on which window the desktop has made active.
    EXPECT_EQ(admin->focusWidget(), admin->UnlockReasonEdit());
    admin->UnlockReasonEdit()->setText(U("korekta wyboru"));
    ASSERT_TRUE(admin->SavePit()) << admin->StatusText().toStdString();
    EXPECT_EQ(admin->StatusText(), U("Zapisano ustawienia podatku dochodowego na rok 2026."));
    // The reason is cleared after a successful save, so the next late change has to be justified
    // again.
    EXPECT_TRUE(admin->UnlockReasonEdit()->text().isEmpty());
    EXPECT_TRUE(admin->PitInfoLabel()->text().contains(U(" Ostatnie odblokowanie: admin (20.03.2026) - korekta wyboru.")))
        << admin->PitInfoLabel()->text().toStdString();
    admin->TabsWidget()->setCurrentIndex(1);
    SaveSnapshot(admin.get(), QStringLiteral("owner-card-pit"));
}

TEST_F(OwnerFormPitTest, PartnersWithDifferentFormsAreWarned)
{
    TOwner jan = Jan;
    const TOwner anna = Saved("Anna", "Nowak", "50");
    StorePit(jan, 2026, tfLumpSum);
    auto form = Open(anna);
    // Only Jan has stored settings for 2026, so Anna's card finds one partner form to compare
    // with.
    EXPECT_EQ(form->PartnerTaxForms(2026).size(), 1);
    form->TaxFormCombo()->setCurrentIndex(int(tfScale));
    // The comparison uses the form chosen on screen, here scale against Jan's stored lump sum, so
    // the warning is there before Anna saves anything.
    EXPECT_TRUE(form->PartnersWarning().startsWith(U("Wspólnicy spółki mają różne formy opodatkowania na rok 2026")));
    EXPECT_TRUE(form->PitInfoLabel()->text().contains(form->PartnersWarning()));
    EXPECT_TRUE(form->PitInfoIsWarning());
    // Different forms do not block the save. The status then joins the confirmation with the
    // warning and is coloured as an error although the row was stored.
    ASSERT_TRUE(form->SavePit()) << form->StatusText().toStdString();
    EXPECT_TRUE(form->StatusText().startsWith(U("Zapisano ustawienia podatku dochodowego na rok 2026. Uwaga: Wspólnicy")));
    EXPECT_TRUE(form->StatusIsError());
    // The other partner sees it too.
    auto other = Open(jan);
    EXPECT_TRUE(other->PitInfoLabel()->text().contains(U("Wspólnicy spółki mają różne formy")));
}

TEST_F(OwnerFormPitTest, LossesAndTheStatementOfTheShownYear)
{
    auto form = Open(Jan);
    int opened = 0;
    // Replaces the losses window. It stores a loss of 10 000 from 2024 with 2 500 deducted in
    // 2026, so the label can only show those numbers if LossesClick reloads the losses after the
    // editor returns.
    form->FLossesEditor = [&](int year) {
        opened = year;
        TTaxLoss loss = NewTaxLoss(Company.Id, Jan.Id, 2024, M("10000"));
        TTaxLossDeduction d;
        d.Year = 2026;
        d.Amount = M("2500");
        loss.Deductions = {d};
        Repo->SaveLoss(loss, U("jnowak"));
    };
    form->LossesClick();
    EXPECT_EQ(opened, 2026);
    EXPECT_EQ(form->LossInfoLabel()->text(), U("odliczenie w 2026 r.: 2 500,00 zł (strat do odliczenia w tym roku: 1)"));

    std::vector<TPrintDocument> printed;
    // The document is copied into the vector, so it can still be examined and exported after the
    // callback has ended.
    form->FPrintProc = [&](const TPrintDocument& document) { printed.push_back(document); };
    form->TaxFormCombo()->setCurrentIndex(int(tfLinear));
    // Linear was chosen but not saved, so the statement is printed from the form on screen.
    ASSERT_TRUE(form->PrintStatement()) << form->StatusText().toStdString();
    EXPECT_EQ(form->StatusText(), U("Oświadczenie na rok 2026 - złóż je w CEIDG, w e-Urzędzie Skarbowym (INF-FO) albo "
                                    "jako pismo; po złożeniu wpisz sposób i datę złożenia i zapisz ustawienia."));
    ASSERT_EQ(printed.size(), 1u);
    EXPECT_EQ(printed[0].Sections[0].Title, U("Oświadczenie o wyborze formy opodatkowania"));

    // Through the print runner into a PDF, read back.
    TTempDir dir;
    const QString pdf = dir.Path() + U("/oswiadczenie.pdf");
    TPrintReport report;
    report.Prepare(printed[0]);
    report.ExportToPdf(pdf);
    QProcess process;
    // Needs the pdftotext program on the search path. The final "-" sends the text to standard
    // output, where readAllStandardOutput picks it up.
    process.start(U("pdftotext"), {U("-layout"), pdf, U("-")});
    // Also false when the program could not be started, which ends the test here before the text
    // checks fail for a misleading reason.
    ASSERT_TRUE(process.waitForFinished(30000));
    const QString text = QString::fromUtf8(process.readAllStandardOutput());
    EXPECT_TRUE(text.contains(U("Oświadczenie o wyborze formy opodatkowania"))) << text.toStdString();
    EXPECT_TRUE(text.contains(U("podpis podatnika")));
    EXPECT_TRUE(text.contains(U("Jan Kowalski")));

    // The tax card has nothing to print.
    form->TaxFormCombo()->setCurrentIndex(int(tfTaxCard));
    // The tax card switches this button off. It is forced on so that the refusal must come from
    // the chosen form and not from the state of the button.
    form->StatementButton()->setEnabled(true);
    EXPECT_FALSE(form->PrintStatement());
    EXPECT_TRUE(form->StatusText().startsWith(U("Karty podatkowej nie wybiera się oświadczeniem")));
}

} // namespace
} // namespace vendaro::test
