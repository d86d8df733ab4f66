// What sending one invoice to KSeF costs the client: the published limit of
// 10 requests a second gives 100 ms per request, of which the client should
// take no more than a tenth. Measured against the fake KSeF on 127.0.0.1 (the
// round trip includes the fake's own decryption and checks).
#include "ksef/client/KsefApi.h"
#include "ksef/client/KsefCrypto.h"
#include "support/FakeKsef.h"

#include <benchmark/benchmark.h>

namespace {

using namespace vendaro;

QByteArray InvoiceXml()
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Faktura xmlns=\"http://crd.gov.pl/wzor/2025/06/25/13775/\">";
    for (int i = 0; i < 200; ++i)
        xml += "<FaWiersz><NrWierszaFa>" + QByteArray::number(i + 1) +
               "</NrWierszaFa><P_7>Usługa programistyczna zgodnie z umową</P_7><P_8A>godz.</P_8A><P_8B>1</P_8B>"
               "<P_9A>150.00</P_9A><P_11>150.00</P_11><P_12>23</P_12></FaWiersz>";
    return xml + "</Faktura>";
}

void BM_KsefInvoiceBody(benchmark::State& state)
{
    const QByteArray xml = InvoiceXml();
    const QByteArray key = RandomBytes(32);
    const QByteArray iv = RandomBytes(16);
    for (auto _ : state)
        benchmark::DoNotOptimize(TKsefApiClient::SendInvoiceJson(xml, key, iv, false, {}));
    state.SetBytesProcessed(int64_t(state.iterations()) * xml.size());
}
BENCHMARK(BM_KsefInvoiceBody)->Unit(benchmark::kMillisecond);

void BM_KsefSendInvoiceToFake(benchmark::State& state)
{
    test::TFakeKsef fake;
    TKsefApiClient client(fake.BaseUrl(), nullptr);
    TKsefPublicKey key;
    const auto keys = client.GetPublicKeys();
    TKsefPublicKey::Find(keys, kkuKsefTokenEncryption, QDateTime::currentDateTimeUtc(), key);
    const TKsefChallenge challenge = client.Challenge();
    const auto init = client.AuthenticateWithToken(
        challenge.Challenge, TKsefContextIdentifier::FromNip(fake.Nip),
        RsaOaepEncrypt(key.Certificate, fake.KsefToken.toUtf8() + '|' + QByteArray::number(challenge.TimestampMs)), {});
    const QString access = client.RedeemTokens(init.AuthenticationToken.Value()).AccessToken.Value();
    TKsefPublicKey::Find(keys, kkuSymmetricKeyEncryption, QDateTime::currentDateTimeUtc(), key);
    const TKsefEncryptionData data = NewKsefEncryptionData(key.Certificate, key.PublicKeyId);
    const auto session = client.OpenOnlineSession(access, data.EncryptedSymmetricKey, data.InitializationVector, key.PublicKeyId);
    const QByteArray xml = InvoiceXml();
    int n = 0;
    for (auto _ : state) {
        // Each invoice differs, so the fake issues a number instead of a duplicate.
        QByteArray one = xml;
        one.insert(one.size() - 10, "<!--" + QByteArray::number(++n) + "-->");
        benchmark::DoNotOptimize(
            client.SendOnlineInvoice(access, session.ReferenceNumber, one, data.SymmetricKey, data.InitializationVector, false, {}));
    }
}
BENCHMARK(BM_KsefSendInvoiceToFake)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
