// The JPK gateway: authorisation data, the package, the metadata documents and
// the whole upload against the fake gateway on 127.0.0.1.
#include "gateways/JpkGatewayClient.h"
#include "ksef/client/KsefCrypto.h"
#include "support/FakeGateways.h"
#include "support/Raised.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

namespace vendaro {
namespace {

using test::Raised;

const QString SigSchema = QStringLiteral(VENDARO_SCHEMAS_DIR "/edek/SIG-2008_v2-0.xsd");
const QDateTime SigningTime(QDate(2026, 12, 18), QTime(9, 30, 0), Qt::UTC);

// Passes Validate as it stands, so each test can spoil exactly one field and know which rule
// answered.
TJpkAuthData GoodAuthData()
{
    TJpkAuthData a;
    a.Nip = QStringLiteral("5260250274");
    a.FirstName = QStringLiteral("Jan");
    a.LastName = QStringLiteral("Kowalski");
    a.BirthDate = QDate(1970, 5, 17);
    a.Amount = Money::Parse(u"123456.78");
    return a;
}

// The content is the same on each run but varied, so that it does not compress to almost nothing
// and the zip is large enough to split. Each value is the row number times 7919, modulo 100003:
// row 1 gives 7919, and row 13 gives 102947 - 100003 = 2944.
QByteArray SampleFile(int lines = 4000)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><JPK>";
    for (int i = 0; i < lines; ++i)
        xml += "<Wiersz nr=\"" + QByteArray::number(i) + "\">" + QByteArray::number(qulonglong(i) * 7919u % 100003u) + "</Wiersz>";
    return xml + "</JPK>";
}

// Counts the requests and passes them to the real transport.
class TCountingTransport : public IJpkTransport {
public:
    TKsefHttpResponse Execute(const TKsefHttpRequest& request) override
    {
        // Counted before the call, so a request that fails or throws is counted too.
        ++Count;
        return Inner->Execute(request);
    }
    IJpkTransportPtr Inner = DefaultJpkTransport();
    int Count = 0;
};

TEST(JpkGatewayTest, EnvironmentsAndFileNames)
{
    EXPECT_EQ(JpkEnvironmentCode(jgeProduction), QStringLiteral("PROD"));
    EXPECT_EQ(JpkEnvironmentCode(jgeTest), QStringLiteral("TEST"));
    // Letter case and outer spaces are ignored, but an unknown code raises an error instead of
    // falling back to an environment.
    EXPECT_EQ(JpkEnvironmentFromCode(QStringLiteral("prod")), jgeProduction);
    EXPECT_EQ(JpkEnvironmentFromCode(QStringLiteral(" Test ")), jgeTest);
    EXPECT_EQ(Raised<EArgumentError>([] { JpkEnvironmentFromCode(QStringLiteral("DEMO")); }),
              QStringLiteral("Nieznane środowisko bramki JPK: DEMO."));
    EXPECT_EQ(JpkEnvironmentCaption(jgeProduction), QStringLiteral("Produkcyjne (https://e-dokumenty.mf.gov.pl/api/Storage)"));
    EXPECT_TRUE(JpkEnvironmentCaption(jgeTest).startsWith(QStringLiteral("Testowe (https://test-e-dokumenty")));
    // The length limits are 5 and 55 characters: "a.xml" just fits, "abcd" is one short, and 56
    // letters are one too many. An extension is not required, while a slash, a space or a Polish
    // letter is refused.
    for (const auto& [name, valid] : std::vector<std::pair<QString, bool>>{
             {"JPK_V7M.xml", true}, {"a.xml", true}, {"abcd", false}, {QString(55, u'a'), true},
             {QString(56, u'a'), false}, {"ab/../x.xml", false}, {"zła nazwa.xml", false}})
        EXPECT_EQ(IsValidJpkFileName(name), valid) << name.toStdString();
}

TEST(JpkGatewayTest, AuthorisationDataValidation)
{
    // Change spoils a fresh valid set; Problem is the expected message, empty when the data must
    // still pass.
    struct TCase {
        const char* Name;
        std::function<void(TJpkAuthData&)> Change;
        QString Problem;
    };
    // Lengths count characters, not bytes: 30 times Ż passes although it takes 60 bytes in UTF-8.
    // The NIP must be bare digits with a correct last digit. For 526025027 the weights 6, 5, 7, 2,
    // 3, 4, 5, 6, 7 give 169, and 169 modulo 11 is 4, so 5260250274 is valid and 5260250275 is
    // not. The NIP is checked before the surname, so its message comes first.
    const std::vector<TCase> cases = {
        {"valid", [](TJpkAuthData&) {}, QString()},
        {"first name of 30", [](TJpkAuthData& a) { a.FirstName = QString(30, u'Ż'); }, QString()},
        {"first name of 31", [](TJpkAuthData& a) { a.FirstName = QString(31, u'Ż'); },
         "Dane autoryzujące: podaj pierwsze imię (najwyżej 30 znaków)."},
        {"no first name", [](TJpkAuthData& a) { a.FirstName = QStringLiteral("  "); },
         "Dane autoryzujące: podaj pierwsze imię (najwyżej 30 znaków)."},
        {"surname of 81", [](TJpkAuthData& a) { a.LastName = QString(81, u'k'); }, QString()},
        {"surname of 82", [](TJpkAuthData& a) { a.LastName = QString(82, u'k'); },
         "Dane autoryzujące: podaj nazwisko (najwyżej 81 znaków)."},
        {"born 1899-12-31", [](TJpkAuthData& a) { a.BirthDate = QDate(1899, 12, 31); },
         "Dane autoryzujące: podaj datę urodzenia."},
        {"born 1900-01-01", [](TJpkAuthData& a) { a.BirthDate = QDate(1900, 1, 1); }, QString()},
        {"no birth date", [](TJpkAuthData& a) { a.BirthDate = QDate(); }, "Dane autoryzujące: podaj datę urodzenia."},
        {"amount -0,01", [](TJpkAuthData& a) { a.Amount = Money::Parse(u"-0.01"); },
         "Dane autoryzujące: kwota przychodu nie może być ujemna."},
        {"amount 0", [](TJpkAuthData& a) { a.Amount = Money(); }, QString()},
        {"bad NIP checksum", [](TJpkAuthData& a) { a.Nip = QStringLiteral("5260250275"); }, "Dane autoryzujące: nieprawidłowy NIP."},
        {"NIP with dashes", [](TJpkAuthData& a) { a.Nip = QStringLiteral("526-025-02-74"); }, "Dane autoryzujące: nieprawidłowy NIP."},
        {"first problem wins", [](TJpkAuthData& a) { a.Nip.clear(); a.LastName.clear(); }, "Dane autoryzujące: nieprawidłowy NIP."},
    };
    for (const TCase& c : cases) {
        TJpkAuthData a = GoodAuthData();
        c.Change(a);
        // Validate returns the problem as text and does not throw; the functions that build
        // documents turn it into an exception.
        EXPECT_EQ(a.Validate(), c.Problem) << c.Name;
    }
}

TEST(JpkGatewayTest, PackageWithAFixedKeyInThreeParts)
{
    test::TFakeJpkGateway fake(SigSchema);
    const QByteArray file = SampleFile();
    // A 32-byte key means AES-256, and the IV is one 16-byte block. Fixing both lets the test
    // decrypt the parts itself.
    const QByteArray key(32, '\x11'), iv(16, '\x22');
    // The part limit of 1 GiB is far above the size of the zip, so everything lands in one part
    // and its plain content is the complete zip.
    TJpkPackage whole = PrepareJpkPackage(file, "JPK_V7M.xml", "JPK_V7M (2)", "1-0E", fake.CertificateDer(), key, iv,
                                          1 << 30);
    ASSERT_EQ(whole.Parts.size(), 1);
    const QByteArray zip = AesCbcCrypt(TCryptDirection::cdDecrypt, key, iv, whole.Parts[0].Data);
    // A zip archive begins with the letters PK, so this shows that the file was compressed before
    // it was encrypted.
    ASSERT_TRUE(zip.startsWith("PK"));

    // Rounded up so that exactly three parts come out. A zip of 10 bytes would give 4 and parts of
    // 4, 4 and 2; rounding down would give 3 and a fourth part of 1 byte.
    const qint64 third = (zip.size() + 2) / 3;
    // The same input is packed a second time and later compared with the first zip, so packing has
    // to give identical bytes for identical content.
    TJpkPackage p = PrepareJpkPackage(file, "JPK_V7M.xml", "JPK_V7M (2)", "1-0E", fake.CertificateDer(), key, iv, third);
    ASSERT_EQ(p.Parts.size(), 3);
    QByteArray joined;
    for (int i = 0; i < 3; ++i) {
        const TJpkPackagePart& part = p.Parts[i];
        EXPECT_EQ(part.OrdinalNumber, i + 1);
        // Part numbers start at 1 and appear in the file name with three digits; the pattern used
        // here holds only below ten parts.
        EXPECT_EQ(part.FileName, QStringLiteral("JPK_V7M.xml.zip.00%1.aes").arg(i + 1));
        // The MD5 covers the encrypted bytes that are uploaded, while the SHA-256 of the package
        // covers the original file.
        EXPECT_EQ(part.Md5, EncodeBase64(QCryptographicHash::hash(part.Data, QCryptographicHash::Md5)));
        EXPECT_EQ(part.Data.size() % 16, 0);
        // The zip is split first and each part is then encrypted on its own, starting again from
        // the same IV. Cutting one encrypted stream instead would garble the first block of each
        // later part here.
        const QByteArray plain = AesCbcCrypt(TCryptDirection::cdDecrypt, key, iv, part.Data);
        // The size limit applies before encryption; padding to a multiple of 16 can make the
        // uploaded data slightly longer.
        EXPECT_LE(plain.size(), third);
        joined += plain;
    }
    EXPECT_EQ(joined, zip);
    // The length and hash describe the JPK file itself, neither the zip nor the encrypted data.
    EXPECT_EQ(p.ContentLength, file.size());
    EXPECT_EQ(p.Sha256, EncodeBase64(Sha256Bytes(file)));
    // The AES key is encrypted with the RSA key from the certificate, and 256 bytes is the output
    // size of a 2048-bit key.
    EXPECT_EQ(DecodeBase64(p.EncryptedKey).size(), 256);
    EXPECT_EQ(p.SystemCode, QStringLiteral("JPK_V7M (2)"));

    // Without a key and IV each package gets fresh ones.
    const TJpkPackage a = PrepareJpkPackage(file, "JPK_V7M.xml", "JPK_V7M (2)", "1-0E", fake.CertificateDer());
    const TJpkPackage b = PrepareJpkPackage(file, "JPK_V7M.xml", "JPK_V7M (2)", "1-0E", fake.CertificateDer());
    EXPECT_EQ(a.Key.size(), 32);
    EXPECT_EQ(a.Iv.size(), 16);
    EXPECT_NE(a.Key, b.Key);

    // Clear wipes the key together with the parts, so a cleared package can no longer be turned
    // into metadata and has to be prepared again.
    p.Clear();
    EXPECT_TRUE(p.IsEmpty());
    EXPECT_TRUE(p.Key.isEmpty());
    EXPECT_EQ(Raised<EJpkGatewayError>([&] { JpkInitUploadXml(p); }), QStringLiteral("Brak przygotowanego pliku JPK."));
}

TEST(JpkGatewayTest, PackageRefusals)
{
    test::TFakeJpkGateway fake(SigSchema);
    const QByteArray cert = fake.CertificateDer();
    // Each call has a single wrong argument, so the message shows which check answered.
    EXPECT_EQ(Raised<EJpkGatewayError>([&] { PrepareJpkPackage({}, "JPK.xml", "S", "1", cert); }),
              QStringLiteral("Dokument JPK jest pusty."));
    EXPECT_EQ(Raised<EJpkGatewayError>([&] { PrepareJpkPackage("<a/>", "a/b.xml", "S", "1", cert); }),
              QStringLiteral("Nazwa pliku JPK \"a/b.xml\" jest niedozwolona (5-55 znaków: litery, cyfry, _ . -)."));
    // The empty key and IV only hold their places, so that the part size after them can be given.
    EXPECT_EQ(Raised<EJpkGatewayError>([&] { PrepareJpkPackage("<a/>", "JPK.xml", "S", "1", cert, {}, {}, 0); }),
              QStringLiteral("Rozmiar części pliku musi być dodatni."));
    EXPECT_EQ(Raised<EJpkGatewayError>([&] { PrepareJpkPackage("<a/>", "JPK.xml", "S", "1", "not a certificate"); }),
              QStringLiteral("Certyfikat bramki JPK jest nieczytelny."));
}

TEST(JpkGatewayTest, GatewayCertificateComesFromItsFile)
{
    QTemporaryDir dir;
    // The folder is still empty. The message has to name both the expected file and the folder, so
    // that the user knows what to put where.
    const QString message = Raised<EJpkGatewayError>([&] { JpkGatewayCertificate(jgeProduction, dir.path()); });
    EXPECT_TRUE(message.contains(QStringLiteral("JPK_PROD.cer"))) << message.toStdString();
    // The path is shown with the separators of the platform, so the comparison must convert it as
    // well.
    EXPECT_TRUE(message.contains(QDir::toNativeSeparators(dir.path()))) << message.toStdString();
    EXPECT_TRUE(JpkGatewayCertificateFolder().endsWith(QStringLiteral("Certyfikaty")));

    test::TFakeJpkGateway fake(SigSchema);
    QFile pem(dir.filePath(QStringLiteral("JPK_TEST.cer")));
    ASSERT_TRUE(pem.open(QIODevice::WriteOnly));
    // The file holds the certificate as PEM text, yet the result must equal the binary DER form,
    // so callers receive one format whatever the file contains.
    pem.write("-----BEGIN CERTIFICATE-----\n" + fake.CertificateDer().toBase64() + "\n-----END CERTIFICATE-----\n");
    pem.close();
    EXPECT_EQ(JpkGatewayCertificate(jgeTest, dir.path()), fake.CertificateDer());
    // The file now exists but is unreadable as a certificate, which must give a different message
    // from the missing file above.
    QFile junk(dir.filePath(QStringLiteral("JPK_PROD.cer")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    junk.write("junk");
    junk.close();
    EXPECT_TRUE(Raised<EJpkGatewayError>([&] { JpkGatewayCertificate(jgeProduction, dir.path()); })
                    .contains(QStringLiteral("nie zawiera certyfikatu")));
}

// schemas/ has no InitUpload schema of the ministry; this one is the test's
// own, written from the published protocol, and checks only the structure.
TEST(JpkGatewayTest, InitUploadDocumentsHaveTheProtocolsStructure)
{
    test::TFakeJpkGateway fake(SigSchema);
    // The small part limit of 300 bytes is meant to give the part list of the metadata something
    // to repeat.
    TJpkPackage p = PrepareJpkPackage(SampleFile(100), "JPK_V7M.xml", "JPK_V7M (2)", "1-0E", fake.CertificateDer(),
                                      QByteArray(32, 'k'), QByteArray(16, 'v'), 300);
    // PrepareJpkPackage has no argument for the form code, so it is set afterwards and before any
    // metadata is built. It becomes the text of FormCode, while the version and system code become
    // attributes.
    p.FormCode = QStringLiteral("JPK_VAT");
    const QByteArray schemaPath = QByteArray(VENDARO_TEST_DATA_DIR) + "/gateways/InitUpload-test-only.xsd";
    xmlSchemaParserCtxtPtr parser = xmlSchemaNewParserCtxt(schemaPath.constData());
    xmlSchemaPtr schema = xmlSchemaParse(parser);
    // The parser context is needed only for reading; the schema stays valid without it and is
    // freed separately after the loop.
    xmlSchemaFreeParserCtxt(parser);
    ASSERT_NE(schema, nullptr);
    for (const QString& document : {JpkInitUploadXml(p), JpkInitUploadWithAuthData(p, GoodAuthData())}) {
        // The UTF-8 bytes are kept in a variable because libxml2 receives a bare pointer into
        // them.
        const QByteArray bytes = document.toUtf8();
        xmlDocPtr doc = xmlReadMemory(bytes.constData(), int(bytes.size()), "init.xml", nullptr, XML_PARSE_NONET);
        ASSERT_NE(doc, nullptr);
        xmlSchemaValidCtxtPtr valid = xmlSchemaNewValidCtxt(schema);
        // libxml2 returns 0 for a valid document, a positive error code for an invalid one and -1
        // for an internal failure, so only 0 may pass.
        EXPECT_EQ(xmlSchemaValidateDoc(valid, doc), 0) << bytes.left(400).toStdString();
        // The validation context refers to the schema, so it is freed here, before the schema
        // goes.
        xmlSchemaFreeValidCtxt(valid);
        xmlFreeDoc(doc);
    }
    xmlSchemaFree(schema);
    EXPECT_TRUE(JpkInitUploadXml(p).contains(QStringLiteral("<FormCode schemaVersion=\"1-0E\" systemCode=\"JPK_V7M (2)\">JPK_VAT</FormCode>")));
    // The authorisation data must be the last element of the document, after all the metadata of
    // the package.
    EXPECT_TRUE(JpkInitUploadWithAuthData(p, GoodAuthData()).endsWith(QStringLiteral("</AuthData></InitUpload>")));
    TJpkAuthData bad = GoodAuthData();
    bad.Amount = Money::Parse(u"-1");
    // Invalid authorisation data stops the building of the document with the same text that
    // Validate returns.
    EXPECT_EQ(Raised<EJpkGatewayError>([&] { JpkInitUploadWithAuthData(p, bad); }),
              QStringLiteral("Dane autoryzujące: kwota przychodu nie może być ujemna."));
    EXPECT_EQ(Raised<EJpkGatewayError>([&] { JpkSignInitUpload(p, nullptr, SigningTime); }),
              QStringLiteral("Podpis metadanych JPK wymaga certyfikatu z kluczem prywatnym."));
}

TEST(JpkGatewayTest, UploadsSignedAndWithAuthorisationData)
{
    test::TFakeJpkGateway fake(SigSchema);
    const QByteArray file = SampleFile();
    // Round 0 authorises with personal data, round 1 signs with an RSA key and round 2 with an
    // ECDSA key, all against the same fake gateway.
    for (int round = 0; round < 3; ++round) {
        TJpkPackage p = PrepareJpkPackage(file, "JPK_V7M_2026_11.xml", "JPK_V7M (2)", "1-0E", fake.CertificateDer(), {},
                                          {}, 4000);
        p.FormCode = QStringLiteral("JPK_VAT");
        // Guards the purpose of the test: with a single part, neither the splitting nor the
        // joining would be exercised.
        ASSERT_GT(p.Parts.size(), 1);
        QString document;
        if (round == 0)
            document = JpkInitUploadWithAuthData(p, GoodAuthData());
        else
            document = JpkSignInitUpload(
                p, TKsefSelfSignedSigner::CreatePerson("Jan", "Kowalski", "TINPL-5260250274", round == 1 ? kkaRsa : kkaEcdsa),
                SigningTime);
        // The AES key may leave only in its encrypted form, so its plain Base64 must not occur in
        // the metadata.
        EXPECT_FALSE(document.contains(EncodeBase64(p.Key)));
        TJpkGatewayClient client(fake.BaseUrl(), nullptr);
        const QString reference = client.Send(p, document);
        EXPECT_FALSE(reference.isEmpty());
        EXPECT_EQ(fake.LastProblem(), QString()) << round;
        // The fake gives back the plain file, so the encrypted key, the order of the parts and the
        // zip all have to be right for this to match.
        EXPECT_EQ(fake.LastFile(), file);
        EXPECT_EQ(fake.LastSigned(), round != 0);
        if (round == 0)
            EXPECT_EQ(fake.LastAuthNip(), QStringLiteral("5260250274"));

        // The fake answers 120 to the first question about a reference and 200 to the next, which
        // imitates polling without any waiting. The UPO is there only with 200.
        const TJpkStatus first = client.Status(reference);
        EXPECT_EQ(first.Code, 120);
        EXPECT_EQ(first.Description, QStringLiteral("Sesja zakończona, trwa weryfikacja dokumentu"));
        EXPECT_TRUE(first.Upo.isEmpty());
        const TJpkStatus second = client.Status(reference);
        EXPECT_EQ(second.Code, 200);
        EXPECT_TRUE(second.Upo.contains(reference));
        EXPECT_FALSE(second.Timestamp.isEmpty());
        p.Clear();
    }
    // A code without a known description still gives a readable text.
    EXPECT_EQ(TJpkGatewayClient::StatusDescription(301), QStringLiteral("Kod stanu 301"));
}

TEST(JpkGatewayTest, RefusalsOfTheGateway)
{
    test::TFakeJpkGateway fake(SigSchema);
    TJpkPackage p = PrepareJpkPackage(SampleFile(), "JPK_V7M.xml", "JPK_V7M (2)", "1-0E", fake.CertificateDer(), {}, {},
                                      4000);
    // Kept for the expected message below, since the number of parts follows from the compressed
    // size.
    const int parts = p.Parts.size();
    const QString document = JpkInitUploadWithAuthData(p, GoodAuthData());
    TJpkGatewayClient client(fake.BaseUrl(), nullptr);

    // The fake offers one address too many. Each fault is switched off again before the next one,
    // because an earlier check would otherwise answer first.
    fake.AddressCountDelta = 1;
    EXPECT_EQ(Raised<EJpkGatewayError>([&] { client.Send(p, document); }),
              QStringLiteral("Bramka JPK zwróciła %1 adresów wysyłki dla %2 części pliku.").arg(parts + 1).arg(parts));
    fake.AddressCountDelta = 0;
    // The number of addresses is right this time, but one of them names a file that is not in the
    // package.
    fake.UnknownPartName = true;
    EXPECT_EQ(Raised<EJpkGatewayError>([&] { client.Send(p, document); }),
              QStringLiteral("Bramka JPK wskazała nieznany plik obcy.zip.009.aes."));
    EXPECT_EQ(fake.PutCount(), 0); // nothing went out before the addresses were checked
    fake.UnknownPartName = false;
    // The addresses are now in order and the upload itself fails. The message names the first
    // part, so sending stops there. The setting stays on, but the next case is refused before any
    // part is sent.
    fake.PartStatus = 500;
    EXPECT_TRUE(Raised<EJpkGatewayError>([&] { client.Send(p, document); })
                    .startsWith(QStringLiteral("Bramka JPK odrzuciła żądanie wysyłki pliku JPK_V7M.xml.zip.001.aes (HTTP 500)")));

    // A metadata document that does not match: the gateway refuses InitUpload.
    EXPECT_TRUE(Raised<EJpkGatewayError>([&] { client.Send(p, QStringLiteral("<InitUpload/>")); })
                    .contains(QStringLiteral("(HTTP 400)")));

    auto counting = std::make_shared<TCountingTransport>();
    TJpkGatewayClient checked(fake.BaseUrl(), counting);
    // A reference with path characters is refused by the client itself; the count of zero proves
    // that no request was made with it.
    EXPECT_EQ(Raised<EJpkGatewayError>([&] { checked.Status(QStringLiteral("ab/../x")); }),
              QStringLiteral("Nieprawidłowy numer referencyjny: ab/../x."));
    EXPECT_EQ(counting->Count, 0);
    // This reference is well formed but unknown to the fake, so the request does go out and the
    // HTTP code is reported.
    EXPECT_TRUE(Raised<EJpkGatewayError>([&] { checked.Status(QStringLiteral("abc123")); }).contains(QStringLiteral("HTTP 404")));
}

TEST(JpkGatewayTest, TheReferenceIsToldBeforeAnyPartLeaves)
{
    test::TFakeJpkGateway fake(SigSchema);
    TJpkPackage p = PrepareJpkPackage(SampleFile(), "JPK_V7M.xml", "JPK_V7M (3)", "1-0E", fake.CertificateDer(), {}, {},
                                      4000);
    const QString document = JpkInitUploadWithAuthData(p, GoodAuthData());
    TJpkGatewayClient client(fake.BaseUrl(), nullptr);

    QStringList told;
    // Starts at -1 so that a callback that never ran differs from one that ran before the first
    // upload, which leaves 0.
    int putsWhenTold = -1;
    const QString reference = client.Send(p, document, [&](const QString& r) {
        told << r;
        putsWhenTold = fake.PutCount();
    });
    // Told exactly once, and with the same reference that Send returns at the end.
    EXPECT_EQ(told, QStringList{reference});
    EXPECT_EQ(putsWhenTold, 0);
    EXPECT_EQ(fake.LastProblem(), QString());

    // A caller that cannot record the upload stops it before the parts.
    const int puts = fake.PutCount();
    EXPECT_EQ(Raised<EJpkGatewayError>([&] {
                  // An exception from the callback leaves Send unchanged, with its own message,
                  // and none of the parts follow.
                  client.Send(p, document, [](const QString&) { throw EJpkGatewayError(QStringLiteral("nie zapisano")); });
              }),
              QStringLiteral("nie zapisano"));
    EXPECT_EQ(fake.PutCount(), puts);
    // The session was opened but never finished, and the fake reports just that.
    EXPECT_EQ(fake.LastProblem(), QStringLiteral("wysyłka niezakończona"));

    // No reference, no call: InitUpload refused, or addresses that do not fit the parts.
    told.clear();
    const auto tell = [&](const QString& r) { told << r; };
    EXPECT_THROW(client.Send(p, QStringLiteral("<InitUpload/>"), tell), EJpkGatewayError);
    // One address too few: InitUpload itself succeeded here, so the addresses are checked before
    // the callback is told the reference.
    fake.AddressCountDelta = -1;
    EXPECT_THROW(client.Send(p, document, tell), EJpkGatewayError);
    EXPECT_TRUE(told.isEmpty());
    p.Clear();
}

TEST(JpkGatewayTest, NoServerIsAConnectionError)
{
    QString address;
    {
        // The fake ends with this block, and its address is then used as a server that does not
        // answer.
        test::TFakeJpkGateway gone(SigSchema);
        address = gone.BaseUrl();
    }
    TJpkGatewayClient client(address, nullptr);
    const QString message = Raised<EJpkConnectionError>([&] { client.Status(QStringLiteral("abc")); });
    EXPECT_TRUE(message.startsWith(QStringLiteral("Nie można połączyć się z bramką JPK. Szczegóły: "))) << message.toStdString();
    // Plain http leaves this computer for no one.
    TJpkGatewayClient outside(QStringLiteral("http://e-dokumenty.example/api"), nullptr);
    // The message names https, so the refusal is about the plain scheme and not about a failed
    // connection.
    EXPECT_TRUE(Raised<EJpkConnectionError>([&] { outside.Status(QStringLiteral("abc")); }).contains(QStringLiteral("https")));
}

} // namespace
} // namespace vendaro
