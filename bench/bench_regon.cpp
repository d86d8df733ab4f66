// Reading a REGON answer of 0.5 MB and of 5 MB, the way the client reads it:
// the SOAP envelope, the result element, and the entities of the data. Three
// shapes: many entities (a batch answer), a name of ampersands, and an answer
// of tags that never close. The time per byte stays the same from the small
// answer to the large one: the reading is linear.
#include "BenchSupport.h"
#include "masterdata/registries/RegonClient.h"

#include <benchmark/benchmark.h>

using namespace vendaro;

namespace {

enum TShape { shEntities, shAmpersands, shUnclosed };

QString Escaped(const QString& xml) { return XmlEscapeText(xml); }

// The inner data of about `bytes` bytes in the shape asked.
QString Data(TShape shape, qsizetype bytes)
{
    QString data = QStringLiteral("<root>");
    switch (shape) {
    case shEntities: {
        const QString block = QStringLiteral(
            "<dane><Regon>123456785</Regon><Nip>1234563218</Nip><StatusNip/><Nazwa>FIRMA &quot;PRZYKŁAD&quot; "
            "SPÓŁKA Z OGRANICZONĄ ODPOWIEDZIALNOŚCIĄ</Nazwa><Wojewodztwo>MAZOWIECKIE</Wojewodztwo><Powiat>Warszawa"
            "</Powiat><Gmina>Śródmieście</Gmina><Miejscowosc>Warszawa</Miejscowosc><KodPocztowy>00-950</KodPocztowy>"
            "<Ulica>ul. Test-Krucza</Ulica><NrNieruchomosci>12</NrNieruchomosci><NrLokalu>3</NrLokalu><Typ>P</Typ>"
            "<SilosID>6</SilosID><DataZakonczeniaDzialalnosci/><MiejscowoscPoczty>Warszawa</MiejscowoscPoczty></dane>");
        while (data.size() < bytes)
            data += block;
        break;
    }
    case shAmpersands:
        data += QStringLiteral("<dane><Regon>123456785</Regon><Nazwa>") + QString(bytes, u'&')
            + QStringLiteral("</Nazwa></dane>");
        break;
    case shUnclosed:
        while (data.size() < bytes)
            data += QStringLiteral("<dane><Nazwa>");
        break;
    }
    return data + QStringLiteral("</root>");
}

QString Envelope(TShape shape, qsizetype bytes)
{
    return QStringLiteral("<s:Envelope xmlns:s=\"http://www.w3.org/2003/05/soap-envelope\"><s:Body>"
                          "<DaneSzukajPodmiotyResponse><DaneSzukajPodmiotyResult>")
        + Escaped(Data(shape, bytes))
        + QStringLiteral("</DaneSzukajPodmiotyResult></DaneSzukajPodmiotyResponse></s:Body></s:Envelope>");
}

// An answer of about `bytes` bytes of UTF-8 as a whole: the envelope escapes the data.
QString Answer(TShape shape, qsizetype bytes)
{
    const QString first = Envelope(shape, bytes);
    const qsizetype size = first.toUtf8().size();
    return size <= bytes ? first : Envelope(shape, qsizetype(double(bytes) * double(bytes) / double(size)));
}

void BM_RegonAnswer(benchmark::State& state)
{
    const auto shape = TShape(state.range(0));
    const qsizetype bytes = qsizetype(state.range(1)) * 1024;
    const QString answer = Answer(shape, bytes);
    for (auto _ : state) {
        int entities = 0;
        try {
            const QString result =
                TRegonClient::ElementText(TRegonClient::ExtractEnvelope(answer), QStringLiteral("DaneSzukajPodmiotyResult"));
            entities = int(TRegonClient::ParseSearchResult(result).size());
        } catch (const ERegistryServiceError&) {
            entities = -1; // a hostile answer is refused; what counts is how soon
        }
        benchmark::DoNotOptimize(entities);
    }
    state.SetBytesProcessed(state.iterations() * answer.size() * 2);
    state.counters["answer_kb"] = double(answer.toUtf8().size()) / 1024.0;
}

} // namespace

BENCHMARK(BM_RegonAnswer)
    ->ArgsProduct({{shEntities, shAmpersands, shUnclosed}, {512, 5 * 1024}})
    ->ArgNames({"shape", "kb"})
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv)
{
    TBenchMain options;
    options.SQLiteHooks = false;
    return RunBenchMain(argc, argv, options);
}
