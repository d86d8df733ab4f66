#pragma once
// The update of one purchase invoice's KPiR entry from the invoice window:
// prepared (the entry found, what it should hold now, or why it cannot be
// updated), shown to the user, then applied as prepared.
#include "ledger/model/LedgerModel.h"

#include <QString>

namespace vendaro {

struct TLedgerPurchaseUpdate {
    TLedgerEntry Entry;   // as stored now; Id 0 when none was found
    TLedgerEntry Updated; // as it should be written
    QString Message;      // why the update cannot be made; empty when it can

    bool CanApply() const { return Message.isEmpty() && Entry.Id != 0; }
    // Whether a cost column, the contractor or the KSeF number would change.
    bool Changed() const;
    // "kol. 12: 500,00 → 600,00 zł; kontrahent: ...", or "kwoty bez zmian".
    QString ChangesText() const;
};

} // namespace vendaro
