/*
 * Words a certificate's purpose for messages; a type added later would read as authentication.
 */
#include "sales/ksef/client/KsefSettings.h"

namespace vendaro {

QString KsefCertificatePurposeText(TKsefCertificateType purpose)
{
    return purpose == kctOffline ? QStringLiteral("trybu offline (kod QR II)") : QStringLiteral("do uwierzytelniania");
}

} // namespace vendaro
