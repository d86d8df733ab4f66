/*
 * Remembers how the user arranged each grid of a window, and offers a header menu to change or
 * reset it. TAppGridLayout::Restore records the window's own layout as the default in an entry,
 * then applies the stored one over it; the saver, a child object of the window, writes the layouts
 * back when the window hides. Layouts pass through TAppGridLayoutState, whose widths are tied to
 * the DPI they were taken at. Entries are named by a hash of the captions and the initially
 * visible columns, so a list whose columns changed starts from its new default.
 */
#include "ui/grid/AppGridLayout.h"

#include "base/Format.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppSettings.h"
#include "ui/framework/AppWindows.h"
#include "ui/grid/AppGridGrouping.h"
#include "ui/grid/AppGridTable.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QMenu>
#include <QSettings>
#include <QTableView>

#include <algorithm>
#include <cmath>

namespace vendaro {

namespace {

// Names under which layouts are kept in the settings. Changing one makes the layouts users have
// already stored impossible to find.
const QString VersionKey = QStringLiteral("Listy1");
const QString DpiValue = QStringLiteral("SourceDPI");
const QString ColumnsValue = QStringLiteral("Kolumny");
const QString GroupsValue = QStringLiteral("Grupowanie");
const QString SortValue = QStringLiteral("Sortowanie");

// Turns a key with backslashes into a QSettings group path, so "Listy\vendaro\" becomes
// "Listy/vendaro". Trailing separators are cut because callers append "/" and a value name
// themselves.
QString GroupPath(const QString& key)
{
    QString path = key;
    path.replace(u'\\', u'/');
    while (path.endsWith(u'/'))
        path.chop(1);
    return path;
}

} // namespace

QWidget* GridOwnerForm(const QWidget* view)
{
    // Starts above the view and stops at the first window or dialog. A dialog embedded as a tab is
    // not a window, yet it owns its grids, so without the QDialog test the search would run on to
    // the main window and miss the tab's saver.
    for (QWidget* w = view ? view->parentWidget() : nullptr; w; w = w->parentWidget())
        if (w->isWindow() || qobject_cast<QDialog*>(w))
            return w;
    return view ? view->window() : nullptr;
}

namespace {

QString ClassName(const QWidget* window)
{
    QString name = QString::fromLatin1(window->metaObject()->className());
    // Drops the namespace: "vendaro::TInvoices" gives "TInvoices". The result is part of the
    // storage key, so renaming a window class abandons its stored layouts.
    const int colon = int(name.lastIndexOf(u':'));
    return colon >= 0 ? name.mid(colon + 1) : name;
}

QList<QTableView*> ViewsOf(QWidget* window)
{
    // The order of this list matters: Restore numbers views without an object name by their place
    // in it.
    QList<QTableView*> views;
    if (auto* own = qobject_cast<QTableView*>(window))
        views << own;
    views << window->findChildren<QTableView*>();
    return views;
}

} // namespace

// ---------------------------------------------------------------------------
// Layout state

TAppGridLayoutState TAppGridLayoutState::Capture(const TAppGridTable* table)
{
    TAppGridLayoutState state;
    if (!table)
        return state;
    const QTableView* view = table->View();
    // The state's widths are in scaled pixels, and SourceDpi says at which scale. At 150 percent a
    // design width of 100 is recorded as 150 with 144 DPI; ApplyTo turns it back with 150 * 96 /
    // 144 = 100.
    const int percent = FormScalePercent(view);
    state.SourceDpi = GridViewDpi(view);
    const QHeaderView* header = view->horizontalHeader();
    for (TAppGridColumn* column : table->ColumnsInViewOrder()) {
        TColumn c;
        c.Id = column->Id();
        c.Visible = column->Visible();
        const int design = column->Width() > 0 ? column->Width() : 100;
        // A shown column gives the width it has on the screen, including what the user dragged. A
        // hidden one has no usable section size, so its design width is scaled instead, with 100
        // standing in for a width that was not set.
        c.Width = table->IsColumnShown(column) && header->sectionSize(column->Number()) > 0
                      ? header->sectionSize(column->Number())
                      : ScaleRounded(design, percent);
        state.Columns.push_back(c);
    }
    // Groups and the sort are recorded by column Id rather than by position, so they stay right
    // after columns are moved.
    for (TAppGridColumn* column : table->GroupColumns())
        state.Groups.push_back(column->Id());
    if (TAppGridColumn* sort = table->SortColumn()) {
        state.SortId = sort->Id();
        state.SortDescending = table->SortOrder() == Qt::DescendingOrder;
    }
    return state;
}

void TAppGridLayoutState::ApplyTo(TAppGridTable* table) const
{
    if (!table)
        return;
    // Gives null for an Id the table does not have, so a state that names unknown columns can
    // still be applied for the rest.
    const auto byId = [table](int id) -> TAppGridColumn* {
        for (TAppGridColumn* column : table->Columns())
            if (column->Id() == id)
                return column;
        return nullptr;
    };
    // A state without a valid DPI is read as one taken at 96, which leaves its widths unchanged.
    const int source = SourceDpi >= 1 ? SourceDpi : 96;
    QList<TAppGridColumn*> order;
    for (const TColumn& c : Columns) {
        TAppGridColumn* column = byId(c.Id);
        // Unknown columns and repeated Ids are passed over; the first mention of a column wins.
        if (!column || order.contains(column))
            continue;
        order << column;
        if (c.Width > 0)
            column->SetWidth(std::max(1, MulDivRound(c.Width, 96, source)));
        // Visibility is applied only to columns offered to the user, so a stored layout cannot
        // bring a technical column onto the screen.
        if (column->VisibleForCustomization())
            column->SetVisible(c.Visible);
    }
    // Columns the state does not mention follow in their present order. With columns 0, 1, 2 and a
    // state listing 2 and 0, the result is 2, 0, 1.
    for (TAppGridColumn* column : table->ColumnsInViewOrder())
        if (!order.contains(column))
            order << column;
    // Positions are filled from the left, so a later move does not disturb the columns already
    // placed.
    for (int i = 0; i < order.size(); ++i)
        table->MoveColumn(order[i], i);
    QList<TAppGridColumn*> groups;
    for (const int id : Groups)
        if (TAppGridColumn* column = byId(id); column && column->Groupable())
            groups << column;
    // The groups replace the present ones as a whole; an empty list therefore also takes away
    // grouping the user added since.
    table->SetGroupColumns(groups);
    table->SortBy(byId(SortId), SortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
    // Comes last because the fit depends on the widths, the visibility and the groups set above.
    table->FitColumns();
}

// ---------------------------------------------------------------------------
// Names and keys

quint32 HashLittle(const void* key, size_t length, quint32 initval)
{
    // The lookup3 hash in its little-endian form, computed byte by byte. Its result becomes part
    // of the names of stored layouts, so it has to stay the same bit for bit.
    const auto rot = [](quint32 x, int k) { return (x << k) | (x >> (32 - k)); };
    quint32 a = 0xdeadbeef + quint32(length) + initval;
    quint32 b = a;
    quint32 c = a;
    const auto* k = static_cast<const unsigned char*>(key);
    // Puts four bytes together with the lowest first, which makes the result independent of the
    // machine's byte order and of the buffer's alignment.
    const auto word = [k](size_t at) {
        return quint32(k[at]) | (quint32(k[at + 1]) << 8) | (quint32(k[at + 2]) << 16) | (quint32(k[at + 3]) << 24);
    };
    size_t at = 0;
    // Stops while 1 to 12 bytes are left, since the last block needs the final mixing. With 12
    // bytes the loop does not run; with 13 it runs once and leaves one byte for the switch.
    while (length > 12) {
        a += word(at);
        b += word(at + 4);
        c += word(at + 8);
        a -= c; a ^= rot(c, 4);  c += b;
        b -= a; b ^= rot(a, 6);  a += c;
        c -= b; c ^= rot(b, 8);  b += a;
        a -= c; a ^= rot(c, 16); c += b;
        b -= a; b ^= rot(a, 19); a += c;
        c -= b; c ^= rot(b, 4);  b += a;
        length -= 12;
        at += 12;
    }
    // Each case adds its byte and falls through to the lower ones, so only bytes inside the buffer
    // are read.
    switch (length) {
    case 12: c += quint32(k[at + 11]) << 24; [[fallthrough]];
    case 11: c += quint32(k[at + 10]) << 16; [[fallthrough]];
    case 10: c += quint32(k[at + 9]) << 8; [[fallthrough]];
    case 9: c += quint32(k[at + 8]); [[fallthrough]];
    case 8: b += quint32(k[at + 7]) << 24; [[fallthrough]];
    case 7: b += quint32(k[at + 6]) << 16; [[fallthrough]];
    case 6: b += quint32(k[at + 5]) << 8; [[fallthrough]];
    case 5: b += quint32(k[at + 4]); [[fallthrough]];
    case 4: a += quint32(k[at + 3]) << 24; [[fallthrough]];
    case 3: a += quint32(k[at + 2]) << 16; [[fallthrough]];
    case 2: a += quint32(k[at + 1]) << 8; [[fallthrough]];
    case 1: a += quint32(k[at]); break;
    // Reached only for an empty input, as the loop does not use up the last block. The start value
    // is returned without mixing.
    case 0: return c;
    }
    c ^= b; c -= rot(b, 14);
    a ^= c; a -= rot(c, 11);
    b ^= a; b -= rot(a, 25);
    c ^= b; c -= rot(b, 16);
    a ^= c; a -= rot(c, 4);
    b ^= a; b -= rot(a, 14);
    c ^= b; c -= rot(b, 24);
    return c;
}

QString GridColumnsText(const QTableView* view)
{
    const TAppGridTable* table = TAppGridTable::Find(view);
    if (!table)
        return QString();
    QList<TAppGridColumn*> columns = table->Columns();
    // Sorted by Id so that moving columns does not change the text. Columns "Numer" and "Kwota",
    // in that Id order, give "2|Numer|Kwota"; an added, removed or renamed column gives a
    // different text, which is how Restore, Reset and saving notice it.
    std::sort(columns.begin(), columns.end(), [](TAppGridColumn* a, TAppGridColumn* b) { return a->Id() < b->Id(); });
    QString text = QString::number(columns.size());
    for (const TAppGridColumn* column : columns)
        text += u'|' + column->Caption();
    return text;
}

QString GridLayoutKey(const QWidget* window)
{
    QString program = QFileInfo(QCoreApplication::applicationFilePath()).completeBaseName();
    if (program.isEmpty())
        program = QStringLiteral("vendaro");
    // The program and the window class keep layouts apart: TInvoices in a program file vendaro.exe
    // has the key "Listy\vendaro\TInvoices".
    return QStringLiteral("Listy\\") + program + u'\\' + (window ? ClassName(window) : QString());
}

// Derived from the form scale, not asked of the screen: 125 percent gives 120. A null view gives
// 0, which GridLayoutDpiMatches takes as nothing to compare.
int GridViewDpi(const QTableView* view) { return view ? MulDivRound(96, FormScalePercent(view), 100) : 0; }

bool GridLayoutDpiMatches(int sourceDpi, int viewDpi, int scalePercent)
{
    if (viewDpi < 1)
        return true;
    // Takes the window scale out of the view's DPI: 144 at 150 percent gives a base of 96.
    const double base = std::round(double(viewDpi) * 100.0 / double(scalePercent > 0 ? scalePercent : 100));
    for (const int scale : WindowScales)
        if (std::abs(double(sourceDpi) - base * scale / 100.0) <= 1.0)
            return true;
    return false;
}

QString GridLayoutPlace(const QString& key, const QString& name) { return key + u'\\' + VersionKey + u'\\' + name; }

// ---------------------------------------------------------------------------
// Store and restore

namespace {

QString ColumnsToText(const TAppGridLayoutState& state)
{
    QStringList parts;
    // One "id:width:visible" part for each column in view order, joined by semicolons:
    // "3:120:1;0:80:0" puts column 3 first and hides column 0. The order of the parts is the
    // column order, so it must be kept.
    for (const TAppGridLayoutState::TColumn& c : state.Columns)
        parts << QStringLiteral("%1:%2:%3").arg(c.Id).arg(c.Width).arg(c.Visible ? 1 : 0);
    return parts.join(u';');
}

bool ColumnsFromText(const QString& text, TAppGridLayoutState& state)
{
    state.Columns.clear();
    // Blank text is a valid state without columns; ApplyTo then leaves order, widths and
    // visibility as they are.
    if (text.trimmed().isEmpty())
        return true;
    for (const QString& part : text.split(u';', Qt::SkipEmptyParts)) {
        const QStringList fields = part.split(u':');
        // One malformed part rejects the whole text. The state may be partly filled by then, so a
        // caller must not use it after false.
        if (fields.size() != 3)
            return false;
        bool ok1 = false;
        bool ok2 = false;
        bool ok3 = false;
        TAppGridLayoutState::TColumn c;
        c.Id = fields[0].toInt(&ok1);
        c.Width = fields[1].toInt(&ok2);
        c.Visible = fields[2].toInt(&ok3) != 0;
        if (!ok1 || !ok2 || !ok3)
            return false;
        state.Columns.push_back(c);
    }
    return true;
}

} // namespace

bool RestoreGridLayout(QTableView* view, const QString& key, const QString& name)
{
    TAppGridTable* table = TAppGridTable::Find(view);
    if (!table)
        return false;
    try {
        const QString place = GridLayoutPlace(key, name);
        const auto settings = OpenAppSettings();
        settings->beginGroup(GroupPath(place));
        // Tells a layout that was never stored from one with empty values; without one the
        // window's own arrangement stays untouched.
        const bool exists = !settings->childKeys().isEmpty() || !settings->childGroups().isEmpty();
        settings->endGroup();
        if (!exists)
            return false;
        // The name appears twice in the path, once as the place and once as a group within it.
        // StoreGridLayout builds the same path, and the two must agree.
        const QString values = GroupPath(place) + u'/' + name + u'/';
        bool ok = false;
        int source = settings->value(values + DpiValue).toString().toInt(&ok);
        if (!ok)
            source = 0;
        // Widths taken on a base that does not fit this view are discarded together with their
        // stored copy. A missing or unreadable DPI skips this test and counts as the view's own.
        if (source >= 1 && !GridLayoutDpiMatches(source, GridViewDpi(view), FormScalePercent(view))) {
            TAppFormState::DeleteKey(place);
            return false;
        }
        TAppGridLayoutState state;
        // The whole state is read before ApplyTo touches the table, so an unreadable column list
        // leaves the grid as it was.
        if (!ColumnsFromText(settings->value(values + ColumnsValue).toString(), state))
            return false;
        for (const QString& id : settings->value(values + GroupsValue).toString().split(u',', Qt::SkipEmptyParts))
            state.Groups.push_back(id.toInt());
        const QString sort = settings->value(values + SortValue).toString();
        // The sort is kept as "id:D" or "id:A"; text of another shape, such as the empty one for
        // no sort, leaves the state's default.
        if (const QStringList fields = sort.split(u':'); fields.size() == 2) {
            state.SortId = fields[0].toInt();
            state.SortDescending = fields[1] == QStringLiteral("D");
        }
        state.SourceDpi = source >= 1 ? source : GridViewDpi(view);
        state.ApplyTo(table);
        return true;
    } catch (...) {
        // A settings failure must not keep the window from opening, so it counts as having no
        // stored layout.
        return false;
    }
}

void StoreGridLayout(QTableView* view, const QString& key, const QString& name)
{
    const TAppGridTable* table = TAppGridTable::Find(view);
    if (!table)
        return;
    const TAppGridLayoutState state = TAppGridLayoutState::Capture(table);
    const QString place = GridLayoutPlace(key, name);
    const auto settings = OpenAppSettings();
    // The old entry is removed first, so no value from an earlier save remains beside the new
    // ones.
    settings->remove(GroupPath(place));
    const QString values = GroupPath(place) + u'/' + name + u'/';
    settings->setValue(values + DpiValue, state.SourceDpi);
    settings->setValue(values + ColumnsValue, ColumnsToText(state));
    QStringList groups;
    for (const int id : state.Groups)
        groups << QString::number(id);
    settings->setValue(values + GroupsValue, groups.join(u','));
    settings->setValue(values + SortValue,
                       state.SortId >= 0
                           ? QStringLiteral("%1:%2").arg(state.SortId).arg(state.SortDescending ? QStringLiteral("D") : QStringLiteral("A"))
                           : QString());
    // Writes the settings out now rather than at some later moment, since the program may be about
    // to end.
    settings->sync();
}

// ---------------------------------------------------------------------------
// Entries and the saver

void TAppGridLayoutEntry::Capture()
{
    const TAppGridTable* table = TAppGridTable::Find(View);
    if (!table)
        return;
    // Must run while the grid still has the arrangement its window gave it, that is before a
    // stored layout is applied; otherwise the user's layout would become the default.
    Columns = GridColumnsText(View);
    // Columns visible at this moment are the ones the header menu offers later, so a column the
    // window hid itself is not listed there while it stays hidden.
    Offered.clear();
    QString visible;
    for (TAppGridColumn* column : table->ColumnsInViewOrder()) {
        if (!column->Visible())
            continue;
        Offered << column->Id();
        visible += u'|' + QString::number(column->Id());
    }
    // For two visible columns this reads "2|Numer|Kwota#|0|1". The second part follows the view
    // order, so a changed default order or visibility gives a new hash as well.
    const QString text = Columns + u'#' + visible;
    QByteArray bytes;
    bytes.reserve(text.size() * 2);
    // Each character is written as two bytes, the low one first, so the hash is the same on any
    // machine.
    for (const QChar c : text) {
        bytes.append(char(c.unicode() & 0xFF));
        bytes.append(char(c.unicode() >> 8));
    }
    const quint32 hash = HashLittle(bytes.constData(), size_t(bytes.size()), 0);
    // Appends eight uppercase hex digits, padded with zeros: 0x1a2b becomes "_00001A2B". As the
    // suffix is added to the present name, Name must be set afresh before each call, as Restore
    // does.
    Name += u'_' + QStringLiteral("%1").arg(hash, 8, 16, QLatin1Char('0')).toUpper();
    Default = TAppGridLayoutState::Capture(table);
}

bool TAppGridLayoutEntry::SaveAllowed() const
{
    // Saving stops once the columns differ from those captured, because the entry's name was
    // derived from the earlier set. The view may also be gone by now.
    return TAppGridLayout::SavingEnabled() && View && GridColumnsText(View) == Columns;
}

TAppGridLayoutSaver::TAppGridLayoutSaver(QWidget* window) : QObject(window), FWindow(window)
{
    setObjectName(QStringLiteral("_appGridLayoutSaver"));
    window->installEventFilter(this);
}

TAppGridLayoutSaver* TAppGridLayoutSaver::Find(const QWidget* window)
{
    // Direct children only: a form embedded in a tab has a saver of its own, which must not be
    // taken for that of the main window.
    return window ? window->findChild<TAppGridLayoutSaver*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

TAppGridLayoutSaver* TAppGridLayoutSaver::Ensure(QWidget* window)
{
    if (!window)
        return nullptr;
    if (TAppGridLayoutSaver* saver = Find(window))
        return saver;
    return new TAppGridLayoutSaver(window);
}

TAppGridLayoutEntry* TAppGridLayoutSaver::EntryOf(const QTableView* view) const
{
    for (const auto& entry : FEntries)
        if (entry->View == view)
            return entry.get();
    return nullptr;
}

TAppGridLayoutEntry* TAppGridLayoutSaver::Add(QTableView* view)
{
    auto entry = std::make_unique<TAppGridLayoutEntry>();
    entry->View = view;
    // The saver is the context object, so the connection ends with it and Forget is not called on
    // a deleted saver.
    connect(view, &QObject::destroyed, this, [this](QObject* gone) { Forget(gone); });
    FEntries.push_back(std::move(entry));
    // Entries are held by pointer, so the returned address stays valid when the vector grows,
    // until Forget removes the entry.
    return FEntries.back().get();
}

void TAppGridLayoutSaver::Forget(QObject* view)
{
    FEntries.erase(std::remove_if(FEntries.begin(), FEntries.end(),
                                  [view](const std::unique_ptr<TAppGridLayoutEntry>& e) {
                                      // When the view reports its end its guarded pointer may
                                      // already read null, so entries without a view are removed
                                      // as well. The address is only compared, not used.
                                      return !e->View || e->View.data() == view;
                                  }),
                   FEntries.end());
}

void TAppGridLayoutSaver::SaveAll()
{
    for (const auto& entry : FEntries) {
        try {
            if (entry->SaveAllowed())
                StoreGridLayout(entry->View, entry->Key, entry->Name);
        } catch (...) {
            // One view's failure does not keep the others from being saved.
        }
    }
}

bool TAppGridLayoutSaver::eventFilter(QObject* watched, QEvent* event)
{
    // Saves when the program hides the window, while its views and headers still exist.
    // Spontaneous hide events come from the window system, for example on minimizing, and are
    // ignored.
    if (watched == FWindow && event->type() == QEvent::Hide && !event->spontaneous())
        SaveAll();
    // The event is only observed; returning true would keep the window from handling its own
    // hiding.
    return false;
}

// ---------------------------------------------------------------------------
// Header menu

TAppGridHeaderMenu::TAppGridHeaderMenu(QTableView* view) : QObject(view), FView(view)
{
    setObjectName(QStringLiteral("_appGridHeaderMenu"));
    FMenu = new QMenu(view);
    FMenu->setObjectName(QStringLiteral("mnuGridHeader"));
    // The filter sits on the header's viewport because a QHeaderView is a scroll area and mouse
    // requests arrive there.
    view->horizontalHeader()->viewport()->installEventFilter(this);
}

TAppGridHeaderMenu* TAppGridHeaderMenu::Find(const QTableView* view)
{
    return view ? view->findChild<TAppGridHeaderMenu*>(QString(), Qt::FindDirectChildrenOnly) : nullptr;
}

TAppGridHeaderMenu* TAppGridHeaderMenu::Attach(QTableView* view)
{
    if (!view)
        return nullptr;
    if (TAppGridHeaderMenu* menu = Find(view))
        return menu;
    return new TAppGridHeaderMenu(view);
}

QMenu* TAppGridHeaderMenu::Build(TAppGridColumn* column)
{
    FMenu->clear();
    TAppGridTable* table = TAppGridTable::Find(FView);
    if (!table || !column)
        return FMenu;
    const TAppGridLayoutSaver* saver = TAppGridLayoutSaver::Find(GridOwnerForm(FView));
    const TAppGridLayoutEntry* entry = saver ? saver->EntryOf(FView) : nullptr;
    // Qt menus read "&" as the mark of a shortcut letter; doubled, it is shown as it is, so "B&B"
    // is passed as "B&&B".
    const auto escaped = [](QString caption) { return caption.replace(u'&', QStringLiteral("&&")); };
    // Counts the visible columns the user may hide. At least one of them has to stay, so at a
    // count of 1 both hiding entries for it are disabled.
    int offeredVisible = 0;
    for (TAppGridColumn* c : table->Columns())
        if (c->Visible() && c->VisibleForCustomization())
            ++offeredVisible;

    QAction* hide = FMenu->addAction(Format(QStringLiteral("Ukryj kolumnę „%s”"), escaped(column->Caption())));
    hide->setObjectName(QStringLiteral("actHideColumn"));
    hide->setEnabled(column->Visible() && column->VisibleForCustomization() && offeredVisible > 1);
    // The menu is shown without waiting, and the column can be deleted before an entry is chosen,
    // so the action holds a guarded pointer.
    QPointer<TAppGridColumn> target = column;
    connect(hide, &QAction::triggered, this, [target] {
        if (target)
            TAppGridLayout::SetColumnVisible(target, false);
    });

    auto* columns = new QMenu(QStringLiteral("Kolumny"), FMenu);
    columns->setObjectName(QStringLiteral("mnuGridColumns"));
    for (TAppGridColumn* c : table->ColumnsInViewOrder()) {
        if (!c->VisibleForCustomization())
            continue;
        // A hidden column is listed only if it was visible when the entry was captured; without an
        // entry there is nothing to limit the list by.
        if (!(c->Visible() || !entry || entry->Offered.contains(c->Id())))
            continue;
        QAction* item = columns->addAction(escaped(c->Caption()));
        item->setCheckable(true);
        item->setChecked(c->Visible());
        item->setEnabled(!c->Visible() || offeredVisible > 1);
        QPointer<TAppGridColumn> toggled = c;
        connect(item, &QAction::triggered, this, [toggled] {
            // The new state comes from the column at the moment of the click, not from the check
            // mark, which shows the state when the menu was built.
            if (toggled)
                TAppGridLayout::SetColumnVisible(toggled, !toggled->Visible());
        });
    }
    if (!columns->isEmpty())
        FMenu->addMenu(columns);
    else
        delete columns;
    FMenu->addSeparator();
    QAction* fit = FMenu->addAction(QStringLiteral("Dopasuj szerokość kolumn"));
    fit->setObjectName(QStringLiteral("actBestFit"));
    connect(fit, &QAction::triggered, this, [this] {
        if (TAppGridTable* t = TAppGridTable::Find(FView))
            t->BestFitColumns();
    });
    QAction* reset = FMenu->addAction(QStringLiteral("Przywróć układ domyślny"));
    reset->setObjectName(QStringLiteral("actResetLayout"));
    reset->setEnabled(entry != nullptr);
    connect(reset, &QAction::triggered, this, [this] { TAppGridLayout::Reset(FView); });
    return FMenu;
}

bool TAppGridHeaderMenu::eventFilter(QObject*, QEvent* event)
{
    if (event->type() != QEvent::ContextMenu)
        return false;
    auto* request = static_cast<QContextMenuEvent*>(event);
    // A request from the keyboard does not point at a header section, so it is left to the default
    // handling.
    if (request->reason() != QContextMenuEvent::Mouse)
        return false;
    // The logical index of a section is the column's creation number and does not change when
    // columns are moved, so it can be given to Column directly.
    const int section = FView->horizontalHeader()->logicalIndexAt(request->pos());
    TAppGridTable* table = TAppGridTable::Find(FView);
    TAppGridColumn* column = table ? table->Column(section) : nullptr;
    if (!column)
        return false;
    Build(column)->popup(request->globalPos());
    return true;
}

// ---------------------------------------------------------------------------
// Operations

bool TAppGridLayout::SavingEnabled()
{
    // Evaluated once, on the first call, so the application object must exist by then. Without a
    // QApplication nothing is read from or written to the settings.
    static const bool enabled = qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr;
    return enabled;
}

void TAppGridLayout::Restore(QWidget* window)
{
    if (!window)
        return;
    const QList<QTableView*> views = ViewsOf(window);
    if (views.isEmpty())
        return;
    TAppGridLayoutSaver* saver = TAppGridLayoutSaver::Ensure(window);
    int number = 0;
    for (QTableView* view : views) {
        // Counted before the checks below, so a skipped view still takes up its number and the
        // unnamed ones after it keep their names.
        ++number;
        TAppGridHeaderMenu::Attach(view);
        TAppGridTable* table = TAppGridTable::Find(view);
        if (!table || table->ColumnCount() == 0)
            continue;
        TAppGridLayoutEntry* entry = saver->EntryOf(view);
        // A repeated call for the same columns changes nothing; capturing again would turn the
        // user's present layout into the default.
        if (entry && GridColumnsText(view) == entry->Columns)
            continue;
        if (!entry)
            entry = saver->Add(view);
        entry->Key = GridLayoutKey(window);
        // Set anew each time, since Capture appends the hash. The second view, if it has no object
        // name, becomes "Lista2" plus that suffix.
        entry->Name = view->objectName().isEmpty() ? QStringLiteral("Lista") + QString::number(number)
                                                   : view->objectName();
        entry->Capture();
        if (SavingEnabled()) {
            RestoreGridLayout(view, entry->Key, entry->Name);
            RefreshGridSummaries(view);
        }
    }
}

void TAppGridLayout::Save(QWidget* window)
{
    if (TAppGridLayoutSaver* saver = TAppGridLayoutSaver::Find(window))
        saver->SaveAll();
}

bool TAppGridLayout::Reset(QTableView* view)
{
    TAppGridTable* table = TAppGridTable::Find(view);
    const TAppGridLayoutSaver* saver = TAppGridLayoutSaver::Find(GridOwnerForm(view));
    TAppGridLayoutEntry* entry = saver ? saver->EntryOf(view) : nullptr;
    // The default describes the columns it was captured from, so it is not applied to a table that
    // has other columns by now.
    if (!table || !entry || GridColumnsText(view) != entry->Columns)
        return false;
    table->BeginUpdate();
    try {
        entry->Default.ApplyTo(table);
        RefreshGridSummaries(view);
    } catch (...) {
        // The update has to be closed on the failing path too, or the table would stay in its
        // update state; the exception then goes on to the caller.
        table->EndUpdate();
        throw;
    }
    table->EndUpdate();
    if (SavingEnabled())
        TAppFormState::DeleteKey(GridLayoutPlace(entry->Key, entry->Name));
    return true;
}

bool TAppGridLayout::SetColumnVisible(TAppGridColumn* column, bool visible)
{
    if (!column || !column->VisibleForCustomization() || column->Visible() == visible)
        return false;
    // Keeps the last column the user can reach. The menu disables its entries by the same count,
    // but other callers come here directly, and the count may have changed since the menu was
    // built.
    if (!visible) {
        int shown = 0;
        for (TAppGridColumn* c : column->Table()->Columns())
            if (c->Visible() && c->VisibleForCustomization())
                ++shown;
        if (shown <= 1)
            return false;
    }
    column->SetVisible(visible);
    return true;
}

} // namespace vendaro
