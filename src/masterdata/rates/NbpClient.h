#pragma once
// The central bank's table A of average rates over its public JSON API.
#include "masterdata/rates/ExchangeRate.h"

#include <QByteArray>
#include <QString>
#include <vector>

namespace vendaro {

// The installation setting with the base address of the table A endpoint
// ("Instalacja/AdresKursowNbp" in the program's settings file); empty gives
// the bank's own address.
inline const QString NbpRatesAddressSetting = QStringLiteral("Instalacja/AdresKursowNbp");
inline const QString DefaultNbpBaseUrl = QStringLiteral("https://api.nbp.pl/api/exchangerates/tables/A/");
inline const QString NbpRatesHost = QStringLiteral("api.nbp.pl");
// The address the installation setting gives, trimmed; empty when unset.
QString ConfiguredNbpBaseUrl();

// One request's range, whole days, both included.
struct TNbpRange {
    QDate DateFrom;
    QDate DateTo;
};

// Strict "yyyy-mm-dd"; an invalid date for anything else.
QDate ParseNbpDate(const QString& text);

// Holds only its settings: one instance serves the main thread and workers at once.
class TNbpClient : public INbpRatesClient {
public:
    // The trimmed address, the bank's own when empty, always ending in "/".
    explicit TNbpClient(const QString& baseUrl = {});

    const QString& BaseUrl() const { return FBaseUrl; }
    int ConnectionTimeout() const { return FConnectionTimeout; }
    void SetConnectionTimeout(int ms) { FConnectionTimeout = ms; }
    int ResponseTimeout() const { return FResponseTimeout; }
    void SetResponseTimeout(int ms) { FResponseTimeout = ms; }

    // One request per 90 days, one after another; an error in any range ends
    // the whole download without a partial result.
    std::vector<TNbpTable> GetTables(const QDate& from, const QDate& to) override;

    static QString BuildUrl(const QString& baseUrl, const QDate& from, const QDate& to);
    static std::vector<TNbpRange> SplitRange(const QDate& from, const QDate& to);
    // Raises ENbpError "Nieprawidłowa odpowiedź serwera NBP: ..." for anything off.
    static std::vector<TNbpTable> ParseTables(const QString& json);
    static QString ConnectionErrorMessage(const QString& details);

private:
    // True with the body on 200, false on 404; ENbpError otherwise.
    bool FetchJson(const QString& url, QString& body) const;

    QString FBaseUrl;
    int FConnectionTimeout = 10000;
    int FResponseTimeout = 30000;
};

} // namespace vendaro
