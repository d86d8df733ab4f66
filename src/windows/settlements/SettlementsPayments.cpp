// The payment actions of the settlements window: the payments window of the
// focused invoice, a payment of the remaining amount on the issue or due
// day, and the mutual offset of two purchase invoices of one supplier.
#include "windows/settlements/SettlementsForm.h"

#include "base/Format.h"
#include "core/print/PrintDocument.h"
#include "purchases/invoices/PurchaseRepository.h"
#include "sales/invoices/InvoiceRepository.h"
#include "ui/framework/AppDateText.h"
#include "windows/purchases/PurchasePaymentsForm.h"

namespace vendaro {

namespace {

const QString kTitle = QStringLiteral("Należności i zobowiązania");
// Refusal text for a call whose index leads to no sales invoice. Payable rows never reach it,
// because they branch off before the lookup.
const QString kChooseRow = QStringLiteral("Wybierz należność albo zobowiązanie na liście.");
const QString kNoPurchaseRight = QStringLiteral("Brak prawa zmian faktur zakupu - zapłat nie można rejestrować.");

// Names, in the status messages, which of its two days an invoice was paid on, so that "z dnia
// ..." can be told apart when both days are close together.
QString DayKind(bool atDue)
{
    return atDue ? QStringLiteral("termin płatności") : QStringLiteral("data wystawienia");
}

} // namespace

// The Confirm hook, when set, answers instead of the dialog, so both button handlers can run
// without a modal window. The caption of the Yes button goes to either one.
bool TfrmSettlements::Ask(const QString& question, const QString& yesCaption)
{
    return Confirm ? Confirm(question, yesCaption) : AskConfirmation(question, kTitle, true, yesCaption);
}

// A set FSource means that the company keeps books, where payments come from accounting documents,
// so none may be added from here. On true the reason is already in the status line: callers just
// return and must not overwrite it.
bool TfrmSettlements::BlockedByBooks()
{
    if (!FSource)
        return false;
    SetStatus(QStringLiteral("Firma prowadzi księgi rachunkowe - zapłaty rozliczają dokumenty księgowe (wyciąg "
                             "bankowy, kasa), a rozliczenie wzajemne - kompensata w oknie rozrachunków ksiąg."),
              true);
    return true;
}

// An index outside the list counts as not blocked, so a false result doesn't prove that the row
// exists. Callers still have to check the index or look the row up themselves.
bool TfrmSettlements::BlockedBySurplus(int index)
{
    if (!IsRow(index) || !FShown[index].Surplus)
        return false;
    SetStatus(Format("%s (%s): nadpłata kontrahenta, nie faktura - %s.", FShown[index].Number,
                     FShown[index].Counterparty,
                     QStringLiteral("nadpłatę rozlicza się w oknie wyciągów bankowych (zaliczenie na poczet faktury "
                                    "albo zwrot)")),
              true);
    return true;
}

// The row is taken by value because its number is needed after LoadReport: the message then
// doesn't depend on what the reload does with FShown. Unlike the sales window, an exception here
// ends in the status line.
bool TfrmSettlements::OpenPurchasePayments(TSettlementItem item)
{
    bool changed = false;
    try {
        changed = PurchasePaymentsEditor
                      ? PurchasePaymentsEditor(item.DocumentId)
                      : TfrmPurchasePayments::Execute(FPurchases, item.DocumentId, CurrentUser,
                                                      PurchasePaymentsCanEdit, this);
    } catch (const std::exception& e) {
        SetStatus(ExceptionText(e), true);
        return false;
    }
    if (changed) {
        // The reload comes before the message, so that the message is the last text put in the
        // status line.
        LoadReport();
        SetStatus(Format("Zmieniono zapłaty faktury zakupu %s - lista zobowiązań odświeżona.", item.Number));
    }
    return changed;
}

// The row's side decides the path: a payable needs only its document id, while a sales row must
// first be found as a TInvoiceListItem. Returns true only when payments were changed, so closing
// the window without a change leaves the report as it was.
bool TfrmSettlements::OpenPayments(int index)
{
    if (BlockedByBooks() || BlockedBySurplus(index))
        return false;
    if (IsRow(index) && FShown[index].Side == ssPayable)
        return OpenPurchasePayments(FShown[index]);
    TInvoiceListItem entry;
    if (!FindInvoiceItem(index, entry)) {
        SetStatus(kChooseRow, true);
        return false;
    }
    // An exception of the sales payments window goes to the program's own handling.
    const bool changed = PaymentsEditor ? PaymentsEditor(entry)
                                        : TfrmInvoicePayments::Execute(FInvoices, entry, CurrentUser, PaymentsCanEdit,
                                                                       PaymentCheck, OnPaymentsChanged, this);
    if (changed) {
        LoadReport();
        SetStatus(Format("Zmieniono zapłaty faktury %s - lista należności odświeżona.", entry.Number));
    }
    return changed;
}

// Pays the whole remaining amount in one payment and asks nothing; ConfirmQuickPayment puts the
// question first. Every refusal comes before RegisterPayment and leaves its reason in the status
// line. Payables go to AddQuickPurchasePayment, which has its own editing right.
bool TfrmSettlements::AddQuickPayment(int index, bool atDue)
{
    if (BlockedByBooks() || BlockedBySurplus(index))
        return false;
    if (IsRow(index) && FShown[index].Side == ssPayable)
        return AddQuickPurchasePayment(FShown[index], atDue);
    TInvoiceListItem entry;
    if (!FindInvoiceItem(index, entry)) {
        SetStatus(kChooseRow, true);
        return false;
    }
    if (!PaymentsCanEdit) {
        SetStatus(QStringLiteral("Brak prawa zmian faktur sprzedaży - zapłat nie można rejestrować."), true);
        return false;
    }
    // Only an issued invoice with a positive remainder can be paid: one that is settled in full or
    // overpaid is refused here, so no payment of zero or less is built.
    if (entry.State != isIssued || entry.Outstanding <= Money()) {
        SetStatus(Format("Faktura %s nie ma nic do zapłaty.", entry.Number), true);
        return false;
    }
    // A missing due day stops only the payment at the due day; the one at the issue day goes on
    // without it.
    if (atDue && !entry.DueDate.isValid()) {
        SetStatus(Format("Faktura %s nie ma terminu płatności - użyj „Zapłata”.", entry.Number), true);
        return false;
    }
    // The amount is what remains, not the invoice total. With 1000.00 invoiced, 400.00 already
    // paid, issue on the 1st and due day on the 15th, atDue gives 600.00 on the 15th, otherwise
    // 600.00 on the 1st.
    TInvoiceReceivedPayment payment;
    payment.InvoiceId = entry.Id;
    payment.PaymentDate = atDue ? entry.DueDate : entry.IssueDate;
    payment.Amount = entry.Outstanding;
    payment.Form = pfTransfer;
    try {
        // The full invoice is read just for its payment form. Transfer, set above, stays when the
        // invoice isn't found or has no form of its own.
        TInvoice invoice;
        if (FInvoices->FindById(entry.Id, invoice) && invoice.PaymentForm != pfNone)
            payment.Form = invoice.PaymentForm;
        // The check must run before RegisterPayment. A non-empty answer is a veto, thrown so that
        // it reaches the status line through the same handler as a repository error, with nothing
        // registered.
        if (PaymentCheck) {
            const QString veto = PaymentCheck(payment);
            if (!veto.isEmpty())
                throw EArgumentError(veto);
        }
        FInvoices->RegisterPayment(payment, CurrentUser);
        // An empty currency code reads as PLN. This affects the message only, as no currency is
        // set on the payment.
        const QString currency = entry.CurrencyCode.isEmpty() ? QStringLiteral("PLN") : entry.CurrencyCode;
        QString message = Format("Zarejestrowano zapłatę faktury %s: %s %s z dnia %s (%s).", entry.Number,
                                 FormatAmount(payment.Amount), currency, DateText(payment.PaymentDate), DayKind(atDue));
        // The follow-up runs once the payment is registered and before the reload, so the list is
        // read after whatever it does. Its text, if it returns one, joins the same message.
        if (OnPaymentsChanged) {
            const QString followUp = OnPaymentsChanged(entry.Id);
            if (!followUp.isEmpty())
                message += u' ' + followUp;
        }
        LoadReport();
        SetStatus(message);
        return true;
    } catch (const std::exception& e) {
        SetStatus(ExceptionText(e), true);
        return false;
    }
}

// The purchase counterpart of the sales path, reached after the books and surplus guards of
// AddQuickPayment. It consults neither PaymentCheck nor OnPaymentsChanged, which take part in
// sales payments only. The row is a copy, as its number and currency are used after the reload.
bool TfrmSettlements::AddQuickPurchasePayment(TSettlementItem item, bool atDue)
{
    if (!PurchasePaymentsCanEdit) {
        SetStatus(kNoPurchaseRight, true);
        return false;
    }
    if (item.Outstanding <= Money()) {
        SetStatus(Format("Faktura zakupu %s nie ma nic do zapłaty.", item.Number), true);
        return false;
    }
    if (atDue && !item.DueDate.isValid()) {
        SetStatus(Format("Faktura zakupu %s nie ma terminu płatności - użyj „Zapłata”.", item.Number), true);
        return false;
    }
    try {
        TPurchasePayment payment;
        payment.PurchaseId = item.DocumentId;
        payment.PaymentDate = atDue ? item.DueDate : item.IssueDate;
        payment.Amount = item.Outstanding;
        // Loaded inside the try block and before AddPayment, so a purchase that cannot be read
        // ends with a status text and no payment. An invoice without a form of its own is paid by
        // transfer.
        const TPaymentForm own = FPurchases->Load(item.DocumentId).PaymentForm;
        payment.PaymentForm = own == pfNone ? pfTransfer : own;
        FPurchases->AddPayment(payment, CurrentUser);
        LoadReport();
        SetStatus(Format("Zarejestrowano zapłatę faktury zakupu %s: %s %s z dnia %s (%s).", item.Number,
                         FormatAmount(payment.Amount), item.CurrencyCode, DateText(payment.PaymentDate),
                         DayKind(atDue)));
        return true;
    } catch (const std::exception& e) {
        SetStatus(ExceptionText(e), true);
        return false;
    }
}

// Makes the offset without a question and repeats the checks of ConfirmOffset, since it can be
// called directly. Indexes outside the list are dropped, and OffsetCheckText then judges the rows
// that are left.
bool TfrmSettlements::OffsetPayables(const QList<int>& indexes)
{
    if (BlockedByBooks())
        return false;
    if (!PurchasePaymentsCanEdit) {
        SetStatus(kNoPurchaseRight, true);
        return false;
    }
    // The rows are copies, so the message after the reload can still quote the amounts that were
    // open before the offset.
    TSettlementItems rows;
    for (const int index : indexes)
        if (IsRow(index))
            rows.append(FShown[index]);
    // An empty text means that the rows may be offset. The code below reads rows[0] and rows[1],
    // so the check has to refuse fewer than two rows.
    const QString check = OffsetCheckText(rows);
    if (!check.isEmpty()) {
        SetStatus(check, true);
        return false;
    }
    try {
        TPurchasePayments payments = OffsetPayments(rows);
        FPurchases->AddPayments(payments, CurrentUser);
        LoadReport();
        SetStatus(Format("Rozliczono wzajemnie faktury zakupu %s (%s) i %s (%s) z dniem %s.", rows[0].Number,
                         FormatAmount(rows[0].Outstanding), rows[1].Number, FormatAmount(rows[1].Outstanding),
                         DateText(OffsetDate(rows))));
        return true;
    } catch (const std::exception& e) {
        SetStatus(ExceptionText(e), true);
        return false;
    }
}

// Stops silently without a focused row or, for the due day, without a date to name in the
// question. The books, the editing right and the remaining amount are checked by AddQuickPayment
// after the answer. It gets the index, not the row, and reads FShown again.
void TfrmSettlements::ConfirmQuickPayment(bool atDue)
{
    const int f = FocusedIndex();
    if (f < 0 || BlockedBySurplus(f))
        return;
    const TSettlementItem& row = FShown[f];
    if (atDue && !row.DueDate.isValid())
        return;
    const QString question =
        atDue ? Format("Zarejestrować zapłatę faktury %s: %s %s z dniem terminu płatności %s?", row.Number,
                       FormatAmount(row.Outstanding), row.CurrencyCode, DateText(row.DueDate))
              : Format("Zarejestrować zapłatę faktury %s: %s %s z dniem wystawienia %s?", row.Number,
                       FormatAmount(row.Outstanding), row.CurrencyCode, DateText(row.IssueDate));
    if (Ask(question, QStringLiteral("Zarejestruj")))
        AddQuickPayment(f, atDue);
}

// The rows are checked before the question because its text already quotes both invoices and the
// offset day.
void TfrmSettlements::ConfirmOffset()
{
    if (BlockedByBooks())
        return;
    const QList<int> indexes = SelectedIndexes();
    TSettlementItems rows;
    // No range check here: SelectedIndexes must return positions that are valid in FShown.
    for (const int index : indexes)
        rows.append(FShown[index]);
    const QString check = OffsetCheckText(rows);
    if (!check.isEmpty()) {
        SetStatus(check, true);
        return;
    }
    const QString question =
        Format("Rozliczyć wzajemnie faktury zakupu %s (%s %s) i %s (%s %s) z dniem %s? Przy obu fakturach zostanie "
               "zapisana zapłata kwoty pozostałej (rozliczenie wzajemne).",
               rows[0].Number, FormatAmount(rows[0].Outstanding), rows[0].CurrencyCode, rows[1].Number,
               FormatAmount(rows[1].Outstanding), rows[1].CurrencyCode, DateText(OffsetDate(rows)));
    if (Ask(question, QStringLiteral("Rozlicz")))
        OffsetPayables(indexes);
}

} // namespace vendaro
