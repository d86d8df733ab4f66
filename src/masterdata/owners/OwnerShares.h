#pragma once
// The partners' shares over time: dated share records, the schedule built
// from the owners and their shares (the shares on a day, the stretches with
// the same shares), amounts divided between partners to the grosz, and the
// check of a proposed change of partners or shares. Computation only.
#include "masterdata/owners/Owner.h"

#include <QDate>
#include <QList>
#include <QString>

namespace vendaro {

// The share of one owner from a day on, until the owner's next share.
struct TOwnerShare {
    int Id = 0;
    int OwnerId = 0;
    QDate ValidFrom;       // null: from the beginning
    Money Share;           // percent; 0 records an exit
    QString Basis;         // agreement, resolution; at most 500 characters
    QString UnlockedBy;    // the administrator who unlocked a change in a settled period
    QString UnlockReason;
    QDateTime CreatedAt;
    QDateTime ModifiedAt;
};

using TOwnerShares = QList<TOwnerShare>;

inline constexpr int kShareBasisMax = 500;

// The shares of the owner, earliest first.
TOwnerShares SharesOfOwner(const TOwnerShares& shares, int ownerId);
// The index of the owner's share in force on the day; -1 when none.
int ShareIndexAt(const TOwnerShares& shares, int ownerId, const QDate& day);

// One owner's part: a share in percent or an amount in zloty. Owner id 0 in
// a share change is the partner who joins.
struct TOwnerPart {
    int OwnerId = 0;
    Money Value;

    static TOwnerPart Make(int ownerId, Money value) { return {ownerId, value}; }
    bool operator==(const TOwnerPart&) const = default;
};

using TOwnerParts = QList<TOwnerPart>;

int IndexOfPart(const TOwnerParts& parts, int ownerId);
// The value of the owner's first part; 0 when none.
Money PartValueOf(const TOwnerParts& parts, int ownerId);
Money PartsTotal(const TOwnerParts& parts);
// The same length, and every part has a part of the same owner and value in `b`.
bool SameParts(const TOwnerParts& a, const TOwnerParts& b);

// Days with the same shares, both ends included.
struct TOwnerShareSegment {
    QDate StartDate;
    QDate EndDate;
    TOwnerParts Shares;

    int Days() const { return int(StartDate.daysTo(EndDate)) + 1; }
};

using TOwnerShareSegments = QList<TOwnerShareSegment>;

enum TOwnerShareChangeKind : int { sckChange, sckJoin, sckExit };

QString ShareChangeKindCaption(TOwnerShareChangeKind kind);

// A change of partners or shares as a window proposes it.
struct TOwnerShareChange {
    TOwnerShareChangeKind Kind = sckChange;
    QDate Date;            // first day of the new shares; for an exit the day after the last day
    int ExitOwnerId = 0;   // exits only
    QString Basis;
    TOwnerParts Shares;    // every partner's share from Date on; owner 0: the joining partner

    // The leaving partner's last day: the day before Date.
    QDate ExitLastDay() const;
    // The first day of the month of the effective day (the last day for an exit).
    QDate FirstAffectedMonth() const;
};

// The owners of one company with all their dated shares. The order of Owners
// is the order of every answer that lists owners.
class TOwnerShareSchedule {
public:
    TOwners Owners;
    TOwnerShares Shares;

    static TOwnerShareSchedule Make(const TOwners& owners, const TOwnerShares& shares);

    int OwnerIndex(int ownerId) const { return IndexOfOwner(Owners, ownerId); }
    // 0 for an unknown owner, outside the partnership or without a share in force.
    Money ShareOf(int ownerId, const QDate& day) const;
    // The share on today moved into the owner's partnership period.
    Money CurrentShare(int ownerId, const QDate& today) const;
    TOwnerParts SharesAt(const QDate& day) const;
    Money TotalAt(const QDate& day) const;
    // Partners on that day, with or without a share.
    TOwners ActiveOwners(const QDate& day) const;
    // The sorted days on which the shares may change.
    QList<QDate> ChangeDates() const;
    QDate LastChangeDate() const;
    // The period in stretches of equal shares, without gaps.
    TOwnerShareSegments Segments(const QDate& start, const QDate& end) const;
    TOwnerParts Allocate(Money amount, const QDate& day) const;
    // The amount divided in proportion to the shares, to the grosz, by largest remainders.
    static TOwnerParts Split(Money amount, const TOwnerParts& shares);
};

// Checks a proposed change against the schedule; never raises.
TOwnerValidationResult ValidateShareChange(const TOwnerShareSchedule& schedule, const TOwnerShareChange& change);

} // namespace vendaro
