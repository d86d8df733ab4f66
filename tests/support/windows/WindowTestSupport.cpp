/*
 * Prepares the process once for window tests and gives them tools to drive windows without waiting
 * for real time. Settings go to a private folder chosen on the first preparation, and the fixture
 * empties them before each test. The event, worker and timer helpers run pending work on the
 * calling thread, so a test can check the outcome right after the call.
 */
#include "support/windows/WindowTestSupport.h"

#include "base/Clock.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppSettings.h"
#include "ui/framework/AppTheme.h"
#include "ui/framework/AppWindowState.h"
#include "ui/framework/AppWindows.h"

#include <QApplication>
#include <QDir>
#include <QFont>
#include <QSettings>
#include <QTemporaryDir>
#include <QThreadPool>
#include <QTimer>
#include <QWidget>

#include <mutex>

namespace vendaro::test {

namespace {
QString gSettingsFolder;
}

void PrepareWindowTests()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // Inside the test program's private home, which goes away with the
        // program: one folder per test process would otherwise pile up in /tmp.
        const QString home = qEnvironmentVariable("XDG_CONFIG_HOME");
        if (!home.isEmpty()) {
            gSettingsFolder = QDir(home).filePath(QStringLiteral("window-tests"));
        } else {
            // Static, so that the folder lasts until the program ends and not just to the end of
            // this block.
            static QTemporaryDir fallback;
            gSettingsFolder = fallback.path();
        }
        QDir().mkpath(gSettingsFolder);
        // Applies to settings objects created afterwards, so it has to precede the first opening
        // of the settings.
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, gSettingsFolder);
        QApplication::setApplicationDisplayName(QStringLiteral("Vendaro"));
        QFont font(QStringLiteral("DejaVu Sans"));
        font.setPointSizeF(9);
        QApplication::setFont(font);
        InitializeAppTheme();
    });
}

QString TestSettingsFolder() { return gSettingsFolder; }

void ClearAppSettings()
{
    const auto settings = OpenAppSettings();
    settings->clear();
    // Writes the emptied settings out now instead of at some later turn of the event loop.
    settings->sync();
}

QString SaveSnapshot(QWidget* widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("VENDARO_SNAPSHOT_DIR");
    if (folder.isEmpty() || !widget)
        return {};
    QDir().mkpath(folder);
    // The window grows to new content once the pending layout work is done.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    widget->grab().save(path);
    return path;
}

void ProcessPendingEvents()
{
    // Handling one event may post another, so there are several rounds; the fixed count keeps
    // endlessly reposted events from hanging the test.
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

void FinishWorkers(const std::function<bool()>& busy)
{
    // Runs at least once, even with an empty `busy`. Workers finish first, so their queued results
    // are there to be delivered before `busy` is asked again.
    do {
        QThreadPool::globalInstance()->waitForDone();
        ProcessPendingEvents();
    } while (busy && busy());
}

bool FireTimer(QTimer* timer)
{
    if (!timer || !timer->isActive())
        return false;
    // The state changes before the time-out is told, as with a real timer: a slot that restarts a
    // single-shot timer leaves it running.
    if (timer->isSingleShot())
        timer->stop();
    else
        timer->start();
    // Called by name because the signal is private to QTimer; the direct connection runs the
    // invocation before this returns.
    QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
    return true;
}

void TWindowTest::SetUp()
{
    ClearAppSettings();
    Clock::Reset();
    SetModalRunner(nullptr);
    SetCtrlShiftProbe([] { return false; });
    ChangeWindowScale(100, false);
    SetAppThemeMode(tmLight, false);
}

void TWindowTest::TearDown()
{
    // Hidden but not deleted, since the windows belong to the tests that made them. GoogleTest
    // calls this even after a failed assertion in the test body.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible())
            window->hide();
    SetModalRunner(nullptr);
    SetCtrlShiftProbe(nullptr);
    Clock::Reset();
    SetAppMainWindow(nullptr);
    ChangeWindowScale(100, false);
    SetAppThemeMode(tmLight, false);
}

} // namespace vendaro::test
