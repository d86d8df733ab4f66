/*
 * Exercises the counter badge on the taskbar: sources report a count and a hint under a key, the
 * totals feed the badge text, and listeners and the main window's icon follow the changes. All of
 * it is static state shared by the whole process, so the fixture resets it before and after each
 * test. The tests also cover opening a source through its action and the pixels of the drawn
 * badge.
 */
#include "ui/UiTestSupport.h"

#include "base/Exceptions.h"
#include "ui/framework/AppTheme.h"
#include "ui/framework/AppWindows.h"
#include "ui/widgets/AppTaskbarBadge.h"

#include <QApplication>
#include <QMainWindow>

using namespace vendaro;

namespace {

class AppTaskbarBadge : public test::TUiTest {
protected:
    void SetUp() override
    {
        TUiTest::SetUp();
        TAppTaskbarBadge::Reset();
    }
    void TearDown() override
    {
        // Lambdas registered by a test capture its locals, which are gone by now, so the badge
        // state is cleared before the base fixture takes down the rest.
        TAppTaskbarBadge::Reset();
        TUiTest::TearDown();
    }
};

TEST_F(AppTaskbarBadge, BadgeTexts)
{
    // Zero and negative counts give no text, and from 10 upwards the text stays at 9+ so that it
    // fits the small picture.
    const std::pair<int, const char*> cases[] = {{-3, ""}, {0, ""}, {1, "1"}, {9, "9"}, {10, "9+"}, {250, "9+"}};
    for (const auto& [count, text] : cases)
        EXPECT_EQ(TAppTaskbarBadge::BadgeText(count), QString::fromLatin1(text)) << count;
}

TEST_F(AppTaskbarBadge, SourcesAddUpAndTheirHintsJoin)
{
    int told = 0;
    TAppTaskbarBadge::AddListener([&told] { ++told; });
    TAppTaskbarBadge::SetSource(QStringLiteral("Wiadomosci"), 4, QStringLiteral("Nieprzeczytane wiadomości od Halvo: 4."));
    // The spaces around this hint must not reach the joined text, where a single space separates
    // the two hints.
    TAppTaskbarBadge::SetSource(QStringLiteral("Odpowiedzi"), 7, QStringLiteral(" Nowe odpowiedzi Halvo na pytania: 7. "));
    EXPECT_EQ(TAppTaskbarBadge::TotalCount(), 11);
    EXPECT_EQ(TAppTaskbarBadge::BadgeText(TAppTaskbarBadge::TotalCount()), QStringLiteral("9+"));
    EXPECT_EQ(TAppTaskbarBadge::HintText(), QStringLiteral("Nieprzeczytane wiadomości od Halvo: 4. Nowe odpowiedzi "
                                                           "Halvo na pytania: 7."));
    // Two effective changes, so two notifications.
    EXPECT_EQ(told, 2);
    // The same count and hint under another case of the key changes nothing.
    TAppTaskbarBadge::SetSource(QStringLiteral(" wiadomosci "), 4, QStringLiteral("Nieprzeczytane wiadomości od Halvo: 4."));
    EXPECT_EQ(told, 2);
    // The key differs only in case, so this updates the first source; the count is still 4 and the
    // changed hint alone is enough to notify.
    TAppTaskbarBadge::SetSource(QStringLiteral("WIADOMOSCI"), 4, QStringLiteral("inny"));
    EXPECT_EQ(told, 3);
    // A new key at zero is not stored.
    TAppTaskbarBadge::SetSource(QStringLiteral("Inne"), -2, QStringLiteral("x"));
    EXPECT_EQ(TAppTaskbarBadge::Sources().size(), 2);
    EXPECT_EQ(told, 3);
    // A source that drops to zero stays, with nothing in the hint.
    TAppTaskbarBadge::SetSource(QStringLiteral("Odpowiedzi"), 0, QString());
    EXPECT_EQ(TAppTaskbarBadge::Sources().size(), 2);
    // Of the former 11 only the 4 of the first source remain.
    EXPECT_EQ(TAppTaskbarBadge::TotalCount(), 4);
    EXPECT_EQ(told, 4);
    // A blank hint adds nothing to the joined text, while the count still goes in: 4 + 3 = 7.
    TAppTaskbarBadge::SetSource(QStringLiteral("Pusty"), 3, QStringLiteral("   "));
    EXPECT_EQ(TAppTaskbarBadge::TotalCount(), 7);
    EXPECT_EQ(TAppTaskbarBadge::HintText(), QStringLiteral("inny"));
}

TEST_F(AppTaskbarBadge, OpenRunsTheActionOfTheFirstSourceWithACount)
{
    QStringList opened;
    TAppTaskbarBadge::SetSource(QStringLiteral("Wiadomosci"), 2, QString());
    // There is a count but no action to run, so nothing can be opened.
    EXPECT_FALSE(TAppTaskbarBadge::CanOpen());
    EXPECT_FALSE(TAppTaskbarBadge::Open());
    TAppTaskbarBadge::SetSourceAction(QStringLiteral("Odpowiedzi"), [&] { opened << QStringLiteral("odpowiedzi"); });
    // An action without a count is not enough either; one source must have both.
    EXPECT_FALSE(TAppTaskbarBadge::CanOpen());
    TAppTaskbarBadge::SetSource(QStringLiteral("Odpowiedzi"), 1, QString());
    // The first source has a count of 2 but no action, so it is passed over and the second one is
    // opened.
    EXPECT_TRUE(TAppTaskbarBadge::Open());
    TAppTaskbarBadge::SetSourceAction(QStringLiteral("wiadomosci"), [&] { opened << QStringLiteral("wiadomości"); });
    // Now the first source has both, and it wins over the second although that one still has its
    // count.
    EXPECT_TRUE(TAppTaskbarBadge::Open());
    EXPECT_EQ(opened, (QStringList{QStringLiteral("odpowiedzi"), QStringLiteral("wiadomości")}));
    TAppTaskbarBadge::SetSourceAction(QStringLiteral("Wiadomosci"), nullptr);
    EXPECT_FALSE(bool(TAppTaskbarBadge::FindSourceAction(QStringLiteral("Wiadomosci"))));
    // This lookup takes the key as it is given: with the leading space it does not find the action
    // set for the second source.
    EXPECT_FALSE(bool(TAppTaskbarBadge::FindSourceAction(QStringLiteral(" Odpowiedzi"))));
}

TEST_F(AppTaskbarBadge, ListenersKeepTheirNumbersAndSurviveEachOther)
{
    // A null listener still uses up a number, which the check of the later number relies on.
    const int none = TAppTaskbarBadge::AddListener(nullptr);
    QStringList calls;
    int second = 0;
    TAppTaskbarBadge::AddListener([&] {
        calls << QStringLiteral("pierwszy");
        // An exception in one listener must neither reach the caller of SetSource nor keep the
        // later listeners from being called.
        throw Exception(QStringLiteral("awaria"));
    });
    second = TAppTaskbarBadge::AddListener([&] {
        calls << QStringLiteral("drugi");
        // The listener removes itself while the notification is still running; the third one must
        // get its call in the same round.
        TAppTaskbarBadge::RemoveListener(second);
    });
    TAppTaskbarBadge::AddListener([&] { calls << QStringLiteral("trzeci"); });
    // The throwing listener took none + 1, so this one has none + 2.
    EXPECT_EQ(second, none + 2);
    TAppTaskbarBadge::SetSource(QStringLiteral("Wiadomosci"), 1, QString());
    TAppTaskbarBadge::SetSource(QStringLiteral("Wiadomosci"), 2, QString());
    // Three calls for the first change and two for the second, since the second listener is gone
    // by then.
    EXPECT_EQ(calls, (QStringList{QStringLiteral("pierwszy"), QStringLiteral("drugi"), QStringLiteral("trzeci"),
                                  QStringLiteral("pierwszy"), QStringLiteral("trzeci")}));
    // Removing a number that was not given out must pass without an exception.
    TAppTaskbarBadge::RemoveListener(12345);
}

TEST_F(AppTaskbarBadge, TheBadgePicture)
{
    // Seven pixels is below the smallest size that is drawn, and eight is the first that gives a
    // picture.
    EXPECT_TRUE(TAppTaskbarBadge::CreateBadgeIcon(3, 7).isNull());
    EXPECT_TRUE(TAppTaskbarBadge::CreateBadgeIcon(0, 16).isNull());
    EXPECT_FALSE(TAppTaskbarBadge::CreateBadgeIcon(3, 8).isNull());
    const QImage badge = TAppTaskbarBadge::CreateBadgeIcon(3, 16);
    ASSERT_EQ(badge.size(), QSize(16, 16));
    // The badge is round, so the corners of the square image stay fully transparent.
    for (const QPoint corner : {QPoint(0, 0), QPoint(15, 0), QPoint(0, 15), QPoint(15, 15)})
        EXPECT_EQ(qAlpha(badge.pixel(corner)), 0);
    // The circle touches the middle of the left and right sides, where smoothing leaves the pixels
    // just short of the full opacity of 255.
    for (const QPoint edge : {QPoint(0, 7), QPoint(0, 8), QPoint(15, 7), QPoint(15, 8)})
        EXPECT_EQ(qAlpha(badge.pixel(edge)), 251);
    // The red of the badge where there is no digit.
    EXPECT_EQ(QColor(badge.pixel(3, 8)).rgb() & 0xFFFFFF, QColor(209, 52, 56).rgb() & 0xFFFFFF);
    // One white pixel proves that the digit was drawn; the red ground cannot match, as its green
    // part is only 52.
    bool white = false;
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x)
            white = white || (qRed(badge.pixel(x, y)) == 255 && qGreen(badge.pixel(x, y)) == 255);
    EXPECT_TRUE(white);
}

TEST_F(AppTaskbarBadge, TheMainWindowShowsTheBadgeInItsIcon)
{
    EXPECT_EQ(TAppTaskbarBadge::TaskbarWindow(), nullptr);
    QMainWindow main;
    main.setWindowIcon(QIcon(QPixmap::fromImage(LoadAppLogo())));
    SetAppMainWindow(&main);
    main.show();
    // An equal cache key later means that the original icon was put back, not that a similar one
    // was drawn.
    const qint64 plain = main.windowIcon().cacheKey();
    TAppTaskbarBadge::SetSource(QStringLiteral("Wiadomosci"), 3, QStringLiteral("Nieprzeczytane wiadomości od Halvo: 3."));
    EXPECT_NE(main.windowIcon().cacheKey(), plain);
    EXPECT_EQ(main.accessibleDescription(), QStringLiteral("Nieprzeczytane wiadomości od Halvo: 3."));
    TAppTaskbarBadge::SetSource(QStringLiteral("Wiadomosci"), 0, QString());
    EXPECT_EQ(main.windowIcon().cacheKey(), plain);
    EXPECT_EQ(main.accessibleDescription(), QString());
    // The window is a local object, so it is unregistered before it goes out of scope.
    SetAppMainWindow(nullptr);
}

} // namespace
