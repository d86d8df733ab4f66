#pragma once
// The one session of the program: everything the main window and the feature
// windows need after the start (the database, the logged-in user, the chosen
// company, the connection in use and the long-lived repositories and
// services). The start fills it step by step; an object field stays empty
// until the step that creates it has run, and every consumer tests for that.
// The record has a field for what the start itself uses (the connections, the
// accounts, the parameters, the companies); every area's service is kept by
// its type in Services, put there by the session service that the area
// registers (AppAreas.h), so a new module never edits this record. The record
// owns its objects and frees them in one place (Clear, through
// TVendaroApp::FreeSession); the windows only borrow them, through the
// main-window host.
#include "core/admin/DbFileLock.h"
#include "core/db/DbConnectionConfig.h"
#include "core/users/User.h"
#include "masterdata/company/Company.h"
#include "ui/main/SessionServiceStore.h"

#include <QString>
#include <memory>

namespace vendaro {

class TdmDatabase;
class TUserRepository;
class TProgramParameters;
class TUserSessionLock;
class TCompanyRepository;

struct TAppSession {
    TAppSession();
    ~TAppSession();
    TAppSession(const TAppSession&) = delete;
    TAppSession& operator=(const TAppSession&) = delete;

    std::unique_ptr<TdmDatabase> Database;               // the main connection
    std::unique_ptr<TUserRepository> Users;
    std::unique_ptr<TProgramParameters> Parameters;
    TDbConnectionParams ConnectionParams;                // copy of the connection in use
    std::unique_ptr<TdmDatabase> StationDatabase;        // second connection (SQL Server) for the user lock
    std::unique_ptr<TUserSessionLock> UserLock;          // empty when it could not be prepared
    std::unique_ptr<TCompanyRepository> Companies;
    // What the areas bring (exchange rates, indicators, the white list,
    // transfers, products, schemas, KSeF, ...), each by its type; see
    // Service() and the areas' registrations (AppAreas.h).
    TSessionServiceStore Services;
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

    // An area's service or repository by its type; null while the area has
    // not made it (or is not in the program): every caller tests it.
    template <class T>
    T* Service() const
    {
        return Services.Get<T>();
    }
    template <class T>
    std::shared_ptr<T> SharedService() const
    {
        return Services.Shared<T>();
    }
    // Frees the areas' services in the reverse order of their making, then
    // the companies, the program parameters and the accounts; the
    // connections stay.
    void FreeServices();
    // Frees what is left (the areas' services in the reverse order of their
    // making, then the companies, the accounts and the parameters, the
    // database last) and empties every field.
    void Clear();
};

} // namespace vendaro
