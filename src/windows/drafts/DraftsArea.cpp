/*
 * Registers the migration of the document drafts, unless the global migrator already has that
 * module.
 */
#include "windows/drafts/DraftsArea.h"

#include "core/db/DbMigrator.h"
#include "core/drafts/DocumentDraftSchema.h"

namespace vendaro {

void RegisterDraftsArea(TAppAreas& /*areas*/)
{
    if (!TDbMigrator::Global().HasModule(kDocumentDraftsModule))
        RegisterDocumentDraftsMigration();
}

} // namespace vendaro
