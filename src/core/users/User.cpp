/*
 * Holds the rules of program users: which functions exist, who may do what with them, and which
 * records may be saved. Functions are registered in one catalogue for the whole program, with the
 * levels each offers; a user's own grants and those merged from roles are then cut down to these
 * levels in EffectivePermissions. ApplyRolePermissions must run for the chosen company first,
 * since the check reads its stored result. The Normalize methods return tidied copies, and the
 * validators work on such copies and return the first problem found.
 */
#include "core/users/User.h"

#include "base/Format.h"
#include "core/db/Database.h"
#include "core/users/PasswordHash.h"

#include <algorithm>
#include <array>

namespace vendaro {

namespace {

struct TLevelText {
    const char16_t* Caption;
    const char16_t* Key;
};

// Indexed by the numeric value of TUserPermission, so the rows must stay in the order of that
// enumeration.
constexpr std::array<TLevelText, UserPermissionCount> LevelTexts{{
    {u"Podgląd", u"podglad"},
    {u"Dodawanie", u"dodawanie"},
    {u"Edycja", u"edycja"},
    {u"Kasowanie", u"kasowanie"},
    {u"Wydruk", u"wydruk"},
    {u"Wysyłka", u"wysylanie"},
    {u"Pobieranie", u"pobieranie"},
}};

const QString RangeMessage = QStringLiteral("Indeks %d poza zakresem tablicy %s (0..%d).");

void CheckIndex(int index, int count, const QString& word)
{
    // With 5 elements index 5 raises, and the message gives the range 0..4.
    if (index < 0 || index >= count)
        throw ERangeError(Format(RangeMessage, index, word, count - 1));
}

bool IsBlankOrControl(QChar c)
{
    return c.unicode() <= 0x20;
}

// White space or a control character anywhere (tabs, line breaks, NBSP, DEL).
bool IsSpaceOrControl(QChar c)
{
    const char16_t u = c.unicode();
    return c.isSpace() || u < 0x20 || (u >= 0x7F && u <= 0x9F);
}

bool ContainsSpaceOrControl(const QString& text)
{
    return std::any_of(text.begin(), text.end(), IsSpaceOrControl);
}

// Delphi's Trim: blanks and control characters at both ends.
QString TrimBlanksAndControls(const QString& text)
{
    // Text made up only of blanks moves begin up to end, and the result is empty.
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && IsBlankOrControl(text.at(begin)))
        ++begin;
    while (end > begin && IsBlankOrControl(text.at(end - 1)))
        --end;
    return text.mid(begin, end - begin);
}

} // namespace

// Folds only the letters a to z, independent of language settings; "ą" and "Ą" count as different.
// Function codes are compared this way, names and logins with SameTextPl.
bool SameTextAscii(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        char16_t x = a.at(i).unicode();
        char16_t y = b.at(i).unicode();
        if (x >= u'a' && x <= u'z')
            x = char16_t(x - 32);
        if (y >= u'a' && y <= u'z')
            y = char16_t(y - 32);
        if (x != y)
            return false;
    }
    return true;
}

namespace {

TAppFunctionArray& Catalogue()
{
    // Created at the first call, so a function may be registered during program start without
    // depending on the order in which files are initialised.
    static TAppFunctionArray catalogue;
    return catalogue;
}

} // namespace

// ---------------------------------------------------------------------------
// Permission levels

QString PermissionCaption(TUserPermission level)
{
    if (!TUserPermissions::IsLevel(level))
        return {};
    return QString::fromUtf16(LevelTexts[size_t(level)].Caption);
}

QString PermissionKey(TUserPermission level)
{
    // The level is checked before it serves as an index; a value outside the enumeration gives
    // empty text instead of reading past the table.
    if (!TUserPermissions::IsLevel(level))
        return {};
    return QString::fromUtf16(LevelTexts[size_t(level)].Key);
}

QString PermissionDeniedMessage(TUserPermission level)
{
    return Format(QStringLiteral("Brak uprawnienia „%s” do tej funkcji - nadaje je administrator w oknie użytkownika (zakładka „Uprawnienia”) albo w roli."),
                  PermissionCaption(level));
}

// Any right implies viewing: a set with only editing becomes viewing and editing. The empty set
// stays empty, otherwise having no grant would turn into a right to view.
TUserPermissions NormalizePermissions(TUserPermissions set)
{
    if (set.IsEmpty())
        return set;
    return set | upView;
}

bool IsEmptyPermissions(TUserPermissions set)
{
    return set.IsEmpty();
}

QString PermissionsText(TUserPermissions set)
{
    QStringList parts;
    // Goes through the levels in table order, so equal sets give the same text however they were
    // built.
    for (int level = 0; level < UserPermissionCount; ++level)
        if (set.Contains(TUserPermission(level)))
            parts << PermissionCaption(TUserPermission(level)).toLower();
    if (parts.isEmpty())
        return QStringLiteral("brak");
    return parts.join(QStringLiteral(", "));
}

// ---------------------------------------------------------------------------
// Rights catalogue

void TAppFunctionArray::Put(int index, const TAppFunction& entry)
{
    CheckIndex(index, Count(), QStringLiteral("funkcji"));
    (*this)[index] = entry;
}

int TAppFunctionArray::IndexOf(const QString& code) const
{
    // Only the sought code is normalized here, because RegisterAppFunction stores its codes
    // already normalized.
    const QString key = NormalizeFunctionCode(code);
    for (int i = 0; i < Count(); ++i)
        if (SameTextAscii(at(i).Code, key))
            return i;
    return -1;
}

QString NormalizeFunctionCode(const QString& code)
{
    QString result = TrimBlanksAndControls(code);
    // Only a to z are raised, matching SameTextAscii, so " faktury " and "FAKTURY" name one
    // function.
    for (QChar& c : result)
        if (c.unicode() >= u'a' && c.unicode() <= u'z')
            c = QChar(char16_t(c.unicode() - 32));
    return result;
}

void RegisterAppFunction(const QString& code, const QString& caption, const QString& group,
                         TUserPermissions available)
{
    // The checks look at the normalized code, so surrounding blanks neither count towards the
    // length nor cause a refusal, while a blank inside does.
    const QString key = NormalizeFunctionCode(code);
    if (key.isEmpty())
        throw EArgumentError(QStringLiteral("Kod funkcji programu nie może być pusty."));
    if (key.size() > MaxFunctionCodeLength)
        throw EArgumentError(Format(QStringLiteral("Kod funkcji programu \"%s\" jest dłuższy niż %d znaków."), key,
                                    MaxFunctionCodeLength));
    if (ContainsSpaceOrControl(key))
        throw EArgumentError(Format(QStringLiteral("Kod funkcji programu \"%s\" nie może zawierać spacji."), key));

    TAppFunction entry;
    entry.Code = key;
    entry.Caption = caption.trimmed();
    if (entry.Caption.isEmpty())
        entry.Caption = key;
    entry.Group = group.trimmed();
    // An empty set stays empty, and then EffectivePermissions gives nobody rights to this
    // function, administrators included.
    entry.Available = NormalizePermissions(available);

    TAppFunctionArray& catalogue = Catalogue();
    // Registering a code again replaces its entry in place, so the catalogue holds no duplicates
    // and keeps its order.
    const int index = catalogue.IndexOf(key);
    if (index >= 0)
        catalogue.Put(index, entry);
    else
        catalogue.Add(entry);
}

bool IsAppFunctionRegistered(const QString& code)
{
    return Catalogue().IndexOf(code) >= 0;
}

bool FindAppFunction(const QString& code, TAppFunction& entry)
{
    const int index = Catalogue().IndexOf(code);
    if (index < 0) {
        // The output is reset on failure, so the caller does not go on with values from an earlier
        // search.
        entry = TAppFunction();
        return false;
    }
    entry = Catalogue().at(index);
    return true;
}

TAppFunctionArray AppFunctions()
{
    // Returns a copy; changing it does not alter the catalogue.
    return Catalogue();
}

TUserPermissions AvailablePermissions(const QString& code)
{
    const int index = Catalogue().IndexOf(code);
    // A code that was never registered still offers the basic levels, so grants for it are limited
    // to those.
    return index >= 0 ? Catalogue().at(index).Available : BasicPermissions;
}

void ClearAppFunctions()
{
    Catalogue().clear();
}

// ---------------------------------------------------------------------------
// Grants per function key

void TFunctionPermissionArray::Put(int index, const TFunctionPermission& entry)
{
    CheckIndex(index, Count(), QStringLiteral("uprawnień"));
    (*this)[index] = entry;
}

void TFunctionPermissionArray::Delete(int index)
{
    CheckIndex(index, Count(), QStringLiteral("uprawnień"));
    removeAt(index);
}

int TFunctionPermissionArray::IndexOf(const QString& code) const
{
    const QString key = NormalizeFunctionCode(code);
    // Both sides are normalized, since entries can be appended to the array directly with a code
    // as typed.
    for (int i = 0; i < Count(); ++i)
        if (SameTextAscii(NormalizeFunctionCode(at(i).FunctionCode), key))
            return i;
    return -1;
}

TUserPermissions TFunctionPermissionArray::Get(const QString& code) const
{
    const int index = IndexOf(code);
    return index >= 0 ? at(index).Permissions : TUserPermissions();
}

// Replaces the grant of a code and does not add to it; callers that want a union combine it with
// Get first. An empty set removes the entry, and a blank code is ignored.
void TFunctionPermissionArray::SetPermissions(const QString& code, TUserPermissions set)
{
    const QString key = NormalizeFunctionCode(code);
    if (key.isEmpty())
        return;
    const TUserPermissions normalized = NormalizePermissions(set);
    const int index = IndexOf(key);
    if (normalized.IsEmpty()) {
        if (index >= 0)
            removeAt(index);
        return;
    }
    const TFunctionPermission entry{key, normalized};
    if (index >= 0)
        (*this)[index] = entry;
    else
        append(entry);
}

TFunctionPermissionArray TFunctionPermissionArray::Normalize() const
{
    TFunctionPermissionArray result;
    for (const TFunctionPermission& entry : *this) {
        if (NormalizeFunctionCode(entry.FunctionCode).isEmpty())
            continue;
        // Repeated codes are joined: "a" with viewing and "A" with editing become one entry "A"
        // with both. Entries that grant nothing disappear, because SetPermissions does not store
        // them.
        result.SetPermissions(entry.FunctionCode, result.Get(entry.FunctionCode) | entry.Permissions);
    }
    return result;
}

// ---------------------------------------------------------------------------
// Id lists and company roles

void TUserRoleIds::Delete(int index)
{
    CheckIndex(index, Count(), QStringLiteral("ról"));
    removeAt(index);
}

// Drops duplicates and ids below 1 and sorts the rest: 5, 2, 5, 0 becomes 2, 5. Lists with the
// same roles therefore compare equal.
TUserRoleIds TUserRoleIds::Normalize() const
{
    TUserRoleIds result;
    for (const int id : *this)
        if (id > 0 && !result.contains(id))
            result.append(id);
    std::sort(result.begin(), result.end());
    return result;
}

bool TUserCompanyRoleArray::Contains(int companyId, int roleId) const
{
    return contains(TUserCompanyRole{companyId, roleId});
}

// Returns just the roles given for this one company; those that apply everywhere are added by
// TUser::RoleIdsForCompany.
TUserRoleIds TUserCompanyRoleArray::RoleIds(int companyId) const
{
    TUserRoleIds result;
    for (const TUserCompanyRole& pair : *this)
        if (pair.CompanyId == companyId)
            result.append(pair.RoleId);
    return result.Normalize();
}

// Granting ignores ids below 1 and a pair already present. Taking away removes every copy and does
// not check the ids, so a malformed pair can be removed as well.
void TUserCompanyRoleArray::SetRole(int companyId, int roleId, bool granted)
{
    if (granted) {
        if (companyId < 1 || roleId < 1 || Contains(companyId, roleId))
            return;
        append(TUserCompanyRole{companyId, roleId});
    } else {
        removeAll(TUserCompanyRole{companyId, roleId});
    }
}

TUserCompanyRoleArray TUserCompanyRoleArray::Normalize() const
{
    TUserCompanyRoleArray result;
    for (const TUserCompanyRole& pair : *this)
        if (pair.CompanyId > 0 && pair.RoleId > 0 && !result.contains(pair))
            result.append(pair);
    // Ordered by company, then by role: (2,1), (1,9), (1,3) becomes (1,3), (1,9), (2,1).
    std::sort(result.begin(), result.end(), [](const TUserCompanyRole& a, const TUserCompanyRole& b) {
        return a.CompanyId != b.CompanyId ? a.CompanyId < b.CompanyId : a.RoleId < b.RoleId;
    });
    return result;
}

int TUserCompanyInfoArray::IndexOf(int companyId) const
{
    for (int i = 0; i < Count(); ++i)
        if (at(i).Id == companyId)
            return i;
    return -1;
}

QString TUserCompanyInfoArray::Text(const TUserRoleIds& companyIds) const
{
    // An empty list means access to all companies, the same reading as in CanAccessCompany. Ids
    // not found in this array are left out of the text.
    if (companyIds.isEmpty())
        return QStringLiteral("wszystkie");
    QStringList names;
    for (const TUserCompanyInfo& company : *this)
        if (companyIds.contains(company.Id))
            names << company.Name;
    return names.join(QStringLiteral(", "));
}

// ---------------------------------------------------------------------------
// Records

TUserValidationResult TUserValidationResult::Make(TUserField field, const QString& message)
{
    TUserValidationResult result;
    // An empty message stands for no error, so the field is dropped with it and no result can
    // point at a field without a reason.
    result.Field = message.isEmpty() ? ufNone : field;
    result.Message = message;
    return result;
}

// A cleared user starts active, and scale 0 stands for no valid choice, the same value that
// Normalized puts in for an unsupported one.
void TUser::Clear()
{
    *this = TUser();
    IsActive = true;
    WindowScale = 0;
}

// Works on a copy and leaves the record itself unchanged. A scale of 110 becomes 0, and the grant
// and id lists lose their duplicates.
TUser TUser::Normalized() const
{
    TUser result = *this;
    result.Login = Login.trimmed();
    result.Email = Email.trimmed();
    result.PasswordHash = PasswordHash.trimmed();
    result.Notes = Notes.trimmed();
    result.FullName = CollapseSpaces(FullName);
    if (!IsValidWindowScale(WindowScale))
        result.WindowScale = 0;
    result.Permissions = Permissions.Normalize();
    result.RolePermissions = RolePermissions.Normalize();
    result.RoleIds = RoleIds.Normalize();
    result.CompanyIds = CompanyIds.Normalize();
    result.CompanyRoles = CompanyRoles.Normalize();
    return result;
}

void TUser::SetPassword(const QString& password)
{
    QString message;
    if (!CheckPasswordPolicy(password, message))
        throw EArgumentError(message);
    // Only the hash is put in the record; the password text is not stored in it.
    PasswordHash = HashPassword(password);
}

bool TUser::CheckPassword(const QString& password) const
{
    return VerifyPassword(password, PasswordHash);
}

bool TUser::HasPassword() const
{
    // Tests the form of the stored hash, not merely that some text is there.
    return IsPasswordHashValid(PasswordHash);
}

TUserPermissions TUser::EffectivePermissions(const QString& functionCode) const
{
    // Comes before the administrator test, so an inactive administrator has no rights either.
    if (!IsActive)
        return {};
    const TUserPermissions available = AvailablePermissions(functionCode);
    TUserPermissions granted;
    if (IsAdmin) {
        granted = available;
    } else {
        // The user's own and role grants add up; neither can take away what the other gives.
        granted = NormalizePermissions(Permissions.Get(functionCode) | RolePermissions.Get(functionCode));
    }
    // Without viewing nothing else counts. If a function offers viewing and editing and the user
    // holds editing and printing, viewing is implied and printing is cut off, which leaves viewing
    // and editing.
    if (granted.Contains(upView) && available.Contains(upView))
        return granted & available;
    return {};
}

bool TUser::HasPermission(const QString& functionCode, TUserPermission level) const
{
    if (!TUserPermissions::IsLevel(level))
        return false;
    return EffectivePermissions(functionCode).Contains(level);
}

bool TUser::CanView(const QString& functionCode) const
{
    return HasPermission(functionCode, upView);
}

bool TUser::CanAccessCompany(int companyId) const
{
    // Company 0 means no particular company and is open to everyone, and an empty list means no
    // restriction. A list must therefore not be emptied to take access away, as that opens every
    // company.
    if (IsAdmin || companyId == 0 || CompanyIds.isEmpty())
        return true;
    return CompanyIds.contains(companyId);
}

QString TUser::DisplayName() const
{
    const QString name = CollapseSpaces(FullName);
    const QString login = Login.trimmed();
    if (!name.isEmpty() && !login.isEmpty())
        return Format(QStringLiteral("%s (%s)"), name, login);
    if (!name.isEmpty())
        return name;
    return login;
}

TUserRoleIds TUser::RoleIdsForCompany(int companyId) const
{
    // Roles held everywhere come first, and those of the given company are added; with company 0
    // only the former count. Normalize removes a role held both ways.
    TUserRoleIds result = RoleIds;
    if (companyId != 0)
        result.append(CompanyRoles.RoleIds(companyId));
    return result.Normalize();
}

// Stores the merged grants for one company and notes which one. They do not follow later changes,
// so this has to be called again when the company, the user's roles or the roles' own grants
// change.
void TUser::ApplyRolePermissions(int companyId, const TUserRoleArray& roles)
{
    RolePermissions = roles.MergePermissions(RoleIdsForCompany(companyId));
    PermissionsCompanyId = companyId;
}

void TUserRole::Clear()
{
    *this = TUserRole();
    IsActive = true;
}

TUserRole TUserRole::Normalized() const
{
    TUserRole result = *this;
    result.Name = CollapseSpaces(Name);
    result.Description = Description.trimmed();
    result.Permissions = Permissions.Normalize();
    return result;
}

int TUserArray::IndexOf(int userId) const
{
    for (int i = 0; i < Count(); ++i)
        if (at(i).Id == userId)
            return i;
    return -1;
}

int TUserArray::IndexOfLogin(const QString& login) const
{
    // Blanks around the login and letter case are ignored on both sides; the first match wins, and
    // -1 means none.
    const QString wanted = login.trimmed();
    for (int i = 0; i < Count(); ++i)
        if (SameTextPl(at(i).Login.trimmed(), wanted))
            return i;
    return -1;
}

int TUserRoleArray::IndexOf(int roleId) const
{
    for (int i = 0; i < Count(); ++i)
        if (at(i).Id == roleId)
            return i;
    return -1;
}

int TUserRoleArray::IndexOfName(const QString& name) const
{
    // Runs of spaces are collapsed on both sides, so names that differ only in spacing or letter
    // case count as the same role.
    const QString wanted = CollapseSpaces(name);
    for (int i = 0; i < Count(); ++i)
        if (SameTextPl(CollapseSpaces(at(i).Name), wanted))
            return i;
    return -1;
}

TFunctionPermissionArray TUserRoleArray::MergePermissions(const TUserRoleIds& roleIds) const
{
    TFunctionPermissionArray result;
    for (const TUserRole& role : *this) {
        // An inactive role gives nothing, though it stays assigned to the user and Text still
        // lists it, marked as inactive.
        if (!role.IsActive || !roleIds.contains(role.Id))
            continue;
        // SetPermissions replaces, so the grant is joined with what earlier roles gave; two roles
        // with different levels for one function add up.
        for (const TFunctionPermission& grant : role.Permissions)
            result.SetPermissions(grant.FunctionCode, result.Get(grant.FunctionCode) | grant.Permissions);
    }
    return result.Normalize();
}

QString TUserRoleArray::Text(const TUserRoleIds& roleIds) const
{
    QStringList names;
    for (const TUserRole& role : *this) {
        if (!roleIds.contains(role.Id))
            continue;
        names << (role.IsActive ? role.Name : role.Name + QStringLiteral(" (nieaktywna)"));
    }
    return names.join(QStringLiteral(", "));
}

// ---------------------------------------------------------------------------
// Rules and validation

bool CheckPasswordPolicy(const QString& password, QString& message)
{
    Q_UNUSED(password);
    message.clear();
    return true;
}

bool IsValidWindowScale(int scale)
{
    return scale == 100 || scale == 125 || scale == 150;
}

TUserValidationResult ValidateLogin(const QString& login)
{
    const QString trimmed = login.trimmed();
    if (trimmed.isEmpty())
        return TUserValidationResult::Make(ufLogin, QStringLiteral("Podaj login użytkownika."));
    // The limit counts the trimmed text: 50 characters with blanks around them still pass.
    if (trimmed.size() > 50)
        return TUserValidationResult::Make(ufLogin, Format(QStringLiteral("Login może mieć najwyżej %d znaków."), 50));
    if (ContainsSpaceOrControl(trimmed))
        return TUserValidationResult::Make(ufLogin, QStringLiteral("Login nie może zawierać spacji."));
    return {};
}

TUserValidationResult ValidatePasswordPair(const QString& password, const QString& repetition)
{
    QString message;
    if (!CheckPasswordPolicy(password, message))
        return TUserValidationResult::Make(ufPassword, message);
    // Compared character for character, letter case included. The field in the result tells the
    // caller whether to return to the password or to its repetition.
    if (password != repetition)
        return TUserValidationResult::Make(ufPasswordConfirm, QStringLiteral("Powtórzone hasło różni się od hasła."));
    return {};
}

namespace {

bool IsValidEmail(const QString& email)
{
    // Asks for an "@" with something on both sides and no white space: "a@b" passes, while "@b"
    // and "a@" do not.
    const qsizetype at = email.indexOf(u'@');
    if (at <= 0 || at == email.size() - 1)
        return false;
    return !ContainsSpaceOrControl(email);
}

// Returns the message for the first code that is too long, or empty text when there is none, so
// callers use the text itself as the test.
QString LongFunctionCode(const TFunctionPermissionArray& permissions)
{
    for (const TFunctionPermission& entry : permissions)
        if (entry.FunctionCode.size() > MaxFunctionCodeLength)
            return Format(QStringLiteral("Kod funkcji \"%s\" jest dłuższy niż %d znaków."), entry.FunctionCode,
                          MaxFunctionCodeLength);
    return {};
}

} // namespace

TUserValidationResult ValidateUser(const TUser& user)
{
    // The checks see the tidied copy, so blanks that Normalized removes do not count towards the
    // limits. The caller's record is not changed and has to be normalized separately before it is
    // stored.
    const TUser u = user.Normalized();
    if (const TUserValidationResult login = ValidateLogin(u.Login); login.HasError())
        return login;
    if (!u.HasPassword())
        return TUserValidationResult::Make(ufPassword, QStringLiteral("Ustaw hasło użytkownika."));
    if (u.FullName.size() > 100)
        return TUserValidationResult::Make(
            ufFullName, Format(QStringLiteral("Imię i nazwisko może mieć najwyżej %d znaków."), 100));
    if (u.Email.size() > 100)
        return TUserValidationResult::Make(ufEmail,
                                           Format(QStringLiteral("Adres e-mail może mieć najwyżej %d znaków."), 100));
    // The address is optional, but one that is given must have a valid form.
    if (!u.Email.isEmpty() && !IsValidEmail(u.Email))
        return TUserValidationResult::Make(ufEmail, QStringLiteral("Nieprawidłowy adres e-mail."));
    if (u.Notes.size() > 1000)
        return TUserValidationResult::Make(ufNotes, Format(QStringLiteral("Uwagi mogą mieć najwyżej %d znaków."), 1000));
    if (const QString message = LongFunctionCode(u.Permissions); !message.isEmpty())
        return TUserValidationResult::Make(ufPermissions, message);
    return {};
}

// An empty list would be read elsewhere as access to every company, so it is accepted only when
// that was chosen explicitly.
TUserValidationResult ValidateUserCompanies(bool allCompanies, const TUserRoleIds& companyIds)
{
    if (!allCompanies && companyIds.isEmpty())
        return TUserValidationResult::Make(
            ufCompanies,
            QStringLiteral("Zaznacz firmy, do których użytkownik ma dostęp, albo „Dostęp do wszystkich firm” (zakładka „Firmy”)."));
    return {};
}

// True only for an active user who is no administrator and has no grants from any source. A role
// held in a single company counts if it is found in the given list, is active and grants
// something; an id missing from the list gives nothing.
bool UserHasNoRights(const TUser& user, const TUserRoleArray& roles)
{
    if (!user.IsActive || user.IsAdmin || !user.Permissions.isEmpty() || !user.RolePermissions.isEmpty())
        return false;
    // Roles held in single companies give rights there too.
    for (const TUserCompanyRole& pair : user.CompanyRoles)
        if (const int index = roles.IndexOf(pair.RoleId);
            index >= 0 && roles[index].IsActive && !roles[index].Permissions.isEmpty())
            return false;
    return true;
}

QString ValidateRole(const TUserRole& role)
{
    // The result is the message itself, empty for a valid role. Name and description are measured
    // after tidying, as in ValidateUser.
    const TUserRole r = role.Normalized();
    if (r.Name.isEmpty())
        return QStringLiteral("Podaj nazwę roli.");
    if (r.Name.size() > 100)
        return Format(QStringLiteral("Nazwa roli może mieć najwyżej %d znaków."), 100);
    if (r.Description.size() > 500)
        return Format(QStringLiteral("Opis roli może mieć najwyżej %d znaków."), 500);
    return LongFunctionCode(r.Permissions);
}

int CompareTextPl(const QString& a, const QString& b)
{
    return TdmDatabase::ComparePolish(a, b, true, false);
}

bool SameTextPl(const QString& a, const QString& b)
{
    // Ignores letter case beyond ASCII too: "Ł" equals "ł", but "l" and "ł" remain different
    // letters.
    return QString::compare(a, b, Qt::CaseInsensitive) == 0;
}

} // namespace vendaro
