/*
 * Listens on a thread of its own, so a test can use a blocking client on its main thread. For each
 * matching request it notes the address and headers, picks the handler set by the test or the
 * built-in generator, and sends the answer. FLock guards what both threads touch: the handler, the
 * publication limit and the recorded request data. It is held only for copying, never while an
 * answer is being built.
 */
#pragma once
// A stand-in for the central bank's table A API on 127.0.0.1: for every
// request of a range it answers the tables of the publication days in it, with
// a few currencies and rates that follow from the day, or what a test sets.
#include "masterdata/rates/ExchangeRate.h"

#include <QDate>
#include <QString>
#include <QStringList>

#include <httplib.h>

#include <functional>
#include <mutex>
#include <thread>

namespace vendaro::test {

class TNbpTestServer {
public:
    // An empty body is not sent as content, so a handler can answer with a bare status.
    struct TAnswer {
        int Status = 200;
        std::string Body;
    };
    // Replaces the generated answer for a range.
    using THandler = std::function<TAnswer(const QDate& from, const QDate& to)>;

    TNbpTestServer()
    {
        // The pattern sees only the path. The value of the format parameter is added to the record
        // by hand, which is why tests expect "?json" at the end of an address.
        FServer.Get(R"(/api/exchangerates/tables/A/(\d{4}-\d{2}-\d{2})/(\d{4}-\d{2}-\d{2})/)",
                    [this](const httplib::Request& request, httplib::Response& response) {
                        const QDate from = QDate::fromString(QString::fromStdString(request.matches[1]), Qt::ISODate);
                        const QDate to = QDate::fromString(QString::fromStdString(request.matches[2]), Qt::ISODate);
                        THandler handler;
                        {
                            std::lock_guard guard(FLock);
                            FRequests << QString::fromStdString(request.path) + u'?'
                                             + QString::fromStdString(request.get_param_value("format"));
                            FAccept = QString::fromStdString(request.get_header_value("Accept"));
                            FUserAgent = QString::fromStdString(request.get_header_value("User-Agent"));
                            handler = FHandler;
                        }
                        // Called after the lock is released, because Generated takes FLock itself
                        // and a std::mutex must not be locked twice by one thread.
                        const TAnswer answer = handler ? handler(from, to) : Generated(from, to);
                        response.status = answer.Status;
                        if (!answer.Body.empty())
                            response.set_content(answer.Body, "application/json; charset=utf-8");
                    });
        // A free port is picked by the system, so servers in parallel test runs do not collide.
        FPort = FServer.bind_to_any_port("127.0.0.1");
        FThread = std::thread([this] { FServer.listen_after_bind(); });
        // Returns only when the listener is up, so neither the first request nor an early
        // destruction can come too soon.
        while (!FServer.is_running())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~TNbpTestServer()
    {
        // stop() makes the listening call return, and only then can join() finish. Without the
        // join, the destructor of a running std::thread would end the program.
        FServer.stop();
        FThread.join();
    }

    QString BaseUrl() const { return QStringLiteral("http://127.0.0.1:%1/api/exchangerates/tables/A/").arg(FPort); }
    int Port() const { return FPort; }

    void SetHandler(THandler handler)
    {
        // A request already being answered keeps its own copy of the old handler; the new one
        // serves later requests.
        std::lock_guard guard(FLock);
        FHandler = std::move(handler);
    }
    // Publication days on or after this day are not published yet (404 or left out).
    void SetPublishedUntil(const QDate& day)
    {
        std::lock_guard guard(FLock);
        FPublishedUntil = day;
    }
    QStringList Requests()
    {
        std::lock_guard guard(FLock);
        return FRequests;
    }
    // Holds the header of the latest request only, like UserAgent, while Requests keeps the whole
    // list.
    QString Accept()
    {
        std::lock_guard guard(FLock);
        return FAccept;
    }
    QString UserAgent()
    {
        std::lock_guard guard(FLock);
        return FUserAgent;
    }

    // The generated rate of a currency on a day: EUR 4.xxxx, USD 3.xxxx.
    static double RateOf(const QString& code, const QDate& day)
    {
        const double base = code == u"EUR" ? 4.0 : 3.0;
        // The day of the year moves the rate, so different days of a year give different values:
        // EUR on 2 January is 4 + 0.0002 + 0.00001234 = 4.00021234. The last part fills all eight
        // decimals.
        return base + double(day.dayOfYear()) / 10000.0 + 0.00001234;
    }
    static QString TableNoOf(const QDate& day)
    {
        // The number is the day of the year, padded to three digits, so 10 June 2024 gives
        // 162/A/NBP/2024. It does not count tables.
        return QStringLiteral("%1/A/NBP/%2").arg(day.dayOfYear(), 3, 10, QChar(u'0')).arg(day.year());
    }

    TAnswer Generated(const QDate& from, const QDate& to)
    {
        QDate until;
        {
            std::lock_guard guard(FLock);
            until = FPublishedUntil;
        }
        std::string body = "[";
        bool any = false;
        for (QDate d = from; d <= to; d = d.addDays(1)) {
            // An invalid limit means no limit. The limit day itself is still served: with 9
            // January set, the table of 9 January is sent and that of 10 January left out.
            if (!IsNbpPublicationDay(d) || (until.isValid() && d > until))
                continue;
            if (any)
                body += ",";
            any = true;
            body += "{\"table\":\"A\",\"no\":\"" + TableNoOf(d).toStdString() + "\",\"effectiveDate\":\""
                    + d.toString(Qt::ISODate).toStdString() + "\",\"rates\":[";
            body += "{\"currency\":\"euro\",\"code\":\"EUR\",\"mid\":"
                    + QString::number(RateOf(QStringLiteral("EUR"), d), 'f', 8).toStdString() + "},";
            body += "{\"currency\":\"dolar amerykański\",\"code\":\"USD\",\"mid\":"
                    + QString::number(RateOf(QStringLiteral("USD"), d), 'f', 8).toStdString() + "}]}";
        }
        body += "]";
        // A range without a single table is answered with 404 and not with an empty list, which is
        // the case the client has to read as "no data".
        if (!any)
            return {404, "404 NotFound - Not Found - Brak danych"};
        return {200, body};
    }

private:
    // The handler and the lock are destroyed before the server and the thread, which works only
    // because the destructor body has already joined the thread.
    httplib::Server FServer;
    std::thread FThread;
    int FPort = 0;
    std::mutex FLock;
    THandler FHandler;
    QDate FPublishedUntil;
    QStringList FRequests;
    QString FAccept;
    QString FUserAgent;
};

} // namespace vendaro::test
