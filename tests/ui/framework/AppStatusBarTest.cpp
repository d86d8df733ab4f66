/*
 * Checks the status bar's panels: their widths, hints, warning colour, elided texts and
 * separators. LayoutMainStatusBar gives widths by position, so the order of the AddPanel calls
 * decides which panel gets which rule. Text, hint and colour are then changed through helper
 * functions that also accept a null panel. Widths given by the layout and visibility are read only
 * after the window is shown, because before that Qt has not laid the bar out.
 */
#include "ui/UiTestSupport.h"
#include "ui/framework/AppStatusBar.h"
#include "ui/framework/AppTheme.h"

#include <QApplication>
#include <QBoxLayout>
#include <QFrame>
#include <QHelpEvent>
#include <QLabel>
#include <QMainWindow>
#include <QToolTip>

using namespace vendaro;

namespace {

class AppStatusBarTest : public test::TUiTest {};

TEST_F(AppStatusBarTest, MainPanelsGetTheirWidthsOnlyWhereTheyExist)
{
    QMainWindow window;
    auto* bar = new TAppStatusBar;
    window.setStatusBar(bar);
    QLabel* user = bar->AddPanel(QStringLiteral("Użytkownik: Admin"));
    QLabel* company = bar->AddPanel(QStringLiteral("Firma: ACME"));
    // Only two panels exist yet, so the rules for later positions have nothing to act on and must
    // be passed over.
    LayoutMainStatusBar(bar);
    EXPECT_EQ(bar->PanelCount(), 2);
    EXPECT_EQ(user->minimumWidth(), 280);
    EXPECT_EQ(user->maximumWidth(), 280);
    EXPECT_EQ(company->minimumWidth(), 120);
    // The second panel has a minimum but no upper limit, and its stretch lets it take the spare
    // width.
    EXPECT_EQ(company->maximumWidth(), QWIDGETSIZE_MAX);
    EXPECT_EQ(bar->PanelLayout()->stretch(bar->PanelLayout()->indexOf(company)), 200);

    QLabel* period = bar->AddPanel();
    QLabel* messages = bar->AddPanel();
    LayoutMainStatusBar(bar);
    // The window is not shown yet, so width() may not reflect the rule; a maximum of 140 is
    // accepted as well.
    EXPECT_EQ(period->width() == 140 || period->maximumWidth() == 140, true);
    EXPECT_EQ(messages->minimumWidth(), 240);
    QLabel* tab = bar->AddPanel();
    LayoutTabStatusPanel(tab);
    EXPECT_EQ(tab->minimumWidth(), 120);
    window.resize(1400, 500);
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(user->width(), 280);
    EXPECT_GE(company->width(), 120);
}

TEST_F(AppStatusBarTest, PanelsHaveTheirOwnHintsAndWarningColour)
{
    TAppStatusBar bar;
    bar.setToolTip(QStringLiteral("Pasek stanu"));
    QLabel* panel = bar.AddPanel(QStringLiteral("Baza: biuro.db"));
    SetStatusPanelHint(panel, QStringLiteral("Plik bazy danych"));
    EXPECT_EQ(StatusPanelHint(panel), QStringLiteral("Plik bazy danych"));
    // An empty hint clears the panel's own, and the bar's tooltip must not be reported in its
    // place.
    SetStatusPanelHint(panel, QString());
    EXPECT_EQ(StatusPanelHint(panel), QString());
    SetStatusPanelHint(nullptr, QStringLiteral("nic"));

    // Kept so that switching the warning off can be compared with the colour the panel really had.
    const QColor normal = panel->palette().color(QPalette::WindowText);
    SetStatusPanelWarning(panel, true);
    EXPECT_EQ(panel->palette().color(QPalette::WindowText), ThemeWarningColor());
    SetStatusPanelWarning(panel, false);
    EXPECT_EQ(panel->palette().color(QPalette::WindowText), normal);
    SetStatusPanelWarning(nullptr, true);
}

TEST_F(AppStatusBarTest, ATextWiderThanItsFixedPanelIsElidedAndWholeInTheHint)
{
    QMainWindow window;
    auto* bar = new TAppStatusBar;
    window.setStatusBar(bar);
    const QString text = QStringLiteral("Użytkownik: Administrator (Admin) (administrator) - zalogowany od rana");
    // The cast is not checked at run time; it holds only while AddPanel creates TAppStatusPanel
    // objects.
    auto* user = static_cast<TAppStatusPanel*>(bar->AddPanel(text));
    bar->AddPanel(QStringLiteral("Baza danych: SQLite"));
    LayoutMainStatusBar(bar);  // the user's panel keeps its fixed width
    window.resize(1400, 500);
    window.show();
    QApplication::processEvents();
    EXPECT_EQ(user->width(), 280);
    // Eliding affects only what is drawn: text() still returns the whole string.
    EXPECT_EQ(user->text(), text);
    EXPECT_TRUE(user->IsElided());
    QHelpEvent help(QEvent::ToolTip, QPoint(5, 5), user->mapToGlobal(QPoint(5, 5)));
    // The event is handled inside this call, so the tooltip's text can be read straight away.
    QApplication::sendEvent(user, &help);
    EXPECT_EQ(QToolTip::text(), text);
    QToolTip::hideText();

    user->setText(QStringLiteral("Użytkownik: Admin"));
    EXPECT_FALSE(user->IsElided());
}

TEST_F(AppStatusBarTest, AnEmptyPanelHidesWithItsSeparator)
{
    QMainWindow window;
    auto* bar = new TAppStatusBar;
    window.setStatusBar(bar);
    bar->AddPanel(QStringLiteral("Użytkownik: Admin"));
    QLabel* tab = bar->AddPanel();
    window.show();
    QApplication::processEvents();
    auto separators = [bar] {
        int shown = 0;
        // QLabel derives from QFrame, so the search also finds the panels; the VLine shape picks
        // out the separators.
        for (auto* line : bar->findChildren<QFrame*>())
            if (line->frameShape() == QFrame::VLine && line->isVisible())
                ++shown;
        return shown;
    };
    // A panel added without text is still shown with its separator. It hides only when
    // SetStatusPanelText gives it an empty text.
    EXPECT_EQ(separators(), 1);
    SetStatusPanelText(tab, QString());
    EXPECT_FALSE(tab->isVisible());
    EXPECT_EQ(separators(), 0);
    SetStatusPanelText(tab, QStringLiteral("Zapisano."));
    EXPECT_TRUE(tab->isVisible());
    EXPECT_EQ(tab->text(), QStringLiteral("Zapisano."));
    EXPECT_EQ(separators(), 1);
    SetStatusPanelText(nullptr, QStringLiteral("nic"));
}

} // namespace
