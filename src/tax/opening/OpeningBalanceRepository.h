#pragma once
// The store of the opening data: the company's row, its turnovers of earlier
// years and its KPiR state of the transition year, with the rules that keep
// them in step with the transition day.
#include "tax/opening/OpeningBalance.h"

#include <QString>
#include <memory>

namespace vendaro {

class TCompanyRepository;
class TDbConnection;
struct TCompany;
struct TTaxContext;

enum TOpeningBalanceSqlDialect { obdSqlServer, obdSQLite };

// Created per use on a connection it does not own; main thread of the connection.
class TOpeningBalanceRepository {
public:
    // EArgumentNilError without a connection; EOpeningBalanceError on another kind of database.
    explicit TOpeningBalanceRepository(TDbConnection* connection);
    ~TOpeningBalanceRepository();
    TOpeningBalanceRepository(const TOpeningBalanceRepository&) = delete;
    TOpeningBalanceRepository& operator=(const TOpeningBalanceRepository&) = delete;

    static bool IsSupportedProvider(const QString& provider);

    TDbConnection& Connection() const { return *FConnection; }
    TCompanyRepository& Companies() const { return *FCompanies; }
    TOpeningBalanceSqlDialect Dialect() const { return FDialect; }

    bool SchemaExists();
    void CreateSchema();

    // False and a zeroed record when there is none or the tables are missing.
    bool Find(int companyId, TOpeningBalance& balance);
    // A stored record must still carry the modification time it was read with:
    // a change saved meanwhile elsewhere is refused, never overwritten.
    void Save(TOpeningBalance& balance, const QString& login);

    TAnnualTurnoverArray GetTurnovers(int companyId); // latest year first
    bool FindTurnover(int companyId, int year, TAnnualTurnover& turnover);
    void SaveTurnover(TAnnualTurnover& turnover, const QString& login);
    void DeleteTurnover(int id);

    bool CarryForwardFor(int companyId, int year, int month, bool quarterly, Money& amount);
    bool TaxReturnRevenue(int companyId, int year, Money& amount);
    bool ApplyPreviousYear(int companyId, int year, TTaxContext& context);

    bool FindLedgerOpening(int companyId, TLedgerOpening& opening);
    // Joins the caller's open transaction, else runs in one of its own.
    void SaveLedgerOpening(TLedgerOpening& opening, const QString& login);
    // The rates and the state go together in one transaction, or not at all.
    void DeleteLedgerOpening(int companyId);

private:
    TCompany CheckCompany(int companyId);
    bool TablesExist();
    bool LedgerTablesExist();
    bool FindTurnoverById(int id, TAnnualTurnover& turnover);

    TDbConnection* FConnection;
    TOpeningBalanceSqlDialect FDialect = obdSQLite;
    std::unique_ptr<TCompanyRepository> FCompanies;
    bool FTablesExist = false;
    bool FLedgerTablesExist = false;
};

} // namespace vendaro
