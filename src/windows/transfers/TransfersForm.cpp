/*
 * Shows a company's transfers and runs the work on them: adding, editing, approving, cancelling,
 * deleting, white-list checks and export to a bank file. Initialize sets the service, company and
 * rights and loads formats and transfers; after that each change goes through the service or the
 * editor, followed by LoadTransfers, which rereads the list and restores the selection by id.
 * FTransfers backs the grid and FFormats the format list, so their indexes must stay in step with
 * what is shown. Dialogs are reached through replaceable functions such as EditTransfer, Confirm
 * and SelectFile. LoadTransfers leaves the status line alone unless reading fails, so most actions
 * set their message after it.
 */
#include "windows/transfers/TransfersForm.h"

#include "base/Clock.h"
#include "base/Exceptions.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "finance/transfers/TransferService.h"
#include "masterdata/whitelist/WhiteList.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppTheme.h"
#include "ui/framework/AppWindows.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/AppGridSearch.h"
#include "ui/grid/AppGridTable.h"
#include "ui/grid/GridBinding.h"
#include "windows/transfers/CompanyAccountForm.h"
#include "windows/transfers/CompanyAccountsForm.h"
#include "windows/transfers/TransferForm.h"
#include "windows/transfers/TransferFormatsForm.h"
#include "windows/transfers/TransferRecipientSelectForm.h"

#include <QApplication>
#include <QComboBox>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

#include <memory>

namespace vendaro {

namespace {

const QString kTitle = QStringLiteral("Przelewy");
const QString kGridHint = QStringLiteral("Przelewy (Ctrl / Shift - zaznaczanie wielu)");

// Entries of the state list: "Bez anulowanych", the four states, "Wszystkie".
constexpr int kStatusAllButCancelled = 0;
// Filter() turns indexes 1 to 4 into states by subtracting one, so the list must keep the order of
// the TTransferStatus values. A new state moves this index and needs its own entry in the
// constructor's list.
constexpr int kStatusAll = 5;

} // namespace

// The filter signals are connected after the fields have their first values, so building the
// window loads nothing; Initialize does the first load. UpdateSummary and UpdateButtons come last
// because they use controls created throughout the constructor.
TfrmTransfers::TfrmTransfers(QWidget* owner) : TAppCodeForm(owner, kTitle)
{
    setObjectName(QStringLiteral("frmTransfers"));
    setWindowTitle(kTitle);
    resize(1180, 640);

    TAppGroup* filter = AddGroup("grpFilter", Body(), QStringLiteral("Filtr"), ldHorizontal);
    edDateFrom = AddDate("edDateFrom", filter, QStringLiteral("Data realizacji od:"));
    edDateTo = AddDate("edDateTo", filter, QStringLiteral("do:"));
    QStringList states{QStringLiteral("Bez anulowanych")};
    for (TTransferStatus status : {tsDraft, tsApproved, tsExported, tsCancelled})
        states << TransferStatusText(status);
    states << QStringLiteral("Wszystkie");
    FLoading = true;
    cbStatus = AddCombo("cbStatus", filter, QStringLiteral("Stan:"), states, 150);
    cbStatus->setCurrentIndex(kStatusAllButCancelled);
    FLoading = false;
    // Refreshing passes the selected ids and so keeps the selection, while a changed filter starts
    // again at the first row.
    btnRefresh = TAppCodeForm::AddButton("btnRefresh", filter, QStringLiteral("Odśwież"), aiSearch,
                                         [this] { LoadTransfers(SelectedIds()); });

    TAppGroup* list = AddGroup("grpTransfers", Body(), kGridHint);
    FView = AddGrid("grdTransfers", list, 320);
    GridPrepareView(FView);
    FView->setToolTip(kGridHint);
    FView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    TAppGridTable::Find(FView)->SetEmptyText(QStringLiteral("Brak przelewów - \"Nowy\" dodaje przelew."));
    FColumns = std::make_unique<TGridBinding<TTransfer>>();
    TGridBinding<TTransfer>& columns = *FColumns;
    columns.Add(QStringLiteral("Data realizacji"), gvtDate, 90,
                [](const TTransfer& t) { return QVariant(t.ExecutionDate); });
    columns.Add(QStringLiteral("Rodzaj"), gvtString, 80, [](const TTransfer& t) { return TransferKindText(t.Kind); });
    columns.Add(QStringLiteral("Odbiorca"), &TTransfer::RecipientName, 180);
    columns.Add(QStringLiteral("Rachunek odbiorcy"), gvtString, 220,
                [](const TTransfer& t) { return FormatNrb(t.RecipientAccount); });
    columns.Add(QStringLiteral("Kwota"), &TTransfer::Amount, 100).Format = QStringLiteral(",0.00");
    columns.Add(QStringLiteral("Tytuł"), gvtString, 220, [](const TTransfer& t) { return t.BankTitle(); });
    columns.Add(QStringLiteral("Identyfikator zbiorczy KSeF"), &TTransfer::CollectiveId, 140);
    columns.Add(QStringLiteral("Stan"), gvtString, 90, [](const TTransfer& t) { return TransferStatusText(t.Status); });
    columns.Add(QStringLiteral("Biała lista"), gvtString, 100,
                [](const TTransfer& t) { return TransferWhiteListStatusText(t.WhiteListStatus); });
    columns.CreateColumns(FView);
    ApplyPlainTransferList(FView);
    connect(FView, &QAbstractItemView::doubleClicked, this, [this] { EditFocused(); });
    if (QItemSelectionModel* selection = FView->selectionModel()) {
        // The sums depend on the selected rows and the buttons on the focused one, hence two
        // signals.
        connect(selection, &QItemSelectionModel::selectionChanged, this, [this] { UpdateSummary(); });
        connect(selection, &QItemSelectionModel::currentChanged, this, [this] { UpdateButtons(); });
    }
    FView->installEventFilter(this);

    TAppGroup* actions = AddPanel("pnlActions", list, ldHorizontal);
    btnNew = TAppCodeForm::AddButton("btnNew", actions, QStringLiteral("Nowy"), aiAdd, [this] { NewTransfer(); });
    btnEdit = TAppCodeForm::AddButton("btnEdit", actions, QStringLiteral("Zmień"), aiEdit, [this] { EditFocused(); },
                                      110);
    btnDelete =
        TAppCodeForm::AddButton("btnDelete", actions, QStringLiteral("Usuń"), aiDelete, [this] { DeleteSelected(); });
    btnApprove = TAppCodeForm::AddButton("btnApprove", actions, QStringLiteral("Zatwierdź"), aiOk,
                                         [this] { ApproveSelected(); });
    btnCancelTransfer = TAppCodeForm::AddButton("btnCancelTransfer", actions, QStringLiteral("Anuluj przelew"), aiNo,
                                                [this] { CancelSelected(); });
    btnWhiteList = TAppCodeForm::AddButton("btnWhiteList", actions, QStringLiteral("Sprawdź białą listę"), aiVerify,
                                           [this] { CheckWhiteListSelected(); });
    lblSummary = AddSummaryLabel("lblSummary", actions);

    TAppGroup* bank = AddGroup("grpBankFile", Body(), QStringLiteral("Plik dla banku"), ldHorizontal);
    cbFormat = AddCombo("cbFormat", bank, QStringLiteral("Format pliku:"), {}, 220);
    btnExport = TAppCodeForm::AddButton("btnExport", bank, QStringLiteral("Eksport do pliku"), aiSave,
                                        [this] { ExportSelected(); });
    btnAccounts = TAppCodeForm::AddButton("btnAccounts", bank, QStringLiteral("Rachunki firmy"), aiContractor,
                                          [this] { ShowAccounts(); });
    btnFormats = TAppCodeForm::AddButton("btnFormats", bank, QStringLiteral("Formaty plików"), aiSettings,
                                         [this] { ShowFormats(); });
    btnClose = AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiCancel, nullptr, mrCancel);
    // In a dialog Qt makes push buttons auto-default, and Enter in a filter field could then press
    // one of them.
    for (QPushButton* button : {btnRefresh, btnNew, btnEdit, btnDelete, btnApprove, btnCancelTransfer, btnWhiteList,
                                btnExport, btnAccounts, btnFormats, btnClose})
        button->setAutoDefault(false);

    // A change of a date or of the state list reloads without a selection.
    connect(edDateFrom, &QDateEdit::dateChanged, this, [this] { FilterChanged(); });
    connect(edDateTo, &QDateEdit::dateChanged, this, [this] { FilterChanged(); });
    connect(cbStatus, &QComboBox::currentIndexChanged, this, [this] { FilterChanged(); });
    connect(cbFormat, &QComboBox::currentIndexChanged, this, [this] { UpdateButtons(); });

    // The lambda captures the window, not the service or the recipients, because both are set only
    // later by Initialize. The methods test these functions before calling them, so an empty one
    // means the action does not happen.
    EditTransfer = [this](TTransfer& transfer, bool readOnly) {
        return TfrmTransfer::Execute(FService, transfer, readOnly, SelectRecipientFunc(), this);
    };
    Confirm = [](const QString& question) { return AskConfirmation(question, kTitle, true); };
    SelectFile = [this](const QString& fileName, const QString& extension, QString& path) {
        QFileDialog dialog(this, QStringLiteral("Eksport przelewów do pliku"));
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setFileMode(QFileDialog::AnyFile);
        // The dialog adds this extension when the user types a name without one.
        dialog.setDefaultSuffix(extension);
        dialog.setNameFilters({Format("Plik przelewów (*.%s)", extension), QStringLiteral("Wszystkie pliki (*)")});
        dialog.selectFile(fileName);
        // The path is emptied first, so a cancelled dialog cannot leave an earlier path with the
        // caller.
        path.clear();
        if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
            return false;
        path = dialog.selectedFiles().first();
        return !path.isEmpty();
    };
    OnShowAccounts = [this] {
        if (FService)
            TfrmCompanyAccounts::Execute(FService->Repository(), FCompanyId, SubtitleText(), FCanEdit);
    };
    OnShowFormats = [this] { TfrmTransferFormats::Execute(FService, FCompanyId, SelectedIds(), FCanEdit, this); };

    FGridSearch = new TAppGridSearch(this, filter, {FView}, 200);
    SetStatus(QString());
    UpdateSummary();
    UpdateButtons();
}

// The grid binding is only declared in advance by the header; its full type, needed to delete it,
// is known here.
TfrmTransfers::~TfrmTransfers() = default;

void TfrmTransfers::Execute(TTransferService* service, int companyId, const QString& companyName, bool canEdit,
                            TTransferRecipientsFunc recipients, QWidget* owner)
{
    InitializeAppTheme();
    auto form = std::make_unique<TfrmTransfers>(owner ? owner : AppMainWindow());
    form->Initialize(service, companyId, companyName, canEdit, std::move(recipients));
    RunModal(*form);
}

void TfrmTransfers::Initialize(TTransferService* service, int companyId, const QString& companyName, bool canEdit,
                               TTransferRecipientsFunc recipients)
{
    FService = service;
    FCompanyId = companyId;
    FCanEdit = canEdit;
    FRecipients = std::move(recipients);
    SetTitle(kTitle, companyName);
    setWindowTitle(kTitle);
    // SetDate and Clear change the date fields, and without the flag each change would run
    // FilterChanged and load the list before the set-up is complete.
    FLoading = true;
    // The period starts 60 days back and has no end, counted from the service's day or, without a
    // service, from the clock.
    edDateFrom->SetDate((FService ? FService->Today() : Clock::Today()).addDays(-60));
    edDateTo->Clear();
    FLoading = false;
    // Cleared before the two loads, since each of them reports its own failure on this line.
    SetStatus(QString());
    LoadFormats(0);
    LoadTransfers({});
    if (!FCanEdit)
        SetStatus(QStringLiteral("Firma tylko do podglądu - przelewów nie można zmieniać ani eksportować."));
}

void TfrmTransfers::SetStatus(const QString& text, bool isError) { SetAccountWindowStatus(*this, text, isError); }

void TfrmTransfers::ThemeChanged()
{
    TAppCodeForm::ThemeChanged();
    // Setting the same text again recolours it for the new theme, and the error flag is passed
    // along so that an error stays an error.
    SetStatus(StatusText(), StatusIsError());
    SetTextColor(lblSummary, ThemeTextColor());
}

QWidget* TfrmTransfers::InitialFocusControl() const { return FView; }

QString TfrmTransfers::SummaryText() const { return lblSummary->text(); }

TTransferFilter TfrmTransfers::Filter() const
{
    TTransferFilter filter;
    filter.CompanyId = FCompanyId;
    filter.DateFrom = edDateFrom->IsEmpty() ? QDate() : edDateFrom->Date();
    filter.DateTo = edDateTo->IsEmpty() ? QDate() : edDateTo->Date();
    // Index 2, for example, becomes TTransferStatus(1), the approved state. "Wszystkie" matches
    // neither branch and leaves the list of states empty, as does a combo without a choice.
    const int index = cbStatus->currentIndex();
    if (index == kStatusAllButCancelled)
        filter.Statuses = {tsDraft, tsApproved, tsExported};
    else if (index > kStatusAllButCancelled && index < kStatusAll)
        filter.Statuses = {TTransferStatus(index - 1)};
    return filter;
}

void TfrmTransfers::FilterChanged()
{
    // Lets code set the filter fields without a reload for each of them.
    if (!FLoading)
        LoadTransfers({});
}

void TfrmTransfers::LoadTransfers(const QList<int>& selectIds)
{
    // Emptied before reading, so after a failure the grid shows no rows instead of transfers that
    // belong to an earlier filter.
    FTransfers.clear();
    if (FService && FService->Repository()) {
        try {
            FTransfers = FService->Repository()->GetTransfers(Filter());
        } catch (const std::exception& e) {
            FTransfers.clear();
            SetStatus(QStringLiteral("Nie można wczytać przelewów: ") + ExceptionText(e), true);
        }
    }
    FColumns->FillList(FView, FTransfers);
    TAppGridTable* table = TAppGridTable::Find(FView);
    if (QItemSelectionModel* selection = FView->selectionModel())
        selection->clearSelection();
    // The first record comes from the grid's own filtered list, because with a search or a sort it
    // need not be record 0.
    if (!table->FilteredRecords().empty()) {
        const int first = table->FilteredRecords().front();
        table->FocusRecord(first);
        // Record and row are different numbers in a sorted or searched grid: the focus takes the
        // record, the selection model the row.
        const int row = table->RowOfRecord(first);
        if (row >= 0 && FView->selectionModel())
            FView->selectionModel()->select(FView->model()->index(row, 0),
                                            QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    // This replaces the default selection made above. If none of the ids is in the list any more,
    // as after deleting them, no row stays selected and the focus remains on the first one.
    if (!selectIds.isEmpty())
        SelectTransfers(selectIds);
    UpdateSummary();
    UpdateButtons();
}

void TfrmTransfers::SelectTransfers(const QList<int>& ids)
{
    TAppGridTable* table = TAppGridTable::Find(FView);
    QItemSelectionModel* selection = FView->selectionModel();
    if (!table || !selection)
        return;
    selection->clearSelection();
    bool first = true;
    for (int id : ids) {
        // An id that the current filter leaves out is skipped, for example a transfer just
        // cancelled under "Bez anulowanych".
        const int record = IndexOfTransfer(FTransfers, id);
        if (record < 0)
            continue;
        // Only the first transfer found takes the focus. The selection is cleared again after
        // that, so whatever focusing selected does not mix with the rows chosen below.
        if (first) {
            table->FocusRecord(record);
            selection->clearSelection();
            first = false;
        }
        // A transfer that is loaded but hidden in the grid has no row and cannot be selected.
        const int row = table->RowOfRecord(record);
        if (row >= 0)
            selection->select(FView->model()->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    UpdateSummary();
    UpdateButtons();
}

QList<int> TfrmTransfers::SelectedIds() const
{
    QList<int> ids;
    const TAppGridTable* table = TAppGridTable::Find(FView);
    if (!table)
        return ids;
    // These are indexes into FTransfers, not grid rows, so they hold only while the grid is filled
    // from the present list.
    for (int record : table->SelectedRecordIndexes())
        if (record >= 0 && record < FTransfers.size())
            ids << FTransfers[record].Id;
    // With nothing selected the focused transfer stands in for the selection, so the group actions
    // and the summary treat it as one selected transfer.
    if (ids.isEmpty()) {
        TTransfer focused;
        if (FocusedTransfer(focused))
            ids << focused.Id;
    }
    return ids;
}

bool TfrmTransfers::FocusedTransfer(TTransfer& transfer) const
{
    return GridFocusedItem(FView, FTransfers, transfer);
}

void TfrmTransfers::LoadFormats(int selectId)
{
    // Zero means "keep the present choice". It has to be read before FFormats is cleared, because
    // SelectedFormat looks the combo's index up in that list.
    int chosenId = selectId;
    if (chosenId == 0) {
        TTransferFileFormat chosen;
        if (SelectedFormat(chosen))
            chosenId = chosen.Id;
    }
    FFormats.clear();
    if (FService && FService->Repository()) {
        try {
            FFormats = FService->Repository()->GetFormats(true);
        } catch (const std::exception& e) {
            FFormats.clear();
            SetStatus(QStringLiteral("Nie można wczytać formatów plików: ") + ExceptionText(e), true);
        }
    }
    // Clearing and filling the combo would otherwise fire currentIndexChanged and run
    // UpdateButtons on a half-filled list; it is called once at the end instead.
    const QSignalBlocker blocker(cbFormat);
    cbFormat->clear();
    // Items go in the order of FFormats, which lets SelectedFormat use the combo's index directly.
    for (const TTransferFileFormat& format : FFormats)
        cbFormat->addItem(format.Name);
    int index = IndexOfTransferFormatId(FFormats, chosenId);
    // When the wanted format is gone the first one is chosen; with no formats the index stays -1
    // and export is disabled.
    if (index < 0 && !FFormats.isEmpty())
        index = 0;
    cbFormat->setCurrentIndex(index);
    UpdateButtons();
}

bool TfrmTransfers::SelectedFormat(TTransferFileFormat& format) const
{
    // Emptied first, so the caller gets a blank format, not its old content, when nothing is
    // chosen.
    format = {};
    const int index = cbFormat->currentIndex();
    if (index < 0 || index >= FFormats.size())
        return false;
    format = FFormats[index];
    return true;
}

void TfrmTransfers::UpdateSummary()
{
    // With transfers of 100, 250 and 50 and the first two selected, the text counts 3 with a sum
    // of 400 and 2 with a sum of 350. The first pair covers the whole loaded list, including rows
    // the grid search hides.
    const QList<int> ids = SelectedIds();
    Money selectedSum;
    for (int id : ids) {
        const int index = IndexOfTransfer(FTransfers, id);
        if (index >= 0)
            selectedSum += FTransfers[index].Amount;
    }
    const QString text = Format("Przelewów: %d, suma %s zł  |  zaznaczonych: %d, suma %s zł", int(FTransfers.size()),
                                FormatTransferAmount(TransfersTotal(FTransfers)), int(ids.size()),
                                FormatTransferAmount(selectedSum));
    lblSummary->setText(text);
    lblSummary->setToolTip(text);
}

void TfrmTransfers::UpdateButtons()
{
    TTransfer transfer;
    const bool focused = FocusedTransfer(transfer);
    const bool service = FService != nullptr;
    // Changing needs both a service and the right to edit; viewing a transfer needs neither, so
    // btnEdit depends on the focus alone.
    const bool change = service && FCanEdit;
    SetControlEnabled(btnNew, change);
    SetControlEnabled(btnEdit, focused);
    // The caption uses the same condition as readOnly in EditFocused; change them together, or the
    // button will promise editing and open a view.
    btnEdit->setText(change && focused && transfer.CanEdit() ? QStringLiteral("Zmień") : QStringLiteral("Podgląd"));
    // The state of the transfers is not looked at here. When the service refuses one,
    // RunOnSelection reports the reason.
    for (QPushButton* button : {btnDelete, btnApprove, btnCancelTransfer, btnWhiteList})
        SetControlEnabled(button, change && focused);
    SetControlEnabled(btnExport, change && focused && !FFormats.isEmpty());
    SetControlEnabled(btnAccounts, service);
    SetControlEnabled(btnFormats, service);
    SetControlEnabled(btnRefresh, service);
}

bool TfrmTransfers::NewTransfer()
{
    // The grid's event handler calls this without going through the button, so the right is tested
    // here again.
    if (!FService || !FCanEdit)
        return false;
    TTransfer transfer = FService->NewTransfer(FCompanyId);
    // Zero means the service found no company account for the new transfer, and the editor is not
    // opened.
    if (transfer.CompanyAccountId == 0) {
        SetStatus(QStringLiteral(
                      "Firma nie ma rachunku bankowego - dodaj rachunek w oknie \"Rachunki firmy\"."),
                  true);
        return false;
    }
    if (!EditTransfer || !EditTransfer(transfer, false))
        return false;
    // Uses the id the transfer has after the editor returns, so that the new row becomes the
    // selected one.
    LoadTransfers({transfer.Id});
    SetStatus(EndSentence(QStringLiteral("Dodano przelew: ") + transfer.Describe()));
    return true;
}

bool TfrmTransfers::EditFocused()
{
    TTransfer transfer;
    if (!FocusedTransfer(transfer))
        return false;
    const bool readOnly = !(FService && FCanEdit && transfer.CanEdit());
    // The order of the tests matters: in read-only mode the editor still opens, and only then does
    // the last test end the method without a reload or a "saved" message.
    if (!EditTransfer || !EditTransfer(transfer, readOnly) || readOnly)
        return false;
    LoadTransfers({transfer.Id});
    SetStatus(QStringLiteral("Zapisano przelew: ") + transfer.Describe() + u'.');
    return true;
}

std::function<bool(TTransferRecipient&)> TfrmTransfers::SelectRecipientFunc()
{
    // Tells the editor that there is no recipient list to choose from, as opposed to an empty one.
    if (!FRecipients)
        return {};
    const TTransferRecipientsFunc recipients = FRecipients;
    // The recipients are fetched each time the choice opens, so the list is current then.
    return [this, recipients](TTransferRecipient& recipient) {
        // The choice is normally opened from the editor, which is itself modal. Taking the active
        // modal window as owner keeps the choice above it.
        QWidget* owner = QApplication::activeModalWidget();
        return TfrmTransferRecipientSelect::Execute(recipients(), recipient, owner ? owner : this);
    };
}

int TfrmTransfers::RunOnSelection(const QString& caption, const std::function<void(const TTransfer&)>& step)
{
    // The ids are kept for the reload after the loop, which brings the same transfers back as the
    // selection.
    const QList<int> ids = SelectedIds();
    int done = 0;
    QString errors;
    for (int id : ids) {
        const int index = IndexOfTransfer(FTransfers, id);
        if (index < 0)
            continue;
        // Each transfer has its own try, so one refusal does not stop the rest. With three
        // selected and one refused, the status reads "2 z 3" followed by the reason, shown as an
        // error.
        try {
            step(FTransfers[index]);
            ++done;
        } catch (const std::exception& e) {
            if (!errors.isEmpty())
                errors += u' ';
            errors += ExceptionText(e);
        }
    }
    // Reloading waits until the loop is over, because the steps receive references into
    // FTransfers.
    LoadTransfers(ids);
    if (errors.isEmpty())
        SetStatus(Format("%s: %d.", caption, done));
    else
        SetStatus(Format("%s: %d z %d. %s", caption, done, int(ids.size()), errors), true);
    return done;
}

int TfrmTransfers::DeleteSelected()
{
    if (!FService || !FCanEdit)
        return 0;
    const QList<int> ids = SelectedIds();
    // An empty Confirm counts as "no", so nothing is deleted without an answer.
    if (ids.isEmpty() || !Confirm || !Confirm(Format("Usunąć zaznaczone przelewy (%d)?", int(ids.size()))))
        return 0;
    return RunOnSelection(QStringLiteral("Usunięto przelewy"),
                          [this](const TTransfer& transfer) { FService->Delete(FCompanyId, transfer.Id); });
}

int TfrmTransfers::ApproveSelected()
{
    if (!FService || !FCanEdit)
        return 0;
    return RunOnSelection(QStringLiteral("Zatwierdzono do wysłania"), [this](const TTransfer& transfer) {
        // An approved transfer is passed over without an error but still counted as done: two
        // drafts and one approved give 3.
        if (transfer.Status != tsApproved)
            FService->Approve(FCompanyId, transfer.Id);
    });
}

int TfrmTransfers::CancelSelected()
{
    if (!FService || !FCanEdit)
        return 0;
    const QList<int> ids = SelectedIds();
    // The question comes before the first step, and a refusal leaves both the list and the status
    // line as they were.
    if (ids.isEmpty() || !Confirm
        || !Confirm(Format("Anulować zaznaczone przelewy (%d)? Przelewu anulowanego nie można przywrócić.",
                           int(ids.size()))))
        return 0;
    return RunOnSelection(QStringLiteral("Anulowano przelewy"),
                          [this](const TTransfer& transfer) { FService->Cancel(FCompanyId, transfer.Id); });
}

int TfrmTransfers::CheckWhiteListSelected()
{
    if (!FService || !FCanEdit || !FService->Repository())
        return 0;
    const QList<int> ids = SelectedIds();
    // The check has its own loop instead of RunOnSelection because CheckWhiteList answers with
    // false and a text, and the outcomes are counted separately.
    int lookedUp = 0;
    int listed = 0;
    int notListed = 0;
    int notRequired = 0;
    QString message;
    for (int id : ids) {
        TTransfer transfer;
        // The transfer is read again from the repository, so the check works on the stored data
        // and not on the grid's copy; one that no longer exists is skipped.
        if (!FService->Repository()->FindTransfer(id, transfer))
            continue;
        if (!transfer.RequiresWhiteList()) {
            ++notRequired;
            continue;
        }
        // The evidence of an exported or cancelled transfer is what it was
        // paid or dropped with: its outcome is shown, not stored over it.
        if (transfer.Status != tsDraft && transfer.Status != tsApproved)
            transfer.Id = 0;
        QString text;
        if (FService->CheckWhiteList(transfer, text)) {
            ++lookedUp;
            // A status other than twsListed counts as not listed, so lookedUp is the sum of the
            // two counters.
            if (transfer.WhiteListStatus == twsListed)
                ++listed;
            else
                ++notListed;
        } else {
            // Each failure replaces the one before, so repeated failures do not pile up the same
            // text. It is shown when no lookup succeeded.
            message = text;
        }
    }
    LoadTransfers(ids);
    // Four transfers, of which one needs no check, two are listed and one is not, give "sprawdzono
    // 3 - na wykazie 2, spoza wykazu 1, nie wymagają sprawdzenia 1". It is coloured as an error
    // because one is not listed.
    if (lookedUp == 0 && !message.isEmpty())
        SetStatus(message, true);
    else if (lookedUp == 0 && notRequired > 0)
        SetStatus(QStringLiteral("Zaznaczone przelewy nie wymagają sprawdzenia białej listy (kwota do 15 000 zł "
                                 "lub podatkowy)."));
    else
        SetStatus(Format("Biała lista: sprawdzono %d - na wykazie %d, spoza wykazu %d%s.", lookedUp, listed, notListed,
                         notRequired > 0 ? Format(", nie wymagają sprawdzenia %d", notRequired) : QString()),
                  notListed > 0);
    return lookedUp;
}

bool TfrmTransfers::ExportSelected()
{
    if (!FService || !FCanEdit)
        return false;
    const QList<int> ids = SelectedIds();
    if (ids.isEmpty()) {
        SetStatus(QStringLiteral("Zaznacz przelewy \"do wysłania\" do eksportu."), true);
        return false;
    }
    TTransferFileFormat format;
    if (!SelectedFormat(format)) {
        SetStatus(QStringLiteral("Wybierz format pliku."), true);
        return false;
    }
    // What the export would refuse is said before the file name is asked for.
    TTransferExportResult refused;
    // An empty text means no refusal. Otherwise it is put into a result object, so that it is
    // worded like a failure of the export itself.
    refused.Error = FService->ExportRefusal(FCompanyId, ids, format.Id);
    if (!refused.Error.isEmpty()) {
        SetStatus(refused.Describe(), true);
        return false;
    }
    const QString proposed = DefaultTransferFileName(format, FService->Today(), 0);
    QString path;
    // Cancelling the file dialog ends the export quietly, with the status line unchanged.
    if (!SelectFile || !SelectFile(proposed, format.FileExtension, path) || path.isEmpty())
        return false;
    // The last argument says whether the user has accepted the warnings. The first run passes
    // false; if the result asks for confirmation, the user sees the warnings and a "yes" repeats
    // the export with true, to the same path and with the same ids.
    TTransferExportResult result = FService->ExportToFile(FCompanyId, ids, format.Id, path, false);
    if (result.NeedsConfirmation()) {
        const QString warnings = JoinTransferTexts(result.Warnings);
        if (!Confirm || !Confirm(warnings + QStringLiteral("\r\n\r\nWyeksportować przelewy mimo to?"))) {
            SetStatus(QStringLiteral("Eksport przerwany - ") + warnings, true);
            LoadTransfers(ids);
            return false;
        }
        result = FService->ExportToFile(FCompanyId, ids, format.Id, path, true);
    }
    // The list is read again before the result is reported, whether the export succeeded or not,
    // so the states shown are the stored ones.
    LoadTransfers(ids);
    SetStatus(result.Describe(), !result.Succeeded());
    return result.Succeeded();
}

void TfrmTransfers::ShowAccounts()
{
    if (!FService)
        return;
    if (OnShowAccounts)
        OnShowAccounts();
    // Removes an earlier message, such as the one from NewTransfer about a missing account, which
    // may no longer be true after the accounts window.
    SetStatus(QString());
}

void TfrmTransfers::ShowFormats()
{
    if (!FService)
        return;
    if (OnShowFormats)
        OnShowFormats();
    // Formats may have been added, renamed or deleted in that window. Zero keeps the chosen one by
    // its id, even if its place in the list has changed.
    LoadFormats(0);
}

bool TfrmTransfers::eventFilter(QObject* watched, QEvent* event)
{
    // The three actions are open, add and delete. They call the same methods as the buttons, which
    // test the rights themselves, so the handler needs no test of its own.
    if (HandleTransferListEvent(
            FView, watched, event, [this] { EditFocused(); }, [this] { NewTransfer(); }, [this] { DeleteSelected(); }))
        return true;
    return TAppCodeForm::eventFilter(watched, event);
}

} // namespace vendaro
