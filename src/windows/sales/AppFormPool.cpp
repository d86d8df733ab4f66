/*
 * Moves windows between two containers: FBusy holds those handed out, FIdle those waiting for
 * reuse. Acquire takes a window from FIdle to FBusy, and Release puts it back or deletes it. Each
 * entry carries the generation it was recorded in, and a scale or theme change raises FGeneration.
 * DropStale then frees idle windows of older generations at once, while a busy one is left alone
 * until Release sees its old number. The destroyed signal removes windows that somebody else
 * deletes.
 */
#include "windows/sales/AppFormPool.h"

#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppTheme.h"
#include "ui/framework/AppWindowState.h"
#include "ui/grid/AppGridLayout.h"
#include "ui/grid/AppGridTable.h"

#include <QDialog>
#include <QTabWidget>
#include <QTableView>
#include <QWidget>

namespace vendaro {

TAppFormPool::TAppFormPool(QObject* owner, int capacity) : QObject(owner), FCapacity(capacity < 1 ? 1 : capacity)
{
    AddWindowScaleListener(this, &TAppFormPool::ScaleOrThemeChanged);
    AddThemeListener(this, &TAppFormPool::ScaleOrThemeChanged);
}

// Idle windows are deleted with the pool. Busy ones are only unwatched, because they are still in
// use by whoever took them.
TAppFormPool::~TAppFormPool()
{
    RemoveWindowScaleListener(this, &TAppFormPool::ScaleOrThemeChanged);
    RemoveThemeListener(this, &TAppFormPool::ScaleOrThemeChanged);
    // The member list is emptied before the first delete, so nothing that runs during a window's
    // destruction can find a dead entry in it.
    const QList<TAppPooledForm> idle = FIdle;
    FIdle.clear();
    for (const TAppPooledForm& item : idle) {
        Unwatch(item.Form);
        delete item.Form;
    }
    for (auto it = FBusy.cbegin(); it != FBusy.cend(); ++it)
        Unwatch(it.key());
    FBusy.clear();
}

void TAppFormPool::ScaleOrThemeChanged() { Invalidate(); }

void TAppFormPool::Watch(QWidget* form)
{
    // Adopt and each keeping Release call this for the same window. The unique connection keeps
    // FormDestroyed from being connected several times.
    connect(form, &QObject::destroyed, this, &TAppFormPool::FormDestroyed, Qt::UniqueConnection);
}

void TAppFormPool::Unwatch(QWidget* form)
{
    if (form)
        disconnect(form, &QObject::destroyed, this, &TAppFormPool::FormDestroyed);
}

void TAppFormPool::FormDestroyed(QObject* object)
{
    // The window is half gone: compare addresses only.
    for (int i = int(FIdle.size()) - 1; i >= 0; --i)
        if (static_cast<QObject*>(FIdle[i].Form) == object)
            FIdle.removeAt(i);
    for (auto it = FBusy.begin(); it != FBusy.end();) {
        if (static_cast<QObject*>(it.key()) == object)
            it = FBusy.erase(it);
        else
            ++it;
    }
}

int TAppFormPool::IdleIndexOf(const QWidget* form) const
{
    for (int i = 0; i < int(FIdle.size()); ++i)
        if (FIdle[i].Form == form)
            return i;
    return -1;
}

void TAppFormPool::DropStale()
{
    // Runs from the back so that removeAt does not shift entries still to be checked. The entry
    // and the signal go before the delete, so FormDestroyed is not called for this window.
    for (int i = int(FIdle.size()) - 1; i >= 0; --i) {
        if (FIdle[i].Generation == FGeneration)
            continue;
        QWidget* form = FIdle[i].Form;
        FIdle.removeAt(i);
        Unwatch(form);
        delete form;
    }
}

// Not a plain getter: stale windows are freed first, so the count covers only reusable ones.
int TAppFormPool::IdleCount()
{
    DropStale();
    return int(FIdle.size());
}

QWidget* TAppFormPool::Acquire(const TAccept& accept)
{
    DropStale();
    // Ctrl+Shift opens a window with its saved state reset: that needs a fresh one.
    if (CtrlShiftHeld()) {
        // This also ages the windows still in use, so they will be freed on release.
        Invalidate();
        return nullptr;
    }
    // Release appends, so going from the back offers the most recently returned window first.
    for (int i = int(FIdle.size()) - 1; i >= 0; --i) {
        QWidget* form = FIdle[i].Form;
        if (!form || form->isVisible())
            continue;
        if (accept && !accept(form))
            continue;
        FIdle.removeAt(i);
        FBusy.insert(form, FGeneration);
        SetWindowScaleExcluded(form, false);
        ++FReuseCount;
        return form;
    }
    return nullptr;
}

void TAppFormPool::Adopt(QWidget* form)
{
    if (!form)
        return;
    DropStale();
    FBusy.insert(form, FGeneration);
    Watch(form);
}

void TAppFormPool::Release(QWidget* form, bool keep)
{
    if (!form)
        return;
    DropStale();
    const auto busy = FBusy.constFind(form);
    const bool handedOut = busy != FBusy.cend();
    // Generations start at 0 and only rise, so -1 matches none. A window the pool never handed out
    // is therefore deleted even when keep is true.
    const int generation = handedOut ? busy.value() : -1;
    if (handedOut)
        FBusy.remove(form);
    // For example, a window taken in generation 3 and returned after a theme change meets
    // generation 4 and is freed. With capacity 2 and two idle windows, a third one is freed as
    // well.
    bool kept = keep && handedOut && generation == FGeneration && int(FIdle.size()) < FCapacity &&
                !form->isVisible() && IdleIndexOf(form) < 0;
    if (kept) {
        try {
            CleanUp(form);
        } catch (...) {
            // A window that could not be reset is freed instead of reused, and the exception stops
            // here.
            kept = false;
        }
    }
    if (kept) {
        FIdle.append({form, FGeneration});
        Watch(form);
        SetWindowScaleExcluded(form, true);
        return;
    }
    // A window released while already idle gets here too. Its entry must go before the delete, or
    // the list would keep a dangling pointer.
    const int idle = IdleIndexOf(form);
    if (idle >= 0)
        FIdle.removeAt(idle);
    Unwatch(form);
    delete form;
}

bool TAppFormPool::Contains(QWidget* form)
{
    DropStale();
    return form && IdleIndexOf(form) >= 0;
}

void TAppFormPool::Invalidate()
{
    // The number has to rise first, since DropStale spares entries of the current generation.
    ++FGeneration;
    DropStale();
}

void TAppFormPool::CleanUp(QWidget* form)
{
    if (!form)
        return;
    if (TAppGridLayoutSaver* saver = TAppGridLayoutSaver::Find(form))
        saver->SaveAll();
    for (QTableView* view : form->findChildren<QTableView*>())
        if (TAppGridTable* table = GridTableOf(view))
            if (!table->FindText().isEmpty())
                table->SetFindText(QString());
    if (QWidget* focused = form->focusWidget())
        focused->clearFocus();
    for (QTabWidget* tabs : form->findChildren<QTabWidget*>())
        for (int i = 0; i < tabs->count(); ++i)
            if (tabs->isTabVisible(i)) {
                tabs->setCurrentIndex(i);
                break;
            }
}

int RunPooledModal(QDialog& form, const std::function<void()>& collect, const std::function<void(bool keep)>& release)
{
    int result = 0;
    try {
        result = RunModal(form);
        // Runs before hide and release, because release may reset or delete the window whose
        // fields are read here. An exception from collect also leads to release(false).
        if (collect)
            collect();
    } catch (...) {
        form.hide();
        release(false);
        throw;
    }
    // Release keeps only windows that are not visible, so hiding comes first.
    form.hide();
    release(true);
    return result;
}

} // namespace vendaro
