/*
 * Checks the aid register against a real temporary database: schema migration, saving and reading
 * aids, finding and cancelling them, the applicant's form data and the stored base rates. The
 * tests write through the repository and then read either through it or by plain SQL, which shows
 * what is really in the columns. Expected refusals arrive as exceptions whose exact message is
 * compared. The clock is fixed for each test of the fixture, so creation and change times can be
 * compared for equality.
 */
#include "assets/DeMinimisRepository.h"

#include "base/Clock.h"
#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "platform/db/DbQuery.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

using namespace vendaro;
using vendaro::test::TTempDatabase;

namespace {

Money M(const char* text) { return Money::Parse(QString::fromLatin1(text)); }
QString S(const char* text) { return QString::fromUtf8(text); }

// The order matters: the text at index 0 belongs to migration 1 and the last one to migration 4.
// The schema test compares them with the rows sorted by version.
const char* const kDescriptions[] = {
    "Rejestr pomocy de minimis",
    "Pomoc de minimis: dane podmiotu do formularza informacji",
    "Pomoc de minimis: powiadomienie urzędu, stopy bazowe UOKiK",
    "Pomoc de minimis: wakacje składkowe (właściciel, miesiąc, dzień udzielenia)",
};

// Reads the first column of every row as text. A database NULL becomes the word NULL, so a test
// can tell it from an empty string.
QStringList Column(TDbConnection& c, const QString& sql)
{
    TDbQuery q(c, sql);
    q.Open();
    QStringList values;
    for (; !q.Eof(); q.Next())
        values << (q.Field(0).IsNull() ? S("NULL") : q.Field(0).AsString());
    return values;
}

// Gives the first row's value. No row gives a null string, which differs from the word NULL that
// Column returns for a row without a value.
QString Value(TDbConnection& c, const QString& sql)
{
    const QStringList values = Column(c, sql);
    return values.isEmpty() ? QString() : values.first();
}

// Builds an aid of company 1 that passes the checks of Save. An assetId of 0 means no asset, and
// several such aids can stand side by side.
TDeMinimisAid OneOff(int assetId, const QDate& granted)
{
    TDeMinimisAid aid;
    aid.CompanyId = 1;
    aid.Source = dmsOneOffDepreciation;
    aid.GrantDate = granted;
    aid.Grantor = S("Naczelnik Urzędu Skarbowego w Radomiu");
    aid.AssetId = assetId;
    aid.AssetName = S("ST/2025/001 Koparka");
    aid.InitialValue = M("100000");
    aid.OneOffAmount = M("100000");
    aid.OneOffMonth = QDate(2025, 6, 1);
    aid.StandardRate = M("20");
    aid.TaxRate = M("32");
    aid.DiscountRate = M("6.73");
    aid.ValuePln = M("4891.55");
    aid.EuroRate = 4.2345;
    return aid;
}

// The state is set afterwards, because NewHolidayAid takes none. The month may be given as any of
// its days; the stored month is its first day.
TDeMinimisAid Holiday(int ownerId, const QDate& month, TDeMinimisState state = dmtEstimated)
{
    TDeMinimisAid aid = TDeMinimisRules::NewHolidayAid(1, ownerId, S("Jan Kowalski"), month, M("1600"), gdmFirstDay, {});
    aid.State = state;
    return aid;
}

class DeMinimisStore : public ::testing::Test {
protected:
    // The 250 milliseconds matter: a time column that dropped them would make the saved and the
    // read aid unequal.
    void SetUp() override { Clock::SetFixed(QDateTime(QDate(2025, 9, 10), QTime(12, 30, 15, 250))); }
    void TearDown() override
    {
        Clock::Reset();
        SetDownloadedBaseRates({});
    }
    TDbConnection& Conn() { return FDb.Connection(); }

    // FDb must stay above FRepo, because members are built in this order and FRepo takes the
    // address of the connection. They are destroyed in reverse, so the repository goes first.
    TTempDatabase FDb;
    TDeMinimisRepository FRepo{&FDb.Connection()};
};

} // namespace

TEST(DeMinimisStoreCreate, RefusesAMissingConnection)
{
    // If the constructor does not throw, ADD_FAILURE marks the test as failed. The same pattern
    // serves the other refusals below, where the message matters as well as the exception type.
    try {
        TDeMinimisRepository repository(nullptr);
        ADD_FAILURE() << "created without a connection";
    } catch (const EDeMinimisError& e) {
        EXPECT_EQ(e.Message(), S("Brak połączenia z bazą danych (rejestr pomocy de minimis)."));
    }
}

TEST_F(DeMinimisStore, SchemaAtVersionFourWithItsDescriptions)
{
    FRepo.CreateSchema();
    EXPECT_EQ(TDbMigrator::Global().CurrentVersion(Conn(), kDeMinimisMigrationModule), 4);
    QStringList expected;
    for (const char* d : kDescriptions)
        expected << S(d);
    EXPECT_EQ(Column(Conn(), S("SELECT opis FROM wersja_bazy WHERE modul = 'PomocDeMinimis' ORDER BY wersja")), expected);
    // Sorting by cid gives the columns in table order, so a column added by a later migration must
    // appear at the end of this list.
    EXPECT_EQ(Column(Conn(), S("SELECT name FROM pragma_table_info('pomoc_de_minimis') ORDER BY cid")).join(u','),
              S("id,id_firma,rodzaj,stan,data_udzielenia,podmiot,podstawa_prawna,forma,id_srodka_trwalego,opis,"
                "wartosc_poczatkowa,kwota_odpisu,miesiac_odpisu,stawka_amortyzacji,stawka_podatku,stopa_referencyjna,"
                "wartosc_zl,kurs_euro,nr_zaswiadczenia,data_zaswiadczenia,uwagi,utworzyl,data_utworzenia,"
                "data_modyfikacji,urzad_powiadomiony,id_wlasciciela,okres_wakacji,tryb_daty,data_zaplaty"));
    // SQLite names its automatic indexes with the prefix sqlite, so the filter leaves only the
    // index that the migrations create.
    EXPECT_EQ(Value(Conn(), S("SELECT name FROM sqlite_master WHERE type = 'index' AND tbl_name = 'pomoc_de_minimis' "
                              "AND name NOT LIKE 'sqlite%'")),
              S("ix_pomoc_de_minimis_firma"));
    EXPECT_TRUE(TableExists(Conn(), S("pomoc_de_minimis_podmiot")));
    EXPECT_TRUE(TableExists(Conn(), S("pomoc_de_minimis_stopa")));
    // A second object migrates nothing more.
    const QString before = Column(Conn(), S("SELECT id FROM wersja_bazy")).join(u',');
    // The ids of the migration log are compared as one string, so a step that ran again and added
    // a row would show.
    TDeMinimisRepository(&Conn()).CreateSchema();
    EXPECT_EQ(Column(Conn(), S("SELECT id FROM wersja_bazy")).join(u','), before);
}

TEST_F(DeMinimisStore, ADatabaseAtVersionTwoMigratesAndKeepsItsRows)
{
    // A separate migrator that knows only the first two steps leaves the database as it stood at
    // version 2. The global migrator then has steps 3 and 4 left to do.
    TDbMigrator old;
    RegisterDeMinimisMigrations(old, 2);
    QString error;
    ASSERT_TRUE(old.MigrateModule(Conn(), kDeMinimisMigrationModule, error)) << error.toStdString();
    // Plain SQL is used because Save would bring the schema up to date first. It also allows codes
    // 9 and 0, which the enums do not cover.
    Conn().ExecDirect(S("INSERT INTO pomoc_de_minimis (id_firma, rodzaj, stan, data_udzielenia, podmiot, opis, "
                        "wartosc_zl, kurs_euro) VALUES (1, 9, 0, '2024-03-05 00:00:00.000', 'PUP', 'Szkolenie', "
                        "2000, 4.3)"));
    // No CreateSchema call is needed here: the first read through the repository runs the
    // remaining steps.
    const TDeMinimisAids aids = FRepo.GetAids(1);
    EXPECT_EQ(TDbMigrator::Global().CurrentVersion(Conn(), kDeMinimisMigrationModule), 4);
    ASSERT_EQ(aids.size(), 1);
    EXPECT_EQ(aids[0].Source, dmsOther);     // an unknown code reads as the fallback
    EXPECT_EQ(aids[0].State, dmtEstimated);  // so does 0
    // The old row was written without a date mode or a notice flag, so these two checks show what
    // such a row reads as after the migration.
    EXPECT_EQ(aids[0].DateMode, gdmFirstDay);
    EXPECT_FALSE(aids[0].OfficeNotified);
    EXPECT_EQ(aids[0].GrantDate, QDate(2024, 3, 5));
    EXPECT_EQ(aids[0].ValuePln, M("2000"));
    EXPECT_DOUBLE_EQ(aids[0].EuroRate, 4.3);
}

TEST_F(DeMinimisStore, SaveStoresTheCleanedAidAndReadsItBack)
{
    TDeMinimisAid aid = OneOff(7, QDate(2025, 7, 20));
    // The text has 402 characters: two spaces and 400 letters. Trimming removes the spaces, and
    // the column keeps the first 300 letters.
    aid.Grantor = S("  ") + QString(400, u'G');
    aid.LegalBasis = S("   ");
    aid.CertificateNo = S(" US/1 ");
    aid.State = dmtConfirmed;
    aid.CertificateDate = QDate(2025, 8, 1);
    aid.Notes = S("uwaga");
    FRepo.Save(aid, S("kasia"));
    // Save works on the caller's object: the new id, the author, both times and the trimmed
    // certificate number are written back to it.
    ASSERT_GT(aid.Id, 0);
    EXPECT_EQ(aid.CreatedBy, S("kasia"));
    EXPECT_EQ(aid.CreatedAt, Clock::Now());
    EXPECT_EQ(aid.ModifiedAt, Clock::Now());
    EXPECT_EQ(aid.CertificateNo, S("US/1"));
    EXPECT_EQ(Value(Conn(), S("SELECT length(podmiot) FROM pomoc_de_minimis")), S("300"));
    // Three spaces trim to nothing, and an empty text is stored as NULL. An owner that was not set
    // is stored as NULL too.
    EXPECT_EQ(Value(Conn(), S("SELECT podstawa_prawna FROM pomoc_de_minimis")), S("NULL"));
    EXPECT_EQ(Value(Conn(), S("SELECT id_wlasciciela FROM pomoc_de_minimis")), S("NULL"));
    // Fixes the stored codes: one-off depreciation is 1, confirmed is 2 and the first-day date
    // mode is 1. Changing these enum values would change the meaning of rows already saved.
    EXPECT_EQ(Value(Conn(), S("SELECT rodzaj || '/' || stan || '/' || tryb_daty FROM pomoc_de_minimis")), S("1/2/1"));

    TDeMinimisAid read;
    ASSERT_TRUE(FRepo.FindById(aid.Id, read));
    TDeMinimisAid expected = aid;
    // The cut to 300 characters is applied to the stored value, so the expected aid is shortened
    // before the comparison.
    expected.Grantor = aid.Grantor.left(300);
    EXPECT_EQ(read, expected);

    // An update keeps who and when created it.
    Clock::Advance(60000);
    read.Notes = S("zmiana");
    // The id is already set, so this is an update. The other user's name must not replace the
    // author, and one minute on the clock tells the change time from the creation time.
    FRepo.Save(read, S("ktos_inny"));
    TDeMinimisAid again;
    ASSERT_TRUE(FRepo.FindById(aid.Id, again));
    EXPECT_EQ(again.Notes, S("zmiana"));
    EXPECT_EQ(again.CreatedBy, S("kasia"));
    EXPECT_EQ(again.CreatedAt, aid.CreatedAt);
    EXPECT_EQ(again.ModifiedAt, Clock::Now());

    // Deleted meanwhile.
    FRepo.Delete(aid.Id);
    FRepo.Delete(aid.Id); // no error
    EXPECT_FALSE(FRepo.FindById(aid.Id, again));
    // A search that finds nothing resets the output aid, so values from an earlier search cannot
    // be taken for a result.
    EXPECT_EQ(again, TDeMinimisAid());
    try {
        // The object read still carries the id of the deleted row. Save must report that the row
        // is gone and not insert it again.
        FRepo.Save(read, S("kasia"));
        ADD_FAILURE() << "updated a deleted aid";
    } catch (const EDeMinimisError& e) {
        EXPECT_EQ(e.Message(), S("Pomocy nie ma już w rejestrze (usunięta w międzyczasie)."));
    }
}

TEST_F(DeMinimisStore, SaveRefusesWhatTheChecksRefuse)
{
    TDeMinimisAid noGrantor = OneOff(7, QDate(2025, 7, 20));
    noGrantor.Grantor = S("   ");
    TDeMinimisAid noCompany = OneOff(7, QDate(2025, 7, 20));
    noCompany.CompanyId = 0;
    // The pairs are copied into a vector that is not const, because Save needs an aid it can
    // modify.
    for (auto& [aid, message] : std::vector<std::pair<TDeMinimisAid, QString>>{
             {noGrantor, S("Podaj podmiot udzielający pomocy (np. Naczelnik Urzędu Skarbowego w ...).")},
             {noCompany, S("Pomoc de minimis bez firmy.")}}) {
        try {
            FRepo.Save(aid, S("kasia"));
            ADD_FAILURE() << message.toStdString();
        } catch (const EDeMinimisError& e) {
            EXPECT_EQ(e.Message(), message);
        }
    }
    // Neither refused aid left a row behind.
    EXPECT_TRUE(FRepo.GetAids(1).isEmpty());
}

TEST_F(DeMinimisStore, OneStandingOneOffAidPerAsset)
{
    TDeMinimisAid first = OneOff(7, QDate(2025, 7, 20));
    first.State = dmtConfirmed;
    first.CertificateNo = S("US/1");
    FRepo.Save(first, S("kasia"));
    // The search for another standing aid must leave out the aid's own id, or an update of a saved
    // aid would be refused as its own duplicate.
    FRepo.Save(first, S("kasia")); // the same aid again

    TDeMinimisAid second = OneOff(7, QDate(2025, 8, 20));
    try {
        FRepo.Save(second, S("kasia"));
        ADD_FAILURE() << "a second standing aid of the asset";
    } catch (const EDeMinimisError& e) {
        EXPECT_EQ(e.Message(),
                  S("Pomoc z jednorazowego odpisu tego środka trwałego jest już w rejestrze (dzień udzielenia 20.07.2025)."));
    }
    // A cancelled aid does not count as standing, so the aid that was just refused can be saved in
    // this state for the same asset.
    second.State = dmtCancelled;
    FRepo.Save(second, S("kasia"));
    TDeMinimisAid otherAsset = OneOff(8, QDate(2025, 8, 20));
    FRepo.Save(otherAsset, S("kasia"));

    TDeMinimisAid found;
    ASSERT_TRUE(FRepo.FindByAsset(1, 7, found));
    // Asset 7 now has two aids, and the search returns the confirmed one, not the cancelled one
    // saved later. The company is part of the search too, so company 2 finds nothing.
    EXPECT_EQ(found.Id, first.Id);
    EXPECT_FALSE(FRepo.FindByAsset(2, 7, found));
}

TEST_F(DeMinimisStore, OneStandingHolidayPerOwnerAndMonth)
{
    TDeMinimisAid cancelled = Holiday(3, QDate(2025, 3, 5), dmtCancelled);
    FRepo.Save(cancelled, S("kasia"));
    // Day 17 is passed, but the month is kept as 1 March. This common form lets two holidays of
    // one month be recognised as duplicates, whatever day each was given.
    TDeMinimisAid standing = Holiday(3, QDate(2025, 3, 17));
    FRepo.Save(standing, S("kasia")); // a cancelled one is no obstacle
    EXPECT_EQ(Value(Conn(), S("SELECT okres_wakacji FROM pomoc_de_minimis WHERE id = %1").arg(standing.Id)),
              S("2025-03-01 00:00:00.000"));

    TDeMinimisAid duplicate = Holiday(3, QDate(2025, 3, 28));
    try {
        FRepo.Save(duplicate, S("kasia"));
        ADD_FAILURE() << "a second standing holiday of the month";
    } catch (const EDeMinimisError& e) {
        EXPECT_EQ(e.Message(), S("Wakacje składkowe za 03.2025 są już w rejestrze."));
    }
    // The limit holds for each owner, so owner 4 can have a holiday in the same month.
    TDeMinimisAid otherOwner = Holiday(4, QDate(2025, 3, 1));
    FRepo.Save(otherOwner, S("kasia"));

    TDeMinimisAid found;
    // The search reduces its date to the month as well: days 1, 17 and 31 all find the aid stored
    // under 1 March.
    for (int day : {1, 17, 31}) {
        ASSERT_TRUE(FRepo.FindHoliday(1, 3, QDate(2025, 3, day), found, false)) << day;
        EXPECT_EQ(found.Id, standing.Id) << day;
        EXPECT_EQ(found.HolidayMonth, QDate(2025, 3, 1));
    }
    // The last argument lets cancelled aids in. Both aids of March then match, and the one saved
    // later wins.
    ASSERT_TRUE(FRepo.FindHoliday(1, 3, QDate(2025, 3, 2), found, true));
    EXPECT_EQ(found.Id, standing.Id); // the newest, cancelled ones included
    EXPECT_FALSE(FRepo.FindHoliday(1, 3, QDate(2025, 4, 1), found, true));
}

TEST_F(DeMinimisStore, FindHolidayOfNoMonthAsksNothing)
{
    // No query at all: the tables are not even made.
    TDeMinimisAid found;
    // The id is set so that the reset of the output can be seen even though no query runs.
    found.Id = 5;
    EXPECT_FALSE(FRepo.FindHoliday(1, 3, QDate(), found, true));
    EXPECT_EQ(found, TDeMinimisAid());
    EXPECT_FALSE(TableExists(Conn(), S("pomoc_de_minimis")));
}

TEST_F(DeMinimisStore, CancelForTheReturnedAsset)
{
    TDeMinimisAid found;
    // An asset without a standing aid is no error: the result is false and no row is added.
    EXPECT_FALSE(FRepo.CancelForReturnedAsset(1, 7, QDate(2025, 9, 1), S("KOR/1"), S("kasia"), found));
    EXPECT_TRUE(FRepo.GetAids(1).isEmpty());

    TDeMinimisAid plain = OneOff(7, QDate(2025, 7, 20));
    plain.Notes = S("pierwsza uwaga");
    FRepo.Save(plain, S("kasia"));
    // The reason is added to the existing note on a new line, with the date and the document
    // number in parentheses. There is no certificate, so the note does not mention informing the
    // office.
    ASSERT_TRUE(FRepo.CancelForReturnedAsset(1, 7, QDate(2025, 9, 1), S("KOR/1"), S("kasia"), found));
    EXPECT_EQ(found.Id, plain.Id);
    EXPECT_EQ(found.State, dmtCancelled);
    EXPECT_EQ(found.Notes, S("pierwsza uwaga\r\nAnulowana - zwrot środka trwałego do sprzedawcy 2025-09-01 (KOR/1), "
                             "odpisy wycofane z kosztów."));
    // Once cancelled, the aid is no longer found by its asset.
    EXPECT_FALSE(FRepo.FindByAsset(1, 7, found));

    TDeMinimisAid certified = OneOff(8, QDate(2025, 7, 20));
    certified.State = dmtConfirmed;
    certified.CertificateNo = S("US/8");
    FRepo.Save(certified, S("kasia"));
    // Without a document number the parentheses are left out, and with no earlier note the text
    // starts directly. The certificate number adds the sentence about informing the office.
    ASSERT_TRUE(FRepo.CancelForReturnedAsset(1, 8, QDate(2025, 9, 2), QString(), S("kasia"), found));
    EXPECT_EQ(found.Notes, S("Anulowana - zwrot środka trwałego do sprzedawcy 2025-09-02, odpisy wycofane z kosztów. "
                             "Poinformuj urząd o zwrocie (korekta zaświadczenia)."));
    TDeMinimisAid stored;
    ASSERT_TRUE(FRepo.FindById(certified.Id, stored));
    // Read back from the database, the aid is cancelled, has a certificate and is not marked as
    // notified, so a notice is still due.
    EXPECT_TRUE(TDeMinimisRules::NeedsOfficeNotice(stored));
}

TEST_F(DeMinimisStore, AidsNewestFirstThenHighestId)
{
    EXPECT_TRUE(FRepo.GetAids(1).isEmpty());
    QList<int> ids;
    for (const QDate& day : {QDate(2025, 1, 10), QDate(2025, 5, 10), QDate(2025, 5, 10), QDate(2024, 12, 1)}) {
        // Asset 0 lets four one-off aids be saved without breaking the rule of one standing aid
        // for each asset.
        TDeMinimisAid aid = OneOff(0, day);
        FRepo.Save(aid, S("kasia"));
        ids << aid.Id;
    }
    // This is the newest aid of all, so it would come first in the list if the company were not
    // checked.
    TDeMinimisAid foreign = OneOff(0, QDate(2025, 6, 1));
    foreign.CompanyId = 2;
    FRepo.Save(foreign, S("kasia"));
    QList<int> read;
    for (const TDeMinimisAid& aid : FRepo.GetAids(1))
        read << aid.Id;
    // Of the two aids granted on 10 May 2025 the one with the higher id, ids[2], comes first.
    // January 2025 follows, and December 2024 is last although it was saved last.
    EXPECT_EQ(read, (QList<int>{ids[2], ids[1], ids[0], ids[3]}));
}

TEST_F(DeMinimisStore, ApplicantDataInsertedThenUpdated)
{
    TDeMinimisApplicant applicant;
    EXPECT_FALSE(FRepo.FindApplicant(1, applicant));
    applicant.CompanyId = 1;
    // The spaces are removed on saving, which gives 1061011 in the caller's object too.
    applicant.CommuneId = S("10 610 11");
    applicant.LegalForm = S("spółka cywilna");
    applicant.Size = desSmall;
    applicant.Pkd = S(" 62.10.z");
    applicant.FoundedDate = QDate(2019, 4, 1);
    applicant.Links = 3;
    applicant.LinkedTaxIds = S("5250001009");
    applicant.LinkedAidEur = M("1500.5");
    applicant.Agriculture = true;
    applicant.AidForAgriFishery = true;
    applicant.Separation = S("osobne konta");
    applicant.PersonName = S("Jan Kowalski");
    // Forty digits are given and the column keeps thirty, so the expected applicant below gets the
    // shortened number.
    applicant.Phone = QString(40, u'6');
    FRepo.SaveApplicant(applicant);
    EXPECT_EQ(applicant.CommuneId, S("1061011"));
    EXPECT_EQ(applicant.ModifiedAt, Clock::Now());
    EXPECT_EQ(Value(Conn(), S("SELECT length(telefon) FROM pomoc_de_minimis_podmiot")), S("30"));
    EXPECT_EQ(Value(Conn(), S("SELECT stanowisko FROM pomoc_de_minimis_podmiot")), S("NULL"));

    TDeMinimisApplicant read;
    ASSERT_TRUE(FRepo.FindApplicant(1, read));
    TDeMinimisApplicant expected = applicant;
    expected.Phone = applicant.Phone.left(30);
    EXPECT_EQ(read, expected);

    read.Size = desMedium;
    read.Links = 0;
    FRepo.SaveApplicant(read);
    // The company already has a row, so the second save changes it and the count stays at 1.
    EXPECT_EQ(Value(Conn(), S("SELECT count(*) FROM pomoc_de_minimis_podmiot")), S("1"));
    TDeMinimisApplicant again;
    ASSERT_TRUE(FRepo.FindApplicant(1, again));
    EXPECT_EQ(again.Size, desMedium);
    EXPECT_TRUE(again.LinkedTaxIds.isEmpty()); // no link: the NIP numbers go

    TDeMinimisApplicant invalid = again;
    // The person's name is required. Clearing it in a copy of valid data leaves this as the one
    // reason for a refusal.
    invalid.PersonName.clear();
    try {
        FRepo.SaveApplicant(invalid);
        ADD_FAILURE() << "saved without a person";
    } catch (const EDeMinimisError& e) {
        EXPECT_EQ(e.Message(), S("Podaj imię i nazwisko osoby upoważnionej do przedstawienia informacji (część E)."));
    }
}

TEST_F(DeMinimisStore, BaseRatesReplacedInOneTransaction)
{
    QDateTime at;
    EXPECT_TRUE(FRepo.GetBaseRates(at).isEmpty());
    // With no stored rows there is no download time, so the output time is invalid.
    EXPECT_FALSE(at.isValid());

    const QDateTime firstTime(QDate(2025, 9, 1), QTime(8, 0));
    const TDeMinimisBaseRates rows = {TDeMinimisBaseRate::Make(QDate(2025, 1, 1), QDate(2025, 8, 31), 5.73),
                                      TDeMinimisBaseRate::Make(QDate(2025, 9, 1), {}, 4.78)};
    FRepo.SaveBaseRates(rows, firstTime);
    // One distinct value means that both rows carry the same download time.
    EXPECT_EQ(Column(Conn(), S("SELECT DISTINCT data_pobrania FROM pomoc_de_minimis_stopa")),
              QStringList{S("2025-09-01 08:00:00.000")});
    const TDeMinimisBaseRates read = FRepo.GetBaseRates(at);
    EXPECT_EQ(read, (TDeMinimisBaseRates{rows[1], rows[0]})); // newest period first
    EXPECT_EQ(at, firstTime);

    // An empty list is not taken as a new list: the old rows stay, and so does their download
    // time.
    FRepo.SaveBaseRates({}, QDateTime(QDate(2025, 9, 2), QTime(8, 0))); // kept
    EXPECT_EQ(FRepo.GetBaseRates(at).size(), 2);
    EXPECT_EQ(at, firstTime);

    // Two rows of one start break the key: nothing changes.
    const TDeMinimisBaseRate clash = TDeMinimisBaseRate::Make(QDate(2026, 1, 1), {}, 4.3);
    // The second row fails on the key after the replacement has begun. The rollback must bring
    // back the old rows and their time and leave no transaction open, or later saves on this
    // connection would be affected.
    EXPECT_ANY_THROW(FRepo.SaveBaseRates({clash, clash}, QDateTime(QDate(2025, 9, 3), QTime(8, 0))));
    EXPECT_FALSE(Conn().InTransaction());
    EXPECT_EQ(FRepo.GetBaseRates(at), read);
    EXPECT_EQ(at, firstTime);
}
