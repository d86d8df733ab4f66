// The month posting's cases as one table, each on its own SQLite file with
// real sales and purchase invoices and the later modules' documents held in
// memory: what the last run of a case counts, the remarks it makes and what
// the book holds afterwards.
#include "ledger/purchases/LedgerPurchasesFixture.h"

#include <cctype>
#include <functional>

namespace vendaro::test {
namespace {

// Declared ahead because the two types need each other: a case's Act takes the fixture, and the
// fixture is parameterized by the case.
class LedgerMonthPostingCases;

// One row of the table. Act may run the posting several times, but the counts, remarks and query
// are checked against the run it returns and the book left after it.
struct TPostingCase {
    const char* Name;
    // Builds the documents, posts as the case needs and gives the last run.
    std::function<TLedgerPostResult(LedgerMonthPostingCases&)> Act;
    // Entries written by earlier runs inside Act are not counted here; in the last run they can
    // show up as updated, removed or unchanged.
    int Created, Updated, Removed, Unchanged;
    // Each must be one of the run's lines.
    QStringList Warnings;
    // Compared as a whole and in order, unlike Warnings, so an empty list means that the run
    // skipped nothing.
    QStringList Skipped;
    // A query over the book after the run and its answer ("" to skip).
    const char* Sql;
    // The answer is compared as text, so several columns can be joined into one value, such as
    // 1/1/150 for id, number and sales.
    const char* Expected;
};

// GoogleTest finds this by argument lookup and prints the case's name in failures; without it the
// parameter would be shown as raw bytes.
void PrintTo(const TPostingCase& c, std::ostream* os) { *os << c.Name; }

class LedgerMonthPostingCases : public TLedgerPurchaseFixture, public ::testing::WithParamInterface<TPostingCase> {
public:
    // The table's cases work on the fixture from outside it.
    using TLedgerRepositoryFixture::CompanyId;
    using TLedgerRepositoryFixture::Entry;
    using TLedgerRepositoryFixture::Insert;
    using TLedgerRepositoryFixture::Repo;
    using TLedgerPurchaseFixture::Docs;
    using TLedgerPurchaseFixture::Feeds;
    using TLedgerPurchaseFixture::OwnerId;

    // The base goes first because Repo is used right after it. The fixed day of 10 April 2025
    // keeps the runs independent of the clock and lies after the months posted here.
    void SetUp() override
    {
        TLedgerPurchaseFixture::SetUp();
        Repo->SetToday(QDate(2025, 4, 10));
    }

    TLedgerPostResult Post(int month, int year = 2025) { return Repo->Post(CompanyId, year, month, U("jnowak")); }
    // Adds a fiscal report to the feed without posting it. The id doubles as the report number, so
    // report 1 is named RF 1 ABC123 in the remarks. The gross is the net times 1.23: 100 gives
    // 123.
    void Report(int id, const QDate& day, const char* net)
    {
        TLedgerFiscalReport report;
        report.Id = id;
        report.ReportNo = QString::number(id);
        report.DeviceNo = U("ABC123");
        report.SaleDate = day;
        report.NetTotal = M(net);
        report.GrossTotal = M(net) * 123 / 100;
        Feeds.FiscalReports[CompanyId] << report;
    }
    // The index is the position in the list, not the id: the first report added is at 0. The
    // reference lets a case change a document between two runs.
    TLedgerFiscalReport& ReportAt(int index) { return Feeds.FiscalReports[CompanyId][index]; }
    // Changes the database without the repository, to stand for a user's settings or corrections.
    void Sql(const QString& sql) { Db.Connection().ExecDirect(sql); }
    // The same document posted in February, then dated 2 March.
    void FebruaryReportMovedToMarch()
    {
        Report(1, QDate(2025, 2, 27), "100");
        // Checked here because the case's own counts describe the March run and would not tell
        // that February's posting had failed.
        EXPECT_EQ(Post(2).Created, 1);
        ReportAt(0).SaleDate = QDate(2025, 3, 2);
    }
    // The owner's declaration of February and its payment in March.
    void OwnerPaying(int owner)
    {
        // The parts add up to the total, 1000 + 100 + 400 = 1500, and the payment below covers it
        // in full.
        TLedgerZusDeclaration declaration;
        declaration.SocialPart = M("1000");
        declaration.LaborFund = M("100");
        declaration.HealthPart = M("400");
        declaration.TotalDue = M("1500");
        Feeds.ZusDeclarations << TFakeZusDeclaration{owner, 2025, 2, declaration};
        // The payment is for February but made on 10 March, so it is the March run that has to
        // deal with it. Ten times the owner's id gives each owner's payment its own id.
        Feeds.ZusPayments << TLedgerZusPayment{owner * 10, owner, 2025, 2, QDate(2025, 3, 10), M("1500")};
    }
    void TwoOwnersPaying(TPartnerContributionMode mode)
    {
        // The second owner needs tax settings of his own for 2025, or the year would have an owner
        // without a form.
        const int second = AddOwner("Nowak", QDate(), QDate());
        SetPit(second, 2025, tfScale);
        OwnerPaying(OwnerId);
        OwnerPaying(second);
        Repo->SetPartnerContributionMode(CompanyId, mode, U("jnowak"));
    }
    // A cost of 2024 deferred to 2025 under the memorial method.
    void DeferredCostOf2024()
    {
        // The update has no condition, so the settings of 2024 and 2025 both switch to the accrual
        // method; the December case reads one year and the January case the other.
        Sql(U("UPDATE ustawienie_pit SET metoda_kosztow = %1").arg(CostMethodCode(cmAccrual)));
        TCostAccrual accrual;
        accrual.CompanyId = CompanyId;
        accrual.Year = 2024;
        accrual.DocumentNo = U("FV 12/2024");
        accrual.Description = U("Polisa OC");
        accrual.Amount = M("1000");
        // Saving the accrual writes no entry by itself. The case then posts one of the two months,
        // and that run creates the entry.
        Repo->SaveCostAccrual(accrual, U("jnowak"));
    }

};

using F = LedgerMonthPostingCases;

// The table is built before any fixture exists, so the functions capture nothing and do all their
// work on the fixture handed to them.
const TPostingCase kCases[] = {
    {"a second run writes nothing",
     [](F& f) {
         // Three kinds of documents on three successive days: the numbers follow the days across
         // the kinds, which gives 1,2,3.
         f.Report(1, QDate(2025, 3, 3), "100");
         f.Docs->AddSale("FV 1/03/2025", QDate(2025, 3, 4));
         f.Docs->AddPurchase("FZ 7/2025", QDate(2025, 3, 5));
         f.Post(3);
         return f.Post(3);
     },
     0, 0, 0, 3, {}, {}, "SELECT group_concat(lp) FROM (SELECT lp FROM ksiega_zapis ORDER BY data_zdarzenia)", "1,2,3"},
    {"a changed document is updated in place",
     [](F& f) {
         f.Report(1, QDate(2025, 3, 3), "100");
         f.Report(2, QDate(2025, 3, 4), "200");
         f.Post(3);
         // Report 1 changes from 100 to 150 while report 2 stays, hence one updated and one
         // unchanged. The answer 1/1/150 shows that the entry kept its id and its number.
         f.ReportAt(0).NetTotal = M("150");
         return f.Post(3);
     },
     0, 1, 0, 1, {}, {}, "SELECT id || '/' || lp || '/' || sprzedaz FROM ksiega_zapis WHERE id_zrodla = 1", "1/1/150"},
    {"a deleted invoice is removed without a gap",
     [](F& f) {
         // The id is also the day in March, so the reports are numbered 1, 2 and 3 at first.
         for (int id : {1, 2, 3})
             f.Report(id, QDate(2025, 3, id), "100");
         f.Post(3);
         // Index 0 is report 1. The two remaining entries move up, so report 2 gets number 1 and
         // report 3 number 2, and the renumbering still leaves them counted as unchanged.
         f.Feeds.FiscalReports[f.CompanyId].removeAt(0);
         return f.Post(3);
     },
     0, 0, 1, 2, {U("Usunięto zapis RF 1 ABC123 (Raport kasowy) - dokument nie należy już do miesiąca albo go usunięto.")},
     {}, "SELECT group_concat(lp || ':' || id_zrodla) FROM ksiega_zapis", "1:2,2:3"},
    {"a sale of 27 February issued on 2 March belongs to February only",
     [](F& f) {
         // The invoice is issued in March but sold in February, and the sale date decides the
         // month. The March run therefore counts nothing and must not claim the entry.
         f.Docs->AddSale("FV 1/03/2025", QDate(2025, 3, 2), "Hurtownia Zbożex", QDate(2025, 2, 27));
         EXPECT_EQ(f.Post(2).Created, 1);
         return f.Post(3);
     },
     0, 0, 0, 0, {}, {}, "SELECT miesiac || ' ' || data_zdarzenia FROM ksiega_zapis", "2 2025-02-27 00:00:00.000"},
    {"an entry of an open February moves to March",
     [](F& f) {
         f.FebruaryReportMovedToMarch();
         return f.Post(3);
     },
     0, 1, 0, 0, {U("Raport kasowy RF 1 ABC123 przeniesiony z 02/2025.")}, {},
     "SELECT miesiac || '/' || lp FROM ksiega_zapis", "3/1"},
    {"an entry of a closed February stays there",
     [](F& f) {
         f.FebruaryReportMovedToMarch();
         f.Repo->ClosePeriod(f.CompanyId, 2025, 1, U("jnowak"));
         f.Repo->ClosePeriod(f.CompanyId, 2025, 2, U("jnowak"));
         // The closed entry is neither moved nor copied into March, so all four counts are 0 and
         // the remark is the one trace of it.
         return f.Post(3);
     },
     0, 0, 0, 0,
     {U("Raport kasowy RF 1 ABC123 jest zaksięgowany w zamkniętym miesiącu 02/2025 - data dokumentu wskazuje 03/2025. "
        "Otwórz tamten miesiąc albo zostaw zapis.")},
     {}, "SELECT miesiac FROM ksiega_zapis", "2"},
    {"a hand correction survives an unchanged document",
     [](F& f) {
         f.Report(1, QDate(2025, 3, 3), "100");
         f.Post(3);
         // Stands for a correction made by hand: a changed remark together with the flag that
         // marks the entry as corrected.
         f.Sql(U("UPDATE ksiega_zapis SET uwagi = 'poprawione', poprawiony = 1"));
         return f.Post(3);
     },
     0, 0, 0, 1, {}, {}, "SELECT uwagi || poprawiony FROM ksiega_zapis", "poprawione1"},
    {"a hand correction is replaced after a change",
     [](F& f) {
         f.Report(1, QDate(2025, 3, 3), "100");
         f.Post(3);
         f.Sql(U("UPDATE ksiega_zapis SET uwagi = 'poprawione', poprawiony = 1"));
         // The changed amount makes the document win over the correction: the flag goes back to 0
         // and the remark to NULL. In the query coalesce is needed because joining a NULL would
         // make the whole text NULL.
         f.ReportAt(0).NetTotal = M("120");
         return f.Post(3);
     },
     0, 1, 0, 0, {U("Zapis RF 1 ABC123 poprawiony ręcznie zastąpiono danymi zmienionego dokumentu.")}, {},
     "SELECT coalesce(uwagi, '-') || poprawiony FROM ksiega_zapis", "-0"},
    {"a purchase matching a manual entry gets none",
     [](F& f) {
         // The manual entry is in January and its number is written in small letters with stray
         // spaces. The match must ignore case and spaces and look beyond the posted month.
         TLedgerEntry manual = f.Entry(lkBook, QDate(2025, 1, 20), " fz 7/ 2025 ");
         f.Insert(manual);
         f.Docs->AddPurchase("FZ 7/2025", QDate(2025, 3, 5));
         return f.Post(3);
     },
     0, 0, 0, 0,
     {U("Faktura zakupu FZ 7/2025 ma w KPiR zapis ręczny z tym numerem dowodu - nie dodano drugiego zapisu (koszt "
        "byłby podwójny). Kwoty zapisu ręcznego aktualizuje „Aktualizuj KPiR” w oknie faktury.")},
     {}, "SELECT COUNT(*) FROM ksiega_zapis", "1"},
    {"a revenue record gets no cost entries",
     [](F& f) {
         // Each kind of cost source is then filled besides one sale, so the answer "1 1" means
         // that a single entry was made and that it comes from report 1.
         f.Sql(U("UPDATE ustawienie_pit SET forma_opodatkowania = %1, stawka_ryczaltu = 8.5").arg(TaxFormCode(tfLumpSum)));
         f.Report(1, QDate(2025, 3, 3), "100");
         f.Docs->AddPurchase("FZ 7/2025", QDate(2025, 3, 5));
         // The values are the month, the state, the write-off and its non-deductible part. All of
         // the 100 would be a cost in a book, so it is the kind of ledger that keeps it out.
         f.Feeds.Depreciation << TFakeDepreciation{f.CompanyId, 2025, {3, ldsPending, M("100"), M("0")}};
         TBusinessTripLedgerEntry trip;
         trip.Id = 7;
         trip.CompanyId = f.CompanyId;
         trip.CostDate = QDate(2025, 3, 4);
         trip.TotalPln = M("50");
         f.Feeds.Trips << trip;
         f.OwnerPaying(f.OwnerId);
         return f.Post(3);
     },
     1, 0, 0, 0, {}, {}, "SELECT COUNT(*) || ' ' || id_zrodla FROM ksiega_zapis", "1 1"},
    {"two owners paying as partners get no ZUS entries",
     [](F& f) {
         // This case and the next differ in the contribution mode alone: the same two payments
         // give no entries here and two there.
         f.TwoOwnersPaying(pcmPartner);
         return f.Post(3);
     },
     0, 0, 0, 0, {}, {}, "SELECT COUNT(*) FROM ksiega_zapis", "0"},
    {"two owners in the company's book get one entry each with their id",
     [](F& f) {
         f.TwoOwnersPaying(pcmCompanyBook);
         return f.Post(3);
     },
     2, 0, 0, 0, {}, {}, "SELECT COUNT(DISTINCT id_wlasciciel) FROM ksiega_zapis WHERE id_wlasciciel > 0", "2"},
    {"December takes the deferred cost out on 31 December",
     [](F& f) {
         // December is posted on its own: the deferred cost is taken out as -1000 on the last day
         // of 2024. The next case posts January alone from the same accrual and brings back +1000.
         f.DeferredCostOf2024();
         return f.Post(12, 2024);
     },
     1, 0, 0, 0, {}, {}, "SELECT data_zdarzenia || ' ' || pozostale_wydatki FROM ksiega_zapis",
     "2024-12-31 00:00:00.000 -1000"},
    {"January brings it in on 1 January",
     [](F& f) {
         f.DeferredCostOf2024();
         return f.Post(1);
     },
     1, 0, 0, 0, {}, {}, "SELECT data_zdarzenia || ' ' || pozostale_wydatki FROM ksiega_zapis",
     "2025-01-01 00:00:00.000 1000"},
    {"depreciation without a deductible part is skipped and marked posted",
     [](F& f) {
         // The non-deductible part equals the whole 80, so 80 - 80 = 0 is left to book.
         f.Feeds.Depreciation << TFakeDepreciation{f.CompanyId, 2025, {3, ldsPending, M("80"), M("80")}};
         const TLedgerPostResult result = f.Post(3);
         // Checked inside the case because the mark goes to the feed, where the query over the
         // book cannot see it.
         EXPECT_TRUE(f.Feeds.Calls.contains(U("posted %1/2025/3 jnowak").arg(f.CompanyId)));
         return result;
     },
     0, 0, 0, 0, {}, {U("Odpisy za 03/2025 nie są kosztem podatkowym - brak zapisu.")},
     "SELECT COUNT(*) FROM ksiega_zapis", "0"},
};

TEST_P(LedgerMonthPostingCases, LastRun)
{
    const TPostingCase& c = GetParam();
    const TLedgerPostResult result = c.Act(*this);
    // The run's own summary is printed with a failed check, so the remarks behind a wrong count
    // can be read at once.
    const std::string lines = result.Summary().toStdString();
    EXPECT_EQ(result.Created, c.Created) << lines;
    EXPECT_EQ(result.Updated, c.Updated) << lines;
    EXPECT_EQ(result.Removed, c.Removed) << lines;
    EXPECT_EQ(result.Unchanged, c.Unchanged) << lines;
    // The run may carry further remarks, such as the one on missing VAT settings, so each expected
    // text is looked for instead of comparing the lists.
    for (const QString& warning : c.Warnings)
        EXPECT_TRUE(result.Warnings.contains(warning)) << lines;
    EXPECT_EQ(result.Skipped, c.Skipped) << lines;
    // No case but the ones naming it moves, removes or replaces anything behind the user's back.
    if (c.Warnings.isEmpty())
        for (const QString& warning : result.Warnings)
            EXPECT_TRUE(warning.startsWith(U("Firma nie ma ustawień VAT"))) << warning.toStdString();
    // Tests for an empty text, not for a null pointer: a row without a query has to give "".
    if (*c.Sql)
        EXPECT_EQ(Value(Db.Connection(), U(c.Sql)), U(c.Expected));
}

INSTANTIATE_TEST_SUITE_P(Table, LedgerMonthPostingCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<TPostingCase>& info) {
                             // GoogleTest accepts letters, digits and underscores in a test name,
                             // so "a second run writes nothing" becomes
                             // a_second_run_writes_nothing. Case names must stay distinct after
                             // this replacement.
                             std::string name = info.param.Name;
                             // The characters are changed in place. The cast below is needed
                             // because isalnum is undefined for a negative char.
                             for (char& ch : name)
                                 if (!std::isalnum(static_cast<unsigned char>(ch)))
                                     ch = '_';
                             return name;
                         });

} // namespace
} // namespace vendaro::test
