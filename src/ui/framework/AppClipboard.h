#pragma once
// Text to the clipboard with a short retry while another program holds it,
// and the copy of any plain label's text by a double click.
#include "base/Exceptions.h"

#include <QObject>
#include <QPoint>
#include <QString>
#include <functional>

class QLabel;
class QTimer;
class QWidget;

namespace vendaro {

// The clipboard stayed busy for the whole retry time.
VENDARO_EXCEPTION(EAppClipboardBusy, Exception);
// One attempt found the clipboard held by another program; it is retried.
VENDARO_EXCEPTION(EAppClipboardOpenError, Exception);

struct TAppClipboard {
    static constexpr int BusyTimeoutMs = 1000;

    // Puts the text on the clipboard as plain text, retrying while it is busy;
    // false when it stayed busy for the whole timeout.
    static bool TrySetText(const QString& text);
    // As TrySetText; raises EAppClipboardBusy when that gives false.
    static void SetText(const QString& text);
    // Runs a clipboard operation: an EAppClipboardOpenError is retried after
    // waits of 10, 20, 40, 80 and then 100 ms until the timeout has been
    // waited; any other error passes on at once.
    static bool RunWithRetry(const std::function<void()>& operation);

    // Seams: the wait between attempts and the attempt that writes the text.
    using TSleeper = std::function<void(int milliseconds)>;
    using TWriter = std::function<void(const QString& text)>;
    static void SetSleeper(TSleeper sleeper);  // empty: a real wait
    static void SetWriter(TWriter writer);     // empty: the system clipboard
};

// The text a double click on the control copies: the trimmed text of a plain
// label that has not opted out; false when there is nothing to copy.
bool LabelCopyText(const QWidget* control, QString& text);
// Copies the label's text and confirms it with a hint at the mouse pointer.
bool CopyLabelText(QWidget* control);
// A label with its own double-click behaviour opts out of the copy.
void SetLabelCopyEnabled(QLabel* label, bool enabled);

// The program-wide double-click watcher and its confirmation hint.
class TAppLabelCopyEvents : public QObject {
    Q_OBJECT
public:
    TAppLabelCopyEvents();
    ~TAppLabelCopyEvents() override;
    // Shows the hint 12 px right of and 16 px below the point for 1500 ms.
    void ShowHint(const QPoint& point, const QString& text);
    // Hides the hint (the timer does it 1500 ms after it was shown).
    void HideHint();
    QLabel* Hint() const { return FHint; }
    QTimer* Timer() const { return FTimer; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QLabel* FHint = nullptr;
    QTimer* FTimer = nullptr;
};

// Starts the label copy once (the program-wide window set-up calls it).
void EnableLabelCopy();
TAppLabelCopyEvents* LabelCopyEvents();  // null until enabled

} // namespace vendaro
