// The main window and its session: the binding, the session view, the change
// of company, of user and of password, and the takeover of the session by
// another login.
#include "app/mainwindow/MainForm.h"

#include "app/AppStartup.h"
#include "app/VendaroApp.h"
#include "app/mainwindow/MainSessionTexts.h"
#include "base/Format.h"
#include "core/Logger.h"
#include "core/db/Database.h"
#include "core/users/UserSessionLock.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppFormHeader.h"
#include "ui/framework/AppMdi.h"
#include "ui/framework/AppStatusBar.h"
#include "ui/framework/AppTheme.h"
#include "ui/main/AppSession.h"
#include "ui/settings/UserWorkspace.h"

#include <QLabel>
#include <QTimer>

namespace vendaro {

// Moves the window onto a session. Background work stops and the old status texts are cleared
// before FSession changes, so nothing gathered for the previous session is shown for the new one.
// Only the address of the session is kept, so the caller must keep that object alive for as long
// as the window uses it.
void TfrmMain::Initialize(TAppSession& session)
{
    StopBackgroundWork();
    FRegistry.Status.Clear();
    FSession = &session;
    FPreviousLoginAt = session.User.PreviousLoginAt;
    TVendaroApp::BindWindowScale(session);

    FRegistry.Status.ReadAll(*this, srSession);
    RefreshSessionView();

    // The takeover check runs only while this program holds the user's lock.
    if (session.UserLock)
        FSessionTimer->start();
    else
        FSessionTimer->stop();
    // value() gives null for an id that has no timer, so a window without this job skips the
    // start.
    if (QTimer* upo = FJobTimers.value(MainUpoTimer))
        upo->start();
    // Calls the job directly as well, so its first run does not wait for the timer's first
    // timeout.
    FRegistry.Jobs.RunTimer(*this, MainUpoTimer);
    FRegistry.Hooks.InitializeAll(*this);
}

void TfrmMain::RefreshMenu() { RefreshSessionView(); }

// Rewrites everything the window shows about its session, and also serves a window without one.
// The order matters: the status texts are read first because CompanyText() puts them into the
// company panel, and ReadBooksMode() comes before WriteCompanyPanel(), which appends the mode it
// finds.
void TfrmMain::RefreshSessionView()
{
    FRegistry.Status.ReadAll(*this, srViewRefresh);
    const TUser& user = CurrentUser();
    const TCompany& company = CurrentCompany();
    const QString connectionName = FSession ? FSession->ConnectionName : QString();
    const QString connectionInfo = FSession ? FSession->ConnectionInfo : QString();

    FStatusBar->Panel(0)->setText(MainUserPanelText(user));
    FStatusBar->Panel(1)->setText(MainDatabasePanelText(connectionInfo));
    FLblWelcome->setText(MainWelcomeText(user));
    FLblUserInfo->setText(MainUserInfoText(user));
    FLblDatabaseInfo->setText(MainDatabaseInfoText(connectionName, connectionInfo));
    // The text is empty when there is no connection name, and the label is then hidden.
    FLblDatabaseInfo->setVisible(!FLblDatabaseInfo->text().isEmpty());
    FormHeaderCompanyText = MainHeaderCompanyText(company);
    setWindowTitle(MainWindowCaption(company, user));
    SetTextColor(FLblHint, ThemeTextColor());

    ReadBooksMode();
    WriteCompanyPanel();
    ApplyRights();
    // The connection is reached only when IsConnected() holds; otherwise the workspace gets a null
    // pointer along with the user.
    SetWorkspaceUser(IsConnected() ? &FSession->Database->UniConnection() : nullptr, user);
    FRegistry.Hooks.RefreshAll(*this);
}

// Expects FBooksMode to be current. With a description "X" the panel ends in " - X"; without one
// it is just CompanyText().
void TfrmMain::WriteCompanyPanel()
{
    QString text = CompanyText();
    if (!FBooksMode.Description.isEmpty())
        text += QStringLiteral(" - ") + FBooksMode.Description;
    FStatusBar->Panel(3)->setText(text);
    SetStatusPanelHint(FStatusBar->Panel(3), text);
}

void TfrmMain::ReadBooksMode()
{
    // Reset before the early return and before the read, so the mode of an earlier company cannot
    // stay in place when there is no connection or no company. A failed read is only logged, and
    // the refresh goes on with the default.
    FBooksMode = TMainBooksMode::Default();
    if (!FReadBooksMode || !IsConnected() || !HasCompany())
        return;
    try {
        FBooksMode = FReadBooksMode(*this);
    } catch (const std::exception& e) {
        FBooksMode = TMainBooksMode::Default();
        LogWarning(QStringLiteral("Nie odczytano trybu ksiąg rachunkowych firmy: ") + ExceptionText(e));
    }
}

void TfrmMain::ApplyRights() { FMenuPermissions.Apply(CurrentUser()); }

QString TfrmMain::CompanyText() const { return MainCompanyText(CurrentCompany(), FRegistry.Status.Texts()); }

QString TfrmMain::AboutText() const
{
    return MainAboutText(TAppStartup::ProgramVersion(), CurrentUser(), CurrentCompany(),
                         FSession ? FSession->ConnectionInfo : QString());
}

// The gate before a change of company or user: on false the caller gives up with the session still
// untouched. The title is that of the action the user tried.
bool TfrmMain::CloseFeatureWindows(const QString& title)
{
    if (TAppMdi::CloseAll())
        return true;
    ShowInfo(QStringLiteral("Zamknij otwarte okna funkcji programu (zakładki) i spróbuj ponownie."), title);
    return false;
}

// Returns true only when the session ends up with another company. Confirming the company that was
// already open counts as no change: with Id 3 before and after, chosen is true but changed is
// false.
bool TfrmMain::ChangeCompany()
{
    if (!FSession || !CloseFeatureWindows(QStringLiteral("Zmiana firmy")))
        return false;
    // Copied before the choice, because the handler works on the session itself and the old Id
    // could not be read afterwards.
    const int before = FSession->Company.Id;
    const bool chosen = FExecuteSelectCompany && FExecuteSelectCompany(*FSession);
    const bool changed = chosen && FSession->Company.Id != before;
    if (changed) {
        StopBackgroundWork();
        FRegistry.Status.Clear();
        LogInfoFmt(QStringLiteral("Użytkownik %s zmienił firmę na %s."), FSession->User.Login,
                   FSession->Company.ShortName);
        FRegistry.Status.ReadAll(*this, srSession);
    }
    // Runs after a cancelled choice too; only the reminders and the job below need a real change.
    RefreshSessionView();
    if (!changed)
        return false;
    FRegistry.Reminders.Run(*this, rmCompanyChanged);
    FRegistry.Jobs.RunTimer(*this, MainUpoTimer);
    return true;
}

// Logs the current user out, then asks for the next login with the window hidden. From there
// either a new user is in place with a company they may open, or the program is told to terminate.
void TfrmMain::SwitchUser()
{
    if (!FSession || !CloseFeatureWindows(QStringLiteral("Zmiana użytkownika")))
        return;
    const bool wasVisible = isVisible();
    hide();
    // Copied because User.Clear() comes before the log line about a failed release.
    const QString oldLogin = FSession->User.Login;
    LogInfoFmt(QStringLiteral("Wylogowano użytkownika %s."), oldLogin);
    FSession->User.Clear();
    if (FSession->UserLock) {
        try {
            FSession->UserLock->Release();
        } catch (const std::exception& e) {
            LogErrorFmt(QStringLiteral("Nie udało się zwolnić blokady użytkownika %s: %s"), oldLogin, ExceptionText(e));
        }
    }
    TVendaroApp::BindWindowScale(*FSession);

    TUser user;
    // Result 1 is a login and 3 means too many attempts; any other value, including the 0 used
    // when there is no login handler, counts as cancelled.
    int result = FExecuteLogin ? FExecuteLogin(user) : 0;
    if (result == 1) {
        FSession->User = user;
        FPreviousLoginAt = user.PreviousLoginAt;
        TVendaroApp::BindWindowScale(*FSession);
        // The open company is kept if the new user may access it, or if none is chosen yet;
        // otherwise another must be picked before the switch counts.
        if (!FSession->HasCompany() || user.CanAccessCompany(FSession->Company.Id)) {
            TVendaroApp::ApplyCompanyRights(*FSession);
        } else {
            LogInfoFmt(QStringLiteral("Użytkownik %s nie ma dostępu do firmy %s - wybór innej firmy."), user.Login,
                       FSession->Company.ShortName);
            // Since ChangeCompany() is false for the same company, confirming the one the user has
            // no access to does not get past this check.
            if (!ChangeCompany()) {
                LogInfoFmt(QStringLiteral("Program zamknięty - użytkownik %s nie wybrał firmy, do której ma dostęp."),
                           user.Login);
                // Clearing the user and the result leads into the termination branch below and
                // keeps the window hidden, as IsLoggedIn() is checked before show().
                FSession->User.Clear();
                result = 0;
            }
        }
    }
    RefreshSessionView();
    if (result != 1) {
        LogInfo(result == 3 ? QStringLiteral("Program zamknięty po przekroczeniu dopuszczalnej liczby prób logowania.")
                            : QStringLiteral("Program zamknięty - logowanie anulowane."));
        if (FTerminateProgram)
            FTerminateProgram();
    }
    if (wasVisible && IsLoggedIn())
        show();
    if (result == 1 && IsLoggedIn())
        FRegistry.Reminders.Run(*this, rmUserSwitched);
}

void TfrmMain::ChangePassword()
{
    if (!FSession || !IsLoggedIn() || !FExecuteChangePassword)
        return;
    // Only result 3 ends the program; after any other result the session simply goes on.
    if (FExecuteChangePassword(FSession->User) == 3) {
        LogErrorFmt(QStringLiteral("Program zamknięty - przekroczono liczbę prób podania hasła przy zmianie hasła (%s)."),
                    FSession->User.Login);
        if (FTerminateProgram)
            FTerminateProgram();
    }
}

// Returns true only when this call ended the session. A lock whose UserId() is 0 is treated like
// no lock at all.
bool TfrmMain::CheckSessionTakeover()
{
    if (FSessionTakenOver || !FSession || !FSession->UserLock || FSession->UserLock->UserId() == 0)
        return false;
    TUserSessionInfo info;
    bool requested = false;
    try {
        requested = FSession->UserLock->TakeoverRequested(info);
    } catch (const std::exception& e) {
        // The flag keeps a lasting failure from filling the log at each tick. An error is never
        // taken for a takeover: the timer keeps running and the next tick asks again.
        if (!FSessionCheckFailed) {
            FSessionCheckFailed = true;
            LogError(QStringLiteral("Nie udało się sprawdzić, czy sesji nie przejęto w innym programie: ")
                     + ExceptionText(e));
        }
        return false;
    }
    if (!requested)
        return false;

    // Not re-entered: the timer stops before the message is shown.
    FSessionTakenOver = true;
    FSessionTimer->stop();
    const TUser user = FSession->User;
    LogWarning(MainTakeoverLogText(user, info));
    try {
        // A failed release must not stop the message and the restart, so it is only logged.
        FSession->UserLock->Release();
    } catch (const std::exception& e) {
        LogErrorFmt(QStringLiteral("Nie udało się zwolnić blokady użytkownika %s: %s"), user.Login, ExceptionText(e));
    }
    ShowWarning(MainTakeoverMessage(user, info), QStringLiteral("Wylogowano"));
    if (FRestartProgram)
        FRestartProgram();
    return true;
}

} // namespace vendaro
