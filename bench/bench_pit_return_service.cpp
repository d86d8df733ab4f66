// Generating a joint PIT-36 through the return service (checks, the XML, the
// form-version check, validation against the schema store, the stored file
// with its digest) beside what it cannot do without: building the XML and
// one libxml2 validation against a schema compiled beforehand; and storing
// the file alone, the commit that Generate makes and that reference does not.
// The schema is a permissive STAND-IN (the official XSDs are not in the
// program's tree).
#include "BenchSupport.h"
#include "core/schemas/LibXml.h"
#include "core/schemas/ModuleSchemaSlots.h"
#include "core/schemas/XmlSchemaRepository.h"
#include "core/schemas/XmlSchemaValidator.h"
#include "ledger/repository/LedgerRepository.h"
#include "masterdata/owners/OwnerRepository.h"
#include "tax/pit/PitAdvanceRepository.h"
#include "tax/pitreturns/PitReturnRepository.h"
#include "tax/pitreturns/PitReturnService.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxml/xmlschemas.h>

using namespace vendaro;

namespace {

Money M(const char* text) { return Money::Parse(QString::fromLatin1(text)); }

QString StandInSchema()
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- STAND-IN, not the official schema -->\n"
                          "<xsd:schema xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" targetNamespace=\"") +
           TPitReturnSchemas::ForYear(2025).Pit36 +
           QStringLiteral("\" elementFormDefault=\"qualified\"><xsd:element name=\"Deklaracja\"><xsd:complexType>"
                          "<xsd:sequence><xsd:any processContents=\"skip\" minOccurs=\"0\" maxOccurs=\"unbounded\"/>"
                          "</xsd:sequence><xsd:anyAttribute processContents=\"skip\"/></xsd:complexType>"
                          "</xsd:element></xsd:schema>");
}

// Anna Nowak taxed jointly with her husband in 2025, twelve monthly advances.
TPitReturnData JointReturn(int ownerId)
{
    TPitReturnData d;
    d.Rates = TPitRates::Defaults2026();
    TPitAnnualSettlement& s = d.Settlement;
    s.OwnerId = ownerId;
    s.Year = 2025;
    s.TaxForm = tfScale;
    s.Revenue = M("130001");
    s.Costs = M("40000");
    s.Joint = true;
    s.HasSpouse = true;
    s.Spouse.Kind = pskMarried;
    s.Spouse.FirstName = QStringLiteral("Jan");
    s.Spouse.LastName = QStringLiteral("Nowak");
    s.Spouse.Nip = QStringLiteral("6761013717");
    s.Spouse.BirthDate = QDate(1979, 1, 1);
    s.Spouse.SameAddress = true;
    s.Spouse.Incomes = {TPitIncomeLine{pisEmployment, QStringLiteral("Biuro"), M("13000"), M("3000"), M("500.40")}};
    d.TaxOfficeCode = QStringLiteral("1206");
    d.Nip = QStringLiteral("5260250995");
    d.FirstName = QStringLiteral("Anna");
    d.LastName = QStringLiteral("Nowak");
    d.BirthDate = QDate(1980, 5, 17);
    d.Address = TPitReturnAddress::FromLines(QString::fromUtf8("ul. Długa 5/12"), QString::fromUtf8("31-147 Kraków"));
    d.Address.Voivodeship = QString::fromUtf8("MAŁOPOLSKIE");
    d.Address.County = QString::fromUtf8("Kraków");
    d.Address.Commune = QString::fromUtf8("Kraków");
    for (int m = 1; m <= 12; ++m) {
        TPitAdvance a;
        a.Year = 2025;
        a.PeriodMonth = m;
        a.Advance = M("600");
        a.PaidAmount = M("600");
        d.Advances << a;
    }
    s.Calculation.Tax = TPitReturnBuilder::Calculate(d).Tax;
    s.TaxDue = s.Calculation.Tax;
    return d;
}

struct TFixture {
    TBenchCompanyDb Db;
    std::unique_ptr<TPitReturnRepository> Returns;
    std::unique_ptr<TXmlSchemaRepository> Schemas;
    std::unique_ptr<TXmlSchemaValidator> Validator;
    std::unique_ptr<TPitReturnService> Service;
    TPitReturnData Data;
    xmlSchemaPtr Compiled = nullptr;

    void Setup()
    {
        Db.Open(QStringLiteral("pit.db"));
        const int ownerId = BenchLedgerOwner(Db, 2025);
        Returns = std::make_unique<TPitReturnRepository>(&Db.Connection);
        Returns->CreateSchema();
        Schemas = std::make_unique<TXmlSchemaRepository>(&Db.Connection);
        Schemas->CreateSchema();
        TXmlSchemaFile f;
        f.FileName = QStringLiteral("PIT-36_32.xsd");
        f.Structure = QStringLiteral("PIT-36");
        f.Code = QStringLiteral("PIT-36 (32)");
        f.ValidFrom = QDate(2025, 1, 1);
        f.ValidTo = QDate(2025, 12, 31);
        f.Content = StandInSchema();
        Schemas->AddMissing({f});
        FillModuleSchemaSlots(Schemas.get());
        Validator = std::make_unique<TXmlSchemaValidator>(Schemas.get(), Db.Dir.filePath(QStringLiteral("xsd")));
        Service = std::make_unique<TPitReturnService>(Returns.get(), Validator.get());
        Data = JointReturn(ownerId);

        InitLibXml();
        const QByteArray schema = StandInSchema().toUtf8();
        xmlSchemaParserCtxtPtr parser = xmlSchemaNewMemParserCtxt(schema.constData(), int(schema.size()));
        Compiled = xmlSchemaParse(parser);
        xmlSchemaFreeParserCtxt(parser);
        ReleaseAtBenchEnd([this] {
            ClearModuleSchemaSlots();
            xmlSchemaFree(Compiled);
        });
    }
};

TFixture& Fixture() { return BenchFixture<TFixture>([](TFixture& f) { f.Setup(); }); }

void BM_PitReturnGenerateJointPit36(benchmark::State& state)
{
    TFixture& f = Fixture();
    for (auto _ : state) {
        const TPitReturnFile file = f.Service->Generate(f.Data, QStringLiteral("bench"));
        benchmark::DoNotOptimize(file.Id);
    }
}
BENCHMARK(BM_PitReturnGenerateJointPit36)->Iterations(200)->Unit(benchmark::kMillisecond);

void BM_PitReturnBuildAndValidateCompiled(benchmark::State& state)
{
    TFixture& f = Fixture();
    for (auto _ : state) {
        const QByteArray xml = TPitReturnBuilder::Build(f.Data).toUtf8();
        xmlDocPtr doc = xmlReadMemory(xml.constData(), int(xml.size()), "pit.xml", nullptr, XML_PARSE_NONET);
        xmlSchemaValidCtxtPtr valid = xmlSchemaNewValidCtxt(f.Compiled);
        const int result = xmlSchemaValidateDoc(valid, doc);
        xmlSchemaFreeValidCtxt(valid);
        xmlFreeDoc(doc);
        if (result != 0)
            state.SkipWithError("the return does not validate");
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_PitReturnBuildAndValidateCompiled)->Iterations(200)->Unit(benchmark::kMillisecond);

// The validator of the store alone, as Generate calls it: the set read from
// the store, written to its cache folder when changed, compiled, validated.
void BM_PitReturnStoreValidator(benchmark::State& state)
{
    TFixture& f = Fixture();
    const QString xml = TPitReturnBuilder::Build(f.Data);
    for (auto _ : state) {
        const TXmlSchemaValidationResult r = f.Validator->Validate(xml, QStringLiteral("PIT-36"), QDate(2025, 1, 1));
        if (!r.IsValid())
            state.SkipWithError("the return does not validate");
    }
}
BENCHMARK(BM_PitReturnStoreValidator)->Iterations(200)->Unit(benchmark::kMillisecond);

// The one step of Generate that the reference above does not take: the
// generated file stored as a new row, committed on its own as Generate
// commits it (on SQLite the journal written and synced to disk).
void BM_PitReturnStoreFile(benchmark::State& state)
{
    TFixture& f = Fixture();
    const TPitReturnFile generated = f.Service->Generate(f.Data, QStringLiteral("bench"));
    for (auto _ : state) {
        TPitReturnFile file = generated;
        file.Id = 0;
        f.Returns->AddFile(file);
        benchmark::DoNotOptimize(file.Id);
    }
}
BENCHMARK(BM_PitReturnStoreFile)->Iterations(200)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv) { return RunBenchMain(argc, argv); }
