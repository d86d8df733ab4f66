#pragma once
// The store of assets under construction beside the fixed-asset register:
// the investments and their movements, and the transfer that creates a new
// card through the register in the same transaction as its movement. A
// balance check and the write it guards run in one write transaction, so
// that two stations never drive an investment below zero.
#include "assets/FixedAsset.h"
#include "assets/construction/FixedAssetConstruction.h"

namespace vendaro {

class TDbConnection;
class TFixedAssetRepository;

class TFixedAssetConstructionRepository {
public:
    // Refuses a missing register (EArgumentNilError).
    explicit TFixedAssetConstructionRepository(TFixedAssetRepository* assets);

    bool SchemaExists();
    void CreateSchema();
    // Ordered by number and id; empty without the tables.
    TFixedAssetConstructions GetConstructions(int companyId);
    bool FindConstruction(int id, TFixedAssetConstruction& construction);
    // "BUD/2025/013": one above the largest number of the year's prefix.
    QString NextNumber(int companyId, int year);
    void SaveConstruction(TFixedAssetConstruction& construction, const QString& user);
    void DeleteConstruction(int id);
    TFixedAssetConstructionItems GetItems(int constructionId);
    // The movements of the company's investments dated from the first to the last day, both whole.
    TFixedAssetConstructionItems Movements(int companyId, const QDate& firstDay, const QDate& lastDay);
    Money BalanceAt(int constructionId, const QDate& day);
    // An outlay or a write-off; `item` receives the saved movement.
    void AddItem(TFixedAssetConstructionItem& item, const QString& user);
    void DeleteItem(int id);
    // Creates the card (`asset` receives it) and the transfer movement; an
    // amount of 0 transfers the whole balance on the day.
    TFixedAssetConstructionItem TransferToAsset(int constructionId, const QDate& day, Money amount,
                                                TFixedAsset& asset, const QString& user);

    TFixedAssetRepository& Assets() const { return *FAssets; }
    TDbConnection& Connection() const { return *FConnection; }

private:
    void RequireCompany(int companyId);
    TFixedAssetConstruction RequireConstruction(int id);
    TFixedAssetConstructions SelectConstructions(const QString& condition, int id);
    TFixedAssetConstructionItems SelectItems(const QString& condition, const QDate& from = {}, const QDate& to = {},
                                             int id = 0);
    static void CheckBalance(const TFixedAssetConstructionItems& items);
    void InsertItem(TFixedAssetConstructionItem& item);

    TFixedAssetRepository* FAssets;
    TDbConnection* FConnection;
    bool FIsSqlServer = false;
};

} // namespace vendaro
