/*
 * Shows the purchase invoices of a company in a filtered grid and runs the user's actions on them:
 * create, open, delete, approve, revert, reject, restore and link suppliers. The constructor
 * builds the controls, then Initialize supplies the repository, the company and the rights and
 * starts the first load. Rows travel from the repository through FItems into the grid, and the
 * actions map selected grid records back to ids through FItems, so the list and the grid have to
 * stay in step. Actions that change data reload the list first and then write their outcome to the
 * status line. Optional callbacks can take the place of the editor, the confirmation and the
 * reason prompt.
 */
#include "windows/purchases/PurchasesForm.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "ksef/inbox/KsefInboxContractors.h"
#include "ui/framework/AppDialog.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/GridBinding.h"

#include <QCheckBox>
#include <QComboBox>
#include <QInputDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

namespace vendaro {

namespace {

const QString kTitle = QStringLiteral("Dokumenty zakupu");

// The order must match the order of the columns.Add calls in the constructor, because FillGrid
// searches the grid by colId.
enum { colId, colIssue, colNumber, colSupplier, colTaxId, colNet, colVat, colGross, colCurrency, colPaid, colState,
       colKsef };

// Gives the position of the first item with this id, or -1 when the list does not hold it.
int IndexOfItem(const TPurchaseListItems& items, int id)
{
    for (int i = 0; i < items.size(); ++i)
        if (items[i].Id == id)
            return i;
    return -1;
}

} // namespace

// Only builds and connects the controls; nothing is read until Initialize has set the repository.
TfrmPurchases::TfrmPurchases(QWidget* owner) : TAppCodeForm(owner, kTitle)
{
    resize(1100, 640);
    TAppGroup* filter = AddGroup("grpFilter", Body(), QStringLiteral("Filtr"), ldHorizontal);
    edFrom = AddDate("edDateFrom", filter, QStringLiteral("Wystawione od:"));
    edTo = AddDate("edDateTo", filter, QStringLiteral("do:"));
    edText = AddText("edText", filter, QStringLiteral("Szukaj:"), 100, 200);
    edText->setToolTip(QStringLiteral("Numer, nazwa albo NIP dostawcy"));
    // The position in this list becomes StateCode in Filter(): 0 for "wszystkie", 1 for "do
    // sprawdzenia", 2 for "zatwierdzone". Reordering the captions would change what gets filtered.
    cbState = AddCombo("cbState", filter, QStringLiteral("Stan:"),
                       {QStringLiteral("wszystkie"), QStringLiteral("do sprawdzenia"), QStringLiteral("zatwierdzone")},
                       140);
    chkRejected = AddCheck("chkRejected", filter, QStringLiteral("także odrzucone"));
    TAppCodeForm::AddButton("btnRefresh", filter, QStringLiteral("Odśwież"), aiRefresh, [this] { LoadItems(); });

    TAppGroup* actions = AddPanel("pnlActions", Body(), ldHorizontal);
    btnNew = TAppCodeForm::AddButton("btnNew", actions, QStringLiteral("Nowy"), aiAdd, [this] { NewInvoice(); });
    btnEdit = TAppCodeForm::AddButton("btnEdit", actions, QStringLiteral("Otwórz"), aiEdit, [this] { EditFocused(); });
    btnDelete = TAppCodeForm::AddButton("btnDelete", actions, QStringLiteral("Usuń"), aiDelete, [this] { DeleteSelected(); });
    btnApprove = TAppCodeForm::AddButton("btnApprove", actions, QStringLiteral("Zatwierdź"), aiSave,
                                         [this] { ApproveSelected(); });
    btnRevert = TAppCodeForm::AddButton("btnRevert", actions, QStringLiteral("Cofnij zatwierdzenie"), aiCancel,
                                        [this] { RevertSelected(); });
    btnReject = TAppCodeForm::AddButton("btnReject", actions, QStringLiteral("Odrzuć"), aiDelete,
                                        [this] { RejectSelected(); });
    btnReject->setToolTip(QStringLiteral("Odrzucona faktura (np. wydatek prywatny) - poza listą, ewidencją VAT i KPiR"));
    btnRestore = TAppCodeForm::AddButton("btnRestore", actions, QStringLiteral("Przywróć"), aiRefresh,
                                         [this] { RestoreSelected(); });

    btnSuppliers = TAppCodeForm::AddButton("btnSuppliers", actions, QStringLiteral("Dostawcy do kartoteki"), aiContractor,
                                           [this] { LinkSuppliers(); });
    btnSuppliers->setToolTip(QStringLiteral("Dostawcy faktur zakupu spoza kartoteki - powiązanie z kontrahentami "
                                            "kartoteki, a brakujący dodani do kartoteki"));
    // Stays hidden until SetContractorRepository provides a contractor repository to link against.
    SetControlVisible(btnSuppliers, false);

    TAppGroup* list = AddGroup("grpList", Body(), QStringLiteral("Faktury (Ctrl / Shift - zaznaczanie wielu)"));
    FView = AddGrid("grdPurchases", list, 380);
    GridPrepareView(FView);
    // Several rows can be selected at once, which is why the actions work on a list of ids from
    // SelectedIds.
    FView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    using TItem = TPurchaseListItem;
    // Kept as a member because FillGrid uses the same binding again at each load.
    FColumns = std::make_unique<TGridBinding<TItem>>();
    TGridBinding<TItem>& columns = *FColumns;
    // Hidden from the user, but needed to find a row by its id after a reload.
    columns.Add(QStringLiteral("Id"), &TItem::Id, 0).Hidden = true;
    columns.Add(QStringLiteral("Wystawiona"), &TItem::IssueDate, 85);
    columns.Add(QStringLiteral("Numer"), &TItem::Number, 150);
    columns.Add(QStringLiteral("Dostawca"), &TItem::SupplierName, 240);
    columns.Add(QStringLiteral("NIP"), &TItem::SupplierTaxId, 100);
    const QString amount = QStringLiteral(",0.00");
    columns.Add(QStringLiteral("Netto"), &TItem::TotalNet, 95).Format = amount;
    columns.Add(QStringLiteral("VAT"), &TItem::TotalVat, 95).Format = amount;
    columns.Add(QStringLiteral("Brutto"), &TItem::TotalGross, 95).Format = amount;
    columns.Add(QStringLiteral("Waluta"), &TItem::CurrencyCode, 50);
    columns.Add(QStringLiteral("Zapłacono"), &TItem::PaidAmount, 95).Format = amount;
    columns.Add(QStringLiteral("Stan"), gvtString, 110, [](const TItem& item) { return item.StatusCaption(); });
    columns.Add(QStringLiteral("KSeF"), gvtString, 50, [](const TItem& item) {
        return item.HasKsefNumber ? QStringLiteral("tak") : QString();
    });
    columns.CreateColumns(FView);
    connect(FView, &QAbstractItemView::doubleClicked, this, [this] { EditFocused(); });
    // A Qt view has a selection model only once it has a model, hence the check and the place
    // after CreateColumns.
    if (QItemSelectionModel* selection = FView->selectionModel())
        connect(selection, &QItemSelectionModel::selectionChanged, this, [this] { UpdateButtons(); });
    AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrCancel);

    // FLoading keeps the filter handlers quiet while Initialize sets up the form. No handler is
    // connected here to the date fields, so a new date counts from the next load, for example
    // after "Odśwież" or Enter in the search field.
    connect(cbState, &QComboBox::currentIndexChanged, this, [this] {
        if (!FLoading)
            LoadItems();
    });
    connect(chkRejected, &QCheckBox::toggled, this, [this] {
        if (!FLoading)
            LoadItems();
    });
    connect(edText, &QLineEdit::returnPressed, this, [this] { LoadItems(); });
}

// Destroying FColumns needs the complete TGridBinding type, which is included here.
TfrmPurchases::~TfrmPurchases() = default;

// The repository pointer is kept, not copied, so it must stay valid as long as the form uses it.
// With a null repository the list stays empty.
void TfrmPurchases::Initialize(TPurchaseRepository* repository, const TCompany& company, const QString& login,
                               bool canEdit, const TContractors& contractors, const TVehicles& vehicles)
{
    FRepository = repository;
    FCompany = company;
    FLogin = login;
    FCanEdit = canEdit;
    FContractors = contractors;
    FVehicles = vehicles;
    SetTitle(kTitle, company.ShortName);
    FLoading = true;
    const QDate today = Clock::Today();
    // The list starts with the current year and an open end: on 17 May 2024 the filter begins at 1
    // January 2024.
    edFrom->SetDate(QDate(today.year(), 1, 1));
    edTo->Clear();
    FLoading = false;
    // LoadInBackground is read at this point, so setting it after Initialize has no effect on the
    // first load.
    if (LoadInBackground)
        LoadItemsInBackground();
    else
        LoadItems();
    if (!FCanEdit)
        SetStatus(QStringLiteral("Tylko podgląd - brak prawa zmian faktur zakupu."));
}

TPurchaseListFilter TfrmPurchases::Filter() const
{
    TPurchaseListFilter filter;
    filter.DateFrom = edFrom->Date();
    filter.DateTo = edTo->Date();
    filter.Text = edText->text().trimmed();
    // A combo box without a current item reports -1; the lower bound turns that into 0, the entry
    // "wszystkie".
    filter.StateCode = std::max(0, cbState->currentIndex());
    filter.IncludeRejected = chkRejected->isChecked();
    return filter;
}

// Reads the list on the calling thread and then focuses the row with selectId, or the first row
// when the id is 0 or not in the result.
void TfrmPurchases::LoadItems(int selectId)
{
    // A background reading still on its way would bring older rows.
    FLoad.Cancel();
    FItems.clear();
    if (FRepository) {
        try {
            TPurchaseRepository::ListRows(FRepository->Connection(), FRepository->CompanyId(), Filter(),
                                          [this](TPurchaseListItem&& item) {
                                              FItems << std::move(item);
                                              return true;
                                          });
        } catch (const std::exception& e) {
            // Rows collected before the failure are dropped, so a part of the list is not taken
            // for the whole.
            FItems.clear();
            SetStatus(QStringLiteral("Nie można wczytać faktur zakupu: ") + ExceptionText(e), true);
        }
    }
    FillGrid(selectId);
}

// Loads in two steps: the first screen of rows is shown early, then the full list replaces it.
// Without a repository, or when the connection cannot be read on a worker, it falls back to
// LoadItems.
void TfrmPurchases::LoadItemsInBackground()
{
    if (!FRepository || !TGridLoad::CanReadOnWorker(FRepository->Connection())) {
        LoadItems();
        return;
    }
    // Company and filter are copied on the calling thread, because widgets must not be touched
    // from a worker. The reading function captures just these copies and uses the connection
    // handed to it.
    const int companyId = FRepository->CompanyId();
    const TPurchaseListFilter filter = Filter();
    FLoad.StartRecords<TPurchaseListItem>(
        FRepository->Connection(), FirstScreenRows,
        [companyId, filter](TDbConnection& connection, const TPurchaseRowFunc& row) {
            TPurchaseRepository::ListRows(connection, companyId, filter, row);
        },
        [this](const TPurchaseListItems& first) {
            FItems = first;
            // Marks the grid's records as incomplete until the final callback clears the mark.
            TAppGridTable::Find(FView)->SetRecordsPartial(true);
            FillGrid(0);
        },
        [this](TPurchaseListItems& all, const QString& error) {
            TAppGridTable::Find(FView)->SetRecordsPartial(false);
            if (!error.isEmpty()) {
                SetStatus(QStringLiteral("Nie można wczytać faktur zakupu: ") + error, true);
                return;
            }
            // The user may have moved on the first screen meanwhile.
            TPurchaseListItem focused;
            // The focused id has to be taken before FItems is replaced, since FocusedItem looks
            // the row up in FItems. 0 means no focus, and FillGrid then goes to the first row.
            const int focusId = FocusedItem(focused) ? focused.Id : 0;
            FItems = std::move(all);
            FillGrid(focusId);
        });
    // Sets the buttons for the time before the first rows arrive.
    UpdateButtons();
}

// Puts FItems into the grid and restores the focus. If invoice 42 was asked for but the filter no
// longer returns it, the index is -1 and record 0 gets the focus; an empty list gets none.
void TfrmPurchases::FillGrid(int selectId)
{
    FColumns->FillList(FView, FItems);
    const int index = selectId != 0 ? IndexOfItem(FItems, selectId) : -1;
    if (index >= 0)
        GridLocateInteger(FView, selectId, colId);
    else if (!FItems.isEmpty())
        GridFocusRecord(FView, 0);
    UpdateButtons();
}

// Returns the ids of the selected rows, or the focused row's id when none is selected, so an
// action also works on a row that merely has the focus. The result is empty when there is neither.
QList<int> TfrmPurchases::SelectedIds() const
{
    QList<int> ids;
    if (const TAppGridTable* table = TAppGridTable::Find(FView))
        for (int record : table->SelectedRecordIndexes())
            if (record >= 0 && record < FItems.size())
                ids << FItems[record].Id;
    if (ids.isEmpty()) {
        TPurchaseListItem focused;
        if (FocusedItem(focused))
            ids << focused.Id;
    }
    return ids;
}

bool TfrmPurchases::FocusedItem(TPurchaseListItem& item) const { return GridFocusedItem(FView, FItems, item); }

void TfrmPurchases::UpdateButtons()
{
    // Uses the same ids the actions will use, so the buttons reflect what a click would work on.
    const QList<int> ids = SelectedIds();
    const bool any = !ids.isEmpty();
    // Undoing needs something to undo: an approved invoice, a rejected one.
    bool approved = false;
    bool rejected = false;
    // One matching row is enough: with three rows selected and one of them approved, "Cofnij
    // zatwierdzenie" is enabled.
    for (const TPurchaseListItem& item : FItems)
        if (ids.contains(item.Id)) {
            approved = approved || item.State == pstApproved;
            rejected = rejected || item.Rejected;
        }
    SetControlEnabled(btnNew, FCanEdit && FRepository);
    // Opening does not depend on FCanEdit; the editor receives that right and can be used for
    // viewing.
    SetControlEnabled(btnEdit, any);
    for (QPushButton* b : {btnDelete, btnApprove, btnReject})
        SetControlEnabled(b, FCanEdit && any);
    SetControlEnabled(btnRevert, FCanEdit && approved);
    SetControlEnabled(btnRestore, FCanEdit && rejected);
    SetControlEnabled(btnSuppliers, FCanEdit && FContractorRepository && FRepository);
}

// Opens the invoice in FEditor when that is set, else in the standard editor. Callers take true as
// saved and then read values such as the id and number back from the same invoice object.
bool TfrmPurchases::Edit(TPurchaseInvoice& invoice)
{
    if (FEditor)
        return FEditor(invoice);
    // The contractors are fetched when the standard editor first opens and replace those given to
    // Initialize. Clearing the source makes later openings reuse the fetched list.
    if (FContractorSource) {
        FContractors = FContractorSource();
        FContractorSource = nullptr;
    }
    return TfrmPurchase::Execute(FRepository, invoice, FContractors, FVehicles, FLogin, FCanEdit, FEditorHooks);
}

bool TfrmPurchases::Confirm(const QString& question, const QString& title, const QString& yesCaption)
{
    if (FConfirm)
        return FConfirm(question, title, yesCaption);
    return AskConfirmation(question, title, false, yesCaption);
}

bool TfrmPurchases::NewInvoice()
{
    if (!FCanEdit || !FRepository)
        return false;
    TPurchaseInvoice invoice = NewPurchaseInvoice(FCompany.Id, Clock::Today());
    if (!Edit(invoice))
        return false;
    // The new id is passed on so that the saved invoice gets the focus, provided the current
    // filter includes it.
    LoadItems(invoice.Id);
    SetStatus(Format(QStringLiteral("Zapisano fakturę %s."), invoice.Number));
    return true;
}

bool TfrmPurchases::EditFocused()
{
    TPurchaseListItem focused;
    return FocusedItem(focused) && EditInvoiceById(focused.Id);
}

// Reads the whole document from the repository instead of relying on the list row, so it also
// works for an id the list does not show. Returns true only when the editor reports a save.
bool TfrmPurchases::EditInvoiceById(int id)
{
    if (!FRepository)
        return false;
    TPurchaseInvoice invoice;
    try {
        if (!FRepository->FindById(id, invoice)) {
            SetStatus(Format(QStringLiteral("Faktura zakupu o identyfikatorze %d nie istnieje."), id), true);
            return false;
        }
    } catch (const std::exception& e) {
        SetStatus(ExceptionText(e), true);
        return false;
    }
    const bool saved = Edit(invoice);
    // Reloads even when the editor was closed without saving, keeping the focus on this invoice if
    // it is still listed.
    LoadItems(id);
    return saved;
}

int TfrmPurchases::DeleteSelected()
{
    // The ids are fixed before the question is asked. Without the right to edit or without a
    // selection, no question appears.
    const QList<int> ids = SelectedIds();
    if (!FCanEdit || ids.isEmpty()
        || !Confirm(Format(QStringLiteral("Usunąć zaznaczone faktury zakupu (%d)?"), int(ids.size())), kTitle,
                    QStringLiteral("Usuń")))
        return 0;
    int deleted = 0;
    QStringList errors;
    // Invoices are deleted one by one, and an EPurchaseError does not stop the rest. If one of
    // three is refused, the status reports 2 deleted and gives the reason for the third.
    for (int id : ids) {
        try {
            FRepository->Delete(id);
            ++deleted;
            // The callback runs after a successful deletion and before the list is reloaded.
            if (FOnInvoiceRemoved)
                FOnInvoiceRemoved(id);
        } catch (const EPurchaseError& e) {
            // FItems still holds the rows from before the deletion, so the number can be looked up
            // here; after LoadItems that might fail.
            const int index = IndexOfItem(FItems, id);
            const QString number = index >= 0 ? FItems[index].Number.trimmed() : QString();
            // As TPurchaseApproval::DocumentCaption names a document.
            errors << (number.isEmpty() ? Format(QStringLiteral("id %d"), id) : number)
                          + QStringLiteral(": ") + ExceptionText(e);
        }
    }
    LoadItems();
    QString status = Format(QStringLiteral("Usunięto faktur: %d."), deleted);
    if (!errors.isEmpty())
        status += QStringLiteral(" Nie usunięto: ") + errors.join(QStringLiteral("; ")) + u'.';
    SetStatus(status, !errors.isEmpty());
    return deleted;
}

// Builds one status line from the counts and adds a section for each non-empty list. Two changed
// and one skipped give "Zatwierdzono: 2, pominięto: 1." when approving.
QString TfrmPurchases::ApprovalResultText(const TPurchaseApprovalResult& result, bool approving)
{
    QString text = Format(approving ? QStringLiteral("Zatwierdzono: %d, pominięto: %d.")
                                    : QStringLiteral("Cofnięto zatwierdzenie: %d, pominięto: %d."),
                          result.Changed, result.Skipped);
    if (!result.Removed.isEmpty())
        text += QStringLiteral(" Usunięto wpisy: ") + result.Removed.join(QStringLiteral("; ")) + u'.';
    if (!result.Errors.isEmpty())
        text += QStringLiteral(" Błędy: ") + result.Errors.join(QStringLiteral("; ")) + u'.';
    if (!result.Warnings.isEmpty())
        text += QStringLiteral(" Uwagi: ") + result.Warnings.join(QStringLiteral("; ")) + u'.';
    return text;
}

TPurchaseApprovalResult TfrmPurchases::ApproveSelected()
{
    const QList<int> ids = SelectedIds();
    if (!FCanEdit || ids.isEmpty())
        return {};
    const TPurchaseApprovalResult result = TPurchaseApproval::ApproveInvoices(FRepository, ids, FVehicles, FLogin);
    // The grid returns to the invoice named by LastId, or to the first row if it is not listed.
    LoadItems(result.LastId);
    // Warnings raise the status in the same way as errors, even when the approvals went through.
    SetStatus(ApprovalResultText(result, true), !result.Errors.isEmpty() || !result.Warnings.isEmpty());
    return result;
}

// Follows the same path as ApproveSelected, but without the vehicles and with the wording for a
// withdrawn approval.
TPurchaseApprovalResult TfrmPurchases::RevertSelected()
{
    const QList<int> ids = SelectedIds();
    if (!FCanEdit || ids.isEmpty())
        return {};
    const TPurchaseApprovalResult result = TPurchaseApproval::RevertInvoices(FRepository, ids, FLogin);
    LoadItems(result.LastId);
    SetStatus(ApprovalResultText(result, false), !result.Errors.isEmpty() || !result.Warnings.isEmpty());
    return result;
}

// Asks once for a reason and stores it with each selected invoice. Cancelling the prompt changes
// nothing and returns 0.
int TfrmPurchases::RejectSelected()
{
    const QList<int> ids = SelectedIds();
    if (!FCanEdit || ids.isEmpty())
        return 0;
    QString reason;
    if (FAskReason) {
        if (!FAskReason(reason))
            return 0;
    } else {
        bool ok = false;
        reason = QInputDialog::getText(this, kTitle, QStringLiteral("Powód odrzucenia (np. wydatek prywatny):"),
                                       QLineEdit::Normal, QString(), &ok);
        // Cancel is told apart by ok, not by the text, so confirming with an empty reason still
        // goes on.
        if (!ok)
            return 0;
    }
    int changed = 0;
    QStringList errors;
    // As in DeleteSelected, a refused invoice is noted and the others continue; the return value
    // counts those that went through.
    for (int id : ids) {
        try {
            FRepository->SetRejected(id, true, reason.trimmed(), FLogin);
            ++changed;
        } catch (const EPurchaseError& e) {
            errors << Format(QStringLiteral("id %d: %s"), id, ExceptionText(e));
        }
    }
    LoadItems();
    SetStatus(Format(QStringLiteral("Odrzucono faktur: %d."), changed)
                  + (errors.isEmpty() ? QString() : QStringLiteral(" Błędy: ") + errors.join(QStringLiteral("; ")) + u'.'),
              !errors.isEmpty());
    return changed;
}

int TfrmPurchases::RestoreSelected()
{
    const QList<int> ids = SelectedIds();
    if (!FCanEdit || ids.isEmpty())
        return 0;
    int changed = 0;
    QStringList errors;
    for (int id : ids) {
        try {
            // The whole selection is passed, not just the rejected rows. The empty text goes in
            // place of a reason.
            FRepository->SetRejected(id, false, QString(), FLogin);
            ++changed;
        } catch (const EPurchaseError& e) {
            errors << Format(QStringLiteral("id %d: %s"), id, ExceptionText(e));
        }
    }
    LoadItems();
    SetStatus(Format(QStringLiteral("Przywrócono faktur: %d."), changed)
                  + (errors.isEmpty() ? QString() : QStringLiteral(" Błędy: ") + errors.join(QStringLiteral("; ")) + u'.'),
              !errors.isEmpty());
    return changed;
}

// Passing null hides the supplier button again and makes LinkSuppliers return false.
void TfrmPurchases::SetContractorRepository(TContractorRepository* repository)
{
    FContractorRepository = repository;
    SetControlVisible(btnSuppliers, FContractorRepository != nullptr);
    UpdateButtons();
}

// Works on the repository as a whole and ignores the rows selected in the grid.
bool TfrmPurchases::LinkSuppliers()
{
    if (!FCanEdit || !FContractorRepository || !FRepository)
        return false;
    TSupplierLinkResult result;
    try {
        result = LinkSupplierContractors(*FRepository, *FContractorRepository, FLogin);
    } catch (const std::exception& e) {
        SetStatus(ExceptionText(e), true);
        return false;
    }
    if (FOnSuppliersLinked)
        FOnSuppliersLinked(result);
    LoadItems();
    SetStatus(SupplierLinkSummary(result), !result.Messages.isEmpty());
    // True only when a contractor was created or linked; with both counts at 0 the summary is
    // still shown, but the result is false.
    return result.Created + result.Linked > 0;
}

} // namespace vendaro
