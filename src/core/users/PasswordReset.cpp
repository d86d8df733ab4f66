/*
 * Lets a user set a new password with a mailed one-time code, in two steps on one object. SendCode
 * finds the account, applies the resend wait, mails a code and only then records its hash,
 * recipients and times; ResetPassword checks the typed code against that record and stores the
 * password. Both steps meet in FUser, the current user, which SendCode sets, so ResetPassword has
 * nothing to work on before it. The records sit in a TPasswordResetLimits that objects opened on
 * the same database scope share, while FUser and FRecipients belong to the single object.
 */
#include "core/users/PasswordReset.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "core/FileEncryption.h"
#include "core/Logger.h"
#include "core/users/TrustedComputer.h"
#include "core/users/UserCrypto.h"
#include "core/users/UserRepository.h"

#include <QMutex>
#include <QSysInfo>
#include <cstring>
#include <map>

namespace vendaro {

namespace {

QString StationName()
{
    // The host name stands in when the variable is unset or blank, so the mail can still say where
    // the request came from.
    const QString name = qEnvironmentVariable("COMPUTERNAME").trimmed();
    return name.isEmpty() ? QSysInfo::machineHostName() : name;
}

// A mail error may quote the address; the log shows it masked.
QString WithMaskedAddress(QString text, const QString& addresses)
{
    // Each address is masked on its own, so the error text keeps its wording and only the
    // addresses change, in whatever letter case the error quotes them.
    for (const QString& address : SplitEmailList(addresses))
        text.replace(address, TPasswordReset::MaskEmail(address), Qt::CaseInsensitive);
    return text;
}

} // namespace

std::shared_ptr<TPasswordResetLimits> TPasswordResetLimits::OfDatabase(const QString& scope)
{
    // Kept for the life of the program: a user's limits outlive every window.
    static QMutex lock;
    static std::map<QString, std::shared_ptr<TPasswordResetLimits>> databases;
    QMutexLocker guard(&lock);
    // operator[] adds a null pointer for a scope seen for the first time; the reference lets the
    // next step fill that same map slot. The lock keeps two first callers from creating separate
    // states for one database.
    std::shared_ptr<TPasswordResetLimits>& limits = databases[scope];
    if (!limits)
        limits = std::make_shared<TPasswordResetLimits>();
    return limits;
}

// Unlike Of, this adds nothing to the hash, so asking about a user leaves no empty state behind.
// The pointer leads into the hash and must not be kept across a later insertion.
const TPasswordResetState* TPasswordResetLimits::Find(int userId) const
{
    const auto it = FStates.constFind(userId);
    return it == FStates.constEnd() ? nullptr : &*it;
}

TPasswordReset::TPasswordReset(TUserRepository* repository)
{
    FUser.Clear();
    // Without a repository the limits are private to this object, and the caller has to supply the
    // lookup and the store itself.
    if (!repository) {
        FLimits = std::make_shared<TPasswordResetLimits>();
        return;
    }
    FLimits = TPasswordResetLimits::OfDatabase(ConnectionScopeText(&repository->Connection()));
    // The lambdas keep the bare repository pointer, so the repository must outlive this object.
    FindUserFunc = [repository](const QString& login, TUser& user) { return repository->FindByLogin(login, user); };
    SavePasswordProc = [repository](int userId, const QString& password) {
        repository->ChangePassword(userId, password);
    };
}

QString TPasswordReset::CodeOfRandom(quint32 value)
{
    // Leading zeros are kept: 42 gives "000042", and 4294967295 gives "967295". Without the
    // padding a small remainder would be a shorter code than the mail promises.
    return QStringLiteral("%1").arg(value % 1000000u, CodeLength, 10, QLatin1Char('0'));
}

QString TPasswordReset::GenerateCode()
{
    QByteArray bytes = TFileEncryption::RandomBytes(4);
    quint32 value = 0;
    // The four bytes are copied as they lie in memory; byte order does not matter for a random
    // value.
    std::memcpy(&value, bytes.constData(), sizeof value);
    bytes.fill('\0');
    const QString code = CodeOfRandom(value);
    value = 0;
    return code;
}

QString TPasswordReset::MaskEmail(const QString& addresses)
{
    QString text = addresses;
    // Commas become semicolons first, so one split serves both separators.
    text.replace(u',', u';');
    QStringList masked;
    for (const QString& raw : text.split(u';')) {
        const QString part = raw.trimmed();
        if (part.isEmpty())
            continue;
        const qsizetype at = part.indexOf(u'@');
        if (at <= 0)
            masked << QStringLiteral("***");
        else
            masked << part.left(1) + QStringLiteral("***") + part.mid(at);
    }
    return masked.join(QStringLiteral(", "));
}

QDateTime TPasswordReset::CurrentTime() const { return NowFunc ? NowFunc() : Clock::NowUtc(); }

QString TPasswordReset::HashCode(const QString& code) { return TextSha256Hex(code); }

// SentAt and Recipients stay as they were: clearing a code must not end the wait before the next
// one, which WaitSeconds counts from SentAt.
void TPasswordReset::ClearCode(TPasswordResetState& state)
{
    state.CodeHash.clear();
    state.ExpiresAt = QDateTime();
    state.Attempts = 0;
}

TPasswordResetState* TPasswordReset::State() const
{
    // Id 0 stands for no current user. For any other id Of creates the state when needed, so a
    // non-null result does not mean that a code is pending.
    return FUser.Id != 0 ? &FLimits->Of(FUser.Id) : nullptr;
}

bool TPasswordReset::IsPending(const TPasswordResetState& state) const
{
    // The moment of ExpiresAt itself is already too late, the same limit that ResetPassword
    // applies.
    return !state.CodeHash.isEmpty() && CurrentTime() < state.ExpiresAt && state.Attempts < MaxAttempts;
}

// Counts down from the last successful sending: 45 seconds after it the result is 15, and from 60
// seconds on it is 0.
int TPasswordReset::WaitSeconds(const TPasswordResetState& state) const
{
    if (!state.SentAt.isValid())
        return 0;
    const QDateTime now = CurrentTime();
    const qint64 seconds = state.SentAt.secsTo(now);
    // If the clock was set back to before SentAt, the difference is negative and would give a wait
    // longer than the full delay; such a case counts as no wait.
    if (now >= state.SentAt && seconds < ResendDelaySeconds)
        return int(ResendDelaySeconds - seconds);
    return 0;
}

bool TPasswordReset::HasCode() const
{
    const TPasswordResetState* state = State();
    return state && IsPending(*state);
}

int TPasswordReset::ResendWaitSeconds() const
{
    const TPasswordResetState* state = State();
    return state ? WaitSeconds(*state) : 0;
}

// Fills exactly one of the two outputs: the trimmed address from the user's record, or the reason
// for refusing. An administrator without an address is told that another administrator must set
// the password.
bool TPasswordReset::ResolveRecipients(const TUser& user, QString& recipients, QString& refusal) const
{
    recipients.clear();
    refusal.clear();
    const QString email = user.Email.trimmed();
    if (IsValidEmailAddress(email)) {
        recipients = email;
        return true;
    }
    refusal = user.IsAdmin
        ? Format(QStringLiteral("Nie można wysłać kodu dla konta administratora %s - w kartotece użytkowników to konto nie ma adresu e-mail. Nowe hasło nada inny administrator (Użytkownicy - Zmień)."),
                 user.Login)
        : Format(QStringLiteral("Użytkownik %s nie ma adresu e-mail w kartotece użytkowników - nowe hasło nada administrator (Użytkownicy - Zmień)."),
                 user.Login);
    return false;
}

bool TPasswordReset::SendCode(const QString& login, QString& message, TPasswordResetField& field)
{
    message.clear();
    field = prfLogin;
    const QString name = login.trimmed();
    if (name.isEmpty()) {
        message = QStringLiteral("Podaj login.");
        return false;
    }
    // A missing lookup is an error in setting up the object, not something the user can correct,
    // so it raises instead of filling the message.
    if (!FindUserFunc)
        throw EUserError(QStringLiteral("Reset hasła nie ma ustawionego wyszukiwania użytkownika."));
    TUser user;
    user.Clear();
    try {
        if (!FindUserFunc(name, user)) {
            message = Format(QStringLiteral("Nie ma użytkownika o loginie %s."), name);
            return false;
        }
    } catch (const std::exception& e) {
        message = QStringLiteral("Nie można odczytać użytkownika: ") + ExceptionText(e);
        return false;
    }
    if (!user.IsActive) {
        message = Format(QStringLiteral("Konto %s jest nieaktywne - nie można zmienić hasła."), user.Login);
        return false;
    }
    // The wait is the user's, whichever window or login sent the last code.
    if (const TPasswordResetState* state = FLimits->Find(user.Id)) {
        if (const int wait = WaitSeconds(*state); wait > 0) {
            // Taking over the user lets a newly opened window accept the code sent from an earlier
            // one. If the code was used or its tries ran out, the wait still applies but the
            // current user stays unchanged.
            if (IsPending(*state)) {
                // The code already on its way is the one to type.
                FUser = user;
                FRecipients = state->Recipients;
            }
            field = prfNone;
            message = Format(QStringLiteral("Kod został już wysłany - kolejny możesz wysłać za %d s."), wait);
            return false;
        }
    }
    QString recipients;
    QString refusal;
    if (!ResolveRecipients(user, recipients, refusal)) {
        message = refusal;
        return false;
    }

    // From here on the failures concern the mail, not something typed, so no field is named.
    field = prfNone;
    TMailSettings settings;
    try {
        QString reason;
        // With no settings function the reason stays empty and the general message is shown.
        if (!MailSettingsFunc || !MailSettingsFunc(user, settings, reason)) {
            message = reason.isEmpty() ? QStringLiteral("Poczta e-mail nie jest ustawiona - nie można wysłać kodu.")
                                       : reason;
            return false;
        }
    } catch (const std::exception& e) {
        message = QStringLiteral("Nie można odczytać ustawień poczty: ") + ExceptionText(e);
        return false;
    }

    QString code = GenerateCode();
    const QString program = ProgramTitle.trimmed().isEmpty() ? QStringLiteral("program Halvo") : ProgramTitle.trimmed();
    const QString masked = MaskEmail(recipients);
    TMailMessage mail;
    mail.ToAddress = recipients;
    mail.Subject = QStringLiteral("Kod do ustawienia nowego hasła - ") + program;
    mail.Body = QStringList{
        QStringLiteral("Dzień dobry,"),
        QString(),
        Format(QStringLiteral("kod do ustawienia nowego hasła użytkownika %s w programie %s:"), user.Login, program),
        QString(),
        QStringLiteral("    ") + code,
        QString(),
        Format(QStringLiteral("Kod jest ważny %d minut. Jeśli nie prosisz o nowe hasło, zignoruj tę wiadomość - dotychczasowe hasło nadal działa."),
               CodeValidityMinutes),
        QString(),
        QStringLiteral("Komputer: ") + StationName(),
    }.join(QStringLiteral("\r\n"));
    try {
        const IMailSenderPtr sender = Sender ? Sender : NewMailSender();
        sender->Send(settings, mail);
    } catch (const std::exception& e) {
        // Nothing has been recorded yet, so a failed sending starts no wait, and an earlier
        // pending code with its user remains in force.
        code.fill(u'\0');
        mail.Body.fill(u'\0');
        const QString error = WithMaskedAddress(ExceptionText(e), recipients);
        LogWarningFmt(QStringLiteral("Reset hasła użytkownika %s: nie udało się wysłać kodu na adres %s - %s"),
                      user.Login, masked, error);
        message = QStringLiteral("Nie udało się wysłać kodu: ") + ExceptionText(e);
        return false;
    }

    // A new code replaces any earlier pending one, also one sent to another user.
    if (TPasswordResetState* previous = State(); previous && FUser.Id != user.Id)
        ClearCode(*previous);
    FUser = user;
    FRecipients = recipients;
    TPasswordResetState& state = FLimits->Of(user.Id);
    state.CodeHash = HashCode(code);
    code.fill(u'\0');
    mail.Body.fill(u'\0');
    state.Recipients = recipients;
    // The time is read after Send returns, so a slow mail server does not shorten the validity.
    // Expiry is derived from the same reading, exactly 900 seconds later.
    state.SentAt = CurrentTime();
    state.ExpiresAt = state.SentAt.addSecs(CodeValiditySeconds);
    state.Attempts = 0;
    LogInfoFmt(QStringLiteral("Reset hasła: wysłano kod użytkownikowi %s na adres %s (nadawca %s)."), user.Login,
               masked, settings.FromAddress);
    message = Format(QStringLiteral("Kod wysłano na adres %s. Kod jest ważny %d minut."), masked, CodeValidityMinutes);
    return true;
}

bool TPasswordReset::ResetPassword(const QString& code, const QString& newPassword, const QString& confirmation,
                                   QString& message, TPasswordResetField& field)
{
    message.clear();
    field = prfCode;
    TPasswordResetState* pending = State();
    // ClearCode empties the hash, so this also catches a code already used, expired earlier or
    // blocked after too many tries, even if another window did it.
    if (!pending || pending->CodeHash.isEmpty()) {
        message = QStringLiteral("Najpierw wyślij kod na adres e-mail.");
        field = prfLogin;
        return false;
    }
    TPasswordResetState& state = *pending;
    if (CurrentTime() >= state.ExpiresAt) {
        ClearCode(state);
        message = QStringLiteral("Kod wygasł - wyślij nowy kod.");
        return false;
    }
    // The passwords are checked before the code, so a mistyped repetition does not cost one of the
    // tries.
    const TUserValidationResult check = ValidatePasswordPair(newPassword, confirmation);
    if (check.HasError()) {
        message = check.Message;
        field = check.Field == ufPasswordConfirm ? prfPasswordConfirm : prfPassword;
        return false;
    }

    QString typed = code;
    // Spaces and hyphens may group the digits: "123 456" and "123-456" both become "123456".
    typed.remove(u' ');
    typed.remove(u'-');
    typed = typed.trimmed();
    // The plain code is not kept, so the typed text is hashed the same way and the two digests are
    // compared.
    const bool equal = ConstantTimeEquals(HashCode(typed).toLatin1(), state.CodeHash.toLatin1());
    typed.fill(u'\0');
    if (equal) {
        if (!SavePasswordProc)
            throw EUserError(QStringLiteral("Reset hasła nie ma ustawionego zapisu hasła."));
        try {
            // If storing fails, the code is neither cleared nor counted as a wrong try, so the
            // user can repeat the step with it until it expires.
            SavePasswordProc(FUser.Id, newPassword);
        } catch (const std::exception& e) {
            LogErrorFmt(QStringLiteral("Reset hasła użytkownika %s: nie udało się zapisać hasła - %s"), FUser.Login,
                        ExceptionText(e));
            message = QStringLiteral("Nie udało się zapisać hasła: ") + ExceptionText(e);
            field = prfNone;
            return false;
        }
        // Cleared only after the password is stored, which makes the code good for one successful
        // change.
        ClearCode(state);
        LogInfoFmt(QStringLiteral("Użytkownik %s ustawił nowe hasło kodem wysłanym e-mailem."), FUser.Login);
        field = prfNone;
        message = Format(QStringLiteral("Ustawiono nowe hasło użytkownika %s - zaloguj się nowym hasłem."), FUser.Login);
        return true;
    }

    ++state.Attempts;
    LogWarningFmt(QStringLiteral("Reset hasła użytkownika %s: błędny kod (próba %d z %d)."), FUser.Login, state.Attempts,
                  MaxAttempts);
    // After the fourth wrong code Attempts is 4 and the message says 1 try is left; the fifth
    // falls through and withdraws the code.
    if (state.Attempts < MaxAttempts) {
        message = Format(QStringLiteral("Nieprawidłowy kod. Pozostało prób: %d."), MaxAttempts - state.Attempts);
        return false;
    }
    ClearCode(state);
    message = QStringLiteral("Nieprawidłowy kod - wykorzystano limit prób. Wyślij nowy kod.");
    return false;
}

} // namespace vendaro
