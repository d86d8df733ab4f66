/*
 * Checks that column order, visibility, grouping and sorting outlive a window: they are stored
 * when it closes and applied when the next one of its class is shown. Most tests open a window,
 * change the grid, close it and open another instance, so the settings store is the state they
 * share and the order of show and close matters. A layout is found by the key of the window
 * together with the entry name of the grid, which ends in a hash. The header menu, the rule for
 * layouts stored at another DPI and the hash function are checked here too.
 */
#include "GridTestSupport.h"

#include "ui/framework/AppMdi.h"
#include "ui/framework/AppSettings.h"
#include "ui/ribbon/AppRibbon.h"
#include "ui/ribbon/RibbonTestSupport.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/AppGridLayout.h"
#include "ui/grid/AppGridTable.h"

#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QSettings>
#include <QTableView>

using namespace vendaro;
using namespace vendaro::test;

namespace vendaro::test {

// Another window with the same list: its layouts are its own.
class TfrmOtherInvoices : public TfrmTestInvoices {
    Q_OBJECT
public:
    using TfrmTestInvoices::TfrmTestInvoices;
};

} // namespace vendaro::test

namespace {

class AppGridLayout : public TGridTest {
protected:
    // Captions of the columns on screen, from left to right. IsColumnShown is asked instead of
    // Visible() because a column used for grouping leaves the header although it is not hidden.
    static QStringList Order(TAppGridTable* table)
    {
        QStringList captions;
        for (TAppGridColumn* column : table->ColumnsInViewOrder())
            if (table->IsColumnShown(column))
                captions << column->Caption();
        return captions;
    }
    static QString EntryName(QWidget* form, QTableView* view)
    {
        // The form must already have its saver, as the result of Find is used unchecked. A view
        // without an entry gives an empty name, which then fails the comparison.
        const TAppGridLayoutEntry* entry = TAppGridLayoutSaver::Find(form)->EntryOf(view);
        return entry ? entry->Name : QString();
    }
};

TEST_F(AppGridLayout, TheUsersLayoutIsStoredWhenTheWindowClosesAndRestoredNextTime)
{
    QStringList designed;
    {
        // The inner scope destroys the first window, so the second can know the layout only from
        // the store.
        TfrmTestInvoices form(nullptr, 50);
        form.show();
        TAppGridTable* table = form.Table();
        designed = Order(table);
        table->MoveColumn(table->Column(colGross), 0);
        EXPECT_TRUE(TAppGridLayout::SetColumnVisible(table->Column(colYear), false));
        table->GroupBy(table->Column(colContractor));
        table->SortBy(table->Column(colNet), Qt::DescendingOrder);
        form.close();
    }
    // Brutto was moved to the front. Two columns are absent for different reasons: the contractor
    // is grouped by, the year is hidden.
    const QStringList changed{QStringLiteral("Brutto"), QStringLiteral("Numer"), QStringLiteral("Data wystawienia"),
                              QStringLiteral("Netto"), QStringLiteral("VAT %"), QStringLiteral("Liczba dokumentów")};
    TfrmTestInvoices again(nullptr, 50);
    again.show();
    TAppGridTable* table = again.Table();
    EXPECT_EQ(Order(table), changed);
    EXPECT_EQ(table->GroupColumns(), QList<TAppGridColumn*>{table->Column(colContractor)});
    EXPECT_EQ(table->SortColumn(), table->Column(colNet));
    EXPECT_EQ(table->SortOrder(), Qt::DescendingOrder);
    EXPECT_FALSE(table->Column(colYear)->Visible());
    EXPECT_TRUE(EntryName(&again, again.Grid()).startsWith(QStringLiteral("grdFaktury_")));
    const QString place = GridLayoutPlace(GridLayoutKey(&again), EntryName(&again, again.Grid()));
    // The values of a grid lie in a subkey named after its entry. The default of 0 tells a missing
    // value from the 96 of a window at 100 %.
    EXPECT_EQ(TAppFormState::ReadInteger(place + u'\\' + EntryName(&again, again.Grid()), QStringLiteral("SourceDPI"), 0),
              96);

    // Another window keeps its own layout.
    TfrmOtherInvoices other(nullptr, 50);
    // The layout key ends in the class name, so a derived class with the very same grid reads from
    // another place and gets the designed order.
    other.show();
    EXPECT_EQ(Order(other.Table()), designed);
    EXPECT_TRUE(other.Table()->GroupColumns().isEmpty());
}

TEST_F(AppGridLayout, ResetBringsBackTheDesignedLayoutAndDropsTheStoredOne)
{
    TfrmTestInvoices form(nullptr, 20);
    form.show();
    TAppGridTable* table = form.Table();
    const QStringList designed = Order(table);
    table->MoveColumn(table->Column(colNet), 0);
    TAppGridLayout::SetColumnVisible(table->Column(colNumber), false);
    // Stores the layout while the window stays open, so that Reset has something to delete.
    TAppGridLayout::Save(&form);
    const QString name = EntryName(&form, form.Grid());
    const QString place = GridLayoutPlace(GridLayoutKey(&form), name);
    EXPECT_TRUE(TAppFormState::ValueExists(place + u'\\' + name, QStringLiteral("Kolumny")));
    EXPECT_TRUE(TAppGridLayout::Reset(form.Grid()));
    EXPECT_EQ(Order(table), designed);
    // Reset also deletes the stored layout; restoring only the view would let the old one return
    // in the next window.
    EXPECT_FALSE(TAppFormState::ValueExists(place + u'\\' + name, QStringLiteral("Kolumny")));
    form.close();
    // Closing stores the layout again, by now the designed one, so the value is back.
    EXPECT_TRUE(TAppFormState::ValueExists(place + u'\\' + name, QStringLiteral("Kolumny")));
}

TEST_F(AppGridLayout, TwoUnnamedViewsGetNumberedNamesWithTheirOwnHash)
{
    TAppCodeForm form(nullptr, QStringLiteral("Dwie listy"));
    for (int i = 0; i < 2; ++i) {
        QTableView* grid = form.AddGrid(form.Body(), 100);
        GridPrepareView(grid);
        GridAddColumn(grid, QStringLiteral("Nazwa"), gvtString, 0, false);
        // The second caption differs between the two grids, and with it the hash in their names.
        GridAddColumn(grid, i == 0 ? QStringLiteral("Kwota") : QStringLiteral("Wartość"), gvtCurrency, 0, false);
    }
    form.show();
    const QList<QTableView*> grids = form.findChildren<QTableView*>();
    ASSERT_EQ(grids.size(), 2);
    // A view without a name is called Lista with its number in the form, followed by eight
    // upper-case hex digits.
    const QRegularExpression first(QStringLiteral("^Lista1_[0-9A-F]{8}$"));
    const QRegularExpression second(QStringLiteral("^Lista2_[0-9A-F]{8}$"));
    EXPECT_TRUE(first.match(EntryName(&form, grids[0])).hasMatch()) << EntryName(&form, grids[0]).toStdString();
    EXPECT_TRUE(second.match(EntryName(&form, grids[1])).hasMatch());
    // Skips the seven characters of "Lista1_", so that only the hashes are compared and not the
    // numbers, which differ anyway.
    EXPECT_NE(EntryName(&form, grids[0]).mid(7), EntryName(&form, grids[1]).mid(7));
    // The number of columns comes first, then the captions, separated by bars.
    EXPECT_EQ(GridColumnsText(grids[0]), QStringLiteral("2|Nazwa|Kwota"));
}

TEST_F(AppGridLayout, LayoutsOfOtherScalesAreAcceptedOthersAreDeleted)
{
    // The stored DPI has to be close to a usual scale. 144 is 150 % of 96, and 121 is only one off
    // the 120 of 125 %, so both pass; 110 is about 115 % and fails. In the third call the window
    // itself is at 125 %, since 96 × 1.25 = 120. With 0 as the second argument even 110 is
    // accepted.
    EXPECT_TRUE(GridLayoutDpiMatches(144, 96, 100));
    EXPECT_TRUE(GridLayoutDpiMatches(121, 96, 100));
    EXPECT_TRUE(GridLayoutDpiMatches(96, 120, 125));
    EXPECT_FALSE(GridLayoutDpiMatches(110, 96, 100));
    EXPECT_TRUE(GridLayoutDpiMatches(110, 0, 100));

    // Kept outside the block because the store is changed after the window is gone.
    QString name;
    QString place;
    {
        TfrmTestInvoices form(nullptr, 5);
        form.show();
        name = EntryName(&form, form.Grid());
        place = GridLayoutPlace(GridLayoutKey(&form), name);
        form.Table()->Column(colNumber)->SetWidth(200);
        form.Table()->MoveColumn(form.Table()->Column(colNet), 0);
        form.close();
    }
    // A layout stored at 150 % (144 DPI) fits a window at 100 %: widths follow.
    TAppFormState::WriteInteger(place + u'\\' + name, QStringLiteral("SourceDPI"), 144);
    {
        TfrmTestInvoices form(nullptr, 5);
        form.show();
        EXPECT_EQ(Order(form.Table()).value(0), QStringLiteral("Netto"));
        form.hide();
    }
    // 110 belongs to no usual scale, so the next window must start from its designed order, with
    // Numer first.
    TAppFormState::WriteInteger(place + u'\\' + name, QStringLiteral("SourceDPI"), 110);
    TfrmTestInvoices form(nullptr, 5);
    form.show();
    EXPECT_EQ(Order(form.Table()).value(0), QStringLiteral("Numer"));
    // An unusable layout is deleted when the window is shown, not merely passed over.
    EXPECT_FALSE(TAppFormState::ValueExists(place + u'\\' + name, QStringLiteral("SourceDPI")));
}

TEST_F(AppGridLayout, TheHeaderMenu)
{
    TAppCodeForm form(nullptr, QStringLiteral("Lista"));
    QTableView* grid = form.AddGrid(form.Body(), 100);
    GridPrepareView(grid);
    // The ampersand has to be doubled in menu texts, or Qt would take it for the mark of a
    // shortcut letter and not show it.
    TAppGridColumn* name = GridAddColumn(grid, QStringLiteral("Nazwa & adres"), gvtString, 0, false);
    TAppGridColumn* code = GridAddColumn(grid, QStringLiteral("Kod"), gvtString, 0, false);
    TAppGridColumn* hiddenByDesign = GridAddColumn(grid, QStringLiteral("Uwagi"), gvtString, 0, false);
    hiddenByDesign->SetVisible(false);
    GridAddColumn(grid, QStringLiteral("Id"), gvtInteger, 0, true);
    form.show();
    TAppGridHeaderMenu* header = TAppGridHeaderMenu::Find(grid);
    ASSERT_NE(header, nullptr);
    // Build only makes the menu and does not open it, so the actions can be read and triggered
    // without a user.
    QMenu* menu = header->Build(name);
    const QList<QAction*> actions = menu->actions();
    ASSERT_EQ(actions.size(), 5);
    EXPECT_EQ(actions[0]->text(), QStringLiteral("Ukryj kolumnę „Nazwa && adres”"));
    EXPECT_TRUE(actions[0]->isEnabled());
    EXPECT_EQ(actions[1]->text(), QStringLiteral("Kolumny"));
    QStringList listed;
    for (QAction* a : actions[1]->menu()->actions())
        listed << a->text() + (a->isChecked() ? QStringLiteral(" [x]") : QString());
    // A column hidden by design and never shown is not offered.
    EXPECT_EQ(listed, (QStringList{QStringLiteral("Nazwa && adres [x]"), QStringLiteral("Kod [x]")}));
    EXPECT_TRUE(actions[2]->isSeparator());
    EXPECT_EQ(actions[3]->text(), QStringLiteral("Dopasuj szerokość kolumn"));
    EXPECT_EQ(actions[4]->text(), QStringLiteral("Przywróć układ domyślny"));
    EXPECT_TRUE(actions[4]->isEnabled());

    // The user hides a column: it stays listed, unchecked; the last visible
    // one cannot be hidden.
    actions[0]->trigger();
    EXPECT_FALSE(name->Visible());
    QMenu* again = header->Build(code);
    // Kod is now the only visible column, so its own menu offers hiding but disabled.
    EXPECT_FALSE(again->actions()[0]->isEnabled());
    const QList<QAction*> columns = again->actions()[1]->menu()->actions();
    ASSERT_EQ(columns.size(), 2);
    EXPECT_FALSE(columns[0]->isChecked());
    EXPECT_TRUE(columns[0]->isEnabled());
    EXPECT_FALSE(columns[1]->isEnabled());
    // The rule is kept by the function as well as by the menu: it refuses to hide the last visible
    // column and returns false.
    EXPECT_FALSE(TAppGridLayout::SetColumnVisible(code, false));
    columns[0]->trigger();
    EXPECT_TRUE(name->Visible());
}

TEST_F(AppGridLayout, AWindowInATabOfTheMainWindowKeepsItsLayoutToo)
{
    TTestMainWindow window;
    window.Create();
    window.Invoices->Click();
    QApplication::processEvents();
    QApplication::processEvents();
    auto* form = qobject_cast<TfrmTestInvoices*>(TAppMdi::Find(QStringLiteral("FAKTURY")));
    ASSERT_NE(form, nullptr);
    ASSERT_NE(TAppGridLayoutSaver::Find(form), nullptr);
    // The key has two leading parts and then the class name. Being in a tab adds nothing to it.
    EXPECT_EQ(GridLayoutKey(form), GridLayoutKey(form).section(u'\\', 0, 1) + QStringLiteral("\\TfrmTestInvoices"));
    form->Table()->GroupBy(form->Table()->Column(colContractor));
    form->close();
    QApplication::processEvents();
    window.Invoices->Click();
    QApplication::processEvents();
    QApplication::processEvents();
    // The closed window must not be used any more, so the new one is looked up by its name.
    form = qobject_cast<TfrmTestInvoices*>(TAppMdi::Find(QStringLiteral("FAKTURY")));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Table()->GroupColumns(), QList<TAppGridColumn*>{form->Table()->Column(colContractor)});
    window.Destroy();
}

// The hash is part of the stored names: if a single result changed, layouts already stored would
// no longer be found.
TEST_F(AppGridLayout, TheHashOfTheStorageNameIsLookup3)
{
    EXPECT_EQ(HashLittle("", 0, 0), 0xdeadbeefu);
    // For an empty input the result is 0xdeadbeef plus the seed, modulo 2^32; with the same number
    // as seed that is 0xbd5b7dde.
    EXPECT_EQ(HashLittle("", 0, 0xdeadbeef), 0xbd5b7ddeu);
    // 30 is the length of the text without its closing zero. The next line changes only the seed
    // and must give another hash.
    EXPECT_EQ(HashLittle("Four score and seven years ago", 30, 0), 0x17770551u);
    EXPECT_EQ(HashLittle("Four score and seven years ago", 30, 1), 0xcd628161u);
}

} // namespace

#include "AppGridLayoutTest.moc"
