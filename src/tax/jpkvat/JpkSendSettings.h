#pragma once
// Each company's settings for sending its JPK files: how an upload is
// authorised (authorisation data with the revenue of the return filed two
// years before, a qualified signature with a certificate of the program's
// certificate folder, or a signature made outside the program), the chosen
// certificate, that revenue and the gateway environment. One row per company.
#include "base/Exceptions.h"
#include "base/Money.h"
#include "gateways/JpkGateway.h"
#include "tax/jpkvat/JpkVatSubmission.h"

#include <QDateTime>
#include <QString>
#include <memory>

namespace vendaro {

class TCompanyRepository;
class TDbConnection;

VENDARO_EXCEPTION(EJpkSendSettingsError, Exception);

struct TJpkSendSettings {
    int CompanyId = 0;
    TJpkVatAuthMethod AuthMethod = jamNone;
    QString CertificateThumbprint;
    int RevenueYear = 0; // 0: no amount stored
    Money Revenue;
    TJpkEnvironment Environment = jgeProduction;
    QString ModifiedBy;
    QDateTime ModifiedAt;
    bool Stored = false;

    // Authorisation data, production, nothing stored.
    static TJpkSendSettings Defaults(int companyId);
    // The year of the return whose revenue authorises a sending on the day
    // (the invalid day: today): two years before.
    static int RevenueYearFor(const QDate& day);
    // Blanks dropped, a decimal comma or full stop, no thousands separators
    // left; an empty text is 0; a negative amount is refused.
    static bool TryParseAmount(const QString& text, Money& amount);
    // "1 234,50".
    static QString FormatAmount(Money amount);
    bool HasRevenueFor(int year) const { return RevenueYear != 0 && RevenueYear == year; }
};

// Where the user changes the settings, for the messages of the sending
// windows; empty until the window area names it at start.
QString JpkSendSettingsLocation();
void SetJpkSendSettingsLocation(const QString& location);

// The public administration's e-services portal where a user signs the
// metadata with a trusted profile: an installation setting, by default the
// official domain.
inline const QString kJpkEServicesPortalSetting = QStringLiteral("Instalacja/PortalUslugPublicznych");
inline const QString kJpkEServicesPortal = QStringLiteral("gov.pl");
QString JpkEServicesPortal();

class TJpkSendSettingsRepository {
public:
    explicit TJpkSendSettingsRepository(TDbConnection* connection);
    ~TJpkSendSettingsRepository();
    TJpkSendSettingsRepository(const TJpkSendSettingsRepository&) = delete;
    TJpkSendSettingsRepository& operator=(const TJpkSendSettingsRepository&) = delete;

    TCompanyRepository& Companies() const { return *FCompanies; }

    void CreateSchema();
    bool SchemaExists();
    // The stored row, or the defaults.
    TJpkSendSettings Get(int companyId);
    // Checks, updates the company's row or inserts it, and reads it back.
    void Save(TJpkSendSettings& settings, const QString& login);
    // The revenue for the authorisation data of a sending in `year`: the
    // settings' own amount, else the company's opening data.
    bool RevenueFor(const TJpkSendSettings& settings, int year, Money& amount, QString& source);

private:
    TDbConnection* FConnection;
    std::unique_ptr<TCompanyRepository> FCompanies;
};

} // namespace vendaro
