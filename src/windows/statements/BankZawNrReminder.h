#pragma once
// The main window's ZAW-NR parts: the status text of the notices due for
// payments to accounts outside the white list, read with the session, after a
// change of company and after the statement window closes, and the question
// that offers to open the statement window on its white-list warnings.
#include <QString>

namespace vendaro {

class TMainHost;
struct TMainRegistry;

// What the last read found for the host's company.
struct TBankZawNrMainState {
    QString Status; // the company panel's text
    QString Text;   // the reminder's lines for today
    int Urgent = 0; // notices whose deadline is today or tomorrow
};

const TBankZawNrMainState& BankZawNrMainState(const TMainHost& host);
// Reads the reminders again and answers the status text; empty when the
// company, the user's right or the statement store is missing. A failure
// passes on (the main window's status texts log it) with the state empty.
QString ReadBankZawNrMainState(TMainHost& host);
void RegisterBankZawNrMainWindowParts(TMainRegistry& registry);

} // namespace vendaro
