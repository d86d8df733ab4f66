// The attachments written inside the returns' `Zalaczniki`: PIT/B (business
// income), PIT/O (deductions, donations, children), PIT/BR (research relief)
// and PIT/IP (IP Box). The form writer passes the namespace prefix of the
// attachment in its form; the common types keep their own "etd".
#include "tax/pitreturns/PitReturn.h"
#include "tax/pitreturns/PitReturnWriting.h"
#include "tax/pitreturns/PitReturnXml.h"

#include <algorithm>

namespace vendaro {

namespace {

// Writes each attachment into the TPitXmlWriter of the form that is being built. PIT/B, PIT/BR and
// PIT/IP share OpenAttachment, fill their positions and then close the two elements it left open.
// PIT/O runs through TPitOWriter, which learns the form from the prefix, calculates the amounts
// itself and adds up the income deductions while writing them, so its totals have to come after
// the positions they cover. The form decides there which positions exist and whether a spouse is
// taken into account.
enum class TPitOForm { Pit36, Pit36L, Pit28 };

// The prefix is the only sign of the form that PIT/O gets. Anything other than the two prefixes
// used by PIT-36 and PIT-36L counts as PIT-28, without an error, so a changed prefix has to be
// changed here too.
TPitOForm PitOFormOf(const QString& prefix)
{
    if (prefix.compare(u"zo3x", Qt::CaseInsensitive) == 0)
        return TPitOForm::Pit36;
    if (prefix.compare(u"zo36lx", Qt::CaseInsensitive) == 0)
        return TPitOForm::Pit36L;
    return TPitOForm::Pit28;
}

// The attachment's header: `KodFormularza` with its attributes, `WariantFormularza`.
void WriteAttachmentHeader(TPitXmlWriter& w, const TPitPrefixed& n, const QString& code, const QString& attributes,
                           const QString& variant)
{
    w.Open(n(u"Naglowek"));
    w.Element(n(u"KodFormularza"), code, attributes);
    w.Element(n(u"WariantFormularza"), variant);
    w.Close();
}

// Opens the attachment and its positions after the header and, when asked,
// the subject; the caller writes the positions and closes both.
void OpenAttachment(TPitXmlWriter& w, const TPitReturnData& data, const QString& prefix, QStringView element,
                    const QString& code, const QString& attributes, const QString& variant, bool withSubject)
{
    const TPitPrefixed n(prefix);
    w.Open(n(element));
    WriteAttachmentHeader(w, n, code, attributes, variant);
    if (withSubject)
        TPitReturnBuilder::WriteAttachmentSubject(w, data, prefix);
    w.Open(n(u"PozycjeSzczegolowe"));
}

// The person's fields keep the "etd" prefix while the enclosing element takes the attachment's.
// PIT/O passes the role as an attribute; the other attachments come through WriteAttachmentSubject
// with none.
void WriteSubject(TPitXmlWriter& w, const TPitReturnData& data, const TPitPrefixed& n, const QString& attributes)
{
    w.Open(n(u"Podmiot1"), attributes);
    w.Element(QStringLiteral("etd:NIP"), PitDigitsOnly(data.Nip));
    w.Element(QStringLiteral("etd:ImiePierwsze"), TPitReturnBuilder::FirstGivenName(data.FirstName));
    w.Element(QStringLiteral("etd:Nazwisko"), data.LastName.trimmed());
    w.Element(QStringLiteral("etd:DataUrodzenia"), PitDateText(data.BirthDate));
    w.Close();
}

// The PIT/O positions of one attachment with the two section totals.
class TPitOWriter {
public:
    // Members are initialised in the order of their declaration, not of this list: Joint reads
    // Form and A, so it must stay declared after both. S and R refer into the data, which
    // therefore has to outlive the writer.
    TPitOWriter(TPitXmlWriter& w, const TPitReturnData& data, const QString& prefix)
        : W(w), Data(data), S(data.Settlement), R(data.Settlement.Reliefs), N(prefix), Form(PitOFormOf(prefix)),
          A(TPitReturnBuilder::Calculate(data)), Joint(Form == TPitOForm::Pit36 && A.JointSpouse)
    {
    }

    void Write();

private:
    // Decides whose entries are used for lists and descriptions. A spouse's entry counts only on a
    // joint PIT-36, and an entry of any other person is skipped.
    bool Counts(const TPitRelief& entry) const
    {
        return entry.Person == prpTaxpayer || (entry.Person == prpSpouse && Joint);
    }
    // Gives zero outside a joint return, which makes Pair leave out the spouse's position without
    // a test at each call.
    Money SpouseOf(TPitReliefKind kind) const { return Joint ? R.AppliedOf(kind, prpSpouse) : Money(); }

    // Writes the positive amounts and adds them to the running totals in the same step, so a total
    // cannot include a position that was left out. With 500 for the taxpayer and 0 for the spouse,
    // one element is written and only TaxpayerTotal grows, by 500.
    void Pair(int taxpayerPosition, int spousePosition, Money taxpayer, Money spouse)
    {
        if (taxpayer > Money()) {
            W.Element(N.P(taxpayerPosition), PitAmountText(taxpayer));
            TaxpayerTotal += taxpayer;
        }
        if (spouse > Money()) {
            W.Element(N.P(spousePosition), PitAmountText(spouse));
            SpouseTotal += spouse;
        }
    }
    // Takes the applied amounts from the relief result, not the amounts of the entries.
    void Pair(int taxpayerPosition, int spousePosition, TPitReliefKind kind)
    {
        Pair(taxpayerPosition, spousePosition, R.AppliedOf(kind, prpTaxpayer), SpouseOf(kind));
    }

    void WriteHeaderAndSubjects();
    void WriteDonations();
    void WriteOtherIncomeDeductions();
    void WriteChildren();
    void WriteTaxDeductions();

    TPitXmlWriter& W;
    const TPitReturnData& Data;
    const TPitAnnualSettlement& S;
    const TPitReliefResult& R;
    TPitPrefixed N;
    TPitOForm Form;
    TPitReturnAmounts A;
    bool Joint;
    // Filled by Pair alone and written as P_42 and P_43. They cover the deductions from income;
    // the reliefs from tax bypass Pair and have totals of their own.
    Money TaxpayerTotal;
    Money SpouseTotal;
};

void TPitOWriter::WriteHeaderAndSubjects()
{
    const TPitReturnSchemas schemas = TPitReturnSchemas::ForYear(S.Year);
    // The system code depends on the form that carries the attachment, while the variant in
    // brackets comes from the schemas of the year.
    const QString kind = Form == TPitOForm::Pit36    ? QStringLiteral("PIT/OD")
                         : Form == TPitOForm::Pit36L ? QStringLiteral("PPL/OD")
                                                     : QStringLiteral("PPE/OD");
    const QString code = FormatInvariant(QStringLiteral("%s (%s)"), kind, schemas.PitOVariant);
    WriteAttachmentHeader(W, N, QStringLiteral("PIT/O"),
                          FormatInvariant(QStringLiteral(" kodSystemowy=\"%s\" wersjaSchemy=\"1-0E\""), code),
                          schemas.PitOVariant);
    // PIT/O names its subjects itself in every form, even in PIT-36L, whose other attachments have
    // no subject block.
    WriteSubject(W, Data, N, QStringLiteral(" rola=\"Podatnik\""));
    if (!Joint)
        return;
    const TPitSpouse& spouse = S.Spouse;
    W.Open(N(u"Podmiot2"), QStringLiteral(" rola=\"Małżonek\""));
    WritePitSpouseIdentity(W, spouse, QStringLiteral("etd:"), QString());
    W.Close();
}

void TPitOWriter::WriteDonations()
{
    // Holds pointers into the relief entries instead of copies; the data is const here, so they
    // stay valid for the whole function.
    QList<const TPitRelief*> donations;
    for (const TPitRelief& entry : S.ReliefEntries)
        if (IsPitDonation(entry.Kind) && Counts(entry) && PitReliefAllowed(entry.Kind, S.TaxForm))
            donations.append(&entry);
    // An applied amount without an entry has no recipient to name: nothing is written.
    if (donations.isEmpty())
        return;
    // PIT-36L has no place for these three pairs. The two pairs after them are written for each
    // form.
    if (Form != TPitOForm::Pit36L) {
        Pair(11, 12, prkDonationPublic);
        Pair(13, 14, prkDonationReligious);
        Pair(15, 16, prkBloodDonation);
    }
    Pair(17, 18, prkDonationEducation);
    Pair(21, 22, prkDonationSeparateActs);
    const bool recipientId = TPitReturnSchemas::ForYear(S.Year).DonationRecipientId;
    // The number of the country field. With the recipient's identifier the country is field 4 and
    // the amounts are 5 and 6; without it they are 3, 4 and 5.
    const int k = recipientId ? 4 : 3;
    for (const TPitRelief* entry : donations) {
        W.Open(N(u"P_D"), QStringLiteral(" typ=\"G\""));
        W.Element(N(u"P_D1"), entry->RecipientName);
        if (recipientId)
            W.Element(N(u"P_D2"), entry->RecipientNip.trimmed());
        W.Element(N.Group(u"P_D", k), entry->RecipientCountry);
        // The first amount field belongs to the taxpayer and the second to the spouse. A spouse's
        // donation of 200 is written as 0.00 and 200.00, a taxpayer's as the first field alone.
        if (entry->Person == prpSpouse) {
            W.Element(N.Group(u"P_D", k + 1), QStringLiteral("0.00"));
            // This is the amount of the single entry, whereas the positions above hold the applied
            // amount of a whole kind, so the two need not add up to the same figure.
            W.Element(N.Group(u"P_D", k + 2), PitAmountText(entry->Amount));
        } else {
            W.Element(N.Group(u"P_D", k + 1), PitAmountText(entry->Amount));
        }
        W.Close();
    }
}

void TPitOWriter::WriteOtherIncomeDeductions()
{
    QStringList descriptions;
    for (const TPitRelief& entry : S.ReliefEntries)
        if (entry.Kind == prkOtherIncome && Counts(entry))
            descriptions << entry.Description;
    // Deductions of the year that were never entered as reliefs.
    const Money extra = std::max(S.Calculation.OtherDeduction - R.IncomeDeductions, Money());
    // For example, other deductions of 1500 with 1000 of them known as reliefs leave 500 to
    // describe here. When the reliefs reach or exceed the deduction, the rest is zero and no
    // description is added.
    if (extra > Money())
        descriptions << S.OtherDeductionsDescription;
    // The rest that has no entry is credited to the taxpayer, as it carries no person.
    const Money taxpayer = R.AppliedOf(prkOtherIncome, prpTaxpayer) + extra;
    const Money spouse = SpouseOf(prkOtherIncome);
    if (taxpayer > Money() || spouse > Money()) {
        // The description precedes its amounts and is written only with them; the default text
        // stands in when no entry has one.
        W.Element(N(u"P_39"), JoinDescriptions(descriptions, QStringLiteral("Inne odliczenia od dochodu")));
        Pair(40, 41, taxpayer, spouse);
    }
}

// Children appear only in PIT-36, and only when at least one spouse is entitled to an amount.
void TPitOWriter::WriteChildren()
{
    if (Form != TPitOForm::Pit36 || (A.ChildEntitled <= Money() && A.SpouseChildEntitled <= Money()))
        return;
    W.Element(N(u"P_48"), QString::number(R.Children.size()));
    if (std::any_of(S.ReliefEntries.cbegin(), S.ReliefEntries.cend(),
                    [](const TPitRelief& e) { return e.Kind == prkChild && e.ChildDisabled; }))
        W.Element(N(u"P_49"), QStringLiteral("1"));
    // The entitlement decides, not the deduction: a relief that found no tax to reduce is still
    // written, with 0 as the deducted amount.
    if (A.ChildEntitled > Money()) {
        W.Element(N(u"P_48A"), PitAmountText(A.ChildEntitled));
        W.Element(N(u"P_50"), PitAmountText(A.ChildDeducted));
    }
    if (A.SpouseChildEntitled > Money()) {
        W.Element(N(u"P_48B"), PitAmountText(A.SpouseChildEntitled));
        W.Element(N(u"P_51"), PitAmountText(A.SpouseChildDeducted));
    }
    // The calculated line holds the months and amounts, the entry holds the child's identity, and
    // ReliefId joins them. A line without a matching entry gets no P_E group although P_48 has
    // counted it.
    for (const TPitChildLine& child : R.Children) {
        for (const TPitRelief& entry : S.ReliefEntries) {
            if (entry.Id != child.ReliefId)
                continue;
            W.Open(N(u"P_E"), QStringLiteral(" typ=\"G\""));
            // A PESEL is enough to identify the child; the names and the birth date are written
            // only in its absence.
            if (!entry.ChildPesel.isEmpty()) {
                W.Element(N(u"P_E1"), entry.ChildPesel);
            } else {
                W.Element(N(u"P_E2"), entry.ChildFirstName);
                W.Element(N(u"P_E3"), entry.ChildLastName);
                W.Element(N(u"P_E4"), PitDateText(entry.ChildBirthDate));
            }
            // The months accompany the amount of the same person. Both spouses get the same number
            // of months when each has a part of the relief.
            if (child.TaxpayerAmount > Money()) {
                W.Element(N(u"P_E5"), QString::number(child.Months));
                W.Element(N(u"P_E7"), PitAmountText(child.TaxpayerAmount));
            }
            if (Joint && child.SpouseAmount > Money()) {
                W.Element(N(u"P_E6"), QString::number(child.Months));
                W.Element(N(u"P_E8"), PitAmountText(child.SpouseAmount));
            }
            W.Element(N(u"P_E11"), QStringLiteral("1"));
            W.Close();
        }
    }
}

void TPitOWriter::WriteTaxDeductions()
{
    // The taxpayer's deductions other than the child relief. With a tax deduction of 2000, of
    // which 1200 is for children, t is 800 and goes to P_55.
    const Money t = A.TaxDeduction - A.ChildDeducted;
    if (t > Money() || A.SpouseOtherTax > Money()) {
        QStringList descriptions;
        for (const TPitRelief& entry : S.ReliefEntries)
            if (entry.Kind == prkOtherTax && Counts(entry))
                descriptions << entry.Description;
        W.Element(N(u"P_54"), JoinDescriptions(descriptions, QStringLiteral("Inne odliczenia od podatku")));
        if (t > Money())
            W.Element(N(u"P_55"), PitAmountText(t));
        if (A.SpouseOtherTax > Money())
            W.Element(N(u"P_56"), PitAmountText(A.SpouseOtherTax));
    }
    // Written even when zero. PIT-36 takes the full deduction, 2000 in the example above; the
    // other forms write no child positions, so they take t, here 800, with a negative value raised
    // to 0.
    W.Element(N(u"P_57"), PitAmountText(Form == TPitOForm::Pit36 ? A.TaxDeduction : std::max(t, Money())));
    if (Joint && A.SpouseTaxDeduction > Money())
        W.Element(N(u"P_58"), PitAmountText(A.SpouseTaxDeduction));
}

// The order is binding: each call of Pair must come before P_42 and P_43, because a deduction
// written later would be missing from the totals. The two Close calls end the positions and the
// attachment.
void TPitOWriter::Write()
{
    W.Open(N(u"Zalacznik_PIT_O"));
    WriteHeaderAndSubjects();
    W.Open(N(u"PozycjeSzczegolowe"));
    WriteDonations();
    // Rehabilitation and internet are left out of PIT-36L, while the two reliefs after them are
    // written for each form.
    if (Form != TPitOForm::Pit36L) {
        Pair(23, 24, prkRehabilitation);
        Pair(27, 28, prkInternet);
    }
    Pair(29, 30, prkThermo);
    Pair(31, 32, prkIkze);
    WriteOtherIncomeDeductions();
    if (TaxpayerTotal > Money())
        W.Element(N(u"P_42"), PitAmountText(TaxpayerTotal));
    if (SpouseTotal > Money())
        W.Element(N(u"P_43"), PitAmountText(SpouseTotal));
    WriteChildren();
    WriteTaxDeductions();
    W.Close();
    W.Close();
}

} // namespace

// Blank texts are skipped, and so is a text already contained in the result. This depends on the
// order: "course A" then "course" gives "course A", but "course" then "course A" gives "course;
// course A". The joined text is cut to 240 characters; the default text is returned as it is.
QString JoinDescriptions(const QStringList& texts, const QString& defaultText)
{
    QString result;
    for (const QString& raw : texts) {
        const QString text = raw.trimmed();
        if (text.isEmpty() || result.contains(text))
            continue;
        if (!result.isEmpty())
            result += QStringLiteral("; ");
        result += text;
    }
    if (result.isEmpty())
        return defaultText;
    return result.left(240);
}

void TPitReturnBuilder::WriteAttachmentSubject(TPitXmlWriter& w, const TPitReturnData& data, const QString& prefix)
{
    WriteSubject(w, data, TPitPrefixed(prefix), QString());
}

// A sole owner's business goes to positions 7 to 10, a partner's to one P_C group with the
// partnership's figures beside his own. The positions from 22 on are common to both.
void TPitReturnBuilder::WritePitB(TPitXmlWriter& w, const TPitReturnData& data, const TPitReturnAmounts& a,
                                  const QString& prefix, bool withSubject)
{
    const TPitPrefixed n(prefix);
    const TPitAnnualSettlement& s = data.Settlement;
    const QString variant = TPitReturnSchemas::ForYear(s.Year).PitBVariant;
    TPitPositions p(w, prefix);
    const auto amount = [&](int position, Money value) { p.Amount(position, value); };
    OpenAttachment(w, data, prefix, u"Zalacznik_PIT_B", QStringLiteral("PIT/B"),
                   FormatInvariant(QStringLiteral(" kodSystemowy=\"PIT/B (%s)\" wersjaSchemy=\"1-0E\""), variant), variant,
                   withSubject);
    if (!s.IsPartner) {
        amount(7, a.Revenue);
        amount(8, a.Costs);
        // Loss and income exclude each other, so one of the two positions is written; a result of
        // zero counts as income.
        if (a.BaseLoss > Money())
            amount(10, a.BaseLoss);
        else
            amount(9, a.BaseIncome);
    } else {
        const TPitReturnPartnership& firm = data.Partnership;
        w.Open(n(u"P_C"), QStringLiteral(" typ=\"G\""));
        w.Element(n(u"P_C11"), firm.Name.trimmed());
        // "0.######": Money keeps four places, its shortest text never more.
        w.Element(n(u"P_C12"), firm.Share.ToString());
        if (!firm.Nip.isEmpty())
            w.Element(n(u"P_C13"), PitDigitsOnly(firm.Nip));
        w.Element(n(u"P_C14"), PitAmountText(firm.Revenue));
        w.Element(n(u"P_C15"), PitAmountText(a.Revenue));
        w.Element(n(u"P_C16"), PitAmountText(firm.Costs));
        w.Element(n(u"P_C17"), PitAmountText(a.Costs));
        // Example: a partnership with 100000 of revenue and 80000 of costs has 20000, and a
        // partner with 50000 and 52000 has -2000. C18 and C19 then get 20000 and 0, C20 and C21
        // get 0 and 2000. If both are zero, only the income pair is written.
        const Money whole = firm.Revenue - firm.Costs;
        const Money own = a.Revenue - a.Costs;
        // The partnership and the partner's part may differ in sign: both pairs then.
        if (whole >= Money() || own >= Money()) {
            w.Element(n(u"P_C18"), PitAmountText(std::max(whole, Money())));
            w.Element(n(u"P_C19"), PitAmountText(std::max(own, Money())));
        }
        if (whole < Money() || own < Money()) {
            w.Element(n(u"P_C20"), PitAmountText(std::max(-whole, Money())));
            w.Element(n(u"P_C21"), PitAmountText(std::max(-own, Money())));
        }
        w.Close();
    }
    amount(22, a.Revenue);
    amount(23, a.Costs);
    if (a.BaseLoss > Money())
        amount(25, a.BaseLoss);
    else
        amount(24, a.BaseIncome);
    // The non-qualified IP income first reduces the loss. With 2000 of it, a loss of 5000 leaves
    // 3000 in 27; a loss of 500 leaves 1500 in 28, and 29 adds that to the income. An equal loss
    // takes the second branch and gives 0 in 28.
    if (a.IpNonQualified > Money()) {
        amount(26, a.IpNonQualified);
        if (a.BaseLoss > a.IpNonQualified) {
            amount(27, a.BaseLoss - a.IpNonQualified);
        } else {
            amount(28, a.IpNonQualified - a.BaseLoss);
            amount(29, a.BaseIncome + a.IpNonQualified - a.BaseLoss);
        }
    }
    // The numbers do not rise from here on: 36 follows 30, and 37 and 38 follow 31. Keep the
    // sequence as it stands instead of sorting it, since it becomes the order of the XML elements.
    amount(30, a.Revenue);
    if (s.AssetSaleRevenue > Money())
        amount(36, s.AssetSaleRevenue);
    amount(31, a.Costs);
    if (s.AssetSaleCosts > Money())
        amount(37, s.AssetSaleCosts);
    if (s.SocialInCosts > Money())
        amount(38, s.SocialInCosts);
    // The closing result uses Income and Loss, not the Base values written in 24 and 25.
    if (a.Loss > Money())
        amount(33, a.Loss);
    else
        amount(32, a.Income);
    w.Close();
    w.Close();
}

// A new writer is made for each attachment, because its totals start at zero and are not reset by
// Write.
void TPitReturnBuilder::WritePitO(TPitXmlWriter& w, const TPitReturnData& data, const QString& prefix)
{
    TPitOWriter(w, data, prefix).Write();
}

void TPitReturnBuilder::WritePitBR(TPitXmlWriter& w, const TPitReturnData& data, const TPitReturnAmounts& a,
                                   const QString& prefix, bool withSubject)
{
    const TPitPrefixed n(prefix);
    const TResearchReliefResult& research = data.Settlement.Research;
    const TResearchProfile& profile = data.Settlement.ResearchProfile;
    OpenAttachment(w, data, prefix, u"Zalacznik_PIT_BR", QStringLiteral("PIT/BR"),
                   FormatInvariant(QStringLiteral(" kodSystemowy=\"PITBR (7)\" wersjaSchemy=\"%s\""),
                                   TPitReturnSchemas::ForYear(data.Settlement.Year).PitBRVersion),
                   QStringLiteral("7"), withSubject);
    w.Element(n(u"P_9"), QStringLiteral("2"));
    // The position follows from the enum value, two numbers per kind: value 3 gives 2 * 3 + 13 =
    // 19. Reordering the cost kinds would move amounts to other positions.
    for (int kind = rckMaterials; kind <= rckAmortization; ++kind)
        if (research.Totals[kind] > Money())
            w.Element(n.P(2 * kind + 13), PitAmountText(research.Totals[kind]));
    if (research.Total > Money()) {
        w.Element(n(u"P_31"), PitAmountText(research.Total));
        w.Element(n(u"P_38"), PitAmountText(research.Total));
    }
    // The form has room for six earlier years.
    for (int j = 0; j < std::min<int>(6, research.Prior.size()); ++j) {
        // Each year takes a pair of positions: the first 40 and 41, the sixth 50 and 51. Years
        // past the sixth in the list are not written.
        w.Element(n.P(40 + 2 * j), QString::number(research.Prior[j].CostYear));
        w.Element(n.P(41 + 2 * j), PitAmountText(research.Prior[j].Available()));
    }
    // The available relief comes from the research result, but the part used comes from the
    // return's amounts, where the deduction for this return is settled.
    w.Element(n(u"P_64"), PitAmountText(research.Available));
    w.Element(n(u"P_65"), PitAmountText(a.ResearchDeduction));
    w.Element(n(u"P_66"), QStringLiteral("0.00"));
    // These answers are coded 1 for true and 2 for false, so a negative answer is written, not
    // left out.
    w.Element(n(u"P_79"), profile.ScientificResearch ? QStringLiteral("1") : QStringLiteral("2"));
    w.Element(n(u"P_80"), profile.DevelopmentWork ? QStringLiteral("1") : QStringLiteral("2"));
    if (profile.ScientificResearch)
        w.Element(n(u"P_81_2"), QStringLiteral("1"));
    w.Close();
    w.Close();
}

// Takes its figures from the IP Box result in the settlement and needs no return amounts.
void TPitReturnBuilder::WritePitIP(TPitXmlWriter& w, const TPitReturnData& data, const QString& prefix,
                                   bool withSubject)
{
    const TPitPrefixed n(prefix);
    const TIpBoxResult& ip = data.Settlement.IpBox;
    TPitPositions p(w, prefix);
    const auto amount = [&](int position, Money value) { p.Amount(position, value); };
    const auto whole = [&](int position, Money value) { p.Whole(position, value); };
    OpenAttachment(w, data, prefix, u"Zalacznik_PIT_IP", QStringLiteral("PIT/IP"),
                   FormatInvariant(QStringLiteral(" kodSystemowy=\"PIT/IP (5)\" wersjaSchemy=\"%s\""),
                                   TPitReturnSchemas::ForYear(data.Settlement.Year).PitIPVersion),
                   QStringLiteral("5"), withSubject);
    // As in PIT/BR, the enum value fixes the position: value 2 is written at 8. Kinds with a count
    // of zero are left out.
    for (int kind = ipkPatent; kind <= ipkExpectancy; ++kind)
        if (ip.Counts[kind] > 0)
            w.Element(n.P(kind + 6), QString::number(ip.Counts[kind]));
    amount(16, ip.Revenue);
    amount(17, ip.Costs);
    amount(18, ip.Income);
    w.Element(n(u"P_19"), QStringLiteral("0.00"));
    amount(20, ip.Qualified);
    amount(21, ip.NonQualified);
    amount(22, ip.Loss);
    // One base fills 29, 35, 38 and 40, since nothing written between them changes it; the helper
    // used for each position decides whether it goes through Whole or Amount. The tax is repeated
    // in 41 and 44 in the same way.
    whole(29, ip.Base);
    amount(35, ip.Base);
    amount(38, ip.Base);
    whole(40, ip.Base);
    whole(41, ip.Tax);
    whole(44, ip.Tax);
    w.Close();
    w.Close();
}

} // namespace vendaro
