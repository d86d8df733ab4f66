/*
 * Checks what saving and deleting a fixed asset card does beyond writing its row: versions and
 * time stamps, unique numbers, links to vehicles and projects, limits on one-off write-offs, and
 * protection of posted months. Most tests save a card, generate its depreciation, then try a
 * change and compare the refusal and the stored rows. The clock, the project links and the query
 * hook are set through static or free functions, not through the store, so their state has to be
 * put back after use. A refused save must leave the database as it was, which several tests
 * confirm by reading the rows directly.
 */
#include "assets/FixedAssetTestSupport.h"
#include "assets/KstCatalogTestSupport.h"

#include "base/Clock.h"
#include "core/db/DbDialect.h"
#include "core/db/DbParamCheck.h"
#include "core/schemas/XmlSchemaRepository.h"
#include "platform/db/DbQuery.h"
#include "masterdata/rates/ExchangeRateRepository.h"
#include "purchases/invoices/ProjectCostLinks.h"
#include "purchases/vehicles/VehicleRepository.h"
#include "support/Raised.h"
#include "support/SchemaTestSupport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace vendaro::test {

namespace {

// A card that passes the checks of Save, with one day for purchase, use and entry. At 20 percent
// linear, a value of 12000 gives 12000 × 0.20 / 12 = 200 a month, starting with the month after
// entry; the row counts and amounts in the tests follow from this.
TFixedAsset Card(int companyId, const char* number, const char* value, const QDate& entered,
                 TDepreciationMethod method = dmLinear)
{
    TFixedAsset a = TFixedAsset::New(companyId, fakTangible, entered);
    a.InventoryNumber = S(number);
    a.Name = S("Maszyna");
    a.KstSymbol = S("803");
    a.AcquisitionDate = entered;
    a.UseDate = entered;
    a.Document = S("FV 1/2025");
    a.InitialValue = M(value);
    a.Rate = M("20");
    a.Method = method;
    return a;
}

class FixedAssetSaving : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Save stamps cards with the clock's time, so it is fixed before anything is saved and the
        // stamps can be compared exactly.
        Clock::SetFixed(QDateTime(QDate(2025, 6, 2), QTime(9, 30)));
        FRepo = std::make_unique<TFixedAssetRepository>(&Conn(), std::make_shared<TNoFixedAssetCompanyData>());
        FRepo->CreateSchema();
        FSchemas = std::make_unique<TXmlSchemaRepository>(&Conn());
        FSchemas->AddMissing(KstFixtureFiles());
        FRepo->SetSchemas(FSchemas.get());
        FCompanyId = SaveTestCompany(Conn(), S("Firma testowa"), S("9999999999"));
    }
    // The clock and the project links are not members of the fixture and would carry over into the
    // next test. The fixed time and the provider are therefore withdrawn here, also when a test
    // has failed.
    void TearDown() override
    {
        Clock::SetFixed(QDateTime());
        ClearProjectLinks();
    }
    TDbConnection& Conn() { return FDb.Connection(); }
    // Works on its own copy, because Save writes the id, version and stamps into the card it is
    // given. Use the returned card afterwards; the argument still has no id.
    TFixedAsset Saved(TFixedAsset card)
    {
        FRepo->Save(card);
        return card;
    }
    // Text that is not a number becomes 0, so a result of 0 alone does not prove that the query
    // returned a count.
    int Count(const QString& sql) { return StoredValue(Conn(), sql).toInt(); }

    TTempDatabase FDb;
    // Declared before the store and so destroyed after it: the store holds a plain pointer to
    // these schemas and does not own them.
    std::unique_ptr<TXmlSchemaRepository> FSchemas;
    std::unique_ptr<TFixedAssetRepository> FRepo;
    int FCompanyId = 0;
};

TEST_F(FixedAssetSaving, VersionsAndTimeStamps)
{
    // The blanks around the number are there on purpose: Save trims them and puts the trimmed
    // number into the caller's card as well.
    TFixedAsset card = Card(FCompanyId, " ST/2025/001 ", "12000", QDate(2025, 3, 15));
    const TFixedAssetValidationResult result = FRepo->Save(card);
    EXPECT_FALSE(result.IsError());
    EXPECT_GT(card.Id, 0);
    EXPECT_EQ(card.Version, 1);
    EXPECT_EQ(card.InventoryNumber, S("ST/2025/001"));
    EXPECT_EQ(card.CreatedAt, card.ModifiedAt);
    EXPECT_EQ(card.CreatedAt, QDateTime(QDate(2025, 6, 2), QTime(9, 30)));

    // Keeps the card as it was at version 1. It serves to show that CreatedAt stays, and later as
    // the outdated copy.
    const TFixedAsset before = card;
    Clock::SetFixed(QDateTime(QDate(2025, 6, 3), QTime(8, 0)));
    FRepo->Save(card);
    EXPECT_EQ(card.Version, 2);
    EXPECT_EQ(card.CreatedAt, before.CreatedAt);
    EXPECT_EQ(card.ModifiedAt, QDateTime(QDate(2025, 6, 3), QTime(8, 0)));

    // A card read before another save is refused and nothing is written.
    TFixedAsset stale = before;
    // This copy carries version 1 while the row is at 2, and that mismatch is what Save refuses.
    stale.Name = S("Inna");
    EXPECT_EQ(Raised<EFixedAssetError>([&] { FRepo->Save(stale); }),
              S("Kartę zmienił w międzyczasie inny użytkownik - otwórz ją ponownie."));
    EXPECT_EQ(StoredValue(Conn(), S("SELECT nazwa || ' ' || wersja FROM srodek_trwaly")), S("Maszyna 2"));

    // Copied from the latest card, so its version is right and the change of company is the sole
    // reason for the refusal.
    TFixedAsset moved = card;
    moved.CompanyId = SaveTestCompany(Conn(), S("Druga"), S("1100000000"));
    EXPECT_EQ(Raised<EFixedAssetError>([&] { FRepo->Save(moved); }),
              S("Nie można przenieść środka trwałego do innej firmy."));
    TFixedAsset gone = card;
    gone.Id = 4242;
    EXPECT_EQ(Raised<EFixedAssetError>([&] { FRepo->Save(gone); }),
              S("Karta o identyfikatorze 4242 nie istnieje - mogła zostać usunięta."));
}

TDbQuery::TExecuteHook gPrevious = nullptr;
// When set, the next UPDATE of a card is preceded by a version bump on this connection. It works
// once and then clears itself.
TDbConnection* gBumpOn = nullptr;
// How many inserts of depreciation rows still go through before one fails: 0 fails the first, 2
// the third. A negative value switches this off.
int gFailInserts = -1;

// A second station saves the card between the checks and the UPDATE.
void BumpVersionBeforeUpdate(const TDbQuery& query)
{
    // This hook takes the place of the one set before it, so the check for unset parameters is
    // called from here to keep it working during the test.
    if (IsParamCheckOn())
        CheckUnsetParams(query);
    if (gBumpOn && query.SQL().startsWith(S("UPDATE srodek_trwaly SET"))) {
        TDbConnection* c = gBumpOn;
        // Cleared before the statement runs, because the bump itself starts with "UPDATE
        // srodek_trwaly SET" and would match the condition again if it came through this hook.
        gBumpOn = nullptr;
        c->ExecDirect(S("UPDATE srodek_trwaly SET wersja = wersja + 1"));
    }
    // The counter goes down only for a matching insert, as the tests to its left are made first.
    // At 0 it throws and stands at -1, so one setting causes one failure.
    if (gFailInserts >= 0 && query.SQL().startsWith(S("INSERT INTO amortyzacja_odpis")) && gFailInserts-- == 0)
        throw EDatabaseError(S("Awaria dysku (test)."));
}

TEST_F(FixedAssetSaving, AVersionBumpedBeforeTheUpdateAndAFailedRefreshRollBack)
{
    TFixedAsset card = Saved(Card(FCompanyId, "ST/2025/001", "12000", QDate(2025, 3, 15)));
    // Entered in March and generated up to May, the card gets two rows, April and May. They give
    // the later save something to refresh.
    FRepo->GenerateDepreciation(FCompanyId, 2025, 5);
    const bool checked = IsParamCheckOn();
    TDbQuery::SetExecuteHook(&BumpVersionBeforeUpdate);

    // The card in hand has the stored version, so the first check passes. The bump just before the
    // UPDATE means the version no longer matches when the row is written, and Save has to notice
    // it there too.
    gBumpOn = &Conn();
    TFixedAsset renamed = card;
    renamed.Name = S("Tokarka");
    EXPECT_EQ(Raised<EFixedAssetError>([&] { FRepo->Save(renamed); }),
              S("Kartę zmienił w międzyczasie inny użytkownik - otwórz ją ponownie."));
    EXPECT_EQ(StoredValue(Conn(), S("SELECT nazwa FROM srodek_trwaly")), S("Maszyna"));

    // The refresh of the records fails after the write: both roll back, the retry works.
    Conn().ExecDirect(S("UPDATE srodek_trwaly SET wersja = 1"));
    // An earlier entry date changes which months are due, so Save has to rewrite the depreciation
    // rows after the card itself.
    TFixedAsset earlier = card;
    earlier.EntryDate = QDate(2025, 1, 10);
    earlier.AcquisitionDate = earlier.UseDate = QDate(2025, 1, 10);
    // Lets the very first insert of the refresh fail, at a point where the card's own UPDATE has
    // already been run.
    gFailInserts = 0;
    EXPECT_EQ(Raised<EDatabaseError>([&] { FRepo->Save(earlier); }), S("Awaria dysku (test)."));
    gFailInserts = -1;
    SetParamCheck(checked);
    EXPECT_EQ(StoredValue(Conn(), S("SELECT wersja || ' ' || data_wprowadzenia FROM srodek_trwaly")),
              S("1 2025-03-15 00:00:00.000"));
    // The rows removed or replaced by the refresh are back along with the card's old date and
    // version: still April and May. The retry then starts in February, the month after the new
    // entry date, and ends with four rows up to May. It passes the version check because the
    // failed attempt left the version at 1.
    EXPECT_EQ(Count(S("SELECT COUNT(*) FROM amortyzacja_odpis")), 2);
    FRepo->Save(earlier);
    EXPECT_EQ(earlier.Version, 2);
    EXPECT_EQ(Count(S("SELECT COUNT(*) FROM amortyzacja_odpis")), 4);
}

TEST_F(FixedAssetSaving, NumbersVehiclesAndProjects)
{
    const TFixedAsset first = Saved(Card(FCompanyId, "st/2025/001", "12000", QDate(2025, 3, 15)));
    // Differs from the stored number in case only and is refused as taken; the unique key in the
    // database is not what reports it, since the message names the other card.
    TFixedAsset same = Card(FCompanyId, "ST/2025/001", "6000", QDate(2025, 3, 15));
    same.Name = S("Wiertarka");
    EXPECT_EQ(Raised<EFixedAssetError>([&] { FRepo->Save(same); }), S("Numer inwentarzowy ST/2025/001 ma już Maszyna."));
    // Letters beyond ASCII are not folded: a different code.
    TFixedAsset accented = Card(FCompanyId, "ŚT/2025/001", "6000", QDate(2025, 3, 15));
    FRepo->Save(accented);
    TFixedAsset accentedUpper = Card(FCompanyId, "śT/2025/001", "6000", QDate(2025, 3, 15));
    // Raised returns "(nic)" when nothing was thrown, so here the card has been saved. The same
    // holds for the later uses of this text, and the limits below count the cards saved that way.
    EXPECT_EQ(Raised<EFixedAssetError>([&] { FRepo->Save(accentedUpper); }), S("(nic)"));

    TFixedAsset withCar = Card(FCompanyId, "ST/2025/002", "200000", QDate(2025, 3, 15));
    // The vehicle table does not exist at this point. The card still gets the ordinary message
    // about an unknown vehicle and not a database error.
    withCar.VehicleId = 77;
    EXPECT_EQ(Raised<EFixedAssetError>([&] { FRepo->Save(withCar); }),
              S("Wybrany pojazd nie istnieje w kartotece pojazdów firmy."));
    TVehicleRepository vehicles(Conn());
    vehicles.CreateSchema();
    const int other = SaveTestCompany(Conn(), S("Druga"), S("1100000000"));
    // This vehicle exists but belongs to another company, which is refused in the same words as an
    // id that is not there.
    TVehicle foreign = NewVehicle(other, QDate(2025, 1, 2));
    foreign.RegistrationNumber = S("PO12345");
    foreign.Make = S("Skoda");
    foreign.Model = S("Octavia");
    foreign.AcquisitionDate = QDate(2025, 1, 2);
    foreign.Value = Money::FromInt(200000);
    vehicles.Save(foreign);
    withCar.VehicleId = foreign.Id;
    EXPECT_EQ(Raised<EFixedAssetError>([&] { FRepo->Save(withCar); }),
              S("Wybrany pojazd nie istnieje w kartotece pojazdów firmy."));

    // The project link refuses a change of project and a delete with its own message.
    SetProjectReinvoiceProvider([id = first.Id](TProjectCostSource source, int documentId) {
        return source == pcsDepreciation && documentId == id ? S("Rozliczenie projektu P/1") : QString();
    });
    TFixedAsset project = first;
    project.ProjectId = 5;
    const QString refusal = Raised<EFixedAssetError>([&] { FRepo->Save(project); });
    EXPECT_TRUE(refusal.contains(S("nie można zmienić projektu"))) << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(S("karta st/2025/001 Maszyna (803)"))) << refusal.toStdString();
    const QString deleteRefusal = Raised<EFixedAssetError>([&] { FRepo->Delete(first.Id); });
    EXPECT_TRUE(deleteRefusal.contains(S("nie można jej usunąć"))) << deleteRefusal.toStdString();
    EXPECT_EQ(Count(S("SELECT COUNT(*) FROM srodek_trwaly WHERE id = %1").arg(first.Id)), 1);
}

TEST_F(FixedAssetSaving, OneOffLimits)
{
    const auto newAsset = [&](const char* number, const char* value, const QDate& day = QDate(2025, 3, 15)) {
        TFixedAsset a = Card(FCompanyId, number, value, day, dmOneOffNew);
        a.Rate = M("20");
        return a;
    };
    const QString small = S("Jednorazowy odpis fabrycznie nowego środka poniżej 10 000 zł - wymagane co najmniej dwa "
                            "nowe środki nabyte w roku o łącznej wartości 10 000 zł (art. 22k ust. 15 pkt 2).");
    TFixedAsset alone = newAsset("N/1", "6000");
    EXPECT_EQ(Raised<EFixedAssetError>([&] { FRepo->Save(alone); }), small);
    // The other cards stand as stored (their own checks are not the point here).
    const auto stored = [&](const char* number, const char* value) {
        // Saved first as an ordinary linear card and then rewritten in the database, because a
        // small one-off card saved directly would meet the very limit being tested.
        TFixedAsset a = Saved(Card(FCompanyId, number, "12000", QDate(2025, 3, 15)));
        Conn().ExecDirect(S("UPDATE srodek_trwaly SET metoda = %1, wartosc_poczatkowa = %2 WHERE id = %3")
                              .arg(DepreciationMethodCode(dmOneOffNew))
                              .arg(S(value))
                              .arg(a.Id));
    };
    // Now there are two new assets, but 6000 + 3500 = 9500 is still short of 10 000.
    stored("N/2", "3500");
    EXPECT_EQ(Raised<EFixedAssetError>([&] { FRepo->Save(alone); }), small);
    // With the third, 6000 + 3500 + 4000 = 13 500 reaches the total, and the card of 6000 is
    // saved.
    stored("N/3", "4000");
    EXPECT_EQ(Raised<EFixedAssetError>([&] { FRepo->Save(alone); }), S("(nic)"));

    // 100 000,00 in the year is allowed, a grosz more is not.
    TFixedAsset big = newAsset("N/4", "86500");
    EXPECT_EQ(Raised<EFixedAssetError>([&] { FRepo->Save(big); }), S("(nic)"));
    TFixedAsset grosz = newAsset("N/5", "20000");
    grosz.OneOffAmount = M("0.01");
    EXPECT_EQ(Raised<EFixedAssetError>([&] { FRepo->Save(grosz); }),
              S("Jednorazowe odpisy fabrycznie nowych środków trwałych w 2025 r. przekroczyłyby 100 000 zł (wykorzystano "
                "100 000,00 zł) - zmniejsz kwotę odpisu jednorazowego; resztę amortyzuje się od następnego roku (art. "
                "22k ust. 14)."));

    // De minimis: no function or a limit of 0 never refuses.
    TFixedAsset deMinimis = Card(FCompanyId, "D/1", "250000", QDate(2025, 4, 1), dmOneOffDeMinimis);
    // The amount given here counts and not the card's value of 250 000. Together with the whole 30
    // 000 of the next card that makes the 230 000 reported as used.
    deMinimis.OneOffAmount = M("200000");
    FRepo->Save(deMinimis);
    TFixedAsset more = Card(FCompanyId, "D/2", "30000", QDate(2025, 4, 1), dmOneOffDeMinimis);
    FRepo->SetDeMinimisLimitFunc([](int) { return Money(); });
    EXPECT_EQ(Raised<EFixedAssetError>([&] { FRepo->Save(more); }), S("(nic)"));
    FRepo->SetDeMinimisLimitFunc([](int year) { return year == 2025 ? Money::FromInt(216000) : Money(); });
    TFixedAsset beyond = Card(FCompanyId, "D/3", "20000", QDate(2025, 4, 1), dmOneOffDeMinimis);
    EXPECT_EQ(Raised<EFixedAssetError>([&] { FRepo->Save(beyond); }),
              S("Jednorazowe odpisy de minimis w 2025 r. przekroczyłyby limit 216 000,00 zł (50 000 euro; wykorzystano "
                "230 000,00 zł) - zmniejsz kwotę odpisu jednorazowego (art. 22k ust. 7)."));
    // A card returned to the seller no longer uses the limit.
    Conn().ExecDirect(S("UPDATE srodek_trwaly SET data_zbycia = '2025-05-01 00:00:00.000', sposob_zbycia = 7 WHERE "
                        "id = %1")
                          .arg(deMinimis.Id));
    // Without the 200 000 of the returned card, 30 000 + 20 000 = 50 000 stays well within 216
    // 000.
    EXPECT_EQ(Raised<EFixedAssetError>([&] { FRepo->Save(beyond); }), S("(nic)"));
}

TEST_F(FixedAssetSaving, PostedMonthsGuardCardsAndChanges)
{
    TFixedAsset card = Saved(Card(FCompanyId, "ST/2025/001", "12000", QDate(2025, 3, 15)));
    TFixedAssetChange improvement;
    improvement.AssetId = card.Id;
    improvement.Date = QDate(2025, 7, 10);
    improvement.Kind = fckImprovement;
    improvement.Amount = M("3000");
    improvement.Description = S("  Nowy silnik  ");
    FRepo->SaveChange(improvement);
    EXPECT_GT(improvement.Id, 0);
    EXPECT_EQ(improvement.Description, S("Nowy silnik"));
    TFixedAssetChange again = improvement;
    EXPECT_EQ(Raised<EFixedAssetError>([&] { FRepo->SaveChange(again); }),
              S("Zapisanej zmiany nie poprawia się - usuń ją i dodaj ponownie."));
    TFixedAssetChange orphan = improvement;
    // An id of 0 marks the change as new, so it passes the check that stopped the copy above and
    // is refused for its unknown asset.
    orphan.Id = 0;
    orphan.AssetId = 999;
    EXPECT_EQ(Raised<EFixedAssetError>([&] { FRepo->SaveChange(orphan); }), S("Najpierw zapisz kartę środka trwałego."));

    // Creates April to September. The improvement of July is part of August: (12000 + 3000) × 0.20
    // / 12 = 250, against 200 without it.
    FRepo->GenerateDepreciation(FCompanyId, 2025, 9);
    FRepo->MarkPosted(FCompanyId, 2025, 4, S("jan"));
    FRepo->MarkPosted(FCompanyId, 2025, 8, S("jan"));
    TFixedAsset dearer = card;
    // Doubling the value turns 200 into 400 from April on. April is the first posted month that
    // would change, so the refusal names it and not August.
    dearer.InitialValue = M("24000");
    EXPECT_TRUE(Raised<EFixedAssetLocked>([&] { FRepo->Save(dearer); }).startsWith(S("Zmiana zmienia odpis za 04.2025")));
    // Only the first 31 characters are compared, which end right after the month 08.2025. April
    // does not depend on the improvement, so August is the month named this time.
    EXPECT_EQ(Raised<EFixedAssetLocked>([&] { FRepo->DeleteChange(improvement.Id); }).left(31),
              S("Zmiana zmienia odpis za 08.2025"));
    EXPECT_EQ(FRepo->GetChanges(card.Id).size(), 1);
    EXPECT_EQ(Raised<EFixedAssetLocked>([&] { FRepo->Delete(card.Id); }),
              S("Nie można usunąć karty ST/2025/001 Maszyna (803) - ma odpisy zaksięgowane. Środek wyksięgowuje się datą "
                "zbycia lub likwidacji."));

    const TFixedAssetUnlock unlock = TFixedAssetUnlock::Make(S("admin"), true, S("korekta"));
    FRepo->UnmarkPosted(FCompanyId, 2025, 4, unlock);
    FRepo->UnmarkPosted(FCompanyId, 2025, 8, unlock);
    // Saved with the version it had when copied: the refused save did not raise it, nor did the
    // change, the generation or the posting.
    FRepo->Save(dearer);
    EXPECT_EQ(StoredValue(Conn(), S("SELECT kwota FROM amortyzacja_odpis WHERE rok = 2025 AND miesiac = 4")).toDouble(), 400.0);
    FRepo->DeleteChange(improvement.Id);
    EXPECT_TRUE(FRepo->GetChanges(card.Id).isEmpty());
    FRepo->DeleteChange(improvement.Id); // gone: nothing
    // With the improvement gone, September follows from the card alone: 24000 × 0.20 / 12 = 400.
    EXPECT_EQ(StoredValue(Conn(), S("SELECT kwota FROM amortyzacja_odpis WHERE rok = 2025 AND miesiac = 9")).toDouble(), 400.0);
}

TEST_F(FixedAssetSaving, DeleteTakesWhatHangsOnTheCard)
{
    TFixedAsset card = Saved(Card(FCompanyId, "ST/2025/001", "12000", QDate(2025, 3, 15)));
    const TFixedAsset kept = Saved(Card(FCompanyId, "ST/2025/002", "12000", QDate(2025, 3, 15)));
    TFixedAssetChange change;
    change.AssetId = card.Id;
    change.Date = QDate(2025, 5, 1);
    change.Amount = M("500");
    FRepo->SaveChange(change);
    // Gives each of the two cards April, May and June. The three rows of the kept card are counted
    // at the end to show that the deletion touched one card only.
    FRepo->GenerateDepreciation(FCompanyId, 2025, 6);
    const QString id = QString::number(card.Id);
    Conn().ExecDirect(S("INSERT INTO amortyzacja_odpis_poprzedni (id_firma, id_srodek_trwaly, rok, miesiac, kwota, "
                        "umorzenie, wartosc_netto) VALUES (%1, %2, 2024, 1, 1, 1, 1)")
                          .arg(FCompanyId)
                          .arg(id));
    Conn().ExecDirect(S("INSERT INTO srodek_trwaly_bilansowy (id_srodek_trwaly) VALUES (%1)").arg(id));
    Conn().ExecDirect(S("INSERT INTO srodek_trwaly_bilans_jednostki (id_srodek_trwaly, rok, miesiac, jednostki) VALUES "
                        "(%1, 2025, 1, 1)")
                          .arg(id));
    Conn().ExecDirect(S("INSERT INTO srodek_trwaly_budowa (id_firma, numer, nazwa, data_rozpoczecia) VALUES (%1, 'B/1', "
                        "'Hala', '2025-01-01 00:00:00.000')")
                          .arg(FCompanyId));
    // Two positions of different kinds name the card. Deleting it takes the link from one of them,
    // while the other goes on naming the card's id.
    for (int kind : {1, 2})
        Conn().ExecDirect(S("INSERT INTO srodek_trwaly_budowa_pozycja (id_srodek_trwaly_budowa, data, rodzaj, kwota, "
                            "id_srodek_trwaly) VALUES ((SELECT MAX(id) FROM srodek_trwaly_budowa), '2025-01-02 "
                            "00:00:00.000', %1, 100, %2)")
                              .arg(kind)
                              .arg(id));
    // The invoice line table is made by hand with just the column that links to a card. One line
    // points to the deleted card and one to the kept card, so exactly one link may become NULL and
    // no line may be lost.
    Conn().ExecDirect(S("CREATE TABLE faktura_zakupu_pozycja (id INTEGER PRIMARY KEY, id_srodek_trwaly INTEGER)"));
    Conn().ExecDirect(S("INSERT INTO faktura_zakupu_pozycja (id_srodek_trwaly) VALUES (%1), (%2)").arg(id).arg(kept.Id));

    FRepo->Delete(card.Id);
    for (const char* table : {"srodek_trwaly_zmiana", "amortyzacja_odpis", "amortyzacja_odpis_poprzedni",
                              "srodek_trwaly_bilansowy", "srodek_trwaly_bilans_jednostki"})
        EXPECT_EQ(Count(S("SELECT COUNT(*) FROM %1 WHERE id_srodek_trwaly = %2").arg(S(table)).arg(id)), 0) << table;
    EXPECT_EQ(Count(S("SELECT COUNT(*) FROM srodek_trwaly WHERE id = %1").arg(id)), 0);
    EXPECT_EQ(Count(S("SELECT COUNT(*) FROM srodek_trwaly_budowa_pozycja WHERE id_srodek_trwaly = %1").arg(id)), 1);
    EXPECT_EQ(Count(S("SELECT COUNT(*) FROM faktura_zakupu_pozycja WHERE id_srodek_trwaly IS NULL")), 1);
    EXPECT_EQ(Count(S("SELECT COUNT(*) FROM amortyzacja_odpis WHERE id_srodek_trwaly = %1").arg(kept.Id)), 3);
    // Deleting an id that is no longer there ends without an error, so repeating a deletion does
    // no harm.
    FRepo->Delete(card.Id); // unknown: nothing
}

TEST_F(FixedAssetSaving, TheDeMinimisLimitComesFromTheEarliestOctoberRate)
{
    TExchangeRateRepository rates(&Conn());
    rates.CreateSchema();
    EXPECT_EQ(FixedAssetDeMinimisLimit(nullptr, 2025), Money());
    EXPECT_EQ(FixedAssetDeMinimisLimit(&rates, 2025), Money());
    // Writes the rate straight into the table, so each row differs in nothing but currency, day
    // and rate.
    const auto add = [&](const char* currency, const QDate& day, const char* rate) {
        Conn().ExecDirect(S("INSERT INTO kurs_waluty (waluta, data_kursu, kurs, numer_tabeli, zrodlo, "
                            "data_wprowadzenia) VALUES ('%1', '%2 00:00:00.000', %3, '190/A/NBP/2024', 1, "
                            "'2024-10-02 12:00:00.000')")
                              .arg(S(currency), day.toString(Qt::ISODate), S(rate)));
    };
    // The limit for 2025 uses October of the year before. This is the row that has to win: 4.4 is
    // a day later, the rate of 30 September lies before the month, 11 October comes later still,
    // and the USD rate is earlier but in another currency. Picking 4.4 would give 220 000, and 4.0
    // would give 200 000.
    add("EUR", QDate(2024, 10, 2), "4.3123");
    add("EUR", QDate(2024, 10, 3), "4.4");
    add("EUR", QDate(2024, 9, 30), "4.0");
    add("EUR", QDate(2024, 10, 11), "4.0");
    add("USD", QDate(2024, 10, 1), "3.9");
    // 4,3123 × 50 = 215,615 -> 216 thousand złoty.
    EXPECT_EQ(FixedAssetDeMinimisLimit(&rates, 2025), Money::FromInt(216000));
    // No rate of October 2025 is stored, so the limit is 0, which Save takes as no limit to check.
    EXPECT_EQ(FixedAssetDeMinimisLimit(&rates, 2026), Money());
}

} // namespace

} // namespace vendaro::test
