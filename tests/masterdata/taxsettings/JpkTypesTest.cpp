/*
 * Pins the JPK conversions to fixed values: field names and their order, tax sums, purchase
 * document codes and KSeF markers. Field enum values serve as positions in the name list, so
 * inserting or moving one changes what the loop reads. Text lookups ignore case and surrounding
 * blanks, and report unknown input by a false result or an exception, depending on the function.
 * The tests share no state and can run in any order.
 */
#include "base/Exceptions.h"
#include "masterdata/taxsettings/JpkTypes.h"
#include "support/Raised.h"

#include <gtest/gtest.h>

namespace vendaro {
namespace {

TEST(JpkTypes, FieldNamesInDeclarationOrder)
{
    // 27 fields K_10 to K_36, two more, eight fields K_40 to K_47 and a last one make 38.
    EXPECT_EQ(JpkFieldCount, 38);
    QStringList names;
    for (int i = 0; i < JpkFieldCount; ++i)
        names << JpkFieldName(TJpkField(i));
    QStringList expected;
    for (int k = 10; k <= 36; ++k)
        expected << QStringLiteral("K_%1").arg(k);
    expected << QStringLiteral("K_360") << QStringLiteral("SprzedazVAT_Marza");
    for (int k = 40; k <= 47; ++k)
        expected << QStringLiteral("K_%1").arg(k);
    expected << QStringLiteral("ZakupVAT_Marza");
    EXPECT_EQ(names, expected);
    // K_10 sits at position 0, so K_23 sits at 13.
    EXPECT_EQ(int(jf23), 13);

    TJpkField field = jf10;
    EXPECT_TRUE(TryJpkFieldOf(QStringLiteral(" k_43 "), field));
    EXPECT_EQ(field, jf43);
    EXPECT_TRUE(TryJpkFieldOf(QStringLiteral("zakupvat_marza"), field));
    EXPECT_EQ(field, jfPurchaseMargin);
    // The numbering jumps from K_36 to K_40, so K_37 has no field and the lookup returns false.
    EXPECT_FALSE(TryJpkFieldOf(QStringLiteral("K_37"), field));
}

TEST(JpkTypes, AmountsTaxSums)
{
    TJpkAmounts a;
    EXPECT_TRUE(a.IsEmpty());
    a.SetValue(jf16, Money::FromInt(23));
    a.SetValue(jf24, Money::FromInt(10));
    a.SetValue(jf35, Money::FromInt(3));
    a.SetValue(jf360, Money::FromInt(1));
    a.SetValue(jf41, Money::FromInt(5));
    a.SetValue(jf43, Money::FromInt(7));
    a.SetValue(jf42, Money::FromInt(100)); // a net field counts in neither sum
    // K_35 and K_360 reduce the output tax: 23 + 10 - 3 - 1 = 29.
    EXPECT_EQ(a.OutputTax(), Money::FromInt(29));
    EXPECT_EQ(a.InputTax(), Money::FromInt(12));
    TJpkAmounts b = a;
    b.Add(a);
    EXPECT_EQ(b.GetValue(jf42), Money::FromInt(200));
    EXPECT_FALSE(b.IsEmpty());
}

TEST(JpkTypes, PurchaseDocumentCodes)
{
    EXPECT_EQ(JpkPurchaseDocumentCode(jpdNone), QString());
    EXPECT_EQ(JpkPurchaseDocumentCode(jpdFlatRateFarmer), QStringLiteral("VAT_RR"));
    EXPECT_EQ(JpkPurchaseDocumentFromCode(QStringLiteral(" mk ")), jpdCashMethod);
    EXPECT_EQ(JpkPurchaseDocumentFromCode(QStringLiteral("wew")), jpdInternal);
    EXPECT_EQ(JpkPurchaseDocumentFromCode(QString()), jpdNone);
    // An unknown code raises an error that quotes it, while an empty one above simply means no
    // marking.
    EXPECT_EQ(test::Raised<EArgumentOutOfRangeError>([] { JpkPurchaseDocumentFromCode(QStringLiteral("RO")); }),
              QStringLiteral("Nieznane oznaczenie dowodu zakupu: RO."));
}

TEST(JpkTypes, KsefMarkerCodesAndChoices)
{
    EXPECT_EQ(JpkKsefMarkerCode(jkmKsefNumber), 1);
    EXPECT_EQ(JpkKsefMarkerCode(jkmOtherDocument), 4);
    TJpkKsefMarker marker = jkmKsefNumber;
    EXPECT_TRUE(TryJpkKsefMarkerFromCode(3, marker));
    EXPECT_EQ(marker, jkmOutsideKsef);
    EXPECT_FALSE(TryJpkKsefMarkerFromCode(5, marker));
    EXPECT_FALSE(TryJpkKsefMarkerFromCode(0, marker));
    EXPECT_EQ(JpkKsefMarkerElement(jkmOutsideKsef), QStringLiteral("BFK"));

    EXPECT_EQ(KsefMarkerChoices(), (QStringList{"KSeF", "bez KSeF", "inny dokument"}));
    EXPECT_EQ(KsefMarkerChoiceIndex(jkmKsefNumber), 0);
    EXPECT_EQ(KsefMarkerChoiceIndex(jkmOffline), 0);
    EXPECT_EQ(KsefMarkerChoiceIndex(jkmOutsideKsef), 1);
    EXPECT_EQ(KsefMarkerChoiceIndex(jkmOtherDocument), 2);
    // The first choice covers two markers, and the number decides between them: a blank one gives
    // offline. The other two choices ignore the number.
    EXPECT_EQ(KsefMarkerFromChoice(0, QStringLiteral("  ")), jkmOffline);
    EXPECT_EQ(KsefMarkerFromChoice(0, QStringLiteral("5265877635-20250826-0100001AF629-AF")), jkmKsefNumber);
    EXPECT_EQ(KsefMarkerFromChoice(1, QStringLiteral("x")), jkmOutsideKsef);
    EXPECT_EQ(KsefMarkerFromChoice(2, QString()), jkmOtherDocument);
}

} // namespace
} // namespace vendaro
