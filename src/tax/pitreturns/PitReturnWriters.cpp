// The pieces every return form writes the same way: the header, the taxpayer,
// the address of residence, a row of other income and the public-benefit
// organisation.
#include "tax/pitreturns/PitReturn.h"
#include "tax/pitreturns/PitReturnWriting.h"
#include "tax/pitreturns/PitReturnXml.h"

namespace vendaro {

// Trims the text and cuts it at the first space: "Anna Maria" gives "Anna", a single name comes
// back whole, and blank text gives an empty name.
QString TPitReturnBuilder::FirstGivenName(const QString& firstName)
{
    // Trimmed before the search, since a leading space would be found at index 0 and leave nothing
    // of the name.
    const QString name = firstName.trimmed();
    const qsizetype space = name.indexOf(u' ');
    return space < 0 ? name : name.left(space);
}

// The form code, its attributes and the variant come from the caller, so the method knows no
// particular form. `codeAttributes` must bring its own leading space, because the writer joins it
// straight to the tag name.
void TPitReturnBuilder::WriteHeader(TPitXmlWriter& w, const TPitReturnData& data, const QString& formCode,
                                    const QString& codeAttributes, const QString& variant,
                                    const QString& purposePosition)
{
    w.Open(QStringLiteral("Naglowek"));
    w.Element(QStringLiteral("KodFormularza"), formCode, codeAttributes);
    w.Element(QStringLiteral("WariantFormularza"), variant);
    // "2" marks a correction, "1" a first filing; a `purposePosition` of "P_6" becomes the
    // attribute poz="P_6".
    w.Element(QStringLiteral("CelZlozenia"), data.Correction ? QStringLiteral("2") : QStringLiteral("1"),
              FormatInvariant(QStringLiteral(" poz=\"%s\""), purposePosition));
    w.Element(QStringLiteral("Rok"), QString::number(data.Settlement.Year));
    w.Element(QStringLiteral("KodUrzedu"), data.TaxOfficeCode);
    w.Close();
}

void TPitReturnBuilder::WritePerson(TPitXmlWriter& w, const TPitReturnData& data, const QString& birthDatePosition)
{
    w.Open(QStringLiteral("OsobaFizyczna"));
    w.Element(QStringLiteral("NIP"), PitDigitsOnly(data.Nip));
    w.Element(QStringLiteral("ImiePierwsze"), FirstGivenName(data.FirstName));
    w.Element(QStringLiteral("Nazwisko"), data.LastName.trimmed());
    w.Element(QStringLiteral("DataUrodzenia"), PitDateText(data.BirthDate),
              FormatInvariant(QStringLiteral(" poz=\"%s\""), birthDatePosition));
    w.Close();
}

void TPitReturnBuilder::WriteAddress(TPitXmlWriter& w, const TPitReturnAddress& address)
{
    // Two elements are opened here, so two Close() calls must end the method, or whatever follows
    // the address would nest inside it.
    w.Open(QStringLiteral("AdresZamieszkania"), QStringLiteral(" rodzajAdresu=\"RAD\""));
    w.Open(QStringLiteral("AdresPol"));
    w.Element(QStringLiteral("KodKraju"), QStringLiteral("PL"));
    w.Element(QStringLiteral("Wojewodztwo"), address.Voivodeship.trimmed());
    w.Element(QStringLiteral("Powiat"), address.County.trimmed());
    w.Element(QStringLiteral("Gmina"), address.Commune.trimmed());
    // Street and flat number are left out when blank; the other parts are written even when empty,
    // with both tags.
    if (!address.Street.trimmed().isEmpty())
        w.Element(QStringLiteral("Ulica"), address.Street.trimmed());
    w.Element(QStringLiteral("NrDomu"), address.HouseNumber.trimmed());
    if (!address.FlatNumber.trimmed().isEmpty())
        w.Element(QStringLiteral("NrLokalu"), address.FlatNumber.trimmed());
    w.Element(QStringLiteral("Miejscowosc"), address.City.trimmed());
    w.Element(QStringLiteral("KodPocztowy"), address.PostalCode.trimmed());
    w.Close();
    w.Close();
}

void TPitReturnBuilder::WriteSourceRow(TPitXmlWriter& w, const TPitReturnSourceRow& row, int shift)
{
    // A new source needs its base here, at the index of its enum value, or the lookup below would
    // read past the array.
    static constexpr int Bases[] = {77, 84, 98, 105, 124}; // by TPitIncomeSource
    const TPitPrefixed n;
    // With base 77 and shift 0 the revenue goes to P_77, the costs to P_78, the income to P_79, a
    // loss to P_80 and the advance to P_81.
    const int first = Bases[row.Source] + shift;
    w.Element(n.P(first), PitAmountText(row.Revenue));
    if (row.Source == pisPension) {
        // A pension has no costs: income and advance follow the revenue.
        w.Element(n.P(first + 1), PitAmountText(row.Income));
        w.Element(n.P(first + 2), PitWholeAmountText(row.Advance));
        return;
    }
    w.Element(n.P(first + 1), PitAmountText(row.Costs));
    w.Element(n.P(first + 2), PitAmountText(row.Income));
    // A row without a loss leaves its position out; the advance keeps first + 4 and does not move
    // up.
    if (row.Loss > Money())
        w.Element(n.P(first + 3), PitAmountText(row.Loss));
    w.Element(n.P(first + 4), PitWholeAmountText(row.Advance));
}

void TPitReturnBuilder::WriteOpp(TPitXmlWriter& w, const TPitReturnData& data, int first)
{
    const QString krs = data.OppKrs.trimmed();
    // Without a KRS number nothing is written, even when an amount, a purpose or the consent is
    // filled in.
    if (krs.isEmpty())
        return;
    const TPitPrefixed n;
    w.Element(n.P(first), krs);
    // One decimal: the checks let through only amounts in whole tens of grosze.
    w.Element(n.P(first + 1), data.OppAmount.ToFixed(1, u'.'));
    const QString purpose = data.OppPurpose.trimmed();
    if (!purpose.isEmpty())
        w.Element(n.P(first + 2), purpose);
    if (data.OppConsent)
        w.Element(n.P(first + 3), QStringLiteral("1"));
}

void WritePitOppAndContact(TPitXmlWriter& w, const TPitReturnData& data, int oppFirst)
{
    TPitReturnBuilder::WriteOpp(w, data, oppFirst);
    // The contact positions count from `oppFirst`, not from what WriteOpp wrote: with 100 they are
    // P_104 and P_105 even when no organisation is given.
    TPitPositions p(w);
    p.TextIfGiven(oppFirst + 4, data.Phone);
    p.TextIfGiven(oppFirst + 5, data.Email);
}

void WritePitSpouseIdentity(TPitXmlWriter& w, const TPitSpouse& spouse, const QString& lead,
                            const QString& birthDateAttributes)
{
    const QString nip = PitDigitsOnly(spouse.Nip);
    // Separators are already stripped, so "123-456-78-90" counts as ten digits.
    if (nip.size() == 10)
        w.Element(lead + QStringLiteral("NIP"), nip);
    else
        w.Element(lead + QStringLiteral("PESEL"), PitDigitsOnly(spouse.Pesel));
    w.Element(lead + QStringLiteral("ImiePierwsze"), TPitReturnBuilder::FirstGivenName(spouse.FirstName));
    w.Element(lead + QStringLiteral("Nazwisko"), spouse.LastName.trimmed());
    w.Element(lead + QStringLiteral("DataUrodzenia"), PitDateText(spouse.BirthDate), birthDateAttributes);
}

} // namespace vendaro
