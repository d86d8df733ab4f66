#pragma once
// The one session of the program: everything the main window and the feature
// windows need after the start (the database, the logged-in user, the chosen
// company, the connection in use and the long-lived repositories and
// services). The start fills it step by step; an object field stays empty
// until the step that creates it has run, and every consumer tests for that.
// The record owns its objects and frees them in a fixed order
// (TVendaroApp::FreeSession, through the releases that each area registers,
// see AppAreas.h); the windows only borrow them, through the main-window host.
#include "core/admin/DbFileLock.h"
#include "core/db/DbConnectionConfig.h"
#include "core/users/User.h"
#include "masterdata/company/Company.h"

#include <QString>
#include <memory>

namespace vendaro {

class TdmDatabase;
class TUserRepository;
class TProgramParameters;
class TXmlSchemaRepository;
class TXmlSchemaUpdater;
class TUserSessionLock;
class TCompanyRepository;

// Modules the program does not have yet. Their fields exist so that the
// order of the session stays fixed; they stay empty until the module comes
// (then its field becomes a unique_ptr like the others).
class TExchangeRateRepository;
class TExchangeRateService;
class TIndicatorRepository;
class TIndicatorService;
class TWhiteListRepository;
class TWhiteListService;
class TTransferRepository;
class TTransferService;
class TProjectRepository;
class TProductRepository;
class TBdoRepository;
class TWmsRepository;
class TWmsCountRepository;
class TWmsTaskRepository;
class TWmsTerminalRepository;
class TPayrollRepository;
class TPayerSendRepository;
class TOnlineRegistryService;
class TKsefSettingsRepository;
class TKsefService;

struct TAppSession {
    TAppSession();
    ~TAppSession();
    TAppSession(const TAppSession&) = delete;
    TAppSession& operator=(const TAppSession&) = delete;

    std::unique_ptr<TdmDatabase> Database;               // the main connection
    std::unique_ptr<TUserRepository> Users;
    std::unique_ptr<TProgramParameters> Parameters;
    TDbConnectionParams ConnectionParams;                // copy of the connection in use
    std::shared_ptr<TExchangeRateRepository> ExchangeRateRepository;
    std::shared_ptr<TExchangeRateService> ExchangeRates;
    std::shared_ptr<TIndicatorRepository> IndicatorRepository;
    std::shared_ptr<TIndicatorService> Indicators;
    std::unique_ptr<TXmlSchemaRepository> Schemas;
    std::unique_ptr<TXmlSchemaUpdater> SchemaUpdater;
    std::shared_ptr<TWhiteListRepository> WhiteListRepository;
    std::shared_ptr<TWhiteListService> WhiteList;
    std::shared_ptr<TTransferRepository> TransferRepository;
    std::shared_ptr<TTransferService> Transfers;
    std::shared_ptr<TProjectRepository> Projects;
    std::shared_ptr<TProductRepository> Products;
    std::shared_ptr<TBdoRepository> Bdo;
    std::shared_ptr<TWmsRepository> Wms;
    std::shared_ptr<TWmsCountRepository> WmsCounts;
    std::shared_ptr<TWmsTaskRepository> WmsTasks;
    std::shared_ptr<TWmsTerminalRepository> WmsTerminals;
    std::shared_ptr<TPayrollRepository> Payroll;
    std::shared_ptr<TPayerSendRepository> PayerSends;
    std::unique_ptr<TdmDatabase> StationDatabase;        // second connection (SQL Server) for the user lock
    std::unique_ptr<TUserSessionLock> UserLock;          // empty when it could not be prepared
    std::unique_ptr<TCompanyRepository> Companies;
    std::shared_ptr<TOnlineRegistryService> OnlineRegistry;
    // The company KSeF settings and the KSeF service, made on first need.
    std::shared_ptr<TKsefSettingsRepository> KsefSettings;
    std::shared_ptr<TKsefService> Ksef;
    TCompany Company;                                    // Id 0: none chosen
    TUser User;                                          // Id 0: nobody logged in
    QString ConfigFileName;                              // connection settings file in use
    QString ConnectionName;
    QString ConnectionInfo;                              // one-line description of the connection
    // While a SQLite database file is connected the program holds its shared
    // lock, so that a restore never replaces a file in use.
    TDbFileLock DatabaseFileLock;

    bool IsConnected() const;
    bool HasUser() const;
    bool HasCompany() const;
    bool CanEditCompany() const;
    // The companies as the user windows list them (name and NIP, or the
    // e-mail of a revenue-records company); empty without the company list.
    TUserCompanyInfoArray UserCompanies() const;
    // Frees what is left (services before what they use, the database last)
    // and empties every field.
    void Clear();
};

} // namespace vendaro
