// Saves as the tables grow: a purchase invoice saved beside none and beside
// 100,000 others of the company, a contractor card saved beside none and
// beside 20,000 others (a third of them active in VIES). A save should cost
// about the same in both.
#include "BenchSupport.h"
#include "base/Money.h"
#include "masterdata/company/TaxIdentifiers.h"
#include "masterdata/contractors/ContractorRepository.h"
#include "platform/db/DbQuery.h"
#include "purchases/invoices/PurchaseRepository.h"

#include <benchmark/benchmark.h>
#include <sqlite3.h>

using namespace vendaro;

namespace {

using TBenchDb = TBenchCompanyDb;

// The row count is also the key of the fixture, so the empty database and the one with 100,000
// purchases are kept apart.
TBenchDb& PurchaseDatabase(int rows)
{
    return BenchFixture<TBenchDb>(rows, [rows](TBenchDb& db) {
        db.Open(QStringLiteral("zakupy.db"));
        TPurchaseRepository(db.Connection, db.CompanyId).CreateSchema();
        // The first arg fills both %1 markers with the row count, the second fills %2 with the
        // company. With 0 rows the WHERE of the first SELECT leaves the counter empty and nothing
        // is inserted. Suppliers repeat after 900 and dates after 1,460 days: row 907 gets
        // Hurtownia 7 with the number 5261000007, and the dates run from 2022-01-01 to 2025-12-30.
        const QByteArray fill = QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 WHERE %1 > 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
            "INSERT INTO faktura_zakupu (id_firma, rodzaj_faktury, numer, dostawca_nazwa, dostawca_nip, "
            "data_wystawienia, suma_netto, suma_vat, suma_brutto, suma_vat_pln) SELECT %2, 'VAT', 'FV ' || i || '/2025', "
            "'Hurtownia ' || (i % 900), '52610' || substr('0000' || (i % 900), -5), "
            "date('2022-01-01', '+' || (i % 1460) || ' days') || ' 00:00:00.000', 100, 23, 123, 23 FROM n")
                                   .arg(rows)
                                   .arg(db.CompanyId)
                                   .toUtf8();
        BenchExec(db.Connection.SQLiteHandle(), fill.constData());
    });
}

// One approved invoice with a new number each time, as the editor saves it.
void BM_SavePurchase(benchmark::State& state)
{
    TBenchDb& db = PurchaseDatabase(int(state.range(0)));
    TPurchaseRepository repository(db.Connection, db.CompanyId);
    // Static because the library may call this function several times, for each argument and while
    // it looks for an iteration count, and the rows of earlier calls may still be there. A local
    // counter would start again at 1 and repeat invoice numbers.
    static int number = 0;
    for (auto _ : state) {
        // A new object in every pass, so each Save stores another invoice and doesn't update the
        // last one.
        TPurchaseInvoice inv = NewPurchaseInvoice(db.CompanyId, QDate(2026, 3, 2));
        inv.Number = QStringLiteral("FV B/%1").arg(++number);
        inv.SupplierName = QStringLiteral("Hurtownia Elektronika Sp. z o.o.");
        inv.SupplierTaxId = QStringLiteral("5261040828");
        inv.Amounts = {NewPurchaseAmount(QStringLiteral("23"), Money::FromInt(100), Money::FromInt(23), false)};
        repository.Save(inv, QStringLiteral("jkowalski"));
        // Save puts the new id into the invoice, so 0 means that nothing was stored. The return is
        // needed because SkipWithError doesn't leave the loop.
        if (inv.Id == 0) {
            state.SkipWithError("the purchase was not saved");
            return;
        }
    }
}

TBenchDb& ContractorDatabase(int rows)
{
    // The key is shifted by 100 because the purchase fixtures have the same type: unshifted, the
    // empty contractor database would share key 0 with the empty purchase one. The keys here are
    // 100 and 20,100.
    return BenchFixture<TBenchDb>(100 + rows, [rows](TBenchDb& db) {
        db.Open(QStringLiteral("kontrahenci.db"));
        TContractorRepository(db.Connection, db.CompanyId).CreateSchema();
        // Row 6 gets the tax number 1230000060: 123, the row number padded to six digits, and a
        // closing 0. Every third card is active in VIES, 6,666 of 20,000.
        const QByteArray fill = QStringLiteral(
            "WITH RECURSIVE n(i) AS (SELECT 1 WHERE %1 > 0 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
            "INSERT INTO kontrahent (id_firma, nazwa_skrocona, nazwa, identyfikator_podatkowy, adres_linia1, adres_linia2, "
            "vies_aktywny, data_utworzenia, data_modyfikacji) SELECT %2, 'Kontrahent ' || i, 'Kontrahent ' || i || "
            "' sp. z o.o.', '123' || substr('000000' || i, -6) || '0', 'ul. Polna ' || i, '00-001 Warszawa', "
            "CASE WHEN i % 3 = 0 THEN 1 ELSE 0 END, '2026-01-01 08:00:00.000', '2026-01-01 08:00:00.000' FROM n")
                                   .arg(rows)
                                   .arg(db.CompanyId)
                                   .toUtf8();
        BenchExec(db.Connection.SQLiteHandle(), fill.constData());
    });
}

// One card, active in VIES, saved again with a changed note, as the card window saves it.
void BM_SaveContractor(benchmark::State& state)
{
    TBenchDb& db = ContractorDatabase(int(state.range(0)));
    TContractorRepository repository(db.Connection, db.CompanyId);
    repository.GetContractors(false); // the list as the register window leaves it
    TContractor c;
    c.ShortName = QStringLiteral("Alfa");
    c.Name = QStringLiteral("Alfa sp. z o.o.");
    c.TaxIdType = tiNip;
    c.TaxId = QStringLiteral("1234563218");
    c.Address.CountryCode = QStringLiteral("PL");
    c.Address.Line1 = QStringLiteral("ul. Polna 1");
    c.Address.Line2 = QStringLiteral("00-001 Warszawa");
    c.ViesActive = true;
    c.IsActive = true;
    int n = 0;
    for (auto _ : state) {
        // The counter makes the note differ from the one saved before, so every pass has a real
        // change to write.
        c.Notes = QStringLiteral("Zapis %1").arg(++n);
        repository.Save(c, QStringLiteral("Test"));
    }
    // Asks by tax number alone, without the repository, whether the saves reached the VIES list.
    // The generated numbers all end in 0 and this one in 8, so none of those cards can satisfy the
    // check in its place.
    if (!IsViesActiveNip(c.TaxId))
        state.SkipWithError("the saved contractor is missing from the VIES list");
}

// Each Arg arrives as state.range(0) and becomes the number of rows filled in beforehand; compare
// the two times of a pair to see whether a save slows down as the table grows.
BENCHMARK(BM_SavePurchase)->Arg(0)->Arg(100000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveContractor)->Arg(0)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return RunBenchMain(argc, argv); }
