/*
 * Gives the start tests what they share: one-time program setup, a reader for the newest part of
 * the log, scripted answers to modal windows, and a fixture that resets process-wide state around
 * a test. While a TModalScript exists, a modal window that goes through the modal runner lands in
 * its Run, which records or counts it, lets the test's handler act on it and hands back a modal
 * result. The fixture's SetUp removes the current runner, so a script belongs in the test body,
 * after SetUp. The session helpers have an order too: ConnectSession opens the database, the
 * session is then prepared, and ChooseCompanyAsAdmin works on the result.
 */
#include "app/AppTestSupport.h"

#include "app/AppModules.h"
#include "app/AppStartup.h"
#include "app/SqlServerService.h"
#include "app/login/LoginProviders.h"
#include "app/StartupTakeoverWatch.h"
#include "app/VendaroApp.h"
#include "base/Clock.h"
#include "core/AppDataDirectory.h"
#include "core/Logger.h"
#include "core/db/Database.h"
#include "core/db/DbConnectionConfig.h"
#include "core/db/DbMaintenance.h"
#include "core/users/PasswordHash.h"
#include "core/users/UserRepository.h"
#include "core/users/UserSessionLock.h"
#include "support/TestSupport.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppSettings.h"
#include "ui/framework/AppTheme.h"
#include "ui/framework/AppWindows.h"
#include "masterdata/company/CompanyRepository.h"
#include "ui/main/AppSession.h"
#include "windows/company/CompanyForm.h"
#include "windows/login/CompanySelectForm.h"
#include "windows/login/LoginForm.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>

namespace vendaro::test {

namespace {

// GoogleTest calls SetUp once before the first test and TearDown once after the last. The lowered
// iteration count keeps password hashing cheap for tests that save or log in users.
class TAppEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        SetPasswordHashIterations(MinPasswordHashIterations);
        RegisterAppModules();
    }
    void TearDown() override
    {
        SetPasswordHashIterations(DefaultPasswordHashIterations);
    }
};

// GoogleTest takes ownership of the environment and deletes it, so nothing here may do so. The
// variable exists for its initializer, which registers the environment before main runs the tests.
[[maybe_unused]] ::testing::Environment* const gEnvironment = ::testing::AddGlobalTestEnvironment(new TAppEnvironment);

} // namespace

// --- log ------------------------------------------------------------------------------

void MakeDatabaseFile(const QString& path)
{
    if (QFileInfo::exists(path))
        return;
    TDbConnection c;
    // The second argument lets the open create the file, which the check above has just found
    // missing.
    c.OpenSQLite(path, true);
}

TLogCapture::TLogCapture() : FFile(LogFileName())
{
    // A log that does not exist yet counts as 0 bytes, so everything written later belongs to the
    // capture.
    FStart = QFileInfo(FFile).exists() ? QFileInfo(FFile).size() : 0;
}

QString TLogCapture::Text() const
{
    QFile file(FFile);
    // A log that cannot be opened reads as empty text, which makes Contains false and Count 0.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    // A file shorter than the remembered size must be a new one, so all of it is newer than the
    // capture. With FStart 500 and a size of 120, the whole 120 bytes are returned.
    if (file.size() < FStart)
        return QString::fromUtf8(file.readAll()); // moved aside meanwhile
    file.seek(FStart);
    return QString::fromUtf8(file.readAll());
}

// --- modal script -------------------------------------------------------------------------

TModalScript::TModalScript()
    : FScope(std::make_unique<TAppModalRunnerScope>([this](QDialog& dialog) { return Run(dialog); }))
{
}

// Defined here because the header only declares TAppModalRunnerScope, and the unique_ptr needs the
// complete type to delete it.
TModalScript::~TModalScript() = default;

bool TModalScript::SawDialog(const QString& title) const { return Find(title) != nullptr; }

// Returns the first dialog with that title, or null. The pointer leads into Dialogs, so it must
// not be kept while further dialogs may be appended.
const TSeenDialog* TModalScript::Find(const QString& title) const
{
    for (const TSeenDialog& seen : Dialogs)
        if (seen.Title == title)
            return &seen;
    return nullptr;
}

// The dynamic type of the dialog picks the branch. Program dialogs are answered from their options
// without being shown, the three known windows are really shown, and any other dialog is cancelled
// so that a test cannot hang on it.
int TModalScript::Run(QDialog& dialog)
{
    if (auto* app = qobject_cast<TfrmAppDialog*>(&dialog)) {
        TSeenDialog seen;
        seen.Title = app->Options().EffectiveTitle();
        seen.Message = app->Options().Message;
        seen.Details = app->Options().Details;
        // The fixed order of this list decides the order of the captions in Buttons, which tests
        // compare as a whole list.
        for (const TAppDialogButton button : {dbYes, dbNo, dbOk, dbCancel})
            if (app->Options().EffectiveButtons().Contains(button))
                seen.Buttons << app->Options().ButtonCaption(button);
        // Recorded before the handler is asked, so a handler already finds the current dialog as
        // the last entry.
        Dialogs << seen;
        if (AppDialog)
            return AppDialog(*app);
        return ModalResultOf(app->Options().EffectiveDefaultButton());
    }
    // Uses show() instead of exec(), so control comes straight back and the handler can run. The
    // window has to be visible first, because Click refuses hidden buttons. A window still open
    // afterwards, also when no handler is set, is rejected, and result() then gives what the click
    // or the rejection left.
    const auto runShown = [&dialog](const auto& handler, auto& window) {
        dialog.setWindowModality(Qt::ApplicationModal);
        dialog.show();
        QCoreApplication::processEvents();
        if (handler)
            handler(window);
        if (dialog.isVisible())
            dialog.reject();
        return dialog.result();
    };
    if (auto* login = qobject_cast<TfrmLogin*>(&dialog)) {
        ++LoginWindows;
        return runShown(Login, *login);
    }
    if (auto* select = qobject_cast<TfrmCompanySelect*>(&dialog)) {
        ++CompanyWindows;
        return runShown(CompanySelect, *select);
    }
    if (auto* company = qobject_cast<TfrmCompany*>(&dialog)) {
        ++CompanyDataWindows;
        return runShown(Company, *company);
    }
    return mrCancel;
}

// Only buttons the dialog really shows can match. An unknown caption fails the test but still
// gives the default button's result, so the code that opened the dialog can run on to its end.
int AnswerWith(TfrmAppDialog& dialog, const QString& caption)
{
    for (const TAppDialogButton button : {dbYes, dbNo, dbOk, dbCancel})
        if (dialog.Options().EffectiveButtons().Contains(button) && dialog.Options().ButtonCaption(button) == caption)
            return ModalResultOf(button);
    ADD_FAILURE() << "no button " << caption.toStdString() << " in " << dialog.Options().Message.toStdString();
    return ModalResultOf(dialog.Options().EffectiveDefaultButton());
}

// The assertions leave only this function, not the calling test. A null pointer or a widget that
// is no button stops at the first one, a hidden or disabled button at the second, since click()
// would do nothing on a disabled button.
void Click(QWidget* button)
{
    auto* b = qobject_cast<QAbstractButton*>(button);
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->isVisible() && b->isEnabled()) << b->text().toStdString();
    b->click();
}

// --- fixture ---------------------------------------------------------------------------

namespace {

// The windows and login features the start may ask for.
void ClearStartProviders()
{
    ClearProvider<DbConnectionWindowProvider>();
    ClearProvider<AutoBackupReminderProvider>();
    ClearProvider<AutoBackupAtCloseProvider>();
    ClearProvider<RememberedLoginProvider>();
    ClearProvider<PasswordResetProvider>();
    ClearProvider<TwoFactorLoginProvider>();
}

} // namespace

void TAppTest::SetUp()
{
    // Each test decides which windows the start may open.
    ClearStartProviders();
    OpenAppSettings()->clear();
    // The connection settings file is looked up from this name, so the override must stand before
    // a test calls ConfigFile or saves a connection.
    SetProgramFileNameOverride(ProgramDir.File(QStringLiteral("vendaro")));
    TUserSessionLock::SetLockFolder(Locks.Path());
    SetModalRunner(nullptr);
    SetAppMainWindow(nullptr);
    ChangeWindowScale(100, false);
    SetAppThemeMode(tmLight, false);
    ClearAppTerminateRequest();
}

void TAppTest::TearDown()
{
    TAppStartup::StopTakeoverWatch();
    ClearLogDatabase();
    ClearStartProviders();
    ClearProvider<CompanyWindowProvider>();
    OnStoreWindowScale = nullptr;
    SetSqlServiceProbe(nullptr);
    SetSqlServerWaitClock(nullptr);
    TDbMaintenance::SetSessionFactory({});
    // A failed test can leave windows open. They are hidden, not deleted, since others may own
    // them; a visible leftover would be found by later tests that search the top-level widgets.
    for (QWidget* window : QApplication::topLevelWidgets())
        if (window->isVisible())
            window->hide();
    SetModalRunner(nullptr);
    SetAppMainWindow(nullptr);
    ClearAppTerminateRequest();
    ChangeWindowScale(100, false);
    SetAppThemeMode(tmLight, false);
    TUserSessionLock::SetLockFolder(QString());
    SetProgramFileNameOverride(QString());
    // Also covers a test that fixed the clock and left through a failed assertion before its own
    // reset.
    Clock::Reset();
}

QString TAppTest::ConfigFile() const { return TDbConnectionConfig::DefaultFileName(); }

// Starts from an empty configuration instead of loading the file, so a second call describes just
// the new connection and makes it the default.
void TAppTest::SaveSqliteConnection(const QString& databaseFile, const QString& name)
{
    TDbConnectionConfig config;
    TDbConnectionParams params;
    params.Name = name;
    params.Provider = kProviderSQLite;
    params.Database = databaseFile;
    config.AddOrUpdate(params);
    config.SetDefaultName(name);
    config.SaveToFile(ConfigFile());
    // A saved connection names a database that exists.
    if (QFileInfo(databaseFile).absoluteDir().exists())
        MakeDatabaseFile(databaseFile);
}

// Needs a prepared database, because the user "Admin" must already be there. A failed assertion
// leaves only this helper, so the caller runs on with a half-filled session.
void TAppTest::ChooseCompanyAsAdmin(TAppSession& session)
{
    TCompany company;
    company.Kind = ckBusiness;
    company.ShortName = QStringLiteral("Alfa");
    company.Name = QStringLiteral("Alfa sp. z o.o.");
    company.Nip = QStringLiteral("5260250274");
    session.Companies->Save(company);
    // Copied after Save, because saving fills in the company's id. ApplyCompanyRights comes last,
    // when both the company and the user are in the session.
    session.Company = company;
    ASSERT_TRUE(session.Users->FindByLogin(QStringLiteral("Admin"), session.User));
    TVendaroApp::ApplyCompanyRights(session);
}

void TAppTest::ConnectSession(TAppSession& session)
{
    TDbConnectionParams params;
    params.Name = QStringLiteral("Test");
    params.Provider = kProviderSQLite;
    params.Database = ProgramDir.File(QStringLiteral("firma.db"));
    if (!QFile::exists(params.Database))
        MakeDatabaseFile(params.Database);  // a connection never creates a missing file itself
    session.Database = std::make_unique<TdmDatabase>();
    ASSERT_TRUE(session.Database->Connect(params));
    TVendaroApp::SetConnection(session, params);
}

} // namespace vendaro::test
