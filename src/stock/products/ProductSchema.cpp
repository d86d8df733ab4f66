/*
 * Builds and upgrades the product and stock tables in eleven numbered steps, from one code base
 * for SQLite and SQL Server. RegisterProductMigrations hands the steps to the global migrator;
 * when one runs, RunStep first rewrites CHECK texts if the database is SQLite, then executes the
 * strings returned by ProductSchemaStatements. The step functions assemble those strings with the
 * type words of a TTypes made for the connection. Steps must run in ascending order, because later
 * ones alter or reference earlier tables: step 3 changes tables of step 1, and step 7 references
 * the warehouses of step 3.
 */
#include "stock/products/ProductSchema.h"

#include "stock/products/ProductMath.h"

#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "platform/db/DbQuery.h"

#include <array>
#include <mutex>

namespace vendaro {

// The migrator knows the steps by this text: HasModule and AddProc below must be given the same
// value, or the check for an earlier registration would miss.
const QString kProductMigrationModule = QStringLiteral("Towary");

namespace {

// Entry N - 1 describes version N, and the size of this array is the number of registered steps. A
// new step needs the size raised, a text at the end and a case in ProductSchemaStatements. With
// the size raised but no text added, the last entry would be a null pointer; with no case, the
// step would run and change nothing.
constexpr std::array<const char16_t*, 11> kStepDescriptions{
    u"Towary: kartoteka towarów, usług i zestawów, skład zestawów i receptury, dokumenty magazynowe",
    u"Towary: rodzaje i źródła dokumentów magazynowych - rozliczenie spisu z natury (PW / RW)",
    u"Towary: kilka magazynów - kartoteka magazynów, magazyn dokumentu i pozycji, przesunięcia MM",
    u"Towary: obrót magazynowy - odbiorca wydania zewnętrznego bez faktury, faktura do WZ",
    u"Towary: obrót magazynowy - zamówienia od klientów (ZK) i do dostawców (ZD), realizacje, WZ z zamówienia",
    u"Towary: obrót magazynowy - jednostki alternatywne towarów, jednostka pozycji dokumentów i zamówień, cenniki",
    u"Towary: obrót magazynowy - inwentaryzacja magazynowa (arkusze spisu, PW / RW różnic)",
    u"Towary: obrót magazynowy - spis ślepy (inwentaryzacja bez stanu programu do zamknięcia)",
    u"Towary: wycena FIFO z partiami (numer partii, data ważności, rozchód FEFO), stan otwarcia po cenie zakupu",
    u"Towary: PZ z dostawy bez faktury (magazyn z WMS) - faktura zakupu dołączana później",
    u"Towary: inwentaryzacja - początek i koniec spisu (termin w sekcji INW struktury JPK_MAG (2))",
};

// The column type words of one connection.
struct TTypes {
    // Members are initialised in the order they are declared, not in the order of this list. None
    // of the initialisers reads another member, so both orders give the same result; keep that in
    // mind when adding one that does.
    explicit TTypes(const TDbConnection& c)
        : Server(IsSqlServerConnection(c)), Key(SqlIdentityPrimaryKey(c)), Int(SqlIntegerType(c)),
          Small(SqlSmallIntType(c)), DateTime(SqlDateTimeType(c)), C(c)
    {
    }
    // Asks the dialect on each call because the length is part of the type word, unlike the fixed
    // words kept as strings.
    QString Text(int n) const { return SqlVarcharType(C, n); }
    // SQL Server needs the nullability written out.
    QString Null(const QString& type) const { return Server ? type + QStringLiteral(" NULL") : type; }
    // The second argument is a whole column definition, not just a name: Add("towar", "partie
    // ...") gives "ALTER TABLE towar ADD COLUMN partie ..." on SQLite and the same without COLUMN
    // on SQL Server, whose grammar does not accept that word. On a table that already has rows, a
    // NOT NULL column also needs a DEFAULT, which the callers write into the definition.
    QString Add(const QString& table, const QString& column) const
    {
        return QStringLiteral("ALTER TABLE ") + table + (Server ? QStringLiteral(" ADD ") : QStringLiteral(" ADD COLUMN "))
            + column;
    }
    // Returns a fragment that begins with a comma, so it has to follow a column definition and
    // come before the table constraints, which close the CREATE TABLE. The four author and time
    // columns may be empty, while wersja starts at 0 and cannot be null.
    QString Audit() const
    {
        return QStringLiteral(", utworzyl ") + Null(Text(100)) + QStringLiteral(", data_utworzenia ") + Null(DateTime)
            + QStringLiteral(", zmienil ") + Null(Text(100)) + QStringLiteral(", data_modyfikacji ") + Null(DateTime)
            + QStringLiteral(", wersja ") + Int + QStringLiteral(" DEFAULT 0 NOT NULL");
    }
    // True for SQL Server; false is treated as SQLite throughout, which holds because RunStep
    // refuses other databases before it executes a statement.
    bool Server;
    QString Key, Int, Small, DateTime;
    // Text() reads the connection through this reference, so a TTypes must not outlive it.
    // ProductSchemaStatements keeps its TTypes as a local for that reason.
    const TDbConnection& C;
};

// Shared type of quantities, prices and unit factors: 18 digits, 4 of them after the decimal
// point. It matches the 4 places to which the line builders in StockDocument.cpp round quantities.
const QString kDec = QStringLiteral("DECIMAL(18,4)");

// Turns a UTF-16 literal into a QString so that pieces can be joined with +, which two bare
// literals do not allow. Adjacent u"" literals are merged by the compiler first, so the constraint
// lists below reach this function as one text.
QString L(const char16_t* text) { return QString::fromUtf16(text); }

// Creates the products, the components, the stock documents and their lines. The order of the list
// matters: towar comes before the tables that reference it, and magazyn_dokument before
// magazyn_pozycja. The table firma is referenced but not created here, so it has to exist already.
QStringList Step1(const TTypes& t)
{
    // For amounts that may be left out of an INSERT: they become 0 and are not null, so sums and
    // comparisons need no null handling.
    const QString dec0 = kDec + QStringLiteral(" DEFAULT 0 NOT NULL");
    // A product code is unique within a company, so two companies may use the same one. Document
    // numbers are unique per company, kind and year: number 5 can exist once for kind 1 and once
    // for kind 2 of the same year. A component must have a positive quantity and cannot be the
    // product itself; the CHECK sees one row, so it does not follow longer chains. The range texts
    // for rodzaj, zrodlo and rola are searched for literally by RunStep on SQLite, so changing
    // even a space here would make steps 2 and 3 find nothing to replace.
    return {
        L(u"CREATE TABLE towar (id ") + t.Key + L(u", id_firma ") + t.Int + L(u" NOT NULL, rodzaj ") + t.Small
            + L(u" NOT NULL, kod ") + t.Text(50) + L(u" NOT NULL, nazwa ") + t.Text(512) + L(u" NOT NULL, jednostka ")
            + t.Text(20) + L(u" NOT NULL, stawka_vat ") + t.Text(10) + L(u" NOT NULL, cena_netto ") + dec0
            + L(u", cena_brutto ") + dec0 + L(u", od_brutto ") + t.Small + L(u" DEFAULT 0 NOT NULL, cena_zakupu ")
            + dec0 + L(u", pkwiu ") + t.Null(t.Text(50)) + L(u", cn ") + t.Null(t.Text(50)) + L(u", gtin ")
            + t.Null(t.Text(20)) + L(u", gtu ") + t.Null(t.Text(10)) + L(u", grupa ") + t.Null(t.Text(100))
            + L(u", opis ") + t.Null(t.Text(1000)) + L(u", stan_minimalny ") + dec0 + L(u", aktywny ") + t.Small
            + L(u" DEFAULT 1 NOT NULL") + t.Audit()
            + L(u", CONSTRAINT fk_towar_firma FOREIGN KEY (id_firma) REFERENCES firma (id)"
                u", CONSTRAINT uq_towar_kod UNIQUE (id_firma, kod)"
                u", CONSTRAINT ck_towar_rodzaj CHECK (rodzaj BETWEEN 1 AND 3)"
                u", CONSTRAINT ck_towar_od_brutto CHECK (od_brutto IN (0, 1))"
                u", CONSTRAINT ck_towar_aktywny CHECK (aktywny IN (0, 1)))"),
        L(u"CREATE INDEX ix_towar_firma ON towar (id_firma, rodzaj)"),
        L(u"CREATE TABLE towar_skladnik (id ") + t.Key + L(u", id_towar ") + t.Int + L(u" NOT NULL, id_towar_skladnik ")
            + t.Int + L(u" NOT NULL, kolejnosc ") + t.Small + L(u" NOT NULL, ilosc ") + kDec
            + L(u" NOT NULL"
                u", CONSTRAINT fk_towar_skladnik_towar FOREIGN KEY (id_towar) REFERENCES towar (id)"
                u", CONSTRAINT fk_towar_skladnik_skladnik FOREIGN KEY (id_towar_skladnik) REFERENCES towar (id)"
                u", CONSTRAINT uq_towar_skladnik UNIQUE (id_towar, id_towar_skladnik)"
                u", CONSTRAINT ck_towar_skladnik_ilosc CHECK (ilosc > 0)"
                u", CONSTRAINT ck_towar_skladnik_sam CHECK (id_towar <> id_towar_skladnik))"),
        L(u"CREATE INDEX ix_towar_skladnik_skladnik ON towar_skladnik (id_towar_skladnik)"),
        L(u"CREATE TABLE magazyn_dokument (id ") + t.Key + L(u", id_firma ") + t.Int + L(u" NOT NULL, rodzaj ")
            + t.Small + L(u" NOT NULL, rok ") + t.Small + L(u" NOT NULL, numer_kolejny ") + t.Int
            + L(u" NOT NULL, data ") + t.DateTime + L(u" NOT NULL, opis ") + t.Null(t.Text(500)) + L(u", zrodlo ")
            + t.Small + L(u" DEFAULT 0 NOT NULL, id_zrodlo ") + t.Null(t.Int) + L(u", numer_zrodla ")
            + t.Null(t.Text(256)) + t.Audit()
            + L(u", CONSTRAINT fk_magazyn_dokument_firma FOREIGN KEY (id_firma) REFERENCES firma (id)"
                u", CONSTRAINT uq_magazyn_dokument_numer UNIQUE (id_firma, rodzaj, rok, numer_kolejny)"
                u", CONSTRAINT ck_magazyn_dokument_rodzaj CHECK (rodzaj BETWEEN 1 AND 6)"
                u", CONSTRAINT ck_magazyn_dokument_zrodlo CHECK (zrodlo BETWEEN 0 AND 2))"),
        L(u"CREATE INDEX ix_magazyn_dokument_data ON magazyn_dokument (id_firma, data)"),
        L(u"CREATE INDEX ix_magazyn_dokument_zrodlo ON magazyn_dokument (id_firma, zrodlo, id_zrodlo)"),
        L(u"CREATE TABLE magazyn_pozycja (id ") + t.Key + L(u", id_magazyn_dokument ") + t.Int
            + L(u" NOT NULL, kolejnosc ") + t.Small + L(u" NOT NULL, id_towar ") + t.Int + L(u" NOT NULL, ilosc ")
            + kDec + L(u" NOT NULL, cena ") + dec0 + L(u", rola ") + t.Small + L(u" DEFAULT 1 NOT NULL, id_towar_zestaw ")
            + t.Null(t.Int)
            + L(u", CONSTRAINT fk_magazyn_pozycja_dokument FOREIGN KEY (id_magazyn_dokument) REFERENCES magazyn_dokument (id)"
                u", CONSTRAINT fk_magazyn_pozycja_towar FOREIGN KEY (id_towar) REFERENCES towar (id)"
                u", CONSTRAINT fk_magazyn_pozycja_zestaw FOREIGN KEY (id_towar_zestaw) REFERENCES towar (id)"
                u", CONSTRAINT ck_magazyn_pozycja_rola CHECK (rola BETWEEN 1 AND 2))"),
        L(u"CREATE INDEX ix_magazyn_pozycja_dokument ON magazyn_pozycja (id_magazyn_dokument, kolejnosc)"),
        L(u"CREATE INDEX ix_magazyn_pozycja_towar ON magazyn_pozycja (id_towar)"),
    };
}

// Returns two statements that replace a CHECK under its old name, so that a later step can drop it
// by that name again. The new condition has to accept the rows already stored, since SQL Server
// tests them when the constraint is added; a wider range such as 1 to 20 instead of 1 to 2 does.
QStringList WidenOnServer(const QString& table, const QString& constraint, const QString& check)
{
    return {L(u"ALTER TABLE ") + table + L(u" DROP CONSTRAINT ") + constraint,
            L(u"ALTER TABLE ") + table + L(u" ADD CONSTRAINT ") + constraint + L(u" CHECK (") + check + u')'};
}

// Widens the allowed document kinds and sources on SQL Server. The upper bounds must stay equal to
// those in the SQLite replacement pairs in RunStep, otherwise the two databases would accept
// different values.
QStringList Step2(const TTypes& t)
{
    // An empty list is the right answer for SQLite: RunStep has already rewritten the stored table
    // text, and nothing else belongs to this step.
    if (!t.Server)
        return {};
    QStringList list;
    // Both DROPs come before the ADDs because the new constraints take over the old names, and a
    // name cannot be used twice in a schema.
    list << L(u"ALTER TABLE magazyn_dokument DROP CONSTRAINT ck_magazyn_dokument_rodzaj")
         << L(u"ALTER TABLE magazyn_dokument DROP CONSTRAINT ck_magazyn_dokument_zrodlo")
         << L(u"ALTER TABLE magazyn_dokument ADD CONSTRAINT ck_magazyn_dokument_rodzaj CHECK (rodzaj BETWEEN 1 AND 20)")
         << L(u"ALTER TABLE magazyn_dokument ADD CONSTRAINT ck_magazyn_dokument_zrodlo CHECK (zrodlo BETWEEN 0 AND 20)");
    return list;
}

// Adds several warehouses: a warehouse table, a source and a target warehouse on documents, and a
// warehouse on lines.
QStringList Step3(const TTypes& t)
{
    QStringList list;
    // Only SQL Server needs the line role widened by statements; on SQLite the same change is made
    // by RunStep before this list is executed.
    if (t.Server)
        list << WidenOnServer(L(u"magazyn_pozycja"), L(u"ck_magazyn_pozycja_rola"), L(u"rola BETWEEN 1 AND 20"));
    // The table magazyn has to exist before the three columns that reference it. Null(QString())
    // gives " NULL" on SQL Server and an empty text on SQLite, so after trimming the definition
    // reads "id_magazyn INTEGER NULL CONSTRAINT ..." or has no nullability word. The columns stay
    // null for existing rows; a 0 could not be stored, as the foreign key would look for a
    // warehouse with that id. Step 9 maps the null to 0, the id for which WarehouseNameOf answers
    // with the main warehouse.
    list << L(u"CREATE TABLE magazyn (id ") + t.Key + L(u", id_firma ") + t.Int + L(u" NOT NULL, kod ") + t.Text(20)
                + L(u" NOT NULL, nazwa ") + t.Text(100) + L(u" NOT NULL, opis ") + t.Null(t.Text(500))
                + L(u", aktywny ") + t.Small + L(u" DEFAULT 1 NOT NULL") + t.Audit()
                + L(u", CONSTRAINT fk_magazyn_firma FOREIGN KEY (id_firma) REFERENCES firma (id)"
                    u", CONSTRAINT uq_magazyn_kod UNIQUE (id_firma, kod)"
                    u", CONSTRAINT ck_magazyn_aktywny CHECK (aktywny IN (0, 1)))")
         << t.Add(L(u"magazyn_dokument"), L(u"id_magazyn INTEGER ") + t.Null(QString()).trimmed()
                                              + L(u" CONSTRAINT fk_magazyn_dokument_magazyn REFERENCES magazyn (id)"))
         << t.Add(L(u"magazyn_dokument"), L(u"id_magazyn_docelowy INTEGER ") + t.Null(QString()).trimmed()
                                              + L(u" CONSTRAINT fk_magazyn_dokument_docelowy REFERENCES magazyn (id)"))
         << t.Add(L(u"magazyn_pozycja"), L(u"id_magazyn INTEGER ") + t.Null(QString()).trimmed()
                                             + L(u" CONSTRAINT fk_magazyn_pozycja_magazyn REFERENCES magazyn (id)"))
         << L(u"CREATE INDEX ix_magazyn_pozycja_magazyn ON magazyn_pozycja (id_magazyn, id_towar)");
    return list;
}

// Adds the other party and the later invoice to stock documents. The ids have no foreign key, and
// the name, the identifier and the invoice number are stored as text beside them, so a document
// can be shown without reading another table. The lengths 512 and 50 are the limits that
// ValidateStockDocument checks.
QStringList Step4(const TTypes& t)
{
    const QString d = L(u"magazyn_dokument");
    return {t.Add(d, L(u"id_kontrahent ") + t.Null(t.Int)),
            t.Add(d, L(u"kontrahent_nazwa ") + t.Null(t.Text(512))),
            t.Add(d, L(u"kontrahent_identyfikator ") + t.Null(t.Text(50))),
            t.Add(d, L(u"id_faktura_wz ") + t.Null(t.Int)),
            t.Add(d, L(u"numer_faktury_wz ") + t.Null(t.Text(256))),
            L(u"CREATE INDEX ix_magazyn_dokument_faktura_wz ON magazyn_dokument (id_firma, id_faktura_wz)")};
}

// Creates orders, their lines and the fulfilments of those lines, then links stock documents to
// orders. One order line can have several fulfilment rows, each with a positive quantity, so
// partial deliveries add up: 10 ordered may be met by 4 and 6.
QStringList Step5(const TTypes& t)
{
    // Parents come before children, and the column on magazyn_dokument comes last because it
    // references zamowienie. A fulfilment names its document by zrodlo and id_dokument together;
    // the pair has no foreign key, so the database will not stop the removal of a document that is
    // still named here. The price of an order line may be null, which is different from a price of
    // 0.
    return {
        L(u"CREATE TABLE zamowienie (id ") + t.Key + L(u", id_firma ") + t.Int + L(u" NOT NULL, rodzaj ") + t.Small
            + L(u" NOT NULL, rok ") + t.Small + L(u" NOT NULL, numer_kolejny ") + t.Int + L(u" NOT NULL, data ")
            + t.DateTime + L(u" NOT NULL, termin ") + t.Null(t.DateTime) + L(u", id_kontrahent ") + t.Null(t.Int)
            + L(u", kontrahent_nazwa ") + t.Text(512) + L(u" NOT NULL, kontrahent_identyfikator ")
            + t.Null(t.Text(50)) + L(u", numer_kontrahenta ") + t.Null(t.Text(100)) + L(u", uwagi ")
            + t.Null(t.Text(1000)) + L(u", anulowane ") + t.Small + L(u" DEFAULT 0 NOT NULL") + t.Audit()
            + L(u", CONSTRAINT fk_zamowienie_firma FOREIGN KEY (id_firma) REFERENCES firma (id)"
                u", CONSTRAINT uq_zamowienie_numer UNIQUE (id_firma, rodzaj, rok, numer_kolejny)"
                u", CONSTRAINT ck_zamowienie_rodzaj CHECK (rodzaj BETWEEN 1 AND 20)"
                u", CONSTRAINT ck_zamowienie_anulowane CHECK (anulowane IN (0, 1)))"),
        L(u"CREATE INDEX ix_zamowienie_data ON zamowienie (id_firma, data)"),
        L(u"CREATE TABLE zamowienie_pozycja (id ") + t.Key + L(u", id_zamowienie ") + t.Int
            + L(u" NOT NULL, kolejnosc ") + t.Small + L(u" NOT NULL, id_towar ") + t.Int + L(u" NOT NULL, ilosc ")
            + kDec + L(u" NOT NULL, cena ") + t.Null(kDec)
            + L(u", CONSTRAINT fk_zamowienie_pozycja_zamowienie FOREIGN KEY (id_zamowienie) REFERENCES zamowienie (id)"
                u", CONSTRAINT fk_zamowienie_pozycja_towar FOREIGN KEY (id_towar) REFERENCES towar (id)"
                u", CONSTRAINT ck_zamowienie_pozycja_ilosc CHECK (ilosc > 0))"),
        L(u"CREATE INDEX ix_zamowienie_pozycja_zamowienie ON zamowienie_pozycja (id_zamowienie, kolejnosc)"),
        L(u"CREATE INDEX ix_zamowienie_pozycja_towar ON zamowienie_pozycja (id_towar)"),
        L(u"CREATE TABLE zamowienie_realizacja (id ") + t.Key + L(u", id_zamowienie_pozycja ") + t.Int
            + L(u" NOT NULL, zrodlo ") + t.Small + L(u" NOT NULL, id_dokument ") + t.Int + L(u" NOT NULL, numer_dokumentu ")
            + t.Null(t.Text(256)) + L(u", data ") + t.DateTime + L(u" NOT NULL, ilosc ") + kDec
            + L(u" NOT NULL"
                u", CONSTRAINT fk_zamowienie_realizacja_pozycja FOREIGN KEY (id_zamowienie_pozycja) REFERENCES zamowienie_pozycja (id)"
                u", CONSTRAINT ck_zamowienie_realizacja_zrodlo CHECK (zrodlo BETWEEN 1 AND 20)"
                u", CONSTRAINT ck_zamowienie_realizacja_ilosc CHECK (ilosc > 0))"),
        L(u"CREATE INDEX ix_zamowienie_realizacja_pozycja ON zamowienie_realizacja (id_zamowienie_pozycja)"),
        L(u"CREATE INDEX ix_zamowienie_realizacja_dokument ON zamowienie_realizacja (zrodlo, id_dokument)"),
        t.Add(L(u"magazyn_dokument"), L(u"id_zamowienie INTEGER ") + t.Null(QString()).trimmed()
                                          + L(u" CONSTRAINT fk_magazyn_dokument_zamowienie REFERENCES zamowienie (id)")),
    };
}

// Adds alternative units and price lists. Existing stock and order lines get a null unit and a
// null factor, so they need no conversion; TStockLine::EffectiveFactor uses 1 when a line has no
// unit.
QStringList Step6(const TTypes& t)
{
    // A unit name occurs once per product and its factor must be above 0, since prices are divided
    // by it. In cennik_pozycja two CHECKs act as "exactly one of": a row targets a product or a
    // group, and sets a net price or a discount. A product with a net price passes; a product
    // together with a group fails, and so does a row with neither. The unique key of
    // cennik_kontrahent gives a customer at most one price list within a company.
    return {
        L(u"CREATE TABLE towar_jednostka (id ") + t.Key + L(u", id_towar ") + t.Int + L(u" NOT NULL, kolejnosc ")
            + t.Small + L(u" NOT NULL, jednostka ") + t.Text(20) + L(u" NOT NULL, przelicznik ") + kDec
            + L(u" NOT NULL, gtin ") + t.Null(t.Text(20))
            + L(u", CONSTRAINT fk_towar_jednostka_towar FOREIGN KEY (id_towar) REFERENCES towar (id)"
                u", CONSTRAINT uq_towar_jednostka UNIQUE (id_towar, jednostka)"
                u", CONSTRAINT ck_towar_jednostka_przelicznik CHECK (przelicznik > 0))"),
        L(u"CREATE INDEX ix_towar_jednostka_gtin ON towar_jednostka (gtin)"),
        t.Add(L(u"magazyn_pozycja"), L(u"jednostka ") + t.Null(t.Text(20))),
        t.Add(L(u"magazyn_pozycja"), L(u"przelicznik ") + t.Null(kDec)),
        t.Add(L(u"zamowienie_pozycja"), L(u"jednostka ") + t.Null(t.Text(20))),
        t.Add(L(u"zamowienie_pozycja"), L(u"przelicznik ") + t.Null(kDec)),
        L(u"CREATE TABLE cennik (id ") + t.Key + L(u", id_firma ") + t.Int + L(u" NOT NULL, nazwa ") + t.Text(100)
            + L(u" NOT NULL, opis ") + t.Null(t.Text(500)) + L(u", aktywny ") + t.Small + L(u" DEFAULT 1 NOT NULL")
            + t.Audit()
            + L(u", CONSTRAINT fk_cennik_firma FOREIGN KEY (id_firma) REFERENCES firma (id)"
                u", CONSTRAINT uq_cennik_nazwa UNIQUE (id_firma, nazwa)"
                u", CONSTRAINT ck_cennik_aktywny CHECK (aktywny IN (0, 1)))"),
        L(u"CREATE TABLE cennik_pozycja (id ") + t.Key + L(u", id_cennik ") + t.Int + L(u" NOT NULL, id_towar ")
            + t.Null(t.Int) + L(u", grupa ") + t.Null(t.Text(100)) + L(u", cena_netto ") + t.Null(kDec)
            + L(u", rabat ") + t.Null(L(u"DECIMAL(9,4)"))
            + L(u", CONSTRAINT fk_cennik_pozycja_cennik FOREIGN KEY (id_cennik) REFERENCES cennik (id)"
                u", CONSTRAINT fk_cennik_pozycja_towar FOREIGN KEY (id_towar) REFERENCES towar (id)"
                u", CONSTRAINT ck_cennik_pozycja_cel CHECK ((id_towar IS NOT NULL AND grupa IS NULL) OR (id_towar IS NULL AND grupa IS NOT NULL))"
                u", CONSTRAINT ck_cennik_pozycja_cena CHECK ((cena_netto IS NOT NULL AND rabat IS NULL) OR (cena_netto IS NULL AND rabat IS NOT NULL)))"),
        L(u"CREATE INDEX ix_cennik_pozycja_cennik ON cennik_pozycja (id_cennik)"),
        L(u"CREATE INDEX ix_cennik_pozycja_towar ON cennik_pozycja (id_towar)"),
        L(u"CREATE TABLE cennik_kontrahent (id ") + t.Key + L(u", id_firma ") + t.Int + L(u" NOT NULL, id_kontrahent ")
            + t.Int + L(u" NOT NULL, id_cennik ") + t.Int
            + L(u" NOT NULL"
                u", CONSTRAINT fk_cennik_kontrahent_firma FOREIGN KEY (id_firma) REFERENCES firma (id)"
                u", CONSTRAINT fk_cennik_kontrahent_cennik FOREIGN KEY (id_cennik) REFERENCES cennik (id)"
                u", CONSTRAINT uq_cennik_kontrahent UNIQUE (id_firma, id_kontrahent))"),
    };
}

// Creates stocktaking sheets and their lines; it needs magazyn from step 3 for the foreign key.
QStringList Step7(const TTypes& t)
{
    // A product may appear once on a sheet. The counted quantity spisano is nullable, so a line
    // without an entry can be told apart from a counted 0, and a negative count is refused. Line
    // order uses the full integer type here, while the other line tables use the small one, so a
    // sheet can hold more lines than a small integer can number.
    return {
        L(u"CREATE TABLE inwentaryzacja (id ") + t.Key + L(u", id_firma ") + t.Int + L(u" NOT NULL, rok ") + t.Small
            + L(u" NOT NULL, numer_kolejny ") + t.Int + L(u" NOT NULL, data ") + t.DateTime + L(u" NOT NULL, id_magazyn ")
            + t.Null(t.Int) + L(u", grupa ") + t.Null(t.Text(100)) + L(u", opis ") + t.Null(t.Text(500))
            + L(u", zamknieta ") + t.Small + L(u" DEFAULT 0 NOT NULL") + t.Audit()
            + L(u", CONSTRAINT fk_inwentaryzacja_firma FOREIGN KEY (id_firma) REFERENCES firma (id)"
                u", CONSTRAINT fk_inwentaryzacja_magazyn FOREIGN KEY (id_magazyn) REFERENCES magazyn (id)"
                u", CONSTRAINT uq_inwentaryzacja_numer UNIQUE (id_firma, rok, numer_kolejny)"
                u", CONSTRAINT ck_inwentaryzacja_zamknieta CHECK (zamknieta IN (0, 1)))"),
        L(u"CREATE TABLE inwentaryzacja_pozycja (id ") + t.Key + L(u", id_inwentaryzacja ") + t.Int
            + L(u" NOT NULL, kolejnosc ") + t.Int + L(u" NOT NULL, id_towar ") + t.Int + L(u" NOT NULL, stan ") + kDec
            + L(u" DEFAULT 0 NOT NULL, spisano ") + t.Null(kDec) + L(u", cena ") + kDec
            + L(u" DEFAULT 0 NOT NULL"
                u", CONSTRAINT fk_inwentaryzacja_pozycja_inwentaryzacja FOREIGN KEY (id_inwentaryzacja) REFERENCES inwentaryzacja (id)"
                u", CONSTRAINT fk_inwentaryzacja_pozycja_towar FOREIGN KEY (id_towar) REFERENCES towar (id)"
                u", CONSTRAINT uq_inwentaryzacja_pozycja UNIQUE (id_inwentaryzacja, id_towar)"
                u", CONSTRAINT ck_inwentaryzacja_pozycja_spisano CHECK (spisano IS NULL OR spisano >= 0))"),
    };
}

// Introduces batches and FIFO costing, and converts the stock already recorded into an opening
// state. The inserts at the end read the existing lines and products, so the result depends on the
// data at the moment the step runs.
QStringList Step9(const TTypes& t)
{
    const QString dec0 = kDec + L(u" DEFAULT 0 NOT NULL");
    const QString int0 = t.Int + L(u" DEFAULT 0 NOT NULL");
    // The tables are created before the inserts that fill them. The boundary is the highest line
    // id so far, or 0 when there are no lines, because MAX without GROUP BY still returns one row.
    // Opening batches sum the signed quantities per product and warehouse: lines of +10 and -4 at
    // a purchase price of 2.50 give one batch of 6 at 2.50, while +3 and -3 give none because of
    // the HAVING. Such a batch has id_pozycja_przychodu 0 from the default, as it belongs to no
    // single receipt line.
    return {
        t.Add(L(u"towar"), L(u"partie ") + t.Small + L(u" DEFAULT 0 NOT NULL")),
        t.Add(L(u"magazyn_pozycja"), L(u"partia ") + t.Null(t.Text(50))),
        t.Add(L(u"magazyn_pozycja"), L(u"data_waznosci ") + t.Null(t.DateTime)),
        t.Add(L(u"magazyn_pozycja"), L(u"id_partia ") + t.Null(t.Int)),
        L(u"CREATE TABLE magazyn_partia (id ") + t.Key + L(u", id_towar ") + t.Int + L(u" NOT NULL, id_magazyn ") + int0
            + L(u", id_pozycja_przychodu ") + int0 + L(u", id_dokument ") + int0 + L(u", data ") + t.Null(t.DateTime)
            + L(u", partia ") + t.Null(t.Text(50)) + L(u", data_waznosci ") + t.Null(t.DateTime) + L(u", cena ") + dec0
            + L(u", ilosc ") + dec0 + L(u", kolejnosc ") + int0 + u')',
        L(u"CREATE INDEX ix_magazyn_partia_towar ON magazyn_partia (id_towar)"),
        L(u"CREATE TABLE magazyn_rozchod_partii (id ") + t.Key + L(u", id_towar ") + t.Int + L(u" NOT NULL, id_pozycja ")
            + t.Int + L(u" NOT NULL, id_pozycja_przychodu ") + int0 + L(u", id_magazyn ") + int0 + L(u", partia ")
            + t.Null(t.Text(50)) + L(u", data_waznosci ") + t.Null(t.DateTime) + L(u", ilosc ") + dec0 + L(u", cena ")
            + dec0 + L(u", brak ") + t.Small + L(u" DEFAULT 0 NOT NULL)"),
        L(u"CREATE INDEX ix_magazyn_rozchod_partii_towar ON magazyn_rozchod_partii (id_towar)"),
        L(u"CREATE INDEX ix_magazyn_rozchod_partii_pozycja ON magazyn_rozchod_partii (id_pozycja)"),
        L(u"CREATE TABLE magazyn_fifo (id ") + t.Key + L(u", granica_pozycji ") + int0 + u')',
        // The FIFO start: the boundary, the opening costs, the opening batches.
        L(u"INSERT INTO magazyn_fifo (granica_pozycji) SELECT COALESCE(MAX(id), 0) FROM magazyn_pozycja"),
        L(u"CREATE TABLE magazyn_fifo_otwarcie (id_towar ") + t.Int + L(u" NOT NULL PRIMARY KEY, cena ") + dec0 + u')',
        L(u"INSERT INTO magazyn_fifo_otwarcie (id_towar, cena) SELECT id, COALESCE(cena_zakupu, 0) FROM towar WHERE rodzaj = 1"),
        L(u"INSERT INTO magazyn_partia (id_towar, id_magazyn, cena, ilosc) "
          u"SELECT p.id_towar, COALESCE(p.id_magazyn, 0), COALESCE(t.cena_zakupu, 0), SUM(p.ilosc) "
          u"FROM magazyn_pozycja p JOIN towar t ON t.id = p.id_towar "
          u"GROUP BY p.id_towar, COALESCE(p.id_magazyn, 0), COALESCE(t.cena_zakupu, 0) HAVING SUM(p.ilosc) > 0"),
    };
}

// Executes one step; the migrator calls it through the lambda made in RegisterProductMigrations.
void RunStep(TDbConnection& connection, int version)
{
    // Checked before anything is executed, because TTypes would treat an unknown database as
    // SQLite and produce statements in the wrong dialect.
    if (!IsSQLiteConnection(connection) && !IsSqlServerConnection(connection))
        throw EProductError(QStringLiteral("Kartoteka towarów wymaga bazy SQLite albo SQL Server."));
    // The rewriting goes first, so the ALTER TABLE statements of step 3 already work on a table
    // with the wider CHECK.
    if (IsSQLiteConnection(connection)) {
        // The first text of each pair must equal the wording in Step1 exactly, since REPLACE
        // leaves a text without a match unchanged. It may be applied only once: "zrodlo BETWEEN 0
        // AND 2" is also the beginning of its replacement, so a second run would turn 20 into 200.
        if (version == 2)
            RewriteSqliteCheck(connection, L(u"magazyn_dokument"),
                               {{L(u"rodzaj BETWEEN 1 AND 6"), L(u"rodzaj BETWEEN 1 AND 20")},
                                {L(u"zrodlo BETWEEN 0 AND 2"), L(u"zrodlo BETWEEN 0 AND 20")}});
        // The same holds here: the new text starts with the old one, so 1 AND 20 would become 1
        // AND 200 if the step were repeated.
        if (version == 3)
            RewriteSqliteCheck(connection, L(u"magazyn_pozycja"),
                               {{L(u"rola BETWEEN 1 AND 2"), L(u"rola BETWEEN 1 AND 20")}});
    }
    // The statements run one by one in list order. For version 2 on SQLite the list is empty and
    // the loop does nothing.
    for (const QString& sql : ProductSchemaStatements(connection, version))
        connection.ExecDirect(sql);
}

} // namespace

// Taken from the description array, so the registration loop cannot run past its end.
int ProductSchemaVersionCount() { return int(kStepDescriptions.size()); }

// Only builds the texts and executes nothing, so the statements can be inspected without changing
// the database. Short steps are written directly in the switch, longer ones have a function of
// their own.
QStringList ProductSchemaStatements(const TDbConnection& connection, int version)
{
    const TTypes t(connection);
    switch (version) {
    case 1: return Step1(t);
    case 2: return Step2(t);
    case 3: return Step3(t);
    case 4: return Step4(t);
    case 5: return Step5(t);
    case 6: return Step6(t);
    case 7: return Step7(t);
    // The default of 0 is what lets a NOT NULL column be added to a table that already holds
    // sheets.
    case 8: return {t.Add(L(u"inwentaryzacja"), L(u"slepa ") + t.Small + L(u" DEFAULT 0 NOT NULL"))};
    case 9: return Step9(t);
    case 10:
        // The columns come before the index, which needs id_faktura_zakupu to exist. Both stay
        // null until an invoice is attached.
        return {t.Add(L(u"magazyn_dokument"), L(u"id_faktura_zakupu ") + t.Null(t.Int)),
                t.Add(L(u"magazyn_dokument"), L(u"numer_faktury_zakupu ") + t.Null(t.Text(256))),
                L(u"CREATE INDEX ix_magazyn_dokument_faktura_zakupu ON magazyn_dokument (id_faktura_zakupu)")};
    case 11:
        // Nullable without a default, so sheets entered before this step simply have no start or
        // end time.
        return {t.Add(L(u"inwentaryzacja"), L(u"spis_od ") + t.Null(t.DateTime)),
                t.Add(L(u"inwentaryzacja"), L(u"spis_do ") + t.Null(t.DateTime))};
    // A version outside 1 to 11 gives an empty list and no error.
    default: return {};
    }
}

// Edits the table definition in sqlite_master directly, which avoids copying the table. The rows
// are not touched or tested again, so a replacement may only loosen a condition; a tighter one
// could leave stored rows that break it.
void RewriteSqliteCheck(TDbConnection& connection, const QString& table,
                        const QList<QPair<QString, QString>>& replacements)
{
    // Read before the change, because the new number written below is derived from this one.
    TDbQuery version(connection, QStringLiteral("PRAGMA schema_version"));
    version.Open();
    const int current = version.Field(0).AsInteger();
    version.Close();
    // The replaced texts are constants of this unit; only they reach the SQL.
    QString expression = QStringLiteral("sql");
    // Wraps the previous expression once per pair. Two pairs give REPLACE(REPLACE(sql, :old0,
    // :new0), :old1, :new1), so the second pair sees the text left by the first, and the order of
    // the pairs matters if their texts overlap.
    for (int i = 0; i < replacements.size(); ++i)
        expression = QStringLiteral("REPLACE(%1, :old%2, :new%2)").arg(expression).arg(i);
    // SQLite refuses an UPDATE of sqlite_master unless this is on, so it is switched on as late as
    // possible and off again on both ways out.
    connection.ExecDirect(QStringLiteral("PRAGMA writable_schema = ON"));
    try {
        // The table name is a parameter as well. If no table has that name, the UPDATE matches no
        // row and reports no error.
        TDbQuery update(connection, QStringLiteral("UPDATE sqlite_master SET sql = ") + expression
                                        + QStringLiteral(" WHERE type = 'table' AND name = :table"));
        // The parameter numbers must run exactly as in the loop that built the expression, from 0
        // upwards.
        for (int i = 0; i < replacements.size(); ++i) {
            update.ParamByName(QStringLiteral("old%1").arg(i)).SetAsString(replacements[i].first);
            update.ParamByName(QStringLiteral("new%1").arg(i)).SetAsString(replacements[i].second);
        }
        update.ParamByName(u"table").SetAsString(table);
        update.ExecSQL();
        // Comes after the UPDATE so that a connection that notices the new number reads the new
        // text. A version of 41 becomes 42; if it stayed the same, connections would go on using
        // the definition they had parsed before.
        connection.ExecDirect(QStringLiteral("PRAGMA schema_version = %1").arg(current + 1));
    } catch (...) {
        // Without this an error would leave the connection with a writable schema table. The
        // original exception is then passed on unchanged.
        connection.ExecDirect(QStringLiteral("PRAGMA writable_schema = OFF"));
        throw;
    }
    connection.ExecDirect(QStringLiteral("PRAGMA writable_schema = OFF"));
    connection.NotifySchemaChanged();
    // Looks for damage after the direct edit. SQLite answers with a single row "ok", or with rows
    // that describe the problems, of which the first is read here and put into the exception.
    TDbQuery check(connection, QStringLiteral("PRAGMA integrity_check"));
    check.Open();
    const QString answer = check.Field(0).AsString();
    check.Close();
    if (answer != QStringLiteral("ok"))
        throw EProductError(QStringLiteral("Kontrola spójności bazy po zmianie ograniczeń tabeli ") + table
                            + QStringLiteral(" nie powiodła się: ") + answer);
}

// May be called more than once and from several threads: call_once lets one caller register the
// steps while the others wait for it to finish.
void RegisterProductMigrations()
{
    static std::once_flag once;
    std::call_once(once, [] {
        TDbMigrator& migrator = TDbMigrator::Global();
        // The once flag covers only this function, so the migrator is asked too; adding the steps
        // to a module that is already there would register them twice.
        if (migrator.HasModule(kProductMigrationModule))
            return;
        // Versions start at 1 and array entries at 0, hence version - 1. The lambda copies version
        // because it runs later, when the loop variable no longer exists.
        for (int version = 1; version <= ProductSchemaVersionCount(); ++version)
            migrator.AddProc(kProductMigrationModule, version, QString::fromUtf16(kStepDescriptions[size_t(version - 1)]),
                             [version](TDbConnection& c) { RunStep(c, version); });
    });
}

} // namespace vendaro
