/*
 * Checks the periods in which a company's business is suspended, first as plain values and then as
 * stored rows. The value tests build periods with a helper and ask about depreciation months,
 * validation messages and overlaps without a database. The repository tests get a temporary
 * database with one saved company, because saving a period is refused for a company that does not
 * exist. They create the table of periods themselves before the first save. The last test lets two
 * connections compete for overlapping periods.
 */
#include "base/Clock.h"
#include "core/db/DbParams.h"
#include "core/db/DbDialect.h"
#include "masterdata/company/BusinessSuspensionRepository.h"
#include "masterdata/company/CompanyRepository.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <thread>

using namespace vendaro;

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

// Without a second day the period is open, that is, still lasting. Company 1 serves the tests
// without a database; the fixture's Item puts the real id in its place.
TBusinessSuspension Period(QDate from, QDate to = {}, int id = 0)
{
    TBusinessSuspension p;
    p.Id = id;
    p.CompanyId = 1;
    p.SuspendedFrom = from;
    p.ResumedOn = to;
    return p;
}

TEST(BusinessSuspension, DepreciationMonths)
{
    // The month of suspension still depreciates and the month of resumption does not yet: from 15
    // March to 10 June the answer is true for April, May and June. The day asked about within a
    // month does not matter, as 30 June shows, and the open period goes on in 2031.
    const TBusinessSuspension closed = Period(QDate(2026, 3, 15), QDate(2026, 6, 10));
    const TBusinessSuspension open = Period(QDate(2026, 3, 15));
    struct TCase {
        QDate Month;
        bool Closed;
        bool Open;
    };
    const TCase cases[] = {
        {QDate(2026, 2, 1), false, false},  {QDate(2026, 3, 31), false, false}, {QDate(2026, 4, 1), true, true},
        {QDate(2026, 5, 20), true, true},   {QDate(2026, 6, 30), true, true},   {QDate(2026, 7, 1), false, true},
        {QDate(2031, 1, 1), false, true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Month.toString(Qt::ISODate).toStdString());
        EXPECT_EQ(closed.SuspendsDepreciation(c.Month), c.Closed);
        EXPECT_EQ(open.SuspendsDepreciation(c.Month), c.Open);
        // The period of 2020 covers none of the months asked about, so the answer must come from
        // the second period and the search may not stop at the first.
        EXPECT_EQ(AnySuspendsDepreciation({Period(QDate(2020, 1, 1), QDate(2020, 2, 1)), closed}, c.Month), c.Closed);
    }
    EXPECT_FALSE(AnySuspendsDepreciation({}, QDate(2026, 5, 1)));
    EXPECT_EQ(closed.Text(), S("od 15.03.2026 do 10.06.2026"));
    EXPECT_EQ(open.Text(), S("od 15.03.2026 (trwa)"));
}

TEST(BusinessSuspension, RulesInOrder)
{
    struct TCase {
        TBusinessSuspension Item;
        const char* Message;
    };
    // Blanks at the end do not count towards the limit: 503 characters with three trailing spaces
    // pass, while 501 letters do not.
    TBusinessSuspension notes500 = Period(QDate(2026, 1, 1));
    notes500.Notes = QString(500, u'x') + S("   ");
    TBusinessSuspension notes501 = Period(QDate(2026, 1, 1));
    notes501.Notes = QString(501, u'x');
    // An empty message means a valid period. Resumption on the day of suspension is refused like
    // an earlier one, so the shortest period accepted runs from 1 to 2 May.
    const TCase cases[] = {
        {Period({}), "Podaj dzień zawieszenia działalności."},
        {Period(QDate(1999, 12, 31)), "Dzień zawieszenia działalności jest niepoprawny."},
        {Period(QDate(2026, 5, 1), QDate(2026, 5, 1)), "Dzień wznowienia musi być późniejszy niż dzień zawieszenia."},
        {Period(QDate(2026, 5, 1), QDate(2026, 4, 30)), "Dzień wznowienia musi być późniejszy niż dzień zawieszenia."},
        {notes500, ""},
        {notes501, "Uwagi mogą mieć najwyżej 500 znaków."},
        {Period(QDate(2026, 5, 1), QDate(2026, 5, 2)), ""},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(c.Item.Validate(), S(c.Message));
}

TEST(BusinessSuspension, OverlapCountsBothEnds)
{
    // The last day still belongs to the stored period: a start on 10 February collides and one on
    // 11 February is free.
    const TBusinessSuspensions stored{Period(QDate(2026, 1, 10), QDate(2026, 2, 10), 1)};
    TBusinessSuspension other;
    EXPECT_TRUE(FindOverlap(stored, Period(QDate(2026, 2, 10), QDate(2026, 3, 1)), other));
    EXPECT_EQ(other.Id, 1);
    EXPECT_FALSE(FindOverlap(stored, Period(QDate(2026, 2, 11)), other));
    // A search without a result clears the output, so the id 1 of the search before does not
    // linger.
    EXPECT_EQ(other.Id, 0);
    // The same days with the same id 1 are the stored row itself. Without this exception an edited
    // period could not be saved again.
    EXPECT_FALSE(FindOverlap(stored, Period(QDate(2026, 1, 10), QDate(2026, 2, 10), 1), other));  // itself
    // A stored period without an end blocks all later days, even those of 2090.
    const TBusinessSuspensions openStored{Period(QDate(2020, 1, 1), {}, 2)};
    EXPECT_TRUE(FindOverlap(openStored, Period(QDate(2090, 1, 1), QDate(2091, 1, 1)), other));
}

class BusinessSuspensionRepositoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        TCompanyRepository companies(Db.Connection());
        TCompany company;
        company.Clear(ckBusiness);
        company.ShortName = S("Sklep");
        company.Name = S("Sklep Jan Nowak");
        company.Nip = S("1234563218");
        companies.Save(company);
        // Save has written the new row's id into the company, and the periods below refer to it.
        CompanyId = company.Id;
    }
    TBusinessSuspension Item(QDate from, QDate to = {}, int id = 0)
    {
        TBusinessSuspension p = Period(from, to, id);
        p.CompanyId = CompanyId;
        return p;
    }
    // Returns the refusal's text, or an empty string when the period was saved. The item is a
    // copy, so the id that Save assigns does not reach the caller; other exceptions pass through
    // and fail the test.
    QString SaveError(TBusinessSuspensionRepository& repo, TBusinessSuspension item)
    {
        try {
            repo.Save(item, S("Admin"));
        } catch (const EBusinessSuspensionError& e) {
            return e.Message();
        }
        return {};
    }

    test::TTempDatabase Db;
    int CompanyId = 0;
};

TEST_F(BusinessSuspensionRepositoryTest, SaveReadUpdateDelete)
{
    EXPECT_THROW(TBusinessSuspensionRepository(nullptr), EArgumentNilError);
    TBusinessSuspensionRepository repo(&Db.Connection());
    // Reading before CreateSchema gives an empty list and no error. The constructor does not
    // create the table, so the schema call has to come before the first save.
    EXPECT_TRUE(repo.GetSuspensions(CompanyId).isEmpty());  // no table yet
    repo.CreateSchema();
    ASSERT_TRUE(repo.SchemaExists());

    TBusinessSuspension first = Item(QDate(2026, 3, 15), QDate(2026, 6, 10));
    first.Notes = S("   ");
    // The clock stands still for this one save, which lets the stored creation time be compared
    // exactly below.
    Clock::SetFixed(QDateTime(QDate(2026, 3, 1), QTime(9, 30)));
    repo.Save(first, S("Admin"));
    Clock::Reset();
    EXPECT_GT(first.Id, 0);
    TBusinessSuspension later = Item(QDate(2026, 9, 1));
    repo.Save(later, S("Ewa"));
    EXPECT_NE(later.Id, first.Id);

    TDbQuery nulls(Db.Connection(), S("SELECT uwagi, utworzyl, data_utworzenia FROM firma_zawieszenie WHERE id = :id"));
    SetParamInteger(nulls, u"id", first.Id);
    nulls.Open();
    EXPECT_TRUE(nulls.Field(0).IsNull());  // blank notes are stored as NULL
    EXPECT_EQ(nulls.Field(1).AsString(), S("Admin"));
    EXPECT_EQ(nulls.Field(2).AsDateTime(), QDateTime(QDate(2026, 3, 1), QTime(9, 30)));

    TBusinessSuspensions items = repo.GetSuspensions(CompanyId);
    ASSERT_EQ(items.size(), 2);
    EXPECT_EQ(items[0].Id, first.Id);
    EXPECT_EQ(items[0].ResumedOn, QDate(2026, 6, 10));
    EXPECT_TRUE(items[1].IsOpen());

    // A stored period does not overlap itself; its notes change.
    items[0].Notes = S("  choroba  ");
    // Written by Ewa over a row created by Admin: the notes are trimmed, the creator stays.
    repo.Save(items[0], S("Ewa"));
    EXPECT_EQ(repo.GetSuspensions(CompanyId)[0].Notes, S("choroba"));
    EXPECT_EQ(repo.GetSuspensions(CompanyId)[0].CreatedBy, S("Admin"));  // only the insert writes the creator

    // Starting on the resumption day overlaps; the message names the stored period.
    EXPECT_EQ(SaveError(repo, Item(QDate(2026, 6, 10), QDate(2026, 7, 1))),
              S("Okres nakłada się na zawieszenie od 15.03.2026 do 10.06.2026."));
    // The day after the resumption is free, so this adds a third row.
    EXPECT_EQ(SaveError(repo, Item(QDate(2026, 6, 11), QDate(2026, 7, 1))), QString());
    // After an open period nothing else fits.
    EXPECT_EQ(SaveError(repo, Item(QDate(2030, 1, 1), QDate(2030, 2, 1))),
              S("Okres nakłada się na zawieszenie od 01.09.2026 (trwa)."));

    // Another user deleted the row in between.
    TBusinessSuspension gone = repo.GetSuspensions(CompanyId)[0];
    repo.Delete(CompanyId, gone.Id);
    repo.Delete(CompanyId, gone.Id);  // a second delete is no error
    // The copy still has its id, so Save looks for that row to update. Finding none, it must
    // refuse and not bring the deleted period back as a new one.
    gone.Notes = S("zmiana");
    EXPECT_EQ(SaveError(repo, gone), S("Okres zawieszenia nie istnieje - mógł zostać usunięty."));

    // A company that does not exist.
    TBusinessSuspension stray = Item(QDate(2027, 1, 1));
    stray.CompanyId = 999;
    EXPECT_EQ(SaveError(repo, stray), S("Firma o identyfikatorze 999 nie istnieje."));
    // Three periods were saved and one deleted; the refused saves left nothing behind.
    EXPECT_EQ(repo.GetSuspensions(CompanyId).size(), 2);
}

TEST_F(BusinessSuspensionRepositoryTest, TwoUsersSavingOverlappingPeriodsLeaveOneRow)
{
    // The table must exist before the threads start, as neither of them creates it.
    TBusinessSuspensionRepository(&Db.Connection()).CreateSchema();
    const QString path = Db.FilePath();
    // Both threads add to these counters, hence atomic.
    std::atomic<int> saved = 0, refused = 0;
    // Each user works through a connection and a repository of its own, as two running programs
    // would, so the check and the insert must exclude each other in the database. The loser of the
    // race has to get the ordinary refusal and not a database error.
    auto user = [&](QDate from, QDate to) {
        std::unique_ptr<TDbConnection> connection = Db.OpenAnother();
        TBusinessSuspensionRepository repo(connection.get());
        TBusinessSuspension item = Item(from, to);
        try {
            repo.Save(item, S("Użytkownik"));
            ++saved;
        } catch (const EBusinessSuspensionError&) {
            ++refused;
        }
    };
    // Different first days, so only the overlap check (not the unique key) can stop the second.
    std::thread a(user, QDate(2026, 1, 1), QDate(2026, 3, 1));
    std::thread b(user, QDate(2026, 2, 1), QDate(2026, 4, 1));
    // Both threads must have ended before the counters and the table are read. Which of them wins
    // is open; the sums are the same either way.
    a.join();
    b.join();
    EXPECT_EQ(saved, 1);
    EXPECT_EQ(refused, 1);
    TBusinessSuspensionRepository repo(&Db.Connection());
    EXPECT_EQ(repo.GetSuspensions(CompanyId).size(), 1);
}

}  // namespace
