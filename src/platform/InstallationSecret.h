#pragma once
#include "base/Exceptions.h"

#include <QString>
#include <array>

namespace vendaro {

// The installation secret: two 32-byte tables from which the default secret of
// file encryption is built. They live in a file readable by its owner only,
// created with random content on first use. The environment variable
// VENDARO_SECRET_FILE names another file, so that several computers sharing one
// database can share one secret.

inline constexpr const char* InstallationSecretVariable = "VENDARO_SECRET_FILE";

VENDARO_EXCEPTION(EInstallationSecret, Exception);

// Wipes itself when it goes out of scope.
struct TInstallationSecretTables {
    std::array<unsigned char, 32> First{};
    std::array<unsigned char, 32> Second{};
    TInstallationSecretTables() = default;
    ~TInstallationSecretTables();
    TInstallationSecretTables(const TInstallationSecretTables&) = delete;
    TInstallationSecretTables& operator=(const TInstallationSecretTables&) = delete;
};

// The file named by VENDARO_SECRET_FILE (trimmed), or else the file in the
// user's configuration folder under "Halvo Software".
QString InstallationSecretFileName();

// Reads the two tables; creates the file with random tables when it does not
// exist. Raises EInstallationSecret when the file cannot be read or created, or
// does not hold two tables.
void ReadInstallationSecret(TInstallationSecretTables& tables);

} // namespace vendaro
