// The user window's layout, the opening and loading of an account, the edited
// account with its checks and save, and the two-factor login.
// The permissions, roles and companies tabs are in UserFormTabs.cpp.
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

// An invalid time gives an empty text, so the caller picks the placeholder: "-" for the created
// and modified dates, "nigdy" for the last login.
QString InformationTime(const QDateTime& value)
{
    return value.isValid() ? value.toString(QStringLiteral("yyyy-MM-dd hh:mm")) : QString();
}

} // namespace

// The tabs are built before the first LoadUser, which writes into the controls of all of them.
// Loading an empty account here gives the window a consistent state even before Execute hands over
// a real one.
TfrmUser::TfrmUser(QWidget* owner) : TAppCodeForm(owner, QStringLiteral("(nowy użytkownik)"))
{
    setObjectName(QStringLiteral("frmUser"));
    setWindowTitle(QStringLiteral("Użytkownik programu"));
    FUser.Clear();
    resize(860, 600);
    SetDesignMinimumWidth(this, 780);
    SetDesignMinimumHeight(this, 560);

    TAppGroup* tabs = AddGroup(Body(), QString(), ldTabbed);
    Body()->SetControlStretch(tabs, 1);
    FTabs = tabs->Tabs();
    FTabs->setObjectName(QStringLiteral("tabsUser"));
    BuildAccountTab(tabs);
    BuildPermissionsTab(tabs);
    BuildRolesTab(tabs);
    BuildCompaniesTab(tabs);
    BuildTwoFactorTab(tabs);

    // The window closes only when Save returns true. After a failed check or a failed write it
    // stays open with the message in the status line.
    FSaveButton = AddFooterButton("btnSave", QStringLiteral("Zapisz"), aiSave, [this] {
        if (Save())
            done(mrOk);
    });
    FSaveButton->setDefault(true);
    QPushButton* cancel = AddFooterButton("btnCancel", QStringLiteral("Anuluj"), aiCancel, nullptr, mrCancel);
    cancel->setAutoDefault(false);

    TUser empty;
    empty.Clear();
    LoadUser(empty);
    ApplyWindowScale(this);
}

TfrmUser::~TfrmUser() = default;

// --- building ------------------------------------------------------------------

void TfrmUser::BuildAccountTab(TAppGroup* tabs)
{
    TAppGroup* page = AddGroup("tabAccount", tabs, QStringLiteral("Dane użytkownika"), ldHorizontal);
    page->BoxLayout()->setContentsMargins(8, 8, 8, 8);
    FAccountTab = page;
    TAppGroup* left = AddPanel(page);
    TAppGroup* right = AddPanel(page);
    // The right column reaches down to the footer: its notes take the rest.
    page->BoxLayout()->setAlignment(right, Qt::Alignment());

    TAppGroup* login = AddGroup(left, QStringLiteral("Logowanie"));
    FLogin = AddText("edLogin", login, QStringLiteral("Login:"), 50);
    FPassword = AddText("edPassword", login, QStringLiteral("Hasło:"), 50);
    FPassword->setEchoMode(QLineEdit::Password);
    FPasswordConfirm = AddText("edPasswordConfirm", login, QStringLiteral("Powtórz hasło:"), 50);
    FPasswordConfirm->setEchoMode(QLineEdit::Password);
    FPasswordHint = AddLabel("lblPasswordHint", login, QString(), true);

    TAppGroup* personal = AddGroup(left, QStringLiteral("Dane osobowe"));
    FFullName = AddText("edFullName", personal, QStringLiteral("Imię i nazwisko:"), 100);
    FEmail = AddText("edEmail", personal, QStringLiteral("E-mail:"), 100);

    TAppGroup* status = AddGroup(right, QStringLiteral("Status konta"));
    FActive = AddCheck("chkActive", status, QStringLiteral("Konto aktywne"));
    FAdmin = AddCheck("chkAdmin", status, QStringLiteral("Administrator (wszystkie uprawnienia, zarządzanie użytkownikami)"));
    FMustChangePassword = AddCheck("chkMustChangePassword", status, QStringLiteral("Zmiana hasła przy następnym logowaniu"));

    TAppGroup* info = AddGroup(right, QStringLiteral("Informacje"));
    FCreated = AddLabel("lblCreated", info, QString(), true);
    FModified = AddLabel("lblModified", info, QString(), true);
    FLastLogin = AddLabel("lblLastLogin", info, QString(), true);

    TAppGroup* notes = AddGroup(right, QStringLiteral("Uwagi"));
    right->SetControlStretch(notes, 1);
    FNotes = AddMemo("mmNotes", notes, QString(), 80);
    FNotes->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    FNotes->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Lifting the maximum height lets the stretch set below give the memo the spare room of the
    // column.
    SetDesignMaximumHeight(FNotes, QWIDGETSIZE_MAX);
    notes->SetControlStretch(FNotes, 1);
    LimitMemoLength(FNotes, 1000);

    // The sender is passed along because EditorChange treats the administrator box differently
    // from the other editors.
    for (QLineEdit* edit : {FLogin, FPassword, FPasswordConfirm, FFullName, FEmail})
        connect(edit, &QLineEdit::textChanged, this, [this, edit] { EditorChange(edit); });
    for (QCheckBox* check : {FActive, FAdmin, FMustChangePassword})
        connect(check, &QCheckBox::toggled, this, [this, check] { EditorChange(check); });
    connect(FNotes, &QPlainTextEdit::textChanged, this, [this] { EditorChange(FNotes); });
}

// Builds the grid of the account's own rights and ties it to the administrator box. While that box
// is ticked the grid is read-only and shows every offered level, but the account's own levels stay
// stored underneath and come back when it is unticked.
void TfrmUser::BuildPermissionsTab(TAppGroup* tabs)
{
    TAppGroup* page = AddGroup("tabPermissions", tabs, QStringLiteral("Uprawnienia"));
    page->FormLayout()->setContentsMargins(8, 8, 8, 8);
    FPermissionsTab = page;
    TPermissionGridLayout layout;
    layout.GridName = "grdPermissions";
    layout.GridHeight = 300;
    layout.RolesColumn = true;
    layout.ButtonWidth = 150;
    layout.ButtonHeight = 28;
    layout.EditName = "btnPermissionEdit";
    layout.AllName = "btnGrantAll";
    layout.ViewOnlyName = "btnGrantView";
    layout.ClearName = "btnClearPermissions";
    layout.ClearForgetsAll = true;
    FPermissionGrid = new TPermissionGrid(this, page, layout);
    FPermissionGrid->Editable = [this] { return !IsAdminTicked(); };
    FPermissionGrid->ShowsAllLevels = [this] { return IsAdminTicked(); };
    FPermissionGrid->RoleLevels = [this](const QString& code) { return RolePermissions(code); };
    FPermissionGrid->EditLevels = [this](const TAppFunction& function, TUserPermissions& permissions) {
        // Read when the dialog opens, so it gets the login as typed now, even if it is not saved
        // yet.
        const QString name = FLogin->text().trimmed();
        // PermissionEditor, when set, takes the place of the modal dialog. Either one returns true
        // to have the changed levels stored.
        return PermissionEditor ? PermissionEditor(function, permissions, name)
                                : TfrmUserPermission::Execute(function, permissions, name, false);
    };
    FPermissionGrid->OnChanged = [this] { ClearErrorStatus(); };

    FPermissionsHint = AddLabel("lblPermissionsHint", page, QString(), true);
}

void TfrmUser::BuildRolesTab(TAppGroup* tabs)
{
    TAppGroup* page = AddGroup("tabRoles", tabs, QStringLiteral("Role"));
    page->FormLayout()->setContentsMargins(8, 8, 8, 8);
    FRolesTab = page;
    TAppGridView* view = AddGrid("grdRoles", page, 220);
    FRolesView = new TUsersCheckList(view, QStringLiteral("Rola"));
    // The row number is used as an index into FRoles, so the check list has to show the roles in
    // exactly that order. FUpdating keeps ticks set by the program from being taken for the user's
    // own.
    FRolesView->OnChange = [this](int row, bool checked) {
        if (!FUpdating && row >= 0 && row < FRoles.Count())
            SetRoleAssigned(FRoles[row].Id, checked);
    };
    FRolesHint = AddLabel("lblRolesHint", page, QString(), true);
}

void TfrmUser::BuildCompaniesTab(TAppGroup* tabs)
{
    TAppGroup* page = AddGroup("tabCompanies", tabs, QStringLiteral("Firmy"));
    page->FormLayout()->setContentsMargins(8, 8, 8, 8);
    FCompaniesTab = page;
    FAllCompaniesCheck = AddCheck("chkAllCompanies", page, QStringLiteral("Dostęp do wszystkich firm (także dodanych później)"));
    // Ticks set while FUpdating is on only display the loaded account and must not change the
    // company choice.
    connect(FAllCompaniesCheck, &QCheckBox::toggled, this, [this](bool checked) {
        if (!FUpdating)
            SetAllCompanies(checked);
    });

    TAppGridView* view = AddGrid("grdCompanies", page, 150);
    FCompaniesGrid = new TUsersGrid(view, QString(), true);
    FCompanyColumns.Add(QStringLiteral("Id"), &TCompanyRow::Id, 50).Hidden = true;
    FCompanyColumns.Add(QStringLiteral("Dostęp"), &TCompanyRow::Access, 60).UntickableWhenEmpty = true;
    FCompanyColumns.Add(QStringLiteral("Firma"), &TCompanyRow::Name, 180);
    FCompanyColumns.Add(QStringLiteral("NIP / e-mail"), &TCompanyRow::Identity, 140);
    FCompanyColumns.Add(QStringLiteral("Role w firmie"), &TCompanyRow::Roles, 220);
    FCompaniesGrid->Bind(&FCompanyColumns);
    // The role list below belongs to the focused company, so it has to be shown again whenever the
    // focus moves.
    FCompaniesGrid->OnFocusChanged = [this] {
        if (!FUpdating)
            ShowCompanyRoles();
    };
    // Activating a row, the space key and the button below all go through ToggleFocusedCompany, so
    // one place decides what a change of access means.
    FCompaniesGrid->OnActivate = [this](int) { ToggleFocusedCompany(); };
    FCompaniesGrid->OnSpace = [this](int) {
        ToggleFocusedCompany();
        return true;
    };

    FCompanyAccessButton = AddButton("btnCompanyAccess", page, QStringLiteral("Dostęp tak / nie"), aiEdit, [this] { ToggleFocusedCompany(); }, 150);
    FCompanyAccessButton->setAutoDefault(false);
    SetDesignFixedHeight(FCompanyAccessButton, 28);
    FCompanyRolesLabel = AddLabel("lblCompanyRoles", page, QString());
    TAppGridView* roles = AddGrid("grdCompanyRoles", page, 130);
    page->SetControlStretch(roles, 0);
    FCompanyRolesView = new TUsersCheckList(roles, QStringLiteral("Rola w firmie"));
    // The tick is applied to the company focused at that moment. The list must therefore show that
    // company's roles, otherwise the change would land on a different one.
    FCompanyRolesView->OnChange = [this](int row, bool checked) {
        if (!FUpdating && row >= 0 && row < FRoles.Count())
            SetCompanyRole(FocusedCompanyId(), FRoles[row].Id, checked);
    };
    FCompaniesHint = AddLabel("lblCompaniesHint", page, QString(), true);
}

void TfrmUser::BuildTwoFactorTab(TAppGroup* tabs)
{
    TAppGroup* page = AddGroup("tabTwoFactor", tabs, QStringLiteral("Logowanie dwuetapowe"));
    page->FormLayout()->setContentsMargins(8, 8, 8, 8);
    FTwoFactorGroup = page;
    QLabel* info = AddLabel(
        page,
        Format(QStringLiteral("Po haśle program prosi o kod z aplikacji Google Authenticator na telefonie - najwyżej raz na %d dni na komputerze. Użytkownik włącza logowanie dwuetapowe sam (przycisk „Logowanie dwuetapowe” za „Zmień hasło”); administrator może je wymagać dla tego konta i wyłączyć je, np. po utracie telefonu."),
               TrustedComputerDays),
        true);
    info->setObjectName(QStringLiteral("lblTwoFactorInfo"));
    // No change handler is attached here: the box is compared with the stored state when the
    // account is saved. The disable button below, in contrast, acts at once.
    FRequireTwoFactorCheck = AddCheck("chkRequireTwoFactor", page, QStringLiteral("Wymagaj logowania dwuetapowego"));
    FRequireTwoFactorCheck->setToolTip(Format(
        QStringLiteral("Przy następnym logowaniu użytkownik włączy logowanie dwuetapowe (kod QR w aplikacji Google Authenticator), potem po haśle poda kod z aplikacji - najwyżej raz na %d dni na komputerze"),
        TrustedComputerDays));
    FTwoFactorStateLabel = AddLabel("lblTwoFactorState", page, QString(), true);
    FDisableTwoFactorButton = AddButton("btnDisableTwoFactor", page, QStringLiteral("Wyłącz logowanie dwuetapowe"), aiNo, [this] { DisableTwoFactor(); }, 230);
    FDisableTwoFactorButton->setAutoDefault(false);
    FDisableTwoFactorButton->setToolTip(QStringLiteral(
        "Np. po utracie telefonu: kod z aplikacji, kody zapasowe i zaufane komputery użytkownika zostaną usunięte od razu"));
    // Hidden until LoadTwoFactorState finds that the database has the two-factor tables.
    SetTabShown(page, false);
}

void TfrmUser::SetTabShown(QWidget* tab, bool shown)
{
    // indexOf gives -1 for a widget that is not one of the tabs, and then nothing happens. A
    // hidden tab stays in the tab widget, so it can be shown again later.
    const int index = FTabs->indexOf(tab);
    if (index >= 0)
        FTabs->setTabVisible(index, shown);
}

bool TfrmUser::IsTabShown(QWidget* tab) const
{
    const int index = FTabs->indexOf(tab);
    return index >= 0 && FTabs->isTabVisible(index);
}

QWidget* TfrmUser::InitialFocusControl() const { return FLogin; }

// --- opening and loading ---------------------------------------------------------

bool TfrmUser::Execute(TUser& user, TUserRepository* repository, const std::function<void(TfrmUser&)>& configure)
{
    InitializeAppTheme();
    auto form = std::make_unique<TfrmUser>();
    // The repository and the caller's settings come before LoadUser, because loading reads the
    // roles and the two-factor state through the repository. The constructor's own load ran
    // without one.
    form->SetRepository(repository);
    if (configure)
        configure(*form);
    form->LoadUser(user);
    // With any other result the caller's account is left as it was passed in.
    if (RunModal(*form) != mrOk)
        return false;
    // The account as the repository stored it (with its id and dates).
    user = form->LoadedUser();
    return true;
}

// Copies the account into the working members first and fills the controls afterwards. It can run
// again for another account, so whatever belongs to the earlier one is replaced or cleared here,
// including the password hash and the status text.
void TfrmUser::LoadUser(const TUser& user)
{
    FUser = user.Normalized();
    FPermissionGrid->SetPermissions(FUser.Permissions);
    FRoleIds = FUser.RoleIds;
    FCompanyIds = FUser.CompanyIds;
    // An empty company list means access to all companies. The flag keeps that meaning apart from
    // a list the user has just emptied, and User turns it back into an empty list.
    FAllCompanies = FCompanyIds.isEmpty();
    FCompanyRoles = FUser.CompanyRoles;
    // The functions must be set before ShowUser, which fills the grid from them.
    FPermissionGrid->SetFunctions(AppFunctions());
    // Without a repository the list stays empty, so the window offers no roles.
    FRoles.clear();
    if (FRepository)
        FRoles = FRepository->GetRoles(false);
    // A hash made from a password typed for the earlier account must not be reused for this one.
    FHashCached = false;
    FHashedPassword.clear();
    FPasswordHash.clear();

    ShowRoles();
    ShowUser();
    ShowCompanies();
    LoadTwoFactorState();
    SetUserStatus(QString(), false);
}

void TfrmUser::SetCurrentUserId(int id)
{
    FCurrentUserId = id;
    // ShowUser applies the rule as well, so the id may be set before or after an account is
    // loaded.
    ApplyOwnAccountRule();
}

void TfrmUser::ShowUser()
{
    {
        // Setting the controls fires their change signals. While this scope lasts EditorChange
        // returns at once, so the header and the grid are not rebuilt from a half-filled window.
        TUpdatingScope updating(FUpdating);
        FLogin->setText(FUser.Login);
        FFullName->setText(FUser.FullName);
        FEmail->setText(FUser.Email);
        FActive->setChecked(FUser.IsActive);
        FAdmin->setChecked(FUser.IsAdmin);
        FMustChangePassword->setChecked(FUser.MustChangePassword);
        FNotes->setPlainText(FUser.Notes);
        FPassword->clear();
        FPasswordConfirm->clear();
        // A new account is tested first: it may have no stored hash either, and would otherwise
        // get the message about an unreadable password.
        if (IsNewUser())
            FPasswordHint->setText(QStringLiteral(
                "Hasło nowego użytkownika (może być puste). Program zapisuje tylko jego skrót (PBKDF2 z solą)."));
        else if (!FUser.HasPassword())
            // An existing account whose stored hash cannot be read never gets an
            // empty password by accident: saving asks for a new one.
            FPasswordHint->setText(QStringLiteral("Zapisanego hasła nie można odczytać - podaj nowe hasło."));
        else
            FPasswordHint->setText(QStringLiteral("Pozostaw puste, aby nie zmieniać hasła."));
    }
    // The handlers were muted above, so what depends on the controls is refreshed here, once all
    // of them hold their final values.
    FillPermissionGrid();
    ShowHeader();
    ShowInformation();
    ApplyOwnAccountRule();
}

void TfrmUser::ShowHeader()
{
    // Reads the controls and not FUser, so the header follows the typing. With no name, the
    // administrator box ticked and the active box cleared, the subtitle is "administrator · konto
    // nieaktywne"; with no parts it is hidden.
    const QString login = FLogin->text().trimmed();
    QStringList parts;
    if (const QString name = CollapseSpaces(FFullName->text()); !name.isEmpty())
        parts << name;
    if (FAdmin->isChecked())
        parts << QStringLiteral("administrator");
    if (!FActive->isChecked())
        parts << QStringLiteral("konto nieaktywne");
    SetTitle(login.isEmpty() ? QStringLiteral("(nowy użytkownik)") : login);
    setWindowTitle(QStringLiteral("Użytkownik programu"));
    SubtitleLabel()->setText(parts.join(QStringLiteral(" · ")));
    SubtitleLabel()->setVisible(!parts.isEmpty());
}

void TfrmUser::ShowInformation()
{
    // These times come from FUser because no control edits them. Save calls this again to show the
    // values of the stored account.
    const QString created = InformationTime(FUser.CreatedAt);
    const QString modified = InformationTime(FUser.ModifiedAt);
    const QString lastLogin = InformationTime(FUser.LastLoginAt);
    FCreated->setText(QStringLiteral("Utworzono: ") + (created.isEmpty() ? QStringLiteral("-") : created));
    FModified->setText(QStringLiteral("Zmieniono: ") + (modified.isEmpty() ? QStringLiteral("-") : modified));
    FLastLogin->setText(QStringLiteral("Ostatnie logowanie: ")
                        + (lastLogin.isEmpty() ? QStringLiteral("nigdy") : lastLogin));
}

void TfrmUser::ApplyOwnAccountRule()
{
    // The test for 0 is needed because an unset current user and an account without an id would
    // both be 0 and count as the same person.
    const bool own = FCurrentUserId != 0 && FCurrentUserId == FUser.Id;
    const QString hint =
        own ? QStringLiteral("Nie możesz wyłączyć własnego konta ani odebrać sobie uprawnień administratora.") : QString();
    for (QCheckBox* check : {FActive, FAdmin}) {
        // Disabling a box keeps its tick, and User still reads it, so the account keeps both
        // settings when it is saved.
        check->setEnabled(!own);
        check->setToolTip(hint);
    }
}

void TfrmUser::EditorChange(QObject* sender)
{
    if (FUpdating)
        return;
    // The administrator box decides whether the permission grid can be edited and what it shows,
    // so the grid is filled again, and the companies are shown again too. Other editors touch only
    // the header and the status.
    if (sender == FAdmin) {
        FillPermissionGrid();
        ShowCompanies();
    }
    ShowHeader();
    ClearErrorStatus();
}

void TfrmUser::SetUserStatus(const QString& text, bool isError)
{
    SetStatus(text, isError);
    StatusLabel()->setToolTip(text);
    // The colour is set after SetStatus, so that call cannot overwrite it.
    if (!isError && !text.isEmpty())
        SetTextColor(StatusLabel(), ThemeSuccessColor());
}

void TfrmUser::ClearErrorStatus()
{
    // Only an error goes away when the user starts correcting; any other message stays.
    if (StatusIsError())
        SetUserStatus(QString(), false);
}

void TfrmUser::ThemeChanged()
{
    TAppCodeForm::ThemeChanged();
    // The success colour was taken from the earlier theme, so the same status is set again to pick
    // up the new one.
    SetUserStatus(StatusText(), StatusIsError());
}

// --- the edited account ----------------------------------------------------------

QString TfrmUser::HashOf(const QString& password) const
{
    // PBKDF2 is slow on purpose: one hash per typed password while the window is open.
    if (!FHashCached || FHashedPassword != password) {
        // FHashCached is needed beside the text because an empty password is a valid input: at the
        // start FHashedPassword is empty too, and without the flag the empty FPasswordHash would
        // be returned. Since the hash is salted, the cache also makes repeated calls to User give
        // the same hash.
        FPasswordHash = HashPassword(password);
        FHashedPassword = password;
        FHashCached = true;
    }
    return FPasswordHash;
}

TUser TfrmUser::User() const
{
    // Starts from the loaded account, so values without a control, such as the id and the dates,
    // are carried over. Nothing is written back to FUser, so Validate and Save can both call this
    // freely.
    TUser result = FUser;
    result.Login = FLogin->text();
    result.FullName = FFullName->text();
    result.Email = FEmail->text();
    result.IsActive = FActive->isChecked();
    result.IsAdmin = FAdmin->isChecked();
    result.MustChangePassword = FMustChangePassword->isChecked();
    result.Notes = FNotes->toPlainText();
    result.Permissions = FPermissionGrid->Permissions();
    result.RoleIds = FRoleIds;
    // Worked out again from the ticked roles, so the result does not keep the merged rights of
    // roles that were removed.
    result.RolePermissions = FRoles.MergePermissions(FRoleIds);
    result.CompanyIds = FAllCompanies ? TUserRoleIds() : FCompanyIds;
    result.CompanyRoles = FCompanyRoles;
    // For an existing account an empty box means no change, and the stored hash stays. A new
    // account gets a hash in any case, even of an empty password.
    if (IsNewUser() || !FPassword->text().isEmpty())
        result.PasswordHash = HashOf(FPassword->text());
    return result.Normalized();
}

bool TfrmUser::Validate()
{
    // Runs the checks in order and stops at the first error, so the user sees one message and
    // lands on one field. The login's form is checked first, which means the repository is asked
    // only about a login that passed.
    const TUser user = User();
    TUserValidationResult result = ValidateLogin(user.Login);
    if (!result.HasError() && FRepository && FRepository->LoginExists(user.Login, user.Id))
        result = TUserValidationResult::Make(ufLogin,
                                             Format(QStringLiteral("Login \"%s\" ma już inny użytkownik."), user.Login));
    // Text in the confirmation box alone is enough to start this check. Otherwise a password typed
    // only there would go unnoticed and the old one would stay.
    if (!result.HasError() && (IsNewUser() || !FPassword->text().isEmpty() || !FPasswordConfirm->text().isEmpty()))
        result = ValidatePasswordPair(FPassword->text(), FPasswordConfirm->text());
    if (!result.HasError())
        result = ValidateUser(user);
    // Takes the flag and the list separately, because the account alone cannot tell the cases
    // apart: "all companies" and "none ticked" both give an empty CompanyIds.
    if (!result.HasError())
        result = ValidateUserCompanies(FAllCompanies, FCompanyIds);

    if (result.HasError()) {
        SetUserStatus(result.Message, true);
        FocusField(result.Field);
        return false;
    }
    // Missing rights bring a warning, not an error: the method still returns true and the save
    // goes on.
    if (UserHasNoRights(user, FRoles))
        SetUserStatus(UserWithoutRightsWarning, false);
    else
        SetUserStatus(QString(), false);
    return true;
}

void TfrmUser::FocusField(TUserField field)
{
    // Most fields are on the account tab, so only the permissions and companies cases change the
    // tab.
    QWidget* tab = FAccountTab;
    QWidget* control = nullptr;
    switch (field) {
    case ufLogin: control = FLogin; break;
    case ufPassword: control = FPassword; break;
    case ufPasswordConfirm: control = FPasswordConfirm; break;
    case ufFullName: control = FFullName; break;
    case ufEmail: control = FEmail; break;
    case ufNotes: control = FNotes; break;
    case ufPermissions:
        tab = FPermissionsTab;
        control = FPermissionGrid->Grid()->View();
        break;
    case ufCompanies:
        tab = FCompaniesTab;
        control = FCompaniesGrid->View();
        break;
    case ufNone: break;
    }
    // The tab is selected before the control gets focus, because a control on a page that is not
    // showing cannot take it.
    if (IsTabShown(tab))
        FTabs->setCurrentWidget(tab);
    // Validate can run before the window is shown; then the tab is chosen but no focus is set.
    if (isVisible() && control)
        FocusControl(control);
}

// Works in two steps: the account is checked and stored first, then the two-factor requirement,
// which needs the account's id. A failure in either step returns false and keeps the window open.
bool TfrmUser::Save()
{
    if (!Validate())
        return false;
    // Built a second time after Validate. The cached hash spares a second slow hashing of the same
    // password.
    TUser user = User();
    if (FRepository) {
        try {
            // Only EUserError becomes a status message here; other exceptions pass on to the
            // caller.
            FRepository->Save(user);
        } catch (const EUserError& e) {
            SetUserStatus(e.Message(), true);
            return false;
        }
    }
    // The window may stay open after this point, so it must go on from the stored account. With
    // its id in FUser, another Save works on the same account.
    FUser = user;
    FPermissionGrid->SetPermissions(FUser.Permissions);
    {
        // Clearing the boxes is not an edit by the user, so EditorChange is kept out.
        TUpdatingScope updating(FUpdating);
        FPassword->clear();
        FPasswordConfirm->clear();
    }
    // The typed password is dropped together with its hash, so neither outlives the save.
    FHashCached = false;
    FHashedPassword.clear();
    FPasswordHash.clear();
    ShowInformation();
    SetUserStatus(QStringLiteral("Zapisano użytkownika."), false);
    // False here means that the account is stored but the requirement is not; the error text
    // replaces the success message just set.
    return ApplyTwoFactorRequirement();
}

// --- two-factor login ------------------------------------------------------------

void TfrmUser::LoadTwoFactorState()
{
    // Starting from "not available" means that without a repository the tab is hidden and the box
    // cleared.
    FTwoFactorAvailable = false;
    FTwoFactorState = TTwoFactorState();
    if (FRepository) {
        try {
            TUserTwoFactor twoFactor(FRepository->Connection());
            FTwoFactorAvailable = twoFactor.SchemaExists();
            // An account without an id has nothing stored yet, so it keeps the default state while
            // the tab is still shown.
            if (FTwoFactorAvailable && FUser.Id > 0)
                FTwoFactorState = twoFactor.State(FUser.Id);
        } catch (const std::exception& e) {
            LogWarning(QStringLiteral("Nie odczytano logowania dwuetapowego użytkownika: ") + ExceptionText(e));
            // Reset again because the error may come from State, after the flag has already been
            // set to true.
            FTwoFactorAvailable = false;
            FTwoFactorState = TTwoFactorState();
        }
    }
    SetTabShown(FTwoFactorGroup, FTwoFactorAvailable);
    {
        TUpdatingScope updating(FUpdating);
        FRequireTwoFactorCheck->setChecked(FTwoFactorState.Required);
    }
    FTwoFactorStateLabel->setText(QStringLiteral("Stan: ") + FTwoFactorState.Text() + QStringLiteral("."));
    // There is nothing to disable unless it is on; DisableTwoFactor tests the same flag again.
    FDisableTwoFactorButton->setEnabled(FTwoFactorState.Enabled);
}

bool TfrmUser::ApplyTwoFactorRequirement()
{
    // Returning true here means there is nothing to write, and Save then counts as complete. That
    // covers a missing two-factor schema and a box that already matches the stored value.
    if (!FTwoFactorAvailable || FUser.Id == 0 || !FRepository
        || FRequireTwoFactorCheck->isChecked() == FTwoFactorState.Required)
        return true;
    const bool required = FRequireTwoFactorCheck->isChecked();
    try {
        TUserTwoFactor twoFactor(FRepository->Connection());
        twoFactor.SetRequired(FUser.Id, required);
    } catch (const std::exception& e) {
        SetUserStatus(
            QStringLiteral("Zapisano użytkownika, ale nie zapisano wymagania logowania dwuetapowego: ") + ExceptionText(e),
            true);
        return false;
    }
    LogInfo(Format(QStringLiteral("Logowanie dwuetapowe użytkownika %s: %s (zmiana w oknie użytkownika)."), FUser.Login,
                   required ? QStringLiteral("wymagane") : QStringLiteral("niewymagane")));
    // Reads the state back, so the box and FTwoFactorState.Required agree and a further save has
    // nothing to write.
    LoadTwoFactorState();
    return true;
}

bool TfrmUser::DisableTwoFactor()
{
    // Unlike the other edits in this window, this one is written as soon as it is confirmed, and
    // pressing "Anuluj" afterwards does not undo it.
    if (!FTwoFactorAvailable || !FTwoFactorState.Enabled || !FRepository || FUser.Id <= 0)
        return false;
    // The box counts even when its change is not saved yet, so the question describes what happens
    // if the user goes on to save.
    const QString tail =
        FTwoFactorState.Required || FRequireTwoFactorCheck->isChecked()
            ? QStringLiteral(" Pole „Wymagaj logowania dwuetapowego” jest zaznaczone - przy następnym logowaniu użytkownik włączy je ponownie (nowy kod QR).")
            : QStringLiteral(" Użytkownik zaloguje się samym hasłem.");
    const QString question =
        Format(QStringLiteral("Wyłączyć logowanie dwuetapowe użytkownika %s?%sNp. po utracie telefonu: kod z aplikacji, kody zapasowe i zaufane komputery zostaną usunięte od razu.%s"),
               FUser.Login, QStringLiteral("\n\n"), tail);
    // TwoFactorConfirm, when set, answers in place of the message box.
    const bool yes = TwoFactorConfirm
                         ? TwoFactorConfirm(question)
                         : AskConfirmation(question, QStringLiteral("Logowanie dwuetapowe"), false, QStringLiteral("Wyłącz"));
    if (!yes)
        return false;
    try {
        TUserTwoFactor twoFactor(FRepository->Connection());
        twoFactor.Disable(FUser.Id);
    } catch (const std::exception& e) {
        SetUserStatus(QStringLiteral("Nie wyłączono logowania dwuetapowego: ") + ExceptionText(e), true);
        return false;
    }
    LogInfo(Format(QStringLiteral("Administrator wyłączył logowanie dwuetapowe użytkownika %s."), FUser.Login));
    // An unsaved change of the requirement box survives the reload.
    const bool requireChecked = FRequireTwoFactorCheck->isChecked();
    LoadTwoFactorState();
    {
        // With the stored value false and the box ticked, the reload clears the box and this ticks
        // it again. It then still differs from FTwoFactorState.Required, so the next Save writes
        // the requirement.
        TUpdatingScope updating(FUpdating);
        FRequireTwoFactorCheck->setChecked(requireChecked);
    }
    SetUserStatus(Format(QStringLiteral("Wyłączono logowanie dwuetapowe użytkownika %s."), FUser.Login), false);
    return true;
}

} // namespace vendaro
