// Sending to KSeF: 1,000 invoices as one batch to the fake KSeF on 127.0.0.1,
// with the requests counted per limit group and the time per request (an upper
// bound of the client's own share: the fake's decryption and checks run in the
// same process); and the outbox's reminders and automatic-send candidates of a
// company with 100,000 invoices beside one indexed read of the same rows.
#include "BenchSupport.h"
#include "ksef/outbox/KsefOutbox.h"
#include "ksef/sending/KsefInvoiceSender.h"
#include "ksef/session/KsefAuthenticator.h"
#include "platform/db/DbQuery.h"
#include "sales/invoices/InvoiceRepository.h"
#include "support/FakeKsef.h"

#include <QElapsedTimer>
#include <regex>
#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace vendaro;

namespace {

// Times a whole batch sent through TKsefInvoiceSender to a fake server in the same process, and
// three reads of one generated database. The send benchmark signs in once, gives the access token
// to the sender of each round, and after the loop sorts the fake's request log into counters. The
// other three take their rows from Build, which writes them by raw SQLite, so the two outbox calls
// and the plain join work on the same data.
constexpr int kBatch = 1000;
constexpr int kInvoices = 100000;

// The number n goes into P_2 and keeps the documents of a run distinct; the twenty lines that
// follow are the same in each.
QByteArray InvoiceXml(int n)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Faktura><P_2>FV/" + QByteArray::number(n) + "</P_2>";
    for (int i = 0; i < 20; ++i)
        xml += "<FaWiersz><NrWierszaFa>" + QByteArray::number(i + 1) +
               "</NrWierszaFa><P_7>Usługa programistyczna</P_7><P_8B>1</P_8B><P_11>150.00</P_11></FaWiersz>";
    return xml + "</Faktura>";
}

void BM_KsefBatchOf1000ToFake(benchmark::State& state)
{
    test::TFakeKsef fake;
    fake.PageSize = 100;
    auto auth = std::make_shared<TKsefAuthenticator>(std::make_shared<TKsefApiClient>(fake.BaseUrl(), nullptr));
    // The Sleep hooks here and on the sender are replaced by empty functions, so waits that go
    // through them add nothing to the measured time.
    auth->Sleep = [](int) {};
    const QString token =
        auth->AuthenticateWithToken(TKsefContextIdentifier::FromNip(fake.Nip), fake.KsefToken).AccessToken.Value();
    int round = 0;
    std::array<int, klgCount> counts{};
    qint64 elapsedMs = 0;
    for (auto _ : state) {
        // Nothing pauses the benchmark's clock while the documents are built, so its own time
        // includes them. elapsedMs covers Send alone, and the time per request is worked out from
        // that.
        std::vector<TKsefOutgoingInvoice> invoices;
        for (int i = 0; i < kBatch; ++i)
            invoices.push_back({i + 1, InvoiceXml(round * kBatch + i), false, QString()});
        ++round;
        // Drops the requests logged by the sign-in and by earlier rounds, so the tally after the
        // loop describes one send.
        fake.ClearRequests();
        TKsefInvoiceSender sender(auth, [token] { return token; });
        sender.Sleep = [](int) {};
        QElapsedTimer timer;
        timer.start();
        const auto results = sender.Send(invoices);
        elapsedMs += timer.elapsed();
        if (results.size() != size_t(kBatch) || !results.back().Accepted())
            state.SkipWithError("batch not accepted");
        counts = sender.RequestCounts();
    }
    // HTTP requests of the last round by limit group, as the fake saw them.
    int sessions = 0, status = 0, lists = 0, upo = 0, parts = 0;
    // The order of the tests matters: a GET of /v2/sessions/X/invoices also fits the last branch
    // and would be counted as a status request if the list pattern did not come first. Requests
    // that fit no branch are not counted.
    for (const auto& r : fake.Requests()) {
        if (r.Path.rfind("/upload/", 0) == 0)
            ++parts;
        else if (r.Path.find("/upo") != std::string::npos)
            ++upo;
        else if (std::regex_match(r.Path, std::regex("/v2/sessions/[^/]+/invoices")))
            ++lists;
        else if (r.Method == "POST" && r.Path.rfind("/v2/sessions/", 0) == 0)
            ++sessions;
        else if (r.Method == "GET" && r.Path.rfind("/v2/sessions/", 0) == 0)
            ++status;
    }
    const int limited = sessions + status + lists + upo;
    state.counters["sesje"] = sessions;
    state.counters["stan_sesji"] = status;
    state.counters["strony_listy"] = lists;
    state.counters["upo"] = upo;
    state.counters["czesci"] = parts;
    // Part uploads stay out of the divisor: 600 ms in one round with 12 limited requests gives 50
    // ms. Both max calls guard against dividing by zero.
    state.counters["ms_na_zadanie"] = double(elapsedMs) / double(std::max(1, round)) / double(std::max(1, limited));
    (void)counts;
}
BENCHMARK(BM_KsefBatchOf1000ToFake)->Unit(benchmark::kMillisecond)->Iterations(1);

struct TOutboxDb : TBenchCompanyDb {};

void Build(TOutboxDb& db)
{
    db.Open(QStringLiteral("ksef.db"), BenchCompany(QStringLiteral("5261040828")));
    TInvoiceRepository(&db.Connection, db.CompanyId).CreateSchema();
    sqlite3* h = db.Connection.SQLiteHandle();
    // One transaction for all 200,000 inserts; without it SQLite would commit after each of them.
    sqlite3_exec(h, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* f = nullptr;
    sqlite3_stmt* k = nullptr;
    sqlite3_prepare_v2(h, "INSERT INTO faktura (id, id_firma, rodzaj_faktury, stan, numer, data_wystawienia, suma_netto, "
                          "suma_vat, suma_brutto, kwota_naleznosci, waluta, stan_zaplaty) VALUES (?, ?, 'VAT', 2, ?, ?, "
                          "100, 23, 123, 123, 'PLN', 0)", -1, &f, nullptr);
    sqlite3_prepare_v2(h, "INSERT INTO faktura_ksef (id_faktura, srodowisko, stan, numer_ksef, plik_xml, skrot_pliku, "
                          "tryb_offline) VALUES (?, 'PROD', ?, ?, '<Faktura/>', 'skrot', 0)", -1, &k, nullptr);
    // Dates run over 300 days, from 1 February to 27 November 2026, and then start again. For the
    // state, i = 11 gives 3, i = 10 gives 1 + 1 * 3 = 4 and i = 20 gives 1 + 0 = 1, so 5,000 rows
    // each get states 1 and 4.
    for (int i = 1; i <= kInvoices; ++i) {
        const QByteArray number = QStringLiteral("FV/%1").arg(i).toUtf8();
        const QByteArray date =
            QDate(2026, 2, 1).addDays(i % 300).toString(QStringLiteral("yyyy-MM-dd 00:00:00.000")).toUtf8();
        sqlite3_bind_int(f, 1, i);
        sqlite3_bind_int(f, 2, db.CompanyId);
        sqlite3_bind_text(f, 3, number.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(f, 4, date.constData(), -1, SQLITE_TRANSIENT);
        sqlite3_step(f);
        sqlite3_reset(f);
        // Most invoices are accepted; every tenth waits in one of the other states.
        const int state = i % 10 == 0 ? 1 + (i / 10) % 2 * 3 : 3;
        const QByteArray ksef = QStringLiteral("5261040828-20260201-%1-00").arg(i, 12, 16, QChar(u'0')).toUtf8();
        sqlite3_bind_int(k, 1, i);
        sqlite3_bind_int(k, 2, state);
        // sqlite3_reset keeps the old bindings, so the null must be bound explicitly; otherwise a
        // waiting invoice would be stored with the KSeF number of the one before it.
        if (state == 3)
            sqlite3_bind_text(k, 3, ksef.constData(), -1, SQLITE_TRANSIENT);
        else
            sqlite3_bind_null(k, 3);
        sqlite3_step(k);
        sqlite3_reset(k);
    }
    sqlite3_finalize(f);
    sqlite3_finalize(k);
    sqlite3_exec(h, "COMMIT", nullptr, nullptr, nullptr);
}

TOutboxDb& Database()
{
    return BenchFixture<TOutboxDb>(Build);
}

// The date passed in, 1 June 2026, lies 120 days into the 300-day spread, so there are invoices on
// both sides of it. The database is fetched before the loop, which keeps its building out of the
// time.
void BM_KsefReminders(benchmark::State& state)
{
    TOutboxDb& db = Database();
    TInvoiceKsefOutbox outbox(&db.Connection, db.CompanyId);
    for (auto _ : state)
        benchmark::DoNotOptimize(outbox.Reminders(QStringLiteral("PROD"), QDate(2026, 6, 1), QDate()));
}
BENCHMARK(BM_KsefReminders)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_KsefAutoSendCandidates(benchmark::State& state)
{
    TOutboxDb& db = Database();
    TInvoiceKsefOutbox outbox(&db.Connection, db.CompanyId);
    for (auto _ : state)
        benchmark::DoNotOptimize(outbox.AutoSendCandidates(QStringLiteral("PROD"), QDate(), 100));
}
BENCHMARK(BM_KsefAutoSendCandidates)->Unit(benchmark::kMillisecond)->Iterations(5);

// The rows both read: the company's sends joined with their invoices, by the indexes.
void BM_KsefIndexedReadOfSends(benchmark::State& state)
{
    TOutboxDb& db = Database();
    for (auto _ : state) {
        TDbQuery q(db.Connection, QStringLiteral("SELECT f.id, f.numer, f.data_wystawienia, k.stan FROM faktura_ksef k "
                                                 "JOIN faktura f ON f.id = k.id_faktura WHERE f.id_firma = :id_firma "
                                                 "ORDER BY f.data_wystawienia, f.id"));
        q.ParamByName(u"id_firma").SetAsInteger(db.CompanyId);
        // No column is read; counting makes the loop step through the whole result.
        int n = 0;
        for (q.Open(); !q.Eof(); q.Next())
            ++n;
        benchmark::DoNotOptimize(n);
    }
}
BENCHMARK(BM_KsefIndexedReadOfSends)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    return RunBenchMain(argc, argv);
}
