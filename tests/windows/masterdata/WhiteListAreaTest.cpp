// The white-list area: its migration, the session's service and the command
// that opens the window, refused while the program has no service.
#include "core/db/DbMigrator.h"
#include "masterdata/whitelist/WhiteListService.h"
#include "support/TestSupport.h"
#include "support/windows/WindowTestSupport.h"
#include "ui/framework/AppModal.h"
#include "ui/main/AppSession.h"
#include "ui/main/MainRegistry.h"
#include "windows/masterdata/WhiteListArea.h"
#include "windows/masterdata/WhiteListForm.h"

#include <QDialog>
#include <QLabel>
#include <gtest/gtest.h>

#include <memory>

using namespace vendaro;
using namespace vendaro::test;

namespace {

// A host with fixed answers for the connection and the missing company, and public fields for what
// the test varies. The login state follows User.Id, so setting it to 2 further down is what logs
// the user in.
class TSessionHost : public TMainHost {
public:
    TUser User;
    TCompany Company;
    TMainBooksMode Mode;
    // Borrowed, not owned: the test points it at its own local session, and it is null until then.
    TAppSession* BoundSession = nullptr;

    bool IsConnected() const override { return true; }
    bool HasCompany() const override { return false; }
    bool IsLoggedIn() const override { return User.Id != 0; }
    QString ProviderName() const override { return QStringLiteral("SQLite"); }
    const TUser& CurrentUser() const override { return User; }
    const TCompany& CurrentCompany() const override { return Company; }
    const TMainBooksMode& BooksMode() const override { return Mode; }
    QWidget* HostWindow() override { return nullptr; }
    bool IsDestroying() const override { return false; }
    TAppSession* Session() const override { return BoundSession; }
};

} // namespace

TEST(WhiteListArea, RegistersTheMigrationTheSessionServiceAndTheCommand)
{
    PrepareWindowTests();
    TAppAreas areas;
    RegisterWhiteListArea(areas);
    EXPECT_TRUE(TDbMigrator::Global().HasModule(QStringLiteral("BialaLista")));
    EXPECT_TRUE(areas.Session.Has(QStringLiteral("WhiteList")));

    TMainRegistry registry;
    areas.RegisterMainWindowParts(registry);
    const TMainCommand* command = registry.Commands.Find(QStringLiteral("WhiteList"));
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->Caption, QStringLiteral("Biała lista"));
    EXPECT_EQ(command->FunctionCode, QStringLiteral("WHITE_LIST"));

    // Without the service the command says so and opens nothing.
    TSessionHost host;
    TAppSession session;
    host.BoundSession = &session;
    QStringList shown;
    {
        // While this scope lives, a modal dialog is handed to the callback and does not block the
        // test. The label texts are gathered because the refusal is checked by its wording after
        // the scope has ended.
        TAppModalRunnerScope runner([&](QDialog& dialog) {
            for (const QLabel* label : dialog.findChildren<QLabel*>())
                shown << label->text();
            return int(QDialog::Accepted);
        });
        TMainCommandContext context{host, *command, true};
        EXPECT_FALSE(command->Preconditions(context));
    }
    EXPECT_TRUE(shown.contains(kWhiteListUnavailableText)) << shown.join(u'|').toStdString();

    // With it the window opens on the session's service for the logged-in user.
    TTempDatabase db;
    TTempDir data;
    PrepareWhiteListSession(session, db.Connection(), data.Path());
    ASSERT_TRUE(session.Service<TWhiteListService>());
    EXPECT_EQ(session.Service<TWhiteListService>()->DataDir(), data.Path());
    host.User.Id = 2;
    host.User.Login = QStringLiteral("jkowalski");
    TMainCommandContext context{host, *command, false};
    EXPECT_TRUE(command->Preconditions(context));
    std::unique_ptr<QWidget> window(command->CreateWindow(context));
    auto* form = qobject_cast<TfrmWhiteList*>(window.get());
    ASSERT_NE(form, nullptr);
    // The user was given an id and a login but no permission, so the window opens without the
    // right to check.
    EXPECT_FALSE(form->CanCheck());
    EXPECT_EQ(session.Service<TWhiteListService>()->CurrentUser(), QStringLiteral("jkowalski"));
    // The order matters: the window works on the service and the service on the repository, so
    // each goes before what it uses. Locals are destroyed in reverse order, which means db and
    // data would go before session; removing both services by hand keeps them from outliving the
    // database they were built on.
    window.reset();
    session.Services.Remove<TWhiteListService>();
    session.Services.Remove<TWhiteListRepository>();
}
