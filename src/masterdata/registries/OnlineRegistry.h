#pragma once
// What the public registries (REGON, the VAT taxpayer list, CEIDG, VIES) answer,
// the interfaces their clients stand behind, and the small text helpers that the
// clients, the registry service and the modules reading registry data share.
#include "base/Exceptions.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>
#include <set>

namespace vendaro {

using TRegistryTextArray = QStringList;

struct TRegistryAddress {
    QString Street;
    QString BuildingNo;
    QString ApartmentNo;
    QString PostalCode;
    QString City;
    QString PostOffice;
    QString Commune;
    QString County;
    QString Voivodeship;

    QString Line1() const;
    QString Line2() const;
    bool IsEmpty() const;
};

struct TRegonEntity {
    QString Regon;
    QString Nip;
    QString NipStatus;
    QString Name;
    QString EntityType;  // "P" legal person, "F" natural person; others as delivered
    int SilosId = 0;
    QDate EndDate;       // null while active
    TRegistryAddress Address;

    bool IsActive() const { return !EndDate.isValid(); }
};

enum TVatListStatus { vlsNotFound, vlsActive, vlsExempt, vlsNotRegistered };

struct TVatWhiteListEntry {
    QString Nip;
    bool Found = false;
    TVatListStatus Status = vlsNotFound;
    QString Name;
    QString Regon;
    QString Krs;
    QString ResidenceAddress;
    QString WorkingAddress;
    QDate RegistrationLegalDate;
    QDate RemovalDate;
    TRegistryTextArray AccountNumbers;
    bool HasVirtualAccounts = false;
    QDate CheckDate;
    QString RequestId;
    QDateTime RequestDateTime;
    QString Error;

    QString Address() const;
    bool HasAccount(const QString& account) const;
};

struct TViesResult {
    QString CountryCode;
    QString VatNumber;
    bool Valid = false;
    QString Name;     // lines joined by CR LF
    QString Address;  // lines joined by CR LF
    QDateTime RequestDate;
    QString RequestIdentifier;

    QString FullNumber() const { return CountryCode + VatNumber; }
};

struct TCeidgBankruptcy {
    QString Kind;
    QDate Date;
};

struct TCeidgBan {
    QString Kind;
    QString Description;
    QString Period;
    QDate FinalDate;
};

struct TCeidgEntry {
    bool Found = false;
    QString Id;
    QString Name;
    QString FirstName;
    QString LastName;
    QString Nip;
    QString Regon;
    QString Status;
    QDate StartDate;
    QDate SuspensionDate;
    QDate ResumptionDate;
    QDate EndDate;
    QDate RemovalDate;
    TRegistryAddress Address;
    QString MainPkd;
    TRegistryTextArray PartnershipNips;
    TRegistryAddress CorrespondenceAddress;
    QString Phone;
    QString Email;
    QString Www;
    QString EDeliveryAddress;
    bool NipRevoked = false;
    bool NipInvalidated = false;
    QDate DeathDate;
    QList<TCeidgBankruptcy> Bankruptcies;
    QList<TCeidgBan> Bans;

    bool IsActive() const;
    bool HasRisk() const;
};

enum TNipRegistry { nrRegon, nrVat };
using TNipRegistries = std::set<TNipRegistry>;

struct TNipLookup {
    QString Nip;
    TNipRegistries Registries;
    bool RegonChecked = false;
    QList<TRegonEntity> RegonEntities;
    QString RegonError;
    bool VatChecked = false;
    TVatWhiteListEntry Vat;
    QString VatError;

    bool HasRegon() const { return !RegonEntities.isEmpty(); }
    TRegonEntity MainRegonEntity() const;
    bool HasError() const { return !RegonError.isEmpty() || !VatError.isEmpty(); }
    QString Summary() const;
};

// --- Client interfaces ---

class IRegonReportClient {
public:
    virtual ~IRegonReportClient() = default;
    virtual QDate GetStartDate(const TRegonEntity& entity) = 0;
};

class IRegonClient {
public:
    virtual ~IRegonClient() = default;
    virtual QList<TRegonEntity> SearchByNip(const QString& nip) = 0;
    virtual QList<TRegonEntity> SearchByNips(const QStringList& nips) = 0;
    // The optional second face of a REGON client; null when it cannot give start dates.
    virtual IRegonReportClient* AsReportClient() { return nullptr; }
};

class IVatWhiteListClient {
public:
    virtual ~IVatWhiteListClient() = default;
    virtual TVatWhiteListEntry SearchByNip(const QString& nip, const QDate& date) = 0;
    virtual QList<TVatWhiteListEntry> SearchByNips(const QStringList& nips, const QDate& date) = 0;
};

class ICeidgClient {
public:
    virtual ~ICeidgClient() = default;
    virtual TCeidgEntry SearchByNip(const QString& nip) = 0;
    virtual QList<TCeidgEntry> SearchPartners(const QString& nipSc) = 0;
};

class IViesClient {
public:
    virtual ~IViesClient() = default;
    virtual TViesResult CheckVat(const QString& countryCode, const QString& vatNumber,
                                 const QString& requesterCountryCode, const QString& requesterNumber) = 0;
};

using IRegonClientPtr = std::shared_ptr<IRegonClient>;
using IVatWhiteListClientPtr = std::shared_ptr<IVatWhiteListClient>;
using ICeidgClientPtr = std::shared_ptr<ICeidgClient>;
using IViesClientPtr = std::shared_ptr<IViesClient>;

// What the modules reading registry data ask of the session's online registry service.
// The service that talks to the registries implements it; tests give a fake.
class IOnlineRegistryService {
public:
    virtual ~IOnlineRegistryService() = default;
    // A CEIDG token is set.
    virtual bool CanUseCeidg() const = 0;
    virtual TCeidgEntry LookupCeidg(const QString& nip) = 0;
    // A null date asks for today.
    virtual TNipLookup LookupNip(const QString& nip, const TNipRegistries& registries, const QDate& date) = 0;
    // The start of the business, or a null date.
    virtual QDate RegonStartDate(const TRegonEntity& entity) = 0;
    virtual QList<TCeidgEntry> LookupCeidgPartners(const QString& nipSc) = 0;
};

// --- Errors ---

// Wrong input: no registry chosen, an invalid NIP, a country outside VIES, no VAT number.
class EOnlineRegistryError : public Exception {
public:
    using Exception::Exception;
};

// A registry that cannot be reached or answers with an error or unreadable content; a missing key or token.
class ERegistryServiceError : public EOnlineRegistryError {
public:
    using EOnlineRegistryError::EOnlineRegistryError;
};

// --- Text helpers ---

QString RegistryNipDigits(const QString& text);
bool IsValidRegistryNip(const QString& text);
QString FormatNipWithDashes(const QString& text);
QString VatPayerStatusText(TVatListStatus status);
TVatListStatus ParseVatStatus(const QString& text);
QString CeidgStatusText(const TCeidgEntry& entry);
QString ViesCountryCode(const QString& text);
// IsViesCountry (the 28 VIES codes, letter case ignored) lives with the tax identifiers; the
// registry code passes codes through ViesCountryCode first.
QString ViesVatNumber(const QString& country, const QString& number);
QString XmlEscapeText(const QString& text);
QString XmlDecodeEntities(const QString& text);
QDate ParseRegistryDate(const QString& text);
QString JoinNonEmpty(const QStringList& parts, const QString& separator);

int IndexOfNipLookup(const QList<TNipLookup>& lookups, const QString& nip);
int IndexOfWhiteListEntry(const QList<TVatWhiteListEntry>& entries, const QString& nip);
bool ContainsRegistryText(const TRegistryTextArray& texts, const QString& text);

}  // namespace vendaro
