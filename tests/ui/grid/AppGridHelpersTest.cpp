/*
 * Exercises the free grid helpers, the check list and the marking of negative amounts on a real
 * table view inside a form built in code. Tests add columns first, then rows, then cell values,
 * and read the outcome back through the helpers or the attached TAppGridTable. Where clicks,
 * geometry or visibility matter, the form is shown and events are processed before anything is
 * checked. The choice of marking goes through the TAppFormState settings, which is how a later
 * object in the same test sees what an earlier one chose.
 */
#include "GridTestSupport.h"

#include "ui/framework/AppSettings.h"
#include "ui/framework/AppTheme.h"
#include "ui/grid/AppCheckList.h"
#include "ui/grid/AppGridGrouping.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/AppGridNegative.h"
#include "ui/grid/AppGridTable.h"

#include <QApplication>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QTableView>

using namespace vendaro;
using namespace vendaro::test;

namespace {

class AppGridHelpers : public TGridTest {
protected:
    TAppCodeForm Form{nullptr, QStringLiteral("Lista")};
    QTableView* Grid = nullptr;
    void SetUp() override
    {
        TGridTest::SetUp();
        Grid = Form.AddGrid(Form.Body(), 160);
        GridPrepareView(Grid);
    }
    TAppGridTable* Table() { return TAppGridTable::Find(Grid); }

    // Sends one mouse event to the centre of the cell and returns after it has been handled, since
    // sendEvent bypasses the queue. The cell must be laid out, so the form has to be shown first.
    // A double click sent this way has no press before it.
    void Click(int row, int column, QEvent::Type type = QEvent::MouseButtonPress)
    {
        const QRect cell = Grid->visualRect(Grid->model()->index(row, column));
        QMouseEvent event(type, QPointF(cell.center()), QPointF(Grid->viewport()->mapToGlobal(cell.center())),
                          Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Grid->viewport(), &event);
    }
};

TEST_F(AppGridHelpers, RemarksFillAndCopy)
{
    GridSetupRemarks(Grid, 120);
    EXPECT_EQ(Table()->EmptyText(), QStringLiteral("<Brak uwag>"));
    // The two lists may differ in length: one kind and three texts make three rows, and the kinds
    // that are lacking read as empty.
    GridFillRemarks(Grid, {QStringLiteral("Błąd")},
                    {QStringLiteral("Brak NIP."), QStringLiteral("Brak adresu."), QStringLiteral("Zła data.")});
    EXPECT_EQ(GridRowCount(Grid), 3);
    EXPECT_EQ(GridGetValue(Grid, 2, 0).toString(), QString());
    // The kind and its colon are put only before rows that have a kind. Rows are joined by CRLF,
    // with none after the last.
    EXPECT_EQ(GridRemarksText(Grid), QStringLiteral("Błąd: Brak NIP.\r\nBrak adresu.\r\nZła data."));
    EXPECT_EQ(Grid->verticalHeader()->sectionResizeMode(0), QHeaderView::ResizeToContents);
}

TEST_F(AppGridHelpers, DatesAndMonths)
{
    GridAddDateColumn(Grid, QStringLiteral("Data"), 90);
    GridAddMonthColumn(Grid, QStringLiteral("Miesiąc"), 70);
    GridAddDateTimeColumn(Grid, QStringLiteral("Zmieniono"), 120);
    GridSetRowCount(Grid, 2);
    GridSetDate(Grid, 0, 0, QDate(2025, 3, 15));
    // An invalid date leaves the cell null, so the list shows no made-up day.
    GridSetDate(Grid, 1, 0, QDate());
    GridSetMonth(Grid, 0, 1, 2025, 3);
    // Month 13 gives no valid date, so this cell reads back as null. A valid month is kept as its
    // first day: 2025 and 3 become 2025-03-01, shown as 03.2025.
    GridSetMonth(Grid, 1, 1, 2025, 13);
    GridSetValue(Grid, 0, 2, QDateTime(QDate(2025, 3, 15), QTime(8, 5)));
    EXPECT_EQ(Table()->DisplayText(0, 0), QStringLiteral("15.03.2025"));
    EXPECT_TRUE(GridGetValue(Grid, 1, 0).isNull());
    EXPECT_EQ(GridGetValue(Grid, 0, 1).toDate(), QDate(2025, 3, 1));
    EXPECT_EQ(Table()->DisplayText(0, 1), QStringLiteral("03.2025"));
    EXPECT_TRUE(GridGetValue(Grid, 1, 1).isNull());
    EXPECT_EQ(Table()->DisplayText(0, 2), QStringLiteral("15.03.2025 08:05"));
}

TEST_F(AppGridHelpers, EmptyListsAndPointsOutsideCells)
{
    GridAddColumn(Grid, QStringLiteral("Id"), gvtInteger, 0, false);
    // Without a focused row the integer reads as 0, so a caller that must tell this from a real 0
    // has to ask GridFocusedRow, which gives -1.
    EXPECT_EQ(GridFocusedInteger(Grid, 0), 0);
    EXPECT_EQ(GridFocusedRow(Grid), -1);
    EXPECT_FALSE(GridLocateInteger(Grid, 1, 0));
    // A child widget reports itself visible only when its window is shown, so the label cannot be
    // checked earlier.
    Form.show();
    QApplication::processEvents();
    auto* empty = Grid->viewport()->findChild<QLabel*>(QStringLiteral("lblGridEmpty"));
    ASSERT_NE(empty, nullptr);
    EXPECT_TRUE(empty->isVisible());
    EXPECT_EQ(empty->text(), QStringLiteral("<Brak danych>"));
    GridSetRowCount(Grid, 2);
    GridSetValue(Grid, 1, 0, 7);
    // The label goes as soon as there are rows; no events are processed in between.
    EXPECT_FALSE(empty->isVisible());
    const QRect cell = Grid->visualRect(Grid->model()->index(1, 0));
    // The helper takes a point in the view's coordinates, while visualRect answers in those of the
    // viewport, hence the mapping.
    EXPECT_EQ(GridColumnAtPoint(Grid, Grid->viewport()->mapTo(Grid, cell.center())), 0);
    EXPECT_EQ(GridColumnAtPoint(Grid, QPoint(-5, -5)), -1);
    // The value comes before the column: 7 is looked for in column 0 and found in row 1, which
    // also takes the focus that the next line reads.
    EXPECT_TRUE(GridLocateInteger(Grid, 7, 0));
    EXPECT_EQ(GridFocusedInteger(Grid, 0), 7);
}

TEST_F(AppGridHelpers, HeaderIconsComeAndGo)
{
    GridAddColumn(Grid, QStringLiteral("Status"), gvtString, 0, false);
    GridSetColumnHeaderIcon(Grid, 0, aiWarning, QStringLiteral("Są ostrzeżenia"), true);
    EXPECT_FALSE(GridColumnByNumber(Grid, 0)->HeaderIcon().isNull());
    EXPECT_EQ(Grid->model()->headerData(0, Qt::Horizontal, Qt::ToolTipRole).toString(),
              QStringLiteral("Są ostrzeżenia"));
    // The last argument decides: with false the icon is removed, whatever icon is passed.
    GridSetColumnHeaderIcon(Grid, 0, aiWarning, QString(), false);
    EXPECT_TRUE(GridColumnByNumber(Grid, 0)->HeaderIcon().isNull());
    // There is no column 9; the call must pass without effect.
    GridSetColumnHeaderIcon(Grid, 9, aiWarning, QString(), true);
}

// --- check lists ---------------------------------------------------------------

TEST_F(AppGridHelpers, CheckListTogglesByCheckCellDoubleClickAndSpace)
{
    // Has to come before the other check list calls: SetOnChange throws on a grid that was not
    // configured. Column 0 then holds the check and column 1 the text.
    TAppCheckList::Configure(Grid, QStringLiteral("Rola"));
    TAppCheckList::SetItems(Grid, {QStringLiteral("Księgowa"), QStringLiteral("Kadry"), QStringLiteral("Szef")});
    std::vector<std::pair<int, bool>> changes;
    TAppCheckList::SetOnChange(Grid, [&](int row, bool checked) { changes.emplace_back(row, checked); });
    Form.show();
    QApplication::processEvents();
    // A single press on the text leaves the check alone; there it takes a double click.
    Click(1, 1);
    EXPECT_FALSE(TAppCheckList::Checked(Grid, 1));
    Click(1, 1, QEvent::MouseButtonDblClick);
    EXPECT_TRUE(TAppCheckList::Checked(Grid, 1));
    // On the check cell one press is enough. It also focuses row 2, which is the row that Space
    // toggles next.
    Click(2, 0);
    EXPECT_TRUE(TAppCheckList::Checked(Grid, 2));
    PressKey(Grid, Qt::Key_Space);
    EXPECT_FALSE(TAppCheckList::Checked(Grid, 2));
    EXPECT_EQ(changes, (std::vector<std::pair<int, bool>>{{1, true}, {2, true}, {2, false}}));
    // A check set from code does not call the change handler, so the count stays at three.
    // Handlers may therefore call SetChecked without being called again.
    TAppCheckList::SetChecked(Grid, 0, true);
    EXPECT_TRUE(TAppCheckList::Checked(Grid, 0));
    EXPECT_EQ(changes.size(), 3u);
    TAppCheckList::SetEnabled(Grid, false);
    // A disabled list refuses to toggle and reports it through the result.
    EXPECT_FALSE(TAppCheckList::Toggle(Grid, 0));
    EXPECT_FALSE(TAppCheckList::Toggle(Grid, 7));
}

TEST_F(AppGridHelpers, CheckListWithoutRowsAndWithoutConfiguration)
{
    try {
        TAppCheckList::SetOnChange(Grid, nullptr);
        // Reached only if nothing was thrown. The try block is used instead of EXPECT_THROW
        // because the message is compared as well.
        ADD_FAILURE();
    } catch (const EAppInvalidOperation& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Lista do zaznaczania bez TAppCheckList.Configure."));
    }
    TAppCheckList::Configure(Grid, QStringLiteral("Pozycja"));
    TAppCheckList::SetItems(Grid, {});
    EXPECT_EQ(Table()->EmptyText(), QStringLiteral("<Brak pozycji>"));
    EXPECT_EQ(Table()->ColumnCount(), 2);
    EXPECT_EQ(Table()->Column(0)->HeaderHint(), QStringLiteral("Zaznaczenie (kliknięcie, dwuklik wiersza albo Spacja)"));
    // Space without a focused row is not the list's: it reaches the window.
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier);
    // Calling the filter directly shows its result: false is what makes Qt pass the key on.
    QObject* handler = TAppCheckListHandler::Find(Grid);
    EXPECT_FALSE(handler->eventFilter(Grid, &space));
}

// --- negative amounts --------------------------------------------------------------

TEST_F(AppGridHelpers, NegativeAmountsAreMarkedAndTheChoiceIsRemembered)
{
    TAppGridColumn* amount = GridAddColumn(Grid, QStringLiteral("Kwota"), gvtCurrency, 0, false);
    // Holds the text "-5" in row 0, to prove that looking negative is not enough to be marked.
    TAppGridColumn* text = GridAddColumn(Grid, QStringLiteral("Opis"), gvtString, 0, false);
    GridSetRowCount(Grid, 4);
    // The amounts cover the edges: just below zero, zero itself, a positive one, and a second
    // negative one that is later declared good.
    GridSetValue(Grid, 0, 0, QVariant::fromValue(Money::Parse(u"-0.01")));
    GridSetValue(Grid, 1, 0, QVariant::fromValue(Money()));
    GridSetValue(Grid, 2, 0, QVariant::fromValue(Money::Parse(u"5")));
    GridSetValue(Grid, 3, 0, QVariant::fromValue(Money::Parse(u"-7")));
    GridSetValue(Grid, 0, 1, QStringLiteral("-5"));
    TAppGroup* filters = Form.AddPanel(Form.Body(), ldHorizontal);
    auto* negative = new TAppGridNegative(&Form, filters, {amount, text}, QStringLiteral("ZestawienieRoku"));
    EXPECT_EQ(negative->Mark(), anmFont);
    EXPECT_EQ(negative->Combo()->currentText(), QStringLiteral("kolorem czcionki"));
    ASSERT_TRUE(negative->CellStyle(0, amount).has_value());
    EXPECT_EQ(negative->CellStyle(0, amount)->TextColor, ThemeErrorColor());
    EXPECT_FALSE(negative->CellStyle(1, amount).has_value());
    EXPECT_FALSE(negative->CellStyle(2, amount).has_value());
    EXPECT_FALSE(negative->CellStyle(0, text).has_value());
    // The function gets a record index and turns the warning into its opposite: -7 in record 3
    // takes the success colour. Record 0 keeps the error colour.
    negative->SetGoodFunc([](int record) { return record == 3; });
    EXPECT_EQ(negative->CellStyle(3, amount)->TextColor, ThemeSuccessColor());

    // Combo positions, stored numbers and marks go together: 0 is none, 1 the font, 2 the
    // background. Reordering the captions would change the meaning of choices already stored.
    negative->Combo()->setCurrentIndex(2);
    EXPECT_EQ(negative->Mark(), anmBackground);
    EXPECT_EQ(TAppFormState::ReadInteger(QStringLiteral("ZestawienieRoku"), QStringLiteral("KwotyUjemne"), -1), 2);
    EXPECT_EQ(negative->CellStyle(0, amount)->Background, QColor(252, 228, 228));
    EXPECT_EQ(negative->CellStyle(3, amount)->Background, QColor(221, 243, 221));
    // The style is worked out for the current theme when asked for, so the same object answers
    // with the dark colour at once. The mode is not held by this object, so it is put back to
    // light below.
    SetAppThemeMode(tmDark, false);
    EXPECT_EQ(negative->CellStyle(0, amount)->Background, QColor(92, 35, 40));
    SetAppThemeMode(tmLight, false);
    // A mark set from code moves the combo and is stored too, as the reopened object shows further
    // down.
    negative->SetMark(anmNone);
    EXPECT_FALSE(negative->CellStyle(0, amount).has_value());
    EXPECT_EQ(negative->Combo()->currentIndex(), 0);
    // The destructor must take its style function off the columns; one left behind would still be
    // called for an object that is gone.
    delete negative;
    EXPECT_FALSE(bool(amount->ContentStyle()));

    // The panel may be null. The name alone selects the stored choice: the same name brings back
    // anmNone, an unknown one starts with anmFont.
    TAppGridNegative reopened(&Form, nullptr, {amount}, QStringLiteral("ZestawienieRoku"));
    EXPECT_EQ(reopened.Mark(), anmNone);
    TAppGridNegative fresh(&Form, nullptr, {amount}, QStringLiteral("InneZestawienie"));
    EXPECT_EQ(fresh.Mark(), anmFont);
    EXPECT_EQ(TAppGridNegative::Captions(),
              (QStringList{QStringLiteral("bez wyróżnienia"), QStringLiteral("kolorem czcionki"),
                           QStringLiteral("kolorem tła")}));
}

// A list whose window names no text of its own says the same as the prepared
// lists; a list may still choose to say nothing.
TEST_F(AppGridHelpers, AListWithoutItsOwnEmptyTextSaysTheCommonOne)
{
    // This view does not go through GridPrepareView, so the common text has to come from the table
    // itself.
    QTableView* plain = Form.AddGrid(Form.Body(), 120);
    TAppGridTable* table = TAppGridTable::Ensure(plain);
    GridAddColumn(plain, QStringLiteral("Nazwa"), gvtString, 100, false);
    EXPECT_EQ(table->EmptyText(), QStringLiteral("<Brak danych>"));
    // An empty text that was set on purpose must stay empty and not fall back to the common one.
    table->SetEmptyText(QString());
    EXPECT_EQ(table->EmptyText(), QString());
}

} // namespace
