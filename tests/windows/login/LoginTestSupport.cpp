#include "windows/login/LoginTestSupport.h"

#include <QPushButton>
#include "support/TestSupport.h"
#include "base/Clock.h"
#include "core/Logger.h"
#include "core/users/PasswordHash.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppSettings.h"
#include "ui/framework/AppTheme.h"
#include "ui/framework/AppWindows.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QTemporaryDir>
#include <QWidget>

namespace vendaro::test {

namespace {

class TLoginEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        PrepareWindowTests();
        SetPasswordHashIterations(MinPasswordHashIterations);
    }
    void TearDown() override
    {
        SetPasswordHashIterations(DefaultPasswordHashIterations);
    }
};

[[maybe_unused]] ::testing::Environment* const gEnvironment =
    ::testing::AddGlobalTestEnvironment(new TLoginEnvironment);

} // namespace

TLoginLogCapture::TLoginLogCapture() : FFile(LogFileName())
{
    FStart = QFileInfo(FFile).exists() ? QFileInfo(FFile).size() : 0;
}

QString TLoginLogCapture::Text() const
{
    QFile file(FFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    if (file.size() >= FStart)
        file.seek(FStart);
    return QString::fromUtf8(file.readAll());
}

void SaveLoginSnapshot(QWidget* widget, const QString& name)
{
    const QString folder = qEnvironmentVariable("VENDARO_SNAPSHOT_DIR");
    if (folder.isEmpty() || !widget)
        return;
    QDir().mkpath(folder);
    // The window grows to new content once the pending layout work is done.
    for (int i = 0; i < 5; ++i)
        QCoreApplication::processEvents();
    widget->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

void TLoginWindowTest::SetUp()
{
    OpenAppSettings()->clear();
    Clock::Reset();
    SetModalRunner(nullptr);
    SetAppMainWindow(nullptr);
    ChangeWindowScale(100, false);
    SetAppThemeMode(tmLight, false);
}

void TLoginWindowTest::TearDown()
{
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible())
            window->hide();
    SetModalRunner(nullptr);
    SetAppMainWindow(nullptr);
    ChangeWindowScale(100, false);
    SetAppThemeMode(tmLight, false);
    Clock::Reset();
}

QPushButton* ButtonOf(QWidget& window, const QString& caption)
{
    for (QPushButton* button : window.findChildren<QPushButton*>())
        if (button->text() == caption)
            return button;
    return nullptr;
}

} // namespace vendaro::test
