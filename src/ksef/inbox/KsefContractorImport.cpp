/*
 * Parses an invoice file into a contractor with the seller's data and bank accounts, and words the
 * result of a linking run. Nothing is saved here; the contractor is left blank unless the first
 * function returns true.
 */
#include "ksef/inbox/KsefContractorImport.h"

#include "base/Format.h"
#include "masterdata/contractors/InvoiceParty.h"
#include "sales/invoices/InvoiceXml.h"

namespace vendaro {

bool KsefSellerContractor(const QString& xml, TContractor& contractor)
{
    contractor = TContractor();
    const TInvoice invoice = TInvoiceXml::Parse(xml);
    if (!invoice.HasParty(ipkSeller))
        return false;
    const TInvoiceParty seller = invoice.PartyOf(ipkSeller);
    if (seller.Name.trimmed().isEmpty())
        return false;
    contractor = ContractorFromParty(seller);
    const QString currency = invoice.CurrencyCode.trimmed().isEmpty() ? QStringLiteral("PLN")
                                                                      : invoice.CurrencyCode.trimmed().toUpper();
    for (const TInvoiceBankAccount& a : invoice.BankAccounts) {
        // Accounts flagged Factor are kept off the seller's card.
        if (a.Factor || a.Number.trimmed().isEmpty())
            continue;
        TContractorBankAccount account;
        account.AccountNumber = a.Number;
        account.Currency = currency;
        account.Swift = a.Swift;
        account.BankName = a.BankName;
        account.Description = a.Description;
        // Normalized before the comparison, so both numbers have the same form.
        account = NormalizeContractorBankAccount(account);
        bool present = false;
        for (const TContractorBankAccount& existing : contractor.BankAccounts)
            present = present || existing.AccountNumber == account.AccountNumber;
        if (present)
            continue;
        // Only the first account on an empty list becomes the default; later ones never displace
        // it.
        account.IsDefault = contractor.BankAccounts.isEmpty();
        contractor.BankAccounts.append(account);
    }
    return true;
}

// Zero counts of accounts and skipped invoices are left out: 2 created, 5 linked, 1 skipped gives
// "Nowi kontrahenci w kartotece: 2, powiązane faktury: 5, pominięte faktury: 1."
QString SupplierLinkSummary(const TSupplierLinkResult& r)
{
    QString text = Format(QStringLiteral("Nowi kontrahenci w kartotece: %d, powiązane faktury: %d"), r.Created, r.Linked);
    if (r.Accounts > 0)
        text += Format(QStringLiteral(", rachunki bankowe: %d"), r.Accounts);
    if (r.Skipped > 0)
        text += Format(QStringLiteral(", pominięte faktury: %d"), r.Skipped);
    return text + u'.';
}

} // namespace vendaro
