#pragma once
// A main window like the program's: a ribbon above the tabs of the feature
// windows, with a few commands that open windows through the registry of
// open windows.
#include <QString>

class QMainWindow;
class QTabWidget;

namespace vendaro {
class TAppBarItem;
class TAppBarManager;
class TAppRibbon;
class TAppRibbonTab;
}

namespace vendaro::test {

struct TTestMainWindow {
    QMainWindow* Main = nullptr;
    TAppBarManager* Manager = nullptr;
    TAppRibbon* Ribbon = nullptr;
    QTabWidget* Tabs = nullptr;
    TAppRibbonTab* SalesTab = nullptr;
    TAppRibbonTab* PurchasesTab = nullptr;
    TAppRibbonTab* HelpTab = nullptr;
    TAppBarItem* Invoices = nullptr;   // opens the invoice list
    TAppBarItem* Purchases = nullptr;  // opens the purchase list
    TAppBarItem* Contractors = nullptr;
    bool AskBeforePurchases = false;   // the purchase command asks a question first
    int QuestionsAsked = 0;

    // Builds and shows the window, registers it as the program's main window
    // and starts the registry of open windows in tabbed mode.
    void Create();
    // Frees the windows and the main window.
    void Destroy();
};

} // namespace vendaro::test
