// Surpluses of collective settlements: put on another invoice of the same
// party, closed without a document, taken back, and listed as of a day.
#include "finance/statements/BankSettlementHelpers.h"
#include "finance/statements/BankStatementRepository.h"
#include "finance/statements/BankStatementSettlement.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "platform/db/DbTransaction.h"
#include "purchases/invoices/Purchase.h"
#include "purchases/invoices/PurchaseRepository.h"
#include "sales/invoices/InvoiceRepository.h"

namespace vendaro {

using namespace banksettle;

namespace {

const QString kNoSurplus = QStringLiteral("Operacja nie ma nierozliczonej nadwyżki.");

// The test is strictly above zero, so an operation of exactly zero counts as an expense in this
// file.
bool IsIncome(const TStoredBankOperation& operation) { return operation.Operation.Amount > Money(); }

// The direction of the money picks the document kind: a surplus of incoming money goes on sales
// invoices, one of outgoing money on purchase invoices. SurplusDocuments filters by this kind and
// ApplySurplus refuses a document of the other one.
TBankDocumentKind KindFor(const TStoredBankOperation& operation)
{
    return IsIncome(operation) ? bdkSale : bdkPurchase;
}

// What the surplus of the operation as stored now leaves to settle; refused when nothing.
Money SurplusLeft(const TStoredBankOperation& current)
{
    // Callers pass the operation loaded inside their transaction, so the remainder takes account
    // of surplus rows stored since the user's list was read. A zero or negative remainder raises,
    // so the amount returned is above zero and no empty surplus row can be built from it.
    const Money left = current.Remaining();
    if (left <= Money())
        throw EBankStatementRepositoryError(kNoSurplus);
    return left;
}

// A surplus row of the operation as the user settles it now.
TBankOperationLink SurplusLink(const TStoredBankOperation& current, TBankSurplusKind kind, Money amount,
                               const QString& user)
{
    // Fills what both ways of settling a surplus share. The caller still has to set the document
    // text and the surplus date, and for an invoice also the document's id and numbers and the id
    // of the payment.
    TBankOperationLink link;
    link.OperationId = current.Id;
    link.Kind = KindFor(current);
    link.Amount = amount;
    link.CollectiveId = current.CollectiveId;
    link.Surplus = kind;
    link.SettledBy = user;
    link.SettledAt = Clock::Now();
    return link;
}

// An invalid date gives an empty text, as QDate::toString does.
QString DayText(const QDate& date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }

} // namespace

// ApplySurplus, CloseSurplus and UndoSurplus call this first and then work on its result, using
// the caller's operation just for its id. A copy held on screen may be out of date, and a decision
// taken on it could settle one surplus twice.
TStoredBankOperation TBankStatementSettlement::LoadSettledCollective(int id)
{
    TStoredBankOperation current;
    if (!FStatements->FindById(id, current))
        throw EBankStatementRepositoryError(Format(kNoOperation, id));
    // Being settled is not enough: the operation must count documents of a collective settlement,
    // and it must be neither linked to another record nor a reversal.
    if (current.State != bosSettled || current.DocumentCount <= 0 || current.Linked || current.Operation.Reversal)
        throw EBankStatementRepositoryError(QStringLiteral(
            "Nadwyżkę rozlicza się tylko dla operacji rozliczonej zbiorczo (identyfikator zbiorczy KSeF)."));
    return current;
}

// Reads a document's party once for each cache. A cache is a local of one public call, so a later
// call sees changes made to the documents in between. A document that was not found is remembered
// too and is not looked up again.
TBankDocumentParty TBankStatementSettlement::CachedDocumentParty(TPartyCache& cache, TBankDocumentKind kind,
                                                                 int documentId)
{
    // The kind is part of the key because sales and purchase invoices are numbered in separate
    // repositories: sale 7 and purchase 7 must not share an entry.
    const QString key = QString::number(BankDocumentKindCode(kind)) + u':' + QString::number(documentId);
    const auto found = cache.constFind(key);
    if (found != cache.constEnd())
        return *found;
    const TBankDocumentParty party = DocumentParty(kind, documentId);
    cache.insert(key, party);
    return party;
}

// Prefers the number the document has now over the text saved with the link. The saved text takes
// over when the document no longer exists or has a blank number, so the operation's description
// can still name it.
QString TBankStatementSettlement::LinkDocumentNumber(TPartyCache& cache, const TBankOperationLink& link)
{
    const TBankDocumentParty party = CachedDocumentParty(cache, link.Kind, link.DocumentId);
    const QString number = party.Number.trimmed();
    if (party.Found && !number.isEmpty())
        return number;
    return link.DocumentText.trimmed();
}

QString TBankStatementSettlement::CollectiveText(const TStoredBankOperation& operation,
                                                 const TBankOperationLinks& links)
{
    TPartyCache cache;
    return CollectiveTextOf(cache, operation, links);
}

// Builds the operation's text from the rows given, not from the store, so callers can describe a
// state they are about to write: StoreSurplusLink passes the rows with the new one added,
// UndoSurplus the rows without the surplus ones. The invoice count and the list of numbers cover
// the documents of the collective settlement; an invoice paid from the surplus is named in the
// surplus part instead.
QString TBankStatementSettlement::CollectiveTextOf(TPartyCache& cache, const TStoredBankOperation& operation,
                                                   const TBankOperationLinks& links)
{
    const bool income = IsIncome(operation);
    const QString currency = operation.CurrencyOrPln();
    Money documents;
    Money surplusTotal;
    QStringList numbers;
    QStringList parts;
    for (const TBankOperationLink& link : links) {
        // A row with no surplus kind belongs to the collective settlement itself. One without a
        // document id still lowers the surplus by its amount, but it gives no number and is not
        // counted as an invoice.
        if (link.Surplus == bskNone) {
            documents += link.Amount;
            if (link.DocumentId != 0)
                numbers.append(LinkDocumentNumber(cache, link));
            continue;
        }
        surplusTotal += link.Amount;
        if (link.Surplus == bskInvoice)
            parts.append(Format(QStringLiteral("na %s %s"), LinkDocumentNumber(cache, link),
                                FormatAmountPl(link.Amount)));
        else
            parts.append(Format(QStringLiteral("%s %s"), BankSurplusKindText(link.Surplus, income),
                                FormatAmountPl(link.Amount)));
    }
    // The surplus is measured against the settlement's documents alone, and the surplus rows then
    // show how it was split. An operation of -1000 with documents of 600 and 300 has a surplus of
    // 100. With no surplus row it reads as 100 unsettled; with one row of 40 it reads as 100,
    // followed in brackets by that row and 60 unsettled.
    const Money surplus = operation.Operation.Amount.Abs() - documents;
    QString surplusPart;
    if (surplus > Money()) {
        if (parts.isEmpty()) {
            surplusPart =
                Format(QStringLiteral(", nadwyżka %s %s nierozliczona"), FormatAmountPl(surplus), currency);
        } else {
            if (surplusTotal < surplus)
                parts.append(QStringLiteral("nierozliczone ") + FormatAmountPl(surplus - surplusTotal));
            surplusPart = Format(QStringLiteral(", nadwyżka %s %s (%s)"), FormatAmountPl(surplus), currency,
                                 parts.join(QStringLiteral("; ")));
        }
    }
    return Format(QStringLiteral("%s %s (identyfikator zbiorczy KSeF %s)%s: %s"),
                  InvoiceCountText(int(numbers.size())), income ? QStringLiteral("sprzedaży") : QStringLiteral("zakupu"),
                  operation.CollectiveId, surplusPart, numbers.join(QStringLiteral(", ")));
}

void TBankStatementSettlement::StoreSurplusLink(TPartyCache& cache, const TStoredBankOperation& current,
                                                const TBankOperationLink& link, const QString& user)
{
    // The new row is added to the list in memory before the text is built, because the store takes
    // the row and the text in one call. Run it inside the action's transaction, so that the rows
    // read here are still the operation's rows when the new one is written.
    TBankOperationLinks links = FStatements->Links(current.Id);
    links.append(link);
    FStatements->AddSurplusLink(current.Id, link, CollectiveTextOf(cache, current, links), user);
}

// Works on the caller's copies and raises nothing of its own: an operation that is not settled,
// has nothing left or is a reversal gives an empty list. The result is an offer to choose from;
// ApplySurplus tests the chosen document again against the stored operation.
QList<int> TBankStatementSettlement::SurplusDocuments(const TStoredBankOperation& operation,
                                                      const TBankDocuments& documents)
{
    QList<int> indexes;
    if (operation.State != bosSettled || operation.Remaining() <= Money() || operation.Operation.Reversal)
        return indexes;
    // The party is that of the document recorded on the operation itself. Without it there is
    // nothing to compare the candidates with, so none is offered.
    const TBankDocumentParty party = DocumentParty(operation.DocumentKind, operation.DocumentId);
    if (!party.Found)
        return indexes;
    const TBankDocumentKind kind = KindFor(operation);
    const QString currency = operation.CurrencyOrPln();
    for (int i = 0; i < documents.size(); ++i) {
        const TBankDocument& d = documents.at(i);
        // The same four conditions that ApplySurplus enforces: kind, an amount still to pay,
        // currency and party. Change them together, or the user will be offered invoices that are
        // then refused.
        if (d.Kind == kind && d.Outstanding > Money() && d.CurrencyOrPln() == currency
            && IsSameParty(party.TaxId, party.Name, d.PartyTaxId, d.PartyName))
            indexes.append(i);
    }
    // Oldest first; documents of one day keep their order.
    for (qsizetype i = 1; i < indexes.size(); ++i) {
        // An insertion sort over the indexes. The strict comparison stops at an equal day, which
        // is what keeps the order within a day. An invalid issue date compares as earlier than any
        // valid one and so comes first.
        for (qsizetype j = i; j > 0 && documents.at(indexes.at(j)).IssueDate < documents.at(indexes.at(j - 1)).IssueDate;
             --j)
            indexes.swapItemsAt(j, j - 1);
    }
    return indexes;
}

// Checks, payment and surplus row share one transaction, and the notice to the listener follows
// it. The text returned joins the notes on what was paid, what is still due on the invoice and
// what is left of the surplus.
QString TBankStatementSettlement::ApplySurplus(const TStoredBankOperation& operation, const TBankDocument& document,
                                               const QString& user)
{
    QStringList notes;
    RunInTransaction(FStatements->Connection(), [&] {
        TPartyCache cache;
        const TStoredBankOperation current = LoadSettledCollective(operation.Id);
        const Money left = SurplusLeft(current);
        const bool income = IsIncome(current);
        if (document.Kind != KindFor(current))
            throw EBankStatementRepositoryError(
                Format(QStringLiteral("%s nie pasuje do nadwyżki - nadwyżkę wpływu zalicza się na fakturę sprzedaży, "
                                      "wydatku - na fakturę zakupu."),
                       document.Describe()));
        const QString currency = current.CurrencyOrPln();
        // Amounts are compared and subtracted below without conversion, so the operation and the
        // invoice must be in one currency.
        if (document.CurrencyOrPln() != currency)
            throw EBankStatementRepositoryError(Format(QStringLiteral("Waluta wyciągu (%s) inna niż waluta faktury %s (%s)."),
                                                       currency, document.Number, document.CurrencyOrPln()));
        if (document.Outstanding <= Money())
            throw EBankStatementRepositoryError(
                Format(QStringLiteral("Faktura %s nie ma należności do zapłaty."), document.Number));
        // Read through the cache because StoreSurplusLink usually needs the same document again
        // for the operation's text.
        const TBankDocumentParty party = CachedDocumentParty(cache, current.DocumentKind, current.DocumentId);
        if (!party.Found || !IsSameParty(party.TaxId, party.Name, document.PartyTaxId, document.PartyName))
            throw EBankStatementRepositoryError(
                Format(QStringLiteral("Nadwyżkę można zaliczyć tylko na fakturę tego samego kontrahenta (%s)."),
                       party.Name.isEmpty() ? party.TaxId : party.Name));

        // The smaller amount wins, so neither side is overdrawn. With 100 left and an invoice of
        // 70, 70 is paid and 30 of the surplus remains; with an invoice of 250, 100 is paid and
        // the invoice keeps 150 due.
        const Money amount = std::min(document.Outstanding, left);
        const QDate effective = current.Operation.EffectiveDate();
        // The payment is dated no earlier than the invoice it pays: a transfer of 3 March put on
        // an invoice issued on 10 March counts from 10 March. An invoice without a valid issue
        // date takes the transfer's day. The same date goes into the surplus row, so Surpluses as
        // of 5 March still lists the amount.
        const QDate date = document.IssueDate.isValid() && document.IssueDate > effective ? document.IssueDate
                                                                                          : effective;
        const QString note = Format(QStringLiteral("Wyciąg bankowy - nadwyżka (identyfikator zbiorczy KSeF %s): %s"),
                                    current.CollectiveId, current.Operation.Describe())
                                 .left(256);
        TBankOperationLink link = SurplusLink(current, bskInvoice, amount, user);
        link.DocumentId = document.Id;
        link.DocumentText = document.Describe();
        link.Number = document.Number;
        link.KsefNumber = document.KsefNumber;
        link.SurplusDate = date;
        if (income) {
            TInvoiceReceivedPayment payment;
            payment.InvoiceId = document.Id;
            payment.PaymentDate = date;
            payment.Amount = amount;
            payment.Form = pfTransfer;
            payment.Description = note;
            // The check runs before the payment is registered; if it raises, the transaction ends
            // with nothing written.
            CheckSalePayment(payment);
            FInvoices->RegisterPayment(payment, user);
            // Read after the payment is registered, when it has its id. The link keeps that id so
            // that undoing the surplus can find the payment to delete.
            link.PaymentId = payment.Id;
        } else {
            TPurchasePayment payment;
            payment.PurchaseId = document.Id;
            payment.PaymentDate = date;
            payment.Amount = amount;
            payment.PaymentForm = PurchaseFormFor(current.Operation);
            payment.Notes = note;
            FPurchases->AddPayment(payment, user);
            link.PaymentId = payment.Id;
        }
        // The payment is written in this transaction: a failing link rolls it back.
        StoreSurplusLink(cache, current, link, user);

        AddNote(notes, Format(QStringLiteral("Nadwyżkę %s %s zaliczono na: %s."), FormatAmountPl(amount), currency,
                              document.Describe()));
        // The outstanding amount is the one the caller passed in, from before this payment, so the
        // new payment is subtracted here.
        if (amount < document.Outstanding)
            AddNote(notes, Format(QStringLiteral("Faktura zapłacona częściowo (pozostało %s %s)."),
                                  FormatAmountPl(document.Outstanding - amount), currency));
        if (amount < left)
            AddNote(notes, Format(QStringLiteral("Nierozliczona nadwyżka: %s %s."), FormatAmountPl(left - amount),
                                  currency));
    });
    // Stands outside the transaction block, so a refused or failed settlement raises past it and
    // no listener hears of a payment that was not kept. Purchases have no such notice.
    if (document.Kind == bdkSale)
        AddNote(notes, NotifySalePaymentsChanged(document.Id));
    return notes.join(u' ');
}

// Settles the whole remainder in one row without a document or a payment; a part cannot be closed
// this way. To split a surplus, put a part on an invoice first and close what is left.
QString TBankStatementSettlement::CloseSurplus(const TStoredBankOperation& operation, TBankSurplusKind kind,
                                               const QString& description, const QString& user)
{
    // Tested before the transaction opens, since it depends on the argument alone. An invoice kind
    // is refused here because this method has no document to record.
    if (kind != bskRefund && kind != bskOther)
        throw EBankStatementRepositoryError(QStringLiteral("Bez dokumentu rozlicza się nadwyżkę jako zwrot albo "
                                                           "odsetki / inne - zaliczenie na fakturę wymaga faktury."));
    QString answer;
    RunInTransaction(FStatements->Connection(), [&] {
        TPartyCache cache;
        const TStoredBankOperation current = LoadSettledCollective(operation.Id);
        const Money left = SurplusLeft(current);
        const bool income = IsIncome(current);
        QString text = CapitalizeFirst(BankSurplusKindText(kind, income));
        const QString reason = description.trimmed();
        if (!reason.isEmpty())
            text += QStringLiteral(": ") + reason;
        TBankOperationLink link = SurplusLink(current, kind, left, user);
        // The description comes from the user and may be long, so the joined text is cut to 256
        // characters. The answer below quotes the cut text, the same as is stored.
        link.DocumentText = text.left(256);
        // The surplus counts as settled from the day the user closes it, not from the day of the
        // transfer. A list as of an earlier day therefore still shows it as open.
        link.SurplusDate = Clock::Today();
        StoreSurplusLink(cache, current, link, user);

        answer = Format(QStringLiteral("Nadwyżka %s %s rozliczona: %s."), FormatAmountPl(left), current.CurrencyOrPln(),
                        link.DocumentText);
        if (kind == bskOther)
            answer += income ? QStringLiteral(" Ujmij przychód w programie (np. odsetki za opóźnienie - zapis w KPiR); "
                                              "rozliczenie nadwyżki nie tworzy zapisu.")
                             : QStringLiteral(" Ujmij koszt w programie (np. zapłacone odsetki - zapis w KPiR); "
                                              "rozliczenie nadwyżki nie tworzy zapisu.");
    });
    return answer;
}

// Takes back every surplus row of the operation together, whether put on an invoice or closed, and
// leaves the collective settlement in place. There is no way here to undo one row out of several.
QString TBankStatementSettlement::UndoSurplus(const TStoredBankOperation& operation)
{
    QString answer;
    QList<int> touched;
    RunInTransaction(FStatements->Connection(), [&] {
        TPartyCache cache;
        const TStoredBankOperation current = LoadSettledCollective(operation.Id);
        TBankOperationLinks surplus;
        TBankOperationLinks documents;
        for (const TBankOperationLink& link : FStatements->Links(current.Id))
            (link.Surplus == bskNone ? documents : surplus).append(link);
        if (surplus.isEmpty())
            throw EBankStatementRepositoryError(QStringLiteral("Operacja nie ma rozliczenia nadwyżki do cofnięcia."));
        // The payments go first, while the links that hold their ids are at hand. The text stored
        // next is built from the document rows alone, so it shows the surplus as unsettled again.
        touched = RemoveLinkPayments(surplus);
        FStatements->DeleteSurplusLinks(current.Id, CollectiveTextOf(cache, current, documents));
        // The operation was read before the rows were deleted, so its remainder still excludes
        // them and their total is added back. With a surplus of 100 of which 60 was settled, 40 +
        // 60 gives 100.
        answer = Format(QStringLiteral("Cofnięto rozliczenie nadwyżki (%d) - nierozliczona nadwyżka %s %s."),
                        int(surplus.size()), FormatAmountPl(current.Remaining() + LinksTotal(surplus)),
                        current.CurrencyOrPln());
    });
    // Sent once the transaction block is over, for the sales invoices whose payments were removed.
    const QString notes = NotifyAll(touched);
    return notes.isEmpty() ? answer : answer + u' ' + notes;
}

// Recomputes the remainder of each candidate from its links instead of taking the stored one,
// because the stored one reflects today and not the day asked for.
TBankSurpluses TBankStatementSettlement::Surpluses(const QDate& asOf)
{
    TBankSurpluses out;
    const QDate day = asOf.isValid() ? asOf : QDate();
    const TStoredBankOperations operations = FStatements->SurplusOperations(day);
    if (operations.isEmpty())
        return out;
    // The links are fetched in one call and grouped by operation, which saves a query for each
    // operation in the loop below.
    QHash<int, TBankOperationLinks> linksOf;
    for (const TBankOperationLink& link : FStatements->Links(0))
        linksOf[link.OperationId].append(link);

    TPartyCache cache;
    for (const TStoredBankOperation& operation : operations) {
        Money left = operation.Operation.Amount.Abs();
        QStringList numbers;
        for (const TBankOperationLink& link : linksOf.value(operation.Id)) {
            // A surplus settled after the day was still open on it, so its row is left out. With a
            // surplus of 100 and a row of 60 dated 10 March, 100 is open as of 5 March and 40 as
            // of 10 March. A row without a valid date counts as settled whatever the day, and
            // document rows are not tested by date.
            if (link.Surplus != bskNone && day.isValid() && link.SurplusDate.isValid() && link.SurplusDate > day)
                continue;
            left -= link.Amount;
            if (link.Surplus == bskNone && link.DocumentId != 0)
                numbers.append(LinkDocumentNumber(cache, link));
        }
        if (left <= Money())
            continue;
        // The party may be missing when the document is gone; the surplus is still listed, then
        // under the counterparty name from the bank statement.
        const TBankDocumentParty party = CachedDocumentParty(cache, operation.DocumentKind, operation.DocumentId);
        TBankSurplus s;
        s.Receivable = IsIncome(operation);
        s.SourceId = operation.Id;
        s.Date = operation.Operation.EffectiveDate();
        s.Counterparty = party.Name.isEmpty() ? operation.Operation.CounterpartyName.trimmed() : party.Name;
        s.TaxId = party.TaxId;
        s.ContractorId = party.ContractorId;
        s.Amount = left;
        s.CurrencyCode = operation.CurrencyOrPln();
        s.Description = Format(QStringLiteral("Nadpłata z wyciągu %s (identyfikator zbiorczy KSeF %s): %s"),
                               DayText(s.Date), operation.CollectiveId, numbers.join(QStringLiteral(", ")));
        out.append(std::move(s));
    }
    return out;
}

} // namespace vendaro
