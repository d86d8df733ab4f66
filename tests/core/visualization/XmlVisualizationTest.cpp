/*
 * Checks the path from an XML document to its official HTML view: the namespace yields a
 * stylesheet address, the sheet and the files it refers to are fetched into a disk cache, and the
 * cached copy transforms the document. The fixture gives a test its own temporary directory and an
 * in-memory repository in place of the network, so tests can count requests, cut the connection
 * and look at the cached files. Error texts are mostly compared literally, so rewording a message
 * means changing the expectation here too. The receipt table near the end takes another route,
 * from XML straight to HTML with no stylesheet address involved.
 */
#include "core/visualization/XmlVisualization.h"
#include "support/HttpTestServer.h"
#include "support/Raised.h"
#include "support/TestSupport.h"

#include "base/Format.h"

#include <QDateTime>
#include <QUrl>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>
#include <map>

namespace vendaro::test {

namespace {

// Decodes as UTF-8 because the expected messages contain Polish letters, which a Latin-1
// conversion would garble.
QString S(const char* text) { return QString::fromUtf8(text); }

const QString kStyle = S("https://crd.gov.pl/wzor/2021/12/27/11148/styl.xsl");

// The default namespace uses http on purpose, so the tests that take it also cover the switch to
// https. KodFormularza is the value that kHtmlTemplate prints.
QString Document(const QString& ns = S("http://crd.gov.pl/wzor/2021/12/27/11148/"))
{
    return S("<?xml version=\"1.0\" encoding=\"UTF-8\"?><JPK xmlns=\"") + ns
        + S("\"><Naglowek><KodFormularza>JPK_VAT</KodFormularza></Naglowek></JPK>");
}

// The prefix t must stay bound to the default namespace of Document(), or t:KodFormularza would
// select nothing and the heading would lose its JPK_VAT. The text of extraNs lands inside the root
// tag, so it can carry other attributes as well as namespace declarations.
QByteArray Sheet(const QString& body, const QString& extraNs = QString())
{
    // Keep version="1.0" directly before xmlns:xsl, separated by one blank: a test below searches
    // for exactly this text to change the version.
    return (S("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xsl:stylesheet version=\"1.0\" "
              "xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\" xmlns:t=\"http://crd.gov.pl/wzor/2021/12/27/11148/\" ")
            + extraNs + S(">\n") + body + S("\n</xsl:stylesheet>\n"))
        .toUtf8();
}

// With Document() as input this gives the heading "Wizualizacja JPK_VAT", which the tests look for
// as proof that the transformation really ran.
const QString kHtmlTemplate =
    S("<xsl:output method=\"html\" encoding=\"UTF-8\"/><xsl:template match=\"/\"><html><body><h1>Wizualizacja "
      "<xsl:value-of select=\"//t:KodFormularza\"/></h1></body></html></xsl:template>");

// Serves fixed files by address and records every request.
struct TFakeRepository {
    // Looked up by the exact address, so a sheet registered under https is not found when http is
    // requested.
    std::map<QString, QByteArray> Files;
    // Kept in order of arrival, and failed attempts are included because an address is noted
    // before the lookup.
    QStringList Requests;
    bool Offline = false;

    // The lambda holds a pointer to this object, so the repository must stay in place and outlive
    // the visualization. In return, changes to Files and Offline take effect at once in a
    // visualization that already exists.
    TXmlVisualizationDownloader Downloader()
    {
        return [this](const QString& url) {
            Requests << url;
            // A plain Exception stands for a broken connection. DownloadFailuresNameWhatWasMissing
            // expects it to come back as EXmlVisualizationError with this text at the end of a
            // longer message.
            if (Offline)
                throw Exception(S("brak połączenia"));
            const auto it = Files.find(url);
            // A reply from the server uses the specific error type, and the same test expects its
            // text to arrive unchanged, without the hint about the internet connection.
            if (it == Files.end())
                throw EXmlVisualizationError(Format("Serwer %s zwrócił kod %d dla %s.", S("crd.gov.pl"), 404, url));
            return it->second;
        };
    }
};

// GoogleTest builds a new fixture object for each test, so the cache and the repository start
// empty and tests can't affect one another.
class XmlVisualization : public ::testing::Test {
protected:
    // The cache is a subdirectory of the temporary root, which leaves room beside it for files
    // that a sheet must not reach. A second call shares the directory with the first, so sheets
    // cached earlier are still there unless the test removes them.
    TXmlVisualization Make()
    {
        TXmlVisualization v = TXmlVisualization::Create(Cache.Path() + S("/cache"));
        v.SetDownloader(Repo.Downloader());
        return v;
    }
    QString Cached(const QString& relative) const { return Cache.Path() + S("/cache/crd.gov.pl/") + relative; }
    // A file that can't be opened reads as empty, so a missing file shows up as a failed content
    // comparison and not as an error of its own.
    static QByteArray Read(const QString& path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    // Lists files, not directories, so an empty directory left outside the cache goes unnoticed
    // here and needs its own check.
    QStringList FilesOutsideCache() const
    {
        QStringList files;
        for (QDirIterator it(Cache.Path(), QDir::Files, QDirIterator::Subdirectories); it.hasNext();) {
            const QString f = it.next();
            // The slash at the end matters: without it, a sibling whose name merely starts with
            // "cache" would count as part of the cache.
            if (!f.startsWith(Cache.Path() + S("/cache/")))
                files << f;
        }
        return files;
    }

    // Root of the whole test area: the cache lies below it, and tests put their own files next to
    // the cache.
    TTempDir Cache;
    TFakeRepository Repo;
};

} // namespace

TEST_F(XmlVisualization, StyleAddressOfADocument)
{
    struct TCase {
        const char* Name;
        QString Text;
        // Empty means that the document has no official template.
        QString Expected;
    };
    // The host is compared without regard to letter case and the final slash is optional, but the
    // date must have two-digit parts: 2021/1/27 gives no address.
    const std::vector<TCase> cases{
        {"no namespace", S("<JPK/>"), QString()},
        {"another host", S("<JPK xmlns=\"http://example.com/wzor/2021/12/27/11148/\"/>"), QString()},
        {"http becomes https", Document(), kStyle},
        {"https without the final slash", Document(S("https://crd.gov.pl/wzor/2021/12/27/11148")), kStyle},
        {"host in other letter case", Document(S("http://CRD.Gov.PL/wzor/2021/12/27/11148/")), kStyle},
        {"prefixed", S("<tns:JPK xmlns:tns = \"http://crd.gov.pl/wzor/2021/12/27/11148/\"/>"), kStyle},
        {"short date", S("<JPK xmlns=\"http://crd.gov.pl/wzor/2021/1/27/11148/\"/>"), QString()},
    };
    for (const TCase& c : cases) {
        EXPECT_EQ(TXmlVisualization::StyleUrlOf(c.Text), c.Expected) << c.Name;
        // CanVisualize must agree with StyleUrlOf in each case: true exactly when the address is
        // not empty.
        EXPECT_EQ(TXmlVisualization::CanVisualize(c.Text), !c.Expected.isEmpty()) << c.Name;
    }
    EXPECT_TRUE(TXmlVisualization::DefaultCacheDir().endsWith(S("/Halvo Software/Wizualizacje")));
    const TXmlVisualization v = TXmlVisualization::Create();
    EXPECT_EQ(v.CacheDir(), TXmlVisualization::DefaultCacheDir());
    // This proves just that a downloader is set by default. It is not called, so the test needs no
    // network.
    EXPECT_TRUE(bool(v.Downloader()));
}

TEST_F(XmlVisualization, ADocumentWithoutATemplateDownloadsNothing)
{
    // The refusal has to come before the first side effect: no request is made, and the cache
    // directory, which Make() does not create either, still does not exist afterwards.
    TXmlVisualization v = Make();
    EXPECT_EQ(Raised<EXmlVisualizationError>([&] { v.ToHtml(S("<Faktura xmlns=\"urn:inna\"/>")); }),
              S("Dokument nie ma wzoru Ministerstwa Finansów (crd.gov.pl) - brak wizualizacji urzędowej."));
    EXPECT_TRUE(Repo.Requests.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(Cache.Path() + S("/cache")));
}

TEST_F(XmlVisualization, IncludesAndCodeListsAreFetchedOnceAndRewrittenRelative)
{
    const QString codeList = S("http://crd.gov.pl/xml/schematy/dziedzinowe/mf/2020/03/11/eD/KodyUrzedow_v8-0E.xsd");
    // The relative address is resolved against the sheet's own directory: three steps up from
    // wzor/2021/12/27/11148 lead to wzor/2021, which gives wzor/2021/2020/01/01/1/a.xsl. The code
    // list is named with http but registered under https, so the test also shows that the scheme
    // is changed for document() references.
    Repo.Files[kStyle] = Sheet(S("<xsl:include href=\"../../../2020/01/01/1/a.xsl\"/>\n"
                                 "<xsl:variable name=\"kody\" select=\"document('")
                               + codeList + S("')\"/>\n") + kHtmlTemplate);
    // XSLT requires xsl:import to come before the other children of the stylesheet, hence this
    // order. Both elements name the same file, to show that it is downloaded once.
    Repo.Files[S("https://crd.gov.pl/wzor/2021/2020/01/01/1/a.xsl")] =
        Sheet(S("<xsl:import href=\"b.xsl\"/><xsl:include href=\"b.xsl\"/>"));
    Repo.Files[S("https://crd.gov.pl/wzor/2021/2020/01/01/1/b.xsl")] = Sheet(QString());
    // The byte order mark and the CRLF ending would be lost if the code list passed through text
    // conversion. It must be cached byte for byte, while the sheets have their references
    // rewritten.
    const QByteArray codes("\xEF\xBB\xBF<xsd:schema xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\"/>\r\n");
    Repo.Files[S("https://crd.gov.pl/xml/schematy/dziedzinowe/mf/2020/03/11/eD/KodyUrzedow_v8-0E.xsd")] = codes;

    TXmlVisualization v = Make();
    const QString path = v.StyleFile(kStyle);
    EXPECT_EQ(path, Cached(S("wzor/2021/12/27/11148/styl.xsl")));
    const QString top = QString::fromUtf8(Read(path));
    // The rewritten path climbs to the host directory and comes down again. This sheet lies five
    // directories deep (wzor, 2021, 12, 27, 11148), so five steps up are expected.
    EXPECT_TRUE(top.contains(S("href=\"../../../../../wzor/2021/2020/01/01/1/a.xsl\""))) << top.toStdString();
    EXPECT_TRUE(top.contains(S("document('../../../../../xml/schematy/dziedzinowe/mf/2020/03/11/eD/KodyUrzedow_v8-0E.xsd')")))
        << top.toStdString();
    const QString a = QString::fromUtf8(Read(Cached(S("wzor/2021/2020/01/01/1/a.xsl"))));
    // One step more than in the top sheet, because a.xsl lies six directories deep: wzor, 2021,
    // 2020, 01, 01, 1.
    EXPECT_TRUE(a.contains(S("<xsl:import href=\"../../../../../../wzor/2021/2020/01/01/1/b.xsl\"/><xsl:include "
                             "href=\"../../../../../../wzor/2021/2020/01/01/1/b.xsl\"/>")))
        << a.toStdString();
    EXPECT_EQ(Read(Cached(S("xml/schematy/dziedzinowe/mf/2020/03/11/eD/KodyUrzedow_v8-0E.xsd"))), codes);
    EXPECT_EQ(Repo.Requests.size(), 4); // b.xsl once: the second include finds it cached
    // No temporary file may remain under the root once the sheets have been stored.
    QStringList temporary;
    for (QDirIterator it(Cache.Path(), {S("*.tmp")}, QDir::Files, QDirIterator::Subdirectories); it.hasNext();)
        temporary << it.next();
    EXPECT_TRUE(temporary.isEmpty());

    // A second preview works offline and rewrites nothing.
    const QDateTime written = QFileInfo(path).lastModified();
    // From here on a download would throw, and clearing the list makes the next check cover the
    // second call alone.
    Repo.Offline = true;
    Repo.Requests.clear();
    EXPECT_EQ(v.StyleFile(kStyle), path);
    EXPECT_TRUE(Repo.Requests.isEmpty());
    EXPECT_EQ(QString::fromUtf8(Read(path)), top);
    // The modification time reveals a rewrite with identical content, which the text comparison
    // above can't see.
    EXPECT_EQ(QFileInfo(path).lastModified(), written);
    // Still offline: the transformation itself must find the includes and the code list through
    // the rewritten relative paths.
    EXPECT_TRUE(v.ToHtml(Document()).contains(S("<h1>Wizualizacja JPK_VAT</h1>")));
}

TEST_F(XmlVisualization, AddressesOutsideTheRepositoryAreRefused)
{
    struct TCase {
        const char* Name;
        QString Href;
        QString Expected;
    };
    // A relative reference may climb with "../", as the include test above shows, because it is
    // resolved first. What is refused is ".." left in the final address, and that covers a
    // harmless-looking name such as a..b.xsl too. The messages quote the address after resolution.
    const std::vector<TCase> cases{
        {"another host", S("https://evil.example/wzor/a.xsl"),
         S("Arkusz wizualizacji spoza serwera crd.gov.pl: https://evil.example/wzor/a.xsl")},
        {"dot-dot segment", S("https://crd.gov.pl/wzor/../../etc/a.xsl"),
         S("Nieprawidłowy adres arkusza wizualizacji: https://crd.gov.pl/wzor/../../etc/a.xsl")},
        {"dots inside a name", S("a..b.xsl"),
         S("Nieprawidłowy adres arkusza wizualizacji: https://crd.gov.pl/wzor/2021/12/27/11148/a..b.xsl")},
        {"a blank", S("a b.xsl"),
         S("Nieprawidłowy adres arkusza wizualizacji: https://crd.gov.pl/wzor/2021/12/27/11148/a b.xsl")},
    };
    for (const TCase& c : cases) {
        Repo.Files[kStyle] = Sheet(S("<xsl:include href=\"") + c.Href + S("\"/>"));
        TXmlVisualization v = Make();
        EXPECT_EQ(Raised<EXmlVisualizationError>([&] { v.StyleFile(kStyle); }), c.Expected) << c.Name;
        // The top sheet must not stay in the cache after a refusal. A cached sheet is used without
        // a new request, so a leftover here would be taken for a complete one at the next preview.
        EXPECT_FALSE(QFileInfo::exists(Cached(S("wzor/2021/12/27/11148/styl.xsl")))) << c.Name;
        // The single request is the one for the top sheet; the refused address is never asked for.
        EXPECT_EQ(Repo.Requests.size(), 1) << c.Name;
        // The count starts from zero for the next case, as the repository is shared by the whole
        // loop.
        Repo.Requests.clear();
    }
}

TEST_F(XmlVisualization, TenNestedSheetsAreAcceptedElevenAreNot)
{
    // Builds a line of sheets in which each includes the next and the last one is empty. chain(10)
    // registers styl.xsl and s1.xsl to s10.xsl, so the deepest sheet lies ten includes below the
    // top.
    auto chain = [this](int levels) {
        Repo.Files.clear();
        QString url = kStyle;
        for (int i = 0; i <= levels; ++i) {
            const QString next = S("s%1.xsl").arg(i + 1);
            Repo.Files[url] = Sheet(i < levels ? S("<xsl:include href=\"") + next + S("\"/>") : QString());
            url = S("https://crd.gov.pl/wzor/2021/12/27/11148/") + next;
        }
    };
    chain(10);
    TXmlVisualization v = Make();
    EXPECT_NO_THROW(v.StyleFile(kStyle));
    // Without this the cached styl.xsl from the first chain would be used and the longer chain
    // would never be read.
    QDir(Cache.Path() + S("/cache")).removeRecursively();
    chain(11);
    // The message names the first sheet beyond the limit: s11.xsl is the eleventh below the top.
    EXPECT_EQ(Raised<EXmlVisualizationError>([&] { v.StyleFile(kStyle); }),
              S("Zbyt głęboko zagnieżdżone arkusze wizualizacji: https://crd.gov.pl/wzor/2021/12/27/11148/s11.xsl"));
}

TEST_F(XmlVisualization, DownloadFailuresNameWhatWasMissing)
{
    // One object serves both halves of the test, so a failed download must not prevent a later
    // attempt from succeeding.
    TXmlVisualization v = Make();
    Repo.Offline = true;
    EXPECT_EQ(Raised<EXmlVisualizationError>([&] { v.ToHtml(Document()); }),
              S("Nie można pobrać arkusza wizualizacji z crd.gov.pl (połączenie z internetem potrzebne przy pierwszym "
                "podglądzie wzoru): brak połączenia"));
    EXPECT_EQ(Repo.Requests, QStringList{kStyle}); // the http namespace is fetched over https
    Repo.Offline = false;
    // The sheet itself now downloads, but the file it refers to is not registered, so the fake
    // server answers 404 and the message names that file and not the sheet.
    Repo.Files[kStyle] = Sheet(S("<xsl:variable name=\"k\" select=\"document('https://crd.gov.pl/k/brak.xml')\"/>"));
    EXPECT_EQ(Raised<EXmlVisualizationError>([&] { v.ToHtml(Document()); }),
              S("Serwer crd.gov.pl zwrócił kod 404 dla https://crd.gov.pl/k/brak.xml."));
}

TEST_F(XmlVisualization, ACorruptedCachedSheetIsReportedOnceAndFetchedAgain)
{
    Repo.Files[kStyle] = Sheet(kHtmlTemplate);
    TXmlVisualization v = Make();
    ASSERT_TRUE(v.ToHtml(Document()).contains(S("Wizualizacja JPK_VAT")));
    const QString path = Cached(S("wzor/2021/12/27/11148/styl.xsl"));
    QFile f(path);
    // Replaces the good cached copy with a sheet cut off in the middle of a tag, as an interrupted
    // write might leave it.
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write("<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"><xsl:templ");
    f.close();
    const QString message = Raised<EXmlVisualizationError>([&] { v.ToHtml(Document()); });
    // The part in brackets comes from the parser, so just the fixed beginning and end of the
    // message are compared.
    EXPECT_TRUE(message.startsWith(S("Arkusz wizualizacji jest nieczytelny ("))) << message.toStdString();
    EXPECT_TRUE(message.endsWith(S(") - spróbuj ponownie."))) << message.toStdString();
    // Deleting the file is what makes the advice to try again work: the next call finds nothing
    // cached and downloads a fresh copy.
    EXPECT_FALSE(QFileInfo::exists(path));
    Repo.Requests.clear();
    EXPECT_TRUE(v.ToHtml(Document()).contains(S("Wizualizacja JPK_VAT")));
    EXPECT_EQ(Repo.Requests, QStringList{kStyle});
}

TEST_F(XmlVisualization, BadDocumentsAndMissingExtensionsEndInTheirMessages)
{
    // The prefix is declared, so the sheet is well-formed and the unsupported function fails in
    // the transformation, which has a message of its own.
    Repo.Files[kStyle] = Sheet(S("<xsl:template match=\"/\"><xsl:value-of select=\"msxsl:node-set(/)\"/></xsl:template>"),
                               S("xmlns:msxsl=\"urn:schemas-microsoft-com:xslt\""));
    TXmlVisualization v = Make();
    const QString failed = Raised<EXmlVisualizationError>([&] { v.ToHtml(Document()); });
    EXPECT_TRUE(failed.startsWith(S("Błąd wizualizacji dokumentu: "))) << failed.toStdString();
    // A stray "<" after the root element breaks the XML while the namespace can still be found in
    // the text. The error must therefore speak of bad XML and not of a missing template.
    const QString broken = Raised<EXmlVisualizationError>([&] { v.ToHtml(Document() + S("<")); });
    EXPECT_TRUE(broken.startsWith(S("Dokument nie jest poprawnym XML: "))) << broken.toStdString();
    // This text is well-formed XML, yet a document that declares its own entity is expected to be
    // refused with the same message as a broken one.
    const QString dtd = S("<?xml version=\"1.0\"?><!DOCTYPE JPK [<!ENTITY x \"y\">]><JPK "
                          "xmlns=\"http://crd.gov.pl/wzor/2021/12/27/11148/\">&x;</JPK>");
    EXPECT_TRUE(Raised<EXmlVisualizationError>([&] { v.ToHtml(dtd); }).startsWith(S("Dokument nie jest poprawnym XML: ")));
}

// Downloaded sheets are outside code: they read the cache and nothing else.
TEST_F(XmlVisualization, SheetsReadNothingOutsideTheCacheAndWriteNothing)
{
    // A real local server, so an attempt to load the address would both succeed and be recorded.
    THttpTestServer server([](const httplib::Request&, httplib::Response& r) {
        r.set_content("<tajne>z serwera</tajne>", "application/xml");
    });
    const QString secret = Cache.File(S("tajne.xml"));
    {
        QFile f(secret);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<tajne>plik lokalny</tajne>");
    }
    const QString outside = Cache.File(S("zapisany.html"));
    // The directory "nowy" does not exist, so creating it on the way to writing the file would
    // show up as well.
    const QString outsideDir = Cache.File(S("nowy/zapisany.html"));
    // The letters A, B and C mark three ways to read: a file address, a plain path and an http
    // address. The three elements after them try to write files during the transformation.
    const QString body =
        S("<xsl:output method=\"html\"/><xsl:template match=\"/\"><html><body>"
          "<p>A<xsl:value-of select=\"document('") + QUrl::fromLocalFile(secret).toString() + S("')\"/></p>"
          "<p>B<xsl:value-of select=\"document('") + secret + S("')\"/></p>"
          "<p>C<xsl:value-of select=\"document('") + server.Url(S("/tajne.xml")) + S("')\"/></p>"
          "<exsl:document href=\"") + outside + S("\" method=\"html\"><p>x</p></exsl:document>"
          "<xsl:document href=\"") + outsideDir + S("\"><p>y</p></xsl:document>"
          "<saxon:output href=\"") + outside + S("\"><p>z</p></saxon:output>"
          "<p>koniec</p></body></html></xsl:template>");
    // Listing the prefixes makes the processor treat these elements as instructions. Without the
    // attribute they would be copied to the result as plain markup and the write checks would
    // prove nothing.
    const QString extra = S("xmlns:exsl=\"http://exslt.org/common\" xmlns:saxon=\"http://icl.com/saxon\" "
                            "extension-element-prefixes=\"exsl saxon\"");
    // xsl:document belongs to XSLT 1.1, so the sheet is run under both version numbers.
    for (const QString& version : {S("1.0"), S("1.1")}) {
        QByteArray sheet = Sheet(body, extra);
        // Depends on the exact wording in Sheet(). If that text changed, nothing would be replaced
        // and the second pass would silently repeat version 1.0.
        sheet.replace("version=\"1.0\" xmlns:xsl", ("version=\"" + version + "\" xmlns:xsl").toUtf8());
        Repo.Files[kStyle] = sheet;
        // The sheet from the previous pass would otherwise be served from the cache with the old
        // version number.
        QDir(Cache.Path() + S("/cache")).removeRecursively();
        TXmlVisualization v = Make();
        QString html;
        // Either outcome is accepted, a page or an error. The error text goes through the same
        // checks, since a message could quote what was read.
        try {
            html = v.ToHtml(Document());
        } catch (const EXmlVisualizationError& e) {
            html = e.Message();
        }
        EXPECT_FALSE(html.contains(S("plik lokalny"))) << html.toStdString();
        EXPECT_FALSE(html.contains(S("z serwera"))) << html.toStdString();
        EXPECT_TRUE(server.Requests().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(outside));
        EXPECT_FALSE(QFileInfo::exists(outsideDir));
        // Checked separately because FilesOutsideCache() does not report directories.
        EXPECT_FALSE(QFileInfo::exists(Cache.File(S("nowy"))));
        EXPECT_EQ(FilesOutsideCache(), QStringList{secret});
    }
}

TEST_F(XmlVisualization, ExternalEntitiesOfASheetReadNothingOutside)
{
    const QString secret = Cache.File(S("tajne.txt"));
    {
        QFile f(secret);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("plik lokalny");
    }
    // Written out in full because a DOCTYPE has to stand before the root element, where Sheet()
    // offers no place for it.
    Repo.Files[kStyle] = (S("<?xml version=\"1.0\"?><!DOCTYPE xsl:stylesheet [<!ENTITY t SYSTEM \"")
                          + QUrl::fromLocalFile(secret).toString()
                          + S("\">]><xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">"
                              "<xsl:template match=\"/\"><p>&t;</p></xsl:template></xsl:stylesheet>"))
                             .toUtf8();
    TXmlVisualization v = Make();
    QString html;
    // As above, both a page and an error will do, provided that the content of the local file
    // appears in neither.
    try {
        html = v.ToHtml(Document());
    } catch (const EXmlVisualizationError& e) {
        html = e.Message();
    }
    EXPECT_FALSE(html.contains(S("plik lokalny"))) << html.toStdString();
}

TEST_F(XmlVisualization, TheHttpDownloaderSpeaksOnlyHttps)
{
    THttpTestServer server([](const httplib::Request&, httplib::Response& r) { r.set_content("x", "text/plain"); });
    // The wording of the error is left open. What counts is that one is raised and that the server
    // sees no request.
    EXPECT_FALSE(Raised<Exception>([&] { HttpDownload(server.Url(S("/wzor/styl.xsl"))); }).isEmpty());
    EXPECT_TRUE(server.Requests().isEmpty());
}

TEST(UpoToHtml, TheTableOfAReceipt)
{
    const QString head = UpoPageHead();
    // The head is compared in full once and then serves as the common beginning of the pages
    // expected below.
    EXPECT_EQ(head,
              S("<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Urzędowe Poświadczenie Odbioru</title><style>"
                "body{font-family:Segoe UI,Arial,sans-serif;font-size:10pt;margin:24px;color:#000;background:#fff}"
                "h1{font-size:14pt;margin:0 0 4px 0}p{margin:2px 0 12px 0;color:#444}"
                "table{border-collapse:collapse;width:100%}"
                "th,td{border:1px solid #999;padding:4px 8px;text-align:left;vertical-align:top}"
                "th{width:32%;background:#eee;font-weight:600}td{word-break:break-all}"
                ".uwaga{margin-top:12px;font-size:8.5pt;color:#444}</style></head><body>"
                "<h1>Urzędowe Poświadczenie Odbioru dokumentu elektronicznego</h1>"));
    // 10:15 at +01:00 is 09:15 UTC. Converting that to the local zone of the machine lets the test
    // pass wherever it runs.
    const QString zoned = QDateTime(QDate(2026, 1, 25), QTime(9, 15), Qt::UTC).toLocalTime().toString(S("yyyy-MM-dd HH:mm:ss"));
    struct TCase {
        const char* Name;
        QString Children;
        QString Rows;
    };
    // Known elements appear in a fixed order whatever their order in the XML, and unknown ones
    // follow under their own names. A goal other than 2 reads as "1 - złożenie", as the 7 shows.
    // Text that can't be interpreted is shown as it stands: "wczoraj" is no date, and /w== decodes
    // to the single byte FF, which is not valid UTF-8.
    const std::vector<TCase> cases{
        {"zoned date", S("<u:DataWplyniecia>2026-01-25T10:15:00+01:00</u:DataWplyniecia>"),
         S("<tr><th>Data wpłynięcia dokumentu</th><td>") + zoned + S("</td></tr>")},
        {"date without zone", S("<u:DataWplynieciaDokumentu> 2026-01-25T10:15 </u:DataWplynieciaDokumentu>"),
         S("<tr><th>Data wpłynięcia dokumentu</th><td>2026-01-25 10:15:00</td></tr>")},
        {"not a date", S("<u:DataWplyniecia>wczoraj</u:DataWplyniecia>"),
         S("<tr><th>Data wpłynięcia dokumentu</th><td>wczoraj</td></tr>")},
        {"known order, unknown last",
         S("<u:Inne>x</u:Inne><u:Przyjeto>TRUE</u:Przyjeto><u:CelZlozenia>2</u:CelZlozenia><u:NIP1>5260250274</u:NIP1>"),
         S("<tr><th>Cel złożenia</th><td>2 - korekta</td></tr><tr><th>NIP podatnika</th><td>5260250274</td></tr>"
           "<tr><th>Dokument przyjęty</th><td>tak</td></tr><tr><th>Inne</th><td>x</td></tr>")},
        {"other goal, not accepted", S("<u:CelZlozenia>7</u:CelZlozenia><u:Przyjeto>0</u:Przyjeto>"),
         S("<tr><th>Cel złożenia</th><td>1 - złożenie</td></tr><tr><th>Dokument przyjęty</th><td>nie</td></tr>")},
        {"time stamp", S("<u:StempelCzasu>") + QString::fromLatin1(S("Stempel żółty").toUtf8().toBase64()) + S("</u:StempelCzasu>"),
         S("<tr><th>Stempel czasu</th><td>Stempel żółty</td></tr>")},
        {"time stamp not UTF-8", S("<u:StempelCzasu>/w==</u:StempelCzasu>"),
         S("<tr><th>Stempel czasu</th><td>/w==</td></tr>")},
        {"escaped", S("<u:NazwaPodmiotuPrzyjmujacego>A &amp; B &lt;\"x\"&gt;</u:NazwaPodmiotuPrzyjmujacego>"),
         S("<tr><th>Podmiot przyjmujący dokument</th><td>A &amp; B &lt;&quot;x&quot;&gt;</td></tr>")},
    };
    for (const TCase& c : cases) {
        // The blanks around 4-3E must be gone in the note below the table.
        const QString upo = S("\xEF\xBB\xBF<?xml version=\"1.0\"?><u:Potwierdzenie xmlns:u=\"urn:upo\" wersjaSchemy=\" 4-3E \">")
            + c.Children + S("</u:Potwierdzenie>");
        EXPECT_EQ(TXmlVisualization::UpoToHtml(upo, S("JPK & <VAT>.xml")),
                  head + S("<p>JPK &amp; &lt;VAT&gt;.xml</p><table>") + c.Rows
                      + S("</table><div class=\"uwaga\">Podgląd danych UPO zapisanego w programie (wersja schematu 4-3E). "
                          "Dokumentem potwierdzającym złożenie jest plik XML UPO podpisany przez Ministerstwo "
                          "Finansów.</div></body></html>"))
            << c.Name;
    }
    // Without a name the paragraph is left out, and without a version the bracket in the note
    // disappears, but the empty table stays.
    EXPECT_EQ(TXmlVisualization::UpoToHtml(S("<Potwierdzenie/>"), QString()),
              head + S("<table></table><div class=\"uwaga\">Podgląd danych UPO zapisanego w programie. Dokumentem "
                       "potwierdzającym złożenie jest plik XML UPO podpisany przez Ministerstwo Finansów.</div></body></html>"));
    // Well-formed XML with another root element gets its own message, distinct from the one for
    // text that does not parse.
    EXPECT_EQ(Raised<EXmlVisualizationError>([] { TXmlVisualization::UpoToHtml(S("<Inne/>"), QString()); }),
              S("UPO nie zawiera potwierdzenia (element Potwierdzenie)."));
    EXPECT_TRUE(Raised<EXmlVisualizationError>([] { TXmlVisualization::UpoToHtml(S("<a>"), QString()); })
                    .startsWith(S("UPO nie jest poprawnym XML: ")));
}

} // namespace vendaro::test
