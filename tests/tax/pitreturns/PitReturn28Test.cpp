// The lump-sum return: rate slots, the spread of the deductions over the
// rates, the lump-sum findings, the positions of PIT-28 and two whole files
// byte for byte (a sole trader; a partner with PIT/O and PIT-28/B).
#include "tax/pitreturns/PitReturn28.h"
#include "tax/pitreturns/PitReturnTestData.h"

#include <functional>

namespace vendaro::test {

using namespace pitreturn;

namespace {

// A sole trader at the lump sum with the given revenue by rate.
TPitReturnData LumpSum(std::initializer_list<TLedgerRateAmount> revenue, int year = 2025)
{
    TPitReturnData d = Owner(tfLumpSum, year);
    d.Settlement.RevenueByRate = revenue;
    // Revenue is added up from the same rows that are stored in RevenueByRate, so the total and
    // the breakdown agree: rows of 1000 and 1000 add 2000.
    for (const auto& r : revenue)
        d.Settlement.Revenue += r.Amount;
    return d;
}

// Turns a sole trader's return into a partner's. The list is the revenue of the whole partnership
// by rate, while Settlement.RevenueByRate keeps the partner's own part. With the default share of
// 50, a partner's 20000 at 8.5% therefore needs a partnership row of 40000.
void Partner(TPitReturnData& d, std::initializer_list<TLedgerRateAmount> partnership, const char* share = "50")
{
    d.Settlement.IsPartner = true;
    d.Partnership.Name = U8("Nowak i Syn s.c.");
    // The dashes are deliberate: the expected PIT-28/B holds 6761013717, so the builder has to
    // strip them before writing.
    d.Partnership.Nip = QStringLiteral("676-101-37-17");
    d.Partnership.Share = Amount(share);
    d.Partnership.RevenueByRate = partnership;
}

// Flattens the findings into one string each, with "! " for a blocking one and "~ " for a warning.
// Comparing the resulting list checks severity, wording, number and order of the findings in a
// single expectation.
QStringList Texts(const TPitReturnIssueArray& issues)
{
    QStringList texts;
    for (const auto& i : issues)
        texts << (i.Blocking ? QStringLiteral("! ") : QStringLiteral("~ ")) + i.Text;
    return texts;
}

} // namespace

TEST(PitReturn28, RateSlotsAndTexts)
{
    // The slot is the index into the TPit28RateAmounts arrays used by the other tests here, so
    // 8.5% is [4] and 12% is [6]. The numbering has gaps in this table: nothing here maps to 3 or
    // 7. A rate without a slot gives -1, which must not be used as an index.
    const std::tuple<const char*, int, const char*> cases[] = {
        {"2", 0, "2%"},     {"3", 1, "3%"},     {"5.5", 2, "5,5%"},  {"8.5", 4, "8,5%"},  {"10", 5, "10%"},
        {"12", 6, "12%"},   {"12.5", 8, "12,5%"}, {"14", 9, "14%"}, {"15", 10, "15%"},   {"17", 11, "17%"},
        {"7", -1, "7%"},    {"0", -1, "0%"},    {"8.25", -1, "8,25%"},
    };
    for (const auto& [rate, slot, text] : cases) {
        EXPECT_EQ(RateSlot(Amount(rate)), slot) << rate;
        // The text is produced for rates without a slot too, because the finding about an
        // unsupported rate has to name it. It has a decimal comma and no padding zeros: 8.25
        // becomes "8,25%" and 10 becomes "10%".
        EXPECT_EQ(RateText(Amount(rate)), U8(text)) << rate;
    }
}

TEST(PitReturn28, SpreadByRateAddsUpToTheAmount)
{
    TPit28RateAmounts two{};
    two[4] = Amount("1000");
    two[6] = Amount("1000");
    // The third argument is the total that the weights add up to. Each part is amount times weight
    // over total, here 100 * 1000 / 2000 = 50.
    auto parts = SpreadByRate(Amount("100"), two, Amount("2000"));
    EXPECT_EQ(parts[4], Amount("50"));
    EXPECT_EQ(parts[6], Amount("50"));

    TPit28RateAmounts three{};
    three[1] = three[2] = three[5] = Amount("1");
    // Equal thirds of 100 do not come out in whole grosze. Two parts are rounded to 33.33 and the
    // last rate with revenue takes the remainder, 100 - 66.66 = 33.34, so the parts still add up
    // to the amount spread.
    parts = SpreadByRate(Amount("100"), three, Amount("3"));
    EXPECT_EQ(parts[1], Amount("33.33"));
    EXPECT_EQ(parts[2], Amount("33.33"));
    EXPECT_EQ(parts[5], Amount("33.34"));

    // Nothing to spread, or nothing to spread over.
    EXPECT_EQ(SpreadByRate(Money(), three, Amount("3")), TPit28RateAmounts{});
    // A total of zero gives an array of zeros instead of a division by zero, even though the
    // weights themselves are not zero.
    EXPECT_EQ(SpreadByRate(Amount("100"), three, Money()), TPit28RateAmounts{});
}

TEST(PitReturn28, ThreePercentOnlyFillsTheFirstFormSlot)
{
    // One rate carries the whole revenue, so its share is 100.00 and the tax is 120000 * 3% =
    // 3600. With no deductions and no advances, the full 3600 is left to pay.
    TPitReturnData d = LumpSum({Rate("3", "120000")});
    const QString xml = TPitReturn28::Build(d, {});
    EXPECT_EQ(Value(xml, QStringLiteral("P_26")), QStringLiteral("120000.00"));
    EXPECT_EQ(Value(xml, QStringLiteral("P_35")), QStringLiteral("120000.00"));
    EXPECT_EQ(Value(xml, QStringLiteral("P_52")), QStringLiteral("120000.00"));
    EXPECT_EQ(Value(xml, QStringLiteral("P_76")), QStringLiteral("100.00"));
    EXPECT_EQ(Value(xml, QStringLiteral("P_212")), QStringLiteral("3600.00"));
    // These positions must be missing from the XML, not present with a zero. The list holds
    // neighbours of the filled positions, which catches a rate written one place off, and the
    // positions for deductions and for an overpayment.
    for (const char* absent : {"P_27", "P_36", "P_49", "P_51", "P_53", "P_75", "P_104", "P_105", "P_108", "P_238"})
        EXPECT_FALSE(Has(xml, QString::fromLatin1(absent))) << absent;
    EXPECT_EQ(Value(xml, QStringLiteral("P_237")), QStringLiteral("3600"));
}

TEST(PitReturn28, UnsupportedRateBlocksAndStaysOutOfTheTotals)
{
    // The 7% row has no slot and carries revenue, so it is reported. The 9% row has no slot
    // either, but its revenue is zero, so it is not named in Unsupported.
    TPitReturnData d = LumpSum({Rate("8.5", "10000"), Rate("7", "5000"), Rate("9", "0")});
    const auto a = TPitReturn28::Calculate(d);
    EXPECT_EQ(a.Total, Amount("10000"));
    EXPECT_EQ(a.Unsupported, QStringLiteral("7%"));
    // Shares are percentages of the supported total. 10000 out of 10000 gives 100; counting the
    // 5000 at 7% as well would give about 66.67.
    EXPECT_EQ(a.Shares[4], Amount("100"));
    // The settlement's tax is not set to match the return in this test, so further findings may
    // follow. That is why just the first one is compared, and why the list is checked for
    // emptiness before it is indexed.
    const auto issues = TPitReturn28::Validate(d, {});
    ASSERT_FALSE(issues.isEmpty());
    EXPECT_TRUE(issues[0].Blocking);
    EXPECT_EQ(issues[0].Text, U8("Przychód ze stawką 7% - poza zakresem pliku PIT-28 programu (stawki: 2%, 3%, "
                                 "5,5%, 8,5%, 10%, 12%, 12,5%, 14%, 15%, 17%)."));
}

TEST(PitReturn28, DeductionsSpreadOverTheRatesAndHealthNeverOnTwoPercent)
{
    TPitReturnData d = LumpSum({Rate("8.5", "1000"), Rate("12", "1000")});
    // The two deductions add up to 100 and the revenue is split evenly, so each rate takes 50.
    // Each base is then 1000 - 50 = 950, with tax of 950 * 8.5% = 80.75 and 950 * 12% = 114.
    d.Settlement.Calculation.SocialDeduction = Amount("60");
    d.Settlement.Calculation.OtherDeduction = Amount("40");
    auto a = TPitReturn28::Calculate(d);
    EXPECT_EQ(a.Deductions, Amount("100"));
    EXPECT_EQ(a.DeductionByRate[4], Amount("50"));
    EXPECT_EQ(a.DeductionByRate[6], Amount("50"));
    EXPECT_EQ(a.Base[4], Amount("950"));
    EXPECT_EQ(a.TaxByRate[4], Amount("80.75"));
    EXPECT_EQ(a.TaxByRate[6], Amount("114"));
    // The tax by rate keeps its grosze and the rounding to whole zlotys comes after the sum: 80.75
    // + 114 = 194.75, which becomes 195.
    EXPECT_EQ(a.Tax, Amount("195"));

    // Only 2 % revenue: the health deduction has nothing to go on.
    d = LumpSum({Rate("2", "5000")});
    d.Settlement.Calculation.HealthDeduction = Amount("300");
    a = TPitReturn28::Calculate(d);
    // The deduction is still reported as 300 because the cap looks at the revenue, not at the
    // rates. The spread over the rates is what stays at zero, so the 2% base remains 5000 and the
    // tax is 5000 * 2% = 100.
    EXPECT_EQ(a.HealthDeduction, Amount("300"));
    EXPECT_EQ(a.HealthByRate, TPit28RateAmounts{});
    EXPECT_EQ(a.AfterDeductions[0], Amount("5000"));
    EXPECT_EQ(a.Tax, Amount("100"));

    // Capped in order by what is left of the revenue.
    d = LumpSum({Rate("3", "1000")});
    // The order is social, health, loss, other, each limited by what the earlier ones leave of
    // 1000. Social takes 700 and health 200, so the loss of 500 is cut to 100 and the other
    // deduction of 10 gets nothing. Changing the order would change which deduction is cut.
    d.Settlement.Calculation.SocialDeduction = Amount("700");
    d.Settlement.Calculation.HealthDeduction = Amount("200");
    d.Settlement.Calculation.LossDeduction = Amount("500");
    d.Settlement.Calculation.OtherDeduction = Amount("10");
    a = TPitReturn28::Calculate(d);
    EXPECT_EQ(a.SocialDeduction, Amount("700"));
    EXPECT_EQ(a.HealthDeduction, Amount("200"));
    EXPECT_EQ(a.LossDeduction, Amount("100"));
    EXPECT_EQ(a.OtherDeduction, Money());
    EXPECT_EQ(a.AfterDeductionsTotal, Money());
}

TEST(PitReturn28, PartnerFindings)
{
    // Each case starts from the same sound partner, applies one change and gives the complete list
    // of findings expected. An unexpected extra finding therefore fails the case as well.
    struct Case {
        const char* name;
        std::function<void(TPitReturnData&)> change;
        QStringList want;
    };
    const Case cases[] = {
        {"a sound partner", [](TPitReturnData&) {}, {}},
        {"2 % revenue and a share of exactly 100",
         [](TPitReturnData& d) {
             // The 2% revenue is added on both sides, 100 for the partner and 200 for the
             // partnership. Without the partnership row the partner's part would exceed it and
             // could bring in a third finding.
             d.Settlement.RevenueByRate.append(Rate("2", "100"));
             d.Partnership.RevenueByRate.append(Rate("2", "200"));
             d.Partnership.Share = Amount("100");
         },
         {U8("! Wspólnik spółki z przychodem ze stawką 2% (produkty rolne) - załącznik PIT-28/B nie ma tej stawki; "
             "złóż zeznanie w e-Urzędzie Skarbowym."),
          U8("! Udział wspólnika w przychodach spółki - większy od 0 i mniejszy od 100% (PIT-28/B).")}},
        {"partnership NIP of nine digits",
         [](TPitReturnData& d) { d.Partnership.Nip = QStringLiteral("676-101-37-1"); },
         {U8("! NIP spółki - wymagany w załączniku PIT-28/B (dane firmy).")}},
        {"the first rate below the partner's part is named, the later not compared",
         [](TPitReturnData& d) {
             // Both rates are too low here: 19999.99 against 20000 and 1 against 10000. Just the
             // 8.5% one is expected, since the check stops at the first rate that falls short.
             d.Partnership.RevenueByRate = {Rate("8.5", "19999.99"), Rate("12", "1")};
         },
         {U8("! Przychód spółki ze stawką 8,5% (19999,99 zł) mniejszy od części wspólnika (20000,00 zł).")}},
        {"a rate summed over several partnership entries",
         [](TPitReturnData& d) {
             // The two 8.5% entries have to be added before the comparison: 10000 + 10000 equals
             // the partner's 20000, and equality is accepted. Compared one by one, either entry
             // would look too small.
             d.Partnership.RevenueByRate = {Rate("8.5", "10000"), Rate("12", "20000"), Rate("8.5", "10000")};
         },
         {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPitReturnData d = LumpSum({Rate("8.5", "20000"), Rate("12", "10000")});
        Partner(d, {Rate("8.5", "40000"), Rate("12", "20000")});
        c.change(d);
        // This has to come after the change, because a change may add revenue and so alter the
        // tax. Without it the warning about a differing settlement tax would appear among the
        // findings.
        d.Settlement.Calculation.Tax = TPitReturn28::Calculate(d).Tax;
        EXPECT_EQ(Texts(TPitReturn28::Validate(d, d.Partnership.RevenueByRate)), c.want);
    }
}

TEST(PitReturn28, SettlementTaxRoundedOtherwiseWarnsOnly)
{
    TPitReturnData d = LumpSum({Rate("3", "41133.33")});
    const auto a = TPitReturn28::Calculate(d);
    // The message below quotes this figure, so the test stops here if it is off. The tax comes
    // from 41133.33 * 3%, just under 1234 and rounded up to it.
    ASSERT_EQ(a.Tax, Amount("1234"));
    d.Settlement.Calculation.Tax = Amount("1235");
    const auto issues = TPitReturn28::Validate(d, {});
    EXPECT_EQ(Texts(issues), QStringList{U8("~ Ryczałt w zeznaniu (1234,00 zł) różni się od rozliczenia rocznego "
                                            "(1235,00 zł) - zaokrąglenia podstaw według stawek.")});
    EXPECT_FALSE(HasBlockingIssues(issues));
    // A warning does not keep the file from being written, even though the settlement's tax stays
    // at 1235 and differs from the return's 1234.
    EXPECT_TRUE(WellFormed(TPitReturn28::Build(d, {})));
}

TEST(PitReturn28, QuarterlyAdvancesAndTheirFlag)
{
    TPitReturnData d = LumpSum({Rate("15", "100000")});
    d.Settlement.AdvancePeriod = apQuarterly;
    // The last two arguments are the calculated and the paid amount. The January entry is a
    // monthly one in a quarterly year and must be ignored: counting its 999 would raise the paid
    // total from 15000 to 15999.
    d.Advances = {Advance(2025, 1, false, "999", "999"), Advance(2025, 3, true, "3750.40", "3750"),
                  Advance(2025, 6, true, "3750.50", "3751"), Advance(2025, 9, true, "3750", "3750"),
                  Advance(2025, 12, true, "3749", "3749")};
    const QString xml = TPitReturn28::Build(d, {});
    // The positions run by month from P_239 for January, so March is P_241, June P_244, September
    // P_247 and December P_250. They hold the calculated amounts in whole zlotys: 3750.40 goes
    // down to 3750 and 3750.50 goes up to 3751.
    EXPECT_EQ(Value(xml, QStringLiteral("P_241")), QStringLiteral("3750"));
    EXPECT_EQ(Value(xml, QStringLiteral("P_244")), QStringLiteral("3751"));
    EXPECT_EQ(Value(xml, QStringLiteral("P_247")), QStringLiteral("3750"));
    EXPECT_EQ(Value(xml, QStringLiteral("P_250")), QStringLiteral("3749"));
    EXPECT_FALSE(Has(xml, QStringLiteral("P_239")));
    // This is the sum of the paid amounts, 3750 + 3751 + 3750 + 3749 = 15000. It equals the tax of
    // 100000 * 15%, so the position to pay is written as 0 and not left out.
    EXPECT_EQ(Value(xml, QStringLiteral("P_236")), QStringLiteral("15000"));
    EXPECT_EQ(Value(xml, QStringLiteral("P_267")), QStringLiteral("1"));
    EXPECT_EQ(Value(xml, QStringLiteral("P_237")), QStringLiteral("0"));
    // The overpayment comes before the position to pay, which is then left out.
    d.Advances[4].PaidAmount = Amount("3800");
    // Raising December from 3749 to 3800 brings the paid total to 15051, which is 51 more than the
    // tax of 15000.
    const QString over = TPitReturn28::Build(d, {});
    EXPECT_EQ(Value(over, QStringLiteral("P_238")), QStringLiteral("51"));
    EXPECT_FALSE(Has(over, QStringLiteral("P_237")));
    const QStringList leaves = Leaves(over);
    EXPECT_LT(leaves.indexOf(QStringLiteral("P_236")), leaves.indexOf(QStringLiteral("P_238")));
    EXPECT_LT(leaves.indexOf(QStringLiteral("P_238")), leaves.indexOf(QStringLiteral("P_241")));
}

namespace {

// A sole trader of 2025: revenue at 8.5 % and 12 %, social contributions, one
// monthly advance, a public-benefit organisation and a refund account.
TPitReturnData SoleTrader()
{
    TPitReturnData d = LumpSum({Rate("8.5", "60000"), Rate("12", "40000")});
    // Deductions follow the 60/40 split of the revenue: social gives 3000 and 2000, health 600 and
    // 400. The bases become 56400 and 37600, the taxes 4794 and 4512, and together 9306.
    d.Settlement.Calculation.SocialDeduction = Amount("5000");
    d.Settlement.Calculation.HealthDeduction = Amount("1000");
    // The two amounts differ so that they can be told apart in the file. The calculated 9999.50
    // appears as 10000 in P_250, while the paid 9000 goes into P_236 and leaves 9306 - 9000 = 306
    // to pay.
    d.Advances = {Advance(2025, 12, false, "9999.50", "9000")};
    // The outer spaces must be trimmed and the inner ones kept. The refund account below is
    // treated differently: it loses its spaces and gains the prefix PL.
    d.Phone = QStringLiteral(" 600 100 200 ");
    d.OppKrs = QStringLiteral("0000123456");
    d.OppAmount = Amount("10.50");
    d.OppConsent = true;
    d.RefundAccount = QStringLiteral("12 1020 1026 0000 0402 0187 5811");
    return d;
}

// A partner of 2026 with another deduction from revenue (so PIT/O) and the
// partnership's revenue by rate (PIT-28/B).
TPitReturnData PartnerOf2026()
{
    TPitReturnData d = LumpSum({Rate("8.5", "30000")}, 2026);
    // The 2% and 7% rows are here to be left out. The attachment shows 60000 at 8.5% and the same
    // 60000 as its total, not 61500.
    Partner(d, {Rate("8.5", "60000"), Rate("2", "1000"), Rate("7", "500")});
    // This deduction brings in PIT/O, which repeats the description and the 1200. It also lowers
    // the base to 28800, so the tax is 28800 * 8.5% = 2448.
    d.Settlement.Calculation.OtherDeduction = Amount("1200");
    d.Settlement.OtherDeductionsDescription = QStringLiteral("Wydatki na cele mieszkaniowe");
    d.Correction = true;
    d.Email = QStringLiteral("anna@example.pl");
    return d;
}

} // namespace

TEST(PitReturn28, SoleTraderFileByteForByte)
{
    const TPitReturnData d = SoleTrader();
    // The root element declares the namespaces of both attachments although this file has none.
    // Line ends are CRLF, and the taxpayer block comes from OwnerSubject, whose argument names the
    // position of the birth date.
    const QString want = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<Deklaracja xmlns=\"http://crd.gov.pl/wzor/2025/10/10/13916/\" "
        "xmlns:etd=\"http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2022/09/13/eD/DefinicjeTypy/\" "
        "xmlns:z28b=\"http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2023/10/27/eD/PIT28B/\" "
        "xmlns:zo28=\"http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2025/08/27/eD/PITO28/\">\r\n"
        "  <Naglowek>\r\n"
        "    <KodFormularza kodSystemowy=\"PIT-28 (27)\" kodPodatku=\"PPE\" rodzajZobowiazania=\"Z\" "
        "wersjaSchemy=\"1-1E\">PIT-28</KodFormularza>\r\n"
        "    <WariantFormularza>27</WariantFormularza>\r\n"
        "    <CelZlozenia poz=\"P_6\">1</CelZlozenia>\r\n"
        "    <Rok>2025</Rok>\r\n"
        "    <KodUrzedu>1206</KodUrzedu>\r\n"
        "  </Naglowek>\r\n") +
        OwnerSubject("P_10") + QStringLiteral(
        "  <PozycjeSzczegolowe>\r\n"
        "    <P_28>60000.00</P_28>\r\n"
        "    <P_30>40000.00</P_30>\r\n"
        "    <P_35>100000.00</P_35>\r\n"
        "    <P_55>60000.00</P_55>\r\n"
        "    <P_57>40000.00</P_57>\r\n"
        "    <P_63>100000.00</P_63>\r\n"
        "    <P_79>60.00</P_79>\r\n"
        "    <P_81>40.00</P_81>\r\n"
        "    <P_98>5000.00</P_98>\r\n"
        "    <P_100>95000.00</P_100>\r\n"
        "    <P_104>5000.00</P_104>\r\n"
        "    <P_105>1000.00</P_105>\r\n"
        "    <P_107>1000.00</P_107>\r\n"
        "    <P_112>3000.00</P_112>\r\n"
        "    <P_114>2000.00</P_114>\r\n"
        "    <P_123>600.00</P_123>\r\n"
        "    <P_125>400.00</P_125>\r\n"
        "    <P_135>56400.00</P_135>\r\n"
        "    <P_137>37600.00</P_137>\r\n"
        "    <P_144>94000.00</P_144>\r\n"
        "    <P_200>56400</P_200>\r\n"
        "    <P_202>37600</P_202>\r\n"
        "    <P_215>4794.00</P_215>\r\n"
        "    <P_217>4512.00</P_217>\r\n"
        "    <P_224>9306.00</P_224>\r\n"
        "    <P_228>9306.00</P_228>\r\n"
        "    <P_230>9306.00</P_230>\r\n"
        "    <P_232>9306</P_232>\r\n"
        "    <P_236>9000</P_236>\r\n"
        "    <P_237>306</P_237>\r\n"
        "    <P_250>10000</P_250>\r\n"
        "    <P_253>0000123456</P_253>\r\n"
        "    <P_254>10.5</P_254>\r\n"
        "    <P_256>1</P_256>\r\n"
        "    <P_257>600 100 200</P_257>\r\n"
        "    <P_271_1>PL12102010260000040201875811</P_271_1>\r\n"
        "  </PozycjeSzczegolowe>\r\n"
        "  <Pouczenia>1</Pouczenia>\r\n"
        "</Deklaracja>\r\n");
    const QString xml = TPitReturn28::Build(d, {});
    EXPECT_EQ(xml, want);
    EXPECT_TRUE(WellFormed(xml));
}

TEST(PitReturn28, PartnerFileWithPitOAndPit28BByteForByte)
{
    const TPitReturnData d = PartnerOf2026();
    // The partner's revenue stands in P_38 and P_45, where the sole trader's at the same rate
    // stands in P_28 and P_35. The form variant, namespaces and schema versions are those for
    // 2026, so a change for one year must leave the other file's text alone.
    const QString want = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
        "<Deklaracja xmlns=\"http://crd.gov.pl/wzor/2026/09/14/14369/\" "
        "xmlns:etd=\"http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2022/09/13/eD/DefinicjeTypy/\" "
        "xmlns:z28b=\"http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2026/08/27/eD/PIT28B/\" "
        "xmlns:zo28=\"http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2026/08/24/eD/PITO28/\">\r\n"
        "  <Naglowek>\r\n"
        "    <KodFormularza kodSystemowy=\"PIT-28 (28)\" kodPodatku=\"PPE\" rodzajZobowiazania=\"Z\" "
        "wersjaSchemy=\"1-1E\">PIT-28</KodFormularza>\r\n"
        "    <WariantFormularza>28</WariantFormularza>\r\n"
        "    <CelZlozenia poz=\"P_6\">2</CelZlozenia>\r\n"
        "    <Rok>2026</Rok>\r\n"
        "    <KodUrzedu>1206</KodUrzedu>\r\n"
        "  </Naglowek>\r\n") +
        OwnerSubject("P_10") + QStringLiteral(
        "  <PozycjeSzczegolowe>\r\n"
        "    <P_7>1</P_7>\r\n"
        "    <P_38>30000.00</P_38>\r\n"
        "    <P_45>30000.00</P_45>\r\n"
        "    <P_55>30000.00</P_55>\r\n"
        "    <P_63>30000.00</P_63>\r\n"
        "    <P_79>100.00</P_79>\r\n"
        "    <P_99>1200.00</P_99>\r\n"
        "    <P_100>28800.00</P_100>\r\n"
        "    <P_104>1200.00</P_104>\r\n"
        "    <P_112>1200.00</P_112>\r\n"
        "    <P_135>28800.00</P_135>\r\n"
        "    <P_144>28800.00</P_144>\r\n"
        "    <P_200>28800</P_200>\r\n"
        "    <P_215>2448.00</P_215>\r\n"
        "    <P_224>2448.00</P_224>\r\n"
        "    <P_228>2448.00</P_228>\r\n"
        "    <P_230>2448.00</P_230>\r\n"
        "    <P_232>2448</P_232>\r\n"
        "    <P_236>0</P_236>\r\n"
        "    <P_237>2448</P_237>\r\n"
        "    <P_258>anna@example.pl</P_258>\r\n"
        "    <P_259>1</P_259>\r\n"
        "    <P_262>1</P_262>\r\n"
        "  </PozycjeSzczegolowe>\r\n"
        "  <Pouczenia>1</Pouczenia>\r\n"
        "  <Zalaczniki>\r\n"
        "    <zo28:Zalacznik_PIT_O>\r\n"
        "      <zo28:Naglowek>\r\n"
        "        <zo28:KodFormularza kodSystemowy=\"PPE/OD (31)\" wersjaSchemy=\"1-0E\">PIT/O</zo28:KodFormularza>\r\n"
        "        <zo28:WariantFormularza>31</zo28:WariantFormularza>\r\n"
        "      </zo28:Naglowek>\r\n"
        "      <zo28:Podmiot1 rola=\"Podatnik\">\r\n"
        "        <etd:NIP>5260250995</etd:NIP>\r\n"
        "        <etd:ImiePierwsze>Anna</etd:ImiePierwsze>\r\n"
        "        <etd:Nazwisko>Nowak</etd:Nazwisko>\r\n"
        "        <etd:DataUrodzenia>1980-05-17</etd:DataUrodzenia>\r\n"
        "      </zo28:Podmiot1>\r\n"
        "      <zo28:PozycjeSzczegolowe>\r\n"
        "        <zo28:P_39>Wydatki na cele mieszkaniowe</zo28:P_39>\r\n"
        "        <zo28:P_40>1200.00</zo28:P_40>\r\n"
        "        <zo28:P_42>1200.00</zo28:P_42>\r\n"
        "        <zo28:P_57>0.00</zo28:P_57>\r\n"
        "      </zo28:PozycjeSzczegolowe>\r\n"
        "    </zo28:Zalacznik_PIT_O>\r\n"
        "    <z28b:Zalacznik_PIT-28_B>\r\n"
        "      <z28b:Naglowek>\r\n"
        "        <z28b:KodFormularza kodSystemowy=\"PIT28B (20)\" wersjaSchemy=\"2-0E\">PIT-28/B</z28b:KodFormularza>\r\n"
        "        <z28b:WariantFormularza>20</z28b:WariantFormularza>\r\n"
        "      </z28b:Naglowek>\r\n"
        "      <z28b:PozycjeSzczegolowe>\r\n"
        "        <z28b:P_6>1</z28b:P_6>\r\n"
        "        <z28b:P_C typ=\"G\">\r\n"
        "          <z28b:P_C7>Nowak i Syn s.c.</z28b:P_C7>\r\n"
        "          <z28b:P_C8>6761013717</z28b:P_C8>\r\n"
        "          <z28b:P_C9>50.00</z28b:P_C9>\r\n"
        "          <z28b:P_C10>60000.00</z28b:P_C10>\r\n"
        "          <z28b:P_C13>60000.00</z28b:P_C13>\r\n"
        "          <z28b:P_C29>30000.00</z28b:P_C29>\r\n"
        "          <z28b:P_C32>30000.00</z28b:P_C32>\r\n"
        "        </z28b:P_C>\r\n"
        "        <z28b:P_50>30000.00</z28b:P_50>\r\n"
        "      </z28b:PozycjeSzczegolowe>\r\n"
        "    </z28b:Zalacznik_PIT-28_B>\r\n"
        "  </Zalaczniki>\r\n"
        "</Deklaracja>\r\n");
    // The second argument supplies the partnership's rows for PIT-28/B. The sole trader passes an
    // empty list there.
    const QString xml = TPitReturn28::Build(d, d.Partnership.RevenueByRate);
    EXPECT_EQ(xml, want);
    EXPECT_TRUE(WellFormed(xml));
}

// Against the official schemas with their imports, once those are in the tree.
TEST(PitReturn28, FilesValidAgainstTheOfficialSchemas)
{
    const QStringList files = TPitReturnBuilder::SchemaFiles(QStringLiteral("PIT-28"));
    const TPitReturnData soleTrader = SoleTrader();
    const TPitReturnData partner = PartnerOf2026();
    // The index picks the schema by year: [0] goes with the 2025 file and [1] with the 2026 one.
    // Swapping them would check a file against the wrong form variant.
    const int validated = ValidateWhereShipped({{files[0], TPitReturn28::Build(soleTrader, {})},
                                                {files[1], TPitReturn28::Build(partner, partner.Partnership.RevenueByRate)}});
    if (validated == 0)
        GTEST_SKIP() << "PIT-28_27.xsd and PIT-28_28.xsd are not in schemas/edek yet: the files are checked byte for "
                        "byte and for well-formedness only";
}

} // namespace vendaro::test
