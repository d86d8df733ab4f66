/*
 * Describes the three KSeF environments and decides which of them may be used. KsefEnvironmentInfo
 * is the central source: it starts from the texts and addresses of the build, then lays the
 * overrides set for tests over them, and the code, name, parsing and link functions all read from
 * it. Availability is a separate question answered by one atomic flag, so describing or parsing an
 * environment does not mean it may be used; EnsureKsefEnvironmentAvailable is the check that
 * throws.
 */
#include "sales/invoices/KsefEnvironment.h"

#include "base/Format.h"

#include <QMutex>
#include <atomic>

#ifndef VENDARO_KSEF_API_TEST
// Each address can be given by the build instead. It must be a string literal, because
// QStringLiteral takes it below.
#define VENDARO_KSEF_API_TEST "https://api-test.ksef.mf.gov.pl/v2"
#endif
#ifndef VENDARO_KSEF_API_DEMO
#define VENDARO_KSEF_API_DEMO "https://api-demo.ksef.mf.gov.pl/v2"
#endif
#ifndef VENDARO_KSEF_API_PROD
#define VENDARO_KSEF_API_PROD "https://api.ksef.mf.gov.pl/v2"
#endif
#ifndef VENDARO_KSEF_QR_TEST
// The QR addresses end without a slash: the link builder appends "/invoice/" and the link reader
// appends "/" before comparing.
#define VENDARO_KSEF_QR_TEST "https://qr-test.ksef.mf.gov.pl"
#endif
#ifndef VENDARO_KSEF_QR_DEMO
#define VENDARO_KSEF_QR_DEMO "https://qr-demo.ksef.mf.gov.pl"
#endif
#ifndef VENDARO_KSEF_QR_PROD
#define VENDARO_KSEF_QR_PROD "https://qr.ksef.mf.gov.pl"
#endif
#ifndef VENDARO_KSEF_TEST_ENVIRONMENTS
#define VENDARO_KSEF_TEST_ENVIRONMENTS 0
#endif

namespace vendaro {

namespace {

// Atomic because it is read and written without GOverrideLock.
std::atomic<bool> GTestEnvironments{VENDARO_KSEF_TEST_ENVIRONMENTS != 0};

struct TAddressOverride {
    QString Api;
    QString Qr;
};

QMutex GOverrideLock;
// Indexed by the numeric value of TKsefEnvironment, 0 to 2, so the enum order and this size must
// change together. Access goes through GOverrideLock.
TAddressOverride GOverrides[3];

} // namespace

TKsefEnvironmentInfo KsefEnvironmentInfo(TKsefEnvironment environment)
{
    TKsefEnvironmentInfo info;
    info.Environment = environment;
    switch (environment) {
    case keTest:
        info.Code = QStringLiteral("TEST");
        info.Name = QStringLiteral("Testowe");
        info.Description = QStringLiteral(
            "Środowisko testowe KSeF: dane fikcyjne, widoczne dla innych użytkowników środowiska - nie wysyłaj "
            "prawdziwych faktur ani danych rzeczywistych firm. Dopuszczalne certyfikaty samopodpisane.");
        info.ApiBaseUrl = QStringLiteral(VENDARO_KSEF_API_TEST);
        info.QrBaseUrl = QStringLiteral(VENDARO_KSEF_QR_TEST);
        info.AllowsSelfSignedCertificates = true;
        info.SharedTestData = true;
        break;
    case keDemo:
        info.Code = QStringLiteral("DEMO");
        info.Name = QStringLiteral("Przedprodukcyjne (Demo)");
        info.Description = QStringLiteral(
            "Środowisko przedprodukcyjne KSeF: uwierzytelnienie i uprawnienia jak na produkcji, faktury bez mocy "
            "prawnej - do sprawdzenia konfiguracji przed pracą produkcyjną.");
        info.ApiBaseUrl = QStringLiteral(VENDARO_KSEF_API_DEMO);
        info.QrBaseUrl = QStringLiteral(VENDARO_KSEF_QR_DEMO);
        break;
    case keProduction:
        info.Code = QStringLiteral("PROD");
        info.Name = QStringLiteral("Produkcyjne");
        info.Description =
            QStringLiteral("Środowisko produkcyjne KSeF: faktury wysłane tutaj mają pełną moc prawną.");
        info.ApiBaseUrl = QStringLiteral(VENDARO_KSEF_API_PROD);
        info.QrBaseUrl = QStringLiteral(VENDARO_KSEF_QR_PROD);
        info.IsProduction = true;
        break;
    default:
        // Leaves before the override table is indexed, so a value outside the enum gives empty
        // texts and addresses instead of a read past the array.
        return info;
    }
    QMutexLocker lock(&GOverrideLock);
    const TAddressOverride& over = GOverrides[int(environment)];
    // The two addresses are replaced independently; an empty override keeps the address of the
    // build.
    if (!over.Api.isEmpty())
        info.ApiBaseUrl = over.Api;
    if (!over.Qr.isEmpty())
        info.QrBaseUrl = over.Qr;
    return info;
}

QString KsefEnvironmentCode(TKsefEnvironment environment)
{
    return KsefEnvironmentInfo(environment).Code;
}

QString KsefEnvironmentName(TKsefEnvironment environment)
{
    return KsefEnvironmentInfo(environment).Name;
}

bool IsKsefProduction(TKsefEnvironment environment)
{
    return environment == keProduction;
}

std::vector<TKsefEnvironment> AllKsefEnvironments()
{
    // Parsing, the list of available environments and the recognition of links all walk this list,
    // so an environment left out here could be described but not parsed or recognised.
    return {keTest, keDemo, keProduction};
}

bool KsefTestEnvironmentsEnabled()
{
    return GTestEnvironments.load();
}

bool IsKsefEnvironmentAvailable(TKsefEnvironment environment)
{
    return environment == keProduction || KsefTestEnvironmentsEnabled();
}

std::vector<TKsefEnvironment> AvailableKsefEnvironments()
{
    std::vector<TKsefEnvironment> result;
    for (TKsefEnvironment e : AllKsefEnvironments())
        if (IsKsefEnvironmentAvailable(e))
            result.push_back(e);
    return result;
}

void EnsureKsefEnvironmentAvailable(TKsefEnvironment environment)
{
    if (!IsKsefEnvironmentAvailable(environment))
        throw EKsefEnvironment(Format(QStringLiteral("Środowisko %s KSeF jest niedostępne w tej wersji programu - "
                                                     "faktury można wysyłać tylko do środowiska produkcyjnego."),
                                      KsefEnvironmentName(environment)));
}

bool TryParseKsefEnvironment(const QString& text, TKsefEnvironment& environment)
{
    const QString code = text.trimmed();
    for (TKsefEnvironment e : AllKsefEnvironments()) {
        // Compares with the short codes and not the display names: " prod " is accepted,
        // "Produkcyjne" is not.
        if (code.compare(KsefEnvironmentCode(e), Qt::CaseInsensitive) == 0) {
            environment = e;
            return true;
        }
    }
    // The output is written on failure too, so the caller must look at the result and not at the
    // environment to learn whether the text was known.
    environment = keTest;
    return false;
}

TKsefEnvironment ParseKsefEnvironment(const QString& text)
{
    TKsefEnvironment environment;
    // Availability is not looked at here: "DEMO" parses even where the test environments are
    // closed.
    if (!TryParseKsefEnvironment(text, environment))
        throw EKsefEnvironment(
            Format(QStringLiteral("Nieznane środowisko KSeF: \"%s\" (dozwolone: TEST, DEMO, PROD)."), text));
    return environment;
}

QString KsefInvoiceVerificationLink(TKsefEnvironment environment, const QString& sellerNip, const QDate& issueDate,
                                    const QString& invoiceHash)
{
    // Hyphens and spaces are dropped first, so "123-456-78-90" is checked and written as
    // "1234567890". The error message shows the text as it was given.
    QString nip = sellerNip;
    nip.remove(u'-');
    nip.remove(u' ');
    bool digits = nip.size() == 10;
    for (QChar c : nip)
        digits = digits && c >= u'0' && c <= u'9';
    if (!digits)
        throw EKsefEnvironment(
            Format(QStringLiteral("Nieprawidłowy NIP sprzedawcy w adresie weryfikacji faktury: \"%s\"."), sellerNip));
    if (invoiceHash.isEmpty())
        throw EKsefEnvironment(QStringLiteral("Brak skrótu faktury w adresie weryfikacji faktury."));
    // Day first, unlike the dates inside the invoice XML: 5 February 2026 becomes 05-02-2026, the
    // order ParseKsefInvoiceLink reads back.
    const QString date = QStringLiteral("%1-%2-%3")
                             .arg(issueDate.day(), 2, 10, QLatin1Char('0'))
                             .arg(issueDate.month(), 2, 10, QLatin1Char('0'))
                             .arg(issueDate.year(), 4, 10, QLatin1Char('0'));
    return KsefEnvironmentInfo(environment).QrBaseUrl + QStringLiteral("/invoice/") + nip + u'/' + date + u'/' +
           invoiceHash;
}

void SetKsefEnvironmentAddressesForTests(TKsefEnvironment environment, const QString& apiBaseUrl,
                                         const QString& qrBaseUrl)
{
    if (int(environment) < 0 || int(environment) > 2)
        return;
    QMutexLocker lock(&GOverrideLock);
    // Replaces both addresses at once, so passing one address and an empty text also clears an
    // earlier override of the other.
    GOverrides[int(environment)] = {apiBaseUrl, qrBaseUrl};
}

void SetKsefTestEnvironmentsEnabledForTests(bool enabled)
{
    GTestEnvironments.store(enabled);
}

} // namespace vendaro
