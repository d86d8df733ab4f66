#pragma once
// The main window's cash desk: "Dowody kasowe", "Raporty kasowe" and "Kasy",
// each opening its window under its own key, and the persons offered on cash
// documents while the main window lives.
namespace vendaro {

struct TMainRegistry;

void RegisterCashDeskCommands(TMainRegistry& registry);

} // namespace vendaro
