#pragma once
// The local half of the trust of this computer for two-factor login: the
// selector and the secret of the database's trust row, kept in a value
// protected for the system user, one value per database and program user.
#include "platform/DataProtection.h"

#include <QDateTime>
#include <QString>

namespace vendaro {

class TDbConnection;

// The scope of a database connection under which per-user protected values
// are kept (remembered logins, trusted computers): the trimmed provider name,
// server and database joined by "|", in lower case; empty without a connection.
// Two connections that differ only in letter case or surrounding blanks share it.
QString ConnectionScopeText(const TDbConnection* connection);
// A JSON string literal (quotes included) in plain ASCII: every character
// below 32 or above 127 written as \u and four hexadecimal digits.
QString JsonAsciiString(const QString& text);

// Where the trust of this computer is kept, below the per-user settings.
inline const QString TrustedComputerRegistryKey = QStringLiteral("Software\\Halvo Software\\ZaufanyKomputer");

// This computer's half of one trust.
struct TTrustedComputer {
    QString Selector;   // names the database row (32 hexadecimal digits)
    QString Secret;     // 64 hexadecimal digits; the database keeps only their hash
    int UserId = 0;
    QDateTime ValidTo;  // invalid when not known

    // True unless selector, secret and user are all given.
    bool IsEmpty() const;
};

// The protected value of one database scope and one program user.
struct TTrustedComputerStore {
    TProtectedRegistryValue FValue;
    int FUserId = 0;

    // Computes the value's name and entropy; touches nothing.
    static TTrustedComputerStore Make(const QString& scope, int userId, const QString& registryKey);
    // False with an empty entry when nothing usable is stored; a value that is
    // damaged, of another format or of another user is deleted. The end of
    // validity is not checked here: the database decides that.
    bool Load(TTrustedComputer& entry) const;
    // Raises ETwoFactorError for an empty entry, EWindowsDataProtection when
    // the value cannot be written.
    void Save(const TTrustedComputer& entry) const;
    void Clear() const;
};

// The form of a trusted-computer entry as the protected value holds it:
// {"v":1,"selector":...,"secret":...,"userId":...,"validTo":...}, plain ASCII.
QString TrustedComputerJson(const TTrustedComputer& entry);
// The date-time as a number of days since 30.12.1899 with the time as the
// fraction, in local time; 0 for an invalid value. And back.
double DateTimeToDayNumber(const QDateTime& value);
QDateTime DayNumberToDateTime(double value);

} // namespace vendaro
