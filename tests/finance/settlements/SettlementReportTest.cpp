// The settlement report on records: ageing buckets and sorting, surpluses,
// currencies, balances, summary and printout, the source and surplus slots,
// the surplus list functions and the mutual offset check.
#include "core/print/PrintDocument.h"
#include "finance/settlements/SettlementReport.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace vendaro {
// Checks the settlement report and the functions around it with records made in memory. Sale,
// Purchase and Surplus create the input; Build turns invoices into sorted items, AddSurpluses adds
// overpayments to the finished report, and the totals, balances, summary and printout are then
// read from it. BuildFromSource takes the same path from accounting entries instead of invoices.
// The slot test registers a fake source in shared state and must clear it again. The last tests
// cover the surplus lists and the check that decides whether two purchase invoices may cancel each
// other out.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
} // namespace vendaro

namespace vendaro::test {
namespace {

QString S(const char* text) { return QString::fromUtf8(text); }
Money M(const char* text) { return Money::Parse(QString::fromLatin1(text)); }
const QDate kAsOf(2025, 6, 30);

// Makes an issued sale invoice that is wholly unpaid. Without a due date it falls into the "no due
// date" bucket, and its default tax id is the one Surplus writes with dashes.
TInvoiceListItem Sale(int id, const char* number, const char* outstanding, QDate due = {},
                      const char* currency = "PLN", const char* taxId = "5260250995", const char* buyer = "Hurtownia")
{
    TInvoiceListItem i;
    i.Id = id;
    i.State = isIssued;
    i.Number = S(number);
    i.IssueDate = QDate(2025, 5, 1);
    i.BuyerName = S(buyer);
    i.BuyerTaxId = S(taxId);
    i.BuyerTaxIdCountry = S("PL");
    i.AmountDue = M(outstanding);
    i.Outstanding = M(outstanding);
    i.CurrencyCode = S(currency);
    i.DueDate = due;
    return i;
}

// Sets gross and paid but no outstanding amount, so the report has to work out the difference
// itself.
TPurchaseInvoice Purchase(int id, const char* number, const char* gross, const char* paid, QDate due = {},
                          const char* taxId = "7740001454", const char* supplier = "Dostawca")
{
    TPurchaseInvoice p;
    p.Id = id;
    p.Number = S(number);
    p.SupplierName = S(supplier);
    p.SupplierTaxId = S(taxId);
    p.SupplierCountry = S("PL");
    p.IssueDate = QDate(2025, 5, 2);
    p.TotalGross = M(gross);
    p.PaidAmount = M(paid);
    p.DueDate = due;
    return p;
}

// The amount is given as a positive number and the description carries extra spaces: the report is
// expected to flip the sign and trim the text.
TSettlementSurplus Surplus(bool receivable, const char* amount, QDate date, const char* currency = "PLN",
                           const char* taxId = "526-025-09-95", const char* name = "Hurtownia")
{
    TSettlementSurplus s;
    s.Receivable = receivable;
    s.SourceId = 7;
    s.Date = date;
    s.Counterparty = S(name);
    s.TaxId = S(taxId);
    s.Amount = M(amount);
    s.CurrencyCode = S(currency);
    s.Description = S("  Wyciąg 5/2025  ");
    return s;
}

TEST(SettlementReport, Buckets)
{
    struct TCase {
        int DaysBefore;
        TSettlementBucket Bucket;
        int Days;
    };
    // Both edges of each bucket are listed, for example 30 and 31 days. The due day itself and a
    // due day still ahead both count as 0 days overdue.
    const std::vector<TCase> cases{{0, sbNotDue, 0},    {-3, sbNotDue, 0},   {1, sb1To30, 1},
                                   {30, sb1To30, 30},   {31, sb31To60, 31},  {60, sb31To60, 60},
                                   {61, sb61To90, 61},  {90, sb61To90, 90},  {91, sbOver90, 91}};
    for (const TCase& c : cases) {
        // Starts at -1 so that a function that failed to write the result could not pass for 0
        // days.
        int days = -1;
        EXPECT_EQ(TSettlementReportBuilder::BucketOf(kAsOf.addDays(-c.DaysBefore), kAsOf, days), c.Bucket)
            << c.DaysBefore;
        EXPECT_EQ(days, c.Days) << c.DaysBefore;
    }
    int days = -1;
    // An empty due date has its own bucket and counts as 0 days, so it is not overdue either.
    EXPECT_EQ(TSettlementReportBuilder::BucketOf({}, kAsOf, days), sbNoDueDate);
    EXPECT_EQ(days, 0);
    EXPECT_EQ(BucketName(sbOver90), S("ponad 90 dni"));
    EXPECT_EQ(BucketName(sbNoDueDate), S("bez terminu"));
    EXPECT_FALSE(IsOverdueBucket(sbNotDue));
    EXPECT_FALSE(IsOverdueBucket(sbNoDueDate));
    EXPECT_TRUE(IsOverdueBucket(sb1To30));
}

TEST(SettlementReport, ItemsAndSorting)
{
    TInvoiceListItem draft = Sale(9, "draft", "10");
    // The draft has an amount left to pay, so the state alone must keep it out of the report.
    draft.State = isDraft;
    TInvoiceListItem correction = Sale(4, "KOR/1", "-50", kAsOf.addDays(5));
    // Settled invoices drop out on both sides: "paid" has nothing outstanding and Z/2 comes to 80
    // - 80. The correction of -50 stays, because the test is for zero and not for a positive
    // amount.
    const TSettlementReport report = TSettlementReportBuilder::Build(
        {Sale(1, "b/1", "100", kAsOf.addDays(-10)), Sale(2, "paid", "0", kAsOf.addDays(-50)), draft,
         Sale(3, "a/1", "200"), correction, Sale(5, "C/1", "5", kAsOf.addDays(-10))},
        {Purchase(11, "Z/1", "300", "100", kAsOf.addDays(-40)), Purchase(12, "Z/2", "80", "80")}, kAsOf);
    QStringList numbers;
    for (const TSettlementItem& i : report.Items)
        numbers << i.Number;
    // Days overdue descending; no due day first among 0 days; numbers without case.
    EXPECT_EQ(numbers, (QStringList{S("Z/1"), S("b/1"), S("C/1"), S("a/1"), S("KOR/1")}));
    EXPECT_EQ(report.Items[0].Outstanding, M("200"));
    EXPECT_EQ(report.Items[0].Side, ssPayable);
    EXPECT_EQ(report.Items[0].KindName(), S("zobowiązanie"));
    EXPECT_EQ(report.Items[4].Outstanding, M("-50"));
    EXPECT_EQ(report.Count(ssReceivable), 4);
    EXPECT_TRUE(report.SourceCaption.isEmpty());
}

TEST(SettlementReport, SurplusesAndCurrencies)
{
    // The lower-case "eur" must end up in the same currency group as the surplus entered as " eur
    // ".
    TSettlementReport report =
        TSettlementReportBuilder::Build({Sale(1, "F/1", "100", kAsOf.addDays(-5), "eur"), Sale(2, "F/2", "40")},
                                        {Purchase(3, "Z/1", "10", "0", {}, "", "")}, kAsOf);
    // Two of the four are dropped: the zero amount and the one dated the day after the report day.
    // A surplus dated on the report day itself counts.
    TSettlementReportBuilder::AddSurpluses(
        report, {Surplus(true, "0", kAsOf), Surplus(true, "30", kAsOf.addDays(1)), Surplus(true, "25", kAsOf),
                 Surplus(false, "5", QDate(2025, 1, 1), " eur ")});
    ASSERT_EQ(report.SurplusCount(), 2);
    const TSettlementItems receivables = report.Filter(ssReceivable, false);
    const auto surplus = std::find_if(receivables.begin(), receivables.end(),
                                      [](const TSettlementItem& i) { return i.Surplus; });
    ASSERT_NE(surplus, receivables.end());
    EXPECT_EQ(surplus->Number, S("Wyciąg 5/2025"));
    // An overpayment lowers what the customer owes, so the positive 25 enters the report as -25.
    EXPECT_EQ(surplus->Outstanding, M("-25"));
    EXPECT_EQ(surplus->Bucket, sbNoDueDate);
    EXPECT_EQ(surplus->KindName(), S("nadpłata klienta"));
    EXPECT_EQ(surplus->SurplusId, 7);
    // PLN leads the list although the alphabet would put EUR first, and the summary below follows
    // the same order.
    EXPECT_EQ(report.Currencies(), (QStringList{S("PLN"), S("EUR")}));
    // 40 from F/2 less the surplus of 25; the currency is found whatever its case.
    EXPECT_EQ(report.Total(ssReceivable, S("pln")), M("15"));
    EXPECT_EQ(report.Total(ssReceivable, S("EUR")), M("100"));
    EXPECT_EQ(report.OverdueTotal(ssReceivable, S("EUR")), M("100"));
    EXPECT_EQ(report.SurplusTotal(ssPayable, S("EUR")), M("-5"));
    // Just F/1 is late. The surplus has no due date, so an overdue list leaves it out.
    EXPECT_EQ(report.Filter(ssReceivable, true).size(), 1);
    EXPECT_EQ(report.Summary(),
              S("PLN: należności 15,00 (po terminie 0,00, nadpłaty -25,00), zobowiązania 10,00 (po terminie 0,00); "
                "EUR: należności 100,00 (po terminie 100,00), zobowiązania -5,00 (po terminie 0,00, nadpłaty -5,00)."));

    // Without an as-of day every positive surplus counts.
    TSettlementReport undated;
    TSettlementReportBuilder::AddSurpluses(undated, {Surplus(true, "30", QDate(2099, 1, 1))});
    EXPECT_EQ(undated.SurplusCount(), 1);
}

TEST(SettlementReport, Balances)
{
    // The tax id comes in three spellings and with two names, and must still give one
    // counterparty. The two invoices without a tax id are grouped by name, ignoring case.
    TSettlementReport report = TSettlementReportBuilder::Build(
        {Sale(1, "F/1", "100", {}, "PLN", "526-025-09-95", "Zeta"), Sale(2, "F/2", "50", {}, "PLN", " 5260250995 ", "Zeta 2"),
         Sale(3, "F/3", "7", {}, "EUR", "5260250995", "Zeta"), Sale(4, "F/4", "1", {}, "PLN", "", "alfa"),
         Sale(5, "F/5", "2", {}, "PLN", "", "ALFA")},
        {Purchase(6, "Z/1", "30", "0", {}, "526 025 09 95", "Zeta")}, kAsOf);
    const TSettlementBalances balances = report.Balances();
    // Three rows: alfa in PLN, then Zeta in EUR and in PLN. Rows go by name and then by currency
    // code, so EUR precedes PLN here, unlike in the summary.
    ASSERT_EQ(balances.size(), 3);
    EXPECT_EQ(balances[0].Counterparty, S("alfa"));
    EXPECT_EQ(balances[0].Receivable, M("3"));
    EXPECT_EQ(balances[1].CurrencyCode, S("EUR"));
    EXPECT_EQ(balances[2].CurrencyCode, S("PLN"));
    // 100 + 50 from both names of the same tax id. The purchase of 30 lands in the same row, which
    // leaves a net of 120.
    EXPECT_EQ(balances[2].Receivable, M("150"));
    EXPECT_EQ(balances[2].Payable, M("30"));
    EXPECT_EQ(balances[2].Net(), M("120"));
    // Normalising removes spaces and dashes and raises the letters but keeps the country prefix;
    // an incomplete number is not refused.
    EXPECT_EQ(NormalizeTaxId(S(" pl-526 025 ")), S("PL526025"));
}

TEST(SettlementReport, EmptyReportAndItsPrint)
{
    const TSettlementReport report = TSettlementReportBuilder::Build({}, {}, kAsOf);
    EXPECT_EQ(report.Summary(), S("Brak niezapłaconych faktur."));
    const TPrintDocument doc = report.ToPrintDocument(S("Firma"));
    EXPECT_TRUE(doc.Validate().isEmpty());
    EXPECT_TRUE(doc.Landscape);
    EXPECT_EQ(doc.Title, S("Należności i zobowiązania"));
    EXPECT_EQ(doc.Subtitle, S("Firma - na dzień 2025.06.30"));
    EXPECT_EQ(doc.Footer, S("Vendaro - Halvo Software"));
    // An empty report still prints all three sections, each with a sentence in its notes, so the
    // reader sees that there was nothing to list.
    ASSERT_EQ(doc.Sections.size(), 3);
    EXPECT_EQ(doc.Sections[0].Title, S("Należności (faktury sprzedaży)"));
    EXPECT_EQ(doc.Sections[0].Notes, S("Brak niezapłaconych faktur sprzedaży."));
    EXPECT_EQ(doc.Sections[1].Notes, S("Brak niezapłaconych faktur zakupu."));
    EXPECT_EQ(doc.Sections[2].Notes, S("Brak niezapłaconych faktur."));
}

TEST(SettlementReport, PrintWithSurplusesAndTotals)
{
    // The amounts are chosen to cancel out: F/1 and F/2 sum to zero, and the surplus added below
    // makes the PLN total -25. The purchase is due on the report day itself.
    TSettlementReport report = TSettlementReportBuilder::Build(
        {Sale(1, "F/1", "100", kAsOf.addDays(-40)), Sale(2, "F/2", "-100", kAsOf.addDays(2)),
         Sale(3, "F/3", "9", {}, "EUR")},
        {Purchase(4, "Z/1", "30", "0", kAsOf)}, kAsOf);
    TSettlementReportBuilder::AddSurpluses(report, {Surplus(true, "25", kAsOf)});
    const TPrintDocument doc = report.ToPrintDocument(S("Firma"));
    const TPrintSection& sales = doc.Sections[0];
    EXPECT_EQ(sales.Title, S("Należności (faktury sprzedaży, nadpłaty klientów)"));
    ASSERT_EQ(sales.Rows.size(), 4);
    // The overdue invoice comes first and is set in bold; its sixth cell holds the days late.
    EXPECT_TRUE(sales.Rows[0].Bold);
    EXPECT_EQ(sales.Rows[0].Cells[5], S("40"));
    EXPECT_EQ(sales.Rows[0].Cells[3], S("2025.05.01"));
    // PLN sums to -25 (100 - 100 - 25): a total row; EUR 9.
    ASSERT_EQ(sales.Totals.size(), 2);
    EXPECT_EQ(sales.Totals[0].Cells[0], S("Razem PLN"));
    // The overdue part of the total is 100, although the total itself is negative: neither F/2 nor
    // the surplus is late.
    EXPECT_EQ(sales.Totals[0].Cells[1], S("po terminie: 100,00"));
    EXPECT_EQ(sales.Totals[0].Cells[8], S("-25,00"));
    // Buckets without an amount are left out of the list, and the three PLN figures add up to the
    // total row: -100 - 25 + 100 = -25.
    EXPECT_EQ(sales.Notes, S("Przedziały: PLN - przed terminem: -100,00, bez terminu: -25,00, 31-60 dni: 100,00; "
                             "EUR - bez terminu: 9,00. Nierozliczone nadpłaty (kwoty ujemne, przedział „bez terminu”, "
                             "rozliczenie w wyciągach bankowych): PLN -25,00."));
    EXPECT_EQ(doc.Sections[1].Title, S("Zobowiązania (faktury zakupu)"));
    // Due on the report day means 0 days late, which is printed as an empty cell and not as "0".
    EXPECT_EQ(doc.Sections[1].Rows[0].Cells[5], QString());
    EXPECT_EQ(doc.Sections[2].Notes, S("Saldo dodatnie - kontrahent jest winien firmie, ujemne - firma kontrahentowi. "
                                       "Salda uwzględniają nierozliczone nadpłaty kontrahentów."));

    // A currency summing to zero on a side has no total row there.
    const TSettlementReport zero = TSettlementReportBuilder::Build(
        {Sale(1, "F/1", "100"), Sale(2, "F/2", "-100")}, {}, kAsOf);
    EXPECT_TRUE(zero.ToPrintDocument(S("Firma")).Sections[0].Totals.isEmpty());
}

class FakeBooks : public ISettlementSource {
public:
    explicit FakeBooks(bool handles) : FHandles(handles) {}
    QString Caption() override { return S("konta rozrachunkowe ksiąg rachunkowych"); }
    bool Handles(int, const QDate&) override { return FHandles; }
    TSettlementSourceItems GetItems(int, const QDate&, bool) override { return {}; }

private:
    bool FHandles;
};

TEST(SettlementSlots, EmptyUntilFilled)
{
    TTempDatabase db;
    TDbConnection& connection = db.Connection();
    // Relies on no source being registered beforehand: an empty slot answers with a null pointer,
    // not with an exception.
    EXPECT_EQ(CreateSettlementSource(connection), nullptr);
    EXPECT_EQ(SettlementSourceFor(connection, 1, kAsOf), nullptr);
    EXPECT_EQ(CreateSettlementSurplusSource(connection), nullptr);
    // A registered source that declines is still created by CreateSettlementSource, but
    // SettlementSourceFor asks Handles first and returns null.
    RegisterSettlementSource([](TDbConnection&) { return std::make_shared<FakeBooks>(false); });
    EXPECT_NE(CreateSettlementSource(connection), nullptr);
    EXPECT_EQ(SettlementSourceFor(connection, 1, kAsOf), nullptr);
    // Registering again replaces the previous factory, so the same question now gets a source.
    RegisterSettlementSource([](TDbConnection&) { return std::make_shared<FakeBooks>(true); });
    ASSERT_NE(SettlementSourceFor(connection, 1, kAsOf), nullptr);
    // The slot is not tied to this connection, so it must be emptied here or the fake would serve
    // tests that run later in the process.
    UnregisterSettlementSource();
    EXPECT_EQ(CreateSettlementSource(connection), nullptr);
}

TEST(SettlementReport, FromBooks)
{
    TSettlementSourceItem item;
    item.Receivable = false;
    item.SettlementId = 44;
    item.InvoiceId = 5;
    item.Number = S("FZ/1");
    item.Gross = M("100");
    item.Paid = M("40");
    item.CurrencyCode = S(" eur ");
    item.Account = S("202-1");
    item.DueDate = kAsOf.addDays(-1);
    // A copy that differs only in being paid in full: 100 - 100 leaves nothing, so one item
    // remains, with 100 - 40 = 60.
    TSettlementSourceItem paid = item;
    paid.Paid = M("100");
    const TSettlementReport report =
        TSettlementReportBuilder::BuildFromSource({item, paid}, kAsOf, S("konta rozrachunkowe ksiąg rachunkowych"));
    ASSERT_EQ(report.Items.size(), 1);
    EXPECT_EQ(report.Items[0].Outstanding, M("60"));
    EXPECT_EQ(report.Items[0].CurrencyCode, S("EUR"));
    EXPECT_EQ(report.Items[0].BookSettlementId, 44);
    EXPECT_EQ(report.Items[0].Bucket, sb1To30);
    const TPrintDocument doc = report.ToPrintDocument(S("Firma"));
    // The caption of the source is added to the subtitle in brackets, and the section title loses
    // its "purchase invoices" part, since the entries come from accounts.
    EXPECT_EQ(doc.Subtitle, S("Firma - na dzień 2025.06.30 (konta rozrachunkowe ksiąg rachunkowych)"));
    EXPECT_EQ(doc.Sections[1].Title, S("Zobowiązania"));
}

TEST(SettlementSurpluses, ListFunctions)
{
    // The entries vary currency spelling, tax id and name. The fourth has no currency at all, and
    // the last has a zero amount but the default tax id.
    const TSettlementSurpluses list{Surplus(true, "10", kAsOf, "pln", "526-025-09-95"),
                                    Surplus(false, "3", kAsOf, "EUR", ""),
                                    Surplus(true, "1234.5", kAsOf, " PLN", "5260250995"),
                                    Surplus(true, "2", kAsOf, "", "", " Hurtownia "),
                                    Surplus(true, "0", kAsOf, "USD")};
    EXPECT_EQ(SurplusesOfSide(list, false).size(), 1);
    // The first, third and last entries match. The zero amount is not filtered out at this stage.
    EXPECT_EQ(SurplusesOfCounterparty(list, S("5260250995"), S("x")).size(), 3);
    // The prefix makes it a different tax id, and the matching name does not help: the name is
    // used when no tax id is given.
    EXPECT_EQ(SurplusesOfCounterparty(list, S("PL5260250995"), S("Hurtownia")).size(), 0);
    const TSettlementSurpluses byName = SurplusesOfCounterparty(list, S(""), S("hurtownia"));
    ASSERT_EQ(byName.size(), 2); // the EUR one and the PLN one without a tax id
    // 10 + 1234.5 + 2: spaces and case in the code are ignored, and an entry without a currency
    // counts as PLN.
    EXPECT_EQ(SurplusSum(list, S("pln ")), M("1246.5"));
    // Currencies appear in the order in which the list first mentions them, as the swapped list
    // below shows, and the USD entry is missing because its sum is zero.
    EXPECT_EQ(SurplusAmountsText(list), S("1 246,50 PLN, 3,00 EUR"));
    EXPECT_EQ(SurplusAmountsText({list[1], list[0]}), S("3,00 EUR, 10,00 PLN"));
    EXPECT_EQ(SurplusAmountsText({}), QString());
    // Three keys side by side.
    EXPECT_EQ(SurplusTaxIdKey(S(" pl 526-025 ")), S("pl526025"));
    EXPECT_EQ(NormalizeTaxId(S(" pl 526-025 ")), S("PL526025"));
    // The offset key drops the PL prefix from the ten-digit number but keeps it on the eight-digit
    // one, so a shortened id is not mistaken for a Polish one.
    EXPECT_EQ(OffsetTaxIdKey(S("pl 526-025-09-95")), S("5260250995"));
    EXPECT_EQ(OffsetTaxIdKey(S("PL52602509")), S("PL52602509"));
}

// Makes a payable as the report would hold it. The outstanding amount keeps its sign, so a
// correction is passed as a negative number.
TSettlementItem Payable(int id, const char* number, const char* outstanding, const char* taxId, QDate issued,
                        const char* name = "Dostawca", const char* currency = "PLN")
{
    TSettlementItem i;
    i.Side = ssPayable;
    i.DocumentId = id;
    i.Number = S(number);
    i.Outstanding = M(outstanding);
    i.TaxId = S(taxId);
    i.Counterparty = S(name);
    i.IssueDate = issued;
    i.CurrencyCode = S(currency);
    return i;
}

TEST(SettlementOffset, RulesInOrder)
{
    const QDate d1(2025, 3, 1), d2(2025, 3, 9);
    // This pair must be accepted: the amounts cancel out, and the two spellings of the tax id,
    // with prefix and with dashes, mean the same supplier.
    const TSettlementItem advance = Payable(1, "ZAL/1", "1230", "PL5260250995", d1);
    const TSettlementItem correction = Payable(2, "KOR/1", "-1230", "526-025-09-95", d2);
    TSettlementItem surplus = correction;
    surplus.Surplus = true;
    TSettlementItem receivable = correction;
    receivable.Side = ssReceivable;
    struct TCase {
        TSettlementItems Items;
        const char* Text;
    };
    // Each refused selection has its own text, and an empty text means the pair may be settled.
    // Where two rules are broken the earlier one speaks: the same invoice taken twice also sums to
    // 2460, yet the message is about choosing two different invoices.
    const std::vector<TCase> cases{
        {{advance}, "Zaznacz na liście dwie faktury (Ctrl + kliknięcie) - rozlicza się je parami."},
        {{advance, surplus},
         "Nadpłaty nie rozlicza się wzajemnie z fakturą - nadpłatę rozlicza się w oknie wyciągów bankowych."},
        {{advance, receivable}, "Rozliczenie wzajemne dotyczy zobowiązań - zaznacz dwie faktury zakupu."},
        {{advance, advance}, "Zaznacz dwie różne faktury."},
        {{advance, Payable(2, "KOR/1", "-1230", "7740001454", d2)},
         "Faktury ZAL/1 i KOR/1 mają różnych dostawców - rozliczyć wzajemnie można tylko faktury tego samego dostawcy."},
        {{advance, Payable(2, "KOR/1", "-1230", "5260250995", d2, "Dostawca", "eur")},
         "Faktury ZAL/1 i KOR/1 są w różnych walutach."},
        {{Payable(1, "A", "100", "", d1), Payable(2, "B", "-99.99", "", d1)},
         "Kwoty pozostałe faktur A (100,00) i B (-99,99) nie zerują się - rozliczyć wzajemnie można tylko faktury, "
         "których suma wynosi 0,00."},
        {{Payable(1, "A", "0", "", d1), Payable(2, "B", "0", "", d1)},
         "Kwoty pozostałe faktur A (0,00) i B (0,00) nie zerują się - rozliczyć wzajemnie można tylko faktury, "
         "których suma wynosi 0,00."},
        {{Payable(1, "A", "5", "", d1, "Dostawca"), Payable(2, "B", "-5", "", d1, "dostawca ")}, ""},
        {{advance, correction}, ""},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(OffsetCheckText(c.Items), S(c.Text));
    // The later of the two issue dates, because the offset cannot take place before both invoices
    // exist.
    EXPECT_EQ(OffsetDate({advance, correction}), d2);
    EXPECT_FALSE(OffsetDate({}).isValid());
    const TPurchasePayments payments = OffsetPayments({advance, correction});
    ASSERT_EQ(payments.size(), 2);
    // Each invoice gets a payment equal to its own outstanding amount, 1230 and -1230. Both are
    // closed while the payments together come to zero.
    EXPECT_EQ(payments[0].PurchaseId, 1);
    EXPECT_EQ(payments[0].Amount, M("1230"));
    EXPECT_EQ(payments[0].PaymentDate, d2);
    // The note names the other invoice of the pair, so each payment can be traced to its
    // counterpart.
    EXPECT_EQ(payments[0].Notes, S("Rozliczenie wzajemne z fakturą KOR/1"));
    EXPECT_EQ(payments[1].Amount, M("-1230"));
    EXPECT_EQ(payments[1].Notes, S("Rozliczenie wzajemne z fakturą ZAL/1"));
    EXPECT_EQ(payments[1].PaymentForm, pfNone);
    try {
        // Creating the payments repeats the check and throws its text, so a caller who skipped
        // OffsetCheckText gets no payments for a wrong selection.
        OffsetPayments({advance});
        ADD_FAILURE() << "no exception";
    } catch (const EArgumentError& e) {
        EXPECT_EQ(e.Message(), S("Zaznacz na liście dwie faktury (Ctrl + kliknięcie) - rozlicza się je parami."));
    }
}

} // namespace
} // namespace vendaro::test
