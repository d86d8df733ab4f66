// The invoice list's "Faktura cykliczna" filled by the recurring invoices area.
#include "core/users/AppFunctionCatalogue.h"
#include "support/TestMainHost.h"
#include "ui/framework/AppModal.h"
#include "ui/main/AppAreas.h"
#include "ui/main/AppSession.h"
#include "ui/main/MainRegistry.h"
#include "windows/recurring/RecurringDueForm.h"
#include "windows/recurring/RecurringInvoicesArea.h"
#include "windows/recurring/RecurringInvoicesForm.h"
#include "windows/recurring/RecurringTemplateForm.h"
#include "windows/sales/InvoiceWindowTestSupport.h"
#include "windows/sales/InvoicesCommands.h"
#include "windows/sales/InvoicesForm.h"

#include <QLineEdit>
#include <QPushButton>

namespace vendaro::test {
namespace {

// Checks what registering the recurring invoices area adds to the program: the template editor in
// the invoice list, the ribbon command with its template list, and the reminder about due
// invoices. Each test registers the area, then goes through the command or reminder as the main
// window would, with a host that supplies the user, rights, company and session. Some parts go
// into a registry object and others into a process-wide provider, so the fixture clears the
// provider after each test. A window takes the provider when it is created, so it has to be opened
// after the registration.
class TRecurringHost : public TTestMainHost {
public:
    bool HasCompany() const override { return Company.Id != 0; }
};

class RecurringInvoicesAreaTest : public InvoiceWindowTest {
protected:
    void SetUp() override
    {
        InvoiceWindowTest::SetUp();
        RegisterInvoicesCommands(Registry);
        Host.User.Id = 5;
        Host.User.Login = S("jkowalski");
        Host.User.IsActive = true;
        Host.Company = FCompany;
        ASSERT_TRUE(ConnectSession(Session));
        // The host keeps a pointer, so the session is connected first and has to stay alive while
        // windows use it.
        Host.BoundSession = &Session;
    }
    void TearDown() override
    {
        // The provider outlives the test; left filled, it would show the button in a later test
        // that expects it hidden.
        ClearProvider<RecurringInvoiceEditorProvider>();
        // The session's own connection is closed before the parent fixture takes the database
        // down.
        Session.Database.reset();
        InvoiceWindowTest::TearDown();
    }
    std::unique_ptr<QWidget> OpenList()
    {
        const TMainCommand* command = Registry.Commands.Find(S("Invoices"));
        TMainCommandContext context{Host, *command, false};
        context.CanEdit = true;
        std::unique_ptr<QWidget> window(command->CreateWindow(context));
        auto* list = qobject_cast<TfrmInvoices*>(window.get());
        // The list loads in the background, so wait for it. A window of another type gives a null
        // list, which ends the wait and leaves the failure to the caller's ASSERT.
        FinishWorkers([list] { return list && list->Loading(); });
        return window;
    }

    TMainRegistry Registry;
    TRecurringHost Host;
    TAppSession Session;
};

TEST_F(RecurringInvoicesAreaTest, TheListOffersTheTemplateEditorOnlyWithTheArea)
{
    RegisterAppFunctionCatalogue();
    Host.User.Permissions.SetPermissions(S("INVOICES"), {upView, upAdd});
    const int invoiceId = IssuedInvoice();
    std::unique_ptr<QWidget> window = OpenList();
    auto* list = qobject_cast<TfrmInvoices*>(window.get());
    ASSERT_NE(list, nullptr);
    // isVisibleTo tells whether the button would appear with its window; isVisible would be false
    // anyway, as the window is never shown.
    EXPECT_FALSE(list->RecurringButton()->isVisibleTo(list));

    TAppAreas areas;
    RegisterRecurringInvoicesArea(areas);
    // Opened again because the first window was created without the provider and does not gain the
    // button later.
    window = OpenList();
    list = qobject_cast<TfrmInvoices*>(window.get());
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->RecurringButton()->isVisibleTo(list));
    ASSERT_TRUE(list->RecurringEditor);

    // The editor opens for the invoice, editable with the add right, and saves.
    bool editable = false;
    // Stands in for the user: saves the template unchanged and passes on whether the save
    // succeeded. Any other dialog is cancelled.
    TAppModalRunnerScope runner([&](QDialog& dialog) {
        auto* form = dynamic_cast<TfrmRecurringTemplate*>(&dialog);
        if (!form)
            return int(mrCancel);
        editable = form->NameEdit()->isEnabled();
        EXPECT_EQ(form->Template().SourceInvoiceId, invoiceId);
        return form->Save() ? int(mrOk) : int(mrCancel);
    });
    EXPECT_TRUE(list->RecurringEditor(invoiceId));
    EXPECT_TRUE(editable);
    EXPECT_EQ(Text(Conn(), S("SELECT id_faktura FROM faktura_cykliczna")).toInt(), invoiceId);
    EXPECT_EQ(Text(Conn(), S("SELECT utworzyl FROM faktura_cykliczna")), S("jkowalski"));

    // A draft cannot serve as a source: the editor is not opened.
    const int draftId = SavedDraft();
    // The error leaves the call as an exception, so whoever calls RecurringEditor has to be ready
    // for it.
    EXPECT_THROW(list->RecurringEditor(draftId), ERecurringInvoiceError);
}

TEST_F(RecurringInvoicesAreaTest, TheRibbonOpensTheTemplateListWithTheUsersRights)
{
    RegisterAppFunctionCatalogue();
    // With an administrator's rights out of the way, the permission levels set below decide.
    Host.User.IsAdmin = false;
    TAppAreas areas;
    RegisterRecurringInvoicesArea(areas);
    TMainRegistry registry;
    areas.RegisterMainWindowParts(registry);
    const TMainCommand* command = registry.Commands.Find(S("Recurring"));
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->WindowKey, S("RECURRING_INVOICES"));
    EXPECT_TRUE(command->NeedsCompany);

    struct TCase {
        bool CanEdit;
        TUserPermissions Levels;
        bool CanSend;
    };
    // The two rights travel separately: editing comes from the command context, sending from the
    // user's upSend level on INVOICES.
    for (const TCase& c : {TCase{true, {upView, upAdd, upSend}, true}, TCase{false, {upView}, false}}) {
        Host.User.Permissions.SetPermissions(S("INVOICES"), c.Levels);
        TMainCommandContext context{Host, *command, c.CanEdit};
        std::unique_ptr<QWidget> window(command->CreateWindow(context));
        auto* list = qobject_cast<TfrmRecurringInvoices*>(window.get());
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->NewButton()->isEnabled(), c.CanEdit);
        EXPECT_EQ(list->CanSend, c.CanSend);
        EXPECT_TRUE(list->Items().isEmpty());
    }
}

// Run returns the names of the reminders that ran, whether or not they asked anything. So the name
// shows the effect of the right, and the counters show the effect of due invoices.
TEST_F(RecurringInvoicesAreaTest, TheReminderRunsForAUserWhoMayAddInvoicesAndAsksOnlyWhenSomethingIsDue)
{
    RegisterAppFunctionCatalogue();
    Host.User.IsAdmin = false;
    TAppAreas areas;
    RegisterRecurringInvoicesArea(areas);
    TMainRegistry registry;
    areas.RegisterMainWindowParts(registry);
    const QString name = S("Faktury cykliczne do wystawienia");
    int asked = 0;
    int opened = 0;
    // Answers the question with yes, which opens the list; the list is then checked and closed.
    TAppModalRunnerScope runner([&](QDialog& dialog) {
        if (auto* due = dynamic_cast<TfrmRecurringDue*>(&dialog)) {
            ++opened;
            EXPECT_EQ(due->Items().size(), 1);
            EXPECT_TRUE(due->IssueButton()->isEnabled());
            return int(mrClose);
        }
        ++asked;
        return int(mrYes);
    });

    Host.User.Permissions.SetPermissions(S("INVOICES"), {upView, upEdit});
    // The right to edit is not enough: without upAdd the reminder does not run.
    EXPECT_FALSE(registry.Reminders.Run(Host, rmFirstShow).contains(name));
    Host.User.Permissions.SetPermissions(S("INVOICES"), {upView, upAdd});
    EXPECT_TRUE(registry.Reminders.Run(Host, rmFirstShow).contains(name)); // nothing due: no question
    EXPECT_EQ(asked, 0);

    TRecurringInvoiceRepository recurring(FRepository.get());
    TRecurringTemplate t = TfrmRecurringTemplate::FromInvoice(&recurring, IssuedInvoice());
    t.Name = S("Abonament");
    // First due on 1 March, four days before the fixture's clock day, so exactly one period is
    // waiting.
    t.FirstDate = QDate(2026, 3, 1);
    t.IssueDay = 1;
    recurring.Save(t, S("anna"));
    // Also covers the second occasion, a change of company; the earlier runs were for the first
    // show.
    EXPECT_TRUE(registry.Reminders.Run(Host, rmCompanyChanged).contains(name));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(opened, 1);
}

} // namespace
} // namespace vendaro::test
