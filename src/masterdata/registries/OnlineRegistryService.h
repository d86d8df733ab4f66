#pragma once
// The one entry point to the public registries: normalises and checks what the user typed,
// asks REGON and the VAT list for one NIP or many (in batches), reads CEIDG and checks EU
// VAT numbers in VIES. A failure of one registry does not spoil the other's answer. Every
// result goes to the program log as one line. No cache: each call asks again.
#include "masterdata/registries/OnlineRegistry.h"

#include <functional>

namespace vendaro {

// The address of the register's portal, where the free CEIDG token is requested.
inline const QString kCeidgPortalUrl = QStringLiteral("https://dane.biznes.gov.pl");

// The registries' addresses are installation settings (section [Instalacja] of the program's
// settings file), so a test or a proxy can point them elsewhere; empty means the real service.
inline const QString kRegonAddressSetting = QStringLiteral("Instalacja/AdresRegon");
inline const QString kVatListAddressSetting = QStringLiteral("Instalacja/AdresWykazuVat");
inline const QString kViesAddressSetting = QStringLiteral("Instalacja/AdresVies");
inline const QString kCeidgAddressSetting = QStringLiteral("Instalacja/AdresCeidg");
QString RegistryAddressSetting(const QString& key);

class TOnlineRegistryService : public IOnlineRegistryService {
public:
    TOnlineRegistryService(IRegonClientPtr regon, IVatWhiteListClientPtr vatWhiteList, IViesClientPtr vies);

    // The VAT list and VIES on their configured (else production) addresses, REGON and
    // CEIDG clients made per call on theirs.
    static std::unique_ptr<TOnlineRegistryService> CreateDefault();

    // Set once before the service is shared.
    std::function<QDateTime()> Clock;
    std::function<IRegonClientPtr(const QString& userKey)> RegonClientFactory;
    std::function<ICeidgClientPtr(const QString& token)> CeidgClientFactory;
    std::function<QString()> CeidgTokenFallback;
    std::function<QString()> RegonUserKeySource;

    TNipLookup LookupNip(const QString& nip, const TNipRegistries& registries, const QDate& date) override;
    QList<TNipLookup> LookupNips(const QStringList& nips, const TNipRegistries& registries, const QDate& date);
    QDate RegonStartDate(const TRegonEntity& entity) override;
    QString CeidgToken() const;
    bool CanUseCeidg() const override { return !CeidgToken().isEmpty(); }
    TCeidgEntry LookupCeidg(const QString& nip) override;
    QList<TCeidgEntry> LookupCeidgPartners(const QString& nipSc) override;
    TViesResult CheckVies(const QString& countryCode, const QString& vatNumber, const QString& requesterCountryCode,
                          const QString& requesterNumber);

private:
    IRegonClientPtr RegonClient() const;
    QDate Today() const;
    QDate DayOf(const QDate& date) const { return date.isValid() ? date : Today(); }
    ICeidgClientPtr PrepareCeidg(const QString& nip, QString& digits) const;

    IRegonClientPtr FRegon;
    IVatWhiteListClientPtr FVatWhiteList;
    IViesClientPtr FVies;
};

}  // namespace vendaro
