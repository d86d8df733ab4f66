#include "windows/sales/InvoicesForm.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "core/Logger.h"
#include "core/drafts/DocumentDrafts.h"
#include "core/users/User.h"
#include "masterdata/company/TaxIdentifiers.h"
#include "masterdata/contractors/ContractorRepository.h"
#include "sales/invoices/InvoiceDraftDefinition.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppWindows.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/GridBinding.h"
#include "ui/grid/AppGridSearch.h"
#include "ui/widgets/AppDateRange.h"
#include "windows/ksef/KsefOfflineForm.h"
#include "windows/sales/AppFormPool.h"
#include "windows/sales/InvoiceFooterForm.h"
#include "windows/sales/InvoicePrintReport.h"
#include "windows/sales/InvoicesCommands.h"
#include "windows/sales/PendingDraftsForm.h"

#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QPointer>
#include <QPushButton>
#include <QSaveFile>
#include <QStandardPaths>
#include <QThreadPool>

namespace vendaro {


namespace {

enum {
    colId, colNumber, colKind, colState, colIssueDate, colBuyer, colTaxId, colNet, colVat, colDue, colCurrency,
    colKsef, colPaid, colOutstanding
};

const QString kTitle = QStringLiteral("Faktury sprzedaży");
const QString kBusyText = QStringLiteral("Trwa komunikacja z KSeF - zaczekaj na zakończenie.");
const QString kProformaDraftType = QStringLiteral("FAKTURA_PROFORMA");
constexpr int FormPoolCapacity = 2;

bool IsSalesDraftType(const QString& type) { return type.compare(kSalesInvoiceDraftType, Qt::CaseInsensitive) == 0; }

QString StateText(const TInvoiceListItem& item)
{
    if (item.External)
        return item.State == isIssued ? QStringLiteral("spoza programu")
                                      : InvoiceStateName(item.State) + QStringLiteral(" (spoza programu)");
    return InvoiceStateName(item.State);
}

// A file name proposed in a save dialog, characters that file names do not
// allow replaced by "_".
QString AskSaveFile(QWidget* parent, const QString& title, const QString& filter, const QString& proposedName)
{
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    return QFileDialog::getSaveFileName(parent, title, QDir(folder).filePath(SafeFileNameText(proposedName)), filter);
}

void WriteUtf8WithBom(const QString& fileName, const QString& text)
{
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly))
        throw EInvoiceError(Format(QStringLiteral("Nie można zapisać pliku \"%s\": %s"), fileName, file.errorString()));
    file.write("\xEF\xBB\xBF");
    file.write(text.toUtf8());
    if (!file.commit())
        throw EInvoiceError(Format(QStringLiteral("Nie można zapisać pliku \"%s\": %s"), fileName, file.errorString()));
}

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
        return 0;
    }
}

} // namespace

int AskRestoreUnfinishedEdit(const QString& question)
{
    TAppDialogOptions options = TAppDialogOptions::Create(dkConfirmation, question, QStringLiteral("Niezakończona edycja"));
    options.Buttons = {dbYes, dbNo, dbCancel};
    options.DefaultButton = dbYes;
    options.Captions[dbYes] = QStringLiteral("Przywróć zmiany");
    options.Captions[dbNo] = QStringLiteral("Zacznij od nowa");
    return ShowAppDialog(options);
}

TfrmInvoices::TfrmInvoices(QWidget* owner, TInvoiceRepository* repository, TContractorRepository* contractors,
                           const TDocumentDraftOwner& draftOwner, const TCompany& company, bool canEdit)
    : TAppCodeForm(owner, kTitle, Format(QStringLiteral("%s (NIP %s)"), company.ShortName, company.FormattedNip())),
      FRepository(repository), FContractors(contractors), FDraftOwner(draftOwner), FCompany(company),
      FCanEdit(canEdit)
{
    if (!repository)
        throw EArgumentNilError(QStringLiteral("Lista faktur wymaga repozytorium faktur."));
    setObjectName(QStringLiteral("frmInvoices"));
    // Fourteen columns: wider than the design size, so that they stay readable.
    resize(1280, 600);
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
    if (QItemSelectionModel* selection = FView->selectionModel())
        connect(selection, &QItemSelectionModel::currentChanged, this, [this] { UpdateButtons(); });
    FView->installEventFilter(this);
    AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrClose);
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setAutoDefault(false);

    FGuard = std::make_shared<TInvoicesFormGuard>();
    UpdateButtons();
}

// The hooks as the program runs them; tests replace them with their own answers.
void TfrmInvoices::InstallDefaultHooks()
{
    DraftEditor = [this](const TDocumentDraftInfo& info, bool restored, int& savedId) {
        return TfrmInvoice::ExecuteDraft(FDefinition.get(), FDrafts.get(), info, FContractors, FDraftOwner.UserName,
                                         restored, savedId, QString(), FFormPool);
    };
    Viewer = [this](const TInvoice& invoice) { TfrmInvoice::ExecuteView(invoice, QString(), FViewPool); };
    Printer = [this](const TInvoice& invoice) { TInvoicePrintReport::ShowInvoice(invoice, this); };
    PaymentsEditor = [this](const TInvoiceListItem& item) {
        return TfrmInvoicePayments::Execute(FRepository, item, FDraftOwner.UserName, FCanEdit, PaymentCheck,
                                            OnPaymentsChanged, this);
    };
    PdfFile = [this](const TInvoice& invoice) {
        QString name = AskSaveFile(this, QStringLiteral("Zapisz fakturę w PDF"), QStringLiteral("Plik PDF (*.pdf)"),
                                   (invoice.Number.isEmpty() ? QStringLiteral("faktura") : invoice.Number) +
                                       QStringLiteral(".pdf"));
        if (!name.isEmpty() && !name.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
            name += QStringLiteral(".pdf");
        return name;
    };
    UpoFile = [this](const QString& number) {
        QString name = AskSaveFile(this, QStringLiteral("Zapisz UPO faktury z KSeF"), QStringLiteral("Plik XML (*.xml)"),
                                   QStringLiteral("UPO ") + (number.isEmpty() ? QStringLiteral("faktury") : number) +
                                       QStringLiteral(".xml"));
        if (!name.isEmpty() && !name.endsWith(QStringLiteral(".xml"), Qt::CaseInsensitive))
            name += QStringLiteral(".xml");
        return name;
    };
    OfflineChooser = [](const TInvoiceListItem& item, TKsefOfflineReason& reason, QDate& endDate) {
        return TfrmKsefOffline::ChooseIssue(item.Number, item.IssueDate, reason, endDate);
    };
    OfflineEndChooser = [](TKsefOfflineReason& reason, QDate& endDate) {
        return TfrmKsefOffline::ChooseEnd(reason, endDate);
    };
    FooterEditor = [this](const TCompany& company, bool edit) {
        return TfrmInvoiceFooter::Execute(FRepository, company, edit, this);
    };
    Confirm = [](const QString& question, const QString& title, bool defaultYes, const QString& yesCaption) {
        return AskConfirmation(question, title, defaultYes, yesCaption);
    };
    AskRestore = &AskRestoreUnfinishedEdit;
}

void TfrmInvoices::BuildDocumentButtons()
{
    TAppGroup* documents = AddPanel("pnlDocuments", Body(), ldHorizontal);
    FNewButton = AddButton("btnNew", documents, QStringLiteral("Nowa faktura"), aiAdd, [this] { NewInvoice(ikVat); });
    FExternalButton = AddButton("btnExternal", documents, QStringLiteral("Spoza programu"), aiAdd,
                                [this] { NewExternalInvoice(ikVat); });
    FExternalButton->setToolTip(QStringLiteral("Faktura wystawiona w dotychczasowym programie - do korekt, "
                                               "rozliczenia zaliczek i zapłat"));
    FEditButton = AddButton("btnEdit", documents, QStringLiteral("Edytuj"), aiEdit, [this] { EditInvoice(SelectedIndex()); });
    FCopyButton = AddButton("btnCopy", documents, QStringLiteral("Kopiuj"), aiAdd, [this] { CopyInvoice(SelectedIndex()); });
    FCorrectionButton = AddButton("btnCorrection", documents, QStringLiteral("Korekta"), aiEdit,
                                  [this] { CorrectInvoice(SelectedIndex()); });
    FRecurringButton = AddButton("btnRecurring", documents, QStringLiteral("Faktura cykliczna"), aiRefresh, [this] {
        TInvoiceListItem item;
        if (!FCanEdit || !RecurringEditor || !Row(SelectedIndex(), item))
            return;
        if (item.State != isIssued || item.External || (item.Kind != ikVat && item.Kind != ikSimplified)) {
            SetStatus(QStringLiteral("Szablon faktury cyklicznej tworzy się z wystawionej faktury VAT (także "
                                     "uproszczonej) programu."),
                      true);
            return;
        }
        try {
            if (RecurringEditor(item.Id))
                SetStatus(Format(QStringLiteral("Zapisano szablon faktury cyklicznej z faktury %s - kolejne faktury "
                                                "wystawia się z listy „Do wystawienia” faktur cyklicznych."),
                                 item.Number));
        } catch (const std::exception& e) {
            SetStatus(ExceptionText(e), true);
        }
    });
    FRecurringButton->setToolTip(QStringLiteral("Szablon faktury cyklicznej z tej faktury - kolejne faktury to jej "
                                                "kopie z nowymi datami (lista „Do wystawienia” faktur cyklicznych)"));
    FIssueButton = AddButton("btnIssue", documents, QStringLiteral("Wystaw"), aiOkAll, [this] { IssueClicked(); });
    FDeleteButton = AddButton("btnDelete", documents, QStringLiteral("Usuń"), aiDelete, [this] { DeleteClicked(); });
    FPendingButton = AddButton("btnPending", documents, QStringLiteral("Niezakończone"), aiFolder,
                               [this] { ShowPendingDrafts(); });

    documents->BoxLayout()->addStretch(1);
}

void TfrmInvoices::BuildOutputButtons()
{
    TAppGroup* output = AddPanel("pnlOutput", Body(), ldHorizontal);
    FPrintButton = AddButton("btnPrint", output, QStringLiteral("Drukuj"), aiPrint, [this] { PrintInvoice(SelectedIndex()); });
    FPdfButton = AddButton("btnPdf", output, QStringLiteral("PDF"), aiSave, [this] { SaveInvoicePdf(SelectedIndex()); });
    FPdfButton->setToolTip(QStringLiteral("Wizualizacja faktury w PDF (z kodem QR KSeF) - np. dla nabywcy bez "
                                          "dostępu do KSeF"));
    FEmailButton = AddButton("btnEmail", output, QStringLiteral("Wyślij e-mailem"), aiMail,
                             [this] { SendInvoiceEmail(SelectedIndex()); });
    FEmailButton->setToolTip(QStringLiteral("Faktura w PDF e-mailem z poczty firmy - dla konsumentów, nabywców "
                                            "zagranicznych i faktur spoza KSeF (nabywca z NIP-em odbiera fakturę w "
                                            "KSeF)"));
    FMailSettingsButton = AddButton("btnMailSettings", output, QStringLiteral("Poczta..."), aiSettings, [this] {
        if (FEmail)
            FEmail->EditSettings();
    });
    FMailSettingsButton->setToolTip(QStringLiteral("Ustawienia poczty e-mail firmy (serwer SMTP, nadawca)"));
    FFooterButton = AddButton("btnFooter", output, QStringLiteral("Stopka..."), aiSettings, [this] { EditFooter(); });
    FFooterButton->setToolTip(QStringLiteral("Teksty stopki wystawianych faktur firmy (plik KSeF i wydruk)"));
    FPaymentsButton = AddButton("btnPayments", output, QStringLiteral("Zapłaty"), aiExchangeRate,
                                [this] { ShowPayments(SelectedIndex()); });
    FPaymentsButton->setToolTip(QStringLiteral("Zapłaty wystawionej faktury (także spoza programu i pobranej z "
                                               "KSeF): przegląd, nowa zapłata lub zwrot, usunięcie zarejestrowanej"));
    FKsefSendButton = AddButton("btnKsefSend", output, QStringLiteral("Wyślij do KSeF"), aiOkAll,
                                [this] { KsefSendClicked(); });
    FKsefSendButton->setToolTip(QStringLiteral("Wysyłka wystawionych faktur, jeszcze nieprzyjętych w KSeF"));
    FKsefRefreshButton = AddButton("btnKsefRefresh", output, QStringLiteral("Stan KSeF"), aiVerify, [this] { RefreshKsef(); });
    FKsefRefreshButton->setToolTip(QStringLiteral("Stan faktur przetwarzanych w KSeF i brakujące zbiorcze UPO sesji"));
    FKsefOfflineButton = AddButton("btnKsefOffline", output, QStringLiteral("Wystaw offline"), aiPrint,
                                   [this] { KsefOfflineClicked(); });
    FKsefOfflineButton->setToolTip(QStringLiteral("Tryb offline (offline24, niedostępność albo awaria KSeF): faktura "
                                                  "z dwoma kodami QR do przekazania nabywcy przed wysłaniem do KSeF"));
    FKsefOfflineEndButton = AddButton("btnKsefOfflineEnd", output, QStringLiteral("Koniec awarii KSeF"), aiOk,
                                      [this] { KsefOfflineEndClicked(); });
    FKsefOfflineEndButton->setToolTip(QStringLiteral("Dzień zakończenia niedostępności / awarii KSeF ogłoszony przez "
                                                     "MF - termin wysyłki faktur offline"));
    FKsefUpoButton = AddButton("btnKsefUpo", output, QStringLiteral("Zapisz UPO"), aiSave,
                               [this] { SaveKsefUpo(SelectedIndex()); });
    FKsefUpoButton->setToolTip(QStringLiteral("Urzędowe poświadczenie odbioru faktury przyjętej w KSeF (plik XML) i "
                                              "zbiorcze UPO sesji"));

    output->BoxLayout()->addStretch(1);
}

// The date bar, the grid with its columns and the search.
void TfrmInvoices::BuildList()
{
    TAppGroup* filter = AddPanel("pnlFilter", Body(), ldHorizontal);
    FDates = new TAppDateRangeFilter(this, filter, QStringLiteral("Data wystawienia:"), drpAll);
    connect(FDates, &TAppDateRangeFilter::Changed, this, [this] { DateFilterChanged(); });

    FView = AddGrid("grdInvoices", Body(), 360);
    GridPrepareView(FView);
    using TItem = TInvoiceListItem;
    FColumns = std::make_unique<TGridBinding<TItem>>();
    TGridBinding<TItem>& columns = *FColumns;
    columns.Add(QStringLiteral("Id"), &TItem::Id, 0).Hidden = true;
    columns.Add(QStringLiteral("Numer"), gvtString, 130, [](const TItem& item) {
        return item.Number.isEmpty() ? QStringLiteral("(robocza)") : item.Number;
    });
    columns.Add(QStringLiteral("Rodzaj"), gvtString, 110, [](const TItem& item) { return InvoiceKindName(item.Kind); });
    columns.Add(QStringLiteral("Stan"), gvtString, 90, [](const TItem& item) { return StateText(item); });
    columns.Add(QStringLiteral("Data wystawienia"), &TItem::IssueDate, 100);
    columns.Add(QStringLiteral("Nabywca"), &TItem::BuyerName, 230);
    columns.Add(QStringLiteral("NIP / VAT UE"), gvtString, 110, [](const TItem& item) {
        return ComposeVatId(item.BuyerTaxIdCountry, item.BuyerTaxId, false);
    });
    const QString amount = QStringLiteral(",0.00");
    columns.Add(QStringLiteral("Netto"), &TItem::TotalNet, 90).Format = amount;
    columns.Add(QStringLiteral("VAT"), &TItem::TotalVat, 80).Format = amount;
    columns.Add(QStringLiteral("Do zapłaty"), &TItem::AmountDue, 100).Format = amount;
    columns.Add(QStringLiteral("Waluta"), &TItem::CurrencyCode, 50);
    columns.Add(QStringLiteral("KSeF"), gvtString, 260, [this](const TItem& item) { return KsefColumnText(item, FToday); });
    // Payments count for issued invoices only.
    columns.Add(QStringLiteral("Zapłacono"), gvtCurrency, 100, [](const TItem& item) {
        return QVariant::fromValue(item.State == isIssued ? item.Paid : Money());
    }).Format = amount;
    columns.Add(QStringLiteral("Pozostało"), gvtCurrency, 100, [](const TItem& item) {
        return QVariant::fromValue(item.State == isIssued ? item.Outstanding : Money());
    }).Format = amount;
    columns.CreateColumns(FView);
    FGridSearch = new TAppGridSearch(this, filter, {FView}, 220);
    filter->BoxLayout()->addStretch(1);
}

TfrmInvoices::~TfrmInvoices()
{
    // A send that ends later finds the window gone and applies nothing.
    FGuard->Alive = false;
    delete FFormPool;
    delete FViewPool;
    FFormPool = nullptr;
    FViewPool = nullptr;
}

void TfrmInvoices::Execute(TInvoiceRepository* repository, TContractorRepository* contractors,
                           const TDocumentDraftOwner& draftOwner, const TCompany& company, bool canEdit)
{
    TfrmInvoices form(AppMainWindow(), repository, contractors, draftOwner, company, canEdit);
    form.LoadInvoicesInBackground();
    RunModal(form);
}

QWidget* TfrmInvoices::InitialFocusControl() const { return FView; }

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
            EditInvoice(SelectedIndex());
            return true;
        }
    }
    return TAppCodeForm::eventFilter(watched, event);
}

// --- the list -------------------------------------------------------------------

QString TfrmInvoices::KsefColumnText(const TInvoiceListItem& item, const QDate& today)
{
    if (item.External)
        return item.KsefNumber;
    if (item.KsefOutside)
        return QStringLiteral("poza KSeF (awaria całkowita)");
    if (!item.HasKsef)
        return {};
    if (item.KsefState == kisAccepted)
        return item.KsefNumber;
    if (!item.KsefOffline)
        return KsefInvoiceStateName(item.KsefState);
    if (item.KsefState == kisRejected)
        return QStringLiteral("offline - odrzucona, wyślij korektę techniczną");
    if (item.KsefState == kisProcessing)
        return QStringLiteral("offline - ") + KsefInvoiceStateName(item.KsefState);
    const QString base = item.KsefOfflineReason == korOffline24
                             ? QStringLiteral("offline")
                             : QStringLiteral("offline (") + KsefOfflineReasonName(item.KsefOfflineReason) + u')';
    if (!item.KsefDeadline.isValid())
        return base + QStringLiteral(" - termin po ogłoszeniu końca");
    if (today > item.KsefDeadline)
        return Format(QStringLiteral("%s - po terminie (%s)"), base, FormatDatePl(item.KsefDeadline));
    return Format(QStringLiteral("%s - wyślij do %s"), base, FormatDatePl(item.KsefDeadline));
}

bool TfrmInvoices::PassesDateFilter(const TInvoiceListItem& item) const
{
    if (item.State == isDraft && !item.IssueDate.isValid())
        return true;
    return FDates->Range().Contains(item.IssueDate);
}

void TfrmInvoices::LinkBuyers()
{
    if (FBuyersLinked)
        return;
    FBuyersLinked = true;
    LinkInvoiceBuyers(*FRepository);
}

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
    LinkBuyers();
    FAllItems = FRepository->List(TInvoiceListFilter());
    if (selectId != 0 && !FDates->Range().IsAll()) {
        for (const TInvoiceListItem& item : FAllItems)
            if (item.Id == selectId && !PassesDateFilter(item)) {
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
            FillGrid(0);
        },
        [this](TInvoiceListItems& all, const QString& error) {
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
    UpdateButtons();
}

void TfrmInvoices::RowsLoaded(int focusId)
{
    FillGrid(focusId);
    if (OnKsefChanged)
        OnKsefChanged();
}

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
    FToday = Clock::Today();
    FColumns->FillList(FView, FItems);
    TAppGridTable* table = TAppGridTable::Find(FView);
    bool focused = focusId != 0 && GridLocateInteger(FView, focusId, colId);
    if (!focused && !FItems.isEmpty() && !table->FilteredRecords().empty())
        GridFocusRecord(FView, table->FilteredRecords().front());
    const QString hint = QStringLiteral("Dwuklik - dane kontrahenta z kartoteki (bez prawa zmian - podgląd)");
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
    const int focusId = Row(SelectedIndex(), item) ? item.Id : 0;
    FillGrid(focusId);
    SetStatus(Format(QStringLiteral("Faktury: %d (data wystawienia: %s)."), int(FItems.size()), FDates->Range().Text()));
}

int TfrmInvoices::SelectedIndex() const
{
    const int id = GridFocusedInteger(FView, colId);
    if (id == 0 || GridFocusedRow(FView) < 0)
        return -1;
    // The grid's records are the rows of FItems, in their order.
    const int record = TAppGridTable::Find(FView)->FocusedRecordIndex();
    if (record >= 0 && record < FItems.size() && FItems[record].Id == id)
        return record;
    for (int i = 0; i < FItems.size(); ++i)
        if (FItems[i].Id == id)
            return i;
    return -1;
}

bool TfrmInvoices::Row(int index, TInvoiceListItem& item) const
{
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
    for (const TInvoiceListItem& i : FAllItems)
        n += i.HasKsef && i.KsefState == kisAccepted && !i.External;
    return n;
}

bool TfrmInvoices::HasOfflineAwaitingEnd() const
{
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
    return !(i.KsefOffline && i.KsefState == kisPending);
}

void TfrmInvoices::UpdateButtons()
{
    TInvoiceListItem item;
    const bool row = Row(SelectedIndex(), item);
    const bool issued = row && item.State == isIssued;
    SetControlEnabled(FNewButton, FCanEdit);
    SetControlEnabled(FExternalButton, FCanEdit);
    SetControlEnabled(FEditButton, row);
    SetControlEnabled(FCopyButton, FCanEdit && row);
    SetControlEnabled(FCorrectionButton, FCanEdit && issued);
    SetControlVisible(FRecurringButton, bool(RecurringEditor));
    SetControlEnabled(FRecurringButton, FCanEdit && issued && !item.External &&
                                            (item.Kind == ikVat || item.Kind == ikSimplified));
    SetControlEnabled(FIssueButton, FCanEdit && row && item.State == isDraft);
    FIssueButton->setText(row && item.External ? QStringLiteral("Zarejestruj") : QStringLiteral("Wystaw"));
    SetControlEnabled(FDeleteButton, FCanEdit && row && (item.State == isDraft || (item.External && issued)));
    SetControlEnabled(FPrintButton, row);
    SetControlEnabled(FPdfButton, row);
    SetControlEnabled(FPaymentsButton, issued && !FBusy);
    SetControlVisible(FEmailButton, bool(FEmail));
    SetControlEnabled(FEmailButton, FEmail && issued && !item.External && !FBusy);
    SetControlVisible(FMailSettingsButton, bool(FEmail));
    SetControlEnabled(FMailSettingsButton, bool(FEmail));

    const bool ksef = bool(FKsefOutbox);
    const QList<int> pending = ksef ? PendingKsefIds() : QList<int>();
    for (QPushButton* b : {FKsefSendButton, FKsefRefreshButton, FKsefUpoButton, FKsefOfflineButton})
        SetControlVisible(b, ksef);
    // The send takes every pending invoice of the list: not before all are read.
    SetControlEnabled(FKsefSendButton, FCanEdit && FCanSend && !FBusy && !Loading() && !pending.isEmpty());
    FKsefSendButton->setText(pending.isEmpty() ? QStringLiteral("Wyślij do KSeF")
                                               : Format(QStringLiteral("Wyślij do KSeF (%d)"), int(pending.size())));
    SetControlEnabled(FKsefRefreshButton, ksef && FCanEdit && FCanSend && !FBusy &&
                                              (ProcessingKsefCount() > 0 || AcceptedKsefCount() > 0));
    SetControlEnabled(FKsefUpoButton, row && !FBusy && !item.External && item.HasKsef && item.KsefState == kisAccepted);
    SetControlEnabled(FKsefOfflineButton, FCanEdit && !FBusy && row && (item.KsefOutside || CanIssueOffline(item)));
    FKsefOfflineButton->setText(row && item.KsefOutside ? QStringLiteral("Cofnij „poza KSeF”")
                                                        : QStringLiteral("Wystaw offline"));
    SetControlVisible(FKsefOfflineEndButton, ksef && HasOfflineAwaitingEnd());
    SetControlEnabled(FKsefOfflineEndButton, FCanEdit && !FBusy);
}

void TfrmInvoices::DoubleClicked()
{
    const int column = GridColumnUnderMouse(FView);
    if ((column == colBuyer || column == colTaxId) && OpenContractor(SelectedIndex()))
        return;
    EditInvoice(SelectedIndex());
}

// --- documents and drafts ----------------------------------------------------------

bool TfrmInvoices::OpenDraft(const TDocumentDraftInfo& info, bool restored)
{
    int savedId = 0;
    const TInvoiceFormOutcome outcome = DraftEditor ? DraftEditor(info, restored, savedId) : ifoNone;
    LoadInvoices(savedId != 0 ? savedId : info.DocumentId);
    switch (outcome) {
    case ifoSaved:
        SetStatus(QStringLiteral("Zapisano fakturę roboczą."));
        break;
    case ifoIssued: {
        TInvoice invoice;
        if (FRepository->FindById(savedId, invoice))
            SetStatus(invoice.External ? Format(QStringLiteral("Zarejestrowano fakturę spoza programu %s."), invoice.Number)
                                       : Format(QStringLiteral("Wystawiono fakturę %s."), invoice.Number));
        break;
    }
    case ifoDiscarded:
        SetStatus(QStringLiteral("Odrzucono zmiany - faktura bez zmian."));
        break;
    case ifoKeptDraft:
        SetStatus(QStringLiteral("Zmiany zostały w wersji roboczej - dokończ je później (Niezakończone)."));
        break;
    case ifoNone:
        SetStatus(QString());
        break;
    }
    return true;
}

bool TfrmInvoices::StartDraft(const std::function<TDocumentDraftInfo()>& begin)
{
    TDocumentDraftInfo info;
    try {
        info = begin();
    } catch (const EDocumentDraftError& e) {
        SetStatus(e.Message(), true);
        return false;
    } catch (const EInvoiceError& e) {
        SetStatus(e.Message(), true);
        return false;
    } catch (const ECompanyError& e) {
        SetStatus(e.Message(), true);
        return false;
    }
    return OpenDraft(info, false);
}

bool TfrmInvoices::NewInvoice(TInvoiceKind kind)
{
    return FCanEdit && StartDraft([&] { return FDefinition->BeginNew(*FDrafts, kind); });
}

bool TfrmInvoices::NewExternalInvoice(TInvoiceKind kind)
{
    return FCanEdit && StartDraft([&] { return FDefinition->BeginNewExternal(*FDrafts, kind); });
}

bool TfrmInvoices::CopyInvoice(int index)
{
    TInvoiceListItem item;
    return FCanEdit && Row(index, item) && StartDraft([&] { return FDrafts->BeginCopy(item.Id); });
}

bool TfrmInvoices::CorrectInvoice(int index)
{
    TInvoiceListItem item;
    return FCanEdit && Row(index, item) &&
           StartDraft([&] { return FDefinition->BeginCorrection(*FDrafts, item.Id); });
}

bool TfrmInvoices::EditInvoice(int index)
{
    TInvoiceListItem item;
    return Row(index, item) && OpenForEdit(item);
}

bool TfrmInvoices::EditInvoiceById(int id)
{
    LoadInvoices(0);
    const TInvoiceListItem* found = nullptr;
    for (const TInvoiceListItem& item : FAllItems)
        if (item.Id == id)
            found = &item;
    if (!found) {
        SetStatus(QStringLiteral("Nie ma faktury sprzedaży w programie - mogła zostać usunięta."), true);
        return false;
    }
    const TInvoiceListItem item = *found;
    if (PassesDateFilter(item))
        GridLocateInteger(FView, id, colId);
    else
        LoadInvoices(id);
    return OpenForEdit(item);
}

bool TfrmInvoices::OpenForEdit(const TInvoiceListItem& item)
{
    try {
        if (!FCanEdit || item.State != isDraft) {
            const TInvoice invoice = FRepository->Load(item.Id);
            if (Viewer)
                Viewer(invoice);
            return true;
        }
        TDocumentDraftInfo draft;
        if (!FDrafts->FindForDocument(item.Id, draft))
            return OpenDraft(FDrafts->BeginEdit(item.Id), false);
        if (draft.UserId == FDraftOwner.UserId) {
            const int answer = AskRestore(
                Format(QStringLiteral("Faktura ma niezakończoną edycję z %s (stanowisko %s). Przywrócić wprowadzone "
                                      "wtedy zmiany?"),
                       FormatDateTimePl(draft.Modified), draft.Station));
            if (answer == mrYes)
                return OpenDraft(draft, true);
            if (answer == mrNo) {
                FDrafts->Discard(draft.Id);
                return OpenDraft(FDrafts->BeginEdit(item.Id), false);
            }
            return false;
        }
        SetStatus(Format(QStringLiteral("Fakturę edytuje użytkownik %s."), draft.OwnerText()), true);
        return false;
    } catch (const EDocumentDraftError& e) {
        SetStatus(e.Message(), true);
    } catch (const EInvoiceError& e) {
        SetStatus(e.Message(), true);
    }
    return false;
}

bool TfrmInvoices::HasOpenDraft(int invoiceId)
{
    TDocumentDraftInfo draft;
    return FDrafts->FindForDocument(invoiceId, draft);
}

void TfrmInvoices::IssueClicked()
{
    TInvoiceListItem item;
    if (!Row(SelectedIndex(), item))
        return;
    const bool yes =
        item.External
            ? Confirm(Format(QStringLiteral("Zarejestrować fakturę spoza programu %s? Po rejestracji nie można jej "
                                            "zmieniać - błędną rejestrację usuwa się."),
                             item.Number),
                      QStringLiteral("Faktura spoza programu"), true, QStringLiteral("Zarejestruj"))
            : Confirm(QStringLiteral("Wystawić fakturę? Wystawionej faktury nie można zmieniać - błędy poprawia się "
                                     "korektą."),
                      QStringLiteral("Wystawienie faktury"), true, QStringLiteral("Wystaw"));
    if (yes)
        IssueInvoice(SelectedIndex());
}

bool TfrmInvoices::IssueInvoice(int index)
{
    TInvoiceListItem item;
    if (!FCanEdit || !Row(index, item))
        return false;
    try {
        if (HasOpenDraft(item.Id)) {
            SetStatus(QStringLiteral("Faktura ma niezakończoną edycję - zapisz albo odrzuć zmiany przed wystawieniem."),
                      true);
            return false;
        }
        if (item.External) {
            const TInvoice invoice = FRepository->RegisterExternal(item.Id, FDraftOwner.UserName);
            LoadInvoices(item.Id);
            SetStatus(Format(QStringLiteral("Zarejestrowano fakturę spoza programu %s."), invoice.Number));
        } else {
            const TInvoice invoice = FRepository->Issue(item.Id, FDraftOwner.UserName);
            LoadInvoices(item.Id);
            SetStatus(Format(QStringLiteral("Wystawiono fakturę %s."), invoice.Number));
        }
        return true;
    } catch (const EInvoiceError& e) {
        SetStatus(QString(e.Message()).replace(QStringLiteral("\r\n"), QStringLiteral(" ")), true);
    } catch (const ECompanyError& e) {
        SetStatus(e.Message(), true);
    } catch (const EDocumentDraftError& e) {
        SetStatus(e.Message(), true);
    }
    return false;
}

void TfrmInvoices::DeleteClicked()
{
    TInvoiceListItem item;
    if (!Row(SelectedIndex(), item))
        return;
    const QString question = item.State != isDraft
                                 ? Format(QStringLiteral("Usunąć zarejestrowaną fakturę spoza programu %s?"), item.Number)
                                 : QStringLiteral("Usunąć fakturę roboczą?");
    if (Confirm(question, kTitle, false, QStringLiteral("Usuń")))
        DeleteInvoice(SelectedIndex());
}

bool TfrmInvoices::DeleteInvoice(int index)
{
    TInvoiceListItem item;
    if (!FCanEdit || !Row(index, item))
        return false;
    try {
        if (HasOpenDraft(item.Id)) {
            SetStatus(QStringLiteral("Faktura ma niezakończoną edycję - odrzuć zmiany przed usunięciem."), true);
            return false;
        }
        FRepository->Delete(item.Id);
        LoadInvoices(0);
        SetStatus(item.State != isDraft ? Format(QStringLiteral("Usunięto fakturę spoza programu %s."), item.Number)
                                        : QStringLiteral("Usunięto fakturę roboczą."));
        return true;
    } catch (const EInvoiceError& e) {
        SetStatus(e.Message(), true);
    } catch (const ECompanyError& e) {
        SetStatus(e.Message(), true);
    } catch (const EDocumentDraftError& e) {
        SetStatus(e.Message(), true);
    }
    return false;
}

void TfrmInvoices::ShowPendingDrafts()
{
    TfrmPendingDrafts::Execute(
        &FRepository->Connection(), FDraftOwner,
        [this](const TDocumentDraftInfo& info) {
            return ResumePendingDraft(FRepository, FContractors, FDraftOwner, info, [this](const TDocumentDraftInfo& d) {
                if (!IsSalesDraftType(d.DocumentType))
                    return false;
                return OpenDraft(FDrafts->Get(d.Id), true);
            });
        },
        [this](const TDocumentDraftInfo& info) {
            DiscardPendingDraft(FRepository, FDraftOwner, info, [this](const TDocumentDraftInfo& d) {
                if (!IsSalesDraftType(d.DocumentType))
                    throw EDocumentDraftError(
                        Format(QStringLiteral("Nieobsługiwany rodzaj dokumentu: %s."), d.DocumentType));
                FDrafts->Discard(d.Id);
            });
        },
        &TfrmInvoices::DocumentTypeName);
    LoadInvoices(0);
}

bool TfrmInvoices::ResumeDraft(TInvoiceRepository* repository, TContractorRepository* contractors,
                               const TDocumentDraftOwner& owner, const TDocumentDraftInfo& info)
{
    if (!IsSalesDraftType(info.DocumentType))
        return false;
    TInvoiceDraftDefinition definition(repository, kSalesInvoiceDraftType);
    TDocumentDrafts drafts(&repository->Connection(), &definition, owner);
    int savedId = 0;
    TfrmInvoice::ExecuteDraft(&definition, &drafts, drafts.Get(info.Id), contractors, owner.UserName, true, savedId);
    return true;
}

void TfrmInvoices::DiscardDraft(TInvoiceRepository* repository, const TDocumentDraftOwner& owner,
                                const TDocumentDraftInfo& info)
{
    if (!IsSalesDraftType(info.DocumentType))
        throw EDocumentDraftError(Format(QStringLiteral("Nieobsługiwany rodzaj dokumentu: %s."), info.DocumentType));
    TInvoiceDraftDefinition definition(repository, kSalesInvoiceDraftType);
    TDocumentDrafts drafts(&repository->Connection(), &definition, owner);
    drafts.Discard(info.Id);
}

QString TfrmInvoices::DocumentTypeName(const QString& documentType)
{
    if (IsSalesDraftType(documentType))
        return QStringLiteral("Faktura sprzedaży");
    if (documentType.compare(kProformaDraftType, Qt::CaseInsensitive) == 0)
        return QStringLiteral("Faktura pro forma");
    return documentType;
}

// --- print, PDF, e-mail, payments, footer, contractor --------------------------

bool TfrmInvoices::PrintInvoice(int index)
{
    TInvoiceListItem item;
    if (!Row(index, item))
        return false;
    try {
        const TInvoice invoice = FRepository->Load(item.Id);
        if (Printer)
            Printer(invoice);
        return true;
    } catch (const std::exception& e) {
        SetStatus(ExceptionText(e), true);
        return false;
    }
}

bool TfrmInvoices::SaveInvoicePdf(int index, const QString& fileName)
{
    TInvoiceListItem item;
    if (!Row(index, item))
        return false;
    try {
        const TInvoice invoice = FRepository->Load(item.Id);
        const QString file = fileName.isEmpty() ? (PdfFile ? PdfFile(invoice) : QString()) : fileName;
        if (file.isEmpty())
            return false;
        TInvoicePrintReport::SaveInvoicePdf(invoice, file);
        SetStatus(Format(QStringLiteral("Zapisano fakturę %s w pliku %s."), invoice.Number, file));
        return true;
    } catch (const std::exception& e) {
        SetStatus(ExceptionText(e), true);
        return false;
    }
}

bool TfrmInvoices::SendInvoiceEmail(int index)
{
    TInvoiceListItem item;
    if (!FEmail || !Row(index, item))
        return false;
    try {
        const TInvoice invoice = FRepository->Load(item.Id);
        QString status;
        bool isError = false;
        const bool result = FEmail->Send(invoice, status, isError);
        if (!status.isEmpty())
            SetStatus(status, isError);
        return result;
    } catch (const std::exception& e) {
        SetStatus(ExceptionText(e), true);
        return false;
    }
}

bool TfrmInvoices::ShowPayments(int index)
{
    TInvoiceListItem item;
    if (FBusy || !Row(index, item))
        return false;
    if (item.State != isIssued) {
        SetStatus(QStringLiteral("Zapłaty dotyczą tylko faktur wystawionych."), true);
        return false;
    }
    const bool changed = PaymentsEditor && PaymentsEditor(item);
    if (changed) {
        LoadInvoices(item.Id);
        TInvoiceListItem now;
        if (Row(SelectedIndex(), now))
            SetStatus(Format(QStringLiteral("Faktura %s: zapłacono %s, pozostało %s %s."), now.Number,
                             FormatAmountPl(now.Paid), FormatAmountPl(now.Outstanding), now.CurrencyCode));
    }
    return changed;
}

bool TfrmInvoices::EditFooter()
{
    if (FooterEditor && FooterEditor(FCompany, FCanEdit)) {
        SetStatus(QStringLiteral("Zapisano stopkę faktur - teksty trafią do faktur wystawianych od teraz."));
        return true;
    }
    return false;
}

bool TfrmInvoices::OpenContractor(int index)
{
    TInvoiceListItem item;
    if (!Row(index, item))
        return false;
    int contractorId = item.ContractorId;
    if (contractorId == 0 && FContractors) {
        const QString nip = NormalizeNip(item.BuyerTaxId);
        TContractor contractor;
        if (nip.size() == 10 && FContractors->FindByTaxId(tiNip, QStringLiteral("PL"), nip, contractor))
            contractorId = contractor.Id;
    }
    return contractorId != 0 && ContractorPreview && ContractorPreview(contractorId);
}

// --- KSeF ------------------------------------------------------------------------------

void TfrmInvoices::KsefSendClicked()
{
    const QList<int> ids = PendingKsefIds();
    if (ids.isEmpty())
        return;
    const bool test = FKsefEnvironment.compare(QStringLiteral("PROD"), Qt::CaseInsensitive) != 0;
    if (Confirm(Format(QStringLiteral("Wysłać do KSeF faktury wystawione, a jeszcze nieprzyjęte (%d)? Faktura przyjęta "
                                      "w KSeF%s jest dokumentem i nie można jej zmienić ani usunąć."),
                       int(ids.size()), test ? QStringLiteral(" testowym") : QString()),
                QStringLiteral("Wysyłka do KSeF"), true, QStringLiteral("Wyślij")))
        SendToKsef({});
}

void TfrmInvoices::KsefOfflineClicked()
{
    TInvoiceListItem item;
    const int index = SelectedIndex();
    if (!Row(index, item))
        return;
    if (item.KsefOutside) {
        if (Confirm(Format(QStringLiteral("Cofnąć oznaczenie „poza KSeF” faktury %s? Faktura znów będzie czekać na "
                                          "wysyłkę do KSeF."),
                           item.Number),
                    QStringLiteral("Awaria całkowita KSeF"), false, QStringLiteral("Cofnij")))
            UndoOutsideKsef(index);
        return;
    }
    TKsefOfflineReason reason = korOffline24;
    QDate endDate;
    if (CanIssueOffline(item) && OfflineChooser && OfflineChooser(item, reason, endDate))
        IssueKsefOffline(index, reason, endDate);
}

void TfrmInvoices::KsefOfflineEndClicked()
{
    TKsefOfflineReason reason = korFailure;
    QDate endDate;
    if (OfflineEndChooser && OfflineEndChooser(reason, endDate))
        SetKsefOfflineEnd(reason, endDate);
}

bool TfrmInvoices::SendToKsef(const QList<int>& invoiceIds)
{
    if (!FCanEdit || FBusy || !FKsefOutbox || !FKsefGateway)
        return false;
    if (!FCanSend) {
        SetStatus(PermissionDeniedMessage(upSend), true);
        return false;
    }
    const QList<int> ids = invoiceIds.isEmpty() ? PendingKsefIds() : invoiceIds;
    if (ids.isEmpty()) {
        SetStatus(QStringLiteral("Brak faktur do wysłania do KSeF."));
        return false;
    }
    IInvoicesKsefGatewayPtr gateway;
    TInvoicesKsefPlan plan;
    try {
        gateway = FKsefGateway();
        plan = FKsefOutbox->PrepareSend(ids, FKsefEnvironment, FDraftOwner.UserName);
    } catch (const std::exception& e) {
        SetStatus(ExceptionText(e), true);
        return false;
    }
    if (plan.InvoiceCount == 0) {
        LoadInvoices(0);
        SetStatus(QStringLiteral("Nic nie wysłano. ") + plan.Skipped.join(u' '), true);
        return false;
    }
    return RunKsef(plan, gateway);
}

bool TfrmInvoices::RefreshKsef()
{
    if (!FCanEdit || FBusy || !FKsefOutbox || !FKsefGateway)
        return false;
    if (!FCanSend) {
        SetStatus(PermissionDeniedMessage(upSend), true);
        return false;
    }
    try {
        const TInvoicesKsefPlan plan = FKsefOutbox->PrepareRefresh(FKsefEnvironment);
        if (plan.IsEmpty()) {
            SetStatus(QStringLiteral("Brak faktur przetwarzanych w KSeF - stany i zbiorcze UPO sesji są aktualne."));
            return false;
        }
        return RunKsef(plan, FKsefGateway());
    } catch (const std::exception& e) {
        SetStatus(ExceptionText(e), true);
        return false;
    }
}

bool TfrmInvoices::RunKsef(const TInvoicesKsefPlan& plan, const IInvoicesKsefGatewayPtr& gateway)
{
    if (!gateway) {
        SetStatus(QStringLiteral("Brak połączenia z KSeF - nic nie wysłano."), true);
        return false;
    }
    if (!RunInBackground) {
        const TInvoicesKsefExchange exchange = ExchangeKsef(*FKsefOutbox, plan, *gateway);
        ApplyKsefResults(plan, exchange.Results, gateway, exchange.Error);
        return true;
    }
    FBusy = true;
    UpdateButtons();
    SetStatus(QStringLiteral("Trwa komunikacja z KSeF..."));
    std::shared_ptr<TInvoicesFormGuard> guard = FGuard;
    QPointer<TfrmInvoices> window(this);
    ExchangeKsefInBackground(FKsefOutbox, plan, gateway,
                             [guard, plan, gateway, window](const TInvoicesKsefExchange& exchange) {
                                 if (!guard->Alive || !window)
                                     return;
                                 window->FBusy = false;
                                 window->ApplyKsefResults(plan, exchange.Results, gateway, exchange.Error);
                             });
    return true;
}

void TfrmInvoices::ApplyKsefResults(const TInvoicesKsefPlan& plan, const std::shared_ptr<const void>& results,
                                    const IInvoicesKsefGatewayPtr& gateway, const QString& workerError)
{
    try {
        gateway->Finish();
        if (!workerError.isEmpty())
            throw EInvoiceError(workerError);
        const TInvoicesKsefResult result = FKsefOutbox->Apply(plan, results, FDraftOwner.UserName);
        LoadInvoices(0);
        SetStatus(result.NotSent > 0 ? result.Summary + KsefNextStepText() : result.Summary,
                  result.Rejected > 0 || result.NotSent > 0 || result.NotSaved > 0);
    } catch (const std::exception& e) {
        const QString message = ExceptionText(e);
        LoadInvoices(0);
        SetStatus(plan.InvoiceCount > 0 ? message + KsefNextStepText() : message, true);
    }
    UpdateButtons();
}

QString TfrmInvoices::KsefNextStepText() const
{
    // Offline is for an invoice issued while KSeF does not answer: issued
    // today, it still has until the end of the next working day to get there.
    const QDate today = Clock::Today();
    const QList<int> pending = PendingKsefIds();
    bool offline = false;
    for (const TInvoiceListItem& item : FAllItems)
        offline = offline || (item.IssueDate == today && CanIssueOffline(item) && !item.KsefOffline &&
                              pending.contains(item.Id));
    return offline ? QStringLiteral(" Co dalej: wyślij ponownie później („Wyślij do KSeF”) albo, gdy KSeF nie działa, "
                                    "wystaw fakturę offline („Wystaw offline”) - trafi do KSeF do końca następnego dnia "
                                    "roboczego.")
                   : QStringLiteral(" Co dalej: wyślij ponownie później („Wyślij do KSeF”).");
}

bool TfrmInvoices::IssueKsefOffline(int index, TKsefOfflineReason reason, const QDate& endDate)
{
    TInvoiceListItem item;
    if (!FCanEdit || FBusy || !FKsefOutbox || !Row(index, item) || !CanIssueOffline(item))
        return false;
    try {
        if (reason == korTotalFailure) {
            FKsefOutbox->MarkOutsideKsef(item.Id, FDraftOwner.UserName);
            LoadInvoices(item.Id);
            SetStatus(Format(QStringLiteral("Faktura %s wystawiona poza KSeF (awaria całkowita KSeF) - wydrukuj ją bez "
                                            "kodów QR i przekaż nabywcy. Nie wysyła się jej do KSeF; w JPK oznaczenie "
                                            "BFK."),
                             item.Number));
            return true;
        }
        const QDate deadline =
            FKsefOutbox->PrepareOffline(item.Id, FKsefEnvironment, FDraftOwner.UserName, reason, endDate);
        LoadInvoices(item.Id);
        const QString mode = reason == korOffline24
                                 ? QStringLiteral("w trybie offline")
                                 : QStringLiteral("w trybie offline (") + KsefOfflineReasonName(reason) + u')';
        QString status = Format(QStringLiteral("Faktura %s wystawiona %s - wydrukuj ją (dwa kody QR) i przekaż nabywcy. "),
                                item.Number, mode);
        status += deadline.isValid()
                      ? Format(QStringLiteral("Wyślij ją do KSeF najpóźniej %s („Wyślij do KSeF”)."), FormatDatePl(deadline))
                      : QStringLiteral("Termin wysyłki - po ogłoszeniu końca: wpisz go przyciskiem „Koniec awarii "
                                       "KSeF”.");
        SetStatus(status);
        return true;
    } catch (const std::exception& e) {
        SetStatus(ExceptionText(e), true);
        return false;
    }
}

bool TfrmInvoices::UndoOutsideKsef(int index)
{
    TInvoiceListItem item;
    if (!FCanEdit || FBusy || !FKsefOutbox || !Row(index, item) || !item.KsefOutside)
        return false;
    try {
        FKsefOutbox->UnmarkOutsideKsef(item.Id);
        LoadInvoices(item.Id);
        SetStatus(Format(QStringLiteral("Cofnięto oznaczenie „poza KSeF” faktury %s - wyślij ją do KSeF."), item.Number));
        return true;
    } catch (const std::exception& e) {
        SetStatus(ExceptionText(e), true);
        return false;
    }
}

bool TfrmInvoices::SetKsefOfflineEnd(TKsefOfflineReason reason, const QDate& endDate)
{
    if (!FCanEdit || FBusy || !FKsefOutbox)
        return false;
    try {
        const int n = FKsefOutbox->SetOfflineEnd(FKsefEnvironment, reason, endDate, FDraftOwner.UserName);
        LoadInvoices(0);
        if (n != 0)
            SetStatus(Format(QStringLiteral("Koniec %s: %s - termin wysyłki faktur offline (%d): %s."),
                             KsefOfflineReasonName(reason), FormatDatePl(endDate), n,
                             FormatDatePl(KsefOfflineDeadline(reason, endDate, endDate))));
        else
            SetStatus(Format(QStringLiteral("Brak faktur offline (%s) czekających na ogłoszenie końca."),
                             KsefOfflineReasonName(reason)));
        return n > 0;
    } catch (const std::exception& e) {
        SetStatus(ExceptionText(e), true);
        return false;
    }
}

bool TfrmInvoices::SaveKsefUpo(int index, const QString& fileName)
{
    TInvoiceListItem item;
    if (!FKsefOutbox || !Row(index, item))
        return false;
    try {
        const QString upo = FKsefOutbox->Upo(item.Id);
        if (upo.isEmpty()) {
            SetStatus(Format(QStringLiteral("Faktura %s nie ma jeszcze UPO - pobierz je przyciskiem „Stan KSeF”."),
                             item.Number),
                      true);
            return false;
        }
        const QString file = fileName.isEmpty() ? (UpoFile ? UpoFile(item.Number) : QString()) : fileName;
        if (file.isEmpty())
            return false;
        WriteUtf8WithBom(file, upo);
        const QStringList sessions = FKsefOutbox->SessionUpo(item.Id);
        const QFileInfo info(file);
        const QString stem = QDir(info.absolutePath()).filePath(info.completeBaseName()) + QStringLiteral("_sesja");
        for (int i = 0; i < sessions.size(); ++i)
            WriteUtf8WithBom(stem + (sessions.size() >= 2 ? u'_' + QString::number(i + 1) : QString()) +
                                 QStringLiteral(".xml"),
                             sessions[i]);
        SetStatus(Format(QStringLiteral("Zapisano UPO faktury %s w pliku %s%s."), item.Number, file,
                         sessions.isEmpty() ? QStringLiteral(" (zbiorczego UPO sesji jeszcze nie ma - „Stan KSeF”)")
                                            : QStringLiteral(" (obok zbiorcze UPO sesji)")));
        return true;
    } catch (const std::exception& e) {
        SetStatus(ExceptionText(e), true);
        return false;
    }
}

} // namespace vendaro
