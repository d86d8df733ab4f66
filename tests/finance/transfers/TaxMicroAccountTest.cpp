// The tax micro-account of a NIP or PESEL and the period code of a tax
// transfer. The check digits are verified here by the bank's own rule (the
// number moved behind "PL" and its digits, modulo 97 gives 1), computed in
// chunks of nine digits rather than the code's digit at a time.
#include "base/Exceptions.h"
#include "finance/transfers/TaxMicroAccount.h"
#include "support/Raised.h"

#include <gtest/gtest.h>

namespace vendaro::test {

namespace {

QString L(const char* text) { return QString::fromUtf8(text); }

// ISO 13616 on a Polish NRB: the 24 digits, "2521" for PL, the two check digits.
int IbanRemainder(const QString& nrb)
{
    const QString digits = nrb.mid(2) + QStringLiteral("2521") + nrb.left(2);
    qint64 rest = 0;
    for (int i = 0; i < digits.size(); i += 9) {
        const QString chunk = digits.mid(i, 9);
        qint64 scale = 1;
        for (int k = 0; k < chunk.size(); ++k)
            scale *= 10;
        rest = (rest * scale + chunk.toLongLong()) % 97;
    }
    return int(rest);
}

} // namespace

TEST(TaxMicroAccountTest, AccountsOfValidNipsAndPesels)
{
    struct TCase {
        const char* Identifier;
        bool Nip;
        const char* Expected; // the digits after the check digits
    };
    const std::vector<TCase> cases{
        {"5260250995", true, "101000712222526025099500"},
        {"1234563218", true, "101000712222123456321800"},
        {"7740001454", true, "101000712222774000145400"},
        {"9542751368", true, "101000712222954275136800"},
        {"PL 526-025-09-95", true, "101000712222526025099500"},
        {"44051401359", false, "101000712221440514013590"},
        {"02070803628", false, "101000712221020708036280"},
        {"90090515836", false, "101000712221900905158360"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Identifier);
        const QString account = c.Nip ? TaxMicroAccountForNip(L(c.Identifier)) : TaxMicroAccountForPesel(L(c.Identifier));
        ASSERT_EQ(account.size(), 26);
        EXPECT_EQ(account.mid(2), L(c.Expected));
        EXPECT_EQ(IbanRemainder(account), 1);
    }
    // Worked out by hand once: 101000712222526025099500252100 mod 97 = 56.
    EXPECT_EQ(TaxMicroAccountForNip(L("5260250995")), L("42101000712222526025099500"));
}

TEST(TaxMicroAccountTest, InvalidIdentifiersGiveNoAccount)
{
    struct TCase {
        const char* Identifier;
        bool Nip;
    };
    const std::vector<TCase> cases{
        {"1234567890", true},  // the weighted sum leaves 10
        {"5260250994", true},  // wrong check digit
        {"526025099", true},   // nine digits
        {"52602509A5", true},  // a letter
        {"", true},
        {"44051401358", false}, // wrong check digit
        {"4405140135", false},  // ten digits
        {"4405140135X", false}, // a letter
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Identifier);
        if (c.Nip) {
            EXPECT_FALSE(MicroAccountNipValid(L(c.Identifier)));
            EXPECT_TRUE(TaxMicroAccountForNip(L(c.Identifier)).isEmpty());
        } else {
            EXPECT_FALSE(MicroAccountPeselValid(L(c.Identifier)));
            EXPECT_TRUE(TaxMicroAccountForPesel(L(c.Identifier)).isEmpty());
        }
    }
    // The check takes the text as it is: a NIP with dashes is not ten digits.
    EXPECT_FALSE(MicroAccountNipValid(L("526-025-09-95")));
    EXPECT_TRUE(MicroAccountNipValid(L("5260250995")));
    EXPECT_TRUE(MicroAccountPeselValid(L("44051401359")));
}

TEST(TaxMicroAccountTest, ThePeriodOfATaxTransfer)
{
    struct TCase {
        int Year;
        int Month;
        bool Quarterly;
        const char* Expected;
    };
    const std::vector<TCase> cases{{2025, 6, true, "25K02"},  {2025, 3, false, "25M03"}, {2026, 1, true, "26K01"},
                                   {2026, 12, true, "26K04"}, {2030, 12, false, "30M12"}, {2009, 10, true, "09K04"}};
    for (const TCase& c : cases)
        EXPECT_EQ(TaxTransferPeriod(c.Year, c.Month, c.Quarterly), L(c.Expected)) << c.Year << "/" << c.Month;
    for (const int month : {0, 13, -1})
        EXPECT_EQ(Raised<EArgumentOutOfRangeError>([&] { TaxTransferPeriod(2025, month, false); }),
                  QStringLiteral("Nieprawidłowy miesiąc okresu: %1.").arg(month));
}

} // namespace vendaro::test
