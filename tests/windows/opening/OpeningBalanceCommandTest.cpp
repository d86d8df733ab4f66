// The command "Dane początkowe": its two refusals and the modal window it runs
// on the session's database with the rights of the user, the stores' tables
// created first.
#include "base/Clock.h"
#include "core/db/Database.h"
#include "core/db/DbDialect.h"
#include "core/users/User.h"
#include "masterdata/company/CompanyRepository.h"
#include "support/TestMainHost.h"
#include "support/TestSupport.h"
#include "support/windows/WindowTestSupport.h"
#include "tax/opening/OpeningBalanceRepository.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppModal.h"
#include "ui/main/AppAreas.h"
#include "ui/main/AppSession.h"
#include "ui/main/MainCommands.h"
#include "ui/main/MainRegistry.h"
#include "windows/opening/OpeningBalanceArea.h"
#include "windows/opening/OpeningBalanceForm.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace vendaro::test {
namespace {

QString U(const char* text) { return QString::fromUtf8(text); }

// Whether a company is chosen follows from its id, so a test switches to "no company" just by
// assigning an empty TCompany.
class THost : public TTestMainHost {
public:
    bool HasCompany() const override { return Company.Id != 0; }
};

// Builds an active user whose given levels all sit on the key OPENING_BALANCE. Each level is
// granted separately, which lets a test give delete without edit.
TUser WithRights(std::initializer_list<TUserPermission> levels)
{
    TUserPermissions rights;
    for (TUserPermission level : levels)
        rights.Include(level);
    TUser user;
    user.Id = 2;
    user.Login = QStringLiteral("jnowak");
    user.IsActive = true;
    user.Permissions.SetPermissions(QStringLiteral("OPENING_BALANCE"), rights);
    return user;
}

// What the callback read from the window while it was open. The values are copied because the
// window belongs to the command and the test has no hold on it after Run returns.
struct TSeen {
    bool Opened = false;
    bool CanSave = false;
    bool CanDelete = false;
    QString SeriesInfo;
    QString AdvanceInfo;
};

class OpeningBalanceCommandTest : public TWindowTest {
protected:
    void SetUp() override
    {
        TWindowTest::SetUp();
        Clock::SetFixed(QDateTime(QDate(2026, 6, 3), QTime(11, 30)));
        // Handles both kinds of dialog the command can raise. A message is recorded as "title:
        // text" and confirmed; the opening data window has its state copied to Seen and is closed.
        // Nothing waits for a user.
        FDialogs = std::make_unique<TAppModalRunnerScope>([this](QDialog& dialog) {
            if (auto* shown = qobject_cast<TfrmAppDialog*>(&dialog)) {
                Shown << (shown->Options().EffectiveTitle() + QStringLiteral(": ") + shown->Options().Message);
                return int(mrOk);
            }
            if (auto* form = qobject_cast<TfrmOpeningBalance*>(&dialog)) {
                Seen.Opened = true;
                Seen.CanSave = form->SaveBalanceButton()->isEnabled();
                Seen.SeriesInfo = form->SeriesInfoLabel()->text();
                Seen.AdvanceInfo = form->AdvanceInfoLabel()->text();
                Seen.CanDelete = form->DeleteTurnoverButton()->isEnabled();
            }
            return int(mrClose);
        });
        Command = MakeOpeningBalanceCommand();
        Host.User = WithRights({upView});
        TDbConnectionParams params;
        params.Name = U("Test");
        params.Provider = U("SQLite");
        params.Database = Db.FilePath();
        Session.Database = std::make_unique<TdmDatabase>();
        // The session opens its own connection to the file that Db already uses. Tables created by
        // the command can therefore be checked through Db.Connection().
        ASSERT_TRUE(Session.Database->Connect(params));
        Host.BoundSession = &Session;
        TCompanyRepository companies(Db.Connection());
        Host.Company.Clear(ckBusiness);
        Host.Company.ShortName = U("Kowalski");
        Host.Company.Name = U("Jan Kowalski");
        Host.Company.Nip = U("5260250995");
        // Saving gives the company its id, without which THost would report that none is chosen.
        companies.Save(Host.Company);
    }
    void TearDown() override
    {
        // The callback goes first because it refers to this fixture, then the session's connection
        // closes while the temporary database still exists.
        FDialogs.reset();
        Session.Database.reset();
        TWindowTest::TearDown();
    }

    TTempDatabase Db;
    TAppSession Session;
    std::unique_ptr<TAppModalRunnerScope> FDialogs;
    QStringList Shown;
    TSeen Seen;
    TMainCommand Command;
    THost Host;
};

TEST_F(OpeningBalanceCommandTest, RefusesWithoutACompanyAndForRevenueRecords)
{
    EXPECT_EQ(Command.Id, U("OpeningBalance"));
    EXPECT_EQ(Command.Caption, U("Dane początkowe"));
    EXPECT_EQ(Command.FunctionCode, U("OPENING_BALANCE"));
    EXPECT_EQ(Command.Level, upView);
    // Kept with its id, so the second refusal can be tested on a company that does exist.
    const TCompany company = Host.Company;
    Host.Company = TCompany();
    EXPECT_EQ(TMainCommandRoad::Run(Host, Command), crNoCompany);
    EXPECT_EQ(Shown.last(), U("Dane początkowe: Wybierz firmę - dane początkowe dotyczą wybranej firmy."));
    Host.Company = company;
    // Changed in memory only: the command judges the company held by the host, not the stored row.
    Host.Company.Kind = ckRevenueRecords;
    EXPECT_EQ(TMainCommandRoad::Run(Host, Command), crPreconditionFailed);
    EXPECT_EQ(Shown.last(), U("Dane początkowe: Kowalski prowadzi ewidencję przychodów bez rozliczeń z urzędem "
                              "skarbowym - dane początkowe rozliczeń jej nie dotyczą."));
    EXPECT_FALSE(Seen.Opened);
}

TEST_F(OpeningBalanceCommandTest, RunsTheWindowModallyWithTheUsersRights)
{
    // The fixture creates no tables of the opening data, so finding them after the run shows that
    // the command made them.
    EXPECT_FALSE(TableExists(Db.Connection(), U("stan_poczatkowy")));
    ASSERT_EQ(TMainCommandRoad::Run(Host, Command), crExecuted);
    ASSERT_TRUE(Seen.Opened);
    // The user has the view level alone, which is enough to open the window but not to save.
    EXPECT_FALSE(Seen.CanSave);
    EXPECT_TRUE(Seen.SeriesInfo.startsWith(U("Liczniki numeracji na 3.06.2026.")));
    EXPECT_EQ(Seen.AdvanceInfo, U("Najpierw zapisz dzień przejścia (zakładka Dzień przejścia i VAT)."));
    for (const char* table : {"stan_poczatkowy", "stan_poczatkowy_ksiega", "zaliczka_pit", "ksiega_zapis"})
        EXPECT_TRUE(TableExists(Db.Connection(), U(table))) << table;

    // Cleared so that values left from the first run cannot satisfy the checks of the next one.
    Seen = TSeen();
    Host.User = WithRights({upView, upEdit});
    ASSERT_EQ(TMainCommandRoad::Run(Host, Command), crExecuted);
    EXPECT_TRUE(Seen.CanSave);
    // A turnover to delete: the delete level of the key, not the edit right, allows it.
    TOpeningBalanceRepository store(&Db.Connection());
    // The row is needed for the button test: with an empty list a disabled delete button would say
    // nothing about rights. The amounts may be zero, only the row counts.
    TAnnualTurnover turnover = TAnnualTurnover::Make(Host.Company.Id, 2025, Money(), Money());
    store.SaveTurnover(turnover, U("jnowak"));
    ASSERT_EQ(TMainCommandRoad::Run(Host, Command), crExecuted);
    EXPECT_FALSE(Seen.CanDelete);
    // The reverse of the previous user: delete without edit. The two buttons must swap states,
    // which proves that neither right stands in for the other.
    Host.User = WithRights({upView, upDelete});
    ASSERT_EQ(TMainCommandRoad::Run(Host, Command), crExecuted);
    EXPECT_TRUE(Seen.CanDelete);
    EXPECT_FALSE(Seen.CanSave);

    // The window's registration: the area adds the command to the main window.
    TAppAreas areas;
    // Registration works in two steps: the area adds itself to areas, and the main window's parts
    // reach the registry only when areas is asked to register them.
    RegisterOpeningBalanceArea(areas);
    TMainRegistry registry;
    areas.RegisterMainWindowParts(registry);
    EXPECT_TRUE(registry.Commands.Contains(U("OpeningBalance")));
}

} // namespace
} // namespace vendaro::test
