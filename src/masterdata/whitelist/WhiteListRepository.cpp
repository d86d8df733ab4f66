/*
 * Stores download sessions, registered day files and check results in three tables, on SQL Server
 * or SQLite. The constructor refuses other providers, registers the migrations and runs them, so
 * the remaining methods can count on the tables. Writers bind named parameters; readers combine a
 * fixed column list with a condition and turn rows into records through ReadSession, ReadFile and
 * ReadCheck. Sessions are inserted as running and closed later by an update, while file and check
 * rows are only inserted and read here.
 */
#include "masterdata/whitelist/WhiteListRepository.h"
#include "base/Clock.h"
#include "base/Format.h"
#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "core/db/DbParams.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"

#include <mutex>

namespace vendaro {

namespace {

// This list and the two below must begin with exactly "SELECT ", because First cuts those seven
// characters off. Fields are read by name, so the order is free, but each name used by the
// matching reader has to be present.
const QString kSessionColumns =
    QStringLiteral("SELECT id, data_pliku, rozpoczeto, zakonczono, stanowisko, uzytkownik, stan, komunikat FROM biala_lista_pobieranie");
const QString kFileColumns = QStringLiteral(
    "SELECT id, data_pliku, liczba_transformacji, liczba_czynnych, liczba_zwolnionych, liczba_masek, skrot_pliku, data_pobrania, pobral, stanowisko FROM biala_lista_plik");
const QString kCheckColumns = QStringLiteral(
    "SELECT id, nip, rachunek, data_wykazu, wynik, maska, skrot, czas_sprawdzenia, uzytkownik, dokument FROM biala_lista_sprawdzenie");

QString UnsupportedProviderMessage(const QString& provider)
{
    return Format("Biała lista jest obsługiwana w bazach SQL Server i SQLite (wybrano: %s).", provider);
}

// The body of both migrations. The provider is checked again because the migrator passes its own
// connection, which need not have gone through the repository's constructor. Statements run in
// list order, a table before its indexes.
void RunSchemaStep(TDbConnection& connection, int version)
{
    const QString provider = ConnectionProviderName(connection);
    if (!TWhiteListRepository::IsSupportedProvider(provider))
        throw EWhiteListError(UnsupportedProviderMessage(provider));
    for (const QString& sql : TWhiteListRepository::SchemaStatements(connection, version))
        connection.ExecDirect(sql);
}

QDateTime NowOr(const QDateTime& value) { return value.isValid() ? value : Clock::Now(); }

// Opens the query and reads its first row into `record`; an empty record and
// false when there is none.
template <typename TRecord, typename TReader>
bool ReadFirst(TDbQuery& q, TRecord& record, TReader read)
{
    q.Open();
    if (q.Eof()) {
        // Clears what the caller's record held before, so a failed search cannot be mistaken for
        // an earlier result.
        record = TRecord();
        return false;
    }
    record = read(q);
    return true;
}

} // namespace

// Runs its body once per process, however many repositories are created; threads that arrive
// meanwhile wait until the steps are registered. A further version needs both an AddProc here and
// a branch in SchemaStatements, or its step would run no statement.
void RegisterWhiteListMigrations()
{
    static std::once_flag once;
    std::call_once(once, [] {
        TDbMigrator& migrator = TDbMigrator::Global();
        // The migrator is global, so the module may already be there; adding its versions a second
        // time is avoided.
        if (migrator.HasModule(kWhiteListMigrationModule))
            return;
        migrator.AddProc(kWhiteListMigrationModule, 1, QStringLiteral("Biała lista - pliki płaskie i sprawdzenia"),
                         [](TDbConnection& c) { RunSchemaStep(c, 1); });
        migrator.AddProc(kWhiteListMigrationModule, 2, QStringLiteral("Biała lista - sesje pobierania wykazu"),
                         [](TDbConnection& c) { RunSchemaStep(c, 2); });
    });
}

// Builds the statements of one version without running them. Column types come from the dialect
// helpers, so the same text serves both databases.
QStringList TWhiteListRepository::SchemaStatements(const TDbConnection& c, int version)
{
    const QString id = SqlIdentityPrimaryKey(c);
    const QString dt = SqlDateTimeType(c);
    const auto text = [&c](int n) { return SqlVarcharType(c, n); };
    const QString integer = SqlIntegerType(c);
    const QString small = SqlSmallIntType(c);
    // On SQL Server the default for a column without a marker depends on settings, so NULL is
    // written out there; a plain SQLite column accepts NULL anyway.
    const QString null = IsSqlServerConnection(c) ? QStringLiteral(" NULL") : QString();
    if (version == 1)
        return {
            // The unique day in the first table is what RegisterFile relies on when two
            // workstations insert at the same time. In the second table the CHECK admits only
            // results 1 to 3, so a new result code needs a change of the table first.
            QStringLiteral("CREATE TABLE biala_lista_plik (id ") + id + QStringLiteral(", data_pliku ") + dt
                + QStringLiteral(" NOT NULL, liczba_transformacji ") + integer
                + QStringLiteral(" NOT NULL, liczba_czynnych ") + integer + QStringLiteral(" NOT NULL, liczba_zwolnionych ")
                + integer + QStringLiteral(" NOT NULL, liczba_masek ") + integer + QStringLiteral(" NOT NULL, skrot_pliku ")
                + text(128) + null + QStringLiteral(", data_pobrania ") + dt + QStringLiteral(" NOT NULL, pobral ")
                + text(100) + null + QStringLiteral(", stanowisko ") + text(100) + null
                + QStringLiteral(", CONSTRAINT uq_biala_lista_plik_data UNIQUE (data_pliku))"),
            QStringLiteral("CREATE TABLE biala_lista_sprawdzenie (id ") + id + QStringLiteral(", nip ") + text(10)
                + QStringLiteral(" NOT NULL, rachunek ") + text(26) + null + QStringLiteral(", data_wykazu ") + dt
                + QStringLiteral(" NOT NULL, wynik ") + small + QStringLiteral(" NOT NULL, maska ") + text(26) + null
                + QStringLiteral(", skrot ") + text(128) + QStringLiteral(" NOT NULL, czas_sprawdzenia ") + dt
                + QStringLiteral(" NOT NULL, uzytkownik ") + text(100) + null + QStringLiteral(", dokument ") + text(100)
                + null + QStringLiteral(", CONSTRAINT ck_biala_lista_sprawdzenie_wynik CHECK (wynik BETWEEN 1 AND 3))"),
            QStringLiteral("CREATE INDEX ix_biala_lista_sprawdzenie_nip ON biala_lista_sprawdzenie (nip, czas_sprawdzenia)"),
            QStringLiteral("CREATE INDEX ix_biala_lista_sprawdzenie_czas ON biala_lista_sprawdzenie (czas_sprawdzenia)"),
        };
    if (version == 2)
        return {
            // The finish time may be NULL because the row is inserted when the download starts.
            // The message width of 500 matches the cut in FinishDownload, and the CHECK limits the
            // state codes to 0 to 4.
            QStringLiteral("CREATE TABLE biala_lista_pobieranie (id ") + id + QStringLiteral(", data_pliku ") + dt
                + QStringLiteral(" NOT NULL, rozpoczeto ") + dt + QStringLiteral(" NOT NULL, zakonczono ") + dt + null
                + QStringLiteral(", stanowisko ") + text(100) + null + QStringLiteral(", uzytkownik ") + text(100) + null
                + QStringLiteral(", stan ") + small + QStringLiteral(" NOT NULL, komunikat ") + text(500) + null
                + QStringLiteral(", CONSTRAINT ck_biala_lista_pobieranie_stan CHECK (stan BETWEEN 0 AND 4))"),
            QStringLiteral("CREATE INDEX ix_biala_lista_pobieranie_data ON biala_lista_pobieranie (data_pliku, rozpoczeto)"),
        };
    // An unknown version gives an empty list, not an error.
    return {};
}

// Keeps a reference, so the connection has to outlive the repository. Registration must come
// before CreateSchema, which asks the migrator for the module by name. Creating a repository can
// therefore change the database.
TWhiteListRepository::TWhiteListRepository(TDbConnection& connection) : FConnection(connection)
{
    if (!connection.IsOpen())
        throw EArgumentNilError(QStringLiteral("Repozytorium białej listy wymaga połączenia z bazą danych."));
    const QString provider = ConnectionProviderName(connection);
    if (!IsSupportedProvider(provider))
        throw EWhiteListError(UnsupportedProviderMessage(provider));
    // Decides the two points where the queries differ: how one row is selected and how a new id is
    // obtained.
    FIsSqlServer = provider.compare(u"SQL Server", Qt::CaseInsensitive) == 0;
    RegisterWhiteListMigrations();
    CreateSchema();
}

bool TWhiteListRepository::IsSupportedProvider(const QString& provider)
{
    return provider.compare(u"SQL Server", Qt::CaseInsensitive) == 0
        || provider.compare(u"SQLite", Qt::CaseInsensitive) == 0;
}

// Looks for a table of version 1 only, so true does not prove that the session table of version 2
// exists.
bool TWhiteListRepository::SchemaExists() { return TableExists(FConnection, QStringLiteral("biala_lista_sprawdzenie")); }

void TWhiteListRepository::CreateSchema()
{
    QString error;
    if (!TDbMigrator::Global().MigrateModule(FConnection, kWhiteListMigrationModule, error))
        throw EWhiteListError(error);
}

// Limits a query to one row. "SELECT id FROM t ORDER BY id" becomes "SELECT TOP 1 id FROM t ORDER
// BY id" on SQL Server and gets " LIMIT 1" at its end on SQLite. The text must start with "SELECT
// " and have its ORDER BY last, otherwise which row comes back is open.
QString TWhiteListRepository::First(const QString& sql) const
{
    return FIsSqlServer ? QStringLiteral("SELECT TOP 1 ") + sql.mid(7) : sql + QStringLiteral(" LIMIT 1");
}

// Executes the insert itself, so callers must not run it before. On SQL Server the statement has
// to contain OUTPUT INSERTED.id: it then returns a row, which is why it is opened like a query. On
// SQLite the id is asked for after the insert.
int TWhiteListRepository::LastId(TDbQuery& insert)
{
    if (FIsSqlServer) {
        insert.Open();
        return insert.Field(0).AsInteger();
    }
    insert.ExecSQL();
    return int(insert.LastInsertId());
}

// Needs an open query over kSessionColumns that stands on a row, and does not move it. It is
// static, so ReadFirst can take it as a plain function.
TWhiteListDownloadSession TWhiteListRepository::ReadSession(const TDbQuery& q)
{
    TWhiteListDownloadSession s;
    s.Id = q.FieldByName(u"id").AsInteger();
    s.FileDate = q.FieldByName(u"data_pliku").AsDate();
    s.StartedAt = q.FieldByName(u"rozpoczeto").AsDateTime();
    s.FinishedAt = q.FieldByName(u"zakonczono").AsDateTime();
    s.Station = q.FieldByName(u"stanowisko").AsString();
    s.UserName = q.FieldByName(u"uzytkownik").AsString();
    s.State = WhiteListDownloadStateFromCode(q.FieldByName(u"stan").AsInteger());
    s.Message = q.FieldByName(u"komunikat").AsString();
    return s;
}

// Serves both the single lookup and the loop of GetFiles, so a new column has to be added here and
// in kFileColumns together.
TWhiteListFileInfo TWhiteListRepository::ReadFile(const TDbQuery& q)
{
    TWhiteListFileInfo f;
    f.Id = q.FieldByName(u"id").AsInteger();
    f.FileDate = q.FieldByName(u"data_pliku").AsDate();
    f.Transformations = q.FieldByName(u"liczba_transformacji").AsInteger();
    f.ActiveCount = q.FieldByName(u"liczba_czynnych").AsInteger();
    f.ExemptCount = q.FieldByName(u"liczba_zwolnionych").AsInteger();
    f.MaskCount = q.FieldByName(u"liczba_masek").AsInteger();
    f.SourceHash = q.FieldByName(u"skrot_pliku").AsString();
    f.DownloadedAt = q.FieldByName(u"data_pobrania").AsDateTime();
    f.DownloadedBy = q.FieldByName(u"pobral").AsString();
    f.Station = q.FieldByName(u"stanowisko").AsString();
    return f;
}

TWhiteListCheck TWhiteListRepository::ReadCheck(const TDbQuery& q)
{
    TWhiteListCheck c;
    c.Id = q.FieldByName(u"id").AsInteger();
    c.Nip = q.FieldByName(u"nip").AsString();
    c.AccountNumber = q.FieldByName(u"rachunek").AsString();
    c.FileDate = q.FieldByName(u"data_wykazu").AsDate();
    // The reverse of WhiteListResultCode, which SaveCheck uses to write this column.
    c.Outcome = WhiteListResultFromCode(q.FieldByName(u"wynik").AsInteger());
    c.Mask = q.FieldByName(u"maska").AsString();
    c.Hash = q.FieldByName(u"skrot").AsString();
    c.CheckedAt = q.FieldByName(u"czas_sprawdzenia").AsDateTime();
    c.CheckedBy = q.FieldByName(u"uzytkownik").AsString();
    c.Reference = q.FieldByName(u"dokument").AsString();
    return c;
}

// Changes the caller's record along with the table: the state and finish time are reset whatever
// they were, a missing start time becomes the current one, and Id receives the new key, which
// FinishDownload needs later.
void TWhiteListRepository::StartDownload(TWhiteListDownloadSession& session)
{
    session.StartedAt = NowOr(session.StartedAt);
    session.State = wdsRunning;
    session.FinishedAt = QDateTime();
    // SQL Server wants OUTPUT between the column list and VALUES, so the text is put together from
    // three parts. The finish time and message are not listed and stay NULL until the session is
    // closed.
    TDbQuery q(FConnection,
               QStringLiteral("INSERT INTO biala_lista_pobieranie (data_pliku, rozpoczeto, stanowisko, uzytkownik, stan)")
                   + (FIsSqlServer ? QStringLiteral(" OUTPUT INSERTED.id") : QString())
                   + QStringLiteral(" VALUES (:data_pliku, :rozpoczeto, :stanowisko, :uzytkownik, :stan)"));
    SetParamDate(q, u"data_pliku", session.FileDate);
    SetParamDate(q, u"rozpoczeto", session.StartedAt);
    SetParamText(q, u"stanowisko", session.Station);
    SetParamText(q, u"uzytkownik", session.UserName);
    SetParamSmallInt(q, u"stan", qint16(WhiteListDownloadStateCode(wdsRunning)));
    session.Id = LastId(q);
}

void TWhiteListRepository::FinishDownload(int id, TWhiteListDownloadState state, const QString& message,
                                          const QDateTime& finishedAt)
{
    // A row with a finish time but still marked as running would contradict itself, and
    // FindRunningDownload, which wants the finish time to be NULL, would not see it.
    if (state == wdsRunning)
        throw EWhiteListError(QStringLiteral("Zakończone pobieranie wykazu musi mieć stan inny niż \"w toku\"."));
    TDbQuery q(FConnection, QStringLiteral("UPDATE biala_lista_pobieranie SET zakonczono = :zakonczono, stan = :stan, "
                                           "komunikat = :komunikat WHERE id = :id"));
    SetParamDate(q, u"zakonczono", NowOr(finishedAt));
    SetParamSmallInt(q, u"stan", qint16(WhiteListDownloadStateCode(state)));
    // Cut to the width of the column, since SQL Server refuses a longer text.
    SetParamText(q, u"komunikat", message.left(500));
    SetParamInteger(q, u"id", id);
    q.ExecSQL();
}

// Finds the newest unfinished session of the day. The caller can leave out its own session by
// passing its id. Sessions begun before startedAfter do not count, so one that was never closed
// stops mattering once it is older than that bound.
bool TWhiteListRepository::FindRunningDownload(const QDate& fileDate, const QDateTime& startedAfter, int excludeId,
                                               TWhiteListDownloadSession& session)
{
    TDbQuery q(FConnection,
               First(kSessionColumns
                     + QStringLiteral(" WHERE data_pliku = :data_pliku AND stan = :stan AND zakonczono IS NULL AND "
                                      "rozpoczeto >= :rozpoczeto AND id <> :id ORDER BY rozpoczeto DESC, id DESC")));
    SetParamDate(q, u"data_pliku", fileDate);
    // Has to stay equal to the code that StartDownload writes for wdsRunning.
    SetParamSmallInt(q, u"stan", 0);
    // Without a valid bound the year 1900 stands for "from the beginning", so the SQL keeps its
    // condition and its parameter in both cases.
    SetParamDate(q, u"rozpoczeto",
                 startedAfter.isValid() ? startedAfter : QDateTime(QDate(1900, 1, 1), QTime(0, 0)));
    SetParamInteger(q, u"id", excludeId);
    return ReadFirst(q, session, &ReadSession);
}

bool TWhiteListRepository::FindDownload(int id, TWhiteListDownloadSession& session)
{
    TDbQuery q(FConnection, kSessionColumns + QStringLiteral(" WHERE id = :id"));
    SetParamInteger(q, u"id", id);
    return ReadFirst(q, session, &ReadSession);
}

// The unique constraint on the day leaves at most one row to find, so no ordering or limit is
// needed.
bool TWhiteListRepository::FindFile(const QDate& fileDate, TWhiteListFileInfo& info)
{
    TDbQuery q(FConnection, kFileColumns + QStringLiteral(" WHERE data_pliku = :data_pliku"));
    SetParamDate(q, u"data_pliku", fileDate);
    return ReadFirst(q, info, &ReadFile);
}

// The first registration of a day wins. True means this call inserted the row; false means the day
// was already there, and info is replaced with the stored data, so the caller's own counts and
// hash are lost.
bool TWhiteListRepository::RegisterFile(TWhiteListFileInfo& info)
{
    TWhiteListFileInfo stored;
    if (FindFile(info.FileDate, stored)) {
        info = stored;
        return false;
    }
    // The lookup above does not lock the day. If two workstations both find nothing, both insert;
    // the unique constraint refuses the second one, which then finds the first one's row and
    // returns false.
    try {
        TDbQuery q(FConnection,
                   QStringLiteral("INSERT INTO biala_lista_plik (data_pliku, liczba_transformacji, liczba_czynnych, "
                                  "liczba_zwolnionych, liczba_masek, skrot_pliku, data_pobrania, pobral, stanowisko) "
                                  "VALUES (:data_pliku, :liczba_transformacji, :liczba_czynnych, :liczba_zwolnionych, "
                                  ":liczba_masek, :skrot_pliku, :data_pobrania, :pobral, :stanowisko)"));
        SetParamDate(q, u"data_pliku", info.FileDate);
        SetParamInteger(q, u"liczba_transformacji", info.Transformations);
        SetParamInteger(q, u"liczba_czynnych", info.ActiveCount);
        SetParamInteger(q, u"liczba_zwolnionych", info.ExemptCount);
        SetParamInteger(q, u"liczba_masek", info.MaskCount);
        SetParamText(q, u"skrot_pliku", info.SourceHash);
        SetParamDate(q, u"data_pobrania", NowOr(info.DownloadedAt));
        SetParamText(q, u"pobral", info.DownloadedBy);
        SetParamText(q, u"stanowisko", info.Station);
        q.ExecSQL();
    } catch (const Exception&) {
        // Another workstation registered the day meanwhile: its row stands.
        if (FindFile(info.FileDate, stored)) {
            info = stored;
            return false;
        }
        // No row for the day means the insert failed for another reason, so the original exception
        // goes on to the caller.
        throw;
    }
    // The insert does not return the id, and a download time filled in by NowOr went only to the
    // parameter; reading the row back puts both into info.
    FindFile(info.FileDate, info);
    return true;
}

// Newest day first; a limit below 1 means no limit. The limit is applied while reading: with 3,
// the loop ends once three records are in the list, whatever the query still holds.
TWhiteListFileInfos TWhiteListRepository::GetFiles(int limit)
{
    TDbQuery q(FConnection, kFileColumns + QStringLiteral(" ORDER BY data_pliku DESC"));
    TWhiteListFileInfos files;
    for (q.Open(); !q.Eof() && (limit < 1 || files.size() < limit); q.Next())
        files.append(ReadFile(q));
    return files;
}

// Inserts the check and sets its Id. All refusals come before the record or the table is touched.
// The account is stored as given, and FindLastCheck compares it with the result of
// WhiteListAccount, so it should arrive in that form.
void TWhiteListRepository::SaveCheck(TWhiteListCheck& check)
{
    // Id is 0 until the first save, so passing the same record again is refused and a stored
    // result is never overwritten.
    if (check.Id != 0)
        throw EWhiteListError(QStringLiteral("Zapisanego wyniku sprawdzenia białej listy nie można zmieniać."));
    if (!IsValidWhiteListNip(check.Nip))
        throw EWhiteListError(Format("Nieprawidłowy NIP w wyniku sprawdzenia: \"%s\".", check.Nip));
    if (!check.FileDate.isValid())
        throw EWhiteListError(QStringLiteral("Brak dnia wykazu w wyniku sprawdzenia."));
    check.CheckedAt = NowOr(check.CheckedAt);
    TDbQuery q(FConnection,
               QStringLiteral("INSERT INTO biala_lista_sprawdzenie (nip, rachunek, data_wykazu, wynik, maska, skrot, "
                              "czas_sprawdzenia, uzytkownik, dokument)")
                   + (FIsSqlServer ? QStringLiteral(" OUTPUT INSERTED.id") : QString())
                   + QStringLiteral(" VALUES (:nip, :rachunek, :data_wykazu, :wynik, :maska, :skrot, :czas_sprawdzenia, "
                                    ":uzytkownik, :dokument)"));
    SetParamText(q, u"nip", check.Nip);
    SetParamText(q, u"rachunek", check.AccountNumber);
    SetParamDate(q, u"data_wykazu", check.FileDate);
    SetParamSmallInt(q, u"wynik", qint16(WhiteListResultCode(check.Outcome)));
    SetParamText(q, u"maska", check.Mask);
    SetParamText(q, u"skrot", check.Hash);
    SetParamDate(q, u"czas_sprawdzenia", check.CheckedAt);
    SetParamText(q, u"uzytkownik", check.CheckedBy);
    SetParamText(q, u"dokument", check.Reference);
    check.Id = LastId(q);
}

bool TWhiteListRepository::FindCheck(int id, TWhiteListCheck& check)
{
    TDbQuery q(FConnection, kCheckColumns + QStringLiteral(" WHERE id = :id"));
    SetParamInteger(q, u"id", id);
    return ReadFirst(q, check, &ReadCheck);
}

// Both days are included. For 1 March to 1 March the range runs from 1 March 00:00 up to, but not
// including, 2 March 00:00, so a check at 23:59:59 is still found. A NIP that WhiteListNip reduces
// to an empty text drops the filter, and the checks of all NIPs are returned.
TWhiteListChecks TWhiteListRepository::GetChecks(const QString& nip, const QDate& from, const QDate& to)
{
    const QString digits = WhiteListNip(nip);
    TDbQuery q(FConnection, kCheckColumns
                                + QStringLiteral(" WHERE czas_sprawdzenia >= :czas_od AND czas_sprawdzenia < :czas_do")
                                + (digits.isEmpty() ? QString() : QStringLiteral(" AND nip = :nip"))
                                + QStringLiteral(" ORDER BY czas_sprawdzenia DESC, id DESC"));
    SetParamDate(q, u"czas_od", from);
    SetParamDate(q, u"czas_do", to.addDays(1));
    // The parameter exists only when the condition was added to the SQL, so this test has to match
    // the one above.
    if (!digits.isEmpty())
        SetParamText(q, u"nip", digits);
    TWhiteListChecks checks;
    for (q.Open(); !q.Eof(); q.Next())
        checks.append(ReadCheck(q));
    return checks;
}

// Returns the newest check of this NIP and account; equal times are settled by the higher id.
// Unlike in GetChecks, the NIP condition is always present.
bool TWhiteListRepository::FindLastCheck(const QString& nip, const QString& account, TWhiteListCheck& check)
{
    const QString digits = WhiteListAccount(account);
    // In SQL a comparison with NULL is never true, so a search without an account needs IS NULL
    // instead of an empty parameter.
    TDbQuery q(FConnection, First(kCheckColumns + QStringLiteral(" WHERE nip = :nip AND ")
                                  + (digits.isEmpty() ? QStringLiteral("rachunek IS NULL") : QStringLiteral("rachunek = :rachunek"))
                                  + QStringLiteral(" ORDER BY czas_sprawdzenia DESC, id DESC")));
    SetParamText(q, u"nip", WhiteListNip(nip));
    if (!digits.isEmpty())
        SetParamText(q, u"rachunek", digits);
    return ReadFirst(q, check, &ReadCheck);
}

// COUNT(*) gives one row even for an empty table, so the field is read without asking for Eof.
int TWhiteListRepository::CheckCount()
{
    TDbQuery q(FConnection, QStringLiteral("SELECT COUNT(*) FROM biala_lista_sprawdzenie"));
    q.Open();
    return q.Field(0).AsInteger();
}

} // namespace vendaro
