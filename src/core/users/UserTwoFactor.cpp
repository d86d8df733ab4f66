/*
 * Keeps a user's second login factor in three tables: the secret with its counters, the hashes of
 * one-time recovery codes, and the computers that may skip the code. Setup runs in two steps,
 * BeginSetup storing a pending secret and ConfirmSetup making it the active one once a code proves
 * that the user's app has it. At login, LoginNeed says what to ask for, Verify checks the code,
 * and Trust can then exempt the computer. The tables hold the running state, so conditions inside
 * the UPDATE statements, not values kept in memory, decide between programs working at the same
 * time.
 */
#include "core/users/UserTwoFactor.h"

#include "base/Clock.h"
#include "core/FileEncryption.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "core/db/DbDialect.h"
#include "core/db/DbParams.h"
#include "core/users/Totp.h"
#include "core/users/UserCrypto.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"

#include <mutex>

namespace vendaro {

namespace {

// The two lengths must stay different: Verify tells an app code from a recovery code only by the
// number of digits.
constexpr int CodeDigits = 6;
constexpr int RecoveryDigits = 8;
// Trust cuts the station name to this many characters before storing it.
constexpr int StationLength = 100;

// Guards gKeyProvider, which can be replaced while another thread is computing a hash.
std::mutex gKeyLock;
TRecoveryCodeKeyProvider gKeyProvider;

// Returns the key for recovery code hashes, from the registered provider or, when none is set,
// from the installation secret. An empty key raises an error, so no hash is ever made without a
// key.
QByteArray RecoveryCodeKey()
{
    TRecoveryCodeKeyProvider provider;
    {
        // The lock covers only the copying. The provider runs outside it, so a slow provider holds
        // up nobody and one that calls SetRecoveryCodeKeyProvider does not deadlock.
        std::lock_guard guard(gKeyLock);
        provider = gKeyProvider;
    }
    QByteArray key = provider ? provider() : InstallationDefaultSecret();
    if (key.isEmpty())
        throw ETwoFactorError(QStringLiteral("Kody zapasowe są niedostępne: brak klucza instalacji programu."));
    return key;
}

// The encrypted bytes are arbitrary binary, so Base64 turns them into text that fits a text
// column. RevealSecret undoes both steps.
QString ProtectSecret(const QString& secret)
{
    return QString::fromLatin1(TFileEncryption::Encrypt(secret.toUtf8()).toBase64());
}

} // namespace

QByteArray InstallationDefaultSecret() { return TFileEncryption::DefaultSecret(); }

// An empty provider brings back the installation secret. Stored recovery codes match only under
// the key they were hashed with, so a provider returning another key makes the codes already
// issued unusable.
void SetRecoveryCodeKeyProvider(TRecoveryCodeKeyProvider provider)
{
    std::lock_guard guard(gKeyLock);
    gKeyProvider = std::move(provider);
}

// ---------------------------------------------------------------------------
// Free functions

QString TwoFactorCheckText(TTwoFactorCheck check)
{
    switch (check) {
    case tfcOk:
        return {};
    case tfcWrongCode:
        return QStringLiteral(
            "Niepoprawny kod. Wpisz aktualny kod z aplikacji (zmienia się co 30 sekund) albo kod zapasowy.");
    case tfcLocked:
        return Format(QStringLiteral("Zbyt wiele błędnych kodów - logowanie dwuetapowe zablokowane na %d minut."),
                      TwoFactorLockMinutes);
    case tfcNotEnabled:
        return QStringLiteral("Logowanie dwuetapowe nie jest włączone dla tego konta.");
    }
    // Reached only by a value outside the enumeration; the switch has no default, which lets a
    // compiler warn about a case left out.
    return {};
}

// Gathers the differences of all characters before deciding, so the time taken does not show how
// many leading characters were right. Only a difference in length ends it early.
bool TotpCodesEqual(const QString& a, const QString& b)
{
    if (a.size() != b.size())
        return false;
    char16_t difference = 0;
    for (qsizetype i = 0; i < a.size(); ++i)
        difference |= char16_t(a.at(i).unicode() ^ b.at(i).unicode());
    return difference == 0;
}

// Accepts the code of the current time step and of one step either side, to allow for clocks that
// differ a little. Steps up to lastUsedStep are passed over, which stops a code from being used
// twice: with current step 100 and last used step 100, only the code of step 101 can still match.
// On failure matchedStep is 0.
bool TotpVerifyCode(const QString& secret, const QString& code, const QDateTime& utc, qint64 lastUsedStep,
                    qint64& matchedStep)
{
    matchedStep = 0;
    const QString digits = NormalizeTotpCode(code);
    if (digits.size() != CodeDigits || !IsValidTotpSecret(secret))
        return false;
    const qint64 current = TotpTimeStep(utc);
    bool matched = false;
    // All three steps are always computed, so the time taken tells nothing.
    for (qint64 step = current - 1; step <= current + 1; ++step) {
        if (step <= lastUsedStep)
            continue;
        if (TotpCodesEqual(TotpCode(secret, step, CodeDigits), digits)) {
            matched = true;
            matchedStep = step;
        }
    }
    return matched;
}

// Works on the UTF-8 bytes, not on characters, so one Polish letter gives two escapes: "ż" is the
// bytes C5 BC and becomes "%C5%BC". Letters, digits and - . _ ~ pass unchanged.
QString UriPercentEncode(const QString& text)
{
    static const char Hex[] = "0123456789ABCDEF";
    QString result;
    for (const char c : text.toUtf8()) {
        // Where char is signed, bytes from 128 up are negative and would index Hex out of range
        // after the shift.
        const unsigned char b = static_cast<unsigned char>(c);
        if ((b >= 'A' && b <= 'Z') || (b >= 'a' && b <= 'z') || (b >= '0' && b <= '9') || b == '-' || b == '.'
            || b == '_' || b == '~') {
            result.append(QLatin1Char(char(b)));
        } else {
            result.append(u'%');
            result.append(QLatin1Char(Hex[b >> 4]));
            result.append(QLatin1Char(Hex[b & 0x0F]));
        }
    }
    return result;
}

// Builds the address that authenticator apps read, usually from a QR code. The digits and period
// given here must agree with what TotpVerifyCode checks, or the app would show codes that do not
// match.
QString TotpProvisioningUri(const QString& issuer, const QString& account, const QString& secret)
{
    // A colon separates issuer from account in the label, so neither part may contain one of its
    // own.
    const QString cleanIssuer = issuer.trimmed().remove(u':');
    const QString cleanAccount = account.trimmed().remove(u':');
    const QString cleanSecret = QString(secret).remove(u' ').toUpper();
    const QString encodedIssuer = UriPercentEncode(cleanIssuer);
    return QStringLiteral("otpauth://totp/") + encodedIssuer + u':' + UriPercentEncode(cleanAccount)
        + QStringLiteral("?secret=") + cleanSecret + QStringLiteral("&issuer=") + encodedIssuer
        + QStringLiteral("&algorithm=SHA1&digits=") + QString::number(CodeDigits) + QStringLiteral("&period=")
        + QString::number(30);
}

// Draws 8 random digits and returns them as two groups of four, such as "1234-5678".
QString NewRecoveryCode()
{
    QString digits;
    while (digits.size() < RecoveryDigits) {
        // Bytes from 250 up are dropped, so that every digit is equally likely.
        for (const char c : SecureRandomBytes(8)) {
            // The 250 values kept give each digit exactly 25 bytes: 137 gives 7, while 253 is
            // dropped. Dropped bytes may leave too few digits, hence the outer loop that draws
            // again.
            const unsigned char b = static_cast<unsigned char>(c);
            if (b < 250 && digits.size() < RecoveryDigits)
                digits.append(QChar(u'0' + b % 10));
        }
    }
    return digits.left(4) + u'-' + digits.mid(4);
}

// A repeated code is drawn again, so the list holds exactly RecoveryCodeCount different codes.
QStringList GenerateRecoveryCodes()
{
    QStringList codes;
    while (codes.size() < RecoveryCodeCount) {
        const QString code = NewRecoveryCode();
        if (!codes.contains(code))
            codes << code;
    }
    return codes;
}

// Hashes the normalized digits, so the code gives the same result however its groups were
// separated. The hash is keyed because 8 digits make only 100 million codes, and a plain hash
// could be reversed by trying them all. A wrong number of digits gives an empty string, which
// UseRecoveryCode takes as no match.
QString RecoveryCodeHash(const QString& code)
{
    const QString digits = NormalizeTotpCode(code);
    if (digits.size() != RecoveryDigits)
        return {};
    QByteArray key = RecoveryCodeKey();
    const QString hash = QString::fromLatin1(HmacSha256(key, digits.toUtf8()).toHex());
    key.fill('\0');
    return hash;
}

// An enabled account is described as such even when it is also required; the requirement shows
// only while setup is still to be done.
QString TTwoFactorState::Text() const
{
    if (Enabled) {
        QString text = QStringLiteral("Włączone");
        if (EnabledAt.isValid())
            text += QStringLiteral(" od ") + FormatDatePl(EnabledAt.date());
        return text
            + Format(QStringLiteral(" - kody zapasowe: %d, zaufane komputery: %d"), RecoveryCodesLeft, TrustedCount);
    }
    if (Required)
        return QStringLiteral("Wymagane przez administratora - do włączenia przy następnym logowaniu");
    return QStringLiteral("Wyłączone");
}

// ---------------------------------------------------------------------------
// TUserTwoFactor

TUserTwoFactor::TUserTwoFactor(TDbConnection& connection) : FConnection(connection) {}

std::unique_ptr<TDbQuery> TUserTwoFactor::NewQuery(const QString& sql)
{
    return std::make_unique<TDbQuery>(FConnection, sql);
}

// Inside the class the name Clock means the member function object, so the program's clock needs
// its full name. This time goes into the date columns and is compared with them; time steps use
// CurrentUtc instead.
QDateTime TUserTwoFactor::CurrentTime() const
{
    return Clock ? Clock() : vendaro::Clock::Now();
}

QDateTime TUserTwoFactor::CurrentUtc() const
{
    // A date-time carries its zone: converting it gives the exact instant.
    return Clock ? Clock().toUTC() : vendaro::Clock::NowUtc();
}

bool TUserTwoFactor::SchemaExists()
{
    return TableExists(FConnection, QStringLiteral("uzytkownik_totp"))
        && TableExists(FConnection, QStringLiteral("uzytkownik_totp_kod"))
        && TableExists(FConnection, QStringLiteral("uzytkownik_totp_zaufane"));
}

bool TUserTwoFactor::RowExists(int userId)
{
    auto q = NewQuery(QStringLiteral("SELECT id FROM uzytkownik_totp WHERE id_uzytkownik = :id_uzytkownik"));
    SetParamInteger(*q, u"id_uzytkownik", userId);
    q->Open();
    return !q->Eof();
}

// Creates the user's row, switched off and not required, if there is none yet. BeginSetup and
// SetRequired call it first because their UPDATE statements would otherwise change nothing.
void TUserTwoFactor::EnsureRow(int userId)
{
    if (userId < 1)
        throw ETwoFactorError(QStringLiteral("Brak użytkownika dla logowania dwuetapowego."));
    if (RowExists(userId))
        return;
    auto q = NewQuery(QStringLiteral(
        "INSERT INTO uzytkownik_totp (id_uzytkownik, wlaczone, wymagane, ostatni_krok, bledy, data_modyfikacji) "
        "VALUES (:id_uzytkownik, 0, 0, 0, 0, :data_modyfikacji)"));
    SetParamInteger(*q, u"id_uzytkownik", userId);
    SetParamDate(*q, u"data_modyfikacji", CurrentTime());
    q->ExecSQL();
}

QString TUserTwoFactor::ReadText(int userId, const QString& column)
{
    // The column comes from this file only: the two secret columns.
    auto q = NewQuery(QStringLiteral("SELECT ") + column
                      + QStringLiteral(" FROM uzytkownik_totp WHERE id_uzytkownik = :id_uzytkownik"));
    SetParamInteger(*q, u"id_uzytkownik", userId);
    q->Open();
    return q->Eof() ? QString() : q->Field(0).AsString().trimmed();
}

// Turns the stored column back into the Base32 secret, whether it was written encrypted or plain.
QString TUserTwoFactor::RevealSecret(const QString& stored) const
{
    if (stored.isEmpty())
        return {};
    // Base32 letters and digits are also valid Base64, so a plain secret may decode without an
    // error. The IsEncrypted test on the result is what tells the two forms apart.
    const auto decoded = QByteArray::fromBase64Encoding(stored.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (decoded && TFileEncryption::IsEncrypted(decoded.decoded)) {
        QByteArray plain = TFileEncryption::Decrypt(decoded.decoded);
        const QString secret = QString::fromUtf8(plain);
        plain.fill('\0');
        return secret;
    }
    // A plain Base32 secret written before secrets were encrypted.
    return stored;
}

// Only reads: a user without a row gets the default state, and no row is created.
TTwoFactorState TUserTwoFactor::State(int userId)
{
    TTwoFactorState state;
    state.UserId = userId;
    const QDateTime now = CurrentTime();
    auto q = NewQuery(QStringLiteral("SELECT wlaczone, wymagane, data_wlaczenia, blokada_do FROM uzytkownik_totp "
                                     "WHERE id_uzytkownik = :id_uzytkownik"));
    SetParamInteger(*q, u"id_uzytkownik", userId);
    q->Open();
    if (!q->Eof()) {
        state.Enabled = q->FieldByName(u"wlaczone").AsInteger() != 0;
        state.Required = q->FieldByName(u"wymagane").AsInteger() != 0;
        state.EnabledAt = q->FieldByName(u"data_wlaczenia").AsDateTime();
        const QDateTime lockedUntil = q->FieldByName(u"blokada_do").AsDateTime();
        // A lock whose time has passed is left out, so LockedUntil is set only while the lock
        // still holds.
        if (lockedUntil.isValid() && lockedUntil > now)
            state.LockedUntil = lockedUntil;
    }
    q->Close();

    // The same query object serves three statements, so it is closed before each new text and its
    // parameters are set again.
    q->SetSQL(QStringLiteral("SELECT COUNT(*) FROM uzytkownik_totp_kod WHERE id_uzytkownik = :id_uzytkownik "
                             "AND uzyty IS NULL"));
    SetParamInteger(*q, u"id_uzytkownik", userId);
    q->Open();
    state.RecoveryCodesLeft = q->Field(0).AsInteger();
    q->Close();

    q->SetSQL(QStringLiteral("SELECT COUNT(*) FROM uzytkownik_totp_zaufane WHERE id_uzytkownik = :id_uzytkownik "
                             "AND wazny_do > :teraz"));
    SetParamInteger(*q, u"id_uzytkownik", userId);
    SetParamDate(*q, u"teraz", now);
    q->Open();
    state.TrustedCount = q->Field(0).AsInteger();
    return state;
}

// The selector finds the row and the secret proves the right to it. The table holds only a hash of
// the secret, so its contents are not enough to pass as a trusted computer. The row must also
// belong to this user and not have expired.
bool TUserTwoFactor::IsTrusted(int userId, const QString& selector, const QString& secret)
{
    const QString cleanSelector = selector.trimmed();
    const QString cleanSecret = secret.trimmed();
    if (userId < 1 || cleanSelector.isEmpty() || cleanSecret.isEmpty())
        return false;
    auto q = NewQuery(QStringLiteral("SELECT id_uzytkownik, skrot_klucza, wazny_do FROM uzytkownik_totp_zaufane "
                                     "WHERE selektor = :selektor"));
    SetParamTextNotNull(*q, u"selektor", cleanSelector);
    q->Open();
    if (q->Eof() || q->FieldByName(u"id_uzytkownik").AsInteger() != userId)
        return false;
    const QString storedHash = q->FieldByName(u"skrot_klucza").AsString().toLower();
    const QDateTime validTo = q->FieldByName(u"wazny_do").AsDateTime();
    return ConstantTimeEquals(storedHash.toLatin1(), TextSha256Hex(cleanSecret).toLatin1()) && validTo.isValid()
        && validTo > CurrentTime();
}

// Being enabled comes before being required: a required user who has finished setup is asked for a
// code, or for nothing on a trusted computer. A lock is not looked at here; Verify reports it.
TTwoFactorNeed TUserTwoFactor::LoginNeed(int userId, const QString& selector, const QString& secret)
{
    const TTwoFactorState state = State(userId);
    if (state.Enabled)
        return IsTrusted(userId, selector, secret) ? tfnNone : tfnCode;
    return state.Required ? tfnSetup : tfnNone;
}

// The new secret goes to a separate column, so an active one keeps working until ConfirmSetup.
// Calling it again replaces the pending secret, and codes from the earlier one no longer confirm.
// The plain secret is returned for showing to the user.
QString TUserTwoFactor::BeginSetup(int userId)
{
    EnsureRow(userId);
    const QString secret = NewTotpSecret();
    auto q = NewQuery(QStringLiteral("UPDATE uzytkownik_totp SET sekret_nowy = :sekret_nowy, "
                                     "data_modyfikacji = :data_modyfikacji WHERE id_uzytkownik = :id_uzytkownik"));
    SetParamText(*q, u"sekret_nowy", ProtectSecret(secret));
    SetParamDate(*q, u"data_modyfikacji", CurrentTime());
    SetParamInteger(*q, u"id_uzytkownik", userId);
    q->ExecSQL();
    return secret;
}

QString TUserTwoFactor::PendingSecret(int userId)
{
    return RevealSecret(ReadText(userId, QStringLiteral("sekret_nowy")));
}

// Makes the pending secret active once a code matches it. Without a pending secret the answer is
// tfcNotEnabled. Wrong codes here do not count toward the lock.
TTwoFactorCheck TUserTwoFactor::ConfirmSetup(int userId, const QString& code, QStringList& recoveryCodes)
{
    recoveryCodes.clear();
    const QString secret = PendingSecret(userId);
    if (secret.isEmpty())
        return tfcNotEnabled;
    qint64 step = 0;
    // The last used step is 0 because no code of the new secret has been accepted yet.
    if (!TotpVerifyCode(secret, code, CurrentUtc(), 0, step))
        return tfcWrongCode;

    const QStringList codes = GenerateRecoveryCodes();
    const QDateTime now = CurrentTime();
    // The secret and the recovery codes are stored together, so the account is not left enabled
    // without its codes.
    RunInTransaction(FConnection, [&] {
        auto q = NewQuery(QStringLiteral(
            "UPDATE uzytkownik_totp SET sekret = sekret_nowy, sekret_nowy = NULL, wlaczone = 1, "
            "ostatni_krok = :ostatni_krok, bledy = 0, blokada_do = NULL, data_wlaczenia = :data_wlaczenia, "
            "data_modyfikacji = :data_modyfikacji WHERE id_uzytkownik = :id_uzytkownik"));
        // Records the step of the confirming code, so the same code cannot be used again for the
        // login that follows.
        SetParamLargeInt(*q, u"ostatni_krok", step);
        SetParamDate(*q, u"data_wlaczenia", now);
        SetParamDate(*q, u"data_modyfikacji", now);
        SetParamInteger(*q, u"id_uzytkownik", userId);
        q->ExecSQL();
        StoreRecoveryCodes(userId, codes);
    });
    // The caller gets the plain codes only after they are stored. The table keeps just their
    // hashes, so they cannot be shown again later.
    recoveryCodes = codes;
    return tfcOk;
}

// Clears the secrets, counters, recovery codes and trusted computers in one transaction. The
// wymagane column is left alone, so LoginNeed sends a required user back to setup at the next
// login.
void TUserTwoFactor::Disable(int userId)
{
    if (!RowExists(userId))
        return;
    RunInTransaction(FConnection, [&] {
        auto q = NewQuery(QStringLiteral(
            "UPDATE uzytkownik_totp SET sekret = NULL, sekret_nowy = NULL, blokada_do = NULL, data_wlaczenia = NULL, "
            "wlaczone = 0, ostatni_krok = 0, bledy = 0, data_modyfikacji = :data_modyfikacji "
            "WHERE id_uzytkownik = :id_uzytkownik"));
        SetParamDate(*q, u"data_modyfikacji", CurrentTime());
        SetParamInteger(*q, u"id_uzytkownik", userId);
        q->ExecSQL();
        q->SetSQL(QStringLiteral("DELETE FROM uzytkownik_totp_kod WHERE id_uzytkownik = :id_uzytkownik"));
        SetParamInteger(*q, u"id_uzytkownik", userId);
        q->ExecSQL();
        ForgetTrusted(userId);
    });
}

void TUserTwoFactor::SetRequired(int userId, bool required)
{
    EnsureRow(userId);
    auto q = NewQuery(QStringLiteral("UPDATE uzytkownik_totp SET wymagane = :wymagane, "
                                     "data_modyfikacji = :data_modyfikacji WHERE id_uzytkownik = :id_uzytkownik"));
    SetParamSmallInt(*q, u"wymagane", required ? 1 : 0);
    SetParamDate(*q, u"data_modyfikacji", CurrentTime());
    SetParamInteger(*q, u"id_uzytkownik", userId);
    q->ExecSQL();
}

TTwoFactorCheck TUserTwoFactor::Verify(int userId, const QString& code)
{
    // One transaction, and writes that test what they change: two programs
    // checking one code at once accept it once, and wrong codes entered at
    // the same moment all count toward the lock.
    return RunInTransaction(FConnection, [&]() -> TTwoFactorCheck {
        auto q = NewQuery(QStringLiteral("SELECT sekret, wlaczone, ostatni_krok, blokada_do FROM uzytkownik_totp "
                                         "WHERE id_uzytkownik = :id_uzytkownik"));
        SetParamInteger(*q, u"id_uzytkownik", userId);
        q->Open();
        if (q->Eof())
            return tfcNotEnabled;
        const QString stored = q->FieldByName(u"sekret").AsString().trimmed();
        const bool enabled = q->FieldByName(u"wlaczone").AsInteger() != 0;
        const qint64 lastStep = q->FieldByName(u"ostatni_krok").AsLargeInt();
        const QDateTime lockedUntil = q->FieldByName(u"blokada_do").AsDateTime();
        q->Close();
        if (!enabled || stored.isEmpty())
            return tfcNotEnabled;
        // Tested before the code is looked at: during a lock even a right code or a recovery code
        // is refused, no recovery code is used up, and the lock is not extended.
        if (lockedUntil.isValid() && CurrentTime() < lockedUntil)
            return tfcLocked;

        const QString digits = NormalizeTotpCode(code);
        bool matched = false;
        qint64 step = 0;
        // The length picks the check: 6 digits go to the app code, 8 to the recovery codes. Any
        // other length leaves matched false and counts as a failure.
        if (digits.size() == CodeDigits)
            matched = TotpVerifyCode(RevealSecret(stored), digits, CurrentUtc(), lastStep, step);
        else if (digits.size() == RecoveryDigits)
            matched = UseRecoveryCode(userId, digits);
        // A code whose step another program has just used counts as wrong.
        if (!matched || !RegisterSuccess(userId, step))
            return RegisterFailure(userId) ? tfcLocked : tfcWrongCode;
        return tfcOk;
    });
}

// Returns true when this failure set the lock. With a limit of 5, for example, a count of 4
// becomes 5, the second UPDATE finds the row, sets the lock time and starts the count from 0; at a
// count of 3 it finds no row and the result is false.
bool TUserTwoFactor::RegisterFailure(int userId)
{
    // The count goes up in the database itself, never from a value read
    // before: every wrong code counts, whoever else is counting.
    auto q = NewQuery(QStringLiteral("UPDATE uzytkownik_totp SET bledy = COALESCE(bledy, 0) + 1 WHERE id_uzytkownik = :id_uzytkownik"));
    SetParamInteger(*q, u"id_uzytkownik", userId);
    q->ExecSQL();
    // Every success and every lock sets the count back to 0: it counts wrong codes in a row.
    q->SetSQL(QStringLiteral("UPDATE uzytkownik_totp SET bledy = 0, blokada_do = :blokada_do "
                             "WHERE id_uzytkownik = :id_uzytkownik AND bledy >= :bledy"));
    SetParamDate(*q, u"blokada_do", CurrentTime().addSecs(TwoFactorLockMinutes * 60));
    SetParamInteger(*q, u"id_uzytkownik", userId);
    SetParamSmallInt(*q, u"bledy", qint16(TwoFactorMaxFailures));
    return q->ExecSQL() > 0;
}

// Clears the failures and the lock, and returns false when no row was changed. If 100 is already
// recorded, a second program arriving with step 100 changes no row, and Verify treats its code as
// wrong. A step of 0 means a recovery code, which has no time step to compare.
bool TUserTwoFactor::RegisterSuccess(int userId, qint64 matchedStep)
{
    // A time step is taken only when it is newer than the last one used, in
    // the same statement that records it.
    auto q = NewQuery(matchedStep > 0
                          ? QStringLiteral("UPDATE uzytkownik_totp SET bledy = 0, blokada_do = NULL, "
                                           "ostatni_krok = :ostatni_krok WHERE id_uzytkownik = :id_uzytkownik "
                                           "AND (ostatni_krok IS NULL OR ostatni_krok < :ostatni_krok)")
                          : QStringLiteral("UPDATE uzytkownik_totp SET bledy = 0, blokada_do = NULL "
                                           "WHERE id_uzytkownik = :id_uzytkownik"));
    SetParamLargeInt(*q, u"ostatni_krok", matchedStep);
    SetParamInteger(*q, u"id_uzytkownik", userId);
    return q->ExecSQL() > 0;
}

// Replaces the user's whole set, used codes included, so codes issued earlier stop working. It
// opens no transaction itself; ConfirmSetup calls it inside its own.
void TUserTwoFactor::StoreRecoveryCodes(int userId, const QStringList& codes)
{
    auto q = NewQuery(QStringLiteral("DELETE FROM uzytkownik_totp_kod WHERE id_uzytkownik = :id_uzytkownik"));
    SetParamInteger(*q, u"id_uzytkownik", userId);
    q->ExecSQL();
    q->SetSQL(QStringLiteral("INSERT INTO uzytkownik_totp_kod (id_uzytkownik, skrot_kodu) "
                             "VALUES (:id_uzytkownik, :skrot_kodu)"));
    for (const QString& code : codes) {
        SetParamInteger(*q, u"id_uzytkownik", userId);
        SetParamTextNotNull(*q, u"skrot_kodu", RecoveryCodeHash(code));
        q->ExecSQL();
    }
}

// Checking and marking are one UPDATE: the uzyty IS NULL condition lets a code through once, and a
// second try changes no row. The used row stays, and State leaves it out of its count.
bool TUserTwoFactor::UseRecoveryCode(int userId, const QString& code)
{
    const QString hash = RecoveryCodeHash(code);
    if (hash.isEmpty())
        return false;
    auto q = NewQuery(QStringLiteral("UPDATE uzytkownik_totp_kod SET uzyty = :uzyty WHERE id_uzytkownik = :id_uzytkownik "
                                     "AND skrot_kodu = :skrot_kodu AND uzyty IS NULL"));
    SetParamDate(*q, u"uzyty", CurrentTime());
    SetParamInteger(*q, u"id_uzytkownik", userId);
    SetParamTextNotNull(*q, u"skrot_kodu", hash);
    return q->ExecSQL() > 0;
}

// Issues a fresh set for an enabled account and cancels the previous one. The returned list is the
// only plain copy.
QStringList TUserTwoFactor::NewRecoveryCodes(int userId)
{
    if (!State(userId).Enabled)
        throw ETwoFactorError(QStringLiteral("Kody zapasowe są dostępne po włączeniu logowania dwuetapowego."));
    const QStringList codes = GenerateRecoveryCodes();
    StoreRecoveryCodes(userId, codes);
    return codes;
}

// Registers a computer as trusted until TrustedComputerDays from now. The caller must keep the
// selector and secret for later LoginNeed calls, since the secret cannot be read back from its
// stored hash.
void TUserTwoFactor::Trust(int userId, const QString& station, QString& selector, QString& secret, QDateTime& validTo)
{
    selector = RandomHex(16);
    secret = RandomHex(32);
    const QDateTime now = CurrentTime();
    validTo = now.addDays(TrustedComputerDays);
    // Removes this user's expired entries on the way. An entry ending exactly now counts as
    // expired, matching the "later than now" test in State and IsTrusted.
    auto q = NewQuery(QStringLiteral("DELETE FROM uzytkownik_totp_zaufane WHERE id_uzytkownik = :id_uzytkownik "
                                     "AND wazny_do <= :teraz"));
    SetParamInteger(*q, u"id_uzytkownik", userId);
    SetParamDate(*q, u"teraz", now);
    q->ExecSQL();
    q->SetSQL(QStringLiteral("INSERT INTO uzytkownik_totp_zaufane (id_uzytkownik, selektor, skrot_klucza, stanowisko, "
                             "utworzono, wazny_do) VALUES (:id_uzytkownik, :selektor, :skrot_klucza, :stanowisko, "
                             ":utworzono, :wazny_do)"));
    SetParamInteger(*q, u"id_uzytkownik", userId);
    SetParamTextNotNull(*q, u"selektor", selector);
    SetParamTextNotNull(*q, u"skrot_klucza", TextSha256Hex(secret));
    SetParamText(*q, u"stanowisko", station.trimmed().left(StationLength));
    SetParamDate(*q, u"utworzono", now);
    SetParamDate(*q, u"wazny_do", validTo);
    q->ExecSQL();
}

// Ends the trust of the one computer with this selector; an unknown selector deletes nothing.
void TUserTwoFactor::DeleteTrusted(const QString& selector)
{
    auto q = NewQuery(QStringLiteral("DELETE FROM uzytkownik_totp_zaufane WHERE selektor = :selektor"));
    SetParamTextNotNull(*q, u"selektor", selector.trimmed());
    q->ExecSQL();
}

// Ends the trust of all the user's computers, so an enabled account is asked for a code on each of
// them at the next login.
void TUserTwoFactor::ForgetTrusted(int userId)
{
    auto q = NewQuery(QStringLiteral("DELETE FROM uzytkownik_totp_zaufane WHERE id_uzytkownik = :id_uzytkownik"));
    SetParamInteger(*q, u"id_uzytkownik", userId);
    q->ExecSQL();
}

} // namespace vendaro
