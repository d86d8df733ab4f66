// Pictures of the main window with its ribbon and a grouped list in a tab,
// for looking at; saved only when VENDARO_SNAPSHOT_DIR is set.
#include "ui/grid/GridTestSupport.h"
#include "ui/ribbon/RibbonTestSupport.h"

#include "ui/framework/AppMdi.h"
#include "ui/grid/AppGridTable.h"
#include "ui/ribbon/AppRibbon.h"
#include "ui/ribbon/AppRibbonSettings.h"
#include "ui/settings/AppMdiPins.h"
#include "ui/framework/AppTheme.h"

#include <QApplication>
#include <QMainWindow>
#include <QTableView>

using namespace vendaro;
using namespace vendaro::test;

namespace {

// Adds nothing to the grid fixture but a suite name of its own. The window is built inside the
// test.
class RibbonSnapshot : public TGridTest {};

TEST_F(RibbonSnapshot, MainWindowWithGroupedList)
{
    TTestMainWindow window;
    window.Create();
    // These groups go on the help tab, so they show only in the last picture, taken after that tab
    // is activated.
    TAppRibbonSettings::Attach(window.Manager, window.HelpTab);
    window.Invoices->Click();
    QApplication::processEvents();
    // A second pass for events that were posted while the first was running.
    QApplication::processEvents();
    auto* form = qobject_cast<TfrmTestInvoices*>(TAppMdi::Find(QStringLiteral("FAKTURY")));
    ASSERT_NE(form, nullptr);
    TAppMdiPins::Initialize(window.Manager, QStringLiteral("Vendaro"));
    TAppMdiPins::SetUser(QStringLiteral("anna"));
    TAppGridTable* table = form->Table();
    // Grouping has to come before collapsing, which addresses the first five groups by index.
    // Events run before the scroll so that the view knows its new height.
    table->GroupBy(table->Column(colContractor));
    for (int group = 0; group < 5; ++group)
        table->SetGroupExpanded(group, false);
    QApplication::processEvents();
    form->Grid()->scrollToBottom();
    QApplication::processEvents();
    form->SetStatus(QStringLiteral("Faktur: 120, zgrupowane według kontrahenta."));
    SaveSnapshot(window.Main, QStringLiteral("main_ribbon_grouped"));
    SetAppThemeMode(tmDark, false);
    QApplication::processEvents();
    SaveSnapshot(window.Main, QStringLiteral("main_ribbon_grouped_dark"));
    // The theme mode is shared by the whole process, so it goes back to light for the last picture
    // and for whatever runs next.
    SetAppThemeMode(tmLight, false);
    // Ends the pins while the tab widget and manager they were attached to still exist.
    TAppMdiPins::Finalize();
    window.Ribbon->SetActiveRibbonTab(window.HelpTab);
    QApplication::processEvents();
    SaveSnapshot(window.Main, QStringLiteral("main_ribbon_help"));
    window.Destroy();
}

} // namespace
