// Pictures of the main window with its ribbon and a grouped list in a tab,
// for looking at; saved only when VENDARO_SNAPSHOT_DIR is set.
#include "ui/grid/GridTestSupport.h"
#include "ui/ribbon/RibbonTestSupport.h"

#include "ui/framework/AppMdi.h"
#include "ui/grid/AppGridTable.h"
#include "ui/ribbon/AppRibbon.h"
#include "ui/ribbon/AppRibbonSettings.h"

#include <QApplication>
#include <QMainWindow>
#include <QTableView>

using namespace vendaro;
using namespace vendaro::test;

namespace {

class RibbonSnapshot : public TGridTest {};

TEST_F(RibbonSnapshot, MainWindowWithGroupedList)
{
    TTestMainWindow window;
    window.Create();
    TAppRibbonSettings::Attach(window.Manager, window.HelpTab);
    window.Invoices->Click();
    QApplication::processEvents();
    QApplication::processEvents();
    auto* form = qobject_cast<TfrmTestInvoices*>(TAppMdi::Find(QStringLiteral("FAKTURY")));
    ASSERT_NE(form, nullptr);
    TAppGridTable* table = form->Table();
    table->GroupBy(table->Column(colContractor));
    table->SetGroupExpanded(0, false);
    QApplication::processEvents();
    SaveSnapshot(window.Main, QStringLiteral("main_ribbon_grouped"));
    window.Ribbon->SetActiveRibbonTab(window.HelpTab);
    QApplication::processEvents();
    SaveSnapshot(window.Main, QStringLiteral("main_ribbon_help"));
    window.Destroy();
}

} // namespace
