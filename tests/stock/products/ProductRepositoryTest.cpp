/*
 * Checks the product schema and the FIFO rebuild against a real SQLite file. One group of tests
 * reads the migrated tables and tries rows that the constraints must take or refuse; another
 * inserts stock lines with raw SQL, calls RebuildFifo and reads the prices and layers it wrote.
 * The last test builds a database at version 8, fills it, and lets CreateSchema carry it on, so
 * that the change to FIFO is tested with stock already present.
 */
#include "stock/products/ProductDatabaseTest.h"
#include "stock/products/ProductSchema.h"

namespace vendaro {
namespace {

using test::M;

class ProductRepositoryTest : public test::ProductDatabaseTest {
protected:
    // Returns the id of a new goods row in company 1. The code also serves as the name, through
    // the one parameter :kod used twice.
    int AddGoods(const QString& code, const char* purchasePrice)
    {
        TDbQuery q(Db(), QStringLiteral("INSERT INTO towar (id_firma, rodzaj, kod, nazwa, jednostka, stawka_vat, cena_zakupu) "
                                        "VALUES (1, 1, :kod, :kod, 'szt.', '23', :cena)"));
        q.ParamByName(u"kod").SetAsString(code);
        q.ParamByName(u"cena").SetAsBCD(M(purchasePrice));
        q.ExecSQL();
        return int(q.LastInsertId());
    }
};

TEST_F(ProductRepositoryTest, ANewDatabaseReachesVersionElevenWithItsFifoStart)
{
    EXPECT_EQ(TDbMigrator::Global().CurrentVersion(Db(), kProductMigrationModule), 11);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM magazyn_fifo").toInt(), 1);
    // The boundary is the highest line id that existed when FIFO started, so with no lines it is 0
    // and later lines count as FIFO stock.
    EXPECT_EQ(Scalar("SELECT granica_pozycji FROM magazyn_fifo").toInt(), 0);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM magazyn_fifo_otwarcie").toInt(), 0);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM magazyn_partia").toInt(), 0);
    // The descriptions as the migrator records them.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM wersja_bazy WHERE modul = 'Towary'").toInt(), 11);
}

TEST_F(ProductRepositoryTest, TheWidenedChecksAcceptNewCodesAndASecondConnectionSeesThem)
{
    // SQLite keeps the CREATE TABLE text in sqlite_master, so the widened CHECK can be found there
    // as plain text.
    EXPECT_NE(Scalar("SELECT sql FROM sqlite_master WHERE name = 'magazyn_dokument'").toString().indexOf(
                  QStringLiteral("rodzaj BETWEEN 1 AND 20")),
              -1);
    const int product = AddGoods(QStringLiteral("A"), "1");
    auto other = FDb.OpenAnother();
    // Kind 7 and source 3 both lie outside the narrow bounds of version 1 (kinds 1 to 6, sources 0
    // to 2), so this insert passes only if both checks were widened. The same goes for role 3
    // below, where the old limit was 2.
    TDbQuery(*other, QStringLiteral("INSERT INTO magazyn_dokument (id_firma, rodzaj, rok, numer_kolejny, data, zrodlo) "
                                    "VALUES (1, 7, 2026, 1, '2026-03-01 00:00:00.000', 3)"))
        .ExecSQL();
    // Document 1 is the row inserted just above, the first in a new table.
    TDbQuery line(*other, QStringLiteral("INSERT INTO magazyn_pozycja (id_magazyn_dokument, kolejnosc, id_towar, ilosc, rola) "
                                         "VALUES (1, 1, :towar, 1, 3)"));
    line.ParamByName(u"towar").SetAsInteger(product);
    line.ExecSQL();
    EXPECT_EQ(Scalar("SELECT rola FROM magazyn_pozycja").toInt(), 3);
    // The bounds still hold beyond 20.
    EXPECT_ANY_THROW(Exec("INSERT INTO magazyn_dokument (id_firma, rodzaj, rok, numer_kolejny, data) "
                          "VALUES (1, 21, 2026, 2, '2026-03-01 00:00:00.000')"));
}

TEST_F(ProductRepositoryTest, TheConstraintsRefuseWhatTheyForbid)
{
    const int a = AddGoods(QStringLiteral("A"), "1");
    const int b = AddGoods(QStringLiteral("B"), "1");
    const QString component = QStringLiteral("INSERT INTO towar_skladnik (id_towar, id_towar_skladnik, kolejnosc, ilosc) "
                                             "VALUES (%1, %2, 1, 1)");
    // This first insert must succeed, or the refusal of the same pair on the next line would prove
    // nothing about uniqueness.
    Exec(component.arg(a).arg(b));
    EXPECT_ANY_THROW(Exec(component.arg(a).arg(b)));
    // A product can't be its own component.
    EXPECT_ANY_THROW(Exec(component.arg(a).arg(a)));
    Exec("INSERT INTO cennik (id_firma, nazwa) VALUES (1, 'Hurt')");
    // A price list line names either a product or a group, so giving both is refused.
    EXPECT_ANY_THROW(Exec("INSERT INTO cennik_pozycja (id_cennik, id_towar, grupa, rabat) VALUES (1, 1, 'g', 5)"));
    // A group line with neither a price nor a discount has no effect on a price and is refused;
    // the same line with a discount of 15 is accepted below.
    EXPECT_ANY_THROW(Exec("INSERT INTO cennik_pozycja (id_cennik, grupa) VALUES (1, 'g')"));
    Exec("INSERT INTO cennik_pozycja (id_cennik, grupa, rabat) VALUES (1, 'napoje', 15)");
    Exec("INSERT INTO cennik_kontrahent (id_firma, id_kontrahent, id_cennik) VALUES (1, 5, 1)");
    // One contractor has at most one price list in a company.
    EXPECT_ANY_THROW(Exec("INSERT INTO cennik_kontrahent (id_firma, id_kontrahent, id_cennik) VALUES (1, 5, 1)"));
    Exec("INSERT INTO inwentaryzacja (id_firma, rok, numer_kolejny, data) VALUES (1, 2026, 1, '2026-03-01 00:00:00.000')");
    Exec(QStringLiteral("INSERT INTO inwentaryzacja_pozycja (id_inwentaryzacja, kolejnosc, id_towar, spisano) VALUES (1, 1, %1, 0)").arg(a));
    // Product b and position 2 are both still free in this count, so the quantity of -1 is the
    // only ground for refusal. The line before shows that a counted quantity of 0 is allowed.
    EXPECT_ANY_THROW(Exec(QStringLiteral("INSERT INTO inwentaryzacja_pozycja (id_inwentaryzacja, kolejnosc, id_towar, spisano) "
                                         "VALUES (1, 2, %1, -1)").arg(b)));
}

// Traces one issue across two receipts. 15 pieces take 10 at 1 and 5 at 2, which costs 20, and 20
// / 15 rounds to 1.3333. What stays is a single layer of 5 at 2. The card's purchase price of 5
// plays no part, because receipts cover the whole issue.
TEST_F(ProductRepositoryTest, FifoRebuildPricesTheIssueAndStoresTheLayer)
{
    const int product = AddGoods(QStringLiteral("A"), "5");
    AddLine(1, 1, QDate(2026, 3, 1), product, "10", "1");
    AddLine(1, 2, QDate(2026, 3, 2), product, "10", "2");
    const int issue = AddLine(2, 1, QDate(2026, 3, 3), product, "-15", "0");
    // The lines were inserted past the repository, so no layers exist and the issue still has
    // price 0 until this call.
    FProducts->RebuildFifo(product);
    TDbQuery q(Db(), QStringLiteral("SELECT cena FROM magazyn_pozycja WHERE id = :id"));
    q.ParamByName(u"id").SetAsInteger(issue);
    q.Open();
    EXPECT_EQ(q.Field(0).AsMoney(), M("1.3333"));
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM magazyn_partia").toInt(), 1);
    TDbQuery layer(Db(), QStringLiteral("SELECT ilosc, cena FROM magazyn_partia"));
    layer.Open();
    EXPECT_EQ(layer.Field(0).AsMoney(), M("5"));
    EXPECT_EQ(layer.Field(1).AsMoney(), M("2"));
    // One row for each layer the issue drew from: 10 pieces of the first receipt and 5 of the
    // second.
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM magazyn_rozchod_partii").toInt(), 2);
    // A second run changes nothing.
    FProducts->RebuildFifo(product);
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM magazyn_partia").toInt(), 1);
    // The valuation includes its end date: both receipts count, 10 + 10, while the issue of 3
    // March is left out. Warehouse -1 means all warehouses together.
    EXPECT_EQ(FProducts->FifoOf(product, QDate(2026, 3, 2)).Quantity(-1), M("20"));
}

TEST_F(ProductRepositoryTest, TheRebuildJoinsTheCallersTransaction)
{
    const int product = AddGoods(QStringLiteral("A"), "5");
    AddLine(1, 1, QDate(2026, 3, 1), product, "10", "1");
    // The rebuild must not commit by itself. If it did, the layer of 10 pieces would survive the
    // rollback and the count below would be 1.
    Db().StartTransaction();
    FProducts->RebuildFifo(product);
    Db().Rollback();
    EXPECT_EQ(Scalar("SELECT COUNT(*) FROM magazyn_partia").toInt(), 0);
}

// A database of version 8 with stock documents: step 9 starts FIFO from them.
TEST(ProductSchemaTest, AVersionEightDatabaseGetsItsFifoStart)
{
    test::TTempDatabase db;
    TDbConnection& c = db.Connection();
    RegisterCompanyMigrations();
    QString error;
    ASSERT_TRUE(TDbMigrator::Global().MigrateModule(c, QStringLiteral("Firmy"), error));
    // Steps 1 to 8 alone, on a migrator of their own, recorded as the global one records them.
    TDbMigrator old;
    for (int version = 1; version <= 8; ++version)
        old.AddProc(kProductMigrationModule, version, QStringLiteral("krok %1").arg(version), [version](TDbConnection& conn) {
            // The narrow checks are widened before the statements of the same version run, table
            // by table: documents in step 2, lines in step 3.
            if (version == 2)
                RewriteSqliteCheck(conn, QStringLiteral("magazyn_dokument"),
                                   {{QStringLiteral("rodzaj BETWEEN 1 AND 6"), QStringLiteral("rodzaj BETWEEN 1 AND 20")},
                                    {QStringLiteral("zrodlo BETWEEN 0 AND 2"), QStringLiteral("zrodlo BETWEEN 0 AND 20")}});
            if (version == 3)
                RewriteSqliteCheck(conn, QStringLiteral("magazyn_pozycja"),
                                   {{QStringLiteral("rola BETWEEN 1 AND 2"), QStringLiteral("rola BETWEEN 1 AND 20")}});
            for (const QString& sql : ProductSchemaStatements(conn, version))
                conn.ExecDirect(sql);
        });
    // Since the steps are recorded under the product module's own name, CreateSchema below finds
    // version 8 and runs only the later ones.
    ASSERT_TRUE(old.MigrateModule(c, kProductMigrationModule, error)) << error.toStdString();
    const auto exec = [&c](const QString& sql) { TDbQuery(c, sql).ExecSQL(); };
    exec("INSERT INTO firma (nazwa_skrocona, nazwa, nip) VALUES ('F', 'F', '5260250274')");
    exec("INSERT INTO magazyn (id_firma, kod, nazwa) VALUES (1, 'SKLEP', 'Sklep')");
    // The ids follow the order of insertion: goods A is 1, goods B is 2, service U is 3 and goods
    // C, without a purchase price, is 4.
    exec("INSERT INTO towar (id_firma, rodzaj, kod, nazwa, jednostka, stawka_vat, cena_zakupu) VALUES (1, 1, 'A', 'A', 'szt.', '23', 2.5)");
    exec("INSERT INTO towar (id_firma, rodzaj, kod, nazwa, jednostka, stawka_vat, cena_zakupu) VALUES (1, 1, 'B', 'B', 'szt.', '23', 2.5)");
    exec("INSERT INTO towar (id_firma, rodzaj, kod, nazwa, jednostka, stawka_vat) VALUES (1, 2, 'U', 'U', 'usł.', '23')");
    exec("INSERT INTO towar (id_firma, rodzaj, kod, nazwa, jednostka, stawka_vat) VALUES (1, 1, 'C', 'C', 'szt.', '23')");
    exec("INSERT INTO magazyn_dokument (id_firma, rodzaj, rok, numer_kolejny, data) VALUES (1, 1, 2025, 1, '2025-01-02 00:00:00.000')");
    // Stock by product and warehouse after these four lines: product 1 has 10 - 4 = 6 in the main
    // warehouse; product 2 has 3 in the main warehouse and -1 in warehouse 1.
    exec("INSERT INTO magazyn_pozycja (id_magazyn_dokument, kolejnosc, id_towar, ilosc) VALUES (1, 1, 1, 10)");
    exec("INSERT INTO magazyn_pozycja (id_magazyn_dokument, kolejnosc, id_towar, ilosc) VALUES (1, 2, 1, -4)");
    exec("INSERT INTO magazyn_pozycja (id_magazyn_dokument, kolejnosc, id_towar, ilosc) VALUES (1, 3, 2, 3)");
    exec("INSERT INTO magazyn_pozycja (id_magazyn_dokument, kolejnosc, id_towar, ilosc, id_magazyn) VALUES (1, 4, 2, -1, 1)");

    TProductRepository products(c);
    products.CreateSchema();
    TDbQuery q(c, QStringLiteral("SELECT granica_pozycji FROM magazyn_fifo"));
    q.Open();
    // The boundary is the id of the last line present at the change, here the fourth.
    EXPECT_EQ(q.Field(0).AsInteger(), 4);
    TDbQuery opening(c, QStringLiteral("SELECT id_towar, cena FROM magazyn_fifo_otwarcie ORDER BY id_towar"));
    opening.Open();
    std::vector<std::pair<int, Money>> costs;
    for (; !opening.Eof(); opening.Next())
        costs.emplace_back(opening.Field(0).AsInteger(), opening.Field(1).AsMoney());
    // Goods get an opening cost from their card, even with no stock. Service 3 gets no row, and
    // product 4 gets zero because its card has no price.
    const std::vector<std::pair<int, Money>> expectedCosts{{1, M("2.5")}, {2, M("2.5")}, {4, Money()}};
    EXPECT_EQ(costs, expectedCosts);
    TDbQuery batches(c, QStringLiteral("SELECT id_towar, id_magazyn, ilosc, cena FROM magazyn_partia ORDER BY id_towar, id_magazyn"));
    batches.Open();
    std::vector<std::tuple<int, int, Money>> rows;
    for (; !batches.Eof(); batches.Next())
        rows.emplace_back(batches.Field(0).AsInteger(), batches.Field(1).AsInteger(), batches.Field(2).AsMoney());
    // Only positive stock becomes an opening batch, so the -1 of product 2 in warehouse 1 leaves
    // no row and isn't set off against the 3 in the main warehouse.
    const std::vector<std::tuple<int, int, Money>> expected{{1, 0, M("6")}, {2, 0, M("3")}};
    EXPECT_EQ(rows, expected);
    // The opening lines then value as stock from before FIFO.
    const TFifoResult fifo = products.FifoOf(1);
    ASSERT_EQ(fifo.Slices.size(), 1u);
    EXPECT_EQ(fifo.Slices[0].SourceLineId, 0);
    EXPECT_EQ(fifo.Slices[0].Price, M("2.5"));
}

} // namespace
} // namespace vendaro
