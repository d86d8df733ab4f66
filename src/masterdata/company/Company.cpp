/*
 * Defines how a company record is cleaned, identified and checked. Normalized is the base for the
 * rest: IdentityKey and ValidateCompany both work on the copy it returns, so spacing and dashes in
 * the input affect neither. The company kind decides which field identifies the record, and
 * validation demands that same field. Small helpers convert the kind to and from its numeric code
 * and search lists of companies.
 */
#include "masterdata/company/Company.h"
#include "base/Clock.h"
#include "base/Format.h"

namespace vendaro {

namespace {

// Only whitespace and dashes go; letters and other characters stay, so "12a-3" becomes "12a3" and
// is left for validation to judge.
QString WithoutSpacesAndDashes(const QString& text)
{
    QString out = RemoveWhitespace(text);
    out.remove(u'-');
    return out;
}

} // namespace

// The inverse of CompanyKindOfCode, which maps 1 and 2 back. The codes follow the order of the
// enumerators, so reordering them would change the code of a kind.
int CompanyKindCode(TCompanyKind kind) { return int(kind) + 1; }

TCompanyKind CompanyKindOfCode(int code)
{
    switch (code) {
    case 1: return ckBusiness;
    case 2: return ckRevenueRecords;
    // An unknown code raises instead of falling back to a kind, because the kind decides which
    // identity field and sections apply.
    default: throw EArgumentOutOfRangeError(Format("Nieznany rodzaj firmy: %d.", code));
    }
}

QString CompanyKindCaption(TCompanyKind kind)
{
    switch (kind) {
    case ckBusiness: return QStringLiteral("Działalność gospodarcza");
    case ckRevenueRecords: return QStringLiteral("Ewidencja przychodów (bez rozliczeń z US)");
    }
    // Reached only by a value outside the enumerators. The switch has no default, so compilers can
    // warn when a new kind lacks a caption.
    return {};
}

bool IsBusinessKind(TCompanyKind kind) { return kind == ckBusiness; }

void TCompany::Clear(TCompanyKind kind)
{
    *this = TCompany();
    // Set after the reset, which would otherwise overwrite it with the default kind.
    Kind = kind;
}

TCompany TCompany::Normalized() const
{
    TCompany n = *this;
    n.ShortName = TrimWhitespace(ShortName);
    n.Name = TrimWhitespace(Name);
    n.FirstName = TrimWhitespace(FirstName);
    n.LastName = TrimWhitespace(LastName);
    n.AddressLine1 = TrimWhitespace(AddressLine1);
    n.AddressLine2 = TrimWhitespace(AddressLine2);
    n.CorrAddressLine1 = TrimWhitespace(CorrAddressLine1);
    n.CorrAddressLine2 = TrimWhitespace(CorrAddressLine2);
    n.Voivodeship = TrimWhitespace(Voivodeship);
    n.County = TrimWhitespace(County);
    n.Commune = TrimWhitespace(Commune);
    n.ZusShortName = TrimWhitespace(ZusShortName);
    // Stricter than REGON and BDO below: everything but digits is dropped, so a country prefix
    // typed before the number disappears instead of failing validation.
    n.Nip = DigitsOnly(Nip);
    n.Regon = WithoutSpacesAndDashes(Regon);
    n.Bdo = WithoutSpacesAndDashes(Bdo);
    // Lower case matters because the e-mail serves as an identity key; two spellings differing
    // only in case must give the same key.
    n.Email = TrimWhitespace(Email).toLower();
    n.Phone = RemoveWhitespace(Phone);
    // Dates are kept as days already (QDate); nothing to cut.
    return n;
}

QString TCompany::ZusShortNameOrName() const
{
    const QString zus = TrimWhitespace(ZusShortName);
    // Both names are trimmed here, so the result is the same on a record that was not normalized,
    // and a ZUS name of spaces alone falls back to the short name.
    return zus.isEmpty() ? TrimWhitespace(ShortName) : zus;
}

QString TCompany::IdentityKey() const
{
    const TCompany n = Normalized();
    // The key is empty when the identifying field is blank, which ValidateCompany refuses for
    // either kind.
    return n.Kind == ckRevenueRecords ? n.Email : n.Nip;
}

QString TCompany::FormattedNip() const
{
    const QString d = DigitsOnly(Nip);
    // Grouped as 3-3-2-2 only with exactly ten digits: 1234567890 gives 123-456-78-90. Any other
    // length comes back as bare digits, which lets the validation message show an incomplete
    // number.
    if (d.size() != 10)
        return d;
    return d.mid(0, 3) + u'-' + d.mid(3, 3) + u'-' + d.mid(6, 2) + u'-' + d.mid(8, 2);
}

TCompanyValidationResult ValidateCompany(const TCompany& company)
{
    using R = TCompanyValidationResult;
    // Lengths and formats are measured on the cleaned copy and the caller's record is not changed.
    // The first broken rule ends the check, so the order below decides which field is reported
    // when several are wrong.
    const TCompany c = company.Normalized();
    const QDate today = Clock::Today();

    if (c.ShortName.isEmpty())
        return R::Make(cpfShortName, QStringLiteral("Podaj skróconą nazwę firmy - pokazywana na liście firm."));
    if (c.ShortName.size() > kCompanyShortNameMax)
        return R::Make(cpfShortName, Format("Skrócona nazwa może mieć najwyżej %d znaków.", kCompanyShortNameMax));
    if (c.Name.isEmpty())
        return R::Make(cpfName, QStringLiteral("Podaj pełną nazwę firmy."));
    if (c.Name.size() > kCompanyNameMax)
        return R::Make(cpfName, Format("Nazwa może mieć najwyżej %d znaków.", kCompanyNameMax));
    if (c.Kind == ckBusiness && c.Nip.isEmpty())
        return R::Make(cpfNip, QStringLiteral("Podaj NIP firmy - działalność gospodarcza jest rozpoznawana po numerze NIP."));
    // Applies to both kinds: a revenue-records company may leave the NIP blank, but one it gives
    // must be correct.
    if (!c.Nip.isEmpty() && !IsValidNip(c.Nip))
        return R::Make(cpfNip, Format("NIP %s jest niepoprawny - sprawdź cyfry.", c.FormattedNip()));
    if (!c.Regon.isEmpty() && !IsValidRegon(c.Regon))
        return R::Make(cpfRegon,
                       Format("REGON %s jest niepoprawny - ma 9 albo 14 cyfr z sumą kontrolną, sprawdź cyfry.", c.Regon));
    if (!c.Bdo.isEmpty() && !IsValidBdo(c.Bdo))
        return R::Make(cpfBdo, Format("Numer rejestrowy BDO %s jest niepoprawny - ma 9 cyfr (np. 000012345).", c.Bdo));
    if (c.ZusShortName.size() > kCompanyZusShortNameMax)
        return R::Make(cpfZusShortName,
                       Format("Nazwa skrócona w ZUS może mieć najwyżej %d znaków - wpisz ją tak jak w ZUS (PUE/eZUS, dane płatnika).",
                              kCompanyZusShortNameMax));
    if (c.Kind == ckRevenueRecords && c.Email.isEmpty())
        return R::Make(cpfEmail, Format("Podaj adres e-mail - rodzaj \"%s\" jest rozpoznawany po adresie e-mail.",
                                        CompanyKindCaption(c.Kind)));
    if (!c.Email.isEmpty() && !IsValidEmail(c.Email))
        return R::Make(cpfEmail, QStringLiteral("Adres e-mail jest niepoprawny."));
    if (c.FirstName.size() > kCompanyPersonNameMax)
        return R::Make(cpfFirstName, Format("Imię może mieć najwyżej %d znaków.", kCompanyPersonNameMax));
    if (c.LastName.size() > kCompanyPersonNameMax)
        return R::Make(cpfLastName, Format("Nazwisko może mieć najwyżej %d znaków.", kCompanyPersonNameMax));
    // An unset date is accepted. The year is tested apart from the future, so both 1899 and
    // tomorrow are refused.
    if (c.BirthDate.isValid() && (c.BirthDate.year() < 1900 || c.BirthDate > today))
        return R::Make(cpfBirthDate, QStringLiteral("Data urodzenia jest niepoprawna."));
    if (c.Phone.size() > kCompanyPhoneMax)
        return R::Make(cpfPhone, Format("Telefon bez spacji może mieć najwyżej %d znaków.", kCompanyPhoneMax));
    if (c.AddressLine1.size() > kCompanyAddressLineMax)
        return R::Make(cpfAddressLine1, Format("Linia adresu może mieć najwyżej %d znaków.", kCompanyAddressLineMax));
    if (c.AddressLine2.size() > kCompanyAddressLineMax)
        return R::Make(cpfAddressLine2, Format("Linia adresu może mieć najwyżej %d znaków.", kCompanyAddressLineMax));
    if (c.CorrAddressLine1.size() > kCompanyAddressLineMax)
        return R::Make(cpfCorrAddressLine1,
                       Format("Linia adresu do korespondencji może mieć najwyżej %d znaków.", kCompanyAddressLineMax));
    if (c.CorrAddressLine2.size() > kCompanyAddressLineMax)
        return R::Make(cpfCorrAddressLine2,
                       Format("Linia adresu do korespondencji może mieć najwyżej %d znaków.", kCompanyAddressLineMax));
    // A second line alone would be an address without street and number, so it is refused; both
    // lines blank are fine.
    if (c.CorrAddressLine1.isEmpty() && !c.CorrAddressLine2.isEmpty())
        return R::Make(cpfCorrAddressLine1,
                       QStringLiteral("Uzupełnij pierwszą linię adresu do korespondencji (ulica i numer) albo usuń drugą."));
    if (c.Voivodeship.size() > kCompanyRegionMax)
        return R::Make(cpfVoivodeship, Format("Województwo może mieć najwyżej %d znaków.", kCompanyRegionMax));
    if (c.County.size() > kCompanyRegionMax)
        return R::Make(cpfCounty, Format("Powiat może mieć najwyżej %d znaków.", kCompanyRegionMax));
    if (c.Commune.size() > kCompanyRegionMax)
        return R::Make(cpfCommune, Format("Gmina może mieć najwyżej %d znaków.", kCompanyRegionMax));
    // A start may be planned up to 366 days ahead: on 1 March 2025 the last accepted day is 2
    // March 2026.
    if (c.StartDate.isValid() && (c.StartDate.year() < 1900 || c.StartDate > today.addDays(366)))
        return R::Make(cpfStartDate,
                       Format("Data rozpoczęcia działalności jest niepoprawna (od %d roku do roku naprzód).", 1900));
    return {};
}

int CompanyCount(const TCompanies& companies) { return int(companies.size()); }

int AddCompany(TCompanies& companies, const TCompany& company)
{
    companies.append(company);
    // The index of the added company, taken after the append: the first one in an empty list gives
    // 0.
    return int(companies.size()) - 1;
}

int IndexOfCompany(const TCompanies& companies, int id)
{
    // The first match wins if an id occurs twice; -1 means none, so test the result before
    // indexing with it.
    for (qsizetype i = 0; i < companies.size(); ++i)
        if (companies[i].Id == id)
            return int(i);
    return -1;
}

} // namespace vendaro
