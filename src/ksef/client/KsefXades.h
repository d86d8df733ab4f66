#pragma once
// The KSeF authentication request (AuthTokenRequest) with its enveloped
// XAdES-BES signature. The document is written directly in exclusive
// canonical form, so the digests are taken over the very strings that are sent.
#include "base/Exceptions.h"
#include "ksef/client/KsefApi.h"
#include "ksef/client/KsefCertificates.h"

#include <QDateTime>
#include <QString>

namespace vendaro {

VENDARO_EXCEPTION(EKsefXades, Exception);

enum TKsefSubjectIdentifierType { ksiCertificateSubject, ksiCertificateFingerprint };

QString SubjectIdentifierTypeText(TKsefSubjectIdentifierType type);
QString XmlEscape(const QString& text);
QString XadesTime(const QDateTime& utc);
QString AuthTokenRequestBody(const QString& challenge, const TKsefContextIdentifier& context,
                             TKsefSubjectIdentifierType subjectType);
QString AuthTokenRequestXml(const QString& challenge, const TKsefContextIdentifier& context,
                            TKsefSubjectIdentifierType subjectType);
QString AuthTokenRequestDocument(const QString& challenge, const TKsefContextIdentifier& context,
                                 TKsefSubjectIdentifierType subjectType);
QString XadesSignedProperties(const TKsefCertificateInfo& certificate, const QDateTime& signingTime,
                              bool declareNamespaces);
QString SignAuthTokenRequest(const QString& challenge, const TKsefContextIdentifier& context,
                             TKsefSubjectIdentifierType subjectType, const IKsefSignerPtr& signer,
                             const QDateTime& signingTime);

} // namespace vendaro
