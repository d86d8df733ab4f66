// The invoice list's opening and closing, the reading of its rows (at once or
// on workers), the date filter, and the enabling of its buttons.
#include "windows/sales/InvoicesForm.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "core/Logger.h"
#include "core/drafts/DocumentDrafts.h"
#include "masterdata/contractors/ContractorRepository.h"
#include "sales/invoices/InvoiceDraftDefinition.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppWindows.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/GridBinding.h"
#include "ui/grid/AppGridSearch.h"
#include "ui/widgets/AppDateRange.h"
#include "windows/sales/AppFormPool.h"
#include "windows/sales/InvoicesCommands.h"
#include "windows/sales/InvoicesFormInternal.h"
#include "windows/sales/PendingDraftsForm.h"

#include <QApplication>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPushButton>
#include <QThreadPool>

namespace vendaro {

using namespace invoicesform;

namespace {

// Shown in the status line when closing is refused during a KSeF exchange.
const QString kBusyText = QStringLiteral("Trwa komunikacja z KSeF - zaczekaj na zakończenie.");
constexpr int FormPoolCapacity = 2;

// Ties the company's invoices without a contractor to the register by the
// buyer's tax id; a failure is logged, the list opens anyway.
int LinkInvoiceBuyers(TInvoiceRepository& repository)
{
    try {
        const int linked = repository.LinkBuyersByTaxId();
        if (linked > 0)
            LogInfoFmt(QStringLiteral("Faktury sprzedaży powiązane z kartoteką kontrahentów po NIP-ie nabywcy: %d."),
                       linked);
        return linked;
    } catch (const std::exception& e) {
        LogWarningFmt(QStringLiteral("Nie powiązano faktur sprzedaży z kartoteką kontrahentów: %s"), ExceptionText(e));
        // A failure looks like "nothing linked", so the background path does not read the rows
        // again because of it.
        return 0;
    }
}

} // namespace

// Returns the button chosen: dbYes restores the changes, dbNo starts afresh, and dbCancel keeps
// its usual caption. Restoring is the default, so a hasty Enter does not choose to drop the work.
int AskRestoreUnfinishedEdit(const QString& question)
{
    TAppDialogOptions options = TAppDialogOptions::Create(dkConfirmation, question, QStringLiteral("Niezakończona edycja"));
    options.Buttons = {dbYes, dbNo, dbCancel};
    options.DefaultButton = dbYes;
    options.Captions[dbYes] = QStringLiteral("Przywróć zmiany");
    options.Captions[dbNo] = QStringLiteral("Zacznij od nowa");
    return ShowAppDialog(options);
}

// The repository and the contractor register are borrowed and must outlive the form; contractors
// may be null, the repository may not.
TfrmInvoices::TfrmInvoices(QWidget* owner, TInvoiceRepository* repository, TContractorRepository* contractors,
                           const TDocumentDraftOwner& draftOwner, const TCompany& company, bool canEdit)
    : TAppCodeForm(owner, kTitle, Format(QStringLiteral("%s (NIP %s)"), company.ShortName, company.FormattedNip())),
      FRepository(repository), FContractors(contractors), FDraftOwner(draftOwner), FCompany(company),
      FCanEdit(canEdit)
{
    // The initialisers above only store the pointer. This test has to stay ahead of the draft
    // objects, which use the repository's connection.
    if (!repository)
        throw EArgumentNilError(QStringLiteral("Lista faktur wymaga repozytorium faktur."));
    setObjectName(QStringLiteral("frmInvoices"));
    // Fourteen columns: wider than the design size, so that they stay readable.
    resize(1280, 600);
    // The definition comes first because FDrafts is given a plain pointer to it.
    FDefinition = std::make_unique<TInvoiceDraftDefinition>(repository, kSalesInvoiceDraftType);
    FDrafts = std::make_unique<TDocumentDrafts>(&repository->Connection(), FDefinition.get(), FDraftOwner);
    FFormPool = new TAppFormPool(this, FormPoolCapacity);
    FViewPool = new TAppFormPool(this, FormPoolCapacity);
    InstallDefaultHooks();
    // Buttons: documents, then output and KSeF.
    BuildDocumentButtons();
    BuildOutputButtons();
    BuildList();

    connect(FView, &QAbstractItemView::doubleClicked, this, [this] { DoubleClicked(); });
    // The connection belongs to the present selection model. Setting another model on the view
    // replaces that object, and the buttons would stop following the row.
    if (QItemSelectionModel* selection = FView->selectionModel())
        connect(selection, &QItemSelectionModel::currentChanged, this, [this] { UpdateButtons(); });
    // Lets eventFilter see Enter before the grid handles it.
    FView->installEventFilter(this);
    AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrClose);
    // In a dialog Qt lets Enter press an auto-default button, while here Enter in the grid opens
    // the invoice. The loop runs after the last button is added, so that it reaches "Zamknij" as
    // well.
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setAutoDefault(false);

    // Held by shared_ptr so that a send still running can look at it after the form is gone.
    FGuard = std::make_shared<TInvoicesFormGuard>();
    UpdateButtons();
}

TfrmInvoices::~TfrmInvoices()
{
    // A send that ends later finds the window gone and applies nothing.
    FGuard->Alive = false;
    // Deleted here, while the form's members still exist. Left to Qt's parent and child clean-up,
    // the pools would go only after FDrafts and FDefinition had been destroyed.
    delete FFormPool;
    delete FViewPool;
    FFormPool = nullptr;
    FViewPool = nullptr;
}

// The modal way to open the list. It wires no KSeF, e-mail or contractor preview, unlike the main
// window's command, and the repository must last until RunModal returns.
void TfrmInvoices::Execute(TInvoiceRepository* repository, TContractorRepository* contractors,
                           const TDocumentDraftOwner& draftOwner, const TCompany& company, bool canEdit)
{
    TfrmInvoices form(AppMainWindow(), repository, contractors, draftOwner, company, canEdit);
    form.LoadInvoicesInBackground();
    RunModal(form);
}

QWidget* TfrmInvoices::InitialFocusControl() const { return FView; }

// While FBusy is set the form refuses to close and says why in the status line.
bool TfrmInvoices::CanClose()
{
    if (FBusy) {
        SetStatus(kBusyText, true);
        return false;
    }
    return true;
}

bool TfrmInvoices::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FView && event->type() == QEvent::KeyPress) {
        const auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            // With no row focused the index is -1, which EditInvoice has to accept. Returning true
            // keeps the key from the grid and the dialog.
            EditInvoice(SelectedIndex());
            return true;
        }
    }
    return TAppCodeForm::eventFilter(watched, event);
}

// --- the list -------------------------------------------------------------------

QString TfrmInvoices::KsefColumnText(const TInvoiceListItem& item, const QDate& today)
{
    // The first match decides. External invoices and those marked as outside KSeF are settled
    // before HasKsef is asked, because they have a text of their own even without a KSeF entry.
    if (item.External)
        return item.KsefNumber;
    if (item.KsefOutside)
        return QStringLiteral("poza KSeF (awaria całkowita)");
    if (!item.HasKsef)
        return {};
    if (item.KsefState == kisAccepted)
        return item.KsefNumber;
    // From here on only offline invoices that are not accepted remain; the others show the plain
    // name of their state.
    if (!item.KsefOffline)
        return KsefInvoiceStateName(item.KsefState);
    // Rejected and processing invoices leave here, so a deadline is shown only for those still to
    // be sent.
    if (item.KsefState == kisRejected)
        return QStringLiteral("offline - odrzucona, wyślij korektę techniczną");
    if (item.KsefState == kisProcessing)
        return QStringLiteral("offline - ") + KsefInvoiceStateName(item.KsefState);
    // The offline24 reason is the plain case and gets no brackets; other reasons are named in
    // them.
    const QString base = item.KsefOfflineReason == korOffline24
                             ? QStringLiteral("offline")
                             : QStringLiteral("offline (") + KsefOfflineReasonName(item.KsefOfflineReason) + u')';
    // Tested before the comparison below, which needs a valid date.
    if (!item.KsefDeadline.isValid())
        return base + QStringLiteral(" - termin po ogłoszeniu końca");
    // The deadline day itself is still in time: with a deadline of 10 May the text is "wyślij do"
    // on 10 May and "po terminie" from 11 May.
    if (today > item.KsefDeadline)
        return Format(QStringLiteral("%s - po terminie (%s)"), base, FormatDatePl(item.KsefDeadline));
    return Format(QStringLiteral("%s - wyślij do %s"), base, FormatDatePl(item.KsefDeadline));
}

bool TfrmInvoices::PassesDateFilter(const TInvoiceListItem& item) const
{
    // A draft may not have an issue date yet; it passes every range, so that a date filter does
    // not hide unfinished work.
    if (item.State == isDraft && !item.IssueDate.isValid())
        return true;
    return FDates->Range().Contains(item.IssueDate);
}

// Done once per window. The flag is set before the attempt, so a failure is not repeated at each
// reload, and the background path uses the same flag.
void TfrmInvoices::LinkBuyers()
{
    if (FBuyersLinked)
        return;
    FBuyersLinked = true;
    LinkInvoiceBuyers(*FRepository);
}

// Reads all rows at once on the calling thread. A non-zero selectId is the invoice to focus and to
// make visible; 0 keeps the row focused now.
void TfrmInvoices::LoadInvoices(int selectId)
{
    // A background reading still on its way would bring older rows.
    FLoad.Cancel();
    int focusId = selectId;
    if (focusId == 0) {
        TInvoiceListItem item;
        if (Row(SelectedIndex(), item))
            focusId = item.Id;
    }
    // Linked before reading, so that the rows already carry the new links.
    LinkBuyers();
    FAllItems = FRepository->List(TInvoiceListFilter());
    // Only an invoice asked for by id may widen the range. If invoice 42 was issued in March and
    // the filter shows April, the range becomes "all"; a row merely kept in focus does not cause
    // this.
    if (selectId != 0 && !FDates->Range().IsAll()) {
        for (const TInvoiceListItem& item : FAllItems)
            if (item.Id == selectId && !PassesDateFilter(item)) {
                // Setting the range can call DateFilterChanged, which returns while FLoading is
                // set; otherwise the grid would be filled twice and the status text replaced.
                FLoading = true;
                FDates->SetRange(TAppDateRange::All());
                FLoading = false;
                break;
            }
    }
    RowsLoaded(focusId);
}

void TfrmInvoices::LoadInvoicesInBackground()
{
    // Where a worker cannot read the connection, the rows are read here and are complete on
    // return. Otherwise the method returns first and the rows follow later.
    if (!TGridLoad::CanReadOnWorker(FRepository->Connection())) {
        LoadInvoices(0);
        return;
    }
    const int companyId = FRepository->CompanyId();
    if (!FBuyersLinked) {
        // The link scans every invoice without a contractor: it runs on a
        // worker of its own beside the reading, which reads again only when
        // it linked some.
        FBuyersLinked = true;
        // The worker gets copies of the connection parameters and the company id, and opens its
        // own connection, so it does not use the form's repository from another thread.
        FLink.Start([this, params = FRepository->Connection().Params(), companyId](const TGridLoadChannel& channel) {
            int linked = 0;
            try {
                const std::unique_ptr<TDbConnection> connection = TGridLoad::OpenWorkerConnection(params);
                TInvoiceRepository repository(connection.get(), companyId);
                linked = LinkInvoiceBuyers(repository);
            } catch (const std::exception& e) {
                LogWarningFmt(QStringLiteral("Nie powiązano faktur sprzedaży z kartoteką kontrahentów: %s"),
                              ExceptionText(e));
            }
            // The form's members are touched only in the delivered function, not in the worker's
            // own code.
            channel.Deliver([this, linked] {
                FLink.Finished();
                if (linked > 0)
                    ReadInBackground(false);
                else
                    UpdateButtons();
            });
        });
    }
    ReadInBackground(true);
}

// With firstScreen the grid first gets the first FirstScreenRows rows and later the whole list; -1
// asks for the whole list only.
void TfrmInvoices::ReadInBackground(bool firstScreen)
{
    const int companyId = FRepository->CompanyId();
    FLoad.StartRecords<TInvoiceListItem>(
        FRepository->Connection(), firstScreen ? FirstScreenRows : -1,
        [companyId](TDbConnection& connection, const TInvoiceListRowFunc& row) {
            TInvoiceRepository::ListRows(connection, companyId, TInvoiceListFilter(), row);
        },
        [this](const TInvoiceListItems& first) {
            FAllItems = first;
            TAppGridTable::Find(FView)->SetRecordsPartial(true);
            // Fills the grid without RowsLoaded, so OnKsefChanged waits for the complete list.
            FillGrid(0);
        },
        [this](TInvoiceListItems& all, const QString& error) {
            // Cleared before the error is tested, so a failed reading does not leave the grid
            // marked as partial. The rows shown so far stay.
            TAppGridTable::Find(FView)->SetRecordsPartial(false);
            if (!error.isEmpty()) {
                SetStatus(Format(QStringLiteral("Nie można wczytać faktur sprzedaży: %s"), error), true);
                return;
            }
            // The user may have moved on the first screen meanwhile.
            TInvoiceListItem item;
            const int focusId = Row(SelectedIndex(), item) ? item.Id : 0;
            FAllItems = std::move(all);
            RowsLoaded(focusId);
        });
    // Run right after the start, because sending must be disabled while the rows are still coming.
    UpdateButtons();
}

// The common end of a complete reading, at once or on a worker. Changes of the date range go
// straight to FillGrid, since they bring nothing new from the database.
void TfrmInvoices::RowsLoaded(int focusId)
{
    FillGrid(focusId);
    if (OnKsefChanged)
        OnKsefChanged();
}

// Rebuilds FItems, the rows within the date range, from FAllItems and shows them. With focusId 0,
// or an id that is no longer shown, the focus goes to the first visible row.
void TfrmInvoices::FillGrid(int focusId)
{
    if (FDates->Range().IsAll()) {
        // The whole list: the rows are shared with it, not copied.
        FItems = FAllItems;
    } else {
        FItems.clear();
        for (const TInvoiceListItem& item : FAllItems)
            if (PassesDateFilter(item))
                FItems.append(item);
    }
    // Taken anew at each fill, so a list left open past midnight gets the new day with its next
    // fill.
    FToday = Clock::Today();
    FColumns->FillList(FView, FItems);
    TAppGridTable* table = TAppGridTable::Find(FView);
    bool focused = focusId != 0 && GridLocateInteger(FView, focusId, colId);
    // Uses the records left by the grid's own filter, because the first of FItems may be hidden by
    // it.
    if (!focused && !FItems.isEmpty() && !table->FilteredRecords().empty())
        GridFocusRecord(FView, table->FilteredRecords().front());
    const QString hint = QStringLiteral("Dwuklik - dane kontrahenta z kartoteki (bez prawa zmian - podgląd)");
    // Repeated at each fill because ContractorPreview is assigned only after the form has been
    // constructed.
    GridSetColumnHeaderIcon(FView, colBuyer, aiSearch, hint, bool(ContractorPreview));
    GridSetColumnHeaderIcon(FView, colTaxId, aiSearch, hint, bool(ContractorPreview));
    UpdateButtons();
}

void TfrmInvoices::DateFilterChanged()
{
    if (FLoading)
        return;
    // The rows are in memory: a new range only filters them again.
    TInvoiceListItem item;
    // Read before FillGrid, which replaces the FItems that SelectedIndex and Row refer to.
    const int focusId = Row(SelectedIndex(), item) ? item.Id : 0;
    FillGrid(focusId);
    SetStatus(Format(QStringLiteral("Faktury: %d (data wystawienia: %s)."), int(FItems.size()), FDates->Range().Text()));
}

// Gives an index into FItems, not a row on the screen: in a sorted grid the top row may be record
// 7, and 7 is returned. -1 means that no invoice is focused.
int TfrmInvoices::SelectedIndex() const
{
    const int id = GridFocusedInteger(FView, colId);
    if (id == 0 || GridFocusedRow(FView) < 0)
        return -1;
    // The grid's records are the rows of FItems, in their order.
    const int record = TAppGridTable::Find(FView)->FocusedRecordIndex();
    // The record index is trusted only if the id agrees; if grid and FItems are out of step, the
    // search below finds the row by its id.
    if (record >= 0 && record < FItems.size() && FItems[record].Id == id)
        return record;
    for (int i = 0; i < FItems.size(); ++i)
        if (FItems[i].Id == id)
            return i;
    return -1;
}

bool TfrmInvoices::Row(int index, TInvoiceListItem& item) const
{
    // Takes the -1 of SelectedIndex as "no row". On false `item` is left as the caller made it.
    if (index < 0 || index >= FItems.size())
        return false;
    item = FItems[index];
    return true;
}

void TfrmInvoices::SetCanSend(bool value)
{
    FCanSend = value;
    UpdateButtons();
}

// A null outbox switches KSeF off and hides its buttons. During a send the call has no effect and
// is not repeated later.
void TfrmInvoices::EnableKsef(IInvoicesKsefOutboxPtr outbox, const QString& environmentCode,
                              TInvoicesKsefGatewayFactory gatewayFactory)
{
    // A send that runs applies its results through the outbox it started with.
    if (FBusy)
        return;
    FKsefOutbox = std::move(outbox);
    FKsefEnvironment = environmentCode;
    FKsefGateway = std::move(gatewayFactory);
    UpdateButtons();
}

void TfrmInvoices::EnableEmail(IInvoiceEmailPtr email)
{
    FEmail = std::move(email);
    UpdateButtons();
}

// Goes through FAllItems, not the filtered rows, so a send also takes invoices outside the date
// range. With two pending in the May shown and three in April the button says (5).
QList<int> TfrmInvoices::PendingKsefIds() const
{
    QList<int> ids;
    for (const TInvoiceListItem& i : FAllItems)
        if (i.State == isIssued && !i.External && !i.KsefOutside &&
            (!i.HasKsef || i.KsefState == kisPending || i.KsefState == kisRejected))
            ids.append(i.Id);
    return ids;
}

int TfrmInvoices::ProcessingKsefCount() const
{
    int n = 0;
    for (const TInvoiceListItem& i : FAllItems)
        n += i.HasKsef && i.KsefState == kisProcessing;
    return n;
}

int TfrmInvoices::AcceptedKsefCount() const
{
    int n = 0;
    // External invoices are left out, although they can carry a KSeF number.
    for (const TInvoiceListItem& i : FAllItems)
        n += i.HasKsef && i.KsefState == kisAccepted && !i.External;
    return n;
}

bool TfrmInvoices::HasOfflineAwaitingEnd() const
{
    // An offline invoice without a deadline waits for the announced end of the failure, the same
    // case KsefColumnText shows as "termin po ogłoszeniu końca".
    for (const TInvoiceListItem& i : FAllItems)
        if (i.HasKsef && i.KsefOffline && !i.KsefDeadline.isValid() &&
            (i.KsefState == kisPending || i.KsefState == kisRejected))
            return true;
    return false;
}

bool TfrmInvoices::CanIssueOffline(const TInvoiceListItem& i)
{
    if (i.State != isIssued || i.External || i.KsefOutside)
        return false;
    if (!i.HasKsef)
        return true;
    if (i.KsefState != kisPending && i.KsefState != kisRejected)
        return false;
    // Pending and already offline has nothing left to switch. A rejected invoice may be issued
    // offline again, and so may a pending one that is not offline.
    return !(i.KsefOffline && i.KsefState == kisPending);
}

// Sets every button from the present state in one place. Code that changes the rows, the focus,
// the rights, FBusy or the outbox has to call it afterwards.
void TfrmInvoices::UpdateButtons()
{
    TInvoiceListItem item;
    // Without a row `item` keeps its default values, which is why the conditions below ask for
    // `row` or `issued` before its fields.
    const bool row = Row(SelectedIndex(), item);
    const bool issued = row && item.State == isIssued;
    SetControlEnabled(FNewButton, FCanEdit);
    SetControlEnabled(FExternalButton, FCanEdit);
    // Needs no right to edit, unlike copying or issuing.
    SetControlEnabled(FEditButton, row);
    SetControlEnabled(FCopyButton, FCanEdit && row);
    SetControlEnabled(FCorrectionButton, FCanEdit && issued);
    SetControlVisible(FRecurringButton, bool(RecurringEditor));
    SetControlEnabled(FRecurringButton, FCanEdit && issued && !item.External &&
                                            (item.Kind == ikVat || item.Kind == ikSimplified));
    SetControlEnabled(FIssueButton, FCanEdit && row && item.State == isDraft);
    FIssueButton->setText(row && item.External ? QStringLiteral("Zarejestruj") : QStringLiteral("Wystaw"));
    // Own invoices can be deleted only as drafts; an external one also after it has been
    // registered.
    SetControlEnabled(FDeleteButton, FCanEdit && row && (item.State == isDraft || (item.External && issued)));
    SetControlEnabled(FPrintButton, row);
    SetControlEnabled(FPdfButton, row);
    SetControlEnabled(FPaymentsButton, issued && !FBusy);
    SetControlVisible(FEmailButton, bool(FEmail));
    SetControlEnabled(FEmailButton, FEmail && issued && !item.External && !FBusy);
    SetControlVisible(FMailSettingsButton, bool(FEmail));
    SetControlEnabled(FMailSettingsButton, bool(FEmail));

    const bool ksef = bool(FKsefOutbox);
    // Counted only with an outbox; otherwise the list is empty, which also keeps sending disabled.
    const QList<int> pending = ksef ? PendingKsefIds() : QList<int>();
    for (QPushButton* b : {FKsefSendButton, FKsefRefreshButton, FKsefUpoButton, FKsefOfflineButton})
        SetControlVisible(b, ksef);
    // The send takes every pending invoice of the list: not before all are read.
    SetControlEnabled(FKsefSendButton, FCanEdit && FCanSend && !FBusy && !Loading() && !pending.isEmpty());
    FKsefSendButton->setText(pending.isEmpty() ? QStringLiteral("Wyślij do KSeF")
                                               : Format(QStringLiteral("Wyślij do KSeF (%d)"), int(pending.size())));
    // Accepted invoices alone are enough to allow a refresh, even when none is being processed.
    SetControlEnabled(FKsefRefreshButton, ksef && FCanEdit && FCanSend && !FBusy &&
                                              (ProcessingKsefCount() > 0 || AcceptedKsefCount() > 0));
    SetControlEnabled(FKsefUpoButton, row && !FBusy && !item.External && item.HasKsef && item.KsefState == kisAccepted);
    // One button for two actions: on an invoice marked as outside KSeF it takes the mark back, and
    // its caption changes to match; otherwise it issues offline.
    SetControlEnabled(FKsefOfflineButton, FCanEdit && !FBusy && row && (item.KsefOutside || CanIssueOffline(item)));
    FKsefOfflineButton->setText(row && item.KsefOutside ? QStringLiteral("Cofnij „poza KSeF”")
                                                        : QStringLiteral("Wystaw offline"));
    // Appears only while some offline invoice still waits for its deadline, so it goes away once
    // each of them has one.
    SetControlVisible(FKsefOfflineEndButton, ksef && HasOfflineAwaitingEnd());
    SetControlEnabled(FKsefOfflineEndButton, FCanEdit && !FBusy);
}

void TfrmInvoices::DoubleClicked()
{
    const int column = GridColumnUnderMouse(FView);
    // When the contractor cannot be opened, the double click falls through and opens the invoice,
    // as in the other columns.
    if ((column == colBuyer || column == colTaxId) && OpenContractor(SelectedIndex()))
        return;
    EditInvoice(SelectedIndex());
}

} // namespace vendaro
