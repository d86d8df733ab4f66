/*
 * Tests the catalogue of fixed-asset symbols and depreciation rates: parsing of its two semicolon
 * texts, lookups and rules by symbol, and the choice of where the texts come from. Parsing uses
 * short texts and a small fixture, while the rules are free functions that need no catalogue. The
 * store tests replace the process-wide list of built-in files and put it back afterwards, because
 * a catalogue is made from the database store or, failing that, from this list. The last test
 * reads the lists carried by the program and is skipped without them.
 */
#include "assets/KstCatalogTestSupport.h"

#include "core/EmbeddedData.h"
#include "core/Logger.h"
#include "core/schemas/BuiltInSchemas.h"
#include "core/schemas/XmlSchemaRepository.h"
#include "support/Raised.h"
#include "support/TestSupport.h"

#include <QFile>
#include <QSet>
#include <gtest/gtest.h>

namespace vendaro::test {

namespace {

QStringList RateTexts(const TKstRates& rates)
{
    QStringList texts;
    for (const TKstRate& r : rates)
        texts << r.Text();
    return texts;
}

TEST(KstCatalog, AByteOrderMarkCrLfAndABlankLastLineLoadAlike)
{
    TKstCatalog plain;
    plain.Load(KstFixtureItems(), KstFixtureRates(), QStringLiteral("a"));
    // Makes the text a Windows editor could save: a byte order mark in front, CR LF at the line
    // ends, and a last line with only a space and a tab. The argument is a copy, so replacing in
    // it leaves the fixture's text alone.
    auto windowsText = [](QString text) { return QChar(0xFEFF) + text.replace(u'\n', QStringLiteral("\r\n")) + "\r\n \t\r\n"; };
    TKstCatalog windows;
    windows.Load(windowsText(KstFixtureItems()), windowsText(KstFixtureRates()), QStringLiteral("b"));
    EXPECT_EQ(windows.Items(), plain.Items());
    EXPECT_EQ(windows.Rates(), plain.Rates());
    EXPECT_EQ(windows.Source(), u"b");
    EXPECT_EQ(plain.Items().size(), 27);
    EXPECT_EQ(plain.Rates().size(), 9);
    EXPECT_EQ(plain.Kinds().size(), 11);
    EXPECT_EQ(plain.Kinds().first().Text(), u"010 Rodzaj 010");
}

TEST(KstCatalog, BadRowsAreRefusedWithTheirLineNumber)
{
    const QString header = QStringLiteral("symbol;poziom;nazwa\n");
    const QString ratesHeader = QStringLiteral("pozycja;stawka;symbol;zakres;nazwa\n");
    const QString goodItems = header + QStringLiteral("7;1;ŚRODKI TRANSPORTU\n");
    const QString goodRates = ratesHeader + QStringLiteral("07;20;741;C;Samochody osobowe\n");
    struct TCase {
        QString Items;
        QString Rates;
        QString Message; // empty: loads
    };
    const std::vector<TCase> cases{
        {header + QStringLiteral("74;3;POJAZDY MECHANICZNE"), goodRates,
         QStringLiteral("Niepoprawny wiersz klasyfikacji KŚT (2): 74;3;POJAZDY MECHANICZNE")},
        {header + QStringLiteral("\n7;4;X"), goodRates, QStringLiteral("Niepoprawny wiersz klasyfikacji KŚT (3): 7;4;X")},
        {header + QStringLiteral("7;1"), goodRates, QStringLiteral("Niepoprawny wiersz klasyfikacji KŚT (2): 7;1")},
        {header + QStringLiteral("7;jeden;X"), goodRates,
         QStringLiteral("Niepoprawny wiersz klasyfikacji KŚT (2): 7;jeden;X")},
        {goodItems, ratesHeader + QStringLiteral("01;0;10;C;Budynki"),
         QStringLiteral("Niepoprawny wiersz wykazu stawek amortyzacyjnych (2): 01;0;10;C;Budynki")},
        {goodItems, ratesHeader + QStringLiteral("01;100,5;10;C;Budynki"),
         QStringLiteral("Niepoprawny wiersz wykazu stawek amortyzacyjnych (2): 01;100,5;10;C;Budynki")},
        {goodItems, ratesHeader + QStringLiteral("01;100;10;C;Budynki"), QString()},
        {goodItems, ratesHeader + QStringLiteral("01;2.5;10;C;Budynki"),
         QStringLiteral("Niepoprawny wiersz wykazu stawek amortyzacyjnych (2): 01;2.5;10;C;Budynki")},
        {goodItems, ratesHeader + QStringLiteral("01;2,5;10;X;Budynki"),
         QStringLiteral("Niepoprawny wiersz wykazu stawek amortyzacyjnych (2): 01;2,5;10;X;Budynki")},
        {goodItems, ratesHeader + QStringLiteral("01;2,5; ;C;Budynki"),
         QStringLiteral("Niepoprawny wiersz wykazu stawek amortyzacyjnych (2): 01;2,5; ;C;Budynki")},
        {goodItems, ratesHeader + QStringLiteral("01;2,5;10;C"),
         QStringLiteral("Niepoprawny wiersz wykazu stawek amortyzacyjnych (2): 01;2,5;10;C")},
        {header, goodRates, QStringLiteral("Brak danych klasyfikacji KŚT lub wykazu stawek amortyzacyjnych.")},
        {goodItems, ratesHeader, QStringLiteral("Brak danych klasyfikacji KŚT lub wykazu stawek amortyzacyjnych.")},
        {QString(), QString(), QStringLiteral("Brak danych klasyfikacji KŚT lub wykazu stawek amortyzacyjnych.")},
    };
    for (const TCase& c : cases) {
        TKstCatalog catalog;
        if (c.Message.isEmpty())
            EXPECT_NO_THROW(catalog.Load(c.Items, c.Rates, QString())) << c.Rates.toStdString();
        else
            EXPECT_EQ(Raised<EKstError>([&] { catalog.Load(c.Items, c.Rates, QString()); }), c.Message);
    }
}

TEST(KstCatalog, ANameMayHoldSemicolonsAndTheRateIsExact)
{
    TKstCatalog catalog;
    // The name is the last column and takes the rest of the line, so its semicolons stay; spaces
    // around the fields are cut.
    catalog.Load(QStringLiteral("symbol;poziom;nazwa\n 8 ; 1 ; NARZĘDZIA; PRZYRZĄDY \n"),
                 QStringLiteral("pozycja;stawka;symbol;zakres;nazwa\n08; 2,5 ;8;W;Wyposażenie; inne; drobne\n"),
                 QString());
    EXPECT_EQ(catalog.Items().first(), (TKstItem{QStringLiteral("8"), 1, QStringLiteral("NARZĘDZIA; PRZYRZĄDY")}));
    const TKstRate rate = catalog.Rates().first();
    EXPECT_EQ(rate.Rate, Money::FromRaw(25000));
    // Scope W means that the rate is not for the whole symbol; the row's text, checked below, does
    // not show it. The raw rate counts ten-thousandths, so 2,5 is 25000.
    EXPECT_FALSE(rate.WholeSymbol);
    EXPECT_EQ(rate.Name, u"Wyposażenie; inne; drobne");
    EXPECT_EQ(rate.Text(), u"2,5% - poz. 08, KŚT 8: Wyposażenie; inne; drobne");
    EXPECT_EQ(FormatKstRate(Money::FromInt(20)), u"20");
    EXPECT_EQ(FormatKstRate(Money::FromRaw(45000)), u"4,5");
}

TEST(KstCatalog, LookupsDescriptionsAndRates)
{
    const std::unique_ptr<TKstCatalog> catalog = KstFixture();
    TKstItem item;
    EXPECT_TRUE(catalog->TryFind(QStringLiteral(" 741 "), item));
    EXPECT_EQ(item.Text(), u"741 Samochody osobowe");
    EXPECT_FALSE(catalog->TryFind(QStringLiteral("999"), item));
    // A failed search clears the result, so the 741 found before must not remain.
    EXPECT_EQ(item, TKstItem());

    EXPECT_EQ(catalog->Describe(QStringLiteral("7")), u"7 ŚRODKI TRANSPORTU");
    // The parents are found by shortening the symbol: 741 lies in 74, and 74 in 7.
    EXPECT_EQ(catalog->Describe(QStringLiteral("741")),
              u"741 Samochody osobowe (grupa 7: ŚRODKI TRANSPORTU, podgrupa 74: POJAZDY MECHANICZNE)");
    EXPECT_EQ(catalog->Describe(QStringLiteral("74")), u"74 POJAZDY MECHANICZNE (grupa 7: ŚRODKI TRANSPORTU)");
    EXPECT_EQ(catalog->Describe(QStringLiteral("999")), u"Symbol KŚT 999 nie występuje w klasyfikacji.");

    EXPECT_EQ(RateTexts(catalog->RatesFor(QStringLiteral(" 741 "))),
              QStringList{QStringLiteral("20% - poz. 07, KŚT 741: Samochody osobowe")});
    // The rates of a symbol include those of the symbols above it, and the order matters because
    // the rows are read by index. In the shipped list 4,5 belongs to 102 itself and 2,5 to 10, so
    // the closer symbol comes first.
    const TKstRates garages = catalog->RatesFor(QStringLiteral("102"));
    ASSERT_EQ(garages.size(), 2);
    EXPECT_EQ(garages[0].Rate, Money::FromRaw(45000));
    EXPECT_EQ(garages[1].Rate, Money::FromRaw(25000));
    const TKstRates computers = catalog->RatesFor(QStringLiteral("487"));
    ASSERT_EQ(computers.size(), 2);
    EXPECT_EQ(computers[0].Rate, Money::FromInt(30));
    EXPECT_EQ(computers[1].Rate, Money::FromInt(10));
    // An empty symbol must match nothing; taken as a prefix it would match every row.
    EXPECT_TRUE(catalog->RatesFor(QString()).isEmpty());
    EXPECT_TRUE(catalog->RatesFor(QStringLiteral("  ")).isEmpty());

    TKstRate rate;
    EXPECT_TRUE(catalog->DefaultRate(QStringLiteral("629"), rate));
    EXPECT_EQ(rate.Rate, Money::FromInt(10)); // the 20% row of phones covers selected assets only
    EXPECT_EQ(rate.Symbol, u"6");
    // Without a rate the output is cleared, so the 10 % of 629 does not stay behind.
    EXPECT_FALSE(catalog->DefaultRate(QStringLiteral("910"), rate));
    EXPECT_EQ(rate, TKstRate());
}

// Duplicates are not refused: both rows stay in the list, while the search by symbol gives the
// last one, B.
TEST(KstCatalog, ALaterRowOfTheSameSymbolWinsTheIndex)
{
    TKstCatalog catalog;
    catalog.Load(QStringLiteral("symbol;poziom;nazwa\n7;1;A\n7;1;B\n"),
                 QStringLiteral("pozycja;stawka;symbol;zakres;nazwa\n07;20;7;C;X\n"), QString());
    TKstItem item;
    ASSERT_TRUE(catalog.TryFind(QStringLiteral("7"), item));
    EXPECT_EQ(item.Name, u"B");
    EXPECT_EQ(catalog.Items().size(), 2);
}

TEST(KstRules, ByGroup)
{
    struct TCase {
        const char* Symbol;
        char16_t Group;
        bool Car, Building, Degressive, DeMinimis, New;
        qint64 Coefficient; // raw
        int Reason;         // 0 none, 1 land, 2 dwelling
    };
    // The group is the first character after trimming, or a null character for an empty symbol. In
    // group 7 the car 741 gets neither degressive nor one-off depreciation, while 742 is refused
    // only the one-off for new assets. 310 allows the degressive method yet has the coefficient
    // 1,4 (14000 raw), where 487, 629 and 803 have 2,0. 121 and 122 differ only in the last digit,
    // but just 122 counts as a dwelling, so the group alone cannot decide this.
    const std::vector<TCase> cases{
        {"", 0, false, false, false, false, false, 10000, 0},
        {"010", u'0', false, false, false, false, false, 10000, 1},
        {"011", u'0', false, false, false, false, false, 10000, 1},
        {"102", u'1', false, true, false, false, false, 14000, 0},
        {"110", u'1', false, true, false, false, false, 14000, 2},
        {"122", u'1', false, true, false, false, false, 14000, 2},
        {"121", u'1', false, true, false, false, false, 14000, 0},
        {"211", u'2', false, true, false, false, false, 14000, 0},
        {"310", u'3', false, false, true, true, true, 14000, 0},
        {"487", u'4', false, false, true, true, true, 20000, 0},
        {"629", u'6', false, false, true, true, true, 20000, 0},
        {" 741 ", u'7', true, false, false, false, false, 14000, 0},
        {"742", u'7', false, false, true, true, false, 14000, 0},
        {"803", u'8', false, false, true, true, true, 20000, 0},
        {"910", u'9', false, false, false, false, false, 10000, 0},
    };
    for (const TCase& c : cases) {
        const QString s = QString::fromLatin1(c.Symbol);
        SCOPED_TRACE(c.Symbol);
        EXPECT_EQ(KstGroup(s), QChar(c.Group));
        EXPECT_EQ(KstIsPassengerCar(s), c.Car);
        EXPECT_EQ(KstIsBuilding(s), c.Building);
        EXPECT_EQ(KstAllowsDegressive(s), c.Degressive);
        EXPECT_EQ(KstAllowsDeMinimisOneOff(s), c.DeMinimis);
        EXPECT_EQ(KstAllowsNewOneOff(s), c.New);
        EXPECT_EQ(KstMaxRateCoefficient(s), Money::FromRaw(c.Coefficient));
        const QString reasons[] = {
            QString(), QStringLiteral("Grunty nie podlegają amortyzacji (art. 22c pkt 1 ustawy o PIT)."),
            QStringLiteral("Budynki i lokale mieszkalne nie podlegają amortyzacji (art. 22c pkt 2 ustawy o PIT).")};
        EXPECT_EQ(KstNonDepreciableReason(s), reasons[c.Reason]);
    }
}

TEST(KstRules, ShortestIndividualPeriod)
{
    struct TCase {
        const char* Symbol;
        qint64 Value; // whole grosze
        bool Short;
        int Years;
        int Months;
    };
    // For buildings the figures fit 40 years less Years, but at least 120 months: 25 leaves 15
    // years or 180, 35 would leave 60 and is raised to 120, and 0 leaves 480. A negative Years
    // gives the minimum of 120, and Short gives 36 instead. For 487 the value decides, and each
    // limit still belongs to the shorter period: 25 000,00 gives 24 and one grosz more 36, 50
    // 000,00 gives 36 and one grosz more 60. Land, livestock symbol 910 and an empty symbol give
    // 0.
    const std::vector<TCase> cases{
        {"102", 100000000, false, 35, 120}, {"102", 100000000, false, 25, 180}, {"102", 100000000, false, -1, 120},
        {"211", 100000000, false, 0, 480},  {"102", 100000000, true, 25, 36},   {"487", 2500000, false, 0, 24},
        {"487", 2500001, false, 0, 36},     {"487", 5000000, false, 0, 36},     {"487", 5000001, false, 0, 60},
        {"742", 1, false, 0, 30},           {"010", 1, false, 0, 0},            {"910", 1, false, 0, 0},
        {"", 1, false, 0, 0},
    };
    // One grosz is 100 raw units, hence the multiplication.
    for (const TCase& c : cases)
        EXPECT_EQ(KstMinIndividualMonths(QString::fromLatin1(c.Symbol), Money::FromRaw(c.Value * 100), c.Short, c.Years),
                  c.Months)
            << c.Symbol << " " << c.Value << " " << c.Years;
}

// The built-in list holds the fixture for the test, and what it held before afterwards.
class KstStoreTest : public ::testing::Test {
protected:
    // The old list is copied before it is cleared, and the fixture goes into an empty list so that
    // no other registered file can be picked instead.
    void SetUp() override
    {
        FBefore = BuiltInSchemaFiles();
        ClearBuiltInSchemaFiles();
        RegisterBuiltInSchemaFiles(KstFixtureFiles());
    }
    void TearDown() override
    {
        ClearBuiltInSchemaFiles();
        RegisterBuiltInSchemaFiles(FBefore);
    }

    TTempDatabase FDb;
    TXmlSchemaFiles FBefore;
};

TEST_F(KstStoreTest, TheStoreKeepsBothEntriesAndTheCatalogueReadsThem)
{
    TXmlSchemaRepository store(&FDb.Connection());
    // The result is the number of files added; the second call finds both and adds none, so
    // repeating it makes no duplicates.
    EXPECT_EQ(store.AddMissing(BuiltInSchemaFiles()), 2);
    EXPECT_EQ(store.AddMissing(BuiltInSchemaFiles()), 0);
    TXmlSchemaFile found;
    ASSERT_TRUE(store.FindMain(QStringLiteral("KST"), QDate(2026, 4, 1), found));
    EXPECT_EQ(found.FileName, u"kst_2016.csv");
    EXPECT_EQ(found.Code, u"KŚT 2016");
    EXPECT_TRUE(store.Resolve(found).size() == 1); // no imports are looked for in a semicolon text
    ASSERT_TRUE(store.FindMain(QStringLiteral("KST_STAWKI"), QDate(2026, 4, 1), found));
    EXPECT_EQ(found.Code, u"Wykaz stawek amortyzacyjnych (stan 1.04.2026)");

    const std::unique_ptr<TKstCatalog> catalog = TKstCatalog::CreateFrom(&store, QDate(2026, 4, 1));
    // The source joins the codes of the two entries, which shows that both came from the store and
    // not from the built-in list.
    EXPECT_EQ(catalog->Source(), u"KŚT 2016, Wykaz stawek amortyzacyjnych (stan 1.04.2026)");
    EXPECT_EQ(catalog->Items(), KstFixture()->Items());

    EXPECT_EQ(TKstCatalog::CreateFrom(nullptr, QDate(2026, 4, 1))->Source(), u"wbudowane w program");
}

TEST_F(KstStoreTest, ABadStoredEntryFallsBackToTheBuiltInCatalogueAndIsLogged)
{
    TXmlSchemaRepository store(&FDb.Connection());
    store.AddMissing(BuiltInSchemaFiles());
    // The content has the level error tested above, 74 at level 3. AddMissing stores the entry all
    // the same, so the error comes out only when a catalogue is made from it.
    TXmlSchemaFile bad;
    bad.FileName = QStringLiteral("kst_2027.csv");
    bad.Structure = QStringLiteral("KST");
    bad.Code = QStringLiteral("KŚT 2027");
    bad.Content = QStringLiteral("symbol;poziom;nazwa\n74;3;POJAZDY\n");
    bad.ValidFrom = QDate(2027, 1, 1);
    store.AddMissing({bad});

    // Before the bad entry applies, the store's pair is used.
    EXPECT_EQ(TKstCatalog::CreateFrom(&store, QDate(2026, 12, 31))->Source(),
              u"KŚT 2016, Wykaz stawek amortyzacyjnych (stan 1.04.2026)");
    // From 1 January 2027 the bad entry is the one in force. The fallback replaces the pair as a
    // whole: the stored rates are still readable, but the source is the built-in list alone.
    const std::unique_ptr<TKstCatalog> catalog = TKstCatalog::CreateFrom(&store, QDate(2027, 1, 1));
    EXPECT_EQ(catalog->Source(), u"wbudowane w program");
    EXPECT_EQ(catalog->Items().size(), 27);
    QFile log(LogFileName());
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    EXPECT_TRUE(QString::fromUtf8(log.readAll()).contains(
        QStringLiteral("[OSTRZEŻENIE]")
        + QStringLiteral(" Klasyfikacja KŚT z bazy schematów nie została wczytana, użyto wbudowanej: Niepoprawny "
                         "wiersz klasyfikacji KŚT (2): 74;3;POJAZDY")));
}

TEST_F(KstStoreTest, WithoutTheBuiltInEntriesTheCatalogueCannotBeMade)
{
    ClearBuiltInSchemaFiles();
    EXPECT_EQ(Raised<EKstError>([] { TKstCatalog::CreateBuiltIn(); }),
              u"Brak danych klasyfikacji KŚT lub wykazu stawek amortyzacyjnych.");
}

// The lists the program carries, when they are in the tree.
TEST(KstData, TheShippedClassificationAndRateList)
{
    const QByteArray items = EmbeddedDataFile(QStringLiteral("kst_2016.csv"));
    const QByteArray rates = EmbeddedDataFile(QStringLiteral("kst_stawki.csv"));
    if (items.isEmpty() || rates.isEmpty())
        GTEST_SKIP() << "schemas/kst/kst_2016.csv and kst_stawki.csv are not in the tree yet: the catalogue is "
                        "tested on the fixture only";
    TKstCatalog catalog;
    catalog.Load(QString::fromUtf8(items), QString::fromUtf8(rates), QString());
    EXPECT_TRUE(QString::fromUtf8(items).startsWith(QStringLiteral("symbol;poziom;nazwa")));
    EXPECT_TRUE(QString::fromUtf8(rates).startsWith(QStringLiteral("pozycja;stawka;symbol;zakres;nazwa")));
    int levels[4] = {};
    for (const TKstItem& item : catalog.Items()) {
        ++levels[item.Level];
        EXPECT_EQ(item.Symbol.size(), item.Level);
        TKstItem parent;
        // Each symbol below a group needs its parent, found by dropping the last character: 741
        // needs 74. Describe names these parents in its text.
        if (item.Level > 1) {
            EXPECT_TRUE(catalog.TryFind(item.Symbol.left(item.Level - 1), parent)) << item.Symbol.toStdString();
        }
    }
    EXPECT_EQ(levels[1], 10);
    EXPECT_EQ(levels[2], 56);
    EXPECT_EQ(levels[3], 308);
    EXPECT_EQ(catalog.Rates().size(), 143);
    int whole = 0;
    // Raw values, so 25000 is 2,5 % and 300000 is 30 %; a mistyped rate such as 3,5 fails.
    const QSet<qint64> allowed{25000, 45000, 70000, 100000, 140000, 180000, 200000, 250000, 300000};
    for (const TKstRate& rate : catalog.Rates()) {
        whole += rate.WholeSymbol ? 1 : 0;
        TKstItem item;
        // Load accepts a rate for an unknown symbol, so a mistyped symbol in the rate list has to
        // be caught here.
        EXPECT_TRUE(catalog.TryFind(rate.Symbol, item)) << rate.Symbol.toStdString();
        EXPECT_TRUE(allowed.contains(rate.Rate.Raw())) << rate.Text().toStdString();
    }
    // 69 of the 143 rows hold for the whole symbol, which leaves 74 that do not; one wrong scope
    // letter shifts this count.
    EXPECT_EQ(whole, 69);
    const QStringList telling{
        QStringLiteral("2,5% - poz. 01, KŚT 10: Budynki niemieszkalne"),
        QStringLiteral("4,5% - poz. 01, KŚT 102: Podziemne garaże i zadaszone parkingi oraz budynki kontroli ruchu "
                       "powietrznego (wieże)"),
        QStringLiteral("10% - poz. 01, KŚT 010: Plantacje wikliny"),
        QStringLiteral("10% - poz. 04, KŚT 4: Maszyny, urządzenia i aparaty ogólnego zastosowania"),
        QStringLiteral("30% - poz. 04, KŚT 487: Zespoły komputerowe"),
        QStringLiteral("10% - poz. 06, KŚT 6: Urządzenia techniczne"),
        QStringLiteral("20% - poz. 06, KŚT 629: Telefony komórkowe"),
        QStringLiteral("20% - poz. 07, KŚT 741: Samochody osobowe"),
        QStringLiteral("20% - poz. 08, KŚT 8: Narzędzia, przyrządy, ruchomości i wyposażenie"),
    };
    const QStringList texts = RateTexts(catalog.Rates());
    for (const QString& row : telling)
        EXPECT_TRUE(texts.contains(row)) << row.toStdString();
    EXPECT_EQ(catalog.Describe(QStringLiteral("741")),
              u"741 Samochody osobowe (grupa 7: ŚRODKI TRANSPORTU, podgrupa 74: POJAZDY MECHANICZNE)");
}

} // namespace

} // namespace vendaro::test
