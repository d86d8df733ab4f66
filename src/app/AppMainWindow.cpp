#include "app/AppMainWindow.h"

#include "app/mainwindow/MainForm.h"

namespace vendaro {

std::unique_ptr<QWidget> CreateAppMainWindow(TAppSession& session)
{
    auto main = std::make_unique<TfrmMain>();
    main->Initialize(session);
    return main;
}

} // namespace vendaro
