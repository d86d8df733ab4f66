/*
 * Reads the few facts the schema store needs straight from XSD text with regular expressions,
 * without building an XML tree, and settles how file names and contents are compared. Listing
 * references and flattening locations share one pattern and one name-cutting helper, so the names
 * the first reports are the ones the second writes into the text. The only state is the compiled
 * patterns, built on first use.
 */
#include "core/schemas/XmlSchema.h"

#include <QCryptographicHash>
#include <QRegularExpression>
#include <QSet>

namespace vendaro {

namespace {

// A schemaLocation attribute with its value in double or single quotes. The
// attribute may carry a prefix (xsi:schemaLocation), which the word boundary
// allows.
const QRegularExpression& SchemaLocationPattern()
{
    static const QRegularExpression re(QStringLiteral(R"re(\bschemaLocation\s*=\s*(?:"([^"]*)"|'([^']*)'))re"));
    return re;
}

QString BareFileName(const QString& location)
{
    const qsizetype slash = std::max(location.lastIndexOf(u'/'), location.lastIndexOf(u'\\'));
    return location.mid(slash + 1).trimmed();
}

} // namespace

QString TXmlSchemaFile::Description() const
{
    if (Code.isEmpty())
        return FileName;
    return Code + QStringLiteral(", ") + FileName;
}

QString XmlSchemaSourceCaption(TXmlSchemaSource source)
{
    return source == xssServer ? QStringLiteral("serwer Halvo") : QStringLiteral("program");
}

QString StripUtf8Bom(const QString& text)
{
    if (text.startsWith(QChar(0xFEFF)))
        return text.mid(1);
    return text;
}

QString XmlSchemaContentHash(const QString& text)
{
    // The mark is dropped so that a file saved with or without it counts as the same content. The
    // 32-byte digest becomes 44 characters.
    const QByteArray digest = QCryptographicHash::hash(StripUtf8Bom(text).toUtf8(), QCryptographicHash::Sha256);
    return QString::fromLatin1(digest.toBase64());
}

QStringList XmlSchemaReferences(const QString& text)
{
    QStringList result;
    QSet<QString> seen;
    auto it = SchemaLocationPattern().globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        const QString value = m.hasCaptured(1) ? m.captured(1) : m.captured(2);
        const QString name = BareFileName(value);
        if (name.isEmpty())
            continue;
        // The upper-case key only detects duplicates; the result keeps the spelling and order of
        // the first occurrence.
        const QString key = name.toUpper();
        if (seen.contains(key))
            continue;
        seen.insert(key);
        result << name;
    }
    return result;
}

QString XmlSchemaTargetNamespace(const QString& text)
{
    static const QRegularExpression startTag(QStringLiteral(R"re(<(?:[A-Za-z_][\w.\-]*:)?schema\b([^>]*)>)re"));
    static const QRegularExpression attribute(QStringLiteral(R"re(\btargetNamespace\s*=\s*"([^"]*)")re"));
    const auto tag = startTag.match(text);
    if (!tag.hasMatch())
        return {};
    const auto value = attribute.match(tag.captured(1));
    return value.hasMatch() ? value.captured(1) : QString();
}

QString FlattenSchemaLocations(const QString& text)
{
    QString result;
    result.reserve(text.size());
    qsizetype last = 0;
    auto it = SchemaLocationPattern().globalMatch(text);
    while (it.hasNext()) {
        const auto m = it.next();
        const int group = m.hasCaptured(1) ? 1 : 2;
        const QString value = m.captured(group);
        // A skipped value needs no copying: last stays put, so the next copied run includes it.
        if (!value.contains(u'/') && !value.contains(u'\\'))
            continue;
        // Copies up to the opening quote, then the bare name; last moves to the closing quote, so
        // quotes and everything around the value stay unchanged.
        result += QStringView(text).mid(last, m.capturedStart(group) - last);
        result += BareFileName(value);
        last = m.capturedEnd(group);
    }
    result += QStringView(text).mid(last);
    return result;
}

bool IsValidXmlSchemaFileName(const QString& fileName)
{
    if (fileName.isEmpty() || fileName.size() > 200 || fileName != fileName.trimmed())
        return false;
    if (fileName == u"." || fileName == u"..")
        return false;
    for (const QChar c : fileName) {
        if (c.unicode() < 32 || c == u'/' || c == u'\\' || c == u':' || c == u'*' || c == u'?' || c == u'"'
            || c == u'<' || c == u'>' || c == u'|' || c.unicode() == 0x7F)
            return false;
    }
    return true;
}

bool SameXmlSchemaFileName(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

} // namespace vendaro
