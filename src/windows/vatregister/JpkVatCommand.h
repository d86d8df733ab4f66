#pragma once
// The main window's command "Ewidencja VAT i JPK": the JPK_VAT window of the
// chosen company, its service tied to the window.
class QWidget;

namespace vendaro {

struct TMainCommand;
struct TMainCommandContext;

TMainCommand JpkVatCommand();
// The window of the command (null without a connection); raises on failure,
// freeing what it made.
QWidget* CreateJpkVatWindow(TMainCommandContext& context);

} // namespace vendaro
