#pragma once
// The main window of the program as the start creates it: the ribbon shell
// (TfrmMain) bound to the started session.
#include <QWidget>
#include <memory>

namespace vendaro {

struct TAppSession;

// Creates the main window on the started session (which it borrows) and
// binds it to the session.
std::unique_ptr<QWidget> CreateAppMainWindow(TAppSession& session);

} // namespace vendaro
