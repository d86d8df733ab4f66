#pragma once
// Helpers shared by the units of the KSeF inbox repository.
#include <QDateTime>
#include <QString>

namespace vendaro::ksefinbox {

// A stored date-time column holds UTC wall time: read back as UTC.
QDateTime AsUtc(const QDateTime& stored);
// The UTC wall time of an instant, as it is stored.
QDateTime ForStore(const QDateTime& utc);
// A KSeF number as stored and compared: trimmed, upper case.
QString KeyOf(const QString& ksefNumber);

} // namespace vendaro::ksefinbox
