/*
 * Keeps one refresh token per NIP and environment as a protected value under a settings key. Save
 * packs the token and its expiry into JSON and encrypts it with entropy built from the
 * environment, the NIP and the fingerprint of the access data. TryLoad must be given the same
 * three to open it again, and returns a token only while it stays valid for the requested margin.
 * Remove and Exists work by value name alone.
 */
#include "ksef/session/KsefSessionStore.h"

#include "base/Format.h"
#include "core/JsonValues.h"
#include "core/OutsideInput.h"
#include "platform/DataProtection.h"

namespace vendaro {

TKsefSessionStore::TKsefSessionStore(const QString& key) : FKey(key)
{
    // Trailing separators are dropped, so "KSeF\Sesje\" and "KSeF\Sesje" address the same group.
    while (FKey.endsWith(u'\\') || FKey.endsWith(u'/'))
        FKey.chop(1);
}

QString TKsefSessionStore::Fingerprint(const TKsefCredentials& credentials)
{
    // ChangedAt goes in down to the millisecond: 5 March 2026 14:07:09.250 becomes
    // 20260305140709250. Saving the access data again therefore gives a new fingerprint even when
    // nothing else differs.
    QString text = Format(QStringLiteral("%d|%d|%s|%d|%s|%s"), KsefAuthMethodCode(credentials.Method), credentials.Id,
                          credentials.ChangedAt.toString(QStringLiteral("yyyyMMddHHmmsszzz")),
                          int(credentials.SubjectType), credentials.CertificateThumbprint.trimmed().toUpper(),
                          credentials.FTokenPreview);
    if (credentials.Method == kamKsefCertificate)
        text += u'|' + credentials.KsefCertificate.SerialNumber.trimmed().toUpper();
    return text;
}

QString TKsefSessionStore::ValueName(const QString& nip, TKsefEnvironment environment)
{
    // The fingerprint is not part of the name, so a token saved under new access data overwrites
    // the old entry instead of adding a second one.
    return KsefEnvironmentCode(environment) + u'-' + nip;
}

QByteArray TKsefSessionStore::Entropy(const QString& nip, TKsefEnvironment environment,
                                      const QString& fingerprint) const
{
    return (QStringLiteral("KSeF|") + KsefEnvironmentCode(environment) + u'|' + nip + u'|' + fingerprint).toUtf8();
}

void TKsefSessionStore::Save(const QString& nip, TKsefEnvironment environment, const QString& fingerprint,
                             const TKsefTokens& tokens)
{
    if (tokens.RefreshToken.IsEmpty())
        return;
    TKsefJson json = TKsefJson::object();
    json["refreshToken"] = tokens.RefreshToken.Value().toStdString();
    json["validUntil"] = tokens.RefreshToken.ValidUntil.toUTC()
                             .toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzzZ"))
                             .toStdString();
    std::string text = json.dump(-1, ' ', true);
    QString secret = QString::fromStdString(text);
    std::fill(text.begin(), text.end(), '\0');
    TProtectedRegistryValue::Make(FKey, ValueName(nip, environment), Entropy(nip, environment, fingerprint))
        .SaveSecretText(std::move(secret));
}

bool TKsefSessionStore::TryLoad(const QString& nip, TKsefEnvironment environment, const QString& fingerprint,
                                const QDateTime& utcNow, int marginSeconds, TKsefTokens& tokens)
{
    tokens = TKsefTokens();
    const TProtectedRegistryValue value =
        TProtectedRegistryValue::Make(FKey, ValueName(nip, environment), Entropy(nip, environment, fingerprint));
    QString text;
    if (!value.LoadText(text))
        return false;
    const TKsefJson json = ParseOutsideJson(text);
    text.fill(u'\0');
    QString token, validUntil;
    if (TryJsonString(json, "refreshToken", token) && TryJsonString(json, "validUntil", validUntil)) {
        QDateTime until = QDateTime::fromString(validUntil, Qt::ISODateWithMs);
        if (!until.isValid())
            until = QDateTime::fromString(validUntil, Qt::ISODate);
        // A time stored without a zone parses as local. It is relabelled as UTC, not converted:
        // 10:00 stays 10:00 UTC.
        if (until.isValid() && until.timeSpec() == Qt::LocalTime)
            until.setTimeSpec(Qt::UTC);
        if (until.isValid() && !token.isEmpty()) {
            tokens.RefreshToken.SetValue(token);
            tokens.RefreshToken.ValidUntil = until.toUTC();
        }
        token.fill(u'\0');
    }
    if (tokens.RefreshToken.IsValidFor(utcNow, marginSeconds))
        return true;
    // An entry that opened but holds no usable token, or one expiring within the margin, is
    // deleted, so later calls do not read it again.
    tokens = TKsefTokens();
    value.Clear();
    return false;
}

void TKsefSessionStore::Remove(const QString& nip, TKsefEnvironment environment)
{
    TProtectedRegistryValue::Make(FKey, ValueName(nip, environment), {}).Clear();
}

bool TKsefSessionStore::Exists(const QString& nip, TKsefEnvironment environment)
{
    return TProtectedRegistryValue::Make(FKey, ValueName(nip, environment), {}).Exists();
}

} // namespace vendaro
