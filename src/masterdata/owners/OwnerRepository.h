#pragma once
// All SQL of the owner data: owners (wlasciciel), their dated shares
// (wlasciciel_udzial), ZUS settings by month (wlasciciel_zus) and the history
// of their identity data (wlasciciel_historia), migration module "Wlasciciele".
// The income-tax, ledger, ZUS and annual-return modules build one over their
// connection to list owners and read the share schedule. Owners exist only for
// business companies. No cache: every call reads the database afresh.
#include "masterdata/company/CompanyRepository.h"
#include "masterdata/owners/Owner.h"
#include "masterdata/owners/OwnerShares.h"
#include "masterdata/owners/TaxSettingsUnlock.h"
#include "masterdata/owners/ZusSettings.h"

#include <QStringList>
#include <functional>
#include <memory>

namespace vendaro {

class TDbConnection;
class TDbQuery;

inline const QString kOwnersMigrationModule = QStringLiteral("Wlasciciele");

// Registers the steps of "Wlasciciele" (after "Firmy") on the global migrator.
// Safe to call more than once.
void RegisterOwnerMigrations();

enum TOwnerSqlDialect { odSqlServer, odSQLite };

class TOwnerRepository {
public:
    // Refuses a missing connection (EArgumentNilError) and a database kind
    // other than SQL Server and SQLite (EOwnerError).
    explicit TOwnerRepository(TDbConnection* connection);
    ~TOwnerRepository();
    TOwnerRepository(const TOwnerRepository&) = delete;
    TOwnerRepository& operator=(const TOwnerRepository&) = delete;

    static bool IsSupportedProvider(const QString& provider);

    TDbConnection& Connection() const { return *FConnection; }
    TOwnerSqlDialect Dialect() const { return FDialect; }
    TCompanyRepository& Companies() const { return *FCompanies; }
    // The day that counts as today for current shares; null: the clock's today.
    QDate Today() const { return FToday; }
    void SetToday(const QDate& day) { FToday = day; }

    bool SchemaExists();
    // The companies' tables, then "Wlasciciele".
    void CreateSchema();

    // ---- reading ----
    // All owners of the company, present and former, with their current
    // shares, by display name (Polish order, case ignored), then id.
    TOwners GetOwners(int companyId);
    bool FindById(int id, TOwner& owner);
    int OwnerCount(int companyId);
    Money SharesTotal(int companyId, int exceptId = 0);
    TOwnerShares GetShares(int companyId);
    TOwnerShares GetOwnerShares(int ownerId);
    TOwnerShareSchedule GetSchedule(int companyId);

    // ---- share changes ----
    // Records a change (for a join, `newOwner` is the new partner, returned as
    // stored). The result is the check's success or warning; an error raises.
    // A change in a month with a filed ZUS declaration raises EOwnerShareLocked
    // unless an administrator unlocks it with a reason.
    TOwnerValidationResult ApplyShareChange(int companyId, const TOwnerShareChange& change, TOwner& newOwner,
                                            const TTaxSettingsUnlock& unlock = {});
    // Undoes everything that starts on the latest change day; says what.
    QString UndoLastShareChange(int companyId, const TTaxSettingsUnlock& unlock = {});

    // ---- ZUS settings and identity history ----
    TZusSettingsList GetZusSettings(int ownerId);
    bool FindZusAt(int ownerId, const QDate& day, TZusSettings& settings);
    void SaveZus(TZusSettings& settings);
    void DeleteZus(int id);
    TOwnerIdentities GetIdentityHistory(int ownerId);
    void DeleteIdentityHistory(int id);

    // ---- saving and deleting owners ----
    void Save(TOwner& owner);
    // The first owner of a sole trader's company from its own data; the new
    // id, or 0 when nothing was created.
    int EnsureDefaultOwner(const TCompany& company);
    // What other modules keep for the owner ("deklaracje ZUS (2), zeznanie_pit (1)"); empty when nothing.
    QString DeleteBlockers(int id);
    void Delete(int id);

    // The statements of the schema, per dialect (tests read the SQL Server texts).
    static QStringList SchemaStatements(const TDbConnection& connection, int version);
    static int SchemaVersionCount();

private:
    using TBinder = std::function<void(TDbQuery&)>;

    int InsertRow(const QString& table, const QString& columns, const QString& params, const TBinder& bind);
    void UpdateRow(const QString& table, const QString& columns, int id, const TBinder& bind);
    void InTransaction(const std::function<void()>& work);
    TCompany RequireCompany(int companyId);
    TOwner RequireSavedOwner(int ownerId);
    QDate TodayDate() const;
    void ApplyCurrentShares(TOwners& owners, const TOwnerShares& shares) const;
    TOwnerShares SelectShares(const QString& condition, int id);
    bool FindZusById(int id, TZusSettings& settings);
    QString SettledDeclarations(int companyId, const QDate& day);
    bool CheckSettledPeriod(int companyId, const QDate& day, const TTaxSettingsUnlock& unlock);
    void CheckUniqueIds(const TOwner& owner, const TOwners& others) const;
    void DeleteOwnerRows(int ownerId);
    TOwners ReadOwners(TDbQuery& query);
    // The latest change day, read inside the write transaction.
    QDate StoredLastChangeDate(int companyId);

    TDbConnection* FConnection;
    TOwnerSqlDialect FDialect = odSQLite;
    std::unique_ptr<TCompanyRepository> FCompanies;
    QDate FToday;
};

// The versions of the owners plus, for every owner without one, an implicit
// version (id 0) from its join date with the share of its card.
TOwnerShares WithLegacyShares(const TOwners& owners, const TOwnerShares& shares);

} // namespace vendaro
