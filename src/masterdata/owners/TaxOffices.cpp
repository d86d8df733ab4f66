/*
 * Parses the TKodUS type of a schema text into offices sorted by code and answers code and caption
 * lookups from the result. Two dictionaries are kept between calls: gStored, filled from the
 * schema store, and gBuiltIn, parsed on first need. A non-empty gStored takes precedence, so
 * clearing it is all it takes to go back to the built-in list. The store's id kept beside the
 * loaded offices lets a later call tell whether the store has moved on.
 */
#include "masterdata/owners/TaxOffices.h"

#include "base/Format.h"
#include "base/PolishText.h"
#include "core/Logger.h"
#include "core/schemas/BuiltInSchemas.h"
#include "core/schemas/XmlSchemaRepository.h"

#include <QRegularExpression>
#include <QXmlStreamReader>
#include <algorithm>
#include <optional>

namespace vendaro {

namespace {

struct TDictionary {
    TTaxOfficeList Offices;
    QString Source;
    int SchemaId = 0;
};

// The dictionary loaded from the schema store, and the built-in one.
TDictionary gStored;
std::optional<TDictionary> gBuiltIn;

const QString kXsdNamespace = QStringLiteral("http://www.w3.org/2001/XMLSchema");

const TDictionary& BuiltIn()
{
    // gBuiltIn is assigned only after the parse has succeeded. An exception leaves it unset, and
    // the next call tries again.
    if (!gBuiltIn) {
        const TXmlSchemaFiles files = BuiltInSchemaFiles();
        const int index = NewestTaxOfficeCodeList(files);
        if (index < 0)
            throw EXmlSchemaError(QStringLiteral("Brak wbudowanego słownika kodów urzędów skarbowych w programie."));
        gBuiltIn = TDictionary{ReadTaxOfficeCodeList(files[index].Content),
                               files[index].Description() + QStringLiteral(" (schemat wbudowany w program)")};
    }
    return *gBuiltIn;
}

// The number of a code-list file name; -1 for another file.
int CodeListVersion(const QString& fileName)
{
    // The pattern is open at the end, so KodyUrzedowSkarbowych_v8-0E.xsd gives 8 and whatever
    // follows the digits plays no part in the comparison.
    static const QRegularExpression re(QStringLiteral("^KodyUrzedowSkarbowych_v(\\d+)"));
    const QRegularExpressionMatch m = re.match(fileName);
    if (!m.hasMatch())
        return -1;
    bool ok = false;
    const int version = m.captured(1).toInt(&ok);
    return ok ? version : -1;
}

void ClearStored() { gStored = TDictionary(); }

} // namespace

QString TTaxOffice::Caption() const
{
    return Name.isEmpty() ? Code : Code + QStringLiteral(" - ") + ShortName();
}

QString TTaxOffice::ShortName() const { return TaxOfficeNameText(Name); }

void RegisterBuiltInTaxOfficeSchema()
{
    try {
        RegisterBuiltInSchemaFiles({ReadBuiltInSchemaFile(kBuiltInTaxOfficeSchema)});
    } catch (const Exception& e) {
        LogWarning(QStringLiteral("Brak wbudowanej listy urzędów skarbowych: ") + e.Message());
    }
}

TTaxOfficeList TaxOffices()
{
    if (!gStored.Offices.isEmpty())
        return gStored.Offices;
    return BuiltIn().Offices;
}

// Only the searched code is trimmed; the codes in the list must be trimmed already, as
// ReadTaxOfficeCodeList leaves them.
int TaxOfficeIndex(const TTaxOfficeList& offices, const QString& code)
{
    const QString key = code.trimmed();
    for (int i = 0; i < offices.size(); ++i)
        if (offices[i].Code == key)
            return i;
    return -1;
}

TTaxOfficeList ReadTaxOfficeCodeList(const QString& xsdText)
{
    QXmlStreamReader xml(StripUtf8Bom(xsdText));
    bool found = false;
    TTaxOfficeList offices;
    int depth = 0;          // depth inside the TKodUS type; 0 outside it
    TTaxOffice current;
    bool inEnumeration = false;
    bool inDocumentation = false;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            const bool xsd = xml.namespaceUri() == kXsdNamespace;
            if (depth == 0) {
                // The namespace is compared by its URI, so the prefix the schema uses for it does
                // not matter. Elements outside the type are skipped without being counted.
                if (xsd && xml.name() == u"simpleType" && xml.attributes().value(QStringLiteral("name")) == u"TKodUS") {
                    found = true;
                    depth = 1;
                }
                continue;
            }
            // Each start tag inside the type adds one and each end tag takes one off. With the
            // usual nesting the simpleType is 1, restriction 2, enumeration 3, annotation 4 and
            // documentation 5, and the type's own end tag brings the count back to 0.
            ++depth;
            if (xsd && xml.name() == u"enumeration") {
                inEnumeration = true;
                current = TTaxOffice{xml.attributes().value(QStringLiteral("value")).toString().trimmed(), QString()};
            } else if (xsd && inEnumeration && xml.name() == u"documentation") {
                inDocumentation = true;
            }
        } else if (xml.isCharacters() && inDocumentation) {
            current.Name += xml.text();
        } else if (xml.isEndElement() && depth > 0) {
            if (xml.name() == u"documentation")
                inDocumentation = false;
            else if (xml.name() == u"enumeration" && inEnumeration) {
                inEnumeration = false;
                current.Name = current.Name.trimmed();
                // The first entry of a repeated code stays, and later ones are dropped.
                if (!current.Code.isEmpty() && TaxOfficeIndex(offices, current.Code) < 0)
                    offices.append(current);
            }
            if (--depth == 0)
                break;
        }
    }
    // Malformed text met before the type is reported in the reader's own words, not as a missing
    // type.
    if (xml.hasError() && !found)
        throw EXmlSchemaError(xml.errorString());
    if (!found)
        throw EXmlSchemaError(QStringLiteral("Schemat nie zawiera słownika kodów urzędów skarbowych (typ TKodUS)."));
    if (offices.isEmpty())
        throw EXmlSchemaError(QStringLiteral("Słownik kodów urzędów skarbowych (typ TKodUS) jest pusty."));
    std::stable_sort(offices.begin(), offices.end(),
                     [](const TTaxOffice& a, const TTaxOffice& b) { return a.Code < b.Code; });
    return offices;
}

int NewestTaxOfficeCodeList(const TXmlSchemaFiles& files)
{
    int best = -1;
    int bestVersion = -1;
    for (int i = 0; i < files.size(); ++i) {
        const int version = CodeListVersion(files[i].FileName);
        // Other files come back as -1 and would pass the second test while bestVersion is still
        // -1, so the first test is needed. With versions 7, 8, 8 the result is index 2.
        if (version >= 0 && version >= bestVersion) {
            best = i;
            bestVersion = version;
        }
    }
    return best;
}

bool LoadTaxOfficesFromSchemas(const TXmlSchemaRepository* repository)
{
    // This check stands before the try block, so a null repository leaves gStored as it was.
    if (!repository)
        throw EArgumentError(QStringLiteral("Lista urzędów skarbowych wymaga repozytorium schematów XSD."));
    try {
        const TXmlSchemaFiles schemas = repository->GetSchemas();
        const int index = NewestTaxOfficeCodeList(schemas);
        TXmlSchemaFile file;
        if (index < 0 || !repository->FindByFileName(schemas[index].FileName, file)) {
            ClearStored();
            return false;
        }
        // The text is parsed into a local first, so gStored is assigned only once the parse has
        // succeeded.
        TDictionary loaded{ReadTaxOfficeCodeList(file.Content),
                           Format("%s (baza danych, źródło: %s)", file.Description(),
                                  XmlSchemaSourceCaption(file.Source)),
                           file.Id};
        gStored = std::move(loaded);
        return true;
    } catch (...) {
        // After a failure an earlier loaded list is dropped as well, and the bare throw passes the
        // exception on with its own type.
        ClearStored();
        throw;
    }
}

void LoadTaxOffices(const TXmlSchemaRepository* repository)
{
    try {
        if (LoadTaxOfficesFromSchemas(repository))
            LogInfo(QStringLiteral("Lista urzędów skarbowych: ") + TaxOfficeListSource()
                    + Format(", urzędów: %d.", int(gStored.Offices.size())));
    } catch (const std::exception& e) {
        LogError(QStringLiteral("Nie można wczytać listy urzędów skarbowych z bazy (używana lista wbudowana): ")
                 + ExceptionText(e));
    }
}

QString TaxOfficeListSource()
{
    if (!gStored.Offices.isEmpty())
        return gStored.Source;
    return BuiltIn().Source;
}

QString TaxOfficeNameText(const QString& name)
{
    static const QStringList small{QStringLiteral("w"), QStringLiteral("we"), QStringLiteral("nad"),
                                   QStringLiteral("pod"), QStringLiteral("i")};
    QStringList words;
    for (const QString& chunk : name.trimmed().split(u' ', Qt::SkipEmptyParts)) {
        const QString word = chunk.toLower();
        if (small.contains(word)) {
            words << word;
            continue;
        }
        // Each part of a hyphenated word gets its own capital: BIELSKO-BIAŁA becomes
        // Bielsko-Biała.
        QStringList parts = word.split(u'-');
        for (QString& part : parts)
            part = CapitalizeFirst(part);
        words << parts.join(u'-');
    }
    // Gives a capital to a name that starts with one of the small words, which the loop left in
    // lower case.
    return CapitalizeFirst(words.join(u' '));
}

QString TaxOfficeName(const QString& code)
{
    const TTaxOfficeList offices = TaxOffices();
    const int index = TaxOfficeIndex(offices, code);
    return index < 0 ? QString() : offices[index].ShortName();
}

QString TaxOfficeShortNameByCode(const QString& code) { return TaxOfficeName(code); }

QString TaxOfficeDisplayText(const QString& code)
{
    const QString key = code.trimmed();
    if (key.isEmpty())
        return {};
    const TTaxOfficeList offices = TaxOffices();
    const int index = TaxOfficeIndex(offices, key);
    return index < 0 ? key : offices[index].Caption();
}

QString TaxOfficeCodeOf(const QString& text)
{
    // Undoes Caption. The separator needs its spaces, so a hyphen inside a name does not cut the
    // text; without a separator the whole trimmed text comes back.
    const QString trimmed = text.trimmed();
    const int dash = trimmed.indexOf(QStringLiteral(" - "));
    return dash < 0 ? trimmed : trimmed.left(dash).trimmed();
}

void FillTaxOfficeItems(QStringList& items)
{
    QStringList captions;
    for (const TTaxOffice& office : TaxOffices())
        captions << office.Caption();
    items = captions;
}

QString TaxOfficeCodeWarning(const QString& code)
{
    static const QRegularExpression fourDigits(QStringLiteral("^[0-9]{4}$"));
    const QString key = code.trimmed();
    // A code that is not four digits, such as 147, gets no warning here; its format is not judged.
    if (!fourDigits.match(key).hasMatch())
        return {};
    try {
        if (TaxOfficeIndex(TaxOffices(), key) >= 0)
            return {};
        return Format("Kodu urzędu skarbowego %s nie ma w słowniku urzędów MF (%s) - sprawdź kod; plik JPK i deklaracje z nieznanym kodem urzędu zostaną odrzucone.",
                      key, TaxOfficeListSource());
    } catch (const Exception&) {
        // Without any dictionary there is nothing to compare the code with.
        return {};
    }
}

int LoadedTaxOfficeSchemaId() { return gStored.Offices.isEmpty() ? 0 : gStored.SchemaId; }

bool TaxOfficesOutdated(const TXmlSchemaRepository* repository)
{
    if (!repository)
        return false;
    const TXmlSchemaFiles keys = repository->GetSchemaKeys();
    const int index = NewestTaxOfficeCodeList(keys);
    // Without a code list in the store, only a list loaded from it earlier counts as outdated; the
    // built-in one has id 0 and does not.
    if (index < 0)
        return LoadedTaxOfficeSchemaId() != 0;
    // The newest entry of that file name is the one a load would read.
    int newest = 0;
    for (const TXmlSchemaFile& key : keys)
        if (SameXmlSchemaFileName(key.FileName, keys[index].FileName) && key.Id > newest)
            newest = key.Id;
    // Ids are compared for any difference, not for a higher one: with 12 loaded, both 31 and 9 in
    // the store ask for a reload.
    return newest != LoadedTaxOfficeSchemaId();
}

void ForgetLoadedTaxOffices() { ClearStored(); }

void ResetTaxOffices()
{
    ClearStored();
    gBuiltIn.reset();
}

} // namespace vendaro
