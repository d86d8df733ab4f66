/*
 * Lists the pro formas of one company and runs the work on them: editing, copying, invoicing,
 * cancelling, deleting, printing, PDF and e-mail. LoadProformas reads the list, filters it by
 * issue date and fills the grid; actions find their item by its index in FItems and reload the
 * list after a change. Editing goes through drafts, with one drafts service for pro formas and
 * another for the invoices made from them. Dialogs, editors, printing and the clock are
 * replaceable function members set in the constructor. Refusals and handled errors end on the
 * status line.
 */
#include "windows/proformas/ProformasForm.h"

#include "base/Clock.h"
#include "base/Exceptions.h"
#include "base/Format.h"
#include "masterdata/company/TaxIdentifiers.h"
#include "sales/invoices/InvoiceRepository.h"
#include "ui/framework/AppDateText.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/AppGridSearch.h"
#include "ui/grid/AppGridTable.h"
#include "ui/widgets/AppDateRange.h"
#include "windows/proformas/ProformaDrafts.h"
#include "windows/proformas/ProformaNumberingForm.h"
#include "windows/sales/InvoicePrintReport.h"
#include "windows/sales/PendingDraftsForm.h"

#include <QAbstractItemView>
#include <QBoxLayout>
#include <QDir>
#include <QFileDialog>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPushButton>
#include <QStandardPaths>

namespace vendaro {

namespace {

const QString kTitle = QStringLiteral("Faktury pro forma");
const QString kEmailHint = QStringLiteral("Pro forma w PDF e-mailem z poczty firmy (nie trafia do KSeF)");

// Called from the initializer list, because the pro forma repository is built from this pointer at
// once.
TInvoiceRepository* RequireInvoices(TInvoiceRepository* repository)
{
    if (!repository)
        throw EArgumentNilError(QStringLiteral("Lista pro form wymaga repozytorium faktur."));
    return repository;
}

void AddColumns(TGridBinding<TProformaListItem>& c)
{
    using I = TProformaListItem;
    // The hidden id must stay the first column: SelectedId and LoadProformas find it as
    // FColumns.Number(0).
    c.Add(QStringLiteral("Id"), &I::Id, 0).Hidden = true;
    c.Add(QStringLiteral("Numer"), &I::Number, 130);
    // The state is the effective one, the same that UpdateButtons and the actions decide by, so
    // the grid and the buttons agree.
    c.Add(QStringLiteral("Stan"), gvtString, 90,
          [](const I& i) { return GridCellValue(ProformaStateCaption(i.EffectiveState())); });
    c.Add(QStringLiteral("Data wystawienia"), &I::IssueDate, 100);
    c.Add(QStringLiteral("Nabywca"), &I::BuyerName, 230);
    c.Add(QStringLiteral("NIP / VAT UE"), gvtString, 110,
          [](const I& i) { return GridCellValue(VatIdText(i.BuyerTaxIdCountry, i.BuyerTaxId)); });
    c.Add(QStringLiteral("Netto"), &I::TotalNet, 90).Format = QStringLiteral(",0.00");
    c.Add(QStringLiteral("VAT"), &I::TotalVat, 80).Format = QStringLiteral(",0.00");
    c.Add(QStringLiteral("Brutto"), &I::TotalGross, 100).Format = QStringLiteral(",0.00");
    c.Add(QStringLiteral("Waluta"), &I::CurrencyCode, 50);
    c.Add(QStringLiteral("Termin płatności"), &I::DueDate, 100);
    c.Add(QStringLiteral("Faktura"), gvtString, 150, [](const I& i) { return GridCellValue(i.InvoiceText()); });
}

// The errors an action shows on the status line; others go on to the
// program's error handler.
template <class TWork>
bool ShowingErrors(TAppCodeForm& form, TWork work)
{
    // A caught error gives the same false as work that declined by itself; the status line tells
    // them apart.
    try {
        return work();
    } catch (const EDocumentDraftError& e) {
        form.SetStatus(e.Message(), true);
    } catch (const EInvoiceError& e) {
        form.SetStatus(e.Message(), true);
    } catch (const ECompanyError& e) {
        form.SetStatus(e.Message(), true);
    }
    return false;
}

// The wider variant for printing, PDF and e-mail: it catches every std::exception, as these can
// fail on files, printers or the network and not just on the program's own errors.
template <class TWork>
bool ShowingAnyError(TAppCodeForm& form, TWork work)
{
    try {
        return work();
    } catch (const std::exception& e) {
        form.SetStatus(ExceptionText(e), true);
    }
    return false;
}

} // namespace

TfrmProformas::TfrmProformas(QWidget* owner, TInvoiceRepository* repository, TContractorRepository* contractors,
                             const TDocumentDraftOwner& draftOwner, const TCompany& company, bool canEdit)
    : TAppCodeForm(owner, kTitle, Format(QStringLiteral("%s (NIP %s)"), company.ShortName, company.FormattedNip())),
      FInvoices(RequireInvoices(repository)), FProformas(std::make_unique<TProformaRepository>(FInvoices)),
      FContractors(contractors), FDraftOwner(draftOwner), FCompany(company), FCanEdit(canEdit)
{
    setObjectName(QStringLiteral("frmProformas"));
    // Two pairs of a definition and a drafts service share one connection and one draft owner. The
    // first pair edits pro formas, the second edits the invoice that RealizeProforma creates. Each
    // service keeps a pointer to its definition, so the definition is built first.
    FDefinition = std::make_unique<TProformaDraftDefinition>(FProformas.get());
    FDrafts = std::make_unique<TDocumentDrafts>(&FInvoices->Connection(), FDefinition.get(), FDraftOwner);
    FInvoiceDefinition = std::make_unique<TInvoiceDraftDefinition>(FInvoices, kSalesInvoiceDraftType);
    FInvoiceDrafts = std::make_unique<TDocumentDrafts>(&FInvoices->Connection(), FInvoiceDefinition.get(), FDraftOwner);

    // The editor reports the id of the stored document through savedId; OpenDraft uses it to focus
    // the right row after the reload.
    DraftEditor = [this](const TDocumentDraftInfo& info, bool restored, int& savedId) {
        return TfrmInvoice::ExecuteDraft(FDefinition.get(), FDrafts.get(), info, FContractors, FDraftOwner.UserName,
                                         restored, savedId);
    };
    InvoiceEditor = [this](const TDocumentDraftInfo& info, bool restored, int& savedId) {
        return TfrmInvoice::ExecuteDraft(FInvoiceDefinition.get(), FInvoiceDrafts.get(), info, FContractors,
                                         FDraftOwner.UserName, restored, savedId);
    };
    Viewer = [](const TInvoice& proforma) { TfrmInvoice::ExecuteProformaView(proforma); };
    Printer = [this](const TInvoice& proforma) { TInvoicePrintReport::ShowProforma(proforma, this); };
    PdfFile = [this](const TInvoice& proforma) { return AskPdfFileName(proforma); };
    PdfWriter = [](const TInvoice& proforma, const QString& fileName) {
        TInvoicePrintReport::SaveProformaPdf(proforma, fileName);
    };
    // The name is fully qualified because the member Clock hides the class Clock inside this
    // class.
    Clock = [] { return ::vendaro::Clock::Now(); };
    Confirm = [](const QString& question, const QString& title, bool defaultYes, const QString& yesCaption) {
        return AskConfirmation(question, title, defaultYes, yesCaption);
    };
    AskRestore = &AskRestoreUnfinishedEdit;

    BuildLayout();
    // Needs the buttons and the grid from BuildLayout. With no list loaded yet, it disables the
    // actions that need a selected pro forma.
    UpdateButtons();
    resize(1000, 560);
    ApplyWindowScale(this);
}

// Released in the reverse order of creation: the drafts services point to their definitions, and
// the pro forma definition points to FProformas. The invoice repository is not owned and must
// outlive the window.
TfrmProformas::~TfrmProformas()
{
    FInvoiceDrafts.reset();
    FInvoiceDefinition.reset();
    FDrafts.reset();
    FDefinition.reset();
    FProformas.reset();
}

// Builds two rows of buttons, the filter row and the grid. The buttons pass SelectedIndex at the
// moment of the click, so the actions themselves take an index and do not depend on the grid's
// focus.
void TfrmProformas::BuildLayout()
{
    TAppGroup* buttons = AddPanel("pnlButtons", Body(), ldHorizontal);
    FNewButton = AddButton("btnNew", buttons, QStringLiteral("Nowa pro forma"), aiAdd, [this] { NewProforma(); });
    FEditButton = AddButton("btnEdit", buttons, QStringLiteral("Edytuj"), aiEdit,
                            [this] { EditProforma(SelectedIndex()); });
    FCopyButton = AddButton("btnCopy", buttons, QStringLiteral("Kopiuj"), aiCopy,
                            [this] { CopyProforma(SelectedIndex()); });
    FRealizeButton = AddButton("btnRealize", buttons, QStringLiteral("Wystaw fakturę"), aiOkAll,
                               [this] { AskRealizeProforma(SelectedIndex()); });
    FRealizeButton->setToolTip(
        QStringLiteral("Faktura VAT na podstawie pro formy - dane pro formy, zwykły numer faktury przy wystawieniu"));
    // Wide enough for both of its captions.
    FCancelButton = AddButton("btnCancel", buttons, QStringLiteral("Przywróć pro formę"), aiCancel,
                              [this] { AskCancelProforma(SelectedIndex()); });
    FCancelButton->setText(QStringLiteral("Anuluj pro formę"));
    FDeleteButton = AddButton("btnDelete", buttons, QStringLiteral("Usuń"), aiDelete,
                              [this] { AskDeleteProforma(SelectedIndex()); });
    FPendingButton = AddButton("btnPending", buttons, QStringLiteral("Niezakończone"), aiFolder,
                               [this] { PendingClick(); });
    buttons->BoxLayout()->addStretch(1);

    TAppGroup* output = AddPanel("pnlOutput", Body(), ldHorizontal);
    FPrintButton = AddButton("btnPrint", output, QStringLiteral("Drukuj"), aiPrint,
                             [this] { PrintProforma(SelectedIndex()); });
    FPdfButton = AddButton("btnPdf", output, QStringLiteral("PDF"), aiSave, [this] { SaveProformaPdf(SelectedIndex()); });
    FEmailButton = AddButton("btnEmail", output, QStringLiteral("Wyślij e-mailem"), aiMail,
                             [this] { SendProformaEmail(SelectedIndex()); });
    FEmailButton->setToolTip(kEmailHint);
    // FEmail is empty until EnableEmail supplies a service, so the handler checks it.
    FMailSettingsButton = AddButton("btnMailSettings", output, QStringLiteral("Poczta..."), aiSettings, [this] {
        if (FEmail)
            FEmail->EditSettings();
    });
    FMailSettingsButton->setToolTip(QStringLiteral("Ustawienia poczty e-mail firmy (serwer SMTP, nadawca)"));
    FNumberingButton = AddButton("btnNumbering", output, QStringLiteral("Numeracja..."), aiSettings,
                                 [this] { EditNumbering(); });
    FNumberingButton->setToolTip(
        QStringLiteral("Wzorzec i okres numeracji pro form - osobna numeracja, nie zużywa numerów faktur"));
    output->BoxLayout()->addStretch(1);

    TAppGroup* filter = AddPanel("pnlFilter", Body(), ldHorizontal);
    FDates = new TAppDateRangeFilter(this, filter, QStringLiteral("Data wystawienia:"), drpAll);
    connect(FDates, &TAppDateRangeFilter::Changed, this, [this] { DatesChanged(); });

    FView = AddGrid("grdProformas", Body(), 360);
    Body()->SetControlStretch(FView, 1);
    GridPrepareView(FView);
    // Twelve columns are wider than the window: they keep their widths and
    // scroll sideways instead of cutting the states short.
    if (TAppGridTable* table = TAppGridTable::Ensure(FView))
        table->SetColumnAutoWidth(false);
    AddColumns(FColumns);
    FColumns.CreateColumns(FView);
    // The search box is placed in the filter row, next to the dates, and before the stretch that
    // pushes both to the left.
    FGridSearch = new TAppGridSearch(this, filter, {FView}, 220);
    filter->BoxLayout()->addStretch(1);
    connect(FView, &QAbstractItemView::doubleClicked, this, [this] { EditProforma(SelectedIndex()); });
    // Connected after the columns are created, because a Qt view gets a new selection model
    // whenever its model is set, and a connection to the old one would no longer report row
    // changes.
    connect(FView->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] { UpdateButtons(); });
    // Lets eventFilter open the focused pro forma on Enter.
    FView->installEventFilter(this);

    AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrClose);
}

void TfrmProformas::Execute(TInvoiceRepository* repository, TContractorRepository* contractors,
                            const TDocumentDraftOwner& draftOwner, const TCompany& company, bool canEdit)
{
    TfrmProformas form(nullptr, repository, contractors, draftOwner, company, canEdit);
    form.LoadProformas(0);
    RunModal(form);
}

bool TfrmProformas::IsProformaDraft(const TDocumentDraftInfo& info) { return TProformaDraftsOps::IsProformaDraft(info); }

bool TfrmProformas::ResumeDraft(TInvoiceRepository* repository, TContractorRepository* contractors,
                                const TDocumentDraftOwner& draftOwner, const TDocumentDraftInfo& info)
{
    return TProformaDraftsOps::ResumeDraft(repository, contractors, draftOwner, info);
}

void TfrmProformas::DiscardDraft(TInvoiceRepository* repository, const TDocumentDraftOwner& draftOwner,
                                 const TDocumentDraftInfo& info)
{
    TProformaDraftsOps::DiscardDraft(repository, draftOwner, info);
}

// A pro forma without a number is proposed as "proforma.pdf"; a number first passes through
// SafeFileNameText, since patterns such as PF/{NR}/{MM}/{RRRR} contain slashes.
QString TfrmProformas::ProposedPdfName(const TInvoice& proforma)
{
    return SafeFileNameText(proforma.Number.isEmpty() ? QStringLiteral("proforma") : proforma.Number) +
           QStringLiteral(".pdf");
}

// Starts in the documents folder, or in the home folder when the first is unknown or does not
// exist. A cancelled dialog gives an empty name, on which SaveProformaPdf stops.
QString TfrmProformas::AskPdfFileName(const TInvoice& proforma)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    // The dialog asks before it overwrites a file.
    QString fileName = QFileDialog::getSaveFileName(this, QStringLiteral("Zapisz pro formę w PDF"),
                                                    QDir(folder).filePath(ProposedPdfName(proforma)),
                                                    QStringLiteral("Plik PDF (*.pdf)"));
    if (!fileName.isEmpty() && !fileName.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
        fileName += QStringLiteral(".pdf");
    return fileName;
}

// Reads the replaceable Clock, so the invoice date and the numbering preview follow the same day;
// the system clock is the fallback when the member is unset.
QDate TfrmProformas::Today() const { return Clock ? Clock().date() : ::vendaro::Clock::Today(); }

int TfrmProformas::SelectedId() const { return GridFocusedInteger(FView, FColumns.Number(0)); }

// Goes through the id and not the row number, because a sorted or searched grid can show the rows
// in another order than FItems. Id 0 means no focused row and gives -1, which TryGetItem refuses.
int TfrmProformas::SelectedIndex() const
{
    const int id = SelectedId();
    return id == 0 ? -1 : IndexOfProformaItem(FItems, id);
}

// Gives a copy, so callers can go on using the item after LoadProformas has replaced FItems. On a
// bad index the item is reset to its defaults.
bool TfrmProformas::TryGetItem(int index, TProformaListItem& item) const
{
    item = TProformaListItem{};
    if (index < 0 || index >= FItems.size())
        return false;
    item = FItems[index];
    return true;
}

// Reloads the list and puts the focus on selectId, or with 0 on the row focused before. A given id
// must become visible: with the filter set to May and a pro forma just saved with the date 2 June,
// the filter is widened to all dates.
void TfrmProformas::LoadProformas(int selectId)
{
    // Read before the grid is refilled, as refilling loses the focused row.
    const int focusId = selectId != 0 ? selectId : SelectedId();
    // Empty dates ask for the whole list; the date filter is applied here, so an id outside the
    // range can still be found in FAllItems.
    FAllItems = FProformas->List(QDate(), QDate());
    if (selectId != 0 && !FDates->Range().IsAll()) {
        const int index = IndexOfProformaItem(FAllItems, selectId);
        if (index >= 0 && !FDates->Range().Contains(FAllItems[index].IssueDate)) {
            // Changing the range can signal DatesChanged; the flag makes it return at once, so no
            // second load starts inside this one.
            FLoading = true;
            FDates->SetRange(TAppDateRange::All());
            FLoading = false;
        }
    }
    const TAppDateRange range = FDates->Range();
    if (range.IsAll()) {
        FItems = FAllItems; // shared, not copied
    } else {
        FItems.clear();
        for (const TProformaListItem& item : FAllItems)
            if (range.Contains(item.IssueDate))
                FItems.append(item);
    }
    FillGrid();
    // The row may be gone, deleted or filtered out; the first row is focused then.
    if (focusId == 0 || !GridLocateInteger(FView, focusId, FColumns.Number(0)))
        GridFocusRecord(FView, 0);
    UpdateButtons();
}

void TfrmProformas::FillGrid()
{
    // Repainting is held back while the rows are replaced, so the grid is drawn once in its final
    // state.
    FView->setUpdatesEnabled(false);
    FColumns.FillList(FView, FItems);
    FView->setUpdatesEnabled(true);
}

// Reached from the date filter. It keeps the focused pro forma if that is still in range, and
// reports the number of rows left.
void TfrmProformas::DatesChanged()
{
    if (FLoading)
        return;
    LoadProformas(0);
    SetStatus(Format(QStringLiteral("Pro formy: %d (data wystawienia: %s)."), int(FItems.size()), FDates->Range().Text()));
}

void TfrmProformas::UpdateButtons()
{
    TProformaListItem item;
    const bool sel = TryGetItem(SelectedIndex(), item);
    // Without a selection the state is a placeholder; the conditions that use it also require sel.
    const TProformaState state = sel ? item.EffectiveState() : prsOpen;
    FNewButton->setEnabled(FCanEdit);
    // Enabled without the right to edit too, because OpenForEdit then shows the pro forma in the
    // viewer.
    FEditButton->setEnabled(sel);
    FCopyButton->setEnabled(FCanEdit && sel);
    FRealizeButton->setEnabled(FCanEdit && sel && state == prsOpen);
    // One button serves both directions: it restores a cancelled pro forma and cancels another. A
    // realized one can be neither cancelled nor deleted.
    FCancelButton->setText(sel && state == prsCancelled ? QStringLiteral("Przywróć pro formę")
                                                        : QStringLiteral("Anuluj pro formę"));
    FCancelButton->setEnabled(FCanEdit && sel && state != prsRealized);
    FDeleteButton->setEnabled(FCanEdit && sel && state != prsRealized);
    FPrintButton->setEnabled(sel);
    FPdfButton->setEnabled(sel);
    const bool email = bool(FEmail);
    SetControlVisible(FEmailButton, email);
    FEmailButton->setEnabled(email && FEmailBlocked.isEmpty() && sel && state != prsCancelled);
    // When sending is blocked, the tooltip gives the reason in place of the usual hint.
    FEmailButton->setToolTip(FEmailBlocked.isEmpty() ? kEmailHint : FEmailBlocked);
    SetControlVisible(FMailSettingsButton, email);
    FMailSettingsButton->setEnabled(email);
    // Available to everyone: the dialog opens read-only without the right to edit.
    FNumberingButton->setEnabled(true);
    FPendingButton->setEnabled(true);
}

// Also true for another user's draft: the lookup goes by document, and OpenForEdit has to compare
// the found draft's user with its own. Invoicing, cancelling and deleting all stop on it, so they
// cannot change a pro forma under an open edit.
bool TfrmProformas::HasOpenDraft(int proformaId)
{
    TDocumentDraftInfo draft;
    return FDrafts->FindForDocument(proformaId, draft);
}

// Runs the editor on a draft, reloads the list and describes the outcome. True means that the
// editor step was carried out, even when the user discarded the changes or left them in the draft.
bool TfrmProformas::OpenDraft(const TDocumentDraftInfo& info, bool restored)
{
    int savedId = 0;
    const TInvoiceFormOutcome outcome = DraftEditor ? DraftEditor(info, restored, savedId) : ifoNone;
    // After a save the stored document is focused, otherwise the one the draft belongs to. If both
    // ids are 0, the focus stays where it was.
    LoadProformas(savedId != 0 ? savedId : info.DocumentId);
    switch (outcome) {
    case ifoSaved: {
        TProformaListItem saved;
        // The number is looked up after the save, since a new pro forma had none in the list
        // before; if the lookup fails, the message goes without it.
        SetStatus(FProformas->FindItem(savedId, saved) ? Format(QStringLiteral("Zapisano pro formę %s."), saved.Number)
                                                       : QStringLiteral("Zapisano pro formę."));
        break;
    }
    case ifoDiscarded:
        SetStatus(QStringLiteral("Odrzucono zmiany - pro forma bez zmian."));
        break;
    case ifoKeptDraft:
        SetStatus(QStringLiteral("Zmiany zostały w wersji roboczej - dokończ je później (Niezakończone dokumenty)."));
        break;
    default:
        // Clears the message of an earlier action, which would otherwise seem to describe this
        // one.
        SetStatus(QString());
        break;
    }
    return true;
}

// The draft is begun inside ShowingErrors, so an error from beginning it and one from the editor
// are shown the same way.
bool TfrmProformas::StartDraft(const std::function<TDocumentDraftInfo()>& begin)
{
    return ShowingErrors(*this, [&] { return OpenDraft(begin(), false); });
}

bool TfrmProformas::NewProforma()
{
    return FCanEdit && StartDraft([this] { return FDefinition->BeginNewProforma(*FDrafts); });
}

bool TfrmProformas::EditProforma(int index)
{
    TProformaListItem item;
    return TryGetItem(index, item) && ShowingErrors(*this, [&] { return OpenForEdit(item); });
}

// Chooses between viewing and editing. A user without the right to edit, or a pro forma that is
// not open, gets the viewer. Otherwise a draft already kept for the document decides: none starts
// a new edit, another user's draft blocks it, and the user's own is offered for restoring.
bool TfrmProformas::OpenForEdit(const TProformaListItem& item)
{
    if (!FCanEdit || item.EffectiveState() != prsOpen) {
        const TInvoice proforma = FProformas->Load(item.Id);
        if (Viewer)
            Viewer(proforma);
        return true;
    }
    TDocumentDraftInfo draft;
    if (!FDrafts->FindForDocument(item.Id, draft))
        return OpenDraft(FDefinition->BeginEditProforma(*FDrafts, item.Id), false);
    // Another user's draft is neither opened nor discarded here; the message names its owner.
    if (draft.UserId != FDraftOwner.UserId) {
        SetStatus(Format(QStringLiteral("Pro formę edytuje użytkownik %s."), draft.OwnerText()), true);
        return false;
    }
    const int answer = AskRestore(Format(QStringLiteral("Pro forma ma niezakończoną edycję z %s (stanowisko %s). "
                                                        "Przywrócić wprowadzone wtedy zmiany?"),
                                         DateTimeText(draft.Modified), draft.Station));
    if (answer == mrYes)
        return OpenDraft(draft, true);
    // "No" gives up the old changes: their draft is discarded first, and a new one is begun from
    // the stored pro forma.
    if (answer == mrNo) {
        FDrafts->Discard(draft.Id);
        return OpenDraft(FDefinition->BeginEditProforma(*FDrafts, item.Id), false);
    }
    // Any other answer leaves the draft as it was and opens nothing.
    return false;
}

// Works for a pro forma in any state, cancelled and realized ones included, because the original
// is just read.
bool TfrmProformas::CopyProforma(int index)
{
    TProformaListItem item;
    return FCanEdit && TryGetItem(index, item) &&
           StartDraft([&] { return FDefinition->BeginCopyProforma(*FDrafts, item.Id); });
}

// Asks and then passes the index on; the right to edit, the state and open drafts are checked in
// RealizeProforma, which can also be called without the question.
bool TfrmProformas::AskRealizeProforma(int index)
{
    TProformaListItem item;
    if (!TryGetItem(index, item))
        return false;
    const QString question =
        Format(QStringLiteral("Wystawić fakturę VAT na podstawie pro formy %s? Powstanie faktura robocza z danymi pro "
                              "formy (dzisiejsza data) - numer faktura dostanie przy wystawieniu."),
               item.Number);
    return Confirm(question, QStringLiteral("Faktura z pro formy"), true, QStringLiteral("Wystaw fakturę")) &&
           RealizeProforma(index);
}

// Makes a draft invoice from an open pro forma and opens it in the invoice editor. The state and
// the open draft are checked before Realize, so a refusal changes nothing.
bool TfrmProformas::RealizeProforma(int index)
{
    TProformaListItem item;
    if (!FCanEdit || !TryGetItem(index, item))
        return false;
    if (item.EffectiveState() != prsOpen) {
        SetStatus(QStringLiteral("Fakturę wystawia się tylko na podstawie otwartej pro formy."), true);
        return false;
    }
    if (HasOpenDraft(item.Id)) {
        SetStatus(QStringLiteral("Pro forma ma niezakończoną edycję - zapisz albo odrzuć zmiany przed wystawieniem "
                                 "faktury."),
                  true);
        return false;
    }
    int invoiceId = 0;
    // The try covers Realize alone. Once it succeeds the invoice exists, so later trouble with
    // opening it must not be reported as a failed realization.
    try {
        invoiceId = FProformas->Realize(item.Id, FDraftOwner.UserName, Today());
    } catch (const EInvoiceError& e) {
        SetStatus(e.Message(), true);
        return false;
    } catch (const ECompanyError& e) {
        SetStatus(e.Message(), true);
        return false;
    }
    // Shows the new state of the pro forma in the list before the invoice editor opens over it.
    LoadProformas(item.Id);
    // Must come before OpenRealizedInvoice, which uses StatusIsError to see whether opening the
    // invoice failed; an old error left here would hide its final message.
    SetStatus(QString());
    OpenRealizedInvoice(item, invoiceId);
    return true;
}

// Opens the created invoice for editing and then reports what became of it. A draft error does not
// undo the invoice: the message sends the user to the invoice list to issue it there.
void TfrmProformas::OpenRealizedInvoice(const TProformaListItem& item, int invoiceId)
{
    TInvoiceFormOutcome outcome = ifoNone;
    try {
        int savedId = 0;
        const TDocumentDraftInfo info = FInvoiceDrafts->BeginEdit(invoiceId);
        if (InvoiceEditor)
            outcome = InvoiceEditor(info, false, savedId);
    } catch (const EDocumentDraftError& e) {
        SetStatus(Format(QStringLiteral("Utworzono fakturę roboczą na podstawie pro formy %s - wystaw ją na liście "
                                        "faktur. %s"),
                         item.Number, e.Message()),
                  true);
    }
    // Reloaded again because the editor may have issued, changed or deleted the invoice, which
    // changes the state and invoice columns of the pro forma.
    LoadProformas(item.Id);
    if (StatusIsError())
        return;
    TInvoice invoice;
    // The invoice number is read after issuing, since the invoice was still a draft without it
    // when the editor opened. With any outcome other than ifoIssued the user is told where to find
    // the draft invoice.
    if (outcome == ifoIssued && FInvoices->FindById(invoiceId, invoice))
        SetStatus(Format(QStringLiteral("Wystawiono fakturę %s na podstawie pro formy %s."), invoice.Number,
                         item.Number));
    else
        SetStatus(Format(QStringLiteral("Utworzono fakturę roboczą na podstawie pro formy %s - wystaw ją w oknie "
                                        "faktury albo na liście faktur. Usunięcie faktury roboczej przywraca pro "
                                        "formę jako otwartą."),
                         item.Number));
}

bool TfrmProformas::AskCancelProforma(int index)
{
    TProformaListItem item;
    if (!TryGetItem(index, item))
        return false;
    // The question is asked for cancelling, with "no" as the default; restoring goes ahead without
    // one, as it can be reversed with the same button.
    if (item.EffectiveState() != prsCancelled &&
        !Confirm(Format(QStringLiteral("Anulować pro formę %s?"), item.Number), kTitle, false,
                 QStringLiteral("Anuluj pro formę")))
        return false;
    return CancelProforma(index);
}

// Switches the state: a cancelled pro forma is restored, another one is cancelled. The direction
// comes from the item as last loaded.
bool TfrmProformas::CancelProforma(int index)
{
    TProformaListItem item;
    if (!FCanEdit || !TryGetItem(index, item))
        return false;
    if (HasOpenDraft(item.Id)) {
        SetStatus(QStringLiteral("Pro forma ma niezakończoną edycję - zapisz albo odrzuć zmiany."), true);
        return false;
    }
    return ShowingErrors(*this, [&] {
        QString status;
        if (item.EffectiveState() == prsCancelled) {
            FProformas->Restore(item.Id, FDraftOwner.UserName);
            status = Format(QStringLiteral("Przywrócono pro formę %s."), item.Number);
        } else {
            FProformas->Cancel(item.Id, FDraftOwner.UserName);
            status = Format(QStringLiteral("Anulowano pro formę %s."), item.Number);
        }
        // The message is composed beforehand and set after the reload, so it appears when the list
        // already shows the new state.
        LoadProformas(item.Id);
        SetStatus(status);
        return true;
    });
}

bool TfrmProformas::AskDeleteProforma(int index)
{
    TProformaListItem item;
    if (!TryGetItem(index, item))
        return false;
    // The index is used again after the question; DeleteProforma looks the item up afresh and
    // checks the right to edit.
    return Confirm(Format(QStringLiteral("Usunąć pro formę %s?"), item.Number), kTitle, false, QStringLiteral("Usuń")) &&
           DeleteProforma(index);
}

bool TfrmProformas::DeleteProforma(int index)
{
    TProformaListItem item;
    if (!FCanEdit || !TryGetItem(index, item))
        return false;
    if (HasOpenDraft(item.Id)) {
        SetStatus(QStringLiteral("Pro forma ma niezakończoną edycję - odrzuć zmiany przed usunięciem."), true);
        return false;
    }
    return ShowingErrors(*this, [&] {
        FProformas->Delete(item.Id);
        // The deleted id is still the focused one when the reload starts, is then not found, and
        // the focus falls on the first row.
        LoadProformas(0);
        SetStatus(Format(QStringLiteral("Usunięto pro formę %s."), item.Number));
        return true;
    });
}

bool TfrmProformas::PrintProforma(int index)
{
    TProformaListItem item;
    return TryGetItem(index, item) && ShowingAnyError(*this, [&] {
               // The list item holds just the columns of the grid, so the whole document is loaded
               // for the print.
               const TInvoice proforma = FProformas->Load(item.Id);
               if (Printer)
                   Printer(proforma);
               return true;
           });
}

bool TfrmProformas::SaveProformaPdf(int index, const QString& fileName)
{
    TProformaListItem item;
    return TryGetItem(index, item) && ShowingAnyError(*this, [&] {
               const TInvoice proforma = FProformas->Load(item.Id);
               // A name given by the caller skips the dialog. An empty one asks through PdfFile,
               // and a cancelled dialog ends with false and no message.
               const QString name = !fileName.isEmpty() ? fileName : (PdfFile ? PdfFile(proforma) : QString());
               if (name.isEmpty())
                   return false;
               PdfWriter(proforma, name);
               SetStatus(Format(QStringLiteral("Zapisano pro formę %s w pliku %s."), proforma.Number, name));
               return true;
           });
}

bool TfrmProformas::SendProformaEmail(int index)
{
    TProformaListItem item;
    if (!FEmail || !TryGetItem(index, item))
        return false;
    // Checked here as well as in UpdateButtons, because the method can be called without the
    // button.
    if (item.EffectiveState() == prsCancelled) {
        SetStatus(QStringLiteral("Pro forma jest anulowana - nie wysyła się jej."), true);
        return false;
    }
    return ShowingAnyError(*this, [&] {
        const TInvoice proforma = FProformas->Load(item.Id);
        QString status;
        bool isError = false;
        // The service gets PdfWriter to make the attachment, so the e-mail and the PDF button
        // produce the document the same way. It fills status and isError itself; an empty status
        // leaves the line unchanged.
        const bool sent = FEmail->SendProforma(proforma, PdfWriter, status, isError);
        if (!status.isEmpty())
            SetStatus(status, isError);
        return sent;
    });
}

// Takes the e-mail service after construction; a null one hides both mail buttons. The reason for
// blocking is asked once, here, and kept for UpdateButtons.
void TfrmProformas::EnableEmail(IInvoiceEmailPtr email)
{
    FEmail = std::move(email);
    FEmailBlocked.clear();
    if (FEmail) {
        try {
            FEmailBlocked = FEmail->BlockedReason();
        } catch (const std::exception&) {
            // If the reason cannot be read, sending is left enabled, and an error then shows up in
            // SendProformaEmail.
            FEmailBlocked.clear();
        }
    }
    UpdateButtons();
}

// False covers both a cancelled dialog and read-only viewing; the message appears after a save
// alone.
bool TfrmProformas::EditNumbering()
{
    if (!TfrmProformaNumbering::Execute(FProformas.get(), FCanEdit, Today()))
        return false;
    SetStatus(QStringLiteral("Zapisano numerację pro form - obowiązuje od następnej nowej pro formy."));
    return true;
}

// Gives the shared window of unfinished documents three callbacks: resume, discard and the caption
// of a document type. The first two work through this window's own drafts service and turn away
// drafts of other kinds.
void TfrmProformas::PendingClick()
{
    TfrmPendingDrafts::Execute(
        &FInvoices->Connection(), FDraftOwner,
        [this](const TDocumentDraftInfo& info) {
            // Reads the draft again by its id, so the editor gets its current content and not the
            // entry listed earlier.
            return IsProformaDraft(info) && OpenDraft(FDrafts->Get(info.Id), true);
        },
        [this](const TDocumentDraftInfo& info) {
            if (!IsProformaDraft(info))
                throw EDocumentDraftError(
                    Format(QStringLiteral("Nieobsługiwany rodzaj dokumentu: %s."), info.DocumentType));
            FDrafts->Discard(info.Id);
        },
        [](const QString& documentType) {
            return documentType.compare(kProformaDraftType, Qt::CaseInsensitive) == 0
                       ? QStringLiteral("Faktura pro forma")
                       : documentType;
        });
    // Discarded drafts do not pass through OpenDraft, so the list is reloaded once more after the
    // window closes.
    LoadProformas(0);
}

bool TfrmProformas::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FView && event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Qt reports the main Enter key as Key_Return and the keypad one as Key_Enter. Returning
        // true consumes the key, so neither the grid nor a default button of the window reacts to
        // it as well.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            EditProforma(SelectedIndex());
            return true;
        }
    }
    return TAppCodeForm::eventFilter(watched, event);
}

} // namespace vendaro
