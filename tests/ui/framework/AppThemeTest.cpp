/*
 * Checks the theme mode, the colours and palette that follow from it, the listeners told of a
 * change and the Polish texts for the toolkit. SetAppThemeMode is the entry point: it applies the
 * mode at once, tells the listeners and stores the number when asked to. In system mode the answer
 * comes from a replaceable probe, so the tests do not depend on the desktop's settings. Mode and
 * probe are global state, and the probe is reset after each test.
 */
#include "ui/UiTestSupport.h"
#include "ui/framework/AppSettings.h"
#include "ui/framework/AppTexts.h"
#include "ui/framework/AppTheme.h"

#include <QApplication>
#include <QCoreApplication>
#include <QStyle>

using namespace vendaro;

namespace {

class AppThemeTest : public test::TUiTest {
protected:
    void TearDown() override
    {
        // Removes a test's probe before the base class cleans up, so that its fixed answer does
        // not reach later tests.
        SetSystemDarkThemeProbe(nullptr);
        TUiTest::TearDown();
    }
};

// Counts the palette changes it is told about.
class TListener : public QObject {
public:
    void Changed() { ++Calls; }
    int Calls = 0;
};

TEST_F(AppThemeTest, StoredModeOutOfRangeFollowsTheSystem)
{
    // One value above the range and one below it; both must fall back to the system mode.
    for (const int stored : {5, -1}) {
        TAppFormState::WriteInteger(QString(), QStringLiteral("TrybWygladu"), stored);
        EXPECT_EQ(ReadAppThemeMode(), tmSystem) << stored;
    }
    TAppFormState::WriteInteger(QString(), QStringLiteral("TrybWygladu"), 2);
    EXPECT_EQ(ReadAppThemeMode(), tmDark);
    SetAppThemeMode(tmLight, true);
    // The mode is stored as a number, 1 for light and 2 for dark; the true passed above asks for
    // the write.
    EXPECT_EQ(TAppFormState::ReadInteger(QString(), QStringLiteral("TrybWygladu"), -1), 1);
    QStringList captions;
    FillAppThemeModeCaptions(captions);
    EXPECT_EQ(captions, (QStringList{QStringLiteral("Jak w systemie"), QStringLiteral("Jasny"), QStringLiteral("Ciemny")}));
}

TEST_F(AppThemeTest, PaletteAndColoursFollowTheMode)
{
    SetAppThemeMode(tmDark, false);
    EXPECT_TRUE(IsAppThemeDark());
    EXPECT_EQ(ThemeErrorColor(), QColor(255, 107, 107));
    EXPECT_EQ(ThemeWarningColor(), QColor(252, 225, 0));
    EXPECT_EQ(ThemeTextColor(), QColor(230, 230, 230));
    // The application palette is already changed when SetAppThemeMode returns, with no events
    // processed.
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(43, 43, 43));
    SetAppThemeMode(tmLight, false);
    EXPECT_FALSE(IsAppThemeDark());
    EXPECT_EQ(ThemeErrorColor(), QColor(209, 28, 28));
    EXPECT_EQ(ThemeSuccessColor(), QColor(3, 156, 35));
    EXPECT_EQ(ThemeWarningColor(), QColor(138, 83, 0));
    EXPECT_EQ(ThemeTextColor(), QColor(32, 32, 32));
    EXPECT_EQ(QApplication::palette().color(QPalette::Window), QColor(243, 243, 243));
    EXPECT_EQ(QApplication::style()->name().toLower(), QStringLiteral("fusion"));
}

TEST_F(AppThemeTest, ListenersAreToldOnceAndAModeChangeAloneStillTellsThem)
{
    TListener listener;
    AddThemeListener(&listener, &TListener::Changed);
    // The same object and method registered twice count as one listener, so the next change raises
    // Calls by 1, not by 2.
    AddThemeListener(&listener, &TListener::Changed);
    SetAppThemeMode(tmDark, false);
    EXPECT_EQ(listener.Calls, 1);
    // The system is dark too: the palette stays, the listeners still hear of it.
    SetSystemDarkThemeProbe([] { return true; });
    SetAppThemeMode(tmSystem, false);
    EXPECT_TRUE(IsAppThemeDark());
    EXPECT_EQ(listener.Calls, 2);
    SetSystemDarkThemeProbe([] { return false; });
    // Replacing the probe and changing the mode together add one call, from 2 to 3.
    SetAppThemeMode(tmLight, false);
    EXPECT_EQ(listener.Calls, 3);
    // One removal is enough even after the double registration.
    RemoveThemeListener(&listener, &TListener::Changed);
    SetAppThemeMode(tmDark, false);
    EXPECT_EQ(listener.Calls, 3);
}

TEST_F(AppThemeTest, ToolkitTextsArePolish)
{
    EXPECT_EQ(AppPolishText(QStringLiteral("Customize Quick Access Toolbar")), QStringLiteral("Dostosuj pasek szybkiego dostępu"));
    // The %s placeholder has to survive translation, since the caller fills it in later.
    EXPECT_EQ(AppPolishText(QStringLiteral("Are you sure you want to reset the changes made to the '%s' toolbar?")),
              QStringLiteral("Czy na pewno przywrócić pasek narzędzi „%s” do stanu początkowego (zmiany zostaną utracone)?"));
    EXPECT_EQ(AppPolishText(QStringLiteral("OK")), QStringLiteral("OK"));
    EXPECT_EQ(AppPolishText(QStringLiteral("Cancel")), QStringLiteral("Anuluj"));
    EXPECT_EQ(AppPolishText(QStringLiteral("Today")), QStringLiteral("Dziś"));
    EXPECT_EQ(AppPolishText(QStringLiteral("<No data to display>")), QStringLiteral("<Brak danych>"));
    EXPECT_EQ(AppPolishText(QStringLiteral("Close tab")), QStringLiteral("Zamknij zakładkę"));
    // A text without a translation comes back unchanged, so the function can be given any string.
    EXPECT_EQ(AppPolishText(QStringLiteral("Not in the table")), QStringLiteral("Not in the table"));
    // Installed: the toolkit's own widgets ask for the same texts.
    EXPECT_EQ(QCoreApplication::translate("QShortcut", "Cancel"), QStringLiteral("Anuluj"));
    // The context name plays no part in the lookup: an arbitrary one finds the translation too.
    EXPECT_EQ(QCoreApplication::translate("AnyContext", "Show Ribbon"), QStringLiteral("Pokaż wstążkę"));
}

} // namespace
