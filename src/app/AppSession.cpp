/*
 * Answers whether a session has a connection, a user and a company, and tears the session down.
 * The checks build on one another: a user counts only on a live connection, while a company can be
 * assigned without any. Clear also runs in the destructor and leaves the object in its empty
 * state.
 */
#include "app/AppSession.h"

#include "core/db/Database.h"
#include "core/db/ProgramParameters.h"
#include "core/schemas/XmlSchemaRepository.h"
#include "core/schemas/XmlSchemaUpdater.h"
#include "core/users/UserRepository.h"
#include "core/users/UserSessionLock.h"
#include "masterdata/company/CompanyRepository.h"

namespace vendaro {

TAppSession::TAppSession() { Company.Clear(ckBusiness); }

TAppSession::~TAppSession() { Clear(); }

bool TAppSession::IsConnected() const { return Database && Database->IsConnected(); }

bool TAppSession::HasUser() const { return IsConnected() && Users && User.Id != 0; }

bool TAppSession::HasCompany() const { return Company.IsAssigned(); }

bool TAppSession::CanEditCompany() const { return HasCompany() && Companies; }

void TAppSession::Clear()
{
    // Repositories and services go before the connections. UserLock precedes StationDatabase,
    // which may carry it, and the file lock is dropped once Database is closed.
    Users.reset();
    Parameters.reset();
    ExchangeRates.reset();
    ExchangeRateRepository.reset();
    SchemaUpdater.reset();
    Indicators.reset();
    IndicatorRepository.reset();
    Transfers.reset();
    TransferRepository.reset();
    Projects.reset();
    WmsTerminals.reset();
    WmsTasks.reset();
    WmsCounts.reset();
    Wms.reset();
    Products.reset();
    Bdo.reset();
    PayerSends.reset();
    Payroll.reset();
    WhiteList.reset();
    WhiteListRepository.reset();
    Schemas.reset();
    Companies.reset();
    OnlineRegistry.reset();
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
