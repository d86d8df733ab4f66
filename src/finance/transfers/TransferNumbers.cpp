/*
 * Normalises, checks and groups account numbers; typed text goes through TransferAccountDigits
 * first, since the other two expect 26 characters without spaces or country prefix.
 */
#include "finance/transfers/TransferNumbers.h"

#include "masterdata/contractors/ContractorValidation.h"
#include "masterdata/registries/OnlineRegistry.h"

namespace vendaro {

// A NIP and an account number are normalised by the same rule.
QString TransferAccountDigits(const QString& text) { return RegistryNipDigits(text); }

bool IsValidTransferNrb(const QString& digits)
{
    if (digits.size() != 26)
        return false;
    for (const QChar c : digits)
        if (c < u'0' || c > u'9')
            return false;
    return IbanMod97(QStringLiteral("PL") + digits) == 1;
}

QString FormatTransferNrb(const QString& text)
{
    if (text.size() != 26)
        return text;
    // Two check digits, then six groups of four: i runs from 2 to 22.
    QString out = text.left(2);
    for (int i = 2; i < 26; i += 4)
        out += u' ' + text.mid(i, 4);
    return out;
}

} // namespace vendaro
