#pragma once
// A company's VAT settings, kept as versions in force from the first day of a
// month until the day before the next version: the payer status, monthly or
// quarterly settlement, the cash method and the tax office.
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

namespace vendaro {

enum TVatPayerStatus : int { vpsActive, vpsExemptSubjective, vpsExemptObjective };
enum TVatPeriod : int { vpMonthly, vpQuarterly };

struct TVatSettings {
    int Id = 0;
    int CompanyId = 0;
    QDate ValidFrom;
    TVatPayerStatus Status = vpsActive;
    TVatPeriod Period = vpMonthly;
    bool CashMethod = false;
    // The written notice this version needs: the cash method chosen or left,
    // or the VAT-R update for a change between monthly and quarterly settlement.
    QDate CashMethodNoticeDate;
    QDate VatRegistrationDate;
    QString TaxOfficeCode;
    QString UnlockedBy;
    QString UnlockReason;
    QDateTime UnlockedAt;
    QDateTime CreatedAt;
    QDateTime ModifiedAt;

    bool IsSet() const { return !ValidFrom.isNull(); }
    bool IsActiveVatPayer() const { return Status == vpsActive; }
    // From the first day of its month, the code and reason trimmed; a payer that
    // is not active settles monthly without the cash method.
    TVatSettings Normalized() const;
    // "JPK_V7M" or "JPK_V7K" for an active payer, else empty.
    QString JpkName() const;
    // Compares the fields the user edits, both records normalised.
    bool DiffersFrom(const TVatSettings& other) const;
};

using TVatSettingsArray = QList<TVatSettings>;

// All fields cleared, from the first day of the date's month, active, monthly.
TVatSettings NewVatSettings(int companyId, const QDate& date);

int VatStatusCode(TVatPayerStatus status);
// Raises EArgumentOutOfRangeError "Nieznany status podatnika VAT: %d.".
TVatPayerStatus VatStatusFromCode(int code);
QString VatStatusCaption(TVatPayerStatus status);
int VatPeriodCode(TVatPeriod period);
// Raises EArgumentOutOfRangeError "Nieznany okres rozliczeniowy VAT: %d.".
TVatPeriod VatPeriodFromCode(int code);
QString VatPeriodCaption(TVatPeriod period);
QString VatPeriodJpkName(TVatPeriod period);

struct TVatSettingsArrayHelper {
    static int Count(const TVatSettingsArray& array) { return int(array.size()); }
    static void Add(TVatSettingsArray& array, const TVatSettings& version) { array.append(version); }
    // -1 when absent.
    static int IndexOf(const TVatSettingsArray& array, int id);
    // The version in force on the date: the latest ValidFrom on or before it, the
    // version with idToSkip ignored (0 skips nothing); on a tie the earlier in
    // the array wins. -1 when none. The array need not be sorted.
    static int IndexAt(const TVatSettingsArray& array, const QDate& date, int idToSkip);
};

} // namespace vendaro
