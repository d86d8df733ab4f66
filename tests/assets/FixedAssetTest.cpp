/*
 * Checks the fixed asset card, its change records and its validation results through GoogleTest,
 * mostly as tables of cases that one loop feeds to the code under test. Amounts and Polish texts
 * enter as UTF-16 literals through two small helpers, and a shared template checks the
 * enumerations' codes and captions. The cleaning of a card is tested by damaging a fresh sample
 * card, calling Normalized and inspecting the copy it returns. The other tests fill just the
 * fields a calculation reads on default-constructed cards, so what an unset field means is tested
 * too. No test depends on another one having run.
 */
#include "assets/FixedAsset.h"

#include <gtest/gtest.h>

#include <functional>

// Readable failures: amounts as text.
namespace vendaro {
// GoogleTest finds this overload by argument-dependent lookup on the value's type, which is why it
// sits in the namespace and not among the local helpers below. Moved there, it could be missed
// without a build error, and failures would print less useful text.
void PrintTo(Money value, std::ostream* out)
{
    *out << value.ToString().toStdString();
}
} // namespace vendaro

using namespace vendaro;

namespace {

// Takes the amount as text so that a value such as 100.05 never passes through a binary
// floating-point number; the rounding cases below depend on exact halves.
Money M(const char16_t* text)
{
    return Money::Parse(text);
}

// Reads up to the terminating zero. UTF-16 literals keep the Polish letters independent of the
// compiler's narrow character set.
QString S(const char16_t* text)
{
    return QString::fromUtf16(text);
}

// Every code of an enumeration: its stored code, the value read back and the caption.
template <typename E>
struct TCodeCase {
    E Value;
    int Code;
    const char16_t* Caption;
};

// Checks one enumeration in both directions, value to code and code to value, so two values
// sharing a code cannot pass. The message is a pattern: its %1 is replaced by the refused code and
// the result must equal the exception's text exactly.
template <typename E>
void ExpectCodes(const std::vector<TCodeCase<E>>& cases, int (*code)(E), E (*fromCode)(int), QString (*caption)(E),
                 const QString& message, std::initializer_list<int> unknown)
{
    for (const auto& c : cases) {
        EXPECT_EQ(code(c.Value), c.Code) << message.toStdString();
        EXPECT_EQ(fromCode(c.Code), c.Value) << message.toStdString() << " " << c.Code;
        EXPECT_EQ(caption(c.Value), S(c.Caption)) << message.toStdString() << " " << c.Code;
    }
    for (int bad : unknown) {
        // A plain try block stands here because the text of the exception is compared as well as
        // its type. ADD_FAILURE does not stop the loop, so the remaining bad codes are still
        // tried.
        try {
            fromCode(bad);
            ADD_FAILURE() << message.toStdString() << " accepted " << bad;
        } catch (const EArgumentError& e) {
            // For the first enumeration and the code -1 the expected text is "Nieznany rodzaj
            // składnika majątku: -1."
            EXPECT_EQ(e.Message(), message.arg(bad));
        }
    }
}

// The codes are written out as numbers, so reordering an enumeration cannot silently change what a
// stored code means. The refused codes include both neighbours of each valid range: for codes 1 to
// 2 these are 0 and 3. A new value needs a row here, and the first refused code has to move up.
TEST(FixedAssetCodes, RoundTripInOrderAndRefuseUnknownCodes)
{
    ExpectCodes<TFixedAssetKind>({{fakTangible, 1, u"Środek trwały"},
                                  {fakIntangible, 2, u"Wartość niematerialna i prawna"}},
                                 FixedAssetKindCode, FixedAssetKindFromCode, FixedAssetKindCaption,
                                 QStringLiteral("Nieznany rodzaj składnika majątku: %1."), {0, 3, -1});
    ExpectCodes<TIntangibleKind>({{ikSoftware, 1, u"Licencje na programy komputerowe, prawa autorskie"},
                                  {ikFilmLicense, 2, u"Licencje na wyświetlanie filmów, emisję programów"},
                                  {ikDevelopment, 3, u"Zakończone prace rozwojowe"},
                                  {ikOther, 4, u"Pozostałe wartości niematerialne i prawne"}},
                                 IntangibleKindCode, IntangibleKindFromCode, IntangibleKindCaption,
                                 QStringLiteral("Nieznany rodzaj wartości niematerialnej i prawnej: %1."), {0, 5});
    ExpectCodes<TAssetSource>({{asPurchase, 1, u"Zakup"},
                               {asProduction, 2, u"Wytworzenie we własnym zakresie"},
                               {asDonation, 3, u"Darowizna, spadek"},
                               {asContribution, 4, u"Wprowadzenie z majątku prywatnego"},
                               {asDisclosure, 5, u"Ujawnienie (spis z natury)"},
                               {asOther, 6, u"Inne"}},
                              AssetSourceCode, AssetSourceFromCode, AssetSourceCaption,
                              QStringLiteral("Nieznane źródło nabycia: %1."), {0, 7});
    ExpectCodes<TDepreciationMethod>({{dmLinear, 1, u"Liniowa"},
                                      {dmDegressive, 2, u"Degresywna"},
                                      {dmIndividual, 3, u"Stawka indywidualna"},
                                      {dmOneOffLowValue, 4, u"Jednorazowo (do 10 000 zł)"},
                                      {dmOneOffDeMinimis, 5, u"Jednorazowo - de minimis (50 000 euro)"},
                                      {dmOneOffNew, 6, u"Jednorazowo - fabrycznie nowe (do 100 000 zł)"},
                                      {dmNone, 7, u"Bez amortyzacji"}},
                                     DepreciationMethodCode, DepreciationMethodFromCode, DepreciationMethodCaption,
                                     QStringLiteral("Nieznana metoda amortyzacji: %1."), {0, 8, 100});
    // Zero is a valid code here, meaning no basis, and its caption is empty. The lower refused
    // code is therefore -1 and not 0.
    ExpectCodes<TIndividualBasis>({{ibNone, 0, u""},
                                   {ibUsed, 1, u"Używany przed nabyciem"},
                                   {ibImproved, 2, u"Ulepszony przed wprowadzeniem"},
                                   {ibForeignInvestment, 3, u"Inwestycja w obcym środku trwałym"}},
                                  IndividualBasisCode, IndividualBasisFromCode, IndividualBasisCaption,
                                  QStringLiteral("Nieznana podstawa stawki indywidualnej: %1."), {-1, 4});
    ExpectCodes<TDepreciationFrequency>({{dfMonthly, 1, u"Co miesiąc"},
                                         {dfQuarterly, 2, u"Co kwartał"},
                                         {dfYearly, 3, u"Na koniec roku"}},
                                        DepreciationFrequencyCode, DepreciationFrequencyFromCode,
                                        DepreciationFrequencyCaption,
                                        QStringLiteral("Nieznana częstotliwość odpisów: %1."), {0, 4});
    // The kind dkOther is not the last one: dkReturn follows it with code 7. New kinds go to the
    // end, whatever order would read best, because existing codes must keep their meaning.
    ExpectCodes<TDisposalKind>({{dkNone, 0, u""},
                                {dkSale, 1, u"Sprzedaż"},
                                {dkLiquidation, 2, u"Likwidacja"},
                                {dkShortage, 3, u"Niedobór"},
                                {dkDonation, 4, u"Darowizna, nieodpłatne przekazanie"},
                                {dkWithdrawal, 5, u"Wycofanie do majątku prywatnego"},
                                {dkOther, 6, u"Inne"},
                                {dkReturn, 7, u"Zwrot do sprzedawcy"}},
                               DisposalKindCode, DisposalKindFromCode, DisposalKindCaption,
                               QStringLiteral("Nieznany sposób wyksięgowania: %1."), {-1, 8});
    ExpectCodes<TFixedAssetChangeKind>({{fckImprovement, 1, u"Ulepszenie"},
                                        {fckValueCorrection, 2, u"Korekta wartości początkowej"},
                                        {fckRateChange, 3, u"Zmiana stawki"},
                                        {fckVatUseChange, 4, u"Zmiana prawa do odliczenia VAT"}},
                                       FixedAssetChangeKindCode, FixedAssetChangeKindFromCode,
                                       FixedAssetChangeKindCaption,
                                       QStringLiteral("Nieznany rodzaj zmiany środka trwałego: %1."), {0, 5});
}

TEST(FixedAssetCodes, FlagsOfTheEnumerations)
{
    EXPECT_EQ(IntangibleKindMinMonths(ikSoftware), 24);
    EXPECT_EQ(IntangibleKindMinMonths(ikFilmLicense), 24);
    EXPECT_EQ(IntangibleKindMinMonths(ikDevelopment), 12);
    EXPECT_EQ(IntangibleKindMinMonths(ikOther), 60);

    struct TMethodCase {
        TDepreciationMethod Method;
        bool OneOff;
        bool UsesRate;
    };
    // The two flags are independent. The methods dmOneOffDeMinimis and dmOneOffNew are one-off and
    // still use a rate, because the part above the one-off amount is written off at that rate. The
    // method dmIndividual uses none, since it works from a number of months.
    const TMethodCase methods[] = {
        {dmLinear, false, true},         {dmDegressive, false, true},     {dmIndividual, false, false},
        {dmOneOffLowValue, true, false}, {dmOneOffDeMinimis, true, true}, {dmOneOffNew, true, true},
        {dmNone, false, false},
    };
    for (const TMethodCase& c : methods) {
        EXPECT_EQ(IsOneOffMethod(c.Method), c.OneOff) << int(c.Method);
        EXPECT_EQ(MethodUsesRate(c.Method), c.UsesRate) << int(c.Method);
    }

    struct TDisposalCase {
        TDisposalKind Kind;
        bool HasValue;
        bool FreeTransfer;
    };
    // A free transfer also has a value, but a value does not imply a free transfer: a sale has the
    // first flag alone. Normalized shows the effect of the first flag when it drops the value of a
    // liquidation.
    const TDisposalCase kinds[] = {
        {dkNone, false, false},     {dkSale, true, false},       {dkLiquidation, false, false},
        {dkShortage, false, false}, {dkDonation, true, true},    {dkWithdrawal, true, true},
        {dkOther, false, false},    {dkReturn, false, false},
    };
    for (const TDisposalCase& c : kinds) {
        EXPECT_EQ(DisposalKindHasValue(c.Kind), c.HasValue) << int(c.Kind);
        EXPECT_EQ(DisposalKindIsFreeTransfer(c.Kind), c.FreeTransfer) << int(c.Kind);
    }
}

TEST(FixedAssetDisposalVat, RatesCaptionsAndAmounts)
{
    // The list is compared whole, so the order of the rates is fixed along with their spelling.
    EXPECT_EQ(DisposalVatRates(), QStringList({"23", "8", "5", "0 KR", "zw"}));
    for (const QString& rate : DisposalVatRates())
        EXPECT_TRUE(IsDisposalVatRate(rate)) << rate.toStdString();
    // Matching is exact: letter case and blanks count, and a bare "0" is refused although "0 KR"
    // has the caption 0%. Text typed by a user has to be trimmed before this check.
    for (const char* rate : {"ZW", "0 kr", " 23", "7", "", "0"})
        EXPECT_FALSE(IsDisposalVatRate(QString::fromUtf8(rate))) << rate;

    EXPECT_EQ(DisposalVatRateCaption("23"), "23%");
    EXPECT_EQ(DisposalVatRateCaption("8"), "8%");
    EXPECT_EQ(DisposalVatRateCaption("5"), "5%");
    EXPECT_EQ(DisposalVatRateCaption("0 KR"), "0%");
    EXPECT_EQ(DisposalVatRateCaption("zw"), "zw");
    EXPECT_EQ(DisposalVatRateCaption(""), "");

    struct TCase {
        const char16_t* Value;
        const char* Rate;
        const char16_t* Vat;
    };
    // The tax is value times rate over 100, rounded to two places with halves going away from
    // zero: 0.50 at 5 gives 0.025 and so 0.03, and the negative value mirrors it. The rates "0 KR"
    // and "zw" and an empty rate give zero. BusinessValue rounds halves differently, so the two
    // must not share a rounding helper.
    const TCase cases[] = {
        {u"100.05", "23", u"23.01"}, // 23.0115
        {u"1000", "23", u"230"},
        {u"0.50", "5", u"0.03"},     // 0.025: half away from zero
        {u"-0.50", "5", u"-0.03"},
        {u"0.10", "5", u"0.01"},     // 0.005
        {u"0.09", "5", u"0"},        // 0.0045
        {u"12.34", "8", u"0.99"},    // 0.9872
        {u"100.05", "0 KR", u"0"},
        {u"100.05", "zw", u"0"},
        {u"100.05", "", u"0"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(DisposalVatAmount(M(c.Value), QString::fromUtf8(c.Rate)), M(c.Vat)) << c.Rate;
}

TEST(FixedAssetCard, NewCardHasItsDefaults)
{
    const QDate day(2026, 5, 14);
    const TFixedAsset a = TFixedAsset::New(7, fakTangible, day);
    // Starts from a default-constructed card and sets what New is expected to fill. Whole cards
    // are compared, so a default added to New needs its line here as well.
    TFixedAsset expected;
    expected.CompanyId = 7;
    expected.Kind = fakTangible;
    expected.AcquisitionDate = expected.UseDate = expected.EntryDate = day;
    expected.Source = asPurchase;
    expected.BusinessUsePercent = M(u"100");
    expected.Method = dmLinear;
    expected.Coefficient = M(u"1");
    expected.Frequency = dfMonthly;
    expected.YearsUsedBefore = -1;
    expected.VatDeductionPercent = M(u"100");
    // Set on a tangible card too, so the field already holds a valid kind if the card is later
    // switched to an intangible one.
    expected.IntangibleKind = ikSoftware;
    EXPECT_EQ(a, expected);
    EXPECT_EQ(a.Rate, Money());

    const TFixedAsset w = TFixedAsset::New(7, fakIntangible, QDate());
    EXPECT_EQ(w.Kind, fakIntangible);
    // A yearly rate of 50 percent spreads the value over two years, which agrees with the 24-month
    // minimum checked above for ikSoftware. A tangible card starts with a rate of zero.
    EXPECT_EQ(w.Rate, M(u"50"));
    // An invalid day is passed on as it is and not replaced by the current date.
    EXPECT_FALSE(w.EntryDate.isValid());
}

// A sold card with every field filled: each step of the cleaning is shown on it.
TFixedAsset FullCard()
{
    TFixedAsset a = TFixedAsset::New(1, fakTangible, QDate(2026, 1, 31));
    // The blanks and the tab around the texts are deliberate: they give the trimming step
    // something to remove.
    a.InventoryNumber = QStringLiteral("  ST/1 ");
    a.Name = QStringLiteral(" Koparka\t");
    a.KstSymbol = QStringLiteral(" 581 ");
    a.Document = QStringLiteral(" FV 1/2026 ");
    a.Notes = QStringLiteral(" uwagi ");
    a.InitialValue = M(u"1000");
    a.Rate = M(u"20");
    // Neither zero nor one, so the tests can tell a coefficient that was kept from one that was
    // reset.
    a.Coefficient = M(u"1.4");
    a.DisposalDate = QDate(2026, 6, 30);
    a.DisposalKind = dkSale;
    a.DisposalReason = QStringLiteral(" powód ");
    a.DisposalValue = M(u"1000");
    a.DisposalVatRate = QStringLiteral(" 23 ");
    // Both links are set at once, although cleaning leaves just one of them. This lets the same
    // card show which link a sale drops and which a free transfer drops.
    a.DisposalInvoiceId = 11;
    a.DisposalVatEntryId = 12;
    // Bit 0 stands for January, so April to October are bits 3 to 9: 0x3F8 has exactly those seven
    // bits set.
    a.SeasonMonths = 0x3F8; // IV-X
    a.InputVat = M(u"230");
    // The percentage and the proportion flag both differ from what cleaning sets when there is no
    // input VAT, so step 10 has a visible effect.
    a.VatDeductionPercent = M(u"50");
    a.VatProportion = true;
    return a;
}

TEST(FixedAssetCard, NormalizedCleansEachRuleInOrder)
{
    // The number that opens each rule names the step of the cleaning the case aims at. Break
    // damages the sample card before the call and Check looks at the result; an empty Break means
    // the sample itself already shows the rule.
    struct TCase {
        const char* Rule;
        std::function<void(TFixedAsset&)> Break;
        std::function<void(const TFixedAsset&)> Check;
    };
    const std::vector<TCase> cases = {
        {"1: texts trimmed", [](TFixedAsset&) {},
         [](const TFixedAsset& n) {
             EXPECT_EQ(n.InventoryNumber, "ST/1");
             EXPECT_EQ(n.Name, "Koparka");
             EXPECT_EQ(n.KstSymbol, "581");
             EXPECT_EQ(n.Document, "FV 1/2026");
             EXPECT_EQ(n.Notes, "uwagi");
             EXPECT_EQ(n.DisposalReason, QString::fromUtf8("powód"));
         }},
        {"1: an intangible has no KST symbol", [](TFixedAsset& a) { a.Kind = fakIntangible; },
         [](const TFixedAsset& n) { EXPECT_EQ(n.KstSymbol, QString()); }},
        {"3: zero coefficient and business use", [](TFixedAsset& a) {
             // Zero stands for a field left empty, so it becomes the neutral value: a coefficient
             // of 1 and a business use of 100 percent.
             a.Coefficient = Money();
             a.BusinessUsePercent = Money();
         },
         [](const TFixedAsset& n) {
             EXPECT_EQ(n.Coefficient, M(u"1"));
             EXPECT_EQ(n.BusinessUsePercent, M(u"100"));
         }},
        {"4: a disposal kind without its date", [](TFixedAsset& a) { a.DisposalDate = QDate(); },
         [](const TFixedAsset& n) {
             // The date decides whether there is a disposal at all. Without it the kind falls back
             // to dkNone, and the reason, value, rate, tax and invoice link go with it.
             EXPECT_EQ(n.DisposalKind, dkNone);
             EXPECT_EQ(n.DisposalReason, QString());
             EXPECT_EQ(n.DisposalValue, Money());
             EXPECT_EQ(n.DisposalVatRate, QString());
             EXPECT_EQ(n.DisposalVat, Money());
             EXPECT_EQ(n.DisposalInvoiceId, 0);
         }},
        {"5: a liquidation carries no value", [](TFixedAsset& a) { a.DisposalKind = dkLiquidation; },
         [](const TFixedAsset& n) {
             // A liquidation has no value, so the fields derived from one are cleared too. The
             // reason does not depend on the value and stays.
             EXPECT_EQ(n.DisposalValue, Money());
             EXPECT_EQ(n.DisposalVatRate, QString());
             EXPECT_EQ(n.DisposalVat, Money());
             EXPECT_EQ(n.DisposalReason, QString::fromUtf8("powód"));
         }},
        {"6: the VAT follows value and trimmed rate", [](TFixedAsset& a) { a.DisposalVat = M(u"1"); },
         [](const TFixedAsset& n) {
             // The tax is always derived again here: the stored 1 gives way to 1000 × 23 / 100 =
             // 230. The rate must be trimmed first, since a padded " 23 " is not a known rate.
             EXPECT_EQ(n.DisposalVatRate, "23");
             EXPECT_EQ(n.DisposalVat, M(u"230"));
             EXPECT_FALSE(n.DisposalVatExempt);
         }},
        {"6: zw sets the exemption", [](TFixedAsset& a) { a.DisposalVatRate = QStringLiteral("zw"); },
         [](const TFixedAsset& n) {
             // The flag follows the rate: "zw" turns it on and leaves no tax, while the case
             // before shows it off under a numeric rate.
             EXPECT_TRUE(n.DisposalVatExempt);
             EXPECT_EQ(n.DisposalVat, Money());
         }},
        {"6: no rate, no VAT", [](TFixedAsset& a) {
             // Blanks count as no rate. The stored tax of 5 is dropped, but the missing rate alone
             // does not touch the exemption flag.
             a.DisposalVatRate = QStringLiteral("  ");
             a.DisposalVat = M(u"5");
             a.DisposalVatExempt = true;
         },
         [](const TFixedAsset& n) {
             EXPECT_EQ(n.DisposalVat, Money());
             EXPECT_TRUE(n.DisposalVatExempt); // a sale keeps its flag: it has VAT
         }},
        {"7: a free transfer without a rate is not exempt", [](TFixedAsset& a) {
             // A donation without a rate has no VAT, so an exemption would describe nothing. This
             // is the counterpart of the sale above, which keeps its flag.
             a.DisposalKind = dkDonation;
             a.DisposalVatRate.clear();
             a.DisposalVatExempt = true;
         },
         [](const TFixedAsset& n) { EXPECT_FALSE(n.DisposalVatExempt); }},
        {"8: a free transfer keeps no sales invoice", [](TFixedAsset& a) { a.DisposalKind = dkWithdrawal; },
         [](const TFixedAsset& n) {
             // A free transfer keeps the VAT register entry 12 and loses the invoice 11. The sale
             // in the next case does the reverse, so a cleaned card of either kind points to one
             // document.
             EXPECT_EQ(n.DisposalInvoiceId, 0);
             EXPECT_EQ(n.DisposalVatEntryId, 12);
         }},
        {"8: a sale keeps no VAT register entry", [](TFixedAsset&) {},
         [](const TFixedAsset& n) {
             EXPECT_EQ(n.DisposalInvoiceId, 11);
             EXPECT_EQ(n.DisposalVatEntryId, 0);
         }},
        {"9: only twelve season bits", [](TFixedAsset& a) { a.SeasonMonths = 0x7000 | 0x3F8; },
         [](const TFixedAsset& n) { EXPECT_EQ(n.SeasonMonths, 0x3F8); }},
        {"9: all twelve months are no season", [](TFixedAsset& a) { a.SeasonMonths = 0xFFF; },
         [](const TFixedAsset& n) { EXPECT_EQ(n.SeasonMonths, 0); }},
        {"10: no input VAT, full deduction", [](TFixedAsset& a) { a.InputVat = M(u"-1"); },
         [](const TFixedAsset& n) {
             // A negative input VAT is treated as none. With nothing to deduct, a partial
             // percentage or a proportion would be left over, so they return to 100 and false.
             EXPECT_EQ(n.InputVat, Money());
             EXPECT_EQ(n.VatDeductionPercent, M(u"100"));
             EXPECT_FALSE(n.VatProportion);
         }},
        {"11: individual months under linear", [](TFixedAsset& a) {
             // Months and basis belong to the individual method. Under the linear method of the
             // sample card they are removed; the next case keeps them by changing the method.
             a.IndividualMonths = 60;
             a.IndividualBasis = ibUsed;
         },
         [](const TFixedAsset& n) {
             EXPECT_EQ(n.IndividualMonths, 0);
             EXPECT_EQ(n.IndividualBasis, ibNone);
         }},
        {"11: individual kept under individual", [](TFixedAsset& a) {
             a.Method = dmIndividual;
             a.IndividualMonths = 60;
             a.IndividualBasis = ibUsed;
         },
         [](const TFixedAsset& n) {
             EXPECT_EQ(n.IndividualMonths, 60);
             EXPECT_EQ(n.IndividualBasis, ibUsed);
             // The numbers beside these two lines are the later steps at work on the same card:
             // the individual method uses neither the rate of 20 nor the coefficient of 1.4.
             EXPECT_EQ(n.Rate, Money());           // 13
             EXPECT_EQ(n.Coefficient, M(u"1")); // 14
         }},
        {"12: one-off amount under linear", [](TFixedAsset& a) { a.OneOffAmount = M(u"500"); },
         [](const TFixedAsset& n) { EXPECT_EQ(n.OneOffAmount, Money()); }},
        {"12: one-off amount kept for a new asset", [](TFixedAsset& a) {
             a.Method = dmOneOffNew;
             a.OneOffAmount = M(u"500");
         },
         [](const TFixedAsset& n) {
             // The amount stays because the method is one-off, and the rate stays because it
             // applies to the remainder. The coefficient has no place in that remainder and goes
             // back to 1.
             EXPECT_EQ(n.OneOffAmount, M(u"500"));
             EXPECT_EQ(n.Rate, M(u"20"));
             EXPECT_EQ(n.Coefficient, M(u"1"));
         }},
        {"13: rate under no depreciation", [](TFixedAsset& a) { a.Method = dmNone; },
         [](const TFixedAsset& n) { EXPECT_EQ(n.Rate, Money()); }},
        {"14: coefficient under individual", [](TFixedAsset& a) { a.Method = dmIndividual; },
         [](const TFixedAsset& n) { EXPECT_EQ(n.Coefficient, M(u"1")); }},
        {"14: coefficient kept under degressive", [](TFixedAsset& a) { a.Method = dmDegressive; },
         [](const TFixedAsset& n) { EXPECT_EQ(n.Coefficient, M(u"1.4")); }},
    };
    for (const TCase& c : cases) {
        // The checks inside the lambdas carry no message of their own; this trace is what names
        // the rule in a failure.
        SCOPED_TRACE(c.Rule);
        // Built anew for each case, so the damage done by one Break cannot leak into the next.
        TFixedAsset a = FullCard();
        c.Break(a);
        const TFixedAsset n = a.Normalized();
        c.Check(n);
        // It also guards the order of the steps: if a late step left a state that an earlier step
        // would change, the second pass would differ from the first.
        EXPECT_EQ(n.Normalized(), n); // cleaning twice changes nothing
    }
}

TEST(FixedAssetCard, BusinessValueReadsZeroAsAllAndRoundsHalfToEven)
{
    struct TCase {
        const char16_t* Value;
        const char16_t* Percent;
        const char16_t* Expected;
    };
    // Halves go to the even last digit: 1.05 at 50 percent is 0.525 and gives 0.52, while 1.07
    // gives 0.535 and so 0.54. Rounding away from zero would turn the first into 0.53. The result
    // is rounded even when the whole value counts, as 1234.5678 shows.
    const TCase cases[] = {
        {u"1000", u"33.33", u"333.30"},
        {u"1000", u"0", u"1000"},      // 0 stands for 100
        {u"1234.5678", u"0", u"1234.57"},
        {u"1000", u"100", u"1000"},
        {u"0.01", u"50", u"0"},        // 0.005 to the even grosz
        {u"0.03", u"50", u"0.02"},     // 0.015
        {u"1.05", u"50", u"0.52"},     // 0.525
        {u"1.07", u"50", u"0.54"},     // 0.535
        {u"100.01", u"0.01", u"0.01"}, // 0.010001
        {u"0.0001", u"0.01", u"0"},
    };
    for (const TCase& c : cases) {
        // The card is not normalized, so a percentage of zero reaches BusinessValue, which has to
        // read it as 100 by itself.
        TFixedAsset a;
        a.InitialValue = M(c.Value);
        a.BusinessUsePercent = M(c.Percent);
        EXPECT_EQ(a.BusinessValue(), M(c.Expected)) << a.InitialValue.ToString().toStdString() << " at "
                                                    << a.BusinessUsePercent.ToString().toStdString();
    }
}

TEST(FixedAssetCard, FirstDepreciationMonthAndOneOffPart)
{
    struct TCase {
        TDepreciationMethod Method;
        QDate UseDate;
        QDate EntryDate;
        QDate Expected;
    };
    // The two dates lie in different months and different years, so a method that reads the wrong
    // one gives a visibly wrong month.
    const QDate use(2025, 12, 20);
    const QDate entry(2026, 1, 31);
    // Methods that are not one-off start in the month after the entry date, so 1 December 2026
    // gives January 2027. The low-value method takes the month of the use date itself, and the
    // other two one-off methods the month of the entry date. The result is the first day of the
    // month. If the date a method reads is invalid, so is the result; a valid other date does not
    // stand in for it.
    const TCase cases[] = {
        {dmLinear, use, entry, QDate(2026, 2, 1)},
        {dmDegressive, use, QDate(2026, 12, 1), QDate(2027, 1, 1)},
        {dmIndividual, use, entry, QDate(2026, 2, 1)},
        {dmNone, use, entry, QDate(2026, 2, 1)},
        {dmOneOffLowValue, use, entry, QDate(2025, 12, 1)},
        {dmOneOffDeMinimis, use, entry, QDate(2026, 1, 1)},
        {dmOneOffNew, use, entry, QDate(2026, 1, 1)},
        {dmLinear, use, QDate(), QDate()},
        {dmOneOffLowValue, QDate(), entry, QDate()},
        {dmOneOffNew, use, QDate(), QDate()},
    };
    for (const TCase& c : cases) {
        TFixedAsset a;
        a.Method = c.Method;
        a.UseDate = c.UseDate;
        a.EntryDate = c.EntryDate;
        EXPECT_EQ(a.FirstDepreciationMonth(), c.Expected) << int(c.Method);
    }

    TFixedAsset a;
    a.InitialValue = M(u"10000");
    a.BusinessUsePercent = M(u"50");
    // The limit is the business value, 10000 at 50 percent = 5000. Zero, a negative amount and
    // anything above the limit mean the whole 5000; an amount within it, such as 1200, is taken as
    // given.
    const std::pair<const char16_t*, const char16_t*> parts[] = {
        {u"0", u"5000"}, {u"5000.01", u"5000"}, {u"-1", u"5000"}, {u"5000", u"5000"}, {u"1200", u"1200"}};
    for (const auto& [amount, part] : parts) {
        a.OneOffAmount = M(amount);
        EXPECT_EQ(a.OneOffPart(), M(part)) << a.OneOffAmount.ToString().toStdString();
    }
}

TEST(FixedAssetCard, StateOfDisposalAndVat)
{
    TFixedAsset a;
    EXPECT_FALSE(a.IsDisposed());
    EXPECT_FALSE(a.IsDisposedAt(QDate(2030, 1, 1)));
    a.DisposalDate = QDate(2026, 6, 15);
    EXPECT_TRUE(a.IsDisposed());
    // The day of disposal already counts as disposed and the day before does not. An invalid day
    // is never disposed, even on a card that has a disposal date.
    EXPECT_FALSE(a.IsDisposedAt(QDate(2026, 6, 14)));
    EXPECT_TRUE(a.IsDisposedAt(QDate(2026, 6, 15)));
    EXPECT_TRUE(a.IsDisposedAt(QDate(2026, 7, 1)));
    EXPECT_FALSE(a.IsDisposedAt(QDate()));

    struct TCase {
        TDisposalKind Kind;
        const char* Rate;
        bool HasVat;
    };
    // A sale has VAT even without a rate. A free transfer has it once a rate is given, and "zw"
    // counts as one while blanks do not, so the rate is trimmed inside the method. The other kinds
    // have none, whatever rate is left on the card.
    const TCase cases[] = {
        {dkSale, "", true},       {dkDonation, "", false},   {dkDonation, " 8 ", true}, {dkWithdrawal, "zw", true},
        {dkWithdrawal, "  ", false}, {dkLiquidation, "23", false}, {dkNone, "23", false}, {dkReturn, "23", false},
    };
    for (const TCase& c : cases) {
        a.DisposalKind = c.Kind;
        a.DisposalVatRate = QString::fromUtf8(c.Rate);
        EXPECT_EQ(a.DisposalHasVat(), c.HasVat) << int(c.Kind) << " '" << c.Rate << "'";
    }

    EXPECT_FALSE(a.HasDeductedInputVat());
    a.InputVat = M(u"23");
    // The amount alone is not enough: the percentage on this default-constructed card is still
    // unset, unlike the 100 that New gives. Both must be positive, as the next steps show.
    EXPECT_FALSE(a.HasDeductedInputVat());
    a.VatDeductionPercent = M(u"50");
    EXPECT_TRUE(a.HasDeductedInputVat());
    a.InputVat = M(u"-23");
    EXPECT_FALSE(a.HasDeductedInputVat());

    a.InventoryNumber = QStringLiteral(" ST/7/2026 ");
    // The inventory number is trimmed before the prefix is added, so an unnormalized card gives
    // the same document number.
    EXPECT_EQ(a.InternalDocumentNumber(), "WEW/ST/7/2026");
}

TEST(FixedAssetSeason, MasksCountsAndTexts)
{
    struct TCase {
        int Mask;
        bool Seasonal;
        int Count;
        const char* Text;
    };
    const int jan = 1, mar = 4, may = 16, jun = 32;
    // An empty mask and a full one both mean the whole year: not seasonal, twelve months, no text.
    // One unbroken run is written as a range, even across the year end, as in XI-II. Separate runs
    // are listed month by month in calendar order, so November to January plus May reads I, V, XI,
    // XII.
    const TCase cases[] = {
        {0, false, 12, ""},
        {0xFFF, false, 12, ""},
        {0xFFF | 0x1000, false, 12, ""}, // bits past December do not count
        {SeasonMonthsMask(4, 10), true, 7, "IV-X"},
        {SeasonMonthsMask(11, 2), true, 4, "XI-II"},
        {jan | mar | may, true, 3, "I, III, V"},
        {jun, true, 1, "VI"},
        {SeasonMonthsMask(12, 12), true, 1, "XII"},
        {SeasonMonthsMask(12, 10), true, 11, "XII-X"},
        {SeasonMonthsMask(1, 3) | SeasonMonthsMask(6, 7), true, 5, "I, II, III, VI, VII"},
        {SeasonMonthsMask(11, 1) | SeasonMonthsMask(5, 5), true, 4, "I, V, XI, XII"},
    };
    for (const TCase& c : cases) {
        TFixedAsset a;
        a.SeasonMonths = c.Mask;
        EXPECT_EQ(a.IsSeasonal(), c.Seasonal) << c.Mask;
        EXPECT_EQ(a.SeasonMonthCount(), c.Count) << c.Mask;
        EXPECT_EQ(a.SeasonText(), QString::fromUtf8(c.Text)) << c.Mask;
    }

    EXPECT_EQ(SeasonMonthsMask(4, 10), 0x3F8);
    // The range wraps: November and December are bits 10 and 11, or 0xC00, and January and
    // February add 3.
    EXPECT_EQ(SeasonMonthsMask(11, 2), 0xC03);
    EXPECT_EQ(SeasonMonthsMask(6, 6), jun);
    // February to January goes once round the year and gives all twelve bits. A month outside 1 to
    // 12 at either end gives an empty mask instead.
    EXPECT_EQ(SeasonMonthsMask(2, 1), 0xFFF);
    EXPECT_EQ(SeasonMonthsMask(0, 5), 0);
    EXPECT_EQ(SeasonMonthsMask(5, 13), 0);

    TFixedAsset a;
    a.SeasonMonths = SeasonMonthsMask(11, 2);
    EXPECT_TRUE(a.InSeason(1));
    EXPECT_TRUE(a.InSeason(11));
    EXPECT_FALSE(a.InSeason(3));
    // Numbers that are not months are refused before any bit is looked at, so neither can match by
    // accident.
    EXPECT_FALSE(a.InSeason(0));
    EXPECT_FALSE(a.InSeason(13));
    a.SeasonMonths = 0;
    // With an empty mask there is no season to be outside of, so March counts as in season.
    EXPECT_TRUE(a.InSeason(3));
}

TEST(FixedAssetChange, EffectiveMonthImprovementsAndLists)
{
    const auto change = [](int assetId, TFixedAssetChangeKind kind, QDate date, const char16_t* amount) {
        TFixedAssetChange c;
        c.AssetId = assetId;
        c.Kind = kind;
        c.Date = date;
        c.Amount = M(amount);
        return c;
    };
    const QDate march15(2026, 3, 15);
    // An improvement, a value correction and a change of VAT use take effect on the first day of
    // the month after their date. A rate change applies from the start of its own month, so 15
    // March gives 1 March. An invalid date gives an invalid month.
    EXPECT_EQ(change(1, fckImprovement, march15, u"0").EffectiveMonth(), QDate(2026, 4, 1));
    EXPECT_EQ(change(1, fckValueCorrection, QDate(2026, 12, 31), u"0").EffectiveMonth(), QDate(2027, 1, 1));
    EXPECT_EQ(change(1, fckVatUseChange, march15, u"0").EffectiveMonth(), QDate(2026, 4, 1));
    EXPECT_EQ(change(1, fckRateChange, march15, u"0").EffectiveMonth(), QDate(2026, 3, 1));
    EXPECT_EQ(change(1, fckImprovement, QDate(), u"0").EffectiveMonth(), QDate());

    TFixedAssetChanges list;
    AppendFixedAssetChange(list, change(1, fckImprovement, march15, u"1000"));
    AppendFixedAssetChange(list, change(2, fckImprovement, march15, u"7"));
    // The rate change and the later VAT change carry amounts, 99 and 55, so that adding them to
    // the improvements by mistake would show in the sums below.
    AppendFixedAssetChange(list, change(1, fckRateChange, march15, u"99"));
    AppendFixedAssetChange(list, change(1, fckValueCorrection, QDate(2026, 5, 1), u"-200"));
    AppendFixedAssetChange(list, change(1, fckVatUseChange, QDate(2026, 1, 1), u"55"));
    ASSERT_EQ(list.size(), 5);

    const TFixedAssetChanges own = ChangesOfAsset(list, 1);
    ASSERT_EQ(own.size(), 4);
    // The entries keep the order they had in the full list; the change of asset 2 at index 1 is
    // left out and the later ones move up.
    EXPECT_EQ(own[0], list[0]);
    EXPECT_EQ(own[1], list[2]);
    EXPECT_EQ(own[3], list[4]);
    EXPECT_TRUE(ChangesOfAsset(list, 3).isEmpty());

    // The sum goes by effective month and not by the date of the change. The 1000 of 15 March is
    // missing on 31 March and present on 1 April; the -200 of 1 May counts from 1 June, giving
    // 800.
    EXPECT_EQ(ImprovementsUntil(own, QDate(2026, 3, 31)), Money());
    EXPECT_EQ(ImprovementsUntil(own, QDate(2026, 4, 1)), M(u"1000"));
    EXPECT_EQ(ImprovementsUntil(own, QDate(2026, 5, 31)), M(u"1000"));
    EXPECT_EQ(ImprovementsUntil(own, QDate(2026, 6, 1)), M(u"800"));
    EXPECT_EQ(ImprovementsUntil(own, QDate()), Money());
    // The function does not look at the asset: 1000 + 7 - 200 = 807 mixes two of them. For the sum
    // of one asset, filter the list with ChangesOfAsset first.
    EXPECT_EQ(ImprovementsUntil(list, QDate(2027, 1, 1)), M(u"807"));

    TFixedAssets assets;
    AppendFixedAsset(assets, TFixedAsset::New(1, fakTangible, march15));
    ASSERT_EQ(assets.size(), 1);
    EXPECT_EQ(assets[0].CompanyId, 1);

    EXPECT_EQ(MonthStart(QDate(2026, 2, 28)), QDate(2026, 2, 1));
    EXPECT_EQ(MonthStart(QDate()), QDate());
}

TEST(FixedAssetChange, Texts)
{
    struct TCase {
        TFixedAssetChangeKind Kind;
        const char16_t* Amount;
        const char16_t* Rate;
        const char* Description;
        const char16_t* Expected;
    };
    // A rate change names just the month, as it applies from that month's start; the other kinds
    // show the full date. A change of VAT use carries its percentage in Rate and not in Amount.
    // The description is trimmed and follows a dash, and one made of blanks adds nothing.
    const TCase cases[] = {
        {fckImprovement, u"12345.6", u"0", "", u"Ulepszenie 15.03.2026: 12 345,60 zł"},
        {fckValueCorrection, u"-200", u"0", " korekta faktury ",
         u"Korekta wartości początkowej 15.03.2026: -200,00 zł - korekta faktury"},
        {fckRateChange, u"0", u"12.5", "", u"Zmiana stawki: 12,5% od 03.2026"},
        {fckVatUseChange, u"0", u"50", "najem", u"Zmiana prawa do odliczenia VAT od 15.03.2026: odliczenie 50% - najem"},
        {fckImprovement, u"1", u"0", "   ", u"Ulepszenie 15.03.2026: 1,00 zł"},
    };
    for (const TCase& c : cases) {
        TFixedAssetChange change;
        change.Kind = c.Kind;
        change.Date = QDate(2026, 3, 15);
        change.Amount = M(c.Amount);
        change.Rate = M(c.Rate);
        change.Description = QString::fromUtf8(c.Description);
        EXPECT_EQ(change.Text(), S(c.Expected));
    }
}

TEST(FixedAssetTexts, CaptionAndMethodText)
{
    TFixedAsset a;
    a.InventoryNumber = QStringLiteral("ST/1");
    a.Name = QStringLiteral("Koparka ");
    // The missing symbol leaves no empty brackets and the trailing blank of the name is gone.
    // Without an inventory number, as below, the caption starts directly with the name.
    EXPECT_EQ(a.Caption(), "ST/1 Koparka");
    a.KstSymbol = QStringLiteral("581");
    EXPECT_EQ(a.Caption(), "ST/1 Koparka (581)");
    a.InventoryNumber.clear();
    EXPECT_EQ(a.Caption(), "Koparka (581)");

    struct TCase {
        TDepreciationMethod Method;
        const char16_t* Rate;
        const char16_t* Coefficient;
        int Months;
        const char16_t* OneOff;
        int Season;
        const char16_t* Expected;
    };
    // A coefficient of 1 is not shown; others have one or two decimals, so 1.999 is rounded and
    // reads 2,0 while 1.25 stays 1,25. A one-off amount and the rate for the rest appear when the
    // amount is positive and below the business value: 40000 is shown, while 0 and the full 100000
    // leave no rest. A season is added at the end for any method, even dmNone.
    const TCase cases[] = {
        {dmLinear, u"20", u"1", 0, u"0", 0, u"Liniowa 20%"},
        {dmLinear, u"2.5", u"1.4", 0, u"0", 0, u"Liniowa 2,5% × 1,4"},
        {dmDegressive, u"20", u"2", 0, u"0", 0, u"Degresywna 20% × 2,0"},
        {dmDegressive, u"18", u"1.25", 0, u"0", 0, u"Degresywna 18% × 1,25"},
        {dmLinear, u"20", u"1.999", 0, u"0", 0, u"Liniowa 20% × 2,0"},
        {dmIndividual, u"0", u"1", 60, u"0", 0, u"Stawka indywidualna - 60 mies."},
        {dmOneOffLowValue, u"0", u"1", 0, u"0", 0, u"Jednorazowo (do 10 000 zł)"},
        {dmNone, u"0", u"1", 0, u"0", 0, u"Bez amortyzacji"},
        {dmOneOffDeMinimis, u"20", u"1", 0, u"0", 0, u"Jednorazowo - de minimis (50 000 euro)"},
        {dmOneOffDeMinimis, u"20", u"1", 0, u"100000", 0, u"Jednorazowo - de minimis (50 000 euro)"},
        {dmOneOffDeMinimis, u"20", u"1", 0, u"40000", 0,
         u"Jednorazowo - de minimis (50 000 euro) 40 000,00 zł, reszta 20%"},
        {dmOneOffNew, u"14", u"1", 0, u"12345.67", 0,
         u"Jednorazowo - fabrycznie nowe (do 100 000 zł) 12 345,67 zł, reszta 14%"},
        {dmLinear, u"10", u"1", 0, u"0", SeasonMonthsMask(4, 10), u"Liniowa 10%, sezonowo IV-X"},
        {dmNone, u"0", u"1", 0, u"0", 1 | 4, u"Bez amortyzacji, sezonowo I, III"},
    };
    for (const TCase& c : cases) {
        TFixedAsset card;
        // Business use is left at zero, which reads as 100 percent, so the limit for the one-off
        // amount is the full 100000.
        card.InitialValue = M(u"100000");
        card.Method = c.Method;
        card.Rate = M(c.Rate);
        card.Coefficient = M(c.Coefficient);
        card.IndividualMonths = c.Months;
        card.OneOffAmount = M(c.OneOff);
        card.SeasonMonths = c.Season;
        EXPECT_EQ(card.MethodText(), S(c.Expected));
    }
}

TEST(FixedAssetTexts, DisposalText)
{
    struct TCase {
        TDisposalKind Kind;
        const char16_t* Value;
        const char* Rate;
        const char16_t* Expected;
    };
    // A sale speaks of a net price, a free transfer of a market value. Without a rate the transfer
    // says "bez VAT", while the sale just ends after the price. The rate "zw" is shown without an
    // amount, but "0 KR" shows 0,00. A sale with neither value nor rate gives no text, yet a rate
    // alone is enough to show both zeros.
    const TCase cases[] = {
        {dkSale, u"1000", "", u"cena netto 1 000,00 zł"},
        {dkSale, u"1000", "23", u"cena netto 1 000,00 zł, VAT 23% 230,00 zł"},
        {dkSale, u"1000", "zw", u"cena netto 1 000,00 zł, VAT zw"},
        {dkSale, u"1000", "0 KR", u"cena netto 1 000,00 zł, VAT 0% 0,00 zł"},
        {dkSale, u"0", "23", u"cena netto 0,00 zł, VAT 23% 0,00 zł"},
        {dkSale, u"0", "", u""},
        {dkDonation, u"2500.5", "", u"wartość rynkowa 2 500,50 zł, bez VAT"},
        {dkWithdrawal, u"1000", "8", u"wartość rynkowa 1 000,00 zł, VAT 8% 80,00 zł"},
        {dkWithdrawal, u"1000", "zw", u"wartość rynkowa 1 000,00 zł, VAT zw"},
        {dkLiquidation, u"1000", "23", u""},
        {dkReturn, u"1000", "", u""},
        {dkNone, u"1000", "23", u""},
    };
    for (const TCase& c : cases) {
        TFixedAsset card;
        // Set for each case, so the empty texts come from the kind of disposal and not from a
        // missing date.
        card.DisposalDate = QDate(2026, 6, 30);
        card.DisposalKind = c.Kind;
        card.DisposalValue = M(c.Value);
        card.DisposalVatRate = QString::fromUtf8(c.Rate);
        // The card does not go through Normalized, which would derive the tax, so it is filled in
        // here before the text is made.
        card.DisposalVat = DisposalVatAmount(card.DisposalValue, card.DisposalVatRate);
        EXPECT_EQ(card.DisposalText(), S(c.Expected)) << int(c.Kind) << " " << c.Rate;
    }
}

TEST(FixedAssetValidation, ResultsMadeAndRead)
{
    const auto warning = TFixedAssetValidationResult::Make(skWarning, fafRate, QStringLiteral("Uwaga"));
    EXPECT_EQ(warning.Kind, skWarning);
    EXPECT_EQ(warning.Field, fafRate);
    EXPECT_EQ(warning.Message, "Uwaga");
    EXPECT_FALSE(warning.IsError());
    const auto error = TFixedAssetValidationResult::Error(fafVat, QStringLiteral("Błąd"));
    EXPECT_EQ(error.Kind, skError);
    EXPECT_EQ(error.Field, fafVat);
    EXPECT_TRUE(error.IsError());
    // A default-constructed result has to read as no error, so code may create one before it knows
    // the outcome.
    EXPECT_FALSE(TFixedAssetValidationResult().IsError());
    EXPECT_EQ(int(fafVat), 21); // the fields keep their order: later units store none, windows map them
}

} // namespace
