#pragma once
// Two-factor login data per user: the TOTP secret (kept encrypted), the setup
// state, the administrator's requirement, the count of wrong codes with its
// 15-minute lock, single-use recovery codes and trusted computers.
#include "base/Exceptions.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

namespace vendaro {

class TDbConnection;
class TDbQuery;

VENDARO_EXCEPTION(ETwoFactorError, Exception);

enum TTwoFactorCheck { tfcOk, tfcWrongCode, tfcLocked, tfcNotEnabled };
enum TTwoFactorNeed { tfnNone, tfnCode, tfnSetup };

struct TTwoFactorState {
    int UserId = 0;
    bool Enabled = false;
    bool Required = false;
    QDateTime EnabledAt;   // invalid when not recorded
    int RecoveryCodesLeft = 0;
    int TrustedCount = 0;
    QDateTime LockedUntil; // invalid when not locked now

    bool NeedsSetup() const { return Required && !Enabled; }
    // The one-line description of the user windows.
    QString Text() const;
};

constexpr int TwoFactorLockMinutes = 15;
constexpr int TwoFactorMaxFailures = 5;
constexpr int TrustedComputerDays = 30;
constexpr int RecoveryCodeCount = 10;

// Recovery codes are stored as HMAC-SHA256 under the default secret of the
// stored-secret encryption (built from the installation secret), never as a
// bare digest of eight digits, which anyone with the table could reverse.
// Another key source may be installed (an empty provider returns to the default).
using TRecoveryCodeKeyProvider = std::function<QByteArray()>;
void SetRecoveryCodeKeyProvider(TRecoveryCodeKeyProvider provider);
QByteArray InstallationDefaultSecret();

class TUserTwoFactor {
public:
    explicit TUserTwoFactor(TDbConnection& connection);

    // "Now" of locks, validity ends and times of change; the program's clock when empty.
    std::function<QDateTime()> Clock;

    bool SchemaExists();
    TTwoFactorState State(int userId);
    bool IsTrusted(int userId, const QString& selector, const QString& secret);
    TTwoFactorNeed LoginNeed(int userId, const QString& selector, const QString& secret);
    // A new pending secret, stored encrypted; the plain secret is returned for display.
    QString BeginSetup(int userId);
    QString PendingSecret(int userId);
    TTwoFactorCheck ConfirmSetup(int userId, const QString& code, QStringList& recoveryCodes);
    void Disable(int userId);
    void SetRequired(int userId, bool required);
    TTwoFactorCheck Verify(int userId, const QString& code);
    QStringList NewRecoveryCodes(int userId);
    void Trust(int userId, const QString& station, QString& selector, QString& secret, QDateTime& validTo);
    void DeleteTrusted(const QString& selector);
    void ForgetTrusted(int userId);

private:
    std::unique_ptr<TDbQuery> NewQuery(const QString& sql);
    QDateTime CurrentTime() const;
    QDateTime CurrentUtc() const;
    bool RowExists(int userId);
    void EnsureRow(int userId);
    QString ReadText(int userId, const QString& column);
    QString RevealSecret(const QString& stored) const;
    void StoreRecoveryCodes(int userId, const QStringList& codes);
    bool UseRecoveryCode(int userId, const QString& code);
    bool RegisterFailure(int userId);
    bool RegisterSuccess(int userId, qint64 matchedStep);

    TDbConnection& FConnection;
};

QString TwoFactorCheckText(TTwoFactorCheck check);
// The single place where a TOTP code is compared: steps S-1, S and S+1 of the
// UTC time, each only when greater than the last used step.
bool TotpVerifyCode(const QString& secret, const QString& code, const QDateTime& utc, qint64 lastUsedStep,
                    qint64& matchedStep);
bool TotpCodesEqual(const QString& a, const QString& b);
QString TotpProvisioningUri(const QString& issuer, const QString& account, const QString& secret);
QString UriPercentEncode(const QString& text);
// "1234-5678", every digit equally likely.
QString NewRecoveryCode();
QStringList GenerateRecoveryCodes();
// The stored form of a code as entered; empty when it is not eight digits.
QString RecoveryCodeHash(const QString& code);

} // namespace vendaro
