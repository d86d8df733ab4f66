/*
 * Stores a print document as JSON text and rebuilds it from that text. Writing goes through
 * TJsonWriter, which appends to one string and places the commas itself; reading uses
 * nlohmann::json and looks the values up by key. Both directions must agree on key names and value
 * types, so a field added to one belongs in the other too. The writer does not check nesting: each
 * Key needs exactly one value after it, and each Open its matching Close.
 */
#include "core/print/PrintDocumentJson.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace vendaro {

namespace {

// The writer is our own: the library writes its \u escapes in lower case.
class TJsonWriter {
public:
    void String(const QString& text)
    {
        FOut += u'"';
        for (qsizetype i = 0; i < text.size(); ++i) {
            // The loop goes by UTF-16 units, so a character beyond U+FFFF becomes two escapes, a
            // surrogate pair, which is how JSON spells it.
            const char16_t c = text[i].unicode();
            switch (c) {
            case u'"': FOut += QStringLiteral("\\\""); break;
            case u'\\': FOut += QStringLiteral("\\\\"); break;
            case u'\b': FOut += QStringLiteral("\\b"); break;
            case u'\t': FOut += QStringLiteral("\\t"); break;
            case u'\n': FOut += QStringLiteral("\\n"); break;
            case u'\f': FOut += QStringLiteral("\\f"); break;
            case u'\r': FOut += QStringLiteral("\\r"); break;
            default:
                // Control characters without a short escape land here too. For example ó is
                // U+00F3: padded to four digits and upper-cased it gives 00F3, while the "u"
                // before it is joined separately and stays lower case, as JSON requires.
                if (c < 32 || c > 127)
                    FOut += QStringLiteral("\\u") + QStringLiteral("%1").arg(unsigned(c), 4, 16, QLatin1Char('0')).toUpper();
                else
                    FOut += QChar(c);
            }
        }
        FOut += u'"';
    }
    // The key is written without escaping, so it must be plain ASCII with no quote or backslash.
    void Key(const char* key)
    {
        Separate();
        FOut += u'"' + QLatin1String(key) + QStringLiteral("\":");
        FFirst = true; // the value follows without a comma
    }
    void Bool(bool value) { Value(value ? QStringLiteral("true") : QStringLiteral("false")); }
    // The limit of 1e15 keeps the cast within qint64 and in the range where a double holds whole
    // numbers exactly.
    void Number(double value)
    {
        // A whole width as an integer (18), another as its shortest decimal (12.5).
        if (value == std::trunc(value) && std::fabs(value) < 1e15)
            Value(QString::number(qint64(value)));
        else
            Value(ShortestDecimal(value));
    }
    void Int(int value) { Value(QString::number(value)); }
    void Text(const QString& value)
    {
        Separate();
        String(value);
    }
    void Open(QChar bracket)
    {
        Separate();
        FOut += bracket;
        FFirst = true;
    }
    // The closed object or array is itself an element of its parent, so what follows needs a
    // comma. This also holds for an empty one: after "pairs":[] the flag would otherwise still be
    // set, and "columns" would follow without a comma.
    void Close(QChar bracket)
    {
        FOut += bracket;
        FFirst = false;
    }
    const QString& Result() const { return FOut; }

private:
    // Adds decimals until the text reads back as the same double: 0.25 fails with one decimal and
    // stops at "0.25" with two. The 'f' format avoids exponents.
    static QString ShortestDecimal(double value)
    {
        for (int precision = 1; precision <= 17; ++precision) {
            const QString text = QString::number(value, 'f', precision);
            if (text.toDouble() == value)
                return text;
        }
        return QString::number(value, 'f', 17);
    }
    void Separate()
    {
        if (!FFirst)
            FOut += u',';
        FFirst = false;
    }
    void Value(const QString& text)
    {
        Separate();
        FOut += text;
    }
    QString FOut;
    // True when the next item needs no comma before it. One flag is enough for any depth, because
    // Close leaves it in the state the parent needs.
    bool FFirst = true;
};

void WriteRows(TJsonWriter& w, const char* key, const QList<TPrintRow>& rows)
{
    w.Key(key);
    w.Open(u'[');
    for (const TPrintRow& row : rows) {
        w.Open(u'{');
        w.Key("cells");
        w.Open(u'[');
        for (const QString& cell : row.Cells)
            w.Text(cell);
        w.Close(u']');
        w.Key("bold");
        w.Bool(row.Bold);
        w.Close(u'}');
    }
    w.Close(u']');
}

// Empty fields are written as well, because ReadSection raises on a missing key.
void WriteSection(TJsonWriter& w, const TPrintSection& section)
{
    w.Open(u'{');
    w.Key("title");
    w.Text(section.Title);
    w.Key("pairs");
    w.Open(u'[');
    for (const TPrintPair& pair : section.Pairs) {
        w.Open(u'{');
        w.Key("caption");
        w.Text(pair.Caption);
        w.Key("value");
        w.Text(pair.Value);
        w.Close(u'}');
    }
    w.Close(u']');
    w.Key("columns");
    w.Open(u'[');
    for (const TPrintColumn& column : section.Columns) {
        w.Open(u'{');
        w.Key("caption");
        w.Text(column.Caption);
        w.Key("width");
        w.Number(column.Width);
        w.Key("align");
        // The alignment is stored as its enum number: 0 left, 1 center, 2 right. Reordering
        // TPrintAlign would change the meaning of printouts already stored.
        w.Int(int(column.Align));
        w.Close(u'}');
    }
    w.Close(u']');
    WriteRows(w, "rows", section.Rows);
    WriteRows(w, "totals", section.Totals);
    w.Key("notes");
    w.Text(section.Notes);
    w.Close(u'}');
}

using TJson = nlohmann::json;

// A missing key or a value that is not a string raises a library exception, which
// PrintDocumentFromJson translates.
QString Str(const TJson& object, const char* key) { return QString::fromStdString(object.at(key).get<std::string>()); }

QList<TPrintRow> ReadRows(const TJson& rows)
{
    QList<TPrintRow> result;
    for (const TJson& row : rows) {
        TPrintRow r;
        for (const TJson& cell : row.at("cells"))
            r.Cells.append(QString::fromStdString(cell.get<std::string>()));
        r.Bold = row.at("bold").get<bool>();
        result.append(r);
    }
    return result;
}

TPrintSection ReadSection(const TJson& s)
{
    TPrintSection section = TPrintSection::Make(Str(s, "title"));
    for (const TJson& pair : s.at("pairs"))
        section.AddPair(Str(pair, "caption"), Str(pair, "value"));
    for (const TJson& column : s.at("columns")) {
        const int align = column.at("align").get<int>();
        // Checked before the cast, so that no number outside the enum becomes a TPrintAlign.
        if (align < paLeft || align > paRight)
            throw EPrintDocumentError(QStringLiteral("align"));
        section.AddColumn(Str(column, "caption"), column.at("width").get<double>(), TPrintAlign(align));
    }
    // Rows are set after the columns, because AddColumn refuses to run once rows exist. They are
    // assigned as read; comparing their cell counts with the columns is left to
    // TPrintDocument::Validate.
    section.Rows = ReadRows(s.at("rows"));
    section.Totals = ReadRows(s.at("totals"));
    section.Notes = Str(s, "notes");
    return section;
}

} // namespace

QString PrintDocumentToJson(const TPrintDocument& document)
{
    TJsonWriter w;
    w.Open(u'{');
    w.Key("title");
    w.Text(document.Title);
    w.Key("subtitle");
    w.Text(document.Subtitle);
    w.Key("landscape");
    w.Bool(document.Landscape);
    w.Key("footer");
    w.Text(document.Footer);
    w.Key("sections");
    w.Open(u'[');
    for (const TPrintSection& section : document.Sections)
        WriteSection(w, section);
    w.Close(u']');
    w.Close(u'}');
    return w.Result();
}

TPrintDocument PrintDocumentFromJson(const QString& json)
{
    try {
        const TJson root = TJson::parse(json.toStdString());
        TPrintDocument document =
            TPrintDocument::Make(Str(root, "title"), Str(root, "subtitle"), root.at("landscape").get<bool>());
        document.Footer = Str(root, "footer");
        for (const TJson& section : root.at("sections"))
            AddPrintSection(document, ReadSection(section));
        return document;
    } catch (const nlohmann::json::exception& e) {
        // Callers see one exception type for a bad text. An EPrintDocumentError raised while
        // reading a section is not caught here and passes through unchanged.
        throw EPrintDocumentError(QString::fromUtf8(e.what()));
    }
}

} // namespace vendaro
