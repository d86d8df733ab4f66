#pragma once
// The income-tax settings of an owner's year, the facts they are checked
// against (limits, the year before), the outcome of a check, the statutory
// deadlines after which a change is locked, and the texts of amounts and dates
// in the messages.
#include "base/Money.h"
#include "masterdata/contractors/ContractorValidation.h"
#include "masterdata/owners/TaxSettingsUnlock.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

namespace vendaro {

struct TUser;

enum TTaxForm : int { tfScale, tfLinear, tfLumpSum, tfTaxCard };
enum TAdvancePeriod : int { apMonthly, apQuarterly, apSimplified };
enum TSocialContributionMode : int { scmFromIncome, scmAsCost };
enum TCostMethod : int { cmSimplified, cmAccrual };
enum TPitStatementChannel : int { pscNone, pscCeidg, pscEUrzad, pscTaxOffice };
enum TTaxLimitKind : int { tlSmallTaxpayer, tlLumpSum, tlLumpSumQuarterly, tlVatExemption, tlPitCashMethod };

enum TTaxSettingsField : int {
    tsfNone,
    tsfYear,
    tsfTaxForm,
    tsfAdvancePeriod,
    tsfLumpSumRate,
    tsfIpBox,
    tsfFirstRevenueDate,
    tsfValidFrom,
    tsfVatStatus,
    tsfVatPeriod,
    tsfCashMethod,
    tsfCashMethodNoticeDate,
    tsfVatRegistrationDate,
    tsfTaxOfficeCode,
    tsfSocialContributions,
    tsfOtherDeductions,
    tsfSimplifiedIncome,
    tsfPitCashMethod,
    tsfCostMethod,
    tsfStatement,
    tsfPitCashMethodNotice,
};

struct TTaxLimit {
    int Year = 0;
    TTaxLimitKind Kind = tlSmallTaxpayer;
    Money Amount;
    QString Description;
};

using TTaxLimitArray = QList<TTaxLimit>;

struct TTaxContext {
    QDateTime Today;
    TTaxLimitArray Limits;
    bool HasPreviousYearData = false;
    Money PreviousYearSales;
    Money PreviousYearRevenue;
    // Never set by the repository's context builder: only a caller that knows.
    bool IsNewBusiness = false;
    bool HasPartners = false;
    QDate BusinessStartDate;

    QDate TodayDate() const { return Today.date(); }
};

// Which filings a year's settings need.
struct TPitRequiredNotices {
    bool Statement = false;
    bool CashMethodNotice = false;
};

struct TPitSettings {
    int Id = 0;
    int CompanyId = 0;
    int OwnerId = 0;
    int Year = 0;                 // 0: no settings
    TTaxForm TaxForm = tfScale;
    TAdvancePeriod AdvancePeriod = apMonthly;
    Money LumpSumRate;            // percent, lump sum only
    bool IpBox = false;
    QDate FirstRevenueDate;
    TSocialContributionMode SocialContributions = scmFromIncome;
    Money OtherDeductions;
    QString OtherDeductionsDescription;
    Money SimplifiedIncome;
    int SimplifiedIncomeYear = 0;
    bool AdvancesWithoutTaxReduction = false;
    bool CashMethod = false;
    TCostMethod CostMethod = cmSimplified;
    TPitStatementChannel StatementChannel = pscNone;
    QDate StatementDate;
    QDate CashMethodNoticeDate;
    QString UnlockedBy;
    QString UnlockReason;
    QDateTime UnlockedAt;
    QDateTime CreatedAt;
    QDateTime ModifiedAt;

    bool Exists() const { return Year != 0; }
    // Clears what the form does not use (see the rules in the source).
    TPitSettings Normalized() const;
    // The form, advances, IP Box, lump-sum rate or first revenue differ.
    bool FormChanged(const TPitSettings& other) const;
    QDate StatementDeadline(const TPitSettings& previous) const;
    QDate CashMethodNoticeDeadline(const TTaxContext& context) const;
    TPitRequiredNotices RequiredNotices(const TPitSettings& previous, const TTaxContext& context) const;
};

using TPitSettingsArray = QList<TPitSettings>;

struct TPartnerTaxForm {
    QString Name;
    TTaxForm TaxForm = tfScale;
};

using TPartnerTaxFormArray = QList<TPartnerTaxForm>;

struct TTaxValidationResult {
    TStatusKind Kind = skSuccess;
    TTaxSettingsField Field = tsfNone;
    // A passed deadline that an administrator may unlock.
    bool Locked = false;
    QDate Deadline;
    QString Message;

    bool IsError() const { return Kind == skError; }
};

TPitSettings NewPitSettings(int companyId, int ownerId, int year);
void AddPitSettings(TPitSettingsArray& array, const TPitSettings& settings);

int TaxFormCode(TTaxForm form);
// Raises EArgumentOutOfRangeError "Nieznana forma opodatkowania: %d.".
TTaxForm TaxFormFromCode(int code);
QString TaxFormCaption(TTaxForm form);
int AdvancePeriodCode(TAdvancePeriod period);
// Raises EArgumentOutOfRangeError "Nieznany sposób wpłaty zaliczek: %d.".
TAdvancePeriod AdvancePeriodFromCode(int code);
QString AdvancePeriodCaption(TAdvancePeriod period);
// The three below never raise: an unknown code reads as the first member.
int SocialContributionsCode(TSocialContributionMode mode);
TSocialContributionMode SocialContributionsFromCode(int code);
QString SocialContributionsCaption(TSocialContributionMode mode);
int CostMethodCode(TCostMethod method);
TCostMethod CostMethodFromCode(int code);
QString CostMethodCaption(TCostMethod method);
int StatementChannelCode(TPitStatementChannel channel);
TPitStatementChannel StatementChannelFromCode(int code);
QString StatementChannelCaption(TPitStatementChannel channel);

// 17, 15, 14, 12.5, 12, 10, 8.5, 5.5, 3 and 2 percent.
const QList<Money>& LumpSumRates();
bool IsLumpSumRate(Money rate);
// Exactly four digits.
bool IsTaxOfficeCode(const QString& code);
bool IsNewBusinessInYear(int year, const TTaxContext& context);

TTaxContext NewTaxContext(const QDateTime& day);
TTaxLimit MakeTaxLimit(int year, TTaxLimitKind kind, Money amount, const QString& description);
inline int TaxLimitCount(const TTaxLimitArray& array) { return int(array.size()); }
inline void AddTaxLimit(TTaxLimitArray& array, const TTaxLimit& limit) { array.append(limit); }
// The first limit of that year and kind; false and 0 when none.
bool FindTaxLimit(const TTaxLimitArray& limits, int year, TTaxLimitKind kind, Money& amount);
QString TaxLimitKindCaption(TTaxLimitKind kind);
// The indicator code under which the catalogue keeps the limit's amount.
QString TaxLimitKindIndicatorCode(TTaxLimitKind kind);
const QList<TTaxLimitKind>& AllTaxLimitKinds();

// The login and the administrator flag come from the logged-in user, never
// from anything a window lets the user type.
TTaxSettingsUnlock MakeTaxSettingsUnlock(const TUser& user, const QString& reason);

TTaxValidationResult MakeTaxValidationResult(TStatusKind kind, TTaxSettingsField field, const QString& message,
                                             bool locked = false, const QDate& deadline = QDate());
// "<sentence> Termin minął <deadline> - zmianę może odblokować administrator, podając powód."
QString TaxSettingsLockedMessage(const QString& message, const QDate& deadline);
// Whole złoty: "1 234 568 zł".
QString TaxMoneyText(Money amount);
// Two decimals: "1 234,50 zł".
QString ZusMoneyText(Money amount);
// "dd.mm.yyyy", empty for a zero date.
QString TaxDateText(const QDate& date);

// Statutory deadlines, moved to the next working day.
QDate TaxFormStatementDeadline(int year, const QDate& firstRevenueDate, bool previousYearTaxCard);
QDate CashMethodNoticeDeadlineFrom(int year, const QDate& startDate);
QDate PitAdvanceDueDate(int year, int month);
QDate VatReturnDeadline(int year, int month);
QDate VatReturnDeadlineOf(const QDate& date);
QDate VatQuarterlyNoticeDeadline(const QDate& date);
QDate ZusDueDate(int year, int month);

} // namespace vendaro
