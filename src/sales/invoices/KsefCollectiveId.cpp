/*
 * Checks collective payment identifiers by shape and checksum, reads the NIP from their first ten
 * characters and finds them in free text. Both the NIP reader and the search rely on
 * IsValidCollectiveId, which trims and upper-cases its input first. A search hit therefore counts
 * only when its checksum fits as well.
 */
#include "sales/invoices/KsefCollectiveId.h"

#include <QRegularExpression>

namespace vendaro {

TKsefCollectiveInvoice TKsefCollectiveInvoice::Make(const QString& ksefNumber, Money amount,
                                                    const QString& currencyCode, const QString& description)
{
    TKsefCollectiveInvoice invoice;
    invoice.KsefNumber = ksefNumber.trimmed().toUpper();
    invoice.Amount = amount;
    invoice.CurrencyCode = currencyCode.trimmed().toUpper();
    invoice.Description = description.trimmed().left(512);
    return invoice;
}

QString KsefCrc8(const QString& text)
{
    unsigned c = 0;
    for (const QChar ch : text) {
        c ^= ch.unicode() & 0xFFu;
        for (int i = 0; i < 8; ++i)
            c = (c & 0x80u) ? ((c << 1) & 0xFFu) ^ 0x07u : (c << 1) & 0xFFu;
    }
    return QStringLiteral("%1").arg(c, 2, 16, QLatin1Char('0')).toUpper();
}

QString NormalizeCollectiveId(const QString& text) { return text.trimmed().toUpper(); }

bool IsValidCollectiveId(const QString& text)
{
    static const QRegularExpression shape(
        QStringLiteral("^\\d{10}-IZ\\d{4}(0[1-9]|1[0-2])-[0-9A-F]{12}-[0-9A-F]{2}$"));
    const QString n = NormalizeCollectiveId(text);
    if (n.size() != 35 || !shape.match(n).hasMatch())
        return false;
    // The checksum covers the first 32 characters, hyphens included; index 32 is the last hyphen
    // and 33 to 34 hold the two checksum digits.
    return KsefCrc8(n.left(32)) == n.mid(33, 2);
}

QString CollectiveIdNip(const QString& text)
{
    return IsValidCollectiveId(text) ? NormalizeCollectiveId(text).left(10) : QString();
}

QStringList FindCollectiveIds(const QString& text)
{
    // White space may stand between any two characters, so an identifier broken across lines of a
    // transfer title is still found. It is removed from the hit before the strict check.
    static const QRegularExpression pattern(QStringLiteral(
        "(?<!\\d)\\d(?:\\s*\\d){9}\\s*-\\s*I\\s*Z(?:\\s*\\d){4}\\s*(?:0\\s*[1-9]|1\\s*[0-2])\\s*-(?:\\s*[0-9A-F]){12}"
        "\\s*-(?:\\s*[0-9A-F]){2}(?![0-9A-F])"));
    static const QRegularExpression space(QStringLiteral("\\s"));
    QStringList result;
    auto it = pattern.globalMatch(text.toUpper());
    while (it.hasNext()) {
        QString candidate = it.next().captured(0);
        candidate.remove(space);
        if (IsValidCollectiveId(candidate))
            AddUniqueText(result, candidate);
    }
    return result;
}

void AddUniqueText(QStringList& texts, const QString& text)
{
    if (!texts.contains(text))
        texts.append(text);
}

} // namespace vendaro
