// The reliefs of a year applied in their statutory order: what a kind may not
// take at the tax form is skipped, the income reliefs are cut to their limits
// and to the income, the child relief to the one-child income limit.
#include "tax/pit/PitRelief.h"

#include "base/Format.h"
#include "tax/pit/PitTexts.h"

namespace vendaro {

namespace {

// The order in which the income reliefs use up the income and the 6% pool.
constexpr TPitReliefKind kIncomeOrder[] = {
    prkIkze,          prkInternet,          prkRehabilitation,    prkThermo,               prkDonationPublic,
    prkDonationReligious, prkDonationEducation, prkBloodDonation, prkDonationSeparateActs, prkOtherIncome,
};

// amount × percent / 100 to the grosz, halves away from zero. Rounding the
// product to whole units before the division keeps it exact: a second
// rounding of the quotient to four places could move a half.
Money PercentToGrosz(Money amount, Money percent)
{
    // The argument is a percentage, not a fraction. For 100,25 at 6 the product is 601,50, rounded
    // to 602, and the division gives 6,02.
    return RoundTo(amount * percent, 0, TRoundingMode::HalfAwayFromZero) / 100;
}

// A loss or a negative limit base becomes zero, so neither the income nor the 6% pool derived from
// it can go negative.
Money NotBelowZero(Money value) { return value > Money() ? value : Money(); }

// `order` counts from 1 over the child entries: 1 and 2 give the first rate, 3 the third, 4 and
// above the further one.
Money ChildMonthly(int order)
{
    if (order <= 2)
        return PitChildMonthlyFirst;
    return order == 3 ? PitChildMonthlyThird : PitChildMonthlyFurther;
}

// The separator appears only when both notes have text, so a lone note never starts or ends with
// "; ".
QString JoinNote(const QString& note, const QString& more)
{
    if (more.isEmpty())
        return note;
    return note.isEmpty() ? more : note + QStringLiteral("; ") + more;
}

// Serves one calculation: the result is built up in `R` by the steps of Run, so a second Run on
// the same object would add to the first one's items and sums.
class TReliefApplier {
public:
    explicit TReliefApplier(const TPitReliefInput& input) : In(input) {}

    // The order matters twice. JudgeInternetYear must come before IncomeReliefs, which reads the
    // year and the declarations through LimitInternet, and the order of the steps is also the
    // order of the explanation lines. The spouse's income reliefs are reckoned only for a joint
    // settlement, the child relief only on the scale.
    TPitReliefResult Run()
    {
        JudgeInternetYear();
        ListSkipped();
        R.IncomeDeductions = IncomeReliefs(prpTaxpayer, In.LimitBase);
        if (In.Joint)
            R.SpouseIncomeDeductions = IncomeReliefs(prpSpouse, In.SpouseLimitBase);
        if (In.TaxForm == tfScale)
            ChildRelief();
        OtherTaxDeductions();
        return R;
    }

private:
    // Held by reference, so the caller's input must outlive the applier.
    const TPitReliefInput& In;
    TPitReliefResult R;
    int InternetYear = 0;
    std::array<bool, 2> Declared{};

    // Records a relief twice, as an item for tables and as a readable line. The entered amount is
    // added to the line only when it differs: 900,00 entered and 760,00 taken ends in "760,00 zł
    // (wpisano 900,00 zł)", followed by the note.
    void AddLine(TPitReliefPerson person, TPitReliefKind kind, Money claimed, Money applied, const QString& note)
    {
        R.Items.append({person, kind, claimed, applied, note});
        QString line = Format("%s%s: %s", PitReliefKindText(kind),
                              person == prpSpouse ? QStringLiteral(" (małżonek)") : QString(), FormatPitMoney(applied));
        if (applied != claimed)
            line += Format(" (wpisano %s)", FormatPitMoney(claimed));
        if (!note.isEmpty())
            line += QStringLiteral(" - ") + note;
        R.Lines.append(line);
    }

    // The input's own year wins; when it is 0, the first internet entry with a year sets it and
    // later entries cannot change it. The declaration is kept per person, and one declaring entry
    // is enough.
    void JudgeInternetYear()
    {
        InternetYear = In.Year;
        for (const TPitRelief& relief : In.Reliefs) {
            if (relief.Kind != prkInternet)
                continue;
            if (InternetYear == 0)
                InternetYear = relief.Year;
            if (relief.InternetFirstIn2026)
                Declared[relief.Person] = true;
        }
    }

    // The tax form is tested first, so a spouse's entry that the form refuses is listed without
    // the remark on joint settlement. Skipped entries share one explanation line and get no item
    // from here.
    void ListSkipped()
    {
        QStringList skipped;
        for (const TPitRelief& relief : In.Reliefs) {
            if (!PitReliefAllowed(relief.Kind, In.TaxForm))
                skipped << PitReliefKindText(relief.Kind);
            else if (relief.Person == prpSpouse && !In.Joint)
                skipped << PitReliefKindText(relief.Kind) + QStringLiteral(" (małżonek - tylko wspólne rozliczenie)");
        }
        if (!skipped.isEmpty())
            R.Lines.append(Format("Pominięto (forma „%s”): %s", TaxFormCaption(In.TaxForm),
                                  skipped.join(QStringLiteral(", "))));
    }

    // Several entries of the same kind and person are added up, so the limits in IncomeReliefs
    // apply to their sum and not to each entry. A kind the tax form refuses sums to zero and is
    // passed over there.
    Money ClaimedOf(TPitReliefPerson person, TPitReliefKind kind) const
    {
        Money claimed;
        for (const TPitRelief& relief : In.Reliefs)
            if (relief.Person == person && relief.Kind == kind && PitReliefAllowed(kind, In.TaxForm))
                claimed += relief.Amount;
        return claimed;
    }

    // The internet relief after its check and yearly limit; false when the
    // check refuses it, and then no limit applies.
    bool LimitInternet(TPitReliefPerson person, Money& amount, QString& note)
    {
        TPitInternetCheck check;
        // With no year known the check keeps its default status piNone, and the result's entry for
        // the person stays at its default too.
        if (InternetYear != 0) {
            check = CheckInternetRelief(InternetYear, In.InternetHistory[person], Declared[person]);
            R.Internet[person] = check;
        }
        if (!check.MayDeduct()) {
            amount = Money();
            note = check.Note;
            return false;
        }
        if (amount > PitInternetYearLimit) {
            amount = PitInternetYearLimit;
            note = Format("limit %s w roku", FormatPitMoney(PitInternetYearLimit));
        }
        // The text of the limit comes first and the remark of the check after it.
        note = JoinNote(note, check.Note);
        return true;
    }

    // Two balances run through the loop: the income left and the donation pool left. Each kind is
    // cut by its own limit, then by the pool, then by the income, and what it takes is gone for
    // the kinds after it in kIncomeOrder.
    Money IncomeReliefs(TPitReliefPerson person, Money limitBase)
    {
        Money incomeLeft = NotBelowZero(limitBase);
        // The pool is fixed on the income before any relief. An income of 50 000,00 gives 3
        // 000,00, even if earlier kinds then use up part of that income.
        const Money poolLimit = PercentToGrosz(incomeLeft, Money::FromInt(PitDonationPercent));
        Money poolLeft = poolLimit;
        Money total;
        for (const TPitReliefKind kind : kIncomeOrder) {
            const Money claimed = ClaimedOf(person, kind);
            if (claimed.IsZero())
                continue;
            Money amount = claimed;
            QString note;
            // A refused relief still gets its line with zero applied, and leaves the income for
            // the next kinds.
            if (kind == prkInternet && !LimitInternet(person, amount, note)) {
                AddLine(person, kind, claimed, amount, note);
                continue;
            }
            if (kind == prkThermo && amount > PitThermoLimit) {
                amount = PitThermoLimit;
                note = Format("limit %s łącznie we wszystkich latach - sprawdź wcześniejsze odliczenia",
                              FormatPitMoney(PitThermoLimit));
            }
            // With a pool of 3 000,00, a first donation of 2 000,00 leaves 1 000,00, so a
            // following one of 1 500,00 is cut to 1 000,00. Charging the pool before the income
            // cut is harmless: once that cut applies, no income remains for later kinds.
            if (IsPitSixPercentDonation(kind)) {
                if (amount > poolLeft) {
                    amount = poolLeft;
                    note = Format("darowizny i krwiodawstwo razem do 6%% dochodu (%s)", FormatPitMoney(poolLimit));
                }
                poolLeft -= amount;
            }
            if (amount > incomeLeft) {
                amount = incomeLeft;
                // Trimming drops the leading space when no earlier limit left a note.
                note = (note + QStringLiteral(" najwyżej do dochodu")).trimmed();
            }
            incomeLeft -= amount;
            AddLine(person, kind, claimed, amount, note);
            total += amount;
        }
        return total;
    }

    // The order number runs over all child entries in the order of the input, so reordering them
    // changes which child gets which monthly rate. A third child with 12 months gives 166,67 × 12
    // = 2 000,04.
    void ComputeChildren()
    {
        int order = 0;
        for (const TPitRelief& relief : In.Reliefs) {
            if (relief.Kind != prkChild)
                continue;
            ++order;
            const Money amount = ChildMonthly(order) * relief.Months;
            TPitChildLine child;
            child.ReliefId = relief.Id;
            child.Order = order;
            child.Months = relief.Months;
            child.TaxpayerAmount = PercentToGrosz(amount, relief.SharePercent);
            // The spouse gets the remainder rather than a percentage of their own, so the two
            // parts add up to the grosz: 92,67 at 50% is 46,34 and 46,33.
            if (In.Joint)
                child.SpouseAmount = RoundToGrosz(amount) - child.TaxpayerAmount;
            R.Children.append(child);
        }
    }

    // A single child counts only below the family's income limit, unless disabled.
    QString LimitOneChild()
    {
        if (R.Children.size() != 1)
            return {};
        // One disabled child lifts the income limit.
        for (const TPitRelief& relief : In.Reliefs)
            if (relief.Kind == prkChild && relief.ChildDisabled)
                return {};
        // Any HasSpouse selects the higher limit, whatever the SpouseKind; the kind only affects
        // the wording of the note below. Income equal to the limit still keeps the relief.
        const Money limit = In.HasSpouse ? PitOneChildLimitWithSpouse : PitOneChildLimit;
        if (In.FamilyIncome <= limit)
            return {};
        for (TPitChildLine& child : R.Children) {
            child.TaxpayerAmount = Money();
            child.SpouseAmount = Money();
        }
        const bool married = In.HasSpouse && In.SpouseKind == pskMarried;
        return Format("jedno dziecko: dochody %s%s przekraczają limit %s", FormatPitMoney(In.FamilyIncome),
                      married ? QStringLiteral(" (małżonków łącznie)") : QString(), FormatPitMoney(limit));
    }

    void ChildRelief()
    {
        ComputeChildren();
        if (R.Children.isEmpty())
            return;
        // Both claimed sums must be read before LimitOneChild, which sets the children's amounts
        // to zero in place. Read later, they would equal the applied sums and the line would not
        // show what was lost.
        const Money claimed = R.ChildReliefOf(prpTaxpayer);
        const Money spouseClaimed = R.ChildReliefOf(prpSpouse);
        const QString note = LimitOneChild();
        AddLine(prpTaxpayer, prkChild, claimed, R.ChildReliefOf(prpTaxpayer), note);
        if (In.Joint && !spouseClaimed.IsZero())
            AddLine(prpSpouse, prkChild, spouseClaimed, R.ChildReliefOf(prpSpouse), note);
        R.ChildRelief = R.ChildReliefOf(prpTaxpayer) + R.ChildReliefOf(prpSpouse);
    }

    // Nothing is cut here, so claimed and applied are the same; the comparison with the tax is
    // left to the user of the result.
    void OtherTaxDeductions()
    {
        if (!PitReliefAllowed(prkOtherTax, In.TaxForm))
            return;
        for (const TPitReliefPerson person : {prpTaxpayer, prpSpouse}) {
            if (person == prpSpouse && !In.Joint)
                continue;
            Money sum;
            for (const TPitRelief& relief : In.Reliefs)
                if (relief.Person == person && relief.Kind == prkOtherTax)
                    sum += relief.Amount;
            if (sum > Money()) {
                R.OtherTaxDeductions += sum;
                AddLine(person, prkOtherTax, sum, sum, QString());
            }
        }
    }
};

} // namespace

// A fresh applier for each call keeps calls independent, and the input reference is used only
// while the call lasts.
TPitReliefResult ApplyPitReliefs(const TPitReliefInput& input) { return TReliefApplier(input).Run(); }

} // namespace vendaro
