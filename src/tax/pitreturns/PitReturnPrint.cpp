/*
 * Turns the XML of a tax return into a print document whose row descriptions come from XSD
 * schemas. PitReturnPrintDocument finds and resolves the schemas, parses the return, and builds a
 * TPitSchemaDocs, which TPitSchemaWalk fills by recursion over the schema trees. Position elements
 * are then looked up by namespace and name, their type is reduced to a known one, and
 * PitPrintValue formats the text accordingly. The walk and the lookup must build the key
 * "namespace|name" in the same way, or rows lose their descriptions. Schema and parse failures
 * leave as EPitReturnPrintError.
 */
#include "tax/pitreturns/PitReturnPrint.h"

#include "base/Format.h"
#include "base/PolishText.h"
#include "core/schemas/LibXml.h"
#include "core/schemas/XmlSchemaRepository.h"
#include "masterdata/owners/TaxOffices.h"

#include <QRegularExpression>

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>
#include <memory>

namespace vendaro {

namespace {

const char* const kXsdNamespace = "http://www.w3.org/2001/XMLSchema";
// A return or a schema of the ministry is well under a megabyte.
constexpr qint64 kPrintXmlMaxBytes = 32 * 1024 * 1024;

// The deleter frees the whole tree, so an xmlNode pointer taken from a document is valid only
// while its TDoc lives.
struct TDocFree {
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using TDoc = std::unique_ptr<xmlDoc, TDocFree>;

// Parsed from memory without a DTD, entities or the network; a document that
// declares a DTD is refused. `error` gets the parser's trimmed reason.
TDoc LoadXml(const QString& text, QString& error)
{
    // The text is encoded as UTF-8 here and the parser is told so below, which overrides an
    // encoding named in the XML declaration. Without that, a file declaring ISO-8859-2 would be
    // decoded wrongly, since the QString is already Unicode.
    const QByteArray bytes = StripUtf8Bom(text).toUtf8();
    // The limit counts UTF-8 bytes, not characters, and also keeps the cast to int in the parse
    // call within range.
    if (bytes.size() > kPrintXmlMaxBytes) {
        error = QString::fromUtf8("dokument jest zbyt duży");
        return nullptr;
    }
    InitLibXml();
    xmlParserCtxtPtr ctxt = xmlNewParserCtxt();
    if (!ctxt) {
        error = QString::fromUtf8("brak pamięci");
        return nullptr;
    }
    TDoc doc(xmlCtxtReadMemory(ctxt, bytes.constData(), int(bytes.size()), "print.xml", "UTF-8",
                               XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    // The error record belongs to the parser context, so its message is copied into `error` before
    // the context is freed.
    const xmlError* last = xmlCtxtGetLastError(ctxt);
    if (!doc || !xmlDocGetRootElement(doc.get()))
        error = last && last->message ? QString::fromUtf8(last->message).trimmed() : QString::fromUtf8("pusty dokument");
    else if (doc->intSubset || doc->extSubset)
        error = QString::fromUtf8("dokument z definicją DTD");
    xmlFreeParserCtxt(ctxt);
    // Failure is judged by `error` alone, so the caller must pass in an empty string; leftover
    // text would reject a good document.
    if (!error.isEmpty())
        return nullptr;
    return doc;
}

QString Local(const xmlNode* n) { return QString::fromUtf8(reinterpret_cast<const char*>(n->name)); }

// Compares the namespace address rather than the prefix, so schemas written with "xs:" and "xsd:"
// both match. A null `name` accepts any element of the XSD namespace.
bool IsXsd(const xmlNode* n, const char* name)
{
    return n->type == XML_ELEMENT_NODE && n->ns && n->ns->href &&
           std::strcmp(reinterpret_cast<const char*>(n->ns->href), kXsdNamespace) == 0 &&
           (!name || std::strcmp(reinterpret_cast<const char*>(n->name), name) == 0);
}

QString Attribute(const xmlNode* n, const char* name)
{
    // xmlGetProp hands over a copy that has to be released with xmlFree; null means the attribute
    // is absent.
    xmlChar* value = xmlGetProp(n, reinterpret_cast<const xmlChar*>(name));
    if (!value)
        return {};
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(value));
    xmlFree(value);
    return text;
}

QString Content(const xmlNode* n)
{
    xmlChar* value = xmlNodeGetContent(n);
    const QString text = value ? QString::fromUtf8(reinterpret_cast<const char*>(value)) : QString();
    xmlFree(value);
    return text;
}

// "etd:TData" becomes "TData", and a name without a prefix stays as it is. Types are therefore
// matched by local name across all schemas read.
QString LocalName(const QString& qualified)
{
    const int colon = qualified.indexOf(u':');
    return colon < 0 ? qualified : qualified.mid(colon + 1);
}

// The first "documentation" inside an "annotation" child, its white space collapsed.
QString Documentation(const xmlNode* n)
{
    // Looks at direct children alone, so the text of a nested element is not taken for that of its
    // parent.
    for (const xmlNode* a = n->children; a; a = a->next)
        if (IsXsd(a, "annotation"))
            for (const xmlNode* d = a->children; d; d = d->next)
                if (IsXsd(d, "documentation"))
                    return Content(d).simplified();
    return {};
}

// Group "Dochody" and text "Najem" give "Dochody - Najem". A text that already starts with the
// group is used alone, so the heading is not printed twice.
QString Combine(const QString& group, const QString& doc)
{
    if (group.isEmpty())
        return doc;
    if (doc.isEmpty() || doc.startsWith(group))
        return doc.isEmpty() ? group : doc;
    return group + QStringLiteral(" - ") + doc;
}

// Ignores namespaces and accepts a null parent, which lets calls be chained: if an outer element
// is absent, the result is simply null.
const xmlNode* Child(const xmlNode* n, const char* localName)
{
    for (const xmlNode* c = n ? n->children : nullptr; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE && std::strcmp(reinterpret_cast<const char*>(c->name), localName) == 0)
            return c;
    return nullptr;
}

// An absent element and an empty one both give an empty string, so callers need a single test.
QString ChildText(const xmlNode* n, const char* localName)
{
    const xmlNode* c = Child(n, localName);
    return c ? Content(c).trimmed() : QString();
}

// Text and comment nodes do not count, so an element holding just a value is a leaf and gets a row
// of its own.
bool HasElementChildren(const xmlNode* n)
{
    for (const xmlNode* c = n->children; c; c = c->next)
        if (c->type == XML_ELEMENT_NODE)
            return true;
    return false;
}

// These names must stay in step with the branches of PitPrintValue: a type listed here without a
// branch there prints unformatted.
const QStringList& KnownTypes()
{
    static const QStringList types{QStringLiteral("TKwota2"),     QStringLiteral("TKwota2Nieujemna"),
                                   QStringLiteral("TKwotaC"),     QStringLiteral("TKwotaCNieujemna"),
                                   QStringLiteral("TWybor1"),     QStringLiteral("TProcentowy"),
                                   QStringLiteral("TUdzial"),     QStringLiteral("TData")};
    return types;
}

} // namespace

// `group` carries the documentation of the nearest documented sequence or choice down the
// recursion, to be put before the text of the elements inside it.
struct TPitSchemaWalk {
    TPitSchemaDocs& Docs;
    QString Namespace;

    void Walk(const xmlNode* node, const QString& group)
    {
        for (const xmlNode* n = node->children; n; n = n->next) {
            if (!IsXsd(n, nullptr))
                continue;
            const QString kind = Local(n);
            if (kind == QStringLiteral("element")) {
                const QString name = Attribute(n, "name");
                if (!name.isEmpty()) {
                    // The first declaration of a key wins, so the order of the schemas decides
                    // between two with the same name. An element that has just a "ref" has no name
                    // and is not recorded.
                    const QString key = Namespace + u'|' + name;
                    if (!Docs.FItems.contains(key))
                        Docs.FItems.insert(key, {Combine(group, Documentation(n)), ElementType(n)});
                }
                // The group text is dropped here, because it describes this element and not the
                // ones nested in it.
                Walk(n, QString());
            } else if (kind == QStringLiteral("sequence") || kind == QStringLiteral("choice")) {
                // A sequence or choice with its own text replaces the group; one without passes on
                // the inherited group.
                const QString doc = Documentation(n);
                Walk(n, doc.isEmpty() ? group : doc);
            } else if (kind == QStringLiteral("simpleType")) {
                // An anonymous type cannot be referred to by name; ElementType reads it at the
                // element that contains it.
                const QString name = Attribute(n, "name");
                if (name.isEmpty())
                    continue;
                for (const xmlNode* r = n->children; r; r = r->next)
                    if (IsXsd(r, "restriction") && !Docs.FBaseTypes.contains(name))
                        Docs.FBaseTypes.insert(name, LocalName(Attribute(r, "base")));
            } else if (kind != QStringLiteral("annotation")) {
                // Containers such as complexType and extension add nothing themselves but may hold
                // elements, so the walk passes through them with the group unchanged.
                Walk(n, group);
            }
        }
    }

    // The "type" attribute comes first, then the base of an inline restriction. An element of an
    // inline complex type gives an empty name, and its value would print unchanged.
    static QString ElementType(const xmlNode* n)
    {
        const QString type = Attribute(n, "type");
        if (!type.isEmpty())
            return LocalName(type);
        for (const xmlNode* s = n->children; s; s = s->next)
            if (IsXsd(s, "simpleType"))
                for (const xmlNode* r = s->children; r; r = r->next)
                    if (IsXsd(r, "restriction"))
                        return LocalName(Attribute(r, "base"));
        return {};
    }
};

TPitSchemaDocs::TPitSchemaDocs(const TXmlSchemaFiles& schemas)
{
    for (const TXmlSchemaFile& schema : schemas) {
        if (schema.Content.isEmpty())
            continue;
        // Declared inside the loop because LoadXml needs an empty string for each schema.
        QString error;
        const TDoc doc = LoadXml(schema.Content, error);
        if (!doc)
            throw EPitReturnPrintError(Format("Nie można wczytać schematu %s: %s", schema.FileName, error));
        const xmlNode* root = xmlDocGetRootElement(doc.get());
        TPitSchemaWalk walk{*this, Attribute(root, "targetNamespace")};
        walk.Walk(root, QString());
    }
}

// `item` is overwritten even on a miss, so a caller may ignore the result and test for an empty
// description.
bool TPitSchemaDocs::Find(const QString& ns, const QString& name, TPitSchemaItem& item) const
{
    const auto it = FItems.constFind(ns + u'|' + name);
    item = it == FItems.constEnd() ? TPitSchemaItem() : *it;
    return it != FItems.constEnd();
}

QString TPitSchemaDocs::KnownType(const QString& typeName) const
{
    // Climbs from a type to its base until a known name turns up: with "TKwotaX" restricting
    // "TKwota2", the second step returns "TKwota2". The match ignores case but returns the list's
    // spelling, which PitPrintValue compares exactly. A chain that ends at an unlisted type gives
    // back the name asked for, and the step limit stops types that refer to each other in a
    // circle.
    QString current = typeName;
    for (int step = 0; step < 10; ++step) {
        for (const QString& known : KnownTypes())
            if (known.compare(current, Qt::CaseInsensitive) == 0)
                return known;
        const auto base = FBaseTypes.constFind(current);
        if (base == FBaseTypes.constEnd())
            return typeName;
        current = *base;
    }
    return current;
}

// A value that fails its branch's check falls through to the end and is printed as written, so
// malformed content stays visible.
QString PitPrintValue(const QString& value, const QString& knownType)
{
    static const QRegularExpression decimal(QStringLiteral("^-?\\d+(\\.\\d+)?$"));
    static const QRegularExpression whole(QStringLiteral("^-?\\d+$"));
    static const QRegularExpression date(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    if (knownType == QStringLiteral("TKwota2") || knownType == QStringLiteral("TKwota2Nieujemna")) {
        if (decimal.match(value).hasMatch())
            if (const auto amount = Money::TryParse(value))
                return FormatAmount(*amount);
    } else if (knownType == QStringLiteral("TKwotaC") || knownType == QStringLiteral("TKwotaCNieujemna")) {
        bool ok = false;
        // The conversion rejects numbers beyond 64 bits; the pattern rejects forms it would
        // accept, such as "+5".
        const qint64 amount = value.toLongLong(&ok);
        if (ok && whole.match(value).hasMatch())
            return FormatWholeAmount(amount);
    } else if (knownType == QStringLiteral("TWybor1")) {
        if (value == QStringLiteral("1"))
            return QStringLiteral("tak");
    } else if (knownType == QStringLiteral("TProcentowy") || knownType == QStringLiteral("TUdzial")) {
        // "12.5" prints as "12,5%", with no rounding.
        if (decimal.match(value).hasMatch())
            return QString(value).replace(u'.', u',') + u'%';
    } else if (knownType == QStringLiteral("TData")) {
        // Checks the shape and not the calendar: "2024-03-31" becomes "2024.03.31".
        if (date.match(value).hasMatch())
            return QString(value).replace(u'-', u'.');
    }
    return value;
}

namespace {

// Descends through elements that contain others and adds a row for each leaf, so nested groups
// come out flat in document order.
void AddPositionRows(TPrintSection& section, const xmlNode* parent, const TPitSchemaDocs& docs)
{
    const bool partC = Local(parent).compare(QStringLiteral("P_C"), Qt::CaseInsensitive) == 0;
    for (const xmlNode* n = parent->children; n; n = n->next) {
        if (n->type != XML_ELEMENT_NODE)
            continue;
        if (HasElementChildren(n)) {
            AddPositionRows(section, n, docs);
            continue;
        }
        const QString name = Local(n);
        // "P_15" shows as "15". Directly under "P_C" the letter goes too, so "P_C15" also shows as
        // "15".
        QString position = name.startsWith(QStringLiteral("P_")) ? name.mid(2) : name;
        if (partC && position.startsWith(u'C'))
            position = position.mid(1);
        TPitSchemaItem item;
        const QString ns = n->ns && n->ns->href ? QString::fromUtf8(reinterpret_cast<const char*>(n->ns->href)) : QString();
        // On a miss the item stays empty: the element name then serves as description and the
        // value prints unformatted.
        docs.Find(ns, name, item);
        section.AddRow({position, item.Description.isEmpty() ? name : item.Description,
                        PitPrintValue(Content(n).trimmed(), docs.KnownType(item.TypeName))});
    }
}

// The column order must match the cells that AddPositionRows passes to AddRow: position,
// description, value.
void AddPositionColumns(TPrintSection& section)
{
    section.AddColumn(QStringLiteral("Poz."), 9, paRight);
    section.AddColumn(QStringLiteral("Opis"), 68, paLeft);
    section.AddColumn(QString::fromUtf8("Wartość"), 23, paRight);
}

// Form "PIT-36" with variant "31" gives "PIT-36 (31)". The fallback is used when the header is
// absent or names no form.
QString FormName(const xmlNode* header, const QString& fallback)
{
    QString name = header ? ChildText(header, "KodFormularza") : QString();
    if (name.isEmpty())
        name = fallback;
    const QString variant = header ? ChildText(header, "WariantFormularza") : QString();
    return variant.isEmpty() ? name : Format("%s (%s)", name, variant);
}

void AddTaxpayerPairs(TPrintSection& section, const xmlNode* root)
{
    const xmlNode* subject = Child(root, "Podmiot1");
    const xmlNode* person = Child(subject, "OsobaFizyczna");
    const QString nip = ChildText(person, "NIP");
    // NIP takes precedence; without it the PESEL pair is added even if its value is empty.
    if (!nip.isEmpty())
        section.AddPair(QStringLiteral("NIP"), nip);
    else
        section.AddPair(QStringLiteral("PESEL"), ChildText(person, "PESEL"));
    section.AddPair(QStringLiteral("Podatnik"),
                    (ChildText(person, "ImiePierwsze") + u' ' + ChildText(person, "Nazwisko")).trimmed());
    section.AddPair(QStringLiteral("Data urodzenia"),
                    PitPrintValue(ChildText(person, "DataUrodzenia"), QStringLiteral("TData")));
    const xmlNode* address = Child(Child(subject, "AdresZamieszkania"), "AdresPol");
    if (!address)
        return;
    // House "12" and flat "3" give "12/3".
    QString house = ChildText(address, "NrDomu");
    if (!ChildText(address, "NrLokalu").isEmpty())
        house += u'/' + ChildText(address, "NrLokalu");
    const QString street = ChildText(address, "Ulica");
    // An address without a street uses the locality in its place, as in "Lipowo 7, 00-001 Lipowo".
    const QString line = (street.isEmpty() ? ChildText(address, "Miejscowosc") : street) + u' ' + house;
    section.AddPair(QStringLiteral("Adres zamieszkania"),
                    Format("%s, %s %s", line, ChildText(address, "KodPocztowy"), ChildText(address, "Miejscowosc")));
    section.AddPair(QString::fromUtf8("Gmina, powiat, województwo"),
                    Format("%s, %s, %s", ChildText(address, "Gmina"), ChildText(address, "Powiat"),
                           ChildText(address, "Wojewodztwo")));
}

} // namespace

TPrintDocument PitReturnPrintDocument(const QString& xml, const QString& structure, const QDate& date,
                                      TXmlSchemaRepository* schemas, const QString& subtitle)
{
    TXmlSchemaFile main;
    // Checked before the XML is read, because without a schema the positions would have no
    // descriptions.
    if (!schemas || !schemas->FindMain(structure, date, main))
        throw EPitReturnPrintError(Format("Brak schematu %s z dnia %s - opisy pozycji wydruku są w schemacie MF.",
                                          structure, FormatDatePl(date)));
    const TXmlSchemaFiles files = schemas->Resolve(main);
    QString error;
    const TDoc doc = LoadXml(xml, error);
    if (!doc)
        throw EPitReturnPrintError(QString::fromUtf8("Plik zeznania nie jest poprawnym XML: ") + error);
    const TPitSchemaDocs docs(files);

    const xmlNode* root = xmlDocGetRootElement(doc.get());
    const xmlNode* header = Child(root, "Naglowek");
    const QString form = FormName(header, QString());
    const QString year = ChildText(header, "Rok");
    TPrintDocument document = TPrintDocument::Make(Format("Zeznanie %s za %s r.", form, year), subtitle, false);

    TPrintSection section = TPrintSection::Make(Format("%s - %s r.", form, year));
    section.AddPair(QString::fromUtf8("Urząd skarbowy"), TaxOfficeDisplayText(ChildText(header, "KodUrzedu")));
    // Code "2" marks a correction; any other value, or none, prints as a first filing.
    section.AddPair(QString::fromUtf8("Cel złożenia"), ChildText(header, "CelZlozenia") == QStringLiteral("2")
                                                           ? QStringLiteral("korekta zeznania")
                                                           : QString::fromUtf8("złożenie zeznania"));
    AddTaxpayerPairs(section, root);
    AddPositionColumns(section);
    if (const xmlNode* positions = Child(root, "PozycjeSzczegolowe"))
        AddPositionRows(section, positions, docs);
    section.Notes = QString::fromUtf8("Wydruk kontrolny pliku XML zeznania (zgodnego ze schematem MF). Zeznanie składa "
                                      "się elektronicznie - e-Urząd Skarbowy albo e-Deklaracje.");
    AddPrintSection(document, section);

    // Without "Zalaczniki" the loop does not run. An attachment gets its own section, named from
    // its own header or else from its element name, and keeps its column heads even when it has no
    // positions.
    for (const xmlNode* a = Child(root, "Zalaczniki") ? Child(root, "Zalaczniki")->children : nullptr; a; a = a->next) {
        if (a->type != XML_ELEMENT_NODE)
            continue;
        TPrintSection attachment =
            TPrintSection::Make(QString::fromUtf8("Załącznik ") + FormName(Child(a, "Naglowek"), Local(a)));
        AddPositionColumns(attachment);
        if (const xmlNode* positions = Child(a, "PozycjeSzczegolowe"))
            AddPositionRows(attachment, positions, docs);
        AddPrintSection(document, attachment);
    }
    return document;
}

} // namespace vendaro
