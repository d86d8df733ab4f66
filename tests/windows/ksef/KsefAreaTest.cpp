// The command "Ustawienia KSeF": its refusals before any window opens.
#include "windows/ksef/KsefArea.h"

#include "support/windows/WindowTestSupport.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppModal.h"
#include "ui/main/AppSession.h"
#include "ui/main/MainCommands.h"
#include "ui/main/MainHost.h"
#include "ui/main/MainRegistry.h"

#include <gtest/gtest.h>

namespace vendaro::test {

namespace {

// Runs the settings command against a hand-filled host and checks that each unmet condition gives
// its own result code and message. SetUp makes a host with a connection, an administrator and a
// company with a NIP; each case then spoils one field, runs the command and puts the host back.
// Dialogs go to a modal runner that notes message texts and answers with cancel, so no window
// waits for a user.
QString S(const char* text) { return QString::fromUtf8(text); }

class THost : public TMainHost {
public:
    TUser User;
    TCompany Company;
    TMainBooksMode Mode;
    QString Provider = QStringLiteral("SQLite");

    bool IsConnected() const override { return true; }
    // Derived from the id, so a case needs only Company.Id = 0 to have no company, while the name
    // and NIP stay filled.
    bool HasCompany() const override { return Company.Id != 0; }
    bool IsLoggedIn() const override { return User.Id != 0; }
    QString ProviderName() const override { return Provider; }
    const TUser& CurrentUser() const override { return User; }
    const TCompany& CurrentCompany() const override { return Company; }
    const TMainBooksMode& BooksMode() const override { return Mode; }
    QWidget* HostWindow() override { return nullptr; }
    bool IsDestroying() const override { return false; }
    TAppSession* Session() const override { return nullptr; }
};

class KsefAreaTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        PrepareWindowTests();
        RegisterKsefCommands(Registry);
        Host.User.Id = 1;
        Host.User.IsAdmin = true;
        Host.User.IsActive = true;
        Host.Company.Clear(ckBusiness);
        Host.Company.Id = 3;
        Host.Company.ShortName = S("Piekarnia");
        Host.Company.Nip = S("1234563218");
    }

    // Runs the command; the messages it shows are recorded instead of shown.
    TMainCommandResult Run()
    {
        // Emptied for each run, so the later check for exactly one message counts this run alone.
        Shown.clear();
        TAppModalRunnerScope runner([this](QDialog& dialog) {
            // Other dialogs are cancelled too but leave nothing in Shown, so a window opened in
            // place of a refusal fails the size check.
            if (auto* message = dynamic_cast<TfrmAppDialog*>(&dialog))
                Shown << message->Options().Message;
            return int(mrCancel);
        });
        return TMainCommandRoad::Run(Host, Registry.Commands, S("KsefSettings"));
    }

    TMainRegistry Registry;
    THost Host;
    QStringList Shown;
};

TEST_F(KsefAreaTest, RefusesWithoutCompanyOnAnotherDatabaseAndWithoutNip)
{
    struct TCase {
        const char* Name;
        std::function<void(THost&)> Change;
        TMainCommandResult Result;
        const char* Message;
    };
    const TCase cases[] = {
        {"no company", [](THost& h) { h.Company.Id = 0; }, crNoCompany,
         "Wybierz firmę - ustawienia KSeF dotyczą wybranej firmy."},
        {"another database", [](THost& h) { h.Provider = S("Oracle"); }, crUnsupportedProvider,
         "Ustawienia KSeF są obsługiwane w bazach SQL Server i SQLite."},
        {"no NIP", [](THost& h) { h.Company.Nip.clear(); }, crPreconditionFailed,
         "Piekarnia nie ma numeru NIP - KSeF dotyczy tylko firm z NIP-em."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The whole host is copied because a case may change any field of it; without the restore
        // below, the missing company of the first case would also decide the later ones.
        THost saved = Host;
        c.Change(Host);
        EXPECT_EQ(Run(), c.Result);
        // Must stop the test on failure, since Shown[0] is read next.
        ASSERT_EQ(Shown.size(), 1);
        EXPECT_TRUE(Shown[0].contains(S(c.Message))) << Shown[0].toStdString();
        Host = saved;
    }
}

}  // namespace

}  // namespace vendaro::test
