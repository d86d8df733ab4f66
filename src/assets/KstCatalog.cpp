/*
 * Parses the asset classification and the list of depreciation rates from semicolon-separated
 * text, answers lookups on them, and holds the tax rules that follow from a symbol's leading
 * digits. Loading checks every non-blank row after the heading and raises an exception on the
 * first bad one. The factory functions fill a fresh catalogue, trying the stored texts first and
 * falling back to the built-in pair. Rate lookups widen the symbol digit by digit, so a kind also
 * gets the rows of its subgroup and group. The group rules are free functions that need no loaded
 * catalogue.
 */
#include "assets/KstCatalog.h"

#include "base/Format.h"
#include "base/PolishText.h"
#include "core/EmbeddedData.h"
#include "core/Logger.h"
#include "core/schemas/BuiltInSchemas.h"
#include "core/schemas/XmlSchemaRepository.h"

#include <QRegularExpression>
#include <QStringList>

namespace vendaro {

namespace {

const QString BuiltInSource = QStringLiteral("wbudowane w program");
const QString NoData = QStringLiteral("Brak danych klasyfikacji KŚT lub wykazu stawek amortyzacyjnych.");

// A line of nothing but spaces and control characters carries no row.
bool IsBlankLine(const QString& line)
{
    // An empty line also counts as blank, since the loop finds nothing to object to; this covers
    // the empty last element left by a final line break.
    for (const QChar c : line)
        if (!c.isSpace() && c.category() != QChar::Other_Control)
            return false;
    return true;
}

// The lines of a text without its byte-order mark; CR LF or LF ends a line.
QStringList TextLines(const QString& text)
{
    QStringList lines = StripUtf8Bom(text).split(u'\n');
    for (QString& line : lines)
        if (line.endsWith(u'\r'))
            line.chop(1);
    return lines;
}

// n fields: the first n - 1 cut at the next ";", the trimmed rest is the
// last one (and may hold ";"). False when a ";" is missing.
bool SplitFields(const QString& line, int count, QStringList& fields)
{
    // With a count of 3, "741;3;Cars; small" gives "741", "3" and "Cars; small". After a false
    // return the list holds only the fields cut so far, so callers must not index it.
    fields.clear();
    qsizetype from = 0;
    for (int i = 0; i < count - 1; ++i) {
        const qsizetype at = line.indexOf(u';', from);
        if (at < 0)
            return false;
        fields << line.mid(from, at - from).trimmed();
        from = at + 1;
    }
    fields << line.mid(from).trimmed();
    return true;
}

// A rate with a decimal comma, read exactly: digits, optionally a comma and digits.
bool ParseRate(const QString& text, Money& rate)
{
    // The pattern shuts out signs, spaces, decimal points and exponents before the comma is turned
    // into a point: "2,5" is accepted, "2.5" and "-2,5" are not.
    static const QRegularExpression pattern(QStringLiteral("^[0-9]+(,[0-9]+)?$"));
    if (!pattern.match(text).hasMatch())
        return false;
    const std::optional<Money> value = Money::TryParse(QString(text).replace(u',', u'.'));
    if (!value)
        return false;
    rate = *value;
    return true;
}

bool GroupIn(const QString& symbol, QStringView groups)
{
    // Each character of the second argument stands for one group. An empty symbol has a null group
    // and so belongs to none.
    const QChar group = KstGroup(symbol);
    return !group.isNull() && groups.contains(group);
}

} // namespace

// ---- records ------------------------------------------------------------------------------------

QString TKstItem::Text() const { return Symbol + u' ' + Name; }

QString TKstRate::Text() const
{
    return Format("%s%% - poz. %s, KŚT %s: %s", FormatKstRate(Rate), Position, Symbol, Name);
}

QString FormatKstRate(Money rate)
{
    QString text = FormatPercentPl(rate);
    // Drops the percent sign at the end of the formatted rate; TKstRate::Text() puts its own back.
    text.chop(1);
    return text;
}

// ---- the catalogue ------------------------------------------------------------------------------

void TKstCatalog::Load(const QString& itemsCsv, const QString& ratesCsv, const QString& source)
{
    // The old content goes before anything is parsed, so an exception further down does not bring
    // it back. Both factory functions load into a new object and discard it on failure.
    FItems.clear();
    FRates.clear();
    FIndex.clear();
    FSource = source;

    const QStringList itemLines = TextLines(itemsCsv);
    QStringList fields;
    for (qsizetype i = 1; i < itemLines.size(); ++i) {
        const QString& line = itemLines[i];
        if (IsBlankLine(line))
            continue;
        bool good = SplitFields(line, 3, fields);
        TKstItem item;
        if (good) {
            item.Symbol = fields[0];
            // toInt() overwrites the flag, so text that is not a number marks the row as bad. The
            // level must then agree with the symbol's length: "741" with level 3 passes, "74" with
            // level 3 does not.
            item.Level = fields[1].toInt(&good);
            item.Name = fields[2];
            good = good && item.Level >= 1 && item.Level <= 3 && item.Symbol.size() == item.Level;
        }
        if (!good)
            throw EKstError(Format("Niepoprawny wiersz klasyfikacji KŚT (%d): %s", int(i + 1), line));
        // The size before appending is the index the new item will get, so this must come before
        // the append. For a repeated symbol the later row wins in lookups, while both stay in the
        // list.
        FIndex.insert(item.Symbol, FItems.size());
        FItems << item;
    }

    const QStringList rateLines = TextLines(ratesCsv);
    for (qsizetype i = 1; i < rateLines.size(); ++i) {
        const QString& line = rateLines[i];
        if (IsBlankLine(line))
            continue;
        bool good = SplitFields(line, 5, fields);
        TKstRate rate;
        if (good) {
            rate.Position = fields[0];
            good = ParseRate(fields[1], rate.Rate) && rate.Rate.Sign() > 0 && rate.Rate <= Money::FromInt(100);
            rate.Symbol = fields[2];
            rate.WholeSymbol = fields[3] == u"C";
            rate.Name = fields[4];
            // The scope letters are case-sensitive. The symbol only has to be non-empty; it is not
            // looked up in the classification.
            good = good && (fields[3] == u"C" || fields[3] == u"W") && !rate.Symbol.isEmpty();
        }
        if (!good)
            throw EKstError(Format("Niepoprawny wiersz wykazu stawek amortyzacyjnych (%d): %s", int(i + 1), line));
        FRates << rate;
    }

    if (FItems.isEmpty() || FRates.isEmpty())
        throw EKstError(NoData);
}

std::unique_ptr<TKstCatalog> TKstCatalog::CreateBuiltIn()
{
    QString items;
    QString rates;
    bool hasItems = false;
    bool hasRates = false;
    for (const TXmlSchemaFile& f : BuiltInSchemaFiles()) {
        if (f.Structure == KstStructure) {
            items = f.Content;
            hasItems = true;
        } else if (f.Structure == KstRatesStructure) {
            rates = f.Content;
            hasRates = true;
        }
    }
    // Both tables are required, as Load() refuses a catalogue in which either one is empty.
    if (!hasItems || !hasRates)
        throw EKstError(NoData);
    auto catalog = std::make_unique<TKstCatalog>();
    catalog->Load(items, rates, BuiltInSource);
    return catalog;
}

std::unique_ptr<TKstCatalog> TKstCatalog::CreateFrom(const TXmlSchemaRepository* repository, const QDate& day)
{
    if (repository) {
        try {
            TXmlSchemaFile items;
            TXmlSchemaFile rates;
            // The stored texts are used only as a pair. If either is absent for the day, both come
            // from the built-in copy, and this case is not logged.
            if (repository->FindMain(KstStructure, day, items) && repository->FindMain(KstRatesStructure, day, rates)) {
                auto catalog = std::make_unique<TKstCatalog>();
                catalog->Load(items.Content, rates.Content, Format("%s, %s", items.Code, rates.Code));
                return catalog;
            }
        } catch (const Exception& e) {
            // A bad stored entry must not stop the register: the program's own copy serves.
            LogWarning(QStringLiteral("Klasyfikacja KŚT z bazy schematów nie została wczytana, użyto wbudowanej: ")
                       + e.Message());
        }
    }
    return CreateBuiltIn();
}

bool TKstCatalog::TryFind(const QString& symbol, TKstItem& item) const
{
    const auto it = FIndex.constFind(symbol.trimmed());
    if (it == FIndex.cend()) {
        // Clears the caller's item so that nothing from an earlier lookup remains in it after a
        // miss.
        item = TKstItem();
        return false;
    }
    item = FItems[*it];
    return true;
}

TKstItems TKstCatalog::Kinds() const
{
    TKstItems kinds;
    for (const TKstItem& item : FItems)
        if (item.Level == 3)
            kinds << item;
    return kinds;
}

QString TKstCatalog::Describe(const QString& symbol) const
{
    TKstItem item;
    if (!TryFind(symbol, item))
        return Format("Symbol KŚT %s nie występuje w klasyfikacji.", symbol);
    QString text = item.Text();
    if (item.Level < 2)
        return text;
    QStringList ancestors;
    // The ancestors are the shorter prefixes of the symbol: for "741" first group "7", then
    // subgroup "74". One that is not in the classification is left out of the text.
    for (int length = 1; length < item.Level; ++length) {
        TKstItem ancestor;
        if (!TryFind(item.Symbol.left(length), ancestor))
            continue;
        ancestors << (length == 1 ? QStringLiteral("grupa ") : QStringLiteral("podgrupa ")) + ancestor.Symbol
                         + QStringLiteral(": ") + ancestor.Name;
    }
    if (!ancestors.isEmpty())
        text += QStringLiteral(" (") + ancestors.join(QStringLiteral(", ")) + u')';
    return text;
}

TKstRates TKstCatalog::RatesFor(const QString& symbol) const
{
    const QString key = symbol.trimmed();
    TKstRates result;
    // For "741" the prefixes are "741", "74" and "7", and each is scanned twice, first for
    // whole-symbol and then for selected-asset rows. DefaultRate() depends on this order. An empty
    // symbol gives an empty list.
    for (qsizetype length = key.size(); length >= 1; --length) {
        const QString prefix = key.left(length);
        for (const bool whole : {true, false})
            for (const TKstRate& rate : FRates)
                if (rate.Symbol == prefix && rate.WholeSymbol == whole)
                    result << rate;
    }
    return result;
}

bool TKstCatalog::DefaultRate(const QString& symbol, TKstRate& rate) const
{
    // If "741" has only selected-asset rows, the search goes on to a whole-symbol row of "74" and
    // then of "7".
    for (const TKstRate& r : RatesFor(symbol))
        if (r.WholeSymbol) {
            rate = r;
            return true;
        }
    rate = TKstRate();
    return false;
}

TXmlSchemaFiles KstBuiltInSchemaFiles()
{
    TXmlSchemaFiles files;
    const struct {
        const QString& Structure;
        const QString& FileName;
        const QString& Code;
    } entries[] = {{KstStructure, KstFileName, KstCode}, {KstRatesStructure, KstRatesFileName, KstRatesCode}};
    for (const auto& e : entries) {
        const QByteArray bytes = EmbeddedDataFile(e.FileName);
        // A file with no data is left out, so the result may hold fewer entries than the table
        // above.
        if (bytes.isEmpty())
            continue;
        TXmlSchemaFile f;
        f.FileName = e.FileName;
        f.Structure = e.Structure;
        f.Code = e.Code;
        f.Content = QString::fromUtf8(bytes);
        files << f;
    }
    return files;
}

// ---- rules by group -----------------------------------------------------------------------------

QChar KstGroup(const QString& symbol)
{
    const QString key = symbol.trimmed();
    // The test for emptiness must come first, because front() may not be called on an empty
    // string.
    return key.isEmpty() ? QChar() : key.front();
}

bool KstIsPassengerCar(const QString& symbol) { return symbol.trimmed().startsWith(QStringLiteral("741")); }

bool KstIsBuilding(const QString& symbol) { return GroupIn(symbol, u"12"); }

bool KstAllowsDegressive(const QString& symbol)
{
    // Group 7 is allowed apart from symbols beginning with 741, the passenger cars.
    // KstAllowsNewOneOff() leaves out the whole group instead.
    return GroupIn(symbol, u"34568") || (GroupIn(symbol, u"7") && !KstIsPassengerCar(symbol));
}

bool KstAllowsDeMinimisOneOff(const QString& symbol)
{
    return GroupIn(symbol, u"345678") && !KstIsPassengerCar(symbol);
}

bool KstAllowsNewOneOff(const QString& symbol) { return GroupIn(symbol, u"34568"); }

Money KstMaxRateCoefficient(const QString& symbol)
{
    // Money counts in ten-thousandths, so the raw value 14000 is 1,4.
    if (GroupIn(symbol, u"1237"))
        return Money::FromRaw(14000);
    if (GroupIn(symbol, u"4568"))
        return Money::FromInt(2);
    return Money::FromInt(1);
}

QString KstNonDepreciableReason(const QString& symbol)
{
    const QString key = symbol.trimmed();
    if (key.isEmpty())
        return {};
    if (key.front() == u'0')
        return QStringLiteral("Grunty nie podlegają amortyzacji (art. 22c pkt 1 ustawy o PIT).");
    // Matches by prefix: all of subgroup 11, but within subgroup 12 only the symbols that begin
    // with 122.
    if (key.startsWith(QStringLiteral("11")) || key.startsWith(QStringLiteral("122")))
        return QStringLiteral("Budynki i lokale mieszkalne nie podlegają amortyzacji (art. 22c pkt 2 ustawy o PIT).");
    return {};
}

// Callers must treat 0 as "no individual rate", not as a period without a minimum.
int KstMinIndividualMonths(const QString& symbol, Money initialValue, bool shortBuilding, int yearsUsedBefore)
{
    if (GroupIn(symbol, u"12")) {
        // Tested before the age, so a short building gets 36 months however long it was used.
        if (shortBuilding)
            return 36;
        if (yearsUsedBefore < 0)
            return 120;
        // The 40 years are reduced by the years already used, but not below 120 months: 10 years
        // used gives 30 * 12 = 360, while 35 gives 60 and is raised to 120. An unknown age, passed
        // as a negative number, was given 120 above.
        return std::max(120, (40 - yearsUsedBefore) * 12);
    }
    if (GroupIn(symbol, u"34568")) {
        // Both limits belong to the lower band: 25 000 gives 24 months, 25 000,01 and 50 000 give
        // 36, and 50 000,01 gives 60.
        if (initialValue <= Money::FromInt(25000))
            return 24;
        if (initialValue > Money::FromInt(50000))
            return 60;
        return 36;
    }
    if (GroupIn(symbol, u"7"))
        return 30;
    return 0;
}

} // namespace vendaro
