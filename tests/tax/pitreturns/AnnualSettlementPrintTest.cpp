// The printout of an annual PIT settlement, section by section: which
// sections appear for which settlement, their pairs, tables, totals and notes.
#include "ledger/LedgerTestSupport.h"
#include "tax/pitreturns/AnnualSettlementPrint.h"

#include <gtest/gtest.h>

namespace vendaro::test {

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

// The PESEL and the NIP are both filled, because the first section prints a pair for each.
TOwner Owner()
{
    TOwner o;
    o.FirstName = S("Anna");
    o.LastName = S("Nowak");
    o.Pesel = S("44051401359");
    o.Nip = S("5260250995");
    return o;
}

TCompany Company()
{
    // Cleared to a business first, and then only the printed fields are set. The short name goes
    // into the subtitle and the full name into the "Firma" pair, so the two differ.
    TCompany c;
    c.Clear(ckBusiness);
    c.ShortName = S("Nowak");
    c.Name = S("Nowak i Wspólnicy s.c.");
    c.Nip = S("1234563218");
    return c;
}

// A linear taxpayer with income, no reliefs and a balance to pay.
TPitAnnualSettlement Linear()
{
    // The figures are typed in and nothing here recalculates them, but they agree: 120,000 -
    // 40,000 = 80,000; less 10,000 and 3,000 it is 67,000; 19% of that is 12,730. After advances
    // of 12,000 there is 730 to pay. A test that changes one figure has to change the related ones
    // itself.
    TPitAnnualSettlement s;
    s.Year = 2025;
    s.TaxForm = tfLinear;
    s.Revenue = M("120000");
    s.Costs = M("40000");
    s.Calculation.Income = M("80000");
    s.Calculation.SocialDeduction = M("10000");
    s.Calculation.HealthDeduction = M("3000");
    s.Calculation.Base = M("67000");
    s.Calculation.Tax = M("12730");
    s.Calculation.Lines = QStringList{S("Przychód 120 000,00 zł"), S("Podatek 12 730,00 zł"), S("Zaliczka")};
    s.AdvancesDue = M("12000");
    s.AdvancesPaid = M("12000");
    s.PeriodsCalculated = 12;
    s.PeriodsExpected = 12;
    return s;
}

// The titles in document order, which lets one comparison check both which sections exist and
// where they stand.
QStringList Titles(const TPrintDocument& d)
{
    QStringList titles;
    for (const TPrintSection& section : d.Sections)
        titles << section.Title;
    return titles;
}

// Returns the first section with that title, or null. The pointer leads into the document passed
// in, so the document has to outlive it; with a temporary, only the comparison with null within
// the same expression is possible.
const TPrintSection* Find(const TPrintDocument& d, const QString& title)
{
    for (const TPrintSection& section : d.Sections)
        if (section.Title == title)
            return &section;
    return nullptr;
}

// "caption=value" of every pair, in order.
QStringList Pairs(const TPrintSection& section)
{
    QStringList pairs;
    for (const TPrintPair& p : section.Pairs)
        pairs << p.Caption + u'=' + p.Value;
    return pairs;
}

// An empty cell leaves two bars side by side, or one at the end of the row, so a missing reason or
// name is visible in the expected text: "Razem||12 000,00".
QStringList Rows(const QList<TPrintRow>& rows)
{
    QStringList result;
    for (const TPrintRow& r : rows)
        result << r.Cells.join(u'|');
    return result;
}

// One text of a list, so that a failure shows it.
std::string J(const QStringList& items) { return items.join(u'\n').toStdString(); }

// Owner and company are the same in all the tests; what a document shows differently comes from
// the settlement alone.
TPrintDocument Print(const TPitAnnualSettlement& s) { return BuildAnnualSettlementPrint(s, Owner(), Company()); }

} // namespace

TEST(AnnualSettlementPrintTest, ALinearTaxpayerWithIncome)
{
    const TPrintDocument d = Print(Linear());
    EXPECT_EQ(d.Title, S("Roczne rozliczenie podatku dochodowego z działalności"));
    EXPECT_EQ(d.Subtitle, S("Nowak Anna - Nowak, 2025 r."));
    EXPECT_FALSE(d.Landscape);
    EXPECT_EQ(d.Validate(), QString());
    // Compares the full list of titles, so an unwanted reliefs or spouse section would fail here
    // too.
    EXPECT_EQ(J(Titles(d)), J(QStringList{S("Podatnik i działalność"),
                                      S("PIT/B - dochód z pozarolniczej działalności gospodarczej"),
                                      S("PIT-36L - odliczenia i podatek"), S("Obliczenie")}));
    EXPECT_EQ(J(Pairs(d.Sections[0])),
              J(QStringList{S("Podatnik=Nowak Anna"), S("PESEL=44051401359"), S("NIP podatnika=5260250995"),
                           S("Firma=Nowak i Wspólnicy s.c."), S("NIP firmy=") + Company().FormattedNip(),
                           S("Forma opodatkowania=Podatek liniowy 19%"), S("Zeznanie=PIT-36L z załącznikiem PIT/B")}));
    EXPECT_EQ(J(Pairs(d.Sections[1])), J(QStringList{S("Przychód=120 000,00 zł"), S("Koszty uzyskania przychodu=40 000,00 zł"),
                                                 S("Dochód=80 000,00 zł")}));
    // The balance is 12,730 - 12,000 = 730. A loss from earlier years is printed even when it is
    // zero, while the captions of other advances appear only when there is an amount.
    EXPECT_EQ(J(Pairs(d.Sections[2])),
              J(QStringList{S("Składki społeczne (od dochodu)=10 000,00 zł"),
                           S("Składka zdrowotna (do limitu rocznego)=3 000,00 zł"), S("Strata z lat ubiegłych=0,00 zł"),
                           S("Podstawa opodatkowania=67 000,00 zł"), S("Podatek należny=12 730,00 zł"),
                           S("Zaliczki należne=12 000,00 zł"), S("Zaliczki wpłacone=12 000,00 zł"),
                           S("Do zapłaty=730,00 zł"), S("Termin złożenia i zapłaty=2026.04.30")}));
    EXPECT_TRUE(d.Sections[2].Notes.isEmpty());
    // The computation's lines numbered in order.
    const QStringList lines = Linear().Lines();
    const TPrintSection& last = d.Sections.last();
    // The sizes must agree before the loop indexes the pairs. The captions count from 1: index 0
    // is printed as "1.".
    ASSERT_EQ(last.Pairs.size(), lines.size());
    for (int i = 0; i < lines.size(); ++i) {
        EXPECT_EQ(last.Pairs[i].Caption, QString::number(i + 1) + u'.');
        EXPECT_EQ(last.Pairs[i].Value, lines[i]);
    }
}

TEST(AnnualSettlementPrintTest, ConditionalSectionsAndPairs)
{
    struct TCase {
        const char* Name;
        // Applied to a fresh Linear(), so a row states only its difference and the rows do not
        // influence one another.
        std::function<void(TPitAnnualSettlement&)> Change;
        QString Section;
        QStringList Present;  // "caption=value" pairs the section must have
        QStringList Absent;   // captions it must not have
        QString Notes;        // a text the section's note contains; empty: no check
    };
    // The overpayment is 13,000.40 - 12,730 = 270.40. The advances of payers and spouse reduce the
    // balance further: 12,730 - 12,000 - 500 - 200 = 30. The same balance is captioned "Nadpłata"
    // or "Do zapłaty" according to its sign, so one caption must be present and the other absent.
    const std::vector<TCase> cases{
        {"a business loss",
         [](TPitAnnualSettlement& s) {
             // Income and costs change together, since the printout takes both as given: 120,000 -
             // 135,000.50 = -15,000.50. The loss is printed without the minus sign, under its own
             // caption.
             s.Calculation.Income = M("-15000.50");
             s.Costs = M("135000.50");
         },
         S("PIT/B - dochód z pozarolniczej działalności gospodarczej"), {S("Strata=15 000,50 zł")}, {S("Dochód")},
         S("Strata z działalności za 2025 r. - dopisz ją w ewidencji strat (Właściciele - „Straty z lat ubiegłych”); "
           "odliczysz ją w latach 2026-2030.")},
        {"an overpayment", [](TPitAnnualSettlement& s) { s.AdvancesPaid = M("13000.40"); },
         S("PIT-36L - odliczenia i podatek"), {S("Nadpłata=270,40 zł")}, {S("Do zapłaty")}, QString()},
        {"periods missing", [](TPitAnnualSettlement& s) { s.PeriodsCalculated = 9; },
         S("PIT-36L - odliczenia i podatek"), {}, {},
         S("Zaliczki obliczono za 9 z 12 okresów - przelicz zaliczki roku przed złożeniem zeznania.")},
        {"a partner",
         [](TPitAnnualSettlement& s) {
             // A partner's income comes from the company, so the PIT/B section has another title
             // and shows the company with its NIP and the share.
             s.IsPartner = true;
             s.ShareText = S("50%");
         },
         S("PIT/B - dochód ze spółki (część wspólnika)"),
         {S("Spółka (NIP)=Nowak i Wspólnicy s.c. (") + Company().FormattedNip() + u')', S("Udział=50%")}, {},
         QString()},
        {"payers' and spouse's advances",
         [](TPitAnnualSettlement& s) {
             s.OtherAdvances = M("500");
             s.SpouseAdvances = M("200");
         },
         S("PIT-36L - odliczenia i podatek"),
         {S("Zaliczki pobrane przez płatników (inne źródła)=500,00 zł"), S("Zaliczki wpłacone przez małżonka=200,00 zł"),
          S("Do zapłaty=30,00 zł")},
         {S("Zwrot niewykorzystanej ulgi na dzieci")}, QString()},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TPitAnnualSettlement s = Linear();
        c.Change(s);
        const TPrintDocument d = Print(s);
        const TPrintSection* section = Find(d, c.Section);
        ASSERT_NE(section, nullptr) << Titles(d).join(u';').toStdString();
        // The pairs are joined into one text and searched as text. A caption listed as absent is
        // looked for with its equals sign, so the same word inside a value does not count.
        const QString pairs = Pairs(*section).join(u'\n');
        for (const QString& p : c.Present)
            EXPECT_TRUE(pairs.contains(p)) << p.toStdString() << "\n" << pairs.toStdString();
        for (const QString& caption : c.Absent)
            EXPECT_FALSE(pairs.contains(caption + u'=')) << caption.toStdString();
        // An empty text skips the check; otherwise the note has to be equal to it as a whole.
        if (!c.Notes.isEmpty())
            EXPECT_EQ(section->Notes, c.Notes);
    }
}

TEST(AnnualSettlementPrintTest, ALumpSumSettlementPrintsItsRates)
{
    TPitAnnualSettlement s = Linear();
    // The settlement keeps the linear figures, and only the form with its own fields changes. The
    // social contributions are the same 10,000 but are now captioned as deducted from revenue, and
    // there is no costs section.
    s.TaxForm = tfLumpSum;
    s.Revenue = M("150000");
    // The rates add up to the revenue, 100,000 + 50,000 = 150,000, which is the total row. The
    // rate column drops needless decimals: "8,5%" and "12%".
    s.RevenueByRate = {{M("8.5"), M("100000")}, {M("12"), M("50000")}};
    s.Calculation.HealthDeduction = M("2500");
    TPrintDocument d = Print(s);
    EXPECT_EQ(J(Titles(d)), J(QStringList{S("Podatnik i działalność"), S("PIT-28 - przychody według stawek ryczałtu"),
                                      S("PIT-28 - odliczenia i podatek"), S("Obliczenie")}));
    EXPECT_TRUE(Pairs(d.Sections[0]).contains(S("Zeznanie=PIT-28")));
    const TPrintSection& rates = d.Sections[1];
    ASSERT_EQ(rates.Columns.size(), 2);
    EXPECT_EQ(rates.Columns[0].Caption, S("Stawka"));
    EXPECT_EQ(rates.Columns[0].Width, 20);
    EXPECT_EQ(rates.Columns[1].Align, paRight);
    EXPECT_EQ(J(Rows(rates.Rows)), J({S("8,5%|100 000,00"), S("12%|50 000,00")}));
    EXPECT_EQ(J(Rows(rates.Totals)), J({S("Razem|150 000,00")}));
    const QStringList tax = Pairs(d.Sections[2]);
    EXPECT_TRUE(tax.contains(S("Składki społeczne (od przychodu)=10 000,00 zł")));
    EXPECT_TRUE(tax.contains(S("50% zapłaconej składki zdrowotnej=2 500,00 zł")));

    // A partner under the lump sum gets the PIT-28/B section first.
    s.IsPartner = true;
    s.ShareText = S("1/3");
    // The same settlement printed again as a partner's: the new section pushes the table of rates
    // further down, so section 1 is now another one than above.
    d = Print(s);
    EXPECT_EQ(Titles(d)[1], S("PIT-28/B - przychód ze spółki (część wspólnika)"));
    EXPECT_EQ(Pairs(d.Sections[1]).last(), S("Przychód=150 000,00 zł"));
    EXPECT_TRUE(Pairs(d.Sections[0]).contains(S("Zeznanie=PIT-28 z załącznikiem PIT-28/B")));
    EXPECT_TRUE(Pairs(d.Sections[0]).contains(S("Spółka=Nowak i Wspólnicy s.c.")));
    EXPECT_TRUE(Pairs(d.Sections[0]).contains(S("Udział w zysku=1/3")));
}

TEST(AnnualSettlementPrintTest, JointSettlementsAndReliefs)
{
    TPitAnnualSettlement s = Linear();
    s.TaxForm = tfScale;
    s.HasSpouse = true;
    // Married, with a spouse and settled jointly: these together bring the spouse's section.
    // HasSpouse alone would not say how the couple settles.
    s.Joint = true;
    s.Spouse.Kind = pskMarried;
    s.Spouse.FirstName = S("Jan");
    s.Spouse.LastName = S("Nowak");
    s.Spouse.Income = M("40000");
    s.Spouse.AdvancesDue = M("1000");
    s.SpouseBase = M("36000");
    // With the reliefs applied, the tax printed as due is TaxDue and not Calculation.Tax: 9,000
    // before the reliefs, less 1,500 for children, gives 7,500. The 12,730 left over from Linear()
    // no longer appears as the tax due.
    s.ReliefsApplied = true;
    s.TaxBeforeReliefs = M("9000");
    s.TaxDue = M("7500");
    s.ChildRelief = M("1500");
    // The total deduction is 700, of which the reliefs explain 500. The remaining 200 get a row of
    // their own in the reliefs table, named by OtherDeductionsDescription.
    s.Calculation.OtherDeduction = M("700");
    s.Reliefs.IncomeDeductions = M("500");
    // The items feed the general table of reliefs. The names of children and of donation
    // recipients are not in them; they come from ReliefEntries below.
    s.Reliefs.Items = {{prpTaxpayer, prkChild, M("1500"), M("1500"), QString()},
                       {prpSpouse, prkDonationPublic, M("500"), M("500"), S("do 6% dochodu")}};
    TPitRelief child;
    // The id links the entry to its computed child line: the name, the birth date and the
    // disability come from the entry, the months and the amounts from the line.
    child.Id = 41;
    child.Kind = prkChild;
    child.ChildFirstName = S("Ola");
    child.ChildLastName = S("Nowak");
    child.ChildBirthDate = QDate(2019, 5, 2);
    child.ChildDisabled = true;
    TPitRelief gift;
    gift.Kind = prkDonationPublic;
    gift.Person = prpSpouse;
    gift.RecipientName = S("Fundacja Pomocy");
    gift.RecipientCountry = S("PL");
    gift.RecipientNip = S("0000123456");
    gift.Amount = M("500");
    s.ReliefEntries = {child, gift};
    // The child table prints these amounts as they are; they need not add up to the 1,500 set
    // above, since nothing is recomputed for the printout.
    s.Reliefs.Children = {{41, 1, 12, M("1112.04"), M("0")}};
    s.OtherDeductionsDescription = S("IKZE");

    TPrintDocument d = Print(s);
    EXPECT_EQ(J(Titles(d)), J(QStringList{S("Podatnik i działalność"), S("Małżonek - wspólne rozliczenie (art. 6 ust. 2)"),
                                      S("PIT/B - dochód z pozarolniczej działalności gospodarczej"),
                                      S("PIT-36 - odliczenia i podatek"), S("PIT/O - ulgi i odliczenia"),
                                      S("PIT/O - ulga na dzieci"), S("PIT/O - obdarowani"), S("Obliczenie")}));
    const QStringList first = Pairs(d.Sections[0]);
    EXPECT_TRUE(first.contains(S("Zeznanie=PIT-36 z załącznikiem PIT/B i PIT/O")));
    EXPECT_TRUE(first.contains(S("Stan rodzinny=") + PitSpouseKindText(pskMarried) + S(" - wspólne rozliczenie")));
    EXPECT_TRUE(Pairs(d.Sections[1]).contains(S("Podstawa opodatkowania=36 000,00 zł")));
    const QStringList tax = Pairs(d.Sections[3]);
    EXPECT_TRUE(tax.contains(S("Odliczenia od dochodu (PIT/O)=700,00 zł")));
    EXPECT_TRUE(tax.contains(S("Podatek małżonków (2 × podatek od połowy łącznej podstawy)=9 000,00 zł")));
    EXPECT_TRUE(tax.contains(S("Ulga na dzieci odliczona od podatku=1 500,00 zł")));
    // No relief here is deducted from the tax except the one for children, so the pair for such
    // deductions must be left out and not printed as zero.
    EXPECT_FALSE(tax.join(u'\n').contains(S("Odliczenia od podatku (PIT/O)")));
    EXPECT_TRUE(tax.contains(S("Podatek należny=7 500,00 zł")));
    EXPECT_EQ(J(Rows(d.Sections[4].Rows)),
              J({PitReliefPersonText(prpTaxpayer) + u'|' + PitReliefKindText(prkChild) + S("|1 500,00|1 500,00|"),
                           PitReliefPersonText(prpSpouse) + u'|' + PitReliefKindText(prkDonationPublic) +
                               S("|500,00|500,00|do 6% dochodu"),
                           S("Podatnik|Inne odliczenia (ustawienia PIT): IKZE|200,00|200,00|")}));
    // The disability is added to the name in brackets, and the spouse's part is printed even when
    // it is zero.
    EXPECT_EQ(J(Rows(d.Sections[5].Rows)), J({S("Ola Nowak (niepełnosprawne)|2019.05.02|12|1 112,04|0,00")}));
    EXPECT_EQ(J(Rows(d.Sections[6].Rows)), J({PitReliefPersonText(prpSpouse) + S("|Fundacja Pomocy|PL 0000123456|500,00")}));

    // The single parent: no spouse section, the caption of the parent's tax.
    s.Spouse.Kind = pskSingleParent;
    d = Print(s);
    EXPECT_EQ(Find(d, S("Małżonek - wspólne rozliczenie (art. 6 ust. 2)")), nullptr);
    EXPECT_TRUE(Pairs(d.Sections[0]).contains(S("Stan rodzinny=") + PitSpouseKindText(pskSingleParent) +
                                              S(" - rozliczenie w sposób przewidziany dla osób samotnie wychowujących "
                                                "dzieci")));
    // The tax is still twice the tax on half of the base, but it concerns one person, hence
    // another caption for the same 9,000.
    EXPECT_TRUE(Pairs(*Find(d, S("PIT-36 - odliczenia i podatek")))
                    .contains(S("Podatek samotnego rodzica (2 × podatek od połowy podstawy)=9 000,00 zł")));
}

TEST(AnnualSettlementPrintTest, NoReliefsNoPitO)
{
    TPitAnnualSettlement s = Linear();
    // The scale is the form that may have the PIT/O sections. Without reliefs they must be
    // missing, and the name of the return must not mention the attachment either.
    s.TaxForm = tfScale;
    const TPrintDocument d = Print(s);
    for (const QString& title : Titles(d))
        EXPECT_FALSE(title.startsWith(S("PIT/O"))) << title.toStdString();
    EXPECT_TRUE(Pairs(d.Sections[0]).contains(S("Zeznanie=PIT-36 z załącznikiem PIT/B")));
    EXPECT_FALSE(Pairs(d.Sections[0]).join(u'\n').contains(S("Stan rodzinny")));
}

TEST(AnnualSettlementPrintTest, OtherIncomesAndTheirNote)
{
    TPitAnnualSettlement s = Linear();
    s.HasOtherIncome = true;
    s.OtherIncome.Year = 2025;
    s.OtherIncome.SocialDeduction = M("1370.40");
    // The second source has costs above its revenue, 2,000 against 2,500. Its income is printed as
    // 0.00 and not as -500.
    s.OtherIncome.Incomes = {{pisEmployment, S("Huta S.A."), M("10000"), M("3000"), M("700")},
                             {pisCopyright, S("Wydawnictwo"), M("2000"), M("2500"), M("0")}};
    const QString title = S("Inne źródła przychodów podatnika (PIT-36 część E)");
    TPrintDocument d = Print(s);
    const TPrintSection* other = Find(d, title);
    ASSERT_NE(other, nullptr);
    ASSERT_EQ(other->Columns.size(), 6);
    EXPECT_EQ(other->Columns[0].Width, 34);
    EXPECT_EQ(other->Columns[5].Align, paRight);
    EXPECT_EQ(J(Rows(other->Rows)),
              J({PitIncomeSourceText(pisEmployment) + S("|Huta S.A.|10 000,00|3 000,00|7 000,00|700,00"),
                           PitIncomeSourceText(pisCopyright) + S("|Wydawnictwo|2 000,00|2 500,00|0,00|0,00")}));
    // The income total is the sum of the rows, 7,000 + 0. It is not the difference of the other
    // two totals, 12,000 - 5,500 = 6,500, because a loss from one source does not reduce another.
    EXPECT_EQ(J(Rows(other->Totals)), J({S("Razem||12 000,00|5 500,00|7 000,00|700,00")}));
    // The linear form cannot take these incomes in, so the note sends them to a separate return.
    // After the change to the scale the same table carries the note about the social contributions
    // and the loss rule.
    EXPECT_EQ(other->Notes, S("Przy formie „Podatek liniowy 19%” te przychody wykazuje się w osobnym zeznaniu PIT-37 "
                              "albo PIT-36 - poza tym rozliczeniem."));
    s.TaxForm = tfScale;
    d = Print(s);
    EXPECT_EQ(Find(d, title)->Notes, S("Składki społeczne pobrane przez płatników: 1 370,40 zł (w odliczonych "
                                       "składkach). Dochód - suma dochodów źródeł (strata ze źródła nie zmniejsza "
                                       "innych)."));
    // The incomes stay filled; the flag alone removes the section.
    s.HasOtherIncome = false;
    EXPECT_EQ(Find(Print(s), title), nullptr);
}

} // namespace vendaro::test
