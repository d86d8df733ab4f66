/*
 * Cleans and checks owner data, parses typed shares and amounts, and formats owners for display.
 * ValidateOwner works on the copy that Normalized returns, so limits and patterns apply to the
 * cleaned form and not to the text as typed. It stops at the first finding, with errors ahead of
 * warnings. Shares and amounts go through one parser that keeps four decimals, the same scale from
 * which ShareNumberText prints. In the membership tests a null date is an open end, and identities
 * are compared by their content, not by their ids.
 */
#include "masterdata/owners/Owner.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "base/TypedNumber.h"
#include "masterdata/company/TaxIdentifiers.h"
#include "masterdata/owners/TaxOffices.h"

#include <QRegularExpression>

namespace vendaro {

namespace {

// Changes the letters A to Z alone, whatever the locale; Polish letters such as Ł stay as they
// are.
QString AsciiLower(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        if (c >= u'A' && c <= u'Z')
            c = QChar(c.unicode() + 32);
    return out;
}

QString AsciiUpper(const QString& text)
{
    QString out = text;
    for (QChar& c : out)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - 32);
    return out;
}

bool Matches(const QString& text, const QRegularExpression& pattern) { return pattern.match(text).hasMatch(); }

const QRegularExpression& ElevenDigits()
{
    static const QRegularExpression re(QStringLiteral("^[0-9]{11}$"));
    return re;
}

} // namespace

QString OwnerDateText(const QDate& day) { return FormatDatePl(day); }

QString ShareNumberText(Money value)
{
    // "0.####": up to four decimals, trailing zeros dropped, a decimal comma.
    const qint64 raw = value.Raw();
    // Negating the smallest qint64 directly would overflow, so 1 is added before the sign change
    // and given back in the unsigned type.
    const quint64 magnitude = raw < 0 ? quint64(-(raw + 1)) + 1 : quint64(raw);
    QString text = QString::number(magnitude / 10000);
    // The fraction is padded to four digits before its zeros are cut, or a raw 120500 (12.05)
    // would print as "12,5". Here 500 becomes "0500" and then "05", which gives "12,05". A whole
    // number loses the entire fraction and gets no comma.
    QString fraction = QStringLiteral("%1").arg(magnitude % 10000, 4, 10, QChar(u'0'));
    while (fraction.endsWith(u'0'))
        fraction.chop(1);
    if (!fraction.isEmpty())
        text += u',' + fraction;
    if (raw < 0)
        text.prepend(u'-');
    return text;
}

QString SharePercentText(Money value) { return ShareNumberText(value) + u'%'; }

namespace {

// Both parsers end the same way: a decimal comma or full stop, blanks between
// digit groups, at most the four places of a percentage or an amount kept.
bool ParseOwnerNumber(QString text, Money& value)
{
    text.replace(u'.', u',');
    // Excess decimals are rounded half to even at the fourth place. The caller's value is written
    // only after a successful parse.
    const std::optional<Money> parsed = ParseTypedAmount(text, TTypedAmountRules{4, TExcessPlaces::RoundHalfEven});
    if (!parsed)
        return false;
    value = *parsed;
    return true;
}

} // namespace

bool TryParseShare(const QString& text, Money& share)
{
    // The percent sign and plain blanks are removed before the test for emptiness, so "%" alone
    // counts as no share. On failure the caller's share keeps its former value.
    QString typed = text.trimmed();
    typed.remove(u'%');
    typed.remove(u' ');
    if (typed.isEmpty())
        return false;
    return ParseOwnerNumber(typed, share);
}

bool TryParseAmount(const QString& text, Money& amount)
{
    // The amount is cleared first, so an empty text succeeds with 0 and an unreadable one fails
    // with 0. TryParseShare differs on both points.
    amount = Money();
    QString typed = text.trimmed();
    typed.remove(u' ');
    typed.remove(QChar(0x00A0));
    if (typed.isEmpty())
        return true;
    return ParseOwnerNumber(typed, amount);
}

// ---- owner ------------------------------------------------------------------------------

TOwner TOwner::Make(int companyId, Money share)
{
    TOwner owner;
    owner.CompanyId = companyId;
    owner.Share = share;
    return owner;
}

TOwner TOwner::Normalized() const
{
    // Starts from a full copy, so fields without a cleaning rule, such as the ids, the share and
    // the dates, pass through unchanged.
    TOwner n = *this;
    n.FirstName = FirstName.trimmed();
    n.LastName = LastName.trimmed();
    n.AddressLine1 = AddressLine1.trimmed();
    n.AddressLine2 = AddressLine2.trimmed();
    n.TaxOfficeCode = TaxOfficeCode.trimmed();
    n.Pesel = DigitsOnly(Pesel);
    n.Nip = DigitsOnly(Nip);
    // QDate holds no time: the date part is the date itself.
    n.Email = AsciiLower(Email.trimmed());
    n.Phone = Phone.trimmed().remove(u' ');
    // "abc 123-456" becomes "ABC123456", the form that the identity card pattern in ValidateOwner
    // expects.
    n.IdDocumentNumber = NormalizeIdText(IdDocumentNumber);
    return n;
}

QString TOwner::DisplayName() const
{
    return (LastName.trimmed() + u' ' + FirstName.trimmed()).trimmed();
}

QString TOwner::ShareText() const { return SharePercentText(Share); }

bool TOwner::IsActiveOn(const QDate& day) const
{
    // Both ends count: the owner is still a partner on the exit date itself.
    return (JoinDate.isNull() || day >= JoinDate) && (ExitDate.isNull() || day <= ExitDate);
}

bool TOwner::IsActiveInMonth(int year, int month) const
{
    const QDate first(year, month, 1);
    const QDate last(year, month, first.daysInMonth());
    // Two closed ranges overlap when each starts no later than the other ends. An owner who leaves
    // on the 1st or joins on the last day is therefore active in that month. The month must be 1
    // to 12, or the dates built above are invalid.
    return (JoinDate.isNull() || last >= JoinDate) && (ExitDate.isNull() || first <= ExitDate);
}

QString TOwner::PeriodText() const
{
    if (!JoinDate.isNull() && !ExitDate.isNull())
        return Format("od %s do %s", OwnerDateText(JoinDate), OwnerDateText(ExitDate));
    if (!JoinDate.isNull())
        return QStringLiteral("od ") + OwnerDateText(JoinDate);
    if (!ExitDate.isNull())
        return QStringLiteral("do ") + OwnerDateText(ExitDate);
    return {};
}

int OwnerCount(const TOwners& owners) { return int(owners.size()); }

void AddOwner(TOwners& owners, const TOwner& owner) { owners.append(owner); }

void DeleteOwner(TOwners& owners, int index)
{
    // An empty list refuses each index, and the message then shows the range as 0..-1.
    if (index < 0 || index > owners.size() - 1)
        throw ERangeError(Format("Indeks %d poza zakresem tablicy (0..%d).", index, int(owners.size()) - 1));
    owners.removeAt(index);
}

int IndexOfOwner(const TOwners& owners, int id)
{
    for (int i = 0; i < owners.size(); ++i)
        if (owners[i].Id == id)
            return i;
    return -1;
}

Money TotalShare(const TOwners& owners, int exceptId)
{
    Money total;
    for (const TOwner& owner : owners)
        if (exceptId == 0 || owner.Id != exceptId)
            total += owner.Share;
    return total;
}

// ---- identity ---------------------------------------------------------------------------

TOwnerIdentity TOwnerIdentity::FromOwner(const TOwner& owner)
{
    // Id and ChangedAt keep their defaults here; the owner record offers no value for them.
    TOwnerIdentity identity;
    identity.OwnerId = owner.Id;
    identity.FirstName = owner.FirstName.trimmed();
    identity.LastName = owner.LastName.trimmed();
    identity.Pesel = DigitsOnly(owner.Pesel);
    identity.BirthDate = owner.BirthDate;
    return identity;
}

bool TOwnerIdentity::SameAs(const TOwnerIdentity& other) const
{
    // The ids and ChangedAt take no part, so a snapshot matches as long as the person's data are
    // the same. Two missing birth dates count as equal.
    return FirstName.trimmed().compare(other.FirstName.trimmed(), Qt::CaseInsensitive) == 0
        && LastName.trimmed().compare(other.LastName.trimmed(), Qt::CaseInsensitive) == 0
        && DigitsOnly(Pesel) == DigitsOnly(other.Pesel) && BirthDate == other.BirthDate;
}

QString TOwnerIdentity::Description() const
{
    QString text = (LastName.trimmed() + u' ' + FirstName.trimmed()).trimmed();
    if (!Pesel.trimmed().isEmpty())
        text += QStringLiteral(", PESEL ") + Pesel.trimmed();
    if (!BirthDate.isNull())
        text += QStringLiteral(", ur. ") + OwnerDateText(BirthDate);
    return text;
}

// ---- text helpers -----------------------------------------------------------------------

QString NormalizeIdText(const QString& text)
{
    QString out = text.trimmed();
    out.remove(u' ');
    out.remove(u'-');
    return AsciiUpper(out);
}

bool PeselBirthDate(const QString& pesel, QDate& birthDate)
{
    // The date is cleared before the first check, so a failed call cannot leave an earlier date
    // with the caller.
    birthDate = QDate();
    // The pattern must come first: the loop and the check digit below read positions 0 to 10 and
    // need a digit at each.
    if (!Matches(pesel, ElevenDigits()))
        return false;
    static constexpr int weights[10] = {1, 3, 7, 9, 1, 3, 7, 9, 1, 3};
    int sum = 0;
    for (int i = 0; i < 10; ++i)
        sum += pesel[i].digitValue() * weights[i];
    // For 85010112345 the weighted sum is 75, and 10 - 5 = 5 matches the last digit. The outer
    // remainder turns 10 into 0 when the sum ends in 0.
    if ((10 - sum % 10) % 10 != pesel[10].digitValue())
        return false;
    const int yy = pesel.mid(0, 2).toInt();
    const int mm = pesel.mid(2, 2).toInt();
    const int dd = pesel.mid(4, 2).toInt();
    static constexpr int centuries[5] = {1900, 2000, 2100, 2200, 1800};
    if (mm / 20 > 4)
        return false;
    // The month carries the century in steps of 20: 01 is January 19xx, 21 January 20xx and 81
    // January 18xx. Leftover months 0 and 13 to 19, and days the month lacks, are caught by
    // isValid.
    const QDate date(centuries[mm / 20] + yy, mm % 20, dd);
    if (!date.isValid())
        return false;
    birthDate = date;
    return true;
}

QString IdDocumentTypeText(int kind)
{
    switch (kind) {
    case kIdDocumentIdCard: return QStringLiteral("dowód osobisty");
    case kIdDocumentOther: return QStringLiteral("paszport lub inny dokument");
    default: return QStringLiteral("brak");
    }
}

// ---- validation -------------------------------------------------------------------------

TOwnerValidationResult ValidateOwner(const TOwner& owner)
{
    const auto error = [](TOwnerField field, const QString& message) {
        return TOwnerValidationResult::Make(skError, field, message);
    };
    // A copy is checked and the caller's owner stays as typed, so a caller that stores it has to
    // normalise it too.
    const TOwner n = owner.Normalized();

    if (n.FirstName.isEmpty())
        return error(ofFirstName, QStringLiteral("Podaj imię właściciela."));
    if (n.FirstName.size() > kOwnerNameMax)
        return error(ofFirstName, Format("Imię może mieć najwyżej %d znaków.", kOwnerNameMax));
    if (n.LastName.isEmpty())
        return error(ofLastName, QStringLiteral("Podaj nazwisko właściciela."));
    if (n.LastName.size() > kOwnerNameMax)
        return error(ofLastName, Format("Nazwisko może mieć najwyżej %d znaków.", kOwnerNameMax));

    QDate peselDate;
    // The decoded date is kept for the comparison with the birth date below, and it has meaning
    // only while peselValid is true.
    const bool peselValid = !n.Pesel.isEmpty() && PeselBirthDate(n.Pesel, peselDate);
    if (!n.Pesel.isEmpty() && !peselValid)
        return error(ofPesel, QStringLiteral("Numer PESEL jest niepoprawny - sprawdź cyfry."));
    if (!n.Nip.isEmpty() && !IsValidNip(n.Nip))
        return error(ofNip, QStringLiteral("NIP właściciela jest niepoprawny - sprawdź cyfry."));
    if (!n.BirthDate.isNull() && (n.BirthDate.year() < 1900 || n.BirthDate > Clock::Today()))
        return error(ofBirthDate, QStringLiteral("Data urodzenia jest niepoprawna."));
    // The two dates are compared only when both are known. A missing birth date passes and is not
    // filled in from the PESEL.
    if (!n.BirthDate.isNull() && peselValid && n.BirthDate != peselDate)
        return error(ofBirthDate,
                     Format("Data urodzenia nie zgadza się z numerem PESEL (%s).", OwnerDateText(peselDate)));
    if (n.Share.Sign() <= 0)
        return error(ofShare, QStringLiteral("Udział w firmie musi być większy od 0%."));
    if (n.Share > Money::FromInt(100))
        return error(ofShare, QStringLiteral("Udział w firmie może wynosić najwyżej 100%."));
    if (!n.JoinDate.isNull() && n.JoinDate.year() < 1990)
        return error(ofJoinDate, QStringLiteral("Data przystąpienia do spółki jest niepoprawna."));
    // Joining and leaving on the same day is allowed.
    if (!n.JoinDate.isNull() && !n.ExitDate.isNull() && n.JoinDate > n.ExitDate)
        return error(ofJoinDate,
                     QStringLiteral("Data wystąpienia ze spółki nie może być wcześniejsza niż data przystąpienia."));

    // One @, no blanks, and a full stop inside the part after the @ with text on both sides of it.
    static const QRegularExpression email(QStringLiteral("^[^@\\s]+@[^@\\s]+\\.[^@\\s]+$"));
    if (!n.Email.isEmpty() && (n.Email.size() > kOwnerEmailMax || !Matches(n.Email, email)))
        return error(ofEmail, QStringLiteral("Adres e-mail jest niepoprawny."));
    if (n.Phone.size() > kOwnerPhoneMax)
        return error(ofPhone, Format("Telefon bez spacji może mieć najwyżej %d znaków.", kOwnerPhoneMax));
    if (n.AddressLine1.size() > kOwnerAddressLineMax)
        return error(ofAddressLine1, Format("Linia adresu może mieć najwyżej %d znaków.", kOwnerAddressLineMax));
    if (n.AddressLine2.size() > kOwnerAddressLineMax)
        return error(ofAddressLine2, Format("Linia adresu może mieć najwyżej %d znaków.", kOwnerAddressLineMax));
    static const QRegularExpression fourDigits(QStringLiteral("^[0-9]{4}$"));
    if (!n.TaxOfficeCode.isEmpty() && !Matches(n.TaxOfficeCode, fourDigits))
        return error(ofTaxOfficeCode, QStringLiteral("Kod urzędu skarbowego to 4 cyfry, np. 3021."));

    // The kind is checked first, so the rules below deal with just three known values. Kind and
    // number must then come together: either one without the other is an error.
    if (n.IdDocumentType < kIdDocumentNone || n.IdDocumentType > kIdDocumentOther)
        return error(ofIdDocument, QStringLiteral("Wybierz rodzaj dokumentu tożsamości."));
    if (n.IdDocumentType != kIdDocumentNone && n.IdDocumentNumber.isEmpty())
        return error(ofIdDocument, QStringLiteral("Podaj serię i numer dokumentu tożsamości."));
    if (n.IdDocumentType == kIdDocumentNone && !n.IdDocumentNumber.isEmpty())
        return error(ofIdDocument,
                     QStringLiteral("Wybierz rodzaj dokumentu tożsamości (dowód osobisty albo paszport lub inny dokument)."));
    if (n.IdDocumentNumber.size() > kOwnerIdDocumentMax)
        return error(ofIdDocument,
                     Format("Seria i numer dokumentu tożsamości mają najwyżej %d znaków.", kOwnerIdDocumentMax));
    static const QRegularExpression lettersDigits(QStringLiteral("^[A-Z0-9]+$"));
    if (!n.IdDocumentNumber.isEmpty() && !Matches(n.IdDocumentNumber, lettersDigits))
        return error(ofIdDocument, QStringLiteral("Seria i numer dokumentu tożsamości - tylko litery i cyfry."));
    // Three letters and six digits make nine characters, which is exactly kOwnerIdDocumentMax. A
    // passport or other document needs only letters and digits up to that length.
    static const QRegularExpression idCard(QStringLiteral("^[A-Z]{3}[0-9]{6}$"));
    if (n.IdDocumentType == kIdDocumentIdCard && !Matches(n.IdDocumentNumber, idCard))
        return error(ofIdDocument,
                     QStringLiteral("Seria i numer dowodu osobistego - 3 litery i 6 cyfr (np. ABC123456)."));

    // Warnings start here, after the last error check, because an earlier return would hide an
    // error that has to block the save. Only one warning is reported: a tax office warning hides
    // the one about a missing PESEL.
    const QString officeWarning = TaxOfficeCodeWarning(n.TaxOfficeCode);
    if (!officeWarning.isEmpty())
        return TOwnerValidationResult::Make(skWarning, ofTaxOfficeCode, officeWarning);
    if (n.Pesel.isEmpty())
        return TOwnerValidationResult::Make(
            skWarning, ofPesel, QStringLiteral("Uzupełnij PESEL - jest wymagany w deklaracjach ZUS i zeznaniu PIT."));
    return TOwnerValidationResult::Make(skSuccess, ofNone, QStringLiteral("Dane właściciela poprawne."));
}

} // namespace vendaro
