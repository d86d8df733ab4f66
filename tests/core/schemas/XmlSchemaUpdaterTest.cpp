/*
 * Drives the schema updater against a test service: a catalogue in JSON is published with its
 * signature, the updater fetches and checks it, downloads the files the store lacks and records
 * new validity periods. Entry and CatalogOf build the catalogue, the fixture publishes it and
 * holds the store, the service and the signing key. Results come through a callback once events
 * are processed, so tests wait in RunUpdate and not on a return value. Further tests call the
 * catalogue parser, the signature check and the address and path rules directly, without a running
 * update.
 */
#include "base/Clock.h"
#include "base/Format.h"
#include "core/schemas/XmlSchemaRepository.h"
#include "core/schemas/XmlSchemaUpdater.h"
#include "core/schemas/XmlSchemaValidator.h"

#include "SchemaService.h"
#include "SchemaTestData.h"
#include "support/TestSupport.h"

#include <QThreadPool>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace vendaro;
using namespace vendaro::test;

namespace {

using json = nlohmann::ordered_json;

// The service paths, the catalogue's own product field and the updater must agree on this name.
const QString kProduct = QStringLiteral("VENDARO");

// Builds one catalogue entry from a schema file. The namespace and the digest come from the file's
// content, not from its Namespace and Sha256 fields, so files that were never registered can be
// listed too.
json Entry(const TXmlSchemaFile& f, const QString& path, const QString& sha = {})
{
    json e;
    e["plik"] = f.FileName.toStdString();
    e["struktura"] = f.Structure.toStdString();
    e["kod"] = f.Code.toStdString();
    e["przestrzen_nazw"] = XmlSchemaTargetNamespace(f.Content).toStdString();
    // An unset date is written as JSON null, not as an empty string; the parser reads null as an
    // open period.
    e["obowiazuje_od"] = f.ValidFrom.isValid() ? json(f.ValidFrom.toString(Qt::ISODate).toStdString()) : json();
    e["obowiazuje_do"] = f.ValidTo.isValid() ? json(f.ValidTo.toString(Qt::ISODate).toStdString()) : json();
    e["sha256"] = (sha.isEmpty() ? XmlSchemaContentHash(f.Content) : sha).toStdString();
    e["sciezka"] = path.toStdString();
    return e;
}

// Returns the exact bytes that get signed. The signature covers this text and not the parsed
// values, so other indentation or key order would need a new signature.
QByteArray CatalogOf(const json& entries, const QString& product = kProduct)
{
    json root;
    root["format"] = 1;
    root["produkt"] = product.toStdString();
    root["schematy"] = entries;
    return QByteArray::fromStdString(root.dump(2));
}

// Fixture with a store in a temporary database, a service and a key pair. FDb is declared before
// FRepository because members are destroyed in reverse order: the repository holds a pointer to
// the connection and has to go first.
class XmlSchemaUpdaterTest : public ::testing::Test {
protected:
    void SetUp() override { FRepository = std::make_unique<TXmlSchemaRepository>(&FDb.Connection()); }

    // Publishes the catalogue with its signature by `signer`.
    void Publish(const QByteArray& catalog, const TSigningKey& signer)
    {
        // The same bytes are served and signed, so the signature matches as long as neither is
        // replaced afterwards.
        FService.Put(TXmlSchemaHttpServer::CatalogPath(kProduct), catalog);
        FService.Put(TXmlSchemaHttpServer::SignaturePath(kProduct), signer.Sign(catalog));
    }
    // Publishes the FA(3) files under "pliki/<name>" and returns their entries.
    json PublishFa3(const QDate& from)
    {
        // Entry takes its digest from the same content that is put on the service, so the files
        // match the catalogue until a test overwrites one of them.
        json entries = json::array();
        for (const TXmlSchemaFile& f : Fa3Set(from)) {
            const QString path = QStringLiteral("pliki/") + f.FileName;
            FService.Put(path, f.Content.toUtf8());
            entries.push_back(Entry(f, path));
        }
        return entries;
    }

    // Runs one update to its end and hands back the result. The updater must still report itself
    // running right after the start, so even an update that has nothing to check delivers its
    // result later, through the event loop, and stops running once it has delivered.
    TXmlSchemaUpdateResult RunUpdate(TXmlSchemaUpdater& updater)
    {
        std::optional<TXmlSchemaUpdateResult> result;
        EXPECT_TRUE(updater.StartUpdate([&](const TXmlSchemaUpdateResult& r) { result = r; }));
        EXPECT_TRUE(updater.IsRunning());
        EXPECT_TRUE(ProcessEventsUntil([&] { return result.has_value(); }));
        EXPECT_FALSE(updater.IsRunning());
        // If the wait ran out, an empty result lets the caller's checks fail normally instead of
        // reading an unset optional.
        return result.value_or(TXmlSchemaUpdateResult());
    }

    std::unique_ptr<TXmlSchemaUpdater> MakeUpdater(const QByteArray& publicKey, const QString& address = {})
    {
        // The test is isNull and not isEmpty: the default QString() is null and stands for the
        // test service, while QStringLiteral("") is not null and reaches the server as a truly
        // empty address. The case without an address depends on this.
        return std::make_unique<TXmlSchemaUpdater>(
            FRepository.get(),
            std::make_shared<TXmlSchemaHttpServer>(address.isNull() ? FService.Base() : address), publicKey,
            kProduct);
    }

    TTempDatabase FDb;
    std::unique_ptr<TXmlSchemaRepository> FRepository;
    TSchemaService FService;
    TSigningKey FKey;
};

} // namespace

TEST_F(XmlSchemaUpdaterTest, AppliesASignedCatalogue)
{
    // The program already carries KodyKrajow; the catalogue gives it a period.
    TXmlSchemaFile carried = SchemaFromFile(QStringLiteral("common/KodyKrajow_v10-0E.xsd"));
    FRepository->AddMissing({carried});
    json entries = PublishFa3(QDate(2026, 2, 1));
    // Element 3 is the entry of KodyKrajow_v10-0E.xsd. The date has to change before Publish,
    // since the signature covers the finished text.
    entries[3]["obowiazuje_od"] = "2022-01-05";
    Publish(CatalogOf(entries), FKey);

    // A fixed time makes the PeriodChanged stamp checked below predictable. The clock is released
    // right after the run, before any check.
    Clock::SetFixed(QDateTime(QDate(2026, 3, 1), QTime(12, 0)));
    // The address gets an extra slash at its end, which must not produce doubled slashes in the
    // requested paths.
    auto updater = MakeUpdater(FKey.PublicPem(), FService.Base() + u'/');
    const TXmlSchemaUpdateResult r = RunUpdate(*updater);
    Clock::Reset();
    EXPECT_TRUE(r.Errors.isEmpty()) << r.Errors.join(u'\n').toStdString();
    // Of the four entries, three are new to the store and one is already there with another
    // period: 4 checked, 3 added, 1 period changed.
    EXPECT_EQ(r.Checked, 4);
    EXPECT_EQ(r.Added, 3);
    EXPECT_EQ(r.PeriodsChanged, 1);
    EXPECT_EQ(r.Summary(),
              QStringLiteral("Aktualizacja schematów XSD: sprawdzono 4, dodano 3, zmieniono okres obowiązywania 1."));
    // A file the store holds already is not downloaded.
    EXPECT_EQ(FService.Hits(QStringLiteral("pliki/KodyKrajow_v10-0E.xsd")), 0);
    EXPECT_EQ(FService.Hits(QStringLiteral("pliki/schemat_FA(3)_v1-0E.xsd")), 1);

    TXmlSchemaFile main;
    // 1 February is the first day of the period, so the lower bound counts as inside it.
    ASSERT_TRUE(FRepository->FindMain(QStringLiteral("FA"), QDate(2026, 2, 1), main));
    EXPECT_EQ(main.Source, xssServer);
    EXPECT_EQ(main.Code, QStringLiteral("FA (3)"));
    EXPECT_EQ(main.Content, ReadSchemaText(QStringLiteral("ksef/schemat_FA(3)_v1-0E.xsd")));
    TXmlSchemaFile kody;
    ASSERT_TRUE(FRepository->FindByFileName(QStringLiteral("KodyKrajow_v10-0E.xsd"), kody));
    // A change of period does not turn a program file into a server file: Source stays xssProgram
    // and only the dates and the stamp move.
    EXPECT_EQ(kody.Source, xssProgram);
    EXPECT_EQ(kody.ValidFrom, QDate(2022, 1, 5));
    EXPECT_EQ(kody.PeriodChanged, QDateTime(QDate(2026, 3, 1), QTime(12, 0)));

    // What arrived validates documents.
    TTempDir cache;
    TXmlSchemaValidator validator(FRepository.get(), cache.Path());
    const TXmlSchemaValidationResult v = validator.Validate(Fa3Example(), QStringLiteral("FA"), QDate(2026, 2, 15));
    EXPECT_TRUE(v.IsValid()) << v.Error.toStdString();

    // A second run finds everything in place.
    const TXmlSchemaUpdateResult again = RunUpdate(*updater);
    EXPECT_EQ(again.Checked, 4);
    EXPECT_EQ(again.Added, 0);
    EXPECT_EQ(again.PeriodsChanged, 0);
    EXPECT_TRUE(again.Errors.isEmpty());
}

TEST_F(XmlSchemaUpdaterTest, RefusesACatalogueWithABadSignature)
{
    const QByteArray catalog = CatalogOf(PublishFa3(QDate(2026, 2, 1)));
    struct TCase {
        const char* Name;
        QByteArray Signature;
    };
    TSigningKey stranger;
    // The replacement keeps the JSON well formed and the length the same. Signing it with the
    // right key gives a genuine signature that belongs to other bytes than those served.
    QByteArray changed = catalog;
    changed.replace("FA (3)", "FA (9)");
    const std::vector<TCase> cases = {
        {"other key", stranger.Sign(catalog)},
        {"other bytes", FKey.Sign(changed)},
        {"not Base64", QByteArray("!!!")},
        {"empty", QByteArray()},
    };
    for (const TCase& c : cases) {
        FService.Put(TXmlSchemaHttpServer::CatalogPath(kProduct), catalog);
        FService.Put(TXmlSchemaHttpServer::SignaturePath(kProduct), c.Signature);
        // This test hands the key over in DER form where the other update tests use PEM; both must
        // be accepted.
        auto updater = MakeUpdater(FKey.PublicDer());
        const TXmlSchemaUpdateResult r = RunUpdate(*updater);
        // A foreign key, other bytes, undecodable Base64 and an empty signature all end in this
        // one message.
        EXPECT_EQ(r.Errors, QStringList{QStringLiteral(
                                "Katalog schematów z serwera ma nieprawidłowy podpis - aktualizacja pominięta.")})
            << c.Name;
        EXPECT_EQ(r.Added, 0) << c.Name;
        EXPECT_EQ(r.Checked, 0) << c.Name;
    }
    // No hit on a file path shows the order of steps: the signature is checked before anything
    // named in the catalogue is downloaded.
    EXPECT_EQ(FService.Hits(QStringLiteral("pliki/schemat_FA(3)_v1-0E.xsd")), 0);
    EXPECT_TRUE(FRepository->GetSchemas().isEmpty());
}

TEST_F(XmlSchemaUpdaterTest, RefusesAFileWhoseDigestDiffers)
{
    json entries = PublishFa3(QDate(2026, 2, 1));
    // The service serves a changed FA(3) under the catalogue's digest.
    FService.Put(QStringLiteral("pliki/schemat_FA(3)_v1-0E.xsd"),
                 ReadSchemaText(QStringLiteral("ksef/schemat_FA(3)_v1-0E.xsd")).toUtf8() + "<!-- -->");
    Publish(CatalogOf(entries), FKey);
    auto updater = MakeUpdater(FKey.PublicPem());
    const TXmlSchemaUpdateResult r = RunUpdate(*updater);
    EXPECT_EQ(r.Errors, QStringList{QStringLiteral(
                            "Skrót pobranego schematu schemat_FA(3)_v1-0E.xsd nie zgadza się z katalogiem.")});
    // A refused file still counts as checked and does not stop the others: 4 checked, 3 added, 1
    // error.
    EXPECT_EQ(r.Checked, 4);
    EXPECT_EQ(r.Added, 3);
    // The count of errors is appended to the summary only when there are some; the clean run above
    // ends without it.
    EXPECT_EQ(r.Summary(), QStringLiteral("Aktualizacja schematów XSD: sprawdzono 4, dodano 3, zmieniono okres "
                                          "obowiązywania 0. Błędy: 1."));
    TXmlSchemaFile none;
    EXPECT_FALSE(FRepository->FindByFileName(QStringLiteral("schemat_FA(3)_v1-0E.xsd"), none));
}

TEST_F(XmlSchemaUpdaterTest, ChecksNothingWithoutAnAddressOrAUsableKey)
{
    // NotChecked holds the reason or notice shown as the summary, Errors the details. A missing
    // address is a normal setting and gives no error, while a forbidden address or a bad key gives
    // the short notice plus one error.
    struct TCase {
        const char* Name;
        QString Address;
        QByteArray Key;
        QString NotChecked;
        QStringList Errors;
    };
    const QString skipped = QStringLiteral("Aktualizacja schematów XSD pominięta.");
    const std::vector<TCase> cases = {
        {"no address", QStringLiteral(""), FKey.PublicPem(),
         QStringLiteral("Aktualizacja schematów XSD pominięta - nie ustawiono adresu serwisu Halvo."), {}},
        {"plain http elsewhere", QStringLiteral("http://example.com/halvo"), FKey.PublicPem(), skipped,
         {QStringLiteral(
             "Adres serwisu Halvo \"http://example.com/halvo\" jest niedozwolony - wymagany adres https://.")}},
        {"no key", FService.Base(), QByteArray(), skipped,
         {QStringLiteral(
             "Brak klucza publicznego do sprawdzania podpisu katalogu schematów - aktualizacja pominięta.")}},
        {"unreadable key", FService.Base(), QByteArray("-----BEGIN PUBLIC KEY-----\nxx\n-----END PUBLIC KEY-----\n"),
         skipped,
         {QStringLiteral("Nie można odczytać klucza publicznego do sprawdzania podpisu katalogu schematów.")}},
    };
    for (const TCase& c : cases) {
        auto updater = MakeUpdater(c.Key, c.Address);
        const TXmlSchemaUpdateResult r = RunUpdate(*updater);
        EXPECT_EQ(r.NotChecked, c.NotChecked) << c.Name;
        EXPECT_EQ(r.Summary(), c.NotChecked) << c.Name;
        EXPECT_EQ(r.Errors, c.Errors) << c.Name;
        EXPECT_EQ(r.Checked, 0) << c.Name;
    }
    // Zero requests over all four cases: the address and the key are examined before the service
    // is contacted.
    EXPECT_EQ(FService.TotalHits(), 0);

    // An updater without any server at all says the same as one without an address.
    TXmlSchemaUpdater bare(FRepository.get(), nullptr, FKey.PublicPem(), kProduct);
    EXPECT_EQ(RunUpdate(bare).NotChecked,
              QStringLiteral("Aktualizacja schematów XSD pominięta - nie ustawiono adresu serwisu Halvo."));
}

TEST_F(XmlSchemaUpdaterTest, AnUnreachableServiceIsReported)
{
    auto updater = MakeUpdater(FKey.PublicPem());
    const TXmlSchemaUpdateResult r = RunUpdate(*updater); // nothing published: 404
    EXPECT_EQ(r.NotChecked,
              QStringLiteral("Aktualizacja schematów XSD pominięta - nie pobrano katalogu schematów."));
    ASSERT_EQ(r.Errors.size(), 1);
    // The message spells out the full address, which also pins where the catalogue of a product
    // lies on the service.
    EXPECT_EQ(r.Errors.first(),
              Format("Serwis Halvo odpowiedział kodem HTTP 404 na żądanie %s/schematy/VENDARO/katalog.json.",
                     FService.Base()));
}

TEST_F(XmlSchemaUpdaterTest, ACancelledUpdateAppliesNothing)
{
    Publish(CatalogOf(PublishFa3(QDate(2026, 2, 1))), FKey);
    // With the gate closed a request arrives and is counted but the update cannot finish, which
    // gives the test a moment in the middle of a download to cancel in.
    FService.CloseGate();
    bool called = false;
    {
        auto updater = MakeUpdater(FKey.PublicPem());
        ASSERT_TRUE(updater->StartUpdate([&](const TXmlSchemaUpdateResult&) { called = true; }));
        // A second start is turned down while the first runs, and its callback must not be called
        // either.
        EXPECT_FALSE(updater->StartUpdate([&](const TXmlSchemaUpdateResult&) { called = true; }));
        // Waiting for the first hit makes sure that work is really under way before it is
        // cancelled.
        ASSERT_TRUE(ProcessEventsUntil([&] { return FService.TotalHits() > 0; }));
        updater->Cancel();
        // Cancel takes effect at once for the caller, although the request is still held at the
        // gate.
        EXPECT_FALSE(updater->IsRunning());
        FService.OpenGate();
        // First the pool work has to end, then several rounds of events deliver whatever it queued
        // for this thread. Without both, a late callback could slip past the checks below.
        ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(30000));
        for (int i = 0; i < 20; ++i)
            QCoreApplication::processEvents();
    }
    EXPECT_FALSE(called);
    EXPECT_TRUE(FRepository->GetSchemas().isEmpty());

    // An updater that is gone applies nothing either.
    FService.CloseGate();
    {
        // The updater is destroyed at the end of this block while its update is still running.
        // There is no wait for a hit, so the request may or may not have reached the service by
        // then.
        auto updater = MakeUpdater(FKey.PublicPem());
        ASSERT_TRUE(updater->StartUpdate([&](const TXmlSchemaUpdateResult&) { called = true; }));
    }
    FService.OpenGate();
    ASSERT_TRUE(QThreadPool::globalInstance()->waitForDone(30000));
    for (int i = 0; i < 20; ++i)
        QCoreApplication::processEvents();
    EXPECT_FALSE(called);
    EXPECT_TRUE(FRepository->GetSchemas().isEmpty());
}

TEST(XmlSchemaCatalog, LeavesOutUnusableEntries)
{
    const TXmlSchemaFile f = SmallSchema(QStringLiteral("a.xsd"), QStringLiteral("A"), QStringLiteral("1"));
    // Copies a good entry and spoils a single field, so each refusal has one cause.
    auto entry = [&](const char* key, const json& value) {
        json e = Entry(f, QStringLiteral("pliki/a.xsd"));
        e[key] = value;
        return e;
    };
    // Positions in the messages count from 1. Entry 1 is good and entry 9 repeats it. Entry 6 has
    // month 13, entry 7 ends on 1 January before it starts on 1 February, entry 8 has a number
    // where text belongs, and entry 10 is no object. Entries 3 to 6 and 8 also bear the name
    // a.xsd, yet each reports its own problem, so duplicates are looked for last.
    json entries = json::array({
        Entry(f, QStringLiteral("pliki/a.xsd")),
        entry("plik", "../a.xsd"),
        entry("sciezka", "../../etc/passwd"),
        entry("sciezka", "http://inny.example/a.xsd"),
        entry("sha256", "abc"),
        entry("obowiazuje_od", "2026-13-01"),
        json::object({{"plik", "b.xsd"}, {"sha256", XmlSchemaContentHash(f.Content).toStdString()},
                      {"sciezka", "b"}, {"obowiazuje_od", "2026-02-01"}, {"obowiazuje_do", "2026-01-01"}}),
        entry("kod", 7),
        Entry(f, QStringLiteral("pliki/a.xsd")),
        json("tekst"),
    });
    QStringList errors;
    // The product is passed in lower case while the catalogue says VENDARO, so the comparison
    // ignores case.
    const TXmlSchemaCatalog catalog = ParseXmlSchemaCatalog(CatalogOf(entries), QStringLiteral("vendaro"), errors);
    ASSERT_EQ(catalog.Entries.size(), 1);
    EXPECT_EQ(catalog.Entries[0].FileName, QStringLiteral("a.xsd"));
    EXPECT_EQ(catalog.Entries[0].Structure, QStringLiteral("A"));
    EXPECT_EQ(catalog.Entries[0].Namespace, QStringLiteral("urn:test:A"));
    EXPECT_FALSE(catalog.Entries[0].ValidFrom.isValid());
    // Bad entries are left out one by one with a message each, in the order of the catalogue; they
    // do not make the parser throw.
    EXPECT_EQ(errors, (QStringList{
                          QStringLiteral("Pozycja 2 katalogu schematów jest niepoprawna: brak nazwy pliku lub nazwa "
                                         "niedozwolona."),
                          QStringLiteral("Pozycja 3 katalogu schematów jest niepoprawna: ścieżka pobierania pliku "
                                         "a.xsd jest nieprawidłowa."),
                          QStringLiteral("Pozycja 4 katalogu schematów jest niepoprawna: ścieżka pobierania pliku "
                                         "a.xsd jest nieprawidłowa."),
                          QStringLiteral("Pozycja 5 katalogu schematów jest niepoprawna: skrót SHA-256 pliku a.xsd "
                                         "jest nieprawidłowy."),
                          QStringLiteral("Pozycja 6 katalogu schematów jest niepoprawna: okres obowiązywania pliku "
                                         "a.xsd jest nieprawidłowy."),
                          QStringLiteral("Pozycja 7 katalogu schematów jest niepoprawna: okres obowiązywania pliku "
                                         "b.xsd jest nieprawidłowy."),
                          QStringLiteral("Pozycja 8 katalogu schematów jest niepoprawna: opis pliku a.xsd jest "
                                         "nieprawidłowy."),
                          QStringLiteral("Pozycja 9 katalogu schematów jest niepoprawna: plik a.xsd występuje w "
                                         "katalogu dwa razy."),
                          QStringLiteral("Pozycja 10 katalogu schematów jest niepoprawna: to nie jest obiekt."),
                      }));
}

TEST(XmlSchemaCatalog, RefusesWhatIsNoCatalogueOfTheProgram)
{
    struct TCase {
        QByteArray Json;
        QString Message;
    };
    // Problems of the catalogue as a whole: broken JSON, an unsupported format number, another
    // product and a missing list. These throw, as opposed to bad single entries, which are
    // collected in the errors list.
    const std::vector<TCase> cases = {
        {QByteArray("{"), QStringLiteral("Katalog schematów z serwera nie jest poprawnym plikiem JSON.")},
        // Nesting far deeper than any catalogue: refused before the parser, which would crash on it.
        {QByteArray("{\"format\":1,\"x\":") + QByteArray(100000, '[') + QByteArray(100000, ']') + QByteArray("}"),
         QStringLiteral("Katalog schematów z serwera nie jest poprawnym plikiem JSON.")},
        {QByteArray("{\"format\":2,\"produkt\":\"VENDARO\",\"schematy\":[]}"),
         QStringLiteral("Katalog schematów z serwera ma nieobsługiwany format.")},
        {CatalogOf(json::array(), QStringLiteral("INNY")),
         QStringLiteral("Katalog schematów z serwera jest przeznaczony dla innego programu (INNY).")},
        {QByteArray("{\"format\":1,\"produkt\":\"VENDARO\"}"),
         QStringLiteral("Katalog schematów z serwera nie zawiera listy schematów.")},
    };
    for (const TCase& c : cases) {
        QStringList errors;
        try {
            ParseXmlSchemaCatalog(c.Json, kProduct, errors);
            ADD_FAILURE() << c.Message.toStdString();
        } catch (const EXmlSchemaError& e) {
            EXPECT_EQ(e.Message(), c.Message);
        }
    }
}

TEST(XmlSchemaCatalog, SignatureNeedsAnEcdsaP256Key)
{
    TSigningKey key;
    const QByteArray data("katalog");
    QString error;
    EXPECT_TRUE(VerifyXmlSchemaCatalogSignature(data, key.Sign(data), key.PublicPem(), error));
    // The same signature with a line end after it and the key as DER: neither the newline nor the
    // key format may matter.
    EXPECT_TRUE(VerifyXmlSchemaCatalogSignature(data, key.Sign(data) + "\n", key.PublicDer(), error));
    EXPECT_FALSE(VerifyXmlSchemaCatalogSignature(data + "x", key.Sign(data), key.PublicPem(), error));
    // A signature that does not match gives false with an empty error. The error text is kept for
    // trouble with the key, so a caller can tell the two apart.
    EXPECT_TRUE(error.isEmpty());

    // The smart pointer frees the RSA key at the end of the test; the BIO below is freed by hand.
    std::unique_ptr<EVP_PKEY, decltype(&EVP_PKEY_free)> rsa(EVP_RSA_gen(2048), &EVP_PKEY_free);
    BIO* bio = BIO_new(BIO_s_mem());
    PEM_write_bio_PUBKEY(bio, rsa.get());
    char* pem = nullptr;
    const long size = BIO_get_mem_data(bio, &pem);
    // BIO_get_mem_data only points into the BIO's own buffer, so the bytes are copied here before
    // BIO_free releases it.
    const QByteArray rsaPem(pem, qsizetype(size));
    BIO_free(bio);
    // Data and signature are a good pair from the EC key, so the refusal can only come from the
    // type of the key passed in.
    EXPECT_FALSE(VerifyXmlSchemaCatalogSignature(data, key.Sign(data), rsaPem, error));
    EXPECT_EQ(error,
              QStringLiteral("Klucz publiczny do sprawdzania podpisu katalogu schematów nie jest kluczem ECDSA P-256."));
}

TEST(XmlSchemaHttpServerTest, AddressesAndPaths)
{
    struct TCase {
        const char* Address;
        bool Allowed;
    };
    // Plain http passes only for the local machine, by name, IPv4 or IPv6. User data, a query and
    // a missing scheme are refused. The empty address gives no error here, because it means that
    // no service is set up, which the updater reports as a notice.
    const std::vector<TCase> cases = {
        {"https://halvo.pl/api", true},  {"http://127.0.0.1:8080/x", true}, {"http://localhost/x", true},
        {"http://[::1]:81", true},       {"http://halvo.pl", false},        {"ftp://halvo.pl", false},
        {"https://u:p@halvo.pl", false}, {"https://halvo.pl/?a=1", false},  {"halvo.pl", false},
        {"", true},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(TXmlSchemaHttpServer(QString::fromLatin1(c.Address)).AddressError().isEmpty(), c.Allowed)
            << c.Address;
    // Spaces around the address and the slash at its end are removed, so paths can be joined with
    // one slash.
    EXPECT_EQ(TXmlSchemaHttpServer(QStringLiteral(" https://halvo.pl/api/ ")).BaseAddress(),
              QStringLiteral("https://halvo.pl/api"));

    for (const char* good : {"a.xsd", "schematy/pliki/schemat_FA(3)_v1-0E.xsd", "x/y~z"})
        EXPECT_TRUE(TXmlSchemaHttpServer::IsValidPath(QString::fromLatin1(good))) << good;
    // Paths must stay relative and plain: empty, dot and dot-dot segments, query and fragment
    // marks, percent signs, spaces and backslashes are refused. Refusing the percent sign outright
    // means that an encoded dot-dot needs no decoding to be caught.
    for (const char* bad : {"", "/a.xsd", "a//b", "../a", "a/./b", "a?b=1", "a#b", "a%2e%2e/b", "a b", "a\\b",
                            "http://x/a"})
        EXPECT_FALSE(TXmlSchemaHttpServer::IsValidPath(QString::fromLatin1(bad))) << bad;
}
