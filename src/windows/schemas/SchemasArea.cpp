#include "windows/schemas/SchemasArea.h"

#include "base/Exceptions.h"
#include "core/Logger.h"
#include "core/schemas/BuiltInSchemas.h"
#include "core/schemas/ModuleSchemaSlots.h"
#include "core/schemas/XmlSchemaRepository.h"
#include "core/schemas/XmlSchemaUpdater.h"
#include "ui/main/AppSession.h"

namespace vendaro {

namespace {

const QString SchemasError = QStringLiteral("Nie można zapisać schematów XSD wbudowanych w program: ");

// The schemas are not essential: a failure is logged and the start goes on.
void PrepareSchemas(TSessionPrepareContext& context)
{
    TAppSession& session = context.Session;
    try {
        if (!session.Service<TXmlSchemaRepository>())
            session.Services.Put(QStringLiteral("Schemas"), std::make_shared<TXmlSchemaRepository>(&context.Connection),
                                 [] { ClearModuleSchemaSlots(); });
        const int count = session.Service<TXmlSchemaRepository>()->AddMissing(BuiltInSchemaFiles());
        if (count > 0)
            LogInfoFmt(QStringLiteral("Zapisano w bazie schematy XSD wbudowane w program: %d."), count);
    } catch (const Exception& e) {
        LogError(SchemasError + e.Message());
    }
    if (TXmlSchemaRepository* schemas = session.Service<TXmlSchemaRepository>())
        FillModuleSchemaSlots(schemas);
    // The tax-office list belongs to a module that is not part of the program yet.
}

} // namespace

void RegisterSchemasArea(TAppAreas& areas)
{
    areas.UsesProviders<JpkFaSchemaRepositoryProvider, JpkMagSchemaRepositoryProvider, FormVersionSchemaRepositoryProvider>();
    RegisterXmlSchemaMigrations(); // "Schematy"

    // The updater, made later by the schema window's area, goes before the
    // repository it writes to.
    areas.Session.Add({QStringLiteral("Schemas"), SessionPlace::Schemas, SchemasError, false, &PrepareSchemas});
}

} // namespace vendaro
