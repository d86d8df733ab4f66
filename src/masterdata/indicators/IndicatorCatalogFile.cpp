/*
 * Turns the text of an indicator catalogue into dated values and lays such values over another
 * list. A reader built by TIndicatorSchemaSource looks up the schema store on each call, takes the
 * stored text valid today and hands it to ParseIndicatorCatalog. There each line is split, checked
 * field by field and either kept or turned into a numbered warning. MergeIndicatorValues works
 * apart from the reader, on two lists the caller supplies. Parsing and merging both match values
 * by IndicatorValueKey, and in both the later of two equal keys wins.
 */
#include "masterdata/indicators/IndicatorCatalogFile.h"

#include "base/Clock.h"
#include "base/TypedNumber.h"
#include "core/schemas/XmlSchemaRepository.h"
#include "masterdata/indicators/IndicatorRepository.h"

#include <QHash>
#include <QSet>

namespace vendaro {

namespace {

bool IsBlankOrControl(QChar c) { return c.isSpace() || c.category() == QChar::Other_Control; }

// QString::trimmed removes only white space; this also drops control characters at both ends, so a
// line holding nothing else counts as blank.
QString TrimLine(const QString& text)
{
    qsizetype from = 0, to = text.size();
    while (from < to && IsBlankOrControl(text[from]))
        ++from;
    while (to > from && IsBlankOrControl(text[to - 1]))
        --to;
    return text.mid(from, to - from);
}

} // namespace

bool TryParseCatalogAmount(const QString& text, Money& value)
{
    // Excess decimals are refused rather than rounded. On failure value becomes a default Money,
    // so only the result tells a bad text from a real amount.
    const std::optional<Money> parsed = ParseTypedAmount(text, TTypedAmountRules{Money::Places, TExcessPlaces::Refuse});
    value = parsed.value_or(Money());
    return parsed.has_value();
}

bool TryParseCatalogDate(const QString& text, QDate& day)
{
    // Cleared first, so every false return leaves a null date.
    day = {};
    // The usual "yyyy-mm-dd" read digit by digit; any other text as below.
    const QString trimmed = text.trimmed();
    if (trimmed.size() == 10 && trimmed[4] == u'-' && trimmed[7] == u'-') {
        int digits[8];
        int count = 0;
        for (int i = 0; i < 10 && count >= 0; ++i) {
            if (i == 4 || i == 7)
                continue;
            const char16_t c = trimmed[i].unicode();
            // A non-digit sets count to -1, which ends the loop and leaves the text to the split
            // below.
            if (c >= u'0' && c <= u'9')
                digits[count++] = c - u'0';
            else
                count = -1;
        }
        if (count == 8) {
            const int y = digits[0] * 1000 + digits[1] * 100 + digits[2] * 10 + digits[3];
            const int m = digits[4] * 10 + digits[5];
            const int d = digits[6] * 10 + digits[7];
            // Eight digits settle the matter here: 2025-02-30 is refused without trying the slower
            // path.
            if (!QDate::isValid(y, m, d))
                return false;
            day = QDate(y, m, d);
            return true;
        }
    }
    const QStringList parts = trimmed.split(u'-');
    if (parts.size() != 3 || parts[0].size() != 4 || parts[1].size() != 2 || parts[2].size() != 2)
        return false;
    bool okY = false, okM = false, okD = false;
    const int y = parts[0].toInt(&okY), m = parts[1].toInt(&okM), d = parts[2].toInt(&okD);
    if (!okY || !okM || !okD || !QDate::isValid(y, m, d))
        return false;
    day = QDate(y, m, d);
    return true;
}

QStringList SplitCatalogFields(const QString& line)
{
    QStringList fields;
    qsizetype start = 0;
    // Stops after three separators, so "A;2025-01-01;5;x;y" gives A, 2025-01-01, 5 and "x;y". A
    // line without a separator gives one field.
    while (fields.size() < 3) {
        const qsizetype sep = line.indexOf(u';', start);
        if (sep < 0)
            break;
        fields << line.mid(start, sep - start);
        start = sep + 1;
    }
    fields << line.mid(start);
    return fields;
}

TIndicatorCatalogFile ParseIndicatorCatalog(const QString& text, const QString& source)
{
    TIndicatorCatalogFile file;
    file.Source = source;
    QString body = text;
    // The byte order mark is neither a space nor a control character, so TrimLine would keep it
    // and the header test would fail.
    if (body.startsWith(QChar(0xFEFF)))
        body.remove(0, 1);
    // Pairs go before single carriage returns; otherwise each CRLF would become two line ends and
    // the warnings would give wrong line numbers.
    body.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    body.replace(u'\r', u'\n');
    const QStringList lines = body.split(u'\n');
    QHash<QString, int> positions;
    bool header = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Blank and comment lines count too, so the number matches the line in the text.
        const int n = int(i + 1);
        const QString line = TrimLine(lines[i]);
        if (line.isEmpty() || line.startsWith(u'#'))
            continue;
        if (!header) {
            // Only the first column name is compared, in any case; the fields are then read by
            // position. Anything else as the first meaningful line rejects the whole text.
            if (line.toLower().startsWith(QStringLiteral("kod;"))) {
                header = true;
                continue;
            }
            file.Warnings << Format("wiersz %d: brak nagłówka „%s” - plik pominięty", n, kIndicatorCatalogHeader);
            return file;
        }
        const QStringList fields = SplitCatalogFields(line);
        if (fields.size() < 3) {
            file.Warnings << Format("wiersz %d: za mało pól (kod;obowiazuje_od;wartosc;akt_prawny)", n);
            continue;
        }
        const QString code = NormalizeIndicatorCode(fields[0]);
        if (!FindIndicatorDefinition(code)) {
            file.Warnings << Format("wiersz %d: nieznany wskaźnik \"%s\" (nowsza wersja programu?)", n, code);
            continue;
        }
        QDate day;
        if (!TryParseCatalogDate(fields[1], day)) {
            file.Warnings << Format("wiersz %d: nieprawidłowa data \"%s\" (rrrr-mm-dd)", n, fields[1].trimmed());
            continue;
        }
        Money amount;
        if (!TryParseCatalogAmount(fields[2], amount)) {
            file.Warnings << Format("wiersz %d: nieprawidłowa wartość \"%s\"", n, fields[2].trimmed());
            continue;
        }
        TIndicatorValue value;
        value.Code = code;
        value.ValidFrom = day;
        value.Value = amount;
        value.Source = isCatalog;
        value.LegalAct = fields.size() > 3 ? fields[3].trimmed() : QString();
        // Normalised before the check and the key, so both work on the form that is stored.
        value = value.Normalized();
        QString message;
        if (!value.Validate(message)) {
            file.Warnings << Format("wiersz %d: %s", n, message);
            continue;
        }
        const QString key = IndicatorValueKey(value);
        if (const auto found = positions.constFind(key); found != positions.constEnd()) {
            // The later line takes the slot of the earlier one: with keys A, B, A the list holds
            // the third line, then the second.
            file.Values[size_t(*found)] = value;
            file.Warnings << Format("wiersz %d: powtórzona wartość %s od %s - obowiązuje ten wiersz", n, value.Code,
                                    day.toString(QStringLiteral("yyyy-MM-dd")));
            continue;
        }
        positions.insert(key, int(file.Values.size()));
        file.Values.push_back(value);
    }
    // Reached without a header only when the text has nothing but blank and comment lines.
    if (!header)
        file.Warnings << Format("brak nagłówka „%s” - plik pominięty", kIndicatorCatalogHeader);
    return file;
}

TIndicatorValues MergeIndicatorValues(const TIndicatorValues& base, const TIndicatorValues& overlay)
{
    // Inserting an existing key overwrites its index, so each key ends up pointing at its last
    // overlay value.
    QHash<QString, size_t> last;
    for (size_t i = 0; i < overlay.size(); ++i)
        last.insert(IndicatorValueKey(overlay[i]), i);
    QSet<QString> emitted;
    TIndicatorValues result;
    result.reserve(base.size() + overlay.size());
    for (const TIndicatorValue& value : base) {
        const QString key = IndicatorValueKey(value);
        if (const auto found = last.constFind(key); found != last.constEnd()) {
            // Several base values with one overlaid key shrink to a single value; repeats of a key
            // the overlay lacks are all kept.
            if (!emitted.contains(key)) {
                result.push_back(overlay[*found]);
                emitted.insert(key);
            }
            continue;
        }
        result.push_back(value);
    }
    for (const TIndicatorValue& value : overlay) {
        const QString key = IndicatorValueKey(value);
        if (emitted.contains(key))
            continue;
        // Takes the last value of the key even at its first appearance: base A, B with overlay B1,
        // C1, C2 gives A, B1, C2.
        result.push_back(overlay[last.value(key)]);
        emitted.insert(key);
    }
    return result;
}

TIndicatorCatalogSource TIndicatorSchemaSource::Reader(const TXmlSchemaRepository* schemas)
{
    // The lambda holds the bare pointer, so the store must outlive the reader.
    return Reader([schemas] { return schemas; });
}

TIndicatorCatalogSource TIndicatorSchemaSource::Reader(std::function<const TXmlSchemaRepository*()> schemas)
{
    return [schemas = std::move(schemas)]() {
        TIndicatorCatalogFile empty;
        // An unset function and a null store both give an empty file without a warning.
        const TXmlSchemaRepository* store = schemas ? schemas() : nullptr;
        if (!store)
            return empty;
        TXmlSchemaFile stored;
        if (!store->FindMain(kIndicatorCatalogStructure, Clock::Today(), stored))
            return empty;
        return ParseIndicatorCatalog(stored.Content, stored.Description());
    };
}

} // namespace vendaro
