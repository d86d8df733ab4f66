// The main window's side of the invoice list: the command "Faktury" with its
// edit flag and wiring, and the start-up check of unfinished drafts.
#include "core/db/Database.h"
#include "core/db/DbConnectionConfig.h"
#include "core/db/ProgramParameters.h"
#include "core/drafts/DocumentDrafts.h"
#include "core/users/AppFunctionCatalogue.h"
#include "ksef/settings/KsefSettingsRepository.h"
#include "sales/invoices/InvoiceDraftDefinition.h"
#include "sales/invoices/KsefEnvironment.h"
#include "support/TestMainHost.h"
#include "ui/framework/AppModal.h"
#include "ui/main/AppSession.h"
#include "ui/main/MainRegistry.h"
#include "windows/sales/InvoiceWindowTestSupport.h"
#include "windows/sales/InvoicesCommands.h"
#include "windows/sales/InvoicesForm.h"
#include "windows/sales/PendingDraftsForm.h"

#include <QComboBox>
#include <QPushButton>

namespace vendaro::test {
namespace {

// The test host with the company the test chooses.
class TInvoicesHost : public TTestMainHost {
public:
    // A company counts as chosen once its Id is not 0, so copying FCompany into Company in SetUp
    // is enough to give the host one.
    bool HasCompany() const override { return Company.Id != 0; }
};

// Fixture that registers the invoice commands into its own registry and runs them against a host
// whose user has no permissions yet. A test grants the rights it needs before it opens the list or
// checks drafts.
class InvoicesCommandsTest : public InvoiceWindowTest {
protected:
    void SetUp() override
    {
        // The base goes first: it opens the database and fills FCompany, which is copied and
        // connected to below.
        InvoiceWindowTest::SetUp();
        RegisterInvoicesCommands(Registry);
        // Id 5 and this login return in the draft owner of the pending-drafts test; drafts begun
        // under another user would not be this user's to check.
        Host.User.Id = 5;
        Host.User.Login = S("jkowalski");
        Host.User.IsAdmin = false;
        Host.User.IsActive = true;
        Host.Company = FCompany;
        // A fatal failure here makes googletest skip the test body, so no test runs against a
        // session without a connection.
        ASSERT_TRUE(ConnectSession(Session));
        Host.BoundSession = &Session;
    }
    void TearDown() override
    {
        // The session's own connection to the test file goes before the base drops the repository.
        Session.Database.reset();
        InvoiceWindowTest::TearDown();
    }
    // Opens the list through the registered command: finds it by name, builds the context, creates
    // the window and waits until its rows are read. The caller owns the window.
    std::unique_ptr<QWidget> OpenList()
    {
        const TMainCommand* command = Registry.Commands.Find(S("Invoices"));
        EXPECT_NE(command, nullptr);
        TMainCommandContext context{Host, *command, false};
        // Either right, adding or editing, makes the list editable; a user with upView alone gets
        // CanEdit = false.
        context.CanEdit = Host.User.HasPermission(S("INVOICES"), upAdd) || Host.User.HasPermission(S("INVOICES"), upEdit);
        std::unique_ptr<QWidget> window(command->CreateWindow(context));
        // The list is read on a worker: the window is whole once its rows came.
        auto* list = qobject_cast<TfrmInvoices*>(window.get());
        // If the window is not a TfrmInvoices the cast gives null and the wait ends at once;
        // callers repeat the cast and check it.
        FinishWorkers([list] { return list && list->Loading(); });
        return window;
    }

    // A user who may send, an issued invoice, and the list without KSeF yet.
    TfrmInvoices* OpenListOfASender(std::unique_ptr<QWidget>& window)
    {
        // The program's catalogue offers sending for invoices.
        RegisterAppFunctionCatalogue();
        Host.User.Permissions.SetPermissions(S("INVOICES"), {upView, upAdd, upEdit, upSend});
        // This one issued invoice is what the send button later counts as "(1)".
        IssuedInvoice();
        window = OpenList();
        auto* list = qobject_cast<TfrmInvoices*>(window.get());
        EXPECT_NE(list, nullptr);
        EXPECT_TRUE(list && !list->KsefSendButton()->isVisibleTo(list));
        return list;
    }
    // The company's KSeF set-up: the test environment, saved (test environments stay allowed).
    void SaveKsefTestEnvironment()
    {
        // The switch stays on after this helper returns, because the list must still accept the
        // environment when it reads the settings. The tests turn it off afterwards.
        SetKsefTestEnvironmentsEnabledForTests(true);
        TKsefSettingsRepository settings(Host.Connection());
        settings.CreateSchema();
        settings.SetEnvironment(FCompanyId, keTest, S("jkowalski"));
    }

    TMainRegistry Registry;
    TInvoicesHost Host;
    // Host.BoundSession points at this object, so it has to outlive the use of the host.
    TAppSession Session;
};

// The function code and the window key are both INVOICES, the same key under which the other tests
// grant permissions. Registration also adds the PendingDrafts command and one reminder.
TEST_F(InvoicesCommandsTest, TheCommandIsBoundToTheInvoicesKey)
{
    const TMainCommand* invoices = Registry.Commands.Find(S("Invoices"));
    ASSERT_NE(invoices, nullptr);
    EXPECT_EQ(invoices->FunctionCode, S("INVOICES"));
    EXPECT_EQ(invoices->EffectiveWindowKey(), S("INVOICES"));
    EXPECT_TRUE(invoices->BringOpenWindowFirst);
    EXPECT_EQ(invoices->CompanyMessage, S("Wybierz firmę - faktury dotyczą wybranej firmy."));
    EXPECT_EQ(invoices->ProviderMessage, S("Faktury są obsługiwane w bazach SQL Server i SQLite."));
    ASSERT_NE(Registry.Commands.Find(S("PendingDrafts")), nullptr);
    EXPECT_EQ(Registry.Reminders.Count(), 1);
}

// Begins two drafts, marks one as changed and runs the check twice, first without and then with
// the right to view invoices.
TEST_F(InvoicesCommandsTest, CheckingDraftsDropsUnchangedOnesAndListsTheRest)
{
    const int first = SavedDraft(Draft());
    const int second = SavedDraft(Draft());
    TInvoiceDraftDefinition definition(&Repo(), kSalesInvoiceDraftType);
    TDocumentDraftOwner owner;
    owner.CompanyId = FCompanyId;
    owner.UserId = 5;
    owner.UserName = S("jkowalski");
    TDocumentDrafts drafts(&Conn(), &definition, owner);
    drafts.BeginEdit(first);
    const TDocumentDraftInfo changed = drafts.BeginEdit(second);
    // Sets the changed flag straight in the table, so no editor is needed. The first draft keeps
    // its flag unset and is the one to be dropped.
    Conn().ExecDirect(S("UPDATE dokument_roboczy SET zmieniony = 1 WHERE id = %1").arg(changed.Id));

    QStringList shown;
    // Takes the place of the modal loop: it notes the document ids the dialog lists and answers
    // Cancel, which leaves the changed draft stored.
    TAppModalRunnerScope runner([&](QDialog& dialog) {
        if (auto* list = dynamic_cast<TfrmPendingDrafts*>(&dialog))
            for (const TDocumentDraftInfo& d : list->Drafts())
                shown << QString::number(d.DocumentId);
        return int(mrCancel);
    });
    // Without the right to see invoices nothing is checked.
    CheckPendingDrafts(Host);
    EXPECT_TRUE(shown.isEmpty());
    // Both drafts survive, the unchanged one included: without the right the check must not even
    // clean up.
    EXPECT_EQ(drafts.List().size(), 2u);

    Host.User.Permissions.SetPermissions(S("INVOICES"), {upView});
    CheckPendingDrafts(Host);
    EXPECT_EQ(shown, QStringList{QString::number(second)});
    ASSERT_EQ(drafts.List().size(), 1u);
    EXPECT_EQ(drafts.List()[0].DocumentId, second);
}

// Opens the list twice with the same rights: first with no mail services, then with program
// parameters and a message composer, to show that e-mail depends on these and not on the right to
// edit.
TEST_F(InvoicesCommandsTest, AViewOnlyUserOpensAReadOnlyListWithoutMailOrKsef)
{
    Host.User.Permissions.SetPermissions(S("INVOICES"), {upView});
    SavedDraft(Draft());
    std::unique_ptr<QWidget> window = OpenList();
    auto* list = qobject_cast<TfrmInvoices*>(window.get());
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->Items().size(), 1);
    EXPECT_FALSE(list->NewButton()->isEnabled());
    EXPECT_FALSE(list->EmailButton()->isVisibleTo(list));
    EXPECT_FALSE(list->KsefSendButton()->isVisibleTo(list));

    // With a message window the list offers e-mail.
    auto parameters = MigratedProgramParameters(Conn());
    Session.Parameters = std::make_unique<TProgramParameters>(Host.Connection());
    // The composer's presence is what matters here; no message is composed, so its answer of false
    // plays no part.
    FillProvider<InvoiceEmailComposerProvider>([](TMailMessage&, const QString&, const QString&) { return false; });
    window = OpenList();
    list = qobject_cast<TfrmInvoices*>(window.get());
    // The provider is shared beyond this test, so it is cleared before the assertion, which would
    // leave the function on failure.
    ClearProvider<InvoiceEmailComposerProvider>();
    Session.Parameters.reset();
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->EmailButton()->isVisibleTo(list));
    EXPECT_TRUE(list->MailSettingsButton()->isVisibleTo(list));
}

} // namespace
} // namespace vendaro::test

namespace vendaro::test {
namespace {

// The helper's list was opened before any environment was saved and has no send button. The list
// opened after saving has it, with the one issued invoice counted.
TEST_F(InvoicesCommandsTest, ACompanyWithAKsefEnvironmentGetsTheKsefActions)
{
    std::unique_ptr<QWidget> window;
    TfrmInvoices* list = OpenListOfASender(window);
    ASSERT_NE(list, nullptr);

    SaveKsefTestEnvironment();
    window = OpenList();
    // Turned off before the assertions, so that a failing one cannot leave the switch on for later
    // tests.
    SetKsefTestEnvironmentsEnabledForTests(false);
    list = qobject_cast<TfrmInvoices*>(window.get());
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->KsefSendButton()->isVisibleTo(list));
    EXPECT_TRUE(list->CanSend());
    EXPECT_EQ(list->KsefSendButton()->text(), S("Wyślij do KSeF (1)"));
    EXPECT_TRUE(list->KsefSendButton()->isEnabled());
}

} // namespace
} // namespace vendaro::test

namespace vendaro::test {
namespace {

// The same change as in the test above, but reaching a list that is already open, through the
// host's notice that the session view changed.
TEST_F(InvoicesCommandsTest, TheOpenListFollowsTheKsefSetUpSavedElsewhere)
{
    std::unique_ptr<QWidget> window;
    TfrmInvoices* list = OpenListOfASender(window);
    ASSERT_NE(list, nullptr);

    // Another change of the view leaves the list as it is.
    SaveKsefTestEnvironment();
    // The environment is already saved at this point, so the button staying hidden shows that the
    // list reacts to the key "Ksef" and not to just any notice.
    Host.SessionViewChanged(S("Kursy"));
    EXPECT_FALSE(list->KsefSendButton()->isVisibleTo(list));

    // The KSeF set-up saved while the list stays open: its actions show at once.
    Host.SessionViewChanged(S("Ksef"));
    SetKsefTestEnvironmentsEnabledForTests(false);
    EXPECT_TRUE(list->KsefSendButton()->isVisibleTo(list));
    EXPECT_EQ(list->KsefSendButton()->text(), S("Wyślij do KSeF (1)"));
    EXPECT_TRUE(list->KsefOfflineButton()->isVisibleTo(list));

    // A closed list hears nothing more.
    window.reset();
    // There is nothing to compare: the test passes when the notice does not reach the destroyed
    // list.
    Host.SessionViewChanged(S("Ksef"));
}

} // namespace
} // namespace vendaro::test
