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
// The XML-DSig signature method of the certificate's key; empty for a key
// other than RSA and ECDSA.
QString XadesSignatureMethod(const TKsefCertificateInfo& certificate);
// A document written in exclusive canonical form (the root's start tag with its
// namespace declarations, the content, the end tag) with an enveloped XAdES-BES
// signature as the root's last child. `signer` is not null and its key is one
// XadesSignatureMethod knows.
QString XadesSignEnveloped(const QString& rootOpen, const QString& content, const QString& rootClose,
                           const IKsefSignerPtr& signer, const QDateTime& signingTime);
// An enveloping XAdES-BES signature: the content, in exclusive canonical form,
// inside the signature's ds:Object of that Id, which the signature references.
QString XadesSignEnveloping(const QString& canonicalContent, const QString& objectId, const IKsefSignerPtr& signer,
                            const QDateTime& signingTime);
QString SignAuthTokenRequest(const QString& challenge, const TKsefContextIdentifier& context,
                             TKsefSubjectIdentifierType subjectType, const IKsefSignerPtr& signer,
                             const QDateTime& signingTime);

} // namespace vendaro
