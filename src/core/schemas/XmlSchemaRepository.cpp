/*
 * Keeps XSD files in the table schemat_xml and finds the one that applies to a structure on a
 * given day. The methods that query the table first run the module's migration, so callers need no
 * separate setup call. Rows are added and their periods changed, but none is deleted here; one
 * file name may have several rows with different content, and the highest id then counts as
 * current. A main file found by date can be expanded into the full set it refers to, with each
 * further file looked up by name.
 */
#include "core/schemas/XmlSchemaRepository.h"
#include "base/Clock.h"
#include "base/Format.h"
#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "core/db/DbParams.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"

#include <QSet>
#include <mutex>

namespace vendaro {

namespace {

const QString kModule = QStringLiteral("Schematy");

constexpr int kMaxFileName = 200;
constexpr int kMaxStructure = 50;
constexpr int kMaxCode = 100;
constexpr int kMaxNamespace = 500;

// Every column except the text of the file. ReadFile looks columns up by name, so their order is
// free, but it needs each one listed here.
const QString kKeyColumns = QStringLiteral(
    "id, nazwa_pliku, struktura, kod, przestrzen_nazw, skrot_sha256, obowiazuje_od, obowiazuje_do, "
    "zmiana_okresu, zrodlo, data_dodania");

QString Columns(bool withContent)
{
    return withContent ? kKeyColumns + QStringLiteral(", tresc") : kKeyColumns;
}

// withContent must match the flag given to Columns for the same query, because the text column is
// selected only when it is true.
TXmlSchemaFile ReadFile(const TDbQuery& q, bool withContent)
{
    TXmlSchemaFile f;
    f.Id = q.FieldByName(u"id").AsInteger();
    f.FileName = q.FieldByName(u"nazwa_pliku").AsString();
    f.Structure = q.FieldByName(u"struktura").AsString();
    f.Code = q.FieldByName(u"kod").AsString();
    f.Namespace = q.FieldByName(u"przestrzen_nazw").AsString();
    f.Sha256 = q.FieldByName(u"skrot_sha256").AsString();
    f.ValidFrom = q.FieldByName(u"obowiazuje_od").AsDate();
    f.ValidTo = q.FieldByName(u"obowiazuje_do").AsDate();
    f.PeriodChanged = q.FieldByName(u"zmiana_okresu").AsDateTime();
    // Any stored number other than that of xssServer is read as the program's own schema.
    f.Source = q.FieldByName(u"zrodlo").AsInteger() == int(xssServer) ? xssServer : xssProgram;
    f.AddedAt = q.FieldByName(u"data_dodania").AsDateTime();
    if (withContent)
        f.Content = q.FieldByName(u"tresc").AsString();
    return f;
}

void CheckLength(const TXmlSchemaFile& f, const QString& value, int maxLength, const QString& what)
{
    if (value.size() > maxLength)
        throw EXmlSchemaError(Format("Schemat %s: %s dłuższy niż %d znaków.", f.FileName, what, maxLength));
}

// Raises EXmlSchemaError at the first rule broken. The length limits are the constants that also
// size the table's columns, so a value that passes here fits when it is written.
void CheckForStore(const TXmlSchemaFile& f)
{
    if (!IsValidXmlSchemaFileName(f.FileName) || f.FileName.size() > kMaxFileName)
        throw EXmlSchemaError(Format("Niedozwolona nazwa pliku schematu: \"%s\".", f.FileName));
    if (f.Content.isEmpty())
        throw EXmlSchemaError(Format("Schemat %s nie ma treści.", f.FileName));
    CheckLength(f, f.Structure.trimmed(), kMaxStructure, QStringLiteral("kod struktury"));
    CheckLength(f, f.Code.trimmed(), kMaxCode, QStringLiteral("kod schematu"));
    CheckLength(f, f.Namespace.trimmed(), kMaxNamespace, QStringLiteral("adres przestrzeni nazw"));
    // Compared only when both ends are set, since an invalid date means an open end. Equal dates
    // pass and describe a period of one day.
    if (f.ValidFrom.isValid() && f.ValidTo.isValid() && f.ValidTo < f.ValidFrom)
        throw EXmlSchemaError(
            Format("Schemat %s: koniec okresu obowiązywania przed jego początkiem.", f.FileName));
}

void CreateSchemaTable(TDbConnection& c)
{
    // An existing table is left as it is, and the index is not attempted again.
    if (TableExists(c, QStringLiteral("schemat_xml")))
        return;
    // Uniqueness covers name and hash together: the same name with new content is a new row, while
    // an exact repeat is rejected.
    c.ExecDirect(QStringLiteral("CREATE TABLE schemat_xml (id ") + SqlIdentityPrimaryKey(c)
                 + QStringLiteral(", nazwa_pliku ") + SqlVarcharType(c, kMaxFileName)
                 + QStringLiteral(" NOT NULL, struktura ") + SqlVarcharType(c, kMaxStructure)
                 + QStringLiteral(", kod ") + SqlVarcharType(c, kMaxCode)
                 + QStringLiteral(", przestrzen_nazw ") + SqlVarcharType(c, kMaxNamespace)
                 + QStringLiteral(", tresc ") + SqlLongTextType(c)
                 + QStringLiteral(" NOT NULL, skrot_sha256 ") + SqlVarcharType(c, 64)
                 + QStringLiteral(" NOT NULL, obowiazuje_od ") + SqlDateTimeType(c)
                 + QStringLiteral(", obowiazuje_do ") + SqlDateTimeType(c)
                 + QStringLiteral(", zmiana_okresu ") + SqlDateTimeType(c)
                 + QStringLiteral(", zrodlo ") + SqlSmallIntType(c)
                 + QStringLiteral(" NOT NULL, data_dodania ") + SqlDateTimeType(c)
                 + QStringLiteral(" NOT NULL, CONSTRAINT uq_schemat_xml_plik_skrot UNIQUE (nazwa_pliku, skrot_sha256))"));
    c.ExecDirect(QStringLiteral("CREATE INDEX ix_schemat_xml_struktura ON schemat_xml (struktura)"));
}

} // namespace

void RegisterXmlSchemaMigrations()
{
    static std::mutex lock;
    // The lock makes the test and the registration one step, so two threads cannot both find the
    // module absent and register it twice.
    std::lock_guard guard(lock);
    TDbMigrator& migrator = TDbMigrator::Global();
    if (migrator.HasModule(kModule))
        return;
    migrator.AddProc(kModule, 1, QStringLiteral("Tabela schematów XSD"), &CreateSchemaTable);
}

TXmlSchemaRepository::TXmlSchemaRepository(TDbConnection* connection) : FConnection(connection)
{
    if (!connection)
        throw EArgumentNilError(QStringLiteral("Baza schematów XSD wymaga połączenia z bazą danych."));
}

void TXmlSchemaRepository::CreateSchema() const
{
    RegisterXmlSchemaMigrations();
    QString error;
    if (!TDbMigrator::Global().MigrateModule(*FConnection, kModule, error))
        throw EXmlSchemaError(error);
}

// Adds the files whose name and content are not yet stored and returns how many were added. One
// bad entry raises before the first insert, so the list is never stored in part because of a
// failed check.
int TXmlSchemaRepository::AddMissing(const TXmlSchemaFiles& files)
{
    CreateSchema();
    // Everything is checked before anything is written.
    TXmlSchemaFiles prepared;
    prepared.reserve(files.size());
    for (TXmlSchemaFile f : files) {
        f.FileName = f.FileName.trimmed();
        CheckForStore(f);
        // Always computed from the content; a hash supplied by the caller is ignored, as the
        // duplicate test depends on it.
        f.Sha256 = XmlSchemaContentHash(f.Content);
        // A namespace taken from the text is cut to the column width instead of raising, unlike
        // one given by the caller, which CheckForStore has already measured.
        if (f.Namespace.trimmed().isEmpty())
            f.Namespace = XmlSchemaTargetNamespace(f.Content).left(kMaxNamespace);
        prepared << f;
    }
    return RunInTransaction(*FConnection, [&] {
        int added = 0;
        // The name is compared without letter case, which the unique constraint alone need not do.
        // The query runs again for each entry, so a repeat within the same list finds the row just
        // inserted and is skipped.
        TDbQuery exists(*FConnection, QStringLiteral("SELECT COUNT(*) FROM schemat_xml WHERE UPPER(nazwa_pliku) = "
                                                     "UPPER(:nazwa_pliku) AND skrot_sha256 = :skrot_sha256"));
        TDbQuery insert(*FConnection,
                        QStringLiteral("INSERT INTO schemat_xml (nazwa_pliku, struktura, kod, przestrzen_nazw, tresc, "
                                       "skrot_sha256, obowiazuje_od, obowiazuje_do, zmiana_okresu, zrodlo, data_dodania) "
                                       "VALUES (:nazwa_pliku, :struktura, :kod, :przestrzen_nazw, :tresc, :skrot_sha256, "
                                       ":obowiazuje_od, :obowiazuje_do, :zmiana_okresu, :zrodlo, :data_dodania)"));
        for (const TXmlSchemaFile& f : std::as_const(prepared)) {
            SetParamTextNotNull(exists, u"nazwa_pliku", f.FileName);
            SetParamTextNotNull(exists, u"skrot_sha256", f.Sha256);
            exists.Open();
            const bool known = exists.Field(0).AsInteger() > 0;
            exists.Close();
            // A known file is left wholly untouched, including its stored period, code and source;
            // periods are changed through SetValidity.
            if (known)
                continue;
            SetParamTextNotNull(insert, u"nazwa_pliku", f.FileName);
            SetParamTextNullIfBlank(insert, u"struktura", f.Structure.trimmed());
            SetParamTextNullIfBlank(insert, u"kod", f.Code.trimmed());
            SetParamTextNullIfBlank(insert, u"przestrzen_nazw", f.Namespace.trimmed());
            SetParamMemoNotNull(insert, u"tresc", f.Content);
            SetParamTextNotNull(insert, u"skrot_sha256", f.Sha256);
            SetParamDate(insert, u"obowiazuje_od", f.ValidFrom);
            SetParamDate(insert, u"obowiazuje_do", f.ValidTo);
            SetParamDate(insert, u"zmiana_okresu", f.PeriodChanged);
            SetParamSmallInt(insert, u"zrodlo", qint16(f.Source));
            SetParamDateNotNull(insert, u"data_dodania", Clock::Now());
            insert.ExecSQL();
            ++added;
        }
        return added;
    });
}

TXmlSchemaFiles TXmlSchemaRepository::GetSchemas() const
{
    CreateSchema();
    TXmlSchemaFiles result;
    TDbQuery q(*FConnection, QStringLiteral("SELECT ") + Columns(true)
                                 + QStringLiteral(" FROM schemat_xml ORDER BY UPPER(nazwa_pliku), nazwa_pliku, id"));
    for (q.Open(); !q.Eof(); q.Next())
        result << ReadFile(q, true);
    return result;
}

// The entries come back with empty Content. Passing one to Resolve would give a set of that file
// alone, because no references could be read from it.
TXmlSchemaFiles TXmlSchemaRepository::GetSchemaKeys() const
{
    CreateSchema();
    TXmlSchemaFiles result;
    TDbQuery q(*FConnection, QStringLiteral("SELECT ") + Columns(false)
                                 + QStringLiteral(" FROM schemat_xml ORDER BY UPPER(nazwa_pliku), nazwa_pliku, id"));
    for (q.Open(); !q.Eof(); q.Next())
        result << ReadFile(q, false);
    return result;
}

// Returns all stored versions of the structure, including older rows of the same file name and
// those whose period is over; choosing between them is left to the caller.
TXmlSchemaFiles TXmlSchemaRepository::GetStructureKeys(const QString& structure) const
{
    CreateSchema();
    TXmlSchemaFiles result;
    TDbQuery q(*FConnection, QStringLiteral("SELECT ") + Columns(false)
                                 + QStringLiteral(" FROM schemat_xml WHERE UPPER(struktura) = UPPER(:struktura) "
                                                  "ORDER BY UPPER(nazwa_pliku), nazwa_pliku, id"));
    SetParamTextNotNull(q, u"struktura", structure.trimmed());
    for (q.Open(); !q.Eof(); q.Next())
        result << ReadFile(q, false);
    return result;
}

bool TXmlSchemaRepository::FindByFileName(const QString& fileName, TXmlSchemaFile& file) const
{
    // Reset before any early return, so a caller that gets false holds an empty entry and not data
    // from an earlier search.
    file = TXmlSchemaFile();
    const QString name = fileName.trimmed();
    if (name.isEmpty())
        return false;
    CreateSchema();
    // Several contents may be stored under one name; sorting by falling id and reading only the
    // first row gives the one added last.
    TDbQuery q(*FConnection, QStringLiteral("SELECT ") + Columns(true)
                                 + QStringLiteral(" FROM schemat_xml WHERE UPPER(nazwa_pliku) = UPPER(:nazwa_pliku) "
                                                  "ORDER BY id DESC"));
    SetParamTextNotNull(q, u"nazwa_pliku", name);
    q.Open();
    if (q.Eof())
        return false;
    file = ReadFile(q, true);
    return true;
}

// Picks the structure's file in force on the day, content included. A blank structure or an
// invalid day gives false without touching the database.
bool TXmlSchemaRepository::FindMain(const QString& structure, const QDate& day, TXmlSchemaFile& file) const
{
    file = TXmlSchemaFile();
    const QString code = structure.trimmed();
    if (code.isEmpty() || !day.isValid())
        return false;
    CreateSchema();
    // Only the newest row of each file name competes: with ids 3 and 7 under one name, row 3 is
    // out even if its period covers the day and that of row 7 does not. Among the rest the latest
    // start wins, so 2024-01-01 beats 2022-01-01, and the higher id settles a tie. The CASE puts
    // open starts last on any database, as databases differ in where they sort NULL.
    TDbQuery q(*FConnection,
               QStringLiteral("SELECT ") + Columns(true)
                   + QStringLiteral(
                       " FROM schemat_xml s WHERE UPPER(s.struktura) = UPPER(:struktura)"
                       " AND (s.obowiazuje_od IS NULL OR s.obowiazuje_od < :nastepny_dzien)"
                       " AND (s.obowiazuje_do IS NULL OR s.obowiazuje_do >= :dzien)"
                       " AND NOT EXISTS (SELECT 1 FROM schemat_xml n WHERE UPPER(n.nazwa_pliku) = UPPER(s.nazwa_pliku)"
                       " AND n.id > s.id)"
                       " ORDER BY CASE WHEN s.obowiazuje_od IS NULL THEN 1 ELSE 0 END, s.obowiazuje_od DESC, s.id DESC"));
    SetParamTextNotNull(q, u"struktura", code);
    SetParamDate(q, u"dzien", day);
    // The columns hold a time as well, so the start is tested against the following midnight: for
    // 31 January, a start at 08:00 that day is before 1 February and still counts.
    SetParamDate(q, u"nastepny_dzien", day.addDays(1));
    q.Open();
    if (q.Eof())
        return false;
    file = ReadFile(q, true);
    return true;
}

TXmlSchemaFiles TXmlSchemaRepository::Resolve(const TXmlSchemaFile& main) const
{
    return ResolveXmlSchemaSet(main, [this](const QString& name, TXmlSchemaFile& f) { return FindByFileName(name, f); });
}

// Overwrites both ends of the period, so a caller changing one must pass the other as well. Also
// stamps the time of the change, and returns false when no row has the id.
bool TXmlSchemaRepository::SetValidity(int id, const QDate& validFrom, const QDate& validTo)
{
    CreateSchema();
    TDbQuery q(*FConnection, QStringLiteral("UPDATE schemat_xml SET obowiazuje_od = :obowiazuje_od, obowiazuje_do = "
                                            ":obowiazuje_do, zmiana_okresu = :zmiana_okresu WHERE id = :id"));
    SetParamDate(q, u"obowiazuje_od", validFrom);
    SetParamDate(q, u"obowiazuje_do", validTo);
    SetParamDateNotNull(q, u"zmiana_okresu", Clock::Now());
    SetParamId(q, u"id", id);
    return q.ExecSQL() > 0;
}

// Collects the main file and everything it refers to, directly or through other files, with the
// main file first. If A refers to B and C, and B refers to C and A, the result is A, B, C: names
// already seen are skipped, which also ends circular references.
TXmlSchemaFiles ResolveXmlSchemaSet(const TXmlSchemaFile& main, const TXmlSchemaLookup& lookup)
{
    TXmlSchemaFiles result{main};
    QSet<QString> seen{main.FileName.toUpper()};
    // result grows while it is walked: every file's references are looked at once.
    for (qsizetype i = 0; i < result.size(); ++i) {
        // Held as a copy, because appending to result below may move its elements and leave a
        // reference dangling.
        const QString owner = result[i].FileName;
        const QStringList references = XmlSchemaReferences(result[i].Content);
        for (const QString& name : references) {
            if (seen.contains(name.toUpper()))
                continue;
            TXmlSchemaFile found;
            // An empty lookup function counts as finding nothing, so it raises at the first
            // reference, yet a main file without references still resolves.
            if (!lookup || !lookup(name, found))
                throw EXmlSchemaError(Format("Brak schematu %s potrzebnego do %s.", name, owner));
            seen.insert(name.toUpper());
            // The found entry's own name is recorded too, in case the lookup answered with a file
            // named differently from the request.
            seen.insert(found.FileName.toUpper());
            result << found;
        }
    }
    return result;
}

} // namespace vendaro
