// The user window's tabs of permissions, roles and companies: what they show
// and the reactions to ticking them.
#include "windows/users/UserForm.h"
#include "windows/users/UserFormInternal.h"
#include "base/Format.h"
#include "core/Logger.h"
#include "core/users/PasswordHash.h"
#include "core/users/UserRepository.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppTheme.h"
#include "windows/users/PermissionGrid.h"
#include "windows/users/UserPermissionForm.h"
#include "windows/users/UsersGrid.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>

#include <memory>

namespace vendaro {

using userform::TUpdatingScope;

namespace {

// The company grid's id: its first bound column.
constexpr int ccId = 0;

// Used in the two lists where roles are ticked; the companies grid, which joins several names in
// one cell, has a shorter mark.
const QString InactiveRoleSuffix = QStringLiteral(" (nieaktywna - nie daje uprawnień)");

} // namespace

// --- permissions tab ---------------------------------------------------------------

bool TfrmUser::IsAdminTicked() const { return FAdmin->isChecked(); }

TUsersGrid* TfrmUser::PermissionsGrid() const { return FPermissionGrid->Grid(); }

QPushButton* TfrmUser::PermissionEditButton() const { return FPermissionGrid->EditButton(); }

QPushButton* TfrmUser::GrantAllButton() const { return FPermissionGrid->AllButton(); }

QPushButton* TfrmUser::GrantViewButton() const { return FPermissionGrid->ViewOnlyButton(); }

QPushButton* TfrmUser::ClearPermissionsButton() const { return FPermissionGrid->ClearButton(); }

const TFunctionPermissionArray& TfrmUser::OwnPermissions() const { return FPermissionGrid->Permissions(); }

// Reads the levels as shown by the grid, which need not equal the user's own stored set.
TUserPermissions TfrmUser::GridPermissions(const QString& functionCode) const
{
    return FPermissionGrid->ShownLevels(functionCode);
}

// Merges the rights of the assigned roles and cuts them to what the function offers. If the roles
// give view and send but the function offers only view and edit, the result is view. The
// administrator tick plays no part here.
TUserPermissions TfrmUser::RolePermissions(const QString& functionCode) const
{
    return FRoles.MergePermissions(FRoleIds).Get(NormalizeFunctionCode(functionCode))
        & AvailablePermissions(functionCode);
}

QString TfrmUser::FocusedFunctionCode() const { return FPermissionGrid->FocusedFunctionCode(); }

// Has to run after a change of roles, since the grid also shows what they give.
void TfrmUser::FillPermissionGrid()
{
    {
        // The inner block ends the scope right after the fill, so the flag covers only the grid
        // and not the hint text.
        TUpdatingScope updating(FUpdating);
        FPermissionGrid->Fill();
    }
    // The order of the tests matters: without registered functions neither of the other hints
    // would make sense, and for an administrator the single rights need no editing advice.
    if (FPermissionGrid->Functions().isEmpty())
        FPermissionsHint->setText(
            QStringLiteral("Program nie zarejestrował funkcji, do których można nadawać uprawnienia."));
    else if (IsAdminTicked())
        FPermissionsHint->setText(QStringLiteral(
            "Administrator ma wszystkie uprawnienia do wszystkich funkcji programu i zarządza użytkownikami."));
    else
        FPermissionsHint->setText(QStringLiteral(
            "Podgląd udostępnia funkcję w menu. Uprawnienia funkcji zmienisz przyciskiem „Edytuj”, dwuklikiem lub klawiszem Enter na wierszu."));
}

bool TfrmUser::EditPermission(const QString& functionCode) { return FPermissionGrid->Edit(functionCode); }

void TfrmUser::SetPermission(const QString& functionCode, TUserPermission permission, bool checked)
{
    FPermissionGrid->SetLevel(functionCode, permission, checked);
}

void TfrmUser::GrantAll() { FPermissionGrid->GrantAll(); }

void TfrmUser::GrantViewOnly() { FPermissionGrid->GrantViewOnly(); }

void TfrmUser::ClearPermissions() { FPermissionGrid->Clear(); }

// --- roles tab -------------------------------------------------------------------

void TfrmUser::ShowRoles()
{
    QStringList items;
    // The inactive mark comes before the description, so a long description cannot push it out of
    // sight.
    for (const TUserRole& role : FRoles) {
        QString text = role.Name;
        if (!role.IsActive)
            text += InactiveRoleSuffix;
        if (!role.Description.isEmpty())
            text += QStringLiteral(" - ") + role.Description;
        items << text;
    }
    {
        // Both the new items and their ticks are set under the flag. Ticks are found by role id
        // and not by row, so a reordered list keeps the right roles ticked.
        TUpdatingScope updating(FUpdating);
        FRolesView->SetItems(items);
        for (int row = 0; row < FRoles.Count(); ++row)
            FRolesView->SetChecked(row, FRoleIds.Contains(FRoles[row].Id));
    }
    FRolesHint->setText(
        FRoles.isEmpty()
            ? QStringLiteral("Brak ról. Role (nazwane zestawy uprawnień) utworzy administrator przyciskiem „Role...” na liście użytkowników.")
            : QStringLiteral("Uprawnienia z zaznaczonych ról sumują się z uprawnieniami z zakładki „Uprawnienia” (kolumna „Z ról”). Role tworzy i zmienia administrator przyciskiem „Role...” na liście użytkowników."));
}

void TfrmUser::SetRoles(const TUserRoleArray& roles)
{
    // The new list must be stored first, because all three refreshes read FRoles: the role list
    // for its rows, the permission grid for the merged rights, and the companies tab for role
    // names and its own check list.
    FRoles = roles;
    ShowRoles();
    FillPermissionGrid();
    ShowCompanies();
}

void TfrmUser::SetRoleAssigned(int roleId, bool assigned)
{
    // The index doubles as the row in the role list, so a role that is not on offer can be neither
    // assigned nor removed here.
    const int index = FRoles.IndexOf(roleId);
    if (index < 0)
        return;
    if (assigned) {
        // Keeps every id at most once when the same role is assigned again.
        if (!FRoleIds.Contains(roleId))
            FRoleIds.Add(roleId);
    } else {
        FRoleIds.removeAll(roleId);
    }
    {
        // Ticks just the one row instead of rebuilding the list. The flag is needed because this
        // method sets the tick itself.
        TUpdatingScope updating(FUpdating);
        FRolesView->SetChecked(index, assigned);
    }
    // The merged role rights have changed, so the grid must be filled again.
    FillPermissionGrid();
    ClearErrorStatus();
}

// --- companies tab -----------------------------------------------------------------

void TfrmUser::SetCompanies(const TUserCompanyInfoArray& companies)
{
    // The chosen company ids and company roles are left as they are; those of companies missing
    // from the new list are merely not shown.
    FCompanies = companies;
    ShowCompanies();
}

// With access to all companies the answer is true even for an id that is not in the list.
bool TfrmUser::HasCompanyAccess(int companyId) const { return FAllCompanies || FCompanyIds.Contains(companyId); }

int TfrmUser::FocusedCompanyId() const { return FCompaniesGrid->FocusedInteger(ccId); }

// Rebuilds the whole tab from the members, keeping the focused company where possible, and ends
// with the role panel, which depends on the focus.
void TfrmUser::ShowCompanies()
{
    SetTabShown(FCompaniesTab, !FCompanies.isEmpty());
    // Read before the fill, which replaces the rows the focus refers to.
    const int focused = FocusedCompanyId();
    {
        TUpdatingScope updating(FUpdating);
        FAllCompaniesCheck->setChecked(FAllCompanies);
        std::vector<TCompanyRow> rows;
        rows.reserve(size_t(FCompanies.Count()));
        for (const TUserCompanyInfo& company : FCompanies) {
            QStringList roles;
            // Going through FRoles gives the names the same order as in the role lists and leaves
            // out pairs whose role is not on offer.
            for (const TUserRole& role : FRoles)
                if (FCompanyRoles.Contains(company.Id, role.Id))
                    roles << (role.IsActive ? role.Name : role.Name + QStringLiteral(" (nieaktywna)"));
            rows.push_back({company.Id, HasCompanyAccess(company.Id), company.Name, company.Identity,
                            roles.join(QStringLiteral(", "))});
        }
        FCompanyColumns.Fill(FCompaniesGrid->View(), rows);
        // If company 7 had the focus and is still listed, it gets it back; if it is gone, or
        // nothing was focused (0), the first row takes it.
        if (!(focused != 0 && FCompaniesGrid->LocateInteger(focused, ccId)) && FCompanies.Count() > 0)
            FCompaniesGrid->FocusRow(0);
    }
    // The focus may have moved to another company, so the panel has to follow it.
    ShowCompanyRoles();

    if (IsAdminTicked())
        FCompaniesHint->setText(QStringLiteral(
            "Administrator ma dostęp do wszystkich firm i wszystkie uprawnienia - firmy i role w firmach mają znaczenie po odebraniu mu uprawnień administratora."));
    else if (FAllCompanies)
        FCompaniesHint->setText(QStringLiteral(
            "Użytkownik wybiera dowolną firmę. Role w firmie z fokusem sumują się w niej z rolami z zakładki „Role”."));
    else
        FCompaniesHint->setText(QStringLiteral(
            "Użytkownik wybiera tylko firmy z dostępem (przycisk „Dostęp tak / nie”, dwuklik, Enter). Role w firmie z fokusem sumują się w niej z rolami z zakładki „Role”."));
}

void TfrmUser::ShowCompanyRoles()
{
    const int companyId = FocusedCompanyId();
    // An index of -1 covers both no focus and an unknown company; below it, known guards every use
    // of the index.
    const int index = companyId != 0 ? FCompanies.IndexOf(companyId) : -1;
    const bool known = index >= 0;
    QStringList items;
    for (const TUserRole& role : FRoles)
        items << (role.IsActive ? role.Name : role.Name + InactiveRoleSuffix);
    {
        TUpdatingScope updating(FUpdating);
        FCompanyRolesView->SetItems(items);
        // Without a known company all boxes are cleared, so that no ticks of the previous company
        // remain.
        for (int row = 0; row < FRoles.Count(); ++row)
            FCompanyRolesView->SetChecked(row, known && FCompanyRoles.Contains(companyId, FRoles[row].Id));
    }
    // For a company without access the ticks stay visible but cannot be changed.
    FCompanyRolesView->SetEnabled(known && HasCompanyAccess(companyId));
    FCompanyRolesLabel->setText(
        known ? Format(QStringLiteral("Role w firmie %s (oprócz ról z zakładki „Role”):"), FCompanies[index].Name)
              : QStringLiteral("Role w firmie:"));
    // Single access has no effect while all companies are allowed, so the button is off then, in
    // line with the check in SetCompanyAccess.
    FCompanyAccessButton->setEnabled(known && !FAllCompanies);
}

void TfrmUser::SetAllCompanies(bool value)
{
    // FCompanyIds is not cleared: if companies 2 and 5 were chosen, switching this on and off
    // again brings back just those two.
    FAllCompanies = value;
    ShowCompanies();
    ClearErrorStatus();
}

void TfrmUser::SetCompanyAccess(int companyId, bool access)
{
    if (FAllCompanies || FCompanies.IndexOf(companyId) < 0)
        return;
    if (access) {
        if (!FCompanyIds.Contains(companyId))
            FCompanyIds.Add(companyId);
    } else {
        FCompanyIds.removeAll(companyId);
    }
    ShowCompanies();
    ClearErrorStatus();
}

// Access is not required here, so roles may be set for a company before access to it is given.
void TfrmUser::SetCompanyRole(int companyId, int roleId, bool assigned)
{
    if (FCompanies.IndexOf(companyId) < 0 || FRoles.IndexOf(roleId) < 0)
        return;
    if (assigned) {
        // Only ids from 1 up are stored, and a pair already present is not added twice.
        if (companyId >= 1 && roleId >= 1 && !FCompanyRoles.Contains(companyId, roleId))
            FCompanyRoles.Add(TUserCompanyRole{companyId, roleId});
    } else {
        FCompanyRoles.removeAll(TUserCompanyRole{companyId, roleId});
    }
    const int focused = FocusedCompanyId();
    ShowCompanies();
    FocusCompany(focused);
}

bool TfrmUser::ToggleFocusedCompany()
{
    // Tells the user why nothing happens, as a plain message and not as an error.
    if (FAllCompanies) {
        SetUserStatus(QStringLiteral("Odznacz „Dostęp do wszystkich firm”, aby wybrać firmy użytkownika."), false);
        return false;
    }
    const int companyId = FocusedCompanyId();
    if (companyId == 0 || FCompanies.IndexOf(companyId) < 0)
        return false;
    // FAllCompanies is false at this point, so HasCompanyAccess reflects only the company's own
    // entry and negating it flips that entry.
    SetCompanyAccess(companyId, !HasCompanyAccess(companyId));
    return true;
}

void TfrmUser::FocusCompany(int companyId)
{
    // The result is not used: if the id is not found, the role panel simply follows whichever row
    // has the focus.
    FCompaniesGrid->LocateInteger(companyId, ccId);
    ShowCompanyRoles();
}

} // namespace vendaro
