#include "app/AppMain.h"

#include "app/AppMainWindow.h"
#include "app/AppStartup.h"
#include "app/StartupTakeoverWatch.h"
#include "app/VendaroApp.h"
#include "ui/main/AppSession.h"

#include <QApplication>

namespace vendaro {

int RunProgram(TAppSession& session)
{
    int exitCode = 0;
    try {
        if (TVendaroApp::StartSession(session) && !AppTerminateRequested()) {
            std::unique_ptr<QWidget> mainWindow = CreateAppMainWindow(session);
            mainWindow->show();
            exitCode = QApplication::exec();
            mainWindow.reset();
        }
    } catch (const std::exception& e) {
        // A step let an exception pass: it is shown, and the session is freed all the same.
        TAppStartup::ShowException(&e);
        exitCode = 1;
    }
    TVendaroApp::FreeSession(session);
    return exitCode;
}

} // namespace vendaro
