/*
 * Tests three windows of two-step login one by one: the set-up with its QR code, the list of
 * recovery codes, and the window that asks for a code. They share a temporary database in which
 * the user jan is saved anew for each test, so the effect of a code can be checked in the stored
 * state. The fixed clock keeps a code unchanged between the moment a test computes it and the
 * moment a window checks it. Copying goes through a callback set with SetCopyText, which lets a
 * test catch the text or play a busy clipboard.
 */
#include "windows/login/LoginTestSupport.h"
#include "windows/login/TwoFactorCodeForm.h"
#include "windows/login/TwoFactorQrCode.h"
#include "windows/login/TwoFactorRecoveryCodesForm.h"
#include "windows/login/TwoFactorSetupForm.h"

#include "base/Clock.h"
#include "core/users/PasswordHash.h"
#include "core/users/Totp.h"
#include "core/users/UserRepository.h"
#include "support/TestSupport.h"
#include "ui/framework/AppClipboard.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppTheme.h"

#include <QAbstractItemModel>
#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace vendaro;
using vendaro::test::ButtonOf;
using vendaro::test::TTempDatabase;

namespace {

// At this time the 30-second step is number 59081400, which began at 09:00:00 and is half over.
const QDateTime Start(QDate(2026, 3, 2), QTime(9, 0, 15), Qt::UTC);

// Saves a picture only when VENDARO_SNAPSHOT_DIR names a folder. The result of save() is not
// looked at, so a picture never decides a test.
void Snapshot(QWidget* window, const QString& name)
{
    const QString folder = qEnvironmentVariable("VENDARO_SNAPSHOT_DIR");
    if (folder.isEmpty())
        return;
    QDir().mkpath(folder);
    window->grab().save(QDir(folder).filePath(name + QStringLiteral(".png")));
}

class TwoFactorFormsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetPasswordHashIterations(MinPasswordHashIterations);
        Clock::SetFixed(Start);
        Users.CreateSchema();
        User.Clear();
        User.Login = QStringLiteral("jan");
        User.FullName = QStringLiteral("Jan Kowalski");
        User.SetPassword(QStringLiteral("hasło"));
        // Saved before any window is made, since the tests look up the two-step state by User.Id.
        Users.Save(User);
    }
    void TearDown() override
    {
        SetModalRunner(nullptr);
        Clock::Reset();
        SetPasswordHashIterations(DefaultPasswordHashIterations);
    }

    static QString AppCode(const QString& secret) { return TotpCode(secret, TotpTimeStep(Clock::NowUtc()), 6); }

    TTempDatabase Db;
    TUserRepository Users{Db.Connection()};
    TUserTwoFactor TwoFactor{Db.Connection()};
    TUser User;
};

TEST_F(TwoFactorFormsTest, SetupShowsTheQrCodeAndTheKeyAndActivatesWithTheFirstCode)
{
    // The last argument says whether two-step login is required. With false there is no
    // lblRequired label; the next test passes true and finds it.
    TfrmTwoFactorSetup form(nullptr, &TwoFactor, User, QStringLiteral("jan@biuro"), false);
    form.show();
    QApplication::processEvents();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Włącz logowanie dwuetapowe"));
    EXPECT_EQ(form.SubtitleText(), QStringLiteral("Jan Kowalski (jan)"));
    EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("lblRequired")), nullptr);
    EXPECT_EQ(form.StatusText(), QStringLiteral("Zeskanuj kod QR aplikacją na telefonie i wpisz pierwszy kod."));
    EXPECT_EQ(form.focusWidget(), form.CodeEdit());

    // A new pending secret of 32 Base32 characters, shown as a link and a key.
    const QString secret = form.Secret();
    EXPECT_EQ(secret.size(), 32);
    EXPECT_EQ(TwoFactor.PendingSecret(User.Id), secret);
    // The blank is written as %20 and the @ as %40, while the colon between the issuer and the
    // account stays as it is.
    EXPECT_EQ(form.Uri(), QStringLiteral("otpauth://totp/Halvo%20Software:jan%40biuro?secret=") + secret
                              + QStringLiteral("&issuer=Halvo%20Software&algorithm=SHA1&digits=6&period=30"));
    EXPECT_EQ(form.KeyEdit()->text(), FormatTotpSecret(secret));
    // Seven blanks cut the 32 characters into eight groups of four.
    EXPECT_EQ(form.KeyEdit()->text().count(u' '), 7);
    EXPECT_TRUE(form.KeyEdit()->isReadOnly());
    // The whole key fits its box and is shown from its start.
    EXPECT_GE(form.KeyEdit()->contentsRect().width(),
              form.KeyEdit()->fontMetrics().horizontalAdvance(form.KeyEdit()->text()));
    EXPECT_EQ(form.KeyEdit()->cursorPosition(), 0);

    // The QR code of the link, drawn module by module, dark on white.
    TTwoFactorQrCode* qr = form.BarCode();
    EXPECT_EQ(qr->Text(), form.Uri());
    const int n = qr->ModuleCount();
    ASSERT_GE(n, 21);
    // The side of a QR code is 17 + 4 × version: 21 modules for version 1, 57 for version 10. Any
    // other remainder means a wrong size.
    EXPECT_EQ((n - 17) % 4, 0);
    // A finder pattern is 7 modules wide, so the right and the lower one start at n - 7. The
    // fourth corner has none.
    for (const auto& [cx, cy] : {std::pair{0, 0}, std::pair{n - 7, 0}, std::pair{0, n - 7}}) {
        // Finder patterns: a dark ring, a light ring, a dark centre.
        EXPECT_TRUE(qr->IsDark(cx, cy) && qr->IsDark(cx + 6, cy + 6));
        EXPECT_FALSE(qr->IsDark(cx + 1, cy + 1));
        EXPECT_TRUE(qr->IsDark(cx + 3, cy + 3));
    }
    EXPECT_EQ(qr->width(), 180);
    const QImage image = qr->grab().toImage();
    // The quiet zone is the empty border, counted in modules on both sides.
    const int modules = n + 2 * TTwoFactorQrCode::QuietZone;
    // Whole pixels for each module; the rest becomes an even margin. If the code and its border
    // came to 65 modules in 180 pixels, the scale would be 2, the drawing 130 pixels wide and the
    // margin 25 on each side.
    const int scale = std::min(image.width(), image.height()) / modules;
    ASSERT_GE(scale, 2);
    // The first module lies behind the centring margin and the quiet zone. This sum has to follow
    // the way the widget places its drawing, or the samples below hit the wrong modules.
    const int left = (image.width() - modules * scale) / 2 + TTwoFactorQrCode::QuietZone * scale;
    const int top = (image.height() - modules * scale) / 2 + TTwoFactorQrCode::QuietZone * scale;
    int mismatches = 0;
    for (int y = 0; y < n; ++y)
        for (int x = 0; x < n; ++x) {
            // Samples near the centre of the module, away from its edges, and takes a grey below
            // 128 as dark.
            const bool dark = qGray(image.pixel(left + x * scale + scale / 2, top + y * scale + scale / 2)) < 128;
            // The comparison adds 0 or 1. Counting gives one failure for a bad picture instead of
            // one for each of its modules.
            mismatches += dark != qr->IsDark(x, y);
        }
    EXPECT_EQ(mismatches, 0);
    EXPECT_EQ(image.pixel(1, 1), qRgb(255, 255, 255));
    Snapshot(&form, QStringLiteral("two-factor-setup"));

    // The key goes to the clipboard without the blanks.
    QString copied;
    form.SetCopyText([&](const QString& text) { copied = text; });
    ButtonOf(form, QStringLiteral("Kopiuj klucz"))->click();
    EXPECT_EQ(copied, secret);
    EXPECT_EQ(form.StatusText(),
              QStringLiteral("Skopiowano klucz do schowka - wklej go w aplikacji („Wpisz klucz konfiguracji”)."));
    // Plays a clipboard held by another program. The window has to catch the exception and show
    // its text as an error.
    form.SetCopyText([](const QString&) { throw EAppClipboardBusy(QStringLiteral("Schowek jest zajęty.")); });
    form.CopyKey();
    EXPECT_EQ(form.StatusText(), QStringLiteral("Nie można skopiować klucza: Schowek jest zajęty."));
    EXPECT_TRUE(form.StatusIsError());

    // Length first, then the code itself.
    for (const QString& typed : {QStringLiteral("12345"), QStringLiteral("1234567"), QStringLiteral("12-34-5a")}) {
        form.CodeEdit()->setText(typed);
        form.EnableButton()->click();
        EXPECT_EQ(form.StatusText(), QStringLiteral("Wpisz 6-cyfrowy kod z aplikacji."));
    }
    const QString right = AppCode(secret);
    // Six digits that are surely wrong: 000001 is used only when 000000 is the right code.
    form.CodeEdit()->setText(right == QStringLiteral("000000") ? QStringLiteral("000001") : QStringLiteral("000000"));
    form.EnableButton()->click();
    EXPECT_EQ(form.StatusText(), QStringLiteral("Niepoprawny kod. Sprawdź, czy zeskanowano kod QR z tego okna, i wpisz aktualny kod z aplikacji (zmienia się co 30 sekund)."));
    EXPECT_TRUE(form.CodeEdit()->text().isEmpty());
    EXPECT_FALSE(form.Done());

    // The code is typed with a dash in the middle, as in 123-456, and has to be accepted. The
    // failed tries before it must not have ended the set-up.
    form.CodeEdit()->setText(right.left(3) + u'-' + right.mid(3));
    form.EnableButton()->click();
    EXPECT_TRUE(form.Done());
    EXPECT_EQ(form.result(), int(mrOk));
    EXPECT_EQ(form.RecoveryCodes().size(), 10);
    EXPECT_TRUE(TwoFactor.State(User.Id).Enabled);
    // The set-up is finished, so confirming a second time is refused.
    EXPECT_FALSE(form.Confirm());
}

TEST_F(TwoFactorFormsTest, ACodeOfAnOlderOrFinishedSetupIsRefused)
{
    TfrmTwoFactorSetup older(nullptr, &TwoFactor, User, QStringLiteral("jan"), true);
    ASSERT_NE(older.findChild<QLabel*>(QStringLiteral("lblRequired")), nullptr);
    // A second window for the same user starts the set-up again and replaces the pending secret
    // that the first window shows.
    TfrmTwoFactorSetup newer(nullptr, &TwoFactor, User, QStringLiteral("jan"), true);
    ASSERT_NE(older.Secret(), newer.Secret());

    // The code is right for the older secret but is checked against the newer one, so it is
    // reported as a wrong code.
    older.CodeEdit()->setText(AppCode(older.Secret()));
    EXPECT_FALSE(older.Confirm());
    EXPECT_TRUE(older.StatusText().startsWith(QStringLiteral("Niepoprawny kod.")));

    newer.CodeEdit()->setText(AppCode(newer.Secret()));
    ASSERT_TRUE(newer.Confirm());
    // The newer window has finished the set-up by now, so the older one reports an outdated QR
    // code and no longer a wrong code.
    older.CodeEdit()->setText(AppCode(older.Secret()));
    EXPECT_FALSE(older.Confirm());
    EXPECT_EQ(older.StatusText(), QStringLiteral("Kod QR jest nieaktualny (włączanie rozpoczęto ponownie w innym oknie). Zamknij okno i włącz logowanie dwuetapowe jeszcze raz."));
}

TEST_F(TwoFactorFormsTest, CancelledSetupGivesNoCodes)
{
    SetModalRunner([](QDialog& dialog) {
        dialog.show();
        ButtonOf(dialog, QStringLiteral("Anuluj"))->click();
        return dialog.result();
    });
    // The old entry is there to show that Execute empties the list even when the window is
    // cancelled.
    QStringList codes{QStringLiteral("stary")};
    EXPECT_FALSE(TfrmTwoFactorSetup::Execute(&TwoFactor, User, QStringLiteral("jan"), false, codes));
    EXPECT_TRUE(codes.isEmpty());
    EXPECT_FALSE(TwoFactor.State(User.Id).Enabled);
}

TEST_F(TwoFactorFormsTest, AColonInTheAccountIsLeftOutOfTheLink)
{
    // A colon separates the issuer from the account in the link, so "ja:n@biuro" has to give the
    // same start as "jan@biuro".
    TfrmTwoFactorSetup form(nullptr, &TwoFactor, User, QStringLiteral("ja:n@biuro"), false);
    EXPECT_TRUE(form.Uri().startsWith(QStringLiteral("otpauth://totp/Halvo%20Software:jan%40biuro?secret=")));
}

TEST_F(TwoFactorFormsTest, WindowsWithoutATwoFactorStoreAreRefused)
{
    try {
        // The second argument is the two-step store. Both windows have to refuse a null one in the
        // constructor, each with its own message.
        TfrmTwoFactorSetup form(nullptr, nullptr, User, QStringLiteral("jan"), false);
        FAIL() << "no exception";
    } catch (const EArgumentNilError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Okno włączania wymaga logowania dwuetapowego (TUserTwoFactor)."));
    }
    try {
        TfrmTwoFactorCode form(nullptr, nullptr, User, tcmLogin);
        FAIL() << "no exception";
    } catch (const EArgumentNilError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Okno kodu wymaga logowania dwuetapowego (TUserTwoFactor)."));
    }
}

TEST_F(TwoFactorFormsTest, RecoveryCodesAreListedAndCopiedAsLines)
{
    // The window lists the codes it is given, so they need not be stored for the user first.
    const QStringList codes = GenerateRecoveryCodes();
    TfrmTwoFactorRecoveryCodes form(nullptr, User, codes);
    form.show();
    QApplication::processEvents();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Kody zapasowe"));
    QAbstractItemModel* model = form.View()->model();
    // An assertion that stops the test, because the loop below reads ten rows.
    ASSERT_EQ(model->rowCount(), 10);
    EXPECT_EQ(model->columnCount(), 1);
    EXPECT_EQ(model->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Kod zapasowy"));
    for (int row = 0; row < 10; ++row)
        EXPECT_EQ(model->index(row, 0).data().toString(), codes[row]);
    Snapshot(&form, QStringLiteral("two-factor-recovery-codes"));

    QString copied;
    form.SetCopyText([&](const QString& text) { copied = text; });
    ButtonOf(form, QStringLiteral("Kopiuj kody"))->click();
    // Splitting gives back exactly the list, so the lines are joined with CR LF. A line break at
    // the end would add an empty last item.
    EXPECT_EQ(copied.split(QStringLiteral("\r\n")), codes);
    EXPECT_FALSE(copied.endsWith(u'\n'));
    EXPECT_EQ(form.StatusText(), QStringLiteral("Skopiowano kody zapasowe do schowka."));
    form.SetCopyText([](const QString&) { throw EAppClipboardBusy(QStringLiteral("Schowek jest zajęty.")); });
    form.CopyCodes();
    EXPECT_EQ(form.StatusText(), QStringLiteral("Nie można skopiować kodów: Schowek jest zajęty."));

    ButtonOf(form, QStringLiteral("Gotowe"))->click();
    EXPECT_EQ(form.result(), int(mrOk));
}

TEST_F(TwoFactorFormsTest, TheConfirmingCodeWindowNamesTheActionAndCancelsSilently)
{
    // The blanks around the action are there to be trimmed, as the label text below shows.
    TfrmTwoFactorCode form(nullptr, &TwoFactor, User, tcmConfirm, QStringLiteral(" Wyłączenie logowania dwuetapowego. "));
    form.show();
    QApplication::processEvents();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("Potwierdź kodem z aplikacji"));
    ASSERT_NE(form.findChild<QLabel*>(QStringLiteral("lblAction")), nullptr);
    EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("lblAction"))->text(),
              QStringLiteral("Wyłączenie logowania dwuetapowego."));
    EXPECT_EQ(form.TrustLabel(), nullptr);
    EXPECT_EQ(form.OkButton()->text(), QStringLiteral("Potwierdź"));
    EXPECT_EQ(form.CodeEdit()->maxLength(), 11);
    EXPECT_EQ(form.StatusText(), QStringLiteral("Podaj kod z aplikacji albo kod zapasowy, aby potwierdzić."));
    ButtonOf(form, QStringLiteral("Anuluj"))->click();
    EXPECT_EQ(form.result(), int(mrCancel));
    // Cancelling a confirmation gives no message, so the calling window has nothing to report.
    EXPECT_TRUE(form.RefusalMessage().isEmpty());
    EXPECT_FALSE(form.Verified());

    TfrmTwoFactorCode login(nullptr, &TwoFactor, User, tcmLogin);
    login.show();
    QApplication::processEvents();
    Snapshot(&login, QStringLiteral("two-factor-code"));
    EXPECT_EQ(login.findChild<QLabel*>(QStringLiteral("lblAction")), nullptr);
    // In login mode the message is set even though no button was clicked: without a verified code
    // the login counts as broken off.
    EXPECT_EQ(login.RefusalMessage(), QStringLiteral("Logowanie przerwane - bez kodu z aplikacji Google Authenticator nie ma możliwości zalogowania na tym komputerze."));
}

} // namespace
