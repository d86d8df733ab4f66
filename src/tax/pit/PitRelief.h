#pragma once
// The reliefs of an owner's year applied to the income and the tax: the
// internet relief judged against earlier years, the child relief with its
// one-child income limit, the 6% pool of donations, the other deductions; each
// applied relief with the line that explains it. Pure computation on values.
#include "base/Money.h"
#include "masterdata/taxsettings/PitIncome.h"
#include "masterdata/taxsettings/PitRelief.h"

#include <QString>
#include <QStringList>
#include <QVector>
#include <array>

namespace vendaro {

// Statutory amounts of the reliefs.
inline constexpr Money PitInternetYearLimit = Money::FromRaw(760'00 * 100);         // 760,00 zł a year
inline constexpr Money PitThermoLimit = Money::FromRaw(53'000'00 * 100);            // 53 000,00 zł in all years
inline constexpr Money PitChildMonthlyFirst = Money::FromRaw(92'67 * 100);          // first and second child
inline constexpr Money PitChildMonthlyThird = Money::FromRaw(166'67 * 100);
inline constexpr Money PitChildMonthlyFurther = Money::FromRaw(225'00 * 100);       // fourth and further
inline constexpr Money PitOneChildLimit = Money::FromRaw(56'000'00 * 100);          // family income, one child
inline constexpr Money PitOneChildLimitWithSpouse = Money::FromRaw(112'000'00 * 100);
inline constexpr int PitDonationPercent = 6;                                        // of the income

// Never stored: the verdict on the internet relief of a year.
enum TPitInternetStatus : int {
    piNone,
    piAllowed,
    piUnverified,
    piDeclared,
    piNeedsDeclaration,
    piDenied,
    piAbolished,
};

struct TPitInternetCheck {
    TPitInternetStatus Status = piNone;
    QString Text; // the full explanation for the window
    QString Note; // the short note of the explanation lines

    bool MayDeduct() const;
    // Shown as a warning.
    bool NeedsAttention() const;
    bool IsBlocked() const;
};

TPitInternetCheck MakePitInternetCheck(TPitInternetStatus status, const QString& text, const QString& note);

bool PitYearsContain(const TPitYearArray& years, int year);
// The years earlier than the year, in the array's order.
TPitYearArray PitYearsBefore(const TPitYearArray& years, int year);
// "2023, 2024 i 2025"; empty for none.
QString PitYearsText(const TPitYearArray& years);

// The relief may be deducted in at most two consecutive years; abolished from
// 2027 on, when only the second year of a relief first deducted for 2026 stays.
// `declared`: the taxpayer states the first deduction was for 2026.
TPitInternetCheck CheckInternetRelief(int year, const TPitInternetHistory& history, bool declared);
// How the value of a blood donation is reckoned in the year.
QString BloodDonationHint(int year, bool shortText);

void AddPitRelief(TPitReliefArray& reliefs, const TPitRelief& relief);
bool HasPitRelief(const TPitReliefArray& reliefs, TPitReliefKind kind, TPitReliefPerson person);

// One applied relief: what was entered and what was taken.
struct TPitReliefLine {
    TPitReliefPerson Person = prpTaxpayer;
    TPitReliefKind Kind = prkChild;
    Money Claimed;
    Money Applied;
    QString Note; // why they differ
};

// The child relief of one child entry.
struct TPitChildLine {
    int ReliefId = 0;
    int Order = 0; // 1-based among the child entries
    int Months = 0;
    Money TaxpayerAmount;
    Money SpouseAmount;
};

struct TPitReliefInput {
    TTaxForm TaxForm = tfScale;
    TPitReliefArray Reliefs;
    Money LimitBase;       // the taxpayer's income available for income deductions
    Money SpouseLimitBase; // the spouse's
    Money FamilyIncome;    // tested against the one-child limit
    bool HasSpouse = false;
    TPitSpouseKind SpouseKind = pskMarried;
    bool Joint = false;
    int Year = 0; // 0: the year of the first internet entry
    std::array<TPitInternetHistory, 2> InternetHistory; // by TPitReliefPerson
};

struct TPitReliefResult {
    QVector<TPitReliefLine> Items;
    QVector<TPitChildLine> Children;
    Money IncomeDeductions;
    Money SpouseIncomeDeductions;
    Money ChildRelief;
    Money OtherTaxDeductions;
    QStringList Lines;
    std::array<TPitInternetCheck, 2> Internet; // by TPitReliefPerson

    Money AppliedOf(TPitReliefKind kind, TPitReliefPerson person) const;
    Money ChildReliefOf(TPitReliefPerson person) const;
};

// Never raises: entries that do not apply are listed as skipped or reduced
// with a note.
TPitReliefResult ApplyPitReliefs(const TPitReliefInput& input);

} // namespace vendaro
