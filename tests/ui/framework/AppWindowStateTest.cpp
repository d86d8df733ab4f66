/*
 * Checks how windows store their placement and splitter positions and take them back when
 * reopened. Hiding or closing a form writes its values under a key ending in its class name, and
 * showing another form of that class reads them. Most tests therefore let the first form go out of
 * scope and then open a second one. The placement arithmetic is tested on plain rectangles,
 * without a window. The rest use the settings file of the test run.
 */
#include "ui/UiTestSupport.h"
#include "ui/framework/AppCodeForm.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppSettings.h"
#include "ui/framework/AppWindowState.h"
#include "ui/framework/AppWindows.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QSettings>
#include <QSplitter>

using namespace vendaro;

namespace {

class AppWindowStateTest : public test::TUiTest {};

// A list window: it holds a grid, so its height is its own.
class TfrmRegister : public TAppCodeForm {
    Q_OBJECT
public:
    TfrmRegister() : TAppCodeForm(nullptr, QStringLiteral("Rejestr VAT"), QStringLiteral("Sprzedaż"))
    {
        FSplitter = new QSplitter(Qt::Horizontal, this);
        FSplitter->addWidget(new QLabel(QStringLiteral("Filtry"), FSplitter));
        FSplitter->addWidget(new TAppGridView(FSplitter));
        // The grid's pane takes the extra width, so the first pane keeps the size a test gives it
        // when the form is resized.
        FSplitter->setStretchFactor(1, 1);
        AddItem(Body(), FSplitter, QString(), ahClient);
        Body()->SetControlStretch(FSplitter, 1);
    }
    QSplitter* FSplitter;
};

// A small entry window without elastic content.
class TfrmSmall : public TAppCodeForm {
    Q_OBJECT
public:
    TfrmSmall() : TAppCodeForm(nullptr, QStringLiteral("Kurs waluty"))
    {
        AddText(Body(), QStringLiteral("Kod:"), 3, 80);
    }
};

TEST(AppFormStatePlacement, ArithmeticOfStoredPlacements)
{
    const QRect work(0, 0, 1920, 1040);
    // Saved at 125 %: 1000 x 625 pixels are 800 x 500 at 100 %.
    const TStoredPlacement saved = TAppFormState::PlacementOf(QRect(100, 100, 1000, 625), 125, false);
    // The centre is 100 + 1000 / 2 = 600 across and 100 + 625 / 2 = 412 down, the half pixel being
    // dropped. The sizes at 100 % are 1000 * 100 / 125 = 800 and 625 * 100 / 125 = 500.
    EXPECT_EQ(saved.CenterX, 600);
    EXPECT_EQ(saved.CenterY, 412);
    EXPECT_EQ(saved.Width100, 800);
    EXPECT_EQ(saved.Height100, 500);
    EXPECT_EQ(saved.WidthPx, 1000);
    QRect rect;
    // At the scale it was saved at, the placement gives back the same rectangle, without loss from
    // the dropped half pixel.
    ASSERT_TRUE(TAppFormState::PlacementRect(saved, 125, work, rect));
    EXPECT_EQ(rect, QRect(100, 100, 1000, 625));
    ASSERT_TRUE(TAppFormState::PlacementRect(saved, 100, work, rect));
    EXPECT_EQ(rect.size(), QSize(800, 500));
    // At another scale the size comes from the 100 % values: 800 * 1.5 = 1200 and 500 * 1.5 = 750.
    ASSERT_TRUE(TAppFormState::PlacementRect(saved, 150, work, rect));
    EXPECT_EQ(rect.size(), QSize(1200, 750));

    TStoredPlacement small = saved;
    // A 100 % width below 100 makes the whole placement unusable.
    small.Width100 = 99;
    EXPECT_FALSE(TAppFormState::PlacementRect(small, 125, work, rect));
    TStoredPlacement noPixels = saved;
    // A pixel width below 100 is merely ignored: the size is worked out again as 800 * 1.25 by 500
    // * 1.25.
    noPixels.WidthPx = 99;
    ASSERT_TRUE(TAppFormState::PlacementRect(noPixels, 125, work, rect));
    EXPECT_EQ(rect.size(), QSize(1000, 625));  // from the 100 % size

    // Larger than the work area and centred outside it, at (3000, 1900). The rectangle is cut down
    // and moved inside, not refused.
    TStoredPlacement huge = TAppFormState::PlacementOf(QRect(1500, 900, 3000, 2000), 100, true);
    ASSERT_TRUE(TAppFormState::PlacementRect(huge, 100, work, rect));
    EXPECT_EQ(rect, work);
}

TEST_F(AppWindowStateTest, SettingsValuesReadWithDefaults)
{
    EXPECT_EQ(TAppFormState::ReadInteger(QStringLiteral("Okna\\x"), QStringLiteral("Brak"), 7), 7);
    TAppFormState::WriteInteger(QStringLiteral("Okna\\x"), QStringLiteral("Liczba"), 42);
    TAppFormState::WriteString(QStringLiteral("Okna\\x"), QStringLiteral("Tekst"), QStringLiteral("Zażółć"));
    EXPECT_EQ(TAppFormState::ReadInteger(QStringLiteral("Okna\\x"), QStringLiteral("Liczba"), 0), 42);
    EXPECT_EQ(TAppFormState::ReadString(QStringLiteral("Okna\\x"), QStringLiteral("Tekst"), QString()), QStringLiteral("Zażółć"));
    // A stored text that is not a number counts as missing, so the default 3 is returned.
    EXPECT_EQ(TAppFormState::ReadInteger(QStringLiteral("Okna\\x"), QStringLiteral("Tekst"), 3), 3);
    EXPECT_EQ(TAppFormState::KeyPath(QStringLiteral("Okna\\x")), QStringLiteral("Software\\Halvo Software\\Okna\\x"));
    // Deleting a key takes its subkeys along, so the values under Okna\x are gone as well.
    TAppFormState::DeleteKey(QStringLiteral("Okna"));
    EXPECT_EQ(TAppFormState::ReadInteger(QStringLiteral("Okna\\x"), QStringLiteral("Liczba"), 0), 0);
    // The values live in the test's own settings file, never in the real home.
    EXPECT_TRUE(OpenAppSettings()->fileName().startsWith(test::UiSettingsFolder()));
}

TEST_F(AppWindowStateTest, PlacementWithoutUsableValuesIsNotUsed)
{
    TfrmRegister form;
    QRect rect;
    // Starts as true to show that LoadPlacement resets it even when it returns false.
    bool maximized = true;
    const QString key = QStringLiteral("Okna\\test\\Brak");
    TAppFormState::WriteInteger(key, QStringLiteral("SrodekX"), 100);
    TAppFormState::WriteInteger(key, QStringLiteral("SrodekY"), 100);
    // A centre alone is not enough; without a width and height there is nothing to restore.
    EXPECT_FALSE(TAppFormState::LoadPlacement(&form, key, rect, maximized));
    EXPECT_FALSE(maximized);
    TAppFormState::WriteInteger(key, QStringLiteral("Szerokosc"), 500);
    TAppFormState::WriteInteger(key, QStringLiteral("Wysokosc"), 400);
    EXPECT_TRUE(TAppFormState::LoadPlacement(&form, key, rect, maximized));
    // A centre on no monitor.
    TAppFormState::WriteInteger(key, QStringLiteral("SrodekX"), -5000);
    // The size is still good, so the centre alone causes the refusal.
    EXPECT_FALSE(TAppFormState::LoadPlacement(&form, key, rect, maximized));
}

TEST_F(AppWindowStateTest, WindowReopensWhereTheUserLeftIt)
{
    int pane = 0;
    {
        TfrmRegister form;
        EXPECT_EQ(WindowStateKey(&form), QStringLiteral("Okna\\test_ui\\TfrmRegister"));
        form.show();
        QApplication::processEvents();
        // Set after show(), because showing applies the stored or fitted placement and would
        // replace an earlier geometry.
        form.setGeometry(60, 50, 700, 500);
        QApplication::processEvents();
        form.FSplitter->setSizes({150, 500});
        // The splitter may adjust the sizes it is asked for, so the real width is read back and
        // used for the comparison.
        pane = form.FSplitter->sizes().value(0);
        form.close();
    }
    EXPECT_EQ(TAppFormState::ReadInteger(QStringLiteral("Okna\\test_ui\\TfrmRegister"), QStringLiteral("Szerokosc"), 0), 700);
    EXPECT_EQ(TAppFormState::ReadInteger(QStringLiteral("Okna\\test_ui\\TfrmRegister"), QStringLiteral("Rozdzielacz1"), 0), pane);
    TfrmRegister again;
    again.show();
    QApplication::processEvents();
    EXPECT_EQ(again.geometry(), QRect(60, 50, 700, 500));
    EXPECT_EQ(again.FSplitter->sizes().value(0), pane);
}

TEST_F(AppWindowStateTest, StoredSplitterLeavesTheOtherPaneItsMinimumAndSixtyPixels)
{
    // Far wider than the form, so the value has to be limited when it is restored.
    TAppFormState::WriteInteger(QStringLiteral("Okna\\test_ui\\TfrmRegister"), QStringLiteral("Rozdzielacz1"), 5000);
    TfrmRegister form;
    form.show();
    QApplication::processEvents();
    QWidget* other = form.FSplitter->widget(1);
    // For example, a form 640 wide whose grid asks for at least 100 leaves at most 640 - 100 - 60
    // = 480 for the first pane.
    const int room = form.width() - other->minimumSizeHint().width() - 60;
    const QList<int> sizes = form.FSplitter->sizes();
    EXPECT_LE(sizes.value(0), room);
    EXPECT_GE(sizes.value(1), other->minimumSizeHint().width());
}

TEST_F(AppWindowStateTest, ScaleChangeReopensProportionallyWithinTheWorkArea)
{
    {
        TfrmRegister form;
        form.show();
        QApplication::processEvents();
        form.setGeometry(100, 80, 500, 400);
        // Hiding is enough to store the placement; the form need not be closed.
        form.hide();
    }
    ChangeWindowScale(150, false);
    TfrmRegister again;
    again.show();
    QApplication::processEvents();
    const QRect work = WorkAreaOf(&again);
    // 500 x 400 at 150 % is 750 x 600, with each side limited by the work area of the screen in
    // use.
    EXPECT_EQ(again.width(), std::min(750, work.width()));
    EXPECT_EQ(again.height(), std::min(600, work.height()));
    EXPECT_TRUE(work.contains(again.geometry()));
}

TEST_F(AppWindowStateTest, WindowWithoutElasticContentKeepsItsFittedHeight)
{
    int fitted = 0;
    {
        TfrmSmall form;
        form.show();
        QApplication::processEvents();
        fitted = form.height();
        // Both sides are changed, but only the width of 720 comes back; the height is fitted to
        // the content again.
        form.setGeometry(30, 40, 720, fitted + 200);
        form.hide();
    }
    TfrmSmall again;
    again.show();
    QApplication::processEvents();
    EXPECT_EQ(again.width(), 720);
    EXPECT_EQ(again.height(), fitted);
}

TEST_F(AppWindowStateTest, CtrlShiftOpensTheFittedDefaultAndDialogsAreNotRemembered)
{
    {
        TfrmRegister form;
        form.show();
        QApplication::processEvents();
        form.setGeometry(10, 10, 760, 560);
        form.hide();
    }
    // Reports the keys as held down without a real keyboard.
    SetCtrlShiftProbe([] { return true; });
    TfrmRegister skipped;
    skipped.show();
    QApplication::processEvents();
    EXPECT_EQ(skipped.size(), QSize(640, 480));
    skipped.hide();
    // A form opened this way still stores its size on hiding, so 640 replaces the earlier 760.
    EXPECT_EQ(TAppFormState::ReadInteger(QStringLiteral("Okna\\test_ui\\TfrmRegister"), QStringLiteral("Szerokosc"), 0), 640);

    TfrmAppDialog dialog;
    EXPECT_FALSE(CanRememberWindow(&dialog));
    EXPECT_FALSE(RestoreWindowState(&dialog));
}

TEST_F(AppWindowStateTest, ClosingNeverFailsBecauseOfTheSettingsFile)
{
    // A folder where the settings file is expected: nothing can be written.
    const QString file = OpenAppSettings()->fileName();
    // The file has to go first, since a folder cannot be created under a name that a file already
    // uses.
    QFile::remove(file);
    ASSERT_TRUE(QDir().mkpath(file));
    {
        TfrmRegister form;
        form.show();
        QApplication::processEvents();
        // Closing tries to store the placement at a path that cannot be written; the test passes
        // only if no exception escapes.
        form.close();
    }
    // This variant reports the failed write through its return value.
    EXPECT_FALSE(TAppFormState::TryWriteInteger(QStringLiteral("Okna"), QStringLiteral("X"), 1));
    // Frees the path again, so that later tests can create their settings file there.
    QDir(file).removeRecursively();
}

} // namespace

#include "AppWindowStateTest.moc"
