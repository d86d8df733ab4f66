// The settlement of stored bank operations with the company's invoices.
#include "finance/statements/BankStatementSettlement.h"

#include "base/Format.h"
#include "base/PolishText.h"
#include "finance/statements/BankCollectiveLookup.h"
#include "finance/statements/BankMatchSuggestions.h"
#include "finance/statements/BankSettlementHelpers.h"
#include "finance/statements/BankOperationAdvice.h"
#include "finance/statements/BankStatementRepository.h"
#include "masterdata/contractors/ContractorRepository.h"
#include "platform/db/DbTransaction.h"
#include "purchases/invoices/Purchase.h"
#include "purchases/invoices/PurchaseRepository.h"
#include "sales/invoices/InvoiceRepository.h"

#include <QHash>

namespace vendaro {

using namespace banksettle;

namespace {

// Keeps the list free of duplicates, so NotifyAll tells an invoice once even when several of its
// payments were removed.
void AddTouched(QList<int>& touched, int invoiceId)
{
    if (!touched.contains(invoiceId))
        touched.append(invoiceId);
}

// The match's documents, each checked against the operation and taken once.
TBankDocuments TakeCollectiveDocuments(const TBankDocuments& documents, const TBankMatch& match,
                                       TBankDocumentKind kind, const QString& currency)
{
    // The match holds positions, not ids, so documents must be the list the match was made from,
    // in the same order. One bad document throws here, before anything is written.
    TBankDocuments taken;
    for (const int index : match.DocumentIndexes) {
        if (index < 0 || index >= documents.size())
            throw EBankStatementRepositoryError(
                QStringLiteral("Faktura dopasowania zbiorczego spoza listy faktur - odśwież listę operacji."));
        const TBankDocument& d = documents.at(index);
        if (d.Kind != kind)
            throw EBankStatementRepositoryError(
                Format(QStringLiteral("%s nie pasuje do operacji - rozliczenie zbiorcze: wpływ - faktury sprzedaży, "
                                      "wydatek - faktury zakupu."),
                       d.Describe()));
        // Amounts are not converted between currencies, so one document in another currency
        // refuses the whole collective match.
        if (d.CurrencyOrPln() != currency)
            throw EBankStatementRepositoryError(
                Format(QStringLiteral("Waluta wyciągu (%s) inna niż waluta faktury %s (%s) - zarejestruj zapłatę w "
                                      "oknie faktury."),
                       currency, d.Number, d.CurrencyOrPln()));
        // A document named twice would get two shares of the operation, so repeats are dropped by
        // kind and id.
        if (IndexOfBankDocument(taken, d.Kind, d.Id) < 0)
            taken.append(d);
    }
    // Oldest first; documents of one day keep the match's order.
    for (qsizetype i = 1; i < taken.size(); ++i) {
        // An insertion sort; the strict < leaves equal dates in place. Issue dates 5 May (A), 3
        // May (B), 5 May (C) become B, A, C. The order matters because the amount is shared out in
        // list order.
        for (qsizetype j = i; j > 0 && taken.at(j).IssueDate < taken.at(j - 1).IssueDate; --j)
            taken.swapItemsAt(j, j - 1);
    }
    return taken;
}

// The links and payments of the documents that get a part of the operation;
// Partly names the last one paid only in part.
struct TCollectivePayments {
    // Links runs parallel to whichever of Sales and Purchases is filled, and the other stays
    // empty. SettleCollectiveLinks relies on equal indexes to copy the payment ids into the links.
    TBankOperationLinks Links;
    QList<TInvoiceReceivedPayment> Sales;
    QList<TPurchasePayment> Purchases;
    QString Partly;
};

// Only builds the records and writes nothing. taken, due and allotted are parallel lists. With due
// 100, 50, 30 and allotted 100, 20, 0, the result has two links and two payments, Partly names the
// second document, and the third gets nothing.
TCollectivePayments CollectivePayments(const TStoredBankOperation& operation, const TBankMatch& match,
                                       const TBankDocuments& taken, const QList<Money>& due,
                                       const QList<Money>& allotted, bool expense, TBankDocumentKind kind)
{
    // The text is cut to 256 characters because it goes into the payments' notes. The collective
    // identifier stands near the front, so a long operation description loses its own tail first.
    const QString note = Format(QStringLiteral("Wyciąg bankowy (identyfikator zbiorczy KSeF %s): %s"),
                                match.CollectiveId, operation.Operation.Describe())
                             .left(256);
    const QDate date = operation.Operation.EffectiveDate();
    const TPaymentForm purchaseForm = PurchaseFormFor(operation.Operation);
    TBankOperationLinks links;
    QList<TInvoiceReceivedPayment> sales;
    QList<TPurchasePayment> purchases;
    QString partly;
    for (qsizetype i = 0; i < taken.size(); ++i) {
        // A document without a share gets neither link nor payment. This also keeps Partly from
        // naming an invoice that was not paid at all.
        if (allotted.at(i) <= Money())
            continue;
        const TBankDocument& d = taken.at(i);
        // PaymentId is left unset here: the payment has no id until the repository stores it, and
        // SettleCollectiveLinks fills it in then.
        TBankOperationLink link;
        link.OperationId = operation.Id;
        link.Kind = kind;
        link.DocumentId = d.Id;
        link.Amount = allotted.at(i);
        link.DocumentText = d.Describe();
        link.Number = d.Number;
        link.KsefNumber = d.KsefNumber;
        link.CollectiveId = match.CollectiveId;
        links.append(link);
        if (expense) {
            TPurchasePayment p;
            p.PurchaseId = d.Id;
            p.PaymentDate = date;
            p.Amount = allotted.at(i);
            p.PaymentForm = purchaseForm;
            p.Notes = note;
            purchases.append(p);
        } else {
            TInvoiceReceivedPayment p;
            p.InvoiceId = d.Id;
            p.PaymentDate = date;
            p.Amount = allotted.at(i);
            p.Form = pfTransfer;
            p.Description = note;
            sales.append(p);
        }
        // Compared with what was due when the amounts were shared out: 20 allotted of 50 due makes
        // this document the partly paid one.
        if (allotted.at(i) < due.at(i))
            partly = d.Number;
    }
    return {links, sales, purchases, partly};
}

// The operation's text over all the documents it settles.
QString CollectiveSettledText(const TBankOperationLinks& links, const TBankMatch& match, Money surplus,
                              const QString& currency, bool expense)
{
    // Numbers and count come from the links, not from the match, so documents that received no
    // share are not listed as settled.
    QStringList numbers;
    for (const TBankOperationLink& link : links)
        numbers.append(link.Number);
    const QString surplusPart =
        surplus > Money() ? Format(QStringLiteral(", nadwyżka %s %s nierozliczona"), FormatAmountPl(surplus), currency)
                          : QString();
    const QString text = Format(QStringLiteral("%s %s (identyfikator zbiorczy KSeF %s)%s: %s"),
                                InvoiceCountText(int(links.size())),
                                expense ? QStringLiteral("zakupu") : QStringLiteral("sprzedaży"), match.CollectiveId,
                                surplusPart, numbers.join(QStringLiteral(", ")));
    return text;
}

// What the user is told of a part payment and of a surplus.
QStringList CollectiveAmountNotes(const QString& partly, Money surplus, Money totalDue, const QString& currency)
{
    // Both notes are conditional: an operation that covers the sum exactly yields an empty list.
    QStringList notes;
    if (!partly.isEmpty())
        AddNote(notes, Format(QStringLiteral("Kwota mniejsza niż suma należności - zapłacono kolejno od "
                                                   "najstarszej faktury, %s częściowo."),
                                    partly));
    if (surplus > Money())
        AddNote(notes, Format(QStringLiteral("Kwota większa niż suma należności (%s %s) - faktury zapłacone w "
                                                   "całości, nadwyżka %s %s została nierozliczona (zwrot, zaliczka na "
                                                   "kolejną fakturę albo odsetki - do rozliczenia ręcznie)."),
                                    FormatAmountPl(totalDue), currency, FormatAmountPl(surplus), currency));
    return notes;
}

} // namespace

// Contractors may be null; then Documents() gives its documents no bank accounts. The other three
// repositories are required.
TBankStatementSettlement::TBankStatementSettlement(TBankStatementRepository* statements, TInvoiceRepository* invoices,
                                                   TPurchaseRepository* purchases, TContractorRepository* contractors)
    : FStatements(statements), FInvoices(invoices), FPurchases(purchases), FContractors(contractors)
{
    // Must come before the connections are compared, since the comparison dereferences these
    // pointers.
    if (!statements || !invoices || !purchases)
        throw EArgumentError(QStringLiteral("Rozliczanie wyciągu wymaga repozytoriów wyciągów, faktur i zakupów."));
    // The payments and the operation's mark are written in one transaction,
    // which only one connection can hold.
    TDbConnection* connection = &statements->Connection();
    // Compares addresses, not settings: two separate connections to one database are refused as
    // well.
    if (&invoices->Connection() != connection || &purchases->Connection() != connection
        || (contractors && &contractors->Connection() != connection))
        throw EArgumentError(
            QStringLiteral("Rozliczanie wyciągu wymaga repozytoriów na tym samym połączeniu z bazą danych."));
}

TBankStatementSettlement::~TBankStatementSettlement() = default;

// Null when no provider is set, in which case Suggest works without the collective lookup.
IKsefCollectiveIdProviderPtr TBankStatementSettlement::CollectiveIds() const
{
    return FCollective ? FCollective->Provider() : nullptr;
}

void TBankStatementSettlement::SetCollectiveIds(IKsefCollectiveIdProviderPtr provider)
{
    // The old lookup goes together with its error text, which would otherwise be reported against
    // the new provider. Passing null switches the lookup off.
    FCollective.reset();
    FCollectiveError.clear();
    if (provider)
        FCollective = std::make_unique<TBankCollectiveLookup>(std::move(provider));
}

// ---- candidate documents and suggestions -------------------------------------------------

TBankDocuments TBankStatementSettlement::Documents()
{
    // Accounts are indexed twice: sales find them by the buyer's tax id, purchases first by
    // contractor id and then by tax id.
    QHash<int, QStringList> accountsById;
    QHash<QString, QStringList> accountsByTaxId;
    if (FContractors) {
        for (const TContractor& c : FContractors->GetContractors(false)) {
            if (c.BankAccounts.isEmpty())
                continue;
            QStringList accounts;
            accounts.reserve(c.BankAccounts.size());
            for (const TContractorBankAccount& a : c.BankAccounts)
                accounts.append(NormalizeBankAccountNumber(a.AccountNumber));
            // Digits alone form the key, so "PL 111-222-33-44" and "1112223344" meet. Contractors
            // without digits are left out; otherwise documents without a tax id would pick up
            // their accounts through the empty key. When several contractors share a tax id, the
            // last one listed provides the accounts.
            const QString digits = TaxIdDigits(c.TaxId);
            if (!digits.isEmpty())
                accountsByTaxId.insert(digits, accounts);
            // The move empties accounts, so this insert has to follow the one by tax id, which
            // copies.
            accountsById.insert(c.Id, std::move(accounts));
        }
    }

    TBankDocuments documents;
    for (const TInvoiceListItem& invoice : FInvoices->List(TInvoiceListFilter{})) {
        // Invoices in another state and those already paid in full are not offered for matching.
        if (invoice.State != isIssued || invoice.Outstanding <= Money())
            continue;
        TBankDocument d;
        d.Kind = bdkSale;
        d.Id = invoice.Id;
        d.Number = invoice.Number;
        d.KsefNumber = invoice.KsefNumber;
        d.PartyName = invoice.BuyerName;
        d.PartyTaxId = invoice.BuyerTaxId;
        d.Outstanding = invoice.Outstanding;
        d.CurrencyCode = invoice.CurrencyCode;
        d.IssueDate = invoice.IssueDate;
        // A buyer that is not in the index gets an empty list, not an error.
        d.Accounts = accountsByTaxId.value(TaxIdDigits(invoice.BuyerTaxId));
        documents.append(std::move(d));
    }
    for (const TPurchaseInvoice& purchase : FPurchases->List(TPurchaseListFilter{})) {
        const Money outstanding = purchase.Outstanding();
        if (outstanding <= Money())
            continue;
        TBankDocument d;
        d.Kind = bdkPurchase;
        d.Id = purchase.Id;
        d.Number = purchase.Number;
        d.KsefNumber = purchase.KsefNumber;
        d.PartyName = purchase.SupplierName;
        d.PartyTaxId = purchase.SupplierTaxId;
        d.Outstanding = outstanding;
        d.CurrencyCode = purchase.CurrencyCode;
        d.IssueDate = purchase.IssueDate;
        // Id 0 means the purchase has no contractor attached. That case, and a contractor without
        // accounts, both end at constEnd and fall back to the supplier's tax id.
        const auto byId = purchase.ContractorId != 0 ? accountsById.constFind(purchase.ContractorId)
                                                     : accountsById.constEnd();
        d.Accounts = byId != accountsById.constEnd() ? *byId
                                                     : accountsByTaxId.value(TaxIdDigits(purchase.SupplierTaxId));
        documents.append(std::move(d));
    }
    // Sales come first, then purchases. Matches refer to positions in this list, so it must not be
    // reordered or filtered between Suggest and the settling.
    return documents;
}

QList<TBankMatch> TBankStatementSettlement::Suggest(const TStoredBankOperations& operations,
                                                    const TBankDocuments& documents)
{
    // Operations that are not open are masked rather than left out, so the copies keep the
    // positions of the stored operations. SettleStrong pairs match i with operation i, and a
    // skipped entry would shift the later pairs.
    TBankOperations copies;
    copies.reserve(operations.size());
    for (const TStoredBankOperation& stored : operations) {
        // The Reversal flag is changed on a copy, so the caller's operation keeps its true value.
        TBankOperation copy = stored.Operation;
        // The suggestions give a reversal nothing: so too what is not open.
        if (stored.State != bosOpen)
            copy.Reversal = true;
        copies.append(std::move(copy));
    }
    const QList<TBankMatch> matches =
        bankmatch::SuggestMatches(copies, OperationCurrencies(operations), documents, FCollective.get());
    // Read after the matching, since the lookup is used during it. Without a lookup the text is
    // emptied, so no earlier error lingers.
    FCollectiveError = FCollective ? FCollective->Error() : QString();
    return matches;
}

// ---- settling -------------------------------------------------------------------------------

TStoredBankOperation TBankStatementSettlement::RequireOpen(const TStoredBankOperation& operation) const
{
    // Reads the operation again by id, because the caller's copy may date from when the window was
    // loaded. It is called inside the transaction, before the first write, so an operation settled
    // meanwhile by another user is not paid twice.
    TStoredBankOperation current;
    if (!FStatements->FindById(operation.Id, current))
        throw EBankStatementRepositoryError(Format(kNoOperation, operation.Id));
    if (current.State != bosOpen)
        throw EBankStatementRepositoryError(AlreadyText(current.State));
    return current;
}

void TBankStatementSettlement::CheckSalePayment(const TInvoiceReceivedPayment& payment) const
{
    // The check is optional. An empty answer permits the payment; other text is the refusal and
    // becomes the exception's message. It guards the deletion of sales payments as well as their
    // entry.
    if (!FSalePaymentCheck)
        return;
    const QString refusal = FSalePaymentCheck(payment);
    if (!refusal.isEmpty())
        throw EBankStatementRepositoryError(refusal);
}

// Settles one operation with one document. The payment takes the operation's whole amount, without
// comparing it with the document's outstanding sum. The result is the note of the sale payment
// notice, empty when there is nothing to tell.
QString TBankStatementSettlement::Settle(const TStoredBankOperation& operation, const TBankDocument& document,
                                         const QString& user)
{
    // An early refusal from the caller's copy, before a transaction is opened; RequireOpen repeats
    // the test on the stored state.
    if (operation.State != bosOpen)
        throw EBankStatementRepositoryError(AlreadyText(operation.State));
    if (operation.Operation.Reversal)
        throw EBankStatementRepositoryError(QStringLiteral("Storno nie jest zapłatą - pomiń operację."));
    if (operation.CurrencyOrPln() != document.CurrencyOrPln())
        throw EBankStatementRepositoryError(
            Format(QStringLiteral("Waluta wyciągu (%s) inna niż waluta faktury (%s) - zarejestruj zapłatę w oknie "
                                  "faktury."),
                   operation.CurrencyOrPln(), document.CurrencyOrPln()));
    const QString note = (QStringLiteral("Wyciąg bankowy: ") + operation.Operation.Describe()).left(256);
    const QDate date = operation.Operation.EffectiveDate();

    if (document.Kind == bdkSale) {
        TInvoiceReceivedPayment payment;
        payment.InvoiceId = document.Id;
        payment.PaymentDate = date;
        payment.Amount = operation.Operation.Amount;
        payment.Form = pfTransfer;
        payment.Description = note;
        // The order matters: the open state and the permission are tested before the first write,
        // and RegisterPayment precedes MarkSettled because the mark stores payment.Id. Undo later
        // uses that id to find the payment to remove.
        RunInTransaction(FStatements->Connection(), [&] {
            RequireOpen(operation);
            CheckSalePayment(payment);
            FInvoices->RegisterPayment(payment, user);
            FStatements->MarkSettled(operation.Id, bdkSale, document.Id, payment.Id, document.Describe(), user, false);
        });
        // Runs after the transaction, so a failing notice cannot take the payment back.
        return NotifySalePaymentsChanged(document.Id);
    }

    TPurchasePayment payment;
    payment.PurchaseId = document.Id;
    payment.PaymentDate = date;
    // Expenses carry a negative amount, payments a positive one: an operation of -250.00 gives a
    // payment of 250.00.
    payment.Amount = -operation.Operation.Amount;
    payment.PaymentForm = PurchaseFormFor(operation.Operation);
    payment.Notes = note;
    RunInTransaction(FStatements->Connection(), [&] {
        RequireOpen(operation);
        FPurchases->AddPayment(payment, user);
        FStatements->MarkSettled(operation.Id, bdkPurchase, document.Id, payment.Id, document.Describe(), user, false);
    });
    // The sale check and the payment notice concern sales invoices, so a purchase has no note to
    // return.
    return {};
}

QString TBankStatementSettlement::SettleCollective(const TStoredBankOperation& operation,
                                                   const TBankDocuments& documents, const TBankMatch& match,
                                                   const QString& user)
{
    // For callers that need only the note; the stored links are dropped.
    TBankOperationLinks stored;
    return SettleCollectiveLinks(operation, documents, match, user, stored);
}

QString TBankStatementSettlement::SettleCollectiveLinks(const TStoredBankOperation& operation,
                                                        const TBankDocuments& documents, const TBankMatch& match,
                                                        const QString& user, TBankOperationLinks& stored)
{
    // Cleared at the start and filled after the transaction, so a caller that catches an exception
    // finds no links that were never stored.
    stored.clear();
    if (operation.State != bosOpen)
        throw EBankStatementRepositoryError(AlreadyText(operation.State));
    if (operation.Operation.Reversal)
        throw EBankStatementRepositoryError(QStringLiteral("Storno nie jest zapłatą - pomiń operację."));
    if (!match.IsCollective())
        throw EBankStatementRepositoryError(
            QStringLiteral("Operacja nie ma dopasowania po identyfikatorze zbiorczym KSeF."));

    // The sign decides which documents are allowed: above zero sales invoices, otherwise
    // purchases. One document of the other kind makes TakeCollectiveDocuments throw.
    const bool expense = operation.Operation.Amount <= Money();
    const TBankDocumentKind kind = expense ? bdkPurchase : bdkSale;
    const QString currency = operation.CurrencyOrPln();

    const TBankDocuments taken = TakeCollectiveDocuments(documents, match, kind, currency);
    QList<Money> due;
    Money totalDue;
    for (const TBankDocument& d : taken) {
        // A negative outstanding counts as zero, so an overpaid invoice does not lower the total.
        // Within SettleStrong the value may already be reduced by an earlier operation of the same
        // run.
        const Money amount = d.Outstanding > Money() ? d.Outstanding : Money();
        due.append(amount);
        totalDue += amount;
    }
    Money surplus;
    // Sharing out works on positive amounts, so an expense is negated. With 100 and 50 due, a
    // whole of 180 pays both and leaves a surplus of 30, while 120 pays 100 and 20 with no
    // surplus.
    const Money whole = expense ? -operation.Operation.Amount : operation.Operation.Amount;
    const QList<Money> allotted = bankmatch::AllocateOldestFirst(whole, due, surplus);

    TCollectivePayments payments = CollectivePayments(operation, match, taken, due, allotted, expense, kind);
    // References, not copies: the payment ids set in the transaction below land in the same lists
    // that are marked and handed back.
    TBankOperationLinks& links = payments.Links;
    QList<TInvoiceReceivedPayment>& sales = payments.Sales;
    QList<TPurchasePayment>& purchases = payments.Purchases;
    // Without a link there would be no payment either, and the operation would be marked as
    // settled with nothing behind it.
    if (links.isEmpty())
        throw EBankStatementRepositoryError(
            QStringLiteral("Faktury identyfikatora zbiorczego nie mają należności do zapłaty."));

    const QString text = CollectiveSettledText(links, match, surplus, currency, expense);

    RunInTransaction(FStatements->Connection(), [&] {
        RequireOpen(operation);
        // The whole set is checked before the first payment is written, so a refusal comes before
        // any change.
        for (const TInvoiceReceivedPayment& p : sales)
            CheckSalePayment(p);
        for (qsizetype i = 0; i < links.size(); ++i) {
            if (expense) {
                FPurchases->AddPayment(purchases[i], user);
                // The repository sets the payment's id when storing it. The link needs that id so
                // that an undo can find exactly this payment.
                links[i].PaymentId = purchases.at(i).Id;
            } else {
                FInvoices->RegisterPayment(sales[i], user);
                links[i].PaymentId = sales.at(i).Id;
            }
        }
        // Has to follow the loop, because the links are stored with their payment ids.
        FStatements->MarkSettledCollective(operation.Id, match.CollectiveId, links, text, user);
    });
    stored = links;

    QStringList notes = CollectiveAmountNotes(payments.Partly, surplus, totalDue, currency);
    if (!expense) {
        // Documents were taken once each, so an invoice gets one notice per operation.
        for (const TBankOperationLink& link : links)
            AddNote(notes, NotifySalePaymentsChanged(link.DocumentId));
    }
    return notes.join(u' ');
}

// Settles the strong matches and returns how many succeeded. Outside a caller's transaction each
// operation has its own, so one failure leaves the others settled. The errors text holds the
// failures first, then the notes of successful settlements, so it can be filled even when nothing
// failed.
int TBankStatementSettlement::SettleStrong(const TStoredBankOperations& operations, const TBankDocuments& documents,
                                           const QList<TBankMatch>& matches, const QString& user, QString& errors)
{
    // Inside a caller's transaction a failed operation cannot be rolled back
    // alone: the failure then ends the run and the caller's transaction.
    const bool joined = FStatements->Connection().InTransaction();
    // A working copy, so that collective operations sharing an invoice see what the earlier ones
    // paid. With 100 outstanding and 60 paid by the first, the second is shared out against 40.
    TBankDocuments working = documents;
    QStringList failures;
    QStringList notes;
    int count = 0;
    // The shorter list sets the bound, so matches made for a different number of operations cannot
    // be read past the end.
    const qsizetype pairs = std::min(operations.size(), matches.size());
    for (qsizetype i = 0; i < pairs; ++i) {
        const TStoredBankOperation& operation = operations.at(i);
        const TBankMatch& match = matches.at(i);
        // Weaker matches stay unsettled. The operation's state is tested here so that one already
        // closed is passed over instead of being reported as a failure.
        if (match.Level != bmlStrong || match.DocumentIndex < 0 || operation.State != bosOpen)
            continue;
        const bool collective = match.IsCollective();
        // Declared outside the try so that the handler can name the document or the collective
        // identifier.
        QString label;
        try {
            QString answer;
            if (collective) {
                label = match.CollectiveId;
                TBankOperationLinks stored;
                answer = SettleCollectiveLinks(operation, working, match, user, stored);
                for (const TBankOperationLink& link : stored) {
                    const int index = IndexOfBankDocument(working, link.Kind, link.DocumentId);
                    // Follows the links actually stored, so a failed settlement leaves the
                    // outstanding sums as they were.
                    if (index >= 0)
                        working[index].Outstanding -= link.Amount;
                }
            } else {
                if (match.DocumentIndex >= documents.size())
                    throw EBankStatementRepositoryError(
                        QStringLiteral("Faktura dopasowania spoza listy faktur - odśwież listę operacji."));
                label = documents.at(match.DocumentIndex).Number;
                answer = Settle(operation, documents.at(match.DocumentIndex), user);
            }
            // Reached only when the settling did not throw, so failed operations are not counted.
            ++count;
            AddNote(notes, answer);
        } catch (const std::exception& e) {
            if (joined)
                throw;
            failures.append(label + QStringLiteral(": ") + FailureText(e));
        }
    }
    errors = (failures + notes).join(u' ');
    return count;
}

// ---- undoing --------------------------------------------------------------------------------

QString TBankStatementSettlement::Undo(const TStoredBankOperation& operation)
{
    if (operation.State == bosOpen)
        return {};
    // Filled inside the transaction and used after it, so invoices are notified once the removal
    // is complete.
    QList<int> touched;
    RunInTransaction(FStatements->Connection(), [&] {
        // What the settlement wrote is read as stored now: another user may
        // have undone or changed it since the window was loaded.
        TStoredBankOperation current;
        // Leaves the lambda only. touched is still empty then, and Undo returns an empty note.
        if (!FStatements->FindById(operation.Id, current) || current.State == bosOpen)
            return;
        // With Linked set no payment is deleted and the operation is merely reopened.
        if (!current.Linked) {
            const TBankOperationLinks links = FStatements->Links(current.Id);
            if (!links.isEmpty()) {
                // Stored links take precedence, as a collective settlement has several payments.
                // Without links, the single document and payment recorded on the operation are
                // used.
                touched = RemoveLinkPayments(links);
            } else if (current.DocumentId != 0 && current.PaymentId != 0) {
                RemoveSettledPayment(current, touched);
            }
        }
        // Comes last: if a removal is refused, the exception skips this and the operation remains
        // settled.
        FStatements->Reopen(current.Id);
    });
    return NotifyAll(touched);
}

void TBankStatementSettlement::RemoveSettledPayment(const TStoredBankOperation& current, QList<int>& touched)
{
    // The kind of document decides who deletes the entry. Only the sale branch adds to touched,
    // since the notices concern sales invoices.
    switch (current.DocumentKind) {
    case bdkLedger:
        if (!FLedger)
            throw EBankStatementRepositoryError(
                QStringLiteral("Cofnięcie usuwa zapis KPiR - wymaga prawa zmian w KPiR."));
        // A cost that has already been deleted elsewhere does not block the undo.
        if (FLedger->CostExists(current.DocumentId))
            FLedger->DeleteCost(current.DocumentId);
        return;
    case bdkZus:
        if (!FZus)
            throw EBankStatementRepositoryError(
                QStringLiteral("Cofnięcie usuwa zapłatę ZUS - wymaga prawa zmian w deklaracjach ZUS."));
        FZus->DeletePayment(current.PaymentId, true);
        return;
    case bdkPurchase: {
        // Wrapped as a one-element link list so that single and collective settlements share the
        // same lookup and deletion.
        TBankOperationLink link;
        link.Kind = bdkPurchase;
        link.DocumentId = current.DocumentId;
        link.PaymentId = current.PaymentId;
        RemoveLinkPayments({link});
        return;
    }
    case bdkSale: {
        TBankOperationLink link;
        link.Kind = bdkSale;
        link.DocumentId = current.DocumentId;
        link.PaymentId = current.PaymentId;
        for (const int id : RemoveLinkPayments({link}))
            AddTouched(touched, id);
        return;
    }
    }
}

// Works in two passes: the first gathers and checks the payments, the second deletes them. A
// document or payment that no longer exists is passed over, so the rest can still be undone.
// Returns the sales invoices affected. Callers wrap it in a transaction.
QList<int> TBankStatementSettlement::RemoveLinkPayments(const TBankOperationLinks& links)
{
    QList<TInvoiceReceivedPayment> sales;
    QList<int> purchases;
    for (const TBankOperationLink& link : links) {
        if (link.PaymentId == 0)
            continue;
        if (link.Kind == bdkPurchase) {
            TPurchaseInvoice purchase;
            if (!FPurchases->FindById(link.DocumentId, purchase))
                continue;
            for (const TPurchasePayment& p : FPurchases->GetPayments(link.DocumentId)) {
                // The payment is looked up under its own document, so an id that does not belong
                // to that purchase deletes nothing. The contains test keeps a repeated link from
                // deleting twice.
                if (p.Id == link.PaymentId && !purchases.contains(p.Id))
                    purchases.append(p.Id);
            }
        } else if (link.Kind == bdkSale) {
            TInvoice invoice;
            if (!FInvoices->FindById(link.DocumentId, invoice))
                continue;
            for (const TInvoiceReceivedPayment& p : FInvoices->GetPayments(link.DocumentId)) {
                // Payments flagged AtIssue are kept even when the link names them.
                if (p.AtIssue || p.Id != link.PaymentId)
                    continue;
                // Every sales payment is checked before the first is deleted.
                CheckSalePayment(p);
                sales.append(p);
            }
        }
    }
    QList<int> touched;
    for (const TInvoiceReceivedPayment& p : sales) {
        FInvoices->DeletePayment(p.Id);
        AddTouched(touched, p.InvoiceId);
    }
    for (const int id : purchases)
        FPurchases->DeletePayment(id);
    return touched;
}

QString TBankStatementSettlement::DeleteLinkPayments(const TBankOperationLinks& links)
{
    QList<int> touched;
    // Removes the payments without reopening an operation, unlike Undo. The notices follow after
    // the transaction.
    RunInTransaction(FStatements->Connection(), [&] { touched = RemoveLinkPayments(links); });
    return NotifyAll(touched);
}

// ---- shared ---------------------------------------------------------------------------------

QString TBankStatementSettlement::NotifySalePaymentsChanged(int invoiceId)
{
    if (!FOnSalePaymentsChanged)
        return {};
    // The payments are written: a failing notice only becomes the note.
    try {
        // The callback's text is passed on as the note. Exceptions derived from std::exception
        // become text too, so NotifyAll goes on to the next invoice.
        return FOnSalePaymentsChanged(invoiceId);
    } catch (const std::exception& e) {
        return FailureText(e);
    }
}

QString TBankStatementSettlement::NotifyAll(const QList<int>& invoiceIds)
{
    QStringList notes;
    for (const int id : invoiceIds)
        AddNote(notes, NotifySalePaymentsChanged(id));
    return notes.join(u' ');
}

TBankDocumentParty TBankStatementSettlement::DocumentParty(TBankDocumentKind kind, int documentId)
{
    // Found stays false for id 0, for a document that does not exist, and for kinds other than
    // sale and purchase.
    TBankDocumentParty party;
    if (documentId == 0)
        return party;
    if (kind == bdkSale) {
        TInvoice invoice;
        if (!FInvoices->FindById(documentId, invoice))
            return party;
        party.Found = true;
        party.Number = invoice.Number;
        party.ContractorId = invoice.ContractorId;
        // Found can be true while name and tax id are empty, namely when the invoice has no buyer
        // party.
        if (invoice.HasParty(ipkBuyer)) {
            const TInvoiceParty buyer = invoice.PartyOf(ipkBuyer);
            party.Name = buyer.Name.trimmed();
            party.TaxId = buyer.TaxId.trimmed();
            // The contractor set on the invoice itself wins; the buyer's is used only when that is
            // 0.
            if (party.ContractorId == 0)
                party.ContractorId = buyer.ContractorId;
        }
    } else if (kind == bdkPurchase) {
        TPurchaseInvoice purchase;
        if (!FPurchases->FindById(documentId, purchase))
            return party;
        party.Found = true;
        party.Number = purchase.Number;
        party.Name = purchase.SupplierName.trimmed();
        party.TaxId = purchase.SupplierTaxId.trimmed();
        party.ContractorId = purchase.ContractorId;
    }
    return party;
}

bool TBankStatementSettlement::IsSameParty(const QString& taxIdA, const QString& nameA, const QString& taxIdB,
                                           const QString& nameB)
{
    // Tax ids outrank names. If either side has digits, they must be equal, so a party with a tax
    // id never equals one without, even under the same name. Names are compared only when neither
    // side has digits.
    const QString digitsA = TaxIdDigits(taxIdA);
    if (!digitsA.isEmpty())
        return digitsA == TaxIdDigits(taxIdB);
    if (!TaxIdDigits(taxIdB).isEmpty())
        return false;
    const QString a = nameA.trimmed();
    // Two blank names prove nothing, so they do not count as the same party.
    if (a.isEmpty())
        return false;
    return a.compare(nameB.trimmed(), Qt::CaseInsensitive) == 0;
}

QString TBankStatementSettlement::TaxIdDigits(const QString& text)
{
    QString digits;
    for (const QChar c : text) {
        // The explicit range admits ASCII digits only; QChar::isDigit would also accept digits of
        // other scripts. Country prefixes, spaces and dashes fall away, and text without digits
        // gives an empty string, which callers treat as no tax id.
        if (c >= u'0' && c <= u'9')
            digits.append(c);
    }
    return digits;
}

} // namespace vendaro
