/*
 * Answers what the session has ready and takes it down in a fixed order. The queries test the
 * owned objects as well as the record's data, because the start fills them separately. Clear frees
 * the services through FreeServices first and the connections after them, and the destructor ends
 * in the same path.
 */
#include "ui/main/AppSession.h"

#include "ui/main/MainHost.h"

#include "core/db/Database.h"
#include "core/db/ProgramParameters.h"
#include "core/users/UserRepository.h"
#include "core/users/UserSessionLock.h"
#include "masterdata/company/CompanyRepository.h"

namespace vendaro {

TAppSession::TAppSession() { Company.Clear(ckBusiness); }

TAppSession::~TAppSession() { Clear(); }

bool TAppSession::IsConnected() const { return Database && Database->IsConnected(); }

// A user's Id alone isn't enough: the connection and the accounts must be there too.
bool TAppSession::HasUser() const { return IsConnected() && Users && User.Id != 0; }

bool TAppSession::HasCompany() const { return Company.IsAssigned(); }

bool TAppSession::CanEditCompany() const { return HasCompany() && Companies; }

TUserCompanyInfoArray TAppSession::UserCompanies() const
{
    TUserCompanyInfoArray list;
    if (!Companies)
        return list;
    for (const TCompany& company : Companies->GetCompanies()) {
        TUserCompanyInfo info;
        info.Id = company.Id;
        info.Name = company.ShortName;
        // Revenue-records companies are told apart by e-mail, the others by their formatted NIP.
        info.Identity = company.Kind == ckRevenueRecords ? company.Email
                                                         : QStringLiteral("NIP ") + company.FormattedNip();
        list.Add(info);
    }
    return list;
}

// The pointer is borrowed from the session's Database and is no longer valid once Clear has run.
TDbConnection* TMainHost::Connection() const
{
    TAppSession* session = Session();
    return session && session->IsConnected() ? &session->Database->UniConnection() : nullptr;
}

void TAppSession::FreeServices()
{
    Services.Clear();
    Companies.reset();
    Parameters.reset();
    Users.reset();
}

void TAppSession::Clear()
{
    // Services go before the connections they may still use. The file lock is given up only after
    // Database is gone, so the file isn't released while this session still has it open.
    FreeServices();
    UserLock.reset();
    StationDatabase.reset();
    Database.reset();
    DatabaseFileLock.Unlock();
    ConnectionParams = TDbConnectionParams();
    Company.Clear(ckBusiness);
    User.Clear();
    ConfigFileName.clear();
    ConnectionName.clear();
    ConnectionInfo.clear();
}

} // namespace vendaro
