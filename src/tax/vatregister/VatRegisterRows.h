#pragma once
// The stored form of a register entry: the columns of rejestr_vat and of its
// amount rows (rejestr_vat_kwota) declared once, and the conversion between an
// entry and its row. Used by the repository's units only.
#include "core/db/RowMap.h"
#include "tax/vatregister/VatRegisterTypes.h"

#include <QDateTime>
#include <memory>

namespace vendaro {

class TDbConnection;
class TDbQuery;

struct TVatRegisterRow {
    int Id = 0;
    int CompanyId = 0;
    int KindCode = 1;
    int Year = 0;
    int Month = 0;
    int SourceCode = 1;
    int InvoiceId = 0;
    int PurchaseId = 0;
    QString DocumentNumber;
    QDate IssueDate;
    QDate DeliveryDate;
    QDate ReceiptDate;
    QString CounterpartyCountry;
    QString CounterpartyTaxId;
    QString CounterpartyName;
    int KsefMarkerCode = 3;
    QString KsefNumber;
    int SalesDocument = 0;
    int PurchaseDocument = 0;
    bool Import = false;
    int Gtu = 0;
    int Procedures = 0;
    bool Correction89a = false;
    QDate Correction89aDueDate;
    QDate Correction89aPaymentDate;
    QString Notes;
    bool ChangedByHand = false;
    bool CashMethod = false;
    QDate PaymentDate;
    Money ProportionVat;
    int Proportion = 0;
    QDateTime CreatedAt;
    QDateTime ModifiedAt;
};

struct TVatRegisterAmountRow {
    int Id = 0;
    int EntryId = 0;
    QString Field;
    Money Amount;
};

const TRowMap<TVatRegisterRow>& VatRegisterRowMap();
const TRowMap<TVatRegisterAmountRow>& VatRegisterAmountRowMap();
TVatRegisterRow VatRegisterRowOf(const TVatRegisterEntry& entry);
TVatRegisterEntry VatRegisterEntryOf(const TVatRegisterRow& row);
// The field of a stored amount-row name; false for a name no field has.
bool VatRegisterFieldOfName(const QString& name, TJpkField& field);

// One prepared INSERT per table, reused for every entry of an import.
class TVatRegisterWriter {
public:
    explicit TVatRegisterWriter(TDbConnection& connection);
    ~TVatRegisterWriter();
    // Inserts the (normalised) entry and its non-zero amounts; sets its Id.
    void Insert(TVatRegisterEntry& entry, const QDateTime& now);
    // Rewrites the entry's row and its amounts.
    void Update(const TVatRegisterEntry& entry, const QDateTime& now);
    // Removes the entry and its amounts.
    void Remove(int id);

private:
    void WriteAmounts(int entryId, const TJpkAmounts& amounts);
    TDbConnection& FConnection;
    std::unique_ptr<TDbQuery> FInsert;
    std::unique_ptr<TDbQuery> FInsertAmount;
    std::unique_ptr<TDbQuery> FUpdate;
    std::unique_ptr<TDbQuery> FDeleteAmounts;
    std::unique_ptr<TDbQuery> FDelete;
};

} // namespace vendaro
