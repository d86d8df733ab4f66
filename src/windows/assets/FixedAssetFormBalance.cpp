// The balance-sheet side of the card, for a company with balance periods:
// the plan edited beside the tax plan, month by month, and the impairment
// write-downs with their reversals.
#include "windows/assets/FixedAssetForm.h"

#include "assets/balance/FixedAssetBalanceRepository.h"
#include "base/Format.h"
#include "ui/framework/AppDateText.h"
#include "ui/grid/AppGridGrouping.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/AppGridTable.h"
#include "ui/grid/GridBinding.h"
#include "windows/owners/TaxLossForm.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <algorithm>

namespace vendaro {

namespace {

// Positions of the plan grid's columns. They must follow the order in which BuildBalancePlanTab
// adds the columns, because UpdateBalancePlan writes its cells by these numbers.
enum TBalanceColumn {
    bcYear, bcMonth, bcBalance, bcTax, bcDifference, bcImpairment, bcAccumulated, bcNetValue, bcUnits
};

// A combo with nothing selected reports -1, which would be no valid enum value once cast; it is
// read as 0, the first item.
int ComboOrdinal(const QComboBox* combo) { return combo->currentIndex() < 0 ? 0 : combo->currentIndex(); }

void EndRow(TAppGroup* row) { row->BoxLayout()->addStretch(1); }

} // namespace

// Both tabs are built even for a company without balance periods and are then only hidden.
// SaveAsset calls LoadBalancePlan in either case, and that writes to these controls without
// checking that they exist. FBalanceEnabled must already be set when this runs, since the tabs'
// visibility is decided here.
void TfrmFixedAsset::BuildBalanceTabs(TAppGroup* tabs)
{
    FBalanceTab = AddGroup("tabBalance", tabs, QStringLiteral("Bilansowo"));
    BuildBalancePlanTab();
    FEventsTab = AddGroup("tabImpairments", tabs, QStringLiteral("Odpisy aktualizujące"));
    BuildEventsTab();
    QTabWidget* widget = tabs->Tabs();
    widget->setTabVisible(widget->indexOf(FBalanceTab), FBalanceEnabled);
    widget->setTabVisible(widget->indexOf(FEventsTab), FBalanceEnabled);
}

void TfrmFixedAsset::BuildBalancePlanTab()
{
    TAppGroup* row = AddPanel("pnlBalanceMethod", FBalanceTab, ldHorizontal);
    QStringList methods;
    // The order of this list is part of the data: EditedBalancePlan casts the combo index straight
    // to TBalanceMethod and LoadBalancePlan selects by the enum's number. A method added or moved
    // in the enum must be added or moved here too, or cards would be shown and saved with another
    // method.
    for (TBalanceMethod method : {bmTax, bmLinear, bmDegressive, bmOneOff, bmUnits, bmNone})
        methods << BalanceMethodText(method);
    FBalanceMethod = AddCombo("cbBalanceMethod", row, QStringLiteral("Metoda bilansowa:"), methods, 220);
    FBalanceLife = AddNumber("edBalanceLife", row, QStringLiteral("Okres użyteczności (mies.):"), 0, 80);
    FBalanceRate = AddNumber("edBalanceRate", row, QStringLiteral("Stawka roczna (%):"), 2, 80);
    FBalanceCoefficient = AddNumber("edBalanceCoefficient", row, QStringLiteral("Współczynnik:"), 2, 70);
    EndRow(row);

    row = AddPanel("pnlBalanceValues", FBalanceTab, ldHorizontal);
    FBalanceInitial = AddNumber("edBalanceInitial", row,
                                QStringLiteral("Wartość początkowa bilansowa (puste - z karty):"), 2, 120);
    FBalanceResidual = AddNumber("edBalanceResidual", row, QStringLiteral("Wartość rezydualna:"), 2, 110);
    FBalanceStart = AddDate("edBalanceStart", row, QStringLiteral("Pierwszy miesiąc odpisów:"));
    EndRow(row);

    row = AddPanel("pnlBalanceUnits", FBalanceTab, ldHorizontal);
    FBalanceUnitsTotal = AddNumber("edBalanceUnitsTotal", row,
                                   QStringLiteral("Jednostki planowane (metoda naturalna):"), 4, 110);
    FUnitsMonth = AddDate("edUnitsMonth", row, QStringLiteral("Miesiąc:"));
    FUnitsValue = AddNumber("edUnitsValue", row, QStringLiteral("Jednostki miesiąca:"), 4, 90);
    FSaveUnits = AddButton("btnSaveUnits", row, QStringLiteral("Zapisz jednostki"), aiSave, [this] { SaveBalanceUnits(); });
    EndRow(row);

    row = AddPanel("pnlBalanceOpening", FBalanceTab, ldHorizontal);
    FBalanceOpening = AddNumber("edBalanceOpening", row,
                                QStringLiteral("Przejście - umorzenie bilansowe przed miesiącem:"), 2, 120);
    FBalanceOpeningMonth = AddDate("edBalanceOpeningMonth", row, QStringLiteral("miesiąc:"));
    EndRow(row);

    FBalancePlanView = AddGrid("grdBalancePlan", FBalanceTab, 160);
    GridPrepareView(FBalancePlanView);
    TAppGridColumn* year = GridAddColumn(FBalancePlanView, QStringLiteral("Rok"), gvtInteger, 60, false);
    GridAddMonthColumn(FBalancePlanView, QStringLiteral("Miesiąc"), 80);
    // These six captions fill the columns from bcBalance to bcNetValue, in that order. They are
    // plain UTF-8 literals, hence the fromUtf8 for the Polish letters.
    for (const char* caption : {"Odpis bilansowy", "Odpis podatkowy", "Różnica", "Odpis aktualizujący", "Umorzenie",
                                "Wartość netto"})
        GridSetColumnFormat(GridAddColumn(FBalancePlanView, QString::fromUtf8(caption), gvtCurrency, 110, false),
                            QStringLiteral(",0.00"));
    GridSetColumnFormat(GridAddColumn(FBalancePlanView, QStringLiteral("Jednostki"), gvtCurrency, 80, false),
                        QStringLiteral(",0.####"));
    TAppGridTable* table = TAppGridTable::Find(FBalancePlanView);
    // Accumulated depreciation and net value are running balances, so adding them up over months
    // means nothing: 100, 200 and 300 would show 600 where the balance is 300. Units are left out
    // of the summaries as well. The refresh below follows so that the summaries take the
    // exclusions into account.
    for (int column : {bcAccumulated, bcNetValue, bcUnits})
        ExcludeColumnFromSummary(table->Column(column));
    RefreshGridSummaries(FBalancePlanView);
    table->GroupBy(year);
}

void TfrmFixedAsset::BuildEventsTab()
{
    FEventView = AddGrid("grdEvents", FEventsTab, 120);
    GridPrepareView(FEventView);
    // The zero-width Id column must stay at position 0, since the delete button reads the focused
    // row's Id from there.
    GridAddColumn(FEventView, QStringLiteral("Id"), gvtInteger, 0, true);
    GridAddDateColumn(FEventView, QStringLiteral("Data"), 90);
    GridAddColumn(FEventView, QStringLiteral("Rodzaj"), gvtString, 230, false);
    GridSetColumnFormat(GridAddColumn(FEventView, QStringLiteral("Kwota (+ odpis, − rozwiązanie)"), gvtCurrency, 150,
                                      false),
                        QStringLiteral(",0.00"));
    GridAddColumn(FEventView, QStringLiteral("Opis"), gvtString, 300, false);

    TAppGroup* row = AddPanel("pnlEvent", FEventsTab, ldHorizontal);
    // The items must keep the order of TBalanceEventKind, because AddBalanceEvent casts the index
    // back to the enum.
    FEventKind = AddCombo("cbEventKind", row, QStringLiteral("Rodzaj:"),
                          {BalanceEventKindText(bekImpairment), BalanceEventKindText(bekReversal)}, 230);
    FEventKind->setCurrentIndex(0);
    FEventDate = AddDate("edEventDate", row, QStringLiteral("Data:"));
    FEventAmount = AddNumber("edEventAmount", row, QStringLiteral("Kwota:"), 2, 110);
    EndRow(row);

    row = AddPanel("pnlEventText", FEventsTab, ldHorizontal);
    FEventDescription = AddText("edEventDescription", row, QStringLiteral("Przyczyna / opis:"), 500, 420);
    FAddEvent = AddButton("btnAddEvent", row, QStringLiteral("Dodaj"), aiAdd, [this] { AddBalanceEvent(); });
    // The focused row is looked up by its Id rather than by its row number, so the right event is
    // removed even if the grid shows its rows in another order than FBalanceEvents.
    // DeleteBalanceEvent turns away an index outside the list.
    FDeleteEvent = AddButton("btnDeleteEvent", row, QStringLiteral("Usuń zaznaczony"), aiDelete, [this] {
        DeleteBalanceEvent(BalanceEventIndexOf(FBalanceEvents, GridFocusedInteger(FEventView, 0)));
    });
    EndRow(row);
}

// Connects only the fields that make up the plan. The month's units and the new impairment are
// left out because they have their own buttons and reach the plan only once stored. The form is
// given as the context object, which is what lets sender() name the edited control inside the
// lambda.
void TfrmFixedAsset::AttachBalanceHandlers()
{
    const auto changed = [this] { ControlChanged(sender()); };
    connect(FBalanceMethod, &QComboBox::currentIndexChanged, this, changed);
    for (TAppNumberEdit* edit : {FBalanceLife, FBalanceRate, FBalanceCoefficient, FBalanceInitial, FBalanceResidual,
                                 FBalanceUnitsTotal, FBalanceOpening})
        connect(edit, &QLineEdit::textChanged, this, changed);
    for (TAppDateEdit* edit : {FBalanceStart, FBalanceOpeningMonth})
        connect(edit, &QDateEdit::dateChanged, this, changed);
}

TFixedAssetBalancePlan TfrmFixedAsset::EditedBalancePlan() const
{
    // Starts from the last loaded plan, so anything in it that has no control on the tab is
    // carried over rather than lost on saving. For a card not yet stored AssetId is 0 here, and
    // SaveAsset fills it in after the card has been written.
    TFixedAssetBalancePlan p = FBalancePlan;
    p.AssetId = FAsset.Id;
    p.Method = TBalanceMethod(ComboOrdinal(FBalanceMethod));
    // Number fields give a Money, whose raw value is scaled. Dividing by the scale gives whole
    // months: 60 in the field is 60 × Scale raw and becomes 60. LoadBalancePlan goes the other way
    // with FromInt.
    p.UsefulLifeMonths = int(NumberEditValue(FBalanceLife).Raw() / Money::Scale);
    p.Rate = NumberEditValue(FBalanceRate);
    p.Coefficient = NumberEditValue(FBalanceCoefficient);
    p.InitialValue = NumberEditValue(FBalanceInitial);
    p.ResidualValue = NumberEditValue(FBalanceResidual);
    p.StartMonth = FBalanceStart->Date();
    p.TotalUnits = NumberEditValue(FBalanceUnitsTotal);
    p.OpeningAccumulated = NumberEditValue(FBalanceOpening);
    p.OpeningMonth = FBalanceOpeningMonth->Date();
    return NormalizedBalancePlan(p);
}

// Calculates from the fields as they stand, saved or not, together with the changes, events and
// units last read from the store.
TBalancePlanResult TfrmFixedAsset::CurrentBalancePlan() const
{
    return CalculateBalancePlan(EditedAsset(), FChanges, EditedBalancePlan(), FBalanceEvents, FBalanceUnits,
                                CurrentPlan());
}

void TfrmFixedAsset::LoadBalancePlan()
{
    const bool loading = FLoading;
    // Every setter below can fire a change signal while only some of the fields hold the new plan.
    // The flag is up for the whole load and then goes back to its earlier value, so this may run
    // inside another load.
    FLoading = true;
    const TFixedAssetBalancePlan& p = FBalancePlan;
    FBalanceMethod->setCurrentIndex(int(p.Method));
    FBalanceLife->SetValue(Money::FromInt(p.UsefulLifeMonths));
    FBalanceRate->SetValue(p.Rate);
    // A plan without a coefficient is shown with 1, the neutral multiplier, and EditedBalancePlan
    // then reads 1 back from the field.
    FBalanceCoefficient->SetValue(p.Coefficient.IsZero() ? Money::FromInt(1) : p.Coefficient);
    FBalanceInitial->SetValue(p.InitialValue);
    FBalanceResidual->SetValue(p.ResidualValue);
    FBalanceStart->SetDate(p.StartMonth);
    FBalanceUnitsTotal->SetValue(p.TotalUnits);
    FBalanceOpening->SetValue(p.OpeningAccumulated);
    FBalanceOpeningMonth->SetDate(p.OpeningMonth);
    FLoading = loading;
}

void TfrmFixedAsset::LoadBalanceEvents()
{
    GridSetRowCount(FEventView, int(FBalanceEvents.size()));
    for (int i = 0; i < int(FBalanceEvents.size()); ++i) {
        const TFixedAssetBalanceEvent& e = FBalanceEvents[i];
        GridSetValue(FEventView, i, 0, e.Id);
        GridSetDate(FEventView, i, 1, e.Date);
        GridSetValue(FEventView, i, 2, BalanceEventKindText(e.Kind));
        // The amount is shown with its sign, as the column caption says: a write-down of 500
        // appears as 500 and a reversal of 200 as -200.
        GridSetValue(FEventView, i, 3, GridCellValue(BalanceEventSignedAmount(e)));
        GridSetValue(FEventView, i, 4, e.Description);
    }
}

void TfrmFixedAsset::UpdateBalanceControls()
{
    if (!FBalanceEnabled)
        return;
    // The fields are enabled by the method now selected, not the stored one, so this has to run
    // again after each change of method.
    const TFixedAssetBalancePlan p = EditedBalancePlan();
    const bool own = HasOwnBalanceMethod(p);
    // Units and impairments are stored under the card's Id, so they can't be entered until the
    // card has been saved once.
    const bool writable = FAsset.Id != 0 && FCanEdit;
    SetControlEnabled(FBalanceLife, p.Method == bmLinear);
    // For the linear method the useful life comes first and the rate is open only while the life
    // is 0. With 60 months entered the rate is disabled; clearing the life to 0 opens it again.
    SetControlEnabled(FBalanceRate, p.Method == bmDegressive || (p.Method == bmLinear && p.UsefulLifeMonths == 0));
    SetControlEnabled(FBalanceCoefficient, p.Method == bmDegressive);
    for (QWidget* w : std::initializer_list<QWidget*>{FBalanceInitial, FBalanceResidual, FBalanceStart,
                                                     FBalanceOpening, FBalanceOpeningMonth})
        SetControlEnabled(w, own);
    SetControlEnabled(FBalanceUnitsTotal, p.Method == bmUnits);
    for (QWidget* w : std::initializer_list<QWidget*>{FUnitsMonth, FUnitsValue, FSaveUnits})
        SetControlEnabled(w, writable && p.Method == bmUnits);
    for (QWidget* w : std::initializer_list<QWidget*>{FEventKind, FEventDate, FEventAmount, FEventDescription,
                                                     FAddEvent, FDeleteEvent})
        SetControlEnabled(w, writable);
}

// Fills the grid with one row for each month found in either plan. Both lists of entries must be
// in month order, because each is walked once from start to end and never searched backwards.
void TfrmFixedAsset::UpdateBalancePlan(const TBalancePlanResult& result, const TDepreciationPlan& taxPlan)
{
    // The months of either plan, as year × 12 + month − 1, each once and in order.
    QList<int> months;
    const auto insert = [&months](int year, int month) {
        // The - 1 keeps December in its own year. March 2024 is 2024 × 12 + 2 = 24290, and
        // December is 24299, which divided by 12 still gives 2024; without the subtraction it
        // would be 24300 and read back as 2025.
        const int number = year * 12 + month - 1;
        const auto at = std::lower_bound(months.begin(), months.end(), number);
        if (at == months.end() || *at != number)
            months.insert(at, number);
    };
    for (const TBalanceEntry& e : result.Entries)
        insert(e.Year, e.Month);
    for (const TDepreciationEntry& e : taxPlan.Entries)
        insert(e.Year, e.Month);
    // Both plans are in month order: one walk through each gives every row its
    // month's figures and the balances at its start, as the plan's queries
    // would, without searching the plans again for every row.
    Money accumulated = result.OpeningAccumulated;
    Money impairments = result.OpeningImpairment;
    Money base = result.InitialBase;
    int nextBalance = 0;
    int nextTax = 0;
    TAppGridTable* table = TAppGridTable::Find(FBalancePlanView);
    // The updates are bracketed so that the grid is not refreshed for every cell; each BeginUpdate
    // needs its EndUpdate below.
    table->BeginUpdate();
    table->SetRecordCount(int(months.size()));
    for (int row = 0; row < int(months.size()); ++row) {
        const int number = months[row];
        const int year = number / 12;
        const int month = number % 12 + 1;
        const TBalanceEntry* balance = nullptr;
        while (nextBalance < int(result.Entries.size())) {
            const TBalanceEntry& e = result.Entries[nextBalance];
            const int entryNumber = e.Year * 12 + e.Month - 1;
            if (entryNumber > number)
                break;
            // The row's own month is added before its cells are written, so the balances shown
            // include that month. With a base of 12000, no opening balance and 200 a month, the
            // first row shows 200 accumulated and 11800 net. An impairment of 1000 in the second
            // month gives 400 accumulated and 12000 - 400 - 1000 = 10600 net.
            accumulated += e.Amount;
            impairments += e.Impairment - e.Reversal;
            base = e.Base;
            if (entryNumber == number && !balance)
                balance = &e;
            ++nextBalance;
        }
        // Skips only entries earlier than the row's month and stops on an equal one without
        // passing it; the next row's pass moves beyond it.
        while (nextTax < taxPlan.Count()
               && taxPlan.Entries[nextTax].Year * 12 + taxPlan.Entries[nextTax].Month - 1 < number)
            ++nextTax;
        // A month missing from one plan counts as zero there. A month with only a tax write-off of
        // 150 therefore shows a balance amount of 0 and a difference of -150.
        const Money tax = nextTax < taxPlan.Count()
                                  && taxPlan.Entries[nextTax].Year * 12 + taxPlan.Entries[nextTax].Month - 1 == number
                              ? taxPlan.Entries[nextTax].Amount
                              : Money();
        const Money amount = balance ? balance->Amount : Money();
        // The table itself, found once: a row of cells is the grid's whole cost here.
        table->SetValue(row, bcYear, year);
        table->SetValue(row, bcMonth, QDate(year, month, 1));
        table->SetValue(row, bcBalance, GridCellValue(amount));
        table->SetValue(row, bcTax, GridCellValue(tax));
        table->SetValue(row, bcDifference, GridCellValue(amount - tax));
        table->SetValue(row, bcImpairment, GridCellValue(balance ? balance->Impairment - balance->Reversal : Money()));
        table->SetValue(row, bcAccumulated, GridCellValue(accumulated));
        table->SetValue(row, bcNetValue, GridCellValue(base - accumulated - impairments));
        table->SetValue(row, bcUnits, GridCellValue(balance ? balance->Units : Money()));
    }
    table->EndUpdate();
    table->FullExpand();
}

// Refreshes the plan grid and returns one piece of text for the information line. The tax plan
// comes from the caller, so it isn't calculated again here.
QString TfrmFixedAsset::BalanceInfoPiece(const TFixedAsset& edited, const TDepreciationPlan& taxPlan)
{
    const TFixedAssetBalancePlan plan = EditedBalancePlan();
    const TBalancePlanResult result =
        CalculateBalancePlan(edited, FChanges, plan, FBalanceEvents, FBalanceUnits, taxPlan);
    // The grid is filled before the plan is validated, so the calculated months stay visible next
    // to the message while the user corrects the fields.
    ShowBalanceGrid(result, taxPlan);
    if (const QString message = ValidateBalancePlan(plan, edited); !message.isEmpty())
        return QStringLiteral("Plan bilansowy: ") + message;
    // With no entries there is no first or last month to report, so the calculation's own message
    // takes the place of the figures.
    if (result.Entries.isEmpty() || !result.LastMonth.isValid())
        return QStringLiteral("Plan bilansowy: ") + BalancePlanText(plan) + QStringLiteral(". ") + result.Message;
    // The amounts compared are for the plan's first calendar year. A plan starting in March 2024
    // is summed from 1 January to 31 December 2024 and set beside the tax total for 2024.
    const int year = result.FirstMonth.year();
    return Format("Plan bilansowy: %s; odpisy do %s, w %d r.: %s (podatkowo %s).", BalancePlanText(plan),
                  MonthYearText(result.LastMonth.year(), result.LastMonth.month()), year,
                  MoneyText(BalanceAmountBetween(result, QDate(year, 1, 1), QDate(year, 12, 31))),
                  MoneyText(taxPlan.YearTotal(year)));
}

bool TfrmFixedAsset::AddBalanceEvent()
{
    if (FAsset.Id == 0 || !FCanEdit || !FBalanceEnabled) {
        SetStatus(QStringLiteral("Najpierw zapisz kartę - odpisy aktualizujące należą do zapisanego środka trwałego."),
                  true);
        return false;
    }
    TFixedAssetBalanceEvent event;
    event.AssetId = FAsset.Id;
    event.Kind = TBalanceEventKind(ComboOrdinal(FEventKind));
    event.Date = FEventDate->Date();
    event.Amount = NumberEditValue(FEventAmount);
    event.Description = FEventDescription->text();
    // The copy is taken before the store call, so the status below describes the event as the user
    // entered it.
    const TFixedAssetBalanceEvent entered = event;
    if (!StoreCall([&] { FBalance->AddEvent(event, FUser.Login); }))
        return false;
    FDataChanged = true;
    // The list is read again so that the new event has its stored Id, which deleting needs. It
    // must be refreshed before UpdateInfo, as the plan is calculated from FBalanceEvents. Only
    // FDataChanged is set, not FWasSaved, because the card itself was not written.
    FBalanceEvents = FBalance->GetEvents(FAsset.Id);
    LoadBalanceEvents();
    UpdateInfo();
    SetStatus(QStringLiteral("Zapisano: ") + BalanceEventText(entered));
    return true;
}

bool TfrmFixedAsset::DeleteBalanceEvent(int index)
{
    if (index < 0 || index >= int(FBalanceEvents.size()) || !FCanEdit)
        return false;
    // The Id is taken before the write because the list, and with it the meaning of the index, is
    // replaced afterwards.
    const int id = FBalanceEvents[index].Id;
    if (!StoreCall([&] { FBalance->DeleteEvent(id); }))
        return false;
    FDataChanged = true;
    FBalanceEvents = FBalance->GetEvents(FAsset.Id);
    LoadBalanceEvents();
    UpdateInfo();
    SetStatus(QStringLiteral("Usunięto odpis aktualizujący."));
    return true;
}

bool TfrmFixedAsset::SaveBalanceUnits()
{
    if (FAsset.Id == 0 || !FCanEdit || !FBalanceEnabled) {
        SetStatus(QStringLiteral("Najpierw zapisz kartę."), true);
        return false;
    }
    const QDate month = FUnitsMonth->Date();
    // Units are kept per year and month, so any day of the month will do, but an invalid date has
    // no year or month to store them under.
    if (!month.isValid()) {
        SetStatus(QStringLiteral("Podaj miesiąc jednostek."), true);
        return false;
    }
    const Money units = NumberEditValue(FUnitsValue);
    if (!StoreCall([&] { FBalance->SetUnits(FAsset.Id, month.year(), month.month(), units); }))
        return false;
    FDataChanged = true;
    // The units are read back before UpdateInfo, since a plan using the units method is calculated
    // from FBalanceUnits.
    FBalanceUnits = FBalance->GetUnits(FAsset.Id);
    UpdateInfo();
    SetStatus(Format("Zapisano jednostki za %s.", MonthYearText(month.year(), month.month())));
    return true;
}

} // namespace vendaro
