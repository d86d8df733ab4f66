// The program: the application object, the unset-parameter guard, the module
// list, then the session start with the main window (RunProgram).
#include "app/AppMain.h"
#include "app/AppModules.h"
#include "app/VendaroApplication.h"
#include "core/db/Database.h"
#include "core/db/DbParamCheck.h"
#include "ui/main/AppSession.h"

int main(int argc, char* argv[])
{
    vendaro::TVendaroApplication app(argc, argv);
    vendaro::TVendaroApplication::SetProgramNames();
    vendaro::InstallParamCheckFromEnvironment();
    vendaro::TdmDatabase::InstallSQLiteHooks();
    vendaro::RegisterAppModules();
    vendaro::TAppSession session;
    return vendaro::RunProgram(session);
}
