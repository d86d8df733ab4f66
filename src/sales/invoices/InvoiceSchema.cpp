/*
 * Builds and upgrades the database tables behind sales invoices, pro formas and recurring invoices
 * as a chain of numbered migration steps. EnsureInvoiceTables registers the modules once, then has
 * the global TDbMigrator bring them up to date, with companies and contractors first because
 * invoice tables refer to theirs; the migrator calls back into RunStep with a step's number.
 * RunStep takes most steps from InvoiceSchemaStatements, where Typed fits SQL Server wording to
 * the connection, and does itself what needs draft tables or SQLite's own way of altering a table.
 * A schema change belongs in a new step at the end: editing an old CREATE does nothing for tables
 * that already exist.
 */
#include "sales/invoices/InvoiceSchema.h"

#include "base/Format.h"
#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "core/drafts/DocumentDraftSchema.h"
#include "masterdata/company/CompanyRepository.h"
#include "masterdata/contractors/ContractorRepository.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"

#include <QRegularExpression>
#include <array>
#include <mutex>

namespace vendaro {

namespace {

// The position in this array is the step number less one, so the text at index 0 describes step 1
// and the one at index 12 describes step 13. The array's size is also what
// InvoiceSchemaVersionCount reports, so a new text added here registers a new step, which then
// needs its case in InvoiceSchemaStatements or RunStep. Texts must keep their places, or a step is
// registered under another step's description.
const std::array<const char16_t*, 13> kStepDescriptions{
    u"Faktury sprzedaży i korekty zgodne z FA(3), serie numeracji, wysyłka do KSeF",
    u"Wersja faktury i tabele robocze edycji faktury",
    u"Zapłaty faktur otrzymane po wystawieniu",
    u"Faktury wystawione poza programem (przejście w trakcie roku)",
    u"Zbiorcze UPO sesji wysyłki do KSeF",
    u"Tryb offline24 wysyłki do KSeF (kod QR II, termin, korekta techniczna)",
    u"Tryby offline przy niedostępności i awarii KSeF",
    u"Faktury poza KSeF (awaria całkowita KSeF)",
    u"Drugi tekst stopki faktury",
    u"Faktury pro forma (osobne tabele i numeracja)",
    u"Faktury cykliczne (szablony i historia wystawień)",
    u"Numeracja dzienna faktur i pro form (dzień licznika)",
    u"Towary i usługi przypisane do serii numeracji faktur",
};

// The statements are written once, in SQL Server words; this turns them into
// the connection's own types through the dialect helpers.
QString Typed(const TDbConnection& c, QString sql)
{
    // Static, so the pattern is compiled on the first call and shared by the later ones. It
    // accepts digits only between the parentheses, which keeps NVARCHAR(MAX) out of its reach;
    // that form has its own replacement below.
    static const QRegularExpression varchar(QStringLiteral("NVARCHAR\\((\\d+)\\)"));
    // {KEY} stands for the whole identity and primary key definition, so a table writes "id {KEY}"
    // and adds no PRIMARY KEY of its own.
    sql.replace(QStringLiteral("{KEY}"), SqlIdentityPrimaryKey(c));
    // FLAG brings its own default and NOT NULL: "domyslna FLAG" becomes "domyslna SMALLINT DEFAULT
    // 0 NOT NULL", so a column declared with it must not repeat them. The replacement is plain,
    // case-sensitive text search over the whole statement, so no table, column or constraint name
    // may contain FLAG in capitals.
    sql.replace(QStringLiteral("FLAG"), QStringLiteral("SMALLINT DEFAULT 0 NOT NULL"));
    sql.replace(QStringLiteral("NVARCHAR(MAX)"), SqlLongTextType(c));
    sql.replace(QStringLiteral("DATETIME2"), SqlDateTimeType(c));
    QString out;
    qsizetype last = 0;
    // The matches are walked over sql, which stays unchanged, while the result grows in out; the
    // captured positions therefore stay valid even when the new type name is longer or shorter.
    // For "a NVARCHAR(50) NULL" the match runs from 2 to 14: out takes "a " and the type for
    // length 50, last becomes 14, and " NULL" is added by the return.
    auto it = varchar.globalMatch(sql);
    while (it.hasNext()) {
        const auto m = it.next();
        out += sql.mid(last, m.capturedStart() - last) + SqlVarcharType(c, m.captured(1).toInt());
        last = m.capturedEnd();
    }
    // Adds the text after the last match. With no match last is still 0, so the whole statement
    // comes back with just the plain replacements made.
    return out + sql.mid(last);
}

// These lists are ready SQL fragments with their parentheses, pasted after "IN " in the checks.
// The column widths follow from them: rodzaj_faktury is NVARCHAR(7) because 'KOR_ZAL' and
// 'KOR_ROZ' have seven characters. A longer code would need a wider column as well, and a new code
// needs a step of its own, since existing tables keep the check they were created with.
const QString kKinds = QStringLiteral("('VAT', 'KOR', 'ZAL', 'ROZ', 'UPR', 'KOR_ZAL', 'KOR_ROZ')");
// The subset of kKinds that are corrections. Step 1 uses it to let typ_korekty and
// przyczyna_korekty be filled in on these kinds alone, so a new correction kind has to go into
// both lists.
const QString kCorrectionKinds = QStringLiteral("('KOR', 'KOR_ZAL', 'KOR_ROZ')");
// Rates are stored as text because several are not numbers. The longest codes, '0 WDT' and 'np
// II', have five characters and just fit stawka_vat NVARCHAR(5). The comparison covers the whole
// text, spaces included, so what is written to the column must match these spellings. Invoice
// lines and order lines are checked against the list; pro forma lines share the column but have no
// such check.
const QString kRates =
    QStringLiteral("('23', '22', '8', '7', '5', '4', '3', '0 KR', '0 WDT', '0 EX', 'zw', 'oo', 'np I', 'np II')");
// Each code has six characters, the full width of the gtu column.
const QString kGtu = QStringLiteral("('GTU_01', 'GTU_02', 'GTU_03', 'GTU_04', 'GTU_05', 'GTU_06', 'GTU_07', 'GTU_08', "
                                    "'GTU_09', 'GTU_10', 'GTU_11', 'GTU_12', 'GTU_13')");
// 'B_MPV_PROWIZJA' has fourteen characters and sets the width of the procedura column,
// NVARCHAR(14). The list is used in the check on faktura_wiersz.
const QString kProcedures =
    QStringLiteral("('WSTO_EE', 'IED', 'TT_D', 'I_42', 'I_63', 'B_SPV', 'B_SPV_DOSTAWA', 'B_MPV_PROWIZJA')");

// Columns shared by the invoice lines and the pro forma lines after the sale date.
const QString kLineGoods = QStringLiteral(
    "nazwa NVARCHAR(512) NULL, indeks NVARCHAR(50) NULL, gtin NVARCHAR(20) NULL, pkwiu NVARCHAR(50) NULL, "
    "cn NVARCHAR(50) NULL, pkob NVARCHAR(50) NULL, jednostka NVARCHAR(256) NULL, ilosc DECIMAL(22,6) NULL, "
    "cena_netto DECIMAL(22,8) NULL, cena_brutto DECIMAL(22,8) NULL, rabat DECIMAL(22,8) NULL, "
    "wartosc_netto DECIMAL(18,2) NULL, wartosc_brutto DECIMAL(18,2) NULL, kwota_vat DECIMAL(18,2) NULL, "
    "stawka_vat NVARCHAR(5) NULL, stawka_oss DECIMAL(5,2) NULL, zalacznik_15 FLAG, kwota_akcyzy DECIMAL(18,2) NULL, "
    "gtu NVARCHAR(6) NULL, procedura NVARCHAR(14) NULL, kurs_waluty DECIMAL(22,6) NULL, id_towar INTEGER NULL");

// Party columns after the owner column, shared by invoices and pro formas.
const QString kPartyColumns = QStringLiteral(
    "rodzaj SMALLINT NOT NULL, kolejnosc SMALLINT DEFAULT 0 NOT NULL, id_kontrahent INTEGER NULL, "
    "rola SMALLINT NULL, opis_roli NVARCHAR(256) NULL, udzial DECIMAL(9,6) NULL, id_nabywcy NVARCHAR(32) NULL, "
    "nazwa NVARCHAR(512) NULL, rodzaj_identyfikatora SMALLINT NULL, kraj_identyfikatora NVARCHAR(2) NULL, "
    "identyfikator_podatkowy NVARCHAR(50) NULL, prefiks_podatnika NVARCHAR(2) NULL, eori NVARCHAR(256) NULL, "
    "kod_kraju NVARCHAR(2) NULL, adres_linia1 NVARCHAR(512) NULL, adres_linia2 NVARCHAR(512) NULL, "
    "gln NVARCHAR(13) NULL, ma_adres_koresp FLAG, koresp_kod_kraju NVARCHAR(2) NULL, "
    "koresp_adres_linia1 NVARCHAR(512) NULL, koresp_adres_linia2 NVARCHAR(512) NULL, koresp_gln NVARCHAR(13) NULL, "
    "numer_klienta NVARCHAR(256) NULL");

// Gives the CREATE statement for a number counter in its step 12 form, with a day beside the year
// and month. The table name and the name used inside the constraints are separate arguments:
// RebuildCounterOnSQLite creates the table under a temporary name, yet the constraints must
// already carry the final one, because renaming a table does not rename them. ownerRef holds the
// referenced table and key together with the delete rule, if there is one. The result still
// contains {KEY}, so it has to pass through Typed.
QString CounterTableV12(const QString& table, const QString& owner, const QString& ownerRef, const QString& name)
{
    // miesiac and dzien are NOT NULL and use 0 where a counter has no month or day. NULL would not
    // do here: SQLite treats NULLs in a UNIQUE constraint as different from one another, so two
    // rows for the same year could exist and hand out the same numbers. The last argument
    // completes the foreign key's name, giving fk_faktura_proforma_licznik_firma or
    // fk_faktura_seria_licznik_seria, the names steps 1 and 10 use.
    return QStringLiteral("CREATE TABLE %1 (id {KEY}, %2 INTEGER NOT NULL, rok SMALLINT NOT NULL, "
                          "miesiac SMALLINT DEFAULT 0 NOT NULL, dzien SMALLINT DEFAULT 0 NOT NULL, "
                          "ostatni_numer INTEGER DEFAULT 0 NOT NULL, "
                          "CONSTRAINT fk_%4_%5 FOREIGN KEY (%2) REFERENCES %3, "
                          "CONSTRAINT uq_%4_okres UNIQUE (%2, rok, miesiac, dzien), "
                          "CONSTRAINT ck_%4_miesiac CHECK (miesiac BETWEEN 0 AND 12), "
                          "CONSTRAINT ck_%4_dzien CHECK (dzien BETWEEN 0 AND 31), "
                          "CONSTRAINT ck_%4_numer CHECK (ostatni_numer >= 0))")
        .arg(table, owner, ownerRef, name, owner == QLatin1String("id_firma") ? QStringLiteral("firma")
                                                                              : QStringLiteral("seria"));
}

// The first step creates the whole invoice schema: one statement for each
// table or index, in the order of their references - long because the schema is.
QStringList Step1()
{
    return {
        QStringLiteral(
            "CREATE TABLE faktura_seria (id {KEY}, id_firma INTEGER NOT NULL, rodzaj_faktury NVARCHAR(7) NOT NULL, "
            "symbol NVARCHAR(20) NOT NULL, nazwa NVARCHAR(100) NULL, wzorzec NVARCHAR(100) NOT NULL, "
            "okres_numeracji SMALLINT DEFAULT 1 NOT NULL, domyslna FLAG, aktywna SMALLINT DEFAULT 1 NOT NULL, "
            "data_utworzenia DATETIME2 NULL, data_modyfikacji DATETIME2 NULL, "
            "CONSTRAINT fk_faktura_seria_firma FOREIGN KEY (id_firma) REFERENCES firma (id), "
            "CONSTRAINT uq_faktura_seria_firma_symbol UNIQUE (id_firma, symbol), "
            "CONSTRAINT ck_faktura_seria_rodzaj CHECK (rodzaj_faktury IN ") + kKinds + QStringLiteral("), "
            "CONSTRAINT ck_faktura_seria_okres CHECK (okres_numeracji BETWEEN 1 AND 3))"),
        QStringLiteral(
            "CREATE TABLE faktura_seria_licznik (id {KEY}, id_faktura_seria INTEGER NOT NULL, rok SMALLINT NOT NULL, "
            "miesiac SMALLINT DEFAULT 0 NOT NULL, ostatni_numer INTEGER DEFAULT 0 NOT NULL, "
            "CONSTRAINT fk_faktura_seria_licznik_seria FOREIGN KEY (id_faktura_seria) REFERENCES faktura_seria (id) "
            "ON DELETE CASCADE, "
            "CONSTRAINT uq_faktura_seria_licznik_okres UNIQUE (id_faktura_seria, rok, miesiac), "
            "CONSTRAINT ck_faktura_seria_licznik_miesiac CHECK (miesiac BETWEEN 0 AND 12), "
            "CONSTRAINT ck_faktura_seria_licznik_numer CHECK (ostatni_numer >= 0))"),
        QStringLiteral(
            "CREATE TABLE faktura (id {KEY}, id_firma INTEGER NOT NULL, rodzaj_faktury NVARCHAR(7) NOT NULL, "
            "stan SMALLINT DEFAULT 1 NOT NULL, id_faktura_seria INTEGER NULL, numer NVARCHAR(256) NULL, "
            "numer_w_serii INTEGER NULL, id_kontrahent INTEGER NULL, data_wystawienia DATETIME2 NOT NULL, "
            "miejsce_wystawienia NVARCHAR(256) NULL, data_sprzedazy DATETIME2 NULL, okres_od DATETIME2 NULL, "
            "okres_do DATETIME2 NULL, waluta NVARCHAR(3) DEFAULT 'PLN' NOT NULL, kurs_waluty DECIMAL(22,6) NULL, "
            "data_kursu DATETIME2 NULL, numer_tabeli_kursu NVARCHAR(30) NULL, sposob_liczenia SMALLINT DEFAULT 1 NOT NULL, "
            "suma_netto DECIMAL(18,2) DEFAULT 0 NOT NULL, suma_vat DECIMAL(18,2) DEFAULT 0 NOT NULL, "
            "suma_brutto DECIMAL(18,2) DEFAULT 0 NOT NULL, suma_vat_pln DECIMAL(18,2) NULL, "
            "kwota_naleznosci DECIMAL(18,2) DEFAULT 0 NOT NULL, metoda_kasowa FLAG, samofakturowanie FLAG, "
            "odwrotne_obciazenie FLAG, podzielona_platnosc FLAG, zwolnienie SMALLINT DEFAULT 0 NOT NULL, "
            "podstawa_zwolnienia NVARCHAR(256) NULL, nowe_srodki_transportu FLAG, obowiazek_art_42_5 FLAG, "
            "procedura_trojstronna FLAG, procedura_marzy SMALLINT DEFAULT 0 NOT NULL, "
            "przyczyna_korekty NVARCHAR(256) NULL, typ_korekty SMALLINT NULL, okres_korekty NVARCHAR(256) NULL, "
            "poprawny_numer NVARCHAR(256) NULL, kwota_zaplaty_przed_korekta DECIMAL(18,2) NULL, "
            "kurs_przed_korekta DECIMAL(22,6) NULL, wartosc_zamowienia DECIMAL(18,2) NULL, faktura_do_paragonu FLAG, "
            "podmioty_powiazane FLAG, zwrot_akcyzy FLAG, warunki_dostawy NVARCHAR(256) NULL, "
            "kurs_umowny DECIMAL(22,6) NULL, waluta_umowna NVARCHAR(3) NULL, podmiot_posredniczacy FLAG, "
            "stan_zaplaty SMALLINT DEFAULT 0 NOT NULL, data_zaplaty DATETIME2 NULL, forma_platnosci SMALLINT NULL, "
            "opis_innej_platnosci NVARCHAR(256) NULL, skonto_warunki NVARCHAR(256) NULL, "
            "skonto_wysokosc NVARCHAR(256) NULL, link_platnosci NVARCHAR(512) NULL, ipksef NVARCHAR(50) NULL, "
            "suma_obciazen DECIMAL(18,2) NULL, suma_odliczen DECIMAL(18,2) NULL, do_zaplaty DECIMAL(18,2) NULL, "
            "do_rozliczenia DECIMAL(18,2) NULL, stopka NVARCHAR(MAX) NULL, rejestr_pelna_nazwa NVARCHAR(256) NULL, "
            "krs NVARCHAR(10) NULL, regon NVARCHAR(14) NULL, bdo NVARCHAR(9) NULL, uwagi NVARCHAR(MAX) NULL, "
            "utworzyl NVARCHAR(50) NULL, data_utworzenia DATETIME2 NULL, zmienil NVARCHAR(50) NULL, "
            "data_modyfikacji DATETIME2 NULL, wystawil NVARCHAR(50) NULL, data_zatwierdzenia DATETIME2 NULL, "
            "CONSTRAINT fk_faktura_firma FOREIGN KEY (id_firma) REFERENCES firma (id), "
            "CONSTRAINT fk_faktura_seria FOREIGN KEY (id_faktura_seria) REFERENCES faktura_seria (id), "
            "CONSTRAINT fk_faktura_kontrahent FOREIGN KEY (id_kontrahent) REFERENCES kontrahent (id), "
            "CONSTRAINT ck_faktura_rodzaj CHECK (rodzaj_faktury IN ") + kKinds + QStringLiteral("), "
            "CONSTRAINT ck_faktura_stan CHECK (stan BETWEEN 1 AND 3), "
            "CONSTRAINT ck_faktura_numer CHECK (stan = 1 OR numer IS NOT NULL), "
            "CONSTRAINT ck_faktura_okres CHECK ((okres_od IS NULL AND okres_do IS NULL) OR (okres_od IS NOT NULL "
            "AND okres_do IS NOT NULL AND okres_od <= okres_do AND data_sprzedazy IS NULL)), "
            "CONSTRAINT ck_faktura_sposob_liczenia CHECK (sposob_liczenia BETWEEN 1 AND 2), "
            "CONSTRAINT ck_faktura_zwolnienie CHECK (zwolnienie BETWEEN 0 AND 3 AND (zwolnienie = 0 OR "
            "podstawa_zwolnienia IS NOT NULL)), "
            "CONSTRAINT ck_faktura_marza CHECK (procedura_marzy BETWEEN 0 AND 4), "
            "CONSTRAINT ck_faktura_typ_korekty CHECK (typ_korekty IS NULL OR (typ_korekty BETWEEN 1 AND 3 AND "
            "rodzaj_faktury IN ") + kCorrectionKinds + QStringLiteral(")), "
            "CONSTRAINT ck_faktura_przyczyna_korekty CHECK (przyczyna_korekty IS NULL OR rodzaj_faktury IN ")
            + kCorrectionKinds + QStringLiteral("), "
            "CONSTRAINT ck_faktura_zaplata CHECK (stan_zaplaty BETWEEN 0 AND 2), "
            "CONSTRAINT ck_faktura_forma_platnosci CHECK (forma_platnosci IS NULL OR forma_platnosci BETWEEN 1 AND 7))"),
        QStringLiteral("CREATE UNIQUE INDEX uq_faktura_firma_numer ON faktura (id_firma, numer) WHERE numer IS NOT NULL"),
        QStringLiteral("CREATE INDEX ix_faktura_firma_data ON faktura (id_firma, data_wystawienia)"),
        QStringLiteral("CREATE INDEX ix_faktura_kontrahent ON faktura (id_kontrahent)"),
        QStringLiteral(
            "CREATE TABLE faktura_podsumowanie (id {KEY}, id_faktura INTEGER NOT NULL, kategoria NVARCHAR(3) NOT NULL, "
            "netto DECIMAL(18,2) DEFAULT 0 NOT NULL, podatek DECIMAL(18,2) NULL, podatek_pln DECIMAL(18,2) NULL, "
            "CONSTRAINT fk_faktura_podsumowanie_faktura FOREIGN KEY (id_faktura) REFERENCES faktura (id) ON DELETE CASCADE, "
            "CONSTRAINT uq_faktura_podsumowanie_kategoria UNIQUE (id_faktura, kategoria), "
            "CONSTRAINT ck_faktura_podsumowanie_kategoria CHECK (kategoria IN ('1', '2', '3', '4', '5', '6_1', '6_2', "
            "'6_3', '7', '8', '9', '10', '11')), "
            "CONSTRAINT ck_faktura_podsumowanie_podatek CHECK (kategoria IN ('1', '2', '3', '4', '5') OR "
            "(podatek IS NULL AND podatek_pln IS NULL)))"),
        QStringLiteral(
            "CREATE TABLE faktura_wiersz (id {KEY}, id_faktura INTEGER NOT NULL, nr_wiersza INTEGER NOT NULL, "
            "stan_przed FLAG, id_faktura_wiersz_korygowany INTEGER NULL, uu_id NVARCHAR(50) NULL, "
            "data_sprzedazy DATETIME2 NULL, ") + kLineGoods + QStringLiteral(", "
            "CONSTRAINT fk_faktura_wiersz_faktura FOREIGN KEY (id_faktura) REFERENCES faktura (id) ON DELETE CASCADE, "
            "CONSTRAINT fk_faktura_wiersz_korygowany FOREIGN KEY (id_faktura_wiersz_korygowany) REFERENCES "
            "faktura_wiersz (id), "
            "CONSTRAINT uq_faktura_wiersz_numer UNIQUE (id_faktura, nr_wiersza, stan_przed), "
            "CONSTRAINT ck_faktura_wiersz_numer CHECK (nr_wiersza > 0), "
            "CONSTRAINT ck_faktura_wiersz_stan_przed CHECK (stan_przed IN (0, 1)), "
            "CONSTRAINT ck_faktura_wiersz_stawka CHECK (stawka_vat IS NULL OR stawka_vat IN ") + kRates + QStringLiteral("), "
            "CONSTRAINT ck_faktura_wiersz_gtu CHECK (gtu IS NULL OR gtu IN ") + kGtu + QStringLiteral("), "
            "CONSTRAINT ck_faktura_wiersz_procedura CHECK (procedura IS NULL OR procedura IN ") + kProcedures
            + QStringLiteral("))"),
        QStringLiteral("CREATE INDEX ix_faktura_wiersz_korygowany ON faktura_wiersz (id_faktura_wiersz_korygowany)"),
        QStringLiteral("CREATE TABLE faktura_podmiot (id {KEY}, id_faktura INTEGER NOT NULL, ") + kPartyColumns
            + QStringLiteral(", jst FLAG, gv FLAG, status_podatnika SMALLINT NULL, rola_upowaznionego SMALLINT NULL, "
            "CONSTRAINT fk_faktura_podmiot_faktura FOREIGN KEY (id_faktura) REFERENCES faktura (id) ON DELETE CASCADE, "
            "CONSTRAINT fk_faktura_podmiot_kontrahent FOREIGN KEY (id_kontrahent) REFERENCES kontrahent (id), "
            "CONSTRAINT uq_faktura_podmiot_kolejnosc UNIQUE (id_faktura, rodzaj, kolejnosc), "
            "CONSTRAINT ck_faktura_podmiot_rodzaj CHECK (rodzaj BETWEEN 1 AND 6), "
            "CONSTRAINT ck_faktura_podmiot_rola CHECK (rola IS NULL OR rola BETWEEN 0 AND 11), "
            "CONSTRAINT ck_faktura_podmiot_udzial CHECK (udzial IS NULL OR udzial BETWEEN 0 AND 100), "
            "CONSTRAINT ck_faktura_podmiot_status CHECK (status_podatnika IS NULL OR status_podatnika BETWEEN 1 AND 4), "
            "CONSTRAINT ck_faktura_podmiot_rola_pu CHECK (rola_upowaznionego IS NULL OR rola_upowaznionego BETWEEN 1 AND 3))"),
        QStringLiteral("CREATE INDEX ix_faktura_podmiot_kontrahent ON faktura_podmiot (id_kontrahent)"),
        QStringLiteral(
            "CREATE TABLE faktura_podmiot_kontakt (id {KEY}, id_faktura_podmiot INTEGER NOT NULL, "
            "kolejnosc SMALLINT NOT NULL, email NVARCHAR(255) NULL, telefon NVARCHAR(16) NULL, "
            "CONSTRAINT fk_faktura_podmiot_kontakt_podmiot FOREIGN KEY (id_faktura_podmiot) REFERENCES "
            "faktura_podmiot (id) ON DELETE CASCADE, "
            "CONSTRAINT uq_faktura_podmiot_kontakt_kolejnosc UNIQUE (id_faktura_podmiot, kolejnosc), "
            "CONSTRAINT ck_faktura_podmiot_kontakt_kolejnosc CHECK (kolejnosc BETWEEN 1 AND 3), "
            "CONSTRAINT ck_faktura_podmiot_kontakt_dane CHECK (email IS NOT NULL OR telefon IS NOT NULL))"),
        QStringLiteral(
            "CREATE TABLE faktura_korygowana (id {KEY}, id_faktura INTEGER NOT NULL, kolejnosc INTEGER NOT NULL, "
            "id_faktura_korygowana INTEGER NULL, numer NVARCHAR(256) NOT NULL, data_wystawienia DATETIME2 NOT NULL, "
            "numer_ksef NVARCHAR(35) NULL, "
            "CONSTRAINT fk_faktura_korygowana_korekta FOREIGN KEY (id_faktura) REFERENCES faktura (id) ON DELETE CASCADE, "
            "CONSTRAINT fk_faktura_korygowana_faktura FOREIGN KEY (id_faktura_korygowana) REFERENCES faktura (id), "
            "CONSTRAINT uq_faktura_korygowana_kolejnosc UNIQUE (id_faktura, kolejnosc), "
            "CONSTRAINT ck_faktura_korygowana_sama CHECK (id_faktura_korygowana IS NULL OR "
            "id_faktura_korygowana <> id_faktura))"),
        QStringLiteral("CREATE INDEX ix_faktura_korygowana_faktura ON faktura_korygowana (id_faktura_korygowana)"),
        QStringLiteral(
            "CREATE TABLE faktura_zaliczka (id {KEY}, id_faktura INTEGER NOT NULL, kolejnosc INTEGER NOT NULL, "
            "id_faktura_zaliczkowa INTEGER NULL, numer NVARCHAR(256) NULL, numer_ksef NVARCHAR(35) NULL, "
            "CONSTRAINT fk_faktura_zaliczka_faktura FOREIGN KEY (id_faktura) REFERENCES faktura (id) ON DELETE CASCADE, "
            "CONSTRAINT fk_faktura_zaliczka_zaliczkowa FOREIGN KEY (id_faktura_zaliczkowa) REFERENCES faktura (id), "
            "CONSTRAINT uq_faktura_zaliczka_kolejnosc UNIQUE (id_faktura, kolejnosc), "
            "CONSTRAINT ck_faktura_zaliczka_numer CHECK (numer IS NOT NULL OR numer_ksef IS NOT NULL))"),
        QStringLiteral("CREATE INDEX ix_faktura_zaliczka_zaliczkowa ON faktura_zaliczka (id_faktura_zaliczkowa)"),
        QStringLiteral(
            "CREATE TABLE faktura_zaliczka_czesciowa (id {KEY}, id_faktura INTEGER NOT NULL, kolejnosc INTEGER NOT NULL, "
            "data_zaplaty DATETIME2 NOT NULL, kwota DECIMAL(18,2) NOT NULL, kurs_waluty DECIMAL(22,6) NULL, "
            "CONSTRAINT fk_faktura_zaliczka_czesciowa_faktura FOREIGN KEY (id_faktura) REFERENCES faktura (id) "
            "ON DELETE CASCADE, "
            "CONSTRAINT uq_faktura_zaliczka_czesciowa_kolejnosc UNIQUE (id_faktura, kolejnosc))"),
        QStringLiteral(
            "CREATE TABLE faktura_zamowienie_wiersz (id {KEY}, id_faktura INTEGER NOT NULL, nr_wiersza INTEGER NOT NULL, "
            "stan_przed FLAG, uu_id NVARCHAR(50) NULL, nazwa NVARCHAR(512) NULL, indeks NVARCHAR(50) NULL, "
            "gtin NVARCHAR(20) NULL, pkwiu NVARCHAR(50) NULL, cn NVARCHAR(50) NULL, pkob NVARCHAR(50) NULL, "
            "jednostka NVARCHAR(256) NULL, ilosc DECIMAL(22,6) NULL, cena_netto DECIMAL(22,8) NULL, "
            "wartosc_netto DECIMAL(18,2) NULL, kwota_vat DECIMAL(18,2) NULL, stawka_vat NVARCHAR(5) NULL, "
            "stawka_oss DECIMAL(5,2) NULL, zalacznik_15 FLAG, kwota_akcyzy DECIMAL(18,2) NULL, gtu NVARCHAR(6) NULL, "
            "procedura NVARCHAR(14) NULL, "
            "CONSTRAINT fk_faktura_zamowienie_wiersz_faktura FOREIGN KEY (id_faktura) REFERENCES faktura (id) "
            "ON DELETE CASCADE, "
            "CONSTRAINT uq_faktura_zamowienie_wiersz_numer UNIQUE (id_faktura, nr_wiersza, stan_przed), "
            "CONSTRAINT ck_faktura_zamowienie_wiersz_stan_przed CHECK (stan_przed IN (0, 1)), "
            "CONSTRAINT ck_faktura_zamowienie_wiersz_stawka CHECK (stawka_vat IS NULL OR stawka_vat IN ") + kRates
            + QStringLiteral("), CONSTRAINT ck_faktura_zamowienie_wiersz_gtu CHECK (gtu IS NULL OR gtu IN ") + kGtu
            + QStringLiteral("))"),
        QStringLiteral(
            "CREATE TABLE faktura_dokument (id {KEY}, id_faktura INTEGER NOT NULL, rodzaj SMALLINT NOT NULL, "
            "kolejnosc INTEGER NOT NULL, numer NVARCHAR(256) NULL, data_dokumentu DATETIME2 NULL, "
            "CONSTRAINT fk_faktura_dokument_faktura FOREIGN KEY (id_faktura) REFERENCES faktura (id) ON DELETE CASCADE, "
            "CONSTRAINT uq_faktura_dokument_kolejnosc UNIQUE (id_faktura, rodzaj, kolejnosc), "
            "CONSTRAINT ck_faktura_dokument_rodzaj CHECK (rodzaj BETWEEN 1 AND 4), "
            "CONSTRAINT ck_faktura_dokument_dane CHECK (numer IS NOT NULL OR data_dokumentu IS NOT NULL))"),
        QStringLiteral(
            "CREATE TABLE faktura_opis (id {KEY}, id_faktura INTEGER NOT NULL, kolejnosc INTEGER NOT NULL, "
            "nr_wiersza INTEGER NULL, klucz NVARCHAR(256) NOT NULL, wartosc NVARCHAR(256) NOT NULL, "
            "CONSTRAINT fk_faktura_opis_faktura FOREIGN KEY (id_faktura) REFERENCES faktura (id) ON DELETE CASCADE, "
            "CONSTRAINT uq_faktura_opis_kolejnosc UNIQUE (id_faktura, kolejnosc))"),
        QStringLiteral(
            "CREATE TABLE faktura_rozliczenie (id {KEY}, id_faktura INTEGER NOT NULL, rodzaj SMALLINT NOT NULL, "
            "kolejnosc INTEGER NOT NULL, kwota DECIMAL(18,2) NOT NULL, powod NVARCHAR(256) NOT NULL, "
            "CONSTRAINT fk_faktura_rozliczenie_faktura FOREIGN KEY (id_faktura) REFERENCES faktura (id) ON DELETE CASCADE, "
            "CONSTRAINT uq_faktura_rozliczenie_kolejnosc UNIQUE (id_faktura, rodzaj, kolejnosc), "
            "CONSTRAINT ck_faktura_rozliczenie_rodzaj CHECK (rodzaj BETWEEN 1 AND 2))"),
        QStringLiteral(
            "CREATE TABLE faktura_termin_platnosci (id {KEY}, id_faktura INTEGER NOT NULL, kolejnosc INTEGER NOT NULL, "
            "termin DATETIME2 NULL, ilosc INTEGER NULL, jednostka NVARCHAR(50) NULL, "
            "zdarzenie_poczatkowe NVARCHAR(256) NULL, "
            "CONSTRAINT fk_faktura_termin_platnosci_faktura FOREIGN KEY (id_faktura) REFERENCES faktura (id) "
            "ON DELETE CASCADE, "
            "CONSTRAINT uq_faktura_termin_platnosci_kolejnosc UNIQUE (id_faktura, kolejnosc), "
            "CONSTRAINT ck_faktura_termin_platnosci_dane CHECK (termin IS NOT NULL OR (ilosc IS NOT NULL AND "
            "jednostka IS NOT NULL AND zdarzenie_poczatkowe IS NOT NULL)))"),
        QStringLiteral(
            "CREATE TABLE faktura_zaplata (id {KEY}, id_faktura INTEGER NOT NULL, kolejnosc INTEGER NOT NULL, "
            "kwota DECIMAL(18,2) NOT NULL, data_zaplaty DATETIME2 NOT NULL, forma_platnosci SMALLINT NULL, "
            "opis_innej_platnosci NVARCHAR(256) NULL, "
            "CONSTRAINT fk_faktura_zaplata_faktura FOREIGN KEY (id_faktura) REFERENCES faktura (id) ON DELETE CASCADE, "
            "CONSTRAINT uq_faktura_zaplata_kolejnosc UNIQUE (id_faktura, kolejnosc), "
            "CONSTRAINT ck_faktura_zaplata_forma CHECK (forma_platnosci IS NULL OR forma_platnosci BETWEEN 1 AND 7))"),
        QStringLiteral(
            "CREATE TABLE faktura_rachunek (id {KEY}, id_faktura INTEGER NOT NULL, kolejnosc INTEGER NOT NULL, "
            "rachunek_faktora FLAG, numer NVARCHAR(34) NOT NULL, swift NVARCHAR(11) NULL, "
            "rachunek_wlasny_banku SMALLINT NULL, nazwa_banku NVARCHAR(256) NULL, opis NVARCHAR(256) NULL, "
            "CONSTRAINT fk_faktura_rachunek_faktura FOREIGN KEY (id_faktura) REFERENCES faktura (id) ON DELETE CASCADE, "
            "CONSTRAINT uq_faktura_rachunek_kolejnosc UNIQUE (id_faktura, rachunek_faktora, kolejnosc), "
            "CONSTRAINT ck_faktura_rachunek_wlasny CHECK (rachunek_wlasny_banku IS NULL OR "
            "rachunek_wlasny_banku BETWEEN 1 AND 3))"),
        QStringLiteral(
            "CREATE TABLE faktura_nowy_srodek_transportu (id {KEY}, id_faktura INTEGER NOT NULL, "
            "kolejnosc INTEGER NOT NULL, nr_wiersza INTEGER NOT NULL, data_dopuszczenia DATETIME2 NOT NULL, "
            "rodzaj SMALLINT NOT NULL, przebieg_lub_godziny NVARCHAR(256) NOT NULL, marka NVARCHAR(256) NULL, "
            "model NVARCHAR(256) NULL, kolor NVARCHAR(256) NULL, numer_rejestracyjny NVARCHAR(256) NULL, "
            "rok_produkcji NVARCHAR(256) NULL, numer_vin NVARCHAR(256) NULL, numer_nadwozia NVARCHAR(256) NULL, "
            "numer_podwozia NVARCHAR(256) NULL, numer_ramy NVARCHAR(256) NULL, typ NVARCHAR(256) NULL, "
            "numer_kadluba NVARCHAR(256) NULL, numer_fabryczny NVARCHAR(256) NULL, "
            "CONSTRAINT fk_faktura_nowy_srodek_transportu_faktura FOREIGN KEY (id_faktura) REFERENCES faktura (id) "
            "ON DELETE CASCADE, "
            "CONSTRAINT uq_faktura_nowy_srodek_transportu_kolejnosc UNIQUE (id_faktura, kolejnosc), "
            "CONSTRAINT ck_faktura_nowy_srodek_transportu_rodzaj CHECK (rodzaj BETWEEN 1 AND 3))"),
        QStringLiteral(
            "CREATE TABLE faktura_ksef (id {KEY}, id_faktura INTEGER NOT NULL, srodowisko NVARCHAR(4) NOT NULL, "
            "stan SMALLINT DEFAULT 1 NOT NULL, numer_ksef NVARCHAR(35) NULL, numer_referencyjny NVARCHAR(50) NULL, "
            "numer_sesji NVARCHAR(50) NULL, plik_xml NVARCHAR(MAX) NOT NULL, skrot_pliku NVARCHAR(44) NOT NULL, "
            "tryb_offline FLAG, data_wyslania DATETIME2 NULL, data_przyjecia DATETIME2 NULL, upo NVARCHAR(MAX) NULL, "
            "kod_bledu INTEGER NULL, opis_bledu NVARCHAR(MAX) NULL, wyslal NVARCHAR(50) NULL, "
            "CONSTRAINT fk_faktura_ksef_faktura FOREIGN KEY (id_faktura) REFERENCES faktura (id), "
            "CONSTRAINT uq_faktura_ksef_faktura UNIQUE (id_faktura), "
            "CONSTRAINT ck_faktura_ksef_srodowisko CHECK (srodowisko IN ('TEST', 'DEMO', 'PROD')), "
            "CONSTRAINT ck_faktura_ksef_stan CHECK (stan BETWEEN 1 AND 4), "
            "CONSTRAINT ck_faktura_ksef_numer CHECK (stan <> 3 OR numer_ksef IS NOT NULL))"),
        QStringLiteral("CREATE UNIQUE INDEX uq_faktura_ksef_numer ON faktura_ksef (srodowisko, numer_ksef) "
                       "WHERE numer_ksef IS NOT NULL"),
    };
}

// Creates the pro forma tables, kept apart from faktura and numbered by a counter that belongs to
// the firm, not to a series. Lines and parties are built from the same kLineGoods and
// kPartyColumns as step 1, so a change to either fragment alters both families on a new database
// and neither on an existing one, unless a further step adds it there.
QStringList Step10()
{
    // Tables come after those they refer to: faktura_proforma before its lines, parties and
    // e-mails, and parties before their contacts. numer is NOT NULL here, so an ordinary UNIQUE
    // constraint is enough where faktura needs a filtered index. The link id_faktura uses ON
    // DELETE SET NULL: deleting the invoice leaves the pro forma in place with an empty link, but
    // does not change its stan or data_realizacji.
    return {
        QStringLiteral(
            "CREATE TABLE faktura_proforma_licznik (id {KEY}, id_firma INTEGER NOT NULL, rok SMALLINT NOT NULL, "
            "miesiac SMALLINT DEFAULT 0 NOT NULL, ostatni_numer INTEGER DEFAULT 0 NOT NULL, "
            "CONSTRAINT fk_faktura_proforma_licznik_firma FOREIGN KEY (id_firma) REFERENCES firma (id), "
            "CONSTRAINT uq_faktura_proforma_licznik_okres UNIQUE (id_firma, rok, miesiac), "
            "CONSTRAINT ck_faktura_proforma_licznik_miesiac CHECK (miesiac BETWEEN 0 AND 12), "
            "CONSTRAINT ck_faktura_proforma_licznik_numer CHECK (ostatni_numer >= 0))"),
        QStringLiteral(
            "CREATE TABLE faktura_proforma (id {KEY}, id_firma INTEGER NOT NULL, numer NVARCHAR(256) NOT NULL, "
            "numer_w_okresie INTEGER NOT NULL, stan SMALLINT DEFAULT 1 NOT NULL, id_kontrahent INTEGER NULL, "
            "data_wystawienia DATETIME2 NOT NULL, miejsce_wystawienia NVARCHAR(256) NULL, data_sprzedazy DATETIME2 NULL, "
            "waluta NVARCHAR(3) DEFAULT 'PLN' NOT NULL, kurs_waluty DECIMAL(22,6) NULL, data_kursu DATETIME2 NULL, "
            "numer_tabeli_kursu NVARCHAR(30) NULL, sposob_liczenia SMALLINT DEFAULT 1 NOT NULL, "
            "suma_netto DECIMAL(18,2) DEFAULT 0 NOT NULL, suma_vat DECIMAL(18,2) DEFAULT 0 NOT NULL, "
            "suma_brutto DECIMAL(18,2) DEFAULT 0 NOT NULL, podzielona_platnosc FLAG, "
            "zwolnienie SMALLINT DEFAULT 0 NOT NULL, podstawa_zwolnienia NVARCHAR(256) NULL, "
            "procedura_marzy SMALLINT DEFAULT 0 NOT NULL, forma_platnosci SMALLINT NULL, "
            "opis_innej_platnosci NVARCHAR(256) NULL, termin_platnosci DATETIME2 NULL, rachunek NVARCHAR(34) NULL, "
            "swift NVARCHAR(11) NULL, nazwa_banku NVARCHAR(256) NULL, uwagi NVARCHAR(MAX) NULL, id_faktura INTEGER NULL, "
            "data_realizacji DATETIME2 NULL, wersja INTEGER DEFAULT 0 NOT NULL, utworzyl NVARCHAR(50) NULL, "
            "data_utworzenia DATETIME2 NULL, zmienil NVARCHAR(50) NULL, data_modyfikacji DATETIME2 NULL, "
            "CONSTRAINT fk_faktura_proforma_firma FOREIGN KEY (id_firma) REFERENCES firma (id), "
            "CONSTRAINT fk_faktura_proforma_kontrahent FOREIGN KEY (id_kontrahent) REFERENCES kontrahent (id), "
            "CONSTRAINT fk_faktura_proforma_faktura FOREIGN KEY (id_faktura) REFERENCES faktura (id) ON DELETE SET NULL, "
            "CONSTRAINT uq_faktura_proforma_numer UNIQUE (id_firma, numer), "
            "CONSTRAINT ck_faktura_proforma_stan CHECK (stan BETWEEN 1 AND 3), "
            "CONSTRAINT ck_faktura_proforma_sposob_liczenia CHECK (sposob_liczenia BETWEEN 1 AND 2), "
            "CONSTRAINT ck_faktura_proforma_zwolnienie CHECK (zwolnienie BETWEEN 0 AND 3), "
            "CONSTRAINT ck_faktura_proforma_marza CHECK (procedura_marzy BETWEEN 0 AND 4), "
            "CONSTRAINT ck_faktura_proforma_forma_platnosci CHECK (forma_platnosci IS NULL OR forma_platnosci "
            "BETWEEN 1 AND 7))"),
        QStringLiteral("CREATE INDEX ix_faktura_proforma_firma_data ON faktura_proforma (id_firma, data_wystawienia)"),
        QStringLiteral("CREATE INDEX ix_faktura_proforma_faktura ON faktura_proforma (id_faktura)"),
        QStringLiteral("CREATE INDEX ix_faktura_proforma_kontrahent ON faktura_proforma (id_kontrahent)"),
        QStringLiteral(
            "CREATE TABLE faktura_proforma_wiersz (id {KEY}, id_faktura_proforma INTEGER NOT NULL, "
            "nr_wiersza INTEGER NOT NULL, data_sprzedazy DATETIME2 NULL, ") + kLineGoods + QStringLiteral(", "
            "CONSTRAINT fk_faktura_proforma_wiersz_proforma FOREIGN KEY (id_faktura_proforma) REFERENCES "
            "faktura_proforma (id) ON DELETE CASCADE, "
            "CONSTRAINT uq_faktura_proforma_wiersz_numer UNIQUE (id_faktura_proforma, nr_wiersza), "
            "CONSTRAINT ck_faktura_proforma_wiersz_numer CHECK (nr_wiersza > 0))"),
        QStringLiteral("CREATE TABLE faktura_proforma_podmiot (id {KEY}, id_faktura_proforma INTEGER NOT NULL, ")
            + kPartyColumns + QStringLiteral(", "
            "CONSTRAINT fk_faktura_proforma_podmiot_proforma FOREIGN KEY (id_faktura_proforma) REFERENCES "
            "faktura_proforma (id) ON DELETE CASCADE, "
            "CONSTRAINT fk_faktura_proforma_podmiot_kontrahent FOREIGN KEY (id_kontrahent) REFERENCES kontrahent (id), "
            "CONSTRAINT uq_faktura_proforma_podmiot_kolejnosc UNIQUE (id_faktura_proforma, rodzaj, kolejnosc), "
            "CONSTRAINT ck_faktura_proforma_podmiot_rodzaj CHECK (rodzaj BETWEEN 1 AND 6))"),
        QStringLiteral("CREATE INDEX ix_faktura_proforma_podmiot_kontrahent ON faktura_proforma_podmiot (id_kontrahent)"),
        QStringLiteral(
            "CREATE TABLE faktura_proforma_podmiot_kontakt (id {KEY}, id_faktura_proforma_podmiot INTEGER NOT NULL, "
            "kolejnosc SMALLINT NOT NULL, email NVARCHAR(255) NULL, telefon NVARCHAR(16) NULL, "
            "CONSTRAINT fk_faktura_proforma_podmiot_kontakt_podmiot FOREIGN KEY (id_faktura_proforma_podmiot) "
            "REFERENCES faktura_proforma_podmiot (id) ON DELETE CASCADE, "
            "CONSTRAINT uq_faktura_proforma_podmiot_kontakt_kolejnosc UNIQUE (id_faktura_proforma_podmiot, kolejnosc), "
            "CONSTRAINT ck_faktura_proforma_podmiot_kontakt_dane CHECK (email IS NOT NULL OR telefon IS NOT NULL))"),
        QStringLiteral(
            "CREATE TABLE faktura_proforma_email (id {KEY}, id_faktura_proforma INTEGER NOT NULL, data DATETIME2 NOT NULL, "
            "adres NVARCHAR(500) NOT NULL, temat NVARCHAR(300) NULL, uzytkownik NVARCHAR(50) NULL, "
            "wynik SMALLINT DEFAULT 0 NOT NULL, komunikat NVARCHAR(1000) NULL, "
            "CONSTRAINT fk_faktura_proforma_email_proforma FOREIGN KEY (id_faktura_proforma) REFERENCES "
            "faktura_proforma (id) ON DELETE CASCADE)"),
        QStringLiteral("CREATE INDEX ix_faktura_proforma_email_proforma ON faktura_proforma_email (id_faktura_proforma)"),
    };
}

// Creates the tables for recurring invoices: a template, its items and the history of what was
// issued. The template's content is an ordinary row of faktura reached through id_faktura, with no
// cascade, so that invoice cannot be deleted while a template uses it, given enforced foreign
// keys.
QStringList Step11()
{
    // In faktura_cykliczna the column data_sprzedazy is a SMALLINT choice between 1 and 2, not a
    // date as in faktura. The unique key of faktura_cykliczna_wystawienie covers the template and
    // okres_od, so a second row for the same period start is refused; this is what stops a period
    // from being recorded twice for one template. id_faktura may be NULL there, so a period can be
    // on record without an invoice.
    return {
        QStringLiteral(
            "CREATE TABLE faktura_cykliczna (id {KEY}, id_firma INTEGER NOT NULL, nazwa NVARCHAR(100) NOT NULL, "
            "id_faktura INTEGER NOT NULL, cykl SMALLINT DEFAULT 1 NOT NULL, co_ile_miesiecy SMALLINT DEFAULT 1 NOT NULL, "
            "dzien_wystawienia SMALLINT NOT NULL, okres_faktury SMALLINT DEFAULT 1 NOT NULL, "
            "data_sprzedazy SMALLINT DEFAULT 1 NOT NULL, termin_dni SMALLINT DEFAULT 14 NOT NULL, "
            "data_pierwszego DATETIME2 NOT NULL, data_ostatniego DATETIME2 NOT NULL, "
            "wysylka_ksef SMALLINT DEFAULT 0 NOT NULL, wysylka_email SMALLINT DEFAULT 0 NOT NULL, "
            "aktywny SMALLINT DEFAULT 1 NOT NULL, uwagi NVARCHAR(500) NULL, wersja INTEGER DEFAULT 0 NOT NULL, "
            "utworzyl NVARCHAR(50) NULL, data_utworzenia DATETIME2 NULL, zmienil NVARCHAR(50) NULL, "
            "data_modyfikacji DATETIME2 NULL, "
            "CONSTRAINT fk_faktura_cykliczna_firma FOREIGN KEY (id_firma) REFERENCES firma (id), "
            "CONSTRAINT fk_faktura_cykliczna_faktura FOREIGN KEY (id_faktura) REFERENCES faktura (id), "
            "CONSTRAINT ck_faktura_cykliczna_cykl CHECK (cykl BETWEEN 1 AND 4), "
            "CONSTRAINT ck_faktura_cykliczna_co_ile CHECK (co_ile_miesiecy BETWEEN 1 AND 60), "
            "CONSTRAINT ck_faktura_cykliczna_dzien CHECK (dzien_wystawienia BETWEEN 1 AND 31), "
            "CONSTRAINT ck_faktura_cykliczna_okres CHECK (okres_faktury BETWEEN 1 AND 2), "
            "CONSTRAINT ck_faktura_cykliczna_data_sprzedazy CHECK (data_sprzedazy BETWEEN 1 AND 2), "
            "CONSTRAINT ck_faktura_cykliczna_termin CHECK (termin_dni BETWEEN 0 AND 365), "
            "CONSTRAINT ck_faktura_cykliczna_daty CHECK (data_ostatniego >= data_pierwszego), "
            "CONSTRAINT ck_faktura_cykliczna_aktywny CHECK (aktywny IN (0, 1)))"),
        QStringLiteral("CREATE INDEX ix_faktura_cykliczna_firma ON faktura_cykliczna (id_firma)"),
        QStringLiteral("CREATE INDEX ix_faktura_cykliczna_faktura ON faktura_cykliczna (id_faktura)"),
        QStringLiteral(
            "CREATE TABLE faktura_cykliczna_pozycja (id {KEY}, id_faktura_cykliczna INTEGER NOT NULL, "
            "nr_wiersza INTEGER NOT NULL, nazwa NVARCHAR(512) NOT NULL, "
            "CONSTRAINT fk_faktura_cykliczna_pozycja_szablon FOREIGN KEY (id_faktura_cykliczna) REFERENCES "
            "faktura_cykliczna (id) ON DELETE CASCADE, "
            "CONSTRAINT uq_faktura_cykliczna_pozycja_numer UNIQUE (id_faktura_cykliczna, nr_wiersza))"),
        QStringLiteral(
            "CREATE TABLE faktura_cykliczna_wystawienie (id {KEY}, id_faktura_cykliczna INTEGER NOT NULL, "
            "okres_od DATETIME2 NOT NULL, okres_do DATETIME2 NOT NULL, data_planowana DATETIME2 NOT NULL, "
            "id_faktura INTEGER NULL, wystawil NVARCHAR(50) NULL, data_wystawienia DATETIME2 NULL, "
            "CONSTRAINT fk_faktura_cykliczna_wystawienie_szablon FOREIGN KEY (id_faktura_cykliczna) REFERENCES "
            "faktura_cykliczna (id) ON DELETE CASCADE, "
            "CONSTRAINT fk_faktura_cykliczna_wystawienie_faktura FOREIGN KEY (id_faktura) REFERENCES faktura (id), "
            "CONSTRAINT uq_faktura_cykliczna_wystawienie_okres UNIQUE (id_faktura_cykliczna, okres_od), "
            "CONSTRAINT ck_faktura_cykliczna_wystawienie_okres CHECK (okres_do >= okres_od))"),
        QStringLiteral("CREATE INDEX ix_faktura_cykliczna_wystawienie_faktura ON faktura_cykliczna_wystawienie "
                       "(id_faktura)"),
    };
}

// Lists the statements that add the day to a counter table in SQL Server, where constraints can be
// dropped and added by name. They rely on the names given in steps 1 and 10, such as
// uq_faktura_seria_licznik_okres; renaming a constraint there would make the DROP fail. SQLite
// gets the same result from RebuildCounterOnSQLite.
QStringList ServerCounterDay(const QString& table, const QString& owner)
{
    // The column has to exist before the new key and check can mention it, and its default puts 0
    // in the rows already there. The old key must go first because the new one takes its name, and
    // because it would reject a second day of a month: days 5 and 6 of March would both be (7,
    // 2026, 3) under the old key, but are (7, 2026, 3, 5) and (7, 2026, 3, 6) under the new one.
    return {
        QStringLiteral("ALTER TABLE %1 ADD dzien SMALLINT DEFAULT 0 NOT NULL").arg(table),
        QStringLiteral("ALTER TABLE %1 DROP CONSTRAINT uq_%1_okres").arg(table),
        QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT uq_%1_okres UNIQUE (%2, rok, miesiac, dzien)").arg(table, owner),
        QStringLiteral("ALTER TABLE %1 ADD CONSTRAINT ck_%1_dzien CHECK (dzien BETWEEN 0 AND 31)").arg(table),
    };
}

// Runs the statements one at a time in list order, which matters because later ones refer to
// tables and columns made by earlier ones. An exception from a statement leaves the loop at once
// and the rest are not run; nothing is undone here.
void ExecAll(TDbConnection& c, const QStringList& statements)
{
    for (const QString& sql : statements)
        c.ExecDirect(sql);
}

// Reads the first column of the first row and gives 0 when there is no row, so a caller cannot
// tell a missing row from a stored 0.
int QueryInt(TDbConnection& c, const QString& sql)
{
    TDbQuery q(c, sql);
    q.Open();
    return q.Eof() ? 0 : q.Field(0).AsInteger();
}

// The text counterpart of QueryInt: an empty result gives an empty string.
// WidenSeriesPeriodOnSQLite depends on this, since an empty string fails both of its comparisons
// and so counts as an error.
QString QueryText(TDbConnection& c, const QString& sql)
{
    TDbQuery q(c, sql);
    q.Open();
    return q.Eof() ? QString() : q.Field(0).AsString();
}

// Widens the period check of faktura_seria in place. SQLite cannot alter a
// check and the table cannot be rebuilt while invoices refer to it, so the
// stored definition is edited; that edit must be seen to have happened and to
// have left a sound schema, or the step fails and is rolled back.
void WidenSeriesPeriodOnSQLite(TDbConnection& c)
{
    // Read before the edit, because the value written back afterwards has to be one higher than
    // the current one.
    const int schemaVersion = QueryInt(c, QStringLiteral("PRAGMA schema_version"));
    int changed = 0;
    // SQLite refuses an UPDATE of sqlite_master unless this setting is on. It belongs to the
    // connection, not to the transaction, so a rollback does not switch it off; hence the try
    // block, which switches it off on failure too.
    c.ExecDirect(QStringLiteral("PRAGMA writable_schema = ON"));
    try {
        // SQLite keeps the text of CREATE TABLE as it was written, so the search must match the
        // wording of the check in step 1 to the letter; changing even the spacing there would make
        // this find nothing. The LIKE condition is what gives the row count its meaning: without
        // it the UPDATE would count one row even if REPLACE had found nothing to change.
        TDbQuery update(c, QStringLiteral(
            "UPDATE sqlite_master SET sql = REPLACE(sql, 'okres_numeracji BETWEEN 1 AND 3', "
            "'okres_numeracji BETWEEN 1 AND 4') WHERE type = 'table' AND name = 'faktura_seria' "
            "AND sql LIKE '%okres_numeracji BETWEEN 1 AND 3%'"));
        // Expected to be 1, the single definition of faktura_seria. The value is judged after
        // writable_schema is off again.
        changed = update.ExecSQL();
        // A direct edit of sqlite_master does not tell other connections that the schema has
        // changed. Raising the number, say from 41 to 42, makes those that hold the old definition
        // read it again instead of applying the old check.
        c.ExecDirect(QStringLiteral("PRAGMA schema_version = %1").arg(schemaVersion + 1));
    } catch (...) {
        // Switched off before the exception goes on, so the connection does not stay open to
        // schema edits after a failed step.
        c.ExecDirect(QStringLiteral("PRAGMA writable_schema = OFF"));
        throw;
    }
    // Done ahead of the three checks below, so their exceptions cannot leave the setting on.
    c.ExecDirect(QStringLiteral("PRAGMA writable_schema = OFF"));
    // 0 means the table is absent or its check is worded differently, perhaps already widened.
    // Throwing here fails the step, so it cannot pass for done while the old limit of 3 still
    // holds.
    if (changed != 1)
        throw EInvoiceSchemaError(QStringLiteral(
            "Nie znaleziono w definicji tabeli faktura_seria warunku okresu numeracji do rozszerzenia."));
    // Reads the stored text back, to judge the edit by its result as well as by the row count.
    const QString definition = QueryText(
        c, QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = 'faktura_seria'"));
    if (!definition.contains(QLatin1String("okres_numeracji BETWEEN 1 AND 4")))
        throw EInvoiceSchemaError(QStringLiteral("Definicja tabeli faktura_seria nie została zmieniona."));
    // quick_check gives a single row "ok" for a sound database and otherwise rows describing
    // problems. The first row is enough to decide, and it becomes part of the error message.
    const QString check = QueryText(c, QStringLiteral("PRAGMA quick_check"));
    if (check != QLatin1String("ok"))
        throw EInvoiceSchemaError(
            Format(QStringLiteral("Sprawdzenie bazy po zmianie tabeli faktura_seria nie powiodło się: %s"), check));
}

// SQLite has no statement to drop a UNIQUE constraint, so the counter is replaced: a new table is
// created, the rows are copied, the old table is dropped and the new one takes its name. This
// works for the counters because no foreign key in this schema points to them, unlike
// faktura_seria, whose definition is edited in place instead.
void RebuildCounterOnSQLite(TDbConnection& c, const QString& table, const QString& owner, const QString& ownerRef)
{
    // A temporary name, needed because both tables exist until the rows are copied.
    const QString v12 = table + QStringLiteral("_v12");
    // The first argument is the temporary name and the last the final one, so the constraints are
    // named for the table as it will be called after the rename.
    QString create = CounterTableV12(v12, owner, ownerRef, table);
    c.ExecDirect(Typed(c, create));
    // Rows keep their id and ostatni_numer, and the day is set to 0, as the default does in SQL
    // Server. A row with id 5, owner 3, year 2026, month 4 and last number 17 becomes (5, 3, 2026,
    // 4, 0, 17), so numbering goes on from 17. Leaving ostatni_numer out would restart it at 0 and
    // lead to numbers already used.
    c.ExecDirect(QStringLiteral("INSERT INTO %1 (id, %2, rok, miesiac, dzien, ostatni_numer) SELECT id, %2, rok, "
                                "miesiac, 0, ostatni_numer FROM %3 ORDER BY id")
                     .arg(v12, owner, table));
    // Has to follow the copy, which reads this table, and come before the rename, which needs its
    // name free.
    c.ExecDirect(QStringLiteral("DROP TABLE %1").arg(table));
    c.ExecDirect(QStringLiteral("ALTER TABLE %1 RENAME TO %2").arg(v12, table));
}

// The tables whose rows belong directly to one invoice through id_faktura and are deleted with it.
// faktura_podmiot_kontakt is absent because it hangs from faktura_podmiot, and so are tables such
// as faktura_ksef and faktura_wplata, which do not cascade. Step 2 creates a _rob table for each
// name, so a table that a later step creates must not be added: on a new database step 2 would ask
// for a draft of a table that does not exist yet.
const QStringList kChildTables{
    QStringLiteral("faktura_podsumowanie"), QStringLiteral("faktura_wiersz"), QStringLiteral("faktura_podmiot"),
    QStringLiteral("faktura_korygowana"), QStringLiteral("faktura_zaliczka"),
    QStringLiteral("faktura_zaliczka_czesciowa"), QStringLiteral("faktura_zamowienie_wiersz"),
    QStringLiteral("faktura_dokument"), QStringLiteral("faktura_opis"), QStringLiteral("faktura_rozliczenie"),
    QStringLiteral("faktura_termin_platnosci"), QStringLiteral("faktura_zaplata"), QStringLiteral("faktura_rachunek"),
    QStringLiteral("faktura_nowy_srodek_transportu")};


// Carries out one migration step; the procedures added by RegisterInvoiceMigrations call it with
// their number. Cases 2 and 9 are written here because they work on the draft tables through
// TDocumentDraftSchema, and 12 because SQLite needs procedures where SQL Server needs statements.
// A new step made of plain SQL needs no case here, as the default fetches it by number.
void RunStep(TDbConnection& c, int version)
{
    switch (version) {
    // The provider is checked in the first step, so an unsupported database is turned down before
    // any invoice table is created.
    case 1: {
        const QString provider = ConnectionProviderName(c);
        if (!IsInvoiceProviderSupported(provider))
            throw EInvoiceSchemaError(
                Format(QStringLiteral("Faktury są obsługiwane w bazach SQL Server i SQLite (wybrano: %s)."), provider));
        ExecAll(c, InvoiceSchemaStatements(c, 1));
        return;
    }
    // Adds the row version and creates the _rob tables that hold an invoice while it is being
    // edited. InvoiceSchemaStatements returns nothing for this step.
    case 2:
        // The default is required, not a convenience: a NOT NULL column can be added to a table
        // with rows only if they get a value. ADD without the word COLUMN is accepted by SQL
        // Server and SQLite alike. It runs before the draft of faktura is created, so the draft is
        // made from a table that already has wersja.
        c.ExecDirect(QStringLiteral("ALTER TABLE faktura ADD wersja INTEGER DEFAULT 0 NOT NULL"));
        // Comes before the loop because the child tables below name faktura_rob in their last
        // argument.
        TDocumentDraftSchema::CreateDraftTable(c, QStringLiteral("faktura"), QStringLiteral("faktura_rob"));
        for (const QString& table : kChildTables)
            TDocumentDraftSchema::CreateDraftTable(c, table, table + QStringLiteral("_rob"),
                                                   QStringLiteral("faktura_rob"));
        // Contacts are handled outside the loop since they belong to a party, not to the invoice.
        // They name faktura_podmiot_rob, which the loop has created by now.
        TDocumentDraftSchema::CreateDraftTable(c, QStringLiteral("faktura_podmiot_kontakt"),
                                               QStringLiteral("faktura_podmiot_kontakt_rob"),
                                               QStringLiteral("faktura_podmiot_rob"));
        return;
    // The second footer text has to exist in faktura and in faktura_rob, or an invoice being
    // edited would have no place for it. The column goes into faktura first, because the next call
    // then looks for what faktura_rob lacks in comparison.
    case 9:
        // Typed is called directly because this statement does not come from
        // InvoiceSchemaStatements, which would have done it. The column allows NULL, so existing
        // invoices need no value.
        c.ExecDirect(Typed(c, QStringLiteral("ALTER TABLE faktura ADD stopka_2 NVARCHAR(MAX)")));
        TDocumentDraftSchema::AddMissingColumns(c, QStringLiteral("faktura"), QStringLiteral("faktura_rob"));
        return;
    case 12:
        // SQLite cannot run the ALTER TABLE statements listed for this step, as it does not drop
        // constraints by name here; the check is edited in the stored definition and both counters
        // are rebuilt. The two branches must end in the same schema, so a change to one needs its
        // match in the other.
        if (IsSQLiteConnection(c)) {
            WidenSeriesPeriodOnSQLite(c);
            // The delete rule is passed along with the reference, as in step 1: without it a
            // series with counters could no longer be deleted together with them.
            RebuildCounterOnSQLite(c, QStringLiteral("faktura_seria_licznik"), QStringLiteral("id_faktura_seria"),
                                   QStringLiteral("faktura_seria (id) ON DELETE CASCADE"));
            // No cascade here, as in step 10: a firm's counters are not deleted with the firm.
            RebuildCounterOnSQLite(c, QStringLiteral("faktura_proforma_licznik"), QStringLiteral("id_firma"),
                                   QStringLiteral("firma (id)"));
            return;
        }
        ExecAll(c, InvoiceSchemaStatements(c, 12));
        return;
    // Serves the steps made of plain statements. A number that InvoiceSchemaStatements does not
    // know gives an empty list, so the step would finish without an error and without doing
    // anything.
    default:
        ExecAll(c, InvoiceSchemaStatements(c, version));
        return;
    }
}

} // namespace

// Returns a reference to a list that lives as long as the program, so callers may keep it. It is
// built during static initialisation, so another source file's static initialiser must not call
// this: the list might not be built yet.
const QStringList& InvoiceChildTables() { return kChildTables; }

// Names the tables created by steps 1, 3, 5 and 8, listed after the tables they refer to. Draft,
// pro forma and recurring invoice tables and faktura_seria_towar are not among them, so
// InvoiceTablesExist says nothing about those.
QStringList InvoiceTableNames()
{
    return {QStringLiteral("faktura_seria"), QStringLiteral("faktura_seria_licznik"), QStringLiteral("faktura"),
            QStringLiteral("faktura_podsumowanie"), QStringLiteral("faktura_wiersz"), QStringLiteral("faktura_podmiot"),
            QStringLiteral("faktura_podmiot_kontakt"), QStringLiteral("faktura_korygowana"),
            QStringLiteral("faktura_zaliczka"), QStringLiteral("faktura_zaliczka_czesciowa"),
            QStringLiteral("faktura_zamowienie_wiersz"), QStringLiteral("faktura_dokument"),
            QStringLiteral("faktura_opis"), QStringLiteral("faktura_rozliczenie"),
            QStringLiteral("faktura_termin_platnosci"), QStringLiteral("faktura_zaplata"),
            QStringLiteral("faktura_rachunek"), QStringLiteral("faktura_nowy_srodek_transportu"),
            QStringLiteral("faktura_ksef"), QStringLiteral("faktura_wplata"), QStringLiteral("faktura_ksef_upo_sesji"),
            QStringLiteral("faktura_poza_ksef")};
}

// Compares the whole name without regard to case: "sqlite" is accepted, while an empty name or one
// with anything added is not. Step 1 uses this to refuse other databases.
bool IsInvoiceProviderSupported(const QString& providerName)
{
    return providerName.compare(QLatin1String("SQL Server"), Qt::CaseInsensitive) == 0 ||
           providerName.compare(QLatin1String("SQLite"), Qt::CaseInsensitive) == 0;
}

// Taken from the descriptions, so the number of steps has one source; at present it is 13.
int InvoiceSchemaVersionCount() { return int(kStepDescriptions.size()); }

// Returns the SQL of one step, already in the connection's types, without running it. Steps 2 and
// 9 give an empty list because RunStep does them itself, and so does a number outside the known
// range. The list for step 12 is in SQL Server's form whatever connection is passed, so it must
// not be run on SQLite.
QStringList InvoiceSchemaStatements(const TDbConnection& c, int version)
{
    QStringList raw;
    switch (version) {
    case 1: raw = Step1(); break;
    // Payments received after issue may be negative but not zero, as the check on kwota shows. The
    // link to faktura has no cascade, so an invoice with such payments cannot be deleted while
    // foreign keys are enforced.
    case 3:
        raw = {QStringLiteral(
                   "CREATE TABLE faktura_wplata (id {KEY}, id_faktura INTEGER NOT NULL, data_zaplaty DATETIME2 NOT NULL, "
                   "kwota DECIMAL(18,2) NOT NULL, forma_platnosci SMALLINT NULL, opis NVARCHAR(256) NULL, "
                   "kurs_waluty DECIMAL(22,6) NULL, utworzyl NVARCHAR(50) NULL, data_utworzenia DATETIME2 NULL, "
                   "CONSTRAINT fk_faktura_wplata_faktura FOREIGN KEY (id_faktura) REFERENCES faktura (id), "
                   "CONSTRAINT ck_faktura_wplata_kwota CHECK (kwota <> 0), "
                   "CONSTRAINT ck_faktura_wplata_forma CHECK (forma_platnosci IS NULL OR forma_platnosci BETWEEN 1 AND 7))"),
               QStringLiteral("CREATE INDEX ix_faktura_wplata_faktura ON faktura_wplata (id_faktura)"),
               QStringLiteral("CREATE INDEX ix_faktura_wplata_data ON faktura_wplata (data_zaplaty)")};
        break;
    // Both columns go into the invoice and its draft by plain ALTER statements, four in all,
    // instead of through AddMissingColumns as in step 9. This needs faktura_rob from step 2.
    // Existing rows get 0 for spoza_programu and NULL for the KSeF number.
    case 4:
        for (const char* table : {"faktura", "faktura_rob"})
            raw << QStringLiteral("ALTER TABLE %1 ADD spoza_programu SMALLINT DEFAULT 0 NOT NULL").arg(QLatin1String(table))
                << QStringLiteral("ALTER TABLE %1 ADD numer_ksef_spoza_programu NVARCHAR(35)").arg(QLatin1String(table));
        break;
    // The page number is part of the unique key, so pages 1 and 2 of one session can both be
    // stored, while a second copy of page 1 for the same firm and environment is refused. The rows
    // hang from the firm and not from an invoice.
    case 5:
        raw = {QStringLiteral(
            "CREATE TABLE faktura_ksef_upo_sesji (id {KEY}, id_firma INTEGER NOT NULL, srodowisko NVARCHAR(4) NOT NULL, "
            "numer_sesji NVARCHAR(50) NOT NULL, strona SMALLINT NOT NULL, upo NVARCHAR(MAX) NOT NULL, "
            "data_pobrania DATETIME2 NULL, "
            "CONSTRAINT fk_faktura_ksef_upo_sesji_firma FOREIGN KEY (id_firma) REFERENCES firma (id), "
            "CONSTRAINT uq_faktura_ksef_upo_sesji UNIQUE (id_firma, srodowisko, numer_sesji, strona), "
            "CONSTRAINT ck_faktura_ksef_upo_sesji_srodowisko CHECK (srodowisko IN ('TEST', 'DEMO', 'PROD')), "
            "CONSTRAINT ck_faktura_ksef_upo_sesji_strona CHECK (strona >= 1))")};
        break;
    // The three columns allow NULL, so rows of faktura_ksef written before this step stay valid
    // without a value. skrot_pliku_korygowanego is as wide as skrot_pliku from step 1.
    case 6:
        raw = {QStringLiteral("ALTER TABLE faktura_ksef ADD kod_qr_offline NVARCHAR(1000)"),
               QStringLiteral("ALTER TABLE faktura_ksef ADD termin_wysylki DATETIME2"),
               QStringLiteral("ALTER TABLE faktura_ksef ADD skrot_pliku_korygowanego NVARCHAR(44)")};
        break;
    // Adds the reason and the end of an outage, again as columns that may be NULL, so NULL must be
    // expected when older rows are read.
    case 7:
        raw = {QStringLiteral("ALTER TABLE faktura_ksef ADD przyczyna_offline SMALLINT"),
               QStringLiteral("ALTER TABLE faktura_ksef ADD koniec_awarii DATETIME2")};
        break;
    // The invoice's own id is the primary key, so {KEY} is not used: the writer supplies the
    // value, and an invoice can have at most one such row.
    case 8:
        raw = {QStringLiteral(
            "CREATE TABLE faktura_poza_ksef (id_faktura INTEGER NOT NULL PRIMARY KEY, "
            "przyczyna SMALLINT DEFAULT 1 NOT NULL, oznaczyl NVARCHAR(50) NULL, data_oznaczenia DATETIME2 NOT NULL, "
            "CONSTRAINT fk_faktura_poza_ksef_faktura FOREIGN KEY (id_faktura) REFERENCES faktura (id))")};
        break;
    case 10: raw = Step10(); break;
    case 11: raw = Step11(); break;
    // The SQL Server form of the step that allows numbering by day. The check on okres_numeracji
    // has to be dropped before it is added with the limit raised from 3 to 4, because both carry
    // the same name. The counters then get a day as part of their key.
    case 12:
        raw = {QStringLiteral("ALTER TABLE faktura_seria DROP CONSTRAINT ck_faktura_seria_okres"),
               QStringLiteral("ALTER TABLE faktura_seria ADD CONSTRAINT ck_faktura_seria_okres CHECK "
                              "(okres_numeracji BETWEEN 1 AND 4)")};
        raw += ServerCounterDay(QStringLiteral("faktura_seria_licznik"), QStringLiteral("id_faktura_seria"));
        raw += ServerCounterDay(QStringLiteral("faktura_proforma_licznik"), QStringLiteral("id_firma"));
        break;
    // Assigns goods to invoice series. The pair is unique, so the same goods can be in several
    // series but just once in each. id_towar has no foreign key, so the database does not check
    // that the goods exist or clear the row when they are deleted. The separate index serves
    // searches by goods, which the unique key, beginning with the series, does not help.
    case 13:
        raw = {QStringLiteral(
                   "CREATE TABLE faktura_seria_towar (id {KEY}, id_faktura_seria INTEGER NOT NULL, "
                   "id_towar INTEGER NOT NULL, "
                   "CONSTRAINT fk_faktura_seria_towar_seria FOREIGN KEY (id_faktura_seria) REFERENCES faktura_seria (id) "
                   "ON DELETE CASCADE, "
                   "CONSTRAINT uq_faktura_seria_towar UNIQUE (id_faktura_seria, id_towar))"),
               QStringLiteral("CREATE INDEX ix_faktura_seria_towar_towar ON faktura_seria_towar (id_towar)")};
        break;
    default: break;
    }
    // The typing is done in this one place for every case above, so the cases may use {KEY}, FLAG
    // and the SQL Server type names freely.
    QStringList typed;
    for (const QString& sql : raw)
        typed << Typed(c, sql);
    return typed;
}

// Adds steps 1 to lastVersion to the given migrator; 0 or less means all of them, and 9 stops
// after the second footer. A larger value than InvoiceSchemaVersionCount() must not be passed,
// since the description is looked up by that number. If the module is already there the call does
// nothing, so a later call with a higher lastVersion does not add the remaining steps.
void RegisterInvoiceMigrations(TDbMigrator& migrator, int lastVersion)
{
    if (migrator.HasModule(kInvoicesMigrationModule))
        return;
    const int last = lastVersion > 0 ? lastVersion : InvoiceSchemaVersionCount();
    // Steps count from 1 and the descriptions from 0, hence version - 1. The lambda copies version
    // because it runs later, when the loop variable no longer exists.
    for (int version = 1; version <= last; ++version)
        migrator.AddProc(kInvoicesMigrationModule, version, QString::fromUtf16(kStepDescriptions[size_t(version - 1)]),
                         [version](TDbConnection& c) { RunStep(c, version); });
}

// Registers the invoice steps and the modules they depend on with the global migrator. The flag
// lets callers come from several threads: one does the work and the others wait for it. If the
// registration throws, the flag stays unset and the next call tries again.
void RegisterInvoiceMigrations()
{
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterCompanyMigrations();
        RegisterContractorMigrations();
        // The drafts module serves other documents too and may have been registered by one of
        // them, so this asks first.
        if (!TDbMigrator::Global().HasModule(kDocumentDraftsModule))
            RegisterDocumentDraftsMigration();
        RegisterInvoiceMigrations(TDbMigrator::Global());
    });
}

// Checks the pointer before anything is registered or touched, then hands over to the overload
// that takes a reference.
void EnsureInvoiceTables(TDbConnection* connection)
{
    if (!connection)
        throw EArgumentNilError(QStringLiteral("Tworzenie tabel faktur wymaga połączenia z bazą danych."));
    EnsureInvoiceTables(*connection);
}

// Brings the tables up to date on this connection and throws EInvoiceSchemaError with the
// migrator's message if a module fails. It registers the modules itself, so callers need no
// preparation.
void EnsureInvoiceTables(TDbConnection& connection)
{
    RegisterInvoiceMigrations();
    // The order follows the references: step 1 points to firma and kontrahent, and step 2 uses the
    // drafts module, so invoices come last. With invoices first, step 1 would refer to tables that
    // a new database does not have yet.
    for (const QString& module : {kCompanyMigrationModule, kContractorMigrationModule, kDocumentDraftsModule,
                                  kInvoicesMigrationModule}) {
        QString error;
        // The first failure ends the loop, so the invoice steps are not tried on top of an
        // incomplete base.
        if (!TDbMigrator::Global().MigrateModule(connection, module, error))
            throw EInvoiceSchemaError(error);
    }
}

// Checks the names from InvoiceTableNames and stops at the first one missing. It looks at tables,
// not at their columns or the step reached, so true does not mean that columns added later, such
// as stopka_2, are there; EnsureInvoiceTables is the call that brings a database up to date.
bool InvoiceTablesExist(TDbConnection& connection)
{
    for (const QString& table : InvoiceTableNames())
        if (!TableExists(connection, table))
            return false;
    return true;
}

} // namespace vendaro
