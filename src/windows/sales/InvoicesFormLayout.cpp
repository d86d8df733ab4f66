// The invoice list's buttons, date bar, grid columns and search, and the hooks
// through which it opens the program's other windows.
#include "windows/sales/InvoicesForm.h"

#include "base/Format.h"
#include "masterdata/company/TaxIdentifiers.h"
#include "ui/framework/AppDialog.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/GridBinding.h"
#include "ui/grid/AppGridSearch.h"
#include "ui/widgets/AppDateRange.h"
#include "windows/ksef/KsefOfflineForm.h"
#include "windows/sales/AppFormPool.h"
#include "windows/sales/InvoiceFooterForm.h"
#include "windows/sales/InvoicePrintReport.h"

#include <QBoxLayout>
#include <QDir>
#include <QFileDialog>
#include <QPushButton>
#include <QStandardPaths>

namespace vendaro {

namespace {

// An issued invoice from outside the program shows only its origin, as its state says nothing
// more. In other states the origin follows the state name in brackets; the program's own invoices
// show the name alone.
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
    // The system may report no documents folder, or one that does not exist; the dialog then
    // starts in the home folder.
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::homePath();
    // The proposed name is made safe before it is joined with the folder. An invoice number such
    // as "FV/1/2025" would otherwise read as two subfolders; it becomes "FV_1_2025". A cancelled
    // dialog returns an empty string, which the hooks pass on.
    return QFileDialog::getSaveFileName(parent, title, QDir(folder).filePath(SafeFileNameText(proposedName)), filter);
}

} // namespace

// The hooks as the program runs them; tests replace them with their own answers.
void TfrmInvoices::InstallDefaultHooks()
{
    // The hooks capture the window and read its fields when they are called, not when they are
    // installed, so a later change of the contractors or of the user is seen. The editor only
    // borrows the definition and the drafts, which the form goes on owning, and it reports the
    // saved invoice through savedId.
    DraftEditor = [this](const TDocumentDraftInfo& info, bool restored, int& savedId) {
        return TfrmInvoice::ExecuteDraft(FDefinition.get(), FDrafts.get(), info, FContractors, FDraftOwner.UserName,
                                         restored, savedId, QString(), FFormPool);
    };
    // Viewing takes its windows from FViewPool, editing from FFormPool, so the two kinds are not
    // mixed.
    Viewer = [this](const TInvoice& invoice) { TfrmInvoice::ExecuteView(invoice, QString(), FViewPool); };
    Printer = [this](const TInvoice& invoice) { TInvoicePrintReport::ShowInvoice(invoice, this); };
    // The edit right, the check and the change callback are passed on as they stand at the moment
    // of the call.
    PaymentsEditor = [this](const TInvoiceListItem& item) {
        return TfrmInvoicePayments::Execute(FRepository, item, FDraftOwner.UserName, FCanEdit, PaymentCheck,
                                            OnPaymentsChanged, this);
    };
    // An invoice without a number is offered as "faktura.pdf".
    PdfFile = [this](const TInvoice& invoice) {
        QString name = AskSaveFile(this, QStringLiteral("Zapisz fakturę w PDF"), QStringLiteral("Plik PDF (*.pdf)"),
                                   (invoice.Number.isEmpty() ? QStringLiteral("faktura") : invoice.Number) +
                                       QStringLiteral(".pdf"));
        // The user may type a name without the suffix: "kopia" becomes "kopia.pdf", while
        // "KOPIA.PDF" is kept. An empty name has to stay empty, or a cancelled dialog would turn
        // into a file called ".pdf".
        if (!name.isEmpty() && !name.endsWith(QStringLiteral(".pdf"), Qt::CaseInsensitive))
            name += QStringLiteral(".pdf");
        return name;
    };
    // SaveKsefUpo calls this only when it was given no file name. The number "FV/7" is offered as
    // "UPO FV_7.xml".
    UpoFile = [this](const QString& number) {
        QString name = AskSaveFile(this, QStringLiteral("Zapisz UPO faktury z KSeF"), QStringLiteral("Plik XML (*.xml)"),
                                   QStringLiteral("UPO ") + (number.isEmpty() ? QStringLiteral("faktury") : number) +
                                       QStringLiteral(".xml"));
        // As with the PDF, an empty name is left alone, because SaveKsefUpo takes it as a
        // cancelled save.
        if (!name.isEmpty() && !name.endsWith(QStringLiteral(".xml"), Qt::CaseInsensitive))
            name += QStringLiteral(".xml");
        return name;
    };
    // The reason and the date go back through the references; the return value tells whether the
    // user confirmed, and the caller ignores both values if not.
    OfflineChooser = [](const TInvoiceListItem& item, TKsefOfflineReason& reason, QDate& endDate) {
        return TfrmKsefOffline::ChooseIssue(item.Number, item.IssueDate, reason, endDate);
    };
    OfflineEndChooser = [](TKsefOfflineReason& reason, QDate& endDate) {
        return TfrmKsefOffline::ChooseEnd(reason, endDate);
    };
    FooterEditor = [this](const TCompany& company, bool edit) {
        return TfrmInvoiceFooter::Execute(FRepository, company, edit, this);
    };
    // The caller picks the default answer: sending to KSeF passes yes, undoing the outside-KSeF
    // mark passes no.
    Confirm = [](const QString& question, const QString& title, bool defaultYes, const QString& yesCaption) {
        return AskConfirmation(question, title, defaultYes, yesCaption);
    };
    // A plain function is enough here, as it needs nothing from the window.
    AskRestore = &AskRestoreUnfinishedEdit;
}

void TfrmInvoices::BuildDocumentButtons()
{
    TAppGroup* documents = AddPanel("pnlDocuments", Body(), ldHorizontal);
    // The button actions ask for the selected row inside the lambda, at the time of the click. An
    // index taken while the buttons are being built would not follow the selection.
    FNewButton = AddButton("btnNew", documents, QStringLiteral("Nowa faktura"), aiAdd, [this] { NewInvoice(ikVat); });
    FExternalButton = AddButton("btnExternal", documents, QStringLiteral("Spoza programu"), aiAdd,
                                [this] { NewExternalInvoice(ikVat); });
    FExternalButton->setToolTip(QStringLiteral("Faktura wystawiona w dotychczasowym programie - do korekt, "
                                               "rozliczenia zaliczek i zapłat"));
    FEditButton = AddButton("btnEdit", documents, QStringLiteral("Edytuj"), aiEdit, [this] { EditInvoice(SelectedIndex()); });
    FCopyButton = AddButton("btnCopy", documents, QStringLiteral("Kopiuj"), aiAdd, [this] { CopyInvoice(SelectedIndex()); });
    FCorrectionButton = AddButton("btnCorrection", documents, QStringLiteral("Korekta"), aiEdit,
                                  [this] { CorrectInvoice(SelectedIndex()); });
    // Unlike its neighbours, this button has its whole action here, with no method of its own
    // behind it.
    FRecurringButton = AddButton("btnRecurring", documents, QStringLiteral("Faktura cykliczna"), aiRefresh, [this] {
        TInvoiceListItem item;
        // InstallDefaultHooks does not set RecurringEditor, so it has to be supplied from
        // elsewhere; without it, as without the edit right or a row, the click does nothing. Row
        // also fills item, which the checks below read.
        if (!FCanEdit || !RecurringEditor || !Row(SelectedIndex(), item))
            return;
        // An issued simplified invoice of the program passes. A draft, an external invoice or an
        // issued invoice of another kind gets the message and goes no further.
        if (item.State != isIssued || item.External || (item.Kind != ikVat && item.Kind != ikSimplified)) {
            SetStatus(QStringLiteral("Szablon faktury cyklicznej tworzy się z wystawionej faktury VAT (także "
                                     "uproszczonej) programu."),
                      true);
            return;
        }
        try {
            // False leaves the status as it was, since no template was saved.
            if (RecurringEditor(item.Id))
                SetStatus(Format(QStringLiteral("Zapisano szablon faktury cyklicznej z faktury %s - kolejne faktury "
                                                "wystawia się z listy „Do wystawienia” faktur cyklicznych."),
                                 item.Number));
        } catch (const std::exception& e) {
            // Caught here because this runs as a button action, and an exception must not escape
            // into Qt's event handling.
            SetStatus(ExceptionText(e), true);
        }
    });
    FRecurringButton->setToolTip(QStringLiteral("Szablon faktury cyklicznej z tej faktury - kolejne faktury to jej "
                                                "kopie z nowymi datami (lista „Do wystawienia” faktur cyklicznych)"));
    FIssueButton = AddButton("btnIssue", documents, QStringLiteral("Wystaw"), aiOkAll, [this] { IssueClicked(); });
    FDeleteButton = AddButton("btnDelete", documents, QStringLiteral("Usuń"), aiDelete, [this] { DeleteClicked(); });
    FPendingButton = AddButton("btnPending", documents, QStringLiteral("Niezakończone"), aiFolder,
                               [this] { ShowPendingDrafts(); });

    // Added after the last button, so the free space gathers on the right and the buttons stay
    // together on the left.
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
    // FEmail is tested at the click, because the form can work without an e-mail service; the
    // button then has no effect.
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
    // Goes through KsefSendClicked, which asks first, since an accepted invoice can no longer be
    // changed or deleted. The refresh below sends no invoices, so it calls RefreshKsef with no
    // question; its result is dropped, as the status already tells the outcome.
    FKsefSendButton = AddButton("btnKsefSend", output, QStringLiteral("Wyślij do KSeF"), aiOkAll,
                                [this] { KsefSendClicked(); });
    FKsefSendButton->setToolTip(QStringLiteral("Wysyłka wystawionych faktur, jeszcze nieprzyjętych w KSeF"));
    FKsefRefreshButton = AddButton("btnKsefRefresh", output, QStringLiteral("Stan KSeF"), aiVerify, [this] { RefreshKsef(); });
    FKsefRefreshButton->setToolTip(QStringLiteral("Stan faktur przetwarzanych w KSeF i brakujące zbiorcze UPO sesji"));
    // The same button also takes back the outside-KSeF mark when the selected invoice has one;
    // KsefOfflineClicked chooses between the two.
    FKsefOfflineButton = AddButton("btnKsefOffline", output, QStringLiteral("Wystaw offline"), aiPrint,
                                   [this] { KsefOfflineClicked(); });
    FKsefOfflineButton->setToolTip(QStringLiteral("Tryb offline (offline24, niedostępność albo awaria KSeF): faktura "
                                                  "z dwoma kodami QR do przekazania nabywcy przed wysłaniem do KSeF"));
    // Works without a selected row: the date entered concerns all the offline invoices waiting for
    // the end of the chosen failure.
    FKsefOfflineEndButton = AddButton("btnKsefOfflineEnd", output, QStringLiteral("Koniec awarii KSeF"), aiOk,
                                      [this] { KsefOfflineEndClicked(); });
    FKsefOfflineEndButton->setToolTip(QStringLiteral("Dzień zakończenia niedostępności / awarii KSeF ogłoszony przez "
                                                     "MF - termin wysyłki faktur offline"));
    // No file name is given here, which leaves it to SaveKsefUpo to ask for one through the
    // UpoFile hook.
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
    // The date filter sits in the same panel as the search made at the end of this method, so the
    // panel's stretch is added only after both.
    FDates = new TAppDateRangeFilter(this, filter, QStringLiteral("Data wystawienia:"), drpAll);
    connect(FDates, &TAppDateRangeFilter::Changed, this, [this] { DateFilterChanged(); });

    FView = AddGrid("grdInvoices", Body(), 360);
    GridPrepareView(FView);
    using TItem = TInvoiceListItem;
    // Kept in a member because the binding, with the lambdas that work out the cell texts, is
    // needed after this method ends.
    FColumns = std::make_unique<TGridBinding<TItem>>();
    TGridBinding<TItem>& columns = *FColumns;
    // The columns must be added in the order of the enum in InvoicesFormInternal.h, which numbers
    // them from colId = 0 through colKsef = 11 to colOutstanding = 13. A column put in here
    // without its enum entry would shift the numbers of those after it. The id is hidden but still
    // takes number 0.
    columns.Add(QStringLiteral("Id"), &TItem::Id, 0).Hidden = true;
    // The placeholder exists only in the grid; the item's number stays empty, and code that tests
    // for a draft's missing number still works.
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
    // One format for the five money columns, so they all look alike.
    const QString amount = QStringLiteral(",0.00");
    columns.Add(QStringLiteral("Netto"), &TItem::TotalNet, 90).Format = amount;
    columns.Add(QStringLiteral("VAT"), &TItem::TotalVat, 80).Format = amount;
    columns.Add(QStringLiteral("Do zapłaty"), &TItem::AmountDue, 100).Format = amount;
    columns.Add(QStringLiteral("Waluta"), &TItem::CurrencyCode, 50);
    // The text depends on FToday as well as on the item, and the lambda reads it from the form
    // each time, so it follows the member and not the day the grid was built.
    columns.Add(QStringLiteral("KSeF"), gvtString, 260, [this](const TItem& item) { return KsefColumnText(item, FToday); });
    // Payments count for issued invoices only.
    columns.Add(QStringLiteral("Zapłacono"), gvtCurrency, 100, [](const TItem& item) {
        // A draft shows a default Money value whatever its item holds, so an amount due of 1230.00
        // on a draft does not appear as outstanding.
        return QVariant::fromValue(item.State == isIssued ? item.Paid : Money());
    }).Format = amount;
    columns.Add(QStringLiteral("Pozostało"), gvtCurrency, 100, [](const TItem& item) {
        return QVariant::fromValue(item.State == isIssued ? item.Outstanding : Money());
    }).Format = amount;
    // Comes after the last Add, as the grid's columns are made from the definitions gathered so
    // far.
    columns.CreateColumns(FView);
    FGridSearch = new TAppGridSearch(this, filter, {FView}, 220);
    filter->BoxLayout()->addStretch(1);
}

} // namespace vendaro
