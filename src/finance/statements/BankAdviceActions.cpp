// The settlement's side of the advice: the company's own accounts, the
// payments and entries already recorded near the operations' days, the advice
// over a list, and the actions that are no invoice settlement.
#include "finance/statements/BankSettlementHelpers.h"
#include "finance/statements/BankStatementRepository.h"
#include "finance/statements/BankStatementSettlement.h"

#include "base/Format.h"
#include "base/PolishText.h"
#include "finance/transfers/TransferRepository.h"
#include "platform/db/DbTransaction.h"
#include "purchases/invoices/Purchase.h"
#include "purchases/invoices/PurchaseRepository.h"
#include "sales/invoices/InvoiceRepository.h"

#include <QSet>

namespace vendaro {

using namespace banksettle;

namespace {

// A blank name leaves the caption alone, without a dangling dash: "Zapis KPiR 7" and "prowizja"
// give "Zapis KPiR 7 - prowizja", while "Zapis KPiR 7" and "  " stay "Zapis KPiR 7".
QString WithName(const QString& caption, const QString& name)
{
    const QString trimmed = name.trimmed();
    return trimmed.isEmpty() ? caption : caption + QStringLiteral(" - ") + trimmed;
}

// The month is padded to two digits and comes before the year, though the parameters run the other
// way: 2024 and 3 give "Zapłata ZUS za 03.2024".
QString ZusText(int year, int month) { return Format(QStringLiteral("Zapłata ZUS za %.2d.%d"), month, year); }

// Drops a record whose kind, document and payment are already among the used keys, so a payment
// tied to one operation is not put forward for another. The key text must come out the same as the
// KeyText of the stored links, which sit in the same set.
void Keep(TBankKnownRecords& out, const QSet<QString>& used, TBankKnownRecord record)
{
    if (!used.contains(BankDocumentKey(record.Kind, record.DocumentId, record.PaymentId)))
        out.append(std::move(record));
}

} // namespace

// The accounts known from the statements come first, then those of the transfers' account table
// that are not in the list yet. If that table fails halfway, the accounts added so far stay.
QStringList TBankStatementSettlement::OwnAccounts()
{
    QStringList accounts = FStatements->Accounts();
    try {
        TTransferRepository transfers(FStatements->Connection());
        for (const TCompanyBankAccount& account : transfers.GetAccounts(FStatements->CompanyId(), false)) {
            // Normalised before the comparison, so an account typed with other spacing is not
            // listed twice; a number that normalises to nothing is left out.
            const QString number = NormalizeBankAccountNumber(account.AccountNumber);
            if (!number.isEmpty() && !accounts.contains(number))
                accounts.append(number);
        }
    } catch (const EDatabaseError&) {
        // Without the company's account table the statements' accounts still tell.
    }
    return accounts;
}

// No ZUS access and a failed read both come back as an empty list. Callers therefore see "no
// owner": AdviceContext then offers no ZUS payment and AddZusPayment refuses one.
QList<int> TBankStatementSettlement::ZusOwnerIds()
{
    if (!FZus)
        return {};
    try {
        return FZus->OwnerIds(FStatements->CompanyId());
    } catch (const EDatabaseError&) {
        return {};
    }
}

// Collects the payments and entries already recorded around the open operations, so that Advise
// can propose tying an operation to one of them instead of recording it twice. Amounts carry the
// sign of a bank operation: money received is positive, money paid out negative. Without an open
// operation that has a valid date the list is empty and no repository is asked.
TBankKnownRecords TBankStatementSettlement::KnownRecords(const TStoredBankOperations& operations)
{
    QDate earliest;
    QDate latest;
    for (const TStoredBankOperation& o : operations) {
        if (o.State != bosOpen)
            continue;
        // Both days widen the period, since the payment may have been recorded under either; an
        // invalid one is passed over.
        for (const QDate& d : {o.Operation.EffectiveDate(), o.Operation.ValueDate}) {
            if (!d.isValid())
                continue;
            if (!earliest.isValid() || d < earliest)
                earliest = d;
            if (!latest.isValid() || d > latest)
                latest = d;
        }
    }
    TBankKnownRecords out;
    if (!earliest.isValid())
        return out;
    // A week of slack on each side: open operations dated 10 and 12 March look at records from 3
    // to 19 March.
    const QDate from = earliest.addDays(-7);
    const QDate to = latest.addDays(7);

    // Two sources of keys in one set: documents already settled and the links of operations. Keep
    // checks each candidate against it, so it has to be complete before the first record is built.
    QSet<QString> used = FStatements->SettledDocumentKeys();
    for (const TBankOperationLink& link : FStatements->Links(0))
        used.insert(link.KeyText());

    // Indexed by id because a payment row has neither currency, number nor buyer. The filter is
    // left at its defaults, as an invoice may be much older than its payment.
    QHash<int, TInvoiceListItem> invoices;
    for (const TInvoiceListItem& item : FInvoices->List(TInvoiceListFilter{}))
        invoices.insert(item.Id, item);
    for (const TInvoiceReceivedPayment& p : FInvoices->GetPaymentsInPeriod(from, to)) {
        const auto invoice = invoices.constFind(p.InvoiceId);
        // A payment whose invoice is not in the list has no currency or caption to show, so it is
        // passed over.
        if (invoice == invoices.constEnd())
            continue;
        TBankKnownRecord r;
        r.Kind = bdkSale;
        r.DocumentId = p.InvoiceId;
        // A payment made at issue is keyed with 0 instead of its own id, and the stored keys have
        // to use the same 0 for Keep to recognise it.
        r.PaymentId = p.AtIssue ? 0 : p.Id;
        r.Date = p.PaymentDate;
        r.Amount = p.Amount;
        r.CurrencyCode = invoice->CurrencyCode;
        r.Caption = WithName(QStringLiteral("Zapłata faktury sprzedaży ") + invoice->Number, invoice->BuyerName);
        Keep(out, used, std::move(r));
    }

    QHash<int, TPurchaseInvoice> purchases;
    for (const TPurchaseInvoice& purchase : FPurchases->List(TPurchaseListFilter{}))
        purchases.insert(purchase.Id, purchase);
    for (const TPurchasePayment& p : FPurchases->GetPaymentsInPeriod(from, to)) {
        const auto purchase = purchases.constFind(p.PurchaseId);
        if (purchase == purchases.constEnd())
            continue;
        TBankKnownRecord r;
        r.Kind = bdkPurchase;
        r.DocumentId = p.PurchaseId;
        r.PaymentId = p.Id;
        r.Date = p.PaymentDate;
        // Purchase payments are stored as positive amounts, while the bank shows them as outgoing:
        // a payment of 120,00 becomes -120,00 here.
        r.Amount = -p.Amount;
        r.CurrencyCode = purchase->CurrencyCode;
        r.Caption = WithName(QStringLiteral("Zapłata faktury zakupu ") + purchase->Number, purchase->SupplierName);
        Keep(out, used, std::move(r));
    }

    if (FZus) {
        for (const int ownerId : ZusOwnerIds()) {
            for (const TBankZusPayment& p : FZus->PaymentsPaidBetween(ownerId, from, to)) {
                TBankKnownRecord r;
                // A ZUS payment has no separate document, so its id fills both parts of the key,
                // just as AddZusPayment marks it. The ledger entries below follow the same pattern
                // with AddLedgerCost.
                r.Kind = bdkZus;
                r.DocumentId = p.Id;
                r.PaymentId = p.Id;
                r.Date = p.PaymentDate;
                r.Amount = -p.Amount;
                r.Caption = ZusText(p.Year, p.Month);
                Keep(out, used, std::move(r));
            }
        }
    }
    if (FLedger) {
        for (const TBankLedgerCost& cost : FLedger->KnownCosts(FStatements->CompanyId(), from, to)) {
            TBankKnownRecord r;
            r.Kind = bdkLedger;
            r.DocumentId = cost.Id;
            r.PaymentId = cost.Id;
            r.Date = cost.Date;
            r.Amount = -cost.Amount;
            r.Caption = WithName(QStringLiteral("Zapis KPiR ") + cost.DocumentText, cost.Description);
            Keep(out, used, std::move(r));
        }
    }
    return out;
}

// Gathers what the classification needs besides the operation itself. The three Can flags tell
// which actions would be accepted, so they have to follow the same conditions as the methods that
// carry them out.
TBankAdviceContext TBankStatementSettlement::AdviceContext(const TStoredBankOperations& operations)
{
    TBankAdviceContext context;
    context.OwnAccounts = OwnAccounts();
    if (FZus) {
        try {
            context.OwnerNames = FZus->OwnerNames(FStatements->CompanyId());
        } catch (const EDatabaseError&) {
            // The owners' names only sharpen the advice.
        }
    }
    // Added to the names read above, not put in their place, so the configured names still count
    // when the read fails or there is no ZUS access.
    context.OwnerNames += FOwnerNames;
    context.Known = KnownRecords(operations);
    context.CanAddPurchase = FCanAddPurchase;
    context.CanLedger = FLedger != nullptr;
    // AddZusPayment has no way to choose between owners and refuses unless there is exactly one,
    // so the advice is held to the same condition.
    context.CanZus = FZus != nullptr && ZusOwnerIds().size() == 1;
    return context;
}

// Gives one advice per operation, in the order of the operations, so callers can pair the two
// lists by index. The context is an output as well: whatever the caller passes in is replaced.
QList<TBankOperationAdvice> TBankStatementSettlement::Advise(const TStoredBankOperations& operations,
                                                             const TBankDocuments& documents,
                                                             const QList<TBankMatch>& matches,
                                                             TBankAdviceContext& context)
{
    context = AdviceContext(operations);
    QSet<QString> documentCurrencies;
    for (const TBankDocument& d : documents)
        documentCurrencies.insert(d.CurrencyOrPln());
    // One flag per entry of context.Known, at the same index. The same list goes into the call for
    // each open operation, so context.Known must not be reordered or resized during the loop.
    QList<bool> used(context.Known.size(), false);
    QList<TBankOperationAdvice> out;
    out.reserve(operations.size());
    for (qsizetype i = 0; i < operations.size(); ++i) {
        const TStoredBankOperation& o = operations.at(i);
        // A settled or skipped operation is only classified. It still needs an entry in the
        // result, or the later ones would move off their index.
        if (o.State != bosOpen) {
            TBankOperationAdvice advice;
            advice.Kind = ClassifyBankOperation(o.Operation, context);
            out.append(std::move(advice));
            continue;
        }
        const QString currency = o.CurrencyOrPln();
        // The matches are parallel to the operations; a shorter list counts as no match for the
        // rest.
        const TBankMatch match = i < matches.size() ? matches.at(i) : TBankMatch{};
        out.append(AdviseBankOperation(o.Operation, currency, match, documentCurrencies.contains(currency), context,
                                       used));
    }
    return out;
}

// Ties the operation to a record that already exists and creates nothing. The last argument of
// MarkSettled is true here, and false in the methods that first create the payment or entry they
// mark.
void TBankStatementSettlement::Link(const TStoredBankOperation& operation, const TBankKnownRecord& record,
                                    const QString& user)
{
    RunInTransaction(FStatements->Connection(), [&] {
        RequireOpen(operation);
        FStatements->MarkSettled(operation.Id, record.Kind, record.DocumentId, record.PaymentId, record.Caption, user,
                                 true);
    });
}

void TBankStatementSettlement::Skip(const TStoredBankOperation& operation, const QString& reason, const QString& user)
{
    // The check and the mark share one transaction, so the state that was checked is the state
    // that gets changed.
    RunInTransaction(FStatements->Connection(), [&] {
        RequireOpen(operation);
        FStatements->MarkSkipped(operation.Id, user, reason);
    });
}

// Books an outgoing operation as a cost in the ledger and marks it settled with that entry. The
// conditions are checked before anything is written, so a refusal leaves the ledger untouched.
QString TBankStatementSettlement::AddLedgerCost(const TStoredBankOperation& operation, const QString& description,
                                                const QString& user)
{
    if (!FLedger)
        throw EBankStatementRepositoryError(QStringLiteral("Zapis w KPiR wymaga prawa zmian w KPiR."));
    // Declared outside the lambda because the closing message needs the amount and document number
    // after the transaction has ended.
    TBankLedgerCost cost;
    RunInTransaction(FStatements->Connection(), [&] {
        // From here on the amount, dates and texts come from the operation RequireOpen returns,
        // not from the caller's copy, which may be older.
        const TStoredBankOperation current = RequireOpen(operation);
        const TBankOperation& o = current.Operation;
        if (o.Amount >= Money())
            throw EBankStatementRepositoryError(QStringLiteral("Koszt w KPiR - tylko wydatek."));
        const QString currency = current.CurrencyOrPln();
        if (currency != QStringLiteral("PLN"))
            throw EBankStatementRepositoryError(
                Format(QStringLiteral("Rachunek w walucie %s - koszt w zł po kursie NBP wpisz w oknie KPiR (Dodaj "
                                      "zapis)."),
                       currency));
        // The effective date also picks the year whose kind of ledger is asked for: an operation
        // effective on 2 January is checked against the new year.
        const QDate date = o.EffectiveDate();
        bool hasCosts = false;
        QString message;
        if (!FLedger->LedgerKind(FStatements->CompanyId(), date.year(), hasCosts, message))
            throw EBankStatementRepositoryError(message);
        if (!hasCosts)
            throw EBankStatementRepositoryError(
                QStringLiteral("Ewidencja przychodów (ryczałt) nie ma kosztów - operację pomiń."));

        cost.Date = date;
        cost.DocumentNo = QStringLiteral("Wyciąg ") + date.toString(QStringLiteral("yyyy-MM-dd"));
        cost.ContractorName = o.CounterpartyName.trimmed().left(256);
        cost.ContractorAddress = o.CounterpartyAddress.trimmed().left(256);
        const QString own = description.trimmed();
        // The user's own text wins; when it is blank the description is built from the operation's
        // title.
        cost.Description = own.isEmpty() ? (QStringLiteral("Opłata bankowa: ") + o.Title.trimmed()).left(256) : own;
        // The ledger takes costs as positive amounts: an operation of -12,50 becomes a cost of
        // 12,50.
        cost.Amount = -o.Amount;
        cost.Notes = (QStringLiteral("Z wyciągu bankowego: ") + o.Describe()).left(256);
        // Must come before the mark: cost.Id is read right below, so AddCost has to fill it in
        // through its argument.
        FLedger->AddCost(FStatements->CompanyId(), cost, user);
        // The ledger need not share this connection: its entry goes again by hand.
        try {
            FStatements->MarkSettled(current.Id, bdkLedger, cost.Id, cost.Id,
                                     Format(QStringLiteral("Zapis KPiR %s - %s"), cost.DocumentNo, cost.Description),
                                     user, false);
        } catch (...) {
            try {
                FLedger->DeleteCost(cost.Id);
            } catch (...) {
                // The failure of the mark is the one to report.
            }
            throw;
        }
    });
    return Format(QStringLiteral("Koszt w KPiR (kol. 15): %s zł, %s."), FormatAmountPl(cost.Amount), cost.DocumentNo);
}

// Follows the same course as AddLedgerCost: check, add the payment, mark the operation, and delete
// the payment again if the mark fails. The year and month are the period the contributions are
// for; the payment date comes from the operation.
QString TBankStatementSettlement::AddZusPayment(const TStoredBankOperation& operation, int year, int month,
                                                const QString& user)
{
    if (!FZus)
        throw EBankStatementRepositoryError(QStringLiteral("Zapłata ZUS wymaga prawa zmian w deklaracjach ZUS."));
    TBankZusPayment payment;
    const QString text = ZusText(year, month);
    RunInTransaction(FStatements->Connection(), [&] {
        const TStoredBankOperation current = RequireOpen(operation);
        const TBankOperation& o = current.Operation;
        if (o.Amount >= Money())
            throw EBankStatementRepositoryError(QStringLiteral("Zapłata składek ZUS - tylko wydatek."));
        const QList<int> owners = ZusOwnerIds();
        if (owners.size() != 1)
            throw EBankStatementRepositoryError(QStringLiteral("Firma ma kilku właścicieli albo żadnego - zapłatę ZUS "
                                                               "wpisz w oknie deklaracji ZUS właściciela."));
        payment.OwnerId = owners.first();
        payment.Year = year;
        payment.Month = month;
        payment.PaymentDate = o.EffectiveDate();
        payment.Amount = -o.Amount;
        payment.Notes = (QStringLiteral("Wyciąg bankowy: ") + o.Describe()).left(256);
        FZus->AddPayment(payment, user);
        try {
            FStatements->MarkSettled(current.Id, bdkZus, payment.Id, payment.Id, text, user, false);
        } catch (...) {
            try {
                FZus->DeletePayment(payment.Id, false);
            } catch (...) {
                // The failure of the mark is the one to report.
            }
            throw;
        }
    });
    return text + Format(QStringLiteral(": %s zł."), FormatAmountPl(payment.Amount));
}

// Prepares an invoice from the operation and returns it without saving. SettleNewPurchase later
// takes the id of the invoice once it is stored.
TPurchaseInvoice TBankStatementSettlement::NewPurchase(const TStoredBankOperation& operation)
{
    const TBankOperation& o = operation.Operation;
    // The value date is preferred for the invoice itself, while the due date below uses the
    // effective date, the day on which the payment counts.
    const QDate date = o.ValueDate.isValid() ? o.ValueDate : o.EffectiveDate();
    TPurchaseInvoice purchase = NewPurchaseInvoice(FStatements->CompanyId(), date);
    purchase.SupplierName = CollapseSpaces(o.CounterpartyName).left(512);
    // The currency of the purchase goes before that of the account: a card payment of 20 EUR from
    // a PLN account gives an invoice in EUR, which SettleNewPurchase can then pay with the foreign
    // amount.
    const QString foreign = o.ForeignCurrency.trimmed().toUpper();
    purchase.CurrencyCode = foreign.isEmpty() ? operation.CurrencyOrPln() : foreign;
    purchase.PaymentForm = PurchaseFormFor(o);
    purchase.DueDate = o.EffectiveDate();
    purchase.Notes = (QStringLiteral("Z wyciągu bankowego: ") + o.Describe()).left(512);
    return purchase;
}

// Puts the invoice into the form that Settle and the document texts work with. The outstanding
// amount is taken at this moment, so a payment added afterwards does not show in it.
TBankDocument TBankStatementSettlement::PurchaseAsBankDocument(const TPurchaseInvoice& purchase)
{
    TBankDocument d;
    d.Kind = bdkPurchase;
    d.Id = purchase.Id;
    d.Number = purchase.Number;
    d.PartyName = purchase.SupplierName;
    d.PartyTaxId = purchase.SupplierTaxId;
    d.Outstanding = purchase.Outstanding();
    d.CurrencyCode = purchase.CurrencyCode;
    d.IssueDate = purchase.IssueDate;
    return d;
}

// Settles the operation with a stored purchase invoice in one of three ways, tried in order: tie
// it to an equal payment the invoice already has, let Settle do it when the currencies agree, or
// add a payment in the invoice's currency from the operation's foreign amount. If none fits, the
// user is sent to the invoice window.
QString TBankStatementSettlement::SettleNewPurchase(const TStoredBankOperation& operation, int purchaseId,
                                                    const QString& user)
{
    TPurchaseInvoice purchase;
    if (!FPurchases->FindById(purchaseId, purchase))
        throw EBankStatementRepositoryError(QStringLiteral("Faktura zakupu nie istnieje - mogła zostać usunięta."));
    const TBankOperation& o = operation.Operation;
    QString currency = purchase.CurrencyCode.trimmed().toUpper();
    if (currency.isEmpty())
        currency = QStringLiteral("PLN");
    const QString account = operation.CurrencyOrPln();
    const bool agree = currency == account;
    const bool foreignFits =
        !o.ForeignAmount.IsZero() && o.ForeignCurrency.trimmed().compare(currency, Qt::CaseInsensitive) == 0;
    // The amount in the invoice's currency. An operation of -430,00 PLN with a foreign amount of
    // -100,00 EUR gives 100,00 for an invoice in EUR, 430,00 for one in PLN, and zero for one in
    // USD.
    const Money toPay = agree ? -o.Amount : foreignFits ? -o.ForeignAmount : Money();
    const TBankDocument document = PurchaseAsBankDocument(purchase);

    // Zero here mostly means that no currency fits, and then there is nothing to compare payments
    // with.
    if (!toPay.IsZero()) {
        for (const TPurchasePayment& p : FPurchases->GetPayments(purchaseId)) {
            // Only the amount is compared, not the date; the first equal payment is taken. Tying
            // to it keeps an invoice that was entered as already paid from being paid a second
            // time.
            if (p.Amount != toPay)
                continue;
            RunInTransaction(FStatements->Connection(), [&] {
                RequireOpen(operation);
                FStatements->MarkSettled(operation.Id, bdkPurchase, purchaseId, p.Id, document.Describe(), user, true);
            });
            return EndSentence(QStringLiteral("Powiązano z zapłatą faktury: ") + document.Describe());
        }
    }
    if (agree) {
        const QString answer = Settle(operation, document, user);
        // A party name ending in "o.o." keeps its one full stop.
        const QString text = EndSentence(QStringLiteral("Rozliczono: ") + document.Describe());
        return answer.isEmpty() ? text : text + u' ' + answer;
    }
    if (!foreignFits)
        throw EBankStatementRepositoryError(
            Format(QStringLiteral("Faktura w walucie %s, operacja w %s - zarejestruj zapłatę w oknie faktury."),
                   currency, account));

    // The payment is kept in the invoice's currency; the amount that left the account, with its
    // currency, goes into the notes.
    TPurchasePayment payment;
    payment.PurchaseId = purchaseId;
    payment.PaymentDate = o.EffectiveDate();
    payment.Amount = toPay;
    payment.PaymentForm = PurchaseFormFor(o);
    payment.Notes = Format(QStringLiteral("Wyciąg bankowy: %s (%s %s)"), o.Describe(),
                           (-o.Amount).ToFixed(2), account)
                        .left(256);
    // The payment and the mark belong to one transaction, so neither is to stay without the other.
    // payment.Id has to be filled by AddPayment before the mark uses it.
    RunInTransaction(FStatements->Connection(), [&] {
        RequireOpen(operation);
        FPurchases->AddPayment(payment, user);
        FStatements->MarkSettled(operation.Id, bdkPurchase, purchaseId, payment.Id, document.Describe(), user, false);
    });
    return Format(QStringLiteral("Rozliczono: %s (zapłata %s %s)."), document.Describe(), FormatAmountPl(toPay),
                  currency);
}

} // namespace vendaro
