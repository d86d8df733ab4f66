/*
 * Checks how answers of a SQL Server Browser are decoded and how the search asks for them over
 * UDP. The parser tests feed hand-built datagrams, framed by Response and read through Parse, and
 * need no network. The search tests start a TFakeBrowser on a loopback port, hand that port to
 * BrowseSqlServers and compare the list it fills. The fake answers from its own thread, so it must
 * outlive the call, and its destructor waits for that thread.
 */
#include "core/db/SqlServerBrowser.h"

#include <arpa/inet.h>
#include <atomic>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

using namespace vendaro;

namespace {

// Puts a 0x05 byte and a two-byte length, low byte first, before the data. The 14 bytes of
// "ServerName;A;;" thus start with 05 0E 00. The length keeps 16 bits, so the data must stay below
// 65536 bytes.
QByteArray Response(const QByteArray& data)
{
    QByteArray d;
    d.append(char(0x05));
    d.append(char(data.size() & 0xff));
    d.append(char((data.size() >> 8) & 0xff));
    return d + data;
}

QStringList Parse(const QByteArray& datagram)
{
    QStringList names;
    ParseBrowserResponse(datagram, names);
    return names;
}

TEST(SqlServerBrowserTest, ParsesResponses)
{
    // The damaged headers are written by hand with an explicit size, because a plain literal would
    // end at the zero byte of the length. "ServerName;SRV;;" has 16 bytes, so 0x20 announces too
    // many, while the 0x04 case has the right length and fails on its first byte alone.
    const struct {
        const char* What;
        QByteArray Datagram;
        QStringList Names;
    } cases[] = {
        {"instancja domyślna",
         Response("ServerName;SRV1;InstanceName;MSSQLSERVER;IsClustered;No;Version;16.0.1000.6;tcp;1433;;"),
         {QStringLiteral("SRV1")}},
        {"instancja nazwana", Response("ServerName;SRV1;InstanceName;SQLEXPRESS;IsClustered;No;;"),
         {QStringLiteral("SRV1\\SQLEXPRESS")}},
        {"bez instancji", Response("ServerName;SRV1;;"), {QStringLiteral("SRV1")}},
        {"klucze innymi literami i spacje", Response("servername; SRV2 ;INSTANCENAME; mssqlserver ;;"),
         {QStringLiteral("SRV2")}},
        {"kilka rekordów, posortowane",
         Response("ServerName;zeta;InstanceName;B;;ServerName;Alfa;InstanceName;A;;ServerName;beta;;"),
         {QStringLiteral("Alfa\\A"), QStringLiteral("beta"), QStringLiteral("zeta\\B")}},
        {"rekord bez serwera", Response("InstanceName;X;;ServerName;SRV;;"), {QStringLiteral("SRV")}},
        {"ostatni klucz bez wartości", Response("InstanceName;X;ServerName;;"), {}},
        {"strona kodowa Windows-1250", Response("ServerName;KSI\xA3\xCA;;"), {QStringLiteral("KSIŁĘ")}},
        {"długość większa niż dane", QByteArray("\x05\x20\x00", 3) + "ServerName;SRV;;", {}},
        {"długość zero", QByteArray("\x05\x00\x00", 3) + "ServerName;SRV;;", {}},
        {"inny pierwszy bajt", QByteArray("\x04\x10\x00", 3) + "ServerName;SRV;;", {}},
        {"za krótki", QByteArray("\x05\x01", 2), {}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Parse(c.Datagram), c.Names) << c.What;

    // Bytes after the announced length are not read.
    EXPECT_EQ(Parse(Response("ServerName;A;;") + "ServerName;B;;"), QStringList{QStringLiteral("A")});
}

TEST(SqlServerBrowserTest, EachNameOnceWithinACall)
{
    QStringList names;
    // One list goes through three calls. The result tells whether a call added a name: the second
    // brings a known one in other letters, the third a new one beside a known one.
    EXPECT_TRUE(ParseBrowserResponse(Response("ServerName;SRV;InstanceName;SQLEXPRESS;;"), names));
    EXPECT_FALSE(ParseBrowserResponse(Response("ServerName;srv;InstanceName;sqlexpress;;"), names));
    EXPECT_TRUE(ParseBrowserResponse(Response("ServerName;Alfa;;ServerName;SRV;InstanceName;SQLEXPRESS;;"), names));
    EXPECT_EQ(names, (QStringList{QStringLiteral("Alfa"), QStringLiteral("SRV\\SQLEXPRESS")}));
}

// A SQL Server Browser on 127.0.0.1 that answers every request it gets until
// it has answered `answers` of them.
class TFakeBrowser {
public:
    TFakeBrowser(QList<QByteArray> replies, int answers) : FReplies(std::move(replies))
    {
        FSocket = ::socket(AF_INET, SOCK_DGRAM, 0);
        sockaddr_in a{};
        // The port stays 0, so bind takes a free one and getsockname reads back which. The socket
        // is bound before the thread starts, so a request sent right after construction waits in
        // its queue.
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(FSocket, reinterpret_cast<sockaddr*>(&a), sizeof a);
        socklen_t len = sizeof a;
        ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&a), &len);
        FPort = ntohs(a.sin_port);
        FThread = std::thread([this, answers] { Serve(answers); });
    }
    ~TFakeBrowser()
    {
        // Join comes before close because Serve still uses the socket. It can block until the
        // expected requests have come or a 5 s poll runs out.
        FThread.join();
        ::close(FSocket);
    }
    quint16 Port() const { return FPort; }
    int Requests() const { return FRequests; }

private:
    void Serve(int answers)
    {
        for (int i = 0; i < answers; ++i) {
            pollfd p{FSocket, POLLIN, 0};
            if (::poll(&p, 1, 5000) <= 0)
                return;
            // Larger than the one-byte request, so a longer datagram gives n above 1 instead of
            // being cut to a matching byte.
            char request[16];
            sockaddr_in from{};
            socklen_t len = sizeof from;
            const ssize_t n = ::recvfrom(FSocket, request, sizeof request, 0, reinterpret_cast<sockaddr*>(&from), &len);
            if (n == 1 && request[0] == 0x02) {
                ++FRequests;
                for (const QByteArray& reply : FReplies)
                    ::sendto(FSocket, reply.constData(), size_t(reply.size()), 0, reinterpret_cast<sockaddr*>(&from), len);
            }
        }
    }

    QList<QByteArray> FReplies;
    int FSocket = -1;
    quint16 FPort = 0;
    std::atomic<int> FRequests{0};
    std::thread FThread;
};

TEST(SqlServerBrowserTest, FindsTheInstancesOfAnAnsweringServerOnce)
{
    const QList<QByteArray> replies{
        Response("ServerName;SRV;InstanceName;SQLEXPRESS;tcp;1433;;ServerName;SRV;InstanceName;MSSQLSERVER;;"),
        QByteArray("\x07śmieci"),
    };
    QStringList list{QStringLiteral("Wpisany")};
    {
        // Two answers for two requests let Serve end by itself, so leaving the block does not wait
        // for the poll.
        TFakeBrowser server(replies, 2);
        // The same server reached twice (as by the broadcast and the loopback request).
        BrowseSqlServers(list, 500, {QStringLiteral("127.0.0.1"), QStringLiteral("127.0.0.1")}, server.Port());
        EXPECT_EQ(server.Requests(), 2);
    }
    EXPECT_EQ(list, (QStringList{QStringLiteral("Wpisany"), QStringLiteral("SRV"), QStringLiteral("SRV\\SQLEXPRESS")}));
}

TEST(SqlServerBrowserTest, NoAnswerGivesNothingAfterTheTimeOut)
{
    TFakeBrowser silent({}, 1);  // takes the request, never answers
    QStringList list{QStringLiteral("Wpisany")};
    BrowseSqlServers(list, 200, {QStringLiteral("127.0.0.1")}, silent.Port());
    EXPECT_EQ(list, QStringList{QStringLiteral("Wpisany")});
}

TEST(SqlServerBrowserTest, RequestThatCannotBeSent)
{
    QStringList list;
    try {
        // The text is not an address, and the message carries the system's error number; 22 is
        // EINVAL on Linux.
        BrowseSqlServers(list, 200, {QStringLiteral("nie-adres")}, 1434);
        FAIL() << "no error";
    } catch (const ESqlServerBrowser& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Nie można wysłać zapytania do SQL Server Browser (błąd 22)."));
    }
    EXPECT_TRUE(list.isEmpty());
}

} // namespace
