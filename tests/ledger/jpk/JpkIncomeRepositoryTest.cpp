// The store of the income JPK files on a real SQLite file: the migration and
// its constraints, adding with the name and text checks, the sending marks of
// one or two stations, statuses with the UPO, deleting and the state texts.
#include "base/Clock.h"
#include "core/db/DbMigrator.h"
#include "gateways/JpkGatewayClient.h"
#include "ledger/LedgerTestSupport.h"
#include "ledger/jpk/JpkIncomeRepository.h"
#include "masterdata/owners/OwnerRepository.h"
#include "support/Raised.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace vendaro::test {
namespace {

// Each test starts with a new database holding one company and one owner. File() builds a
// submission in memory, and Added() also stores it and returns it with its Id.
class JpkIncomeRepositoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Creation and sending times are compared exactly, so the clock stands still until a test
        // moves it.
        Clock::SetFixed(QDateTime(QDate(2027, 2, 15), QTime(9, 30)));
        Repo = std::make_unique<TJpkIncomeRepository>(&Db.Connection());
        Repo->CreateSchema();
        CompanyId = AddLedgerCompany(Db.Connection(), "Kowalski", "5261040828");
        TOwner owner = TOwner::Make(CompanyId, M("100"));
        owner.FirstName = U("Jan");
        owner.LastName = U("Kowalski");
        // The owner has to be stored before any submission, because the table refuses a row whose
        // owner doesn't exist.
        TOwnerRepository(&Db.Connection()).Save(owner);
        OwnerId = owner.Id;
    }
    void TearDown() override
    {
        // The repository holds a pointer to Db's connection and is released while that connection
        // still exists.
        Repo.reset();
        Clock::Reset();
    }
    // The name stays the same whatever the year, so several stored files may share one name. The
    // letter ą in the text shows up any loss of encoding on the way through the database.
    TJpkIncomeSubmission File(int year, const QString& name = U("JPK_PKPIR_7740001454_2026-01-01_2026-12-31.xml"))
    {
        TJpkIncomeSubmission s;
        s.CompanyId = CompanyId;
        s.OwnerId = OwnerId;
        s.Kind = lkBook;
        s.Year = year;
        s.DateFrom = QDate(year, 1, 1);
        s.DateTo = QDate(year, 12, 31);
        s.Purpose = jipFirst;
        s.FileName = name;
        s.Xml = U("<JPK>ą</JPK>");
        s.Sha256 = U("abc=");
        s.CreatedBy = U("anna");
        return s;
    }
    TJpkIncomeSubmission Added(int year = 2026)
    {
        TJpkIncomeSubmission s = File(year);
        Repo->Add(s);
        return s;
    }

    // Members are destroyed in reverse order, so Db declared first outlives the repository that
    // points to its connection.
    TTempDatabase Db;
    std::unique_ptr<TJpkIncomeRepository> Repo;
    int CompanyId = 0;
    int OwnerId = 0;
};

TEST_F(JpkIncomeRepositoryTest, TheTableComesAfterTheOwnersAndRefusesUnknownCodes)
{
    EXPECT_TRUE(Repo->SchemaExists());
    EXPECT_TRUE(TDbMigrator::Global().AppliedAt(Db.Connection(), kJpkIncomeMigrationModule, 1).isValid());
    EXPECT_EQ(Value(Db.Connection(), U("SELECT opis FROM wersja_bazy WHERE modul = 'JPKDochodowe'")),
              U("Pliki JPK_PKPIR / JPK_EWP właścicieli i ich wysyłka"));
    // The migration log's ids grow in the order of application. The last owners' migration must
    // have a lower id than the first one of this table, which refers to the owners.
    const int owners = Value(Db.Connection(), U("SELECT MAX(id) FROM wersja_bazy WHERE modul = 'Wlasciciele'")).toInt();
    const int jpk = Value(Db.Connection(), U("SELECT MIN(id) FROM wersja_bazy WHERE modul = 'JPKDochodowe'")).toInt();
    EXPECT_LT(owners, jpk);
    Repo->CreateSchema(); // again: nothing to do

    // Plain SQL goes round the repository's own checks, so a refusal here comes from the
    // constraints of the table itself.
    const auto insert = [&](int kind, int purpose, int owner) {
        TDbQuery q(Db.Connection(), U("INSERT INTO jpk_dochodowy (id_firma, id_wlasciciel, rodzaj, rok, data_od, "
                                      "data_do, cel, nazwa_pliku, plik_xml) VALUES (:f, :w, :r, 2026, "
                                      "'2026-01-01 00:00:00.000', '2026-12-31 00:00:00.000', :c, 'a.xml', '<x/>')"));
        q.ParamByName(u"f").SetAsInteger(CompanyId);
        q.ParamByName(u"w").SetAsInteger(owner);
        q.ParamByName(u"r").SetAsInteger(kind);
        q.ParamByName(u"c").SetAsInteger(purpose);
        q.ExecSQL();
    };
    // Kinds 1 and 2 and purposes 0 and 2 pass. Kind 3, purpose 5 and an owner who isn't in the
    // database are refused.
    const struct {
        int Kind, Purpose, Owner;
        bool Accepted;
    } cases[] = {{1, 0, OwnerId, true}, {2, 2, OwnerId, true}, {3, 1, OwnerId, false},
                 {1, 5, OwnerId, false}, {1, 1, OwnerId + 99, false}};
    for (const auto& c : cases) {
        if (c.Accepted)
            EXPECT_NO_THROW(insert(c.Kind, c.Purpose, c.Owner)) << c.Kind << " " << c.Purpose;
        else
            EXPECT_ANY_THROW(insert(c.Kind, c.Purpose, c.Owner)) << c.Kind << " " << c.Purpose;
    }
    // The two accepted rows are there and the refused ones left nothing behind.
    EXPECT_EQ(Count(Db.Connection(), U("jpk_dochodowy")), 2);
}

TEST_F(JpkIncomeRepositoryTest, AddChecksTheNameAndTheText)
{
    // The length runs from 5 to 55 characters: "a.xml" has 5 and passes, "a.xm" has 4 and fails,
    // and 55 or 56 times x lie on the two sides of the upper limit. A Polish letter and a space
    // are refused at a permitted length. The run of x shows that the extension itself isn't
    // checked.
    const struct {
        QString Name;
        bool Accepted;
    } names[] = {{U("a.xml"), true},
                 {U("a.xm"), false},
                 {QString(55, u'x'), true},
                 {QString(56, u'x'), false},
                 {U("JPK_PKPIR_źle.xml"), false},
                 {U("JPK ab.xml"), false}};
    for (const auto& n : names) {
        TJpkIncomeSubmission s = File(2026, n.Name);
        if (n.Accepted) {
            Repo->Add(s);
            EXPECT_GT(s.Id, 0);
        } else {
            EXPECT_EQ(Raised<EJpkIncomeSubmissionError>([&] { Repo->Add(s); }),
                      U("Nazwa pliku JPK \"") + n.Name + U("\" jest niedozwolona."));
            // A refused Add leaves the Id at 0, so the caller can still tell the record from a
            // stored one.
            EXPECT_EQ(s.Id, 0);
        }
    }
    TJpkIncomeSubmission blank = File(2026);
    // Spaces and line breaks alone count as an empty file.
    blank.Xml = U("  \r\n ");
    EXPECT_EQ(Raised<EJpkIncomeSubmissionError>([&] { Repo->Add(blank); }), U("Plik JPK jest pusty."));

    // What comes back is what was stored: not sent, in the test environment, created now.
    TJpkIncomeSubmission s = File(2026);
    s.Kind = lkRevenueRecord;
    s.Purpose = jipCorrection;
    // A status and a reference set by the caller must not be stored, or a new file could pass for
    // one already sent. Add writes the unsent state instead, as the read below confirms.
    s.StatusCode = 200;
    s.ReferenceNumber = U("ref");
    Repo->Add(s);
    const TJpkIncomeSubmission read = Repo->Load(s.Id);
    EXPECT_EQ(read.Kind, lkRevenueRecord);
    EXPECT_EQ(read.Purpose, jipCorrection);
    EXPECT_EQ(read.StatusCode, 0);
    EXPECT_EQ(read.ReferenceNumber, QString());
    EXPECT_EQ(read.Environment, jgeTest);
    EXPECT_EQ(read.AuthMethod, jamNone);
    EXPECT_EQ(read.Xml, U("<JPK>ą</JPK>"));
    EXPECT_EQ(read.CreatedAt, QDateTime(QDate(2027, 2, 15), QTime(9, 30)));
    EXPECT_EQ(read.CreatedBy, U("anna"));
    EXPECT_EQ(read.DateTo, QDate(2026, 12, 31));
    EXPECT_EQ(read.PeriodText(), U("01.01.2026 - 31.12.2026"));
    EXPECT_EQ(read.FormCode(), U("JPK_EWP"));
    EXPECT_EQ(read.SystemCode(), U("JPK_EWP (4)"));
    // File() sets no SchemaCode, and the column then holds NULL, which Value returns as "(null)".
    // SystemCode() above still gave the form with its version, so it doesn't need this column.
    EXPECT_EQ(Value(Db.Connection(), U("SELECT kod_schematu FROM jpk_dochodowy WHERE id = ") + QString::number(s.Id)),
              U("(null)"));
    EXPECT_EQ(Raised<EJpkIncomeSubmissionError>([&] { Repo->Load(999); }),
              U("Plik JPK o identyfikatorze 999 nie istnieje."));
}

TEST_F(JpkIncomeRepositoryTest, ListsByCompanyYearAndOwner)
{
    TTempDatabase empty; // no table: nothing, no failure
    EXPECT_TRUE(TJpkIncomeRepository(&empty.Connection()).GetSubmissions(1, 0).isEmpty());
    const int a = Added(2026).Id;
    const int b = Added(2027).Id;
    const int c = Added(2026).Id;
    const auto ids = [](const TJpkIncomeSubmissions& list) {
        QList<int> result;
        for (const TJpkIncomeSubmission& s : list)
            result << s.Id;
        return result;
    };
    // Year 0 means all years. The clock is fixed and the three rows have the same creation time,
    // so newest first has to rest on the descending id.
    EXPECT_EQ(ids(Repo->GetSubmissions(CompanyId, 0)), (QList<int>{c, b, a}));
    EXPECT_EQ(ids(Repo->GetSubmissions(CompanyId, 2026)), (QList<int>{c, a}));
    EXPECT_EQ(ids(Repo->GetOwnerYear(OwnerId, lkBook, 2027)), QList<int>{b});
    // The owner has files for 2026, but of the other kind; GetOwnerYear filters by kind as well as
    // by year.
    EXPECT_TRUE(Repo->GetOwnerYear(OwnerId, lkRevenueRecord, 2026).isEmpty());
    EXPECT_TRUE(Repo->GetSubmissions(CompanyId + 1, 0).isEmpty());
}

TEST_F(JpkIncomeRepositoryTest, SentOnceStatusesKeepTheUpo)
{
    const TJpkIncomeSubmission s = Added();
    // A status has no meaning before sending, so even an acceptance is refused while the row has
    // no reference.
    EXPECT_EQ(Raised<EJpkIncomeSubmissionError>([&] { Repo->UpdateStatus(s.Id, TJpkStatus{200, U("ok"), {}, {}, {}}); }),
              U("Plik nie został wysłany - brak stanu do sprawdzenia."));
    // A reference of spaces alone is refused, since the row couldn't be matched with the gateway
    // afterwards.
    EXPECT_EQ(Raised<EJpkIncomeSubmissionError>([&] { Repo->MarkSent(s.Id, jgeProduction, jamAuthData, U("  "), U("jan")); }),
              U("Brak numeru referencyjnego wysyłki."));
    // The clock moves on a day, so a sending time taken from the creation time by mistake would
    // show.
    Clock::SetFixed(QDateTime(QDate(2027, 2, 16), QTime(8, 0)));
    // The reference is stored trimmed: " ref-1 " becomes "ref-1". The same call sets status 120
    // and one moment for both SentAt and StatusAt.
    Repo->MarkSent(s.Id, jgeProduction, jamAuthData, U(" ref-1 "), U("jan"));
    TJpkIncomeSubmission read = Repo->Load(s.Id);
    EXPECT_EQ(read.ReferenceNumber, U("ref-1"));
    EXPECT_EQ(read.StatusCode, 120);
    EXPECT_EQ(read.StatusDescription, U("Sesja zakończona, trwa weryfikacja dokumentu"));
    EXPECT_EQ(read.SentAt, QDateTime(QDate(2027, 2, 16), QTime(8, 0)));
    EXPECT_EQ(read.StatusAt, read.SentAt);
    EXPECT_EQ(read.SentBy, U("jan"));
    EXPECT_EQ(read.AuthMethod, jamAuthData);
    EXPECT_EQ(read.Environment, jgeProduction);
    // A second mark fails even for another environment, and its message quotes the reference
    // already held. The row keeps that reference.
    EXPECT_EQ(Raised<EJpkIncomeSubmissionError>([&] { Repo->MarkSent(s.Id, jgeTest, jamAuthData, U("ref-2"), U("jan")); }),
              U("Plik JPK_PKPIR_7740001454_2026-01-01_2026-12-31.xml został już wysłany (numer referencyjny ref-1)."));
    EXPECT_EQ(Repo->Load(s.Id).ReferenceNumber, U("ref-1"));

    Repo->UpdateStatus(s.Id, TJpkStatus{200, U("Przetwarzanie dokumentu zakończone poprawnie"), {}, U("<UPO>1</UPO>"), {}});
    // The second status brings no UPO, and the stored one must survive it. Its description of 600
    // characters is cut to 512.
    Repo->UpdateStatus(s.Id, TJpkStatus{200, QString(600, u'd'), {}, {}, {}});
    read = Repo->Load(s.Id);
    EXPECT_EQ(read.Upo, U("<UPO>1</UPO>"));
    EXPECT_EQ(read.StatusDescription, QString(512, u'd'));
    EXPECT_TRUE(read.IsAccepted());
    EXPECT_EQ(Raised<EJpkIncomeSubmissionError>([&] { Repo->Delete(s.Id); }),
              U("Nie można usunąć pliku wysłanego do Ministerstwa Finansów."));
    Repo->Delete(12345); // nothing
    const TJpkIncomeSubmission unsent = Added();
    Repo->Delete(unsent.Id);
    // FindById reports a missing row by its result and leaves Id at 0, whereas Load raises an
    // error.
    TJpkIncomeSubmission gone;
    EXPECT_FALSE(Repo->FindById(unsent.Id, gone));
    EXPECT_EQ(gone.Id, 0);
    EXPECT_TRUE(Repo->FindById(s.Id, gone));
}

// The upload marked as soon as the gateway gives its reference: a second
// station's mark finds no row; a failure clears only its own mark.
TEST_F(JpkIncomeRepositoryTest, TheSendingMarkIsTakenOnce)
{
    const TJpkIncomeSubmission s = Added();
    // A second connection to the same database file plays the other station, so the mark has to
    // hold in the database and not in one repository's memory.
    const auto other = Db.OpenAnother();
    TJpkIncomeRepository second(other.get());
    Repo->MarkSending(s.Id, jgeProduction, jamQualifiedSignature, U("ref-A"), U("jan"));
    EXPECT_EQ(Raised<EJpkIncomeSubmissionError>(
                  [&] { second.MarkSending(s.Id, jgeProduction, jamAuthData, U("ref-B"), U("ewa")); }),
              U("Plik JPK_PKPIR_7740001454_2026-01-01_2026-12-31.xml został już wysłany (numer referencyjny ref-A)."));
    TJpkIncomeSubmission read = second.Load(s.Id);
    EXPECT_TRUE(read.IsSending());
    EXPECT_EQ(read.StateText(), U("W trakcie weryfikacji: Wysyłka w toku - sprawdź stan pliku."));
    EXPECT_EQ(read.SentBy, U("jan"));
    // MarkSent completes an upload only under the reference that holds the mark. Here that is
    // ref-A, so ref-B is refused.
    EXPECT_THROW(second.MarkSent(s.Id, jgeProduction, jamAuthData, U("ref-B"), U("ewa")), EJpkIncomeSubmissionError);
    second.ClearSending(s.Id, U("ref-B")); // not its mark: stays
    EXPECT_EQ(Repo->Load(s.Id).ReferenceNumber, U("ref-A"));
    // Clearing with the right reference puts the environment and the authorisation method back to
    // their defaults too, and the file can be sent again.
    Repo->ClearSending(s.Id, U("ref-A"));
    read = Repo->Load(s.Id);
    EXPECT_FALSE(read.IsSent());
    EXPECT_EQ(read.Environment, jgeTest);
    EXPECT_EQ(read.AuthMethod, jamNone);

    // The freed file goes to the other station, which passes through both stages with one
    // reference: MarkSending while the upload runs, MarkSent once it is complete.
    second.MarkSending(s.Id, jgeProduction, jamAuthData, U("ref-B"), U("ewa"));
    second.MarkSent(s.Id, jgeProduction, jamAuthData, U("ref-B"), U("ewa"));
    read = Repo->Load(s.Id);
    EXPECT_FALSE(read.IsSending());
    EXPECT_TRUE(read.SentAt.isValid());
    EXPECT_EQ(read.StateText(), U("W trakcie weryfikacji: Sesja zakończona, trwa weryfikacja dokumentu"));
    Repo->ClearSending(s.Id, U("ref-B")); // a finished upload stays sent
    EXPECT_TRUE(Repo->Load(s.Id).IsSent());
}

TEST_F(JpkIncomeRepositoryTest, StateTexts)
{
    // Code 0 is unsent, 200 accepted, 300 and 404 rejected, 101 and 120 in progress. The test
    // environment is added to the text of a sent file but not to an unsent one, and an empty
    // description drops the colon as well.
    const struct {
        int Code;
        TJpkEnvironment Environment;
        const char* Description;
        const char* Text;
        bool Rejected, InProgress;
    } cases[] = {
        {0, jgeTest, "", "Niewysłany", false, false},
        {200, jgeTest, "ok", "Przyjęty (UPO) (środowisko testowe)", false, false},
        {200, jgeProduction, "ok", "Przyjęty (UPO)", false, false},
        {404, jgeProduction, "Błąd weryfikacji", "Odrzucony: Błąd weryfikacji", true, false},
        {300, jgeTest, "Brak dokumentu", "Odrzucony: Brak dokumentu (środowisko testowe)", true, false},
        {101, jgeProduction, "", "W trakcie weryfikacji", false, true},
        {120, jgeProduction, "Trwa", "W trakcie weryfikacji: Trwa", false, true},
    };
    for (const auto& c : cases) {
        // The state is worked out from the fields of the record, so no row is stored here.
        TJpkIncomeSubmission s;
        s.StatusCode = c.Code;
        s.Environment = c.Environment;
        s.StatusDescription = U(c.Description);
        EXPECT_EQ(s.StateText(), U(c.Text)) << c.Code;
        EXPECT_EQ(s.IsRejected(), c.Rejected) << c.Code;
        EXPECT_EQ(s.IsInProgress(), c.InProgress) << c.Code;
    }
}

} // namespace
} // namespace vendaro::test
