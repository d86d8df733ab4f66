/*
 * Maps the ZUS enums to number codes, captions and title digits, and finds, normalizes and checks
 * dated settings records. The kKinds table drives what depends on the contribution kind:
 * normalization clears fields by it, and the title code and the relief limit are read from it.
 * Validation puts these together, using the search by day to find how long a relief has run. No
 * state is kept; records come in as arguments, and their lists may be in any order.
 */
#include "masterdata/owners/ZusSettings.h"

#include "base/Exceptions.h"
#include "base/Format.h"
#include "masterdata/owners/Owner.h"

namespace vendaro {

namespace {

struct TKindInfo {
    const char16_t* Caption;
    const char16_t* TitleDigits;
    int Months;
    bool PaysSocial;
};

// Rows are indexed by the kind's value, so their order must follow the enum. Months 0 means no
// limit. A new kind needs a row here, a wider KnownKind and a higher upper bound in
// ZusContributionKindFromCode.
constexpr TKindInfo kKinds[] = {
    {u"Pełne składki", u"0510", 0, true},
    {u"Ulga na start (tylko składka zdrowotna)", u"0540", 6, false},
    {u"Preferencyjne składki (30% minimalnego wynagrodzenia)", u"0570", 24, true},
    {u"Mały ZUS plus (podstawa z dochodu)", u"0590", 0, true},
    {u"Tylko składka zdrowotna (inny tytuł, np. umowa o pracę)", u"0510", 0, false},
};

// Guards the index into kKinds: a value outside the enum yields an empty caption, no social
// contributions and no relief limit instead of a read past the table.
bool KnownKind(TZusContributionKind kind) { return kind >= zkFull && kind <= zkHealthOnly; }

QDate FirstOfMonth(const QDate& day) { return day.isNull() ? QDate() : QDate(day.year(), day.month(), 1); }

} // namespace

int ZusContributionKindCode(TZusContributionKind kind) { return int(kind) + 1; }

TZusContributionKind ZusContributionKindFromCode(int code)
{
    if (code < 1 || code > 5)
        throw EArgumentOutOfRangeError(Format("Nieznany rodzaj składek ZUS: %d.", code));
    return TZusContributionKind(code - 1);
}

int ZusPensionRightCode(TZusPensionRight right) { return int(right); }

TZusPensionRight ZusPensionRightFromCode(int code)
{
    if (code < 0 || code > 2)
        throw EArgumentOutOfRangeError(Format("Nieznany kod prawa do emerytury lub renty: %d.", code));
    return TZusPensionRight(code);
}

int ZusDisabilityCode(TZusDisability disability) { return int(disability); }

TZusDisability ZusDisabilityFromCode(int code)
{
    if (code < 0 || code > 3)
        throw EArgumentOutOfRangeError(Format("Nieznany stopień niepełnosprawności: %d.", code));
    return TZusDisability(code);
}

QString ZusContributionKindCaption(TZusContributionKind kind)
{
    return KnownKind(kind) ? QString::fromUtf16(kKinds[kind].Caption) : QString();
}

QString ZusPensionRightCaption(TZusPensionRight right)
{
    switch (right) {
    case zprNone: return QStringLiteral("Brak");
    case zprRetirement: return QStringLiteral("Ustalone prawo do emerytury");
    case zprDisabilityPension: return QStringLiteral("Ustalone prawo do renty");
    }
    return {};
}

QString ZusDisabilityCaption(TZusDisability disability)
{
    switch (disability) {
    case zdNone: return QStringLiteral("Brak");
    case zdLight: return QStringLiteral("Lekki");
    case zdModerate: return QStringLiteral("Umiarkowany");
    case zdSevere: return QStringLiteral("Znaczny");
    }
    return {};
}

bool ZusKindPaysSocial(TZusContributionKind kind) { return KnownKind(kind) && kKinds[kind].PaysSocial; }

QString ZusTitleCodePrefix(TZusContributionKind kind)
{
    return KnownKind(kind) ? QString::fromUtf16(kKinds[kind].TitleDigits) : QString();
}

int ZusReliefMonths(TZusContributionKind kind) { return KnownKind(kind) ? kKinds[kind].Months : 0; }

// ---- settings record ----------------------------------------------------------------------

TZusSettings TZusSettings::Make(int ownerId, const QDate& day)
{
    TZusSettings settings;
    settings.OwnerId = ownerId;
    settings.ValidFrom = FirstOfMonth(day);
    return settings;
}

TZusSettings TZusSettings::Normalized() const
{
    TZusSettings n = *this;
    n.ValidFrom = FirstOfMonth(ValidFrom);
    // Kinds without social contributions lose the three fields that belong to them, so leftovers
    // of an earlier choice do not survive a change of kind.
    if (!ZusKindPaysSocial(Kind)) {
        n.VoluntarySickness = false;
        n.LaborFundExempt = false;
        n.DeclaredBase = Money();
    }
    return n;
}

QString TZusSettings::InsuranceTitleCode() const
{
    // Four digits of the kind, then one each for the right and the disability: 0570 with codes 1
    // and 2 gives 057012, shown by InsuranceTitleCodeText as 05 70 1 2.
    return ZusTitleCodePrefix(Kind) + QString::number(ZusPensionRightCode(PensionRight))
        + QString::number(ZusDisabilityCode(Disability));
}

QString TZusSettings::InsuranceTitleCodeText() const
{
    const QString code = InsuranceTitleCode();
    if (code.size() != 6)
        return code;
    return code.mid(0, 2) + u' ' + code.mid(2, 2) + u' ' + code.mid(4, 1) + u' ' + code.mid(5, 1);
}

int ZusSettingsIndexOf(const TZusSettingsList& list, int id)
{
    for (int i = 0; i < list.size(); ++i)
        if (list[i].Id == id)
            return i;
    return -1;
}

int ZusSettingsIndexAt(const TZusSettingsList& list, const QDate& day, int skipId)
{
    int best = -1;
    for (int i = 0; i < list.size(); ++i) {
        const TZusSettings& s = list[i];
        if (skipId != 0 && s.Id == skipId)
            continue;
        if (s.ValidFrom.isNull() || s.ValidFrom > day)
            continue;
        // The strict comparison keeps the first of two records with the same start. The list need
        // not be sorted.
        if (best < 0 || s.ValidFrom > list[best].ValidFrom)
            best = i;
    }
    return best;
}

QDate ZusReliefStart(const TZusSettings& settings, const TZusSettingsList& records)
{
    const TZusSettings n = settings.Normalized();
    QDate start = n.ValidFrom;
    // Steps back from record to record while the kind stays the same. With one kind recorded from
    // January, March and May, a check of the May record moves the start to March, then January; a
    // record of another kind ends the walk. Each record found starts before the current start, so
    // the loop ends.
    while (!start.isNull()) {
        const int index = ZusSettingsIndexAt(records, start.addDays(-1), n.Id);
        if (index < 0 || records[index].Kind != n.Kind)
            break;
        start = records[index].ValidFrom;
    }
    return start;
}

TZusValidationResult ValidateZusSettings(const TZusSettings& settings, const TZusSettingsList& records)
{
    const auto error = [](TZusSettingsField field, const QString& message) {
        return TZusValidationResult::Make(skError, field, message);
    };
    if (settings.ValidFrom.isNull())
        return error(zfValidFrom, QStringLiteral("Podaj datę, od której obowiązują dane ZUS."));
    // Checked on the settings as given, since Normalized would move the date to the first and hide
    // the error.
    if (settings.ValidFrom.day() != 1)
        return error(zfValidFrom, QStringLiteral("Dane ZUS obowiązują od pierwszego dnia miesiąca - składki rozlicza się za pełne miesiące."));
    const TZusSettings n = settings.Normalized();
    // The record's own id is left out, so that saving it again under the same date is no
    // duplicate.
    for (const TZusSettings& other : records)
        if (other.Id != n.Id && other.ValidFrom == n.ValidFrom)
            return error(zfValidFrom, Format("Dane ZUS od %s już istnieją - zmień je zamiast dodawać nowe.",
                                             OwnerDateText(n.ValidFrom)));
    const QString caption = ZusContributionKindCaption(settings.Kind);
    // These two checks also read the raw settings: Normalized has already cleared both fields in n
    // for such kinds.
    if (!ZusKindPaysSocial(settings.Kind) && settings.VoluntarySickness)
        return error(zfVoluntarySickness, Format("%s - bez ubezpieczeń społecznych, także chorobowego.", caption));
    if (!ZusKindPaysSocial(settings.Kind) && !settings.DeclaredBase.IsZero())
        return error(zfDeclaredBase, Format("%s - bez podstawy składek społecznych.", caption));
    if (n.DeclaredBase.Sign() < 0 || n.DeclaredBase > Money::Parse(u"999999.99"))
        return error(zfDeclaredBase, QStringLiteral("Podstawa składek jest niepoprawna."));
    if (n.Kind == zkSmallPlus && n.DeclaredBase.IsZero())
        return error(zfDeclaredBase, QStringLiteral("Podaj podstawę składek małego ZUS plus - wyliczoną z dochodu z poprzedniego roku."));

    const QString titleCode = n.InsuranceTitleCodeText();
    const int months = ZusReliefMonths(n.Kind);
    if (months > 0) {
        const QDate start = ZusReliefStart(n, records);
        // The last day of the allowance: a start on 1 March with 6 months gives 1 September, less
        // a day 31 August. A record valid from 1 September then draws the warning, one from 1
        // August does not.
        const QDate end = start.addMonths(months).addDays(-1);
        if (n.ValidFrom > end)
            return TZusValidationResult::Make(
                skWarning, zfKind,
                Format("%s przysługuje najwyżej %d miesięcy - stosowana od %s, okres kończy się %s.", caption, months,
                       OwnerDateText(start), OwnerDateText(end)));
        return TZusValidationResult::Make(
            skSuccess, zfNone,
            Format("Dane poprawne: od %s %s, kod tytułu ubezpieczenia %s; najwyżej %d miesięcy (do %s).",
                   OwnerDateText(n.ValidFrom), caption, titleCode, months, OwnerDateText(end)));
    }
    return TZusValidationResult::Make(skSuccess, zfNone,
                                      Format("Dane poprawne: od %s %s, kod tytułu ubezpieczenia %s.",
                                             OwnerDateText(n.ValidFrom), caption, titleCode));
}

} // namespace vendaro
