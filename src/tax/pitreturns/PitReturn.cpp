/*
 * Picks the official form identifiers of a tax year, splits stored address lines into fields, and
 * holds the small rules for file names, findings, the donation limit and refund accounts. ForYear
 * is the way in to the identifiers: it copies one of two sets, with 2026 as the dividing year, and
 * stamps the requested year on the copy. Findings are made by PitIssue, tested by
 * HasBlockingIssues and turned into one message by PitIssuesText. The only state kept between
 * calls is those two sets and the compiled address patterns, and none of it changes once built.
 */
#include "tax/pitreturns/PitReturn.h"

#include "core/TemplateRepository.h"

#include <QRegularExpression>

#include <algorithm>

namespace vendaro {

namespace {

// The path has to begin with a slash, as nothing is put between it and the host.
QString Official(const char* path)
{
    return QStringLiteral("http://") + QString::fromLatin1(TemplateRepositoryHost) + QString::fromLatin1(path);
}

// Mf("2025/08/27", "PITB36") ends in "/mf/2025/08/27/eD/PITB36/". The closing slash belongs to the
// identifier: XML namespaces are compared character by character, so dropping it would name a
// different one.
QString Mf(const char* datePath, const char* form)
{
    return Official("/xml/schematy/dziedzinowe/mf/") + QString::fromLatin1(datePath) + QStringLiteral("/eD/") +
           QString::fromLatin1(form) + u'/';
}

// The characters a Windows file name may not hold, and the space.
bool ForbiddenInFileName(QChar c)
{
    // Codes below 32 are the control characters, tab and line breaks among them. Polish letters
    // pass, so names keep their spelling.
    return c.unicode() < 32 || c == u' ' || QStringView(u"\"*/:<>?\\|").contains(c);
}

} // namespace

// Stands outside the unnamed namespace because the PIT-28 writer declares it too.
QString PitCommonTypesNamespace()
{
    return Official("/xml/schematy/dziedzinowe/mf/2022/09/13/eD/DefinicjeTypy/");
}

namespace {

// The two sets of namespaces, built once: a return asks for them many times
// while it is written.
TPitReturnSchemas BuildSchemasForYear(int year)
{
    TPitReturnSchemas s;
    s.Year = year;
    // A form's namespace, version and variant belong together, so change them as a group and only
    // within one branch. Pit28Version happens to be equal in both.
    if (year < 2026) {
        s.Pit36 = Official("/wzor/2025/09/24/13871/");
        s.Pit36Version = QStringLiteral("1-0E");
        s.Pit36L = Official("/wzor/2025/09/25/13874/");
        s.Pit36LVersion = QStringLiteral("1-0E");
        s.Pit28 = Official("/wzor/2025/10/10/13916/");
        s.Pit28Code = QStringLiteral("PIT-28 (27)");
        s.Pit28Variant = QStringLiteral("27");
        s.Pit28Version = QStringLiteral("1-1E");
        s.Pit28B = Mf("2023/10/27", "PIT28B");
        s.Pit28BVersion = QStringLiteral("1-0E");
        s.PitB = Mf("2025/08/27", "PITB36");
        s.PitBX = Mf("2025/08/27", "PITB36X");
        s.PitBVariant = QStringLiteral("22");
        s.PitO3X = Mf("2025/08/27", "PITO3X");
        s.PitO36LX = Mf("2025/08/27", "PITO36LX");
        s.PitO28 = Mf("2025/08/27", "PITO28");
        s.PitOVariant = QStringLiteral("30");
        s.PitBR36 = Mf("2023/10/30", "PITBR36");
        s.PitBR36X = Mf("2023/11/06", "PITBR36X");
        s.PitBRVersion = QStringLiteral("1-0E");
        s.PitIP36 = Mf("2023/10/30", "PITIP36");
        s.PitIP36X = Mf("2023/11/06", "PITIP36X");
        s.PitIPVersion = QStringLiteral("1-0E");
        s.DonationRecipientId = false;
    } else {
        s.Pit36 = Official("/wzor/2026/10/13/14405/");
        s.Pit36Version = QStringLiteral("3-1E");
        s.Pit36L = Official("/wzor/2026/09/17/14379/");
        s.Pit36LVersion = QStringLiteral("2-0E");
        s.Pit28 = Official("/wzor/2026/09/14/14369/");
        s.Pit28Code = QStringLiteral("PIT-28 (28)");
        s.Pit28Variant = QStringLiteral("28");
        s.Pit28Version = QStringLiteral("1-1E");
        s.Pit28B = Mf("2026/08/27", "PIT28B");
        s.Pit28BVersion = QStringLiteral("2-0E");
        s.PitB = Mf("2026/08/27", "PITB36");
        s.PitBX = Mf("2026/08/27", "PITB36X");
        s.PitBVariant = QStringLiteral("23");
        s.PitO3X = Mf("2026/08/24", "PITO3X");
        s.PitO36LX = Mf("2026/08/24", "PITO36LX");
        s.PitO28 = Mf("2026/08/24", "PITO28");
        s.PitOVariant = QStringLiteral("31");
        s.PitBR36 = Mf("2026/08/27", "PITBR36");
        s.PitBR36X = Mf("2026/08/27", "PITBR36X");
        s.PitBRVersion = QStringLiteral("2-0E");
        s.PitIP36 = Mf("2026/08/27", "PITIP36");
        s.PitIP36X = Mf("2026/08/27", "PITIP36X");
        s.PitIPVersion = QStringLiteral("2-0E");
        s.DonationRecipientId = true;
    }
    return s;
}

} // namespace

TPitReturnSchemas TPitReturnSchemas::ForYear(int year)
{
    // Function statics are built on the first call, and C++ guarantees that this happens once even
    // with several threads. The years 2025 and 2026 only select the branch.
    static const TPitReturnSchemas before2026 = BuildSchemasForYear(2025);
    static const TPitReturnSchemas from2026 = BuildSchemasForYear(2026);
    TPitReturnSchemas s = year < 2026 ? before2026 : from2026;
    // The shared set carries the year it was built with, so the copy needs the requested one:
    // ForYear(2023) gives the first set with Year 2023.
    s.Year = year;
    return s;
}

// Voivodeship, County and Commune are not in either line and stay empty. "ul. Długa 12 A m. 5"
// gives street "Długa", house "12A" and flat "5". The street group is lazy, so it stops before the
// whole number "12" and not inside it, while the end anchor makes "3 Maja 12" split at the last
// number, not the first.
TPitReturnAddress TPitReturnAddress::FromLines(const QString& streetLine, const QString& postalLine)
{
    // \d and \w stay ASCII: without Unicode properties a foreign digit is no house number.
    static const QRegularExpression street(
        QStringLiteral(R"(^(?:ul\.\s*)?(.*?)\s*([0-9]+\s?[A-Za-z]?)(?:\s*(?:/|m\.|m|lok\.)\s*([A-Za-z0-9_]+))?$)"),
        QRegularExpression::CaseInsensitiveOption);
    // "00-950 Warszawa" gives both fields; a code without its hyphen does not match, and the whole
    // line then goes to City.
    static const QRegularExpression postal(QStringLiteral(R"(^([0-9]{2}-[0-9]{3})\s+(.+)$)"));
    TPitReturnAddress a;
    const QString line1 = streetLine.trimmed();
    const auto m1 = street.match(line1);
    if (m1.hasMatch()) {
        a.Street = m1.captured(1).trimmed();
        // The pattern allows a space inside or after the number, as in "12 A" or "12 m. 5", so it
        // is removed here.
        a.HouseNumber = m1.captured(2).remove(u' ');
        a.FlatNumber = m1.captured(3);
    } else {
        // Without a house number the line is kept as typed, a leading "ul." included.
        a.Street = line1;
    }
    const QString line2 = postalLine.trimmed();
    const auto m2 = postal.match(line2);
    if (m2.hasMatch()) {
        a.PostalCode = m2.captured(1);
        a.City = m2.captured(2).trimmed();
    } else {
        a.City = line2;
    }
    return a;
}

// FileName does not use this code; it asks the settlement's ReturnForm() instead.
QString TPitReturnBuilder::FormCode(const TPitReturnData& data)
{
    switch (data.Settlement.TaxForm) {
    case tfLinear:
        return QStringLiteral("PIT-36L");
    case tfLumpSum:
        return QStringLiteral("PIT-28");
    default:
        return QStringLiteral("PIT-36");
    }
}

// Each form has two files. For PIT-28 their numbers, 27 and 28, are the variants of the two sets
// in ForYear. An unknown code gets the PIT-36 pair.
QStringList TPitReturnBuilder::SchemaFiles(const QString& formCode)
{
    if (formCode.compare(u"PIT-36L", Qt::CaseInsensitive) == 0)
        return {QStringLiteral("PIT-36L_21.xsd"), QStringLiteral("PIT-36L_21_2026.xsd")};
    if (formCode.compare(u"PIT-28", Qt::CaseInsensitive) == 0)
        return {QStringLiteral("PIT-28_27.xsd"), QStringLiteral("PIT-28_28.xsd")};
    return {QStringLiteral("PIT-36_32.xsd"), QStringLiteral("PIT-36_32_2026.xsd")};
}

QString TPitReturnBuilder::FileName(const TPitReturnData& data)
{
    // Both names go in through one arg call, which replaces in a single pass, so a percent sign
    // and digit in the last name cannot be taken for a placeholder.
    QString name = QStringLiteral("%1_%2_%3_%4.xml")
                       .arg(data.Settlement.ReturnForm())
                       .arg(data.Settlement.Year)
                       .arg(data.LastName.trimmed(), data.FirstName.trimmed());
    // One character for one, so the length stays: "Nowak Kowalska" becomes "Nowak_Kowalska". The
    // names were trimmed first, so outer spaces leave no underscores.
    for (QChar& c : name)
        if (ForbiddenInFileName(c))
            c = u'_';
    return name;
}

// An empty list, or one with warnings only, does not block.
bool HasBlockingIssues(const TPitReturnIssueArray& issues)
{
    for (const auto& issue : issues)
        if (issue.Blocking)
            return true;
    return false;
}

QString PitIssuesText(const TPitReturnIssueArray& issues)
{
    QStringList texts;
    for (const auto& issue : issues)
        texts << issue.Text;
    return texts.join(QStringLiteral("\r\n"));
}

TPitReturnIssue PitIssue(bool blocking, const QString& text)
{
    return TPitReturnIssue{blocking, text};
}

Money OppLimit(Money tax)
{
    // In integers, no floating point: the tax in złoty × 0.15, truncated, is
    // the count of whole tens of grosze in 1.5 % of it.
    const std::int64_t tens = tax.Raw() * 15 / (Money::Scale * 100);
    // For a tax of 1234,56 zł the count is 185 (185,184 truncated), which makes 18,50 zł. Scale /
    // 10 raw units are ten grosze, so Scale has to stay a multiple of ten.
    return Money::FromRaw(tens * (Money::Scale / 10));
}

QString RefundAccountIban(const QString& account)
{
    QString text = account.toUpper();
    text.remove(u' ');
    text.remove(u'-');
    // An account that already has its country code is longer than 26 characters or holds letters,
    // so it never gets a second prefix. The check digits are not verified, and an empty text stays
    // empty.
    if (text.size() == 26 && std::all_of(text.cbegin(), text.cend(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        text.prepend(QStringLiteral("PL"));
    return text;
}

} // namespace vendaro
