// Every check made on a return before its file is written, in one fixed
// order, with the messages the owner reads. Each check adds its finding and
// the next one runs; warnings never stop a file.
#include "base/Format.h"
#include "base/PolishText.h"
#include "tax/pitreturns/PitReturn.h"
#include "tax/pitreturns/PitReturn28.h"
#include "tax/pitreturns/PitReturnXml.h"

#include <QRegularExpression>

namespace vendaro {

namespace {

// Qt's patterns run without Unicode properties: \d and \S are ASCII classes.
// Each pattern is compiled once (a static of its check): compiling one costs
// many times more than matching it, and the checks run on every file made.
bool Matches(const QString& text, const QRegularExpression& pattern)
{
    // This is a search, not a whole-text match, so each pattern has to carry its own ^ and $.
    return pattern.match(text).hasMatch();
}

// Expects bare digits; callers strip separators with PitDigitsOnly. Ten digits are needed, the
// first not zero and the second and third not both zero: 1011234567 passes, 1001234567 does not.
// No check digit is computed.
bool IsReturnNip(const QString& digits)
{
    static const QRegularExpression nip(QStringLiteral(R"(^[1-9]((\d[1-9])|([1-9]\d))\d{7}$)"));
    return Matches(digits, nip);
}

// Empty text fails the pattern, so this also serves as the missing-value check and callers need no
// Required beside it.
bool IsPostalCode(const QString& text)
{
    static const QRegularExpression postalCode(QStringLiteral(R"(^\d{2}-\d{3}$)"));
    return Matches(text.trimmed(), postalCode);
}

// Messages show amounts in the Polish form without grouping: "18,50".
QString MessageAmount(Money v)
{
    return v.ToFixed(2, u',');
}

// Collects findings in Issues while the methods read the return through references. The data must
// outlive the object, which Validate ensures by using it as a temporary within one call.
class TChecks {
public:
    explicit TChecks(const TPitReturnData& data) : D(data), S(data.Settlement) {}

    TPitReturnIssueArray Run();

private:
    void Block(const QString& text) { Issues << PitIssue(true, text); }
    void Warn(const QString& text) { Issues << PitIssue(false, text); }
    // Trimmed: empty is missing, longer than the limit is too long.
    void Required(const QString& value, const QString& label, int limit)
    {
        // Gives at most one issue per value, and text made of spaces counts as missing. The
        // trimmed length is what is compared, so outer spaces do not use up the limit.
        const QString v = value.trimmed();
        if (v.isEmpty())
            Block(QStringLiteral("Brak danych: ") + label + u'.');
        else if (v.size() > limit)
            Block(Format(QStringLiteral("%s - najwyżej %d znaków."), label, limit));
    }

    void FormAndYear();
    void Spouse();
    void OtherIncomeAndInternet();
    void Owner();
    void Partnership();
    void Amounts();
    void Settlement(const TPitReturnAmounts& a, Money tax);

    const TPitReturnData& D;
    const TPitAnnualSettlement& S;
    TPitReturnIssueArray Issues;
};

void TChecks::FormAndYear()
{
    if (S.TaxForm != tfScale && S.TaxForm != tfLinear && S.TaxForm != tfLumpSum) {
        // The tax card, the one form refused here, is settled on PIT-16A.
        const QString form = S.ReturnForm().isEmpty() ? QStringLiteral("PIT-16A") : S.ReturnForm();
        Block(Format(QStringLiteral("Zeznanie %s - program tworzy pliki zeznań PIT-36 (skala), PIT-36L (podatek "
                                    "liniowy) i PIT-28 (ryczałt)."),
                     form));
    }
    // Not tied to the form check above: a refused form and a year before 2025 are both reported.
    if (S.Year < 2025)
        Block(Format(QStringLiteral("Plik zeznania za %d r. - program ma wzory PIT-36 (32), PIT-36L (21) i PIT-28 "
                                    "(27 / 28) dla lat podatkowych od %d."),
                     S.Year, 2025));
    // Applies where the year's schema has a recipient field. Entries that PitReliefAllowed turns
    // down for this tax form are passed over, so they do not block the file; the others give one
    // issue per donation without a number.
    if (TPitReturnSchemas::ForYear(S.Year).DonationRecipientId)
        for (const TPitRelief& entry : S.ReliefEntries)
            if (IsPitDonation(entry.Kind) && PitReliefAllowed(entry.Kind, S.TaxForm) &&
                entry.RecipientNip.trimmed().isEmpty())
                Block(Format(QStringLiteral("Darowizna dla „%s” - od %d r. załącznik PIT/O wymaga numeru KRS albo "
                                            "NIP obdarowanego (Zaliczki PIT - „Ulgi i małżonek”)."),
                             entry.RecipientName, 2026));
}

void TChecks::Spouse()
{
    // Uses the same test as the calculation, so spouse data is demanded exactly when the spouse's
    // income enters the return. A single parent's return skips all of this.
    if (!PitJointWithSpouse(S))
        return;
    const TPitSpouse& p = S.Spouse;
    static const QRegularExpression tenDigits(QStringLiteral(R"(^\d{10}$)"));
    static const QRegularExpression elevenDigits(QStringLiteral(R"(^\d{11}$)"));
    // One identifier is enough: the issue is raised when there is neither a ten-digit NIP nor an
    // eleven-digit PESEL.
    if (!Matches(PitDigitsOnly(p.Nip), tenDigits) && !Matches(PitDigitsOnly(p.Pesel), elevenDigits))
        Block(QStringLiteral("Wspólne rozliczenie: NIP albo PESEL małżonka (Zaliczki PIT - „Ulgi i małżonek”)."));
    Required(p.FirstName, QStringLiteral("imię małżonka"), 30);
    Required(p.LastName, QStringLiteral("nazwisko małżonka"), 81);
    if (!p.BirthDate.isValid())
        Block(QStringLiteral("Brak danych: data urodzenia małżonka."));
    // A separate address is asked for only from a married spouse living elsewhere; for a widowed
    // taxpayer it is skipped.
    if (p.Kind == pskMarried && !p.SameAddress) {
        Required(p.Voivodeship, QStringLiteral("województwo małżonka"), 36);
        Required(p.County, QStringLiteral("powiat małżonka"), 36);
        Required(p.Commune, QStringLiteral("gmina małżonka"), 36);
        Required(p.HouseNumber, QStringLiteral("nr domu małżonka"), 9);
        Required(p.City, QStringLiteral("miejscowość małżonka"), 56);
        if (!IsPostalCode(p.PostalCode))
            Block(QStringLiteral("Kod pocztowy małżonka w postaci 00-000."));
    }
    // Only a warning, because the calculation copes with an empty list: SourceRows gives no rows
    // and the spouse adds no income.
    if (p.Incomes.isEmpty())
        Warn(QStringLiteral("Wspólne rozliczenie: małżonek bez przychodów - kolumna małżonka w części E pusta "
                            "(sprawdź, czy wpisano przychody według źródeł)."));
}

void TChecks::OtherIncomeAndInternet()
{
    // Calculate takes these incomes into the return under tfScale alone. For another form they
    // would be missing from the figures without notice, hence the warning.
    if (S.HasOtherIncome && S.OtherIncome.HasData() && S.TaxForm != tfScale)
        Warn(Format(QStringLiteral("Inne przychody podatnika (wynagrodzenia, emerytury, umowy zlecenia..., dochód "
                                   "%s zł) nie wchodzą do zeznania %s - wykaż je w osobnym zeznaniu PIT-37 albo "
                                   "PIT-36."),
                    FormatAmountPl(S.OtherIncome.TotalIncome()), S.ReturnForm()));
    if (!S.ReliefsApplied)
        return;
    for (TPitReliefPerson person : {prpTaxpayer, prpSpouse}) {
        const TPitInternetCheck& check = S.Reliefs.Internet[person];
        // The break leaves just the switch and goes on to the warning below, while continue moves
        // to the next person. A new status falls under default and stays silent until it is listed
        // here.
        switch (check.Status) {
        case piUnverified:
        case piNeedsDeclaration:
        case piDenied:
        case piAbolished:
            break;
        default:
            continue;
        }
        QString text = check.Text;
        if (person == prpSpouse)
            text.prepend(QStringLiteral("Małżonek: "));
        if (check.Status == piNeedsDeclaration)
            text += QStringLiteral(" Okno: Zaliczki PIT - „Ulgi i małżonek”.");
        Warn(text);
    }
}

// The checks on the owner run for every tax form, apart from the address block. Optional fields
// such as street, flat number and phone are tested for length alone.
void TChecks::Owner()
{
    if (!IsReturnNip(PitDigitsOnly(D.Nip)))
        Block(QStringLiteral("NIP właściciela - wymagany w zeznaniu z działalności (załącznik PIT/B)."));
    Required(D.FirstName, QStringLiteral("imię"), 30);
    Required(D.LastName, QStringLiteral("nazwisko"), 81);
    if (!D.BirthDate.isValid())
        Block(QStringLiteral("Brak danych: data urodzenia."));
    static const QRegularExpression fourDigits(QStringLiteral(R"(^\d{4}$)"));
    // Matched without trimming, unlike the postal code, so a stray space around the four digits
    // blocks the file.
    if (!Matches(D.TaxOfficeCode, fourDigits))
        Block(QStringLiteral("Urząd skarbowy - kod 4 cyfry (dane właściciela)."));
    // PIT-36L carries no address.
    if (S.TaxForm != tfLinear) {
        const TPitReturnAddress& a = D.Address;
        Required(a.Voivodeship, QStringLiteral("województwo"), 36);
        Required(a.County, QStringLiteral("powiat"), 36);
        Required(a.Commune, QStringLiteral("gmina"), 36);
        if (a.Street.trimmed().size() > 65)
            Block(QStringLiteral("Ulica - najwyżej 65 znaków."));
        Required(a.HouseNumber, QStringLiteral("nr domu"), 9);
        if (a.FlatNumber.trimmed().size() > 10)
            Block(QStringLiteral("Nr lokalu - najwyżej 10 znaków."));
        Required(a.City, QStringLiteral("miejscowość"), 56);
        if (!IsPostalCode(a.PostalCode))
            Block(QStringLiteral("Kod pocztowy w postaci 00-000."));
    }
    if (D.Phone.trimmed().size() > 16)
        Block(QStringLiteral("Telefon - najwyżej 16 znaków."));
    const QString email = D.Email.trimmed();
    // A loose shape test: something on both sides of an @ and no whitespace, so a@b passes. An
    // empty address is accepted.
    static const QRegularExpression emailPattern(QStringLiteral(R"(^\S+@\S+$)"));
    if (!email.isEmpty() && !Matches(email, emailPattern))
        Block(QStringLiteral("Nieprawidłowy adres e-mail."));
}

void TChecks::Partnership()
{
    if (!S.IsPartner)
        return;
    const TPitReturnPartnership& p = D.Partnership;
    Required(p.Name, QStringLiteral("nazwa spółki"), 240);
    // Zero is refused and 100 accepted, so the share lies above 0 and up to 100.
    if (p.Share <= Money() || p.Share > Money::FromInt(100))
        Block(QStringLiteral("Udział wspólnika w spółce - od 0 do 100%."));
    if (!p.Nip.isEmpty() && !IsReturnNip(PitDigitsOnly(p.Nip)))
        Block(QStringLiteral("Nieprawidłowy NIP spółki."));
    // S holds the partner's part and p the whole partnership, so the whole cannot be smaller: a
    // part of 50000 against partnership revenue of 40000 blocks the file. Lump-sum returns are
    // exempt from the comparison.
    if (S.TaxForm != tfLumpSum && (p.Revenue < S.Revenue || p.Costs < S.Costs))
        Block(QStringLiteral("Przychód i koszty spółki nie mogą być mniejsze od części wspólnika."));
}

// Recalculates the return even when earlier checks have blocked it, so Calculate must cope with
// incomplete data and a refused tax form. For a lump sum the tax is replaced by the PIT-28 figure,
// while the other amounts still go on to Settlement.
void TChecks::Amounts()
{
    const TPitReturnAmounts a = TPitReturnBuilder::Calculate(D);
    Money tax = a.Tax;
    if (S.TaxForm == tfLumpSum) {
        tax = TPitReturn28::Calculate(D).Tax;
        Issues << TPitReturn28::Validate(D, D.Partnership.RevenueByRate);
    }
    // The amount is looked at only when a KRS number is given; without one, OppAmount is ignored
    // here.
    if (!D.OppKrs.trimmed().isEmpty()) {
        static const QRegularExpression tenDigits(QStringLiteral(R"(^\d{10}$)"));
        if (!Matches(D.OppKrs.trimmed(), tenDigits))
            Block(QStringLiteral("Numer KRS organizacji pożytku publicznego - 10 cyfr."));
        const Money limit = OppLimit(tax);
        // The file holds the amount with one decimal: a grosz digit would be lost.
        const bool wholeTens = D.OppAmount.Raw() % (Money::Scale / 10) == 0;
        // When the limit itself is under 0,10 zł, no amount can pass, and the file stays blocked
        // until the KRS number is cleared.
        if (D.OppAmount < Money::FromRaw(Money::Scale / 10) || D.OppAmount > limit || !wholeTens)
            Block(Format(QStringLiteral("Kwota dla OPP - od 0,10 zł do %s zł (1,5%% podatku należnego)."),
                         MessageAmount(limit)));
    }
    // Two letters, two digits and 10 to 30 further characters, so 14 to 34 in total. This tests
    // the shape after RefundAccountIban has prepared the text; the check digits are not verified
    // in this method.
    static const QRegularExpression iban(QStringLiteral(R"(^[A-Z]{2}[0-9]{2}[0-9A-Z]{10,30}$)"));
    if (!D.RefundAccount.trimmed().isEmpty() &&
        !Matches(RefundAccountIban(D.RefundAccount), iban))
        Block(QStringLiteral("Nieprawidłowy numer rachunku do zwrotu nadpłaty."));
    Settlement(a, tax);
}

// Adds warnings only, so nothing found here stops the file. The tax is passed in separately
// because for a lump sum it differs in origin from a.Tax.
void TChecks::Settlement(const TPitReturnAmounts& a, Money tax)
{
    if (S.PeriodsCalculated < S.PeriodsExpected)
        Warn(Format(QStringLiteral("Zaliczki obliczone za %d z %d okresów roku - zeznanie wykaże tylko obliczone "
                                   "zaliczki."),
                    S.PeriodsCalculated, S.PeriodsExpected));
    // The return works out its tax again from the settlement's figures, so a difference shows that
    // the two calculations have drifted apart. A lump sum is left out of the comparison.
    if (S.TaxForm != tfLumpSum && tax != S.Tax())
        Warn(Format(QStringLiteral("Podatek w zeznaniu (%s zł) różni się od rozliczenia rocznego (%s zł) - sprawdź "
                                   "wskaźniki roku i odliczenia."),
                    MessageAmount(tax), MessageAmount(S.Tax())));
    if (a.PitBr) {
        if (!S.ResearchProfile.Saved)
            Warn(QStringLiteral("PIT/BR: rodzaj działalności badawczo-rozwojowej nie został zapisany - przyjęto prace "
                                "rozwojowe (poz. 80). Sprawdź w oknie „B+R i IP Box”, zakładka „Ulga B+R”."));
        // The years are gathered into one warning rather than one for each year.
        if (!S.ResearchUnsavedYears.isEmpty()) {
            QStringList years;
            for (int year : S.ResearchUnsavedYears)
                years << QString::number(year);
            Warn(Format(QStringLiteral("Ulga B+R: brak zapisanego odliczenia za %s r. - koszty z tych lat liczone w "
                                       "całości jako nieodliczone. Zapisz odliczenia wcześniejszych lat w oknie „B+R "
                                       "i IP Box”."),
                        years.join(QStringLiteral(", "))));
        }
    }
    // One warning per right, and only where income is left after losses; without income the
    // assumed ratio has nothing to act on.
    if (a.PitIp)
        for (const TIpRightResult& right : S.IpBox.Rights)
            if (right.NexusAssumed && right.IncomeAfterLoss > Money())
                Warn(Format(QStringLiteral("PIT/IP: prawo „%s” bez kosztów do wskaźnika nexus - przyjęto wskaźnik 1 "
                                           "(sprawdź oznaczenie kosztów prawa)."),
                            right.Name));
}

// Each step only appends to Issues, so an early finding does not hide later ones and the owner
// sees the full list at once.
TPitReturnIssueArray TChecks::Run()
{
    FormAndYear();
    Spouse();
    OtherIncomeAndInternet();
    Owner();
    Partnership();
    Amounts();
    return Issues;
}

} // namespace

// Builds a fresh checker on each call, so findings do not carry over from one validation to the
// next.
TPitReturnIssueArray TPitReturnBuilder::Validate(const TPitReturnData& data)
{
    return TChecks(data).Run();
}

} // namespace vendaro
