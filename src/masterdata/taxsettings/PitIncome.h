#pragma once
// The owner's other incomes of a year and the spouse (or single-parent) entry
// with the spouse's incomes: codes, captions, cleaning and checks. Pure values:
// the tax settings repository stores them.
#include "base/Money.h"
#include "masterdata/taxsettings/TaxSettings.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QVector>

namespace vendaro {

enum TPitIncomeSource : int { pisEmployment, pisPension, pisPersonalActivity, pisCopyright, pisOther };
enum TPitSpouseKind : int { pskMarried, pskSingleParent, pskWidowed };

// Stored as position + 1; a source code outside 1..5 raises std::out_of_range.
int PitIncomeSourceCode(TPitIncomeSource source);
TPitIncomeSource PitIncomeSourceOfCode(int code);
QString PitIncomeSourceText(TPitIncomeSource source);
bool PitIncomeSourceHasCosts(TPitIncomeSource source);
int PitSpouseKindCode(TPitSpouseKind kind);
// 2 the single parent, 3 the widowed spouse, anything else the married spouse.
TPitSpouseKind PitSpouseKindOfCode(int code);
QString PitSpouseKindText(TPitSpouseKind kind);
bool IsRealSpouse(TPitSpouseKind kind);

struct TPitIncomeLine {
    TPitIncomeSource Source = pisEmployment;
    QString Payer; // payer or description
    Money Revenue;
    Money Costs;
    Money Advance; // withheld by the payer

    Money Income() const;
    // Costs above the revenue, else 0.
    Money Loss() const;
};

using TPitIncomeLineArray = QVector<TPitIncomeLine>;

// One line of the source whose revenue, costs and advance are the sums over
// the lines of that source.
TPitIncomeLine PitIncomeBySource(const TPitIncomeLineArray& lines, TPitIncomeSource source);

// Per source, its lines' revenue less costs when positive; the sources summed,
// so a loss of one source does not reduce another.
Money PitIncomeTotal(const TPitIncomeLineArray& lines);
Money PitIncomeAdvanceTotal(const TPitIncomeLineArray& lines);
// "whose": "małżonka" or "podatnika".
QString ValidatePitIncomeLine(const TPitIncomeLine& line, const QString& whose);

struct TPitOtherIncome {
    int Id = 0;
    int CompanyId = 0;
    int OwnerId = 0;
    int Year = 0;
    TPitIncomeLineArray Incomes;
    Money SocialDeduction; // social contributions withheld, deducted from income
    Money Contributions;   // contributions counted toward the child-relief refund limit
    QString Notes;
    QString ModifiedBy;
    QDateTime ModifiedAt;

    bool HasData() const;
    Money TotalIncome() const { return PitIncomeTotal(Incomes); }
    Money TotalAdvance() const { return PitIncomeAdvanceTotal(Incomes); }
};

TPitOtherIncome NormalizePitOtherIncome(const TPitOtherIncome& income);
QString ValidatePitOtherIncome(const TPitOtherIncome& income, TTaxForm form);

struct TPitSpouse {
    int Id = 0;
    int CompanyId = 0;
    int OwnerId = 0;
    int Year = 0;
    TPitSpouseKind Kind = pskMarried;
    bool Joint = false;
    QString FirstName;
    QString LastName;
    QString Pesel;
    QString Nip;
    QDate BirthDate;
    QString Address; // derived from the parts, at most 200 characters
    bool SameAddress = true;
    QString Voivodeship;
    QString County;
    QString Commune;
    QString Street;
    QString HouseNumber;
    QString FlatNumber;
    QString City;
    QString PostalCode;
    TPitIncomeLineArray Incomes;
    Money Income; // derived
    Money SocialDeduction;
    Money Contributions;
    Money AdvancesDue;  // derived
    Money AdvancesPaid; // derived
    QString Notes;
    QString ModifiedBy;
    QDateTime ModifiedAt;

    QString AddressText() const;
    // An entry was filled in (a record read or made for a year).
    bool IsPresent() const { return Year != 0; }
    QString FullName() const { return (LastName + u' ' + FirstName).trimmed(); }
    // The income less the social contributions, not below 0.
    Money TaxableIncome() const;
};

TPitSpouse NewPitSpouse(int companyId, int ownerId, int year);
TPitSpouse NormalizePitSpouse(const TPitSpouse& spouse);
QString ValidatePitSpouse(const TPitSpouse& spouse, TTaxForm form);

} // namespace vendaro
