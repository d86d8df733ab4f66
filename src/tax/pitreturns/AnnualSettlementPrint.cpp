/*
 * Lays out a finished annual settlement as a printable document. BuildAnnualSettlementPrint
 * decides which sections appear and in what order; the helpers above it each fill one section, or
 * add several to the document when their number depends on the data. The figures come ready from
 * the settlement, and the helpers add up or subtract only a few of them for table rows. Optional
 * pairs, notes and whole sections are left out when they have nothing to show.
 */
#include "tax/pitreturns/AnnualSettlementPrint.h"

#include "base/Format.h"
#include "ledger/model/LedgerModel.h"
#include "masterdata/taxsettings/TaxSettings.h"

#include <QHash>

namespace vendaro {

namespace {

using TSettlement = TPitAnnualSettlement;

// Decides both the mention of PIT/O beside the return's name and the printing of its sections, so
// the two agree. A relief cut to zero still has an item and therefore still counts; a deduction
// from the PIT settings counts without any relief entry.
bool HasPitO(const TSettlement& s) { return !s.Calculation.OtherDeduction.IsZero() || !s.Reliefs.Items.isEmpty(); }

// `Joint` alone is not enough, because it is also set for the single parent's way of settling,
// where there is no spouse to print.
bool JointWithSpouse(const TSettlement& s) { return s.Joint && IsRealSpouse(s.Spouse.Kind); }

void AddPairIf(TPrintSection& section, const QString& caption, const QString& value)
{
    if (!value.isEmpty())
        section.AddPair(caption, value);
}

// Only zero is left out; a negative amount would still be printed.
void AddAmountIf(TPrintSection& section, const QString& caption, Money amount)
{
    if (!amount.IsZero())
        section.AddPair(caption, FormatAmountZl(amount));
}

// Identifies the taxpayer, the business and the return to be filed. For a partner the captions
// speak of the company and the share in the profit is added; otherwise the same company data are
// shown as the owner's firm.
TPrintSection TaxpayerSection(const TSettlement& s, const TOwner& owner, const TCompany& company)
{
    TPrintSection section = TPrintSection::Make(QString::fromUtf8("Podatnik i działalność"));
    section.AddPair(QStringLiteral("Podatnik"), owner.DisplayName());
    AddPairIf(section, QStringLiteral("PESEL"), owner.Pesel);
    AddPairIf(section, QStringLiteral("NIP podatnika"), owner.Nip);
    section.AddPair(s.IsPartner ? QString::fromUtf8("Spółka") : QStringLiteral("Firma"), company.Name);
    section.AddPair(s.IsPartner ? QString::fromUtf8("NIP spółki") : QStringLiteral("NIP firmy"), company.FormattedNip());
    if (s.IsPartner)
        section.AddPair(QString::fromUtf8("Udział w zysku"), s.ShareText);
    section.AddPair(QStringLiteral("Forma opodatkowania"), TaxFormCaption(s.TaxForm));
    // The text grows in steps: a form X with an attachment Y and reliefs reads "X z załącznikiem Y
    // i PIT/O". Without an attachment the middle part is dropped.
    QString returnText = s.ReturnForm();
    if (!s.BusinessAttachment().isEmpty())
        returnText += QString::fromUtf8(" z załącznikiem ") + s.BusinessAttachment();
    if (HasPitO(s))
        returnText += QStringLiteral(" i PIT/O");
    section.AddPair(QStringLiteral("Zeznanie"), returnText);
    // The marital line appears whenever a spouse record is present, also for a single parent; the
    // remark on the way of settling is added only for a joint one.
    if (s.HasSpouse) {
        QString status = PitSpouseKindText(s.Spouse.Kind);
        if (s.Joint)
            status += IsRealSpouse(s.Spouse.Kind)
                          ? QString::fromUtf8(" - wspólne rozliczenie")
                          : QString::fromUtf8(" - rozliczenie w sposób przewidziany dla osób samotnie wychowujących "
                                              "dzieci");
        section.AddPair(QStringLiteral("Stan rodzinny"), status);
    }
    return section;
}

// Meant for a real spouse settling jointly, which the caller checks. Income, contributions and
// advances are the values entered for the spouse, while the income deductions and the base come
// from the settlement's own calculation.
TPrintSection SpouseSection(const TSettlement& s)
{
    TPrintSection section = TPrintSection::Make(QString::fromUtf8("Małżonek - wspólne rozliczenie (art. 6 ust. 2)"));
    const TPitSpouse& spouse = s.Spouse;
    section.AddPair(QString::fromUtf8("Małżonek"), spouse.FullName());
    AddPairIf(section, QStringLiteral("PESEL"), spouse.Pesel);
    AddPairIf(section, QStringLiteral("NIP"), spouse.Nip);
    AddPairIf(section, QStringLiteral("Adres"), spouse.Address);
    section.AddPair(QString::fromUtf8("Dochód według skali"), FormatAmountZl(spouse.Income));
    section.AddPair(QString::fromUtf8("Składki społeczne"), FormatAmountZl(spouse.SocialDeduction));
    section.AddPair(QString::fromUtf8("Odliczenia od dochodu (PIT/O)"),
                    FormatAmountZl(s.Reliefs.SpouseIncomeDeductions));
    section.AddPair(QStringLiteral("Podstawa opodatkowania"), FormatAmountZl(s.SpouseBase));
    section.AddPair(QString::fromUtf8("Zaliczki należne"), FormatAmountZl(spouse.AdvancesDue));
    section.AddPair(QString::fromUtf8("Zaliczki wpłacone"), FormatAmountZl(spouse.AdvancesPaid));
    section.Notes = QString::fromUtf8("Dochód małżonka ze wszystkich źródeł według skali (np. z PIT-11) - wpisany "
                                      "ręcznie; małżonek nie może stosować podatku liniowego ani ryczałtu od "
                                      "działalności.");
    return section;
}

// Shared by the PIT/B and PIT-28/B sections, so a partner's company and share read the same in
// both.
void AddPartnerPairs(TPrintSection& section, const TSettlement& s, const TCompany& company)
{
    section.AddPair(QString::fromUtf8("Spółka (NIP)"), Format(QStringLiteral("%s (%s)"), company.Name,
                                                              company.FormattedNip()));
    section.AddPair(QString::fromUtf8("Udział"), s.ShareText);
}

// The scale and the linear form get one PIT/B section and leave early. Any other form goes on to
// the revenue tables of PIT-28, preceded by PIT-28/B for a partner.
void AddBusinessSections(TPrintDocument& document, const TSettlement& s, const TCompany& company)
{
    if (s.TaxForm == tfScale || s.TaxForm == tfLinear) {
        TPrintSection section = TPrintSection::Make(
            s.IsPartner ? QString::fromUtf8("PIT/B - dochód ze spółki (część wspólnika)")
                        : QString::fromUtf8("PIT/B - dochód z pozarolniczej działalności gospodarczej"));
        if (s.IsPartner)
            AddPartnerPairs(section, s, company);
        section.AddPair(QString::fromUtf8("Przychód"), FormatAmountZl(s.Revenue));
        section.AddPair(QString::fromUtf8("Koszty uzyskania przychodu"), FormatAmountZl(s.Costs));
        // Only a negative income counts as a loss; zero is printed as income. The note names the
        // five following years, so a loss of 2025 is shown as deductible in 2026-2030.
        if (s.Calculation.Income < Money()) {
            section.AddPair(QStringLiteral("Strata"), FormatAmountZl(s.Loss()));
            section.Notes = Format(QString::fromUtf8("Strata z działalności za %d r. - dopisz ją w ewidencji strat "
                                                     "(Właściciele - „Straty z lat ubiegłych”); odliczysz ją w "
                                                     "latach %d-%d."),
                                   s.Year, s.Year + 1, s.Year + 5);
        } else {
            section.AddPair(QString::fromUtf8("Dochód"), FormatAmountZl(s.Calculation.Income));
        }
        AddPrintSection(document, section);
        return;
    }
    if (s.IsPartner) {
        TPrintSection partner =
            TPrintSection::Make(QString::fromUtf8("PIT-28/B - przychód ze spółki (część wspólnika)"));
        AddPartnerPairs(partner, s, company);
        partner.AddPair(QString::fromUtf8("Przychód"), FormatAmountZl(s.Revenue));
        AddPrintSection(document, partner);
    }
    TPrintSection rates = TPrintSection::Make(QString::fromUtf8("PIT-28 - przychody według stawek ryczałtu"));
    rates.AddColumn(QStringLiteral("Stawka"), 20, paLeft);
    rates.AddColumn(QString::fromUtf8("Przychód"), 40, paRight);
    for (const TLedgerRateAmount& r : s.RevenueByRate)
        rates.AddRow({FormatRatePercent(r.Rate), FormatAmount(r.Amount)});
    // The total is the settlement's revenue and not a sum of the rows, so it is the same figure a
    // partner sees in the PIT-28/B section.
    rates.AddTotal({QStringLiteral("Razem"), FormatAmount(s.Revenue)});
    AddPrintSection(document, rates);
}

// Lists the taxpayer's sources outside the business, one row each. The note depends on the form:
// on the scale it explains the contributions and the summing, at other forms it says that this
// income belongs in a separate return.
TPrintSection OtherIncomeSection(const TSettlement& s)
{
    TPrintSection section = TPrintSection::Make(QString::fromUtf8("Inne źródła przychodów podatnika (PIT-36 część E)"));
    section.AddColumn(QString::fromUtf8("Źródło"), 34, paLeft);
    section.AddColumn(QStringLiteral("Płatnik / opis"), 22, paLeft);
    // The captions are plain UTF-8 literals holding Polish letters, hence the conversion in the
    // loop.
    for (const char* caption : {"Przychód", "Koszty", "Dochód", "Zaliczka"})
        section.AddColumn(QString::fromUtf8(caption), 11, paRight);
    Money revenue, costs;
    for (const TPitIncomeLine& line : s.OtherIncome.Incomes) {
        section.AddRow({PitIncomeSourceText(line.Source), line.Payer, FormatAmount(line.Revenue),
                        FormatAmount(line.Costs), FormatAmount(line.Income()), FormatAmount(line.Advance)});
        revenue += line.Revenue;
        costs += line.Costs;
    }
    // Revenue and costs are summed here, but the income total is asked of the settlement, because
    // it need not equal their difference. With sources of 10 000 less 4 000 and 1 000 less 3 000,
    // the difference of the totals is 4 000, while the rule in the note below gives 6 000.
    section.AddTotal({QStringLiteral("Razem"), QString(), FormatAmount(revenue), FormatAmount(costs),
                      FormatAmount(s.OtherIncome.TotalIncome()), FormatAmount(s.OtherIncome.TotalAdvance())});
    if (s.TaxForm != tfScale)
        section.Notes = Format(QString::fromUtf8("Przy formie „%s” te przychody wykazuje się w osobnym zeznaniu PIT-37 "
                                                 "albo PIT-36 - poza tym rozliczeniem."),
                               TaxFormCaption(s.TaxForm));
    else
        section.Notes = Format(QString::fromUtf8("Składki społeczne pobrane przez płatników: %s (w odliczonych "
                                                 "składkach). Dochód - suma dochodów źródeł (strata ze źródła nie "
                                                 "zmniejsza innych)."),
                               FormatAmountZl(s.OtherIncome.SocialDeduction));
    return section;
}

// In both joint cases the tax is twice the tax on half the base; the caption tells whether that
// base is shared by two spouses or belongs to a single parent.
QString TaxBeforeReliefsCaption(const TSettlement& s)
{
    if (!s.Joint)
        return QString::fromUtf8("Podatek przed odliczeniami");
    return IsRealSpouse(s.Spouse.Kind)
               ? QString::fromUtf8("Podatek małżonków (2 × podatek od połowy łącznej podstawy)")
               : QString::fromUtf8("Podatek samotnego rodzica (2 × podatek od połowy podstawy)");
}

// Follows the calculation downwards: deductions, base, tax before and after reliefs, advances, and
// finally the balance with its deadline. The order of the pairs is the order in which a reader can
// check the sum.
TPrintSection TaxSection(const TSettlement& s)
{
    TPrintSection section = TPrintSection::Make(Format(QStringLiteral("%s - odliczenia i podatek"), s.ReturnForm()));
    const TPitAdvanceResult& c = s.Calculation;
    const bool lumpSum = s.TaxForm == tfLumpSum;
    section.AddPair(lumpSum ? QString::fromUtf8("Składki społeczne (od przychodu)")
                            : QString::fromUtf8("Składki społeczne (od dochodu)"),
                    FormatAmountZl(c.SocialDeduction));
    // The linear form and the lump sum each have a health contribution line with their own
    // caption; the scale gets none.
    if (s.TaxForm == tfLinear)
        section.AddPair(QString::fromUtf8("Składka zdrowotna (do limitu rocznego)"), FormatAmountZl(c.HealthDeduction));
    else if (lumpSum)
        section.AddPair(QString::fromUtf8("50% zapłaconej składki zdrowotnej"), FormatAmountZl(c.HealthDeduction));
    section.AddPair(QStringLiteral("Strata z lat ubiegłych"), FormatAmountZl(c.LossDeduction));
    if (!c.OtherDeduction.IsZero())
        section.AddPair(QStringLiteral("Odliczenia od ") + (lumpSum ? QString::fromUtf8("przychodu")
                                                                     : QString::fromUtf8("dochodu")) +
                            QStringLiteral(" (PIT/O)"),
                        FormatAmountZl(c.OtherDeduction));
    section.AddPair(QStringLiteral("Podstawa opodatkowania"), FormatAmountZl(c.Base));
    // The tax before reliefs is shown when it differs from the final tax. A joint settlement shows
    // it even when equal, because its caption explains how the tax was reckoned from half the
    // base.
    if (s.ReliefsApplied && (s.Joint || s.Tax() != s.TaxBeforeReliefs)) {
        section.AddPair(TaxBeforeReliefsCaption(s), FormatAmountZl(s.TaxBeforeReliefs));
        AddAmountIf(section, QStringLiteral("Odliczenia od podatku (PIT/O)"), s.OtherTaxDeduction);
        AddAmountIf(section, QString::fromUtf8("Ulga na dzieci odliczona od podatku"), s.ChildRelief);
    }
    section.AddPair(QString::fromUtf8("Podatek należny"), FormatAmountZl(s.Tax()));
    section.AddPair(QString::fromUtf8("Zaliczki należne"), FormatAmountZl(s.AdvancesDue));
    section.AddPair(QString::fromUtf8("Zaliczki wpłacone"), FormatAmountZl(s.AdvancesPaid));
    AddAmountIf(section, QString::fromUtf8("Zaliczki pobrane przez płatników (inne źródła)"), s.OtherAdvances);
    AddAmountIf(section, QString::fromUtf8("Zaliczki wpłacone przez małżonka"), s.SpouseAdvances);
    AddAmountIf(section, QString::fromUtf8("Zwrot niewykorzystanej ulgi na dzieci"), s.ChildRefund);
    // The sign picks the caption and the amount is printed without it: a balance of -200,00 reads
    // "Nadpłata 200,00 zł". A balance of zero is shown as "Do zapłaty".
    const Money balance = s.Balance();
    if (balance < Money())
        section.AddPair(QString::fromUtf8("Nadpłata"), FormatAmountZl(-balance));
    else
        section.AddPair(QString::fromUtf8("Do zapłaty"), FormatAmountZl(balance));
    section.AddPair(QString::fromUtf8("Termin złożenia i zapłaty"), FormatDateDots(s.Deadline()));
    // Warns that the advances due may be incomplete, for example when only 10 of 12 periods were
    // calculated. The document is still printed.
    if (s.PeriodsCalculated < s.PeriodsExpected)
        section.Notes = Format(QString::fromUtf8("Zaliczki obliczono za %d z %d okresów - przelicz zaliczki roku przed "
                                                 "złożeniem zeznania."),
                               s.PeriodsCalculated, s.PeriodsExpected);
    return section;
}

// Shows for each relief what was entered beside what was deducted, with the note that explains a
// difference. The items are those recorded by ApplyPitReliefs, in its order.
TPrintSection ReliefsSection(const TSettlement& s)
{
    TPrintSection section = TPrintSection::Make(QStringLiteral("PIT/O - ulgi i odliczenia"));
    section.AddColumn(QStringLiteral("Osoba"), 14, paLeft);
    section.AddColumn(QStringLiteral("Rodzaj"), 44, paLeft);
    section.AddColumn(QStringLiteral("Wpisano"), 18, paRight);
    section.AddColumn(QStringLiteral("Odliczono"), 18, paRight);
    section.AddColumn(QStringLiteral("Uwagi"), 40, paLeft);
    for (const TPitReliefLine& line : s.Reliefs.Items)
        section.AddRow({PitReliefPersonText(line.Person), PitReliefKindText(line.Kind), FormatAmount(line.Claimed),
                        FormatAmount(line.Applied), line.Note});
    // The calculation's deduction holds the taxpayer's income reliefs together with the amount
    // from the PIT settings, so the difference is the latter. With 5 000 in all and 3 000 of
    // reliefs, a row of 2 000 is added; without it the table would not account for the whole
    // deduction.
    const Money other = s.Calculation.OtherDeduction - s.Reliefs.IncomeDeductions;
    if (other > Money()) {
        QString kind = QStringLiteral("Inne odliczenia (ustawienia PIT)");
        if (!s.OtherDeductionsDescription.isEmpty())
            kind += QStringLiteral(": ") + s.OtherDeductionsDescription;
        section.AddRow({QStringLiteral("Podatnik"), kind, FormatAmount(other), FormatAmount(other), QString()});
    }
    section.Notes = QString::fromUtf8("Ulgi od podatku (ulga na dzieci, inne) - kwota przysługująca; odliczona "
                                      "najwyżej do podatku, reszta ulgi na dzieci wraca jako zwrot do wysokości "
                                      "zapłaconych składek.");
    return section;
}

// Adds up to two tables, each only when it has content, which is why it takes the document instead
// of returning a section.
void AddChildAndDonationSections(TPrintDocument& document, const TSettlement& s)
{
    if (!s.Reliefs.Children.isEmpty()) {
        TPrintSection children = TPrintSection::Make(QStringLiteral("PIT/O - ulga na dzieci"));
        children.AddColumn(QStringLiteral("Dziecko"), 40, paLeft);
        children.AddColumn(QStringLiteral("PESEL / data ur."), 20, paLeft);
        children.AddColumn(QString::fromUtf8("Miesiące"), 10, paRight);
        children.AddColumn(QStringLiteral("Podatnik"), 18, paRight);
        children.AddColumn(QString::fromUtf8("Małżonek"), 18, paRight);
        // The child line holds the amounts and the relief entry holds the personal data, so the
        // two are matched by the entry's id. A line with no matching entry prints no row. The
        // birth date stands in when the PESEL is empty.
        for (const TPitChildLine& line : s.Reliefs.Children)
            for (const TPitRelief& r : s.ReliefEntries)
                if (r.Id == line.ReliefId)
                    children.AddRow({r.ChildName() + (r.ChildDisabled ? QString::fromUtf8(" (niepełnosprawne)")
                                                                      : QString()),
                                     r.ChildPesel.isEmpty() ? FormatDateDots(r.ChildBirthDate) : r.ChildPesel,
                                     QString::number(line.Months), FormatAmount(line.TaxpayerAmount),
                                     FormatAmount(line.SpouseAmount)});
        AddPrintSection(document, children);
    }
    TPrintSection donations = TPrintSection::Make(QStringLiteral("PIT/O - obdarowani"));
    donations.AddColumn(QStringLiteral("Osoba"), 14, paLeft);
    donations.AddColumn(QStringLiteral("Obdarowany"), 50, paLeft);
    donations.AddColumn(QStringLiteral("Kraj / NIP"), 20, paLeft);
    donations.AddColumn(QStringLiteral("Kwota"), 18, paRight);
    // Goes through the entries and not the applied lines, since the recipient is kept only in the
    // entry. The amount is therefore the one entered, even where the 6% pool reduced the
    // deduction.
    for (const TPitRelief& r : s.ReliefEntries)
        if (IsPitDonation(r.Kind))
            donations.AddRow({PitReliefPersonText(r.Person), r.RecipientName,
                              (r.RecipientCountry + u' ' + r.RecipientNip).trimmed(), FormatAmount(r.Amount)});
    // The section is filled first and added only if a donation was found, so no empty table is
    // printed.
    if (!donations.Rows.isEmpty())
        AddPrintSection(document, donations);
}

// Prints the settlement's explanation lines numbered from 1, giving the reader the steps behind
// the figures above.
TPrintSection ComputationSection(const TSettlement& s)
{
    TPrintSection section = TPrintSection::Make(QStringLiteral("Obliczenie"));
    const QStringList lines = s.Lines();
    for (int i = 0; i < lines.size(); ++i)
        section.AddPair(QString::number(i + 1) + u'.', lines[i]);
    return section;
}

} // namespace

// Stands outside the unnamed namespace and is called by the helpers above, so it depends on the
// declaration in the header.
QString FormatAmountZl(Money amount) { return FormatAmount(amount) + QString::fromUtf8(" zł"); }

// Takes a settlement that is already calculated and changes nothing in it. The sections run from
// the persons and the business through other income and tax to the reliefs, with the explanation
// at the end.
TPrintDocument BuildAnnualSettlementPrint(const TPitAnnualSettlement& s, const TOwner& owner, const TCompany& company)
{
    TPrintDocument document = TPrintDocument::Make(
        QString::fromUtf8("Roczne rozliczenie podatku dochodowego z działalności"),
        Format(QStringLiteral("%s - %s, %d r."), owner.DisplayName(), company.ShortName, s.Year));
    AddPrintSection(document, TaxpayerSection(s, owner, company));
    if (JointWithSpouse(s))
        AddPrintSection(document, SpouseSection(s));
    AddBusinessSections(document, s, company);
    // Both tests are needed: the flag says that other income belongs to the settlement, HasData
    // that there is something to list.
    if (s.HasOtherIncome && s.OtherIncome.HasData())
        AddPrintSection(document, OtherIncomeSection(s));
    AddPrintSection(document, TaxSection(s));
    if (HasPitO(s)) {
        AddPrintSection(document, ReliefsSection(s));
        AddChildAndDonationSections(document, s);
    }
    AddPrintSection(document, ComputationSection(s));
    return document;
}

} // namespace vendaro
