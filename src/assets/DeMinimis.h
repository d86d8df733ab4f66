#pragma once
// The register of de minimis aid a company has received, and the applicant
// data it gives on the official information form attached to an application
// for such aid. The records, their stored codes and captions, the cleaned
// copies and the checks with their messages, and the computations on the
// records (the value of a one-off write-off, contribution-holiday aids, the
// three-year ceiling, the reminders). No database, no windows.
#include "base/Exceptions.h"
#include "base/Money.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <functional>

namespace vendaro {

struct TCompany;
struct TFixedAsset;

// The module's failure; the repository raises it with the message of a failed check.
VENDARO_EXCEPTION(EDeMinimisError, Exception);

// The average euro rate of a day in złoty per euro; 0 when there is none.
using TEuroRateFunc = std::function<double(const QDate& day)>;

enum TDeMinimisSource : unsigned char {
    dmsOneOffDepreciation, dmsOther, dmsNonDeMinimis, dmsContributionHoliday
};
enum TDeMinimisState : unsigned char { dmtEstimated, dmtConfirmed, dmtCancelled };
enum TDeMinimisGrantDateMode : unsigned char { gdmFirstDay, gdmPayment };
enum TDeMinimisEnterpriseSize : unsigned char { desMicro, desSmall, desMedium, desOther };

// One aid of the register. Percentages hold the number of per cent (19 is 19%);
// a null date is "no date".
struct TDeMinimisAid {
    int Id = 0; // 0 until saved
    int CompanyId = 0;
    TDeMinimisSource Source = dmsOneOffDepreciation;
    TDeMinimisState State = dmtEstimated;
    QDate GrantDate;
    QString Grantor;
    QString LegalBasis;
    QString AidForm;
    int AssetId = 0; // the asset whose one-off write-off is the aid; 0 when none
    QString AssetName; // a one-off aid: the asset's caption; any other: the description
    Money InitialValue;
    Money OneOffAmount;
    QDate OneOffMonth; // a day of the month of the one-off write-off
    Money StandardRate;
    Money TaxRate;
    Money DiscountRate; // the reference rate of the grant day
    Money ValuePln;
    double EuroRate = 0; // złoty per euro of the grant day; 0 when not known
    QString CertificateNo;
    QDate CertificateDate;
    bool OfficeNotified = false; // the office was told of the correction after a cancellation
    QString Notes;
    QString CreatedBy;
    QDateTime CreatedAt;
    QDateTime ModifiedAt;
    int HolidayOwnerId = 0;
    QDate HolidayMonth; // the first day of the exempted month
    TDeMinimisGrantDateMode DateMode = gdmFirstDay;
    QDate PaymentDate;

    bool operator==(const TDeMinimisAid&) const = default;
};
using TDeMinimisAids = QList<TDeMinimisAid>;

// The applicant data of one company for the information form.
struct TDeMinimisApplicant {
    int CompanyId = 0;
    QString CommuneId; // TERYT, seven digits
    QString LegalForm;
    TDeMinimisEnterpriseSize Size = desMicro;
    QString Pkd; // "62.10"
    bool Pkd2007 = false; // false: the class is given in PKD 2025
    QDate FoundedDate;
    int Links = 0; // bits 0..4: the relations a) to e)
    QString LinkedTaxIds;
    Money LinkedAidEur;
    int Reorganization = 0; // bits 0..3: the events a) to d)
    QString ReorganizationNotes;
    bool Fishery = false;
    bool Agriculture = false;
    bool AidForAgriFishery = false;
    QString Separation;
    bool SameCostsAid = false;
    QString PersonName;
    QString Position;
    QString Phone;
    QDateTime ModifiedAt;

    bool operator==(const TDeMinimisApplicant&) const = default;

    TDeMinimisApplicant Normalized() const;
    // Empty when valid, else the first failing message (checked on the cleaned copy).
    QString Validate() const;
    // The proposal for a company that has no saved row.
    static TDeMinimisApplicant Defaults(const TCompany& company);
    bool HasLink(int index) const;
    bool HasReorganization(int index) const;
};

// Stored codes: ordinal + 1; a code outside the table reads as the fallback
// (dmsOther, dmtEstimated, gdmFirstDay, desMicro), never raises.
int DeMinimisSourceCode(TDeMinimisSource value);
int DeMinimisStateCode(TDeMinimisState value);
int GrantDateModeCode(TDeMinimisGrantDateMode value);
int EnterpriseSizeCode(TDeMinimisEnterpriseSize value);

TDeMinimisSource DeMinimisSourceFromCode(int code);
TDeMinimisState DeMinimisStateFromCode(int code);
TDeMinimisGrantDateMode GrantDateModeFromCode(int code);
TDeMinimisEnterpriseSize EnterpriseSizeFromCode(int code);

QString DeMinimisSourceCaption(TDeMinimisSource value);
QString DeMinimisStateCaption(TDeMinimisState value);
QString GrantDateModeCaption(TDeMinimisGrantDateMode value);
QString EnterpriseSizeCaption(TDeMinimisEnterpriseSize value);

// The to-do list of the register.
struct TDeMinimisReminders {
    int CertificateCount = 0; // aids still waiting for a certificate
    int NoticeCount = 0;      // cancelled aids whose office must be told
    QString Text;             // one line per aid, notices first, CR LF between lines

    int Count() const;
    // "de minimis bez zaświadczenia: 2, anulowana - powiadom urząd: 1"; empty with nothing to do.
    QString StatusText() const;
};

// Operations on aids; never instantiated, none touches the database.
struct TDeMinimisRules {
    TDeMinimisRules() = delete;

    // Whole grosze, halves away from zero; the value enters Money through its
    // shortest decimal text, so 2.345 gives 2.35.
    static Money RoundMoney(double amount);
    // "1 234 567,50".
    static QString AmountText(Money amount);
    static bool IsHoliday(const TDeMinimisAid& aid);
    // Only these aids enter the three-year sum.
    static bool CountsTowardLimit(const TDeMinimisAid& aid);
    // A certificate was issued for an aid that no longer stands.
    static bool NeedsOfficeNotice(const TDeMinimisAid& aid);
    // The value in euro at the aid's rate; 0 without a rate.
    static Money EuroValue(const TDeMinimisAid& aid);
    // The cleaned copy the repository saves.
    static TDeMinimisAid NormalizedAid(const TDeMinimisAid& aid);
    // Empty when the aid may be saved, else the first failing message.
    static QString ValidateAid(const TDeMinimisAid& aid);

    // The income tax saved by writing the asset off at once instead of along
    // the ordinary linear path, both paths discounted monthly at the reference
    // rate. Rates in per cent; computed in double as the method prescribes.
    static Money OneOffAidValue(Money initialValue, Money oneOffAmount, const QDate& oneOffMonth,
                                double standardRate, double taxRate, double discountRate);
    // The day 36 months back (a day the month lacks becomes its last day).
    static QDate WindowStart(const QDate& day);
    // Euro of the aids counting toward the limit granted after WindowStart(day)
    // and not after the day, without the aid `excludedId` (0: none left out).
    static Money UsedEur(const TDeMinimisAids& aids, const QDate& day, int excludedId);
    // The counting aids of the window of the aid's grant day, the aid itself left out.
    static TDeMinimisAids AidsInWindow(const TDeMinimisAids& aids, const TDeMinimisAid& aid);
    // The other standing aids of the aid's asset, whatever their source; none without an asset.
    static TDeMinimisAids AidsOfAsset(const TDeMinimisAids& aids, const TDeMinimisAid& aid);
    // The 20th of the next month: the due day of contributions and tax advances.
    static QDate DefaultPaymentDate(const QDate& day);
    static QDate HolidayGrantDate(const QDate& month, TDeMinimisGrantDateMode mode, const QDate& paymentDate);
    // "Wakacje składkowe - składki społeczne za 03.2025 (Jan Kowalski)".
    static QString HolidayAidName(const QDate& month, const QString& ownerName);
    // An estimated holiday aid; the caller fills its euro rate.
    static TDeMinimisAid NewHolidayAid(int companyId, int ownerId, const QString& ownerName, const QDate& month,
                                       Money amount, TDeMinimisGrantDateMode mode, const QDate& paymentDate);
    // The proposal of the aid of an asset's one-off write-off; the fallback
    // reference rate serves when no base rate covers the grant day.
    static TDeMinimisAid AidFromAsset(const TFixedAsset& asset, double fallbackDiscountRate);
    // The de minimis note of a card; empty when the card has nothing to say.
    static QString OneOffInfo(const TDeMinimisAids& aids, const TFixedAsset& asset, const TEuroRateFunc& euroRate,
                              const QDate& today);
    static TDeMinimisReminders Reminders(const TDeMinimisAids& aids, const QDate& today);
};

} // namespace vendaro
