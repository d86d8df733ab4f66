// The mail account window driven through its controls over the program
// parameters of a real database file and a local SMTP server.
#include "windows/settings/MailSettingsForm.h"

#include "core/FileEncryption.h"
#include "core/Logger.h"
#include "core/db/ProgramParameters.h"
#include "core/mail/MailSender.h"
#include "platform/db/DbQuery.h"
#include "support/SmtpTestServer.h"
#include "support/TestSupport.h"
#include "support/windows/WindowTestSupport.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppWindows.h"

#include <QApplication>
#include <QCheckBox>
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

const QString kNotSetUp =
    QStringLiteral(" - wpisz dane skrzynki i sprawdź je przyciskiem „Wyślij test”.");
const QString kNotAdminNotice = QStringLiteral(
    "Ustawienia zapisał użytkownik bez uprawnień administratora - ta skrzynka nie wysyła kodów resetu hasła, dopóki "
    "administrator nie zapisze ich ponownie.");

// Returns the whole log, or an empty string when the file cannot be opened, so a missing log shows
// up as a failed contains check in the test.
QString LogText()
{
    QFile file(LogFileName());
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

// Gives a test its own migrated database, the parameters over it and a company whose name, short
// name and address all differ, so a check can tell which of them the window used. Windows are
// opened without a modal loop and driven directly through their controls. Helpers that store and
// read settings bypass the window, which lets a test compare what it shows or saves with what is
// really in the database.
class MailSettingsFormTest : public TWindowTest {
protected:
    void SetUp() override
    {
        TWindowTest::SetUp();
        Params = MigratedProgramParameters(Db.Connection());
        // Any id but 0 will do here, since 0 marks the program account (see the file names in
        // Snapshots).
        Company.Id = 3;
        Company.ShortName = QStringLiteral("Łąka");
        Company.Name = QStringLiteral("Łąka Handel sp. z o.o.");
        Company.Email = QStringLiteral("biuro@laka.pl");
    }
    void TearDown() override
    {
        // The sender factory is global. Without this reset, a later test would get the sender from
        // TrustServer, still set to the certificate file of a server that is gone.
        SetMailSenderFactory({});
        TWindowTest::TearDown();
    }

    // The defaults describe an administrator with the right to edit. The caller owns the window;
    // in a chained call such as Open(Company)->StatusText() it lives to the end of the full
    // expression, long enough for the returned value to be used.
    std::unique_ptr<TfrmMailSettings> Open(const TCompany& company, bool canEdit = true, bool isAdmin = true)
    {
        auto form = std::make_unique<TfrmMailSettings>(nullptr, Params.get(), company, canEdit, isAdmin);
        form->show();
        // Lets the show and focus events be handled before a test looks at the controls.
        ProcessPendingEvents();
        return form;
    }

    // Every sender of this test trusts the certificate of the local server.
    static void TrustServer(const TSmtpTestServer& server)
    {
        TSmtpTransportOptions options;
        options.CaFile = server.CaFile();
        options.ConnectTimeoutSeconds = 10;
        options.ResponseTimeoutSeconds = 10;
        // The options are captured by value because the factory runs later, when a message is
        // sent, and this function's local is gone by then.
        SetMailSenderFactory([options](int) { return std::make_shared<TSmtpMailSender>(options); });
    }

    // Fills in the server half of the form and leaves the user name, password and sender alone.
    // The port comes from the running server, so the default in the field would not reach it.
    static void PointAt(TfrmMailSettings& form, const TSmtpTestServer& server, bool ssl)
    {
        form.HostEdit()->setText(server.Host());
        form.PortEdit()->setValue(server.Port());
        form.SslCheck()->setChecked(ssl);
    }

    void Store(int id, const QString& password, bool admin = true)
    {
        TMailSettings s;
        s.Host = QStringLiteral("smtp.laka.pl");
        s.Port = 587;
        s.UseSsl = true;
        s.UserName = QStringLiteral("biuro@laka.pl");
        s.Password = password;
        s.FromAddress = QStringLiteral("faktury@laka.pl");
        s.FromName = QStringLiteral("Łąka - faktury");
        s.CopyToSelf = false;
        s.SavedByAdmin = admin;
        TMailSettingsStore::Save(Params.get(), id, s);
    }

    // Drops the error text, so it suits checks that compare the fields of an account expected to
    // be readable.
    TMailSettings Read(int id)
    {
        QString error;
        return ReadMailSettings(Params.get(), id, error);
    }

    // Counts the rows in the table itself, so leftovers that the settings store would not report
    // are found too. For id 3 the pattern is "poczta.3.%": the dot after the number keeps id 30
    // out, and the last percent sign is the LIKE wildcard, which arg() leaves in place because no
    // digit follows it.
    int StoredKeys(int id)
    {
        TDbQuery q(Db.Connection(),
                   QStringLiteral("SELECT COUNT(*) FROM parametr_programu WHERE nazwa LIKE :prefix"));
        q.ParamByName(u"prefix").SetAsString(QStringLiteral("poczta.%1.%").arg(id));
        q.Open();
        return q.Field(0).AsInteger();
    }

    // Declared before Params, so it is destroyed after it: the parameters use this database's
    // connection.
    TTempDatabase Db;
    std::unique_ptr<TProgramParameters> Params;
    TCompany Company;
};

// Covers a window with nothing stored: connection defaults are fixed, while the sender's address
// and name come from the company record. The status line explains what to do but does not count as
// an error.
TEST_F(MailSettingsFormTest, ACompanyWithoutSettingsShowsTheDefaults)
{
    auto form = Open(Company);
    EXPECT_EQ(form->TitleText(), QStringLiteral("Poczta e-mail firmy"));
    EXPECT_EQ(form->SubtitleText(), QStringLiteral("Łąka"));
    ASSERT_EQ(form->Pages()->count(), 3);
    EXPECT_EQ(form->Pages()->tabText(0), QStringLiteral("Serwer poczty (SMTP)"));
    EXPECT_EQ(form->Pages()->tabText(1), QStringLiteral("Nadawca"));
    EXPECT_EQ(form->Pages()->tabText(2), QStringLiteral("Kody resetu hasła"));
    EXPECT_TRUE(form->HostEdit()->text().isEmpty());
    EXPECT_EQ(form->PortEdit()->value(), 465);
    EXPECT_TRUE(form->SslCheck()->isChecked());
    EXPECT_TRUE(form->CopyCheck()->isChecked());
    EXPECT_EQ(form->FromEdit()->text(), QStringLiteral("biuro@laka.pl"));
    EXPECT_EQ(form->FromNameEdit()->text(), QStringLiteral("Łąka Handel sp. z o.o."));
    EXPECT_EQ(form->PasswordEdit()->echoMode(), QLineEdit::Password);
    EXPECT_TRUE(form->PasswordInfo()->isHidden());
    EXPECT_EQ(form->StatusText(), QStringLiteral("Poczta firmy nie jest ustawiona") + kNotSetUp);
    EXPECT_FALSE(form->StatusIsError());
    // An ASSERT, because the next line dereferences the pointer and the program account's window
    // really has none.
    ASSERT_NE(form->ProgramAccountButton(), nullptr);
    EXPECT_TRUE(form->ProgramAccountButton()->isEnabled());
    // An empty server field is the first thing to fill in, so the window starts there.
    EXPECT_EQ(form->focusWidget(), form->HostEdit());

    // Without a full name the short name signs the mail.
    Company.Name.clear();
    EXPECT_EQ(Open(Company)->FromNameEdit()->text(), QStringLiteral("Łąka"));

    // The program account: its own title, the program as sender, no button.
    auto program = Open(TfrmMailSettings::ProgramAccount());
    EXPECT_EQ(program->TitleText(), QStringLiteral("Konto e-mail programu"));
    EXPECT_EQ(program->SubtitleText(), QStringLiteral("kody resetu hasła użytkowników"));
    EXPECT_EQ(program->FromNameEdit()->text(), AppTitle());
    EXPECT_TRUE(program->FromEdit()->text().isEmpty());
    EXPECT_EQ(program->ProgramAccountButton(), nullptr);
    EXPECT_EQ(program->StatusText(), QStringLiteral("Konto e-mail programu nie jest ustawione") + kNotSetUp);
}

// Sends real messages to a local server without TLS. No user name is entered, so the rule that
// refuses an unencrypted login does not apply and the test needs no trusted certificate.
TEST_F(MailSettingsFormTest, TheTestGoesToTheSenderAloneAndStoresNothing)
{
    TSmtpTestServer server;
    auto form = Open(Company);
    PointAt(*form, server, false);
    ASSERT_TRUE(form->CopyCheck()->isChecked());
    ASSERT_TRUE(form->SendTest()) << form->StatusText().toStdString();
    // The wait cursor is set for the whole application, so one left behind after sending would
    // stay on in other windows. The login test checks the same after a failure.
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(form->StatusText(), QStringLiteral("Wysłano wiadomość testową na adres biuro@laka.pl - sprawdź skrzynkę."));

    const auto messages = server.Messages();
    ASSERT_EQ(messages.size(), 1u);
    // No blind copy although the box is ticked: the sender gets the test once.
    EXPECT_EQ(messages[0].Recipients, QStringList{QStringLiteral("biuro@laka.pl")});
    const TMimeMail mail = TMimeMail::Parse(messages[0].Data);
    EXPECT_EQ(mail.Top.Decoded(QStringLiteral("Subject")), QStringLiteral("Test poczty - Vendaro"));
    EXPECT_EQ(mail.Text(), QStringLiteral("Wiadomość testowa z programu Vendaro - ustawienia poczty firmy Łąka działają."
                                          "\r\n\r\nSerwer: 127.0.0.1, port %1, bez szyfrowania.")
                               .arg(server.Port()));
    // A successful test must not act as a save: the account list is still empty although the form
    // holds complete settings.
    EXPECT_TRUE(ListMailSettingsIds(Params.get()).isEmpty());
    EXPECT_TRUE(LogText().contains(
        QStringLiteral("Poczta firmy Łąka: wysłano wiadomość testową (127.0.0.1:%1).").arg(server.Port())));

    // The program account's test names it.
    auto program = Open(TfrmMailSettings::ProgramAccount());
    PointAt(*program, server, false);
    program->FromEdit()->setText(QStringLiteral("kody@laka.pl"));
    ASSERT_TRUE(program->SendTest()) << program->StatusText().toStdString();
    // The server keeps what it has received, so the program account's message is the second one,
    // at index 1.
    ASSERT_EQ(server.Messages().size(), 2u);
    EXPECT_TRUE(TMimeMail::Parse(server.Messages()[1].Data)
                    .Text()
                    .startsWith(QStringLiteral("Wiadomość testowa z programu Vendaro - ustawienia konta e-mail "
                                               "programu działają.")));
    EXPECT_TRUE(ListMailSettingsIds(Params.get()).isEmpty());

    // Settings the check refuses never reach the server.
    form->FromEdit()->setText(QStringLiteral("zły adres"));
    EXPECT_FALSE(form->SendTest());
    EXPECT_TRUE(form->StatusIsError());
    EXPECT_EQ(form->StatusText(), QStringLiteral("Podaj prawidłowy adres e-mail nadawcy (skrzynka firmy)."));
    // Two successful tests made two connections; the refused one added none.
    EXPECT_EQ(server.Connections(), 2);
}

// Walks one form through a wrong password, the right one, encryption switched off and a server
// without STARTTLS. The order matters: the form keeps the right password from the second step on,
// so the later refusals cannot be put down to bad credentials.
TEST_F(MailSettingsFormTest, ALoginGoesOnlyOverStartTls)
{
    TSmtpTestServerOptions options;
    options.Security = TSmtpSecurity::StartTls;
    options.UserName = QStringLiteral("biuro@laka.pl");
    options.Password = QStringLiteral("Tajne hasło 1");
    TSmtpTestServer server(options);
    // Must be done before the first SendTest, otherwise the sender would not accept the local
    // server's certificate and the failure would have nothing to do with the login.
    TrustServer(server);
    auto form = Open(Company);
    PointAt(*form, server, true);
    form->UserEdit()->setText(QStringLiteral("biuro@laka.pl"));

    // A refused login: the sender's error on the status line and a warning in the log.
    form->PasswordEdit()->setText(QStringLiteral("złe hasło"));
    EXPECT_FALSE(form->SendTest());
    EXPECT_TRUE(form->StatusIsError());
    EXPECT_TRUE(form->StatusText().startsWith(
        QStringLiteral("Nie udało się wysłać wiadomości: serwer odrzucił nazwę użytkownika lub hasło")))
        << form->StatusText().toStdString();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    EXPECT_TRUE(LogText().contains(QStringLiteral("Poczta firmy Łąka: test nieudany - ") + form->StatusText()));
    EXPECT_TRUE(server.Messages().empty());

    // The right password travels inside TLS.
    form->PasswordEdit()->setText(QStringLiteral("Tajne hasło 1"));
    ASSERT_TRUE(form->SendTest()) << form->StatusText().toStdString();
    ASSERT_EQ(server.Messages().size(), 1u);
    EXPECT_TRUE(server.Messages()[0].Tls);
    EXPECT_EQ(server.Messages()[0].AuthUser, QStringLiteral("biuro@laka.pl"));
    EXPECT_TRUE(TMimeMail::Parse(server.Messages()[0].Data).Text().endsWith(QStringLiteral(", połączenie szyfrowane.")));

    // Without encryption the password would cross the network in clear: the
    // test and the save are refused before any connection.
    const int connections = server.Connections();
    form->SslCheck()->setChecked(false);
    EXPECT_FALSE(form->SendTest());
    EXPECT_TRUE(form->StatusText().startsWith(QStringLiteral("Logowanie do serwera SMTP bez szyfrowania")));
    EXPECT_FALSE(form->Save());
    EXPECT_TRUE(form->StatusText().startsWith(QStringLiteral("Logowanie do serwera SMTP bez szyfrowania")));
    EXPECT_EQ(server.Connections(), connections);
    // The refused save wrote nothing, and neither did the tests before it.
    EXPECT_TRUE(ListMailSettingsIds(Params.get()).isEmpty());

    // A server that offers no STARTTLS fails plainly instead of taking the password.
    TSmtpTestServerOptions plainOptions = options;
    // The same credentials as before, with only the security changed, so the missing STARTTLS is
    // the one difference the sender meets. Its certificate setting still belongs to the first
    // server, which does not matter because TLS does not start here.
    plainOptions.Security = TSmtpSecurity::None;
    TSmtpTestServer plain(plainOptions);
    PointAt(*form, plain, true);
    EXPECT_FALSE(form->SendTest());
    EXPECT_TRUE(form->StatusText().startsWith(
        QStringLiteral("Nie udało się wysłać wiadomości: serwer nie oferuje połączenia szyfrowanego (STARTTLS)")))
        << form->StatusText().toStdString();
    // Looks at the commands the server received: the error text alone would not prove that the
    // login was held back.
    EXPECT_FALSE(plain.Commands().join(u'\n').contains(QStringLiteral("AUTH")));
}

// The window does not put a stored password into its field. It leaves the field empty and shows a
// note instead, so on saving an empty field has to mean "unchanged" and not "no password".
TEST_F(MailSettingsFormTest, AnEmptyPasswordFieldKeepsTheStoredPassword)
{
    Store(Company.Id, QStringLiteral("stare hasło"));
    auto form = Open(Company);
    EXPECT_EQ(form->HostEdit()->text(), QStringLiteral("smtp.laka.pl"));
    EXPECT_EQ(form->PortEdit()->value(), 587);
    EXPECT_FALSE(form->CopyCheck()->isChecked());
    EXPECT_EQ(form->FromEdit()->text(), QStringLiteral("faktury@laka.pl"));
    EXPECT_EQ(form->FromNameEdit()->text(), QStringLiteral("Łąka - faktury"));
    EXPECT_TRUE(form->PasswordEdit()->text().isEmpty());
    EXPECT_FALSE(form->PasswordInfo()->isHidden());
    EXPECT_TRUE(form->StatusText().isEmpty()); // complete and saved by an administrator

    ASSERT_TRUE(form->Save()) << form->StatusText().toStdString();
    EXPECT_EQ(Read(Company.Id).Password, QStringLiteral("stare hasło"));
    EXPECT_TRUE(Read(Company.Id).SavedByAdmin);
    EXPECT_TRUE(LogText().contains(QStringLiteral("Zapisano ustawienia poczty firmy Łąka (administrator).")));

    // Opens a new window on the settings just saved, then types a password, which replaces the
    // stored one.
    form = Open(Company);
    form->PasswordEdit()->setText(QStringLiteral("nowe hasło"));
    ASSERT_TRUE(form->Save());
    EXPECT_EQ(Read(Company.Id).Password, QStringLiteral("nowe hasło"));

    // A value the store refuses keeps the window open with the reason.
    form->PortEdit()->setValue(0);
    EXPECT_FALSE(form->Save());
    EXPECT_EQ(form->StatusText(), QStringLiteral("Podaj port serwera SMTP (zwykle 465 albo 587)."));
    // The refused save left the stored port alone: 587 is still there, not 0.
    EXPECT_EQ(Read(Company.Id).Port, 587);
}

// Clearing the server is how an account is deleted. The second account, under id 7, is there to
// show that the removal stays within one company.
TEST_F(MailSettingsFormTest, AnEmptyServerRemovesTheAccount)
{
    Store(Company.Id, QStringLiteral("hasło"));
    Store(7, QStringLiteral("hasło innej firmy"));
    // Nine rows for the nine fields that Store sets, from the host to the flag telling whether an
    // administrator saved them.
    ASSERT_EQ(StoredKeys(Company.Id), 9);
    auto form = Open(Company);
    // Spaces instead of an empty string: a server name that is blank once trimmed must count as
    // missing too.
    form->HostEdit()->setText(QStringLiteral("   "));
    ASSERT_TRUE(form->Save()) << form->StatusText().toStdString();
    EXPECT_EQ(StoredKeys(Company.Id), 0);
    EXPECT_EQ(StoredKeys(7), 9);
    EXPECT_EQ(ListMailSettingsIds(Params.get()), QList<int>{7});
}

// The two permission flags are separate. With canEdit but without isAdmin, a user may test and
// save a company's mailbox, and the save records that no administrator made it; the next window
// shows that as a notice. The program account needs isAdmin as well.
TEST_F(MailSettingsFormTest, ANonAdministratorSavesACompanyButNotTheProgramAccount)
{
    TSmtpTestServer server;
    auto form = Open(Company, true, false);
    EXPECT_FALSE(form->ProgramAccountButton()->isEnabled());
    EXPECT_TRUE(form->TestButton()->isEnabled());
    PointAt(*form, server, false);
    ASSERT_TRUE(form->SendTest()) << form->StatusText().toStdString();
    ASSERT_TRUE(form->Save()) << form->StatusText().toStdString();
    EXPECT_FALSE(Read(Company.Id).SavedByAdmin);
    EXPECT_TRUE(LogText().contains(QStringLiteral("Zapisano ustawienia poczty firmy Łąka.")));
    EXPECT_EQ(Open(Company, true, false)->StatusText(), kNotAdminNotice);

    // An administrator's save clears the notice.
    ASSERT_TRUE(Open(Company, true, true)->Save());
    EXPECT_TRUE(Open(Company, true, false)->StatusText().isEmpty());

    // The program account is an administrator's alone.
    auto program = Open(TfrmMailSettings::ProgramAccount(), true, false);
    PointAt(*program, server, false);
    // With a server and a valid sender in place the form is complete, so the missing
    // administrator's right is what stops the save.
    program->FromEdit()->setText(QStringLiteral("kody@laka.pl"));
    EXPECT_FALSE(program->Save());
    EXPECT_TRUE(program->StatusIsError());
    EXPECT_EQ(program->StatusText(), QStringLiteral("Konto e-mail programu może zmienić tylko administrator."));
    EXPECT_EQ(StoredKeys(ProgramMailAccountId), 0);
}

// The reverse case: an administrator without the right to edit the company. The controls are
// disabled, and SendTest and Save must also refuse when called directly.
TEST_F(MailSettingsFormTest, WithoutTheRightEverythingIsReadOnly)
{
    Store(Company.Id, QStringLiteral("hasło"));
    auto form = Open(Company, false, true);
    // The list type is spelled out because the getters return different widget classes, from which
    // the compiler cannot deduce a common one.
    for (QWidget* control : std::initializer_list<QWidget*>{
             form->HostEdit(), form->PortEdit(), form->SslCheck(), form->UserEdit(), form->PasswordEdit(),
             form->FromEdit(), form->FromNameEdit(), form->CopyCheck(), form->TestButton(), form->SaveButton()})
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    EXPECT_TRUE(form->ProgramAccountButton()->isEnabled()); // the administrator's own way in
    EXPECT_EQ(form->findChild<QPushButton*>(QStringLiteral("btnCancel"))->text(), QStringLiteral("Zamknij"));
    // Clearing from code works on a disabled field. With the right to edit, saving an empty server
    // would delete the account, so the nine rows counted below prove that Save did nothing.
    form->HostEdit()->clear();
    EXPECT_FALSE(form->SendTest());
    EXPECT_FALSE(form->Save());
    EXPECT_EQ(StoredKeys(Company.Id), 9);
}

// Simulates a database whose password was encrypted with a secret this installation does not have.
// The window must still open with the other settings filled in, so that entering a new password is
// enough to repair the account.
TEST_F(MailSettingsFormTest, APasswordOfAnotherInstallationShowsTheReadError)
{
    Store(Company.Id, QStringLiteral("hasło"));
    const QByteArray foreign = TFileEncryption::Encrypt(QByteArray("inne hasło"), QByteArray("sekret innej instalacji"));
    // Replaces the password value under the store's own key, as base64 text; the other eight
    // values stay as Store wrote them.
    Params->SetString(MailSettingsKey(Company.Id, u"haslo"), QString::fromLatin1(foreign.toBase64()));
    auto form = Open(Company);
    EXPECT_TRUE(form->StatusIsError());
    EXPECT_TRUE(form->StatusText().startsWith(QStringLiteral("Nie można odczytać zapisanego hasła poczty")))
        << form->StatusText().toStdString();
    EXPECT_TRUE(form->PasswordInfo()->isHidden());
    EXPECT_EQ(form->HostEdit()->text(), QStringLiteral("smtp.laka.pl"));
    EXPECT_EQ(form->UserEdit()->text(), QStringLiteral("biuro@laka.pl"));
    // A new password is then needed to save.
    EXPECT_FALSE(form->Save());
    form->PasswordEdit()->setText(QStringLiteral("nowe"));
    ASSERT_TRUE(form->Save()) << form->StatusText().toStdString();
    EXPECT_EQ(Read(Company.Id).Password, QStringLiteral("nowe"));
}

// Follows the path a user takes from a company's window to the program account, with a handler
// standing in for the modal loop. The nested window must save its own account and leave the
// company's untouched.
TEST_F(MailSettingsFormTest, TheButtonOpensTheProgramAccountAndSaveClosesIt)
{
    TSmtpTestServer server;
    int shown = 0;
    // The handler receives each dialog that would have run modally, acts as the user and returns
    // the dialog's result. An unexpected dialog is cancelled, so the test fails on the counter and
    // does not hang.
    TAppModalRunnerScope runner([&](QDialog& dialog) {
        auto* window = dynamic_cast<TfrmMailSettings*>(&dialog);
        if (!window)
            return int(mrCancel);
        ++shown;
        EXPECT_TRUE(window->IsProgramAccount());
        EXPECT_TRUE(window->SaveButton()->isEnabled());
        PointAt(*window, server, false);
        window->FromEdit()->setText(QStringLiteral("kody@laka.pl"));
        // Clicks the real button instead of calling Save, because the result returned below has to
        // come from the window closing itself.
        window->SaveButton()->click();
        return window->result();
    });
    auto form = Open(Company);
    // Returns after the handler has finished, so the counter and the stored account can be checked
    // at once.
    form->ProgramAccountButton()->click();
    EXPECT_EQ(shown, 1);
    EXPECT_EQ(Read(ProgramMailAccountId).FromAddress, QStringLiteral("kody@laka.pl"));
    EXPECT_TRUE(Read(ProgramMailAccountId).SavedByAdmin);
    EXPECT_TRUE(LogText().contains(QStringLiteral("Zapisano ustawienia konta e-mail programu (administrator).")));
    EXPECT_EQ(StoredKeys(Company.Id), 0); // the company's window saved nothing

    // Execute answers whether the save closed the window.
    EXPECT_TRUE(TfrmMailSettings::Execute(Params.get(), TfrmMailSettings::ProgramAccount(), true, true));
    // Takes over from the first handler, which expects the program account and would fail on the
    // company's window.
    TAppModalRunnerScope cancel([](QDialog&) { return int(mrCancel); });
    EXPECT_FALSE(TfrmMailSettings::Execute(Params.get(), Company, true, true));
}

// Renders the pages of both kinds of window at two scales. The company's account is stored as
// saved by a non-administrator, so its pictures include the notice, while the program account is
// shown without settings.
TEST_F(MailSettingsFormTest, Snapshots)
{
    Store(Company.Id, QStringLiteral("hasło"), false);
    for (int scale : {100, 150}) {
        // The scale is changed before the window is built, so it is laid out at that size from the
        // start.
        ChangeWindowScale(scale, false);
        for (const TCompany& company : {Company, TfrmMailSettings::ProgramAccount()}) {
            auto form = Open(company);
            for (int i = 0; i < form->Pages()->count(); ++i) {
                form->Pages()->setCurrentIndex(i);
                ProcessPendingEvents();
                // The window has to fit the screen's work area, and 150% is the harder case.
                EXPECT_LE(form->height(), WorkAreaOf(form.get()).height());
                // For example, the company's third page at 150% becomes mail-settings-firma-150-2.
                SaveSnapshot(form.get(), QStringLiteral("mail-settings-%1-%2-%3")
                                             .arg(company.Id == 0 ? QStringLiteral("program") : QStringLiteral("firma"))
                                             .arg(scale)
                                             .arg(i));
            }
        }
    }
}

} // namespace
