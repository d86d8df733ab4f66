// The owner repository on a real SQLite file: its migration, reading, saving
// with the 100 % limit and the identity history, deleting, share changes with
// the settled-period lock and their undo, ZUS settings.
#include "OwnerTestSupport.h"

#include "base/Format.h"
#include "core/db/DbDialect.h"
#include "core/Logger.h"
#include "core/db/DbMigrator.h"
#include "masterdata/owners/TaxOffices.h"

#include <QFile>
#include <QFileInfo>
#include <algorithm>

namespace vendaro::test {

namespace {

// The text the program log gained since the capture was made.
class TLogTail {
public:
    // QFileInfo gives a size of 0 for a file that does not exist yet, so a capture made before the
    // first log entry later returns the whole file.
    TLogTail() : FStart(QFileInfo(LogFileName()).size()) {}
    // Reads the file afresh on each call, so one capture can be asked again after more work. A log
    // that cannot be opened gives an empty text.
    QString Text() const
    {
        QFile file(LogFileName());
        if (!file.open(QIODevice::ReadOnly))
            return {};
        // A log that became shorter than the captured offset is read from its end, which gives an
        // empty text instead of a seek past the end.
        file.seek(std::min(FStart, file.size()));
        return QString::fromUtf8(file.readAll());
    }

private:
    // Counted in bytes, not characters. The seek therefore has to come before the UTF-8 decoding,
    // because Polish letters take two bytes each.
    qint64 FStart;
};

// Adds raw SQL access and ready-made partners to the database fixture. The tests write through
// Repo and then often count rows over the same connection, so they check what is stored and not
// only what the repository answers.
class OwnerRepositoryTest : public OwnerDbTest {
protected:
    TDbConnection& C() { return Db.Connection(); }

    // The ZUS declarations of another module, with the columns the lock reads.
    void FileDeclaration(int ownerId, int year, int month, int state = 2)
    {
        // Created only when a test first needs it, so the other tests run against a database
        // without this table. A test that has already created the table itself keeps its own
        // version.
        if (!TableExists(C(), U("zus_deklaracja")))
            C().ExecDirect(U("CREATE TABLE zus_deklaracja (id INTEGER PRIMARY KEY AUTOINCREMENT, id_firma INTEGER, id_wlasciciel INTEGER, rok INTEGER, miesiac INTEGER, stan INTEGER)"));
        TDbQuery q(C(), U("INSERT INTO zus_deklaracja (id_firma, id_wlasciciel, rok, miesiac, stan) VALUES (:f, :w, :r, :m, :s)"));
        // The declaration belongs to the fixture's company whichever owner is passed, so an owner
        // of a second company would get a mismatched row.
        q.ParamByName(u"f").SetAsInteger(CompanyId);
        q.ParamByName(u"w").SetAsInteger(ownerId);
        q.ParamByName(u"r").SetAsInteger(year);
        q.ParamByName(u"m").SetAsInteger(month);
        q.ParamByName(u"s").SetAsInteger(state);
        q.ExecSQL();
    }

    // Kowalski and Nowak, 50/50 from the beginning.
    std::pair<TOwner, TOwner> Partnership()
    {
        // The second save brings the total to exactly 100, which the limit still accepts. After
        // this no further share fits in the company until one of the two is lowered.
        TOwner a = Saved(Person(CompanyId, "Jan", "Kowalski", "50"));
        TOwner b = Saved(Person(CompanyId, "Anna", "Nowak", "50"));
        return {a, b};
    }

    // Builds a proposed change without applying it. A part with owner id 0 stands for the partner
    // who is just joining, and an exitId of 0 means that nobody leaves.
    static TOwnerShareChange Change(TOwnerShareChangeKind kind, QDate date, TOwnerParts parts, int exitId = 0)
    {
        TOwnerShareChange c;
        c.Kind = kind;
        c.Date = date;
        c.Shares = parts;
        c.ExitOwnerId = exitId;
        // The blanks at both ends are deliberate input: the settled-month test expects the stored
        // basis without them.
        c.Basis = U("  Umowa spółki, aneks 1  ");
        return c;
    }
};

// Checks the migration twice: the recorded step numbers in the fixture's database, then the steps
// run by hand on a second database where an owner row already exists between step 1 and step 2.
TEST_F(OwnerRepositoryTest, MigrationStepsAndTheFirstVersionOfAnExistingOwner)
{
    // The module ran its four steps in order.
    EXPECT_EQ(Text(C(), U("SELECT GROUP_CONCAT(wersja) FROM (SELECT wersja FROM wersja_bazy WHERE modul = 'Wlasciciele' ORDER BY wersja)")),
              U("1,2,3,4"));
    EXPECT_TRUE(Repo->SchemaExists());

    // An owner saved before step 2 gets one version from the beginning with its share.
    TTempDatabase old;
    TCompanyRepository companies(old.Connection());
    TCompany c;
    c.Clear(ckBusiness);
    c.ShortName = c.Name = U("Stara firma");
    c.Nip = U(kNipCompany);
    companies.Save(c);
    // Only step 1 runs before the owner is inserted, so the row has the oldest shape. Running all
    // steps first would leave nothing for step 2 to convert.
    for (const QString& sql : TOwnerRepository::SchemaStatements(old.Connection(), 1))
        old.Connection().ExecDirect(sql);
    // Written with plain SQL because the repository's Save also writes a share version, and that
    // table does not exist at this point.
    old.Connection().ExecDirect(Format("INSERT INTO wlasciciel (id_firma, imie, nazwisko, udzial, data_utworzenia) VALUES (%d, 'Jan', 'Kowalski', 33.3333, '2020-01-02 00:00:00.000')", c.Id));
    // The steps must run in ascending order, as each may build on columns or tables of the one
    // before it.
    for (int version = 2; version <= TOwnerRepository::SchemaVersionCount(); ++version)
        for (const QString& sql : TOwnerRepository::SchemaStatements(old.Connection(), version))
            old.Connection().ExecDirect(sql);
    // The NULL start date means valid from the beginning. The creation time is taken over from the
    // owner row, so it reads 2020 and not the time of the migration.
    EXPECT_EQ(Text(old.Connection(), U("SELECT COUNT(*) || '|' || IFNULL(data_od, 'NULL') || '|' || udzial || '|' || data_utworzenia FROM wlasciciel_udzial")),
              U("1|NULL|33.3333|2020-01-02 00:00:00.000"));
    // The column arrives with step 4, and its default fills the row that was there before.
    EXPECT_EQ(Text(old.Connection(), U("SELECT dokument_rodzaj FROM wlasciciel")), U("0"));

    // The SQL Server texts of a step.
    EXPECT_TRUE(TOwnerRepository::SchemaStatements(old.Connection(), 4).first().startsWith(U("ALTER TABLE wlasciciel ADD dokument_rodzaj SMALLINT DEFAULT 0 NOT NULL")));
}

// A share with four decimals has to survive the way to the database and back without drifting, and
// in both tables: the owner row and its first version.
TEST_F(OwnerRepositoryTest, AStoredThirdReadsBackExactlyAndEmptyTextsAreNull)
{
    TOwner o = Saved(Person(CompanyId, "Jan", "Kowalski", "33.3333"));
    EXPECT_EQ(o.Share, M("33.3333"));
    // The exact time can be expected because the fixture runs on a controlled clock; the
    // repository takes the creation time from it and not from the system.
    EXPECT_EQ(o.CreatedAt, QDateTime(QDate(2025, 3, 10), QTime(12, 0)));
    TOwner read;
    ASSERT_TRUE(Repo->FindById(o.Id, read));
    EXPECT_EQ(read.Share, M("33.3333"));
    EXPECT_EQ(Text(C(), U("SELECT udzial FROM wlasciciel_udzial")), U("33.3333"));
    // The helper shows a database NULL as "(null)", which tells it apart from a stored empty
    // string. On reading, the NULL becomes an empty text again.
    EXPECT_EQ(Text(C(), U("SELECT pesel FROM wlasciciel")), U("(null)"));
    EXPECT_EQ(Text(C(), U("SELECT email FROM wlasciciel")), U("(null)"));
    EXPECT_EQ(read.Email, QString());
    // A failed search also resets the output: read still held the saved owner, and its Id is 0
    // afterwards. Callers cannot go on with the previous record by mistake.
    EXPECT_FALSE(Repo->FindById(999, read));
    EXPECT_EQ(read.Id, 0);
}

TEST_F(OwnerRepositoryTest, OwnersSortByPolishNamesThenId)
{
    // Saved out of order on purpose. "Lis" and "lis" are equal for the sort, so the lower id
    // decides, and Ł belongs between L and M, while plain code point order would put "Łoś" after
    // "Mak".
    for (const char* last : {"Mak", "Łoś", "Lis", "lis"})
        Saved(Person(CompanyId, "Jan", last, "10"));
    QStringList names;
    for (const TOwner& o : Repo->GetOwners(CompanyId))
        names << o.LastName;
    EXPECT_EQ(names, (QStringList{U("Lis"), U("lis"), U("Łoś"), U("Mak")}));
    EXPECT_EQ(Repo->OwnerCount(CompanyId), 4);
    // Four owners with 10 each give 40.
    EXPECT_EQ(Repo->SharesTotal(CompanyId), M("40"));
    // An unknown company is not an error when reading; both calls answer with empty lists.
    EXPECT_TRUE(Repo->GetOwners(CompanyId + 100).isEmpty());
    EXPECT_TRUE(Repo->GetSchedule(CompanyId + 100).Owners.isEmpty());
}

TEST_F(OwnerRepositoryTest, TheHundredPercentLimitLooksAtEveryChangeDay)
{
    auto [a, b] = Partnership();
    // The two partners already hold 50 + 50 = 100, so the message offers 100 - 100 = 0.
    const QString refused = Raised<EOwnerError>([&] { Saved(Person(CompanyId, "Ewa", "Zielona", "60")); });
    EXPECT_EQ(refused, U("Suma udziałów właścicieli przekroczyłaby 100% - pozostali mają razem 100%, dostępne 0%. Najpierw zmniejsz udział innego właściciela."));

    // 70 from 1 July, 90 from 1 October: a partner joining on 1 July may have 10.
    TOwnerRepository& r = *Repo;
    // A separate company starts with an empty total, because the limit is counted per company.
    const int other = AddCompany(ckBusiness, "Druga s.c.", kNipOther);
    TOwner x = Person(other, "Adam", "Xiński", "70");
    x.JoinDate = D(2024, 7, 1);
    x = Saved(x);
    TOwner y = Person(other, "Beata", "Ygrek", "20");
    y.JoinDate = D(2024, 10, 1);
    y = Saved(y);
    // On 1 July 70 + 11 = 81 would fit, but from 1 October the others hold 70 + 20 = 90 and the
    // total would be 101. The check has to look past the joining day to later changes.
    TOwner z = Person(other, "Cezary", "Zet", "11");
    z.JoinDate = D(2024, 7, 1);
    EXPECT_EQ(Raised<EOwnerError>([&] { r.Save(z); }),
              U("Suma udziałów właścicieli przekroczyłaby 100% - pozostali mają razem 90%, dostępne 10%. Najpierw zmniejsz udział innego właściciela."));
    // With 10 the totals are 80 from July and exactly 100 from October, so the save goes through.
    z.Share = M("10");
    z = Saved(z);
    // The first version of a partner with a join date starts on that date instead of having a NULL
    // start.
    EXPECT_EQ(Count(C(), Format("SELECT COUNT(*) FROM wlasciciel_udzial WHERE id_wlasciciel = %d AND data_od = '2024-07-01 00:00:00.000'", z.Id)), 1);
}

// A history row holds the names and PESEL as they were before a save. The steps go from changes
// that leave no trace to changes that do, so the counts depend on this order.
TEST_F(OwnerRepositoryTest, IdentityHistoryRecordsTheOldNamesOnly)
{
    TOwner o = Person(CompanyId, "Anna", "Nowak");
    o.Pesel = U(kPesel1985);
    o = Saved(o);
    // The clock counts in milliseconds, so each step is one minute and the later saves get
    // distinct times.
    Clock::Advance(60000);
    o.AddressLine1 = U("ul. Nowa 1");
    o = Saved(o);
    EXPECT_EQ(Count(C(), U("SELECT COUNT(*) FROM wlasciciel_historia")), 0);
    // Saving again without touching the share must not add a second version.
    EXPECT_EQ(Count(C(), U("SELECT COUNT(*) FROM wlasciciel_udzial")), 1);
    // The new spelling is stored although no history row is written. That is why the next real
    // change records "NOWAK" and not "Nowak".
    o.LastName = U("NOWAK");
    o = Saved(o);
    EXPECT_EQ(Count(C(), U("SELECT COUNT(*) FROM wlasciciel_historia")), 0); // letter case only
    Clock::Advance(60000);
    o.LastName = U("Kowalska");
    o = Saved(o);
    Clock::Advance(60000);
    o.LastName = U("Wiśniewska");
    o = Saved(o);
    // Newest first: entry 0 is the name replaced by the last save, entry 1 the one replaced before
    // it.
    const TOwnerIdentities history = Repo->GetIdentityHistory(o.Id);
    ASSERT_EQ(history.size(), 2);
    EXPECT_EQ(history[0].LastName, U("Kowalska"));
    EXPECT_EQ(history[1].LastName, U("NOWAK"));
    EXPECT_EQ(history[1].Pesel, U(kPesel1985));
    // The history row and the owner row of one save carry the same time.
    EXPECT_EQ(history[0].ChangedAt, o.ModifiedAt);
    Repo->DeleteIdentityHistory(history[0].Id);
    EXPECT_EQ(Repo->GetIdentityHistory(o.Id).size(), 1);
    EXPECT_EQ(Raised<EOwnerError>([&] { Repo->DeleteIdentityHistory(999); }),
              U("Wpis historii danych o identyfikatorze 999 nie istnieje."));
}

// Each refused save breaks one rule while the rest of the record is kept acceptable, so the
// expected message can come from that rule alone.
TEST_F(OwnerRepositoryTest, SaveRefusalsInOrder)
{
    auto [a, b] = Partnership();
    TOwner twin = Person(CompanyId, "Piotr", "Bliźniak", "1");
    a.Pesel = U(kPesel1985);
    a = Saved(a);
    // The same number as Kowalski's, typed with a blank and a hyphen. The duplicate check must
    // compare the digits only, and the message shows them without separators.
    twin.Pesel = U("850101 123-45");
    // Lowering Nowak to 49 leaves 50 + 49 = 99, so the twin's share of 1 fits and the 100% limit
    // cannot be the reason for the refusal.
    b.Share = M("49");
    b = Saved(b);
    EXPECT_EQ(Raised<EOwnerError>([&] { Saved(twin); }), U("PESEL 85010112345 ma już właściciel Kowalski Jan."));

    // Each case works on a copy, so that Kowalski's record stays valid for the steps further down.
    TOwner moved = a;
    moved.CompanyId = AddCompany(ckBusiness, "Inna", kNipOther);
    EXPECT_EQ(Raised<EOwnerError>([&] { Saved(moved); }), U("Nie można przenieść właściciela do innej firmy."));
    TOwner exited = a;
    exited.ExitDate = D(2024, 12, 31);
    EXPECT_EQ(Raised<EOwnerError>([&] { Saved(exited); }),
              U("Datę wystąpienia ze spółki ustawia operacja „Wystąpienie wspólnika” (albo jej cofnięcie)."));
    // A nonzero id means an update. When the row is gone the save must refuse and not insert the
    // owner anew.
    TOwner gone = a;
    gone.Id = 999;
    EXPECT_EQ(Raised<EOwnerError>([&] { Saved(gone); }), U("Właściciel o identyfikatorze 999 nie istnieje - mógł zostać usunięty."));

    const int records = AddCompany(ckRevenueRecords, "Ewidencja");
    EXPECT_EQ(Raised<EOwnerError>([&] { Saved(Person(records, "Jan", "Kowalski")); }),
              U("Ewidencja prowadzi ewidencję przychodów bez rozliczeń z urzędem skarbowym - kartoteka właścicieli jej nie dotyczy."));
    EXPECT_EQ(Raised<EOwnerError>([&] { Saved(Person(0, "Jan", "Kowalski")); }),
              U("Firma o identyfikatorze 0 nie istnieje - wybierz firmę."));
    EXPECT_EQ(Raised<EOwnerError>([&] { Saved(Person(CompanyId, "", "Kowalski")); }), U("Podaj imię właściciela."));

    // After a change of shares the card edits no share, but still the e-mail.
    Repo->ApplyShareChange(CompanyId, Change(sckChange, D(2025, 1, 1), {{a.Id, M("51")}, {b.Id, M("49")}}), a);
    a.Share = M("60");
    EXPECT_EQ(Raised<EOwnerError>([&] { Saved(a); }),
              U("Udział i datę przystąpienia wspólnika z historią zmian zmienia się operacjami „Zmiana udziałów”, „Przystąpienie” i „Wystąpienie wspólnika” albo cofnięciem ostatniej zmiany."));
    // Reading again discards the refused 60 and brings back the stored 51. With the share left at
    // 60, the save of the e-mail would be refused too.
    Repo->FindById(a.Id, a);
    a.Email = U("jan@example.pl");
    EXPECT_EQ(Saved(a).Email, U("jan@example.pl"));
}

TEST_F(OwnerRepositoryTest, AFailureInsideASaveRollsBackEveryRow)
{
    // The trigger lets the owner row through and fails on the share version, so the failure comes
    // in the middle of the save.
    C().ExecDirect(U("CREATE TRIGGER no_versions BEFORE INSERT ON wlasciciel_udzial BEGIN SELECT RAISE(ABORT, 'wersje zablokowane'); END"));
    TOwner o = Person(CompanyId, "Jan", "Kowalski");
    EXPECT_THROW(Repo->Save(o), Exception);
    // The id must stay 0 after the rollback; with an id set, the next attempt would be treated as
    // an update of a row that does not exist.
    EXPECT_EQ(o.Id, 0);
    EXPECT_EQ(Count(C(), U("SELECT COUNT(*) FROM wlasciciel")), 0);
    // A transaction left open would swallow the later writes on this connection.
    EXPECT_FALSE(C().InTransaction());
}

TEST_F(OwnerRepositoryTest, DeleteIsRefusedWhileOtherModulesKeepData)
{
    auto [a, b] = Partnership();
    // Made by hand here, so the FileDeclaration calls below find the table and only insert.
    C().ExecDirect(U("CREATE TABLE zus_deklaracja (id INTEGER PRIMARY KEY, id_firma INTEGER, id_wlasciciel INTEGER, rok INTEGER, miesiac INTEGER, stan INTEGER)"));
    C().ExecDirect(U("CREATE TABLE zeznanie_pit (id INTEGER PRIMARY KEY, id_wlasciciel INTEGER)"));
    // A reference to the owner's own ZUS row does not block.
    C().ExecDirect(U("CREATE TABLE zus_odsylacz (id INTEGER PRIMARY KEY, id_wlasciciel_zus INTEGER)"));
    FileDeclaration(a.Id, 2024, 1);
    // State 1 this time, against the default 2 above. Both rows are counted, so any declaration
    // blocks a deletion whatever its state.
    FileDeclaration(a.Id, 2024, 2, 1);
    C().ExecDirect(Format("INSERT INTO zeznanie_pit (id_wlasciciel) VALUES (%d)", a.Id));
    C().ExecDirect(Format("INSERT INTO zus_odsylacz (id_wlasciciel_zus) VALUES (%d)", b.Id));
    // The ZUS declarations appear under a readable caption, while a table without one is listed by
    // its own name.
    EXPECT_EQ(Repo->DeleteBlockers(a.Id), U("deklaracje ZUS (2), zeznanie_pit (1)"));
    EXPECT_EQ(Raised<EOwnerError>([&] { Repo->Delete(a.Id); }),
              U("Nie można usunąć właściciela Kowalski Jan - są do niego przypisane dane: deklaracje ZUS (2), zeznanie_pit (1)."));
    // Nowak has a share version of his own by now, yet rows that belong to the owner record itself
    // are no blockers.
    EXPECT_EQ(Repo->DeleteBlockers(b.Id), QString());
    // A table whose name is not a plain identifier is never spliced into a statement.
    C().ExecDirect(U("CREATE TABLE \"zły; DROP TABLE wlasciciel\" (id INTEGER PRIMARY KEY, id_wlasciciel INTEGER)"));
    // The row does refer to this owner, so the empty answer below shows that the table was
    // skipped, not that it had nothing to report.
    C().ExecDirect(Format("INSERT INTO \"zły; DROP TABLE wlasciciel\" (id_wlasciciel) VALUES (%d)", b.Id));
    EXPECT_EQ(Repo->DeleteBlockers(b.Id), QString());
    EXPECT_TRUE(TableExists(C(), U("wlasciciel")));

    // ZUS settings are part of the owner record: they do not block the deletion and go with it,
    // together with the share versions.
    TZusSettings z = TZusSettings::Make(b.Id, D(2025, 1, 1));
    Repo->SaveZus(z);
    Repo->Delete(b.Id);
    EXPECT_EQ(Count(C(), Format("SELECT COUNT(*) FROM wlasciciel_zus WHERE id_wlasciciel = %d", b.Id)), 0);
    EXPECT_EQ(Count(C(), Format("SELECT COUNT(*) FROM wlasciciel_udzial WHERE id_wlasciciel = %d", b.Id)), 0);
    EXPECT_EQ(Repo->OwnerCount(CompanyId), 1);
    Repo->Delete(b.Id); // gone already: no error
}

TEST_F(OwnerRepositoryTest, AChangeInASettledMonthNeedsAnAdministratorWithAReason)
{
    auto [a, b] = Partnership();
    // The default state 2 makes March 2024 a settled month. One partner's declaration is enough to
    // lock a change for the whole company.
    FileDeclaration(a.Id, 2024, 3);
    const TOwnerShareChange march = Change(sckChange, D(2024, 3, 15), {{a.Id, M("60")}, {b.Id, M("40")}});
    TOwner none;
    const QString lock = U("Zmiana dotyczy okresu już rozliczonego - złożono deklaracje ZUS za 03/2024 (Kowalski Jan). Zmianę może odblokować administrator, podając powód.");
    EXPECT_EQ(Raised<EOwnerShareLocked>([&] { Repo->ApplyShareChange(CompanyId, march, none); }), lock);
    // A reason made of blanks counts as no reason, so even an administrator gets the plain lock
    // message.
    EXPECT_EQ(Raised<EOwnerShareLocked>([&] { Repo->ApplyShareChange(CompanyId, march, none, MakeTaxSettingsUnlock(U("admin"), true, U("   "))); }), lock);
    // Without administrator rights the message gains a first sentence, and the lock text follows
    // unchanged.
    EXPECT_EQ(Raised<EOwnerShareLocked>([&] { Repo->ApplyShareChange(CompanyId, march, none, MakeTaxSettingsUnlock(U("jnowak"), false, U("korekta"))); }),
              U("Zmianę w okresie rozliczonym może odblokować tylko administrator. ") + lock);
    // An exit whose last day is in March is locked too.
    EXPECT_THROW(Repo->ApplyShareChange(CompanyId, Change(sckExit, D(2024, 4, 1), {{a.Id, M("100")}}, b.Id), none), EOwnerShareLocked);
    // The two rows are the first versions from Partnership; a refused change leaves no part of
    // itself behind.
    EXPECT_EQ(Count(C(), U("SELECT COUNT(*) FROM wlasciciel_udzial")), 2); // nothing written

    // Has to be captured before the change is applied, or the logged line would fall before the
    // offset.
    const TLogTail log;
    const TOwnerValidationResult r = Repo->ApplyShareChange(CompanyId, march, none, MakeTaxSettingsUnlock(U("admin"), true, U("  korekta umowy  ")));
    EXPECT_EQ(r.Kind, skSuccess);
    EXPECT_TRUE(log.Text().contains(Format("Zmiana wspólników firmy %d w okresie rozliczonym (Zmiana udziałów od 2024-03-15) odblokowana przez admin: korekta umowy", CompanyId)))
        << log.Text().toStdString();
    // Rows one and two are the first versions with nothing to record. The change adds one row per
    // partner, each with the administrator, the trimmed reason and the trimmed basis.
    EXPECT_EQ(Text(C(), U("SELECT GROUP_CONCAT(IFNULL(odblokowal, '-') || '/' || IFNULL(powod_odblokowania, '-') || '/' || IFNULL(podstawa, '-'), ';') FROM (SELECT * FROM wlasciciel_udzial ORDER BY id)")),
              U("-/-/-;-/-/-;admin/korekta umowy/Umowa spółki, aneks 1;admin/korekta umowy/Umowa spółki, aneks 1"));
    EXPECT_EQ(Repo->GetSchedule(CompanyId).ShareOf(a.Id, D(2024, 3, 15)), M("60"));
    // A change from April is not locked.
    EXPECT_EQ(Repo->ApplyShareChange(CompanyId, Change(sckChange, D(2024, 4, 1), {{a.Id, M("70")}, {b.Id, M("30")}}), none).Kind, skSuccess);
}

TEST_F(OwnerRepositoryTest, UndoOfAJoinAndOfAnExit)
{
    auto [a, b] = Partnership();
    // The company 0 and the share 1 are placeholders: the change supplies the company, the joining
    // day and the share of 20 given for owner id 0.
    TOwner joining = Person(0, "Ewa", "Zielona", "1");
    joining.Pesel = U(kPesel2005);
    Repo->ApplyShareChange(CompanyId, Change(sckJoin, D(2024, 7, 1), {{a.Id, M("40")}, {b.Id, M("40")}, {0, M("20")}}), joining);
    ASSERT_NE(joining.Id, 0);
    EXPECT_EQ(joining.JoinDate, D(2024, 7, 1));
    EXPECT_EQ(joining.Share, M("20"));
    // Implicit versions of the two partners, then three versions of the join.
    EXPECT_EQ(Count(C(), U("SELECT COUNT(*) FROM wlasciciel_udzial")), 5);
    // Once share changes exist, an owner can leave the records only through an undo, because
    // deleting the row would tear a hole in the totals of that period.
    EXPECT_EQ(Raised<EOwnerError>([&] { Repo->Delete(joining.Id); }),
              U("Nie można usunąć wspólnika Zielona Ewa - ma historię zmian udziałów. Wystąpienie ze spółki rejestruje operacja „Wystąpienie wspólnika”, a ostatnią zmianę można cofnąć."));

    Repo->ApplyShareChange(CompanyId, Change(sckExit, D(2024, 10, 1), {{a.Id, M("60")}, {joining.Id, M("40")}}, b.Id), joining);
    TOwner leaver;
    Repo->FindById(b.Id, leaver);
    // The day of an exit change is the first day without the partner, so 1 October makes 30
    // September the last day.
    EXPECT_EQ(leaver.ExitDate, D(2024, 9, 30));
    // The repository works out the current share for its own "today". Moving it past the exit
    // shows that a former partner still reads with the 40 held on the last day, and not with 0.
    Repo->SetToday(D(2025, 1, 1));
    Repo->FindById(b.Id, leaver);
    EXPECT_EQ(leaver.Share, M("40")); // the share held on the last day

    // Undo works backwards one change at a time: first the exit of October, then the join of July.
    EXPECT_EQ(Repo->UndoLastShareChange(CompanyId), U("Cofnięto zmianę od 01.10.2024, wystąpienie: Nowak Anna."));
    Repo->FindById(b.Id, leaver);
    EXPECT_TRUE(leaver.ExitDate.isNull());
    EXPECT_EQ(leaver.Share, M("40"));
    EXPECT_EQ(Repo->UndoLastShareChange(CompanyId), U("Cofnięto zmianę od 01.07.2024, przystąpienie: Zielona Ewa."));
    // Undoing the join also removes the owner it created, which leaves the two founders.
    EXPECT_EQ(Repo->OwnerCount(CompanyId), 2);
    EXPECT_EQ(Repo->GetSchedule(CompanyId).SharesAt(D(2025, 1, 1)).size(), 2);
    // The first versions are the starting state and not a change, so nothing remains to undo.
    EXPECT_EQ(Raised<EOwnerError>([&] { Repo->UndoLastShareChange(CompanyId); }), U("Brak zmian wspólników i udziałów do cofnięcia."));
}

TEST_F(OwnerRepositoryTest, AChangeCheckedAgainstAnOutdatedScheduleIsRefusedInsideTheTransaction)
{
    auto [a, b] = Partnership();
    // A second connection to the same database plays the other program.
    auto other = Db.OpenAnother();
    TOwnerRepository second(other.get());
    TOwner none;
    // The other program records its change first; this one's change day is no longer later.
    second.ApplyShareChange(CompanyId, Change(sckChange, D(2024, 8, 1), {{a.Id, M("55")}, {b.Id, M("45")}}), none);
    // The last change day is now 1 August, and a new change must be strictly later, so the same
    // day is already too early. Without this check both changes would claim the same day.
    EXPECT_EQ(Raised<EOwnerError>([&] { Repo->ApplyShareChange(CompanyId, Change(sckChange, D(2024, 8, 1), {{a.Id, M("60")}, {b.Id, M("40")}}), none); }),
              U("Ostatnia zmiana wspólników lub udziałów obowiązuje od 01.08.2024 - nowa zmiana musi być późniejsza. Aby poprawić wcześniejszą zmianę, najpierw ją cofnij."));
}

TEST_F(OwnerRepositoryTest, ZusSettingsAndTheDefaultOwner)
{
    TCompany company;
    Repo->Companies().FindById(CompanyId, company);
    const int id = Repo->EnsureDefaultOwner(company);
    ASSERT_NE(id, 0);
    // Returns the id of a created owner, or 0 when there was nothing to create, so calling it
    // repeatedly adds no second owner.
    EXPECT_EQ(Repo->EnsureDefaultOwner(company), 0);
    TOwner owner;
    Repo->FindById(id, owner);
    EXPECT_EQ(owner.DisplayName(), U("Kowalski Jan"));
    EXPECT_EQ(owner.Share, M("100"));
    TCompany records;
    Repo->Companies().FindById(AddCompany(ckRevenueRecords, "Ewidencja"), records);
    // Also 0 here, as a company of this kind keeps no owners at all.
    EXPECT_EQ(Repo->EnsureDefaultOwner(records), 0);

    TZusSettings z = TZusSettings::Make(id, D(2025, 2, 1));
    z.Kind = zkHealthOnly;
    // The exemption does not go with the health-only kind. The save clears it both in the row and
    // in the caller's object, which the next checks rely on.
    z.LaborFundExempt = true;
    Repo->SaveZus(z);
    EXPECT_NE(z.Id, 0);
    EXPECT_FALSE(z.LaborFundExempt);
    EXPECT_EQ(Text(C(), U("SELECT zwolnienie_fp || '/' || IFNULL(podstawa_zadeklarowana, 'NULL') || '/' || data_od FROM wlasciciel_zus")),
              U("0/NULL/2025-02-01 00:00:00.000"));
    TZusSettings found;
    // Settings apply from their start day until later ones replace them: nothing is found on 31
    // January, while 30 June still gets those of 1 February.
    EXPECT_FALSE(Repo->FindZusAt(id, D(2025, 1, 31), found));
    EXPECT_TRUE(Repo->FindZusAt(id, D(2025, 6, 30), found));
    EXPECT_EQ(found.Id, z.Id);

    const QDateTime created = z.CreatedAt;
    Clock::Advance(3600 * 1000);
    z.Kind = zkFull;
    // Rounded to the grosz with halves going up: 5000.005 becomes 5000.01, where rounding half to
    // even would give 5000.00.
    z.DeclaredBase = M("5000.005");
    Repo->SaveZus(z);
    EXPECT_EQ(z.CreatedAt, created);
    EXPECT_EQ(z.ModifiedAt, created.addSecs(3600));
    EXPECT_EQ(z.DeclaredBase, M("5000.01"));

    // A new record for the same owner and the same start day. Two of them would leave the lookup
    // by date without a single answer.
    TZusSettings duplicate = TZusSettings::Make(id, D(2025, 2, 1));
    EXPECT_EQ(Raised<EOwnerError>([&] { Repo->SaveZus(duplicate); }),
              U("Dane ZUS od 01.02.2025 już istnieją - zmień je zamiast dodawać nowe."));
    TZusSettings orphan = TZusSettings::Make(0, D(2025, 2, 1));
    EXPECT_EQ(Raised<EOwnerError>([&] { Repo->SaveZus(orphan); }),
              U("Najpierw zapisz właściciela - dane ZUS należą do zapisanego właściciela."));
    Repo->DeleteZus(z.Id);
    EXPECT_TRUE(Repo->GetZusSettings(id).isEmpty());
    // A second deletion is an error here, unlike deleting an owner who is already gone.
    EXPECT_EQ(Raised<EOwnerError>([&] { Repo->DeleteZus(z.Id); }), Format("Dane ZUS o identyfikatorze %d nie istnieją.", z.Id));
}

} // namespace

} // namespace vendaro::test

namespace vendaro::test {

namespace {

TEST(OwnerRepositorySql, SqlServerStatements)
{
    // A SQLite file that calls itself SQL Server: the dialect helpers answer as
    // for SQL Server, so the texts can be checked without a server.
    TTempDir dir;
    // Declared after the directory, so it is destroyed first and lets go of the file before the
    // directory object ends.
    TDbConnection c;
    TDbOpenParams params;
    params.Dialect = TDbDialect::SQLite;
    params.ProviderName = U("SQL Server");
    params.Database = dir.File(U("mssql.db"));
    c.Open(params);
    // Every text below depends on this answer, so the test stops here if the provider name is not
    // recognised.
    ASSERT_TRUE(IsSqlServerConnection(c));
    const QStringList step2 = TOwnerRepository::SchemaStatements(c, 2);
    ASSERT_EQ(step2.size(), 4);
    EXPECT_EQ(step2[0], U("ALTER TABLE wlasciciel ADD data_przystapienia DATETIME2 NULL"));
    EXPECT_TRUE(step2[2].startsWith(U("CREATE TABLE wlasciciel_udzial (id INT IDENTITY(1,1) NOT NULL PRIMARY KEY, id_wlasciciel INTEGER NOT NULL, data_od DATETIME2 NULL, udzial DECIMAL(9,4) NOT NULL, podstawa NVARCHAR(500) NULL")))
        << step2[2].toStdString();
    EXPECT_EQ(TOwnerRepository::SchemaStatements(c, 4),
              (QStringList{U("ALTER TABLE wlasciciel ADD dokument_rodzaj SMALLINT DEFAULT 0 NOT NULL"),
                           U("ALTER TABLE wlasciciel ADD dokument_numer NVARCHAR(9) NULL")}));
    // There is no step 5. A step number past the last one gives an empty list and not an error.
    EXPECT_TRUE(TOwnerRepository::SchemaStatements(c, 5).isEmpty());
}

TEST(OwnerRepositorySql, RefusesAMissingConnection)
{
    // The constructor itself refuses, so no repository without a connection can exist.
    EXPECT_EQ(Raised<EArgumentNilError>([] { TOwnerRepository repo(nullptr); }),
              U("Kartoteka właścicieli wymaga połączenia z bazą danych."));
}

} // namespace

} // namespace vendaro::test
