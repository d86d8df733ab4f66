/*
 * Reads, checks and saves settings kept as named program parameters. Reading accepts a null
 * parameter store and falls back to defaults, while saving without one raises, so a change is not
 * lost silently. The two registry secrets share one path: a descriptor gives the name, length
 * limit and messages, and the value is protected on saving and unprotected on reading. The
 * white-list folder has a text check, used before saving, and a separate disk check that creates
 * the folder and writes a probe file.
 */
#include "masterdata/settings/ProgramSwitches.h"

#include "base/Format.h"
#include "core/ProtectedText.h"
#include "core/db/DbParams.h"
#include "core/db/ProgramParameters.h"

#include <QFile>
#include <QUuid>
#include <filesystem>
#include <system_error>

namespace vendaro {

namespace {

// These names are the keys of the stored values. Changing one leaves the saved value behind under
// the old name, and reading falls back to the default.
const QString kWhiteListDirectory = QStringLiteral("biala_lista_katalog");
const QString kWhiteListAuto = QStringLiteral("biala_lista_pobieranie_automatyczne");
const QString kCeidgToken = QStringLiteral("ceidg_token");
const QString kRegonKey = QStringLiteral("regon_klucz");
const QString kRatesBackground = QStringLiteral("kursy_sprawdzanie_w_tle");
const QString kKsefTokenWarning = QStringLiteral("ksef_pasek_ostrzezenie_token");

// Wildcards are refused too: a folder name with them would match other folders
// in the places that list files.
bool HasInvalidPathCharacter(const QString& path)
{
    // Refuses control characters with codes 0 to 31, which include tabs and line breaks inside the
    // path.
    for (const QChar c : path)
        if (c.unicode() < 32 || c == u'*' || c == u'?')
            return true;
    return false;
}

// One protected key of the registries and its texts.
struct TSecretParameter {
    QString Name;
    QString Unreadable; // the start of the message for a value that cannot be read
    int MaxLength;
    QString TooLong;    // with %d for MaxLength
};

// Copies kCeidgToken during static initialisation, which follows the order of definition within a
// source file, so the name constants must stay above the descriptors.
const TSecretParameter kCeidgSecret{
    kCeidgToken,
    QStringLiteral("Nie można odczytać zapisanego tokenu CEIDG (dane uszkodzone lub zapisane innym programem) - "
                   "wpisz token ponownie w „Parametrach programu”. "),
    CeidgTokenMaxLength, QStringLiteral("Token CEIDG może mieć najwyżej %d znaków.")};
const TSecretParameter kRegonSecret{
    kRegonKey,
    QStringLiteral("Nie można odczytać zapisanego klucza REGON (dane uszkodzone lub zapisane innym programem) - "
                   "wpisz klucz ponownie w „Parametrach programu”. "),
    RegonKeyMaxLength, QStringLiteral("Klucz REGON może mieć najwyżej %d znaków.")};

// The secret, or empty with the reason; never raises for a value that cannot be read.
QString TryReadSecret(const TProgramParameters* parameters, const TSecretParameter& secret, QString& error)
{
    // Cleared first so that a reason from an earlier call does not remain. A null store gives an
    // empty secret with no reason.
    error.clear();
    if (!parameters)
        return {};
    // Read outside the try block: just a failure to unprotect becomes an error text, while an
    // exception from the store itself reaches the caller.
    const QString stored = parameters->GetString(secret.Name);
    try {
        // Serves the REGON key too, as SaveSecret protects both secrets the same way. A change to
        // the token's stored form therefore affects both.
        return UnprotectCeidgToken(stored);
    } catch (const Exception& e) {
        error = secret.Unreadable + e.Message();
        return {};
    }
}

QString ReadSecret(const TProgramParameters* parameters, const TSecretParameter& secret)
{
    // The reason is dropped, so callers cannot tell an unreadable secret from an unset one; those
    // who must tell use TryReadSecret.
    QString ignored;
    return TryReadSecret(parameters, secret, ignored);
}

void SaveSecret(TProgramParameters* parameters, const TSecretParameter& secret, const QString& value)
{
    if (!parameters)
        throw EProgramParameterError(QStringLiteral("Parametry programu: brak połączenia z bazą danych."));
    const QString trimmed = TrimControl(value);
    // The limit applies to the trimmed plain text, before protection: a CEIDG token of 2000
    // characters passes, one of 2001 is refused.
    if (trimmed.size() > secret.MaxLength)
        throw EProgramParameterError(Format(secret.TooLong, secret.MaxLength));
    if (trimmed.isEmpty()) {
        // Clearing a secret that was never stored does nothing.
        if (parameters->Exists(secret.Name))
            parameters->Delete(secret.Name);
        return;
    }
    parameters->SetString(secret.Name, ProtectSettingText(trimmed));
}

} // namespace

// Looks at the text alone and does not touch the disk. The tests form one chain, so message holds
// one problem at most, and an empty folder passes. A length of 240 passes, 241 does not.
bool TWhiteListSettings::Validate(QString& message) const
{
    message.clear();
    const QString dir = TrimControl(DataDirectory);
    if (dir.size() > WhiteListDirectoryMaxLength)
        message = Format("Katalog danych białej listy może mieć najwyżej %d znaków.", WhiteListDirectoryMaxLength);
    else if (!dir.isEmpty() && HasInvalidPathCharacter(dir))
        message = QStringLiteral("Katalog danych białej listy zawiera niedozwolone znaki.");
    else if (!dir.isEmpty() && !dir.startsWith(u'/'))
        message = QStringLiteral("Podaj pełną ścieżkę katalogu danych białej listy (np. /mnt/serwer/Halvo/BialaLista "
                                 "lub /srv/Halvo/BialaLista).");
    return message.isEmpty();
}

TWhiteListSettings ReadWhiteListSettings(const TProgramParameters* parameters)
{
    TWhiteListSettings s;
    // Without a store the defaults of the struct apply: no folder, automatic download on. The
    // fallback given to GetBoolean below must agree with them.
    if (!parameters)
        return s;
    s.DataDirectory = TrimControl(parameters->GetString(kWhiteListDirectory));
    s.AutoDownload = parameters->GetBoolean(kWhiteListAuto, true);
    return s;
}

void SaveWhiteListSettings(TProgramParameters* parameters, const TWhiteListSettings& settings)
{
    if (!parameters)
        throw EProgramParameterError(QStringLiteral("Ustawienia białej listy: brak parametrów programu."));
    QString message;
    if (!settings.Validate(message))
        throw EProgramParameterError(message);
    // Stores the same trimmed form that Validate measured, not the raw input.
    parameters->SetString(kWhiteListDirectory, TrimControl(settings.DataDirectory));
    parameters->SetBoolean(kWhiteListAuto, settings.AutoDownload);
}

bool CheckWhiteListDirectory(const QString& directory, QString& message)
{
    message.clear();
    const QString dir = TrimControl(directory);
    if (dir.isEmpty())
        return true;
    // Borrowing Validate keeps this check and saving under the same text rules, and a malformed
    // path is refused before any folder is created.
    TWhiteListSettings probe;
    probe.DataDirectory = dir;
    if (!probe.Validate(message))
        return false;

    // Fills message and returns false, so each failure below is a single return statement.
    const auto unreachable = [&](const QString& reason) {
        message = Format("Katalog danych białej listy %s jest niedostępny z tego komputera: %s", dir, reason);
        return false;
    };
    const std::filesystem::path path(dir.toStdString());
    std::error_code ec;
    // The error code is tested, not the return value, because create_directories also returns
    // false when the folder already exists.
    std::filesystem::create_directories(path, ec);
    if (ec)
        return unreachable(QString::fromLocal8Bit(ec.message().c_str()));
    if (!std::filesystem::is_directory(path, ec))
        return unreachable(QStringLiteral("to nie jest katalog"));

    // The random UUID keeps computers that probe the same share at once from colliding, and
    // NewOnly refuses to open a file that already exists.
    QFile file(dir + u'/' + QStringLiteral(".halvo-test-") + QUuid::createUuid().toString(QUuid::WithoutBraces));
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        return unreachable(file.errorString());
    // QFile buffers writes, so a full disk or lost share may show only on flush; both calls must
    // succeed.
    const bool written = file.write("Halvo - test zapisu katalogu\r\n") > 0 && file.flush();
    // Taken before close and remove, which can reset the error text.
    const QString writeError = file.errorString();
    file.close();
    if (!written) {
        file.remove();
        return unreachable(writeError);
    }
    // A folder where files can be created but not deleted fails the check as well.
    if (!file.remove())
        return unreachable(file.errorString());
    return true;
}

QString ProtectCeidgToken(const QString& token) { return ProtectSettingText(token); }

QString UnprotectCeidgToken(const QString& stored)
{
    // The two texts are the reasons for bad Base64 and bad UTF-8. In TryReadSecret they follow the
    // advice to enter the secret again.
    return UnprotectSettingText(stored, QStringLiteral("Zapis nie jest prawidłowym tekstem Base64."),
                                QStringLiteral("Odszyfrowany tekst nie jest prawidłowym tekstem UTF-8."));
}

QString TryReadCeidgToken(const TProgramParameters* parameters, QString& error)
{
    return TryReadSecret(parameters, kCeidgSecret, error);
}
QString ReadCeidgToken(const TProgramParameters* parameters) { return ReadSecret(parameters, kCeidgSecret); }
void SaveCeidgToken(TProgramParameters* parameters, const QString& token) { SaveSecret(parameters, kCeidgSecret, token); }

QString TryReadRegonKey(const TProgramParameters* parameters, QString& error)
{
    return TryReadSecret(parameters, kRegonSecret, error);
}
QString ReadRegonKey(const TProgramParameters* parameters) { return ReadSecret(parameters, kRegonSecret); }
void SaveRegonKey(TProgramParameters* parameters, const QString& key) { SaveSecret(parameters, kRegonSecret, key); }

bool ReadRatesBackgroundCheck(const TProgramParameters* parameters)
{
    // Off both without a store and when nothing was saved, so the background check must be
    // switched on explicitly.
    return parameters ? parameters->GetBoolean(kRatesBackground, false) : false;
}

void SaveRatesBackgroundCheck(TProgramParameters* parameters, bool value)
{
    if (!parameters)
        throw EProgramParameterError(QStringLiteral("Ustawienia kursów walut: brak parametrów programu."));
    parameters->SetBoolean(kRatesBackground, value);
}

bool ReadKsefTokenWarning(const TProgramParameters* parameters)
{
    // On in both cases, the opposite of the rates switch: the warnings stop only after false has
    // been saved.
    return parameters ? parameters->GetBoolean(kKsefTokenWarning, true) : true;
}

void SaveKsefTokenWarning(TProgramParameters* parameters, bool value)
{
    if (!parameters)
        throw EProgramParameterError(QStringLiteral("Ustawienia KSeF na pasku stanu: brak parametrów programu."));
    parameters->SetBoolean(kKsefTokenWarning, value);
}

} // namespace vendaro
