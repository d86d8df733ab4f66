// The whole return file: the refusal that lists every finding, PIT-28 through
// its own builder, the positions of PIT-36 and PIT-36L under their conditions,
// the spouse of a joint return, and two files byte for byte (a joint PIT-36
// correction; a PIT-36L with PIT/B, PIT/BR and PIT/IP).
#include "support/Raised.h"
#include "tax/pitreturns/PitReturn28.h"
#include "tax/pitreturns/PitReturnTestData.h"

namespace vendaro::test {

using namespace pitreturn;

namespace {

// The plain business behind most tests below has an income of 80000. On the scale that gives a tax
// of 80000 * 12% - 3600 = 6000, the figure quoted in the refusal message.
TPitReturnData Business(TTaxForm form, int year = 2025)
{
    TPitReturnData d = Owner(form, year);
    d.Settlement.Revenue = Amount("100000");
    d.Settlement.Costs = Amount("20000");
    return d;
}

// Several values are untidy on purpose: two given names, spaces around the last name and dashes in
// the NIP. The expected files hold "Jan", "Nowak" and bare digits, so the fixture also exercises
// the clean-up. The address is filled in even when sameAddress is set, so a missing address in the
// file comes from the builder's rule and not from empty fields.
TPitSpouse Spouse(TPitSpouseKind kind, bool sameAddress)
{
    TPitSpouse s;
    s.Kind = kind;
    s.FirstName = QStringLiteral("Jan Piotr");
    s.LastName = QStringLiteral(" Nowak ");
    s.Nip = QStringLiteral("676-101-37-17");
    s.Pesel = QStringLiteral("79010112345");
    s.BirthDate = QDate(1979, 1, 1);
    s.SameAddress = sameAddress;
    s.Voivodeship = U8("MAZOWIECKIE");
    s.County = QStringLiteral("Warszawa");
    s.Commune = QStringLiteral("Warszawa");
    s.Street = QStringLiteral("Polna");
    s.HouseNumber = QStringLiteral("7");
    s.City = QStringLiteral("Warszawa");
    s.PostalCode = QStringLiteral("00-950");
    // Revenue, costs and advance of one employment. The income is 13000 - 3000 = 10000, and the
    // advance of 500.40 is written as 500.
    s.Incomes = {TPitIncomeLine{pisEmployment, QStringLiteral("Biuro"), Amount("13000"), Amount("3000"),
                                Amount("500.40")}};
    return s;
}

// Sets the joint flag, the presence flag and the spouse's data together, so that a test cannot end
// up with a joint return that has no spouse.
void Joint(TPitReturnData& d, TPitSpouseKind kind, bool sameAddress)
{
    d.Settlement.Joint = true;
    d.Settlement.HasSpouse = true;
    d.Settlement.Spouse = Spouse(kind, sameAddress);
}

// Builds after making the settlement agree with the return.
QString Built(TPitReturnData d)
{
    // Each builder calculates the tax its own way, so the lump sum has to ask TPitReturn28 and the
    // other forms TPitReturnBuilder. Copying the result into the settlement removes the finding
    // about differing taxes. The parameter is a copy, so the caller's data keep their old tax.
    d.Settlement.Calculation.Tax = d.Settlement.TaxForm == tfLumpSum ? TPitReturn28::Calculate(d).Tax
                                                                     : TPitReturnBuilder::Calculate(d).Tax;
    return TPitReturnBuilder::Build(d);
}

// The elements directly inside the first element of that name.
QString Block(const QString& xml, const QString& name)
{
    // The search text leaves out the closing bracket so that a tag with attributes, such as
    // Podmiot2 with its role, is found. It also matches a longer name that starts the same way.
    // Elements with a namespace prefix do not match, which keeps the attachments out.
    const qsizetype from = xml.indexOf(QStringLiteral("<") + name);
    const qsizetype to = xml.indexOf(QStringLiteral("</") + name + u'>', from);
    // The result starts with the opening tag and stops before the closing one. A missing element
    // gives an empty string, which callers can test for.
    return from < 0 || to < 0 ? QString() : xml.mid(from, to - from);
}

// The March and September advances of a quarterly taxpayer.
TPitReturnData Quarterly(TTaxForm form)
{
    TPitReturnData d = Business(form);
    d.Settlement.AdvancePeriod = apQuarterly;
    // Calculated and paid amounts differ in both quarters, so a swap of the two would show. The
    // calculated ones add up to 1500 + 1601 = 3101 in whole zlotys, the paid ones to 1400 + 1700 =
    // 3100.
    d.Advances = {Advance(2025, 3, true, "1500", "1400"), Advance(2025, 9, true, "1600.50", "1700")};
    return d;
}

// A married couple taxed jointly: the owner's income 90 001 and the spouse's
// 10 000 make a combined base of 100 001; a correction with a March advance.
TPitReturnData JointCorrection()
{
    TPitReturnData d = Owner(tfScale);
    d.Settlement.Revenue = Amount("130001");
    d.Settlement.Costs = Amount("40000");
    // With a separate address the spouse's address block is written as well, so the expected file
    // covers it.
    Joint(d, pskMarried, false);
    d.Correction = true;
    d.Advances = {Advance(2025, 3, false, "1000.49", "1000")};
    d.Email = QStringLiteral("anna@example.pl");
    return d;
}

// A linear taxpayer of 2026 with a research relief and the IP Box.
TPitReturnData LinearWithResearchAndIpBox()
{
    TPitReturnData d = Owner(tfLinear, 2026);
    TPitAnnualSettlement& s = d.Settlement;
    // These totals include the IP Box part. The return takes it out again: 200000 - 50000 = 150000
    // of revenue and 80000 - 10000 = 70000 of costs.
    s.Revenue = Amount("200000");
    s.Costs = Amount("80000");
    s.Calculation.SocialDeduction = Amount("15000");
    s.Calculation.HealthDeduction = Amount("10000");
    s.Calculation.ResearchDeduction = Amount("5000");
    s.HasResearch = true;
    // The research figures are entered by hand and have to agree with one another: 3000 + 2000 =
    // 5000, which is also the total, the available amount and the deduction used above.
    s.Research.Totals[rckMaterials] = Amount("3000");
    s.Research.Totals[rckExpertise] = Amount("2000");
    s.Research.Total = Amount("5000");
    s.Research.Available = Amount("5000");
    s.ResearchProfile.DevelopmentWork = true;
    s.ResearchProfile.Saved = true;
    s.IpBoxApplied = true;
    s.IpBox.Counts[ipkSoftware] = 1;
    // The IP Box figures must fit together too: 50000 - 10000 = 40000 of income, split into 36000
    // qualified and 4000 not qualified. The qualified part is taxed at 5%, giving 1800. The other
    // 4000 goes back to the linear income, 80000 + 4000 = 84000.
    s.IpBox.Revenue = Amount("50000");
    s.IpBox.Costs = Amount("10000");
    s.IpBox.Income = Amount("40000");
    s.IpBox.Qualified = Amount("36000");
    s.IpBox.NonQualified = Amount("4000");
    s.IpBox.Base = Amount("36000");
    s.IpBox.Tax = Amount("1800");
    s.IpTax = Amount("1800");
    s.AdvancePeriod = apQuarterly;
    d.Advances = {Advance(2026, 3, true, "5000", "5000")};
    // The second given name must not reach the file, where the expected text has just "Anna".
    d.FirstName = QStringLiteral("Anna Maria");
    return d;
}

} // namespace

TEST(PitReturnBuild, RefusalListsEveryFinding)
{
    // Build is called directly here and not through Built, because Built would overwrite the wrong
    // tax of 1 and remove one of the expected findings.
    TPitReturnData d = Business(tfScale);
    d.Nip = QStringLiteral("123");
    d.Settlement.PeriodsCalculated = 11;
    d.Settlement.PeriodsExpected = 12;
    d.Settlement.Calculation.Tax = Amount("1");
    // The message has a heading and then one finding per line, separated by CRLF. The blocking NIP
    // finding causes the refusal, but the two warnings are listed with it, so the user sees
    // everything at once.
    EXPECT_EQ(Raised<EPitReturnError>([&] { (void)TPitReturnBuilder::Build(d); }),
              U8("Nie można utworzyć zeznania:\r\n"
                 "NIP właściciela - wymagany w zeznaniu z działalności (załącznik PIT/B).\r\n"
                 "Zaliczki obliczone za 11 z 12 okresów roku - zeznanie wykaże tylko obliczone zaliczki.\r\n"
                 "Podatek w zeznaniu (6000,00 zł) różni się od rozliczenia rocznego (1,00 zł) - sprawdź wskaźniki "
                 "roku i odliczenia."));
    // Warnings alone never stop the file.
    d.Nip = QStringLiteral("5260250995");
    // Only the NIP is corrected. The 11 of 12 periods and the tax of 1 against 6000 are still
    // there, which shows that they are warnings.
    EXPECT_TRUE(WellFormed(TPitReturnBuilder::Build(d)));
}

TEST(PitReturnBuild, EachFormThroughItsWriter)
{
    TPitReturnData d = Business(tfLumpSum);
    // Business sets just the total revenue. PIT-28 works from the revenue by rate, so the lump-sum
    // case needs this row as well.
    d.Settlement.RevenueByRate = {Rate("12", "100000")};
    EXPECT_TRUE(Built(d).contains(QStringLiteral(">PIT-28</KodFormularza>")));
    d = Business(tfLinear);
    // The closing tag is part of the search text so that PIT-36 and PIT-36L cannot be taken for
    // each other.
    EXPECT_TRUE(Built(d).contains(QStringLiteral(">PIT-36L</KodFormularza>")));
    d = Business(tfScale);
    EXPECT_TRUE(Built(d).contains(QStringLiteral(">PIT-36</KodFormularza>")));
}

TEST(PitReturnBuild, CorrectionAndAdvancePeriodFlags)
{
    // The purpose is 1 for a first filing and 2 for a correction. Names under present must hold
    // the value 1, and names under absent must not occur in the file.
    struct Case {
        TTaxForm form;
        bool correction;
        TAdvancePeriod period;
        const char* purpose;
        QStringList present, absent;
    };
    // A monthly period has no flag of its own, so the correction rows, which are monthly, expect
    // both period flags to be missing. The same three flags have other numbers on each form: P_11,
    // P_52 and P_54 on PIT-36 against P_7, P_17 and P_18 on PIT-36L.
    const Case cases[] = {
        {tfScale, true, apMonthly, "2", {"P_11"}, {"P_52", "P_54"}},
        {tfScale, false, apQuarterly, "1", {"P_52"}, {"P_11", "P_54"}},
        {tfScale, false, apSimplified, "1", {"P_54"}, {"P_11", "P_52"}},
        {tfLinear, true, apMonthly, "2", {"P_7"}, {"P_17", "P_18"}},
        {tfLinear, false, apQuarterly, "1", {"P_17"}, {"P_7", "P_18"}},
        {tfLinear, false, apSimplified, "1", {"P_18"}, {"P_7", "P_17"}},
    };
    for (const Case& c : cases) {
        TPitReturnData d = Business(c.form);
        d.Correction = c.correction;
        d.Settlement.AdvancePeriod = c.period;
        const QString xml = Built(d);
        SCOPED_TRACE(Value(xml, QStringLiteral("KodFormularza")).toStdString() + " " + c.purpose);
        EXPECT_EQ(Value(xml, QStringLiteral("CelZlozenia")), QString::fromLatin1(c.purpose));
        for (const QString& name : c.present)
            EXPECT_EQ(Value(xml, name), QStringLiteral("1")) << name.toStdString();
        for (const QString& name : c.absent)
            EXPECT_FALSE(Has(xml, name)) << name.toStdString();
    }
}

TEST(PitReturnBuild, QuarterlyAdvancesOfMarchAndSeptember)
{
    // The pairs give March calculated and paid, September calculated and paid, then both totals.
    // On PIT-36L each of these positions is 225 lower than on PIT-36, for example 312 - 225 = 87
    // and 361 - 225 = 136. PIT-36L also repeats the paid total in P_137.
    const std::tuple<TTaxForm, std::vector<std::pair<const char*, const char*>>> cases[] = {
        {tfScale, {{"P_312", "1500"}, {"P_330", "1400"}, {"P_336", "1601"}, {"P_357", "1700"}, {"P_340", "3101"},
                   {"P_361", "3100"}}},
        {tfLinear, {{"P_87", "1500"}, {"P_105", "1400"}, {"P_111", "1601"}, {"P_132", "1700"}, {"P_115", "3101"},
                    {"P_136", "3100"}, {"P_137", "3100"}}},
    };
    for (const auto& [form, want] : cases) {
        const QString xml = Built(Quarterly(form));
        for (const auto& [name, value] : want)
            EXPECT_EQ(Value(xml, QString::fromLatin1(name)), QString::fromLatin1(value)) << name;
    }
}

TEST(PitReturnBuild, RefundAccountInGroups)
{
    for (TTaxForm form : {tfScale, tfLinear}) {
        TPitReturnData d = Business(form);
        d.RefundAccount = QStringLiteral("12 1020 1026 0000 0402 0187 5811");
        const QString xml = Built(d);
        // The account has a different position on each form. PIT-36 also carries P_536_1 when an
        // account is given, and PIT-36L must not have it.
        const QString name = form == tfScale ? QStringLiteral("P_539_1") : QStringLiteral("P_192_1");
        EXPECT_EQ(Value(xml, name), QStringLiteral("PL12102010260000040201875811"));
        EXPECT_EQ(Has(xml, QStringLiteral("P_536_1")), form == tfScale);
    }
}

TEST(PitReturnBuild, SpouseOfAJointReturn)
{
    struct Case {
        const char* name;
        TPitSpouseKind kind;
        bool sameAddress;
        const char* nip;
        bool address;
        const char* method;
    };
    // The address is expected in the first two cases, where a married spouse lives elsewhere. The
    // widowed case shows that the kind outweighs the address data: sameAddress is false and the
    // fields are filled, yet no address may be written.
    const Case cases[] = {
        {"married, own address, NIP", pskMarried, false, "676-101-37-17", true, "2"},
        {"married, NIP of nine digits", pskMarried, false, "676-101-37-1", true, "2"},
        {"married at the same address", pskMarried, true, "6761013717", false, "2"},
        {"widowed with an address entered", pskWidowed, false, "6761013717", false, "3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPitReturnData d = Business(tfScale);
        Joint(d, c.kind, c.sameAddress);
        // Replaces the fixture's NIP before building, so one spouse serves for a dashed number, a
        // number that is too short and a plain one.
        d.Settlement.Spouse.Nip = QString::fromLatin1(c.nip);
        const QString xml = Built(d);
        const QString spouse = Block(xml, QStringLiteral("Podmiot2"));
        // An empty block would make the lookups below fail with misleading values, so the test
        // stops here if the spouse is missing.
        ASSERT_FALSE(spouse.isEmpty());
        EXPECT_TRUE(spouse.startsWith(U8("<Podmiot2 rola=\"Małżonek\">")));
        // The spouse is identified by exactly one number. "676-101-37-17" has ten digits and goes
        // in as the NIP; "676-101-37-1" has nine, so the PESEL is written in its place. Value
        // returns "(brak)" for an element that is not there.
        const bool tenDigits = PitDigitsOnly(d.Settlement.Spouse.Nip).size() == 10;
        EXPECT_EQ(Value(spouse, QStringLiteral("NIP")), tenDigits ? QStringLiteral("6761013717") : QStringLiteral("(brak)"));
        EXPECT_EQ(Value(spouse, QStringLiteral("PESEL")), tenDigits ? QStringLiteral("(brak)") : QStringLiteral("79010112345"));
        EXPECT_EQ(Value(spouse, QStringLiteral("ImiePierwsze")), QStringLiteral("Jan"));
        EXPECT_EQ(Value(spouse, QStringLiteral("Nazwisko")), QStringLiteral("Nowak"));
        EXPECT_EQ(spouse.contains(QStringLiteral("AdresZamieszkania")), c.address);
        // P_6 holds the way of taxation, 2 for a married couple and 3 for a widowed taxpayer. It
        // belongs to the return itself, so it is read from the whole file and not from the
        // spouse's block.
        EXPECT_EQ(Value(xml, QStringLiteral("P_6")), QString::fromLatin1(c.method));
    }
    // Not joint: no spouse in the file.
    TPitReturnData d = Business(tfScale);
    EXPECT_FALSE(Has(Built(d), QStringLiteral("Podmiot2")));
}

TEST(PitReturnBuild, Pit36LHasNoAddressAndOnlyTheFirstGivenName)
{
    const QString xml = Built(Business(tfLinear));
    EXPECT_EQ(Value(xml, QStringLiteral("ImiePierwsze")), QStringLiteral("Anna"));
    EXPECT_FALSE(xml.contains(QStringLiteral("AdresZamieszkania")));
    EXPECT_FALSE(xml.contains(QStringLiteral("Oswiadczenie")));
    // On PIT-36L the attachments come before Pouczenia, while on PIT-36 Pouczenia comes first.
    // Code shared by the two forms has to keep this difference.
    EXPECT_TRUE(xml.endsWith(QStringLiteral("  </Zalaczniki>\r\n  <Pouczenia>1</Pouczenia>\r\n</Deklaracja>\r\n")));
    // Leading spaces are skipped and the name ends at the next space, so the double space and the
    // trailing one do no harm. A single name comes back unchanged.
    EXPECT_EQ(TPitReturnBuilder::FirstGivenName(QStringLiteral("  Jan  Piotr ")), QStringLiteral("Jan"));
    EXPECT_EQ(TPitReturnBuilder::FirstGivenName(QStringLiteral("Ola")), QStringLiteral("Ola"));
}

TEST(PitReturnBuild, OtherIncomeRowsAroundTheBusiness)
{
    TPitReturnData d = Business(tfScale);
    d.Settlement.HasOtherIncome = true;
    d.Settlement.OtherIncome.Incomes = {
        TPitIncomeLine{pisCopyright, QStringLiteral("Wydawnictwo"), Amount("1000"), Amount("1500"), Money()},
        TPitIncomeLine{pisPension, QStringLiteral("ZUS"), Amount("24000"), Money(), Amount("1800.50")},
        TPitIncomeLine{pisEmployment, QStringLiteral("Szkoła"), Amount("50000"), Amount("3000"), Amount("4000")}};
    // Taking just the positions of the main form keeps the leaves of PIT/B out of the list. Its
    // own elements have a prefix, so Block does not pick them.
    const QStringList leaves = Leaves(Block(Built(d), QStringLiteral("PozycjeSzczegolowe")));
    const qsizetype from = leaves.indexOf(QStringLiteral("P_77"));
    ASSERT_GE(from, 0);
    // The slice covers 21 neighbouring leaves, from P_77 to P_210. Comparing them as one list
    // catches an extra, missing or misplaced position, which looking up single values would not.
    // The business itself stands in P_87 to P_91, in the middle of the other sources.
    EXPECT_EQ(leaves.mid(from, 21),
              (QStringList{"P_77", "P_78", "P_79", "P_81", "P_84", "P_85", "P_86", "P_87", "P_88", "P_89", "P_91",
                           "P_105", "P_106", "P_107", "P_108", "P_109", "P_135", "P_136", "P_137", "P_138", "P_210"}));
}

TEST(PitReturnBuild, JointCorrectionFileByteForByte)
{
    const QString xml = Built(JointCorrection());
    EXPECT_EQ(Value(xml, QStringLiteral("P_6")), QStringLiteral("2"));
    // Half of the combined base is rounded to whole zlotys: 100001 / 2 = 50000.50 becomes 50001.
    // The tax on it, 50001 * 12% - 3600 = 2400.12, is doubled to 4800.24 and rounded to 4800.
    EXPECT_EQ(Value(xml, QStringLiteral("P_295")), QStringLiteral("50001"));
    // The advances of both spouses count against the tax: 1000 of the owner and 500 of the spouse
    // make 1500, leaving 4800 - 1500 = 3300 to pay. The owner's and the spouse's figures alternate
    // in the lower part, such as P_210 and P_211, so their order has to be kept.
    const QString want = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<Deklaracja xmlns=\"http://crd.gov.pl/wzor/2025/09/24/13871/\" "
        "xmlns:etd=\"http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2022/09/13/eD/DefinicjeTypy/\" "
        "xmlns:zb36=\"http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2025/08/27/eD/PITB36/\" "
        "xmlns:zo3x=\"http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2025/08/27/eD/PITO3X/\">\r\n"
        "  <Naglowek>\r\n"
        "    <KodFormularza kodSystemowy=\"PIT-36 (32)\" kodPodatku=\"PIT\" rodzajZobowiazania=\"Z\" "
        "wersjaSchemy=\"1-0E\">PIT-36</KodFormularza>\r\n"
        "    <WariantFormularza>32</WariantFormularza>\r\n"
        "    <CelZlozenia poz=\"P_10\">2</CelZlozenia>\r\n"
        "    <Rok>2025</Rok>\r\n"
        "    <KodUrzedu>1206</KodUrzedu>\r\n"
        "  </Naglowek>\r\n") +
        OwnerSubject("P_14") + QStringLiteral(
        "  <Podmiot2 rola=\"Małżonek\">\r\n"
        "    <OsobaFizyczna>\r\n"
        "      <NIP>6761013717</NIP>\r\n"
        "      <ImiePierwsze>Jan</ImiePierwsze>\r\n"
        "      <Nazwisko>Nowak</Nazwisko>\r\n"
        "      <DataUrodzenia poz=\"P_26\">1979-01-01</DataUrodzenia>\r\n"
        "    </OsobaFizyczna>\r\n"
        "    <AdresZamieszkania rodzajAdresu=\"RAD\">\r\n"
        "      <AdresPol>\r\n"
        "        <KodKraju>PL</KodKraju>\r\n"
        "        <Wojewodztwo>MAZOWIECKIE</Wojewodztwo>\r\n"
        "        <Powiat>Warszawa</Powiat>\r\n"
        "        <Gmina>Warszawa</Gmina>\r\n"
        "        <Ulica>Polna</Ulica>\r\n"
        "        <NrDomu>7</NrDomu>\r\n"
        "        <Miejscowosc>Warszawa</Miejscowosc>\r\n"
        "        <KodPocztowy>00-950</KodPocztowy>\r\n"
        "      </AdresPol>\r\n"
        "    </AdresZamieszkania>\r\n"
        "  </Podmiot2>\r\n"
        "  <PozycjeSzczegolowe>\r\n"
        "    <P_6>2</P_6>\r\n"
        "    <P_11>1</P_11>\r\n"
        "    <P_87>130001.00</P_87>\r\n"
        "    <P_88>40000.00</P_88>\r\n"
        "    <P_89>90001.00</P_89>\r\n"
        "    <P_91>1000</P_91>\r\n"
        "    <P_135>130001.00</P_135>\r\n"
        "    <P_136>40000.00</P_136>\r\n"
        "    <P_137>90001.00</P_137>\r\n"
        "    <P_138>1000</P_138>\r\n"
        "    <P_139>13000.00</P_139>\r\n"
        "    <P_140>3000.00</P_140>\r\n"
        "    <P_141>10000.00</P_141>\r\n"
        "    <P_143>500</P_143>\r\n"
        "    <P_197>13000.00</P_197>\r\n"
        "    <P_198>3000.00</P_198>\r\n"
        "    <P_199>10000.00</P_199>\r\n"
        "    <P_200>500</P_200>\r\n"
        "    <P_210>90001.00</P_210>\r\n"
        "    <P_211>10000.00</P_211>\r\n"
        "    <P_232>90001.00</P_232>\r\n"
        "    <P_233>10000.00</P_233>\r\n"
        "    <P_280>90001.00</P_280>\r\n"
        "    <P_281>10000.00</P_281>\r\n"
        "    <P_286>90001.00</P_286>\r\n"
        "    <P_287>10000.00</P_287>\r\n"
        "    <P_290>90001.00</P_290>\r\n"
        "    <P_291>10000.00</P_291>\r\n"
        "    <P_292>100001.00</P_292>\r\n"
        "    <P_295>50001</P_295>\r\n"
        "    <P_296>4800.24</P_296>\r\n"
        "    <P_301>4800.24</P_301>\r\n"
        "    <P_304>4800.24</P_304>\r\n"
        "    <P_306>4800</P_306>\r\n"
        "    <P_307>1500.00</P_307>\r\n"
        "    <P_308>3300.00</P_308>\r\n"
        "    <P_312>1000</P_312>\r\n"
        "    <P_330>1000</P_330>\r\n"
        "    <P_340>1000</P_340>\r\n"
        "    <P_361>1000</P_361>\r\n"
        "    <P_419>1500</P_419>\r\n"
        "    <P_433>3300.00</P_433>\r\n"
        "    <P_515>anna@example.pl</P_515>\r\n"
        "    <P_516>1</P_516>\r\n"
        "  </PozycjeSzczegolowe>\r\n"
        "  <Oswiadczenie>1</Oswiadczenie>\r\n"
        "  <Pouczenia>1</Pouczenia>\r\n"
        "  <Zalaczniki>\r\n"
        "    <zb36:Zalacznik_PIT_B>\r\n"
        "      <zb36:Naglowek>\r\n"
        "        <zb36:KodFormularza kodSystemowy=\"PIT/B (22)\" "
        "wersjaSchemy=\"1-0E\">PIT/B</zb36:KodFormularza>\r\n"
        "        <zb36:WariantFormularza>22</zb36:WariantFormularza>\r\n"
        "      </zb36:Naglowek>\r\n"
        "      <zb36:Podmiot1>\r\n"
        "        <etd:NIP>5260250995</etd:NIP>\r\n"
        "        <etd:ImiePierwsze>Anna</etd:ImiePierwsze>\r\n"
        "        <etd:Nazwisko>Nowak</etd:Nazwisko>\r\n"
        "        <etd:DataUrodzenia>1980-05-17</etd:DataUrodzenia>\r\n"
        "      </zb36:Podmiot1>\r\n"
        "      <zb36:PozycjeSzczegolowe>\r\n"
        "        <zb36:P_7>130001.00</zb36:P_7>\r\n"
        "        <zb36:P_8>40000.00</zb36:P_8>\r\n"
        "        <zb36:P_9>90001.00</zb36:P_9>\r\n"
        "        <zb36:P_22>130001.00</zb36:P_22>\r\n"
        "        <zb36:P_23>40000.00</zb36:P_23>\r\n"
        "        <zb36:P_24>90001.00</zb36:P_24>\r\n"
        "        <zb36:P_30>130001.00</zb36:P_30>\r\n"
        "        <zb36:P_31>40000.00</zb36:P_31>\r\n"
        "        <zb36:P_32>90001.00</zb36:P_32>\r\n"
        "      </zb36:PozycjeSzczegolowe>\r\n"
        "    </zb36:Zalacznik_PIT_B>\r\n"
        "  </Zalaczniki>\r\n"
        "</Deklaracja>\r\n");
    EXPECT_EQ(xml, want);
    EXPECT_TRUE(WellFormed(xml));
}

TEST(PitReturnBuild, LinearFileWithAttachmentsByteForByte)
{
    // The chain behind the main figures is 84000 - 15000 - 10000 - 5000 = 54000, taxed at 19% to
    // 10260. The paid advance of 5000 leaves 5260, and the IP Box tax of 1800 brings the amount
    // due to 7060.
    const QString xml = Built(LinearWithResearchAndIpBox());
    // P_181 stands before P_179 in this text, so the positions are not sorted by number and must
    // not be put in numeric order. The namespace of PIT/O is declared although that attachment is
    // absent. PIT/B has no taxpayer block here, unlike the one in the joint PIT-36.
    const QString want = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<Deklaracja xmlns=\"http://crd.gov.pl/wzor/2026/09/17/14379/\" "
        "xmlns:etd=\"http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2022/09/13/eD/DefinicjeTypy/\" "
        "xmlns:zb36x=\"http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2026/08/27/eD/PITB36X/\" "
        "xmlns:zo36lx=\"http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2026/08/24/eD/PITO36LX/\" "
        "xmlns:zbr36x=\"http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2026/08/27/eD/PITBR36X/\" "
        "xmlns:zip36x=\"http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2026/08/27/eD/PITIP36X/\">\r\n"
        "  <Naglowek>\r\n"
        "    <KodFormularza kodSystemowy=\"PIT36L (21)\" kodPodatku=\"PPL\" rodzajZobowiazania=\"Z\" "
        "wersjaSchemy=\"2-0E\">PIT-36L</KodFormularza>\r\n"
        "    <WariantFormularza>21</WariantFormularza>\r\n"
        "    <CelZlozenia poz=\"P_6\">1</CelZlozenia>\r\n"
        "    <Rok>2026</Rok>\r\n"
        "    <KodUrzedu>1206</KodUrzedu>\r\n"
        "  </Naglowek>\r\n"
        "  <Podmiot1 rola=\"Podatnik\">\r\n"
        "    <OsobaFizyczna>\r\n"
        "      <NIP>5260250995</NIP>\r\n"
        "      <ImiePierwsze>Anna</ImiePierwsze>\r\n"
        "      <Nazwisko>Nowak</Nazwisko>\r\n"
        "      <DataUrodzenia poz=\"P_10\">1980-05-17</DataUrodzenia>\r\n"
        "    </OsobaFizyczna>\r\n"
        "  </Podmiot1>\r\n"
        "  <PozycjeSzczegolowe>\r\n"
        "    <P_17>1</P_17>\r\n"
        "    <P_28>150000.00</P_28>\r\n"
        "    <P_29>70000.00</P_29>\r\n"
        "    <P_30>84000.00</P_30>\r\n"
        "    <P_32>5000</P_32>\r\n"
        "    <P_40>15000.00</P_40>\r\n"
        "    <P_41>10000.00</P_41>\r\n"
        "    <P_43>5000.00</P_43>\r\n"
        "    <P_50>54000.00</P_50>\r\n"
        "    <P_67>54000.00</P_67>\r\n"
        "    <P_70>54000.00</P_70>\r\n"
        "    <P_72>54000.00</P_72>\r\n"
        "    <P_73>54000</P_73>\r\n"
        "    <P_74>10260.00</P_74>\r\n"
        "    <P_78>10260.00</P_78>\r\n"
        "    <P_80>10260.00</P_80>\r\n"
        "    <P_81>10260</P_81>\r\n"
        "    <P_82>5000</P_82>\r\n"
        "    <P_83>5260</P_83>\r\n"
        "    <P_87>5000</P_87>\r\n"
        "    <P_105>5000</P_105>\r\n"
        "    <P_115>5000</P_115>\r\n"
        "    <P_136>5000</P_136>\r\n"
        "    <P_137>5000</P_137>\r\n"
        "    <P_143>1800</P_143>\r\n"
        "    <P_145>7060.00</P_145>\r\n"
        "    <P_178>1</P_178>\r\n"
        "    <P_181>1</P_181>\r\n"
        "    <P_179>1</P_179>\r\n"
        "  </PozycjeSzczegolowe>\r\n"
        "  <Zalaczniki>\r\n"
        "    <zb36x:Zalacznik_PIT_B>\r\n"
        "      <zb36x:Naglowek>\r\n"
        "        <zb36x:KodFormularza kodSystemowy=\"PIT/B (23)\" "
        "wersjaSchemy=\"1-0E\">PIT/B</zb36x:KodFormularza>\r\n"
        "        <zb36x:WariantFormularza>23</zb36x:WariantFormularza>\r\n"
        "      </zb36x:Naglowek>\r\n"
        "      <zb36x:PozycjeSzczegolowe>\r\n"
        "        <zb36x:P_7>150000.00</zb36x:P_7>\r\n"
        "        <zb36x:P_8>70000.00</zb36x:P_8>\r\n"
        "        <zb36x:P_9>80000.00</zb36x:P_9>\r\n"
        "        <zb36x:P_22>150000.00</zb36x:P_22>\r\n"
        "        <zb36x:P_23>70000.00</zb36x:P_23>\r\n"
        "        <zb36x:P_24>80000.00</zb36x:P_24>\r\n"
        "        <zb36x:P_26>4000.00</zb36x:P_26>\r\n"
        "        <zb36x:P_28>4000.00</zb36x:P_28>\r\n"
        "        <zb36x:P_29>84000.00</zb36x:P_29>\r\n"
        "        <zb36x:P_30>150000.00</zb36x:P_30>\r\n"
        "        <zb36x:P_31>70000.00</zb36x:P_31>\r\n"
        "        <zb36x:P_32>84000.00</zb36x:P_32>\r\n"
        "      </zb36x:PozycjeSzczegolowe>\r\n"
        "    </zb36x:Zalacznik_PIT_B>\r\n"
        "    <zbr36x:Zalacznik_PIT_BR>\r\n"
        "      <zbr36x:Naglowek>\r\n"
        "        <zbr36x:KodFormularza kodSystemowy=\"PITBR (7)\" "
        "wersjaSchemy=\"2-0E\">PIT/BR</zbr36x:KodFormularza>\r\n"
        "        <zbr36x:WariantFormularza>7</zbr36x:WariantFormularza>\r\n"
        "      </zbr36x:Naglowek>\r\n"
        "      <zbr36x:PozycjeSzczegolowe>\r\n"
        "        <zbr36x:P_9>2</zbr36x:P_9>\r\n"
        "        <zbr36x:P_15>3000.00</zbr36x:P_15>\r\n"
        "        <zbr36x:P_19>2000.00</zbr36x:P_19>\r\n"
        "        <zbr36x:P_31>5000.00</zbr36x:P_31>\r\n"
        "        <zbr36x:P_38>5000.00</zbr36x:P_38>\r\n"
        "        <zbr36x:P_64>5000.00</zbr36x:P_64>\r\n"
        "        <zbr36x:P_65>5000.00</zbr36x:P_65>\r\n"
        "        <zbr36x:P_66>0.00</zbr36x:P_66>\r\n"
        "        <zbr36x:P_79>2</zbr36x:P_79>\r\n"
        "        <zbr36x:P_80>1</zbr36x:P_80>\r\n"
        "      </zbr36x:PozycjeSzczegolowe>\r\n"
        "    </zbr36x:Zalacznik_PIT_BR>\r\n"
        "    <zip36x:Zalacznik_PIT_IP>\r\n"
        "      <zip36x:Naglowek>\r\n"
        "        <zip36x:KodFormularza kodSystemowy=\"PIT/IP (5)\" "
        "wersjaSchemy=\"2-0E\">PIT/IP</zip36x:KodFormularza>\r\n"
        "        <zip36x:WariantFormularza>5</zip36x:WariantFormularza>\r\n"
        "      </zip36x:Naglowek>\r\n"
        "      <zip36x:PozycjeSzczegolowe>\r\n"
        "        <zip36x:P_13>1</zip36x:P_13>\r\n"
        "        <zip36x:P_16>50000.00</zip36x:P_16>\r\n"
        "        <zip36x:P_17>10000.00</zip36x:P_17>\r\n"
        "        <zip36x:P_18>40000.00</zip36x:P_18>\r\n"
        "        <zip36x:P_19>0.00</zip36x:P_19>\r\n"
        "        <zip36x:P_20>36000.00</zip36x:P_20>\r\n"
        "        <zip36x:P_21>4000.00</zip36x:P_21>\r\n"
        "        <zip36x:P_22>0.00</zip36x:P_22>\r\n"
        "        <zip36x:P_29>36000</zip36x:P_29>\r\n"
        "        <zip36x:P_35>36000.00</zip36x:P_35>\r\n"
        "        <zip36x:P_38>36000.00</zip36x:P_38>\r\n"
        "        <zip36x:P_40>36000</zip36x:P_40>\r\n"
        "        <zip36x:P_41>1800</zip36x:P_41>\r\n"
        "        <zip36x:P_44>1800</zip36x:P_44>\r\n"
        "      </zip36x:PozycjeSzczegolowe>\r\n"
        "    </zip36x:Zalacznik_PIT_IP>\r\n"
        "  </Zalaczniki>\r\n"
        "  <Pouczenia>1</Pouczenia>\r\n"
        "</Deklaracja>\r\n");
    // The comparison covers the three attachments as well, so a changed amount has to be followed
    // through. The 4000 of non-qualified income, for example, appears in PIT/B and PIT/IP and is
    // part of the 84000 on the main form.
    EXPECT_EQ(xml, want);
    EXPECT_TRUE(WellFormed(xml));
}

// Against the official schemas with the attachment schemas they import, once
// those are in the tree.
TEST(PitReturnBuild, FilesValidAgainstTheOfficialSchemas)
{
    TPitReturnData joint2026 = JointCorrection();
    // Moving a fixture to the other year selects the other form variant. With the two changed
    // copies, both forms are built for 2025 and for 2026 without further fixtures.
    joint2026.Settlement.Year = 2026;
    TPitReturnData linear2025 = LinearWithResearchAndIpBox();
    linear2025.Settlement.Year = 2025;
    const QStringList pit36 = TPitReturnBuilder::SchemaFiles(QStringLiteral("PIT-36"));
    const QStringList pit36l = TPitReturnBuilder::SchemaFiles(QStringLiteral("PIT-36L"));
    // Index [0] is paired with the 2025 file and [1] with the 2026 one, for both forms. The linear
    // fixture is itself of 2026, so its changed copy goes first, the reverse of the joint pair.
    const int validated = ValidateWhereShipped({{pit36[0], Built(JointCorrection())},
                                                {pit36[1], Built(joint2026)},
                                                {pit36l[0], Built(linear2025)},
                                                {pit36l[1], Built(LinearWithResearchAndIpBox())}});
    // A count of zero means that no file was checked against a schema. The test is then reported
    // as skipped, so a run without schemas does not look like a passed validation.
    if (validated == 0)
        GTEST_SKIP() << "PIT-36_32.xsd, PIT-36L_21.xsd, their 2026 files and the attachment schemas are not in "
                        "schemas/edek yet: the files are checked byte for byte and for well-formedness only";
}

} // namespace vendaro::test
