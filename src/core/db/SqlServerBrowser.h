#pragma once
#include "base/Exceptions.h"

#include <QByteArray>
#include <QStringList>

namespace vendaro {

VENDARO_EXCEPTION(ESqlServerBrowser, Exception);

// The UDP port of the SQL Server Browser service.
inline constexpr quint16 SqlBrowserPort = 1434;

// Where the request for all instances goes by default: the local network's
// broadcast address, then this computer.
QStringList DefaultSqlBrowserAddresses();

// Asks the SQL Server Browser services of the local network and of this
// computer for their instances (SQL Server Resolution Protocol) and appends the
// names found, sorted without regard to letter case and each once, to `list`
// (which is not cleared): "server" for a default instance, "server\instance"
// for a named one. Blocks for `timeoutMs`. Raises ESqlServerBrowser only when
// the network cannot be set up; no answer gives nothing after the time-out.
void BrowseSqlServers(QStringList& list, int timeoutMs, const QStringList& addresses = DefaultSqlBrowserAddresses(),
                      quint16 port = SqlBrowserPort);

// Adds the instance names of one response datagram to `names`, a list kept
// sorted without regard to letter case and without repeats; true when it added
// any. A malformed datagram adds nothing.
bool ParseBrowserResponse(const QByteArray& datagram, QStringList& names);

} // namespace vendaro
