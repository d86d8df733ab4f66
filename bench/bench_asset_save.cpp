// Saving one card of the fixed-asset register in a company of 5,000 cards
// whose records reach the current month, beside the same save in a company of
// one card: the checks and the refresh of the card's records must not grow
// with the company.
#include "assets/FixedAssetRepository.h"
#include "BenchSupport.h"
#include "assets/KstCatalog.h"
#include "core/db/DbParams.h"
#include "core/schemas/XmlSchemaRepository.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"

#include <benchmark/benchmark.h>

using namespace vendaro;

namespace {

// Times the repository's save of a single card in two databases that differ only in the number of
// cards. Build creates the schema, loads a small catalogue, inserts the cards directly, generates
// their depreciation up to today's month and picks one card to save. The shared Save helper then
// renames that card and stores it again in each iteration, so both benchmarks run the same code.
constexpr int kLargeCompany = 5000;

// The classification of the one kind the cards use (the program's own data files are not in the tree).
TXmlSchemaFiles SmallCatalogue()
{
    TXmlSchemaFile items;
    items.FileName = KstFileName;
    items.Structure = KstStructure;
    items.Code = KstCode;
    // The three rows form one branch, 8 to 80 to 803, and 803 is the symbol that Build writes on
    // every card.
    items.Content = QStringLiteral("symbol;poziom;nazwa\n8;1;GRUPA 8\n80;2;Podgrupa 80\n803;3;Rodzaj 803\n");
    TXmlSchemaFile rates;
    rates.FileName = KstRatesFileName;
    rates.Structure = KstRatesStructure;
    rates.Code = KstRatesCode;
    // The rate of 20 for symbol 8 agrees with the rate in Build's INSERT.
    rates.Content = QStringLiteral("pozycja;stawka;symbol;zakres;nazwa\n08;20;8;C;Narzędzia, przyrządy, ruchomości i "
                                   "wyposażenie\n");
    return {items, rates};
}

// Members are destroyed in reverse order, so the repository goes before the schemas and the
// connection it was given pointers to. Keep this declaration order.
struct TSaveDb {
    TBenchCompanyDb Db;
    std::unique_ptr<TXmlSchemaRepository> Schemas;
    std::unique_ptr<TFixedAssetRepository> Repo;
    TFixedAsset Card;
};

void Build(TSaveDb& fixture, int cards)
{
    TBenchCompanyDb& db = fixture.Db;
    db.Open(QStringLiteral("zapis.db"));
    fixture.Repo = std::make_unique<TFixedAssetRepository>(&db.Connection);
    fixture.Repo->CreateSchema();
    fixture.Schemas = std::make_unique<TXmlSchemaRepository>(&db.Connection);
    fixture.Schemas->AddMissing(SmallCatalogue());
    fixture.Repo->SetSchemas(fixture.Schemas.get());
    // One transaction for all rows, because SQLite would otherwise commit every insert separately.
    RunInTransaction(db.Connection, [&] {
        TDbQuery insert(db.Connection,
                        QStringLiteral("INSERT INTO srodek_trwaly (id_firma, numer_inwentarzowy, nazwa, symbol_kst, data_nabycia, "
                                       "data_przyjecia, data_wprowadzenia, wartosc_poczatkowa, stawka, wersja, "
                                       "data_utworzenia) VALUES (:id_firma, :numer, :nazwa, '803', :dzien, :dzien, :dzien, "
                                       ":wartosc, 20, 1, :dzien)"));
        for (int i = 1; i <= cards; ++i) {
            // Taking the day modulo 28 keeps it between 1 and 28, valid in every month. Card 5
            // gets 2022-06-06 and the number ST/2022/0005.
            const QDate day(2021 + i % 4, 1 + i % 12, 1 + i % 28);
            SetParamId(insert, u"id_firma", db.CompanyId);
            SetParamText(insert, u"numer", QStringLiteral("ST/%1/%2").arg(day.year()).arg(i, 4, 10, QChar(u'0')));
            SetParamText(insert, u"nazwa", QStringLiteral("Maszyna %1").arg(i));
            SetParamDate(insert, u"dzien", day);
            // Values run from 6000 to 35940 and repeat every 500 cards; card 7 gets 6420.
            SetParamCurrency(insert, u"wartosc", Money::FromInt(6000 + 60 * (i % 500)));
            insert.ExecSQL();
        }
    });
    const QDate today = QDate::currentDate();
    // The end month is today's, so the amount of generated data can depend on the day of the run.
    fixture.Repo->GenerateDepreciation(db.CompanyId, today.year(), today.month());
    const TFixedAssets all = fixture.Repo->GetAssets(db.CompanyId);
    // The middle of the list: index 2500 of 5,000 cards, and index 0 when there is only one. The
    // list must not be empty.
    fixture.Card = all[all.size() / 2];
}

void Save(benchmark::State& state, int cards)
{
    TSaveDb& fixture = BenchFixture<TSaveDb>(cards, [cards](TSaveDb& f) { Build(f, cards); });
    int i = 0;
    for (auto _ : state) {
        // The counter gives a new name each time, so every save has a change to write.
        fixture.Card.Name = QStringLiteral("Maszyna po zmianie %1").arg(++i);
        fixture.Repo->Save(fixture.Card);
    }
}

void BM_SaveInCompanyOfOneCard(benchmark::State& state) { Save(state, 1); }
void BM_SaveInCompanyOf5000Cards(benchmark::State& state) { Save(state, kLargeCompany); }

// Both sizes run exactly 50 saves, so their times rest on equal work.
BENCHMARK(BM_SaveInCompanyOfOneCard)->Unit(benchmark::kMillisecond)->Iterations(50);
BENCHMARK(BM_SaveInCompanyOf5000Cards)->Unit(benchmark::kMillisecond)->Iterations(50);

} // namespace

int main(int argc, char** argv)
{
    TBenchMain options;
    options.RejectUnknownArguments = true;
    return RunBenchMain(argc, argv, options);
}
