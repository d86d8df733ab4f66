/*
 * Builds a status bar out of labels set side by side in one container, and gives those labels
 * their text, colour and width. AddPanel makes the labels; the free functions find the layout
 * again through a label's parent, so they work on a bare QLabel. The stretch factor says what kind
 * a panel is: 0 means fixed, anything above shares the free width. GiveStatusPanelRoom goes by
 * that factor and moves space by setting maximum widths, so panels have to be made fixed or
 * flexible before it is called.
 */
#include "ui/framework/AppStatusBar.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppTheme.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFrame>
#include <QHelpEvent>
#include <QLabel>
#include <QPainter>
#include <QStyle>
#include <QToolTip>

namespace vendaro {

namespace {

QHBoxLayout* PanelLayoutOf(const QLabel* panel)
{
    // Null for a null or parentless panel and for one in another kind of layout; callers then
    // leave the stretch factor alone.
    QWidget* container = panel ? panel->parentWidget() : nullptr;
    return container ? qobject_cast<QHBoxLayout*>(container->layout()) : nullptr;
}

QRect TextRect(const QLabel* label)
{
    // QLabel's margin() comes on top of the contents margins, so both are taken off: a panel 100
    // wide with contents margins of 6 and no margin() leaves 88 for text.
    return label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
}

} // namespace

// --- panel -------------------------------------------------------------------

TAppStatusPanel::TAppStatusPanel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    // Markup must not be interpreted, because IsElided measures and paintEvent draws the raw
    // characters.
    setTextFormat(Qt::PlainText);
}

void TAppStatusPanel::setVisible(bool visible)
{
    // show() and hide() come through this virtual too, so the line follows them as well. The first
    // panel of a bar has no line, hence the null check.
    QLabel::setVisible(visible);
    if (FSeparator)
        FSeparator->setVisible(visible);
}

bool TAppStatusPanel::IsElided() const
{
    // Measured as one line; a text exactly as wide as the room still counts as fitting.
    return fontMetrics().horizontalAdvance(text()) > TextRect(this).width();
}

void TAppStatusPanel::paintEvent(QPaintEvent* event)
{
    if (!IsElided()) {
        QLabel::paintEvent(event);
        return;
    }
    QPainter painter(this);
    const QRect rect = TextRect(this);
    // Only the drawn string is shortened; text() keeps the whole, which the hint and
    // GiveStatusPanelRoom rely on.
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, rect.width());
    style()->drawItemText(&painter, rect, int(alignment()), palette(), isEnabled(), shown, foregroundRole());
}

bool TAppStatusPanel::event(QEvent* event)
{
    // A hint set on the panel wins over the cut text; that case and a fitting text go on to
    // QLabel.
    if (event->type() == QEvent::ToolTip && toolTip().isEmpty() && IsElided()) {
        QToolTip::showText(static_cast<QHelpEvent*>(event)->globalPos(), text(), this);
        return true;
    }
    return QLabel::event(event);
}

// --- bar ---------------------------------------------------------------------

TAppStatusBar::TAppStatusBar(QWidget* parent) : QStatusBar(parent)
{
    FContainer = new QWidget(this);
    FContainer->setObjectName(QStringLiteral("AppStatusPanels"));
    FLayout = new QHBoxLayout(FContainer);
    FLayout->setContentsMargins(0, 0, 0, 0);
    FLayout->setSpacing(0);
    // The panels never widen the window they stand in (a panel added later,
    // such as the active tab's, would): in a window narrower than their
    // least widths the last of them is cut off instead.
    FContainer->setMinimumWidth(1);
    // The stretch of 1 gives the container the bar's spare width, which the panels then share by
    // their own factors.
    addPermanentWidget(FContainer, 1);
}

QLabel* TAppStatusBar::AddPanel(const QString& text)
{
    QFrame* line = nullptr;
    // Only a panel with a neighbour on its left gets a line, so layout positions are not panel
    // indexes: Panel(2) is layout item 4.
    if (!FPanels.isEmpty()) {
        line = new QFrame(FContainer);
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        FLayout->addWidget(line);
    }
    auto* panel = new TAppStatusPanel(text, FContainer);
    panel->SetSeparator(line);
    // Object names count from 1 while Panel() counts from 0, so Panel(0) is "AppStatusPanel1".
    panel->setObjectName(QStringLiteral("AppStatusPanel%1").arg(FPanels.size() + 1));
    panel->setContentsMargins(6, 0, 6, 0);
    // Lets the layout squeeze the label below the width of its text; paintEvent then shortens what
    // is drawn.
    panel->setMinimumWidth(1);
    FLayout->addWidget(panel, 1);
    FPanels.append(panel);
    return panel;
}

void SetStatusPanelHint(QLabel* panel, const QString& hint)
{
    if (panel)
        panel->setToolTip(hint);
}

QString StatusPanelHint(const QLabel* panel) { return panel ? panel->toolTip() : QString(); }

void SetStatusPanelWarning(QLabel* panel, bool warning)
{
    if (!panel)
        return;
    // The reset comes first so that an earlier warning colour goes away when warning is false. It
    // also drops any other palette or font given to this panel. The colour is fixed at the call,
    // so a panel in warning needs a new call after the theme changes.
    panel->setPalette(QPalette());
    panel->setFont(QFont());
    if (warning)
        SetTextColor(panel, ThemeWarningColor());
}

void SetStatusPanelFixed(QLabel* panel, int width)
{
    if (!panel)
        return;
    SetDesignFixedWidth(panel, width);
    if (QHBoxLayout* layout = PanelLayoutOf(panel))
        layout->setStretchFactor(panel, 0);
}

void SetStatusPanelFlexible(QLabel* panel, int width, int minimumWidth)
{
    if (!panel)
        return;
    // Lifts a maximum left by GiveStatusPanelRoom, which would otherwise keep the panel from
    // growing.
    panel->setMaximumWidth(QWIDGETSIZE_MAX);
    SetDesignMinimumWidth(panel, minimumWidth);
    panel->setSizePolicy(QSizePolicy::Expanding, panel->sizePolicy().verticalPolicy());
    // At least 1, since 0 would mark the panel as fixed. Only the ratio counts, so the factor
    // needs no scaling: 200 and 560 split 1520 free pixels into 400 and 1120.
    if (QHBoxLayout* layout = PanelLayoutOf(panel))
        layout->setStretchFactor(panel, std::max(1, width));
}

void LayoutMainStatusBar(TAppStatusBar* bar)
{
    if (!bar)
        return;
    // Panel() gives null past the end of the list, so a bar with fewer panels is laid out as far
    // as it goes.
    if (QLabel* panel = bar->Panel(0))
        SetStatusPanelFixed(panel, 280);
    if (QLabel* panel = bar->Panel(1))
        SetStatusPanelFlexible(panel, 200, 120);
    if (QLabel* panel = bar->Panel(2))
        SetStatusPanelFixed(panel, 140);
    if (QLabel* panel = bar->Panel(3))
        SetStatusPanelFlexible(panel, 560, 240);
}

void LayoutTabStatusPanel(QLabel* panel) { SetStatusPanelFlexible(panel, 240, 120); }

bool GiveStatusPanelRoom(TAppStatusBar* bar, QLabel* panel)
{
    QHBoxLayout* layout = bar ? bar->PanelLayout() : nullptr;
    QWidget* container = layout ? layout->parentWidget() : nullptr;
    if (!container || !panel || container->width() <= 0)
        return true; // not laid out yet: nothing is known to be cut
    // The room of the panels: the bar's width less the fixed panels and the
    // lines between the shown ones.
    int room = container->contentsRect().width();
    int othersLeast = 0;
    QList<QLabel*> others;
    for (int i = 0; i < layout->count(); ++i) {
        QWidget* item = layout->itemAt(i)->widget();
        // A panel hidden through setVisible has hidden its line too, so neither takes room here.
        // The line of the panel in question is still counted.
        if (!item || item->isHidden() || item == panel)
            continue;
        const int stretch = layout->stretch(i);
        auto* label = qobject_cast<QLabel*>(item);
        if (!label || stretch == 0) {
            // A fixed panel has its width; a line just shown has none yet:
            // its hint stands for it.
            room -= label ? std::max(item->width(), item->minimumWidth())
                          : std::max(item->width(), item->sizeHint().width());
            continue;
        }
        others.append(label);
        othersLeast += label->minimumWidth();
    }
    const QString text = panel->isHidden() ? QString() : panel->text();
    const QMargins margins = panel->contentsMargins();
    // A text 150 wide with contents margins of 6 and 6 and no margin() needs 150 + 12 + 0 + 2 =
    // 164.
    const int needed = text.isEmpty() ? 0
                                      : panel->fontMetrics().horizontalAdvance(text) + margins.left() + margins.right() +
                                            2 * panel->margin() + 2;
    // The others share what the text leaves by their stretch, each at least
    // its least width (what that takes the rest do without).
    if (needed == 0) {
        for (QLabel* other : others)
            other->setMaximumWidth(QWIDGETSIZE_MAX);
    } else {
        int left = std::max(0, room - needed);
        QList<QLabel*> sharing = others;
        // A panel whose share is below its least width is pinned there and leaves the list, then
        // the rest is shared anew. With 400 left, stretches 200 and 560 and least widths 120 and
        // 240, the first would get 105 and is pinned at 120; the second then gets 280. A pass that
        // pins nothing sets the final caps and ends the loop; any other pass shortens the list.
        for (bool pinned = true; pinned && !sharing.isEmpty();) {
            pinned = false;
            int sum = 0;
            for (QLabel* other : sharing)
                sum += layout->stretch(layout->indexOf(other));
            // The product is taken in 64 bits so that width times stretch cannot overflow before
            // the division.
            for (QLabel* other : sharing)
                if (sum > 0 && qint64(left) * layout->stretch(layout->indexOf(other)) / sum < other->minimumWidth()) {
                    other->setMaximumWidth(other->minimumWidth());
                    left = std::max(0, left - other->minimumWidth());
                    sharing.removeOne(other);
                    pinned = true;
                    // The list being walked has just changed, so this walk must stop and the sum
                    // be taken again.
                    break;
                }
            // The division rounds down, so the caps together never exceed what is left.
            if (!pinned)
                for (QLabel* other : sharing)
                    other->setMaximumWidth(
                        sum > 0 ? int(qint64(left) * layout->stretch(layout->indexOf(other)) / sum) : 0);
        }
    }
    // Judged with the others at their least widths: in a room of 600 with least widths 120 and
    // 240, a text needing 300 does not fit the remaining 240.
    return needed <= room - othersLeast;
}

void SetStatusPanelText(QLabel* panel, const QString& text)
{
    if (!panel)
        return;
    panel->setText(text);
    // The caps on the other panels do not move here; they follow at the next GiveStatusPanelRoom
    // call.
    panel->setVisible(!text.isEmpty());
}

} // namespace vendaro
