// The cash desks list and editor on a real database: first-desk defaults,
// what a desk with documents or reports may still change, the example of
// numbers, rights, keys, refusals of the store.
#include "windows/cashdesk/CashDesksForm.h"

#include "CashWindowTestSupport.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/AppGridTable.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

namespace vendaro::test {

namespace {

class CashDesksFormTest : public CashWindowTest {
protected:
    // The list gets 20 March 2025 as its day instead of the real date, so proposed opening dates
    // and balances come out the same on every run. Pending events are processed to let the shown
    // window settle before it is examined.
    std::unique_ptr<TfrmCashDesks> OpenList(const TCashDeskAccess& access = Access())
    {
        auto form = std::make_unique<TfrmCashDesks>(nullptr, &Store(), FCompany, access, QDate(2025, 3, 20));
        form->show();
        ProcessPendingEvents();
        return form;
    }
    // The desk is passed as it stands: one with Id 0 opens as a new desk, a stored one opens with
    // the limits its documents and reports impose.
    std::unique_ptr<TfrmCashDesk> OpenEditor(const TCashDesk& desk, bool canEdit = true)
    {
        auto form = std::make_unique<TfrmCashDesk>(nullptr, &Store(), FCompany, desk, S("jkowalski"), canEdit);
        form->show();
        ProcessPendingEvents();
        return form;
    }
    // Replaces the whole permission set, so a test names exactly the rights its user has and
    // nothing is left over from the default access.
    static TCashDeskAccess Rights(std::initializer_list<TUserPermission> permissions)
    {
        TCashDeskAccess access = Access(false);
        access.Permissions = TUserPermissions(permissions);
        return access;
    }
    // The event is delivered at once and straight to the widget, so neither keyboard focus nor a
    // run of the event loop is needed for the reaction to be visible on return.
    static void Press(QWidget* widget, int key)
    {
        QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(widget, &press);
    }
    // Reads the text as displayed, with its formatting, for instance "1 500,50" for a balance of
    // 1500.5.
    static QString Cell(TfrmCashDesks& form, int row, int column)
    {
        return TAppGridTable::Find(form.View())->DisplayText(row, column);
    }
};

TEST_F(CashDesksFormTest, OnlyTheFirstDeskIsProposedAsTheMainDesk)
{
    // The base fixture already stores a desk; without it the list is empty and the next one added
    // counts as the first.
    Conn().ExecDirect(S("DELETE FROM kasa"));
    auto form = OpenList();
    EXPECT_EQ(form->TitleText(), S("Kasy gotówkowe"));
    EXPECT_EQ(form->SummaryLabel()->text(), S("Kas: 0, aktywnych: 0."));
    QList<TCashDesk> proposed;
    // Plays the editor: it notes the proposal before touching it, then stores the desk and returns
    // true for saved. The number of proposals so far makes the symbols, K1 and then K2.
    form->SetEditor([&](TCashDesk& desk) {
        proposed << desk;
        desk.Symbol = S("K") + QString::number(proposed.size());
        // The first desk arrives named and keeps "Kasa główna". The second arrives without a name,
        // which the user has to give.
        if (desk.Name.isEmpty())
            desk.Name = S("Kasa podręczna");
        Store().SaveDesk(desk, S("jkowalski"));
        return true;
    });
    ASSERT_TRUE(form->AddDesk());
    EXPECT_EQ(form->StatusText(), S("Zapisano kasę K1 - Kasa główna."));
    ASSERT_TRUE(form->AddDesk());
    ASSERT_EQ(proposed.size(), 2);
    EXPECT_EQ(proposed[0].Name, S("Kasa główna"));
    EXPECT_EQ(proposed[0].Symbol, S("KG"));
    EXPECT_EQ(proposed[0].OpeningDate, QDate(2025, 3, 20));
    EXPECT_TRUE(proposed[1].Name.isEmpty());
    EXPECT_TRUE(proposed[1].Symbol.isEmpty());
    // Number patterns and the report period are proposed for further desks as well; only name and
    // symbol are left blank.
    EXPECT_EQ(proposed[1].ReceiptPattern, S("KP/{SYMBOL}/{NR}/{RRRR}"));
    EXPECT_EQ(proposed[1].ReportPeriod, crpMonth);
    EXPECT_EQ(form->SummaryLabel()->text(), S("Kas: 2, aktywnych: 2."));
    EXPECT_EQ(form->Desks()[form->SelectedRow()].Symbol, S("K2"));

    // A cancelled editor adds nothing.
    form->SetEditor([](TCashDesk&) { return false; });
    EXPECT_FALSE(form->AddDesk());
    EXPECT_EQ(form->Desks().size(), 2);
}

TEST_F(CashDesksFormTest, TheGridShowsTodaysBalanceAndTheClosedDays)
{
    SavedTransfer(FDesk, cdkReceipt, QDate(2025, 3, 12), "1500.5");
    // Closing the report up to 15 March is what fills the column of closed days. The second desk
    // has no report, so its cell stays empty, and being inactive it counts in the total of 2 but
    // not among the active.
    const TCashReport report = Store().NewReport(FDesk.Id, QDate(2025, 3, 15), S("jkowalski"));
    Store().CloseReport(report.Id, S("jkowalski"));
    TCashDesk inactive = TCashDesk::New(FCompanyId, QDate(2025, 3, 1));
    inactive.Symbol = S("KZ");
    inactive.Name = S("Zapasowa");
    inactive.Active = false;
    Store().SaveDesk(inactive, S("jkowalski"));
    auto form = OpenList();
    EXPECT_EQ(form->SummaryLabel()->text(), S("Kas: 2, aktywnych: 1."));
    // Rows are looked up by desk id, so the test does not lean on the order of the list.
    const int row = CashDeskIndex(form->Desks(), FDesk.Id);
    EXPECT_EQ(Cell(*form, row, 1), S("KG"));
    EXPECT_EQ(Cell(*form, row, 6), S("1 500,50"));
    EXPECT_EQ(Cell(*form, row, 7), S("15.03.2025"));
    EXPECT_EQ(Cell(*form, row, 8), S("tak"));
    const int other = CashDeskIndex(form->Desks(), inactive.Id);
    EXPECT_EQ(Cell(*form, other, 7), QString());
    EXPECT_EQ(Cell(*form, other, 8), S("nie"));
    TAppGridTable* table = TAppGridTable::Find(form->View());
    EXPECT_FALSE(table->Column(0)->Visible());
    EXPECT_TRUE(table->Column(5)->SummaryExcluded());
    EXPECT_TRUE(table->Column(6)->SummaryExcluded());

    // Refresh keeps the focused desk.
    GridFocusRecord(form->View(), other);
    // Zero names no desk, so the focused one is kept. With an id, as in the deletion test below,
    // the list moves to that desk.
    form->LoadData(0);
    EXPECT_EQ(form->Desks()[form->SelectedRow()].Id, inactive.Id);
    SaveSnapshot(form.get(), S("cash_desks"));
}

TEST_F(CashDesksFormTest, ADeskWithDocumentsOrReportsKeepsWhatTheyDependOn)
{
    auto fresh = OpenEditor(FDesk);
    EXPECT_EQ(fresh->TitleText(), S("Kasa KG - Kasa główna"));
    EXPECT_TRUE(fresh->CurrencyCombo()->isEnabled());
    EXPECT_TRUE(fresh->OpeningDateEdit()->isEnabled());
    EXPECT_TRUE(fresh->StatusText().isEmpty());

    // A single document fixes the currency, as its amount is stated in it, while the opening
    // balance may still change. The desk is loaded again so that the editor opens on its present
    // state.
    SavedTransfer(FDesk, cdkReceipt, QDate(2025, 3, 12), "10");
    auto withDocuments = OpenEditor(Store().LoadDesk(FDesk.Id));
    EXPECT_FALSE(withDocuments->CurrencyCombo()->isEnabled());
    EXPECT_TRUE(withDocuments->OpeningBalanceEdit()->isEnabled());

    // The report need not be closed: merely having one fixes the opening day and the opening
    // balance.
    Store().NewReport(FDesk.Id, QDate(2025, 3, 15), S("jkowalski"));
    auto withReports = OpenEditor(Store().LoadDesk(FDesk.Id));
    EXPECT_FALSE(withReports->OpeningDateEdit()->isEnabled());
    EXPECT_FALSE(withReports->OpeningBalanceEdit()->isEnabled());
    EXPECT_TRUE(withReports->NameEdit()->isEnabled());
    EXPECT_EQ(withReports->StatusText(),
              S("Kasa ma raporty kasowe - dnia rozpoczęcia i stanu początkowego nie można już zmienić."));
}

TEST_F(CashDesksFormTest, TheExampleFollowsThePatternsOrShowsTheirFault)
{
    // New fills in defaults for symbol and name, which are cleared to start from blank fields. The
    // patterns stay, and the example is built from them.
    TCashDesk desk = TCashDesk::New(FCompanyId, QDate(2025, 3, 20));
    desk.Symbol.clear();
    desk.Name.clear();
    auto form = OpenEditor(desk);
    EXPECT_EQ(form->TitleText(), S("Nowa kasa"));
    // The example follows the symbol (the name only reaches it with the next change).
    form->NameEdit()->setText(S(" Kasa bis "));
    form->SymbolEdit()->setText(S("kb"));
    EXPECT_EQ(form->ExampleLabel()->text(), S("Przykład: KP/KB/1/2025, KW/KB/1/2025, raport RK/KB/1/2025."));
    // Without {NR} the pattern has no place for the number. The label then shows the same text
    // that Validate gives for the edited desk, so window and desk rules cannot drift apart
    // unnoticed.
    form->ReceiptPatternEdit()->setText(S("KP/{RRRR}"));
    TCashDesk edited = form->EditedDesk();
    EXPECT_EQ(form->ExampleLabel()->text(), edited.Validate());
    EXPECT_FALSE(form->ExampleLabel()->text().isEmpty());
    EXPECT_EQ(form->ExampleLabel()->toolTip(), form->ExampleLabel()->text());
    // For the opening day 20 March 2025 and number 1 the parts give P, 1, a dash, 03 and 25, hence
    // P1-0325. The other two patterns are untouched and keep their numbers.
    form->ReceiptPatternEdit()->setText(S("P{NR}-{MM}{RR}"));
    EXPECT_EQ(form->ExampleLabel()->text(), S("Przykład: P1-0325, KW/KB/1/2025, raport RK/KB/1/2025."));
    SaveSnapshot(form.get(), S("cash_desk_editor"));

    // Lower-case symbol and currency are stored in capitals.
    form->CurrencyCombo()->setCurrentText(S("eur"));
    ASSERT_TRUE(form->Save()) << form->StatusText().toStdString();
    EXPECT_EQ(form->Desk().Symbol, S("KB"));
    // The blanks typed around the name are trimmed on the way.
    EXPECT_EQ(form->Desk().Name, S("Kasa bis"));
    EXPECT_EQ(form->Desk().CurrencyCode, S("EUR"));
    // Reads the row itself, so the capitals are proved in the database and not just in the
    // window's copy.
    EXPECT_EQ(Text(Conn(), S("SELECT symbol || '/' || waluta FROM kasa WHERE id = %1").arg(form->Desk().Id)),
              S("KB/EUR"));

    // The store's refusal stays in the editor.
    auto twin = OpenEditor(desk);
    twin->SymbolEdit()->setText(S("KB"));
    EXPECT_FALSE(twin->Save());
    EXPECT_TRUE(twin->StatusIsError());
    // The variable desk was not changed by the first editor, so this one began as a new desk too,
    // and after the refusal it still has no id.
    EXPECT_EQ(twin->Desk().Id, 0);
}

TEST_F(CashDesksFormTest, RightsDecideWhatTheListOffers)
{
    auto editOnly = OpenList(Rights({upView, upEdit}));
    EXPECT_FALSE(editOnly->AddDeskButton()->isEnabled());
    // Called directly, without the button, the method refuses as well, so a disabled button is not
    // the only thing that holds the right.
    EXPECT_FALSE(editOnly->AddDesk());
    // Edit and delete work on the focused row. With one in focus, what is still disabled is
    // disabled by the rights.
    GridFocusRecord(editOnly->View(), 0);
    EXPECT_TRUE(editOnly->EditDeskButton()->isEnabled());
    EXPECT_FALSE(editOnly->DeleteButton()->isEnabled());
    EXPECT_TRUE(editOnly->StatusText().isEmpty());

    auto viewOnly = OpenList(Rights({upView}));
    EXPECT_EQ(viewOnly->StatusText(), S("Tylko podgląd - zmiany kas wymagają prawa „Kasa gotówkowa”."));
    auto editor = OpenEditor(FDesk, false);
    EXPECT_TRUE(editor->findChild<QPushButton*>(S("btnClose")));
    EXPECT_FALSE(editor->findChild<QPushButton*>(S("btnSave")));
    EXPECT_FALSE(editor->SymbolEdit()->isEnabled());
    EXPECT_FALSE(editor->Save());
    EXPECT_EQ(editor->StatusText(), S("Tylko podgląd - zmiany kas wymagają prawa „Kasa gotówkowa”."));

    // With no current row EditDesk stops at the missing selection, and that message replaces the
    // one about viewing only.
    viewOnly->View()->setCurrentIndex(QModelIndex());
    EXPECT_FALSE(viewOnly->EditDesk());
    EXPECT_EQ(viewOnly->StatusText(), S("Zaznacz kasę na liście."));
}

TEST_F(CashDesksFormTest, EnterEditsAndDeleteAsksAndShowsTheStoresRefusal)
{
    // This document is what later makes the store refuse to delete the desk.
    SavedTransfer(FDesk, cdkReceipt, QDate(2025, 3, 20), "10");
    auto form = OpenList();
    GridFocusRecord(form->View(), 0);
    int edits = 0;
    form->SetEditor([&](TCashDesk& desk) {
        ++edits;
        desk.Name = S("Kasa sklepu");
        Store().SaveDesk(desk, S("jkowalski"));
        return true;
    });
    Press(form->View(), Qt::Key_Return);
    EXPECT_EQ(edits, 1);
    EXPECT_EQ(form->StatusText(), S("Zapisano kasę KG - Kasa sklepu."));
    EXPECT_TRUE(form->isVisible()) << "Enter must not press a footer button";

    QStringList questions;
    bool answer = false;
    // The answer is captured by reference, so the same handler first says no and later yes. The
    // first round proves that a declined question leaves the desk alone.
    form->SetConfirm([&](const QString& question) {
        questions << question;
        return answer;
    });
    Press(form->View(), Qt::Key_Delete);
    ASSERT_EQ(questions, QStringList{S("Usunąć kasę KG - Kasa sklepu?")});
    EXPECT_EQ(form->Desks().size(), 1);
    answer = true;
    // Now the user agrees and the store refuses, because the desk has a document. The list must
    // show the error and keep the row.
    EXPECT_FALSE(form->DeleteDesk());
    EXPECT_TRUE(form->StatusIsError());
    EXPECT_EQ(form->Desks().size(), 1);

    TCashDesk spare = TCashDesk::New(FCompanyId, QDate(2025, 3, 1));
    spare.Symbol = S("KZ");
    spare.Name = S("Zapasowa");
    Store().SaveDesk(spare, S("jkowalski"));
    // SaveDesk has filled in the id of the spare desk, and loading with it puts the focus there,
    // so DeleteDesk takes this desk and not KG.
    form->LoadData(spare.Id);
    ASSERT_TRUE(form->DeleteDesk());
    EXPECT_EQ(form->StatusText(), S("Usunięto kasę KZ - Zapasowa."));
    EXPECT_EQ(form->Desks().size(), 1);
}

TEST(CashDesksFormNoStore, BothWindowsNeedTheStore)
{
    // There is no fixture here to prepare the application, so this has to come before the first
    // window is constructed.
    PrepareWindowTests();
    EXPECT_EQ(Raised<EArgumentNilError>([] { TfrmCashDesks(nullptr, nullptr, TCompany(), TCashDeskAccess()); }),
              S("Lista kas wymaga repozytorium kasy gotówkowej."));
    EXPECT_EQ(Raised<EArgumentNilError>([] {
                  TfrmCashDesk(nullptr, nullptr, TCompany(), TCashDesk(), QString(), true);
              }),
              S("Okno kasy wymaga repozytorium kasy gotówkowej."));
}

} // namespace

} // namespace vendaro::test
