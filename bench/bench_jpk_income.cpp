// Writing the JPK_PKPIR file of a year of 50,000 book entries, beside writing
// the same elements with QXmlStreamWriter into a buffer; and the same year
// made by the income JPK service from the database (request, file, form
// check; no schema validation), beside reading those ksiega_zapis rows raw.
#include "BenchSupport.h"
#include "ledger/jpk/JpkIncome.h"
#include "ledger/jpk/JpkIncomeService.h"
#include "ledger/repository/LedgerRepository.h"
#include "masterdata/owners/OwnerRepository.h"
#include "masterdata/taxsettings/TaxSettingsRepository.h"
#include "platform/db/DbQuery.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>
#include <benchmark/benchmark.h>
#include <vector>

using namespace vendaro;

namespace {

// Used both to build the entries and to check in BM_Generate that the service found them all.
constexpr int kEntries = 50000;

// Makes entry no, counted from 0, from its number alone, so the request in memory and the database
// hold the same book.
TLedgerEntry Entry(int no)
{
    // no % 365 spreads the entries over the whole of 2026, which has 365 days: no = 364 falls on
    // 31 December and no = 365 is back on 1 January.
    TLedgerEntry e = NewLedgerEntry(1, lkBook, QDate(2026, 1, 1).addDays(no % 365));
    e.OrdinalNo = no + 1;
    e.DocumentNo = QStringLiteral("FV %1/2026").arg(no);
    e.ContractorTaxId = QStringLiteral("PL 526-025-09-95");
    e.ContractorName = QStringLiteral("Hurtownia \"Ela\" & Syn %1").arg(no % 500);
    e.ContractorAddress = QStringLiteral("ul. Długa %1, 00-950 Warszawa").arg(no % 90);
    e.Description = no % 3 == 0 ? QStringLiteral("Zakup towarów") : QStringLiteral("Sprzedaż towarów");
    // Each entry carries one amount, matching its description: a purchase for every third, a sale
    // for the rest. no = 3 gives a raw purchase of 10000 * 53 = 530000, no = 4 a raw sale of 10000
    // * 104 = 1040000.
    if (no % 3 == 0)
        e.GoodsPurchase = Money::FromRaw(10000LL * (50 + no % 700));
    else
        e.SalesRevenue = Money::FromRaw(10000LL * (100 + no % 1000));
    if (no % 7 == 0)
        e.Notes = QStringLiteral("zapłacono  gotówką");
    return e;
}

const TJpkIncomeRequest& Year()
{
    // Built on the first call and then kept, so both benchmarks that use it can fetch it before
    // their timed loop and share one request.
    static const TJpkIncomeRequest request = [] {
        TJpkIncomeRequest r;
        r.Kind = lkBook;
        r.CreatedAt = QDateTime(QDate(2027, 2, 1), QTime(10, 0), Qt::UTC);
        r.DateFrom = QDate(2026, 1, 1);
        r.DateTo = QDate(2026, 12, 31);
        r.TaxOfficeCode = QStringLiteral("1435");
        r.Taxpayer.IsCompany = true;
        r.Taxpayer.FullName = QStringLiteral("Firma Handlowa sp. j.");
        r.Taxpayer.Nip = QStringLiteral("5261040828");
        r.Entries.reserve(kEntries);
        for (int i = 0; i < kEntries; ++i)
            r.Entries.append(Entry(i));
        // Computed from the entries just added, so it has to follow the loop; otherwise the income
        // would not match the rows in the file.
        r.Income = TLedgerIncome::Compute(TLedgerTotals::FromEntries(r.Entries), Money(), false, Money());
        return r;
    }();
    return request;
}

void BM_JpkPkpirBuildYear(benchmark::State& state)
{
    const TJpkIncomeRequest& r = Year();
    for (auto _ : state) {
        const QString text = TJpkIncomeBuilder::Build(r);
        benchmark::DoNotOptimize(text.constData());
    }
}

// One step of the file: an element opened or closed, or a leaf with its text.
struct TStep {
    // Leaf stands for a whole element, so no Close follows it. Value is filled only for a Leaf,
    // and the name of a Close is not used when writing.
    enum TKind { Open, Close, Leaf } Kind;
    QString Name;
    QString Value;
};

// The same elements and values written by QXmlStreamWriter, indented, into a buffer.
void BM_JpkPkpirQXmlStreamWriter(benchmark::State& state)
{
    // The file is taken apart into steps before the timing starts, so the loop measures the writer
    // alone. Steps keep names and text, not attributes.
    std::vector<TStep> steps;
    QXmlStreamReader reader(TJpkIncomeBuilder::Build(Year()));
    QString pendingName;
    bool pending = false;
    while (!reader.atEnd()) {
        reader.readNext();
        if (reader.isStartElement()) {
            // A start tag alone does not tell a container from a leaf, so its name waits for the
            // next token. For <A><B>x</B></A>, A becomes an Open when B starts, B becomes a Leaf
            // on reading x, and the end of A gives a Close.
            if (pending)
                steps.push_back({TStep::Open, pendingName, {}});
            pendingName = reader.qualifiedName().toString();
            pending = true;
        } else if (reader.isCharacters() && !reader.isWhitespace() && pending) {
            steps.push_back({TStep::Leaf, pendingName, reader.text().toString()});
            pending = false;
            reader.readNext(); // the end of the leaf
        } else if (reader.isEndElement()) {
            // An end tag while a name still waits means an element without text, recorded as an
            // empty Leaf. Otherwise it closes a container opened earlier, which keeps Open and
            // Close in pairs.
            if (pending) {
                steps.push_back({TStep::Leaf, pendingName, {}});
                pending = false;
            } else {
                steps.push_back({TStep::Close, reader.qualifiedName().toString(), {}});
            }
        }
    }
    for (auto _ : state) {
        // A fresh string for each pass, so the growth of the buffer is timed as well.
        QString out;
        QXmlStreamWriter writer(&out);
        writer.setAutoFormatting(true);
        writer.setAutoFormattingIndent(2);
        writer.writeStartDocument();
        for (const TStep& s : steps) {
            if (s.Kind == TStep::Open)
                writer.writeStartElement(s.Name);
            else if (s.Kind == TStep::Leaf)
                writer.writeTextElement(s.Name, s.Value);
            else
                writer.writeEndElement();
        }
        writer.writeEndDocument();
        benchmark::DoNotOptimize(out.constData());
    }
}

// The order of the members matters: Service is given a bare pointer to the ledger, and being
// declared after Ledger it is destroyed first.
struct TIncomeDb : TBenchCompanyDb {
    std::unique_ptr<TLedgerRepository> Ledger;
    std::unique_ptr<TJpkIncomeService> Service;
    int OwnerId = 0;
};

void Build(TIncomeDb& db)
{
    db.Open(QStringLiteral("jpkincome.db"), BenchCompany(QStringLiteral("5261040828")));
    db.Ledger = TLedgerRepository::Create(&db.Connection);
    db.Ledger->CreateSchema();
    TOwner owner = TOwner::Make(db.CompanyId, Money::FromInt(100));
    owner.FirstName = QStringLiteral("Jan");
    owner.LastName = QStringLiteral("Kowalski");
    owner.Nip = QStringLiteral("7740001454");
    owner.BirthDate = QDate(1980, 5, 17);
    owner.TaxOfficeCode = QStringLiteral("1435");
    // Saved before its Id is read: the id is needed for the tax settings of 2026 and later for
    // Generate.
    db.Ledger->Owners().Save(owner);
    db.OwnerId = owner.Id;
    TPitSettings pit = NewPitSettings(db.CompanyId, owner.Id, 2026);
    pit.TaxForm = tfScale;
    pit.FirstRevenueDate = QDate(2026, 1, 2);
    db.Ledger->TaxSettings().SavePit(pit, NewTaxContext(QDateTime(QDate(2026, 1, 10), QTime(9, 0))));
    // One transaction for all 50,000 inserts, which spares a commit for each entry.
    db.Ledger->InTransaction([&] {
        for (int i = 0; i < kEntries; ++i) {
            TLedgerEntry e = Entry(i);
            // Entry makes its rows for company 1, so the id of the company actually opened is put
            // in before inserting.
            e.CompanyId = db.CompanyId;
            db.Ledger->InsertEntry(e, QStringLiteral("bench"));
        }
    });
    db.Service = std::make_unique<TJpkIncomeService>(db.Ledger.get(), nullptr);
}

TIncomeDb& Db() { return BenchFixture<TIncomeDb>(0, Build); }

// The rows the file is made of, every column read as a list would.
void BM_RawRead(benchmark::State& state)
{
    TIncomeDb& db = Db();
    for (auto _ : state) {
        qint64 cells = 0;
        TDbQuery q(db.Connection, QStringLiteral("SELECT * FROM ksiega_zapis WHERE id_firma = :f AND rodzaj = 1 AND "
                                                 "rok = 2026 ORDER BY rok, miesiac, data_zdarzenia, lp, id"));
        q.ParamByName(u"f").SetAsInteger(db.CompanyId);
        // Each field is turned into a string, numbers and dates included. Despite its name, cells
        // adds up the lengths of those strings; it serves to keep the reads from being optimized
        // away.
        for (q.Open(); !q.Eof(); q.Next())
            for (int c = 0; c < q.FieldCount(); ++c)
                cells += q.Field(c).AsString().size();
        benchmark::DoNotOptimize(cells);
    }
}

void BM_Generate(benchmark::State& state)
{
    TIncomeDb& db = Db();
    for (auto _ : state) {
        const TJpkIncomeFile file = db.Service->Generate(db.CompanyId, db.OwnerId, 2026, 1, 12, jipFirst);
        // Makes sure a failed or incomplete file is not timed as a good one. The service's own
        // message is reported if there is one, otherwise the entry count is named as the cause.
        if (!file.IsValid() || file.Request.Entries.size() != kEntries)
            state.SkipWithError(file.Error.isEmpty() ? "wrong count" : qPrintable(file.Error));
        benchmark::DoNotOptimize(file.Xml.constData());
    }
}

BENCHMARK(BM_JpkPkpirBuildYear)->Unit(benchmark::kMillisecond)->MinTime(2);
BENCHMARK(BM_JpkPkpirQXmlStreamWriter)->Unit(benchmark::kMillisecond)->MinTime(2);
// The database benchmarks run exactly five passes, while the two in memory repeat until they have
// run for at least two seconds.
BENCHMARK(BM_RawRead)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_Generate)->Unit(benchmark::kMillisecond)->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    return RunBenchMain(argc, argv);
}
