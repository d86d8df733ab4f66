/*
 * Sizes windows to their content and keeps them inside the monitor's work area. FitForm first runs
 * rules that set size limits and policies on the child widgets, then measures the main layout,
 * resizes and centres the window, and stores the outcome in a marker object owned by the window.
 * IsFitCurrent compares that marker's signature with the present layout, so later requests can
 * skip a finished fit. After InitializeFormFit, fits start when a window has been scaled, and an
 * application-wide event filter queues GrowToContent when a fitted window's layout changes. Two
 * file-level flags are shared by all windows, so the code relies on running in the GUI thread.
 */
#include "ui/framework/AppFormFit.h"
#include "ui/framework/AppFormHeader.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppWindows.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QCommandLinkButton>
#include <QEvent>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLayout>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QSplitter>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTabWidget>
#include <QTableView>
#include <QTextEdit>
#include <QTimer>

#include <algorithm>

namespace vendaro {

namespace {

// Lets the second pass of FitForm stop early when no rule changed anything. The recursive call
// clears it again, so afterwards it describes the last pass only.
bool gLayoutChanged = false;
// True while FitForm runs itself again, which limits the recursion to one extra pass.
bool gSecondPass = false;

// What the last fit of a window found.
class TAppFormFitMarker : public QObject {
public:
    // The window is the parent, so the marker goes away with it. The object name is the key by
    // which FindFitMarker finds it again.
    explicit TAppFormFitMarker(QWidget* form) : QObject(form) { setObjectName(QStringLiteral("AppFormFitMarker")); }
    // The content size found by the last fit, or the window's client size while no content could
    // be measured; MinWindowSizeOf adds the frame to it.
    QSize MinClient;
    int Percent = 100;
    // The natural size left after the last growth. GrowToContent does nothing while the content
    // still measures the same, which ends the cycle of layout request and refit.
    QSize GrownContent;
    // The LayoutSignature taken at the end of the last fit; empty until a fit has run to its end.
    QString Signature;
};

TAppFormFitMarker* FindFitMarker(const QWidget* form)
{
    // The marker class has no meta-object of its own: it is found by name.
    QObject* marker = form ? form->findChild<QObject*>(QStringLiteral("AppFormFitMarker"), Qt::FindDirectChildrenOnly) : nullptr;
    // The cast is unchecked, so no other direct child of a window may carry this object name.
    return static_cast<TAppFormFitMarker*>(marker);
}

// The widgets of the window itself (not of popups or windows it owns).
template <typename T>
QList<T*> OwnWidgets(const QWidget* form)
{
    // The search is recursive and also reaches children of owned dialogs; the window() test drops
    // those. Only a form that is itself a window can match, since a child's window() is its
    // top-level window.
    QList<T*> result;
    for (T* widget : form->findChildren<T*>())
        if (widget->window() == form)
            result.append(widget);
    return result;
}

// Removes the mnemonic markers so that only drawn characters are measured: "Save && E&xit" becomes
// "Save & Exit". A single "&" at the very end is kept.
QString PlainCaption(const QString& text)
{
    QString result;
    for (int i = 0; i < text.size(); ++i) {
        if (text[i] == u'&' && i + 1 < text.size()) {
            ++i;
        }
        result.append(text[i]);
    }
    return result;
}

bool IsMemo(const QWidget* widget)
{
    return qobject_cast<const QPlainTextEdit*>(widget) || qobject_cast<const QTextEdit*>(widget);
}

// Measures only the frame that exists now. Unlike FrameMarginsOf it uses no estimate, so it gives
// 0 x 0 while frame and client rectangles are equal.
QSize FrameExtra(const QWidget* form)
{
    const QSize outer = form->frameGeometry().size();
    const QSize inner = form->geometry().size();
    return QSize(std::max(0, outer.width() - inner.width()), std::max(0, outer.height() - inner.height()));
}

// The work area for a window's client rectangle (its frame taken off).
QRect ClientWorkArea(const QWidget* form) { return ClientAreaFor(WorkAreaOf(form), FrameMarginsOf(form)); }

// The content's natural size at the window's width.
QSize NaturalSize(QWidget* form, int width)
{
    QLayout* layout = FindMainLayout(form);
    if (!layout)
        return {};
    // Applies pending layout changes first; otherwise the hints below could describe the old
    // content.
    layout->activate();
    QSize hint = layout->totalSizeHint();
    // With wrapped content the height depends on the width, so the hint's height is replaced by
    // the height needed at the given width. The returned width remains the layout's own hint.
    if (layout->hasHeightForWidth())
        hint.setHeight(std::max(layout->totalMinimumSize().height(), layout->totalHeightForWidth(width)));
    return hint;
}

// Moves the rectangle without resizing it. The outer max wins when it is larger than the area:
// 1200 wide in an area from 0 to 1000 gives min(left, -200), then 0, so the left and top edges
// stay reachable.
void Clamp(QRect& rect, const QRect& area)
{
    rect.moveLeft(std::max(area.left(), std::min(rect.left(), area.left() + area.width() - rect.width())));
    rect.moveTop(std::max(area.top(), std::min(rect.top(), area.top() + area.height() - rect.height())));
}

// Grows windows whose content has grown, once the pending layout work is done.
class TAppFormFitWatcher : public QObject {
public:
    using QObject::QObject;

protected:
    // Installed on the application, so it sees the events of every object in the GUI thread; the
    // cheap type test therefore comes first. It returns false throughout, so no event is withheld
    // from its receiver.
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() != QEvent::LayoutRequest || !watched->isWidgetType())
            return false;
        auto* form = static_cast<QWidget*>(watched);
        // Only windows with a marker, that is, fitted before, are watched. FPending merges a burst
        // of layout requests into one queued check.
        if (!form->isWindow() || !form->isVisible() || !FindFitMarker(form) || FPending.contains(form))
            return false;
        FPending.insert(form);
        // The window may be destroyed before the timer fires. The guard detects that, while the
        // raw pointer serves only as the key to remove from FPending.
        QPointer<QWidget> guard(form);
        QTimer::singleShot(0, this, [this, guard, form] {
            // Removed before growing, so that a layout request caused by the growth itself can
            // queue another check.
            FPending.remove(form);
            if (!guard)
                return;
            // An exception must not escape into Qt's event loop, so a failed growth leaves the
            // window as it is.
            try {
                GrowToContent(guard);
            } catch (...) {
            }
        });
        return false;
    }

private:
    QSet<QWidget*> FPending;
};

} // namespace

QLayout* FindMainLayout(const QWidget* form) { return form ? form->layout() : nullptr; }

// At scale 125 the allowance of 30 becomes 37 (37.5 truncated), so a text 100 wide needs 137.
int CheckBoxNeededWidth(int textWidth, int scale) { return textWidth + ScaleTruncated(30, scale); }

// The spacing is added unscaled. With optimal width 80, glyph 16, spacing 4, a drop-down and scale
// 125 the result is 80 + 20 + 4 + 20 = 124.
int ButtonNeededWidth(int optimalWidth, int glyphWidth, int glyphSpacing, bool dropDown, int scale)
{
    int width = optimalWidth;
    if (glyphWidth > 0)
        width += ScaleTruncated(glyphWidth, scale) + glyphSpacing;
    if (dropDown)
        width += ScaleTruncated(16, scale);
    return width;
}

// Returns 0 for a button that has no caption or is a command link; FitButtons takes 0 as "leave
// alone".
int ButtonNeededWidth(const QPushButton* button, int scale)
{
    if (!button || button->text().isEmpty() || qobject_cast<const QCommandLinkButton*>(button))
        return 0;
    // The option carries the text but no icon, so the style answers for the caption alone and the
    // glyph can be added separately without counting twice.
    QStyleOptionButton option;
    option.initFrom(button);
    option.text = button->text();
    if (button->isDefault())
        option.features |= QStyleOptionButton::DefaultButton;
    const QSize text = button->fontMetrics().size(Qt::TextShowMnemonic, button->text());
    const int optimal = button->style()->sizeFromContents(QStyle::CT_PushButton, &option, text, button).width();
    // Passed on unscaled, because the overload called below applies the scale to the glyph.
    const int glyph = button->icon().isNull() ? 0 : DesignIconWidth(button);
    return ButtonNeededWidth(optimal, glyph, 4, button->menu() != nullptr, scale);
}

// At scale 100 the limits are 300 and 600, and a width below 300 / 6 = 50 counts as too narrow to
// use: 40 becomes 300, 120 stays 120, 800 becomes 600.
int WrappingLabelWidth(int designedWidth, int scale)
{
    const int low = ScaleTruncated(300, scale);
    const int high = ScaleTruncated(600, scale);
    int width = designedWidth;
    if (width < low / 6)
        width = low;
    return std::min(width, high);
}

void FitCheckBoxes(QWidget* form)
{
    const int scale = WindowScale();
    for (QCheckBox* box : OwnWidgets<QCheckBox>(form)) {
        if (box->text().isEmpty())
            continue;
        const int needed = CheckBoxNeededWidth(box->fontMetrics().horizontalAdvance(PlainCaption(box->text())), scale);
        // The minimum is only raised, so running the rule again on an unchanged box alters nothing
        // and leaves the flag alone.
        if (box->minimumWidth() < needed) {
            box->setMinimumWidth(needed);
            gLayoutChanged = true;
        }
    }
}

void FitButtons(QWidget* form)
{
    // The program dialog fits its buttons itself, between 110 and 320 pixels.
    if (IsAppDialog(form))
        return;
    const int scale = WindowScale();
    for (QPushButton* button : OwnWidgets<QPushButton>(form)) {
        const int needed = ButtonNeededWidth(button, scale);
        // Raises the minimum where the button's maximum has room for it. Otherwise the maximum
        // itself cuts off the caption, and both limits move to the needed width: a maximum of 80
        // with 95 needed gives a button fixed at 95.
        if (needed > 0 && button->minimumWidth() < needed && button->maximumWidth() >= needed) {
            button->setMinimumWidth(needed);
            gLayoutChanged = true;
        } else if (needed > 0 && button->maximumWidth() < needed) {
            button->setFixedWidth(needed);
            gLayoutChanged = true;
        }
    }
}

void FitWrappingLabels(QWidget* form)
{
    const int scale = WindowScale();
    const int high = ScaleTruncated(600, scale);
    for (QLabel* label : OwnWidgets<QLabel>(form)) {
        if (!label->wordWrap() || label->isHidden())
            continue;
        // An explicit minimum counts as the designed width; without one the label's current width
        // is used, which makes the result depend on when the rule runs.
        const int designed = label->minimumWidth() > 0 ? label->minimumWidth() : label->width();
        const int width = WrappingLabelWidth(designed, scale);
        // Also lowers a minimum above the upper limit. The chosen width then satisfies both tests,
        // so the next run leaves the label unchanged.
        if (label->minimumWidth() < width || label->minimumWidth() > high) {
            label->setMinimumWidth(width);
            gLayoutChanged = true;
        }
    }
}

void FitGrids(QWidget* form)
{
    for (QTableView* grid : OwnWidgets<QTableView>(form)) {
        const QHeaderView* header = grid->horizontalHeader();
        const int headerHeight = header && !header->isHidden() ? header->sizeHint().height() : 0;
        const int rows = 3 * grid->verticalHeader()->defaultSectionSize();
        // Room for three rows, the visible header and both frame edges: rows of 24, a header of 26
        // and a frame of 1 give 72 + 26 + 2 = 100. This replaces any other minimum height, larger
        // ones included.
        const int minimum = rows + headerHeight + 2 * grid->frameWidth();
        if (minimum > 0 && grid->minimumHeight() != minimum) {
            grid->setMinimumHeight(minimum);
            gLayoutChanged = true;
        }
    }
}

// Lets a memo take the free height of its page, unless a splitter or another elastic control there
// already does. A memo that already expands is skipped, so repeated fits do not report a change.
void StretchMemos(QWidget* form)
{
    if (IsAppDialog(form))
        return;
    QList<QWidget*> memos;
    for (QWidget* widget : OwnWidgets<QWidget>(form))
        if (IsMemo(widget) && !widget->isHidden())
            memos.append(widget);
    for (QWidget* memo : memos) {
        // The memo's page: the highest container below a tab page, or the window.
        QWidget* page = memo;
        // A tab widget keeps its pages in a QStackedWidget, so stopping there leaves "page" at the
        // tab page itself and keeps controls of other pages out of the search below.
        for (QWidget* w = memo->parentWidget(); w && w != form; w = w->parentWidget()) {
            if (qobject_cast<QStackedWidget*>(w))
                break;
            page = w;
        }
        bool filler = false;
        for (QWidget* widget : page->findChildren<QWidget*>()) {
            if (widget->isHidden() || IsMemo(widget) || widget->window() != form)
                continue;
            if (qobject_cast<QSplitter*>(widget) || (IsElasticControl(widget) && !IsMemo(widget->parentWidget()))) {
                filler = true;
                break;
            }
        }
        if (filler || memo->sizePolicy().verticalPolicy() == QSizePolicy::Expanding)
            continue;
        // A height limit would stop the memo from growing whatever its size policy says.
        if (memo->maximumHeight() < QWIDGETSIZE_MAX)
            SetDesignMaximumHeight(memo, QWIDGETSIZE_MAX);
        memo->setSizePolicy(memo->sizePolicy().horizontalPolicy(), QSizePolicy::Expanding);
        // A container with a Fixed or Maximum policy would not pass extra height down to the memo,
        // so the ones up to the window are loosened.
        for (QWidget* w = memo->parentWidget(); w && w != form; w = w->parentWidget()) {
            const QSizePolicy::Policy policy = w->sizePolicy().verticalPolicy();
            if (policy == QSizePolicy::Fixed || policy == QSizePolicy::Maximum)
                w->setSizePolicy(w->sizePolicy().horizontalPolicy(), QSizePolicy::Preferred);
        }
        gLayoutChanged = true;
    }
}

// Measures at the content's own preferred width, not the window's, after each tab page has been
// laid out. FitForm uses the result only when both dimensions are positive.
QSize ContentMinimum(QWidget* form)
{
    QLayout* layout = FindMainLayout(form);
    if (!layout)
        return {};
    layout->activate();
    const int width = layout->totalSizeHint().width();
    LayoutAllTabs(form);
    const QSize natural = NaturalSize(form, width);
    if (natural.width() <= 0 || natural.height() <= 0)
        return {};
    return natural;
}

// The height is judged at the window's present width, so the result must be taken anew after a
// resize. A 400 x 300 window whose content wants 450 x 280 gives (50, 0).
QSize LayoutOverflow(QWidget* form)
{
    if (!FindMainLayout(form))
        return {};
    const QSize natural = NaturalSize(form, form->width());
    return QSize(std::max(0, natural.width() - form->width()), std::max(0, natural.height() - form->height()));
}

// A page that has not been shown may still have an outdated layout, so each visible tab is made
// current for a moment and its layout activated. The selected tab is restored afterwards.
void LayoutAllTabs(QWidget* form)
{
    for (QTabWidget* tabs : OwnWidgets<QTabWidget>(form)) {
        if (tabs->count() < 2)
            continue;
        // Keeps the page switching from reaching handlers of the tab widget's signals, such as
        // code that loads data when a tab is selected.
        const QSignalBlocker blocker(tabs);
        const int current = tabs->currentIndex();
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->isTabVisible(i)) {
                tabs->setCurrentIndex(i);
                if (QWidget* page = tabs->widget(i); page && page->layout())
                    page->layout()->activate();
            }
        tabs->setCurrentIndex(current);
    }
}

// Counts the tabs that are not hidden, not the selected one. FitForm does not take its second-pass
// shortcut for such windows.
bool HasTabbedGroups(const QWidget* form)
{
    for (QTabWidget* tabs : OwnWidgets<QTabWidget>(form)) {
        int visible = 0;
        for (int i = 0; i < tabs->count(); ++i)
            visible += tabs->isTabVisible(i) ? 1 : 0;
        if (visible > 1)
            return true;
    }
    return false;
}

// Starts with size and scale, followed by one entry per widget, for example
// "400x300@100|True;10,10,80,24;Name". Label texts are included because a new text can change the
// needed height before any geometry changes.
QString LayoutSignature(const QWidget* form)
{
    QString signature = QStringLiteral("%1x%2@%3").arg(form->width()).arg(form->height()).arg(WindowScale());
    for (QWidget* widget : OwnWidgets<QWidget>(form)) {
        const QRect g = widget->geometry();
        signature += QStringLiteral("|%1;%2,%3,%4,%5")
                         .arg(widget->isVisibleTo(form) ? QStringLiteral("True") : QStringLiteral("False"))
                         .arg(g.left())
                         .arg(g.top())
                         .arg(g.width())
                         .arg(g.height());
        if (const auto* label = qobject_cast<const QLabel*>(widget))
            signature += u';' + label->text();
    }
    return signature;
}

// Memos and table views match too, since their Qt classes derive from QAbstractScrollArea.
bool IsElasticControl(const QWidget* control)
{
    return control && control->inherits("QAbstractScrollArea");
}

// A main window counts as elastic whatever it holds, so FitForm does not shrink its height to the
// content.
bool HasElasticContent(const QWidget* form)
{
    if (!form)
        return false;
    if (qobject_cast<const QMainWindow*>(form))
        return true;
    for (QWidget* widget : OwnWidgets<QWidget>(form))
        if (!widget->isHidden() && IsElasticControl(widget))
            return true;
    return false;
}

bool LayoutChanged() { return gLayoutChanged; }

// False for a null or never fitted window, and for one that is maximised, minimised or full
// screen. The stored signature alone is not enough: the work area may have changed or the content
// may have outgrown the window since.
bool IsFitCurrent(QWidget* form)
{
    TAppFormFitMarker* marker = FindFitMarker(form);
    if (!marker || marker->Signature.isEmpty() || form->windowState() != Qt::WindowNoState)
        return false;
    if (form->isWindow() && !WorkAreaOf(form).contains(form->frameGeometry()))
        return false;
    if (LayoutOverflow(form) != QSize(0, 0))
        return false;
    return LayoutSignature(form) == marker->Signature;
}

void FitForm(QWidget* form)
{
    if (!form)
        return;
    // Compared at the end to find out whether this fit changed the width.
    const int startWidth = form->width();
    gLayoutChanged = false;
    // The rules must run before anything is measured, because they change the minimum sizes and
    // policies from which the layout computes its hints.
    FitCheckBoxes(form);
    FitButtons(form);
    FitWrappingLabels(form);
    FitGrids(form);
    StretchMemos(form);
    if (!form->isWindow())
        return;
    // The size of such a window is not derived from its content, so only its limits and position
    // are adapted to the work area.
    if (form->isMaximized() || form->isFullScreen()) {
        KeepOnWorkArea(form);
        return;
    }
    if (form->isMinimized())
        return;
    if (gSecondPass && !gLayoutChanged && !HasTabbedGroups(form) && IsFitCurrent(form))
        return;
    EnsureFormIcon(form);
    if (!IsAppDialog(form))
        MakeSizeable(form);
    LayoutAllTabs(form);

    const QRect work = ClientWorkArea(form);
    const QSize overflow = LayoutOverflow(form);
    // Overflow is only added here, so this step does not shrink: a 500 x 300 client with content
    // of 620 x 280 becomes 620 x 300.
    const QSize wanted = form->size() + overflow;
    int w = std::min(work.width(), wanted.width());
    int h = std::min(work.height(), wanted.height());
    // The content does not fit on the monitor. The window is made resizable and its minimum
    // lowered, since a minimum larger than the work area would override the geometry set below.
    if (wanted.width() > work.width() || wanted.height() > work.height()) {
        MakeSizeable(form);
        form->setMinimumSize(std::min(form->minimumWidth(), work.width()), std::min(form->minimumHeight(), work.height()));
        if (form->maximumWidth() < QWIDGETSIZE_MAX)
            w = std::min(w, form->maximumWidth());
        if (form->maximumHeight() < QWIDGETSIZE_MAX)
            h = std::min(h, form->maximumHeight());
    }
    QRect bounds = form->geometry();
    const QPoint center = CenterOf(bounds);
    // Resizes around the centre, but keeps the position in a direction whose size stays the same.
    // With the centre at x = 350, a new width of 620 puts the left edge at 350 - 310 = 40.
    QRect target(w == bounds.width() ? bounds.left() : center.x() - w / 2,
                 h == bounds.height() ? bounds.top() : center.y() - h / 2, w, h);
    Clamp(target, work);
    if (target != bounds)
        form->setGeometry(target);

    TAppFormFitMarker* marker = FindFitMarker(form);
    // The first fit creates the marker, and from then on the watcher and GrowToContent take notice
    // of the window.
    if (!marker) {
        marker = new TAppFormFitMarker(form);
        marker->MinClient = form->size();
    }
    marker->Percent = FormScalePercent(form);

    // Measured again after the resize and at the preferred width, so it can ask for more than the
    // overflow above showed.
    const QSize content = ContentMinimum(form);
    if (content.width() > 0 && content.height() > 0) {
        marker->MinClient = content;
        if (form->width() < content.width() || form->height() < content.height()) {
            QRect grown(QPoint(), QSize(std::min(work.width(), std::max(form->width(), content.width())),
                                        std::min(work.height(), std::max(form->height(), content.height()))));
            grown = CenteredIn(CenterOf(form->geometry()), grown.size(), work);
            Clamp(grown, work);
            form->setGeometry(grown);
        }
    }
    // Spare height is removed only when no control could use it. Going from 400 to 300 moves the
    // top down by 50, which keeps the window's centre before the work area limit is applied.
    if (content.height() > 0 && content.height() < form->height() && !HasElasticContent(form)) {
        const int removed = form->height() - content.height();
        QRect shrunk = form->geometry();
        shrunk.setHeight(content.height());
        shrunk.moveTop(shrunk.top() + removed / 2);
        shrunk.moveTop(std::max(work.top(), std::min(shrunk.top(), work.top() + work.height() - shrunk.height())));
        form->setGeometry(shrunk);
    }
    // The content height above was valid for the preferred width. At the width the window really
    // got, text may wrap into more lines, so missing height is added here, half of it upwards.
    const QSize more = LayoutOverflow(form);
    if (more.height() > 0 && form->height() < work.height()) {
        QRect taller = form->geometry();
        const int height = std::min(work.height(), taller.height() + more.height());
        taller.moveTop(taller.top() - (height - taller.height()) / 2);
        taller.setHeight(height);
        Clamp(taller, work);
        form->setGeometry(taller);
    }
    // Must follow the last geometry change of this pass; an earlier signature would not match and
    // IsFitCurrent would ask for another fit.
    marker->Signature = LayoutSignature(form);

    // A new width changes how text wraps and the label widths read by FitWrappingLabels, so the
    // fit runs once more.
    if (form->width() != startWidth && !gSecondPass) {
        gSecondPass = true;
        try {
            FitForm(form);
        } catch (...) {
            // Left set, the flag would deny later fits of any window their second pass.
            gSecondPass = false;
            throw;
        }
        gSecondPass = false;
    }
}

void QueueFit(QWidget* form)
{
    if (!form)
        return;
    QPointer<QWidget> guard(form);
    // With the window as context the call is dropped when the window is destroyed. Whether a fit
    // is still needed is decided when the timer fires, not when it was queued.
    QTimer::singleShot(0, form, [guard] {
        if (guard && IsFormShowing(guard) && !IsFitCurrent(guard))
            FitForm(guard);
    });
}

bool GrowToContent(QWidget* form)
{
    if (!form || !form->isWindow() || form->windowState() != Qt::WindowNoState || IsAppDialog(form))
        return false;
    // The main window keeps the size the user gave it: its tabs and its
    // status bar fit themselves into it. Grown to its content's natural size
    // it would widen with every long result and every wider list.
    if (qobject_cast<QMainWindow*>(form))
        return false;
    TAppFormFitMarker* marker = FindFitMarker(form);
    if (!marker || !FindMainLayout(form))
        return false;
    const QSize content = NaturalSize(form, form->width());
    if (content == marker->GrownContent)
        return false;
    const QRect work = ClientWorkArea(form);
    // A direction is also settled when the window already fills the work area, as a refit could
    // not gain anything there.
    const bool widthFine = form->width() >= content.width() || form->width() >= work.width();
    const bool heightFine = form->height() >= content.height() || form->height() >= work.height();
    if (widthFine && heightFine)
        return false;
    FitForm(form);
    // Measured at the new width, so content that still does not fit is not refitted until its size
    // changes. The result true means that a fit ran, not that the window became larger.
    marker->GrownContent = NaturalSize(form, form->width());
    return true;
}

void GrowAllForms()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (auto it = windows.rbegin(); it != windows.rend(); ++it) {
        // Failures are contained per window, so one that cannot be fitted does not keep the others
        // from growing.
        try {
            if ((*it)->isVisible())
                GrowToContent(*it);
        } catch (...) {
        }
    }
}

QMargins FrameMarginsOf(const QWidget* form)
{
    if (!form || !form->isWindow() || form->windowFlags().testFlag(Qt::FramelessWindowHint))
        return {};
    const QRect frame = form->frameGeometry();
    const QRect client = form->geometry();
    // Uses the real frame once there is one: a frame starting at x = 92 around a client at x = 100
    // gives a left margin of 8.
    if (form->isVisible() && frame != client)
        return QMargins(std::max(0, client.left() - frame.left()), std::max(0, client.top() - frame.top()),
                        std::max(0, frame.right() - client.right()), std::max(0, frame.bottom() - client.bottom()));
    // Platforms without a window manager draw no frame at all.
    const QString platform = QGuiApplication::platformName();
    if (platform == QLatin1String("offscreen") || platform == QLatin1String("minimal"))
        return {};
    // The window manager frames a window only after it is shown: until then
    // a title bar and thin borders are expected.
    return EstimatedFrameMargins;
}

// A 1920 x 1040 work area at (0, 0) with the estimated margins gives a client area of 1904 x 1000
// at (8, 32). Each dimension stays at least 1, even when the frame is larger than the area.
QRect ClientAreaFor(const QRect& work, const QMargins& frame)
{
    const QRect area = work.marginsRemoved(frame);
    return QRect(area.topLeft(), QSize(std::max(1, area.width()), std::max(1, area.height())));
}

// Shrinks first and then moves, unlike Clamp. In a 1000 x 800 area at (0, 0), a 300 x 900
// rectangle at (900, 100) becomes 300 x 800 at (700, 0).
QRect FitRectInto(const QRect& rect, const QRect& area)
{
    const int width = std::min(rect.width(), area.width());
    const int height = std::min(rect.height(), area.height());
    const int left = std::max(area.left(), std::min(rect.left(), area.left() + area.width() - width));
    const int top = std::max(area.top(), std::min(rect.top(), area.top() + area.height() - height));
    return QRect(left, top, width, height);
}

void KeepOnWorkArea(QWidget* form)
{
    if (!form || !form->isWindow())
        return;
    const QRect work = ClientWorkArea(form);
    // Lowered before the geometry is set, because Qt does not make a widget smaller than its
    // minimum size.
    form->setMinimumSize(std::min(form->minimumWidth(), work.width()), std::min(form->minimumHeight(), work.height()));
    if (form->isMaximized() && form->isVisible())
        return;  // the window manager keeps a maximised window on its monitor
    const QRect bounds = form->geometry();
    const QRect fitted = FitRectInto(bounds, work);
    if (fitted != bounds)
        form->setGeometry(fitted);
}

void MakeSizeable(QWidget* form)
{
    if (!form || !form->isWindow())
        return;
    // With SetFixedSize the layout itself holds the window at its size hint, so this constraint
    // has to go before a size of our own can last.
    if (QLayout* layout = form->layout(); layout && layout->sizeConstraint() == QLayout::SetFixedSize)
        layout->setSizeConstraint(QLayout::SetDefaultConstraint);
    // Equal limits mean a fixed size. Only the maximum is lifted; the minimum still protects the
    // content.
    if (form->maximumSize() == form->minimumSize())
        form->setMaximumSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX);
}

void EnsureFormIcon(QWidget* form)
{
    if (form && form->isWindow() && form->windowIcon().isNull() && !QApplication::windowIcon().isNull())
        form->setWindowIcon(QApplication::windowIcon());
}

// Tests the same two signs of a fixed size that MakeSizeable removes. One direction with differing
// limits is enough to count as sizeable.
bool IsSizeableForm(const QWidget* form)
{
    if (!form)
        return false;
    if (const QLayout* layout = form->layout(); layout && layout->sizeConstraint() == QLayout::SetFixedSize)
        return false;
    return form->minimumSize() != form->maximumSize();
}

// Compares the class name, with or without a namespace, so the dialog's header is not needed here.
// A subclass with its own Q_OBJECT has another name and does not match.
bool IsAppDialog(const QWidget* form)
{
    if (!form)
        return false;
    const QString name = QString::fromLatin1(form->metaObject()->className());
    return name == QLatin1String("TfrmAppDialog") || name.endsWith(QLatin1String("::TfrmAppDialog"));
}

// A visible widget embedded in another window does not count. The const_cast serves only the
// lookup in the list.
bool IsFormShowing(const QWidget* form)
{
    return form && form->isVisible() && QApplication::topLevelWidgets().contains(const_cast<QWidget*>(form));
}

QSize MinWindowSizeOf(const QWidget* form)
{
    const TAppFormFitMarker* marker = FindFitMarker(form);
    if (!marker)
        return {};
    return marker->MinClient + FrameExtra(form);
}

void InitializeFormFit()
{
    static bool initialized = false;
    // Without an application object nothing is installed and the flag stays clear, so a later call
    // can still succeed.
    if (initialized || !QCoreApplication::instance())
        return;
    initialized = true;
    // The header is applied before the fit so that the measurement includes it. The queued fit
    // checks again once pending events are handled and does nothing if the window is still
    // current.
    OnFormScaled = [](QWidget* form) {
        ApplyFormHeader(form);
        if (!IsFitCurrent(form))
            FitForm(form);
        QueueFit(form);
    };
    // The application owns the watcher, which therefore lives as long as the events it filters.
    QCoreApplication::instance()->installEventFilter(new TAppFormFitWatcher(QCoreApplication::instance()));
}

} // namespace vendaro
