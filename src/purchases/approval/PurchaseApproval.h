#pragma once
// The two roads between the states of a purchase: approving it (the vehicle
// check, the new state, the corrections noted for settled periods) and
// reverting an approval (refused while a card or a register still rests on
// the document; otherwise the state and the removal of its register entries
// in one transaction). The list approves and reverts selections; the editor
// uses the single-purchase operations.
#include "purchases/invoices/Purchase.h"
#include "purchases/vehicles/PurchaseVehicleChecks.h"
#include "purchases/vehicles/Vehicle.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace vendaro {

class TPurchaseRepository;

struct TPurchaseApprovalResult {
    int Changed = 0;
    int Skipped = 0;
    int LastId = 0;
    QStringList Errors;
    QStringList Warnings;
    QStringList Removed;

    // caption + ": " + the trimmed message; nothing for an empty message.
    void AddError(const QString& caption, const QString& message);
    void AddWarning(const QString& caption, const QString& message);
};

class TPurchaseApproval {
public:
    static TPurchaseApprovalResult ApproveInvoices(TPurchaseRepository* repository, const QList<int>& ids,
                                                   const TVehicles& vehicles, const QString& user);
    static TPurchaseApprovalResult RevertInvoices(TPurchaseRepository* repository, const QList<int>& ids,
                                                  const QString& user);
    // Reverts one loaded purchase whose State the caller set to pstToCheck; the
    // descriptions of the removed register entries. EPurchaseError when refused.
    static QStringList RevertApproval(TPurchaseRepository* repository, TPurchaseInvoice& invoice,
                                      const QString& user, QStringList& warnings);
    static QStringList RevertApproval(TPurchaseRepository* repository, TPurchaseInvoice& invoice,
                                      const QString& user);
    // Empty when nothing blocks.
    static QString RevertBlocker(TPurchaseRepository* repository, const TPurchaseInvoice& invoice,
                                 bool& fromLedger);
    static TPurchaseVehicleCheck CheckVehicle(TPurchaseRepository* repository, const TPurchaseInvoice& invoice,
                                              const TVehicles& vehicles);
    static QString MileageWarning(TPurchaseRepository* repository, const TPurchaseInvoice& invoice,
                                  const TVehicles& vehicles);
    static QStringList ApprovalCorrections(TPurchaseRepository* repository, const TPurchaseInvoice& invoice,
                                           const QString& user);
    static QString DocumentCaption(const TPurchaseInvoice& invoice);
};

} // namespace vendaro
