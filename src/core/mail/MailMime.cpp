/*
 * Builds the bytes of an e-mail message, with encoders that turn text, names and binary data into
 * short ASCII lines ending in CRLF. BuildMimeMessage joins the results under their headers and
 * encodes the subject, body, attachment names and attachment data itself. Mailboxes, the message
 * id and MIME types are written as given, so they must arrive in header form: AsciiMailAddress
 * followed by EncodeMailbox gives it for a mailbox, NewMessageId and MimeTypeForFileName for the
 * other two. The functions share only constants and keep no state from one message to the next.
 */
#include "core/mail/MailMime.h"
#include "core/FileEncryption.h"

#include <QMimeDatabase>
#include <QUrl>

namespace vendaro {

namespace {

constexpr int kLineLimit = 76;            // soft limit of encoded lines
constexpr int kHeaderLimit = 78;          // soft limit of header lines
const QByteArray kCrlf = QByteArrayLiteral("\r\n");
const QByteArray kWordStart = QByteArrayLiteral("=?UTF-8?B?");
const QByteArray kWordEnd = QByteArrayLiteral("?=");

// Control characters fail as well, so text with a line break gets encoded and cannot start a new
// header line. Text that passes survives toLatin1 unchanged; an empty text passes.
bool IsPrintableAscii(QStringView text)
{
    for (const QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() > 0x7E)
            return false;
    }
    return true;
}

// Encoded words for the whole text, folded so that each line stays within the
// soft limit; `used` is what the first line holds already. `lastLine` gets the
// length of the last line written.
QByteArray EncodedWords(const QString& text, int used, int& lastLine)
{
    // Gives the bytes that fit one word, in multiples of three so that base64 needs no padding.
    // The wrapper takes 12 characters: after "Subject: " (9) the room is 76 - 9 - 12 = 55, hence
    // 39 bytes or 52 base64 characters. On a continuation line it is 63, hence 45 bytes.
    const auto maxBytes = [](int lineUsed) {
        const int room = kLineLimit - lineUsed - int(kWordStart.size() + kWordEnd.size());
        return std::max(room / 4 * 3, 6); // at least one character of up to 4 bytes fits
    };
    QByteArray out;
    QByteArray chunk;
    int limit = maxBytes(used);
    int lineUsed = used;
    // Writes the chunk as one encoded word. The first word continues the current line, and each
    // later one starts a folded line; readers drop the white space between adjacent encoded words,
    // so the fold adds nothing to the text. From then on the limit is that of a line holding one
    // blank.
    const auto flush = [&] {
        if (chunk.isEmpty())
            return;
        if (!out.isEmpty()) {
            out += kCrlf + ' ';
            lineUsed = 1;
        }
        const QByteArray word = kWordStart + chunk.toBase64() + kWordEnd;
        out += word;
        lineUsed += int(word.size());
        chunk.clear();
        limit = maxBytes(1);
    };
    // Goes by code point, because each encoded word must decode on its own and a character split
    // over two words would be lost.
    for (const char32_t cp : text.toUcs4()) {
        const QByteArray bytes = QString::fromUcs4(&cp, 1).toUtf8();
        if (chunk.size() + bytes.size() > limit) {
            // Break after a blank when the chunk has one: a reader that
            // wrongly keeps the folding blank then adds a blank between two
            // words instead of splitting one.
            const qsizetype blank = chunk.lastIndexOf(' ');
            // A blank at position 0 is no use as a break, since only that blank would go out.
            // Otherwise a chunk ending in "za lut" is sent up to and including the blank, and
            // "lut" opens the next word.
            if (blank > 0) {
                const QByteArray rest = chunk.mid(blank + 1);
                chunk.truncate(blank + 1);
                flush();
                chunk = rest;
                // The remainder can still be too long when the blank stood near the start: with a
                // limit of 45 and the blank at index 1, 43 bytes remain, and a four-byte character
                // makes 47.
                if (chunk.size() + bytes.size() > limit)
                    flush();
            } else {
                flush();
            }
        }
        chunk += bytes;
    }
    flush();
    lastLine = lineUsed;
    return out;
}

// Callers pass printable ASCII only, so toLatin1 loses nothing. Quotes and backslashes get a
// backslash, or they would end the string early or change the next character.
QByteArray QuotedString(const QString& text)
{
    QByteArray out = "\"";
    for (const char c : text.toLatin1()) {
        if (c == '"' || c == '\\')
            out += '\\';
        out += c;
    }
    return out + '"';
}

// RFC 2231 value: charset, empty language, percent-encoded UTF-8.
QByteArray ExtendedParameter(const QString& text)
{
    // The listed characters stay as they are besides letters and digits. Blanks, quotes, "%", "'"
    // and "*" are encoded, as the last three have a meaning in this syntax: "ż 1.pdf" becomes
    // UTF-8''%C5%BC%201.pdf.
    return QByteArrayLiteral("UTF-8''") + text.toUtf8().toPercentEncoding("!#$&+-.^_`|~");
}

// Joins the items with commas and folds between them. An item may contain folds of its own, so its
// first line decides whether it still fits and its last line sets the length for the next one.
QByteArray HeaderList(const char* name, const QList<QByteArray>& items)
{
    QByteArray out = QByteArray(name) + ": ";
    int line = int(out.size());
    for (qsizetype i = 0; i < items.size(); ++i) {
        const QByteArray& item = items[i];
        const qsizetype firstBreak = item.indexOf(kCrlf);
        const int firstLine = int(firstBreak < 0 ? item.size() : firstBreak);
        if (i > 0) {
            // The 2 is for the comma and blank: at column 70 a 20-character item would reach 92,
            // over 78, so it moves to a new line that begins with one blank.
            if (line + 2 + firstLine > kHeaderLimit) {
                out += "," + kCrlf + ' ';
                line = 1;
            } else {
                out += ", ";
                line += 2;
            }
        }
        out += item;
        const qsizetype lastBreak = item.lastIndexOf(kCrlf);
        // The 2 skips the CRLF itself. An item of 9 bytes, "abc", CRLF and " def", has its break
        // at 3, and 9 - 3 - 2 = 4 is the length of " def".
        line = lastBreak < 0 ? line + int(item.size()) : int(item.size() - lastBreak - 2);
    }
    return out + kCrlf;
}

QByteArray RandomHex(int bytes) { return TFileEncryption::RandomBytes(bytes).toHex(); }

} // namespace

// Converts only the domain, to its ASCII form, and leaves the part before "@" as typed. The last
// "@" separates them, because a quoted local part may contain one. An empty result means that the
// domain could not be converted; text without "@" comes back merely trimmed.
QString AsciiMailAddress(const QString& address)
{
    const QString a = address.trimmed();
    const qsizetype at = a.lastIndexOf(u'@');
    if (at < 0)
        return a;
    const QString domain = a.mid(at + 1);
    if (IsPrintableAscii(domain))
        return a;
    const QByteArray ace = QUrl::toAce(domain);
    if (ace.isEmpty())
        return {};
    return a.left(at + 1) + QString::fromLatin1(ace);
}

// nameLength counts the field name with its colon and blank. Text containing "=?" is encoded even
// if it is plain ASCII, since a reader could take it for an encoded word. Long text is encoded
// because only EncodedWords folds: after "Subject: " 69 characters stay plain and 70 do not.
QByteArray EncodeHeaderText(const QString& text, int nameLength)
{
    if (text.isEmpty())
        return {};
    if (IsPrintableAscii(text) && !text.contains(QStringLiteral("=?")) && nameLength + text.size() <= kHeaderLimit)
        return text.toLatin1();
    int last = 0;
    return EncodedWords(text, nameLength, last);
}

// The address must already be ASCII, as toLatin1 cannot represent other scripts. The quoted form
// is never folded, so names over 60 characters become encoded words, which can be.
QByteArray EncodeMailbox(const QString& displayName, const QString& address)
{
    const QByteArray addr = address.toLatin1();
    if (displayName.isEmpty())
        return addr;
    if (IsPrintableAscii(displayName) && displayName.size() <= 60 && !displayName.contains(QStringLiteral("=?")))
        return QuotedString(displayName) + " <" + addr + '>';
    int last = 0;
    // "From: " is the longest field name that a mailbox follows here.
    QByteArray out = EncodedWords(displayName, 6, last);
    // The 3 counts the blank and the angle brackets. With 60 columns used, a 20-character address
    // would reach 83, so it goes on a folded line.
    if (last + 3 + addr.size() > kHeaderLimit)
        out += kCrlf + " <" + addr + '>';
    else
        out += " <" + addr + '>';
    return out;
}

// Every line ends in CRLF, the last one too, so an empty text gives a single CRLF and a part
// delimiter can follow directly.
QByteArray EncodeQuotedPrintable(const QString& text)
{
    static const char kHex[] = "0123456789ABCDEF";
    QString normalized = text;
    // CRLF pairs go first; replacing lone CRs before them would turn each pair into two line ends.
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalized.replace(u'\r', u'\n');
    const QList<QByteArray> lines = normalized.toUtf8().split('\n');

    QByteArray out;
    for (const QByteArray& line : lines) {
        int used = 0;
        for (qsizetype i = 0; i < line.size(); ++i) {
            const auto b = static_cast<unsigned char>(line[i]);
            const bool last = i == line.size() - 1;
            // A token is added whole, so a soft break never cuts through an "=XX" escape: at
            // column 74 a three-character escope moves to the next line, while a plain character
            // still fits.
            QByteArray token;
            // A blank or tab at the end of a line is escaped, because mail transport may strip
            // trailing white space; "=" is escaped because it introduces escapes and soft breaks.
            if ((b >= 33 && b <= 126 && b != '=') || ((b == ' ' || b == '\t') && !last))
                token = QByteArray(1, char(b));
            else
                token = QByteArray("=") + kHex[b >> 4] + kHex[b & 15];
            // A soft break is "=" at the end of the line, which counts too.
            if (used + token.size() > kLineLimit - 1) {
                out += '=' + kCrlf;
                used = 0;
            }
            out += token;
            used += int(token.size());
        }
        out += kCrlf;
    }
    return out;
}

// A full line of 76 characters carries 57 bytes. 100 bytes give 136 characters, written as lines
// of 76 and 60; empty data gives no line at all.
QByteArray EncodeBase64Lines(const QByteArray& data)
{
    const QByteArray all = data.toBase64();
    QByteArray out;
    out.reserve(all.size() + all.size() / kLineLimit * 2 + 2);
    for (qsizetype i = 0; i < all.size(); i += kLineLimit)
        out += all.mid(i, kLineLimit) + kCrlf;
    return out;
}

// Uses fixed English names, as the header format demands them whatever the locale. The value must
// be valid, since weekday and month serve as array indexes.
QByteArray MailDate(const QDateTime& value)
{
    static const char* const kDays[] = {"Mon", "Tue", "Wed", "Thu", "Fri", "Sat", "Sun"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const QDate d = value.date();
    const QTime t = value.time();
    const int offset = value.offsetFromUtc() / 60;
    // The sign is printed separately from the digits: -90 minutes becomes 90, then 01 and 30,
    // giving "-0130".
    const int absOffset = offset < 0 ? -offset : offset;
    return QString::asprintf("%s, %d %s %04d %02d:%02d:%02d %c%02d%02d", kDays[d.dayOfWeek() - 1], d.day(),
                             kMonths[d.month() - 1], d.year(), t.hour(), t.minute(), t.second(),
                             offset < 0 ? '-' : '+', absOffset / 60, absOffset % 60)
        .toLatin1();
}

// The result includes the angle brackets. An empty domain, or one that toAce rejects, falls back
// to a fixed host so that the id keeps its form.
QByteArray NewMessageId(const QString& domain)
{
    QByteArray host = QUrl::toAce(domain.trimmed());
    if (host.isEmpty())
        host = QByteArrayLiteral("localhost.invalid");
    return '<' + RandomHex(16) + '@' + host + '>';
}

QByteArray MimeTypeForFileName(const QString& fileName)
{
    static const QMimeDatabase db;
    // Matches by extension only, so the file is not opened and need not exist.
    const QMimeType type = db.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension);
    const QString name = type.isValid() && !type.isDefault() ? type.name() : QString();
    // Only a plain "type/subtype" token goes into the header.
    static const QByteArray allowed = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789!#$&^_.+-/";
    if (name.isEmpty() || name.count(u'/') != 1)
        return QByteArrayLiteral("application/octet-stream");
    for (const QChar c : name) {
        // The range check comes before the cast to char, which would otherwise narrow a wide
        // character to an allowed one, for example U+0161 to "a".
        if (c.unicode() > 0x7E || !allowed.contains(char(c.unicode())))
            return QByteArrayLiteral("application/octet-stream");
    }
    return name.toLatin1();
}

// Without attachments the text headers and body follow the main headers directly; with them the
// same block becomes the first part of a multipart message.
QByteArray BuildMimeMessage(const TMimeMessageParts& parts)
{
    QByteArray out;
    out += "Date: " + MailDate(parts.Date) + kCrlf;
    out += HeaderList("From", {parts.From});
    out += HeaderList("To", parts.To);
    if (!parts.Cc.isEmpty())
        out += HeaderList("Cc", parts.Cc);
    out += "Subject: " + EncodeHeaderText(parts.Subject, 9) + kCrlf;
    out += "Message-ID: " + parts.MessageId + kCrlf;
    out += "MIME-Version: 1.0" + kCrlf;

    const QByteArray textHeaders = "Content-Type: text/plain; charset=utf-8" + kCrlf
                                   + "Content-Transfer-Encoding: quoted-printable" + kCrlf;
    const QByteArray body = EncodeQuotedPrintable(parts.Body);
    if (parts.Attachments.isEmpty())
        return out + textHeaders + kCrlf + body;

    // "=_" cannot occur in quoted-printable or base64 text, so the boundary
    // never meets a line of the parts.
    const QByteArray boundary = "=_vendaro_" + RandomHex(12);
    // The boundary is quoted because "=" is not allowed in a bare parameter value. The second CRLF
    // is the empty line that ends the headers.
    out += "Content-Type: multipart/mixed;" + kCrlf + " boundary=\"" + boundary + '"' + kCrlf + kCrlf;
    // A delimiter must start its own line; the CRLF that closes the encoded body and each base64
    // line ensures this.
    out += "--" + boundary + kCrlf + textHeaders + kCrlf + body;
    for (const TMimeAttachment& a : parts.Attachments) {
        out += "--" + boundary + kCrlf;
        if (IsPrintableAscii(a.FileName) && !a.FileName.contains(QStringLiteral("=?"))) {
            const QByteArray quoted = QuotedString(a.FileName);
            out += "Content-Type: " + a.MimeType + ';' + kCrlf + " name=" + quoted + kCrlf;
            out += "Content-Transfer-Encoding: base64" + kCrlf;
            out += "Content-Disposition: attachment;" + kCrlf + " filename=" + quoted + kCrlf;
        } else {
            // RFC 2231 for the name, with an encoded word in "name" for the
            // mail programs that read only that.
            out += "Content-Type: " + a.MimeType + ';' + kCrlf + " name=\"" + kWordStart + a.FileName.toUtf8().toBase64()
                   + kWordEnd + '"' + kCrlf;
            out += "Content-Transfer-Encoding: base64" + kCrlf;
            out += "Content-Disposition: attachment;" + kCrlf + " filename*=" + ExtendedParameter(a.FileName) + kCrlf;
        }
        out += kCrlf + EncodeBase64Lines(a.Data);
    }
    // The two trailing hyphens mark the end of the last part.
    out += "--" + boundary + "--" + kCrlf;
    return out;
}

} // namespace vendaro
