/*
 * Exercises the product rules that need no database. Most tests start from a product that passes
 * validation, change one thing and compare the result with an exact amount or an exact Polish
 * message. They cover VAT arithmetic and rounding, validation and normalisation, alternative units
 * and set components, the number of sets that can be made from stock, and search.
 */
#include "stock/products/Product.h"

#include <gtest/gtest.h>

namespace vendaro {
namespace {

// Amounts are parsed from text, so a value such as 0.005 reaches the rounding tests exactly and
// not as a binary approximation.
Money M(const char* text) { return Money::Parse(QString::fromLatin1(text)); }

// Gives a product that passes validation, so a reported field can be traced to the one change a
// case makes. The VAT rate and the unit are left as InitNew sets them.
TProduct Valid(TProductKind kind = pkGoods)
{
    TProduct p;
    p.InitNew(1, kind);
    p.Code = QStringLiteral("A1");
    p.Name = QStringLiteral("Pozycja");
    return p;
}

TEST(Product, VatArithmetic)
{
    // 10 * 1.23 = 12.30, and the way back is 12.30 / 1.23 = 10.00.
    EXPECT_EQ(GrossFromNet(M("10"), QStringLiteral("23")), M("12.30"));
    EXPECT_EQ(NetFromGrossPrice(M("12.30"), QStringLiteral("23")), M("10.00"));
    // Both codes count as 0 %, so no tax is added or removed, yet the result is still rounded to
    // two places: 10.005 becomes 10.01.
    for (const char* code : {"zw", "0 KR"}) {
        EXPECT_EQ(GrossFromNet(M("10.005"), QString::fromUtf8(code)), M("10.01"));
        EXPECT_EQ(NetFromGrossPrice(M("10.005"), QString::fromUtf8(code)), M("10.01"));
    }
    EXPECT_EQ(RoundTo2(M("0.005")), M("0.01"));
    // Halves are rounded away from zero, so a correction of -0.005 mirrors the positive amount.
    EXPECT_EQ(RoundTo2(M("-0.005")), M("-0.01"));
    // Division keeps four places, more than the two of a final amount: 2 / 3 gives 0.6667.
    EXPECT_EQ(DivideRounded(M("2"), M("3")), M("0.6667"));
    // Only a numeric rate gets the percent sign; a letter code is its own caption.
    EXPECT_EQ(VatRateCaption(QStringLiteral("23")), QStringLiteral("23%"));
    EXPECT_EQ(VatRateCaption(QStringLiteral("zw")), QStringLiteral("zw"));
}

TEST(Product, ValidationTable)
{
    struct Case {
        const char* Name;
        std::function<void(TProduct&)> Change;
        TProductField Field;
        QString Message;
    };
    // Loose typing is accepted where it can be normalised: spaces and case in a VAT or GTU code,
    // spaces in a GTIN. Limits are tried one step beyond, as with 51 characters for a code of at
    // most 50. In 5901234123457 the weighted sum of the first twelve digits is 83, so the check
    // digit is 7 and an ending of 8 is refused.
    const std::vector<Case> cases{
        {"valid", [](TProduct&) {}, pdfNone, {}},
        {"vat typed loosely", [](TProduct& p) { p.VatRate = QStringLiteral(" np  i "); }, pdfNone, {}},
        {"old rate 22", [](TProduct& p) { p.VatRate = QStringLiteral("22"); }, pdfNone, {}},
        {"rate 24", [](TProduct& p) { p.VatRate = QStringLiteral("24"); }, pdfVatRate,
         QStringLiteral("Wybierz stawkę VAT z listy (23, 8, 5, 0 KR, 0 WDT, 0 EX, zw, oo, np I, np II).")},
        {"no code", [](TProduct& p) { p.Code = QStringLiteral("  "); }, pdfCode,
         QStringLiteral("Podaj kod (indeks) pozycji - jest unikalny w firmie.")},
        {"long code", [](TProduct& p) { p.Code = QString(51, u'x'); }, pdfCode, QStringLiteral("Kod może mieć najwyżej 50 znaków.")},
        {"service without name", [](TProduct& p) { p.Kind = pkService; p.Name.clear(); }, pdfName,
         QStringLiteral("Podaj nazwę (usługa).")},
        {"ean-13", [](TProduct& p) { p.Gtin = QStringLiteral("590 1234 123457"); }, pdfNone, {}},
        {"ean-13 wrong digit", [](TProduct& p) { p.Gtin = QStringLiteral("5901234123458"); }, pdfGtin,
         QStringLiteral("GTIN (kod EAN) musi mieć 8, 12, 13 albo 14 cyfr z poprawną cyfrą kontrolną.")},
        {"gtu lower case", [](TProduct& p) { p.Gtu = QStringLiteral("gtu_05"); }, pdfNone, {}},
        {"gtu 14", [](TProduct& p) { p.Gtu = QStringLiteral("GTU_14"); }, pdfGtu,
         QStringLiteral("Wybierz oznaczenie GTU z listy (GTU_01 - GTU_13) albo zostaw puste.")},
        {"negative price", [](TProduct& p) { p.NetPrice = M("-1"); }, pdfPrice, QStringLiteral("Cena sprzedaży nie może być ujemna.")},
        {"min stock too large", [](TProduct& p) { p.MinStock = M("100000000"); }, pdfMinStock,
         QStringLiteral("Stan minimalny nie może być ujemny ani zbyt duży.")},
    };
    for (const Case& c : cases) {
        // A fresh product for each case keeps one change from leaking into the next.
        TProduct p = Valid();
        c.Change(p);
        const TProductValidationResult r = ValidateProduct(p);
        EXPECT_EQ(r.Field, c.Field) << c.Name;
        EXPECT_EQ(r.Message, c.Message) << c.Name;
    }
}

TEST(Product, Normalisation)
{
    TProduct p = Valid(pkService);
    p.VatRate = QStringLiteral(" np  i ");
    p.Gtin = QStringLiteral("590 1234 123457");
    p.Gtu = QStringLiteral("gtu_05");
    p.TrackBatches = true;
    p.MinStock = M("5");
    p.NetPrice = M("10");
    // Normalising also removes what the kind can't have: a service holds no stock, so batch
    // tracking is switched off and the minimum stock goes back to zero. The gross price is worked
    // out from the net price.
    const TProduct n = p.Normalized();
    EXPECT_EQ(n.VatRate, QStringLiteral("np I"));
    EXPECT_EQ(n.Gtin, QStringLiteral("5901234123457"));
    EXPECT_EQ(n.Gtu, QStringLiteral("GTU_05"));
    EXPECT_FALSE(n.TrackBatches);
    EXPECT_EQ(n.MinStock, Money());
    EXPECT_EQ(n.GrossPrice, M("10")); // np I counts as 0 %
}

TEST(Product, GtinCheck)
{
    // An empty code passes because a GTIN is optional; the other two have 13 and 8 digits.
    for (const char* good : {"", "5901234123457", "96385074"})
        EXPECT_TRUE(CheckGtinCode(QString::fromLatin1(good))) << good;
    // One fault in each: a wrong check digit, a letter among 13 characters, and a length of 11.
    for (const char* bad : {"5901234123458", "590123412345A", "12345678901"})
        EXPECT_FALSE(CheckGtinCode(QString::fromLatin1(bad))) << bad;
}

TEST(Product, UnitsAndComponents)
{
    TProduct set = Valid(pkSet);
    EXPECT_EQ(ValidateProductUnit(set, {0, 0, 1, QStringLiteral("karton"), M("12"), {}}),
              QStringLiteral("Zestaw sprzedaje się w swojej jednostce - bez jednostek alternatywnych."));
    TProduct goods = Valid();
    // Units are compared without regard to case, so "SZT." is recognised as the base unit.
    EXPECT_EQ(ValidateProductUnit(goods, {0, 0, 1, QStringLiteral("SZT."), M("12"), {}}),
              QStringLiteral("Jednostka „SZT.” jest jednostką podstawową pozycji."));
    goods.Units.push_back({1, 0, 1, QStringLiteral("karton"), M("12"), {}});
    // An empty name stands for the base unit with factor 1. A known name is matched after trimming
    // and ignoring case, and an unknown one gives zero, which no real unit has.
    EXPECT_EQ(goods.UnitFactor(QString()), M("1"));
    EXPECT_EQ(goods.UnitFactor(QStringLiteral(" KARTON ")), M("12"));
    EXPECT_EQ(goods.UnitFactor(QStringLiteral("paleta")), Money());
    EXPECT_EQ(goods.CanonicalUnitName(QStringLiteral("Karton")), QStringLiteral("karton"));

    TProduct service = Valid(pkService);
    // Distinct ids keep these products apart, so that only the last check, which passes the same
    // product twice, meets the rule against containing itself.
    service.Id = 2;
    TProduct otherSet = Valid(pkSet);
    otherSet.Id = 3;
    set.Id = 4;
    goods.Id = 5;
    EXPECT_EQ(ComponentRuleViolation(set, service, M("1")), QString());
    EXPECT_EQ(ComponentRuleViolation(set, otherSet, M("1")),
              QStringLiteral("Zestaw nie może zawierać innego zestawu - dodaj jego składniki."));
    // The kind of the parent decides: the service a set accepted above is refused in a recipe for
    // goods.
    EXPECT_EQ(ComponentRuleViolation(goods, service, M("1")),
              QStringLiteral("Recepturę kompletacji towaru tworzą tylko towary (bez usług i zestawów)."));
    EXPECT_EQ(ComponentRuleViolation(goods, goods, M("1")), QStringLiteral("Pozycja nie może być własnym składnikiem."));
}

TEST(Product, SetsAvailableAndStockValue)
{
    const auto component = [](const char* quantity, const char* stock) {
        TProductComponent c;
        c.Quantity = M(quantity);
        c.Stock = M(stock);
        return c;
    };
    // The scarcest component sets the limit, in whole sets: 10 / 3 allows 3 and 5 / 2 allows 2, so
    // 2 can be made.
    EXPECT_EQ(SetsAvailable({component("3", "10"), component("2", "5")}), M("2"));
    EXPECT_EQ(SetsAvailable({component("3", "0"), component("2", "5")}), Money());
    EXPECT_EQ(SetsAvailable({component("3", "9.0000")}), M("3"));
    TProduct p = Valid();
    p.Stock = M("3");
    p.PurchasePrice = M("2.5055");
    // 3 * 2.5055 = 7.5165, rounded to 7.52 only after multiplying.
    EXPECT_EQ(p.StockValue(), M("7.52"));
}

TEST(Product, SearchIgnoresCaseAndPolishLetters)
{
    TProduct turtle = Valid();
    turtle.Name = QStringLiteral("Żółw zielony");
    TProduct other = Valid();
    other.Name = QStringLiteral("Kot");
    const TProductArray all{turtle, other};
    // The letter ł has no decomposition in Unicode, so stripping accents alone would not turn
    // "Żółw" into "zolw".
    ASSERT_EQ(FilterProducts(all, QStringLiteral("zolw")).size(), 1u);
    // A filter of spaces alone counts as no filter.
    EXPECT_EQ(FilterProducts(all, QStringLiteral("   ")).size(), 2u);
    EXPECT_EQ(FormatPln(M("1234.5")), QStringLiteral("1 234,50 zł"));
}

} // namespace
} // namespace vendaro
