#pragma once
// All exchange rates of the database (shared by every company) in kurs_waluty,
// one per currency and day, and the mark up to which table A has been checked
// in kurs_waluty_pobranie.
#include "masterdata/rates/ExchangeRate.h"

#include <QStringList>

namespace vendaro {

class TDbConnection;
class TDbQuery;

inline const QString kExchangeRatesMigrationModule = QStringLiteral("Kursy");

// Registers step 1 of "Kursy" on the global migrator; safe to call again.
void RegisterExchangeRateMigrations();

enum TExchangeRateSqlDialect { erdSqlServer, erdSQLite };

using TCurrencyCodes = QStringList;

// A plain object on a connection it does not own; one thread at a time.
class TExchangeRateRepository {
public:
    // Refuses a missing connection and a database other than SQL Server and SQLite.
    explicit TExchangeRateRepository(TDbConnection* connection);
    TExchangeRateRepository(const TExchangeRateRepository&) = delete;
    TExchangeRateRepository& operator=(const TExchangeRateRepository&) = delete;

    static bool IsSupportedProvider(const QString& provider);
    // The statements of the schema step, in the order they run.
    static QStringList SchemaStatements(const TDbConnection& connection);

    TDbConnection& Connection() const { return *FConnection; }
    TExchangeRateSqlDialect Dialect() const { return FDialect; }
    bool SchemaExists();
    // Runs the pending steps of "Kursy"; EExchangeRateError with the migrator's text.
    void CreateSchema();

    bool FindById(int id, TExchangeRate& rate);
    bool FindRate(const QString& currency, const QDate& date, TExchangeRate& rate);
    // The newest rate of the currency strictly before the day, downloaded or manual.
    bool FindLatestBefore(const QString& currency, const QDate& date, TExchangeRate& rate);
    // Newest day first, then by code; an empty currency lists all.
    std::vector<TExchangeRate> GetRates(const QString& currency, const QDate& from, const QDate& to);
    // In code order; two invalid bounds: every currency ever stored; an invalid
    // upper bound stands for 31 December 2099.
    TCurrencyCodes GetCurrencies(const QDate& from = {}, const QDate& to = {});
    // The days with at least one downloaded rate, ascending.
    QList<QDate> GetNbpDates(const QDate& from, const QDate& to);
    int RateCount();

    // Inserts or updates a manual rate by its rules and returns it as stored.
    void SaveManual(TExchangeRate& rate);
    // Deletes a manual rate; a missing or downloaded one is refused.
    void Delete(int id);
    // Stores the rates of downloaded tables in one transaction of its own (one
    // retry after a database error); a currency and day that has a rate keeps
    // it (a manual rate that differs from the bank's is logged as a warning).
    // Returns the number inserted.
    int SaveNbpTables(const std::vector<TNbpTable>& tables);

    // The day up to which table A has been checked; invalid when unknown.
    QDate GetCheckedUntil();
    // Moves the mark forward; never back.
    void SetCheckedUntil(const QDate& date);

private:
    bool FindOne(const QString& sql, const QString& currency, const QDate& date, int id, TExchangeRate& rate);
    int InsertRate(const TExchangeRate& rate);
    int InsertNbpRates(const std::vector<TNbpTable>& tables, QStringList& warnings);

    TDbConnection* FConnection;
    TExchangeRateSqlDialect FDialect;
};

} // namespace vendaro
