#pragma once
// The store of every tax setting: the yearly income-tax settings of each owner,
// the VAT versions of each company, and the statutory limits (kept as indicator
// values). A change past its statutory deadline is refused unless an
// administrator unlocks it with a reason; the unlock is kept on the row and
// written to the program log. Tables of the migration module "Podatki".
#include "core/Providers.h"
#include "base/Exceptions.h"
#include "masterdata/taxsettings/PitIncome.h"
#include "masterdata/taxsettings/PitRelief.h"
#include "masterdata/taxsettings/TaxLoss.h"
#include "masterdata/taxsettings/TaxSettings.h"
#include "masterdata/taxsettings/VatSettings.h"

#include <functional>
#include <memory>

namespace vendaro {

class TCompanyRepository;
class TDbConnection;
class TDbQuery;
class TIndicatorRepository;
class TOwnerRepository;
struct TOwner;

inline const QString kTaxSettingsMigrationModule = QStringLiteral("Podatki");

// Every refusal of the tax settings repository.
class ETaxSettingsError : public Exception {
public:
    using Exception::Exception;
};

// A change refused because its deadline has passed and no valid unlock was given.
class ETaxSettingsLocked : public ETaxSettingsError {
public:
    ETaxSettingsLocked(const QString& message, const QDate& deadline) : ETaxSettingsError(message), FDeadline(deadline)
    {
    }
    const QDate& Deadline() const { return FDeadline; }

private:
    QDate FDeadline;
};

enum TTaxSettingsSqlDialect { tdSqlServer, tdSQLite };

// Registers the thirteen steps of "Podatki" (after "Firmy", "Wskazniki" and
// "Wlasciciele") with the global migrator, once.
void RegisterTaxSettingsMigrations();

// Fills the year-before facts of a context (sales and revenue of the year
// before) from the opening balances of a company. Left empty until the opening
// balances are built; the repository tests it before every call.
using TPreviousYearSource =
    std::function<void(TDbConnection& connection, TTaxContext& context, int companyId, int year)>;
using TaxPreviousYearSourceProvider = TProviderKey<TPreviousYearSource, "TaxPreviousYearSource">;

class TTaxSettingsRepository {
public:
    // Refuses a missing connection and a database kind other than SQL Server and SQLite.
    explicit TTaxSettingsRepository(TDbConnection* connection);
    ~TTaxSettingsRepository();
    TTaxSettingsRepository(const TTaxSettingsRepository&) = delete;
    TTaxSettingsRepository& operator=(const TTaxSettingsRepository&) = delete;

    static bool IsSupportedProvider(const QString& provider);

    TDbConnection& Connection() const { return *FConnection; }
    TOwnerRepository& Owners() const { return *FOwners; }
    TCompanyRepository& Companies() const;
    TIndicatorRepository& Indicators() const { return *FIndicators; }

    bool SchemaExists();
    void CreateSchema();

    // The full context of a company's year.
    TTaxContext CompanyContext(int companyId, int year, const QDateTime& today);

    // ---- income-tax settings of an owner's year ----
    TPitSettingsArray GetPitSettings(int ownerId);
    bool FindPit(int ownerId, int year, TPitSettings& settings);
    void SavePit(TPitSettings& settings, const TTaxContext& context, const TTaxSettingsUnlock& unlock = {});
    void DeletePit(int ownerId, int year, const TTaxContext& context, const TTaxSettingsUnlock& unlock = {});

    // ---- VAT versions of a company ----
    TVatSettingsArray GetVatSettings(int companyId);
    bool FindVatAt(int companyId, const QDate& date, TVatSettings& settings);
    void SaveVat(TVatSettings& settings, const TTaxContext& context, const TTaxSettingsUnlock& unlock = {});
    void DeleteVat(int id, const TTaxContext& context, const TTaxSettingsUnlock& unlock = {});

    // ---- tax losses of an owner and their deductions (no deadline lock) ----
    TTaxLossArray GetLosses(int ownerId);
    bool FindLoss(int id, TTaxLoss& loss);
    void SaveLoss(TTaxLoss& loss, const QString& login);
    void DeleteLoss(int id);
    Money LossDeductionFor(int ownerId, int year);

    // ---- relief entries of an owner's year (no deadline lock) ----
    TPitReliefArray GetReliefs(int ownerId, int year);
    bool FindRelief(int id, TPitRelief& relief);
    void SaveRelief(TPitRelief& relief, const QString& login);
    void DeleteRelief(int id);

    // ---- family status and other incomes of an owner's year (no deadline lock) ----
    bool FindSpouse(int ownerId, int year, TPitSpouse& spouse);
    void SaveSpouse(TPitSpouse& spouse, const QString& login);
    void DeleteSpouse(int ownerId, int year);
    bool FindOtherIncome(int ownerId, int year, TPitOtherIncome& other);
    // Deletes the stored record instead when the given one holds nothing.
    void SaveOtherIncome(TPitOtherIncome& other, const QString& login);
    void DeleteOtherIncome(int ownerId, int year);
    // The years before `year` with the person's internet relief and with any data of the person.
    TPitInternetHistory InternetHistory(int ownerId, int year, TPitReliefPerson person);

    // ---- limits: indicator values ----
    // The limits of a year; year 0 gives every year the catalogue covers.
    TTaxLimitArray GetLimits(int year);
    // Stores a limit typed in by hand as a manual indicator value.
    void SaveLimit(const TTaxLimit& limit);

    // ---- migration steps kept with the repository ----
    static void MigrateLegacyLimits(TDbConnection& connection);
    static void MigratePitToOwners(TDbConnection& connection);
    static void MoveSpouseIncomeToSources(TDbConnection& connection);

private:
    using TBinder = std::function<void(TDbQuery&)>;
    int InsertRow(const QString& table, const QString& columns, const TBinder& bind);
    // Updates the row only while it still carries the modification time the
    // caller read: a change saved meanwhile by someone else is refused.
    void UpdateRow(const QString& table, const QString& columns, int id, const QDateTime& readModifiedAt,
                   const QString& conflictMessage, const TBinder& bind);
    void DeleteRow(const QString& table, int id);
    void InTransaction(const std::function<void()>& work);
    TTaxContext FillLimits(const TTaxContext& context);
    TTaxContext CompleteTaxContext(const TTaxContext& context, int companyId, int year);
    QString RequireCompany(int companyId);
    TOwner RequireOwner(int ownerId, QString& displayName);
    static bool RequireUnlock(const TTaxValidationResult& result, const TTaxSettingsUnlock& unlock);
    bool FindPitById(int id, TPitSettings& settings);
    bool FindVatById(int id, TVatSettings& settings);
    bool OwnerYearHasDetails(int ownerId, int year);
    TPitIncomeLineArray ReadIncomeLines(const QString& table, const QString& parentColumn, int parentId);
    void ReplaceIncomeLines(const QString& table, const QString& parentColumn, int parentId,
                            const TPitIncomeLineArray& lines);
    TTaxForm RequirePitForm(int ownerId, int year);

    TDbConnection* FConnection;
    TTaxSettingsSqlDialect FDialect = tdSQLite;
    std::unique_ptr<TIndicatorRepository> FIndicators;
    std::unique_ptr<TOwnerRepository> FOwners; // owns the company repository it builds on
};

} // namespace vendaro
