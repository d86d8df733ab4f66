/*
 * Takes a code from the user and lets the two-factor store judge it. The static functions run the
 * window modally on the stack and read the verdict and the message from it once it has closed.
 * Confirm is the one place that sets FVerified or FLocked; both are final and close the window,
 * while other outcomes keep it open for another try. The mode changes the texts, the trust note
 * and what a cancelled window reports, but not the check itself.
 */
#include "windows/login/TwoFactorCodeForm.h"

#include "base/Format.h"
#include "core/Logger.h"
#include "core/users/Totp.h"
#include "core/users/UserTwoFactor.h"
#include "ui/framework/AppModal.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vendaro {

// The action text is used only for tcmConfirm and only when it isn't blank; a login ignores it.
TfrmTwoFactorCode::TfrmTwoFactorCode(QWidget* owner, TUserTwoFactor* twoFactor, const TUser& user,
                                     TTwoFactorCodeMode mode, const QString& action)
    : TAppCodeForm(owner,
                   mode == tcmLogin ? QStringLiteral("Logowanie dwuetapowe")
                                    : QStringLiteral("Potwierdź kodem z aplikacji"),
                   user.DisplayName()),
      FTwoFactor(twoFactor), FUser(user), FMode(mode)
{
    if (!twoFactor)
        throw EArgumentNilError(QStringLiteral("Okno kodu wymaga logowania dwuetapowego (TUserTwoFactor)."));
    setObjectName(QStringLiteral("frmTwoFactorCode"));
    resize(540, height());

    if (mode == tcmConfirm && !action.trimmed().isEmpty())
        AddLabel(Body(), action.trimmed(), true)->setObjectName(QStringLiteral("lblAction"));

    TAppGroup* group = AddGroup(Body(), QStringLiteral("Kod z aplikacji"));
    AddLabel(group,
             QStringLiteral("Otwórz aplikację Google Authenticator na telefonie i wpisz 6-cyfrowy kod widoczny przy koncie „Halvo Software” (kod zmienia się co 30 sekund)."),
             true);
    FCodeEdit = AddText("edCode", group, QStringLiteral("Kod z aplikacji Google Authenticator:"), 11, 130);
    FCodeEdit->setToolTip(QStringLiteral("Kod z aplikacji (6 cyfr) albo kod zapasowy (8 cyfr, np. 1234-5678)"));
    AddLabel(group,
             QStringLiteral("Nie masz telefonu? W tym samym polu wpisz kod zapasowy (8 cyfr, np. 1234-5678) - każdy kod zapasowy działa tylko raz."),
             true);
    // Only a login makes the computer trusted afterwards, so FTrustLabel stays null in confirm
    // mode.
    if (mode == tcmLogin) {
        FTrustLabel = AddLabel("lblTrust", 
            group, Format(QStringLiteral("Na tym komputerze kod nie będzie potrzebny przez %d dni."),
                          TTwoFactorLogin::TrustDays),
            true);
    }

    FOkButton = mode == tcmLogin ? AddFooterButton(QStringLiteral("Zaloguj"), aiLogin, [this] { Confirm(); })
                                 : AddFooterButton(QStringLiteral("Potwierdź"), aiOk, [this] { Confirm(); });
    FOkButton->setDefault(true);
    AddFooterButton(QStringLiteral("Anuluj"), aiCancel, nullptr, mrCancel);

    SetStatus(mode == tcmLogin ? QStringLiteral("Podaj kod z aplikacji, aby dokończyć logowanie.")
                               : QStringLiteral("Podaj kod z aplikacji albo kod zapasowy, aby potwierdzić."));
}

QWidget* TfrmTwoFactorCode::InitialFocusControl() const { return FCodeEdit; }

// The result is Verified and not the modal result, so closing the window in any way without an
// accepted code counts as a refusal.
bool TfrmTwoFactorCode::ExecuteLogin(TUserTwoFactor* twoFactor, const TUser& user, QString& message)
{
    TfrmTwoFactorCode form(nullptr, twoFactor, user, tcmLogin);
    RunModal(form);
    message = form.RefusalMessage();
    return form.Verified();
}

bool TfrmTwoFactorCode::ExecuteConfirm(TUserTwoFactor* twoFactor, const TUser& user, const QString& action,
                                       QString& message)
{
    TfrmTwoFactorCode form(nullptr, twoFactor, user, tcmConfirm, action);
    RunModal(form);
    message = form.RefusalMessage();
    return form.Verified();
}

// Returns true only when the code was accepted and the window is closing. The first test keeps a
// repeated click from sending another code once a verdict exists.
bool TfrmTwoFactorCode::Confirm()
{
    if (FVerified || FLocked)
        return false;
    const QString code = NormalizeTotpCode(FCodeEdit->text());
    // The length is measured after normalizing, so that 1234-5678, nine characters as typed, can
    // count as eight digits. Other lengths are turned down here without calling Verify.
    if (code.size() != TTwoFactorLogin::AppCodeLength && code.size() != TTwoFactorLogin::RecoveryCodeLength) {
        SetStatus(Format(QStringLiteral("Wpisz %d-cyfrowy kod z aplikacji albo %d-cyfrowy kod zapasowy."),
                         TTwoFactorLogin::AppCodeLength, TTwoFactorLogin::RecoveryCodeLength),
                  true);
        FocusControl(FCodeEdit);
        return false;
    }
    TTwoFactorCheck check = tfcWrongCode;
    try {
        check = FTwoFactor->Verify(FUser.Id, code);
    } catch (const std::exception& e) {
        LogErrorFmt(QStringLiteral("Nie sprawdzono kodu logowania dwuetapowego użytkownika %s: %s"), FUser.Login,
                    ExceptionText(e));
        // A failed check says nothing about the code, so the typed text stays in the field and can
        // be sent again. A wrong code is cleared instead.
        SetStatus(QStringLiteral("Nie można sprawdzić kodu: ") + ExceptionText(e), true);
        return false;
    }
    switch (check) {
    case tfcOk:
    case tfcNotEnabled: // switched off meanwhile: nothing left to ask
        FVerified = true;
        done(mrOk);
        return true;
    case tfcLocked:
        FLocked = true;
        // Set before the window closes, because the static functions read RefusalMessage right
        // after the modal run.
        FRefusal = TwoFactorCheckText(tfcLocked);
        LogWarningFmt(QStringLiteral("Logowanie dwuetapowe użytkownika %s zablokowane po błędnych kodach."),
                      FUser.Login);
        done(mrAbort);
        return false;
    // Leaves the switch for the shared ending below, which keeps the window open with an empty
    // field.
    case tfcWrongCode:
        break;
    }
    LogWarningFmt(QStringLiteral("Błędny kod logowania dwuetapowego użytkownika %s."), FUser.Login);
    FCodeEdit->clear();
    SetStatus(TwoFactorCheckText(check), true);
    FocusControl(FCodeEdit);
    return false;
}

QString TfrmTwoFactorCode::RefusalMessage() const
{
    if (FVerified)
        return {};
    if (FLocked)
        return FRefusal;
    // A cancelled confirmation gives no text, which tells the account window to leave its status
    // line alone. A cancelled login needs a reason to show.
    return FMode == tcmConfirm ? QString() : TwoFactorCancelledMessage;
}

} // namespace vendaro
