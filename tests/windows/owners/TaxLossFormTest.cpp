// The tax-loss windows on a real database with the editor and the delete
// question replaced: the year a new loss starts from, passed windows, one
// deduction a year, refusals that keep the loss as it was, the right to
// change, and what a save stores.
#include "base/Clock.h"
#include "masterdata/owners/OwnerRepository.h"
#include "masterdata/owners/OwnersModule.h"
#include "masterdata/taxsettings/TaxSettingsRepository.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "support/TestSupport.h"
#include "support/windows/WindowTestSupport.h"
#include "ui/framework/AppEditors.h"
#include "ui/grid/AppGridHelpers.h"
#include "windows/owners/TaxLossForm.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

// googletest finds PrintTo through the namespace of the argument's type. The macros put it where
// QString lives even if Qt was built with its own namespace; without it, a failed comparison would
// not show the text readably.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
QT_END_NAMESPACE

namespace vendaro::test {
namespace {

QString U(const char* text) { return QString::fromUtf8(text); }
// Takes amounts with a decimal point, such as "5000.01". The windows show the same amount as "5
// 000,01".
Money M(const char* text) { return Money::Parse(QString::fromLatin1(text)); }

// Makes a deduction without the checks of the editor, so a test can also build one that breaks the
// rules.
TTaxLossDeduction Deduction(int year, const char* amount, bool oneOff = false)
{
    TTaxLossDeduction d;
    d.Year = year;
    d.Amount = M(amount);
    d.OneOff = oneOff;
    return d;
}

// Sets up one company and one owner with a 100% share. Losses can then be stored directly through
// Store or entered through the windows, and Rows tells what really reached the database.
class TaxLossFormTest : public TWindowTest {
protected:
    void SetUp() override
    {
        TWindowTest::SetUp();
        // Fixed in 2025, so the results do not depend on the day the tests are run.
        Clock::SetFixed(QDateTime(QDate(2025, 6, 10), QTime(10, 0)));
        RegisterOwnersModule();
        Repo = std::make_unique<TTaxSettingsRepository>(&Db.Connection());
        Repo->CreateSchema();
        TCompany company;
        company.Clear(ckBusiness);
        company.ShortName = U("Kowalski");
        company.Name = U("Jan Kowalski");
        company.Nip = U("5260250995");
        // Saved before the owner is made, because the owner carries the Id of the company.
        Repo->Companies().Save(company);
        Owner = TOwner::Make(company.Id, M("100"));
        Owner.FirstName = U("Jan");
        Owner.LastName = U("Kowalski");
        Repo->Owners().Save(Owner);
    }
    void TearDown() override
    {
        // The repository works on the connection of Db, so it is let go before the base class
        // cleans up. The clock is shared by the process and must not stay fixed for other tests.
        Repo.reset();
        Clock::Reset();
        TWindowTest::TearDown();
    }

    // Goes straight to the repository, past the windows. The loss is returned after the save, so
    // its Id can be used to find or delete it.
    TTaxLoss Store(int year, const char* amount, TTaxLossDeductionArray deductions = {})
    {
        TTaxLoss loss = NewTaxLoss(Owner.CompanyId, Owner.Id, year, M(amount));
        loss.Deductions = deductions;
        Repo->SaveLoss(loss, U("jnowak"));
        return loss;
    }

    // Counts all rows of the table, whoever owns them. A table name cannot be bound as a
    // parameter, so it is joined to the text; callers pass fixed names.
    int Rows(const char* table)
    {
        TDbQuery q(Db.Connection(), QStringLiteral("SELECT COUNT(*) FROM ") + QString::fromLatin1(table));
        q.Open();
        return q.Field(0).AsInteger();
    }

    // Declared before Repo and so destroyed after it, as the repository keeps using its
    // connection.
    TTempDatabase Db;
    std::unique_ptr<TTaxSettingsRepository> Repo;
    TOwner Owner;
};

// Both windows refuse in the constructor, so no half-made window exists. The list is checked for
// its message, the editor for the type of the exception.
TEST_F(TaxLossFormTest, TheListRefusesAMissingRepository)
{
    try {
        TfrmTaxLosses form(nullptr, nullptr, Owner, 2025, U("jnowak"), true);
        ADD_FAILURE() << "no refusal";
    } catch (const EArgumentError& e) {
        EXPECT_EQ(e.Message(), U("Okno strat wymaga repozytorium ustawień podatkowych."));
    }
    EXPECT_THROW(TfrmTaxLoss(nullptr, nullptr, TTaxLoss(), U("jnowak"), true), EArgumentError);
}

// With a list for 2025 the new loss is proposed for 2024, the latest year that can already be
// deducted in 2025, and the deduction year for 2025 itself.
TEST_F(TaxLossFormTest, ANewLossStartsAYearBeforeTheList)
{
    TfrmTaxLosses list(nullptr, Repo.get(), Owner, 2025, U("jnowak"), true);
    EXPECT_EQ(list.TitleText(), U("Straty z lat ubiegłych"));
    EXPECT_EQ(list.SubtitleText(), U("Kowalski Jan"));
    EXPECT_EQ(list.SummaryLabel()->text(), U("Odliczenie strat w 2025 r.: 0,00 zł (pomniejsza zaliczki i zeznanie)."));
    TTaxLoss seen;
    // The list hands over a loss by reference and expects it back with true if it was saved. A
    // real editor works on it here without being shown.
    list.Editor = [&](TTaxLoss& loss) {
        // Copied before the editor touches it, so the checks further down see what the list
        // proposed.
        seen = loss;
        TfrmTaxLoss editor(nullptr, Repo.get(), loss, U("jnowak"), true);
        EXPECT_EQ(editor.TitleText(), U("Nowa strata z lat ubiegłych"));
        EXPECT_EQ(NumberEditYear(editor.LossYearEdit()), 2024);
        EXPECT_EQ(NumberEditYear(editor.DeductionYearEdit()), 2025);
        EXPECT_EQ(editor.InfoLabel()->text(), U("Podaj rok i wysokość straty."));
        // The amount must be in place before the deduction is set, since the limit is half of it:
        // 4 000 fits within 10 000.
        editor.AmountEdit()->setText(U("20 000,00"));
        EXPECT_TRUE(editor.SetDeduction(2025, M("4000"), false, U("  zaliczki  ")));
        if (!editor.Save())
            return false;
        // Hands the saved loss back to the list, which names it in its status and selects it.
        loss = editor.Loss();
        return true;
    };
    EXPECT_TRUE(list.AddLoss());
    EXPECT_EQ(seen.LossYear, 2024);
    EXPECT_EQ(seen.OwnerId, Owner.Id);
    EXPECT_EQ(seen.CompanyId, Owner.CompanyId);
    EXPECT_EQ(list.StatusText(), U("Zapisano strata 2024: 20 000,00 zł."));
    ASSERT_EQ(list.Losses().size(), 1);
    EXPECT_EQ(list.SelectedIndex(), 0);
    EXPECT_EQ(list.SummaryLabel()->text(),
              U("Odliczenie strat w 2025 r.: 4 000,00 zł (pomniejsza zaliczki i zeznanie)."));
    // Stored as typed: the loss and its deduction with trimmed notes.
    const TTaxLossArray stored = Repo->GetLosses(Owner.Id);
    ASSERT_EQ(stored.size(), 1);
    EXPECT_EQ(stored[0].Amount, M("20000"));
    EXPECT_EQ(stored[0].ModifiedBy, U("jnowak"));
    ASSERT_EQ(stored[0].Deductions.size(), 1);
    EXPECT_EQ(stored[0].Deductions[0].Notes, U("zaliczki"));
    EXPECT_EQ(Rows("strata_podatkowa"), 1);
    EXPECT_EQ(Rows("strata_odliczenie"), 1);
}

// A loss can be deducted in the five years after it, so one from 2019 has the years 2020-2024. In
// 2024 there is still 10 000 - 5 000 = 5 000 left; in 2026 nothing can be used any more.
TEST_F(TaxLossFormTest, APassedWindowIsMarkedAndHasNothingLeft)
{
    Store(2019, "10000", {Deduction(2020, "5000")});
    struct TCase {
        int Year;
        const char* Years;
        bool RemainingShown;
    };
    const TCase cases[] = {
        {2026, "2020-2024 (minął)", false},
        {2024, "2020-2024", true},
    };
    for (const TCase& c : cases) {
        TfrmTaxLosses list(nullptr, Repo.get(), Owner, c.Year, U("jnowak"), true);
        QTableView* view = list.LossesView();
        EXPECT_EQ(GridGetValue(view, 0, 5).toString(), U(c.Years)) << c.Year;
        // After the window has passed the cell is empty and not zero, so the user does not read it
        // as a loss fully deducted.
        EXPECT_EQ(GridGetValue(view, 0, 4).isNull(), !c.RemainingShown) << c.Year;
        if (c.RemainingShown)
            EXPECT_EQ(GridGetValue(view, 0, 4).value<Money>(), M("5000"));
    }
}

// Setting a deduction works by year: a new year adds a row, a known year replaces its row. A
// refusal leaves the rows alone, and nothing is stored until the loss is saved.
TEST_F(TaxLossFormTest, OneDeductionAYearAndRefusalsKeepTheLoss)
{
    TTaxLoss loss = Store(2022, "10000");
    TfrmTaxLoss editor(nullptr, Repo.get(), loss, U("jnowak"), true);
    EXPECT_EQ(editor.TitleText(), U("strata 2022: 10 000,00 zł"));
    EXPECT_TRUE(editor.SetDeduction(2025, M("1000"), false, QString()));
    // Entered after 2025 but expected above it, because the rows are kept in order of year.
    EXPECT_TRUE(editor.SetDeduction(2023, M("2000"), false, QString()));
    EXPECT_EQ(editor.StatusText(), U("Wpisano odliczenie za 2023 r.: 2 000,00 zł."));
    // The second entry for 2025 replaces the first, so the amount is 3 000 and not 4 000, and
    // there are still two rows.
    EXPECT_TRUE(editor.SetDeduction(2025, M("3000"), false, U("poprawka")));
    QTableView* view = editor.DeductionsView();
    ASSERT_EQ(GridRowCount(view), 2);
    EXPECT_EQ(GridGetValue(view, 0, 0).toInt(), 2023);
    EXPECT_EQ(GridGetValue(view, 1, 0).toInt(), 2025);
    EXPECT_EQ(GridGetValue(view, 1, 1).value<Money>(), M("3000"));
    EXPECT_EQ(GridGetValue(view, 1, 2).toString(), U("do 50% straty"));

    // Above half of the loss: refused with the rule, the grid as it was.
    EXPECT_FALSE(editor.SetDeduction(2024, M("5000.01"), false, QString()));
    EXPECT_EQ(editor.StatusText(),
              U("Odliczenie za 2024 r. (5 000,01 zł) przekracza 50% straty (5 000,00 zł) - art. 9 ust. 3 pkt 1."));
    EXPECT_TRUE(editor.StatusIsError());
    EXPECT_EQ(GridRowCount(view), 2);
    EXPECT_FALSE(editor.SetDeduction(2024, Money(), false, QString()));
    EXPECT_EQ(editor.StatusText(), U("Podaj kwotę odliczenia większą od zera."));

    // The information: the yearly limit of the deduction year, the one-off part from 2019.
    editor.DeductionYearEdit()->setText(U("2024"));
    editor.AmountEdit()->setText(U("10000")); // the loss edits refresh it at once
    EXPECT_EQ(editor.InfoLabel()->text(),
              U("Odliczanie w latach 2023-2027, w roku najwyżej 5 000,00 zł (50%) albo raz jednorazowo do 5 000 000 zł. "
                "Odliczono 5 000,00 zł, pozostało 5 000,00 zł. W roku 2024 można odliczyć najwyżej 5 000,00 zł."));
    // The check box alone does not refresh it; a double click does.
    editor.OneOffCheck()->setChecked(true);
    EXPECT_TRUE(editor.InfoLabel()->text().endsWith(U("najwyżej 5 000,00 zł.")));
    // Takes row 0 back into the edits, which is the deduction for 2023. That also clears the
    // one-off box ticked above, as this deduction is not a one-off.
    editor.TakeDeduction(0);
    EXPECT_EQ(NumberEditYear(editor.DeductionYearEdit()), 2023);
    EXPECT_FALSE(editor.OneOffCheck()->isChecked());
    EXPECT_TRUE(editor.InfoLabel()->text().endsWith(U("W roku 2023 można odliczyć najwyżej 5 000,00 zł.")))
        << editor.InfoLabel()->text().toStdString();

    EXPECT_TRUE(editor.DeleteDeduction(2023));
    EXPECT_EQ(editor.StatusText(), U("Usunięto odliczenie za 2023 r."));
    // The row is already gone, so a second delete has nothing to do and reports it by returning
    // false.
    EXPECT_FALSE(editor.DeleteDeduction(2023));
    // Nothing reached the database before "Zapisz".
    EXPECT_EQ(Rows("strata_odliczenie"), 0);
    editor.show();
    SaveSnapshot(&editor, QStringLiteral("tax-loss-editor"));
    EXPECT_LE(editor.width(), 900);
}

// For a loss from 2018 the text names no one-off part, only half of 1 000 a year. The second
// editor opens on a deduction that is already too high, and has to say so at once.
TEST_F(TaxLossFormTest, AWarningOnlyForALossWithAnOwner)
{
    TTaxLoss orphan = NewTaxLoss(Owner.CompanyId, 0, 2018, M("1000"));
    TfrmTaxLoss editor(nullptr, Repo.get(), orphan, U("jnowak"), true);
    EXPECT_EQ(editor.InfoLabel()->text(),
              U("Odliczanie w latach 2019-2023, w roku najwyżej 500,00 zł (50%). Odliczono 0,00 zł, pozostało "
                "1 000,00 zł. W roku 2019 można odliczyć najwyżej 500,00 zł."));
    TTaxLoss owned = orphan;
    owned.OwnerId = Owner.Id;
    // Put into the loss directly, because SetDeduction would refuse it: 600 is more than half of 1
    // 000.
    owned.Deductions = {Deduction(2019, "600")};
    TfrmTaxLoss warned(nullptr, Repo.get(), owned, U("jnowak"), true);
    EXPECT_TRUE(warned.InfoLabel()->text().endsWith(
        U(" Uwaga: Odliczenie za 2019 r. (600,00 zł) przekracza 50% straty (500,00 zł) - art. 9 ust. 3 pkt 1.")))
        << warned.InfoLabel()->text().toStdString();
    // A refused save stores nothing and keeps the window open.
    EXPECT_FALSE(warned.Save());
    EXPECT_TRUE(warned.StatusIsError());
    EXPECT_FALSE(warned.WasSaved());
    // Neither loss in this test was stored beforehand, so an empty table proves that the refused
    // save wrote nothing.
    EXPECT_EQ(Rows("strata_podatkowa"), 0);
}

// Without the right to change, a loss can still be opened to look at. The right is passed on to
// the editor, which refuses changes and saving for itself.
TEST_F(TaxLossFormTest, WithoutTheRightLossesAreOnlyShown)
{
    const TTaxLoss loss = Store(2023, "8000");
    TfrmTaxLosses list(nullptr, Repo.get(), Owner, 2025, U("jnowak"), false);
    EXPECT_FALSE(list.AddLossButton()->isEnabled());
    EXPECT_FALSE(list.DeleteLossButton()->isEnabled());
    EXPECT_TRUE(list.EditLossButton()->isEnabled());
    EXPECT_FALSE(list.AddLoss());
    EXPECT_FALSE(list.DeleteLoss(0));
    bool opened = false;
    list.Editor = [&](TTaxLoss& edited) {
        opened = true;
        TfrmTaxLoss editor(nullptr, Repo.get(), edited, U("jnowak"), false);
        EXPECT_FALSE(editor.SaveButton()->isEnabled());
        // The methods are called directly, past the disabled button, so the refusal must sit in
        // them too.
        EXPECT_FALSE(editor.SetDeduction(2024, M("100"), false, QString()));
        EXPECT_FALSE(editor.Save());
        EXPECT_EQ(editor.StatusText(), U("Brak prawa zmian - straty tylko do podglądu."));
        return false;
    };
    // False means that nothing was saved; that the editor did open is checked separately.
    EXPECT_FALSE(list.EditLoss(0));
    EXPECT_TRUE(opened);
    EXPECT_EQ(Repo->GetLosses(Owner.Id)[0].Deductions.size(), 0);
    EXPECT_EQ(list.Losses()[0].Id, loss.Id);
}

// The list must follow the database without losing its place: a cancelled editor changes nothing,
// and a deleted loss leaves the list even if it was already gone.
TEST_F(TaxLossFormTest, CancellingAndDeletingKeepTheListRight)
{
    const TTaxLoss first = Store(2021, "1000");
    const TTaxLoss second = Store(2023, "3000");
    TfrmTaxLosses list(nullptr, Repo.get(), Owner, 2025, U("jnowak"), true);
    // Row 1 is the loss from 2023. A reload that falls back to the first row would show up in the
    // index check below, and the delete further down works on this row.
    GridFocusRecord(list.LossesView(), 1);
    list.Editor = [](TTaxLoss&) { return false; }; // the editor cancelled
    EXPECT_FALSE(list.AddLoss());
    EXPECT_EQ(list.Losses().size(), 2);
    EXPECT_EQ(list.SelectedIndex(), 1);
    EXPECT_TRUE(list.StatusText().isEmpty());

    // The question comes first; No keeps the loss.
    QStringList questions;
    // Captured by reference, so the same question is answered No at the first click and Yes at the
    // second.
    bool answer = false;
    list.Confirm = [&](const QString& message) {
        questions << message;
        return answer;
    };
    list.DeleteClick();
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions[0], U("Usunąć strata 2023: 3 000,00 zł razem z odliczeniami?"));
    EXPECT_EQ(list.Losses().size(), 2);

    // Deleted meanwhile on another workstation: still reported, the row goes.
    {
        // A second connection to the same database plays the other workstation. The list is not
        // told, so it still shows the loss when the user clicks.
        const std::unique_ptr<TDbConnection> other = Db.OpenAnother();
        TTaxSettingsRepository elsewhere(other.get());
        elsewhere.DeleteLoss(second.Id);
    }
    answer = true;
    // The record no longer exists, but the user's wish is fulfilled, so the list reports the
    // delete as usual and keeps only the loss from 2021.
    list.DeleteClick();
    EXPECT_EQ(list.StatusText(), U("Usunięto strata 2023: 3 000,00 zł."));
    ASSERT_EQ(list.Losses().size(), 1);
    EXPECT_EQ(list.Losses()[0].Id, first.Id);
    list.show();
    SaveSnapshot(&list, QStringLiteral("tax-losses-list"));
    EXPECT_LE(list.width(), 1000);
}

} // namespace
} // namespace vendaro::test
