#pragma once
// The lookup through which the ZUS and PIT computations ask for an indicator's
// value (a rate, a limit, an amount) by its key on a day. It raises when the
// indicator has no value then; callers that have defaults catch that.
#include "base/Money.h"

#include <QDate>
#include <QString>
#include <functional>

namespace vendaro {

using TZusRateFunc = std::function<Money(const QString& key, const QDate& day)>;

} // namespace vendaro
