/*
 * Builds the window that lists the PIT advances of one owner for one year and keeps its list,
 * details and buttons in step. A change of owner or year reaches LoadAdvances, which reads the
 * advances from the repository, fills the grid and restores a selection. UpdateDetails then shows
 * the focused advance and ends in UpdateButtons, which enables what that advance allows. FLoading
 * holds back the signal handlers while the code itself changes the lists or the grid. The
 * repository is a plain pointer and must outlive the window.
 */
#include "windows/pitreturns/PitAdvancesForm.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "ledger/repository/LedgerRepository.h"
#include "masterdata/owners/OwnerRepository.h"
#include "masterdata/taxsettings/TaxSettingsRepository.h"
#include "tax/pit/PitAdvanceRepository.h"
#include "ui/framework/AppDateText.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppEditors.h"
#include "ui/framework/AppScale.h"
#include "ui/widgets/AppWrapLayout.h"
#include "ui/grid/AppGridGrouping.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/AppGridSearch.h"
#include "ui/grid/AppGridTable.h"
#include "ui/print/PrintReport.h"
#include "windows/pitreturns/PitReliefForm.h"

#include <QApplication>
#include <QBoxLayout>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopedValueRollback>

namespace vendaro {

namespace {

const QString kTitle = QStringLiteral("Zaliczki PIT");

// Grid columns by creation number.
enum TAdvanceColumn {
    // The order must match the order of the FColumns.Add calls in CreateGrid, since these values
    // are used there as column numbers. A column added in the middle has to be added in both
    // places.
    acId,
    acPeriod,
    acRevenue,
    acCosts,
    acIncome,
    acSocial,
    acHealth,
    acLoss,
    acBase,
    acTax,
    acPrevious,
    acAdvance,
    acDeadline,
    acState,
    acPaid,
    acPaidDate,
};

} // namespace

// A quarter uses the advance's own period text; a month is written as month and year.
QString AdvancePeriodCaption(const TPitAdvance& advance)
{
    return advance.Quarterly ? advance.PeriodText() : MonthYearText(advance.Year, advance.PeriodMonth);
}

TfrmPitAdvances::TfrmPitAdvances(QWidget* owner, TPitAdvanceRepository* repository, const TCompany& company,
                                 const TUser& user, bool canEdit, const QDate& today)
    : TAppCodeForm(owner, kTitle), FRepository(repository), FCompany(company), FUser(user), FCanEdit(canEdit)
{
    // Checked before the first use of FRepository, which comes a few lines below when the owners
    // are read.
    if (!repository)
        throw EArgumentNilError(QStringLiteral("Okno zaliczek wymaga repozytorium zaliczek PIT."));
    setObjectName(QStringLiteral("frmPitAdvances"));
    setWindowTitle(kTitle);
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                   | Qt::WindowMaximizeButtonHint | Qt::WindowCloseButtonHint);
    resize(1280, 640);
    // One date serves the whole life of the window. A test or caller can pass its own; an invalid
    // date means the clock's today.
    FToday = today.isValid() ? today : Clock::Today();
    FOwners = FRepository->Ledger().Owners().GetOwners(FCompany.Id);
    // Must be set before CreateTopRow, which fills the year list from it. For 2024 the list runs
    // from 2019 to 2025.
    FFirstYear = FToday.year() - 5;

    // The order of these three calls counts: the grid's search box goes into the panel made by the
    // top row, and the details and buttons of the lower rows must exist before the first load
    // below.
    CreateTopRow();
    CreateGrid();
    CreateLowerRows();
    AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrClose);
    SetTitle(kTitle, Format("%s (NIP %s)", FCompany.ShortName, FCompany.FormattedNip()));

    // Default functions for the editor, the question and the print. The actions call them through
    // these members, so a caller can replace them after construction.
    ReliefsEditor = [this](const TOwner& ownerRec, int year, TTaxForm taxForm) {
        TfrmPitReliefs::Execute(&FRepository->Ledger().TaxSettings(), ownerRec, year, taxForm, FUser.Login, FCanEdit);
    };
    ConfirmFunc = [](const QString& question) {
        return AskConfirmation(question, kTitle, false, QStringLiteral("Usuń i przelicz"));
    };
    PrintProc = [this](const TPrintDocument& document) { TPrintReport::ShowDocument(document, this); };

    // The first load happens here, before the combo signals are connected. With no owners the
    // index is -1 and the list is empty.
    SetSelection(FOwners.isEmpty() ? -1 : 0, FToday.year());
    const auto reload = [this] {
        if (!FLoading)
            LoadAdvances(0);
    };
    connect(FOwner, &QComboBox::currentIndexChanged, this, reload);
    connect(FYear, &QComboBox::currentIndexChanged, this, reload);
    ApplyWindowScale(this);
}

TfrmPitAdvances::~TfrmPitAdvances() = default;

void TfrmPitAdvances::CreateTopRow()
{
    // The buttons and lists wrap onto a second line when the window is narrow (150 %).
    auto* row = new QWidget(this);
    row->setObjectName(QStringLiteral("pnlTop"));
    auto* wrap = new TWrapLayout(row);
    const auto button = [&](const char* name, const QString& caption, TAppIcon icon, TClick click,
                            const QString& hint = {}) {
        QPushButton* b = AddButton(name, nullptr, caption, icon, std::move(click));
        // In a Qt dialog an auto-default button can be pressed by Enter, which could start a
        // calculation while the user is typing in a field.
        b->setAutoDefault(false);
        b->setToolTip(hint);
        wrap->addWidget(b);
        return b;
    };
    FCalculateButton = button("btnCalculate", QStringLiteral("Przelicz"), aiDownload, [this] { CalculateAdvances(); });
    FCurrentButton = button(
        "btnCurrent", QStringLiteral("Bieżący okres"), aiRefresh, [this] { CalculateCurrentPeriod(); },
        QStringLiteral("Zaliczka za okres, który jeszcze trwa - stan na dziś (wstępna, bez zatwierdzania). Po "
                       "zakończeniu okresu wybierz „Przelicz” i zatwierdź zaliczkę."));
    FApproveButton = button("btnApprove", QStringLiteral("Zatwierdź"), aiOk, [this] { ApproveSelected(); });
    FTransferButton = button("btnTransfer", QStringLiteral("Przelew"), aiDownload, [this] { CreateTransfer(); });
    FInterestButton = button(
        "btnInterest", QStringLiteral("Odsetki"), aiPercent, [this] { OpenInterest(); },
        QStringLiteral("Kalkulator odsetek za zwłokę od zaliczki zaznaczonego okresu - kwota zaliczki od terminu "
                       "płatności i zapisana zapłata, stan na dziś"));
    FPrintButton = button("btnPrint", QStringLiteral("Drukuj obliczenie"), aiPrint, [this] { PrintSelected(); });
    FAnnualButton = button("btnAnnual", QStringLiteral("Rozliczenie roczne"), aiPrint, [this] { PrintAnnual(); });
    FReliefsButton = button("btnReliefs", QStringLiteral("Ulgi i małżonek"), aiUsers, [this] { EditReliefs(); });

    TAppGroup* lists = AddPanel("pnlLists", nullptr, ldHorizontal);
    QStringList owners;
    // The names go in the order of FOwners, because OwnerId and ChosenOwner use the combo's index
    // directly as an index into that array.
    for (const TOwner& o : std::as_const(FOwners))
        owners << o.DisplayName();
    FOwner = AddCombo("cbOwner", lists, QStringLiteral("Właściciel:"), owners, 240);
    QStringList years;
    // The list has no gaps, so a year is FFirstYear plus its index; Year and SetSelection depend
    // on that.
    for (int y = FFirstYear; y <= FToday.year() + 1; ++y)
        years << QString::number(y);
    FYear = AddCombo("cbYear", lists, QStringLiteral("Rok:"), years, 80);
    wrap->addWidget(lists);
    FSearchPanel = AddPanel("pnlSearch", nullptr, ldHorizontal);
    wrap->addWidget(FSearchPanel);
    AddItem(Body(), row, QString(), ahClient);
}

void TfrmPitAdvances::CreateGrid()
{
    FView = AddGrid("grdAdvances", Body(), 360);
    Body()->SetControlStretch(FView, 1);
    GridPrepareView(FView);
    const QString amounts = QStringLiteral(",0.00");
    // The id stays in the grid as a hidden column.
    FColumns.Add(QStringLiteral("Id"), &TPitAdvance::Id, 0).Hidden = true;
    FColumns.Add(QStringLiteral("Okres"), gvtString, 110,
                 [](const TPitAdvance& a) { return QVariant(AdvancePeriodCaption(a)); });
    const auto amount = [&](const QString& caption, Money TPitAdvance::*member) {
        FColumns.Add(caption, member, 95).Format = amounts;
    };
    amount(QStringLiteral("Przychód"), &TPitAdvance::Revenue);
    amount(QStringLiteral("Koszty"), &TPitAdvance::Costs);
    amount(QStringLiteral("Dochód"), &TPitAdvance::Income);
    amount(QStringLiteral("Składki społ."), &TPitAdvance::SocialDeduction);
    amount(QStringLiteral("Zdrowotna"), &TPitAdvance::HealthDeduction);
    amount(QStringLiteral("Strata"), &TPitAdvance::LossDeduction);
    amount(QStringLiteral("Podstawa"), &TPitAdvance::Base);
    amount(QStringLiteral("Podatek od 1.01"), &TPitAdvance::Tax);
    amount(QStringLiteral("Zaliczki poprz."), &TPitAdvance::PreviousAdvances);
    amount(QStringLiteral("Zaliczka"), &TPitAdvance::Advance);
    FColumns.Add(QStringLiteral("Termin"), &TPitAdvance::Deadline, 85);
    FColumns.Add(QStringLiteral("Stan"), gvtString, 90, [](const TPitAdvance& a) { return QVariant(a.StateText()); });
    // Zero becomes an empty cell, so an unpaid advance does not look like a recorded payment of
    // 0,00.
    FColumns
        .Add(QStringLiteral("Zapłacono"), gvtCurrency, 95,
             [](const TPitAdvance& a) { return a.PaidAmount.IsZero() ? QVariant() : QVariant::fromValue(a.PaidAmount); })
        .Format = amounts;
    FColumns.Add(QStringLiteral("Data zapłaty"), &TPitAdvance::PaidDate, 85);
    FColumns.CreateColumns(FView);
    if (TAppGridTable* table = TAppGridTable::Find(FView)) {
        table->SetEmptyText(QStringLiteral("Brak obliczonych zaliczek - wybierz „Przelicz”."));
        // Sixteen columns at their widths: a narrow window scrolls rather than squeezes them.
        table->SetColumnAutoWidth(false);
        // Most of these amounts run from 1 January, so adding the rows would count earlier months
        // again. With tax of 100 to January and 250 to February a sum would show 350, while the
        // advances of 100 and 150 rightly add up to 250. The loop ends before acAdvance, which
        // keeps its total, as does the paid column.
        for (int number = acId; number <= acPrevious; ++number)
            if (number != acPeriod)
                if (TAppGridColumn* column = GridColumnByNumber(FView, FColumns.Number(number)))
                    column->SetSummaryExcluded(true);
        // Called after the exclusions so that the summaries are worked out with them.
        RefreshGridSummaries(FView);
    }
    FView->setSelectionMode(QAbstractItemView::SingleSelection);
    FView->setSelectionBehavior(QAbstractItemView::SelectRows);
    FView->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Connected to the selection model the view has now. A later setModel on the view would bring
    // a new selection model without this connection.
    connect(FView->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this] {
        if (!FLoading)
            UpdateDetails();
    });
    FGridSearch = new TAppGridSearch(this, FSearchPanel, {FView}, 160);
}

void TfrmPitAdvances::CreateLowerRows()
{
    // Both rows wrap like the top one, so that nothing overlaps at 150 %.
    auto* paymentRow = new QWidget(this);
    paymentRow->setObjectName(QStringLiteral("pnlPayment"));
    auto* payment = new TWrapLayout(paymentRow);
    TAppGroup* paid = AddPanel("pnlPaid", nullptr, ldHorizontal);
    FPaidDate = AddDate("edPaidDate", paid, QStringLiteral("Data zapłaty:"));
    FPaidAmount = AddNumber("edPaidAmount", paid, QStringLiteral("Kwota:"), 2, 110);
    payment->addWidget(paid);
    // An empty date field is passed on as an invalid QDate; the decision about it is left to the
    // store.
    FPaymentButton = AddButton("btnPayment", nullptr, QStringLiteral("Zapisz zapłatę"), aiSave, [this] {
        SetPayment(FPaidDate->IsEmpty() ? QDate() : FPaidDate->Date(), FPaidAmount->Value());
    });
    FPaymentButton->setAutoDefault(false);
    payment->addWidget(FPaymentButton);
    FDetails = AddSummaryLabel("lblDetails", nullptr);
    FDetails->setMinimumWidth(200);
    // Marks the label for the wrapping layout, which reads this property from the widgets it
    // arranges.
    FDetails->setProperty(TWrapLayout::FillProperty, true);
    payment->addWidget(FDetails);
    AddItem(Body(), paymentRow, QString(), ahClient);

    auto* unlockRow = new QWidget(this);
    unlockRow->setObjectName(QStringLiteral("pnlUnlock"));
    auto* unlock = new TWrapLayout(unlockRow);
    FReasonPanel = AddPanel("pnlReason", nullptr, ldHorizontal);
    FUnlockReason = AddText("edUnlockReason", FReasonPanel, QStringLiteral("Powód cofnięcia / usunięcia:"), 500, 420);
    unlock->addWidget(FReasonPanel);
    // The reason is cleared after a success; after a refusal it stays, so the user can correct it
    // and try again.
    FUnapproveButton = AddButton("btnUnapprove", nullptr, QStringLiteral("Cofnij zatwierdzenie"), aiCancel, [this] {
        if (UnapproveSelected(FUnlockReason->text()))
            FUnlockReason->clear();
    });
    FDeleteButton = AddButton("btnDelete", nullptr, QStringLiteral("Usuń i przelicz"), aiDelete, [this] {
        if (DeleteFromSelected(FUnlockReason->text()))
            FUnlockReason->clear();
    });
    FDeleteButton->setToolTip(QStringLiteral(
        "Usuwa zaznaczony okres i wszystkie późniejsze okresy roku (także zaliczki zatwierdzone - administrator, z "
        "powodem) i od razu przelicza je z KPiR / ewidencji przychodów; zapisane zapłaty wracają do nowych zaliczek "
        "tych okresów. Nowe zaliczki trzeba ponownie zatwierdzić."));
    for (QPushButton* b : {FUnapproveButton, FDeleteButton}) {
        b->setAutoDefault(false);
        unlock->addWidget(b);
    }
    AddItem(Body(), unlockRow, QString(), ahClient);
    // Undoing an approval and deleting approved advances are the administrator's.
    FReasonPanel->setVisible(FUser.IsAdmin);
    // The delete button stays visible for other users, who may delete periods that need no
    // unlocking. With the reason panel hidden they pass an empty reason.
    FUnapproveButton->setVisible(FUser.IsAdmin);
}

// Sets both lists and then loads once. An index or year outside the lists becomes -1: with a list
// from 2019 to 2025, 2024 gives index 5 and 2018 gives -1.
void TfrmPitAdvances::SetSelection(int ownerIndex, int year)
{
    {
        // Without this flag each of the two index changes could start a load of its own, the first
        // with the new owner and the old year.
        const QScopedValueRollback<bool> loading(FLoading, true);
        FOwner->setCurrentIndex(ownerIndex >= 0 && ownerIndex < FOwner->count() ? ownerIndex : -1);
        const int yearIndex = year - FFirstYear;
        FYear->setCurrentIndex(yearIndex >= 0 && yearIndex < FYear->count() ? yearIndex : -1);
    }
    LoadAdvances(0);
}

// Zero stands for no owner, and the actions and the loading code test for it.
int TfrmPitAdvances::OwnerId() const
{
    const int index = FOwner->currentIndex();
    return index >= 0 && index < FOwners.size() ? FOwners[index].Id : 0;
}

// The pointer leads into FOwners, which is filled once in the constructor. It is null when nothing
// is chosen.
const TOwner* TfrmPitAdvances::ChosenOwner() const
{
    const int index = FOwner->currentIndex();
    return index >= 0 && index < FOwners.size() ? &FOwners[index] : nullptr;
}

// With no year selected the index is -1 and is raised to 0, so the result is the first year of the
// list.
int TfrmPitAdvances::Year() const { return FFirstYear + std::max(0, FYear->currentIndex()); }

// Gives the last month of the chosen year that has ended: 12 for a past year, 0 for a later one.
// On 14 May of the current year it is 4, and in January 0, meaning that nothing has ended yet.
int TfrmPitAdvances::CalculateToMonth() const
{
    if (Year() < FToday.year())
        return 12;
    if (Year() > FToday.year())
        return 0;
    return FToday.month() - 1;
}

// Gives the position in FAdvances of the focused row, or -1. The actions use it as their test for
// a selection, so they need no separate check of the list's bounds.
int TfrmPitAdvances::SelectedIndex() const
{
    const int record = GridFocusedRecordIndex(FView);
    if (record < 0 || record >= FAdvances.size())
        return -1;
    return IndexOfAdvanceId(FAdvances, FAdvances[record].Id);
}

// Reloads the list for the chosen owner and year. A selectId of 0 means the row focused now; if
// the wanted id is not in the new list, the last row is taken. With ids 7, 8 and 9 and 8 removed,
// 9 becomes focused.
void TfrmPitAdvances::LoadAdvances(int selectId)
{
    if (selectId == 0) {
        // The id is taken before FAdvances is replaced, as the old row number may mean another
        // period afterwards.
        const int selected = SelectedIndex();
        selectId = selected >= 0 ? FAdvances[selected].Id : 0;
    }
    const int ownerId = OwnerId();
    // Read into a local first: if the repository throws, the old list and the grid still belong
    // together.
    TPitAdvanceArray advances = ownerId != 0 ? FRepository->GetAdvances(ownerId, Year()) : TPitAdvanceArray();
    {
        // Filling the grid and moving the focus emit row changes. They are ignored here, and
        // UpdateDetails runs once below when list and selection agree.
        const QScopedValueRollback<bool> loading(FLoading, true);
        FAdvances = std::move(advances);
        FColumns.FillList(FView, FAdvances);
        int index = IndexOfAdvanceId(FAdvances, selectId);
        if (index < 0 && !FAdvances.isEmpty())
            index = int(FAdvances.size()) - 1;
        if (TAppGridTable* table = TAppGridTable::Find(FView); table && index >= 0)
            table->FocusRecord(index);
        else
            FView->setCurrentIndex(QModelIndex());
    }
    UpdateDetails();
}

QString TfrmPitAdvances::DetailsText() const { return FDetails->text(); }

void TfrmPitAdvances::UpdateDetails()
{
    const int index = SelectedIndex();
    if (index < 0) {
        const QString text =
            FAdvances.isEmpty() ? QStringLiteral("Brak obliczonych zaliczek - wybierz „Przelicz”.") : QString();
        FDetails->setText(text);
        FDetails->setToolTip(text);
        // The payment fields are emptied as well, so that values of the row shown before cannot be
        // saved for another one.
        FPaidDate->Clear();
        FPaidAmount->SetValue(Money());
    } else {
        const TPitAdvance& a = FAdvances[index];
        const QString state = a.IsProvisional()
                                  ? Format("wstępna - stan na %s, koniec okresu %s", DateText(a.CalculatedAt.date()),
                                           DateText(a.PeriodEnd()))
                                  : PitAdvanceStateText(a.State);
        QString details = a.Details;
        // Details has a line per step of the calculation; the label shows them on one line, parted
        // by semicolons.
        details.replace(QStringLiteral("\r\n"), QStringLiteral("; "));
        const QString text =
            Format("%s (%s, termin %s): %s", AdvancePeriodCaption(a), state, DateText(a.Deadline), details);
        FDetails->setText(text);
        FDetails->setToolTip(text);
        // Without a recorded payment the fields suggest today and the full advance, so paying 1200
        // zł in full needs no typing. A recorded payment of 500 zł is shown as 500, not as the
        // remainder.
        FPaidDate->SetDate(a.PaidDate.isValid() ? a.PaidDate : FToday);
        FPaidAmount->SetValue(a.PaidAmount.IsZero() ? a.Advance : a.PaidAmount);
    }
    UpdateButtons();
}

// Sets the buttons from the edit right, the owner, the year and the focused advance. It must run
// after a change of any of these, which is why UpdateDetails ends with it.
void TfrmPitAdvances::UpdateButtons()
{
    const int index = SelectedIndex();
    const bool selected = index >= 0;
    const bool owner = OwnerId() != 0;
    const TPitAdvance* a = selected ? &FAdvances[index] : nullptr;
    FCalculateButton->setEnabled(FCanEdit && owner);
    FCurrentButton->setEnabled(FCanEdit && owner && Year() == FToday.year());
    // A preliminary advance cannot be approved, because its period has not been fully calculated
    // yet; it has to be recalculated after the period ends.
    FApproveButton->setEnabled(FCanEdit && a && a->State == pasCalculated && !a->IsProvisional());
    FPaymentButton->setEnabled(FCanEdit && selected);
    FUnapproveButton->setEnabled(a && a->State == pasApproved);
    FDeleteButton->setEnabled(FCanEdit && selected);
    // A transfer needs an approved advance with something left to pay. With 1200 zł due and 1200
    // zł paid the button is off.
    FTransferButton->setEnabled(FCanEdit && FTransferProc && a && a->State == pasApproved
                                && a->Outstanding() > Money());
    // The calculator needs no edit right. The test matches the refusal of a zero advance in
    // InterestRequest.
    FInterestButton->setEnabled(a && a->Advance > Money());
}

// The function arrives after the constructor has already set the buttons without it, so they are
// set again here; otherwise the transfer button would stay off until the next change of row.
void TfrmPitAdvances::SetTransferProc(TPitAdvanceTransferFunc proc)
{
    FTransferProc = std::move(proc);
    UpdateButtons();
}

// Names the period that closes in the given month. If the list has a quarterly advance for month
// 6, its quarter text is used; without a matching advance the result is simply the month and the
// chosen year.
QString TfrmPitAdvances::PeriodCaptionOfMonth(int month) const
{
    const int index = IndexOfAdvancePeriod(FAdvances, month);
    return index >= 0 ? AdvancePeriodCaption(FAdvances[index]) : MonthYearText(Year(), month);
}

} // namespace vendaro
