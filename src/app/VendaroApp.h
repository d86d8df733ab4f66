#pragma once
// The operations on the session record: its connection, the preparation of
// the database, the user lock and login, the background services, the
// company choice, the session start that runs them in their fixed order, and
// the release and freeing of the session.
#include "core/users/User.h"
#include "ui/main/AppSession.h"

#include <QString>

namespace vendaro {

class TDbConnection;

class TVendaroApp {
public:
    TVendaroApp() = delete;

    // The program's title and key as the start uses them.
    static const QString ProgramTitle; // "Vendaro"
    static const QString ProductCode;  // "VENDARO"

    // --- the session start ------------------------------------------------------
    // Runs the start-up steps in their order; true when the main window may be created.
    static bool StartSession(TAppSession& session);
    // The automatic backup at close; false when not connected.
    static bool RunAutoBackup(TAppSession& session);
    static void RemindBackup(TAppSession& session);

    // --- the record ------------------------------------------------------------
    static void SetConnection(TAppSession& session, const TDbConnectionParams& params);
    static QString ProgramVersion();
    // Frees what the record owns in the fixed order and clears it; safe on a
    // record never started or started in part.
    static void FreeSession(TAppSession& session);
    // Closes the connections without freeing the session (before a restore).
    static void ReleaseConnections(TAppSession& session);

    // --- database preparation ------------------------------------------------------
    static bool PrepareDatabase(TAppSession& session, bool& adminCreated, QString& error);
    // The modules whose tables their owners create on first use.
    static QStringList DeferredModules();
    static bool PayrollAvailable(const TAppSession& session);
    static bool PreparePayrollSchema(TAppSession& session, QString& error);
    static bool WmsAvailable(const TAppSession& session);
    static bool PrepareWmsSchema(TAppSession& session, QString& error);

    // --- login ----------------------------------------------------------------------
    static void OpenUserLock(TAppSession& session);
    static void BindWindowScale(TAppSession& session);

    // --- background services ------------------------------------------------------------
    static void StartExchangeRates(TAppSession& session);
    static void UpdateIndicators(TAppSession& session);
    static void StartWhiteList(TAppSession& session);
    static void StartDeMinimisRates(TAppSession& session);
    static void StartSchemaUpdate(TAppSession& session);
    // The address of the maker's web service and its content-signing public
    // key: settings of the installation (empty: not set).
    static QString MakerServiceAddress();
    static QByteArray ContentSigningKey();

    // --- company -----------------------------------------------------------------------
    static bool SelectCompany(TAppSession& session, bool alwaysAsk);
    static void ApplyCompanyRights(TAppSession& session);
    static TUserCompanyInfoArray UserCompanies(const TAppSession& session);
};

// The connection through which the de minimis base-rate update may write; the
// session clears it before its connections close, so a running update stops
// writing through them.
void SetDeMinimisConnection(const TDbConnection* connection);
void ClearDeMinimisConnection();
bool IsDeMinimisConnectionAlive(const TDbConnection* connection);

// The installation settings of the maker's web service.
inline const QString MakerServiceAddressSetting = QStringLiteral("Instalacja/AdresSerwisuHalvo");
inline const QString ContentSigningKeySetting = QStringLiteral("Instalacja/KluczPodpisuTresci");

} // namespace vendaro
