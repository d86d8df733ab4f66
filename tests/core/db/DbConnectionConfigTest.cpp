/*
 * Checks the list of saved database connections at three levels: the list in memory, its INI text
 * and the encrypted file. Settings go in through AddOrUpdate, become text in ToIniText and reach
 * the disk through SaveToFile; LoadFromIniText and LoadFromFile take the way back, and whole
 * parameter structs are compared at the end. Names are matched without regard to case, and the
 * default name follows changes to the list. Older plain or unencoded files must still load, while
 * damaged or foreign bytes must raise an error. The file tests work in a temporary folder of their
 * own.
 */
#include "core/AppDataDirectory.h"
#include "core/FileEncryption.h"
#include "core/db/DbConnectionConfig.h"
#include "support/ScopedEnv.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QStringEncoder>
#include <gtest/gtest.h>

using namespace vendaro;
using vendaro::test::TScopedEnv;
using vendaro::test::TTempDir;

namespace {

// The placeholder takes the refused name exactly as given, blanks included.
const QString BadName = QStringLiteral(
    "Nieprawidłowa nazwa połączenia \"%1\". Nazwa nie może być pusta ani zawierać znaków [ ].");

// Makes the parent folders first, so callers can name a path several levels deep. The file is
// closed when the function returns, so its content is on disk before the code under test opens it.
// ASSERT_TRUE needs a function returning void and leaves only this helper, not the calling test.
void WriteFile(const QString& path, const QByteArray& content)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(content);
}

// A file that cannot be opened gives an empty array, the same result as an empty file.
QByteArray ReadFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Turns the expected exception into its message, so a test can compare text in one line. If
// nothing is thrown, the marker text comes back and the comparison fails visibly. Exceptions not
// derived from Exception pass through to the test framework.
template <typename TAction>
QString ErrorOf(TAction action)
{
    try {
        action();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QStringLiteral("(bez błędu)");
}

// The database path is only text made from the name; these tests save and compare it but never
// open it.
TDbConnectionParams Connection(const QString& name, const QString& provider = QStringLiteral("SQLite"))
{
    TDbConnectionParams p;
    p.Name = name;
    p.Provider = provider;
    p.Database = QStringLiteral("/dane/") + name + QStringLiteral(".db");
    return p;
}

TDbConnectionConfig FromIni(const QString& text)
{
    TDbConnectionConfig config;
    config.LoadFromIniText(text);
    return config;
}

TEST(DbConnectionConfigTest, FileNames)
{
    // Folder and extension are dropped, and the program name keeps its own upper and lower case.
    EXPECT_EQ(TDbConnectionConfig::FileNameOf(QStringLiteral("/opt/Vendaro/Vendaro.exe")),
              QStringLiteral("Vendaro_Polaczenia.dat"));
    EXPECT_EQ(TDbConnectionConfig::FileNameOf(QStringLiteral("/opt/vendaro/vendaro")),
              QStringLiteral("vendaro_Polaczenia.dat"));

    TTempDir dir;
    // The program file is never created here: the default path is worked out from the name alone.
    const QString exe = dir.File(QStringLiteral("vendaro"));
    EXPECT_EQ(TDbConnectionConfig::DefaultFileName(exe), dir.File(QStringLiteral("vendaro_Polaczenia.dat")));

    // A file of that form is found beside its program, or else given back.
    const QString file = dir.File(QStringLiteral("Biuro_Polaczenia.dat"));
    EXPECT_EQ(TDbConnectionConfig::LocateFile(file), file);
    WriteFile(file, "x");
    EXPECT_EQ(TDbConnectionConfig::LocateFile(file), file);
    // With nothing before _Polaczenia, or with another form of name, there is no program to look
    // for, so the path comes back unchanged.
    EXPECT_EQ(TDbConnectionConfig::LocateFile(QStringLiteral("_Polaczenia.dat")), QStringLiteral("_Polaczenia.dat"));
    EXPECT_EQ(TDbConnectionConfig::LocateFile(QStringLiteral("inny.ini")), QStringLiteral("inny.ini"));
}

TEST(DbConnectionConfigTest, LocateFileLooksInTheDataFolderOfAnInstalledProgram)
{
    TTempDir dir;
    // Both variables point into the temporary folder: "programs" plays the folder of installed
    // programs and "xdg" the root of the data folders. The lookup therefore does not depend on
    // what the machine really has there.
    TScopedEnv xdg("XDG_DATA_HOME", dir.File(QStringLiteral("xdg")).toUtf8());
    TScopedEnv programFiles("ProgramFiles", dir.File(QStringLiteral("programs")).toUtf8());
    const QString beside = dir.File(QStringLiteral("programs/Vendaro/Vendaro_Polaczenia.dat"));
    const QString common = dir.File(QStringLiteral("xdg/Halvo Software/Vendaro/Vendaro_Polaczenia.dat"));
    WriteFile(beside, "stary");
    EXPECT_EQ(TDbConnectionConfig::LocateFile(beside), beside);
    // The file beside the program is still there, yet the one in the data folder now wins. Until
    // it existed, the old place was used. The contents differ only for the reader; the lookup is
    // judged by the path it returns.
    WriteFile(common, "nowy");
    EXPECT_EQ(TDbConnectionConfig::LocateFile(beside), common);
}

TEST(DbConnectionConfigTest, ListOperations)
{
    // The steps below work on one list and build on each other, so a changed step alters what the
    // later ones expect.
    TDbConnectionConfig config;
    config.AddOrUpdate(Connection(QStringLiteral("Biuro")));
    config.AddOrUpdate(Connection(QStringLiteral("Dom")));
    config.AddOrUpdate(Connection(QStringLiteral("Serwer"), QStringLiteral("SQL Server")));
    EXPECT_EQ(config.DefaultName(), QStringLiteral("Biuro"));  // the first one added

    // The same name in other letters replaces the entry at its place.
    TDbConnectionParams changed = Connection(QStringLiteral("biuro"));
    changed.Database = QStringLiteral("/inne/biuro.db");
    config.AddOrUpdate(changed);
    QStringList names;
    config.GetNames(names);
    // The replaced entry takes the new spelling and keeps position 0, while the default name keeps
    // the spelling it was stored with.
    EXPECT_EQ(names, (QStringList{QStringLiteral("biuro"), QStringLiteral("Dom"), QStringLiteral("Serwer")}));
    EXPECT_EQ(config.DefaultName(), QStringLiteral("Biuro"));
    EXPECT_EQ(config.IndexOf(QStringLiteral("DOM")), 1);
    EXPECT_EQ(config.IndexOf(QStringLiteral("brak")), -1);

    TDbConnectionParams found;
    EXPECT_TRUE(config.GetDefault(found));
    EXPECT_EQ(found.Database, QStringLiteral("/inne/biuro.db"));
    // found still holds the default connection from the call above, so this proves that a failed
    // search resets it to empty parameters.
    EXPECT_FALSE(config.Find(QStringLiteral("brak"), found));
    EXPECT_EQ(found, TDbConnectionParams());
    EXPECT_EQ(config.GetItem(2).Provider, QStringLiteral("SQL Server"));
    // Valid indexes run from 0 to Count() - 1. With three entries, 3 is the first one past the
    // end.
    EXPECT_THROW(config.GetItem(3), EArgumentError);
    EXPECT_THROW(config.GetItem(-1), EArgumentError);

    config.SetDefaultName(QStringLiteral("serwer"));
    EXPECT_EQ(config.DefaultName(), QStringLiteral("Serwer"));  // as the list spells it
    // An unknown name is refused, and the check after it shows that the former default stays in
    // place.
    EXPECT_EQ(ErrorOf([&] { config.SetDefaultName(QStringLiteral("Magazyn")); }),
              QStringLiteral("Połączenie \"Magazyn\" nie istnieje."));
    EXPECT_EQ(config.DefaultName(), QStringLiteral("Serwer"));

    // Deleting the default makes the first remaining one the default.
    config.Delete(QStringLiteral("nieznane"));
    // Deleting a name that is not in the list does nothing and raises no error.
    EXPECT_EQ(config.Count(), 3);
    config.Delete(QStringLiteral("SERWER"));
    EXPECT_EQ(config.DefaultName(), QStringLiteral("biuro"));
    // Removing an entry that is not the default leaves the default alone.
    config.Delete(QStringLiteral("Dom"));
    EXPECT_EQ(config.DefaultName(), QStringLiteral("biuro"));
    // With the last entry gone there is nothing to fall back on, so the default becomes empty.
    config.Delete(QStringLiteral("biuro"));
    EXPECT_EQ(config.DefaultName(), QString());
    EXPECT_EQ(config.Count(), 0);

    config.AddOrUpdate(Connection(QStringLiteral("A")));
    // An empty name is allowed, unlike an unknown one, and leaves a filled list without a default.
    config.SetDefaultName(QString());
    EXPECT_EQ(config.DefaultName(), QString());
    config.Clear();
    EXPECT_EQ(config.Count(), 0);
}

TEST(DbConnectionConfigTest, NamesThatCannotBeSaved)
{
    TDbConnectionConfig config;
    // The name is written into a section header of the form [Connection:name], so a bracket inside
    // it would break the header. A name made only of blanks counts as empty.
    for (const QString& name : {QString(), QStringLiteral("   "), QStringLiteral("a[b"), QStringLiteral("Biuro]")}) {
        EXPECT_EQ(ErrorOf([&] { config.AddOrUpdate(Connection(name)); }), BadName.arg(name));
    }
    EXPECT_EQ(config.Count(), 0);
}

TEST(DbConnectionConfigTest, IniTextAsSaved)
{
    TDbConnectionConfig config;
    TDbConnectionParams p;
    p.Name = QStringLiteral("Biuro");
    p.Provider = QStringLiteral("SQL Server");
    p.Server = QStringLiteral("SERWER\\SQLEXPRESS");
    p.Port = 1433;
    p.Database = QStringLiteral("Księgowość");
    p.UserName = QStringLiteral("sa");
    p.Password = QStringLiteral("tajne=hasło");
    // The line b has no equals sign and =z has no name, so neither can be written as an Option
    // key. In c=x=y only the first equals sign separates, and the rest belongs to the value.
    p.SpecificOptions = QStringLiteral("a=1\r\nb\r\nc=x=y\r\n=z\r\n");
    config.AddOrUpdate(p);
    // The whole text is compared, which fixes the order of the keys, the CR LF line ends and the
    // blank line after each section. The password keeps its own equals sign, because a line is
    // split at the first one.
    EXPECT_EQ(config.ToIniText(), QStringLiteral("[General]\r\n"
                                                 "Default=Biuro\r\n"
                                                 "Format=2\r\n"
                                                 "\r\n"
                                                 "[Connection:Biuro]\r\n"
                                                 "Provider=SQL Server\r\n"
                                                 "Server=SERWER\\SQLEXPRESS\r\n"
                                                 "Port=1433\r\n"
                                                 "Database=Księgowość\r\n"
                                                 "UserName=sa\r\n"
                                                 "Password=tajne=hasło\r\n"
                                                 "WindowsAuthentication=0\r\n"
                                                 "Option.a=1\r\n"
                                                 "Option.c=x=y\r\n"
                                                 "\r\n"));
    // Read back: the option without a name is gone, the others end with CR LF.
    const TDbConnectionConfig back = FromIni(config.ToIniText());
    // The expectation is a copy of p with only the options changed, so every other field must come
    // back untouched.
    TDbConnectionParams expected = p;
    expected.SpecificOptions = QStringLiteral("a=1\r\nc=x=y\r\n");
    EXPECT_EQ(back.GetItem(0), expected);
}

TEST(DbConnectionConfigTest, ReadingIniQuirks)
{
    // A default that names no entry falls back to the first one, and a match in other letters
    // takes the spelling of the list. A repeated section is ignored even if its case differs.
    // Reading accepts the empty name that AddOrUpdate refuses. Keys before the first section and
    // sections of other kinds are skipped.
    const struct {
        const char* What;
        QString Text;
        QStringList Names;
        QString Default;
    } cases[] = {
        {"pusty plik", QString(), {}, QString()},
        {"domyślne nieistniejące", QStringLiteral("[General]\nDefault=Brak\n[Connection:A]\n[Connection:B]\n"),
         {QStringLiteral("A"), QStringLiteral("B")}, QStringLiteral("A")},
        {"domyślne innymi literami", QStringLiteral("[general]\ndefault = b\n[Connection:A]\n[connection:B]\n"),
         {QStringLiteral("A"), QStringLiteral("B")}, QStringLiteral("B")},
        {"powtórzona sekcja", QStringLiteral("[Connection:A]\nServer=1\n[Connection:A]\nServer=2\n[Connection:a]\nServer=3\n"),
         {QStringLiteral("A")}, QStringLiteral("A")},
        {"pusta nazwa", QStringLiteral("[Connection:]\nProvider=SQLite\n"), {QString()}, QString()},
        {"inne sekcje", QStringLiteral("Provider=x\n[Inne]\nA=1\n[Connection:X]\n"), {QStringLiteral("X")}, QStringLiteral("X")},
    };
    for (const auto& c : cases) {
        const TDbConnectionConfig config = FromIni(c.Text);
        QStringList names;
        config.GetNames(names);
        EXPECT_EQ(names, c.Names) << c.What;
        EXPECT_EQ(config.DefaultName(), c.Default) << c.What;
    }
    // Index 3 is the repeated section, so moving rows in the table means changing it here. The
    // first section wins: Server is 1, not 2 or 3.
    EXPECT_EQ(FromIni(cases[3].Text).GetItem(0).Server, QStringLiteral("1"));

    // One text gathers the looser forms a hand-edited file may have: comments, blanks around
    // headers, keys and values, key names in any case, and a line without an equals sign, which is
    // skipped.
    const TDbConnectionConfig config = FromIni(QStringLiteral(
        "; komentarz\r\n"
        "  [Connection:Serwer]  \r\n"
        "PROVIDER = sql server\r\n"
        "  Server =  host  \r\n"
        "Port=0x10\r\n"
        "; Port=5\r\n"
        "Bez znaku równości\r\n"
        "option.Encrypt = yes\r\n"
        "Option.ApplicationName=Vendaro\r\n"
        "\r\n"
        "[Connection:Sql z loginem]\r\nProvider=SQL Server\r\nUserName=sa\r\nPort=abc\r\n"
        "[Connection:SQLite]\r\nProvider=SQLite\r\nWindowsAuthentication=2\r\n"
        "[Connection:Wyłączone]\r\nProvider=SQL Server\r\nWindowsAuthentication=0\r\n"));
    const TDbConnectionParams serwer = config.GetItem(0);
    EXPECT_EQ(serwer.Provider, QStringLiteral("sql server"));
    EXPECT_EQ(serwer.Server, QStringLiteral("host"));
    // 0x10 is read as hexadecimal, giving 16. The Port=5 line is a comment and must not override
    // it.
    EXPECT_EQ(serwer.Port, 16);
    EXPECT_TRUE(serwer.WindowsAuthentication);  // SQL Server without a user name
    // The Option. prefix is recognised in any case and removed, and the blanks around the equals
    // sign go as well.
    EXPECT_EQ(serwer.SpecificOptions, QStringLiteral("Encrypt=yes\r\nApplicationName=Vendaro\r\n"));
    // Without the key, SQL Server uses Windows authentication only when no user name is given, and
    // here there is one. A key that is present decides by itself: 2 counts as yes for SQLite, and
    // 0 as no for SQL Server even without a user.
    EXPECT_FALSE(config.GetItem(1).WindowsAuthentication);
    // A port that is not a number becomes 0 and does not stop the reading.
    EXPECT_EQ(config.GetItem(1).Port, 0);
    EXPECT_TRUE(config.GetItem(2).WindowsAuthentication);
    EXPECT_FALSE(config.GetItem(3).WindowsAuthentication);
    EXPECT_FALSE(FromIni(QStringLiteral("[Connection:X]\nProvider=SQLite\n")).GetItem(0).WindowsAuthentication);
}

// The framework builds a new fixture object for each test, so every test gets its own folder and
// sees no files left by another.
class DbConnectionConfigFileTest : public ::testing::Test {
protected:
    TTempDir FDir;
};

TEST_F(DbConnectionConfigFileTest, SavesEncryptedAndLoadsBack)
{
    // Neither folder in this path exists yet, so SaveToFile has to create both.
    const QString file = FDir.File(QStringLiteral("nowy/katalog/vendaro_Polaczenia.dat"));
    TDbConnectionConfig config;
    TDbConnectionParams p = Connection(QStringLiteral("Biuro"), QStringLiteral("SQL Server"));
    p.UserName = QStringLiteral("księgowa");
    p.Password = QStringLiteral("Bardzo-Tajne-Hasło");
    config.AddOrUpdate(p);
    config.AddOrUpdate(Connection(QStringLiteral("Lokalna")));
    config.SetDefaultName(QStringLiteral("Lokalna"));
    config.SaveToFile(file);

    const QByteArray bytes = ReadFile(file);
    EXPECT_TRUE(TFileEncryption::IsEncrypted(bytes));
    // Only the ASCII start of the password is searched for, so the check does not depend on how
    // the Polish letter is encoded.
    EXPECT_FALSE(bytes.contains("Bardzo"));
    // Hidden files are listed too, so a temporary file left behind by the save would show up here.
    EXPECT_EQ(QDir(QFileInfo(file).path()).entryList(QDir::Files | QDir::Hidden),
              QStringList{QStringLiteral("vendaro_Polaczenia.dat")});
    EXPECT_EQ(TFileEncryption::Decrypt(bytes), config.ToIniText().toUtf8());  // UTF-8 without a mark

    TDbConnectionConfig loaded;
    // This entry must vanish, because loading replaces the list and does not merge into it.
    loaded.AddOrUpdate(Connection(QStringLiteral("zniknie")));
    loaded.LoadFromFile(file);
    EXPECT_EQ(loaded.Count(), 2);
    EXPECT_EQ(loaded.DefaultName(), QStringLiteral("Lokalna"));
    // Choosing another default did not reorder the list: the first entry is still the one added
    // first, with password and user name intact.
    EXPECT_EQ(loaded.GetItem(0), p);

    // A missing file is an empty list.
    loaded.LoadFromFile(FDir.File(QStringLiteral("brak.dat")));
    EXPECT_EQ(loaded.Count(), 0);
    EXPECT_EQ(loaded.DefaultName(), QString());
}

TEST_F(DbConnectionConfigFileTest, PlainFilesOfEarlierVersionsAreReadAndSavedEncrypted)
{
    // The ę in the path makes a wrongly detected encoding visible, because plain ASCII would read
    // the same in several of them.
    const QString ini = QStringLiteral("[General]\r\nDefault=Stara\r\n\r\n[Connection:Stara]\r\nProvider=SQLite\r\n"
                                       "Database=C:\\Dane\\księgi.db\r\n");
    const QString utf8 = FDir.File(QStringLiteral("utf8.dat"));
    const QString utf8Bom = FDir.File(QStringLiteral("utf8bom.dat"));
    const QString utf16 = FDir.File(QStringLiteral("utf16.dat"));
    const QString utf16be = FDir.File(QStringLiteral("utf16be.dat"));
    // This variant has no byte order mark, so it must be recognised without one.
    WriteFile(utf8, ini.toUtf8());
    WriteFile(utf8Bom, "\xEF\xBB\xBF" + ini.toUtf8());
    // With WriteBom the encoder puts the byte order mark before the first text it converts, so
    // each encoder is used for just one file.
    QStringEncoder le(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom);
    WriteFile(utf16, le(ini));
    QStringEncoder be(QStringEncoder::Utf16BE, QStringEncoder::Flag::WriteBom);
    WriteFile(utf16be, be(ini));
    for (const QString& file : {utf8, utf8Bom, utf16, utf16be}) {
        TDbConnectionConfig config;
        config.LoadFromFile(file);
        // Stops the test here if nothing was loaded, since GetItem(0) on an empty list would throw
        // and hide which file failed.
        ASSERT_EQ(config.Count(), 1) << file.toStdString();
        EXPECT_EQ(config.DefaultName(), QStringLiteral("Stara"));
        EXPECT_EQ(config.GetItem(0).Database, QStringLiteral("C:\\Dane\\księgi.db"));
    }
    // Loading a plain file and saving it to the same path is enough to turn it into an encrypted
    // one.
    TDbConnectionConfig config;
    config.LoadFromFile(utf16);
    config.SaveToFile(utf16);
    EXPECT_TRUE(TFileEncryption::IsEncrypted(ReadFile(utf16)));
}

TEST_F(DbConnectionConfigFileTest, FailuresOfTheFile)
{
    TDbConnectionConfig config;
    config.AddOrUpdate(Connection(QStringLiteral("A")));

    // A damaged container.
    const QString damaged = FDir.File(QStringLiteral("uszkodzony.dat"));
    QByteArray bytes = TFileEncryption::Encrypt("[General]\r\n");
    // XOR with a nonzero value always changes the byte, so the container differs from a valid one
    // in exactly one bit.
    bytes[bytes.size() - 1] = char(bytes[bytes.size() - 1] ^ 0x20);
    WriteFile(damaged, bytes);
    EXPECT_EQ(ErrorOf([&] { config.LoadFromFile(damaged); }),
              QStringLiteral("Nie można odszyfrować danych: plik jest uszkodzony, został zmodyfikowany lub klucz jest "
                             "nieprawidłowy."));

    // The entry is added again so that the saves below have something to write, whatever the
    // failed load left in the list.
    config.AddOrUpdate(Connection(QStringLiteral("A")));
    // The folder cannot be made: a file stands where it should be.
    WriteFile(FDir.File(QStringLiteral("plik")), "x");
    // The message names the folder that could not be made, not the file that was to be saved.
    EXPECT_EQ(ErrorOf([&] { config.SaveToFile(FDir.File(QStringLiteral("plik/pod/a.dat"))); }),
              QStringLiteral("Nie można utworzyć katalogu \"%1\".").arg(FDir.File(QStringLiteral("plik/pod"))));

    // The target cannot be replaced: a folder stands where the file should be.
    const QString target = FDir.File(QStringLiteral("cel/a.dat"));
    // Creates a folder at the very path of the file, so the parent folder is fine and only the
    // final replacement can fail.
    QDir().mkpath(target);
    // Only the start is compared, because the reason after the colon is not fixed by this test.
    EXPECT_TRUE(ErrorOf([&] { config.SaveToFile(target); })
                    .startsWith(QStringLiteral("Nie można zapisać pliku \"%1\": ").arg(target)));
    // After the failed save only the blocking folder may remain; a leftover temporary file, even a
    // hidden one, would lengthen the list.
    EXPECT_EQ(QDir(FDir.File(QStringLiteral("cel"))).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden),
              QStringList{QStringLiteral("a.dat")});
}

} // namespace

// ---- hostile values and files -----------------------------------------------------------

// Every value comes back byte for byte through a real file, however it is
// made: blanks at the ends, line breaks with text that would be a section of
// its own, percent signs, comment and section characters.
TEST_F(DbConnectionConfigFileTest, EveryValueComesBackExactly)
{
    // Written raw, the line breaks in this password would end its line and start a section with
    // its own provider and database.
    const QString attack = QStringLiteral("x\r\n[Connection:Atak]\r\nProvider=SQLite\r\nDatabase=/tmp/atak.db");
    // The values are set by position: name, provider, server, port, database, user, password,
    // options, Windows authentication. A field added in the middle of TDbConnectionParams would
    // shift them. The blanks around Encrypt in the last row must survive, although the same blanks
    // in a hand-written file are trimmed.
    const struct {
        const char* What;
        TDbConnectionParams Params;
    } cases[] = {
        {"hasło z odstępami", {QStringLiteral("A"), QStringLiteral("SQL Server"), QStringLiteral("srv"), 1433,
                               QStringLiteral("Firma"), QStringLiteral("sa"), QStringLiteral("  tajne  "), {}, false}},
        {"hasło z końcem wiersza", {QStringLiteral("B"), QStringLiteral("SQL Server"), QStringLiteral("srv"), 0,
                                    QStringLiteral("Firma"), QStringLiteral("sa"), attack, {}, false}},
        {"nazwa z odstępami", {QStringLiteral("  Biuro 2  "), QStringLiteral("SQLite"), {}, 0,
                               QStringLiteral("/dane/firma.db"), {}, {}, {}, false}},
        {"ścieżka z odstępem na końcu", {QStringLiteral("C"), QStringLiteral("SQLite"), {}, 0,
                                         QStringLiteral(" /dane/moja firma.db "), {}, {}, {}, false}},
        {"znaki specjalne", {QStringLiteral("D%20;x"), QStringLiteral("SQLite"), {}, 0,
                             QStringLiteral("/dane/100%25=%.db"), QStringLiteral(";sa"), QStringLiteral("[a]=b\t%0D%"),
                             {}, false}},
        {"odstępy Unicode i znaki sterujące", {QStringLiteral("E"), QStringLiteral("SQL Server"), QStringLiteral("srv"), 0,
                                               QStringLiteral("Firma"), QStringLiteral("\u00A0ża\u2003"),
                                               QStringLiteral("\t\x01hasło\x7F\u3000"), {}, false}},
        {"opcje", {QStringLiteral("F"), QStringLiteral("SQL Server"), QStringLiteral("srv"), 0, QStringLiteral("Firma"),
                   {}, {}, QStringLiteral(" Encrypt = yes \r\nApp%Name=%41 \r\n"), true}},
    };
    // All rows go into one list, so a value that spilled out of its section would also disturb the
    // count or a neighbour.
    TDbConnectionConfig config;
    for (const auto& c : cases)
        config.AddOrUpdate(c.Params);
    // The default name is stored as a value of its own, so its outer blanks must survive there as
    // well as in the section header.
    config.SetDefaultName(QStringLiteral("  Biuro 2  "));
    const QString file = FDir.File(QStringLiteral("vendaro_Polaczenia.dat"));
    config.SaveToFile(file);

    TDbConnectionConfig loaded;
    loaded.LoadFromFile(file);
    // The loop below uses one index for both the list and the table, so the counts must agree
    // before it starts.
    ASSERT_EQ(loaded.Count(), int(std::size(cases)));
    for (int i = 0; i < loaded.Count(); ++i)
        EXPECT_EQ(loaded.GetItem(i), cases[i].Params) << cases[i].What;
    EXPECT_EQ(loaded.DefaultName(), QStringLiteral("  Biuro 2  "));
    EXPECT_EQ(loaded.IndexOf(QStringLiteral("Atak")), -1);
    // Nothing a value holds starts a line of its own in the saved text.
    for (const QString& line : config.ToIniText().split(QStringLiteral("\r\n")))
        EXPECT_FALSE(line.startsWith(QStringLiteral("[Connection:Atak"))) << line.toStdString();
}

TEST(DbConnectionConfigTest, NamesWithControlCharactersAreRefused)
{
    // Control characters are refused in names with a message of their own, while passwords and
    // other values may hold them, as the table above shows.
    TDbConnectionConfig config;
    for (const QString& name : {QStringLiteral("Biuro\r\nAtak"), QStringLiteral("a\nb"),
                                QStringLiteral("tab\tulator"), QStringLiteral("nul\x01")}) {
        EXPECT_EQ(ErrorOf([&] { config.AddOrUpdate(Connection(name)); }),
                  QStringLiteral("Nieprawidłowa nazwa połączenia \"%1\". Nazwa nie może zawierać znaków sterujących "
                                 "(np. końca wiersza).")
                      .arg(name));
    }
    // None of the refused names may leave an entry behind.
    EXPECT_EQ(config.Count(), 0);
}

// Files written before values were encoded read as they always did, "%" and
// all, whether plain or encrypted.
TEST_F(DbConnectionConfigFileTest, FilesWrittenBeforeStillRead)
{
    // This text has no Format line, unlike what ToIniText writes, so its percent signs are plain
    // characters. Decoding them would turn ab%41c into abAc and Stara%20firma into a name with a
    // blank, and the lone sign in Firma% would be an incomplete code.
    const QString ini = QStringLiteral("[General]\r\nDefault=Stara%20firma\r\n\r\n[Connection:Stara%20firma]\r\n"
                                       "Provider=SQL Server\r\nServer=srv\r\nUserName=sa\r\nPassword=ab%41c\r\n"
                                       "Database=Firma%\r\nOption.Encrypt=%20yes\r\n");
    const QString plain = FDir.File(QStringLiteral("zwykly.dat"));
    const QString encrypted = FDir.File(QStringLiteral("zaszyfrowany.dat"));
    WriteFile(plain, ini.toUtf8());
    // Encryption does not tell the old form from the new: the same old text must read alike in
    // both wrappings.
    WriteFile(encrypted, TFileEncryption::Encrypt(ini.toUtf8()));
    for (const QString& file : {plain, encrypted}) {
        TDbConnectionConfig config;
        config.LoadFromFile(file);
        ASSERT_EQ(config.Count(), 1);
        const TDbConnectionParams p = config.GetItem(0);
        EXPECT_EQ(p.Name, QStringLiteral("Stara%20firma"));
        EXPECT_EQ(p.Password, QStringLiteral("ab%41c"));
        EXPECT_EQ(p.Database, QStringLiteral("Firma%"));
        // The value keeps %20 as written; only the CR LF is added at the end of the option line.
        EXPECT_EQ(p.SpecificOptions, QStringLiteral("Encrypt=%20yes\r\n"));
        EXPECT_EQ(config.DefaultName(), QStringLiteral("Stara%20firma"));
        // Saved again, it reads back the same.
        config.SaveToFile(file);
        TDbConnectionConfig again;
        again.LoadFromFile(file);
        // The saved file is now in the current format, so the percent signs must be protected
        // there. A password returning as abAc would mean that the save had missed them.
        EXPECT_EQ(again.GetItem(0), p);
    }
}

// Bytes that are no file of the program are never read as an empty list.
TEST_F(DbConnectionConfigFileTest, BytesThatAreNoSettingsFileAreRefused)
{
    QByteArray random(4096, '\0');
    // The formula gives the same bytes on every run, starting with 13, 151, 38, and covers the
    // values 0 to 250, so a failure can be repeated. The largest product stays far below the int
    // limit.
    for (int i = 0; i < random.size(); ++i)
        random[i] = char((i * 7919 + 13) % 251);
    const QString file = FDir.File(QStringLiteral("losowe.dat"));
    WriteFile(file, random);
    TDbConnectionConfig config;
    // An error is needed here because an empty list would look like a valid result, and the next
    // save would then overwrite the file.
    EXPECT_EQ(ErrorOf([&] { config.LoadFromFile(file); }),
              QStringLiteral("Nie można odczytać pliku \"%1\": plik nie jest zaszyfrowanym plikiem połączeń ani "
                             "tekstem ustawień")
                  .arg(file));
    // The refused file must stay on disk byte for byte as it was.
    EXPECT_EQ(ReadFile(file), random);
}
