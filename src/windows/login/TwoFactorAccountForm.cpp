/*
 * Shows the user's two-factor state and runs the four commands that change it. The handlers share
 * FState, a copy of the database state that RefreshState reloads and that decides which buttons
 * are active. A handler calls the store inside a try block, so a failure ends up in the status
 * line and the window stays open; after a success it refreshes first and writes its status text
 * last. The store itself and the code dialogs come from TTwoFactorLogin, which the login uses too.
 */
#include "windows/login/TwoFactorAccountForm.h"

#include "base/Format.h"
#include "core/Logger.h"
#include "core/users/UserRepository.h"
#include "platform/db/DbConnection.h"
#include "ui/framework/AppDateText.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppModal.h"
#include "windows/login/TwoFactorLogin.h"

#include <QAction>
#include <QLabel>
#include <QPushButton>

namespace vendaro {

namespace {

// Serves as the window title, the title of the information dialog and the caption of the ribbon
// command, so the three stay equal.
const QString WindowTitle = QStringLiteral("Logowanie dwuetapowe");

} // namespace

TfrmTwoFactorAccount::TfrmTwoFactorAccount(QWidget* owner, TDbConnection* connection, const TUser& user)
    : TAppCodeForm(owner, WindowTitle, user.DisplayName()), FConnection(connection), FUser(user)
{
    // Has to come before the connection is dereferenced for the store below. The window keeps the
    // raw pointer, so the connection must outlive it.
    if (!connection)
        throw EArgumentNilError(QStringLiteral("Okno logowania dwuetapowego wymaga połączenia z bazą danych."));
    setObjectName(QStringLiteral("frmTwoFactorAccount"));
    // Made through CreateTwoFactor and not directly, so that a ClockHook set in TTwoFactorLogin
    // applies here as well.
    FTwoFactor = TTwoFactorLogin::CreateTwoFactor(*connection);
    resize(700, height());

    TAppGroup* state = AddGroup(Body(), QStringLiteral("Stan"));
    FStateLabel = AddLabel("lblState", state, QString());
    FStateLabel->setWordWrap(true);
    FComputerLabel = AddLabel("lblComputer", state, QString(), true);
    FRequiredLabel = AddLabel("lblRequired", state,
                              QStringLiteral("Administrator wymaga logowania dwuetapowego dla tego konta - po wyłączeniu program poprosi o ponowne włączenie (nowy kod QR) przy następnym logowaniu."),
                              true);

    TAppGroup* how = AddGroup(Body(), QStringLiteral("Jak to działa"));
    AddLabel(how,
             Format(QStringLiteral("Po haśle albo zapamiętanym logowaniu („Zaloguj jako...”) program prosi o 6-cyfrowy kod z aplikacji Google Authenticator na telefonie - najwyżej raz na %d dni na każdym komputerze. Bez telefonu wpisz kod zapasowy (8 cyfr, każdy działa tylko raz)."),
                    TTwoFactorLogin::TrustDays),
             true);

    TAppGroup* actions = AddPanel(Body(), ldHorizontal);
    FEnableButton = AddButton(actions, QStringLiteral("Włącz..."), aiVerify, [this] { EnableTwoFactor(); });
    FNewCodesButton =
        AddButton(actions, QStringLiteral("Nowe kody zapasowe..."), aiRefresh, [this] { NewRecoveryCodes(); });
    FForgetButton =
        AddButton(actions, QStringLiteral("Zapomnij zaufane komputery"), aiDelete, [this] { ForgetTrusted(); });
    FDisableButton = AddButton(actions, QStringLiteral("Wyłącz..."), aiNo, [this] { DisableTwoFactor(); });
    // In a Qt dialog a push button is auto-default unless told otherwise, and Enter could then
    // press one of these. Turning it off leaves them to a deliberate click.
    for (QPushButton* button : {FEnableButton, FNewCodesButton, FForgetButton, FDisableButton})
        button->setAutoDefault(false);

    AddFooterButton(QStringLiteral("Zamknij"), aiExit, nullptr, mrClose);
    // Must stay last: it writes to the labels and buttons created above, which are null until
    // then.
    RefreshState();
}

TfrmTwoFactorAccount::~TfrmTwoFactorAccount() = default;

void TfrmTwoFactorAccount::Execute(TDbConnection* connection, const TUser& user)
{
    if (!connection || user.Id == 0)
        return;
    // Asked with a short-lived store before the window exists, because the constructor reads the
    // state at once through RefreshState.
    if (!TTwoFactorLogin::CreateTwoFactor(*connection)->SchemaExists()) {
        ShowInfo(QStringLiteral("Logowanie dwuetapowe będzie dostępne po aktualizacji bazy danych programu."),
                 WindowTitle);
        return;
    }
    TfrmTwoFactorAccount form(nullptr, connection, user);
    RunModal(form);
}

// Reloads FState and derives every label and button from it. Enabled switches the buttons in
// opposition: when it is false only the first button is active, when it is true only the other
// three are. The administrator's note depends on Required alone, so it can show in both cases.
void TfrmTwoFactorAccount::RefreshState()
{
    FState = FTwoFactor->State(FUser.Id);
    FStateLabel->setText(QStringLiteral("Logowanie dwuetapowe: ") + FState.Text() + u'.');
    if (!FState.Enabled) {
        FComputerLabel->setText(QStringLiteral("Do zalogowania wystarczy hasło albo zapamiętane logowanie. Włącz logowanie dwuetapowe, aby program prosił też o kod z telefonu."));
    } else {
        // Valid only when this computer's own entry and the database both confirm the trust, so a
        // leftover local entry alone gives the "not trusted" text.
        const QDateTime trustedUntil = TTwoFactorLogin::TrustedUntil(*FTwoFactor, FConnection, FUser.Id);
        FComputerLabel->setText(
            trustedUntil.isValid()
                ? Format(QStringLiteral("Ten komputer jest zaufany do %s - do tego czasu kod z aplikacji nie jest potrzebny."),
                         DateTimeText(trustedUntil))
                : QStringLiteral("Ten komputer nie jest zaufany - przy logowaniu program poprosi o kod z aplikacji."));
    }
    SetControlVisible(FRequiredLabel, FState.Required);
    SetControlEnabled(FEnableButton, !FState.Enabled);
    SetControlEnabled(FNewCodesButton, FState.Enabled);
    SetControlEnabled(FForgetButton, FState.Enabled);
    SetControlEnabled(FDisableButton, FState.Enabled);
}

// Relies on FState being fresh, so callers run RefreshState first. A lock is reported without
// opening the code window. When the user cancels that window the message comes back empty and the
// status line keeps its text; when the codes get locked there, the lock message is shown.
bool TfrmTwoFactorAccount::ConfirmAction(const QString& action)
{
    if (FState.LockedUntil.isValid()) {
        SetStatus(TTwoFactorLogin::LockedMessage(FState.LockedUntil), true);
        return false;
    }
    QString message;
    const bool confirmed = TTwoFactorLogin::AskConfirmCode(*FTwoFactor, FUser, action, message);
    if (!confirmed && !message.isEmpty())
        SetStatus(message, true);
    return confirmed;
}

// Returns true only when the setup was completed. The state is read again first because it may
// have changed since the window was opened, for example from another computer, and an enabled
// account must not go through the setup again.
bool TfrmTwoFactorAccount::EnableTwoFactor()
{
    RefreshState();
    if (FState.Enabled)
        return false;
    bool enabled = false;
    try {
        // Required is passed on for the setup window. Enable also shows the recovery codes and
        // trusts this computer, so nothing of that is repeated here.
        enabled = TTwoFactorLogin::Enable(*FTwoFactor, FConnection, FUser, FState.Required);
    } catch (const std::exception& e) {
        LogErrorFmt(QStringLiteral("Nie włączono logowania dwuetapowego użytkownika %s: %s"), FUser.Login,
                    ExceptionText(e));
        SetStatus(QStringLiteral("Nie można włączyć logowania dwuetapowego: ") + ExceptionText(e), true);
        return false;
    }
    RefreshState();
    if (enabled)
        SetStatus(Format(QStringLiteral("Włączono logowanie dwuetapowe. Ten komputer jest zaufany przez %d dni."),
                         TTwoFactorLogin::TrustDays));
    return enabled;
}

// The order of the condition matters: with two-factor login off, the user is not asked for a code
// at all. A wrong or cancelled confirmation leaves the existing codes untouched.
bool TfrmTwoFactorAccount::NewRecoveryCodes()
{
    RefreshState();
    if (!FState.Enabled
        || !ConfirmAction(QStringLiteral("Nowe kody zapasowe - dotychczasowe kody zapasowe przestaną działać.")))
        return false;
    QStringList codes;
    try {
        codes = FTwoFactor->NewRecoveryCodes(FUser.Id);
    } catch (const std::exception& e) {
        LogErrorFmt(QStringLiteral("Nie utworzono kodów zapasowych użytkownika %s: %s"), FUser.Login, ExceptionText(e));
        SetStatus(QStringLiteral("Nie można utworzyć kodów zapasowych: ") + ExceptionText(e), true);
        return false;
    }
    LogInfoFmt(QStringLiteral("Użytkownik %s utworzył nowe kody zapasowe logowania dwuetapowego."), FUser.Login);
    // The codes are held only in the local list here, so they are shown before the state is read
    // again. A failing read can then no longer keep them from the user.
    TTwoFactorLogin::ShowRecoveryCodes(FUser, codes);
    RefreshState();
    SetStatus(QStringLiteral("Utworzono nowe kody zapasowe - poprzednie przestały działać."));
    return true;
}

// Needs no code, unlike new codes and turning off. The trust has two halves, and the database goes
// first: if that fails, the local entry stays too and nothing has changed for this computer.
bool TfrmTwoFactorAccount::ForgetTrusted()
{
    try {
        FTwoFactor->ForgetTrusted(FUser.Id);
    } catch (const std::exception& e) {
        SetStatus(QStringLiteral("Nie można zapomnieć zaufanych komputerów: ") + ExceptionText(e), true);
        return false;
    }
    // Reports its own failure to the log only. The database part is done by then, so the method
    // still ends as a success.
    TTwoFactorLogin::ForgetComputer(FConnection, FUser.Id);
    LogInfoFmt(QStringLiteral("Użytkownik %s usunął zaufane komputery logowania dwuetapowego."), FUser.Login);
    RefreshState();
    SetStatus(QStringLiteral("Zapomniano zaufane komputery (także ten) - przy następnym logowaniu program poprosi o kod z aplikacji."));
    return true;
}

// Asks for a code, disables in the database and then drops the local trust entry, in that order,
// so a refusal or a database error leaves this computer's entry in place.
bool TfrmTwoFactorAccount::DisableTwoFactor()
{
    RefreshState();
    if (!FState.Enabled)
        return false;
    // Copied because RefreshState overwrites FState before the closing message is chosen. The
    // message then agrees with the question the user confirmed.
    const bool required = FState.Required;
    QString action = QStringLiteral("Wyłączenie logowania dwuetapowego.");
    if (required)
        action += QStringLiteral(" Administrator wymaga go dla tego konta - przy następnym logowaniu program poprosi ")
            + QStringLiteral("o ponowne włączenie.");
    if (!ConfirmAction(action))
        return false;
    try {
        FTwoFactor->Disable(FUser.Id);
    } catch (const std::exception& e) {
        LogErrorFmt(QStringLiteral("Nie wyłączono logowania dwuetapowego użytkownika %s: %s"), FUser.Login,
                    ExceptionText(e));
        SetStatus(QStringLiteral("Nie można wyłączyć logowania dwuetapowego: ") + ExceptionText(e), true);
        return false;
    }
    TTwoFactorLogin::ForgetComputer(FConnection, FUser.Id);
    LogInfoFmt(QStringLiteral("Użytkownik %s wyłączył logowanie dwuetapowe."), FUser.Login);
    RefreshState();
    SetStatus(required ? QStringLiteral("Wyłączono logowanie dwuetapowe. Administrator wymaga go dla tego konta - przy następnym logowaniu program poprosi o ponowne włączenie (nowy kod QR).")
                       : QStringLiteral("Wyłączono logowanie dwuetapowe - do logowania wystarczy hasło. Usuń konto „Halvo Software” z aplikacji na telefonie."));
    return true;
}

// ---------------------------------------------------------------------------
// TTwoFactorButton

QString TTwoFactorButton::Caption() { return WindowTitle; }

QString TTwoFactorButton::Hint()
{
    return QStringLiteral("Logowanie dwuetapowe: kod z aplikacji Google Authenticator na telefonie (najwyżej raz na ")
        + QString::number(TTwoFactorLogin::TrustDays)
        + QStringLiteral(" dni na komputerze), kody zapasowe, zaufane komputery");
}

// Fetches the user and the repository at the moment of the click, so the window opens for whoever
// is logged in then. A closed connection also ends it silently. The repository must live until the
// modal window closes, since its connection is passed on by address.
void TTwoFactorButton::Click(const TUserFunc& user, const TUsersFunc& users)
{
    if (!user || !users)
        return;
    const TUser current = user();
    TUserRepository* repository = users();
    if (current.Id == 0 || !repository || !repository->Connection().IsOpen())
        return;
    TfrmTwoFactorAccount::Execute(&repository->Connection(), current);
}

// The two functions are moved into the handler and live as long as the action. Whatever they refer
// to has to live that long as well.
QAction* TTwoFactorButton::CreateAction(QObject* owner, TUserFunc user, TUsersFunc users)
{
    auto* action = Named("actTwoFactor", new QAction(AppIconIcon(Icon()), Caption(), owner));
    action->setToolTip(Hint());
    action->setStatusTip(Hint());
    QObject::connect(action, &QAction::triggered, action,
                     [user = std::move(user), users = std::move(users)] { Click(user, users); });
    return action;
}

} // namespace vendaro
