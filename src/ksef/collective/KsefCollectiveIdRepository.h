#pragma once
// Which KSeF invoices belong to which collective payment identifier, per
// company, and whether the program generated the identifier or learned it
// from KSeF. Identifiers are resolved without asking KSeF again, and one the
// program generated and no transfer uses yet is reused for the same invoices.
#include "base/Money.h"
#include "sales/invoices/KsefCollectiveId.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <vector>

namespace vendaro {

class TDbConnection;

inline const QString kKsefCollectiveIdMigrationModule = QStringLiteral("KSeFIdentyfikatory");
// Registers the module's step on the global migrator (once).
void RegisterKsefCollectiveIdMigrations();

struct TKsefCollectiveIdEntry {
    int Id = 0;
    QString Identifier;
    QString KsefNumber;
    bool HasPayment = false;
    Money Amount; // in grosz: the column holds two decimals
    QString CurrencyCode;
    QString Description;
    bool GeneratedInProgram = false;
    QDateTime SavedAt;

    static TKsefCollectiveIdEntry Make(const QString& identifier, const QString& ksefNumber, bool generated,
                                       bool hasPayment, Money amount, const QString& currency,
                                       const QString& description);
};

class TKsefCollectiveIdRepository {
public:
    TKsefCollectiveIdRepository(TDbConnection* connection, int companyId);
    static bool IsSupportedProvider(const QString& provider);

    bool SchemaExists();
    void CreateSchema();
    int Save(const std::vector<TKsefCollectiveIdEntry>& entries);
    std::vector<TKsefCollectiveIdEntry> Entries(const QString& identifier);
    QStringList InvoicesOf(const QString& identifier);
    bool IsUsed(const QString& identifier);
    QStringList Unused();
    QString FindUnused(const std::vector<TKsefCollectiveIdEntry>& invoices);

private:
    bool TransfersColumnExists();
    QStringList UnusedGenerated(const QString& ksefNumber);

    TDbConnection* FConnection;
    int FCompanyId;
};

} // namespace vendaro
