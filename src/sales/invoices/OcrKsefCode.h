#pragma once
// KSeF codes in a scanned invoice: the KSeF number in its recognised text
// (OCR misreads repaired against the number's checksum) and the verification
// links of its QR codes (KOD I of the invoice, KOD II of an offline
// certificate). Links are only parsed, never opened.
#include "sales/invoices/KsefEnvironment.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace vendaro {

enum TOcrKsefSource { oksQrCode, oksText };

struct TOcrKsefNumber {
    QString Number;        // upper case, with dashes
    bool Corrected = false;
    int Position = 0;      // 1-based, in the normalised text

    QString SellerNip() const { return Number.left(10); }
};

using TOcrKsefNumbers = QList<TOcrKsefNumber>;

struct TOcrKsefInvoiceLink {
    QString Url;
    TKsefEnvironment Environment = keTest;
    QString SellerNip;
    QDate IssueDate;
    QString HashUrl;       // 43 characters of Base64url, no "="
    TOcrKsefSource Source = oksQrCode;

    // The hash in standard Base64 with its padding.
    QString HashBase64() const;
};

struct TOcrKsefCertificateLink {
    QString Url;
    TKsefEnvironment Environment = keTest;
    QString ContextType;
    QString ContextId;
    QString SellerNip;
    QString CertificateSerial;
    QString HashUrl;
    TOcrKsefSource Source = oksQrCode;
};

struct TOcrKsefCode {
    QString KsefNumber;
    bool NumberCorrected = false;
    QStringList OtherNumbers;
    bool HasInvoiceLink = false;
    TOcrKsefInvoiceLink InvoiceLink;
    bool HasCertificateLink = false;
    TOcrKsefCertificateLink CertificateLink;
    bool Offline = false;
    QString Description;   // lines joined with CR LF

    bool IsEmpty() const { return KsefNumber.isEmpty() && !HasInvoiceLink && !HasCertificateLink; }
};

QString OcrKsefSourceName(TOcrKsefSource source);

// A KSeF number of 35 characters (or 36 in the printed 6-6 grouping) with a
// real date from 2021 to 2099 and a valid checksum; the text is trimmed and
// upper-cased first.
bool IsKsefNumberWithChecksum(const QString& text);
// Blanks and dashes of other kinds as a plain space and "-"; the length stays.
QString NormalizeOcrKsefText(const QString& text);
// One number as matched, white space removed, with misread characters
// repaired; empty when no repair gives a valid number.
QString RepairOcrKsefNumber(const QString& match, bool& corrected);
// The valid numbers of the text, each once, in order of appearance.
TOcrKsefNumbers FindOcrKsefNumbers(const QString& text);
bool ParseKsefInvoiceLink(const QString& text, TOcrKsefInvoiceLink& link);
bool ParseKsefCertificateLink(const QString& text, TOcrKsefCertificateLink& link);
// The number, links and a description of a scanned document's OCR text and
// the texts of its QR codes.
TOcrKsefCode RecognizeKsefCode(const QString& ocrText, const QStringList& qrTexts);

} // namespace vendaro
