// The main window's administration commands that work on its session:
// backup and restore, program settings and the about text.
#include "app/mainwindow/MainForm.h"

#include "app/VendaroApp.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppMdi.h"
#include "ui/main/AppSession.h"
#include "windows/admin/AdminArea.h"
#include "windows/admin/DbBackupForm.h"
#include "masterdata/rates/ExchangeRateService.h"
#include "masterdata/registries/OnlineRegistryService.h"
#include "masterdata/settings/ProgramSwitches.h"
#include "masterdata/whitelist/WhiteListService.h"

#include <QTimer>

namespace vendaro {

void TfrmMain::ShowBackup()
{
    if (!IsConnected()) {
        ShowError(QStringLiteral("Brak połączenia z bazą danych."), QStringLiteral("Kopia bazy danych"));
        return;
    }
    // Stays empty unless the window has its own backup callback. That callback is copied into the
    // wrapper, so replacing FExecuteBackup later does not affect a backup window already opened.
    TDbBackupExecuteFunc execute;
    if (FExecuteBackup) {
        const TMainBackupFunc backup = FExecuteBackup;
        execute = [backup](const TDbConnectionParams& params, TDbReleaseDatabaseFunc release) {
            return backup(params, std::move(release));
        };
    }
    // The first callback frees the database for a restore and may refuse by returning false; the
    // second restarts the program.
    TfrmDbBackup::ExecuteForProgram(
        FSession->ConnectionParams, FSession->User.Login, [this] { return PrepareForRestore(); },
        [this] {
            // Set before the restart, so that closing makes no copy and the exit question offers
            // none.
            FAutoBackupDone = true;
            if (FRestartProgram)
                FRestartProgram();
        },
        execute);
}

bool TfrmMain::PrepareForRestore()
{
    // The windows come first because they alone can refuse; on a refusal the timers, jobs and
    // connections have not been touched and work goes on.
    if (!TAppMdi::CloseAll()) {
        ShowInfo(QStringLiteral("Zamknij otwarte okna funkcji programu (zakładki) i spróbuj ponownie."),
                 QStringLiteral("Odtworzenie bazy danych"));
        return false;
    }
    // Timers and jobs are stopped before the connections are released, so that no tick starts work
    // on a database that is being replaced. Nothing here starts them again.
    FSessionTimer->stop();
    for (QTimer* timer : FJobTimers)
        timer->stop();
    StopBackgroundWork();
    if (FSession)
        TVendaroApp::ReleaseConnections(*FSession);
    // The program closes for the restart without a closing copy.
    FAutoBackupDone = true;
    return true;
}

void TfrmMain::ShowProgramSettings()
{
    // The window's own callback goes before the registered provider; with neither, or without a
    // session, nothing opens.
    const TMainSettingsFunc execute = FExecuteSettings ? FExecuteSettings : Provider<ProgramSettingsWindowProvider>();
    if (!execute || !FSession)
        return;
    // Each area gets two flags: whether its service exists and whether the user may edit it. A
    // non-administrator with a white-list service gets WhiteList true and CanEditWhiteList false.
    const bool admin = IsLoggedIn() && CurrentUser().IsAdmin;
    TMainSettingsRequest request;
    request.Parameters = FSession->Parameters.get();
    request.ConnectionParams = FSession->ConnectionParams;
    request.CanEditBackup = admin;
    request.WhiteList = FSession->Service<TWhiteListService>() != nullptr;
    request.CanEditWhiteList = admin;
    request.Registries = FSession->Service<TOnlineRegistryService>() != nullptr;
    request.CanEditRegistries = admin;
    request.ExchangeRates = FSession->Service<TExchangeRateService>() != nullptr;
    request.CanEditExchangeRates = admin;
    request.Ksef = true;
    request.CanEditKsef = admin;
    if (!execute(request))
        return;
    // The white-list folder follows the saved settings; the KSeF texts are read again.
    if (TWhiteListService* whiteList = FSession->Service<TWhiteListService>())
        ApplyWhiteListDataDir(whiteList, ReadWhiteListSettings(FSession->Parameters.get()).DataDirectory);
    FRegistry.Status.Read(*this, QStringLiteral("Ksef"));
    // Services that keep copies of settings (the registries' token and key) read them again.
    FRegistry.Hooks.RefreshAll(*this);
    // Written last, after the status has been read and the hooks have refreshed.
    WriteCompanyPanel();
}

void TfrmMain::ShowAbout() { ShowInfo(AboutText(), QStringLiteral("O programie")); }

} // namespace vendaro
