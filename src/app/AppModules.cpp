#include "app/AppModules.h"

#include "app/StartupSlots.h"
#include "app/login/LoginFeatures.h"
#include "core/db/DbMigrator.h"
#include "core/db/ProgramParameters.h"
#include "core/drafts/DocumentDraftSchema.h"
#include "core/schemas/XmlSchemaRepository.h"
#include "core/users/UsersModule.h"
#include "masterdata/company/CompanyRepository.h"
#include "ui/grid/AppGridGrouping.h"
#include "windows/admin/DbAutoBackupForm.h"
#include "windows/admin/DbConnectionForm.h"

#include <mutex>

namespace vendaro {

void RegisterAppModules()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The migrator registers its "Log" step itself when it is first used.
        TDbMigrator& migrator = TDbMigrator::Global();
        if (!migrator.HasModule(QStringLiteral("ParametryProgramu")))
            RegisterProgramParametersMigration();
        RegisterUsersModule(); // "Uzytkownicy", "UzytkownicySesje"
        RegisterCompanyMigrations(); // "Firmy"
        if (!migrator.HasModule(kDocumentDraftsModule))
            RegisterDocumentDraftsMigration();
        RegisterXmlSchemaMigrations(); // "Schematy"
    });

    // The windows of the administration that the start opens.
    DbConnectionWindowSlot = &TfrmDbConnection::Execute;
    AutoBackupReminderSlot = [](const TDbConnectionParams& params, TProgramParameters& parameters) {
        return TDbAutoBackupUI::RemindIfDue(params, &parameters);
    };
    AutoBackupAtCloseSlot = [](const TDbConnectionParams& params, TProgramParameters& parameters, bool allowed) {
        return TDbAutoBackupUI::RunIfDue(params, &parameters, allowed);
    };
    // The login features: remembered login, password reset, two-factor step.
    InstallLoginFeatures();
    // Search, grouping, sums and stored layouts of every list window's grid.
    RegisterGridServices();
}

} // namespace vendaro
