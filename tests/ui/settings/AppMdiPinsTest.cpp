/*
 * Tests pinned windows: which can be pinned, what is stored for a user, and what opens again after
 * login. Each test gets a full main window with pins initialized on its manager, and a modal
 * runner that records dialogs and does not show them. A pin is kept under the key of the ribbon
 * command that opened the window, not under the window's own key. Opening pinned windows is left
 * to the event loop, so tests call Settle before they count windows.
 */
#include "ui/grid/GridTestSupport.h"
#include "ui/ribbon/RibbonTestSupport.h"

#include "ui/framework/AppDialog.h"
#include "ui/framework/AppMdi.h"
#include "ui/framework/AppModal.h"
#include "ui/ribbon/AppRibbon.h"
#include "ui/settings/AppMdiPins.h"
#include "ui/settings/AppUserSettings.h"

#include <QApplication>
#include <QTabWidget>
#include <QToolButton>

using namespace vendaro;
using namespace vendaro::test;

namespace {

class AppMdiPins : public TGridTest {
protected:
    TTestMainWindow Window;
    QStringList Infos;
    // The window comes before the pins, which need its manager and put their button into its tab
    // header.
    void SetUp() override
    {
        TGridTest::SetUp();
        Window.Create();
        TAppMdiPins::Initialize(Window.Manager, QStringLiteral("Vendaro"));
        // Answers every modal dialog with OK straight away, as a real one would block the test.
        // Title and message of the program's own message boxes are kept in Infos.
        SetModalRunner([this](QDialog& dialog) {
            if (auto* box = qobject_cast<TfrmAppDialog*>(&dialog))
                Infos << box->Options().Title + QStringLiteral(": ") + box->Options().Message;
            return int(mrOk);
        });
    }
    // Pins end before the window is destroyed, as they refer to its tabs and manager. The settings
    // store is emptied so that one test's pins do not reach the next.
    void TearDown() override
    {
        TAppMdiPins::Finalize();
        ClearUserSettingsStore();
        Window.Destroy();
        TGridTest::TearDown();
    }
    // Several rounds, because handling one event may post another, such as opening a pinned
    // window.
    static void Settle()
    {
        for (int i = 0; i < 3; ++i)
            QApplication::processEvents();
    }
    // The raw stored text, separators included, so tests can check the exact format and not just
    // the parsed keys.
    QString Stored() { return ReadUserSetting(TAppMdiPins::SettingKey(), QString()); }
    QString ActiveKey() { return TAppMdi::KeyOf(Window.Tabs->currentWidget()); }
};

TEST_F(AppMdiPins, AWindowOpenedFromTheRibbonIsPinnedAndUnpinned)
{
    TAppMdiPins::SetUser(QStringLiteral("anna"));
    QToolButton* pin = TAppMdiPins::PinButton();
    ASSERT_NE(pin, nullptr);
    EXPECT_EQ(Window.Tabs->cornerWidget(Qt::TopRightCorner)->findChild<QToolButton*>(QStringLiteral("AppMdiPinButton")),
              pin);
    Window.Invoices->Click();
    Settle();
    EXPECT_EQ(ActiveKey(), QStringLiteral("FAKTURY"));
    // An empty reason means that the window can be pinned.
    EXPECT_EQ(TAppMdiPins::CannotPinReason(), QString());
    EXPECT_FALSE(TAppMdiPins::IsActivePinned());
    EXPECT_EQ(pin->toolTip(), QStringLiteral("Przypnij okno pinezką - otworzy się samo po zalogowaniu do programu "
                                             "(dla zalogowanego użytkownika)."));
    pin->click();
    // The key is the command's name and not FAKTURY, so the next login can open the window by way
    // of the command.
    EXPECT_EQ(TAppMdiPins::PinnedKeys(), QStringList{QStringLiteral("btnFakturySprzedazy")});
    EXPECT_TRUE(TAppMdiPins::IsActivePinned());
    EXPECT_EQ(pin->toolTip(), QStringLiteral("Okno przypięte pinezką - otwiera się samo po zalogowaniu do programu. "
                                             "Kliknij, żeby je odpiąć."));
    Window.Purchases->Click();
    Settle();
    TAppMdiPins::TogglePin();
    // Keys are joined with CR LF in the order of pinning, with no separator at the end.
    EXPECT_EQ(Stored(), QStringLiteral("btnFakturySprzedazy\r\nbtnFakturyZakupu"));
    // No function to make a form is needed, as the window is already open and is only brought to
    // the front. The toggle then unpins this one and leaves the other.
    TAppMdi::ShowWindow(QStringLiteral("FAKTURY"), nullptr);
    EXPECT_TRUE(TAppMdiPins::IsActivePinned());
    TAppMdiPins::TogglePin();
    EXPECT_EQ(Stored(), QStringLiteral("btnFakturyZakupu"));
    EXPECT_TRUE(Infos.isEmpty());
}

TEST_F(AppMdiPins, WindowsThatCannotBePinnedSayWhy)
{
    // No user is logged in at this point either, but the missing window is the reason given first.
    TAppMdiPins::TogglePin();
    EXPECT_EQ(Infos.value(0), QStringLiteral("Pinezka: Brak otwartego okna do przypięcia."));
    Window.Invoices->Click();
    Settle();
    EXPECT_EQ(TAppMdiPins::CannotPinReason(),
              QStringLiteral("Okna przypina zalogowany użytkownik - zaloguj się do programu."));
    TAppMdiPins::SetUser(QStringLiteral("anna"));
    // Opened directly, without a click on a ribbon command, so there is no command that a pin
    // could repeat.
    TAppMdi::ShowWindow(QStringLiteral("INNE"), [] { return new TfrmTestInvoices(nullptr, 3); });
    Settle();
    EXPECT_EQ(TAppMdiPins::CannotPinReason(),
              QStringLiteral("To okno otwarto spoza wstążki (np. z innego okna). Otwórz je przyciskiem na wstążce - "
                             "wtedy jest możliwość przypięcia go pinezką."));
    Window.AskBeforePurchases = true;
    Window.Purchases->Click();
    Settle();
    EXPECT_EQ(Window.QuestionsAsked, 1);
    EXPECT_EQ(ActiveKey(), QStringLiteral("ZAKUPY"));
    EXPECT_EQ(TAppMdiPins::CannotPinReason(),
              QStringLiteral("To okno otwiera się po pytaniu (np. wyborze albo ostrzeżeniu), więc nie ma możliwości "
                             "otwierania go samoczynnie po zalogowaniu. Jeżeli przy kolejnym otwarciu z wstążki pytania "
                             "nie będzie, jest możliwość przypięcia go pinezką."));
    // Toggling a window that cannot be pinned leaves the list of pins empty.
    TAppMdiPins::TogglePin();
    EXPECT_TRUE(TAppMdiPins::PinnedKeys().isEmpty());
    Window.AskBeforePurchases = false;
    // The window is still open from before. Its reason reflects the latest click, so one click
    // without a question makes it fit for pinning.
    Window.Purchases->Click();
    Settle();
    EXPECT_EQ(TAppMdiPins::CannotPinReason(), QString());
}

TEST_F(AppMdiPins, PinnedWindowsOpenAfterTheNextLoginInPinningOrder)
{
    SetUserSettingsStore(QStringLiteral("anna"), nullptr);
    // Bare line feeds and an empty last line are accepted on reading, although the pins themselves
    // write CR LF.
    WriteUserSetting(TAppMdiPins::SettingKey(), QStringLiteral("btnFakturyZakupu\nbtnFakturySprzedazy\n"));
    EXPECT_TRUE(TAppMdiPins::SetUser(QStringLiteral("anna")));
    // SetUser has only scheduled the opening; the windows appear once events run.
    EXPECT_EQ(TAppMdi::Count(), 0);
    Settle();
    EXPECT_EQ(TAppMdi::Count(), 2);
    EXPECT_EQ(Window.Tabs->count(), 2);
    EXPECT_EQ(TAppMdi::KeyOf(Window.Tabs->widget(0)), QStringLiteral("ZAKUPY"));
    // Tabs follow the stored order, purchases first, and the first pinned window ends up active
    // instead of the last one opened.
    EXPECT_EQ(ActiveKey(), QStringLiteral("ZAKUPY"));
    EXPECT_TRUE(TAppMdiPins::IsActivePinned());
    // The same user again opens nothing, unless all windows were closed.
    EXPECT_FALSE(TAppMdiPins::SetUser(QStringLiteral("anna")));
    EXPECT_TRUE(TAppMdi::CloseAll());
    Settle();
    EXPECT_TRUE(TAppMdiPins::SetUser(QStringLiteral("anna")));
    Settle();
    EXPECT_EQ(TAppMdi::Count(), 2);
}

TEST_F(AppMdiPins, LostItemsAreDroppedAndEarlierKeysRewritten)
{
    SetUserSettingsStore(QStringLiteral("ola"), nullptr);
    WriteUserSetting(TAppMdiPins::SettingKey(), QStringLiteral("btnUsuniety\r\nbtnStaraFaktura"));
    // The alias has to be known before SetUser, which reads the stored keys and translates them.
    TAppMdiPins::AddItemAlias(QStringLiteral("btnStaraFaktura"), Window.Invoices);
    TAppMdiPins::SetUser(QStringLiteral("ola"));
    // The earlier key is rewritten straight away, in the store too. The key without a command
    // stays until the windows are opened, and is dropped only then.
    EXPECT_EQ(TAppMdiPins::PinnedKeys(),
              (QStringList{QStringLiteral("btnUsuniety"), QStringLiteral("btnFakturySprzedazy")}));
    EXPECT_EQ(Stored(), QStringLiteral("btnUsuniety\r\nbtnFakturySprzedazy"));
    Settle();
    EXPECT_EQ(TAppMdiPins::PinnedKeys(), QStringList{QStringLiteral("btnFakturySprzedazy")});
    EXPECT_EQ(Stored(), QStringLiteral("btnFakturySprzedazy"));
    EXPECT_EQ(TAppMdi::Count(), 1);
}

TEST_F(AppMdiPins, ItemKeysAndReachableItems)
{
    TAppBarItem* unnamed = Window.Manager->AddButton(QString(), QStringLiteral("Nowa"), aiAdd);
    TAppBar* group = Window.SalesTab->Groups().value(0);
    group->Links().Add(unnamed);
    // A command without a name is identified by the caption of its group and its own, joined with
    // a bar. That key therefore changes when either caption does.
    EXPECT_EQ(TAppMdiPins::ItemKey(unnamed), QStringLiteral("Faktury|Nowa"));
    EXPECT_EQ(TAppMdiPins::ItemKey(Window.Invoices), QStringLiteral("btnFakturySprzedazy"));
    EXPECT_TRUE(TAppMdiPins::IsReachable(Window.Invoices));
    // Hiding the tab cuts off the way through the ribbon. A link on the quick access toolbar is
    // enough to make the command reachable again.
    Window.SalesTab->SetVisible(false);
    EXPECT_FALSE(TAppMdiPins::IsReachable(Window.Invoices));
    Window.Ribbon->QuickAccessToolbar()->Links().Add(Window.Invoices);
    EXPECT_TRUE(TAppMdiPins::IsReachable(Window.Invoices));
    Window.Invoices->SetEnabled(false);
    // A disabled command counts as unreachable even though a visible link to it remains.
    EXPECT_FALSE(TAppMdiPins::IsReachable(Window.Invoices));
    // This one is enabled, but its only place is the hidden tab.
    EXPECT_FALSE(TAppMdiPins::IsReachable(Window.Contractors));
}

TEST_F(AppMdiPins, FinalizeGivesTheTabHeaderBack)
{
    // TearDown calls Finalize once more after this, so a second call has to do no harm.
    TAppMdiPins::Finalize();
    QWidget* corner = Window.Tabs->cornerWidget(Qt::TopRightCorner);
    ASSERT_NE(corner, nullptr);
    // The undock button is the corner widget itself again, not part of a container shared with the
    // pin button.
    EXPECT_EQ(corner->objectName(), QStringLiteral("AppMdiUndockButton"));
    EXPECT_EQ(TAppMdiPins::PinButton(), nullptr);
    // After Finalize a login schedules nothing.
    EXPECT_FALSE(TAppMdiPins::SetUser(QStringLiteral("anna")));
}

} // namespace
