/*
 * Supplies the settlement with its message texts, the payment form read from an operation's title,
 * and a way to collect notes without blanks.
 */
#include "finance/statements/BankSettlementHelpers.h"

#include "finance/statements/BankOperationAdvice.h"
#include "sales/invoices/KsefCollectiveId.h"

namespace vendaro::banksettle {

QString AlreadyText(TBankOperationState state)
{
    return QStringLiteral("Operacja jest już ") + BankOperationStateText(state) + u'.';
}

TPaymentForm PurchaseFormFor(const TBankOperation& operation)
{
    // The normalised title is in lower case, so the stem "kart" also finds "KARTA" and "Kartą".
    return NormalizeAdviceText(operation.Title).contains(QStringLiteral("kart")) ? pfCard : pfTransfer;
}

QString FailureText(const std::exception& e)
{
    if (const auto* own = dynamic_cast<const Exception*>(&e))
        return own->Message();
    return QString::fromUtf8(e.what());
}

void AddNote(QStringList& notes, const QString& note)
{
    if (!note.isEmpty())
        AddUniqueText(notes, note);
}

} // namespace vendaro::banksettle
