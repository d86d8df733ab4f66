#pragma once
// Every sizeable top-level window remembers, per user, where it was, how
// large it was, whether it was maximised and where its splitters stood. The
// state is restored once, right after the window was scaled and fitted the
// first time it is shown, and saved whenever it is hidden or destroyed.
// Holding Ctrl and Shift while a window opens skips the restore.
#include <QString>
#include <functional>

class QWidget;

namespace vendaro {

struct TAppWindowState {
    // Once: chains the restore after the fit of a shown window and starts
    // watching windows that are hidden.
    static void Initialize();
};

// "Okna\<program file name>\<window class name>".
QString WindowStateKey(const QWidget* form);
// Sizeable top-level windows of the program other than the program dialog.
bool CanRememberWindow(const QWidget* form);
bool CtrlShiftHeld();
// The one-time restore; true when stored geometry was applied.
bool RestoreWindowState(QWidget* form);
void SaveWindowState(QWidget* form);
// Tests: the answer of CtrlShiftHeld; empty restores the keyboard's.
void SetCtrlShiftProbe(std::function<bool()> probe);

} // namespace vendaro
