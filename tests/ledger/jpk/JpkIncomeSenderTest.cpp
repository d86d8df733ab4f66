// Storing and sending the income JPK files to the fake JPK gateway on
// 127.0.0.1: authorisation data, a qualified signature, metadata signed
// outside the program, the sending check, the status with the UPO, two
// stations sending one file, and an upload killed after it began.
#include "ksef/client/KsefXades.h"
#include "ledger/jpk/JpkIncomeTestSupport.h"
#include "support/ChildProcess.h"
#include "tax/opening/OpeningBalanceRepository.h"

#include <QCryptographicHash>
#include <future>
#include <thread>


namespace vendaro::test {
namespace {

using JpkIncomeSenderTest = TJpkIncomeFixture;

const QString kPersonFile = QStringLiteral("JPK_PKPIR_7740001454_2026-01-01_2026-12-31.xml");
// This shorter message comes from the sender's own check before anything goes out. The
// repository's message for a lost race adds the reference number and has another exception type.
const QString kAlreadySent = QStringLiteral("Plik JPK_PKPIR_7740001454_2026-01-01_2026-12-31.xml został już wysłany.");

TEST_F(JpkIncomeSenderTest, SavedThenSentWithAuthorisationDataAndAccepted)
{
    TFakeJpkGateway fake(kJpkIncomeSigSchema);
    UseFake(fake);
    const int owner = Person("Kowalski", "7740001454", "100");
    Book(1, 10, 1, "FV 1/2026");
    const TJpkIncomeFile file = Service->Generate(CompanyId, owner, 2026, 1, 12, jipFirst);
    // Save only stores the file: nothing goes to the gateway, and the environment stays at test
    // until a sending sets it.
    const TJpkIncomeSubmission s = Sender->Save(file, CompanyId, owner, U("anna"));
    EXPECT_EQ(s.OwnerId, owner);
    EXPECT_EQ(s.Year, 2026);
    EXPECT_EQ(s.FileName, kPersonFile);
    EXPECT_EQ(s.SchemaCode, U("JPK_PKPIR (3)"));
    EXPECT_EQ(s.Environment, jgeTest);
    // The hash is taken over the UTF-8 bytes of the text and written in Base64, not in
    // hexadecimal.
    EXPECT_EQ(s.Sha256,
              QString::fromLatin1(QCryptographicHash::hash(file.Xml.toUtf8(), QCryptographicHash::Sha256).toBase64()));
    EXPECT_EQ(Raised<EJpkIncomeSendError>([&] { Sender->RefreshStatus(s.Id); }), U("Plik nie został wysłany."));
    EXPECT_EQ(Raised<EJpkIncomeSendError>([&] { Sender->RefreshStatus(999); }),
              U("Plik JPK o identyfikatorze 999 nie istnieje."));
    // Wrong authorisation data are refused before the row is marked, which is why the same file
    // can still be sent below.
    TJpkAuthData wrong = Auth(owner);
    wrong.Nip = U("123");
    EXPECT_EQ(Raised<EJpkIncomeSendError>([&] { Sender->SendWithAuthData(s.Id, jgeTest, wrong, U("jan")); }),
              U("Dane autoryzujące: nieprawidłowy NIP."));

    const TJpkIncomeSubmission sent = Sender->SendWithAuthData(s.Id, jgeTest, Auth(owner), U("jan"));
    EXPECT_EQ(fake.LastProblem(), QString());
    EXPECT_EQ(fake.LastAuthNip(), U("7740001454"));
    // The gateway's unpacked copy must equal the generated text, which checks the packing and
    // encryption from end to end.
    EXPECT_EQ(QString::fromUtf8(fake.LastFile()), file.Xml);
    EXPECT_EQ(sent.ReferenceNumber, fake.LastReference());
    EXPECT_EQ(sent.AuthMethod, jamAuthData);
    EXPECT_EQ(sent.SentBy, U("jan"));
    EXPECT_FALSE(sent.IsSending());
    EXPECT_EQ(sent.StateText(),
              U("W trakcie weryfikacji: Sesja zakończona, trwa weryfikacja dokumentu (środowisko testowe)"));
    EXPECT_EQ(Raised<EJpkIncomeSendError>([&] { Sender->SendWithAuthData(s.Id, jgeTest, Auth(owner), U("jan")); }),
              kAlreadySent);
    // The fake answers the first question with 120 and the second with an acceptance and its UPO.
    // Other tests here rely on this, so they ask twice to get a file accepted.
    EXPECT_EQ(Sender->RefreshStatus(s.Id).StatusCode, 120);
    const TJpkIncomeSubmission accepted = Sender->RefreshStatus(s.Id);
    EXPECT_TRUE(accepted.IsAccepted());
    EXPECT_TRUE(accepted.Upo.contains(accepted.ReferenceNumber));
    EXPECT_EQ(accepted.StateText(), U("Przyjęty (UPO) (środowisko testowe)"));
}

TEST_F(JpkIncomeSenderTest, ACompanysFileGoesOnlyWithASignature)
{
    TFakeJpkGateway fake(kJpkIncomeSigSchema);
    UseFake(fake);
    // Two owners with 50 each make this a company's file. Its name therefore carries the company's
    // NIP, 5261040828, and not the owner's.
    const int owner = Person("Kowalski", "7740001454", "50");
    Person("Nowak", "5213017228", "50");
    Book(1, 10, 1, "FV 1/2026");
    const TJpkIncomeSubmission s = Stored(owner);
    EXPECT_EQ(s.FileName, U("JPK_PKPIR_5261040828_2026-01-01_2026-12-31.xml"));
    EXPECT_EQ(Raised<EJpkIncomeSendError>([&] { Sender->SendWithAuthData(s.Id, jgeTest, Auth(owner), U("jan")); }),
              U("Plik spółki wysyła się z podpisem kwalifikowanym albo zaufanym - dane autoryzujące są tylko dla "
                "podatnika będącego osobą fizyczną."));
    EXPECT_EQ(fake.LastReference(), QString()); // nothing reached the gateway
    // A missing signer is reported as a message for the user, and the file remains free to be sent
    // with the real one below.
    EXPECT_EQ(Raised<EJpkIncomeSendError>([&] { Sender->SendWithSignature(s.Id, jgeTest, nullptr, U("jan")); }),
              U("Wybierz certyfikat podpisu kwalifikowanego."));
    const IKsefSignerPtr signer = TKsefSelfSignedSigner::CreatePerson("Jan", "Kowalski", "TINPL-7740001454", kkaRsa);
    const TJpkIncomeSubmission sent = Sender->SendWithSignature(s.Id, jgeTest, signer, U("jan"));
    EXPECT_EQ(fake.LastProblem(), QString());
    EXPECT_TRUE(fake.LastSigned());
    EXPECT_EQ(sent.AuthMethod, jamQualifiedSignature);
    EXPECT_EQ(sent.StatusCode, 120);
}

// An accepted first filing of the year: another first filing only to the test
// environment, a correction anywhere; a file in verification holds back the next.
TEST_F(JpkIncomeSenderTest, TheSendingCheckOfProduction)
{
    TFakeJpkGateway fake(kJpkIncomeSigSchema);
    UseFake(fake);
    const int owner = Person("Kowalski", "7740001454", "100");
    Book(1, 10, 1, "FV 1/2026");
    // All three files are stored before the first is sent, so the differences below come from the
    // check at sending and not from the one who created them.
    const TJpkIncomeSubmission first = Stored(owner);
    const TJpkIncomeSubmission again = Stored(owner);
    const TJpkIncomeSubmission correction = Stored(owner, jipCorrection);
    Sender->SendWithAuthData(first.Id, jgeProduction, Auth(owner), U("jan"));
    // The first file has status 120 at this point. Until its result is known, another production
    // file of the year is held back.
    EXPECT_EQ(Raised<EJpkIncomeSendError>([&] { Sender->SendWithAuthData(again.Id, jgeProduction, Auth(owner), U("jan")); }),
              U("Plik ") + kPersonFile + U(" jest jeszcze weryfikowany przez MF - sprawdź jego stan przed wysłaniem "
                                           "kolejnego."));
    Sender->RefreshStatus(first.Id);
    // The assertion stops the test here if the first file isn't accepted, because the refusal
    // below depends on it.
    ASSERT_TRUE(Sender->RefreshStatus(first.Id).IsAccepted());
    EXPECT_EQ(Raised<EJpkIncomeSendError>([&] { Sender->SendWithAuthData(again.Id, jgeProduction, Auth(owner), U("jan")); }),
              U("Za 2026 r. przyjęto już plik ") + kPersonFile + U(" - utwórz plik z celem „korekta”."));
    EXPECT_TRUE(Sender->SendWithAuthData(again.Id, jgeTest, Auth(owner), U("jan")).IsSent());
    EXPECT_TRUE(Sender->SendWithAuthData(correction.Id, jgeProduction, Auth(owner), U("jan")).IsSent());
    EXPECT_EQ(fake.LastProblem(), QString());
}

TEST_F(JpkIncomeSenderTest, TheOutsideSignatureMustBelongToThePreparation)
{
    TFakeJpkGateway fake(kJpkIncomeSigSchema);
    UseFake(fake);
    const int owner = Person("Kowalski", "7740001454", "100");
    Book(1, 10, 1, "FV 1/2026");
    const TJpkIncomeSubmission s = Stored(owner);
    // The encryption key lives only in the sender's memory, so signed metadata can't be sent
    // without a preparation made by the same sender.
    EXPECT_EQ(Raised<EJpkIncomeSendError>([&] { Sender->SendExternallySigned(s.Id, jgeTest, U("<x/>"), U("jan")); }),
              U("Najpierw przygotuj metadane do podpisu - klucz szyfrujący nie jest zapisywany, więc podpisany plik "
                "musi pochodzić z tej samej sesji programu."));
    const QString first = Sender->PrepareExternalSignature(s.Id, jgeTest);
    // A second preparation replaces the first. Metadata signed from the first would describe a key
    // that is no longer held, so they are refused below.
    const QString second = Sender->PrepareExternalSignature(s.Id, jgeTest);
    EXPECT_NE(first, second);
    EXPECT_TRUE(second.contains(U("systemCode=\"JPK_PKPIR (3)\"")));
    EXPECT_TRUE(second.contains(U(">JPK_PKPIR</FormCode>")));
    EXPECT_EQ(Raised<EJpkIncomeSendError>([&] { Sender->SendExternallySigned(s.Id, jgeTest, first, U("jan")); }),
              U("Podpisany plik metadanych nie dotyczy przygotowanej wysyłki."));
    // The right document without a signature is refused, but the preparation stays: the signed
    // version of it is sent further down.
    EXPECT_EQ(Raised<EJpkIncomeSendError>([&] { Sender->SendExternallySigned(s.Id, jgeTest, second, U("jan")); }),
              U("Plik metadanych nie zawiera podpisu."));
    // A sender of another session knows nothing of this preparation.
    TJpkIncomeSender other(Submissions.get(), Repo.get());
    EXPECT_THROW(other.SendExternallySigned(s.Id, jgeTest, second, U("jan")), EJpkIncomeSendError);

    // XadesSignEnveloped takes the start tag, the content and the end tag separately. For
    // <InitUpload a="b">text</InitUpload> the cuts give <InitUpload a="b">, then text, then the
    // end tag passed as a literal. Anything before the root element is left out.
    const qsizetype open = second.indexOf(u"<InitUpload");
    const qsizetype content = second.indexOf(u'>', open) + 1;
    const qsizetype close = second.lastIndexOf(u"</InitUpload>");
    const IKsefSignerPtr outside = TKsefSelfSignedSigner::CreatePerson("Jan", "Kowalski", "TINPL-7740001454", kkaEcdsa);
    const QString signedDocument = XadesSignEnveloped(second.mid(open, content - open),
                                                      second.mid(content, close - content), U("</InitUpload>"),
                                                      outside, Clock::NowUtc());
    const TJpkIncomeSubmission sent = Sender->SendExternallySigned(s.Id, jgeTest, signedDocument, U("jan"));
    EXPECT_EQ(fake.LastProblem(), QString());
    EXPECT_TRUE(fake.LastSigned());
    EXPECT_EQ(sent.AuthMethod, jamExternalSignature);
    // A completed sending uses up the preparation. The repeated call therefore gets the message
    // about preparing first and not the one about a file already sent.
    EXPECT_EQ(Raised<EJpkIncomeSendError>([&] { Sender->SendExternallySigned(s.Id, jgeTest, signedDocument, U("jan")); }),
              U("Najpierw przygotuj metadane do podpisu - klucz szyfrujący nie jest zapisywany, więc podpisany plik "
                "musi pochodzić z tej samej sesji programu."));
}

TEST_F(JpkIncomeSenderTest, DefaultAuthorisationDataTakeTheReturnOfTwoYearsBack)
{
    const int owner = Person("Kowalski", "7740001454", "100");
    TOpeningBalanceRepository opening(&Db.Connection());
    opening.CreateSchema();
    // The amount is looked up under the year of the given date minus two: 2027 takes 2025
    // (123456.78) and 2026 takes 2024 (98000.00). For 2028 that would be 2026, which has no row,
    // so the amount is zero.
    for (const auto& [year, revenue] : {std::pair{2024, "98000.00"}, std::pair{2025, "123456.78"}}) {
        TAnnualTurnover t = TAnnualTurnover::Make(CompanyId, year, M("0"), M("0"));
        // The flag tells a known revenue from one never entered, so it is set together with the
        // amount.
        t.HasTaxReturnRevenue = true;
        t.TaxReturnRevenue = M(revenue);
        opening.SaveTurnover(t, U("anna"));
    }
    const TJpkAuthData data = Sender->DefaultAuthData(owner, QDate(2027, 3, 1));
    EXPECT_EQ(data.Nip, U("7740001454"));
    EXPECT_EQ(data.FirstName, U("Jan"));
    EXPECT_EQ(data.LastName, U("Kowalski"));
    EXPECT_EQ(data.BirthDate, QDate(1980, 5, 17));
    EXPECT_EQ(data.Amount, M("123456.78"));
    EXPECT_EQ(Sender->DefaultAuthData(owner, QDate()).Amount, M("123456.78")); // today is in 2027
    EXPECT_EQ(Sender->DefaultAuthData(owner, QDate(2026, 5, 1)).Amount, M("98000.00"));
    EXPECT_TRUE(Sender->DefaultAuthData(owner, QDate(2028, 1, 1)).Amount.IsZero());
    // An unknown owner gives empty data and no exception, so the caller has to check what comes
    // back.
    EXPECT_TRUE(Sender->DefaultAuthData(999, QDate(2027, 3, 1)).Nip.isEmpty());
}

// Two stations send one file at once: the gateway's reference marks the row
// before any part goes, so one upload completes and the other stops.
TEST_F(JpkIncomeSenderTest, TwoStationsSendingOneFileCompleteOneUpload)
{
    TFakeJpkGateway fake(kJpkIncomeSigSchema);
    UseFake(fake);
    const int owner = Person("Kowalski", "7740001454", "100");
    Book(1, 10, 1, "FV 1/2026");
    const TJpkIncomeSubmission s = Stored(owner);
    // The second station has its own connection, repositories and sender over the same file. Its
    // gateway address and certificate are set by hand, as UseFake was called for the fixture.
    const auto otherConnection = Db.OpenAnother();
    TLedgerRepository otherLedger(otherConnection.get());
    TJpkIncomeRepository otherSubmissions(otherConnection.get());
    TJpkIncomeSender other(&otherSubmissions, &otherLedger);
    other.GatewayAddress = fake.BaseUrl();
    other.GatewayCertificate = fake.CertificateDer();

    // Both pass the check before either has an answer.
    TJpkIncomeSendJob a = Sender->PrepareSendWithAuthData(s.Id, jgeProduction, Auth(owner), U("jan"));
    TJpkIncomeSendJob b = other.PrepareSendWithAuthData(s.Id, jgeProduction, Auth(owner), U("ewa"));
    // The first exchange runs on a worker without the database; its reference
    // is recorded here, on the database's thread, before any part goes.
    std::promise<QString> told;
    // Two promises hand the turns over: told brings the reference from the worker to this thread,
    // and recorded lets the worker go on once the row is marked.
    std::promise<void> recorded;
    std::thread worker([&] {
        try {
            // The callback runs on the worker between the gateway's answer and the first part.
            // While it waits, no part can go.
            TJpkIncomeSender::ExchangeSend(a, [&](const QString& reference) {
                told.set_value(reference);
                recorded.get_future().wait();
            });
        } catch (...) {
            // A failure before the reference arrives is handed to get() below. Without this get()
            // would wait forever, and an exception leaving the thread's function would end the
            // process.
            told.set_exception(std::current_exception());
        }
    });
    const QString reference = told.get_future().get();
    Sender->RecordSending(a, reference);
    // The worker is still waiting in its callback, so the count must be zero while the other
    // station already sees the mark.
    EXPECT_EQ(fake.PutCount(), 0);
    EXPECT_TRUE(otherSubmissions.Load(s.Id).IsSending());
    recorded.set_value();
    // Joining comes before the count is read and before a is used again, as the worker writes to
    // both until it ends.
    worker.join();
    const int puts = fake.PutCount();
    EXPECT_GT(puts, 0);
    // Here the callback itself fails: RecordSending finds the row marked with the first reference
    // and raises. The exception passes through ExchangeSend, which stops before the parts.
    EXPECT_EQ(Raised<EJpkIncomeSubmissionError>([&] {
                  TJpkIncomeSender::ExchangeSend(b, [&](const QString& reference) { other.RecordSending(b, reference); });
              }),
              U("Plik ") + kPersonFile + U(" został już wysłany (numer referencyjny ") + a.ReferenceNumber + U(")."));
    EXPECT_EQ(fake.PutCount(), puts); // no part of the second upload went
    // The key is wiped when the exchange fails, so a job that has failed can't be continued.
    EXPECT_TRUE(b.Package.Key.isEmpty());
    other.AbandonSend(b); // its failure takes nothing of the first mark
    // The last step again runs on the database's thread: it turns the sending mark into a
    // completed sending under the same reference.
    const TJpkIncomeSubmission sent = Sender->RecordSend(a);
    EXPECT_EQ(sent.ReferenceNumber, a.ReferenceNumber);
    EXPECT_EQ(sent.SentBy, U("jan"));
    EXPECT_TRUE(sent.SentAt.isValid());
    // The gateway holds the first upload whole; the second never got past its start.
    EXPECT_EQ(Sender->RefreshStatus(s.Id).StatusCode, 120);
    EXPECT_TRUE(Sender->RefreshStatus(s.Id).IsAccepted());
    // The row holds just the first reference, so the state of the second upload is asked for
    // directly at the gateway. Its 400 shows an upload that was begun and not completed.
    TJpkGatewayClient client(fake.BaseUrl(), DefaultJpkTransport());
    EXPECT_EQ(client.Status(b.ReferenceNumber).Code, 400);
}

TEST_F(JpkIncomeSenderTest, ARefusedPartLeavesTheFileNotSent)
{
    TFakeJpkGateway fake(kJpkIncomeSigSchema);
    UseFake(fake);
    fake.PartStatus = 500;
    const int owner = Person("Kowalski", "7740001454", "100");
    Book(1, 10, 1, "FV 1/2026");
    const TJpkIncomeSubmission s = Stored(owner);
    // The log is watched from before the sending, since the line looked for below is written in
    // the middle of it.
    TLedgerLogTail log;
    EXPECT_THROW(Sender->SendWithAuthData(s.Id, jgeTest, Auth(owner), U("jan")), EJpkGatewayError);
    // The row was marked when the reference came, and the failure has to clear that mark.
    // Otherwise the file would look sent and couldn't be tried again.
    const TJpkIncomeSubmission read = Submissions->Load(s.Id);
    EXPECT_FALSE(read.IsSent());
    EXPECT_EQ(read.StateText(), U("Niewysłany"));
    EXPECT_EQ(read.ReferenceNumber, QString());
    // The reference went to the log the moment the gateway gave it.
    EXPECT_TRUE(log.Text().contains(U("numer referencyjny ") + fake.LastReference())) << log.Text().toStdString();
    // With the gateway accepting parts again, the same stored file goes through, so the failed
    // attempt left nothing in its way.
    fake.PartStatus = 201;
    EXPECT_TRUE(Sender->SendWithAuthData(s.Id, jgeTest, Auth(owner), U("jan")).IsSent());
    // The flag is set before the exchange starts, so it stops at its first check with EAbort. The
    // key must be wiped after a cancellation just as after a failure.
    std::atomic_bool cancel = true;
    const TJpkIncomeSubmission next = Stored(owner);
    TJpkIncomeSendJob job = Sender->PrepareSendWithAuthData(next.Id, jgeTest, Auth(owner), U("jan"));
    EXPECT_THROW(TJpkIncomeSender::ExchangeSend(job, [](const QString&) {}, &cancel), EAbort);
    EXPECT_TRUE(job.Package.Key.isEmpty());
}

// A program sending a file that is killed while the gateway holds its parts.
const TChildRoutineRegistration KilledUploadRoutine("jpkincome-killed-upload", [](const QStringList& a) {
    TDbConnection connection;
    // The arguments come in the order the test passes them: database file, gateway address,
    // certificate in Base64 and submission id.
    connection.OpenSQLite(a[0], false);
    TLedgerRepository ledger(&connection);
    TJpkIncomeRepository submissions(&connection);
    // The fixture doesn't run in this process, so the schemas have to be registered here before
    // the sender needs them.
    ClearBuiltInSchemaFiles();
    RegisterJpkIncomeSchemas();
    TJpkIncomeSender sender(&submissions, &ledger);
    sender.GatewayAddress = a[1];
    sender.GatewayCertificate = QByteArray::fromBase64(a[2].toLatin1());
    const int id = a[3].toInt();
    const TJpkIncomeSubmission s = submissions.Load(id);
    TJpkAuthData auth = sender.DefaultAuthData(s.OwnerId, QDate(2027, 2, 15));
    // DefaultAuthData gives a zero amount when no return of two years back is stored, so a sum is
    // filled in here.
    auth.Amount = Money::FromInt(120000);
    sender.SendWithAuthData(id, jgeProduction, auth, QStringLiteral("jan"));
    return 0;
});

TEST_F(JpkIncomeSenderTest, AnUploadKilledAfterItBeganStaysInVerificationWithItsReference)
{
    TFakeJpkGateway fake(kJpkIncomeSigSchema);
    UseFake(fake);
    // Parts are held from before the child starts, so its upload is sure to stop halfway and not
    // finish before the kill.
    fake.HoldParts = true;
    const int owner = Person("Kowalski", "7740001454", "100");
    Book(1, 10, 1, "FV 1/2026");
    const TJpkIncomeSubmission s = Stored(owner);
    const std::unique_ptr<QProcess> program = StartChild(
        U("jpkincome-killed-upload"),
        {Db.FilePath(), fake.BaseUrl(), QString::fromLatin1(fake.CertificateDer().toBase64()), QString::number(s.Id)});
    // A held part proves that the reference has been given and recorded, as the row is marked
    // before any part goes. Killing the child earlier could find the row still unmarked.
    ASSERT_TRUE(fake.WaitForHeldPart()) << program->readAllStandardError().toStdString();
    // A killed process runs no handlers or destructors, so nothing clears the mark as a caught
    // failure would. Waiting without a time limit makes sure the child has let go of the database
    // before the row is read.
    program->kill();
    program->waitForFinished(-1);

    // The reference is all that links the row with the upload at the gateway, so it must have
    // survived in the database. With it the state can be asked for later, and until then the file
    // can be neither sent again nor deleted.
    const TJpkIncomeSubmission row = Submissions->Load(s.Id);
    EXPECT_EQ(row.ReferenceNumber, fake.LastReference());
    EXPECT_EQ(row.Environment, jgeProduction);
    EXPECT_EQ(row.AuthMethod, jamAuthData);
    EXPECT_TRUE(row.IsSending());
    EXPECT_EQ(row.StateText(), U("W trakcie weryfikacji: Wysyłka w toku - sprawdź stan pliku."));
    EXPECT_EQ(Raised<EJpkIncomeSendError>([&] { Sender->SendWithAuthData(s.Id, jgeProduction, Auth(owner), U("jan")); }),
              kAlreadySent);
    EXPECT_EQ(Raised<EJpkIncomeSubmissionError>([&] { Submissions->Delete(s.Id); }),
              U("Nie można usunąć pliku wysłanego do Ministerstwa Finansów."));
    // The gateway's status settles it; then the next file of the year goes.
    const TJpkIncomeSubmission settled = Sender->RefreshStatus(s.Id);
    // The gateway never got the whole upload and reports it as failed. The rejection takes the
    // file out of verification, which would otherwise hold back the next production file of the
    // year.
    EXPECT_TRUE(settled.IsRejected());
    // Parts must pass again before the next sending, which runs in this thread and would otherwise
    // wait on the held answer.
    fake.HoldParts = false;
    const TJpkIncomeSubmission next = Stored(owner);
    EXPECT_TRUE(Sender->SendWithAuthData(next.Id, jgeProduction, Auth(owner), U("jan")).IsSent());
    EXPECT_EQ(fake.LastProblem(), QString());
}

} // namespace
} // namespace vendaro::test
