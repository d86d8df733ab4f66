/*
 * Lowers the password hashing cost for the whole test program while its tests run, and gives
 * window tests two helpers. One reads what the log file gained since a capture object was made,
 * the other finds a button by its caption. The environment registers itself during static
 * initialisation, so no test has to call it.
 */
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
    // A log that does not exist yet counts as length 0, so all that is written to it later belongs
    // to the capture.
    FStart = QFileInfo(FFile).exists() ? QFileInfo(FFile).size() : 0;
}

QString TLoginLogCapture::Text() const
{
    QFile file(FFile);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A file now shorter than the start is read whole: with a start of 500 and a size of 200, all
    // 200 bytes come back.
    if (file.size() >= FStart)
        file.seek(FStart);
    return QString::fromUtf8(file.readAll());
}

QPushButton* ButtonOf(QWidget& window, const QString& caption)
{
    for (QPushButton* button : window.findChildren<QPushButton*>())
        if (button->text() == caption)
            return button;
    return nullptr;
}

} // namespace vendaro::test
