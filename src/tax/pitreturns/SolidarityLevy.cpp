/*
 * Works out the solidarity levy, presents it, and writes and reads its DSF-1 declaration.
 * CalculateSolidarityLevy turns the business figures and the entered amounts into a calculation,
 * which Rows() and Lines() show to the user. Build() takes a document holding such a calculation,
 * stops on the blocking issues found by Check(), and otherwise emits the XML in a fixed element
 * order. ParseHeader() and ParseCalculation() go the other way, picking single elements out of a
 * file's text. The test in Required() steers all of this: without it there is neither a base nor a
 * declaration.
 */
#include "tax/pitreturns/SolidarityLevy.h"

#include "base/Format.h"
#include "base/PolishText.h"
#include "core/TemplateRepository.h"
#include "core/WorkingDays.h"
#include "tax/pitreturns/PitReturnXml.h"

#include <QRegularExpression>

namespace vendaro {

namespace {

// Shared by Namespace(), which writes it, and ParseHeader(), which looks for it, so a file built
// here is recognised when read back.
const QString kNamespacePath = QStringLiteral("/wzor/2024/01/31/13222/");

// "1 000 000,00 zł", whatever the machine's locale.
QString AmountText(Money amount) { return FormatAmountPl(amount) + QStringLiteral(" zł"); }

// "4", "1,5": at most two decimals, a decimal comma.
QString RateText(Money rate) { return FormatPercentPl(rate).chopped(1); }

// One wording for Rows() and Lines(), with the threshold taken from the rates in use.
QString NotRequiredText(const TSolidarityLevyRates& rates)
{
    return Format("Dochody po pomniejszeniach nie przekraczają %s - danina nie występuje, deklaracji DSF-1 się nie "
                  "składa.",
        AmountText(rates.Threshold));
}

// The last member, true here, tells that the row carries an amount; the text-only row in Rows()
// sets it to false.
TSolidarityLevyCalculationRow Row(int position, const QString& caption, Money amount)
{
    return {position, caption, amount, true};
}

// Negative amounts become zero, so a loss or an excess deduction never carries into the next step.
Money Positive(Money amount) { return amount < Money() ? Money() : amount; }

// A match anywhere in the text is enough, so a pattern meant for the whole text needs its own ^
// and $.
bool Matches(const QString& pattern, const QString& text) { return QRegularExpression(pattern).match(text).hasMatch(); }

// A decimal with a point; 0 when the text is not one.
Money DecimalOf(const QString& text)
{
    // Refused before parsing: "12,50" counts as unreadable and gives 0, while "12.50" is read.
    if (text.contains(u','))
        return Money();
    return Money::TryParse(text).value_or(Money());
}

// Accepts whole numbers only: "5000" gives 5000, while "5000.00" or an empty text gives 0.
Money WholeOf(const QString& text)
{
    bool ok = false;
    const qint64 value = text.toLongLong(&ok);
    return ok ? Money::FromInt(value) : Money();
}

} // namespace

// Returns the first problem found, or an empty text when the entries can be used. Zero is accepted
// everywhere; the signs are checked here because CalculateSolidarityLevy does not clamp these
// entries one by one.
QString TSolidarityLevyEntered::Validate() const
{
    if (OtherIncome < Money())
        return QStringLiteral("Inne dochody nie mogą być ujemne (stratę ze źródła wpisuje się jako 0).");
    if (OtherContributions < Money())
        return QStringLiteral("Składki odliczone od innych dochodów nie mogą być ujemne.");
    if (CfcDeduction < Money())
        return QStringLiteral("Kwoty z art. 30f ust. 5 ustawy o PIT nie mogą być ujemne.");
    if (ForeignTax < Money())
        return QStringLiteral("Podatek zapłacony za granicą nie może być ujemny.");
    return {};
}

// The rate is in percent, 4 and not 0.04, because CalculateSolidarityLevy divides by 100.
TSolidarityLevyRates TSolidarityLevyRates::Defaults() { return {Money::FromInt(4), Money::FromInt(1000000)}; }

// Strictly above the threshold: with 1 000 000 an income of exactly 1 000 000,00 owes nothing, and
// 1 000 000,01 already requires the declaration.
bool TSolidarityLevyCalculation::Required() const { return Rates.Threshold < IncomeAfter; }

// The same figures in the same order as Lines(), so a change to one usually belongs in the other
// too. Position 0 stands for a row that has no numbered position on the form.
TSolidarityLevyCalculationRows TSolidarityLevyCalculation::Rows() const
{
    TSolidarityLevyCalculationRows rows{
        Row(0, QStringLiteral("Dochód z działalności (roczne rozliczenie)"), BusinessIncome),
        Row(20, QStringLiteral("Łączne dochody"), Income),
        Row(21, QStringLiteral("Składki odliczone od dochodów"), Contributions),
        Row(0, QStringLiteral("w tym składki z działalności"), BusinessContributions),
        Row(22, QStringLiteral("Kwoty z art. 30f ust. 5"), CfcDeduction),
        Row(23, QStringLiteral("Dochody po pomniejszeniach"), IncomeAfter),
    };
    if (Required()) {
        rows << Row(24, Format("Podstawa - nadwyżka ponad %s", AmountText(Rates.Threshold)), Base)
             << Row(25, Format("Danina %s%%", RateText(Rates.Rate)), Levy)
             << Row(26, QStringLiteral("Podatek zapłacony za granicą"), ForeignTax)
             << Row(27, QStringLiteral("Do zapłaty"), ToPay);
    } else {
        // No amount is shown beside this text, hence the false; the zero only fills the member.
        rows << TSolidarityLevyCalculationRow{0, NotRequiredText(Rates), Money(), false};
    }
    return rows;
}

QStringList TSolidarityLevyCalculation::Lines() const
{
    QStringList lines{
        Format("Dochód z działalności (roczne rozliczenie): %s", AmountText(BusinessIncome)),
        Format("Łączne dochody (poz. 20): %s", AmountText(Income)),
        Format("Składki odliczone od dochodów (poz. 21): %s, w tym z działalności %s", AmountText(Contributions),
            AmountText(BusinessContributions)),
        Format("Kwoty z art. 30f ust. 5 (poz. 22): %s", AmountText(CfcDeduction)),
        Format("Dochody po pomniejszeniach (poz. 23): %s", AmountText(IncomeAfter)),
    };
    if (Required()) {
        lines << Format("Podstawa - nadwyżka ponad %s (poz. 24): %s", AmountText(Rates.Threshold), AmountText(Base))
              << Format("Danina %s%% (poz. 25): %s", RateText(Rates.Rate), AmountText(Levy))
              << Format("Podatek zapłacony za granicą (poz. 26): %s", AmountText(ForeignTax))
              << Format("Do zapłaty (poz. 27): %s", AmountText(ToPay));
    } else {
        lines << NotRequiredText(Rates);
    }
    return lines;
}

// With a business income of 1 200 000,40, contributions of 50 000, no other entries but a foreign
// tax of 1 000, and the default rates, the income after deductions is 1 150 000,40, the base 150
// 000, the levy 6 000,00 and the amount to pay 5 000.
TSolidarityLevyCalculation CalculateSolidarityLevy(Money businessIncome, Money businessContributions,
    const TSolidarityLevyEntered& entered, const TSolidarityLevyRates& rates)
{
    // Bad entries raise an error before anything is calculated, so callers never receive a
    // half-filled result.
    const QString problem = entered.Validate();
    if (!problem.isEmpty())
        throw ESolidarityLevyError(problem);
    TSolidarityLevyCalculation c;
    c.Rates = rates;
    // A business loss counts as zero and does not reduce the other income.
    c.BusinessIncome = Positive(businessIncome);
    c.BusinessContributions = Positive(businessContributions);
    c.Income = PitRoundGrosz(c.BusinessIncome + entered.OtherIncome);
    c.Contributions = PitRoundGrosz(c.BusinessContributions + entered.OtherContributions);
    c.CfcDeduction = PitRoundGrosz(entered.CfcDeduction);
    // Deductions larger than the income stop at zero, which also keeps Required() false for any
    // threshold that is not negative.
    c.IncomeAfter = Positive(c.Income - c.Contributions - c.CfcDeduction);
    c.ForeignTax = PitRoundGrosz(entered.ForeignTax);
    // Required() reads Rates and IncomeAfter, so both must be set before this line. Below the
    // threshold Base, Levy and ToPay keep their initial values.
    if (c.Required()) {
        // Only the surplus over the threshold is charged, in whole złoty: 150 000,40 becomes 150
        // 000.
        c.Base = RoundToZloty(c.IncomeAfter - rates.Threshold);
        // Product and quotient each at four places, halves to even; then the grosz.
        c.Levy = PitRoundGrosz(c.Base * rates.Rate / Money::FromInt(100));
        // Foreign tax can bring the payment down to zero but not below; the result is rounded to
        // whole złoty, while the levy keeps its grosze.
        c.ToPay = RoundToZloty(Positive(c.Levy - c.ForeignTax));
    }
    return c;
}

QString TSolidarityLevyXml::FormCode() { return QStringLiteral("DSF-1"); }

QString TSolidarityLevyXml::SystemCode() { return QStringLiteral("DSF-1 (2)"); }

QString TSolidarityLevyXml::SchemaVersion() { return QStringLiteral("2-0E"); }

QString TSolidarityLevyXml::Namespace()
{
    return QStringLiteral("http://") + QString::fromLatin1(TemplateRepositoryHost) + kNamespacePath;
}

// Counted in the year after the income: for 2023 the date handed to the working-day rule is 30
// April 2024.
QDate TSolidarityLevyXml::Deadline(int incomeYear) { return WorkingDayDeadline(incomeYear + 1, 4, 30); }

// Takes the declaration year, unlike Deadline(), which takes the income year.
QDate TSolidarityLevyXml::SchemaDate(int declarationYear) { return QDate(declarationYear, 1, 1); }

QStringList TSolidarityLevyXml::SchemaFiles() { return {QStringLiteral("DSF-1_2.xsd")}; }

// Collects all the issues instead of stopping at the first, so the user can correct them in one
// go. The first argument of PitIssue tells whether the issue blocks Build().
TPitReturnIssueArray TSolidarityLevyXml::Check(const TSolidarityLevyDocument& document)
{
    const TSolidarityLevyTaxpayer& t = document.Taxpayer;
    const TPitReturnAddress& a = t.Address;
    const TSolidarityLevyCalculation& c = document.Calculation;
    TPitReturnIssueArray issues;
    if (document.DeclarationYear() < FirstIncomeYear + 1)
        issues << PitIssue(true, Format("Program tworzy deklarację DSF-1 (2) od dochodów %d r. (termin zapłaty od "
                                        "2022).",
                                     FirstIncomeYear));
    if (!c.Required())
        issues << PitIssue(true, Format("Dochody po pomniejszeniach (%s) nie przekraczają %s - deklaracji DSF-1 się "
                                        "nie składa.",
                                     AmountText(c.IncomeAfter), AmountText(c.Rates.Threshold)));
    // One valid identifier is enough. Only digits are counted, so separators do no harm; Build()
    // relies on this when it falls back to the PESEL.
    if (PitDigitsOnly(t.Nip).size() != 10 && PitDigitsOnly(t.Pesel).size() != 11)
        issues << PitIssue(true, QStringLiteral("Uzupełnij NIP (albo PESEL) właściciela w kartotece właścicieli."));
    if (t.FirstName.trimmed().isEmpty() || t.LastName.trimmed().isEmpty())
        issues << PitIssue(true, QStringLiteral("Uzupełnij imię i nazwisko właściciela w kartotece właścicieli."));
    if (!t.BirthDate.isValid())
        issues << PitIssue(true, QStringLiteral("Uzupełnij datę urodzenia właściciela w kartotece właścicieli."));
    // Tested as stored, without trimming, because Build() writes the code out unchanged.
    if (!Matches(QStringLiteral("^\\d{4}$"), t.TaxOfficeCode))
        issues << PitIssue(true, QStringLiteral("Uzupełnij kod urzędu skarbowego (4 cyfry) - w oknie „Zeznanie PIT” "
                                                "albo w kartotece właściciela."));
    // Street and flat number are not asked for, as an address may lack them; Build() then omits
    // their elements.
    if (a.Voivodeship.trimmed().isEmpty() || a.County.trimmed().isEmpty() || a.Commune.trimmed().isEmpty()
        || a.HouseNumber.trimmed().isEmpty() || a.City.trimmed().isEmpty()
        || !Matches(QStringLiteral("^\\d{2}-\\d{3}$"), a.PostalCode))
        issues << PitIssue(true, QStringLiteral("Uzupełnij adres zamieszkania (województwo, powiat, gmina, numer "
                                                "domu, miejscowość, kod pocztowy) w oknie „Zeznanie PIT” i zapisz "
                                                "dane zeznania za ten rok."));
    // Only a warning: CalculateSolidarityLevy has already held the payment at zero, so the
    // declaration can still be built.
    if (c.Required() && c.ForeignTax > c.Levy)
        issues << PitIssue(
            false, QStringLiteral("Podatek zapłacony za granicą jest wyższy od daniny - do zapłaty 0 zł."));
    return issues;
}

QString TSolidarityLevyXml::Build(const TSolidarityLevyDocument& document)
{
    const TPitReturnIssueArray issues = Check(document);
    // Warnings alone let the build go on; the blocking texts are joined into one error, a line
    // each.
    if (HasBlockingIssues(issues)) {
        QStringList texts;
        for (const TPitReturnIssue& issue : issues)
            if (issue.Blocking)
                texts << issue.Text;
        throw ESolidarityLevyError(texts.join(QStringLiteral("\r\n")));
    }
    const TSolidarityLevyTaxpayer& t = document.Taxpayer;
    const TPitReturnAddress& a = t.Address;
    const TSolidarityLevyCalculation& c = document.Calculation;
    TPitXmlWriter w;
    // The form's own elements use the default namespace, and the etd prefix declared here serves
    // the taxpayer's identity below.
    w.Open(QStringLiteral("Deklaracja"), QStringLiteral(" xmlns=\"") + Namespace() + QStringLiteral("\" xmlns:etd=\"")
                                             + PitCommonTypesNamespace() + u'"');
    w.Open(QStringLiteral("Naglowek"));
    // The system code and schema version are spelled out in this text, so a change to SystemCode()
    // or SchemaVersion() must be repeated here.
    w.Element(QStringLiteral("KodFormularza"), FormCode(),
        QStringLiteral(" kodSystemowy=\"DSF-1 (2)\" kodPodatku=\"DSF\" rodzajZobowiazania=\"Z\" "
                       "wersjaSchemy=\"2-0E\""));
    w.Element(QStringLiteral("WariantFormularza"), QStringLiteral("2"));
    w.Element(QStringLiteral("CelZlozenia"), document.Correction ? QStringLiteral("2") : QStringLiteral("1"),
        QStringLiteral(" poz=\"P_6\""));
    w.Element(QStringLiteral("Rok"), QString::number(document.DeclarationYear()));
    w.Element(QStringLiteral("KodUrzedu"), t.TaxOfficeCode);
    w.Close();
    w.Open(QStringLiteral("Podmiot1"), QStringLiteral(" rola=\"Składający\""));
    w.Open(QStringLiteral("OsobaFizyczna"));
    const QString nip = PitDigitsOnly(t.Nip);
    // The NIP goes first; when it has no ten digits, Check() has made sure that the PESEL has
    // eleven.
    if (nip.size() == 10)
        w.Element(QStringLiteral("etd:NIP"), nip);
    else
        w.Element(QStringLiteral("etd:PESEL"), PitDigitsOnly(t.Pesel));
    const QString firstName = t.FirstName.trimmed();
    // Only the part before the first space is written, the same rule as
    // TPitReturnBuilder::FirstGivenName.
    const qsizetype space = firstName.indexOf(u' ');
    w.Element(QStringLiteral("etd:ImiePierwsze"), space < 0 ? firstName : firstName.left(space));
    w.Element(QStringLiteral("etd:Nazwisko"), t.LastName.trimmed());
    w.Element(QStringLiteral("etd:DataUrodzenia"), t.BirthDate.toString(QStringLiteral("yyyy-MM-dd")));
    w.Close();
    w.Open(QStringLiteral("AdresZamieszkania"), QStringLiteral(" rodzajAdresu=\"RAD\""));
    w.Open(QStringLiteral("AdresPol"));
    w.Element(QStringLiteral("KodKraju"), QStringLiteral("PL"));
    w.Element(QStringLiteral("Wojewodztwo"), a.Voivodeship.trimmed());
    w.Element(QStringLiteral("Powiat"), a.County.trimmed());
    w.Element(QStringLiteral("Gmina"), a.Commune.trimmed());
    if (!a.Street.trimmed().isEmpty())
        w.Element(QStringLiteral("Ulica"), a.Street.trimmed());
    w.Element(QStringLiteral("NrDomu"), a.HouseNumber.trimmed());
    if (!a.FlatNumber.trimmed().isEmpty())
        w.Element(QStringLiteral("NrLokalu"), a.FlatNumber.trimmed());
    w.Element(QStringLiteral("Miejscowosc"), a.City.trimmed());
    w.Element(QStringLiteral("KodPocztowy"), a.PostalCode.trimmed());
    // Three elements end here, innermost first: AdresPol, AdresZamieszkania and Podmiot1. The
    // writer raises an error from Text() if one stays open.
    w.Close();
    w.Close();
    w.Close();
    w.Open(QStringLiteral("PozycjeSzczegolowe"));
    // The correction is marked twice, by CelZlozenia in the header and by this flag.
    if (document.Correction)
        w.Element(QStringLiteral("P_7"), QStringLiteral("1"));
    w.Element(QStringLiteral("P_20"), PitAmountText(c.Income));
    // Contributions, the deduction and the foreign tax appear only when above zero; the other
    // amounts are always written. ParseCalculation() reads a missing one back as 0.
    if (c.Contributions > Money())
        w.Element(QStringLiteral("P_21"), PitAmountText(c.Contributions));
    if (c.CfcDeduction > Money())
        w.Element(QStringLiteral("P_22"), PitAmountText(c.CfcDeduction));
    w.Element(QStringLiteral("P_23"), PitAmountText(c.IncomeAfter));
    // Base and payment go out in whole złoty, the levy between them with two decimals, matching
    // the rounding in CalculateSolidarityLevy.
    w.Element(QStringLiteral("P_24"), PitWholeAmountText(c.Base));
    w.Element(QStringLiteral("P_25"), PitAmountText(c.Levy));
    if (c.ForeignTax > Money())
        w.Element(QStringLiteral("P_26"), PitAmountText(c.ForeignTax));
    w.Element(QStringLiteral("P_27"), PitWholeAmountText(c.ToPay));
    w.Close();
    w.Element(QStringLiteral("Pouczenia"), QStringLiteral("1"));
    w.Close();
    return w.Text();
}

// Finds the first leaf element of that name, with or without a namespace prefix, so "NIP" also
// finds etd:NIP. Returns its trimmed text, or an empty text when there is none.
QString TSolidarityLevyXml::ElementText(const QString& xml, const QString& name)
{
    const QString n = QRegularExpression::escape(name);
    // After the name only a space or ">" may follow, so "P_2" does not match P_20. The [^<]* keeps
    // to elements without children.
    const QRegularExpression re(
        QStringLiteral("<(?:\\w+:)?") + n + QStringLiteral("(?:\\s[^>]*)?>([^<]*)</(?:\\w+:)?") + n + u'>');
    const QRegularExpressionMatch match = re.match(xml);
    return match.hasMatch() ? match.captured(1).trimmed() : QString();
}

TSolidarityLevyXmlHeader TSolidarityLevyXml::ParseHeader(const QString& xml)
{
    // Both the form code and the namespace path must fit, since the code alone does not tell one
    // schema version from another.
    if (ElementText(xml, QStringLiteral("KodFormularza")) != FormCode() || !xml.contains(kNamespacePath))
        throw ESolidarityLevyError(Format("Plik nie jest deklaracją %s (schemat %s).", SystemCode(), SchemaVersion()));
    TSolidarityLevyXmlHeader h;
    // A missing or unreadable year becomes 0, which ParseCalculation() then rejects as too early.
    h.DeclarationYear = ElementText(xml, QStringLiteral("Rok")).toInt();
    h.Correction = ElementText(xml, QStringLiteral("CelZlozenia")) == QStringLiteral("2");
    h.Nip = ElementText(xml, QStringLiteral("NIP"));
    h.Pesel = ElementText(xml, QStringLiteral("PESEL"));
    h.TaxOfficeCode = ElementText(xml, QStringLiteral("KodUrzedu"));
    h.ToPay = WholeOf(ElementText(xml, QStringLiteral("P_27")));
    return h;
}

// Takes the amounts as they stand in the file and recalculates nothing. The rates come from the
// caller, and the two business figures keep their initial values, because the declaration holds
// only totals.
TSolidarityLevyCalculation TSolidarityLevyXml::ParseCalculation(const QString& xml, const TSolidarityLevyRates& rates)
{
    // ParseHeader() runs first and raises its own error for a file of another form.
    if (ParseHeader(xml).DeclarationYear < FirstIncomeYear + 1)
        throw ESolidarityLevyError(QStringLiteral("Plik nie zawiera roku deklaracji DSF-1 (od 2022)."));
    const auto amount = [&](const char* element) { return DecimalOf(ElementText(xml, QString::fromLatin1(element))); };
    TSolidarityLevyCalculation c;
    c.Rates = rates;
    c.Income = amount("P_20");
    c.Contributions = amount("P_21");
    c.CfcDeduction = amount("P_22");
    c.IncomeAfter = amount("P_23");
    c.Base = amount("P_24");
    c.Levy = amount("P_25");
    c.ForeignTax = amount("P_26");
    c.ToPay = amount("P_27");
    return c;
}

// Named after the income year, while the Rok element inside holds the declaration year. Income
// year 2023 with correction sequence 2 gives DSF-1_2023_, the surname and first name, then
// _korekta_2.xml.
QString TSolidarityLevyXml::FileName(const TSolidarityLevyDocument& document, int sequence)
{
    // Characters that file systems refuse and white space are replaced by the run, so several in a
    // row leave a single underscore.
    static const QRegularExpression runs(QStringLiteral("[\\\\/:*?\"<>|\\s]+"));
    QString name = document.Taxpayer.LastName.trimmed() + u'_' + document.Taxpayer.FirstName.trimmed();
    name.replace(runs, QStringLiteral("_"));
    QString result = Format("%s_%d_%s", FormCode(), document.IncomeYear, name);
    if (document.Correction)
        result += Format("_korekta_%d", sequence);
    return result + QStringLiteral(".xml");
}

} // namespace vendaro
