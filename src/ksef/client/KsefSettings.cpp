/*
 * Holds the rules behind a company's KSeF settings: database codes for the enumerations, checks of
 * stored credentials, and Polish texts about the end of token login and of certificate validity.
 * The deadline texts take the current time as an argument, and only the once-per-day variants also
 * change process-wide stamps. TKsefCredentials picks the token or certificate family of texts by
 * its Method. Within a family, the start of the warning window and the end date decide which text
 * appears, and the details text follows the status.
 */
#include "ksef/client/KsefSettings.h"

#include "base/Clock.h"
#include "base/Format.h"

#include <atomic>

namespace vendaro {

namespace {

const QString kBullets = QString(8, QChar(0x2022));

QString ShortDate(const QDate& date) { return date.toString(QStringLiteral("dd.MM.yyyy")); }

// A stored code outside its enumeration stops the row with the enumeration's message.
[[noreturn]] void RaiseCode(const char* pattern, int code) { throw EKsefSettingsError(Format(QString::fromUtf8(pattern), code)); }

// Relabels, does not convert: a value not marked UTC keeps its digits, so 14:00 local time becomes
// 14:00 UTC. Callers must therefore pass UTC digits; IsUsableAt calls toUTC() first for this
// reason.
QDateTime AsUtc(const QDateTime& value)
{
    return value.timeSpec() == Qt::UTC ? value : QDateTime(value.date(), value.time(), Qt::UTC);
}

QDateTime LocalOf(const QDateTime& utc) { return AsUtc(utc).toLocalTime(); }

// Process-wide day stamps: the first caller of a day shows the warning.
std::atomic<qint64> gTokenStamp{0};
std::atomic<qint64> gCertificateStamps[2] = {0, 0};

// The exchange stores today and returns the previous stamp in one atomic step, so of several
// threads calling at once only one gets true. The starting value 0 differs from any present-day
// Julian day number, so the first call succeeds.
bool FirstToday(std::atomic<qint64>& stamp, const QDateTime& now)
{
    const qint64 day = now.date().toJulianDay();
    return stamp.exchange(day) != day;
}

QString AppendPendingLawNote(const QString& text)
{
    return text + QStringLiteral(" ")
           + QStringLiteral("Projekt zmiany przepisów przewiduje dłuższy termin, ale nie został jeszcze przyjęty - do "
                            "tego czasu obowiązuje ta data.");
}

} // namespace

// Stored codes are the enumeration value plus one, so reordering the enumeration would change the
// meaning of rows already saved.
int KsefAuthMethodCode(TKsefAuthMethod method) { return int(method) + 1; }

QString KsefAuthMethodName(TKsefAuthMethod method)
{
    switch (method) {
    case kamToken: return QStringLiteral("Token KSeF");
    case kamCertificate: return QStringLiteral("Certyfikat (podpis XAdES)");
    case kamExternalSignature: return QStringLiteral("Podpis poza programem (plik XML)");
    case kamTestCertificate: return QStringLiteral("Certyfikat testowy (tylko środowisko testowe)");
    case kamKsefCertificate: return QStringLiteral("Certyfikat KSeF zapisany w programie");
    }
    return {};
}

// Accepts 1 to 5; code 5, for instance, becomes value 4. On any other code method is still set, to
// kamToken, so the caller must look at the result and not at method alone.
bool TryKsefAuthMethodFromCode(int code, TKsefAuthMethod& method)
{
    if (code < 1 || code > 5) {
        method = kamToken;
        return false;
    }
    method = TKsefAuthMethod(code - 1);
    return true;
}

TKsefAuthMethod KsefAuthMethodFromCode(int code)
{
    TKsefAuthMethod method;
    if (!TryKsefAuthMethodFromCode(code, method))
        RaiseCode("Nieznana metoda uwierzytelnienia KSeF w bazie: %d.", code);
    return method;
}

// Only the test certificate depends on the environment, through its AllowsSelfSignedCertificates
// flag; the other methods are allowed everywhere.
bool IsKsefAuthMethodAllowed(TKsefAuthMethod method, TKsefEnvironment environment)
{
    if (method == kamTestCertificate)
        return KsefEnvironmentInfo(environment).AllowsSelfSignedCertificates;
    return true;
}

int KsefCertificateOriginCode(TKsefCertificateOrigin origin) { return int(origin) + 1; }

QString KsefCertificateOriginText(TKsefCertificateOrigin origin)
{
    return origin == kcoImported ? QStringLiteral("wczytany z pliku") : QStringLiteral("zamówiony w programie");
}

// The range check has to come before the cast, which would otherwise let through a value outside
// the enumeration. The purpose and state conversions below follow the same pattern with upper
// bounds 2 and 3.
TKsefCertificateOrigin KsefCertificateOriginFromCode(int code)
{
    if (code < 1 || code > 2)
        RaiseCode("Nieznane pochodzenie certyfikatu KSeF w bazie: %d.", code);
    return TKsefCertificateOrigin(code - 1);
}

int KsefCertificatePurposeCode(TKsefCertificateType purpose) { return int(purpose) + 1; }

TKsefCertificateType KsefCertificatePurposeFromCode(int code)
{
    if (code < 1 || code > 2)
        RaiseCode("Nieznane przeznaczenie certyfikatu KSeF w bazie: %d.", code);
    return TKsefCertificateType(code - 1);
}

QString KsefCertificatePurposeText(TKsefCertificateType purpose)
{
    return purpose == kctOffline ? QStringLiteral("trybu offline (kod QR II)") : QStringLiteral("do uwierzytelniania");
}

int KsefOfflineCertificateStateCode(TKsefOfflineCertificateState state) { return int(state) + 1; }

TKsefOfflineCertificateState KsefOfflineCertificateStateFromCode(int code)
{
    if (code < 1 || code > 3)
        RaiseCode("Nieznany stan certyfikatu KSeF w bazie: %d.", code);
    return TKsefOfflineCertificateState(code - 1);
}

// These codes have no error path: anything but kkaRsa is stored as 2, and every code but 1 reads
// back as kkaEcdsa.
int KsefKeyAlgorithmCode(TKsefKeyAlgorithm algorithm) { return algorithm == kkaRsa ? 1 : 2; }
TKsefKeyAlgorithm KsefKeyAlgorithmFromCode(int code) { return code == 1 ? kkaRsa : kkaEcdsa; }
int KsefSubjectIdentifierCode(TKsefSubjectIdentifierType type) { return type == ksiCertificateFingerprint ? 2 : 1; }
TKsefSubjectIdentifierType KsefSubjectIdentifierFromCode(int code)
{
    return code == 2 ? ksiCertificateFingerprint : ksiCertificateSubject;
}

QDate KsefLargeTaxpayerObligationDate() { return QDate(2026, 2, 1); }
QDate KsefGeneralObligationDate() { return QDate(2026, 4, 1); }
QDate KsefSmallTaxpayerObligationDate() { return QDate(2027, 1, 1); }
QDate KsefDefaultObligationDate() { return KsefGeneralObligationDate(); }
QDate KsefLatestObligationDate() { return QDate(2030, 12, 31); }

void AddKsefAuthMethod(TKsefAuthMethods& methods, TKsefAuthMethod method) { methods.push_back(method); }
int KsefAuthMethodCount(const TKsefAuthMethods& methods) { return int(methods.size()); }

TKsefAuthMethod KsefAuthMethodAt(const TKsefAuthMethods& methods, int index)
{
    // Checked while still signed, because -1 cast to size_t would become a huge index.
    if (index < 0 || index >= int(methods.size()))
        throw ERangeError(Format(QStringLiteral("Indeks %d poza zakresem tablicy (0..%d)."), index,
                                 int(methods.size()) - 1));
    return methods[size_t(index)];
}

int IndexOfKsefAuthMethod(const TKsefAuthMethods& methods, TKsefAuthMethod method)
{
    for (size_t i = 0; i < methods.size(); ++i)
        if (methods[i] == method)
            return int(i);
    return -1;
}

// utcNow must hold UTC digits, because AsUtc does not convert a local time. An invalid ValidTo
// counts as not expired, and the exact moment of ValidTo is still valid.
bool TKsefAuthCertificate::IsExpired(const QDateTime& utcNow) const
{
    return ValidTo.isValid() && AsUtc(utcNow) > AsUtc(ValidTo);
}

// Takes a secret that is already encrypted, so the preview has to come from the caller; an empty
// secret drops it to keep the two in step.
void TKsefCredentials::AssignToken(const TKsefSecret& secret, const QString& preview)
{
    FToken = secret;
    FTokenPreview = secret.IsEmpty() ? QString() : preview;
}

// Over 12 bytes the first 6 and last 4 are shown around the bullets, so a 13-byte token hides 3
// and a 40-byte one hides 30. Up to 12 bytes only bullets appear, and their fixed number gives no
// hint of the length.
QString TKsefCredentials::PreviewOf(const QByteArray& utf8)
{
    if (utf8.isEmpty())
        return {};
    if (utf8.size() > 12)
        return QString::fromUtf8(utf8.left(6)) + kBullets + QString::fromUtf8(utf8.right(4));
    return kBullets;
}

// The preview is made here, while the plain bytes exist, and these are wiped on success and on an
// exception alike. The token string itself stays with the caller.
void TKsefCredentials::SetToken(const QString& token)
{
    QByteArray bytes = token.toUtf8();
    try {
        FToken = TKsefSecret::FromUtf8(bytes);
        FTokenPreview = PreviewOf(bytes);
    } catch (...) {
        TKsefSecret::Wipe(bytes);
        throw;
    }
    TKsefSecret::Wipe(bytes);
}

// This and the three methods below choose by Method: tokens follow one fixed date, the stored KSeF
// certificate follows its own ValidTo, and the other methods give an empty text.
QString TKsefCredentials::DeadlineNotice(const QDateTime& now) const
{
    if (Method == kamToken)
        return TokenDeadlineNotice(Method, now);
    if (Method == kamKsefCertificate)
        return CertificateValidityNotice(kctAuthentication, KsefCertificate.ValidTo, now);
    return {};
}

QString TKsefCredentials::DeadlineWarning(const QDateTime& now) const
{
    if (Method == kamToken)
        return TokenDeadlineWarning(Method, now);
    if (Method == kamKsefCertificate)
        return CertificateExpiryWarning(kctAuthentication, KsefCertificate.ValidTo, now);
    return {};
}

QString TKsefCredentials::DeadlineStatus(const QDateTime& now) const
{
    if (Method == kamToken)
        return TokenDeadlineStatus(Method, now);
    if (Method == kamKsefCertificate)
        return CertificateStatus(kctAuthentication, KsefCertificate.ValidTo, now);
    return {};
}

QString TKsefCredentials::DeadlineStatusDetails(const QDateTime& now) const
{
    if (Method == kamToken)
        return TokenDeadlineStatusDetails(Method, now);
    if (Method == kamKsefCertificate)
        return CertificateStatusDetails(kctAuthentication, KsefCertificate.ValidTo, now);
    return {};
}

// The first entry for the environment wins. When none matches, the output is reset, so data from
// an earlier search cannot pass for a result.
bool FindKsefCredentials(const TKsefCredentialsList& list, TKsefEnvironment environment,
                         TKsefCredentials& credentials)
{
    for (const TKsefCredentials& item : list) {
        if (item.Environment == environment) {
            credentials = item;
            return true;
        }
    }
    credentials = TKsefCredentials();
    return false;
}

QDate TKsefCompanySettings::EffectiveObligationDate() const
{
    return ObligationFrom.isValid() ? ObligationFrom : KsefDefaultObligationDate();
}

bool TKsefCompanySettings::CurrentCredentials(TKsefCredentials& credentials) const
{
    return FindKsefCredentials(Credentials, Environment, credentials);
}

// Needs an active state, both the certificate and its key, and both dates. The given moment is
// converted to UTC before the check, and both ends of the period count as valid.
bool TKsefStoredOfflineCertificate::IsUsableAt(const QDateTime& dateTime) const
{
    if (State != kosActive || CertificateDer.isEmpty() || KeyBlob.isEmpty() || !ValidFrom.isValid()
        || !ValidTo.isValid())
        return false;
    const QDateTime at = AsUtc(dateTime.toUTC());
    return AsUtc(ValidFrom) <= at && at <= AsUtc(ValidTo);
}

TKsefCertificateInfo TKsefStoredOfflineCertificate::CertificateInfo() const
{
    return CertificateDer.isEmpty() ? TKsefCertificateInfo() : CertificateInfoFromDer(CertificateDer);
}

// Returns the message for the first problem found, or an empty string when the credentials pass.
// Company and environment are checked before the data of the method itself.
QString ValidateKsefCredentials(const TKsefCredentials& credentials)
{
    if (credentials.CompanyId <= 0)
        return QStringLiteral("Wybierz firmę, której dotyczą dane dostępowe KSeF.");
    if (!IsKsefAuthMethodAllowed(credentials.Method, credentials.Environment))
        return Format(QStringLiteral("Metoda \"%s\" jest niedostępna w środowisku %s - certyfikat samopodpisany "
                                     "Ministerstwo Finansów przyjmuje tylko w środowisku testowym."),
                      KsefAuthMethodName(credentials.Method), KsefEnvironmentName(credentials.Environment));
    switch (credentials.Method) {
    case kamToken: {
        // The token is decrypted only for this check, so the branch builds its result and wipes
        // the bytes at one exit instead of returning early.
        QByteArray bytes = credentials.FToken.RevealUtf8();
        QString result;
        bool printable = false, control = false;
        for (char c : bytes) {
            // char may be signed, and a UTF-8 byte such as 0xC4 would then be negative and fail
            // the test against 0x20.
            const unsigned char b = static_cast<unsigned char>(c);
            if (b > 0x20)
                printable = true;
            if (b <= 0x20 || b == 0x7F)
                control = true;
        }
        // The order decides the message: an empty or all-space token counts as missing, then comes
        // the length in bytes, then stray characters. "ab c" has printable bytes and a space, so
        // it gets the last message.
        if (!printable)
            result = QStringLiteral("Wpisz token KSeF wygenerowany w Aplikacji Podatnika KSeF.");
        else if (bytes.size() > 1000)
            result = Format(QStringLiteral("Token KSeF jest za długi (najwyżej %d znaków)."), 1000);
        else if (control)
            result = QStringLiteral(
                "Token KSeF nie może zawierać spacji ani znaków sterujących - skopiuj go ponownie w całości.");
        TKsefSecret::Wipe(bytes);
        return result;
    }
    case kamCertificate:
        if (NormalizeThumbprint(credentials.CertificateThumbprint).size() != 40)
            return QStringLiteral("Wybierz certyfikat z magazynu certyfikatów Windows.");
        return {};
    case kamKsefCertificate:
        if (credentials.KsefCertificate.IsEmpty())
            return QStringLiteral("Brak certyfikatu KSeF zapisanego w programie - zamów certyfikat w programie albo "
                                  "wczytaj go z plików z Aplikacji Podatnika KSeF.");
        if (credentials.KsefCertificate.IsExpired(Clock::NowUtc()))
            return CertificateExpiredNotice(kctAuthentication, credentials.KsefCertificate.ValidTo);
        return {};
    case kamExternalSignature:
    case kamTestCertificate:
        return {};
    }
    return {};
}

QDate KsefTokenLastDay()
{
    const QString text = QStringLiteral("2026-12-31");
    return QDate(text.mid(0, 4).toInt(), text.mid(5, 2).toInt(), text.mid(8, 2).toInt());
}

// Goes to the first day after the deadline before stepping back a month: 31 December 2026 becomes
// 1 January 2027, then 1 December 2026. One month back from 31 December itself would land on 30
// November.
QDate KsefTokenWarningStart() { return KsefTokenLastDay().addDays(1).addMonths(-1); }

// Compares dates only, so the whole last day is still in time: 31 December 23:59 is not after, 1
// January 00:00 is.
bool IsAfterKsefTokenDeadline(const QDateTime& date) { return date.date() > KsefTokenLastDay(); }

QString KsefTokenLastDayText() { return ShortDate(KsefTokenLastDay()); }

QString KsefAlternativeMethodsText()
{
    return Format(QStringLiteral("„%s” (zalecane - certyfikat KSeF zamówiony w programie albo wczytany z plików z "
                                 "Aplikacji Podatnika KSeF), „%s” (certyfikat KSeF z magazynu Windows, kwalifikowany "
                                 "podpis albo kwalifikowana pieczęć elektroniczna) albo „%s”"),
                  KsefAuthMethodName(kamKsefCertificate), KsefAuthMethodName(kamCertificate),
                  KsefAuthMethodName(kamExternalSignature));
}

// Unlike the warning, this text appears for the token method at any date; the deadline only
// switches its wording and drops the note about the pending law.
QString TokenDeadlineNotice(TKsefAuthMethod method, const QDateTime& now)
{
    if (method != kamToken)
        return {};
    if (IsAfterKsefTokenDeadline(now))
        return Format(QStringLiteral("Tokenem KSeF była możliwość logowania do %s (rozporządzenie w sprawie "
                                     "korzystania z KSeF) - KSeF może odrzucić token. Wybierz inną metodę: %s."),
                      KsefTokenLastDayText(), KsefAlternativeMethodsText());
    return AppendPendingLawNote(Format(QStringLiteral("Tokenem KSeF jest możliwość logowania do %s (rozporządzenie w "
                                                      "sprawie korzystania z KSeF). Potem trzeba przejść na inną "
                                                      "metodę: %s."),
                                       KsefTokenLastDayText(), KsefAlternativeMethodsText()));
}

// Shown from 1 to 31 December 2026, both days included; earlier and later the text is empty.
QString TokenDeadlineWarning(TKsefAuthMethod method, const QDateTime& now)
{
    if (method != kamToken || now.date() < KsefTokenWarningStart() || IsAfterKsefTokenDeadline(now))
        return {};
    return AppendPendingLawNote(Format(QStringLiteral("Tokenem KSeF jest możliwość logowania tylko do %s. Przed tą "
                                                      "datą zmień metodę uwierzytelniania w ustawieniach KSeF firmy "
                                                      "(zakładka „Dane dostępowe”) na %s."),
                                       KsefTokenLastDayText(), KsefAlternativeMethodsText()));
}

QString TokenDeadlineWarningOncePerDay(TKsefAuthMethod method, const QDateTime& now)
{
    const QString warning = TokenDeadlineWarning(method, now);
    // The empty text is tested first, so a call without a warning does not use up the stamp. The
    // stamp belongs to the whole process, so a second company asking on the same day gets nothing.
    if (warning.isEmpty() || !FirstToday(gTokenStamp, now))
        return {};
    return warning;
}

// Starts with the warning on 1 December 2026 but has no end: after the deadline it changes to a
// text saying that token login is over.
QString TokenDeadlineStatus(TKsefAuthMethod method, const QDateTime& now)
{
    if (method != kamToken || now.date() < KsefTokenWarningStart())
        return {};
    if (IsAfterKsefTokenDeadline(now))
        return Format(QStringLiteral("KSeF: logowanie tokenem zakończone %s - zmień metodę"), KsefTokenLastDayText());
    return Format(QStringLiteral("KSeF: logowanie tokenem tylko do %s"), KsefTokenLastDayText());
}

// Follows TokenDeadlineStatus, so details exist exactly when a status does: the warning up to the
// deadline, the notice after it.
QString TokenDeadlineStatusDetails(TKsefAuthMethod method, const QDateTime& now)
{
    if (TokenDeadlineStatus(method, now).isEmpty())
        return {};
    return IsAfterKsefTokenDeadline(now) ? TokenDeadlineNotice(method, now) : TokenDeadlineWarning(method, now);
}

QString TokenRejectedMessage(const QString& answer)
{
    return Format(QStringLiteral("KSeF odrzucił logowanie tokenem. Tokenem KSeF była możliwość logowania do %s - "
                                 "zmień metodę uwierzytelniania w ustawieniach KSeF firmy (zakładka „Dane dostępowe”) "
                                 "na %s. Odpowiedź KSeF: %s"),
                  KsefTokenLastDayText(), KsefAlternativeMethodsText(), answer);
}

QDate CertificateLocalDate(const QDateTime& utc) { return LocalOf(utc).date(); }

// The window opens 30 calendar days before the local end date: a certificate valid to 31 March
// warns from 1 March.
QDate CertificateWarningStart(const QDateTime& validTo) { return CertificateLocalDate(validTo).addDays(-30); }

// An unknown end counts as not expired, and the exact end moment is still valid. now is taken by
// its digits alone, so it has to be local time.
bool IsCertificateExpired(const QDateTime& validTo, const QDateTime& now)
{
    if (!validTo.isValid())
        return false;
    // The local wall-clock time of the end, compared with the local now.
    const QDateTime end = LocalOf(validTo);
    return QDateTime(now.date(), now.time()) > QDateTime(end.date(), end.time());
}

// Counts calendar days, not full 24-hour periods: from 30 March 23:00 to 31 March 01:00 is 1. The
// last day gives 0 and later days are negative.
int CertificateDaysLeft(const QDateTime& validTo, const QDateTime& now)
{
    return int(now.date().daysTo(CertificateLocalDate(validTo)));
}

QString CertificateValidToText(const QDateTime& validTo) { return ShortDate(CertificateLocalDate(validTo)); }

QString DaysLeftText(int days)
{
    if (days > 0)
        return Format(QStringLiteral("jeszcze %d %s"), days, days == 1 ? QStringLiteral("dzień") : QStringLiteral("dni"));
    return QStringLiteral("to ostatni dzień");
}

QString CertificateRenewalAdvice(TKsefCertificateType purpose)
{
    if (purpose == kctOffline)
        return QStringLiteral("zamów nowy certyfikat offline w ustawieniach KSeF firmy albo wczytaj nowy z plików z "
                              "Aplikacji Podatnika KSeF");
    return QStringLiteral("zamów nowy certyfikat w ustawieniach KSeF firmy (zakładka „Dane dostępowe”) albo wczytaj "
                          "nowy z plików z Aplikacji Podatnika KSeF");
}

QString CertificateExpiredNotice(TKsefCertificateType purpose, const QDateTime& validTo)
{
    if (!validTo.isValid())
        return {};
    if (purpose == kctOffline)
        return Format(QStringLiteral("Certyfikat KSeF trybu offline wygasł %s - nie ma możliwości wystawiania faktur "
                                     "w trybie offline z kodem QR II. Aby je wystawiać, %s."),
                      CertificateValidToText(validTo), CertificateRenewalAdvice(purpose));
    return Format(QStringLiteral("Certyfikat KSeF do uwierzytelniania wygasł %s - KSeF go nie przyjmie. Aby logować "
                                 "się do KSeF, %s."),
                  CertificateValidToText(validTo), CertificateRenewalAdvice(purpose));
}

// Covers the time from the window's start to the exact end. For an end on 31 March 14:00 local
// time, 1 March says 30 days, 31 March at 13:00 says last day, and at 14:01 the text is empty.
QString CertificateExpiryWarning(TKsefCertificateType purpose, const QDateTime& validTo, const QDateTime& now)
{
    if (!validTo.isValid() || now.date() < CertificateWarningStart(validTo) || IsCertificateExpired(validTo, now))
        return {};
    const QString left = DaysLeftText(CertificateDaysLeft(validTo, now));
    if (purpose == kctOffline)
        return Format(QStringLiteral("Certyfikat KSeF trybu offline (kod QR II faktur offline) jest ważny do %s (%s). "
                                     "Przed tą datą %s."),
                      CertificateValidToText(validTo), left, CertificateRenewalAdvice(purpose));
    return Format(QStringLiteral("Certyfikat KSeF do uwierzytelniania jest ważny do %s (%s). Przed tą datą %s - po "
                                 "wygaśnięciu logowanie do KSeF tym certyfikatem nie będzie możliwe."),
                  CertificateValidToText(validTo), left, CertificateRenewalAdvice(purpose));
}

// Silent until the warning window opens; then it gives the warning, and after the end the expired
// text.
QString CertificateValidityNotice(TKsefCertificateType purpose, const QDateTime& validTo, const QDateTime& now)
{
    if (!validTo.isValid())
        return {};
    return IsCertificateExpired(validTo, now) ? CertificateExpiredNotice(purpose, validTo)
                                              : CertificateExpiryWarning(purpose, validTo, now);
}

QString CertificateExpiryWarningOncePerDay(TKsefCertificateType purpose, const QDateTime& validTo,
                                           const QDateTime& now)
{
    const QString warning = CertificateExpiryWarning(purpose, validTo, now);
    // Each purpose has its own stamp, so a warning about the offline certificate does not silence
    // the one for authentication on the same day.
    if (warning.isEmpty() || !FirstToday(gCertificateStamps[purpose == kctOffline ? 1 : 0], now))
        return {};
    return warning;
}

// Appears together with the warning but stays after expiry with a different text, so an expired
// certificate remains visible.
QString CertificateStatus(TKsefCertificateType purpose, const QDateTime& validTo, const QDateTime& now)
{
    if (!validTo.isValid() || now.date() < CertificateWarningStart(validTo))
        return {};
    const QString noun = purpose == kctOffline ? QStringLiteral("certyfikat offline") : QStringLiteral("certyfikat");
    if (IsCertificateExpired(validTo, now))
        return Format(QStringLiteral("KSeF: %s wygasł %s - zamów nowy"), noun, CertificateValidToText(validTo));
    return Format(QStringLiteral("KSeF: %s ważny do %s"), noun, CertificateValidToText(validTo));
}

QString CertificateStatusDetails(TKsefCertificateType purpose, const QDateTime& validTo, const QDateTime& now)
{
    if (CertificateStatus(purpose, validTo, now).isEmpty())
        return {};
    return IsCertificateExpired(validTo, now) ? CertificateExpiredNotice(purpose, validTo)
                                              : CertificateExpiryWarning(purpose, validTo, now);
}

// Zero matches no current day, so the next warning of each kind is shown again.
void ResetKsefOncePerDayStampsForTests()
{
    gTokenStamp = 0;
    gCertificateStamps[0] = 0;
    gCertificateStamps[1] = 0;
}

} // namespace vendaro
