#pragma once
// The addresses of the ministry's gateways are installation settings (section
// [Instalacja] of the program's settings file), like the registries', so a
// test or a proxy can point them elsewhere; empty means the official service.
#include <QString>

namespace vendaro {

inline const QString kJpkTestAddressSetting = QStringLiteral("Instalacja/AdresBramkiJpkTest");
inline const QString kJpkProductionAddressSetting = QStringLiteral("Instalacja/AdresBramkiJpk");
inline const QString kEDeclarationTestAddressSetting = QStringLiteral("Instalacja/AdresBramkiEDeklaracjeTest");
inline const QString kEDeclarationProductionAddressSetting = QStringLiteral("Instalacja/AdresBramkiEDeklaracje");

inline const QString kJpkTestAddress = QStringLiteral("https://test-e-dokumenty.mf.gov.pl/api/Storage");
inline const QString kJpkProductionAddress = QStringLiteral("https://e-dokumenty.mf.gov.pl/api/Storage");
inline const QString kEDeclarationTestAddress = QStringLiteral("https://test-bramka.edeklaracje.gov.pl/uslugi/dokumenty");
inline const QString kEDeclarationProductionAddress =
    QStringLiteral("https://bramka.e-deklaracje.mf.gov.pl/uslugi/dokumenty");

// The setting's address, else the official default.
QString GatewayAddress(const QString& setting, const QString& defaultAddress);
// The host of an address, for captions.
QString GatewayHost(const QString& address);

} // namespace vendaro
