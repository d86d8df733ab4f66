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
        if (!session.Schemas)
            session.Schemas = std::make_unique<TXmlSchemaRepository>(&context.Connection);
        const int count = session.Schemas->AddMissing(BuiltInSchemaFiles());
        if (count > 0)
            LogInfoFmt(QStringLiteral("Zapisano w bazie schematy XSD wbudowane w program: %d."), count);
    } catch (const Exception& e) {
        LogError(SchemasError + e.Message());
    }
    if (session.Schemas) {
        SetJpkMagSchemaRepository(session.Schemas.get());
        SetJpkFaSchemaRepository(session.Schemas.get());
    }
    // The tax-office list belongs to a module that is not part of the program yet.
}

} // namespace

void RegisterSchemasArea(TAppAreas& areas)
{
    RegisterXmlSchemaMigrations(); // "Schematy"

    areas.Session.AddPreparation({QStringLiteral("Schemas"), SchemasError, false, &PrepareSchemas});
    // The updater goes before the repository it writes to.
    areas.Session.AddRelease(
        {QStringLiteral("SchemaUpdater"), [](TAppSession& session) { session.SchemaUpdater.reset(); }});
    areas.Session.AddRelease({QStringLiteral("Schemas"), [](TAppSession& session) {
                                  WithdrawModuleSchemaSlots(session.Schemas.get());
                                  session.Schemas.reset();
                              }});
}

} // namespace vendaro
