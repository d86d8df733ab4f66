/*
 * Checks the bookkeeping of assets under construction: outlays raise an investment's balance,
 * write-offs and transfers lower it, and a change that would push the balance below zero on some
 * day is refused. The first test calls the model functions on plain values, while the others use
 * the repository on temporary databases. The fixture prepares the tables, the KST files and one
 * company, in that order. Because the construction store works through the asset repository, a
 * transfer creates an asset card together with its movement, and deleting that movement deletes
 * the card too.
 */
#include "assets/FixedAssetTestSupport.h"
#include "assets/KstCatalogTestSupport.h"
#include "assets/construction/FixedAssetConstructionRepository.h"

#include "base/Clock.h"
#include "core/schemas/XmlSchemaRepository.h"
#include "platform/db/DbConnection.h"
#include "support/Raised.h"
#include "support/SchemaTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <thread>

namespace vendaro::test {

namespace {

// Builds a movement without storing it. The default id of 0 leaves it tied to no investment, which
// is enough for the model functions; movements meant for AddItem need a real id.
TFixedAssetConstructionItem Item(TConstructionItemKind kind, const QDate& day, const char* amount, int id = 0)
{
    TFixedAssetConstructionItem item;
    item.Kind = kind;
    item.Date = day;
    item.Amount = M(amount);
    item.ConstructionId = id;
    return item;
}

class FixedAssetConstructionStore : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The fixed moment lies after the movements used below, so results do not depend on the
        // day the tests run.
        Clock::SetFixed(QDateTime(QDate(2025, 7, 2), QTime(9, 30)));
        FAssets = std::make_unique<TFixedAssetRepository>(&Conn(), std::make_shared<TNoFixedAssetCompanyData>());
        FAssets->CreateSchema();
        FSchemas = std::make_unique<TXmlSchemaRepository>(&Conn());
        FSchemas->AddMissing(KstFixtureFiles());
        FAssets->SetSchemas(FSchemas.get());
        // The store is given the asset repository instead of a connection, so cards made by a
        // transfer land in the same database that FAssets reads.
        FStore = std::make_unique<TFixedAssetConstructionRepository>(FAssets.get());
        FCompanyId = SaveTestCompany(Conn(), S("Firma testowa"), S("9999999999"));
    }
    // Replaces the fixed moment with a null one, so that July 2025 does not carry over into tests
    // that run later in the same process.
    void TearDown() override { Clock::SetFixed(QDateTime()); }
    TDbConnection& Conn() { return FDb.Connection(); }
    int Count(const char* sql) { return StoredValue(Conn(), S(sql)).toInt(); }

    // Returns the id that SaveConstruction writes back into the passed object. Investments made
    // here share one name, which is the name the duplicate number message quotes later.
    int Investment(const char* number = "BUD/2025/001")
    {
        TFixedAssetConstruction c;
        c.CompanyId = FCompanyId;
        c.Number = S(number);
        c.Name = S("Hala magazynowa");
        c.StartDate = QDate(2025, 2, 1);
        FStore->SaveConstruction(c, S("anna"));
        return c.Id;
    }
    // Returns the movement after AddItem has handled it, because callers need the stored Id to
    // delete it again.
    TFixedAssetConstructionItem Add(int id, TConstructionItemKind kind, const QDate& day, const char* amount)
    {
        TFixedAssetConstructionItem item = Item(kind, day, amount, id);
        FStore->AddItem(item, S("anna"));
        return item;
    }
    // Leaves the initial value, the source and the document unset, since TransferToAsset fills
    // them in. An empty name gives a card that the register refuses.
    TFixedAsset NewCard(const char* name = "Hala magazynowa")
    {
        TFixedAsset a = TFixedAsset::New(FCompanyId, fakTangible, QDate(2025, 6, 1));
        a.InventoryNumber = S("ST/2025/001");
        a.Name = S(name);
        a.KstSymbol = S("803");
        a.Rate = M("10");
        return a;
    }

    // Members are destroyed in reverse order of declaration. FDb has to stay first, as it must
    // outlive the repositories built on its connection, and FStore has to stay below FAssets,
    // which it works through.
    TTempDatabase FDb;
    std::unique_ptr<TFixedAssetRepository> FAssets;
    std::unique_ptr<TXmlSchemaRepository> FSchemas;
    std::unique_ptr<TFixedAssetConstructionRepository> FStore;
    int FCompanyId = 0;
};

} // namespace

TEST(FixedAssetConstruction, ModelRules)
{
    const TFixedAssetConstructionItems items{Item(cikOutlay, QDate(2025, 3, 1), "1000"),
                                             Item(cikWriteOff, QDate(2025, 4, 1), "300"),
                                             Item(cikTransfer, QDate(2025, 6, 1), "500")};
    EXPECT_EQ(ConstructionItemSignedAmount(items[1]), M("-300"));
    // A balance includes the movements of the asked day itself. Before 1 March it is 0, on 1 April
    // it is 1000 - 300 = 700, and after the transfer of 1 June it is 700 - 500 = 200.
    EXPECT_EQ(ConstructionBalanceAt(items, QDate(2025, 2, 28)), Money());
    EXPECT_EQ(ConstructionBalanceAt(items, QDate(2025, 4, 1)), M("700"));
    EXPECT_EQ(ConstructionBalanceAt(items, QDate(2025, 12, 31)), M("200"));
    // These codes are what the table stores in the rodzaj column, so renumbering them would change
    // the meaning of saved rows. An unknown code raises an error and is not mapped to some default
    // kind.
    EXPECT_EQ(ConstructionItemKindOfCode(3), cikWriteOff);
    EXPECT_EQ(ConstructionItemKindCode(cikTransfer), 2);
    try {
        ConstructionItemKindOfCode(4);
        FAIL();
    } catch (const EArgumentOutOfRangeError& e) {
        EXPECT_EQ(e.Message(), S("Nieznany rodzaj ruchu środka trwałego w budowie: 4."));
    }

    TFixedAssetConstruction c;
    c.Number = S(" BUD/1 ");
    c.Name = S(" Hala ");
    c.StartDate = QDate(2025, 1, 1);
    // Only the outer spaces are trimmed. The three inner ones are the space after the number, the
    // separator and the space before the name.
    EXPECT_EQ(c.Caption(), S("BUD/1   Hala"));
    struct TCase {
        std::function<void(TFixedAssetConstruction&)> Edit;
        const char* Message;
    };
    // Each case edits a fresh copy of the valid investment, and an empty message means it was
    // accepted. The second case spoils both number and name to pin the order: the number is
    // reported first. The lengths are one character over the limit, such as 31 for a limit of 30.
    for (const TCase& t : std::vector<TCase>{
             {[](auto&) {}, ""},
             {[](auto& x) { x.Number = S("  "); x.Name.clear(); }, "Podaj numer środka trwałego w budowie."},
             {[](auto& x) { x.Number = QString(31, u'N'); }, "Numer może mieć najwyżej 30 znaków."},
             {[](auto& x) { x.Name.clear(); }, "Podaj nazwę inwestycji (środka trwałego w budowie)."},
             {[](auto& x) { x.Name = QString(201, u'N'); }, "Nazwa może mieć najwyżej 200 znaków."},
             {[](auto& x) { x.StartDate = QDate(); }, "Podaj datę rozpoczęcia inwestycji."},
             {[](auto& x) { x.Notes = QString(501, u'N'); }, "Uwagi są za długie."},
         }) {
        TFixedAssetConstruction edited = c;
        t.Edit(edited);
        EXPECT_EQ(ValidateConstruction(edited), S(t.Message));
    }
    struct TItemCase {
        std::function<void(TFixedAssetConstructionItem&)> Edit;
        const char* Message;
    };
    // The date is checked before the amount, as the second case has neither and gets the date
    // message. An amount of 1000000000 gets the same text as zero, so that message covers the
    // upper bound as well.
    for (const TItemCase& t : std::vector<TItemCase>{
             {[](auto&) {}, ""},
             {[](auto& x) { x.Date = QDate(); x.Amount = Money(); }, "Podaj datę ruchu."},
             {[](auto& x) { x.Amount = Money(); }, "Podaj kwotę (większą od 0)."},
             {[](auto& x) { x.Amount = M("1000000000"); }, "Podaj kwotę (większą od 0)."},
             {[](auto& x) { x.Document = QString(101, u'D'); }, "Numer dokumentu jest za długi."},
             {[](auto& x) { x.Description = QString(501, u'D'); }, "Opis jest za długi."},
         }) {
        TFixedAssetConstructionItem edited = items[0];
        t.Edit(edited);
        EXPECT_EQ(ValidateConstructionItem(edited), S(t.Message));
    }
}

TEST_F(FixedAssetConstructionStore, InvestmentsNumbersAndVersions)
{
    const int id = Investment();
    EXPECT_TRUE(FStore->SchemaExists());
    TFixedAssetConstruction c;
    ASSERT_TRUE(FStore->FindConstruction(id, c));
    EXPECT_EQ(c.Version, 1);
    EXPECT_EQ(c.CreatedBy, S("anna"));
    EXPECT_EQ(c.StartDate, QDate(2025, 2, 1));
    c.Name = S("Hala magazynowa z rampą");
    FStore->SaveConstruction(c, S("jan"));
    EXPECT_EQ(c.Version, 2);
    EXPECT_EQ(c.ModifiedBy, S("jan"));
    // Saving compares the version in the object with the stored one. The copy says 1 while the row
    // is already at 2, so it is refused and jan's change is not overwritten.
    TFixedAssetConstruction stale = c;
    stale.Version = 1;
    EXPECT_EQ(Raised<Exception>([&] { FStore->SaveConstruction(stale, S("ola")); }),
              S("Środek trwały w budowie zmienił w międzyczasie inny użytkownik - otwórz go ponownie."));
    // The next number is the highest numeric ending of the year plus one, here 12 + 1 = 013. Lower
    // case still counts, the ending abc is skipped, 050 belongs to 2024, and a year without
    // numbers starts at 001.
    Investment("bud/2025/012");
    Investment("BUD/2025/007");
    Investment("BUD/2025/abc");
    Investment("BUD/2024/050");
    EXPECT_EQ(FStore->NextNumber(FCompanyId, 2025), S("BUD/2025/013"));
    EXPECT_EQ(FStore->NextNumber(FCompanyId, 2026), S("BUD/2026/001"));
    // Uniqueness ignores letter case too, so Bud/2025/007 collides with BUD/2025/007. The refused
    // twin is not stored, which leaves five investments: the first one and the four added above.
    TFixedAssetConstruction twin;
    twin.CompanyId = FCompanyId;
    twin.Number = S("Bud/2025/007");
    twin.Name = S("Druga");
    twin.StartDate = QDate(2025, 1, 1);
    EXPECT_EQ(Raised<Exception>([&] { FStore->SaveConstruction(twin, S("ola")); }),
              S("Numer Bud/2025/007 ma już środek trwały w budowie Hala magazynowa."));
    EXPECT_EQ(FStore->GetConstructions(FCompanyId).size(), 5);
}

TEST_F(FixedAssetConstructionStore, BalanceChecksTransfersAndDeletions)
{
    const int id = Investment();
    const TFixedAssetConstructionItem outlay = Add(id, cikOutlay, QDate(2025, 3, 1), "1000");
    TFixedAsset card = NewCard();
    // Moves 800 of the 1000 to a new card. The call completes the card passed to it, including its
    // Id, and returns the stored movement that links to it.
    const TFixedAssetConstructionItem transfer = FStore->TransferToAsset(id, QDate(2025, 6, 1), M("800"), card, S("anna"));
    EXPECT_GT(card.Id, 0);
    EXPECT_EQ(card.InitialValue, M("800"));
    EXPECT_EQ(card.Source, asProduction);
    EXPECT_EQ(card.Document, S("BUD/2025/001"));
    EXPECT_EQ(transfer.AssetId, card.Id);
    EXPECT_EQ(transfer.AssetNumber, S("ST/2025/001"));
    EXPECT_EQ(FStore->GetItems(id).last().AssetNumber, S("ST/2025/001"));
    TFixedAssetConstruction c;
    ASSERT_TRUE(FStore->FindConstruction(id, c));
    EXPECT_EQ(c.Outlays, M("1000"));
    EXPECT_EQ(c.Transferred, M("800"));

    // A write-off before the transfer: fine on its own day, not on the transfer's.
    EXPECT_EQ(Raised<Exception>([&] { Add(id, cikWriteOff, QDate(2025, 4, 1), "300"); }),
              S("Przeniesienie i rozchód przekraczają nakłady na dzień 01.06.2025 (brakuje 100,00 zł)."));
    EXPECT_EQ(Raised<Exception>([&] { FStore->DeleteItem(outlay.Id); }),
              S("Przeniesienie i rozchód przekraczają nakłady na dzień 01.06.2025 (brakuje 800,00 zł)."));
    // The amount of 1 would fit in the balance, so this refusal comes from the kind alone: a
    // transfer must go through TransferToAsset, which makes the card it points to.
    EXPECT_EQ(Raised<Exception>([&] { Add(id, cikTransfer, QDate(2025, 4, 1), "1"); }),
              S("Przeniesienie na środek trwały - utwórz kartę środka trwałego (przenieś)."));
    EXPECT_EQ(Raised<Exception>([&] { FStore->DeleteConstruction(id); }),
              S("Nie można usunąć BUD/2025/001 Hala magazynowa - część nakładów przeniesiono na środki trwałe. "
                "Najpierw usuń przeniesienie."));

    // Nothing left to transfer on a day before the outlay.
    TFixedAsset second = NewCard();
    second.InventoryNumber = S("ST/2025/002");
    EXPECT_EQ(Raised<Exception>([&] { FStore->TransferToAsset(id, QDate(2025, 2, 1), Money(), second, S("anna")); }),
              S("Brak nakładów do przeniesienia na dzień przeniesienia."));
    // A card the register refuses: no card and no movement.
    TFixedAsset unnamed = NewCard("");
    unnamed.InventoryNumber = S("ST/2025/003");
    // The sum of 100 fits in the 200 that remain, so the empty name is what stops the transfer.
    // The two counts after it show that neither half of the operation was kept.
    EXPECT_NE(Raised<Exception>([&] { FStore->TransferToAsset(id, QDate(2025, 6, 2), M("100"), unnamed, S("anna")); }),
              S("(nic)"));
    EXPECT_EQ(FStore->GetItems(id).size(), 2);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM srodek_trwaly"), 1);

    // Posted depreciation keeps the transfer's card, and so the transfer.
    FAssets->GenerateDepreciation(FCompanyId, 2025, 7);
    // Stops the test if nothing was posted, because the refusal that follows would then prove
    // nothing.
    ASSERT_GT(FAssets->MarkPosted(FCompanyId, 2025, 7, S("anna")), 0);
    EXPECT_NE(Raised<Exception>([&] { FStore->DeleteItem(transfer.Id); }), S("(nic)"));
    EXPECT_EQ(FStore->GetItems(id).size(), 2);
    // Posting can be withdrawn only with an unlock, which carries a user and a reason; after that
    // the transfer is free to be deleted.
    const TFixedAssetUnlock unlock = TFixedAssetUnlock::Make(S("admin"), true, S("przeniesienie błędne"));
    FAssets->UnmarkPosted(FCompanyId, 2025, 7, unlock);
    // Deleting the transfer deletes its card; then the outlay may go.
    FStore->DeleteItem(transfer.Id);
    EXPECT_EQ(Count("SELECT COUNT(*) FROM srodek_trwaly"), 0);
    // With the transfer gone, removing the outlay brings the balance to 0 and not below it.
    FStore->DeleteItem(outlay.Id);
    EXPECT_TRUE(FStore->GetItems(id).isEmpty());
    FStore->DeleteConstruction(id);
    EXPECT_FALSE(FStore->FindConstruction(id, c));
}

TEST_F(FixedAssetConstructionStore, MovementsOfDaysAndStoredKinds)
{
    const int id = Investment();
    Add(id, cikOutlay, QDate(2025, 3, 1), "100");
    Add(id, cikOutlay, QDate(2025, 3, 2), "200");
    Add(id, cikWriteOff, QDate(2025, 3, 2), "50");
    Add(id, cikOutlay, QDate(2025, 3, 3), "400");
    // Both ends of the range are inclusive, so a single day can be asked for by giving it twice.
    // The balance of that day is 100 + 200 - 50 = 250.
    const TFixedAssetConstructionItems day = FStore->Movements(FCompanyId, QDate(2025, 3, 2), QDate(2025, 3, 2));
    ASSERT_EQ(day.size(), 2);
    EXPECT_EQ(day[0].ConstructionNumber, S("BUD/2025/001"));
    EXPECT_EQ(day[0].CompanyId, FCompanyId);
    EXPECT_EQ(day[1].Kind, cikWriteOff);
    EXPECT_EQ(FStore->Movements(FCompanyId, QDate(2025, 3, 1), QDate(2025, 3, 3)).size(), 4);
    EXPECT_EQ(FStore->BalanceAt(id, QDate(2025, 3, 2)), M("250"));

    // SQLite would reject kind 4 through the table's check constraint, so the check is suspended
    // just long enough to plant a bad row. Reading it must fail loudly, with the model's own
    // message.
    Conn().ExecDirect(S("PRAGMA ignore_check_constraints = ON"));
    Conn().ExecDirect(S("UPDATE srodek_trwaly_budowa_pozycja SET rodzaj = 4 WHERE kwota = 400"));
    Conn().ExecDirect(S("PRAGMA ignore_check_constraints = OFF"));
    EXPECT_EQ(Raised<Exception>([&] { FStore->GetItems(id); }), S("Nieznany rodzaj ruchu środka trwałego w budowie: 4."));
}

TEST_F(FixedAssetConstructionStore, WithoutTheTablesListsAreEmpty)
{
    // A second database on which CreateSchema is never called. Reads must answer with empty lists
    // there instead of failing on a missing table.
    TTempDatabase bare;
    TFixedAssetRepository assets(&bare.Connection(), std::make_shared<TNoFixedAssetCompanyData>());
    TFixedAssetConstructionRepository store(&assets);
    EXPECT_FALSE(store.SchemaExists());
    EXPECT_TRUE(store.GetConstructions(1).isEmpty());
    EXPECT_TRUE(store.GetItems(1).isEmpty());
    EXPECT_TRUE(store.Movements(1, QDate(2025, 1, 1), QDate(2025, 12, 31)).isEmpty());
    EXPECT_THROW(TFixedAssetConstructionRepository(nullptr), EArgumentNilError);
}

TEST_F(FixedAssetConstructionStore, TwoStationsNeverWriteOffMoreThanTheOutlays)
{
    const int id = Investment();
    Add(id, cikOutlay, QDate(2025, 3, 1), "1000");
    std::atomic<int> added{0};
    std::atomic<int> refused{0};
    std::latch start(2);
    auto station = [&] {
        // Each thread opens its own connection, as two workstations would. The latch comes after
        // this setup so that the two AddItem calls start as close together as possible.
        std::unique_ptr<TDbConnection> connection = FDb.OpenAnother();
        TFixedAssetRepository assets(connection.get(), std::make_shared<TNoFixedAssetCompanyData>());
        TFixedAssetConstructionRepository store(&assets);
        TFixedAssetConstructionItem item = Item(cikWriteOff, QDate(2025, 4, 1), "600", id);
        start.arrive_and_wait();
        try {
            store.AddItem(item, S("stanowisko"));
            ++added;
        } catch (const EFixedAssetError&) {
            ++refused;
        }
    };
    std::thread first(station);
    std::thread second(station);
    first.join();
    second.join();
    // Either write-off of 600 fits in 1000, but both would need 1200. The check and the insert
    // must therefore act as one step: one station wins, the other is refused, and 400 remains.
    EXPECT_EQ(added.load(), 1);
    EXPECT_EQ(refused.load(), 1);
    EXPECT_EQ(FStore->BalanceAt(id, QDate(2025, 12, 31)), M("400"));
}

} // namespace vendaro::test
