// The registry service over scripted clients: input checks, batches, failures of one
// registry beside answers of the other, CEIDG and VIES, and the log lines.
#include "masterdata/registries/OnlineRegistryService.h"

#include "core/Logger.h"
#include "support/HttpTestServer.h"

#include <QCoreApplication>
#include <QSettings>

#include <QFile>

#include "support/Raised.h"

#include <gtest/gtest.h>

using namespace vendaro;

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

// The default type suits errors raised by the service itself; a test that expects a client's error
// to come through names ERegistryServiceError instead.
template <typename E = EOnlineRegistryError>
QString Raised(const std::function<void()>& f)
{
    return test::Raised<E>(f);
}

// Works on bytes until the final decoding, because the offset from LogSize counts bytes, and
// Polish letters take more than one byte in UTF-8. Taking the offset before the calls keeps lines
// logged by earlier tests out of the check.
QString LogSince(qint64 start)
{
    QFile file(LogFileName());
    if (!file.open(QIODevice::ReadOnly))
        return {};
    file.seek(start);
    return QString::fromUtf8(file.readAll());
}

// QFile gives size 0 for a file that does not exist yet, so a log created later is read from its
// beginning.
qint64 LogSize() { return QFile(LogFileName()).size(); }

// Answers each NIP with one entity until Error is set, after which each query throws that text.
class TFakeRegon : public IRegonClient {
public:
    QList<QStringList> Batches;
    QString Error;
    // Goes through the batch method, so Batches records single searches too and an empty Batches
    // proves that nothing was asked.
    QList<TRegonEntity> SearchByNip(const QString& nip) override { return SearchByNips({nip}); }
    QList<TRegonEntity> SearchByNips(const QStringList& nips) override
    {
        // Recorded before the throw, so a failed query counts as sent.
        Batches << nips;
        if (!Error.isEmpty())
            throw ERegistryServiceError(Error);
        QList<TRegonEntity> entities;
        for (const QString& nip : nips) {
            TRegonEntity e;
            e.Nip = nip;
            e.Name = S("Firma ") + nip;
            e.Regon = S("123456785");
            entities << e;
        }
        return entities;
    }
};

class TFakeVat : public IVatWhiteListClient {
public:
    QList<QStringList> Batches;
    QList<QDate> Days;
    // Zero-based index of the batch that fails; -1 matches none, because the index compared with
    // it is at least 0.
    int FailBatch = -1;
    QString Error;
    TVatWhiteListEntry SearchByNip(const QString& nip, const QDate& date) override
    {
        Days << date;
        if (!Error.isEmpty())
            throw ERegistryServiceError(Error);
        TVatWhiteListEntry e;
        e.Nip = nip;
        e.Found = true;
        e.Status = vlsActive;
        return e;
    }
    QList<TVatWhiteListEntry> SearchByNips(const QStringList& nips, const QDate& date) override
    {
        Batches << nips;
        // The current batch is already appended, so size() - 1 is its own index: with FailBatch =
        // 1 the second call throws.
        if (Batches.size() - 1 == FailBatch)
            throw ERegistryServiceError(S("Usługa nie odpowiada."));
        QList<TVatWhiteListEntry> entries;
        // Each NIP passes through the single search, so Days gains one date per NIP and Error
        // would fail a batch as well.
        for (const QString& nip : nips)
            entries << SearchByNip(nip, date);
        return entries;
    }
};

class TFakeVies : public IViesClient {
public:
    QStringList Calls;
    TViesResult CheckVat(const QString& country, const QString& number, const QString& requesterCountry,
                         const QString& requester) override
    {
        // The separators keep empty arguments visible: a call without a requester ends in two
        // bars.
        Calls << country + u'|' + number + u'|' + requesterCountry + u'|' + requester;
        // Country and number stay empty here, so a full number seen by a test must have been
        // filled in by the service.
        TViesResult r;
        r.Valid = true;
        r.RequestIdentifier = S("WAPI1");
        return r;
    }
};

class TFakeCeidg : public ICeidgClient {
public:
    bool Found = false;
    TCeidgEntry SearchByNip(const QString&) override
    {
        // Nip is left empty on purpose of the check below that the service puts the requested
        // number into the entry.
        TCeidgEntry e;
        e.Found = Found;
        e.Name = S("Sklep");
        e.Status = S("AKTYWNY");
        e.StartDate = QDate(2015, 4, 1);
        return e;
    }
    QList<TCeidgEntry> SearchPartners(const QString&) override { return {TCeidgEntry{}, TCeidgEntry{}}; }
};

// Holds the fakes beside the service that shares them, so a test can script an answer or read the
// recorded calls at any time. The fixed clock makes the default query date predictable.
struct TFixture {
    std::shared_ptr<TFakeRegon> Regon = std::make_shared<TFakeRegon>();
    std::shared_ptr<TFakeVat> Vat = std::make_shared<TFakeVat>();
    std::shared_ptr<TFakeVies> Vies = std::make_shared<TFakeVies>();
    // Must stay below the three fakes: members are initialised in the order of declaration, and
    // the service takes their pointers.
    TOnlineRegistryService Service{Regon, Vat, Vies};
    TFixture() { Service.Clock = [] { return QDateTime(QDate(2026, 12, 17), QTime(15, 0)); }; }
};

TEST(OnlineRegistryService, SingleLookups)
{
    TFixture f;
    EXPECT_EQ(Raised([&] { f.Service.LookupNip(S("1234563218"), {}, {}); }), S("Nie wybrano rejestru do sprawdzenia."));
    // Nine digits fail the input check. The message quotes the number without the surrounding
    // spaces, and the empty Batches below shows that REGON was not asked.
    EXPECT_EQ(Raised([&] { f.Service.LookupNip(S(" 123456321 "), {nrRegon}, {}); }),
              S("Nieprawidłowy NIP \"123456321\" - sprawdź numer przed zapytaniem do rejestru."));
    EXPECT_TRUE(f.Regon->Batches.isEmpty());

    const qint64 start = LogSize();
    // With one registry failing and the other answering, the lookup returns normally: the failure
    // goes into RegonError and the log line is a warning that carries both results.
    f.Regon->Error = S("Brak połączenia.");
    const TNipLookup lookup = f.Service.LookupNip(S("PL 123-456-32-18"), {nrRegon, nrVat}, {});
    EXPECT_EQ(lookup.RegonError, S("Brak połączenia."));
    EXPECT_TRUE(lookup.VatChecked);
    EXPECT_EQ(f.Vat->Days, QList<QDate>{QDate(2026, 12, 17)});  // no date: the clock's day
    EXPECT_TRUE(LogSince(start).contains(S("[OSTRZEŻENIE] Dane z rejestrów dla NIP 123-456-32-18: REGON: Brak połączenia. "
                                           "Wykaz VAT: czynny podatnik VAT.")));

    // Now both registries fail, so there is nothing to return: the service throws both texts
    // joined and logs at error level.
    f.Vat->Error = S("Wykaz nie odpowiada.");
    EXPECT_EQ(Raised<ERegistryServiceError>([&] { f.Service.LookupNip(S("1234563218"), {nrRegon, nrVat}, {}); }),
              S("REGON: Brak połączenia. Wykaz VAT: Wykaz nie odpowiada."));
    EXPECT_TRUE(LogSince(start).contains(S("[BŁĄD] Dane z rejestrów dla NIP 123-456-32-18")));

    // A missing VAT client is treated like a failed registry: its text lands in VatError while the
    // REGON result is still delivered.
    TOnlineRegistryService noVat(f.Regon, nullptr, nullptr);
    f.Regon->Error.clear();
    const TNipLookup regonOnly = noVat.LookupNip(S("1234563218"), {nrRegon, nrVat}, QDate(2024, 1, 1));
    EXPECT_EQ(regonOnly.VatError, S("Usługa Wykazu podatników VAT nie jest dostępna w tym programie."));
    EXPECT_TRUE(regonOnly.RegonChecked);
}

TEST(OnlineRegistryService, BatchesOfTwentyAndThirty)
{
    TFixture f;
    // 45 distinct valid NIPs: numbers 1000000000 + k whose check digit holds.
    QStringList nips;
    // At most one number in each ten with the same first nine digits has the right check digit, so
    // the loop runs through several hundred numbers to collect 45.
    for (qint64 n = 1000000000; nips.size() < 45; ++n) {
        const QString text = QString::number(n);
        if (IsValidRegistryNip(text))
            nips << text;
    }
    nips << S("PL") + nips[0];  // the same NIP again, with a prefix
    nips << S("123");           // invalid: never sent
    f.Vat->FailBatch = 1;
    // Of the 47 inputs, the prefixed repeat merges with the first NIP and the invalid one keeps a
    // row of its own, which leaves 46 results.
    const QList<TNipLookup> lookups = f.Service.LookupNips(nips, {nrRegon, nrVat}, QDate());
    ASSERT_EQ(lookups.size(), 46);
    // The 45 valid numbers go to REGON as 20 + 20 + 5 and to the VAT list as 30 + 15.
    ASSERT_EQ(f.Regon->Batches.size(), 3);
    EXPECT_EQ(f.Regon->Batches[0].size(), 20);
    EXPECT_EQ(f.Regon->Batches[2].size(), 5);
    ASSERT_EQ(f.Vat->Batches.size(), 2);
    EXPECT_EQ(f.Vat->Batches[1].size(), 15);
    EXPECT_TRUE(lookups[0].VatChecked);
    EXPECT_EQ(lookups[0].RegonEntities.size(), 1);
    // The failed second VAT batch covers indexes 30 to 44. Both its ends carry the error, while
    // index 29, the last of the first batch, keeps its answer.
    EXPECT_EQ(lookups[44].VatError, S("Usługa nie odpowiada."));
    EXPECT_EQ(lookups[30].VatError, S("Usługa nie odpowiada."));
    EXPECT_TRUE(lookups[29].VatChecked);
    EXPECT_EQ(lookups[45].RegonError, S("Nieprawidłowy NIP - bez zapytania do rejestru."));
    EXPECT_EQ(lookups[45].VatError, S("Nieprawidłowy NIP - bez zapytania do rejestru."));
}

TEST(OnlineRegistryService, CeidgAndVies)
{
    TFixture f;
    auto ceidg = std::make_shared<TFakeCeidg>();
    QString tokenSeen;
    // The factory hands out the same fake each time, so Found can be switched between lookups, and
    // it notes the token it was given.
    f.Service.CeidgClientFactory = [&](const QString& token) {
        tokenSeen = token;
        return ceidg;
    };
    const qint64 start = LogSize();
    // A factory alone is not enough: without a token the service refuses, and no lookup line
    // reaches the log.
    EXPECT_FALSE(f.Service.CanUseCeidg());
    EXPECT_EQ(Raised([&] { f.Service.LookupCeidg(S("1234563218")); }),
              S("Brak tokenu usługi CEIDG - w „Parametrach programu” nie wpisano tokenu Hurtowni Danych CEIDG (bezpłatny, "
                "na wniosek w https://dane.biznes.gov.pl)."));
    EXPECT_FALSE(LogSince(start).contains(S("CEIDG dla NIP")));

    f.Service.CeidgTokenFallback = [] { return S("  token  "); };
    EXPECT_TRUE(f.Service.CanUseCeidg());
    const TCeidgEntry none = f.Service.LookupCeidg(S("1234563218"));
    // The token reaches the factory without its surrounding spaces.
    EXPECT_EQ(tokenSeen, S("token"));
    EXPECT_FALSE(none.Found);
    EXPECT_EQ(none.Nip, S("1234563218"));
    ceidg->Found = true;
    f.Service.LookupCeidg(S("1234563218"));
    EXPECT_EQ(f.Service.LookupCeidgPartners(S("1234563218")).size(), 2);
    const QString log = LogSince(start);
    EXPECT_TRUE(log.contains(S("CEIDG dla NIP 123-456-32-18: brak wpisu.")));
    EXPECT_TRUE(log.contains(S("CEIDG dla NIP 123-456-32-18: Sklep, działalność aktywna, rozpoczęcie 2015-04-01.")));
    EXPECT_TRUE(log.contains(S("CEIDG - wspólnicy spółki cywilnej NIP 123-456-32-18: 2.")));

    // These three calls fail on input: a country outside VIES, a Polish number that is not a valid
    // NIP, and a number with nothing left after cleaning.
    EXPECT_EQ(Raised([&] { f.Service.CheckVies(S("GB"), S("1"), {}, {}); }),
              S("Kod kraju \"GB\" nie należy do systemu VIES (kraje UE; Grecja = EL, Irlandia Północna = XI)."));
    EXPECT_EQ(Raised([&] { f.Service.CheckVies(S("PL"), S("123"), {}, {}); }),
              S("Nieprawidłowy NIP \"123\" - sprawdź numer przed zapytaniem do VIES."));
    EXPECT_EQ(Raised([&] { f.Service.CheckVies(S("DE"), S(" - "), {}, {}); }), S("Podaj numer VAT do sprawdzenia w VIES."));
    // The country "gr" becomes EL, and the number loses its prefix, space and dots. Because "123"
    // is no valid NIP, the requester's country is dropped together with the number.
    const TViesResult greek = f.Service.CheckVies(S("gr"), S("EL 123.456.789"), S("PL"), S("123"));
    EXPECT_EQ(f.Vies->Calls.last(), S("EL|123456789||"));  // the invalid requester is dropped
    EXPECT_EQ(greek.FullNumber(), S("EL123456789"));
    f.Service.CheckVies(S("DE"), S("DE 999"), S("pl"), S("PL 123-456-32-18"));
    EXPECT_EQ(f.Vies->Calls.last(), S("DE|999|PL|1234563218"));
    EXPECT_TRUE(LogSince(start).contains(S("VIES DE999: numer ważny (numer konsultacji WAPI1).")));
}

TEST(OnlineRegistryService, StartDateNeedsTheReportFace)
{
    TFixture f;
    EXPECT_FALSE(f.Service.RegonStartDate(TRegonEntity{}).isValid());  // the fake has no report face
    TOnlineRegistryService byFactory(nullptr, nullptr, nullptr);
    // A starting value that differs from an empty key shows whether the factory was called at all.
    QString keySeen = S("(nic)");
    byFactory.RegonUserKeySource = [] { return S(" klucz "); };
    byFactory.RegonClientFactory = [&](const QString& key) {
        keySeen = key;
        return std::make_shared<TFakeRegon>();
    };
    EXPECT_FALSE(byFactory.RegonStartDate(TRegonEntity{}).isValid());
    EXPECT_EQ(keySeen, S("klucz"));
}

}  // namespace

namespace {

TEST(OnlineRegistryService, TheDefaultServiceAsksTheConfiguredAddresses)
{
    // Any path other than the two expected ones gets 500, so a wrongly built address cannot pass
    // as an answer.
    test::THttpTestServer server([](const httplib::Request& request, httplib::Response& response) {
        if (request.path.rfind("/wl/api/search/nip/", 0) == 0)
            response.set_content(R"({"result":{"subject":{"name":"FIRMA","statusVat":"Czynny"},"requestId":"r-1"}})",
                                 "application/json");
        else if (request.path == "/ceidg/api/ceidg/v3/firma")
            response.status = 404;
        else
            response.status = 500;
    });
    QSettings settings(QSettings::IniFormat, QSettings::UserScope, QCoreApplication::organizationName(),
                       QCoreApplication::applicationName());
    // One address ends with a slash and the other does not; both must lead to the paths the server
    // knows.
    settings.setValue(kVatListAddressSetting, server.Url(S("/wl")));
    settings.setValue(kCeidgAddressSetting, server.Url(S("/ceidg/")));
    // Writes the values to the file, so that a separate QSettings object can read them.
    settings.sync();
    const auto service = TOnlineRegistryService::CreateDefault();
    service->CeidgTokenFallback = [] { return S("token"); };
    const TNipLookup lookup = service->LookupNip(S("1234563218"), {nrVat}, QDate(2026, 12, 17));
    EXPECT_EQ(lookup.Vat.RequestId, S("r-1"));
    EXPECT_FALSE(service->LookupCeidg(S("1234563218")).Found);
    EXPECT_EQ(server.Requests().size(), 2);
    // Removed so that later tests do not inherit the addresses of a server that is gone.
    settings.remove(kVatListAddressSetting);
    settings.remove(kCeidgAddressSetting);
}

}  // namespace
