// The whole return file of a tax year: the checks first, then PIT-28 through
// its own builder or PIT-36 / PIT-36L with their attachments. Positions that
// depend on a condition are left out otherwise, never written as 0.
#include "tax/pitreturns/PitReturn.h"
#include "tax/pitreturns/PitReturn28.h"
#include "tax/pitreturns/PitReturnWriting.h"
#include "tax/pitreturns/PitReturnXml.h"

namespace vendaro {

namespace {

// Turns the data of one tax year into the complete XML text of a return. Build validates, computes
// the amounts and hands them read-only to the builder of the form, whose Write helpers append to
// one shared TPitXmlWriter. The helpers keep no state of their own, so the order of calls is the
// order of elements in the result, and each Open here is closed in the function that made it. The
// attachments are nested in the form's root and rely on the namespace prefixes declared there.
const QString LossSource = QStringLiteral("pozarolnicza działalność gospodarcza");

using TPositions = TPitPositions;

// Goes through the taxpayer's rows twice because the business positions 87 to 91 stand between two
// groups: employment and pension rows before them, the remaining sources after. Both tests must
// stay exact opposites, or a row would be written twice or dropped.
void WritePit36Incomes(TPitXmlWriter& w, const TPitReturnAmounts& a)
{
    TPositions p(w);
    for (const TPitReturnSourceRow& row : a.OwnRows)
        if (row.Source == pisEmployment || row.Source == pisPension)
            TPitReturnBuilder::WriteSourceRow(w, row, 0);
    p.Amount(87, a.Revenue);
    p.Amount(88, a.Costs);
    p.Amount(89, a.Income);
    p.AmountIfPositive(90, a.Loss);
    p.Whole(91, a.AdvancesDue);
    for (const TPitReturnSourceRow& row : a.OwnRows)
        if (row.Source != pisEmployment && row.Source != pisPension)
            TPitReturnBuilder::WriteSourceRow(w, row, 0);
    // The totals of the taxpayer's sources close his block; without a joint spouse the function
    // ends after them.
    p.Amount(135, a.TotalRevenue);
    p.Amount(136, a.TotalCosts);
    p.Amount(137, a.TotalIncome);
    p.Whole(138, a.TotalSourceAdvances);
    if (!a.JointSpouse)
        return;
    // The offset 62 is the distance between the taxpayer's block and the spouse's: 135 + 62 = 197
    // for the revenue total and 138 + 62 = 200 for the advances.
    for (const TPitReturnSourceRow& row : a.SpouseRows)
        TPitReturnBuilder::WriteSourceRow(w, row, 62);
    p.Amount(197, a.SpouseRevenue);
    p.Amount(198, a.SpouseCosts);
    p.Amount(199, a.SpouseIncome);
    p.Whole(200, a.SpouseAdvances);
}

// Writes the way from income to tax in the order of the form. A spouse's position follows the
// taxpayer's directly and is written only for a joint return.
void WritePit36Tax(TPitXmlWriter& w, const TPitReturnAmounts& a)
{
    TPositions p(w);
    const bool joint = a.JointSpouse;
    if (a.LossDeduction > Money()) {
        // The position name has a suffix, which the integer positions of TPositions do not
        // express, so the element is named in full.
        w.Element(QStringLiteral("P_205_1"), LossSource);
        p.Amount(206, a.LossDeduction);
    }
    p.AmountIfPositive(208, a.SocialDeduction);
    if (joint)
        p.AmountIfPositive(209, a.SpouseSocialDeduction);
    p.Amount(210, a.IncomeAfterSocial);
    if (joint)
        p.Amount(211, a.SpouseIncomeAfterSocial);
    p.AmountIfPositive(212, a.OtherDeduction);
    if (joint)
        p.AmountIfPositive(213, a.SpouseOtherDeduction);
    p.AmountIfPositive(214, a.ResearchDeduction);
    // No deduction is written between these positions, so the same income is repeated in each. The
    // spouse's figure takes the next number: 232 and 233, 280 and 281, 286 and 287, 290 and 291.
    for (int position : {232, 280, 286, 290}) {
        p.Amount(position, a.IncomeAfterDeductions);
        if (joint)
            p.Amount(position + 1, a.SpouseIncomeAfterDeductions);
    }
    p.Amount(292, a.CombinedBase);
    p.Whole(295, a.BaseRounded);
    p.Amount(296, a.CalculatedTax);
    p.Amount(301, a.CalculatedTax);
    p.AmountIfPositive(302, a.TaxDeduction);
    if (joint)
        p.AmountIfPositive(303, a.SpouseTaxDeduction);
    p.Amount(304, a.TaxAfterDeductions);
    p.Whole(306, a.Tax);
    p.Amount(307, a.TotalAdvancesDue);
    // The sign picks the position and the value is written without it: 1200 goes to 308, -300 goes
    // to 309 as 300, and zero counts as 308.
    if (a.DueDifference >= Money())
        p.Amount(308, a.DueDifference);
    else
        p.Amount(309, -a.DueDifference);
    // The yearly totals below lie 13 above two of the numbers passed here: 327 + 13 = 340 and 348
    // + 13 = 361. PIT-36L keeps the same distances with 102 and 115, 123 and 136.
    p.Periods(a.Periods, 309, 327, 327, 348);
    p.Whole(340, a.AdvancesDue);
    p.Whole(361, a.AdvancesPaid);
}

void WritePit36Balance(TPitXmlWriter& w, const TPitReturnData& data, const TPitReturnAmounts& a)
{
    TPositions p(w);
    const bool joint = a.JointSpouse;
    // One spouse's unused child relief is enough to open this section. The refund in 418 is then
    // written without a further test, while the parts above it appear only when positive.
    if (a.ChildUnused > Money() || a.SpouseChildUnused > Money()) {
        p.AmountIfPositive(414, a.Contributions);
        if (joint)
            p.AmountIfPositive(415, a.SpouseContributions);
        p.AmountIfPositive(416, a.ChildUnused);
        if (joint)
            p.AmountIfPositive(417, a.SpouseChildUnused);
        p.Amount(418, a.ChildRefund);
    }
    p.Whole(419, a.TotalAdvancesPaid);
    if (a.IpTax > Money())
        p.Whole(429, a.IpTax);
    // The form's own order: the overpayment before the balance after the refund.
    if (a.Overpayment.IsZero())
        p.Amount(433, a.ToPay);
    p.AmountIfPositive(435, a.Overpayment);
    // The balance after the refund makes sense only when tax is left to pay, so an overpayment
    // suppresses it. The total refund in 436 depends on the child refund alone.
    if (a.ChildRefund > Money() && a.Overpayment.IsZero())
        p.Amount(434, a.ToPayAfterRefund);
    if (a.ChildRefund > Money())
        p.Amount(436, a.TotalRefund);
    WritePitOppAndContact(w, data, 510);
    // 516 is set without a condition, just as WriteAttachments writes PIT/B without one. The three
    // flags below test the same fields that decide there whether an attachment is written; change
    // both places together, or the form will announce attachments it does not contain.
    p.Flag(516);
    if (a.PitBr)
        p.Flag(517);
    if (a.PitIp)
        p.Flag(519);
    if (a.PitO)
        p.Flag(525);
    // Trimming serves the test only, so an account of blanks counts as none; RefundAccountIban
    // receives the text as entered.
    if (!data.RefundAccount.trimmed().isEmpty()) {
        w.Element(QStringLiteral("P_536_1"), QStringLiteral("1"));
        w.Element(QStringLiteral("P_539_1"), RefundAccountIban(data.RefundAccount));
    }
}

void WriteSpouse(TPitXmlWriter& w, const TPitSpouse& spouse, const TPitReturnAmounts& a)
{
    w.Open(QStringLiteral("Podmiot2"), QStringLiteral(" rola=\"Małżonek\""));
    w.Open(QStringLiteral("OsobaFizyczna"));
    // The identity is written without a prefix and with a position attribute here; PIT/O calls the
    // same function with "etd:" and no attribute.
    WritePitSpouseIdentity(w, spouse, QString(), QStringLiteral(" poz=\"P_26\""));
    w.Close();
    // A deceased spouse has no address, one at the taxpayer's address needs none.
    if (a.Method == 2 && !spouse.SameAddress) {
        // WriteAddress takes the taxpayer's address type, so the spouse's separate fields are
        // copied into one. A field added to the address has to be copied here as well.
        TPitReturnAddress address;
        address.Voivodeship = spouse.Voivodeship;
        address.County = spouse.County;
        address.Commune = spouse.Commune;
        address.Street = spouse.Street;
        address.HouseNumber = spouse.HouseNumber;
        address.FlatNumber = spouse.FlatNumber;
        address.City = spouse.City;
        address.PostalCode = spouse.PostalCode;
        TPitReturnBuilder::WriteAddress(w, address);
    }
    w.Close();
}

// The PIT-36L counterpart of the three PIT-36 position writers, for one person. It also writes the
// health deduction, which the PIT-36 writers leave out.
void WritePit36LPositions(TPitXmlWriter& w, const TPitReturnData& data, const TPitReturnAmounts& a)
{
    TPositions p(w);
    const TAdvancePeriod period = data.Settlement.AdvancePeriod;
    if (data.Correction)
        p.Flag(7);
    if (period == apQuarterly)
        p.Flag(17);
    if (period == apSimplified)
        p.Flag(18);
    p.Amount(28, a.Revenue);
    p.Amount(29, a.Costs);
    p.Amount(30, a.Income);
    p.AmountIfPositive(31, a.Loss);
    p.Whole(32, a.AdvancesDue);
    if (a.LossDeduction > Money()) {
        p.Text(38, LossSource);
        p.Amount(39, a.LossDeduction);
    }
    p.AmountIfPositive(40, a.SocialDeduction);
    p.AmountIfPositive(41, a.HealthDeduction);
    p.AmountIfPositive(42, a.OtherDeduction);
    p.AmountIfPositive(43, a.ResearchDeduction);
    // As in PIT-36, one amount fills several positions, with no spouse's position beside them.
    for (int position : {50, 67, 70, 72})
        p.Amount(position, a.IncomeAfterDeductions);
    p.Whole(73, a.BaseRounded);
    p.Amount(74, a.CalculatedTax);
    p.Amount(78, a.CalculatedTax);
    p.AmountIfPositive(79, a.TaxDeduction);
    p.Amount(80, a.TaxAfterDeductions);
    p.Whole(81, a.Tax);
    p.Whole(82, a.AdvancesDue);
    // Same choice by sign as in PIT-36, but this form takes the difference through Whole, not
    // Amount.
    if (a.DueDifference >= Money())
        p.Whole(83, a.DueDifference);
    else
        p.Whole(84, -a.DueDifference);
    p.Periods(a.Periods, 84, 102, 102, 123);
    p.Whole(115, a.AdvancesDue);
    p.Whole(136, a.AdvancesPaid);
    p.Whole(137, a.AdvancesPaid);
    if (a.IpTax > Money())
        p.Whole(143, a.IpTax);
    if (a.Overpayment.IsZero())
        p.Amount(145, a.ToPay);
    p.AmountIfPositive(146, a.Overpayment);
    WritePitOppAndContact(w, data, 172);
    // Set without a condition because PIT/B is written with every PIT-36L; the flags after it
    // follow the conditions of WriteAttachments.
    p.Flag(178);
    // The form's own order: the research flag before the IP Box one.
    if (a.PitBr)
        p.Flag(181);
    if (a.PitIp)
        p.Flag(179);
    if (a.PitO)
        p.Flag(185);
    if (!data.RefundAccount.trimmed().isEmpty())
        w.Element(QStringLiteral("P_192_1"), RefundAccountIban(data.RefundAccount));
}

// The attachments of one form: their namespace prefixes and namespaces, and
// whether they carry the subject block.
struct TPitAttachmentSet {
    // Each prefix is followed by its namespace. The builders fill the members by position and all
    // of them are strings, so a changed order still compiles and binds prefixes to the wrong
    // namespaces.
    QString B, BNamespace, O, ONamespace, BR, BRNamespace, IP, IPNamespace;
    bool WithSubject = false;
};

// The root's namespaces: PIT/B and PIT/O always, PIT/BR and PIT/IP when written.
QString RootAttributes(const QString& formNamespace, const TPitAttachmentSet& set, const TPitReturnAmounts& a)
{
    // Each piece starts with a blank because the result is appended directly to the name of the
    // root element.
    QString root = FormatInvariant(QStringLiteral(" xmlns=\"%s\" xmlns:etd=\"%s\" xmlns:%s=\"%s\" xmlns:%s=\"%s\""),
                                   formNamespace, PitCommonTypesNamespace(), set.B, set.BNamespace, set.O,
                                   set.ONamespace);
    // The condition must match the one in WriteAttachments: a prefix that is used but not declared
    // makes the XML invalid for a namespace-aware parser.
    if (a.PitBr)
        root += FormatInvariant(QStringLiteral(" xmlns:%s=\"%s\""), set.BR, set.BRNamespace);
    if (a.PitIp)
        root += FormatInvariant(QStringLiteral(" xmlns:%s=\"%s\""), set.IP, set.IPNamespace);
    return root;
}

// Writes the attachments in the fixed order PIT/B, PIT/BR, PIT/IP, PIT/O. PIT/O receives neither
// the amounts nor the subject switch, since its writer calculates for itself and writes the
// subject in either form.
void WriteAttachments(TPitXmlWriter& w, const TPitReturnData& data, const TPitReturnAmounts& a,
                      const TPitAttachmentSet& set)
{
    w.Open(QStringLiteral("Zalaczniki"));
    TPitReturnBuilder::WritePitB(w, data, a, set.B, set.WithSubject);
    if (a.PitBr)
        TPitReturnBuilder::WritePitBR(w, data, a, set.BR, set.WithSubject);
    if (a.PitIp)
        TPitReturnBuilder::WritePitIP(w, data, set.IP, set.WithSubject);
    if (a.PitO)
        TPitReturnBuilder::WritePitO(w, data, set.O);
    w.Close();
}

} // namespace

// Throws EPitReturnError with the text of the issues when one of them blocks; other issues do not
// stop the file. The lump sum leaves before Calculate because TPitReturn28 has its own
// calculation. Of the remaining tax forms only the linear one gives PIT-36L, any other value gives
// PIT-36.
QString TPitReturnBuilder::Build(const TPitReturnData& data)
{
    const TPitReturnIssueArray issues = Validate(data);
    if (HasBlockingIssues(issues))
        throw EPitReturnError(QStringLiteral("Nie można utworzyć zeznania:\r\n") + PitIssuesText(issues));
    if (data.Settlement.TaxForm == tfLumpSum)
        return TPitReturn28::Build(data, data.Partnership.RevenueByRate);
    const TPitReturnAmounts amounts = Calculate(data);
    return data.Settlement.TaxForm == tfLinear ? BuildPit36L(data, amounts) : BuildPit36(data, amounts);
}

QString TPitReturnBuilder::BuildPit36(const TPitReturnData& data, const TPitReturnAmounts& a)
{
    const TPitReturnSchemas schemas = TPitReturnSchemas::ForYear(data.Settlement.Year);
    const TAdvancePeriod period = data.Settlement.AdvancePeriod;
    // The PIT/O prefix is more than a label: PitOFormOf compares it with "zo3x" to recognise
    // PIT-36, so renaming it here would lose the spouse and the children in that attachment.
    const TPitAttachmentSet set{QStringLiteral("zb36"),  schemas.PitB,    QStringLiteral("zo3x"),
                                schemas.PitO3X,          QStringLiteral("zbr36"), schemas.PitBR36,
                                QStringLiteral("zip36"), schemas.PitIP36, true};
    TPitXmlWriter w;
    w.Open(QStringLiteral("Deklaracja"), RootAttributes(schemas.Pit36, set, a));
    WriteHeader(w, data, QStringLiteral("PIT-36"),
                FormatInvariant(QStringLiteral(" kodSystemowy=\"PIT-36 (32)\" kodPodatku=\"PIT\" "
                                               "rodzajZobowiazania=\"Z\" wersjaSchemy=\"%s\""),
                                schemas.Pit36Version),
                QStringLiteral("32"), QStringLiteral("P_10"));
    w.Open(QStringLiteral("Podmiot1"), QStringLiteral(" rola=\"Podatnik\""));
    WritePerson(w, data, QStringLiteral("P_14"));
    WriteAddress(w, data.Address);
    w.Close();
    if (a.JointSpouse)
        WriteSpouse(w, data.Settlement.Spouse, a);

    w.Open(QStringLiteral("PozycjeSzczegolowe"));
    TPositions p(w);
    p.Text(6, QString::number(a.Method));
    if (data.Correction)
        p.Flag(11);
    if (period == apQuarterly)
        p.Flag(52);
    if (period == apSimplified)
        p.Flag(54);
    WritePit36Incomes(w, a);
    WritePit36Tax(w, a);
    WritePit36Balance(w, data, a);
    w.Close();

    // Both declarations stand before the attachments in this form. PIT-36L has only `Pouczenia`
    // and puts it after them.
    w.Element(QStringLiteral("Oswiadczenie"), QStringLiteral("1"));
    w.Element(QStringLiteral("Pouczenia"), QStringLiteral("1"));
    WriteAttachments(w, data, a, set);
    w.Close();
    return w.Text();
}

// Differs from BuildPit36 in the schemas, the prefixes and the missing spouse block. The prefix
// "zo36lx" makes PIT/O leave out the positions it does not write for this form.
QString TPitReturnBuilder::BuildPit36L(const TPitReturnData& data, const TPitReturnAmounts& a)
{
    const TPitReturnSchemas schemas = TPitReturnSchemas::ForYear(data.Settlement.Year);
    // The attachments of PIT-36L carry no subject block.
    const TPitAttachmentSet set{QStringLiteral("zb36x"),  schemas.PitBX,    QStringLiteral("zo36lx"),
                                schemas.PitO36LX,         QStringLiteral("zbr36x"), schemas.PitBR36X,
                                QStringLiteral("zip36x"), schemas.PitIP36X, false};
    TPitXmlWriter w;
    w.Open(QStringLiteral("Deklaracja"), RootAttributes(schemas.Pit36L, set, a));
    WriteHeader(w, data, QStringLiteral("PIT-36L"),
                FormatInvariant(QStringLiteral(" kodSystemowy=\"PIT36L (21)\" kodPodatku=\"PPL\" "
                                               "rodzajZobowiazania=\"Z\" wersjaSchemy=\"%s\""),
                                schemas.Pit36LVersion),
                QStringLiteral("21"), QStringLiteral("P_6"));
    // PIT-36L carries neither an address nor a spouse.
    w.Open(QStringLiteral("Podmiot1"), QStringLiteral(" rola=\"Podatnik\""));
    WritePerson(w, data, QStringLiteral("P_10"));
    w.Close();
    w.Open(QStringLiteral("PozycjeSzczegolowe"));
    WritePit36LPositions(w, data, a);
    w.Close();
    WriteAttachments(w, data, a, set);
    w.Element(QStringLiteral("Pouczenia"), QStringLiteral("1"));
    w.Close();
    return w.Text();
}

} // namespace vendaro
