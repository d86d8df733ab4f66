/*
 * Runs the stock document repository through whole business flows on a temporary database: a
 * document is saved first, then its lines, and each saved line can reprice issues that depend on
 * it. The tests read the results back as stored documents, layers, stock and messages. Besides
 * receipts, issues and transfers they follow assemblies, stock counts, documents mirrored from
 * invoices, batches, orders, and the links between receipts or issues and invoices. Refused
 * operations are compared by their full message and, in several tests, by the rows they must leave
 * unchanged.
 */
#include "stock/products/ProductRepository.h"

#include "platform/db/DbQuery.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace vendaro {
namespace {

Money M(const char* text) { return Money::Parse(QString::fromLatin1(text)); }

// Sets up company 1 with two products that the tests name by literal id: 1 is goods A with a
// purchase price of 5, and 2 is a service, which can't be stocked.
class StockDocumentRepositoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        FRepo = std::make_unique<TProductRepository>(FDb.Connection());
        // The schema has to exist before the rows below can be inserted.
        FRepo->CreateSchema();
        Exec("INSERT INTO firma (nazwa_skrocona, nazwa, nip) VALUES ('Firma', 'Firma', '5260250274')");
        Exec("INSERT INTO towar (id_firma, rodzaj, kod, nazwa, jednostka, stawka_vat, cena_zakupu) "
             "VALUES (1, 1, 'A', 'Towar A', 'szt.', '23', 5)");
        Exec("INSERT INTO towar (id_firma, rodzaj, kod, nazwa, jednostka, stawka_vat) "
             "VALUES (1, 2, 'U', 'Usługa', 'usł.', '23')");
    }

    void Exec(const char* sql) { TDbQuery(FDb.Connection(), QString::fromUtf8(sql)).ExecSQL(); }
    // The query must return a row, as a COUNT does, because the field is read without testing for
    // the end.
    QVariant Scalar(const char* sql)
    {
        TDbQuery q(FDb.Connection(), QString::fromUtf8(sql));
        q.Open();
        return q.Field(0).Value();
    }

    // Saves an empty document dated in March 2026 and returns it with the id and number that
    // saving filled in. Warehouse 0 is the main one; the target matters only for a transfer.
    TStockDocument Document(TStockDocumentKind kind, int day, int warehouse = 0, int target = 0)
    {
        TStockDocument d;
        d.InitNew(1, kind, QDate(2026, 3, day));
        d.WarehouseId = warehouse;
        d.TargetWarehouseId = target;
        FRepo->SaveDocument(d, QStringLiteral("jan"));
        return d;
    }

    TWarehouse Shop()
    {
        TWarehouse shop;
        shop.InitNew(1);
        shop.Code = QStringLiteral("SKLEP");
        shop.Name = QStringLiteral("Sklep");
        FRepo->SaveWarehouse(shop, QStringLiteral("jan"));
        return shop;
    }

    // The quantity is passed as a positive number whatever the document kind; saving turns it
    // negative for an issue and writes the FIFO price back. For a transfer the returned line is
    // the receiving half, in the target warehouse.
    TStockLine Line(int documentId, const char* quantity, const char* price, int product = 1)
    {
        TStockLine line = TStockLine::Make(product, M(quantity), M(price), slrItem);
        FRepo->SaveLine(documentId, line, QStringLiteral("jan"));
        return line;
    }

    // Returns the message of a refused action, or an empty string when nothing was thrown. An
    // exception of another type passes through and fails the test.
    std::string Refusal(const std::function<void()>& action)
    {
        try {
            action();
        } catch (const EProductError& e) {
            return e.Message().toStdString();
        }
        return {};
    }

    test::TTempDatabase FDb;
    std::unique_ptr<TProductRepository> FRepo;
};

TEST_F(StockDocumentRepositoryTest, AnIssueIsPricedByFifoAndOneBatchIsLeft)
{
    const TStockDocument pw1 = Document(sdkReceipt, 1);
    Line(pw1.Id, "10", "1");
    Line(Document(sdkReceipt, 2).Id, "10", "2");
    const TStockDocument rw = Document(sdkIssue, 3);
    const TStockLine issue = Line(rw.Id, "15", "0");
    EXPECT_EQ(issue.Quantity, M("-15"));
    // 10 pieces at 1 and 5 at 2 cost 20, and 20 / 15 rounds to 1.3333. The price of 0 passed in is
    // replaced.
    EXPECT_EQ(issue.Price, M("1.3333"));
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM magazyn_partia").toInt(), 1);
    EXPECT_EQ(FRepo->StockOf(1, 0, -1), M("5"));
    // Numbers run separately for each kind of document, so the issue is number 1 although two
    // receipts came before it.
    EXPECT_EQ(pw1.Number(), QStringLiteral("PW 1/2026"));
    EXPECT_EQ(rw.Number(), QStringLiteral("RW 1/2026"));
    // The purchase price follows the newest receipt.
    TProduct product;
    ASSERT_TRUE(FRepo->FindProduct(1, product));
    EXPECT_EQ(product.PurchasePrice, M("2"));
}

TEST_F(StockDocumentRepositoryTest, TenTenthsThenOneWholePassTheGuard)
{
    const TStockDocument pw = Document(sdkReceipt, 1);
    // In binary floating point ten times 0.1 adds up to slightly less than 1, and the issue of 1
    // would then be refused. The stock guard therefore has to add exact decimals.
    for (int i = 0; i < 10; ++i)
        Line(pw.Id, "0.1", "1");
    EXPECT_NO_THROW(Line(Document(sdkIssue, 2).Id, "1", "0"));
    EXPECT_EQ(FRepo->StockOf(1, 0, -1), Money());
}

TEST_F(StockDocumentRepositoryTest, DeletingAnIssuedReceiptIsRefusedAndChangesNothing)
{
    const TStockDocument pw = Document(sdkReceipt, 1);
    Line(pw.Id, "10", "1");
    Line(Document(sdkIssue, 2).Id, "4", "0");
    // Without the receipt the issue of 4 would have no cover. The message sets the 10 pieces to be
    // removed against the 6 still in stock.
    EXPECT_EQ(Refusal([&] { FRepo->DeleteDocument(pw.Id); }),
              "Za mało towaru na stanie (stan nie może spaść poniżej zera): A Towar A: potrzeba 10 szt., na stanie 6 szt..");
    // Both lines, the receipt's and the issue's, must still be there after the refusal.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM magazyn_pozycja").toInt(), 2);
    EXPECT_EQ(Refusal([&] { Line(Document(sdkIssue, 3).Id, "7", "0"); }),
              "Za mało towaru na stanie (stan nie może spaść poniżej zera): A Towar A: potrzeba 7 szt., na stanie 6 szt..");
}

TEST_F(StockDocumentRepositoryTest, ATransferMovesLayersAtTheirCostToTheTargetWarehouse)
{
    const TWarehouse shop = Shop();
    Line(Document(sdkReceipt, 1).Id, "3", "1");
    Line(Document(sdkReceipt, 2).Id, "5", "2");
    const TStockDocument mm = Document(sdkTransfer, 3, 0, shop.Id);
    // The transfer of 4 takes 3 pieces at 1 and 1 at 2, so it costs 5, or 1.25 a piece. Both
    // halves carry that price, since moving goods neither adds nor removes value.
    const TStockLine in = Line(mm.Id, "4", "0");
    // Read again because the line in hand is only one of the two halves that were stored.
    const TStockDocument stored = FRepo->RequireDocument(mm.Id);
    ASSERT_EQ(stored.Lines.size(), 2u);
    for (const TStockLine& l : stored.Lines)
        EXPECT_EQ(l.Price, M("1.25")) << int(l.Role);
    EXPECT_EQ(in.WarehouseId, shop.Id);
    // Of the 8 pieces received, 4 are now in the shop and 4 remain in the main warehouse.
    EXPECT_EQ(FRepo->StockOf(1, 0, shop.Id), M("4"));
    EXPECT_EQ(FRepo->StockOf(1, 0, 0), M("4"));
    // The warehouse is in use now.
    EXPECT_EQ(Refusal([&] { FRepo->DeleteWarehouse(shop.Id); }),
              "Magazyn SKLEP - Sklep ma dokumenty magazynowe albo inwentaryzacje - zamiast usuwać, oznacz go jako nieaktywny.");
    // Deleting the line deletes both halves.
    FRepo->DeleteLine(in.Id, QStringLiteral("jan"));
    EXPECT_TRUE(FRepo->RequireDocument(mm.Id).Lines.empty());
}

TEST_F(StockDocumentRepositoryTest, RefusalsOfDocumentsAndLines)
{
    // An assembly has to come from a recipe and a purchase receipt from an invoice, so neither can
    // be started as an empty document.
    EXPECT_EQ(Refusal([&] { Document(sdkAssembly, 1); }), "Dokument „Kompletacja” tworzy się z receptury towaru (kompletacja).");
    EXPECT_EQ(Refusal([&] { Document(sdkPurchase, 1); }),
              "Przyjęcie z zakupu (PZ) powstaje tylko z faktury zakupu programu (lista dokumentów: „Przyjęcie z zakupu "
              "(PZ)...”) - towar przyjmowany bez faktury wprowadź przyjęciem wewnętrznym (PW).");
    const TStockDocument pw = Document(sdkReceipt, 1);
    // Product 2 is the service.
    EXPECT_EQ(Refusal([&] { Line(pw.Id, "1", "1", 2); }),
              "Usługa nie ma stanu magazynowego - na dokument magazynowy wybierz towar.");
    EXPECT_EQ(Refusal([&] { Line(pw.Id, "0", "1"); }), "Ilość musi być większa od zera.");
    // A receipt dated next year starts its own numbering.
    TStockDocument next;
    next.InitNew(1, sdkReceipt, QDate(2027, 1, 2));
    FRepo->SaveDocument(next, QStringLiteral("jan"));
    // The year of the document's date picks the number sequence, so this is number 1 again
    // although PW 1/2026 exists.
    EXPECT_EQ(next.Number(), QStringLiteral("PW 1/2027"));
    // A stale version is a conflict.
    TStockDocument stale = pw;
    stale.Description = QStringLiteral("pierwsza zmiana");
    FRepo->SaveDocument(stale, QStringLiteral("jan"));
    TStockDocument older = pw;
    older.Description = QStringLiteral("druga zmiana");
    EXPECT_THROW(FRepo->SaveDocument(older, QStringLiteral("ewa")), EProductConflictError);
}

} // namespace
} // namespace vendaro

namespace vendaro {
namespace {

TEST_F(StockDocumentRepositoryTest, AComponentsReceiptPriceRepricesTheLaterAssemblyAndTheSetsIssues)
{
    // Set S (goods) assembled from 3 pieces of A.
    Exec("INSERT INTO towar (id_firma, rodzaj, kod, nazwa, jednostka, stawka_vat) VALUES (1, 1, 'S', 'Zestaw S', 'szt.', '23')");
    Exec("INSERT INTO towar_skladnik (id_towar, id_towar_skladnik, kolejnosc, ilosc) VALUES (3, 1, 1, 3)");
    const TStockDocument pw = Document(sdkReceipt, 1);
    const TStockLine receipt = Line(pw.Id, "6", "1");
    // Two sets need 2 * 3 = 6 pieces of A, exactly what was received. At 1 a piece a set costs 3.
    const TStockDocument kpl = FRepo->SaveAssembly(1, 3, M("2"), QDate(2026, 3, 2), QString(), false, QStringLiteral("jan"), 0);
    ASSERT_EQ(kpl.Lines.size(), 2u);
    // The assembled product comes first with a positive quantity and its component follows with a
    // negative one.
    EXPECT_EQ(kpl.Lines[0].Quantity, M("2"));
    EXPECT_EQ(kpl.Lines[0].Price, M("3"));
    EXPECT_EQ(kpl.Lines[1].Quantity, M("-6"));
    const TStockLine setIssue = Line(Document(sdkIssue, 3).Id, "1", "0", 3);
    EXPECT_EQ(setIssue.Price, M("3"));

    // The receipt was dearer: the component issue, the set line and the set's issue follow.
    TStockLine changed = receipt;
    changed.Quantity = M("6");
    changed.Price = M("2");
    // One save has to travel along the whole chain: A now costs 2, a set 3 * 2 = 6, and the issue
    // of the set made a day after the assembly moves from 3 to 6.
    FRepo->SaveLine(pw.Id, changed, QStringLiteral("jan"));
    const TStockDocument revalued = FRepo->RequireDocument(kpl.Id);
    EXPECT_EQ(revalued.Lines[1].Price, M("2"));
    EXPECT_EQ(revalued.Lines[0].Price, M("6"));
    TStockDocument issueDocument = FRepo->RequireDocument(setIssue.DocumentId);
    EXPECT_EQ(issueDocument.Lines[0].Price, M("6"));
    TProduct set;
    ASSERT_TRUE(FRepo->FindProduct(3, set));
    // The card of the assembled product takes its new unit cost as well.
    EXPECT_EQ(set.PurchasePrice, M("6"));
}

} // namespace
} // namespace vendaro

namespace vendaro {
namespace {

TEST_F(StockDocumentRepositoryTest, ACountOfEightAgainstTenIsAnIssueOfTwo)
{
    Line(Document(sdkReceipt, 1).Id, "10", "1");
    const TStockCountItemArray items{TStockCountItem::Make(1, M("8"), Money(), 0)};
    // The book stock is 10 and the count found 8, so only an issue of 2 is booked and the receipt
    // number stays empty. The count itself is identified by its id 7.
    TStockCountResult result = FRepo->SyncStockCount(1, 7, QStringLiteral("SN 1/2026"), QDate(2026, 3, 31), items,
                                                     QStringLiteral("jan"), ssStockCount, false);
    EXPECT_TRUE(result.ReceiptNumber.isEmpty());
    EXPECT_EQ(result.IssueNumber, QStringLiteral("RW 1/2026"));
    // Source 3 marks documents made by a stock count, which keeps the receipt out of the result.
    TDbQuery q(FDb.Connection(), QStringLiteral("SELECT d.id, d.opis, p.ilosc FROM magazyn_dokument d JOIN magazyn_pozycja p "
                                                "ON p.id_magazyn_dokument = d.id WHERE d.zrodlo = 3"));
    q.Open();
    ASSERT_FALSE(q.Eof());
    const int issueId = q.Field(0).AsInteger();
    EXPECT_EQ(q.Field(1).AsString(), QStringLiteral("Niedobory ze spisu z natury"));
    EXPECT_EQ(q.Field(2).AsMoney(), M("-2"));
    // Booked again unchanged: the same document, the same difference.
    result = FRepo->SyncStockCount(1, 7, QStringLiteral("SN 1/2026"), QDate(2026, 3, 31), items, QStringLiteral("jan"),
                                   ssStockCount, false);
    EXPECT_EQ(result.IssueNumber, QStringLiteral("RW 1/2026"));
    EXPECT_EQ(FRepo->StockOf(1, 0, -1), M("8"));
    // The count's document is changed only through the count.
    EXPECT_EQ(Refusal([&] { FRepo->DeleteDocument(issueId); }),
              "Dokument RW 1/2026 powstał z rozliczenia spisu z natury (SN 1/2026) - zmienia się i jest usuwany razem z "
              "rozliczeniem spisu.");
    // Removing the settlement takes its issue away, so the stock returns to the book value of 10.
    FRepo->RemoveStockCount(1, 7, ssStockCount);
    EXPECT_EQ(FRepo->StockOf(1, 0, -1), M("10"));
}

} // namespace
} // namespace vendaro

namespace vendaro {
namespace {

TEST_F(StockDocumentRepositoryTest, ADeliveryReceiptNeedsTheWarehouseCheck)
{
    TStockDocument pz;
    pz.InitNew(1, sdkPurchase, QDate(2026, 3, 1));
    // The source is what sets this receipt apart from one made for an invoice.
    pz.Source = ssDelivery;
    pz.Party = TStockParty::Make(0, QStringLiteral("Hurtownia"), QString());
    const std::string refusal =
        "Przyjęcie z dostawy bez faktury (PZ z dostawy) jest tylko w magazynie z włączonym WMS - poza WMS towar bez "
        "faktury przyjmuje się przyjęciem wewnętrznym (PW).";
    // Saving works on a copy, so the same unsaved document can be tried again once the check is
    // registered.
    EXPECT_EQ(Refusal([&] { TStockDocument copy = pz; FRepo->SaveDocument(copy, QStringLiteral("jan")); }), refusal);
    // With no check registered a delivery receipt is refused. The check is static, so it applies
    // to every repository in the process, and here it admits only the main warehouse of company 1.
    TProductRepository::RegisterDeliveryCheck([](TDbConnection&, int company, int warehouse) {
        return company == 1 && warehouse == 0;
    });
    TStockDocument copy = pz;
    EXPECT_NO_THROW(FRepo->SaveDocument(copy, QStringLiteral("jan")));
    // The refused attempt used up no number.
    EXPECT_EQ(copy.Number(), QStringLiteral("PZ 1/2026"));
    // Cleared again because a check left behind would change the result for tests that run later
    // in the same process.
    TProductRepository::RegisterDeliveryCheck({});
}

} // namespace
} // namespace vendaro

namespace vendaro {
namespace {

TEST_F(StockDocumentRepositoryTest, AResyncedMirrorKeepsItsIdNumberAndBatches)
{
    // A carton holds 12 pieces. Lines are stored in the base unit, so 2 cartons at 30 become 24
    // pieces at 30 / 12 = 2.5.
    Exec("INSERT INTO towar_jednostka (id_towar, kolejnosc, jednostka, przelicznik) VALUES (1, 1, 'karton', 12)");
    TProductRepository::TStockSyncResult first = FRepo->SyncSourceDocument(
        1, sdkPurchase, ssPurchaseInvoice, 40, QStringLiteral("FZ 1"), QDate(2026, 3, 1),
        {TStockSourceItem::Make(1, M("2"), M("30"), QStringLiteral("KARTON"))}, QStringLiteral("jan"));
    EXPECT_EQ(first.Number, QStringLiteral("PZ 1/2026"));
    TStockDocument pz = FRepo->RequireDocument(first.DocumentId);
    ASSERT_EQ(pz.Lines.size(), 1u);
    EXPECT_EQ(pz.Lines[0].Quantity, M("24"));
    EXPECT_EQ(pz.Lines[0].Price, M("2.5"));
    // The unit typed as "KARTON" is stored in the spelling of the product's own unit.
    EXPECT_EQ(pz.Lines[0].LineUnit, QStringLiteral("karton"));
    // The update has no WHERE, so it has to come before the issue is added, while the receipt line
    // is the only one.
    Exec("UPDATE magazyn_pozycja SET partia = 'P-7', data_waznosci = '2026-12-31 00:00:00.000'");
    // An issue asks for that receipt.
    const TStockLine issue = Line(Document(sdkIssue, 2).Id, "1", "0");
    // id_partia holds the id of the receipt line that the issue wants to draw from.
    TDbQuery ask(FDb.Connection(), QStringLiteral("UPDATE magazyn_pozycja SET id_partia = :p WHERE id = :id"));
    ask.ParamByName(u"p").SetAsInteger(pz.Lines[0].Id);
    ask.ParamByName(u"id").SetAsInteger(issue.Id);
    ask.ExecSQL();

    // The same source, invoice 40, is sent again with 3 cartons and an extra space in its number.
    // The document must be found by its source and updated, giving 3 * 12 = 36 pieces.
    const TProductRepository::TStockSyncResult again = FRepo->SyncSourceDocument(
        1, sdkPurchase, ssPurchaseInvoice, 40, QStringLiteral("FZ  1"), QDate(2026, 3, 1),
        {TStockSourceItem::Make(1, M("3"), M("30"), QStringLiteral("karton"))}, QStringLiteral("jan"));
    EXPECT_EQ(again.DocumentId, first.DocumentId);
    EXPECT_EQ(again.Number, first.Number);
    pz = FRepo->RequireDocument(again.DocumentId);
    ASSERT_EQ(pz.Lines.size(), 1u);
    EXPECT_EQ(pz.Lines[0].Quantity, M("36"));
    // The batch and the expiry date were entered in stock and aren't part of the invoice, so a new
    // sync must carry them over.
    EXPECT_EQ(pz.Lines[0].Batch, QStringLiteral("P-7"));
    EXPECT_EQ(pz.Lines[0].Expiry, QDate(2026, 12, 31));
    TDbQuery asked(FDb.Connection(), QStringLiteral("SELECT id_partia FROM magazyn_pozycja WHERE id = :id"));
    asked.ParamByName(u"id").SetAsInteger(issue.Id);
    asked.Open();
    // The issue's choice has to point at the receipt line as it is after the sync, or it would
    // name a line that no longer belongs to the document.
    EXPECT_EQ(asked.Field(0).AsInteger(), pz.Lines[0].Id);

    // A mirror of the other kind for the same source is refused; an empty one goes.
    EXPECT_EQ(Refusal([&] {
                  // One source can't have a purchase receipt and a sale issue at once; the message
                  // names the document that already exists.
                  FRepo->SyncSourceDocument(1, sdkSale, ssPurchaseInvoice, 40, QStringLiteral("FZ 1"), QDate(2026, 3, 1),
                                            {TStockSourceItem::Make(1, M("1"), M("1"), QString())}, QStringLiteral("jan"));
              }),
              "Faktura FZ 1 ma już dokument magazynowy innego rodzaju (PZ 1/2026).");
    FRepo->RemoveSourceDocument(1, ssPurchaseInvoice, 40);
    EXPECT_TRUE(FRepo->GetSourceDocuments(1, ssPurchaseInvoice, 40).empty());
}

TEST(StockSourceItems, SetsAndUnitsOfASale)
{
    TProduct a;
    a.InitNew(1, pkGoods);
    a.Id = 1;
    a.PurchasePrice = Money::FromInt(2);
    TProduct service;
    service.InitNew(1, pkService);
    service.Id = 2;
    TProduct set;
    set.InitNew(1, pkSet);
    set.Id = 3;
    set.Name = QStringLiteral("Zestaw");
    TProductComponent ca;
    ca.ComponentId = 1;
    ca.Kind = pkGoods;
    ca.Quantity = Money::FromInt(2);
    TProductComponent cb = ca;
    cb.ComponentId = 2;
    cb.Kind = pkService;
    set.Components = {ca, cb};
    // Three sets with 2 pieces of A in each give an issue of 6. The service in the set yields no
    // line. Plain A is sold once and returned once, 1 - 1 = 0, and isn't netted with the pieces
    // taken by the set.
    const TStockLineArray lines = LinesFromSourceItems(
        sdkSale, {TStockSourceItem::Make(3, Money::FromInt(3), Money::FromInt(10), QString()),
                  TStockSourceItem::Make(1, Money::FromInt(1), Money::FromInt(5), QString()),
                  TStockSourceItem::Make(1, Money::FromInt(-1), Money::FromInt(5), QString())},
        {a, service, set});
    ASSERT_EQ(lines.size(), 1u); // the plain goods came out at 0
    EXPECT_EQ(lines[0].Quantity, Money::FromInt(-6));
    EXPECT_EQ(lines[0].Role, slrComponent);
    // The line remembers the set it came from, so the goods issued can still be shown under the
    // product that was sold.
    EXPECT_EQ(lines[0].SetId, 3);
    EXPECT_EQ(lines[0].SetName, QStringLiteral("Zestaw"));
    // The document kind is checked even when there are no items to convert.
    EXPECT_THROW(LinesFromSourceItems(sdkAssembly, {}, {}), EProductError);
}

TEST_F(StockDocumentRepositoryTest, ListsCountTransferItemsOnceAndValueBothHalves)
{
    const TWarehouse shop = Shop();
    const TStockDocument pw = Document(sdkReceipt, 1);
    Line(pw.Id, "3", "1");
    Line(pw.Id, "5", "2");
    const TStockDocument mm = Document(sdkTransfer, 3, 0, shop.Id);
    // 3 pieces at 1 and 1 at 2 make 5, the value shown in both the income and the outcome of the
    // transfer.
    Line(mm.Id, "4", "0");
    const TStockDocument rw = Document(sdkIssue, 3);
    // The first layer went to the shop, so this piece comes from the second receipt and costs 2.
    Line(rw.Id, "1", "0");

    struct Case {
        int Year;
        TStockDocumentKinds Kinds;
        QString Expected; // number lines income outcome, newest first
    } cases[] = {
        {0, {}, QStringLiteral("RW 1/2026 1 0 2 | MM 1/2026 1 5 5 | PW 1/2026 2 13 0")},
        {2026, {sdkReceipt, sdkIssue}, QStringLiteral("RW 1/2026 1 0 2 | PW 1/2026 2 13 0")},
        {2025, {}, QString()},
    };
    for (const Case& c : cases) {
        QStringList rows;
        for (const TStockDocument& d : FRepo->GetDocuments(1, c.Year, c.Kinds)) {
            // The list carries headers with totals only; lines have to be read through
            // RequireDocument.
            EXPECT_TRUE(d.Lines.empty());
            rows << QStringLiteral("%1 %2 %3 %4")
                        .arg(d.Number())
                        .arg(d.LineCount)
                        .arg(d.IncomeValue.ToString(), d.OutcomeValue.ToString());
        }
        EXPECT_EQ(rows.join(QStringLiteral(" | ")), c.Expected) << c.Year;
    }
    EXPECT_EQ(FRepo->GetDocumentYears(1), QList<int>{2026});

    // The turnover of the shop, and of everything up to the first day.
    const TStockTurnoverMovementArray inShop = FRepo->GetTurnoverMovements(1, QDate(), shop.Id);
    ASSERT_EQ(inShop.size(), 1u);
    EXPECT_EQ(inShop[0].Quantity, M("4"));
    EXPECT_EQ(inShop[0].Value(), M("5"));
    EXPECT_EQ(FRepo->GetTurnoverMovements(1, QDate(2026, 3, 1), -1).size(), 2u);
    // Two receipt lines, two halves of the transfer and one issue line. A transfer counts twice
    // here, unlike in the document list.
    EXPECT_EQ(FRepo->GetTurnoverMovements(1, QDate(2026, 3, 3), -1).size(), 5u);

    TStockDocument found;
    EXPECT_FALSE(FRepo->FindSourceDocument(1, ssSalesInvoice, 7, found));
    // Turns the internal issue, the only document of kind 2, into the mirror of sales invoice 7
    // without going through a sync.
    Exec("UPDATE magazyn_dokument SET zrodlo = 1, id_zrodlo = 7 WHERE rodzaj = 2");
    ASSERT_TRUE(FRepo->FindSourceDocument(1, ssSalesInvoice, 7, found));
    EXPECT_EQ(found.Id, rw.Id);
    EXPECT_EQ(found.Lines.size(), 1u);
}

TEST_F(StockDocumentRepositoryTest, BatchesAreSetOnReceiptsAndChosenByIssues)
{
    const TStockLine first = Line(Document(sdkReceipt, 1).Id, "10", "1");
    const TStockLine second = Line(Document(sdkReceipt, 2).Id, "10", "2");
    const TStockDocument rw = Document(sdkIssue, 3);
    const TStockLine issue = Line(rw.Id, "5", "0");

    // Spaces around the batch number are trimmed before it is stored. The 0 means that no receipt
    // is chosen, as fits a line that is itself a receipt.
    FRepo->SetLineBatch(first.Id, QStringLiteral("  L-1  "), QDate(2026, 6, 1), 0, QStringLiteral("ewa"));
    FRepo->SetLineBatch(second.Id, QStringLiteral("L-2"), QDate(), 0, QStringLiteral("ewa"));
    // Naming the batches doesn't change the order of the layers: the issue still draws from the
    // oldest receipt, at 1.
    EXPECT_EQ(FRepo->RequireDocument(rw.Id).Lines[0].Price, M("1"));

    // The issue asks for the second receipt and is priced from it.
    FRepo->SetLineBatch(issue.Id, QString(), QDate(), second.Id, QStringLiteral("ewa"));
    EXPECT_EQ(FRepo->RequireDocument(rw.Id).Lines[0].Price, M("2"));
    const TStockBatchUseArray uses = FRepo->GetLineBatches(rw.Id);
    ASSERT_EQ(uses.size(), 1u);
    EXPECT_EQ(uses[0].SourceLineId, second.Id);
    EXPECT_EQ(uses[0].Batch, QStringLiteral("L-2"));

    QStringList layers;
    for (const TStockBatch& b : FRepo->GetBatches(1, 0, -1))
        layers << QStringLiteral("%1 %2 %3 %4").arg(b.DocumentNumber, b.Batch, b.Quantity.ToString(),
                                                    b.Expiry.toString(Qt::ISODate));
    // The first layer is whole again and the second is down to 10 - 5. An invalid date prints as
    // nothing, hence the space at the end.
    EXPECT_EQ(layers.join(QStringLiteral(", ")), QStringLiteral("PW 1/2026 L-1 10 2026-06-01, PW 2/2026 L-2 5 "));
    EXPECT_TRUE(FRepo->GetBatches(1, 0, 5).empty());

    struct Case {
        int LineId;
        QString Batch;
        int BatchLineId;
        std::string Expected;
    } refusals[] = {
        {issue.Id, QString(), issue.Id, "Wskazana partia nie jest przychodem tego towaru - wybierz partię z listy."},
        {first.Id, QString(51, u'x'), 0, "Numer partii może mieć najwyżej 50 znaków."},
        {999, QString(), 0, "Nie znaleziono pozycji dokumentu - mogła zostać usunięta."},
    };
    for (const Case& c : refusals)
        EXPECT_EQ(Refusal([&] { FRepo->SetLineBatch(c.LineId, c.Batch, QDate(), c.BatchLineId, QStringLiteral("ewa")); }),
                  c.Expected);
}

TEST_F(StockDocumentRepositoryTest, AReceiptLineSplitsIntoBatchesRightBelowIt)
{
    Exec("INSERT INTO towar (id_firma, rodzaj, kod, nazwa, jednostka, stawka_vat) VALUES (1, 1, 'B', 'Towar B', 'szt.', '23')");
    const int b = Scalar("SELECT id FROM towar WHERE kod = 'B'").toInt();
    const TStockDocument pw = Document(sdkReceipt, 1);
    const TStockLine a = Line(pw.Id, "10", "3");
    Line(pw.Id, "2", "1", b);

    TStockLineBatchSplitArray splits;
    // Inner runs of spaces are reduced as well as the outer ones, so this batch is stored as "L
    // 1".
    AddBatchSplit(splits, TStockLineBatchSplit::Make(M("4"), QStringLiteral(" L  1 "), QDate(2026, 6, 1)));
    AddBatchSplit(splits, TStockLineBatchSplit::Make(M("6"), QStringLiteral("L-2"), QDate()));
    EXPECT_EQ(BatchSplitCount(splits), 2);
    // The parts have to add up to the quantity of the line exactly: 4 + 6 = 10.
    EXPECT_EQ(BatchSplitQuantity(splits), M("10"));
    FRepo->SplitLineBatches(a.Id, splits, QStringLiteral("ewa"));

    QStringList lines;
    for (const TStockLine& l : FRepo->RequireDocument(pw.Id).Lines)
        lines << QStringLiteral("%1 %2 %3x%4 %5 %6")
                     .arg(l.Position)
                     .arg(l.ProductId)
                     .arg(l.Quantity.ToString(), l.Price.ToString(), l.Batch, l.Expiry.toString(Qt::ISODate));
    // The original line shrinks to the first part, the second part goes in at position 2, and the
    // line of product B moves from 2 to 3.
    EXPECT_EQ(lines.join(QStringLiteral(", ")),
              QStringLiteral("1 1 4x3 L 1 2026-06-01, 2 1 6x3 L-2 , 3 %1 2x1  ").arg(b));
    // The first part keeps the id, so references to the original line stay valid.
    EXPECT_EQ(FRepo->RequireDocument(pw.Id).Lines[0].Id, a.Id);
    EXPECT_EQ(FRepo->GetBatches(1, 1, -1).size(), 2u);
    // A split only divides the quantity and leaves the stock as it was.
    EXPECT_EQ(FRepo->StockOf(1, 0, -1), M("10"));
}

TEST_F(StockDocumentRepositoryTest, SplitsOfTheWrongLineOrSumAreRefusedAndChangeNothing)
{
    const TWarehouse shop = Shop();
    const TStockLine receipt = Line(Document(sdkReceipt, 1).Id, "10", "1");
    const TStockLine issue = Line(Document(sdkIssue, 2).Id, "1", "0");
    const TStockLine moved = Line(Document(sdkTransfer, 3, 0, shop.Id).Id, "2", "0");
    // Each pair is a quantity and the length of a batch number, filled with that many x
    // characters.
    const auto parts = [](std::initializer_list<std::pair<const char*, int>> items) {
        TStockLineBatchSplitArray splits;
        for (const auto& [quantity, batchLength] : items)
            AddBatchSplit(splits, TStockLineBatchSplit::Make(M(quantity), QString(batchLength, u'x'), QDate()));
        return splits;
    };
    struct Case {
        int LineId;
        TStockLineBatchSplitArray Splits;
        std::string Expected;
    } refusals[] = {
        {receipt.Id, parts({{"4", 1}, {"5", 1}}), "Suma ilości partii (9) musi być równa ilości pozycji (10)."},
        {receipt.Id, parts({}), "Podaj partie pozycji."},
        {receipt.Id, parts({{"10", 1}, {"0", 1}}), "Ilość partii musi być większa od zera."},
        {receipt.Id, parts({{"10", 51}}), "Numer partii może mieć najwyżej 50 znaków."},
        {issue.Id, parts({{"1", 1}}), "Na partie dzieli się tylko pozycję przychodu (PW, PZ)."},
        {moved.Id, parts({{"2", 1}}), "Na partie dzieli się tylko pozycję przychodu (PW, PZ)."},
        {999, parts({{"1", 1}}), "Nie znaleziono pozycji dokumentu - mogła zostać usunięta."},
    };
    for (const Case& c : refusals)
        EXPECT_EQ(Refusal([&] { FRepo->SplitLineBatches(c.LineId, c.Splits, QStringLiteral("ewa")); }), c.Expected);
    // One receipt line, one issue line and the two halves of the transfer, as before the attempts.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM magazyn_pozycja").toInt(), 4);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM magazyn_pozycja WHERE partia IS NOT NULL").toInt(), 0);
}

TEST_F(StockDocumentRepositoryTest, AnIssueForAnOrderRealisesItsLinesInOrder)
{
    Line(Document(sdkReceipt, 1).Id, "20", "1");
    Exec("INSERT INTO zamowienie (id_firma, rodzaj, rok, numer_kolejny, data, kontrahent_nazwa) "
         "VALUES (1, 1, 2026, 1, '2026-03-01', 'Klient')");
    // Inserted against their positions on purpose: the line with id 1 stands second and the one
    // with id 2 first, so filling by id would give a different result from filling by position.
    Exec("INSERT INTO zamowienie_pozycja (id_zamowienie, kolejnosc, id_towar, ilosc) VALUES (1, 2, 1, 8)");
    Exec("INSERT INTO zamowienie_pozycja (id_zamowienie, kolejnosc, id_towar, ilosc) VALUES (1, 1, 1, 4)");
    TStockDocument wz;
    wz.InitNew(1, sdkSale, QDate(2026, 3, 5));
    wz.Party = TStockParty::Make(0, QStringLiteral("Klient"), QString());
    wz.OrderId = 1;
    FRepo->SaveDocument(wz, QStringLiteral("jan"));
    // Runs a new query on each call, because the realisation rows change with every saved line.
    // Ordering by id shows the sequence in which they were written.
    const auto realized = [&] {
        QStringList rows;
        TDbQuery q(FDb.Connection(), QStringLiteral("SELECT id_zamowienie_pozycja, ilosc, numer_dokumentu "
                                                    "FROM zamowienie_realizacja ORDER BY id"));
        q.Open();
        while (!q.Eof()) {
            rows << QStringLiteral("%1: %2 %3").arg(q.Field(0).AsInteger()).arg(q.Field(1).AsString(), q.Field(2).AsString());
            q.Next();
        }
        return rows.join(QStringLiteral(", "));
    };
    // The line of position 1 is filled first; what the order does not ask for is not recorded.
    const TStockLine first = Line(wz.Id, "10", "0");
    // The issue of 10 first fills the 4 of position 1, then puts the other 6 on position 2.
    EXPECT_EQ(realized(), QStringLiteral("2: 4 WZ 1/2026, 1: 6 WZ 1/2026"));
    Line(wz.Id, "5", "0");
    // 15 pieces are now issued against 12 ordered. Position 2 takes its full 8 and the remaining 3
    // are left out of the realisation.
    EXPECT_EQ(realized(), QStringLiteral("2: 4 WZ 1/2026, 1: 8 WZ 1/2026"));
    FRepo->DeleteLine(first.Id, QStringLiteral("jan"));
    // The realisation is worked out again from the line that is left: its 5 pieces give 4 to
    // position 1 and 1 to position 2.
    EXPECT_EQ(realized(), QStringLiteral("2: 4 WZ 1/2026, 1: 1 WZ 1/2026"));
}

TEST_F(StockDocumentRepositoryTest, DeliveryReceiptsArePricedFromTheirInvoice)
{
    // Source 7 marks a receipt from a delivery. It is inserted directly, since saving one requires
    // a registered delivery check, and it has price 0 because its invoice hasn't arrived.
    Exec("INSERT INTO magazyn_dokument (id_firma, rodzaj, rok, numer_kolejny, data, zrodlo) "
         "VALUES (1, 3, 2026, 1, '2026-03-01', 7)");
    Exec("INSERT INTO magazyn_pozycja (id_magazyn_dokument, kolejnosc, id_towar, ilosc, cena) VALUES (1, 1, 1, 10, 0)");
    // The raw insert created no layers, so they are built here before the issue draws on them.
    FRepo->RebuildFifo(1);
    const TStockDocument rw = Document(sdkIssue, 2);
    Line(rw.Id, "4", "0");
    EXPECT_EQ(FRepo->GetDeliveryReceipts(1, true, 0).size(), 1u);

    // The receipt's 10 pieces are covered by two invoice lines: (6 * 2 + 4 * 2.5) / 10 = 2.2. The
    // third item is a product the receipt doesn't contain and has no influence on the price.
    const TStockSourceItemArray items{TStockSourceItem::Make(1, M("6"), M("2"), QString()),
                                      TStockSourceItem::Make(1, M("4"), M("2.5"), QString()),
                                      TStockSourceItem::Make(2, M("1"), M("100"), QString())};
    FRepo->LinkPurchaseInvoice(1, 77, QStringLiteral(" FZ   7/2026 "), items, QStringLiteral("ewa"));
    const TStockDocument linked = FRepo->RequireDocument(1);
    EXPECT_EQ(linked.PurchaseInvoiceId, 77);
    // Spaces around and inside the invoice number are normalised before it is stored.
    EXPECT_EQ(linked.PurchaseInvoiceNumber, QStringLiteral("FZ 7/2026"));
    EXPECT_EQ(linked.Lines[0].Price, M("2.2"));
    // The issue drawn from the receipt takes the new cost, and so does the card.
    EXPECT_EQ(FRepo->RequireDocument(rw.Id).Lines[0].Price, M("2.2"));
    EXPECT_EQ(Scalar("SELECT cena_zakupu FROM towar WHERE id = 1").toDouble(), 2.2);
    // With the flag set only receipts still waiting for an invoice are listed; without it the list
    // can be narrowed to one invoice.
    EXPECT_TRUE(FRepo->GetDeliveryReceipts(1, true, 0).empty());
    EXPECT_EQ(FRepo->GetDeliveryReceipts(1, false, 77).size(), 1u);

    struct Case {
        int DocumentId;
        int InvoiceId;
        std::string Expected;
    } refusals[] = {
        {1, 0, "Wybierz fakturę zakupu."},
        {1, 78, "Do dokumentu PZ 1/2026 dołączono już fakturę FZ 7/2026."},
        {rw.Id, 77, "Dokument RW 1/2026 nie jest przyjęciem z dostawy (PZ bez faktury)."},
    };
    for (const Case& c : refusals)
        EXPECT_EQ(Refusal([&] { FRepo->LinkPurchaseInvoice(c.DocumentId, c.InvoiceId, QString(), items,
                                                           QStringLiteral("ewa")); }),
                  c.Expected);

    // The result is the number of receipts released. An invoice id of 0 matches nothing, and a
    // second call finds nothing left to release.
    EXPECT_EQ(FRepo->UnlinkPurchaseInvoice(1, 0), 0);
    EXPECT_EQ(FRepo->UnlinkPurchaseInvoice(1, 77), 1);
    EXPECT_EQ(FRepo->UnlinkPurchaseInvoice(1, 77), 0);
    // Unlinking leaves the cost as the invoice set it and doesn't go back to 0.
    EXPECT_EQ(FRepo->RequireDocument(1).Lines[0].Price, M("2.2"));
}

TEST_F(StockDocumentRepositoryTest, ExternalIssuesAreLinkedToTheInvoiceNamingThem)
{
    for (const char* sequence : {"1", "2"})
        Exec(QStringLiteral("INSERT INTO magazyn_dokument (id_firma, rodzaj, rok, numer_kolejny, data, id_kontrahent, "
                            "kontrahent_nazwa) VALUES (1, 4, 2026, %1, '2026-03-0%1', 3, 'Odbiorca')")
                 .arg(QString::fromLatin1(sequence)).toUtf8().constData());
    const TStockDocument first = FRepo->RequireDocument(1);
    TStockDocument found;
    // People type the number by hand, so case and spaces don't matter.
    for (const char* typed : {"WZ 1/2026", " wz1 / 2026 ", "Wz1/2026"}) {
        ASSERT_TRUE(FRepo->FindExternalIssue(1, QString::fromUtf8(typed), found)) << typed;
        EXPECT_EQ(found.Id, first.Id);
    }
    // Another document kind, a missing number, a dash for the slash, an unknown number and an
    // empty text must each find nothing.
    for (const char* typed : {"PZ 1/2026", "WZ /2026", "WZ 1-2026", "WZ 9/2026", ""})
        EXPECT_FALSE(FRepo->FindExternalIssue(1, QString::fromUtf8(typed), found)) << typed;

    QStringList warnings;
    // Attaches the second issue to invoice 5 first, so that the next call meets one that is
    // already taken.
    FRepo->LinkInvoice(1, {QStringLiteral("WZ 2/2026")}, 5, QStringLiteral("FV 5/2026"), warnings);
    // Four names, one link: the first is free, the second doesn't exist, the third belongs to
    // invoice 5 and the blank one is skipped without a warning. Problems are collected as warnings
    // and don't stop the names that can be linked.
    const std::vector<TStockDocument> linked = FRepo->LinkInvoice(
        1, {QStringLiteral("wz 1/2026"), QStringLiteral("WZ 7/2026"), QStringLiteral("WZ 2/2026"), QStringLiteral(" ")},
        9, QStringLiteral(" FV  9/2026 "), warnings);
    ASSERT_EQ(linked.size(), 1u);
    EXPECT_EQ(linked[0].Id, first.Id);
    EXPECT_EQ(linked[0].InvoiceNumber, QStringLiteral("FV 9/2026"));
    EXPECT_EQ(warnings, (QStringList{QStringLiteral("nie znaleziono wydania zewnętrznego WZ 7/2026"),
                                     QStringLiteral("do wydania WZ 2/2026 wystawiono już fakturę FV 5/2026")}));
    // The flag limits the list to issues without an invoice, and both have one by now. The last
    // argument filters by contractor, where 0 means any.
    EXPECT_EQ(FRepo->GetExternalIssues(1, true, 0).size(), 0u);
    EXPECT_EQ(FRepo->GetExternalIssues(1, false, 0).size(), 2u);
    EXPECT_EQ(FRepo->GetExternalIssues(1, false, 3).size(), 2u);
    EXPECT_TRUE(FRepo->GetExternalIssues(1, false, 4).empty());
    EXPECT_EQ(Refusal([&] { FRepo->LinkInvoice(1, {}, 0, QString(), warnings); }),
              "Wydanie łączy się tylko z zapisaną fakturą.");

    // An empty list leaves the invoice without issues.
    EXPECT_TRUE(FRepo->LinkInvoice(1, {}, 9, QString(), warnings).empty());
    EXPECT_TRUE(FRepo->GetInvoiceIssues(1, 9).empty());
    // Only WZ 2/2026 was held by invoice 5. Once it is released both issues wait for an invoice
    // again.
    EXPECT_EQ(FRepo->UnlinkInvoice(1, 5), 1);
    EXPECT_EQ(FRepo->GetExternalIssues(1, true, 0).size(), 2u);
}

TEST_F(StockDocumentRepositoryTest, ASliceMovedByATransferNamesItsReceiptNotTheTransfer)
{
    const TWarehouse shop = Shop();
    const TStockLine first = Line(Document(sdkReceipt, 1).Id, "3", "1");
    Line(Document(sdkReceipt, 2).Id, "5", "2");
    FRepo->SetLineBatch(first.Id, QStringLiteral("L-1"), QDate(2026, 6, 1), 0, QStringLiteral("ewa"));
    // The 4 pieces are the 3 of the first receipt and 1 of the second, so the shop holds two
    // separate slices.
    Line(Document(sdkTransfer, 3, 0, shop.Id).Id, "4", "0");

    QStringList shown;
    // Each slice keeps the number and date of the receipt it came from, though the transfer on 3
    // March brought it here. A caption without a batch number starts directly with the receipt.
    for (const TStockBatch& b : FRepo->GetBatches(1, 0, shop.Id))
        shown << QStringLiteral("%1 %2 | %3").arg(b.DocumentNumber, b.Date.toString(Qt::ISODate), b.Caption());
    EXPECT_EQ(shown, QStringList({QStringLiteral("PW 1/2026 2026-03-01 | partia L-1, ważna do 01.06.2026 (PW 1/2026 z "
                                                 "01.03.2026) - 3 szt."),
                                  QStringLiteral("PW 2/2026 2026-03-02 | (PW 2/2026 z 02.03.2026) - 1 szt.")}));
    // What stayed behind is unchanged.
    QStringList left;
    for (const TStockBatch& b : FRepo->GetBatches(1, 0, 0))
        left << b.DocumentNumber + u' ' + b.Quantity.ToString();
    // The first receipt is used up, and 5 - 1 = 4 pieces of the second stay in the main warehouse.
    EXPECT_EQ(left, QStringList{QStringLiteral("PW 2/2026 4")});
}

} // namespace
} // namespace vendaro
