/*
 * Checks the window registry TAppMdi, which opens each feature window once per key and keeps it as
 * a tab, as a free window or, when the main window has no tabs, as a modal dialog. The fixture
 * builds a main window with tabs and a status bar and registers it before TAppMdi starts; each
 * test then opens small invoice forms through Open. The registry is static, so its windows and
 * callbacks have to be cleared after every test. Closing, docking and status messages are followed
 * from the form to the registry and on to the main window.
 */
#include "ui/UiTestSupport.h"
#include "base/Exceptions.h"
#include "ui/framework/AppCodeForm.h"
#include "ui/framework/AppMdi.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppStatusBar.h"
#include "ui/framework/AppTheme.h"
#include "ui/framework/AppWindows.h"

#include <QApplication>
#include <QLabel>
#include <QMainWindow>
#include <QPointer>
#include <QPushButton>
#include <QTabWidget>

using namespace vendaro;

namespace {

// A feature window: "Anuluj" without an action and "Zamknij" with mrOk.
class TfrmInvoices : public TAppCodeForm {
public:
    explicit TfrmInvoices(const QString& subtitle = QStringLiteral("Sprzedaż"))
        : TAppCodeForm(nullptr, QStringLiteral("Faktury"), subtitle)
    {
        AddGrid(Body(), 200);
        FCancel = AddFooterButton(QStringLiteral("Anuluj"), aiCancel, nullptr, mrCancel);
        FClose = AddFooterButton(QStringLiteral("Zamknij"), aiExit, nullptr, mrOk);
    }
    QPushButton* FCancel;
    QPushButton* FClose;
    // Set by a test to make CanClose answer no, as a window with unfinished work might.
    bool Refuse = false;

protected:
    bool CanClose() override { return !Refuse; }
};

// The main window: tabs in the middle, a status bar below.
class AppMdiTest : public test::TUiTest {
protected:
    void SetUp() override
    {
        TUiTest::SetUp();
        FMain = new QMainWindow;
        // The tabs and the status bar must be in place before Initialize, which receives the
        // finished main window.
        FMain->setCentralWidget(new QTabWidget);
        FBar = new TAppStatusBar;
        FMain->setStatusBar(FBar);
        FMain->resize(1000, 700);
        SetAppMainWindow(FMain);
        TAppMdi::Initialize(FMain);
        FMain->show();
    }
    void TearDown() override
    {
        // The feature windows go first, then the registry lets go of the main window, and only
        // then is that window deleted.
        TAppMdi::FreeAll();
        TAppMdi::Finalize();
        // The callbacks are static and hold references to local variables of the test that set
        // them, so they must not survive into the next one.
        TAppMdi::OnWindowsChanged = nullptr;
        TAppMdi::OnWindowShown = nullptr;
        delete FMain;
        TUiTest::TearDown();
    }
    // The builder runs only when the key has no window yet, so the counter tells how many forms
    // were really created.
    QWidget* Open(const QString& key, int* built = nullptr, const QString& subtitle = QStringLiteral("Sprzedaż"))
    {
        return TAppMdi::ShowWindow(key, [built, subtitle]() -> QWidget* {
            if (built)
                ++*built;
            return new TfrmInvoices(subtitle);
        });
    }

    QMainWindow* FMain = nullptr;
    TAppStatusBar* FBar = nullptr;
};

TEST_F(AppMdiTest, AWindowOpensOnceAndComesToFront)
{
    int built = 0;
    QStringList shown;
    TAppMdi::OnWindowShown = [&](const QString& key, QWidget*) { shown.append(key); };
    ASSERT_TRUE(TAppMdi::IsTabbed());
    QWidget* invoices = Open(QStringLiteral("INVOICES"), &built);
    QWidget* purchases = Open(QStringLiteral("PURCHASES"), &built);
    ASSERT_NE(invoices, nullptr);
    EXPECT_EQ(TAppMdi::Tabs()->currentWidget(), purchases);
    EXPECT_EQ(Open(QStringLiteral("INVOICES"), &built), invoices);
    // Three calls but two forms: the third found its key and only brought the existing tab
    // forward.
    EXPECT_EQ(built, 2);
    EXPECT_EQ(TAppMdi::Tabs()->currentWidget(), invoices);
    EXPECT_EQ(TAppMdi::Find(QStringLiteral("INVOICES")), invoices);
    EXPECT_EQ(TAppMdi::Find(QStringLiteral("invoices")), nullptr);  // keys compare exactly
    EXPECT_EQ(TAppMdi::KeyOf(purchases), QStringLiteral("PURCHASES"));
    EXPECT_EQ(TAppMdi::KeyOf(nullptr), QString());
    EXPECT_EQ(TAppMdi::Keys(), (QStringList{QStringLiteral("INVOICES"), QStringLiteral("PURCHASES")}));
    EXPECT_EQ(TAppMdi::Count(), 2);
    EXPECT_EQ(TAppMdi::WindowCount(), 2);
    // Bringing a window to front is reported too, so the first key appears twice.
    EXPECT_EQ(shown, (QStringList{QStringLiteral("INVOICES"), QStringLiteral("PURCHASES"), QStringLiteral("INVOICES")}));
    EXPECT_EQ(TAppMdi::Tabs()->tabText(0), QStringLiteral("Faktury"));
    // A missing builder and a builder that returns nothing both give a null result instead of an
    // error.
    EXPECT_EQ(TAppMdi::ShowWindow(QStringLiteral("NONE"), nullptr), nullptr);
    EXPECT_EQ(TAppMdi::ShowWindow(QStringLiteral("NONE"), [] { return static_cast<QWidget*>(nullptr); }), nullptr);
    QApplication::processEvents();
    test::SaveSnapshot(FMain, QStringLiteral("main-tabs"));
}

TEST_F(AppMdiTest, TabsLoseTheirHeaderAndTheirCancelButton)
{
    auto* form = static_cast<TfrmInvoices*>(Open(QStringLiteral("INVOICES")));
    EXPECT_TRUE(form->Header()->isHidden());
    EXPECT_TRUE(form->IsFooterCompact());
    EXPECT_TRUE(form->FCancel->isHidden());
    EXPECT_FALSE(form->FClose->isHidden());
    // The full title joins title and subtitle, while the tab itself shows only the title.
    EXPECT_EQ(TAppMdi::WindowTitle(form), QStringLiteral("Faktury - Sprzedaż"));
    int changes = 0;
    TAppMdi::OnWindowsChanged = [&] { ++changes; };
    // Turns null when the form is destroyed, so it can be checked after the form itself may no
    // longer be touched.
    QPointer<QWidget> guard(form);
    form->FClose->click();
    // The closed form is deleted through a deferred event, so that event is sent here explicitly
    // before the checks.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(guard.isNull());
    EXPECT_EQ(TAppMdi::Count(), 0);
    EXPECT_EQ(TAppMdi::Tabs()->count(), 0);
    EXPECT_GE(changes, 1);
}

TEST_F(AppMdiTest, AWindowThatRefusesStaysOpenAndRegistered)
{
    auto* refusing = static_cast<TfrmInvoices*>(Open(QStringLiteral("INVOICES")));
    // Held by a guarded pointer because CloseAll is going to delete this window.
    QPointer<QWidget> other = Open(QStringLiteral("PURCHASES"));
    refusing->Refuse = true;
    const int before = AppCloseAllCount;
    // One refusal makes the whole call fail, but the other window is closed all the same. The
    // counter rises only when every window has gone.
    EXPECT_FALSE(TAppMdi::CloseAll());
    EXPECT_EQ(AppCloseAllCount, before);
    EXPECT_TRUE(other.isNull());
    EXPECT_EQ(TAppMdi::Keys(), QStringList{QStringLiteral("INVOICES")});
    EXPECT_FALSE(refusing->close());
    EXPECT_EQ(TAppMdi::Find(QStringLiteral("INVOICES")), refusing);
    refusing->Refuse = false;
    EXPECT_TRUE(TAppMdi::CloseAll());
    EXPECT_EQ(AppCloseAllCount, before + 1);
    EXPECT_EQ(TAppMdi::Count(), 0);
}

TEST_F(AppMdiTest, UnregisterRemovesOnlyTheWindowOfTheKey)
{
    QWidget* form = Open(QStringLiteral("INVOICES"));
    QWidget stranger;
    // The key alone is not enough: the widget must match too, so an unrelated one cannot remove
    // the entry.
    TAppMdi::Unregister(QStringLiteral("INVOICES"), &stranger);
    EXPECT_EQ(TAppMdi::Find(QStringLiteral("INVOICES")), form);
    TAppMdi::Unregister(QStringLiteral("INVOICES"), form);
    EXPECT_EQ(TAppMdi::Find(QStringLiteral("INVOICES")), nullptr);
    // Unregister only drops the entry and leaves the form alive, so it is put back for the
    // teardown to find.
    TAppMdi::Register(QStringLiteral("INVOICES"), form);
}

TEST_F(AppMdiTest, LinkedObjectsDieWithTheirWindow)
{
    QWidget* form = Open(QStringLiteral("INVOICES"));
    QPointer<QObject> linked = new QObject;
    auto shared = std::make_shared<int>(7);
    // A plain object is handed over and deleted with the window. For a shared one the window holds
    // a single reference, which makes the count 2 here and 1 after the delete.
    TAppMdi::LinkObject(form, linked.data());
    TAppMdi::LinkObject(form, std::shared_ptr<void>(shared));
    EXPECT_EQ(shared.use_count(), 2);
    try {
        // Without a window nobody would own the object, so the call is refused with an exception.
        TAppMdi::LinkObject(nullptr, linked.data());
        FAIL() << "no refusal";
    } catch (const EArgumentNilError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Obiekt można powiązać tylko z utworzonym oknem."));
    }
    delete form;
    EXPECT_TRUE(linked.isNull());
    EXPECT_EQ(shared.use_count(), 1);
    EXPECT_EQ(TAppMdi::Count(), 0);
}

TEST_F(AppMdiTest, StatusOfTheActiveTabShowsInTheMainStatusBar)
{
    auto* first = static_cast<TfrmInvoices*>(Open(QStringLiteral("INVOICES")));
    auto* second = static_cast<TfrmInvoices*>(Open(QStringLiteral("PURCHASES")));
    QLabel* panel = TAppMdi::StatusPanel();
    ASSERT_NE(panel, nullptr);
    // Two windows are open but they share one panel, which follows the active tab.
    EXPECT_EQ(FBar->PanelCount(), 1);
    second->SetStatus(QStringLiteral("Brak połączenia z KSeF."), true);
    EXPECT_EQ(panel->text(), QStringLiteral("Brak połączenia z KSeF."));
    EXPECT_EQ(panel->palette().color(QPalette::WindowText), ThemeErrorColor());
    first->SetStatus(QStringLiteral("Wczytano 12 faktur."));
    EXPECT_EQ(panel->text(), QStringLiteral("Brak połączenia z KSeF."));  // not the active tab
    // The message of the first form was kept while its tab was in the background and appears on
    // the switch, together with its normal colour.
    TAppMdi::Tabs()->setCurrentWidget(first);
    EXPECT_EQ(panel->text(), QStringLiteral("Wczytano 12 faktur."));
    EXPECT_NE(panel->palette().color(QPalette::WindowText), ThemeErrorColor());
}

TEST_F(AppMdiTest, ATabUndocksIntoAFreeWindowAndDocksBack)
{
    FMain->resize(500, 400);
    QApplication::processEvents();
    auto* form = static_cast<TfrmInvoices*>(Open(QStringLiteral("INVOICES")));
    // A window that is already a tab cannot be docked again.
    EXPECT_FALSE(TAppMdi::CanDock(form));
    ASSERT_TRUE(TAppMdi::UndockActive());
    EXPECT_TRUE(form->isWindow());
    EXPECT_TRUE(form->isVisible());
    // WindowCount covers only the tabs, while Count includes free windows: after undocking they
    // are 0 and 1.
    EXPECT_EQ(TAppMdi::WindowCount(), 0);
    EXPECT_EQ(TAppMdi::Count(), 1);
    // A free window gets back the header and the full footer that it lost as a tab.
    EXPECT_FALSE(form->Header()->isHidden());
    EXPECT_FALSE(form->IsFooterCompact());
    QPushButton* dock = TAppMdiLink::Find(form)->DockButton();
    ASSERT_NE(dock, nullptr);
    EXPECT_EQ(dock->text(), QStringLiteral("Przypnij do okna głównego"));
    EXPECT_FALSE(dock->isHidden());
    // One monitor: centred on the work area, 40 pixels right and down.
    const QRect work = WorkAreaOf(FMain);
    EXPECT_EQ(CenterOf(form->geometry()), work.center() + QPoint(40, 40));
    EXPECT_TRUE(TAppMdi::CanDock(form));
    dock->click();
    EXPECT_FALSE(TAppMdi::IsTab(form));  // docking waits for the queue
    // Runs the queued docking, after which the form must look like a tab again and its dock button
    // is hidden.
    QApplication::processEvents();
    EXPECT_TRUE(TAppMdi::IsTab(form));
    EXPECT_TRUE(dock->isHidden());
    EXPECT_TRUE(form->Header()->isHidden());
    EXPECT_EQ(TAppMdi::WindowCount(), 1);
    EXPECT_FALSE(TAppMdi::Undock(nullptr));
}

TEST_F(AppMdiTest, WithoutTabsAWindowIsShownModallyAndFreed)
{
    // The registry is closed first and then started on a plain widget, which belongs to FMain and
    // is deleted with it.
    TAppMdi::Finalize();
    TAppMdi::Initialize(new QWidget(FMain));  // a main window without tabs
    EXPECT_FALSE(TAppMdi::IsTabbed());
    QPointer<QWidget> seen;
    // Stands in for the modal loop, which would otherwise wait for a user. It sees the dialog
    // while it is open and answers with mrOk. The header stays visible, since there is no tab to
    // show the title.
    TAppModalRunnerScope runner([&](QDialog& dialog) {
        seen = &dialog;
        EXPECT_FALSE(static_cast<TfrmInvoices&>(dialog).Header()->isHidden());
        return int(mrOk);
    });
    // By the time the call returns the dialog is closed and deleted, so there is no window to hand
    // back.
    EXPECT_EQ(Open(QStringLiteral("INVOICES")), nullptr);
    EXPECT_TRUE(seen.isNull());  // freed after it closed
    EXPECT_EQ(TAppMdi::Count(), 0);
}

} // namespace
