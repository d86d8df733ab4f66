// The card's information line and the two lists that follow the edits: the
// tax plan by year and the changes.
#include "windows/assets/FixedAssetForm.h"

#include "assets/FixedAssetValidation.h"
#include "base/Clock.h"
#include "base/Format.h"
#include "ui/framework/AppDateText.h"
#include "ui/framework/AppTheme.h"
#include "ui/grid/AppGridGrouping.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/AppGridTable.h"
#include "ui/grid/GridBinding.h"

#include <QLabel>
#include <QTabWidget>

namespace vendaro {

namespace {

// The values are column indexes of the plan grid, so their order must match the order in which
// BuildPlanGrid adds the columns.
enum TPlanColumn { pcYear, pcMonth, pcAmount, pcNonDeductible, pcAccumulated, pcNetValue, pcSource };

// An invalid day gives an empty text instead of being split into a year and a month.
QString MonthYearOf(const QDate& day) { return day.isValid() ? MonthYearText(day.year(), day.month()) : QString(); }

// The table itself, found once: a row of cells is the grid's whole cost here.
void SetPlanRow(TAppGridTable* table, int row, int year, int month, Money amount, Money nonDeductible,
                Money accumulated, Money netValue, const QString& source)
{
    table->SetValue(row, pcYear, year);
    // The month is stored as the date of its first day, so March 2024 goes in as 2024-03-01 and
    // stays distinct from March of another year.
    table->SetValue(row, pcMonth, QDate(year, month, 1));
    table->SetValue(row, pcAmount, GridCellValue(amount));
    table->SetValue(row, pcNonDeductible, GridCellValue(nonDeductible));
    table->SetValue(row, pcAccumulated, GridCellValue(accumulated));
    table->SetValue(row, pcNetValue, GridCellValue(netValue));
    table->SetValue(row, pcSource, source);
}

} // namespace

void TfrmFixedAsset::BuildPlanGrid(TAppGroup* tab)
{
    FPlanView = AddGrid("grdPlan", tab, 180);
    GridPrepareView(FPlanView);
    TAppGridColumn* year = GridAddColumn(FPlanView, QStringLiteral("Rok"), gvtInteger, 60, false);
    GridAddMonthColumn(FPlanView, QStringLiteral("Miesiąc"), 80);
    const std::pair<const char*, int> amounts[] = {
        {"Odpis", 110}, {"W tym niekosztowe", 120}, {"Umorzenie", 120}, {"Wartość netto", 120}};
    for (const auto& [caption, width] : amounts)
        GridSetColumnFormat(GridAddColumn(FPlanView, QString::fromUtf8(caption), gvtCurrency, width, false),
                            QStringLiteral(",0.00"));
    GridAddColumn(FPlanView, QStringLiteral("Źródło"), gvtString, 130, false);
    TAppGridTable* table = TAppGridTable::Find(FPlanView);
    // Accumulated depreciation and net values of different months add up to nothing.
    ExcludeColumnFromSummary(table->Column(pcAccumulated));
    ExcludeColumnFromSummary(table->Column(pcNetValue));
    RefreshGridSummaries(FPlanView);
    // The rows are grouped by year here, which is why LoadPlanGrid expands the groups after each
    // refill.
    table->GroupBy(year);
}

// Shows one continuous schedule: the records of the previous program up to the plan's first month,
// then the plan's own entries. With a plan that starts in March 2024, the previous records of
// January and February 2024 are shown, and one of March is skipped because the plan covers that
// month.
void TfrmFixedAsset::LoadPlanGrid(const TDepreciationPlan& plan)
{
    TAppGridTable* table = TAppGridTable::Find(FPlanView);
    table->BeginUpdate();
    int count = 0;
    // Without a valid first month there is no boundary, so all the previous records are counted.
    // This condition must stay the same as in the filling loop below, or the record count and the
    // rows written would differ.
    for (const TDepreciationRecord& r : FPrevious)
        if (!plan.FirstMonth.isValid() || QDate(r.Year, r.Month, 1) < plan.FirstMonth)
            ++count;
    table->SetRecordCount(count + plan.Count());
    int row = 0;
    for (const TDepreciationRecord& r : FPrevious)
        if (!plan.FirstMonth.isValid() || QDate(r.Year, r.Month, 1) < plan.FirstMonth)
            SetPlanRow(table, row++, r.Year, r.Month, r.Amount, r.NonDeductible, r.Accumulated, r.NetValue,
                       QStringLiteral("poprzedni program"));
    for (const TDepreciationEntry& e : plan.Entries)
        SetPlanRow(table, row++, e.Year, e.Month, e.Amount, e.NonDeductible, e.Accumulated, e.NetValue,
                   e.OneOff ? QStringLiteral("plan (jednorazowo)") : QStringLiteral("plan"));
    table->EndUpdate();
    table->FullExpand();
}

// A keystroke recomputes the plans for the information line; refilling a
// grid of hundreds of months that is not on the screen would cost far more,
// so a hidden grid is filled when its tab is chosen.
void TfrmFixedAsset::ShowPlanGrid(const TDepreciationPlan& plan)
{
    // The plan is kept even when the grid is filled at once; TabChanged loads a stale grid from
    // this copy without calculating again.
    FShownPlan = plan;
    FPlanGridStale = FTabs->Tabs()->currentWidget() != FDepreciationTab;
    if (!FPlanGridStale)
        LoadPlanGrid(plan);
}

// Works like ShowPlanGrid for the balance tab, but keeps both results, because UpdateBalancePlan
// needs the tax plan beside the balance plan.
void TfrmFixedAsset::ShowBalanceGrid(const TBalancePlanResult& result, const TDepreciationPlan& taxPlan)
{
    FShownBalance = result;
    // This is the same member that ShowPlanGrid sets, so both must be given the same tax plan; a
    // stale depreciation tab would otherwise be filled with the other one.
    FShownPlan = taxPlan;
    FBalanceGridStale = FTabs->Tabs()->currentWidget() != FBalanceTab;
    if (!FBalanceGridStale)
        UpdateBalancePlan(result, taxPlan);
}

// Fills the grid of the chosen tab only if an edit left it stale. The flag is cleared with the
// load, so going back and forth between tabs without edits costs nothing.
void TfrmFixedAsset::TabChanged()
{
    QWidget* current = FTabs->Tabs()->currentWidget();
    if (current == FDepreciationTab && FPlanGridStale) {
        FPlanGridStale = false;
        LoadPlanGrid(FShownPlan);
    } else if (current == FBalanceTab && FBalanceGridStale) {
        FBalanceGridStale = false;
        UpdateBalancePlan(FShownBalance, FShownPlan);
    }
}

void TfrmFixedAsset::LoadChanges()
{
    GridSetRowCount(FChangeView, int(FChanges.size()));
    for (int i = 0; i < int(FChanges.size()); ++i) {
        GridSetValue(FChangeView, i, 0, FChanges[i].Id);
        GridSetValue(FChangeView, i, 1, FChanges[i].Text());
    }
}

// A plan without entries is described by its own message. Otherwise the yearly total is that of
// the first write-off's year: for a plan starting in May 2024 it is the total of 2024, whatever
// the current year is.
QString TfrmFixedAsset::PlanInfoPiece(const TDepreciationPlan& plan) const
{
    if (plan.Entries.isEmpty())
        return plan.Message;
    const TDepreciationEntry& first = plan.Entries.first();
    return Format("Odpisy od %s do %s, pierwszy %s; razem w %d r.: %s.", MonthYearText(first.Year, first.Month),
                  MonthYearOf(plan.LastMonth), MoneyText(first.Amount), first.Year,
                  MoneyText(plan.YearTotal(first.Year)));
}

QString TfrmFixedAsset::DisposalInfoPiece(const TFixedAsset& edited, const TDepreciationPlan& plan) const
{
    if (!edited.IsDisposed())
        return {};
    // A return to the seller is handled first, because its text speaks of withdrawing the
    // deductible write-offs, while the other kinds report the net value left at disposal.
    if (edited.DisposalKind == dkReturn)
        return Format("Zwrot do sprzedawcy (data - otrzymanie faktury korygującej): odpisy w kosztach %s wycofane w "
                      "KPiR w dniu zwrotu, wartość niezamortyzowana nie jest kosztem; VAT - korekta zakupu.",
                      MoneyText(plan.DeductibleTotal()));
    QString text = Format("Wartość niezamortyzowana przy wyksięgowaniu: %s.", MoneyText(plan.DisposalNetValue));
    // The reason appears only together with the disposal text, in brackets before the full stop; a
    // blank reason leaves no empty brackets.
    if (const QString disposal = edited.DisposalText(); !disposal.isEmpty()) {
        const QString reason = edited.DisposalReason.trimmed();
        text += u' ' + Format("%s: %s%s.", DisposalKindCaption(edited.DisposalKind), disposal,
                              reason.isEmpty() ? QString() : QStringLiteral(" (") + reason + u')');
    }
    return text;
}

// Returns an empty text when the asset has no adjustment period. A vehicle's period is told in
// months from the acquisition date, that of other assets in years from the year of use.
QString TfrmFixedAsset::VatInfoPiece(const TFixedAsset& edited) const
{
    const int years = VatAdjustmentYears(edited);
    if (years <= 0)
        return {};
    const bool vehicle = IsVatVehicleAsset(edited, FVehicles);
    const TVatAdjustments list = ComputeVatAdjustments(edited, FChanges, vehicle, FFinalProportionFunc);
    const QString summary = list.isEmpty() ? QStringLiteral("bez korekt")
                                           : Format("korekt %d, razem %s", VatAdjustmentCount(list),
                                                    MoneyText(VatAdjustmentTotal(list)));
    if (vehicle)
        return Format("Korekta VAT art. 90b (pojazd): okres %d mies. od %s, %s.", VehicleAdjustmentMonths(edited),
                      MonthYearOf(edited.AcquisitionDate), summary);
    return Format("Korekta VAT art. 91: okres %d lat od %d r., %s.", years, edited.UseDate.year(), summary);
}

// Rebuilds the whole information line from the values now in the form, and hands the fresh tax
// plan to the plan grid on the way. The order in which pieces are added is the order in which the
// user reads them.
void TfrmFixedAsset::UpdateInfo()
{
    const TFixedAsset edited = EditedAsset();
    QStringList pieces;
    const QString symbol = edited.KstSymbol.trimmed();
    if (edited.Kind == fakTangible && !symbol.isEmpty()) {
        // The catalog may be absent; the reason for not depreciating is looked up without it.
        if (FCatalog)
            pieces << FCatalog->Describe(symbol);
        if (const QString reason = KstNonDepreciableReason(symbol); !reason.isEmpty())
            pieces << reason;
        TKstRate rate;
        if (FCatalog && FCatalog->DefaultRate(symbol, rate))
            pieces << QStringLiteral("Stawka z wykazu: ") + rate.Text() + u'.';
    }
    // Improvements made before the books' transition matter only when there is a transition day;
    // otherwise validation gets a zero amount.
    const Money improvements = FTransition.isValid() ? ImprovementsUntil(FChanges, FTransition) : Money();
    const TFixedAssetValidationResult check = ValidateFixedAsset(edited, FCatalog, improvements);
    pieces << check.Message;
    const TDepreciationPlan plan = CalculateDepreciationPlan(edited, FChanges, FTransition, FSuspensions);
    ShowPlanGrid(plan);
    pieces << PlanInfoPiece(plan);
    pieces << DisposalInfoPiece(edited, plan);
    if (FBalanceEnabled)
        pieces << BalanceInfoPiece(edited, plan);
    if (FDeMinimisEnabled)
        pieces << TDeMinimisRules::OneOffInfo(FDeMinimisAids, edited,
                                              [this](const QDate& day) { return EuroRateCached(day); }, Clock::Today());
    if (!FSuspensions.isEmpty())
        pieces << Format("Okresy zawieszenia działalności: %d (bez odpisów w miesiącach zawieszenia).",
                         int(FSuspensions.size()));
    pieces << VatInfoPiece(edited);
    // Pieces with nothing to say come back empty. Left in, they would double the spaces: "A", ""
    // and "B" would join with two spaces between A and B.
    pieces.removeAll(QString());
    FInfo->setText(pieces.join(u' '));
    // Only the validation result decides the colour; the other pieces do not turn the line into a
    // warning.
    FInfoIsWarning = check.Kind == skWarning || check.Kind == skError;
    SetTextColor(FInfo, FInfoIsWarning ? ThemeWarningColor() : ThemeTextColor());
}

} // namespace vendaro
