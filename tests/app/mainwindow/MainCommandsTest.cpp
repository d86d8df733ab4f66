/*
 * Runs main-window commands through TMainCommandRoad::Run and checks how far each call gets, then
 * checks which commands the registry accepts and how it orders them. The fixture gives TAppMdi a
 * real QMainWindow with a tab widget, and tests change the fake host's connection, company,
 * provider or user before a call. Callbacks of the invoices command write to Steps, so a test sees
 * the result code together with the stages that ran. Refusals are read from a TDialogRecorder kept
 * in scope around the call. TAppMdi is shared static state, so open windows are freed between
 * cases and again at teardown.
 */
#include "MainTestSupport.h"

#include "base/Exceptions.h"
#include "ui/framework/AppMdi.h"
#include "ui/main/MainCommands.h"

#include <QMainWindow>
#include <QPointer>
#include <QTabWidget>

namespace vendaro::test {

namespace {

const QString InvoicesCompany = QStringLiteral("Wybierz firmę - faktury dotyczą wybranej firmy.");
const QString InvoicesProvider = QStringLiteral("Faktury są obsługiwane w bazach SQL Server i SQLite.");

class TMainCommandRoadTest : public TMainTest {
protected:
    void SetUp() override
    {
        TMainTest::SetUp();
        FMain = new QMainWindow;
        FMain->setCentralWidget(new QTabWidget);
        // The tab widget must already be the central widget here, because opened windows are later
        // counted through TAppMdi::Tabs().
        TAppMdi::Initialize(FMain);
        // The starting state lets the invoices command open: view right on INVOICES and a chosen
        // company. Tests then spoil one or more of these conditions.
        Host.User = MakeUser(5, QStringLiteral("jan"), {{QStringLiteral("INVOICES"), {upView}}});
        Host.Company = MakeCompany(1, QStringLiteral("Alfa"));
    }
    void TearDown() override
    {
        // Windows are freed and TAppMdi lets go of FMain before it is deleted; otherwise the
        // static state could point at destroyed widgets.
        TAppMdi::FreeAll();
        TAppMdi::Finalize();
        delete FMain;
        TMainTest::TearDown();
    }

    // The invoices command as a sales module registers it.
    TMainCommand Invoices()
    {
        TMainCommand command;
        command.Id = QStringLiteral("Invoices");
        command.Caption = QStringLiteral("Faktury");
        command.Title = QStringLiteral("Faktury sprzedaży");
        command.FunctionCode = QStringLiteral("INVOICES");
        // Both the company check and the provider check carry their own message, because the
        // registry refuses a command that has a check without its text.
        command.NeedsCompany = true;
        command.CompanyMessage = TMainCommandRoad::SelectCompanyMessage(QStringLiteral("faktury"), true);
        command.SupportsProvider = IsSupportedProgramProvider;
        command.ProviderMessage = TMainCommandRoad::ProviderMessage(QStringLiteral("Faktury"), true);
        // The lambda reads PreconditionsPass when the command runs, so a test may change the flag
        // after building the command. It captures this, so the command must not outlive the
        // fixture.
        command.Preconditions = [this](TMainCommandContext&) {
            Steps.append(QStringLiteral("preconditions"));
            return PreconditionsPass;
        };
        // The context is reachable only inside the callback, so CanEdit is copied out for the
        // test. The window has no parent and is handed over to the road.
        command.CreateWindow = [this](TMainCommandContext& context) {
            Steps.append(QStringLiteral("factory"));
            CanEdit = context.CanEdit;
            auto* window = new QWidget;
            window->setWindowTitle(QStringLiteral("Faktury sprzedaży"));
            return window;
        };
        return command;
    }

    QMainWindow* FMain = nullptr;
    TFakeHost Host;
    QStringList Steps;
    bool PreconditionsPass = true;
    bool CanEdit = false;
};

} // namespace

TEST_F(TMainCommandRoadTest, MessagesOfTheRoadKeepTheirForms)
{
    // The flag chooses the Polish verb form: true gives the plural "dotyczą", false the singular
    // "dotyczy". ProviderMessage does the same with "są" and "jest".
    EXPECT_EQ(TMainCommandRoad::SelectCompanyMessage(QStringLiteral("faktury"), true), InvoicesCompany);
    EXPECT_EQ(TMainCommandRoad::SelectCompanyMessage(QStringLiteral("kasa gotówkowa"), false),
              QStringLiteral("Wybierz firmę - kasa gotówkowa dotyczy wybranej firmy."));
    EXPECT_EQ(TMainCommandRoad::SelectCompanyOwnersMessage(QStringLiteral("PIT")),
              QStringLiteral("Wybierz firmę - PIT dotyczy właścicieli wybranej firmy."));
    EXPECT_EQ(TMainCommandRoad::ProviderMessage(QStringLiteral("Faktury"), true), InvoicesProvider);
    EXPECT_EQ(TMainCommandRoad::ProviderMessage(QStringLiteral("Ewidencjonowanie"), false),
              QStringLiteral("Ewidencjonowanie jest obsługiwane w bazach SQL Server i SQLite."));
}

// Each refusal stops the road at its own step with its own dialog, in the
// order database and company, kind of database, own checks, right.
TEST_F(TMainCommandRoadTest, ChecksRunInOrderAndStopAtTheFirstRefusal)
{
    struct TCase {
        const char* Name;
        bool Connected;
        int CompanyId;
        QString Provider;
        bool Preconditions;
        bool HasRight;
        TMainCommandResult Result;
        QStringList Steps;
        TAppDialogKind Kind;
        QString Message;
    };
    const QString denied = PermissionDeniedMessage(upView);
    // Several rows break later conditions as well, which proves the order: "no company" also fails
    // its preconditions and lacks the right, yet Steps stays empty and the company message
    // appears. The lower-case "sqlite" row shows that letter case does not matter. Kind is not
    // compared in rows with an empty message.
    const QList<TCase> cases{
        {"no database", false, 1, "SQLite", true, true, crNoDatabase, {}, dkError, InvoicesCompany},
        {"no company", true, 0, "SQLite", false, false, crNoCompany, {}, dkError, InvoicesCompany},
        {"other kind", true, 1, "PostgreSQL", false, false, crUnsupportedProvider, {}, dkInformation, InvoicesProvider},
        {"own check", true, 1, "SQL Server", false, false, crPreconditionFailed, {"preconditions"}, dkInformation, {}},
        {"no right", true, 1, "SQLite", true, false, crNoRight, {"preconditions"}, dkError, denied},
        {"opens", true, 1, "sqlite", true, true, crOpened, {"preconditions", "factory"}, dkInformation, {}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // Tabs from an earlier row would make the Find at the end of the loop answer for the wrong
        // call.
        TAppMdi::FreeAll();
        Steps.clear();
        Host.Connected = c.Connected;
        Host.Company.Id = c.CompanyId;
        Host.Provider = c.Provider;
        PreconditionsPass = c.Preconditions;
        Host.User.Permissions.SetPermissions(QStringLiteral("INVOICES"), c.HasRight ? TUserPermissions{upView}
                                                                                    : TUserPermissions{});
        TDialogRecorder dialogs;
        EXPECT_EQ(TMainCommandRoad::Run(Host, Invoices()), c.Result);
        EXPECT_EQ(Steps, c.Steps);
        // A false answer from the command's own preconditions brings no dialog from the road, so
        // that row expects silence just as the successful one does.
        if (c.Message.isEmpty()) {
            EXPECT_TRUE(dialogs.Shown.isEmpty());
        } else {
            ASSERT_EQ(dialogs.Shown.size(), 1);
            EXPECT_EQ(dialogs.Shown[0].Kind, c.Kind);
            EXPECT_EQ(dialogs.Shown[0].Message, c.Message);
            EXPECT_EQ(dialogs.Shown[0].Title, QStringLiteral("Faktury sprzedaży"));
        }
        // The window is registered under the function code INVOICES, not under the command's id
        // "Invoices".
        EXPECT_EQ(TAppMdi::Find(QStringLiteral("INVOICES")) != nullptr, c.Result == crOpened);
    }
}

TEST_F(TMainCommandRoadTest, SecondCallBringsTheOpenWindowWithoutASecondOne)
{
    TDialogRecorder dialogs;
    const TMainCommand command = Invoices();
    ASSERT_EQ(TMainCommandRoad::Run(Host, command), crOpened);
    // QPointer becomes null when the widget is destroyed, so the comparison below also fails if
    // the window was closed and built again.
    QPointer<QWidget> first = TAppMdi::Find(QStringLiteral("INVOICES"));
    ASSERT_TRUE(first);
    EXPECT_EQ(TAppMdi::Tabs()->count(), 1);

    // A command that looks for its window first does not check again.
    TMainCommand eager = command;
    eager.BringOpenWindowFirst = true;
    // With failing preconditions a normal call would end in crPreconditionFailed, so
    // crBroughtToFront proves that the open window was found before the checks.
    PreconditionsPass = false;
    Steps.clear();
    EXPECT_EQ(TMainCommandRoad::Run(Host, eager), crBroughtToFront);
    EXPECT_TRUE(Steps.isEmpty());

    // The others pass their checks and the registry shows the open window.
    PreconditionsPass = true;
    EXPECT_EQ(TMainCommandRoad::Run(Host, command), crBroughtToFront);
    // The preconditions ran again but the factory did not: the existing window was found after the
    // checks and before a new one was built.
    EXPECT_EQ(Steps, QStringList{QStringLiteral("preconditions")});
    EXPECT_EQ(TAppMdi::Tabs()->count(), 1);
    EXPECT_EQ(TAppMdi::Find(QStringLiteral("INVOICES")), first.data());
    EXPECT_TRUE(dialogs.Shown.isEmpty());
}

TEST_F(TMainCommandRoadTest, WindowMayEditWithAddOrEditOnItsKey)
{
    TDialogRecorder dialogs;
    const QList<std::pair<TUserPermissions, bool>> cases{
        {{upView}, false}, {{upView, upAdd}, true}, {{upView, upEdit}, true}, {{upView, upDelete, upPrint}, false}};
    for (const auto& [rights, canEdit] : cases) {
        TAppMdi::FreeAll();
        Host.User.Permissions.SetPermissions(QStringLiteral("INVOICES"), rights);
        // Starting from the opposite value makes the row fail if the factory never ran or did not
        // receive the flag.
        CanEdit = !canEdit;
        EXPECT_EQ(TMainCommandRoad::Run(Host, Invoices()), crOpened);
        EXPECT_EQ(CanEdit, canEdit);
    }
}

TEST_F(TMainCommandRoadTest, AccessKindsDecideAForcedCall)
{
    TMainCommand command;
    command.Id = QStringLiteral("Users");
    command.Caption = QStringLiteral("Użytkownicy");
    int runs = 0;
    // This command has an action and no window, so success is crExecuted instead of crOpened.
    command.Execute = [&runs](TMainCommandContext&) { ++runs; };

    struct TCase {
        TMainCommandAccess Access;
        TUser User;
        TMainCommandResult Result;
    };
    TUser inactiveAdmin = MakeAdmin();
    inactiveAdmin.IsActive = false;
    // The same empty user is refused by caAnyUser and accepted by caNotBound, and being an
    // administrator does not help an inactive account.
    const QList<TCase> cases{
        {caAdminOnly, MakeAdmin(), crExecuted},
        {caAdminOnly, MakeUser(2, QStringLiteral("ewa")), crNoRight},
        {caAdminOnly, inactiveAdmin, crNoRight},
        {caAnyUser, MakeUser(2, QStringLiteral("ewa")), crExecuted},
        {caAnyUser, TUser(), crNoRight},
        {caNotBound, TUser(), crExecuted},
    };
    for (const TCase& c : cases) {
        TDialogRecorder dialogs;
        command.Access = c.Access;
        Host.User = c.User;
        runs = 0;
        EXPECT_EQ(TMainCommandRoad::Run(Host, command), c.Result);
        EXPECT_EQ(runs, c.Result == crExecuted ? 1 : 0);
        if (c.Result == crNoRight) {
            EXPECT_EQ(dialogs.LastMessage(), TMainCommandRoad::RightMessage(command));
        }
    }
    // The last row left Access at caNotBound, so it is set back before the administrator text is
    // compared.
    command.Access = caAdminOnly;
    EXPECT_EQ(TMainCommandRoad::RightMessage(command),
              QStringLiteral("Funkcja „Użytkownicy” jest dostępna tylko dla administratora."));
}

TEST_F(TMainCommandRoadTest, AFailingFactoryIsReportedAndOpensNothing)
{
    TMainCommand command = Invoices();
    // The return type is written out because a lambda that only throws would be deduced as
    // returning void.
    command.CreateWindow = [](TMainCommandContext&) -> QWidget* {
        throw Exception(QStringLiteral("Nie można utworzyć tabel faktur."));
    };
    TDialogRecorder dialogs;
    EXPECT_EQ(TMainCommandRoad::Run(Host, command), crFailed);
    EXPECT_EQ(dialogs.LastMessage(), QStringLiteral("Nie można utworzyć tabel faktur."));
    EXPECT_EQ(dialogs.Shown.last().Kind, dkError);
    EXPECT_EQ(TAppMdi::Count(), 0);
}

TEST(TMainCommandRegistryTest, RefusesIncompleteCommandsAndKeepsOrder)
{
    TMainCommandRegistry registry;
    TMainCommand command;
    command.Execute = [](TMainCommandContext&) {};
    command.Access = caNotBound;
    EXPECT_THROW(registry.Add(command), EArgumentError); // no id
    command.Id = QStringLiteral("B");
    command.Group = QStringLiteral("G");
    registry.Add(command);
    EXPECT_THROW(registry.Add(command), EArgumentError); // twice

    // From here one gap is closed at a time, so each refusal has a single remaining cause:
    // function code, company message, provider message, then action.
    TMainCommand keyless = command;
    keyless.Id = QStringLiteral("C");
    keyless.Access = caKey;
    EXPECT_THROW(registry.Add(keyless), EArgumentError);
    keyless.FunctionCode = QStringLiteral("INVOICES");
    keyless.NeedsCompany = true;
    EXPECT_THROW(registry.Add(keyless), EArgumentError); // no company message
    keyless.CompanyMessage = QStringLiteral("Wybierz firmę - x dotyczy wybranej firmy.");
    keyless.SupportsProvider = IsSupportedProgramProvider;
    EXPECT_THROW(registry.Add(keyless), EArgumentError); // no kind message
    keyless.ProviderMessage = QStringLiteral("X jest obsługiwane w bazach SQL Server i SQLite.");
    keyless.Execute = nullptr;
    EXPECT_THROW(registry.Add(keyless), EArgumentError); // neither window nor action
    keyless.Execute = [](TMainCommandContext&) {};
    // Accepting "C" now also shows that the refused attempts left nothing behind under that id,
    // since a repeated id throws.
    registry.Add(keyless);

    command.Id = QStringLiteral("A");
    registry.Add(command);
    // Ids come back in order of adding, B, C, A, not sorted. The copy "C" inherited group "G", so
    // the group holds three commands.
    EXPECT_EQ(registry.Ids(), (QStringList{QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("A")}));
    ASSERT_EQ(registry.CommandsOfGroup(QStringLiteral("G")).size(), 3);
    EXPECT_EQ(registry.CommandsOfGroup(QStringLiteral("G"))[2]->Id, QStringLiteral("A"));
    // The window key is the function code when there is one, here INVOICES, and otherwise the
    // command's id, here "A".
    EXPECT_EQ(registry.Find(QStringLiteral("C"))->EffectiveWindowKey(), QStringLiteral("INVOICES"));
    EXPECT_EQ(registry.Find(QStringLiteral("A"))->EffectiveWindowKey(), QStringLiteral("A"));
}

TEST(TMainCommandRegistryTest, UnknownCommandIsLoggedNotRun)
{
    TMainCommandRegistry registry;
    TFakeHost host;
    // With an empty registry the look-up by id fails, and the call answers crUnknown instead of
    // throwing.
    EXPECT_EQ(TMainCommandRoad::Run(host, registry, QStringLiteral("Nope")), crUnknown);
}

} // namespace vendaro::test
