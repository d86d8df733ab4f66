// The cost accruals window and the register of cash-method invoices on a real
// SQLite file: the part after 31 December, signed amounts, simplified-method
// years, saving with the re-posting of December and January (and its failures
// in the warning colour), the year list, the register's rows, summary and
// opening of documents.
#include "base/Clock.h"
#include "ledger/LedgerDocuments.h"
#include "ledger/monthposting/LedgerPostResult.h"
#include "ledger/repository/LedgerRepository.h"
#include "support/TestSupport.h"
#include "support/windows/WindowTestSupport.h"
#include "ui/framework/AppEditors.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppTheme.h"
#include "ui/grid/AppGridTable.h"
#include "windows/ledger/CashInvoicesForm.h"
#include "windows/ledger/CostAccrualsForm.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace vendaro::test {
namespace {

// Drives both windows through their public methods and widgets and checks the status texts, grid
// cells and stored rows they leave. Each test gets a fresh database with one company, one owner
// and a clock standing at 12 May 2026, so year limits and dates do not move. The accrual tests
// fill the form, save, and read the result back from the list. The register fixture derives from
// this one, switches the same settings to the cash method and adds documents to it.
class CostAccrualWindowsTest : public TWindowTest {
protected:
    void SetUp() override
    {
        TWindowTest::SetUp();
        Clock::SetFixed(QDateTime(QDate(2026, 5, 12), QTime(10, 0)));
        Ledger = TLedgerRepository::Create(&Db.Connection());
        Ledger->CreateSchema();
        CompanyId = AddLedgerCompany(Db.Connection(), "Kowalski", "5260250995");
        Company = Ledger->LoadCompany(CompanyId);
        OwnerId = AddScaleOwner(*Ledger, CompanyId, 2023, 2026);
        // The UPDATE has no WHERE, so it sets the method in every settings row present at this
        // moment. It has to follow the adding of the owner, because a row inserted later would
        // keep its own method.
        Db.Connection().ExecDirect(U("UPDATE ustawienie_pit SET metoda_kosztow = %1").arg(CostMethodCode(cmAccrual)));
    }
    void TearDown() override
    {
        // The ledger was given a pointer to the connection, so it goes before the base class tears
        // down. The clock is reset too, as a fixed time is static state and would leak into later
        // tests.
        Ledger.reset();
        Clock::Reset();
        TWindowTest::TearDown();
    }
    // The window gets the right to delete here in any case, as the last argument; a test of the
    // lower level constructs the form itself. The form borrows the ledger, so it must not outlive
    // the fixture.
    std::unique_ptr<TfrmCostAccruals> Open(int year = 2025, bool canEdit = true)
    {
        return std::make_unique<TfrmCostAccruals>(nullptr, Ledger.get(), Company, year, U("jnowak"), canEdit, true);
    }
    // The kind is a combo index and the amount is typed without a sign: the sign comes from the
    // kind when the row is shown. The period fields are left alone, so saving here relies on the
    // amount and not on CalculatePart.
    static void Fill(TfrmCostAccruals& form, int kind, const char* amount)
    {
        form.KindCombo()->setCurrentIndex(kind);
        form.DocumentNoEdit()->setText(U("FV 12/2025"));
        form.DescriptionEdit()->setText(U("Polisa OC"));
        form.AmountEdit()->SetValue(M(amount));
    }
    static QString Cell(TfrmCostAccruals& form, int row, int column)
    {
        return TAppGridTable::Find(form.View())->DisplayText(row, column);
    }

    // Members are destroyed in reverse order, so the database has to stand above the ledger that
    // uses its connection.
    TTempDatabase Db;
    std::unique_ptr<TLedgerRepository> Ledger;
    TCompany Company;
    int CompanyId = 0;
    int OwnerId = 0;
};

// The part is the cost times the days after 31 December over all days, both ends included.
// 1.10.2025 to 30.09.2026 has 365 days, 92 of them in 2025, so 273 remain and 3650 / 365 * 273 =
// 2730.
TEST_F(CostAccrualWindowsTest, ThePartAfterTheYearEnd)
{
    // An expected amount of 7 marks a case that must be refused, so a case that succeeds must not
    // expect 7.
    const struct {
        const char* Name;
        QDate From;
        QDate To;
        const char* Cost;
        const char* Amount;
        const char* Status;
    } cases[] = {
        {"the worked case", QDate(2025, 10, 1), QDate(2026, 9, 30), "3650", "2730",
         "Część kosztu po 31 grudnia 2025: 2 730,00 zł (273 z 365 dni)."},
        {"ending on 31 December", QDate(2025, 10, 1), QDate(2025, 12, 31), "920", "0",
         "Część kosztu po 31 grudnia 2025: 0,00 zł (0 z 92 dni)."},
        {"starting after it", QDate(2026, 2, 1), QDate(2026, 3, 31), "590", "590",
         "Część kosztu po 31 grudnia 2025: 590,00 zł (59 z 59 dni)."},
        {"no start", QDate(), QDate(2026, 3, 31), "590", "7", "Podaj okres kosztu (od - do) i koszt za cały okres."},
        {"no cost", QDate(2026, 2, 1), QDate(2026, 3, 31), "0", "7",
         "Podaj okres kosztu (od - do) i koszt za cały okres."},
    };
    auto form = Open();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        // The form is shared by the cases, so the amount is put back to 7 each time. A refused
        // calculation has to leave this 7 in place, while a result of 0 must overwrite it.
        form->AmountEdit()->SetValue(M("7"));
        form->PeriodFromEdit()->SetDate(c.From);
        form->PeriodToEdit()->SetDate(c.To);
        form->PeriodAmountEdit()->SetValue(M(c.Cost));
        const bool error = U(c.Amount) == U("7");
        EXPECT_EQ(form->CalculatePart(), !error);
        EXPECT_EQ(form->AmountEdit()->Value(), M(c.Amount));
        EXPECT_EQ(form->StatusText(), U(c.Status));
        EXPECT_EQ(form->StatusIsError(), error);
    }
}

// Follows one accrual from its first save, through an edit, to the re-posting of a month that was
// already posted. Which message comes depends on whether December has been posted by the time of
// the save.
TEST_F(CostAccrualWindowsTest, SavedAccrualsShowSignedSidesAndRepostDecember)
{
    auto form = Open();
    EXPECT_EQ(form->TitleText(), U("Koszty na przełomie roku"));
    EXPECT_EQ(form->SubtitleText(), U("Kowalski (NIP 526-025-09-95) - metoda memoriałowa"));
    EXPECT_EQ(form->InfoText(), U("Rok 2025: metoda memoriałowa - zapisy 31.12.2025 i 1.01.2026."));
    Fill(*form, 0, "100");
    ASSERT_TRUE(form->SaveAccrual()) << form->StatusText().toStdString();
    // Neither month is posted yet, so the save only announces the entries; that is information and
    // no warning. The emptied document number shows that the form is ready for the next accrual.
    EXPECT_EQ(form->StatusText(), U("Zapisano rozliczenie FV 12/2025 - Polisa OC (100,00 zł). Zapisy w KPiR powstaną "
                                    "przy księgowaniu grudnia i stycznia."));
    EXPECT_FALSE(form->StatusIsWarning());
    EXPECT_TRUE(form->DocumentNoEdit()->text().isEmpty());
    Fill(*form, 1, "100");
    ASSERT_TRUE(form->SaveAccrual());
    EXPECT_TRUE(form->AccrualsChanged());
    ASSERT_EQ(form->Items().size(), 2);
    // Columns 7 and 8 are the two sides of the turn of the year and carry opposite signs. Kind 0
    // with 100 gives -100,00 and 100,00; kind 1 gives the reverse.
    EXPECT_EQ(Cell(*form, 0, 7) + U(" ") + Cell(*form, 0, 8), U("-100,00 100,00"));
    EXPECT_EQ(Cell(*form, 1, 7) + U(" ") + Cell(*form, 1, 8), U("100,00 -100,00"));
    SaveSnapshot(form.get(), U("cost_accruals"));

    // December posted before: posted again with the save.
    Ledger->Post(CompanyId, 2025, 12, U("jnowak"));
    // Editing loads row 0 into the form, so changing the amount alone is enough and the save
    // updates that row instead of adding a third one.
    ASSERT_TRUE(form->EditAccrual(0));
    form->AmountEdit()->SetValue(M("150"));
    ASSERT_TRUE(form->SaveAccrual());
    // January 2026 was never posted: it stays so.
    EXPECT_EQ(form->StatusText(), U("Zapisano rozliczenie FV 12/2025 - Polisa OC (150,00 zł). Zaksięgowano 12/2025: "
                                    "nowe 0, odświeżone 1, usunięte 0."));
    EXPECT_FALSE(form->StatusIsWarning());
    EXPECT_EQ(form->Items()[0].Amount, M("150"));
}

// The accrual and the re-posting are separate steps: when the second fails, the save still returns
// true and the row stays. The user is told by a warning, which is not an error state.
TEST_F(CostAccrualWindowsTest, AFailedRepostingKeepsTheSaveInTheWarningColour)
{
    // December is posted while there is no accrual, so it counts as posted. The save below then
    // has to insert a new entry, which is what the trigger refuses.
    Ledger->Post(CompanyId, 2025, 12, U("jnowak"));
    auto form = Open();
    // A trigger refuses every new KPiR entry: December cannot be posted again.
    Db.Connection().ExecDirect(U("CREATE TRIGGER odmowa BEFORE INSERT ON ksiega_zapis BEGIN SELECT RAISE(ABORT, "
                                 "'odmowa'); END"));
    Fill(*form, 0, "100");
    ASSERT_TRUE(form->SaveAccrual());
    EXPECT_TRUE(form->StatusText().startsWith(U("Zapisano rozliczenie FV 12/2025 - Polisa OC (100,00 zł). Nie "
                                                "zaksięgowano ponownie grudnia i stycznia: ")))
        << form->StatusText().toStdString();
    EXPECT_TRUE(form->StatusIsWarning());
    EXPECT_FALSE(form->StatusIsError());
    // The flag alone would not prove what the user sees, so the label's own text colour is
    // compared with the theme.
    EXPECT_EQ(form->StatusLabel()->palette().color(QPalette::WindowText), ThemeWarningColor());
    EXPECT_EQ(form->Items().size(), 1);
}

TEST_F(CostAccrualWindowsTest, RefusalsYearsAndTheSimplifiedMethod)
{
    auto form = Open();
    form->DescriptionEdit()->setText(U("Polisa"));
    // No amount was given. The refusal must keep what the user has typed and store nothing.
    EXPECT_FALSE(form->SaveAccrual());
    EXPECT_EQ(form->StatusText(), U("Podaj kwotę rozliczenia większą od zera."));
    EXPECT_EQ(form->DescriptionEdit()->text(), U("Polisa"));
    EXPECT_TRUE(form->Items().isEmpty());

    // Years outside the range are moved to its nearest end instead of being refused: 2010 becomes
    // 2020 and 2040 becomes 2027, the year after the fixed clock's.
    form->SetYear(2010);
    EXPECT_EQ(form->Year(), 2020);
    form->SetYear(2040);
    EXPECT_EQ(form->Year(), 2027);

    // A simplified-method year lists its accruals with the form disabled.
    form->SetYear(2025);
    Fill(*form, 0, "100");
    ASSERT_TRUE(form->SaveAccrual());
    Db.Connection().ExecDirect(U("UPDATE ustawienie_pit SET metoda_kosztow = %1").arg(CostMethodCode(cmSimplified)));
    // The form already stands at 2025; setting the same year again makes it take up the method
    // changed behind its back.
    form->SetYear(2025);
    EXPECT_FALSE(form->Memorial());
    EXPECT_EQ(form->Items().size(), 1);
    EXPECT_TRUE(form->InfoText().startsWith(U("W ustawieniach PIT roku 2025 jest metoda uproszczona")));
    EXPECT_FALSE(form->SaveButton()->isEnabled());
    EXPECT_FALSE(form->AmountEdit()->isEnabled());
    EXPECT_TRUE(form->EditButton()->isEnabled());

    // A company without owners is not memorial.
    const TCompany alone = Ledger->LoadCompany(AddLedgerCompany(Db.Connection(), "Nowak", "7740001454"));
    TfrmCostAccruals other(nullptr, Ledger.get(), alone, 2025, U("jnowak"), true, true);
    EXPECT_FALSE(other.Memorial());
    EXPECT_FALSE(other.SaveButton()->isEnabled());
}

// Two windows share one ledger and differ only in the last argument. The refusal in the second
// must leave the row, otherwise the delete in the first would have nothing to remove.
TEST_F(CostAccrualWindowsTest, DeletingNeedsTheDeleteLevel)
{
    auto form = Open();
    Fill(*form, 0, "100");
    ASSERT_TRUE(form->SaveAccrual());
    TfrmCostAccruals readOnly(nullptr, Ledger.get(), Company, 2025, U("jnowak"), true, false);
    EXPECT_FALSE(readOnly.DeleteButton()->isEnabled());
    EXPECT_FALSE(readOnly.DeleteAccrual(0));
    EXPECT_TRUE(form->DeleteAccrual(0));
    EXPECT_EQ(form->StatusText(), U("Usunięto rozliczenie FV 12/2025 - Polisa OC razem z zapisami w KPiR."));
    EXPECT_TRUE(form->Items().isEmpty());
}

// ---- the register of cash-method invoices ----

class CashInvoicesWindowTest : public CostAccrualWindowsTest {
protected:
    // The base class runs first because the documents need its company and connection. The second
    // UPDATE then replaces the accrual method the base has set, so Open() in this fixture shows a
    // simplified-method year.
    void SetUp() override
    {
        CostAccrualWindowsTest::SetUp();
        Docs = std::make_unique<TLedgerDocuments>(Db.Connection(), CompanyId);
        Db.Connection().ExecDirect(U("UPDATE ustawienie_pit SET metoda_kasowa = 1, metoda_kosztow = %1")
                                       .arg(CostMethodCode(cmSimplified)));
    }
    void TearDown() override
    {
        // The documents work on the same connection, so they are released before the base class
        // lets go of the ledger and the database.
        Docs.reset();
        CostAccrualWindowsTest::TearDown();
    }
    std::unique_ptr<TfrmCashInvoices> OpenRegister(int year, TCashInvoiceViewer viewer = {})
    {
        return std::make_unique<TfrmCashInvoices>(nullptr, Ledger.get(), Company, year, std::move(viewer));
    }
    static QString Cell(TfrmCashInvoices& form, int row, int column)
    {
        return TAppGridTable::Find(form.View())->DisplayText(row, column);
    }

    std::unique_ptr<TLedgerDocuments> Docs;
};

// The sale has 630,00 left after 600,00 received, so it is 1 230,00 gross. Only the net share of a
// payment enters the KPiR: 600 / 1,23 = 487,80 for the sale and 615 / 1,23 = 500,00 for the
// purchase, which is fully paid.
TEST_F(CashInvoicesWindowTest, RowsSummaryYearsAndOpening)
{
    const int sale = Docs->AddSale("FV 1/2025", QDate(2025, 3, 3));
    Docs->Receive(sale, QDate(2025, 3, 20), "600.00");
    const int purchase = Docs->AddPurchase("FZ 1/2025", QDate(2025, 3, 4));
    Docs->Pay(purchase, QDate(2025, 3, 21), "615.00");

    QList<std::pair<bool, int>> opened;
    bool answer = true;
    // The viewer takes the answer by reference, so the test can make the already open window meet
    // a refusal later on.
    auto form = OpenRegister(2025, [&](bool isSale, int id) {
        opened << std::pair{isSale, id};
        return answer;
    });
    EXPECT_EQ(form->SubtitleText(), U("Kowalski (NIP 526-025-09-95) - art. 24a ust. 1da ustawy o PIT"));
    ASSERT_EQ(form->Rows().size(), 2);
    EXPECT_EQ(Cell(*form, 0, 1), U("sprzedaż"));
    EXPECT_EQ(Cell(*form, 0, 8), U("630,00"));
    // The date in column 12 is two years after the sale of 3.03.2025; for the purchase the cell
    // stays empty.
    EXPECT_EQ(Cell(*form, 0, 12), U("03.03.2027"));
    EXPECT_EQ(Cell(*form, 1, 1), U("zakup"));
    EXPECT_EQ(Cell(*form, 1, 8), U("0,00"));
    EXPECT_EQ(Cell(*form, 1, 12), QString());
    EXPECT_EQ(form->SummaryText(), U("Sprzedaż: w KPiR do końca roku 487,80 zł, niezapłacone faktury: 1. Zakup: w KPiR "
                                     "do końca roku 500,00 zł, niezapłacone faktury: 0."));
    EXPECT_EQ(form->SummaryLabelText(), form->SummaryText());
    SaveSnapshot(form.get(), U("cash_invoices"));

    // Opening the focused row through the viewer, and its refusal.
    TAppGridTable::Find(form->View())->FocusRecord(1);
    EXPECT_TRUE(form->OpenSelected());
    EXPECT_EQ(opened, (QList<std::pair<bool, int>>{{false, purchase}}));
    answer = false;
    EXPECT_FALSE(form->OpenSelected());
    EXPECT_EQ(form->StatusText(), U("Nie można otworzyć faktury FZ 1/2025."));

    // A year without invoices: the status and a summary of zeros.
    form->YearCombo()->setCurrentIndex(form->YearCombo()->findText(U("2021")));
    EXPECT_TRUE(form->Rows().isEmpty());
    EXPECT_EQ(form->StatusText(), U("Brak faktur metody kasowej w 2021 r."));
    EXPECT_EQ(form->SummaryText(), U("Sprzedaż: w KPiR do końca roku 0,00 zł, niezapłacone faktury: 0. Zakup: w KPiR do "
                                     "końca roku 0,00 zł, niezapłacone faktury: 0."));
    // The refused opening was noted by the viewer as well, so the list is cleared first. With no
    // row to open, the viewer must not be called at all.
    opened.clear();
    EXPECT_FALSE(form->OpenSelected());
    EXPECT_TRUE(opened.isEmpty());
}

// A register opened without a viewer must answer like one whose viewer refuses, with the same
// message, and must not call the empty function.
TEST_F(CashInvoicesWindowTest, NoViewerAndALedgerError)
{
    Docs->AddSale("FV 1/2025", QDate(2025, 3, 3));
    auto form = OpenRegister(2025);
    TAppGridTable::Find(form->View())->FocusRecord(0);
    EXPECT_FALSE(form->OpenSelected());
    EXPECT_EQ(form->StatusText(), U("Nie można otworzyć faktury FV 1/2025."));
    EXPECT_TRUE(form->StatusIsError());
    // A year whose kind of records cannot be told: the ledger's reason.
    Db.Connection().ExecDirect(U("DELETE FROM ustawienie_pit WHERE rok = 2025"));
    // The invoice is still in the database, but when the ledger cannot evaluate the year the rows
    // are emptied, so no figures of the earlier load stay on the screen.
    form->LoadRows();
    EXPECT_TRUE(form->StatusIsError());
    EXPECT_FALSE(form->StatusText().isEmpty());
    EXPECT_TRUE(form->Rows().isEmpty());
}

// Both windows at 100 % and 150 %: no caption of a button is cut.
TEST_F(CashInvoicesWindowTest, PicturesOfBothWindowsAtTwoScales)
{
    const int sale = Docs->AddSale("FV 1/2025", QDate(2025, 3, 3));
    Docs->Receive(sale, QDate(2025, 3, 20), "600.00");
    for (int scale : {100, 150}) {
        SCOPED_TRACE(scale);
        // The scale is changed before the windows are made, so that they are built at it from the
        // start.
        ChangeWindowScale(scale, false);
        auto accruals = Open();
        auto register_ = OpenRegister(2025);
        // Widths are only meaningful after the layout has run, hence the showing and the
        // processing of events before the buttons are measured. Hidden buttons are passed over.
        for (QWidget* form : std::initializer_list<QWidget*>{accruals.get(), register_.get()}) {
            form->show();
            ProcessPendingEvents();
            for (QPushButton* b : form->findChildren<QPushButton*>())
                if (b->isVisible())
                    EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
        }
        SaveSnapshot(accruals.get(), U("cost_accruals-%1").arg(scale));
        SaveSnapshot(register_.get(), U("cash_invoices-%1").arg(scale));
    }
}

} // namespace
} // namespace vendaro::test
