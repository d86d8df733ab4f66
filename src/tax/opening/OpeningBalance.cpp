/*
 * Checks the figures a company brings along when it starts keeping its settlements in the program:
 * the transition day with the VAT surplus, the turnover of earlier years and the KPiR state of the
 * transition year. Each Validate returns the text of the first problem it meets, or an empty
 * string, so the order of the checks decides which message comes back. The turnover and KPiR
 * checks take the opening balance as an argument, because the transition day settles which years
 * they may cover; they don't validate that balance themselves.
 */
#include "tax/opening/OpeningBalance.h"

#include "base/Format.h"
#include "base/IndexWhere.h"
#include "base/PolishText.h"
#include "masterdata/taxsettings/TaxSettings.h"

#include <array>

namespace vendaro {

namespace {

QString T(const char* text) { return QString::fromUtf8(text); }

// The largest amount a KPiR column of the opening state holds.
Money MaxLedgerAmount() { return Money::Parse(u"999999999999.99"); }

// Bounds negative amounts as well, through the absolute value; the limit itself still passes.
bool TooLarge(Money amount) { return amount.Abs() > MaxLedgerAmount(); }

} // namespace

bool TOpeningBalance::IsBeforeTransition(int year) const
{
    // Without a transition day every year counts as before it. Only the year is compared: with a
    // transition on 1 July 2026, 2026 is not before it, although its first half is.
    return !HasTransition() || year < TransitionDate.year();
}

bool TOpeningBalance::ContainsTransition(int year, int month, bool quarterly) const
{
    if (!HasTransition() || month < 1 || month > 12)
        return false;
    // First month of the quarter: for May 5 - 4 % 3 = 4, for June 6 - 5 % 3 = 4, so both start in
    // April.
    const int firstMonth = quarterly ? month - (month - 1) % 3 : month;
    const QDate start(year, firstMonth, 1);
    // The end is the last day of the given month, not of the quarter. Asked quarterly for May, the
    // range is 1 April to 31 May, and a transition on 1 June falls outside it.
    const QDate end = QDate(year, month, 1).addMonths(1).addDays(-1);
    return start <= TransitionDate && TransitionDate <= end;
}

QString TOpeningBalance::Text() const
{
    if (!HasTransition())
        return T("nie ustawiono");
    return Format(T("%s (pierwszy miesiąc w programie: %s)"), FormatDatePl(TransitionDate),
                  FormatMonthYearPl(TransitionDate));
}

QString TOpeningBalance::Validate() const
{
    if (CompanyId <= 0)
        return T("Wybierz firmę, której dotyczą dane początkowe.");
    if (!HasTransition())
        return T("Podaj dzień przejścia - pierwszy dzień miesiąca, od którego rozliczenia prowadzi program.");
    if (TransitionDate.day() != 1)
        return T("Dzień przejścia musi być pierwszym dniem miesiąca - rozliczenia VAT, PIT i ZUS są miesięczne.");
    if (TransitionDate.year() < OpeningFirstYear || TransitionDate.year() > OpeningLastYear)
        return Format(T("Rok przejścia musi mieścić się w zakresie %d-%d."), OpeningFirstYear, OpeningLastYear);
    if (VatCarryForward.Sign() < 0)
        return T("Nadwyżka VAT do przeniesienia nie może być ujemna.");
    // Rounding toward zero cuts off the grosze, so only a whole amount equals its rounded self:
    // 120.00 passes, 120.50 is refused.
    if (RoundTo(VatCarryForward, 0, TRoundingMode::TowardZero) != VatCarryForward)
        return T("Nadwyżkę VAT do przeniesienia podaj w pełnych złotych (jak P_62 w deklaracji).");
    return {};
}

TAnnualTurnover TAnnualTurnover::Make(int companyId, int year, Money salesGross, Money revenue)
{
    TAnnualTurnover t;
    t.CompanyId = companyId;
    t.Year = year;
    t.SalesGross = salesGross;
    t.Revenue = revenue;
    return t;
}

QString TAnnualTurnover::Validate(const TOpeningBalance& balance) const
{
    if (CompanyId <= 0)
        return T("Wybierz firmę, której dotyczą obroty.");
    if (Year < OpeningFirstYear || Year > OpeningLastYear)
        return Format(T("Rok obrotów musi mieścić się w zakresie %d-%d."), OpeningFirstYear, OpeningLastYear);
    // Without a transition day any year in the range is accepted. With one, later years are
    // refused, and the transition year passes only if it starts after January: for 1 July 2026 the
    // turnover of 2026 can be entered, that of 2027 can't.
    if (balance.HasTransition()) {
        const QDate day = balance.TransitionDate;
        if (day.year() < Year)
            return Format(T("Obroty roku %d prowadzi program (przejście %s) - wpisuje się tylko lata sprzed "
                            "przejścia."),
                          Year, day.toString(QStringLiteral("d.MM.yyyy")));
        if (day.year() == Year && day.month() == 1)
            return Format(T("Przejście 1 stycznia - obroty roku %d prowadzi program od początku roku."), Year);
    }
    if (SalesGross.Sign() < 0)
        return T("Sprzedaż brutto nie może być ujemna.");
    if (Revenue.Sign() < 0)
        return T("Przychód nie może być ujemny.");
    // The amount counts only when its flag is set; otherwise its value is ignored.
    if (HasTaxReturnRevenue && TaxReturnRevenue.Sign() < 0)
        return T("Przychód z zeznania PIT nie może być ujemny.");
    return {};
}

int IndexOfTurnover(const TAnnualTurnoverArray& items, int id)
{
    return IndexWhere(items, [id](const TAnnualTurnover& t) { return t.Id == id; });
}

int IndexOfTurnoverYear(const TAnnualTurnoverArray& items, int year)
{
    return IndexWhere(items, [year](const TAnnualTurnover& t) { return t.Year == year; });
}

TLedgerOpening TLedgerOpening::Make(int companyId, int year)
{
    TLedgerOpening o;
    o.CompanyId = companyId;
    o.Year = year;
    return o;
}

void TLedgerOpening::SetRateAmount(Money rate, Money amount)
{
    // Removing first keeps one entry per rate. An amount of zero therefore just deletes the rate,
    // and a changed rate moves to the end of the list.
    Rates.removeIf([rate](const TLedgerOpeningRate& r) { return r.Rate == rate; });
    if (!amount.IsZero())
        Rates.append({rate, amount});
}

QString TLedgerOpening::Validate(const TOpeningBalance& balance) const
{
    if (CompanyId <= 0)
        return T("Wybierz firmę, której dotyczy stan KPiR.");
    if (!balance.HasTransition())
        return T("Najpierw zapisz dzień przejścia - stan KPiR obejmuje okres od 1 stycznia do dnia przed przejściem.");
    const int transitionYear = balance.TransitionDate.year();
    if (Year != transitionYear)
        return Format(T("Stan KPiR wpisuje się za rok przejścia (%d)."), transitionYear);
    // With a transition in January no part of the year lies before it, so there is no state to
    // enter.
    if (balance.TransitionDate.month() == 1)
        return Format(T("Przejście 1 stycznia - KPiR roku %d prowadzi program od początku roku, stanu nie "
                        "wpisuje się."),
                      Year);
    const std::array<Money, 7> columns{SalesRevenue, OtherRevenue, GoodsPurchase, IncidentalCosts,
                                       Salaries,     OtherCosts,   ResearchAmount};
    for (Money amount : columns)
        if (TooLarge(amount))
            return T("Kwota stanu KPiR jest za duża.");
    for (const TLedgerOpeningRate& r : Rates) {
        // The last character of the formatted rate is cut off because the message adds its own
        // percent sign.
        if (!IsLumpSumRate(r.Rate))
            return Format(T("Stawka ryczałtu %s%% nie istnieje."), FormatPercentPl(r.Rate).chopped(1));
        if (TooLarge(r.Amount))
            return T("Kwota stanu ewidencji przychodów jest za duża.");
    }
    return {};
}

} // namespace vendaro
