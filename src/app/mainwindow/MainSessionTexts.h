#pragma once
// The texts by which the main window shows its session: the status bar
// panels, the welcome panel, the window caption, the header of the other
// windows, the about text, and the texts of a session taken over by another
// login. Kept apart from the window so that each is one plain function.
#include "core/users/User.h"
#include "core/users/UserSessionLock.h"
#include "masterdata/company/Company.h"

#include <QString>
#include <QStringList>

namespace vendaro {

// "administrator" or "użytkownik".
QString MainRoleText(const TUser& user);
// Panel 0: "Użytkownik: <name> (<role>)", or "Nie zalogowano".
QString MainUserPanelText(const TUser& user);
// Panel 1: "Baza danych: <info>", or "Brak połączenia z bazą danych".
QString MainDatabasePanelText(const QString& connectionInfo);
// Panel 2: "Wersja <version>", "Wersja -" when the version is unknown.
QString MainVersionPanelText(const QString& version);
// "Witaj, <name>" or "Witaj".
QString MainWelcomeText(const TUser& user);
// "Zalogowano jako <login> (<role>)." or empty.
QString MainUserInfoText(const TUser& user);
// "Baza danych: <name> - <info>" or empty without a connection name.
QString MainDatabaseInfoText(const QString& connectionName, const QString& connectionInfo);
// The company panel: "Firma: <short name> (NIP <nip>)" and " - <text>" for
// each status text; "Nie wybrano firmy" without a company.
QString MainCompanyText(const TCompany& company, const QStringList& statusTexts);
// The header text of code-built windows: "<short name> (NIP <nip>)", or empty
// without a company or its NIP.
QString MainHeaderCompanyText(const TCompany& company);
// "Vendaro", " - <company>" when one is chosen, then " - <user>" when logged in.
QString MainWindowCaption(const TCompany& company, const TUser& user);
// The lines of the about window, each ended by CR LF.
QString MainAboutText(const QString& version, const TUser& user, const TCompany& company,
                      const QString& connectionInfo);

// The log line of a takeover (warning).
QString MainTakeoverLogText(const TUser& user, const TUserSessionInfo& info);
// The message shown before the program starts again.
QString MainTakeoverMessage(const TUser& user, const TUserSessionInfo& info);

} // namespace vendaro
