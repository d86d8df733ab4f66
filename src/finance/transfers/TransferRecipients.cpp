/*
 * Turns contractors into the list of transfer recipients by copying name, address, NIP and account
 * number into one entry per usable account; a contractor without a domestic PLN account yields
 * nothing.
 */
#include "finance/transfers/TransferRecipients.h"

namespace vendaro {

TTransferRecipients TransferRecipientsFromContractors(const TContractors& contractors)
{
    TTransferRecipients result;
    for (const TContractor& contractor : contractors) {
        if (!contractor.IsActive)
            continue;
        // Two passes over the same accounts, defaults first, give the order without sorting, and
        // an account can match only one of them.
        for (const bool defaults : {true, false}) {
            for (const TContractorBankAccount& account : contractor.BankAccounts) {
                if (account.IsDefault != defaults || !account.IsDomestic()
                    || account.Currency.trimmed().compare(u"PLN", Qt::CaseInsensitive) != 0)
                    continue;
                TTransferRecipient recipient;
                recipient.ContractorId = contractor.Id;
                recipient.Name = contractor.Name;
                recipient.Address1 = contractor.Address.Line1;
                recipient.Address2 = contractor.Address.Line2;
                recipient.Nip = contractor.TaxIdType == tiNip ? contractor.TaxId : QString();
                recipient.AccountNumber = account.AccountNumber;
                result.append(recipient);
            }
        }
    }
    return result;
}

} // namespace vendaro
