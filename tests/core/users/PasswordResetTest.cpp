/*
 * Runs the whole path of a forgotten password: a login asks for a code, the code travels by SMTP
 * to a local test server, is read back out of the received mail and is exchanged for a new
 * password in a temporary database. The fixture ties the reset object to that server and database
 * and holds the clock still, so expiry and waiting times are tested to the millisecond without
 * sleeping. Refusals are checked by their exact message and by the input field they point at.
 * Further tests cover the limits shared between reset objects, the code format, address masking
 * and what reaches the log.
 */
#include "core/users/PasswordReset.h"

#include "base/Clock.h"
#include "core/Logger.h"
#include "core/users/PasswordHash.h"
#include "core/users/UserRepository.h"
#include "platform/db/DbQuery.h"
#include "support/ScopedEnv.h"
#include "support/SmtpTestServer.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QRegularExpression>
#include <gtest/gtest.h>

using namespace vendaro;
using vendaro::test::TMimeMail;
using vendaro::test::TScopedEnv;
using vendaro::test::TSmtpTestServer;
using vendaro::test::TSmtpTestServerOptions;
using vendaro::test::TTempDatabase;
using vendaro::test::TTempDir;

namespace {

// Each test of the fixture begins at this instant, and the waits and expiries below are counted
// from it.
const QDateTime Start(QDate(2026, 3, 2), QTime(9, 0, 0), Qt::UTC);
const QString JanEmail = QStringLiteral("jan.kowalski@firma.pl");

// Users with and without an address, a real SMTP server on 127.0.0.1 and a
// fixed clock that the tests move on.
class PasswordResetTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lowest allowed count keeps the tests quick, as passwords are set and checked many
        // times. It has to come before AddUser, which sets a password for each of the five users.
        SetPasswordHashIterations(MinPasswordHashIterations);
        Clock::SetFixed(Start);
        // The users below are saved to this schema, so it must exist first.
        Users.CreateSchema();
        // Jan has to be the first user added: LimitsAreKeptPerDatabase relies on the first user of
        // another database getting the same id.
        Jan = AddUser(QStringLiteral("jan"), JanEmail);
        Ewa = AddUser(QStringLiteral("ewa"), QString());
        // The address has no dot after the @ and is treated as missing, which gives the
        // administrator's refusal its case.
        Admin = AddUser(QStringLiteral("szef"), QStringLiteral("szef@serwer"), true);
        Inactive = AddUser(QStringLiteral("stary"), QStringLiteral("stary@firma.pl"), false, false);
        Ola = AddUser(QStringLiteral("ola"), QStringLiteral("ola@firma.pl"));
        Reset.ProgramTitle = QStringLiteral("Vendaro");
        Reset.Sender = std::make_shared<TSmtpMailSender>();
        // Host and port are asked of the running server at each sending. A test can replace this
        // callback to change or refuse the settings.
        Reset.MailSettingsFunc = [this](const TUser&, TMailSettings& settings, QString&) {
            settings = MailSettings();
            return true;
        };
    }
    void TearDown() override
    {
        // The clock and the iteration count belong to the program, not to the fixture, so they
        // would carry over into later tests.
        Clock::Reset();
        SetPasswordHashIterations(DefaultPasswordHashIterations);
    }

    int AddUser(const QString& login, const QString& email, bool admin = false, bool active = true)
    {
        TUser user;
        user.Clear();
        user.Login = login;
        user.Email = email;
        user.IsAdmin = admin;
        user.IsActive = active;
        user.SetPassword(QStringLiteral("stare hasło"));
        // Save puts the new row's id into user, which is why the id can be returned afterwards.
        Users.Save(user);
        return user.Id;
    }

    TMailSettings MailSettings() const
    {
        TMailSettings settings;
        settings.Host = Server.Host();
        settings.Port = Server.Port();
        settings.FromAddress = QStringLiteral("program@firma.pl");
        settings.FromName = QStringLiteral("Vendaro");
        return settings;
    }

    // The code of the last message the server received.
    QString LastCode() const
    {
        // Reads the mail as its recipient would, since the reset object isn't asked for the code.
        // The pattern wants six digits alone on a line after four blanks, so other numbers in the
        // text, such as the 15 minutes, can't match. With no mail or no match the result is empty.
        const auto messages = Server.Messages();
        if (messages.empty())
            return {};
        const QString text = TMimeMail::Parse(messages.back().Data).Text();
        const auto match = QRegularExpression(QStringLiteral("\\r\\n    (\\d{6})\\r\\n")).match(text);
        return match.hasMatch() ? match.captured(1) : QString();
    }

    bool Send(const QString& login)
    {
        // Message and Field are emptied first, so what a test reads afterwards comes from this
        // call and not from the one before.
        Message.clear();
        Field = prfNone;
        return Reset.SendCode(login, Message, Field);
    }

    bool Save(const QString& code, const QString& password = QStringLiteral("nowe hasło"),
              const QString& confirmation = QString())
    {
        Message.clear();
        Field = prfNone;
        // A null confirmation means "same as the password", which suits most tests. The test is
        // for null, not empty, so an empty but non-null confirmation still counts as typed.
        return Reset.ResetPassword(code, password, confirmation.isNull() ? password : confirmation, Message, Field);
    }

    // A code that is not the one sent.
    QString WrongCode() const { return LastCode() == QStringLiteral("000000") ? QStringLiteral("000001") : QStringLiteral("000000"); }

    TLoginResult Login(const QString& login, const QString& password)
    {
        // Only the result matters to the tests; the user that Authenticate fills in is dropped.
        TUser user;
        return Users.Authenticate(login, password, user);
    }

    // The order of these members matters: they are built from top to bottom and destroyed in
    // reverse. Users needs the connection of Db, and Reset keeps working with Users, so neither
    // may be moved above what it uses.
    TSmtpTestServer Server;
    TTempDatabase Db;
    TUserRepository Users{Db.Connection()};
    TPasswordReset Reset{&Users};
    QString Message;
    TPasswordResetField Field = prfNone;
    int Jan = 0, Ewa = 0, Admin = 0, Inactive = 0, Ola = 0;
};

TEST_F(PasswordResetTest, CodeGoesBySmtpAndSetsTheNewPassword)
{
    // The login is found despite outer blanks and capital letters; the user is stored as "jan".
    ASSERT_TRUE(Send(QStringLiteral(" JAN "))) << Message.toStdString();
    EXPECT_EQ(Message, QStringLiteral("Kod wysłano na adres j***@firma.pl. Kod jest ważny 15 minut."));
    EXPECT_EQ(Field, prfNone);
    EXPECT_TRUE(Reset.HasCode());
    EXPECT_EQ(Reset.User().Id, Jan);
    EXPECT_EQ(Reset.Recipients(), JanEmail);

    const auto messages = Server.Messages();
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].MailFrom, QStringLiteral("program@firma.pl"));
    EXPECT_EQ(messages[0].Recipients, QStringList{JanEmail});
    const TMimeMail mail = TMimeMail::Parse(messages[0].Data);
    EXPECT_EQ(mail.Top.Decoded(QStringLiteral("Subject")), QStringLiteral("Kod do ustawienia nowego hasła - Vendaro"));
    const QString code = LastCode();
    ASSERT_EQ(code.size(), 6);
    const QStringList lines = mail.Text().split(QStringLiteral("\r\n"));
    // Stops the test here if the text is too short, since the checks below read up to index 8.
    ASSERT_GE(lines.size(), 9);
    EXPECT_EQ(lines[0], QStringLiteral("Dzień dobry,"));
    EXPECT_EQ(lines[2], QStringLiteral("kod do ustawienia nowego hasła użytkownika jan w programie Vendaro:"));
    EXPECT_EQ(lines[4], QStringLiteral("    ") + code);
    EXPECT_EQ(lines[6], QStringLiteral("Kod jest ważny 15 minut. Jeśli nie prosisz o nowe hasło, zignoruj tę wiadomość - dotychczasowe hasło nadal działa."));
    EXPECT_TRUE(lines[8].startsWith(QStringLiteral("Komputer: ")));

    // Typed with blanks and a hyphen between the digits.
    const QString typed = QStringLiteral(" ") + code.left(2) + QStringLiteral(" ") + code.mid(2, 2) + u'-' + code.mid(4);
    // For the code 123456 the typed text is " 12 34-56"; blanks and hyphens are ignored.
    ASSERT_TRUE(Save(typed)) << Message.toStdString();
    EXPECT_EQ(Message, QStringLiteral("Ustawiono nowe hasło użytkownika jan - zaloguj się nowym hasłem."));
    EXPECT_FALSE(Reset.HasCode());
    EXPECT_EQ(Login(QStringLiteral("jan"), QStringLiteral("nowe hasło")), lrSuccess);
    // The old password must stop working, not merely be joined by the new one.
    EXPECT_EQ(Login(QStringLiteral("jan"), QStringLiteral("stare hasło")), lrWrongPassword);
    // The code is used up.
    EXPECT_FALSE(Save(code));
    EXPECT_EQ(Message, QStringLiteral("Najpierw wyślij kod na adres e-mail."));
    EXPECT_EQ(Field, prfLogin);
}

TEST_F(PasswordResetTest, CodeExpiresAfterFifteenMinutes)
{
    ASSERT_TRUE(Send(QStringLiteral("jan")));
    const QString code = LastCode();
    // 899,000 ms are 14 minutes 59 seconds, and the code still holds. One second more makes
    // exactly 15 minutes, and it is already expired: the end of the period doesn't belong to it.
    Clock::Advance(899'000);
    EXPECT_TRUE(Reset.HasCode());
    Clock::Advance(1'000);
    EXPECT_FALSE(Reset.HasCode());
    // The first try after expiry reports it and drops the code, so the second is answered as if
    // none had been sent. Asking HasCode in between doesn't drop it, or the expiry message would
    // never appear.
    EXPECT_FALSE(Save(code));
    EXPECT_EQ(Message, QStringLiteral("Kod wygasł - wyślij nowy kod."));
    EXPECT_EQ(Field, prfCode);
    EXPECT_FALSE(Save(code));
    EXPECT_EQ(Message, QStringLiteral("Najpierw wyślij kod na adres e-mail."));
    EXPECT_EQ(Login(QStringLiteral("jan"), QStringLiteral("stare hasło")), lrSuccess);
}

TEST_F(PasswordResetTest, FiveWrongCodesDiscardTheCodeAndTheSameUserWaitsAMinute)
{
    ASSERT_TRUE(Send(QStringLiteral("jan")));
    const QString code = LastCode();
    const QString wrong = WrongCode();
    // Four wrong tries leave 4, 3, 2 and 1; the fifth, after the loop, discards the code.
    for (int attempt = 1; attempt <= 4; ++attempt) {
        EXPECT_FALSE(Save(wrong));
        EXPECT_EQ(Message, QStringLiteral("Nieprawidłowy kod. Pozostało prób: %1.").arg(5 - attempt));
        EXPECT_EQ(Field, prfCode);
    }
    // Moves the clock so that the wait reported below is 60 - 20 = 40 seconds, not a full minute.
    Clock::Advance(20'000);
    EXPECT_FALSE(Save(wrong));
    EXPECT_EQ(Message, QStringLiteral("Nieprawidłowy kod - wykorzystano limit prób. Wyślij nowy kod."));
    EXPECT_FALSE(Reset.HasCode());
    // Even the right code is no use now.
    EXPECT_FALSE(Save(code));
    EXPECT_EQ(Message, QStringLiteral("Najpierw wyślij kod na adres e-mail."));

    // Using up the tries doesn't shorten the wait, so a user can't get five new tries at once by
    // asking for another code.
    EXPECT_FALSE(Send(QStringLiteral("jan")));
    EXPECT_EQ(Message, QStringLiteral("Kod został już wysłany - kolejny możesz wysłać za 40 s."));
    EXPECT_EQ(Field, prfNone);
    EXPECT_EQ(Server.Messages().size(), 1u);
    // 59,999 ms have now passed since the sending. The remaining millisecond is rounded up to 1
    // second, so 0 is shown only when a new code can really be sent.
    Clock::Advance(39'999);
    EXPECT_EQ(Reset.ResendWaitSeconds(), 1);
    Clock::Advance(1);
    EXPECT_EQ(Reset.ResendWaitSeconds(), 0);
    ASSERT_TRUE(Send(QStringLiteral("jan")));
    EXPECT_EQ(Server.Messages().size(), 2u);
    // The new code starts with its own tries; the five spent on the old one don't count against
    // it.
    ASSERT_TRUE(Save(LastCode()));
}

TEST_F(PasswordResetTest, MismatchedPasswordsAreReportedBeforeTheCodeAndCostNoAttempt)
{
    ASSERT_TRUE(Send(QStringLiteral("jan")));
    // Both the code and the confirmation are wrong here, and only the confirmation is reported.
    EXPECT_FALSE(Save(WrongCode(), QStringLiteral("nowe"), QStringLiteral("inne")));
    EXPECT_EQ(Message, QStringLiteral("Powtórzone hasło różni się od hasła."));
    EXPECT_EQ(Field, prfPasswordConfirm);
    // Four tries left after this first counted mistake proves that the mismatch above cost none.
    EXPECT_FALSE(Save(WrongCode()));
    EXPECT_EQ(Message, QStringLiteral("Nieprawidłowy kod. Pozostało prób: 4."));
}

TEST_F(PasswordResetTest, RefusalsBeforeAnyMailIsSent)
{
    struct TCase {
        const char* Name;
        QString Login;
        QString Message;
        TPasswordResetField Field;
    };
    // The expected messages name the trimmed login, as " nikt " shows. An administrator without a
    // usable address gets a different text from that of an ordinary user.
    const TCase cases[] = {
        {"empty login", QStringLiteral("   "), QStringLiteral("Podaj login."), prfLogin},
        {"unknown login", QStringLiteral(" nikt "), QStringLiteral("Nie ma użytkownika o loginie nikt."), prfLogin},
        {"inactive account", QStringLiteral("stary"),
         QStringLiteral("Konto stary jest nieaktywne - nie można zmienić hasła."), prfLogin},
        {"no address", QStringLiteral("ewa"),
         QStringLiteral("Użytkownik ewa nie ma adresu e-mail w kartotece użytkowników - nowe hasło nada administrator (Użytkownicy - Zmień)."),
         prfLogin},
        {"administrator without a valid address", QStringLiteral("szef"),
         QStringLiteral("Nie można wysłać kodu dla konta administratora szef - w kartotece użytkowników to konto nie ma adresu e-mail. Nowe hasło nada inny administrator (Użytkownicy - Zmień)."),
         prfLogin},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_FALSE(Send(c.Login));
        EXPECT_EQ(Message, c.Message);
        EXPECT_EQ(Field, c.Field);
    }
    EXPECT_TRUE(Server.Messages().empty());
    // No connection at all, not just no message: these refusals come before the server is
    // contacted.
    EXPECT_EQ(Server.Connections(), 0);
}

TEST_F(PasswordResetTest, MailSettingsDecideWhetherACodeCanGo)
{
    struct TCase {
        const char* Name;
        TPasswordResetMailFunc Func;
        QString Message;
    };
    // A missing callback and one that returns false without a reason give the same general
    // message; a given reason is shown as it stands, and an exception is caught and put after a
    // prefix. The throwing lambda has to name its bool result, because without a return statement
    // it would be deduced as void.
    const TCase cases[] = {
        {"no callback", nullptr, QStringLiteral("Poczta e-mail nie jest ustawiona - nie można wysłać kodu.")},
        {"no reason", [](const TUser&, TMailSettings&, QString&) { return false; },
         QStringLiteral("Poczta e-mail nie jest ustawiona - nie można wysłać kodu.")},
        {"a reason",
         [](const TUser&, TMailSettings&, QString& error) {
             error = QStringLiteral("Brak konta e-mail zapisanego przez administratora.");
             return false;
         },
         QStringLiteral("Brak konta e-mail zapisanego przez administratora.")},
        {"an error",
         [](const TUser&, TMailSettings&, QString&) -> bool { throw EMailError(QStringLiteral("uszkodzone hasło")); },
         QStringLiteral("Nie można odczytać ustawień poczty: uszkodzone hasło")},
    };
    // Jan can ask in each round without moving the clock because a refused request starts no wait.
    // Otherwise the second round would get the waiting message.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Reset.MailSettingsFunc = c.Func;
        EXPECT_FALSE(Send(QStringLiteral("jan")));
        EXPECT_EQ(Message, c.Message);
        // prfNone because nothing the user typed is at fault.
        EXPECT_EQ(Field, prfNone);
        EXPECT_FALSE(Reset.HasCode());
    }
    EXPECT_TRUE(Server.Messages().empty());
}

TEST_F(PasswordResetTest, AnotherUserGetsACodeAtOnceAndTheFirstCodeEnds)
{
    ASSERT_TRUE(Send(QStringLiteral("jan")));
    const QString janCode = LastCode();
    // Far less than the minute Jan would have to wait, so this shows that the wait belongs to the
    // user and not to the window.
    Clock::Advance(5'000);
    ASSERT_TRUE(Send(QStringLiteral("ola"))) << Message.toStdString();
    const QString olaCode = LastCode();
    // The codes are random and may, very rarely, be equal. Jan's code would then be right for Ola
    // and the check would fail for no reason.
    if (janCode != olaCode) {
        EXPECT_FALSE(Save(janCode));
        EXPECT_EQ(Message, QStringLiteral("Nieprawidłowy kod. Pozostało prób: 4."));
    }
    ASSERT_TRUE(Save(olaCode));
    EXPECT_EQ(Login(QStringLiteral("ola"), QStringLiteral("nowe hasło")), lrSuccess);
    // Jan's code was given up without being used, so his password must be unchanged.
    EXPECT_EQ(Login(QStringLiteral("jan"), QStringLiteral("stare hasło")), lrSuccess);
}

// A reset window opened again is a new TPasswordReset on the same database:
// it finds the user's wait and the pending code with the tries already spent.
TEST_F(PasswordResetTest, AnotherWindowFindsTheUsersWaitAndTries)
{
    ASSERT_TRUE(Send(QStringLiteral("jan")));
    const QString code = LastCode();
    const QString wrong = WrongCode();
    // Spends three of the five tries in the first window, leaving two for the second.
    for (int attempt = 1; attempt <= 3; ++attempt)
        EXPECT_FALSE(Save(wrong));

    // Sender and mail settings are wired by hand; the user lookup and the password saving come
    // with the repository given to the constructor. Using the same Users is what makes both
    // windows share one database.
    TPasswordReset again(&Users);
    again.Sender = Reset.Sender;
    again.MailSettingsFunc = Reset.MailSettingsFunc;
    // A new window knows of no code until a login is given. The refused SendCode below is what
    // takes over the pending one, together with its user and recipients.
    EXPECT_FALSE(again.HasCode());
    Clock::Advance(10'000);
    EXPECT_FALSE(again.SendCode(QStringLiteral("JAN"), Message, Field));
    EXPECT_EQ(Message, QStringLiteral("Kod został już wysłany - kolejny możesz wysłać za 50 s."));
    EXPECT_EQ(Server.Messages().size(), 1u);
    // The code on its way is the one to type, with the tries it has left.
    ASSERT_TRUE(again.HasCode());
    EXPECT_EQ(again.User().Id, Jan);
    EXPECT_EQ(again.Recipients(), JanEmail);
    // The fourth wrong code in all leaves 1 try, and the fifth, below, ends the code. Counting per
    // window would report 4 here.
    EXPECT_FALSE(again.ResetPassword(wrong, QStringLiteral("x"), QStringLiteral("x"), Message, Field));
    EXPECT_EQ(Message, QStringLiteral("Nieprawidłowy kod. Pozostało prób: 1."));
    EXPECT_FALSE(again.ResetPassword(wrong, QStringLiteral("x"), QStringLiteral("x"), Message, Field));
    EXPECT_EQ(Message, QStringLiteral("Nieprawidłowy kod - wykorzystano limit prób. Wyślij nowy kod."));
    // Used up for the first window as well.
    EXPECT_FALSE(Reset.HasCode());
    EXPECT_FALSE(Save(code));
    EXPECT_EQ(Message, QStringLiteral("Najpierw wyślij kod na adres e-mail."));

    // 10 + 50 seconds complete the minute since the first code, so the next request is accepted.
    Clock::Advance(50'000);
    ASSERT_TRUE(again.SendCode(QStringLiteral("jan"), Message, Field)) << Message.toStdString();
    EXPECT_EQ(Server.Messages().size(), 2u);
    EXPECT_TRUE(again.ResetPassword(LastCode(), QStringLiteral("nowe hasło"), QStringLiteral("nowe hasło"), Message,
                                    Field));
}

// Another login in between starts nothing again: the first user still waits
// the minute from the code sent to them, while the other gets a code at once.
TEST_F(PasswordResetTest, AnotherLoginInBetweenKeepsTheFirstUsersWait)
{
    ASSERT_TRUE(Send(QStringLiteral("jan")));
    Clock::Advance(5'000);
    ASSERT_TRUE(Send(QStringLiteral("ola"))) << Message.toStdString();
    Clock::Advance(5'000);
    // Ten seconds have passed since Jan's code and five since Ola's, so he is told 50 seconds here
    // and she 55 below. A single shared wait would give both the same number.
    EXPECT_FALSE(Send(QStringLiteral("jan")));
    EXPECT_EQ(Message, QStringLiteral("Kod został już wysłany - kolejny możesz wysłać za 50 s."));
    EXPECT_EQ(Field, prfNone);
    EXPECT_EQ(Server.Messages().size(), 2u);
    // Ola's code replaced Jan's in this window: hers stays the one to type.
    EXPECT_TRUE(Reset.HasCode());
    EXPECT_EQ(Reset.User().Id, Ola);
    // Ola's own wait counts from her code.
    EXPECT_FALSE(Send(QStringLiteral("ola")));
    EXPECT_EQ(Message, QStringLiteral("Kod został już wysłany - kolejny możesz wysłać za 55 s."));
    EXPECT_TRUE(Reset.HasCode());
    // Brings Jan to exactly 60 seconds since his code, while Ola, at 55, would still have to wait.
    Clock::Advance(50'000);
    ASSERT_TRUE(Send(QStringLiteral("jan"))) << Message.toStdString();
    ASSERT_TRUE(Save(LastCode()));
    EXPECT_EQ(Login(QStringLiteral("jan"), QStringLiteral("nowe hasło")), lrSuccess);
}

// The limits are those of one database: the same user id elsewhere waits for nothing.
TEST_F(PasswordResetTest, LimitsAreKeptPerDatabase)
{
    ASSERT_TRUE(Send(QStringLiteral("jan")));
    TTempDatabase otherDb;
    TUserRepository otherUsers{otherDb.Connection()};
    otherUsers.CreateSchema();
    TUser user;
    user.Clear();
    user.Login = QStringLiteral("jan");
    user.Email = JanEmail;
    user.SetPassword(QStringLiteral("stare hasło"));
    otherUsers.Save(user);
    // The test means something only if both databases give Jan the same id, so that a limit kept
    // by id alone would hold him back.
    ASSERT_EQ(user.Id, Jan);
    TPasswordReset other(&otherUsers);
    other.Sender = Reset.Sender;
    other.MailSettingsFunc = Reset.MailSettingsFunc;
    // The clock hasn't moved since the first code, so any wait shared between the databases would
    // refuse this.
    EXPECT_TRUE(other.SendCode(QStringLiteral("jan"), Message, Field)) << Message.toStdString();
}

TEST_F(PasswordResetTest, AFailedSaveKeepsTheCodeForAnotherTry)
{
    ASSERT_TRUE(Send(QStringLiteral("jan")));
    const QString code = LastCode();
    // The working procedure has to be copied before it is replaced, as it is put back below for
    // the second try.
    const TPasswordResetSaveProc save = Reset.SavePasswordProc;
    Reset.SavePasswordProc = [](int, const QString&) { throw EUserError(QStringLiteral("baza zablokowana")); };
    EXPECT_FALSE(Save(code));
    EXPECT_EQ(Message, QStringLiteral("Nie udało się zapisać hasła: baza zablokowana"));
    EXPECT_EQ(Field, prfNone);
    // The code is used up only by a password that was really saved, so a locked database doesn't
    // force the user to ask for a new one.
    EXPECT_TRUE(Reset.HasCode());
    Reset.SavePasswordProc = save;
    EXPECT_TRUE(Save(code));
}

TEST_F(PasswordResetTest, AFailedSendingLeavesNothingPending)
{
    TSmtpTestServerOptions options;
    options.RejectedRecipients = {JanEmail};
    TSmtpTestServer refusing(options);
    // The lambda refers to a local server that ends before the fixture's Reset does, so it may be
    // called only within this test.
    Reset.MailSettingsFunc = [&refusing](const TUser&, TMailSettings& settings, QString&) {
        settings.Host = refusing.Host();
        settings.Port = refusing.Port();
        settings.FromAddress = QStringLiteral("program@firma.pl");
        return true;
    };
    EXPECT_FALSE(Send(QStringLiteral("jan")));
    EXPECT_TRUE(Message.startsWith(QStringLiteral("Nie udało się wysłać kodu: "))) << Message.toStdString();
    EXPECT_FALSE(Reset.HasCode());
    // A code that didn't go out mustn't make the user wait, nor leave a user behind to whom it
    // would belong.
    EXPECT_EQ(Reset.ResendWaitSeconds(), 0);
    EXPECT_EQ(Reset.User().Id, 0);
}

TEST_F(PasswordResetTest, MissingWiringRaises)
{
    // Built without a repository, so it has no user lookup. Missing wiring is raised as an
    // exception, unlike the user's mistakes, which come back as false with a message.
    TPasswordReset bare;
    QString message;
    TPasswordResetField field = prfNone;
    try {
        bare.SendCode(QStringLiteral("jan"), message, field);
        FAIL() << "no exception";
    } catch (const EUserError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Reset hasła nie ma ustawionego wyszukiwania użytkownika."));
    }

    ASSERT_TRUE(Send(QStringLiteral("jan")));
    // Removed after a successful sending, and the right code is used, so that the missing save
    // procedure is the only thing that can go wrong.
    Reset.SavePasswordProc = nullptr;
    try {
        Save(LastCode());
        FAIL() << "no exception";
    } catch (const EUserError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Reset hasła nie ma ustawionego zapisu hasła."));
    }
}

TEST(PasswordResetCodes, SixDigitsFromTheRandomValue)
{
    // The code is the last six decimal digits, padded with zeros on the left: 7 gives 000007,
    // 1000000 gives 000000 and 4294967295, the largest 32-bit value, gives 967295.
    const std::pair<quint32, const char*> cases[] = {
        {0u, "000000"},       {7u, "000007"},          {99999u, "099999"},
        {1000000u, "000000"}, {123456789u, "456789"}, {4294967295u, "967295"},
    };
    for (const auto& [value, code] : cases)
        EXPECT_EQ(TPasswordReset::CodeOfRandom(value), QString::fromLatin1(code)) << value;
    const QRegularExpression sixDigits(QStringLiteral("^\\d{6}$"));
    // Random results can be checked only for their form; the exact values are covered by the table
    // above.
    for (int i = 0; i < 20; ++i)
        EXPECT_TRUE(sixDigits.match(TPasswordReset::GenerateCode()).hasMatch());
}

TEST(PasswordResetCodes, AddressesAreMaskedOneByOne)
{
    // Commas and semicolons both separate addresses, and the result is joined with a comma and a
    // blank. An address keeps its first letter and its domain; one with no @ or nothing before it
    // becomes just ***, and empty pieces are dropped. So " ; , " gives empty text.
    const std::pair<const char*, const char*> cases[] = {
        {"jan.kowalski@firma.pl", "j***@firma.pl"},
        {" a@b.pl, bez-malpy; @firma.pl;; ola@x.pl ", "a***@b.pl, ***, ***, o***@x.pl"},
        {"", ""},
        {" ; , ", ""},
    };
    for (const auto& [addresses, masked] : cases)
        EXPECT_EQ(TPasswordReset::MaskEmail(QString::fromUtf8(addresses)), QString::fromUtf8(masked)) << addresses;
}

// The code goes into the e-mail and nowhere else: neither the log file nor
// the log table hold it, and they show the address masked.
TEST_F(PasswordResetTest, NoCodeAndNoFullAddressInTheLog)
{
    // Declared before the variable that names it: locals end in reverse order, so the directory
    // outlasts the setting.
    TTempDir logDir;
    TScopedEnv logVariable("HALVO_LOG_DIRECTORY", logDir.Path().toUtf8());
    TDbQuery exists(Db.Connection(), QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'dziennik'"));
    exists.Open();
    // Creates the log table only if the schema hasn't brought it along. It must be there before
    // the log is pointed at this connection.
    if (exists.Field(0).AsInteger() == 0)
        Db.Connection().ExecDirect(QStringLiteral(
            "CREATE TABLE dziennik (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, czas TIMESTAMP NOT NULL, poziom VARCHAR(20) NOT NULL, program VARCHAR(100), komputer VARCHAR(100), uzytkownik_windows VARCHAR(100), tresc TEXT)"));
    exists.Close();
    SetLogDatabase(&Db.Connection());

    QStringList codes;
    ASSERT_TRUE(Send(QStringLiteral("jan")));
    codes << LastCode();
    // One wrong try is made on purpose, so that the log also gets its line about a wrong code,
    // which is looked for below.
    EXPECT_FALSE(Save(WrongCode()));
    // Past the minute's wait, so a second code can be sent and two codes are searched for in the
    // log.
    Clock::Advance(61'000);
    ASSERT_TRUE(Send(QStringLiteral("jan")));
    codes << LastCode();
    ASSERT_TRUE(Save(codes.last()));

    // The log has to be flushed before the file and the table are read, or late lines would be
    // missed. After that the connection is taken out of the log, before the fixture closes the
    // database.
    ASSERT_TRUE(FlushLog());
    ClearLogDatabase(&Db.Connection());

    QFile file(LogFileName());
    ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << LogFileName().toStdString();
    const QString fileText = QString::fromUtf8(file.readAll());
    QStringList tableLines;
    TDbQuery q(Db.Connection(), QStringLiteral("SELECT tresc FROM dziennik ORDER BY id"));
    q.Open();
    for (; !q.Eof(); q.Next())
        tableLines << q.Field(0).AsString();
    const QString tableText = tableLines.join(u'\n');

    // The file and the table must pass the same checks. The lines that have to be there matter as
    // much as those that must not: an empty log would pass the checks for codes and addresses
    // without proving anything.
    for (const QString& text : {fileText, tableText}) {
        for (const QString& code : codes)
            EXPECT_FALSE(text.contains(code)) << code.toStdString();
        EXPECT_FALSE(text.contains(JanEmail));
        EXPECT_TRUE(text.contains(QStringLiteral(
            "Reset hasła: wysłano kod użytkownikowi jan na adres j***@firma.pl (nadawca program@firma.pl).")));
        EXPECT_TRUE(text.contains(QStringLiteral("Reset hasła użytkownika jan: błędny kod (próba 1 z 5).")));
        EXPECT_TRUE(text.contains(QStringLiteral("Użytkownik jan ustawił nowe hasło kodem wysłanym e-mailem.")));
    }
}

} // namespace
