#pragma once
#include "core/OutsideLimits.h"
#include "masterdata/whitelist/WhiteList.h"

#include <memory>

namespace vendaro {

// The address of the ministry's flat-file folder used when no other is set.
inline constexpr const char* kDefaultWhiteListBaseUrl = "https://plikplaski.mf.gov.pl/pliki/";
// The installation setting (section [Instalacja] of the program's settings)
// that names another address, for example a mirror or a test server.
inline constexpr const char* kWhiteListBaseUrlSetting = "Instalacja/AdresPlikuPlaskiegoMF";
// That setting from the program's settings file; empty when it is not set.
QString WhiteListBaseUrlFromSettings();

// Fetches the flat-file archive of one day into a local file.
class IWhiteListDownloader {
public:
    virtual ~IWhiteListDownloader() = default;
    // True when the archive was saved in `targetFile`; false when the server
    // has no file for the day. A failed or cancelled download leaves no file.
    virtual bool Download(const QDate& date, const QString& targetFile, const TWhiteListProgressProc& progress) = 0;
};

// The downloader over HTTPS (libcurl, TLS verified).
class TWhiteListHttpDownloader : public IWhiteListDownloader {
public:
    // An empty or blank address gives the default; a "/" is appended when missing.
    explicit TWhiteListHttpDownloader(const QString& baseUrl = {});

    static QString BuildUrl(const QString& baseUrl, const QDate& date);
    static QString ConnectionErrorMessage(const QString& details);

    bool Download(const QDate& date, const QString& targetFile, const TWhiteListProgressProc& progress) override;

    QString BaseUrl() const { return FBaseUrl; }
    int ConnectionTimeout() const { return FConnectionTimeout; }
    void SetConnectionTimeout(int ms) { FConnectionTimeout = ms; }
    // The longest time without a byte of the body, not a limit of the whole transfer.
    int ResponseTimeout() const { return FResponseTimeout; }
    void SetResponseTimeout(int ms) { FResponseTimeout = ms; }
    // The whole download and the largest file taken.
    THttpLimits Limits() const { return FLimits; }
    void SetLimits(const THttpLimits& limits) { FLimits = limits; }

private:
    QString FBaseUrl;
    int FConnectionTimeout = kHttpConnectTimeoutMs;
    int FResponseTimeout = 120000;
    THttpLimits FLimits = DefaultHttpLimits(hrkFile);
};

} // namespace vendaro
