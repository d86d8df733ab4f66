// The actions of the opening data window: the saves of the transition day and
// of the KPiR state, the series, turnovers and advances through their editors,
// and the deletes. A refusal of a store goes to the status line and leaves
// the window as the user typed it; a success reloads it.
#include "windows/opening/OpeningBalanceForm.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "core/users/User.h"
#include "masterdata/taxsettings/TaxSettings.h"
#include "tax/opening/OpeningBalanceRepository.h"
#include "tax/pit/PitAdvanceRepository.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppEditors.h"
#include "ui/grid/AppGridHelpers.h"
#include "windows/opening/OpeningFields.h"

#include <QTableView>

namespace vendaro {

namespace {

const QString kReadOnly = QStringLiteral("Brak prawa zmian - dane początkowe tylko do podglądu.");
const QString kBadAmount = QStringLiteral("Kwota jest niepoprawna - wpisz liczbę, np. 1 250,00.");
const QString kTitle = QStringLiteral("Dane początkowe");

// The most the VAT field takes, as its editor allows.
Money MaxCarryForward() { return Money::Parse(u"999999999999"); }

} // namespace

// Runs a store operation and turns its two expected exceptions into an error in the status line
// and a false result. Callers return on false before LoadData, which keeps the typed values in the
// fields. Exceptions of other types pass through to the caller.
bool TfrmOpeningBalance::Guarded(const std::function<void()>& write)
{
    try {
        write();
        return true;
    } catch (const EOpeningBalanceError& e) {
        ShowStatus(e.Message(), true);
    } catch (const ECompanyError& e) {
        ShowStatus(e.Message(), true);
    }
    return false;
}

bool TfrmOpeningBalance::SaveBalance()
{
    if (!FCanEdit) {
        ShowStatus(kReadOnly, true);
        return false;
    }
    Money surplus;
    // Parsed before the limit test, since the comparison below needs a valid amount.
    if (!TypedFieldAmount(FCarryForward, surplus)) {
        ShowStatus(kBadAmount, true);
        return false;
    }
    // The limit itself is accepted: 999999999999 passes, 1000000000000 is refused.
    if (surplus > MaxCarryForward()) {
        ShowStatus(QStringLiteral("Nadwyżka VAT do przeniesienia może wynosić najwyżej 999 999 999 999 zł."), true);
        return false;
    }
    // Works on a copy, so FBalance still matches the last loaded state if the save is refused.
    TOpeningBalance balance = FBalance;
    balance.CompanyId = FCompany.Id;
    // An empty date field is stored as a null QDate, meaning no transition day.
    balance.TransitionDate = FTransitionDate->IsEmpty() ? QDate() : FTransitionDate->Date();
    balance.VatCarryForward = surplus;
    if (!Guarded([&] { FOpening->Save(balance, FLogin); }))
        return false;
    // Reloading comes first because the message takes its text from the refreshed FBalance.
    LoadData();
    ShowStatus(Format(QStringLiteral("Zapisano dane początkowe: przejście %s."), FBalance.Text()), false);
    return true;
}

bool TfrmOpeningBalance::AddSeries()
{
    if (!FInvoices || !FCanEdit)
        return false;
    // Only a proposal with yearly numbering; nothing is written here, and a missing editor or one
    // that returns false ends the action without a reload.
    TInvoiceSeries series = MakeSeries(FCompany.Id, ikVat, QString(), QString(), QStringLiteral("{NR}/{RRRR}"),
                                       npYearly);
    series.Active = true;
    if (!SeriesEditor || !SeriesEditor(series, CounterDate()))
        return false;
    LoadData();
    // The new row can be looked up by its Id only after the reload has put it in the grid. The
    // buttons are then updated for the row found.
    if (GridLocateInteger(FSeriesView, series.Id, 0))
        UpdateEnabling();
    ShowStatus(Format(QStringLiteral("Zapisano serię %s."), series.Symbol), false);
    return true;
}

bool TfrmOpeningBalance::EditSelectedSeries()
{
    const int index = SelectedSeriesIndex();
    if (!FInvoices || index < 0)
        return false;
    // The editor gets a copy, so a cancelled edit leaves the loaded list unchanged.
    TInvoiceSeries series = FSeries[index];
    if (!SeriesEditor || !SeriesEditor(series, CounterDate()))
        return false;
    LoadData();
    ShowStatus(Format(QStringLiteral("Zapisano serię %s."), series.Symbol), false);
    return true;
}

bool TfrmOpeningBalance::AddTurnover()
{
    if (!FCanEdit)
        return false;
    // Proposes the latest earlier year without a record, counted back from the transition year or,
    // without one, the current year. With a transition on 2025-05-01 and records for 2024 and 2023
    // it offers 2022. The search stops at OpeningFirstYear, which is offered even when it is
    // already taken.
    int year = (FBalance.HasTransition() ? FBalance.TransitionDate.year() : Clock::Today().year()) - 1;
    while (IndexOfTurnoverYear(FTurnovers, year) >= 0 && year > OpeningFirstYear)
        --year;
    TAnnualTurnover turnover = TAnnualTurnover::Make(FCompany.Id, year, Money(), Money());
    if (!TurnoverEditor || !TurnoverEditor(turnover))
        return false;
    LoadData();
    if (GridLocateInteger(FTurnoverView, turnover.Id, 0))
        UpdateEnabling();
    ShowStatus(Format(QStringLiteral("Zapisano obroty roku %d."), turnover.Year), false);
    return true;
}

bool TfrmOpeningBalance::EditSelectedTurnover()
{
    const int index = SelectedTurnoverIndex();
    if (index < 0)
        return false;
    TAnnualTurnover turnover = FTurnovers[index];
    if (!TurnoverEditor || !TurnoverEditor(turnover))
        return false;
    LoadData();
    ShowStatus(Format(QStringLiteral("Zapisano obroty roku %d."), turnover.Year), false);
    return true;
}

bool TfrmOpeningBalance::AskDeleteTurnover()
{
    const int index = SelectedTurnoverIndex();
    if (index < 0 || !FCanDelete)
        return false;
    // Only the question is asked here; DeleteSelectedTurnover checks the right and the selection
    // again, because it can also be called directly.
    if (!AskConfirmation(Format(QStringLiteral("Usunąć obroty roku %d z danych początkowych?"), FTurnovers[index].Year),
                         kTitle, false, QStringLiteral("Usuń")))
        return false;
    return DeleteSelectedTurnover();
}

bool TfrmOpeningBalance::DeleteSelectedTurnover()
{
    if (!FCanDelete) {
        ShowStatus(PermissionDeniedMessage(upDelete), true);
        return false;
    }
    const int index = SelectedTurnoverIndex();
    if (index < 0)
        return false;
    // Copied because LoadData refreshes FTurnovers, while the message still needs the year of the
    // deleted record.
    const TAnnualTurnover turnover = FTurnovers[index];
    if (!Guarded([&] { FOpening->DeleteTurnover(turnover.Id); }))
        return false;
    LoadData();
    ShowStatus(Format(QStringLiteral("Usunięto obroty roku %d."), turnover.Year), false);
    return true;
}

// Stops at the first field that is not a valid amount and returns false, with `opening` by then
// partly filled. SaveLedger therefore passes a working copy and drops it on failure.
bool TfrmOpeningBalance::ReadLedgerFields(TLedgerOpening& opening)
{
    // Pairs each editor with the record member it fills, so one loop can parse them all; a new
    // column needs a pair here.
    const QList<std::pair<TAppNumberEdit*, Money TLedgerOpening::*>> columns{
        {FLedgerSales, &TLedgerOpening::SalesRevenue},     {FLedgerOther, &TLedgerOpening::OtherRevenue},
        {FLedgerGoods, &TLedgerOpening::GoodsPurchase},    {FLedgerIncidental, &TLedgerOpening::IncidentalCosts},
        {FLedgerSalaries, &TLedgerOpening::Salaries},      {FLedgerOtherCosts, &TLedgerOpening::OtherCosts},
        {FLedgerResearch, &TLedgerOpening::ResearchAmount}};
    for (const auto& [edit, field] : columns)
        if (!TypedFieldAmount(edit, opening.*field))
            return false;
    const QList<Money>& rates = LumpSumRates();
    // Editors and rates are matched by position: FLedgerRates[i] fills the amount of rates[i]. The
    // two lists must keep the same order, and there must be no more editors than rates.
    for (int i = 0; i < int(FLedgerRates.size()); ++i) {
        Money amount;
        if (!TypedFieldAmount(FLedgerRates[i], amount))
            return false;
        opening.SetRateAmount(rates[i], amount);
    }
    return true;
}

bool TfrmOpeningBalance::SaveLedger()
{
    if (!FCanEdit) {
        ShowStatus(kReadOnly, true);
        return false;
    }
    TLedgerOpening opening = FLedger;
    opening.CompanyId = FCompany.Id;
    // The year comes from the loaded balance, not from a date typed but not yet saved: a loaded
    // transition on 2025-05-01 gives 2025. Without a transition day it is 0.
    opening.Year = FBalance.HasTransition() ? FBalance.TransitionDate.year() : 0;
    if (!ReadLedgerFields(opening)) {
        ShowStatus(kBadAmount, true);
        return false;
    }
    if (!Guarded([&] { FOpening->SaveLedgerOpening(opening, FLogin); }))
        return false;
    LoadData();
    ShowStatus(Format(QStringLiteral("Zapisano stan KPiR roku %d."), opening.Year), false);
    return true;
}

bool TfrmOpeningBalance::AskDeleteLedger()
{
    // Without the right or a stored record no question is asked and nothing is shown.
    if (!FCanDelete || !FLedger.IsStored())
        return false;
    if (!AskConfirmation(QStringLiteral("Usunąć stan KPiR z danych początkowych? Sumy od początku roku przestaną go "
                                        "obejmować."),
                         kTitle, false, QStringLiteral("Usuń")))
        return false;
    return DeleteLedger();
}

bool TfrmOpeningBalance::DeleteLedger()
{
    if (!FCanDelete) {
        ShowStatus(PermissionDeniedMessage(upDelete), true);
        return false;
    }
    if (!FLedger.IsStored())
        return false;
    // Deleted by company, unlike a turnover, which goes by its record Id.
    if (!Guarded([&] { FOpening->DeleteLedgerOpening(FCompany.Id); }))
        return false;
    LoadData();
    ShowStatus(QStringLiteral("Usunięto stan KPiR."), false);
    return true;
}

bool TfrmOpeningBalance::EditSelectedAdvance()
{
    const int index = SelectedAdvanceIndex();
    if (!FPitAdvances || index < 0)
        return false;
    TPitAdvance advance = FAdvances[index];
    if (!AdvanceEditor || !AdvanceEditor(advance))
        return false;
    // Only the advances are read again, for the edited month, not the whole window as after the
    // other saves; the buttons therefore need their own update.
    LoadAdvances(advance.PeriodMonth);
    UpdateEnabling();
    ShowStatus(Format(QStringLiteral("Zapisano zaliczkę PIT za %s z poprzedniego programu."), advance.PeriodText()),
               false);
    return true;
}

} // namespace vendaro
