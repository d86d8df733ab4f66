#pragma once
// What every window test of this program shares: settings in a private
// folder, a pinned font, a known program title, and a fixture that puts the
// program-wide window state back between tests.
#include <QString>
#include <gtest/gtest.h>

class QWidget;

namespace vendaro::test {

// The folder that holds the settings file of the test program.
QString UiSettingsFolder();
// Removes every stored setting.
void ClearAppSettings();
// Saves a picture of the widget when VENDARO_SNAPSHOT_DIR is set; returns the path.
QString SaveSnapshot(QWidget* widget, const QString& name);

class TUiTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
};

} // namespace vendaro::test
