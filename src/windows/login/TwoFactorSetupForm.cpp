/*
 * Turns two-factor login on for one user. Building the window starts a new set-up in the store,
 * and the secret it returns feeds both the QR code and the key for typing. Confirm sends the first
 * code from the app to the store; only a correct one sets the done flag, keeps the recovery codes
 * and closes the window. Execute runs this sequence modally and hands the codes to the caller.
 */
#include "windows/login/TwoFactorSetupForm.h"

#include "base/Format.h"
#include "core/Logger.h"
#include "core/users/Totp.h"
#include "core/users/UserTwoFactor.h"
#include "ui/framework/AppClipboard.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "windows/login/TwoFactorLogin.h"
#include "windows/login/TwoFactorQrCode.h"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vendaro {

TfrmTwoFactorSetup::TfrmTwoFactorSetup(QWidget* owner, TUserTwoFactor* twoFactor, const TUser& user,
                                       const QString& account, bool required)
    : TAppCodeForm(owner, QStringLiteral("Włącz logowanie dwuetapowe"), user.DisplayName()),
      FTwoFactor(twoFactor), FUser(user), FAccount(account),
      FCopyText([](const QString& text) { TAppClipboard::SetText(text); })
{
    // The initializer list only stores the pointer, so this test comes before its first use in
    // BeginSetup.
    if (!twoFactor)
        throw EArgumentNilError(QStringLiteral("Okno włączania wymaga logowania dwuetapowego (TUserTwoFactor)."));
    setObjectName(QStringLiteral("frmTwoFactorSetup"));
    resize(660, height());
    // The secret must exist before the address and the key box are made: both have to carry the
    // same secret that ConfirmSetup will test the code against.
    FSecret = FTwoFactor->BeginSetup(FUser.Id);
    FUri = TotpProvisioningUri(TwoFactorIssuer, FAccount, FSecret);

    if (required)
        AddLabel(Body(),
                 QStringLiteral("Administrator wymaga logowania dwuetapowego dla tego konta. Włącz je teraz - bez tego nie ma możliwości zalogowania."),
                 true)
            ->setObjectName(QStringLiteral("lblRequired"));

    TAppGroup* app = AddGroup(Body(), QStringLiteral("1. Aplikacja na telefonie"));
    AddLabel(app,
             QStringLiteral("Zainstaluj na telefonie bezpłatną aplikację Google Authenticator (Google Play albo App Store). Działa też każda inna aplikacja kodów jednorazowych (TOTP), np. Microsoft Authenticator."),
             true);

    TAppGroup* qr = AddGroup(Body(), QStringLiteral("2. Kod QR"));
    TAppGroup* row = AddPanel(qr, ldHorizontal);
    FBarCode = AddItem(row, new TTwoFactorQrCode(this));
    FBarCode->SetText(FUri);
    TAppGroup* side = AddPanel(row, ldVertical);
    AddLabel(side,
             QStringLiteral("W aplikacji naciśnij „+”, wybierz „Zeskanuj kod QR” i skieruj aparat telefonu na kod obok. W aplikacji pojawi się konto „Halvo Software” (")
                 + FAccount + QStringLiteral(")."),
             true);
    AddLabel(side,
             QStringLiteral("Nie możesz zeskanować kodu? Wybierz „Wpisz klucz konfiguracji”, jako nazwę konta wpisz ")
                 + FAccount + QStringLiteral(", a jako klucz (rodzaj: oparty na czasie):"),
             true);
    TAppGroup* keyRow = AddPanel(side, ldHorizontal);
    FKeyEdit = AddText("edKey", keyRow, QString(), 0);
    FKeyEdit->setReadOnly(true);
    // The box shows the key in the formatted form for reading, while CopyKey takes the plain
    // FSecret.
    FKeyEdit->setText(FormatTotpSecret(FSecret));
    // The whole key is shown: the box is as wide as the key, and shows it
    // from its start.
    SetDesignMinimumWidth(FKeyEdit, FKeyEdit->fontMetrics().horizontalAdvance(FKeyEdit->text()) + 24);
    FKeyEdit->setCursorPosition(0);
    FCopyButton = AddButton(keyRow, QStringLiteral("Kopiuj klucz"), aiCopy, [this] { CopyKey(); });
    FCopyButton->setAutoDefault(false);

    TAppGroup* first = AddGroup(Body(), QStringLiteral("3. Pierwszy kod"));
    AddLabel(first,
             QStringLiteral("Wpisz 6-cyfrowy kod, który aplikacja pokazuje przy nowym koncie - potwierdzi, że kod QR zeskanowano poprawnie."),
             true);
    FCodeEdit = AddText("edCode", first, QStringLiteral("Kod z aplikacji Google Authenticator:"), 11, 130);

    // This button carries no modal result, unlike "Anuluj": Confirm closes the window itself, so a
    // wrong code leaves it open for another try.
    FEnableButton = AddFooterButton(QStringLiteral("Włącz"), aiOk, [this] { Confirm(); });
    FEnableButton->setDefault(true);
    AddFooterButton(QStringLiteral("Anuluj"), aiCancel, nullptr, mrCancel);
    SetStatus(QStringLiteral("Zeskanuj kod QR aplikacją na telefonie i wpisz pierwszy kod."));
}

QWidget* TfrmTwoFactorSetup::InitialFocusControl() const { return FCodeEdit; }

bool TfrmTwoFactorSetup::Execute(TUserTwoFactor* twoFactor, const TUser& user, const QString& account, bool required,
                                 QStringList& recoveryCodes)
{
    // Cleared before the window is built, so that a cancelled set-up or an exception from the
    // constructor leaves the caller without codes of an earlier call.
    recoveryCodes.clear();
    TfrmTwoFactorSetup form(nullptr, twoFactor, user, account, required);
    RunModal(form);
    // The done flag decides, not the modal result, so closing the window in another way than
    // through a correct code counts as not enabled.
    if (form.Done())
        recoveryCodes = form.RecoveryCodes();
    return form.Done();
}

bool TfrmTwoFactorSetup::Confirm()
{
    // After a success the set-up is not confirmed a second time; a repeated call returns false and
    // keeps the codes already received.
    if (FDone)
        return false;
    const QString code = NormalizeTotpCode(FCodeEdit->text());
    // The length is tested on the normalized code and before the store is called: "12345" has 5
    // characters, not 6, so it stops here without reaching ConfirmSetup.
    if (code.size() != TTwoFactorLogin::AppCodeLength) {
        SetStatus(Format(QStringLiteral("Wpisz %d-cyfrowy kod z aplikacji."), TTwoFactorLogin::AppCodeLength), true);
        FocusControl(FCodeEdit);
        return false;
    }
    QStringList codes;
    TTwoFactorCheck check = tfcWrongCode;
    try {
        // A failure here is logged and shown, and the window with its secret and the typed code
        // stays, so the user can press the button again.
        check = FTwoFactor->ConfirmSetup(FUser.Id, code, codes);
    } catch (const std::exception& e) {
        LogErrorFmt(QStringLiteral("Nie włączono logowania dwuetapowego użytkownika %s: %s"), FUser.Login,
                    ExceptionText(e));
        SetStatus(QStringLiteral("Nie można włączyć logowania dwuetapowego: ") + ExceptionText(e), true);
        return false;
    }
    if (check == tfcOk) {
        // The codes and the flag are set before done(), because Execute reads them as soon as the
        // modal run ends.
        FRecoveryCodes = codes;
        FDone = true;
        done(mrOk);
        return true;
    }
    // The store no longer has this window's set-up pending, so the code box is neither cleared nor
    // focused: another code from this QR code would not help, and the user must open the window
    // anew.
    if (check == tfcNotEnabled) {
        SetStatus(QStringLiteral("Kod QR jest nieaktualny (włączanie rozpoczęto ponownie w innym oknie). Zamknij okno i włącz logowanie dwuetapowe jeszcze raz."),
                  true);
        return false;
    }
    // Every other result is treated as a wrong code: the box is emptied and focused for the next
    // one, and the secret stays the same, so the QR code need not be scanned again.
    FCodeEdit->clear();
    SetStatus(QStringLiteral("Niepoprawny kod. Sprawdź, czy zeskanowano kod QR z tego okna, i wpisz aktualny kod z aplikacji (zmienia się co 30 sekund)."),
              true);
    FocusControl(FCodeEdit);
    return false;
}

void TfrmTwoFactorSetup::CopyKey()
{
    try {
        if (FCopyText)
            FCopyText(FSecret);
        SetStatus(QStringLiteral("Skopiowano klucz do schowka - wklej go w aplikacji („Wpisz klucz konfiguracji”)."));
    } catch (const std::exception& e) {
        SetStatus(QStringLiteral("Nie można skopiować klucza: ") + ExceptionText(e), true);
    }
}

} // namespace vendaro
