/*
 * Hands out compiled SQLite statements by their SQL text and takes them back for reuse. Acquire
 * removes a statement from the idle ones or compiles a new one, so it has one owner until Release
 * resets it and puts it back. Clear and the destructor finalize only idle statements, so those
 * still in use have to be released first, while the database handle is open.
 */
#include "platform/db/SqliteCache.h"
#include "platform/db/DbConnection.h"

#include <sqlite3.h>

#include <cstring>

namespace vendaro {

namespace {
constexpr int kMaxIdle = 256;

bool OnlyBlanks(const char* tail)
{
    // Blanks, semicolons and comments may follow the one statement.
    const char* p = tail;
    while (p && *p) {
        if (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n' || *p == ';') {
            ++p;
        } else if (p[0] == '-' && p[1] == '-') {
            while (*p && *p != '\n')
                ++p;
        } else if (p[0] == '/' && p[1] == '*') {
            const char* end = std::strstr(p + 2, "*/");
            // A block comment left open runs to the end of the text, as SQLite reads it too.
            if (!end)
                return true;
            p = end + 2;
        } else {
            return false;
        }
    }
    return true;
}
} // namespace

TSqliteCache::~TSqliteCache() { Clear(); }

sqlite3_stmt* TSqliteCache::Acquire(const QString& sql, const QString& original)
{
    auto it = FIdle.find(sql);
    if (it != FIdle.end()) {
        sqlite3_stmt* stmt = it.value();
        FIdle.erase(it);
        return stmt;
    }
    // The tail set below points into this buffer, so it has to live until OnlyBlanks has run.
    const QByteArray utf8 = sql.toUtf8();
    sqlite3_stmt* stmt = nullptr;
    const char* tail = nullptr;
    const int rc = sqlite3_prepare_v3(FDb, utf8.constData(), int(utf8.size()) + 1, SQLITE_PREPARE_PERSISTENT, &stmt,
                                      &tail);
    if (rc != SQLITE_OK) {
        if (stmt)
            sqlite3_finalize(stmt);
        throw EDatabaseError(QString::fromUtf8(sqlite3_errmsg(FDb)), sqlite3_extended_errcode(FDb), original);
    }
    // SQLite reports success without a statement when the text is empty or holds only comments.
    if (!stmt)
        throw EDatabaseError(QStringLiteral("Zapytanie nie zawiera instrukcji SQL."), 0, original);
    if (!OnlyBlanks(tail)) {
        sqlite3_finalize(stmt);
        throw EDatabaseError(QStringLiteral("Zapytanie może zawierać tylko jedną instrukcję SQL."), 0, original);
    }
    return stmt;
}

void TSqliteCache::Release(const QString& sql, sqlite3_stmt* stmt)
{
    // The reset ends a read still under way, and clearing the bindings keeps old values from the
    // next user of the text.
    sqlite3_reset(stmt);
    sqlite3_clear_bindings(stmt);
    // The limit counts idle statements of all texts together.
    if (FIdle.size() >= kMaxIdle) {
        sqlite3_finalize(stmt);
        return;
    }
    FIdle.insert(sql, stmt);
}

void TSqliteCache::Clear()
{
    for (sqlite3_stmt* stmt : std::as_const(FIdle))
        sqlite3_finalize(stmt);
    FIdle.clear();
}

TSqliteCache& SqliteCacheOf(TDbConnection& connection)
{
    TSqliteCache* cache = connection.SqliteStatementCache();
    if (!cache)
        throw EDatabaseError(QStringLiteral("Połączenie z bazą danych nie jest otwarte."));
    return *cache;
}

} // namespace vendaro
