#pragma once
// Time-based one-time codes of authenticator applications (RFC 6238 with
// HMAC-SHA1) and their RFC 4648 Base32 keys.
#include "base/Exceptions.h"

#include <QByteArray>
#include <QDateTime>
#include <QString>

namespace vendaro {

VENDARO_EXCEPTION(ETotpError, Exception);

// A new key: 20 random bytes in Base32, 32 characters.
QString NewTotpSecret();
// True when the text decodes to at least 10 bytes.
bool IsValidTotpSecret(const QString& secret);
// Blanks removed, upper case, groups of four separated by one blank.
QString FormatTotpSecret(const QString& secret);
// Seconds since 1970-01-01 00:00 UTC divided by 30, truncated.
qint64 TotpTimeStep(const QDateTime& utc);
// The code of the step with `digits` digits (1 to 9), zero-padded. Raises ETotpError for an unusable key.
QString TotpCode(const QString& secret, qint64 timeStep, int digits);
// The digits of a typed code (blanks, tabs and hyphens skipped); empty when anything else is typed.
QString NormalizeTotpCode(const QString& text);
QString Base32Encode(const QByteArray& bytes);
// Raises ETotpError on a character outside the alphabet.
QByteArray Base32Decode(const QString& text);

} // namespace vendaro
