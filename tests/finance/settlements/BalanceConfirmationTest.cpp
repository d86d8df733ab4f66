// The balance confirmation letter: choosing the counterparty's items and the
// document with its balances per currency.
#include "core/print/PrintDocument.h"
#include "finance/settlements/BalanceConfirmation.h"

#include <gtest/gtest.h>

namespace vendaro::test {
namespace {

// Checks the balance confirmation letter in two steps: picking one counterparty's items from a
// list, then building the print document from items. The items and the company are made in memory,
// so no database is involved. The document test compares exact Polish texts, amounts and line
// breaks, first for invoices in two currencies and then for a single overpayment. An empty item
// list must end in an exception, since there is no balance to confirm.
QString S(const char* text) { return QString::fromUtf8(text); }
Money M(const char* text) { return Money::Parse(QString::fromLatin1(text)); }
const QDate kDay(2025, 6, 30);

// Gross and outstanding get the same amount, so the items stand for wholly unpaid invoices. A
// surplus is passed with a negative amount.
TSettlementItem Item(TSettlementSide side, const char* number, const char* outstanding, const char* taxId,
                     const char* name = "Hurtownia", const char* currency = "PLN", bool surplus = false)
{
    TSettlementItem i;
    i.Side = side;
    i.Number = S(number);
    i.Counterparty = S(name);
    i.TaxId = S(taxId);
    i.IssueDate = QDate(2025, 5, 2);
    i.Gross = M(outstanding);
    i.Outstanding = M(outstanding);
    i.CurrencyCode = S(currency);
    i.Surplus = surplus;
    return i;
}

TCompany Company()
{
    TCompany c;
    c.ShortName = S("Firma");
    c.Name = S("Firma sp. z o.o.");
    c.Nip = S("5261040828");
    c.AddressLine1 = S("ul. Polna 1");
    c.AddressLine2 = S("00-001 Warszawa");
    return c;
}

TEST(BalanceConfirmation, ItemsOfTheCounterparty)
{
    // One item per matching rule: dashes in the tax id, a country prefix, surrounding spaces, no
    // tax id at all, and the same name under a different tax id.
    const TSettlementItems items{Item(ssReceivable, "A", "1", "526-025-09-95"), Item(ssPayable, "B", "1", "pl5260250995"),
                                 Item(ssReceivable, "C", "1", " 5260250995 "), Item(ssReceivable, "D", "1", "", "hurtownia"),
                                 Item(ssReceivable, "E", "1", "7740001454", "Hurtownia")};
    const TSettlementItems byNip = BalanceConfirmationItems(items, S("5260250995"), S("x"));
    // Dashes and spaces are ignored, so A and C match. B does not, because the prefix counts as
    // part of the id.
    ASSERT_EQ(byNip.size(), 2);
    EXPECT_EQ(byNip[0].Number, S("A"));
    EXPECT_EQ(byNip[1].Number, S("C"));
    // With the prefix given, B is the one match; the case of the letters makes no difference.
    EXPECT_EQ(BalanceConfirmationItems(items, S("PL5260250995"), S("x")).size(), 1);
    // With no tax id to look for, the name decides, ignoring case, and items that carry a tax id
    // are passed over.
    const TSettlementItems byName = BalanceConfirmationItems(items, S(""), S("HURTOWNIA"));
    ASSERT_EQ(byName.size(), 1); // the namesake with a tax id is left out
    EXPECT_EQ(byName[0].Number, S("D"));
}

TEST(BalanceConfirmation, Document)
{
    // Both sides appear in both currencies, with opposite signs: 1000 - 300 = 700 in PLN and 10 -
    // 40 = -30 in EUR.
    const TSettlementItems items{Item(ssReceivable, "FV/1", "1000", "5260250995"),
                                 Item(ssPayable, "FZ/1", "300", "5260250995"),
                                 Item(ssReceivable, "FV/E", "10", "5260250995", "Hurtownia", "EUR"),
                                 Item(ssPayable, "FZ/E", "40", "5260250995", "Hurtownia", "EUR")};
    const TPrintDocument doc =
        BalanceConfirmationDocument(items, Company(), S("Hurtownia"), S(" 526 "), kDay, S(" 61 1090 "), S(" 7/2025 "));
    // The spaces around the number are gone from the title, and further down also those around the
    // bank account.
    EXPECT_EQ(doc.Title, S("Potwierdzenie salda nr 7/2025"));
    EXPECT_EQ(doc.Subtitle, S("na dzień 2025.06.30"));
    EXPECT_FALSE(doc.Landscape);
    const TPrintSection& s = doc.Sections[0];
    EXPECT_EQ(s.Title, S("Nierozliczone faktury"));
    ASSERT_EQ(s.Pairs.size(), 5);
    EXPECT_EQ(s.Pairs[0].Value, S("Firma sp. z o.o."));
    EXPECT_EQ(s.Pairs[1].Value, S("ul. Polna 1 00-001 Warszawa"));
    // The ten-digit company id is printed in groups, while the counterparty's " 526 " does not fit
    // that pattern and stays as entered.
    EXPECT_EQ(s.Pairs[2].Value, S("526-104-08-28"));
    EXPECT_EQ(s.Pairs[4].Value, S(" 526 "));
    ASSERT_EQ(s.Rows.size(), 4);
    EXPECT_EQ(s.Rows[1].Cells[0], S("zobowiązanie"));
    ASSERT_EQ(s.Totals.size(), 2); // EUR before PLN
    EXPECT_EQ(s.Totals[0].Cells, (QStringList{S("Saldo EUR"), QString(), QString(), QString(), S("należności 10,00"),
                                              S("zobowiązania 40,00"), S("-30,00")}));
    EXPECT_EQ(s.Totals[1].Cells[6], S("700,00"));
    // The notes give the balance without a sign and say in words whom it favours, whereas the
    // total row keeps -30,00. Lines are joined with \r\n, so the comparison depends on the exact
    // line ends.
    EXPECT_TRUE(s.Notes.startsWith(S("Saldo w EUR: 30,00 (na Państwa korzyść).\r\nSaldo w PLN: 700,00 (na naszą "
                                     "korzyść).\r\nWedług naszych ksiąg na dzień 2025.06.30 powyższe faktury nie "
                                     "zostały rozliczone.")));
    EXPECT_TRUE(s.Notes.contains(S(" w ciągu 14 dni. Wpłaty prosimy kierować na rachunek 61 1090.\r\n\r\n")));
    EXPECT_TRUE(s.Notes.contains(S("\r\n[  ] Nie potwierdzamy salda - przyczyny niezgodności: ") + QString(42, u'.')));
    EXPECT_TRUE(s.Notes.endsWith(S("\r\ndata, pieczęć i podpis kontrahenta")));

    // One overpayment, with no tax id, no bank account and no letter number, to see which parts of
    // the document drop out.
    TSettlementItems withSurplus{Item(ssReceivable, "Wyciąg", "-5", "", "Klient", "PLN", true)};
    const TPrintDocument surplus =
        BalanceConfirmationDocument(withSurplus, Company(), S("Klient"), S(""), kDay, S(""), S(""));
    EXPECT_EQ(surplus.Title, S("Potwierdzenie salda"));
    EXPECT_EQ(surplus.Sections[0].Title, S("Nierozliczone faktury i nadpłaty"));
    // Four pairs instead of five: the counterparty's tax id line is left out when it is empty.
    EXPECT_EQ(surplus.Sections[0].Pairs.size(), 4);
    EXPECT_EQ(surplus.Sections[0].Rows[0].Cells[0], S("nadpłata"));
    EXPECT_TRUE(surplus.Sections[0].Notes.contains(S("powyższe faktury i nadpłaty (kwoty ujemne) nie zostały")));
    // Without an account number the request for payment would point nowhere, so the sentence is
    // omitted.
    EXPECT_FALSE(surplus.Sections[0].Notes.contains(S("Wpłaty prosimy")));
    try {
        BalanceConfirmationDocument({}, Company(), S("Klient"), S(""), kDay, S(""), S(""));
        // Reached only if nothing was thrown; without it the test would pass even if the empty
        // list were accepted.
        ADD_FAILURE() << "no exception";
    } catch (const EBalanceConfirmationError& e) {
        EXPECT_EQ(e.Message(), S("Klient nie ma nierozliczonych faktur na dzień 2025.06.30."));
    }
}

} // namespace
} // namespace vendaro::test
