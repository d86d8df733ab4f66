// The official visualisation of a 5 MB JPK file from a warm cache, beside the
// bare libxslt transform of the same document with the same sheet (the floor:
// parse the sheet, parse the document, transform, serialise).
#include "BenchSupport.h"
#include "core/visualization/XmlVisualization.h"

#include <QTemporaryDir>
#include <benchmark/benchmark.h>
#include <libxml/parser.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

using namespace vendaro;

namespace {

// Both the downloader in TFixture and StyleFile use this exact string; any other address gets the
// common sheet. Its folder lies five levels below the host's root, so the include's five "../"
// steps resolve to /xml/wspolne.xsl.
const QString kStyle = QStringLiteral("https://crd.gov.pl/wzor/2021/12/27/11148/styl.xsl");

// The sheet calls the template "kwota" without defining it, so the include passed in has to bring
// it. With an empty include the call would have no target.
QByteArray Sheet(const QString& include)
{
    return (QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><xsl:stylesheet version=\"1.0\" "
                           "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" "
                           "xmlns:t=\"http://crd.gov.pl/wzor/2021/12/27/11148/\">")
            + include
            + QStringLiteral("<xsl:output method=\"html\" encoding=\"UTF-8\"/><xsl:template match=\"/\"><html><body>"
                             "<table><xsl:for-each select=\"//t:Wiersz\"><tr><td><xsl:value-of select=\"t:Nr\"/></td>"
                             "<td><xsl:value-of select=\"t:Nazwa\"/></td><td><xsl:call-template name=\"kwota\">"
                             "<xsl:with-param name=\"k\" select=\"t:Kwota\"/></xsl:call-template></td></tr>"
                             "</xsl:for-each></table></body></html></xsl:template></xsl:stylesheet>"))
        .toUtf8();
}

// Grows the text row by row and stops after the first row that reaches 5,242,880 characters; all
// of them are ASCII, so the UTF-8 size is the same. The first arg fills both %1 places, the second
// the amount: row 12345 gets number 12345 and amount 2345.50.
QString Document()
{
    QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?><JPK "
                                 "xmlns=\"http://crd.gov.pl/wzor/2021/12/27/11148/\">");
    int i = 0;
    while (xml.size() < 5 * 1024 * 1024) {
        xml += QStringLiteral("<Wiersz><Nr>%1</Nr><Nazwa>Kontrahent numer %1 sp. z o.o.</Nazwa><Kwota>%2.50</Kwota>"
                              "</Wiersz>")
                   .arg(++i)
                   .arg(i % 10000);
    }
    return xml + QStringLiteral("</JPK>");
}

struct TFixture {
    // Declared before Visualization, which takes its path while being constructed; members are
    // destroyed in reverse order, so the folder goes after its user.
    QTemporaryDir Dir;
    QString Xml = Document();
    QString SheetPath;
    TXmlVisualization Visualization{Dir.path()};
    TFixture()
    {
        // Holds nothing but the "kwota" template, which turns 2345.50 into 2,345.50.
        const QByteArray common =
            "<?xml version=\"1.0\"?><xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
            "<xsl:template name=\"kwota\"><xsl:param name=\"k\"/><xsl:value-of select=\"format-number($k, "
            "'#,##0.00')\"/></xsl:template></xsl:stylesheet>";
        // The lambda keeps its own copy of the common sheet, because the local variable ends with
        // the constructor.
        Visualization.SetDownloader([common](const QString& url) {
            return url == kStyle ? Sheet(QStringLiteral("<xsl:include href=\"../../../../../xml/wspolne.xsl\"/>")) : common;
        });
        SheetPath = Visualization.StyleFile(kStyle); // the warm cache
    }
};

TFixture& Fixture()
{
    static TFixture fixture;
    return fixture;
}

// The fixture is fetched ahead of the loop, so building the document and filling the cache stay
// out of the measured time.
void BM_CachedToHtml(benchmark::State& state)
{
    TFixture& f = Fixture();
    for (auto _ : state)
        benchmark::DoNotOptimize(f.Visualization.ToHtml(f.Xml));
}
BENCHMARK(BM_CachedToHtml)->Unit(benchmark::kMillisecond);

void BM_BareLibxslt(benchmark::State& state)
{
    TFixture& f = Fixture();
    const QByteArray path = f.SheetPath.toUtf8();
    // The bare processor, without the program's sandbox preferences.
    xsltSecurityPrefsPtr sandbox = xsltGetDefaultSecurityPrefs();
    // This default is process-wide, so the earlier pointer is kept and put back after the loop for
    // whatever runs next.
    xsltSetDefaultSecurityPrefs(nullptr);
    for (auto _ : state) {
        // Converted inside the loop because ToHtml also starts from a QString, so both figures
        // bear a conversion.
        const QByteArray xml = f.Xml.toUtf8();
        xsltStylesheetPtr style = xsltParseStylesheetFile(reinterpret_cast<const xmlChar*>(path.constData()));
        xmlDocPtr doc = xmlReadMemory(xml.constData(), int(xml.size()), "d.xml", "UTF-8", XML_PARSE_NONET);
        xmlDocPtr result = xsltApplyStylesheet(style, doc, nullptr);
        xmlChar* bytes = nullptr;
        int size = 0;
        // Takes the sheet as well as the result, since xsl:output there decides the method and
        // encoding.
        xsltSaveResultToString(&bytes, &size, result, style);
        benchmark::DoNotOptimize(QString::fromUtf8(reinterpret_cast<const char*>(bytes), size));
        // libxslt allocated this buffer; the QString above already holds its own copy.
        xmlFree(bytes);
        xmlFreeDoc(result);
        xmlFreeDoc(doc);
        // Also frees the document the sheet was parsed from, so that one needs no call of its own.
        xsltFreeStylesheet(style);
    }
    xsltSetDefaultSecurityPrefs(sandbox);
}
BENCHMARK(BM_BareLibxslt)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    return vendaro::RunBenchMain(argc, argv);
}
