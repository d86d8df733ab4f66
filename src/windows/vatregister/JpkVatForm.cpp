/*
 * Builds the VAT register window in code and moves it from one month to another. The constructor
 * creates the controls with FLoading set, Initialize binds the service, company and user, and
 * LoadPeriod then reads the month's entries and files and fills both tabs. A change of year or
 * month comes back to LoadPeriod through PeriodChanged, which FLoading silences while the code
 * itself sets the controls. RunAction turns the module's expected exceptions into text in the
 * status line. The service is a plain pointer that must outlive its use here; without one the
 * lists stay empty.
 */
#include "windows/vatregister/JpkVatForm.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "gateways/JpkGateway.h"
#include "tax/jpkvat/JpkVatService.h"
#include "tax/vatregister/VatRegisterRepository.h"
#include "ui/framework/AppEditors.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppTheme.h"
#include "ui/framework/AppWindows.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/AppGridSearch.h"
#include "ui/widgets/AppWrapLayout.h"
#include "windows/jpkvat/JpkSendRunner.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

namespace vendaro {

namespace {

const QString kTitle = QStringLiteral("Ewidencja VAT i JPK_VAT");
// The register's first month: JPK_V7 files exist from January 2022.
const QDate kFirstPeriod(2022, 1, 1);

} // namespace

// A single line of fixed height that ends a long text with an ellipsis and
// shares the free width of its row.
TAppElidedLabel* TfrmJpkVat::LineLabel(QWidget* owner, const char* name)
{
    auto* label = new TAppElidedLabel(owner);
    label->setObjectName(QString::fromLatin1(name));
    // Plain text, so that angle brackets in a message or a name show as typed and are not read as
    // markup.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(false);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    SetDesignFixedHeight(label, 21);
    label->setAttribute(Qt::WA_TranslucentBackground);
    SetTextColor(label, ThemeTextColor());
    return label;
}

// Caption and hint: the label may not show the whole text.
void TfrmJpkVat::SetLineText(QLabel* label, const QString& text)
{
    label->setText(text);
    label->setToolTip(text);
}

// Leaves a window that is complete but bound to nothing: no service, the default send settings of
// company 0 and no right to send. Initialize has to follow before a month can show.
TfrmJpkVat::TfrmJpkVat(QWidget* owner) : TAppCodeForm(owner, kTitle)
{
    setObjectName(QStringLiteral("frmJpkVat"));
    setWindowTitle(kTitle);
    resize(900, 620);
    setMinimumSize(760, 560);
    // The window shows its status in the period bar; the footer's line stays empty.
    TAppCodeForm::StatusLabel()->setObjectName(QStringLiteral("lblFooterStatus"));
    TitleLabel()->setAttribute(Qt::WA_TranslucentBackground);
    SubtitleLabel()->setAttribute(Qt::WA_TranslucentBackground);

    // The runner comes before the controls because IsBusy, and through it CanClose, uses it
    // without a check for null.
    FRunner = std::make_unique<TJpkSendRunner>(this, QStringLiteral("Wysyłka JPK_VAT"));
    // Filling the month list and setting the year's range both change a value and fire the change
    // signals. With FLoading set PeriodChanged returns at once; otherwise a period would load in
    // the middle of the construction.
    FLoading = true;
    BuildPeriodBar();
    grpTabs = AddGroup("grpTabs", Body(), QString(), ldTabbed);
    BuildEntriesTab();
    BuildFilesTab();
    // The search box is made with the period bar, before either grid exists, so the grids are
    // handed to it only after both tabs are built.
    FGridSearch->AddView(tvEntries);
    FGridSearch->AddView(tvSubmissions);
    AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrClose);
    // Has to run after the last button is added, since only buttons that exist by now are found.
    // Qt makes push buttons in a dialog auto-default, and Enter in an edit field could then press
    // one of them.
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setAutoDefault(false);

    QStringList months;
    // The list index is the month minus one: m = 3 gives the item "03 - " with the month's name at
    // index 2. LoadPeriod and PeriodChanged convert by this rule, so the order must stay.
    for (int m = 1; m <= 12; ++m)
        months << Format("%.2d - %s", m, PolishMonthName(m));
    cbMonth->addItems(months);
    FSendSettings = TJpkSendSettings::Defaults(0);
    FEnvironment = jgeProduction;
    edYear->setRange(2020, 2100);
    FLoading = false;
    SetStatus(QString(), false);
    UpdateEntryCommands();
    UpdateFileCommands();
}

// Defined here and not in the header: deleting through the unique_ptr needs the full
// TJpkSendRunner type, which the header only declares.
TfrmJpkVat::~TfrmJpkVat() = default;

// Creates the search box and the two text lines that LoadPeriod and SetStatus write to without a
// null check, so it has to run before either of them is called.
void TfrmJpkVat::BuildPeriodBar()
{
    pnlPeriod = AddPanel("pnlPeriod", Body(), ldHorizontal);
    edYear = new QSpinBox(this);
    edYear->setObjectName(QStringLiteral("edYear"));
    SetDesignFixedWidth(edYear, 80);
    AddItem(pnlPeriod, edYear, QStringLiteral("Rok:"));
    cbMonth = new QComboBox(this);
    cbMonth->setObjectName(QStringLiteral("cbMonth"));
    SetDesignFixedWidth(cbMonth, 170);
    AddItem(pnlPeriod, cbMonth, QStringLiteral("Miesiąc:"));
    FWholeYear = AddCheck("chkWholeYear", pnlPeriod, QStringLiteral("Pokaż cały rok"));
    FWholeYear->setToolTip(QStringLiteral("Lista plików JPK_VAT z całego roku zamiast wybranego miesiąca (zaznaczenie "
                                          "zapamiętane)"));
    FGridSearch = new TAppGridSearch(this, pnlPeriod, {}, 180);
    btnReconcile = AddButton("btnReconcile", pnlPeriod, QStringLiteral("Uzgodnij z KSeF"), aiVerify,
                             [this] { ReconcileWithKsef(); });
    btnReconcile->setToolTip(QStringLiteral("Porównanie faktur w KSeF z programem i ewidencją VAT miesiąca (faktury "
                                            "nieprzeniesione, poza ewidencją, inne kwoty, sprzedaż bez KSeF)"));
    // The stretch goes in just before the reconcile button and takes the free width, which keeps
    // that button at the right end of the bar.
    pnlPeriod->BoxLayout()->insertStretch(pnlPeriod->BoxLayout()->indexOf(btnReconcile), 1);
    // The period information and the status have a line of their own: the
    // controls of the period bar leave them no room at the window's width.
    pnlPeriodTexts = AddPanel("pnlPeriodTexts", Body(), ldHorizontal);
    lblPeriodInfo = LineLabel(this, "lblPeriodInfo");
    pnlPeriodTexts->AddControl(lblPeriodInfo, nullptr, ahClient, true);
    lblStatus = LineLabel(this, "lblStatus");
    pnlPeriodTexts->AddControl(lblStatus, nullptr, ahClient, true);
    // Long texts end with an ellipsis instead of widening the window.
    for (QLabel* label : {static_cast<QLabel*>(lblPeriodInfo), static_cast<QLabel*>(lblStatus)})
        label->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);
    // The period line is the longer text; the status takes the rest.
    pnlPeriodTexts->BoxLayout()->setStretchFactor(lblPeriodInfo, 3);
    // With the texts' own widths ignored the factors decide: of 1000 free pixels the period line
    // gets 600 and the status 400.
    pnlPeriodTexts->BoxLayout()->setStretchFactor(lblStatus, 2);
    // Both signals also fire when code sets the value, not only when the user does; FLoading is
    // what tells the two apart.
    connect(edYear, &QSpinBox::valueChanged, this, [this] { PeriodChanged(); });
    connect(cbMonth, &QComboBox::currentIndexChanged, this, [this] { PeriodChanged(); });
}

void TfrmJpkVat::BuildEntriesTab()
{
    tabEntries = AddGroup("tabEntries", grpTabs, QStringLiteral("Ewidencja VAT"));
    AddLabel("lblEntriesCaption", tabEntries, QStringLiteral("Wpisy sprzedaży i zakupów w miesiącu:"));
    tvEntries = AddGrid("tvEntries", tabEntries, 300);
    BuildEntryColumns();
    // The focused row decides, not the point of the click; with no focused row the index is -1 and
    // nothing opens.
    connect(tvEntries, &QAbstractItemView::doubleClicked, this, [this] {
        if (SelectedEntryIndex() >= 0)
            EditEntry(SelectedEntryIndex());
    });
    // A Qt view has a selection model only once it has a model, so this must come after the grid
    // is set up. Without the connection the entry buttons would not follow the focused row.
    if (QItemSelectionModel* selection = tvEntries->selectionModel())
        connect(selection, &QItemSelectionModel::currentChanged, this, [this] { UpdateEntryCommands(); });
    lblTotals = LineLabel(this, "lblTotals");
    AddItem(tabEntries, lblTotals, QString(), ahClient);
    lblTotals->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Fixed);

    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("pnlEntryButtons"));
    auto* wrap = new TWrapLayout(row);
    const auto add = [&](const char* name, const QString& caption, TAppIcon icon, TClick click,
                         const QString& hint = {}) {
        // The button is given no group, because the wrapping layout places it and makes it a child
        // of the row.
        QPushButton* button = AddButton(name, nullptr, caption, icon, std::move(click));
        button->setToolTip(hint);
        wrap->addWidget(button);
        return button;
    };
    btnImport = add("btnImport", QStringLiteral("Wczytaj dokumenty"), aiDownload, [this] { ImportInvoices(); },
                    QStringLiteral("Faktury sprzedaży, zatwierdzone faktury zakupu z okresem ujęcia w miesiącu i "
                                   "zapisane raporty dobowe z kasy fiskalnej (jeden wpis RO na miesiąc); wpisy ręczne "
                                   "bez zmian"));
    btnNewSale = add("btnNewSale", QStringLiteral("Nowa sprzedaż"), aiAdd, [this] { AddEntry(vrkSales); });
    btnNewPurchase = add("btnNewPurchase", QStringLiteral("Nowy zakup"), aiAdd, [this] { AddEntry(vrkPurchase); });
    btnEdit = add("btnEdit", QStringLiteral("Zmień"), aiEdit, [this] {
        if (SelectedEntryIndex() >= 0)
            EditEntry(SelectedEntryIndex());
    });
    btnDeleteEntry = add("btnDeleteEntry", QStringLiteral("Usuń wpis"), aiDelete, [this] { ConfirmDeleteEntry(); });
    btnPayments = add("btnPayments", QStringLiteral("Zapłaty (metoda kasowa)"), aiExchangeRate,
                      [this] { EditPayments(); },
                      QStringLiteral("Zapłaty faktur sprzedaży z metodą kasową - VAT w okresie otrzymania zapłaty"));
    btnPrintRegister = add("btnPrintRegister", QStringLiteral("Drukuj ewidencję"), aiPrint, [this] { PrintRegister(); },
                           QStringLiteral("Wydruk ewidencji sprzedaży i zakupów VAT wybranego miesiąca"));
    AddItem(tabEntries, row, QString(), ahClient);
    // The row wraps to the window's width instead of widening the window to one line.
    row->setSizePolicy(QSizePolicy::Ignored, row->sizePolicy().verticalPolicy());
}

// The form lives on the stack for the length of the modal run, so the service has to stay alive
// until this call returns. Sending is off until SetCanSend, as FCanSend starts as false.
void TfrmJpkVat::Execute(TJpkVatService* service, const TCompany& company, const TUser& user, bool canSend,
                         QWidget* owner)
{
    TfrmJpkVat form(owner ? owner : AppMainWindow());
    form.Initialize(service, company, user, QDate());
    form.SetCanSend(canSend);
    RunModal(form);
}

void TfrmJpkVat::Initialize(TJpkVatService* service, const TCompany& company, const TUser& user, const QDate& date)
{
    // Set before the settings and the period: SetSendSettings refreshes the file commands only
    // when a service is bound, and LoadPeriod reads nothing without one.
    FService = service;
    FCompany = company;
    FUser = user;
    SetTitle(kTitle, Format("%s (NIP %s)", company.ShortName, company.FormattedNip()));
    // Opening a period for correction is an administrator's.
    btnOpenCorrection->setVisible(user.IsAdmin);
    // A date of 10 January 2025 opens December 2024, and 31 March 2025 opens February, as
    // addMonths cuts the day to the month's last one. 15 January 2022 would give December 2021,
    // which lies before kFirstPeriod, so January 2022 opens instead.
    QDate period = (date.isValid() ? date : Clock::Today()).addMonths(-1);
    if (period < kFirstPeriod)
        period = kFirstPeriod;
    TJpkSendSettings settings = TJpkSendSettings::Defaults(company.Id);
    if (FService) {
        try {
            settings = FService->SendSettings().Get(company.Id);
        } catch (const std::exception&) {
            // Unreadable send settings: the defaults serve until they are saved again.
            settings = TJpkSendSettings::Defaults(company.Id);
        }
    }
    SetSendSettings(settings);
    LoadPeriod(period.year(), period.month());
}

// The one way to a month, also used to read the current month again after a send. The data is read
// first and the grids are filled from it at the end.
void TfrmJpkVat::LoadPeriod(int year, int month)
{
    FYear = year;
    FMonth = month;
    {
        // The flag is saved and put back, not simply cleared, so a caller that has set it keeps
        // it. Without it each setter below would start LoadPeriod again through PeriodChanged, the
        // year's one still with the old month.
        const bool loading = FLoading;
        FLoading = true;
        if (edYear->value() != year)
            edYear->setValue(year);
        cbMonth->setCurrentIndex(month - 1);
        FLoading = loading;
    }
    // Cleared first, so that nothing of the previous month stays behind. PeriodInformation sets
    // FDeclarationText only when the request could be prepared, and without a service the fills
    // below show these empty lists.
    FEntries.clear();
    FSubmissions.clear();
    FDeclarationText.clear();
    if (!FService) {
        FillEntries();
        FillSubmissions(0);
        return;
    }
    // The month's request reads the month's entries already; they are the
    // register's in its order, so the list takes them instead of reading twice.
    std::optional<TVatRegisterEntries> requested;
    // Has to come before the next line, since this call is what fills `requested`.
    SetLineText(lblPeriodInfo, PeriodInformation(requested));
    // When the request could not be prepared, for example because of a service error, `requested`
    // is empty and the entries are read directly. The register thus still shows its month while
    // the period line shows the error.
    FEntries = requested ? *requested : FService->VatRegister().GetEntries(FCompany.Id, year, month, month);
    LoadSubmissions();
    FillEntries();
    FillSubmissions(0);
}

// Returns the text of the period line and has two side effects: it hands out the entries the
// request has read and sets FDeclarationText. A service error becomes the text itself instead of
// reaching LoadPeriod.
QString TfrmJpkVat::PeriodInformation(std::optional<TVatRegisterEntries>& entries)
{
    QString text;
    try {
        const TJpkVatRequest request = FService->PrepareRequest(FCompany.Id, FYear, FMonth);
        // Taken right after the request, so the entries are kept even when a later step in this
        // block throws.
        entries = request.Entries;
        FDeclarationText = request.HasDeclaration()
                               ? DeclarationSummaryText(request)
                               : QStringLiteral("Kwota do zapłaty - w deklaracji za kwartał (ostatni miesiąc kwartału).");
        text = Format("Plik %s, urząd skarbowy %s",
                      request.Variant == jvQuarterly ? QStringLiteral("JPK_V7K (kwartalny)")
                                                     : QStringLiteral("JPK_V7M (miesięczny)"),
                      request.TaxOfficeCode);
        if (request.HasDeclaration()) {
            text += QStringLiteral(", z deklaracją");
            // A carry-forward of 0 adds nothing to the line; from 1 up the amount is shown.
            if (request.CarryForward >= 1)
                text += Format(" (nadwyżka z poprzedniej deklaracji: %d zł)", request.CarryForward);
        } else {
            text += QStringLiteral(", bez deklaracji (deklaracja za kwartał w ostatnim miesiącu kwartału)");
        }
        text += u'.';
        const TFormVersionCheck check = TJpkVatService::FormCheck(request.Variant, FYear, FMonth);
        if (check.Status != fvsCurrent)
            text += u' ' + check.Message();
    } catch (const EJpkVatServiceError& e) {
        text = e.Message();
    }
    // Stands after the try block, so a closed period is announced even when the request failed and
    // the text is an error message. The texts begin with a space because they are appended.
    switch (FService->VatRegister().PeriodLock(FCompany.Id, FYear, FMonth)) {
    case vplAccepted:
        text += QStringLiteral(" Okres zamknięty - JPK_VAT przyjęty (UPO).");
        break;
    case vplAwaitingUpo:
        text += QStringLiteral(" Okres zamknięty - JPK_VAT wysłany, czeka na UPO (po odrzuceniu pliku okres znów "
                               "otwarty).");
        break;
    case vplOpen:
        break;
    }
    return text;
}

void TfrmJpkVat::PeriodChanged()
{
    // The index is -1 while no month is chosen, which would make month 0 in the call below.
    if (FLoading || cbMonth->currentIndex() < 0)
        return;
    LoadPeriod(edYear->value(), cbMonth->currentIndex() + 1);
}

void TfrmJpkVat::SetStatus(const QString& text, bool isError)
{
    // Remembered because the label keeps only a colour: ThemeChanged needs to know which of the
    // two theme colours to set again.
    FStatusIsError = isError;
    lblStatus->setText(text);
    lblStatus->setToolTip(text.isEmpty() ? QString() : text);
    SetTextColor(lblStatus, isError ? ThemeErrorColor() : ThemeSuccessColor());
}

QString TfrmJpkVat::StatusText() const { return lblStatus->text(); }

bool TfrmJpkVat::TryParseAmount(const QString& text, Money& amount)
{
    return TJpkSendSettings::TryParseAmount(text, amount);
}

void TfrmJpkVat::SetSendSettings(const TJpkSendSettings& settings)
{
    FSendSettings = settings;
    // Every change of the settings puts the environment back to production, also one made through
    // SetAuthMethod. A different environment therefore has to be set after the settings, not
    // before.
    FEnvironment = jgeProduction;
    if (FService)
        UpdateFileCommands();
}

void TfrmJpkVat::SetAuthMethod(TJpkVatAuthMethod method)
{
    if (method == jamNone)
        return;
    // Works on a copy and goes through SetSendSettings, so the send button's hint follows the new
    // method.
    TJpkSendSettings settings = FSendSettings;
    settings.AuthMethod = method;
    SetSendSettings(settings);
}

void TfrmJpkVat::SetCanSend(bool canSend)
{
    FCanSend = canSend;
    UpdateFileCommands();
}

// The five exception types below become an error status and false. Others pass through to the
// caller, and RunSendAction relies on that to see EAbort. On success the given text replaces
// whatever the action wrote to the status line, and an empty text clears it.
bool TfrmJpkVat::RunAction(const std::function<void()>& action, const QString& successText)
{
    try {
        action();
    } catch (const EJpkVatServiceError& e) {
        SetStatus(e.Message(), true);
        return false;
    } catch (const EJpkVatSubmissionError& e) {
        SetStatus(e.Message(), true);
        return false;
    } catch (const EJpkGatewayError& e) {
        SetStatus(e.Message(), true);
        return false;
    } catch (const EVatRegisterError& e) {
        SetStatus(e.Message(), true);
        return false;
    } catch (const ECompanyError& e) {
        SetStatus(e.Message(), true);
        return false;
    }
    SetStatus(successText, false);
    return true;
}

void TfrmJpkVat::ThemeChanged()
{
    TAppCodeForm::ThemeChanged();
    SetTextColor(lblTotals, ThemeTextColor());
    SetTextColor(lblPeriodInfo, ThemeTextColor());
    SetTextColor(lblSubmissionInfo, ThemeTextColor());
    // Writes the same text again only to get the new theme's error or success colour.
    SetStatus(lblStatus->text(), FStatusIsError);
    UpdateFileCommands();
}

} // namespace vendaro
