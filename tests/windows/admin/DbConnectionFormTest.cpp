/*
 * Exercises the window that edits the program's list of database connections, together with the
 * file it is stored in. Edits live in the window until Save checks them and writes the file, so
 * the tests read the file back, or compare its bytes, to see what was really stored. Connection
 * tests and database creation run in the background: the call says whether the work started, and
 * the outcome is read after waiting. Other tests follow an unreadable file as it is moved aside,
 * and the closing of the window while a test is running.
 */
#include "AdminWindowTestSupport.h"
#include "base/Clock.h"
#include "core/FileEncryption.h"
#include "core/admin/DbConnectionFileGuard.h"
#include "core/db/DbConnectionConfig.h"
#include "support/TestSupport.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppModal.h"
#include "windows/admin/AdminBackground.h"
#include "windows/admin/DbConnectionForm.h"

#include "ui/framework/AppScale.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

using namespace vendaro;
using namespace vendaro::test;
using namespace vendaro::test::adminwin;

namespace {

class DbConnectionFormTest : public TAdminWindowTest {};

// Reads through the configuration class and not through the window, so a check on the result is
// independent of what the window still holds in memory.
TDbConnectionConfig ReadConfig(const QString& file)
{
    TDbConnectionConfig config;
    config.LoadFromFile(file);
    return config;
}

// Prepares a connection file before a window opens it. Without defaultName an empty name is set as
// the default.
void WriteConfig(const QString& file, const std::vector<TDbConnectionParams>& items, const QString& defaultName = {})
{
    TDbConnectionConfig config;
    for (const TDbConnectionParams& p : items)
        config.AddOrUpdate(p);
    config.SetDefaultName(defaultName);
    config.SaveToFile(file);
}

// Raw content for proving that a file was left alone or kept byte for byte; an empty array when
// the file cannot be opened.
QByteArray ReadBytes(const QString& file)
{
    QFile f(file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Returns void because ASSERT_TRUE leaves the function with a plain return. Truncating matters
// when the new content is shorter, so that no tail of the old one remains.
void WriteBytes(const QString& file, const QByteArray& bytes)
{
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

// Testing, creating a database and loading the list of databases each have their own flag. Waiting
// for all three keeps a late result from changing the status in the middle of the checks.
bool WaitIdle(TfrmDbConnection& form)
{
    return WaitFor([&] { return !form.IsTesting() && !form.IsCreatingDatabase() && !form.IsLoadingDatabases(); });
}

// A new user: no file yet. The window proposes the program's own SQLite
// database and one "Zapisz" makes it the saved default.
TEST_F(DbConnectionFormTest, FirstStartProposesTheProgramsSqliteDatabase)
{
    TTempDir dir;
    const QString file = dir.File(QStringLiteral("Vendaro_Polaczenia.dat"));
    const QString expected = QDir(DataFolderForTests()).filePath(QStringLiteral("Vendaro.db"));
    // Set by the runner; shows that the window was opened and the checks inside it were carried
    // out.
    bool seen = false;
    // Execute hands its window to this runner instead of a modal loop, so the runner shows the
    // window, checks the proposal and saves.
    TAppModalRunnerScope runner([&](QDialog& dialog) {
        auto& form = dynamic_cast<TfrmDbConnection&>(dialog);
        form.show();
        seen = true;
        EXPECT_EQ(form.ConnectionCount(), 1);
        const TDbConnectionParams p = form.Connections(0);
        EXPECT_EQ(p.Name, QStringLiteral("Vendaro"));
        EXPECT_EQ(p.Provider, QStringLiteral("SQLite"));
        EXPECT_EQ(p.Database, expected);
        EXPECT_EQ(form.DefaultIndex(), 0);
        EXPECT_EQ(form.SelectedIndex(), 0);
        EXPECT_FALSE(form.StatusIsError());
        EXPECT_EQ(form.StatusText(),
                  QStringLiteral("Proponowane połączenie z bazą programu w pliku ") + expected
                      + QStringLiteral(" - kliknij „Zapisz”, a program zaproponuje utworzenie bazy przy pierwszym połączeniu."));
        EXPECT_EQ(form.lblFile->text(), QStringLiteral("Plik: Vendaro_Polaczenia.dat"));
        EXPECT_EQ(form.lblDefault->text(), QStringLiteral("Domyślne: Vendaro"));
        EXPECT_FALSE(QFileInfo::exists(file)) << "nothing is written before Save";
        // A file kind has no server, port or sign-in, and no server tools.
        EXPECT_FALSE(form.cbServer->isEnabled());
        // The fields that do not apply stay visible but disabled, while the server-only button and
        // check box below are hidden.
        EXPECT_FALSE(form.edUser->isEnabled());
        EXPECT_TRUE(form.btnCreateDatabase->isHidden());
        EXPECT_TRUE(form.cbWindowsAuth->isHidden());
        EXPECT_FALSE(form.btnBrowseDatabase->isHidden());
        // Saving also ends the dialog, and its result is what makes Execute return true.
        form.btnSave->click();
        return form.result();
    });
    EXPECT_TRUE(TfrmDbConnection::Execute(file));
    ASSERT_TRUE(seen);
    // The proposal was only in the window until now; the file itself must hold the connection and
    // its name as the default.
    const TDbConnectionConfig saved = ReadConfig(file);
    ASSERT_EQ(saved.Count(), 1);
    EXPECT_EQ(saved.DefaultName(), QStringLiteral("Vendaro"));
    EXPECT_EQ(saved.GetItem(0).Provider, QStringLiteral("SQLite"));
    EXPECT_EQ(saved.GetItem(0).Database, expected);
}

// Leaving with "Anuluj" must not touch the file, even with a change pending.
TEST_F(DbConnectionFormTest, CancelWritesNothing)
{
    TTempDir dir;
    const QString file = dir.File(QStringLiteral("p.dat"));
    WriteConfig(file, {SqliteParams(dir.File(QStringLiteral("a.db")), QStringLiteral("A"))});
    const QByteArray before = ReadBytes(file);
    TAppModalRunnerScope runner([&](QDialog& dialog) {
        auto& form = dynamic_cast<TfrmDbConnection&>(dialog);
        form.show();
        // Gives the window an unsaved change; without one, the test could not tell a cancel from a
        // save of the same list.
        form.AddConnection();
        form.btnCancel->click();
        return form.result();
    });
    EXPECT_FALSE(TfrmDbConnection::Execute(file));
    // Comparing bytes is stricter than comparing connections: a rewrite of the same list with
    // other bytes would be noticed too.
    EXPECT_EQ(ReadBytes(file), before);
}

// Add, test, choose the default and delete, on a real SQLite file.
TEST_F(DbConnectionFormTest, ConnectionsAreAddedTestedMadeDefaultAndDeleted)
{
    TTempDir dir;
    const QString file = dir.File(QStringLiteral("Vendaro_Polaczenia.dat"));
    const QString database = dir.File(QStringLiteral("firma.db"));
    MakeCompanyDatabase(database, 3);

    TfrmDbConnection form;
    // The file does not exist, and loading alone leaves the list empty: the proposal of a first
    // start is a separate step, not part of LoadFromFile.
    form.LoadFromFile(file);
    form.show();
    EXPECT_EQ(form.ConnectionCount(), 0);
    EXPECT_EQ(form.lblDefault->text(), QStringLiteral("Domyślne: (brak)"));
    EXPECT_FALSE(form.edName->isEnabled());
    EXPECT_EQ(adminui::GridEmptyText(form.grdConnections), QStringLiteral("<Brak danych>"));

    // The new connection is selected at once, so the editors below write into it.
    form.btnAdd->click();
    EXPECT_TRUE(adminui::GridEmptyText(form.grdConnections).isEmpty());
    EXPECT_EQ(form.Connections(0).Name, QStringLiteral("Nowe połączenie"));
    EXPECT_EQ(form.Connections(0).Provider, QStringLiteral("SQL Server"));
    EXPECT_EQ(form.DefaultIndex(), 0) << "the first connection becomes the default";
    form.edName->setText(QStringLiteral("Biuro"));
    // A new connection starts as SQL Server, so the kind is changed before the path of the file is
    // entered.
    form.cbProvider->setCurrentText(QStringLiteral("SQLite"));
    form.cbDatabase->setEditText(database);
    // Edits go straight into the list: the grid and the default label show the new name without a
    // separate confirmation.
    EXPECT_EQ(form.grdConnections->model()->index(0, 1).data().toString(), QStringLiteral("Biuro"));
    EXPECT_EQ(form.lblDefault->text(), QStringLiteral("Domyślne: Biuro"));

    // True only means that the test has started; whether the connection works is known after
    // WaitIdle.
    ASSERT_TRUE(form.TestConnection());
    EXPECT_TRUE(form.IsTesting());
    EXPECT_FALSE(form.btnTest->isEnabled()) << "one test at a time";
    EXPECT_EQ(form.StatusText(), QStringLiteral("Łączenie..."));
    ASSERT_TRUE(WaitIdle(form));
    EXPECT_EQ(form.StatusText(), QStringLiteral("Połączenie \"Biuro\" działa poprawnie."));
    EXPECT_FALSE(form.StatusIsError());

    // Unnamed additions count up; names differing in letter case are equal.
    form.btnAdd->click();
    // The first connection is called "Biuro" by now, so the plain name is free again for the first
    // addition and the second one gets the number 2.
    form.btnAdd->click();
    EXPECT_EQ(form.Connections(1).Name, QStringLiteral("Nowe połączenie"));
    EXPECT_EQ(form.Connections(2).Name, QStringLiteral("Nowe połączenie 2"));
    // Occupies number 2 in capitals, Polish letters included, so the next addition has to go on to
    // 3.
    form.edName->setText(QStringLiteral("NOWE POŁĄCZENIE 2"));
    form.btnAdd->click();
    EXPECT_EQ(form.Connections(3).Name, QStringLiteral("Nowe połączenie 3"));
    EXPECT_EQ(form.DefaultIndex(), 0);

    // A failed test names the reason.
    form.SelectConnection(1);
    // The next two tests share this row, first with a missing folder and then with a missing file
    // in an existing folder.
    form.cbProvider->setCurrentText(QStringLiteral("SQLite"));
    form.cbDatabase->setEditText(dir.File(QStringLiteral("brak/katalogu/x.db")));
    ASSERT_TRUE(form.TestConnection());
    ASSERT_TRUE(WaitIdle(form));
    EXPECT_TRUE(form.StatusText().startsWith(QStringLiteral("Nie udało się połączyć: "))) << form.StatusText().toStdString();
    EXPECT_TRUE(form.StatusIsError());

    // A SQLite file that does not exist is reported, never created.
    form.cbDatabase->setEditText(dir.File(QStringLiteral("nowa.db")));
    ASSERT_TRUE(form.TestConnection());
    ASSERT_TRUE(WaitIdle(form));
    EXPECT_EQ(form.StatusText(), QStringLiteral("Nie udało się połączyć: Nie znaleziono pliku bazy danych ")
                                     + dir.File(QStringLiteral("nowa.db")) + u'.');
    EXPECT_TRUE(form.StatusIsError());
    EXPECT_FALSE(QFileInfo::exists(dir.File(QStringLiteral("nowa.db"))));

    // The default moves with the choice and survives deletions before it.
    form.SelectConnection(2);
    EXPECT_TRUE(form.btnSetDefault->isEnabled());
    form.btnSetDefault->click();
    EXPECT_EQ(form.DefaultIndex(), 2);
    EXPECT_FALSE(form.btnSetDefault->isEnabled());
    // The last column marks the default with "tak".
    EXPECT_EQ(form.grdConnections->model()->index(2, 3).data().toString(), QStringLiteral("tak"));
    form.SelectConnection(0);
    // Removing row 0 moves the others up by one: the default goes from 2 to 1 and is still the
    // same connection, and 4 rows become 3.
    form.btnDelete->click();
    EXPECT_EQ(form.ConnectionCount(), 3);
    EXPECT_EQ(form.DefaultIndex(), 1);
    EXPECT_EQ(form.SelectedIndex(), 0);
    // Deleting the default makes the first remaining one the default.
    form.SelectConnection(1);
    // Row 1 is the default now. With it gone, the index falls to 0, which is the plain "Nowe
    // połączenie".
    form.btnDelete->click();
    EXPECT_EQ(form.DefaultIndex(), 0);
    EXPECT_EQ(form.lblDefault->text(), QStringLiteral("Domyślne: Nowe połączenie"));

    ASSERT_TRUE(form.Save());
    EXPECT_EQ(form.StatusText(), QStringLiteral("Zapisano połączenia: 2."));
    // The deleted connections must be missing from the file as well, and the two that remain keep
    // their order.
    const TDbConnectionConfig saved = ReadConfig(file);
    ASSERT_EQ(saved.Count(), 2);
    EXPECT_EQ(saved.GetItem(0).Name, QStringLiteral("Nowe połączenie"));
    EXPECT_EQ(saved.GetItem(1).Name, QStringLiteral("Nowe połączenie 3"));
    EXPECT_EQ(saved.DefaultName(), QStringLiteral("Nowe połączenie"));

    // Deleting the last connection leaves nothing selected and no default.
    form.SelectConnection(1);
    // Clicked twice without choosing a row in between: after the first deletion the selection
    // moves to the remaining row, which the second one removes.
    form.btnDelete->click();
    form.btnDelete->click();
    EXPECT_EQ(form.ConnectionCount(), 0);
    EXPECT_EQ(form.SelectedIndex(), -1);
    EXPECT_EQ(form.lblDefault->text(), QStringLiteral("Domyślne: (brak)"));
    EXPECT_FALSE(form.edName->isEnabled());
    EXPECT_FALSE(form.btnTest->isEnabled());
    // An empty list is a valid state to save and leaves a file with no connections and no default
    // name.
    ASSERT_TRUE(form.Save());
    EXPECT_EQ(ReadConfig(file).Count(), 0);
    EXPECT_TRUE(ReadConfig(file).DefaultName().isEmpty());
}

// Save checks the whole list before it writes. When something is wrong it returns false, selects
// the connection at fault and leaves the disk as it was.
TEST_F(DbConnectionFormTest, SaveRefusesBadNamesWithTheirMessages)
{
    struct Case {
        QStringList Names;
        QString Provider; // of the last connection
        QString Message;
        // Row counted from 0, while the message counts from 1: "Połączenie nr 2" goes with row 1.
        int Selected;
    };
    // For a repeated name the later one is reported: "Łódź", "a", "ŁÓDŹ" selects row 2. The
    // comparison ignores letter case for Polish letters too. Square brackets are refused in names,
    // and a missing kind is refused even when the name is good.
    const Case cases[] = {
        {{QStringLiteral("Firma"), QStringLiteral("FIRMA")}, QStringLiteral("SQLite"),
         QStringLiteral("Nazwa \"FIRMA\" jest użyta więcej niż raz."), 1},
        {{QStringLiteral("Łódź"), QStringLiteral("a"), QStringLiteral("ŁÓDŹ")}, QStringLiteral("SQLite"),
         QStringLiteral("Nazwa \"ŁÓDŹ\" jest użyta więcej niż raz."), 2},
        {{QStringLiteral("a"), QString()}, QStringLiteral("SQLite"), QStringLiteral("Połączenie nr 2: podaj nazwę."), 1},
        {{QStringLiteral("Firma [2024]")}, QStringLiteral("SQLite"),
         QStringLiteral("Nazwa \"Firma [2024]\" nie może zawierać znaków [ ]."), 0},
        {{QStringLiteral("a"), QStringLiteral("b")}, QString(),
         QStringLiteral("Połączenie \"b\": wybierz typ bazy danych."), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Message.toStdString());
        TTempDir dir;
        const QString file = dir.File(QStringLiteral("p.dat"));
        TfrmDbConnection form;
        form.LoadFromFile(file);
        for (const QString& name : c.Names) {
            form.AddConnection();
            form.edName->setText(name);
            form.cbProvider->setCurrentText(QStringLiteral("SQLite"));
        }
        // The connection added last is still selected here, so clearing the box takes the kind
        // from that one alone.
        if (c.Provider.isEmpty())
            form.cbProvider->setCurrentIndex(-1);
        // Moves away from the last row, so that Save has to find and select the faulty connection
        // by itself.
        form.SelectConnection(0);
        EXPECT_FALSE(form.Save());
        EXPECT_EQ(form.StatusText(), c.Message);
        EXPECT_TRUE(form.StatusIsError());
        EXPECT_EQ(form.SelectedIndex(), c.Selected);
        EXPECT_FALSE(QFileInfo::exists(file));
    }
    // An empty list passes.
    TTempDir dir;
    TfrmDbConnection form;
    form.LoadFromFile(dir.File(QStringLiteral("p.dat")));
    EXPECT_TRUE(form.Save());
}

// A file that cannot be read is moved aside under a dated name before the
// save writes a new one, and the user is told where it went.
TEST_F(DbConnectionFormTest, AnUnreadableFileIsKeptAsideBeforeASave)
{
    // The name of the file moved aside carries this time.
    Clock::SetFixed(QDateTime(QDate(2026, 1, 15), QTime(14, 30, 0)));
    struct Case {
        const char* Kind;
        // Receives the path of a good connection file and makes it unreadable in its own way.
        std::function<void(const QString&)> Spoil;
    };
    // Three ways to fail: damaged content, intact encryption with a different secret, and bytes
    // that are no connection file at all. The last array is given its length of 12 because it
    // contains a zero byte, at which a plain C string would end.
    const Case cases[] = {
        {"damaged", [](const QString& file) {
             QByteArray bytes = ReadBytes(file);
             // XOR with a value other than zero is certain to change the byte, whatever it was.
             bytes[bytes.size() / 2] = char(bytes[bytes.size() / 2] ^ 0x5A);
             WriteBytes(file, bytes);
         }},
        {"another secret", [](const QString& file) {
             TDbConnectionConfig config;
             config.AddOrUpdate(SqliteParams(QStringLiteral("/srv/inna.db"), QStringLiteral("Inna")));
             // This content is complete and correctly encrypted; only the secret is not the
             // program's.
             WriteBytes(file, TFileEncryption::Encrypt(config.ToIniText().toUtf8(), QByteArray("inny sekret")));
         }},
        {"binary", [](const QString& file) { WriteBytes(file, QByteArray("\x01\x02\xFF\xFE\x00 smieci", 12)); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Kind);
        TTempDir dir;
        const QString file = dir.File(QStringLiteral("Vendaro_Polaczenia.dat"));
        WriteConfig(file, {SqliteParams(QStringLiteral("/srv/stara.db"), QStringLiteral("Stara"))});
        c.Spoil(file);
        // Taken before the window opens the file, to be compared with the copy set aside.
        const QByteArray spoiled = ReadBytes(file);

        TfrmDbConnection form;
        form.LoadFromFile(file);
        EXPECT_TRUE(form.FileWasUnreadable());
        EXPECT_TRUE(form.StatusIsError());
        EXPECT_TRUE(form.StatusText().startsWith(QStringLiteral("Nie można odczytać pliku połączeń: ")))
            << form.StatusText().toStdString();
        // Also gives the later save its single connection, "Vendaro", which is looked for in the
        // new file.
        form.AddSuggestedConnection();
        EXPECT_TRUE(form.StatusText().startsWith(QStringLiteral("Nie można odczytać pliku połączeń: ")))
            << "the suggestion does not hide the problem";

        QString told;
        // Saving stops at a warning dialog; the runner confirms it and keeps the text, so that the
        // path named to the user can be checked.
        TAppModalRunnerScope runner([&](QDialog& dialog) {
            auto& app = dynamic_cast<TfrmAppDialog&>(dialog);
            EXPECT_EQ(app.Options().Kind, dkWarning);
            told = app.Options().Message;
            app.Answer(dbOk);
            return app.result();
        });
        ASSERT_TRUE(form.Save()) << form.StatusText().toStdString();
        // The word and the time go between the base name and the extension, so the file keeps its
        // ".dat" ending.
        const QString aside = dir.File(QStringLiteral("Vendaro_Polaczenia_nieczytelny_20260115_143000.dat"));
        EXPECT_EQ(form.SetAsideFileName(), aside);
        EXPECT_EQ(ReadBytes(aside), spoiled) << "the unreadable file is kept byte for byte";
        EXPECT_TRUE(told.contains(aside)) << told.toStdString();
        EXPECT_TRUE(told.startsWith(QStringLiteral("Dotychczasowego pliku połączeń nie można było odczytać (")));
        const TDbConnectionConfig saved = ReadConfig(file);
        ASSERT_EQ(saved.Count(), 1);
        EXPECT_EQ(saved.GetItem(0).Name, QStringLiteral("Vendaro"));

        // The new file reads: a second save replaces it in place.
        told.clear();
        // No warning this time, as there is nothing left to rescue.
        ASSERT_TRUE(form.Save());
        EXPECT_TRUE(told.isEmpty());
        // Exactly the new file and the one set aside: another copy or a leftover from writing
        // would make it three.
        EXPECT_EQ(QDir(dir.Path()).entryList(QDir::Files).size(), 2);
    }
}

// Tests the guard on its own first: what counts as readable, how the name for the moved file is
// chosen and when the move fails. The window's save follows at the end.
TEST_F(DbConnectionFormTest, FileGuardNamesAndRefusals)
{
    TTempDir dir;
    const QString file = dir.File(QStringLiteral("Vendaro_Polaczenia.dat"));
    // Single digits on purpose: 1 March, 8:05:09 must be padded to 20260301_080509, which keeps
    // the names equal in length and in order of time.
    const QDateTime at(QDate(2026, 3, 1), QTime(8, 5, 9));
    QString reason;
    EXPECT_TRUE(TDbConnectionFileGuard::CanRead(file, reason)) << "a missing file is no problem";
    WriteBytes(file, QByteArray("[Ogolne]\r\nDomyslne=\r\n"));
    EXPECT_TRUE(TDbConnectionFileGuard::CanRead(file, reason)) << "plain INI of an earlier version reads";
    // The length is given because the text contains zero bytes between its letters.
    WriteBytes(file, QByteArray("\xFF\xFE[\0O\0]\0", 8));
    EXPECT_TRUE(TDbConnectionFileGuard::CanRead(file, reason)) << "UTF-16 text reads";

    EXPECT_EQ(TDbConnectionFileGuard::AsideFileName(file, at),
              dir.File(QStringLiteral("Vendaro_Polaczenia_nieczytelny_20260301_080509.dat")));
    // Occupies the plain name, so the guard has to go on to the one ending in "_2" instead of
    // overwriting a file set aside earlier.
    WriteBytes(dir.File(QStringLiteral("Vendaro_Polaczenia_nieczytelny_20260301_080509.dat")), "x");
    EXPECT_EQ(TDbConnectionFileGuard::AsideFileName(file, at),
              dir.File(QStringLiteral("Vendaro_Polaczenia_nieczytelny_20260301_080509_2.dat")));
    // Returns the name it really used, the same one AsideFileName foretold.
    EXPECT_EQ(TDbConnectionFileGuard::SetAside(file, at),
              dir.File(QStringLiteral("Vendaro_Polaczenia_nieczytelny_20260301_080509_2.dat")));
    EXPECT_FALSE(QFileInfo::exists(file));
    // The file has just been moved, so there is nothing to set aside: the guard throws instead of
    // returning a name.
    EXPECT_THROW(TDbConnectionFileGuard::SetAside(file, at), EDbConnectionConfig);

    // A folder in place of the file is not moved; the save reports it.
    QDir().mkpath(file);
    // A folder is not reported as unreadable, so the window does not try to move it and the save
    // fails at the writing.
    EXPECT_TRUE(TDbConnectionFileGuard::CanRead(file, reason));
    TfrmDbConnection form;
    form.LoadFromFile(file);
    form.AddConnection();
    // Save refuses a connection without a usable name and kind before it writes; with SQLite
    // chosen, the attempt gets as far as the file.
    form.cbProvider->setCurrentText(QStringLiteral("SQLite"));
    EXPECT_FALSE(form.Save());
    EXPECT_TRUE(form.StatusText().startsWith(QStringLiteral("Nie można zapisać pliku połączeń: ")))
        << form.StatusText().toStdString();
    EXPECT_TRUE(QFileInfo(file).isDir());
}

// Opening and saving must not change a connection of a kind the user could not choose here.
TEST_F(DbConnectionFormTest, AKindTheProgramDoesNotOfferIsKeptAsItIs)
{
    TTempDir dir;
    const QString file = dir.File(QStringLiteral("p.dat"));
    TDbConnectionParams pg;
    pg.Name = QStringLiteral("Stary");
    pg.Provider = QStringLiteral("PostgreSQL");
    pg.Server = QStringLiteral("db.firma.lan");
    pg.Port = 5432;
    pg.Database = QStringLiteral("ksiegi");
    pg.UserName = QStringLiteral("jan");
    pg.Password = QStringLiteral("tajne");
    pg.SpecificOptions = QStringLiteral("UseUnicode=True");
    WriteConfig(file, {pg}, QStringLiteral("Stary"));
    // The expected value is what the file gives back and not pg itself, so the comparison after
    // the save measures the window alone. The provider is compared with pg separately at the end.
    const TDbConnectionParams read = ReadConfig(file).GetItem(0);

    TfrmDbConnection form;
    form.LoadFromFile(file);
    EXPECT_EQ(form.cbProvider->currentText(), QStringLiteral("PostgreSQL"));
    // SQL Server, SQLite and SQL Server Compact, and the kind found in the file, which is added so
    // that it can be shown.
    EXPECT_EQ(form.cbProvider->count(), 4);
    EXPECT_EQ(form.sePort->value(), 5432);
    EXPECT_EQ(form.edPassword->echoMode(), QLineEdit::Password);
    form.cbShowPassword->setChecked(true);
    EXPECT_EQ(form.edPassword->echoMode(), QLineEdit::Normal);
    ASSERT_TRUE(form.Save());
    const TDbConnectionConfig saved = ReadConfig(file);
    ASSERT_EQ(saved.Count(), 1);
    EXPECT_EQ(saved.GetItem(0), read);
    EXPECT_EQ(read.Provider, pg.Provider);
    EXPECT_EQ(saved.DefaultName(), QStringLiteral("Stary"));
}

// Choosing this kind is allowed, using it is not: the explanation appears with the choice, and a
// test is refused at once, with no background work to wait for.
TEST_F(DbConnectionFormTest, SqlServerCompactSaysPlainlyThatItIsNotHere)
{
    TTempDir dir;
    TfrmDbConnection form;
    form.LoadFromFile(dir.File(QStringLiteral("p.dat")));
    form.AddConnection();
    form.cbProvider->setCurrentText(QStringLiteral("SQL Server Compact"));
    const QString notHere = QStringLiteral("SQL Server Compact 4.0 działa tylko w systemie Windows - na tym komputerze "
                                           "baza SQL Server Compact nie jest dostępna.");
    EXPECT_EQ(form.StatusText(), notHere);
    EXPECT_FALSE(form.TestConnection());
    EXPECT_EQ(form.StatusText(), QStringLiteral("Nie udało się połączyć: ") + notHere);
    // The kind is still offered and saved.
    EXPECT_TRUE(form.Save());
}

// SQL Server on a server in memory: the database is created once, then found.
TEST_F(DbConnectionFormTest, CreateDatabaseOnSqlServer)
{
    // Created before the window, so it is still there while the window is being destroyed.
    TMemoryServer server;
    TTempDir dir;
    TfrmDbConnection form;
    form.LoadFromFile(dir.File(QStringLiteral("p.dat")));
    form.AddConnection();
    EXPECT_FALSE(form.btnCreateDatabase->isHidden());
    EXPECT_FALSE(form.cbWindowsAuth->isHidden());
    EXPECT_EQ(form.btnCreateDatabase->toolTip(),
              QStringLiteral("Utwórz bazę danych programu (Vendaro) na serwerze SQL Server"));
    // Refused at once, because no server has been entered yet.
    EXPECT_FALSE(form.CreateDatabase());
    EXPECT_EQ(form.StatusText(), QStringLiteral("Podaj serwer, na którym ma powstać baza danych."));

    form.cbServer->setEditText(QStringLiteral("127.0.0.1"));
    // The call returns once the work has started, so the status still speaks of creating; the
    // result and the chosen database follow after the wait.
    ASSERT_TRUE(form.CreateDatabase());
    EXPECT_EQ(form.StatusText(), QStringLiteral("Tworzenie bazy Vendaro na serwerze 127.0.0.1..."));
    ASSERT_TRUE(WaitIdle(form));
    EXPECT_EQ(form.StatusText(), QStringLiteral("Utworzono bazę Vendaro (sortowanie Polish_CI_AS). Tabele program "
                                                "utworzy przy pierwszym połączeniu."));
    EXPECT_TRUE(server.Has(QStringLiteral("Vendaro")));
    EXPECT_EQ(form.Connections(0).Database, QStringLiteral("Vendaro"));

    // Emptied so that the second run has to fill in the name itself; otherwise the value left by
    // the first run would satisfy the check.
    form.cbDatabase->setEditText(QString());
    ASSERT_TRUE(form.CreateDatabase());
    ASSERT_TRUE(WaitIdle(form));
    EXPECT_EQ(form.StatusText(),
              QStringLiteral("Baza Vendaro już istnieje na serwerze 127.0.0.1 - wybrano ją w połączeniu."));
    EXPECT_EQ(form.Connections(0).Database, QStringLiteral("Vendaro"));
    // Still one statement after two runs: the second found the database and did not try to create
    // it.
    EXPECT_EQ(server.Statements().filter(QStringLiteral("CREATE DATABASE")).size(), 1);

    // Another kind cannot create a server database.
    form.cbProvider->setCurrentText(QStringLiteral("SQLite"));
    EXPECT_TRUE(form.btnCreateDatabase->isHidden());
    // Hiding the button is not enough, so the method checks the kind itself and refuses a direct
    // call.
    EXPECT_FALSE(form.CreateDatabase());
    EXPECT_EQ(form.StatusText(),
              QStringLiteral("Wybierz połączenie z typem bazy SQL Server, aby utworzyć bazę danych."));
}

// Nothing reaches a closed window: the late result only lowers the count.
TEST_F(DbConnectionFormTest, AResultAfterTheWindowClosedIsDropped)
{
    TTempDir dir;
    const QString database = dir.File(QStringLiteral("firma.db"));
    MakeCompanyDatabase(database, 1);
    // The count is shared by all windows, so the test compares with the value found here and does
    // not assume zero.
    const int before = TfrmDbConnection::ActiveBackgroundTasks();
    {
        TfrmDbConnection form;
        form.LoadFromFile(dir.File(QStringLiteral("p.dat")));
        form.AddConnection();
        form.cbProvider->setCurrentText(QStringLiteral("SQLite"));
        form.cbDatabase->setEditText(database);
        // The block ends right after this, destroying the window while its test is still counted
        // as running.
        ASSERT_TRUE(form.TestConnection());
        EXPECT_EQ(TfrmDbConnection::ActiveBackgroundTasks(), before + 1);
    }
    // The count can only come back down when the finished task is dealt with, although its window
    // no longer exists.
    EXPECT_TRUE(WaitFor([&] { return TfrmDbConnection::ActiveBackgroundTasks() == before; }));
}

TEST_F(DbConnectionFormTest, WindowSizeIsChosenAtOnce)
{
    TTempDir dir;
    TfrmDbConnection form;
    form.LoadFromFile(dir.File(QStringLiteral("p.dat")));
    ASSERT_EQ(form.cbScale->count(), 3);
    EXPECT_EQ(form.cbScale->currentText(), QStringLiteral("100%"));
    // The second entry stands for 125%. The scale changes with the selection itself, without a
    // save.
    form.cbScale->setCurrentIndex(1);
    EXPECT_EQ(form.StatusText(), QStringLiteral("Wielkość okien: 125%."));
    EXPECT_EQ(WindowScale(), 125);
}

TEST_F(DbConnectionFormTest, Snapshot)
{
    TTempDir dir;
    const QString file = dir.File(QStringLiteral("Vendaro_Polaczenia.dat"));
    TDbConnectionParams server;
    server.Name = QStringLiteral("Biuro rachunkowe");
    server.Provider = QStringLiteral("SQL Server");
    server.Server = QStringLiteral("serwer\\SQLEXPRESS");
    server.Database = QStringLiteral("Vendaro");
    server.UserName = QStringLiteral("ksiegowa");
    server.Password = QStringLiteral("haslo");
    // Three connections, two SQLite and one SQL Server, so that the pictures show both sets of
    // fields.
    WriteConfig(file,
                {SqliteParams(QDir(DataFolderForTests()).filePath(QStringLiteral("Vendaro.db")),
                              QStringLiteral("Vendaro")),
                 server, SqliteParams(QStringLiteral("/srv/archiwum/Firma 2024.db"), QStringLiteral("Archiwum 2024"))},
                QStringLiteral("Vendaro"));
    TfrmDbConnection form;
    form.LoadFromFile(file);
    form.show();
    form.SelectConnection(0);
    ASSERT_TRUE(form.TestConnection());
    // Only the end of the test is required, not its success; the picture shows whatever status it
    // left.
    ASSERT_TRUE(WaitIdle(form));
    QApplication::processEvents();
    SaveSnapshot(&form, QStringLiteral("connection-window"));

    form.SelectConnection(1);
    // Clears the status text, so that the second picture does not show a message about the other
    // connection.
    form.lblStatus->setText(QString());
    QApplication::processEvents();
    SaveSnapshot(&form, QStringLiteral("connection-window-sqlserver"));
}

} // namespace
