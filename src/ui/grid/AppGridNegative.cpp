/*
 * Colours cells whose amount is below zero, by font or by background, and keeps that choice in
 * step between a combo box, FMark and the stored form state. The constructor restores the choice,
 * builds the combo when there is a group and hooks the columns. From then on a column's style
 * callback asks CellStyle for the colours of a cell, while SetMark, called by the combo or by
 * code, saves a new choice and repaints the views concerned.
 */
#include "ui/grid/AppGridNegative.h"

#include "ui/framework/AppCodeForm.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppSettings.h"
#include "ui/framework/AppTheme.h"
#include "ui/grid/AppGridFormat.h"
#include "ui/grid/AppGridLayout.h"

#include <QComboBox>
#include <QLabel>
#include <QTableView>

namespace vendaro {

namespace {

// The value's name under the window's state key. The constructor reads what SetMark writes here,
// so renaming it loses the saved choices.
const QString MarkValue = QStringLiteral("KwotyUjemne");

} // namespace

// The order must match TAppNegativeMark, since the combo index is cast straight to a mark: index 2
// is anmBackground.
QStringList TAppGridNegative::Captions()
{
    return {QStringLiteral("bez wyróżnienia"), QStringLiteral("kolorem czcionki"), QStringLiteral("kolorem tła")};
}

QColor TAppGridNegative::BackgroundColor(bool favourable)
{
    if (IsAppThemeDark())
        return favourable ? QColor(32, 74, 40) : QColor(92, 35, 40);
    return favourable ? QColor(221, 243, 221) : QColor(252, 228, 228);
}

QColor TAppGridNegative::TextColor(bool favourable) { return favourable ? ThemeSuccessColor() : ThemeErrorColor(); }

TAppGridNegative::TAppGridNegative(QWidget* owner, TAppGroup* group, const QList<TAppGridColumn*>& columns,
                                   const QString& stateKey)
    : QObject(owner), FStateKey(stateKey)
{
    setObjectName(QStringLiteral("_appGridNegative"));
    if (!FStateKey.isEmpty() && TAppGridLayout::SavingEnabled()) {
        const int stored = TAppFormState::ReadInteger(FStateKey, MarkValue, anmFont);
        // A stored number outside 0 to 2 is ignored and the default, anmFont, stays.
        if (stored >= anmNone && stored <= anmBackground)
            FMark = TAppNegativeMark(stored);
    }
    if (group) {
        auto* combo = new QComboBox(owner);
        combo->setObjectName(QStringLiteral("cbxNegative"));
        combo->addItems(Captions());
        // Set before the signal is connected, so restoring the choice does not run SetMark.
        combo->setCurrentIndex(int(FMark));
        SetDesignFixedWidth(combo, 130);
        combo->setToolTip(QStringLiteral("Wyróżnienie kwot ujemnych na liście kolorem czcionki albo tła"));
        connect(combo, &QComboBox::currentIndexChanged, this, [this](int index) {
            if (!FUpdating && index >= 0)
                SetMark(TAppNegativeMark(index));
        });
        FCombo = combo;
        auto* caption = new QLabel(QStringLiteral("Ujemne:"), owner);
        caption->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
        group->AddControl(combo, caption, ahLeft, group->Direction() == ldHorizontal);
    }
    for (TAppGridColumn* column : columns)
        AddColumn(column);
}

// Columns can outlive this object, so their callbacks are taken off; those already destroyed read
// as null here.
TAppGridNegative::~TAppGridNegative()
{
    for (const QPointer<TAppGridColumn>& column : FColumns)
        if (column)
            column->SetContentStyle(nullptr);
}

void TAppGridNegative::AddColumn(TAppGridColumn* column)
{
    if (!column)
        return;
    for (const QPointer<TAppGridColumn>& known : FColumns)
        if (known == column)
            return;
    FColumns << column;
    QPointer<TAppGridNegative> self = this;
    const TAppGridColumn* key = column;
    column->SetContentStyle([self, key](int record, TAppGridCellStyle& style) {
        if (!self)
            return false;
        const std::optional<TAppGridCellStyle> cell = self->CellStyle(record, key);
        if (!cell)
            return false;
        style = *cell;
        return true;
    });
}

std::optional<TAppGridCellStyle> TAppGridNegative::CellStyle(int record, const TAppGridColumn* column) const
{
    if (FMark == anmNone || !column)
        return std::nullopt;
    bool registered = false;
    for (const QPointer<TAppGridColumn>& known : FColumns)
        if (known == column)
            registered = true;
    const TAppGridTable* table = column->Table();
    if (!registered || !table || record < 0 || record >= table->RecordCount())
        return std::nullopt;
    Money amount;
    // Values that do not convert to money, zero and positive amounts stay unmarked, so FGoodFunc
    // is asked about negative amounts alone.
    if (!GridValueToMoney(table->Value(record, column->Number()), amount) || amount >= Money())
        return std::nullopt;
    const bool favourable = FGoodFunc && FGoodFunc(record);
    TAppGridCellStyle style;
    if (FMark == anmFont)
        style.TextColor = TextColor(favourable);
    else
        style.Background = BackgroundColor(favourable);
    return style;
}

void TAppGridNegative::SetMark(TAppNegativeMark mark)
{
    // When code sets the mark, moving the combo emits its change signal, and FUpdating keeps that
    // from entering SetMark again. After a choice in the combo itself the index already matches.
    if (FCombo && FCombo->currentIndex() != int(mark)) {
        FUpdating = true;
        FCombo->setCurrentIndex(int(mark));
        FUpdating = false;
    }
    if (mark == FMark)
        return;
    FMark = mark;
    if (!FStateKey.isEmpty() && TAppGridLayout::SavingEnabled())
        TAppFormState::WriteInteger(FStateKey, MarkValue, int(mark));
    // Several columns may share a view; collecting the views first gives one repaint for each.
    QList<QTableView*> views;
    for (const QPointer<TAppGridColumn>& column : FColumns)
        if (column && column->Table() && !views.contains(column->Table()->View()))
            views << column->Table()->View();
    for (QTableView* view : views)
        view->viewport()->update();
}

} // namespace vendaro
