/*
 * Answers which indicator value is in force on a day, brings the stored values up to date from the
 * catalogue and computes contributions from them. Single lookups check the code against the
 * built-in definitions and then ask the repository, while group queries load the stored values
 * once and select in memory. An update compares the catalogue with the stored rows by key, then
 * inserts what is missing and corrects catalogue rows that differ. Manual entries pass through to
 * the repository with the current user attached, so the user must be set before saving.
 */
#include "masterdata/indicators/IndicatorService.h"

#include "base/Clock.h"
#include "base/PolishText.h"
#include "core/Logger.h"

#include <QHash>
#include <QSet>

namespace vendaro {

namespace {

QString DayText(const QDate& day) { return day.toString(QStringLiteral("yyyy-MM-dd")); }
QString AmountText(Money amount) { return FormatAmountPl(amount, 2) + QStringLiteral(" zł"); }

// One contribution: base × rate (a percentage), to 0.0001 halves to even at
// each step, then to the grosz.
Money Contribution(Money base, Money rate)
{
    // The rate is in percentage points and the division comes last: 1000.50 × 2.45 = 2451.2250,
    // divided by 100 is 24.5122, then 24.51. Dividing a rate such as 1.675 first would already
    // lose a digit at four places.
    const Money product = base * rate;
    return TIndicatorService::RoundToGrosz(product / std::int64_t(100));
}

} // namespace

// An error takes precedence over the counts, even when some values were added before it occurred.
QString TIndicatorUpdateResult::Summary() const
{
    if (!Error.isEmpty())
        return QStringLiteral("Wskaźniki: ") + Error;
    if (Added == 0 && Corrected == 0)
        return QStringLiteral("Wskaźniki są aktualne.");
    if (Corrected != 0)
        return Format("Wskaźniki: zapisano nowych wartości %d, poprawiono według danych Halvo %d.", Added, Corrected);
    return Format("Wskaźniki: zapisano nowych wartości %d.", Added);
}

QString TZusContributions::Summary() const
{
    return Format("Składki %s od %s (%s): emerytalna %s, rentowe %s, chorobowa %s, wypadkowa %s, Fundusz Pracy %s; "
                  "społeczne razem %s, razem z FP %s.",
                  Preferential ? QStringLiteral("preferencyjne") : QStringLiteral("pełne"), DayText(Date),
                  AmountText(Base), AmountText(Pension), AmountText(Disability),
                  WithSickness ? AmountText(Sickness) : QStringLiteral("nie opłaca"), AmountText(Accident),
                  AmountText(LaborFund), AmountText(SocialTotal()), AmountText(Total()));
}

// Only the comparison uses the normalised form; the catalogue value itself is returned unchanged.
// Repeats within the catalogue are all returned, and the repository drops them when saving.
TIndicatorValues MissingIndicatorValues(const TIndicatorValues& catalog, const TIndicatorValues& stored)
{
    QSet<QString> keys;
    for (const TIndicatorValue& v : stored)
        keys.insert(IndicatorValueKey(v));
    TIndicatorValues missing;
    for (const TIndicatorValue& v : catalog)
        if (!keys.contains(IndicatorValueKey(v.Normalized())))
            missing.push_back(v);
    return missing;
}

// Manual rows are left out of the lookup, so they never lead to a correction. A published value
// without a catalogue row is passed over here, as adding is the task of MissingIndicatorValues.
TIndicatorValues IndicatorCorrections(const TIndicatorValues& published, const TIndicatorValues& stored)
{
    TIndicatorValues corrections;
    if (published.empty())
        return corrections;
    // Holds pointers into stored, which therefore has to stay unchanged while the map is used.
    QHash<QString, const TIndicatorValue*> rows;
    for (const TIndicatorValue& v : stored)
        if (v.Source == isCatalog)
            rows.insert(IndicatorValueKey(v), &v);
    for (const TIndicatorValue& v : published) {
        const TIndicatorValue* row = rows.value(IndicatorValueKey(v.Normalized()), nullptr);
        // Trimming keeps blanks around the legal act from causing the same correction at every
        // update.
        if (row && (row->Value != v.Value || row->LegalAct.trimmed() != v.LegalAct.trimmed()))
            corrections.push_back(v);
    }
    return corrections;
}

// The repository is borrowed and must outlive the service.
TIndicatorService::TIndicatorService(TIndicatorRepository* repository)
    : FRepository(repository), FClock([] { return Clock::Now(); })
{
    if (!repository)
        throw EArgumentNilError(QStringLiteral("Usługa wskaźników wymaga repozytorium."));
}

// Falls back to the system clock if an empty function was set. The replaceable clock affects only
// this method; the repository stamps entry times from Clock::Now itself.
QDate TIndicatorService::Today() const { return FClock ? FClock().date() : Clock::Now().date(); }

// Returns false in two cases, each with its message: a code without a definition, and no value in
// force, which includes an invalid date. Exceptions from the database are not caught here.
bool TIndicatorService::TryGetValue(const QString& code, const QDate& date, TIndicatorValue& value, QString& error)
{
    error.clear();
    value = {};
    TIndicatorDefinition definition;
    if (!TryGetIndicatorDefinition(code, definition)) {
        error = Format("Nieznany wskaźnik \"%s\".", code);
        return false;
    }
    if (FRepository->FindValidAt(definition.Code, date, value))
        return true;
    error = Format("Brak wartości wskaźnika \"%s\" obowiązującej w dniu %s - %s", definition.Name, DayText(date),
                   QStringLiteral("zaktualizuj wskaźniki lub wpisz wartość ręcznie."));
    return false;
}

Money TIndicatorService::GetValue(const QString& code, const QDate& date)
{
    TIndicatorValue value;
    QString error;
    if (!TryGetValue(code, date, value, error))
        throw EIndicatorError(error);
    return value.Value;
}

// The outer loop gives the order of definitions, and the repository's sorting gives newest first
// within each code.
TIndicatorValues TIndicatorService::GetGroupValues(TIndicatorGroup group)
{
    const TIndicatorValues stored = FRepository->GetValues();
    TIndicatorValues result;
    for (const TIndicatorDefinition& d : DefinitionsOfGroup(group))
        for (const TIndicatorValue& v : stored)
            if (v.Code.compare(d.Code, Qt::CaseInsensitive) == 0)
                result.push_back(v);
    return result;
}

// Works from one read of the table instead of a query per indicator. Indicators with no value on
// the day are left out, so the result can be shorter than the group.
TIndicatorValues TIndicatorService::GetValidValues(TIndicatorGroup group, const QDate& date)
{
    const TIndicatorValues values = GetGroupValues(group);
    TIndicatorValues result;
    for (const TIndicatorDefinition& d : DefinitionsOfGroup(group)) {
        TIndicatorValue v;
        if (TryFindIndicatorValue(values, d.Code, date, v))
            result.push_back(v);
    }
    return result;
}

// With no source set, the result is empty. A failing source becomes a warning in an empty file, so
// the built-in values can still be used. Nothing is cached: each call asks the source again.
TIndicatorCatalogFile TIndicatorService::ServerValues()
{
    if (!FServerCatalog)
        return {};
    try {
        return FServerCatalog();
    } catch (const std::exception& e) {
        TIndicatorCatalogFile file;
        file.Warnings << QStringLiteral("nie odczytano pliku wskaźników Halvo: ") + ExceptionText(e);
        return file;
    }
}

TIndicatorValues TIndicatorService::CatalogValues() { return MergeIndicatorValues(BuiltInValues(), ServerValues().Values); }

TIndicatorValues TIndicatorService::MissingCatalogValues()
{
    return MissingIndicatorValues(CatalogValues(), FRepository->GetValues());
}

// Only published values can correct a row; built-in ones serve to fill gaps.
TIndicatorValues TIndicatorService::CatalogCorrections()
{
    return IndicatorCorrections(ServerValues().Values, FRepository->GetValues());
}

TIndicatorUpdateResult TIndicatorService::UpdateFromCatalog()
{
    TIndicatorUpdateResult result;
    try {
        // Read once and used for both lists below, so additions and corrections come from the same
        // file.
        const TIndicatorCatalogFile file = ServerValues();
        if (!file.Warnings.isEmpty()) {
            QString line = QStringLiteral("Plik wskaźników Halvo");
            if (!file.Source.isEmpty())
                line += QStringLiteral(" (") + file.Source + QStringLiteral(")");
            LogWarning(line + QStringLiteral(": ") + file.WarningsText());
        }
        const TIndicatorValues stored = FRepository->GetValues();
        const TIndicatorValues missing = MissingIndicatorValues(MergeIndicatorValues(BuiltInValues(), file.Values), stored);
        const TIndicatorValues corrections = IndicatorCorrections(file.Values, stored);
        result.Missing = int(missing.size());
        // Additions and corrections are separate transactions. If the second fails, the added rows
        // stay and the result carries both their count and the error.
        result.Added = FRepository->SaveCatalogValues(missing);
        result.Corrected = FRepository->UpdateCatalogValues(corrections);
        result.Executed = true;
        if (result.Added > 0 || result.Corrected > 0)
            LogInfo(result.Summary());
    } catch (const std::exception& e) {
        // Set on failure too, so it is Error that decides whether the update succeeded.
        result.Executed = true;
        result.Error = ExceptionText(e);
        LogError(QStringLiteral("Aktualizacja wskaźników: ") + result.Error);
    }
    return result;
}

void TIndicatorService::SaveManualValue(TIndicatorValue& value)
{
    // The copy keeps the caller's value intact if saving raises. Its source and user are
    // overwritten, so whatever the caller put there has no effect.
    TIndicatorValue v = value;
    v.Source = isManual;
    v.EnteredBy = FCurrentUser;
    FRepository->SaveManual(v);
    value = v;
    LogInfo(QStringLiteral("Wskaźniki: zapisano wartość ręczną - ") + value.Description());
}

void TIndicatorService::DeleteManualValue(int id)
{
    TIndicatorValue stored;
    // Read beforehand because the log line needs the description after the row is gone. A missing
    // row is left for Delete to report.
    const bool found = FRepository->FindById(id, stored);
    FRepository->Delete(id);
    if (found)
        LogInfo(QStringLiteral("Wskaźniki: usunięto wartość ręczną - ") + stored.Description());
}

// The namespace must be written out: the bare name would find this method and call itself without
// end.
Money TIndicatorService::RoundToGrosz(Money value) { return vendaro::RoundToGrosz(value); }

// Any missing value raises through GetValue, so no partly computed result is returned. The
// sickness rate is looked up only when that contribution is paid, and can otherwise be absent.
TZusContributions TIndicatorService::ComputeZusContributions(const QDate& date, bool preferential, bool withSickness)
{
    TZusContributions z;
    z.Date = date;
    z.Preferential = preferential;
    z.WithSickness = withSickness;
    z.Base = GetValue(preferential ? QStringLiteral("ZUS_PODSTAWA_PREFERENCYJNA") : QStringLiteral("ZUS_PODSTAWA"), date);
    z.Pension = Contribution(z.Base, GetValue(QStringLiteral("ZUS_EMERYTALNA"), date));
    z.Disability = Contribution(z.Base, GetValue(QStringLiteral("ZUS_RENTOWA"), date));
    if (withSickness)
        z.Sickness = Contribution(z.Base, GetValue(QStringLiteral("ZUS_CHOROBOWA"), date));
    z.Accident = Contribution(z.Base, GetValue(QStringLiteral("ZUS_WYPADKOWA"), date));
    const Money minimumWage = GetValue(QStringLiteral("MINIMALNE_WYNAGRODZENIE"), date);
    // The labour fund is due from a base equal to the minimum wage upwards. With a minimum of
    // 4000, a base of 4000 pays it and one of 3999 does not, leaving the field at its default.
    if (z.Base >= minimumWage)
        z.LaborFund = Contribution(z.Base, GetValue(QStringLiteral("ZUS_FP_FS"), date));
    return z;
}

} // namespace vendaro
