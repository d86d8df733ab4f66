#pragma once
// The three KSeF environments: codes, names, the base addresses of the API and
// of the QR verification service (settings of the build), which of them this
// build may use, and the verification link of an issued invoice (QR code I).
#include "base/Exceptions.h"

#include <QDate>
#include <QString>
#include <vector>

namespace vendaro {

enum TKsefEnvironment { keTest, keDemo, keProduction };

struct TKsefEnvironmentInfo {
    TKsefEnvironment Environment = keTest;
    QString Code;
    QString Name;
    QString Description;
    QString ApiBaseUrl;
    QString QrBaseUrl;
    bool IsProduction = false;
    bool AllowsSelfSignedCertificates = false;
    bool SharedTestData = false;
};

VENDARO_EXCEPTION(EKsefEnvironment, Exception);

TKsefEnvironmentInfo KsefEnvironmentInfo(TKsefEnvironment environment);
QString KsefEnvironmentCode(TKsefEnvironment environment);
QString KsefEnvironmentName(TKsefEnvironment environment);
bool IsKsefProduction(TKsefEnvironment environment);
std::vector<TKsefEnvironment> AllKsefEnvironments();

// Whether test and demo are open in this build (the build option
// VENDARO_KSEF_TEST_ENVIRONMENTS, off by default); nothing in the program changes it.
bool KsefTestEnvironmentsEnabled();
bool IsKsefEnvironmentAvailable(TKsefEnvironment environment);
std::vector<TKsefEnvironment> AvailableKsefEnvironments();
void EnsureKsefEnvironmentAvailable(TKsefEnvironment environment);

bool TryParseKsefEnvironment(const QString& text, TKsefEnvironment& environment);
TKsefEnvironment ParseKsefEnvironment(const QString& text);

// QR code I: the QR base address, "/invoice/", the NIP, the issue date as
// dd-MM-yyyy and the invoice hash (Base64url of its SHA-256).
QString KsefInvoiceVerificationLink(TKsefEnvironment environment, const QString& sellerNip, const QDate& issueDate,
                                    const QString& invoiceHash);

// Tests only: point an environment at a local server (both addresses whole;
// empty texts return to the build's addresses), and open the test environments.
void SetKsefEnvironmentAddressesForTests(TKsefEnvironment environment, const QString& apiBaseUrl,
                                         const QString& qrBaseUrl);
void SetKsefTestEnvironmentsEnabledForTests(bool enabled);

} // namespace vendaro
