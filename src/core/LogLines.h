#pragma once
#include "core/Logger.h"

#include <QStringList>

namespace vendaro {

// Lines of one level in one write of the log file, for a caller with many at
// once: the same lines, in order, as one LogLine for each.
bool LogLines(TLogLevel level, const QStringList& texts);

} // namespace vendaro
