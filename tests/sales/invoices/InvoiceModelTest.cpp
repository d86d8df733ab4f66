/*
 * Exercises the invoice domain without a database: code tables, the invoice record, the calculator
 * and collective KSeF identifiers. Invoices and lines are built in memory, passed to one function,
 * and the fields it fills are compared with literal results. Several calculator tests change the
 * same invoice and call Calculate again, so each block depends on the state left by the block
 * before it. Expected failures go through Raised, which hands back the message of the exception,
 * so the exact Polish wording is part of what is checked.
 */
#include "sales/invoices/Invoice.h"
#include "sales/invoices/InvoiceCalculator.h"
#include "sales/invoices/KsefCollectiveId.h"
#include "support/Raised.h"

#include <gtest/gtest.h>

namespace vendaro {
namespace {

using test::Raised;

// Money is parsed from text, so an expected amount such as 813.01 does not pass through a binary
// double first.
Money M(const char* text) { return Money::Parse(QString::fromLatin1(text)); }

TEST(InvoiceCodes, SummaryCategoriesOfRateCodes)
{
    // Oss and Margin are the flags passed along with the rate code, because the code alone does
    // not settle the category: "xx" gives 5 with Oss and 11 with Margin.
    struct Case {
        const char* Code;
        bool Oss;
        bool Margin;
        const char* Expected; // category code, or empty when it raises
    };
    // The flags rank as follows: Margin wins over Oss ("23" with both gives 11), but Margin alone
    // leaves a real rate where it was ("23" gives 1, "zw" gives 7). An empty code is accepted only
    // with Margin. Matching is exact, so " 23" and "ZW" raise.
    const Case cases[] = {
        {"23", false, false, "1"},  {"22", false, false, "1"},  {"7", false, false, "2"},
        {"5", false, false, "3"},   {"3", false, false, "4"},   {"0 KR", false, false, "6_1"},
        {"0 WDT", false, false, "6_2"}, {"0 EX", false, false, "6_3"}, {"zw", false, false, "7"},
        {"np I", false, false, "8"}, {"np II", false, false, "9"}, {"oo", false, false, "10"},
        {"xx", false, true, "11"},  {"xx", true, false, "5"},   {"23", true, true, "11"},
        {"", false, true, "11"},    {"23", false, true, "1"},   {"zw", false, true, "7"},
        {" 23", false, false, ""},  {"", false, false, ""},     {"ZW", false, false, ""},
    };
    for (const Case& c : cases) {
        const QString code = QString::fromUtf8(c.Code);
        // An empty expectation stands for a raise. The message must quote the code untouched,
        // including the leading blank of " 23".
        if (*c.Expected == 0) {
            EXPECT_EQ(Raised<EInvoiceType>([&] { VatSummaryCategory(code, c.Oss, c.Margin); }),
                      QStringLiteral("Nieznana stawka VAT: \"%1\".").arg(code))
                << c.Code;
        } else {
            EXPECT_EQ(SummaryCategoryCode(VatSummaryCategory(code, c.Oss, c.Margin)), QString::fromLatin1(c.Expected))
                << c.Code;
        }
    }
}

TEST(InvoiceCodes, RatePercentsKindsAndDecoders)
{
    // Starting from -1 shows that a call returning false still writes to the output: "0 KR" sets
    // it to 0.
    int p = -1;
    EXPECT_FALSE(TryVatRatePercent(QStringLiteral("0 KR"), p));
    EXPECT_EQ(p, 0);
    EXPECT_TRUE(TryVatRatePercent(QStringLiteral("7"), p));
    EXPECT_EQ(p, 7);
    EXPECT_FALSE(TryVatRatePercent(QStringLiteral("zw"), p));
    EXPECT_FALSE(TryVatRatePercent(QStringLiteral("10"), p)); // a number, but not a rate of the list

    TInvoiceKind kind = ikVat;
    // Parsing a kind ignores surrounding blanks and letter case. The output starts as another
    // kind, so the change is visible.
    EXPECT_TRUE(TryInvoiceKindFromCode(QStringLiteral("  kor_zal "), kind));
    EXPECT_EQ(kind, ikAdvanceCorrection);
    // The text is trimmed for matching, yet the error quotes it as given, blanks included.
    EXPECT_EQ(Raised<EInvoiceType>([] { InvoiceKindFromCode(QStringLiteral(" FV ")); }),
              QStringLiteral("Nieznany rodzaj faktury: \" FV \"."));
    EXPECT_EQ(Raised<EInvoiceType>([] { InvoiceStateFromCode(4); }), QStringLiteral("Nieznany kod (stan faktury): 4."));
    EXPECT_EQ(Raised<EInvoiceType>([] { InvoiceStateFromCode(0); }), QStringLiteral("Nieznany kod (stan faktury): 0."));
    EXPECT_EQ(Raised<EInvoiceType>([] { PaymentFormFromCode(8); }), QStringLiteral("Nieznany kod (forma płatności): 8."));
    // Unlike the state and payment form decoders, this one does not raise on the unknown codes
    // tried here: 0 and 9 both fall back to korOffline24.
    EXPECT_EQ(KsefOfflineReasonFromCode(0), korOffline24);
    EXPECT_EQ(KsefOfflineReasonFromCode(9), korOffline24);
    EXPECT_EQ(KsefOfflineReasonFromCode(3), korFailure);
    EXPECT_EQ(KsefOfflineReasonName(korOffline24), QStringLiteral("offline24"));
    // The codes do not follow the length of the period: daily is 4 while continuous is 3. 5 is the
    // first value past the range.
    EXPECT_EQ(NumberingPeriodCode(npDaily), 4);
    EXPECT_EQ(NumberingPeriodCode(npContinuous), 3);
    EXPECT_THROW(NumberingPeriodFromCode(5), EInvoiceError);
    EXPECT_EQ(CorrectionKindFor(ikSettlement), ikSettlementCorrection);
    // A simplified invoice has no correction kind of its own and shares the ordinary one, whereas
    // a settlement has its own.
    EXPECT_EQ(CorrectionKindFor(ikSimplified), ikCorrection);
    EXPECT_EQ(GtuCodes().first(), QStringLiteral("GTU_01"));
    EXPECT_EQ(GtuCodes().size(), 13);
    // A zero-rated category has a net field but no tax field, so callers must expect an empty name
    // here.
    EXPECT_EQ(SummaryVatFieldName(vsc6_1), QString());
    EXPECT_EQ(SummaryNetFieldName(vsc6_1), QStringLiteral("P_13_6_1"));
}

TEST(InvoiceCodes, OfflineDeadlinesOnWorkingDays)
{
    // 6 March 2026 is a Friday, so a deadline of one working day moves over the weekend to Monday
    // the 9th.
    const QDate friday(2026, 3, 6);
    EXPECT_EQ(KsefOfflineDeadline(korOffline24, friday, {}), QDate(2026, 3, 9));
    // For a failure the count starts at the third argument, not at the issue date of 1 March.
    // Seven working days after Friday the 6th are 9, 10, 11, 12, 13, 16 and 17 March.
    EXPECT_EQ(KsefOfflineDeadline(korFailure, QDate(2026, 3, 1), friday), QDate(2026, 3, 17));
    EXPECT_EQ(KsefOfflineDeadline(korUnavailability, QDate(2026, 3, 1), friday), QDate(2026, 3, 9));
    // Without the third date there is nothing to count from, so the result is a null date. A total
    // failure has no deadline even when that date is given.
    EXPECT_EQ(KsefOfflineDeadline(korFailure, friday, {}), QDate());
    EXPECT_EQ(KsefOfflineDeadline(korUnavailability, friday, {}), QDate());
    EXPECT_EQ(KsefOfflineDeadline(korTotalFailure, friday, friday), QDate());
    // Easter Monday 2026 (6 April) is no working day.
    EXPECT_EQ(KsefOfflineDeadline(korOffline24, QDate(2026, 4, 3), {}), QDate(2026, 4, 7));
}

TEST(InvoiceCodes, KsefNumberShape)
{
    // Blanks around the number and lower-case hex digits are accepted. The groups have 10, 8, 12
    // and 2 characters; an extra hyphen inside the third group or a letter in the first one makes
    // the number invalid.
    EXPECT_TRUE(IsValidKsefNumber(QStringLiteral(" 5265877635-20250826-0100001af629-af ")));
    EXPECT_TRUE(IsValidKsefNumber(QStringLiteral("5265877635-20250826-0100001AF629-AF")));
    EXPECT_FALSE(IsValidKsefNumber(QStringLiteral("5265877635-20250826-0100001-AF629A-AF")));
    EXPECT_FALSE(IsValidKsefNumber(QStringLiteral("526587763X-20250826-0100001AF629-AF")));
}

TEST(InvoiceRecord, NewInvoicePartiesAndSeries)
{
    TInvoice inv = NewInvoice(3, ikVat, QDate(2026, 3, 5));
    EXPECT_EQ(inv.CurrencyCode, QStringLiteral("PLN"));
    EXPECT_EQ(inv.State, isDraft);
    EXPECT_EQ(inv.Calculation, icNet);
    EXPECT_TRUE(inv.Lines.isEmpty());
    EXPECT_FALSE(inv.Ksef.Exists);
    EXPECT_FALSE(inv.IsForeignCurrency());
    // The comparison with PLN ignores case, and an empty currency counts as domestic, so neither
    // asks for an exchange rate.
    inv.CurrencyCode = QStringLiteral("pln");
    EXPECT_FALSE(inv.IsForeignCurrency());
    inv.CurrencyCode = QStringLiteral("EUR");
    EXPECT_TRUE(inv.IsForeignCurrency());
    inv.CurrencyCode.clear();
    EXPECT_FALSE(inv.IsForeignCurrency());

    TInvoiceParty a, b, c;
    a.Name = QStringLiteral("A");
    b.Name = QStringLiteral("B");
    c.Name = QStringLiteral("C");
    inv.Parties.append(MakePartyEntry(ipkThirdParty, a));
    inv.Parties.append(MakePartyEntry(ipkBuyer, b));
    inv.Parties.append(MakePartyEntry(ipkThirdParty, b));
    // SetParty replaces by kind: both third-party entries (A and B) go and C is appended, which
    // leaves the buyer and one third party, with C last.
    inv.SetParty(ipkThirdParty, c);
    ASSERT_EQ(inv.Parties.size(), 2);
    EXPECT_EQ(inv.Parties.last().Kind, ipkThirdParty);
    EXPECT_EQ(inv.Parties.last().Party.Name, QStringLiteral("C"));
    // Asking for a party that was not set yields an empty one instead of an error.
    EXPECT_EQ(inv.PartyOf(ipkSeller).Name, QString());

    TInvoiceSeries series;
    series.Kind = ikVat;
    // A series for VAT invoices also takes simplified ones, but an advance series does not take
    // corrections of advances.
    EXPECT_TRUE(series.AcceptsKind(ikSimplified));
    series.Kind = ikAdvance;
    EXPECT_FALSE(series.AcceptsKind(ikAdvanceCorrection));
    series.Symbol = QStringLiteral("FV");
    // A name made only of blanks counts as missing, so the display text skips it.
    series.Name = QStringLiteral("   ");
    series.Pattern = QStringLiteral("{NR}/{RRRR}");
    EXPECT_EQ(series.DisplayText(), QStringLiteral("FV ({NR}/{RRRR})"));

    TInvoiceRate rate;
    rate.Rate = 4.321;
    rate.RateDate = QDate(2026, 3, 4);
    EXPECT_EQ(rate.Describe(QStringLiteral("eur"), QDate(2026, 3, 5)),
              QStringLiteral("Kurs EUR: 4,3210 - średni kurs NBP z 04.03.2026, ostatni przed dniem 05.03.2026; można go "
                             "zmienić."));
    rate.TableNo = QStringLiteral("044/A/NBP/2026");
    rate.Warning = QStringLiteral("Uwaga.");
    EXPECT_TRUE(rate.Describe(QStringLiteral("EUR"), QDate(2026, 3, 5)).endsWith(QStringLiteral("zmienić. Uwaga.")));
    EXPECT_TRUE(rate.Describe(QStringLiteral("EUR"), QDate(2026, 3, 5)).contains(QStringLiteral("(tabela 044/A/NBP/2026)")));

    // Two lines have the indexes 0 and 1, so 2 is the first one out of range.
    TInvoiceLines lines(2);
    EXPECT_EQ(Raised<ERangeError>([&] { DeleteInvoiceLine(lines, 2); }),
              QStringLiteral("Indeks 2 poza zakresem tablicy (0..1)."));
}

TEST(InvoiceCalculation, RoundToCurrency)
{
    // Halves round away from zero on both sides. 2.675 has no exact double and is stored slightly
    // below, so plain rounding of the stored value would give 2.67. 1.004999 must not be pushed up
    // to 1.01.
    const std::pair<double, const char*> cases[] = {
        {0.005, "0.01"}, {-0.005, "-0.01"}, {2.675, "2.68"}, {1.004999, "1"}, {0, "0"}, {-2.675, "-2.68"},
    };
    for (const auto& [value, expected] : cases)
        EXPECT_EQ(RoundToCurrency(value), M(expected)) << value;
}

// Fills only the amount that the calculation mode starts from: the net value for icNet, the gross
// value otherwise. The mode given here has to match the one passed to BuildSummary.
TInvoiceLine Line(const char* rate, const char* value, TInvoiceCalculation calc = icNet)
{
    TInvoiceLine line;
    line.VatRate = QString::fromUtf8(rate);
    (calc == icNet ? line.NetValue : line.GrossValue) = M(value);
    return line;
}

TEST(InvoiceCalculation, SummariesGroupByCategoryAndRate)
{
    // Tax is taken from the sum of a rate, not line by line: 0.20 at 23 % is 0.046, rounded to
    // 0.05, while two lines rounded apart would give 0.04.
    auto s = TInvoiceCalculator::BuildSummary({Line("23", "0.10"), Line("23", "0.10")}, icNet, false, 0);
    ASSERT_EQ(s.size(), 1);
    EXPECT_EQ(s[0].Vat, M("0.05"));

    // In gross mode the tax is contained in the amount: 123 * 23 / 123 = 23, and the net is the
    // remaining 100.
    s = TInvoiceCalculator::BuildSummary({Line("23", "123.00", icGross)}, icGross, false, 0);
    EXPECT_EQ(s[0].Vat, M("23"));
    EXPECT_EQ(s[0].Net, M("100"));

    s = TInvoiceCalculator::BuildSummary({Line("22", "0.10"), Line("23", "0.10"), Line("zw", "5")}, icNet, false, 4.5);
    ASSERT_EQ(s.size(), 2);
    EXPECT_EQ(s[0].Category, vsc1);
    EXPECT_EQ(s[0].Vat, M("0.04")); // 0.02 at 22 % and 0.02 at 23 %, each rounded apart
    // The tax in PLN is the rounded tax times the rate: 0.04 * 4.5 = 0.18.
    EXPECT_EQ(s[0].VatPln, M("0.18"));
    EXPECT_EQ(s[1].Category, vsc7);

    // On a margin invoice the margin lines (without a rate) go to the margin
    // category; a line at a rate of the act keeps its category and its tax.
    s = TInvoiceCalculator::BuildSummary({Line("23", "100"), Line("", "7"), Line("xx", "3")}, icNet, true, 0);
    ASSERT_EQ(s.size(), 2);
    EXPECT_EQ(s[0].Category, vsc1);
    EXPECT_EQ(s[0].Vat, M("23"));
    EXPECT_EQ(s[1].Category, vsc11);
    // The line without a rate (7) and the "xx" line (3) end up in one margin row.
    EXPECT_EQ(s[1].Net, M("10"));
    EXPECT_EQ(s[1].Vat, Money());
    EXPECT_THROW(TInvoiceCalculator::BuildSummary({Line("24", "1")}, icNet, false, 0), EInvoiceType);
}

TEST(InvoiceCalculation, ForeignCurrencyCorrectionAdvanceSettlement)
{
    TInvoice inv = NewInvoice(1, ikVat, QDate(2026, 3, 5));
    inv.CurrencyCode = QStringLiteral("EUR");
    inv.ExchangeRate = 4.5;
    // The line starts with a value of 0, so Calculate has to derive it: 1 * 43.48 net, 23 % of
    // which is 10.0004, rounded to 10.00, or 45.00 PLN at 4.5.
    TInvoiceLine l = Line("23", "0");
    l.Quantity = 1;
    l.NetPrice = 43.48; // VAT 10.00
    inv.Lines = {l};
    TInvoiceCalculator::Calculate(inv, {});
    EXPECT_EQ(inv.TotalVat, M("10"));
    EXPECT_EQ(inv.TotalVatPln, M("45"));
    // The rate of 4.5 is still set, yet recalculating in PLN must clear the amount left over from
    // the EUR run.
    inv.CurrencyCode = QStringLiteral("PLN");
    TInvoiceCalculator::Calculate(inv, {});
    EXPECT_EQ(inv.TotalVatPln, Money());

    TInvoice kor = NewInvoice(1, ikCorrection, QDate(2026, 3, 5));
    // Before lines count with a minus sign: 10 - 10 leaves nothing in the category, and a row
    // without a difference is dropped from the summary.
    TInvoiceLine before = Line("23", "10");
    before.Before = true;
    kor.Lines = {before, Line("23", "10")};
    TInvoiceCalculator::Calculate(kor, {});
    EXPECT_TRUE(kor.Summary.isEmpty());
    EXPECT_EQ(kor.TotalGross, Money());

    TInvoice zal = NewInvoice(1, ikAdvance, QDate(2026, 3, 5));
    zal.OrderLines = {Line("23", "1000")};
    // For an advance, AmountDue is an input: the gross sum received, split by the rates of the
    // order. 1000 * 23 / 123 gives 186.99 of tax and 813.01 net, while the order itself is worth
    // 1230.
    zal.AmountDue = M("1000");
    TInvoiceCalculator::Calculate(zal, {});
    ASSERT_EQ(zal.Summary.size(), 1);
    EXPECT_EQ(zal.Summary[0].Net, M("813.01"));
    EXPECT_EQ(zal.Summary[0].Vat, M("186.99"));
    EXPECT_EQ(zal.OrderValue, M("1230"));
    EXPECT_EQ(zal.AmountDue, M("1000"));
    // With two rates the advance is divided between them, and the rounded parts must still add up
    // to exactly 1000.
    zal.OrderLines.append(Line("8", "333.33"));
    TInvoiceCalculator::Calculate(zal, {});
    ASSERT_EQ(zal.Summary.size(), 2);
    EXPECT_EQ(zal.TotalGross, M("1000"));
    // Once payments are listed, their sum (300 + 200) replaces the AmountDue of 1000 left from the
    // earlier run.
    zal.AdvancePayments = {{QDate(2026, 3, 1), M("300"), 0}, {QDate(2026, 3, 2), M("200"), 0}};
    TInvoiceCalculator::Calculate(zal, {});
    EXPECT_EQ(zal.AmountDue, M("500"));
    EXPECT_EQ(zal.TotalGross, M("500"));

    TInvoice roz = NewInvoice(1, ikVat, QDate(2026, 3, 5));
    roz.Lines = {Line("zw", "100")};
    // 100 + 50 - 200 is -50. A negative result is not shown as an amount to pay: ToPay becomes
    // zero and the 50 goes to ToSettle. AmountDue stays at the invoice's own 100.
    roz.Settlements = {{sekCharge, M("50"), {}}, {sekDeduction, M("200"), {}}};
    TInvoiceCalculator::Calculate(roz, {});
    EXPECT_EQ(roz.AmountDue, M("100"));
    EXPECT_EQ(roz.ToPay, Money());
    EXPECT_EQ(roz.ToSettle, M("50"));

    TInvoice settlement = NewInvoice(1, ikSettlement, QDate(2026, 3, 5));
    settlement.Lines = {Line("23", "1000")};
    // The second argument holds the summary of earlier advances, which is taken off per category:
    // 1000 - 813.01 = 186.99 net and 230 - 186.99 = 43.01 tax.
    TInvoiceCalculator::Calculate(settlement, {{vsc1, M("813.01"), M("186.99"), Money()}});
    EXPECT_EQ(settlement.TotalNet, M("186.99"));
    EXPECT_EQ(settlement.TotalVat, M("43.01"));
}

TEST(KsefCollectiveIds, ChecksumShapeAndSearch)
{
    // F4 is the standard check value of CRC-8 with polynomial 07 and a zero start, which is also
    // why empty text gives 00.
    EXPECT_EQ(KsefCrc8(QStringLiteral("123456789")), QStringLiteral("F4"));
    EXPECT_EQ(KsefCrc8(QString()), QStringLiteral("00"));
    const QString body = QStringLiteral("5265877635-IZ202603-0123456789AB");
    const QString id = body + QLatin1Char('-') + KsefCrc8(body);
    EXPECT_TRUE(IsValidCollectiveId(QStringLiteral("  ") + id.toLower() + QStringLiteral(" ")));
    EXPECT_EQ(NormalizeCollectiveId(id.toLower()), id);
    EXPECT_EQ(CollectiveIdNip(id), QStringLiteral("5265877635"));
    // The first 33 characters are the body and its hyphen. The replacement sum is chosen to differ
    // from the real one, so the test holds whatever the checksum is.
    const QString wrongSum = id.left(33) + (id.right(2) == QLatin1String("00") ? QStringLiteral("01") : QStringLiteral("00"));
    EXPECT_FALSE(IsValidCollectiveId(wrongSum));
    EXPECT_EQ(CollectiveIdNip(wrongSum), QString());
    // The checksum is computed for the bad month too, so only the month itself can cause the
    // refusal.
    for (const char* month : {"13", "00"}) {
        const QString b = QStringLiteral("5265877635-IZ2026%1-0123456789AB").arg(QLatin1String(month));
        EXPECT_FALSE(IsValidCollectiveId(b + QLatin1Char('-') + KsefCrc8(b))) << month;
    }
    // Blanks inside an identifier, as bank transfer titles may contain, must not hide it. The
    // spaced copy normalizes to the same identifier, so the title yields one entry, not two.
    QString spaced = id;
    spaced.insert(5, QStringLiteral(" "));
    spaced.insert(20, QStringLiteral("  "));
    const QString title = QStringLiteral("Zapłata ") + id + QStringLiteral(" oraz ") + spaced + QStringLiteral(" i 1") + id;
    EXPECT_EQ(FindCollectiveIds(title), QStringList{id});
    // A letter or digit directly in front means the text is part of a longer word, so it is not
    // taken as an identifier.
    EXPECT_TRUE(FindCollectiveIds(QStringLiteral("x1") + id).isEmpty());
    EXPECT_EQ(TKsefCollectiveInvoice::Make(QStringLiteral(" abc "), M("1"), QStringLiteral(" eur"), QString(600, u'x'))
                  .Description.size(),
              512);
}

} // namespace
} // namespace vendaro
