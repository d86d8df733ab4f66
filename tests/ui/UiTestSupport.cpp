/*
 * Gives window tests a known start: empty settings, the real clock, no modal runner, 100% scale
 * and the light theme. SetUp establishes that state and TearDown restores most of it, because
 * these are settings of the whole program and would otherwise reach the next test. A global
 * environment prepares the settings folder before the first test runs.
 */
#include "ui/UiTestSupport.h"
#include "support/TestSupport.h"
#include "base/Clock.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppSettings.h"
#include "ui/framework/AppTheme.h"
#include "ui/framework/AppWindowState.h"
#include "ui/framework/AppWindows.h"

#include <QApplication>
#include <QDir>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>

namespace vendaro::test {

namespace {

// Runs before the first test: no test writes into the real home.
class TUiEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        PrepareWindowTests();
    }
    void TearDown() override
    {
    }
};

// Registered during static initialisation, before the tests start. GoogleTest takes ownership of
// the object, so nothing here deletes it.
[[maybe_unused]] ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new TUiEnvironment);

} // namespace

QString UiSettingsFolder() { return TestSettingsFolder(); }

void ClearAppSettings()
{
    const auto settings = OpenAppSettings();
    settings->clear();
    settings->sync();
}

QString SaveSnapshot(QWidget* widget, const QString& name)
{
    // Pictures are written on request: without the variable the result is an empty path and
    // nothing is saved.
    const QString folder = qEnvironmentVariable("VENDARO_SNAPSHOT_DIR");
    if (folder.isEmpty() || !widget)
        return {};
    QDir().mkpath(folder);
    const QString path = QDir(folder).filePath(name + QStringLiteral(".png"));
    widget->grab().save(path);
    return path;
}

void TUiTest::SetUp()
{
    ClearAppSettings();
    Clock::Reset();
    SetModalRunner(nullptr);
    SetCtrlShiftProbe([] { return false; });
    ChangeWindowScale(100, false);
    SetAppThemeMode(tmLight, false);
}

void TUiTest::TearDown()
{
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
