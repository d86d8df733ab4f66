// The attachments PIT/B, PIT/O, PIT/BR and PIT/IP written alone: which
// positions each form of PIT/O leaves out, the donation groups, the other
// deductions' description, the children, a partner's two income pairs, the
// six earlier research years and the IP right counts.
#include "tax/pitreturns/PitReturnTestData.h"

namespace vendaro::test {

using namespace pitreturn;

namespace {

// Claimed and Applied get the same amount, so the line stands for a relief deducted in full. It is
// the settled result only; the matching entry in ReliefEntries has to be added separately, because
// the donation tests depend on having one without the other.
TPitReliefLine Applied(TPitReliefKind kind, const char* amount, TPitReliefPerson person = prpTaxpayer)
{
    TPitReliefLine l;
    l.Person = person;
    l.Kind = kind;
    l.Claimed = l.Applied = Amount(amount);
    return l;
}

// Builds the entry as the user would have typed it, with recipient data but no Id. A test pairs it
// with an Applied line of the same kind and person when the donation should reach the XML.
TPitRelief Donation(TPitReliefKind kind, const char* recipient, const char* amount,
                    TPitReliefPerson person = prpTaxpayer)
{
    TPitRelief r;
    r.Kind = kind;
    r.Person = person;
    r.RecipientName = U8(recipient);
    // The blanks around the number are deliberate: the 2026 case expects P_D2 to be 0000123456
    // without them.
    r.RecipientNip = QStringLiteral(" 0000123456 ");
    r.RecipientCountry = QStringLiteral("PL");
    r.Amount = Amount(amount);
    return r;
}

TPitRelief Entry(TPitReliefKind kind, const char* description)
{
    TPitRelief r;
    r.Kind = kind;
    r.Description = U8(description);
    return r;
}

// A business with a tax to deduct from and reliefs applied.
TPitReturnData WithReliefs(TTaxForm form, int year = 2025)
{
    // Revenue of 100000 less costs of 20000 leaves an income of 80000, far above the deductions
    // the tests apply, so no expected amount depends on a cap at the income.
    TPitReturnData d = Owner(form, year);
    d.Settlement.Revenue = Amount("100000");
    d.Settlement.Costs = Amount("20000");
    d.Settlement.ReliefsApplied = true;
    return d;
}

// Changes the given data in place, so call it after WithReliefs, which returns a fresh object.
// Joint and HasSpouse are separate flags; a test can later clear Joint alone and keep the spouse's
// data.
void JointWithSpouse(TPitReturnData& d)
{
    d.Settlement.Joint = true;
    d.Settlement.HasSpouse = true;
    d.Settlement.Spouse.Kind = pskMarried;
    // Two forenames in one field, because the XML is expected to carry only the first of them in
    // ImiePierwsze.
    d.Settlement.Spouse.FirstName = QStringLiteral("Jan Piotr");
    d.Settlement.Spouse.LastName = QStringLiteral("Nowak");
    d.Settlement.Spouse.Nip = QStringLiteral("123-456-789");
    d.Settlement.Spouse.Pesel = QStringLiteral("79010112345");
    d.Settlement.Spouse.BirthDate = QDate(1979, 1, 1);
}

// Returns the XML of PIT/O alone. The prefix is the namespace prefix put before each position
// name, so the same prefix must be used when looking up values in the result.
QString PitO(const TPitReturnData& d, const char* prefix)
{
    return Attachment([&](TPitXmlWriter& w) { TPitReturnBuilder::WritePitO(w, d, QString::fromLatin1(prefix)); });
}

// Numbered("zo3x", {11, 12}) gives zo3x:P_11 and zo3x:P_12, in the order of the numbers. That
// order matters where the list is compared with Leaves. Names with a letter or a second part, such
// as P_48A or P_81_2, cannot be made here and are written out by the tests.
QStringList Numbered(const QString& prefix, std::initializer_list<int> numbers)
{
    QStringList names;
    for (int n : numbers)
        names << prefix + QStringLiteral(":P_") + QString::number(n);
    return names;
}

} // namespace

TEST(PitReturnAttachments, JoinDescriptions)
{
    const QString dflt = QStringLiteral("Inne odliczenia od dochodu");
    // Joined, the two texts take 200 + 2 + 100 = 302 characters. The cut at 240 keeps all of the
    // first, the separator and 38 characters of the second.
    const QString long1 = QString(200, u'a');
    const QString long2 = QString(100, u'b');
    // An empty list and a list of blanks both fall back to the default text. Repeated texts are
    // kept once, and they are compared after trimming, so "Darowizna" and " Darowizna " count as
    // one.
    const std::tuple<QStringList, QString> cases[] = {
        {QStringList(), dflt},
        {{QString(), QStringLiteral("  ")}, dflt},
        {{QStringLiteral("Kurs"), QStringLiteral("Kurs"), QStringLiteral("Rehabilitacja")},
         QStringLiteral("Kurs; Rehabilitacja")},
        {{QStringLiteral("Darowizna"), QStringLiteral(" Darowizna ")}, QStringLiteral("Darowizna")},
        {{long1, long2}, (long1 + QStringLiteral("; ") + long2).left(240)},
    };
    for (const auto& [texts, want] : cases)
        EXPECT_EQ(JoinDescriptions(texts, dflt), want) << texts.join(u'|').toStdString();
    // States the limit as a plain number, apart from the expected text in the table, which is
    // itself built by cutting.
    EXPECT_EQ(JoinDescriptions({long1, long2}, dflt).size(), 240);
}

TEST(PitReturnAttachments, PitOOfPit36LLeavesOutWhatTheLinearTaxHasNot)
{
    TPitReturnData d = WithReliefs(tfLinear);
    d.Settlement.ReliefEntries = {Donation(prkDonationPublic, "Fundacja", "100"),
                                  Donation(prkDonationEducation, "Szkoła", "50")};
    // Only the last two of these lines, 50 for education and 1000 for prkThermo, may reach the
    // form. The others must vanish from their own positions and from the total as well.
    d.Settlement.Reliefs.Items = {Applied(prkDonationPublic, "100"), Applied(prkDonationReligious, "20"),
                                  Applied(prkBloodDonation, "30"),   Applied(prkRehabilitation, "200"),
                                  Applied(prkInternet, "300"),       Applied(prkDonationEducation, "50"),
                                  Applied(prkThermo, "1000")};
    // The child line and ChildRelief are both filled, so the missing child positions below come
    // from the form and not from missing data.
    d.Settlement.Reliefs.Children = {TPitChildLine{1, 1, 12, Amount("1112.04"), Money()}};
    d.Settlement.ChildRelief = Amount("1112.04");
    const QString xml = PitO(d, "zo36lx");
    for (const QString& name : Numbered(QStringLiteral("zo36lx"), {11, 12, 13, 14, 15, 16, 23, 24, 27, 28, 48, 49, 50}))
        EXPECT_FALSE(Has(xml, name)) << name.toStdString();
    EXPECT_FALSE(Has(xml, QStringLiteral("zo36lx:P_48A")));
    EXPECT_FALSE(Has(xml, QStringLiteral("zo36lx:P_E")));
    EXPECT_EQ(Value(xml, QStringLiteral("zo36lx:P_17")), QStringLiteral("50.00"));
    EXPECT_EQ(Value(xml, QStringLiteral("zo36lx:P_29")), QStringLiteral("1000.00"));
    // 50.00 + 1000.00. Had the omitted reliefs been added without being shown, the total would be
    // 1700.00.
    EXPECT_EQ(Value(xml, QStringLiteral("zo36lx:P_42")), QStringLiteral("1050.00"));
    // The public-benefit donation is not allowed for the linear tax: one group only.
    EXPECT_EQ(xml.count(QStringLiteral("<zo36lx:P_D typ=\"G\">")), 1);
    EXPECT_EQ(Value(xml, QStringLiteral("zo36lx:P_D1")), U8("Szkoła"));
    EXPECT_EQ(Value(xml, QStringLiteral("zo36lx:KodFormularza")), QStringLiteral("PIT/O"));
    EXPECT_TRUE(xml.contains(QStringLiteral("kodSystemowy=\"PPL/OD (30)\"")));
    EXPECT_TRUE(WellFormed(xml));
}

TEST(PitReturnAttachments, DonationsOnlyWithTheirEntries)
{
    TPitReturnData d = WithReliefs(tfScale);
    // The donation is applied but has no entry in ReliefEntries, so there is no recipient to name.
    // It must be left out of the positions and of the total: P_42 is 500.00 and not 600.00.
    d.Settlement.Reliefs.Items = {Applied(prkDonationPublic, "100"), Applied(prkIkze, "500")};
    QString xml = PitO(d, "zo3x");
    for (const QString& name : Numbered(QStringLiteral("zo3x"), {11, 12, 13, 17, 21}))
        EXPECT_FALSE(Has(xml, name)) << name.toStdString();
    EXPECT_FALSE(Has(xml, QStringLiteral("zo3x:P_D")));
    EXPECT_EQ(Value(xml, QStringLiteral("zo3x:P_31")), QStringLiteral("500.00"));
    EXPECT_EQ(Value(xml, QStringLiteral("zo3x:P_42")), QStringLiteral("500.00"));
    EXPECT_FALSE(Has(xml, QStringLiteral("zo3x:P_43")));
    // Unlike the empty positions checked above, this total is written even when it is zero.
    EXPECT_EQ(Value(xml, QStringLiteral("zo3x:P_57")), QStringLiteral("0.00"));
    EXPECT_FALSE(Has(xml, QStringLiteral("zo3x:Podmiot2")));

    // 2026: the group names the recipient's KRS or NIP and moves the rest on by one.
    d = WithReliefs(tfScale, 2026);
    d.Settlement.ReliefEntries = {Donation(prkDonationPublic, "Fundacja \"Ala\"", "100")};
    d.Settlement.Reliefs.Items = {Applied(prkDonationPublic, "100")};
    xml = PitO(d, "zo3x");
    const QStringList leaves = Leaves(xml);
    const qsizetype at = leaves.indexOf(QStringLiteral("zo3x:P_D1"));
    // Stops the test when the group is missing, since the slice taken from this index would then
    // mean nothing.
    ASSERT_GE(at, 0);
    // Leaves gives the names in document order, so this checks the sequence as well as presence.
    // P_D3 is absent because P_D2 already identifies the recipient.
    EXPECT_EQ(leaves.mid(at, 4), (QStringList{QStringLiteral("zo3x:P_D1"), QStringLiteral("zo3x:P_D2"),
                                              QStringLiteral("zo3x:P_D4"), QStringLiteral("zo3x:P_D5")}));
    // Value returns the text as it stands in the XML, with entities not decoded, so the expected
    // quotes are escaped.
    EXPECT_EQ(Value(xml, QStringLiteral("zo3x:P_D1")), QStringLiteral("Fundacja &quot;Ala&quot;"));
    EXPECT_EQ(Value(xml, QStringLiteral("zo3x:P_D2")), QStringLiteral("0000123456"));
    // In 2026 P_D5 holds the taxpayer's amount. In the 2025 layout of the next test the taxpayer's
    // amount is in P_D4 and P_D5 is the spouse's, so the same name means different things by year.
    EXPECT_EQ(Value(xml, QStringLiteral("zo3x:P_D5")), QStringLiteral("100.00"));
    EXPECT_EQ(Value(xml, QStringLiteral("zo3x:P_11")), QStringLiteral("100.00"));
    EXPECT_TRUE(xml.contains(QStringLiteral("kodSystemowy=\"PIT/OD (31)\"")));
}

TEST(PitReturnAttachments, SpouseDonationOfAJointReturn)
{
    TPitReturnData d = WithReliefs(tfScale);
    JointWithSpouse(d);
    d.Settlement.ReliefEntries = {Donation(prkDonationPublic, "Hospicjum", "150", prpSpouse)};
    // The person must be prpSpouse both here and in the entry. The amount then goes to P_12 and
    // P_43, the spouse's counterparts of P_11 and P_42.
    d.Settlement.Reliefs.Items = {Applied(prkDonationPublic, "150", prpSpouse)};
    const QString xml = PitO(d, "zo3x");
    const QStringList leaves = Leaves(xml);
    const qsizetype at = leaves.indexOf(QStringLiteral("zo3x:P_D1"));
    ASSERT_GE(at, 0);
    EXPECT_EQ(leaves.mid(at, 4), (QStringList{QStringLiteral("zo3x:P_D1"), QStringLiteral("zo3x:P_D3"),
                                              QStringLiteral("zo3x:P_D4"), QStringLiteral("zo3x:P_D5")}));
    // The taxpayer gave nothing, yet the group still shows a zero for them beside the spouse's
    // 150.00.
    EXPECT_EQ(Value(xml, QStringLiteral("zo3x:P_D4")), QStringLiteral("0.00"));
    EXPECT_EQ(Value(xml, QStringLiteral("zo3x:P_D5")), QStringLiteral("150.00"));
    EXPECT_EQ(Value(xml, QStringLiteral("zo3x:P_12")), QStringLiteral("150.00"));
    EXPECT_FALSE(Has(xml, QStringLiteral("zo3x:P_11")));
    EXPECT_EQ(Value(xml, QStringLiteral("zo3x:P_43")), QStringLiteral("150.00"));
    // The spouse's NIP has nine digits: the PESEL identifies the spouse.
    EXPECT_TRUE(xml.contains(QStringLiteral("<zo3x:Podmiot2 rola=\"Małżonek\">")));
    EXPECT_EQ(Value(xml, QStringLiteral("etd:PESEL")), QStringLiteral("79010112345"));
    // Looks for the number with its dashes removed, the form in which it would have been written.
    EXPECT_FALSE(xml.contains(QStringLiteral("<etd:NIP>123456789<")));
    EXPECT_TRUE(xml.contains(QStringLiteral("<etd:ImiePierwsze>Jan</etd:ImiePierwsze>")));

    // Without joint taxation the spouse's donation does not count.
    d.Settlement.Joint = false;
    // The entry, the applied line and the spouse's data are all still there; clearing Joint alone
    // must be enough to drop the group.
    EXPECT_FALSE(Has(PitO(d, "zo3x"), QStringLiteral("zo3x:P_D")));
}

TEST(PitReturnAttachments, OtherDeductionsDescriptionAndChildren)
{
    TPitReturnData d = WithReliefs(tfScale);
    // Two equal descriptions, which must appear once in P_39, as JoinDescriptions does it.
    d.Settlement.ReliefEntries = {Entry(prkOtherIncome, "Wpłaty na PPE"), Entry(prkOtherIncome, "Wpłaty na PPE")};
    d.Settlement.Reliefs.Items = {Applied(prkOtherIncome, "400")};
    d.Settlement.Reliefs.IncomeDeductions = Amount("400");
    // The same 400 stands in the applied line, in IncomeDeductions and here. P_40 is expected to
    // be 400.00, so these must not be added together.
    d.Settlement.Calculation.OtherDeduction = Amount("400");
    QString xml = PitO(d, "zo3x");
    EXPECT_EQ(Value(xml, QStringLiteral("zo3x:P_39")), U8("Wpłaty na PPE"));
    EXPECT_EQ(Value(xml, QStringLiteral("zo3x:P_40")), QStringLiteral("400.00"));

    // A deduction of the year never entered as a relief, with no description.
    d = WithReliefs(tfScale);
    d.Settlement.Calculation.OtherDeduction = Amount("250");
    xml = PitO(d, "zo3x");
    EXPECT_EQ(Value(xml, QStringLiteral("zo3x:P_39")), QStringLiteral("Inne odliczenia od dochodu"));
    EXPECT_EQ(Value(xml, QStringLiteral("zo3x:P_40")), QStringLiteral("250.00"));

    // One child with a PESEL, the whole relief deducted.
    d = WithReliefs(tfScale);
    TPitRelief child;
    child.Id = 7;
    child.Kind = prkChild;
    // A child with a PESEL is identified by P_E1 alone. The other child has none, so the name and
    // birth date take its place in P_E2, P_E3 and P_E4.
    child.ChildPesel = QStringLiteral("15211512345");
    child.ChildDisabled = true;
    TPitRelief other;
    other.Id = 8;
    other.Kind = prkChild;
    other.ChildFirstName = QStringLiteral("Ola");
    other.ChildLastName = QStringLiteral("Nowak");
    other.ChildBirthDate = QDate(2026, 3, 1);
    d.Settlement.ReliefEntries = {child, other};
    // The first member matches the Id of the entry in ReliefEntries, 7 and 8 here, which is how a
    // line finds the child's personal data.
    d.Settlement.Reliefs.Children = {TPitChildLine{7, 1, 12, Amount("1112.04"), Money()},
                                     TPitChildLine{8, 2, 10, Amount("926.70"), Money()}};
    // 1112.04 + 926.70, the sum of the two child lines.
    d.Settlement.ChildRelief = Amount("2038.74");
    xml = PitO(d, "zo3x");
    const QStringList leaves = Leaves(xml);
    const qsizetype at = leaves.indexOf(QStringLiteral("zo3x:P_48"));
    ASSERT_GE(at, 0);
    // Fifteen leaves: four for the relief as a whole, four for the child with a PESEL, six for the
    // child without one, then P_57. P_48A comes between P_49 and P_50, so the order is not that of
    // the plain numbers.
    EXPECT_EQ(leaves.mid(at, 15),
              (QStringList{QStringLiteral("zo3x:P_48"), QStringLiteral("zo3x:P_49"), QStringLiteral("zo3x:P_48A"),
                           QStringLiteral("zo3x:P_50"), QStringLiteral("zo3x:P_E1"), QStringLiteral("zo3x:P_E5"),
                           QStringLiteral("zo3x:P_E7"), QStringLiteral("zo3x:P_E11"), QStringLiteral("zo3x:P_E2"),
                           QStringLiteral("zo3x:P_E3"), QStringLiteral("zo3x:P_E4"), QStringLiteral("zo3x:P_E5"),
                           QStringLiteral("zo3x:P_E7"), QStringLiteral("zo3x:P_E11"), QStringLiteral("zo3x:P_57")}));
    EXPECT_EQ(Value(xml, QStringLiteral("zo3x:P_48")), QStringLiteral("2"));
    EXPECT_EQ(Value(xml, QStringLiteral("zo3x:P_48A")), QStringLiteral("2038.74"));
    EXPECT_EQ(Value(xml, QStringLiteral("zo3x:P_E4")), QStringLiteral("2026-03-01"));
    EXPECT_EQ(Value(xml, QStringLiteral("zo3x:P_57")), QStringLiteral("2038.74"));
    EXPECT_TRUE(WellFormed(xml));
}

TEST(PitReturnAttachments, PitBOfASoleTraderAndOfAPartner)
{
    TPitReturnData d = Owner(tfScale);
    d.Settlement.Revenue = Amount("30000");
    d.Settlement.Costs = Amount("45000");
    d.Settlement.AssetSaleRevenue = Amount("1500");
    // The amounts come from Calculate on the same data. Each later call calculates again because d
    // has been changed in between; reusing an earlier result would mix two cases.
    QString xml = Attachment([&](TPitXmlWriter& w) {
        TPitReturnBuilder::WritePitB(w, d, TPitReturnBuilder::Calculate(d), QStringLiteral("zb36"), true);
    });
    // The filter keeps the numbered positions and drops the header and personal data. P_36 is
    // expected before P_31, so sorting the list would break the comparison.
    EXPECT_EQ(Leaves(xml).filter(QStringLiteral("zb36:P_")),
              (QStringList{QStringLiteral("zb36:P_7"), QStringLiteral("zb36:P_8"), QStringLiteral("zb36:P_10"),
                           QStringLiteral("zb36:P_22"), QStringLiteral("zb36:P_23"), QStringLiteral("zb36:P_25"),
                           QStringLiteral("zb36:P_30"), QStringLiteral("zb36:P_36"), QStringLiteral("zb36:P_31"),
                           QStringLiteral("zb36:P_33")}));
    // The loss is 45000 - 30000. The 1500 of AssetSaleRevenue does not reduce it.
    EXPECT_EQ(Value(xml, QStringLiteral("zb36:P_10")), QStringLiteral("15000.00"));
    EXPECT_TRUE(xml.contains(QStringLiteral("<zb36:Podmiot1>")));
    EXPECT_TRUE(xml.contains(QStringLiteral("kodSystemowy=\"PIT/B (22)\" wersjaSchemy=\"1-0E\">PIT/B<")));

    // The partner's part is a profit while the partnership as a whole lost.
    d.Settlement.IsPartner = true;
    // The partner's own figures are set independently of the share: 33.3333 per cent of 100000
    // would not give 50000. The writer must therefore take them from Settlement and must not
    // derive them from Partnership.
    d.Settlement.Revenue = Amount("50000");
    d.Settlement.Costs = Amount("30000");
    d.Partnership.Name = QStringLiteral(" Nowak s.c. ");
    d.Partnership.Nip = QStringLiteral("676-101-37-17");
    d.Partnership.Share = Amount("33.3333");
    d.Partnership.Revenue = Amount("100000");
    d.Partnership.Costs = Amount("120000");
    xml = Attachment([&](TPitXmlWriter& w) {
        TPitReturnBuilder::WritePitB(w, d, TPitReturnBuilder::Calculate(d), QStringLiteral("zb36x"), false);
    });
    // This call passes false as the last argument and expects no Podmiot1; the first call passes
    // true and expects it.
    EXPECT_FALSE(Has(xml, QStringLiteral("zb36x:Podmiot1")));
    EXPECT_FALSE(Has(xml, QStringLiteral("zb36x:P_7")));
    // The partnership lost 120000 - 100000 = 20000 while the partner earned 50000 - 30000 = 20000.
    // Profit goes to P_C18 and P_C19, loss to P_C20 and P_C21, each pair with the partnership
    // first, and the side without a result shows 0.00.
    const std::pair<const char*, const char*> want[] = {
        {"zb36x:P_C11", "Nowak s.c."}, {"zb36x:P_C12", "33.3333"},  {"zb36x:P_C13", "6761013717"},
        {"zb36x:P_C14", "100000.00"},  {"zb36x:P_C15", "50000.00"}, {"zb36x:P_C16", "120000.00"},
        {"zb36x:P_C17", "30000.00"},   {"zb36x:P_C18", "0.00"},     {"zb36x:P_C19", "20000.00"},
        {"zb36x:P_C20", "20000.00"},   {"zb36x:P_C21", "0.00"},     {"zb36x:P_24", "20000.00"},
    };
    for (const auto& [name, value] : want)
        EXPECT_EQ(Value(xml, QString::fromLatin1(name)), QString::fromLatin1(value)) << name;
    d.Partnership.Share = Amount("50");
    // The partnership now earns 100000 - 90000 = 10000, so both sides have a profit and the loss
    // pair is left out entirely instead of being written as zeros.
    d.Partnership.Costs = Amount("90000");
    xml = Attachment([&](TPitXmlWriter& w) {
        TPitReturnBuilder::WritePitB(w, d, TPitReturnBuilder::Calculate(d), QStringLiteral("zb36"), true);
    });
    EXPECT_EQ(Value(xml, QStringLiteral("zb36:P_C12")), QStringLiteral("50"));
    EXPECT_FALSE(Has(xml, QStringLiteral("zb36:P_C20")));
    EXPECT_TRUE(WellFormed(xml));
}

TEST(PitReturnAttachments, PitBRListsSixEarlierYears)
{
    TPitReturnData d = Owner(tfScale);
    // A reference into d, so what is filled in below is what the writer sees.
    TResearchReliefResult& r = d.Settlement.Research;
    r.Totals[rckMaterials] = Amount("1000");
    r.Totals[rckAmortization] = Amount("500");
    r.Total = Amount("1500");
    for (int year = 2017; year <= 2024; ++year)
        r.Prior.append(TResearchCarry{year, Amount("300"), Amount("100")});
    // 1500 of this year plus eight earlier years with 300 - 100 = 200 left in each.
    r.Available = Amount("3100");
    d.Settlement.ResearchProfile.ScientificResearch = true;
    // Filled by hand instead of by Calculate, so the test depends on the writer alone.
    TPitReturnAmounts a;
    a.ResearchDeduction = Amount("3100");
    const QString xml = Attachment(
        [&](TPitXmlWriter& w) { TPitReturnBuilder::WritePitBR(w, d, a, QStringLiteral("zbr36"), true); });
    QStringList positions = Leaves(xml).filter(QStringLiteral("zbr36:P_"));
    // P_40 to P_51 hold six pairs of a year and its remaining amount, though eight years were
    // supplied. The last pair is 2022, the sixth year appended, with 200.00 left. P_81_2 is
    // appended by hand as Numbered takes only whole numbers.
    EXPECT_EQ(positions, Numbered(QStringLiteral("zbr36"), {9, 15, 29, 31, 38, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49,
                                                            50, 51, 64, 65, 66, 79, 80})
                             << QStringLiteral("zbr36:P_81_2"));
    EXPECT_EQ(Value(xml, QStringLiteral("zbr36:P_50")), QStringLiteral("2022"));
    EXPECT_EQ(Value(xml, QStringLiteral("zbr36:P_51")), QStringLiteral("200.00"));
    EXPECT_EQ(Value(xml, QStringLiteral("zbr36:P_79")), QStringLiteral("1"));
    EXPECT_EQ(Value(xml, QStringLiteral("zbr36:P_80")), QStringLiteral("2"));
    EXPECT_TRUE(xml.contains(QStringLiteral("kodSystemowy=\"PITBR (7)\" wersjaSchemy=\"1-0E\"")));
}

TEST(PitReturnAttachments, PitIPCountsTheKindsOfRights)
{
    TPitReturnData d = Owner(tfLinear, 2026);
    TIpBoxResult& ip = d.Settlement.IpBox;
    ip.Counts[ipkPatent] = 2;
    ip.Counts[ipkSoftware] = 1;
    ip.Revenue = Amount("50000");
    ip.Costs = Amount("10000");
    ip.Income = Amount("40000");
    // The qualified and the other part add up to the income: 30000.50 + 9999.50 = 40000. The 50
    // groszy are there to show which positions are rounded.
    ip.Qualified = Amount("30000.50");
    ip.NonQualified = Amount("9999.50");
    ip.Base = Amount("30000.50");
    ip.Tax = Amount("1500.03");
    const QString xml = Attachment(
        [&](TPitXmlWriter& w) { TPitReturnBuilder::WritePitIP(w, d, QStringLiteral("zip36x"), false); });
    // The list is exact, so an extra position for a kind of right without a count would fail the
    // test.
    EXPECT_EQ(Leaves(xml).filter(QStringLiteral("zip36x:P_")),
              Numbered(QStringLiteral("zip36x"), {6, 13, 16, 17, 18, 19, 20, 21, 22, 29, 35, 38, 40, 41, 44}));
    EXPECT_EQ(Value(xml, QStringLiteral("zip36x:P_6")), QStringLiteral("2"));
    // The base is rounded to whole zlotys, with the half going up, while P_35 keeps 30000.50. The
    // tax of 1500.03 is rounded in the same way, to 1500.
    EXPECT_EQ(Value(xml, QStringLiteral("zip36x:P_29")), QStringLiteral("30001"));
    EXPECT_EQ(Value(xml, QStringLiteral("zip36x:P_35")), QStringLiteral("30000.50"));
    EXPECT_EQ(Value(xml, QStringLiteral("zip36x:P_44")), QStringLiteral("1500"));
    EXPECT_TRUE(xml.contains(QStringLiteral("kodSystemowy=\"PIT/IP (5)\" wersjaSchemy=\"2-0E\"")));
}

} // namespace vendaro::test
