#pragma once
// KSeF collective payment identifiers: one bank transfer paying several KSeF
// invoices of a supplier carries one in its title. Shape, checksum, the NIP it
// holds and the search in free text (bank statement titles).
#include "base/Exceptions.h"
#include "base/Money.h"

#include <QString>
#include <QList>
#include <QStringList>
#include <memory>

namespace vendaro {

VENDARO_EXCEPTION(EKsefCollectiveIdError, Exception);

struct TKsefCollectiveInvoice {
    QString KsefNumber;
    Money Amount;
    QString CurrencyCode;
    QString Description;

    static TKsefCollectiveInvoice Make(const QString& ksefNumber, Money amount, const QString& currencyCode,
                                       const QString& description);
};

// Resolves and generates collective payment identifiers for one company.
class IKsefCollectiveIdProvider {
public:
    virtual ~IKsefCollectiveIdProvider() = default;
    // A valid, normalised identifier for one transfer paying these invoices.
    virtual QString Generate(const QList<TKsefCollectiveInvoice>& invoices) = 0;
    // The upper-case KSeF numbers of the invoices the identifier covers.
    virtual QStringList InvoicesOf(const QString& identifier) = 0;
};
using IKsefCollectiveIdProviderPtr = std::shared_ptr<IKsefCollectiveIdProvider>;

// CRC-8 (polynomial 0x07, start 0, no reflection, no final XOR) over the low
// bytes of the characters, as two upper-case hexadecimal digits.
QString KsefCrc8(const QString& text);
QString NormalizeCollectiveId(const QString& text);
bool IsValidCollectiveId(const QString& text);
QString CollectiveIdNip(const QString& text);
QStringList FindCollectiveIds(const QString& text);
void AddUniqueText(QStringList& texts, const QString& text);

} // namespace vendaro
