#pragma once
// The main window's side of the VAT register: the commands "Proporcja VAT" and
// "Zwolnienie z VAT", the company's VAT status read per company (which of the
// VAT commands apply), the status text and reminder of the art. 113 limit, and
// the exemption an exempt seller's new invoice gets.
#include <QString>

namespace vendaro {

class TMainHost;
struct TMainRegistry;

// What the main window knows of the chosen company's VAT status.
struct TVatMainState {
    // The VAT registers and the proportion apply (no VAT settings yet, or ever an active payer).
    bool ShowsRegisters = true;
    bool EverExempt = false;
    QString LimitStatus;
    QString LimitText;
    bool LimitRemind = false;
};

// The state of the host's company as last read (after a change of company).
const TVatMainState& VatMainState(const TMainHost& host);
// Reads the state again (the tax settings changed); its status text.
QString ReadVatMainState(TMainHost& host);

void RegisterVatRegisterCommands(TMainRegistry& registry);

} // namespace vendaro
