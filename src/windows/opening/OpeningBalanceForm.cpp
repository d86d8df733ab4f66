// The opening data window: its five tabs, the loading of what they show and
// the rules that enable their controls. The actions of the tabs (saves,
// editors, deletes) are in OpeningBalanceActions.cpp.
#include "windows/opening/OpeningBalanceForm.h"

#include "base/Clock.h"
#include "base/Exceptions.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "ledger/repository/LedgerRepository.h"
#include "masterdata/owners/OwnerRepository.h"
#include "masterdata/taxsettings/TaxSettings.h"
#include "tax/opening/OpeningBalanceRepository.h"
#include "tax/pit/PitAdvanceRepository.h"
#include "ui/framework/AppDateText.h"
#include "ui/framework/AppEditors.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppTheme.h"
#include "ui/grid/AppGridHelpers.h"
#include "windows/opening/AnnualTurnoverForm.h"
#include "windows/opening/PitAdvancePreviousForm.h"
#include "windows/sales/InvoiceSeriesForm.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QTabWidget>
#include <QTableView>

#include <algorithm>

namespace vendaro {

namespace {

// Number format shared by the money columns of the turnover grid and the PIT advance grid.
const QString kAmountFormat = QStringLiteral(",0.00");
// Shown on both the KPiR tab and the advances tab, because each of them needs a transition day
// that is already stored, not merely typed into the date field.
const QString kSaveDayFirst = QStringLiteral("Najpierw zapisz dzień przejścia (zakładka Dzień przejścia i VAT).");

// The day has no leading zero but the month does: 1 July 2024 becomes "1.07.2024".
QString DayText(const QDate& day) { return day.toString(QStringLiteral("d.MM.yyyy")); }
// Without an AM/PM mark in the pattern Qt takes hh as the 24-hour clock, so half past two in the
// afternoon is written 14:30.
QString DayTimeText(const QDateTime& moment) { return moment.toString(QStringLiteral("d.MM.yyyy hh:mm")); }

// "17%:", "12,5%:", "8,5%:" in the Polish number format.
QString RateCaption(Money rate) { return FormatAmountPl(rate, 2).remove(QRegularExpression(QStringLiteral(",?0+$"))) + QStringLiteral("%:"); }

} // namespace

// Builds the controls first, then the default editors, then loads the data. The loading methods
// write straight into the controls of the five tabs, so each Build call has to come before
// FillOwners and LoadData.
TfrmOpeningBalance::TfrmOpeningBalance(QWidget* owner, TOpeningBalanceRepository* opening,
                                       TInvoiceRepository* invoices, const TCompany& company, const QString& login,
                                       bool canEdit, TPitAdvanceRepository* pitAdvances, bool canDelete)
    : TAppCodeForm(owner, QStringLiteral("Dane początkowe"),
                   Format(QStringLiteral("%s - przejście do programu w trakcie roku"), company.ShortName)),
      FOpening(opening), FInvoices(invoices), FCompany(company), FLogin(login), FCanEdit(canEdit),
      FCanDelete(canDelete), FPitAdvances(pitAdvances)
{
    // LoadData calls FOpening without testing it, so a missing store is refused here. The invoice
    // and PIT advance repositories may be null and are tested where they are used.
    if (!opening)
        throw EArgumentNilError(QStringLiteral("Okno danych początkowych wymaga repozytorium danych początkowych."));
    setObjectName(QStringLiteral("frmOpeningBalance"));
    resize(920, 560);
    AddLabel("lblExplanation", Body(),
             QStringLiteral("Firma przenoszona z innego programu lub biura w trakcie roku: wpisz dzień, od którego "
                            "rozliczenia prowadzi program, stan z dotychczasowej ewidencji i liczniki numeracji "
                            "faktur. Dane za okres przed przejściem (deklaracje ZUS, korekty JPK) pozostają w "
                            "dotychczasowym programie albo wpisuje się je w ich oknach."),
             true);
    TAppGroup* tabs = AddGroup("grpTabs", Body(), QString(), ldTabbed);
    // The tab area takes the spare height when the window grows; the explanation above it keeps
    // its own.
    Body()->SetControlStretch(tabs, 1);
    FTabs = tabs->Tabs();
    BuildBalanceTab(tabs);
    BuildSeriesTab(tabs);
    BuildTurnoverTab(tabs);
    BuildLedgerTab(tabs);
    BuildAdvanceTab(tabs);
    AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrClose);

    // The three editors are public function members, so a caller can replace these defaults after
    // construction. Without an invoice repository the lambda returns false, which callers read as
    // "nothing saved". FCanEdit is passed on, so the dialog knows about a user who may only look.
    SeriesEditor = [this](TInvoiceSeries& series, const QDate& counterDate) {
        return FInvoices && TfrmInvoiceSeries::Execute(FInvoices, series, counterDate, FCanEdit, this);
    };
    // Needs no null test, unlike its two neighbours: the constructor has already refused a null
    // FOpening.
    TurnoverEditor = [this](TAnnualTurnover& turnover) {
        return TfrmAnnualTurnover::Execute(FOpening, turnover, FLogin, FCanEdit);
    };
    AdvanceEditor = [this](TPitAdvance& advance) {
        return FPitAdvances && TfrmPitAdvancePrevious::Execute(FPitAdvances, advance, FLogin, FCanEdit);
    };
    // The owner has to be chosen before LoadData runs, because LoadAdvances asks ChosenOwnerId
    // whose periods to fetch.
    FillOwners();
    LoadData();
    // Set through SetStatus and not ShowStatus, so this hint keeps the plain status colour instead
    // of the success colour. ThemeChanged respects the same distinction.
    if (!FCanEdit)
        SetStatus(QStringLiteral("Tylko podgląd - nie masz prawa zmiany danych początkowych."));
    // Comes last, when the controls of every tab exist and hold their first contents.
    ApplyWindowScale(this);
}

// Runs the window modally. The form lives on the stack and keeps the repository pointers it is
// given, so the repositories must outlive this call; the company and the login are copied into the
// form.
void TfrmOpeningBalance::Execute(TOpeningBalanceRepository* opening, TInvoiceRepository* invoices,
                                 const TCompany& company, const QString& login, bool canEdit,
                                 TPitAdvanceRepository* pitAdvances, bool canDelete, QWidget* owner)
{
    // The theme has to be ready before the form is constructed, since the constructor already
    // reads theme colours through LoadAdvances and SetAdvanceInfo.
    InitializeAppTheme();
    TfrmOpeningBalance form(owner, opening, invoices, company, login, canEdit, pitAdvances, canDelete);
    RunModal(form);
}

void TfrmOpeningBalance::BuildBalanceTab(TAppGroup* tabs)
{
    TAppGroup* page = AddGroup("tabBalance", tabs, QStringLiteral("Dzień przejścia i VAT"));
    TAppGroup* day = AddGroup("grpTransition", page, QStringLiteral("Dzień przejścia"));
    FTransitionDate = AddDate("edTransitionDate", day, QStringLiteral("Pierwszy dzień rozliczeń w programie:"));
    AddLabel("lblTransition", day,
             QStringLiteral("Pierwszy dzień miesiąca - od niego program prowadzi ewidencję VAT, deklaracje i "
                            "numerację. Obroty roku przejścia sprzed tego dnia wpisz na zakładce Obroty lat "
                            "poprzednich."),
             true);
    TAppGroup* vat = AddGroup("grpVat", page, QStringLiteral("VAT"));
    // The surplus is handled in whole złoty, unlike the KPiR amounts with two decimals;
    // ShowBalance prints it without decimals too.
    FCarryForward = AddNumber("edCarryForward", vat, QStringLiteral("Nadwyżka VAT do przeniesienia (zł):"), 0, 140);
    AddLabel("lblVat", vat,
             QStringLiteral("Kwota z poz. P_62 ostatniej deklaracji VAT złożonej przed przejściem (za miesiąc - przy "
                            "JPK_V7K za kwartał - przed dniem przejścia). Trafi do P_39 pierwszej deklaracji z "
                            "programu, gdy za poprzedni okres nie ma w programie przyjętego pliku JPK_VAT."),
             true);
    // Created empty; ShowBalance writes either the stored values with their author and time, or
    // the note that nothing is stored.
    FBalanceInfo = AddLabel("lblBalanceInfo", page, QString(), true);
    TAppGroup* buttons = AddPanel("pnlBalanceButtons", page, ldHorizontal);
    FSaveBalanceButton = AddButton("btnSaveBalance", buttons, QStringLiteral("Zapisz"), aiSave, [this] { SaveBalance(); });
    buttons->BoxLayout()->addStretch(1);
}

void TfrmOpeningBalance::BuildSeriesTab(TAppGroup* tabs)
{
    TAppGroup* page = AddGroup("tabSeries", tabs, QStringLiteral("Numeracja faktur"));
    FSeriesInfo = AddLabel("lblSeriesInfo", page, QString(), true);
    TAppGroup* buttons = AddPanel("pnlSeriesButtons", page, ldHorizontal);
    FAddSeriesButton = AddButton("btnAddSeries", buttons, QStringLiteral("Dodaj serię"), aiAdd, [this] { AddSeries(); });
    FEditSeriesButton =
        AddButton("btnEditSeries", buttons, QStringLiteral("Edytuj"), aiEdit, [this] { EditSelectedSeries(); });
    buttons->BoxLayout()->addStretch(1);
    FSeriesView = AddGrid("grdSeries", page, 260);
    page->SetControlStretch(FSeriesView, 1);
    GridPrepareView(FSeriesView);
    // The hidden column 0 carries the record's id. SelectedSeriesIndex reads it from the focused
    // row and LoadSeries searches it to restore the focus, so it must stay first. The numbers used
    // in LoadSeries follow the order of these calls; a column inserted here shifts them.
    GridAddColumn(FSeriesView, QStringLiteral("Id"), gvtInteger, 0, true);
    GridAddColumn(FSeriesView, QStringLiteral("Symbol"), gvtString, 70, false);
    GridAddColumn(FSeriesView, QStringLiteral("Rodzaj faktury"), gvtString, 170, false);
    GridAddColumn(FSeriesView, QStringLiteral("Wzorzec"), gvtString, 150, false);
    GridAddColumn(FSeriesView, QStringLiteral("Numeracja"), gvtString, 90, false);
    GridAddColumn(FSeriesView, QStringLiteral("Licznik okresu"), gvtString, 110, false);
    GridAddColumn(FSeriesView, QStringLiteral("Ostatni numer"), gvtInteger, 90, false);
    GridAddColumn(FSeriesView, QStringLiteral("Następna faktura"), gvtString, 150, false);
    // Has to follow GridPrepareView and the columns, because WatchGrid connects to the selection
    // model the view has at that moment.
    WatchGrid(FSeriesView, [this] { EditSelectedSeries(); });
}

void TfrmOpeningBalance::BuildTurnoverTab(TAppGroup* tabs)
{
    TAppGroup* page = AddGroup("tabTurnovers", tabs, QStringLiteral("Obroty lat poprzednich"));
    AddLabel("lblTurnovers", page,
             QStringLiteral("Obroty z dotychczasowej ewidencji. Pełny rok poprzedni - kontrola limitów przy "
                            "ustawieniach podatkowych (mały podatnik: JPK_V7K, metoda kasowa, zaliczki kwartalne; "
                            "ryczałt). Przychód z zeznania PIT - dane autoryzujące JPK_VAT wysyłanego dwa lata "
                            "później."),
             true);
    TAppGroup* buttons = AddPanel("pnlTurnoverButtons", page, ldHorizontal);
    // The buttons, the double click and the Enter key lead to the same public methods, so an
    // action behaves alike however it is started.
    FAddTurnoverButton = AddButton("btnAddTurnover", buttons, QStringLiteral("Dodaj rok"), aiAdd, [this] { AddTurnover(); });
    FEditTurnoverButton =
        AddButton("btnEditTurnover", buttons, QStringLiteral("Edytuj"), aiEdit, [this] { EditSelectedTurnover(); });
    FDeleteTurnoverButton =
        AddButton("btnDeleteTurnover", buttons, QStringLiteral("Usuń"), aiDelete, [this] { AskDeleteTurnover(); });
    buttons->BoxLayout()->addStretch(1);
    FTurnoverView = AddGrid("grdTurnovers", page, 260);
    page->SetControlStretch(FTurnoverView, 1);
    GridPrepareView(FTurnoverView);
    // Hidden id column, with the same role as in the series grid: SelectedTurnoverIndex and the
    // focus restored by LoadTurnovers depend on it being column 0.
    GridAddColumn(FTurnoverView, QStringLiteral("Id"), gvtInteger, 0, true);
    GridAddColumn(FTurnoverView, QStringLiteral("Rok"), gvtInteger, 60, false);
    GridSetColumnFormat(GridAddColumn(FTurnoverView, QStringLiteral("Sprzedaż brutto"), gvtCurrency, 130, false),
                        kAmountFormat);
    GridSetColumnFormat(GridAddColumn(FTurnoverView, QStringLiteral("Przychód"), gvtCurrency, 130, false),
                        kAmountFormat);
    // This cell can stay blank: LoadTurnovers leaves it empty when the year has no revenue from a
    // tax return, which is not the same as a revenue of 0,00.
    GridSetColumnFormat(GridAddColumn(FTurnoverView, QStringLiteral("Przychód z zeznania"), gvtCurrency, 140, false),
                        kAmountFormat);
    GridAddColumn(FTurnoverView, QStringLiteral("Uwagi"), gvtString, 220, false);
    WatchGrid(FTurnoverView, [this] { EditSelectedTurnover(); });
}

void TfrmOpeningBalance::BuildLedgerTab(TAppGroup* tabs)
{
    TAppGroup* page = AddGroup("tabLedger", tabs, QStringLiteral("KPiR / ewidencja przychodów"));
    FLedgerInfo = AddLabel("lblLedgerInfo", page, QString(), true);
    TAppGroup* sides = AddPanel("pnlLedgerSides", page, ldHorizontal);
    // Kept in a member because FitLedgerSides may later turn this panel's layout from horizontal
    // to vertical.
    FLedgerSides = sides;
    TAppGroup* book = AddGroup("grpLedgerBook", sides, QStringLiteral("KPiR (skala, liniowy) - sumy kolumn"),
                               ldHorizontal);
    TAppGroup* bookLeft = AddPanel("pnlBookLeft", book);
    TAppGroup* bookRight = AddPanel("pnlBookRight", book);
    FLedgerSales = AddNumber("edLedgerSales", bookLeft, QStringLiteral("9 - Sprzedaż towarów i usług:"), 2, 130);
    FLedgerOther = AddNumber("edLedgerOther", bookLeft, QStringLiteral("10 - Pozostałe przychody:"), 2, 130);
    FLedgerGoods = AddNumber("edLedgerGoods", bookLeft, QStringLiteral("12 - Zakup towarów i materiałów:"), 2, 130);
    FLedgerIncidental =
        AddNumber("edLedgerIncidental", bookLeft, QStringLiteral("13 - Koszty uboczne zakupu:"), 2, 130);
    FLedgerSalaries = AddNumber("edLedgerSalaries", bookRight, QStringLiteral("14 - Wynagrodzenia:"), 2, 130);
    FLedgerOtherCosts = AddNumber("edLedgerOtherCosts", bookRight, QStringLiteral("15 - Pozostałe wydatki:"), 2, 130);
    FLedgerResearch = AddNumber("edLedgerResearch", bookRight, QStringLiteral("18 - Koszty B+R:"), 2, 130);
    TAppGroup* record = AddGroup("grpLedgerRates", sides,
                                 QStringLiteral("Ewidencja przychodów (ryczałt) - przychody według stawek"),
                                 ldHorizontal);
    // Five rates go into each panel: indexes 0 to 4 left, 5 to 9 right, so rate 7 lands in column
    // 7 / 5 = 1. Two panels hold at most ten rates; a longer LumpSumRates list needs another panel
    // here.
    TAppGroup* rateColumns[2] = {AddPanel("pnlRatesLeft", record), AddPanel("pnlRatesRight", record)};
    const QList<Money>& rates = LumpSumRates();
    for (int i = 0; i < int(rates.size()); ++i) {
        // The fields are named edLedgerRate0, edLedgerRate1 and so on. The byte array is a named
        // local so that the pointer from constData stays valid during the AddNumber call.
        const QByteArray name = "edLedgerRate" + QByteArray::number(i);
        // Appending in the order of LumpSumRates ties field i to rate i. ShowLedger relies on this
        // pairing and has no other link between a field and its rate.
        FLedgerRates << AddNumber(name.constData(), rateColumns[i / 5], RateCaption(rates[i]), 2, 130);
    }
    AddLabel("lblLedgerHint", page,
             QStringLiteral("Wypełnij część właściwą dla formy opodatkowania roku przejścia (KPiR albo ewidencja "
                            "przychodów). Spis z natury na 1 stycznia wpisz w KPiR - Spisy z natury. Kwoty wchodzą do "
                            "sum od początku roku, dochodu i zaliczek PIT."),
             true);
    TAppGroup* buttons = AddPanel("pnlLedgerButtons", page, ldHorizontal);
    FSaveLedgerButton =
        AddButton("btnSaveLedger", buttons, QStringLiteral("Zapisz stan KPiR"), aiSave, [this] { SaveLedger(); });
    FDeleteLedgerButton =
        AddButton("btnDeleteLedger", buttons, QStringLiteral("Usuń"), aiDelete, [this] { AskDeleteLedger(); });
    buttons->BoxLayout()->addStretch(1);
}

void TfrmOpeningBalance::BuildAdvanceTab(TAppGroup* tabs)
{
    TAppGroup* page = AddGroup("tabAdvances", tabs, QStringLiteral("Zaliczki PIT"));
    AddLabel("lblAdvances", page,
             QStringLiteral("Zaliczki PIT za okresy roku przejścia zakończone przed dniem przejścia - z dotychczasowego "
                            "programu: zaliczka należna za okres i wpłata. Program dolicza je do zaliczek poprzednich "
                            "pierwszego okresu z programu i ich nie przelicza. Wpisz każdy okres, także z zaliczką 0. "
                            "Zaliczki z bazy Mała Firma przenosi Import danych."),
             true);
    TAppGroup* row = AddPanel("pnlAdvanceOwner", page, ldHorizontal);
    // Starts without entries; FillOwners adds the owners after the tabs are built, each with its
    // id as item data.
    FAdvanceOwner = AddCombo("cbAdvanceOwner", row, QStringLiteral("Właściciel:"), {}, 260);
    FEditAdvanceButton = AddButton("btnEditAdvance", row, QStringLiteral("Wpisz zaliczkę..."), aiEdit,
                                   [this] { EditSelectedAdvance(); });
    row->BoxLayout()->addStretch(1);
    FAdvanceInfo = AddLabel("lblAdvanceInfo", page, QString(), true);
    FAdvanceView = AddGrid("grdAdvances", page, 220);
    page->SetControlStretch(FAdvanceView, 1);
    GridPrepareView(FAdvanceView);
    // The hidden key here is the month of the period and not a record id, because periods not yet
    // stored all have the id 0 and could not be told apart.
    GridAddColumn(FAdvanceView, QStringLiteral("Miesiąc"), gvtInteger, 0, true);
    GridAddColumn(FAdvanceView, QStringLiteral("Okres"), gvtString, 130, false);
    GridAddDateColumn(FAdvanceView, QStringLiteral("Termin wpłaty"), 100);
    GridSetColumnFormat(GridAddColumn(FAdvanceView, QStringLiteral("Zaliczka należna"), gvtCurrency, 120, false),
                        kAmountFormat);
    GridSetColumnFormat(GridAddColumn(FAdvanceView, QStringLiteral("Zapłacono"), gvtCurrency, 110, false),
                        kAmountFormat);
    GridAddDateColumn(FAdvanceView, QStringLiteral("Data zapłaty"), 100);
    GridAddColumn(FAdvanceView, QStringLiteral("Stan"), gvtString, 260, false);
    WatchGrid(FAdvanceView, [this] { EditSelectedAdvance(); });
    // Another owner means other periods, so the list is read again with 0, which puts the focus on
    // the first row. UpdateEnabling is called explicitly because a list that stays empty may move
    // no focus, and the edit button must still match it.
    connect(FAdvanceOwner, &QComboBox::currentIndexChanged, this, [this] {
        LoadAdvances(0);
        UpdateEnabling();
    });
}

// Gives a grid its shared behaviour: Enter and a double click run `open`, and a move of the focus
// refreshes the buttons. The opener receives no row; it works on the focused one, which it finds
// through the Selected...Index methods.
void TfrmOpeningBalance::WatchGrid(QTableView* view, std::function<void()> open)
{
    // The map is keyed by the view as a QObject, the same pointer eventFilter receives as
    // `watched`.
    FGridOpeners.insert(view, open);
    view->installEventFilter(this);
    connect(view, &QAbstractItemView::doubleClicked, this, [open] { open(); });
    // Qt gives a view a new selection model whenever its model is set, so replacing the model
    // later would lose this connection.
    if (QItemSelectionModel* selection = view->selectionModel())
        connect(selection, &QItemSelectionModel::currentChanged, this, [this] { UpdateEnabling(); });
}

void TfrmOpeningBalance::showEvent(QShowEvent* event)
{
    // The base class goes first; the widths that FitLedgerSides compares are meaningful once the
    // window is being shown at its real size.
    TAppCodeForm::showEvent(event);
    FitLedgerSides();
}

void TfrmOpeningBalance::FitLedgerSides()
{
    QBoxLayout* box = FLedgerSides->BoxLayout();
    // Forces any pending layout work now, so that width() below is the current width and not one
    // from before the last change.
    if (layout())
        layout()->activate();
    // Stacks the groups when they do not fit: with 880 pixels available and 1040 needed the method
    // goes on, with 1040 or more it returns. The direction test makes the change happen once;
    // later shows leave a stacked panel as it is.
    if (box->direction() != QBoxLayout::LeftToRight || FLedgerSides->width() >= FLedgerSides->minimumSizeHint().width())
        return;
    box->setDirection(QBoxLayout::TopToBottom);
    // Two groups on top of each other need more height than side by side, so the window is fitted
    // again.
    FitToContent();
}

bool TfrmOpeningBalance::eventFilter(QObject* watched, QEvent* event)
{
    // Only key presses on a grid registered by WatchGrid are handled; other events take the base
    // class path below.
    if (event->type() == QEvent::KeyPress && FGridOpeners.contains(watched)) {
        const int key = static_cast<QKeyEvent*>(event)->key();
        // Qt reports the main Enter key as Key_Return and the one on the numeric keypad as
        // Key_Enter.
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            // value() returns a copy of the function, which stays alive while the editor it opens
            // is running.
            FGridOpeners.value(watched)();
            // Consumes the key press, so neither the grid nor the window around it reacts to the
            // same Enter, for instance by pressing a default button.
            return true;
        }
    }
    return TAppCodeForm::eventFilter(watched, event);
}

void TfrmOpeningBalance::FillOwners()
{
    // The owners are reached through the PIT advance store, so without it the combo stays empty
    // and ChosenOwnerId returns 0.
    if (!FPitAdvances)
        return;
    FOwners = FPitAdvances->Ledger().Owners().GetOwners(FCompany.Id);
    // Adding the first item to an empty combo makes Qt select it and emit currentIndexChanged.
    // Unblocked, that would run LoadAdvances before LoadData has read the balance.
    const QSignalBlocker block(FAdvanceOwner);
    for (const TOwner& owner : FOwners)
        FAdvanceOwner->addItem(owner.DisplayName(), owner.Id);
    FAdvanceOwner->setCurrentIndex(FOwners.isEmpty() ? -1 : 0);
}

// Returns 0 when no owner is selected; LoadAdvances takes this as "the company has no owner" and
// asks for one.
int TfrmOpeningBalance::ChosenOwnerId() const
{
    return FAdvanceOwner->currentIndex() >= 0 ? FAdvanceOwner->currentData().toInt() : 0;
}

// With a transition on 1.07.2024 the series tab shows the counters of the period holding that day,
// even if today is months later.
QDate TfrmOpeningBalance::CounterDate() const
{
    return FBalance.HasTransition() ? FBalance.TransitionDate : Clock::Today();
}

// Reads everything again and refreshes all tabs. The balance has to come first: the series take
// their counter date from it, the turnovers their transition year, the KPiR state its year and the
// advances their conditions.
void TfrmOpeningBalance::LoadData()
{
    // When nothing is stored, a fresh record replaces whatever FBalance held before, so old values
    // do not survive a reload. It carries the company id from the start.
    if (!FOpening->Find(FCompany.Id, FBalance)) {
        FBalance = TOpeningBalance();
        FBalance.CompanyId = FCompany.Id;
    }
    ShowBalance();
    // The focused id is read before the rows are rebuilt, so the user's place in the grid survives
    // the reload. The two other grids are treated the same way.
    LoadSeries(GridFocusedInteger(FSeriesView, 0));
    LoadTurnovers(GridFocusedInteger(FTurnoverView, 0));
    // Without a stored state an empty one is made for the transition year, or for year 0 when
    // there is no transition day.
    if (!FOpening->FindLedgerOpening(FCompany.Id, FLedger))
        FLedger = TLedgerOpening::Make(FCompany.Id, FBalance.HasTransition() ? FBalance.TransitionDate.year() : 0);
    ShowLedger();
    LoadAdvances(GridFocusedInteger(FAdvanceView, 0));
    // Focus changes during the loading may already have triggered UpdateEnabling with half the
    // data read; this last call settles the controls on the complete state.
    UpdateEnabling();
}

// Writes the record over the fields, so values typed but not saved are replaced. Having a
// transition day and being stored are separate questions: the first decides the date field, the
// second the text below.
void TfrmOpeningBalance::ShowBalance()
{
    if (FBalance.HasTransition())
        FTransitionDate->SetDate(FBalance.TransitionDate);
    else
        FTransitionDate->Clear();
    FCarryForward->SetValue(FBalance.VatCarryForward);
    FBalanceInfo->setText(
        FBalance.IsStored()
            ? Format(QStringLiteral("Zapisano: przejście %s, nadwyżka VAT %s zł (%s, %s)."), FBalance.Text(),
                     FormatAmountPl(FBalance.VatCarryForward, 0), FBalance.ModifiedBy, DayTimeText(FBalance.ModifiedAt))
            : QStringLiteral("Dane początkowe nie są zapisane - program prowadzi firmę od początku działalności albo od "
                             "początku roku."));
}

void TfrmOpeningBalance::LoadSeries(int focusId)
{
    // Without the invoice repository the array is empty, and this alone keeps the loop below from
    // using the null FInvoices.
    FSeries = FInvoices ? FInvoices->GetSeries(false) : TInvoiceSeriesArray();
    FSeriesInfo->setText(
        FInvoices ? Format(QStringLiteral("Liczniki numeracji na %s. Gdy faktury w tej serii wystawiał dotąd inny "
                                          "program, wpisz w serii ostatni numer wystawiony poza programem - numeracja "
                                          "będzie ciągła. Inny układ numeru (np. numeracja roczna) - zmień wzorzec i "
                                          "okres serii albo dodaj nową serię."),
                           DayText(CounterDate()))
                  : QStringLiteral("Numeracja faktur jest dostępna w bazach SQL Server i SQLite."));
    const QDate day = CounterDate();
    GridSetRowCount(FSeriesView, int(FSeries.size()));
    for (int i = 0; i < int(FSeries.size()); ++i) {
        const TInvoiceSeries& s = FSeries[i];
        QString symbol = s.Symbol;
        // A star marks the default series and a suffix an inactive one; both can stand in the same
        // cell.
        if (s.IsDefault)
            symbol += QStringLiteral(" *");
        if (!s.Active)
            symbol += QStringLiteral(" (nieaktywna)");
        GridSetValue(FSeriesView, i, 0, s.Id);
        GridSetValue(FSeriesView, i, 1, symbol);
        GridSetValue(FSeriesView, i, 2, InvoiceKindName(s.Kind));
        GridSetValue(FSeriesView, i, 3, s.Pattern);
        GridSetValue(FSeriesView, i, 4, NumberingPeriodName(s.Period));
        GridSetValue(FSeriesView, i, 5, SeriesPeriodText(s, day));
        // The last number belongs to the numbering period that contains `day`. If it is 17, the
        // next column shows the pattern filled with 18.
        const int last = FInvoices->GetLastNumber(s, day);
        GridSetValue(FSeriesView, i, 6, last);
        QString next;
        // The error is caught for each row, so one series with a wrong pattern gets a note in its
        // cell while the rest of the list still loads.
        try {
            next = FormatInvoiceNumber(s.Pattern, last + 1, day);
        } catch (const EInvoiceError&) {
            next = QStringLiteral("(błędny wzorzec)");
        }
        GridSetValue(FSeriesView, i, 7, next);
    }
    // 0 means that no row was focused before. The first row is also taken when the earlier record
    // can no longer be found, for example after a delete.
    if (focusId == 0 || !GridLocateInteger(FSeriesView, focusId, 0))
        GridFocusRecord(FSeriesView, 0);
}

void TfrmOpeningBalance::LoadTurnovers(int focusId)
{
    FTurnovers = FOpening->GetTurnovers(FCompany.Id);
    // 0 stands for "no transition" and matches no real year, so no row is then marked as partial.
    // With a transition on 1.07.2024 the row of 2024 gets the note.
    const int transitionYear = FBalance.HasTransition() ? FBalance.TransitionDate.year() : 0;
    GridSetRowCount(FTurnoverView, int(FTurnovers.size()));
    for (int i = 0; i < int(FTurnovers.size()); ++i) {
        const TAnnualTurnover& t = FTurnovers[i];
        GridSetValue(FTurnoverView, i, 0, t.Id);
        GridSetValue(FTurnoverView, i, 1, t.Year);
        GridSetValue(FTurnoverView, i, 2, QVariant::fromValue(t.SalesGross));
        GridSetValue(FTurnoverView, i, 3, QVariant::fromValue(t.Revenue));
        // An empty variant leaves the cell blank, keeping "not given" apart from an amount of
        // zero.
        GridSetValue(FTurnoverView, i, 4, t.HasTaxReturnRevenue ? QVariant::fromValue(t.TaxReturnRevenue) : QVariant());
        GridSetValue(FTurnoverView, i, 5,
                     t.Year == transitionYear ? QStringLiteral("niepełny rok - do dnia przejścia") : QString());
    }
    if (focusId == 0 || !GridLocateInteger(FTurnoverView, focusId, 0))
        GridFocusRecord(FTurnoverView, 0);
}

void TfrmOpeningBalance::ShowLedger()
{
    // Pairs each KPiR field with its amount in one table, so a new column needs one more entry
    // here, besides its field in BuildLedgerTab and its place in UpdateEnabling.
    const QList<std::pair<TAppNumberEdit*, Money>> columns{
        {FLedgerSales, FLedger.SalesRevenue},       {FLedgerOther, FLedger.OtherRevenue},
        {FLedgerGoods, FLedger.GoodsPurchase},      {FLedgerIncidental, FLedger.IncidentalCosts},
        {FLedgerSalaries, FLedger.Salaries},        {FLedgerOtherCosts, FLedger.OtherCosts},
        {FLedgerResearch, FLedger.ResearchAmount}};
    for (const auto& [edit, amount] : columns)
        edit->SetValue(amount);
    const QList<Money>& rates = LumpSumRates();
    // Field i shows the amount of rate i, as BuildLedgerTab created them; the record itself is
    // asked by rate and not by position.
    for (int i = 0; i < int(FLedgerRates.size()); ++i)
        FLedgerRates[i]->SetValue(FLedger.RateAmount(rates[i]));
    // The date may be invalid at this point. The first branch below catches that case, so the
    // later branches can use its month and year.
    const QDate day = FBalance.TransitionDate;
    QString info;
    // The order matters: no stored day first, then January, which has no earlier months to enter,
    // then the normal case. A transition on 1.07.2024 gives the range from 1.01.2024 to
    // 30.06.2024.
    if (!FBalance.IsStored() || !FBalance.HasTransition())
        info = kSaveDayFirst;
    else if (day.month() == 1)
        info = Format(QStringLiteral("Przejście 1 stycznia - KPiR roku %d prowadzi program od początku roku, stanu nie "
                                     "wpisuje się."),
                      day.year());
    else
        info = Format(QStringLiteral("Sumy z dotychczasowej księgi od 1.01.%d do %s (dzień przed przejściem).%s"),
                      day.year(), DayText(day.addDays(-1)),
                      FLedger.IsStored() ? Format(QStringLiteral(" Zapisano: %s, %s."), FLedger.ModifiedBy,
                                                  DayTimeText(FLedger.ModifiedAt))
                                         : QStringLiteral(" Stan nie jest zapisany."));
    FLedgerInfo->setText(info);
}

void TfrmOpeningBalance::SetAdvanceInfo(const QString& text, bool warning)
{
    // The flag is remembered because the label does not keep the meaning of its colour;
    // ThemeChanged needs it to pick the matching colour of the new theme.
    FAdvanceWarning = warning;
    FAdvanceInfo->setText(text);
    SetTextColor(FAdvanceInfo, warning ? ThemeWarningColor() : ThemeTextColor());
}

void TfrmOpeningBalance::LoadAdvances(int focusMonth)
{
    // Emptied first, so each branch that only explains why there is nothing to show also leaves an
    // empty grid.
    FAdvances.clear();
    const QDate day = FBalance.TransitionDate;
    // The checks run from the widest condition to the narrowest: store present, transition stored,
    // not January, owner chosen. The periods are requested after all four hold.
    if (!FPitAdvances)
        SetAdvanceInfo(QStringLiteral("Zaliczki PIT są dostępne w bazach SQL Server i SQLite."), false);
    else if (!FBalance.IsStored() || !FBalance.HasTransition())
        SetAdvanceInfo(kSaveDayFirst, false);
    else if (day.month() == 1)
        SetAdvanceInfo(Format(QStringLiteral("Przejście 1 stycznia - zaliczki roku %d liczy program od początku roku."),
                              day.year()),
                       false);
    else if (ChosenOwnerId() == 0)
        SetAdvanceInfo(QStringLiteral("Firma nie ma właściciela - dodaj go w kartotece właścicieli (ustawienia "
                                      "podatku dochodowego)."),
                       true);
    else {
        try {
            FAdvances = FPitAdvances->PeriodsBeforeTransition(ChosenOwnerId());
            // Counts the periods not marked as coming from the previous program. This covers both
            // those without a record and those the program calculated itself. With monthly
            // advances and a transition on 1.07, four entered periods out of six give "2 z 6" as a
            // warning.
            const auto missing = std::count_if(FAdvances.begin(), FAdvances.end(), [](const TPitAdvance& a) {
                return !TPitAdvanceRepository::IsPreviousProgram(a);
            });
            if (FAdvances.isEmpty())
                SetAdvanceInfo(QStringLiteral("Brak okresów zaliczek zakończonych przed dniem przejścia (np. zaliczki "
                                              "kwartalne i przejście w pierwszym kwartale albo karta podatkowa)."),
                               false);
            else if (missing == 0)
                SetAdvanceInfo(Format(QStringLiteral("Wpisano wszystkie okresy sprzed przejścia (%d). Przelicz zaliczki "
                                                     "w oknie Zaliczki PIT - pierwszy okres z programu uwzględni je "
                                                     "jako zaliczki poprzednie."),
                                      int(FAdvances.size())),
                               false);
            else
                SetAdvanceInfo(Format(QStringLiteral("Do wpisania z poprzedniego programu: %d z %d okresów sprzed "
                                                     "przejścia. Bez nich program liczy te okresy sam ze stanu KPiR i "
                                                     "zaliczki poprzednie nie zgodzą się z wpłatami."),
                                      int(missing), int(FAdvances.size())),
                               true);
        } catch (const EPitAdvanceError& e) {
            // A refusal from the store becomes the tab's warning text and the list stays empty, so
            // the rest of the window goes on loading.
            FAdvances.clear();
            SetAdvanceInfo(e.Message(), true);
        }
    }
    GridSetRowCount(FAdvanceView, int(FAdvances.size()));
    for (int i = 0; i < int(FAdvances.size()); ++i) {
        const TPitAdvance& a = FAdvances[i];
        // Id 0 marks a period that has no record yet. Its amounts stay blank, since a stored
        // advance of 0 is a valid entry and must look different.
        const bool stored = a.Id != 0;
        GridSetValue(FAdvanceView, i, 0, a.PeriodMonth);
        GridSetValue(FAdvanceView, i, 1, a.Quarterly ? a.PeriodText() : MonthYearText(a.Year, a.PeriodMonth));
        GridSetDate(FAdvanceView, i, 2, a.Deadline);
        GridSetValue(FAdvanceView, i, 3, stored ? QVariant::fromValue(a.Advance) : QVariant());
        GridSetValue(FAdvanceView, i, 4, stored ? QVariant::fromValue(a.PaidAmount) : QVariant());
        GridSetDate(FAdvanceView, i, 5, a.PaidDate);
        // Three states: no record, a record from the previous program, and a record calculated
        // here. The first and the last are the ones counted as missing above.
        GridSetValue(FAdvanceView, i, 6,
                     !stored ? QStringLiteral("brak - wpisz z poprzedniego programu")
                     : TPitAdvanceRepository::IsPreviousProgram(a)
                         ? QStringLiteral("z poprzedniego programu")
                         : QStringLiteral("obliczona w programie - wpisz z poprzedniego programu"));
    }
    // The focus returns by month number, so after a change of owner or a reload without a focused
    // row the first period is taken.
    if (focusMonth == 0 || !GridLocateInteger(FAdvanceView, focusMonth, 0))
        GridFocusRecord(FAdvanceView, 0);
}

// Judges the stored balance and not the date field: a new transition day opens the KPiR fields
// once it is saved and loaded. A day in April qualifies, one in January does not, as nothing
// precedes it in that year.
bool TfrmOpeningBalance::LedgerEditable() const
{
    return FCanEdit && FBalance.IsStored() && FBalance.HasTransition() && FBalance.TransitionDate.month() > 1;
}

void TfrmOpeningBalance::UpdateEnabling()
{
    // The element type is spelled out because the three members have different pointer types, from
    // which the list's type could not be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{FTransitionDate, FCarryForward, FSaveBalanceButton})
        SetControlEnabled(w, FCanEdit);
    SetControlEnabled(FAddSeriesButton, FCanEdit && FInvoices);
    // Editing is not tied to FCanEdit: a user without that right can still open a record, and the
    // default editors are told about it.
    SetControlEnabled(FEditSeriesButton, FInvoices && SelectedSeriesIndex() >= 0);
    SetControlEnabled(FAddTurnoverButton, FCanEdit);
    SetControlEnabled(FEditTurnoverButton, SelectedTurnoverIndex() >= 0);
    // Deleting depends on its own right, FCanDelete, and on a focused row; FCanEdit plays no part.
    SetControlEnabled(FDeleteTurnoverButton, FCanDelete && SelectedTurnoverIndex() >= 0);
    const bool ledger = LedgerEditable();
    for (QWidget* w : std::initializer_list<QWidget*>{FLedgerSales, FLedgerOther, FLedgerGoods, FLedgerIncidental,
                                                      FLedgerSalaries, FLedgerOtherCosts, FLedgerResearch,
                                                      FSaveLedgerButton})
        SetControlEnabled(w, ledger);
    for (TAppNumberEdit* edit : FLedgerRates)
        SetControlEnabled(edit, ledger);
    // Independent of LedgerEditable, so a stored state can still be deleted after the transition
    // day has moved to January and the fields are locked.
    SetControlEnabled(FDeleteLedgerButton, FCanDelete && FLedger.IsStored());
    // With one owner or none there is nothing to choose.
    SetControlEnabled(FAdvanceOwner, FOwners.size() > 1);
    SetControlEnabled(FEditAdvanceButton, FPitAdvances && SelectedAdvanceIndex() >= 0);
}

// Finds the record by the id in the focused row and not by the row number, so the answer does not
// depend on the order in which the grid shows its rows. Returns -1 without a focused row or a
// match.
int TfrmOpeningBalance::SelectedSeriesIndex() const
{
    const int id = GridFocusedInteger(FSeriesView, 0);
    for (int i = 0; id != 0 && i < int(FSeries.size()); ++i)
        if (FSeries[i].Id == id)
            return i;
    return -1;
}

int TfrmOpeningBalance::SelectedTurnoverIndex() const
{
    const int id = GridFocusedInteger(FTurnoverView, 0);
    return id != 0 ? IndexOfTurnover(FTurnovers, id) : -1;
}

// Months start at 1, so the 0 of an unfocused grid gives -1 and disables the edit button.
int TfrmOpeningBalance::SelectedAdvanceIndex() const
{
    const int month = GridFocusedInteger(FAdvanceView, 0);
    return month >= 1 ? IndexOfAdvancePeriod(FAdvances, month) : -1;
}

// Adds the success colour to a message that is not an error. It has to follow SetStatus, and an
// empty text is left alone.
void TfrmOpeningBalance::ShowStatus(const QString& text, bool isError)
{
    SetStatus(text, isError);
    if (!isError && !text.isEmpty())
        SetTextColor(StatusLabel(), ThemeSuccessColor());
}

// The base class switches its own colours first; the two texts coloured by this window are then
// set again from the new theme.
void TfrmOpeningBalance::ThemeChanged()
{
    TAppCodeForm::ThemeChanged();
    SetAdvanceInfo(FAdvanceInfo->text(), FAdvanceWarning);
    // Skips the read-only hint, which is neither a success nor an error and would otherwise turn
    // to the success colour after a theme change.
    if (FCanEdit || StatusIsError())
        ShowStatus(StatusText(), StatusIsError());
}

} // namespace vendaro
