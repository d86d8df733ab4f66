// The JPK_VAT service on a real SQLite file with the register, the company's
// VAT settings and the official schemas, sending to the fake JPK gateway on
// 127.0.0.1: the request of a month and of a quarter, generation checked by
// the schema, the sendings with their refusals, the status and the UPO.
#include "core/schemas/BuiltInSchemas.h"
#include "core/users/AppFunctionCatalogue.h"
#include "core/users/User.h"
#include "ksef/client/KsefXades.h"
#include "masterdata/company/CompanyRepository.h"
#include "masterdata/owners/OwnerRepository.h"
#include "masterdata/taxsettings/TaxSettingsRepository.h"
#include "support/ChildProcess.h"
#include "support/FakeGateways.h"
#include "support/Raised.h"
#include "tax/jpkvat/JpkVatService.h"
#include "tax/jpkvat/JpkVatTestSupport.h"
#include "tax/vatregister/JdgVatCompanyData.h"
#include "tax/vatregister/VatCompanyData.h"
#include "tax/vatregister/VatRegisterRepository.h"

#include <QCryptographicHash>
#include <future>
#include <thread>

namespace vendaro::test {
namespace {

// The build supplies the directory as a string literal and the compiler joins it with the rest, so
// the tests do not depend on the working directory. The fake gateways are built with this schema.
const QString SigSchema = QStringLiteral(VENDARO_SCHEMAS_DIR "/edek/SIG-2008_v2-0.xsd");

// Each test gets its own fixture, so its own database, schema cache and service. The clock, the
// catalogues and the company data factory are shared by the whole process, which is why SetUp and
// TearDown deal with them explicitly.
class JpkVatServiceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The tests work on 10 April 2026, after the end of the March period most of them file.
        Clock::SetFixed(QDateTime(QDate(2026, 4, 10), QTime(10, 30)));
        RegisterAppFunctionCatalogue();
        RegisterJpkVatSchemas();
        // The service below is built from the connection alone. The child program of the killed
        // upload registers no factory and passes the company data object itself instead.
        RegisterVatCompanyData([](TDbConnection& c) { return std::make_shared<TJdgVatCompanyData>(c); });
        TCompany company = JpkPersonCompany();
        // With the id cleared, Save stores a new company and writes its id back into the object,
        // from where CompanyId takes it.
        company.Id = 0;
        company.ShortName = U("Kowalski");
        TCompanyRepository(Db.Connection()).Save(company);
        CompanyId = company.Id;
        Service = std::make_unique<TJpkVatService>(&Db.Connection());
        Service->CreateSchema();
        Service->SetSchemaCacheDir(Cache.Path());
        // Two users for the permission checks: the administrator may send, while the clerk has no
        // rights set and is refused.
        Admin.Login = U("admin");
        Admin.IsAdmin = true;
        Clerk.Login = U("anna");
    }
    void TearDown() override
    {
        // The service goes first, while the factory and the fixed clock are still in place.
        // Leaving either of those behind would change the tests that run later in the same
        // process.
        Service.reset();
        UnregisterVatCompanyData();
        Clock::Reset();
    }
    // Stores VAT settings valid from 1 January 2026, so the months of 2026 used here find them.
    // Without this call PrepareRequest refuses the period. The save itself is dated December 2025,
    // before the settings take effect.
    void SetVat(TVatPeriod period, TVatPayerStatus status = vpsActive)
    {
        TTaxSettingsRepository repository(&Db.Connection());
        repository.CreateSchema();
        TVatSettings v = NewVatSettings(CompanyId, QDate(2026, 1, 1));
        v.Period = period;
        v.Status = status;
        v.TaxOfficeCode = U("1471");
        repository.SaveVat(v, NewTaxContext(QDateTime(QDate(2025, 12, 1), QTime(9, 0))));
    }
    // Adds one sale with 230 of tax and one purchase with 115, so a month has two entries and 230
    // - 115 = 115 to pay.
    void AddEntries(int month)
    {
        TVatRegisterEntry sale = JpkSale(2026, month, "FV/1", 2, "1000.00", "230.00");
        TVatRegisterEntry purchase = JpkPurchase(2026, month, "ZK/1", 5, "500.00", "115.00");
        // Taken by value because the elements of an initializer list are const and the company's
        // id still has to be set.
        for (TVatRegisterEntry e : {sale, purchase}) {
            e.CompanyId = CompanyId;
            Service->VatRegister().Save(e);
        }
    }
    // The usual start of the sending tests: monthly settings, March entries and a stored file that
    // is not sent yet. A test that needs a second file for March calls Generate again and not this
    // method, which would save the entries once more.
    TJpkVatSubmission MarchFile()
    {
        SetVat(vpMonthly);
        AddEntries(3);
        return Service->Generate(Service->PrepareRequest(CompanyId, 2026, 3), U("anna"));
    }
    // The address and the certificate have to come from the same fake: the package is encrypted
    // for that certificate, and the fake must be able to open it for LastFile to return the plain
    // XML. The fake also has to outlive the sendings.
    void UseFake(TFakeJpkGateway& fake)
    {
        Service->GatewayAddress = fake.BaseUrl();
        Service->GatewayCertificate = fake.CertificateDer();
    }

    // Declared before the service, which holds a pointer to its connection, and so destroyed after
    // it.
    TTempDatabase Db;
    TTempDir Cache;
    std::unique_ptr<TJpkVatService> Service;
    int CompanyId = 0;
    TUser Admin;
    TUser Clerk;
};

TEST_F(JpkVatServiceTest, AMarchFileIsGeneratedValidAndStored)
{
    const TJpkVatSubmission s = MarchFile();
    EXPECT_EQ(s.FileName, U("JPK_V7M_2026-03_7740001454.xml"));
    EXPECT_EQ(s.SchemaCode, U("JPK_V7M (3)"));
    // The stored digest is Base64, not hexadecimal, and is taken over the UTF-8 bytes of the XML.
    // A change to the stored text after generation would break this equality.
    EXPECT_EQ(s.Sha256,
              QString::fromLatin1(QCryptographicHash::hash(s.Xml.toUtf8(), QCryptographicHash::Sha256).toBase64()));
    EXPECT_TRUE(s.HasDeclaration);
    // Tax due of 230 less the deductible 115.
    EXPECT_EQ(s.Payable, Money::FromInt(115));
    // The stored text validates against the program's copy of the official schema.
    const TXmlSchemaValidationResult valid = ValidateJpkVatXml(s.Xml, jvMonthly, 2026, 3, &Service->Validator());
    EXPECT_TRUE(valid.IsValid()) << valid.Error.toStdString();
    EXPECT_EQ(valid.Schema.FileName, U("Schemat_JPK_V7M(3)_v1-0E.xsd"));

    // A filing after acceptance and a correction before it are refused.
    TJpkVatRequest filing = Service->PrepareRequest(CompanyId, 2026, 3);
    // The request was prepared as a first filing. Turning it into a correction by hand is refused,
    // as the March file exists but was not accepted.
    filing.Purpose = jpCorrection;
    EXPECT_EQ(Raised<EJpkVatServiceError>([&] { Service->Generate(filing, U("anna")); }),
              U("Za 03.2026 nie ma przyjętego pliku JPK_VAT - złóż plik (cel 1), nie korektę."));
    // Each period's form version: version 2 up to January 2026, none before 2022.
    const TFormVersionCheck january = TJpkVatService::FormCheck(jvMonthly, 2026, 1);
    EXPECT_TRUE(january.CanGenerate()) << january.Message().toStdString();
    EXPECT_EQ(january.Code, U("JPK_V7M (2)"));
    EXPECT_FALSE(TJpkVatService::FormCheck(jvQuarterly, 2021, 12).CanGenerate());
    // A request the writer refuses stores nothing.
    TJpkVatRequest older = Service->PrepareRequest(CompanyId, 2026, 3);
    // Only the year is changed after a valid preparation, so the refusal comes from Generate
    // itself. The count for 2021 then shows that no row was left behind.
    older.Year = 2021;
    EXPECT_EQ(Raised<EJpkVatServiceError>([&] { Service->Generate(older, U("anna")); }),
              U("Okres JPK_V7: miesiąc od stycznia 2022 r. (JPK_V7(2) do stycznia 2026, JPK_V7(3) od lutego 2026)."));
    EXPECT_EQ(Service->Submissions().GetSubmissions(CompanyId, 2021).size(), 0);
}

TEST_F(JpkVatServiceTest, RequestsOfAQuarterAndTheirRefusals)
{
    // No settings are stored yet during these three calls, but each gets its own message: the
    // unknown company and the month 13 are reported as such and not as missing settings.
    EXPECT_EQ(Raised<EJpkVatServiceError>([&] { Service->PrepareRequest(CompanyId, 2026, 5); }),
              U("Brak ustawień VAT firmy na 05.2026 - uzupełnij je w oknie „Ustawienia podatkowe”."));
    EXPECT_EQ(Raised<EJpkVatServiceError>([&] { Service->PrepareRequest(999, 2026, 5); }),
              U("Firma o identyfikatorze 999 nie istnieje."));
    EXPECT_EQ(Raised<EJpkVatServiceError>([&] { Service->PrepareRequest(CompanyId, 2026, 13); }),
              U("Miesiąc JPK_VAT musi być z zakresu 1-12."));
    SetVat(vpQuarterly);
    // Two entries in each month of the second quarter: May's register has 2, and the quarter's
    // declaration collects 3 x 2 = 6.
    for (int month : {4, 5, 6})
        AddEntries(month);
    const TJpkVatRequest may = Service->PrepareRequest(CompanyId, 2026, 5);
    EXPECT_EQ(may.Variant, jvQuarterly);
    // In a quarterly settlement the middle month files only its register, so the request has no
    // declaration and no entries for one.
    EXPECT_FALSE(may.HasDeclaration());
    EXPECT_TRUE(may.DeclarationEntries.isEmpty());
    EXPECT_EQ(may.Entries.size(), 2);
    EXPECT_EQ(may.TaxOfficeCode, U("1471"));
    const TJpkVatRequest june = Service->PrepareRequest(CompanyId, 2026, 6);
    EXPECT_EQ(june.DeclarationEntries.size(), 6);
    // No file of this period was accepted before, so the request is a first filing.
    EXPECT_EQ(june.Purpose, jpFiling);
}

TEST_F(JpkVatServiceTest, WithoutTheCompanysEmailTheOwnersIsTaken)
{
    SetVat(vpMonthly);
    TCompany company;
    ASSERT_TRUE(Service->VatRegister().Companies().FindById(CompanyId, company));
    // The company is read back, stripped of its address and saved, which leaves the owner's
    // address as the one to fall back on.
    company.Email.clear();
    Service->VatRegister().Companies().Save(company);
    TTaxSettingsRepository repository(&Db.Connection());
    TOwner owner = TOwner::Make(CompanyId, Money::FromInt(100));
    owner.FirstName = U("Jan");
    owner.LastName = U("Kowalski");
    owner.Email = U("jan@kowalski.pl");
    repository.Owners().Save(owner);
    const TJpkVatRequest request = Service->PrepareRequest(CompanyId, 2026, 3);
    EXPECT_EQ(request.Taxpayer.Email, U("jan@kowalski.pl"));
    // The request also says where the address came from, so the text has to name the owner as well
    // as give the address.
    EXPECT_EQ(request.TaxpayerEmailSource, U("właściciela ") + owner.DisplayName().trimmed());
    // Guards the comparison above, which would also hold if the display name were empty on both
    // sides.
    EXPECT_TRUE(request.TaxpayerEmailSource.contains(U("Kowalski")));
}

TEST_F(JpkVatServiceTest, TheCarriedSurplusComesFromThePreviousDeclarationInWholeZloty)
{
    SetVat(vpMonthly);
    // The record is written directly and not generated, because the test needs a chosen surplus.
    // It then goes through the steps of a real filing: added, marked as sent to production, and
    // accepted with status 200 and a UPO.
    TJpkVatSubmission february;
    february.CompanyId = CompanyId;
    february.Year = 2026;
    february.Month = 2;
    february.FileName = U("JPK_V7M_2026-02.xml");
    february.Xml = U("<JPK/>");
    february.HasDeclaration = true;
    february.CarryForward = Money::Parse(u"150.50");
    Service->Submissions().Add(february);
    // Add has to come first: it gives the record the id that the next two calls use.
    Service->Submissions().MarkSent(february.Id, jgeProduction, jamAuthData, U("ref-2"), U("anna"));
    Service->Submissions().UpdateStatus(february.Id, TJpkStatus{200, U("ok"), {}, U("<UPO/>"), {}});
    EXPECT_EQ(Service->PrepareRequest(CompanyId, 2026, 3).CarryForward, 150); // half to the even neighbour
    // The month before May is April, which has no file, so nothing is carried; February's surplus
    // is not looked up across the gap.
    EXPECT_EQ(Service->PrepareRequest(CompanyId, 2026, 5).CarryForward, 0);
}

TEST_F(JpkVatServiceTest, ACompanyNotAnActivePayerFilesNothing)
{
    // The settings exist here, so the refusal comes from the payer's status and not from missing
    // settings.
    SetVat(vpMonthly, vpsExemptSubjective);
    EXPECT_EQ(Raised<EJpkVatServiceError>([&] { Service->PrepareRequest(CompanyId, 2026, 3); }),
              U("Firma nie jest czynnym podatnikiem VAT w 03.2026 - JPK_VAT nie jest składany."));
}

TEST_F(JpkVatServiceTest, SentWithAuthorisationDataThenAcceptedWithUpo)
{
    TFakeJpkGateway fake(SigSchema);
    UseFake(fake);
    const TJpkVatSubmission s = MarchFile();
    TJpkAuthData auth = Service->DefaultAuthData(CompanyId, QDate(2026, 4, 10));
    EXPECT_EQ(auth.Nip, U("7740001454"));
    auth.Amount = Money::FromInt(120000);
    // The refusal comes before anything is sent: the next line still finds the file unsent, and
    // the administrator can send it afterwards.
    EXPECT_EQ(Raised<EJpkVatServiceError>([&] { Service->SendWithAuthData(s.Id, jgeTest, auth, Clerk); }),
              PermissionDeniedMessage(upSend));
    EXPECT_EQ(Raised<EJpkVatServiceError>([&] { Service->RefreshStatus(s.Id, Admin); }), U("Plik nie został wysłany."));
    const TJpkVatSubmission sent = Service->SendWithAuthData(s.Id, jgeTest, auth, Admin);
    EXPECT_EQ(fake.LastProblem(), QString());
    EXPECT_EQ(fake.LastAuthNip(), U("7740001454"));
    // The gateway's decrypted copy equals the stored text, so packing and encrypting lost nothing.
    EXPECT_EQ(QString::fromUtf8(fake.LastFile()), s.Xml);
    EXPECT_TRUE(sent.IsSent());
    EXPECT_EQ(sent.AuthMethod, jamAuthData);
    EXPECT_EQ(sent.StatusCode, 120);
    // A file goes out once. Even the administrator cannot send it again while it is being
    // processed.
    EXPECT_EQ(Raised<EJpkVatServiceError>([&] { Service->SendWithAuthData(s.Id, jgeTest, auth, Admin); }),
              U("Plik JPK_V7M_2026-03_7740001454.xml został już wysłany."));
    // The fake still answers 120 (in progress) to the first status query and 200 to the second, so
    // the order of these two refreshes matters. The UPO is stored with the second answer.
    EXPECT_EQ(Service->RefreshStatus(s.Id, Admin).StatusCode, 120);
    const TJpkVatSubmission accepted = Service->RefreshStatus(s.Id, Admin);
    EXPECT_EQ(accepted.StatusCode, 200);
    EXPECT_TRUE(accepted.Upo.contains(accepted.ReferenceNumber));
}

TEST_F(JpkVatServiceTest, SentWithAQualifiedSignature)
{
    TFakeJpkGateway fake(SigSchema);
    UseFake(fake);
    const TJpkVatSubmission s = MarchFile();
    // No signer chosen is refused with a message for the user; the same file is then sent
    // normally, so the refusal left no mark on it.
    EXPECT_EQ(Raised<EJpkVatServiceError>([&] { Service->SendWithSignature(s.Id, jgeTest, nullptr, Admin); }),
              U("Wybierz certyfikat podpisu kwalifikowanego."));
    const IKsefSignerPtr signer = TKsefSelfSignedSigner::CreatePerson("Jan", "Kowalski", "TINPL-7740001454", kkaRsa);
    const TJpkVatSubmission sent = Service->SendWithSignature(s.Id, jgeTest, signer, Admin);
    EXPECT_EQ(fake.LastProblem(), QString());
    EXPECT_TRUE(fake.LastSigned());
    EXPECT_EQ(sent.AuthMethod, jamQualifiedSignature);
    EXPECT_EQ(sent.StatusCode, 120);
}

TEST_F(JpkVatServiceTest, ARefusedPartLeavesTheFileNotSent)
{
    TFakeJpkGateway fake(SigSchema);
    UseFake(fake);
    // Makes the fake refuse the uploaded part after the sending has already started. The value is
    // put back to 201 at the end, when the same file has to go through.
    fake.PartStatus = 500;
    const TJpkVatSubmission s = MarchFile();
    TJpkAuthData auth = Service->DefaultAuthData(CompanyId, QDate(2026, 4, 10));
    EXPECT_THROW(Service->SendWithAuthData(s.Id, jgeTest, auth, Admin), EJpkGatewayError);
    // The upload was marked when it began and cleared when the part was refused.
    TJpkVatSubmission read;
    ASSERT_TRUE(Service->Submissions().FindById(s.Id, read));
    EXPECT_FALSE(read.IsSent());
    EXPECT_EQ(read.StateText(), U("Niewysłany"));
    EXPECT_EQ(read.StatusCode, 0);

    // A failed exchange of a job whose mark was overtaken leaves the other mark alone.
    TJpkVatSendJob job = Service->PrepareSendWithAuthData(s.Id, jgeTest, auth, Admin);
    Service->Submissions().MarkSending(s.Id, U("ref7"), jgeTest, jamAuthData, U("anna"));
    // Counted here because the refused attempt above may already have added to it; only the
    // difference matters.
    const int puts = fake.PutCount();
    EXPECT_THROW(TJpkVatService::ExchangeSend(job, [&](const QString& r) { Service->RecordSending(job, r); }),
                 EJpkVatSubmissionError);
    EXPECT_EQ(fake.PutCount(), puts);
    // AbandonSend clears only the job's own mark. The row carries ref7 from the other sending, so
    // it stays untouched.
    Service->AbandonSend(job);
    ASSERT_TRUE(Service->Submissions().FindById(s.Id, read));
    EXPECT_EQ(read.ReferenceNumber, U("ref7"));
    // Removes the other sending's mark; otherwise the file would count as sent and the last
    // sending would be refused.
    Service->Submissions().ClearSending(s.Id);
    fake.PartStatus = 201;
    EXPECT_TRUE(Service->SendWithAuthData(s.Id, jgeTest, auth, Admin).IsSent());
}

TEST_F(JpkVatServiceTest, TheExchangeRunsOnAWorkerWithoutTheDatabase)
{
    TFakeJpkGateway fake(SigSchema);
    UseFake(fake);
    const TJpkVatSubmission s = MarchFile();
    const TJpkAuthData auth = Service->DefaultAuthData(CompanyId, QDate(2026, 4, 10));
    const auto ignore = [](const QString&) {};
    // Set before the exchange starts, so the first job is stopped before a part goes out.
    std::atomic_bool cancel = true;
    {
        TJpkVatSendJob job = Service->PrepareSendWithAuthData(s.Id, jgeTest, auth, Admin);
        EXPECT_FALSE(job.Package.Key.isEmpty());
        EXPECT_THROW(TJpkVatService::ExchangeSend(job, ignore, &cancel), EAbort);
        EXPECT_TRUE(job.Package.Key.isEmpty()); // the key is wiped on a cancel too
        EXPECT_EQ(fake.PutCount(), 0);
        // An exchange nobody records is refused.
        TJpkVatSendJob unrecorded = Service->PrepareSendWithAuthData(s.Id, jgeTest, auth, Admin);
        // The callback is what records the reference. Without one, an interrupted upload would
        // leave no trace in the database, so a null callback is an error, and the key is wiped in
        // this case too.
        EXPECT_THROW(TJpkVatService::ExchangeSend(unrecorded, nullptr), EArgumentNilError);
        EXPECT_TRUE(unrecorded.Package.Key.isEmpty());
    }
    cancel = false;
    // A new job is needed because a finished or refused exchange has wiped its key and cannot be
    // repeated.
    TJpkVatSendJob job = Service->PrepareSendWithAuthData(s.Id, jgeTest, auth, Admin);
    // The worker hands the reference to this (the database's) thread and waits
    // until the upload is recorded before the parts go.
    std::promise<QString> told;
    std::promise<void> recorded;
    std::thread worker([&] {
        try {
            TJpkVatService::ExchangeSend(job, [&](const QString& reference) {
                told.set_value(reference);
                recorded.get_future().wait();
            }, &cancel);
        } catch (...) {
            // If the exchange fails before the reference is told, the error travels through the
            // same promise, so get() below throws it and does not wait for a value that will never
            // come.
            told.set_exception(std::current_exception());
        }
    });
    const QString reference = told.get_future().get();
    // Done on this thread, since the worker has no access to the database. The row is in the
    // sending state from here on, and the worker still waits, so no part has been uploaded.
    Service->RecordSending(job, reference);
    TJpkVatSubmission during;
    ASSERT_TRUE(Service->Submissions().FindById(s.Id, during));
    EXPECT_TRUE(during.IsSending());
    EXPECT_EQ(during.ReferenceNumber, reference);
    EXPECT_EQ(during.StateText(), U("W trakcie weryfikacji: ") + kJpkVatSendingDescription);
    EXPECT_EQ(fake.PutCount(), 0);
    recorded.set_value();
    // The worker writes into the job, so it may be read here only after the join.
    worker.join();
    EXPECT_EQ(job.ReferenceNumber, reference);
    EXPECT_TRUE(job.Package.Key.isEmpty());
    // The last of three steps: preparing and recording use the database, the exchange between them
    // does not. This one ends the sending state and stores the time and the user the job was
    // prepared for.
    const TJpkVatSubmission sent = Service->RecordSend(job);
    EXPECT_EQ(sent.ReferenceNumber, reference);
    EXPECT_FALSE(sent.IsSending());
    EXPECT_TRUE(sent.SentAt.isValid());
    EXPECT_EQ(sent.SentBy, U("admin"));
}

// A program sending a file that is killed while the gateway holds its parts.
const TChildRoutineRegistration KilledUploadRoutine("jpkvat-killed-upload", [](const QStringList& a) {
    // A new process has none of the fixture's registrations, so the catalogue and the schemas are
    // registered again.
    RegisterAppFunctionCatalogue();
    RegisterJpkVatSchemas();
    TDbConnection connection;
    connection.OpenSQLite(a[0], false);
    TJpkVatService service(&connection, nullptr, std::make_shared<TJdgVatCompanyData>(connection));
    service.GatewayAddress = a[1];
    // The certificate is binary and the arguments are text, so it travels as Base64.
    service.GatewayCertificate = QByteArray::fromBase64(a[2].toLatin1());
    TUser admin;
    admin.Login = U("admin");
    admin.IsAdmin = true;
    const int id = a[3].toInt();
    TJpkVatSubmission s;
    service.Submissions().FindById(id, s);
    service.SendWithAuthData(id, jgeProduction, service.DefaultAuthData(s.CompanyId, QDate(2026, 4, 10)), admin);
    return 0;
});

TEST_F(JpkVatServiceTest, AnUploadKilledAfterItBeganStaysSentWithItsReference)
{
    TFakeJpkGateway fake(SigSchema);
    UseFake(fake);
    // The fake keeps the part without answering, which gives the test a moment when the upload has
    // begun but cannot finish.
    fake.HoldParts = true;
    const TJpkVatSubmission s = MarchFile();
    const std::unique_ptr<QProcess> program =
        StartChild(U("jpkvat-killed-upload"), {Db.FilePath(), fake.BaseUrl(),
                                               QString::fromLatin1(fake.CertificateDer().toBase64()),
                                               QString::number(s.Id)});
    // The reference is recorded before the parts are sent, so once a part has arrived the row is
    // already written. Killing the program earlier could leave nothing to find.
    ASSERT_TRUE(fake.WaitForHeldPart()) << program->readAllStandardError().toStdString();
    // Killed and not asked to close, so the program cannot clear its mark. The wait has no time
    // limit because the process must be gone before the database is opened again.
    program->kill();
    program->waitForFinished(-1);

    // The program opened again finds the file in verification under the gateway's reference.
    const auto connection = Db.OpenAnother();
    // A second service on its own connection stands in for the restarted program and knows only
    // what the killed one had written to the database.
    TJpkVatService reopened(connection.get());
    reopened.GatewayAddress = fake.BaseUrl();
    reopened.GatewayCertificate = fake.CertificateDer();
    TJpkVatSubmission row;
    ASSERT_TRUE(reopened.Submissions().FindById(s.Id, row));
    EXPECT_EQ(row.ReferenceNumber, fake.LastReference());
    EXPECT_EQ(row.Environment, jgeProduction);
    EXPECT_EQ(row.AuthMethod, jamAuthData);
    EXPECT_EQ(row.SentBy, U("admin"));
    EXPECT_EQ(row.StateText(), U("W trakcie weryfikacji: ") + kJpkVatSendingDescription);
    const TJpkAuthData auth = reopened.DefaultAuthData(CompanyId, QDate(2026, 4, 10));
    EXPECT_EQ(Raised<EJpkVatServiceError>([&] { reopened.SendWithAuthData(s.Id, jgeProduction, auth, Admin); }),
              U("Plik JPK_V7M_2026-03_7740001454.xml został już wysłany."));
    // A further file for March can be generated, but production refuses to send it while the first
    // one is unsettled.
    const TJpkVatSubmission next = reopened.Generate(reopened.PrepareRequest(CompanyId, 2026, 3), U("anna"));
    EXPECT_EQ(Raised<EJpkVatServiceError>([&] { reopened.SendWithAuthData(next.Id, jgeProduction, auth, Admin); }),
              U("Plik JPK_V7M_2026-03_7740001454.xml za ten okres jest jeszcze weryfikowany przez MF - sprawdź jego "
                "stan przed wysłaniem kolejnego."));

    // The gateway's status settles it; the period's next file then goes.
    const TJpkVatSubmission settled = reopened.RefreshStatus(s.Id, Admin);
    EXPECT_TRUE(settled.IsRejected());
    EXPECT_EQ(settled.StateText(), U("Odrzucony: Sesja wygasła - nie zakończono wysyłki plików"));
    fake.HoldParts = false;
    const TJpkVatSubmission sent = reopened.SendWithAuthData(next.Id, jgeProduction, auth, Admin);
    EXPECT_FALSE(sent.IsSending());
    EXPECT_EQ(sent.ReferenceNumber, fake.LastReference());
    EXPECT_EQ(fake.LastProblem(), QString());
}

TEST_F(JpkVatServiceTest, TheOutsideSignatureMustBelongToThePreparation)
{
    TFakeJpkGateway fake(SigSchema);
    UseFake(fake);
    const TJpkVatSubmission s = MarchFile();
    // Nothing was prepared yet, and this is reported before the missing signature of the document
    // is.
    EXPECT_EQ(Raised<EJpkVatServiceError>([&] { Service->SendExternallySigned(s.Id, jgeTest, U("<x/>"), Admin); }),
              U("Najpierw przygotuj metadane do podpisu - klucz szyfrujący nie jest zapisywany, więc podpisany plik "
                "musi pochodzić z tej samej sesji programu."));
    // Each preparation makes a new package with a new document and replaces the previous one, so
    // only the second document can still be sent.
    const QString first = Service->PrepareExternalSignature(s.Id, jgeTest, Admin);
    const QString second = Service->PrepareExternalSignature(s.Id, jgeTest, Admin);
    EXPECT_NE(first, second);
    EXPECT_EQ(Raised<EJpkVatServiceError>([&] { Service->SendExternallySigned(s.Id, jgeTest, first, Admin); }),
              U("Podpisany plik metadanych nie dotyczy przygotowanej wysyłki."));
    // The right document without a signature is refused too, but neither refusal uses up the
    // waiting package: the signed document below is still accepted.
    EXPECT_EQ(Raised<EJpkVatServiceError>([&] { Service->SendExternallySigned(s.Id, jgeTest, second, Admin); }),
              U("Plik metadanych nie zawiera podpisu."));

    // Signed elsewhere with the signer's own key: an enveloped XAdES signature of the exported document.
    const qsizetype open = second.indexOf(u"<InitUpload");
    const qsizetype content = second.indexOf(u'>', open) + 1;
    const qsizetype close = second.lastIndexOf(u"</InitUpload>");
    const IKsefSignerPtr outside = TKsefSelfSignedSigner::CreatePerson("Jan", "Kowalski", "TINPL-7740001454", kkaEcdsa);
    const QString signedDocument =
        XadesSignEnveloped(second.mid(open, content - open), second.mid(content, close - content),
                           U("</InitUpload>"), outside, Clock::NowUtc());
    const TJpkVatSubmission sent = Service->SendExternallySigned(s.Id, jgeTest, signedDocument, Admin);
    EXPECT_EQ(fake.LastProblem(), QString());
    EXPECT_TRUE(fake.LastSigned());
    EXPECT_EQ(QString::fromUtf8(fake.LastFile()), s.Xml);
    EXPECT_EQ(sent.AuthMethod, jamExternalSignature);
    // The package went with the sending: signing the same document again finds nothing waiting.
    EXPECT_EQ(Raised<EJpkVatServiceError>([&] { Service->SendExternallySigned(s.Id, jgeTest, signedDocument, Admin); }),
              U("Najpierw przygotuj metadane do podpisu - klucz szyfrujący nie jest zapisywany, więc podpisany plik "
                "musi pochodzić z tej samej sesji programu."));
}

TEST_F(JpkVatServiceTest, ProductionRefusesWhileAnotherFileIsVerified)
{
    TFakeJpkGateway fake(SigSchema);
    UseFake(fake);
    const TJpkVatSubmission first = MarchFile();
    // The first file is marked as sent without going through the gateway, which leaves it
    // unsettled for the checks below.
    Service->Submissions().MarkSent(first.Id, jgeProduction, jamAuthData, U("ref-1"), U("anna"));
    const TJpkVatSubmission second = Service->Generate(Service->PrepareRequest(CompanyId, 2026, 3), U("anna"));
    EXPECT_EQ(second.FileName, U("JPK_V7M_2026-03_7740001454.xml"));
    TJpkAuthData auth = Service->DefaultAuthData(CompanyId, QDate(2026, 4, 10));
    EXPECT_EQ(Raised<EJpkVatServiceError>([&] { Service->SendWithAuthData(second.Id, jgeProduction, auth, Admin); }),
              U("Plik JPK_V7M_2026-03_7740001454.xml za ten okres jest jeszcze weryfikowany przez MF - sprawdź jego "
                "stan przed wysłaniem kolejnego."));
    // The block holds for production only: the same file goes to the test environment while the
    // first is still being verified.
    EXPECT_TRUE(Service->SendWithAuthData(second.Id, jgeTest, auth, Admin).IsSent());

    // Accepted: a new request is a correction, named with the count of the period's files.
    Service->Submissions().UpdateStatus(first.Id, TJpkStatus{200, U("ok"), {}, U("<UPO/>"), {}});
    TJpkVatRequest correction = Service->PrepareRequest(CompanyId, 2026, 3);
    EXPECT_EQ(correction.Purpose, jpCorrection);
    correction.CorrectionReason = U("Błędna stawka na fakturze FV/1");
    // The number is the one passed in, here 2. Generate numbers the file itself: March already has
    // two files, so the correction is the third and gets KOR_3.
    EXPECT_EQ(TJpkVatService::FileNameFor(correction, 2), U("JPK_V7M_2026-03_7740001454_KOR_2.xml"));
    EXPECT_EQ(Service->Generate(correction, U("anna")).FileName, U("JPK_V7M_2026-03_7740001454_KOR_3.xml"));
}

TEST(JpkVatServiceTexts, RevenueYearAndImportText)
{
    // The revenue year is two years before the given date, up to the last day of December: 2026
    // gives 2024.
    EXPECT_EQ(TJpkVatService::AuthRevenueYear(QDate(2026, 12, 31)), 2024);
    TVatDocumentsImport import;
    import.Sales.Added = 2;
    import.Purchases.Warnings << U("uwaga");
    const QString text = VatDocumentsImportText(import);
    // The part on cash register reports is left out while nothing was imported from them and
    // appears below once one entry is added.
    EXPECT_FALSE(text.contains(U(" Raporty z kasy (RO): ")));
    EXPECT_TRUE(text.startsWith(U("Sprzedaż: Dodano wpisów: 2")));
    EXPECT_FALSE(text.endsWith(U(" uwaga")));
    import.FiscalReports.Added = 1;
    EXPECT_TRUE(VatDocumentsImportText(import).contains(U(" Raporty z kasy (RO): Dodano wpisów: 1")));
}

} // namespace
} // namespace vendaro::test
