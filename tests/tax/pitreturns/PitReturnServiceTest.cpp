// The PIT return service on a real SQLite file, a schema store with stand-in
// form schemas and the fake e-Declarations gateway on 127.0.0.1: generating,
// the checks before a send, the three sends, the statuses and UPO, a send the
// store could not record, and the proposed authorisation data.
#include "core/Logger.h"
#include "ksef/client/KsefCrypto.h"
#include "tax/pit/PitAdvanceTestSupport.h"
#include "tax/pitreturns/PitReturn28.h"
#include "tax/pitreturns/PitReturnService.h"
#include "tax/pitreturns/PitReturnServiceTestSupport.h"
#include "tax/pitreturns/ReturnFileTestSupport.h"

#include <QCryptographicHash>
#include <QFile>

namespace vendaro::test {
namespace {

Money Amount(const char* text) { return Money::Parse(QString::fromLatin1(text)); }
// Literals with Polish letters have to come through here: fromLatin1 would turn each byte of a
// two-byte UTF-8 letter into a character of its own.
QString U8(const char* text) { return QString::fromUtf8(text); }

// Anna Maria Nowak of Kraków, tax office 1206.
TPitReturnData Owner(TTaxForm form, int year)
{
    TPitReturnData d;
    d.Rates = TPitRates::Defaults2026();
    d.Settlement.Year = year;
    d.Settlement.TaxForm = form;
    d.TaxOfficeCode = QStringLiteral("1206");
    // The dashes do not reach the generated XML: SignedSends finds the digits alone,
    // <NIP>5260250995</NIP>, in the file built from this value.
    d.Nip = QStringLiteral("526-025-09-95");
    d.FirstName = U8("Anna Maria");
    d.LastName = QStringLiteral("Nowak");
    d.BirthDate = QDate(1980, 5, 17);
    d.Address = TPitReturnAddress::FromLines(U8("ul. Długa 5/12"), U8("31-147 Kraków"));
    d.Address.Voivodeship = U8("MAŁOPOLSKIE");
    d.Address.County = U8("Kraków");
    d.Address.Commune = U8("Kraków");
    return d;
}

TXmlSchemaFiles PitStandIns()
{
    return {StandInFormSchema(U("PIT-36_32.xsd"), U("PIT-36"), U("PIT-36 (32)"), TPitReturnSchemas::ForYear(2025).Pit36,
                              QDate(2025, 1, 1), QDate(2025, 12, 31))};
}

class PitReturnServiceTest : public PitAdvanceFixture {
protected:
    // The order follows the pointers: the repository and the schema store need the open connection
    // of the base fixture, the transport needs the URL of the running fake, and the service takes
    // all of them last.
    void SetUp() override
    {
        PitAdvanceFixture::SetUp();
        Returns = std::make_unique<TPitReturnRepository>(&Db.Connection());
        Returns->CreateSchema();
        Schemas = std::make_unique<TStandInSchemas>(Db.Connection(), PitStandIns(), Dir.File(U("xsd")));
        Fake = std::make_unique<TFakeEDeclarationGateway>(kSigSchema);
        Transport = std::make_shared<TFakeAddressTransport>(Fake->Url());
        // The service gets plain pointers to the repository and the validator, so both must
        // outlive it. The transport is shared, which lets the tests read the addresses it has
        // noted.
        Service = std::make_unique<TPitReturnService>(Returns.get(), &Schemas->Validator, Transport);
    }
    void TearDown() override
    {
        // Users go before what they use: the service points into Schemas and Returns, and those
        // two work on the base fixture's connection. Destroying Schemas also clears the published
        // schema slots, so the next test does not find a dead store there.
        Service.reset();
        Schemas.reset();
        Returns.reset();
        PitAdvanceFixture::TearDown();
    }

    // Anna Maria Nowak at the scale in 2025, income 80 000: no finding.
    TPitReturnData Data(bool correction = false)
    {
        TPitReturnData d = Owner(tfScale, 2025);
        d.Settlement.OwnerId = OwnerId;
        d.Settlement.Revenue = Amount("100000");
        d.Settlement.Costs = Amount("20000");
        // Revenue and costs must be set before this line, as Calculate works from d as it stands.
        // Taking the builder's own result for both Calculation.Tax and TaxDue keeps the settlement
        // and the return in agreement; a figure typed in by hand could raise a finding.
        d.Settlement.Calculation.Tax = TPitReturnBuilder::Calculate(d).Tax;
        d.Settlement.TaxDue = d.Settlement.Calculation.Tax;
        d.Correction = correction;
        return d;
    }
    // Year 0 does not narrow the list: files of 2025 are counted too.
    int FileCount() { return int(Returns->GetFiles(OwnerId, 0).size()); }
    // Each call adds a row, so calling it twice gives two files for the same owner and year, the
    // second being the later one.
    TPitReturnFile Gen(bool correction = false) { return Service->Generate(Data(correction), U("anna")); }
    // Writes the result of a send straight into the store without calling the gateway, so a test
    // can choose any environment and status. The reference follows the id, for example "ref-7" for
    // file 7. The temporary string behind c_str() lives until the end of the whole call.
    void Mark(int id, TEDeclarationEnvironment env, int status)
    {
        Returns->MarkSent(id, env, Reply(("ref-" + std::to_string(id)).c_str(), status), U("anna"));
    }
    // Empties the whole table, whoever the owner is. The checks before a send look at the other
    // files of the year, so a row left over from one case could decide the next.
    void ClearFiles()
    {
        TDbQuery q(Db.Connection(), U("DELETE FROM zeznanie_pit_plik"));
        q.ExecSQL();
    }

    // Declared first, so destroyed last: the schema cache lies in this directory and must be there
    // while the validator lives.
    TTempDir Dir;
    std::unique_ptr<TPitReturnRepository> Returns;
    std::unique_ptr<TStandInSchemas> Schemas;
    std::unique_ptr<TFakeEDeclarationGateway> Fake;
    std::shared_ptr<TFakeAddressTransport> Transport;
    std::unique_ptr<TPitReturnService> Service;
};

TEST_F(PitReturnServiceTest, GenerateStoresTheCheckedFileWithItsName)
{
    const TPitReturnFile first = Gen();
    EXPECT_GT(first.Id, 0);
    EXPECT_EQ(first.FileName, U("PIT-36_2025_Nowak_Anna_Maria.xml"));
    EXPECT_EQ(first.Form, U("PIT-36"));
    EXPECT_EQ(first.Tax, TPitReturnBuilder::Calculate(Data()).Tax);
    EXPECT_EQ(first.SchemaCode, U("PIT-36 (32)"));
    EXPECT_EQ(first.SchemaSha256, XmlSchemaContentHash(PitStandIns()[0].Content));
    // A file bears edeProduction before it has been sent anywhere, so the environment alone does
    // not tell whether it was sent; IsSent does.
    EXPECT_EQ(first.Environment, edeProduction);
    EXPECT_EQ(first.CreatedBy, U("anna"));
    EXPECT_TRUE(first.CreatedAt.isValid());
    EXPECT_FALSE(first.IsSent());
    EXPECT_EQ(first.Sha256,
              QString::fromLatin1(QCryptographicHash::hash(first.Xml.toUtf8(), QCryptographicHash::Sha256).toBase64()));
    // A file that is no correction keeps the plain name next to earlier ones.
    EXPECT_EQ(Gen().FileName, U("PIT-36_2025_Nowak_Anna_Maria.xml"));
    // Two files are stored already, and the correction gets the number 3.
    EXPECT_EQ(Gen(true).FileName, U("PIT-36_2025_Nowak_Anna_Maria_korekta_3.xml"));
    EXPECT_EQ(FileCount(), 3);

    // The digest is that of the UTF-8 bytes, a byte-order mark left out.
    EXPECT_EQ(ReturnFileSha256(U("abc")), U("ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0="));
    EXPECT_EQ(ReturnFileSha256(QString(QChar(0xFEFF)) + U("abc")), U("ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0="));
    // One character but two bytes in UTF-8, so a digest taken over Latin-1 or UTF-16 would differ
    // here.
    EXPECT_EQ(ReturnFileSha256(U8("ż")), U("lzBqqf+2846IjjXINdhvkauz+mYr/o2BApOBl5qCAgk="));
}

TEST_F(PitReturnServiceTest, GenerateRefusesAndStoresNothing)
{
    // 10 of 12 periods calculated is a finding, but one that does not block: the file is stored
    // all the same.
    TPitReturnData warned = Data();
    warned.Settlement.PeriodsCalculated = 10;
    warned.Settlement.PeriodsExpected = 12;
    EXPECT_GT(Service->Generate(warned, U("anna")).Id, 0) << "only warnings";
    // Taken after the file with warnings, so the cases below compare with one stored file and not
    // with an empty table.
    const int stored = FileCount();

    struct TCase {
        const char* Name;
        // Changes a fresh copy of Data() for its case, so no case sees the changes of another.
        std::function<void(TPitReturnData&)> Change;
        QString Error;
        bool NoValidator = false;
    };
    const std::vector<TCase> cases = {
        {"blocking findings",
         [](TPitReturnData& d) {
             // The period shortfall is set here as well, yet the expected message opens with the
             // two blocking findings: the missing first name, then the office code, which has
             // three digits instead of four.
             d.TaxOfficeCode = U("126");
             d.FirstName = U(" ");
             d.Settlement.PeriodsCalculated = 10;
             d.Settlement.PeriodsExpected = 12;
         },
         U8("Popraw dane zeznania przed utworzeniem pliku:\r\nBrak danych: imię.\r\nUrząd skarbowy - kod 4 cyfry "
            "(dane właściciela).")},
        {"owner missing", [](TPitReturnData& d) { d.Settlement.OwnerId = 999; },
         U8("Właściciel o identyfikatorze 999 nie istnieje.")},
        {"no validator", [](TPitReturnData&) {},
         U8("Brak schematów MF (baza schematów) - pliku nie można sprawdzić przed wysyłką."), true},
        {"no form of PIT-36L in the program", [](TPitReturnData& d) { d.Settlement.TaxForm = tfLinear; },
         U8("Program nie ma wzoru PIT-36L dla 2025 r.")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TPitReturnData d = Data();
        c.Change(d);
        // A service of its own for each case, because the validator is given in the constructor.
        // It works on the same repository, so FileCount sees anything it would store.
        TPitReturnService service(Returns.get(), c.NoValidator ? nullptr : &Schemas->Validator, Transport);
        const QString error = Raised<EPitReturnServiceError>([&] { service.Generate(d, U("anna")); });
        // Only the start is compared; the message may go on after the expected text.
        EXPECT_TRUE(error.startsWith(c.Error)) << error.toStdString();
        EXPECT_EQ(FileCount(), stored);
    }
    // The repository is required at construction, while a missing validator is reported only by
    // Generate, as the "no validator" case shows.
    EXPECT_EQ(Raised<EArgumentNilError>([] { TPitReturnService(nullptr, nullptr); }),
              U8("Wysyłka zeznań wymaga repozytorium zeznań PIT."));
}

TEST_F(PitReturnServiceTest, ChecksBeforeASend)
{
    const TJpkAuthData auth = [] {
        TJpkAuthData a;
        a.Nip = U("5260250995");
        a.FirstName = U("Anna");
        a.LastName = U("Nowak");
        a.BirthDate = QDate(1980, 5, 17);
        a.Amount = Amount("100000");
        return a;
    }();
    struct TCase {
        const char* Name;
        // Runs after ClearFiles and builds the whole state of its case: it stores the files, marks
        // some as sent and returns the one to send.
        std::function<int()> Prepare; // the id of the file to send
        TEDeclarationEnvironment Environment;
        QString Error; // empty: sent
    };
    const QString name = U("PIT-36_2025_Nowak_Anna_Maria.xml");
    // The cases come in pairs. A file in verification (301) or accepted (200) on the production
    // gateway holds up a further production send, while the same rows do not stop a test send, and
    // a file pending on the test gateway does not stop a production one. A rejected file (408)
    // blocks nothing. Two refusals hold on the test gateway too: a file already sent and an
    // outdated form version.
    const std::vector<TCase> cases = {
        {"a sent file", [&] { const int id = Gen().Id; Mark(id, edeTest, 301); return id; }, edeTest,
         U8("Plik ") + name + U8(" został już wysłany.")},
        {"a form version no longer sent",
         [&] {
             TPitReturnFile f = Gen();
             // The store knows only "PIT-36 (32)". The id is read after AddFile, because the file
             // Gen stored still bears the current code and would be sent.
             f.SchemaCode = U("PIT-36 (31)");
             Returns->AddFile(f);
             return f.Id;
         },
         edeTest, U8("Wysyłka wstrzymana. ")},
        {"a production file in verification", [&] { Mark(Gen().Id, edeProduction, 301); return Gen().Id; },
         edeProduction,
         U8("Plik ") + name + U8(" za ten rok jest jeszcze weryfikowany - sprawdź jego stan przed wysłaniem kolejnego.")},
        {"the same on the test gateway", [&] { Mark(Gen().Id, edeProduction, 301); return Gen().Id; }, edeTest, {}},
        {"a test file in verification", [&] { Mark(Gen().Id, edeTest, 301); return Gen().Id; }, edeProduction, {}},
        {"reported and no correction", [&] { Mark(Gen().Id, edeProduction, 200); return Gen().Id; }, edeProduction,
         U8("Za ten rok złożono już zeznanie - zaznacz korektę zeznania i utwórz plik ponownie.")},
        {"the same on the test gateway", [&] { Mark(Gen().Id, edeProduction, 200); return Gen().Id; }, edeTest, {}},
        {"a correction older than the reported file",
         [&] {
             // The order of the two Gen calls is the point: the correction is made first, so it is
             // older than the file then marked as accepted. Swapped, this would be the allowed
             // case of a correction after the reported file.
             const int old = Gen(true).Id;
             Mark(Gen().Id, edeProduction, 200);
             return old;
         },
         edeProduction, U8("Plik jest starszy niż zeznanie przyjęte w urzędzie - utwórz plik ponownie.")},
        {"the same on the test gateway",
         [&] {
             const int old = Gen(true).Id;
             Mark(Gen().Id, edeProduction, 200);
             return old;
         },
         edeTest, {}},
        {"a correction after the reported file", [&] { Mark(Gen().Id, edeProduction, 200); return Gen(true).Id; },
         edeProduction, {}},
        {"a rejected production file", [&] { Mark(Gen().Id, edeProduction, 408); return Gen().Id; }, edeProduction, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        ClearFiles();
        // Must follow ClearFiles, which would otherwise delete the prepared rows.
        const int id = c.Prepare();
        if (c.Error.isEmpty()) {
            const TPitReturnFile sent = Service->SendWithAuthData(id, c.Environment, auth, U("ksiegowa"));
            EXPECT_TRUE(sent.IsSent());
            EXPECT_EQ(sent.Environment, c.Environment);
            EXPECT_EQ(sent.SentBy, U("ksiegowa"));
            EXPECT_EQ(Transport->Urls.last(), EDeclarationGatewayAddress(c.Environment));
        } else {
            const QString error =
                Raised<EPitReturnServiceError>([&] { Service->SendWithAuthData(id, c.Environment, auth, U("x")); });
            EXPECT_TRUE(error.startsWith(c.Error)) << error.toStdString();
        }
    }
    EXPECT_EQ(Raised<EPitReturnServiceError>([&] { Service->SendWithAuthData(999, edeTest, auth, U("x")); }),
              U8("Plik zeznania o identyfikatorze 999 nie istnieje."));
    ClearFiles();
    TJpkAuthData bad = auth;
    // A null date makes the authorisation data incomplete. The refusal must leave the file unsent,
    // so the user can correct the data and send the same file.
    bad.BirthDate = QDate();
    const int id = Gen().Id;
    EXPECT_TRUE(Raised<EPitReturnServiceError>([&] { Service->SendWithAuthData(id, edeTest, bad, U("x")); })
                    .startsWith(U8("Dane autoryzujące: ")));
    EXPECT_FALSE(Returns->GetFiles(OwnerId, 2025).first().IsSent());
}

TEST_F(PitReturnServiceTest, SignedSends)
{
    // The wrapper counts each request for the certificate and each signature, so a test can tell
    // whether the key was touched at all.
    auto signer = std::make_shared<TCountingSigner>(
        TKsefSelfSignedSigner::CreatePerson("Anna", "Nowak", "PNOPL-80051712345", kkaRsa));
    // No file is stored yet, but the error names the certificate and not file 1: the missing
    // signer is noticed before the file is looked up.
    EXPECT_EQ(Raised<EPitReturnServiceError>([&] { Service->SendWithSignature(1, edeTest, nullptr, U("x")); }),
              U8("Wybierz certyfikat podpisu kwalifikowanego."));

    const TPitReturnFile file = Gen();
    const TPitReturnFile sent = Service->SendWithSignature(file.Id, edeProduction, signer, U("ksiegowa"));
    EXPECT_EQ(Fake->LastOperation(), U("sendDocument"));
    EXPECT_EQ(Fake->LastProblem(), QString());
    EXPECT_TRUE(sent.IsSent());
    EXPECT_EQ(sent.Xml, file.Xml) << "the stored XML stays unsigned";
    // Shows that the counter does move on a successful send; without this the zero expected below
    // would prove nothing.
    EXPECT_GT(signer->Uses, 0);

    // A sent file fails before the certificate is used.
    signer->Uses = 0;
    // The environment differs from that of the first send, and the file is still refused: being
    // sent counts for both gateways.
    EXPECT_EQ(Raised<EPitReturnServiceError>([&] { Service->SendWithSignature(file.Id, edeTest, signer, U("x")); }),
              U8("Plik PIT-36_2025_Nowak_Anna_Maria.xml został już wysłany."));
    EXPECT_EQ(signer->Uses, 0);

    const TPitReturnFile other = Gen();
    // The same return with another taxpayer's number, signed with the same certificate below, so
    // that only the content can be the reason for the refusal.
    QString otherNip = other.Xml;
    otherNip.replace(U("<NIP>5260250995</NIP>"), U("<NIP>5261040828</NIP>"));
    // If the builder wrote the number differently, replace would change nothing and the case would
    // sign the right document. The test stops here instead.
    ASSERT_NE(otherNip, other.Xml);
    struct TCase {
        const char* Name;
        QString Signed;
        QString Error;
    };
    // An externally signed file is compared with the stored one before it goes out: it must carry
    // a signature, hold a return that ParseHeader can read and match the form, year, taxpayer and
    // kind. The last message is ParseHeader's own text behind a prefix.
    const std::vector<TCase> cases = {
        {"no signature", other.Xml, U8("Plik nie zawiera podpisu elektronicznego.")},
        {"another taxpayer", SignEDeclarationXades(otherNip, signer, Clock::NowUtc()),
         U8("Podpisany plik nie dotyczy dokumentu PIT-36_2025_Nowak_Anna_Maria.xml (inny formularz, rok, podatnik albo "
            "rodzaj).")},
        {"no return inside",
         SignEDeclarationXades(U("<Deklaracja><Naglowek><KodFormularza>VAT-7</KodFormularza></Naglowek></Deklaracja>"),
                               signer, Clock::NowUtc()),
         U8("Podpisany plik nie zawiera zeznania: Plik nie jest zeznaniem PIT-36, PIT-36L ani PIT-28.")},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Raised<EPitReturnServiceError>(
                      [&] { Service->SendExternallySigned(other.Id, edeTest, c.Signed, U("x")); }),
                  c.Error)
            << c.Name;
    // Two files are stored and the earlier one is sent, so an unsent first entry can only be the
    // later one, which the refused cases must have left alone.
    EXPECT_FALSE(Returns->GetFiles(OwnerId, 2025).first().IsSent());
    // The first file went to production and this one is no correction; it can go out because the
    // checks on earlier production files do not hold up a test send.
    const TPitReturnFile external = Service->SendExternallySigned(
        other.Id, edeTest, SignEDeclarationXades(other.Xml, signer, Clock::NowUtc()), U("ksiegowa"));
    EXPECT_TRUE(external.IsSent());
    EXPECT_EQ(external.Environment, edeTest);
}

TEST_F(PitReturnServiceTest, StatusesAndUpo)
{
    // The amount is left unset here and the send still goes through.
    TJpkAuthData auth;
    auth.Nip = U("5260250995");
    auth.FirstName = U("Anna");
    auth.LastName = U("Nowak");
    auth.BirthDate = QDate(1980, 5, 17);
    const TPitReturnFile file = Gen();
    // Before a send there is no reference number to ask about, so the refresh is refused.
    EXPECT_EQ(Raised<EPitReturnServiceError>([&] { Service->RefreshStatus(file.Id); }), U8("Plik nie został wysłany."));

    const TPitReturnFile sent = Service->SendWithAuthData(file.Id, edeTest, auth, U("ksiegowa"));
    // The fake answers the send with 300 and the first status question with 200 and a UPO, so the
    // two steps show the change from sent to accepted.
    EXPECT_EQ(sent.StatusCode, 300);
    EXPECT_FALSE(sent.ReferenceNumber.isEmpty());
    const TPitReturnFile accepted = Service->RefreshStatus(file.Id);
    EXPECT_EQ(accepted.StatusCode, 200);
    EXPECT_TRUE(accepted.Upo.startsWith(U("<Potwierdzenie>")));
    // RefreshStatus takes only the id; the environment has to come from the stored row.
    EXPECT_EQ(Transport->Urls.last(), EDeclarationGatewayAddress(edeTest)) << "asked where it was sent";

    // A later answer without a UPO keeps the stored one; 411 tells what it means.
    Fake->Answer(200, "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\"><soapenv:Body>"
                      "<requestUPOResponse><upo></upo><status>411</status><statusOpis></statusOpis>"
                      "</requestUPOResponse></soapenv:Body></soapenv:Envelope>");
    const TPitReturnFile duplicate = Service->RefreshStatus(file.Id);
    EXPECT_EQ(duplicate.StatusCode, 411);
    EXPECT_EQ(duplicate.Upo, accepted.Upo);
    EXPECT_TRUE(duplicate.StateText().contains(U8("już złożono, wyślij korektę"))) << duplicate.StateText().toStdString();
}

TEST_F(PitReturnServiceTest, AnAcceptedSendTheStoreCouldNotRecordKeepsItsReference)
{
    TJpkAuthData auth;
    auth.Nip = U("5260250995");
    auth.FirstName = U("Anna");
    auth.LastName = U("Nowak");
    auth.BirthDate = QDate(1980, 5, 17);
    const int id = Gen().Id;
    // Declared outside the block because the hook lives only within it; once the block ends,
    // statements run undisturbed again.
    QString error;
    {
        // Another station removes the row between the gateway's answer and the mark.
        TBeforeStatement gone(U("UPDATE zeznanie_pit_plik"), [&] {
            TDbQuery q(Db.Connection(), U("DELETE FROM zeznanie_pit_plik"));
            q.ExecSQL();
        });
        // The row is still there during the checks and the call to the gateway, so the document is
        // accepted. Only recording it fails, and the caller gets an exception for a send that did
        // take place.
        error = Raised<EPitReturnServiceError>([&] { Service->SendWithAuthData(id, edeProduction, auth, U("x")); });
    }
    // With an empty reference the text expected below could match a message that tells the user
    // nothing.
    ASSERT_FALSE(Transport->LastReference.isEmpty());
    // The store's own error comes first, then the reference number. The transport read that number
    // from the gateway's answer by itself, so the comparison does not lean on what the service
    // kept.
    EXPECT_EQ(error, Format("Plik zeznania o identyfikatorze %d nie istnieje.", id) +
                         Format(" Bramka przyjęła dokument - numer referencyjny %s.", Transport->LastReference));
    // With the row gone, the message and the log are the places where the reference survives, so
    // the log must name both the file and the number.
    QFile log(LogFileName());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(text.contains(U8("[BŁĄD] Bramka e-Deklaracje przyjęła plik PIT-36_2025_Nowak_Anna_Maria.xml (numer "
                                 "referencyjny ") +
                              Transport->LastReference));
}

TEST_F(PitReturnServiceTest, DefaultAuthDataAndHeader)
{
    TOwner owner;
    // Loads the fixture's owner and adds the two values the authorisation data needs; the names
    // Anna and Nowak expected below are already in the record.
    ASSERT_TRUE(Repo->Ledger().Owners().FindById(OwnerId, owner));
    owner.Nip = U("5260250995");
    owner.BirthDate = QDate(1980, 5, 17);
    Repo->Ledger().Owners().Save(owner);
    // 2024 at the scale with 12 months of 10 000 revenue; nothing for 2023.
    TPitSettings s = NewPitSettings(CompanyId, OwnerId, 2024);
    s.TaxForm = tfScale;
    s.FirstRevenueDate = QDate(2024, 1, 2);
    Repo->Ledger().TaxSettings().SavePit(s, NewTaxContext(QDateTime(QDate(2024, 1, 10), QTime(9, 0))), Admin());
    for (int m = 1; m <= 12; ++m) {
        TLedgerEntry e = NewLedgerEntry(CompanyId, lkBook, QDate(2024, m, 10));
        e.DocumentNo = U("FV/24/") + QString::number(m);
        e.Description = U8("Sprzedaż");
        e.SalesRevenue = Amount("10000");
        // Costs are booked so that revenue and income differ: 12 x 10 000 is 120 000 of revenue,
        // but only 72 000 after costs.
        e.OtherCosts = Amount("4000");
        Repo->Ledger().InTransaction([&] { Repo->Ledger().InsertEntry(e, U("jnowak")); });
    }
    // The amount belongs to the year two before the date of sending: March 2026 gives 2024 and its
    // 120 000, the revenue without costs taken off.
    const TJpkAuthData a2026 = Service->DefaultAuthData(OwnerId, QDate(2026, 3, 1));
    EXPECT_EQ(a2026.Amount, Amount("120000"));
    EXPECT_EQ(a2026.Nip, U("5260250995"));
    const TJpkAuthData a2025 = Service->DefaultAuthData(OwnerId, QDate(2025, 3, 1));
    // March 2025 points to 2023, which has no entries, so the amount is zero and not an error.
    EXPECT_EQ(a2025.Amount, Money());
    EXPECT_EQ(a2025.FirstName, U("Anna"));
    EXPECT_EQ(a2025.LastName, U("Nowak"));
    EXPECT_EQ(a2025.BirthDate, QDate(1980, 5, 17));
    EXPECT_EQ(a2025.Nip, U("5260250995"));
    // An unknown owner gives empty data instead of an exception.
    EXPECT_EQ(Service->DefaultAuthData(999, QDate(2026, 3, 1)).LastName, QString());

    struct TCase {
        QString Xml;
        TPitReturnXmlHeader Header;
    };
    // The first case has the purpose 2, which means a correction, and two NIP elements, of which
    // the first counts although it has a prefix. In the second the form name is trimmed, "20x5" is
    // no number and gives the year 0, and the missing NIP gives an empty string.
    const std::vector<TCase> cases = {
        {U("<Deklaracja><Naglowek><KodFormularza kodSystemowy=\"PIT-36 (32)\">PIT-36</KodFormularza><CelZlozenia "
           "poz=\"P_6\">2</CelZlozenia><Rok>2025</Rok></Naglowek><Podmiot1><etd:NIP>5260250995</etd:NIP></Podmiot1>"
           "<NIP>1</NIP></Deklaracja>"),
         {U("PIT-36"), 2025, true, U("5260250995")}},
        {U("<a:Deklaracja><a:KodFormularza> PIT-28 </a:KodFormularza><a:CelZlozenia>1</a:CelZlozenia><a:Rok>20x5"
           "</a:Rok></a:Deklaracja>"),
         {U("PIT-28"), 0, false, QString()}},
    };
    for (const TCase& c : cases)
        EXPECT_TRUE(TPitReturnService::ParseHeader(c.Xml) == c.Header) << c.Xml.toStdString();
    // A form outside the three is an error, unlike an unreadable year or a missing NIP, which
    // ParseHeader lets through.
    EXPECT_EQ(Raised<EPitReturnServiceError>(
                  [] { TPitReturnService::ParseHeader(U("<KodFormularza>PIT-37</KodFormularza>")); }),
              U8("Plik nie jest zeznaniem PIT-36, PIT-36L ani PIT-28."));
}

} // namespace
} // namespace vendaro::test
