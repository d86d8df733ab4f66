#include "windows/users/UsersGrid.h"
#include "ui/framework/AppDateText.h"
#include "ui/framework/AppTheme.h"

#include <QApplication>
#include <QHash>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QStyledItemDelegate>
#include <QTableView>

#include <algorithm>

namespace vendaro {

namespace {

// Check cells: one centred box, greyed when the cell is inactive or the list
// is disabled; a click on a user-checkable cell ticks it.
class TUsersCheckDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const auto* model = qobject_cast<const TUsersGridModel*>(index.model());
        if (!model || model->Column(index.column()).Kind != uckCheck) {
            QStyledItemDelegate::paint(painter, option, index);
            return;
        }
        QStyleOptionViewItem background = option;
        initStyleOption(&background, index);
        background.text.clear();
        background.features &= ~QStyleOptionViewItem::HasCheckIndicator;
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        style->drawControl(QStyle::CE_ItemViewItem, &background, painter, widget);

        QStyleOptionButton box;
        box.rect = CheckRect(option);
        const bool inactive = index.data(TUsersGridModel::InactiveRole).toBool();
        const bool enabled = !inactive && (option.state & QStyle::State_Enabled);
        box.state = enabled ? QStyle::State_Enabled : QStyle::State_None;
        box.state |= index.data(Qt::CheckStateRole).toInt() == Qt::Checked ? QStyle::State_On : QStyle::State_Off;
        style->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, painter, widget);
    }

    bool editorEvent(QEvent* event, QAbstractItemModel* model, const QStyleOptionViewItem& option,
                     const QModelIndex& index) override
    {
        const auto* grid = qobject_cast<const TUsersGridModel*>(model);
        if (!grid || index.column() != grid->UserCheckColumn() || !(index.flags() & Qt::ItemIsUserCheckable))
            return QStyledItemDelegate::editorEvent(event, model, option, index);
        if (event->type() == QEvent::MouseButtonRelease) {
            const auto* mouse = static_cast<QMouseEvent*>(event);
            if (mouse->button() != Qt::LeftButton || !option.rect.contains(mouse->position().toPoint()))
                return false;
            const bool checked = index.data(Qt::CheckStateRole).toInt() == Qt::Checked;
            return model->setData(index, checked ? Qt::Unchecked : Qt::Checked, Qt::CheckStateRole);
        }
        // The press and the double click must not reach the view as a selection change of the box alone.
        return event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonDblClick;
    }

private:
    static QRect CheckRect(const QStyleOptionViewItem& option)
    {
        const QWidget* widget = option.widget;
        QStyle* style = widget ? widget->style() : QApplication::style();
        const int w = style->pixelMetric(QStyle::PM_IndicatorWidth, &option, widget);
        const int h = style->pixelMetric(QStyle::PM_IndicatorHeight, &option, widget);
        return QRect(option.rect.center().x() - w / 2, option.rect.center().y() - h / 2, w, h);
    }
};

// The model of a check list: a tick of the user goes to the list's callback.
class TUsersCheckListModel : public TUsersGridModel {
public:
    using TUsersGridModel::TUsersGridModel;
    std::function<bool(int row)> OnToggle;

    bool setData(const QModelIndex& index, const QVariant& value, int role) override
    {
        Q_UNUSED(value);
        if (role != Qt::CheckStateRole || index.column() != UserCheckColumn() || !OnToggle)
            return false;
        return OnToggle(index.row());
    }
};

bool PlainKey(const QKeyEvent* key)
{
    return (key->modifiers() & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier)) == 0;
}

} // namespace

// --- TUsersGridModel -----------------------------------------------------------

TUsersGridModel::TUsersGridModel(QObject* parent) : QAbstractTableModel(parent) {}

int TUsersGridModel::AddColumn(const TColumn& column)
{
    const int number = ColumnCount();
    beginInsertColumns(QModelIndex(), number, number);
    FColumns.append(column);
    for (QVector<QVariant>& row : FRows)
        row.resize(FColumns.size());
    endInsertColumns();
    return number;
}

void TUsersGridModel::BeginUpdate()
{
    if (FUpdating++ == 0)
        beginResetModel();
}

void TUsersGridModel::EndUpdate()
{
    if (FUpdating > 0 && --FUpdating == 0)
        endResetModel();
}

void TUsersGridModel::SetRowCount(int count)
{
    count = std::max(0, count);
    BeginUpdate();
    FRows.resize(count);
    for (QVector<QVariant>& row : FRows)
        row.resize(FColumns.size());
    EndUpdate();
}

void TUsersGridModel::SetValue(int row, int column, const QVariant& value)
{
    if (row < 0 || row >= RowCount() || column < 0 || column >= ColumnCount())
        return;
    FRows[row][column] = value;
    if (FUpdating == 0) {
        const QModelIndex cell = index(row, column);
        emit dataChanged(cell, cell);
    }
}

QVariant TUsersGridModel::Value(int row, int column) const
{
    if (row < 0 || row >= RowCount() || column < 0 || column >= ColumnCount())
        return {};
    return FRows[row][column];
}

int TUsersGridModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : RowCount(); }

int TUsersGridModel::columnCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : ColumnCount(); }

QVariant TUsersGridModel::data(const QModelIndex& index, int role) const
{
    if (!index.isValid())
        return {};
    const TColumn& column = FColumns.at(index.column());
    const QVariant value = Value(index.row(), index.column());
    switch (role) {
    case Qt::DisplayRole:
    case Qt::ToolTipRole:
        switch (column.Kind) {
        case uckCheck:
            return {};
        case uckDateTime:
            return value.isNull() ? column.NullText : DateTimeText(value.toDateTime());
        case uckInteger:
            return value.isNull() ? QVariant(column.NullText) : QVariant(value.toLongLong());
        case uckText:
            return value.isNull() ? column.NullText : value.toString();
        }
        return {};
    case Qt::CheckStateRole:
        if (column.Kind == uckCheck)
            return value.toBool() ? Qt::Checked : Qt::Unchecked;
        return {};
    case InactiveRole:
        return column.Kind == uckCheck && value.isNull();
    case Qt::TextAlignmentRole:
        if (column.Kind == uckInteger)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        if (column.Kind == uckCheck)
            return int(Qt::AlignCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    default:
        return {};
    }
}

QVariant TUsersGridModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount())
        return QAbstractTableModel::headerData(section, orientation, role);
    if (role == Qt::DisplayRole)
        return FColumns.at(section).Caption;
    if (role == Qt::TextAlignmentRole) {
        const TUsersColumnKind kind = FColumns.at(section).Kind;
        if (kind == uckCheck)
            return int(Qt::AlignCenter);
        if (kind == uckInteger)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return int(Qt::AlignLeft | Qt::AlignVCenter);
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags TUsersGridModel::flags(const QModelIndex& index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags result = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    if (index.column() == FUserCheckColumn)
        result |= Qt::ItemIsUserCheckable;
    return result;
}

// --- TUsersGrid ----------------------------------------------------------------

TUsersGrid::TUsersGrid(QTableView* view, const QString& emptyText, TUsersGridModel* model)
    : QObject(view), FView(view), FModel(model ? model : new TUsersGridModel(this))
{
    FModel->setParent(this);
    FView->setModel(FModel);
    FView->setItemDelegate(new TUsersCheckDelegate(FView));
    FView->setSelectionBehavior(QAbstractItemView::SelectRows);
    FView->setSelectionMode(QAbstractItemView::SingleSelection);
    FView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    FView->setSortingEnabled(false);
    FView->setTabKeyNavigation(false);
    FView->verticalHeader()->hide();
    FView->horizontalHeader()->setStretchLastSection(false);
    FView->horizontalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    FView->horizontalHeader()->setSectionsClickable(false);
    FView->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    FView->installEventFilter(this);
    FView->viewport()->installEventFilter(this);

    FEmptyLabel = new QLabel(emptyText, FView->viewport());
    FEmptyLabel->setObjectName(QStringLiteral("lblEmpty"));
    FEmptyLabel->setAlignment(Qt::AlignCenter);
    FEmptyLabel->setWordWrap(true);
    FEmptyLabel->setAttribute(Qt::WA_TransparentForMouseEvents);
    FEmptyLabel->setTextFormat(Qt::PlainText);
    SetTextColor(FEmptyLabel, ThemeHintTextColor());

    connect(FView->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        if (OnFocusChanged)
            OnFocusChanged();
    });
    connect(FView, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& index) {
        if (OnActivate && index.isValid() && index.column() != FModel->UserCheckColumn())
            OnActivate(index.row());
    });
    connect(FModel, &QAbstractItemModel::modelReset, this, [this] { UpdateEmptyText(); });
    UpdateEmptyText();
}

int TUsersGrid::AddColumn(const QString& caption, TUsersColumnKind kind, int width, bool hidden, const QString& nullText)
{
    TUsersGridModel::TColumn column;
    column.Caption = caption;
    column.Kind = kind;
    column.Width = std::max(1, width);
    column.Hidden = hidden;
    column.NullText = nullText;
    const int number = FModel->AddColumn(column);
    FView->setColumnHidden(number, hidden);
    FitColumns();
    return number;
}

void TUsersGrid::SetColumnVisible(int column, bool visible)
{
    if (column < 0 || column >= FModel->ColumnCount())
        return;
    FModel->Column(column).Hidden = !visible;
    FView->setColumnHidden(column, !visible);
    FitColumns();
}

bool TUsersGrid::IsColumnVisible(int column) const
{
    return column >= 0 && column < FModel->ColumnCount() && !FModel->Column(column).Hidden;
}

void TUsersGrid::EndUpdate()
{
    FModel->EndUpdate();
    // A reset forgets hidden sections of the header only in some styles; keep them as designed.
    for (int i = 0; i < FModel->ColumnCount(); ++i)
        FView->setColumnHidden(i, FModel->Column(i).Hidden);
    ApplyFilter();
    FitColumns();
}

void TUsersGrid::SetRowCount(int count)
{
    FModel->SetRowCount(count);
    ApplyFilter();
    FitColumns();
}

void TUsersGrid::SetFilterText(const QString& text)
{
    FFilterText = text.trimmed();
    ApplyFilter();
}

bool TUsersGrid::IsRowShown(int row) const { return row >= 0 && row < FModel->RowCount() && !FView->isRowHidden(row); }

void TUsersGrid::ApplyFilter()
{
    for (int row = 0; row < FModel->RowCount(); ++row) {
        bool shown = FFilterText.isEmpty();
        for (int column = 0; !shown && column < FModel->ColumnCount(); ++column)
            if (!FModel->Column(column).Hidden && FModel->Column(column).Kind != uckCheck)
                shown = DisplayText(row, column).contains(FFilterText, Qt::CaseInsensitive);
        FView->setRowHidden(row, !shown);
    }
    // The focus leaves a row that the filter hides.
    const int focused = FocusedRow();
    if (focused >= 0 && FView->isRowHidden(focused)) {
        int first = 0;
        while (first < FModel->RowCount() && FView->isRowHidden(first))
            ++first;
        if (first < FModel->RowCount())
            FocusRow(first);
        else
            FView->selectionModel()->clearCurrentIndex();
    }
}

QString TUsersGrid::DisplayText(int row, int column) const
{
    return FModel->data(FModel->index(row, column), Qt::DisplayRole).toString();
}

int TUsersGrid::FocusedRow() const
{
    const QModelIndex current = FView->currentIndex();
    return current.isValid() && current.row() < FModel->RowCount() ? current.row() : -1;
}

void TUsersGrid::FocusRow(int row)
{
    if (row < 0 || row >= FModel->RowCount())
        return;
    int column = 0;
    while (column < FModel->ColumnCount() - 1 && FModel->Column(column).Hidden)
        ++column;
    const QModelIndex index = FModel->index(row, column);
    FView->selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    FView->scrollTo(index);
}

int TUsersGrid::FocusedInteger(int column) const
{
    const int row = FocusedRow();
    if (row < 0)
        return 0;
    const QVariant value = FModel->Value(row, column);
    return value.isNull() ? 0 : value.toInt();
}

bool TUsersGrid::LocateInteger(int value, int column)
{
    for (int row = 0; row < FModel->RowCount(); ++row) {
        const QVariant cell = FModel->Value(row, column);
        if (!cell.isNull() && cell.toInt() == value) {
            FocusRow(row);
            return true;
        }
    }
    return false;
}

void TUsersGrid::SetEmptyText(const QString& text)
{
    FEmptyLabel->setText(text);
    UpdateEmptyText();
}

QString TUsersGrid::EmptyText() const { return FEmptyLabel->text(); }

bool TUsersGrid::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FView->viewport() && event->type() == QEvent::Resize) {
        FitColumns();
        UpdateEmptyText();
    } else if (watched == FView && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && PlainKey(key) && OnActivate) {
            const int row = FocusedRow();
            if (row >= 0)
                OnActivate(row);
            return true;
        }
        if (key->key() == Qt::Key_Space && PlainKey(key) && OnSpace)
            return OnSpace(FocusedRow());
    } else if (watched == FView && event->type() == QEvent::EnabledChange) {
        UpdateEmptyText();
    }
    return QObject::eventFilter(watched, event);
}

void TUsersGrid::FitColumns()
{
    // The columns share the width of the view in the ratio of their designed
    // widths, none narrower than its caption; when even that does not fit the
    // list scrolls sideways.
    QHeaderView* header = FView->horizontalHeader();
    const int available = FView->viewport()->width();
    const int margin = 2 * FView->style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, header) + 8;
    QList<int> visible;
    QHash<int, int> minimum;
    for (int i = 0; i < FModel->ColumnCount(); ++i)
        if (!FModel->Column(i).Hidden) {
            visible << i;
            minimum[i] = header->fontMetrics().horizontalAdvance(FModel->Column(i).Caption) + margin;
        }
    if (visible.isEmpty() || available <= 0)
        return;
    QHash<int, int> width;
    QList<int> free = visible;
    int room = available;
    // Columns whose share would cut their caption take their minimum; the rest share what is left.
    for (bool changed = true; changed && !free.isEmpty();) {
        changed = false;
        int total = 0;
        for (const int i : free)
            total += FModel->Column(i).Width;
        for (const int i : QList<int>(free)) {
            const qint64 share = total > 0 ? qint64(FModel->Column(i).Width) * room / total : 0;
            if (share < minimum[i]) {
                width[i] = minimum[i];
                room -= minimum[i];
                free.removeOne(i);
                changed = true;
            }
        }
    }
    int total = 0;
    for (const int i : free)
        total += FModel->Column(i).Width;
    int used = 0;
    for (const int i : free) {
        const bool last = i == free.last();
        width[i] = last ? std::max(minimum[i], room - used) : int(qint64(FModel->Column(i).Width) * room / total);
        used += width[i];
    }
    for (const int i : visible)
        header->resizeSection(i, std::max(1, width[i]));
}

void TUsersGrid::UpdateEmptyText()
{
    const QRect area = FView->viewport()->rect().adjusted(8, 8, -8, -8);
    FEmptyLabel->setGeometry(area.x(), area.y(), area.width(), std::min(area.height(), 60));
    FEmptyLabel->setVisible(FModel->RowCount() == 0 && !FEmptyLabel->text().isEmpty());
}

// --- TUsersCheckList -------------------------------------------------------------

TUsersCheckList::TUsersCheckList(QTableView* view, const QString& textCaption) : QObject(view)
{
    auto* model = new TUsersCheckListModel();
    model->OnToggle = [this](int row) { return Toggle(row); };
    FGrid = new TUsersGrid(view, QString(), model);
    FGrid->AddColumn(QString(), uckCheck, 28);
    FGrid->AddColumn(textCaption, uckText, 400);
    model->SetUserCheckColumn(0);
    FGrid->OnActivate = [this](int row) { Toggle(row); };
    FGrid->OnSpace = [this](int row) {
        Toggle(row);
        return true;
    };
}

QTableView* TUsersCheckList::View() const { return FGrid->View(); }

void TUsersCheckList::SetItems(const QStringList& items)
{
    FGrid->BeginUpdate();
    FGrid->SetRowCount(int(items.size()));
    for (int row = 0; row < items.size(); ++row) {
        FGrid->SetValue(row, 0, false);
        FGrid->SetValue(row, 1, items[row]);
    }
    FGrid->EndUpdate();
}

QString TUsersCheckList::Text(int row) const { return FGrid->Value(row, 1).toString(); }

bool TUsersCheckList::Checked(int row) const { return FGrid->Value(row, 0).toBool(); }

void TUsersCheckList::SetChecked(int row, bool checked)
{
    if (row >= 0 && row < Count())
        FGrid->SetValue(row, 0, checked);
}

bool TUsersCheckList::Toggle(int row)
{
    if (row < 0 || row >= Count() || !IsEnabled())
        return false;
    const bool checked = !Checked(row);
    FGrid->SetValue(row, 0, checked);
    if (OnChange)
        OnChange(row, checked);
    return true;
}

void TUsersCheckList::SetEnabled(bool enabled) { View()->setEnabled(enabled); }

bool TUsersCheckList::IsEnabled() const { return View()->isEnabled(); }

void LimitMemoLength(QPlainTextEdit* memo, int maxLength)
{
    if (!memo || maxLength < 1)
        return;
    QObject::connect(memo, &QPlainTextEdit::textChanged, memo, [memo, maxLength] {
        const QString text = memo->toPlainText();
        if (text.size() <= maxLength)
            return;
        // Typed or pasted text beyond the limit is dropped where it went in.
        QTextCursor cursor = memo->textCursor();
        const int position = std::min(cursor.position(), int(text.size()));
        const int excess = int(text.size()) - maxLength;
        const int from = std::max(0, position - excess);
        QString kept = text;
        kept.remove(from, excess);
        {
            const QSignalBlocker blocker(memo);
            memo->setPlainText(kept);
            cursor = memo->textCursor();
            cursor.setPosition(std::min(from, int(kept.size())));
            memo->setTextCursor(cursor);
        }
        emit memo->textChanged();
    });
}

} // namespace vendaro
