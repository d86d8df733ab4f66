#pragma once
#include "base/Exceptions.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace vendaro {

class TProgramParameters;

// Every failure of mail settings and mail sending; the message is shown unchanged.
VENDARO_EXCEPTION(EMailError, Exception);

// The id of the program's own mail account ("Konto e-mail programu"); an id
// above 0 is the mail account of the company with that id ("Poczta e-mail firmy").
inline constexpr int ProgramMailAccountId = 0;

// One SMTP account.
struct TMailSettings {
    QString Host;             // SMTP server name
    int Port = 0;             // SMTP port
    bool UseSsl = false;      // encrypted connection (STARTTLS, or implicit TLS on port 465)
    QString UserName;         // login at the server; empty when the server needs none
    QString Password;         // in plain text in memory only
    QString FromAddress;      // sender address
    QString FromName;         // sender display name
    bool CopyToSelf = false;  // every message also goes as a blind copy to FromAddress
    bool SavedByAdmin = false; // last saved by a user with administrator rights

    // The trimmed server and the trimmed sender address are both set.
    bool IsComplete() const;
    // The first problem as a Polish message; empty when the settings can be used.
    QString Validate() const;
    // The From field as shown: "Name" <address>, or the bare address.
    QString FromHeader() const;
};

// One plain-text message.
struct TMailMessage {
    QString ToAddress;       // one or more recipients, separated by "," or ";"
    QString CcAddress;       // copy recipients in the same form; may be empty
    QString Subject;
    QString Body;            // plain text
    QStringList Attachments; // full file names
};

// --- addresses ---

// Splits at "," and ";", trims the parts and drops the empty ones; the order stays.
QStringList SplitEmailList(const QString& text);
// One address: an "@" that is not first and not doubled, a "." at least two
// places after it, no trailing ".", no blank, at most 254 characters. Because the
// address goes into the message header and the SMTP envelope, it also holds no
// control character, none of < > " ( ) [ ] \ , ; :, only ASCII before the "@",
// and a domain that has an ASCII (IDNA) form.
bool IsValidEmailAddress(const QString& text);
// At least one address, and every one valid.
bool IsValidEmailList(const QString& text);
// The addresses of SplitEmailList joined with "; ".
QString NormalizeEmailList(const QString& text);
// A line break or another control character (C0, DEL, C1, U+2028, U+2029).
bool HasControlCharacters(QStringView text);

// --- stored form ---

// "poczta." + id + "." + field, e.g. "poczta.0.serwer".
QString MailSettingsKey(int companyId, QStringView field);
// The Base64 text (standard alphabet, padded, one line) of the installation's
// encryption of the password's UTF-8 bytes; empty for an empty password.
QString ProtectMailPassword(const QString& password);
// Reverses ProtectMailPassword; the stored text is trimmed and empty gives an
// empty password. Raises EMailError with the reason when it cannot be read.
QString UnprotectMailPassword(const QString& stored);

// Reads one account (0: the program's). Without parameters the result is
// empty. A stored password that cannot be read never raises: the password stays
// empty and `error` tells why; the other fields are returned.
TMailSettings ReadMailSettings(const TProgramParameters* parameters, int companyId, QString& error);

class TMailSettingsStore {
public:
    // Checks and writes one account in one transaction (or the caller's), or
    // deletes all its keys when the trimmed server is empty. Raises EMailError
    // with the check's message; a failing write rolls the whole account back.
    static void Save(TProgramParameters* parameters, int companyId, const TMailSettings& settings);
};

// The ids of all stored accounts, ascending.
QList<int> ListMailSettingsIds(const TProgramParameters* parameters);

// Whether the user who asks for a password-reset code may work in a company.
using TCanUseCompanyFunc = std::function<bool(int companyId)>;

// The account that sends password-reset codes: the first complete account,
// program account first, saved by an administrator. Company accounts that
// `canUseCompany` (when given) refuses are skipped. False with the reason in
// `error` when there is none.
bool FindPasswordResetMailSettings(const TProgramParameters* parameters, const TCanUseCompanyFunc& canUseCompany,
                                   TMailSettings& settings, QString& error);

} // namespace vendaro
