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
QT_END_NAMESPACE

namespace vendaro::test {
namespace {

QString Text(TDbConnection& c, const QString& sql)
{
    TDbQuery q(c, sql);
    q.Open();
    return q.Eof() ? U("(brak)") : (q.Field(0).IsNull() ? U("(null)") : q.Field(0).AsString());
}

TTaxContext On(const QDate& day) { return NewTaxContext(QDateTime(day, QTime(9, 0))); }

TUser User(const char* login, bool admin)
{
    TUser u;
    u.Login = U(login);
    u.IsAdmin = admin;
    return u;
}

class TaxSettingsRepositoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        Clock::SetFixed(QDateTime(D(2025, 3, 10), QTime(12, 0)));
        Repo = std::make_unique<TTaxSettingsRepository>(&Db.Connection());
        Repo->CreateSchema();
        TCompany company;
        company.Clear(ckBusiness);
        company.ShortName = U("Kowalski");
        company.Name = U("Jan Kowalski");
        company.Nip = U("5260250995");
        company.FirstName = U("Jan");
        company.LastName = U("Kowalski");
        Repo->Companies().Save(company);
        CompanyId = company.Id;
        TOwner owner = TOwner::Make(CompanyId, M("50"));
        owner.FirstName = U("Jan");
        owner.LastName = U("Kowalski");
        Repo->Owners().Save(owner);
        OwnerId = owner.Id;
    }
    void TearDown() override
    {
        Repo.reset();
        Clock::Reset();
    }

    TPitSettings SavedPit(int year = 2025)
    {
        TPitSettings s = NewPitSettings(0, OwnerId, year);
        s.FirstRevenueDate = D(year, 3, 5);
        Repo->SavePit(s, On(D(2025, 3, 10)));
        return s;
    }

    TVatSettings SavedVat(const QDate& from)
    {
        TVatSettings v = NewVatSettings(CompanyId, from);
        v.TaxOfficeCode = U("1471");
        Repo->SaveVat(v, On(from));
        return v;
    }

    TTempDatabase Db;
    std::unique_ptr<TTaxSettingsRepository> Repo;
    int CompanyId = 0;
    int OwnerId = 0;
};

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
    TPitSettings moved = s;
    moved.Year = 2026;
    EXPECT_EQ(Raised<ETaxSettingsError>([&] { Repo->SavePit(moved, On(D(2025, 3, 10))); }),
              U("Nie można zmienić roku zapisanych ustawień (2025) - dodaj ustawienia na rok 2026."));
}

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
    const QString row = Text(Db.Connection(),
                             QStringLiteral("SELECT okres_zaliczek || '|' || ip_box || '|' || metoda_kasowa || '|' || "
                                            "COALESCE(stawka_ryczaltu, 'NULL') || '|' || COALESCE(odliczenia_opis, "
                                            "'NULL') FROM ustawienie_pit"));
    EXPECT_EQ(row, U("1|0|0|NULL|NULL"));
}

TEST_F(TaxSettingsRepositoryTest, LateChangeNeedsAnAdministratorsReason)
{
    TTempDir logDir;
    TScopedEnv logVariable("HALVO_LOG_DIRECTORY", logDir.Path().toUtf8());
    TDbQuery exists(Db.Connection(), QStringLiteral("SELECT COUNT(*) FROM sqlite_master WHERE name = 'dziennik'"));
    exists.Open();
    if (exists.Field(0).AsInteger() == 0)
        Db.Connection().ExecDirect(QStringLiteral(
            "CREATE TABLE dziennik (id INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT, czas TIMESTAMP NOT NULL, poziom "
            "VARCHAR(20) NOT NULL, program VARCHAR(100), komputer VARCHAR(100), uzytkownik_windows VARCHAR(100), "
            "tresc TEXT)"));
    exists.Close();
    SetLogDatabase(&Db.Connection());

    TPitSettings s = SavedPit();
    Clock::SetFixed(QDateTime(D(2025, 5, 10), QTime(14, 30)));
    s.TaxForm = tfLinear;
    const QString lockText = U("Formy opodatkowania i sposobu wpłaty zaliczek za 2025 nie można już zmienić. Termin "
                               "minął 22.04.2025 - zmianę może odblokować administrator, podając powód.");
    const TTaxContext today = On(D(2025, 5, 10));
    try {
        TPitSettings copy = s;
        Repo->SavePit(copy, today, MakeTaxSettingsUnlock(User("admin", true), U("   ")));
        FAIL() << "a blank reason unlocked";
    } catch (const ETaxSettingsLocked& e) {
        EXPECT_EQ(e.Message(), lockText);
        EXPECT_EQ(e.Deadline(), D(2025, 4, 22));
    }
    EXPECT_EQ(Raised<ETaxSettingsLocked>([&] {
                  TPitSettings copy = s;
                  Repo->SavePit(copy, today, MakeTaxSettingsUnlock(User("jnowak", false), U("korekta")));
              }),
              U("Zmianę po terminie może odblokować tylko administrator. ") + lockText);
    EXPECT_EQ(Text(Db.Connection(), QStringLiteral("SELECT forma_opodatkowania FROM ustawienie_pit")), U("1"));

    Repo->SavePit(s, today, MakeTaxSettingsUnlock(User("admin", true), U("  korekta umowy  ")));
    EXPECT_EQ(s.TaxForm, tfLinear);
    EXPECT_EQ(s.UnlockedBy, U("admin"));
    EXPECT_EQ(s.UnlockReason, U("korekta umowy"));
    EXPECT_EQ(s.UnlockedAt, QDateTime(D(2025, 5, 10), QTime(14, 30)));
    ASSERT_TRUE(FlushLog());
    ClearLogDatabase(&Db.Connection());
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
    const QString ids = QString::number(CompanyId) + u',' + QString::number(OwnerId);
    struct TCase {
        const char* Table;
        const char* Extra; // columns beyond company, owner and year
        const char* Values;
    };
    const TCase cases[] = {
        {"pit_ulga", ", rodzaj", ", 2"},
        {"pit_malzonek", ", rodzaj, wspolne", ", 1, 1"},
        {"pit_inne_zrodla", "", ""},
    };
    SavedPit();
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Table);
        const QString table = QString::fromLatin1(c.Table);
        for (const int year : {2024, 2025})
            Db.Connection().ExecDirect(QStringLiteral("INSERT INTO ") + table
                                       + QStringLiteral(" (id_firma, id_wlasciciel, rok") + QString::fromLatin1(c.Extra)
                                       + QStringLiteral(") VALUES (") + ids + u',' + QString::number(year)
                                       + QString::fromLatin1(c.Values) + u')');
        EXPECT_EQ(Raised<ETaxSettingsError>([&] { Repo->DeletePit(OwnerId, 2025, On(D(2025, 3, 10))); }), refused);
        TPitSettings kept;
        EXPECT_TRUE(Repo->FindPit(OwnerId, 2025, kept));
        Db.Connection().ExecDirect(QStringLiteral("DELETE FROM ") + table + QStringLiteral(" WHERE rok = 2025"));
    }
    Repo->DeletePit(OwnerId, 2025, On(D(2025, 3, 10)));
    TPitSettings none;
    EXPECT_FALSE(Repo->FindPit(OwnerId, 2025, none));
    EXPECT_EQ(Raised<ETaxSettingsError>([&] { Repo->DeletePit(OwnerId, 2025, On(D(2025, 3, 10))); }),
              U("Brak ustawień podatku dochodowego właściciela Kowalski Jan na rok 2025."));
}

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
        EXPECT_EQ(found.ValidFrom, c.Expected) << c.Day.toString().toStdString();
    }
}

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

TEST_F(TaxSettingsRepositoryTest, AnUpdateLostToAnotherUserIsRefused)
{
    TVatSettings mine = SavedVat(D(2025, 1, 1));
    auto other = Db.OpenAnother();
    TTaxSettingsRepository theirs(other.get());
    TVatSettings theirCopy;
    ASSERT_TRUE(theirs.FindVatAt(CompanyId, D(2025, 1, 1), theirCopy));
    Clock::SetFixed(QDateTime(D(2025, 1, 5), QTime(8, 0)));
    theirCopy.TaxOfficeCode = U("1472");
    theirs.SaveVat(theirCopy, On(D(2025, 1, 5)));

    Clock::SetFixed(QDateTime(D(2025, 1, 5), QTime(8, 5)));
    mine.TaxOfficeCode = U("1473");
    EXPECT_EQ(Raised<ETaxSettingsError>([&] { Repo->SaveVat(mine, On(D(2025, 1, 5))); }),
              U("Ustawienia VAT zmienił w międzyczasie inny użytkownik. Odśwież dane i wprowadź zmiany ponownie."));
    EXPECT_EQ(Text(Db.Connection(), QStringLiteral("SELECT kod_urzedu FROM ustawienie_vat")), U("1472"));
    // With the fresh row the change goes through.
    ASSERT_TRUE(Repo->FindVatAt(CompanyId, D(2025, 1, 1), mine));
    mine.TaxOfficeCode = U("1473");
    Repo->SaveVat(mine, On(D(2025, 1, 5)));
    EXPECT_EQ(Text(Db.Connection(), QStringLiteral("SELECT kod_urzedu FROM ustawienie_vat")), U("1473"));
}

TEST_F(TaxSettingsRepositoryTest, SettledVatVersionsNeedTheUnlock)
{
    SavedVat(D(2025, 1, 1));
    TVatSettings april = SavedVat(D(2025, 4, 1));
    Clock::SetFixed(QDateTime(D(2025, 6, 1), QTime(8, 0)));
    const TTaxContext today = On(D(2025, 6, 1));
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

TEST_F(TaxSettingsRepositoryTest, LimitsAreIndicatorValues)
{
    const TTaxLimitArray limits2026 = Repo->GetLimits(2026);
    Money amount;
    ASSERT_TRUE(FindTaxLimit(limits2026, 2026, tlVatExemption, amount));
    EXPECT_EQ(amount, M("240000"));

    EXPECT_EQ(Raised<ETaxSettingsError>([&] { Repo->SaveLimit(MakeTaxLimit(1999, tlLumpSum, M("1"), {})); }),
              U("Rok limitu musi mieścić się w zakresie 2000-2100."));
    EXPECT_EQ(Raised<ETaxSettingsError>([&] { Repo->SaveLimit(MakeTaxLimit(2030, tlLumpSum, M("0"), {})); }),
              U("Kwota limitu musi być większa od zera."));
    EXPECT_EQ(Raised<ETaxSettingsError>([&] { Repo->SaveLimit(MakeTaxLimit(2025, tlSmallTaxpayer, M("5"), {})); }),
              U("Limit \"Mały podatnik (2 000 000 euro sprzedaży brutto)\" na 2025 r. pochodzi z danych Halvo (moduł "
                "Wskaźniki) - nie można go zmienić."));
    Repo->SaveLimit(MakeTaxLimit(2030, tlPitCashMethod, M("1000000"), QString(250, u'a')));
    ASSERT_TRUE(FindTaxLimit(Repo->GetLimits(2030), 2030, tlPitCashMethod, amount));
    EXPECT_EQ(amount, M("1000000"));
    EXPECT_EQ(Text(Db.Connection(), QStringLiteral("SELECT LENGTH(akt_prawny) FROM wskaznik_wartosc WHERE kod = "
                                                   "'PIT_KASOWY_LIMIT'")),
              U("200"));
}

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
