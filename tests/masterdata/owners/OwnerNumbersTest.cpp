// Shares and amounts as typed on the owner windows: full stop or comma,
// blanks between digit groups, a percent sign on shares, an empty amount 0.
#include "masterdata/owners/Owner.h"

#include <gtest/gtest.h>

namespace vendaro::test {
namespace {

struct TTypedCase {
    const char* Text;
    bool Parses;
    const char* Value; // when it parses
};

TEST(OwnerNumbersTest, SharesAsTyped)
{
    const TTypedCase cases[] = {
        {"33.3333 %", true, "33.3333"},
        {"33,3333", true, "33.3333"},
        {" 100 ", true, "100"},
        {"50%", true, "50"},
        {"1 000", true, "1000"},
        {"12,33335", true, "12.3334"}, // four places kept
        {"", false, nullptr},
        {"  % ", false, nullptr},
        {"12,5,0", false, nullptr},
        {"abc", false, nullptr},
    };
    for (const TTypedCase& c : cases) {
        Money share = Money::FromInt(7);
        EXPECT_EQ(TryParseShare(QString::fromUtf8(c.Text), share), c.Parses) << c.Text;
        if (c.Parses)
            EXPECT_EQ(share, Money::Parse(QString::fromLatin1(c.Value))) << c.Text;
    }
}

TEST(OwnerNumbersTest, AmountsAsTyped)
{
    const TTypedCase cases[] = {
        {"12 500,00", true, "12500"},
        {"12\xC2\xA0" "500,00", true, "12500"}, // a no-break space between thousands
        {"5652.00", true, "5652"},
        {"5652,5", true, "5652.5"},
        {"", true, "0"},
        {"   ", true, "0"},
        {"12,5,0", false, nullptr},
        {"10 zł", false, nullptr},
    };
    for (const TTypedCase& c : cases) {
        Money amount = Money::FromInt(7);
        EXPECT_EQ(TryParseAmount(QString::fromUtf8(c.Text), amount), c.Parses) << c.Text;
        EXPECT_EQ(amount, c.Parses ? Money::Parse(QString::fromLatin1(c.Value)) : Money()) << c.Text;
    }
}

TEST(OwnerNumbersTest, ShareNumbersWithoutTheSign)
{
    EXPECT_EQ(ShareNumberText(Money::FromInt(100)), QStringLiteral("100"));
    EXPECT_EQ(ShareNumberText(Money::Parse(u"33.3333")), QStringLiteral("33,3333"));
    EXPECT_EQ(SharePercentText(Money::Parse(u"12.5")), QStringLiteral("12,5%"));
}

} // namespace
} // namespace vendaro::test
