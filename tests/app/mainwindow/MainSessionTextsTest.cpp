/*
 * Pins the exact Polish texts that the main window shows or logs for a user, a company, a
 * database, a version and a session takeover. Each test builds plain values with MakeUser,
 * MakeAdmin and MakeCompany, passes them to the text functions and compares whole strings, so a
 * changed space or dash fails. Default-constructed TUser and TCompany values stand for nobody
 * logged in and no company chosen. No window or database is opened here.
 */
#include "MainTestSupport.h"

#include "app/mainwindow/MainSessionTexts.h"

#include <QTimeZone>

namespace vendaro::test {

namespace {

// MakeUser copies the login into FullName. The full name is replaced here so that the two differ
// and a text that mixes them up is caught.
TUser Ewa()
{
    TUser user = MakeUser(4, QStringLiteral("ewa"));
    user.FullName = QStringLiteral("Ewa Nowak");
    return user;
}

} // namespace

TEST(TMainSessionTextsTest, PanelsAndWelcomeFollowTheUser)
{
    // Without a user the panel and the welcome still have a text of their own, while the info text
    // is empty.
    const TUser nobody;
    EXPECT_EQ(MainUserPanelText(nobody), QStringLiteral("Nie zalogowano"));
    EXPECT_EQ(MainWelcomeText(nobody), QStringLiteral("Witaj"));
    EXPECT_EQ(MainUserInfoText(nobody), QString());
    EXPECT_EQ(MainUserPanelText(Ewa()), QStringLiteral("Użytkownik: Ewa Nowak (ewa) (użytkownik)"));
    EXPECT_EQ(MainUserPanelText(MakeAdmin()), QStringLiteral("Użytkownik: Administrator (Admin) (administrator)"));
    EXPECT_EQ(MainWelcomeText(Ewa()), QStringLiteral("Witaj, Ewa Nowak (ewa)"));
    EXPECT_EQ(MainUserInfoText(Ewa()), QStringLiteral("Zalogowano jako ewa (użytkownik)."));

    EXPECT_EQ(MainDatabasePanelText(QString()), QStringLiteral("Brak połączenia z bazą danych"));
    EXPECT_EQ(MainDatabasePanelText(QStringLiteral("SQLite: firma.db")), QStringLiteral("Baza danych: SQLite: firma.db"));
    // The empty first argument decides: the info text stays empty although the second one is
    // filled.
    EXPECT_EQ(MainDatabaseInfoText(QString(), QStringLiteral("x")), QString());
    EXPECT_EQ(MainDatabaseInfoText(QStringLiteral("Lokalna"), QStringLiteral("SQLite: firma.db")),
              QStringLiteral("Baza danych: Lokalna - SQLite: firma.db"));
    EXPECT_EQ(MainVersionPanelText(QString()), QStringLiteral("Wersja -"));
    EXPECT_EQ(MainVersionPanelText(QStringLiteral("0.1.0")), QStringLiteral("Wersja 0.1.0"));
}

TEST(TMainSessionTextsTest, CompanyTextsAndCaption)
{
    struct TCase {
        TCompany Company;
        QStringList Status;
        QString Panel;
        QString Header;
        QString Caption;
    };
    // Without a company the status list is ignored. With one, empty status entries are skipped,
    // leaving no doubled dash. The NIP 5260001246 is shown as 526-000-12-46, and the header text
    // stays empty for a company without a NIP. The caption shows the short name and leaves the NIP
    // out.
    const QList<TCase> cases{
        {TCompany(), {"KSeF: x"}, "Nie wybrano firmy", "", "Vendaro - Ewa Nowak (ewa)"},
        {MakeCompany(2, "Alfa"), {}, "Firma: Alfa", "", "Vendaro - Alfa - Ewa Nowak (ewa)"},
        {MakeCompany(2, "Alfa", "5260001246"), {"", "KSeF: token wygasa", "nowe faktury z KSeF: 3"},
         "Firma: Alfa (NIP 526-000-12-46) - KSeF: token wygasa - nowe faktury z KSeF: 3", "Alfa (NIP 526-000-12-46)",
         "Vendaro - Alfa - Ewa Nowak (ewa)"},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(MainCompanyText(c.Company, c.Status), c.Panel);
        EXPECT_EQ(MainHeaderCompanyText(c.Company), c.Header);
        EXPECT_EQ(MainWindowCaption(c.Company, Ewa()), c.Caption);
    }
    EXPECT_EQ(MainWindowCaption(TCompany(), TUser()), QStringLiteral("Vendaro"));
}

TEST(TMainSessionTextsTest, AboutTextHasItsLinesEndedByCrLf)
{
    const QString text = MainAboutText(QString(), Ewa(), TCompany(), QString());
    const QStringList lines = text.split(QStringLiteral("\r\n"));
    // Every line ends with CR LF, the last one too, so seven lines split into eight parts and the
    // eighth is empty. The ASSERT stops the test before the indexes below could run past the list.
    ASSERT_EQ(lines.size(), 8);
    EXPECT_EQ(lines[0], QStringLiteral("Vendaro"));
    EXPECT_EQ(lines[1], QStringLiteral("Wersja: -"));
    EXPECT_EQ(lines[3], QString());
    EXPECT_EQ(lines[4], QStringLiteral("Użytkownik: Ewa Nowak (ewa)"));
    EXPECT_EQ(lines[5], QStringLiteral("Firma: -"));
    EXPECT_EQ(lines[6], QStringLiteral("Baza danych: -"));
    EXPECT_EQ(lines[7], QString());
    // The about text takes the company's full Name, which MakeCompany builds as "Alfa sp. z o.o.",
    // where the window caption takes ShortName.
    EXPECT_TRUE(MainAboutText(QStringLiteral("1.2"), Ewa(), MakeCompany(1, "Alfa"), QStringLiteral("SQLite"))
                    .contains(QStringLiteral("Firma: Alfa sp. z o.o.\r\nBaza danych: SQLite\r\n")));
}

TEST(TMainSessionTextsTest, TakeoverTextsNameWhoWhereAndWhen)
{
    const QString tail = QStringLiteral("\n\nZmiany niezapisane w otwartych oknach nie zostały zapisane; faktury w trakcie "
                                        "edycji zostały zachowane jako niezakończone dokumenty. Program uruchomi się "
                                        "ponownie z oknem logowania.");
    // An empty third field means the user took over their own session from another computer; a
    // filled one names the administrator who ended it. The unset time is harmless here, as this
    // wording shows none.
    TUserSessionInfo self{QStringLiteral("BIURO-2"), QDateTime(), QString()};
    EXPECT_EQ(MainTakeoverMessage(Ewa(), self),
              QStringLiteral("Użytkownik Ewa Nowak (ewa) zalogował się w programie na komputerze BIURO-2, więc ta sesja "
                             "została zakończona.")
                  + tail);
    EXPECT_EQ(MainTakeoverLogText(Ewa(), self),
              QStringLiteral("Wylogowano użytkownika ewa - zalogował się w programie na komputerze BIURO-2."));

    // The start is given in UTC and the message shows local time. The expected text therefore
    // converts it as well, which lets the test pass in every time zone.
    const QDateTime started(QDate(2026, 3, 2), QTime(8, 5), QTimeZone::utc());
    TUserSessionInfo admin{QString(), started, QStringLiteral("Admin")};
    EXPECT_EQ(MainTakeoverMessage(Ewa(), admin),
              QStringLiteral("Administrator Admin wylogował użytkownika Ewa Nowak (ewa) z programu o ")
                  + started.toLocalTime().toString(QStringLiteral("HH:mm")) + QStringLiteral(".") + tail);
    EXPECT_EQ(MainTakeoverLogText(Ewa(), admin),
              QStringLiteral("Wylogowano użytkownika ewa - wylogował go administrator Admin (komputer )."));
}

} // namespace vendaro::test
