// The solidarity levy service on a real SQLite file, with a STAND-IN DSF-1
// schema in its schema store and the fake e-Declarations gateway on 127.0.0.1:
// the request prepared from the year's PIT settlement and the entered figures,
// the rates, the file generated and sent under the rules of a filed year, the
// statuses, the proposed authorisation data and the print.
#include "core/Logger.h"
#include "ksef/client/KsefCrypto.h"
#include "tax/pit/PitAdvanceTestSupport.h"
#include "tax/pitreturns/PitReturnRepository.h"
#include "tax/pitreturns/PitReturnService.h"
#include "tax/pitreturns/PitReturnServiceTestSupport.h"
#include "tax/pitreturns/ReturnFileTestSupport.h"
#include "tax/pitreturns/SolidarityLevyService.h"

#include <QFile>

namespace vendaro::test {
namespace {

// These tests drive the levy service through a whole filing: it prepares a request from the ledger
// and the entered figures, stores a generated file, sends it to the fake gateway, reads its status
// and prints it. The fixture leaves income year 2026 ready to generate without issues, and the
// tests then bend one condition at a time. Files stored in danina_plik are the shared state: their
// status, gateway and order decide whether the next request is a correction and whether a send is
// allowed. Refusals are checked by their exact text, since the user reads it.
QString T8(const char* text) { return QString::fromUtf8(text); }

// Owns the service under test together with the fake gateway and the transport. The test keeps its
// own pointer to the transport after handing it to the service, so it can read which addresses
// were asked for and which reference came back.
class SolidarityLevyServiceTest : public PitAdvanceFixture {
protected:
    void SetUp() override
    {
        // The base fixture goes first, because Repo, Db and OwnerId are used from the next lines
        // on.
        PitAdvanceFixture::SetUp();
        TOwner owner;
        // An ASSERT in SetUp ends it at once, so an owner that cannot be read is not saved back
        // half filled.
        ASSERT_TRUE(Repo->Ledger().Owners().FindById(OwnerId, owner));
        owner.Nip = U("5260250995");
        owner.BirthDate = QDate(1980, 5, 17);
        owner.TaxOfficeCode = U("1206");
        owner.AddressLine1 = T8("ul. Długa 5/12");
        owner.AddressLine2 = T8("31-147 Kraków");
        Repo->Ledger().Owners().Save(owner);
        // Under the linear form this gives 120 000 - 48 000 = 72 000 of business income, the
        // figure the later totals build on.
        AddMonths(1, 12); // 120 000 revenue, 48 000 costs

        // The gateway must exist before the transport, which is built from its URL.
        Fake = std::make_unique<TFakeEDeclarationGateway>(kSigSchema);
        Transport = std::make_shared<TFakeAddressTransport>(Fake->Url());
        Service = std::make_unique<TSolidarityLevyService>(&Db.Connection(), Transport);
        Service->CreateSchema();
        // The validity starts in 2022, the first year a declaration can carry, because the incomes
        // of 2021 are declared in 2022. The tables have to be created by CreateSchema before this
        // row can be added.
        Service->Schemas().AddMissing({StandInFormSchema(U("DSF-1_2.xsd"), U("DSF-1"), U("DSF-1 (2)"),
                                                         TSolidarityLevyXml::Namespace(), QDate(2022, 1, 1), QDate())});
        // The slots are filled from this service's own store, which is why TearDown clears them
        // before it releases the service.
        FillModuleSchemaSlots(&Service->Schemas());
        Service->SetSchemaCacheDir(Dir.File(U("xsd")));

        // The saved return data adds the voivodeship, county and commune, which the owner's two
        // address lines do not hold. It is saved for 2026 alone, so other years go without it.
        TPitReturnData d;
        d.Settlement.Year = 2026;
        d.TaxOfficeCode = U("1206");
        d.Address = TPitReturnAddress::FromLines(T8("ul. Długa 5/12"), T8("31-147 Kraków"));
        d.Address.Voivodeship = T8("MAŁOPOLSKIE");
        d.Address.County = T8("Kraków");
        d.Address.Commune = T8("Kraków");
        Service->Returns().Save(OwnerId, d);
        // The entered incomes lift the total to 1 500 000 + 72 000 = 1 572 000, well above the
        // threshold of 1 000 000, so Prepare has nothing to report.
        Enter("1500000");
    }
    // Undoes SetUp in reverse: first the slots that were filled from the service's store, then the
    // service that works on the Db connection, and last the base fixture.
    void TearDown() override
    {
        ClearModuleSchemaSlots();
        Service.reset();
        PitAdvanceFixture::TearDown();
    }
    // Stores the figures the user types in for a year, replacing what Prepare saw before. With
    // filedOutside the year counts as already declared elsewhere, which turns the next file into a
    // correction even with no file stored.
    void Enter(const char* other, bool filedOutside = false, int year = 2026)
    {
        TSolidarityLevyEntered e;
        e.OtherIncome = M(other);
        e.FiledOutside = filedOutside;
        Service->SaveEntered(OwnerId, year, e, U("anna"));
    }
    // Prepares anew on each call, so the request matches the stored state and Generate does not
    // refuse it as out of date.
    TSolidarityLevyFile Gen() { return Service->Generate(Service->Prepare(OwnerId, 2026), U("anna")); }
    // A copy of a stored file under a new id.
    int Copy(const TSolidarityLevyFile& file, bool correction)
    {
        // The zero id makes the repository store a new row, and the new id is read back from f
        // after AddFile. Clearing the reference and the status makes the copy unsent even when the
        // source was sent. The file name is kept, so all copies share the name that the refusal
        // texts quote.
        TSolidarityLevyFile f = file;
        f.Id = 0;
        f.Correction = correction;
        f.ReferenceNumber.clear();
        f.StatusCode = 0;
        Service->Repository().AddFile(f);
        return f.Id;
    }
    // Records a gateway answer straight in the repository, without a send, so a test can set up
    // states such as 301 or 200 on either gateway. The reference is made from the id and therefore
    // differs from file to file.
    void Mark(int id, TEDeclarationEnvironment env, int status)
    {
        Service->Repository().MarkSent(id, env, Reply(("ref-" + std::to_string(id)).c_str(), status), U("anna"));
    }
    // Removes the rows of all years and owners. TSolidarityLevyFile values already held by a test
    // stay usable, which is how Copy can restore a file after this.
    void ClearFiles()
    {
        TDbQuery q(Db.Connection(), U("DELETE FROM danina_plik"));
        q.ExecSQL();
    }
    // Leaves Amount at its default, as the sends here are not judged on it. The tax number and
    // birth date are those given to the owner in SetUp.
    static TJpkAuthData Auth()
    {
        TJpkAuthData a;
        a.Nip = U("5260250995");
        a.FirstName = U("Anna");
        a.LastName = U("Nowak");
        a.BirthDate = QDate(1980, 5, 17);
        return a;
    }
    // Folds the blocking flag into the text, "! " for blocking and "~ " for a note, so one list
    // comparison checks the wording, the severity and the order together.
    static QStringList Texts(const TPitReturnIssueArray& issues)
    {
        QStringList texts;
        for (const TPitReturnIssue& i : issues)
            texts << (i.Blocking ? U("! ") : U("~ ")) + i.Text;
        return texts;
    }

    TTempDir Dir;
    std::unique_ptr<TFakeEDeclarationGateway> Fake;
    std::shared_ptr<TFakeAddressTransport> Transport;
    std::unique_ptr<TSolidarityLevyService> Service;
};

// Follows one owner through changing conditions, so the order matters: the extra costs and the
// switch to a lump sum stay in force for the checks after them.
TEST_F(SolidarityLevyServiceTest, PrepareGathersTheIncomes)
{
    TSolidarityLevyRequest r = Service->Prepare(OwnerId, 2026);
    EXPECT_TRUE(r.HasSettlement);
    EXPECT_EQ(r.TaxForm, tfLinear);
    EXPECT_EQ(r.Calculation.BusinessIncome, M("72000"));
    EXPECT_EQ(r.Calculation.Income, M("1572000"));
    EXPECT_TRUE(r.BusinessSource.startsWith(T8("PIT-36L (")) && r.BusinessSource.contains(T8("dochód 72 000,00 zł")))
        << r.BusinessSource.toStdString();
    // The levy on the incomes of 2026 falls due in the following year.
    EXPECT_EQ(r.Deadline, QDate(2027, 4, 30));
    EXPECT_EQ(r.Taxpayer.TaxOfficeCode, U("1206"));
    EXPECT_FALSE(r.Correction());
    EXPECT_EQ(Texts(r.Issues), QStringList());

    // Revenue below costs: no business income, never a negative one.
    AddMonths(1, 12, "0", "20000");
    // The loss is cut to zero before the incomes are added; otherwise it would lower the 1 500 000
    // of other income.
    EXPECT_EQ(Service->Prepare(OwnerId, 2026).Calculation.BusinessIncome, Money());

    // A lump-sum owner: the levy from the entered incomes alone.
    SaveSettings(tfLumpSum, apMonthly);
    // The same ledger entries now count for nothing: the income falls from 1 572 000 to the
    // entered 1 500 000, and the source text gives the reason.
    r = Service->Prepare(OwnerId, 2026);
    EXPECT_EQ(r.TaxForm, tfLumpSum);
    EXPECT_TRUE(r.BusinessSource.endsWith(T8(" - przychody z ryczałtu nie wchodzą do podstawy daniny (art. 30h ust. 2).")))
        << r.BusinessSource.toStdString();
    EXPECT_EQ(r.Calculation.Income, M("1500000"));

    // The year before the first supported one is refused by an exception, not by an issue in the
    // list, so no request comes back to work with.
    EXPECT_EQ(Raised<ESolidarityLevyServiceError>([&] { Service->Prepare(OwnerId, 2020); }),
              T8("Program tworzy deklarację DSF-1 (2) od dochodów 2021 r."));
    EXPECT_EQ(Raised<ESolidarityLevyServiceError>([&] { Service->Prepare(999, 2026); }),
              T8("Właściciel o identyfikatorze 999 nie istnieje."));
    // 2021 is accepted; without a settlement of that year the business income is a note.
    Enter("1200000", false, 2021);
    // The income year and the declaration year differ by one: incomes of 2021 make a declaration
    // for 2022.
    r = Service->Prepare(OwnerId, 2021);
    EXPECT_FALSE(r.HasSettlement);
    EXPECT_EQ(r.Document().DeclarationYear(), 2022);
    EXPECT_TRUE(r.BusinessSource.startsWith(T8("Bez dochodu z działalności w programie: ")));
    EXPECT_EQ(r.Calculation.Income, M("1200000"));
    // No return data was saved for 2021, yet the address is filled; the postal code equals the one
    // in the owner's second address line.
    EXPECT_EQ(r.Taxpayer.Address.PostalCode, U("31-147"));
    // A fatal check, since the joined text below would tell little about an empty list. The "~ "
    // in that text shows that a year without a settlement does not block the file.
    ASSERT_FALSE(r.Issues.isEmpty());
    EXPECT_TRUE(Texts(r.Issues).join(u'\n').contains(T8("~ Dochodu z działalności nie wyliczono (")));
}

// The rate and the threshold are looked up separately, and each falls back to its own default of 4
// and 1 000 000 when the lookup throws or returns a value that is not positive.
TEST_F(SolidarityLevyServiceTest, Rates)
{
    // Asked before any function is set, so this is the default.
    EXPECT_EQ(Service->Rates(2026).Rate, M("4"));
    struct TCase {
        const char* Name;
        TZusRateFunc Func;
        const char* Rate;
        const char* Threshold;
    };
    // The two cases that throw for one key and answer for the other prove that one failed lookup
    // does not discard the good value. For example, a failing rate with a threshold of 1 500 000
    // gives 4 and 1 500 000.
    const std::vector<TCase> cases = {
        {"no function", nullptr, "4", "1000000"},
        {"both values", [](const QString& k, const QDate&) { return k == U("PIT_DANINA") ? M("5") : M("2000000"); }, "5",
         "2000000"},
        {"the rate raises",
         [](const QString& k, const QDate&) -> Money {
             if (k == U("PIT_DANINA"))
                 throw Exception(U("brak"));
             return M("1500000");
         },
         "4", "1500000"},
        {"the threshold raises",
         [](const QString& k, const QDate&) -> Money {
             if (k == U("PIT_DANINA_PROG"))
                 throw Exception(U("brak"));
             return M("3");
         },
         "3", "1000000"},
        {"zero", [](const QString&, const QDate&) { return Money(); }, "4", "1000000"},
        {"negative", [](const QString&, const QDate&) { return M("-1"); }, "4", "1000000"},
    };
    for (const TCase& c : cases) {
        // Replaces the function of the previous case; the null one in the first case must be
        // accepted as no function at all.
        Service->SetRateFunc(c.Func);
        const TSolidarityLevyRates r = Service->Rates(2025);
        EXPECT_EQ(r.Rate, M(c.Rate)) << c.Name;
        EXPECT_EQ(r.Threshold, M(c.Threshold)) << c.Name;
    }
    // Captured by reference and overwritten by each lookup, so it holds the day of the last one.
    QDate asked;
    Service->SetRateFunc([&](const QString&, const QDate& day) {
        asked = day;
        return M("4");
    });
    Service->Rates(2025);
    // Values are asked for as of 1 January of the income year, not of the year in which the levy
    // is paid.
    EXPECT_EQ(asked, QDate(2025, 1, 1));
}

// Runs through the notes of Prepare in the order in which one gives way to the next: late, filed
// outside the program, reported from the program.
TEST_F(SolidarityLevyServiceTest, NotesOfPrepare)
{
    // The clock is replaced because the deadline note depends on the current time. One minute
    // before midnight the day still counts as in time.
    Service->SetClock([] { return QDateTime(QDate(2027, 4, 30), QTime(23, 59)); });
    EXPECT_EQ(Texts(Service->Prepare(OwnerId, 2026).Issues), QStringList()) << "on the deadline itself";
    Service->SetClock([] { return QDateTime(QDate(2027, 5, 1), QTime(8, 0)); });
    EXPECT_EQ(Texts(Service->Prepare(OwnerId, 2026).Issues),
              QStringList{T8("~ Termin złożenia deklaracji i zapłaty daniny za 2026 r. minął 30.04.2027 - złóż ją jak "
                             "najszybciej.")});
    // The clock still stands on 1 May 2027, but the late note is gone: a year declared elsewhere
    // is not overdue.
    Enter("1500000", true);
    EXPECT_EQ(Texts(Service->Prepare(OwnerId, 2026).Issues),
              QStringList{T8("~ Deklarację za ten rok złożono poza programem - plik jest korektą (art. 81 Ordynacji "
                             "podatkowej).")});
    const TSolidarityLevyFile file = Gen();
    EXPECT_TRUE(file.Correction);
    // Production and status 200 together make the file a reported one; the rules below treat the
    // test gateway and status 301 differently.
    Mark(file.Id, edeProduction, 200);
    const TSolidarityLevyRequest r = Service->Prepare(OwnerId, 2026);
    EXPECT_TRUE(r.HasReported);
    // FiledOutside is still set, yet the note about the reported file takes the place of the one
    // about filing outside.
    EXPECT_EQ(Texts(r.Issues), QStringList{T8("~ Za 2026 r. wykazano deklarację ") + file.FileName +
                                           T8(" - kolejny plik jest korektą (art. 81 Ordynacji podatkowej).")});
}

// First checks what Generate stores and refuses, then runs a table of stored states against a
// send. The refusals of a send depend on the other files of the year as much as on the file
// itself.
TEST_F(SolidarityLevyServiceTest, GenerateAndTheRulesOfASend)
{
    const TSolidarityLevyFile first = Gen();
    EXPECT_GT(first.Id, 0);
    EXPECT_EQ(first.SchemaCode, U("DSF-1 (2)"));
    // An unsent file carries production as its environment; the send then sets the one really
    // used, as the table below checks.
    EXPECT_EQ(first.Environment, edeProduction);
    EXPECT_EQ(first.Sha256, ReturnFileSha256(first.Xml));
    EXPECT_EQ(first.ToPay, Service->Prepare(OwnerId, 2026).Calculation.ToPay);

    // Another station filed the year between Prepare and Generate.
    const TSolidarityLevyRequest stale = Service->Prepare(OwnerId, 2026);
    Mark(first.Id, edeProduction, 200);
    EXPECT_EQ(Raised<ESolidarityLevyServiceError>([&] { Service->Generate(stale, U("anna")); }),
              T8("Stan deklaracji za rok zmienił się - przelicz dane ponownie."));
    // Prepared after the mark, so its view of the year is current and the added issues alone cause
    // the refusal. A and C block and are listed a line each, while B is a note and stays out of
    // the message.
    TSolidarityLevyRequest blocked = Service->Prepare(OwnerId, 2026);
    blocked.Issues << PitIssue(true, U("A")) << PitIssue(false, U("B")) << PitIssue(true, U("C"));
    EXPECT_EQ(Raised<ESolidarityLevyServiceError>([&] { Service->Generate(blocked, U("anna")); }),
              T8("Popraw dane przed utworzeniem pliku:\r\nA\r\nC"));

    // Prepare stores the files of a case and returns the id to send. FiledOutside comes last with
    // a default, so the cases that do not need it can leave it out.
    struct TCase {
        const char* Name;
        std::function<int()> Prepare;
        TEDeclarationEnvironment Environment;
        QString Error; // empty: sent
        bool FiledOutside = false;
    };
    const QString name = first.FileName;
    // Production files restrict later production sends: status 301 holds back the next one, and
    // status 200 lets through only a correction stored after it. The same files do not restrict
    // the test gateway. A correction also needs something to correct on production, either a
    // reported file or the mark that the year was filed outside.
    const std::vector<TCase> cases = {
        {"a sent file", [&] { const int id = Copy(first, false); Mark(id, edeTest, 301); return id; }, edeTest,
         T8("Plik ") + name + T8(" został już wysłany.")},
        {"a production file in verification",
         [&] { Mark(Copy(first, false), edeProduction, 301); return Copy(first, false); }, edeProduction,
         T8("Plik ") + name + T8(" za ten rok jest jeszcze weryfikowany - sprawdź jego stan przed wysłaniem kolejnego.")},
        {"the same on the test gateway",
         [&] { Mark(Copy(first, false), edeProduction, 301); return Copy(first, false); }, edeTest, {}},
        {"no correction after an accepted file",
         [&] { Mark(Copy(first, false), edeProduction, 200); return Copy(first, false); }, edeProduction,
         T8("Za ten rok wykazano już deklarację DSF-1 - utwórz plik ponownie (korektę).")},
        {"an older correction",
         [&] {
             // The order of the two copies is the case itself: the correction is stored before the
             // file that gets accepted, so it cannot be based on it. The next case stores them the
             // other way round and is sent.
             const int old = Copy(first, true);
             Mark(Copy(first, false), edeProduction, 200);
             return old;
         },
         edeProduction, T8("Plik jest starszy niż deklaracja wykazana w urzędzie - utwórz plik ponownie.")},
        {"a newer correction", [&] { Mark(Copy(first, false), edeProduction, 200); return Copy(first, true); },
         edeProduction, {}},
        {"a correction of nothing reported", [&] { return Copy(first, true); }, edeProduction,
         T8("Za ten rok nie wykazano deklaracji DSF-1 - korekta nie ma podstawy.")},
        {"the same filed outside", [&] { return Copy(first, true); }, edeProduction, {}, true},
        {"the same on the test gateway", [&] { return Copy(first, true); }, edeTest, {}},
    };
    // Each case starts from the same point: the entered figures are saved again with its own
    // FiledOutside, and the rows of the previous case are removed, because a leftover production
    // file would change the verdict.
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        Enter("1500000", c.FiledOutside);
        ClearFiles();
        // Runs after ClearFiles, or the files it stores would be deleted before the send.
        const int id = c.Prepare();
        if (c.Error.isEmpty()) {
            const TSolidarityLevyFile sent = Service->SendWithAuthData(id, c.Environment, Auth(), U("ksiegowa"));
            EXPECT_TRUE(sent.IsSent());
            EXPECT_EQ(sent.Environment, c.Environment);
            // The transport notes the address the service chose, so the choice of gateway can be
            // checked while the traffic goes to the fake one.
            EXPECT_EQ(Transport->Urls.last(), EDeclarationGatewayAddress(c.Environment));
        } else {
            EXPECT_EQ(Raised<ESolidarityLevyServiceError>(
                          [&] { Service->SendWithAuthData(id, c.Environment, Auth(), U("x")); }),
                      c.Error);
        }
    }
    EXPECT_EQ(Raised<ESolidarityLevyServiceError>([&] { Service->SendWithAuthData(999, edeTest, Auth(), U("x")); }),
              T8("Plik DSF-1 o identyfikatorze 999 nie istnieje."));
}

// Keeps one file through all the refusals and then sends it, which also shows that a refused
// attempt leaves the file unsent.
TEST_F(SolidarityLevyServiceTest, SignedSendsAndStatuses)
{
    const TSolidarityLevyFile file = Gen();
    // Wraps a self-signed certificate and counts its uses, so the test can tell whether a refusal
    // came before or after the signing.
    auto signer = std::make_shared<TCountingSigner>(
        TKsefSelfSignedSigner::CreatePerson("Anna", "Nowak", "PNOPL-80051712345", kkaRsa));
    // The year element holds 2027 because the file names the year of payment, not the income year
    // 2026.
    QString otherYear = file.Xml;
    otherYear.replace(U("<Rok>2027</Rok>"), U("<Rok>2026</Rok>"));
    QString otherNip = file.Xml;
    otherNip.replace(U("5260250995"), U("5261040828"));
    // Replace does nothing when the text is not found, so without these two checks the loop could
    // send an unchanged file and fail for a confusing reason.
    ASSERT_NE(otherYear, file.Xml);
    ASSERT_NE(otherNip, file.Xml);
    const QString refused = T8("Podpisany plik nie dotyczy dokumentu ") + file.FileName +
                            T8(" (inny rok, podatnik albo rodzaj).");
    // Both changed files are properly signed, so the refusal comes from comparing their content
    // with the stored file.
    for (const QString& other : {otherYear, otherNip})
        EXPECT_EQ(Raised<ESolidarityLevyServiceError>([&] {
                      Service->SendExternallySigned(file.Id, edeTest, SignEDeclarationXades(other, signer, Clock::NowUtc()),
                                                    U("x"));
                  }),
                  refused);
    EXPECT_EQ(Raised<ESolidarityLevyServiceError>(
                  [&] { Service->SendExternallySigned(file.Id, edeTest, file.Xml, U("x")); }),
              T8("Plik nie zawiera podpisu elektronicznego."));
    // There is no reference to ask the gateway about before a send.
    EXPECT_EQ(Raised<ESolidarityLevyServiceError>([&] { Service->RefreshStatus(file.Id); }),
              T8("Plik nie został wysłany."));
    EXPECT_EQ(Raised<ESolidarityLevyServiceError>([&] { Service->SendWithSignature(file.Id, edeTest, nullptr, U("x")); }),
              T8("Wybierz certyfikat podpisu kwalifikowanego."));

    const TSolidarityLevyFile sent = Service->SendWithSignature(file.Id, edeTest, signer, U("ksiegowa"));
    EXPECT_EQ(Fake->LastOperation(), U("sendDocument"));
    EXPECT_EQ(Fake->LastProblem(), QString());
    EXPECT_TRUE(sent.IsSent());
    // The stored XML stays as generated; the signed form does not replace it.
    EXPECT_EQ(sent.Xml, file.Xml);
    // Resets the uses made by the signatures above, so the zero below speaks for the second send
    // alone. A refusal must come before the signer is used, as a real card could ask for its PIN
    // there.
    signer->Uses = 0;
    EXPECT_TRUE(Raised<ESolidarityLevyServiceError>([&] { Service->SendWithSignature(file.Id, edeTest, signer, U("x")); })
                    .endsWith(T8(" został już wysłany.")));
    EXPECT_EQ(signer->Uses, 0);

    // Cleared so that the list below shows the status call by itself. It goes to the test gateway
    // although no environment is passed, so the service takes it from the stored file.
    Transport->Urls.clear();
    const TSolidarityLevyFile accepted = Service->RefreshStatus(file.Id);
    EXPECT_EQ(accepted.StatusCode, 200);
    EXPECT_FALSE(accepted.Upo.isEmpty());
    EXPECT_EQ(Transport->Urls, QStringList{EDeclarationGatewayAddress(edeTest)});
}

// The gateway holds a document that the database failed to mark. Its reference must reach both the
// user and the log, as it is the one way to find that document again.
TEST_F(SolidarityLevyServiceTest, AnAcceptedSendTheStoreCouldNotRecordKeepsItsReference)
{
    const int id = Gen().Id;
    // Declared outside the block, so the text is still there after the hook has ended with it.
    QString error;
    {
        // Another station removes the row between the gateway's answer and the mark.
        TBeforeStatement gone(U("UPDATE danina_plik"), [&] { ClearFiles(); });
        error = Raised<ESolidarityLevyServiceError>([&] { Service->SendWithAuthData(id, edeTest, Auth(), U("x")); });
    }
    // With an empty reference the search in the log would pass on the caption alone.
    ASSERT_FALSE(Transport->LastReference.isEmpty());
    EXPECT_TRUE(error.endsWith(Format(" Bramka przyjęła dokument - numer referencyjny %s.", Transport->LastReference)))
        << error.toStdString();
    QFile log(LogFileName());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(T8("numer referencyjny ") + Transport->LastReference));
}

// The amount that authorises a send is the revenue of the year two years back: a date in 2025
// takes 2023.
TEST_F(SolidarityLevyServiceTest, DefaultAuthData)
{
    // The fixture's own entries are in another year, so 2023 gets its settings and a single sale
    // of 25 000 here.
    TPitSettings s = NewPitSettings(CompanyId, OwnerId, 2023);
    s.TaxForm = tfScale;
    s.FirstRevenueDate = QDate(2023, 1, 2);
    Repo->Ledger().TaxSettings().SavePit(s, NewTaxContext(QDateTime(QDate(2023, 1, 10), QTime(9, 0))), Admin());
    TLedgerEntry e = NewLedgerEntry(CompanyId, lkBook, QDate(2023, 3, 10));
    e.DocumentNo = U("FV/23/1");
    e.Description = T8("Sprzedaż");
    e.SalesRevenue = M("25000");
    // The sale is inserted inside a transaction of the ledger.
    Repo->Ledger().InTransaction([&] { Repo->Ledger().InsertEntry(e, U("jnowak")); });

    const TJpkAuthData a = Service->DefaultAuthData(OwnerId, QDate(2025, 6, 1));
    EXPECT_EQ(a.Amount, M("25000"));
    EXPECT_EQ(a.Nip, U("5260250995"));
    EXPECT_EQ(a.BirthDate, QDate(1980, 5, 17));
    // A date in 2024 leads to 2022, which has no entries: the amount is zero, but the personal
    // data is still filled in.
    const TJpkAuthData none = Service->DefaultAuthData(OwnerId, QDate(2024, 6, 1));
    EXPECT_EQ(none.Amount, Money());
    EXPECT_EQ(none.LastName, U("Nowak"));
    // An unknown owner gives empty data here, while Prepare throws for the same id.
    EXPECT_EQ(Service->DefaultAuthData(999, QDate(2025, 6, 1)).Nip, QString());
}

// Printing a stored file must show what was filed, even after the figures or the kind of
// declaration have changed.
TEST_F(SolidarityLevyServiceTest, PrintOfAStoredCorrection)
{
    // Filed outside makes the file a correction; the second Enter then raises the income and
    // removes that mark, so the file and the current request differ in both.
    Enter("1500000", true);
    const TSolidarityLevyFile file = Gen();
    ASSERT_TRUE(file.Correction);
    Enter("2500000", false);
    const TSolidarityLevyRequest now = Service->Prepare(OwnerId, 2026);
    ASSERT_FALSE(now.Correction());

    const TPrintDocument stored = TSolidarityLevyService::PrintDocument(now, file);
    EXPECT_EQ(stored.Validate(), QString());
    EXPECT_EQ(stored.Title, T8("Korekta deklaracji o wysokości daniny solidarnościowej DSF-1 (2)"));
    EXPECT_EQ(stored.Subtitle, T8("Anna Nowak - dochody 2026 r."));
    // Fatal, because the sections are indexed right after it.
    ASSERT_EQ(stored.Sections.size(), 2);
    QStringList pairs;
    for (const TPrintPair& p : stored.Sections[0].Pairs)
        pairs << p.Caption + u'=' + p.Value;
    // The last two pairs, the file and its state, appear for a stored file; the print without one
    // below has six.
    EXPECT_EQ(pairs, (QStringList{T8("Podatnik=Anna Nowak"), T8("NIP=5260250995"), T8("Rok dochodów=2026"),
                                  T8("Rok (poz. 4 - rok terminu zapłaty)=2027"), T8("Urząd skarbowy (kod)=1206"),
                                  T8("Termin złożenia i zapłaty=2027.04.30"), T8("Plik=") + file.FileName,
                                  T8("Stan=") + file.StateText()}));
    // The eight rows run from position 20 to 27, so index 4 is position 24 and index 7 is position
    // 27. The figures come from the file: 1 572 000 - 1 000 000 = 572 000, and 4% of that is 22
    // 880.
    const TPrintSection& calc = stored.Sections[1];
    ASSERT_EQ(calc.Rows.size(), 8);
    EXPECT_EQ(calc.Rows[0].Cells, (QStringList{U("20"), T8("Łączne dochody (art. 27 ust. 1, 9 i 9a, art. 30b, 30c i "
                                                          "30f ustawy o PIT)"),
                                               T8("1 572 000,00")}));
    EXPECT_EQ(calc.Rows[4].Cells[1], T8("Podstawa obliczenia daniny (poz. 23 - 1 000 000,00 zł, pełne złote)"));
    EXPECT_EQ(calc.Rows[5].Cells[1], T8("Danina solidarnościowa (4% poz. 24)"));
    EXPECT_EQ(calc.Rows[7].Cells, (QStringList{U("27"), T8("Należna danina solidarnościowa - do zapłaty (pełne złote)"),
                                               T8("22 880,00")}));
    EXPECT_TRUE(calc.Rows[7].Bold);
    EXPECT_FALSE(calc.Rows[6].Bold);
    // The source text of the business income is taken from the request even for a stored file.
    EXPECT_EQ(calc.Notes, T8("Dochód z działalności: ") + now.BusinessSource +
                              T8(" Podstawy daniny nie pomniejszają straty z lat ubiegłych ani ulgi; przychody z "
                                 "ryczałtu i karty podatkowej nie wchodzą do daniny."));

    // A default file stands for no file: title and amounts then follow the request, 2 500 000 + 72
    // 000 = 2 572 000.
    const TPrintDocument current = TSolidarityLevyService::PrintDocument(now, TSolidarityLevyFile());
    EXPECT_EQ(current.Title, T8("Deklaracja o wysokości daniny solidarnościowej DSF-1 (2)"));
    EXPECT_EQ(current.Sections[0].Pairs.size(), 6);
    EXPECT_EQ(current.Sections[1].Rows[0].Cells[2], T8("2 572 000,00"));
}

} // namespace
} // namespace vendaro::test
