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
    QWidget* container = panel ? panel->parentWidget() : nullptr;
    return container ? qobject_cast<QHBoxLayout*>(container->layout()) : nullptr;
}

QRect TextRect(const QLabel* label)
{
    return label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(), -label->margin());
}

} // namespace

// --- panel -------------------------------------------------------------------

TAppStatusPanel::TAppStatusPanel(const QString& text, QWidget* parent) : QLabel(text, parent)
{
    setTextFormat(Qt::PlainText);
}

void TAppStatusPanel::setVisible(bool visible)
{
    QLabel::setVisible(visible);
    if (FSeparator)
        FSeparator->setVisible(visible);
}

bool TAppStatusPanel::IsElided() const
{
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
    const QString shown = fontMetrics().elidedText(text(), Qt::ElideRight, rect.width());
    style()->drawItemText(&painter, rect, int(alignment()), palette(), isEnabled(), shown, foregroundRole());
}

bool TAppStatusPanel::event(QEvent* event)
{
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
    addPermanentWidget(FContainer, 1);
}

QLabel* TAppStatusBar::AddPanel(const QString& text)
{
    QFrame* line = nullptr;
    if (!FPanels.isEmpty()) {
        line = new QFrame(FContainer);
        line->setFrameShape(QFrame::VLine);
        line->setFrameShadow(QFrame::Sunken);
        FLayout->addWidget(line);
    }
    auto* panel = new TAppStatusPanel(text, FContainer);
    panel->SetSeparator(line);
    panel->setObjectName(QStringLiteral("AppStatusPanel%1").arg(FPanels.size() + 1));
    panel->setContentsMargins(6, 0, 6, 0);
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
    panel->setMaximumWidth(QWIDGETSIZE_MAX);
    SetDesignMinimumWidth(panel, minimumWidth);
    panel->setSizePolicy(QSizePolicy::Expanding, panel->sizePolicy().verticalPolicy());
    if (QHBoxLayout* layout = PanelLayoutOf(panel))
        layout->setStretchFactor(panel, std::max(1, width));
}

void LayoutMainStatusBar(TAppStatusBar* bar)
{
    if (!bar)
        return;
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

void SetStatusPanelText(QLabel* panel, const QString& text)
{
    if (!panel)
        return;
    panel->setText(text);
    panel->setVisible(!text.isEmpty());
}

} // namespace vendaro
