// Writing 10,000 FA(3) e-invoices of 10 lines each, beside libxml2 parsing the
// texts written (the floor any XML work on them has), and reading them back
// into invoices.
#include "BenchSupport.h"
#include "sales/invoices/InvoiceCalculator.h"
#include "sales/invoices/InvoiceXml.h"

#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <vector>

using namespace vendaro;

namespace {

constexpr int kInvoices = 10000;
// Lines per invoice. With four rates handed out in turn, ten lines are enough for each rate to
// occur at least twice.
constexpr int kLines = 10;

TInvoiceParty Party(const QString& name, const QString& nip, const QString& street)
{
    TInvoiceParty p;
    p.TaxIdType = tiNip;
    p.TaxIdCountry = QStringLiteral("PL");
    p.TaxId = nip;
    p.Name = name;
    p.Address.CountryCode = QStringLiteral("PL");
    p.Address.Line1 = street;
    p.Address.Line2 = QStringLiteral("00-950 Warszawa");
    p.Contacts.append({QStringLiteral("biuro@firma.pl"), QStringLiteral("22 100 20 30")});
    return p;
}

// Whatever is set here varies only with no, so each run measures the same invoices. The issue date
// stays within 1 to 28 March 2026: no = 30 gives 30 % 28 = 2, so 3 March.
TInvoice Invoice(int no)
{
    TInvoice inv = NewInvoice(1, ikVat, QDate(2026, 3, 1).addDays(no % 28));
    inv.Number = QStringLiteral("FV/%1/03/2026").arg(no);
    inv.SaleDate = inv.IssueDate;
    inv.CurrencyCode = QStringLiteral("PLN");
    // Drops any party entries NewInvoice may have put in, so the invoice has exactly one seller
    // and one buyer.
    inv.Parties.clear();
    inv.Parties.append(MakePartyEntry(ipkSeller, Party(QStringLiteral("Firma Handlowa sp. z o.o."),
                                                       QStringLiteral("5261040828"), QStringLiteral("ul. Polna 1"))));
    // The ampersand here, like the angle bracket in the line names, has to be escaped in XML, so
    // the escaping is part of what is measured.
    inv.Parties.append(MakePartyEntry(ipkBuyer, Party(QStringLiteral("Hurtownia \"Ela\" & Syn %1").arg(no),
                                                      QStringLiteral("5260250995"), QStringLiteral("ul. Długa 5"))));
    const char* rates[] = {"23", "8", "5", "zw"};
    for (int i = 1; i <= kLines; ++i) {
        TInvoiceLine l;
        l.LineNo = i;
        l.Name = QStringLiteral("Towar nr %1 <model %2>").arg(i).arg(no % 97);
        l.Index = QStringLiteral("IDX-%1").arg(i);
        l.UnitName = QStringLiteral("szt.");
        // Runs from 1.25 to 13.25: i = 3 and no = 5 give 26 % 13 = 0, so 1.25.
        l.Quantity = 1 + (i * 7 + no) % 13 + 0.25;
        l.NetPrice = 10.5 + (no % 50) + i * 1.13;
        // The index starts at i = 1, so the first line takes "8" and "23" first comes at i = 4.
        l.VatRate = QString::fromLatin1(rates[i % 4]);
        inv.Lines.append(l);
    }
    // Has to come after the loop, as the amounts are worked out from the lines.
    TInvoiceCalculator::Calculate(inv, {});
    inv.PaymentForm = pfTransfer;
    inv.PaymentTerms.append({inv.IssueDate.addDays(14), 0, {}, {}});
    inv.BankAccounts.append({false, QStringLiteral("61109010140000071219812874"), {}, 0, {}, {}});
    inv.Footer = QStringLiteral("Dziękujemy za zakupy");
    return inv;
}

const std::vector<TInvoice>& Invoices()
{
    // Built once, on the first call, and kept until the program ends, so the reference handed out
    // stays valid. Callers ask for it before their timed loop to keep the building out of the
    // measurement.
    static const std::vector<TInvoice> invoices = [] {
        std::vector<TInvoice> all;
        all.reserve(kInvoices);
        for (int i = 0; i < kInvoices; ++i)
            all.push_back(Invoice(i));
        return all;
    }();
    return invoices;
}

const QDateTime Created(QDate(2026, 3, 5), QTime(14, 5, 9), Qt::UTC);
const QString SystemInfo = QStringLiteral("Vendaro - Halvo Software");

const std::vector<QByteArray>& Written()
{
    static const std::vector<QByteArray> texts = [] {
        std::vector<QByteArray> all;
        all.reserve(kInvoices);
        for (const TInvoice& inv : Invoices())
            all.push_back(TInvoiceXml::Build(inv, Created, SystemInfo).toUtf8());
        return all;
    }();
    return texts;
}

void BM_WriteFa3(benchmark::State& state)
{
    const std::vector<TInvoice>& invoices = Invoices();
    qint64 bytes = 0;
    for (auto _ : state) {
        // Reset for each pass, so after the loop it holds the size of one pass. The total
        // processed is that times the passes: 3 passes of 40 MB report MB as 40 and count 120 MB.
        bytes = 0;
        for (const TInvoice& inv : invoices) {
            const QByteArray text = TInvoiceXml::Build(inv, Created, SystemInfo).toUtf8();
            bytes += text.size();
            benchmark::DoNotOptimize(text.constData());
        }
    }
    state.counters["MB"] = double(bytes) / (1024.0 * 1024.0);
    state.SetBytesProcessed(state.iterations() * bytes);
}

void BM_LibXml2ParseWritten(benchmark::State& state)
{
    const std::vector<QByteArray>& texts = Written();
    for (auto _ : state) {
        for (const QByteArray& text : texts) {
            xmlDocPtr doc = xmlReadMemory(text.constData(), int(text.size()), nullptr, "UTF-8",
                                          XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING);
            benchmark::DoNotOptimize(doc);
            // The tree belongs to the caller, so it is freed on each turn; the time includes
            // building and freeing a whole document.
            xmlFreeDoc(doc);
        }
    }
}

void BM_ReadFa3(benchmark::State& state)
{
    // Parse is given a QString, so the UTF-8 is decoded ahead of the loop and not timed, while
    // BM_WriteFa3 does time its conversion to UTF-8.
    std::vector<QString> texts;
    for (const QByteArray& text : Written())
        texts.push_back(QString::fromUtf8(text));
    for (auto _ : state) {
        for (const QString& text : texts) {
            const TInvoice inv = TInvoiceXml::Parse(text);
            benchmark::DoNotOptimize(inv.Lines.size());
        }
    }
}

BENCHMARK(BM_WriteFa3)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_LibXml2ParseWritten)->Unit(benchmark::kMillisecond)->MinTime(3);
BENCHMARK(BM_ReadFa3)->Unit(benchmark::kMillisecond)->MinTime(3);

} // namespace

int main(int argc, char** argv)
{
    TBenchMain options;
    options.SQLiteHooks = false;
    // Sets up libxml2's global state, which the first xmlReadMemory would otherwise do within its
    // own measured time.
    options.Setup = [] { xmlInitParser(); };
    return RunBenchMain(argc, argv, options);
}
