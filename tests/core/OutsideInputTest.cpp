/*
 * Checks the functions that take in data from other systems: JSON with limits on depth and size,
 * text cut down for messages, the UTF-8 check, the Retry-After header, and the wording of
 * durations and sizes. Most tests run a table of inputs around the limits. For Retry-After the
 * parsed seconds feed two further functions, one that clamps the wait and one that tells whether
 * it was out of range. RetryTimeText depends on the program clock, so its test fixes the clock and
 * resets it.
 */
#include "core/OutsideInput.h"

#include "base/Clock.h"

#include <QTimeZone>

#include <gtest/gtest.h>

#include <string>

namespace vendaro {
namespace {

// Wraps inner in depth pairs of brackets: Nested(3) gives [[[1]]].
std::string Nested(int depth, const std::string& inner = "1")
{
    return std::string(size_t(depth), '[') + inner + std::string(size_t(depth), ']');
}

TEST(OutsideJson, NestingIsCountedOutsideStringsOnly)
{
    struct TCase {
        std::string Text;
        int Limit;
        bool Within;
    };
    // The limit itself is still allowed: 64 levels pass at 64 and 65 do not. An object counts as a
    // level too, so {"a": ...} around 63 arrays makes 64. In the last row three brackets that are
    // never closed already exceed 2, so the count cannot wait for the closing ones.
    const std::vector<TCase> cases = {
        {Nested(64), 64, true},
        {Nested(65), 64, false},
        {"{\"a\":" + Nested(63) + "}", 64, true},
        {"{\"a\":" + Nested(64) + "}", 64, false},
        {"\"" + std::string(1000, '[') + "\"", 2, true},     // brackets inside a string
        {"[\"\\\"[[[[\", [1]]", 2, true},                   // an escaped quote does not end the string
        {"]]]]][[", 2, true},                               // malformed, but not deep
        {"[[[", 2, false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(JsonNestingWithin(c.Text, c.Limit), c.Within) << c.Text.substr(0, 40);
}

TEST(OutsideJson, DeepOrLargeAnswersAreRefusedWithoutCrashing)
{
    // The ordered type copies a deep member recursively while parsing: this crashed.
    const std::string deep = "{\"b\":" + Nested(70000) + ",\"a\":1}";
    // Refusal shows as a discarded value, nlohmann's mark for a failed parse, and not as an
    // exception. The two JSON types and the QString overload are checked separately.
    EXPECT_TRUE(ParseOutsideJson(deep).is_discarded());
    EXPECT_TRUE(ParseOutsidePlainJson(deep).is_discarded());
    EXPECT_TRUE(ParseOutsideJson(QString::fromStdString(deep)).is_discarded());

    // 60 arrays and the object around them make 61 levels, which the default limit must let
    // through.
    const nlohmann::ordered_json ok = ParseOutsideJson(std::string("{\"b\":") + Nested(60) + ",\"a\":1}");
    ASSERT_TRUE(ok.is_object());
    EXPECT_EQ(ok["a"].get<int>(), 1);

    // The text is 2004 characters long: 2000 letters, two quotes and two brackets. It is therefore
    // over the limit of 1000 and under the one of 4000.
    const std::string large = "[\"" + std::string(2000, 'x') + "\"]";
    EXPECT_TRUE(ParseOutsideJson(large, 1000).is_discarded());
    EXPECT_TRUE(ParseOutsideJson(large, 4000).is_array());
    EXPECT_TRUE(ParseOutsideJson(std::string("nie json")).is_discarded());
}

TEST(OutsideJson, OnlyScalarsAreWrittenOut)
{
    const nlohmann::ordered_json value =
        nlohmann::ordered_json::parse(R"({"s":"tekst","n":12,"f":1.5,"t":true,"z":null,"a":[1],"o":{"x":1}})");
    EXPECT_EQ(OutsideJsonScalarText(value["s"]), QStringLiteral("tekst"));
    EXPECT_EQ(OutsideJsonScalarText(value["n"]), QStringLiteral("12"));
    EXPECT_EQ(OutsideJsonScalarText(value["f"]), QStringLiteral("1.5"));
    EXPECT_EQ(OutsideJsonScalarText(value["t"]), QStringLiteral("true"));
    // Null, arrays and objects give an empty text, so a caller cannot tell them apart by the
    // result.
    EXPECT_EQ(OutsideJsonScalarText(value["z"]), QString());
    EXPECT_EQ(OutsideJsonScalarText(value["a"]), QString());
    EXPECT_EQ(OutsideJsonScalarText(value["o"]), QString());
}

TEST(OutsideText, ExcerptIsShortAndClean)
{
    // Runs of blanks and control characters shrink to one blank and the ends are trimmed. The zero
    // character does not cut the text short, as QStringLiteral takes its length from the literal.
    EXPECT_EQ(OutsideExcerpt(QStringLiteral(" Błąd\r\nserwera\t\u0000 x ")), QStringLiteral("Błąd serwera x"));
    const QString longText = QString(100000, u'a');
    const QString excerpt = OutsideExcerpt(longText, 50);
    // The dots count towards the limit: 47 letters and "..." make 50. A text of exactly 50
    // characters, below, stays whole.
    EXPECT_EQ(excerpt.size(), 50);
    EXPECT_TRUE(excerpt.endsWith(QStringLiteral("...")));
    EXPECT_EQ(OutsideExcerpt(QString(50, u'b'), 50), QString(50, u'b'));
    // U+0085 and U+2028 break lines as well, so replacing the ASCII control characters alone would
    // not do.
    EXPECT_EQ(ControlCharsToSpaces(QStringLiteral("a\rb\nc\u0085d\u2028e\tf")), QStringLiteral("a b c d e f"));
}

TEST(OutsideText, Utf8Check)
{
    // The letter d is written as \x64 because a plain d after \xB3 would be read as another hex
    // digit of that escape.
    EXPECT_TRUE(IsValidUtf8(QByteArray("Hurtownia \xC5\x81\xC3\xB3\x64\xC5\xBA")));
    EXPECT_TRUE(IsValidUtf8(QByteArray("\xEF\xBB\xBF<a/>")));
    EXPECT_FALSE(IsValidUtf8(QByteArray("Hurtowni\xB9")));       // Windows-1250 "ą"
    EXPECT_FALSE(IsValidUtf8(QByteArray("\xC5")));               // cut in the middle of a letter
    EXPECT_FALSE(IsValidUtf8(QByteArray("\xED\xA0\x80")));       // a surrogate
}

TEST(OutsideRetryAfter, ReadWithoutOverflowAndClamped)
{
    const QDateTime now(QDate(2026, 12, 18), QTime(10, 0), QTimeZone::utc());
    // Seconds is the parsed value, with -1 for a header that cannot be read. Wait is that value
    // held between 1 and 3600, and Beyond tells that it was above 3600.
    struct TCase {
        QString Header;
        int Seconds;
        int Wait;
        bool Beyond;
    };
    // 3600 is still in range and 3601 is not. 2147484 fits an int as seconds, but as milliseconds
    // it would exceed 2147483647. The 23-digit number must saturate instead of wrapping. A date is
    // measured from now, 10:00 UTC, so 10:02 GMT gives 120; a past date gives 0, as -1 is kept for
    // unreadable headers.
    const std::vector<TCase> cases = {
        {QStringLiteral("0"), 0, 1, false},
        {QStringLiteral("1"), 1, 1, false},
        {QStringLiteral("3600"), 3600, 3600, false},
        {QStringLiteral("3601"), 3601, 3600, true},
        {QStringLiteral("99999999"), 99999999, 3600, true},
        {QStringLiteral("2147484"), 2147484, 3600, true},
        {QStringLiteral("99999999999999999999999"), kRetryAfterSaturationSeconds, 3600, true},
        {QStringLiteral("-5"), -1, 1, false},
        {QStringLiteral("abc"), -1, 1, false},
        {QStringLiteral("1.5"), -1, 1, false},
        {QString(), -1, 1, false},
        {QStringLiteral("Fri, 18 Dec 2026 10:02:00 GMT"), 120, 120, false},
        {QStringLiteral("Fri, 18 Dec 2026 12:00:00 GMT"), 7200, 3600, true},
        {QStringLiteral("Thu, 17 Dec 2026 10:00:00 GMT"), 0, 1, false},
    };
    for (const TCase& c : cases) {
        const int seconds = ParseRetryAfter(c.Header, now);
        EXPECT_EQ(seconds, c.Seconds) << c.Header.toStdString();
        EXPECT_EQ(ClampRetryAfter(seconds), c.Wait) << c.Header.toStdString();
        EXPECT_EQ(RetryAfterBeyondRange(seconds), c.Beyond) << c.Header.toStdString();
    }
}

TEST(OutsideRetryAfter, TimeToTryAgainShowsTheDayWhenNotToday)
{
    Clock::SetFixed(QDateTime(QDate(2026, 12, 18), QTime(10, 0)));
    EXPECT_EQ(RetryTimeText(300), QStringLiteral("10:05"));
    // 99999999 s are 1157 days, 9 h 46 min 39 s. From 10:00 on 18 December 2026 that leads to
    // 19:46 on 17 February 2030, and the seconds are dropped.
    EXPECT_EQ(RetryTimeText(99999999), QStringLiteral("17.02.2030 19:46"));
    Clock::Reset();
}

TEST(OutsideLimits, TextsOfTheLimits)
{
    // 1500 ms must not be cut down to 1 s.
    EXPECT_EQ(DurationText(1500), QStringLiteral("2 s"));
    EXPECT_EQ(DurationText(DefaultHttpLimits(hrkQuery).DeadlineMs), QStringLiteral("2 min"));
    EXPECT_EQ(DurationText(DefaultHttpLimits(hrkFile).DeadlineMs), QStringLiteral("3 h"));
    EXPECT_EQ(ByteSizeText(DefaultHttpLimits(hrkQuery).MaxAnswerBytes), QStringLiteral("32 MB"));
    // The units step by 1024: 65536 bytes are 64 KB, while 1000 bytes stay below one KB.
    EXPECT_EQ(ByteSizeText(64 * 1024), QStringLiteral("64 KB"));
    EXPECT_EQ(ByteSizeText(1000), QStringLiteral("1000 B"));
    // Uploads get the longest time of the requests held in memory.
    EXPECT_GT(DefaultHttpLimits(hrkUpload).DeadlineMs, DefaultHttpLimits(hrkDownload).DeadlineMs);
    EXPECT_GT(DefaultHttpLimits(hrkDownload).DeadlineMs, DefaultHttpLimits(hrkQuery).DeadlineMs);
}

} // namespace
} // namespace vendaro
