/*
 * Works out, checks and writes the PIT-28 return of revenue taxed at lump-sum rates. Calculate
 * sorts the settlement's revenue into slots, one per rate, spreads the deductions over them, and
 * rounds and taxes each slot by itself. Validate and Build each call Calculate anew, so they share
 * no state and can run in either order, but Build does not call Validate. Build then writes the
 * header, the person, the numbered positions and the attachments, in that order. Slot 0, the 2 %
 * rate, is treated apart throughout: the health deduction skips it and PIT-28/B has no field for
 * it.
 */
#include "tax/pitreturns/PitReturn28.h"

#include "base/Format.h"
#include "base/PolishText.h"
#include "tax/pitreturns/PitReturnWriting.h"
#include "tax/pitreturns/PitReturnXml.h"

#include <algorithm>

namespace vendaro {

namespace {

Money NotBelowZero(Money v)
{
    return std::max(v, Money());
}

// Messages show amounts in the Polish form without grouping: "1234,50".
QString MessageAmount(Money v)
{
    return v.ToFixed(2, u',');
}

// The whole partnership's revenue by slot, without the 2 % rate and the rates
// the file has no place for.
TPit28RateAmounts PartnershipBySlot(const TLedgerRateAmountArray& revenue, Money& total)
{
    // Entries with the same rate add up. Slot 0 and the unknown -1 are skipped in the total as
    // well, so P_C10 equals the sum of the per-rate fields written below it.
    TPit28RateAmounts bySlot{};
    total = Money();
    for (const TLedgerRateAmount& entry : revenue) {
        const int slot = RateSlot(entry.Rate);
        if (slot <= 0)
            continue;
        bySlot[slot] += entry.Amount;
        total += entry.Amount;
    }
    return bySlot;
}

// The attachment describes a single partnership: first its whole revenue, then the partner's part
// of it, both by rate. Its form number stays 20 for every year, while the schema version follows
// the year.
void WritePit28B(TPitXmlWriter& w, const TPitReturnData& data, const TPitReturn28Amounts& a,
                 const TLedgerRateAmountArray& partnershipRevenue)
{
    const TPitPrefixed n(QStringLiteral("z28b"));
    const TPitReturnPartnership& p = data.Partnership;
    Money partnershipTotal;
    const TPit28RateAmounts partnership = PartnershipBySlot(partnershipRevenue, partnershipTotal);
    // The partner's revenue without the 2 % rate, the same sum that the main form shows for the
    // partnership.
    const Money d = a.Total - a.Revenue[0];
    w.Open(n(u"Zalacznik_PIT-28_B"));
    w.Open(n(u"Naglowek"));
    w.Element(n(u"KodFormularza"), QStringLiteral("PIT-28/B"),
              FormatInvariant(QStringLiteral(" kodSystemowy=\"PIT28B (20)\" wersjaSchemy=\"%s\""),
                              TPitReturnSchemas::ForYear(data.Settlement.Year).Pit28BVersion));
    w.Element(n(u"WariantFormularza"), QStringLiteral("20"));
    w.Close();
    w.Open(n(u"PozycjeSzczegolowe"));
    w.Element(n(u"P_6"), QStringLiteral("1"));
    w.Open(n(u"P_C"), QStringLiteral(" typ=\"G\""));
    w.Element(n(u"P_C7"), p.Name.trimmed());
    w.Element(n(u"P_C8"), PitDigitsOnly(p.Nip));
    w.Element(n(u"P_C9"), PitPercentText(p.Share));
    w.Element(n(u"P_C10"), PitAmountText(partnershipTotal));
    // The field number comes from the index in Pit28FormSlots, not from the slot, so reordering
    // that table would move amounts to the fields of other rates.
    for (int i = 0; i < int(Pit28FormSlots.size()); ++i)
        if (!partnership[Pit28FormSlots[i]].IsZero())
            w.Element(n.Group(u"P_C", 11 + i), PitAmountText(partnership[Pit28FormSlots[i]]));
    w.Element(n(u"P_C29"), PitAmountText(d));
    for (int i = 0; i < int(Pit28FormSlots.size()); ++i)
        if (!a.Revenue[Pit28FormSlots[i]].IsZero())
            w.Element(n.Group(u"P_C", 30 + i), PitAmountText(a.Revenue[Pit28FormSlots[i]]));
    w.Close();
    // With one partnership the totals of the attachment are the partner's amounts again, from P_48
    // on.
    for (int i = 0; i < int(Pit28FormSlots.size()); ++i)
        if (!a.Revenue[Pit28FormSlots[i]].IsZero())
            w.Element(n.P(48 + i), PitAmountText(a.Revenue[Pit28FormSlots[i]]));
    w.Close();
    w.Close();
}

// Positions go out in the order of the form's schema, so keep new ones in sequence. Rates without
// revenue are left out, while the main totals are handed over even when zero.
void WritePit28Positions(TPitXmlWriter& w, const TPitReturnData& data, const TPitReturn28Amounts& a, bool pitO)
{
    const TPitAnnualSettlement& s = data.Settlement;
    TPitPositions p(w);
    const auto amount = [&](int position, Money value) { p.Amount(position, value); };
    const auto whole = [&](int position, Money value) { p.Whole(position, value); };
    const auto hasRevenue = [&](int slot) { return !a.Revenue[slot].IsZero(); };
    const Money d = a.Total - a.Revenue[0];

    w.Open(QStringLiteral("PozycjeSzczegolowe"));
    if (data.Correction)
        w.Element(QStringLiteral("P_7"), QStringLiteral("1"));
    if (!d.IsZero()) {
        // A partner's revenue goes to positions 36 to 45 and a sole trader's to 26 to 35, the last
        // of each being the total. Pit28FormSlots may therefore hold nine entries at most, or a
        // rate would run into the total.
        const int b = s.IsPartner ? 36 : 26;
        for (int i = 0; i < int(Pit28FormSlots.size()); ++i)
            if (hasRevenue(Pit28FormSlots[i]))
                amount(b + i, a.Revenue[Pit28FormSlots[i]]);
        amount(b + 9, d);
    }
    // This revenue was taken out of d above, so it gets its own positions; the total at 63 covers
    // both.
    if (hasRevenue(0)) {
        amount(49, a.Revenue[0]);
        amount(50, a.Revenue[0]);
    }
    // From here the number mostly follows the slot itself, not the index in Pit28FormSlots; the
    // health deduction at 121 is the exception. The slots must end before the total at 63, which
    // leaves room for twelve.
    for (int slot = 0; slot < Pit28SlotCount; ++slot)
        if (hasRevenue(slot))
            amount(51 + slot, a.Revenue[slot]);
    amount(63, a.Total);
    for (int slot = 0; slot < Pit28SlotCount; ++slot)
        if (hasRevenue(slot))
            p.Text(75 + slot, PitPercentText(a.Shares[slot]));
    // The form lists loss, social, other; Calculate takes them in a different order, which decides
    // who gets the revenue when it runs short.
    if (a.LossDeduction > Money())
        amount(97, a.LossDeduction);
    if (a.SocialDeduction > Money())
        amount(98, a.SocialDeduction);
    if (a.OtherDeduction > Money())
        amount(99, a.OtherDeduction);
    // This figure does not yet have the health deduction taken off. That one follows at 105, and
    // position 144 is the first total after both.
    amount(100, a.RevenueAfterDeductions);
    if (a.Deductions > Money())
        amount(104, a.Deductions);
    if (a.HealthDeduction > Money()) {
        amount(105, a.HealthDeduction);
        amount(107, a.HealthDeduction);
    }
    if (a.Deductions > Money())
        for (int slot = 0; slot < Pit28SlotCount; ++slot)
            if (hasRevenue(slot))
                amount(108 + slot, a.DeductionByRate[slot]);
    // Slot 0 has no position here, because Calculate gives it no health deduction.
    if (a.HealthDeduction > Money())
        for (int i = 0; i < int(Pit28FormSlots.size()); ++i)
            if (hasRevenue(Pit28FormSlots[i]))
                amount(121 + i, a.HealthByRate[Pit28FormSlots[i]]);
    for (int slot = 0; slot < Pit28SlotCount; ++slot)
        if (hasRevenue(slot))
            amount(131 + slot, a.AfterDeductions[slot]);
    amount(144, a.AfterDeductionsTotal);
    for (int slot = 0; slot < Pit28SlotCount; ++slot)
        if (hasRevenue(slot))
            whole(196 + slot, a.Base[slot]);
    for (int slot = 0; slot < Pit28SlotCount; ++slot)
        if (hasRevenue(slot))
            amount(211 + slot, a.TaxByRate[slot]);
    amount(224, a.CalculatedTax);
    amount(228, a.CalculatedTax);
    amount(230, a.CalculatedTax);
    whole(232, a.Tax);
    whole(236, a.AdvancesPaid);
    // The form's own order: the overpayment position comes before the one to pay.
    if (a.Overpayment > Money())
        whole(238, a.Overpayment);
    else
        whole(237, a.ToPay);
    // The number comes from the month that ends the period: January is 239, December 250, and the
    // first quarter, ending in March, 241. Month 0 would fall on the overpayment position.
    for (const TPitReturnPeriod& period : a.Periods)
        whole(238 + period.Month, period.Due);
    if (s.AssetSaleRevenue > Money())
        amount(252, s.AssetSaleRevenue);
    WritePitOppAndContact(w, data, 253);
    if (pitO)
        p.Flag(259);
    if (s.IsPartner)
        p.Flag(262);
    if (s.AdvancePeriod == apQuarterly)
        p.Flag(267);
    if (!data.RefundAccount.trimmed().isEmpty())
        w.Element(QStringLiteral("P_271_1"), RefundAccountIban(data.RefundAccount));
    w.Close();
}

} // namespace

// The match is exact. A rate outside the form's slots gives -1, even when the rate table holds it,
// so callers must test the result before using it as an index.
int RateSlot(Money rate)
{
    if (rate == Pit28RateTable[0])
        return 0;
    for (int slot : Pit28FormSlots)
        if (rate == Pit28RateTable[slot])
            return slot;
    return -1;
}

QString RateText(Money rate)
{
    return FormatPercentPl(rate);
}

// Splits an amount in proportion to the weights so that the parts add up to it exactly. The last
// slot with a positive weight takes what is left after rounding: 100 over three equal weights
// gives 33,33, 33,33 and 33,34. `total` has to be the sum of the positive weights, otherwise the
// last part absorbs the difference.
TPit28RateAmounts SpreadByRate(Money amount, const TPit28RateAmounts& weights, Money total)
{
    TPit28RateAmounts parts{};
    // Also keeps the division below from meeting a zero total.
    if (amount.IsZero() || total <= Money())
        return parts;
    int last = -1;
    for (int slot = 0; slot < Pit28SlotCount; ++slot)
        if (weights[slot] > Money())
            last = slot;
    Money given;
    for (int slot = 0; slot < Pit28SlotCount; ++slot) {
        if (weights[slot] <= Money())
            continue;
        if (slot == last) {
            parts[slot] = amount - given;
            break;
        }
        parts[slot] = PitRoundGrosz(amount * weights[slot] / total);
        given += parts[slot];
    }
    return parts;
}

// Revenue at a rate without a slot stays out of Total and of the tax; its rate is listed in
// Unsupported, which Validate turns into a blocking finding. Such an entry with a zero amount is
// ignored.
TPitReturn28Amounts TPitReturn28::Calculate(const TPitReturnData& data)
{
    const TPitAnnualSettlement& s = data.Settlement;
    TPitReturn28Amounts a;
    QStringList unsupported;
    for (const TLedgerRateAmount& entry : s.RevenueByRate) {
        const int slot = RateSlot(entry.Rate);
        if (slot >= 0) {
            a.Revenue[slot] += entry.Amount;
            a.Total += entry.Amount;
        } else if (!entry.Amount.IsZero()) {
            unsupported << RateText(entry.Rate);
        }
    }
    a.Unsupported = unsupported.join(QStringLiteral(", "));
    // Percentages for the form only; the deductions are spread by the revenue itself. Each is
    // rounded alone, so three equal revenues show 33,33 and add up to 99,99.
    if (a.Total > Money())
        for (int slot = 0; slot < Pit28SlotCount; ++slot)
            if (a.Revenue[slot] > Money())
                a.Shares[slot] = PitRoundGrosz(a.Revenue[slot] * 100 / a.Total);

    // Each deduction takes no more than the revenue the earlier ones left.
    Money rest = NotBelowZero(a.Total);
    // The order matters when revenue is short. With 1000 of revenue, 800 social, 300 health and
    // 100 loss, social takes 800, health the remaining 200 and loss nothing.
    a.SocialDeduction = std::min(s.Calculation.SocialDeduction, rest);
    rest -= a.SocialDeduction;
    a.HealthDeduction = std::min(s.Calculation.HealthDeduction, rest);
    rest -= a.HealthDeduction;
    a.LossDeduction = std::min(s.Calculation.LossDeduction, rest);
    rest -= a.LossDeduction;
    a.OtherDeduction = std::min(s.Calculation.OtherDeduction, rest);
    // The health deduction is left out because it is spread with other weights and has its own
    // positions on the form.
    a.Deductions = a.SocialDeduction + a.LossDeduction + a.OtherDeduction;
    a.RevenueAfterDeductions = a.Total - a.Deductions;

    a.DeductionByRate = SpreadByRate(a.Deductions, a.Revenue, a.Total);
    // The health deduction never reduces the 2 % revenue.
    TPit28RateAmounts healthWeights = a.Revenue;
    healthWeights[0] = Money();
    // The total has to shrink together with the weights, or the shares would be too small and the
    // last slot would take the excess.
    a.HealthByRate = SpreadByRate(a.HealthDeduction, healthWeights, a.Total - a.Revenue[0]);

    for (int slot = 0; slot < Pit28SlotCount; ++slot) {
        // The two deductions are spread over different totals, so together they can exceed a
        // slot's revenue. With 900 at 2 %, 100 at another rate, 500 social and 100 health, the
        // second slot loses 50 and 100, and the floor holds it at 0.
        a.AfterDeductions[slot] = NotBelowZero(a.Revenue[slot] - a.DeductionByRate[slot] - a.HealthByRate[slot]);
        a.AfterDeductionsTotal += a.AfterDeductions[slot];
        // The base is rounded before the rate is applied, for each slot: 1000,40 at 8,5 % is taxed
        // as 1000 and gives 85,00. The sum is rounded once more into Tax.
        a.Base[slot] = RoundToZloty(a.AfterDeductions[slot]);
        a.TaxByRate[slot] = PitRoundGrosz(a.Base[slot] * Pit28RateTable[slot] / 100);
        a.CalculatedTax += a.TaxByRate[slot];
    }
    a.Tax = RoundToZloty(a.CalculatedTax);

    // Fills AdvancesDue and AdvancesPaid through its arguments, so it has to run before the
    // balance.
    a.Periods = PitReturnPeriods(data, a.AdvancesDue, a.AdvancesPaid);
    const Money balance = a.Tax - a.AdvancesPaid;
    // At most one of the two is above zero: a tax of 1000 with 1200 paid gives 0 to pay and an
    // overpayment of 200.
    a.ToPay = NotBelowZero(balance);
    a.Overpayment = NotBelowZero(-balance);
    return a;
}

// Collects findings without stopping at the first, so the user sees them together. All block the
// file except the last, on the tax difference.
TPitReturnIssueArray TPitReturn28::Validate(const TPitReturnData& data,
                                            const TLedgerRateAmountArray& partnershipRevenue)
{
    const TPitAnnualSettlement& s = data.Settlement;
    const TPitReturn28Amounts a = Calculate(data);
    TPitReturnIssueArray issues;
    // This text goes through Format, so a literal percent sign is doubled; the messages that skip
    // Format use a single one.
    if (!a.Unsupported.isEmpty())
        issues << PitIssue(true, Format(QStringLiteral("Przychód ze stawką %s - poza zakresem pliku PIT-28 programu "
                                                       "(stawki: 2%%, 3%%, 5,5%%, 8,5%%, 10%%, 12%%, 12,5%%, 14%%, "
                                                       "15%%, 17%%)."),
                                        a.Unsupported));
    if (s.IsPartner) {
        if (!a.Revenue[0].IsZero())
            issues << PitIssue(true, QStringLiteral("Wspólnik spółki z przychodem ze stawką 2% (produkty rolne) - "
                                                    "załącznik PIT-28/B nie ma tej stawki; złóż zeznanie w "
                                                    "e-Urzędzie Skarbowym."));
        if (PitDigitsOnly(data.Partnership.Nip).size() != 10)
            issues << PitIssue(true, QStringLiteral("NIP spółki - wymagany w załączniku PIT-28/B (dane firmy)."));
        const Money share = data.Partnership.Share;
        // Both ends are refused: a partner with 100 % is reported just like one with 0.
        if (share <= Money() || share >= Money::FromInt(100))
            issues << PitIssue(true, QStringLiteral("Udział wspólnika w przychodach spółki - większy od 0 i "
                                                    "mniejszy od 100% (PIT-28/B)."));
        // Compares by the rate itself, not the slot. A rate missing from the partnership's revenue
        // counts as 0, so any positive part of the partner fails, and only the first such rate is
        // reported.
        for (const TLedgerRateAmount& own : s.RevenueByRate) {
            Money whole;
            for (const TLedgerRateAmount& entry : partnershipRevenue)
                if (entry.Rate == own.Rate)
                    whole += entry.Amount;
            if (whole < own.Amount) {
                issues << PitIssue(true, Format(QStringLiteral("Przychód spółki ze stawką %s (%s zł) mniejszy od "
                                                               "części wspólnika (%s zł)."),
                                                RateText(own.Rate), MessageAmount(whole), MessageAmount(own.Amount)));
                break;
            }
        }
    }
    // Rounding the base at each rate can move the tax slightly from the settlement's, so a
    // difference only warns.
    if (s.Tax() != a.Tax)
        issues << PitIssue(false, Format(QStringLiteral("Ryczałt w zeznaniu (%s zł) różni się od rozliczenia "
                                                        "rocznego (%s zł) - zaokrąglenia podstaw według stawek."),
                                         MessageAmount(a.Tax), MessageAmount(s.Tax())));
    return issues;
}

QString TPitReturn28::Build(const TPitReturnData& data, const TLedgerRateAmountArray& partnershipRevenue)
{
    const TPitAnnualSettlement& s = data.Settlement;
    const TPitReturnSchemas schemas = TPitReturnSchemas::ForYear(s.Year);
    const TPitReturn28Amounts a = Calculate(data);
    // Decided once and used for both the flag at position 259 and the attachment, so the two
    // agree.
    const bool pitO = TPitReturnBuilder::NeedsPitO(data);
    TPitXmlWriter w;
    // The main form is the default namespace, so its elements carry no prefix. The prefixes z28b
    // and zo28 must match those used by the attachment writers; they are declared even when no
    // attachment follows.
    w.Open(QStringLiteral("Deklaracja"),
           FormatInvariant(QStringLiteral(" xmlns=\"%s\" xmlns:etd=\"%s\" xmlns:z28b=\"%s\" xmlns:zo28=\"%s\""),
                           schemas.Pit28, PitCommonTypesNamespace(), schemas.Pit28B, schemas.PitO28));
    TPitReturnBuilder::WriteHeader(
        w, data, QStringLiteral("PIT-28"),
        FormatInvariant(QStringLiteral(" kodSystemowy=\"%s\" kodPodatku=\"PPE\" rodzajZobowiazania=\"Z\" "
                                       "wersjaSchemy=\"%s\""),
                        schemas.Pit28Code, schemas.Pit28Version),
        schemas.Pit28Variant, QStringLiteral("P_6"));
    w.Open(QStringLiteral("Podmiot1"), QStringLiteral(" rola=\"Podatnik\""));
    TPitReturnBuilder::WritePerson(w, data, QStringLiteral("P_10"));
    TPitReturnBuilder::WriteAddress(w, data.Address);
    w.Close();
    WritePit28Positions(w, data, a, pitO);
    w.Element(QStringLiteral("Pouczenia"), QStringLiteral("1"));
    // The wrapper is opened only when something goes inside, so no empty element is written.
    if (pitO || s.IsPartner) {
        w.Open(QStringLiteral("Zalaczniki"));
        if (pitO)
            TPitReturnBuilder::WritePitO(w, data, QStringLiteral("zo28"));
        if (s.IsPartner)
            WritePit28B(w, data, a, partnershipRevenue);
        w.Close();
    }
    w.Close();
    return w.Text();
}

} // namespace vendaro
