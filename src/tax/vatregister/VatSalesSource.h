#pragma once
// The issued sales invoices as the register reads them: one narrow read of the
// header, the buyer, the KSeF state, the VAT summary, the lines' GTU and
// procedure marks, the corrected invoices and the received payments, each a
// single statement over the same condition. What the entries of a month are
// follows from these by the rules below.
#include "masterdata/taxsettings/JpkTypes.h"
#include "sales/invoices/InvoiceTypes.h"
#include "tax/vatregister/VatCashMethod.h"
#include "tax/vatregister/VatRegisterTypes.h"

#include <QDate>
#include <QList>
#include <functional>

namespace vendaro {

class TDbConnection;
class TDbQuery;

struct TVatSalesSummaryRow {
    QString Category; // "1", "6_2", "11" ...
    Money Net;        // invoice currency
    Money Vat;        // invoice currency
    Money VatPln;     // null when not given
    bool HasVatPln = false;
};

struct TVatSalesDocument {
    int Id = 0;
    int CompanyId = 0;
    QString Number;
    TInvoiceKind Kind = ikVat;
    QDate IssueDate;
    QDate SaleDate;
    QDate PeriodTo;
    bool CashMethod = false;
    bool ReceiptInvoice = false;
    QString CurrencyCode;
    // The exchange rate in millionths of a złoty; 0 in PLN.
    qint64 RateMicros = 0;
    Money Gross;
    TCorrectionType CorrectionType = ctNone;
    // The tax point of the first corrected invoice; null when unknown.
    QDate CorrectedDay;
    QString BuyerCountry;
    QString BuyerTaxId;
    QString BuyerName;
    TJpkKsefMarker KsefMarker = jkmOutsideKsef;
    QString KsefNumber;
    TJpkGtus Gtu;
    TJpkProcedures Procedures;
    QList<TVatSalesSummaryRow> Summary;
    TVatCashPayments Payments;
    Money Paid;

    // Sale date, else end of the period, else issue date.
    QDate TaxPointDay() const;
    // The day whose month the invoice's entry falls in (corrections by their type).
    QDate RegisterDay() const;
};
using TVatSalesDocuments = QList<TVatSalesDocument>;

// Reads the company's issued invoices (not those the previous program
// settled) that meet `where` (over alias f of faktura); `bind` sets its
// parameters on each statement. Payments are read for cash-method invoices only.
TVatSalesDocuments ReadVatSalesDocuments(TDbConnection& connection, int companyId, const QString& where,
                                         const std::function<void(TDbQuery&)>& bind);

// A stored exchange rate ("4.123456") in millionths of a złoty; 0 for an empty or unreadable text.
qint64 VatRateMicros(const QString& text);

// The register amounts of the invoice's VAT summary in złoty; the categories
// the register does not take (4, 5) go to `left`.
TJpkAmounts VatSalesAmounts(const TVatSalesDocument& document, QStringList& left);

// The sales entry of the invoice for a period (without amounts' cash shares).
TVatRegisterEntry VatSalesEntry(const TVatSalesDocument& document, int year, int month);

} // namespace vendaro
