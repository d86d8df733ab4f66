// The store of the solidarity levy on a real SQLite file: its step and
// constraints, the entered figures with the year check and the note, and the
// DSF-1 files with their sending state, two stations included.
#include "base/Clock.h"
#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "ledger/LedgerTestSupport.h"
#include "masterdata/owners/OwnerRepository.h"
#include "support/Raised.h"
#include "support/TestSupport.h"
#include "tax/pitreturns/ReturnFileTestSupport.h"
#include "tax/pitreturns/SolidarityLevyRepository.h"

#include <gtest/gtest.h>

namespace vendaro::test {
namespace {

// Exercises the levy store through its public methods, and reads or writes tables with raw SQL
// where a stored value or a constraint itself is the point. Each test starts with its own
// temporary database, a clock fixed at 2027-03-10 09:00, the created schema, one company and one
// owner. Files follow one path: File builds a record in memory, Added stores it, MarkSent records
// the sending and UpdateStatus the later replies. Tests that need a later moment move the clock
// themselves, and TearDown sets it back.
class SolidarityLevyRepositoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The clock is fixed before anything is written, so the stamps of creation and sending can
        // be compared exactly.
        Clock::SetFixed(QDateTime(QDate(2027, 3, 10), QTime(9, 0)));
        Repo = std::make_unique<TSolidarityLevyRepository>(&Db.Connection());
        Repo->CreateSchema();
        CompanyId = AddLedgerCompany(Db.Connection(), "Nowak", "5260250995");
        OwnerId = AddOwner(CompanyId, "Ewa", "Nowak");
    }
    void TearDown() override
    {
        Repo.reset();
        // The fixed time is global, so without this reset it would leak into tests that run
        // afterwards.
        Clock::Reset();
    }
    int AddOwner(int companyId, const char* first, const char* last)
    {
        TOwner owner = TOwner::Make(companyId, M("100"));
        owner.FirstName = U(first);
        owner.LastName = U(last);
        // Save writes the new id back into the object, which is what the caller gets.
        TOwnerRepository(&Db.Connection()).Save(owner);
        return owner.Id;
    }
    // Builds a valid file without storing it. Zero for the owner or the company means the
    // fixture's own. The file name says 2026 whatever the year, and the error texts checked below
    // quote that name.
    TSolidarityLevyFile File(int year, int ownerId = 0, int companyId = 0)
    {
        TSolidarityLevyFile f;
        f.CompanyId = companyId ? companyId : CompanyId;
        f.OwnerId = ownerId ? ownerId : OwnerId;
        f.Year = year;
        f.FileName = U("DSF-1_2026_Nowak_Ewa.xml");
        f.Xml = U("<Deklaracja>ż</Deklaracja>");
        f.Sha256 = U("abc=");
        f.SchemaCode = U("DSF-1(2)");
        f.Levy = M("10000");
        f.ToPay = M("10000");
        f.Environment = edeProduction;
        f.CreatedBy = U("ewa");
        return f;
    }
    // AddFile fills in the id of the record. The returned copy stays as it was when added, so
    // later changes of state have to be read with FindFile.
    TSolidarityLevyFile Added(int year = 2026, int ownerId = 0, int companyId = 0)
    {
        TSolidarityLevyFile f = File(year, ownerId, companyId);
        Repo->AddFile(f);
        return f;
    }
    // Reads one value past the repository, so a mistake shared by its writing and reading code
    // cannot hide.
    QString Stored(const QString& sql) { return Value(Db.Connection(), sql); }

    // Declared before Repo, so it is destroyed after it; the repository works on this object's
    // connection.
    TTempDatabase Db;
    std::unique_ptr<TSolidarityLevyRepository> Repo;
    int CompanyId = 0;
    int OwnerId = 0;
};

TEST_F(SolidarityLevyRepositoryTest, TheStepComesAfterTheOwnersWithItsConstraints)
{
    EXPECT_TRUE(Repo->SchemaExists());
    EXPECT_EQ(TDbMigrator::Global().CurrentVersion(Db.Connection(), kSolidarityLevyMigrationModule), 1);
    EXPECT_EQ(Stored(U("SELECT opis FROM wersja_bazy WHERE modul = 'DaninaSolidarnosciowa'")),
        U("Danina solidarnościowa (DSF-1): dane wpisywane i pliki z wysyłką przez e-Deklaracje"));
    // The levy tables refer to owners, so their first step has to be recorded after the last step
    // of the owners' module. Comparing the highest id of one with the lowest id of the other shows
    // that order.
    const int owners = Stored(U("SELECT MAX(id) FROM wersja_bazy WHERE modul = 'Wlasciciele'")).toInt();
    const int levy = Stored(U("SELECT MIN(id) FROM wersja_bazy WHERE modul = 'DaninaSolidarnosciowa'")).toInt();
    EXPECT_LT(owners, levy);
    Repo->CreateSchema(); // again: nothing to do
    EXPECT_TRUE(TableExists(Db.Connection(), U("danina_plik")));

    // Inserts directly, because the repository's own checks would otherwise refuse bad rows before
    // the database constraints had a say.
    const auto insert = [&](const QString& sql, int owner) {
        TDbQuery q(Db.Connection(), sql);
        q.ParamByName(u"f").SetAsInteger(CompanyId);
        q.ParamByName(u"w").SetAsInteger(owner);
        q.ExecSQL();
    };
    // Names only the key columns, which leaves the other columns to their defaults; these are read
    // back below.
    const QString entered = U("INSERT INTO danina_dane (id_firma, id_wlasciciel, rok) VALUES (:f, :w, 2026)");
    const QString file = U("INSERT INTO danina_plik (id_firma, id_wlasciciel, rok, nazwa_pliku, plik_xml) VALUES "
                           "(:f, :w, 2026, 'a.xml', '<x/>')");
    // No owner has this id, so the foreign key has to refuse the row, and likewise for the file
    // below.
    EXPECT_ANY_THROW(insert(entered, OwnerId + 99));
    EXPECT_ANY_THROW(insert(file, OwnerId + 99));
    EXPECT_NO_THROW(insert(entered, OwnerId));
    EXPECT_ANY_THROW(insert(entered, OwnerId)); // uq_danina_dane_rok
    // Unlike the entered figures, files have no unique key on owner and year: the same insert
    // works twice, as a year may have several files.
    EXPECT_NO_THROW(insert(file, OwnerId));
    EXPECT_NO_THROW(insert(file, OwnerId));
    EXPECT_EQ(Stored(U("SELECT inne_dochody || '|' || zlozona_poza_programem || '|' || kod_statusu FROM danina_dane, "
                       "danina_plik LIMIT 1")),
        U("0|0|0"));

    // Provider names are compared without regard to case.
    EXPECT_TRUE(TSolidarityLevyRepository::IsSupportedProvider(U("sqlite")));
    EXPECT_TRUE(TSolidarityLevyRepository::IsSupportedProvider(U("SQL SERVER")));
    EXPECT_FALSE(TSolidarityLevyRepository::IsSupportedProvider(U("Oracle")));
    TTempDir dir;
    auto oracle = OpenCalledAs(dir.Path(), "Oracle");
    // The provider is checked in the constructor, so an unsupported database is refused before any
    // SQL of the store runs.
    EXPECT_EQ(Raised<ESolidarityLevyRepositoryError>([&] { TSolidarityLevyRepository r(oracle.get()); }),
        U("Danina solidarnościowa jest obsługiwana w bazach SQL Server i SQLite (wybrano: Oracle)."));
    EXPECT_EQ(Raised<EArgumentNilError>([&] { TSolidarityLevyRepository r(nullptr); }),
        U("Danina solidarnościowa wymaga połączenia z bazą danych."));
}

TEST_F(SolidarityLevyRepositoryTest, TheEnteredFiguresOfAYear)
{
    TSolidarityLevyEntered entered;
    EXPECT_FALSE(Repo->FindEntered(OwnerId, 2026, entered));
    // Both ends of the range 2021 to 2100 are accepted, and the years just outside it are refused.
    const struct {
        int Year;
        bool Accepted;
    } years[] = {{2020, false}, {2021, true}, {2100, true}, {2101, false}};
    for (const auto& y : years) {
        const QString raised = Raised<ESolidarityLevyRepositoryError>(
            [&] { Repo->SaveEntered(CompanyId, OwnerId, y.Year, {}, U("ewa")); });
        EXPECT_EQ(raised,
            y.Accepted ? U("(nic)")
                       : QString::fromUtf8("Nieprawidłowy rok dochodów daniny solidarnościowej: %1.").arg(y.Year));
        // A refused year must leave no row behind. The accepted ones leave two, for 2021 and 2100,
        // which count towards the total checked further down.
        EXPECT_EQ(Repo->FindEntered(OwnerId, y.Year, entered), y.Accepted) << y.Year;
    }

    TSolidarityLevyEntered typed;
    // Half a grosz over, so that the rounding on saving shows: 250000.555 is read back as
    // 250000.56.
    typed.OtherIncome = M("250000.555");
    typed.OtherContributions = M("1200");
    typed.CfcDeduction = M("300");
    typed.ForeignTax = M("40");
    typed.FiledOutside = true;
    // The note is trimmed before it is cut to 500 characters. Cutting first would keep the two
    // spaces and leave only 498 letters.
    typed.Notes = U("  ") + QString(600, u'u');
    Repo->SaveEntered(CompanyId, OwnerId, 2026, typed, U("ewa"));
    ASSERT_TRUE(Repo->FindEntered(OwnerId, 2026, entered));
    EXPECT_EQ(entered.OtherIncome, M("250000.56"));
    EXPECT_EQ(entered.OtherContributions, M("1200"));
    EXPECT_EQ(entered.CfcDeduction, M("300"));
    EXPECT_EQ(entered.ForeignTax, M("40"));
    EXPECT_TRUE(entered.FiledOutside);
    EXPECT_EQ(entered.Notes, QString(500, u'u'));
    EXPECT_EQ(Stored(U("SELECT zmienil || ' ' || data_modyfikacji FROM danina_dane WHERE rok = 2026")),
        U("ewa 2027-03-10 09:00:00.000"));

    // A second save overwrites the row; the company stays the one of the insert.
    const int other = AddLedgerCompany(Db.Connection(), "Inna", "5261040828");
    Clock::SetFixed(QDateTime(QDate(2027, 3, 11), QTime(10, 0)));
    // Saving replaces the whole entry instead of merging: figures left at their default become
    // zero, the flag is cleared and an empty note is stored as NULL.
    Repo->SaveEntered(other, OwnerId, 2026, TSolidarityLevyEntered(), U("jan"));
    ASSERT_TRUE(Repo->FindEntered(OwnerId, 2026, entered));
    EXPECT_EQ(entered.OtherIncome, Money());
    EXPECT_FALSE(entered.FiledOutside);
    EXPECT_EQ(Stored(U("SELECT COALESCE(uwagi, 'NULL') || ' ' || id_firma || ' ' || zmienil FROM danina_dane WHERE "
                       "rok = 2026")),
        U("NULL ") + QString::number(CompanyId) + U(" jan"));
    // The rows are those of 2021, 2100 and 2026; a fourth would mean that the second save inserted
    // instead of updating.
    EXPECT_EQ(Count(Db.Connection(), U("danina_dane")), 3);

    TSolidarityLevyEntered negative;
    // The error names the field that is below zero, so the user can tell which figure to correct.
    negative.ForeignTax = M("-1");
    EXPECT_EQ(Raised<ESolidarityLevyRepositoryError>(
                  [&] { Repo->SaveEntered(CompanyId, OwnerId, 2026, negative, U("ewa")); }),
        U("Podatek zapłacony za granicą nie może być ujemny."));
}

TEST_F(SolidarityLevyRepositoryTest, FilesAreAddedWithTheirChecksAndListedNewestFirst)
{
    TSolidarityLevyFile f = File(2020);
    EXPECT_EQ(Raised<ESolidarityLevyRepositoryError>([&] { Repo->AddFile(f); }),
        U("Nieprawidłowy rok dochodów daniny solidarnościowej: 2020."));
    f = File(2026);
    // Content made only of line breaks counts as empty, just as a file name of one space counts as
    // missing below.
    f.Xml = U("\r\n");
    EXPECT_EQ(Raised<ESolidarityLevyRepositoryError>([&] { Repo->AddFile(f); }), U("Plik DSF-1 jest pusty."));
    f = File(2026);
    f.FileName = U(" ");
    EXPECT_EQ(Raised<ESolidarityLevyRepositoryError>([&] { Repo->AddFile(f); }), U("Podaj nazwę pliku DSF-1."));

    const TSolidarityLevyFile first = Added(2025);
    TSolidarityLevyFile second = File(2026);
    // Longer than the stored name may be: 150 characters are cut to 120 without an error.
    second.FileName = QString(150, u'n');
    second.Correction = true;
    // AddFile must ignore a reference number set by the caller. Only MarkSent makes a file sent,
    // which is why IsSent is false further down.
    second.ReferenceNumber = U("nie stąd");
    Repo->AddFile(second);
    const TSolidarityLevyFile third = Added(2026);
    // The creation stamp is written back into the caller's object as well.
    EXPECT_EQ(second.CreatedAt, QDateTime(QDate(2027, 3, 10), QTime(9, 0)));
    // Year 0 stands for all years. The clock stands still, so the three files share one creation
    // time and the order has to come from the later id.
    EXPECT_EQ(Ids(Repo->GetFiles(OwnerId, 0)), (QList<int>{third.Id, second.Id, first.Id}));
    EXPECT_EQ(Ids(Repo->GetFiles(OwnerId, 2026)), (QList<int>{third.Id, second.Id}));
    EXPECT_EQ(IndexOfSolidarityLevyFile(Repo->GetFiles(OwnerId, 0), first.Id), 2);
    // An id that is not in the list gives -1, not an error.
    EXPECT_EQ(IndexOfSolidarityLevyFile(Repo->GetFiles(OwnerId, 0), 0), -1);

    TSolidarityLevyFile read;
    ASSERT_TRUE(Repo->FindFile(second.Id, read));
    EXPECT_EQ(read.FileName, QString(120, u'n'));
    EXPECT_FALSE(read.IsSent());
    EXPECT_TRUE(read.Correction);
    EXPECT_EQ(read.KindText(), U("DSF-1 korekta"));
    EXPECT_EQ(read.Levy, M("10000"));
    EXPECT_EQ(read.Environment, edeProduction);
    EXPECT_EQ(read.Xml, U("<Deklaracja>ż</Deklaracja>"));
    EXPECT_EQ(read.StateText(), U("Niewysłany"));
    EXPECT_FALSE(Repo->FindFile(third.Id + 5, read));
}

TEST_F(SolidarityLevyRepositoryTest, StatesPendingAndReportedFiles)
{
    const int otherCompany = AddLedgerCompany(Db.Connection(), "Kowalski", "5261040828");
    const int otherOwner = AddOwner(otherCompany, "Jan", "Kowalski");
    const struct {
        int Status; // -1: not sent
        TEDeclarationEnvironment Environment;
        bool Correction;
        bool Other;
        bool Pending, Accepted, Rejected;
        const char* Text;
    } cases[] = {
        {-1, edeProduction, false, false, false, false, false, "Niewysłany"},
        {301, edeProduction, false, false, true, false, false, "W trakcie weryfikacji: Opis"},
        {0, edeProduction, false, true, true, false, false, "W trakcie weryfikacji: Opis"},
        {200, edeProduction, false, false, false, true, false, "Przyjęty (UPO)"},
        {200, edeTest, false, false, false, true, false, "Przyjęty (UPO) - bramka testowa"},
        {301, edeTest, false, false, false, false, false, "W trakcie weryfikacji: Opis"},
        {100, edeProduction, false, false, false, false, true, "Odrzucony: Opis"},
        {101, edeProduction, false, false, false, false, true, "Odrzucony: Opis"},
        {300, edeProduction, false, false, false, false, true, "Odrzucony: Opis"},
        {400, edeProduction, false, false, false, false, true, "Odrzucony: Opis"},
        {411, edeProduction, false, false, false, false, true,
            "Odrzucony: Opis - deklarację za ten rok już złożono, wyślij korektę"},
        {411, edeProduction, true, false, false, false, true, "Odrzucony: Opis"},
    };
    QList<int> all, own;
    QList<int> ids;
    for (const auto& c : cases) {
        TSolidarityLevyFile f = c.Other ? File(2026, otherOwner, otherCompany) : File(2026);
        f.Correction = c.Correction;
        Repo->AddFile(f);
        ids << f.Id;
        // The environment given here replaces the production value that File had set, which is how
        // the rows of the test gateway arise.
        if (c.Status >= 0)
            Repo->MarkSent(f.Id, c.Environment, Reply("ref", c.Status, "Opis"), U("ewa"));
        if (c.Pending) {
            // Prepending builds the expected lists newest first, the order in which the store
            // returns them. With this table, all holds the third and second file and own only the
            // second.
            all.prepend(f.Id);
            if (!c.Other)
                own.prepend(f.Id);
        }
    }
    for (qsizetype i = 0; i < ids.size(); ++i) {
        const auto& c = cases[i];
        TSolidarityLevyFile f;
        ASSERT_TRUE(Repo->FindFile(ids[i], f));
        // Being in progress depends on the status alone, so it also holds for the 301 from the
        // test gateway, although that file is not listed as pending.
        EXPECT_EQ(f.IsInProgress(), c.Status >= 0 && !c.Accepted && !c.Rejected) << c.Status;
        EXPECT_EQ(f.IsAccepted(), c.Accepted) << c.Status;
        EXPECT_EQ(f.IsRejected(), c.Rejected) << c.Status;
        EXPECT_EQ(f.IsReported(), c.Accepted && c.Environment == edeProduction) << c.Status;
        EXPECT_EQ(f.StateText(), U(c.Text)) << c.Status;
    }
    // Company 0 asks for the pending files of all companies.
    EXPECT_EQ(Ids(Repo->GetPendingFiles(0)), all);
    EXPECT_EQ(Ids(Repo->GetPendingFiles(CompanyId)), own);
    EXPECT_EQ(Ids(Repo->GetPendingFiles(otherCompany)), QList<int>{ids[2]});

    // The test gateway's acceptance is never the filed return.
    TSolidarityLevyFile reported;
    ASSERT_TRUE(Repo->FindReported(OwnerId, 2026, reported));
    // The owner has two accepted files for 2026. The one from the test gateway is newer, so taking
    // simply the latest acceptance would give the wrong file.
    EXPECT_EQ(reported.Id, ids[3]);
    EXPECT_FALSE(Repo->FindReported(OwnerId, 2025, reported));
}

TEST_F(SolidarityLevyRepositoryTest, SendingAndLaterStatusesKeepTheUpo)
{
    const TSolidarityLevyFile f = Added();
    EXPECT_EQ(Raised<ESolidarityLevyRepositoryError>([&] { Repo->UpdateStatus(f.Id, Reply("ref", 200)); }),
        U("Plik nie został wysłany - brak stanu do sprawdzenia."));
    // A blank reference number is refused and the file stays unsent; otherwise the real sending
    // below would fail as a second one.
    EXPECT_EQ(Raised<ESolidarityLevyRepositoryError>([&] { Repo->MarkSent(f.Id, edeTest, Reply(" ", 301), U("ewa")); }),
        U("Brak numeru referencyjnego wysyłki."));
    EXPECT_EQ(Raised<ESolidarityLevyRepositoryError>([&] { Repo->UpdateStatus(f.Id + 3, Reply("ref", 200)); }),
        QString::fromUtf8("Plik DSF-1 o identyfikatorze %1 nie istnieje.").arg(f.Id + 3));

    // The reference number is stored without the spaces around it, as the next error text shows.
    Repo->MarkSent(f.Id, edeProduction, Reply(" ref-1 ", 301, "W toku", "<upo/>"), U("ewa"));
    EXPECT_EQ(Raised<ESolidarityLevyRepositoryError>(
                  [&] { Repo->MarkSent(f.Id, edeProduction, Reply("ref-2", 301), U("ewa")); }),
        U("Plik DSF-1_2026_Nowak_Ewa.xml został już wysłany (numer referencyjny ref-1)."));
    // Moving the clock two days on separates the two stamps: SentAt has to stay on the 10th while
    // StatusAt moves to the 12th.
    Clock::SetFixed(QDateTime(QDate(2027, 3, 12), QTime(14, 0)));
    Repo->UpdateStatus(f.Id, Reply("ref-1", 200, "Sukces", "<UPO>DSF</UPO>"));
    // This reply carries no UPO. It must not wipe the one stored by the call before, or the proof
    // of filing would be lost on a repeated check.
    Repo->UpdateStatus(f.Id, Reply("ref-1", 200, "Sukces"));
    TSolidarityLevyFile read;
    ASSERT_TRUE(Repo->FindFile(f.Id, read));
    EXPECT_EQ(read.Upo, U("<UPO>DSF</UPO>"));
    EXPECT_EQ(read.ReferenceNumber, U("ref-1"));
    EXPECT_EQ(read.SentAt, QDateTime(QDate(2027, 3, 10), QTime(9, 0)));
    EXPECT_EQ(read.StatusAt, QDateTime(QDate(2027, 3, 12), QTime(14, 0)));
    EXPECT_TRUE(read.IsReported());
}

TEST_F(SolidarityLevyRepositoryTest, OnlyAFileNotSentIsDeletedAndTwoStationsKeepTheFirstNumber)
{
    const TSolidarityLevyFile kept = Added();
    const TSolidarityLevyFile gone = Added();
    // Deleting a file that does not exist is silently accepted, while deleting a sent one raises
    // an error.
    EXPECT_NO_THROW(Repo->DeleteFile(gone.Id + 40));
    Repo->DeleteFile(gone.Id);
    Repo->MarkSent(kept.Id, edeProduction, Reply("ref", 301), U("ewa"));
    EXPECT_EQ(Raised<ESolidarityLevyRepositoryError>([&] { Repo->DeleteFile(kept.Id); }),
        U("Nie można usunąć pliku wysłanego do urzędu skarbowego."));
    EXPECT_EQ(Ids(Repo->GetFiles(OwnerId, 0)), QList<int>{kept.Id});

    const TSolidarityLevyFile raced = Added();
    // A second connection to the same database plays the other station.
    auto other = Db.OpenAnother();
    TSolidarityLevyRepository station(other.get());
    {
        // The other station sends just before this station's UPDATE runs, that is after its read
        // saw the file as unsent. The UPDATE itself therefore has to notice the change. The other
        // station's own statement has the same prefix but does not set the action off again,
        // because the hook clears it before running it. If the wording of that UPDATE changes,
        // this prefix has to follow.
        TBeforeStatement between(U("UPDATE danina_plik SET srodowisko"),
            [&] { station.MarkSent(raced.Id, edeProduction, Reply("ref-first", 301), U("jan")); });
        EXPECT_EQ(Raised<ESolidarityLevyRepositoryError>(
                      [&] { Repo->MarkSent(raced.Id, edeProduction, Reply("ref-second", 301), U("ewa")); }),
            U("Plik DSF-1_2026_Nowak_Ewa.xml został już wysłany (numer referencyjny ref-first)."));
    }
    TSolidarityLevyFile read;
    ASSERT_TRUE(Repo->FindFile(raced.Id, read));
    // Both the number and the sender come from the first station, so the late sending changed
    // neither.
    EXPECT_EQ(read.ReferenceNumber, U("ref-first"));
    EXPECT_EQ(read.SentBy, U("jan"));
}

TEST_F(SolidarityLevyRepositoryTest, AnOwnerWithLevyDataIsNotDeleted)
{
    // An entry with nothing but default values is enough, since it is the row that holds the
    // owner.
    Repo->SaveEntered(CompanyId, OwnerId, 2026, {}, U("ewa"));
    TOwnerRepository owners(&Db.Connection());
    // The blockers are given as the table name with the number of its rows, here the single entry
    // saved above.
    EXPECT_EQ(owners.DeleteBlockers(OwnerId), U("danina_dane (1)"));
    EXPECT_NE(Raised<EOwnerError>([&] { owners.Delete(OwnerId); }), U("(nic)"));
    TOwner still;
    // The refused deletion must leave the owner in place, not merely raise an error.
    EXPECT_TRUE(owners.FindById(OwnerId, still));
}

} // namespace
} // namespace vendaro::test
