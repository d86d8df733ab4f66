/*
 * Answers questions about a filled annual settlement: the name of the return and its attachment,
 * the loss, the tax, the balance, the deadline and the Polish lines that explain them. The methods
 * only read the record, so it must be complete before they are asked. The balance is built on the
 * tax, and the explanation draws on the balance, the deadline and the return's name, so a change
 * to one of these shows in the printed text as well.
 */
#include "tax/pit/PitAnnual.h"

#include "base/Format.h"
#include "tax/pit/PitTexts.h"

namespace vendaro {

namespace {

QString T(const char* text) { return QString::fromUtf8(text); }

bool IsScaleOrLinear(TTaxForm form) { return form == tfScale || form == tfLinear; }

} // namespace

QString TPitAnnualSettlement::ReturnForm() const
{
    switch (TaxForm) {
    case tfScale:
        return QStringLiteral("PIT-36");
    case tfLinear:
        return QStringLiteral("PIT-36L");
    case tfLumpSum:
        return QStringLiteral("PIT-28");
    default:
        return {};
    }
}

QString TPitAnnualSettlement::BusinessAttachment() const
{
    if (IsScaleOrLinear(TaxForm))
        return QStringLiteral("PIT/B");
    if (TaxForm == tfLumpSum && IsPartner)
        return QStringLiteral("PIT-28/B");
    return {};
}

Money TPitAnnualSettlement::Loss() const
{
    // Income is signed and the loss is returned as a positive amount: an income of -1200 gives a
    // loss of 1200. Under the other forms the result is zero.
    if (IsScaleOrLinear(TaxForm) && Calculation.Income < Money())
        return -Calculation.Income;
    return {};
}

// Once the reliefs are applied, the tax after deductions and joint settlement counts; before that,
// the plain computation's tax does. The IP Box tax is in neither and is added in Balance.
Money TPitAnnualSettlement::Tax() const { return ReliefsApplied ? TaxDue : Calculation.Tax; }

Money TPitAnnualSettlement::Balance() const
{
    // The child refund is subtracted like an advance, so it can give money back even when no tax
    // is left: tax 0 and a refund of 400 make -400. With tax 5000, IP Box tax 300 and advances of
    // 4800 the balance is 500 to pay.
    return Tax() + IpTax - AdvancesPaid - OtherAdvances - SpouseAdvances - ChildRefund;
}

QDate TPitAnnualSettlement::Deadline() const { return PitAnnualDeadline(Year); }

QDate PitAnnualDeadline(int year)
{
    QDate day(year + 1, 4, 30);
    // Qt numbers Saturday 6 and Sunday 7, so one comparison covers the weekend.
    auto moves = [&] {
        return day.dayOfWeek() >= Qt::Saturday || (day.month() == 5 && (day.day() == 1 || day.day() == 3));
    };
    // The day is tested again after each step, because a move can land on another free day. From a
    // Saturday 30 April it passes Sunday 1 May and stops on Monday 2 May; from a Sunday it passes
    // Monday 1 May and stops on Tuesday.
    while (moves())
        day = day.addDays(1);
    return day;
}

QStringList TPitAnnualSettlement::Lines() const
{
    QStringList lines;
    // The computation's last line speaks of the period's advance, which the
    // annual return does not have.
    if (Calculation.Lines.size() > 1)
        lines = Calculation.Lines.mid(0, Calculation.Lines.size() - 1);
    if (ReliefsApplied) {
        for (const QString& line : Reliefs.Lines)
            lines << T("Ulga - ") + line;
        // Joint is set for a single parent too, so this case must be tested before the general
        // one, which would print a spouse's name and base.
        if (Joint && Spouse.Kind == pskSingleParent)
            lines << Format(T("Rozliczenie jako osoba samotnie wychowująca dziecko (art. 6 ust. 4): podstawa %s, "
                              "podatek = 2 × podatek od połowy: %s"),
                            FormatPitMoney(Calculation.Base), FormatPitMoney(TaxBeforeReliefs));
        else if (Joint)
            lines << Format(T("Wspólne rozliczenie z małżonkiem (%s): podstawa właściciela %s + małżonka %s, "
                              "podatek = 2 × podatek od połowy: %s"),
                            Spouse.FullName(), FormatPitMoney(Calculation.Base), FormatPitMoney(SpouseBase),
                            FormatPitMoney(TaxBeforeReliefs));
        if (!OtherTaxDeduction.IsZero() || !ChildRelief.IsZero())
            lines << Format(T("Podatek przed odliczeniami %s; odliczenia od podatku: inne %s, ulga na dzieci %s"),
                            FormatPitMoney(TaxBeforeReliefs), FormatPitMoney(OtherTaxDeduction),
                            FormatPitMoney(ChildRelief));
    }
    if (HasResearch)
        lines << Format(T("Ulga B+R (PIT/BR): koszty kwalifikowane roku %s, z lat ubiegłych %s, limit dochodu %s - "
                          "odliczono %s, do odliczenia w kolejnych latach %s"),
                        FormatPitMoney(Research.Total), FormatPitMoney(Research.PriorTotal),
                        FormatPitMoney(Research.Limit), FormatPitMoney(Research.Deduction),
                        FormatPitMoney(Research.Unused));
    // This is the tax without the IP Box part, which gets its own line below; the balance at the
    // end adds the two.
    lines << Format(T("Podatek należny za %d r.: %s"), Year, FormatPitMoney(Tax()));
    if (IpBoxApplied)
        lines << Format(T("IP Box (PIT/IP): przychody z kwalifikowanych praw %s, koszty %s, kwalifikowany dochód %s, "
                          "dochód niepodlegający stawce 5%% %s, strata %s - podatek 5%%: %s"),
                        FormatPitMoney(IpBox.Revenue), FormatPitMoney(IpBox.Costs), FormatPitMoney(IpBox.Qualified),
                        FormatPitMoney(IpBox.NonQualified), FormatPitMoney(IpBox.Loss), FormatPitMoney(IpTax));
    lines << Format(T("Zaliczki należne: %s (obliczone za %d z %d okresów); zaliczki wpłacone: %s"),
                    FormatPitMoney(AdvancesDue), PeriodsCalculated, PeriodsExpected, FormatPitMoney(AdvancesPaid));
    if (!OtherAdvances.IsZero())
        lines << Format(T("Zaliczki pobrane przez płatników (inne źródła przychodów): %s"),
                        FormatPitMoney(OtherAdvances));
    // Under the scale these incomes are already inside the computation, so the note about a
    // separate return is printed for the other forms only.
    if (HasOtherIncome && OtherIncome.HasData() && TaxForm != tfScale)
        lines << Format(T("Inne przychody podatnika (dochód %s) - przy formie „%s” w osobnym zeznaniu PIT-37 albo "
                          "PIT-36, poza tym rozliczeniem"),
                        FormatPitMoney(OtherIncome.TotalIncome()), TaxFormCaption(TaxForm));
    if (!SpouseAdvances.IsZero())
        lines << Format(T("Zaliczki małżonka: %s"), FormatPitMoney(SpouseAdvances));
    if (!ChildRefund.IsZero())
        lines << Format(T("Zwrot niewykorzystanej ulgi na dzieci (do wysokości zapłaconych składek): %s"),
                        FormatPitMoney(ChildRefund));
    const QString deadline = Deadline().toString(QStringLiteral("yyyy.MM.dd"));
    // The sign picks the closing line; an overpayment is printed with its sign turned, so the
    // reader sees a positive amount.
    const Money balance = Balance();
    if (balance > Money())
        lines << Format(T("Do zapłaty z zeznaniem %s: %s (termin %s)"), ReturnForm(), FormatPitMoney(balance),
                        deadline);
    else if (balance < Money())
        lines << Format(T("Nadpłata do zwrotu: %s (zeznanie %s do %s)"), FormatPitMoney(-balance), ReturnForm(),
                        deadline);
    else
        lines << Format(T("Bez dopłaty i nadpłaty (zeznanie %s do %s)"), ReturnForm(), deadline);
    return lines;
}

} // namespace vendaro
