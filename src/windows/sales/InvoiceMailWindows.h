#pragma once
// The mail windows behind the invoice list's e-mail: the message window shown
// before each send, and the company's mail account window behind "Poczta...".
#include "ui/main/MainRegistry.h"

namespace vendaro {

// A main-window hook that fills the list's two mail slots while a main
// window exists, and empties them when it goes.
void RegisterInvoiceMailWindows(TMainRegistry& registry);

} // namespace vendaro
