/*
 * Declares the client that searches entities by NIP and fetches the start date of one entity. The
 * searches return TRegonEntity objects, and GetStartDate needs the Regon, EntityType and SilosId
 * of such an object, so a search normally comes first. The static methods build requests and read
 * answers without network access or object state, so they can be used on fixed texts.
 */
#pragma once
// REGON, the register of the statistical office, through its public SOAP service BIR 1.1.
// Every public operation is a session of its own: log in with the user key, query, log out.
#include "masterdata/registries/OnlineRegistry.h"

namespace vendaro {

inline const QString kRegonDefaultUrl =
    QStringLiteral("https://wyszukiwarkaregon.stat.gov.pl/wsBIR/UslugaBIRzewnPubl.svc");
inline const QString kRegonServiceName = QStringLiteral("REGON (GUS BIR)");

class TRegonClient : public IRegonClient, public IRegonReportClient {
public:
    static constexpr int kMaxBatch = 20;

    TRegonClient(const QString& userKey, const QString& serviceUrl = QString());

    const QString& UserKey() const { return FUserKey; }
    const QString& ServiceUrl() const { return FServiceUrl; }
    // Both timeouts are read at each request, so a change applies from the next one, including the
    // login and logout around a query.
    int ConnectionTimeout = 10000;
    int ResponseTimeout = 30000;

    QList<TRegonEntity> SearchByNip(const QString& nip) override;
    QList<TRegonEntity> SearchByNips(const QStringList& nips) override;
    // Returns this same object, so the pointer is valid only while the client lives.
    IRegonReportClient* AsReportClient() override { return this; }
    QDate GetStartDate(const TRegonEntity& entity) override;

    static QString StartDateReport(const QString& entityType, int silosId);
    static QDate ParseStartDate(const QString& xml);
    static QString BuildEnvelope(const QString& serviceUrl, const QString& operation, const QString& body);
    static QString ExtractEnvelope(const QString& response);
    static QString ElementText(const QString& xml, const QString& name, bool& found);
    static QString ElementText(const QString& xml, const QString& name);
    static QList<TRegonEntity> ParseSearchResult(const QString& xml);

private:
    QString CallRegon(const QString& operation, const QString& body, const QString& sessionId) const;
    QString CallInSession(const QString& operation, const QString& body) const;

    QString FUserKey;
    QString FServiceUrl;
};

}  // namespace vendaro
