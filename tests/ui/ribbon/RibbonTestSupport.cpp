/*
 * Builds and tears down the main window shared by the ribbon and pin tests. Create makes the
 * widgets, then the commands, then the ribbon layout that refers to those commands by name, and
 * only then registers the window and starts TAppMdi. A click on the invoice or purchase command
 * goes through TAppMdi::ShowWindow, which gets a key and a function that makes the form. Destroy
 * goes the opposite way and must run while Main still exists.
 */
#include "ui/ribbon/RibbonTestSupport.h"

#include "ui/framework/AppCodeForm.h"
#include "ui/framework/AppMdi.h"
#include "ui/framework/AppStatusBar.h"
#include "ui/framework/AppWindows.h"
#include "ui/grid/GridTestSupport.h"
#include "ui/ribbon/AppRibbon.h"
#include "ui/ribbon/AppRibbonLayout.h"

#include <QDialog>
#include <QMainWindow>
#include <QTabWidget>
#include <QVBoxLayout>

namespace vendaro::test {

namespace {

// A second kind of window next to the invoice form, with a grid of its own, so that tests can have
// two different windows open at once.
class TfrmTestPurchases : public TAppCodeForm {
public:
    TfrmTestPurchases() : TAppCodeForm(nullptr, QStringLiteral("Faktury zakupu"), QStringLiteral("Rejestr zakupów"))
    {
        AddGrid(Body(), 200);
    }
};

} // namespace

void TTestMainWindow::Create()
{
    Main = new QMainWindow;
    Main->setWindowTitle(QStringLiteral("Vendaro"));
    // Ribbon and tabs share one central widget without margins or spacing, which puts the tabs
    // directly under the ribbon. All of it hangs below Main and is deleted with it.
    auto* central = new QWidget(Main);
    auto* box = new QVBoxLayout(central);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    Manager = new TAppBarManager(Main);
    Ribbon = new TAppRibbon(Manager, central);
    box->addWidget(Ribbon);
    Tabs = new QTabWidget(central);
    // The object name is set before TAppMdi::Initialize runs, which is given Main and not this
    // pointer.
    Tabs->setObjectName(QStringLiteral("AppMdiTabs"));
    // The stretch factor gives the tabs the height the ribbon does not need.
    box->addWidget(Tabs, 1);
    Main->setCentralWidget(central);
    Main->setStatusBar(new TAppStatusBar);
    Main->resize(1180, 760);

    // The form is made inside the inner function, on request, with 120 passed to it. The key
    // FAKTURY is how tests find the window later.
    Invoices = Manager->AddButton(QStringLiteral("btnFakturySprzedazy"), QStringLiteral("Faktury sprzedaży"),
                                  aiBilling, [] {
                                      TAppMdi::ShowWindow(QStringLiteral("FAKTURY"),
                                                          [] { return new TfrmTestInvoices(nullptr, 120); });
                                  });
    // Captures this, so the struct must stay at its address and outlive the command.
    Purchases = Manager->AddButton(QStringLiteral("btnFakturyZakupu"), QStringLiteral("Faktury zakupu"), aiProduct,
                                   [this] {
                                       // Read at each click, so a test can switch the question on
                                       // and off between clicks. The dialog is shown and hidden at
                                       // once without exec, so nothing waits for an answer.
                                       if (AskBeforePurchases) {
                                           ++QuestionsAsked;
                                           QDialog question;
                                           question.setModal(true);
                                           question.show();
                                           question.hide();
                                       }
                                       TAppMdi::ShowWindow(QStringLiteral("ZAKUPY"),
                                                           [] { return new TfrmTestPurchases; });
                                   });
    // This command and the ones after it have no handler. They fill the ribbon and can be placed
    // and looked up, but open no window.
    Contractors = Manager->AddButton(QStringLiteral("btnKontrahenci"), QStringLiteral("Kontrahenci"), aiContractor);
    Manager->AddButton(QStringLiteral("btnNowaFaktura"), QStringLiteral("Nowa faktura"), aiAdd);
    Manager->AddButton(QStringLiteral("btnKorekty"), QStringLiteral("Korekty"), aiEdit);
    Manager->AddButton(QStringLiteral("btnProformy"), QStringLiteral("Pro formy"), aiCopy);
    Manager->AddButton(QStringLiteral("btnCykliczne"), QStringLiteral("Faktury cykliczne"), aiRefresh);
    Manager->AddButton(QStringLiteral("btnKsef"), QStringLiteral("Wyślij do KSeF"), aiMail);
    Manager->AddButton(QStringLiteral("btnPobierzKsef"), QStringLiteral("Pobierz z KSeF"), aiDownload);
    Manager->AddButton(QStringLiteral("btnPojazdy"), QStringLiteral("Pojazdy"), aiVehicle);
    Manager->AddButton(QStringLiteral("btnWydruk"), QStringLiteral("Rejestr VAT"), aiPrint);
    Manager->AddButton(QStringLiteral("btnPomoc"), QStringLiteral("Pomoc"), aiInfo);
    Manager->AddButton(QStringLiteral("btnZapisz"), QStringLiteral("Zapisz"), aiSave);
    Manager->AddButton(QStringLiteral("btnWyloguj"), QStringLiteral("Wyloguj"), aiLogout);
    Manager->AddButton(QStringLiteral("btnZamknij"), QStringLiteral("Zamknij program"), aiExit);

    TAppRibbonLayout layout(Ribbon);
    layout.Apply({
        {QStringLiteral("Sprzedaż"), QStringLiteral("Faktury"), QStringLiteral("btnFakturySprzedazy"), true},
        {QStringLiteral("Sprzedaż"), QStringLiteral("Faktury"), QStringLiteral("btnNowaFaktura"), true},
        {QStringLiteral("Sprzedaż"), QStringLiteral("Faktury"), QStringLiteral("btnKorekty"), false},
        {QStringLiteral("Sprzedaż"), QStringLiteral("Faktury"), QStringLiteral("btnProformy"), false},
        {QStringLiteral("Sprzedaż"), QStringLiteral("Faktury"), QStringLiteral("btnCykliczne"), false},
        {QStringLiteral("Sprzedaż"), QStringLiteral("KSeF"), QStringLiteral("btnKsef"), true},
        {QStringLiteral("Sprzedaż"), QStringLiteral("KSeF"), QStringLiteral("btnPobierzKsef"), true},
        {QStringLiteral("Sprzedaż"), QStringLiteral("Kartoteki"), QStringLiteral("btnKontrahenci"), true},
        {QStringLiteral("Sprzedaż"), QStringLiteral("Wydruki"), QStringLiteral("btnWydruk"), true},
        {QStringLiteral("Zakupy"), QStringLiteral("Zakupy"), QStringLiteral("btnFakturyZakupu"), true},
        {QStringLiteral("Zakupy"), QStringLiteral("Pojazdy"), QStringLiteral("btnPojazdy"), true},
        {QStringLiteral("Pomoc"), QStringLiteral("Pomoc"), QStringLiteral("btnPomoc"), true},
    });
    // Tabs stand in the order in which the rows first name them: Sprzedaż 0, Zakupy 1, Pomoc 2.
    // Moving rows can therefore point these fields at the wrong tab; value() gives null when there
    // are too few.
    SalesTab = Ribbon->TabList().value(0);
    PurchasesTab = Ribbon->TabList().value(1);
    HelpTab = Ribbon->TabList().value(2);
    // The save, log out and exit commands have no row in the table and are reached only from the
    // toolbars and the menu. Log out is linked twice, on the tab area and in the menu.
    Ribbon->QuickAccessToolbar()->Links().Add(Manager->FindItem(QStringLiteral("btnZapisz")));
    Ribbon->TabAreaToolbar()->Links().Add(Manager->FindItem(QStringLiteral("btnWyloguj")));
    Ribbon->ApplicationMenu()->Links().Add(Manager->FindItem(QStringLiteral("btnWyloguj")));
    Ribbon->ApplicationMenu()->Links().Add(Manager->FindItem(QStringLiteral("btnZamknij")));
    Ribbon->RebuildNow();

    SetAppMainWindow(Main);
    TAppMdi::Initialize(Main);
    Main->show();
}

void TTestMainWindow::Destroy()
{
    // The feature windows go first, while the tab widget and the registry are still there.
    // Finalize follows once they are gone.
    TAppMdi::FreeAll();
    TAppMdi::Finalize();
    // The callback is static and would otherwise stay set for the next test, with whatever it
    // captured.
    TAppMdi::OnWindowShown = nullptr;
    // Unregistered before the delete, so that nothing can look up a main window that is already
    // freed.
    SetAppMainWindow(nullptr);
    delete Main;
    // Only Main is reset. The other pointers led to objects of this window and must not be used
    // until Create fills them again.
    Main = nullptr;
}

} // namespace vendaro::test
