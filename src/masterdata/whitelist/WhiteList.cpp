/*
 * Normalises and validates tax numbers, account numbers and masks, computes the iterated SHA-512
 * hash of a date, tax number and account, and words the outcomes in Polish. No state is kept
 * between calls apart from one SHA-512 algorithm object held for the process. The validators and
 * hash functions take their input as it stands, so typed text should go through WhiteListDigits
 * first.
 */
#include "masterdata/whitelist/WhiteList.h"
#include "base/Format.h"

#include <openssl/evp.h>

#include <cmath>
#include <memory>

namespace vendaro {

namespace {

QString IsoDate(const QDate& date) { return IsoDayText(date); }

struct TMdCtxFree {
    void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};

bool IsHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

} // namespace

int TWhiteListProgress::Percent() const
{
    // Without a total there is nothing to divide by; Text tests for this -1 and shows megabytes
    // instead.
    if (Total < 1)
        return -1;
    // 1 of 200 gives 0.5 and rounds to 0, while 3 of 200 gives 1.5 and rounds to 2.
    const double value = std::nearbyint(double(Done) * 100.0 / double(Total)); // halves to even
    return int(std::min(100.0, value));
}

QString TWhiteListProgress::Text() const
{
    QString text;
    switch (Stage) {
    case wlsDownload: text = QStringLiteral("Pobieranie wykazu z serwera MF"); break;
    case wlsExtract: text = QStringLiteral("Rozpakowywanie i odczyt wykazu"); break;
    case wlsSave: text = QStringLiteral("Zapisywanie wykazu"); break;
    }
    const int percent = Percent();
    if (percent == -1) {
        // Before the first byte the stage name stands alone; 1572864 bytes add ": 1.5 MB".
        if (Done > 0)
            text += Format(": %.1f MB", double(Done) / 1048576.0);
        return text;
    }
    return text + Format(": %d%%", percent);
}

QString WhiteListDigits(const QString& text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= 32)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 32)
        --end;
    QString upper = text.mid(begin, end - begin).toUpper();
    if (upper.startsWith(u"PL"))
        upper.remove(0, 2);
    QString digits;
    digits.reserve(upper.size());
    // Separators and letters drop out here: " pl 123-456-32-18" becomes "1234563218". Digits of
    // other scripts are dropped too, and a text without digits gives an empty string.
    for (QChar c : std::as_const(upper))
        if (c >= u'0' && c <= u'9')
            digits += c;
    return digits;
}

QString WhiteListNip(const QString& text) { return WhiteListDigits(text); }
QString WhiteListAccount(const QString& text) { return WhiteListDigits(text); }

// True for an empty text, so the callers here test the length first.
bool IsAllDigits(const QString& text)
{
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

bool IsValidWhiteListNip(const QString& text)
{
    if (text.size() != 10 || !IsAllDigits(text))
        return false;
    // For 1234563218 the weighted sum of the first nine digits is 118, and 118 % 11 = 8 matches
    // the last digit.
    static const int weights[9] = {6, 5, 7, 2, 3, 4, 5, 6, 7};
    int sum = 0;
    for (int i = 0; i < 9; ++i)
        sum += weights[i] * (text[i].unicode() - u'0');
    const int check = sum % 11;
    // A remainder of 10 cannot equal a single digit, so such a number is refused whatever its last
    // digit is.
    return check != 10 && check == text[9].unicode() - u'0';
}

bool IsValidNrb(const QString& text)
{
    if (text.size() != 26 || !IsAllDigits(text))
        return false;
    // The check digits move to the end, behind the country code PL written as numbers (P = 25, L =
    // 21), as the IBAN rule asks; a valid number then leaves remainder 1 modulo 97.
    const QString number = text.mid(2) + QStringLiteral("2521") + text.left(2);
    // Thirty digits would overflow an integer, so the remainder is carried digit by digit; the
    // interim value never passes 96 * 10 + 9 = 969.
    int remainder = 0;
    for (QChar c : number)
        remainder = (remainder * 10 + (c.unicode() - u'0')) % 97;
    return remainder == 1;
}

QString FormatNrb(const QString& text)
{
    if (text.size() != 26)
        return text;
    // "PP BBBB BBBB ...": two digits, then six groups of four.
    QString out(32, Qt::Uninitialized);
    // The string starts uninitialised and has to be filled exactly: 2 leading characters, 24 more
    // and 6 spaces make 32.
    QChar* d = out.data();
    const QChar* from = text.constData();
    d[0] = from[0];
    d[1] = from[1];
    qsizetype w = 2;
    for (int i = 2; i < 26; ++i) {
        if ((i - 2) % 4 == 0)
            d[w++] = QChar(u' ');
        d[w++] = from[i];
    }
    return out;
}

// The pair hash and the download address both use this text, so changing its form would alter the
// hashes as well as the requested file name.
QString WhiteListDateText(const QDate& date) { return IsoDayText(date, false); }

QDate WhiteListDateFromText(const QString& text)
{
    const QString t = text.trimmed();
    // The digit test also keeps out signs such as "+", which toInt would accept.
    if (t.size() != 8 || !IsAllDigits(t))
        return {};
    const QDate date(t.left(4).toInt(), t.mid(4, 2).toInt(), t.mid(6, 2).toInt());
    // Eight digits may still name no real day: "20240230" ends up as a null date.
    return date.isValid() ? date : QDate();
}

QString WhiteListHash(const QString& text, int transformations)
{
    if (transformations < 1)
        throw EWhiteListError(Format("Nieprawidłowa liczba transformacji skrótu: %d.", transformations));
    // The file's thousands of rounds each hash the previous round's hex text:
    // one digest context and one buffer serve them all.
    std::unique_ptr<EVP_MD_CTX, TMdCtxFree> ctx(EVP_MD_CTX_new());
    // Fetched once for the process: a digest named at each start is looked
    // up in the library's providers every time.
    static EVP_MD* const fetched = EVP_MD_fetch(nullptr, "SHA512", nullptr);
    // If the fetch fails, the null pointer stays for the process and later calls use this fallback
    // too.
    const EVP_MD* sha512 = fetched ? fetched : EVP_sha512();
    unsigned char digest[64];
    char hex[128];
    // From the second round on, hex is both input and output. That works because the digest is
    // finished before the loop overwrites the buffer.
    const auto round = [&](const void* data, size_t size) {
        unsigned int length = 0;
        // Initialising again resets the shared context, so each round starts fresh. A failed
        // context allocation is caught here as well.
        if (!ctx || EVP_DigestInit_ex(ctx.get(), sha512, nullptr) != 1 || EVP_DigestUpdate(ctx.get(), data, size) != 1
            || EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1 || length != sizeof digest)
            throw EWhiteListError(QStringLiteral("Nie można obliczyć skrótu SHA-512."));
        static const char digits[] = "0123456789abcdef";
        for (int i = 0; i < 64; ++i) {
            hex[2 * i] = digits[digest[i] >> 4];
            hex[2 * i + 1] = digits[digest[i] & 15];
        }
    };
    const QByteArray first = text.toUtf8();
    round(first.constData(), size_t(first.size()));
    // The first round is already done, so 3 transformations run this loop twice and 1 skips it.
    for (int i = 1; i < transformations; ++i)
        round(hex, sizeof hex);
    return QString::fromLatin1(hex, sizeof hex);
}

// The parts are joined without separators or normalising, so nip and account must already have the
// exact form that the list's hash was made from; one stray space gives an unrelated hash.
QString WhiteListPairHash(const QDate& fileDate, const QString& nip, const QString& account, int transformations)
{
    return WhiteListHash(WhiteListDateText(fileDate) + nip + account, transformations);
}

bool IsValidWhiteListHash(const QString& text)
{
    if (text.size() != 128)
        return false;
    for (QChar c : text)
        if (!IsHexDigit(c))
            return false;
    return true;
}

bool IsValidWhiteListMask(const QString& text)
{
    if (text.size() != 26)
        return false;
    for (int i = 0; i < 26; ++i) {
        const QChar c = text[i];
        const bool digit = c >= u'0' && c <= u'9';
        // Positions 2 to 9 are the part that WhiteListBankId cuts out, so they must be plain
        // digits; elsewhere a digit, X or Y may stand.
        if (i >= 2 && i <= 9 ? !digit : !(digit || c == u'X' || c == u'Y'))
            return false;
    }
    return true;
}

QString WhiteListBankId(const QString& accountOrMask) { return accountOrMask.mid(2, 8); }

QString ApplyWhiteListMask(const QString& account, const QString& mask)
{
    if (account.size() != 26 || mask.size() != 26)
        return {};
    // Starting from the mask leaves its digits and X positions in place, so just the Y positions
    // need writing. The mask part "12XY" with the account part "1234" gives "12X4".
    QString out = mask;
    for (int i = 0; i < 26; ++i) {
        const QChar m = mask[i];
        if (m >= u'0' && m <= u'9') {
            if (account[i] != m)
                return {};
        } else if (m == u'Y')
            out[i] = account[i];
        else if (m != u'X')
            return {};
    }
    return out;
}

// Codes 1 to 3 follow the order of the enum, so reordering its members changes what an existing
// code means.
int WhiteListResultCode(TWhiteListResult result) { return int(result) + 1; }

TWhiteListResult WhiteListResultFromCode(int code)
{
    if (code < 1 || code > 3)
        throw EArgumentOutOfRangeError(Format("Nieznany wynik sprawdzenia białej listy: %d.", code));
    return TWhiteListResult(code - 1);
}

// Download states use the enum value itself, 0 to 4, without the shift by one that results have.
int WhiteListDownloadStateCode(TWhiteListDownloadState state) { return int(state); }

TWhiteListDownloadState WhiteListDownloadStateFromCode(int code)
{
    if (code < 0 || code > 4)
        throw EArgumentOutOfRangeError(Format("Nieznany stan pobierania białej listy: %d.", code));
    return TWhiteListDownloadState(code);
}

QString WhiteListResultText(TWhiteListResult result)
{
    switch (result) {
    case wlrActive: return QStringLiteral("czynny podatnik VAT");
    case wlrExempt: return QStringLiteral("podatnik VAT zwolniony");
    // Leaves for the common return, which also serves a value outside the enum.
    case wlrNotFound: break;
    }
    return QStringLiteral("brak na wykazie");
}

QString WhiteListCheckText(const TWhiteListCheck& check)
{
    const QString day = IsoDate(check.FileDate);
    // With an account the text is about the pair of tax number and account; without one it is
    // about a taxpayer listed with no accounts.
    if (!check.AccountNumber.isEmpty()) {
        if (check.IsOnList())
            return Format("NIP %s, rachunek %s: %s, rachunek na wykazie z dnia %s", check.Nip,
                          FormatNrb(check.AccountNumber), WhiteListResultText(check.Outcome), day)
                + (check.HasMask() ? QStringLiteral(" (rachunek wirtualny, maska ") + check.Mask + QStringLiteral(").")
                                   : QStringLiteral("."));
        return Format("NIP %s, rachunek %s: brak pary NIP - rachunek na wykazie z dnia %s (rachunek niezgłoszony lub "
                      "podmiot nie jest czynnym ani zwolnionym podatnikiem VAT).",
                      check.Nip, FormatNrb(check.AccountNumber), day);
    }
    if (check.IsOnList())
        return Format("NIP %s: %s bez rachunków na wykazie z dnia %s.", check.Nip, WhiteListResultText(check.Outcome),
                      day);
    // A miss without an account does not prove that the taxpayer is absent, so the text asks for a
    // check together with the account number.
    return Format("NIP %s: brak podatnika bez rachunków na wykazie z dnia %s - podatnik może mieć zgłoszone rachunki; "
                  "sprawdź NIP razem z numerem rachunku.",
                  check.Nip, day);
}

QString WhiteListFileInfoText(const TWhiteListFileInfo& info)
{
    return Format("Wykaz z dnia %s: podatnicy czynni - skrótów %d, zwolnieni - %d, maski rachunków wirtualnych - %d.",
                  IsoDate(info.FileDate), info.ActiveCount, info.ExemptCount, info.MaskCount);
}

QString WhiteListDownloadSessionText(const TWhiteListDownloadSession& session)
{
    // Empty names get a placeholder so that the sentence stays readable; the start is shown as a
    // time of day without its date.
    return Format("użytkownik %s na stanowisku %s od %s",
                  session.UserName.isEmpty() ? QStringLiteral("(nieznany)") : session.UserName,
                  session.Station.isEmpty() ? QStringLiteral("(nieznane)") : session.Station,
                  session.StartedAt.toString(QStringLiteral("hh:mm")));
}

} // namespace vendaro
