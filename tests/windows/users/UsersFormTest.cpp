/*
 * Drives the users list window through its public methods, its buttons and simulated input, and
 * compares texts, colours, selection and visibility with what the repository holds. A test first
 * saves accounts, roles and companies, then opens the window on them as a given current user,
 * because rights and the refusal to delete the own account depend on who is logged in. Dialogs
 * never block: a scoped modal runner answers them from code, or a callback set on the window takes
 * the place of the editor. Process-wide settings such as scale, grid services, usage checks and
 * the lock folder are put back by the test that changes them.
 */
#include "UsersWindowsTestSupport.h"
#include "base/Clock.h"
#include "core/db/DbDialect.h"
#include "core/users/UserSessionLock.h"
#include "masterdata/company/CompanyRepository.h"
#include "ui/framework/AppMdi.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppTheme.h"
#include "ui/framework/AppWindows.h"
#include "ui/grid/AppGridGrouping.h"
#include "ui/grid/AppGridSearch.h"
#include "ui/grid/AppGridTable.h"
#include "windows/users/UserForm.h"
#include "windows/users/UsersForm.h"
#include "windows/users/UsersGrid.h"

#include <QApplication>
#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>

using namespace vendaro;
using namespace vendaro::test;

namespace {

// The fixture saves one administrator before each test, so expected counts start at one: a test
// that adds ewa, jan and szef finds four accounts in the list.
class UsersForm : public TUsersWindowTest {
protected:
    void SetUp() override
    {
        // The base fixture has to run first, since it creates the schema that AddUser writes to.
        TUsersWindowTest::SetUp();
        Admin = AddUser(QStringLiteral("admin"), QStringLiteral("Anna Admin"), true);
    }

    // The window gets its repository, current user and companies before it is shown, and the
    // pending events are processed so that layout and visibility are settled when the test looks
    // at them. With the default empty company array the companies column stays hidden. The
    // returned pointer owns the window.
    std::unique_ptr<TfrmUsers> Open(const TUser& current, const TUserCompanyInfoArray& companies = {})
    {
        auto form = std::make_unique<TfrmUsers>();
        form->Initialize(&Repo, current);
        form->SetCompanies(companies);
        form->show();
        QApplication::processEvents();
        return form;
    }
    // The index in Users() serves as the grid row as well. It has to be looked up again after the
    // list is reloaded, because an edit, insert or deletion may move the accounts.
    static int Row(const TfrmUsers& form, const QString& login)
    {
        return form.Users().IndexOfLogin(login);
    }

    TUser Admin;
};

// Lets a test write the permissions of a role inline, one pair of function code and permission set
// per entry.
TFunctionPermissionArray Grants(std::initializer_list<TFunctionPermission> entries)
{
    TFunctionPermissionArray result;
    for (const TFunctionPermission& entry : entries)
        result.Add(entry);
    return result;
}

TEST_F(UsersForm, ListsEveryAccountWithRolesCompaniesAndTwoFactorState)
{
    const TUserCompanyInfoArray companies = AddCompanies();
    const TUserRole bookkeeper = AddRole(QStringLiteral("Księgowa"), Grants({{QStringLiteral("KPIR"), {upView}}}));
    // The third argument makes this role inactive. It is still assigned to ewa below, so the list
    // has to show it with a mark instead of dropping it.
    const TUserRole former = AddRole(QStringLiteral("Była"), {}, false);
    const TUserRole manager = AddRole(QStringLiteral("Kierownik"), {});
    TUser ewa = AddUser(QStringLiteral("ewa"), QStringLiteral("Ewa Nowak"));
    ewa.Email = QStringLiteral("ewa@example.pl");
    ewa.RoleIds = {bookkeeper.Id, former.Id};
    ewa.CompanyIds = {companies[1].Id};
    // The manager role applies inside one company only. It is here to prove that the column of
    // global roles leaves it out.
    ewa.CompanyRoles = {TUserCompanyRole{companies[1].Id, manager.Id}};
    Repo.Save(ewa);
    TUser jan = AddUser(QStringLiteral("jan"), QStringLiteral("Jan Kowalski"), false, false);
    TUser boss = AddUser(QStringLiteral("szef"), QString(), true);
    // An administrator with one company assigned: the list must still report access to all
    // companies, so the administrator flag wins over the assignment.
    boss.CompanyIds = {companies[0].Id};
    Repo.Save(boss);
    TUser logged;
    // The clock moves before the login, because the time of authentication is what the last login
    // column shows: 3 March 2026, 8:15 becomes "03.03.2026 08:15". jan never logs in and gets
    // "nigdy".
    Clock::SetFixed(QDateTime(QDate(2026, 3, 3), QTime(8, 15)));
    ASSERT_EQ(Repo.Authenticate(QStringLiteral("ewa"), QStringLiteral("hasło"), logged), lrSuccess);
    // Two-factor login is required of jan but not switched on, which is the one combination shown
    // as still to be enabled.
    TUserTwoFactor(Db.Connection()).SetRequired(jan.Id, true);

    auto form = Open(Admin, companies);
    SaveSnapshot(form.get(), QStringLiteral("users-window"));
    ASSERT_EQ(form->Users().Count(), 4);
    EXPECT_EQ(form->SubtitleText(), QStringLiteral("Zalogowany: Anna Admin (admin)"));
    const TUsersGrid& grid = *form->View();
    // Rows are found by login, so the checks do not depend on how the list is sorted.
    const int e = Row(*form, QStringLiteral("ewa"));
    const int j = Row(*form, QStringLiteral("jan"));
    const int s = Row(*form, QStringLiteral("szef"));
    EXPECT_EQ(grid.DisplayText(e, TfrmUsers::colFullName), QStringLiteral("Ewa Nowak"));
    EXPECT_EQ(grid.DisplayText(e, TfrmUsers::colEmail), QStringLiteral("ewa@example.pl"));
    EXPECT_EQ(grid.DisplayText(e, TfrmUsers::colLastLogin), QStringLiteral("03.03.2026 08:15"));
    EXPECT_EQ(grid.DisplayText(j, TfrmUsers::colLastLogin), QStringLiteral("nigdy"));
    EXPECT_FALSE(grid.Value(j, TfrmUsers::colActive).toBool());
    EXPECT_TRUE(grid.Value(s, TfrmUsers::colAdmin).toBool());
    // Global roles only, in the order of the roles, the inactive one marked.
    EXPECT_EQ(grid.DisplayText(e, TfrmUsers::colRoles), QStringLiteral("Była (nieaktywna), Księgowa"));
    EXPECT_EQ(grid.DisplayText(e, TfrmUsers::colCompanies), QStringLiteral("Usługi Żak"));
    // jan has no company assigned, and an empty assignment means all companies, not none.
    EXPECT_EQ(grid.DisplayText(j, TfrmUsers::colCompanies), QStringLiteral("wszystkie"));
    EXPECT_EQ(grid.DisplayText(s, TfrmUsers::colCompanies), QStringLiteral("wszystkie (administrator)"));
    EXPECT_TRUE(grid.IsColumnVisible(TfrmUsers::colCompanies));
    EXPECT_TRUE(grid.IsColumnVisible(TfrmUsers::colTwoFactor));
    EXPECT_EQ(grid.DisplayText(j, TfrmUsers::colTwoFactor), QStringLiteral("wymagane - do włączenia"));
    EXPECT_EQ(grid.DisplayText(e, TfrmUsers::colTwoFactor), QStringLiteral("wyłączone"));

    // The own row cannot be deleted; another one can.
    ASSERT_TRUE(form->SelectUser(Admin.Id));
    EXPECT_FALSE(form->DeleteUserButton()->isEnabled());
    EXPECT_TRUE(form->EditUserButton()->isEnabled());
    // Called directly, past the disabled button: the method has to refuse by itself and explain
    // why in the status line.
    EXPECT_FALSE(form->DeleteUser());
    EXPECT_EQ(form->StatusText(), QStringLiteral("Nie możesz usunąć własnego konta."));
    ASSERT_TRUE(form->SelectUser(jan.Id));
    EXPECT_TRUE(form->DeleteUserButton()->isEnabled());
    EXPECT_EQ(form->SelectedUserId(), jan.Id);

    // The search box keeps the rows that contain the text.
    form->GridSearch()->SetText(QStringLiteral("NOWAK"));
    // The search ignores case, so "NOWAK" matches "Ewa Nowak". Filtering hides rows without
    // renumbering them, which keeps e and j valid. The selection was on jan, whose row is now
    // hidden, and moves to the row that is left.
    EXPECT_TRUE(grid.IsRowShown(e));
    EXPECT_FALSE(grid.IsRowShown(j));
    EXPECT_EQ(form->SelectedUserId(), ewa.Id);
    form->GridSearch()->SetText(QString());
    EXPECT_TRUE(grid.IsRowShown(j));
}

// The list fits its columns to the width: every column keeps the width of its
// caption and the columns share the rest instead of the list scrolling
// sideways.
TEST_F(UsersForm, ColumnsFitTheWidthAndCheckBoxesKeepTheirCaptions)
{
    // Passing companies makes their column visible, so the width has to be shared among more
    // columns.
    auto form = Open(Admin, AddCompanies());
    form->resize(860, 520);
    // The resize must be processed before measuring, otherwise the sections could still have their
    // earlier widths.
    QApplication::processEvents();
    QTableView* view = form->View()->View();
    QHeaderView* header = view->horizontalHeader();
    int total = 0;
    for (int column = 0; column < header->count(); ++column)
        if (!header->isSectionHidden(column))
            total += header->sectionSize(column);
    // Compared with the viewport, not the view, since the frame and a vertical scroll bar take
    // room that columns cannot use.
    EXPECT_LE(total, view->viewport()->width());
    for (int column = 0; column < header->count(); ++column) {
        if (header->isSectionHidden(column))
            continue;
        const QString caption = view->model()->headerData(column, Qt::Horizontal).toString();
        // The caption is measured in the header's own font, and it is printed on failure to tell
        // which column is too narrow.
        EXPECT_GE(header->sectionSize(column), header->fontMetrics().horizontalAdvance(caption)) << caption.toStdString();
    }
    // At 150 % the captions grow with the font and stay whole as well.
    ChangeWindowScale(150, false);
    // The window grows by the same factor as the font, 860 x 1.5 = 1290 and 520 x 1.5 = 780, so
    // the columns have the same relative room as before.
    form->resize(1290, 780);
    QApplication::processEvents();
    for (int column = 0; column < header->count(); ++column) {
        if (header->isSectionHidden(column))
            continue;
        const QString caption = view->model()->headerData(column, Qt::Horizontal).toString();
        EXPECT_GE(header->sectionSize(column), header->fontMetrics().horizontalAdvance(caption))
            << "150 %: " << caption.toStdString();
    }
    // The scale outlives this window, so it goes back to 100 % for the tests that follow.
    ChangeWindowScale(100, false);
}

// With the program's grid services on, every grid of a window gets a group-by
// box when the window shows; the users list and the user editor stay plain lists.
TEST_F(UsersForm, GridServicesLeaveThePlainListsPlain)
{
    // The services are registered before any window is built, as they act when a window shows. The
    // two blocks below destroy their windows before the services are unregistered.
    RegisterGridServices();
    const TUserCompanyInfoArray companies = AddCompanies();
    {
        auto form = Open(Admin, companies);
        QApplication::processEvents();
        TAppGridTable* table = form->View()->Table();
        EXPECT_FALSE(table->GroupByBoxVisible());
        EXPECT_FALSE(table->AllowGrouping());
        ASSERT_TRUE(form->SelectUser(Admin.Id));
        EXPECT_FALSE(form->DeleteUserButton()->isEnabled());
        form->GridSearch()->SetText(QStringLiteral("anna"));
        // The search and the selection rules have to work with the services on just as they do
        // without them.
        EXPECT_EQ(form->SelectedUserId(), Admin.Id);
    }
    {
        TfrmUser editor;
        editor.SetRepository(&Repo);
        editor.SetCompanies(companies);
        editor.LoadUser(AddUser(QStringLiteral("jan"), QString()));
        editor.show();
        // Each tab is brought to the front and its events processed, so that the grids on it are
        // really shown and the services get their chance to act on them.
        editor.Tabs()->setCurrentWidget(editor.CompaniesTab());
        QApplication::processEvents();
        editor.Tabs()->setCurrentWidget(editor.PermissionsTab());
        QApplication::processEvents();
        for (QTableView* view : {editor.PermissionsGrid()->View(), editor.CompaniesView()->View(),
                                 editor.CompanyRolesView()->View(), editor.RolesView()->View()})
            EXPECT_FALSE(TAppGridTable::Find(view)->GroupByBoxVisible()) << view->objectName().toStdString();
        EXPECT_FALSE(editor.PermissionsGrid()->View()->horizontalHeader()->sectionsClickable());
        // Replaces the permission dialog: it reduces the set to viewing and reports acceptance, so
        // the Return key below can be tested without a window opening.
        editor.PermissionEditor = [](const TAppFunction&, TUserPermissions& set, const QString&) {
            set = TUserPermissions{upView};
            return true;
        };
        // Two clicks switch the administrator flag on and off again. The account ends as an
        // ordinary user, and its permission grid must still react to the keyboard afterwards.
        editor.AdminCheck()->click();
        editor.AdminCheck()->click();
        editor.PermissionsGrid()->FocusRow(0);
        PressKey(editor.PermissionsGrid()->View(), Qt::Key_Return);
        // Row 0 has to stand for the first function of the catalogue, which also shows that no
        // group row was put above it.
        EXPECT_EQ(editor.GridPermissions(AppFunctions()[0].Code), (TUserPermissions{upView}));
    }
    UnregisterGridServices();
}

TEST_F(UsersForm, TwoFactorTextsAndCompanyInfos)
{
    // The four cases cover both flags in full. Required alone asks the user to act, while enabled
    // wins over required and only adds a note in brackets.
    struct TCase {
        bool Enabled;
        bool Required;
        const char* Text;
    };
    const TCase cases[] = {{true, true, "włączone (wymagane)"},
                           {true, false, "włączone"},
                           {false, true, "wymagane - do włączenia"},
                           {false, false, "wyłączone"}};
    for (const TCase& c : cases) {
        TTwoFactorState state;
        state.Enabled = c.Enabled;
        state.Required = c.Required;
        // The expected texts are narrow literals with Polish letters, hence the conversion from
        // UTF-8.
        EXPECT_EQ(TfrmUsers::TwoFactorText(state), QString::fromUtf8(c.Text));
    }

    TCompany business;
    business.Clear(ckBusiness);
    business.Id = 3;
    // The blanks around the short name are there on purpose: the result must be trimmed to
    // "Piekarnia". The plain digits 1234563218 come out grouped as 123-456-32-18.
    business.ShortName = QStringLiteral(" Piekarnia ");
    business.Nip = QStringLiteral("1234563218");
    TCompany records;
    records.Clear(ckRevenueRecords);
    records.Id = 4;
    // This company has neither a short name nor a NIP set here, so its full name is shown and its
    // e-mail address, in lower case, identifies it.
    records.Name = QStringLiteral("Jan Kowalski - najem");
    records.Email = QStringLiteral("Jan@Example.pl");
    const TUserCompanyInfoArray infos = TfrmUsers::CompanyInfos({business, records});
    ASSERT_EQ(infos.Count(), 2);
    EXPECT_EQ(infos[0].Id, 3);
    EXPECT_EQ(infos[0].Name, QStringLiteral("Piekarnia"));
    EXPECT_EQ(infos[0].Identity, QStringLiteral("123-456-32-18"));
    EXPECT_EQ(infos[1].Name, QStringLiteral("Jan Kowalski - najem"));
    EXPECT_EQ(infos[1].Identity, QStringLiteral("jan@example.pl"));
}

TEST_F(UsersForm, OptionalColumnsStayHiddenWithoutTheirData)
{
    Db.Connection().ExecDirect(QStringLiteral("DROP TABLE uzytkownik_totp_kod"));
    Db.Connection().ExecDirect(QStringLiteral("DROP TABLE uzytkownik_totp_zaufane"));
    Db.Connection().ExecDirect(QStringLiteral("DROP TABLE uzytkownik_totp"));
    // What is remembered about existing tables has to be dropped too, or the window could go on
    // treating the removed tables as present.
    ForgetTableCache(Db.Connection());
    // Opened without companies and without a sessions editor, so the companies column and the
    // sessions button have nothing to show either. The account list itself must still load.
    auto form = Open(Admin);
    EXPECT_FALSE(form->View()->IsColumnVisible(TfrmUsers::colCompanies));
    EXPECT_FALSE(form->View()->IsColumnVisible(TfrmUsers::colTwoFactor));
    EXPECT_EQ(form->Users().Count(), 1);
    EXPECT_FALSE(form->SessionsButton()->isVisible());
}

TEST_F(UsersForm, NobodyButAnActiveAdministratorManagesUsers)
{
    const TUser jan = AddUser(QStringLiteral("jan"), QString());
    // Only this copy in memory is inactive; the stored account is unchanged. The window therefore
    // has to judge by the user it was given.
    TUser inactiveAdmin = Admin;
    inactiveAdmin.IsActive = false;
    // Each user fails one half of the condition: jan is active but no administrator, the other is
    // an administrator but not active.
    for (const TUser& current : {jan, inactiveAdmin}) {
        auto form = Open(current);
        // With a sessions editor set, the disabled sessions button can only be explained by the
        // missing rights.
        form->SetSessionsEditor([] {});
        EXPECT_TRUE(form->Users().isEmpty());
        EXPECT_EQ(form->View()->RowCount(), 0);
        EXPECT_EQ(form->StatusText(), QStringLiteral("Zarządzanie użytkownikami jest dostępne tylko dla administratora."));
        EXPECT_TRUE(form->StatusIsError());
        for (QPushButton* button : {form->AddUserButton(), form->EditUserButton(), form->DeleteUserButton(),
                                    form->RolesButton(), form->SessionsButton()})
            EXPECT_FALSE(button->isEnabled()) << button->text().toStdString();
        EXPECT_FALSE(form->AddUser());
        EXPECT_FALSE(form->EditRoles());
    }
    // Before Initialize nothing may be managed either.
    TfrmUsers bare;
    EXPECT_FALSE(bare.CanManage());
    EXPECT_FALSE(bare.AddUser());
}

// From the list through the real user editor: the new account is saved, listed and focused.
TEST_F(UsersForm, AddingAUserThroughTheEditor)
{
    const TUserCompanyInfoArray companies = AddCompanies();
    auto form = Open(Admin, companies);
    bool ownAccountRuleSeen = false;
    // The runner stays in place until the end of the test and handles the dialog inside the click
    // on the add button. When that click returns, the editor has already been filled in, saved and
    // closed.
    TAppModalRunnerScope runner(ShowAndAct([&](QDialog& dialog) {
        // The cast to a reference throws if some other dialog opens, so the steps below never run
        // on the wrong window.
        auto& editor = dynamic_cast<TfrmUser&>(dialog);
        EXPECT_TRUE(editor.MustChangePasswordCheck()->isChecked());
        EXPECT_EQ(editor.Companies().Count(), 2);
        // The editor must know who is logged in. The flag starts as false, so the check after the
        // click also fails if no editor was opened at all.
        ownAccountRuleSeen = editor.CurrentUserId() == Admin.Id;
        Type(editor.LoginEdit(), QStringLiteral("ola"));
        Type(editor.FullNameEdit(), QStringLiteral("Ola Zając"));
        editor.GrantViewOnly();
        Click(editor.SaveButton());
    }));
    Click(form->AddUserButton());
    EXPECT_TRUE(ownAccountRuleSeen);
    EXPECT_EQ(form->StatusText(), QStringLiteral("Dodano użytkownika ola."));
    EXPECT_EQ(form->StatusLabel()->palette().color(QPalette::WindowText), ThemeSuccessColor());
    ASSERT_EQ(form->Users().Count(), 2);
    const int row = Row(*form, QStringLiteral("ola"));
    EXPECT_EQ(form->View()->FocusedRow(), row);
    TUser stored;
    // Read back from the repository and not from the window, to prove that the password flag and
    // the view permission from GrantViewOnly were really stored.
    ASSERT_TRUE(Repo.FindByLogin(QStringLiteral("ola"), stored));
    EXPECT_TRUE(stored.MustChangePassword);
    EXPECT_TRUE(stored.CanView(QStringLiteral("INVOICES")));
}

TEST_F(UsersForm, EditingDeletingAndRefusals)
{
    const TUser ewa = AddUser(QStringLiteral("ewa"), QStringLiteral("Ewa Nowak"));
    const TUser jan = AddUser(QStringLiteral("jan"), QStringLiteral("Jan Kowalski"));
    auto form = Open(Admin);

    // A double click edits; the list is read again and the row stays focused.
    form->Editor = [&](TUser& user) {
        user.FullName = QStringLiteral("Ewa Nowak-Zając");
        Repo.Save(user);
        return true;
    };
    DoubleClickCell(form->View()->View(), Row(*form, QStringLiteral("ewa")), TfrmUsers::colLogin);
    EXPECT_EQ(form->StatusText(), QStringLiteral("Zapisano użytkownika ewa."));
    EXPECT_EQ(form->SelectedUserId(), ewa.Id);
    EXPECT_EQ(form->View()->DisplayText(Row(*form, QStringLiteral("ewa")), TfrmUsers::colFullName),
              QStringLiteral("Ewa Nowak-Zając"));

    // Answering No deletes nothing; the question names the user.
    ASSERT_TRUE(form->SelectUser(jan.Id));
    QString question;
    {
        // The block limits the runner to a single question, so each deletion below gets its own
        // answer.
        TAppModalRunnerScope runner(AnswerDialog(false, &question));
        Click(form->DeleteUserButton());
    }
    EXPECT_EQ(question, QStringLiteral("Usunąć użytkownika Jan Kowalski (jan) wraz z jego uprawnieniami?"));
    EXPECT_EQ(form->Users().Count(), 3);

    // A refusal of the repository shows in the error colour and changes nothing.
    TUserRepository::RegisterUsageCheck(QStringLiteral("Terminale"), [&](TDbConnection&, int userId) {
        return userId == jan.Id ? QStringLiteral("jest operatorem terminali WMS (PIN, sesje)") : QString();
    });
    {
        // The answer is Yes this time, so the deletion can only fail because of the check. Its
        // reason is built into the message between the user's name and the advice to deactivate
        // the account.
        TAppModalRunnerScope runner(AnswerDialog(true));
        EXPECT_FALSE(form->DeleteUser());
    }
    TUserRepository::UnregisterUsageCheck(QStringLiteral("Terminale"));
    EXPECT_EQ(form->StatusText(), QStringLiteral("Nie można usunąć użytkownika Jan Kowalski (jan): jest operatorem "
                                                 "terminali WMS (PIN, sesje). Oznacz konto jako nieaktywne."));
    EXPECT_EQ(form->StatusLabel()->palette().color(QPalette::WindowText), ThemeErrorColor());
    EXPECT_EQ(form->Users().Count(), 3);

    {
        // The same deletion with the check gone: jan is still selected after the refusal and is
        // now removed, leaving admin and ewa.
        TAppModalRunnerScope runner(AnswerDialog(true));
        EXPECT_TRUE(form->DeleteUser());
    }
    EXPECT_EQ(form->StatusText(), QStringLiteral("Usunięto użytkownika jan."));
    EXPECT_EQ(form->Users().Count(), 2);
    EXPECT_EQ(form->Users().IndexOf(jan.Id), -1);
}

TEST_F(UsersForm, RolesAndSessionsWindowsOpenFromTheList)
{
    const TUser ewa = AddUser(QStringLiteral("ewa"), QString());
    auto form = Open(Admin);
    EXPECT_FALSE(form->SessionsButton()->isVisible());
    int rolesOpened = 0;
    // Takes the place of the roles window and adds a role, as a user might do there. The selected
    // account must survive the return to the list.
    form->RolesEditor = [&] {
        ++rolesOpened;
        AddRole(QStringLiteral("Nowa"), {});
    };
    ASSERT_TRUE(form->SelectUser(ewa.Id));
    Click(form->RolesButton());
    EXPECT_EQ(rolesOpened, 1);
    EXPECT_EQ(form->SelectedUserId(), ewa.Id);

    int sessionsOpened = 0;
    // The sessions button appears as soon as there is something for it to open; until then it was
    // hidden.
    form->SetSessionsEditor([&] { ++sessionsOpened; });
    EXPECT_TRUE(form->SessionsButton()->isVisible());
    Click(form->SessionsButton());
    EXPECT_EQ(sessionsOpened, 1);
}

// The main window's command: the registry of open windows shows the list as a
// tab under "Uzytkownicy", without its header and "Zamknij".
TEST_F(UsersForm, OpensAsATabOfTheMainWindow)
{
    TTempDir locks;
    // Lock files go to a temporary folder. The inner block ends the lock before the folder setting
    // is reset and the folder object is destroyed.
    TUserSessionLock::SetLockFolder(locks.Path());
    {
        TUserSessionLock lock(Db.Connection(), QStringLiteral("VENDARO"), QStringLiteral("BIURO"));
        TUserSessionInfo info;
        ASSERT_TRUE(lock.Acquire(Admin.Id, info));
        auto* main = new QMainWindow;
        // The tab widget has to be in place before the registry is initialized with the main
        // window, since windows are opened as its tabs.
        main->setCentralWidget(new QTabWidget);
        main->resize(1100, 700);
        SetAppMainWindow(main);
        TAppMdi::Initialize(main);
        main->show();

        TCompanyRepository companies(Db.Connection());
        AddCompanies();
        int built = 0;
        // Counts how often a window is really built: the second request with the same key must
        // return the open one, so the count stays at 1.
        const auto factory = [&]() -> QWidget* {
            ++built;
            // The session lock is handed to the window, and with it the sessions button is
            // available without a separate call to SetSessionsEditor.
            return TfrmUsers::Create(&Repo, Admin, TfrmUsers::CompanyInfos(companies.GetCompanies()), &lock);
        };
        auto* form = qobject_cast<TfrmUsers*>(TAppMdi::ShowWindow(TfrmUsers::WindowKey(), factory));
        ASSERT_NE(form, nullptr);
        EXPECT_TRUE(TAppMdi::IsTab(form));
        EXPECT_EQ(TAppMdi::ShowWindow(TfrmUsers::WindowKey(), factory), form);
        EXPECT_EQ(built, 1);
        EXPECT_FALSE(form->CloseButton()->isVisible());
        EXPECT_TRUE(form->SessionsButton()->isVisible());
        EXPECT_EQ(form->Companies().Count(), 2);
        SaveSnapshot(main, QStringLiteral("users-window-tab"));

        // The order matters: open windows go first, while the main window and the lock they were
        // given still exist. Then the registry and the global pointer let go of the main window,
        // and only then is it deleted.
        TAppMdi::FreeAll();
        TAppMdi::Finalize();
        SetAppMainWindow(nullptr);
        delete main;
    }
    TUserSessionLock::SetLockFolder(QString());
}

} // namespace
