// The login check and remembered logins of the user repository.
#include "core/users/UserRepository.h"

#include "base/Clock.h"
#include "core/db/DbDialect.h"
#include "core/db/DbParams.h"
#include "core/users/PasswordHash.h"
#include "core/users/UserCrypto.h"
#include "platform/db/DbQuery.h"

namespace vendaro {

namespace {

// A remembered login slides: a successful AuthenticateToken moves its expiry to 30 days after that
// login, so one used weekly keeps going and one left unused for longer is refused.
constexpr int RememberValidDays = 30;
// 16 bytes give a selector of 32 hexadecimal digits and 32 bytes a secret of 64. The selector is
// stored as it is and finds the row; the secret is stored only as its hash.
constexpr int SelectorBytes = 16;
constexpr int SecretBytes = 32;
constexpr int WorkstationLength = 100;

} // namespace

QString LoginResultMessage(TLoginResult result)
{
    switch (result) {
    case lrSuccess:
        return QStringLiteral("Zalogowano.");
    case lrUnknownUser:
    case lrWrongPassword:
        return QStringLiteral("Nieprawidłowy login lub hasło.");
    case lrInactive:
        return QStringLiteral("Konto użytkownika jest nieaktywne. Skontaktuj się z administratorem.");
    case lrRememberExpired:
        return QStringLiteral(
            "Zapamiętane logowanie wygasło albo zostało cofnięte - zaloguj się loginem i hasłem.");
    }
    return {};
}

QString RememberKeyHash(const QString& secret)
{
    return TextSha256Hex(secret);
}

QString RandomHexToken(int byteCount)
{
    return RandomHex(byteCount);
}

void TUserRepository::RecordLogin(TUser& user, bool withPasswordHash)
{
    // The old time has to move to PreviousLoginAt before LastLoginAt is overwritten, or it would
    // be lost. PreviousLoginAt lives only in the object, as neither statement below writes it.
    user.PreviousLoginAt = user.LastLoginAt;
    user.LastLoginAt = Clock::Now();
    // Authenticate may have rehashed the password, so its update writes skrot_hasla too. A token
    // login passes false and leaves that column alone.
    auto q = NewQuery(withPasswordHash
                          ? QStringLiteral("UPDATE uzytkownik SET data_ostatniego_logowania = :data_ostatniego_logowania, "
                                           "skrot_hasla = :skrot_hasla WHERE id = :id")
                          : QStringLiteral("UPDATE uzytkownik SET data_ostatniego_logowania = :data_ostatniego_logowania "
                                           "WHERE id = :id"));
    SetParamDate(*q, u"data_ostatniego_logowania", user.LastLoginAt);
    // Has no effect on the statement without :skrot_hasla, as the setter skips a name the SQL
    // lacks.
    SetParamTextNotNull(*q, u"skrot_hasla", user.PasswordHash);
    SetParamInteger(*q, u"id", user.Id);
    q->ExecSQL();
}

TLoginResult TUserRepository::Authenticate(const QString& login, const QString& password, TUser& user)
{
    // The caller's object is emptied first and filled only on success, so after a refusal it holds
    // no account data.
    user = TUser();
    user.Clear();
    TUser found;
    if (!FindByLogin(login, found))
        return lrUnknownUser;
    // The password first: an inactive account with a wrong password learns nothing more.
    if (!found.CheckPassword(password))
        return lrWrongPassword;
    if (!found.IsActive)
        return lrInactive;
    // Rehashing needs the plain text, which has just been confirmed here. RecordLogin then stores
    // the new hash together with the login time.
    if (PasswordHashNeedsUpgrade(found.PasswordHash))
        found.PasswordHash = HashPassword(password);
    RecordLogin(found, true);
    user = found;
    return lrSuccess;
}

void TUserRepository::CreateRememberToken(int userId, const QString& workstation, QString& selector, QString& secret)
{
    selector = RandomHexToken(SelectorBytes);
    // The secret leaves only through this output parameter. The row keeps its RememberKeyHash, so
    // the secret cannot be read back later.
    secret = RandomHexToken(SecretBytes);
    const QDateTime now = Clock::Now();
    auto q = NewQuery(QStringLiteral(
        "INSERT INTO uzytkownik_zapamietanie (id_uzytkownik, selektor, skrot_klucza, stanowisko, utworzono, wazny_do, "
        "ostatnie_uzycie) VALUES (:id_uzytkownik, :selektor, :skrot_klucza, :stanowisko, :utworzono, :wazny_do, "
        ":ostatnie_uzycie)"));
    SetParamInteger(*q, u"id_uzytkownik", userId);
    SetParamTextNotNull(*q, u"selektor", selector);
    SetParamTextNotNull(*q, u"skrot_klucza", RememberKeyHash(secret));
    SetParamText(*q, u"stanowisko", workstation.trimmed().left(WorkstationLength));
    SetParamDate(*q, u"utworzono", now);
    SetParamDate(*q, u"wazny_do", now.addDays(RememberValidDays));
    SetParamDate(*q, u"ostatnie_uzycie", now);
    q->ExecSQL();
}

TLoginResult TUserRepository::AuthenticateToken(const QString& selector, const QString& secret,
                                                const QString& workstation, TUser& user)
{
    user = TUser();
    user.Clear();
    if (selector.trimmed().isEmpty() || secret.trimmed().isEmpty())
        return lrRememberExpired;

    // The row is sought by selector alone; the secret is compared further down, in constant time,
    // rather than by the SQL.
    auto q = NewQuery(QStringLiteral("SELECT id_uzytkownik, skrot_klucza, stanowisko, wazny_do "
                                     "FROM uzytkownik_zapamietanie WHERE selektor = :selektor"));
    SetParamTextNotNull(*q, u"selektor", selector);
    q->Open();
    if (q->Eof())
        return lrRememberExpired;
    const int userId = q->FieldByName(u"id_uzytkownik").AsInteger();
    const QString storedHash = q->FieldByName(u"skrot_klucza").AsString();
    const QString storedStation = q->FieldByName(u"stanowisko").AsString();
    const QDateTime validTo = q->FieldByName(u"wazny_do").AsDateTime();
    q->Close();

    // All of these must hold: a set and unexpired date, the workstation the token was made on, and
    // the matching hash. The stored digits are lowered because RememberKeyHash gives lower case.
    bool accepted = validTo.isValid() && Clock::Now() <= validTo
        && SameTextAscii(storedStation.trimmed(), workstation.trimmed())
        && ConstantTimeEquals(storedHash.toLower().toLatin1(), RememberKeyHash(secret).toLatin1());
    TUser found;
    if (accepted)
        accepted = FindById(userId, found);
    // Any mismatch removes the row, so a wrong secret or another workstation ends this remembered
    // login for good, even if the right values follow.
    if (!accepted) {
        DeleteRememberToken(selector);
        return lrRememberExpired;
    }
    // Reported only after the token has proved itself; the row stays in this case.
    if (!found.IsActive)
        return lrInactive;

    RecordLogin(found, false);
    // Must follow RecordLogin: the new expiry counts from the LastLoginAt set there, so the user
    // row and the token row carry the same time.
    auto slide = NewQuery(QStringLiteral("UPDATE uzytkownik_zapamietanie SET wazny_do = :wazny_do, "
                                         "ostatnie_uzycie = :ostatnie_uzycie WHERE selektor = :selektor"));
    SetParamDate(*slide, u"wazny_do", found.LastLoginAt.addDays(RememberValidDays));
    SetParamDate(*slide, u"ostatnie_uzycie", found.LastLoginAt);
    SetParamTextNotNull(*slide, u"selektor", selector);
    slide->ExecSQL();
    user = found;
    return lrSuccess;
}

void TUserRepository::DeleteRememberToken(const QString& selector)
{
    auto q = NewQuery(QStringLiteral("DELETE FROM uzytkownik_zapamietanie WHERE selektor = :selektor"));
    SetParamTextNotNull(*q, u"selektor", selector);
    q->ExecSQL();
}

void TUserRepository::DeleteRememberTokens(int userId)
{
    auto q = NewQuery(QStringLiteral("DELETE FROM uzytkownik_zapamietanie WHERE id_uzytkownik = :id_uzytkownik"));
    SetParamInteger(*q, u"id_uzytkownik", userId);
    q->ExecSQL();
    // The table can be absent from a database, and a DELETE on it would then fail and undo the
    // caller's transaction.
    if (TableExists(FConnection, QStringLiteral("uzytkownik_totp_zaufane"))) {
        q->SetSQL(QStringLiteral("DELETE FROM uzytkownik_totp_zaufane WHERE id_uzytkownik = :id_uzytkownik"));
        SetParamInteger(*q, u"id_uzytkownik", userId);
        q->ExecSQL();
    }
}

int TUserRepository::RememberTokenCount(int userId)
{
    // Expired rows count as well, since wazny_do is not looked at; they stay until they are
    // presented or deleted.
    auto q = NewQuery(QStringLiteral("SELECT COUNT(*) FROM uzytkownik_zapamietanie WHERE id_uzytkownik = :id_uzytkownik"));
    SetParamInteger(*q, u"id_uzytkownik", userId);
    q->Open();
    return q->Field(0).AsInteger();
}

} // namespace vendaro
