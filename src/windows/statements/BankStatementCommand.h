#pragma once
// The main window's bank statement command "Wyciąg bankowy": the objects the
// statement window works with, built for one showing and freed after it.
#include "masterdata/contractors/ContractorCheckHistory.h"

namespace vendaro {

class TMainHost;
struct TMainRegistry;

// Opens the statement window modally; with `warningsOnly` on the white-list
// warnings (the ZAW-NR reminder opens it so). Refuses without a company or on
// a database kind the statements do not support.
void ShowBankStatement(TMainHost& host, bool warningsOnly);
// The PLN value of a foreign amount at the central bank's rate of the last
// publication day before the date, to the grosz (halves to even); -1 without
// the session's rate service, for a null date and without a rate.
TPlnAmountFunc SessionPlnAmount(TMainHost& host);
// The open sales and purchase lists read again, each keeping its selection.
void RefreshDocumentTabs();
void RegisterBankStatementCommand(TMainRegistry& registry);

} // namespace vendaro
