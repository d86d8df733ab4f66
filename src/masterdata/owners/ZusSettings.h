#pragma once
// The owner's ZUS settings from a month on: the kind of contributions, pension
// right, disability, voluntary sickness insurance, the Labour Fund exemption
// and the declared basis; the insurance title code derived from them and the
// check of a record against the owner's other records.
#include "base/Money.h"
#include "masterdata/contractors/ContractorValidation.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

namespace vendaro {

// Stored as the ordinal plus one (1 to 5).
enum TZusContributionKind : int { zkFull, zkStartRelief, zkPreferential, zkSmallPlus, zkHealthOnly };
// Stored as the ordinal.
enum TZusPensionRight : int { zprNone, zprRetirement, zprDisabilityPension };
// Stored as the ordinal.
enum TZusDisability : int { zdNone, zdLight, zdModerate, zdSevere };

enum TZusSettingsField : int {
    zfNone,
    zfValidFrom,
    zfKind,
    zfPensionRight,
    zfDisability,
    zfVoluntarySickness,
    zfLaborFundExempt,
    zfDeclaredBase,
};

int ZusContributionKindCode(TZusContributionKind kind);
// Raises EArgumentOutOfRangeError "Nieznany rodzaj składek ZUS: %d.".
TZusContributionKind ZusContributionKindFromCode(int code);
int ZusPensionRightCode(TZusPensionRight right);
// Raises EArgumentOutOfRangeError "Nieznany kod prawa do emerytury lub renty: %d.".
TZusPensionRight ZusPensionRightFromCode(int code);
int ZusDisabilityCode(TZusDisability disability);
// Raises EArgumentOutOfRangeError "Nieznany stopień niepełnosprawności: %d.".
TZusDisability ZusDisabilityFromCode(int code);
QString ZusContributionKindCaption(TZusContributionKind kind);
QString ZusPensionRightCaption(TZusPensionRight right);
QString ZusDisabilityCaption(TZusDisability disability);
// Full, preferential and Mały ZUS plus pay social contributions.
bool ZusKindPaysSocial(TZusContributionKind kind);
// The first four digits of the insurance title code.
QString ZusTitleCodePrefix(TZusContributionKind kind);
// 6 for the start relief, 24 for preferential contributions, else 0.
int ZusReliefMonths(TZusContributionKind kind);

struct TZusSettings {
    int Id = 0;
    int OwnerId = 0;
    QDate ValidFrom;           // the first day of a month
    TZusContributionKind Kind = zkFull;
    TZusPensionRight PensionRight = zprNone;
    TZusDisability Disability = zdNone;
    bool VoluntarySickness = false;
    bool LaborFundExempt = false;
    Money DeclaredBase;        // zloty; 0: none
    QDateTime CreatedAt;
    QDateTime ModifiedAt;

    // Every field empty, the owner set, from the first day of the day's month, full contributions.
    static TZusSettings Make(int ownerId, const QDate& day);
    bool IsSet() const { return !ValidFrom.isNull(); }
    // From the first day of its month; a kind without social contributions
    // drops the sickness insurance, the exemption and the basis.
    TZusSettings Normalized() const;
    // "051000": the title digits, the pension right, the disability.
    QString InsuranceTitleCode() const;
    // "05 10 0 0".
    QString InsuranceTitleCodeText() const;
};

using TZusSettingsList = QList<TZusSettings>;

int ZusSettingsIndexOf(const TZusSettingsList& list, int id);
// The record in force on the day (the latest start on or before it, the
// earlier entry on a tie), leaving out `skipId` when not 0; -1 when none.
int ZusSettingsIndexAt(const TZusSettingsList& list, const QDate& day, int skipId = 0);
// The first month of the unbroken run of the same kind that the settings continue.
QDate ZusReliefStart(const TZusSettings& settings, const TZusSettingsList& records);

struct TZusValidationResult {
    TStatusKind Kind = skSuccess;
    TZusSettingsField Field = zfNone;
    QString Message;

    static TZusValidationResult Make(TStatusKind kind, TZusSettingsField field, const QString& message)
    {
        return {kind, field, message};
    }
    bool IsError() const { return Kind == skError; }
};

// Checks a record against the owner's stored records; never raises.
TZusValidationResult ValidateZusSettings(const TZusSettings& settings, const TZusSettingsList& records);

} // namespace vendaro
