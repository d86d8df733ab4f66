/*
 * Shows the invoices stored for one company and environment, and lets the user download, import,
 * skip, link and open them. Initialize supplies the repository and rights, and LoadItems then
 * fills FItems with the whole list and FShown with the rows passing the kind filter; row numbers
 * refer to FShown. Sync plans in the window, fetches through RunKsefBackground and ends in
 * SyncFinished, which writes the result. Actions end by reloading, and UpdateButtons derives what
 * is allowed from the rights, FBusy and the items. FGuard tells late callbacks that the window is
 * gone.
 */
#include "windows/ksef/KsefInboxForm.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "core/Logger.h"
#include "core/users/User.h"
#include "ksef/background/KsefAutoDownload.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppEditors.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/GridBinding.h"
#include "ui/grid/AppGridTable.h"

#include <QApplication>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QMetaObject>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QTableView>
#include <QTimer>

namespace vendaro {

namespace {

const QString kTitle = QStringLiteral("Faktury z KSeF");

QString StateText(const TKsefInboxItem& item)
{
    // An imported invoice is described by where it went, purchases or sales; other states use the
    // common caption.
    if (item.State == kbsImported)
        return item.Kind == kikPurchase ? QStringLiteral("w zakupach") : QStringLiteral("w sprzedaży");
    return KsefInboxStateCaption(item.State);
}

int LinkedDocumentId(const TKsefInboxItem& item)
{
    // Zero means there is nothing to open, and an id stored on an item in another state is
    // ignored. An imported purchase with PurchaseId 7 gives 7; an imported sales invoice gives its
    // InvoiceId.
    if (item.State != kbsImported)
        return 0;
    return item.Kind == kikPurchase ? item.PurchaseId : item.InvoiceId;
}

} // namespace

// Builds the controls only. There is no repository yet, so LoadItems returns at once and the
// action buttons stay disabled until Initialize and the setters have run.
TfrmKsefInbox::TfrmKsefInbox(QWidget* owner) : TAppCodeForm(owner, kTitle), FGuard(std::make_shared<TKsefAutoGuard>())
{
    setWindowTitle(kTitle);
    TAppGroup* commands = AddPanel("pnlCommands", Body(), ldHorizontal);
    FSyncButton = AddButton("btnSync", commands, QStringLiteral("Pobierz z KSeF"), aiDownload, [this] { Sync(); });
    FDateFrom = AddDate("edDateFrom", commands, QStringLiteral("Pierwsze pobieranie od:"));
    FImportButton =
        AddButton("btnImport", commands, QStringLiteral("Przenieś do programu"), aiSave, [this] { ImportAll(); });
    FSkipButton = AddButton("btnSkip", commands, QStringLiteral("Pomiń"), aiCancel, [this] { SkipSelected(); });
    FOpenDocumentButton = AddButton("btnOpenDocument", commands, QStringLiteral("Otwórz dokument"), aiEdit,
                                    [this] { OpenSelectedDocument(); });
    FOpenDocumentButton->setToolTip(
        QStringLiteral("Faktura przeniesiona do programu - okno faktury zakupu albo sprzedaży, po jego zamknięciu "
                       "powrót do okna „Faktury z KSeF” (także dwuklik w wiersz i Enter)"));
    FPreviewButton = AddButton("btnPreview", commands, QStringLiteral("Podgląd"), aiPrint, nullptr);
    FPdfButton = AddButton("btnPdf", commands, QStringLiteral("PDF"), aiSave, nullptr);
    FContractorsButton =
        AddButton("btnContractors", commands, QStringLiteral("Kontrahenci do kartoteki"), aiContractor, nullptr);
    FProductsButton = AddButton("btnProducts", commands, QStringLiteral("Pozycje do kartoteki"), aiProduct,
                                [this] { LinkProducts(); });
    FSuppliersButton = AddButton("btnSuppliers", commands, QStringLiteral("Sprawdź dostawców"), aiVerify, nullptr);
    FSuppliersButton->setToolTip(QStringLiteral(
        "Status VAT dostawców faktur zakupu i rachunki z faktur na białej liście (dowód w historii sprawdzeń)"));
    FKindFilter = AddCombo("cbKind", commands, QStringLiteral("Pokaż:"),
                           {QStringLiteral("wszystkie"), QStringLiteral("zakupy"), QStringLiteral("sprzedaż")}, 110);
    FKindFilter->setCurrentIndex(0);
    FClearButton = AddButton("btnClear", commands, QStringLiteral("Wyczyść historię"), aiDelete, [this] { ClearHistory(); });
    FClearButton->setToolTip(QStringLiteral("Usuń listę faktur pobranych z KSeF i daty pobierania - kolejne pobieranie "
                                            "od daty z pola (tylko administrator)"));
    // Printing, the contractor and product catalogues and the open of a document
    // come with their own modules; their buttons stay hidden until then.
    for (QPushButton* hidden :
         {FOpenDocumentButton, FPreviewButton, FPdfButton, FContractorsButton, FProductsButton})
        SetControlVisible(hidden, false);
    FSuppliersButton->setEnabled(false);

    FSyncInfo = AddLabel("lblSyncInfo", Body(), QString());
    FSyncInfo->setWordWrap(true);
    FResultInfo = AddLabel("lblResult", Body(), QString());
    FResultInfo->setWordWrap(true);
    FProgress = AddItem(Body(), new QProgressBar(this));
    FProgress->setObjectName(QStringLiteral("pbProgress"));
    FProgress->setTextVisible(true);
    SetControlVisible(FProgress, false);

    FView = AddGrid("grdInbox", Body(), 420);
    GridPrepareView(FView);
    TAppGridTable::Find(FView)->SetGroupByBoxVisible(false);
    using TItem = TKsefInboxItem;
    FColumns = std::make_unique<TGridBinding<TItem>>();
    TGridBinding<TItem>& columns = *FColumns;
    columns.Add(QStringLiteral("Id"), &TItem::Id, 0).Hidden = true;
    columns.Add(QStringLiteral("Rodzaj"), gvtString, 70, [](const TItem& i) { return KsefInboxKindCaption(i.Kind); });
    columns.Add(QStringLiteral("Numer"), gvtString, 140, [](const TItem& i) { return i.Metadata.InvoiceNumber; });
    columns.Add(QStringLiteral("Kontrahent"), gvtString, 220, [](const TItem& i) { return i.CounterpartyName(); });
    columns.Add(QStringLiteral("NIP"), gvtString, 90, [](const TItem& i) { return i.CounterpartyId(); });
    columns.Add(QStringLiteral("Wystawiona"), gvtDate, 80, [](const TItem& i) { return QVariant(i.Metadata.IssueDate); });
    columns.Add(QStringLiteral("Brutto"), gvtCurrency, 90, [](const TItem& i) {
        return QVariant::fromValue(i.Metadata.GrossAmount);
    }).Format = QStringLiteral(",0.00");
    columns.Add(QStringLiteral("Waluta"), gvtString, 50, [](const TItem& i) { return i.Metadata.CurrencyCode; });
    columns.Add(QStringLiteral("Stan"), gvtString, 90, [](const TItem& i) { return StateText(i); });
    columns.Add(QStringLiteral("Komunikat"), &TItem::Message, 240);
    columns.Add(QStringLiteral("Numer KSeF"), gvtString, 250, [](const TItem& i) { return i.Metadata.KsefNumber; });
    columns.CreateColumns(FView);
    // Skipping and opening depend on the focused row, so the buttons are worked out again on every
    // change of row.
    if (QItemSelectionModel* selection = FView->selectionModel())
        connect(selection, &QItemSelectionModel::currentChanged, this, [this] { UpdateButtons(); });
    connect(FKindFilter, qOverload<int>(&QComboBox::currentIndexChanged), this, [this] { LoadItems(); });
    connect(FView, &QTableView::doubleClicked, this, [this] {
        // A double click does not pass through the button's enabled state, so the same condition
        // is tested here.
        if (CanOpenDocument(SelectedIndex()))
            OpenSelectedDocument();
    });
    AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, [this] { close(); });
    FProgressTimer = new QTimer(this);
    // One tick a second matches the resolution of the elapsed time shown in the status.
    FProgressTimer->setInterval(1000);
    connect(FProgressTimer, &QTimer::timeout, this, [this] { UpdateElapsed(); });
    resize(1180, 600);
    UpdateButtons();
}

// Queued progress calls keep their own reference to the guard, so they can still read it after the
// window is gone and see that they must do nothing.
TfrmKsefInbox::~TfrmKsefInbox() { FGuard->Alive = false; }

// Must run before the window is used. The fields are set before LoadItems and UpdateSyncInfo,
// because both read the environment code and the rights. Throws when the repository is null.
void TfrmKsefInbox::Initialize(std::shared_ptr<TKsefInboxRepository> repository, const QString& companyCaption,
                               const QString& login, bool canEdit, bool isAdministrator,
                               const QString& environmentCode, TKsefSourceFactory sourceFactory,
                               const QDate& defaultFrom)
{
    if (!repository)
        throw EArgumentNilError(QStringLiteral("Okno faktur z KSeF wymaga repozytorium."));
    FRepository = std::move(repository);
    FLogin = login;
    FCanEdit = canEdit;
    FIsAdministrator = isAdministrator;
    FEnvironmentCode = environmentCode;
    FSourceFactory = std::move(sourceFactory);
    FDateFrom->SetDate(defaultFrom);
    // Production is the normal case and is not named in the title; any other environment is, so
    // test data cannot be mistaken for real invoices. Letter case does not matter.
    SetTitle(kTitle, companyCaption + (environmentCode.compare(u"PROD", Qt::CaseInsensitive) == 0
                                           ? QString()
                                           : QStringLiteral(" - środowisko ") + environmentCode));
    SetControlVisible(FClearButton, TKsefInboxRepository::CanClearHistory(isAdministrator));
    LoadItems(0);
    UpdateSyncInfo();
    if (!FCanEdit)
        SetStatus(QStringLiteral("Okno tylko do podglądu - nie masz uprawnień do zmiany danych."));
}

// Receiving is a separate right from editing: Sync needs both, while importing and skipping need
// only FCanEdit.
void TfrmKsefInbox::SetCanReceive(bool value)
{
    FCanReceive = value;
    UpdateButtons();
}

void TfrmKsefInbox::SetPurchaseRepository(std::shared_ptr<TPurchaseRepository> repository)
{
    FPurchases = std::move(repository);
    // The button appears only when there is both a purchase repository and a registered product
    // catalogue; linking needs the two together.
    SetControlVisible(FProductsButton, FPurchases && PurchaseProductCatalog());
    UpdateButtons();
}

// Prepares the linking of purchase lines to products without saving anything. Originals and
// Invoices are filled in pairs, so the same index is the same invoice before and after linking;
// AddProducts relies on that to find the changed lines.
TKsefProductPlan TfrmKsefInbox::CollectProducts()
{
    TKsefProductPlan plan;
    const IPurchaseProductCatalogPtr& catalog = PurchaseProductCatalog();
    if (!FPurchases || !catalog)
        return plan;
    plan.Products = catalog->Products();
    // Works on the rows left by the grid's own filter, so the user narrows the set by filtering.
    // The record numbers index FShown, hence the range check.
    for (int record : TAppGridTable::Find(FView)->FilteredRecords()) {
        if (record < 0 || record >= FShown.size())
            continue;
        const TKsefInboxItem& item = FShown[record];
        // Only purchases that already have a document in the program have lines to link.
        if (item.Kind != kikPurchase || item.PurchaseId == 0)
            continue;
        TPurchaseInvoice invoice;
        if (!FPurchases->FindById(item.PurchaseId, invoice) || invoice.Rejected)
            continue;
        plan.Originals.append(invoice);
        TPurchaseInvoice copy = invoice;
        plan.Linked += LinkPurchaseLinesToProducts(copy, plan.Products, FPurchases->SupplierProductLinks(copy));
        plan.Invoices.append(copy);
    }
    // Taken from the copies after linking, not from the originals, so lines just matched to a
    // product are already marked when the candidates are chosen.
    plan.Candidates = PurchaseProductCandidates(plan.Invoices, plan.Products);
    return plan;
}

// Saves a plan made by CollectProducts. With addNew false, the candidates are left alone and only
// links to existing products are written. Returns true if a product was added or an invoice saved,
// even when other invoices failed.
bool TfrmKsefInbox::AddProducts(TKsefProductPlan& plan, bool addNew)
{
    const IPurchaseProductCatalogPtr& catalog = PurchaseProductCatalog();
    if (!FCanEdit || FBusy || !FPurchases || !catalog)
        return false;
    TPurchaseProductsResult added;
    // Done before the loop below, which compares plan.Invoices with the originals, so links to the
    // new products are saved in the same pass.
    if (addNew && !plan.Candidates.isEmpty())
        added = AddPurchaseProducts(catalog.get(), plan.Invoices, plan.Candidates, plan.Products);
    QStringList errors = added.Errors;
    int linked = 0;
    int invoices = 0;
    for (int j = 0; j < plan.Invoices.size(); ++j) {
        QList<int> positions;
        QList<int> productIds;
        // Invoices whose lines kept their products are not written at all.
        if (!ChangedLineProducts(plan.Originals[j], plan.Invoices[j], positions, productIds))
            continue;
        try {
            FPurchases->SetLineProducts(plan.Invoices[j].Id, positions, productIds, FLogin);
            ++invoices;
            // Counts lines, while invoices counts documents: two invoices with 3 and 1 changed
            // lines give 4 and 2.
            linked += int(positions.size());
        } catch (const EPurchaseError& e) {
            // The error is collected and the loop goes on, so one refused invoice does not stop
            // the others.
            errors << Format(QStringLiteral("faktura %s: %s"), plan.Invoices[j].Number, ExceptionText(e));
        } catch (const ECompanyError& e) {
            errors << Format(QStringLiteral("faktura %s: %s"), plan.Invoices[j].Number, ExceptionText(e));
        }
    }
    QString text = Format(QStringLiteral("Dodano do kartoteki pozycji: %d. Powiązano pozycji faktur zakupu: %d (faktur: %d)."),
                          int(added.Added.size()), linked, invoices);
    // The window shows at most three errors and the log gets all of them: with 5 errors, three are
    // shown and the rest are announced as 2 more.
    for (int i = 0; i < std::min(3, int(errors.size())); ++i)
        text += u' ' + errors[i];
    if (errors.size() > 3)
        text += Format(QStringLiteral(" (i %d innych błędów - dziennik programu)."), int(errors.size()) - 3);
    for (const QString& error : errors)
        LogWarning(QStringLiteral("Pozycje faktur z KSeF do kartoteki: ") + error);
    LogInfoFmt(QStringLiteral("Pozycje faktur z KSeF do kartoteki (%s): dodano %d, powiązano %d pozycji w %d fakturach."),
               FLogin, int(added.Added.size()), linked, invoices);
    ShowResult(text, !errors.isEmpty());
    return !added.Added.empty() || invoices > 0;
}

// Chooses what to do from the plan: new products are added after confirmation, existing matches
// alone are linked without asking, and if there is neither, only a message appears.
bool TfrmKsefInbox::LinkProducts()
{
    TKsefProductPlan plan;
    try {
        plan = CollectProducts();
    } catch (const std::exception& e) {
        ShowResult(ExceptionText(e), true);
        return false;
    }
    const IPurchaseProductCatalogPtr& catalog = PurchaseProductCatalog();
    if (plan.Invoices.isEmpty() || !catalog) {
        ShowResult(QStringLiteral("Brak faktur zakupu z KSeF przeniesionych do programu."), false);
        return false;
    }
    if (!plan.Candidates.isEmpty()) {
        if (catalog->CanAdd()) {
            const QString question = Format(
                QStringLiteral("Dodać do kartoteki towarów i usług %d pozycji z faktur zakupu z KSeF: %s?%s"),
                int(plan.Candidates.size()), PurchaseProductCandidatesText(plan.Invoices, plan.Candidates, 5),
                plan.Linked >= 1
                    ? Format(QStringLiteral(" Pozycje z odpowiednikiem w kartotece zostaną powiązane (%d)."), plan.Linked)
                    : QString());
            // OnConfirmProducts, when set, answers in place of the dialog. The question lists up
            // to five candidates by passing 5 to the text function.
            const bool yes = OnConfirmProducts ? OnConfirmProducts(question)
                                               : AskConfirmation(question, QStringLiteral("Pozycje do kartoteki"), true,
                                                                 QStringLiteral("Dodaj"));
            return yes && AddProducts(plan, true);
        }
        // Without the right to add products, the matches with existing ones are still saved.
        if (plan.Linked > 0)
            AddProducts(plan, false);
        ShowResult(Format(QStringLiteral("Pozycji spoza kartoteki: %d - brak prawa dodawania do kartoteki towarów i "
                                         "usług."),
                          int(plan.Candidates.size())),
                   true);
        return false;
    }
    if (plan.Linked == 0) {
        ShowResult(QStringLiteral("Pozycje towarów i usług faktur zakupu z KSeF są już w kartotece (środki trwałe i "
                                  "WNiP - poza kartoteką)."),
                   false);
        return false;
    }
    return AddProducts(plan, false);
}

void TfrmKsefInbox::SetOnOpenDocument(TKsefOpenDocumentFunc open)
{
    FOnOpenDocument = std::move(open);
    // The button is visible only while there is a callback to handle it; passing an empty function
    // hides it again.
    SetControlVisible(FOpenDocumentButton, bool(FOnOpenDocument));
    UpdateButtons();
}

int TfrmKsefInbox::SelectedIndex() const
{
    const int row = GridFocusedRow(FView);
    // Returns an index into FShown or -1, so callers only have to test for a negative value.
    return row >= 0 && row < FShown.size() ? row : -1;
}

// Reloads the list and puts the focus back on the same invoice. Rows can move after a reload, so
// the invoice is remembered by Id and not by row; a selectId of 0 means the one focused now.
void TfrmKsefInbox::LoadItems(int selectId)
{
    if (!FRepository)
        return;
    if (selectId == 0) {
        const int index = SelectedIndex();
        selectId = index >= 0 ? FShown[index].Id : 0;
    }
    try {
        FItems = FRepository->List(FEnvironmentCode);
    } catch (const Exception& e) {
        // After a failed read the list is emptied, so the grid and the buttons do not go on
        // working with old rows.
        FItems.clear();
        ShowResult(e.Message(), true);
    }
    FShown.clear();
    // The numbers follow the order of the entries in FKindFilter: 0 all, 1 purchases, 2 sales. A
    // change there must be made here too.
    const int kind = FKindFilter->currentIndex();
    for (const TKsefInboxItem& item : FItems)
        if (kind == 0 || (kind == 1 && item.Kind == kikPurchase) || (kind == 2 && item.Kind == kikSales))
            FShown.append(item);
    FColumns->FillList(FView, FShown);
    int focus = -1;
    for (int row = 0; row < FShown.size() && selectId != 0; ++row)
        if (FShown[row].Id == selectId) {
            focus = row;
            break;
        }
    // If the invoice is gone or filtered out, the first row gets the focus; an empty list gets
    // none.
    if (focus < 0 && !FShown.isEmpty())
        focus = 0;
    if (focus >= 0)
        GridFocusRecord(FView, focus);
    UpdateButtons();
}

bool TfrmKsefInbox::CanOpenDocument(int index) const
{
    // The index must come from SelectedIndex: only a negative value is rejected here before FShown
    // is read.
    return index >= 0 && FOnOpenDocument && !FBusy && LinkedDocumentId(FShown[index]) != 0;
}

void TfrmKsefInbox::UpdateButtons()
{
    const int index = SelectedIndex();
    bool importable = false;
    // Looks at FItems and not at the visible rows, because ImportAll works on the whole
    // environment: a downloaded sales invoice keeps the button enabled while only purchases are
    // shown. Items with an error count as well, so they can be tried again.
    for (const TKsefInboxItem& item : FItems)
        importable = importable || item.State == kbsDownloaded || item.State == kbsError;
    FSyncButton->setEnabled(FCanEdit && FCanReceive && !FBusy && bool(FSourceFactory));
    FImportButton->setEnabled(FCanEdit && !FBusy && importable);
    FProductsButton->setEnabled(FCanEdit && !FBusy && FPurchases && PurchaseProductCatalog());
    FSkipButton->setEnabled(FCanEdit && !FBusy && index >= 0 && FShown[index].State != kbsImported &&
                            FShown[index].State != kbsSkipped);
    FOpenDocumentButton->setEnabled(CanOpenDocument(index));
    FClearButton->setEnabled(FCanEdit && !FBusy && TKsefInboxRepository::CanClearHistory(FIsAdministrator) &&
                             !FItems.isEmpty());
}

void TfrmKsefInbox::UpdateSyncInfo()
{
    QStringList parts;
    if (FRepository) {
        for (TKsefInboxKind kind : {kikSales, kikPurchase}) {
            QDateTime utc;
            try {
                if (FRepository->TryGetSyncFrom(FEnvironmentCode, kind, utc))
                    parts << Format(QStringLiteral("%s do %s"), KsefInboxKindCaption(kind),
                                    utc.toLocalTime().toString(QStringLiteral("dd.MM.yyyy HH:mm")));
            } catch (const Exception&) {
            }
        }
    }
    FSyncInfo->setText(parts.isEmpty()
                           ? QStringLiteral("Faktur jeszcze nie pobierano - pierwsze pobieranie obejmie faktury od daty "
                                            "z pola.")
                           : QStringLiteral("Pobrano z KSeF: ") + parts.join(QStringLiteral(", ")) +
                                 QStringLiteral(". Kolejne pobieranie - od tej chwili."));
    // The date matters only for the first download. Once either kind has a stored time, the field
    // is locked and the next run starts from that time.
    FDateFrom->setEnabled(FCanEdit && parts.isEmpty() && !FBusy);
}

void TfrmKsefInbox::ShowResult(const QString& text, bool isError)
{
    FResultInfo->setText(text);
    SetStatus(text, isError);
}

void TfrmKsefInbox::ShowProgress(const QString& step, int done, int planned)
{
    FProgressStep = step;
    if (planned < 1) {
        FProgress->setRange(0, 0); // a marquee while listing
        FProgress->setFormat(QString());
    } else {
        FProgress->setRange(0, planned);
        // Limited to the planned number, so 12 done of 10 planned still reads "10 z 10".
        FProgress->setValue(std::min(done, planned));
        FProgress->setFormat(Format(QStringLiteral("%d z %d"), std::min(done, planned), planned));
    }
    SetControlVisible(FProgress, true);
    UpdateElapsed();
}

void TfrmKsefInbox::HideProgress()
{
    FProgressTimer->stop();
    // A range of 0 to 0 would keep the bar in its busy animation, so a normal range is restored
    // before hiding it.
    FProgress->setRange(0, 1);
    FProgress->setValue(0);
    SetControlVisible(FProgress, false);
    // An empty step also makes UpdateElapsed return early, so it cannot overwrite the final
    // status.
    FProgressStep.clear();
}

void TfrmKsefInbox::UpdateElapsed()
{
    if (FProgressStep.isEmpty())
        return;
    // Not below zero, in case the clock is set back during the download. 125 seconds are shown as
    // 2:05.
    const qint64 seconds = std::max<qint64>(0, FBusyStart.secsTo(Clock::Now()));
    SetStatus(Format(QStringLiteral("%s (%d:%.2d)"), FProgressStep, int(seconds / 60), int(seconds % 60)));
}

// Checks the rights, plans the download and starts it. In background mode true means only that it
// has started; the outcome arrives in SyncFinished.
bool TfrmKsefInbox::Sync()
{
    if (!FCanEdit || FBusy || !FSourceFactory)
        return false;
    if (!FCanReceive) {
        ShowResult(PermissionDeniedMessage(upReceive), true);
        return false;
    }
    // The automatic download works on the same inbox, so a manual one does not start beside it.
    if (BackgroundBusy && BackgroundBusy()) {
        ShowResult(QStringLiteral("Trwa pobieranie faktur z KSeF w tle - lista odświeży się po jego zakończeniu."), true);
        return false;
    }
    ShowResult(QString(), false);
    auto plan = std::make_shared<TKsefSyncPlan>();
    IKsefInvoiceSourcePtr source;
    try {
        // An empty or invalid date falls back to the first day of the previous month: on 10
        // January that is 1 December. The plan gets local midnight converted to UTC, so at UTC+1 a
        // start of 1 February becomes 31 January 23:00.
        QDate from = FDateFrom->Date();
        if (!from.isValid()) {
            const QDate previous = Clock::Today().addMonths(-1);
            from = QDate(previous.year(), previous.month(), 1);
        }
        *plan = FRepository->PlanSync(FEnvironmentCode, QDateTime(from, QTime(0, 0)).toUTC(),
                                      TKsefAutoDownloader::MaxDownloadsPerRun);
        source = FSourceFactory();
        // A missing source is turned into an exception, so it ends in the same message path as a
        // failed plan.
        if (!source)
            throw Exception(QStringLiteral("Połączenie z KSeF jest niedostępne - sprawdź ustawienia KSeF firmy."));
    } catch (const Exception& e) {
        ShowResult(e.Message(), true);
        return false;
    }
    // Set before ShowProgress, which calculates the elapsed time from it straight away.
    FBusyStart = Clock::Now();
    ShowProgress(QStringLiteral("Łączenie z KSeF..."), 0, 0);
    if (RunInBackground) {
        // Set before the two updates below, which read it to lock the buttons and the date. It
        // also makes a second Sync return and CanClose refuse.
        FBusy = true;
        UpdateButtons();
        UpdateSyncInfo();
        FProgressTimer->start();
    }
    // Shared, because the worker and the finishing step both use it after Sync has returned.
    auto fetched = std::make_shared<TKsefSyncFetch>();
    const TKsefAutoGuardPtr guard = FGuard;
    QPointer<TfrmKsefInbox> self(this);
    // The worker reports through queued calls that check the guard first.
    const TKsefFetchProgress progress = [guard, self, inBackground = RunInBackground](const QString& step, int done,
                                                                                     int planned) {
        // The mode is captured by value, so the worker does not read a member of the window.
        // Without a background run the window is updated directly.
        if (!inBackground) {
            if (guard->Alive && self)
                self->ShowProgress(step, done, planned);
            return;
        }
        QMetaObject::invokeMethod(
            qApp, [guard, self, step, done, planned] {
                // Queued on qApp, this runs in the GUI thread, where the window is also destroyed,
                // so it cannot disappear between the check and the call.
                if (guard->Alive && self)
                    self->ShowProgress(step, done, planned);
            },
            Qt::QueuedConnection);
    };
    // The first function may run on the worker and therefore captures no pointer to the window;
    // the second one does use the window, and the guard is passed along for it.
    RunKsefBackground(
        RunInBackground, FGuard,
        [plan, source, fetched, progress] {
            try {
                *fetched = TKsefInboxRepository::Fetch(*plan, *source, progress);
            } catch (const Exception& e) {
                *fetched = TKsefSyncFetch();
                // An exception becomes an empty fetch that carries only the message, so the
                // finishing step still runs, closes the session and unlocks the window.
                fetched->StopMessage = e.Message();
            } catch (const std::exception& e) {
                *fetched = TKsefSyncFetch();
                fetched->StopMessage = QString::fromLocal8Bit(e.what());
            }
        },
        [this, plan, fetched, source] { SyncFinished(*plan, *fetched, source); });
    return true;
}

void TfrmKsefInbox::SyncFinished(const TKsefSyncPlan& plan, const TKsefSyncFetch& fetch,
                                 const IKsefInvoiceSourcePtr& source)
{
    // Cleared first, because LoadItems and UpdateSyncInfo at the end decide from it what to
    // enable.
    FBusy = false;
    HideProgress();
    try {
        source->Finish();
    } catch (const Exception& e) {
        // A failure to close the session is only logged: the invoices are already fetched and are
        // still applied below.
        LogWarning(QStringLiteral("Faktury z KSeF - zakończenie sesji: ") + e.Message());
    }
    try {
        // Needs the same plan the fetch was made from. Saving happens here, not in the worker's
        // function.
        const TKsefSyncResult result = FRepository->ApplySync(plan, fetch, FLogin);
        QString text = KsefSyncSummary(result);
        for (const QString& line : result.Messages)
            text += u'\n' + line;
        ShowResult(text, result.Errors > 0 || !result.StopMessage.isEmpty());
        // The listener is told only when documents were imported or linked, not after a download
        // that changed nothing in the program.
        if ((result.Imported > 0 || result.Linked > 0) && OnTransferred)
            OnTransferred();
    } catch (const Exception& e) {
        ShowResult(e.Message(), true);
    }
    LoadItems();
    UpdateSyncInfo();
}

bool TfrmKsefInbox::ImportAll()
{
    // The enabled state holds the conditions from UpdateButtons, so a direct call obeys the same
    // rules as a click.
    if (!FImportButton->isEnabled())
        return false;
    try {
        const TKsefSyncResult result = FRepository->ImportDownloaded(FEnvironmentCode, FLogin);
        QString text = KsefSyncSummary(result);
        for (const QString& line : result.Messages)
            text += u'\n' + line;
        ShowResult(text, result.Errors > 0);
        if ((result.Imported > 0 || result.Linked > 0) && OnTransferred)
            OnTransferred();
    } catch (const Exception& e) {
        ShowResult(e.Message(), true);
    }
    // Reloaded after an error too, since some invoices may have changed state before it. True
    // means the import was attempted, not that it succeeded.
    LoadItems();
    return true;
}

bool TfrmKsefInbox::SkipSelected(bool ask)
{
    const int index = SelectedIndex();
    if (!FSkipButton->isEnabled() || index < 0)
        return false;
    // A copy, because LoadItems below rebuilds FShown and a reference into it would no longer be
    // valid.
    const TKsefInboxItem item = FShown[index];
    if (ask && !AskConfirmation(Format(QStringLiteral("Pominąć fakturę %s? Nie zostanie przeniesiona do programu."),
                                       item.Metadata.InvoiceNumber),
                                kTitle))
        return false;
    try {
        FRepository->SetState(item.Id, kbsSkipped, QString(), 0, 0);
    } catch (const Exception& e) {
        ShowResult(e.Message(), true);
        return false;
    }
    // Asks for the same invoice by Id, so the focus stays on it after the reload if the filter
    // still shows it.
    LoadItems(item.Id);
    return true;
}

bool TfrmKsefInbox::ClearHistory(bool ask)
{
    if (!FClearButton->isEnabled())
        return false;
    if (ask && !AskConfirmation(QStringLiteral("Usunąć listę faktur pobranych z KSeF i daty pobierania? Dokumenty w "
                                               "programie zostaną bez zmian."),
                                kTitle))
        return false;
    try {
        const int removed = FRepository->ClearHistory(FEnvironmentCode, FIsAdministrator);
        ShowResult(Format(QStringLiteral("Usunięto z historii pobierania: %d."), removed), false);
    } catch (const Exception& e) {
        ShowResult(e.Message(), true);
        return false;
    }
    LoadItems();
    // Reads the stored download times again, so the date field opens for editing if none are left.
    UpdateSyncInfo();
    return true;
}

bool TfrmKsefInbox::OpenSelectedDocument()
{
    const int index = SelectedIndex();
    if (!CanOpenDocument(index))
        return false;
    // Copied because the list may be rebuilt while the document is open, for instance by
    // RefreshAfterBackground.
    const TKsefInboxItem item = FShown[index];
    try {
        // False from the callback means nothing was opened, so there is no reload.
        if (!FOnOpenDocument(item.Kind, LinkedDocumentId(item)))
            return false;
    } catch (const Exception& e) {
        ShowResult(e.Message(), true);
        return false;
    }
    LoadItems(item.Id);
    return true;
}

void TfrmKsefInbox::RefreshAfterBackground(const QString& text)
{
    // During its own download the window ignores this call; SyncFinished reloads the list anyway.
    if (FBusy)
        return;
    LoadItems();
    UpdateSyncInfo();
    // An empty text refreshes the list but leaves the last result message in place.
    if (!text.isEmpty())
        ShowResult(text, false);
}

// Keeps the window open until SyncFinished has run, because that step saves the fetched invoices.
bool TfrmKsefInbox::CanClose()
{
    if (!FBusy)
        return true;
    SetStatus(QStringLiteral("Trwa pobieranie faktur z KSeF - zaczekaj na zakończenie."), true);
    return false;
}

} // namespace vendaro
