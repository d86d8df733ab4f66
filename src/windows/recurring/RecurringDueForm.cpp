/*
 * Lists the recurring invoices due on a day, issues the checked ones and sends them by e-mail and
 * to KSeF as their templates ask. FItems, FResults and the grid rows share one index, and LoadDue
 * renews all three. A non-empty FResults entry marks a row as handled, which keeps it from being
 * issued again from this list. IssueChecked writes the results and calls SendIssued, which mails
 * invoice by invoice and passes the KSeF ones on as one batch. That batch may run on a worker;
 * FBusy blocks issuing and closing meanwhile, and FGuard tells the callback whether the window
 * still exists.
 */
#include "windows/recurring/RecurringDueForm.h"

#include "base/Clock.h"
#include "base/Exceptions.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "core/Logger.h"
#include "core/users/User.h"
#include "ui/framework/AppDateText.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "ui/grid/AppCheckList.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/AppGridTable.h"
#include "windows/sales/InvoiceForm.h"

#include <QAbstractItemView>
#include <QBoxLayout>
#include <QCoreApplication>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QSet>
#include <QThreadPool>

namespace vendaro {

namespace {

const QString kTitle = QStringLiteral("Faktury cykliczne");

// Lets the constructor reject a null repository inside its initialiser list, before FRecurring is
// built on it.
TInvoiceRepository* RequireInvoices(TInvoiceRepository* repository)
{
    if (!repository)
        throw EArgumentNilError(QStringLiteral("Lista faktur cyklicznych wymaga repozytorium faktur."));
    return repository;
}

QString YesNo(bool value) { return value ? QStringLiteral("tak") : QStringLiteral("nie"); }

// The columns after the check box and the template's name.
void AddColumns(TGridBinding<TRecurringDueItem>& c)
{
    using I = TRecurringDueItem;
    c.Add(QStringLiteral("Nabywca"), &I::BuyerName, 200);
    c.Add(QStringLiteral("Data wystawienia"), gvtDate, 100,
          [](const I& i) { return GridCellValue(i.Occurrence.IssueDate); });
    c.Add(QStringLiteral("Okres od"), gvtDate, 90, [](const I& i) { return GridCellValue(i.Occurrence.PeriodFrom); });
    c.Add(QStringLiteral("Okres do"), gvtDate, 90, [](const I& i) { return GridCellValue(i.Occurrence.PeriodTo); });
    c.Add(QStringLiteral("Faktura wzorcowa"), &I::SourceNumber, 120);
    c.Add(QStringLiteral("Netto"), &I::TotalNet, 90).Format = QStringLiteral(",0.00");
    c.Add(QStringLiteral("Brutto"), &I::TotalGross, 100).Format = QStringLiteral(",0.00");
    c.Add(QStringLiteral("Waluta"), &I::CurrencyCode, 50);
    c.Add(QStringLiteral("KSeF"), gvtString, 50, [](const I& i) { return GridCellValue(YesNo(i.Template.SendKsef)); });
    c.Add(QStringLiteral("E-mail"), gvtString, 50, [](const I& i) { return GridCellValue(YesNo(i.Template.SendEmail)); });
    // Bound to an empty text on purpose: filling the grid blanks the column, and SetRowResult
    // writes the real text into the cell afterwards.
    c.Add(QStringLiteral("Wynik"), gvtString, 260, [](const I&) { return GridCellValue(QString()); });
}
// Counted from 0 over the columns of AddColumns, without the check box and the name: "Nabywca" is
// 0, "Netto" 5, "Waluta" 7, "Wynik" 10. A column added before it must raise this number.
constexpr int kResultColumn = 10; // bound number of "Wynik"

// Applies a send whose window is gone: the invoices were sent, so their KSeF
// numbers and UPO are stored all the same; the summary goes to the log.
void ApplyWithoutWindow(const IInvoicesKsefOutboxPtr& outbox, const TInvoicesKsefPlan& plan,
                        const std::shared_ptr<const void>& results, const IInvoicesKsefGatewayPtr& gateway,
                        const QString& user, const QString& workerError)
{
    // Follows the same steps as ApplyKsef, but with no window left an error can go only to the
    // log. The worker's error is rethrown here so that both kinds of failure take one path.
    try {
        gateway->Finish();
        if (!workerError.isEmpty())
            throw EInvoiceError(workerError);
        const TInvoicesKsefResult result = outbox->Apply(plan, results, user);
        LogInfo(QStringLiteral("Faktury cykliczne: ") + result.Summary);
    } catch (const std::exception& e) {
        LogErrorFmt(QStringLiteral("Faktury cykliczne: KSeF: %s"), ExceptionText(e));
    }
}

} // namespace

// Builds the window without reading the list; the caller does that with LoadDue once the optional
// services are set. FRecurring works on FInvoices, so the repository must outlive the window.
TfrmRecurringDue::TfrmRecurringDue(QWidget* owner, TInvoiceRepository* repository, const TCompany& company,
                                   bool canEdit, const QString& userName, const QDate& day)
    : TAppCodeForm(owner, QStringLiteral("Faktury cykliczne do wystawienia"),
                   QStringLiteral("%1 (NIP %2)").arg(company.ShortName, company.FormattedNip())),
      FInvoices(RequireInvoices(repository)),
      FRecurring(std::make_unique<TRecurringInvoiceRepository>(FInvoices)), FCompany(company), FCanEdit(canEdit),
      FUserName(userName), FGuard(std::make_shared<TRecurringDueGuard>())
{
    setObjectName(QStringLiteral("frmRecurringDue"));
    // A foreign-currency invoice gets its rate as in the invoice window.
    FRecurring->SetRateLookup(Provider<InvoiceRateLookupProvider>());
    Viewer = [](const TInvoice& invoice) { TfrmInvoice::ExecuteView(invoice); };
    BuildLayout();
    // Setting the date would fire dateChanged and load the list through DayChanged, too early for
    // the hooks a caller sets after construction. An invalid day becomes today.
    FDay->blockSignals(true);
    FDay->SetDate(day.isValid() ? day : Clock::Today());
    FDay->blockSignals(false);
    UpdateSummary();
    UpdateButtons();
    resize(1000, 520);
    ApplyWindowScale(this);
}

// A KSeF callback still under way holds its own share of the guard, so it can read this flag after
// the window is gone and avoid touching it.
TfrmRecurringDue::~TfrmRecurringDue()
{
    FGuard->Alive = false;
}

void TfrmRecurringDue::BuildLayout()
{
    TAppGroup* top = AddPanel("pnlDay", Body(), ldHorizontal);
    FDay = AddDate("edDay", top, QStringLiteral("Na dzień"));
    FRefreshButton = AddButton("btnRefresh", top, QStringLiteral("Odśwież"), aiRefresh, [this] {
        const QDate day = FDay->Date();
        LoadDue(day.isValid() ? day : Clock::Today());
    });
    FSummary = AddSummaryLabel("lblSummary", top);
    // Room for a sum in millions and the currency.
    SetDesignFixedSize(FSummary, 420, 21);
    top->BoxLayout()->addStretch(1);
    connect(FDay, &QDateEdit::dateChanged, this, [this] { DayChanged(); });

    TAppGroup* buttons = AddPanel("pnlButtons", Body(), ldHorizontal);
    FCheckAllButton = AddButton("btnCheckAll", buttons, QStringLiteral("Zaznacz wszystkie"), aiOkAll,
                                [this] { CheckAll(); });
    FUncheckAllButton = AddButton("btnUncheckAll", buttons, QStringLiteral("Odznacz wszystkie"), aiCancel,
                                  [this] { UncheckAll(); });
    FPreviewButton = AddButton("btnPreview", buttons, QStringLiteral("Podgląd"), aiSearch,
                               [this] { Preview(SelectedIndex()); });
    FPreviewButton->setToolTip(QStringLiteral("Faktura, która zostanie wystawiona (bez zapisu)"));
    FIssueButton = AddButton("btnIssue", buttons, QStringLiteral("Wystaw zaznaczone"), aiOkAll,
                             [this] { AskIssueChecked(); });
    FIssueButton->setToolTip(QStringLiteral(
        "Każda faktura w osobnej transakcji, zwykła numeracja; błąd jednej nie zatrzymuje pozostałych"));
    buttons->BoxLayout()->addStretch(1);

    FView = AddGrid("grdDue", Body(), 300);
    Body()->SetControlStretch(FView, 1);
    // Sets up the check box and the template's name as columns 0 and 1. The bound columns are
    // created after them, which is why their numbers differ from the grid's.
    TAppCheckList::Configure(FView, QStringLiteral("Szablon"));
    if (TAppGridTable* table = TAppGridTable::Find(FView)) {
        // Thirteen columns do not fit: they keep their widths and scroll sideways.
        table->SetColumnAutoWidth(false);
        if (TAppGridColumn* name = table->Column(1))
            name->SetWidth(160);
    }
    AddColumns(FColumns);
    FColumns.CreateColumns(FView);
    // Covers boxes ticked by the user; the sum and the issue button both depend on what is
    // checked.
    TAppCheckList::SetOnChange(FView, [this](int, bool) {
        UpdateSummary();
        UpdateButtons();
    });
    connect(FView->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { UpdateButtons(); });

    AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrClose);
}

// The configure step runs before the list is loaded and shown, so e-mail, KSeF and other hooks are
// in place when the user can first issue.
void TfrmRecurringDue::Execute(TInvoiceRepository* repository, const TCompany& company, bool canEdit,
                               const QString& userName, const TRecurringDueConfigureProc& configure)
{
    TfrmRecurringDue form(nullptr, repository, company, canEdit, userName);
    if (configure)
        configure(form);
    form.LoadDue(Clock::Today());
    RunModal(form);
}

// Asks whether to open the list, after a count that needs no window. Returns false for a null
// repository, nothing due or a refusal. True means that the list was opened, not that anything was
// issued.
bool TfrmRecurringDue::Remind(TInvoiceRepository* repository, const TCompany& company, bool canEdit,
                              const QString& userName, const TRecurringDueConfigureProc& configure)
{
    if (!repository)
        return false;
    const int count =
        TRecurringInvoiceRepository::DueCount(&repository->Connection(), repository->CompanyId(), Clock::Today());
    if (count == 0)
        return false;
    const QString question =
        Format(QStringLiteral("Faktury cykliczne do wystawienia (także zaległe): %d. Otworzyć listę „Do wystawienia”?"),
               count);
    if (!AskConfirmation(question, kTitle, true, QStringLiteral("Otwórz listę")))
        return false;
    Execute(repository, company, canEdit, userName, configure);
    return true;
}

void TfrmRecurringDue::DayChanged()
{
    const QDate day = FDay->Date();
    if (day.isValid())
        LoadDue(day);
}

// Replaces the list with what is due on the day, arrears included. All earlier results are
// dropped, so a row that failed before and is still due can be tried again after a refresh.
void TfrmRecurringDue::LoadDue(const QDate& day)
{
    FItems = FRecurring->DueList(day);
    FResults = QStringList(FItems.size(), QString());
    // Keeps the date field in step when the day came from code. With signals on, the change would
    // call DayChanged and load the list a second time.
    if (FDay->Date() != day) {
        FDay->blockSignals(true);
        FDay->SetDate(day);
        FDay->blockSignals(false);
    }
    FillGrid();
    if (!FItems.isEmpty())
        GridFocusRecord(FView, 0);
    UpdateSummary();
    UpdateButtons();
    if (FItems.isEmpty())
        SetStatus(Format(QStringLiteral("Brak faktur cyklicznych do wystawienia na %s."), DateText(day)));
    else
        SetStatus(Format(QStringLiteral("Faktury do wystawienia na %s (także zaległe): %d."), DateText(day),
                         int(FItems.size())));
}

// The name is written by hand because it belongs to the check list's column and not to the bound
// ones. Rows start checked, so issuing everything due takes no ticking.
void TfrmRecurringDue::FillGrid()
{
    TAppGridTable* table = TAppGridTable::Find(FView);
    table->BeginUpdate();
    FColumns.FillList(FView, FItems);
    for (int i = 0; i < FItems.size(); ++i) {
        table->SetValue(i, 1, FItems[i].Template.Name);
        TAppCheckList::SetChecked(FView, i, true);
    }
    table->EndUpdate();
}

int TfrmRecurringDue::SelectedIndex() const
{
    const int row = GridFocusedRow(FView);
    return row >= 0 && row < FItems.size() ? row : -1;
}

bool TfrmRecurringDue::IsChecked(int index) const
{
    return index >= 0 && index < FItems.size() && TAppCheckList::Checked(FView, index);
}

void TfrmRecurringDue::SetChecked(int index, bool value)
{
    if (index < 0 || index >= FItems.size())
        return;
    TAppCheckList::SetChecked(FView, index, value);
    UpdateSummary();
    UpdateButtons();
}

QString TfrmRecurringDue::RowResult(int index) const
{
    return index >= 0 && index < FResults.size() ? FResults[index] : QString();
}

// Keeps FResults and the visible cell together. The index is not checked here, so callers must
// pass a valid row. Any non-empty text, an error too, takes the row out of PendingIndexes.
void TfrmRecurringDue::SetRowResult(int index, const QString& text)
{
    FResults[index] = text;
    FColumns.SetValue(FView, index, FColumns.Number(kResultColumn), text);
}

// Skips rows that already have a result, issued or failed, so that checking all does not suggest
// they would be issued again.
void TfrmRecurringDue::CheckAll()
{
    for (int i = 0; i < FItems.size(); ++i)
        if (FResults[i].isEmpty())
            TAppCheckList::SetChecked(FView, i, true);
    UpdateSummary();
    UpdateButtons();
}

void TfrmRecurringDue::UncheckAll()
{
    for (int i = 0; i < FItems.size(); ++i)
        TAppCheckList::SetChecked(FView, i, false);
    UpdateSummary();
    UpdateButtons();
}

// The rows that issuing would take: checked and without a result. With rows 0, 1 and 3 checked and
// row 1 already issued, this gives 0 and 3.
QList<int> TfrmRecurringDue::PendingIndexes() const
{
    QList<int> result;
    for (int i = 0; i < FItems.size(); ++i)
        if (IsChecked(i) && FResults[i].isEmpty())
            result.append(i);
    return result;
}

// Counts the checked rows and adds up their gross amounts. The sum is shown only when they share
// one currency: 100 and 250 PLN give 350 PLN, while 100 PLN and 250 EUR give just the note about
// different currencies.
void TfrmRecurringDue::UpdateSummary()
{
    int checked = 0;
    Money gross;
    QSet<QString> currencies;
    for (int i = 0; i < FItems.size(); ++i) {
        if (!IsChecked(i))
            continue;
        ++checked;
        gross = gross + FItems[i].TotalGross;
        currencies.insert(FItems[i].CurrencyCode);
    }
    QString text = Format(QStringLiteral("Zaznaczone: %d z %d"), checked, int(FItems.size()));
    if (checked > 0)
        text += currencies.size() == 1
                    ? Format(QStringLiteral(", brutto %s %s"), FormatAmountPl(gross), *currencies.begin())
                    : QStringLiteral(", różne waluty");
    FSummary->setText(text);
    FSummary->setToolTip(text);
}

// Depends on the rows, the focus, the checks, the results and FBusy, so it runs after each of them
// changes. Preview stays available during a KSeF send because it does not issue anything.
void TfrmRecurringDue::UpdateButtons()
{
    const bool rows = !FItems.isEmpty();
    FCheckAllButton->setEnabled(rows && !FBusy);
    FUncheckAllButton->setEnabled(rows && !FBusy);
    FPreviewButton->setEnabled(SelectedIndex() >= 0);
    FIssueButton->setEnabled(FCanEdit && !FBusy && !PendingIndexes().isEmpty());
    FRefreshButton->setEnabled(!FBusy);
}

// Builds the invoice from the template and the occurrence and hands it to Viewer. Errors go to the
// status line; with an empty Viewer a successful build still returns true.
bool TfrmRecurringDue::Preview(int index)
{
    if (index < 0 || index >= FItems.size())
        return false;
    try {
        const TInvoice invoice = FRecurring->BuildInvoice(FItems[index].Template, FItems[index].Occurrence);
        if (Viewer)
            Viewer(invoice);
        return true;
    } catch (const std::exception& e) {
        SetStatus(ExceptionText(e), true);
        return false;
    }
}

// The button's path, with a question first. IssueChecked asks nothing, so code that calls it
// directly issues at once.
int TfrmRecurringDue::AskIssueChecked()
{
    const QList<int> pending = PendingIndexes();
    if (pending.isEmpty())
        return 0;
    const QString question = Format(QStringLiteral("Wystawić zaznaczone faktury cykliczne (%d)? Wystawionej faktury nie "
                                                   "można zmieniać - błędy poprawia się korektą."),
                                    int(pending.size()));
    if (!AskConfirmation(question, kTitle, true, QStringLiteral("Wystaw")))
        return 0;
    return IssueChecked();
}

// Issues the pending rows and returns how many succeeded; a failed row gets its error in the
// result column and does not count. Without the right to edit or during a KSeF send it returns 0
// and leaves the list alone.
int TfrmRecurringDue::IssueChecked()
{
    if (!FCanEdit || FBusy)
        return 0;
    const QList<int> pending = PendingIndexes();
    if (pending.isEmpty()) {
        SetStatus(QStringLiteral("Zaznacz faktury do wystawienia."), true);
        return 0;
    }
    TRecurringDueItems items;
    for (int index : pending)
        items.append(FItems[index]);
    // The results come back in the order of the items, so results[i] belongs to row pending[i].
    // With rows 0, 2 and 5 pending, results[1] describes row 2.
    const TRecurringIssueResults results = FRecurring->IssueMany(items, FUserName);
    TAppGridTable* table = TAppGridTable::Find(FView);
    table->BeginUpdate();
    for (int i = 0; i < results.size(); ++i) {
        const TRecurringIssueResult& r = results[i];
        SetRowResult(pending[i], r.Success ? r.Message : QStringLiteral("Błąd: ") + r.Message);
        TAppCheckList::SetChecked(FView, pending[i], false);
    }
    table->EndUpdate();
    const int issued = TRecurringInvoiceRepository::SucceededCount(results);
    const int errors = int(results.size()) - issued;
    const QString errorText =
        errors > 0 ? Format(QStringLiteral(", błędy: %d (opis w kolumnie „Wynik”)"), errors) : QString();
    // Set before SendIssued, because the KSeF step appends its own message to this status.
    SetStatus(Format(QStringLiteral("Wystawiono faktury: %d%s."), issued, errorText), errors > 0);
    SendIssued(results, pending);
    UpdateSummary();
    UpdateButtons();
    return issued;
}

// Adds the e-mail outcome to each issued row's text and collects the invoices meant for KSeF. The
// invoices already exist here, so a failed e-mail is only noted in the row and does not stop the
// others or the KSeF batch.
void TfrmRecurringDue::SendIssued(const TRecurringIssueResults& results, const QList<int>& rows)
{
    QList<int> ksef;
    for (int i = 0; i < results.size(); ++i) {
        const TRecurringIssueResult& r = results[i];
        if (!r.Success)
            continue;
        const int row = rows[i];
        const TRecurringTemplate& t = FItems[row].Template;
        QString text = FResults[row];
        if (t.SendEmail) {
            if (!FEmail) {
                text += QStringLiteral(" E-mail: wysyłka niedostępna w programie.");
            } else {
                try {
                    // The issue result carries just an id, so the stored invoice is loaded for the
                    // e-mail. A loading error ends up in the row's text like a sending error.
                    const TInvoice invoice = FInvoices->Load(r.InvoiceId);
                    QString status;
                    bool isError = false;
                    if (FEmail->SendWithoutPreview(invoice, status, isError))
                        text += QStringLiteral(" E-mail: wysłano.");
                    else
                        text += QStringLiteral(" E-mail: ") + status;
                } catch (const std::exception& e) {
                    text += QStringLiteral(" E-mail: ") + ExceptionText(e);
                }
            }
        }
        if (t.SendKsef)
            ksef.append(r.InvoiceId);
        SetRowResult(row, text);
    }
    if (!ksef.isEmpty())
        SendToKsef(ksef);
}

// Adds to the current status with a space between, and the new error flag then applies to the
// whole line.
void TfrmRecurringDue::AppendStatus(const QString& text, bool isError)
{
    const QString current = StatusText();
    SetStatus(current.isEmpty() ? text : current + u' ' + text, isError);
}

// Checks the setup and the right, prepares a plan, exchanges it with KSeF and applies the results.
// Each early exit leaves its reason in FKsefStatus and the status line; the invoices themselves
// remain issued.
void TfrmRecurringDue::SendToKsef(const QList<int>& invoiceIds)
{
    FKsefStatus.clear();
    if (!FKsefOutbox || !FKsefGateway) {
        FKsefStatus = QStringLiteral("Wysyłka do KSeF niedostępna w tym oknie - wyślij faktury z listy faktur.");
        AppendStatus(FKsefStatus, true);
        return;
    }
    if (!CanSend) {
        FKsefStatus = PermissionDeniedMessage(upSend);
        AppendStatus(FKsefStatus, true);
        return;
    }
    IInvoicesKsefGatewayPtr gateway;
    TInvoicesKsefPlan plan;
    try {
        // The gateway is made before anything is marked, so a missing connection ends here and no
        // invoice is left prepared for a send that cannot start.
        gateway = FKsefGateway();
        if (!gateway)
            throw EInvoiceError(QStringLiteral("brak połączenia z KSeF."));
        // One transaction marks them all prepared, or none.
        FRecurring->RunInTransaction(
            [&] { plan = FKsefOutbox->PrepareSend(invoiceIds, FKsefEnvironment, FUserName); });
    } catch (const std::exception& e) {
        FKsefStatus = QStringLiteral("KSeF: ") + ExceptionText(e);
        AppendStatus(FKsefStatus, true);
        return;
    }
    if (plan.InvoiceCount == 0) {
        FKsefStatus = QStringLiteral("KSeF: nic nie wysłano. ") + plan.Skipped.join(u' ');
        AppendStatus(FKsefStatus, true);
        return;
    }
    // Without the worker the exchange blocks this thread, and its results are applied before the
    // method returns.
    if (!RunInBackground) {
        const TInvoicesKsefExchange exchange = ExchangeKsef(*FKsefOutbox, plan, *gateway);
        ApplyKsef(plan, exchange.Results, gateway, exchange.Error);
        return;
    }
    // Set before the worker starts: it disables issuing and refreshing, which would renew the
    // rows, and makes CanClose refuse.
    FBusy = true;
    UpdateButtons();
    SetStatus(StatusText() + QStringLiteral(" Trwa wysyłka do KSeF..."));
    // The callback captures these copies by value, so it can finish the send without the window.
    // The plain window pointer may be used only after the guard says it is alive.
    std::shared_ptr<TRecurringDueGuard> guard = FGuard;
    IInvoicesKsefOutboxPtr outbox = FKsefOutbox;
    const QString user = FUserName;
    TfrmRecurringDue* window = this;
    // The guard is read on the main thread only: a window closed meanwhile
    // still gets its invoices' KSeF numbers stored.
    ExchangeKsefInBackground(outbox, plan, gateway,
                             [guard, outbox, plan, gateway, user, window](const TInvoicesKsefExchange& exchange) {
                                 if (!guard->Alive) {
                                     ApplyWithoutWindow(outbox, plan, exchange.Results, gateway, user,
                                                        exchange.Error);
                                     return;
                                 }
                                 // Cleared before ApplyKsef, whose closing UpdateButtons then
                                 // enables the buttons again.
                                 window->FBusy = false;
                                 window->ApplyKsef(plan, exchange.Results, gateway, exchange.Error);
                             });
}

// Finishes the gateway first, even after a worker error, and then stores the outcome through the
// outbox. One rejected, unsent or unsaved invoice is enough to show the summary as an error.
void TfrmRecurringDue::ApplyKsef(const TInvoicesKsefPlan& plan, const std::shared_ptr<const void>& results,
                                 const IInvoicesKsefGatewayPtr& gateway, const QString& workerError)
{
    try {
        gateway->Finish();
        if (!workerError.isEmpty())
            throw EInvoiceError(workerError);
        const TInvoicesKsefResult result = FKsefOutbox->Apply(plan, results, FUserName);
        FKsefStatus = result.Summary;
        SetStatus(FKsefStatus, result.Rejected > 0 || result.NotSent > 0 || result.NotSaved > 0);
    } catch (const std::exception& e) {
        FKsefStatus = QStringLiteral("KSeF: ") + ExceptionText(e);
        SetStatus(FKsefStatus, true);
    }
    // Placed after the catch so that the buttons are refreshed on failure too.
    UpdateButtons();
}

// Refuses to close during a background send and says why. The guard still covers a window
// destroyed by another route.
bool TfrmRecurringDue::CanClose()
{
    if (!FBusy)
        return true;
    SetStatus(QStringLiteral("Trwa wysyłka do KSeF - zaczekaj na zakończenie."), true);
    return false;
}

// Both the outbox and the factory are needed; with either missing SendToKsef reports that sending
// is unavailable. The factory is called anew for each send, so no gateway is kept between batches.
void TfrmRecurringDue::EnableKsef(IInvoicesKsefOutboxPtr outbox, const QString& environmentCode,
                                  TInvoicesKsefGatewayFactory gatewayFactory)
{
    FKsefOutbox = std::move(outbox);
    FKsefEnvironment = environmentCode;
    FKsefGateway = std::move(gatewayFactory);
}

// Optional: without it, rows whose template asks for an e-mail get a note that sending is
// unavailable.
void TfrmRecurringDue::EnableEmail(IInvoiceEmailPtr email) { FEmail = std::move(email); }

} // namespace vendaro
