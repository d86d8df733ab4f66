#pragma once
// The rows of the owner repository, shared by its units: the column lists of
// owners, shares and ZUS settings, and their readers and binders.
#include "masterdata/owners/Owner.h"
#include "platform/db/DbQuery.h"

#include <QDate>
#include <QDateTime>
#include <QHash>
#include <QString>

namespace vendaro::ownerrows {

extern const QString kOwnerColumns;
extern const QString kOwnerInsertColumns;
extern const QString kOwnerInsertParams;
extern const QString kShareColumns;
extern const QString kShareInsertColumns;
extern const QString kShareInsertParams;
extern const QString kZusColumns;
extern const QString kZusInsertColumns;
extern const QString kZusInsertParams;

// The times at which rows were written, converted once per text within one
// read: the versions of one change share their stamp, and the conversion to
// local time is what reading a schedule costs most.
using TStampCache = QHash<QString, QDateTime>;

QDate ReadDay(const TDbField& field);
QDateTime ReadStamp(const TDbField& field, TStampCache& cache);
TOwner ReadOwner(const TDbQuery& q, TStampCache& stamps);
TOwnerShare ReadShare(const TDbQuery& q, TStampCache& stamps);
TZusSettings ReadZus(const TDbQuery& q);
void BindOwner(TDbQuery& q, const TOwner& o);
void BindShare(TDbQuery& q, const TOwnerShare& s);
void BindZus(TDbQuery& q, const TZusSettings& z);

} // namespace vendaro::ownerrows
