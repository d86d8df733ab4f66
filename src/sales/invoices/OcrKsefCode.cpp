/*
 * Finds KSeF numbers and verification links in the OCR text of a document and in the contents of
 * its QR codes. RecognizeKsefCode drives the work: it takes links from QR codes first and from the
 * text second, then collects the numbers, repairing misread characters with the checksum as judge,
 * and picks the most likely one by score. The links must be settled before the scoring, since the
 * seller's NIP in the invoice link helps to choose the number. The result also carries a Polish
 * description built from what was found.
 */
#include "sales/invoices/OcrKsefCode.h"

#include "base/Format.h"
#include "sales/invoices/KsefCollectiveId.h"

#include <QRegularExpression>

namespace vendaro {

namespace {

const QString Crlf = QStringLiteral("\r\n");

bool AllDigits(QStringView text)
{
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

// Maps letters OCR confuses with digits to the digit they resemble. Case matters, as "B" gives 8
// but "b" gives 6, and "G" gives 6 but "g" gives 9, so the text must not be upper-cased before
// this step.
QChar RepairDigit(QChar c)
{
    switch (c.unicode()) {
    case u'B': return u'8';
    case u'D': case u'O': case u'Q': case u'o': return u'0';
    case u'G': case u'b': return u'6';
    case u'I': case u'i': case u'l': case u'|': return u'1';
    case u'S': case u's': return u'5';
    case u'T': return u'7';
    case u'Z': case u'z': return u'2';
    case u'g': case u'q': return u'9';
    default: return c;
    }
}

// Like RepairDigit, but A to F are valid here in either case, so B, D and b are kept as letters.
// SecondReading covers the doubt that remains about them.
QChar RepairHex(QChar c)
{
    switch (c.unicode()) {
    case u'O': case u'Q': case u'o': return u'0';
    case u'G': return u'6';
    case u'I': case u'i': case u'l': case u'|': return u'1';
    case u'S': case u's': return u'5';
    case u'T': return u'7';
    case u'Z': case u'z': return u'2';
    case u'g': case u'q': return u'9';
    default: return c >= u'a' && c <= u'z' ? c.toUpper() : c;
    }
}

// The second reading of a hexadecimal position, or a null character.
QChar SecondReading(QChar read, QChar repaired)
{
    // Tested on the character as read, because RepairHex has already turned "b" into "B", whose
    // alternative below would be 8.
    if (read == u'b')
        return u'6';
    switch (repaired.unicode()) {
    case u'0': return u'D';
    case u'D': return u'0';
    case u'8': return u'B';
    case u'B': return u'8';
    default: return QChar();
    }
}

// Puts the hyphens back between groups of the given lengths. The lengths must add up to the size
// of the joined text, or its tail is lost.
QString Grouped(const QString& joined, const QList<qsizetype>& lengths)
{
    QString result;
    qsizetype at = 0;
    for (qsizetype n : lengths) {
        if (!result.isEmpty())
            result += u'-';
        result += joined.mid(at, n);
        at += n;
    }
    return result;
}

// Repeats the class n times with up to three white space characters between positions, so that
// numbers spaced out or wrapped by OCR still match.
QString PositionsPattern(const QString& cls, int n)
{
    QString p = cls;
    for (int i = 1; i < n; ++i)
        p += QStringLiteral("\\s{0,3}") + cls;
    return p;
}

const QRegularExpression& NumberPattern()
{
    static const QRegularExpression re = [] {
        // These two classes hold the same letters that RepairDigit and RepairHex replace. Keep
        // them in step: a letter missing here never reaches the repair, and one without a
        // replacement there can only fail the checksum.
        const QString digit = QStringLiteral("[0-9OoQDIl|iZzSsBGbTgq]");
        const QString hex = QStringLiteral("[0-9A-Fa-fOoQIl|iZzSsGgTq]");
        const QString sep = QStringLiteral("\\s{0,3}-\\s{0,3}");
        // The third part is either 6 and 6 characters with a hyphen between or 12 in one run. The
        // look-around at both ends keeps a match from being cut out of a longer run of digits.
        return QRegularExpression(QStringLiteral("(?<![0-9])") + PositionsPattern(digit, 10) + sep +
                                  PositionsPattern(digit, 8) + sep + QStringLiteral("(?:") +
                                  PositionsPattern(hex, 6) + sep + PositionsPattern(hex, 6) + u'|' +
                                  PositionsPattern(hex, 12) + QStringLiteral(")") + sep + PositionsPattern(hex, 2) +
                                  QStringLiteral("(?![0-9A-Za-z])"));
    }();
    return re;
}

QString RemoveWhite(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (QChar c : text)
        if (!c.isSpace())
            out += c;
    return out;
}

// The environment and the path of a verification link, or false.
bool SplitKsefLink(const QString& text, TKsefEnvironment& environment, QString& path)
{
    QString t = text.trimmed();
    // A link printed with http is compared as https, the scheme of the default QR addresses.
    if (t.startsWith(QLatin1String("http://"), Qt::CaseInsensitive))
        t = QStringLiteral("https://") + t.mid(7);
    for (TKsefEnvironment e : AllKsefEnvironments()) {
        // The closing slash makes the host match whole, so a longer host name that merely begins
        // the same way is refused.
        const QString prefix = KsefEnvironmentInfo(e).QrBaseUrl + u'/';
        if (t.startsWith(prefix, Qt::CaseInsensitive)) {
            environment = e;
            path = t.mid(prefix.size());
            // The query, the fragment and closing slashes are dropped, because the patterns
            // applied to the path are anchored at its end.
            const qsizetype cut = path.indexOf(QRegularExpression(QStringLiteral("[?#]")));
            if (cut >= 0)
                path.truncate(cut);
            while (path.endsWith(u'/'))
                path.chop(1);
            return true;
        }
    }
    return false;
}

// The path of a KSeF link matched against re; no match when text is no KSeF link.
QRegularExpressionMatch MatchKsefLinkPath(const QString& text, const QRegularExpression& re,
                                          TKsefEnvironment& environment)
{
    QString path;
    if (!SplitKsefLink(text, environment, path))
        return {};
    return re.match(path);
}

// Addresses on the QR hosts of the three environments written in the text.
QStringList LinksInText(const QString& text)
{
    QStringList hosts;
    for (TKsefEnvironment e : AllKsefEnvironments()) {
        QString base = KsefEnvironmentInfo(e).QrBaseUrl;
        // The scheme is removed so that the pattern below can accept both http and https in front
        // of each host.
        base.remove(QRegularExpression(QStringLiteral("^[A-Za-z]+://")));
        hosts << QRegularExpression::escape(base);
    }
    const QRegularExpression re(QStringLiteral("https?://(?:") + hosts.join(u'|') +
                                    QStringLiteral(")/(?:invoice|certificate)/[^\\s\"<>]*"),
                                QRegularExpression::CaseInsensitiveOption);
    QStringList links;
    auto it = re.globalMatch(text);
    while (it.hasNext()) {
        QString link = it.next().captured(0);
        // Punctuation of the surrounding sentence sticks to an address in running text, as in
        // "(address).", and would spoil the anchored match of the path.
        while (!link.isEmpty() && QStringLiteral(".,;)").contains(link.back()))
            link.chop(1);
        links << link;
    }
    return links;
}

bool HasKorektaNearby(const QString& normalized, int position)
{
    // Position counts from 1, so the window is the 60 characters before the number, or fewer near
    // the start of the text. The stems cover inflected forms such as "korygowanej" and "korekta".
    const int before = position - 1;
    const int from = qMax(0, before - 60);
    const QString window = normalized.mid(from, before - from).toLower();
    return window.contains(QLatin1String("koryg")) || window.contains(QLatin1String("korekt"));
}

} // namespace

QString OcrKsefSourceName(TOcrKsefSource source)
{
    return source == oksQrCode ? QStringLiteral("kod QR") : QStringLiteral("tekst dokumentu");
}

QString TOcrKsefInvoiceLink::HashBase64() const
{
    QString h = HashUrl.trimmed();
    h.replace(u'-', u'+');
    h.replace(u'_', u'/');
    while (h.endsWith(u'='))
        h.chop(1);
    // Standard Base64 needs a length divisible by four: the 43 characters of a SHA-256 hash get
    // one "=" and become 44.
    while (h.size() % 4 != 0)
        h += u'=';
    return h;
}

bool IsKsefNumberWithChecksum(const QString& text)
{
    static const QRegularExpression plain(
        QStringLiteral("^[0-9]{10}-[0-9]{8}-[0-9A-F]{12}-[0-9A-F]{2}$"));
    static const QRegularExpression printed(
        QStringLiteral("^[0-9]{10}-[0-9]{8}-[0-9A-F]{6}-[0-9A-F]{6}-[0-9A-F]{2}$"));
    const QString s = text.trimmed().toUpper();
    // The length tells the two forms apart: 10+8+12+2 characters with three hyphens make 35, and a
    // fourth hyphen inside the twelve makes 36.
    if (s.size() == 35) {
        if (!plain.match(s).hasMatch())
            return false;
    } else if (s.size() == 36) {
        if (!printed.match(s).hasMatch())
            return false;
    } else {
        return false;
    }
    // The eight digits after the first hyphen must be a real calendar date from 2021 to 2099,
    // which rejects many misread numbers before the checksum is computed.
    const int year = s.mid(11, 4).toInt();
    if (year < 2021 || year > 2099 || !QDate(year, s.mid(15, 2).toInt(), s.mid(17, 2).toInt()).isValid())
        return false;
    // The checksum runs over everything before the last hyphen, inner hyphens included, so the two
    // printed forms of the same digits do not share one checksum.
    return KsefCrc8(s.left(s.size() - 3)) == s.right(2);
}

QString NormalizeOcrKsefText(const QString& text)
{
    QString out = text;
    // Each character is replaced by exactly one other, so positions found in the normalised text
    // also hold in the original.
    for (QChar& c : out) {
        const char16_t u = c.unicode();
        if (u == 0x00A0 || u == 0x202F)
            c = u' ';
        else if ((u >= 0x2010 && u <= 0x2014) || u == 0x2212 || u == 0xFE63 || u == 0xFF0D)
            c = u'-';
    }
    return out;
}

QString RepairOcrKsefNumber(const QString& match, bool& corrected)
{
    corrected = false;
    // Expects text without white space and with plain hyphens, as FindOcrKsefNumbers passes it.
    // Four groups are the 35-character form, five the 36-character one.
    const QStringList groups = match.split(u'-');
    if (groups.size() != 4 && groups.size() != 5)
        return QString();
    QString read, repaired;
    QList<qsizetype> lengths;
    qsizetype thirdStart = 0;
    for (int g = 0; g < groups.size(); ++g) {
        if (g == 2)
            thirdStart = read.size();
        for (QChar c : groups[g]) {
            read += c;
            // The NIP and the date hold digits alone, the later groups hexadecimal digits. Each
            // character yields exactly one, so read and repaired share their indices, which the
            // second pass relies on.
            repaired += g < 2 ? RepairDigit(c) : RepairHex(c);
        }
        lengths << groups[g].size();
    }
    const QString candidate = Grouped(repaired, lengths);
    if (IsKsefNumberWithChecksum(candidate)) {
        // A mere change of case is not a correction: "a" read for "A" leaves the flag false, "O"
        // read for "0" sets it.
        corrected = repaired.compare(read, Qt::CaseInsensitive) != 0;
        return candidate.toUpper();
    }
    QString found;
    int hits = 0;
    // Second pass: swaps one doubtful character at a time, from the third group to the checksum,
    // and tests each result. A number with two such misreadings is not recovered.
    for (qsizetype i = thirdStart; i < repaired.size(); ++i) {
        const QChar other = SecondReading(read[i], repaired[i]);
        if (other.isNull())
            continue;
        QString changed = repaired;
        changed[i] = other;
        const QString attempt = Grouped(changed, lengths);
        if (IsKsefNumberWithChecksum(attempt)) {
            ++hits;
            found = attempt.toUpper();
        }
    }
    // An eight-bit checksum can fit by chance, so with several fitting readings none is chosen and
    // the number is dropped.
    if (hits != 1)
        return QString();
    corrected = true;
    return found;
}

TOcrKsefNumbers FindOcrKsefNumbers(const QString& text)
{
    TOcrKsefNumbers numbers;
    const QString normalized = NormalizeOcrKsefText(text);
    auto it = NumberPattern().globalMatch(normalized);
    while (it.hasNext()) {
        const QRegularExpressionMatch m = it.next();
        bool corrected = false;
        const QString number = RepairOcrKsefNumber(RemoveWhite(m.captured(0)), corrected);
        if (number.isEmpty())
            continue;
        bool known = false;
        // A number printed more than once is kept once, with the position and the correction flag
        // of its first appearance.
        for (const TOcrKsefNumber& n : std::as_const(numbers))
            known = known || n.Number.trimmed().compare(number.trimmed(), Qt::CaseInsensitive) == 0;
        if (!known)
            numbers.append({number, corrected, int(m.capturedStart(0)) + 1});
    }
    return numbers;
}

bool ParseKsefInvoiceLink(const QString& text, TOcrKsefInvoiceLink& link)
{
    // The hash is 43 characters because 32 bytes of SHA-256 need 43 Base64url characters without
    // padding; one "=" is tolerated but not captured.
    static const QRegularExpression re(
        QStringLiteral("^invoice/([0-9]{10})/([0-9]{2})-([0-9]{2})-([0-9]{4})/([A-Za-z0-9_-]{43})=?$"),
        QRegularExpression::CaseInsensitiveOption);
    TKsefEnvironment environment;
    const QRegularExpressionMatch m = MatchKsefLinkPath(text, re, environment);
    if (!m.hasMatch())
        return false;
    const QDate date(m.captured(4).toInt(), m.captured(3).toInt(), m.captured(2).toInt());
    if (!date.isValid())
        return false;
    // Assigned only after all checks, so a failed parse leaves the caller's link as it was.
    link = TOcrKsefInvoiceLink();
    link.Url = text.trimmed();
    link.Environment = environment;
    link.SellerNip = m.captured(1);
    link.IssueDate = date;
    link.HashUrl = m.captured(5);
    link.Source = oksQrCode;
    return true;
}

bool ParseKsefCertificateLink(const QString& text, TOcrKsefCertificateLink& link)
{
    static const QRegularExpression re(
        QStringLiteral("^certificate/([A-Za-z]+)/([^/]+)/([0-9]{10})/([^/]+)/([A-Za-z0-9_-]{43})=?/"
                       "([A-Za-z0-9_-]+=*)$"),
        QRegularExpression::CaseInsensitiveOption);
    TKsefEnvironment environment;
    const QRegularExpressionMatch m = MatchKsefLinkPath(text, re, environment);
    if (!m.hasMatch())
        return false;
    link = TOcrKsefCertificateLink();
    link.Url = text.trimmed();
    link.Environment = environment;
    link.ContextType = m.captured(1);
    link.ContextId = m.captured(2);
    link.SellerNip = m.captured(3);
    link.CertificateSerial = m.captured(4);
    link.HashUrl = m.captured(5);
    link.Source = oksQrCode;
    return true;
}

TOcrKsefCode RecognizeKsefCode(const QString& ocrText, const QStringList& qrTexts)
{
    TOcrKsefCode code;
    const QString normalized = NormalizeOcrKsefText(ocrText);

    // Keeps the first link of each kind and ignores later ones. The parsers mark every link as
    // coming from a QR code, so the true source is set afterwards.
    const auto take = [&](const QString& candidate, TOcrKsefSource source) {
        TOcrKsefInvoiceLink invoice;
        TOcrKsefCertificateLink certificate;
        if (!code.HasInvoiceLink && ParseKsefInvoiceLink(candidate, invoice)) {
            invoice.Source = source;
            code.InvoiceLink = invoice;
            code.HasInvoiceLink = true;
        } else if (!code.HasCertificateLink && ParseKsefCertificateLink(candidate, certificate)) {
            certificate.Source = source;
            code.CertificateLink = certificate;
            code.HasCertificateLink = true;
        }
    };
    // QR codes go first because the first link wins: an address read by OCR fills only a place no
    // QR code has filled.
    for (const QString& qr : qrTexts)
        take(qr, oksQrCode);
    for (const QString& link : LinksInText(normalized))
        take(link, oksText);

    const TOcrKsefNumbers numbers = FindOcrKsefNumbers(ocrText);
    int best = -1;
    int bestScore = -1;
    for (int i = 0; i < numbers.size(); ++i) {
        int score = 0;
        // A matching NIP weighs more than the absence of a correction word nearby. A number with
        // the right NIP after "korygowanej" scores 2, one with a foreign NIP and no such word 1,
        // and one with both points 3.
        if (code.HasInvoiceLink && numbers[i].SellerNip() == code.InvoiceLink.SellerNip)
            score += 2;
        if (!HasKorektaNearby(normalized, numbers[i].Position))
            score += 1;
        // Strictly greater, so on equal scores the number that comes first in the text wins.
        // Starting from -1 lets a number with score 0 be chosen when there is nothing better.
        if (score > bestScore) {
            bestScore = score;
            best = i;
        }
    }
    for (int i = 0; i < numbers.size(); ++i) {
        if (i == best) {
            code.KsefNumber = numbers[i].Number;
            code.NumberCorrected = numbers[i].Corrected;
        } else {
            code.OtherNumbers << numbers[i].Number;
        }
    }

    static const QRegularExpression offlineWord(QStringLiteral("\\boffline\\b"),
                                                QRegularExpression::CaseInsensitiveOption);
    // A certificate link is enough by itself; otherwise the whole word "offline" in the text sets
    // the flag, and the description then words it as a possibility.
    code.Offline = code.HasCertificateLink || offlineWord.match(ocrText).hasMatch();

    QStringList lines;
    if (!code.KsefNumber.isEmpty())
        lines << Format(QStringLiteral("Numer KSeF: %s (z tekstu dokumentu%s)."), code.KsefNumber,
                        code.NumberCorrected ? QStringLiteral(", po poprawieniu znaków odczytanych błędnie - sprawdź")
                                             : QString());
    if (!code.OtherNumbers.isEmpty())
        lines << QStringLiteral("Inne numery KSeF w tekście: ") + code.OtherNumbers.join(QStringLiteral(", ")) + u'.';
    if (code.HasInvoiceLink) {
        const TOcrKsefInvoiceLink& l = code.InvoiceLink;
        lines << Format(QStringLiteral("Kod weryfikacji faktury KSeF (KOD I, %s): NIP sprzedawcy %s, data wystawienia "
                                       "%s, środowisko KSeF: %s."),
                        OcrKsefSourceName(l.Source), l.SellerNip, l.IssueDate.toString(QStringLiteral("dd.MM.yyyy")),
                        KsefEnvironmentName(l.Environment));
        if (!IsKsefProduction(l.Environment))
            lines << QStringLiteral("Faktura ze środowiska testowego KSeF - bez mocy prawnej.");
        // Compares the NIP at the start of the number with that of the link. A mismatch only adds
        // a warning; both values stay in the result.
        if (!code.KsefNumber.isEmpty() && code.KsefNumber.left(10) != l.SellerNip)
            lines << Format(QStringLiteral("Uwaga: numer KSeF ma inny NIP sprzedawcy (%s) niż kod QR (%s)."),
                            code.KsefNumber.left(10), l.SellerNip);
    }
    if (code.HasCertificateLink)
        lines << Format(QStringLiteral("Kod certyfikatu KSeF (KOD II, %s) - faktura wystawiona w trybie offline "
                                       "(certyfikat %s); to nie jest numer faktury."),
                        OcrKsefSourceName(code.CertificateLink.Source), code.CertificateLink.CertificateSerial);
    else if (code.Offline)
        lines << QStringLiteral("Dokument wspomina o trybie offline KSeF - faktura mogła nie mieć jeszcze numeru KSeF.");
    if (code.KsefNumber.isEmpty() && code.HasInvoiceLink)
        lines << QStringLiteral("Numeru KSeF nie odczytano - fakturę można znaleźć w programie po kodzie QR, ale nie "
                                "można jej pobrać z KSeF.");
    if (code.IsEmpty())
        lines << QStringLiteral("Na dokumencie nie znaleziono numeru KSeF ani kodu QR KSeF.");
    code.Description = lines.join(Crlf);
    return code;
}

} // namespace vendaro
