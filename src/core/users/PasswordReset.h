#pragma once
// A forgotten password: a one-time code goes by e-mail to the address in the
// user records, and the code sets a new password. The pending code is held
// only as a hash, in memory; the code itself reaches the e-mail and nothing
// else (no log line, no message).
//
// The limits belong to the user, not to the reset window: the wait before
// another code and the wrong tries of the pending code are kept per user of
// the database while the program runs, so neither a new window nor a code
// sent to another login in between starts them again.
#include "core/mail/MailSender.h"
#include "core/mail/MailSettings.h"
#include "core/users/User.h"

#include <QDateTime>
#include <QHash>
#include <QString>
#include <functional>
#include <memory>

namespace vendaro {

class TUserRepository;

// One user's reset while the program runs.
struct TPasswordResetState {
    QString CodeHash;    // lower-case hexadecimal SHA-256 of the pending code; empty when none is pending
    QString Recipients;  // the address(es) the last code went to
    QDateTime SentAt;    // when the last code was sent; invalid before the first
    QDateTime ExpiresAt; // end of validity of the pending code
    int Attempts = 0;    // wrong codes typed for the pending code
};

// The reset states of the users of one database.
class TPasswordResetLimits {
public:
    // The program's states of the database that the scope names (the
    // connection's scope text); every reset on that database shares them.
    static std::shared_ptr<TPasswordResetLimits> OfDatabase(const QString& scope);
    // The state of a user, created empty on first use.
    TPasswordResetState& Of(int userId) { return FStates[userId]; }
    const TPasswordResetState* Find(int userId) const;

private:
    QHash<int, TPasswordResetState> FStates;
};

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
    // ChangePassword, and the limits those of its database; without one both
    // stay empty and the limits are the object's own.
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

    // A code of the current user is pending, still valid and not used up.
    bool HasCode() const;
    // Seconds until another code may be sent to the current user.
    int ResendWaitSeconds() const;
    // Checks the login and e-mails a new code. While the user must wait, a
    // code of theirs that is still pending becomes the current one again.
    bool SendCode(const QString& login, QString& message, TPasswordResetField& field);
    // Checks the code and the new password and stores it.
    bool ResetPassword(const QString& code, const QString& newPassword, const QString& confirmation, QString& message,
                       TPasswordResetField& field);

    const TUser& User() const { return FUser; }
    const QString& Recipients() const { return FRecipients; }

private:
    QDateTime CurrentTime() const;
    static QString HashCode(const QString& code);
    static void ClearCode(TPasswordResetState& state);
    bool IsPending(const TPasswordResetState& state) const;
    int WaitSeconds(const TPasswordResetState& state) const;
    // The state of the current user; null without one.
    TPasswordResetState* State() const;
    bool ResolveRecipients(const TUser& user, QString& recipients, QString& refusal) const;

    TUser FUser;
    QString FRecipients;
    std::shared_ptr<TPasswordResetLimits> FLimits;
};

} // namespace vendaro
