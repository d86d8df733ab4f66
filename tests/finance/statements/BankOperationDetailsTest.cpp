// The MT940 details field and the split-payment message read from a title.
#include "finance/statements/BankOperationDetails.h"

#include <gtest/gtest.h>

namespace vendaro::test {

namespace {

// Failures about the amount's text would come from Money::Parse itself, so the expected amounts
// below go through the same reading as the program's own.
Money M(const char* text) { return Money::Parse(QString::fromLatin1(text)); }

// One row of the ReadsSubfields table. Name labels the row in a failure message, while Name_ is
// the counterparty name expected from the parse.
struct TDetailsCase {
    const char* Name;
    QStringList Lines;
    QString Code;
    QString Title;
    QString Name_;
    QString Address;
    QString Account;
    QString Details;
};

TEST(BankOperationDetails, ReadsSubfields)
{
    // The account is put together from two subfields: 30 gives 10901014 and 31 gives
    // 0000071219812874, so the first row expects the 24 digits 109010140000071219812874. In that
    // row the text of 00 stays out of the title because 20 and 21 supply it, while the second row
    // has neither and takes its title from 00.
    const TDetailsCase cases[] = {
        {"code 020 with ~, sort code and short account",
         {QStringLiteral("020~00PRZELEW~20Faktura FV/1/2024 ~21za styczeń~3010901014"),
          QStringLiteral("~310000071219812874~32Hurtownia Łódź ~33sp. z o.o.~29ul. Długa 1")},
         QStringLiteral("020"), QStringLiteral("Faktura FV/1/2024 za styczeń"),
         QStringLiteral("Hurtownia Łódź sp. z o.o."), QStringLiteral("ul. Długa 1"),
         QStringLiteral("109010140000071219812874"),
         QStringLiteral("020~00PRZELEW~20Faktura FV/1/2024 ~21za styczeń~3010901014~310000071219812874~32Hurtownia "
                        "Łódź ~33sp. z o.o.~29ul. Długa 1")},
        {"^ first, title from 00, name from 27 and 28, IBAN in 38",
         {QStringLiteral("^00OPŁATA ^27Bank ^28Polski^38PL61 1090 1014 0000 0712 1981 2874")},
         QString(), QStringLiteral("OPŁATA"), QStringLiteral("Bank Polski"), QString(),
         QStringLiteral("61109010140000071219812874"),
         QStringLiteral("^00OPŁATA ^27Bank ^28Polski^38PL61 1090 1014 0000 0712 1981 2874")},
        {"a value split over lines, a repeated ~20, a 1A piece",
         {QStringLiteral("152?20Zapłata za fak"), QStringLiteral("turę 7?20/2024?1Aignored?31611090101400000712198128"),
          QStringLiteral("74")},
         QStringLiteral("152"), QStringLiteral("Zapłata za fakturę 7/2024"), QString(), QString(),
         QStringLiteral("61109010140000071219812874"),
         QStringLiteral("152?20Zapłata za fakturę 7?20/2024?1Aignored?3161109010140000071219812874")},
    };
    for (const TDetailsCase& c : cases) {
        TBankOperation operation;
        // Lines holding subfields are joined with nothing between them. In the third row "fak" and
        // "turę 7" become "fakturę 7", the second ?20 appends "/2024", and the account cut before
        // its last two digits is whole again. Details keeps the joined text with its separators,
        // even the ?1A piece that reaches no other field.
        ParseDetails(c.Lines, operation);
        EXPECT_EQ(operation.Code, c.Code) << c.Name;
        EXPECT_EQ(operation.Title, c.Title) << c.Name;
        EXPECT_EQ(operation.CounterpartyName, c.Name_) << c.Name;
        EXPECT_EQ(operation.CounterpartyAddress, c.Address) << c.Name;
        EXPECT_EQ(operation.CounterpartyAccount, c.Account) << c.Name;
        EXPECT_EQ(operation.Details, c.Details) << c.Name;
        EXPECT_FALSE(operation.SplitPayment) << c.Name;
    }
}

TEST(BankOperationDetails, FreeTextIsDetailsAndTitle)
{
    TBankOperation operation;
    operation.Code = QStringLiteral("kept");
    // Without subfields the lines are joined by a space and the ends are trimmed, unlike the
    // subfield lines above. The code set beforehand stays because free text supplies none.
    ParseDetails({QStringLiteral("  Wpłata własna"), QStringLiteral("na rachunek  ")}, operation);
    EXPECT_EQ(operation.Details, QStringLiteral("Wpłata własna na rachunek"));
    EXPECT_EQ(operation.Title, operation.Details);
    EXPECT_EQ(operation.Code, QStringLiteral("kept"));
    // A separator beyond the fourth character is no separator.
    ParseDetails({QStringLiteral("ABCDE~20x")}, operation);
    // Five characters stand before the tilde here, against three in "020~00", so the whole text
    // becomes the title and replaces the one left by the first call.
    EXPECT_EQ(operation.Title, QStringLiteral("ABCDE~20x"));
}

TEST(BankOperationDetails, ReadsTheSplitPaymentMessage)
{
    // The invoice runs up to /TXT/ or to the end of the text, so the slashes inside FV/1/2024
    // belong to it. An amount that can't be read, such as "1 234,00" or one too large, leaves a
    // zero VAT but still marks a split payment. A missing /IDC/ leaves the tax id empty, whereas
    // without /INV/ nothing is filled at all.
    const struct {
        QString Title;
        bool Split;
        Money Vat;
        QString TaxId;
        QString Invoice;
    } cases[] = {
        {QStringLiteral("/VAT/23,00/IDC/5261040828/INV/FV/1/2024/TXT/Zapłata"), true, M("23"),
         QStringLiteral("5261040828"), QStringLiteral("FV/1/2024")},
        {QStringLiteral("/vat/1.5/idc/5261040828/inv/fv/2/2024"), true, M("1.5"), QStringLiteral("5261040828"),
         QStringLiteral("fv/2/2024")},
        {QStringLiteral("/VAT/1 234,00/IDC/1/INV/A"), true, Money(), QStringLiteral("1"), QStringLiteral("A")},
        {QStringLiteral("/VAT/99999999999999999999,00/INV/A"), true, Money(), QString(), QStringLiteral("A")},
        {QStringLiteral("/VAT/23,00/IDC/5261040828 zapłata"), false, Money(), QString(), QString()},
        {QStringLiteral("/VAT/ 7,5 /INV/ X /TXT/y"), true, M("7.5"), QString(), QStringLiteral("X")},
    };
    for (const auto& c : cases) {
        TBankOperation operation;
        operation.Title = c.Title;
        ReadSplitPaymentMessage(operation);
        EXPECT_EQ(operation.SplitPayment, c.Split) << c.Title.toStdString();
        EXPECT_EQ(operation.SplitVat, c.Vat) << c.Title.toStdString();
        EXPECT_EQ(operation.SplitTaxId, c.TaxId) << c.Title.toStdString();
        EXPECT_EQ(operation.SplitInvoice, c.Invoice) << c.Title.toStdString();
    }
    // A message read from a :86: title.
    TBankOperation operation;
    // ParseDetails reads the split message by itself once the title is complete. Subfields 20 and
    // 21 join to "/INV/FV 9/TXT/towar", so the invoice ends before the mark that came from the
    // second subfield.
    ParseDetails({QStringLiteral("~20/VAT/46,00/IDC/5261040828/INV/FV 9~21/TXT/towar")}, operation);
    EXPECT_TRUE(operation.SplitPayment);
    EXPECT_EQ(operation.SplitVat, M("46"));
    EXPECT_EQ(operation.SplitInvoice, QStringLiteral("FV 9"));
}

TEST(BankOperationDetails, SplitPaymentFieldKeepsTheTextsCase)
{
    // The third argument lists the marks that end a value. With a slash, "/idc/ab12/x" is cut to
    // "ab12", and when no end mark follows the value runs to the end of the text.
    const QStringList slash{QStringLiteral("/")};
    EXPECT_EQ(SplitPaymentField(QStringLiteral("/idc/ab12/x"), QStringLiteral("/IDC/"), slash), QStringLiteral("ab12"));
    EXPECT_EQ(SplitPaymentField(QStringLiteral("/IDC/ab12"), QStringLiteral("/IDC/"), slash), QStringLiteral("ab12"));
    EXPECT_EQ(SplitPaymentField(QStringLiteral("nothing"), QStringLiteral("/IDC/"), slash), QString());
    // A letter that grows when upper-cased does not shift the cut.
    EXPECT_EQ(SplitPaymentField(QStringLiteral("Straße /inv/ FV/1 /txt/x"), QStringLiteral("/INV/"),
                                {QStringLiteral("/TXT/")}),
              QStringLiteral("FV/1"));
}

} // namespace

} // namespace vendaro::test
