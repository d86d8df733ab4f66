#pragma once
// Texts and small rules shared by the settlement's source files.
#include "finance/statements/BankStatementRecords.h"

#include <QStringList>

#include <exception>

namespace vendaro::banksettle {

inline const QString kNoOperation = QStringLiteral("Operacja o identyfikatorze %d nie istnieje w tej firmie.");

// "Operacja jest już rozliczona." and the like.
QString AlreadyText(TBankOperationState state);
// A card payment when the title speaks of a card, else a transfer.
TPaymentForm PurchaseFormFor(const TBankOperation& operation);
QString FailureText(const std::exception& e);
// A note joins the answer once, and only when it says something.
void AddNote(QStringList& notes, const QString& note);

} // namespace vendaro::banksettle
