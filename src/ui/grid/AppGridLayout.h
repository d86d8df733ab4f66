#pragma once
// Every grid keeps, per user, the layout the user gave it: the order, widths
// and visibility of its columns, its grouping and its sort order. Layouts
// live in the user's settings under "Listy\<program>\<window class>", in a
// version subkey "Listy1" and a subkey per view whose name carries a hash of
// the view's columns, so that a program version that changes its columns
// starts from the designed layout. Before restoring, the designed layout is
// kept in memory so that the user can go back to it; a menu on the column
// headers hides and shows columns, fits their widths and restores the
// designed layout.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <memory>
#include <vector>

class QMenu;
class QTableView;
class QWidget;

namespace vendaro {

class TAppGridColumn;
class TAppGridTable;

// A view's layout as stored: columns in the view's order with their widths
// in pixels at SourceDpi, grouping and sorting by column id.
struct TAppGridLayoutState {
    struct TColumn {
        int Id = 0;
        int Width = 0;
        bool Visible = true;
    };
    std::vector<TColumn> Columns;
    std::vector<int> Groups;
    int SortId = -1;
    bool SortDescending = false;
    int SourceDpi = 0;

    static TAppGridLayoutState Capture(const TAppGridTable* table);
    // Applies what fits the table's columns; columns are never added or removed.
    void ApplyTo(TAppGridTable* table) const;
};

// Bob Jenkins' lookup3 hash (hashlittle).
quint32 HashLittle(const void* key, size_t length, quint32 initval);
// The column signature: the number of columns, then "|" and the caption of
// every column in the order of their ids ("2|Data|Numer").
QString GridColumnsText(const QTableView* view);
// "Listy\<program file name>\<window class name>".
QString GridLayoutKey(const QWidget* window);
// The DPI of a view: 96 x its window's scale / 100.
int GridViewDpi(const QTableView* view);
// Whether a layout stored at sourceDpi suits a view of viewDpi in a window
// at scalePercent (one of the program's three scales, within 1).
bool GridLayoutDpiMatches(int sourceDpi, int viewDpi, int scalePercent);

// The stored layout of a view under the window key and storage name; true
// when one was applied. A layout of a DPI that matches none of the program's
// scales is deleted.
bool RestoreGridLayout(QTableView* view, const QString& key, const QString& name);
void StoreGridLayout(QTableView* view, const QString& key, const QString& name);
// The form a view belongs to: its window, or the code-built window that is a
// tab of the main window (the owner of its layouts).
QWidget* GridOwnerForm(const QWidget* view);
// The settings key of a stored layout (below the program's root).
QString GridLayoutPlace(const QString& key, const QString& name);

// One remembered view of a window.
class TAppGridLayoutEntry {
public:
    QPointer<QTableView> View;
    QString Key;
    QString Name;
    QString Columns;
    QList<int> Offered;
    TAppGridLayoutState Default;

    void Capture();
    bool SaveAllowed() const;
};

// One per window: the remembered views; stores their layouts when the window
// is hidden (closed, or freed while shown).
class TAppGridLayoutSaver : public QObject {
    Q_OBJECT
public:
    static TAppGridLayoutSaver* Find(const QWidget* window);
    static TAppGridLayoutSaver* Ensure(QWidget* window);

    TAppGridLayoutEntry* EntryOf(const QTableView* view) const;
    TAppGridLayoutEntry* Add(QTableView* view);
    void SaveAll();
    int EntryCount() const { return int(FEntries.size()); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TAppGridLayoutSaver(QWidget* window);
    void Forget(QObject* view);
    QWidget* FWindow;
    std::vector<std::unique_ptr<TAppGridLayoutEntry>> FEntries;
};

// The menu of a view's column headers.
class TAppGridHeaderMenu : public QObject {
    Q_OBJECT
public:
    static TAppGridHeaderMenu* Find(const QTableView* view);
    static TAppGridHeaderMenu* Attach(QTableView* view);

    // Fills the menu for a column and gives it.
    QMenu* Build(TAppGridColumn* column);
    QMenu* Menu() const { return FMenu; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TAppGridHeaderMenu(QTableView* view);
    QTableView* FView;
    QMenu* FMenu;
};

struct TAppGridLayout {
    // On in the windowed program, off in a console process.
    static bool SavingEnabled();
    // When a window is prepared for showing: captures the designed layouts
    // and restores the stored ones; attaches the header menus.
    static void Restore(QWidget* window);
    // Stores the layouts of the window's views now.
    static void Save(QWidget* window);
    // Back to the designed layout; the stored one is deleted.
    static bool Reset(QTableView* view);
    static bool SetColumnVisible(TAppGridColumn* column, bool visible);
};

} // namespace vendaro
