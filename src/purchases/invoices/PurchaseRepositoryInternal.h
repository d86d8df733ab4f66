#pragma once
// Reading helpers shared by the units of the purchase repository.
#include "purchases/invoices/Purchase.h"
#include "purchases/invoices/PurchaseRepository.h"

#include <QStringView>

namespace vendaro {

class TDbField;
class TDbQuery;

namespace purchasesql {

// NULL reads as 0; anything else rounded to the grosz.
Money Amount(const TDbField& field);
// NULL reads as 0.
int Int(const TDbField& field);
// Any value other than 0 is true; NULL is false.
bool Flag(const TDbField& field);
// The day of a date column; NULL is the zero (null) date.
QDate Day(const TDbField& field);

// Where each column of a header query stands, found once per query; -1 for a
// column the query lacks (a database before some step).
struct THeaderColumns {
    explicit THeaderColumns(const TDbQuery& query);
    int Id, CompanyId, State, Rejected, RejectReason, PreviousProgram, Kind, Number, CorrectedNumber, ContractorId,
        SupplierName, SupplierCountry, SupplierTaxId, IssueDate, PurchaseDate, ReceiptDate, KsefMarker, KsefNumber,
        Document, Import, Transaction, SplitPayment, CurrencyCode, ExchangeRate, ExchangeRateDate, TotalNet, TotalVat,
        TotalGross, TotalVatPln, DueDate, PaymentForm, VatDeductionPercent, VatYear, VatMonth, CostKind, VehicleId,
        Description, Notes, ProjectId, ProjectMarkup, HasXml, PaidAmount, CreatedBy, CreatedAt, ModifiedBy,
        ModifiedAt, Version;
};

// A header in the stored forms; amounts and lines empty. A stored code outside
// its table raises EPurchaseError.
TPurchaseInvoice ReadHeader(const TDbQuery& query, const THeaderColumns& columns);

// The tax key of a tax id: upper case, only 0-9 and A-Z kept, and a leading
// two-letter country prefix dropped from a key of three characters or more.
QString TaxKey(const QString& taxId);
// The name key: upper case, letters and digits only.
QString NameKey(const QString& name);

} // namespace purchasesql

} // namespace vendaro
