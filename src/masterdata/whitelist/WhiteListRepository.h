#pragma once
#include "masterdata/whitelist/WhiteList.h"

#include <QStringList>

namespace vendaro {

class TDbConnection;
class TDbQuery;

inline const QString kWhiteListMigrationModule = QStringLiteral("BialaLista");

// Registers the steps of the module "BialaLista" on the global migrator; safe
// to call more than once.
void RegisterWhiteListMigrations();

// The white list's records in the program's database, shared by all
// companies: downloaded files (one per day), checks and download runs.
// Every call is one statement on the caller's connection, with no transaction
// of its own.
class TWhiteListRepository {
public:
    explicit TWhiteListRepository(TDbConnection& connection);
    TWhiteListRepository(const TWhiteListRepository&) = delete;
    TWhiteListRepository& operator=(const TWhiteListRepository&) = delete;

    static bool IsSupportedProvider(const QString& provider);
    static QStringList SchemaStatements(const TDbConnection& connection, int version);

    TDbConnection& Connection() const { return FConnection; }
    bool SchemaExists();
    void CreateSchema();

    void StartDownload(TWhiteListDownloadSession& session);
    void FinishDownload(int id, TWhiteListDownloadState state, const QString& message, const QDateTime& finishedAt);
    bool FindRunningDownload(const QDate& fileDate, const QDateTime& startedAfter, int excludeId,
                             TWhiteListDownloadSession& session);
    bool FindDownload(int id, TWhiteListDownloadSession& session);

    bool FindFile(const QDate& fileDate, TWhiteListFileInfo& info);
    // False and the stored row when the day is registered already.
    bool RegisterFile(TWhiteListFileInfo& info);
    TWhiteListFileInfos GetFiles(int limit = 0);

    void SaveCheck(TWhiteListCheck& check);
    bool FindCheck(int id, TWhiteListCheck& check);
    TWhiteListChecks GetChecks(const QString& nip, const QDate& from, const QDate& to);
    bool FindLastCheck(const QString& nip, const QString& account, TWhiteListCheck& check);
    int CheckCount();

private:
    QString First(const QString& sql) const;
    int LastId(TDbQuery& insert);
    static TWhiteListDownloadSession ReadSession(const TDbQuery& q);
    static TWhiteListFileInfo ReadFile(const TDbQuery& q);
    static TWhiteListCheck ReadCheck(const TDbQuery& q);

    TDbConnection& FConnection;
    bool FIsSqlServer = false;
};

} // namespace vendaro
