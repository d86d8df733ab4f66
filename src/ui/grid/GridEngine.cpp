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
#include <functional>
#include <limits>
#include <optional>

namespace vendaro {

// ---------------------------------------------------------------------------
// Value types and cell texts

bool IsFloatValueType(TAppGridValueType type)
{
    return type == gvtCurrency || type == gvtFloat || type == gvtSingle || type == gvtBCD;
}

bool IsIntegerValueType(TAppGridValueType type)
{
    return type == gvtInteger || type == gvtSmallInt || type == gvtWord || type == gvtLargeInt;
}

bool IsNumericValueType(TAppGridValueType type) { return IsFloatValueType(type) || IsIntegerValueType(type); }

QString GridSumFormat(const TGridColumnSpec* column)
{
    if (!column)
        return QStringLiteral(",0");
    if (column->Editor == geCurrency && !column->DisplayFormat.isEmpty())
        return column->DisplayFormat;
    if (column->ValueType == gvtCurrency)
        return QStringLiteral(",0.00");
    if (IsFloatValueType(column->ValueType))
        return QStringLiteral(",0.####");
    return QStringLiteral(",0");
}

namespace {

// "dd.mm.yyyy" written directly: a list of 100,000 dates is searched by
// these texts, and the toolkit's pattern formatting is many times slower.
QString DayText(const QDate& date)
{
    int year = 0, month = 0, day = 0;
    date.getDate(&year, &month, &day);
    if (!date.isValid() || year < 1000 || year > 9999)
        return FormatDatePl(date);
    const char16_t text[10] = {char16_t(u'0' + day / 10),   char16_t(u'0' + day % 10),   u'.',
                               char16_t(u'0' + month / 10), char16_t(u'0' + month % 10), u'.',
                               char16_t(u'0' + year / 1000), char16_t(u'0' + year / 100 % 10),
                               char16_t(u'0' + year / 10 % 10), char16_t(u'0' + year % 10)};
    return QString(reinterpret_cast<const QChar*>(text), 10);
}

} // namespace

// The texts of one column's cells; the number formats are read once per
// column instead of once per cell.
class TGridCellText {
public:
    explicit TGridCellText(const TGridColumnSpec& column)
        : FColumn(column),
          FFormat(column.DisplayFormat.isEmpty() ? QStringLiteral(",0.00") : column.DisplayFormat),
          FCurrency(QStringLiteral(",0.00")), FFloat(QStringLiteral(",0.####")), FDouble(QStringLiteral("0.####"))
    {
    }

    QString operator()(const QVariant& value) const
    {
        if (!value.isValid() || value.isNull())
            return QString();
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
            if (FColumn.Editor == geDate || FColumn.ValueType == gvtDate || plainDate)
                return DayText(plainDate ? value.toDate() : value.toDateTime().date());
            const QDateTime stamp = value.toDateTime();
            if (FColumn.Editor == geDateTime || FColumn.ValueType == gvtDateTime)
                return FormatDateTimePl(stamp);
            return DayText(stamp.date());
        }
        Money amount;
        const bool numeric = GridValueToMoney(value, amount);
        if (numeric && (FColumn.Editor == geCurrency || !FColumn.DisplayFormat.isEmpty()))
            return FFormat.Format(amount);
        if (numeric && (FColumn.ValueType == gvtCurrency || type == qMetaTypeId<Money>()))
            return FCurrency.Format(amount);
        if (numeric && IsFloatValueType(FColumn.ValueType))
            return FFloat.Format(amount);
        if (type == QMetaType::Double || type == QMetaType::Float)
            return FDouble.Format(amount);
        return value.toString();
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

TAppGridSummaryValue GridSummarize(const TGridColumnSpec& column, const std::vector<QVariant>& values,
                                   const TGridSummarySpec& item, const int* records, size_t count)
{
    TAppGridSummaryValue result;
    const QString format = !item.Format.isEmpty()
                               ? item.Format
                               : (item.Kind == skCount ? QStringLiteral(",0") : GridSumFormat(&column));
    if (item.Kind == skCount) {
        result.Valid = true;
        result.Value = Money::FromInt(qint64(count));
    } else {
        Money sum;
        Money low = Money::Max();
        Money high = Money::Min();
        qint64 counted = 0;
        for (size_t i = 0; i < count; ++i) {
            Money amount;
            if (!GridValueToMoney(values[size_t(records[i])], amount))
                continue;
            ++counted;
            sum += amount;
            low = std::min(low, amount);
            high = std::max(high, amount);
        }
        switch (item.Kind) {
        case skSum:
            result.Valid = true;
            result.Value = sum;
            break;
        case skMin:
            result.Valid = counted > 0;
            result.Value = low;
            break;
        case skMax:
            result.Valid = counted > 0;
            result.Value = high;
            break;
        case skAverage:
            result.Valid = counted > 0;
            result.Value = counted > 0 ? sum / std::int64_t(counted) : Money();
            break;
        case skCount:
            break;
        }
    }
    if (result.Valid)
        result.Text = FormatGridNumber(result.Value, format);
    return result;
}

// ---------------------------------------------------------------------------
// Search texts

namespace {

// Letter case folded one character at a time, as the case-insensitive
// comparison of the toolkit folds it (a character never becomes two).
void AppendFolded(QString& out, QStringView text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text[i].unicode();
        if (c < 0x80) {
            out += QChar(c >= u'A' && c <= u'Z' ? char16_t(c + 32) : c);
        } else if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            const char32_t folded = QChar::toCaseFolded(QChar::surrogateToUcs4(c, text[i + 1].unicode()));
            out += QChar(QChar::highSurrogate(folded));
            out += QChar(QChar::lowSurrogate(folded));
            ++i;
        } else {
            out += QChar(QChar::toCaseFolded(char32_t(c)));
        }
    }
}

QString Folded(QStringView text)
{
    QString out;
    out.reserve(text.size());
    AppendFolded(out, text);
    return out;
}

// Separates the texts of two records; a find text never holds it.
constexpr char16_t RecordSeparator = u'\0';

QCollator& PolishCollator()
{
    static thread_local QCollator collator = [] {
        QCollator c(QLocale(QLocale::Polish, QLocale::Poland));
        c.setCaseSensitivity(Qt::CaseInsensitive);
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
    std::vector<QVariant> Values;
    std::optional<TGridCellText> Text;
    QString SearchText;
    std::vector<int> Starts;  // where each record's text begins in SearchText
    bool SearchValid = false;

    const TGridCellText& CellText(const TGridColumnSpec& spec)
    {
        if (!Text)
            Text.emplace(spec);
        return *Text;
    }

    void Changed()
    {
        Text.reset();
        SearchValid = false;
        SearchText.clear();
        Starts.clear();
    }

    void BuildSearch(const TGridColumnSpec& spec)
    {
        if (SearchValid)
            return;
        const TGridCellText& text = CellText(spec);
        SearchText.clear();
        SearchText.reserve(qsizetype(Values.size()) * 12);
        Starts.resize(Values.size());
        for (size_t r = 0; r < Values.size(); ++r) {
            Starts[r] = int(SearchText.size());
            const QVariant& value = Values[r];
            if (value.userType() == QMetaType::QString)
                AppendFolded(SearchText, *static_cast<const QString*>(value.constData()));
            else
                AppendFolded(SearchText, text(value));
            SearchText += QChar(RecordSeparator);
        }
        SearchValid = true;
    }
};

namespace {

// The keys by which the records of one column are ordered and grouped.
class TColumnKeys {
public:
    TColumnKeys(const TGridColumnSpec& column, const std::vector<QVariant>& values,
                const std::function<QString(int)>& text, const std::vector<int>& records)
    {
        const bool textual = column.ValueType == gvtString || column.ValueType == gvtVariant;
        FText = textual && column.Editor != geCheckBox;
        if (FText) {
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
            FNumbers[size_t(record)] = NumberKey(values[size_t(record)]);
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
    static qint64 NumberKey(const QVariant& value)
    {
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
        return std::numeric_limits<qint64>::min() + 1;
    }

    bool FText = false;
    std::vector<qint64> FNumbers;
    std::vector<QCollatorSortKey> FStrings;
    std::vector<int> FPosition;
};

bool HasLetter(const QString& text)
{
    return std::any_of(text.begin(), text.end(), [](QChar c) { return c.isLetter(); });
}

} // namespace

// ---------------------------------------------------------------------------
// Engine

TGridEngine::TGridEngine() = default;
TGridEngine::~TGridEngine() = default;

int TGridEngine::AddColumn(TGridColumnSpec spec)
{
    spec.Id = FNextId++;
    FSpecs.push_back(std::move(spec));
    auto data = std::make_unique<TColumnData>();
    data->Values.resize(size_t(FRecordCount));
    FColumns.push_back(std::move(data));
    return int(FSpecs.size()) - 1;
}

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
    static const TGridColumnSpec none;
    return number >= 0 && number < ColumnCount() ? FSpecs[size_t(number)] : none;
}

void TGridEngine::SetColumn(int number, const TGridColumnSpec& spec)
{
    if (number < 0 || number >= ColumnCount())
        return;
    const int id = FSpecs[size_t(number)].Id;
    FSpecs[size_t(number)] = spec;
    FSpecs[size_t(number)].Id = id;
    FColumns[size_t(number)]->Changed();
}

void TGridEngine::SetRecordCount(int count)
{
    FRecordCount = std::max(0, count);
    for (auto& column : FColumns) {
        column->Values.clear();
        column->Values.resize(size_t(FRecordCount));
        column->SearchValid = false;
    }
}

QVariant TGridEngine::Value(int record, int column) const
{
    if (column < 0 || column >= ColumnCount() || record < 0 || record >= FRecordCount)
        return QVariant();
    return FColumns[size_t(column)]->Values[size_t(record)];
}

bool TGridEngine::SetValue(int record, int column, const QVariant& value)
{
    if (column < 0 || column >= ColumnCount() || record < 0 || record >= FRecordCount)
        return false;
    TColumnData& data = *FColumns[size_t(column)];
    data.Values[size_t(record)] = value;
    data.SearchValid = false;
    return true;
}

QString TGridEngine::DisplayText(int record, int column) const
{
    if (column < 0 || column >= ColumnCount() || record < 0 || record >= FRecordCount)
        return QString();
    TColumnData& data = *FColumns[size_t(column)];
    return data.CellText(FSpecs[size_t(column)])(data.Values[size_t(record)]);
}

const std::vector<QVariant>& TGridEngine::Values(int column) const
{
    static const std::vector<QVariant> none;
    return column >= 0 && column < ColumnCount() ? FColumns[size_t(column)]->Values : none;
}

int TGridEngine::FindMatch(const QString& text) const
{
    if (FFindText.isEmpty())
        return -1;
    return int(text.indexOf(FFindText, 0, Qt::CaseInsensitive));
}

void TGridEngine::SetSort(int column, bool ascending)
{
    FSortColumn = column >= 0 && column < ColumnCount() ? column : -1;
    FSortAscending = ascending;
}

void TGridEngine::SetGroupColumns(std::vector<int> columns)
{
    FGroupColumns.clear();
    for (const int column : columns)
        if (column >= 0 && column < ColumnCount() &&
            std::find(FGroupColumns.begin(), FGroupColumns.end(), column) == FGroupColumns.end())
            FGroupColumns.push_back(column);
}

void TGridEngine::SetGroupExpanded(const QString& path, bool expanded)
{
    if (expanded)
        FCollapsed.remove(path);
    else
        FCollapsed.insert(path);
}

void TGridEngine::CollapseAll()
{
    for (const TGridGroup& group : FGroups)
        FCollapsed.insert(group.Path);
}

std::vector<bool> TGridEngine::Matches(const QString& needle) const
{
    std::vector<bool> matched(size_t(FRecordCount), false);
    const bool letters = HasLetter(FFindText);
    for (int number = 0; number < ColumnCount(); ++number) {
        const TGridColumnSpec& column = FSpecs[size_t(number)];
        if (!column.Visible || column.ShowsCheckBox() || column.FindExcluded)
            continue;
        const bool raw = column.ValueType == gvtString && column.Editor != geMonth;
        // Numbers and dates show no letters, unless a display format adds some.
        if (letters && !raw && column.ValueType != gvtVariant && !HasLetter(column.DisplayFormat))
            continue;
        TColumnData& data = *FColumns[size_t(number)];
        data.BuildSearch(column);
        const QStringView haystack(data.SearchText);
        qsizetype from = 0;
        while (true) {
            const qsizetype at = haystack.indexOf(needle, from, Qt::CaseSensitive);
            if (at < 0)
                break;
            const auto next = std::upper_bound(data.Starts.begin(), data.Starts.end(), int(at));
            const size_t record = size_t(next - data.Starts.begin()) - 1;
            matched[record] = true;
            if (next == data.Starts.end())
                break;
            from = *next;
        }
    }
    return matched;
}

void TGridEngine::Rebuild()
{
    const int n = FRecordCount;

    // 1. The records that contain the search text.
    std::vector<int> order;
    order.reserve(size_t(n));
    const QString needle = Folded(FFindText);
    if (FFindText.isEmpty() || needle.contains(QChar(RecordSeparator))) {
        for (int r = 0; r < n; ++r)
            order.push_back(r);
    } else {
        const std::vector<bool> matched = Matches(needle);
        for (int r = 0; r < n; ++r)
            if (matched[size_t(r)])
                order.push_back(r);
    }

    const auto text = [this](int column) {
        return [this, column](int record) { return DisplayText(record, column); };
    };

    // 2. The user's order.
    if (FSortColumn >= 0 && order.size() > 1) {
        const TColumnKeys keys(FSpecs[size_t(FSortColumn)], Values(FSortColumn), text(FSortColumn), order);
        const bool ascending = FSortAscending;
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const int c = keys.Compare(a, b);
            return ascending ? c < 0 : c > 0;
        });
    }

    // 3. Groups: ordered by the group columns, level by level (the user's
    // order stays inside a group), then cut where a key changes.
    std::vector<TGridGroup> groups;
    std::vector<int> roots;
    if (!FGroupColumns.empty()) {
        std::vector<TColumnKeys> keys;
        keys.reserve(FGroupColumns.size());
        for (const int column : FGroupColumns)
            keys.emplace_back(FSpecs[size_t(column)], Values(column), text(column), order);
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
                while (j + 1 <= last && k.Compare(order[size_t(j + 1)], order[size_t(i)]) == 0)
                    ++j;
                TGridGroup group;
                group.Level = level;
                group.Parent = parent;
                group.First = i;
                group.Last = j;
                group.Column = number;
                const QVariant value = Value(order[size_t(i)], number);
                if (column.ShowsCheckBox())
                    group.Text = value.isNull() || !value.isValid()
                                     ? QString()
                                     : (value.toBool() ? QStringLiteral("tak") : QStringLiteral("nie"));
                else
                    group.Text = DisplayText(order[size_t(i)], number);
                group.Path = parentPath + QChar(0x1F) + QString::number(column.Id) + u'=' + group.Text.toCaseFolded();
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

    // 4. Summaries of the footer and of every group.
    const auto summarize = [this](const TGridSummarySpec& item, const int* records, size_t count) {
        if (item.Column < 0 || item.Column >= ColumnCount())
            return TAppGridSummaryValue();
        return GridSummarize(FSpecs[size_t(item.Column)], Values(item.Column), item, records, count);
    };
    std::vector<TAppGridSummaryValue> footer;
    footer.reserve(FooterItems.size());
    for (const TGridSummarySpec& item : FooterItems)
        footer.push_back(summarize(item, order.data(), order.size()));
    for (TGridGroup& group : groups) {
        group.Sums.reserve(GroupItems.size());
        for (const TGridSummarySpec& item : GroupItems)
            group.Sums.push_back(summarize(item, order.data() + group.First, size_t(group.Count())));
    }

    // 5. The rows of the view.
    std::vector<TGridRow> rows;
    if (FGroupColumns.empty()) {
        rows.reserve(order.size());
        for (const int record : order)
            rows.push_back({grkData, record});
    } else {
        const bool footers = GroupFooters && std::any_of(GroupItems.begin(), GroupItems.end(),
                                                         [this](const TGridSummarySpec& i) {
                                                             return i.InGroupFooter && i.Column >= 0 &&
                                                                    i.Column < ColumnCount();
                                                         });
        std::function<void(int)> emitGroup = [&](int index) {
            const TGridGroup& group = groups[size_t(index)];
            rows.push_back({grkGroup, index});
            if (!group.Expanded)
                return;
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

    FOrder = std::move(order);
    FGroups = std::move(groups);
    FRoots = std::move(roots);
    FRows = std::move(rows);
    FFooter = std::move(footer);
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
    return ref.Kind == grkData ? ref.Index : -1;
}

const TGridGroup* TGridEngine::GroupOfRow(int row) const
{
    if (row < 0 || row >= RowCount())
        return nullptr;
    const TGridRow ref = FRows[size_t(row)];
    if (ref.Kind != grkGroup && ref.Kind != grkGroupFooter)
        return nullptr;
    return &FGroups[size_t(ref.Index)];
}

int TGridEngine::RowOfRecord(int record) const
{
    if (record < 0 || record >= FRecordCount)
        return -1;
    if (!FRecordRowValid) {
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
    QString text = Column(group.Column).Caption + QStringLiteral(": ") +
                   (group.Text.isEmpty() ? QStringLiteral("(brak)") : group.Text) + QStringLiteral(" (") +
                   FormatIntegerPl(group.Count()) + u')';
    for (size_t i = 0; i < GroupItems.size() && i < group.Sums.size(); ++i) {
        const TGridSummarySpec& item = GroupItems[i];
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
    if (const TGridGroup* group = GroupOfRow(row))
        result.assign(FOrder.begin() + group->First, FOrder.begin() + group->Last + 1);
    return result;
}

TAppGridSummaryValue TGridEngine::GroupFooterValue(int row, int column) const
{
    const TGridGroup* group = GroupOfRow(row);
    if (!group)
        return {};
    for (size_t i = 0; i < GroupItems.size() && i < group->Sums.size(); ++i)
        if (GroupItems[i].InGroupFooter && GroupItems[i].Column == column)
            return group->Sums[i];
    return {};
}

TAppGridSummaryValue TGridEngine::FooterValue(int column) const
{
    for (size_t i = 0; i < FooterItems.size() && i < FFooter.size(); ++i)
        if (FooterItems[i].Column == column)
            return FFooter[i];
    return {};
}

// ---------------------------------------------------------------------------
// Column widths

std::vector<int> GridColumnWidths(const std::vector<TGridWidthColumn>& columns, int available, int percent,
                                  bool fit, int smallest)
{
    const auto design = [](const TGridWidthColumn& c) { return c.Design > 0 ? c.Design : GridDefaultColumnWidth; };
    const auto minimum = [&](const TGridWidthColumn& c) { return std::max(smallest, ScaleRounded(c.Minimum, percent)); };
    const int count = int(columns.size());
    std::vector<int> sizes;
    sizes.reserve(columns.size());
    if (!fit || available < 1) {
        for (const TGridWidthColumn& c : columns)
            sizes.push_back(std::max(minimum(c), ScaleRounded(design(c), percent)));
        return sizes;
    }
    std::vector<bool> pinned(columns.size(), false);
    int fixed = 0;
    qint64 flexible = 0;
    int lastFlexible = -1;
    for (bool changed = true; changed;) {
        changed = false;
        fixed = 0;
        flexible = 0;
        lastFlexible = -1;
        for (int i = 0; i < count; ++i) {
            const TGridWidthColumn& c = columns[size_t(i)];
            if (!c.Resizable) {
                fixed += ScaleRounded(design(c), percent);
            } else if (pinned[size_t(i)]) {
                fixed += minimum(c);
            } else {
                flexible += design(c);
                lastFlexible = i;
            }
        }
        const qint64 share = std::max(0, available - fixed);
        for (int i = 0; i < count; ++i) {
            const TGridWidthColumn& c = columns[size_t(i)];
            if (c.Resizable && !pinned[size_t(i)] && flexible > 0 && share * design(c) / flexible < minimum(c)) {
                pinned[size_t(i)] = true;
                changed = true;
            }
        }
    }
    const int room = std::max(0, available - fixed);
    int used = 0;
    for (int i = 0; i < count; ++i) {
        const TGridWidthColumn& c = columns[size_t(i)];
        int size;
        if (!c.Resizable)
            size = ScaleRounded(design(c), percent);
        else if (pinned[size_t(i)])
            size = minimum(c);
        else if (i == lastFlexible)
            size = room - used;
        else
            size = flexible > 0 ? int(qint64(room) * design(c) / flexible) : 0;
        size = std::max(size, minimum(c));
        if (c.Resizable && !pinned[size_t(i)])
            used += size;
        sizes.push_back(size);
    }
    return sizes;
}

int GridResizeNeighbour(const std::vector<TGridWidthColumn>& columns, int at)
{
    for (int i = at + 1; i < int(columns.size()); ++i)
        if (columns[size_t(i)].Resizable)
            return i;
    for (int i = at - 1; i >= 0; --i)
        if (columns[size_t(i)].Resizable)
            return i;
    return -1;
}

} // namespace vendaro
