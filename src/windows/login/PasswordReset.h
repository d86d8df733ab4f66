#pragma once
// A forgotten password: a one-time code goes by e-mail to the address in the
// user records, and the code sets a new password. The pending code is held
// only as a hash, in memory, for one reset window; the code itself reaches
// the e-mail and nothing else (no log line, no message).
#include "core/users/User.h"
#include "masterdata/settings/MailSender.h"
#include "masterdata/settings/MailSettings.h"

#include <QDateTime>
#include <QString>
#include <functional>

namespace vendaro {

class TUserRepository;

// The field a message concerns; the window focuses it.
enum TPasswordResetField { prfNone, prfLogin, prfCode, prfPassword, prfPasswordConfirm };

using TPasswordResetFindFunc = std::function<bool(const QString& login, TUser& user)>;
using TPasswordResetSaveProc = std::function<void(int userId, const QString& newPassword)>;
using TPasswordResetMailFunc = std::function<bool(const TUser& user, TMailSettings& settings, QString& error)>;

class TPasswordReset {
public:
    static constexpr int CodeLength = 6;
    static constexpr int CodeValiditySeconds = 900;
    static constexpr int CodeValidityMinutes = CodeValiditySeconds / 60;
    static constexpr int ResendDelaySeconds = 60;
    static constexpr int MaxAttempts = 5;

    // With a repository the lookup and the store are its FindByLogin and
    // ChangePassword; without one both stay empty.
    explicit TPasswordReset(TUserRepository* repository = nullptr);

    TPasswordResetFindFunc FindUserFunc;
    TPasswordResetSaveProc SavePasswordProc;
    TPasswordResetMailFunc MailSettingsFunc;
    IMailSenderPtr Sender;                  // empty: the program's sender
    std::function<QDateTime()> NowFunc;     // empty: the program's clock
    QString ProgramTitle;

    // A new six-digit code from the cryptographic random source.
    static QString GenerateCode();
    // The code of a 32-bit random value: its remainder by 1 000 000, six digits.
    static QString CodeOfRandom(quint32 value);
    // Every address of a list masked ("j***@firma.pl"), joined with ", ".
    static QString MaskEmail(const QString& addresses);

    bool HasCode() const;
    // Seconds until another code may be sent to the same user.
    int ResendWaitSeconds() const;
    // Checks the login and e-mails a new code.
    bool SendCode(const QString& login, QString& message, TPasswordResetField& field);
    // Checks the code and the new password and stores it.
    bool ResetPassword(const QString& code, const QString& newPassword, const QString& confirmation, QString& message,
                       TPasswordResetField& field);

    const TUser& User() const { return FUser; }
    const QString& Recipients() const { return FRecipients; }

private:
    QDateTime CurrentTime() const;
    static QString HashCode(const QString& code);
    void ClearCode();
    bool ResolveRecipients(const TUser& user, QString& recipients, QString& refusal) const;

    TUser FUser;
    QString FRecipients;
    QString FCodeHash;
    QDateTime FSentAt;
    QDateTime FExpiresAt;
    int FAttempts = 0;
};

} // namespace vendaro
