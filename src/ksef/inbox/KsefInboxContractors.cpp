/*
 * Builds contractors from purchase invoices and from KSeF inbox items, preferring the invoice file
 * and falling back to the fields stored beside it. LinkSupplierContractors works on purchases and
 * writes at once: it finds or creates the supplier, then links the invoice.
 * PlanKsefContractorImport only reads: it reduces the inbox to distinct contractors missing from
 * the catalogue and leaves saving to its caller. In both, the tax number decides whether two
 * contractors are the same.
 */
#include "ksef/inbox/KsefInboxContractors.h"

#include "base/Format.h"
#include "ksef/inbox/KsefInboxRepository.h"
#include "masterdata/company/Company.h"
#include "masterdata/contractors/ContractorRepository.h"
#include "masterdata/contractors/InvoiceParty.h"
#include "purchases/invoices/PurchaseRepository.h"
#include "sales/invoices/InvoiceXml.h"

#include <QSet>

namespace vendaro {

namespace {

const QString kDefaultNote = QStringLiteral("Dostawca z faktury zakupu");

// Drops prefixes and separators: "PL 526-587-76-35" becomes "5265877635".
QString Digits(const QString& text)
{
    QString d;
    for (const QChar c : text)
        if (c.isDigit())
            d += c;
    return d;
}

// Groups of four from the left for messages, the last one possibly shorter: "1234567890" becomes
// "1234 5678 90".
QString Grouped(const QString& number)
{
    QString out;
    for (qsizetype i = 0; i < number.size(); i += 4)
        out += (out.isEmpty() ? QString() : QStringLiteral(" ")) + number.mid(i, 4);
    return out;
}

} // namespace

// A number of another type does not count, even when filled in.
bool TKsefContractorCandidate::HasTaxId() const
{
    return (Contractor.TaxIdType == tiNip || Contractor.TaxIdType == tiEuVat) && !Contractor.TaxId.trimmed().isEmpty();
}

TContractor ContractorFromPurchase(TPurchaseRepository& purchases, const TPurchaseInvoice& purchase)
{
    TContractor contractor = purchase.SupplierContractor();
    if (purchase.Id != 0 && purchase.HasXml) {
        try {
            // A separate object is needed because KsefSellerContractor blanks its output first;
            // passing contractor itself would lose the purchase's fields when the file has no
            // named seller.
            TContractor fromFile;
            if (KsefSellerContractor(purchases.LoadXml(purchase.Id), fromFile))
                contractor = fromFile;
        } catch (const Exception&) {
            // The purchase's own fields stand in for an unreadable file.
        }
    }
    contractor.Notes = Format(QStringLiteral("Dodany z faktury zakupu %s."), purchase.Number);
    return contractor;
}

// Returns how many accounts were added. The messages list is emptied first, so pass a fresh one
// and collect its contents after the call.
int AddContractorBankAccounts(TContractorRepository& contractors, int contractorId,
                              const TContractorBankAccounts& accounts, QStringList& messages, const QString& note)
{
    messages.clear();
    if (accounts.isEmpty())
        return 0;
    const QString source = note.isEmpty() ? kDefaultNote : note;
    QSet<QString> numbers;
    for (const TContractorBankAccount& a : contractors.GetBankAccounts(contractorId))
        numbers.insert(a.AccountNumber);
    int added = 0;
    for (const TContractorBankAccount& given : accounts) {
        TContractorBankAccount account = NormalizeContractorBankAccount(given);
        // The given account may carry an id from elsewhere; here it is always handed over as a new
        // one.
        account.Id = 0;
        if (numbers.contains(account.AccountNumber))
            continue;
        try {
            contractors.SaveBankAccount(contractorId, account, source);
            // Noted only after a successful save: a repeat of a saved number is skipped, while a
            // repeat of a failed one is tried again.
            numbers.insert(account.AccountNumber);
            ++added;
        } catch (const ECompanyError&) {
            // Caught ahead of the general handler so that it ends the whole call; other errors
            // cost only the one account and become a message.
            throw;
        } catch (const Exception& e) {
            messages.append(Format(QStringLiteral("Rachunek %s: %s"), Grouped(account.AccountNumber), e.Message()));
        }
    }
    return added;
}

// Handles purchases without a contractor, from the end of the list to its start. The catalogue is
// searched again for each invoice, so a supplier created for one is found for the next: two
// invoices of one new supplier give Created 1 and Linked 2.
TSupplierLinkResult LinkSupplierContractors(TPurchaseRepository& purchases, TContractorRepository& contractors,
                                            const QString& user)
{
    TSupplierLinkResult result;
    const TPurchaseInvoices list = purchases.List(TPurchaseListFilter());
    for (qsizetype i = list.size() - 1; i >= 0; --i) {
        const TPurchaseInvoice& p = list[i];
        if (p.ContractorId != 0)
            continue;
        const QString label = Format(QStringLiteral("%s (%s)"), p.Number, p.SupplierName);
        TContractor contractor = ContractorFromPurchase(purchases, p);
        if (contractor.TaxIdType == tiNone || contractor.TaxId.trimmed().isEmpty()) {
            ++result.Skipped;
            result.Messages.append(label + QStringLiteral(": brak NIP / numeru VAT dostawcy - dodaj go w oknie faktury."));
            continue;
        }
        int contractorId = 0;
        TContractor found;
        if (contractors.FindByTaxId(contractor.TaxIdType, contractor.TaxIdCountry, contractor.TaxId, found)) {
            // A contractor already in the catalogue is linked as it is; the invoice's data and
            // bank accounts are not copied to it.
            contractorId = found.Id;
        } else {
            // The address is demanded only here, as it is needed for a new card and not for
            // linking to an existing one.
            if (contractor.Address.Line1.trimmed().isEmpty()) {
                ++result.Skipped;
                result.Messages.append(label + QStringLiteral(": brak adresu dostawcy (faktura bez pliku KSeF) - dodaj go ") +
                                       QStringLiteral("w oknie faktury."));
                continue;
            }
            // Accounts are taken off and added one by one after the save, so a rejected account
            // costs a message and not the contractor. Save has to fill in contractor.Id, which the
            // following steps use.
            const TContractorBankAccounts accounts = contractor.BankAccounts;
            contractor.BankAccounts.clear();
            try {
                contractors.Save(contractor, kDefaultNote);
            } catch (const ECompanyError&) {
                throw;
            } catch (const Exception& e) {
                ++result.Skipped;
                result.Messages.append(label + QStringLiteral(": ") + e.Message());
                continue;
            }
            ++result.Created;
            result.CreatedNames.append(contractor.Name);
            QStringList messages;
            result.Accounts += AddContractorBankAccounts(contractors, contractor.Id, accounts, messages);
            for (const QString& m : messages)
                result.Messages.append(contractor.Name + QStringLiteral(" - ") + m);
            contractorId = contractor.Id;
        }
        purchases.SetContractor(p.Id, contractorId, user);
        // Read right after SetContractor, while the notes still belong to this purchase.
        for (const QString& note : purchases.CorrectionNotes())
            result.Corrections.append(p.Number + QStringLiteral(": ") + note);
        ++result.Linked;
    }
    return result;
}

// The other party is the seller for a purchase and the buyer otherwise. The candidate is filled in
// even when the result is false, which means only that it has no usable tax number.
bool KsefContractorCandidateOf(const TKsefInboxItem& item, const QString& xml, TKsefContractorCandidate& candidate)
{
    candidate = TKsefContractorCandidate();
    candidate.Kind = item.Kind;
    candidate.InvoiceNumber = item.Metadata.InvoiceNumber;
    bool fromFile = false;
    if (!xml.isEmpty()) {
        try {
            if (item.Kind == kikPurchase) {
                fromFile = KsefSellerContractor(xml, candidate.Contractor);
            } else {
                const TInvoice invoice = TInvoiceXml::Parse(xml);
                if (invoice.HasParty(ipkBuyer)) {
                    TContractor buyer = ContractorFromParty(invoice.PartyOf(ipkBuyer));
                    buyer.Name = buyer.Name.left(100);
                    if (!buyer.Name.trimmed().isEmpty()) {
                        candidate.Contractor = buyer;
                        fromFile = true;
                    }
                }
            }
        } catch (const Exception&) {
            // An unreadable file is not an error here: the block below replaces the contractor as
            // a whole with one built from the metadata.
            fromFile = false;
        }
    }
    if (!fromFile) {
        TContractor c;
        c.Source = csKsef;
        c.Name = item.CounterpartyName().trimmed();
        c.ShortName = c.Name.left(100);
        QString taxId;
        // A buyer's identifier is taken only when its type is Nip, in any letter case. With
        // another type the number stays empty, the type becomes tiNone and the function returns
        // false.
        if (item.Kind == kikPurchase)
            taxId = item.Metadata.SellerNip;
        else if (item.Metadata.BuyerIdType.compare(u"Nip", Qt::CaseInsensitive) == 0)
            taxId = item.Metadata.BuyerId;
        c.Address.CountryCode = QStringLiteral("PL");
        if (!taxId.trimmed().isEmpty()) {
            c.TaxIdType = tiNip;
            c.TaxIdCountry = QStringLiteral("PL");
            c.TaxId = Digits(taxId);
        } else {
            c.TaxIdType = tiNone;
        }
        candidate.Contractor = c.Normalized();
    }
    // Applies to numbers from the file too, so that "526-587-76-35" and "5265877635" give one key
    // and one search. EU VAT numbers are left alone, as they may contain letters.
    if (candidate.Contractor.TaxIdType == tiNip)
        candidate.Contractor.TaxId = Digits(candidate.Contractor.TaxId);
    candidate.Contractor.Notes = Format(QStringLiteral("Dodany z faktury %s %s z KSeF (%s)."),
                                        item.Kind == kikPurchase ? QStringLiteral("zakupu") : QStringLiteral("sprzedaży"),
                                        item.Metadata.InvoiceNumber, item.Metadata.KsefNumber);
    return candidate.HasTaxId();
}

// The type and country are part of the key, so equal digits held as a NIP and as an EU VAT number
// stay two contractors, while "de" and "DE" do not.
QString KsefContractorKey(const TContractor& contractor)
{
    return Format(QStringLiteral("%d|%s|%s"), int(contractor.TaxIdType), contractor.TaxIdCountry.trimmed().toUpper(),
                  contractor.TaxId.trimmed().toUpper());
}

// NoTaxId counts invoices, but Existing and Candidates count contractors. Five items, three from
// one new NIP, one from a known NIP and one without a number, give one candidate, Existing 1 and
// NoTaxId 1.
TKsefContractorPlan PlanKsefContractorImport(TKsefInboxRepository& inbox, const QString& environmentCode,
                                             TContractorRepository& contractors)
{
    TKsefContractorPlan plan;
    QSet<QString> seen;
    for (const TKsefInboxItem& item : inbox.List(environmentCode)) {
        QString xml;
        if (item.HasXml) {
            try {
                xml = inbox.LoadXml(item.Id);
            } catch (const Exception&) {
                // With the text empty, the candidate is built from the item's metadata, so one
                // unreadable file does not stop the plan.
                xml.clear();
            }
        }
        TKsefContractorCandidate candidate;
        if (!KsefContractorCandidateOf(item, xml, candidate)) {
            ++plan.NoTaxId;
            continue;
        }
        const QString key = KsefContractorKey(candidate.Contractor);
        if (seen.contains(key))
            continue;
        // Marked before the catalogue search, so each contractor is searched for once; the first
        // item in the list supplies the data and the note.
        seen.insert(key);
        TContractor found;
        if (contractors.FindByTaxId(candidate.Contractor.TaxIdType, candidate.Contractor.TaxIdCountry,
                                    candidate.Contractor.TaxId, found))
            ++plan.Existing;
        else
            plan.Candidates.append(candidate);
    }
    return plan;
}

// Keeps the order, so an index means the same contractor in both lists.
TContractorCheckItems KsefCandidatesToCheckItems(const QList<TKsefContractorCandidate>& candidates)
{
    TContractorCheckItems items;
    for (const TKsefContractorCandidate& c : candidates)
        items.append({c.Contractor, c.UsedFile, c.FileStatusKnown});
    return items;
}

QString KsefContractorImportSummary(const TKsefContractorImportResult& r)
{
    QString text = Format(QStringLiteral("Nowi kontrahenci w kartotece: %d, już w kartotece: %d"), r.Created, r.Existing);
    // VAT and REGON counts are shown only when something was created. With 0 created, 4 existing
    // and 2 without a number, the text is "Nowi kontrahenci w kartotece: 0, już w kartotece: 4,
    // faktury bez NIP kontrahenta: 2."
    if (r.Created > 0) {
        text += Format(QStringLiteral(", status VAT sprawdzony: %d"), r.VatChecked);
        if (r.VatNotActive > 0)
            text += Format(QStringLiteral(" (w tym nie są czynnymi podatnikami VAT: %d)"), r.VatNotActive);
        text += Format(QStringLiteral(", znalezieni w REGON: %d"), r.RegonFilled);
    }
    if (r.Accounts > 0)
        text += Format(QStringLiteral(", rachunki bankowe: %d"), r.Accounts);
    if (r.Skipped > 0)
        text += Format(QStringLiteral(", pominięci: %d"), r.Skipped);
    if (r.NoTaxId > 0)
        text += Format(QStringLiteral(", faktury bez NIP kontrahenta: %d"), r.NoTaxId);
    text += u'.';
    // Added after the full stop, so it must be a sentence of its own.
    if (!r.SharedSummary.isEmpty())
        text += u' ' + r.SharedSummary;
    return text;
}

} // namespace vendaro
