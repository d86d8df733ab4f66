#pragma once
// All SQL of the VAT register: the entries (rejestr_vat) with one amount row
// per non-zero JPK field (rejestr_vat_kwota), the month locks read from the
// JPK_VAT files (rejestr_vat_jpk), migration module "EwidencjaVAT".
#include "tax/vatregister/VatRegisterTypes.h"

#include <QString>
#include <memory>

namespace vendaro {

class TDbConnection;
class TCompanyRepository;

inline const QString kVatRegisterMigrationModule = QStringLiteral("EwidencjaVAT");

// Registers the steps of "EwidencjaVAT" on the global migrator (after "Firmy").
void RegisterVatRegisterMigrations();
QString VatRegisterStepDescription(int version);
int VatRegisterSchemaVersionCount();

class TVatRegisterRepository {
public:
    explicit TVatRegisterRepository(TDbConnection* connection);
    ~TVatRegisterRepository();
    TVatRegisterRepository(const TVatRegisterRepository&) = delete;
    TVatRegisterRepository& operator=(const TVatRegisterRepository&) = delete;

    static bool IsSupportedProvider(const QString& providerName);
    TDbConnection& Connection() const { return *FConnection; }
    TCompanyRepository& Companies() const { return *FCompanies; }

    void CreateSchema();
    bool SchemaExists();

    // Normalises, validates, refuses a locked month, inserts (Id 0) or updates;
    // the entry and its amounts in one transaction (joining the caller's).
    void Save(TVatRegisterEntry& entry);
    // Nothing for a missing id; a locked month is refused.
    void Delete(int id);
    bool FindById(int id, TVatRegisterEntry& entry);
    TVatRegisterEntries GetEntries(int companyId, int year, int firstMonth, int lastMonth);

    // A free transfer of a fixed asset as an internal sales document (WEW) of
    // the date's month; answers the saved entry.
    TVatRegisterEntry AddFixedAssetSupply(int companyId, const QDate& date, const QString& documentNumber,
                                          const QString& description, const QString& rate, Money net, Money tax);

    // Bad debts (art. 89a): the decrease of an unpaid invoice and the increase
    // after its payment, both as manual sales entries.
    bool FindBadDebtCorrection(int companyId, const QString& documentNumber, const QDate& dueDay,
                               TVatRegisterEntry& entry);
    TVatRegisterEntries GetBadDebtCorrections(int companyId);
    // share: the unpaid part of the invoice's gross, above 0 and at most 1.
    TVatRegisterEntry AddBadDebtCorrection(int companyId, int invoiceId, int year, int month, const QDate& dueDate,
                                           double share);
    TVatRegisterEntry AddBadDebtIncrease(int companyId, const TVatRegisterEntry& decrease, int year, int month,
                                         const QDate& paymentDate, const TJpkAmounts& amounts);

    TVatPeriodLock PeriodLock(int companyId, int year, int month);
    static QString LockedMessage(TVatPeriodLock lock, int year, int month);
    static QString LockReason(TVatPeriodLock lock);

private:
    void CheckOpen(int companyId, int year, int month);
    void WriteAmounts(int entryId, const TJpkAmounts& amounts, bool replace);
    TDbConnection* FConnection;
    std::unique_ptr<TCompanyRepository> FCompanies;
};

} // namespace vendaro
