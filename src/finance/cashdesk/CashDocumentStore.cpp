// The documents of the cash desk store: KP and KW with their settlements, the
// cash payments those record in the settled invoices, and the number counters.
#include "base/Clock.h"
#include "base/Format.h"
#include "core/db/DbParams.h"
#include "core/db/RowMap.h"
#include "finance/cashdesk/CashDeskInternal.h"
#include "finance/cashdesk/CashDeskRepository.h"
#include "finance/cashdesk/CashDeskRows.h"
#include "finance/cashdesk/CashNumberPattern.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"
#include "purchases/invoices/Purchase.h"
#include "purchases/invoices/PurchaseRepository.h"
#include "sales/invoices/InvoiceRepository.h"

namespace vendaro {

using namespace cashdesk;

namespace {

const QString kDocumentNotFound = QStringLiteral("Dowód kasowy o identyfikatorze %d nie istnieje w tej firmie.");
// Serves both ways of noticing a concurrent change: a version that differs when the document is
// loaded, and a write that finds no matching row.
const QString kDocumentChanged = QStringLiteral("Dowód %s zmienił inny użytkownik - wczytaj go ponownie.");
// Two stations gave the same number in the same moment (the first counter row
// of a key, or a number taken between reading and writing).
const QString kNumberTaken =
    QStringLiteral("Ten numer dowodu kasowego nadał w tej chwili inny użytkownik - zapisz ponownie.");

// Brings an invoice's currency code to the form compared with the document's currency: " eur "
// becomes "EUR", and an empty code counts as PLN.
QString CurrencyText(const QString& code)
{
    const QString c = code.trimmed().toUpper();
    return c.isEmpty() ? QStringLiteral("PLN") : c;
}

// The document as it is written: texts trimmed and within their columns.
TCashDocument Normalized(const TCashDocument& document, const TCashDesk& desk, int companyId)
{
    TCashDocument d = document;
    // The company is always that of the repository, so a value set by the caller cannot move a
    // document to another company.
    d.CompanyId = companyId;
    d.ContractorName = document.ContractorName.trimmed();
    d.Title = document.Title.trimmed();
    // An empty code takes the desk's currency before Currency() is applied.
    if (d.CurrencyCode.trimmed().isEmpty())
        d.CurrencyCode = desk.Currency();
    d.CurrencyCode = d.Currency();
    // A desk in the home currency keeps no rate, so values left over from an earlier choice in the
    // caller's document are dropped here rather than stored.
    if (!desk.IsForeignCurrency()) {
        d.ExchangeRate = 0;
        d.RateDate = QDate();
        d.RateTable.clear();
    }
    d.RateTable = Cut(d.RateTable, 30);
    return d;
}

// The document's row as stored: the texts cut to their column widths.
TCashDocument RowOf(const TCashDocument& d)
{
    // The cuts are made on a copy used for binding, so the document in memory keeps its full
    // texts. The widths repeat those of kasa_dokument in the schema and must change together with
    // them.
    TCashDocument row = d;
    row.Number = Cut(d.Number, 40);
    row.ContractorName = Cut(d.ContractorName, 256);
    row.Title = Cut(d.Title, 256);
    row.Notes = d.Notes.left(512);
    row.CreatedBy = Cut(d.CreatedBy, 100);
    row.ModifiedBy = Cut(d.ModifiedBy, 100);
    return row;
}

// True when the failure comes from two stations taking the same number, either on the counter row
// or on the document. Each index is given by its name and by its first column, as databases differ
// in which of them the error text mentions.
bool IsNumberConflict(const EDatabaseError& e)
{
    return ViolatesIndex(e, QStringLiteral("uq_kasa_licznik"), QStringLiteral("kasa_licznik.id_kasa"))
        || ViolatesIndex(e, QStringLiteral("uq_kasa_dokument_numer"), QStringLiteral("kasa_dokument.id_kasa"));
}

} // namespace

// Gives 1 when the cash settles the invoice in its usual direction, which is a receipt for a sale
// or a payment for a purchase, and -1 for a refund. A payment document against a sale compares
// false with true and so gives -1. WriteSettlement uses the sign for both the limit and the
// recorded amount.
int CashSettlementSign(TCashDocumentKind documentKind, TCashSettlementKind settlementKind)
{
    const bool paying = (documentKind == cdkReceipt) == (settlementKind == cskSale);
    return paying ? 1 : -1;
}

// --- reading -------------------------------------------------------------------------------

TCashDocuments TCashDeskRepository::QueryDocuments(const QString& condition, const TBinder& binder,
                                                   bool withSettlements)
{
    // The same WHERE text serves both queries below, so a condition must refer to the document by
    // the alias d. The company is part of it, which makes a document of another company look like
    // one that does not exist.
    const QString where = QStringLiteral(" WHERE d.id_firma = :id_firma")
        + (condition.isEmpty() ? QString() : QStringLiteral(" AND ") + condition);
    TDbQuery q(*FConnection, QStringLiteral("SELECT ") + DocumentRows().ColumnList(QStringLiteral("d"))
                                 + QStringLiteral(", d.kategoria, k.symbol AS kasa_symbol, k.nazwa AS kasa_nazwa "
                                                  "FROM kasa_dokument d JOIN kasa k ON k.id = d.id_kasa")
                                 + where
                                 + QStringLiteral(" ORDER BY d.data, d.id_kasa, d.rodzaj, d.klucz_numeracji, "
                                                  "d.numer_kolejny, d.id"));
    SetParamInteger(q, u"id_firma", FCompanyId);
    // The binder runs again for the settlement query, so it must be repeatable and set just the
    // parameters that the condition names.
    if (binder)
        binder(q);
    TCashDocuments documents;
    // Maps a document id to its position in the list, which lets the settlements be attached later
    // without searching and without disturbing the sort order.
    QHash<int, int> indexById;
    QHash<int, QDate> closedByDesk;
    q.Open();
    const int category = q.FieldIndex(u"kategoria");
    const int symbol = q.FieldIndex(u"kasa_symbol");
    const int name = q.FieldIndex(u"kasa_nazwa");
    for (; !q.Eof(); q.Next()) {
        TCashDocument d = DocumentRows().Read(q);
        CashCategoryOfCode(q.Field(category).AsString(), d.Category);
        d.DeskSymbol = q.Field(symbol).AsString();
        d.DeskName = q.Field(name).AsString();
        indexById.insert(d.Id, int(documents.size()));
        documents.append(d);
    }
    q.Close();
    // The closing dates are looked up after q is closed, and once per desk, however many documents
    // it has. A desk closed until 31 March marks a document of 31 March as closed and one of 1
    // April as open.
    for (TCashDocument& d : documents) {
        auto closed = closedByDesk.constFind(d.DeskId);
        if (closed == closedByDesk.constEnd())
            closed = closedByDesk.insert(d.DeskId, ClosedUntil(d.DeskId));
        d.Closed = closed->isValid() && !(closed.value() < d.Date);
    }
    if (!withSettlements || documents.isEmpty())
        return documents;
    // One query fetches the settlements of all the documents found, instead of one query per
    // document. A settlement whose document is not in the list, for example one added between the
    // two queries, is skipped.
    TDbQuery s(*FConnection, QStringLiteral("SELECT ") + SettlementRows().ColumnList(QStringLiteral("r"))
                                 + QStringLiteral(" FROM kasa_dokument_rozliczenie r JOIN kasa_dokument d ON d.id = "
                                                  "r.id_kasa_dokument")
                                 + where + QStringLiteral(" ORDER BY r.id_kasa_dokument, r.id"));
    SetParamInteger(s, u"id_firma", FCompanyId);
    if (binder)
        binder(s);
    for (s.Open(); !s.Eof(); s.Next()) {
        const TCashSettlement settlement = SettlementRows().Read(s);
        const auto found = indexById.constFind(settlement.DocumentId);
        if (found != indexById.constEnd())
            documents[found.value()].Settlements.append(settlement);
    }
    return documents;
}

TCashDocuments TCashDeskRepository::GetDocuments(const TCashDocumentFilter& filter, bool withSettlements)
{
    // Each condition added here has a matching parameter in the lambda below, guarded by the same
    // test. Changing one side alone leaves a parameter unbound or binds one that the SQL lacks.
    QStringList conditions;
    if (filter.DeskId != 0)
        conditions << QStringLiteral("d.id_kasa = :id_kasa");
    if (filter.DateFrom.isValid())
        conditions << QStringLiteral("d.data >= :data_od");
    if (filter.DateTo.isValid())
        conditions << QStringLiteral("d.data < :data_do");
    if (!filter.AllKinds())
        conditions << QStringLiteral("d.rodzaj = :rodzaj");
    return QueryDocuments(conditions.join(QStringLiteral(" AND ")), [&](TDbQuery& q) {
        if (filter.DeskId != 0)
            SetParamInteger(q, u"id_kasa", filter.DeskId);
        if (filter.DateFrom.isValid())
            SetParamDate(q, u"data_od", filter.DateFrom);
        // The end day is included by asking for times before the next day. With DateTo 31 March
        // the bound is 1 April, so a document stamped at any hour of 31 March still matches.
        if (filter.DateTo.isValid())
            SetParamDate(q, u"data_do", filter.DateTo.addDays(1));
        if (!filter.AllKinds())
            SetParamInteger(q, u"rodzaj", CashDocumentKindCode(filter.HasKind(cdkPayment) ? cdkPayment : cdkReceipt));
    }, withSettlements);
}

TCashDocuments TCashDeskRepository::GetPeriodDocuments(const QDate& firstDay, const QDate& lastDay)
{
    return GetDocuments(TCashDocumentFilter::Create(0, firstDay, lastDay), true);
}

bool TCashDeskRepository::FindDocument(int id, TCashDocument& document)
{
    const TCashDocuments found =
        QueryDocuments(QStringLiteral("d.id = :id"), [&](TDbQuery& q) { SetParamInteger(q, u"id", id); }, true);
    // On a miss the caller's document is reset to an empty one, so it holds no data from an
    // earlier search.
    document = found.isEmpty() ? TCashDocument{} : found.first();
    return !found.isEmpty();
}

TCashDocument TCashDeskRepository::LoadDocument(int id)
{
    TCashDocument document;
    if (!FindDocument(id, document))
        throw ECashDeskError(Format(kDocumentNotFound, id));
    return document;
}

// --- numbering -----------------------------------------------------------------------------

int TCashDeskRepository::NextNumber(int deskId, int counterKind, int key)
{
    // Raises the counter first and reads it afterwards, so the number returned already includes
    // this transaction's own step. Called from StoreDocument, it runs inside the transaction that
    // saves the document.
    return RunInTransaction(*FConnection, [&] {
        const auto bind = [&](TDbQuery& q) {
            SetParamInteger(q, u"id_kasa", deskId);
            SetParamInteger(q, u"rodzaj", counterKind);
            SetParamInteger(q, u"klucz", key);
        };
        TDbQuery raise(*FConnection, QStringLiteral("UPDATE kasa_licznik SET ostatni_numer = ostatni_numer + 1 WHERE "
                                                    "id_kasa = :id_kasa AND rodzaj = :rodzaj AND klucz = :klucz"));
        bind(raise);
        if (raise.ExecSQL() > 0) {
            TDbQuery read(*FConnection, QStringLiteral("SELECT ostatni_numer FROM kasa_licznik WHERE id_kasa = :id_kasa "
                                                       "AND rodzaj = :rodzaj AND klucz = :klucz"));
            bind(read);
            read.Open();
            return read.Field(0).AsInteger();
        }
        // No counter yet (or it was removed by hand): continue after the highest stored number.
        TDbQuery highest(*FConnection,
                         counterKind == CashReportCounterKind
                             ? QStringLiteral("SELECT MAX(numer_kolejny) FROM kasa_raport WHERE id_kasa = :id_kasa AND "
                                              "klucz_numeracji = :klucz")
                             : QStringLiteral("SELECT MAX(numer_kolejny) FROM kasa_dokument WHERE id_kasa = :id_kasa "
                                              "AND rodzaj = :rodzaj AND klucz_numeracji = :klucz"));
        SetParamInteger(highest, u"id_kasa", deskId);
        SetParamInteger(highest, u"klucz", key);
        // The report query has no rodzaj parameter, because reports live in a table of their own.
        if (highest.HasParam(u"rodzaj"))
            SetParamInteger(highest, u"rodzaj", counterKind);
        highest.Open();
        const int number = (highest.Eof() ? 0 : highest.Field(0).AsInteger()) + 1;
        TDbQuery insert(*FConnection, QStringLiteral("INSERT INTO kasa_licznik (id_kasa, rodzaj, klucz, ostatni_numer) "
                                                     "VALUES (:id_kasa, :rodzaj, :klucz, :ostatni_numer)"));
        bind(insert);
        SetParamInteger(insert, u"ostatni_numer", number);
        insert.ExecSQL();
        return number;
    });
}

// Takes a number back only while it is still the last one given. With the counter at 7, releasing
// 7 sets it to 6 and the next document gets 7 again, while releasing 5 changes nothing and leaves
// a gap.
void TCashDeskRepository::ReleaseNumber(int deskId, int counterKind, int key, int number)
{
    TDbQuery q(*FConnection, QStringLiteral("UPDATE kasa_licznik SET ostatni_numer = ostatni_numer - 1 WHERE id_kasa = "
                                            ":id_kasa AND rodzaj = :rodzaj AND klucz = :klucz AND ostatni_numer = "
                                            ":numer"));
    SetParamInteger(q, u"id_kasa", deskId);
    SetParamInteger(q, u"rodzaj", counterKind);
    SetParamInteger(q, u"klucz", key);
    SetParamInteger(q, u"numer", number);
    q.ExecSQL();
}

// --- saving and deleting -------------------------------------------------------------------

QString TCashDeskRepository::SaveDocument(TCashDocument& document, const QString& userName)
{
    const TCashDesk desk = LoadDesk(document.DeskId);
    // Validation and storing work on a copy, so the caller's document stays as it was if anything
    // below throws. It is replaced only by the reload after the transaction.
    TCashDocument d = Normalized(document, desk, FCompanyId);
    const QString problem = d.Validate(desk);
    if (!problem.isEmpty())
        throw ECashDeskError(problem);
    // An inactive desk refuses new documents, but its existing ones can still be edited.
    if (d.Id == 0 && !desk.Active)
        throw ECashDeskError(
            Format(QStringLiteral("Kasa %s jest nieaktywna - nie można dodawać do niej dowodów."), desk.Describe()));
    RequireOpenDay(desk, d.Date);
    TCashDocument stored;
    if (d.Id != 0) {
        stored = LoadDocument(d.Id);
        // The desk and the kind are fixed once saved, as the number was drawn from the counter of
        // that desk and kind.
        if (stored.DeskId != d.DeskId)
            throw ECashDeskError(
                QStringLiteral("Dowodu nie można przenieść do innej kasy - usuń go i dodaj w drugiej kasie."));
        if (stored.Kind != d.Kind)
            throw ECashDeskError(QStringLiteral("Rodzaju dowodu (KP / KW) nie można zmienić - usuń dowód i dodaj nowy."));
        // Both days must be open: the new date, which gains the document, and the stored date,
        // which loses it.
        RequireOpenDay(desk, stored.Date);
        if (stored.Version != d.Version)
            throw ECashDeskConflict(Format(kDocumentChanged, stored.Number));
    }
    QList<int> touched;
    try {
        RunInTransaction(*FConnection, [&] {
            // Checked again under the write lock: a report closed by another
            // station since the checks above must not gain this document.
            RequireOpenDay(desk, d.Date);
            if (d.Id != 0)
                RequireOpenDay(desk, stored.Date);
            StoreDocument(d, desk, d.Id != 0 ? &stored : nullptr, userName, touched);
        });
    } catch (const EDatabaseError& e) {
        if (IsNumberConflict(e))
            throw ECashDeskConflict(kNumberTaken);
        throw;
    }
    // Reloading brings in the number, version and cut texts as the database holds them. The
    // notification follows the transaction, so a listener's failure cannot undo the save.
    document = LoadDocument(d.Id);
    return NotifySalePayments(touched);
}

void TCashDeskRepository::StoreDocument(TCashDocument& d, const TCashDesk& desk, const TCashDocument* stored,
                                        const QString& userName, QList<int>& touched)
{
    const QDateTime stamp = Clock::Now();
    const QString user = Cut(userName, 100);
    // The old payments go first, so the limits checked later do not count them. If an invoice of
    // 100 had 60 paid by this document, 40 remains before the removal and 100 after it, and a
    // change to 80 is accepted.
    if (stored) {
        RemovePayments(stored->Settlements, touched);
        TDbQuery remove(*FConnection,
                        QStringLiteral("DELETE FROM kasa_dokument_rozliczenie WHERE id_kasa_dokument = :id"));
        SetParamInteger(remove, u"id", d.Id);
        remove.ExecSQL();
    }
    const int kindCode = CashDocumentKindCode(d.Kind);
    const int key = CashNumberingKey(desk.NumberingPeriod, d.Date);
    // A new document, or one whose new date falls under another numbering key, draws a fresh
    // number. Otherwise the stored key and numbers are copied back, so values changed by the
    // caller are ignored.
    if (!stored || key != stored->NumberingKey) {
        if (stored)
            ReleaseNumber(desk.Id, kindCode, stored->NumberingKey, stored->SequenceNo);
        d.NumberingKey = key;
        d.SequenceNo = NextNumber(desk.Id, kindCode, key);
        d.Number = FormatCashNumber(desk.PatternFor(d.Kind), desk.Symbol, d.Date, d.SequenceNo);
    } else {
        d.NumberingKey = stored->NumberingKey;
        d.SequenceNo = stored->SequenceNo;
        d.Number = stored->Number;
    }
    TCashDocument row = d;
    row.ModifiedBy = user;
    row.ModifiedAt = stamp;
    if (stored) {
        row.Version = d.Version + 1;
        // The category is not among the mapped columns, so it is added to the SET list by
        // rewriting the text before WHERE. This relies on UpdateSql writing " WHERE " in exactly
        // that form, and on the condition not containing it again.
        const QString sql = DocumentRows()
                                .UpdateSql(QStringLiteral("kasa_dokument"),
                                           QStringLiteral("id = :id AND id_firma = :id_firma AND wersja = "
                                                          ":wersja_poprzednia"))
                                .replace(QStringLiteral(" WHERE "), QStringLiteral(", kategoria = :kategoria WHERE "));
        TDbQuery q(*FConnection, sql);
        DocumentRows().Bind(q, RowOf(row));
        SetParamText(q, u"kategoria", CashCategoryCode(d.Category));
        // The update matches only the version the user loaded. Saving version 4 writes 5 where the
        // row still holds 4, and if someone saved in between, no row matches and the conflict is
        // raised.
        SetParamInteger(q, u"wersja_poprzednia", d.Version);
        if (q.ExecSQL() == 0)
            throw ECashDeskConflict(Format(kDocumentChanged, stored->Number));
    } else {
        row.CreatedBy = user;
        row.CreatedAt = stamp;
        row.Version = 1;
        TDbQuery q(*FConnection, DocumentRows().InsertSql(QStringLiteral("kasa_dokument"), SqlDialect(), true,
                                                          {QStringLiteral("kategoria")}));
        DocumentRows().Bind(q, RowOf(row));
        SetParamText(q, u"kategoria", CashCategoryCode(d.Category));
        d.Id = int(ExecInsertReturningId(q));
    }
    // Must follow the insert, since the settlement rows carry the document's id.
    WriteSettlements(d, user, touched);
    // The balance is checked from the earlier of the two dates. Moving a receipt from 3 May to 10
    // May takes its cash out of the days between, so the check has to start on 3 May.
    const QDate from = stored && stored->Date < d.Date ? stored->Date : d.Date;
    CheckBalance(desk, from);
}

QString TCashDeskRepository::DeleteDocument(int id, int version)
{
    const TCashDocument document = LoadDocument(id);
    const TCashDesk desk = LoadDesk(document.DeskId);
    RequireOpenDay(desk, document.Date);
    // A version of 0 skips this comparison and deletes whatever version is stored.
    if (version != 0 && version != document.Version)
        throw ECashDeskConflict(Format(kDocumentChanged, document.Number));
    QList<int> touched;
    RunInTransaction(*FConnection, [&] {
        RequireOpenDay(desk, document.Date);
        // The payments are taken out of the invoices before the settlement rows that hold their
        // ids are deleted.
        RemovePayments(document.Settlements, touched);
        TDbQuery settlements(*FConnection,
                             QStringLiteral("DELETE FROM kasa_dokument_rozliczenie WHERE id_kasa_dokument = :id"));
        SetParamInteger(settlements, u"id", id);
        settlements.ExecSQL();
        TDbQuery row(*FConnection, QStringLiteral("DELETE FROM kasa_dokument WHERE id = :id AND id_firma = :id_firma"));
        SetParamInteger(row, u"id", id);
        SetParamInteger(row, u"id_firma", FCompanyId);
        if (row.ExecSQL() == 0)
            throw ECashDeskConflict(Format(kDocumentChanged, document.Number));
        ReleaseNumber(desk.Id, CashDocumentKindCode(document.Kind), document.NumberingKey, document.SequenceNo);
        // Removing a receipt lowers the balance of its own day and of the days after it, so a
        // deletion needs the check as much as a save does.
        CheckBalance(desk, document.Date);
    });
    return NotifySalePayments(touched);
}

// --- settlements and payments --------------------------------------------------------------

Money TCashDeskRepository::InvoiceRemaining(int invoiceId)
{
    TInvoice invoice;
    if (!FInvoices->FindById(invoiceId, invoice))
        return Money();
    return invoice.AmountDue - FInvoices->PaidAmount(invoiceId);
}

// Adds up the payments itself and compares them with the gross total. Refunds are stored as
// negative payments, so they raise what remains.
Money TCashDeskRepository::PurchaseRemaining(int purchaseId)
{
    TPurchaseInvoice purchase;
    if (!FPurchases->FindById(purchaseId, purchase))
        return Money();
    Money paid;
    for (const TPurchasePayment& p : FPurchases->GetPayments(purchaseId))
        paid += p.Amount;
    return purchase.TotalGross - paid;
}

// An optional check that can veto a change to a sale payment by returning a text, which becomes
// the error. It is asked before a payment is registered and before one is deleted.
void TCashDeskRepository::CheckSalePayment(const TInvoiceReceivedPayment& payment)
{
    if (!FSalePaymentCheck)
        return;
    const QString message = FSalePaymentCheck(payment);
    if (!message.isEmpty())
        throw ECashDeskError(message);
}

// The settlements are written one by one, each recording its payment before the next is checked.
// Two lines of 60 against the same invoice of 100 therefore fail on the second, when only 40 is
// left.
void TCashDeskRepository::WriteSettlements(TCashDocument& document, const QString& user, QList<int>& touched)
{
    for (TCashSettlement& settlement : document.Settlements)
        WriteSettlement(document, settlement, user, touched);
}

void TCashDeskRepository::WriteSettlement(TCashDocument& document, TCashSettlement& s, const QString& user,
                                          QList<int>& touched)
{
    // The ids are cleared because an edited document arrives with those of the rows and payments
    // that StoreDocument has just removed.
    s.Id = 0;
    s.DocumentId = document.Id;
    s.PaymentId = 0;
    const int sign = CashSettlementSign(document.Kind, s.Kind);
    const QString currency = document.Currency();
    const QString description = (QStringLiteral("Kasa: ") + document.Caption()).left(256);
    QString invoiceCurrency;
    int contractorId = 0;
    Money limit;
    if (s.Kind == cskPurchase) {
        TPurchaseInvoice purchase;
        if (!FPurchases->FindById(s.InvoiceId, purchase))
            throw ECashDeskError(Format(QStringLiteral("Faktura zakupu %s nie istnieje w tej firmie."), s.InvoiceNumber));
        // The number is taken from the invoice itself. The caller's text is used only in the
        // message about an invoice that was not found.
        s.InvoiceNumber = purchase.Number;
        if (purchase.Rejected)
            throw ECashDeskError(
                Format(QStringLiteral("Faktura zakupu %s jest odrzucona - nie można jej rozliczyć."), s.InvoiceNumber));
        invoiceCurrency = CurrencyText(purchase.CurrencyCode);
        contractorId = purchase.ContractorId;
        limit = PurchaseRemaining(s.InvoiceId) * sign;
    } else {
        TInvoice invoice;
        if (!FInvoices->FindById(s.InvoiceId, invoice))
            throw ECashDeskError(
                Format(QStringLiteral("Faktura sprzedaży %s nie istnieje w tej firmie."), s.InvoiceNumber));
        s.InvoiceNumber = invoice.Number;
        if (invoice.State != isIssued)
            throw ECashDeskError(Format(QStringLiteral("Faktura %s nie jest wystawiona - dowodem kasowym można rozliczyć "
                                                       "tylko fakturę wystawioną."),
                                        s.InvoiceNumber));
        invoiceCurrency = CurrencyText(invoice.CurrencyCode);
        contractorId = invoice.ContractorId;
        limit = (invoice.AmountDue - FInvoices->PaidAmount(s.InvoiceId)) * sign;
    }
    // Amounts are not converted, so the invoice and the document must share one currency.
    if (invoiceCurrency != currency)
        throw ECashDeskError(Format(QStringLiteral("Faktura %s jest w walucie %s, a kasa w %s."), s.InvoiceNumber,
                                    invoiceCurrency, currency));
    // The contractors are compared only when both are known, as 0 stands for none.
    if (document.ContractorId != 0 && contractorId != 0 && document.ContractorId != contractorId)
        throw ECashDeskError(
            Format(QStringLiteral("Faktura %s dotyczy innego kontrahenta niż dowód kasowy."), s.InvoiceNumber));
    // The sign turns the remaining amount into a limit for either direction. A receipt for a sale
    // of 100 with 30 paid may take up to 70. With 130 paid, -30 remains, and a payment document
    // may return up to 30. When nothing is refundable the limit is zero or below, and the message
    // shows zero.
    if (s.Amount > limit)
        throw ECashDeskError(Format(QStringLiteral("Kwota rozliczenia faktury %s (%s) jest większa niż %s (%s)."),
                                    s.InvoiceNumber, CashAmountText(s.Amount, currency),
                                    sign > 0 ? QStringLiteral("pozostało do zapłaty") : QStringLiteral("kwota do zwrotu"),
                                    CashAmountText(limit < Money() ? Money() : limit, currency)));
    if (s.Kind == cskPurchase) {
        TPurchasePayment payment;
        payment.PurchaseId = s.InvoiceId;
        payment.PaymentDate = document.Date;
        // A refund is recorded as a negative payment: returning 30 adds -30, which brings an
        // overpaid invoice back to its due amount.
        payment.Amount = s.Amount * sign;
        payment.PaymentForm = pfCash;
        payment.Notes = description;
        FPurchases->AddPayment(payment, user);
        s.PaymentId = payment.Id;
    } else {
        TInvoiceReceivedPayment payment;
        payment.InvoiceId = s.InvoiceId;
        payment.PaymentDate = document.Date;
        payment.Amount = s.Amount * sign;
        payment.Form = pfCash;
        payment.Description = description;
        CheckSalePayment(payment);
        FInvoices->RegisterPayment(payment, user);
        s.PaymentId = payment.Id;
        // Each sale invoice is listed once, even when its old payment was removed and a new one
        // added in the same save. Purchases are not listed, as the notification concerns sales
        // only.
        if (!touched.contains(s.InvoiceId))
            touched.append(s.InvoiceId);
    }
    // The row is written last because it stores the id of the payment just made, which
    // RemovePayments later uses to find it.
    TCashSettlement row = s;
    row.InvoiceNumber = Cut(s.InvoiceNumber, 256);
    TDbQuery q(*FConnection, SettlementRows().InsertSql(QStringLiteral("kasa_dokument_rozliczenie"), SqlDialect(), true));
    SettlementRows().Bind(q, row);
    s.Id = int(ExecInsertReturningId(q));
}

void TCashDeskRepository::RemovePayments(const TCashSettlements& settlements, QList<int>& touched)
{
    // Missing invoices and payments are passed over, so a payment already deleted elsewhere does
    // not block editing or deleting the cash document.
    for (const TCashSettlement& s : settlements) {
        if (s.PaymentId == 0)
            continue;
        if (s.Kind == cskPurchase) {
            TPurchaseInvoice purchase;
            if (!FPurchases->FindById(s.InvoiceId, purchase))
                continue;
            bool exists = false;
            for (const TPurchasePayment& p : FPurchases->GetPayments(s.InvoiceId))
                exists = exists || p.Id == s.PaymentId;
            if (exists)
                FPurchases->DeletePayment(s.PaymentId);
            continue;
        }
        TInvoice invoice;
        if (!FInvoices->FindById(s.InvoiceId, invoice))
            continue;
        for (const TInvoiceReceivedPayment& p : FInvoices->GetPayments(s.InvoiceId)) {
            // A payment made at issue is left alone even if its id matches, and only the payment
            // recorded by this settlement is removed.
            if (p.AtIssue || p.Id != s.PaymentId)
                continue;
            CheckSalePayment(p);
            FInvoices->DeletePayment(p.Id);
            if (!touched.contains(s.InvoiceId))
                touched.append(s.InvoiceId);
        }
    }
}

QString TCashDeskRepository::NotifySalePayments(const QList<int>& touched)
{
    if (!FOnSalePaymentsChanged)
        return {};
    QStringList notes;
    for (const int invoiceId : touched) {
        QString note;
        // The data is already saved at this point, so an exception becomes a note for the user and
        // the remaining invoices are still notified.
        try {
            note = FOnSalePaymentsChanged(invoiceId);
        } catch (const std::exception& e) {
            note = ExceptionText(e);
        }
        // The same note from several invoices is shown once.
        if (!note.isEmpty() && !notes.contains(note))
            notes.append(note);
    }
    return notes.join(u' ');
}

} // namespace vendaro
