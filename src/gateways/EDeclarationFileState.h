#pragma once
// The state of a return file kept by an e-Declarations store (the annual PIT
// returns, the solidarity levy): one rule for every store and for the UPO
// monitor that reads them. A file is sent once it has the gateway's reference
// number; status 200 accepts it; 100, 101, 300 and every status from 400 are
// final refusals; any other status of a sent file is still in verification.
// Only a file accepted by the production gateway counts as filed, and only
// production files in verification are waited for.
#include "gateways/EDeclarationGateway.h"

#include <QString>

namespace vendaro {

struct TEDeclarationFileState {
    QString ReferenceNumber;
    int StatusCode = 0;
    QString StatusDescription;
    TEDeclarationEnvironment Environment = edeTest;
    bool Correction = false;

    bool IsSent() const;
    bool IsAccepted() const;
    bool IsRejected() const;
    bool IsInProgress() const;
    bool IsReported() const;
    // "Niewysłany", "W trakcie weryfikacji[: opis]", "Przyjęty (UPO)[ - bramka
    // testowa]" or "Odrzucony: opis" with the gateway's duplicate hint, whose
    // subject names what was filed ("zeznanie za ten rok").
    QString StateText(const QString& duplicateSubject) const;
};

// The statuses that end a file's verification with a refusal.
bool IsEDeclarationRejectedStatus(int status);

// The WHERE condition, over the columns srodowisko, numer_referencyjny and
// kod_statusu, of the production files sent and still in verification.
QString EDeclarationPendingCondition();
// The same of the production files accepted: the filed ones.
QString EDeclarationReportedCondition();

} // namespace vendaro
