/*
 * Follows the active ribbon tab as users change: it is saved for the user who leaves and restored
 * for the one who arrives. The fixture builds a ribbon with three tabs and two saved users in a
 * temporary database, then starts the workspace on them. The tests move between users with
 * SetWorkspaceUser and read the database through StoredTab, past the workspace, to see what was
 * really stored. The workspace must be initialized after the ribbon is filled and finalized before
 * the fixture's members go.
 */
#include "ui/UiTestSupport.h"

#include "core/users/MenuPermissions.h"
#include "core/users/PasswordHash.h"
#include "core/users/UserRepository.h"
#include "core/usersettings/UserSettingsStore.h"
#include "support/TestSupport.h"
#include "ui/ribbon/AppRibbon.h"
#include "ui/ribbon/AppRibbonLayout.h"
#include "ui/settings/AppMdiPins.h"
#include "ui/settings/AppUserSettings.h"
#include "ui/settings/UserWorkspace.h"

#include <QMainWindow>

using namespace vendaro;

namespace {

class UserWorkspace : public test::TUiTest {
protected:
    // Members are built in the order they are declared: Repo needs the connection of Db, and
    // Ribbon needs Manager and Main, so keep this order.
    test::TTempDatabase Db;
    TUserRepository Repo{Db.Connection()};
    QMainWindow Main;
    TAppBarManager* Manager = new TAppBarManager(&Main);
    TAppRibbon* Ribbon = new TAppRibbon(Manager, &Main);
    TMenuPermissions Permissions;
    TUser Anna;
    TUser Piotr;
    TAppRibbonTab* Sales = nullptr;
    TAppRibbonTab* Purchases = nullptr;
    TAppRibbonTab* Help = nullptr;

    void SetUp() override
    {
        TUiTest::SetUp();
        // Comes before NewUser, which sets a password for both users; the lowest count keeps the
        // hashing short. The setting reaches beyond the fixture, so TearDown puts the default
        // back.
        SetPasswordHashIterations(MinPasswordHashIterations);
        Repo.CreateSchema();
        Anna = NewUser(QStringLiteral("anna"));
        Piotr = NewUser(QStringLiteral("piotr"));
        // The layout below refers to the buttons by these names, so they are added first.
        for (const char* name : {"btnFaktury", "btnZakupy", "btnPomoc"})
            Manager->AddButton(QString::fromLatin1(name), QString::fromLatin1(name), aiAdd);
        TAppRibbonLayout(Ribbon).Apply({
            {QStringLiteral("Sprzedaż"), QStringLiteral("Faktury"), QStringLiteral("btnFaktury"), true},
            {QStringLiteral("Zakupy"), QStringLiteral("Zakupy"), QStringLiteral("btnZakupy"), true},
            {QStringLiteral("Pomoc"), QStringLiteral("Pomoc"), QStringLiteral("btnPomoc"), true},
        });
        // The tabs come in the order of the layout rows. value() gives a null pointer instead of
        // failing when a tab is missing.
        Sales = Ribbon->TabList().value(0);
        Purchases = Ribbon->TabList().value(1);
        Help = Ribbon->TabList().value(2);
        InitializeUserWorkspace(Manager, Ribbon, &Permissions, QStringLiteral("Vendaro"));
    }
    void TearDown() override
    {
        // The workspace was given pointers to Ribbon and Permissions, so it is shut down while
        // they still exist. In the test that finalizes by itself this is a second call.
        FinalizeUserWorkspace();
        SetPasswordHashIterations(DefaultPasswordHashIterations);
        TUiTest::TearDown();
    }
    TUser NewUser(const QString& login)
    {
        TUser user;
        user.Clear();
        user.Login = login;
        user.FullName = login;
        user.SetPassword(QStringLiteral("Hasło-123"));
        // Saved before it is returned, because the stores of the tests are made from user.Id.
        Repo.Save(user);
        return user;
    }
    QString StoredTab(const TUser& user)
    {
        // A fresh store on the same database, so the answer does not depend on the workspace's
        // current user. What Read returns is not looked at; a user with nothing stored gives an
        // empty string.
        TUserSettingsStore store(&Db.Connection(), user.Id);
        QString value;
        store.Read(QStringLiteral("Vendaro\\Zakladka wstazki"), value);
        return value;
    }
};

TEST_F(UserWorkspace, EachUserGetsHisOwnRibbonTab)
{
    EXPECT_EQ(WorkspaceTabSettingKey(), QStringLiteral("Vendaro\\Zakladka wstazki"));
    SetWorkspaceUser(&Db.Connection(), Anna);
    EXPECT_EQ(UserSettingsUserKey(), QStringLiteral("anna"));
    EXPECT_NE(UserSettingsStore(), nullptr);
    EXPECT_EQ(TAppMdiPins::UserKey(), QStringLiteral("anna"));
    Ribbon->SetActiveRibbonTab(Purchases);
    SetWorkspaceUser(&Db.Connection(), Piotr);
    // The change to Piotr is what saved Anna's tab; activating it had not yet been checked against
    // the database.
    EXPECT_EQ(StoredTab(Anna), QStringLiteral("Zakupy"));
    // Piotr has chosen nothing yet, and Anna's tab is not stored as his.
    EXPECT_EQ(StoredTab(Piotr), QString());
    Ribbon->SetActiveRibbonTab(Help);
    SetWorkspaceUser(&Db.Connection(), Anna);
    EXPECT_EQ(StoredTab(Piotr), QStringLiteral("Pomoc"));
    // Help was active until the change, so Purchases can only come from Anna's stored value.
    EXPECT_EQ(Ribbon->ActiveRibbonTab(), Purchases);
    EXPECT_EQ(Permissions.ChosenTab(Ribbon), Purchases);
}

TEST_F(UserWorkspace, RefreshingForTheSameUserNeitherSavesNorRestores)
{
    SetWorkspaceUser(&Db.Connection(), Anna);
    Ribbon->SetActiveRibbonTab(Help);
    SetWorkspaceUser(&Db.Connection(), Anna);
    // Help was activated after the first call, yet the second call for the same user stores
    // nothing.
    EXPECT_EQ(StoredTab(Anna), QString());
    EXPECT_EQ(Ribbon->ActiveRibbonTab(), Help);
}

TEST_F(UserWorkspace, ATabThatIsGoneChangesNothing)
{
    TUserSettingsStore(&Db.Connection(), Anna.Id).Write(QStringLiteral("Vendaro\\Zakladka wstazki"),
                                                     QStringLiteral("Kadry i płace"));
    // Activated before any user is set, so a tab moved by the unknown caption would show.
    Ribbon->SetActiveRibbonTab(Help);
    SetWorkspaceUser(&Db.Connection(), Anna);
    EXPECT_EQ(Ribbon->ActiveRibbonTab(), Help);
    // The caption is compared without regard to case.
    TUserSettingsStore(&Db.Connection(), Piotr.Id).Write(QStringLiteral("Vendaro\\Zakladka wstazki"),
                                                      QStringLiteral("ZAKUPY"));
    SetWorkspaceUser(&Db.Connection(), Piotr);
    EXPECT_EQ(Ribbon->ActiveRibbonTab(), Purchases);
}

TEST_F(UserWorkspace, AnUnsavedUserOrNoDatabaseMeansNoStore)
{
    TUser nobody;
    nobody.Login = QStringLiteral("gość");
    // Without a saved user there is neither a user key nor a store, even though a database is
    // given.
    SetWorkspaceUser(&Db.Connection(), nobody);
    EXPECT_EQ(UserSettingsUserKey(), QString());
    EXPECT_EQ(UserSettingsStore(), nullptr);
    // A saved user without a database keeps the key and only lacks the store.
    SetWorkspaceUser(nullptr, Anna);
    EXPECT_EQ(UserSettingsUserKey(), QStringLiteral("anna"));
    EXPECT_EQ(UserSettingsStore(), nullptr);
}

TEST_F(UserWorkspace, ClosingTheMainWindowSavesTheTab)
{
    SetWorkspaceUser(&Db.Connection(), Anna);
    Ribbon->SetActiveRibbonTab(Help);
    // Finalizing saves the tab as a change of user does, and then clears the user key and the
    // pins.
    FinalizeUserWorkspace();
    EXPECT_EQ(StoredTab(Anna), QStringLiteral("Pomoc"));
    EXPECT_EQ(UserSettingsUserKey(), QString());
    EXPECT_FALSE(TAppMdiPins::IsInitialized());
    // After finalizing, setting a user has no effect on the key until the workspace is initialized
    // again.
    SetWorkspaceUser(&Db.Connection(), Piotr);
    EXPECT_EQ(UserSettingsUserKey(), QString());
}

} // namespace
