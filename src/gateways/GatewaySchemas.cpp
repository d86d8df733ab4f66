/*
 * Reads the embedded authorisation data schema, labels it with its structure and code and
 * registers it; an Exception on the way becomes a warning, so the caller carries on.
 */
#include "gateways/GatewaySchemas.h"

#include "core/Logger.h"
#include "core/schemas/BuiltInSchemas.h"

namespace vendaro {

void RegisterGatewaySchemas()
{
    try {
        TXmlSchemaFile sig = ReadBuiltInSchemaFile(QStringLiteral("edek/SIG-2008_v2-0.xsd"));
        sig.Structure = QStringLiteral("SIG");
        sig.Code = QStringLiteral("SIG-2008 v2-0");
        RegisterBuiltInSchemaFiles({sig});
    } catch (const Exception& e) {
        LogWarning(QStringLiteral("Brak wbudowanego schematu danych autoryzujących: ") + e.Message());
    }
}

} // namespace vendaro
