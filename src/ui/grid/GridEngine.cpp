// The grid engine: the texts of cells and of searches, the column data, and
// the engine's columns, records, search, rebuilding and rows.
// The value types, the summaries and the column widths are in
// GridEngineValues.cpp.
#include "ui/grid/GridEngine.h"

#include "base/PolishText.h"
#include "ui/framework/AppDateText.h"
#include "ui/framework/AppWindows.h"
#include "ui/grid/AppGridFormat.h"

#include <QCollator>
#include <QDate>
#include <QDateTime>
#include <QLocale>

#include <algorithm>
#include <atomic>
#include <functional>
#include <limits>
#include <optional>
#include <thread>

namespace vendaro {

// ---------------------------------------------------------------------------
// Cell texts

namespace {

// "dd.mm.yyyy" written directly: a list of 100,000 dates is searched by
// these texts, and the toolkit's pattern formatting is many times slower.
// False for a date outside the years 1000 to 9999 (written the slow way).
bool WriteDay(char16_t* text, const QDate& date)
{
    int year = 0, month = 0, day = 0;
    date.getDate(&year, &month, &day);
    if (!date.isValid() || year < 1000 || year > 9999)
        return false;
    // Each digit is a quotient or remainder turned into a character: 5 March 2024 gives
    // "05.03.2024". The limits on the year keep the text at exactly ten characters, the size of
    // the callers' buffers and the length they append.
    const char16_t digits[10] = {char16_t(u'0' + day / 10),   char16_t(u'0' + day % 10),   u'.',
                                 char16_t(u'0' + month / 10), char16_t(u'0' + month % 10), u'.',
                                 char16_t(u'0' + year / 1000), char16_t(u'0' + year / 100 % 10),
                                 char16_t(u'0' + year / 10 % 10), char16_t(u'0' + year % 10)};
    std::copy(digits, digits + 10, text);
    return true;
}

QString DayText(const QDate& date)
{
    // The buffer has no closing zero, so the length is passed along. Dates that WriteDay refuses
    // are written by FormatDatePl.
    char16_t text[10];
    return WriteDay(text, date) ? QString(reinterpret_cast<const QChar*>(text), 10) : FormatDatePl(date);
}

void AppendFolded(std::u16string& out, QStringView text);

} // namespace

// The texts of one column's cells; the number formats are read once per
// column instead of once per cell.
class TGridCellText {
public:
    // Keeps its own copy of the column's description and formats, so an object made before a
    // change of the description goes on showing the old one. TColumnData::Changed drops it for
    // that reason.
    explicit TGridCellText(const TGridColumnSpec& column)
        : FColumn(column),
          FFormat(column.DisplayFormat.isEmpty() ? QStringLiteral(",0.00") : column.DisplayFormat),
          FCurrency(QStringLiteral(",0.00")), FFloat(QStringLiteral(",0.####")), FDouble(QStringLiteral("0.####"))
    {
    }

    // The order of the tests decides: value texts come before check boxes, dates before numbers,
    // and an explicit currency editor or display format before the format of the value type.
    QString operator()(const QVariant& value) const
    {
        if (!value.isValid() || value.isNull())
            return QString();
        if (!FColumn.ValueTexts.isEmpty()) {
            bool ok = false;
            const int index = value.toInt(&ok);
            // With the texts {"nowa", "opłacona"} the value 1 shows "opłacona"; 2, -1 or a value
            // that is no integer shows as it is.
            return ok && index >= 0 && index < FColumn.ValueTexts.size() ? FColumn.ValueTexts[index] : value.toString();
        }
        if (FColumn.ShowsCheckBox())
            return QString();
        const int type = value.userType();
        const bool isDate = type == QMetaType::QDate || type == QMetaType::QDateTime;
        if (isDate) {
            const bool plainDate = type == QMetaType::QDate;
            if (FColumn.Editor == geMonth) {
                const QDate date = plainDate ? value.toDate() : value.toDateTime().date();
                return MonthYearText(date.year(), date.month());
            }
            // A date without time shows its day even in a column of date and time, and a stamp in
            // a date column loses its time.
            if (FColumn.Editor == geDate || FColumn.ValueType == gvtDate || plainDate)
                return DayText(plainDate ? value.toDate() : value.toDateTime().date());
            const QDateTime stamp = value.toDateTime();
            if (FColumn.Editor == geDateTime || FColumn.ValueType == gvtDateTime)
                return FormatDateTimePl(stamp);
            return DayText(stamp.date());
        }
        Money amount;
        // Every number is formatted as an amount, whatever its stored type. A value that does not
        // convert keeps numeric false and falls through to the last two cases.
        const bool numeric = GridValueToMoney(value, amount);
        if (numeric && (FColumn.Editor == geCurrency || !FColumn.DisplayFormat.isEmpty()))
            return FFormat.Format(amount);
        if (numeric && (FColumn.ValueType == gvtCurrency || type == qMetaTypeId<Money>()))
            return FCurrency.Format(amount);
        if (numeric && IsFloatValueType(FColumn.ValueType))
            return FFloat.Format(amount);
        if (type == QMetaType::Double || type == QMetaType::Float)
            return numeric ? FDouble.Format(amount) : QString(); // NaN, infinity: empty
        return value.toString();
    }

    // AppendSearchText of a cell: texts and days straight from the cells.
    void AppendSearchCell(std::u16string& out, const TGridCells& cells, size_t i) const
    {
        // The shortcuts for typed cells avoid building a QVariant. What they do not cover, such as
        // value texts, months or days that WriteDay refuses, goes on to AppendSearchText, and so
        // do columns that hold QVariants.
        const TGridCells::TKind kind = cells.Kind();
        if (kind == TGridCells::ckText || kind == TGridCells::ckNumber) {
            if (!cells.HasValue(i) || FColumn.ShowsCheckBox())
                return;
            if (FColumn.ValueTexts.isEmpty()) {
                if (kind == TGridCells::ckText) {
                    AppendFolded(out, cells.Text(i));
                    return;
                }
                char16_t text[10];
                // The type is tested first, since only the bits of a QDate column are a Julian
                // day.
                if (cells.NumberType() == QMetaType::QDate && FColumn.Editor != geMonth &&
                    WriteDay(text, QDate::fromJulianDay(cells.Number(i)))) {
                    out.append(text, 10);
                    return;
                }
            }
        }
        AppendSearchText(out, cells.Get(i));
    }

    // What operator() gives, folded for the search and added to `out`;
    // numbers and dates are written straight into it.
    void AppendSearchText(std::u16string& out, const QVariant& value) const
    {
        // Nothing is appended for an empty value; the caller still ends the record with a
        // separator, so the record keeps its place.
        if (!value.isValid() || value.isNull() || FColumn.ShowsCheckBox())
            return;
        if (!FColumn.ValueTexts.isEmpty()) {
            AppendFolded(out, (*this)(value));
            return;
        }
        const int type = value.userType();
        if (type == QMetaType::QString) {
            AppendFolded(out, *static_cast<const QString*>(value.constData()));
            return;
        }
        if (type == QMetaType::QDate && FColumn.Editor != geMonth) {
            char16_t text[10];
            if (WriteDay(text, *static_cast<const QDate*>(value.constData())))
                out.append(text, 10);
            else
                AppendFolded(out, (*this)(value));
            return;
        }
        if ((type == QMetaType::Int || type == QMetaType::LongLong) && FColumn.Editor != geCurrency &&
            FColumn.DisplayFormat.isEmpty() && FColumn.ValueType != gvtCurrency && !IsFloatValueType(FColumn.ValueType)) {
            // As QVariant::toString writes an integer.
            const qint64 number = type == QMetaType::Int ? *static_cast<const int*>(value.constData())
                                                         : *static_cast<const qint64*>(value.constData());
            // Negating the smallest qint64 would overflow, so 1 is added before the sign is turned
            // and again afterwards: for -5, -(-5 + 1) = 4 and 4 + 1 = 5.
            quint64 magnitude = number < 0 ? quint64(-(number + 1)) + 1 : quint64(number);
            char16_t text[24];
            int at = 24;
            // The digits come out last one first and fill the buffer from its end: 305 puts 5, 0
            // and 3 at 23, 22 and 21. The loop runs at least once, so 0 gives "0". A 64-bit number
            // needs at most 19 digits and a sign, which 24 characters hold.
            do {
                text[--at] = char16_t(u'0' + magnitude % 10);
                magnitude /= 10;
            } while (magnitude > 0);
            if (number < 0)
                text[--at] = u'-';
            out.append(text + at, size_t(24 - at));
            return;
        }
        Money amount;
        // Chosen in the same order as in operator(). A change of the rules there must be made here
        // as well, or the search would look for texts other than the ones shown.
        const TGridNumberFormat* format = nullptr;
        if (type != QMetaType::QDateTime && GridValueToMoney(value, amount)) {
            if (FColumn.Editor == geCurrency || !FColumn.DisplayFormat.isEmpty())
                format = &FFormat;
            else if (FColumn.ValueType == gvtCurrency || type == qMetaTypeId<Money>())
                format = &FCurrency;
            else if (IsFloatValueType(FColumn.ValueType))
                format = &FFloat;
            else if (type == QMetaType::Double || type == QMetaType::Float)
                format = &FDouble;
        }
        // A format that is not plain, and a value for which none was chosen, take the slower way
        // through the shown text.
        if (format && format->IsPlain())
            format->AppendTo(out, amount);
        else
            AppendFolded(out, (*this)(value));
    }

private:
    TGridColumnSpec FColumn;
    TGridNumberFormat FFormat;
    TGridNumberFormat FCurrency;
    TGridNumberFormat FFloat;
    TGridNumberFormat FDouble;
};

QString GridDisplayText(const TGridColumnSpec& column, const QVariant& value)
{
    return TGridCellText(column)(value);
}

// ---------------------------------------------------------------------------
// Search texts

namespace {

// Letter case folded one character at a time, as the case-insensitive
// comparison of the toolkit folds it (a character never becomes two, so the
// text keeps its length).
void AppendFolded(std::u16string& out, QStringView text)
{
    const size_t at = out.size();
    // Room for the whole text is made at once and then filled in place, which works because
    // folding keeps the length.
    out.resize(at + size_t(text.size()));
    char16_t* d = out.data() + at;
    const QChar* s = text.data();
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = s[i].unicode();
        if (c < 0x80) {
            // Capital ASCII letters lie 32 below the small ones: 'A' is 65 and 'a' is 97.
            d[i] = c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c;
        } else if (QChar::isHighSurrogate(c) && i + 1 < n && s[i + 1].isLowSurrogate()) {
            // A character outside the basic plane takes two units and is folded as one. A
            // surrogate without its partner goes to the last branch and stays as it is.
            const char32_t folded = QChar::toCaseFolded(QChar::surrogateToUcs4(c, s[i + 1].unicode()));
            d[i] = QChar::highSurrogate(folded);
            d[i + 1] = QChar::lowSurrogate(folded);
            ++i;
        } else {
            d[i] = char16_t(QChar::toCaseFolded(char32_t(c)));
        }
    }
}

// The search text must be folded by the same function as the cells, since the scan in Matches
// compares exactly.
QString Folded(QStringView text)
{
    std::u16string out;
    AppendFolded(out, text);
    return QString::fromStdU16String(out);
}

// Separates the texts of two records; a find text never holds it.
constexpr char16_t RecordSeparator = u'\0';

QCollator& PolishCollator()
{
    // Each thread gets a collator of its own, set up at its first use and kept from then on.
    static thread_local QCollator collator = [] {
        QCollator c(QLocale(QLocale::Polish, QLocale::Poland));
        c.setCaseSensitivity(Qt::CaseInsensitive);
        // Digits are ordered as characters, so "10" comes before "9" in a text column.
        c.setNumericMode(false);
        return c;
    }();
    return collator;
}

} // namespace

// The cells of one column and, built when a search first needs them, the
// folded texts of all its cells in one string: a search is then one scan
// of memory per column instead of a comparison per cell.
struct TGridEngine::TColumnData {
    TGridCells Cells;
    // Made on demand from the column's description and independent of the cells, so changing a
    // value does not affect it.
    std::optional<TGridCellText> Text;
    std::u16string SearchText;
    std::vector<int> Starts;  // where each record's text begins in SearchText
    // True while SearchText and Starts agree with Cells. Writing a cell only clears this flag; the
    // old texts stay until Matches builds new ones.
    bool SearchValid = false;

    const TGridCellText& CellText(const TGridColumnSpec& spec)
    {
        if (!Text)
            Text.emplace(spec);
        return *Text;
    }

    // For a change of the column's description: the formats and the search texts both depend on
    // it, while the cells keep their values.
    void Changed()
    {
        Text.reset();
        SearchValid = false;
        SearchText.clear();
        Starts.clear();
    }

    // The search texts of records first to last - 1 into `text`; `starts`
    // gets where each begins. Reads the cells only, so that several parts
    // of a column can be written at once.
    void WriteSearch(size_t first, size_t last, std::u16string& text, std::vector<int>& starts) const
    {
        text.reserve((last - first) * 12);
        starts.resize(last - first);
        for (size_t r = first; r < last; ++r) {
            const int start = int(text.size());
            // Counted from the beginning of this part, not of the column; Matches adds the offset
            // when it joins the parts.
            starts[r - first] = start;
            // The first record of a part never looks back, because the text of the one before
            // belongs to another part, which another thread may be writing.
            if (r > first && Cells.SameSimpleValue(r - 1, r)) {
                // A value like the one above (a rate, a day) has its text.
                const int previous = starts[r - first - 1];
                // The last character before start is the separator, and 1 is subtracted to leave
                // it out: with previous = 20 and start = 31 the ten characters of a date are
                // copied.
                text.append(text, size_t(previous), size_t(start - previous - 1));
            } else {
                Text->AppendSearchCell(text, Cells, r);
            }
            // Written after empty texts too, so the starts strictly increase and each position in
            // the text belongs to exactly one record.
            text.push_back(RecordSeparator);
        }
    }
};

namespace {

// The keys by which the records of one column are ordered and grouped.
class TColumnKeys {
public:
    // Computes the key of each listed record once, before sorting, so that a comparison reads two
    // ready keys. Compare may be called only for records in this list; for text columns the others
    // have position -1.
    TColumnKeys(const TGridColumnSpec& column, const TGridCells& values,
                const std::function<QString(int)>& text, const std::vector<int>& records)
    {
        const bool textual = column.ValueType == gvtString || column.ValueType == gvtVariant;
        // Text columns are ordered by what they show, the others by the stored value, so that the
        // number 9 comes before 10 whatever the format.
        FText = textual && column.Editor != geCheckBox;
        if (FText) {
            // Records are numbered across the whole column but only the listed ones have a key.
            // For the records 4 and 7, FPosition[4] is 0 and FPosition[7] is 1.
            FPosition.assign(values.size(), -1);
            FStrings.reserve(records.size());
            QCollator& collator = PolishCollator();
            for (const int record : records) {
                FPosition[size_t(record)] = int(FStrings.size());
                FStrings.push_back(collator.sortKey(text(record)));
            }
            return;
        }
        FNumbers.assign(values.size(), std::numeric_limits<qint64>::min());
        for (const int record : records)
            FNumbers[size_t(record)] = NumberKey(values, size_t(record));
    }

    int Compare(int a, int b) const
    {
        if (FText)
            return FStrings[size_t(FPosition[size_t(a)])].compare(FStrings[size_t(FPosition[size_t(b)])]);
        const qint64 x = FNumbers[size_t(a)];
        const qint64 y = FNumbers[size_t(b)];
        return x < y ? -1 : (x > y ? 1 : 0);
    }

private:
    static qint64 NumberKey(const TGridCells& cells, size_t i)
    {
        // Doubles are left out, since their bits read as an integer would put negative numbers in
        // reverse order. They take the way through Get and are keyed as amounts, and empty cells
        // go there as well.
        if (cells.Kind() == TGridCells::ckNumber && cells.HasValue(i)) {
            const int type = cells.NumberType();
            if (type == QMetaType::QDate)
                return cells.Number(i) * 86400000LL;
            if (type == QMetaType::Int || type == QMetaType::LongLong || type == QMetaType::Bool ||
                type == TGridCells::MoneyType())
                return cells.Number(i);
        }
        return NumberKey(cells.Get(i));
    }

    static qint64 NumberKey(const QVariant& value)
    {
        // Empty values get the smallest key of all and so come first in ascending order and
        // together in one group.
        if (!value.isValid() || value.isNull())
            return std::numeric_limits<qint64>::min();
        switch (value.userType()) {
        case QMetaType::QDate:
            return value.toDate().toJulianDay() * 86400000LL;
        case QMetaType::QDateTime:
            return value.toDateTime().toMSecsSinceEpoch();
        case QMetaType::Bool:
            return value.toBool() ? 1 : 0;
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
        case QMetaType::Short:
        case QMetaType::UShort:
            return value.toLongLong();
        default:
            break;
        }
        Money amount;
        if (GridValueToMoney(value, amount))
            return amount.Raw();
        // One above the key of empty values: what cannot be read as a number forms a group of its
        // own right after them.
        return std::numeric_limits<qint64>::min() + 1;
    }

    bool FText = false;
    std::vector<qint64> FNumbers;
    std::vector<QCollatorSortKey> FStrings;
    std::vector<int> FPosition;
};

// The shown text of a column's cells, record by record, as the keys read it.
std::function<QString(int)> CellTextOf(const TGridEngine& engine, int column)
{
    // Holds a reference to the engine, so the function must not outlive it.
    return [&engine, column](int record) { return engine.DisplayText(record, column); };
}

bool HasLetter(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
}

} // namespace

// ---------------------------------------------------------------------------
// Engine

TGridEngine::TGridEngine() = default;
// Defined here and not in the header, because destroying the columns needs the complete
// TColumnData, which this file defines.
TGridEngine::~TGridEngine() = default;

int TGridEngine::AddColumn(TGridColumnSpec spec)
{
    // Numbers of removed columns are not given out again, as RemoveAllColumns leaves FNextId
    // alone. The collapsed groups remembered for an old column therefore do not apply to a new
    // one.
    spec.Id = FNextId++;
    FSpecs.push_back(std::move(spec));
    auto data = std::make_unique<TColumnData>();
    // A column added after the records were counted gets its empty cells at once, so that all
    // columns have FRecordCount cells.
    data->Cells.Reset(size_t(FRecordCount));
    FColumns.push_back(std::move(data));
    return int(FSpecs.size()) - 1;
}

// Sorting, grouping and the summaries refer to columns by number, so they are dropped together
// with the columns. The rows of the view remain until the next Rebuild.
void TGridEngine::RemoveAllColumns()
{
    FSpecs.clear();
    FColumns.clear();
    FGroupColumns.clear();
    FSortColumn = -1;
    FooterItems.clear();
    GroupItems.clear();
}

const TGridColumnSpec& TGridEngine::Column(int number) const
{
    // An unknown number gives an empty description instead of failing, so callers can read a
    // caption without checking first.
    static const TGridColumnSpec none;
    return number >= 0 && number < ColumnCount() ? FSpecs[size_t(number)] : none;
}

void TGridEngine::SetColumn(int number, const TGridColumnSpec& spec)
{
    if (number < 0 || number >= ColumnCount())
        return;
    // The column keeps its Id whatever the new description says, because the paths of collapsed
    // groups contain it.
    const int id = FSpecs[size_t(number)].Id;
    FSpecs[size_t(number)] = spec;
    FSpecs[size_t(number)].Id = id;
    FColumns[size_t(number)]->Changed();
}

// Clears every value, also when the count stays the same; a negative count means 0. The view
// changes only with the next Rebuild.
void TGridEngine::SetRecordCount(int count)
{
    FRecordCount = std::max(0, count);
    for (auto& column : FColumns) {
        column->Cells.Reset(size_t(FRecordCount));
        column->SearchValid = false;
    }
}

QVariant TGridEngine::Value(int record, int column) const
{
    if (column < 0 || column >= ColumnCount() || record < 0 || record >= FRecordCount)
        return QVariant();
    return FColumns[size_t(column)]->Cells.Get(size_t(record));
}

// Stores the value and marks the search texts as outdated, but does not sort, group or sum again:
// that is left to Rebuild. Returns false for a cell that does not exist.
bool TGridEngine::SetValue(int record, int column, const QVariant& value)
{
    if (column < 0 || column >= ColumnCount() || record < 0 || record >= FRecordCount)
        return false;
    TColumnData& data = *FColumns[size_t(column)];
    data.Cells.Set(size_t(record), value);
    data.SearchValid = false;
    return true;
}

QString TGridEngine::DisplayText(int record, int column) const
{
    if (column < 0 || column >= ColumnCount() || record < 0 || record >= FRecordCount)
        return QString();
    // The method is const and still creates the column's cell text on first use, so reading texts
    // can change the column's data.
    TColumnData& data = *FColumns[size_t(column)];
    return data.CellText(FSpecs[size_t(column)])(data.Cells.Get(size_t(record)));
}

const TGridCells& TGridEngine::Cells(int column) const
{
    // An unknown column gives a store without cells. Check its size before reading by index.
    static const TGridCells none;
    return column >= 0 && column < ColumnCount() ? FColumns[size_t(column)]->Cells : none;
}

TGridCells* TGridEngine::CellsToWrite(int column)
{
    if (column < 0 || column >= ColumnCount())
        return nullptr;
    TColumnData& data = *FColumns[size_t(column)];
    // The search texts are marked as outdated once, here, and not at each write. Take the pointer
    // anew after a search; writes through an old one would leave the new search texts in force.
    data.SearchValid = false;
    return &data.Cells;
}

int TGridEngine::FindMatch(const QString& text) const
{
    if (FFindText.isEmpty())
        return -1;
    // The position counts characters of the text passed in, so it can be used to mark the match
    // within the shown text.
    return int(text.indexOf(FFindText, 0, Qt::CaseInsensitive));
}

void TGridEngine::SetSort(int column, bool ascending)
{
    // Any number without a column switches sorting off. The column must therefore exist when this
    // is called, and the order changes with the next Rebuild.
    FSortColumn = column >= 0 && column < ColumnCount() ? column : -1;
    FSortAscending = ascending;
}

void TGridEngine::SetGroupColumns(std::vector<int> columns)
{
    FGroupColumns.clear();
    // Unknown columns and repetitions are dropped and the first occurrence gives the level: with
    // three columns in the grid, {2, 0, 2, 9} becomes {2, 0}.
    for (const int column : columns)
        if (column >= 0 && column < ColumnCount() &&
            std::find(FGroupColumns.begin(), FGroupColumns.end(), column) == FGroupColumns.end())
            FGroupColumns.push_back(column);
}

// Only collapsed groups are remembered, so a group seen for the first time is expanded. The rows
// follow at the next Rebuild.
void TGridEngine::SetGroupExpanded(const QString& path, bool expanded)
{
    if (expanded)
        FCollapsed.remove(path);
    else
        FCollapsed.insert(path);
}

void TGridEngine::CollapseAll()
{
    // Covers the groups of the last Rebuild on every level, those inside a collapsed group
    // included. Groups that appear later start expanded.
    for (const TGridGroup& group : FGroups)
        FCollapsed.insert(group.Path);
}

// Tells for each record number whether a searched column contains the needle, which must be
// folded, not empty and free of the separator. Works in three stages: it finds the columns whose
// search texts are outdated, writes these texts in parts, and scans each searched column.
std::vector<bool> TGridEngine::Matches(const QString& needle) const
{
    std::vector<bool> matched(size_t(FRecordCount), false);
    const bool letters = HasLetter(FFindText);
    std::vector<int> searched;
    for (int number = 0; number < ColumnCount(); ++number) {
        const TGridColumnSpec& column = FSpecs[size_t(number)];
        if (!column.Visible || column.ShowsCheckBox() || column.FindExcluded)
            continue;
        const bool raw = column.ValueType == gvtString && column.Editor != geMonth;
        // Numbers and dates show no letters, unless a display format adds some.
        if (letters && !raw && column.ValueType != gvtVariant && !HasLetter(column.DisplayFormat))
            continue;
        searched.push_back(number);
    }
    // The texts of a large list's columns are written in parts of some
    // thousand records on all cores at once: the first search after
    // filling waits for a fraction of the work.
    struct TPart {
        TColumnData* Column;
        size_t First;
        size_t Last;
        std::u16string Text;
        std::vector<int> Starts;
    };
    std::vector<TPart> parts;
    constexpr size_t PartSize = 8192;
    for (const int number : searched) {
        TColumnData& data = *FColumns[size_t(number)];
        if (data.SearchValid)
            continue;
        // Creates the column's cell text before any thread starts. WriteSearch reads it through
        // Text without a check, and several threads read it at once.
        data.CellText(FSpecs[size_t(number)]);
        // Without cells there would be no part to mark the column as done, so it is settled here.
        if (data.Cells.size() == 0) {
            data.SearchText.clear();
            data.Starts.clear();
            data.SearchValid = true;
            continue;
        }
        // 20,000 cells give the parts 0 to 8192, 8192 to 16384 and 16384 to 20,000, the end not
        // included. The parts of one column lie next to each other, which the joining below relies
        // on.
        for (size_t first = 0; first < data.Cells.size(); first += PartSize)
            parts.push_back({&data, first, std::min(data.Cells.size(), first + PartSize), {}, {}});
    }
    // The threads share this counter and each takes the next free part. No two get the same one,
    // and each writes only into the Text and Starts of its own part, so no lock is needed.
    std::atomic<size_t> next{0};
    const auto work = [&parts, &next] {
        for (size_t i = next++; i < parts.size(); i = next++)
            parts[i].Column->WriteSearch(parts[i].First, parts[i].Last, parts[i].Text, parts[i].Starts);
    };
    size_t cells = 0;
    for (const TPart& part : parts)
        cells += part.Last - part.First;
    // Threads pay off from some tens of thousands of cells on.
    const size_t helpers = cells < 4 * PartSize
                               ? 0
                               : std::min<size_t>(parts.size(), std::max(1u, std::thread::hardware_concurrency())) - 1;
    if (!parts.empty()) {
        std::vector<std::thread> threads;
        for (size_t i = 0; i < helpers; ++i)
            threads.emplace_back(work);
        work();
        // All parts must be finished before they are joined, and the threads refer to the local
        // parts and next.
        for (std::thread& thread : threads)
            thread.join();
    }
    // The parts of each column joined in their order.
    for (size_t i = 0; i < parts.size();) {
        TColumnData& data = *parts[i].Column;
        size_t length = 0;
        size_t end = i;
        for (; end < parts.size() && parts[end].Column == &data; ++end)
            length += parts[end].Text.size();
        data.SearchText.clear();
        data.SearchText.reserve(length);
        data.Starts.clear();
        data.Starts.reserve(data.Cells.size());
        for (; i < end; ++i) {
            // Turns starts within a part into starts within the column: if the first part is
            // 90,000 characters long, the start 11 in the second becomes 90,011.
            const int offset = int(data.SearchText.size());
            for (const int start : parts[i].Starts)
                data.Starts.push_back(offset + start);
            data.SearchText.append(parts[i].Text);
        }
        data.SearchValid = true;
    }
    for (const int number : searched) {
        const TColumnData& data = *FColumns[size_t(number)];
        const QStringView haystack(data.SearchText.data(), qsizetype(data.SearchText.size()));
        qsizetype from = 0;
        while (true) {
            const qsizetype at = haystack.indexOf(needle, from, Qt::CaseSensitive);
            if (at < 0)
                break;
            // Finds the first record that begins after the match; the one before it holds the
            // match. With the starts 0, 3 and 7, a match at 4 gives the entry 7 and so record 1.
            const auto next = std::upper_bound(data.Starts.begin(), data.Starts.end(), int(at));
            const size_t record = size_t(next - data.Starts.begin()) - 1;
            matched[record] = true;
            if (next == data.Starts.end())
                break;
            // One match is enough for a record, so the scan goes on at the beginning of the next
            // one.
            from = *next;
        }
    }
    return matched;
}

// 1. The records that contain the search text.
std::vector<int> TGridEngine::FoundRecords() const
{
    const int n = FRecordCount;
    std::vector<int> order;
    order.reserve(size_t(n));
    const QString needle = Folded(FFindText);
    // Without a search text all records stay. So they do for a text with the separator in it,
    // which could otherwise match across the border of two records.
    if (FFindText.isEmpty() || needle.contains(QChar(RecordSeparator))) {
        for (int r = 0; r < n; ++r)
            order.push_back(r);
    } else {
        const std::vector<bool> matched = Matches(needle);
        for (int r = 0; r < n; ++r)
            if (matched[size_t(r)])
                order.push_back(r);
    }
    return order;
}

// 2. The user's order.
void TGridEngine::SortRecords(std::vector<int>& order) const
{
    if (FSortColumn >= 0 && order.size() > 1) {
        // The keys are made for the found records only, so a narrow search also makes sorting
        // cheaper.
        const TColumnKeys keys(FSpecs[size_t(FSortColumn)], Cells(FSortColumn), CellTextOf(*this, FSortColumn), order);
        const bool ascending = FSortAscending;
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const int c = keys.Compare(a, b);
            // Descending order turns the comparison round instead of reversing the result, so
            // records with equal keys keep their order in both directions.
            return ascending ? c < 0 : c > 0;
        });
    }
}

// 3. Groups: ordered by the group columns, level by level (the user's
// order stays inside a group), then cut where a key changes.
void TGridEngine::BuildGroups(std::vector<int>& order, std::vector<TGridGroup>& groups, std::vector<int>& roots) const
{
    if (!FGroupColumns.empty()) {
        std::vector<TColumnKeys> keys;
        keys.reserve(FGroupColumns.size());
        for (const int column : FGroupColumns)
            keys.emplace_back(FSpecs[size_t(column)], Cells(column), CellTextOf(*this, column), order);
        // From the innermost level to the outermost: when grouping by city and then year, the
        // records are sorted by year first and by city afterwards. The stable sort keeps the years
        // in order within each city, and records equal in both keep the user's order.
        for (int level = int(FGroupColumns.size()) - 1; level >= 0; --level) {
            const TColumnKeys& k = keys[size_t(level)];
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return k.Compare(a, b) < 0; });
        }
        std::function<void(int, int, int, int, const QString&)> build = [&](int level, int first, int last,
                                                                             int parent, const QString& parentPath) {
            const int number = FGroupColumns[size_t(level)];
            const TGridColumnSpec& column = FSpecs[size_t(number)];
            const TColumnKeys& k = keys[size_t(level)];
            int i = first;
            while (i <= last) {
                int j = i;
                // Extends the group while the keys stay equal: the keys A, A, B at positions 0 to
                // 2 give the groups 0 to 1 and 2 to 2. This finds whole groups only because the
                // sorting above put equal keys side by side.
                while (j + 1 <= last && k.Compare(order[size_t(j + 1)], order[size_t(i)]) == 0)
                    ++j;
                TGridGroup group;
                group.Level = level;
                group.Parent = parent;
                group.First = i;
                group.Last = j;
                group.Column = number;
                // The first record speaks for the whole group. Texts that differ only in letter
                // case share a group and show the spelling of that record.
                const QVariant value = Value(order[size_t(i)], number);
                if (column.ShowsCheckBox())
                    group.Text = value.isNull() || !value.isValid()
                                     ? QString()
                                     : (value.toBool() ? QStringLiteral("tak") : QStringLiteral("nie"));
                else
                    group.Text = DisplayText(order[size_t(i)], number);
                group.Path = parentPath + QChar(0x1F) + QString::number(column.Id) + u'=' + group.Text.toCaseFolded();
                // The groups are built anew each time, so the state is looked up by path. The path
                // uses the column's Id and the folded text, which do not depend on the group's
                // position or on the spelling of its first record.
                group.Expanded = !FCollapsed.contains(group.Path);
                const int index = int(groups.size());
                groups.push_back(group);
                if (parent >= 0)
                    groups[size_t(parent)].Children.push_back(index);
                else
                    roots.push_back(index);
                if (level + 1 < int(FGroupColumns.size()))
                    build(level + 1, i, j, index, groups[size_t(index)].Path);
                i = j + 1;
            }
        };
        if (!order.empty())
            build(0, 0, int(order.size()) - 1, -1, QString());
    }
}

// 4. Summaries of the footer and of every group.
std::vector<TAppGridSummaryValue> TGridEngine::Summaries(const std::vector<int>& order,
                                                          std::vector<TGridGroup>& groups) const
{
    // An item without a valid column still yields a value, an empty one, so that the results stay
    // at the same index as their items. FooterValue, GroupFooterValue and GroupRowText match them
    // by that index.
    const auto summarize = [this](const TGridSummarySpec& item, const int* records, size_t count) {
        if (item.Column < 0 || item.Column >= ColumnCount())
            return TAppGridSummaryValue();
        return GridSummarize(FSpecs[size_t(item.Column)], Cells(item.Column), item, records, count);
    };
    std::vector<TAppGridSummaryValue> footer;
    footer.reserve(FooterItems.size());
    // Sums cover the found records only and change with the search, but not with collapsing, since
    // order also holds the records of collapsed groups.
    for (const TGridSummarySpec& item : FooterItems)
        footer.push_back(summarize(item, order.data(), order.size()));
    for (TGridGroup& group : groups) {
        group.Sums.reserve(GroupItems.size());
        // A group's records are a continuous piece of order, so a pointer to the first and the
        // count are enough.
        for (const TGridSummarySpec& item : GroupItems)
            group.Sums.push_back(summarize(item, order.data() + group.First, size_t(group.Count())));
    }
    return footer;
}

// 5. The rows of the view.
std::vector<TGridRow> TGridEngine::ViewRows(const std::vector<int>& order, const std::vector<TGridGroup>& groups,
                                            const std::vector<int>& roots) const
{
    std::vector<TGridRow> rows;
    if (FGroupColumns.empty()) {
        rows.reserve(order.size());
        for (const int record : order)
            rows.push_back({grkData, record});
    } else {
        // Footer rows appear only if at least one summary belongs in them; otherwise every group
        // would end with an empty row.
        const bool footers = GroupFooters && std::any_of(GroupItems.begin(), GroupItems.end(),
                                                         [this](const TGridSummarySpec& i) {
                                                             return i.InGroupFooter && i.Column >= 0 &&
                                                                    i.Column < ColumnCount();
                                                         });
        std::function<void(int)> emitGroup = [&](int index) {
            const TGridGroup& group = groups[size_t(index)];
            rows.push_back({grkGroup, index});
            // A collapsed group is its heading row alone, without records, inner groups or a
            // footer row.
            if (!group.Expanded)
                return;
            // Only the innermost groups list records. An outer one covers the same records through
            // its children and would show them twice.
            if (group.Children.empty()) {
                for (int p = group.First; p <= group.Last; ++p)
                    rows.push_back({grkData, order[size_t(p)]});
            } else {
                for (const int child : group.Children)
                    emitGroup(child);
            }
            if (footers)
                rows.push_back({grkGroupFooter, index});
        };
        for (const int root : roots)
            emitGroup(root);
    }
    return rows;
}

// Five numbered steps read top to bottom, each handing its lists to the next one.
void TGridEngine::Rebuild()
{
    // The order is fixed: groups are cut from the sorted list, sums need the groups, and rows need
    // both. The members are replaced only at the end and together, because rows refer to groups by
    // index and groups to positions in FOrder.
    std::vector<int> order = FoundRecords();
    SortRecords(order);
    std::vector<TGridGroup> groups;
    std::vector<int> roots;
    BuildGroups(order, groups, roots);
    std::vector<TAppGridSummaryValue> footer = Summaries(order, groups);
    std::vector<TGridRow> rows = ViewRows(order, groups, roots);

    FOrder = std::move(order);
    FGroups = std::move(groups);
    FRoots = std::move(roots);
    FRows = std::move(rows);
    FFooter = std::move(footer);
    // The map from records to rows is made again when RowOfRecord is next asked, not on every
    // rebuild.
    FRecordRowValid = false;
}

TAppGridRowKind TGridEngine::RowKind(int row) const
{
    return row >= 0 && row < RowCount() ? FRows[size_t(row)].Kind : grkNone;
}

int TGridEngine::RecordOfRow(int row) const
{
    if (row < 0 || row >= RowCount())
        return -1;
    const TGridRow ref = FRows[size_t(row)];
    // For group rows Index is the number of a group and must not be taken for a record.
    return ref.Kind == grkData ? ref.Index : -1;
}

const TGridGroup* TGridEngine::GroupOfRow(int row) const
{
    if (row < 0 || row >= RowCount())
        return nullptr;
    const TGridRow ref = FRows[size_t(row)];
    // A heading and a footer row of the same group give the same result. The pointer goes into
    // FGroups and holds until the next Rebuild.
    if (ref.Kind != grkGroup && ref.Kind != grkGroupFooter)
        return nullptr;
    return &FGroups[size_t(ref.Index)];
}

int TGridEngine::RowOfRecord(int record) const
{
    if (record < 0 || record >= FRecordCount)
        return -1;
    if (!FRecordRowValid) {
        // Records that the search left out or that lie in a collapsed group have no row and keep
        // -1.
        FRecordRow.assign(size_t(FRecordCount), -1);
        for (int row = 0; row < RowCount(); ++row) {
            const TGridRow ref = FRows[size_t(row)];
            if (ref.Kind == grkData && ref.Index < FRecordCount)
                FRecordRow[size_t(ref.Index)] = row;
        }
        FRecordRowValid = true;
    }
    return FRecordRow[size_t(record)];
}

QString TGridEngine::GroupRowText(int row) const
{
    if (RowKind(row) != grkGroup)
        return QString();
    const TGridGroup& group = *GroupOfRow(row);
    // A group of 12 records in the column Miasto reads "Miasto: Gdynia (12)", and "Miasto: (brak)
    // (12)" when the value is empty.
    QString text = Column(group.Column).Caption + QStringLiteral(": ") +
                   (group.Text.isEmpty() ? QStringLiteral("(brak)") : group.Text) + QStringLiteral(" (") +
                   FormatIntegerPl(group.Count()) + u')';
    // The second limit matters when GroupItems has grown since the last Rebuild: the newer items
    // have no sums yet.
    for (size_t i = 0; i < GroupItems.size() && i < group.Sums.size(); ++i) {
        const TGridSummarySpec& item = GroupItems[i];
        // Summaries meant for the footer row are left out here, as are those without a valid
        // result.
        if (item.InGroupFooter || item.Column < 0 || item.Column >= ColumnCount() || !group.Sums[i].Valid)
            continue;
        text += QStringLiteral("   ") + Column(item.Column).Caption + QStringLiteral(": ") + group.Sums[i].Text;
    }
    return text;
}

int TGridEngine::GroupLevel(int row) const
{
    const TGridGroup* group = GroupOfRow(row);
    return group ? group->Level : -1;
}

std::vector<int> TGridEngine::GroupRecords(int row) const
{
    std::vector<int> result;
    // Last belongs to the group, hence the 1 added. The records come in the order of the view,
    // also for a collapsed group, and a row without a group gives an empty list.
    if (const TGridGroup* group = GroupOfRow(row))
        result.assign(FOrder.begin() + group->First, FOrder.begin() + group->Last + 1);
    return result;
}

TAppGridSummaryValue TGridEngine::GroupFooterValue(int row, int column) const
{
    const TGridGroup* group = GroupOfRow(row);
    if (!group)
        return {};
    // The first footer item of the column wins if there are several. Since GroupOfRow accepts both
    // kinds of row, the value can be read from the heading row as well.
    for (size_t i = 0; i < GroupItems.size() && i < group->Sums.size(); ++i)
        if (GroupItems[i].InGroupFooter && GroupItems[i].Column == column)
            return group->Sums[i];
    return {};
}

TAppGridSummaryValue TGridEngine::FooterValue(int column) const
{
    // Reads what the last Rebuild summed up; a column without a summary gives an empty value.
    for (size_t i = 0; i < FooterItems.size() && i < FFooter.size(); ++i)
        if (FooterItems[i].Column == column)
            return FFooter[i];
    return {};
}

} // namespace vendaro
