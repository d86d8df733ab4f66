/*
 * A combo box whose rows carry check boxes, and a filter that places it with a label in a layout
 * group. A mouse click or Space toggles a row, the item model reports the change, and the combo
 * passes it on as CheckChanged. The filter turns that into Changed, unless its FUpdating counter
 * shows that it is changing rows itself.
 */
#include "ui/widgets/AppCheckFilter.h"

#include "base/Exceptions.h"
#include "ui/framework/AppCodeForm.h"
#include "ui/framework/AppScale.h"

#include <QAbstractItemView>
#include <QKeyEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QStandardItemModel>
#include <QStylePainter>

namespace vendaro {

TAppCheckCombo::TAppCheckCombo(QWidget* parent) : QComboBox(parent), FItems(new QStandardItemModel(this))
{
    setModel(FItems);
    setView(new QListView(this));
    setMaxVisibleItems(12);
    // Mouse events arrive at the view's viewport and key presses at the view, so both are watched.
    view()->viewport()->installEventFilter(this);
    view()->installEventFilter(this);
    connect(FItems, &QStandardItemModel::itemChanged, this, [this] {
        // The closed box shows a summary of all checked rows, so it is repainted when any row
        // changes.
        update();
        setToolTip(DisplayText());
        emit CheckChanged();
    });
}

QString TAppCheckCombo::DisplayText() const
{
    QStringList checked;
    for (int i = 0; i < FItems->rowCount(); ++i)
        if (ItemChecked(i))
            checked << FItems->item(i)->text();
    // With A and C checked out of A, B and C this gives "A, C".
    return checked.isEmpty() ? QStringLiteral("brak - pusta lista") : checked.join(QStringLiteral(", "));
}

bool TAppCheckCombo::ItemChecked(int index) const
{
    const QStandardItem* item = FItems->item(index);
    // An index outside the list has no item and counts as unchecked.
    return item && item->checkState() == Qt::Checked;
}

void TAppCheckCombo::SetItemChecked(int index, bool checked)
{
    if (QStandardItem* item = FItems->item(index))
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

void TAppCheckCombo::paintEvent(QPaintEvent*)
{
    QStylePainter painter(this);
    QStyleOptionComboBox option;
    initStyleOption(&option);
    // Replaces the current row's text with the summary, shortened to the width of the edit field;
    // the tooltip still has it in full.
    option.currentText = option.fontMetrics.elidedText(
        DisplayText(), Qt::ElideRight,
        style()->subControlRect(QStyle::CC_ComboBox, &option, QStyle::SC_ComboBoxEditField, this).width());
    option.currentIcon = QIcon();
    painter.drawComplexControl(QStyle::CC_ComboBox, option);
    painter.drawControl(QStyle::CE_ComboBoxLabel, option);
}

bool TAppCheckCombo::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == view()->viewport() && event->type() == QEvent::MouseButtonRelease) {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        const QModelIndex index = view()->indexAt(mouse->position().toPoint());
        if (index.isValid()) {
            SetItemChecked(index.row(), !ItemChecked(index.row()));
            // Consuming the release keeps the popup open, so several rows can be toggled in turn;
            // passed on, it would count as a choice and close the list.
            return true;
        }
    }
    if (watched == view() && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Space) {
            const QModelIndex index = view()->currentIndex();
            if (index.isValid())
                SetItemChecked(index.row(), !ItemChecked(index.row()));
            // Space is consumed even without a current row, so it never picks a row and closes the
            // popup.
            return true;
        }
    }
    return QComboBox::eventFilter(watched, event);
}

// ---------------------------------------------------------------------------
// Filter

TAppCheckFilter::TAppCheckFilter(QWidget* owner, TAppGroup* group, const QString& caption, const QStringList& items,
                                 int width)
    : QObject(owner)
{
    // Checked before anything is created, so a failed construction leaves no combo or label in the
    // owner.
    if (!group)
        throw EArgumentNilError(QStringLiteral("Filtr wielokrotnego wyboru wymaga grupy układu okna."));
    setObjectName(QStringLiteral("_appCheckFilter"));
    ++FUpdating;
    auto* combo = new TAppCheckCombo(owner);
    combo->setObjectName(QStringLiteral("cbxCheckFilter"));
    if (width > 0)
        SetDesignFixedWidth(combo, width);
    for (const QString& text : items) {
        auto* item = new QStandardItem(text);
        item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
        // Every row starts checked. The state is set before the row joins the model, so no change
        // is reported.
        item->setCheckState(Qt::Checked);
        combo->Items()->appendRow(item);
    }
    // Set by hand, because adding rows does not raise itemChanged, which otherwise refreshes the
    // tooltip.
    combo->setToolTip(combo->DisplayText());
    connect(combo, &TAppCheckCombo::CheckChanged, this, [this] { Notify(); });
    FCombo = combo;
    auto* label = new QLabel(caption, owner);
    // Plain text shows characters such as "<" in a caption as they are.
    label->setTextFormat(Qt::PlainText);
    label->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    group->AddControl(combo, label, ahLeft, group->Direction() == ldHorizontal);
    --FUpdating;
}

// Without a combo the count is 0, so the loops below do nothing and SetChecked returns before
// using FCombo.
int TAppCheckFilter::Count() const { return FCombo ? FCombo->Items()->rowCount() : 0; }

bool TAppCheckFilter::Checked(int index) const { return FCombo && FCombo->ItemChecked(index); }

int TAppCheckFilter::CheckedCount() const
{
    int count = 0;
    for (int i = 0; i < Count(); ++i)
        if (Checked(i))
            ++count;
    return count;
}

void TAppCheckFilter::SetChecked(int index, bool checked)
{
    // An unchanged state or an index out of range ends here without a Changed signal.
    if (index < 0 || index >= Count() || Checked(index) == checked)
        return;
    // Holds back the notification arriving through CheckChanged; the call to Notify below then
    // reports the change once instead of twice.
    ++FUpdating;
    FCombo->SetItemChecked(index, checked);
    --FUpdating;
    Notify();
}

void TAppCheckFilter::SetAll(bool checked)
{
    bool changed = false;
    // Gathers the changes into one signal: with two of five rows unchecked, SetAll(true) sets two
    // rows and emits Changed once.
    ++FUpdating;
    for (int i = 0; i < Count(); ++i)
        if (Checked(i) != checked) {
            FCombo->SetItemChecked(i, checked);
            changed = true;
        }
    --FUpdating;
    if (changed)
        Notify();
}

void TAppCheckFilter::Notify()
{
    // FUpdating is a counter rather than a flag, so nested updates stay silent until the outermost
    // one has ended.
    if (FUpdating == 0)
        emit Changed(this);
}

} // namespace vendaro
