#pragma once
#include <QDate>
#include <QDateTime>
#include <functional>

namespace vendaro {

// The one clock of the engine. Tests set it; no engine code asks the system
// time directly.
namespace Clock {
QDateTime Now();     // local time
QDate Today();       // local date
QDateTime NowUtc();  // UTC
// Tests: make the clock return this instant (any time spec) until Reset.
void SetFixed(const QDateTime& instant);
// Tests: move a fixed clock on.
void Advance(qint64 milliseconds);
void Reset();
} // namespace Clock

} // namespace vendaro
