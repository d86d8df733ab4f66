// Pictures of a list window with its grid grouped, for looking at; saved only
// when VENDARO_SNAPSHOT_DIR is set.
#include "GridTestSupport.h"

#include "ui/grid/AppGridSearch.h"
#include "ui/grid/AppGridTable.h"

#include <QApplication>
#include <QTableView>

using namespace vendaro;
using namespace vendaro::test;

namespace {

class AppGridSnapshot : public TGridTest {};

TEST_F(AppGridSnapshot, GroupedListWindow)
{
    TfrmTestInvoices form(nullptr, 120);
    form.show();
    QApplication::processEvents();
    TAppGridTable* table = form.Table();
    table->GroupBy(table->Column(colContractor));
    QApplication::processEvents();
    table->SetGroupExpanded(table->RowCount() - 1, false);
    QApplication::processEvents();
    SaveSnapshot(&form, QStringLiteral("grid_grouped"));
    form.Search()->SetText(QStringLiteral("łódź"));
    QApplication::processEvents();
    SaveSnapshot(&form, QStringLiteral("grid_search"));
    EXPECT_GT(table->RowCount(), 0);
}

} // namespace
