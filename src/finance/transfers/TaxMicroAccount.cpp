/*
 * Builds the 26-digit tax micro-account number from a NIP or PESEL and the period code of a tax
 * transfer. The identifier is validated first, then set into a 24-digit body, and the two check
 * digits computed from that body go in front. An invalid identifier gives an empty string, while
 * an invalid month throws.
 */
#include "finance/transfers/TaxMicroAccount.h"

#include "base/Exceptions.h"
#include "base/Format.h"

#include <array>

namespace vendaro {

namespace {

// The explicit range admits just ASCII digits, which DigitAt relies on when it subtracts the code
// of '0'; other Unicode digits would give wrong values.
bool AsciiDigits(const QString& text, int length)
{
    if (text.size() != length)
        return false;
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

int DigitAt(const QString& text, int i) { return text[i].unicode() - u'0'; }

// The two IBAN check digits of a Polish account whose 24 digits follow them:
// the digits, then "2521" for PL and "00", taken modulo 97 a digit at a time
// (so no number ever grows past 970), and 98 less the remainder.
QString PolishCheckDigits(const QString& bban)
{
    int rest = 0;
    for (const QChar c : bban + QStringLiteral("252100"))
        rest = (rest * 10 + (c.unicode() - u'0')) % 97;
    // The remainder is 0 to 96, so the result is 98 down to 2 and needs padding: a remainder of 95
    // gives "03".
    return Format(QStringLiteral("%.2d"), 98 - rest);
}

// Digits only, after white space, dashes and a leading "PL" are dropped.
QString NipDigits(const QString& nip)
{
    QString text = nip.trimmed();
    if (text.startsWith(QStringLiteral("PL"), Qt::CaseInsensitive))
        text = text.mid(2);
    QString digits;
    // Letters are kept, so that a text such as "12A" fails validation instead of losing a
    // character unnoticed.
    for (const QChar c : text)
        if (c != u'-' && !c.isSpace())
            digits += c;
    return digits;
}

} // namespace

bool MicroAccountNipValid(const QString& nip)
{
    if (!AsciiDigits(nip, 10))
        return false;
    static constexpr std::array<int, 9> weights{6, 5, 7, 2, 3, 4, 5, 6, 7};
    int sum = 0;
    for (int i = 0; i < 9; ++i)
        sum += weights[size_t(i)] * DigitAt(nip, i);
    // For 1234563218 the weighted sum is 118, and 118 % 11 = 8 matches the last digit.
    const int check = sum % 11;
    return check != 10 && check == DigitAt(nip, 9);
}

bool MicroAccountPeselValid(const QString& pesel)
{
    if (!AsciiDigits(pesel, 11))
        return false;
    static constexpr std::array<int, 10> weights{1, 3, 7, 9, 1, 3, 7, 9, 1, 3};
    int sum = 0;
    for (int i = 0; i < 10; ++i)
        sum += weights[size_t(i)] * DigitAt(pesel, i);
    // The outer modulo turns 10 into 0: a sum of 101 asks for the digit 9, a sum of 100 for 0.
    return (10 - sum % 10) % 10 == DigitAt(pesel, 10);
}

QString TaxMicroAccountForNip(const QString& nip)
{
    const QString digits = NipDigits(nip);
    if (!MicroAccountNipValid(digits))
        return {};
    const QString bban = QStringLiteral("101000712222") + digits + QStringLiteral("00");
    return PolishCheckDigits(bban) + bban;
}

QString TaxMicroAccountForPesel(const QString& pesel)
{
    if (!MicroAccountPeselValid(pesel))
        return {};
    const QString bban = QStringLiteral("101000712221") + pesel + QStringLiteral("0");
    return PolishCheckDigits(bban) + bban;
}

QString TaxTransferPeriod(int year, int month, bool quarterly)
{
    if (month < 1 || month > 12)
        throw EArgumentOutOfRangeError(Format(QStringLiteral("Nieprawidłowy miesiąc okresu: %d."), month));
    // Adding 100 keeps the two digits non-negative even for a negative year.
    const int yy = ((year % 100) + 100) % 100;
    if (quarterly)
        return Format(QStringLiteral("%.2dK%.2d"), yy, (month + 2) / 3);
    return Format(QStringLiteral("%.2dM%.2d"), yy, month);
}

} // namespace vendaro
