/*
 * Checks mail addresses and account settings, and keeps each account as a group of program
 * parameters named by its id. Save validates the settings, encrypts the password and writes the
 * group in one transaction; ReadMailSettings does the reverse and reports an unreadable password
 * through its error text. ListMailSettingsIds finds accounts by their server key, so an account
 * without that key is not listed. FindPasswordResetMailSettings builds on both to choose an
 * account that an administrator saved. The address checks also guard the SMTP commands and headers
 * that the sender later builds.
 */
#include "core/mail/MailSettings.h"
#include "base/Format.h"
#include "core/ProtectedText.h"
#include "core/db/ProgramParameters.h"
#include "platform/db/DbTransaction.h"

#include <QUrl>
#include <algorithm>

namespace vendaro {

namespace {

// Compared with the length of the trimmed text as typed, before its domain is converted to ASCII.
constexpr int kMaxAddressLength = 254;

// The fields of one account in the order in which they are written and deleted.
constexpr const char16_t* kKeyServer = u"serwer";
constexpr const char16_t* kKeyPort = u"port";
constexpr const char16_t* kKeySsl = u"ssl";
constexpr const char16_t* kKeyUser = u"uzytkownik";
constexpr const char16_t* kKeyPassword = u"haslo";
constexpr const char16_t* kKeyFrom = u"nadawca";
constexpr const char16_t* kKeyFromName = u"nadawca_nazwa";
constexpr const char16_t* kKeyCopy = u"kopia";
constexpr const char16_t* kKeyAdmin = u"administrator";
// Save walks this list to remove an account. A new field must be added here too, or its key would
// survive the removal.
constexpr const char16_t* kAllKeys[] = {kKeyServer, kKeyPort, kKeySsl,      kKeyUser, kKeyPassword,
                                        kKeyFrom,   kKeyFromName, kKeyCopy, kKeyAdmin};

// These defaults are passed along when the stored parameters are read.
constexpr int kDefaultPort = 465;
constexpr bool kDefaultSsl = true;
constexpr bool kDefaultCopy = true;
// An account without the administrator key counts as not saved by an administrator, so it is not
// used for password reset codes.
constexpr bool kDefaultAdmin = false;

const QString kKeyPrefix = QStringLiteral("poczta.");
// Must stay a dot followed by the text of kKeyServer, because ListMailSettingsIds recognises
// accounts by this ending.
const QString kServerSuffix = QStringLiteral(".serwer");

bool IsAscii(QStringView text)
{
    return std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 0x80; });
}

// A host name of letters (also non-ASCII ones, sent in their IDNA form), digits,
// dots, hyphens and underscores. Anything else would change what the server
// URL means ("user@host", "host:port", "host/path", "host?x", "host#x").
bool IsPlainHostName(const QString& host)
{
    // The test goes by UTF-16 unit, so a letter outside the basic plane, stored as a surrogate
    // pair, is refused.
    for (const QChar c : host) {
        if (c.isLetterOrNumber() || c == u'.' || c == u'-' || c == u'_')
            continue;
        return false;
    }
    // An ASCII name needs no conversion; any other is accepted only if it has an IDNA form, as the
    // sender will need one for the URL. An empty name would pass, so Validate rejects that case
    // first.
    return IsAscii(host) || !QUrl::toAce(host).isEmpty();
}

} // namespace

// --- addresses ---

QStringList SplitEmailList(const QString& text)
{
    // Commas and semicolons separate alike, and blank parts are dropped: "a, b;; c" gives a, b and
    // c. Duplicates are kept.
    QString all = text;
    all.replace(u',', u';');
    QStringList result;
    for (const QString& part : all.split(u';')) {
        const QString t = part.trimmed();
        if (!t.isEmpty())
            result << t;
    }
    return result;
}

bool HasControlCharacters(QStringView text)
{
    for (const QChar c : text) {
        const char16_t u = c.unicode();
        // Covers the controls below 0x20 (tab included), DEL with the range up to 0x9F, and the
        // Unicode line and paragraph separators.
        if (u < 0x20 || (u >= 0x7F && u <= 0x9F) || u == 0x2028 || u == 0x2029)
            return true;
    }
    return false;
}

// Accepts one bare address, without a display name; blanks around it are ignored. The tests are
// deliberately narrower than the mail standards, which also allow quoted local parts and domains
// in brackets.
bool IsValidEmailAddress(const QString& text)
{
    const QString a = text.trimmed();
    const qsizetype at = a.indexOf(u'@');
    // Refuses both a missing '@' (-1) and an empty part before it (0).
    if (at <= 0)
        return false;
    if (a.indexOf(u'@', at + 1) >= 0)
        return false;
    const qsizetype dot = a.indexOf(u'.', at);
    // The first dot after '@' must leave at least one character between them. With '@' at index 1
    // the dot must be at 3 or later; a missing dot gives -1 and fails as well.
    if (dot < at + 2)
        return false;
    if (a.endsWith(u'.'))
        return false;
    if (a.contains(u' ') || a.size() > kMaxAddressLength)
        return false;
    // What goes into "MAIL FROM:<...>" and the header must not end it early,
    // start another command or header, or need an extension we do not use.
    if (HasControlCharacters(a))
        return false;
    for (const QChar c : a) {
        // isSpace also catches blanks other than the plain space tested above, such as a no-break
        // space. The listed characters would need quoting or would be read as separators.
        if (c.isSpace() || QStringView(u"<>\"()[]\\,;:").contains(c))
            return false;
    }
    // Only a domain has an ASCII form to fall back on, so a non-ASCII character before '@' cannot
    // be sent.
    if (!IsAscii(QStringView(a).left(at)))
        return false;
    const QString domain = a.mid(at + 1);
    return IsAscii(domain) || !QUrl::toAce(domain).isEmpty();
}

bool IsValidEmailList(const QString& text)
{
    // An empty list is invalid, and one bad address refuses the whole list. A caller with an
    // optional field, such as Cc, must test for blank text first.
    const QStringList list = SplitEmailList(text);
    return !list.isEmpty() && std::all_of(list.begin(), list.end(), IsValidEmailAddress);
}

// Gives one uniform spelling of the list, so "a,b ;" becomes "a; b"; the addresses themselves are
// not checked.
QString NormalizeEmailList(const QString& text) { return SplitEmailList(text).join(QStringLiteral("; ")); }

// --- the settings record ---

bool TMailSettings::IsComplete() const { return !Host.trimmed().isEmpty() && !FromAddress.trimmed().isEmpty(); }

// Returns the message for the first rule broken, or an empty string when all hold. Save and the
// sender's BuildMessage both call it, so a rule added here applies to storing and to sending.
QString TMailSettings::Validate() const
{
    const QString host = Host.trimmed();
    if (host.isEmpty())
        return QStringLiteral("Podaj serwer poczty wychodzącej (SMTP), np. smtp.twojadomena.pl.");
    if (host.contains(u' ') || host.contains(u'/') || !IsPlainHostName(host))
        return QStringLiteral("Nieprawidłowa nazwa serwera SMTP - wpisz samą nazwę, np. smtp.twojadomena.pl.");
    if (Port < 1 || Port > 65535)
        return QStringLiteral("Podaj port serwera SMTP (zwykle 465 albo 587).");
    if (!IsValidEmailAddress(FromAddress))
        return QStringLiteral("Podaj prawidłowy adres e-mail nadawcy (skrzynka firmy).");
    // The user name is trimmed for this test but the password is not, since blanks may belong to a
    // password.
    if (!UserName.trimmed().isEmpty() && Password.isEmpty())
        return QStringLiteral(
            "Podaj hasło do skrzynki (albo usuń nazwę użytkownika, gdy serwer nie wymaga logowania).");
    // A login over a plain connection would carry the password in clear text.
    if (!UserName.trimmed().isEmpty() && !UseSsl)
        return QStringLiteral("Logowanie do serwera SMTP bez szyfrowania wysłałoby dane logowania otwartym tekstem - "
                              "włącz połączenie szyfrowane (SSL/TLS) albo usuń nazwę użytkownika.");
    if (HasControlCharacters(FromName))
        return QStringLiteral("Nazwa nadawcy nie może zawierać znaków końca wiersza ani innych znaków sterujących.");
    return {};
}

QString TMailSettings::FromHeader() const
{
    QString name = FromName.trimmed();
    // The name is put between quotes below, so quotes of its own would end it early.
    name.remove(u'"');
    if (!name.isEmpty())
        return u'"' + name + QStringLiteral("\" <") + FromAddress.trimmed() + u'>';
    return FromAddress.trimmed();
}

// --- stored form ---

QString MailSettingsKey(int companyId, QStringView field)
{
    // Company 3 and the server field give "poczta.3.serwer". ListMailSettingsIds takes this form
    // apart again, so the two must change together.
    return kKeyPrefix + QString::number(companyId) + u'.' + field.toString();
}

QString ProtectMailPassword(const QString& password) { return ProtectSettingText(password); }

QString UnprotectMailPassword(const QString& stored)
{
    try {
        // Any Exception from decoding or decryption is raised again as EMailError, the type that
        // ReadMailSettings catches.
        return UnprotectSettingText(stored, QStringLiteral("Zapis hasła nie jest prawidłowym tekstem Base64."),
                                    QStringLiteral("Odszyfrowane hasło nie jest prawidłowym tekstem UTF-8."));
    } catch (const Exception& e) {
        throw EMailError(e.Message());
    }
}

// Does not raise an error for a damaged password: the other fields are still returned, the
// password is left empty and `error` explains why. Callers must look at `error`, because the
// record alone looks like one without a password. Without parameters it returns a default record
// and no error.
TMailSettings ReadMailSettings(const TProgramParameters* parameters, int companyId, QString& error)
{
    TMailSettings s;
    error.clear();
    if (!parameters)
        return s;
    const auto key = [companyId](const char16_t* field) { return MailSettingsKey(companyId, field); };
    s.Host = parameters->GetString(key(kKeyServer));
    s.Port = parameters->GetInteger(key(kKeyPort), kDefaultPort);
    s.UseSsl = parameters->GetBoolean(key(kKeySsl), kDefaultSsl);
    s.UserName = parameters->GetString(key(kKeyUser));
    s.FromAddress = parameters->GetString(key(kKeyFrom));
    s.FromName = parameters->GetString(key(kKeyFromName));
    s.CopyToSelf = parameters->GetBoolean(key(kKeyCopy), kDefaultCopy);
    s.SavedByAdmin = parameters->GetBoolean(key(kKeyAdmin), kDefaultAdmin);
    try {
        s.Password = UnprotectMailPassword(parameters->GetString(key(kKeyPassword)));
    } catch (const EMailError& e) {
        s.Password.clear();
        error = QStringLiteral("Nie można odczytać zapisanego hasła poczty (dane uszkodzone) - wpisz hasło ponownie w ustawieniach poczty. ")
                + e.Message();
    }
    return s;
}

void TMailSettingsStore::Save(TProgramParameters* parameters, int companyId, const TMailSettings& settings)
{
    if (!parameters)
        throw EMailError(QStringLiteral("Parametry programu: brak połączenia z bazą danych."));
    const auto key = [companyId](const char16_t* field) { return MailSettingsKey(companyId, field); };

    // An empty server switches the account off: every key goes.
    if (settings.Host.trimmed().isEmpty()) {
        RunInTransaction(parameters->Connection(), [&] {
            for (const char16_t* field : kAllKeys)
                parameters->Delete(key(field));
        });
        return;
    }

    const QString problem = settings.Validate();
    if (!problem.isEmpty())
        throw EMailError(problem);

    // Encrypted before the transaction starts: key derivation takes a while,
    // and the database is held for writing only as long as the writes take.
    const QString protectedPassword = ProtectMailPassword(settings.Password);

    // One account is written whole or not at all, so that a refused value
    // (longer than the store holds) never leaves half an account behind.
    RunInTransaction(parameters->Connection(), [&] {
        // An empty value deletes its key, so clearing a field leaves no older value behind to be
        // read back.
        const auto text = [&](const char16_t* field, const QString& value) {
            if (value.isEmpty())
                parameters->Delete(key(field));
            else
                parameters->SetString(key(field), value);
        };
        text(kKeyServer, settings.Host.trimmed());
        parameters->SetInteger(key(kKeyPort), settings.Port);
        parameters->SetBoolean(key(kKeySsl), settings.UseSsl);
        text(kKeyUser, settings.UserName.trimmed());
        text(kKeyPassword, protectedPassword);
        text(kKeyFrom, settings.FromAddress.trimmed());
        text(kKeyFromName, settings.FromName.trimmed());
        parameters->SetBoolean(key(kKeyCopy), settings.CopyToSelf);
        parameters->SetBoolean(key(kKeyAdmin), settings.SavedByAdmin);
    });
}

QList<int> ListMailSettingsIds(const TProgramParameters* parameters)
{
    QList<int> ids;
    if (!parameters)
        return ids;
    for (const QString& name : parameters->Names(kKeyPrefix)) {
        // The name must be longer than prefix and suffix together, 14 characters. "poczta.serwer"
        // has both, but they share the dot and leave no room for an id.
        if (!name.endsWith(kServerSuffix) || name.size() <= kKeyPrefix.size() + kServerSuffix.size())
            continue;
        // Cuts out what stands between them: "poczta.12.serwer" gives "12".
        const QString middle = name.mid(kKeyPrefix.size(), name.size() - kKeyPrefix.size() - kServerSuffix.size());
        bool ok = false;
        const int id = middle.toInt(&ok);
        // Only the decimal form that MailSettingsKey writes names an account:
        // " 5", "+5" or "05" would list an id whose keys are never read.
        if (ok && id >= 0 && QString::number(id) == middle)
            ids << id;
    }
    // Ascending order matters to FindPasswordResetMailSettings, which takes the first account that
    // fits.
    std::sort(ids.begin(), ids.end());
    ids.erase(std::unique(ids.begin(), ids.end()), ids.end());
    return ids;
}

bool FindPasswordResetMailSettings(const TProgramParameters* parameters, const TCanUseCompanyFunc& canUseCompany,
                                   TMailSettings& settings, QString& error)
{
    // The general message is set first and replaced below when a more exact cause is known, so
    // each way of returning false leaves a text.
    error = QStringLiteral(
        "Poczta e-mail nie jest ustawiona - nie można wysłać kodu. Poproś administratora o nowe hasło (administrator ustawia konto e-mail programu w parametrach programu - zakładka „Poczta e-mail” - albo pocztę firmy).");
    settings = TMailSettings();
    QString passwordError;
    bool sawNonAdmin = false;
    for (const int id : ListMailSettingsIds(parameters)) {
        // The callback is asked only about ids above the program's own account; an empty callback
        // lets every company through.
        if (id > ProgramMailAccountId && canUseCompany && !canUseCompany(id))
            continue;
        QString readError;
        TMailSettings candidate = ReadMailSettings(parameters, id, readError);
        if (!candidate.IsComplete())
            continue;
        // A damaged password does not end the search, as a later account may still serve. If
        // several are damaged, the last one's message is kept.
        if (!readError.isEmpty()) {
            passwordError = readError;
            continue;
        }
        if (candidate.SavedByAdmin) {
            settings = candidate;
            error.clear();
            return true;
        }
        sawNonAdmin = true;
    }
    // A damaged password is reported ahead of an account not saved by an administrator when both
    // were met.
    if (!passwordError.isEmpty())
        error = passwordError;
    else if (sawNonAdmin)
        error = QStringLiteral(
            "Ustawienia poczty e-mail zapisał użytkownik bez uprawnień administratora - kody resetu hasła wysyła tylko poczta zapisana przez administratora. Poproś administratora o nowe hasło albo o ponowne zapisanie ustawień poczty.");
    return false;
}

} // namespace vendaro
