/*
 * Checks how invoice numbers are formed, how series guard them, and what the repository fills in
 * when a draft is saved or issued. The pattern and city tests are pure functions; the series tests
 * run on the fixture's database, where issuing an invoice uses up a number and so restricts later
 * changes to its series. The last test builds its own database, stops the migrations at step 11
 * and alters the stored schema before letting step 12 run.
 */
#include "core/db/DbMigrator.h"
#include "core/drafts/DocumentDraftSchema.h"
#include "finance/transfers/TransferRepository.h"
#include "masterdata/taxsettings/TaxSettingsRepository.h"
#include "stock/products/ProductRepository.h"
#include "sales/invoices/InvoiceSchema.h"
#include "sales/invoices/InvoiceTestSupport.h"
#include "sales/invoices/InvoiceValidator.h"

namespace vendaro::test {
namespace {

TEST(InvoiceNumberPattern, FormatsAndFaults)
{
    const QDate day(2026, 3, 5);
    EXPECT_EQ(FormatInvoiceNumber(S("FV/{NR}/{MM}/{RRRR}"), 7, day), S("FV/7/03/2026"));
    // Field names may be in either case, and the width in {nr:4} pads with zeros: 7 becomes 0007.
    EXPECT_EQ(FormatInvoiceNumber(S("{rrrr}/{mm}/{dd}/{nr:4}"), 7, day), S("2026/03/05/0007"));
    // The width is a minimum, so 123 is not cut to two digits.
    EXPECT_EQ(FormatInvoiceNumber(S("{NR:2}-{RR}"), 123, day), S("123-26"));
    // Widths of 0 and 11 are both refused. Messages quote the pattern as typed but name the
    // unknown field in upper case, so {x} is reported as {X}.
    const std::pair<const char*, const char*> faults[] = {
        {"FV/{NR:0}", "Wzorzec numeru \"FV/{NR:0}\": nieprawidłowa szerokość pola {NR:0}."},
        {"FV/{NR:11}", "Wzorzec numeru \"FV/{NR:11}\": nieprawidłowa szerokość pola {NR:11}."},
        {"FV/{NR", "Wzorzec numeru \"FV/{NR\": brak zamknięcia nawiasu klamrowego."},
        {"FV/{MM}", "Wzorzec numeru \"FV/{MM}\" musi zawierać pole {NR}."},
        {"FV/{NR}/{x}", "Wzorzec numeru \"FV/{NR}/{x}\": nieznane pole {X} (dozwolone: {NR}, {NR:n}, {DD}, {MM}, "
                        "{RRRR}, {RR})."},
    };
    for (const auto& [pattern, message] : faults) {
        QString text;
        EXPECT_FALSE(ValidateNumberPattern(S(pattern), text)) << pattern;
        EXPECT_EQ(text, S(message));
    }
    QString message;
    // A counter that restarts each month needs the month in the pattern, or number 1 of March and
    // of April would read the same. A continuous counter does not restart, so {NR} alone is
    // enough.
    EXPECT_FALSE(ValidatePatternForPeriod(S("FV/{NR}/{RRRR}"), npMonthly, message));
    EXPECT_TRUE(ValidatePatternForPeriod(S("FV/{NR}/{RRRR}"), npYearly, message));
    EXPECT_TRUE(ValidatePatternForPeriod(S("{RR}{MM}{DD}-{NR}"), npDaily, message));
    EXPECT_TRUE(ValidatePatternForPeriod(S("{NR}"), npContinuous, message));
    int n = 0;
    // Reads the counter back by fitting the number to the pattern for the given date, ignoring
    // case. With an April date the same text no longer fits, because 03 is not its month.
    EXPECT_TRUE(NumberInSeriesFromNumber(S("FV/{NR}/{MM}/{RRRR}"), S("fv/12/03/2026"), day, n));
    EXPECT_EQ(n, 12);
    EXPECT_FALSE(NumberInSeriesFromNumber(S("FV/{NR}/{MM}/{RRRR}"), S("fv/12/03/2026"), QDate(2026, 4, 1), n));
}

TEST(InvoiceCompanyDefaults, CityFromAddress)
{
    // The city is looked for next to a postal code, before or after it, in either address line.
    // Runs of blanks shrink to one. With no code, a malformed one (00-0012) or nothing beside it,
    // the result is empty rather than a guess.
    const std::tuple<const char*, const char*, const char*> cases[] = {
        {"ul. Polna 1", "00-001 Warszawa", "Warszawa"},
        {"Kraków, 30-001", "", "Kraków"},
        {"ul. Polna 1", "00-001  Bielsko  -  Biała", "Bielsko - Biała"},
        {"00-001", "", ""},
        {"00-0012 Warszawa", "", ""},
        {"ul. Polna 1", "", ""},
    };
    for (const auto& [line1, line2, city] : cases)
        EXPECT_EQ(TInvoiceRepository::CityFromAddress(S(line1), S(line2)), S(city)) << line1 << " | " << line2;
}

using InvoiceSeriesTest = InvoiceDbTest;

TEST_F(InvoiceSeriesTest, SeriesRulesAndDefaults)
{
    TInvoiceSeries series;
    // No series is made for simplified invoices: they use FV, just as corrections of advances use
    // KOR.
    ASSERT_TRUE(Repo().FindDefaultSeries(ikSimplified, series));
    EXPECT_EQ(series.Symbol, S("FV"));
    ASSERT_TRUE(Repo().FindDefaultSeries(ikAdvanceCorrection, series));
    EXPECT_EQ(series.Symbol, S("KOR"));
    ASSERT_TRUE(Repo().FindDefaultSeries(ikVat, series));
    // Issuing uses a number of the series. From here on its name and default flag may still
    // change, but its pattern may not.
    Repo().Issue(SavedDraft(), S("anna"));
    series.Name = S("Sprzedaż krajowa");
    series.IsDefault = true;
    EXPECT_NO_THROW(Repo().SaveSeries(series));
    series.Pattern = S("F/{NR}/{MM}/{RRRR}");
    EXPECT_EQ(Raised<EInvoiceError>([&] { Repo().SaveSeries(series); }),
              S("Seria FV ma już faktury z numerami - nie można zmienić jej rodzaju, wzorca ani okresu numeracji "
                "(numery mogłyby się powtórzyć). Dodaj nową serię."));
    TInvoiceSeries daily = MakeSeries(FCompanyId, ikVat, S("D"), {}, S("{RRRR}/{MM}/{DD}/{NR}"), npDaily);
    daily.IsDefault = true;
    Repo().SaveSeries(daily);
    // Reading the series again also discards the refused pattern still held in the object.
    ASSERT_TRUE(Repo().FindSeriesById(series.Id, series));
    EXPECT_FALSE(series.IsDefault); // one default per kind
    TInvoice inv = Draft();
    inv.SeriesId = daily.Id;
    EXPECT_EQ(Repo().Issue(SavedDraft(inv), S("anna")).Number, S("2026/03/05/1"));
    // The last number may not fall below one already given out, as the next invoice would then
    // repeat it.
    EXPECT_EQ(Raised<EInvoiceError>([&] { Repo().SetLastNumber(daily, QDate(2026, 3, 5), 0); }),
              S("Seria D ma już w okresie dzień 05.03.2026 fakturę z numerem 1 nadanym w programie - ostatni numer nie "
                "może być niższy."));
    Repo().SetLastNumber(daily, QDate(2026, 3, 6), 5); // a day without a counter gets its row
    EXPECT_EQ(Repo().GetLastNumber(daily, QDate(2026, 3, 6)), 5);
}

TEST_F(InvoiceSeriesTest, ProductsMoveBetweenSeriesOfOneKind)
{
    TInvoiceSeries fv, kor;
    ASSERT_TRUE(Repo().FindDefaultSeries(ikVat, fv));
    ASSERT_TRUE(Repo().FindDefaultSeries(ikCorrection, kor));
    TInvoiceSeries other = MakeSeries(FCompanyId, ikVat, S("FX"), {}, S("FX/{NR}/{RRRR}"), npYearly);
    Repo().SaveSeries(other);
    // A product belongs to at most one series of each kind, so the FV and KOR bindings can stand
    // side by side.
    Repo().AssignProduct(fv.Id, 7);
    Repo().AssignProduct(kor.Id, 7);
    Repo().AssignProduct(other.Id, 7); // moves from FV, stays on KOR
    EXPECT_TRUE(Repo().SeriesProducts(fv.Id).isEmpty());
    EXPECT_EQ(Repo().SeriesProducts(other.Id).size(), 1);
    // Ids that are zero or negative are skipped. Simplified invoices look among the VAT series, so
    // FX is proposed and KOR is not.
    const TInvoiceSeriesArray proposed = Repo().ProductSeries({7, 0, -3}, ikSimplified);
    ASSERT_EQ(proposed.size(), 1);
    EXPECT_EQ(proposed[0].Symbol, S("FX"));
    EXPECT_EQ(Raised<EInvoiceError>([&] { Repo().AssignProduct(other.Id, 0); }),
              S("Wybierz towar albo usługę z kartoteki."));
    // With the product catalogue in the database, the products come with their code and name.
    TProductRepository products(Conn());
    products.CreateSchema();
    // The id 7 matches the product bound above, so the existing binding now picks up its code and
    // name.
    Conn().ExecDirect(S("INSERT INTO towar (id, id_firma, rodzaj, kod, nazwa, jednostka, stawka_vat) VALUES (7, %1, 1, "
                        "'T-7', 'Kabel', 'szt.', '23')").arg(FCompanyId));
    const TInvoiceSeriesProducts bound = Repo().SeriesProducts(other.Id);
    ASSERT_EQ(bound.size(), 1);
    EXPECT_EQ(bound[0].Code + u'|' + bound[0].Name, S("T-7|Kabel"));
    Repo().UnassignProduct(other.Id, 7);
    Repo().UnassignProduct(other.Id, 7); // no error for a pair that is gone
    // Product 7 is still bound to KOR, but that series is of another kind and must not be proposed
    // here.
    EXPECT_TRUE(Repo().ProductSeries({7}, ikVat).isEmpty());
}

TEST_F(InvoiceSeriesTest, TransferInvoiceTakesTheCompanyAccountOfItsCurrency)
{
    TTransferRepository transfers(Conn());
    transfers.CreateSchema();
    TCompanyBankAccount euro = TCompanyBankAccount::MakeNew(FCompanyId);
    euro.AccountNumber = S("61109010140000071219812874");
    euro.CurrencyCode = S("EUR");
    transfers.SaveAccount(euro);
    TInvoiceBankAccount account;
    // The currency is matched without regard to blanks and case; an empty one finds no account.
    EXPECT_TRUE(Repo().DefaultBankAccount(S(" eur"), account));
    EXPECT_FALSE(Repo().DefaultBankAccount(S(""), account));
    TInvoice inv = Draft();
    inv.PaymentForm = pfTransfer;
    inv.CurrencyCode = S("EUR");
    inv.ExchangeRate = 4.3;
    // The draft names no account, so issuing adds the company's EUR account by itself.
    EXPECT_EQ(Repo().Issue(SavedDraft(inv), S("anna")).BankAccounts.size(), 1);
    // The company has no account in PLN, so the same transfer invoice now fails validation instead
    // of being issued without an account.
    inv.CurrencyCode = S("PLN");
    const QString message = Raised<EInvoiceValidation>([&] { Repo().Issue(SavedDraft(inv), S("anna")); });
    EXPECT_TRUE(message.contains(S("Płatność przelewem wymaga rachunku bankowego sprzedawcy"))) << message.toStdString();
}

TEST_F(InvoiceSeriesTest, FootersAndCashMethod)
{
    TInvoiceFooterSettings footers{QString(3500, u'a'), S("drugi")};
    Repo().SaveFooterSettings(footers);
    EXPECT_EQ(Repo().FooterSettings().Text1.size(), 3500);
    // 3500 characters is the last accepted length. Both texts are now one too long, and the error
    // reports the first of them.
    footers.Text1 += u'a';
    footers.Text2 = QString(3501, u'b');
    EXPECT_EQ(Raised<EInvoiceError>([&] { Repo().SaveFooterSettings(footers); }),
              S("Pierwszy tekst stopki ma 3501 znaków - najwyżej 3500."));

    // The company settles VAT by the cash method from 1 January 2026.
    TTaxSettingsRepository taxes(&Conn());
    taxes.CreateSchema();
    TVatSettings vat;
    vat.CompanyId = FCompanyId;
    vat.ValidFrom = QDate(2026, 1, 1);
    vat.Period = vpQuarterly;
    vat.CashMethod = true;
    vat.CashMethodNoticeDate = QDate(2025, 12, 20);
    vat.TaxOfficeCode = S("1471");
    taxes.SaveVat(vat, taxes.CompanyContext(FCompanyId, 2026, Clock::Now()));
    // The starting day itself belongs to the period of the setting; the day before does not.
    EXPECT_TRUE(Repo().CompanyCashMethod(QDate(2026, 1, 1)));
    EXPECT_FALSE(Repo().CompanyCashMethod(QDate(2025, 12, 31)));
    TInvoice inv = Draft();
    Repo().Save(inv, S("anna"));
    // Save sets the flag on the caller's object from the company settings; the test never sets it
    // itself.
    EXPECT_TRUE(inv.CashMethod);
    // One line at "0 WDT" is enough to take the whole invoice out of the cash method, although the
    // other line would qualify.
    inv.Lines.append(SaleLine(2, "Dostawa WDT", 1, 10, "0 WDT"));
    Repo().Save(inv, S("anna"));
    EXPECT_FALSE(inv.CashMethod);
    inv.Lines = {SaleLine(1, "Książka", 1, 10, "5")};
    inv.SaleDate = QDate(2025, 12, 30);
    Repo().Save(inv, S("anna"));
    EXPECT_FALSE(inv.CashMethod); // the tax point falls before the setting
    // The second footer is still the one saved first, so the refused save above stored neither
    // text.
    EXPECT_EQ(Repo().Issue(inv.Id, S("anna")).Footer2, S("drugi"));
}

// The widening of the series period check edits the stored definition; a
// definition it cannot find must fail the step, not pass it silently.
TEST(InvoiceSchemaStep12, FailsWhenTheCheckIsNotFound)
{
    RegisterInvoiceMigrations(); // "Firmy", "Kontrahenci", "DokumentyRobocze" with the global migrator
    TTempDatabase db;
    TDbConnection& c = db.Connection();
    AddCompany(c, "Firma", "5261040828");
    // These modules have to be in place before the invoice tables are created, so they are
    // migrated first.
    for (const QString& module : {S("Firmy"), S("Kontrahenci"), S("DokumentyRobocze")}) {
        QString error;
        ASSERT_TRUE(TDbMigrator::Global().MigrateModule(c, module, error));
    }
    // A separate migrator that knows only the steps up to 11 leaves the database just short of the
    // step under test.
    TDbMigrator eleven;
    RegisterInvoiceMigrations(eleven, 11);
    QString error;
    ASSERT_TRUE(eleven.MigrateModule(c, kInvoicesMigrationModule, error));
    c.ExecDirect(S("PRAGMA writable_schema = ON"));
    // The new condition means the same as the old one but is worded differently, so a search for
    // the old text finds nothing. SQLite allows the edit of sqlite_master only while
    // writable_schema is on.
    c.ExecDirect(S("UPDATE sqlite_master SET sql = REPLACE(sql, 'okres_numeracji BETWEEN 1 AND 3', "
                   "'okres_numeracji IN (1, 2, 3)') WHERE name = 'faktura_seria'"));
    c.ExecDirect(S("PRAGMA writable_schema = OFF"));
    // The connection keeps the schema it has parsed, so the file is reopened to make it read the
    // edited definition.
    c.Close();
    c.OpenSQLite(db.FilePath());
    const QString message = Raised<EInvoiceSchemaError>([&] { EnsureInvoiceTables(c); });
    EXPECT_TRUE(message.contains(S("Nie znaleziono w definicji tabeli faktura_seria warunku okresu numeracji")))
        << message.toStdString();
    // The failed step must leave no trace: the version stays at 11 and the table keeps its edited
    // definition.
    EXPECT_EQ(TDbMigrator::Global().CurrentVersion(c, kInvoicesMigrationModule), 11);
    EXPECT_TRUE(Text(c, S("SELECT sql FROM sqlite_master WHERE name = 'faktura_seria'")).contains(S("IN (1, 2, 3)")));
    EXPECT_EQ(Text(c, S("PRAGMA integrity_check")), S("ok"));
}

} // namespace
} // namespace vendaro::test
