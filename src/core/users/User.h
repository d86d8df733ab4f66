#pragma once
// Users, roles and the rights catalogue: the seven permission levels, the
// process-wide catalogue of guarded functions, per-function grants, and the
// user and role records that answer "may this user do this here".
#include "base/Exceptions.h"
#include "base/PolishText.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>
#include <initializer_list>

namespace vendaro {

// ---------------------------------------------------------------------------
// Permission levels

// The ordinal is the bit number of the level in a set.
enum TUserPermission : int {
    upView = 0,
    upAdd = 1,
    upEdit = 2,
    upDelete = 3,
    upPrint = 4,
    upSend = 5,
    upReceive = 6,
};

constexpr int UserPermissionCount = 7;

// A set of levels held in one byte (bit n = ordinal n, values 0 to 127).
class TUserPermissions {
public:
    constexpr TUserPermissions() = default;
    constexpr TUserPermissions(std::initializer_list<TUserPermission> levels)
    {
        for (const TUserPermission level : levels)
            Include(level);
    }
    static constexpr TUserPermissions FromBits(unsigned bits)
    {
        TUserPermissions result;
        result.FBits = static_cast<std::uint8_t>(bits & 0x7Fu);
        return result;
    }

    constexpr std::uint8_t Bits() const { return FBits; }
    constexpr bool IsEmpty() const { return FBits == 0; }
    // A level outside the enumeration is never a member.
    constexpr bool Contains(TUserPermission level) const
    {
        return IsLevel(level) && (FBits & (1u << int(level))) != 0;
    }
    constexpr TUserPermissions& Include(TUserPermission level)
    {
        if (IsLevel(level))
            FBits = static_cast<std::uint8_t>(FBits | (1u << int(level)));
        return *this;
    }
    constexpr TUserPermissions& Exclude(TUserPermission level)
    {
        if (IsLevel(level))
            FBits = static_cast<std::uint8_t>(FBits & ~(1u << int(level)));
        return *this;
    }

    friend constexpr TUserPermissions operator|(TUserPermissions a, TUserPermissions b)
    {
        return FromBits(unsigned(a.FBits) | b.FBits);
    }
    friend constexpr TUserPermissions operator&(TUserPermissions a, TUserPermissions b)
    {
        return FromBits(unsigned(a.FBits) & b.FBits);
    }
    friend constexpr TUserPermissions operator|(TUserPermissions a, TUserPermission b)
    {
        return a.Include(b);
    }
    friend constexpr bool operator==(TUserPermissions a, TUserPermissions b) { return a.FBits == b.FBits; }

    static constexpr bool IsLevel(int level) { return level >= 0 && level < UserPermissionCount; }

private:
    std::uint8_t FBits = 0;
};

inline constexpr TUserPermissions BasicPermissions{upView, upAdd, upEdit, upDelete, upPrint}; // 31
inline constexpr TUserPermissions TransferPermissions{upSend, upReceive};                      // 96
inline constexpr TUserPermissions AllPermissions = BasicPermissions | TransferPermissions;      // 127

// "Podgląd" ... "Pobieranie"; empty outside the enumeration.
QString PermissionCaption(TUserPermission level);
// Storage column of the level: "podglad" ... "pobieranie"; empty outside the enumeration.
QString PermissionKey(TUserPermission level);
// The text a feature window shows when it refuses an action.
QString PermissionDeniedMessage(TUserPermission level);
// Any right to a function includes seeing it: a non-empty set gets upView.
TUserPermissions NormalizePermissions(TUserPermissions set);
bool IsEmptyPermissions(TUserPermissions set);
// "podgląd, wysyłka"; "brak" for the empty set.
QString PermissionsText(TUserPermissions set);

// ---------------------------------------------------------------------------
// Rights catalogue

constexpr int MaxFunctionCodeLength = 50;

// Caption of the group of the personnel and payroll functions.
inline const QString KadryIPlaceGroupCaption = QStringLiteral("Kadry i płace");

struct TAppFunction {
    QString Code;
    QString Caption;
    QString Group;
    TUserPermissions Available;
};

class TAppFunctionArray : public QList<TAppFunction> {
public:
    using QList<TAppFunction>::QList;
    int Count() const { return int(size()); }
    void Add(const TAppFunction& entry) { append(entry); }
    // Raises ERangeError outside 0..Count-1.
    void Put(int index, const TAppFunction& entry);
    int IndexOf(const QString& code) const;
};

// Trims blanks and control characters, then upper-cases the ASCII letters only.
QString NormalizeFunctionCode(const QString& code);
// Adds or replaces (at its place) a catalogue entry. Raises EArgumentError for
// an empty key, a key longer than 50 characters or one holding white space.
void RegisterAppFunction(const QString& code, const QString& caption, const QString& group,
                         TUserPermissions available);
bool IsAppFunctionRegistered(const QString& code);
// True with a copy of the entry; false with an empty record.
bool FindAppFunction(const QString& code, TAppFunction& entry);
// A copy of the catalogue in registration order.
TAppFunctionArray AppFunctions();
// The entry's set, or BasicPermissions for a key never registered.
TUserPermissions AvailablePermissions(const QString& code);
// Empties the catalogue (end of the program; tests).
void ClearAppFunctions();

// ---------------------------------------------------------------------------
// Grants per function key

struct TFunctionPermission {
    QString FunctionCode;
    TUserPermissions Permissions;
};

class TFunctionPermissionArray : public QList<TFunctionPermission> {
public:
    using QList<TFunctionPermission>::QList;
    int Count() const { return int(size()); }
    void Add(const TFunctionPermission& entry) { append(entry); }
    // Both raise ERangeError outside 0..Count-1.
    void Put(int index, const TFunctionPermission& entry);
    void Delete(int index);
    int IndexOf(const QString& code) const;
    // The set of the key, or the empty set.
    TUserPermissions Get(const QString& code) const;
    // Stores the normalised set under the key; the empty set removes the key.
    void SetPermissions(const QString& code, TUserPermissions set);
    // One entry per key (the union of duplicates), no empty keys or sets.
    TFunctionPermissionArray Normalize() const;
};

// ---------------------------------------------------------------------------
// User and role records

VENDARO_EXCEPTION(EUserError, Exception);

class TUserRoleIds : public QList<int> {
public:
    using QList<int>::QList;
    int Count() const { return int(size()); }
    void Add(int id) { append(id); }
    void Delete(int index); // ERangeError with the word "ról"
    bool Contains(int id) const { return contains(id); }
    // Positive ids, each once, ascending.
    TUserRoleIds Normalize() const;
};

struct TUserCompanyRole {
    int CompanyId = 0;
    int RoleId = 0;
    friend bool operator==(const TUserCompanyRole& a, const TUserCompanyRole& b)
    {
        return a.CompanyId == b.CompanyId && a.RoleId == b.RoleId;
    }
};

class TUserCompanyRoleArray : public QList<TUserCompanyRole> {
public:
    using QList<TUserCompanyRole>::QList;
    int Count() const { return int(size()); }
    void Add(const TUserCompanyRole& pair) { append(pair); }
    bool Contains(int companyId, int roleId) const;
    TUserRoleIds RoleIds(int companyId) const;
    void SetRole(int companyId, int roleId, bool granted);
    TUserCompanyRoleArray Normalize() const;
};

struct TUserCompanyInfo {
    int Id = 0;
    QString Name;
    QString Identity;
};

class TUserCompanyInfoArray : public QList<TUserCompanyInfo> {
public:
    using QList<TUserCompanyInfo>::QList;
    int Count() const { return int(size()); }
    void Add(const TUserCompanyInfo& entry) { append(entry); }
    int IndexOf(int companyId) const;
    // "wszystkie" for an empty id list, else the names of the listed companies.
    QString Text(const TUserRoleIds& companyIds) const;
};

enum TUserField {
    ufNone,
    ufLogin,
    ufPassword,
    ufPasswordConfirm,
    ufFullName,
    ufEmail,
    ufNotes,
    ufPermissions,
    ufCompanies,
};

struct TUserValidationResult {
    TUserField Field = ufNone;
    QString Message;

    static TUserValidationResult Make(TUserField field, const QString& message);
    bool HasError() const { return !Message.isEmpty(); }
};

class TUserRoleArray;

struct TUser {
    int Id = 0;
    QString Login;
    QString FullName;
    QString Email;
    QString PasswordHash;
    bool IsAdmin = false;
    bool IsActive = true;
    bool MustChangePassword = false;
    QString Notes;
    QDateTime CreatedAt;       // invalid: zero
    QDateTime ModifiedAt;
    QDateTime LastLoginAt;
    QDateTime PreviousLoginAt;
    int WindowScale = 0;       // 100, 125, 150; 0 when not chosen
    TFunctionPermissionArray Permissions;
    TUserRoleIds RoleIds;
    TFunctionPermissionArray RolePermissions; // computed for PermissionsCompanyId
    TUserRoleIds CompanyIds;                  // empty: every company
    TUserCompanyRoleArray CompanyRoles;
    int PermissionsCompanyId = 0;

    void Clear();
    TUser Normalized() const;
    // Raises EArgumentError when the password policy refuses the password.
    void SetPassword(const QString& password);
    bool CheckPassword(const QString& password) const;
    bool HasPassword() const;
    TUserPermissions EffectivePermissions(const QString& functionCode) const;
    bool HasPermission(const QString& functionCode, TUserPermission level) const;
    bool CanView(const QString& functionCode) const;
    bool CanAccessCompany(int companyId) const;
    QString DisplayName() const;
    TUserRoleIds RoleIdsForCompany(int companyId) const;
    void ApplyRolePermissions(int companyId, const TUserRoleArray& roles);
};

struct TUserRole {
    int Id = 0;
    QString Name;
    QString Description;
    bool IsActive = true;
    TFunctionPermissionArray Permissions;
    QDateTime CreatedAt;
    QDateTime ModifiedAt;

    void Clear();
    TUserRole Normalized() const;
};

class TUserArray : public QList<TUser> {
public:
    using QList<TUser>::QList;
    int Count() const { return int(size()); }
    void Add(const TUser& user) { append(user); }
    int IndexOf(int userId) const;
    int IndexOfLogin(const QString& login) const;
};

class TUserRoleArray : public QList<TUserRole> {
public:
    using QList<TUserRole>::QList;
    int Count() const { return int(size()); }
    void Add(const TUserRole& role) { append(role); }
    int IndexOf(int roleId) const;
    int IndexOfName(const QString& name) const;
    // Grants of the active roles whose ids are listed, merged into one normalised list.
    TFunctionPermissionArray MergePermissions(const TUserRoleIds& roleIds) const;
    // Names of the listed roles, " (nieaktywna)" after inactive ones.
    QString Text(const TUserRoleIds& roleIds) const;
};

// Every password passes, the empty one included; kept as the one place a policy would go.
bool CheckPasswordPolicy(const QString& password, QString& message);
bool IsValidWindowScale(int scale);

TUserValidationResult ValidateLogin(const QString& login);
TUserValidationResult ValidatePasswordPair(const QString& password, const QString& repetition);
TUserValidationResult ValidateUser(const TUser& user);
QString ValidateRole(const TUserRole& role);
// The companies of an account: access to all of them, or at least one chosen.
TUserValidationResult ValidateUserCompanies(bool allCompanies, const TUserRoleIds& companyIds);
// An active account that is not an administrator and holds no right: none of
// its own, none through its roles, and no active role with rights in any of
// its companies. Saving it is allowed; the window warns.
bool UserHasNoRights(const TUser& user, const TUserRoleArray& roles);
inline const QString UserWithoutRightsWarning =
    QStringLiteral("Użytkownik nie ma żadnych uprawnień - po zalogowaniu nie zobaczy funkcji programu.");

// Comparison of names and logins as the user reads them: Polish rules, case ignored.
int CompareTextPl(const QString& a, const QString& b);
bool SameTextPl(const QString& a, const QString& b);
// Codes, keys and names of the program: only the ASCII letters a-z fold.
bool SameTextAscii(const QString& a, const QString& b);

} // namespace vendaro
