#pragma once
// The KSeF settings model of a company. So far it holds the phrase that names
// a certificate's purpose inside messages; the settings records join it later.
#include "sales/ksef/client/KsefApi.h"

#include <QString>

namespace vendaro {

// "trybu offline (kod QR II)" for offline certificates, else "do uwierzytelniania".
QString KsefCertificatePurposeText(TKsefCertificateType purpose);

} // namespace vendaro
