// The tax settings repository on a real SQLite file: the lock and its unlock,
// the version lookup, a lost update between two connections, limits as
// indicator values, and the refusals of a save and a delete.
#include "base/Clock.h"
#include "core/Logger.h"
#include "core/db/DbMigrator.h"
#include "core/users/User.h"
#include "masterdata/company/CompanyRepository.h"
#include "masterdata/indicators/IndicatorRepository.h"
#include "masterdata/owners/OwnerRepository.h"
#include "masterdata/taxsettings/TaxSettingsRepository.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "support/Raised.h"
#include "support/ScopedEnv.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace vendaro::test {
namespace {

QDate D(int y, int m, int d) { return QDate(y, m, d); }
Money M(const char* text) { return Money::Parse(QString::fromLatin1(text)); }
QString U(const char* text) { return QString::fromUtf8(text); }

} // namespace
} // namespace vendaro::test

// Readable texts in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
// GoogleTest looks for PrintTo in the namespace of the printed type. That is why the test
// namespace is closed above and opened again below.
QT_END_NAMESPACE

namespace vendaro::test {
namespace {

// Gives just the first field of the first row. The two texts in brackets keep a missing row and an
// SQL NULL apart from each other and from an empty value.
QString Text(TDbConnection& c, const QString& sql)
{
    TDbQuery q(c, sql);
    q.Open();
    return q.Eof() ? U("(brak)") : (q.Field(0).IsNull() ? U("(null)") : q.Field(0).AsString());
}

// Two clocks are at work in these tests. This day decides whether a deadline has passed, while
// Clock supplies the times written into the rows. A test that plays a later day has to move both.
TTaxContext On(const QDate& day) { return NewTaxContext(QDateTime(day, QTime(9, 0))); }

// The user is not stored anywhere; an unlock needs just the login and the administrator flag.
TUser User(const char* login, bool admin)
{
    TUser u;
    u.Login = U(login);
    u.IsAdmin = admin;
    return u;
}

// Each test gets its own database file with one company and one owner already saved. The messages
// expected below name them as "Kowalski Jan" and "Kowalski", so changing the names here changes
// the expected texts.
class TaxSettingsRepositoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Comes before any save, because the times in the rows are taken from this clock; later
        // tests compare CreatedAt with 12:00 on this day.
        Clock::SetFixed(QDateTime(D(2025, 3, 10), QTime(12, 0)));
        Repo = std::make_unique<TTaxSettingsRepository>(&Db.Connection());
        // Also creates the tables for companies, owners and indicators, which the saves below and
        // the limit test need.
        Repo->CreateSchema();
        TCompany company;
        company.Clear(ckBusiness);
        company.ShortName = U("Kowalski");
        company.Name = U("Jan Kowalski");
        company.Nip = U("5260250995");
        company.FirstName = U("Jan");
        company.LastName = U("Kowalski");
        Repo->Companies().Save(company);
        // Save writes the new key into the object it was given. The owner can therefore be made
        // only after the company has been saved.
        CompanyId = company.Id;
        // Half of the company and not the whole, which leaves room for the second partner of the
        // test on the context.
        TOwner owner = TOwner::Make(CompanyId, M("50"));
        owner.FirstName = U("Jan");
        owner.LastName = U("Kowalski");
        Repo->Owners().Save(owner);
        OwnerId = owner.Id;
    }
    void TearDown() override
    {
        // The repository works on the connection of Db, so it is let go first.
        Repo.reset();
        Clock::Reset();
    }

    // Company 0 is left for the repository to fill from the owner. The first revenue on 5 March
    // puts the deadline for 2025 at 22 April, because the 20th and 21st are Easter, so a save on
    // 10 March is in time. The lock test counts on this date.
    TPitSettings SavedPit(int year = 2025)
    {
        TPitSettings s = NewPitSettings(0, OwnerId, year);
        s.FirstRevenueDate = D(year, 3, 5);
        Repo->SavePit(s, On(D(2025, 3, 10)));
        return s;
    }

    // Saved as if on its own first day, before the return for that month is due, so no unlock is
    // needed even when an earlier version exists.
    TVatSettings SavedVat(const QDate& from)
    {
        TVatSettings v = NewVatSettings(CompanyId, from);
        v.TaxOfficeCode = U("1471");
        Repo->SaveVat(v, On(from));
        return v;
    }

    // Declared before Repo, so it is destroyed after it; the repository must not outlive the
    // connection it uses.
    TTempDatabase Db;
    std::unique_ptr<TTaxSettingsRepository> Repo;
    int CompanyId = 0;
    int OwnerId = 0;
};

// An owner has one row of settings for a year. Saving new settings for the same year is refused
// and does not overwrite, and the year of a saved row cannot be changed, since that would leave
// the old year without settings.
TEST_F(TaxSettingsRepositoryTest, NewPitSettingsTakeTheOwnersCompany)
{
    const TPitSettings s = SavedPit();
    EXPECT_GT(s.Id, 0);
    EXPECT_EQ(s.CompanyId, CompanyId);
    EXPECT_EQ(s.CreatedAt, s.ModifiedAt);
    TPitSettings found;
    ASSERT_TRUE(Repo->FindPit(OwnerId, 2025, found));
    EXPECT_EQ(found.FirstRevenueDate, D(2025, 3, 5));
    TPitSettings again = NewPitSettings(0, OwnerId, 2025);
    EXPECT_EQ(Raised<ETaxSettingsError>([&] { Repo->SavePit(again, On(D(2025, 3, 10))); }),
              U("Ustawienia podatku dochodowego właściciela Kowalski Jan na rok 2025 już istnieją - zmień je."));
    // The copy keeps the saved id, so this is an edit and not a new row for 2026.
    TPitSettings moved = s;
    moved.Year = 2026;
    EXPECT_EQ(Raised<ETaxSettingsError>([&] { Repo->SavePit(moved, On(D(2025, 3, 10))); }),
              U("Nie można zmienić roku zapisanych ustawień (2025) - dodaj ustawienia na rok 2026."));
}

// Reads the columns directly and not through FindPit, so a correction made while loading cannot
// pass for one made while saving.
TEST_F(TaxSettingsRepositoryTest, TaxCardYearIsStoredNormalised)
{
    TPitSettings s = NewPitSettings(0, OwnerId, 2025);
    s.TaxForm = tfTaxCard;
    s.AdvancePeriod = apQuarterly;
    s.IpBox = true;
    s.LumpSumRate = M("17");
    s.OtherDeductionsDescription = U("opis");
    // Tax card is refused only after another form; the year before is empty here.
    Repo->SavePit(s, On(D(2025, 3, 10)));
    // COALESCE is needed because joining anything with NULL gives NULL for the whole text. The
    // result reads: monthly advances, no IP Box, no cash method, no rate, no description.
    const QString row = Text(Db.Connection(),
                             QStringLiteral("SELECT okres_zaliczek || '|' || ip_box || '|' || metoda_kasowa || '|' || "
                                            "COALESCE(stawka_ryczaltu, 'NULL') || '|' || COALESCE(odliczenia_opis, "
                                            "'NULL') FROM ustawienie_pit"));
    EXPECT_EQ(row, U("1|0|0|NULL|NULL"));
}

// Saves in time, moves past the deadline, then tries three ways to change the form: an
// administrator without a reason, a reason without an administrator, and both together. Just the
// last may write, and it must leave its mark in the row and in the log.
TEST_F(TaxSettingsRepositoryTest, LateChangeNeedsAnAdministratorsReason)
{
    // Declared before the variable that points to it, so the directory is still there until the
    // variable is gone.
    TTempDir logDir;
    TScopedEnv logVariable("HALVO_LOG_DIRECTORY", logDir.Path().toUtf8());
    // The entry on the unlock is read back from this table, so it is created here if the schema
    // has not brought it.
    TDbQuery exists(Db.Connection(), QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'dziennik'"));
    exists.Open();
    if (exists.Field(0).AsInteger() == 0)
        Db.Connection().ExecDirect(QStringLiteral(
            "CREATE TABLE dziennik (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, czas TIMESTAMP NOT NULL, poziom "
            "VARCHAR(20) NOT NULL, program VARCHAR(100), komputer VARCHAR(100), uzytkownik_windows VARCHAR(100), "
            "tresc TEXT)"));
    exists.Close();
    // From here until ClearLogDatabase the logger writes through the connection of this test. It
    // has to be detached again before the fixture closes that connection.
    SetLogDatabase(&Db.Connection());

    TPitSettings s = SavedPit();
    // 10 May lies after the deadline of 22 April. The clock is at 14:30 and the context below at
    // 9:00, so the check on UnlockedAt also shows which of the two is stored.
    Clock::SetFixed(QDateTime(D(2025, 5, 10), QTime(14, 30)));
    s.TaxForm = tfLinear;
    const QString lockText = U("Formy opodatkowania i sposobu wpłaty zaliczek za 2025 nie można już zmienić. Termin "
                               "minął 22.04.2025 - zmianę może odblokować administrator, podając powód.");
    const TTaxContext today = On(D(2025, 5, 10));
    // Blanks as a reason count as no unlock at all, so the message is the plain one. The exception
    // is caught by hand because its deadline is checked too.
    try {
        // SavePit writes into the object it is given. A copy keeps s as it was for the successful
        // save below.
        TPitSettings copy = s;
        Repo->SavePit(copy, today, MakeTaxSettingsUnlock(User("admin", true), U("   ")));
        FAIL() << "a blank reason unlocked";
    } catch (const ETaxSettingsLocked& e) {
        EXPECT_EQ(e.Message(), lockText);
        EXPECT_EQ(e.Deadline(), D(2025, 4, 22));
    }
    // The reason is good but the user is no administrator. The message says so first and then
    // repeats the whole lock text.
    EXPECT_EQ(Raised<ETaxSettingsLocked>([&] {
                  TPitSettings copy = s;
                  Repo->SavePit(copy, today, MakeTaxSettingsUnlock(User("jnowak", false), U("korekta")));
              }),
              U("Zmianę po terminie może odblokować tylko administrator. ") + lockText);
    // Form 1 is the one from the first save, so neither refusal has written anything.
    EXPECT_EQ(Text(Db.Connection(), QStringLiteral("SELECT forma_opodatkowania FROM ustawienie_pit")), U("1"));

    // The unlock comes back in the object: login, trimmed reason and time.
    Repo->SavePit(s, today, MakeTaxSettingsUnlock(User("admin", true), U("  korekta umowy  ")));
    EXPECT_EQ(s.TaxForm, tfLinear);
    EXPECT_EQ(s.UnlockedBy, U("admin"));
    EXPECT_EQ(s.UnlockReason, U("korekta umowy"));
    EXPECT_EQ(s.UnlockedAt, QDateTime(D(2025, 5, 10), QTime(14, 30)));
    // Must succeed before the table is read, as an entry could otherwise still be waiting to be
    // written.
    ASSERT_TRUE(FlushLog());
    ClearLogDatabase(&Db.Connection());
    // One entry for three attempts: the refused ones must not look like changes made after the
    // deadline.
    EXPECT_EQ(Text(Db.Connection(), QStringLiteral("SELECT COUNT(*) FROM dziennik WHERE tresc LIKE '%po terminie%'")),
              U("1"));
    EXPECT_EQ(Text(Db.Connection(), QStringLiteral("SELECT tresc FROM dziennik WHERE tresc LIKE '%po terminie%'")),
              U("Ustawienia PIT właściciela Kowalski Jan (firma Kowalski) za 2025 zmienione po terminie: odblokował "
                "admin, powód: korekta umowy"));

    // A later save that needs no unlock keeps the recorded one, whatever the caller passes.
    s.OtherDeductions = M("10");
    s.UnlockedBy = U("ktos");
    Repo->SavePit(s, today);
    EXPECT_EQ(s.UnlockedBy, U("admin"));
}

TEST_F(TaxSettingsRepositoryTest, DeleteIsRefusedWhileTheYearHasDetails)
{
    // A relief, a family status or other incomes of the year each keep the settings;
    // a row of another year does not.
    const QString refused = U("Ustawień podatku dochodowego właściciela Kowalski Jan na rok 2025 nie można usunąć - "
                              "rok ma zapisane ulgi, stan rodzinny albo inne przychody. Usuń je najpierw.");
    // Company and owner are the same for all rows, so they are put together once and the loop adds
    // the year and the extra columns.
    const QString ids = QString::number(CompanyId) + u',' + QString::number(OwnerId);
    struct TCase {
        const char* Table;
        const char* Extra; // columns beyond company, owner and year
        const char* Values;
    };
    // The extra columns are the ones a row of that table gets besides its keys; the last table
    // needs none. With one table filled at a time, a table missing from the check shows by its
    // name.
    const TCase cases[] = {
        {"pit_ulga", ", rodzaj", ", 2"},
        {"pit_malzonek", ", rodzaj, wspolne", ", 1, 1"},
        {"pit_inne_zrodla", "", ""},
    };
    SavedPit();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Table);
        const QString table = QString::fromLatin1(c.Table);
        // Written past the repository, which would refuse a relief for 2024, a year without
        // settings. Two rows go in per table, and the end of the loop takes away the one of 2025.
        for (const int year : {2024, 2025})
            Db.Connection().ExecDirect(QStringLiteral("INSERT INTO ") + table
                                       + QStringLiteral(" (id_firma, id_wlasciciel, rok") + QString::fromLatin1(c.Extra)
                                       + QStringLiteral(") VALUES (") + ids + u',' + QString::number(year)
                                       + QString::fromLatin1(c.Values) + u')');
        EXPECT_EQ(Raised<ETaxSettingsError>([&] { Repo->DeletePit(OwnerId, 2025, On(D(2025, 3, 10))); }), refused);
        TPitSettings kept;
        // A refused delete must leave the settings in place.
        EXPECT_TRUE(Repo->FindPit(OwnerId, 2025, kept));
        Db.Connection().ExecDirect(QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE rok = 2025"));
    }
    // By now all three tables hold a row of 2024, and the delete still goes through, so the check
    // looks at the year and not just at the owner.
    Repo->DeletePit(OwnerId, 2025, On(D(2025, 3, 10)));
    TPitSettings none;
    EXPECT_FALSE(Repo->FindPit(OwnerId, 2025, none));
    // A second delete is an error here, unlike the deletes of losses, reliefs and family status,
    // which accept a missing row.
    EXPECT_EQ(Raised<ETaxSettingsError>([&] { Repo->DeletePit(OwnerId, 2025, On(D(2025, 3, 10))); }),
              U("Brak ustawień podatku dochodowego właściciela Kowalski Jan na rok 2025."));
}

// A version is in force from its first day up to the day before the next one starts. 30 June still
// gives January, 1 July gives July, and the day before the first version gives nothing.
TEST_F(TaxSettingsRepositoryTest, FindVatAtItsBoundaries)
{
    SavedVat(D(2025, 1, 1));
    SavedVat(D(2025, 7, 1));
    struct Case {
        QDate Day;
        QDate Expected;
    };
    for (const Case& c : std::vector<Case>{{D(2025, 6, 30), D(2025, 1, 1)},
                                           {D(2025, 7, 1), D(2025, 7, 1)},
                                           {D(2024, 12, 31), QDate()}}) {
        TVatSettings found;
        EXPECT_EQ(Repo->FindVatAt(CompanyId, c.Day, found), c.Expected.isValid()) << c.Day.toString().toStdString();
        // The target is new in each round, so when nothing is found its start stays an invalid
        // date, equal to the expected one.
        EXPECT_EQ(found.ValidFrom, c.Expected) << c.Day.toString().toStdString();
    }
}

// Checks that SaveVat stores the normalised version and not the caller's: period 1 is monthly. As
// in the tax card test the columns are read directly.
TEST_F(TaxSettingsRepositoryTest, ExemptQuarterlyIsStoredMonthlyWithoutCashMethod)
{
    TVatSettings v = NewVatSettings(CompanyId, D(2025, 1, 1));
    v.Status = vpsExemptSubjective;
    v.Period = vpQuarterly;
    v.CashMethod = true;
    Repo->SaveVat(v, On(D(2025, 1, 1)));
    EXPECT_EQ(Text(Db.Connection(), QStringLiteral("SELECT okres_vat || '|' || metoda_kasowa FROM ustawienie_vat")),
              U("1|0"));
}

// Two repositories on two connections to the same file stand for two workstations. Both read the
// same version and the other one saves first, so saving mine would silently undo a change its user
// has not seen.
TEST_F(TaxSettingsRepositoryTest, AnUpdateLostToAnotherUserIsRefused)
{
    TVatSettings mine = SavedVat(D(2025, 1, 1));
    auto other = Db.OpenAnother();
    TTaxSettingsRepository theirs(other.get());
    TVatSettings theirCopy;
    ASSERT_TRUE(theirs.FindVatAt(CompanyId, D(2025, 1, 1), theirCopy));
    // The clock is moved so that the other save gets a time different from the one mine carries;
    // under a fixed clock both versions of the row would have the same.
    Clock::SetFixed(QDateTime(D(2025, 1, 5), QTime(8, 0)));
    theirCopy.TaxOfficeCode = U("1472");
    theirs.SaveVat(theirCopy, On(D(2025, 1, 5)));

    Clock::SetFixed(QDateTime(D(2025, 1, 5), QTime(8, 5)));
    mine.TaxOfficeCode = U("1473");
    EXPECT_EQ(Raised<ETaxSettingsError>([&] { Repo->SaveVat(mine, On(D(2025, 1, 5))); }),
              U("Ustawienia VAT zmienił w międzyczasie inny użytkownik. Odśwież dane i wprowadź zmiany ponownie."));
    // The refused save has left the other user's code in place.
    EXPECT_EQ(Text(Db.Connection(), QStringLiteral("SELECT kod_urzedu FROM ustawienie_vat")), U("1472"));
    // With the fresh row the change goes through.
    ASSERT_TRUE(Repo->FindVatAt(CompanyId, D(2025, 1, 1), mine));
    mine.TaxOfficeCode = U("1473");
    Repo->SaveVat(mine, On(D(2025, 1, 5)));
    EXPECT_EQ(Text(Db.Connection(), QStringLiteral("SELECT kod_urzedu FROM ustawienie_vat")), U("1473"));
}

// A version is settled once the return for its first month is due. For April that is 25 May, a
// Sunday, so 26 May, and on 1 June the version can be deleted only with an unlock.
TEST_F(TaxSettingsRepositoryTest, SettledVatVersionsNeedTheUnlock)
{
    SavedVat(D(2025, 1, 1));
    TVatSettings april = SavedVat(D(2025, 4, 1));
    Clock::SetFixed(QDateTime(D(2025, 6, 1), QTime(8, 0)));
    const TTaxContext today = On(D(2025, 6, 1));
    // The two outcomes need different checks: no exception is a failure, while the expected one is
    // asked for its deadline.
    try {
        Repo->DeleteVat(april.Id, today);
        FAIL() << "a settled version was deleted";
    } catch (const ETaxSettingsLocked& e) {
        EXPECT_EQ(e.Deadline(), D(2025, 5, 26));
    }
    Repo->DeleteVat(april.Id, today, MakeTaxSettingsUnlock(User("admin", true), U("pomyłka")));
    EXPECT_EQ(Repo->GetVatSettings(CompanyId).size(), 1);
    // The only version is never locked.
    TVatSettings only = Repo->GetVatSettings(CompanyId).first();
    only.TaxOfficeCode = U("1472");
    Repo->SaveVat(only, today);
    EXPECT_EQ(only.TaxOfficeCode, U("1472"));
}

// Limits have no table of their own: GetLimits and SaveLimit work on indicator values. Values
// delivered with the program can be read but not replaced, so a limit can be added just where none
// is built in.
TEST_F(TaxSettingsRepositoryTest, LimitsAreIndicatorValues)
{
    const TTaxLimitArray limits2026 = Repo->GetLimits(2026);
    Money amount;
    ASSERT_TRUE(FindTaxLimit(limits2026, 2026, tlVatExemption, amount));
    EXPECT_EQ(amount, M("240000"));

    // The refusals are a year outside the range, an amount of zero, and a year and kind with a
    // built-in value. In each call the other values are in order, so the message can have one
    // cause.
    EXPECT_EQ(Raised<ETaxSettingsError>([&] { Repo->SaveLimit(MakeTaxLimit(1999, tlLumpSum, M("1"), {})); }),
              U("Rok limitu musi mieścić się w zakresie 2000-2100."));
    EXPECT_EQ(Raised<ETaxSettingsError>([&] { Repo->SaveLimit(MakeTaxLimit(2030, tlLumpSum, M("0"), {})); }),
              U("Kwota limitu musi być większa od zera."));
    EXPECT_EQ(Raised<ETaxSettingsError>([&] { Repo->SaveLimit(MakeTaxLimit(2025, tlSmallTaxpayer, M("5"), {})); }),
              U("Limit \"Mały podatnik (2 000 000 euro sprzedaży brutto)\" na 2025 r. pochodzi z danych Halvo (moduł "
                "Wskaźniki) - nie można go zmienić."));
    // 2030 has no built-in value for this kind, so the limit is stored. Its description of 250
    // characters is cut to 200, as in the migration.
    Repo->SaveLimit(MakeTaxLimit(2030, tlPitCashMethod, M("1000000"), QString(250, u'a')));
    ASSERT_TRUE(FindTaxLimit(Repo->GetLimits(2030), 2030, tlPitCashMethod, amount));
    EXPECT_EQ(amount, M("1000000"));
    EXPECT_EQ(Text(Db.Connection(), QStringLiteral("SELECT LENGTH(akt_prawny) FROM wskaznik_wartosc WHERE kod = "
                                                   "'PIT_KASOWY_LIMIT'")),
              U("200"));
}

// The second partner left on the last day of 2024, so that year still counts as one with partners
// and 2025 does not. Both calls pass the same current day: the year asked for decides, and not
// today.
TEST_F(TaxSettingsRepositoryTest, ContextCountsPartnersOfTheYear)
{
    TOwner second = TOwner::Make(CompanyId, M("50"));
    second.FirstName = U("Ewa");
    second.LastName = U("Nowak");
    second.ExitDate = D(2024, 12, 31);
    Repo->Owners().Save(second);
    EXPECT_FALSE(Repo->CompanyContext(CompanyId, 2025, QDateTime(D(2025, 3, 10), QTime())).HasPartners);
    EXPECT_TRUE(Repo->CompanyContext(CompanyId, 2024, QDateTime(D(2025, 3, 10), QTime())).HasPartners);
}

} // namespace
} // namespace vendaro::test

namespace vendaro::test {
namespace {

// The blanks around the note are there to be trimmed by the save.
TTaxLossDeduction LossDeduction(int year, const char* amount)
{
    TTaxLossDeduction d;
    d.Year = year;
    d.Amount = M(amount);
    d.Notes = U(" plan ");
    return d;
}

// SaveLoss changes the object it is given to match what was stored: company, trimmed texts, order
// of deductions, keys and times. The test reads these from the same object, so a caller can go on
// editing after a save without loading again.
TEST_F(TaxSettingsRepositoryTest, LossesAreStoredWithTheirDeductionsInYearOrder)
{
    TTaxLoss loss;
    loss.CompanyId = 999; // the owner's company is stored whatever the caller gives
    loss.OwnerId = OwnerId;
    loss.LossYear = 2023;
    loss.Amount = M("30000");
    loss.Notes = U("  pożar  ");
    // The years are out of order on purpose of the sort check below, and the amounts respect the
    // rules: 10 000 is under the half of 15 000, and the sum of 25 000 is under the loss.
    loss.Deductions = {LossDeduction(2026, "10000"), LossDeduction(2024, "10000"), LossDeduction(2025, "5000")};
    Repo->SaveLoss(loss, U(" jan "));
    ASSERT_GT(loss.Id, 0);
    EXPECT_EQ(loss.CompanyId, CompanyId);
    EXPECT_EQ(loss.Notes, U("pożar"));
    EXPECT_EQ(loss.ModifiedBy, U("jan"));
    EXPECT_EQ(loss.CreatedAt, QDateTime(D(2025, 3, 10), QTime(12, 0)));
    ASSERT_EQ(loss.Deductions.size(), 3);
    EXPECT_EQ(loss.Deductions[0].Year, 2024);
    EXPECT_EQ(loss.Deductions[1].Year, 2025);
    EXPECT_EQ(loss.Deductions[2].Year, 2026);
    EXPECT_EQ(loss.Deductions[0].Notes, U("plan"));
    // Kept to be compared with the key after the edit below.
    const int firstKey = loss.Deductions[0].Id;
    EXPECT_GT(firstKey, 0);

    // Has no company at all, which must not matter, as the company is taken from the owner.
    TTaxLoss other;
    other.OwnerId = OwnerId;
    other.LossYear = 2022;
    other.Amount = M("20000");
    other.Deductions = {LossDeduction(2025, "10000")};
    Repo->SaveLoss(other, U("jan"));
    // The sum runs over all losses of the owner: 5 000 from the loss of 2023 and 10 000 from that
    // of 2022.
    EXPECT_EQ(Repo->LossDeductionFor(OwnerId, 2025), M("15000"));
    EXPECT_EQ(Repo->LossDeductionFor(OwnerId, 2030), Money());
    // Losses come back by year, so 2022 is first although it was saved second.
    EXPECT_EQ(Repo->GetLosses(OwnerId).front().LossYear, 2022);

    // Editing keeps the creation time and gives the deductions new keys.
    Clock::SetFixed(QDateTime(D(2025, 4, 1), QTime(8, 0)));
    loss.Amount = M("40000");
    Repo->SaveLoss(loss, U("jan"));
    EXPECT_EQ(loss.CreatedAt, QDateTime(D(2025, 3, 10), QTime(12, 0)));
    EXPECT_EQ(loss.ModifiedAt, QDateTime(D(2025, 4, 1), QTime(8, 0)));
    ASSERT_EQ(loss.Deductions.size(), 3);
    // The deductions are written as new rows at each save of the loss. A deduction's id must
    // therefore not be kept across a save.
    EXPECT_NE(loss.Deductions[0].Id, firstKey);

    struct TCase {
        const char* Name;
        std::function<TTaxLoss()> Make;
        const char* Message;
    };
    // Each row starts from a copy of a loss already stored and valid, and spoils one thing. For
    // the deleted loss the year becomes 2020, which is free, and its deduction of 2025 is still
    // within five years, so neither the duplicate nor the rules can answer first. The time set
    // back by a minute stands for a copy read before someone else saved.
    const TCase refusals[] = {
        {"second loss of a year", [&] { TTaxLoss l = other; l.Id = 0; l.LossYear = 2023; return l; },
         "Strata z 2023 r. jest już wpisana - zmień ją."},
        {"a rule of the loss", [&] { TTaxLoss l = other; l.Deductions = {LossDeduction(2028, "1")}; return l; },
         "Stratę z 2022 r. odlicza się w latach 2023-2027 (pięć kolejnych lat - art. 9 ust. 3 ustawy o PIT)."},
        {"a loss deleted meanwhile", [&] { TTaxLoss l = other; l.Id = 9999; l.LossYear = 2020; return l; },
         "Strata nie istnieje - mogła zostać usunięta na innym stanowisku."},
        {"a loss changed meanwhile", [&] { TTaxLoss l = other; l.ModifiedAt = l.ModifiedAt.addSecs(-60); return l; },
         "Stratę podatkową zmienił w międzyczasie inny użytkownik. Odśwież dane i wprowadź zmiany ponownie."},
    };
    for (const TCase& c : refusals) {
        SCOPED_TRACE(c.Name);
        TTaxLoss l = c.Make();
        EXPECT_EQ(Raised<ETaxSettingsError>([&] { Repo->SaveLoss(l, U("jan")); }), U(c.Message));
    }
    TTaxLoss unchanged;
    ASSERT_TRUE(Repo->FindLoss(other.Id, unchanged));
    // The second refusal tried to replace the deductions of this very loss, so the row count shows
    // that the stored ones were not touched.
    EXPECT_EQ(unchanged.Deductions.size(), 1);

    // An id that does not exist is accepted without an error, so two users may delete the same
    // loss.
    Repo->DeleteLoss(9999);
    Repo->DeleteLoss(loss.Id);
    TTaxLoss gone;
    EXPECT_FALSE(Repo->FindLoss(loss.Id, gone));
    // Deleting the loss takes its three deductions along; the one that remains belongs to the loss
    // of 2022.
    EXPECT_EQ(Text(Db.Connection(), QStringLiteral("SELECT COUNT(*) FROM strata_odliczenie")), U("1"));
}

// A relief can be stored only for a year that has income-tax settings, and those settings cannot
// be deleted while reliefs exist. The test goes through that dependency in both directions.
TEST_F(TaxSettingsRepositoryTest, ReliefsFollowTheFormOfTheYearAndKeepTheSettings)
{
    TPitRelief child = NewPitRelief(0, OwnerId, 2025, prkChild);
    child.ChildFirstName = U(" Ola ");
    child.ChildLastName = U("Kowalska");
    child.ChildPesel = U("44051401359");
    child.ChildBirthDate = D(2019, 5, 1);
    // Nothing is wrong with the relief itself: the same object is saved two lines below, once the
    // year has settings.
    EXPECT_EQ(Raised<ETaxSettingsError>([&] { Repo->SaveRelief(child, U("jan")); }),
              U("Brak ustawień podatku dochodowego na 2025 r. - forma opodatkowania decyduje o ulgach. Uzupełnij je w "
                "kartotece właścicieli."));
    SavedPit();
    Repo->SaveRelief(child, U("jan"));
    TPitRelief gift = NewPitRelief(0, OwnerId, 2025, prkDonationPublic);
    gift.Amount = M("250.5");
    gift.RecipientName = U("Fundacja");
    // The dashes are removed on saving, so numbers are stored as digits alone.
    gift.RecipientNip = U("526-025-02-74");
    Repo->SaveRelief(gift, U("jan"));
    const TPitReliefArray stored = Repo->GetReliefs(OwnerId, 2025);
    ASSERT_EQ(stored.size(), 2);
    EXPECT_EQ(stored[0].Id, child.Id);
    EXPECT_EQ(stored[0].ChildFirstName, U("Ola"));
    EXPECT_EQ(stored[0].ChildBirthDate, D(2019, 5, 1));
    // The test sets no months, so the full year is the default.
    EXPECT_EQ(stored[0].Months, 12);
    EXPECT_EQ(stored[0].CompanyId, CompanyId);
    EXPECT_EQ(stored[1].RecipientNip, U("5260250274"));
    EXPECT_EQ(stored[1].Describe(), U("Darowizny na cele pożytku publicznego: 250,50 zł - Fundacja"));

    // The copies below carry the id of the stored gift or an unknown one, so both saves are edits
    // and not new reliefs.
    TPitRelief bad = gift;
    bad.Amount = Money();
    EXPECT_EQ(Raised<ETaxSettingsError>([&] { Repo->SaveRelief(bad, U("jan")); }),
              U("Darowizny na cele pożytku publicznego: kwota musi być większa od zera."));
    TPitRelief missing = gift;
    missing.Id = 9999;
    EXPECT_EQ(Raised<ETaxSettingsError>([&] { Repo->SaveRelief(missing, U("jan")); }),
              U("Ulga nie istnieje - mogła zostać usunięta na innym stanowisku."));

    // The stored reliefs keep the year's income-tax settings.
    EXPECT_EQ(Raised<ETaxSettingsError>([&] { Repo->DeletePit(OwnerId, 2025, On(D(2025, 3, 10))); }),
              U("Ustawień podatku dochodowego właściciela Kowalski Jan na rok 2025 nie można usunąć - rok ma zapisane "
                "ulgi, stan rodzinny albo inne przychody. Usuń je najpierw."));
    // An unknown id is ignored, as with losses.
    Repo->DeleteRelief(9999);
    Repo->DeleteRelief(child.Id);
    Repo->DeleteRelief(gift.Id);
    EXPECT_TRUE(Repo->GetReliefs(OwnerId, 2025).isEmpty());
    // Passes now that both reliefs are gone; an exception here would fail the test.
    Repo->DeletePit(OwnerId, 2025, On(D(2025, 3, 10)));
}

} // namespace
} // namespace vendaro::test

namespace vendaro::test {
namespace {

// Puts one payer's figures into a line; amounts are text, as elsewhere. The repository adds the
// lines up, so the totals of a person are not entered here.
TPitIncomeLine IncomeLine(TPitIncomeSource source, const char* payer, const char* revenue, const char* costs,
                          const char* advance)
{
    TPitIncomeLine line;
    line.Source = source;
    line.Payer = U(payer);
    line.Revenue = M(revenue);
    line.Costs = M(costs);
    line.Advance = M(advance);
    return line;
}

// There is one row per owner and year, whatever id the caller passes. The amounts of the spouse
// are worked out from the income lines at each save, so they cannot drift away from them.
TEST_F(TaxSettingsRepositoryTest, FamilyStatusIsOneRowPerYearWithDerivedAmounts)
{
    TPitSpouse s = NewPitSpouse(999, OwnerId, 2025);
    s.FirstName = U("Anna");
    s.LastName = U("Kowalska");
    s.Pesel = U("44051401359");
    s.Joint = true;
    s.Income = M("1"); // derived from the lines, whatever the caller put here
    // Income is 10 000 - 2 500 = 7 500 for the employment, 3 000 for the pension and 10 for the
    // rest, together 10 510. The 400 of costs does not count, since a pension has none and the
    // save sets it to zero. The advances are 700 + 300 = 1 000.
    s.Incomes = {IncomeLine(pisEmployment, "C", "10000", "2500", "700"),
                 IncomeLine(pisPension, "A", "3000", "400", "300"), IncomeLine(pisOther, "B", "10", "0", "0")};
    EXPECT_EQ(Raised<ETaxSettingsError>([&] { Repo->SaveSpouse(s, U("jan")); }),
              U("Brak ustawień podatku dochodowego na 2025 r. - uzupełnij je w kartotece właścicieli."));
    SavedPit();
    Repo->SaveSpouse(s, U("jan"));
    EXPECT_EQ(s.CompanyId, CompanyId);
    EXPECT_EQ(s.Income, M("10510"));
    EXPECT_EQ(s.AdvancesDue, M("1000"));
    EXPECT_EQ(s.AdvancesPaid, M("1000"));
    ASSERT_EQ(s.Incomes.size(), 3);
    // The payers C, A, B come back as entered, so the lines are not sorted by name.
    EXPECT_EQ(s.Incomes[0].Payer, U("C"));
    EXPECT_EQ(s.Incomes[1].Payer, U("A"));
    EXPECT_EQ(s.Incomes[1].Costs, Money());
    EXPECT_EQ(s.Incomes[2].Payer, U("B"));
    EXPECT_EQ(s.Address, U("jak podatnika"));

    // A caller's key of 0 still updates the year's row; a single parent keeps no spouse data.
    TPitSpouse single = NewPitSpouse(CompanyId, OwnerId, 2025);
    single.Kind = pskSingleParent;
    single.FirstName = U("Anna");
    single.Incomes = s.Incomes;
    Repo->SaveSpouse(single, U("jan"));
    EXPECT_EQ(single.Id, s.Id);
    EXPECT_TRUE(single.FirstName.isEmpty());
    EXPECT_TRUE(single.Incomes.isEmpty());
    EXPECT_EQ(Text(Db.Connection(), QStringLiteral("SELECT COUNT(*) FROM pit_malzonek")), U("1"));
    EXPECT_EQ(Text(Db.Connection(), QStringLiteral("SELECT adres_jak_podatnika FROM pit_malzonek")), U("1"));
    // The lines of the former spouse must go as well, or they would be left hanging on a row that
    // no longer has a spouse.
    EXPECT_EQ(Text(Db.Connection(), QStringLiteral("SELECT COUNT(*) FROM pit_malzonek_przychod")), U("0"));

    // The year's settings are kept while the family status stands.
    EXPECT_EQ(Raised<ETaxSettingsError>([&] { Repo->DeletePit(OwnerId, 2025, On(D(2025, 3, 10))); }),
              U("Ustawień podatku dochodowego właściciela Kowalski Jan na rok 2025 nie można usunąć - rok ma zapisane "
                "ulgi, stan rodzinny albo inne przychody. Usuń je najpierw."));
    // The second call finds no row and still passes.
    Repo->DeleteSpouse(OwnerId, 2025);
    Repo->DeleteSpouse(OwnerId, 2025);
    TPitSpouse none;
    EXPECT_FALSE(Repo->FindSpouse(OwnerId, 2025, none));

    // 10 March is before the deadline of 22 April, so the form can be changed without an unlock.
    TPitSettings linear;
    ASSERT_TRUE(Repo->FindPit(OwnerId, 2025, linear));
    linear.TaxForm = tfLinear;
    Repo->SavePit(linear, On(D(2025, 3, 10)));
    TPitSpouse joint = NewPitSpouse(CompanyId, OwnerId, 2025);
    joint.FirstName = U("Anna");
    joint.LastName = U("Kowalska");
    // This time the NIP identifies the spouse in place of the PESEL. The data are complete, so the
    // refusal comes from the form alone.
    joint.Nip = U("5260250274");
    joint.Joint = true;
    EXPECT_EQ(Raised<ETaxSettingsError>([&] { Repo->SaveSpouse(joint, U("jan")); }),
              U("Wspólne rozliczenie z małżonkiem przysługuje tylko przy skali podatkowej - nie przy podatku liniowym, "
                "ryczałcie ani karcie podatkowej (art. 6 ust. 8 ustawy o PIT)."));
}

// An object without any amounts means that the owner has no other income. Saving it is the way to
// delete the row, and it asks for no settings because nothing is stored.
TEST_F(TaxSettingsRepositoryTest, OtherIncomesAreDeletedWhenEmptied)
{
    TPitOtherIncome empty;
    empty.OwnerId = OwnerId;
    empty.Year = 2025;
    Repo->SaveOtherIncome(empty, U("jan")); // needs no settings: nothing to store
    EXPECT_EQ(empty.Id, 0);

    TPitOtherIncome other = empty;
    // With real content the year's settings are required, as for the family status. The blanks
    // around the payer are trimmed on saving.
    other.Incomes = {IncomeLine(pisEmployment, " Huta ", "5000", "250", "400")};
    other.Contributions = M("120");
    EXPECT_EQ(Raised<ETaxSettingsError>([&] { Repo->SaveOtherIncome(other, U("jan")); }),
              U("Brak ustawień podatku dochodowego na 2025 r. - uzupełnij je w kartotece właścicieli."));
    SavedPit();
    Repo->SaveOtherIncome(other, U("jan"));
    ASSERT_GT(other.Id, 0);
    ASSERT_EQ(other.Incomes.size(), 1);
    EXPECT_EQ(other.Incomes[0].Payer, U("Huta"));
    EXPECT_EQ(other.Contributions, M("120"));
    EXPECT_EQ(Raised<ETaxSettingsError>([&] { Repo->DeletePit(OwnerId, 2025, On(D(2025, 3, 10))); }),
              U("Ustawień podatku dochodowego właściciela Kowalski Jan na rok 2025 nie można usunąć - rok ma zapisane "
                "ulgi, stan rodzinny albo inne przychody. Usuń je najpierw."));

    // The object still has id 0 from the first save, so the stored row is found by owner and year.
    // The row goes together with its income lines.
    Repo->SaveOtherIncome(empty, U("jan"));
    TPitOtherIncome none;
    EXPECT_FALSE(Repo->FindOtherIncome(OwnerId, 2025, none));
    EXPECT_EQ(Text(Db.Connection(), QStringLiteral("SELECT COUNT(*) FROM pit_inne_zrodla_przychod")), U("0"));
    // With the row gone nothing holds the settings any longer.
    Repo->DeletePit(OwnerId, 2025, On(D(2025, 3, 10)));
}

// The history tells two things apart: years in which the person deducted the internet relief, and
// years for which the stored data say anything about the person. A year that is not known cannot
// be taken as one without the relief.
TEST_F(TaxSettingsRepositoryTest, InternetHistoryCountsOnlyEarlierYearsOfThePerson)
{
    // The rows are written directly because most of these years have no settings, without which
    // the repository would refuse them.
    const auto relief = [&](int year, int person, int kind, const char* amount) {
        Db.Connection().ExecDirect(
            QStringLiteral("INSERT INTO pit_ulga (id_firma, id_wlasciciel, rok, osoba, rodzaj, kwota) VALUES (%1, %2, "
                           "%3, %4, %5, %6)")
                .arg(CompanyId).arg(OwnerId).arg(year).arg(person).arg(kind).arg(QString::fromLatin1(amount)));
    };
    // A deduction needs an amount above zero. 2024 with 760 counts as deducted, while 2025 with 0
    // is known but not deducted.
    relief(2024, 1, 2, "760");
    relief(2025, 1, 2, "0");
    relief(2026, 1, 2, "760"); // the settled year itself is never counted
    // A relief of the second person and of another kind: it makes 2023 known for both persons
    // without being an internet deduction.
    relief(2023, 2, 3, "100");
    const auto spouseRow = [&](int year, int kind, int joint) {
        Db.Connection().ExecDirect(
            QStringLiteral("INSERT INTO pit_malzonek (id_firma, id_wlasciciel, rok, rodzaj, wspolne) VALUES (%1, %2, "
                           "%3, %4, %5)")
                .arg(CompanyId).arg(OwnerId).arg(year).arg(kind).arg(joint));
    };
    // With a spouse in 2021 the year is known for both persons.
    spouseRow(2021, 1, 1);
    spouseRow(2022, 2, 1); // a single parent has no spouse
    // Other incomes belong to the taxpayer, so 2020 becomes known for that person and not for the
    // spouse.
    Db.Connection().ExecDirect(QStringLiteral("INSERT INTO pit_inne_zrodla (id_firma, id_wlasciciel, rok) VALUES (%1, "
                                              "%2, 2020)")
                                   .arg(CompanyId).arg(OwnerId));

    const TPitInternetHistory taxpayer = Repo->InternetHistory(OwnerId, 2026, prpTaxpayer);
    EXPECT_EQ(taxpayer.DeductedYears, TPitYearArray({2024}));
    // Any stored row of the owner makes a year known for the taxpayer: 2020 from other incomes,
    // 2021 and 2022 from the family status, 2023 to 2025 from reliefs. The list is in ascending
    // order and ends before 2026.
    EXPECT_EQ(taxpayer.KnownYears, TPitYearArray({2020, 2021, 2022, 2023, 2024, 2025}));
    const TPitInternetHistory spouse = Repo->InternetHistory(OwnerId, 2026, prpSpouse);
    EXPECT_TRUE(spouse.DeductedYears.isEmpty());
    // For the spouse just 2021, from the family status, and 2023, from the spouse's own relief,
    // remain. The taxpayer's reliefs of 2024 and 2025 say nothing about the spouse.
    EXPECT_EQ(spouse.KnownYears, TPitYearArray({2021, 2023}));
}

} // namespace
} // namespace vendaro::test
