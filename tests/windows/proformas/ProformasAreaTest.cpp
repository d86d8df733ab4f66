// The ribbon's "Pro forma" filled by the pro formas area.
#include "core/users/AppFunctionCatalogue.h"
#include "support/TestMainHost.h"
#include "ui/main/AppAreas.h"
#include "ui/main/AppSession.h"
#include "ui/main/MainRegistry.h"
#include "windows/proformas/ProformasArea.h"
#include "windows/proformas/ProformasForm.h"
#include "windows/sales/InvoiceWindowTestSupport.h"
#include "windows/sales/InvoicesCommands.h"

#include <QPushButton>

namespace vendaro::test {
namespace {

// Registers the pro formas area and opens its list the way the main window does: the area puts its
// command in the registry, and the command builds the window from a context holding the host, the
// command and the edit right. The host takes its user, company and session from the test, and the
// session must be connected before a window is created.
class TProformasHost : public TTestMainHost {
public:
    bool HasCompany() const override { return Company.Id != 0; }
};

class ProformasAreaTest : public InvoiceWindowTest {
protected:
    void TearDown() override
    {
        // Registering the area sets this provider outside the fixture, so it is cleared to keep it
        // from reaching the next test.
        ClearProvider<ProformaDraftsProvider>();
        InvoiceWindowTest::TearDown();
    }
};

TEST_F(ProformasAreaTest, TheRibbonOpensTheListWithTheUsersRight)
{
    RegisterAppFunctionCatalogue();
    TProformasHost host;
    host.User.Id = 5;
    host.User.Login = S("jkowalski");
    host.User.IsActive = true;
    host.Company = FCompany;
    TAppSession session;
    ASSERT_TRUE(ConnectSession(session));
    host.BoundSession = &session;

    TAppAreas areas;
    RegisterProformasArea(areas);
    EXPECT_TRUE(bool(Provider<ProformaDraftsProvider>()));
    TMainRegistry registry;
    areas.RegisterMainWindowParts(registry);
    const TMainCommand* command = registry.Commands.Find(S("Proformas"));
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->EffectiveWindowKey(), S("PROFORMAS"));
    EXPECT_TRUE(command->NeedsCompany);
    // The same command is run with and without the right; the flag in the context has to arrive at
    // the list's New button.
    for (const bool canEdit : {true, false}) {
        TMainCommandContext context{host, *command, canEdit};
        std::unique_ptr<QWidget> window(command->CreateWindow(context));
        auto* list = qobject_cast<TfrmProformas*>(window.get());
        ASSERT_NE(list, nullptr);
        EXPECT_EQ(list->NewButton()->isEnabled(), canEdit);
        EXPECT_TRUE(list->Items().isEmpty());
    }
    session.Database.reset();
}

} // namespace
} // namespace vendaro::test
