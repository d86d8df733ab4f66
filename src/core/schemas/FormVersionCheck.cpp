#include "core/schemas/FormVersionCheck.h"

#include "base/Format.h"
#include "core/schemas/BuiltInSchemas.h"
#include "core/schemas/ModuleSchemaSlots.h"
#include "core/schemas/XmlSchemaRepository.h"

#include <algorithm>

namespace vendaro {

namespace {

QString DayText(const QDate& date) { return date.toString(QStringLiteral("dd.MM.yyyy")); }

// The first day of the period the date falls in: the check asks which form
// applies to the whole period, and a form starts with one.
QDate PeriodStart(const QDate& date, TFormPeriodKind kind)
{
    switch (kind) {
    case fpkMonth: return QDate(date.year(), date.month(), 1);
    case fpkYear: return QDate(date.year(), 1, 1);
    case fpkDay: break;
    }
    return date;
}

bool Covers(const TXmlSchemaFile& f, const QDate& day)
{
    return (!f.ValidFrom.isValid() || f.ValidFrom <= day) && (!f.ValidTo.isValid() || day <= f.ValidTo);
}

bool IsSupported(const TXmlSchemaFile& f, const QStringList& supported)
{
    for (const QString& s : supported)
        if (s.compare(f.Code.trimmed(), Qt::CaseInsensitive) == 0
            || s.compare(f.FileName.trimmed(), Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Newest start first (an open start is the oldest), then the later entry.
bool NewerFirst(const std::pair<int, TXmlSchemaFile>& a, const std::pair<int, TXmlSchemaFile>& b)
{
    const QDate fa = a.second.ValidFrom, fb = b.second.ValidFrom;
    if (fa.isValid() != fb.isValid())
        return fa.isValid();
    if (fa != fb)
        return fa > fb;
    return a.first > b.first;
}

} // namespace

QString FormPeriodText(const QDate& date, TFormPeriodKind kind)
{
    switch (kind) {
    case fpkMonth: return date.toString(QStringLiteral("MM.yyyy"));
    case fpkYear: return date.toString(QStringLiteral("yyyy")) + QStringLiteral(" r.");
    case fpkDay: break;
    }
    return DayText(date);
}

QString TFormVersionCheck::Message() const
{
    const QString period = FormPeriodText(Date, PeriodKind);
    switch (Status) {
    case fvsCurrent: return {};
    case fvsNewerForm:
        return Format("Dla %s obowiązuje nowy wzór %s%s, którego ta wersja programu nie obsługuje - zaktualizuj program.",
                      period, Code,
                      ValidFrom.isValid() ? QStringLiteral(" (od ") + DayText(ValidFrom) + u')' : QString());
    case fvsExpired:
        return Format("Wzór %s obowiązuje do %s. Dla %s obowiązuje nowy wzór, którego ta wersja programu nie obsługuje "
                      "- zaktualizuj program.",
                      ExpiredCode, DayText(ExpiredTo), period);
    case fvsNoForm: break;
    }
    if (!Code.isEmpty())
        return Format("Dla %s obowiązuje wzór %s, którego program nie obsługuje.", period, Code);
    if (FirstValidFrom.isValid())
        return Format("Program nie ma wzoru %s dla %s (wzory od %s).", Structure, period, DayText(FirstValidFrom));
    return Format("Program nie ma wzoru %s dla %s.", Structure, period);
}

QString TFormVersionCheck::SendBlockedMessage() const
{
    return CanSend() ? QString() : QStringLiteral("Wysyłka wstrzymana. ") + Message();
}

TFormVersionCheck FormVersionCheckIn(const TXmlSchemaFiles& versions, const QString& structure, const QDate& date,
                                     const QStringList& supported, TFormPeriodKind kind)
{
    QStringList codes;
    for (const QString& s : supported)
        if (!s.trimmed().isEmpty())
            codes << s.trimmed();
    if (codes.isEmpty())
        throw EArgumentError(Format("Sprawdzenie wzoru %s wymaga listy wzorów obsługiwanych przez program.", structure));

    TFormVersionCheck check;
    check.Structure = structure;
    check.Date = date;
    check.PeriodKind = kind;
    const QDate day = PeriodStart(date, kind);

    std::vector<std::pair<int, TXmlSchemaFile>> own;
    for (int i = 0; i < versions.size(); ++i)
        if (versions[i].Structure.trimmed().compare(structure.trimmed(), Qt::CaseInsensitive) == 0)
            own.emplace_back(i, versions[i]);
    std::sort(own.begin(), own.end(), NewerFirst);

    const auto applies = std::find_if(own.begin(), own.end(), [&](const auto& e) { return Covers(e.second, day); });
    if (applies == own.end()) {
        // No version for the day: one that ended before it means the program
        // lacks the form that followed; otherwise the day is before them all
        // or in a gap.
        const TXmlSchemaFile* ended = nullptr;
        for (const auto& [index, f] : own) {
            if (f.ValidTo.isValid() && f.ValidTo < day && (!ended || f.ValidTo > ended->ValidTo))
                ended = &f;
            if (f.ValidFrom.isValid() && (!check.FirstValidFrom.isValid() || f.ValidFrom < check.FirstValidFrom))
                check.FirstValidFrom = f.ValidFrom;
        }
        const bool laterExists = std::any_of(own.begin(), own.end(), [&](const auto& e) {
            return e.second.ValidFrom.isValid() && e.second.ValidFrom > day;
        });
        if (ended && !laterExists) {
            check.Status = fvsExpired;
            check.ExpiredCode = ended->Code.isEmpty() ? ended->FileName : ended->Code;
            check.ExpiredTo = ended->ValidTo;
        } else if (ended) {
            check.FirstValidFrom = QDate(); // a gap, not a day before the first form
        }
        return check;
    }

    const TXmlSchemaFile& f = applies->second;
    check.Code = f.Code.isEmpty() ? f.FileName : f.Code;
    check.FileName = f.FileName;
    check.ValidFrom = f.ValidFrom;
    check.ValidTo = f.ValidTo;
    if (IsSupported(f, codes)) {
        check.Status = fvsCurrent;
        return check;
    }
    // The program writes only later versions than the one that applies: an
    // old period it does not serve. Otherwise the form is newer than the program.
    const bool onlyLaterSupported = std::any_of(own.begin(), own.end(), [&](const auto& e) {
        return IsSupported(e.second, codes) && e.second.ValidFrom.isValid() && e.second.ValidFrom > day;
    });
    check.Status = onlyLaterSupported ? fvsNoForm : fvsNewerForm;
    return check;
}

TFormVersionCheck FormVersionCheckFor(const QString& structure, const QDate& date, const QStringList& supported,
                                      TFormPeriodKind kind)
{
    // The check looks at the structure's own entries, their names, codes and
    // periods only: neither the texts of the stored schemas (megabytes of
    // them) nor the entries of other structures are read for it.
    TXmlSchemaRepository* store = FormVersionSchemaRepository();
    if (!store)
        return FormVersionCheckIn(BuiltInSchemaFiles(), structure, date, supported, kind);
    const TXmlSchemaFiles versions =
        structure.trimmed().isEmpty() ? store->GetSchemaKeys() : store->GetStructureKeys(structure);
    return FormVersionCheckIn(versions, structure, date, supported, kind);
}

TFormVersionCheck FormVersionCheckForYear(const QString& structure, int year, const QStringList& supported)
{
    return FormVersionCheckFor(structure, QDate(year, 1, 1), supported, fpkYear);
}

} // namespace vendaro
