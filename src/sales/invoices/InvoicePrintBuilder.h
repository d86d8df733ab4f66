#pragma once
// The finished texts of an invoice printout: title, number, dates, parties,
// line and VAT-summary rows, totals, payment, annotations, correction, footer
// and the KSeF number, note and verification links. The printout only lays
// them out.
#include "sales/invoices/Invoice.h"

#include <QList>
#include <QString>

namespace vendaro {

struct TInvoicePrintPair {
    QString Caption;
    QString Value;
};

struct TInvoicePrintLine {
    QString No;
    QString Name;
    QString Quantity;
    QString UnitName;
    QString Price;
    QString Value;
    QString Rate;
    bool Before = false;
};

struct TInvoicePrintSummary {
    QString Rate;
    QString Net;
    QString Vat;
    QString Gross;
    QString VatPln;
};

struct TInvoicePrintData {
    QString Title;
    QString Number;
    QString Notice;
    QList<TInvoicePrintPair> Dates;
    QString Seller;
    QString Buyer;
    QString OtherParties;
    QString PriceCaption;
    QString ValueCaption;
    QList<TInvoicePrintLine> Lines;
    QList<TInvoicePrintSummary> Summary;
    bool ShowVatPln = false;
    QString CurrencyCode;
    QString TotalNet;
    QString TotalVat;
    QString TotalGross;
    QString AmountDue;
    QString Payment;
    QString Annotations;
    QString Correction;
    QString Footer;
    QString KsefNumber;
    QString QrUrl;
    QString QrLabel;
    QString CertificateQrUrl;
    QString CertificateQrLabel;
    QString KsefNote;

    // Plain text, one item per line (CR LF).
    QString Text() const;
};

QString FormatPrintAmount(Money value);
QString FormatPrintQuantity(double value);
QString FormatPrintPrice(double value);
QString PartyPrintText(const TInvoiceParty& party);
// Base64 to Base64URL without the trailing "=".
QString KsefHashToBase64Url(const QString& base64);
QString SummaryCategoryPrintText(TVatSummaryCategory category);

inline const QString kProformaNoticeText = QStringLiteral(
    "Dokument nie jest fakturą VAT ani dokumentem księgowym - nie stanowi podstawy do odliczenia podatku VAT. "
    "Fakturę VAT wystawimy po otrzymaniu zapłaty lub wykonaniu dostawy (usługi).");

class TInvoicePrintBuilder {
public:
    static TInvoicePrintData Build(const TInvoice& invoice);
    static TInvoicePrintData BuildProforma(const TInvoice& proforma);
};

} // namespace vendaro
