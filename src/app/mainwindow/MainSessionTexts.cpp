/*
 * Builds the session texts purely from the arguments, with no access to the window or the
 * database. An Id of 0 marks a missing user or company, and an empty string a missing connection
 * or version. In such cases a function returns a fixed phrase, a dash or an empty string; an empty
 * result lets the window hide the label.
 */
#include "app/mainwindow/MainSessionTexts.h"

#include "base/Format.h"

namespace vendaro {

namespace {

bool LoggedIn(const TUser& user) { return user.Id != 0; }

} // namespace

QString MainRoleText(const TUser& user)
{
    return user.IsAdmin ? QStringLiteral("administrator") : QStringLiteral("użytkownik");
}

QString MainUserPanelText(const TUser& user)
{
    if (!LoggedIn(user))
        return QStringLiteral("Nie zalogowano");
    return Format(QStringLiteral("Użytkownik: %s (%s)"), user.DisplayName(), MainRoleText(user));
}

// Depends on the connection info alone, while MainDatabaseInfoText() below is decided by the
// connection name, so one may be filled while the other reports nothing.
QString MainDatabasePanelText(const QString& connectionInfo)
{
    if (connectionInfo.isEmpty())
        return QStringLiteral("Brak połączenia z bazą danych");
    return Format(QStringLiteral("Baza danych: %s"), connectionInfo);
}

QString MainVersionPanelText(const QString& version)
{
    return QStringLiteral("Wersja ") + (version.isEmpty() ? QStringLiteral("-") : version);
}

QString MainWelcomeText(const TUser& user)
{
    if (!LoggedIn(user))
        return QStringLiteral("Witaj");
    return Format(QStringLiteral("Witaj, %s"), user.DisplayName());
}

QString MainUserInfoText(const TUser& user)
{
    if (!LoggedIn(user))
        return {};
    return Format(QStringLiteral("Zalogowano jako %s (%s)."), user.Login, MainRoleText(user));
}

QString MainDatabaseInfoText(const QString& connectionName, const QString& connectionInfo)
{
    if (connectionName.isEmpty())
        return {};
    return Format(QStringLiteral("Baza danych: %s - %s"), connectionName, connectionInfo);
}

// For a short name "ABC" without a NIP and the status texts "x", "" and "y" the result is "Firma:
// ABC - x - y". Empty status texts are skipped so that no bare dash appears.
QString MainCompanyText(const TCompany& company, const QStringList& statusTexts)
{
    if (company.Id == 0)
        return QStringLiteral("Nie wybrano firmy");
    QString text = QStringLiteral("Firma: ") + company.ShortName;
    if (!company.Nip.isEmpty())
        text += QStringLiteral(" (NIP ") + company.FormattedNip() + QLatin1Char(')');
    for (const QString& status : statusTexts)
        if (!status.isEmpty())
            text += QStringLiteral(" - ") + status;
    return text;
}

QString MainHeaderCompanyText(const TCompany& company)
{
    // A missing NIP empties the whole header, whereas the company panel only drops the part in
    // brackets.
    if (company.Id == 0 || company.Nip.isEmpty())
        return {};
    return company.ShortName + QStringLiteral(" (NIP ") + company.FormattedNip() + QLatin1Char(')');
}

// Built from left to right, so each missing part drops out with its dash: a user without a company
// gives "Vendaro - <user>".
QString MainWindowCaption(const TCompany& company, const TUser& user)
{
    QString caption = QStringLiteral("Vendaro");
    if (company.Id != 0)
        caption += QStringLiteral(" - ") + company.ShortName;
    if (LoggedIn(user))
        caption = Format(QStringLiteral("%s - %s"), caption, user.DisplayName());
    return caption;
}

QString MainAboutText(const QString& version, const TUser& user, const TCompany& company,
                      const QString& connectionInfo)
{
    const QString crlf = QStringLiteral("\r\n");
    QString text;
    text += QStringLiteral("Vendaro") + crlf;
    text += QStringLiteral("Wersja: ") + (version.isEmpty() ? QStringLiteral("-") : version) + crlf;
    text += QStringLiteral("Program do księgowości i prowadzenia firmy. © Halvo Software") + crlf;
    text += crlf;
    text += QStringLiteral("Użytkownik: ") + user.DisplayName() + crlf;
    // Uses the full name here, not the short one, and falls back to a dash when no company is
    // chosen or its name is empty.
    text += QStringLiteral("Firma: ") + (company.Id != 0 && !company.Name.isEmpty() ? company.Name : QStringLiteral("-"))
        + crlf;
    text += QStringLiteral("Baza danych: ") + (connectionInfo.isEmpty() ? QStringLiteral("-") : connectionInfo) + crlf;
    return text;
}

QString MainTakeoverLogText(const TUser& user, const TUserSessionInfo& info)
{
    // RequestedBy decides the wording: when filled, an administrator ended the session; when
    // empty, the same user logged in elsewhere. MainTakeoverMessage() makes the same choice.
    if (!info.RequestedBy.isEmpty())
        return Format(QStringLiteral("Wylogowano użytkownika %s - wylogował go administrator %s (komputer %s)."),
                      user.Login, info.RequestedBy, info.ComputerName);
    return Format(QStringLiteral("Wylogowano użytkownika %s - zalogował się w programie na komputerze %s."), user.Login,
                  info.ComputerName);
}

QString MainTakeoverMessage(const TUser& user, const TUserSessionInfo& info)
{
    // Each part brings its own leading space, so either may be missing without leaving a gap. With
    // computer "PC1" and a start at 09:05 local time the place is " na komputerze PC1 o 09:05";
    // with neither, the sentence closes right after "programu" or "programie".
    QString place;
    if (!info.ComputerName.isEmpty())
        place += QStringLiteral(" na komputerze ") + info.ComputerName;
    if (info.StartedAt.isValid())
        place += QStringLiteral(" o ") + info.StartedAt.toLocalTime().toString(QStringLiteral("HH:mm"));
    QString message;
    if (!info.RequestedBy.isEmpty())
        message = Format(QStringLiteral("Administrator %s wylogował użytkownika %s z programu%s."), info.RequestedBy,
                         user.DisplayName(), place);
    else
        message = Format(QStringLiteral("Użytkownik %s zalogował się w programie%s, więc ta sesja została zakończona."),
                         user.DisplayName(), place);
    return message + QStringLiteral("\n\n") + QStringLiteral("Zmiany niezapisane w otwartych oknach nie zostały ")
        + QStringLiteral("zapisane; faktury w trakcie edycji zostały zachowane jako niezakończone dokumenty. Program uruchomi się ")
        + QStringLiteral("ponownie z oknem logowania.");
}

} // namespace vendaro
