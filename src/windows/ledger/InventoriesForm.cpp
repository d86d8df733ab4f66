/*
 * Lists the stock-taking sheets of one company and opens, adds, deletes and prints them. Editing,
 * printing and the delete question go through the replaceable functions FEditor, FPrintProc and
 * FConfirmFunc, which the constructor fills with the real windows. After a change LoadInventories
 * reads the list again and finds the row to focus by id. FItems follows the order of the grid, so
 * an index is good until the next load.
 */
#include "windows/ledger/InventoriesForm.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "ledger/links/InventoryStock.h"
#include "ledger/repository/LedgerRepository.h"
#include "masterdata/owners/OwnerRepository.h"
#include "platform/db/DbTransaction.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppTheme.h"
#include "ui/grid/AppGridGrouping.h"
#include "ui/grid/AppGridTable.h"
#include "ui/print/PrintReport.h"

#include <QApplication>
#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>

namespace vendaro {

namespace {

const QString kTitle = QStringLiteral("Spisy z natury");

} // namespace

// A valid today replaces the clock, which makes the reason and date proposed by AddInventory
// repeatable. The columns have to be created before LoadInventories fills the grid at the end.
TfrmInventories::TfrmInventories(QWidget* owner, TLedgerRepository* repository, const TCompany& company,
                                 const QString& login, bool canEdit, bool canDelete, const QDate& today)
    : TAppCodeForm(owner, kTitle)
{
    if (!repository)
        throw EArgumentNilError(QStringLiteral("Okno spisów wymaga księgi przychodów i rozchodów."));
    FRepository = repository;
    FCompany = company;
    FLogin = login;
    FCanEdit = canEdit;
    FCanDelete = canDelete;
    FToday = today.isValid() ? today : Clock::Today();
    setObjectName(QStringLiteral("frmInventories"));
    setWindowTitle(kTitle);
    // Setting the flags in full leaves out the minimize button, while maximize and close stay.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    resize(900, 520);
    SetDesignMinimumWidth(this, 760);
    SetDesignMinimumHeight(this, 380);
    // The editor works on the caller's sheet by reference and receives the edit right, which is
    // why the edit button needs no check of its own.
    FEditor = [this](TInventory& inventory) {
        return TfrmInventory::Execute(FRepository, inventory, FCompany, FLogin, FCanEdit);
    };
    FPrintProc = [this](const TPrintDocument& document) { TPrintReport::ShowDocument(document, this); };
    FConfirmFunc = [](const QString& question, const QString& yesCaption) {
        return AskConfirmation(question, kTitle, false, yesCaption);
    };

    TAppGroup* tools = AddPanel("pnlTools", Body(), ldHorizontal);
    FAddButton = TAppCodeForm::AddButton("btnAdd", tools, QStringLiteral("Dodaj spis"), aiAdd, [this] { AddInventory(); });
    QPushButton* edit = TAppCodeForm::AddButton("btnEdit", tools, QStringLiteral("Edytuj"), aiEdit,
                                                [this] { EditInventory(SelectedIndex()); });
    FDeleteButton = TAppCodeForm::AddButton("btnDelete", tools, QStringLiteral("Usuń"), aiDelete, [this] { DeleteClick(); });
    QPushButton* print = TAppCodeForm::AddButton("btnPrint", tools, QStringLiteral("Drukuj arkusz"), aiPrint,
                                                 [this] { PrintInventory(SelectedIndex()); });
    for (QPushButton* button : {FAddButton, edit, FDeleteButton, print})
        button->setAutoDefault(false);
    tools->BoxLayout()->addStretch(1);
    // The two rights are independent here: a user may delete without being able to add. Edit and
    // print stay enabled for everyone who can open the window.
    SetControlEnabled(FAddButton, FCanEdit);
    SetControlEnabled(FDeleteButton, FCanDelete);

    FView = AddGrid("grdInventories", Body(), 280);
    Body()->SetControlStretch(FView, 1);
    using S = TInventory;
    FColumns.Add(QStringLiteral("Id"), &S::Id, 0).Hidden = true;
    FColumns.Add(QStringLiteral("Na dzień"), &S::Date, 90);
    FColumns.Add(QStringLiteral("Przyczyna"), gvtString, 260, [](const S& s) { return InventoryReasonText(s.Reason); });
    FColumns.Add(QStringLiteral("Pozycji"), gvtInteger, 70, [](const S& s) { return s.ItemCount(); });
    FColumns.Add(QStringLiteral("Wartość do księgi"), gvtCurrency, 130, [](const S& s) {
        return GridCellValue(s.NetValue());
    }).Format = QStringLiteral(",0.00");
    FColumns.Add(QStringLiteral("Sporządzili"), &S::CompiledBy, 220);
    FColumns.CreateColumns(FView);
    PrepareInventoryGrid(FView, QStringLiteral("Brak spisów z natury - dodaj spis przyciskiem Dodaj spis."),
                         [this] { EditInventory(SelectedIndex()); });

    QLabel* hint = AddLabel("lblHint", Body(),
                            QStringLiteral("Spis sporządza się na 1 stycznia (albo 31 grudnia), na koniec roku, przy "
                                           "rozpoczęciu działalności, zmianie wspólnika lub proporcji udziałów, utracie "
                                           "prawa do ryczałtu i likwidacji (§ 20 rozporządzenia). Wartość spisu trafia "
                                           "do KPiR."),
                            true);
    hint->setWordWrap(true);
    AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrClose);
    SetTitle(kTitle, InventoryCompanySubtitle(FCompany));
    SetStatus(QString());
    LoadInventories(0);
    ApplyWindowScale(this);
}

void TfrmInventories::Execute(TLedgerRepository* repository, const TCompany& company, const QString& login,
                              bool canEdit, bool canDelete)
{
    InitializeAppTheme();
    TfrmInventories form(nullptr, repository, company, login, canEdit, canDelete);
    RunModal(form);
}

// Gives -1 when no record is focused or its number lies outside FItems.
int TfrmInventories::SelectedIndex() const
{
    const int index = GridFocusedRecordIndex(FView);
    return index >= 0 && index < FItems.size() ? index : -1;
}

// A selectId of 0 means to stay on the sheet focused now. Its id must be read before FItems is
// replaced, because the grid's index refers to the old list. An id that is gone falls back to the
// first row: after a deletion the focused sheet is no longer found, so row 0 gets the focus. An
// empty list passes -1.
void TfrmInventories::LoadInventories(int selectId)
{
    if (selectId == 0) {
        const int selected = SelectedIndex();
        selectId = selected >= 0 ? FItems[selected].Id : 0;
    }
    FItems = FRepository->GetInventories(FCompany.Id);
    FColumns.FillList(FView, FItems);
    int index = selectId != 0 ? IndexOfInventory(FItems, selectId) : -1;
    if (index < 0 && !FItems.isEmpty())
        index = 0;
    FocusInventoryRow(FView, index);
}

// Proposes a reason and a date from today's date and the number of owners, then leaves the sheet
// to the editor. Returns true when the editor saved it; after a cancel the focus stays on the
// former row.
bool TfrmInventories::AddInventory()
{
    if (!FCanEdit)
        return false;
    int partners = 0;
    // Counts the owners active today; more than one makes a share change the likelier reason
    // outside the turn of the year.
    for (const TOwner& owner : FRepository->Owners().GetOwners(FCompany.Id))
        if (owner.IsActiveOn(FToday))
            ++partners;
    const int month = FToday.month();
    // December and January propose the year-end sheet whatever the number of owners. In June two
    // active owners give irShareChange and one gives irMonthly.
    const TInventoryReason reason = month == 12 || month == 1 ? irYearEnd : partners > 1 ? irShareChange : irMonthly;
    // A year-end sheet is dated 31 December of the year being closed: 10 January 2025 gives 31
    // December 2024, and 5 December 2025 gives 31 December 2025. Other reasons take today.
    const QDate date = reason == irYearEnd ? QDate(month == 1 ? FToday.year() - 1 : FToday.year(), 12, 31) : FToday;
    TInventory inventory;
    inventory.InitNew(FCompany.Id, date, reason);
    const bool saved = FEditor && FEditor(inventory);
    // The id is read after the editor has run, since it works on this very object.
    LoadInventories(saved ? inventory.Id : 0);
    if (saved)
        SetStatus(QStringLiteral("Zapisano ") + inventory.Caption(false) + u'.');
    return saved;
}

bool TfrmInventories::EditInventory(int index)
{
    if (index < 0 || index >= FItems.size() || !FEditor)
        return false;
    // The editor gets a copy, so an abandoned edit leaves the list untouched. The reload runs in
    // both cases and returns the focus to the same sheet.
    TInventory copy = FItems[index];
    const int id = copy.Id;
    const bool saved = FEditor(copy);
    LoadInventories(id);
    return saved;
}

// Asks before deleting. An empty FConfirmFunc counts as a refusal.
void TfrmInventories::DeleteClick()
{
    const int index = SelectedIndex();
    if (index < 0)
        return;
    const QString question = Format("Usunąć %s razem z zapisem w KPiR (i rozliczeniem z magazynem, jeśli było)?",
                                    FItems[index].Caption(false));
    if (FConfirmFunc && FConfirmFunc(question, QStringLiteral("Usuń")))
        DeleteInventory(index);
}

// Refuses without the delete right or with an index outside the list. A failure leaves the list as
// it is and shows the reason in the status.
bool TfrmInventories::DeleteInventory(int index)
{
    if (!FCanDelete || index < 0 || index >= FItems.size())
        return false;
    // A copy, because the status names the sheet after LoadInventories has replaced FItems.
    const TInventory sheet = FItems[index];
    const TInventoryStockSource source = InventoryStockSource();
    try {
        // The warehouse documents and the sheet go together or stay together:
        // a closed month refusing the sheet keeps its reconciliation too.
        RunInTransaction(FRepository->Connection(), [&] {
            // Remove may be empty, and then the sheet alone is deleted.
            if (source.Remove)
                source.Remove(sheet.CompanyId, sheet.Id);
            FRepository->DeleteInventory(sheet.Id);
        });
    } catch (const ELedgerError& error) {
        SetStatus(error.Message(), true);
        return false;
    } catch (const ECompanyError& error) {
        SetStatus(error.Message(), true);
        return false;
    } catch (const std::exception& error) {
        SetStatus(QStringLiteral("Nie usunięto spisu - rozliczenie z magazynem: ") + ExceptionText(error), true);
        return false;
    }
    LoadInventories(0);
    SetStatus(QStringLiteral("Usunięto ") + sheet.Caption(false) + u'.');
    return true;
}

// Prints the sheet as it stands in the loaded list. It needs no right, and an index outside the
// list asks the user to select a sheet.
void TfrmInventories::PrintInventory(int index)
{
    if (index < 0 || index >= FItems.size()) {
        SetStatus(QStringLiteral("Zaznacz spis na liście."), true);
        return;
    }
    if (FPrintProc)
        FPrintProc(InventoryPrint(*FRepository, FCompany, FItems[index]));
}

} // namespace vendaro
