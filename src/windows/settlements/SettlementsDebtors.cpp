// What the settlements window gathers about one debtor or counterparty: the
// debtor's invoices with their payments and interest-note state, its
// surpluses, and the balance confirmation of the counterparty of a row.
#include "windows/settlements/SettlementsForm.h"

#include "base/Format.h"
#include "core/print/PrintDocument.h"
#include "core/users/User.h"
#include "finance/debts/DebtLetterRepository.h"
#include "finance/settlements/BalanceConfirmation.h"
#include "sales/invoices/InvoiceRepository.h"
#include "windows/settlements/DebtLettersForm.h"

#include <optional>

namespace vendaro {

namespace {

// A tax id written with "PL", dashes or in lower case is the same debtor:
// the keys of NormalizeTaxId are compared; without one, the name.
bool OfDebtor(const TSettlementItem& focused, const QString& taxId, const QString& name)
{
    // The focused row decides how to compare. With a tax id, the id alone counts and the names may
    // differ. Without one, the other document must have none either: an invoice with the same name
    // but with a tax id is not taken.
    const QString key = NormalizeTaxId(focused.TaxId);
    if (!key.isEmpty())
        return NormalizeTaxId(taxId) == key;
    return NormalizeTaxId(taxId).isEmpty() && SameTextPl(name, focused.Counterparty);
}

// Carries over what earlier notes have already charged for this invoice. Only a positive document
// id is looked up; an invoice that is not in the map keeps the default values of both fields.
void AddNoted(TDebtInvoice& invoice, const TDebtNotedInvoices& noted)
{
    const auto it = invoice.DocumentId > 0 ? noted.find(invoice.DocumentId) : noted.end();
    if (it == noted.end())
        return;
    invoice.NotedUntil = it->second.NotedUntil;
    invoice.CompensationCharged = it->second.CompensationCharged;
}

// Turns the books' entries into the letter's invoices. Payables, entries without a due date and
// entries with a gross of zero or less, such as -100.00, are left out. The outstanding amount is
// not tested, so a fully paid invoice that the source returns stays in the list with its payments.
TDebtInvoices BooksInvoices(ISettlementSource& source, int companyId, const QDate& asOf,
                            const TSettlementItem& focused, const TDebtNotedInvoices& noted)
{
    TDebtInvoices invoices;
    for (const TSettlementSourceItem& item : source.GetItems(companyId, asOf, false)) {
        if (!item.Receivable || !item.DueDate.isValid() || item.Gross <= Money()
            || !OfDebtor(focused, item.TaxId, item.Counterparty))
            continue;
        TDebtInvoice invoice;
        invoice.DocumentId = item.InvoiceId;
        invoice.Number = item.Number;
        invoice.IssueDate = item.IssueDate;
        invoice.DueDate = item.DueDate;
        invoice.Gross = item.Gross;
        invoice.Outstanding = item.Outstanding();
        invoice.CurrencyCode = item.Currency();
        // Set for each invoice, also one whose payment list stays empty, so it does not mean that
        // a payment exists.
        invoice.HasPayments = true;
        for (const TSettlementSourcePayment& p : item.Payments)
            invoice.Payments.push_back({p.PaymentDate, p.Amount});
        AddNoted(invoice, noted);
        invoices.append(invoice);
    }
    return invoices;
}

} // namespace

// Collects the debtor's invoices from one place: the books when there is a source, otherwise the
// issued sales invoices. The two are not merged, which would list an invoice twice. The state of
// earlier notes is read first because both paths need it; without a register the map is empty and
// no invoice counts as noted. The day is passed on to the books only.
TDebtInvoices TfrmSettlements::DebtorInvoicesFor(TInvoiceRepository& invoices, const ISettlementSourcePtr& source,
                                                 int companyId, const QDate& asOf, TDebtLetterRepository* debtLetters,
                                                 const TSettlementItem& focused)
{
    const TDebtNotedInvoices noted = debtLetters ? debtLetters->NotedInvoices() : TDebtNotedInvoices();
    if (source)
        return BooksInvoices(*source, companyId, asOf, focused, noted);
    TDebtInvoices result;
    // Every issued invoice's payments in three statements, read once the debtor has an invoice.
    std::optional<std::map<int, TInvoiceReceivedPayments>> payments;
    for (const TInvoiceListItem& entry : invoices.List(TInvoiceListFilter{})) {
        // Drafts and other states, invoices without a due date and those with nothing due are
        // skipped before the payments are read, so a debtor with no matching invoice costs no
        // payment query.
        if (entry.State != isIssued || !entry.DueDate.isValid() || entry.AmountDue <= Money()
            || !OfDebtor(focused, entry.BuyerTaxId, entry.BuyerName))
            continue;
        TDebtInvoice invoice;
        invoice.DocumentId = entry.Id;
        invoice.Number = entry.Number;
        invoice.IssueDate = entry.IssueDate;
        invoice.DueDate = entry.DueDate;
        // The amount due stands as the gross here, the same value that the condition above tests.
        invoice.Gross = entry.AmountDue;
        invoice.Outstanding = entry.Outstanding;
        invoice.CurrencyCode = entry.CurrencyCode;
        invoice.HasPayments = true;
        if (!payments)
            payments = invoices.GetPaymentsByInvoice();
        // An invoice without payments may be absent from the map; it then keeps an empty payment
        // list.
        if (const auto it = payments->find(entry.Id); it != payments->end())
            for (const TInvoiceReceivedPayment& p : it->second)
                invoice.Payments.push_back({p.PaymentDate, p.Amount});
        AddNoted(invoice, noted);
        result.append(invoice);
    }
    return result;
}

// Reads the surpluses anew and narrows them to the debtor of the focused row. With a books source
// SurplusesFor returns none. A read error ends in an empty list here, while LoadReport keeps the
// error text for the status line.
TSettlementSurpluses TfrmSettlements::DebtorSurplusesFor(TDbConnection& connection, const ISettlementSourcePtr& source,
                                                         int companyId, const QDate& asOf,
                                                         const TSettlementItem& focused)
{
    try {
        return SurplusesOfCounterparty(SurplusesFor(connection, source, companyId, asOf), focused.TaxId,
                                       focused.Counterparty);
    } catch (const std::exception&) {
        return {}; // a debtor without readable surpluses has none in the letter
    }
}

// Gathers everything a demand or an interest note needs for the debtor of one row. An unsuitable
// row raises an exception whose text OpenDebtLetter puts in the status line. The row only selects
// the debtor: the request carries all of the debtor's matching invoices, not just the focused one.
TDebtLetterRequest TfrmSettlements::DebtLetterRequest(int index, TDebtLetterKind kind)
{
    if (!IsRow(index))
        throw EArgumentOutOfRangeError(QStringLiteral("Wybierz należność na liście."));
    const TSettlementItem row = FShown[index];
    // Tested before the side, so that a surplus gets the message that says where it can be
    // settled.
    if (row.Surplus)
        throw EArgumentError(QStringLiteral("Wezwanie i nota dotyczą faktur, nie nadpłaty - nadpłatę rozlicza się w "
                                            "oknie wyciągów bankowych (zaliczenie na poczet faktury albo zwrot)."));
    if (row.Side == ssPayable)
        throw EArgumentError(QStringLiteral("Wezwanie i nota dotyczą należności - wybierz fakturę sprzedaży."));
    TDebtLetterRequest request;
    request.Kind = kind;
    // A full name that is empty or only spaces gives way to the short name.
    request.Creditor.Name = FCompany.Name.trimmed().isEmpty() ? FCompany.ShortName : FCompany.Name;
    request.Creditor.TaxId = FCompany.FormattedNip();
    request.Creditor.AddressLine1 = FCompany.AddressLine1;
    request.Creditor.AddressLine2 = FCompany.AddressLine2;
    request.Place = TfrmDebtLetter::PlaceFromAddress(FCompany.AddressLine2);
    // The account is asked for in PLN whatever the row's currency; without the hook it stays
    // empty.
    request.CreditorAccount = CreditorAccount ? CreditorAccount(QStringLiteral("PLN")) : QString();
    request.Debtor.Name = row.Counterparty;
    request.Debtor.TaxId = row.TaxId;
    TInvoice invoice;
    // The address and the contractor come from the sales invoice. When the id is not found there,
    // the letter still has the name and tax id of the row, with the address empty.
    if (FInvoices->FindById(row.DocumentId, invoice)) {
        request.Debtor.ContractorId = invoice.ContractorId;
        if (invoice.HasParty(ipkBuyer)) {
            const TInvoiceParty buyer = invoice.PartyOf(ipkBuyer);
            request.Debtor.AddressLine1 = buyer.Address.Line1;
            request.Debtor.AddressLine2 = buyer.Address.Line2;
            // The invoice's own contractor id goes first; the buyer's is used when that is 0.
            if (request.Debtor.ContractorId == 0)
                request.Debtor.ContractorId = buyer.ContractorId;
        }
    }
    const QDate day = DayShown();
    // The invoices are read again for the shown day, while the surpluses below are those kept by
    // the last LoadReport.
    request.Invoices = DebtorInvoicesFor(*FInvoices, FSource, FCompany.Id, day, DebtLetters, row);
    request.Surpluses = SurplusesOfCounterparty(FSurpluses, row.TaxId, row.Counterparty);
    request.DocumentDate = day;
    request.Rates = InterestRates;
    request.EurRate = EurRate;
    request.Register = DebtLetters;
    request.CurrentUser = CurrentUser;
    return request;
}

// Returns true once the letter window or the viewer set in its place has run. A std::exception
// from gathering the data or from the window becomes a status message and false.
bool TfrmSettlements::OpenDebtLetter(int index, TDebtLetterKind kind)
{
    try {
        const TDebtLetterRequest request = DebtLetterRequest(index, kind);
        if (DebtLetterViewer)
            DebtLetterViewer(request);
        else
            TfrmDebtLetter::Execute(request);
        return true;
    } catch (const std::exception& e) {
        SetStatus(ExceptionText(e), true);
        return false;
    }
}

// The register is required even when RegisterViewer is set. There is no catch here, so an
// exception from the register window goes on to the caller.
bool TfrmSettlements::OpenRegister()
{
    if (!DebtLetters) {
        SetStatus(QStringLiteral("Rejestr wezwań i not jest niedostępny w tym oknie."), true);
        return false;
    }
    if (RegisterViewer)
        RegisterViewer();
    else
        TfrmDebtLetters::Execute(DebtLetters, CurrentUser);
    return true;
}

bool TfrmSettlements::PrintBalanceConfirmation(int index)
{
    try {
        if (!IsRow(index))
            throw EArgumentError(QStringLiteral("Wybierz fakturę kontrahenta na liście."));
        const TSettlementItem row = FShown[index];
        // Taken from the whole report, not from the shown rows: a filter such as overdue only must
        // not drop invoices from a balance that the counterparty is asked to confirm.
        const TSettlementItems items = BalanceConfirmationItems(FReport.Items, row.TaxId, row.Counterparty);
        const QString account = CreditorAccount ? CreditorAccount(QStringLiteral("PLN")) : QString();
        // The day is the report's own, so it matches the items even if the date field says
        // something else.
        Printer(BalanceConfirmationDocument(items, FCompany, row.Counterparty, row.TaxId, FReport.AsOf, account,
                                            QString()));
        // Surpluses are counted apart from invoices: of 5 items with 2 surpluses, the message
        // names 3 invoices and 2 surpluses.
        const int surpluses =
            int(std::count_if(items.begin(), items.end(), [](const TSettlementItem& i) { return i.Surplus; }));
        QString message = Format("Potwierdzenie salda: %s - faktury %d", row.Counterparty, int(items.size()) - surpluses);
        message += surpluses > 0 ? Format(", nadpłaty %d.", surpluses) : QStringLiteral(".");
        SetStatus(message);
        return true;
    } catch (const std::exception& e) {
        SetStatus(ExceptionText(e), true);
        return false;
    }
}

} // namespace vendaro
