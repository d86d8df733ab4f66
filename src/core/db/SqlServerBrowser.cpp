/*
 * Finds SQL Server instances by sending a one-byte UDP query to each address and reading replies
 * until the time runs out. BrowseSqlServers owns the socket and the clock and passes the datagrams
 * to ParseBrowserResponse, which checks the frame, decodes the text and merges the names into a
 * list that AddName keeps sorted. The caller's list is touched only at the very end, so an
 * exception leaves it as it was.
 */
#include "core/db/SqlServerBrowser.h"
#include "base/Format.h"

#include <QElapsedTimer>
#include <algorithm>
#include <QStringDecoder>
#include <arpa/inet.h>
#include <cerrno>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace vendaro {

namespace {

constexpr char RequestAllInstances = 0x02;
constexpr unsigned char ServerResponse = 0x05;
constexpr int ReceiveBufferSize = 65535;

// The servers answer in their ANSI code page, Windows-1250 on Polish systems;
// names are nearly always plain ASCII, which every choice reads alike.
QString DecodeAnsi(const QByteArray& bytes)
{
    // When Qt has no converter for this code page, Latin-1 stands in: it maps each byte to one
    // character and cannot fail.
    QStringDecoder decoder("windows-1250", QStringDecoder::Flag::Stateless);
    if (decoder.isValid())
        return decoder(bytes);
    return QString::fromLatin1(bytes);
}

// Inserts `name` in its sorted place unless it is there already.
bool AddName(QStringList& names, const QString& name)
{
    // The list must already be in this order, or lower_bound misses a repeat. The first spelling
    // wins: after "SRV1", "srv1" adds nothing.
    const auto less = [](const QString& a, const QString& b) { return QString::compare(a, b, Qt::CaseInsensitive) < 0; };
    const auto it = std::lower_bound(names.begin(), names.end(), name, less);
    if (it != names.end() && QString::compare(*it, name, Qt::CaseInsensitive) == 0)
        return false;
    names.insert(it, name);
    return true;
}

// Owns the descriptor; a copy would close it twice. Construction does not raise, so Handle() must
// be tested for a negative value before use.
class TSocket {
public:
    TSocket() : FHandle(::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, IPPROTO_UDP)) {}
    ~TSocket()
    {
        if (FHandle >= 0)
            ::close(FHandle);
    }
    TSocket(const TSocket&) = delete;
    TSocket& operator=(const TSocket&) = delete;
    int Handle() const { return FHandle; }

private:
    int FHandle;
};

} // namespace

QStringList DefaultSqlBrowserAddresses()
{
    return {QStringLiteral("255.255.255.255"), QStringLiteral("127.0.0.1")};
}

bool ParseBrowserResponse(const QByteArray& datagram, QStringList& names)
{
    if (datagram.size() <= 2 || static_cast<unsigned char>(datagram[0]) != ServerResponse)
        return false;
    // The length is little-endian: bytes 0x2C 0x01 give 44 + 256 = 300. The casts keep bytes above
    // 127 from turning negative.
    const int length = static_cast<unsigned char>(datagram[1]) | static_cast<unsigned char>(datagram[2]) << 8;
    // Bytes past the declared length are ignored; missing ones refuse the datagram.
    if (length == 0 || datagram.size() < length + 3)
        return false;
    const QString text = DecodeAnsi(datagram.mid(3, length));
    bool added = false;
    const QStringList records = text.split(QStringLiteral(";;"), Qt::SkipEmptyParts);
    for (const QString& record : records) {
        const QStringList tokens = record.split(u';');
        QString server;
        QString instance;
        // Tokens alternate key and value: "ServerName;SRV1;InstanceName;SQLEXPRESS" gives
        // "SRV1\SQLEXPRESS". A last key without a value is dropped.
        for (qsizetype i = 0; i + 1 < tokens.size(); i += 2) {
            if (tokens[i].compare(QStringLiteral("ServerName"), Qt::CaseInsensitive) == 0)
                server = tokens[i + 1].trimmed();
            else if (tokens[i].compare(QStringLiteral("InstanceName"), Qt::CaseInsensitive) == 0)
                instance = tokens[i + 1].trimmed();
        }
        if (server.isEmpty())
            continue;
        const bool defaultInstance = instance.isEmpty()
                                  || instance.compare(QStringLiteral("MSSQLSERVER"), Qt::CaseInsensitive) == 0;
        if (AddName(names, defaultInstance ? server : server + u'\\' + instance))
            added = true;
    }
    return added;
}

void BrowseSqlServers(QStringList& list, int timeoutMs, const QStringList& addresses, quint16 port)
{
    TSocket socket;
    if (socket.Handle() < 0)
        throw ESqlServerBrowser(Format("Nie można utworzyć gniazda UDP (błąd %d).", errno));
    // Without this option the system refuses to send to a broadcast address.
    const int on = 1;
    ::setsockopt(socket.Handle(), SOL_SOCKET, SO_BROADCAST, &on, sizeof on);

    // One failed address does not matter as long as another was sent to; an empty address list
    // raises with error 0.
    int sent = 0;
    int lastError = 0;
    for (const QString& address : addresses) {
        sockaddr_in target{};
        target.sin_family = AF_INET;
        target.sin_port = htons(port);
        if (::inet_pton(AF_INET, address.toLatin1().constData(), &target.sin_addr) != 1) {
            lastError = EINVAL;
            continue;
        }
        const char request = RequestAllInstances;
        if (::sendto(socket.Handle(), &request, 1, 0, reinterpret_cast<const sockaddr*>(&target), sizeof target) == 1)
            ++sent;
        else
            lastError = errno;
    }
    if (sent == 0)
        throw ESqlServerBrowser(Format("Nie można wysłać zapytania do SQL Server Browser (błąd %d).", lastError));

    QStringList names;
    QByteArray buffer(ReceiveBufferSize, '\0');
    QElapsedTimer stopwatch;
    stopwatch.start();
    while (stopwatch.elapsed() < timeoutMs) {
        pollfd wait{socket.Handle(), POLLIN, 0};
        // The clock is read again because time passes after the loop test, and poll would wait for
        // ever on a negative time-out.
        const int left = int(timeoutMs - stopwatch.elapsed());
        if (left <= 0 || ::poll(&wait, 1, left) <= 0)
            break;
        const ssize_t received = ::recv(socket.Handle(), buffer.data(), size_t(buffer.size()), 0);
        if (received < 0) {
            // An error reported for one of the targets (or an interrupted
            // wait) does not end the search; the time-out does.
            if (errno == EINTR || errno == ECONNREFUSED || errno == EHOSTUNREACH || errno == ENETUNREACH)
                continue;
            break;
        }
        if (received > 0)
            ParseBrowserResponse(QByteArray(buffer.constData(), received), names);
    }
    list.append(names);
}

} // namespace vendaro
