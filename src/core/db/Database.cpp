/*
 * Turns saved connection settings into open database connections and runs parameterised SQL over
 * them. A kind name is checked against the installed Qt drivers, OpenParamsOf derives the dialect,
 * credentials and option lines, and Connect, ConnectByString or NewConnection opens with the
 * result. Each TdmDatabase owns one connection, shared by its queries and transaction calls, while
 * NewConnection hands out separate ones. Constructing a TdmDatabase installs a hook, once per
 * process, that gives SQLite connections Polish collations and text functions. Connecting and
 * listing report failure as false with a message; queries and NewConnection throw.
 */
#include "core/db/Database.h"
#include "base/PolishText.h"
#include "base/Format.h"
#include "core/db/SqlServerBrowser.h"

#include <QCollator>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <mutex>
#include <sqlite3.h>

namespace vendaro {

namespace {

// Only `a` is trimmed, so `b` has to come without outer spaces; a kind saved as " sqlite " still
// equals "SQLite".
bool Same(const QString& a, QStringView b) { return a.trimmed().compare(b, Qt::CaseInsensitive) == 0; }

bool IsOneOf(const QString& kind, std::initializer_list<const char16_t*> names)
{
    for (const char16_t* n : names)
        if (Same(kind, n))
            return true;
    return false;
}

QString NotAvailable(const QString& provider)
{
    return Format("Provider \"%s\" nie jest dostępny. Sprawdź instalację sterowników bazy danych (Qt SQL, ODBC).",
                  provider);
}

QStringList OptionLines(const QString& text)
{
    // Empty lines are dropped, so a text that begins or ends with a line break yields no blank
    // option.
    QStringList lines;
    for (const QString& l : text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r"))))
        if (!l.isEmpty())
            lines << l;
    return lines;
}

QString OptionName(const QString& line)
{
    const qsizetype eq = line.indexOf(u'=');
    return (eq < 0 ? line : line.left(eq)).trimmed();
}

QString OptionValue(const QStringList& lines, QStringView name)
{
    // The first line of that name decides, and the text after its first "=" comes back untrimmed.
    // A missing name, a line without "=" and a bare "Name=" all give an empty string, so callers
    // cannot tell them apart.
    for (const QString& l : lines) {
        if (OptionName(l).compare(name, Qt::CaseInsensitive) == 0) {
            const qsizetype eq = l.indexOf(u'=');
            return eq < 0 ? QString() : l.mid(eq + 1);
        }
    }
    return QString();
}

bool OptionSet(const QStringList& lines, const QString& prefixed, QStringView plain)
{
    // An option counts as set only when it has a non-empty value under either name.
    // BuildSpecificOptions therefore still appends its default when the user's line reads just
    // "UseUnicode=".
    return !OptionValue(lines, prefixed).isEmpty() || !OptionValue(lines, plain).isEmpty();
}

// "SQLite.ForceCreateDatabase", failing that "ForceCreateDatabase", is
// "True" (trimmed, case ignored).
bool ForceCreateDatabase(const QStringList& lines)
{
    // All lines are searched for the prefixed name before the plain one is tried, and the first
    // hit ends the search whatever its value: "SQLite.ForceCreateDatabase=False" beside
    // "ForceCreateDatabase=True" gives false.
    for (QStringView name : {QStringView(u"SQLite.ForceCreateDatabase"), QStringView(u"ForceCreateDatabase")}) {
        for (const QString& l : lines) {
            if (OptionName(l).compare(name, Qt::CaseInsensitive) != 0)
                continue;
            const qsizetype eq = l.indexOf(u'=');
            return eq >= 0 && l.mid(eq + 1).trimmed().compare(u"True", Qt::CaseInsensitive) == 0;
        }
    }
    return false;
}

// Per-thread collators: QCollator is not safe to share between threads, and
// ICU gives the same order on every one of them.
QCollator& Collator(bool ignoreCase)
{
    // Each collator is built on a thread's first call and reused afterwards, which matters because
    // sorting calls the comparison for very many pairs. The returned reference belongs to the
    // calling thread and must not be handed to another.
    thread_local QCollator sensitive = [] {
        QCollator c(QLocale(QLocale::Polish, QLocale::Poland));
        c.setCaseSensitivity(Qt::CaseSensitive);
        return c;
    }();
    thread_local QCollator insensitive = [] {
        QCollator c(QLocale(QLocale::Polish, QLocale::Poland));
        c.setCaseSensitivity(Qt::CaseInsensitive);
        return c;
    }();
    return ignoreCase ? insensitive : sensitive;
}

// SQLite takes a plain function pointer, so the two switches are template parameters and each
// collation name gets its own instance without user data. Lengths arrive in bytes, hence the
// halving: 12 bytes are 6 UTF-16 units. The buffers need not end with a zero, so the views carry
// the lengths.
template <bool IgnoreCase, bool IgnoreAccents>
int CollationCallback(void*, int len1, const void* p1, int len2, const void* p2)
{
    const QStringView a(static_cast<const char16_t*>(p1), len1 / 2);
    const QStringView b(static_cast<const char16_t*>(p2), len2 / 2);
    return TdmDatabase::ComparePolish(a, b, IgnoreCase, IgnoreAccents);
}

enum class TTextFunction { Upper, Lower, Unaccent };

template <TTextFunction F>
void TextFunction(sqlite3_context* context, int, sqlite3_value** argv)
{
    // NULL stays NULL, as with SQLite's own upper() and lower(), instead of turning into an empty
    // string.
    if (sqlite3_value_type(argv[0]) == SQLITE_NULL) {
        sqlite3_result_null(context);
        return;
    }
    // The text has to be fetched before its length: sqlite3_value_text16 may convert the value to
    // UTF-16, and sqlite3_value_bytes16 then gives the size of that form in bytes.
    const auto* p = static_cast<const char16_t*>(sqlite3_value_text16(argv[0]));
    const QString text = QString::fromUtf16(p, sqlite3_value_bytes16(argv[0]) / 2);
    QString result;
    if constexpr (F == TTextFunction::Upper)
        result = text.toUpper();
    else if constexpr (F == TTextFunction::Lower)
        result = text.toLower();
    else
        result = TdmDatabase::RemovePolishAccents(text);
    // SQLITE_TRANSIENT makes SQLite copy the text during this call. `result` is destroyed when the
    // function returns, so SQLITE_STATIC would leave SQLite with a dangling pointer. The size is
    // again in bytes, two for each unit.
    sqlite3_result_text16(context, result.utf16(), int(result.size() * 2), SQLITE_TRANSIENT);
}

// Reads the message and extended code of the handle's latest error, so it has to run directly
// after the failed call, before another call on the same handle replaces them.
[[noreturn]] void RaiseSqlite(TDbConnection& c)
{
    throw EDatabaseError(QString::fromUtf8(sqlite3_errmsg(c.SQLiteHandle())), sqlite3_extended_errcode(c.SQLiteHandle()));
}

} // namespace

// ---- kinds -------------------------------------------------------------------

QStringList TdmDatabase::GetProviderNames()
{
    QStringList names;
    // SQL Server is reached through ODBC, so its entry depends on the Qt plugin alone; an ODBC
    // driver for the server itself may still be missing, which shows only when a connection is
    // opened.
    if (QSqlDatabase::isDriverAvailable(QStringLiteral("QODBC")))
        names << kProviderSqlServer;
    if (QSqlDatabase::isDriverAvailable(QStringLiteral("QSQLITE")))
        names << kProviderSQLite;
    return names;
}

QStringList TdmDatabase::GetProgramProviderNames() { return {kProviderSqlCompact, kProviderSqlServer, kProviderSQLite}; }

QStringList TdmDatabase::GetAllProviderNames()
{
    // SQL Server Compact is added although IsProviderAvailable refuses it, so a name taken from
    // this list is not yet one that can be opened.
    QStringList names = GetProviderNames();
    if (!names.contains(kProviderSqlCompact, Qt::CaseInsensitive))
        names << kProviderSqlCompact;
    return names;
}

bool TdmDatabase::IsSqlCompactAvailable()
{
    // The SQL Server Compact runtime exists only on Windows.
    return false;
}

bool TdmDatabase::IsProviderAvailable(const QString& provider)
{
    // Compact works through the SQL Server provider and needs its own runtime as well. The inner
    // call goes one level deep, since the SQL Server name is not the Compact name. With
    // IsSqlCompactAvailable fixed at false, the result for Compact is false.
    if (IsSqlCompactProvider(provider))
        return IsProviderAvailable(kProviderSqlServer) && IsSqlCompactAvailable();
    return GetProviderNames().contains(provider.trimmed(), Qt::CaseInsensitive);
}

bool TdmDatabase::IsFileProvider(const QString& provider)
{
    return IsOneOf(provider, {u"SQLite", u"Access", u"DBF", u"Excel", u"SQL Server Compact"});
}

bool TdmDatabase::SupportsServerList(const QString& provider)
{
    // Of the kinds this layer has, only SQL Server has a server search.
    return IsProviderAvailable(provider) && Same(provider, kProviderSqlServer);
}

bool TdmDatabase::GetServerList(const QString& provider, QStringList& list, QString& error)
{
    error.clear();
    list.clear();
    if (!IsProviderAvailable(provider)) {
        error = Format("Provider \"%s\" nie jest dostępny.", provider);
        return false;
    }
    if (!Same(provider, kProviderSqlServer)) {
        error = Format("Typ bazy \"%s\" nie obsługuje wyszukiwania serwerów.", provider);
        return false;
    }
    try {
        QStringList found;
        BrowseSqlServers(found, 2000);
        // removeDuplicates drops exact repeats only. The sort ignoring case then puts spellings of
        // one name side by side, so comparing with the last kept name is enough: "SRV1", "abc",
        // "srv1" becomes "abc" followed by both spellings, of which one stays.
        found.removeDuplicates();
        std::sort(found.begin(), found.end(), [](const QString& a, const QString& b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        });
        QStringList unique;
        for (const QString& n : found)
            if (unique.isEmpty() || unique.last().compare(n, Qt::CaseInsensitive) != 0)
                unique << n;
        list = unique;
        return true;
    } catch (const std::exception& e) {
        const QString message = QString::fromUtf8(e.what());
        // The error number is recognised by its digits in the message text, because the
        // std::exception caught here carries no code. Other failures keep their own message behind
        // a general opening.
        if (message.contains(QStringLiteral("6118")))
            error = QStringLiteral("Nie można wyszukać serwerów: w sieci nie działa usługa przeglądania komputerów "
                                   "Windows (błąd 6118). Wpisz nazwę lub adres serwera ręcznie.");
        else
            error = QStringLiteral("Wyszukiwanie serwerów nie powiodło się: ") + message;
        return false;
    }
}

bool TdmDatabase::SupportsDatabaseList(const QString& provider)
{
    // Both tests must pass. A kind named here that GetProviderNames does not report, such as
    // PostgreSQL, still gives false, which is why GetDatabaseList can rely on the SQL Server
    // catalogue.
    return IsOneOf(provider, {u"SQL Server", u"PostgreSQL", u"MySQL", u"Redshift", u"ASE"}) && IsProviderAvailable(provider);
}

bool TdmDatabase::GetDatabaseList(const TDbConnectionParams& params, QStringList& list, QString& error)
{
    error.clear();
    list.clear();
    if (!SupportsDatabaseList(params.Provider)) {
        error = Format("Dla typu bazy \"%s\" nie można pobrać listy baz danych.", params.Provider);
        return false;
    }
    if (params.Server.trimmed().isEmpty()) {
        error = QStringLiteral("Podaj serwer, aby pobrać listę baz danych.");
        return false;
    }
    try {
        // Works on a copy, so the caller's settings keep their database. Every SQL Server has
        // `master`, so the list can be read before a database is chosen, or when the saved one no
        // longer exists. The connection is local and leaves the one held by a TdmDatabase alone.
        TDbConnectionParams master = params;
        master.Database = QStringLiteral("master");
        TDbConnection c;
        c.Open(OpenParamsOf(master));
        TDbQuery q(c, QStringLiteral("SELECT name FROM sys.databases"));
        QStringList names;
        for (q.Open(); !q.Eof(); q.Next())
            names << q.Field(0).AsString();
        std::sort(names.begin(), names.end(), [](const QString& a, const QString& b) {
            return a.compare(b, Qt::CaseInsensitive) < 0;
        });
        for (const QString& n : names)
            if (list.isEmpty() || list.last().compare(n, Qt::CaseInsensitive) != 0)
                list << n;
        return true;
    } catch (const std::exception& e) {
        error = QStringLiteral("Nie można pobrać listy baz danych: ") + QString::fromUtf8(e.what());
        list.clear();
        return false;
    }
}

bool TdmDatabase::SupportsWindowsAuthentication(const QString& provider) { return Same(provider, kProviderSqlServer); }

bool TdmDatabase::SupportsUnicodeOption(const QString& provider)
{
    // SQL Server and SQL Server Compact are absent here, so BuildSpecificOptions and
    // ConnectByString add no UseUnicode line for them.
    return IsOneOf(provider, {u"SQLite", u"InterBase", u"PostgreSQL", u"MySQL", u"Oracle", u"ODBC", u"Access", u"DBF",
                              u"Excel", u"Advantage", u"ASE", u"DB2", u"MongoDB"});
}

bool TdmDatabase::IsSqlCompactProvider(const QString& provider) { return Same(provider, kProviderSqlCompact); }

QString TdmDatabase::UniProviderName(const QString& provider)
{
    // Compact is a variant of the SQL Server provider, selected by the "SQL
    // Server.Provider=prCompact" line that BuildSpecificOptions adds. Code that needs to recognise
    // Compact must therefore test the name before this mapping.
    return IsSqlCompactProvider(provider) ? kProviderSqlServer : provider;
}

QString TdmDatabase::BuildSpecificOptions(const TDbConnectionParams& params)
{
    // The user's lines come first, and a default is appended only for an option he has not set.
    // For the kind "SQLite" with blank options the result is "SQLite.UseUnicode=True" and
    // "SQLite.LockingMode=lmNormal", each ended by CRLF.
    QStringList lines = OptionLines(params.SpecificOptions);
    const QString kind = params.Provider;
    if (SupportsUnicodeOption(kind) && !OptionSet(lines, kind + QStringLiteral(".UseUnicode"), u"UseUnicode"))
        lines << kind + QStringLiteral(".UseUnicode=True");
    if (Same(kind, kProviderSQLite) && !OptionSet(lines, QStringLiteral("SQLite.LockingMode"), u"LockingMode"))
        lines << QStringLiteral("SQLite.LockingMode=lmNormal");
    if (params.WindowsAuthentication && SupportsWindowsAuthentication(kind)
        && !OptionSet(lines, QStringLiteral("SQL Server.Authentication"), u"Authentication"))
        lines << QStringLiteral("SQL Server.Authentication=auWindows");
    if (IsSqlCompactProvider(kind)) {
        if (!OptionSet(lines, QStringLiteral("SQL Server.Provider"), u"Provider"))
            lines << QStringLiteral("SQL Server.Provider=prCompact");
        // Instructions to the program, never to the data-access layer.
        for (QStringView name : {QStringView(u"SQL Server.ForceCreateDatabase"), QStringView(u"ForceCreateDatabase")}) {
            for (qsizetype i = 0; i < lines.size(); ++i) {
                if (OptionName(lines[i]).compare(name, Qt::CaseInsensitive) == 0) {
                    lines.removeAt(i);
                    break;
                }
            }
        }
    }
    QString text;
    for (const QString& l : lines)
        text += l + QStringLiteral("\r\n");
    return text;
}

// ---- Polish text -----------------------------------------------------------------

QString TdmDatabase::RemovePolishAccents(const QString& text)
{
    return RemovePolishDiacritics(text);
}

namespace {

// The text without any non-spacing mark: the Polish letters first take their
// plain forms (ł has no decomposition), then every other letter is split
// into its base and its marks, and the marks go ("Müller" -> "Muller").
QString WithoutAccents(QStringView text)
{
    const QString decomposed = TdmDatabase::RemovePolishAccents(text.toString()).normalized(QString::NormalizationForm_D);
    QString out;
    out.reserve(decomposed.size());
    for (const QChar c : decomposed)
        if (c.category() != QChar::Mark_NonSpacing)
            out += c;
    return out;
}

} // namespace

int TdmDatabase::ComparePolish(QStringView text1, QStringView text2, bool ignoreCase, bool ignoreAccents)
{
    // Declared outside the branch because the views are pointed at these strings, which must live
    // until the comparison below has finished.
    QString a;
    QString b;
    if (ignoreAccents) {
        a = WithoutAccents(text1);
        b = WithoutAccents(text2);
        text1 = a;
        text2 = b;
    }
    const int r = Collator(ignoreCase).compare(text1, text2);
    // Reduces the collator's result to -1, 0 or 1. With accents ignored, "Łódź" and "Lodz" both
    // reach the collator as "Lodz" and give 0.
    return r < 0 ? -1 : (r > 0 ? 1 : 0);
}

void TdmDatabase::RegisterSQLitePolishCollations(TDbConnection& connection)
{
    sqlite3* db = connection.SQLiteHandle();
    if (!db)
        return;
    // Collations belong to one handle, so each new connection needs them again; SQL naming POLISH
    // fails on a connection without them. The chain stops at the first failure, so RaiseSqlite
    // reads the error of that very call. SQLite indexes built with these collations store their
    // order, so a change to ComparePolish calls for a REINDEX of existing databases.
    if (sqlite3_create_collation_v2(db, "POLISH", SQLITE_UTF16, nullptr, &CollationCallback<false, false>, nullptr)
            != SQLITE_OK
        || sqlite3_create_collation_v2(db, "POLISH_CI", SQLITE_UTF16, nullptr, &CollationCallback<true, false>, nullptr)
            != SQLITE_OK
        || sqlite3_create_collation_v2(db, "POLISH_CI_AI", SQLITE_UTF16, nullptr, &CollationCallback<true, true>,
                                       nullptr)
            != SQLITE_OK)
        RaiseSqlite(connection);
}

void TdmDatabase::RegisterSQLitePolishFunctions(TDbConnection& connection)
{
    sqlite3* db = connection.SQLiteHandle();
    if (!db)
        return;
    // SQLITE_DETERMINISTIC promises the same result for the same input, which SQLite requires of
    // functions used in indexes on expressions. TextFunction keeps that promise by depending on
    // its argument alone. SQLITE_UTF16 states the encoding it prefers to receive.
    const int flags = SQLITE_UTF16 | SQLITE_DETERMINISTIC;
    if (sqlite3_create_function_v2(db, "PL_UPPER", 1, flags, nullptr, &TextFunction<TTextFunction::Upper>, nullptr,
                                   nullptr, nullptr)
            != SQLITE_OK
        || sqlite3_create_function_v2(db, "PL_LOWER", 1, flags, nullptr, &TextFunction<TTextFunction::Lower>, nullptr,
                                      nullptr, nullptr)
            != SQLITE_OK
        || sqlite3_create_function_v2(db, "PL_UNACCENT", 1, flags, nullptr, &TextFunction<TTextFunction::Unaccent>,
                                      nullptr, nullptr, nullptr)
            != SQLITE_OK)
        RaiseSqlite(connection);
}

void TdmDatabase::InstallSQLiteHooks()
{
    static std::once_flag once;
    // Without call_once each new TdmDatabase would add another hook, and every SQLite open would
    // repeat the registration. NewConnection does not install the hook itself, so a TdmDatabase
    // must have been constructed, or this method called, before a connection that relies on the
    // collations is opened.
    std::call_once(once, [] {
        TDbConnection::AddOpenHook([](TDbConnection& c) {
            if (c.Dialect() != TDbDialect::SQLite)
                return;
            RegisterSQLitePolishCollations(c);
            RegisterSQLitePolishFunctions(c);
        });
    });
}

QVariant TdmDatabase::NormalizeParamValue(const QVariant& value)
{
    // Narrow integers become int. Unsigned int becomes qint64, because a value such as 4294967295
    // does not fit into int. Types not listed, as well as an invalid QVariant, pass through
    // unchanged.
    switch (value.metaType().id()) {
    case QMetaType::Short:
    case QMetaType::SChar:
    case QMetaType::Char:
    case QMetaType::UChar:
    case QMetaType::UShort: return QVariant(value.toInt());
    case QMetaType::UInt: return QVariant(qint64(value.toUInt()));
    default: return value;
    }
}

// ---- connections -------------------------------------------------------------

TDbOpenParams TdmDatabase::OpenParamsOf(const TDbConnectionParams& params)
{
    TDbOpenParams p;
    const QString provider = UniProviderName(params.Provider);
    p.ProviderName = provider;
    // The choice uses the mapped name, so Compact gets the SQL Server dialect. An unknown name
    // gives Other instead of an error; Connect, ConnectByString and NewConnection have refused it
    // before they come here.
    if (Same(provider, kProviderSQLite))
        p.Dialect = TDbDialect::SQLite;
    else if (Same(provider, kProviderSqlServer))
        p.Dialect = TDbDialect::SqlServer;
    else
        p.Dialect = TDbDialect::Other;
    p.Server = params.Server;
    p.Port = params.Port;
    p.Database = params.Database;
    // With Windows authentication a saved user name and password stay out of the open parameters,
    // even when they are still filled in.
    if (!params.WindowsAuthentication) {
        p.UserName = params.UserName;
        p.Password = params.Password;
    }
    p.SpecificOptions = OptionLines(BuildSpecificOptions(params));
    // A missing SQLite file is created only when the saved connection asks
    // for it; otherwise a moved or mistyped file is reported, never replaced
    // by an empty database.
    p.CreateIfMissing = p.Dialect == TDbDialect::SQLite && ForceCreateDatabase(p.SpecificOptions);
    return p;
}

std::unique_ptr<TDbConnection> TdmDatabase::NewConnection(const TDbConnectionParams& params)
{
    // Tested first so that Compact gets its own explanation; the availability test below would
    // refuse it with the general driver message. Unlike Connect, this method throws on failure,
    // and on success the caller owns the open connection.
    if (IsSqlCompactProvider(params.Provider))
        throw EDatabaseError(QStringLiteral("Osobne połączenie w tle nie obsługuje bazy SQL Server Compact."));
    if (!IsProviderAvailable(params.Provider))
        throw EDatabaseError(NotAvailable(params.Provider));
    auto connection = std::make_unique<TDbConnection>();
    connection->Open(OpenParamsOf(params));
    return connection;
}

// FConnection exists from here until destruction, open or not, so the other methods use it without
// a null test. The hook is in place before this object can open anything.
TdmDatabase::TdmDatabase() : FConnection(std::make_unique<TDbConnection>()) { InstallSQLiteHooks(); }

TdmDatabase::~TdmDatabase()
{
    // Rolling back or closing may throw, and an exception that leaves a destructor ends the
    // program.
    try {
        Disconnect();
    } catch (...) {
    }
}

bool TdmDatabase::Connect(const TDbConnectionParams& params)
{
    FLastError.clear();
    // The old connection goes before the new settings are even checked, so a failed Connect does
    // not leave the earlier database in use.
    Disconnect();
    if (!IsProviderAvailable(params.Provider)) {
        FLastError = NotAvailable(params.Provider);
        return false;
    }
    try {
        FConnection->Open(OpenParamsOf(params));
    } catch (const std::exception& e) {
        FLastError = QString::fromUtf8(e.what());
        return false;
    }
    return FConnection->IsOpen();
}

bool TdmDatabase::ConnectByString(const QString& connectString)
{
    FLastError.clear();
    Disconnect();
    // "Provider Name=SQLite;Database=...;Server=...;Port=...;User ID=...;Password=...;Name=Value"
    TDbConnectionParams params;
    QStringList options;
    // The split at ";" comes first, and a part without "=" is ignored. Only the first "="
    // separates, so "Password=a=b" gives the password "a=b". When a recognised key occurs twice,
    // the later value wins.
    for (const QString& part : connectString.split(u';', Qt::SkipEmptyParts)) {
        const qsizetype eq = part.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString key = part.left(eq).trimmed();
        const QString value = part.mid(eq + 1).trimmed();
        if (Same(key, u"Provider Name") || Same(key, u"Provider"))
            params.Provider = value;
        else if (Same(key, u"Server") || Same(key, u"Data Source"))
            params.Server = value;
        else if (Same(key, u"Port"))
            params.Port = value.toInt();
        else if (Same(key, u"Database") || Same(key, u"Initial Catalog"))
            params.Database = value;
        else if (Same(key, u"User ID") || Same(key, u"Username") || Same(key, u"UID"))
            params.UserName = value;
        else if (Same(key, u"Password") || Same(key, u"PWD"))
            params.Password = value;
        else
            options << key + u'=' + value;
    }
    params.SpecificOptions = options.join(QStringLiteral("\r\n"));
    // The whole string is searched, so UseUnicode counts under a prefixed name too. For "Provider
    // Name=SQLite;Database=a.db" no options were collected, and the text becomes a line break
    // followed by "SQLite.UseUnicode=True"; OptionLines later drops the empty first line.
    if (!connectString.contains(QStringLiteral("UseUnicode"), Qt::CaseInsensitive) && SupportsUnicodeOption(params.Provider))
        params.SpecificOptions += QStringLiteral("\r\n") + params.Provider + QStringLiteral(".UseUnicode=True");
    if (!IsProviderAvailable(params.Provider)) {
        FLastError = NotAvailable(params.Provider);
        return false;
    }
    try {
        // OpenParamsOf settles the dialect, credentials and CreateIfMissing. The option list is
        // then replaced by the string's own lines, which leaves out the defaults of
        // BuildSpecificOptions, such as SQLite.LockingMode; this is why UseUnicode had to be added
        // above.
        TDbOpenParams p = OpenParamsOf(params);
        p.SpecificOptions = OptionLines(params.SpecificOptions);
        FConnection->Open(p);
    } catch (const std::exception& e) {
        FLastError = QString::fromUtf8(e.what());
        return false;
    }
    return true;
}

void TdmDatabase::Disconnect()
{
    if (!FConnection->IsOpen())
        return;
    // Uncommitted work is undone before closing. Connect, ConnectByString and the destructor all
    // pass through here, so reconnecting also discards an open transaction.
    if (FConnection->InTransaction())
        FConnection->Rollback();
    FConnection->Close();
}

bool TdmDatabase::IsConnected() const { return FConnection->IsOpen(); }

void TdmDatabase::StartTransaction() { FConnection->StartTransaction(); }

void TdmDatabase::Commit()
{
    // Does nothing without a transaction, as does Rollback, so an error path may call Rollback
    // even after the transaction has ended. StartTransaction has no such guard.
    if (FConnection->InTransaction())
        FConnection->Commit();
}

void TdmDatabase::Rollback()
{
    if (FConnection->InTransaction())
        FConnection->Rollback();
}

bool TdmDatabase::InTransaction() const { return FConnection->InTransaction(); }

std::unique_ptr<TDbQuery> TdmDatabase::NewQuery(const QString& sql) { return std::make_unique<TDbQuery>(*FConnection, sql); }

void TdmDatabase::Bind(TDbQuery& query, const QStringList& names, const QVariantList& values)
{
    // `values` must be at least as long as `names`; OpenQuery and ExecSQL compare the counts
    // before calling. A name that the statement does not contain is skipped without an error, so a
    // misspelt one goes unnoticed here.
    for (qsizetype i = 0; i < names.size(); ++i)
        if (TDbParam* p = query.FindParam(names[i]))
            p->SetValue(NormalizeParamValue(values[i]));
}

std::unique_ptr<TDbQuery> TdmDatabase::OpenQuery(const QString& sql, const QStringList& names, const QVariantList& values)
{
    if (names.size() != values.size())
        throw Exception(QStringLiteral("Liczba nazw parametrów różni się od liczby wartości."));
    auto q = NewQuery(sql);
    Bind(*q, names, values);
    // The caller receives the query already open and owns it. It was built on FConnection, so it
    // should be finished with before Disconnect or the end of this object.
    q->Open();
    return q;
}

int TdmDatabase::ExecSQL(const QString& sql, const QStringList& names, const QVariantList& values)
{
    if (names.size() != values.size())
        throw Exception(QStringLiteral("Liczba nazw parametrów różni się od liczby wartości."));
    auto q = NewQuery(sql);
    Bind(*q, names, values);
    return q->ExecSQL();
}

QVariant TdmDatabase::GetValue(const QString& sql, const QStringList& names, const QVariantList& values)
{
    auto q = OpenQuery(sql, names, values);
    // Reads the first column of the first row and ignores the rest. A result without rows is no
    // error and gives an invalid QVariant, while SQL errors still throw from OpenQuery.
    return q->Eof() ? QVariant() : q->Field(0).Value();
}

} // namespace vendaro
