#pragma once
// A pro forma: an offer in the shape of a sales VAT invoice, kept in tables of
// its own with a numbering of its own. In memory it is a TInvoice; here are its
// states, the row of its list and its numbering settings.
#include "sales/invoices/Invoice.h"

#include <QList>

namespace vendaro {

// A pro forma rule is broken; callers that catch invoice errors catch these too.
VENDARO_EXCEPTION(EProformaError, EInvoiceError);

// Stored in faktura_proforma.stan as the ordinal + 1.
enum TProformaState : unsigned char { prsOpen, prsRealized, prsCancelled };

int ProformaStateCode(TProformaState state);
// Raises EProformaError for a code outside 1..3.
TProformaState ProformaStateFromCode(int code);
QString ProformaStateCaption(TProformaState state);

struct TProformaListItem {
    int Id = 0;
    QString Number;
    TProformaState State = prsOpen; // as stored
    QDate IssueDate;
    QDate DueDate;
    int ContractorId = 0;
    QString BuyerName;
    QString BuyerTaxId;
    QString BuyerTaxIdCountry;
    Money TotalNet;
    Money TotalVat;
    Money TotalGross;
    QString CurrencyCode;
    int InvoiceId = 0;
    QString InvoiceNumber;
    TInvoiceState InvoiceState = isDraft;
    QDateTime RealizedAt;

    // A realised pro forma whose invoice is gone or cancelled is open again.
    TProformaState EffectiveState() const;
    // The linked invoice as the list shows it; empty without one.
    QString InvoiceText() const;
};
using TProformaListItems = QList<TProformaListItem>;

int IndexOfProformaItem(const TProformaListItems& items, int id);

// The pro forma state rule on the stored values.
TProformaState EffectiveProformaState(TProformaState stored, int invoiceId, TInvoiceState invoiceState);

// The company's pro forma number pattern and counting period.
struct TProformaNumbering {
    QString Pattern;
    TNumberingPeriod Period = npMonthly;

    static TProformaNumbering Default();
    // The first problem of the settings, empty when they are valid; strict also
    // asks for the fields of the period.
    QString Validate(bool strict) const;
    bool SameAs(const TProformaNumbering& other) const;
};

inline constexpr int kProformaPatternMaxLength = 100;
QString ProformaPatternParamKey(int companyId);
QString ProformaPeriodParamKey(int companyId);

} // namespace vendaro
