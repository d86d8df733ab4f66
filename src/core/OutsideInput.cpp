/*
 * Gates JSON by length and bracket depth before nlohmann's parser sees it, and turns outside
 * strings, limits and waiting times into forms fit for messages. The ParseOutsideJson overloads
 * pass from QString to QByteArray to a byte view and end in one template, so the same checks run
 * whichever type the caller holds. A refused text comes back as a discarded value, not an
 * exception. No state is kept between calls.
 */
#include "core/OutsideInput.h"

#include "base/Clock.h"

#include <QLocale>
#include <QStringDecoder>
#include <QTimeZone>

#include <algorithm>

namespace vendaro {

bool JsonNestingWithin(std::string_view text, int maxDepth)
{
    int depth = 0;
    bool inString = false;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Skipping the escaped character keeps \" from ending the string. A backslash as the
            // last byte only moves the index past the end, which stops the loop.
            if (c == '\\')
                ++i; // the escaped character, whatever it is
            else if (c == '"')
                inString = false;
            continue;
        }
        switch (c) {
        case '"': inString = true; break;
        case '[':
        case '{':
            // With maxDepth 2, "[[1]]" passes, while "[[[" is refused at its third bracket without
            // reading on.
            if (++depth > maxDepth)
                return false;
            break;
        case ']':
        case '}':
            // A stray closing bracket must not take the depth below zero, or a leading "]]]" would
            // allow three more levels later.
            if (depth > 0)
                --depth;
            break;
        default: break;
        }
    }
    return true;
}

namespace {

template <typename Json>
Json ParseChecked(std::string_view text, qint64 maxBytes, int maxDepth)
{
    // The length is tested first, so an overlong text is not even scanned.
    if (qint64(text.size()) > maxBytes || !JsonNestingWithin(text, maxDepth))
        return Json(Json::value_t::discarded);
    return Json::parse(text.data(), text.data() + text.size(), nullptr, false);
}

} // namespace

nlohmann::ordered_json ParseOutsideJson(std::string_view text, qint64 maxBytes, int maxDepth)
{
    return ParseChecked<nlohmann::ordered_json>(text, maxBytes, maxDepth);
}

nlohmann::ordered_json ParseOutsideJson(const QByteArray& text, qint64 maxBytes, int maxDepth)
{
    return ParseOutsideJson(std::string_view(text.constData(), size_t(text.size())), maxBytes, maxDepth);
}

nlohmann::ordered_json ParseOutsideJson(const QString& text, qint64 maxBytes, int maxDepth)
{
    // A UTF-16 text is at least half its UTF-8 size: refuse before converting.
    if (qint64(text.size()) > maxBytes)
        return nlohmann::ordered_json(nlohmann::ordered_json::value_t::discarded);
    return ParseOutsideJson(text.toUtf8(), maxBytes, maxDepth);
}

nlohmann::json ParseOutsidePlainJson(std::string_view text, qint64 maxBytes, int maxDepth)
{
    return ParseChecked<nlohmann::json>(text, maxBytes, maxDepth);
}

QString OutsideJsonScalarText(const nlohmann::ordered_json& value)
{
    if (value.is_string())
        return QString::fromStdString(value.get<std::string>());
    if (value.is_number() || value.is_boolean())
        return QString::fromStdString(value.dump()); // one scalar: short and flat
    return {};
}

QString ControlCharsToSpaces(const QString& text)
{
    QString out = text;
    for (QChar& c : out) {
        const QChar::Category category = c.category();
        if (category == QChar::Other_Control || category == QChar::Separator_Line ||
            category == QChar::Separator_Paragraph)
            c = u' ';
    }
    return out;
}

QString OutsideExcerpt(const QString& text, int maxChars)
{
    // Only the beginning is looked at, however long the text.
    const QString head = ControlCharsToSpaces(text.left(qsizetype(maxChars) * 4 + 16)).simplified();
    // The second test tells whether left() dropped anything: for maxChars 200 the window is 816
    // characters, so 900 blanks give "..." and not an empty text.
    if (head.size() <= maxChars && text.size() <= qsizetype(maxChars) * 4 + 16)
        return head;
    return head.left(std::max(0, maxChars - 3)).trimmed() + QStringLiteral("...");
}

bool IsValidUtf8(const QByteArray& bytes)
{
    // Stateless makes a sequence cut off at the end of the bytes count as an error.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = decoder.decode(bytes);
    Q_UNUSED(decoded);
    return !decoder.hasError();
}

QString DurationText(int milliseconds)
{
    // Rounds up, so 1500 ms reads "2 s" and 0 reads "1 s".
    const int seconds = std::max(1, (milliseconds + 999) / 1000);
    // A larger unit is used only when it divides evenly: 150 s stays "150 s", 120 s becomes "2
    // min".
    if (seconds < 120 || seconds % 60 != 0)
        return QStringLiteral("%1 s").arg(seconds);
    if (seconds < 7200 || seconds % 3600 != 0)
        return QStringLiteral("%1 min").arg(seconds / 60);
    return QStringLiteral("%1 h").arg(seconds / 3600);
}

QString ByteSizeText(qint64 bytes)
{
    // Nothing is rounded here: 2048 gives "2 KB", but 1536 stays "1536 B".
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0)
        return QStringLiteral("%1 MB").arg(bytes / (1024 * 1024));
    if (bytes >= 1024 && bytes % 1024 == 0)
        return QStringLiteral("%1 KB").arg(bytes / 1024);
    return QStringLiteral("%1 B").arg(bytes);
}

int ParseRetryAfter(const QString& value, const QDateTime& nowUtc)
{
    const QString text = value.trimmed();
    if (text.isEmpty())
        return -1;
    if (std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
        qint64 seconds = 0;
        for (QChar c : text) {
            seconds = seconds * 10 + (c.unicode() - u'0');
            // Leaving inside the loop keeps the sum small, so a header with any number of digits
            // cannot overflow it.
            if (seconds >= kRetryAfterSaturationSeconds)
                return kRetryAfterSaturationSeconds;
        }
        return int(seconds);
    }
    // An HTTP date: "Sun, 06 Nov 1994 08:49:37 GMT" (the form servers send now).
    QDateTime at = QLocale::c().toDateTime(text, QStringLiteral("ddd, dd MMM yyyy HH:mm:ss 'GMT'"));
    // setTimeZone keeps the clock fields and changes only their zone; a conversion would shift the
    // hour by the local offset.
    if (at.isValid())
        at.setTimeZone(QTimeZone::utc()); // the fields were read as GMT
    else
        at = QDateTime::fromString(text, Qt::RFC2822Date).toUTC();
    if (!at.isValid())
        return -1;
    const qint64 seconds = nowUtc.secsTo(at);
    return int(std::clamp<qint64>(seconds, 0, kRetryAfterSaturationSeconds));
}

QString RetryTimeText(int seconds)
{
    // One reading of the clock serves both the sum and the date test: at 23:50, 1200 s gives 00:10
    // with the next day's date.
    const QDateTime now = Clock::Now();
    const QDateTime at = now.addSecs(std::max(seconds, 0));
    return at.toString(at.date() == now.date() ? QStringLiteral("HH:mm") : QStringLiteral("dd.MM.yyyy HH:mm"));
}

// The -1 of ParseRetryAfter becomes 1 here too, so a missing header has to be told apart before
// this call.
int ClampRetryAfter(int seconds) { return std::clamp(seconds, kRetryAfterMinSeconds, kRetryAfterMaxSeconds); }

} // namespace vendaro
