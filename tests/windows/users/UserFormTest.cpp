/*
 * Drives the user editor with simulated typing, clicks and keys on a test database, then reads the
 * account back through the repository to check what was stored. Most tests load a user into a form
 * of their own and call Validate() or Save(); the ones about closing run the modal Execute() with
 * a runner that acts inside the dialog. Rights come from three sources that add up: the user's
 * own, roles held in every company and roles held in one company. The two-factor requirement is
 * stored apart from the account, after it, so one save can succeed halfway.
 */
#include "UsersWindowsTestSupport.h"
#include "base/Clock.h"
#include "core/db/DbDialect.h"
#include "core/users/PasswordHash.h"
#include "core/users/Totp.h"
#include "core/users/UserTwoFactor.h"
#include "platform/db/DbQuery.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppTheme.h"
#include "windows/users/UserForm.h"
#include "windows/users/UserPermissionForm.h"
#include "windows/users/UsersGrid.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>

using namespace vendaro;
using namespace vendaro::test;

namespace {

// Rows are found by user-visible content or id rather than by position, so the tests do not depend
// on how the grids sort.
class UserForm : public TUsersWindowTest {
protected:
    // A window on the test repository, shown as the user sees it.
    std::unique_ptr<TfrmUser> Open(const TUser& user, const TUserCompanyInfoArray& companies = {})
    {
        auto form = std::make_unique<TfrmUser>();
        form->SetRepository(&Repo);
        form->SetCompanies(companies);
        form->LoadUser(user);
        form->show();
        QApplication::processEvents();
        return form;
    }

    // The grid is searched by caption, because that is what column 1 shows, so captions must be
    // unique among the registered functions. Returns -1 when there is no match.
    static int Row(const TfrmUser& form, const QString& code)
    {
        for (int row = 0; row < form.PermissionsGrid()->RowCount(); ++row)
            if (form.PermissionsGrid()->Value(row, 1).toString() == FindCaption(code))
                return row;
        return -1;
    }
    // The result of the lookup is not checked, so pass the code of a registered function.
    static QString FindCaption(const QString& code)
    {
        TAppFunction function;
        FindAppFunction(code, function);
        return function.Caption;
    }
    // The levels the grid shows ticked in a row; levels shown as inactive boxes are listed apart.
    static TUserPermissions TickedInGrid(const TfrmUser& form, int row, TUserPermissions* inactive = nullptr)
    {
        TUserPermissions ticked;
        for (int level = 0; level < UserPermissionCount; ++level) {
            const QVariant value = form.PermissionsGrid()->Value(row, TfrmUser::LevelColumn(TUserPermission(level)));
            // A null cell means that the function does not have this level at all, which differs
            // from a level that is present but not ticked. Null also converts to false, so such a
            // level never lands in the ticked set.
            if (value.isNull() && inactive)
                inactive->Include(TUserPermission(level));
            if (value.toBool())
                ticked.Include(TUserPermission(level));
        }
        return ticked;
    }
    // Column 0 holds the company id; -1 means that the company is not listed.
    static int CompanyRow(const TfrmUser& form, int companyId)
    {
        for (int row = 0; row < form.CompaniesView()->RowCount(); ++row)
            if (form.CompaniesView()->Value(row, 0).toInt() == companyId)
                return row;
        return -1;
    }
};

TFunctionPermissionArray Grants(std::initializer_list<TFunctionPermission> entries)
{
    TFunctionPermissionArray result;
    for (const TFunctionPermission& entry : entries)
        result.Add(entry);
    return result;
}

// The administrator creates an account in the window as a user would: login
// and password, one own right edited in the level dialog, a role for every
// company, access to two companies and an extra role in the second one.
TEST_F(UserForm, CreatesAUserWithARoleAndRightsInTwoCompanies)
{
    // Companies and roles must exist before the window opens, as it offers just what is already
    // stored.
    const TUserCompanyInfoArray companies = AddCompanies();
    const TUserRole bookkeeper = AddRole(QStringLiteral("Księgowa"), Grants({{QStringLiteral("KPIR"), {upView, upEdit}}}));
    const TUserRole manager =
        AddRole(QStringLiteral("Kierownik"), Grants({{QStringLiteral("PURCHASES"), {upView, upReceive}}}));
    const TUser admin = AddUser(QStringLiteral("admin"), QStringLiteral("Anna Admin"), true);

    QString permissionTitle;
    // Serves two dialogs, one inside the other: the double click in the user editor opens the
    // level dialog, and the runner is entered again for it. The inner type is tested first;
    // anything else is taken to be the user editor, and the reference cast throws if it is not.
    TAppModalRunnerScope runner([&](QDialog& dialog) {
        if (auto* levels = dynamic_cast<TfrmUserPermission*>(&dialog))
            return ShowAndAct([&](QDialog&) {
                permissionTitle = levels->windowTitle() + QStringLiteral(" | ") + levels->SubtitleText();
                levels->CheckBox(upAdd)->click();
                Click(levels->OkButton());
            })(dialog);
        return ShowAndAct([&](QDialog&) {
            auto& form = dynamic_cast<TfrmUser&>(dialog);
            Type(form.LoginEdit(), QStringLiteral("ewa"));
            // The doubled space is deliberate input: the subtitle and the stored name are both
            // expected with a single one.
            Type(form.FullNameEdit(), QStringLiteral("Ewa  Nowak"));
            Type(form.EmailEdit(), QStringLiteral("ewa@example.pl"));
            Type(form.PasswordEdit(), QStringLiteral("Tajne-hasło1"));
            Type(form.PasswordConfirmEdit(), QStringLiteral("Tajne-hasło1"));
            EXPECT_EQ(form.TitleText(), QStringLiteral("ewa"));
            EXPECT_EQ(form.SubtitleText(), QStringLiteral("Ewa Nowak"));
            SaveSnapshot(&form, QStringLiteral("user-editor-account"));

            form.Tabs()->setCurrentWidget(form.PermissionsTab());
            QApplication::processEvents();
            // Returns after the nested level dialog has been closed with OK, so the new right is
            // in the editor before the next tab is opened.
            DoubleClickCell(form.PermissionsGrid()->View(), Row(form, QStringLiteral("INVOICES")), 1);

            form.Tabs()->setCurrentWidget(form.RolesTab());
            QApplication::processEvents();
            ClickCell(form.RolesView()->View(), form.Roles().IndexOf(bookkeeper.Id), 0);

            form.Tabs()->setCurrentWidget(form.CompaniesTab());
            QApplication::processEvents();
            // Access to all companies is on for a new user. It has to be switched off before
            // single companies can be ticked.
            form.AllCompaniesCheck()->click();
            // The two companies are granted in different ways, the first with the Space key and
            // the second with the button, so both paths are covered.
            form.CompaniesView()->FocusRow(CompanyRow(form, companies[0].Id));
            PressKey(form.CompaniesView()->View(), Qt::Key_Space);
            form.FocusCompany(companies[1].Id);
            Click(form.CompanyAccessButton());
            // The role goes to the focused company, which is why the second company had to be
            // focused first. Column 4 of its row must then show the role name.
            ClickCell(form.CompanyRolesView()->View(), form.Roles().IndexOf(manager.Id), 0);
            EXPECT_EQ(form.CompaniesView()->Value(CompanyRow(form, companies[1].Id), 4).toString(),
                      QStringLiteral("Kierownik"));
            SaveSnapshot(&form, QStringLiteral("user-editor-companies"));

            form.Tabs()->setCurrentWidget(form.PermissionsTab());
            QApplication::processEvents();
            SaveSnapshot(&form, QStringLiteral("user-editor-rights"));
            Click(form.SaveButton());
        })(dialog);
    });

    TUser user;
    user.Clear();
    user.MustChangePassword = true;
    // The callback prepares the form before it is shown. The company list is handed over there,
    // since the editor does not fetch it from the repository by itself in these tests.
    ASSERT_TRUE(TfrmUser::Execute(user, &Repo, [&](TfrmUser& form) {
        form.SetCurrentUserId(admin.Id);
        form.SetCompanies(companies);
    }));
    EXPECT_EQ(permissionTitle, QStringLiteral("Uprawnienia - Faktury sprzedaży | Grupa: Sprzedaż · Użytkownik: ewa"));
    // Execute() passes the saved account back through its argument, so the new Id is available for
    // reading it again.
    ASSERT_GT(user.Id, 0);

    TUser stored;
    ASSERT_TRUE(Repo.FindById(user.Id, stored));
    EXPECT_EQ(stored.FullName, QStringLiteral("Ewa Nowak"));
    EXPECT_EQ(stored.Email, QStringLiteral("ewa@example.pl"));
    EXPECT_TRUE(stored.MustChangePassword);
    EXPECT_TRUE(stored.CheckPassword(QStringLiteral("Tajne-hasło1")));
    EXPECT_EQ(stored.RoleIds, (TUserRoleIds{bookkeeper.Id}));
    EXPECT_EQ(stored.CompanyIds, (TUserRoleIds{companies[0].Id, companies[1].Id}));
    EXPECT_TRUE(stored.CanAccessCompany(companies[0].Id));
    // An id that belongs to neither ticked company must be refused.
    EXPECT_FALSE(stored.CanAccessCompany(companies[1].Id + 100));

    // One row per question: may the user do this at this level in this company? The table
    // separates the three sources of rights, for example PURCHASES, which is granted by the
    // company role and so answers no in the first company and yes in the second.
    struct TCase {
        int Company;
        const char* Code;
        TUserPermission Level;
        bool Expected;
    };
    const TCase cases[] = {
        {companies[0].Id, "INVOICES", upAdd, true},     // own right
        {companies[0].Id, "INVOICES", upEdit, false},
        {companies[0].Id, "KPIR", upEdit, true},        // role in every company
        {companies[1].Id, "KPIR", upEdit, true},
        {companies[0].Id, "PURCHASES", upReceive, false}, // company role held in the second company only
        {companies[1].Id, "PURCHASES", upReceive, true},
        {companies[1].Id, "PURCHASES", upView, true},
        {companies[1].Id, "REPORTS", upView, false},
    };
    for (const TCase& c : cases) {
        // ApplyCompany() changes the user it is given, so each case starts from a fresh copy and
        // no company roles carry over from the case before.
        TUser session = stored;
        Repo.ApplyCompany(session, c.Company);
        EXPECT_EQ(session.HasPermission(QString::fromLatin1(c.Code), c.Level), c.Expected)
            << c.Company << " " << c.Code << " " << int(c.Level);
    }
}

// Rights start as INVOICES view and KPIR view plus print. The replaced editor returns send alone
// for the first and an empty set for the second, so the test shows both an implied level and a
// removed function.
TEST_F(UserForm, RightsEditedInTheEditorReachTheStoredAccount)
{
    TUser jan = AddUser(QStringLiteral("jan"), QStringLiteral("Jan Kowalski"));
    jan.Permissions = Grants({{QStringLiteral("INVOICES"), {upView}}, {QStringLiteral("KPIR"), {upView, upPrint}}});
    Repo.Save(jan);
    ASSERT_FALSE(jan.HasPermission(QStringLiteral("INVOICES"), upSend));

    auto form = Open(jan);
    QStringList asked;
    // Writes down the set as it was handed in, before changing it, which proves that the editor
    // starts from the current rights.
    form->PermissionEditor = [&](const TAppFunction& function, TUserPermissions& set, const QString& name) {
        asked << function.Code + QStringLiteral(":") + PermissionsText(set) + QStringLiteral(":") + name;
        set = function.Code == QStringLiteral("INVOICES") ? TUserPermissions{upSend} : TUserPermissions();
        return true;
    };
    form->Tabs()->setCurrentWidget(form->PermissionsTab());
    QApplication::processEvents();
    // Enter on a row opens the level editor (and does not save the window).
    form->PermissionsGrid()->FocusRow(Row(*form, QStringLiteral("INVOICES")));
    form->PermissionsGrid()->View()->setFocus();
    PressKey(form->PermissionsGrid()->View(), Qt::Key_Return);
    EXPECT_TRUE(form->isVisible());
    // "Edytuj" on the ledger row: the empty set removes the function.
    form->PermissionsGrid()->FocusRow(Row(*form, QStringLiteral("KPIR")));
    Click(form->PermissionEditButton());
    EXPECT_EQ(asked, (QStringList{QStringLiteral("INVOICES:podgląd:jan"), QStringLiteral("KPIR:podgląd, wydruk:jan")}));
    // The callback returned send without view, yet view is ticked: a function that can be used at
    // any level must also be visible.
    EXPECT_EQ(TickedInGrid(*form, Row(*form, QStringLiteral("INVOICES"))), (TUserPermissions{upView, upSend}));
    EXPECT_EQ(form->FocusedFunctionCode(), QStringLiteral("KPIR"));

    ASSERT_TRUE(form->Save());
    TUser stored;
    ASSERT_TRUE(Repo.FindById(jan.Id, stored));
    EXPECT_TRUE(stored.HasPermission(QStringLiteral("INVOICES"), upSend));
    EXPECT_TRUE(stored.HasPermission(QStringLiteral("INVOICES"), upView));
    EXPECT_FALSE(stored.CanView(QStringLiteral("KPIR")));
    // No password was typed, so saving the rights must leave the old hash in place.
    EXPECT_TRUE(stored.CheckPassword(QStringLiteral("hasło")));
}

// Ticking the administrator box changes what the grid displays, not the rights the user owns. The
// second click has to bring back exactly view and add for KPIR and nothing for REPORTS.
TEST_F(UserForm, AdministratorBoxShowsEveryLevelAndKeepsTheOwnOnes)
{
    TUser jan = AddUser(QStringLiteral("jan"), QString());
    jan.Permissions = Grants({{QStringLiteral("KPIR"), {upView, upAdd}}});
    Repo.Save(jan);
    auto form = Open(jan);
    const int kpir = Row(*form, QStringLiteral("KPIR"));
    const int reports = Row(*form, QStringLiteral("REPORTS"));

    form->AdminCheck()->click();
    TUserPermissions inactive;
    // REPORTS supports two of the seven levels. Those two appear ticked and the other five come
    // back as inactive, so an administrator is not shown levels that the function does not have.
    EXPECT_EQ(TickedInGrid(*form, reports, &inactive), (TUserPermissions{upView, upPrint}));
    EXPECT_EQ(inactive, (TUserPermissions{upAdd, upEdit, upDelete, upSend, upReceive}));
    EXPECT_EQ(TickedInGrid(*form, kpir), BasicPermissions);
    for (QPushButton* button : {form->PermissionEditButton(), form->GrantAllButton(), form->GrantViewButton(),
                                form->ClearPermissionsButton()})
        EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
    EXPECT_EQ(form->PermissionsHint()->text(),
              QStringLiteral("Administrator ma wszystkie uprawnienia do wszystkich funkcji programu i zarządza użytkownikami."));
    EXPECT_EQ(form->SubtitleText(), QStringLiteral("administrator"));
    // Direct calls are refused as well, since an own right edited now would be hidden behind the
    // administrator's full set.
    EXPECT_FALSE(form->EditPermission(QStringLiteral("KPIR")));

    form->AdminCheck()->click();
    EXPECT_EQ(TickedInGrid(*form, kpir), (TUserPermissions{upView, upAdd}));
    EXPECT_TRUE(TickedInGrid(*form, reports).IsEmpty());
    EXPECT_TRUE(form->GrantAllButton()->isEnabled());
}

// Works through the buttons that change every function at once, then rebuilds the function
// catalogue twice to see how the grid adapts. The catalogue is global, so each change is followed
// by a new form.
TEST_F(UserForm, AllFunctionActionsAndTheTransferColumns)
{
    auto form = Open(TUser());
    EXPECT_TRUE(form->PermissionsGrid()->IsColumnVisible(TfrmUser::LevelColumn(upSend)));
    EXPECT_TRUE(form->PermissionsGrid()->IsColumnVisible(TfrmUser::LevelColumn(upReceive)));

    Click(form->GrantAllButton());
    // The lower-case code finds the same function. Granting everything stays within the levels of
    // each function: INVOICES gets send on top of the basic ones, REPORTS just view and print.
    EXPECT_EQ(form->GridPermissions(QStringLiteral("invoices")), BasicPermissions | upSend);
    EXPECT_EQ(form->GridPermissions(QStringLiteral("REPORTS")), (TUserPermissions{upView, upPrint}));
    Click(form->GrantViewButton());
    for (const char* code : {"INVOICES", "PURCHASES", "KPIR", "REPORTS"})
        EXPECT_EQ(form->GridPermissions(QString::fromLatin1(code)), (TUserPermissions{upView})) << code;
    form->SetPermission(QStringLiteral("KPIR"), upDelete, true);
    EXPECT_EQ(form->GridPermissions(QStringLiteral("KPIR")), (TUserPermissions{upView, upDelete}));
    // View is the base of the other levels, so taking it away removes delete too and leaves the
    // set empty.
    form->SetPermission(QStringLiteral("KPIR"), upView, false);
    EXPECT_TRUE(form->GridPermissions(QStringLiteral("KPIR")).IsEmpty());
    Click(form->ClearPermissionsButton());
    EXPECT_TRUE(form->OwnPermissions().isEmpty());

    // A catalogue without transfer levels shows neither transfer column.
    ClearAppFunctions();
    RegisterAppFunction(QStringLiteral("KPIR"), QStringLiteral("Księga"), QStringLiteral("Księgowość"), BasicPermissions);
    auto plain = Open(TUser());
    EXPECT_FALSE(plain->PermissionsGrid()->IsColumnVisible(TfrmUser::LevelColumn(upSend)));
    EXPECT_FALSE(plain->PermissionsGrid()->IsColumnVisible(TfrmUser::LevelColumn(upReceive)));
    // One registered function gives one row; nothing of the former catalogue may remain.
    EXPECT_EQ(plain->PermissionsGrid()->RowCount(), 1);

    ClearAppFunctions();
    auto empty = Open(TUser());
    EXPECT_EQ(empty->PermissionsGrid()->RowCount(), 0);
    EXPECT_EQ(empty->PermissionsGrid()->EmptyText(), QStringLiteral("Brak funkcji programu do nadania uprawnień."));
    EXPECT_EQ(empty->PermissionsHint()->text(),
              QStringLiteral("Program nie zarejestrował funkcji, do których można nadawać uprawnienia."));
    EXPECT_FALSE(empty->GrantAllButton()->isEnabled());
}

// An inactive role can be assigned and is kept with the account, but adds no rights. The test
// assigns one role of each kind to tell these two things apart.
TEST_F(UserForm, RolesTabTicksRolesAndInactiveRolesGiveNothing)
{
    const TUserRole bookkeeper = AddRole(QStringLiteral("Księgowa"), Grants({{QStringLiteral("KPIR"), {upView, upEdit}}}),
                                         true, QStringLiteral("Księgi i deklaracje"));
    const TUserRole former = AddRole(QStringLiteral("Była"), Grants({{QStringLiteral("INVOICES"), {upView}}}), false);
    auto form = Open(TUser());
    EXPECT_EQ(form->RolesView()->Count(), 2);
    EXPECT_EQ(form->RolesView()->Text(form->Roles().IndexOf(bookkeeper.Id)),
              QStringLiteral("Księgowa - Księgi i deklaracje"));
    EXPECT_EQ(form->RolesView()->Text(form->Roles().IndexOf(former.Id)),
              QStringLiteral("Była (nieaktywna - nie daje uprawnień)"));
    EXPECT_TRUE(form->RolesHint()->text().startsWith(QStringLiteral("Uprawnienia z zaznaczonych ról sumują się")));

    // The role covers INVOICES, so an empty result here is due to its inactive state and not to
    // missing grants.
    form->SetRoleAssigned(former.Id, true);
    EXPECT_TRUE(form->RolePermissions(QStringLiteral("INVOICES")).IsEmpty());
    EXPECT_TRUE(form->PermissionsGrid()->Value(Row(*form, QStringLiteral("INVOICES")), TfrmUser::RolePermissionsColumn)
                    .toString()
                    .isEmpty());
    form->SetRoleAssigned(bookkeeper.Id, true);
    EXPECT_TRUE(form->RolesView()->Checked(form->Roles().IndexOf(bookkeeper.Id)));
    EXPECT_EQ(form->PermissionsGrid()->Value(Row(*form, QStringLiteral("KPIR")), TfrmUser::RolePermissionsColumn),
              QStringLiteral("podgląd, edycja"));
    const TUser edited = form->User();
    // The inactive role was ticked first and is still expected second, so the comparison does not
    // follow the order of ticking. The combined rights contain KPIR alone, because the inactive
    // role contributes nothing.
    EXPECT_EQ(edited.RoleIds, (TUserRoleIds{bookkeeper.Id, former.Id}));
    EXPECT_EQ(edited.RolePermissions.Count(), 1);
    EXPECT_EQ(edited.RolePermissions.Get(QStringLiteral("KPIR")), (TUserPermissions{upView, upEdit}));
    form->SetRoleAssigned(bookkeeper.Id, false);
    form->SetRoleAssigned(4711, true); // unknown roles are ignored
    EXPECT_EQ(form->RoleIds(), (TUserRoleIds{former.Id}));

    // With no roles left the tab stays and its hint explains why it is empty, unlike the companies
    // tab, which is hidden when no companies are given.
    form->SetRoles({});
    EXPECT_TRUE(form->IsTabShown(form->RolesTab()));
    EXPECT_TRUE(form->RolesHint()->text().startsWith(QStringLiteral("Brak ról.")));
}

// Access to a company and roles in it are separate data. The account starts with access to the
// first company and two roles there, one of them inactive, and the test checks that changing the
// access leaves the roles alone.
TEST_F(UserForm, CompaniesTabGrantsAccessAndCompanyRoles)
{
    const TUserCompanyInfoArray companies = AddCompanies();
    const TUserRole manager = AddRole(QStringLiteral("Kierownik"), Grants({{QStringLiteral("PURCHASES"), {upView}}}));
    const TUserRole former = AddRole(QStringLiteral("Była"), {}, false);
    TUser jan = AddUser(QStringLiteral("jan"), QString());
    jan.CompanyIds = {companies[0].Id};
    jan.CompanyRoles = {TUserCompanyRole{companies[0].Id, manager.Id}, TUserCompanyRole{companies[0].Id, former.Id}};
    Repo.Save(jan);
    auto form = Open(jan, companies);
    form->Tabs()->setCurrentWidget(form->CompaniesTab());
    QApplication::processEvents();
    SaveSnapshot(form.get(), QStringLiteral("user-editor-companies-loaded"));

    EXPECT_FALSE(form->AllCompanies());
    EXPECT_FALSE(form->AllCompaniesCheck()->isChecked());
    const int first = CompanyRow(*form, companies[0].Id);
    const int second = CompanyRow(*form, companies[1].Id);
    EXPECT_EQ(form->CompaniesView()->Value(first, 2).toString(), QStringLiteral("Piekarnia Kłos"));
    EXPECT_EQ(form->CompaniesView()->Value(first, 3).toString(), QStringLiteral("123-456-32-18"));
    EXPECT_EQ(form->CompaniesView()->Value(first, 4).toString(), QStringLiteral("Była (nieaktywna), Kierownik"));
    EXPECT_TRUE(form->CompaniesView()->Value(first, 1).toBool());
    EXPECT_FALSE(form->CompaniesView()->Value(second, 1).toBool());
    EXPECT_TRUE(form->CompaniesHint()->text().startsWith(QStringLiteral("Użytkownik wybiera tylko firmy z dostępem")));

    // A focused company without access shows its roles disabled.
    form->FocusCompany(companies[1].Id);
    EXPECT_FALSE(form->CompanyRolesView()->IsEnabled());
    EXPECT_EQ(form->CompanyRolesLabel()->text(),
              QStringLiteral("Role w firmie Usługi Żak (oprócz ról z zakładki „Role”):"));
    // Toggle() reports false on the disabled list, so a role cannot be ticked for a company the
    // user cannot enter.
    EXPECT_FALSE(form->CompanyRolesView()->Toggle(0));

    // Taking access away keeps the company roles of the company in the account.
    form->FocusCompany(companies[0].Id);
    EXPECT_TRUE(form->CompanyRolesView()->IsEnabled());
    EXPECT_TRUE(form->CompanyRolesView()->Checked(form->Roles().IndexOf(manager.Id)));
    // Space on the focused row flips the access, here from on to off.
    PressKey(form->CompaniesView()->View(), Qt::Key_Space);
    EXPECT_FALSE(form->HasCompanyAccess(companies[0].Id));
    form->SetCompanyAccess(companies[1].Id, true);
    // Changing the access of another company from code must not move the focus, because the role
    // list follows the focused row.
    EXPECT_EQ(form->FocusedCompanyId(), companies[0].Id);
    ASSERT_TRUE(form->Save()) << form->StatusText().toStdString();
    TUser stored;
    ASSERT_TRUE(Repo.FindById(jan.Id, stored));
    EXPECT_EQ(stored.CompanyIds, (TUserRoleIds{companies[1].Id}));
    // Both roles of the first company are still stored although its access is gone, so granting it
    // again would restore them.
    EXPECT_EQ(stored.CompanyRoles.Count(), 2);
    EXPECT_TRUE(stored.CompanyRoles.Contains(companies[0].Id, manager.Id));

    // With access to all companies Space only explains; the ticks come back when it is switched off.
    form->SetAllCompanies(true);
    EXPECT_TRUE(form->HasCompanyAccess(companies[0].Id));
    form->CompaniesView()->View()->setFocus();
    PressKey(form->CompaniesView()->View(), Qt::Key_Space);
    EXPECT_EQ(form->StatusText(), QStringLiteral("Odznacz „Dostęp do wszystkich firm”, aby wybrać firmy użytkownika."));
    EXPECT_FALSE(form->StatusIsError());
    EXPECT_FALSE(form->CompanyAccessButton()->isEnabled());
    // Access to all companies is stored as an empty list. The single ticks live on in the form,
    // and the list with the second company returns when the box is cleared.
    EXPECT_TRUE(form->User().CompanyIds.isEmpty());
    form->AllCompaniesCheck()->click();
    EXPECT_EQ(form->User().CompanyIds, (TUserRoleIds{companies[1].Id}));

    form->AdminCheck()->click();
    EXPECT_TRUE(form->CompaniesHint()->text().startsWith(QStringLiteral("Administrator ma dostęp do wszystkich firm")));
}

// The form gets neither a repository nor companies here. Ids 7 and 9 mean nothing to it, and
// User() has to return them unchanged, or saving from such a window would silently wipe the user's
// access.
TEST_F(UserForm, WithoutCompaniesTheTabIsHiddenAndTheListsPassThrough)
{
    TUser jan = AddUser(QStringLiteral("jan"), QString());
    jan.CompanyIds = {7, 9};
    jan.CompanyRoles = {TUserCompanyRole{7, 0}};
    auto form = std::make_unique<TfrmUser>();
    form->LoadUser(jan);
    EXPECT_FALSE(form->IsTabShown(form->CompaniesTab()));
    const TUser edited = form->User();
    EXPECT_EQ(edited.CompanyIds, (TUserRoleIds{7, 9}));
    EXPECT_EQ(edited.PasswordHash, jan.PasswordHash);
}

// Walks through the three meanings of empty or filled password edits, each in its own block so
// that no form sees the state of another.
TEST_F(UserForm, PasswordRules)
{
    // A new account with both edits empty gets the hash of the empty password.
    {
        auto form = Open(TUser());
        EXPECT_EQ(form->PasswordHint()->text(),
                  QStringLiteral("Hasło nowego użytkownika (może być puste). Program zapisuje tylko jego skrót (PBKDF2 z solą)."));
        Type(form->LoginEdit(), QStringLiteral("nowy"));
        // With one right granted, the note about a user without rights does not apply, and the
        // plain message about the save can be expected below.
        form->SetPermission(QStringLiteral("KPIR"), upView, true);
        ASSERT_TRUE(form->Save()) << form->StatusText().toStdString();
        EXPECT_EQ(form->StatusText(), QStringLiteral("Zapisano użytkownika."));
        EXPECT_EQ(form->StatusLabel()->palette().color(QPalette::WindowText), ThemeSuccessColor());
        // An empty password is stored as a real hash that verifies against the empty string, not
        // as an empty hash field.
        EXPECT_TRUE(VerifyPassword(QString(), form->LoadedUser().PasswordHash));
        EXPECT_GT(form->LoadedUser().Id, 0);
    }
    // An existing account keeps its hash with empty edits; the repetition alone fails the pair check.
    const TUser jan = AddUser(QStringLiteral("jan"), QString());
    {
        auto form = Open(jan);
        EXPECT_EQ(form->PasswordHint()->text(), QStringLiteral("Pozostaw puste, aby nie zmieniać hasła."));
        // User() carries the old hash as long as nothing is typed.
        EXPECT_EQ(form->User().PasswordHash, jan.PasswordHash);
        // Filling in the repetition alone counts as a mismatch. Otherwise someone who typed into
        // the wrong edit would believe that the password had been changed.
        Type(form->PasswordConfirmEdit(), QStringLiteral("inne"));
        EXPECT_FALSE(form->Validate());
        EXPECT_EQ(form->StatusText(), QStringLiteral("Powtórzone hasło różni się od hasła."));
        EXPECT_TRUE(form->StatusIsError());
        EXPECT_EQ(form->focusWidget(), form->PasswordConfirmEdit());
        // Any change of the account clears the error.
        Type(form->FullNameEdit(), QStringLiteral("Jan"));
        EXPECT_TRUE(form->StatusText().isEmpty());
    }
    // The hash is computed once per typed password.
    {
        auto form = Open(jan);
        Type(form->PasswordEdit(), QStringLiteral("nowe"));
        const QString first = form->User().PasswordHash;
        // The hash is salted, so computing it again would give a different string for the same
        // password. Equal results show that the first one was kept.
        EXPECT_EQ(form->User().PasswordHash, first);
        EXPECT_TRUE(VerifyPassword(QStringLiteral("nowe"), first));
    }
}

// Empty edits normally mean that the password stays, but here there is nothing usable to keep. The
// editor must ask for a new one although the account is not new.
TEST_F(UserForm, AnExistingAccountWithAnUnreadableHashIsAskedForAPassword)
{
    const TUser jan = AddUser(QStringLiteral("jan"), QString());
    {
        // Written straight to the table, because the damaged text has to get past the hashing that
        // the editor does.
        TDbQuery q(Db.Connection(), QStringLiteral("UPDATE uzytkownik SET skrot_hasla = :skrot WHERE id = :id"));
        q.ParamByName(u"skrot").SetAsString(QStringLiteral("zepsuty"));
        q.ParamByName(u"id").SetAsInteger(jan.Id);
        q.ExecSQL();
    }
    TUser broken;
    ASSERT_TRUE(Repo.FindById(jan.Id, broken));
    ASSERT_FALSE(broken.HasPassword());

    auto form = Open(broken);
    EXPECT_FALSE(form->IsNewUser());
    EXPECT_EQ(form->PasswordHint()->text(), QStringLiteral("Zapisanego hasła nie można odczytać - podaj nowe hasło."));
    EXPECT_FALSE(form->Save());
    EXPECT_EQ(form->StatusText(), QStringLiteral("Ustaw hasło użytkownika."));
    EXPECT_EQ(form->focusWidget(), form->PasswordEdit());
    TUser stored;
    ASSERT_TRUE(Repo.FindById(jan.Id, stored));
    // The refused save must not touch the stored row, not even its damaged hash.
    EXPECT_EQ(stored.PasswordHash, QStringLiteral("zepsuty"));

    Type(form->PasswordEdit(), QStringLiteral("nowe"));
    Type(form->PasswordConfirmEdit(), QStringLiteral("nowe"));
    ASSERT_TRUE(form->Save()) << form->StatusText().toStdString();
    ASSERT_TRUE(Repo.FindById(jan.Id, stored));
    EXPECT_TRUE(stored.CheckPassword(QStringLiteral("nowe")));
}

// Validation stops at the first problem, switches to the tab that holds it and focuses the edit.
// The test therefore creates two problems at once and starts from another tab.
TEST_F(UserForm, ValidationShowsTheFirstProblemOnItsTab)
{
    const TUserCompanyInfoArray companies = AddCompanies();
    AddUser(QStringLiteral("ewa"), QString());
    const TUser jan = AddUser(QStringLiteral("jan"), QString());
    auto form = Open(jan, companies);

    // A taken login fails before any password check.
    Type(form->LoginEdit(), QStringLiteral("EWA"));
    // The repetition is wrong too, but the taken login is reported first. The login is typed as
    // EWA while the account is stored as ewa, so the comparison ignores case.
    Type(form->PasswordConfirmEdit(), QStringLiteral("x"));
    form->Tabs()->setCurrentWidget(form->PermissionsTab());
    EXPECT_FALSE(form->Validate());
    EXPECT_EQ(form->StatusText(), QStringLiteral("Login \"EWA\" ma już inny użytkownik."));
    EXPECT_EQ(form->Tabs()->currentWidget(), form->AccountTab());
    EXPECT_EQ(form->focusWidget(), form->LoginEdit());

    struct TCase {
        const char* Login;
        const char* Email;
        const char* Message;
    };
    const TCase cases[] = {
        {"", "", "Podaj login użytkownika."},
        {"jan kowalski", "", "Login nie może zawierać spacji."},
        {"jan", "jan.example.pl", "Nieprawidłowy adres e-mail."},
    };
    // Clears the password mismatch left from above, so that it cannot interfere with the cases
    // below.
    form->PasswordConfirmEdit()->clear();
    // Login and e-mail are both typed again in each case, so a case does not inherit a wrong value
    // from the one before.
    for (const TCase& c : cases) {
        Type(form->LoginEdit(), QString::fromUtf8(c.Login));
        Type(form->EmailEdit(), QString::fromUtf8(c.Email));
        EXPECT_FALSE(form->Validate()) << c.Message;
        EXPECT_EQ(form->StatusText(), QString::fromUtf8(c.Message));
        EXPECT_TRUE(form->StatusIsError());
    }

    // No company ticked while "all companies" is off.
    Type(form->EmailEdit(), QString());
    // The account has no single company ticked, so switching the box off leaves it without any.
    // Validation has to refuse this, because an empty list would be read as access to all
    // companies.
    form->SetAllCompanies(false);
    EXPECT_FALSE(form->Validate());
    EXPECT_EQ(form->StatusText(),
              QStringLiteral("Zaznacz firmy, do których użytkownik ma dostęp, albo „Dostęp do wszystkich firm” (zakładka „Firmy”)."));
    EXPECT_EQ(form->Tabs()->currentWidget(), form->CompaniesTab());

    // Valid, but nothing to see after login: a plain note, not an error.
    form->SetAllCompanies(true);
    // Returns true although a message is shown: the note does not block saving, and it disappears
    // once a right is granted.
    EXPECT_TRUE(form->Validate());
    EXPECT_EQ(form->StatusText(),
              QStringLiteral("Użytkownik nie ma żadnych uprawnień - po zalogowaniu nie zobaczy funkcji programu."));
    EXPECT_FALSE(form->StatusIsError());
    form->SetPermission(QStringLiteral("KPIR"), upView, true);
    EXPECT_TRUE(form->Validate());
    EXPECT_TRUE(form->StatusText().isEmpty());
}

// The current user id is not set, so the administrator box is enabled and the window lets the
// change through. The refusal comes from the repository during the save, and the window has to
// show it and stay open.
TEST_F(UserForm, RepositoryRefusalsKeepTheWindowOpen)
{
    const TUser admin = AddUser(QStringLiteral("admin"), QString(), true);
    TAppModalRunnerScope runner(ShowAndAct([&](QDialog& dialog) {
        auto& form = dynamic_cast<TfrmUser&>(dialog);
        EXPECT_TRUE(form.AdminCheck()->isEnabled());
        form.AdminCheck()->click();
        Click(form.SaveButton());
        EXPECT_TRUE(form.isVisible());
        EXPECT_EQ(form.StatusText(),
                  QStringLiteral("To jedyny aktywny administrator - nie można go wyłączyć ani odebrać mu uprawnień administratora."));
        EXPECT_TRUE(form.StatusIsError());
        EXPECT_EQ(form.StatusLabel()->palette().color(QPalette::WindowText), ThemeErrorColor());
        // Escape ends the modal run; without it Execute() would not return. It also makes the
        // result false.
        PressKey(&form, Qt::Key_Escape);
    }));
    TUser edited = admin;
    EXPECT_FALSE(TfrmUser::Execute(edited, &Repo));
    TUser stored;
    ASSERT_TRUE(Repo.FindById(admin.Id, stored));
    EXPECT_TRUE(stored.IsAdmin);
}

// Here the rule is applied before the save: with the user's own id set, both boxes are disabled
// and say why.
TEST_F(UserForm, OwnAccountCannotBeSwitchedOffOrDemoted)
{
    const TUser admin = AddUser(QStringLiteral("admin"), QStringLiteral("Anna Admin"), true);
    auto form = Open(admin);
    form->SetCurrentUserId(admin.Id);
    for (QCheckBox* check : {form->ActiveCheck(), form->AdminCheck()}) {
        EXPECT_FALSE(check->isEnabled());
        EXPECT_EQ(check->toolTip(),
                  QStringLiteral("Nie możesz wyłączyć własnego konta ani odebrać sobie uprawnień administratora."));
    }
    EXPECT_EQ(form->SubtitleText(), QStringLiteral("Anna Admin · administrator"));
    // Any other id lifts the restriction on the open form, so the state has to be worked out again
    // each time the id is set.
    form->SetCurrentUserId(admin.Id + 1);
    EXPECT_TRUE(form->AdminCheck()->isEnabled());
    EXPECT_TRUE(form->AdminCheck()->toolTip().isEmpty());
}

// The creation and change times come from the fixed clock of the fixture. An account that was not
// saved yet shows a dash instead of a date.
TEST_F(UserForm, InformationLabels)
{
    TUser jan = AddUser(QStringLiteral("jan"), QString());
    auto form = Open(jan);
    EXPECT_EQ(form->CreatedLabel()->text(), QStringLiteral("Utworzono: 2026-03-02 09:00"));
    EXPECT_EQ(form->ModifiedLabel()->text(), QStringLiteral("Zmieniono: 2026-03-02 09:00"));
    EXPECT_EQ(form->LastLoginLabel()->text(), QStringLiteral("Ostatnie logowanie: nigdy"));
    auto fresh = Open(TUser());
    EXPECT_EQ(fresh->CreatedLabel()->text(), QStringLiteral("Utworzono: -"));
    EXPECT_EQ(fresh->TitleText(), QStringLiteral("(nowy użytkownik)"));
}

TEST_F(UserForm, EnterInTheLoginSavesAndNotesStopAtTheirLimit)
{
    TAppModalRunnerScope runner(ShowAndAct([&](QDialog& dialog) {
        auto& form = dynamic_cast<TfrmUser&>(dialog);
        // 1005 characters are typed and 1000 remain, both in the edit and in the stored account.
        // The text is cut quietly rather than refused on saving.
        Type(form.NotesMemo(), QString(1005, u'x'));
        EXPECT_EQ(form.NotesMemo()->toPlainText().size(), 1000);
        Type(form.LoginEdit(), QStringLiteral("ola"));
        // Return in the login edit must save and close the dialog; Execute() returning true below
        // depends on it.
        PressKey(form.LoginEdit(), Qt::Key_Return);
    }));
    TUser user;
    user.Clear();
    ASSERT_TRUE(TfrmUser::Execute(user, &Repo));
    EXPECT_EQ(user.Login, QStringLiteral("ola"));
    EXPECT_EQ(user.Notes.size(), 1000);
}

// --- two-factor login ----------------------------------------------------------

class UserFormTwoFactor : public UserForm {
protected:
    // Goes through the real set-up: the secret from BeginSetup() and the current time step give a
    // six-digit code, which ConfirmSetup() accepts. The code is computed from the program's Clock,
    // so it fits the time the confirmation works with. A failed ASSERT leaves just this helper,
    // not the calling test.
    void EnableTwoFactor(int userId)
    {
        TUserTwoFactor twoFactor(Db.Connection());
        const QString secret = twoFactor.BeginSetup(userId);
        QStringList codes;
        const QString code = TotpCode(secret, TotpTimeStep(Clock::NowUtc()), 6);
        ASSERT_EQ(twoFactor.ConfirmSetup(userId, code, codes), tfcOk);
    }
};

// The requirement is stored under the user's Id, which a new account receives during the save.
// Reading it back with LoadedUser().Id proves that the account was written first and its Id then
// used.
TEST_F(UserFormTwoFactor, NewAccountShowsTheTabAndSavesTheRequirement)
{
    auto form = Open(TUser());
    EXPECT_TRUE(form->IsTabShown(form->TwoFactorGroup()));
    EXPECT_EQ(form->TwoFactorStateLabel()->text(), QStringLiteral("Stan: Wyłączone."));
    EXPECT_FALSE(form->DisableTwoFactorButton()->isEnabled());

    Type(form->LoginEdit(), QStringLiteral("ola"));
    form->RequireTwoFactorCheck()->click();
    ASSERT_TRUE(form->Save()) << form->StatusText().toStdString();
    TUserTwoFactor twoFactor(Db.Connection());
    EXPECT_TRUE(twoFactor.State(form->LoadedUser().Id).Required);
    EXPECT_EQ(form->TwoFactorStateLabel()->text(),
              QStringLiteral("Stan: Wymagane przez administratora - do włączenia przy następnym logowaniu."));
}

// Disabling takes effect in the database at once, without saving the window. The test looks at the
// stored state after each answer and checks that a requirement ticked but not saved survives.
TEST_F(UserFormTwoFactor, DisableAsksFirstAndKeepsAnUnsavedRequirement)
{
    const TUser jan = AddUser(QStringLiteral("jan"), QString());
    EnableTwoFactor(jan.Id);
    auto form = Open(jan);
    EXPECT_TRUE(form->TwoFactorState().Enabled);
    EXPECT_TRUE(form->DisableTwoFactorButton()->isEnabled());

    QString question;
    {
        TAppModalRunnerScope runner(AnswerDialog(false, &question));
        EXPECT_FALSE(form->DisableTwoFactor());
    }
    EXPECT_EQ(question,
              QStringLiteral("Wyłączyć logowanie dwuetapowe użytkownika jan?\n\nNp. po utracie telefonu: kod z aplikacji, "
                             "kody zapasowe i zaufane komputery zostaną usunięte od razu. Użytkownik zaloguje się samym hasłem."));
    // Read through a new object rather than from the form, so a declined question is shown to have
    // changed nothing in the database.
    EXPECT_TRUE(TUserTwoFactor(Db.Connection()).State(jan.Id).Enabled);

    form->RequireTwoFactorCheck()->click();
    // Replaces the question dialog and answers yes. The question now has an extra sentence,
    // because the box ticked just above means that the user will have to set it up again at the
    // next login.
    form->TwoFactorConfirm = [&](const QString& text) {
        question = text;
        return true;
    };
    Click(form->DisableTwoFactorButton());
    EXPECT_TRUE(question.endsWith(QStringLiteral(
        " Pole „Wymagaj logowania dwuetapowego” jest zaznaczone - przy następnym logowaniu użytkownik włączy je ponownie (nowy kod QR).")));
    EXPECT_FALSE(TUserTwoFactor(Db.Connection()).State(jan.Id).Enabled);
    EXPECT_EQ(form->StatusText(), QStringLiteral("Wyłączono logowanie dwuetapowe użytkownika jan."));
    // The form refreshes its two-factor state after disabling, and this refresh must not reset the
    // unsaved tick.
    EXPECT_TRUE(form->RequireTwoFactorCheck()->isChecked());
    EXPECT_FALSE(form->DisableTwoFactorButton()->isEnabled());
}

// The account and the requirement are saved one after the other, not as one unit. When the second
// step fails, the new name stays stored, the message says so and the window remains open for
// another try.
TEST_F(UserFormTwoFactor, AFailedRequirementLeavesTheAccountSavedAndTheWindowOpen)
{
    const TUser jan = AddUser(QStringLiteral("jan"), QString());
    TAppModalRunnerScope runner(ShowAndAct([&](QDialog& dialog) {
        auto& form = dynamic_cast<TfrmUser&>(dialog);
        Type(form.FullNameEdit(), QStringLiteral("Jan Nowy"));
        form.RequireTwoFactorCheck()->click();
        // The tables are dropped while the window is open and already offers the tab, so the
        // failure occurs in the middle of Save and not on loading.
        Db.Connection().ExecDirect(QStringLiteral("DROP TABLE uzytkownik_totp_kod"));
        Db.Connection().ExecDirect(QStringLiteral("DROP TABLE uzytkownik_totp_zaufane"));
        Db.Connection().ExecDirect(QStringLiteral("DROP TABLE uzytkownik_totp"));
        Click(form.SaveButton());
        EXPECT_TRUE(form.isVisible());
        EXPECT_TRUE(form.StatusText().startsWith(
            QStringLiteral("Zapisano użytkownika, ale nie zapisano wymagania logowania dwuetapowego: ")))
            << form.StatusText().toStdString();
        EXPECT_TRUE(form.StatusIsError());
        PressKey(&form, Qt::Key_Escape);
    }));
    TUser edited = jan;
    // Reports false because the dialog was left with Escape, even though the account has been
    // changed. A caller cannot conclude from false that nothing was written.
    EXPECT_FALSE(TfrmUser::Execute(edited, &Repo));
    TUser stored;
    ASSERT_TRUE(Repo.FindById(jan.Id, stored));
    EXPECT_EQ(stored.FullName, QStringLiteral("Jan Nowy"));

    // Without the tables the tab is not offered at all.
    ForgetTableCache(Db.Connection());
    auto form = Open(stored);
    EXPECT_FALSE(form->IsTabShown(form->TwoFactorGroup()));
    // With the tab hidden, the direct call has to return without asking or touching the missing
    // tables.
    EXPECT_FALSE(form->DisableTwoFactor());
}

} // namespace
