// The program settings window driven through its controls over a real
// database of program parameters and a local SMTP server.
#include "windows/settings/ProgramSettingsForm.h"

#include "../admin/AdminWindowTestSupport.h"
#include "core/db/DbMigrator.h"
#include "core/db/ProgramParameters.h"
#include "core/mail/MailSender.h"
#include "support/SmtpTestServer.h"
#include "support/TestSupport.h"
#include "support/windows/WindowTestSupport.h"
#include "ui/framework/AppExitGuard.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppWindows.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <gtest/gtest.h>

using namespace vendaro;
using namespace vendaro::test;

namespace {

// Sets up a migrated database and the window for the whole program's settings. Unlike the
// database, the idle limit, theme and scale belong to the process, and saving the form changes
// them, so the fixture remembers them at the start and puts them back at the end.
class ProgramSettingsFormTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrepareWindowTests();
        Params = MigratedProgramParameters(Db.Connection());
        FIdle = TAppExitGuard::IdleMinutes();
        FTheme = AppThemeMode();
        FScale = WindowScale();
    }
    void TearDown() override
    {
        SetMailSenderFactory({});
        // Restores the process-wide values; otherwise a test that saves 125% and the dark theme
        // would change how later tests run.
        TAppExitGuard::SetIdleMinutes(FIdle);
        SetAppThemeMode(FTheme, false);
        ChangeWindowScale(FScale, false);
    }

    // Shows the optional sections whatever the role, and ties the editing rights to the admin
    // argument. A test for an ordinary user therefore sees the same tabs, locked.
    TProgramSettingsOptions AllTabs(bool admin)
    {
        TProgramSettingsOptions o;
        o.Parameters = Params.get();
        o.ConnectionParams = adminwin::SqliteParams(Db.FilePath());
        o.WhiteList = o.Registries = o.ExchangeRates = o.Ksef = true;
        o.CanEditBackup = o.CanEditWhiteList = o.CanEditRegistries = o.CanEditExchangeRates = o.CanEditKsef = admin;
        o.CurrentUserIsAdmin = admin;
        return o;
    }

    std::unique_ptr<TfrmProgramSettings> Open(const TProgramSettingsOptions& options)
    {
        auto form = std::make_unique<TfrmProgramSettings>();
        // Initialize decides which tabs exist for these options, so it comes before the window is
        // shown.
        form->Initialize(options);
        form->show();
        QCoreApplication::processEvents();
        return form;
    }

    // Stores the program's own mail account directly, with a login and encryption, since those
    // make the password rules below apply. The sender's name and the copy setting keep their
    // defaults.
    void StoreMailAccount(const QString& password)
    {
        TMailSettings s;
        s.Host = QStringLiteral("smtp.firma.pl");
        s.Port = 587;
        s.UseSsl = true;
        s.UserName = QStringLiteral("biuro@firma.pl");
        s.Password = password;
        s.FromAddress = QStringLiteral("biuro@firma.pl");
        s.SavedByAdmin = true;
        TMailSettingsStore::Save(Params.get(), ProgramMailAccountId, s);
    }

    // Declared before Params so that the connection outlives the parameters using it.
    TTempDatabase Db;
    std::unique_ptr<TProgramParameters> Params;
    int FIdle = 0;
    TAppThemeMode FTheme = tmSystem;
    int FScale = 100;
};

} // namespace

// Default options carry no parameters, so there is nothing to read the other sections from; the
// appearance settings work without a database.
TEST_F(ProgramSettingsFormTest, WithoutParametersOnlyTheAppearanceTab)
{
    auto form = Open(TProgramSettingsOptions());
    EXPECT_TRUE(form->IsTabShown(form->tsAppearance));
    for (QWidget* page : {form->tsBackup, form->tsWhiteList, form->tsRates, form->tsMail, form->tsKsef,
                          form->tsRegistries})
        EXPECT_FALSE(form->IsTabShown(page)) << page->objectName().toStdString();
    EXPECT_EQ(form->TitleText(), QStringLiteral("Parametry programu"));
    // 1440 minutes is 24 × 60, so the idle limit can be at most one day.
    EXPECT_EQ(form->FIdleSpin->maximum(), 1440);
    EXPECT_EQ(form->cbScale->count(), 3);
    EXPECT_EQ(form->FThemeCombo->count(), 3);
}

// Changes a value in several sections and checks them after a single Save, reading back through
// the settings functions and not from the controls.
TEST_F(ProgramSettingsFormTest, AdministratorSeesEverySectionAndSavesIt)
{
    // Stored before Open, because the window loads its fields when it is initialized.
    SaveCeidgToken(Params.get(), QStringLiteral("token-ceidg"));
    auto form = Open(AllTabs(true));
    for (QWidget* page : {form->tsBackup, form->tsWhiteList, form->tsRates, form->tsMail, form->tsKsef,
                          form->tsRegistries})
        EXPECT_TRUE(form->IsTabShown(page)) << page->objectName().toStdString();
    EXPECT_FALSE(form->chkBackupZip->isVisibleTo(form.get())); // SQLite has no ZIP copies
    EXPECT_TRUE(form->lblBackupHint->text().contains(QStringLiteral("Katalog kopii jest na tym komputerze")));
    EXPECT_EQ(form->edCeidgToken->text(), QStringLiteral("token-ceidg"));
    EXPECT_EQ(form->edCeidgToken->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form->FMailPort->value(), 465);
    EXPECT_EQ(form->FMailFromName->text(), AppTitle());
    EXPECT_TRUE(form->FKsefTokenWarningCheck->isChecked());

    test::TTempDir dir;
    // A folder that the test has not created is accepted here; compare the path below a plain file
    // in UnreachableWhiteListFolderBlocksTheSave.
    form->edWhiteListDirectory->setText(dir.File(QStringLiteral("BialaLista")));
    form->chkWhiteListAuto->setChecked(false);
    form->FRatesBackgroundCheck->setChecked(true);
    form->FKsefTokenWarningCheck->setChecked(false);
    // The spaces are deliberate: the value read back below is "nowy-token", without them.
    form->edCeidgToken->setText(QStringLiteral("  nowy-token "));
    form->edRegonKey->setText(QStringLiteral("klucz-regon"));
    // Zero turns the idle limit off, which the status line words as closing by the user alone.
    form->FIdleSpin->setValue(0);
    ASSERT_TRUE(form->Save()) << form->StatusText().toStdString();
    // Just the ending is compared, since the beginning names the scale and theme that the test run
    // happened to start with.
    EXPECT_TRUE(form->StatusText().endsWith(QStringLiteral(", zamykanie programu: tylko przez użytkownika.")));
    EXPECT_EQ(ReadWhiteListSettings(Params.get()).DataDirectory, dir.File(QStringLiteral("BialaLista")));
    EXPECT_FALSE(ReadWhiteListSettings(Params.get()).AutoDownload);
    EXPECT_TRUE(ReadRatesBackgroundCheck(Params.get()));
    EXPECT_FALSE(ReadKsefTokenWarning(Params.get()));
    EXPECT_EQ(ReadCeidgToken(Params.get()), QStringLiteral("nowy-token"));
    EXPECT_EQ(ReadRegonKey(Params.get()), QStringLiteral("klucz-regon"));
    EXPECT_EQ(TAppExitGuard::IdleMinutes(), 0);
    // An empty mail server: no account.
    EXPECT_TRUE(ListMailSettingsIds(Params.get()).isEmpty());
}

// The user sees the sections but may change the appearance settings alone. Secrets are held back
// as well: the token and password fields stay empty, and the hint merely says that a token is
// saved.
TEST_F(ProgramSettingsFormTest, NonAdministratorChangesOnlyTheLook)
{
    SaveCeidgToken(Params.get(), QStringLiteral("token-ceidg"));
    StoreMailAccount(QStringLiteral("tajne"));
    auto form = Open(AllTabs(false));
    EXPECT_TRUE(form->IsTabShown(form->tsRegistries));
    EXPECT_TRUE(form->edCeidgToken->text().isEmpty());
    EXPECT_FALSE(form->edCeidgToken->isEnabled());
    EXPECT_TRUE(form->lblRegistriesHint->text().endsWith(
        QStringLiteral(" Token zmienia administrator programu (zapisano token).")));
    for (QWidget* w : std::initializer_list<QWidget*>{form->chkBackupEnabled, form->chkWhiteListAuto,
                                                      form->edWhiteListDirectory, form->FRatesBackgroundCheck,
                                                      form->FMailHost, form->FMailPassword, form->FMailTestButton,
                                                      form->FKsefTokenWarningCheck})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_FALSE(form->btnBackupNow->isVisibleTo(form.get()));
    EXPECT_TRUE(form->FMailHint->text().endsWith(QStringLiteral(" Konto zmienia administrator programu.")));
    EXPECT_TRUE(form->FMailPassword->text().isEmpty());

    // The names are compared before and after to show that saving added and removed no parameter.
    // Names say nothing about values, so the token and the mail password are read back separately.
    const QStringList before = Params->Names(QString());
    form->FIdleSpin->setValue(15);
    form->cbScale->setCurrentIndex(1);
    // Relies on the combo box listing the themes in the order of the enum.
    form->FThemeCombo->setCurrentIndex(int(tmDark));
    ASSERT_TRUE(form->Save()) << form->StatusText().toStdString();
    EXPECT_EQ(form->StatusText(),
              QStringLiteral("Zapisano. Wielkość okien: 125%, motyw: Ciemny, zamykanie programu: po 15 min bezczynności."));
    EXPECT_EQ(WindowScale(), 125);
    EXPECT_EQ(AppThemeMode(), tmDark);
    EXPECT_EQ(Params->Names(QString()), before);
    EXPECT_EQ(ReadCeidgToken(Params.get()), QStringLiteral("token-ceidg"));
    QString error;
    EXPECT_EQ(ReadMailSettings(Params.get(), ProgramMailAccountId, error).Password, QStringLiteral("tajne"));
}

// Checks both sides of the rule for an empty password field, first without typing anything and
// then after a new password.
TEST_F(ProgramSettingsFormTest, EmptyPasswordFieldKeepsTheStoredPassword)
{
    StoreMailAccount(QStringLiteral("stare hasło"));
    auto form = Open(AllTabs(true));
    EXPECT_TRUE(form->FMailPassword->text().isEmpty());
    EXPECT_TRUE(form->FMailHint->text().contains(QStringLiteral("Hasło zapisane - wpisz je tylko, gdy chcesz je zmienić.")));
    // The form fills in the stored password when its field is empty, so whoever uses these
    // settings gets complete ones.
    EXPECT_EQ(form->MailSettings().Password, QStringLiteral("stare hasło"));
    ASSERT_TRUE(form->Save()) << form->StatusText().toStdString();
    QString error;
    EXPECT_EQ(ReadMailSettings(Params.get(), ProgramMailAccountId, error).Password, QStringLiteral("stare hasło"));

    form->FMailPassword->setText(QStringLiteral("nowe hasło"));
    ASSERT_TRUE(form->Save());
    // The field is cleared after saving, so the window stays usable: another Save finds it empty
    // and keeps the new password.
    EXPECT_TRUE(form->FMailPassword->text().isEmpty());
    EXPECT_EQ(ReadMailSettings(Params.get(), ProgramMailAccountId, error).Password, QStringLiteral("nowe hasło"));

    // A login without encryption is refused and the encryption box gets the focus.
    form->FMailSsl->setChecked(false);
    // The stored account has a user name, and that makes this a login;
    // MailTestReachesTheLocalServer sends unencrypted without one.
    EXPECT_FALSE(form->Save());
    EXPECT_TRUE(form->StatusText().startsWith(QStringLiteral("Logowanie do serwera SMTP bez szyfrowania")));
    EXPECT_EQ(QApplication::focusWidget(), form->FMailSsl);
}

// Sends the test message from the values in the fields, before any save. Without a user name no
// encryption is demanded, so the plain local server is enough.
TEST_F(ProgramSettingsFormTest, MailTestReachesTheLocalServer)
{
    TSmtpTestServer server;
    auto form = Open(AllTabs(true));
    form->FMailHost->setText(server.Host());
    form->FMailPort->setValue(server.Port());
    form->FMailSsl->setChecked(false);
    form->FMailFrom->setText(QStringLiteral("biuro@firma.pl"));
    ASSERT_TRUE(form->SendMailTest()) << form->StatusText().toStdString();
    EXPECT_EQ(form->StatusText(), QStringLiteral("Wysłano wiadomość testową na adres biuro@firma.pl - sprawdź skrzynkę."));
    const auto messages = server.Messages();
    // An ASSERT, because the lines below read the first message.
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].Recipients, QStringList{QStringLiteral("biuro@firma.pl")});
    const TMimeMail mail = TMimeMail::Parse(messages[0].Data);
    EXPECT_EQ(mail.Top.Decoded(QStringLiteral("Subject")), QStringLiteral("Test poczty - ") + AppTitle());
    EXPECT_TRUE(mail.Text().contains(QStringLiteral(", bez szyfrowania.")));
    EXPECT_TRUE(ListMailSettingsIds(Params.get()).isEmpty()); // the test saves nothing

    form->FMailFrom->setText(QStringLiteral("zły adres"));
    EXPECT_FALSE(form->SendMailTest());
    EXPECT_TRUE(form->StatusIsError());
}

// One bad field must stop the whole save. The folder is checked before anything is written, so a
// valid change on another tab is not stored either.
TEST_F(ProgramSettingsFormTest, UnreachableWhiteListFolderBlocksTheSave)
{
    test::TTempDir dir;
    // A plain file named "plik" makes "plik/BialaLista" impossible as a folder, on any platform
    // and whatever the user's rights.
    QFile file(dir.File(QStringLiteral("plik")));
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.close();
    auto form = Open(AllTabs(true));
    // Starts on a different tab, so the checks below prove that the refused save itself brought
    // the faulty field into view.
    form->Tabs->setCurrentWidget(form->tsAppearance);
    // The valid change that must not reach the database; it is read back at the end.
    form->FRatesBackgroundCheck->setChecked(true);
    form->edWhiteListDirectory->setText(dir.File(QStringLiteral("plik/BialaLista")));
    EXPECT_FALSE(form->Save());
    EXPECT_TRUE(form->StatusIsError());
    EXPECT_TRUE(form->StatusText().contains(QStringLiteral("jest niedostępny z tego komputera")));
    EXPECT_EQ(form->Tabs->currentWidget(), form->tsWhiteList);
    EXPECT_EQ(QApplication::focusWidget(), form->edWhiteListDirectory);
    EXPECT_FALSE(ReadRatesBackgroundCheck(Params.get())); // nothing was written
}

// Takes a picture of the tabs at both scales as an administrator, with a stored token so that the
// field is not empty. TearDown restores the scale.
TEST_F(ProgramSettingsFormTest, SnapshotOfEveryTab)
{
    SaveCeidgToken(Params.get(), QStringLiteral("token-ceidg"));
    for (int scale : {100, 150}) {
        ChangeWindowScale(scale, false);
        // A new window for each scale, opened after the change so that its layout is built at that
        // size.
        auto form = Open(AllTabs(true));
        for (int i = 0; i < form->Tabs->count(); ++i) {
            form->Tabs->setCurrentIndex(i);
            QCoreApplication::processEvents();
            // Checked tab by tab, as a page with more content may need a taller window.
            EXPECT_LE(form->height(), WorkAreaOf(form.get()).height());
            vendaro::test::SaveSnapshot(form.get(), QStringLiteral("program-settings-%1-%2").arg(scale).arg(i));
        }
    }
}
