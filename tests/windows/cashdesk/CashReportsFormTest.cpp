// The cash report list and the report window on a real database: desks
// without reports, what the last report offers, rights, new reports,
// closing, reopening and deleting with the user's answer, the lines grid.
#include "windows/cashdesk/CashDeskReportsForm.h"

#include "CashWindowTestSupport.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/AppGridTable.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

namespace vendaro::test {

namespace {

// Checks the rules of a desk's chain of reports as two windows show them: each report starts the
// day after the one before, and only the last can be closed, reopened or deleted. Reports are made
// through the store or the list window, then the tests compare buttons, status texts and reloaded
// rows. Button states and method results are checked separately, because a method called directly
// does not pass through its button. Questions land in FQuestions and are answered with FAnswer.
class CashReportsFormTest : public CashWindowTest {
protected:
    std::unique_ptr<TfrmCashReports> OpenList(const TCashDeskAccess& access = Access(), int deskId = 0)
    {
        auto form = std::make_unique<TfrmCashReports>(nullptr, &Store(), FCompany, access, deskId);
        // FAnswer is read when the question is asked, not when the window opens, so a test can
        // change the answer halfway through.
        form->SetConfirm([this](const QString& question) {
            FQuestions << question;
            return FAnswer;
        });
        form->show();
        ProcessPendingEvents();
        return form;
    }
    // Starts from the view-only access and replaces its permissions and admin flag, so a test
    // names exactly the rights it is about.
    static TCashDeskAccess Rights(std::initializer_list<TUserPermission> permissions, bool admin = false)
    {
        TCashDeskAccess access = Access(false);
        access.Permissions = TUserPermissions(permissions);
        access.IsAdmin = admin;
        return access;
    }
    // Saves a payment too when the kind says so, despite the name.
    void Receipt(const QDate& day, const char* amount, TCashDocumentKind kind = cdkReceipt)
    {
        SavedTransfer(FDesk, kind, day, amount, "Bank", "Gotówka");
    }
    // Reports up to the 15th (closed) and up to the 18th (open).
    void TwoReports()
    {
        // The first report is closed before the second is made, the same order the window enforces
        // through its disabled button. The second then covers 16 to 18 March.
        const TCashReport first = Store().NewReport(FDesk.Id, QDate(2025, 3, 15), S("jkowalski"));
        Store().CloseReport(first.Id, S("jkowalski"));
        Store().NewReport(FDesk.Id, QDate(2025, 3, 18), S("jkowalski"));
    }

    QStringList FQuestions;
    bool FAnswer = true;
};

// Qt also reports a widget as disabled when its parent is, so this tells whether the user could
// really use it.
bool On(QWidget* w) { return w->isEnabled(); }

TEST_F(CashReportsFormTest, ACompanyWithoutDesksOffersNothing)
{
    Conn().ExecDirect(S("DELETE FROM kasa"));
    auto form = OpenList();
    EXPECT_EQ(form->TitleText(), S("Raporty kasowe"));
    EXPECT_EQ(form->StatusText(), S("Brak kas - najpierw dodaj kasę."));
    EXPECT_TRUE(form->StatusIsError());
    EXPECT_EQ(form->SummaryLabel()->text(), S("Brak kas."));
    EXPECT_TRUE(form->EndDateEdit()->IsEmpty());
    // The caption is printed on failure, as the loop alone would not tell which button was wrong.
    for (QPushButton* button : {form->NewReportButton(), form->ShowButton(), form->CloseReportButton(),
                                form->ReopenButton(), form->DeleteButton(), form->PrintButton()})
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
    EXPECT_FALSE(form->NewReport());
}

TEST_F(CashReportsFormTest, ADeskWithoutReportsProposesTheFirstOne)
{
    TCashDesk second = TCashDesk::New(FCompanyId, QDate(2025, 3, 1));
    second.Symbol = S("KB");
    second.Name = S("Kasa bis");
    // With no report yet, the opening balance stands in for the last report's closing one, and the
    // opening day is the first report's start: hence 250,00 and 01.03.2025 below. Being inactive
    // does not stop a desk from getting reports.
    second.OpeningBalance = M("250");
    second.Active = false;
    Store().SaveDesk(second, S("jkowalski"));
    auto form = OpenList(Access(), second.Id);
    EXPECT_EQ(form->DeskCombo()->currentText(), S("KB - Kasa bis - nieaktywna"));
    EXPECT_EQ(form->DeskCombo()->count(), 2);
    EXPECT_TRUE(form->DeskCombo()->findText(S("KG - Kasa główna")) >= 0);
    EXPECT_EQ(form->SummaryLabel()->text(), S("Raportów: 0, zamkniętych: 0. Następny raport od 01.03.2025; stan kasy na "
                                              "koniec ostatniego raportu: 250,00 PLN."));
    EXPECT_TRUE(On(form->NewReportButton()));
    // Compared with the store's own proposal, so the test does not fix how that day is worked out.
    EXPECT_EQ(form->EndDateEdit()->Date(), Store().ProposedReportEnd(second.Id));
    // An unknown desk id chooses the first desk.
    auto first = OpenList(Access(), 999);
    EXPECT_EQ(first->DeskCombo()->currentIndex(), 0);
}

TEST_F(CashReportsFormTest, OnlyTheLastReportMayBeReopenedOrDeleted)
{
    TwoReports();
    auto form = OpenList();
    ASSERT_EQ(form->Reports().size(), 2);
    // While the last report is open a new one cannot follow it, so the end date is locked as well.
    EXPECT_FALSE(On(form->NewReportButton()));
    EXPECT_FALSE(On(form->EndDateEdit()));
    GridFocusRecord(form->View(), 0); // closed, not the last
    EXPECT_TRUE(On(form->ShowButton()));
    EXPECT_FALSE(On(form->CloseReportButton()));
    EXPECT_FALSE(On(form->ReopenButton()));
    EXPECT_FALSE(On(form->DeleteButton()));
    GridFocusRecord(form->View(), 1); // open, the last
    EXPECT_TRUE(On(form->CloseReportButton()));
    EXPECT_FALSE(On(form->ReopenButton()));
    EXPECT_TRUE(On(form->DeleteButton()));

    ASSERT_TRUE(form->CloseReport());
    // Taken after the close, because the list is reloaded and an earlier copy would still look
    // open.
    const TCashReport last = form->Reports().last();
    EXPECT_TRUE(last.IsClosed());
    EXPECT_EQ(FQuestions.last(), S("Zamknąć raport kasowy %1? Dowodów z okresu 16.03.2025 - 18.03.2025 nie będzie "
                                   "można zmieniać ani usuwać.").arg(last.Number));
    EXPECT_EQ(form->StatusText(), S("Zamknięto raport kasowy %1.").arg(last.Number));
    // The reload must put the selection back on the same report, as the button states checked next
    // depend on the selected row.
    EXPECT_EQ(form->SelectedRow(), 1);
    EXPECT_TRUE(On(form->NewReportButton()));
    EXPECT_TRUE(On(form->ReopenButton()));
    // A closed report has to be reopened before it can be deleted.
    EXPECT_FALSE(On(form->DeleteButton()));
    SaveSnapshot(form.get(), S("cash_reports"));
}

TEST_F(CashReportsFormTest, RightsSplitClosingFromReopening)
{
    TwoReports();
    // The delete right covers deleting and reopening, but not closing, which is refused both on
    // the button and in the method.
    auto deleter = OpenList(Rights({upView, upDelete}));
    GridFocusRecord(deleter->View(), 1);
    EXPECT_FALSE(On(deleter->CloseReportButton()));
    EXPECT_FALSE(deleter->CloseReport());
    EXPECT_TRUE(On(deleter->DeleteButton()));
    ASSERT_TRUE(deleter->DeleteReport());
    // Deleting the open report makes the closed one the last in the chain, and that is what allows
    // it to be reopened below.
    EXPECT_EQ(deleter->Reports().size(), 1);
    GridFocusRecord(deleter->View(), 0);
    EXPECT_TRUE(On(deleter->ReopenButton()));
    ASSERT_TRUE(deleter->ReopenReport());
    EXPECT_FALSE(deleter->Reports().last().IsClosed());

    // The step above left the report open, so it is closed again to give the administrator
    // something to reopen. The admin flag adds reopening, but neither printing nor new reports.
    Store().CloseReport(deleter->Reports().last().Id, S("jkowalski"));
    auto admin = OpenList(Rights({upView}, true));
    GridFocusRecord(admin->View(), 0);
    EXPECT_TRUE(On(admin->ReopenButton()));
    EXPECT_FALSE(On(admin->PrintButton()));
    EXPECT_FALSE(On(admin->NewReportButton()));
}

TEST_F(CashReportsFormTest, ANewReportNeedsItsEndAndTheStoreMakesIt)
{
    Receipt(QDate(2025, 3, 12), "100");
    auto form = OpenList();
    // An empty end date is stopped by the window itself, with a hint and no report made.
    form->EndDateEdit()->Clear();
    EXPECT_FALSE(form->NewReport());
    EXPECT_EQ(form->StatusText(), S("Podaj koniec nowego raportu."));
    EXPECT_TRUE(form->Reports().isEmpty());

    form->EndDateEdit()->SetDate(QDate(2025, 3, 14));
    ASSERT_TRUE(form->NewReport()) << form->StatusText().toStdString();
    ASSERT_EQ(form->Reports().size(), 1);
    const TCashReport report = form->Reports().first();
    EXPECT_EQ(form->StatusText(), S("Utworzono raport kasowy %1 (10.03.2025 - 14.03.2025) - sprawdź dowody i zamknij "
                                    "raport.").arg(report.Number));
    EXPECT_EQ(form->SelectedRow(), 0);
    // The report ends on the 14th, so the next starts on the 15th. The receipt of the 12th falls
    // inside it and gives the 100,00.
    EXPECT_EQ(form->SummaryLabel()->text(), S("Raportów: 1, zamkniętych: 0. Następny raport od 15.03.2025; stan kasy na "
                                              "koniec ostatniego raportu: 100,00 PLN."));

    // A refused close keeps the list as it was.
    FAnswer = false;
    EXPECT_FALSE(form->CloseReport());
    EXPECT_FALSE(form->Reports().first().IsClosed());
    FAnswer = true;
    ASSERT_TRUE(form->CloseReport());
    // The order matters: the report must be closed to be reopened, and open again to be deleted.
    // The copy taken earlier still serves for the texts, since its number does not change.
    ASSERT_TRUE(form->ReopenReport());
    EXPECT_EQ(FQuestions.last(), S("Otworzyć ponownie raport kasowy %1? Dowody z okresu raportu znów będzie można "
                                   "zmieniać.").arg(report.Number));
    EXPECT_EQ(form->StatusText(), S("Otwarto ponownie raport kasowy %1.").arg(report.Number));
    ASSERT_TRUE(form->DeleteReport());
    EXPECT_EQ(FQuestions.last(), S("Usunąć raport kasowy %1?").arg(report.Number));
    EXPECT_EQ(form->StatusText(), S("Usunięto raport kasowy %1.").arg(report.Number));
    EXPECT_TRUE(form->Reports().isEmpty());
    EXPECT_EQ(Text(Conn(), S("SELECT COUNT(*) FROM kasa_raport")), S("0"));

    // A report ending before the desk opened is the store's to refuse.
    form->EndDateEdit()->SetDate(QDate(2025, 3, 1));
    EXPECT_FALSE(form->NewReport());
    EXPECT_TRUE(form->StatusIsError());
}

TEST_F(CashReportsFormTest, EnterShowsTheReportAndAClosedReportPrintsWhoClosedIt)
{
    Receipt(QDate(2025, 3, 11), "100");
    Receipt(QDate(2025, 3, 12), "30", cdkPayment);
    const TCashReport report = Store().NewReport(FDesk.Id, QDate(2025, 3, 15), S("jkowalski"));
    // Made by one user and closed by another, so the printed note can match only if it names the
    // one who closed it.
    Store().CloseReport(report.Id, S("kasjer"));
    auto form = OpenList();
    GridFocusRecord(form->View(), 0);
    QList<TCashReport> shown;
    form->SetViewer([&](const TCashDesk&, const TCashReport& r) { shown << r; });
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    // Enter must reach the viewer with the selected report and leave the list window open.
    QApplication::sendEvent(form->View(), &enter);
    ASSERT_EQ(shown.size(), 1);
    EXPECT_EQ(shown[0].Id, report.Id);
    EXPECT_TRUE(form->isVisible());

    QList<TPrintDocument> printed;
    form->SetPrintProc([&](const TPrintDocument& print) { printed << print; });
    ASSERT_TRUE(form->PrintReport());
    ASSERT_EQ(printed.size(), 1);
    EXPECT_TRUE(printed[0].Sections[0].Notes.contains(S(" Raport zamknął kasjer "))) << printed[0].Sections[0].Notes.toStdString();

    // The list still has its report here; only the selection is gone, and ShowReport must refuse
    // rather than take some row.
    form->View()->setCurrentIndex(QModelIndex());
    EXPECT_FALSE(form->ShowReport());
    EXPECT_EQ(form->StatusText(), S("Zaznacz raport na liście."));
}

TEST_F(CashReportsFormTest, TheReportWindowNumbersItsLinesWithTheRunningBalance)
{
    Receipt(QDate(2025, 3, 11), "100");
    Receipt(QDate(2025, 3, 12), "30", cdkPayment);
    const TCashReport report = Store().NewReport(FDesk.Id, QDate(2025, 3, 15), S("jkowalski"));
    // The window keeps its own copy of the report. After closing, form.Report() changes while the
    // local one stays as created, so only its number is used later.
    TfrmCashReport form(nullptr, &Store(), FCompany, FDesk, report, Access());
    form.show();
    form.SetConfirm([](const QString&) { return true; });
    EXPECT_EQ(form.TitleText(), S("Raport kasowy ") + report.Number);
    EXPECT_EQ(form.SubtitleText(), S("KG - Kasa główna - Firma testowa (NIP 526-104-08-28)"));
    TAppGridTable* table = TAppGridTable::Find(form.View());
    ASSERT_EQ(GridRowCount(form.View()), 2);
    EXPECT_EQ(table->DisplayText(0, 1), S("1"));
    EXPECT_EQ(table->DisplayText(1, 1), S("2"));
    EXPECT_EQ(table->DisplayText(0, 4), S("KP"));
    EXPECT_EQ(table->DisplayText(0, 7), S("100,00"));
    // The side of the line that does not apply stays blank instead of showing 0,00.
    EXPECT_EQ(table->DisplayText(0, 8), QString());
    EXPECT_EQ(table->DisplayText(1, 8), S("30,00"));
    EXPECT_EQ(table->DisplayText(0, 9), S("100,00"));
    // The running balance carries on from the line above: 100,00 less 30,00 is 70,00. A footer sum
    // of this column would give 170,00, which is no balance at all, so it is excluded.
    EXPECT_EQ(table->DisplayText(1, 9), S("70,00"));
    EXPECT_TRUE(table->Column(9)->SummaryExcluded());
    SaveSnapshot(&form, S("cash_report"));
    // The closing balance must agree with the last line of the grid: 0,00 + 100,00 - 30,00 =
    // 70,00.
    EXPECT_EQ(form.SummaryLabel()->text(),
              S("Raport %1 (otwarty), 10.03.2025 - 15.03.2025. Stan początkowy 0,00 PLN, przychody 100,00 PLN, "
                "rozchody 30,00 PLN, stan końcowy 70,00 PLN.").arg(report.Number));
    EXPECT_TRUE(On(form.CloseReportButton()));
    EXPECT_FALSE(On(form.ReopenButton()));
    // The same window closes and then reopens the report, so its buttons must swap after each step
    // without it being opened anew.
    ASSERT_TRUE(form.CloseReport());
    EXPECT_TRUE(form.Report().IsClosed());
    EXPECT_EQ(form.StatusText(), S("Zamknięto raport kasowy %1.").arg(report.Number));
    EXPECT_FALSE(On(form.CloseReportButton()));
    EXPECT_TRUE(On(form.ReopenButton()));
    ASSERT_TRUE(form.ReopenReport());
    EXPECT_FALSE(form.Report().IsClosed());
}

} // namespace

} // namespace vendaro::test
