/*
 * Exercises the role editor and the roles list against the fixture's Repo, so results are checked
 * in storage as well as in the windows. Control runs from the list to the editor and from there to
 * the level dialog. Tests either operate the real modal dialog through a TAppModalRunnerScope,
 * which must exist before the dialog opens, or put a hook such as PermissionEditor, Editor or
 * Confirm in its place. Saved roles then reach users through their RoleIds.
 */
#include "UsersWindowsTestSupport.h"
#include "windows/users/UserPermissionForm.h"
#include "windows/users/UserRoleForm.h"
#include "windows/users/UserRolesForm.h"
#include "windows/users/UsersGrid.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>

using namespace vendaro;
using namespace vendaro::test;

namespace {

class UserRoleForm : public TUsersWindowTest {
protected:
    // Returns the first row whose cell equals the text exactly, case included, or -1 when there is
    // none.
    static int Row(const TUsersGrid& grid, int column, const QString& text)
    {
        for (int row = 0; row < grid.RowCount(); ++row)
            if (grid.Value(row, column).toString() == text)
                return row;
        return -1;
    }
};

// Lets a test write its permissions inline as pairs of code and levels; an empty list gives a role
// without rights.
TFunctionPermissionArray Grants(std::initializer_list<TFunctionPermission> entries)
{
    TFunctionPermissionArray result;
    for (const TFunctionPermission& entry : entries)
        result.Add(entry);
    return result;
}

TEST_F(UserRoleForm, NewRoleWithLevelsEditedInTheDialogIsSavedAndGivesItsRights)
{
    // Ticking only "Edycja" in the level dialog stores View and Edit.
    TAppModalRunnerScope runner([&](QDialog& dialog) {
        // One runner serves two nested dialogs. The editor opens the level dialog while its own
        // callback is still running, so this lambda is entered again and tells them apart by the
        // cast, which gives null for the editor.
        if (auto* levels = dynamic_cast<TfrmUserPermission*>(&dialog))
            return ShowAndAct([levels](QDialog&) {
                // The role is not saved yet, so the name in the subtitle is the one just typed
                // into the editor.
                EXPECT_EQ(levels->SubtitleText(), QStringLiteral("Grupa: Księgowość · Rola: Księgowa"));
                levels->CheckBox(upEdit)->click();
                Click(levels->OkButton());
            })(dialog);
        return ShowAndAct([](QDialog& shown) {
            auto& form = dynamic_cast<TfrmUserRole&>(shown);
            EXPECT_EQ(form.TitleText(), QStringLiteral("Nowa rola"));
            EXPECT_EQ(form.UsersText(),
                      QStringLiteral("Rolę przypiszesz użytkownikom w oknie użytkownika (zakładka „Role”)."));
            Type(form.NameEdit(), QStringLiteral("Księgowa"));
            Type(form.DescriptionEdit(), QStringLiteral("Księgi i deklaracje"));
            // Grid column 0 is the row number, 1 the group and 2 the function caption; the level
            // columns come from LevelColumn.
            const int kpir = Row(*form.View(), 2, QStringLiteral("Księga przychodów i rozchodów"));
            // Return opens the levels of the focused row, so both the row and the keyboard focus
            // must be set first.
            form.View()->FocusRow(kpir);
            form.View()->View()->setFocus();
            PressKey(form.View()->View(), Qt::Key_Return);
            // The key press returns only after the nested dialog has closed, so the grid can be
            // read at once.
            EXPECT_TRUE(form.View()->Value(kpir, TfrmUserRole::LevelColumn(upView)).toBool());
            EXPECT_TRUE(form.View()->Value(kpir, TfrmUserRole::LevelColumn(upEdit)).toBool());
            SaveSnapshot(&form, QStringLiteral("role-editor"));
            Click(form.SaveButton());
        })(dialog);
    });
    TUserRole role;
    role.Clear();
    ASSERT_TRUE(TfrmUserRole::Execute(&Repo, role, true));
    // Execute writes the new Id back into the caller's role, which is needed to find it in the
    // repository.
    ASSERT_GT(role.Id, 0);
    TUserRole stored;
    ASSERT_TRUE(Repo.FindRole(role.Id, stored));
    EXPECT_EQ(stored.Name, QStringLiteral("Księgowa"));
    EXPECT_EQ(stored.Description, QStringLiteral("Księgi i deklaracje"));
    EXPECT_EQ(stored.Permissions.Get(QStringLiteral("KPIR")), (TUserPermissions{upView, upEdit}));

    TUser jan = AddUser(QStringLiteral("jan"), QString());
    // The test grants jan nothing directly, so Edit on KPIR comes from the role, and Delete, which
    // the role lacks, stays refused.
    jan.RoleIds = {role.Id};
    Repo.Save(jan);
    Repo.ApplyCompany(jan, 0);
    EXPECT_TRUE(jan.HasPermission(QStringLiteral("KPIR"), upEdit));
    EXPECT_FALSE(jan.HasPermission(QStringLiteral("KPIR"), upDelete));
}

TEST_F(UserRoleForm, EditorGridActionsAndUsersLine)
{
    const TUserRole role = AddRole(QStringLiteral("Kierownik"), Grants({{QStringLiteral("INVOICES"), {upView, upSend}}}));
    TUser jan = AddUser(QStringLiteral("jan"), QStringLiteral("Jan Kowalski"));
    jan.RoleIds = {role.Id};
    // The user is saved before the form is built, so that the line naming the role's holders can
    // include him.
    Repo.Save(jan);

    TfrmUserRole form(nullptr, &Repo, role, true);
    EXPECT_EQ(form.TitleText(), QStringLiteral("Rola Kierownik"));
    EXPECT_EQ(form.UsersText(), QStringLiteral("Rolę mają: Jan Kowalski (jan)."));
    // The code is matched without regard to case: "invoices" finds the entry stored as INVOICES.
    EXPECT_EQ(form.GridPermissions(QStringLiteral("invoices")), (TUserPermissions{upView, upSend}));
    EXPECT_TRUE(form.View()->IsColumnVisible(TfrmUserRole::LevelColumn(upSend)));
    EXPECT_TRUE(form.View()->Value(0, 0).toInt() == 1);
    const int reports = Row(*form.View(), 2, QStringLiteral("Zestawienia"));
    // A null cell means the function does not offer the level, which differs from false, an
    // offered level that is not granted.
    EXPECT_TRUE(form.View()->Value(reports, TfrmUserRole::LevelColumn(upAdd)).isNull());

    // Granting everything still respects the offer, so REPORTS gets View and Print only.
    form.GrantAll();
    EXPECT_EQ(form.GridPermissions(QStringLiteral("REPORTS")), (TUserPermissions{upView, upPrint}));
    form.GrantViewOnly();
    // View-only leaves one entry per function, and the fixture's catalogue has four.
    EXPECT_EQ(form.EditedRole().Permissions.Count(), 4);
    EXPECT_EQ(form.GridPermissions(QStringLiteral("PURCHASES")), (TUserPermissions{upView}));
    form.ClearPermissions();
    // Clearing removes the entries themselves rather than keeping functions with empty sets.
    EXPECT_TRUE(form.EditedRole().Permissions.isEmpty());

    // A hook edits one row; the empty set removes it.
    form.PermissionEditor = [](const TAppFunction& function, TUserPermissions& set, const QString& name) {
        EXPECT_EQ(function.Code, QStringLiteral("KPIR"));
        EXPECT_EQ(name, QStringLiteral("Kierownik"));
        // The hook returns Print alone; the form adds View before storing it, as the real dialog
        // would.
        set = TUserPermissions{upPrint};
        return true;
    };
    EXPECT_TRUE(form.EditPermission(QStringLiteral("KPIR")));
    EXPECT_EQ(form.GridPermissions(QStringLiteral("KPIR")), (TUserPermissions{upView, upPrint}));
    // Editing by code also moves the grid focus to that function's row.
    EXPECT_EQ(form.FocusedFunctionCode(), QStringLiteral("KPIR"));

    ASSERT_TRUE(form.Save());
    EXPECT_TRUE(form.WasSaved());
    EXPECT_EQ(form.StatusText(), QStringLiteral("Zapisano rolę."));
    TUserRole stored;
    ASSERT_TRUE(Repo.FindRole(role.Id, stored));
    // Everything was cleared before KPIR was edited, so one entry remains and the original
    // INVOICES grant is gone from storage too.
    EXPECT_EQ(stored.Permissions.Count(), 1);

    TfrmUserRole unassigned(nullptr, &Repo, AddRole(QStringLiteral("Pusta"), {}), true);
    EXPECT_EQ(unassigned.UsersText(), QStringLiteral("Rola nie jest przypisana żadnemu użytkownikowi."));
}

TEST_F(UserRoleForm, SavingRefusalsStayInTheWindow)
{
    AddRole(QStringLiteral("Księgowa"), {});
    TfrmUserRole form(nullptr, &Repo, TUserRole(), true);
    form.show();
    QApplication::processEvents();
    EXPECT_FALSE(form.Save());
    EXPECT_EQ(form.StatusText(), QStringLiteral("Podaj nazwę roli."));
    EXPECT_TRUE(form.StatusIsError());
    // The form is asked for its own focus widget, so the check does not depend on the window being
    // active on the desktop.
    EXPECT_EQ(form.focusWidget(), form.NameEdit());

    // The name differs from the stored one only in case, including the Polish letter, and still
    // counts as a duplicate.
    Type(form.NameEdit(), QStringLiteral("KSIĘGOWA"));
    EXPECT_FALSE(form.Save());
    EXPECT_EQ(form.StatusText(), QStringLiteral("Rola \"KSIĘGOWA\" już istnieje."));
    EXPECT_FALSE(form.WasSaved());

    // Of the 520 characters typed, the first 500 are kept; the excess is cut in the field instead
    // of being refused on saving.
    Type(form.DescriptionEdit(), QString(520, u'o'));
    EXPECT_EQ(form.DescriptionEdit()->toPlainText().size(), 500);
}

// A module that registers into a group after other groups came in still has
// its function listed with that group, not as a second block of it.
TEST_F(UserRoleForm, FunctionsStandTogetherByGroupInCatalogueOrder)
{
    RegisterAppFunction(QStringLiteral("CORRECTIONS"), QStringLiteral("Korekty"), QStringLiteral("Sprzedaż"),
                        BasicPermissions);
    TfrmUserRole form(nullptr, &Repo, AddRole(QStringLiteral("Kierownik"), {}), true);
    QStringList groups;
    QStringList functions;
    for (int row = 0; row < form.View()->RowCount(); ++row) {
        // Numbers follow the displayed order, so a function registered late is numbered by its
        // place in the list.
        EXPECT_EQ(form.View()->Value(row, 0).toInt(), row + 1);
        groups << form.View()->Value(row, 1).toString();
        functions << form.View()->Value(row, 2).toString();
    }
    // Groups are not sorted by name: Zakupy stands before Księgowość. Within Sprzedaż, Korekty
    // follows Faktury sprzedaży because it was registered later.
    EXPECT_EQ(groups, (QStringList{QStringLiteral("Sprzedaż"), QStringLiteral("Sprzedaż"), QStringLiteral("Zakupy"),
                                   QStringLiteral("Księgowość"), QStringLiteral("Księgowość")}));
    EXPECT_EQ(functions, (QStringList{QStringLiteral("Faktury sprzedaży"), QStringLiteral("Korekty"),
                                      QStringLiteral("Zakupy"), QStringLiteral("Księga przychodów i rozchodów"),
                                      QStringLiteral("Zestawienia")}));
}

TEST_F(UserRoleForm, ReadOnlyEditorRefusesEverything)
{
    const TUserRole role = AddRole(QStringLiteral("Kierownik"), Grants({{QStringLiteral("KPIR"), {upView}}}));
    TfrmUserRole form(nullptr, &Repo, role, false);
    EXPECT_EQ(form.StatusText(), QStringLiteral("Tylko podgląd - role zmienia administrator."));
    EXPECT_FALSE(form.StatusIsError());
    // The element type is spelled out because the controls have different classes and a bare
    // braced list could not deduce a common one.
    for (QWidget* control : std::initializer_list<QWidget*>{form.NameEdit(), form.DescriptionEdit(), form.ActiveCheck(),
                                                            form.SaveButton(), form.EditButton(), form.AllButton(),
                                                            form.ViewOnlyButton(), form.ClearButton()})
        EXPECT_FALSE(control->isEnabled());
    // The method is called directly, past the disabled button, so the refusal has to sit in the
    // form's own logic. KPIR keeps View alone.
    form.GrantAll();
    EXPECT_EQ(form.GridPermissions(QStringLiteral("KPIR")), (TUserPermissions{upView}));
    EXPECT_FALSE(form.EditPermission(QStringLiteral("KPIR")));
    EXPECT_FALSE(form.Save());
    // The read-only notice shown at opening is not an error, but a refused save is.
    EXPECT_TRUE(form.StatusIsError());
}

// --- the roles list ----------------------------------------------------------------

class UserRolesForm : public UserRoleForm {};

TEST_F(UserRolesForm, OnlyAnActiveAdministratorSeesRoles)
{
    // With a role in storage, the empty lists below come from missing rights and not from an empty
    // repository.
    AddRole(QStringLiteral("Księgowa"), {});
    const TUser clerk = AddUser(QStringLiteral("jan"), QString());
    TUser inactiveAdmin = AddUser(QStringLiteral("stary"), QString(), true);
    AddUser(QStringLiteral("admin"), QString(), true);
    // The flag is changed only in this copy and not saved, so the form judges the user object it
    // is given.
    inactiveAdmin.IsActive = false;
    for (const TUser& user : {clerk, inactiveAdmin}) {
        TfrmUserRoles form(nullptr, &Repo, user);
        EXPECT_FALSE(form.CanManage());
        EXPECT_TRUE(form.Roles().isEmpty());
        EXPECT_EQ(form.SummaryText(), QStringLiteral("Role są dostępne tylko dla administratora."));
        for (QPushButton* button : {form.AddRoleButton(), form.EditRoleButton(), form.DeleteRoleButton()})
            EXPECT_FALSE(button->isEnabled());
        // No modal runner is installed here, so the refusal must come before an editor is opened.
        EXPECT_FALSE(form.AddRole());
    }
    TfrmUserRoles noRepository(nullptr, nullptr, inactiveAdmin);
    EXPECT_FALSE(noRepository.CanManage());
}

TEST_F(UserRolesForm, ListAddEditAndDelete)
{
    const TUser admin = AddUser(QStringLiteral("admin"), QString(), true);
    TfrmUserRoles form(nullptr, &Repo, admin);
    form.show();
    QApplication::processEvents();
    EXPECT_EQ(form.SummaryText(),
              QStringLiteral("Brak ról - dodaj rolę (np. Księgowa, Kierownik projektu) i przypisz ją użytkownikom w oknie użytkownika (zakładka „Role”)."));
    EXPECT_TRUE(form.AddRoleButton()->isEnabled());
    // Editing and deleting need a selected role, and the list is still empty.
    EXPECT_FALSE(form.EditRoleButton()->isEnabled());
    EXPECT_FALSE(form.DeleteRoleButton()->isEnabled());

    // Adding through the real role editor.
    TAppModalRunnerScope runner(ShowAndAct([](QDialog& dialog) {
        auto& editor = dynamic_cast<TfrmUserRole&>(dialog);
        Type(editor.NameEdit(), QStringLiteral("Kierownik"));
        editor.GrantViewOnly();
        Click(editor.SaveButton());
    }));
    // The click returns once the editor has closed, so the reloaded list can be checked straight
    // away.
    Click(form.AddRoleButton());
    ASSERT_EQ(form.Roles().Count(), 1);
    EXPECT_EQ(form.StatusText(), QStringLiteral("Dodano rolę Kierownik."));
    const TUserRole manager = form.Roles()[0];
    EXPECT_EQ(form.View()->FocusedInteger(0), manager.Id);
    // Column 4 counts the functions a role covers: view-only gave it all four in the catalogue.
    EXPECT_EQ(form.View()->Value(0, 4).toInt(), 4);

    // This role goes straight into the repository, so the open list learns of it only from
    // LoadRoles below. It is added as inactive, which column 3 shows as false.
    const TUserRole bookkeeper = AddRole(QStringLiteral("Księgowa"), {}, false, QStringLiteral("Księgi"));
    TUser jan = AddUser(QStringLiteral("jan"), QStringLiteral("Jan Kowalski"));
    jan.RoleIds = {manager.Id};
    Repo.Save(jan);
    // Zero names no role to focus, and the focus stays on the manager role.
    form.LoadRoles(0);
    EXPECT_EQ(form.SummaryText(),
              QStringLiteral("Ról: 2. Uprawnienia z ról sumują się z uprawnieniami nadanymi użytkownikowi; nieaktywna rola nie daje uprawnień."));
    EXPECT_EQ(form.View()->FocusedInteger(0), manager.Id);
    // Using an index from Roles() as a grid row relies on both keeping the same order.
    EXPECT_EQ(form.View()->Value(form.Roles().IndexOf(manager.Id), 5).toString(), QStringLiteral("Jan Kowalski (jan)"));
    EXPECT_FALSE(form.View()->Value(form.Roles().IndexOf(bookkeeper.Id), 3).toBool());
    SaveSnapshot(&form, QStringLiteral("roles-list"));

    // Editing with a double click on the row; a hook stands in for the editor.
    TUserRole edited;
    // Returning true tells the list that the role was saved, so the hook has to store it itself
    // first.
    form.Editor = [&](TUserRole& role) {
        edited = role;
        role.Description = QStringLiteral("Zmieniony");
        Repo.SaveRole(role);
        return true;
    };
    DoubleClickCell(form.View()->View(), form.Roles().IndexOf(bookkeeper.Id), 1);
    EXPECT_EQ(edited.Id, bookkeeper.Id);
    EXPECT_EQ(form.StatusText(), QStringLiteral("Zapisano rolę Księgowa."));
    EXPECT_EQ(form.SelectedIndex(), form.Roles().IndexOf(bookkeeper.Id));

    // A role held by a user is refused by the repository; No sends nothing.
    QString question;
    form.Confirm = [&](const QString& text) {
        question = text;
        return false;
    };
    // DeleteRole acts on the selected row, so the role is selected first.
    ASSERT_TRUE(form.SelectRole(manager.Id));
    EXPECT_FALSE(form.DeleteRole());
    EXPECT_EQ(question, QStringLiteral("Usunąć rolę Kierownik wraz z jej uprawnieniami?"));
    form.Confirm = [](const QString&) { return true; };
    // DeleteRole gives false both for a No and for a refusal by the repository; after a Yes, the
    // error status carries the reason for the refusal.
    EXPECT_FALSE(form.DeleteRole());
    EXPECT_EQ(form.StatusText(),
              QStringLiteral("Rolę \"Kierownik\" mają użytkownicy: Jan Kowalski (jan). Odbierz ją użytkownikom albo oznacz rolę jako nieaktywną."));
    EXPECT_TRUE(form.StatusIsError());
    EXPECT_EQ(form.Roles().Count(), 2);

    ASSERT_TRUE(form.SelectRole(bookkeeper.Id));
    // Nobody holds this role, so the same confirmation now leads to a real deletion.
    EXPECT_TRUE(form.DeleteRole());
    EXPECT_EQ(form.StatusText(), QStringLiteral("Usunięto rolę Księgowa."));
    ASSERT_EQ(form.Roles().Count(), 1);
    // The selection moves to the role that is left, and selecting the deleted Id afterwards
    // reports false.
    EXPECT_EQ(form.SelectedIndex(), 0);
    EXPECT_FALSE(form.SelectRole(bookkeeper.Id));
}

} // namespace
