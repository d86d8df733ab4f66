#pragma once
// KSeF collective payment identifiers: one bank transfer paying several KSeF
// invoices of a supplier carries one in its title. Shape, checksum, the NIP it
// holds and the search in free text (bank statement titles).
#include "base/Money.h"

#include <QString>
#include <QStringList>

namespace vendaro {

struct TKsefCollectiveInvoice {
    QString KsefNumber;
    Money Amount;
    QString CurrencyCode;
    QString Description;

    static TKsefCollectiveInvoice Make(const QString& ksefNumber, Money amount, const QString& currencyCode,
                                       const QString& description);
};

// CRC-8 (polynomial 0x07, start 0, no reflection, no final XOR) over the low
// bytes of the characters, as two upper-case hexadecimal digits.
QString KsefCrc8(const QString& text);
QString NormalizeCollectiveId(const QString& text);
bool IsValidCollectiveId(const QString& text);
QString CollectiveIdNip(const QString& text);
QStringList FindCollectiveIds(const QString& text);
void AddUniqueText(QStringList& texts, const QString& text);

} // namespace vendaro
