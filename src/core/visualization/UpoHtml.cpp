/*
 * Turns a UPO, the XML confirmation of receipt, into a small self-contained HTML page. The text is
 * checked, parsed with libxml2 and searched for the first Potwierdzenie element, whose child
 * elements become table rows. Elements with a label come first, in the order of the label table;
 * the others follow under their own names. A few labelled values are converted for reading, and
 * text taken from the document is escaped on its way into the page.
 */
#include "core/visualization/XmlVisualization.h"

#include "base/Format.h"
#include "core/visualization/XsltSandbox.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QTimeZone>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>
#include <utility>
#include <vector>

namespace vendaro {

namespace {

// The ampersand has to be replaced first: done later, it would escape the ampersands of the
// entities made by the other steps.
QString HtmlEscape(QString text)
{
    text.replace(QLatin1Char('&'), QLatin1String("&amp;"));
    text.replace(QLatin1Char('<'), QLatin1String("&lt;"));
    text.replace(QLatin1Char('>'), QLatin1String("&gt;"));
    text.replace(QLatin1Char('"'), QLatin1String("&quot;"));
    return text;
}

struct TLabel {
    const char16_t* Name;
    const char16_t* Label;
};

// The order of this table is the order of the rows on the page. An element listed here also leaves
// the group of unlabelled rows at the end.
constexpr TLabel kLabels[] = {
    {u"NazwaPodmiotuPrzyjmujacego", u"Podmiot przyjmujący dokument"},
    {u"NumerReferencyjny", u"Numer referencyjny"},
    {u"KodFormularza", u"Kod formularza"},
    {u"NazwaStrukturyLogicznej", u"Nazwa struktury logicznej"},
    {u"DataWplyniecia", u"Data wpłynięcia dokumentu"},
    {u"DataWplynieciaDokumentu", u"Data wpłynięcia dokumentu"},
    {u"CelZlozenia", u"Cel złożenia"},
    {u"RokCD", u"Rok - część deklaracyjna"},
    {u"MiesiacCD", u"Miesiąc - część deklaracyjna"},
    {u"RokCE", u"Rok - część ewidencyjna"},
    {u"MiesiacCE", u"Miesiąc - część ewidencyjna"},
    {u"NIP1", u"NIP podatnika"},
    {u"KodUrzedu", u"Kod urzędu skarbowego"},
    {u"Przyjeto", u"Dokument przyjęty"},
    {u"SkrotDokumentu", u"Skrót dokumentu"},
    {u"SkrotZlozonejStruktury", u"Skrót złożonej struktury"},
    {u"StempelCzasu", u"Stempel czasu"},
    {u"Kwota", u"Kwota"},
};

const QString kTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss");

// A value with a zone is moved to local time; one without is only reformatted, as nothing tells
// its zone. On a computer set to Polish time "2024-03-01T10:15:00Z" becomes "2024-03-01 11:15:00",
// while "2024-03-01T10:15" becomes "2024-03-01 10:15:00". A value that cannot be read comes back
// unchanged.
QString ReceivedDate(const QString& value)
{
    static const QRegularExpression zoned(
        QStringLiteral("T\\d{2}:\\d{2}(:\\d{2}(\\.\\d+)?)?(Z|[+-]\\d{2}:?\\d{2})$"));
    // Open at the end, so a fraction after the seconds is ignored: "10:15:30.123" gives 10:15:30.
    static const QRegularExpression plain(QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})T(\\d{2}):(\\d{2})(?::(\\d{2}))?"));
    if (zoned.match(value).hasMatch()) {
        const QDateTime moment = QDateTime::fromString(value, Qt::ISODateWithMs);
        return moment.isValid() ? moment.toLocalTime().toString(kTimeFormat) : value;
    }
    const QRegularExpressionMatch m = plain.match(value);
    if (!m.hasMatch())
        return value;
    const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
    const QTime time(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).isEmpty() ? 0 : m.captured(6).toInt());
    // The pattern checks digits only; 2024-02-30 matches it and is stopped here.
    if (!date.isValid() || !time.isValid())
        return value;
    return QDateTime(date, time).toString(kTimeFormat);
}

// Decodes strict base64 and then UTF-8. When either step fails, for example on a binary stamp, the
// stored value is shown as it is.
QString TimeStamp(const QString& value)
{
    const auto decoded = QByteArray::fromBase64Encoding(value.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return value;
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(*decoded);
    return utf8.hasError() ? value : text;
}

// Chooses the conversion by element name. The prefix test covers both DataWplyniecia and
// DataWplynieciaDokumentu; names without a case here keep their value.
QString Converted(const QString& name, const QString& value)
{
    if (name.startsWith(QLatin1String("DataWplyniecia")))
        return ReceivedDate(value);
    if (name == QLatin1String("CelZlozenia"))
        return value == QLatin1String("2") ? QStringLiteral("2 - korekta") : QStringLiteral("1 - złożenie");
    if (name == QLatin1String("Przyjeto"))
        return value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0 ? QStringLiteral("tak")
                                                                               : QStringLiteral("nie");
    if (name == QLatin1String("StempelCzasu"))
        return TimeStamp(value);
    return value;
}

QString Row(const QString& label, const QString& value)
{
    return QStringLiteral("<tr><th>") + HtmlEscape(label) + QStringLiteral("</th><td>") + HtmlEscape(value)
        + QStringLiteral("</td></tr>");
}

// libxml2 keeps its strings as UTF-8; a null pointer gives an empty string.
QString Utf8(const xmlChar* text) { return QString::fromUtf8(reinterpret_cast<const char*>(text)); }

// Searches depth first in document order: the node, its children, then its next sibling. libxml2
// keeps the namespace prefix apart from node->name, so the element is found under any prefix. A
// null start returns nullptr.
xmlNode* FindConfirmation(xmlNode* node)
{
    for (; node; node = node->next) {
        if (node->type != XML_ELEMENT_NODE)
            continue;
        if (Utf8(node->name) == QLatin1String("Potwierdzenie"))
            return node;
        if (xmlNode* inner = FindConfirmation(node->children))
            return inner;
    }
    return nullptr;
}

// Frees the whole tree, so nodes found in it are valid only while the document pointer lives.
struct TDocFree {
    void operator()(xmlDoc* p) const { xmlFreeDoc(p); }
};

} // namespace

// Leaves the body open: the caller adds the content and the closing tags.
QString UpoPageHead()
{
    return QStringLiteral(
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Urzędowe Poświadczenie Odbioru</title><style>"
        "body{font-family:Segoe UI,Arial,sans-serif;font-size:10pt;margin:24px;color:#000;background:#fff}"
        "h1{font-size:14pt;margin:0 0 4px 0}"
        "p{margin:2px 0 12px 0;color:#444}"
        "table{border-collapse:collapse;width:100%}"
        "th,td{border:1px solid #999;padding:4px 8px;text-align:left;vertical-align:top}"
        "th{width:32%;background:#eee;font-weight:600}"
        "td{word-break:break-all}"
        ".uwaga{margin-top:12px;font-size:8.5pt;color:#444}"
        "</style></head><body><h1>Urzędowe Poświadczenie Odbioru dokumentu elektronicznego</h1>");
}

QString TXmlVisualization::UpoToHtml(const QString& upoText, const QString& documentName)
{
    const QString text = upoText.startsWith(QChar(0xFEFF)) ? upoText.mid(1) : upoText;
    const QByteArray utf8 = text.toUtf8();
    // An empty reason means that the document passed.
    const QString reason = CheckDataDocument(utf8);
    if (!reason.isEmpty())
        throw EXmlVisualizationError(Format("UPO nie jest poprawnym XML: %s", reason));
    // The encoding is given explicitly because the bytes were just made from a QString, whatever
    // the XML declaration says. XML_PARSE_NONET forbids fetching anything over the network.
    std::unique_ptr<xmlDoc, TDocFree> doc(
        xmlReadMemory(utf8.constData(), int(utf8.size()), "upo.xml", "UTF-8", XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    xmlNode* confirmation = doc ? FindConfirmation(xmlDocGetRootElement(doc.get())) : nullptr;
    if (!confirmation)
        throw EXmlVisualizationError(QStringLiteral("UPO nie zawiera potwierdzenia (element Potwierdzenie)."));

    // Copied into Qt strings once, in document order and with repeated names kept, because the
    // list is gone through many times below.
    std::vector<std::pair<QString, QString>> children;
    for (xmlNode* child = confirmation->children; child; child = child->next) {
        if (child->type != XML_ELEMENT_NODE)
            continue;
        // Joins the text of all nested elements into a new buffer, which the caller must release
        // with xmlFree.
        xmlChar* content = xmlNodeGetContent(child);
        children.emplace_back(Utf8(child->name), Utf8(content).trimmed());
        xmlFree(content);
    }
    QString rows;
    auto known = [](const QString& name) {
        for (const TLabel& l : kLabels)
            if (name == QStringView(l.Name))
                return true;
        return false;
    };
    // The labels lead and the children are scanned for each, so KodUrzedu stands before Kwota even
    // when the document has them the other way round. A repeated element gets a row for each
    // occurrence.
    for (const TLabel& l : kLabels) {
        const QString name = QString::fromUtf16(l.Name);
        for (const auto& [childName, value] : children)
            if (childName == name)
                rows += Row(QString::fromUtf16(l.Label), Converted(name, value));
    }
    // Elements without a label still appear, in document order and with their values unconverted.
    for (const auto& [childName, value] : children)
        if (!known(childName))
            rows += Row(childName, value);

    QString version;
    // xmlGetProp returns a copy to be freed, or null when the attribute is missing; the version
    // then stays empty and its note is left out.
    if (xmlChar* attribute = xmlGetProp(confirmation, reinterpret_cast<const xmlChar*>("wersjaSchemy"))) {
        version = Utf8(attribute).trimmed();
        xmlFree(attribute);
    }
    QString page = UpoPageHead();
    if (!documentName.isEmpty())
        page += QStringLiteral("<p>") + HtmlEscape(documentName) + QStringLiteral("</p>");
    page += QStringLiteral("<table>") + rows + QStringLiteral("</table>");
    page += QStringLiteral("<div class=\"uwaga\">Podgląd danych UPO zapisanego w programie");
    if (!version.isEmpty())
        page += QStringLiteral(" (wersja schematu ") + HtmlEscape(version) + QStringLiteral(")");
    page += QStringLiteral(". Dokumentem potwierdzającym złożenie jest plik XML UPO podpisany przez Ministerstwo Finansów.");
    page += QStringLiteral("</div></body></html>");
    return page;
}

} // namespace vendaro
