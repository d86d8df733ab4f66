// The cash documents window on a real database: desks chosen and summed,
// adding to the right desk on the right day, the period widened for a new
// row, currencies apart, closed reports, deleting a paying document.
#include "windows/cashdesk/CashDeskDocumentsForm.h"

#include "CashWindowTestSupport.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/AppGridTable.h"
#include "ui/widgets/AppDateRange.h"

#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableView>

namespace vendaro::test {

namespace {

// Opens the window on a store prepared by the test, drives it by its own methods, combos and key
// events, and reads back labels, grid cells and button states. Callbacks stand in for the dialogs:
// the ones set in Open record what the window asked or handed over, and the F lists carry that to
// the checks. The store and the window are separate copies of the truth, so data must be saved
// before Open, or followed by a reload such as ShowDesks, for the window to show it.
class CashDocumentsFormTest : public CashWindowTest {
protected:
    // The date passed in is the window's working day, so "this month" means March 2025 whatever
    // the clock says. The callbacks capture the fixture, so a form must not outlive it; forms held
    // as locals of a test body meet that.
    std::unique_ptr<TfrmCashDocuments> Open(const TCashDeskAccess& access = Access(), int deskId = 0)
    {
        auto form = std::make_unique<TfrmCashDocuments>(nullptr, &Store(), FContractors.get(), FCompany, access,
                                                        deskId, QDate(2025, 3, 20));
        form->SetConfirm([this](const QString& question) {
            FQuestions << question;
            return true;
        });
        // The editor stores what it is given, as a user pressing "Zapisz" at once.
        form->SetEditor([this](const TCashDesk& desk, TCashDocument& document, bool canEdit, QString& note) {
            // The document is copied before anything is filled in, so FEdited holds what the
            // window proposed, not what was stored.
            FEdited << document;
            FEditFlags << canEdit;
            FEditedDesks << desk.Id;
            // A read-only opening is recorded but saves nothing, and false reports that to the
            // window.
            if (!canEdit)
                return false;
            // Only amount, category and contractor are overwritten. Day and kind stay as the
            // window chose them, so a wrong proposal would show in the saved row.
            document.Amount = M("10");
            document.Category = ccOwnTransfer;
            document.ContractorName = S("Bank");
            note = Store().SaveDocument(document, S("jkowalski"));
            return true;
        });
        form->show();
        ProcessPendingEvents();
        return form;
    }
    // Callers pass the returned desk's Id on to SelectDesk, so they rely on SaveDesk filling it
    // in. The name is built from the symbol: "KF" becomes "Kasa KF", which is why a status can
    // read "Kasa KF - Kasa KF".
    TCashDesk Desk(const char* symbol, const QDate& opening, bool active = true, const char* currency = "PLN")
    {
        TCashDesk desk = TCashDesk::New(FCompanyId, opening);
        desk.Symbol = S(symbol);
        desk.Name = S("Kasa ") + S(symbol);
        desk.Active = active;
        desk.CurrencyCode = S(currency);
        Store().SaveDesk(desk, S("jkowalski"));
        return desk;
    }

    QStringList FQuestions;
    // Open's editor adds one entry to each of these three lists per call, so equal indexes belong
    // together. A test that sets its own editor fills only the lists it appends to itself.
    QList<TCashDocument> FEdited;
    QList<bool> FEditFlags;
    QList<int> FEditedDesks;
};

TEST_F(CashDocumentsFormTest, WithoutDesksNothingCanBeAdded)
{
    // The fixture's desk has to go before Open, as the window reads its desks while opening.
    Conn().ExecDirect(S("DELETE FROM kasa"));
    auto form = Open();
    EXPECT_EQ(form->TitleText(), S("Kasa gotówkowa - dowody KP i KW"));
    EXPECT_EQ(form->SummaryLabel()->text(), S("Brak kas - dodaj kasę przyciskiem „Kasy”."));
    EXPECT_FALSE(form->AddReceiptButton()->isEnabled());
    EXPECT_FALSE(form->AddPaymentButton()->isEnabled());
    EXPECT_FALSE(form->ShowReports());
    EXPECT_EQ(form->StatusText(), S("Najpierw dodaj kasę (przycisk „Kasy”)."));
    EXPECT_TRUE(form->StatusIsError());
    int desksShown = 0;
    // The callback saves a desk as the desks dialog would. The checks after ShowDesks pass only if
    // the window rereads its desks once the callback returns.
    form->SetDesksProc([&] {
        ++desksShown;
        Desk("KN", QDate(2025, 3, 1));
    });
    ASSERT_TRUE(form->ShowDesks());
    EXPECT_EQ(desksShown, 1);
    EXPECT_EQ(form->Desks().size(), 1);
    EXPECT_TRUE(form->AddReceiptButton()->isEnabled());
}

TEST_F(CashDocumentsFormTest, OneDeskIsChosenWithItsBalanceTwoOpenOnAllDesks)
{
    SavedTransfer(FDesk, cdkReceipt, QDate(2025, 3, 12), "150");
    SavedTransfer(FDesk, cdkPayment, QDate(2025, 3, 13), "20.5");
    auto form = Open();
    EXPECT_EQ(form->DeskCombo()->currentText(), S("KG - Kasa główna"));
    EXPECT_EQ(form->DeskCombo()->itemText(0), S("Wszystkie kasy"));
    EXPECT_EQ(form->Dates()->Preset(), drpThisMonth);
    // 150,00 in less 20,50 out leaves 129,50, so this desk brings no opening balance into the sum.
    EXPECT_EQ(form->SummaryLabel()->text(),
              S("Dowodów: 2. PLN: wpływy 150,00, wypłaty 20,50. Stan kasy na 20.03.2025: 129,50 PLN."));

    form->KindCombo()->setCurrentIndex(2);
    EXPECT_EQ(form->Rows().size(), 1);
    EXPECT_EQ(form->Rows()[0].Kind, cdkPayment);

    // With a second active desk a new window starts on index 0, all desks. The summary then drops
    // the balance, and adding is refused because no single desk can be picked.
    Desk("KB", QDate(2025, 3, 1));
    auto two = Open();
    EXPECT_EQ(two->DeskCombo()->currentIndex(), 0);
    EXPECT_EQ(two->SummaryLabel()->text(), S("Dowodów: 2. PLN: wpływy 150,00, wypłaty 20,50."));
    EXPECT_FALSE(two->AddDocument(cdkReceipt));
    EXPECT_EQ(two->StatusText(), S("Wybierz kasę na liście „Kasa:”."));
}

TEST_F(CashDocumentsFormTest, AllDesksAddToTheOnlyActiveDeskOnItsDay)
{
    Desk("KZ", QDate(2025, 3, 1), false);
    // Both extra desks are inactive: the list is long enough to start on all desks, yet just one
    // desk can take a document.
    const TCashDesk future = Desk("KF", QDate(2025, 4, 7), false);
    auto form = Open();
    ASSERT_EQ(form->SelectedDeskId(), 0);
    ASSERT_TRUE(form->AddDocument(cdkReceipt)) << form->StatusText().toStdString();
    EXPECT_EQ(FEditedDesks.last(), FDesk.Id);
    EXPECT_EQ(FEdited.last().Date, QDate(2025, 3, 20));
    EXPECT_TRUE(FEditFlags.last());
    EXPECT_TRUE(form->StatusText().startsWith(S("Zapisano dowód KP "))) << form->StatusText().toStdString();

    form->SelectDesk(future.Id);
    EXPECT_FALSE(form->AddDocument(cdkPayment));
    EXPECT_EQ(form->StatusText(), S("Kasa KF - Kasa KF jest nieaktywna - nie można dodawać do niej dowodów."));

    // A desk opening after the working day dates its documents on its opening day,
    // and the saved row outside this month widens the period to all dates.
    TCashDesk opened = future;
    // The copy keeps its Id, so the save changes KF itself. The empty callback below changes
    // nothing; ShowDesks is called for its reload, after which the window treats KF as active.
    opened.Active = true;
    Store().SaveDesk(opened, S("jkowalski"));
    form->SetDesksProc([] {});
    form->ShowDesks();
    form->SelectDesk(future.Id);
    ASSERT_TRUE(form->AddDocument(cdkReceipt)) << form->StatusText().toStdString();
    EXPECT_EQ(FEdited.last().Date, QDate(2025, 4, 7));
    EXPECT_TRUE(form->Dates()->Range().IsAll());
    // The index must be checked before it is used, since no selection would give a negative row.
    ASSERT_GE(form->SelectedRow(), 0);
    EXPECT_EQ(form->Rows()[form->SelectedRow()].Date, QDate(2025, 4, 7));
}

TEST_F(CashDocumentsFormTest, CurrenciesAreSummedApartAndTheFooterLeavesThemAlone)
{
    const TCashDesk euro = Desk("KE", QDate(2025, 3, 1), true, "EUR");
    SavedTransfer(euro, cdkReceipt, QDate(2025, 3, 11), "10");
    SavedTransfer(FDesk, cdkReceipt, QDate(2025, 3, 12), "100");
    SavedTransfer(euro, cdkPayment, QDate(2025, 3, 13), "4");
    auto form = Open();
    EXPECT_EQ(form->SummaryLabel()->text(),
              S("Dowodów: 3. EUR: wpływy 10,00, wypłaty 4,00; PLN: wpływy 100,00, wypłaty 0,00."));
    TAppGridTable* table = TAppGridTable::Find(form->View());
    // With two currencies on show a footer would add 10 EUR and 100 PLN into a meaningless 110.
    // Choosing one desk leaves one currency, so the same columns must be summed again.
    EXPECT_TRUE(table->Column(8)->SummaryExcluded());
    EXPECT_TRUE(table->Column(9)->SummaryExcluded());
    form->SelectDesk(FDesk.Id);
    EXPECT_FALSE(table->Column(8)->SummaryExcluded());
    EXPECT_FALSE(table->Column(9)->SummaryExcluded());
    EXPECT_EQ(table->DisplayText(0, 10), S("PLN"));
    SaveSnapshot(form.get(), S("cash_documents"));
}

TEST_F(CashDocumentsFormTest, AClosedReportsDocumentOpensReadOnlyAndStays)
{
    const TCashDocument closed = SavedTransfer(FDesk, cdkReceipt, QDate(2025, 3, 12), "100");
    // The report runs to 15 March and so covers the document of the 12th; closing it is what locks
    // the document.
    const TCashReport report = Store().NewReport(FDesk.Id, QDate(2025, 3, 15), S("jkowalski"));
    Store().CloseReport(report.Id, S("jkowalski"));
    auto form = Open();
    form->SetEditor([&](const TCashDesk&, TCashDocument&, bool canEdit, QString&) {
        FEditFlags << canEdit;
        return true;
    });
    GridLocateInteger(form->View(), closed.Id, 0);
    EXPECT_EQ(TAppGridTable::Find(form->View())->DisplayText(form->SelectedRow(), 12), S("zamknięty"));
    EXPECT_FALSE(form->DeleteButton()->isEnabled());
    EXPECT_TRUE(form->EditDocumentButton()->isEnabled());
    // The key does not pass through the disabled button, so the delete action must refuse by
    // itself, and before any question is asked. sendEvent returns after the event is handled, so
    // the result can be checked at once.
    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    QApplication::sendEvent(form->View(), &del);
    EXPECT_EQ(form->StatusText(),
              S("Dowód %1 jest w zamkniętym raporcie kasowym - nie można go usunąć.").arg(closed.Caption()));
    EXPECT_TRUE(FQuestions.isEmpty());
    QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(form->View(), &enter);
    ASSERT_EQ(FEditFlags.size(), 1);
    EXPECT_FALSE(FEditFlags[0]);
    // Enter must be used up by the grid and not close the window.
    EXPECT_TRUE(form->isVisible());
}

TEST_F(CashDocumentsFormTest, DeletingAPayingDocumentNamesItsInvoices)
{
    QString number;
    const int invoiceId = Sale(100, &number);
    TCashDocument document = NewDocument();
    document.Date = QDate(2025, 3, 12);
    document.Amount = M("123");
    document.ContractorName = S("Hurtownia");
    document.Settlements.append(TCashSettlement::New(cskSale, invoiceId, number, M("123")));
    Store().SaveDocument(document, S("jkowalski"));
    auto form = Open();
    GridLocateInteger(form->View(), document.Id, 0);
    EXPECT_EQ(TAppGridTable::Find(form->View())->DisplayText(form->SelectedRow(), 11), number);
    QList<TPrintDocument> printed;
    form->SetPrintProc([&](const TPrintDocument& print) { printed << print; });
    ASSERT_TRUE(form->PrintDocument());
    ASSERT_EQ(printed.size(), 1);
    EXPECT_EQ(printed[0].Title, S("KP - Kasa przyjmie nr ") + document.Number);

    ASSERT_TRUE(form->DeleteDocument());
    EXPECT_EQ(FQuestions, QStringList{S("Usunąć dowód %1? Usunięte zostaną też zapłaty faktur: %2.")
                                          .arg(document.Caption(), number)});
    EXPECT_EQ(form->StatusText(), S("Usunięto dowód %1.").arg(document.Caption()));
    EXPECT_TRUE(form->Rows().isEmpty());
    // The settlement rows must go with their document, or the invoice would still count as paid by
    // it.
    EXPECT_EQ(Text(Conn(), S("SELECT COUNT(*) FROM kasa_dokument_rozliczenie")), S("0"));

    form->View()->setCurrentIndex(QModelIndex());
    EXPECT_FALSE(form->EditDocument());
    EXPECT_EQ(form->StatusText(), S("Zaznacz dowód na liście."));
}

TEST_F(CashDocumentsFormTest, ReportsOpenOnTheChosenOrFirstDesk)
{
    // KB sorts before KG, so this desk heads the list and both expected ids are its own.
    const TCashDesk second = Desk("KB", QDate(2025, 3, 1));
    auto form = Open();
    QList<int> opened;
    form->SetReportsProc([&](int id) { opened << id; });
    ASSERT_TRUE(form->ShowReports());
    form->SelectDesk(second.Id);
    ASSERT_TRUE(form->ShowReports());
    // "Wszystkie kasy" opens the first desk of the list (the store orders them by symbol).
    EXPECT_EQ(opened, (QList<int>{form->Desks().first().Id, second.Id}));

    auto viewOnly = Open(Access(false));
    EXPECT_EQ(viewOnly->StatusText(), S("Tylko podgląd - zmiany wymagają prawa „Kasa gotówkowa”."));
    EXPECT_FALSE(viewOnly->AddReceiptButton()->isEnabled());
}

} // namespace

} // namespace vendaro::test
