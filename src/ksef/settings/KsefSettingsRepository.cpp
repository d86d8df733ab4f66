/*
 * Stores a company's KSeF setup over one database connection: the chosen environment and switches
 * in ksef_ustawienie, access data per environment in ksef_dostep, certificates with their private
 * keys in ksef_certyfikat. Tokens and keys are encrypted before they reach a query and decrypted
 * as rows are read. Activating or importing a certificate retires the previous active one of the
 * same company, environment and purpose in the same transaction. The obligation date and the
 * background switches need a settings row, so SetEnvironment has to run first; access data can be
 * saved without it.
 */
#include "ksef/settings/KsefSettingsRepository.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "core/FileEncryption.h"
#include "core/Logger.h"
#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "core/db/DbParams.h"
#include "ksef/client/KsefCrypto.h"
#include "ksef/client/KsefOfflineKey.h"
#include "ksef/settings/KsefSettingsSchema.h"
#include "masterdata/company/CompanyRepository.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"

namespace vendaro {

namespace {

// The key column klucz is left out on purpose: queries that need it append it themselves, and
// lists can be read without touching private keys. ReadStoredCertificate looks these columns up by
// name, so a column removed here breaks it.
const QString kCertificateColumns = QStringLiteral(
    "id, id_firma, srodowisko, stan, numer_wniosku, numer_seryjny, nazwa, certyfikat, wazny_od, wazny_do, wnioskowal, "
    "data_wniosku, komunikat, przeznaczenie, rodzaj_klucza, pochodzenie");

const QString kNeedSettings = QStringLiteral("Najpierw skonfiguruj KSeF firmy (środowisko i dane dostępowe).");
const QString kUnknownKey = QStringLiteral("Nieznany rodzaj klucza certyfikatu KSeF (wymagany RSA albo ECDSA P-256).");

QString DateTimeMinutes(const QDateTime& value) { return value.toString(QStringLiteral("yyyy-MM-dd HH:mm")); }

// Reads back what StoredUtc wrote. The column has no zone, so the stored date and time are
// labelled as UTC without shifting: 10:00 in the table becomes 10:00 UTC on a machine in any zone.
// Null gives an invalid QDateTime.
QDateTime UtcField(const TDbQuery& q, QStringView name)
{
    const TDbField f = q.FieldByName(name);
    if (f.IsNull())
        return {};
    const QDateTime v = f.AsDateTime();
    return v.isValid() ? QDateTime(v.date(), v.time(), Qt::UTC) : QDateTime();
}

// Used for values that are not UTC, such as the change times written from Clock::Now(). Null gives
// an invalid QDateTime, which callers can test with isValid().
QDateTime LocalField(const TDbQuery& q, QStringView name)
{
    const TDbField f = q.FieldByName(name);
    return f.IsNull() ? QDateTime() : f.AsDateTime();
}

// Certificate times are kept as their UTC wall-clock value.
QDateTime StoredUtc(const QDateTime& utc)
{
    // The result carries the UTC clock reading but no UTC label. A certificate that ends at
    // 12:00+02:00 is stored as plain 10:00, and UtcField puts the label back on reading.
    const QDateTime u = utc.toUTC();
    return QDateTime(u.date(), u.time());
}

} // namespace

bool TKsefSettingsRepository::IsSupportedProvider(const QString& provider)
{
    return provider.compare(u"SQL Server", Qt::CaseInsensitive) == 0
           || provider.compare(u"SQLite", Qt::CaseInsensitive) == 0;
}

// An empty token gives an empty string rather than encrypted nothing, so access data that uses
// another method stores an empty token column, and DecryptTokenSecret turns it back into an empty
// secret.
QString TKsefSettingsRepository::EncryptTokenSecret(const TKsefSecret& token)
{
    if (token.IsEmpty())
        return {};
    QByteArray plain = token.RevealUtf8();
    // The plain bytes are wiped on both ways out, since an exception from encryption would
    // otherwise leave the token in freed memory.
    try {
        const QString result = EncodeBase64(TFileEncryption::Encrypt(plain));
        TKsefSecret::Wipe(plain);
        return result;
    } catch (...) {
        TKsefSecret::Wipe(plain);
        throw;
    }
}

// The reverse of EncryptTokenSecret. The optional preview is cleared before anything can fail, so
// a caller never keeps the preview of an earlier token after an empty value or an exception.
TKsefSecret TKsefSettingsRepository::DecryptTokenSecret(const QString& encrypted, QString* preview)
{
    if (preview)
        preview->clear();
    if (encrypted.isEmpty())
        return {};
    QByteArray plain;
    try {
        // Decoding and decrypting share one handler: whichever of them raises an Exception, the
        // user gets the same advice to enter the token again, with the original message appended.
        plain = TFileEncryption::Decrypt(DecodeBase64(encrypted));
    } catch (const Exception& e) {
        throw EKsefSettingsError(QStringLiteral("Nie można odczytać zapisanego tokena KSeF (dane uszkodzone lub zapisane "
                                                "innym programem) - wpisz token ponownie. ")
                                 + e.Message());
    }
    TKsefSecret secret;
    try {
        secret = TKsefSecret::FromUtf8(plain);
        // The preview is made from the decrypted bytes while they still exist, which is why both
        // results come from one call and no preview has to be stored in the database.
        if (preview)
            *preview = TKsefCredentials::PreviewOf(plain);
    } catch (...) {
        TKsefSecret::Wipe(plain);
        throw;
    }
    TKsefSecret::Wipe(plain);
    return secret;
}

// The plain-string forms of the two methods above; they go through TKsefSecret, so the handling of
// empty tokens and the wiping of the byte buffer stay in one place.
QString TKsefSettingsRepository::EncryptToken(const QString& token)
{
    return EncryptTokenSecret(TKsefSecret::FromString(token));
}

QString TKsefSettingsRepository::DecryptToken(const QString& encrypted) { return DecryptTokenSecret(encrypted).Reveal(); }

// Unlike an empty token, an empty key is an error: a certificate row without its private key could
// not be used for signing.
QString TKsefSettingsRepository::EncryptCertificateKey(const QByteArray& keyBlob)
{
    if (keyBlob.isEmpty())
        throw EKsefSettingsError(QStringLiteral("Brak klucza certyfikatu KSeF do zapisu."));
    return EncodeBase64(TFileEncryption::Encrypt(keyBlob));
}

QByteArray TKsefSettingsRepository::DecryptCertificateKey(const QString& encrypted)
{
    // A blank column means the key was never stored, which is told apart from a key that is
    // present but cannot be decrypted. Both end in EKsefSettingsError, so callers asking for a key
    // need just one handler.
    if (encrypted.trimmed().isEmpty())
        throw EKsefSettingsError(
            QStringLiteral("Brak klucza certyfikatu KSeF w bazie - wczytaj certyfikat ponownie albo zamów nowy."));
    try {
        return TFileEncryption::Decrypt(DecodeBase64(encrypted));
    } catch (const Exception& e) {
        throw EKsefSettingsError(QStringLiteral("Nie można odczytać klucza certyfikatu KSeF (dane uszkodzone lub "
                                                "zapisane innym programem) - wczytaj certyfikat ponownie albo zamów "
                                                "nowy. ")
                                 + e.Message());
    }
}

TKsefSettingsRepository::TKsefSettingsRepository(TDbConnection* connection) : FConnection(connection)
{
    // The null check has to come before ConnectionProviderName, which is given the dereferenced
    // pointer. The provider is checked next, so an unsupported database is refused before any
    // migration is registered.
    if (!connection)
        throw EArgumentNilError(QStringLiteral("Repozytorium ustawień KSeF wymaga połączenia z bazą danych."));
    const QString provider = ConnectionProviderName(*connection);
    if (!IsSupportedProvider(provider))
        throw EKsefSettingsError(
            Format(QStringLiteral("Ustawienia KSeF są obsługiwane w bazach SQL Server i SQLite (wybrano: %s)."), provider));
    // Registration happens here so that CreateSchema can later ask the migrator for the KSeF
    // module by name; the constructor itself does not call the migrator to run it.
    RegisterKsefSettingsMigrations();
    try {
        FCompanies = std::make_unique<TCompanyRepository>(*connection);
    } catch (const ECompanyError& e) {
        // A company repository error is passed on as EKsefSettingsError, so code that opens the
        // KSeF settings does not have to know about ECompanyError.
        throw EKsefSettingsError(e.Message());
    }
}

// Defined here, where TCompanyRepository is a complete type, as the smart pointer that holds it
// needs for deletion.
TKsefSettingsRepository::~TKsefSettingsRepository() = default;

// True only when the company tables and all three KSeF tables are present. A partly created schema
// counts as missing.
bool TKsefSettingsRepository::SchemaExists()
{
    return FCompanies->SchemaExists() && TableExists(*FConnection, QStringLiteral("ksef_ustawienie"))
           && TableExists(*FConnection, QStringLiteral("ksef_dostep"))
           && TableExists(*FConnection, QStringLiteral("ksef_certyfikat"));
}

// The company tables come first because the KSeF rows are tied to companies by id_firma. A failure
// there stops the call before the KSeF module is migrated.
void TKsefSettingsRepository::CreateSchema()
{
    try {
        FCompanies->CreateSchema();
    } catch (const ECompanyError& e) {
        throw EKsefSettingsError(e.Message());
    }
    QString error;
    if (!TDbMigrator::Global().MigrateModule(*FConnection, kKsefMigrationModule, error))
        throw EKsefSettingsError(error);
}

// Commit is reached only if the body returns normally. An exception from it passes through to the
// caller and leaves the changes uncommitted, so a body reports failure by throwing, not by
// returning early.
void TKsefSettingsRepository::InTransaction(const std::function<void()>& body)
{
    TDbTransaction transaction(*FConnection);
    body();
    transaction.Commit();
}

// Called by the methods that write to an environment chosen by the caller. It only translates the
// exception type and keeps the message.
void TKsefSettingsRepository::CheckEnvironment(TKsefEnvironment environment)
{
    try {
        EnsureKsefEnvironmentAvailable(environment);
    } catch (const EKsefEnvironment& e) {
        throw EKsefSettingsError(e.Message());
    }
}

// Gate for operations that need a real company. It returns the loaded company so that callers can
// use its name and NIP in the log without a second query.
TCompany TKsefSettingsRepository::RequireCompany(int companyId)
{
    TCompany company;
    // Id 0 stands for no company chosen and is refused without asking the database.
    if (companyId == 0 || !FCompanies->FindById(companyId, company))
        throw EKsefSettingsError(Format(QStringLiteral("Firma o identyfikatorze %d nie istnieje - wybierz firmę."), companyId));
    if (company.Nip.trimmed().isEmpty())
        throw EKsefSettingsError(
            Format(QStringLiteral("%s nie ma numeru NIP - KSeF dotyczy tylko firm z NIP-em."), company.ShortName));
    return company;
}

// The setters below use a plain UPDATE, which changes no rows and reports nothing when the company
// has no settings row. This check turns that silent case into a message asking the user to
// configure KSeF first.
void TKsefSettingsRepository::RequireSettingsRow(int companyId)
{
    TKsefEnvironment environment;
    if (!TryGetEnvironment(companyId, environment))
        throw EKsefSettingsError(kNeedSettings);
}

// Returns 0 when the company has no access data in that environment. SaveCredentials calls it
// twice: first to choose between UPDATE and INSERT, then to learn the id of the row it wrote.
int TKsefSettingsRepository::CredentialsId(int companyId, TKsefEnvironment environment)
{
    TDbQuery q(*FConnection,
               QStringLiteral("SELECT id FROM ksef_dostep WHERE id_firma = :id_firma AND srodowisko = :srodowisko"));
    SetParamInteger(q, u"id_firma", companyId);
    SetParamText(q, u"srodowisko", KsefEnvironmentCode(environment));
    q.Open();
    return q.Eof() ? 0 : q.FieldByName(u"id").AsInteger();
}

// Expects the query to stand on a row. An undecryptable token makes the whole read throw, so the
// caller does not get access data that looks complete but lacks its token. KsefCertificate is not
// filled here; FindCredentials adds it.
TKsefCredentials TKsefSettingsRepository::ReadCredentials(const TDbQuery& q)
{
    TKsefCredentials c;
    c.Id = q.FieldByName(u"id").AsInteger();
    c.CompanyId = q.FieldByName(u"id_firma").AsInteger();
    c.Environment = ParseKsefEnvironment(q.FieldByName(u"srodowisko").AsString());
    c.Method = KsefAuthMethodFromCode(q.FieldByName(u"metoda").AsInteger());
    QString preview;
    const TKsefSecret token = DecryptTokenSecret(q.FieldByName(u"token").AsString(), &preview);
    c.AssignToken(token, preview);
    c.CertificateThumbprint = q.FieldByName(u"certyfikat_odcisk").AsString();
    c.SubjectType = KsefSubjectIdentifierFromCode(q.FieldByName(u"identyfikator_podmiotu").AsInteger());
    c.ChangedBy = q.FieldByName(u"zmienil").AsString();
    c.ChangedAt = LocalField(q, u"data_zmiany");
    return c;
}

// Expects the query to stand on a row that has the columns of kCertificateColumns. With withKey
// the query must also select klucz, and a missing or unreadable key throws; without it KeyBlob
// stays empty and nothing is decrypted.
TKsefStoredOfflineCertificate TKsefSettingsRepository::ReadStoredCertificate(const TDbQuery& q, bool withKey)
{
    TKsefStoredOfflineCertificate c;
    c.Id = q.FieldByName(u"id").AsInteger();
    c.CompanyId = q.FieldByName(u"id_firma").AsInteger();
    c.Environment = ParseKsefEnvironment(q.FieldByName(u"srodowisko").AsString());
    c.State = KsefOfflineCertificateStateFromCode(q.FieldByName(u"stan").AsInteger());
    c.ReferenceNumber = q.FieldByName(u"numer_wniosku").AsString();
    c.SerialNumber = NormalizeCertificateSerial(q.FieldByName(u"numer_seryjny").AsString());
    c.Name = q.FieldByName(u"nazwa").AsString();
    const QString der = q.FieldByName(u"certyfikat").AsString();
    // An enrolment that still waits for its certificate has no certificate text, and that is read
    // as an empty byte array.
    c.CertificateDer = der.isEmpty() ? QByteArray() : DecodeBase64(der);
    c.ValidFrom = UtcField(q, u"wazny_od");
    c.ValidTo = UtcField(q, u"wazny_do");
    c.RequestedBy = q.FieldByName(u"wnioskowal").AsString();
    c.RequestedAt = LocalField(q, u"data_wniosku");
    c.Message = q.FieldByName(u"komunikat").AsString();
    c.Purpose = KsefCertificatePurposeFromCode(q.FieldByName(u"przeznaczenie").AsInteger());
    c.KeyAlgorithm = KsefKeyAlgorithmFromCode(q.FieldByName(u"rodzaj_klucza").AsInteger());
    c.Origin = KsefCertificateOriginFromCode(q.FieldByName(u"pochodzenie").AsInteger());
    if (withKey)
        c.KeyBlob = DecryptCertificateKey(q.FieldByName(u"klucz").AsString());
    return c;
}

// Finds the newest row in one state: rows come by descending id and just the first is read, so of
// ids 4 and 9 the result is 9. The output is reset first, so after false it holds a default object
// and not the previous certificate.
bool TKsefSettingsRepository::FindCertificateInState(int companyId, TKsefEnvironment environment,
                                                     TKsefCertificateType purpose, TKsefOfflineCertificateState state,
                                                     bool withKey, TKsefStoredOfflineCertificate& certificate)
{
    certificate = TKsefStoredOfflineCertificate();
    TDbQuery q(*FConnection, QStringLiteral("SELECT ") + kCertificateColumns
                                 + QStringLiteral(", klucz FROM ksef_certyfikat WHERE id_firma = :id_firma AND "
                                                  "srodowisko = :srodowisko AND przeznaczenie = :przeznaczenie AND "
                                                  "stan = :stan ORDER BY id DESC"));
    SetParamInteger(q, u"id_firma", companyId);
    SetParamText(q, u"srodowisko", KsefEnvironmentCode(environment));
    SetParamInteger(q, u"przeznaczenie", KsefCertificatePurposeCode(purpose));
    SetParamInteger(q, u"stan", KsefOfflineCertificateStateCode(state));
    q.Open();
    if (q.Eof())
        return false;
    certificate = ReadStoredCertificate(q, withKey);
    return true;
}

// Finds the active login certificate but leaves its key encrypted in EncryptedKey. Access data can
// therefore be read, shown and validated without decrypting the key. When there is no active
// certificate a default object is returned, not an error.
TKsefAuthCertificate TKsefSettingsRepository::FindAuthCertificate(int companyId, TKsefEnvironment environment)
{
    TKsefAuthCertificate result;
    TDbQuery q(*FConnection, QStringLiteral("SELECT ") + kCertificateColumns
                                 + QStringLiteral(", klucz FROM ksef_certyfikat WHERE id_firma = :id_firma AND "
                                                  "srodowisko = :srodowisko AND przeznaczenie = :przeznaczenie AND "
                                                  "stan = :stan ORDER BY id DESC"));
    SetParamInteger(q, u"id_firma", companyId);
    SetParamText(q, u"srodowisko", KsefEnvironmentCode(environment));
    SetParamInteger(q, u"przeznaczenie", KsefCertificatePurposeCode(kctAuthentication));
    SetParamInteger(q, u"stan", KsefOfflineCertificateStateCode(kosActive));
    q.Open();
    if (q.Eof())
        return result;
    // Read without the key on purpose; the encrypted text is copied from the same row below,
    // before the query goes away.
    const TKsefStoredOfflineCertificate c = ReadStoredCertificate(q, false);
    result.Id = c.Id;
    result.SerialNumber = c.SerialNumber;
    result.Name = c.Name;
    result.CertificateDer = c.CertificateDer;
    result.KeyAlgorithm = c.KeyAlgorithm;
    result.Origin = c.Origin;
    result.ValidFrom = c.ValidFrom;
    result.ValidTo = c.ValidTo;
    result.EncryptedKey = q.FieldByName(u"klucz").AsString();
    return result;
}

// Moves the active rows (state 2) of the same company, environment and purpose to state 3 and
// notes the serial number that replaced them. With rows 7 and 9 and keepId 9, an active row 7
// becomes 3 and row 9 is untouched. A keepId of 0 spares none.
void TKsefSettingsRepository::SupersedeActiveCertificates(int companyId, TKsefEnvironment environment,
                                                          TKsefCertificateType purpose, int keepId,
                                                          const QString& serial)
{
    // The state numbers are written into the SQL here, while the reading methods take theirs from
    // KsefOfflineCertificateStateCode, so a change to one has to be made in the other as well.
    TDbQuery q(*FConnection, QStringLiteral("UPDATE ksef_certyfikat SET stan = 3, komunikat = :komunikat WHERE id_firma "
                                            "= :id_firma AND srodowisko = :srodowisko AND przeznaczenie = "
                                            ":przeznaczenie AND stan = 2 AND id <> :id"));
    SetParamText(q, u"komunikat", QStringLiteral("Zastąpiony certyfikatem ") + serial.trimmed() + QStringLiteral("."));
    SetParamInteger(q, u"id_firma", companyId);
    SetParamText(q, u"srodowisko", KsefEnvironmentCode(environment));
    SetParamInteger(q, u"przeznaczenie", KsefCertificatePurposeCode(purpose));
    SetParamInteger(q, u"id", keepId);
    q.ExecSQL();
}

bool TKsefSettingsRepository::TryGetEnvironment(int companyId, TKsefEnvironment& environment)
{
    TDbQuery q(*FConnection, QStringLiteral("SELECT srodowisko FROM ksef_ustawienie WHERE id_firma = :id_firma"));
    SetParamInteger(q, u"id_firma", companyId);
    q.Open();
    // Without a settings row the output is still set, to the test environment. The return value is
    // what tells a chosen test environment from no choice at all.
    if (q.Eof()) {
        environment = keTest;
        return false;
    }
    environment = ParseKsefEnvironment(q.FieldByName(u"srodowisko").AsString());
    return true;
}

// Returns false when the settings row is missing, even if access data was saved for the company.
// On success Credentials holds an entry for those environments that have access data, not just for
// the selected one.
bool TKsefSettingsRepository::FindSettings(int companyId, TKsefCompanySettings& settings)
{
    settings = TKsefCompanySettings();
    {
        // The inner scope ends this query before FindCredentials runs its own on the same
        // connection.
        TDbQuery q(*FConnection, QStringLiteral("SELECT srodowisko, zmienil, data_zmiany, obowiazek_od, wysylka_w_tle, "
                                                "pobieranie_w_tle FROM ksef_ustawienie WHERE id_firma = :id_firma"));
        SetParamInteger(q, u"id_firma", companyId);
        q.Open();
        if (q.Eof())
            return false;
        settings.CompanyId = companyId;
        settings.Environment = ParseKsefEnvironment(q.FieldByName(u"srodowisko").AsString());
        settings.ChangedBy = q.FieldByName(u"zmienil").AsString();
        settings.ChangedAt = LocalField(q, u"data_zmiany");
        const QDateTime obligation = LocalField(q, u"obowiazek_od");
        // Null becomes an invalid QDate, meaning that no date was set for this company and the
        // general deadline applies.
        settings.ObligationFrom = obligation.isValid() ? obligation.date() : QDate();
        settings.AutoSend = q.FieldByName(u"wysylka_w_tle").AsInteger() != 0;
        settings.AutoDownload = q.FieldByName(u"pobieranie_w_tle").AsInteger() != 0;
    }
    for (TKsefEnvironment environment : AllKsefEnvironments()) {
        TKsefCredentials credentials;
        if (FindCredentials(companyId, environment, credentials))
            settings.Credentials.push_back(credentials);
    }
    return true;
}

// Choosing the environment that is already set does nothing: no write, no new change time and no
// log line. The environment and the company are checked before that, so a bad id is reported even
// then.
void TKsefSettingsRepository::SetEnvironment(int companyId, TKsefEnvironment environment, const QString& user)
{
    CheckEnvironment(environment);
    const TCompany company = RequireCompany(companyId);
    TKsefEnvironment old;
    const bool exists = TryGetEnvironment(companyId, old);
    if (exists && old == environment)
        return;
    InTransaction([&] {
        // The INSERT names just four columns and leaves the obligation date and both background
        // switches to the table's defaults. The UPDATE keeps the values these already have.
        TDbQuery q(*FConnection, exists ? QStringLiteral("UPDATE ksef_ustawienie SET srodowisko = :srodowisko, zmienil = "
                                                         ":zmienil, data_zmiany = :data_zmiany WHERE id_firma = :id_firma")
                                        : QStringLiteral("INSERT INTO ksef_ustawienie (id_firma, srodowisko, zmienil, "
                                                         "data_zmiany) VALUES (:id_firma, :srodowisko, :zmienil, "
                                                         ":data_zmiany)"));
        SetParamInteger(q, u"id_firma", companyId);
        SetParamText(q, u"srodowisko", KsefEnvironmentCode(environment));
        SetParamText(q, u"zmienil", user.trimmed());
        SetParamDate(q, u"data_zmiany", Clock::Now());
        q.ExecSQL();
    });
    // Logged after the commit, so a failed write leaves no line claiming the change. Moving an
    // existing company to another environment is a warning, because its later KSeF traffic goes
    // elsewhere; the first choice is plain information.
    if (exists)
        LogWarningFmt(QStringLiteral("KSeF: zmiana środowiska firmy %s (NIP %s) z %s na %s - %s."), company.ShortName,
                      company.Nip, KsefEnvironmentCode(old), KsefEnvironmentCode(environment), user.trimmed());
    else
        LogInfoFmt(QStringLiteral("KSeF: firma %s (NIP %s) - wybrano środowisko %s - %s."), company.ShortName,
                   company.Nip, KsefEnvironmentCode(environment), user.trimmed());
}

void TKsefSettingsRepository::SetObligationFrom(int companyId, const QDate& date, const QString& user)
{
    const TCompany company = RequireCompany(companyId);
    RequireSettingsRow(companyId);
    // An invalid date skips the range check, as it stands for returning to the general deadline. A
    // valid one must lie between the two KSeF dates, both of them included.
    if (date.isValid() && (date < KsefLargeTaxpayerObligationDate() || date > KsefLatestObligationDate()))
        throw EKsefSettingsError(QStringLiteral("Data obowiązku KSeF musi przypadać od 1.02.2026."));
    TDbQuery q(*FConnection,
               QStringLiteral("UPDATE ksef_ustawienie SET obowiazek_od = :obowiazek_od WHERE id_firma = :id_firma"));
    SetParamDate(q, u"obowiazek_od", date);
    SetParamInteger(q, u"id_firma", companyId);
    q.ExecSQL();
    LogInfoFmt(QStringLiteral("KSeF: firma %s (NIP %s) - obowiązek wystawiania faktur w KSeF od %s - %s."),
               company.ShortName, company.Nip,
               date.isValid() ? date.toString(QStringLiteral("yyyy-MM-dd")) : QStringLiteral("terminu ogólnego"),
               user.trimmed());
}

// Like SetObligationFrom, this leaves zmienil and data_zmiany alone, so those columns keep
// describing the last choice of environment. Who flipped the switch is recorded in the log only.
void TKsefSettingsRepository::SetAutoSend(int companyId, bool enabled, const QString& user)
{
    const TCompany company = RequireCompany(companyId);
    RequireSettingsRow(companyId);
    TDbQuery q(*FConnection,
               QStringLiteral("UPDATE ksef_ustawienie SET wysylka_w_tle = :wysylka_w_tle WHERE id_firma = :id_firma"));
    // Stored as 1 or 0; FindSettings reads any other number than 0 as switched on.
    SetParamInteger(q, u"wysylka_w_tle", enabled ? 1 : 0);
    SetParamInteger(q, u"id_firma", companyId);
    q.ExecSQL();
    LogInfoFmt(QStringLiteral("KSeF: firma %s (NIP %s) - wysyłka faktur w tle %s - %s."), company.ShortName, company.Nip,
               enabled ? QStringLiteral("włączona") : QStringLiteral("wyłączona"), user.trimmed());
}

// Works like SetAutoSend on its own column, so sending and downloading in the background can be
// switched independently.
void TKsefSettingsRepository::SetAutoDownload(int companyId, bool enabled, const QString& user)
{
    const TCompany company = RequireCompany(companyId);
    RequireSettingsRow(companyId);
    TDbQuery q(*FConnection, QStringLiteral("UPDATE ksef_ustawienie SET pobieranie_w_tle = :pobieranie_w_tle WHERE "
                                            "id_firma = :id_firma"));
    SetParamInteger(q, u"pobieranie_w_tle", enabled ? 1 : 0);
    SetParamInteger(q, u"id_firma", companyId);
    q.ExecSQL();
    LogInfoFmt(QStringLiteral("KSeF: firma %s (NIP %s) - pobieranie faktur w tle %s - %s."), company.ShortName,
               company.Nip, enabled ? QStringLiteral("włączone") : QStringLiteral("wyłączone"), user.trimmed());
}

// Reads the access data of one company and environment. False leaves a default object in
// credentials, while an unreadable token raises an exception, so "not configured" and "damaged"
// stay apart.
bool TKsefSettingsRepository::FindCredentials(int companyId, TKsefEnvironment environment,
                                              TKsefCredentials& credentials)
{
    credentials = TKsefCredentials();
    {
        TDbQuery q(*FConnection, QStringLiteral("SELECT id, id_firma, srodowisko, metoda, token, certyfikat_odcisk, "
                                                "identyfikator_podmiotu, zmienil, data_zmiany FROM ksef_dostep WHERE "
                                                "id_firma = :id_firma AND srodowisko = :srodowisko"));
        SetParamInteger(q, u"id_firma", companyId);
        SetParamText(q, u"srodowisko", KsefEnvironmentCode(environment));
        q.Open();
        if (q.Eof())
            return false;
        credentials = ReadCredentials(q);
    }
    // Done after the inner scope has ended the first query. The login certificate lives in
    // ksef_certyfikat and is looked up by state, so replacing it takes effect here without saving
    // the access data again. True can still come with an empty certificate when none is active.
    if (credentials.Method == kamKsefCertificate)
        credentials.KsefCertificate = FindAuthCertificate(companyId, environment);
    return true;
}

// Validates and writes the access data, then updates the caller's object to match the stored row.
// Checks and encryption come before the transaction, so a refusal there leaves the database as it
// was.
void TKsefSettingsRepository::SaveCredentials(TKsefCredentials& credentials, const QString& user)
{
    // The certificate is looked up again instead of being taken from the caller, so validation
    // judges the one that is active in the database now. For other methods it is emptied.
    credentials.KsefCertificate = credentials.Method == kamKsefCertificate
                                      ? FindAuthCertificate(credentials.CompanyId, credentials.Environment)
                                      : TKsefAuthCertificate();
    const QString invalid = ValidateKsefCredentials(credentials);
    if (!invalid.isEmpty())
        throw EKsefSettingsError(invalid);
    CheckEnvironment(credentials.Environment);
    RequireCompany(credentials.CompanyId);
    // Only the data of the chosen method is kept. Saving with a certificate method overwrites a
    // previously stored token with an empty one, and saving with a token clears the thumbprint.
    const TKsefSecret token = credentials.Method == kamToken ? credentials.FToken : TKsefSecret();
    const QString preview = credentials.Method == kamToken ? credentials.FTokenPreview : QString();
    const QString thumbprint =
        credentials.Method == kamCertificate ? NormalizeThumbprint(credentials.CertificateThumbprint) : QString();
    const int existing = CredentialsId(credentials.CompanyId, credentials.Environment);
    // An object loaded as row 5 and then pointed at another environment finds row 8 or 0 there,
    // and neither equals 5, so it is refused. An object with Id 0 is accepted, and overwrites the
    // row if one already exists for that company and environment.
    if (credentials.Id != 0 && credentials.Id != existing)
        throw EKsefSettingsError(
            QStringLiteral("Danych dostępowych nie można przenieść do innej firmy ani innego środowiska."));
    const QString encrypted = EncryptTokenSecret(token);
    // Taken once, so the column and ChangedAt below get the same moment.
    // TKsefSessionStore::Fingerprint includes ChangedAt, so after a save a session remembered
    // under the earlier access data no longer matches.
    const QDateTime now = Clock::Now();
    InTransaction([&] {
        TDbQuery q(*FConnection,
                   existing != 0
                       ? QStringLiteral("UPDATE ksef_dostep SET metoda = :metoda, token = :token, certyfikat_odcisk = "
                                        ":certyfikat_odcisk, identyfikator_podmiotu = :identyfikator_podmiotu, zmienil "
                                        "= :zmienil, data_zmiany = :data_zmiany WHERE id = :id")
                       : QStringLiteral("INSERT INTO ksef_dostep (id_firma, srodowisko, metoda, token, "
                                        "certyfikat_odcisk, identyfikator_podmiotu, zmienil, data_zmiany) VALUES "
                                        "(:id_firma, :srodowisko, :metoda, :token, :certyfikat_odcisk, "
                                        ":identyfikator_podmiotu, :zmienil, :data_zmiany)"));
        // One block of parameters serves both statements; the id matters to the UPDATE, the
        // company and environment to the INSERT.
        SetParamInteger(q, u"id", existing);
        SetParamInteger(q, u"id_firma", credentials.CompanyId);
        SetParamText(q, u"srodowisko", KsefEnvironmentCode(credentials.Environment));
        SetParamInteger(q, u"metoda", KsefAuthMethodCode(credentials.Method));
        SetParamMemo(q, u"token", encrypted);
        SetParamText(q, u"certyfikat_odcisk", thumbprint);
        SetParamInteger(q, u"identyfikator_podmiotu", KsefSubjectIdentifierCode(credentials.SubjectType));
        SetParamText(q, u"zmienil", user.trimmed());
        SetParamDate(q, u"data_zmiany", now);
        q.ExecSQL();
    });
    // Read back by company and environment, which gives the new id after an INSERT and the same id
    // after an UPDATE. The object is changed only after the commit, so a failed write does not
    // leave it with an id or time that was not stored.
    credentials.Id = CredentialsId(credentials.CompanyId, credentials.Environment);
    credentials.AssignToken(token, preview);
    credentials.CertificateThumbprint = thumbprint;
    credentials.ChangedBy = user.trimmed();
    credentials.ChangedAt = now;
    LogInfoFmt(QStringLiteral("KSeF: zapisano dane dostępowe firmy %d, środowisko %s, metoda: %s%s - %s."),
               credentials.CompanyId, KsefEnvironmentCode(credentials.Environment),
               KsefAuthMethodName(credentials.Method),
               credentials.Method == kamKsefCertificate
                   ? QStringLiteral(" (certyfikat ") + credentials.KsefCertificate.SerialNumber + QStringLiteral(")")
                   : QString(),
               user.trimmed());
}

// Removes the access data of one environment only. The settings row and the stored certificates
// stay, and deleting access data that does not exist is not an error.
void TKsefSettingsRepository::DeleteCredentials(int companyId, TKsefEnvironment environment)
{
    RequireCompany(companyId);
    TDbQuery q(*FConnection,
               QStringLiteral("DELETE FROM ksef_dostep WHERE id_firma = :id_firma AND srodowisko = :srodowisko"));
    SetParamInteger(q, u"id_firma", companyId);
    SetParamText(q, u"srodowisko", KsefEnvironmentCode(environment));
    q.ExecSQL();
}

// Records a certificate request in state 1 together with its private key. The key has to be stored
// now, because the certificate arrives later through ActivateCertificate, which does not receive a
// key and leaves this column alone.
int TKsefSettingsRepository::SaveEnrollment(int companyId, TKsefEnvironment environment, TKsefCertificateType purpose,
                                            const QString& referenceNumber, const QString& name,
                                            const QByteArray& keyBlob, const QString& user)
{
    CheckEnvironment(environment);
    RequireCompany(companyId);
    if (referenceNumber.trimmed().isEmpty() || keyBlob.isEmpty())
        throw EKsefSettingsError(QStringLiteral("Wniosek o certyfikat KSeF wymaga numeru wniosku i klucza."));
    // The algorithm is read from the key itself rather than passed in, so the stored rodzaj_klucza
    // cannot disagree with the key.
    const TKsefKeyAlgorithm algorithm = TKsefOfflineKey::BlobAlgorithm(keyBlob);
    if (algorithm == kkaUnknown)
        throw EKsefSettingsError(kUnknownKey);
    TDbQuery q(*FConnection, QStringLiteral("INSERT INTO ksef_certyfikat (id_firma, srodowisko, stan, przeznaczenie, "
                                            "rodzaj_klucza, pochodzenie, numer_wniosku, nazwa, klucz, wnioskowal, "
                                            "data_wniosku) VALUES (:id_firma, :srodowisko, 1, :przeznaczenie, "
                                            ":rodzaj_klucza, :pochodzenie, :numer_wniosku, :nazwa, :klucz, "
                                            ":wnioskowal, :data_wniosku)"));
    SetParamInteger(q, u"id_firma", companyId);
    SetParamText(q, u"srodowisko", KsefEnvironmentCode(environment));
    SetParamInteger(q, u"przeznaczenie", KsefCertificatePurposeCode(purpose));
    SetParamInteger(q, u"rodzaj_klucza", KsefKeyAlgorithmCode(algorithm));
    SetParamInteger(q, u"pochodzenie", KsefCertificateOriginCode(kcoEnrolled));
    SetParamText(q, u"numer_wniosku", referenceNumber.trimmed());
    // Trimmed first and cut afterwards, so leading spaces do not use up the limit: a name of 130
    // characters is stored as its first 100.
    SetParamText(q, u"nazwa", name.trimmed().left(100));
    SetParamMemo(q, u"klucz", EncryptCertificateKey(keyBlob));
    SetParamText(q, u"wnioskowal", user.trimmed());
    SetParamDate(q, u"data_wniosku", Clock::Now());
    q.ExecSQL();
    // Finds the new row by company and request number, taking the highest id in case the number
    // was stored before. The number is trimmed here just as it was for the INSERT, otherwise the
    // row would not be found.
    TDbQuery idq(*FConnection, QStringLiteral("SELECT MAX(id) AS id FROM ksef_certyfikat WHERE id_firma = :id_firma AND "
                                              "numer_wniosku = :numer_wniosku"));
    SetParamInteger(idq, u"id_firma", companyId);
    SetParamText(idq, u"numer_wniosku", referenceNumber.trimmed());
    idq.Open();
    const int id = idq.Eof() ? 0 : idq.Field(0).AsInteger();
    LogInfoFmt(QStringLiteral("KSeF: wniosek o certyfikat %s firmy %d, środowisko %s, numer %s - %s."),
               KsefCertificatePurposeText(purpose), companyId, KsefEnvironmentCode(environment),
               referenceNumber.trimmed(), user.trimmed());
    return id;
}

// Completes a stored request with the issued certificate. Company, environment and purpose come
// from the row, so the caller needs only its id, and the same method serves login and offline
// certificates.
void TKsefSettingsRepository::ActivateCertificate(int id, const QString& serialNumber, const QByteArray& certificateDer)
{
    TKsefStoredOfflineCertificate row;
    {
        TDbQuery q(*FConnection,
                   QStringLiteral("SELECT ") + kCertificateColumns + QStringLiteral(" FROM ksef_certyfikat WHERE id = :id"));
        SetParamInteger(q, u"id", id);
        q.Open();
        if (q.Eof())
            throw EKsefSettingsError(Format(QStringLiteral("Wniosek o certyfikat KSeF %d nie istnieje."), id));
        row = ReadStoredCertificate(q, false);
    }
    RequireCompany(row.CompanyId);
    // The validity dates are taken from the certificate itself. It is parsed before the
    // transaction starts, so an exception over unreadable data leaves the current active
    // certificate in place.
    const TKsefCertificateInfo info = CertificateInfoFromDer(certificateDer);
    const QString serial = NormalizeCertificateSerial(serialNumber);
    InTransaction([&] {
        // Retiring the old certificate and activating the new one have to succeed together. If the
        // second step failed on its own, the company would be left with no active certificate; if
        // the first were skipped, with two.
        SupersedeActiveCertificates(row.CompanyId, row.Environment, row.Purpose, id, serial);
        TDbQuery q(*FConnection, QStringLiteral("UPDATE ksef_certyfikat SET stan = 2, numer_seryjny = :numer_seryjny, "
                                                "certyfikat = :certyfikat, wazny_od = :wazny_od, wazny_do = :wazny_do, "
                                                "komunikat = NULL WHERE id = :id"));
        SetParamText(q, u"numer_seryjny", serial);
        SetParamMemo(q, u"certyfikat", EncodeBase64(certificateDer));
        SetParamDate(q, u"wazny_od", StoredUtc(info.NotBefore));
        SetParamDate(q, u"wazny_do", StoredUtc(info.NotAfter));
        SetParamInteger(q, u"id", id);
        q.ExecSQL();
    });
    LogInfoFmt(QStringLiteral("KSeF: certyfikat %s %s firmy %d (środowisko %s) ważny do %s."),
               KsefCertificatePurposeText(row.Purpose), serial, row.CompanyId, KsefEnvironmentCode(row.Environment),
               DateTimeMinutes(info.NotAfter));
}

// Sets state 3 by id alone, whatever the state was, so it serves both rejected requests and active
// certificates. The row and its key are kept, and an unknown id changes nothing. The reason is cut
// to 512 characters.
void TKsefSettingsRepository::DeactivateCertificate(int id, const QString& message)
{
    TDbQuery q(*FConnection, QStringLiteral("UPDATE ksef_certyfikat SET stan = 3, komunikat = :komunikat WHERE id = :id"));
    SetParamText(q, u"komunikat", message.trimmed().left(512));
    SetParamInteger(q, u"id", id);
    q.ExecSQL();
}

// Stores a certificate that comes with its private key, so it goes straight to state 2 without a
// pending request. Importing the same certificate again updates its row and returns the same id.
int TKsefSettingsRepository::SaveImportedCertificate(int companyId, TKsefEnvironment environment,
                                                     TKsefCertificateType purpose, const QString& name,
                                                     const QByteArray& certificateDer, const QByteArray& keyBlob,
                                                     const QString& user)
{
    CheckEnvironment(environment);
    const TCompany company = RequireCompany(companyId);
    if (certificateDer.isEmpty() || keyBlob.isEmpty())
        throw EKsefSettingsError(QStringLiteral("Certyfikat KSeF z pliku wymaga certyfikatu i klucza prywatnego."));
    const TKsefKeyAlgorithm algorithm = TKsefOfflineKey::BlobAlgorithm(keyBlob);
    if (algorithm == kkaUnknown)
        throw EKsefSettingsError(kUnknownKey);
    const TKsefCertificateInfo info = CertificateInfoFromDer(certificateDer);
    const QString serial = KsefCertificateSerial(info);
    int reused = 0;
    {
        // The search covers all companies in the environment and any state. A serial number held
        // by another company is refused; one held by this company is reused, which also brings a
        // retired certificate back into use.
        TDbQuery q(*FConnection, QStringLiteral("SELECT id, id_firma FROM ksef_certyfikat WHERE srodowisko = :srodowisko "
                                                "AND numer_seryjny = :numer_seryjny"));
        SetParamText(q, u"srodowisko", KsefEnvironmentCode(environment));
        SetParamText(q, u"numer_seryjny", serial);
        q.Open();
        if (!q.Eof()) {
            if (q.FieldByName(u"id_firma").AsInteger() != companyId)
                throw EKsefSettingsError(
                    Format(QStringLiteral("Certyfikat KSeF %s jest już zapisany w programie przy innej firmie."), serial));
            reused = q.FieldByName(u"id").AsInteger();
        }
    }
    // A blank name falls back to the display name from the certificate; either one is trimmed and
    // cut to 100 characters.
    const QString storedName = (name.trimmed().isEmpty() ? info.DisplayName : name).trimmed().left(100);
    // Encrypted outside the transaction, so a failure here happens before the old certificate is
    // retired.
    const QString key = EncryptCertificateKey(keyBlob);
    InTransaction([&] {
        // With reused 0 all active certificates of this purpose are retired before the INSERT.
        // With reused 12, row 12 is spared and the UPDATE below sets it to state 2 itself.
        SupersedeActiveCertificates(companyId, environment, purpose, reused, serial);
        TDbQuery q(*FConnection,
                   reused != 0
                       ? QStringLiteral("UPDATE ksef_certyfikat SET stan = 2, przeznaczenie = :przeznaczenie, "
                                        "rodzaj_klucza = :rodzaj_klucza, pochodzenie = :pochodzenie, nazwa = :nazwa, "
                                        "certyfikat = :certyfikat, klucz = :klucz, wazny_od = :wazny_od, wazny_do = "
                                        ":wazny_do, wnioskowal = :wnioskowal, data_wniosku = :data_wniosku, komunikat "
                                        "= NULL WHERE id = :id")
                       : QStringLiteral("INSERT INTO ksef_certyfikat (id_firma, srodowisko, stan, przeznaczenie, "
                                        "rodzaj_klucza, pochodzenie, numer_seryjny, nazwa, certyfikat, klucz, wazny_od, "
                                        "wazny_do, wnioskowal, data_wniosku) VALUES (:id_firma, :srodowisko, 2, "
                                        ":przeznaczenie, :rodzaj_klucza, :pochodzenie, :numer_seryjny, :nazwa, "
                                        ":certyfikat, :klucz, :wazny_od, :wazny_do, :wnioskowal, :data_wniosku)"));
        SetParamInteger(q, u"id", reused);
        SetParamInteger(q, u"id_firma", companyId);
        SetParamText(q, u"srodowisko", KsefEnvironmentCode(environment));
        SetParamInteger(q, u"przeznaczenie", KsefCertificatePurposeCode(purpose));
        SetParamInteger(q, u"rodzaj_klucza", KsefKeyAlgorithmCode(algorithm));
        SetParamInteger(q, u"pochodzenie", KsefCertificateOriginCode(kcoImported));
        SetParamText(q, u"numer_seryjny", serial);
        SetParamText(q, u"nazwa", storedName);
        SetParamMemo(q, u"certyfikat", EncodeBase64(certificateDer));
        SetParamMemo(q, u"klucz", key);
        SetParamDate(q, u"wazny_od", StoredUtc(info.NotBefore));
        SetParamDate(q, u"wazny_do", StoredUtc(info.NotAfter));
        SetParamText(q, u"wnioskowal", user.trimmed());
        SetParamDate(q, u"data_wniosku", Clock::Now());
        q.ExecSQL();
    });
    // An updated row keeps its id. A new one is found by environment and serial number, the same
    // pair that the search above showed to be unused before the INSERT.
    int id = reused;
    if (id == 0) {
        TDbQuery q(*FConnection, QStringLiteral("SELECT id FROM ksef_certyfikat WHERE srodowisko = :srodowisko AND "
                                                "numer_seryjny = :numer_seryjny"));
        SetParamText(q, u"srodowisko", KsefEnvironmentCode(environment));
        SetParamText(q, u"numer_seryjny", serial);
        q.Open();
        id = q.Eof() ? 0 : q.FieldByName(u"id").AsInteger();
    }
    LogInfoFmt(QStringLiteral("KSeF: wczytano z pliku certyfikat %s %s firmy %s (NIP %s, środowisko %s), ważny do %s - "
                              "%s."),
               KsefCertificatePurposeText(purpose), serial, company.ShortName, company.Nip,
               KsefEnvironmentCode(environment), DateTimeMinutes(info.NotAfter), user.trimmed());
    return id;
}

// The caller decides about the key: without it the certificate can be shown even when its key
// cannot be decrypted, with it such a row raises an exception.
bool TKsefSettingsRepository::FindActiveCertificate(int companyId, TKsefEnvironment environment,
                                                    TKsefCertificateType purpose,
                                                    TKsefStoredOfflineCertificate& certificate, bool withKey)
{
    return FindCertificateInState(companyId, environment, purpose, kosActive, withKey, certificate);
}

// The key is always decrypted here, so a waiting request whose key is missing or unreadable throws
// instead of returning false.
bool TKsefSettingsRepository::FindPendingCertificate(int companyId, TKsefEnvironment environment,
                                                     TKsefCertificateType purpose,
                                                     TKsefStoredOfflineCertificate& certificate)
{
    return FindCertificateInState(companyId, environment, purpose, kosPending, true, certificate);
}

// Lists certificates in any state, newest first, and returns an empty list when there are none.
// Keys are not read, so KeyBlob is empty in the results and one damaged key cannot break the list.
TKsefStoredCertificates TKsefSettingsRepository::GetCertificates(int companyId, TKsefEnvironment environment,
                                                                 TKsefCertificateType purpose)
{
    TKsefStoredCertificates result;
    TDbQuery q(*FConnection, QStringLiteral("SELECT ") + kCertificateColumns
                                 + QStringLiteral(" FROM ksef_certyfikat WHERE id_firma = :id_firma AND srodowisko = "
                                                  ":srodowisko AND przeznaczenie = :przeznaczenie ORDER BY id DESC"));
    SetParamInteger(q, u"id_firma", companyId);
    SetParamText(q, u"srodowisko", KsefEnvironmentCode(environment));
    SetParamInteger(q, u"przeznaczenie", KsefCertificatePurposeCode(purpose));
    for (q.Open(); !q.Eof(); q.Next())
        result.push_back(ReadStoredCertificate(q, false));
    return result;
}

// This and the methods below fix the purpose to offline or pass an id on, so that offline code
// does not have to name the purpose and login certificates stay out of its searches.
int TKsefSettingsRepository::SaveOfflineEnrollment(int companyId, TKsefEnvironment environment,
                                                   const QString& referenceNumber, const QString& name,
                                                   const QByteArray& keyBlob, const QString& user)
{
    return SaveEnrollment(companyId, environment, kctOffline, referenceNumber, name, keyBlob, user);
}

TKsefStoredCertificates TKsefSettingsRepository::GetOfflineCertificates(int companyId, TKsefEnvironment environment)
{
    return GetCertificates(companyId, environment, kctOffline);
}

bool TKsefSettingsRepository::FindPendingOfflineCertificate(int companyId, TKsefEnvironment environment,
                                                            TKsefStoredOfflineCertificate& certificate)
{
    return FindPendingCertificate(companyId, environment, kctOffline, certificate);
}

// Always asks for the key, as an offline certificate is fetched here together with what is needed
// to sign. An unreadable key therefore throws, and false means only that no certificate is active.
bool TKsefSettingsRepository::FindActiveOfflineCertificate(int companyId, TKsefEnvironment environment,
                                                           TKsefStoredOfflineCertificate& certificate)
{
    return FindActiveCertificate(companyId, environment, kctOffline, certificate, true);
}

// The purpose is not checked here; it is taken from the row, so an id of a login certificate would
// retire and activate among the login certificates.
void TKsefSettingsRepository::ActivateOfflineCertificate(int id, const QString& serialNumber,
                                                         const QByteArray& certificateDer)
{
    ActivateCertificate(id, serialNumber, certificateDer);
}

void TKsefSettingsRepository::DeactivateOfflineCertificate(int id, const QString& message)
{
    DeactivateCertificate(id, message);
}

} // namespace vendaro
