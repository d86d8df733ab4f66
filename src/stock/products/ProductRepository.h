#pragma once
// The store of a database's product catalogue and stock: the schema of
// "Towary" and the FIFO valuation of each product's stock documents.
#include "stock/products/StockFifo.h"

#include "masterdata/company/Company.h"

#include <QDateTime>
#include <QList>
#include <functional>
#include <memory>

namespace vendaro {

class TDbConnection;
class TCompanyRepository;

class TProductRepository {
public:
    // Refuses a database other than SQL Server and SQLite.
    explicit TProductRepository(TDbConnection& connection);
    ~TProductRepository();
    TProductRepository(const TProductRepository&) = delete;
    TProductRepository& operator=(const TProductRepository&) = delete;

    static bool IsSupportedProvider(const QString& provider);

    TDbConnection& Connection() const { return FConnection; }
    bool IsSqlServer() const { return FIsSqlServer; }

    // The time stamp of a save (the program clock; tests may set their own).
    QDateTime CurrentTime() const;
    void SetClock(std::function<QDateTime()> clock) { FClock = std::move(clock); }

    bool SchemaExists();
    // The company, or EProductError "Nie znaleziono firmy (id %d).".
    TCompany RequireCompany(int companyId);

    // Brings "Towary" up to date (at once when nothing is pending); a failed
    // migration raises EProductError with the migrator's text.
    void CreateSchema();

    // Values the product's whole history again: the costs go into the prices
    // of its outgoing lines, the open layers into magazyn_partia and the
    // allocations into magazyn_rozchod_partii. Joins the caller's transaction.
    void RebuildFifo(int productId);
    // The same for many products, in one transaction; returns how many.
    int RebuildFifo(const QList<int>& productIds);

    // What the FIFO valuation gives for one product up to a day (null: all).
    TFifoResult FifoOf(int productId, const QDate& dateLimit = QDate());

private:
    void RebuildOne(int productId);
    TDbConnection& FConnection;
    bool FIsSqlServer = false;
    std::unique_ptr<TCompanyRepository> FCompanies;
    std::function<QDateTime()> FClock;
};

} // namespace vendaro
