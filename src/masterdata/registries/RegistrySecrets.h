#pragma once
// The CEIDG token and the REGON key as the registry service uses them. Both are kept
// protected in the program parameters and cost a decryption to read, so they are read
// on the main thread (at start and again when their stored forms change) and the
// service, on whatever thread it runs, gets copies.
#include <QString>

#include <memory>
#include <mutex>

namespace vendaro {

class TOnlineRegistryService;
class TProgramParameters;

class TRegistrySecrets {
public:
    // Main thread: reads and decrypts what changed since the last call. A stored value
    // that cannot be read gives an empty copy and one warning in the log.
    void Refresh(const TProgramParameters* parameters);
    QString CeidgToken() const;
    QString RegonKey() const;

    // The service asks these copies for its CEIDG token and REGON key.
    static void Attach(TOnlineRegistryService& service, const std::shared_ptr<TRegistrySecrets>& secrets);

private:
    mutable std::mutex FLock;
    bool FRead = false;
    QString FStoredCeidg;
    QString FStoredRegon;
    QString FCeidg;
    QString FRegon;
};

}  // namespace vendaro
