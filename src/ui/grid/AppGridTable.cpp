#include "ui/grid/AppGridTable.h"

#include "base/PolishText.h"
#include "ui/framework/AppDateText.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppTheme.h"
#include "ui/framework/AppWindows.h"
#include "ui/grid/AppGridFormat.h"
#include "ui/grid/AppGridModel.h"
#include "ui/grid/AppGridState.h"
#include "ui/grid/AppGridWidgets.h"

#include <QApplication>
#include <QCollator>
#include <QFrame>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLayout>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSplitter>
#include <QTableView>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>
#include <numeric>

namespace vendaro {

// ---------------------------------------------------------------------------
// Value types

bool IsFloatValueType(TAppGridValueType type)
{
    return type == gvtCurrency || type == gvtFloat || type == gvtSingle || type == gvtBCD;
}

bool IsIntegerValueType(TAppGridValueType type)
{
    return type == gvtInteger || type == gvtSmallInt || type == gvtWord || type == gvtLargeInt;
}

bool IsNumericValueType(TAppGridValueType type) { return IsFloatValueType(type) || IsIntegerValueType(type); }

QString GridSumFormat(const TAppGridColumn* column)
{
    if (!column)
        return QStringLiteral(",0");
    if (column->Editor() == geCurrency && !column->DisplayFormat().isEmpty())
        return column->DisplayFormat();
    if (column->ValueType() == gvtCurrency)
        return QStringLiteral(",0.00");
    if (IsFloatValueType(column->ValueType()))
        return QStringLiteral(",0.####");
    return QStringLiteral(",0");
}

// ---------------------------------------------------------------------------
// Columns

TAppGridColumn::TAppGridColumn(TAppGridTable* table, int id, const QString& caption, TAppGridValueType type)
    : QObject(table), FTable(table), FId(id), FCaption(caption), FValueType(type)
{
}

int TAppGridColumn::Number() const
{
    const auto& columns = FTable->FColumns;
    const auto it = std::find(columns.begin(), columns.end(), this);
    return it == columns.end() ? -1 : int(it - columns.begin());
}

void TAppGridColumn::Changed(bool headerOnly) { FTable->ColumnChanged(this, headerOnly); }

void TAppGridColumn::SetCaption(const QString& caption)
{
    if (caption == FCaption)
        return;
    FCaption = caption;
    Changed(true);
}

void TAppGridColumn::SetValueType(TAppGridValueType type)
{
    if (type == FValueType)
        return;
    FValueType = type;
    Changed(false);
}

void TAppGridColumn::SetEditor(TAppGridEditor editor)
{
    if (editor == FEditor)
        return;
    FEditor = editor;
    Changed(false);
}

void TAppGridColumn::SetDisplayFormat(const QString& format)
{
    if (format == FDisplayFormat)
        return;
    FDisplayFormat = format;
    Changed(false);
}

void TAppGridColumn::SetVisible(bool visible)
{
    if (visible == FVisible)
        return;
    FVisible = visible;
    FTable->ApplyColumnState(this);
    Changed(false);
}

void TAppGridColumn::SetVisibleForCustomization(bool offered)
{
    FVisibleForCustomization = offered;
    if (!offered)
        FGroupable = FMovable = false;
}

void TAppGridColumn::SetWidth(int width)
{
    FWidth = std::max(0, width);
    FTable->FitColumns();
}

void TAppGridColumn::SetMinWidth(int width)
{
    FMinWidth = std::max(0, width);
    FTable->FitColumns();
}

void TAppGridColumn::SetResizable(bool resizable)
{
    FResizable = resizable;
    if (QTableView* view = FTable->View())
        view->horizontalHeader()->setSectionResizeMode(Number(),
                                                       resizable ? QHeaderView::Interactive : QHeaderView::Fixed);
    FTable->FitColumns();
}

void TAppGridColumn::SetAlignment(Qt::Alignment alignment)
{
    FAlignment = alignment;
    Changed(true);
}

void TAppGridColumn::SetHeaderHint(const QString& hint)
{
    FHeaderHint = hint;
    Changed(true);
}

void TAppGridColumn::SetHeaderIcon(const QIcon& icon)
{
    FHeaderIcon = icon;
    Changed(true);
}

void TAppGridColumn::SetFindExcluded(bool excluded)
{
    if (excluded == FFindExcluded)
        return;
    FFindExcluded = excluded;
    Changed(false);
}

void TAppGridColumn::SetContentStyle(TContentStyle style)
{
    FContentStyle = std::move(style);
    if (QTableView* view = FTable->View())
        view->viewport()->update();
}

QString TAppGridColumn::DisplayText(const QVariant& value) const
{
    if (!value.isValid() || value.isNull())
        return QString();
    if (ShowsCheckBox())
        return QString();
    const int type = value.userType();
    const bool isDate = type == QMetaType::QDate || type == QMetaType::QDateTime;
    if (FEditor == geMonth && isDate) {
        const QDate date = type == QMetaType::QDate ? value.toDate() : value.toDateTime().date();
        return MonthYearText(date.year(), date.month());
    }
    if ((FEditor == geDate || FValueType == gvtDate) && isDate)
        return FormatDatePl(type == QMetaType::QDate ? value.toDate() : value.toDateTime().date());
    if (isDate) {
        if (type == QMetaType::QDate)
            return FormatDatePl(value.toDate());
        const QDateTime stamp = value.toDateTime();
        if (FEditor == geDateTime || FValueType == gvtDateTime)
            return FormatDateTimePl(stamp);
        return FormatDatePl(stamp.date());
    }
    Money amount;
    const bool numeric = GridValueToMoney(value, amount);
    if (numeric && (FEditor == geCurrency || !FDisplayFormat.isEmpty()))
        return FormatGridNumber(amount, FDisplayFormat.isEmpty() ? QStringLiteral(",0.00") : FDisplayFormat);
    if (numeric && (FValueType == gvtCurrency || type == qMetaTypeId<Money>()))
        return FormatGridNumber(amount, QStringLiteral(",0.00"));
    if (numeric && IsFloatValueType(FValueType))
        return FormatGridNumber(amount, QStringLiteral(",0.####"));
    if (type == QMetaType::Double || type == QMetaType::Float)
        return numeric ? FormatGridNumber(amount, QStringLiteral("0.####")) : QString(); // NaN, infinity: empty
    return value.toString();
}

// ---------------------------------------------------------------------------
// Internal state of a table

namespace {

const char* const TableName = "_appGridTable";
constexpr int DefaultColumnWidth = 100;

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

bool IsTextColumn(const TAppGridColumn* column)
{
    return column->ValueType() == gvtString || column->ValueType() == gvtVariant;
}

// The keys by which the records of one column are ordered and grouped.
class TColumnKeys {
public:
    TColumnKeys(const TAppGridTable& table, TAppGridColumn* column, const std::vector<int>& records)
    {
        const int number = column->Number();
        FText = IsTextColumn(column) && column->Editor() != geCheckBox;
        if (FText) {
            FPosition.assign(size_t(table.RecordCount()), -1);
            FStrings.reserve(records.size());
            QCollator& collator = PolishCollator();
            for (const int record : records) {
                FPosition[size_t(record)] = int(FStrings.size());
                FStrings.push_back(collator.sortKey(table.DisplayText(record, number)));
            }
            return;
        }
        FNumbers.assign(size_t(table.RecordCount()), std::numeric_limits<qint64>::min());
        for (const int record : records)
            FNumbers[size_t(record)] = NumberKey(table.Value(record, number));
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

// A mouse event at another place, sent to a widget directly.
void SendMouse(QWidget* target, QEvent::Type type, const QPoint& pos, Qt::MouseButtons buttons)
{
    QMouseEvent event(type, QPointF(pos), QPointF(target->mapToGlobal(pos)), Qt::LeftButton, buttons,
                      Qt::NoModifier);
    QCoreApplication::sendEvent(target, &event);
}

} // namespace

// ---------------------------------------------------------------------------
// Table

std::function<void(QTableView*)> TAppGridTable::OnViewShown;

TAppGridTable* TAppGridTable::Find(const QAbstractItemView* view)
{
    if (!view)
        return nullptr;
    auto* table = view->findChild<TAppGridTable*>(QLatin1String(TableName), Qt::FindDirectChildrenOnly);
    // A window that gave the view a model of its own shows that model.
    return table && table->IsAttached() ? table : nullptr;
}

TAppGridTable* TAppGridTable::Ensure(QTableView* view)
{
    if (!view || view->model())
        return Find(view);
    return new TAppGridTable(view);
}

bool TAppGridTable::IsAttached() const { return FView->model() == FModel; }

TAppGridTable::TAppGridTable(QTableView* view) : QObject(view), FView(view), FState(new TState)
{
    setObjectName(QLatin1String(TableName));
    FModel = new TAppGridModel(this);
    view->setModel(FModel);
    view->setItemDelegate(new TAppGridDelegate(this));
    view->setShowGrid(false);
    view->setWordWrap(false);
    const bool stretchLast = view->horizontalHeader()->stretchLastSection();
    view->setHorizontalHeader(new TAppGridHeader(view));
    QHeaderView* header = view->horizontalHeader();
    header->setStretchLastSection(stretchLast);
    header->setSortIndicator(-1, Qt::AscendingOrder);
    header->setSortIndicatorShown(true);
    header->setSectionsClickable(true);
    header->setHighlightSections(false);
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setTextElideMode(Qt::ElideRight);
    header->setMinimumSectionSize(20);
    connect(header, &QHeaderView::sectionClicked, this, [this](int logical) {
        if (!IsAttached())
            return;
        if (QApplication::keyboardModifiers().testFlag(Qt::ControlModifier)) {
            SortBy(nullptr, Qt::AscendingOrder);
            return;
        }
        SortBy(Column(logical), FView->horizontalHeader()->sortIndicatorOrder());
    });
    connect(header, &QHeaderView::sectionResized, this, [this](int logical, int oldSize, int newSize) {
        if (FFitting || oldSize == newSize || !FView->horizontalHeader()->isVisible() || !IsAttached())
            return;
        TAppGridColumn* column = Column(logical);
        if (!column || !IsColumnShown(column))
            return;
        const int percent = ScalePercent();
        if (!FAutoWidth) {
            column->FWidth = MulDivRound(newSize, 100, percent);
        } else {
            // The neighbour on the right (or on the left for the last column)
            // gives or takes the difference, so the columns still fill the view.
            QHeaderView* h = FView->horizontalHeader();
            const QList<TAppGridColumn*> ordered = ColumnsInViewOrder();
            QList<TAppGridColumn*> shown;
            for (TAppGridColumn* c : ordered)
                if (IsColumnShown(c))
                    shown << c;
            const int at = int(shown.indexOf(column));
            TAppGridColumn* neighbour = nullptr;
            for (int i = at + 1; i < shown.size() && !neighbour; ++i)
                if (shown[i]->Resizable())
                    neighbour = shown[i];
            for (int i = at - 1; i >= 0 && !neighbour; --i)
                if (shown[i]->Resizable())
                    neighbour = shown[i];
            if (neighbour) {
                const int minimum = std::max(h->minimumSectionSize(), ScaleRounded(neighbour->MinWidth(), percent));
                const int size = std::max(minimum, h->sectionSize(neighbour->Number()) - (newSize - oldSize));
                FFitting = true;
                h->resizeSection(neighbour->Number(), size);
                FFitting = false;
            }
            for (TAppGridColumn* c : shown)
                c->FWidth = std::max(1, MulDivRound(h->sectionSize(c->Number()), 100, percent));
        }
        if (FFooter)
            FFooter->update();
    });
    connect(header, &QHeaderView::sectionMoved, this, [this] {
        if (FFooter)
            FFooter->update();
        emit ColumnsChanged();
    });
    connect(view->horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] {
        if (FFooter)
            FFooter->update();
    });
    view->installEventFilter(this);
    view->viewport()->installEventFilter(this);
    header->viewport()->installEventFilter(this);

    auto* empty = new QLabel(view->viewport());
    empty->setObjectName(QStringLiteral("lblGridEmpty"));
    empty->setAlignment(Qt::AlignCenter);
    empty->setAttribute(Qt::WA_TransparentForMouseEvents);
    empty->setTextFormat(Qt::PlainText);
    empty->hide();
    FEmptyLabel = empty;

    connect(ThemeNotifier(), &TAppThemeNotifier::ThemeChanged, this, [this] {
        UpdateEmptyText();
        FView->viewport()->update();
        if (FFooter)
            FFooter->update();
        if (FGroupPanel)
            FGroupPanel->update();
    });
    connect(WindowScaleNotifier(), &TAppScaleNotifier::ScaleChanged, this, [this] { FitColumns(); });
}

TAppGridTable::~TAppGridTable() { delete FState; }

int TAppGridTable::ScalePercent() const { return FormScalePercent(FView); }

// --- columns -------------------------------------------------------------------

TAppGridColumn* TAppGridTable::AddColumn(const QString& caption, TAppGridValueType type)
{
    auto* column = new TAppGridColumn(this, FNextId++, caption, type);
    const int number = int(FColumns.size());
    FModel->beginInsertColumns(QModelIndex(), number, number);
    FColumns.push_back(column);
    FValues.emplace_back(size_t(FRecordCount));
    FState->SearchTexts.emplace_back();
    FState->SearchTextsValid.push_back(false);
    FModel->endInsertColumns();
    FView->horizontalHeader()->setSectionResizeMode(number, QHeaderView::Interactive);
    ApplyColumnState(column);
    FitColumns();
    emit ColumnsChanged();
    return column;
}

void TAppGridTable::RemoveAllColumns()
{
    if (FColumns.empty())
        return;
    FModel->beginRemoveColumns(QModelIndex(), 0, int(FColumns.size()) - 1);
    const std::vector<TAppGridColumn*> columns = std::move(FColumns);
    FColumns.clear();
    FValues.clear();
    FState->SearchTexts.clear();
    FState->SearchTextsValid.clear();
    FModel->endRemoveColumns();
    FGroupColumns.clear();
    FSortColumn = nullptr;
    FView->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    for (TAppGridColumn* column : columns)
        delete column;
    Invalidate();
    emit ColumnsChanged();
    emit GroupingChanged();
}

TAppGridColumn* TAppGridTable::Column(int number) const
{
    return number >= 0 && number < int(FColumns.size()) ? FColumns[size_t(number)] : nullptr;
}

QList<TAppGridColumn*> TAppGridTable::Columns() const { return QList<TAppGridColumn*>(FColumns.begin(), FColumns.end()); }

QList<TAppGridColumn*> TAppGridTable::ColumnsInViewOrder() const
{
    QList<TAppGridColumn*> result;
    const QHeaderView* header = FView->horizontalHeader();
    const int count = std::min(header->count(), int(FColumns.size()));
    for (int visual = 0; visual < count; ++visual)
        if (TAppGridColumn* column = Column(header->logicalIndex(visual)))
            result << column;
    for (TAppGridColumn* column : FColumns)
        if (!result.contains(column))
            result << column;
    return result;
}

int TAppGridTable::ViewIndex(const TAppGridColumn* column) const
{
    if (!column || column->Table() != this)
        return -1;
    return FView->horizontalHeader()->visualIndex(column->Number());
}

void TAppGridTable::MoveColumn(TAppGridColumn* column, int viewIndex)
{
    const int from = ViewIndex(column);
    if (from < 0 || viewIndex < 0 || viewIndex >= ColumnCount() || from == viewIndex)
        return;
    FView->horizontalHeader()->moveSection(from, viewIndex);
}

bool TAppGridTable::IsColumnShown(const TAppGridColumn* column) const
{
    if (!column || !column->Visible())
        return false;
    for (const QPointer<TAppGridColumn>& grouped : FGroupColumns)
        if (grouped == column)
            return false;
    return true;
}

void TAppGridTable::ApplyColumnState(TAppGridColumn* column)
{
    const int number = column->Number();
    if (number < 0)
        return;
    QHeaderView* header = FView->horizontalHeader();
    const bool hidden = !IsColumnShown(column);
    if (header->isSectionHidden(number) != hidden)
        header->setSectionHidden(number, hidden);
}

void TAppGridTable::ColumnChanged(TAppGridColumn* column, bool headerOnly)
{
    const int number = column->Number();
    if (number < 0)
        return;
    emit FModel->headerDataChanged(Qt::Horizontal, number, number);
    if (!headerOnly) {
        FState->SearchTextsValid[size_t(number)] = false;
        FitColumns();
        Invalidate();
    }
    FView->viewport()->update();
    emit ColumnsChanged();
}

// --- records -------------------------------------------------------------------

void TAppGridTable::BeginUpdate() { ++FUpdateCount; }

void TAppGridTable::EndUpdate()
{
    if (FUpdateCount > 0)
        --FUpdateCount;
    if (FUpdateCount == 0 && FDirty)
        Rebuild();
}

void TAppGridTable::SetRecordCount(int count)
{
    count = std::max(0, count);
    FRecordCount = count;
    for (std::vector<QVariant>& values : FValues) {
        values.clear();
        values.resize(size_t(count));
    }
    std::fill(FState->SearchTextsValid.begin(), FState->SearchTextsValid.end(), false);
    Invalidate();
}

QVariant TAppGridTable::Value(int record, int column) const
{
    if (column < 0 || column >= int(FValues.size()) || record < 0 || record >= FRecordCount)
        return QVariant();
    return FValues[size_t(column)][size_t(record)];
}

void TAppGridTable::SetValue(int record, int column, const QVariant& value)
{
    if (column < 0 || column >= int(FValues.size()) || record < 0 || record >= FRecordCount)
        return;
    FValues[size_t(column)][size_t(record)] = value;
    FState->SearchTextsValid[size_t(column)] = false;
    RecordsChanged();
}

void TAppGridTable::RecordsChanged()
{
    FDirty = true;
    if (IsUpdating() || FRebuildQueued)
        return;
    FView->viewport()->update();
    ScheduleRebuild();
}

QString TAppGridTable::DisplayText(int record, int column) const
{
    const TAppGridColumn* c = Column(column);
    return c ? c->DisplayText(Value(record, column)) : QString();
}

// --- options -------------------------------------------------------------------

void TAppGridTable::SetGroupByBoxVisible(bool visible)
{
    FGroupByBox = visible;
    if (FGroupPanel)
        FGroupPanel->setVisible(visible);
}

void TAppGridTable::SetAllowColumnMoving(bool allow)
{
    FAllowMoving = allow;
    FView->horizontalHeader()->setSectionsMovable(allow);
}

void TAppGridTable::SetColumnAutoWidth(bool fit)
{
    FAutoWidth = fit;
    if (fit) {
        FView->horizontalHeader()->setStretchLastSection(false);
        FView->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    }
    FitColumns();
}

void TAppGridTable::SetEmptyText(const QString& text)
{
    FEmptyText = text;
    UpdateEmptyText();
}

void TAppGridTable::UpdateEmptyText()
{
    auto* label = static_cast<QLabel*>(FEmptyLabel);
    const bool show = !FEmptyText.isEmpty() && FState->Rows.empty() && IsAttached();
    label->setText(FEmptyText);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, FView->palette().color(QPalette::PlaceholderText));
    label->setPalette(palette);
    label->setGeometry(FView->viewport()->rect().adjusted(4, 4, -4, -4));
    label->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    label->setContentsMargins(0, ScaleRounded(10, ScalePercent()), 0, 0);
    label->setVisible(show);
}

// --- search --------------------------------------------------------------------

void TAppGridTable::SetFindText(const QString& text)
{
    if (text == FFindText)
        return;
    FFindText = text;
    Invalidate();
    FView->viewport()->update();
}

int TAppGridTable::FindMatch(const QString& text) const
{
    if (FFindText.isEmpty())
        return -1;
    return int(text.indexOf(FFindText, 0, Qt::CaseInsensitive));
}

// --- sorting -------------------------------------------------------------------

void TAppGridTable::SortBy(TAppGridColumn* column, Qt::SortOrder order)
{
    if (column && column->Table() != this)
        return;
    FSortColumn = column;
    FSortOrder = order;
    QHeaderView* header = FView->horizontalHeader();
    const QSignalBlocker block(header);
    header->setSortIndicator(column ? column->Number() : -1, order);
    Invalidate();
}

// --- grouping ------------------------------------------------------------------

QList<TAppGridColumn*> TAppGridTable::GroupColumns() const
{
    QList<TAppGridColumn*> result;
    for (const QPointer<TAppGridColumn>& column : FGroupColumns)
        if (column)
            result << column.data();
    return result;
}

void TAppGridTable::SetGroupColumns(const QList<TAppGridColumn*>& columns)
{
    const QList<TAppGridColumn*> before = GroupColumns();
    FGroupColumns.clear();
    for (TAppGridColumn* column : columns)
        if (column && column->Table() == this && !GroupColumns().contains(column))
            FGroupColumns << column;
    for (TAppGridColumn* column : before)
        ApplyColumnState(column);
    for (TAppGridColumn* column : GroupColumns())
        ApplyColumnState(column);
    FitColumns();
    Invalidate();
    if (FGroupPanel) {
        FGroupPanel->updateGeometry();
        FGroupPanel->update();
    }
    emit GroupingChanged();
}

void TAppGridTable::GroupBy(TAppGridColumn* column, int level)
{
    if (!column || column->Table() != this)
        return;
    QList<TAppGridColumn*> columns = GroupColumns();
    columns.removeAll(column);
    if (level < 0 || level > columns.size())
        columns << column;
    else
        columns.insert(level, column);
    SetGroupColumns(columns);
}

void TAppGridTable::Ungroup(TAppGridColumn* column)
{
    QList<TAppGridColumn*> columns = GroupColumns();
    if (columns.removeAll(column) > 0)
        SetGroupColumns(columns);
}

void TAppGridTable::ClearGrouping()
{
    if (!FGroupColumns.isEmpty())
        SetGroupColumns({});
}

void TAppGridTable::FullExpand()
{
    FCollapsed.clear();
    Invalidate();
}

void TAppGridTable::FullCollapse()
{
    EnsureCurrent();
    for (const TGroupNode& node : FState->Nodes)
        FCollapsed.insert(node.Path);
    Invalidate();
}

bool TAppGridTable::SetGroupExpanded(int row, bool expanded)
{
    if (row < 0 || row >= int(FState->Rows.size()))
        return false;
    const TRowRef ref = FState->Rows[size_t(row)];
    if (ref.Kind != grkGroup && ref.Kind != grkGroupFooter)
        return false;
    const TGroupNode& node = FState->Nodes[size_t(ref.Index)];
    if (node.Expanded == expanded)
        return false;
    if (expanded)
        FCollapsed.remove(node.Path);
    else
        FCollapsed.insert(node.Path);
    Invalidate();
    return true;
}

bool TAppGridTable::IsGroupExpanded(int row) const
{
    if (row < 0 || row >= int(FState->Rows.size()))
        return false;
    const TRowRef ref = FState->Rows[size_t(row)];
    return ref.Kind != grkData && FState->Nodes[size_t(ref.Index)].Expanded;
}

// --- summaries -----------------------------------------------------------------

void TAppGridTable::SummariesChanged() { Invalidate(); }

void TAppGridTable::SetFooterVisible(bool visible)
{
    FFooterVisible = visible;
    if (FFooter)
        FFooter->setVisible(visible);
}

void TAppGridTable::SetGroupFootersVisible(bool visible)
{
    if (visible == FGroupFooters)
        return;
    FGroupFooters = visible;
    Invalidate();
}

TAppGridSummaryValue TAppGridTable::FooterValue(const TAppGridColumn* column) const
{
    const_cast<TAppGridTable*>(this)->EnsureCurrent();
    for (size_t i = 0; i < FFooterItems.size() && i < FState->Footer.size(); ++i)
        if (FFooterItems[i].Column == column)
            return FState->Footer[i];
    return {};
}

QString TAppGridTable::FooterText(const TAppGridColumn* column) const { return FooterValue(column).Text; }

TAppGridSummaryValue TAppGridTable::GroupFooterValue(int row, const TAppGridColumn* column) const
{
    if (row < 0 || row >= int(FState->Rows.size()))
        return {};
    const TRowRef ref = FState->Rows[size_t(row)];
    if (ref.Kind == grkData)
        return {};
    const TGroupNode& node = FState->Nodes[size_t(ref.Index)];
    for (size_t i = 0; i < FGroupItems.size() && i < node.Sums.size(); ++i)
        if (FGroupItems[i].InGroupFooter && FGroupItems[i].Column == column)
            return node.Sums[i];
    return {};
}

// --- rows ----------------------------------------------------------------------

void TAppGridTable::Invalidate()
{
    FDirty = true;
    if (!IsUpdating())
        Rebuild();
}

void TAppGridTable::ScheduleRebuild()
{
    if (FRebuildQueued)
        return;
    FRebuildQueued = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            FRebuildQueued = false;
            EnsureCurrent();
        },
        Qt::QueuedConnection);
}

void TAppGridTable::EnsureCurrent()
{
    if (FDirty && !IsUpdating())
        Rebuild();
}

void TAppGridTable::Rebuild()
{
    FDirty = false;
    TState& s = *FState;
    const int n = FRecordCount;

    // 1. The records that contain the search text.
    std::vector<int> order;
    order.reserve(size_t(n));
    if (FFindText.isEmpty()) {
        for (int r = 0; r < n; ++r)
            order.push_back(r);
    } else {
        const bool letters = std::any_of(FFindText.begin(), FFindText.end(), [](QChar c) { return c.isLetter(); });
        struct TSearched {
            int Number;
            bool Raw;
        };
        std::vector<TSearched> searched;
        for (TAppGridColumn* column : FColumns) {
            if (!column->Visible() || column->ShowsCheckBox() || column->FindExcluded())
                continue;
            const bool raw = column->ValueType() == gvtString && column->Editor() != geMonth;
            // Numbers and dates show no letters, unless a display format adds some.
            const bool lettersInFormat = std::any_of(column->DisplayFormat().begin(), column->DisplayFormat().end(),
                                                     [](QChar c) { return c.isLetter(); });
            if (letters && !raw && column->ValueType() != gvtVariant && !lettersInFormat)
                continue;
            const int number = column->Number();
            if (!raw && !s.SearchTextsValid[size_t(number)]) {
                std::vector<QString>& texts = s.SearchTexts[size_t(number)];
                texts.resize(size_t(n));
                for (int r = 0; r < n; ++r)
                    texts[size_t(r)] = column->DisplayText(FValues[size_t(number)][size_t(r)]);
                s.SearchTextsValid[size_t(number)] = true;
            }
            searched.push_back({number, raw});
        }
        for (int r = 0; r < n; ++r) {
            for (const TSearched& column : searched) {
                const QVariant& value = FValues[size_t(column.Number)][size_t(r)];
                bool match;
                if (column.Raw) {
                    if (value.userType() == QMetaType::QString)
                        match = value.toString().contains(FFindText, Qt::CaseInsensitive);
                    else
                        match = Column(column.Number)->DisplayText(value).contains(FFindText, Qt::CaseInsensitive);
                } else {
                    match = s.SearchTexts[size_t(column.Number)][size_t(r)].contains(FFindText, Qt::CaseInsensitive);
                }
                if (match) {
                    order.push_back(r);
                    break;
                }
            }
        }
    }

    // 2. The user's order.
    if (FSortColumn && order.size() > 1) {
        const TColumnKeys keys(*this, FSortColumn, order);
        const bool ascending = FSortOrder == Qt::AscendingOrder;
        std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
            const int c = keys.Compare(a, b);
            return ascending ? c < 0 : c > 0;
        });
    }

    // 3. Groups: ordered by the group columns, level by level (the user's
    // order stays inside a group), then cut where a key changes.
    std::vector<TGroupNode> nodes;
    std::vector<int> roots;
    const QList<TAppGridColumn*> groups = GroupColumns();
    if (!groups.isEmpty()) {
        std::vector<TColumnKeys> keys;
        keys.reserve(size_t(groups.size()));
        for (TAppGridColumn* column : groups)
            keys.emplace_back(*this, column, order);
        for (int level = int(groups.size()) - 1; level >= 0; --level) {
            const TColumnKeys& k = keys[size_t(level)];
            std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return k.Compare(a, b) < 0; });
        }
        std::function<void(int, int, int, int, const QString&)> build = [&](int level, int first, int last,
                                                                             int parent, const QString& parentPath) {
            TAppGridColumn* column = groups[level];
            const TColumnKeys& k = keys[size_t(level)];
            int i = first;
            while (i <= last) {
                int j = i;
                while (j + 1 <= last && k.Compare(order[size_t(j + 1)], order[size_t(i)]) == 0)
                    ++j;
                TGroupNode node;
                node.Level = level;
                node.Parent = parent;
                node.First = i;
                node.Last = j;
                node.Column = column;
                node.Text = column->DisplayText(Value(order[size_t(i)], column->Number()));
                if (column->ShowsCheckBox()) {
                    const QVariant v = Value(order[size_t(i)], column->Number());
                    node.Text = v.isNull() || !v.isValid() ? QString() : (v.toBool() ? QStringLiteral("tak")
                                                                                       : QStringLiteral("nie"));
                }
                node.Path = parentPath + QChar(0x1F) + QString::number(column->Id()) + u'=' + node.Text.toCaseFolded();
                node.Expanded = !FCollapsed.contains(node.Path);
                const int index = int(nodes.size());
                nodes.push_back(node);
                if (parent >= 0)
                    nodes[size_t(parent)].Children.push_back(index);
                else
                    roots.push_back(index);
                if (level + 1 < int(groups.size()))
                    build(level + 1, i, j, index, nodes[size_t(index)].Path);
                i = j + 1;
            }
        };
        if (!order.empty())
            build(0, 0, int(order.size()) - 1, -1, QString());
    }

    // 4. Summaries of the footer and of every group.
    const auto summarize = [this](const TAppGridSummaryItem& item, const int* records, size_t count) {
        TAppGridSummaryValue result;
        TAppGridColumn* column = item.Column;
        if (!column)
            return result;
        const QString format = !item.Format.isEmpty() ? item.Format
                                                      : (item.Kind == skCount ? QStringLiteral(",0")
                                                                              : GridSumFormat(column));
        if (item.Kind == skCount) {
            result.Valid = true;
            result.Value = Money::FromInt(qint64(count));
        } else {
            const std::vector<QVariant>& values = FValues[size_t(column->Number())];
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
    };
    std::vector<TAppGridSummaryValue> footer;
    footer.reserve(FFooterItems.size());
    for (const TAppGridSummaryItem& item : FFooterItems)
        footer.push_back(summarize(item, order.data(), order.size()));
    for (TGroupNode& node : nodes) {
        node.Sums.reserve(FGroupItems.size());
        for (const TAppGridSummaryItem& item : FGroupItems)
            node.Sums.push_back(
                summarize(item, order.data() + node.First, size_t(node.Last - node.First + 1)));
    }

    // 5. The rows of the view.
    std::vector<TRowRef> rows;
    if (groups.isEmpty()) {
        rows.reserve(order.size());
        for (const int record : order)
            rows.push_back({grkData, record});
    } else {
        const bool footers = FGroupFooters && std::any_of(FGroupItems.begin(), FGroupItems.end(),
                                                          [](const TAppGridSummaryItem& i) {
                                                              return i.InGroupFooter && i.Column;
                                                          });
        std::function<void(int)> emitNode = [&](int index) {
            const TGroupNode& node = nodes[size_t(index)];
            rows.push_back({grkGroup, index});
            if (!node.Expanded)
                return;
            if (node.Children.empty()) {
                for (int p = node.First; p <= node.Last; ++p)
                    rows.push_back({grkData, order[size_t(p)]});
            } else {
                for (const int child : node.Children)
                    emitNode(child);
            }
            if (footers)
                rows.push_back({grkGroupFooter, index});
        };
        for (const int root : roots)
            emitNode(root);
    }

    // 6. Swap in the new rows; persistent indexes (current row, selection)
    // follow their record or group.
    emit FModel->layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    const QModelIndexList persistent = FModel->persistentIndexList();
    struct TIdentity {
        TAppGridRowKind Kind = grkNone;
        int Record = -1;
        QString Path;
    };
    std::vector<TIdentity> identities;
    identities.reserve(size_t(persistent.size()));
    for (const QModelIndex& index : persistent) {
        TIdentity id;
        if (index.row() >= 0 && index.row() < int(s.Rows.size())) {
            const TRowRef ref = s.Rows[size_t(index.row())];
            id.Kind = ref.Kind;
            if (ref.Kind == grkData)
                id.Record = ref.Index;
            else if (ref.Index < int(s.Nodes.size()))
                id.Path = s.Nodes[size_t(ref.Index)].Path;
        }
        identities.push_back(id);
    }
    s.Order = std::move(order);
    s.Nodes = std::move(nodes);
    s.Roots = std::move(roots);
    s.Rows = std::move(rows);
    s.Footer = std::move(footer);
    s.RecordRowValid = false;
    if (!persistent.isEmpty()) {
        QHash<QString, int> groupRows;
        QHash<QString, int> footerRows;
        for (int row = 0; row < int(s.Rows.size()); ++row) {
            const TRowRef ref = s.Rows[size_t(row)];
            if (ref.Kind == grkGroup)
                groupRows.insert(s.Nodes[size_t(ref.Index)].Path, row);
            else if (ref.Kind == grkGroupFooter)
                footerRows.insert(s.Nodes[size_t(ref.Index)].Path, row);
        }
        QModelIndexList to;
        to.reserve(persistent.size());
        for (qsizetype i = 0; i < persistent.size(); ++i) {
            const TIdentity& id = identities[size_t(i)];
            int row = -1;
            if (id.Kind == grkData)
                row = RowOfRecord(id.Record);
            else if (id.Kind == grkGroup)
                row = groupRows.value(id.Path, -1);
            else if (id.Kind == grkGroupFooter)
                row = footerRows.value(id.Path, -1);
            const int column = persistent[i].column();
            to << (row >= 0 && column < FModel->columnCount() ? FModel->index(row, column) : QModelIndex());
        }
        FModel->changePersistentIndexList(persistent, to);
    }
    emit FModel->layoutChanged({}, QAbstractItemModel::VerticalSortHint);

    UpdateEmptyText();
    if (FFooter)
        FFooter->update();
    if (FGroupPanel)
        FGroupPanel->update();
    emit RowsRebuilt();
}

int TAppGridTable::RowCount() const
{
    const_cast<TAppGridTable*>(this)->EnsureCurrent();
    return int(FState->Rows.size());
}

TAppGridRowKind TAppGridTable::RowKind(int row) const
{
    if (row < 0 || row >= int(FState->Rows.size()))
        return grkNone;
    return FState->Rows[size_t(row)].Kind;
}

int TAppGridTable::RecordOfRow(int row) const
{
    if (row < 0 || row >= int(FState->Rows.size()))
        return -1;
    const TRowRef ref = FState->Rows[size_t(row)];
    return ref.Kind == grkData ? ref.Index : -1;
}

int TAppGridTable::RowOfRecord(int record) const
{
    TState& s = *FState;
    if (record < 0 || record >= FRecordCount)
        return -1;
    if (!s.RecordRowValid) {
        s.RecordRow.assign(size_t(FRecordCount), -1);
        for (int row = 0; row < int(s.Rows.size()); ++row) {
            const TRowRef ref = s.Rows[size_t(row)];
            if (ref.Kind == grkData && ref.Index < FRecordCount)
                s.RecordRow[size_t(ref.Index)] = row;
        }
        s.RecordRowValid = true;
    }
    return s.RecordRow[size_t(record)];
}

QString TAppGridTable::GroupRowText(int row) const
{
    if (row < 0 || row >= int(FState->Rows.size()))
        return QString();
    const TRowRef ref = FState->Rows[size_t(row)];
    if (ref.Kind != grkGroup)
        return QString();
    const TGroupNode& node = FState->Nodes[size_t(ref.Index)];
    const QString caption = node.Column ? node.Column->Caption() : QString();
    QString text = caption + QStringLiteral(": ") + (node.Text.isEmpty() ? QStringLiteral("(brak)") : node.Text) +
                   QStringLiteral(" (") + FormatIntegerPl(node.Last - node.First + 1) + u')';
    for (size_t i = 0; i < FGroupItems.size() && i < node.Sums.size(); ++i) {
        const TAppGridSummaryItem& item = FGroupItems[i];
        if (item.InGroupFooter || !item.Column || !node.Sums[i].Valid)
            continue;
        text += QStringLiteral("   ") + item.Column->Caption() + QStringLiteral(": ") + node.Sums[i].Text;
    }
    return text;
}

int TAppGridTable::GroupLevel(int row) const
{
    if (row < 0 || row >= int(FState->Rows.size()))
        return -1;
    const TRowRef ref = FState->Rows[size_t(row)];
    return ref.Kind == grkData ? -1 : FState->Nodes[size_t(ref.Index)].Level;
}

QList<int> TAppGridTable::GroupRecords(int row) const
{
    QList<int> result;
    if (row < 0 || row >= int(FState->Rows.size()))
        return result;
    const TRowRef ref = FState->Rows[size_t(row)];
    if (ref.Kind == grkData)
        return result;
    const TGroupNode& node = FState->Nodes[size_t(ref.Index)];
    for (int p = node.First; p <= node.Last; ++p)
        result << FState->Order[size_t(p)];
    return result;
}

const std::vector<int>& TAppGridTable::FilteredRecords() const
{
    const_cast<TAppGridTable*>(this)->EnsureCurrent();
    return FState->Order;
}

int TAppGridTable::FocusedRecordIndex() const
{
    const QModelIndex current = FView->currentIndex();
    return current.isValid() ? RecordOfRow(current.row()) : -1;
}

QList<int> TAppGridTable::SelectedRecordIndexes() const
{
    QList<int> result;
    const QItemSelectionModel* selection = FView->selectionModel();
    if (!selection)
        return result;
    for (const QItemSelectionRange& range : selection->selection()) {
        for (int row = range.top(); row <= range.bottom(); ++row) {
            const int record = RecordOfRow(row);
            if (record >= 0 && !result.contains(record))
                result << record;
        }
    }
    return result;
}

bool TAppGridTable::FocusRecord(int record)
{
    EnsureCurrent();
    const std::vector<int>& order = FState->Order;
    const auto it = std::find(order.begin(), order.end(), record);
    if (it == order.end())
        return false;
    const int position = int(it - order.begin());
    bool expanded = false;
    for (const TGroupNode& node : FState->Nodes)
        if (!node.Expanded && node.First <= position && position <= node.Last) {
            FCollapsed.remove(node.Path);
            expanded = true;
        }
    if (expanded)
        Rebuild();
    const int row = RowOfRecord(record);
    if (row < 0)
        return false;
    int column = 0;
    for (TAppGridColumn* c : ColumnsInViewOrder())
        if (IsColumnShown(c)) {
            column = c->Number();
            break;
        }
    const QModelIndex index = FModel->index(row, column);
    QItemSelectionModel* selection = FView->selectionModel();
    selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    FView->scrollTo(index);
    return true;
}

// --- placement -------------------------------------------------------------------

namespace {

// The layout (of the widget's parent, or any inside it) that holds the widget.
QLayout* LayoutHolding(QWidget* widget)
{
    QWidget* parent = widget->parentWidget();
    if (!parent)
        return nullptr;
    QList<QLayout*> layouts;
    if (parent->layout())
        layouts << parent->layout();
    layouts << parent->findChildren<QLayout*>(QString(), Qt::FindDirectChildrenOnly);
    for (int i = 0; i < layouts.size(); ++i) {
        QLayout* layout = layouts[i];
        if (layout->indexOf(widget) >= 0)
            return layout;
        for (QLayout* inner : layout->findChildren<QLayout*>())
            if (!layouts.contains(inner))
                layouts << inner;
    }
    return nullptr;
}

} // namespace

bool TAppGridTable::PlaceInContainer()
{
    if (FContainer)
        return true;
    QWidget* parent = FView->parentWidget();
    if (!parent)
        return false;
    auto* splitter = qobject_cast<QSplitter*>(parent);
    QLayout* layout = splitter ? nullptr : LayoutHolding(FView);
    if (!splitter && !layout)
        return false;

    const bool wasHidden = FView->isHidden();
    auto* container = new QFrame(parent);
    container->setObjectName(FView->objectName().isEmpty() ? QStringLiteral("grdContainer")
                                                           : FView->objectName() + QStringLiteral("Container"));
    container->setFrameShape(QFrame::StyledPanel);
    container->setFrameShadow(QFrame::Sunken);
    container->setSizePolicy(FView->sizePolicy());
    auto* box = new QVBoxLayout(container);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    if (splitter) {
        splitter->replaceWidget(splitter->indexOf(FView), container);
    } else {
        QLayoutItem* old = layout->replaceWidget(FView, container);
        delete old;
    }
    FGroupPanel = new TAppGridGroupPanel(this, container);
    FFooter = new TAppGridFooter(this, container);
    box->addWidget(FGroupPanel);
    box->addWidget(FView, 1);
    box->addWidget(FFooter);
    FView->setFrameShape(QFrame::NoFrame);
    FGroupPanel->setVisible(FGroupByBox);
    FFooter->setVisible(FFooterVisible);
    FContainer = container;
    FView->setVisible(!wasHidden);
    if (parent->isVisible() && !wasHidden)
        container->show();
    else if (wasHidden)
        container->hide();
    // A control's caption and visibility in the window's layout now follow
    // the frame: the window hides and shows the grid through it.
    connect(FView, &QObject::destroyed, container, [container] { container->deleteLater(); });
    return true;
}

// --- column widths -------------------------------------------------------------------

void TAppGridTable::FitColumns()
{
    if (FFitting || FColumns.empty())
        return;
    QHeaderView* header = FView->horizontalHeader();
    const int percent = ScalePercent();
    FAppliedPercent = percent;
    const QList<TAppGridColumn*> ordered = ColumnsInViewOrder();
    QList<TAppGridColumn*> shown;
    for (TAppGridColumn* column : ordered)
        if (IsColumnShown(column))
            shown << column;
    if (shown.isEmpty())
        return;
    const auto design = [](const TAppGridColumn* c) { return c->Width() > 0 ? c->Width() : DefaultColumnWidth; };
    const auto minimum = [&](const TAppGridColumn* c) {
        return std::max(header->minimumSectionSize(), ScaleRounded(c->MinWidth(), percent));
    };
    std::vector<int> sizes;
    sizes.reserve(size_t(shown.size()));
    const int available = FView->viewport()->width();
    if (!FAutoWidth || available < 1) {
        for (TAppGridColumn* c : shown)
            sizes.push_back(std::max(minimum(c), ScaleRounded(design(c), percent)));
    } else {
        // A column whose share would fall below its minimum keeps its minimum
        // and the others share what is left, so that the columns still fit.
        std::vector<bool> pinned(size_t(shown.size()), false);
        int fixed = 0;
        qint64 flexible = 0;
        int lastFlexible = -1;
        for (bool changed = true; changed;) {
            changed = false;
            fixed = 0;
            flexible = 0;
            lastFlexible = -1;
            for (int i = 0; i < shown.size(); ++i) {
                if (!shown[i]->Resizable()) {
                    fixed += ScaleRounded(design(shown[i]), percent);
                } else if (pinned[size_t(i)]) {
                    fixed += minimum(shown[i]);
                } else {
                    flexible += design(shown[i]);
                    lastFlexible = i;
                }
            }
            const qint64 share = std::max(0, available - fixed);
            for (int i = 0; i < shown.size(); ++i)
                if (shown[i]->Resizable() && !pinned[size_t(i)] && flexible > 0 &&
                    share * design(shown[i]) / flexible < minimum(shown[i])) {
                    pinned[size_t(i)] = true;
                    changed = true;
                }
        }
        const int room = std::max(0, available - fixed);
        int used = 0;
        for (int i = 0; i < shown.size(); ++i) {
            TAppGridColumn* c = shown[i];
            int size;
            if (!c->Resizable())
                size = ScaleRounded(design(c), percent);
            else if (pinned[size_t(i)])
                size = minimum(c);
            else if (i == lastFlexible)
                size = room - used;
            else
                size = flexible > 0 ? int(qint64(room) * design(c) / flexible) : 0;
            size = std::max(size, minimum(c));
            if (c->Resizable() && !pinned[size_t(i)])
                used += size;
            sizes.push_back(size);
        }
    }
    FFitting = true;
    for (int i = 0; i < shown.size(); ++i)
        if (header->sectionSize(shown[i]->Number()) != sizes[size_t(i)])
            header->resizeSection(shown[i]->Number(), sizes[size_t(i)]);
    FFitting = false;
    if (FFooter)
        FFooter->update();
}

void TAppGridTable::ApplyColumnWidths() { FitColumns(); }

void TAppGridTable::BestFitColumns()
{
    EnsureCurrent();
    QHeaderView* header = FView->horizontalHeader();
    const QFontMetrics metrics(FView->font());
    const int percent = ScalePercent();
    const int sample = std::min(int(FState->Order.size()), 2000);
    const int padding = ScaleRounded(16, percent);
    for (TAppGridColumn* column : FColumns) {
        if (!IsColumnShown(column))
            continue;
        int width = header->sectionSizeHint(column->Number());
        if (column->ShowsCheckBox()) {
            width = std::max(width, ScaleRounded(28, percent));
        } else {
            for (int i = 0; i < sample; ++i) {
                const QString text = DisplayText(FState->Order[size_t(i)], column->Number());
                width = std::max(width, metrics.horizontalAdvance(text) + padding);
            }
        }
        column->FWidth = std::max(1, MulDivRound(width, 100, percent));
    }
    FitColumns();
}

// --- events ----------------------------------------------------------------------

bool TAppGridTable::eventFilter(QObject* watched, QEvent* event)
{
    if (!IsAttached()) {
        if (FEmptyLabel->isVisible())
            FEmptyLabel->hide();
        return false;
    }
    if (watched == FView->viewport()) {
        switch (event->type()) {
        case QEvent::Resize:
            if (FAutoWidth)
                FitColumns();
            UpdateEmptyText();
            break;
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick:
            return HandleViewportMouse(event);
        default:
            break;
        }
        return false;
    }
    if (watched == FView) {
        if (event->type() == QEvent::KeyPress)
            return HandleKey(event);
        if (event->type() == QEvent::Show)
            QMetaObject::invokeMethod(
                this,
                [this] {
                    if (const auto shown = OnViewShown)
                        shown(FView);
                    FitColumns();
                },
                Qt::QueuedConnection);
        return false;
    }
    if (watched == FView->horizontalHeader()->viewport())
        return HandleHeaderMouse(event);
    return false;
}

bool TAppGridTable::HandleViewportMouse(QEvent* event)
{
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return false;
    const QPoint pos = mouse->position().toPoint();
    const QModelIndex index = FView->indexAt(pos);
    if (!index.isValid() || RowKind(index.row()) != grkGroup)
        return false;
    const int row = index.row();
    const bool expanded = IsGroupExpanded(row);
    if (event->type() == QEvent::MouseButtonPress) {
        const auto* delegate = static_cast<const TAppGridDelegate*>(FView->itemDelegate());
        const int left = delegate->RowLeft() + GroupLevel(row) * delegate->IndentWidth();
        if (pos.x() < left || pos.x() >= left + delegate->IndentWidth())
            return false;
    }
    FView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    SetGroupExpanded(row, !expanded);
    return true;
}

bool TAppGridTable::HandleKey(QEvent* event)
{
    auto* key = static_cast<QKeyEvent*>(event);
    const QModelIndex current = FView->currentIndex();
    if (!current.isValid() || RowKind(current.row()) != grkGroup)
        return false;
    const int row = current.row();
    switch (key->key()) {
    case Qt::Key_Left:
    case Qt::Key_Minus:
        return SetGroupExpanded(row, false);
    case Qt::Key_Right:
    case Qt::Key_Plus:
        return SetGroupExpanded(row, true);
    case Qt::Key_Return:
    case Qt::Key_Enter:
        SetGroupExpanded(row, !IsGroupExpanded(row));
        return true;
    default:
        return false;
    }
}

// Dragging a column header onto the group-by box groups by that column. The
// header's own moving of sections is neutralised when the drop lands there.
bool TAppGridTable::HandleHeaderMouse(QEvent* event)
{
    static bool sending = false;
    if (sending)
        return false;
    QHeaderView* header = FView->horizontalHeader();
    QWidget* viewport = header->viewport();
    const auto overPanel = [this](const QPointF& global) {
        return FGroupPanel && FGroupPanel->isVisible() &&
               FGroupPanel->rect().contains(FGroupPanel->mapFromGlobal(global.toPoint()));
    };
    switch (event->type()) {
    case QEvent::MouseButtonPress: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const int section = mouse->button() == Qt::LeftButton ? header->logicalIndexAt(mouse->position().toPoint())
                                                              : -1;
        TAppGridColumn* column = Column(section);
        const bool groupable = FAllowGrouping && column && column->Groupable() && column->VisibleForCustomization();
        viewport->setProperty("_appDragSection", groupable ? section : -1);
        viewport->setProperty("_appDragPress", mouse->position().toPoint());
        return false;
    }
    case QEvent::MouseMove: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const int section = viewport->property("_appDragSection").toInt();
        if (section < 0 || !(mouse->buttons() & Qt::LeftButton) || !viewport->property("_appDragSection").isValid())
            return false;
        const bool over = overPanel(mouse->globalPosition());
        if (FGroupPanel)
            FGroupPanel->SetDropHighlight(over);
        return over;
    }
    case QEvent::MouseButtonRelease: {
        auto* mouse = static_cast<QMouseEvent*>(event);
        const QVariant sectionValue = viewport->property("_appDragSection");
        viewport->setProperty("_appDragSection", QVariant());
        if (FGroupPanel)
            FGroupPanel->SetDropHighlight(false);
        const int section = sectionValue.isValid() ? sectionValue.toInt() : -1;
        if (section < 0 || mouse->button() != Qt::LeftButton || !overPanel(mouse->globalPosition()))
            return false;
        const QPoint press = viewport->property("_appDragPress").toPoint();
        sending = true;
        SendMouse(viewport, QEvent::MouseMove, press, Qt::LeftButton);
        SendMouse(viewport, QEvent::MouseButtonRelease, QPoint(-header->offset() - 1, press.y()), Qt::NoButton);
        sending = false;
        QPointer<TAppGridColumn> column = Column(section);
        QMetaObject::invokeMethod(
            this,
            [this, column] {
                if (column)
                    GroupBy(column);
            },
            Qt::QueuedConnection);
        return true;
    }
    default:
        return false;
    }
}

} // namespace vendaro
