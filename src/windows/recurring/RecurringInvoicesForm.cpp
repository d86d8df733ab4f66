/*
 * Lists the templates of recurring invoices in a grid and lets the user create, edit, pause,
 * delete them or open the list of invoices due. FItems is the shared state: each load replaces it
 * and refills the grid, and commands find their template by matching the id of the focused row
 * against it. A command changes the repository, reloads the list and only then sets its status
 * message, because a load may put the due count there. The template editor, the due window and the
 * clock are replaceable hooks given defaults in the constructor. The KSeF and e-mail services are
 * only kept here and handed to the due window when it opens.
 */
#include "windows/recurring/RecurringInvoicesForm.h"

#include "base/Clock.h"
#include "base/Exceptions.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/AppGridSearch.h"
#include "ui/grid/AppGridTable.h"
#include "windows/recurring/RecurringDueForm.h"
#include "windows/recurring/RecurringTemplateForm.h"

#include <QAbstractItemView>
#include <QBoxLayout>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPushButton>

namespace vendaro {

namespace {

const QString kTitle = QStringLiteral("Faktury cykliczne");

// Runs in the constructor's initializer list, so a null repository raises before the constructor's
// body starts using it.
TInvoiceRepository* RequireInvoices(TInvoiceRepository* repository)
{
    if (!repository)
        throw EArgumentNilError(QStringLiteral("Faktury cykliczne wymagają repozytorium faktur."));
    return repository;
}

QString YesNo(bool value) { return value ? QStringLiteral("tak") : QStringLiteral("nie"); }

void AddColumns(TGridBinding<TRecurringTemplateItem>& c)
{
    using I = TRecurringTemplateItem;
    // The id must stay the first column: SelectedId and LoadTemplates look it up as
    // FColumns.Number(0). It is hidden because only the code needs it.
    c.Add(QStringLiteral("Id"), gvtInteger, 0, [](const I& i) { return GridCellValue(i.Template.Id); }).Hidden = true;
    c.Add(QStringLiteral("Nazwa"), gvtString, 200, [](const I& i) { return GridCellValue(i.Template.Name); });
    c.Add(QStringLiteral("Nabywca"), &I::BuyerName, 180);
    c.Add(QStringLiteral("Faktura wzorcowa"), &I::SourceNumber, 120);
    c.Add(QStringLiteral("Harmonogram"), gvtString, 200, [](const I& i) { return GridCellValue(i.Template.Describe()); });
    c.Add(QStringLiteral("Następne wystawienie"), gvtDate, 100,
          [](const I& i) { return GridCellValue(i.Next.IssueDate); });
    c.Add(QStringLiteral("Okres od"), gvtDate, 90, [](const I& i) { return GridCellValue(i.Next.PeriodFrom); });
    c.Add(QStringLiteral("Okres do"), gvtDate, 90, [](const I& i) { return GridCellValue(i.Next.PeriodTo); });
    c.Add(QStringLiteral("Ostatnie wystawienie"), &I::LastIssueDate, 100);
    c.Add(QStringLiteral("Liczba faktur"), &I::IssuedCount, 70);
    c.Add(QStringLiteral("Netto"), &I::TotalNet, 90).Format = QStringLiteral(",0.00");
    c.Add(QStringLiteral("Brutto"), &I::TotalGross, 100).Format = QStringLiteral(",0.00");
    c.Add(QStringLiteral("Waluta"), &I::CurrencyCode, 50);
    c.Add(QStringLiteral("KSeF"), gvtString, 50, [](const I& i) { return GridCellValue(YesNo(i.Template.SendKsef)); });
    c.Add(QStringLiteral("E-mail"), gvtString, 50, [](const I& i) { return GridCellValue(YesNo(i.Template.SendEmail)); });
    c.Add(QStringLiteral("Stan"), gvtString, 90,
          [](const I& i) { return GridCellValue(TfrmRecurringInvoices::StateText(i)); });
}

// A template waiting for an issue on the day, overdue ones included.
bool IsDueBy(const TRecurringTemplateItem& item, const QDate& day)
{
    // The validity check matters because a null QDate sorts before every real date, so a template
    // without a next issue would otherwise count as overdue. With a next issue on 1 March, the
    // template is due on 1 March and on 5 March but not on 28 February.
    return item.Template.Active && item.SourceState == isIssued && item.Next.IssueDate.isValid() &&
           item.Next.IssueDate <= day;
}

} // namespace

TfrmRecurringInvoices::TfrmRecurringInvoices(QWidget* owner, TInvoiceRepository* repository,
                                             const TCompany& company, bool canEdit, const QString& userName)
    : TAppCodeForm(owner, kTitle,
                   QStringLiteral("%1 (NIP %2)").arg(company.ShortName, company.FormattedNip())),
      FInvoices(RequireInvoices(repository)),
      FRecurring(std::make_unique<TRecurringInvoiceRepository>(FInvoices)), FCompany(company), FCanEdit(canEdit),
      FUserName(userName)
{
    setObjectName(QStringLiteral("frmRecurringInvoices"));
    BuildLayout();
    // The editor receives FCanEdit because EditTemplate opens it for users without the edit right
    // too.
    TemplateEditor = [this](const TRecurringTemplate& t, int& savedId) {
        return TfrmRecurringTemplate::Execute(FRecurring.get(), t, FCanEdit, FUserName, Today(), savedId);
    };
    // The due window works on the same invoice repository, and ConfigureDue passes it the send
    // hooks before its first load.
    DueEditor = [this] {
        TfrmRecurringDue::Execute(FInvoices, FCompany, FCanEdit, FUserName,
                                  [this](TfrmRecurringDue& form) { ConfigureDue(form); });
    };
    // The member Clock hides the class of the same name inside this form, hence the full
    // qualification here and in Today.
    Clock = [] { return ::vendaro::Clock::Now(); };
    // Nothing is loaded yet, so this leaves the commands that need a selected template disabled.
    UpdateButtons();
    resize(1000, 520);
    ApplyWindowScale(this);
}

TfrmRecurringInvoices::~TfrmRecurringInvoices() = default;

void TfrmRecurringInvoices::BuildLayout()
{
    TAppGroup* buttons = AddPanel("pnlButtons", Body(), ldHorizontal);
    FNewButton = AddButton("btnNew", buttons, QStringLiteral("Nowy szablon"), aiAdd, [this] { NewTemplate(); });
    // The handlers ask for the selected index at the moment of the click, so they stay right after
    // any reload.
    FEditButton = AddButton("btnEdit", buttons, QStringLiteral("Edytuj"), aiEdit,
                            [this] { EditTemplate(SelectedIndex()); });
    FActiveButton = AddButton("btnActive", buttons, QStringLiteral("Wstrzymaj"), aiCancel,
                              [this] { ToggleActive(SelectedIndex()); });
    FDeleteButton = AddButton("btnDelete", buttons, QStringLiteral("Usuń"), aiDelete,
                              [this] { AskDeleteTemplate(SelectedIndex()); });
    FDueButton = AddButton("btnDue", buttons, QStringLiteral("Do wystawienia..."), aiOkAll, [this] { OpenDue(); });
    FDueButton->setToolTip(QStringLiteral(
        "Faktury cykliczne do wystawienia na wybrany dzień (także zaległe) - wystawienie zaznaczonych"));
    buttons->BoxLayout()->addStretch(1);

    TAppGroup* searchRow = AddPanel("pnlSearch", Body(), ldHorizontal);
    FView = AddGrid("grdTemplates", Body(), 340);
    Body()->SetControlStretch(FView, 1);
    GridPrepareView(FView);
    // Sixteen columns do not fit the window's width: they keep their widths
    // and scroll sideways instead of cutting the dates short.
    if (TAppGridTable* table = TAppGridTable::Ensure(FView))
        table->SetColumnAutoWidth(false);
    AddColumns(FColumns);
    FColumns.CreateColumns(FView);
    FGridSearch = new TAppGridSearch(this, searchRow, {FView}, 220);
    searchRow->BoxLayout()->addStretch(1);
    connect(FView, &QAbstractItemView::doubleClicked, this, [this] { EditTemplate(SelectedIndex()); });
    // Setting a model on a Qt view gives it a new selection model, so this connection has to come
    // after whatever sets the model.
    connect(FView->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { UpdateButtons(); });
    FView->installEventFilter(this);

    AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrClose);
}

void TfrmRecurringInvoices::Execute(TInvoiceRepository* repository, const TCompany& company, bool canEdit,
                                    const QString& userName)
{
    // The constructor does not load the list, so it is filled here before the window is shown.
    TfrmRecurringInvoices form(nullptr, repository, company, canEdit, userName);
    form.LoadTemplates(0);
    RunModal(form);
}

// The order of the checks decides the text: the source invoice's state comes first, then a missing
// next issue date, then the pause. A paused template with no next date therefore reads
// "zakończony", not "wstrzymany".
QString TfrmRecurringInvoices::StateText(const TRecurringTemplateItem& item)
{
    if (item.SourceState != isIssued)
        return QStringLiteral("faktura wzorcowa ") + InvoiceStateName(item.SourceState).toLower();
    if (!item.Next.IssueDate.isValid())
        return QStringLiteral("zakończony");
    return item.Template.Active ? QStringLiteral("aktywny") : QStringLiteral("wstrzymany");
}

QDate TfrmRecurringInvoices::Today() const
{
    return Clock ? Clock().date() : ::vendaro::Clock::Today();
}

// Matches by id rather than by row position, so the grid's order need not follow FItems. An id of
// 0 means no focused template and gives -1, as does an id that is not in the list.
int TfrmRecurringInvoices::SelectedIndex() const
{
    const int id = SelectedId();
    for (int i = 0; id != 0 && i < FItems.size(); ++i)
        if (FItems[i].Template.Id == id)
            return i;
    return -1;
}

int TfrmRecurringInvoices::SelectedId() const { return GridFocusedInteger(FView, FColumns.Number(0)); }

// Hands out a copy, which callers rely on: they still read the item after LoadTemplates has
// replaced FItems. On a bad index, -1 included, the item is reset to defaults.
bool TfrmRecurringInvoices::TryGetItem(int index, TRecurringTemplateItem& item) const
{
    item = TRecurringTemplateItem{};
    if (index < 0 || index >= FItems.size())
        return false;
    item = FItems[index];
    return true;
}

// Zero asks to keep the current selection. If the wanted id is not in the new list, the focus goes
// to the first row.
void TfrmRecurringInvoices::LoadTemplates(int selectId)
{
    // Has to be read before the grid is refilled, while the old focused row is still there.
    if (selectId == 0)
        selectId = SelectedId();
    FItems = FRecurring->List();
    FillGrid();
    if (selectId == 0 || !GridLocateInteger(FView, selectId, FColumns.Number(0)))
        GridFocusRecord(FView, 0);
    UpdateButtons();
    ShowDueCount();
}

void TfrmRecurringInvoices::FillGrid()
{
    // Repainting is held back so that the grid is drawn once, after it is filled.
    FView->setUpdatesEnabled(false);
    FColumns.FillList(FView, FItems);
    FView->setUpdatesEnabled(true);
}

// Counts templates, not invoices: one template adds 1 however long it has been overdue. With
// nothing due the status is left as it was.
void TfrmRecurringInvoices::ShowDueCount()
{
    const QDate today = Today();
    int count = 0;
    for (const TRecurringTemplateItem& item : FItems)
        if (IsDueBy(item, today))
            ++count;
    if (count > 0)
        SetStatus(QStringLiteral("Szablony z fakturami do wystawienia (także zaległymi): %1 - „Do wystawienia...”.")
                      .arg(count));
}

void TfrmRecurringInvoices::UpdateButtons()
{
    TRecurringTemplateItem item;
    const bool selected = TryGetItem(SelectedIndex(), item);
    FNewButton->setEnabled(FCanEdit);
    // Editing needs only a selection, not the edit right.
    FEditButton->setEnabled(selected);
    // The button offers to resume only for a selected paused template; with no selection it reads
    // as pause.
    FActiveButton->setText(selected && !item.Template.Active ? QStringLiteral("Wznów") : QStringLiteral("Wstrzymaj"));
    FActiveButton->setEnabled(FCanEdit && selected);
    FDeleteButton->setEnabled(FCanEdit && selected);
    FDueButton->setEnabled(true);
}

bool TfrmRecurringInvoices::NewTemplate()
{
    if (!FCanEdit || !TemplateEditor)
        return false;
    // Starting values for the editor: a monthly template from today, issued on day 1, with 14 days
    // to pay and no end date. Nothing is stored unless the editor reports a save.
    TRecurringTemplate t;
    t.Cycle = rcMonth;
    t.Months = 1;
    t.IssueDay = 1;
    t.PaymentDays = 14;
    t.FirstDate = Today();
    t.LastDate = TRecurringSchedule::NoEndDate();
    t.Active = true;
    int savedId = 0;
    if (!TemplateEditor(t, savedId))
        return false;
    // Selects the new template by the id the editor returned.
    LoadTemplates(savedId);
    SetStatus(QStringLiteral("Zapisano szablon faktury cyklicznej."));
    return true;
}

bool TfrmRecurringInvoices::EditTemplate(int index)
{
    TRecurringTemplateItem item;
    if (!TryGetItem(index, item) || !TemplateEditor)
        return false;
    try {
        // The template is read afresh by id, so the editor starts from the stored state and not
        // from the copy in the list. A failure here or in the editor ends up in the status line.
        const TRecurringTemplate t = FRecurring->Load(item.Template.Id);
        int savedId = 0;
        if (!TemplateEditor(t, savedId))
            return false;
        LoadTemplates(item.Template.Id);
        SetStatus(QStringLiteral("Zapisano szablon %1.").arg(item.Template.Name));
        return true;
    } catch (const std::exception& e) {
        SetStatus(ExceptionText(e), true);
        return false;
    }
}

bool TfrmRecurringInvoices::ToggleActive(int index)
{
    TRecurringTemplateItem item;
    if (!FCanEdit || !TryGetItem(index, item))
        return false;
    try {
        FRecurring->SetActive(item.Template.Id, !item.Template.Active, FUserName);
        LoadTemplates(item.Template.Id);
        // The item still holds the state from before the switch, so Active being true here means
        // the template has just been paused.
        SetStatus((item.Template.Active ? QStringLiteral("Wstrzymano szablon %1.") : QStringLiteral("Wznowiono szablon %1."))
                      .arg(item.Template.Name));
        return true;
    } catch (const std::exception& e) {
        SetStatus(ExceptionText(e), true);
        return false;
    }
}

bool TfrmRecurringInvoices::AskDeleteTemplate(int index)
{
    TRecurringTemplateItem item;
    if (!FCanEdit || !TryGetItem(index, item))
        return false;
    const QString question =
        QStringLiteral("Usunąć szablon faktury cyklicznej %1? Wystawione faktury zostaną, ale zniknie historia wystawień "
                       "szablonu - zamiast usuwać możesz go wstrzymać.")
            .arg(item.Template.Name);
    if (!AskConfirmation(question, kTitle, false, QStringLiteral("Usuń")))
        return false;
    // DeleteTemplate does not ask, but checks the right and the index again.
    return DeleteTemplate(index);
}

bool TfrmRecurringInvoices::DeleteTemplate(int index)
{
    TRecurringTemplateItem item;
    if (!FCanEdit || !TryGetItem(index, item))
        return false;
    try {
        FRecurring->Delete(item.Template.Id);
        // The grid still shows the old rows at this point, so the deleted template's id may be the
        // one looked for; it is not found and the first row gets the focus.
        LoadTemplates(0);
        SetStatus(QStringLiteral("Usunięto szablon %1 (wystawione faktury zostały).").arg(item.Template.Name));
        return true;
    } catch (const std::exception& e) {
        SetStatus(ExceptionText(e), true);
        return false;
    }
}

void TfrmRecurringInvoices::OpenDue()
{
    if (DueEditor)
        DueEditor();
    // Reloads whatever happened in the due window, since it reports no result and issuing can
    // change the next dates and counts shown here.
    LoadTemplates(0);
}

void TfrmRecurringInvoices::EnableKsef(IInvoicesKsefOutboxPtr outbox, const QString& environmentCode,
                                       TInvoicesKsefGatewayFactory gatewayFactory)
{
    FKsefOutbox = std::move(outbox);
    FKsefEnvironment = environmentCode;
    FKsefGateway = std::move(gatewayFactory);
}

void TfrmRecurringInvoices::EnableEmail(std::shared_ptr<IInvoiceEmail> email) { FEmail = std::move(email); }

void TfrmRecurringInvoices::ConfigureDue(TfrmRecurringDue& form)
{
    // KSeF is set up only when there is an outbox, while the e-mail service is passed even when
    // null, which the due window takes as no hook.
    if (FKsefOutbox)
        form.EnableKsef(FKsefOutbox, FKsefEnvironment, FKsefGateway);
    form.EnableEmail(FEmail);
    form.CanSend = CanSend;
}

bool TfrmRecurringInvoices::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FView && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            EditTemplate(SelectedIndex());
            // Consumes the key, so neither the grid nor its parent window acts on the same Enter.
            return true;
        }
    }
    return TAppCodeForm::eventFilter(watched, event);
}

} // namespace vendaro
