// The ledger repository on a real SQLite file: entries and their rates
// stored and read back in book order, the kind of records of a year from the
// owners' tax forms and the books years, the default lump-sum rate, other
// revenues written by hand, the company of a write, the helpers and texts.
#include "base/Clock.h"
#include "ledger/LedgerTestSupport.h"
#include "ledger/repository/LedgerRepositoryFixture.h"
#include "ledger/booksyear/BooksYearRepository.h"
#include "ledger/repository/LedgerRepository.h"
#include "masterdata/owners/OwnerRepository.h"
#include "masterdata/taxsettings/TaxSettingsRepository.h"
#include "support/Raised.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace vendaro::test {
namespace {

using LedgerRepositoryTest = TLedgerRepositoryFixture;

// The rates live in a table of their own, so storing, rewriting and deleting an entry must each
// keep that table in step.
TEST_F(LedgerRepositoryTest, RatesAreStoredAsRowsAndReadBackInRateOrder)
{
    TLedgerEntry e = Entry(lkRevenueRecord, QDate(2025, 3, 4), "FV 1/2025");
    // Entry already gave this kind an 8.5 rate of 100; it is cleared so that the order of adding
    // is known.
    e.Rates.clear();
    // The lower rate is added first, so reading back the higher one first cannot simply repeat the
    // order of adding.
    AddRateAmount(e.Rates, M("3"), M("20"));
    AddRateAmount(e.Rates, M("8.5"), M("100"));
    e = Insert(e);
    ASSERT_GT(e.Id, 0);
    EXPECT_EQ(Count(Db.Connection(), U("ksiega_zapis_stawka")), 2);
    TLedgerEntry back;
    ASSERT_TRUE(Repo->FindEntry(e.Id, back));
    ASSERT_EQ(back.Rates.size(), 2);
    EXPECT_EQ(back.Rates[0], TLedgerRateAmount::Make(M("8.5"), M("100")));
    EXPECT_EQ(back.Rates[1], TLedgerRateAmount::Make(M("3"), M("20")));
    EXPECT_EQ(back.CreatedBy, U("jnowak"));
    EXPECT_EQ(back.CreatedAt, QDateTime(QDate(2025, 1, 10), QTime(9, 0)));
    // An entry that was never rewritten has no modification time.
    EXPECT_FALSE(back.ModifiedAt.isValid());

    // A rewrite replaces the rates; a book entry keeps none.
    back.Rates = {TLedgerRateAmount::Make(M("12"), M("50"))};
    // Another user rewrites the entry, which must change ModifiedBy and leave CreatedBy alone.
    Repo->UpdateEntry(back, U("akowalska"));
    ASSERT_TRUE(Repo->FindEntry(e.Id, back));
    EXPECT_EQ(back.Rates, (TLedgerRateAmountArray{TLedgerRateAmount::Make(M("12"), M("50"))}));
    EXPECT_EQ(back.ModifiedBy, U("akowalska"));
    EXPECT_EQ(back.CreatedBy, U("jnowak"));
    const TLedgerEntry book = Insert(Entry(lkBook, QDate(2025, 3, 4), "FV 2/2025"));
    EXPECT_EQ(Value(Db.Connection(), U("SELECT COUNT(*) FROM ksiega_zapis_stawka WHERE id_ksiega_zapis = ")
                                         + QString::number(book.Id)),
              U("0"));
    // Deleting by the entry's id removes its rates too; otherwise they would stay behind without
    // an owner.
    Repo->DeleteEntryRows(e.Id);
    EXPECT_EQ(Count(Db.Connection(), U("ksiega_zapis_stawka")), 0);
    EXPECT_FALSE(Repo->FindEntry(e.Id, back));
    // The variable still held the entry read before, so the zero proves that a failed search
    // clears it.
    EXPECT_EQ(back.Id, 0);
}

TEST_F(LedgerRepositoryTest, RatesOfEntriesGatheredElsewhereAreReadByTheirIds)
{
    TLedgerEntryArray entries;
    for (int day = 1; day <= 3; ++day) {
        TLedgerEntry e = Entry(lkRevenueRecord, QDate(2025, 4, day), "R");
        // Each entry has 100 at 8.5 from Entry and 10 times the day at 3, so rates handed to the
        // wrong entry would be noticed.
        AddRateAmount(e.Rates, M("3"), M("10") * Money::FromInt(day));
        entries << Insert(e);
    }
    entries << Insert(Entry(lkBook, QDate(2025, 4, 1), "K"));
    // The expected rates are copied first, because the loop below empties them in the list while
    // the rows stay in the database.
    const TLedgerEntryArray stored = entries;
    for (TLedgerEntry& e : entries)
        e.Rates.clear();
    Repo->LoadRates(entries, QString(), {});
    for (int i = 0; i < entries.size(); ++i)
        EXPECT_EQ(entries[i].Rates, stored[i].Rates) << i;
    // The book entry sits among the others in the list and must come back without rates.
    EXPECT_TRUE(entries[3].Rates.isEmpty());
    // The third entry is that of day 3, so its second amount is 3 * 10 = 30.
    EXPECT_EQ(entries[2].Rates, (TLedgerRateAmountArray{TLedgerRateAmount::Make(M("8.5"), M("100")),
                                                         TLedgerRateAmount::Make(M("3"), M("30"))}));
}

TEST_F(LedgerRepositoryTest, EveryColumnRoundTrips)
{
    TLedgerEntry e = NewLedgerEntry(CompanyId, lkBook, QDate(2025, 5, 6));
    // Insert does not renumber, so the number given here is the one read back.
    e.OrdinalNo = 7;
    e.KsefNumber = U("5260250995-20250506-0100A0B1C2-3D");
    e.DocumentNo = U("FV 7/2025");
    e.ContractorTaxId = U("7740001454");
    e.Description = U("Usługa");
    e.SalesRevenue = M("1234.56");
    e.OtherRevenue = M("0.01");
    e.GoodsPurchase = M("2");
    e.IncidentalCosts = M("3");
    e.Salaries = M("4");
    e.OtherCosts = M("5.5");
    e.FreeText = U("Kolumna 17");
    e.FreeAmount = M("6");
    e.ResearchDescription = U("Prace B+R");
    e.ResearchAmount = M("7");
    e.Notes = U("uwagi");
    e.SourceHash = U("abc");
    e.Edited = true;
    e.OwnerId = 3;
    e.AssetSale = true;
    e.ProjectId = 9;
    // The flag is stored by way of the markup itself: a value in the column means true and NULL
    // means false, so a markup of zero can be told from none.
    e.HasProjectMarkup = true;
    e.ProjectMarkup = M("12.5");
    e = Insert(e);
    TLedgerEntry back;
    ASSERT_TRUE(Repo->FindEntry(e.Id, back));
    EXPECT_EQ(back.Id, e.Id);
    EXPECT_EQ(back.Year, 2025);
    EXPECT_EQ(back.Month, 5);
    EXPECT_EQ(back.OrdinalNo, 7);
    EXPECT_EQ(back.EventDate, QDate(2025, 5, 6));
    EXPECT_EQ(back.KsefNumber, e.KsefNumber);
    EXPECT_EQ(back.ContractorTaxId, U("7740001454"));
    EXPECT_EQ(back.SalesRevenue, M("1234.56"));
    EXPECT_EQ(back.OtherCosts, M("5.5"));
    EXPECT_EQ(back.ResearchAmount, M("7"));
    EXPECT_EQ(back.FreeText, U("Kolumna 17"));
    EXPECT_EQ(back.Source, lsManual);
    EXPECT_EQ(back.SourceHash, U("abc"));
    EXPECT_TRUE(back.Edited);
    EXPECT_EQ(back.OwnerId, 3);
    EXPECT_TRUE(back.AssetSale);
    EXPECT_EQ(back.ProjectId, 9);
    EXPECT_TRUE(back.HasProjectMarkup);
    EXPECT_EQ(back.ProjectMarkup, M("12.5"));

    // A posted entry is found by its source.
    TLedgerEntry posted = Entry(lkBook, QDate(2025, 5, 8), "FZ 41");
    // The pair of source and source id is what ties a posted entry to its document.
    posted.Source = lsPurchase;
    posted.SourceId = 41;
    posted = Insert(posted);
    ASSERT_TRUE(Repo->FindSourceEntry(CompanyId, lkBook, lsPurchase, 41, back));
    EXPECT_EQ(back.Id, posted.Id);
    EXPECT_EQ(back.Source, lsPurchase);
    // The kind is part of the search, so the same purchase is not found in the revenue record.
    EXPECT_FALSE(Repo->FindSourceEntry(CompanyId, lkRevenueRecord, lsPurchase, 41, back));

    // Empty texts, a zero owner and project and no markup are stored as NULL.
    TLedgerEntry plain = Insert(Entry(lkBook, QDate(2025, 5, 7), ""));
    // The last two columns are NULL because the entry was never modified, the others because they
    // were left empty or zero.
    for (const char* column : {"numer_dowodu", "numer_ksef", "data_wpisu", "id_wlasciciel", "id_projekt",
                               "narzut_projekt", "zmienil", "data_modyfikacji"})
        EXPECT_EQ(Value(Db.Connection(), U("SELECT ") + U(column) + U(" FROM ksiega_zapis WHERE id = ")
                                             + QString::number(plain.Id)),
                  U("(null)"))
            << column;
    ASSERT_TRUE(Repo->FindEntry(plain.Id, back));
    EXPECT_FALSE(back.HasProjectMarkup);
}

TEST_F(LedgerRepositoryTest, EntriesAreReadInBookOrderForTheMonthsAsked)
{
    // The entries go in out of date order, so the lists below show that reading sorts them by date
    // and not by Id.
    const int a = Insert(Entry(lkBook, QDate(2025, 2, 20), "A")).Id;
    const int b = Insert(Entry(lkBook, QDate(2025, 2, 3), "B")).Id;
    const int c = Insert(Entry(lkBook, QDate(2025, 1, 31), "C")).Id;
    const int d = Insert(Entry(lkBook, QDate(2025, 4, 1), "D")).Id;
    // One entry of another year and one of the other kind, which the reads for the 2025 book must
    // leave out.
    Insert(Entry(lkBook, QDate(2024, 2, 1), "E"));
    Insert(Entry(lkRevenueRecord, QDate(2025, 2, 1), "F"));
    auto ids = [](const TLedgerEntryArray& entries) {
        QList<int> result;
        for (const TLedgerEntry& e : entries)
            result << e.Id;
        return result;
    };
    EXPECT_EQ(ids(Repo->GetEntries(CompanyId, lkBook, 2025, 1, 12)), (QList<int>{c, b, a, d}));
    // Both end months belong to the range: February is included, and March simply has no entries.
    EXPECT_EQ(ids(Repo->GetEntries(CompanyId, lkBook, 2025, 2, 3)), (QList<int>{b, a}));
    EXPECT_EQ(Repo->GetEntries(CompanyId, lkRevenueRecord, 2025, 1, 12).size(), 1);
    // All entries from the fixture count as manual, so the four of 2025 and the one of 2024 make
    // five.
    EXPECT_EQ(Repo->ManualEntriesOfYears(CompanyId, lkBook, 2024, 2025).size(), 5);
    EXPECT_EQ(Repo->ManualEntriesOfYears(CompanyId, lkBook, 2025, 2025).size(), 4);
}

TEST_F(LedgerRepositoryTest, ManualOtherRevenuesLeaveOutTheRegisterAndEntriesWithoutThem)
{
    TLedgerEntry byHand = Entry(lkBook, QDate(2025, 3, 1), "N 1");
    byHand.SalesRevenue = Money();
    byHand.OtherRevenue = M("50");
    byHand = Insert(byHand);
    TLedgerEntry fromRegister = byHand;
    // The copy carries the Id of the stored entry; it is reset so that it goes in as a new one.
    fromRegister.Id = 0;
    fromRegister.Source = lsOtherRevenue;
    fromRegister.SourceId = 5;
    Insert(fromRegister);
    TLedgerEntry fromInvoice = byHand;
    fromInvoice.Id = 0;
    // An entry posted from an invoice also counts, despite the method's name: of the two posted
    // sources tried here only the register's is left out.
    fromInvoice.Source = lsSalesInvoice;
    fromInvoice.SourceId = 6;
    fromInvoice = Insert(fromInvoice);
    // This entry has sales revenue only, so it must not appear among the other revenues.
    Insert(Entry(lkBook, QDate(2025, 3, 2), "FV 3"));
    TLedgerEntry lastYear = byHand;
    lastYear.Id = 0;
    // Only the date is moved to 2024, and that is enough to keep the entry out of the 2025 result.
    lastYear.EventDate = QDate(2024, 12, 1);
    Insert(lastYear);
    const TLedgerEntryArray found = Repo->ManualOtherRevenues(CompanyId, 2025);
    ASSERT_EQ(found.size(), 2);
    EXPECT_EQ(found[0].Id, byHand.Id);
    EXPECT_EQ(found[1].Id, fromInvoice.Id);
}

TEST_F(LedgerRepositoryTest, AnUnknownStoredSourceIsRefusedWhenRead)
{
    const TLedgerEntry e = Insert(Entry(lkBook, QDate(2025, 3, 1), "X"));
    // Written directly to the table, because the value has no counterpart among the sources the
    // code knows.
    Db.Connection().ExecDirect(U("UPDATE ksiega_zapis SET zrodlo = 19"));
    TLedgerEntry back;
    // Reading raises an error naming the number and does not fall back to some other source.
    EXPECT_EQ(Raised<ELedgerError>([&] { Repo->FindEntry(e.Id, back); }), U("Nieznane źródło zapisu księgi: 19."));
    // A CHECK in the schema would stop the next update in SQLite, so it is switched off for this
    // connection.
    Db.Connection().ExecDirect(U("PRAGMA ignore_check_constraints = ON"));
    // The source is put back to a known value so that the error raised is the one about the kind.
    Db.Connection().ExecDirect(U("UPDATE ksiega_zapis SET zrodlo = 0, rodzaj = 3"));
    EXPECT_EQ(Raised<ELedgerError>([&] { Repo->FindEntry(e.Id, back); }), U("Nieznany rodzaj ewidencji: 3."));
}

TEST_F(LedgerRepositoryTest, TheKindOfTheYearFollowsTheOwnersActiveInIt)
{
    // Year 2025: one scale owner who left in 2024, one who joins in 2026 and
    // a lump-sum owner who joins in December. Only the last counts.
    const int left = AddOwner("Lewy", QDate(), QDate(2024, 6, 30));
    const int later = AddOwner("Późny", QDate(2026, 3, 1), QDate());
    const int december = AddOwner("Grudniowy", QDate(2025, 12, 15), QDate());
    // Settings for 2025 exist for both of these owners. They are ignored because neither belongs
    // to the company in that year.
    SetPit(left, 2025, tfScale);
    SetPit(later, 2025, tfScale);
    // Starts as the book, so the later result shows that the method really set it to the revenue
    // record.
    TLedgerKind kind = lkBook;
    QString message;
    // The owner of December has no settings yet, so there is nothing to decide by, and the message
    // says why.
    EXPECT_FALSE(Repo->LedgerKindFor(CompanyId, 2025, kind, message));
    EXPECT_TRUE(message.startsWith(U("Właściciele firmy nie mają ustawień podatku dochodowego na ten rok")));
    SetPit(december, 2024, tfLumpSum, "8.5");
    EXPECT_FALSE(Repo->LedgerKindFor(CompanyId, 2025, kind, message)); // only settings of that very year
    SetPit(december, 2025, tfLumpSum, "8.5");
    EXPECT_TRUE(Repo->LedgerKindFor(CompanyId, 2025, kind, message)) << message.toStdString();
    EXPECT_EQ(kind, lkRevenueRecord);
    // The earlier failures left a text in the variable; success has to empty it.
    EXPECT_TRUE(message.isEmpty());
}

TEST_F(LedgerRepositoryTest, AFullBooksYearHasNoLedger)
{
    const int owner = AddOwner("Kowalski", QDate(), QDate());
    // The scale form alone would give the book, so the refusal below comes from the year's row.
    SetPit(owner, 2025, tfScale);
    TJdgBooksYearRepository(&Db.Connection()).CreateSchema();
    Db.Connection().ExecDirect(U("INSERT INTO ewidencja_roku (id_firma, rok, rodzaj) VALUES (")
                               + QString::number(CompanyId) + U(", 2025, 2)"));
    // Set to the other kind on purpose: the refusal still assigns lkBook, so callers never keep an
    // old value.
    TLedgerKind kind = lkRevenueRecord;
    QString message;
    EXPECT_FALSE(Repo->LedgerKindFor(CompanyId, 2025, kind, message));
    EXPECT_EQ(kind, lkBook);
    EXPECT_EQ(message, U("W roku 2025 firma prowadzi księgi rachunkowe - KPiR i ewidencja przychodów tego roku nie są "
                         "prowadzone (dokumenty księguje się w zakładce „Księgi”)."));
}

TEST_F(LedgerRepositoryTest, TheDefaultLumpSumRateIsTheFirstLumpSumOwnersRate)
{
    const int scale = AddOwner("Adamski", QDate(), QDate());
    // The company has no owners at this point, and the answer is a zero rate and not an error.
    EXPECT_EQ(Repo->DefaultLumpSumRate(CompanyId, 2025), Money());
    SetPit(scale, 2025, tfScale);
    // An owner on the tax scale has no lump-sum rate to offer.
    EXPECT_EQ(Repo->DefaultLumpSumRate(CompanyId, 2025), Money());
    const int lumpSum = AddOwner("Bednarek", QDate(), QDate());
    SetPit(lumpSum, 2025, tfLumpSum, "8.5");
    // The scale owner was added first and is passed over: the first owner on the lump sum decides.
    EXPECT_EQ(Repo->DefaultLumpSumRate(CompanyId, 2025), M("8.5"));
    // The rate is not carried over to a year without settings.
    EXPECT_EQ(Repo->DefaultLumpSumRate(CompanyId, 2026), Money());
}

TEST_F(LedgerRepositoryTest, TheCompanyOfAWrite)
{
    EXPECT_EQ(Repo->LoadCompany(CompanyId).Id, CompanyId);
    // An id of 0 gets the same message as one that is not in the table.
    EXPECT_EQ(Raised<ELedgerError>([&] { Repo->LoadCompany(0); }),
              U("Firma o identyfikatorze 0 nie istnieje - wybierz firmę."));
    EXPECT_EQ(Raised<ELedgerError>([&] { Repo->LoadCompany(999); }),
              U("Firma o identyfikatorze 999 nie istnieje - wybierz firmę."));
    // This company exists but is of a kind that keeps no such ledger, so loading it for a write is
    // refused with its name in the text.
    const int records = AddLedgerCompany(Db.Connection(), "Stowarzyszenie", "7740001454", ckRevenueRecords);
    EXPECT_EQ(Raised<ELedgerError>([&] { Repo->LoadCompany(records); }),
              U("Stowarzyszenie prowadzi ewidencję przychodów bez rozliczeń z urzędem skarbowym - KPiR jej nie "
                "dotyczy."));
}

TEST_F(LedgerRepositoryTest, AFailureInsideTheTransactionLeavesNothing)
{
    // The exception has to leave InTransaction after the rollback; swallowing it would hide the
    // failure from the caller.
    EXPECT_ANY_THROW(Repo->InTransaction([&] {
        TLedgerEntry e = Entry(lkBook, QDate(2025, 3, 1), "X");
        Repo->InsertEntry(e, U("jnowak"));
        throw ELedgerError(U("przerwane"));
    }));
    EXPECT_EQ(Count(Db.Connection(), U("ksiega_zapis")), 0);
    // Inside the caller's transaction the caller decides.
    Db.Connection().StartTransaction();
    Insert(Entry(lkBook, QDate(2025, 3, 1), "Y"));
    // The inner call must join and not commit, or the caller could no longer undo the entry.
    EXPECT_TRUE(Db.Connection().InTransaction());
    Db.Connection().Rollback();
    // The caller's rollback takes the inserted entry with it.
    EXPECT_EQ(Count(Db.Connection(), U("ksiega_zapis")), 0);
}

TEST_F(LedgerRepositoryTest, TodayIsTheClocksUnlessSet)
{
    EXPECT_EQ(Repo->Today(), QDate(2025, 1, 10));
    // Once set, the day overrides the clock, which still stands at 10 January.
    Repo->SetToday(QDate(2025, 6, 30));
    EXPECT_EQ(Repo->Today(), QDate(2025, 6, 30));
    EXPECT_TRUE(Repo->SchemaExists());
}

TEST(LedgerRepositoryHelpers, TextsOfTheStatements)
{
    // Blanks around the names are dropped, so column lists may be written with or without them.
    EXPECT_EQ(SqlParamList(U(" a, b ,c")), U(":a, :b, :c"));
    EXPECT_EQ(SqlSetList(U("a, b")), U("a = :a, b = :b"));
    EXPECT_EQ(LedgerMonthText(2025, 3), U("03/2025"));
    EXPECT_EQ(LedgerMonthText(2025, 12), U("12/2025"));
    // A column added to or removed from the list changes this count, a reminder that the code
    // binding and reading the columns has to follow.
    EXPECT_EQ(kLedgerEntryColumns.split(u',').size(), 36);
    // In SQL Server the OUTPUT clause returns the new id from the INSERT itself and has to stand
    // between the column list and VALUES.
    EXPECT_EQ(LedgerInsertSql(U("ksiega_zapis_stawka"), U("id_ksiega_zapis, stawka, kwota"),
                              U(":id_ksiega_zapis, :stawka, :kwota"), true),
              U("INSERT INTO ksiega_zapis_stawka (id_ksiega_zapis, stawka, kwota) OUTPUT INSERTED.id VALUES "
                "(:id_ksiega_zapis, :stawka, :kwota)"));
    // Without the flag the statement is plain, and the new id has to be obtained in another way.
    EXPECT_EQ(LedgerInsertSql(U("t"), U("a"), U(":a"), false), U("INSERT INTO t (a) VALUES (:a)"));
}

TEST(LedgerRepositoryHelpers, EntriesOfADocument)
{
    auto entry = [](const char* number, const char* ksef) {
        TLedgerEntry e;
        e.DocumentNo = U(number);
        e.KsefNumber = U(ksef);
        return e;
    };
    // Entries 0 and 2 differ in letter case and a trailing blank only, so they count as the same
    // document.
    const TLedgerEntryArray entries{entry("FV1/2025", ""), entry("FV 2/2025", "5260250995-20250101-ABCDEF-01"),
                                    entry("fv1/2025 ", ""), entry("Ż 1", "")};
    struct TCase {
        const char* Number;
        const char* Ksef;
        QList<int> Expected;
    };
    // Either key is enough: in the third case the number matches nothing and entry 1 is found by
    // its KSeF number. Empty keys match nothing, although three entries have an empty KSeF number
    // themselves.
    const TCase cases[] = {
        {"fv 1/2025", "", {0, 2}},
        {"", " 5260250995-20250101-abcdef-01 ", {1}},
        {"FV 9", "5260250995-20250101-ABCDEF-01", {1}},
        {"", "", {}},
        {"ż 1", "", {}}, // only a to z are upper-cased
        {"Ż1", "", {3}},
    };
    for (const TCase& c : cases) {
        const TLedgerEntryArray found = LedgerEntriesOfDocument(entries, U(c.Number), U(c.Ksef));
        QList<int> indexes;
        // The result holds copies of entries, so their positions are recovered by the unchanged
        // document number, which must therefore differ between all entries in the list.
        for (const TLedgerEntry& e : found)
            for (int i = 0; i < entries.size(); ++i)
                if (entries[i].DocumentNo == e.DocumentNo)
                    indexes << i;
        EXPECT_EQ(indexes, c.Expected) << c.Number;
    }
    // Blanks are removed inside the number as well as around it, and the letters are raised to
    // capitals.
    EXPECT_EQ(NormalizeDocumentNo(U("  fv 1 / 2025 ")), U("FV1/2025"));
}

TEST(LedgerRepositoryCreate, RefusesNoConnectionAndOtherDatabases)
{
    // A missing connection is refused at creation, before any statement could use it.
    EXPECT_EQ(Raised<EArgumentNilError>([] { TLedgerRepository::Create(nullptr); }),
              U("Księga przychodów i rozchodów wymaga połączenia z bazą danych."));
    TTempDir dir;
    // A connection that reports another provider's name; that name alone leads to the refusal.
    const auto other = OpenCalledAs(dir.Path(), "PostgreSQL");
    EXPECT_EQ(Raised<ELedgerError>([&] { TLedgerRepository::Create(other.get()); }),
              U("Księga przychodów i rozchodów jest obsługiwana w bazach SQL Server i SQLite (wybrano: PostgreSQL)."));
    // The provider's name is compared without regard to letter case.
    EXPECT_TRUE(TLedgerRepository::IsSupportedProvider(U("sql server")));
}

} // namespace
} // namespace vendaro::test
