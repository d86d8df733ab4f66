/*
 * Keeps one list of income lines in memory and holds the grid, the entry fields and the totals
 * label in step with it. Adding, changing or deleting alters the list first, then refills the grid
 * and totals from it, reports on the host's status line and calls OnChange last. Moving the grid
 * focus copies a line into the fields, but typed values reach the list only through the add and
 * change actions. Nothing is stored here: the host reads Incomes() and saves it itself.
 */
#include "windows/pitreturns/PitIncomeEditor.h"

#include "base/Format.h"
#include "base/PolishText.h"
#include "tax/pit/PitIncome.h"
#include "ui/framework/AppCodeForm.h"
#include "ui/grid/AppGridHelpers.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vendaro {

namespace {

// Counts on pisOther being the last source and on the values running from 0 without gaps; a source
// placed after it would be missing from the combo.
constexpr int kSourceCount = pisOther + 1;
const QString kAmountFormat = QStringLiteral(",0.00");

// The captions stand in the order of the enum, because EditedIncome and ShowIncome cast between
// combo index and source. Sorting them would file lines under a wrong source.
QStringList SourceCaptions()
{
    QStringList captions;
    for (int s = 0; s < kSourceCount; ++s)
        captions << PitIncomeSourceText(TPitIncomeSource(s));
    return captions;
}

QVariant AmountCell(Money value) { return QVariant::fromValue(value); }

} // namespace

// CreateGrid already connects the focus handler, which uses the entry fields, so nothing may move
// the focus before CreateFields has run. RefreshGrid also needs the summary label made there. The
// form is the QObject parent and so deletes the editor.
TPitIncomeEditor::TPitIncomeEditor(TAppCodeForm* form, TAppGroup* parent, const QString& whose,
                                   const QString& saveHint)
    : QObject(form), FForm(form), FWhose(whose), FSaveHint(saveHint)
{
    CreateGrid(parent);
    CreateFields(parent);
    RefreshGrid(-1);
    ShowIncome(TPitIncomeLine());
    UpdateFields();
}

void TPitIncomeEditor::CreateGrid(TAppGroup* parent)
{
    FView = FForm->AddGrid("grdIncomes", parent, 120);
    GridPrepareView(FView);
    // RefreshGrid finds a row again by this hidden number and asks the binding for column 0, so it
    // must stay the first column added.
    FColumns.Add(QStringLiteral("Nr"), &TPitIncomeGridRow::Number, 0).Hidden = true;
    FColumns.Add(QStringLiteral("Źródło"), gvtString, 320,
                 [](const TPitIncomeGridRow& r) -> QVariant { return PitIncomeSourceText(r.Line.Source); });
    FColumns.Add(QStringLiteral("Płatnik / opis"), gvtString, 220,
                 [](const TPitIncomeGridRow& r) -> QVariant { return r.Line.Payer; });
    FColumns.Add(QStringLiteral("Przychód"), gvtCurrency, 100,
                 [](const TPitIncomeGridRow& r) { return AmountCell(r.Line.Revenue); })
        .Format = kAmountFormat;
    // A pension has no costs: its cell stays empty rather than showing 0,00.
    FColumns.Add(QStringLiteral("Koszty"), gvtCurrency, 100,
                 [](const TPitIncomeGridRow& r) {
                     return PitIncomeSourceHasCosts(r.Line.Source) ? AmountCell(r.Line.Costs) : QVariant();
                 })
        .Format = kAmountFormat;
    FColumns.Add(QStringLiteral("Dochód"), gvtCurrency, 100,
                 [](const TPitIncomeGridRow& r) { return AmountCell(r.Line.Income()); })
        .Format = kAmountFormat;
    FColumns.Add(QStringLiteral("Zaliczka"), gvtCurrency, 90,
                 [](const TPitIncomeGridRow& r) { return AmountCell(r.Line.Advance); })
        .Format = kAmountFormat;
    FColumns.CreateColumns(FView);
    // Connected after the columns are created, since a Qt view gets a new selection model whenever
    // its model is set, and a connection to the old one would be lost.
    if (QItemSelectionModel* selection = FView->selectionModel())
        connect(selection, &QItemSelectionModel::currentChanged, this, [this] {
            // With no row focused the fields keep their contents; just the buttons are updated.
            const int index = FocusedIncome();
            if (index >= 0)
                ShowIncome(FIncomes[index]);
            UpdateFields();
        });
}

void TPitIncomeEditor::CreateFields(TAppGroup* parent)
{
    TAppGroup* line = FForm->AddPanel("pnlIncomeLine", parent, ldHorizontal);
    FSource = FForm->AddCombo("cbIncomeSource", line, QStringLiteral("Źródło:"), SourceCaptions(), 330);
    FPayer = FForm->AddText("edIncomePayer", line, QStringLiteral("Płatnik / opis:"), 200, 200);
    line->BoxLayout()->addStretch(1);
    // FLoading keeps this quiet while ShowIncome changes the source before the other fields; its
    // callers run UpdateFields afterwards.
    connect(FSource, &QComboBox::currentIndexChanged, this, [this] {
        if (!FLoading)
            UpdateFields();
    });

    TAppGroup* amounts = FForm->AddPanel("pnlIncomeAmounts", parent, ldHorizontal);
    FRevenue = FForm->AddNumber("edIncomeRevenue", amounts, QStringLiteral("Przychód:"), 2, 110);
    FCosts = FForm->AddNumber("edIncomeCosts", amounts, QStringLiteral("Koszty:"), 2, 100);
    FAdvance =
        FForm->AddNumber("edIncomeAdvance", amounts, QStringLiteral("Zaliczka pobrana przez płatnika:"), 2, 100);
    amounts->BoxLayout()->addStretch(1);

    TAppGroup* buttons = FForm->AddPanel("pnlIncomeButtons", parent, ldHorizontal);
    FAddButton = FForm->AddButton("btnIncomeAdd", buttons, QStringLiteral("Dodaj"), aiAdd, [this] { AddIncome(); }, 100);
    FUpdateButton = FForm->AddButton("btnIncomeUpdate", buttons, QStringLiteral("Zmień"), aiEdit,
                                     [this] { UpdateIncome(FocusedIncome()); }, 100);
    FDeleteButton = FForm->AddButton("btnIncomeDelete", buttons, QStringLiteral("Usuń"), aiDelete,
                                     [this] { DeleteIncome(FocusedIncome()); }, 100);
    buttons->BoxLayout()->addStretch(1);
    FSummary = FForm->AddLabel("lblIncomeSummary", parent, QString());
}

// Does not call OnChange, so a host that loads a list must refresh its own controls, as
// ShowOtherIncome does. The list is replaced before the grid is refilled because the focus handler
// reads it.
void TPitIncomeEditor::SetIncomes(const TPitIncomeLineArray& incomes)
{
    FIncomes = incomes;
    RefreshGrid(-1);
    ShowIncome(TPitIncomeLine());
    UpdateFields();
}

void TPitIncomeEditor::SetEditable(bool editable)
{
    FEditable = editable;
    UpdateFields();
}

// The costs field follows the source in the combo, not the focused line, and stays open when no
// source is chosen. Closing it does not clear it; EditedIncome drops the amount.
void TPitIncomeEditor::UpdateFields()
{
    const int source = FSource->currentIndex();
    const bool costs = source < 0 || PitIncomeSourceHasCosts(TPitIncomeSource(source));
    const bool focused = FocusedIncome() >= 0;
    for (QWidget* control : std::initializer_list<QWidget*>{FSource, FPayer, FRevenue, FAdvance, FAddButton})
        FForm->SetControlEnabled(control, FEditable);
    FForm->SetControlEnabled(FCosts, FEditable && costs);
    FForm->SetControlEnabled(FUpdateButton, FEditable && focused);
    FForm->SetControlEnabled(FDeleteButton, FEditable && focused);
}

// Takes the grid row as the index into FIncomes, so the grid must show the lines in list order.
// The upper bound matters while the grid still shows a longer list: after one of three lines is
// deleted, row 2 gives -1 until the refill.
int TPitIncomeEditor::FocusedIncome() const
{
    const int row = GridFocusedRow(FView);
    return row >= 0 && row < FIncomes.size() ? row : -1;
}

TPitIncomeLine TPitIncomeEditor::EditedIncome() const
{
    TPitIncomeLine line;
    const int source = FSource->currentIndex();
    line.Source = source >= 0 ? TPitIncomeSource(source) : pisOther;
    line.Payer = FPayer->text().trimmed();
    line.Revenue = FRevenue->Value();
    // An amount left in the closed field must not count: 250.00 typed as costs before switching to
    // a source without costs gives 0 here.
    line.Costs = PitIncomeSourceHasCosts(line.Source) ? FCosts->Value() : Money();
    line.Advance = FAdvance->Value();
    return line;
}

// True means the line was refused and the problem shown, so callers stop; the list and the typed
// values stay as they were.
bool TPitIncomeEditor::Refused(const TPitIncomeLine& line)
{
    const QString problem = ValidatePitIncomeLine(line, FWhose);
    if (problem.isEmpty())
        return false;
    FForm->SetStatus(problem, true);
    return true;
}

// The format must hold three %s in this order: whose income, the source, what to save.
void TPitIncomeEditor::Report(const char* format, TPitIncomeSource source)
{
    FForm->SetStatus(Format(QString::fromUtf8(format), FWhose, PitIncomeSourceText(source), FSaveHint));
}

bool TPitIncomeEditor::AddIncome()
{
    if (!FEditable)
        return false;
    const TPitIncomeLine line = EditedIncome();
    if (Refused(line))
        return false;
    AddPitIncomeLine(FIncomes, line);
    // The new line is taken to be the last: a count of 3 gives focus 2, which RefreshGrid looks up
    // as number 3.
    RefreshGrid(PitIncomeLineCount(FIncomes) - 1);
    UpdateFields();
    Report("Dodano przychód %s: %s - %s.", line.Source);
    NotifyChange();
    return true;
}

bool TPitIncomeEditor::UpdateIncome(int index)
{
    // The button passes FocusedIncome(), so -1 arrives here when no row is focused and is turned
    // down without a message.
    if (!FEditable || index < 0 || index >= PitIncomeLineCount(FIncomes))
        return false;
    const TPitIncomeLine line = EditedIncome();
    if (Refused(line))
        return false;
    FIncomes[index] = line;
    RefreshGrid(index);
    Report("Zmieniono przychód %s: %s - %s.", line.Source);
    NotifyChange();
    return true;
}

bool TPitIncomeEditor::DeleteIncome(int index)
{
    if (!FEditable || index < 0 || index >= PitIncomeLineCount(FIncomes))
        return false;
    // Read before the deletion, because the message needs the source after the line is gone.
    const TPitIncomeSource source = FIncomes[index].Source;
    DeletePitIncomeLine(FIncomes, index);
    // Without a focused row UpdateFields turns the change and delete buttons off, so a second
    // click cannot remove the line that moved up.
    RefreshGrid(-1);
    UpdateFields();
    Report("Usunięto przychód %s: %s - %s.", source);
    NotifyChange();
    return true;
}

void TPitIncomeEditor::RefreshGrid(int focus)
{
    QList<TPitIncomeGridRow> rows;
    for (int i = 0; i < FIncomes.size(); ++i)
        rows.append({i + 1, FIncomes[i]});
    FColumns.FillList(FView, rows);
    if (focus >= 0)
        GridLocateInteger(FView, focus + 1, FColumns.Number(0));
    else {
        FView->clearSelection();
        // clearSelection leaves the current index in place, so it is reset separately.
        FView->setCurrentIndex(QModelIndex());
    }
    FSummary->setText(Format("Razem: przychód %s zł, koszty %s zł, dochód %s zł (suma dochodów źródeł), zaliczki "
                             "pobrane %s zł.",
                             FormatAmountPl(PitIncomeRevenueTotal(FIncomes)), FormatAmountPl(PitIncomeCostsTotal(FIncomes)),
                             FormatAmountPl(PitIncomeTotal(FIncomes)), FormatAmountPl(PitIncomeAdvanceTotal(FIncomes))));
}

void TPitIncomeEditor::ShowIncome(const TPitIncomeLine& line)
{
    FLoading = true;
    FSource->setCurrentIndex(int(line.Source));
    FPayer->setText(line.Payer);
    FRevenue->SetValue(line.Revenue);
    FCosts->SetValue(line.Costs);
    FAdvance->SetValue(line.Advance);
    FLoading = false;
}

// Runs after the list and grid are up to date, so the host can read Incomes() in its callback. It
// may be unset, as CreateSpouseIncomePage leaves it.
void TPitIncomeEditor::NotifyChange()
{
    if (OnChange)
        OnChange();
}

} // namespace vendaro
