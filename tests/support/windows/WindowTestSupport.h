#pragma once
// What every window test shares: settings in a private folder, a pinned
// font and a known program title (so that windows measure alike on every
// machine), a fixture that puts the program-wide window state back between
// tests, pictures of windows, and timers driven by the test instead of
// waited out.
#include <QString>
#include <functional>
#include <gtest/gtest.h>

class QTimer;
class QWidget;

namespace vendaro::test {

// Program settings in a private folder, the program title "Vendaro", the
// font DejaVu Sans 9 pt, the theme. The window test main() calls it; later
// calls do nothing.
void PrepareWindowTests();
// The folder that holds the program settings of this test program's windows.
QString TestSettingsFolder();
// Removes every stored program setting.
void ClearAppSettings();

// Saves a picture of the widget as <name>.png in VENDARO_SNAPSHOT_DIR when it
// is set (after the pending layout work, so the window shows its final
// size); returns the path, empty when nothing was saved.
QString SaveSnapshot(QWidget* widget, const QString& name);

// Runs what the event loop has pending now (queued calls, posted events,
// zero-time timers); never waits for time to pass.
void ProcessPendingEvents();
// While `busy` says so: waits for the program's worker threads to end, then
// runs what they queued to the main thread (a list read in the background,
// which may start another reading).
void FinishWorkers(const std::function<bool()>& busy);
// Fires a running timer now, as if its time had passed: the timer stops
// (a single-shot one) or starts again, and its time-out is told; false
// when the timer was not running.
bool FireTimer(QTimer* timer);

// Before each test: settings emptied, the clock reset, no modal runner, no
// Ctrl+Shift pressed, scale 100 %, the light theme. After it: visible
// windows hidden and the same state put back, with no main window.
class TWindowTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

} // namespace vendaro::test
