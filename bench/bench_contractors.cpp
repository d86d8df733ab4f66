// Opening the contractor list: GetContractors of a company with many
// contractors (two bank accounts and one link each), beside three bare SELECTs
// of the same rows read column by column.
#include "BenchSupport.h"
#include "masterdata/contractors/ContractorRepository.h"
#include "masterdata/contractors/ContractorsModule.h"
#include "platform/db/DbQuery.h"

#include <benchmark/benchmark.h>

using namespace vendaro;

namespace {

using TBenchDb = TBenchCompanyDb;

// Ids run from 1 to the count and are set by hand, so accounts and links can name their contractor
// without reading a generated id back.
void Build(TBenchDb& db, int contractors)
{
    db.Open(QStringLiteral("kontrahenci.db"));
    TContractorRepository(db.Connection, db.CompanyId).CreateSchema();

    // Upper and lower case and Polish letters are mixed so that sorting the list by name is real
    // work. Since 7 and 10 share no factor, (i * 7) % 10 visits all ten: i = 1, 2, 3 pick the
    // entries 7, 4 and 1. Rows are therefore not inserted in name order.
    static const QStringList initials{QStringLiteral("Ł"), QStringLiteral("L"), QStringLiteral("ż"), QStringLiteral("Z"),
                                      QStringLiteral("a"), QStringLiteral("Ą"), QStringLiteral("M"), QStringLiteral("ś"),
                                      QStringLiteral("S"), QStringLiteral("Ć")};
    // Covers all three tables. With 10,000 contractors it saves close to 40,000 separate commits.
    db.Connection.StartTransaction();
    TDbQuery card(db.Connection, QStringLiteral(
        "INSERT INTO kontrahent (id, id_firma, nazwa_skrocona, nazwa, identyfikator_podatkowy, adres_linia1, "
        "adres_linia2, email, data_utworzenia, data_modyfikacji) VALUES (:id, :id_firma, :skrot, :nazwa, :nip, "
        ":linia1, :linia2, :email, :czas, :czas)"));
    // domyslny is 1 for both accounts of a contractor, which gives one default for PLN and one for
    // EUR.
    TDbQuery account(db.Connection, QStringLiteral(
        "INSERT INTO kontrahent_rachunek (id_kontrahent, kolejnosc, numer_rachunku, waluta, domyslny) VALUES "
        "(:id, :kolejnosc, :numer, :waluta, 1)"));
    TDbQuery link(db.Connection, QStringLiteral(
        "INSERT INTO kontrahent_powiazanie (id_kontrahent, id_kontrahent_powiazany, rola) VALUES (:id, :powiazany, 6)"));
    const QDateTime when(QDate(2026, 1, 1), QTime(8, 0));
    for (int i = 1; i <= contractors; ++i) {
        const QString name = initials[(i * 7) % initials.size()] + QStringLiteral("kontrahent %1").arg(i, 6, 10, QChar(u'0'));
        card.ParamByName(u"id").SetAsInteger(i);
        card.ParamByName(u"id_firma").SetAsInteger(db.CompanyId);
        card.ParamByName(u"skrot").SetAsString(name);
        card.ParamByName(u"nazwa").SetAsString(name + QStringLiteral(" sp. z o.o."));
        card.ParamByName(u"nip").SetAsString(QStringLiteral("1234563218"));
        card.ParamByName(u"linia1").SetAsString(QStringLiteral("ul. Polna %1").arg(i));
        card.ParamByName(u"linia2").SetAsString(QStringLiteral("00-001 Warszawa"));
        card.ParamByName(u"email").SetAsString(QStringLiteral("biuro%1@example.pl").arg(i));
        card.ParamByName(u"czas").SetAsDateTime(when);
        card.ExecSQL();
        for (int k = 0; k < 2; ++k) {
            account.ParamByName(u"id").SetAsInteger(i);
            account.ParamByName(u"kolejnosc").SetAsInteger(k);
            // i * 2 + k does not repeat: contractor 1 gets 2 and 3, contractor 2 gets 4 and 5.
            // With 20 fixed digits and six padded ones the number has 26 digits, and the largest
            // value used, 40001, fits the padding.
            account.ParamByName(u"numer").SetAsString(QStringLiteral("61109010140000071219%1").arg(i * 2 + k, 6, 10, QChar(u'0')));
            account.ParamByName(u"waluta").SetAsString(k == 0 ? QStringLiteral("PLN") : QStringLiteral("EUR"));
            account.ExecSQL();
        }
        // The first contractor has no predecessor, so 10,000 contractors have 9,999 links. Each
        // link points to a card inserted one step earlier, so its target already exists.
        if (i > 1) {
            link.ParamByName(u"id").SetAsInteger(i);
            link.ParamByName(u"powiazany").SetAsInteger(i - 1);
            link.ExecSQL();
        }
    }
    db.Connection.Commit();
}

// One database per contractor count, filled once.
TBenchDb& Database(int contractors)
{
    // The count is passed as the key as well as to Build, which keeps the sizes 10,000 and 20,000
    // apart.
    return BenchFixture<TBenchDb>(contractors, [contractors](TBenchDb& db) { Build(db, contractors); });
}

void BM_GetContractors(benchmark::State& state)
{
    TBenchDb& db = Database(int(state.range(0)));
    TContractorRepository repository(db.Connection, db.CompanyId);
    for (auto _ : state) {
        // The list is destroyed at the end of each pass, so freeing the records is part of the
        // measured time.
        const TContractors list = repository.GetContractors(false);
        benchmark::DoNotOptimize(list.size());
    }
}

// The same rows read by three plain statements, every column as text or number,
// with no records, maps, parents or sorting.
void BM_ThreeBareSelects(benchmark::State& state)
{
    TBenchDb& db = Database(int(state.range(0)));
    const QString filter = QStringLiteral(" WHERE id_firma = :id_firma");
    // The first statement takes its columns from the repository and follows any change there. The
    // other two spell theirs out and have to be kept in step by hand. For 10,000 contractors they
    // return 10,000, 20,000 and 9,999 rows.
    const QStringList statements{
        QStringLiteral("SELECT ") + TContractorRepository::ContractorColumns() + QStringLiteral(" FROM kontrahent") + filter,
        QStringLiteral("SELECT id, id_kontrahent, kolejnosc, numer_rachunku, waluta, swift, nazwa_banku, opis, "
                       "domyslny, status_bialej_listy, data_bialej_listy, numer_zapytania_bialej_listy FROM "
                       "kontrahent_rachunek WHERE id_kontrahent IN (SELECT s.id FROM kontrahent s WHERE s.id_firma = "
                       ":id_firma) ORDER BY id_kontrahent, kolejnosc, id"),
        QStringLiteral("SELECT p.id, p.id_kontrahent, p.id_kontrahent_powiazany, p.rola, p.opis_roli, p.udzial, "
                       "k.nazwa_skrocona, k.nazwa, k.rodzaj_identyfikatora, k.kraj_identyfikatora, "
                       "k.identyfikator_podatkowy, k.kod_kraju, k.adres_linia1, k.adres_linia2, k.gln FROM "
                       "kontrahent_powiazanie p JOIN kontrahent k ON k.id = p.id_kontrahent_powiazany WHERE "
                       "p.id_kontrahent IN (SELECT s.id FROM kontrahent s WHERE s.id_firma = :id_firma) ORDER BY "
                       "p.id_kontrahent, p.kolejnosc, p.id")};
    for (auto _ : state) {
        qint64 sum = 0;
        for (const QString& sql : statements) {
            // A new query in each pass means that preparing the statement is timed too.
            TDbQuery q(db.Connection, sql);
            q.ParamByName(u"id_firma").SetAsInteger(db.CompanyId);
            // Eof is tested before the first row is read, so an empty result adds nothing. Summing
            // the text lengths forces each column to be fetched and converted.
            for (q.Open(); !q.Eof(); q.Next())
                for (int i = 0; i < q.FieldCount(); ++i)
                    sum += q.Field(i).AsString().size();
        }
        benchmark::DoNotOptimize(sum);
    }
}

// The second size doubles the first, so a time that more than doubles points to work growing
// faster than the number of contractors.
BENCHMARK(BM_ThreeBareSelects)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetContractors)->Arg(10000)->Arg(20000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    TBenchMain options;
    // These benchmarks open no window, so the Widgets option is left at its default.
    options.RejectUnknownArguments = true;
    options.Setup = [] { RegisterContractorsModule(); };
    return RunBenchMain(argc, argv, options);
}
