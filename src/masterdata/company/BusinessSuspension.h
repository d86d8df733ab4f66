#pragma once
// Periods in which a company suspended its business: the record, its rules and
// the question the fixed-asset module asks of them (which months are not depreciated).
#include "base/Exceptions.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

namespace vendaro {

VENDARO_EXCEPTION(EBusinessSuspensionError, Exception);

inline constexpr int kBusinessSuspensionNotesMax = 500;

struct TBusinessSuspension {
    int Id = 0;
    int CompanyId = 0;
    QDate SuspendedFrom;  // a whole day
    QDate ResumedOn;      // null while the suspension lasts
    QString Notes;
    QString CreatedBy;
    QDateTime CreatedAt;

    bool IsOpen() const { return !ResumedOn.isValid(); }
    // "od 15.03.2026 do 10.06.2026" or "od 15.03.2026 (trwa)".
    QString Text() const;
    // Depreciation stops from the month after the suspension through the month of resumption.
    bool SuspendsDepreciation(const QDate& month) const;
    // Both ends count: a period starting on another's resumption day overlaps it.
    bool Overlaps(const TBusinessSuspension& other) const;
    // The first broken rule's message, or an empty text.
    QString Validate() const;
};

using TBusinessSuspensions = QList<TBusinessSuspension>;

int SuspensionCount(const TBusinessSuspensions& items);
bool AnySuspendsDepreciation(const TBusinessSuspensions& items, const QDate& month);
// The first period of the list (other than the item itself once stored) that overlaps it.
bool FindOverlap(const TBusinessSuspensions& items, const TBusinessSuspension& item, TBusinessSuspension& other);

}  // namespace vendaro
