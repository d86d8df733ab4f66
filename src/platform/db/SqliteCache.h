#pragma once
// Internal to the database layer: the prepared statements of one SQLite
// connection, kept for reuse so that a statement run again and again is
// compiled once.
#include <QHash>
#include <QString>

struct sqlite3;
struct sqlite3_stmt;

namespace vendaro {

class TDbConnection;

class TSqliteCache {
public:
    explicit TSqliteCache(sqlite3* db) : FDb(db) {}
    ~TSqliteCache();
    // A statement for the text; raises EDatabaseError when it does not compile or
    // holds more than one statement. `original` is shown in errors.
    sqlite3_stmt* Acquire(const QString& sql, const QString& original);
    void Release(const QString& sql, sqlite3_stmt* stmt);
    void Clear();

private:
    sqlite3* FDb;
    QMultiHash<QString, sqlite3_stmt*> FIdle;
};

TSqliteCache& SqliteCacheOf(TDbConnection& connection);

} // namespace vendaro
