/*
 * Runs the login window: a user signs in with a password or a remembered login, sets a new
 * password when one is due, and the caller gets an outcome and the user record. The work itself is
 * done by callbacks for checking, saving, remembering and resetting, so they must be set before
 * the window runs. FStage decides what may happen: it starts at lsCredentials, may pass through
 * lsChangePassword and ends at lsFinished, while FOutcome keeps the result. Exceptions from the
 * callbacks are caught and logged here, so a failing service leaves the window usable. Closing
 * goes through done(), which turns an outcome still pending into a cancelled one.
 */
#include "windows/login/LoginForm.h"
#include "ui/framework/AppControlName.h"

#include "base/Format.h"
#include "core/Logger.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppIcons.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppTheme.h"
#include "ui/framework/AppWindows.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace vendaro {

namespace {

const QString LoginDefaultTitle = QStringLiteral("Halvo Software");
const QString SubtitleLogin = QStringLiteral("Zaloguj się do programu");

// Focus goes only to a control that is visible, showing and able to take it.
void FocusIfPossible(QWidget* control)
{
    // isVisible() is false for a child until the window itself is shown, so a call made earlier
    // does nothing; the first focus is set by showEvent.
    if (control && control->isVisible() && control->isEnabled() && control->focusPolicy() != Qt::NoFocus)
        control->setFocus(Qt::OtherFocusReason);
}

// Wording for the log only; the user gets LoginResultMessage instead. A result without a case of
// its own gives an empty reason.
QString LogReason(TLoginResult result)
{
    switch (result) {
    case lrUnknownUser:
        return QStringLiteral("nieznany login");
    case lrWrongPassword:
        return QStringLiteral("błędne hasło");
    case lrInactive:
        return QStringLiteral("konto nieaktywne");
    default:
        return QString();
    }
}

// Returns a widget rather than a bare layout because a widget can be hidden as a whole, which
// UpdateOptionControls relies on. The row belongs to the parent, and its layout comes back through
// the reference for the caller to fill.
QWidget* Row(QWidget* parent, QHBoxLayout*& layout)
{
    auto* row = new QWidget(parent);
    layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    return row;
}

} // namespace

TfrmLogin::TfrmLogin(QWidget* parent) : QDialog(parent)
{
    // FormCreate
    FUser.Clear();
    FStage = lsCredentials;
    FOutcome = loPending;
    InitializeAppTheme();
    // ThemeChanged uses lblStatus and FThemeCombo, which exist only after BuildLayout, so nothing
    // between this line and that call may switch the theme.
    AddThemeListener(this, &TfrmLogin::ThemeChanged);
    BuildLayout();
    // No callback is set yet, so the remembered row, the check box and the reset button all start
    // hidden; the setters show them later.
    UpdateOptionControls();
    SetProgramTitle(AppTitle());
    ShowStatus(QString(), false);

    InitializeWindowScale();
    // Adding items to an empty combo box selects the first one and fires the change signal.
    // Without this flag cbScalePropertiesChange would take that for the user's choice, switch the
    // scale and set FScaleChosen, which then overrides the scale stored with the user.
    FLoadingScale = true;
    QStringList items;
    FillWindowScaleItems(items);
    cbScale->addItems(items);
    cbScale->setCurrentIndex(WindowScaleIndex(WindowScale()));
    FLoadingScale = false;
    ApplyWindowScale(this);
}

TfrmLogin::~TfrmLogin()
{
    // FormDestroy
    tmrClose->stop();
    // Must stay paired with AddThemeListener in the constructor, or a later theme change would
    // call into a destroyed window.
    RemoveThemeListener(this, &TfrmLogin::ThemeChanged);
}

void TfrmLogin::BuildLayout()
{
    setObjectName(QStringLiteral("frmLogin"));
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setSizeGripEnabled(false);
    resize(480, 372);

    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(12, 12, 12, 12);
    root->setSpacing(10);
    BuildHeader(root);
    BuildCredentials(root);
    BuildPasswordChange(root);
    root->addStretch(1);
    BuildFooter(root);

    // The interval of one second is what makes FCloseCountdown a number of seconds. Only LockOut
    // starts the timer.
    tmrClose = Named("tmrClose", new QTimer(this));
    tmrClose->setInterval(1000);
    connect(tmrClose, &QTimer::timeout, this, &TfrmLogin::tmrCloseTimer);

    // Each call places its second control right after its first, so the chain holds only if the
    // calls run in this order and after all the controls have been built.
    setTabOrder(edLogin, edPassword);
    setTabOrder(edPassword, FRememberCheck);
    setTabOrder(FRememberCheck, FResetButton);
    setTabOrder(FResetButton, cbScale);
    setTabOrder(cbScale, FThemeCombo);
    setTabOrder(FThemeCombo, btnLogin);
    setTabOrder(btnLogin, btnCancel);
}

// Logo, title and subtitle.
void TfrmLogin::BuildHeader(QVBoxLayout* root)
{
    auto* header = Named("grpLoginHeader", new QWidget(this));
    auto* headerLayout = new QHBoxLayout(header);
    headerLayout->setContentsMargins(0, 0, 0, 0);
    headerLayout->setSpacing(12);
    imgLogo = Named("imgLoginLogo", new QLabel(header));
    SetDesignFixedSize(imgLogo, 52, 52);
    imgLogo->setScaledContents(true);
    imgLogo->setPixmap(QPixmap::fromImage(LoadAppLogo()));
    headerLayout->addWidget(imgLogo, 0, Qt::AlignTop);
    auto* titles = new QVBoxLayout;
    titles->setSpacing(2);
    lblTitle = Named("lblLoginTitle", new QLabel(LoginDefaultTitle, header));
    QFont titleFont = lblTitle->font();
    titleFont.setBold(true);
    lblTitle->setFont(titleFont);
    SetDesignFontSize(lblTitle, 18);
    lblSubtitle = Named("lblLoginSubtitle", new QLabel(SubtitleLogin, header));
    titles->addWidget(lblTitle);
    titles->addWidget(lblSubtitle);
    titles->addStretch(1);
    headerLayout->addLayout(titles, 1);
    root->addWidget(header);
}

void TfrmLogin::BuildCredentials(QVBoxLayout* root)
{
    grpCredentials = Named("grpCredentials", new QGroupBox(QStringLiteral("Logowanie"), this));
    auto* credentials = new QVBoxLayout(grpCredentials);
    credentials->setSpacing(6);
    BuildRememberedRow(credentials);
    BuildLoginFields(credentials);
    BuildOptionsRow(credentials);
    BuildWindowLookRow(credentials);
    root->addWidget(grpCredentials);
}

void TfrmLogin::BuildRememberedRow(QVBoxLayout* credentials)
{
    QHBoxLayout* rememberedLayout = nullptr;
    FRememberedGroup = Row(grpCredentials, rememberedLayout);
    FRememberedGroup->setObjectName(QStringLiteral("grpRemembered"));
    FRememberedButton = Named("btnRemembered", new QPushButton(QStringLiteral("Zaloguj jako …"), FRememberedGroup));
    SetDesignFixedSize(FRememberedButton, 200, 32);
    AssignAppIcon(FRememberedButton, aiLogin, 16);
    FRememberedButton->setAutoDefault(false);
    connect(FRememberedButton, &QPushButton::clicked, this, [this] { TryRememberedLogin(); });
    FForgetButton = Named("btnForget", new QPushButton(QStringLiteral("Zapomnij"), FRememberedGroup));
    SetDesignFixedSize(FForgetButton, 110, 32);
    FForgetButton->setToolTip(QStringLiteral("Usuń zapamiętane logowanie z tego komputera"));
    AssignAppIcon(FForgetButton, aiDelete, 16);
    FForgetButton->setAutoDefault(false);
    connect(FForgetButton, &QPushButton::clicked, this, &TfrmLogin::ForgetClick);
    rememberedLayout->addWidget(FRememberedButton);
    rememberedLayout->addWidget(FForgetButton);
    rememberedLayout->addStretch(1);
    credentials->addWidget(FRememberedGroup);
}

void TfrmLogin::BuildLoginFields(QVBoxLayout* credentials)
{
    auto* fields = new QFormLayout;
    fields->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    fields->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    edLogin = Named("edLogin", new QLineEdit(grpCredentials));
    // The limit also applies to setText, so a login of 60 characters handed in by SetInitialLogin
    // or SetRemembered is cut to its first 50.
    edLogin->setMaxLength(50);
    edPassword = Named("edPassword", new QLineEdit(grpCredentials));
    edPassword->setEchoMode(QLineEdit::Password);
    fields->addRow(QStringLiteral("Login:"), edLogin);
    fields->addRow(QStringLiteral("Hasło:"), edPassword);
    credentials->addLayout(fields);
}

// "Remember me" and the link to a password reset.
void TfrmLogin::BuildOptionsRow(QVBoxLayout* credentials)
{
    QHBoxLayout* optionsLayout = nullptr;
    // The check box and the reset button each sit in a row widget of their own, so either can be
    // hidden without the other; the stretch between them keeps the reset button at the right edge.
    FOptionsRow = Row(grpCredentials, optionsLayout);
    FOptionsRow->setObjectName(QStringLiteral("grpOptions"));
    QHBoxLayout* checkLayout = nullptr;
    FRememberCheckItem = Row(FOptionsRow, checkLayout);
    FRememberCheck = Named("cbRemember", new QCheckBox(QStringLiteral("Zapamiętaj mnie na tym komputerze"), FRememberCheckItem));
    FRememberCheck->setToolTip(QStringLiteral(
        "Następne logowanie na tym komputerze bez hasła (przycisk „Zaloguj jako …”); ważne 30 dni od ostatniego użycia, do zmiany hasła albo „Zapomnij”. Nie zaznaczaj na komputerze używanym przez inne osoby."));
    checkLayout->addWidget(FRememberCheck);
    QHBoxLayout* resetLayout = nullptr;
    FResetItem = Row(FOptionsRow, resetLayout);
    FResetButton = Named("btnResetPassword", new QPushButton(QStringLiteral("Nie pamiętam hasła"), FResetItem));
    FResetButton->setFlat(true);
    FResetButton->setCursor(Qt::PointingHandCursor);
    FResetButton->setAutoDefault(false);
    FResetButton->setToolTip(QStringLiteral("Nowe hasło kodem wysłanym na adres e-mail użytkownika"));
    SetDesignFixedSize(FResetButton, 150, 26);
    QFont linkFont = FResetButton->font();
    linkFont.setUnderline(true);
    FResetButton->setFont(linkFont);
    connect(FResetButton, &QPushButton::clicked, this, [this] { TryResetPassword(); });
    resetLayout->addWidget(FResetButton);
    optionsLayout->addWidget(FRememberCheckItem);
    optionsLayout->addStretch(1);
    optionsLayout->addWidget(FResetItem);
    credentials->addWidget(FOptionsRow);
}

// The size of windows and the theme.
void TfrmLogin::BuildWindowLookRow(QVBoxLayout* credentials)
{
    QHBoxLayout* sizeLayout = nullptr;
    QWidget* sizeRow = Row(grpCredentials, sizeLayout);
    sizeRow->setObjectName(QStringLiteral("grpWindowLook"));
    auto* scaleCaption = new QLabel(QStringLiteral("Wielkość okien:"), sizeRow);
    cbScale = Named("cbScale", new QComboBox(sizeRow));
    SetDesignFixedWidth(cbScale, 100);
    cbScale->setToolTip(QStringLiteral("Wielkość okien programu - zapamiętana przy użytkowniku"));
    scaleCaption->setBuddy(cbScale);
    // Connected while the list is still empty; the constructor fills it later under FLoadingScale.
    connect(cbScale, &QComboBox::currentIndexChanged, this, &TfrmLogin::cbScalePropertiesChange);
    FThemeItem = new QWidget(sizeRow);
    auto* themeLayout = new QHBoxLayout(FThemeItem);
    themeLayout->setContentsMargins(0, 0, 0, 0);
    themeLayout->setSpacing(8);
    auto* themeCaption = new QLabel(QStringLiteral("Wygląd:"), FThemeItem);
    FThemeCombo = Named("cbTheme", new QComboBox(FThemeItem));
    SetDesignFixedWidth(FThemeCombo, 130);
    FThemeCombo->setToolTip(
        QStringLiteral("Wygląd programu: jak w Windows, jasny lub ciemny - zapamiętany na tym komputerze"));
    themeCaption->setBuddy(FThemeCombo);
    QStringList themes;
    FillAppThemeModeCaptions(themes);
    // The order of the captions has to match the values of TAppThemeMode, because
    // SelectCurrentTheme and ThemeComboChange convert between index and mode with a plain cast.
    FThemeCombo->addItems(themes);
    SelectCurrentTheme();
    // Connected only after the list is filled and the current mode selected, so filling it cannot
    // reach ThemeComboChange.
    connect(FThemeCombo, &QComboBox::currentIndexChanged, this, &TfrmLogin::ThemeComboChange);
    themeLayout->addWidget(themeCaption);
    themeLayout->addWidget(FThemeCombo);
    sizeLayout->addWidget(scaleCaption);
    sizeLayout->addWidget(cbScale);
    sizeLayout->addSpacing(12);
    sizeLayout->addWidget(FThemeItem);
    sizeLayout->addStretch(1);
    credentials->addWidget(sizeRow);
}

// The change of password, hidden at first.
void TfrmLogin::BuildPasswordChange(QVBoxLayout* root)
{
    // Takes the place of grpCredentials in the same column: BeginPasswordChange hides that group
    // and shows this one, and nothing swaps them back.
    grpChangePassword = Named("grpChangePassword", new QGroupBox(QStringLiteral("Zmiana hasła"), this));
    auto* change = new QVBoxLayout(grpChangePassword);
    lblChangeInfo = Named("lblChangeInfo", new QLabel(grpChangePassword));
    lblChangeInfo->setWordWrap(true);
    change->addWidget(lblChangeInfo);
    auto* changeFields = new QFormLayout;
    changeFields->setFieldGrowthPolicy(QFormLayout::AllNonFixedFieldsGrow);
    edNewPassword = Named("edNewPassword", new QLineEdit(grpChangePassword));
    edNewPassword->setEchoMode(QLineEdit::Password);
    edNewPasswordConfirm = Named("edNewPasswordConfirm", new QLineEdit(grpChangePassword));
    edNewPasswordConfirm->setEchoMode(QLineEdit::Password);
    changeFields->addRow(QStringLiteral("Nowe hasło:"), edNewPassword);
    changeFields->addRow(QStringLiteral("Powtórz hasło:"), edNewPasswordConfirm);
    change->addLayout(changeFields);
    grpChangePassword->hide();
    root->addWidget(grpChangePassword);
}

// The status line and the two buttons.
void TfrmLogin::BuildFooter(QVBoxLayout* root)
{
    auto* footer = new QHBoxLayout;
    footer->setSpacing(8);
    lblStatus = Named("lblStatus", new QLabel(this));
    lblStatus->setWordWrap(true);
    lblStatus->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    btnLogin = Named("btnLogin", new QPushButton(QStringLiteral("Zaloguj"), this));
    // The same button serves both stages, and btnLoginClick picks the action. The other buttons
    // switch autoDefault off so that none of them takes over the default role when it gets the
    // focus.
    btnLogin->setDefault(true);
    AssignAppIcon(btnLogin, aiLogin, 16);
    SetDesignMinimumWidth(btnLogin, 110);
    connect(btnLogin, &QPushButton::clicked, this, &TfrmLogin::btnLoginClick);
    btnCancel = Named("btnCancel", new QPushButton(QStringLiteral("Anuluj"), this));
    btnCancel->setAutoDefault(false);
    AssignAppIcon(btnCancel, aiCancel, 16);
    SetDesignMinimumWidth(btnCancel, 110);
    // After a lock-out this gives the same mrAbort as the end of the countdown, so closing early
    // or waiting makes no difference to the caller.
    connect(btnCancel, &QPushButton::clicked, this, [this] { done(FOutcome == loLocked ? mrAbort : mrCancel); });
    footer->addWidget(lblStatus, 1);
    footer->addWidget(btnLogin, 0, Qt::AlignBottom);
    footer->addWidget(btnCancel, 0, Qt::AlignBottom);
    root->addLayout(footer);
}

// --- running the window ------------------------------------------------------------

int TfrmLogin::Execute(TUserRepository* repository, TUser& user, const QString& programTitle,
                       const TLoginConfigureProc& configure)
{
    // Cleared before anything else, so the caller holds an empty record after every outcome but
    // loSuccess.
    user.Clear();
    InitializeAppTheme();
    // Before the main window exists the window is a top-level window of its own.
    TfrmLogin form(AppMainWindow());
    // The repository may be null when `configure` supplies the callbacks itself. Since `configure`
    // runs last, it can also replace what the repository and the title have set.
    if (repository)
        form.UseRepository(repository);
    if (!programTitle.isEmpty())
        form.SetProgramTitle(programTitle);
    if (configure)
        configure(form);
    RunModal(form);
    // The result is read from the window's outcome, not from the modal code, because the outcome
    // tells a lock-out from a plain cancel.
    TLoginOutcome outcome = form.Outcome();
    if (outcome == loPending)
        outcome = loCancelled;
    if (outcome == loSuccess)
        user = form.User();
    return int(outcome);
}

// Runs the ordinary window with the login filled in and locked, so the user must still prove the
// current password before setting a new one. The record that Execute fills is dropped, which
// leaves the caller's user untouched.
int TfrmLogin::ExecuteChangePassword(TUserRepository* repository, const TUser& user, const QString& programTitle)
{
    const QString login = user.Login;
    TUser dropped;
    return Execute(repository, dropped, programTitle, [login](TfrmLogin& window) {
        window.SetInitialLogin(login);
        window.SetChangePasswordMode(true);
    });
}

void TfrmLogin::UseRepository(TUserRepository* repository)
{
    // The callbacks below keep the bare pointer, so the repository has to outlive the window.
    // Remembering, resetting and the extra user check are not set here.
    if (!repository)
        throw EArgumentNilError(QStringLiteral("Okno logowania wymaga repozytorium użytkowników."));
    FAuthenticateFunc = [repository](const QString& login, const QString& password, TUser& user) {
        return repository->Authenticate(login, password, user);
    };
    FChangePasswordProc = [repository](int id, const QString& password) { repository->ChangePassword(id, password); };
    FSaveScaleProc = [repository](int id, int scale) { repository->SetWindowScale(id, scale); };
}

// The countdown is stopped first, so tmrCloseTimer cannot fire once the window has closed.
void TfrmLogin::done(int result)
{
    // FormClose: every way out of the window passes here.
    tmrClose->stop();
    // Still pending means that the user left by cancelling or closing. FinishLogin and LockOut set
    // their outcome before they get here, and it is kept.
    if (FOutcome == loPending) {
        FOutcome = loCancelled;
        FStage = lsFinished;
    }
    QDialog::done(result);
}

void TfrmLogin::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // FormShow
    if (FRememberedGroup->isVisible() && FRememberedButton->isEnabled()) {
        FocusIfPossible(FRememberedButton);
        return;
    }
    // With a login already filled in, only the password is left to type, so the focus starts
    // there.
    FocusIfPossible(edLogin->text().trimmed().isEmpty() ? edLogin : edPassword);
}

// --- status, title, modes -------------------------------------------------------------

void TfrmLogin::ShowStatus(const QString& text, bool isError)
{
    // Kept so that ThemeChanged can show the same text again in the error or normal colour of the
    // new theme.
    FStatusIsError = isError;
    lblStatus->setText(text);
    SetTextColor(lblStatus, isError ? ThemeErrorColor() : ThemeTextColor());
}

QString TfrmLogin::StatusText() const { return lblStatus->text(); }

QString TfrmLogin::ProgramTitle() const { return lblTitle->text(); }

void TfrmLogin::SetProgramTitle(const QString& title)
{
    // A title of blanks counts as none. The caption below is built from the label, and
    // SetChangePasswordMode builds it the same way, so the two setters may be called in either
    // order.
    lblTitle->setText(title.trimmed().isEmpty() ? LoginDefaultTitle : title);
    setWindowTitle((FChangePasswordMode ? QStringLiteral("Zmiana hasła - ") : QStringLiteral("Logowanie - "))
                   + lblTitle->text());
}

QString TfrmLogin::InitialLogin() const { return edLogin->text(); }

void TfrmLogin::SetInitialLogin(const QString& login) { edLogin->setText(login); }

void TfrmLogin::SetChangePasswordMode(bool on)
{
    // With the mode on, the window still goes through TryLogin to check the current password, but
    // skips FCheckUserFunc and always continues to the password change. The login field is
    // disabled, so the login has to come from SetInitialLogin.
    FChangePasswordMode = on;
    edLogin->setEnabled(!on);
    lblSubtitle->setText(on ? QStringLiteral("Zmiana hasła - podaj obecne hasło") : SubtitleLogin);
    grpCredentials->setTitle(on ? QStringLiteral("Obecne hasło") : QStringLiteral("Logowanie"));
    btnLogin->setText(on ? QStringLiteral("Dalej") : QStringLiteral("Zaloguj"));
    setWindowTitle((on ? QStringLiteral("Zmiana hasła - ") : QStringLiteral("Logowanie - ")) + lblTitle->text());
    UpdateOptionControls();
}

// With a limit of 5, say, and 2 failures this gives 3; it never drops below zero. TryResetPassword
// sets the failures back to zero.
int TfrmLogin::RemainingAttempts() const { return std::max(0, LoginMaxAttempts - FFailedAttempts); }

void TfrmLogin::SetRememberedAuthenticateFunc(TRememberedAuthenticateFunc func)
{
    // What the window offers depends on which callbacks are present, so this setter and the two
    // after it refresh the controls at once.
    FRememberedAuthenticateFunc = std::move(func);
    UpdateOptionControls();
}

void TfrmLogin::SetRememberUserProc(TRememberUserProc proc)
{
    FRememberUserProc = std::move(proc);
    UpdateOptionControls();
}

void TfrmLogin::SetResetPasswordFunc(TResetPasswordFunc func)
{
    FResetPasswordFunc = std::move(func);
    UpdateOptionControls();
}

void TfrmLogin::UpdateOptionControls()
{
    // The options belong only to an ordinary login that has not been accepted yet. Any change to
    // the stage, the mode, the remembered name or these callbacks has to be followed by a call of
    // this method.
    const bool open = !FChangePasswordMode && FStage == lsCredentials;
    FRememberedGroup->setVisible(open && !FRememberedName.isEmpty() && FRememberedAuthenticateFunc);
    FRememberedButton->setText(QStringLiteral("Zaloguj jako ")
                               + (FRememberedLogin.isEmpty() ? FRememberedName : FRememberedLogin));
    FRememberedButton->setToolTip(QStringLiteral("Logowanie bez hasła: ") + FRememberedName);
    // Held in variables because isVisible() stays false for all children until the window is
    // shown, so it could not decide about the row. The row goes when both its parts are hidden and
    // leaves no empty line.
    const bool checkVisible = open && bool(FRememberUserProc);
    const bool resetVisible = open && bool(FResetPasswordFunc);
    FRememberCheckItem->setVisible(checkVisible);
    FResetItem->setVisible(resetVisible);
    FOptionsRow->setVisible(checkVisible || resetVisible);
}

// --- the password login ---------------------------------------------------------------

bool TfrmLogin::TryLogin()
{
    // True means that the password was accepted, which is not always the end: the window may have
    // moved on to the password change instead of closing.
    if (FStage != lsCredentials)
        return false;
    const QString login = edLogin->text().trimmed();
    if (login.isEmpty()) {
        ShowStatus(QStringLiteral("Podaj login."), true);
        FocusIfPossible(edLogin);
        return false;
    }
    if (!FAuthenticateFunc)
        throw EUserError(QStringLiteral("Okno logowania nie ma ustawionego sprawdzania hasła (UseRepository)."));

    TUser user;
    user.Clear();
    TLoginResult result = lrUnknownUser;
    // An exception means that the password could not be checked, not that it was wrong. It costs
    // no attempt, and the typed password stays for another try.
    try {
        result = FAuthenticateFunc(login, edPassword->text(), user);
    } catch (const std::exception& e) {
        const QString message = ExceptionText(e);
        LogErrorFmt(QStringLiteral("Błąd podczas logowania użytkownika %s: %s"), login, message);
        ShowStatus(QStringLiteral("Nie można sprawdzić hasła: ") + message, true);
        return false;
    }

    if (result != lrSuccess) {
        // Counted before the comparison: with a limit of 3, the first two failures report 2 and 1
        // attempts left and the third locks the window. An inactive account uses up an attempt as
        // well.
        ++FFailedAttempts;
        edPassword->clear();
        LogWarningFmt(QStringLiteral("Nieudane logowanie (login: %s, %s) - próba %d z %d."), login, LogReason(result),
                      FFailedAttempts, LoginMaxAttempts);
        if (FFailedAttempts < LoginMaxAttempts) {
            ShowStatus(Format("%s Pozostało prób: %d.", LoginResultMessage(result), RemainingAttempts()), true);
            FocusIfPossible(edPassword);
        } else {
            LockOut();
        }
        return false;
    }

    // A second gate after a correct password. `allowed` starts as false, so an exception refuses
    // the user just as a plain refusal does; neither counts as a failed attempt.
    if (!FChangePasswordMode && FCheckUserFunc) {
        QString message;
        bool allowed = false;
        try {
            allowed = FCheckUserFunc(user, message);
        } catch (const std::exception& e) {
            message = ExceptionText(e);
            LogErrorFmt(QStringLiteral("Błąd podczas logowania użytkownika %s: %s"), login, message);
        }
        if (!allowed) {
            edPassword->clear();
            ShowStatus(message, true);
            FocusIfPossible(edLogin);
            return false;
        }
    }

    // Set only after all the checks, so a refused user never gets into FUser.
    FUser = user;
    FUsedRemembered = false;
    if (!FChangePasswordMode)
        LogInfoFmt(QStringLiteral("Zalogowano użytkownika %s."), FUser.Login);
    // The login is not finished while a new password is due; FinishLogin then runs from
    // TryChangePassword.
    if (FUser.MustChangePassword || FChangePasswordMode)
        BeginPasswordChange();
    else
        FinishLogin(loSuccess);
    return true;
}

QString TfrmLogin::CloseCountdownText() const
{
    return Format("Przekroczono dopuszczalną liczbę prób logowania (%d). Program zostanie zamknięty za %d s.",
                  LoginMaxAttempts, FCloseCountdown);
}

void TfrmLogin::LockOut()
{
    // With the stage finished, btnLoginClick and the Try methods do nothing, even when called from
    // code.
    FStage = lsFinished;
    FOutcome = loLocked;
    LogErrorFmt(QStringLiteral("Przekroczono dopuszczalną liczbę prób logowania (%d) - program zostanie zamknięty."),
                LoginMaxAttempts);
    // btnCancel is left out on purpose of this list, so the user can close the window before the
    // countdown ends.
    for (QWidget* control : {static_cast<QWidget*>(edLogin), static_cast<QWidget*>(edPassword),
                             static_cast<QWidget*>(btnLogin), static_cast<QWidget*>(FRememberedButton),
                             static_cast<QWidget*>(FForgetButton), static_cast<QWidget*>(FRememberCheck),
                             static_cast<QWidget*>(FResetButton)})
        control->setEnabled(false);
    btnCancel->setText(QStringLiteral("Zamknij"));
    // Has to be set before the status, because CloseCountdownText reads it.
    FCloseCountdown = LoginLockOutSeconds;
    ShowStatus(CloseCountdownText(), true);
    tmrClose->start();
}

void TfrmLogin::tmrCloseTimer()
{
    // Starting from 3, the first tick shows 2, the second shows 1, and the third reaches 0 and
    // closes the window, so it stays for the full 3 seconds. The outcome is already loLocked, and
    // done() keeps it.
    --FCloseCountdown;
    if (FCloseCountdown >= 1) {
        ShowStatus(CloseCountdownText(), true);
        return;
    }
    tmrClose->stop();
    done(mrAbort);
}

void TfrmLogin::BeginPasswordChange()
{
    // FUser must be filled by now, since the texts below and the saving use it. The stage changes
    // first because UpdateOptionControls reads it to hide the login options.
    FStage = lsChangePassword;
    UpdateOptionControls();
    grpCredentials->hide();
    grpChangePassword->show();
    lblSubtitle->setText(QStringLiteral("Ustaw nowe hasło"));
    lblChangeInfo->setText(
        FChangePasswordMode
            ? Format("Podaj nowe hasło użytkownika %s.", FUser.DisplayName())
            : Format("Użytkownik %s musi ustawić nowe hasło przed rozpoczęciem pracy.", FUser.DisplayName()));
    btnLogin->setText(QStringLiteral("Zapisz"));
    AssignAppIcon(btnLogin, aiSave, 16);
    ShowStatus(QStringLiteral("Wymagana zmiana hasła."), false);
    FocusIfPossible(edNewPassword);
}

bool TfrmLogin::TryChangePassword()
{
    if (FStage != lsChangePassword)
        return false;
    const QString password = edNewPassword->text();
    // The checks run from the cheapest to the one that saves: the pair of entries, then the
    // difference from the current password, then the callback. Each failure leaves the stage as it
    // is, so the user can correct the entry and try again.
    const TUserValidationResult finding = ValidatePasswordPair(password, edNewPasswordConfirm->text());
    if (finding.HasError()) {
        ShowStatus(finding.Message, true);
        // The focus goes to the repeated password only when the finding names that field; any
        // other finding leads to the new password.
        FocusIfPossible(finding.Field == ufPasswordConfirm ? edNewPasswordConfirm : edNewPassword);
        return false;
    }
    // FUser still holds the record from the login, so this compares with the password that is
    // about to be replaced.
    if (FUser.CheckPassword(password)) {
        ShowStatus(QStringLiteral("Nowe hasło musi być inne niż dotychczasowe."), true);
        FocusIfPossible(edNewPassword);
        return false;
    }
    if (!FChangePasswordProc)
        throw EUserError(QStringLiteral("Okno logowania nie ma ustawionego zapisu hasła (UseRepository)."));
    try {
        FChangePasswordProc(FUser.Id, password);
    } catch (const std::exception& e) {
        const QString message = ExceptionText(e);
        LogErrorFmt(QStringLiteral("Nie udało się zmienić hasła użytkownika %s: %s"), FUser.Login, message);
        ShowStatus(QStringLiteral("Nie udało się zapisać hasła: ") + message, true);
        return false;
    }
    // The caller receives this record and would otherwise still see a change as due.
    FUser.MustChangePassword = false;
    if (FChangePasswordMode)
        LogInfoFmt(QStringLiteral("Użytkownik %s zmienił hasło."), FUser.Login);
    else
        LogInfoFmt(QStringLiteral("Użytkownik %s zmienił hasło przy logowaniu."), FUser.Login);
    FinishLogin(loSuccess);
    return true;
}

void TfrmLogin::FinishLogin(TLoginOutcome outcome)
{
    FStage = lsFinished;
    FOutcome = outcome;
    if (outcome == loSuccess) {
        // The scale comes first because it may change FUser.WindowScale, and the remembering
        // callback receives that record. Both steps only log an exception from their callbacks, so
        // neither can undo a successful login.
        ApplyUserWindowScale();
        RememberUserIfChecked();
    }
    done(outcome == loSuccess ? mrOk : mrCancel);
}

void TfrmLogin::ApplyUserWindowScale()
{
    if (FChangePasswordMode || FUser.Id == 0)
        return;
    // A scale picked in this window wins over the stored one and is saved for the user. If 125 is
    // stored and 150 was picked here, 150 stays and is saved; with nothing picked, the window
    // takes over 125, provided it is a known scale.
    if (FScaleChosen) {
        FUser.WindowScale = WindowScale();
        if (FSaveScaleProc) {
            try {
                FSaveScaleProc(FUser.Id, FUser.WindowScale);
            } catch (const std::exception& e) {
                LogWarningFmt(QStringLiteral("Nie udało się zapisać skali okien użytkownika %s: %s"), FUser.Login,
                              ExceptionText(e));
            }
        }
        return;
    }
    if (IsKnownWindowScale(FUser.WindowScale) && FUser.WindowScale != WindowScale())
        ChangeWindowScale(FUser.WindowScale, true);
}

void TfrmLogin::RememberUserIfChecked()
{
    // A user who came in by the remembered login is already remembered. After a forced password
    // change this runs only once the new password is saved, so the remembered login is made after
    // the change and not before it.
    if (FChangePasswordMode || FUsedRemembered || FUser.Id == 0 || !FRememberUserProc || !FRememberCheck->isChecked())
        return;
    try {
        FRememberUserProc(FUser);
        LogInfoFmt(QStringLiteral("Zapamiętano logowanie użytkownika %s na tym komputerze."), FUser.Login);
    } catch (const std::exception& e) {
        LogWarningFmt(QStringLiteral("Nie udało się zapamiętać logowania użytkownika %s: %s"), FUser.Login,
                      ExceptionText(e));
    }
}

// --- remembered login and password reset -------------------------------------------------

void TfrmLogin::SetRemembered(const QString& login, const QString& displayName)
{
    FRememberedLogin = login.trimmed();
    // With the login " anna " and no display name, both fields become "anna". If both are blank
    // the name stays empty, and that keeps the button hidden.
    FRememberedName = displayName.trimmed().isEmpty() ? FRememberedLogin : displayName.trimmed();
    // Only an empty field is filled, so a login that was set or typed earlier stays.
    if (!FRememberedLogin.isEmpty() && edLogin->text().trimmed().isEmpty() && !FChangePasswordMode)
        edLogin->setText(FRememberedLogin);
    UpdateOptionControls();
}

bool TfrmLogin::TryRememberedLogin()
{
    // The same conditions that show the button, checked again because the method can also be
    // called from code.
    if (FStage != lsCredentials || FChangePasswordMode || FRememberedName.isEmpty() || !FRememberedAuthenticateFunc)
        return false;
    TUser user;
    user.Clear();
    TLoginResult result = lrRememberExpired;
    try {
        result = FRememberedAuthenticateFunc(user);
    } catch (const std::exception& e) {
        // The remembered login is kept here, as the failure says nothing about whether it is still
        // valid; only a rejection below removes it.
        const QString message = ExceptionText(e);
        LogErrorFmt(QStringLiteral("Błąd logowania zapamiętanym użytkownikiem %s: %s"), FRememberedLogin, message);
        ShowStatus(QStringLiteral("Nie można zalogować zapamiętanym użytkownikiem: ") + message, true);
        return false;
    }
    if (result != lrSuccess) {
        LogWarningFmt(QStringLiteral("Zapamiętane logowanie użytkownika %s odrzucone (%s)."), FRememberedLogin,
                      result == lrInactive ? QStringLiteral("konto nieaktywne") : QStringLiteral("wygasło albo cofnięte"));
        // A rejected login would be rejected again, so the button goes and the user is led to the
        // password. The count of failed attempts does not change.
        ForgetRemembered();
        ShowStatus(LoginResultMessage(result), true);
        FocusIfPossible(edLogin->text().trimmed().isEmpty() ? edLogin : edPassword);
        return false;
    }
    if (FCheckUserFunc) {
        QString message;
        bool allowed = false;
        try {
            allowed = FCheckUserFunc(user, message);
        } catch (const std::exception& e) {
            message = ExceptionText(e);
            LogErrorFmt(QStringLiteral("Błąd logowania zapamiętanym użytkownikiem %s: %s"), FRememberedLogin, message);
        }
        // A refusal here leaves the remembered login in place, so the button can be used again.
        if (!allowed) {
            ShowStatus(message, true);
            return false;
        }
    }
    FUser = user;
    // Tells RememberUserIfChecked not to store the same login a second time.
    FUsedRemembered = true;
    LogInfoFmt(QStringLiteral("Zalogowano użytkownika %s (zapamiętane logowanie na tym komputerze)."), FUser.Login);
    if (FUser.MustChangePassword)
        BeginPasswordChange();
    else
        FinishLogin(loSuccess);
    return true;
}

void TfrmLogin::ForgetRemembered()
{
    if (FForgetUserProc) {
        try {
            FForgetUserProc();
        } catch (const std::exception& e) {
            LogWarningFmt(QStringLiteral("Nie udało się usunąć zapamiętanego logowania %s: %s"), FRememberedLogin,
                          ExceptionText(e));
        }
    }
    // Cleared even when the callback failed, so the button disappears from this window in either
    // case. FRememberedLogin and the text of the login field stay.
    FRememberedName.clear();
    UpdateOptionControls();
}

void TfrmLogin::ForgetClick()
{
    ForgetRemembered();
    ShowStatus(QStringLiteral("Usunięto zapamiętane logowanie z tego komputera."), false);
    FocusIfPossible(edLogin->text().trimmed().isEmpty() ? edLogin : edPassword);
}

bool TfrmLogin::TryResetPassword()
{
    if (FStage != lsCredentials || FChangePasswordMode || !FResetPasswordFunc)
        return false;
    QString login = edLogin->text().trimmed();
    // Keeps the login as the user typed it for the error log, whatever the callback leaves in
    // `login`.
    const QString asTyped = login;
    bool reset = false;
    try {
        reset = FResetPasswordFunc(login);
    } catch (const std::exception& e) {
        const QString message = ExceptionText(e);
        LogErrorFmt(QStringLiteral("Błąd resetu hasła (login: %s): %s"), asTyped, message);
        ShowStatus(QStringLiteral("Nie można ustawić nowego hasła: ") + message, true);
        return false;
    }
    // No reset was made, so the fields, the status and the attempts stay as they were.
    if (!reset)
        return false;
    edLogin->setText(login);
    edPassword->clear();
    // The earlier failures were made with the old password, so the user gets the full number of
    // attempts again. The reset does not log in by itself; the new password still has to be
    // entered.
    FFailedAttempts = 0;
    ShowStatus(QStringLiteral("Ustawiono nowe hasło - zaloguj się nowym hasłem."), false);
    FocusIfPossible(edPassword);
    return true;
}

// --- events ---------------------------------------------------------------------

void TfrmLogin::btnLoginClick()
{
    switch (FStage) {
    case lsCredentials:
        TryLogin();
        break;
    case lsChangePassword:
        TryChangePassword();
        break;
    case lsFinished:
        break;
    }
}

void TfrmLogin::cbScalePropertiesChange()
{
    if (FLoadingScale)
        return;
    const int index = cbScale->currentIndex();
    // The index is -1 when nothing is selected. The entries of the list must match WindowScales
    // one to one, as the position is used directly.
    if (index < 0 || index >= int(WindowScales.size()))
        return;
    // Makes ApplyUserWindowScale keep this scale and save it for the user who logs in.
    FScaleChosen = true;
    ChangeWindowScale(WindowScales[size_t(index)], true);
}

void TfrmLogin::SelectCurrentTheme()
{
    // setCurrentIndex fires the change signal, and the flag keeps ThemeComboChange from treating
    // it as a choice made by the user.
    FLoadingTheme = true;
    FThemeCombo->setCurrentIndex(int(AppThemeMode()));
    FLoadingTheme = false;
}

void TfrmLogin::ThemeComboChange()
{
    if (FLoadingTheme)
        return;
    const int index = FThemeCombo->currentIndex();
    // tmDark has to remain the last mode for this range check to hold. Choosing the mode already
    // in use changes nothing and is not logged.
    if (index < 0 || index > int(tmDark) || TAppThemeMode(index) == AppThemeMode())
        return;
    const auto mode = TAppThemeMode(index);
    SetAppThemeMode(mode, true);
    LogInfoFmt(QStringLiteral("Zmieniono wygląd programu w oknie logowania (Wygląd: %s)."), AppThemeModeCaption(mode));
}

void TfrmLogin::ThemeChanged()
{
    // Setting the same text again picks up the colour of the new theme. The combo box follows as
    // well, since the theme may have been changed outside this window.
    ShowStatus(lblStatus->text(), FStatusIsError);
    SelectCurrentTheme();
}

} // namespace vendaro
