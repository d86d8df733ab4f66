#pragma once
// The transfers area: the tables of "Przelewy" (company accounts, transfers,
// their invoices, formats and export runs), the session's transfer repository
// and service, and the main window's commands "Przelewy" and "Rachunki firmy".
#include "masterdata/company/Contractor.h"
#include "ui/main/AppAreas.h"
#include "windows/transfers/TransfersForm.h"

namespace vendaro {

// The company's active contractors, from the main window's shared contractor list.
using TTransferContractorSource = std::function<TContractors(TMainHost& host)>;

// The active contractors of the company's shared contractor repository that
// the main window lends; none without the main window's contractor objects.
TContractors MainWindowActiveContractors(TMainHost& host);
// The recipients the transfer editor offers: the active contractors of the
// source turned into recipients. Without a source there is no function.
TTransferRecipientsFunc TransferRecipients(TMainHost& host, const TTransferContractorSource& contractors);
// "Przelewy": the transfers of the chosen company as a tab of the main window.
TMainCommand MakeTransfersCommand(TTransferContractorSource contractors);
// What the receivables window is given for transfers. The company's default
// active account of a currency as an account number; empty without one or
// without a transfer repository.
QString TransferCreditorAccount(TMainHost& host, const QString& currency);
// A new transfer of the chosen company; no function without a transfer
// service or without the right to add transfers.
std::function<TTransfer()> TransferNewFunc(TMainHost& host);
// Opens a prepared transfer in the editor (editing allowed, no recipient
// choice); true when it was saved. No function in the same cases.
std::function<bool(TTransfer& transfer)> TransferEditProc(TMainHost& host);

// The main-window commands of the area.
void RegisterTransferCommands(TMainRegistry& registry);
void RegisterTransfersArea(TAppAreas& areas);

} // namespace vendaro
