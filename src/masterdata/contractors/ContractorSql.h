#pragma once
// Column types of the contractor tables, shared by their schema steps.
#include "core/db/DbDialect.h"

namespace vendaro {

// SQL Server needs the nullability of a column written out: otherwise it
// depends on the session's ANSI settings.
inline QString NullableSqlType(const TDbConnection& connection, const QString& type)
{
    return IsSqlServerConnection(connection) ? type + QStringLiteral(" NULL") : type;
}

} // namespace vendaro
