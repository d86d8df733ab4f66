#pragma once
// The printout of a sales invoice or a pro forma: the print data laid out on
// A4 pages (title and dates, parties, the line and VAT-summary tables, totals,
// payment, KSeF number, the KSeF QR codes, footer, page numbers), shown in the
// preview, printed or saved as PDF through the print runner.
#include "base/Exceptions.h"
#include "sales/invoices/Invoice.h"
#include "sales/invoices/InvoicePrintBuilder.h"
#include "ui/print/PrintReport.h"

#include <QImage>

class QWidget;

namespace vendaro {

VENDARO_EXCEPTION(EInvoicePrintError, Exception);

inline const QString kInvoiceQrName = QStringLiteral("KodQRWeryfikacjiFaktury");
inline const QString kCertificateQrName = QStringLiteral("KodQRCertyfikatu");

class TInvoicePrintReport {
public:
    // Lays the data out; EInvoicePrintError when that fails.
    void Prepare(const TInvoicePrintData& data);

    int PageCount() const { return FReport.PageCount(); }
    QString PreparedText() const;
    // The link of the first picture of that name; empty when none.
    QString PreparedQrText(const QString& objectName) const;
    const TPrintReport& Report() const { return FReport; }

    // The QR code of the text (level M, quiet zone of 4 modules), 24-bit,
    // `modulePixels` pixels a module.
    static QImage QrBitmap(const QString& text, int modulePixels);

    void ShowPreview(QWidget* parent = nullptr);
    bool Print(bool showDialog, QWidget* parent = nullptr);
    void ExportToPdf(const QString& fileName) const;

    static void ShowInvoice(const TInvoice& invoice, QWidget* parent = nullptr);
    static void SaveInvoicePdf(const TInvoice& invoice, const QString& fileName);
    static void ShowProforma(const TInvoice& proforma, QWidget* parent = nullptr);
    static void SaveProformaPdf(const TInvoice& proforma, const QString& fileName);

    // The proposed PDF name: the number (else the KSeF number) with the
    // characters file names do not allow as "_", and ".pdf".
    static QString ProposedPdfName(const TInvoice& invoice);
    // Asks for the PDF file; empty when cancelled.
    static QString AskPdfFile(const TInvoice& invoice, const QString& title, QWidget* parent = nullptr);

private:
    TPrintReport FReport;
};

// A file name with the characters Windows refuses (control characters,
// " * / \ : < > ? |) replaced by "_".
QString SafeFileNameText(const QString& text);

} // namespace vendaro
