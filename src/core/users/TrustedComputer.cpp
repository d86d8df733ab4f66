/*
 * Keeps this computer's trust entry in a protected registry value and converts the pieces it is
 * made of. Make derives the value's name and its entropy from the database scope, the user and the
 * registry key; Save writes the entry as JSON under them, and Load reads it back and deletes what
 * it cannot use. ConnectionScopeText supplies the scope, and the day-number functions carry the
 * end of validity through the JSON.
 */
#include "core/users/TrustedComputer.h"

#include "core/OutsideInput.h"
#include "core/users/UserCrypto.h"
#include "core/users/UserTwoFactor.h"
#include "platform/db/DbConnection.h"

#include <cmath>
#include <nlohmann/json.hpp>

namespace vendaro {

namespace {

// Binds the protected value to its place, so that a value copied under
// another name or key does not open.
const QString TrustedEntropyPrefix = QStringLiteral("Vendaro.ZaufanyKomputer.v1|");
constexpr int ValueNameLength = 32;
const QDate DayZero(1899, 12, 30);

// Makes a key written with and without a trailing backslash give the same path and the same
// entropy in Make.
QString WithoutTrailingBackslash(QString key)
{
    while (key.endsWith(u'\\'))
        key.chop(1);
    return key;
}

// A missing member and one of another type both give empty text, which IsEmpty then turns into an
// unusable entry.
QString JsonText(const nlohmann::json& object, const char* name)
{
    const auto it = object.find(name);
    if (it == object.end() || !it->is_string())
        return {};
    return QString::fromStdString(it->get<std::string>());
}

} // namespace

QString ConnectionScopeText(const TDbConnection* connection)
{
    if (!connection)
        return {};
    const TDbOpenParams& params = connection->Params();
    QString provider = connection->ProviderName().trimmed();
    // The connection's own provider name comes first; the one from the opening parameters is used
    // only when that is blank.
    if (provider.isEmpty())
        provider = params.ProviderName.trimmed();
    return (provider + u'|' + params.Server.trimmed() + u'|' + params.Database.trimmed()).toLower();
}

QString JsonAsciiString(const QString& text)
{
    static const char Hex[] = "0123456789abcdef";
    QString result;
    result.reserve(text.size() + 2);
    result.append(u'"');
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        if (u == u'"' || u == u'\\') {
            result.append(u'\\');
            result.append(c);
        } else if (u < 32 || u > 127) {
            result.append(QStringLiteral("\\u"));
            for (int shift = 12; shift >= 0; shift -= 4)
                result.append(QLatin1Char(Hex[(u >> shift) & 0xF]));
        } else {
            result.append(c);
        }
    }
    result.append(u'"');
    return result;
}

double DateTimeToDayNumber(const QDateTime& value)
{
    if (!value.isValid())
        return 0;
    const QDateTime local = value.toLocalTime();
    // Noon on 31.12.1899 gives 1.5: one whole day and half of the next.
    return double(DayZero.daysTo(local.date())) + local.time().msecsSinceStartOfDay() / 86400000.0;
}

QDateTime DayNumberToDateTime(double value)
{
    // 0 is the mark for no date, so midnight of day zero itself cannot be represented.
    if (value == 0 || !std::isfinite(value))
        return {};
    // Rounding down keeps the time part non-negative for dates before day zero: -0.25 gives day -1
    // and 0.75, that is 29.12.1899 18:00.
    const double days = std::floor(value);
    qint64 ms = std::llround((value - days) * 86400000.0);
    QDate date = DayZero.addDays(qint64(days));
    // Rounding to milliseconds can reach a full 24 hours, which is not a valid time of day, so it
    // is carried into the date.
    if (ms >= 86400000) {
        date = date.addDays(1);
        ms -= 86400000;
    }
    return QDateTime(date, QTime::fromMSecsSinceStartOfDay(int(ms)));
}

// ---------------------------------------------------------------------------
// Trusted-computer entries

bool TTrustedComputer::IsEmpty() const { return Selector.isEmpty() || Secret.isEmpty() || UserId == 0; }

QString TrustedComputerJson(const TTrustedComputer& entry)
{
    // Shortest exact decimal form of the day number.
    const QString validTo = QString::number(DateTimeToDayNumber(entry.ValidTo), 'g', 17);
    // The member names and version 1 must match what Load looks for; otherwise entries are deleted
    // at the next reading.
    return QStringLiteral("{\"v\":1,\"selector\":") + JsonAsciiString(entry.Selector) + QStringLiteral(",\"secret\":")
        + JsonAsciiString(entry.Secret) + QStringLiteral(",\"userId\":") + QString::number(entry.UserId)
        + QStringLiteral(",\"validTo\":") + validTo + u'}';
}

TTrustedComputerStore TTrustedComputerStore::Make(const QString& scope, int userId, const QString& registryKey)
{
    // This text enters both the name and the entropy, so changing its form makes values saved
    // earlier unreachable.
    const QString scopeKey = scope.trimmed().toLower() + u'|' + QString::number(userId);
    const QString key = WithoutTrailingBackslash(registryKey);
    TTrustedComputerStore store;
    store.FUserId = userId;
    // The name is the first 32 hexadecimal digits of a hash, which has a fixed length whatever the
    // scope contains.
    store.FValue = TProtectedRegistryValue::Make(key, TextSha256Hex(scopeKey).left(ValueNameLength),
                                                 (TrustedEntropyPrefix + key.toLower() + u'|' + scopeKey).toUtf8());
    return store;
}

bool TTrustedComputerStore::Load(TTrustedComputer& entry) const
{
    entry = TTrustedComputer();
    QString text;
    if (!FValue.LoadText(text))
        return false;
    const nlohmann::json json = ParseOutsidePlainJson(text.toStdString());
    text.fill(u'\0');
    if (json.is_object()) {
        const auto version = json.find("v");
        if (version != json.end() && version->is_number() && version->get<double>() == 1) {
            entry.Selector = JsonText(json, "selector");
            entry.Secret = JsonText(json, "secret");
            const auto user = json.find("userId");
            if (user != json.end() && user->is_number_integer())
                entry.UserId = user->get<int>();
            const auto validTo = json.find("validTo");
            if (validTo != json.end() && validTo->is_number())
                entry.ValidTo = DayNumberToDateTime(validTo->get<double>());
        }
    }
    // A missing end of validity does not reject the entry; a wrong version does, because its
    // fields were never filled.
    if (!entry.IsEmpty() && entry.UserId == FUserId)
        return true;
    entry = TTrustedComputer();
    Clear();
    return false;
}

void TTrustedComputerStore::Save(const TTrustedComputer& entry) const
{
    // An empty entry would be deleted by the next Load. The entry's UserId must also equal the
    // store's FUserId for Load to accept it.
    if (entry.IsEmpty())
        throw ETwoFactorError(QStringLiteral("Brak klucza zaufanego komputera."));
    FValue.SaveSecretText(TrustedComputerJson(entry));
}

void TTrustedComputerStore::Clear() const { FValue.Clear(); }

} // namespace vendaro
