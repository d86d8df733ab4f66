/*
 * Puts text on the clipboard, retrying in short waits while the write is refused as busy, and
 * copies a label's text when it is double-clicked. A double click reaches the application-wide
 * event filter, LabelCopyText decides whether there is text to take, TrySetText sends it through
 * RunWithRetry to the writer, and a hint by the mouse tells the outcome. The sleeper, the writer
 * and the filter object are function-local statics shared by the callers without a lock. Until
 * EnableLabelCopy has created the filter object, CopyLabelText still copies but shows no hint.
 */
#include "ui/framework/AppClipboard.h"

#include <QApplication>
#include <QClipboard>
#include <QCursor>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QThread>
#include <QTextDocumentFragment>
#include <QTimer>

#include <algorithm>

namespace vendaro {

namespace {

const QString BusyText = QStringLiteral("Schowek jest zajęty przez inny program - spróbuj ponownie za chwilę.");
// Set on labels that opted out; a label without the property can be copied.
const char* const NoCopyProperty = "_appNoLabelCopy";

TAppClipboard::TSleeper& Sleeper()
{
    static TAppClipboard::TSleeper sleeper;
    return sleeper;
}

TAppClipboard::TWriter& Writer()
{
    static TAppClipboard::TWriter writer;
    return writer;
}

// The system clipboard: the text must be there afterwards, or another
// program kept it.
void WriteSystemClipboard(const QString& text)
{
    QClipboard* clipboard = QGuiApplication::clipboard();
    if (!clipboard)
        throw EAppClipboardOpenError(BusyText);
    clipboard->setText(text, QClipboard::Clipboard);
    // QClipboard::setText reports no failure, so reading the text back is how a refused write is
    // noticed.
    if (clipboard->text(QClipboard::Clipboard) != text)
        throw EAppClipboardOpenError(BusyText);
}

TAppLabelCopyEvents*& Instance()
{
    static TAppLabelCopyEvents* instance = nullptr;
    return instance;
}

} // namespace

// The operation may run many times, so it must bear repeating. The waits are 10, 20, 40, 80, eight
// times 100 and a last 50 ms, 1000 in all, and one more attempt follows the last wait before false
// is returned.
bool TAppClipboard::RunWithRetry(const std::function<void()>& operation)
{
    int delay = 10;
    int elapsed = 0;
    for (;;) {
        try {
            operation();
            return true;
        } catch (const EAppClipboardOpenError&) {
        }
        if (elapsed >= BusyTimeoutMs)
            return false;
        // Cuts the last wait to what is left: after 950 ms the delay is 100 but only 50 is waited.
        const int wait = std::max(1, std::min(delay, BusyTimeoutMs - elapsed));
        if (const TSleeper sleeper = Sleeper())
            sleeper(wait);
        else
            QThread::msleep(static_cast<unsigned long>(wait));
        // Counts the waits asked for, not the time the attempts themselves take.
        elapsed += wait;
        delay = std::min(delay * 2, 100);
    }
}

bool TAppClipboard::TrySetText(const QString& text)
{
    return RunWithRetry([&text] {
        if (const TWriter writer = Writer())
            writer(text);
        else
            WriteSystemClipboard(text);
    });
}

void TAppClipboard::SetText(const QString& text)
{
    if (!TrySetText(text))
        throw EAppClipboardBusy(BusyText);
}

void TAppClipboard::SetSleeper(TSleeper sleeper) { Sleeper() = std::move(sleeper); }
void TAppClipboard::SetWriter(TWriter writer) { Writer() = std::move(writer); }

// On false the text is left empty. A label that is a window of its own, such as the hint, is
// refused.
bool LabelCopyText(const QWidget* control, QString& text)
{
    text.clear();
    const auto* label = qobject_cast<const QLabel*>(control);
    if (!label || label->isWindow() || label->property(NoCopyProperty).toBool())
        return false;
    text = label->text().trimmed();
    // With AutoText the same guess as the label's own decides whether the text is markup:
    // "<b>Suma</b>" gives "Suma", while a PlainText label gives the tags as they stand.
    if (label->textFormat() == Qt::RichText || (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text))) {
        text = QTextDocumentFragment::fromHtml(text).toPlainText().trimmed();
    }
    return !text.isEmpty();
}

bool CopyLabelText(QWidget* control)
{
    QString text;
    if (!LabelCopyText(control, text))
        return false;
    const bool copied = TAppClipboard::TrySetText(text);
    if (TAppLabelCopyEvents* events = LabelCopyEvents())
        events->ShowHint(QCursor::pos(), copied ? QStringLiteral("Skopiowano do schowka") : BusyText);
    return copied;
}

void SetLabelCopyEnabled(QLabel* label, bool enabled)
{
    // An invalid QVariant removes the dynamic property, which brings back the default.
    if (label)
        label->setProperty(NoCopyProperty, enabled ? QVariant() : QVariant(true));
}

TAppLabelCopyEvents::TAppLabelCopyEvents()
{
    FTimer = new QTimer(this);
    FTimer->setInterval(1500);
    FTimer->setSingleShot(true);
    connect(FTimer, &QTimer::timeout, this, &TAppLabelCopyEvents::HideHint);
    // A filter on the application object sees the events of its thread's widgets. Without an
    // application object at this moment the filter is not installed, and nothing later makes up
    // for it.
    if (QCoreApplication::instance())
        QCoreApplication::instance()->installEventFilter(this);
}

// The hint has no parent widget, so it is deleted here; the timer is a child of this object.
TAppLabelCopyEvents::~TAppLabelCopyEvents() { delete FHint; }

void TAppLabelCopyEvents::HideHint()
{
    FTimer->stop();
    if (FHint)
        FHint->hide();
}

void TAppLabelCopyEvents::ShowHint(const QPoint& point, const QString& text)
{
    if (!FHint) {
        FHint = new QLabel(nullptr, Qt::ToolTip | Qt::FramelessWindowHint);
        FHint->setObjectName(QStringLiteral("AppLabelCopyHint"));
        FHint->setForegroundRole(QPalette::ToolTipText);
        FHint->setBackgroundRole(QPalette::ToolTipBase);
        FHint->setAutoFillBackground(true);
        FHint->setFrameShape(QFrame::Box);
        FHint->setMargin(3);
        SetLabelCopyEnabled(FHint, false);
    }
    FHint->setText(text);
    FHint->adjustSize();
    QScreen* screen = QGuiApplication::screenAt(point);
    const int limit = screen ? screen->geometry().width() : 1024;
    if (FHint->width() > limit) {
        FHint->setWordWrap(true);
        FHint->setFixedWidth(limit);
        FHint->adjustSize();
    }
    FHint->move(point + QPoint(12, 16));
    FHint->show();
    // Restarting gives a new text its full 1500 ms even when an earlier hint is still showing.
    FTimer->stop();
    FTimer->start();
}

bool TAppLabelCopyEvents::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick && watched->isWidgetType()) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton && qobject_cast<QLabel*>(watched)) {
            // An exception must not travel through Qt's event delivery, so a failed copy ends
            // here.
            try {
                CopyLabelText(static_cast<QWidget*>(watched));
            } catch (...) {
            }
        }
    }
    // The event is never consumed: the label and its parents still get their double click.
    return false;
}

void EnableLabelCopy()
{
    if (!Instance())
        Instance() = new TAppLabelCopyEvents;
}

TAppLabelCopyEvents* LabelCopyEvents() { return Instance(); }

} // namespace vendaro
