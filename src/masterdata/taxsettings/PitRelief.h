#pragma once
// One relief entry an owner declares for the annual return (deductions from
// income and from tax, the child relief, donations, the internet relief):
// stored codes, captions, cleaning, checks and the one-line description.
// Pure values: the tax settings repository stores the entries.
#include "base/Money.h"
#include "masterdata/taxsettings/TaxSettings.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVector>

namespace vendaro {

enum TPitReliefKind : int {
    prkChild,
    prkInternet,
    prkRehabilitation,
    prkThermo,
    prkDonationPublic,
    prkBloodDonation,
    prkIkze,
    prkOtherIncome,
    prkOtherTax,
    prkDonationReligious,
    prkDonationEducation,
    prkDonationSeparateActs,
};

enum TPitReliefPerson : int { prpTaxpayer, prpSpouse };

// Stored as position + 1; a code outside 1..12 raises std::out_of_range.
int PitReliefKindCode(TPitReliefKind kind);
TPitReliefKind PitReliefKindOfCode(int code);
QString PitReliefKindText(TPitReliefKind kind);
int PitReliefPersonCode(TPitReliefPerson person);
// 2 is the spouse, anything else the taxpayer.
TPitReliefPerson PitReliefPersonOfCode(int code);
QString PitReliefPersonText(TPitReliefPerson person);

bool IsPitTaxRelief(TPitReliefKind kind);
bool IsPitDonation(TPitReliefKind kind);
bool IsPitSixPercentDonation(TPitReliefKind kind);
bool PitReliefAllowed(TPitReliefKind kind, TTaxForm form);
// The internet relief was abolished from 2027 on, with a last deduction for 2027.
bool InternetReliefExists(int year);

bool IsValidPitPesel(const QString& pesel);
bool IsValidPitNip(const QString& nip);
bool IsPitKrsNumber(const QString& number);

struct TPitRelief {
    int Id = 0;
    int CompanyId = 0;
    int OwnerId = 0;
    int Year = 0;
    TPitReliefPerson Person = prpTaxpayer;
    TPitReliefKind Kind = prkChild;
    Money Amount;             // not used by the child relief
    QString Description;      // required for the other deductions from income and from tax
    int Months = 0;           // child relief: 1..12
    Money SharePercent;       // child relief: the taxpayer's part, 0..100
    QString ChildFirstName;
    QString ChildLastName;
    QString ChildPesel;
    QDate ChildBirthDate;
    bool ChildDisabled = false;
    QString RecipientName;    // donation
    QString RecipientNip;     // donation: KRS number or NIP, digits only
    QString RecipientCountry; // donation: two letters
    bool InternetFirstIn2026 = false; // kept only on an internet entry of 2027
    QString ModifiedBy;
    QDateTime ModifiedAt;

    QString ChildName() const;
    QString Describe() const;
};

using TPitReliefArray = QVector<TPitRelief>;

using TPitYearArray = QVector<int>;
// Puts the year at its ascending place unless it is already there.
void AddPitYear(TPitYearArray& years, int year);

// The earlier years of one person: those with an internet relief above zero,
// and those of which the program holds any data.
struct TPitInternetHistory {
    TPitYearArray DeductedYears;
    TPitYearArray KnownYears;

    void AddDeducted(int year) { AddPitYear(DeductedYears, year); }
    bool IsKnown(int year) const { return KnownYears.contains(year) || DeductedYears.contains(year); }
};

TPitRelief NewPitRelief(int companyId, int ownerId, int year, TPitReliefKind kind);
TPitRelief NormalizePitRelief(const TPitRelief& relief);
// Empty when the entry is valid for the form of taxation, else the first problem.
QString ValidatePitRelief(const TPitRelief& relief, TTaxForm form);

} // namespace vendaro
