/*
 * Edits one stocktaking sheet in a modal window and supplies the helpers for titles, printing and
 * grid rows that go with it. The constructor copies the sheet into FInventory, builds the editors
 * and the line grid, and LoadInventory fills them; ReadEditors carries the header back, so actions
 * that need current header values call it first. Changes to the lines end in RenderItems, which
 * renumbers, redraws and values the whole grid, while a changed method or index takes the shorter
 * path through ValuesChanged. Both paths keep FShown in step with the cells, and the summary is
 * drawn from it. The caller's sheet changes only in Execute, after at least one successful save.
 */
#include "windows/ledger/InventoryForm.h"

#include "base/Format.h"
#include "base/MulDiv.h"
#include "base/PolishText.h"
#include "ledger/links/InventoryStock.h"
#include "ledger/prints/LedgerPrints.h"
#include "ledger/repository/LedgerRepository.h"
#include "masterdata/owners/OwnerRepository.h"
#include "ui/framework/AppEditors.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppTheme.h"
#include "ui/grid/AppGridGrouping.h"
#include "ui/grid/AppGridTable.h"
#include "ui/print/PrintReport.h"
#include "windows/ledger/InventoryItemForm.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>

#include <algorithm>
#include <utility>

namespace vendaro {

namespace {

const QString kCountHint = QStringLiteral(
    "Data i godzina spisu - termin w pliku JPK_MAG (2), sekcja INW (spis z towarami magazynu); można uzupełnić także "
    "w oknie JPK_MAG, również w zamkniętym miesiącu");

// The combo position of a text must equal its enum value, because LoadInventory and ReadEditors
// cast between the two directly. That holds only while irYearStart is 0 and the reasons up to
// irTaxOffice have no gaps.
QStringList ReasonTexts()
{
    QStringList texts;
    for (int reason = irYearStart; reason <= irTaxOffice; ++reason)
        texts << InventoryReasonText(TInventoryReason(reason));
    return texts;
}

// The bound columns of the line grid that follow the method and the index.
constexpr int kPriceColumn = 5;
// Positions count from 0 in the order BuildLines adds the columns: Lp. is 0, Ilość 4, Cena 5,
// Wartość 6. A column inserted before Cena must move both constants, or ValueLines writes prices
// into the wrong cells.
constexpr int kValueColumn = 6;

// The order must follow the enum values, since the combo index is cast straight to
// TInventoryValuation and back.
QStringList ValuationTexts() { return {InventoryValuationText(ivPurchasePrice), InventoryValuationText(ivAcquisitionPrice)}; }

} // namespace

// The reason decides, not the calendar: a year-opening sheet dated 1 January 2024 gives 31
// December 2023, while the same date with another reason stays 1 January. An invalid date stays
// invalid, so FillFromStock checks the date before it calls this.
QDate InventoryStockDay(const TInventory& inventory)
{
    return inventory.Reason == irYearStart ? inventory.Date.addDays(-1) : inventory.Date;
}

// Takes the sheet as passed, so unsaved changes can be printed too. Owners are read anew for each
// printout and filtered by the sheet's date, not by today; trimming removes the stray space when a
// first or last name is empty.
TPrintDocument InventoryPrint(TLedgerRepository& repository, const TCompany& company, const TInventory& inventory)
{
    QStringList signatories;
    for (const TOwner& owner : repository.Owners().GetOwners(company.Id))
        if (owner.IsActiveOn(inventory.Date))
            signatories << (owner.FirstName + u' ' + owner.LastName).trimmed();
    return InventorySheetPrintDocument(company, inventory, signatories);
}

QString InventoryCompanySubtitle(const TCompany& company)
{
    return Format("%s (NIP %s)", company.ShortName, company.FormattedNip());
}

// `open` must be callable, as the double click runs it unchecked. The view is also the context of
// the connection, so the handler goes away together with the view.
void PrepareInventoryGrid(TAppGridView* view, const QString& emptyText, std::function<void()> open)
{
    if (TAppGridTable* table = TAppGridTable::Ensure(view)) {
        table->SetEmptyText(emptyText);
        table->SetColumnAutoWidth(true);
    }
    view->setSelectionMode(QAbstractItemView::SingleSelection);
    view->setSelectionBehavior(QAbstractItemView::SelectRows);
    view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    QObject::connect(view, &QAbstractItemView::doubleClicked, view, [open = std::move(open)] { open(); });
}

// A negative index clears the current row, which lets callers pass on the -1 of SelectedItem
// without a check. If the view has no table yet, a request for a row does nothing.
void FocusInventoryRow(TAppGridView* view, int index)
{
    if (index >= 0) {
        if (TAppGridTable* table = TAppGridTable::Find(view))
            table->FocusRecord(index);
    } else {
        view->setCurrentIndex(QModelIndex());
    }
}

// The order of the steps matters: FInventory is set before BuildLines, which asks about stock for
// its company, and both Build methods run before LoadInventory, which writes to their widgets. The
// repository is only pointed to, so it must outlive the window.
TfrmInventory::TfrmInventory(QWidget* owner, TLedgerRepository* repository, const TInventory& inventory,
                             const TCompany& company, const QString& login, bool canEdit)
    : TAppCodeForm(owner, QStringLiteral("Nowy spis z natury"))
{
    if (!repository)
        throw EArgumentNilError(QStringLiteral("Okno spisu wymaga księgi przychodów i rozchodów."));
    FRepository = repository;
    FInventory = inventory;
    FCompany = company;
    FLogin = login;
    FCanEdit = canEdit;
    setObjectName(QStringLiteral("frmInventory"));
    setWindowTitle(QStringLiteral("Spis z natury"));
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    resize(1100, 760);
    SetDesignMinimumWidth(this, 980);
    SetDesignMinimumHeight(this, 600);
    // The header is read first so that the line editor works with the method and index typed at
    // this moment, not those of the last redraw. The three hooks are public members and can be
    // replaced after construction.
    FItemEditor = [this](TInventoryItem& item) {
        ReadEditors();
        return TfrmInventoryItem::Execute(item, FInventory.Valuation, FInventory.IncidentalIndex);
    };
    FPrintProc = [this](const TPrintDocument& document) { TPrintReport::ShowDocument(document, this); };
    FConfirmFunc = [](const QString& question, const QString& yesCaption) {
        return AskConfirmation(question, QStringLiteral("Spis z natury"), false, yesCaption);
    };

    BuildHeader();
    BuildLines();
    FSaveButton = AddFooterButton("btnSave", QStringLiteral("Zapisz"), aiSave, [this] { Save(); });
    AddFooterButton("btnPrint", QStringLiteral("Drukuj"), aiPrint, [this] { PrintInventory(); });
    AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrClose);
    // Without the right to edit, the lines and header can still be changed in memory, but Save
    // refuses as well, so nothing is stored.
    SetControlEnabled(FSaveButton, FCanEdit);
    LoadInventory();
    ShowTitle();
    SetStatus(QString());
    ApplyWindowScale(this);
}

void TfrmInventory::BuildHeader()
{
    TAppGroup* group = AddGroup("grpInventory", Body(), QStringLiteral("Spis"));
    TAppGroup* dates = AddPanel("pnlDates", group, ldHorizontal);
    FDate = AddDate("deDate", dates, QStringLiteral("Na dzień:"));
    FReason = AddCombo("cbReason", dates, QStringLiteral("Przyczyna:"), ReasonTexts(), 330);
    FValuationDate = AddDate("deValuationDate", dates, QStringLiteral("Data wyceny:"));
    dates->BoxLayout()->addStretch(1);

    TAppGroup* valuation = AddPanel("pnlValuation", group, ldHorizontal);
    FValuation = AddCombo("cbValuation", valuation, QStringLiteral("Wycena towarów i materiałów:"), ValuationTexts(), 400);
    FIndex = AddNumber("edIndex", valuation, QStringLiteral("Wskaźnik kosztów ubocznych (%):"), 4, 100);
    QPushButton* compute =
        AddButton("btnComputeIndex", valuation, QStringLiteral("Wylicz z KPiR"), aiRefresh, [this] { ComputeIndex(); });
    compute->setAutoDefault(false);
    valuation->BoxLayout()->addStretch(1);

    TAppGroup* reductions = AddPanel("pnlReductions", group, ldHorizontal);
    FReduction22p = AddNumber("edReduction22p", reductions, QStringLiteral("Zmniejszenie z art. 22p:"), 2, 120);
    FReductionUnpaid = AddNumber("edReductionUnpaid", reductions,
                                 QStringLiteral("Niezapłacone koszty (art. 22 ust. 4a/4b):"), 2, 120);
    reductions->BoxLayout()->addStretch(1);

    TAppGroup* count = AddPanel("pnlCount", group, ldHorizontal);
    FCompiledBy = AddText("edCompiledBy", count, QStringLiteral("Spis sporządzili:"), 200, 300);
    FCountStart = AddDateTime("dtCountStart", count, QStringLiteral("Początek spisu:"));
    FCountEnd = AddDateTime("dtCountEnd", count, QStringLiteral("Koniec spisu:"));
    for (TAppDateTimeEdit* edit : {FCountStart, FCountEnd})
        edit->setToolTip(kCountHint);
    count->BoxLayout()->addStretch(1);
    FNotes = AddText("edNotes", group, QStringLiteral("Uwagi:"), 500);

    // Only these four editors affect the prices, values or summary; the other fields wait until
    // ReadEditors collects them. The signals are connected after the combos have their texts,
    // because the handler needs the grid, which BuildLines creates later.
    connect(FValuation, &QComboBox::currentIndexChanged, this, [this] { ValuesChanged(); });
    for (TAppNumberEdit* edit : {FIndex, FReduction22p, FReductionUnpaid})
        connect(edit, &TAppNumberEdit::ValueChanged, this, [this] { ValuesChanged(); });
}

void TfrmInventory::BuildLines()
{
    TAppGroup* lines = AddGroup("grpItems", Body(), QStringLiteral("Pozycje spisu"));
    Body()->SetControlStretch(lines, 1);
    TAppGroup* tools = AddPanel("pnlItemTools", lines, ldHorizontal);
    QList<QPushButton*> buttons{
        AddButton("btnAddItem", tools, QStringLiteral("Dodaj pozycję"), aiAdd, [this] { AddItem(); }),
        AddButton("btnEditItem", tools, QStringLiteral("Edytuj"), aiEdit, [this] { EditItem(SelectedItem()); }),
        AddButton("btnDeleteItem", tools, QStringLiteral("Usuń"), aiDelete, [this] { DeleteItem(SelectedItem()); }),
    };
    // The stock buttons follow the link as it is now: a window built while
    // it is empty, or for a company without stock, offers neither.
    const TInventoryStockSource source = InventoryStockSource();
    // An unset Available counts as yes. Reconciling is offered only where filling is, and only
    // when both its preview and its execution are provided.
    if (source.Items && (!source.Available || source.Available(FInventory.CompanyId))) {
        FStockButton = AddButton("btnStock", tools, QStringLiteral("Pozycje ze stanu magazynu"), aiDownload,
                                 [this] { FillFromStock(); });
        buttons << FStockButton;
        if (source.Preview && source.Reconcile) {
            FReconcileButton = AddButton("btnReconcile", tools, QStringLiteral("Rozlicz z magazynem"), aiVerify,
                                         [this] { ReconcileStock(); });
            buttons << FReconcileButton;
        }
    }
    for (QPushButton* button : buttons)
        button->setAutoDefault(false);
    // Either pointer is still null when its button was not offered above.
    for (QPushButton* button : {FStockButton, FReconcileButton})
        if (button)
            SetControlEnabled(button, FCanEdit);
    tools->BoxLayout()->addStretch(1);

    FView = AddGrid("grdItems", lines, 300);
    lines->SetControlStretch(FView, 1);
    using I = TInventoryItem;
    FColumns.Add(QStringLiteral("Lp."), &I::No, 45);
    FColumns.Add(QStringLiteral("Określenie"), &I::Name, 280);
    FColumns.Add(QStringLiteral("Rodzaj"), gvtString, 150, [](const I& i) { return InventoryItemKindText(i.Kind); });
    FColumns.Add(QStringLiteral("J.m."), &I::UnitName, 55);
    FColumns.Add(QStringLiteral("Ilość"), &I::Quantity, gvtCurrency, 95).Format = QStringLiteral(",0.####");
    // The lambda reads FInventory each time it is called, so a refill shows the current method and
    // index without rebuilding the columns. A foreign line yields an empty value, which leaves the
    // cell blank instead of showing 0.00.
    FColumns.Add(QStringLiteral("Cena"), gvtCurrency, 95, [this](const I& i) {
        return i.Foreign ? QVariant() : GridCellValue(i.ValuationPrice(FInventory.Valuation, FInventory.IncidentalIndex));
    }).Format = QStringLiteral(",0.00");
    FColumns.Add(QStringLiteral("Wartość"), gvtCurrency, 110, [this](const I& i) {
        return i.Foreign ? QVariant() : GridCellValue(i.Value(FInventory.Valuation, FInventory.IncidentalIndex));
    }).Format = QStringLiteral(",0.00");
    FColumns.Add(QStringLiteral("Uwagi"), gvtString, 220, [](const I& i) {
        return i.Foreign ? QStringLiteral("obcy: ") + i.ForeignOwner : i.Notes;
    });
    FColumns.CreateColumns(FView);
    PrepareInventoryGrid(FView, QStringLiteral("Spis nie ma pozycji - dodaj pozycję albo wczytaj stan magazynu."),
                         [this] { EditItem(SelectedItem()); });
    FSummary = AddLabel("lblSummary", lines, QString(), true);
    FSummary->setWordWrap(true);
}

// Copies the held sheet into the editors and then redraws the lines. Besides the first load it
// runs after Save, so the window shows what the repository handed back.
void TfrmInventory::LoadInventory()
{
    {
        // Without this flag, setting the method would fire ValuesChanged, whose ReadEditors would
        // overwrite FInventory.IncidentalIndex and the reductions with the old contents of editors
        // not filled yet. The flag falls back at the end of the block, also on an exception.
        const QScopedValueRollback<bool> loading(FLoading, true);
        FDate->SetDate(FInventory.Date);
        FReason->setCurrentIndex(int(FInventory.Reason));
        FValuationDate->SetDate(FInventory.ValuationDate);
        FValuation->setCurrentIndex(int(FInventory.Valuation));
        FIndex->SetValue(FInventory.IncidentalIndex);
        FReduction22p->SetValue(FInventory.Reduction22p);
        FReductionUnpaid->SetValue(FInventory.ReductionUnpaid);
        FCompiledBy->setText(FInventory.CompiledBy);
        FCountStart->SetValue(FInventory.CountStart);
        FCountEnd->SetValue(FInventory.CountEnd);
        FNotes->setText(FInventory.Notes);
    }
    RenderItems(SelectedItem());
}

// Covers the header only; Items, Id and CompanyId stay as they are. Nothing is validated here, so
// the date may come back invalid and users of it check for themselves. A combo without a selection
// (-1) falls back to the first choice instead of being cast to an enum value that does not exist.
void TfrmInventory::ReadEditors()
{
    FInventory.Date = FDate->Date();
    FInventory.Reason = FReason->currentIndex() >= 0 ? TInventoryReason(FReason->currentIndex()) : irYearStart;
    FInventory.ValuationDate = FValuationDate->Date();
    FInventory.Valuation = FValuation->currentIndex() >= 0 ? TInventoryValuation(FValuation->currentIndex())
                                                           : ivPurchasePrice;
    FInventory.IncidentalIndex = FIndex->Value();
    FInventory.Reduction22p = FReduction22p->Value();
    FInventory.ReductionUnpaid = FReductionUnpaid->Value();
    FInventory.CompiledBy = FCompiledBy->text();
    FInventory.Notes = FNotes->text();
    FInventory.CountStart = FCountStart->Value();
    FInventory.CountEnd = FCountEnd->Value();
}

TInventory TfrmInventory::Inventory()
{
    ReadEditors();
    return FInventory;
}

void TfrmInventory::ShowTitle()
{
    // An Id of 0 marks a sheet not stored yet, which is why Save calls this again once the sheet
    // has been stored.
    SetTitle(FInventory.Id == 0 ? QStringLiteral("Nowy spis z natury") : FInventory.Caption(false),
             InventoryCompanySubtitle(FCompany));
}

// The header is read first because the price columns use its method and index, and renumbering
// comes before the fill because Lp. shows the stored number. ValueLines gets no table, as FillList
// has just written the cells and only FShown needs rebuilding. The summary comes last since it
// uses the total found there.
void TfrmInventory::RenderItems(int focus)
{
    ReadEditors();
    FInventory.Renumber();
    FColumns.FillList(FView, FInventory.Items);
    ValueLines(nullptr);
    FocusItem(focus);
    ShowSummary();
}

void TfrmInventory::ValuesChanged()
{
    if (FLoading)
        return;
    // The lines stay as they are: only the prices and values that the method
    // or the index changed are written again (a sheet of thousands of lines
    // follows a typed index at once), and the focus stays where it was. The
    // reductions change the summary alone.
    ReadEditors();
    TAppGridTable* table = TAppGridTable::Find(FView);
    // Single cells may be rewritten only when the grid, FShown and the sheet agree on the number
    // of lines. Otherwise an index would point at another line, so everything is drawn afresh.
    if (!table || !FShown.Valid || table->RecordCount() != FInventory.ItemCount()
        || FShown.Lines.size() != size_t(FInventory.ItemCount())) {
        RenderItems(SelectedItem());
        return;
    }
    if (FShown.Valuation != FInventory.Valuation || FShown.Index != FInventory.IncidentalIndex)
        table->UpdateColumnValues({FColumns.Number(kPriceColumn), FColumns.Number(kValueColumn)},
                                  [this, table] { ValueLines(table); });
    ShowSummary();
}

// Runs through the lines once, replacing each entry of FShown and adding up the total. The old
// entry is compared before it is overwritten, which is how unchanged cells are recognised.
void TfrmInventory::ValueLines(TAppGridTable* table)
{
    // Reading through a const reference keeps QList from detaching, which would copy all lines if
    // the list is shared at that time.
    const QList<TInventoryItem>& items = std::as_const(FInventory.Items);
    const size_t count = size_t(items.size());
    // With a table, FShown is what its cells show now.
    Q_ASSERT(!table || (FShown.Valid && FShown.Lines.size() == count));
    // Resizing keeps the entries already there, so the comparison below still sees the former
    // prices; added entries start out with default amounts.
    FShown.Lines.resize(count);
    const int priceColumn = FColumns.Number(kPriceColumn);
    const int valueColumn = FColumns.Number(kValueColumn);
    const TInventoryValuation valuation = FInventory.Valuation;
    const Money index = FInventory.IncidentalIndex;
    const Money one = Money::FromInt(1);
    Money total;
    for (size_t i = 0; i < count; ++i) {
        const TInventoryItem& item = items[qsizetype(i)];
        TShownValues::TLine& shown = FShown.Lines[i];
        // Foreign lines show no price nor value and count for nothing.
        if (item.Foreign) {
            // The entry is reset rather than skipped, so no amount from an earlier line at this
            // position remains.
            shown = {};
            continue;
        }
        const Money price = item.ValuationPrice(valuation, index);
        // As TInventoryItem::Value: the exact product of the quantity and this
        // price, rounded once (the price is not valued a second time).
        const Money value = MulDivToGrosz(item.Quantity, price, one);
        total += value;
        if (table && shown.Price != price)
            table->SetValue(int(i), priceColumn, GridCellValue(price));
        if (table && shown.Value != value)
            table->SetValue(int(i), valueColumn, GridCellValue(value));
        shown = {price, value};
    }
    FShown.Total = total;
    FShown.Valuation = valuation;
    FShown.Index = index;
    FShown.Valid = true;
    // Debug builds check that this shortcut agrees with the sheet's own sum; a change to the
    // valuation in TInventoryItem has to be repeated in the loop above.
    Q_ASSERT(FShown.Total == FInventory.ItemsValue());
}

void TfrmInventory::ShowSummary()
{
    // The sheet's value as the lines were last valued; for the book, less
    // the reductions and never below zero (as TInventory::NetValue).
    const Money value = FShown.Valid ? FShown.Total : FInventory.ItemsValue();
    // With a value of 1000 and reductions of 200 and 50 the book gets 750; with reductions of 1200
    // in all it gets 0.
    const Money net = std::max(Money(), value - (FInventory.Reduction22p + FInventory.ReductionUnpaid));
    Q_ASSERT(net == FInventory.NetValue());
    FSummary->setText(Format("Pozycji: %d. Wartość spisu %s zł, do księgi %s zł. %s", FInventory.ItemCount(),
                             FormatAmountPl(value), FormatAmountPl(net), FInventory.ClosingText()));
}

void TfrmInventory::FocusItem(int index)
{
    FocusInventoryRow(FView, std::min(index, FInventory.ItemCount() - 1));
}

// Answers -1 when no row is focused or the grid's row lies outside the sheet. EditItem and
// DeleteItem ignore -1, so their buttons need no check.
int TfrmInventory::SelectedItem() const
{
    const int index = GridFocusedRecordIndex(FView);
    return index >= 0 && index < FInventory.ItemCount() ? index : -1;
}

QString TfrmInventory::CellText(int line, int column) const
{
    const TAppGridTable* table = TAppGridTable::Find(FView);
    return table ? table->DisplayText(line, FColumns.Number(column)) : QString();
}

// A new line starts with the kind and unit of the last one, as neighbouring lines often share
// them. It joins the sheet only when the editor confirms; its number comes from the Renumber in
// RenderItems.
bool TfrmInventory::AddItem()
{
    TInventoryItem item;
    if (!FInventory.Items.isEmpty()) {
        item.Kind = FInventory.Items.last().Kind;
        item.UnitName = FInventory.Items.last().UnitName;
    }
    if (!FItemEditor || !FItemEditor(item))
        return false;
    FInventory.AppendItem(item);
    RenderItems(FInventory.ItemCount() - 1);
    return true;
}

bool TfrmInventory::EditItem(int index)
{
    if (index < 0 || index >= FInventory.ItemCount() || !FItemEditor)
        return false;
    // The editor works on a copy, so cancelling leaves the line as it was even if the editor has
    // already changed some fields.
    TInventoryItem copy = FInventory.Items[index];
    if (!FItemEditor(copy))
        return false;
    FInventory.Items[index] = copy;
    RenderItems(index);
    return true;
}

void TfrmInventory::DeleteItem(int index)
{
    if (index < 0 || index >= FInventory.ItemCount())
        return;
    FInventory.RemoveItemAt(index);
    RenderItems(index);
}

// Stores a copy and takes it over only on success, so a refused save leaves the held sheet and the
// typed values in place. Only ledger and company errors become a status text; other exceptions
// pass to the caller. ReconcileStock relies on FInventory being the stored sheet when this returns
// true.
bool TfrmInventory::Save()
{
    if (!FCanEdit) {
        SetStatus(QStringLiteral("Brak prawa zmian - spisu nie można zapisać."), true);
        return false;
    }
    TInventory copy = Inventory();
    try {
        FRepository->SaveInventory(copy, FLogin);
    } catch (const ELedgerError& error) {
        SetStatus(error.Message(), true);
        return false;
    } catch (const ECompanyError& error) {
        SetStatus(error.Message(), true);
        return false;
    }
    FInventory = copy;
    // Stays set for the life of the window, so a later failed save does not hide from Execute that
    // the caller's copy is out of date.
    FWasSaved = true;
    LoadInventory();
    ShowTitle();
    QString status = Format("Zapisano spis z natury (wartość do księgi %s zł).", FormatAmountPl(FInventory.NetValue()));
    // Warnings do not undo or prevent the save; they are added to the message, which is then shown
    // as an alert although the method returns true.
    const QStringList warnings = InventoryWarnings(FInventory);
    if (!warnings.isEmpty())
        status += QStringLiteral(" Uwaga: ") + warnings.join(u' ');
    SetStatus(status, !warnings.isEmpty());
    return true;
}

// Prints the sheet as it stands in the editors, saved or not, and does not need the right to edit.
void TfrmInventory::PrintInventory()
{
    if (FPrintProc)
        FPrintProc(InventoryPrint(*FRepository, FCompany, Inventory()));
}

// The answer depends on whether a save took place, not on which button closed the window, so
// closing after a save still returns true.
bool TfrmInventory::Execute(TLedgerRepository* repository, TInventory& inventory, const TCompany& company,
                            const QString& login, bool canEdit)
{
    InitializeAppTheme();
    TfrmInventory form(nullptr, repository, inventory, company, login, canEdit);
    RunModal(form);
    if (!form.WasSaved())
        return false;
    inventory = form.Inventory();
    return true;
}

} // namespace vendaro
