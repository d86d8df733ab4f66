#pragma once
// Password hash texts "pbkdf2-sha256$iterations$salt$key" (PBKDF2 with
// HMAC-SHA256, Base64 salt and key), verification of those and of the legacy
// unsalted MD5 digests, and the rule that tells when a stored hash is replaced.
#include <QByteArray>
#include <QString>

#include "core/users/UserCrypto.h" // ConstantTimeEquals

namespace vendaro {

constexpr unsigned MinPasswordHashIterations = 1000;
constexpr unsigned MaxPasswordHashIterations = 10000000;
constexpr unsigned DefaultPasswordHashIterations = 600000;

struct TPasswordHashParts {
    unsigned Iterations = 0;
    QByteArray Salt;
    QByteArray Key;
};

// Iteration count of new hashes: 600000 unless set once at start (tests lower it).
unsigned PasswordHashIterations();
// Raises EArgumentOutOfRangeError outside 1000..10000000.
void SetPasswordHashIterations(unsigned iterations);

QString HashPassword(const QString& password);
// Raises EArgumentOutOfRangeError for the iteration count and EArgumentError for a salt under 8 bytes.
QString HashPasswordWithSalt(const QString& password, const QByteArray& salt, unsigned iterations);
bool VerifyPassword(const QString& password, const QString& hash);
bool IsPasswordHashValid(const QString& hash);
bool IsLegacyPasswordHash(const QString& hash);
bool PasswordHashNeedsUpgrade(const QString& hash);
bool TryParsePasswordHash(const QString& hash, TPasswordHashParts& parts);
QByteArray DerivePasswordKey(const QString& password, const QByteArray& salt, unsigned iterations);
// 32 lower-case hexadecimal digits of the MD5 of the password's UTF-8 bytes.
QString LegacyPasswordDigest(const QString& password);

} // namespace vendaro
