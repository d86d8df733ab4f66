#pragma once
// A pool of heavy code-built windows (the invoice editor, the invoice line
// window) kept alive after use and handed out again, so that the next opening
// only refills the window instead of building it. The owner decides which
// windows go in and resets a window it takes out. A change of the window scale
// or of the theme makes every kept window stale: it is freed instead of reused.
//
//     QWidget* form = pool->Acquire([](QWidget* w) { return IsSuitable(w); });
//     if (!form) { form = new TfrmX(); pool->Adopt(form); }
//     ... use it ...
//     pool->Release(form, true);
#include "base/Exceptions.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <functional>

class QDialog;
class QWidget;

namespace vendaro {

// A window asked to do what its present state does not allow (a pooled window
// of another mode, or one still open).
VENDARO_EXCEPTION(EInvalidOperation, Exception);

struct TAppPooledForm {
    QWidget* Form = nullptr;
    int Generation = 0;
};

class TAppFormPool : public QObject {
    Q_OBJECT
public:
    using TAccept = std::function<bool(QWidget*)>;

    // A capacity below 1 keeps one window.
    explicit TAppFormPool(QObject* owner, int capacity);
    ~TAppFormPool() override;

    int Capacity() const { return FCapacity; }
    int ReuseCount() const { return FReuseCount; }
    int Generation() const { return FGeneration; }
    int IdleCount();
    int BusyCount() const { return int(FBusy.size()); }

    // An idle window the test accepts (any when it is empty), or nullptr.
    QWidget* Acquire(const TAccept& accept = {});
    // Records a window the caller built as handed out in this generation.
    void Adopt(QWidget* form);
    // Takes a window back: kept idle (after CleanUp) or freed.
    void Release(QWidget* form, bool keep);
    bool Contains(QWidget* form);
    // Raises the generation and frees every idle window.
    void Invalidate();

    // Resets what a window should not carry into its next use: saved grid
    // layouts, find texts, the focus, the first tab of every tabbed group.
    static void CleanUp(QWidget* form);

private:
    void DropStale();
    void Watch(QWidget* form);
    void Unwatch(QWidget* form);
    void FormDestroyed(QObject* object);
    void ScaleOrThemeChanged();
    int IdleIndexOf(const QWidget* form) const;

    QList<TAppPooledForm> FIdle;
    QHash<QWidget*, int> FBusy;
    int FCapacity = 1;
    int FGeneration = 0;
    int FReuseCount = 0;
};

// Runs a pooled window modally, then `collect` reads its result, and `release`
// gives it back: keep true after a normal end, false (and the exception passed
// on) when showing failed. The modal result.
int RunPooledModal(QDialog& form, const std::function<void()>& collect, const std::function<void(bool keep)>& release);

} // namespace vendaro
