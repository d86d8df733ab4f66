#pragma once
// Per-user protection of small secrets (remembered logins, trusted-computer
// marks, remembered sessions): AES-256-GCM under a random 32-byte key kept in a
// file that only its owner may read (0600) in the user's configuration folder.
// Another system user, or another computer, has another key and cannot open
// what this user protected. The caller's entropy is authenticated with the data.
//
// Protected values live in the program's settings file (the per-user settings
// of the system account), one binary value per key path and name.
#include "base/Exceptions.h"

#include <QByteArray>
#include <QString>

namespace vendaro {

VENDARO_EXCEPTION(EWindowsDataProtection, Exception);

// The key file: "ochrona-danych.key" in the user's configuration folder of the
// program, unless set (tests; an empty path returns to the default).
QString DataProtectionKeyFile();
void SetDataProtectionKeyFile(const QString& path);

// The settings file that holds the protected values: the program's INI file in
// the user's configuration folder, unless set (tests; empty returns to the default).
QString ProtectedValueSettingsFile();
void SetProtectedValueSettingsFile(const QString& path);

// The protected blob of the data. Raises EWindowsDataProtection when the key
// cannot be read or made, or the encryption fails.
QByteArray ProtectBytes(const QByteArray& data, const QByteArray& entropy);
// True with the data; false for an empty, damaged or foreign blob, or other entropy.
bool TryUnprotectBytes(const QByteArray& blob, const QByteArray& entropy, QByteArray& data);
// Overwrites the bytes with zeros.
void WipeBytes(QByteArray& bytes);

// One protected value: a key path (backslash-separated, as the program names
// its settings keys), a value name and the entropy of its user.
struct TProtectedRegistryValue {
    QString FKey;
    QString FValueName;
    QByteArray FEntropy;

    static TProtectedRegistryValue Make(const QString& keyPath, const QString& valueName, const QByteArray& entropy);
    bool Exists() const;
    // False with the empty text when nothing usable is stored; what cannot be
    // decrypted (another user, another computer, other entropy, damage) is removed.
    bool LoadText(QString& text) const;
    // Raises EWindowsDataProtection when the value cannot be protected or written.
    void SaveText(const QString& text) const;
    // SaveText of a secret text taken over by the call and wiped afterwards,
    // also when saving fails.
    void SaveSecretText(QString text) const;
    void Clear() const;
};

} // namespace vendaro
