/*
 * Describes, cleans and checks a single tax relief entry, driven by a table that says for each
 * kind where it is deducted and which forms of taxation allow it. New entries get defaults by
 * kind, and normalization then clears the fields that do not belong to the kind. Validation
 * normalizes its own copy before checking, so leftovers from another kind cannot cause an error,
 * and it returns the first problem or an empty string. The PESEL and NIP checks are also used for
 * the spouse entry.
 */
#include "masterdata/taxsettings/PitRelief.h"

#include "base/Format.h"
#include "base/PolishText.h"

#include <algorithm>
#include <stdexcept>

namespace vendaro {

namespace {

// Has to equal the number of relief kinds, as it bounds both the table and the accepted codes.
constexpr int kKindCount = 12;
constexpr int kMaxText = 200;
const char* const kInternetLaw = "ustawa z 22.10.2026";

// FromTax marks a deduction from the tax itself instead of the income. Linear and LumpSum say
// whether that form allows the relief. The scale and the tax card need no column, because
// PitReliefAllowed answers for them without the table.
struct TKindInfo {
    const char* Caption;
    bool FromTax;
    bool Donation;
    bool SixPercent;
    bool Linear;
    bool LumpSum;
};

// Rows are found by enum value and must keep the enum's order: prkIkze is 6 and takes the seventh
// row. A list that is too short still compiles and leaves the last rows without a caption.
const TKindInfo kKinds[kKindCount] = {
    {"Ulga na dzieci", true, false, false, false, false},
    {"Internet", false, false, false, false, true},
    {"Ulga rehabilitacyjna", false, false, false, false, true},
    {"Ulga termomodernizacyjna", false, false, false, true, true},
    {"Darowizny na cele pożytku publicznego", false, true, true, false, true},
    {"Darowizny na cele krwiodawstwa", false, true, true, false, true},
    {"Wpłaty na IKZE", false, false, false, true, true},
    {"Inne odliczenia od dochodu", false, false, false, true, true},
    {"Inne odliczenia od podatku", true, false, false, true, false},
    {"Darowizny na cele kultu religijnego", false, true, true, false, true},
    {"Darowizny na cele kształcenia zawodowego", false, true, true, true, true},
    {"Darowizny z odrębnych ustaw", false, true, false, true, true},
};

// Does no bounds check, so the kind must be a real enumerator. Stored codes get theirs through
// PitReliefKindOfCode, which refuses others.
const TKindInfo& Info(TPitReliefKind kind) { return kKinds[int(kind)]; }

// Compares with '0' to '9' instead of asking Unicode, since Digit subtracts '0' and digits of
// other scripts would give wrong values. Empty text passes, so callers test the length as well.
bool AllDigits(const QString& text)
{
    for (const QChar c : text)
        if (c < u'0' || c > u'9')
            return false;
    return true;
}

int Digit(const QString& text, int i) { return text[i].unicode() - u'0'; }

Money MaxAmount() { return Money::Parse(u"999999999.99"); }

// "0.##" with a decimal comma: 100, 50, 33,33.
QString PercentText(Money value)
{
    // The ",00" ending is tested first: 50,00 becomes 50, 33,50 becomes 33,5 and 33,33 stays.
    // Dropping a single zero first would leave 50,0.
    QString text = FormatAmountPl(value, 2).remove(u' ');
    if (text.endsWith(QStringLiteral(",00")))
        text.chop(3);
    else if (text.endsWith(u'0'))
        text.chop(1);
    return text;
}

} // namespace

int PitReliefKindCode(TPitReliefKind kind) { return int(kind) + 1; }

TPitReliefKind PitReliefKindOfCode(int code)
{
    if (code < 1 || code > kKindCount)
        throw std::out_of_range(Format("Nieznany rodzaj ulgi: %d.", code).toStdString());
    return TPitReliefKind(code - 1);
}

// The captions are narrow literals with Polish letters, hence the conversion from UTF-8.
QString PitReliefKindText(TPitReliefKind kind) { return QString::fromUtf8(Info(kind).Caption); }

int PitReliefPersonCode(TPitReliefPerson person) { return int(person) + 1; }
TPitReliefPerson PitReliefPersonOfCode(int code) { return code == 2 ? prpSpouse : prpTaxpayer; }
QString PitReliefPersonText(TPitReliefPerson person)
{
    return person == prpSpouse ? QStringLiteral("Małżonek") : QStringLiteral("Podatnik");
}

bool IsPitTaxRelief(TPitReliefKind kind) { return Info(kind).FromTax; }
bool IsPitDonation(TPitReliefKind kind) { return Info(kind).Donation; }
bool IsPitSixPercentDonation(TPitReliefKind kind) { return Info(kind).SixPercent; }

// The scale allows every kind and the tax card none. The two forms between them are looked up in
// the table.
bool PitReliefAllowed(TPitReliefKind kind, TTaxForm form)
{
    switch (form) {
    case tfScale: return true;
    case tfLinear: return Info(kind).Linear;
    case tfLumpSum: return Info(kind).LumpSum;
    case tfTaxCard: return false;
    }
    return false;
}

bool InternetReliefExists(int year) { return year < 2028; }

bool IsValidPitPesel(const QString& pesel)
{
    if (pesel.length() != 11 || !AllDigits(pesel))
        return false;
    static const int weights[10] = {1, 3, 7, 9, 1, 3, 7, 9, 1, 3};
    int sum = 0;
    for (int i = 0; i < 10; ++i)
        sum += weights[i] * Digit(pesel, i);
    // The check digit brings the weighted sum up to a multiple of ten: a sum of 107 needs 3. The
    // outer remainder turns 10 into 0 when the sum already ends in 0.
    return (10 - sum % 10) % 10 == Digit(pesel, 10);
}

// Expects bare digits, so separators must be removed beforehand. For 1234563218 the weighted sum
// is 118, which leaves 8 when divided by 11 and matches the last digit.
bool IsValidPitNip(const QString& nip)
{
    if (nip.length() != 10 || !AllDigits(nip))
        return false;
    static const int weights[9] = {6, 5, 7, 2, 3, 4, 5, 6, 7};
    int sum = 0;
    for (int i = 0; i < 9; ++i)
        sum += weights[i] * Digit(nip, i);
    const int check = sum % 11;
    // A remainder of 10 fits no single digit, so such a number is refused whatever its last digit.
    return check != 10 && check == Digit(nip, 9);
}

// There is no checksum to test here, so the leading zero is the only condition beyond ten digits.
bool IsPitKrsNumber(const QString& number)
{
    return number.length() == 10 && AllDigits(number) && number[0] == u'0';
}

void AddPitYear(TPitYearArray& years, int year)
{
    // The binary search relies on the list being in ascending order already. Adding 2025 to 2024
    // and 2026 finds the place of 2026 and inserts before it, which keeps that order.
    const auto at = std::lower_bound(years.begin(), years.end(), year);
    // The end test must come first, since there is nothing to read at the end of the list.
    if (at == years.end() || *at != year)
        years.insert(at, year);
}

QString TPitRelief::ChildName() const { return (ChildFirstName + u' ' + ChildLastName).trimmed(); }

QString TPitRelief::Describe() const
{
    const QString caption = PitReliefKindText(Kind);
    // A child entry is described by months and share, because normalization sets its amount to
    // zero.
    if (Kind == prkChild)
        return Format("%s: %s (%d mies., %s%%)", caption, ChildName(), Months, PercentText(SharePercent));
    QString text = caption;
    if (Person == prpSpouse)
        text += QStringLiteral(" (małżonek)");
    text += QStringLiteral(": ") + FormatAmountPl(Amount, 2) + QStringLiteral(" zł");
    // Donations name the recipient, other kinds show the free description.
    const QString detail = IsPitDonation(Kind) ? RecipientName : Description;
    if (!detail.isEmpty())
        text += QStringLiteral(" - ") + detail;
    if (InternetFirstIn2026)
        text += Format(" (po raz pierwszy odliczona za %d r.)", 2026);
    return text;
}

TPitRelief NewPitRelief(int companyId, int ownerId, int year, TPitReliefKind kind)
{
    TPitRelief r;
    r.CompanyId = companyId;
    r.OwnerId = ownerId;
    r.Year = year;
    r.Kind = kind;
    // A new child entry starts with the full year and the whole relief for the taxpayer, values
    // that already pass the range checks. The child's name and PESEL or birth date still have to
    // be filled in.
    if (kind == prkChild) {
        r.Months = 12;
        r.SharePercent = Money::FromInt(100);
    }
    if (IsPitDonation(kind))
        r.RecipientCountry = QStringLiteral("PL");
    return r;
}

// Clears what the kind does not use, so changing the kind of an existing entry leaves no child or
// recipient data behind.
TPitRelief NormalizePitRelief(const TPitRelief& relief)
{
    TPitRelief r = relief;
    r.Description = r.Description.trimmed();
    r.ChildFirstName = r.ChildFirstName.trimmed();
    r.ChildLastName = r.ChildLastName.trimmed();
    r.ChildPesel = r.ChildPesel.trimmed();
    r.RecipientName = r.RecipientName.trimmed();
    r.RecipientNip = r.RecipientNip.trimmed().remove(u'-').remove(u' ');
    r.RecipientCountry = r.RecipientCountry.trimmed().toUpper();
    if (r.Kind == prkChild) {
        // A child entry is held by the taxpayer, so the spouse check in ValidatePitRelief does not
        // apply to it.
        r.Person = prpTaxpayer;
        r.Amount = Money();
    } else {
        r.Months = 0;
        r.SharePercent = Money();
        r.ChildFirstName.clear();
        r.ChildLastName.clear();
        r.ChildPesel.clear();
        r.ChildBirthDate = QDate();
        r.ChildDisabled = false;
    }
    if (!IsPitDonation(r.Kind)) {
        r.RecipientName.clear();
        r.RecipientNip.clear();
        r.RecipientCountry.clear();
    }
    // The flag survives only when both conditions hold: an internet entry, and the year 2027.
    if (r.Kind != prkInternet || r.Year != 2027)
        r.InternetFirstIn2026 = false;
    return r;
}

QString ValidatePitRelief(const TPitRelief& relief, TTaxForm form)
{
    const TPitRelief r = NormalizePitRelief(relief);
    const QString caption = PitReliefKindText(r.Kind);
    // Whether the form allows the relief is settled first, so nobody is asked to complete an entry
    // that could not be used.
    if (!PitReliefAllowed(r.Kind, form))
        return Format("%s nie przysługuje przy formie „%s”.", caption, TaxFormCaption(form));
    if (r.Kind == prkInternet && !InternetReliefExists(r.Year))
        return Format("Ulga na internet zniesiona od 2027 r. - %s. Za %d r. nie ma możliwości jej odliczenia.",
                      QString::fromLatin1(kInternetLaw), r.Year);
    if (r.Person == prpSpouse && form != tfScale)
        return Format("Odliczenia małżonka wpisuje się tylko przy wspólnym rozliczeniu (skala podatkowa).");
    if (r.Description.length() > kMaxText || r.RecipientName.length() > kMaxText)
        return Format("Opis i nazwa mogą mieć najwyżej %d znaków.", kMaxText);
    // All kinds but the child relief finish inside this block. The checks after it concern the
    // child alone.
    if (r.Kind != prkChild) {
        if (r.Amount <= Money() || r.Amount > MaxAmount())
            return Format("%s: kwota musi być większa od zera.", caption);
        // These two kinds are catch-alls whose caption does not tell what is deducted, so the
        // description becomes mandatory.
        if ((r.Kind == prkOtherIncome || r.Kind == prkOtherTax) && r.Description.isEmpty())
            return Format("%s: podaj rodzaj odliczenia.", caption);
        if (IsPitDonation(r.Kind)) {
            if (r.RecipientName.isEmpty())
                return Format("Darowizna: podaj nazwę obdarowanego.");
            if (r.RecipientCountry.length() != 2 || r.RecipientNip.length() > 20)
                return Format("Darowizna: podaj dwuliterowy kod kraju obdarowanego (np. PL).");
            if (r.Year >= 2026 && r.RecipientNip.isEmpty())
                return Format("Darowizna: od %d r. podaj numer KRS albo NIP obdarowanego (załącznik PIT/O).", 2026);
            if (r.RecipientCountry == QStringLiteral("PL") && !IsValidPitNip(r.RecipientNip)
                && !IsPitKrsNumber(r.RecipientNip))
                return Format("Darowizna: numer KRS albo NIP obdarowanego jest niepoprawny (KRS - 10 cyfr, np. "
                              "0000123456; NIP - 10 cyfr z cyfrą kontrolną).");
        }
        return {};
    }
    if (r.ChildFirstName.isEmpty() || r.ChildLastName.isEmpty())
        return Format("Ulga na dzieci: podaj imię i nazwisko dziecka.");
    if (r.ChildFirstName.length() > 50 || r.ChildLastName.length() > 100)
        return Format("Ulga na dzieci: imię dziecka może mieć najwyżej 50 znaków, nazwisko - 100.");
    if (r.ChildPesel.isEmpty() && !r.ChildBirthDate.isValid())
        return Format("Ulga na dzieci: podaj PESEL albo datę urodzenia dziecka.");
    // A PESEL that was entered must be correct even when a birth date is given and would suffice
    // by itself.
    if (!r.ChildPesel.isEmpty() && !IsValidPitPesel(r.ChildPesel))
        return Format("Ulga na dzieci: PESEL dziecka jest niepoprawny (11 cyfr z cyfrą kontrolną).");
    if (r.Months < 1 || r.Months > 12)
        return Format("Ulga na dzieci: liczba miesięcy musi mieścić się w zakresie 1-12.");
    // Zero is accepted, so an entry may leave the taxpayer no part of the relief.
    if (r.SharePercent < Money() || r.SharePercent > Money::FromInt(100))
        return Format("Ulga na dzieci: część ulgi podatnika musi mieścić się w zakresie 0-100%%.");
    return {};
}

} // namespace vendaro
