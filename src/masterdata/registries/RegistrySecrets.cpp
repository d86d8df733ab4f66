/*
 * Keeps decrypted copies of two credentials in memory, so that service callbacks on other threads
 * can read them without touching the program parameters. Refresh compares stored forms first and
 * decrypts only after a difference, and the getters return copies under the same lock.
 */
#include "masterdata/registries/RegistrySecrets.h"

#include "core/Logger.h"
#include "core/db/ProgramParameters.h"
#include "masterdata/registries/OnlineRegistryService.h"
#include "masterdata/settings/ProgramSwitches.h"

namespace vendaro {

void TRegistrySecrets::Refresh(const TProgramParameters* parameters)
{
    // The stored (protected) forms are cheap to read; only a changed one is decrypted.
    const QString storedCeidg = parameters ? parameters->GetString(QStringLiteral("ceidg_token")) : QString();
    const QString storedRegon = parameters ? parameters->GetString(QStringLiteral("regon_klucz")) : QString();
    {
        std::lock_guard guard(FLock);
        // FRead lets the first call through even when both stored forms are empty and so equal the
        // initial fields. The lock ends with this block, so readers do not wait for the
        // decryption.
        if (FRead && storedCeidg == FStoredCeidg && storedRegon == FStoredRegon)
            return;
    }
    QString ceidgError;
    QString regonError;
    const QString ceidg = TryReadCeidgToken(parameters, ceidgError);
    const QString regon = TryReadRegonKey(parameters, regonError);
    if (!ceidgError.isEmpty())
        LogWarning(ceidgError);
    if (!regonError.isEmpty())
        LogWarning(regonError);
    // Stored forms are recorded even after a failed read, so an unchanged unreadable value is not
    // tried and logged again.
    std::lock_guard guard(FLock);
    FRead = true;
    FStoredCeidg = storedCeidg;
    FStoredRegon = storedRegon;
    FCeidg = ceidg;
    FRegon = regon;
}

QString TRegistrySecrets::CeidgToken() const
{
    std::lock_guard guard(FLock);
    return FCeidg;
}

QString TRegistrySecrets::RegonKey() const
{
    std::lock_guard guard(FLock);
    return FRegon;
}

void TRegistrySecrets::Attach(TOnlineRegistryService& service, const std::shared_ptr<TRegistrySecrets>& secrets)
{
    // Each callback holds its own shared_ptr, which keeps the secrets alive as long as the service
    // keeps the callback.
    service.CeidgTokenFallback = [secrets] { return secrets->CeidgToken(); };
    service.RegonUserKeySource = [secrets] { return secrets->RegonKey(); };
}

}  // namespace vendaro
