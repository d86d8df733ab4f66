/*
 * Exercises user and role records in memory: how rights are worked out and how records are
 * normalised, validated and described, without a database. A user's own grants and those of the
 * roles are joined, then cut down to the levels that the registry offers for the function. Role
 * grants are not looked up on demand: ApplyRolePermissions has to run for a company first, and its
 * result stays in the user until the next run. Validation returns one field and one text, so the
 * order of its checks matters. The fixture refills the shared function registry before its tests.
 */
#include "core/users/User.h"

#include <functional>
#include <gtest/gtest.h>

using namespace vendaro;

namespace {

class UserRecord : public ::testing::Test {
protected:
    void SetUp() override
    {
        ClearAppFunctions();
        RegisterAppFunction(QStringLiteral("CONTRACTORS"), QStringLiteral("Kontrahenci"), QStringLiteral("Kartoteki"),
                            BasicPermissions);
        RegisterAppFunction(QStringLiteral("INVOICES"), QStringLiteral("Faktury sprzedaży"), QStringLiteral("Sprzedaż"),
                            BasicPermissions | upSend);
        // Offers no level at all, so it shows that rights stay empty even where someone would
        // otherwise get everything.
        RegisterAppFunction(QStringLiteral("CLOSED"), QStringLiteral("Nikt"), QString(), {});
    }
    void TearDown() override { ClearAppFunctions(); }

    static TUserRole Role(int id, const char* code, TUserPermissions set, bool active = true)
    {
        TUserRole role;
        role.Id = id;
        role.Name = QStringLiteral("Rola %1").arg(id);
        role.IsActive = active;
        role.Permissions.SetPermissions(QString::fromLatin1(code), set);
        return role;
    }
};

TEST_F(UserRecord, RightsByRoleAndCompany)
{
    // Each INVOICES role carries a different level, so the expected sets show which roles took
    // part. Edit does not appear in them because role 3 is inactive.
    const TUserRoleArray roles{Role(1, "INVOICES", {upPrint}), Role(2, "INVOICES", {upDelete}),
                               Role(3, "INVOICES", {upEdit}, false), Role(7, "CONTRACTORS", {upAdd})};
    TUser user;
    user.Clear();
    user.Login = QStringLiteral("jan");
    user.Permissions.SetPermissions(QStringLiteral("INVOICES"), {upAdd});
    user.RoleIds = {1, 3};
    user.CompanyRoles.SetRole(7, 2, true);
    user.CompanyRoles.SetRole(7, 7, true);

    struct TCase {
        int Company;
        const char* Code;
        TUserPermissions Expected;
    };
    const std::vector<TCase> cases{
        // own upAdd + global role 1 (upPrint); role 3 is inactive
        {0, "INVOICES", {upView, upAdd, upPrint}},
        {5, "INVOICES", {upView, upAdd, upPrint}},
        // in company 7 the roles 2 and 7 join
        {7, "INVOICES", {upView, upAdd, upPrint, upDelete}},
        {0, "CONTRACTORS", {}},
        {7, "CONTRACTORS", {upView, upAdd}},
        {7, "CLOSED", {}},
        {7, "NOT_REGISTERED", {}},
    };
    for (const TCase& c : cases) {
        // The same user goes through different companies. Moving from 7 back to 0 has to drop the
        // add level that role 7 gave for CONTRACTORS, so a run replaces the earlier role grants
        // instead of adding to them.
        user.ApplyRolePermissions(c.Company, roles);
        EXPECT_EQ(user.PermissionsCompanyId, c.Company);
        EXPECT_EQ(user.EffectivePermissions(QString::fromLatin1(c.Code)), c.Expected)
            << c.Company << " " << c.Code;
    }
}

TEST_F(UserRecord, GrantsOutsideTheAvailableSetAreIgnored)
{
    TUser user;
    // Stored as view and send, because a grant brings view with it. CONTRACTORS does not offer
    // send, so view is what remains, and the function still opens.
    user.Permissions.SetPermissions(QStringLiteral("CONTRACTORS"), {upSend});
    EXPECT_EQ(user.EffectivePermissions(QStringLiteral("CONTRACTORS")), TUserPermissions{upView});
    EXPECT_TRUE(user.CanView(QStringLiteral("contractors")));
    EXPECT_FALSE(user.HasPermission(QStringLiteral("CONTRACTORS"), upSend));
    EXPECT_FALSE(user.HasPermission(QStringLiteral("CONTRACTORS"), TUserPermission(7)));
}

TEST_F(UserRecord, Administrators)
{
    TUser admin;
    admin.IsAdmin = true;
    // An administrator gets what the function offers, not a fixed full set: the basic levels for
    // an unregistered code, no send for CONTRACTORS and nothing for CLOSED.
    EXPECT_EQ(admin.EffectivePermissions(QStringLiteral("NOT_REGISTERED")), BasicPermissions);
    EXPECT_TRUE(admin.HasPermission(QStringLiteral("INVOICES"), upSend));
    EXPECT_FALSE(admin.HasPermission(QStringLiteral("CONTRACTORS"), upSend));
    EXPECT_FALSE(admin.CanView(QStringLiteral("CLOSED")));
    // Covers the values 7..14, none of which is a level; the administrator flag does not make them
    // pass.
    for (int level = 0; level < 8; ++level)
        EXPECT_FALSE(admin.HasPermission(QStringLiteral("INVOICES"), TUserPermission(level + 7)));

    // Inactivity outranks the administrator flag for rights, yet CanAccessCompany still answers
    // yes. Company access alone therefore does not show that an account can be used.
    admin.IsActive = false;
    EXPECT_EQ(admin.EffectivePermissions(QStringLiteral("INVOICES")), TUserPermissions());
    EXPECT_TRUE(admin.CanAccessCompany(12));
}

TEST_F(UserRecord, CompanyAccess)
{
    TUser user;
    // An empty company list means no restriction. Once it names 2 and 4, company 3 is refused, but
    // company 0 passes without being listed.
    EXPECT_TRUE(user.CanAccessCompany(3));
    user.CompanyIds = {2, 4};
    EXPECT_FALSE(user.CanAccessCompany(3));
    EXPECT_TRUE(user.CanAccessCompany(4));
    EXPECT_TRUE(user.CanAccessCompany(0));
}

TEST_F(UserRecord, DisplayName)
{
    TUser user;
    user.Login = QStringLiteral(" jkowal ");
    // A name made of blanks counts as missing, so the trimmed login stands alone. With both
    // present, runs of spaces shrink to one and the login follows in brackets.
    user.FullName = QStringLiteral("   ");
    EXPECT_EQ(user.DisplayName(), QStringLiteral("jkowal"));
    user.FullName = QStringLiteral("Jan  Kowalski ");
    EXPECT_EQ(user.DisplayName(), QStringLiteral("Jan Kowalski (jkowal)"));
    user.Login.clear();
    EXPECT_EQ(user.DisplayName(), QStringLiteral("Jan Kowalski"));
}

TEST_F(UserRecord, Normalized)
{
    TUser user;
    // 110 is not an accepted scale and becomes 0. Role ids lose duplicates and values below 1 and
    // come out sorted, so {3, 0, 2, 3, -1} gives {2, 3}. The five company pairs shrink to three:
    // {0, 3} has no company, {2, 1} occurs twice, and the rest are ordered by company, then by
    // role.
    user.WindowScale = 110;
    user.RoleIds = {3, 0, 2, 3, -1};
    user.FullName = QStringLiteral("\tAnna \n Nowak ");
    user.CompanyRoles = {{2, 1}, {1, 5}, {2, 1}, {0, 3}, {1, 2}};
    const TUser n = user.Normalized();
    EXPECT_EQ(n.WindowScale, 0);
    EXPECT_EQ(n.RoleIds, (TUserRoleIds{2, 3}));
    EXPECT_EQ(n.FullName, QStringLiteral("Anna Nowak"));
    EXPECT_EQ(n.CompanyRoles, (TUserCompanyRoleArray{{1, 2}, {1, 5}, {2, 1}}));

    TUserCompanyRoleArray pairs;
    // SetRole treats the pairs as a set: role id 0 is ignored, adding a pair that is present
    // changes nothing, and false takes the pair out.
    pairs.SetRole(1, 0, true);
    EXPECT_EQ(pairs.Count(), 0);
    pairs.SetRole(1, 2, true);
    pairs.SetRole(1, 2, true);
    EXPECT_EQ(pairs.Count(), 1);
    pairs.SetRole(1, 2, false);
    EXPECT_EQ(pairs.Count(), 0);
}

TEST_F(UserRecord, ValidateUser)
{
    TUser user;
    user.Clear();
    // The password is missing here as well, yet the login is reported, because it is checked
    // first.
    user.Login = QString(51, u'a');
    auto result = ValidateUser(user);
    EXPECT_EQ(result.Field, ufLogin);
    EXPECT_EQ(result.Message, QStringLiteral("Login może mieć najwyżej 50 znaków."));

    user.Login = QStringLiteral("  ");
    EXPECT_EQ(ValidateUser(user).Message, QStringLiteral("Podaj login użytkownika."));
    user.Login = QStringLiteral("jan kowalski");
    EXPECT_EQ(ValidateUser(user).Message, QStringLiteral("Login nie może zawierać spacji."));
    user.Login = QStringLiteral("jan");
    result = ValidateUser(user);
    EXPECT_EQ(result.Field, ufPassword);
    EXPECT_EQ(result.Message, QStringLiteral("Ustaw hasło użytkownika."));
    user.SetPassword(QStringLiteral("hasło"));
    EXPECT_FALSE(ValidateUser(user).HasError());
    EXPECT_EQ(ValidateUser(user).Field, ufNone);

    struct TCase {
        QString Email;
        bool Valid;
    };
    // After trimming, the address needs text on both sides of an @ and no inner space. It is not a
    // full syntax check, as the accepted "jan@@firma.pl" shows.
    const std::vector<TCase> emails{
        {QStringLiteral("@firma.pl"), false}, {QStringLiteral("jan@"), false},
        {QStringLiteral("jan.firma.pl"), false}, {QStringLiteral("jan @firma.pl"), false},
        {QStringLiteral("jan@@firma.pl"), true}, {QStringLiteral(" jan@firma.pl "), true},
    };
    for (const TCase& c : emails) {
        user.Email = c.Email;
        result = ValidateUser(user);
        EXPECT_EQ(!result.HasError(), c.Valid) << c.Email.toStdString();
        if (!c.Valid) {
            EXPECT_EQ(result.Field, ufEmail);
            EXPECT_EQ(result.Message, QStringLiteral("Nieprawidłowy adres e-mail."));
        }
    }
    user.Email.clear();

    // The lengths tried from here on are one above their limits. Each field is emptied after its
    // check, so the next message can come only from the next field.
    user.FullName = QString(101, u'x');
    EXPECT_EQ(ValidateUser(user).Message, QStringLiteral("Imię i nazwisko może mieć najwyżej 100 znaków."));
    user.FullName.clear();
    user.Notes = QString(1001, u'x');
    EXPECT_EQ(ValidateUser(user).Field, ufNotes);
    user.Notes.clear();
    // Add takes the row as it is, so an overlong code can enter a record without passing through
    // RegisterAppFunction; validation is where it gets caught.
    user.Permissions.Add({QString(51, u'K'), {upView}});
    result = ValidateUser(user);
    EXPECT_EQ(result.Field, ufPermissions);
    EXPECT_EQ(result.Message, QStringLiteral("Kod funkcji \"") + QString(51, u'K')
                                  + QStringLiteral("\" jest dłuższy niż 50 znaków."));
}

TEST_F(UserRecord, PasswordPairAndRole)
{
    EXPECT_FALSE(ValidatePasswordPair(QStringLiteral("a"), QStringLiteral("a")).HasError());
    const auto pair = ValidatePasswordPair(QStringLiteral("a"), QStringLiteral("A"));
    EXPECT_EQ(pair.Field, ufPasswordConfirm);
    EXPECT_EQ(pair.Message, QStringLiteral("Powtórzone hasło różni się od hasła."));

    TUserRole role;
    role.Clear();
    EXPECT_TRUE(role.IsActive);
    // ValidateRole returns just the message, empty for success, whereas ValidateUser also names
    // the field.
    EXPECT_EQ(ValidateRole(role), QStringLiteral("Podaj nazwę roli."));
    role.Name = QString(101, u'r');
    EXPECT_EQ(ValidateRole(role), QStringLiteral("Nazwa roli może mieć najwyżej 100 znaków."));
    role.Name = QStringLiteral("Księgowa");
    role.Description = QString(501, u'd');
    EXPECT_EQ(ValidateRole(role), QStringLiteral("Opis roli może mieć najwyżej 500 znaków."));
    role.Description.clear();
    EXPECT_EQ(ValidateRole(role), QString());
}

TEST_F(UserRecord, ListTexts)
{
    const TUserCompanyInfoArray companies{{1, QStringLiteral("Alfa"), QString()}, {2, QStringLiteral("Beta"), QString()}};
    // An empty list of companies reads as all of them, in line with CanAccessCompany, while an
    // empty list of roles below gives an empty text. Names follow the array and not the ids, and
    // the unknown 9 is skipped: {2, 1, 9} gives Alfa, Beta.
    EXPECT_EQ(companies.Text({}), QStringLiteral("wszystkie"));
    EXPECT_EQ(companies.Text({2, 1, 9}), QStringLiteral("Alfa, Beta"));

    TUserRoleArray roles{Role(1, "A", {upView}), Role(2, "A", {upView}, false)};
    roles[0].Name = QStringLiteral("Księgowa");
    roles[1].Name = QStringLiteral("Kadry");
    EXPECT_EQ(roles.Text({}), QString());
    EXPECT_EQ(roles.Text({1, 2}), QStringLiteral("Księgowa, Kadry (nieaktywna)"));
    // Names and logins are matched after trimming and without regard to case, Polish letters
    // included. Function codes differ: their Polish letters are not folded.
    EXPECT_EQ(roles.IndexOfName(QStringLiteral(" KSIĘGOWA ")), 0);

    TUserArray users;
    TUser u;
    u.Id = 4;
    u.Login = QStringLiteral("Łucja");
    users.Add(u);
    EXPECT_EQ(users.IndexOfLogin(QStringLiteral(" łUCJA")), 0);
    EXPECT_EQ(users.IndexOf(4), 0);
    EXPECT_EQ(users.IndexOf(5), -1);

    TUserRoleIds ids{1, 2};
    try {
        ids.Delete(2);
        FAIL();
    } catch (const ERangeError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Indeks 2 poza zakresem tablicy ról (0..1)."));
    }
}

} // namespace

namespace {

TEST(UserRules, AnAccountNeedsAllCompaniesOrSomeCompany)
{
    // The flag is needed because an empty list on its own means access everywhere. With false it
    // is refused, so an account with no company ticked does not end up with all of them.
    EXPECT_FALSE(ValidateUserCompanies(true, {}).HasError());
    EXPECT_FALSE(ValidateUserCompanies(false, {3}).HasError());
    const TUserValidationResult none = ValidateUserCompanies(false, {});
    EXPECT_EQ(none.Field, ufCompanies);
    EXPECT_EQ(none.Message,
              QStringLiteral("Zaznacz firmy, do których użytkownik ma dostęp, albo „Dostęp do wszystkich firm” (zakładka „Firmy”)."));
}

TEST(UserRules, AnAccountWithoutAnyRight)
{
    TUserRole withRights;
    withRights.Id = 1;
    withRights.Permissions.Add({QStringLiteral("INVOICES"), {upView}});
    // A copy of the role with rights, so the flag is the one reason why it does not count.
    TUserRole inactive = withRights;
    inactive.Id = 2;
    inactive.IsActive = false;
    TUserRole empty;
    empty.Id = 3;
    const TUserRoleArray roles{withRights, inactive, empty};

    struct TCase {
        const char* Name;
        std::function<void(TUser&)> Change;
        bool NoRights;
    };
    const TCase cases[] = {
        {"nothing at all", [](TUser&) {}, true},
        {"administrator", [](TUser& u) { u.IsAdmin = true; }, false},
        {"inactive account", [](TUser& u) { u.IsActive = false; }, false},
        {"own right", [](TUser& u) { u.Permissions.Add({QStringLiteral("INVOICES"), {upView}}); }, false},
        {"right through a role", [](TUser& u) { u.RolePermissions.Add({QStringLiteral("INVOICES"), {upView}}); }, false},
        {"active role in a company", [](TUser& u) { u.CompanyRoles.append({7, 1}); }, false},
        {"inactive role in a company", [](TUser& u) { u.CompanyRoles.append({7, 2}); }, true},
        {"role without rights in a company", [](TUser& u) { u.CompanyRoles.append({7, 3}); }, true},
        {"unknown role in a company", [](TUser& u) { u.CompanyRoles.append({7, 99}); }, true},
    };
    // Own grants and role grants already applied are read from the user itself. Company roles are
    // bare ids and are resolved through the array, so the unknown 99 adds nothing, just like the
    // inactive and the empty role. The administrator and the inactive account are not reported,
    // although they hold no grants here.
    for (const TCase& c : cases) {
        TUser user;
        user.Clear();
        user.Login = QStringLiteral("jan");
        c.Change(user);
        EXPECT_EQ(UserHasNoRights(user, roles), c.NoRights) << c.Name;
    }
    EXPECT_EQ(UserWithoutRightsWarning,
              QStringLiteral("Użytkownik nie ma żadnych uprawnień - po zalogowaniu nie zobaczy funkcji programu."));
}

} // namespace
