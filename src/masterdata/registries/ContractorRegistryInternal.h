#pragma once
// The small texts shared by the units of the contractor registry.
#include "base/Format.h"
#include "masterdata/registries/OnlineRegistry.h"

#include <QDate>
#include <QDateTime>
#include <QString>

namespace vendaro::registrytexts {

inline QString IsoDay(const QDate& date) { return IsoDayText(date); }

inline QString EntryStatusText(const TVatWhiteListEntry& entry)
{
    return VatPayerStatusText(entry.Found ? entry.Status : vlsNotFound);
}

inline QDateTime AtOr(const QDateTime& at, const QDateTime& fallback) { return at.isValid() ? at : fallback; }

}  // namespace vendaro::registrytexts
