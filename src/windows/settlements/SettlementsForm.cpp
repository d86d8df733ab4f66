/*
 * Shows a company's receivables and payables as of a day, in a list of documents and a list of
 * balances. LoadReport reads the accounting books or, without them, the invoice repositories into
 * FReport; ShowReport filters that into FShown and fills both grids; UpdateActions then sets the
 * buttons for the focused and selected rows. A row index means a position in FShown throughout, so
 * the list grid and FShown have to be filled together. Nothing is loaded before Initialize has
 * supplied the repositories.
 */
#include "windows/settlements/SettlementsForm.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "core/print/PrintDocument.h"
#include "finance/settlements/SettlementText.h"
#include "masterdata/company/TaxIdentifiers.h"
#include "masterdata/whitelist/WhiteListRepository.h"
#include "masterdata/whitelist/WhiteListService.h"
#include "purchases/invoices/PurchaseRepository.h"
#include "sales/invoices/InvoiceRepository.h"
#include "ui/framework/AppDateText.h"
#include "ui/grid/AppGridGrouping.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/AppGridSearch.h"
#include "ui/grid/GridBinding.h"
#include "ui/print/PrintReport.h"
#include "ui/widgets/AppDateRange.h"
#include "ui/framework/WrapLayout.h"

#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>

namespace vendaro {

namespace {

const QString kTitle = QStringLiteral("Należności i zobowiązania");
const QString kSurplusRule =
    QStringLiteral("nadpłatę rozlicza się w oknie wyciągów bankowych (zaliczenie na poczet faktury albo zwrot)");
const QString kPaymentHint = QStringLiteral("Zapłaty faktury z fokusem - lista, nowa zapłata z dowolną datą i kwotą");
const QString kAtIssueHint = QStringLiteral("Zapłata pozostałej kwoty z dniem wystawienia faktury");
const QString kAtDueHint = QStringLiteral("Zapłata pozostałej kwoty z dniem terminu płatności faktury");
const QString kOffsetHint = QStringLiteral("Zaznacz (Ctrl + kliknięcie) dwie faktury zakupu tego samego dostawcy, "
                                           "których kwoty pozostałe się zerują (np. zaliczka i jej korekta)");
const QString kBooksSuffix =
    QStringLiteral(" (księgi rachunkowe: zapłaty z wyciągów i kasy, kompensata w rozrachunkach ksiąg)");
// Built from kSurplusRule, which has to stay defined above it: the constants of one source file
// are initialized from top to bottom.
const QString kSurplusSuffix = QStringLiteral(" - nieaktywne dla nadpłaty: ") + kSurplusRule;

} // namespace

TfrmSettlements::TfrmSettlements(QWidget* owner) : TAppCodeForm(owner, kTitle)
{
    setObjectName(QStringLiteral("frmSettlements"));
    resize(1200, 640);
    BuildFilters();
    BuildButtons();
    BuildTabs();
    // Added last: the search serves both grids.
    FGridSearch = new TAppGridSearch(this, FDatesPanel, {FView, FBalancesView}, 150);
    AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrClose);
    // Push buttons in a Qt dialog are auto-default, so Enter pressed in a field could click one.
    // The loop runs after the footer button is added; buttons created later are not covered.
    for (QPushButton* b : findChildren<QPushButton*>())
        b->setAutoDefault(false);
    // Print and PrintBalanceConfirmation both go through this function, so replacing it redirects
    // both.
    Printer = [this](const TPrintDocument& document) { TPrintReport::ShowDocument(document, this); };
    // Gives the buttons their state and hints before any data: with no focused row the payment
    // buttons start disabled.
    UpdateActions();
}

// Defined here, where GridBinding.h is included, because the unique_ptr members need the complete
// TGridBinding to delete it.
TfrmSettlements::~TfrmSettlements() = default;

void TfrmSettlements::BuildFilters()
{
    // Two parts that wrap onto two lines when the window is narrow (150 %).
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("pnlFilters"));
    auto* wrap = new TWrapLayout(row);
    TAppGroup* filter = AddPanel("pnlFilter", nullptr, ldHorizontal);
    FAsOf = AddDate("edAsOf", filter, QStringLiteral("Na dzień:"));
    FSide = AddCombo("cbSide", filter, QStringLiteral("Pokaż:"),
                     {QStringLiteral("należności i zobowiązania"), QStringLiteral("należności"),
                      QStringLiteral("zobowiązania")},
                     165);
    FSide->setCurrentIndex(0);
    FOnlyOverdue = AddCheck("chkOnlyOverdue", filter, QStringLiteral("Tylko po terminie"));
    FDatesPanel = AddPanel("pnlFilterDates", nullptr, ldHorizontal);
    FDates = new TAppDateRangeFilter(this, FDatesPanel, QStringLiteral("Data wystawienia:"), drpAll);
    wrap->addWidget(filter);
    wrap->addWidget(FDatesPanel);
    AddItem(Body(), row, QString(), ahClient);
    // Another day needs other data, so this reads everything again. FLoading holds the signal back
    // while Initialize sets the date itself.
    connect(FAsOf, &QDateEdit::dateChanged, this, [this] {
        if (!FLoading)
            LoadReport();
    });
    // These filters work on the report already loaded, so they only redraw it. Before Initialize
    // there is no report, hence the test of FInvoices.
    const auto refilter = [this] {
        if (!FLoading && FInvoices)
            ShowReport();
    };
    connect(FSide, &QComboBox::currentIndexChanged, this, refilter);
    connect(FOnlyOverdue, &QCheckBox::toggled, this, refilter);
    connect(FDates, &TAppDateRangeFilter::Changed, this, refilter);
}

void TfrmSettlements::BuildButtons()
{
    FButtonRow = new QWidget(this);
    FButtonRow->setObjectName(QStringLiteral("pnlButtons"));
    auto* row = new TWrapLayout(FButtonRow);
    // Captures by reference, including the local layout pointer, so it can be used only within
    // this method. The order of the calls is the order of the buttons in the row.
    const auto add = [&](const char* name, const QString& caption, TAppIcon icon, TClick click,
                         const QString& hint = {}) {
        QPushButton* button = AddButton(name, nullptr, caption, icon, std::move(click));
        button->setToolTip(hint);
        row->addWidget(button);
        return button;
    };
    add("btnRefresh", QStringLiteral("Odśwież"), aiVerify, [this] { LoadReport(); });
    add("btnPrint", QStringLiteral("Drukuj"), aiPrint, [this] { Print(); });
    // The focused row is looked up at the click, not when the button is made; with none, the index
    // passed is -1.
    FPaymentButton = add("btnPayment", QStringLiteral("Zapłata"), aiAdd, [this] { OpenPayments(FocusedIndex()); },
                         kPaymentHint);
    FAtIssueButton = add("btnAtIssue", QStringLiteral("Zapłata w dacie wystawienia"), aiAdd,
                         [this] { ConfirmQuickPayment(false); }, kAtIssueHint);
    FAtDueButton = add("btnAtDue", QStringLiteral("Zapłata w terminie płatności"), aiAdd,
                       [this] { ConfirmQuickPayment(true); }, kAtDueHint);
    FOffsetButton = add("btnOffset", QStringLiteral("Rozlicz wzajemnie"), aiOkAll, [this] { ConfirmOffset(); },
                        kOffsetHint);
    // The letters, interest, white-list checks, transfers and the bad-debt
    // relief come with their own modules; until then hidden.
    FDemandButton = add("btnDemand", QStringLiteral("Wezwanie do zapłaty"), aiWarning, {});
    FInterestNoteButton = add("btnInterestNote", QStringLiteral("Nota odsetkowa"), aiEdit, {});
    FInterestButton = add("btnInterest", QStringLiteral("Odsetki"), aiPercent, {});
    FWhiteListButton = add("btnWhiteList", QStringLiteral("Sprawdź na białej liście"), aiSearch, {});
    FLaterButtons = {FDemandButton, FInterestNoteButton, FInterestButton, FWhiteListButton,
                     add("btnWhiteListAll", QStringLiteral("Sprawdź powyżej 15 000 zł"), aiOkAll, {}),
                     add("btnTransfer", QStringLiteral("Przelew"), aiExchangeRate, {})};
    FRegisterButton = add("btnRegister", QStringLiteral("Rejestr wezwań i not"), aiFolder, [this] { OpenRegister(); });
    FConfirmationButton = add("btnConfirmation", QStringLiteral("Potwierdzenie salda"), aiPrint,
                              [this] { PrintBalanceConfirmation(FocusedIndex()); });
    // Appended here, after the register and confirmation buttons, to stand behind them in the row.
    // It has to come before the loop below, which hides what the list holds.
    FLaterButtons.append(add("btnBadDebts", QStringLiteral("Ulga na złe długi"), aiVerify, {}));
    for (QPushButton* button : FLaterButtons)
        button->setVisible(false);

    // One line; what does not fit is in its hint.
    FSummary = AddLabel("lblSummary", nullptr, QString(), false);
    FSummary->setMinimumWidth(200);
    FSummary->setProperty(TWrapLayout::FillProperty, true);
    row->addWidget(FSummary);
    AddItem(Body(), FButtonRow, QString(), ahClient);
}

void TfrmSettlements::BuildTabs()
{
    FTabs = AddGroup("grpTabs", Body(), QString(), ldTabbed);
    TAppGroup* invoices = AddGroup("tabInvoices", FTabs, QStringLiteral("Faktury"));
    FView = AddGrid("grdSettlements", invoices, 330);
    // Mutual settlement works on two rows at once, which single selection would not allow.
    FView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    GridPrepareView(FView);
    BuildListColumns();
    TAppGroup* balances = AddGroup("tabBalances", FTabs, QStringLiteral("Salda kontrahentów"));
    FBalancesView = AddGrid("grdBalances", balances, 330);
    GridPrepareView(FBalancesView);
    BuildBalanceColumns();
    // Both signals are needed: moving the focus changes the payment buttons, while Ctrl + click
    // can change the selection that the offset button counts. They are connected after the columns
    // are built; Qt gives a view a new selection model with each setModel, and connections to the
    // old one would no longer fire.
    if (QItemSelectionModel* selection = FView->selectionModel()) {
        connect(selection, &QItemSelectionModel::currentChanged, this, [this] { UpdateActions(); });
        connect(selection, &QItemSelectionModel::selectionChanged, this, [this] { UpdateActions(); });
    }
}

// Plain fields are bound by member pointer, while texts worked out from several fields or by a
// method use a function. The binding is a member of the form, because ShowReport fills the grid
// through it each time.
void TfrmSettlements::BuildListColumns()
{
    using TItem = TSettlementItem;
    FListColumns = std::make_unique<TGridBinding<TItem>>();
    TGridBinding<TItem>& columns = *FListColumns;
    const QString amount = QStringLiteral(",0.00");
    columns.Add(QStringLiteral("Rodzaj"), gvtString, 110, [](const TItem& i) { return i.KindName(); });
    columns.Add(QStringLiteral("Numer"), &TItem::Number, 130);
    columns.Add(QStringLiteral("Kontrahent"), &TItem::Counterparty, 220);
    columns.Add(QStringLiteral("NIP"), gvtString, 95, [](const TItem& i) { return VatIdText(i.TaxIdCountry, i.TaxId); });
    columns.Add(QStringLiteral("Wystawiona"), &TItem::IssueDate, 80);
    columns.Add(QStringLiteral("Termin"), &TItem::DueDate, 80);
    columns.Add(QStringLiteral("Dni po terminie"), &TItem::DaysOverdue, 70);
    columns.Add(QStringLiteral("Brutto"), &TItem::Gross, 90).Format = amount;
    columns.Add(QStringLiteral("Zapłacono"), &TItem::Paid, 90).Format = amount;
    columns.Add(QStringLiteral("Pozostało"), &TItem::Outstanding, 90).Format = amount;
    columns.Add(QStringLiteral("Waluta"), &TItem::CurrencyCode, 50);
    columns.Add(QStringLiteral("Przedział"), gvtString, 100, [](const TItem& i) { return BucketName(i.Bucket); });
    // Captures the form: the text depends on WhiteList and on the checks cached for the current
    // load.
    columns.Add(QStringLiteral("Biała lista"), gvtString, 200, [this](const TItem& i) { return WhiteListText(i); });
    columns.CreateColumns(FView);
}

void TfrmSettlements::BuildBalanceColumns()
{
    using TItem = TSettlementBalance;
    FBalanceColumns = std::make_unique<TGridBinding<TItem>>();
    TGridBinding<TItem>& columns = *FBalanceColumns;
    const QString amount = QStringLiteral(",0.00");
    columns.Add(QStringLiteral("Kontrahent"), &TItem::Counterparty, 300);
    columns.Add(QStringLiteral("NIP"), gvtString, 110, [](const TItem& b) { return VatIdText(b.TaxIdCountry, b.TaxId); });
    columns.Add(QStringLiteral("Należności"), &TItem::Receivable, 110).Format = amount;
    columns.Add(QStringLiteral("Zobowiązania"), &TItem::Payable, 110).Format = amount;
    // The balance is computed by a method, not stored in a field, so its type is given and the
    // value is wrapped in a QVariant by hand.
    columns.Add(QStringLiteral("Saldo"), gvtCurrency, 110, [](const TItem& b) { return QVariant::fromValue(b.Net()); })
        .Format = amount;
    columns.Add(QStringLiteral("Waluta"), &TItem::CurrencyCode, 60);
    columns.CreateColumns(FBalancesView);
}

// Has to be called before the window can show anything. Missing repositories raise an exception.
// The pointers are kept without ownership, so both repositories must outlive the form; the company
// is copied.
void TfrmSettlements::Initialize(TInvoiceRepository* invoices, TPurchaseRepository* purchases,
                                 const TCompany& company, const QDate& asOf)
{
    if (!invoices || !purchases)
        throw EArgumentNilError(QStringLiteral("Należności i zobowiązania wymagają repozytoriów faktur."));
    FInvoices = invoices;
    FPurchases = purchases;
    FCompany = company;
    SetTitle(kTitle, Format("%s (NIP %s)", company.ShortName, company.FormattedNip()));
    // Setting the date can fire dateChanged, which would load the report once before the call
    // below. The flag leaves exactly one load, also when the date does not change and no signal
    // comes.
    FLoading = true;
    FAsOf->SetDate(asOf.isValid() ? asOf : Clock::Today());
    FLoading = false;
    LoadReport();
}

// The day used for loading and for letters; an invalid date in the field counts as today, as in
// Initialize.
QDate TfrmSettlements::DayShown() const
{
    const QDate day = FAsOf->Date();
    return day.isValid() ? day : Clock::Today();
}

// With a books source, or when no surplus source exists, the result is empty without an error. A
// failed read is passed on as an exception, and the callers decide what to do with it.
TSettlementSurpluses TfrmSettlements::SurplusesFor(TDbConnection& connection, const ISettlementSourcePtr& source,
                                                   int companyId, const QDate& asOf)
{
    if (source)
        return {};
    const ISettlementSurplusSourcePtr surplusSource = CreateSettlementSurplusSource(connection);
    if (!surplusSource)
        return {};
    TSettlementSurpluses kept;
    for (const TSettlementSurplus& s : surplusSource->GetSurpluses(companyId, asOf))
        if (s.Amount > Money() && (!s.Date.isValid() || s.Date <= asOf))
            kept.append(s);
    return kept;
}

// Reads the data for the shown day and redraws everything. It does nothing before Initialize.
// Books and repositories exclude each other: when a source exists for the day, neither the invoice
// lists nor the surpluses are read.
void TfrmSettlements::LoadReport()
{
    if (!FInvoices)
        return;
    try {
        const QDate day = DayShown();
        // Cleared before reading, so that nothing from the previous day or company data is mixed
        // in. The white-list checks are thus looked up again after each refresh.
        FWhiteListChecks.clear();
        FSurpluses.clear();
        FSurplusError.clear();
        TDbConnection& connection = FInvoices->Connection();
        FSource = SettlementSourceFor(connection, FCompany.Id, day);
        if (FSource) {
            // With the books as the source the sales list must be empty, or FindInvoiceItem could
            // still match rows of an earlier load.
            FInvoiceItems.clear();
            const TSettlementSourceItems items = FSource->GetItems(FCompany.Id, day, true);
            FReport = TSettlementReportBuilder::BuildFromSource(items, day, FSource->Caption());
        } else {
            // Kept beside the report, because UpdateActions needs the invoice's state, which it
            // reads through FindInvoiceItem.
            FInvoiceItems = FInvoices->List(TInvoiceListFilter{});
            FReport = TSettlementReportBuilder::Build(FInvoiceItems, FPurchases->List(TPurchaseListFilter{}), day);
            // Surpluses are an addition to the report: when they cannot be read, the invoices are
            // still shown, and SetLoadStatus tells the user what is missing.
            try {
                FSurpluses = SurplusesFor(connection, nullptr, FCompany.Id, day);
            } catch (const std::exception& e) {
                FSurpluses.clear();
                FSurplusError = ExceptionText(e);
            }
            TSettlementReportBuilder::AddSurpluses(FReport, FSurpluses);
        }
        ShowReport();
        SetLoadStatus();
    } catch (const std::exception& e) {
        // An error before ShowReport leaves the rows of the previous load in the grids, with the
        // message in the status line.
        SetStatus(ExceptionText(e), true);
    }
}

// Picks one message, in order: the books' caption, a failed read of surpluses shown as an error,
// the plain summary, or the summary with the number of surpluses. The last one explains the
// negative amounts in the list and where they are settled.
void TfrmSettlements::SetLoadStatus()
{
    const QString summary = FReport.Summary();
    if (FSource)
        SetStatus(Format("Dane z ksiąg rachunkowych (%s). %s", FReport.SourceCaption, summary));
    else if (!FSurplusError.isEmpty())
        SetStatus(summary + QStringLiteral(" Nie odczytano nadpłat kontrahentów: ") + FSurplusError, true);
    else if (FReport.SurplusCount() < 1)
        SetStatus(summary);
    else
        SetStatus(summary
                  + Format(" Nierozliczone nadpłaty kontrahentów: %d (kwoty ujemne) - %s.", FReport.SurplusCount(),
                           kSurplusRule));
}

bool TfrmSettlements::PassesFilters(const TSettlementItem& item) const
{
    // The numbers follow the order of the entries added to the combo in BuildFilters: 0 shows both
    // sides, 1 receivables, 2 payables. Reordering the entries means changing this test too.
    const int side = FSide->currentIndex();
    if ((side == 1 && item.Side != ssReceivable) || (side == 2 && item.Side != ssPayable))
        return false;
    if (FOnlyOverdue->isChecked() && !IsOverdueBucket(item.Bucket))
        return false;
    const TAppDateRange range = FDates->Range();
    // An item without an issue date passes only while the range covers all dates; once a range is
    // chosen it is hidden.
    return range.IsAll() || (item.IssueDate.isValid() && range.Contains(item.IssueDate));
}

void TfrmSettlements::ShowReport()
{
    // FShown is rebuilt in the order in which the grid is filled, which lets a grid row serve
    // directly as its index.
    FShown.clear();
    for (const TSettlementItem& item : FReport.Items)
        if (PassesFilters(item))
            FShown.append(item);
    FListColumns->FillList(FView, FShown);
    // The balances and the summary come from the whole report, so the filters change only the
    // invoice list.
    FBalanceColumns->FillList(FBalancesView, FReport.Balances());
    QString summary = FReport.Summary();
    if (FSource)
        summary = QStringLiteral("Z ksiąg rachunkowych: ") + summary;
    FSummary->setText(summary);
    FSummary->setToolTip(summary);
    // Called here as well as from the selection signals: after a refill the same row number can
    // stand for another document.
    UpdateActions();
}

// A row the grid reports beyond the end of FShown, or no row at all, becomes -1, so callers need
// only one test.
int TfrmSettlements::FocusedIndex() const
{
    const int row = GridFocusedRow(FView);
    return IsRow(row) ? row : -1;
}

QList<int> TfrmSettlements::SelectedIndexes() const
{
    QList<int> rows;
    for (const int row : GridSelectedRecordIndexes(FView))
        if (IsRow(row))
            rows.append(row);
    // With nothing selected the focused row stands in, so one focused row gives a list of one.
    if (rows.isEmpty() && FocusedIndex() >= 0)
        rows.append(FocusedIndex());
    return rows;
}

// Finds the full sales entry behind a shown row. The side is tested first because a purchase can
// carry the same id as a sales invoice. On false the caller's item is left unchanged; with the
// books as the source the list is empty and the result is false.
bool TfrmSettlements::FindInvoiceItem(int index, TInvoiceListItem& item) const
{
    if (!IsRow(index) || FShown[index].Side != ssReceivable)
        return false;
    for (const TInvoiceListItem& entry : FInvoiceItems)
        if (entry.Id == FShown[index].DocumentId) {
            item = entry;
            return true;
        }
    return false;
}

// Sets the state and hints of the buttons from the focused row, the selection, the user's rights
// and the source. It changes no data, so it can be called at any time, also before the grid
// exists.
void TfrmSettlements::UpdateActions()
{
    if (!FView)
        return;
    const int f = FocusedIndex();
    const bool surplus = f >= 0 && FShown[f].Surplus;
    bool open = false, quick = false, dated = false;
    // No focused row, a report from the books or a surplus leaves all three flags false, which
    // disables the payment buttons.
    if (f >= 0 && !FSource && !surplus) {
        const TSettlementItem& row = FShown[f];
        dated = row.DueDate.isValid();
        // A purchase can always be opened for its payments; the one-click payment also needs the
        // right to edit and something left to pay. With -200.00 outstanding only the payment
        // window is offered.
        if (row.Side == ssPayable) {
            open = true;
            quick = PurchasePaymentsCanEdit && row.Outstanding > Money();
        } else {
            TInvoiceListItem invoice;
            // A receivable needs its entry in the sales list, and quick payment is further limited
            // to issued invoices.
            open = FindInvoiceItem(f, invoice);
            quick = open && PaymentsCanEdit && invoice.State == isIssued && invoice.Outstanding > Money();
        }
    }
    SetControlEnabled(FPaymentButton, open);
    SetControlEnabled(FAtIssueButton, quick);
    // This payment is dated on the due date, so it needs one.
    SetControlEnabled(FAtDueButton, quick && dated);
    // Only the right, the source and the count of two are tested here, not the same supplier or
    // the zero sum that the hint asks for.
    SetControlEnabled(FOffsetButton, PurchasePaymentsCanEdit && !FSource && SelectedIndexes().size() == 2);
    for (QPushButton* button : {FDemandButton, FInterestNoteButton, FInterestButton, FWhiteListButton})
        SetControlEnabled(button, !surplus);
    const QString books = FSource ? kBooksSuffix : QString();
    const QString surplusSuffix = surplus ? kSurplusSuffix : QString();
    // The hints are put together from the constants on every call. Adding to the current text
    // instead would repeat the suffix with each move of the focus.
    FPaymentButton->setToolTip(kPaymentHint + books + surplusSuffix);
    FAtIssueButton->setToolTip(kAtIssueHint + surplusSuffix);
    FAtDueButton->setToolTip(kAtDueHint + surplusSuffix);
    FOffsetButton->setToolTip(kOffsetHint + books);
    FDemandButton->setToolTip(surplus ? QStringLiteral("Wezwanie do zapłaty") + surplusSuffix : QString());
    FInterestNoteButton->setToolTip(surplus ? QStringLiteral("Nota odsetkowa") + surplusSuffix : QString());
    FInterestButton->setToolTip(surplus ? QStringLiteral("Odsetki") + surplusSuffix
                                        : QStringLiteral("Kalkulator odsetek za opóźnienie dla faktury z kursorem "
                                                         "(należność albo zobowiązanie)"));
    FWhiteListButton->setToolTip(surplus ? QStringLiteral("Sprawdzenie na białej liście") + surplusSuffix : QString());
}

// Reads a supplier's checks once per load, however many of its invoices are listed. The returned
// reference points into the cache or to the static empty list; use it before the next call, since
// an insert can move the entries.
const TWhiteListChecks& TfrmSettlements::WhiteListChecksFor(const QString& nip)
{
    static const TWhiteListChecks none;
    if (!WhiteList)
        return none;
    auto it = FWhiteListChecks.find(nip);
    if (it == FWhiteListChecks.end()) {
        TWhiteListChecks checks;
        try {
            // The 24 months run back from the service's own today, not from the day chosen in the
            // window.
            const QDate today = WhiteList->Today();
            checks = WhiteList->Repository()->GetChecks(nip, today.addMonths(-24), today);
        } catch (const std::exception&) {
            checks.clear(); // the column stays empty for this supplier during the load
        }
        // A failed read is stored too, as an empty list, so that the same supplier is not queried
        // again for its other rows.
        it = FWhiteListChecks.insert(nip, checks);
    }
    return *it;
}

// Builds the white-list column for purchase invoices: the result of the latest day on which this
// invoice was checked, otherwise a reminder for large amounts in PLN, otherwise nothing.
// Receivables and surpluses stay empty.
QString TfrmSettlements::WhiteListText(const TSettlementItem& item)
{
    if (item.Side != ssPayable || item.Surplus)
        return {};
    const QString nip = WhiteListNip(item.TaxId);
    if (IsValidWhiteListNip(nip)) {
        // Checks are matched to the invoice by this exact text, so it has to agree with the
        // reference stored with the check.
        const QString reference = QStringLiteral("Faktura zakupu ") + item.Number;
        const TWhiteListChecks& checks = WhiteListChecksFor(nip);
        QDate latest;
        // A first pass finds the latest day; the second counts only that day's checks, so older
        // results do not mix with newer ones.
        for (const TWhiteListCheck& c : checks)
            if (c.Reference == reference && (!latest.isValid() || c.CheckedAt.date() > latest))
                latest = c.CheckedAt.date();
        if (latest.isValid()) {
            QStringList accounts;
            int n = 0, k = 0;
            bool emptyAccount = false;
            for (const TWhiteListCheck& c : checks) {
                // An account checked several times that day counts once, with the first entry met.
                // Checks of A, A and B, where A is on the list and B is not, give n = 2 and k = 1,
                // shown as 1 of 2 accounts.
                if (c.Reference != reference || c.CheckedAt.date() != latest || accounts.contains(c.AccountNumber))
                    continue;
                accounts.append(c.AccountNumber);
                ++n;
                k += c.IsOnList() ? 1 : 0;
                emptyAccount = emptyAccount || c.AccountNumber.isEmpty();
            }
            // A single check without an account number says something about the taxpayer only, so
            // a count of accounts would mislead; k tells whether the taxpayer was listed.
            if (emptyAccount && n == 1)
                return DateText(latest)
                       + (k == 1 ? QStringLiteral(": podatnik na wykazie, brak rachunku")
                                 : QStringLiteral(": brak na wykazie"));
            return Format("%s: na wykazie %d z %d rachunków", DateText(latest), k, n);
        }
    }
    // Reached when no check is found, also for an invalid tax id. The limit itself is not above
    // it: 15 000.00 gives no reminder, 15 000.01 does.
    if (SameTextAscii(item.CurrencyCode, QStringLiteral("PLN")) && item.Gross > Money::FromInt(15000))
        return QStringLiteral("powyżej 15 000 zł - sprawdź");
    return {};
}

// Prints the whole report, not the filtered list on the screen. An exception from building or
// printing becomes a status message and false.
bool TfrmSettlements::Print()
{
    try {
        Printer(FReport.ToPrintDocument(FCompany.ShortName));
        return true;
    } catch (const std::exception& e) {
        SetStatus(ExceptionText(e), true);
        return false;
    }
}

} // namespace vendaro
