/*
 * Resets a password in two steps around one pending code: SendCode finds the user, mails a random
 * code and keeps its hash; ResetPassword compares the typed code with that hash and stores the new
 * password. SendCode replaces the pending user, hash and times only after the mail has gone out,
 * so a failed send leaves an earlier code usable. Ordinary refusals return false with a message
 * and the field to focus, while a missing lookup or store callback raises. ClearCode ends a code
 * on success, on expiry or after the last wrong try.
 */
#include "windows/login/PasswordReset.h"

#include "base/Clock.h"
#include "core/FileEncryption.h"
#include "base/Format.h"
#include "core/Logger.h"
#include "core/users/UserCrypto.h"
#include "core/users/UserRepository.h"

#include <QSysInfo>
#include <cstring>

namespace vendaro {

namespace {

// The name goes into the mail so that the reader can tell where the request came from. Where
// COMPUTERNAME is unset or blank, the host name reported by Qt is used.
QString StationName()
{
    const QString name = qEnvironmentVariable("COMPUTERNAME").trimmed();
    return name.isEmpty() ? QSysInfo::machineHostName() : name;
}

// A mail error may quote the address; the log shows it masked.
QString WithMaskedAddress(QString text, const QString& addresses)
{
    // The match ignores case because a mail server may quote the address in a different case than
    // the user records hold.
    for (const QString& address : SplitEmailList(addresses))
        text.replace(address, TPasswordReset::MaskEmail(address), Qt::CaseInsensitive);
    return text;
}

} // namespace

TPasswordReset::TPasswordReset(TUserRepository* repository)
{
    FUser.Clear();
    if (!repository)
        return;
    // Both lambdas keep the bare pointer, so the repository must outlive this object.
    FindUserFunc = [repository](const QString& login, TUser& user) { return repository->FindByLogin(login, user); };
    SavePasswordProc = [repository](int userId, const QString& password) {
        repository->ChangePassword(userId, password);
    };
}

// The code is compared as text, so leading zeros count: 1000042 leaves the remainder 42 and gives
// "000042", while 4294967295 gives "967295".
QString TPasswordReset::CodeOfRandom(quint32 value)
{
    return QStringLiteral("%1").arg(value % 1000000u, CodeLength, 10, QLatin1Char('0'));
}

QString TPasswordReset::GenerateCode()
{
    // The copy below reads sizeof value bytes, so the request must stay at four or more. The
    // buffer and the number are overwritten once the code text exists.
    QByteArray bytes = TFileEncryption::RandomBytes(4);
    quint32 value = 0;
    std::memcpy(&value, bytes.constData(), sizeof value);
    bytes.fill('\0');
    const QString code = CodeOfRandom(value);
    value = 0;
    return code;
}

QString TPasswordReset::MaskEmail(const QString& addresses)
{
    QString text = addresses;
    text.replace(u',', u';');
    QStringList masked;
    for (const QString& raw : text.split(u';')) {
        const QString part = raw.trimmed();
        if (part.isEmpty())
            continue;
        const qsizetype at = part.indexOf(u'@');
        // Covers both a missing @ (-1) and a leading one (0). Neither has a first letter in front
        // of the @ to show, so the whole part is hidden.
        if (at <= 0)
            masked << QStringLiteral("***");
        else
            masked << part.left(1) + QStringLiteral("***") + part.mid(at);
    }
    return masked.join(QStringLiteral(", "));
}

// Expiry and resend wait both read the time here, so a NowFunc moves them together.
QDateTime TPasswordReset::CurrentTime() const { return NowFunc ? NowFunc() : Clock::NowUtc(); }

QString TPasswordReset::HashCode(const QString& code) { return TextSha256Hex(code); }

// The user and the send time stay: ResetPassword still names the user in its log and message
// afterwards, and the resend wait keeps running for a code already used or expired.
void TPasswordReset::ClearCode()
{
    FCodeHash.clear();
    FExpiresAt = QDateTime();
    FAttempts = 0;
}

// The expiry moment itself no longer counts as valid, which matches the >= test in ResetPassword.
bool TPasswordReset::HasCode() const
{
    return !FCodeHash.isEmpty() && CurrentTime() < FExpiresAt && FAttempts < MaxAttempts;
}

int TPasswordReset::ResendWaitSeconds() const
{
    if (!FSentAt.isValid())
        return 0;
    const QDateTime now = CurrentTime();
    const qint64 seconds = FSentAt.secsTo(now);
    // With a code sent at 12:00:00, 12:00:45 gives 15 and 12:01:00 gives 0. The first test handles
    // a clock set back: an hour back would make seconds -3600 and the wait 3660.
    if (now >= FSentAt && seconds < ResendDelaySeconds)
        return int(ResendDelaySeconds - seconds);
    return 0;
}

// An address that fails validation is treated like a missing one. The refusal for an administrator
// differs because another administrator has to set that password.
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
    const int wait = ResendWaitSeconds();
    // The wait binds only the user of the last sent code; another login can be served at once. A
    // failed send does not start it, because FSentAt is set after the mail is sent.
    if (wait > 0 && user.Id == FUser.Id) {
        field = prfNone;
        message = Format(QStringLiteral("Kod został już wysłany - kolejny możesz wysłać za %d s."), wait);
        return false;
    }
    QString recipients;
    QString refusal;
    if (!ResolveRecipients(user, recipients, refusal)) {
        message = refusal;
        return false;
    }

    // From here on a failure concerns the mail set-up or the sending, not something typed, so no
    // field is named.
    field = prfNone;
    TMailSettings settings;
    try {
        QString reason;
        // Unlike the user lookup, an empty callback here is an ordinary refusal: it reads as mail
        // not being set up.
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
        // The pending state has not been touched yet, so only the local copies of the new code are
        // wiped. The log line gets the masked form of the error.
        code.fill(u'\0');
        mail.Body.fill(u'\0');
        const QString error = WithMaskedAddress(ExceptionText(e), recipients);
        LogWarningFmt(QStringLiteral("Reset hasła użytkownika %s: nie udało się wysłać kodu na adres %s - %s"),
                      user.Login, masked, error);
        message = QStringLiteral("Nie udało się wysłać kodu: ") + ExceptionText(e);
        return false;
    }

    // The new code takes over only now, and an earlier one stops working. The hash must be taken
    // before the text is wiped. One time stamp serves both limits: sent at 12:00, the code expires
    // at 12:15 and another may follow from 12:01.
    FUser = user;
    FRecipients = recipients;
    FCodeHash = HashCode(code);
    code.fill(u'\0');
    mail.Body.fill(u'\0');
    FSentAt = CurrentTime();
    FExpiresAt = FSentAt.addSecs(CodeValiditySeconds);
    FAttempts = 0;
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
    if (FCodeHash.isEmpty()) {
        message = QStringLiteral("Najpierw wyślij kod na adres e-mail.");
        field = prfLogin;
        return false;
    }
    if (CurrentTime() >= FExpiresAt) {
        ClearCode();
        message = QStringLiteral("Kod wygasł - wyślij nowy kod.");
        return false;
    }
    // The new password is checked before the code, so a mistyped confirmation does not use up one
    // of the five tries.
    const TUserValidationResult check = ValidatePasswordPair(newPassword, confirmation);
    if (check.HasError()) {
        message = check.Message;
        field = check.Field == ufPasswordConfirm ? prfPasswordConfirm : prfPassword;
        return false;
    }

    // Spaces and hyphens are dropped because people group digits: "123 456" and "123-456" both
    // match 123456.
    QString typed = code;
    typed.remove(u' ');
    typed.remove(u'-');
    typed = typed.trimmed();
    // Comparing in constant time keeps the duration from showing how much of the hash matched.
    const bool equal = ConstantTimeEquals(HashCode(typed).toLatin1(), FCodeHash.toLatin1());
    typed.fill(u'\0');
    if (equal) {
        if (!SavePasswordProc)
            throw EUserError(QStringLiteral("Reset hasła nie ma ustawionego zapisu hasła."));
        try {
            // When storing fails, the code stays pending and no try is counted, so the user can
            // save again until it expires.
            SavePasswordProc(FUser.Id, newPassword);
        } catch (const std::exception& e) {
            LogErrorFmt(QStringLiteral("Reset hasła użytkownika %s: nie udało się zapisać hasła - %s"), FUser.Login,
                        ExceptionText(e));
            message = QStringLiteral("Nie udało się zapisać hasła: ") + ExceptionText(e);
            field = prfNone;
            return false;
        }
        // Cleared only after the store succeeded; this is what makes the code work once.
        ClearCode();
        LogInfoFmt(QStringLiteral("Użytkownik %s ustawił nowe hasło kodem wysłanym e-mailem."), FUser.Login);
        field = prfNone;
        message = Format(QStringLiteral("Ustawiono nowe hasło użytkownika %s - zaloguj się nowym hasłem."), FUser.Login);
        return true;
    }

    // The fourth wrong code reports one try left; the fifth skips that branch and drops the code,
    // so a new one must be sent.
    ++FAttempts;
    LogWarningFmt(QStringLiteral("Reset hasła użytkownika %s: błędny kod (próba %d z %d)."), FUser.Login, FAttempts,
                  MaxAttempts);
    if (FAttempts < MaxAttempts) {
        message = Format(QStringLiteral("Nieprawidłowy kod. Pozostało prób: %d."), MaxAttempts - FAttempts);
        return false;
    }
    ClearCode();
    message = QStringLiteral("Nieprawidłowy kod - wykorzystano limit prób. Wyślij nowy kod.");
    return false;
}

} // namespace vendaro
