// The ledger repository: the cost days of the payer's contributions and of
// the employer's PPK payments, read from the owners' ZUS and the payroll's
// transfers through their feeds, and the closed months a bill's or payroll's
// costs would fall into.
#include "base/Format.h"
#include "base/PolishText.h"
#include "ledger/repository/LedgerRepository.h"
#include "masterdata/company/CompanyRepository.h"
#include "masterdata/owners/OwnerRepository.h"

namespace vendaro {

namespace {

QString Iso(const QDate& day) { return day.toString(QStringLiteral("yyyy-MM-dd")); }

QString Period(int year, int month) { return FormatMonthYearPl(QDate(year, month, 1)); }

// The transfers of a payroll month through the payroll's feed; none without it.
TPayrollTransfers Transfers(bool ppk, TDbConnection& connection, int companyId, int year, int month)
{
    const auto& feed = Provider<LedgerPayrollFeedProvider>();
    if (!feed)
        return {};
    // The feed holds a separate callback for each kind of transfer, and either may be unset; an
    // unset one gives the same empty result as no feed.
    const auto& state = ppk ? feed->PpkTransferState : feed->ZusTransferState;
    return state ? state(connection, companyId, year, month) : TPayrollTransfers();
}

// A feed that cannot answer and a month with no transfers are treated alike: the callers keep the
// default day and say in the note that the payment was not checked.
bool NoTransfer(const TPayrollTransfers& t) { return !t.Available || t.Count == 0; }

} // namespace

bool TLedgerRepository::DraCostDate(int companyId, int year, int month, const QDate& defaultDay,
                                    const QString& caption, Money contributions, TLedgerCostDay& result)
{
    TCompany company;
    // A company that is not found still goes on with its id, which is what the transfer lookup
    // further on needs.
    if (!FCompanies->FindById(companyId, company))
        company.Id = companyId;
    return DraCostDate(company, Owners().GetOwners(companyId), year, month, defaultDay, caption, contributions, result);
}

// Returns true when the day is settled in result.Day, and false when the cost must wait, with the
// reason in result.Waiting. The first owner who matches the company and has a declaration for the
// month decides the outcome; later owners are not looked at. Only when there is no such owner do
// the company's own transfers count.
bool TLedgerRepository::DraCostDate(const TCompany& company, const TOwners& owners, int year, int month,
                                    const QDate& defaultDay, const QString& caption, Money contributions,
                                    TLedgerCostDay& result)
{
    result = TLedgerCostDay();
    // Set before any check, so each path that returns true without finding a late payment leaves
    // the caller's day in place.
    result.Day = defaultDay;
    const QString period = Period(year, month);
    const int companyId = company.Id;
    const auto& zus = Provider<LedgerOwnerZusFeedProvider>();
    // The feed and its three callbacks are optional, so each is tested before use. Without them,
    // or without the ZUS tables, the default day stands with no note, and the transfers are not
    // consulted either.
    if (!zus || !zus->SchemaExists || !zus->FindEffective || !zus->GetPayments || !zus->SchemaExists(*FConnection))
        return true;

    const auto& payrollFeed = Provider<LedgerPayrollFeedProvider>();
    for (const TOwner& owner : owners) {
        TLedgerZusDeclaration declaration;
        // The payer check comes first, so the declaration is read only for an owner whose NIP fits
        // the company.
        if (!PayrollPayerMatches(owner, company) || !zus->FindEffective(*FConnection, owner.Id, year, month, declaration))
            continue;
        TZusPayrollPart part;
        if (payrollFeed && payrollFeed->ReadZusPayrollPart)
            part = payrollFeed->ReadZusPayrollPart(*FConnection, owner, company, year, month);
        // The owner's own contributions and the payroll part are settled together: 1200 zł of the
        // owner's and 3000 zł from the payroll make 4200 zł that must be paid in full.
        const Money due = declaration.TotalDue + part.Total();
        // With nothing to pay there is no payment to wait for, so the default day is kept without
        // a note.
        if (due <= Money())
            return true;
        Money paid;
        // The running sum needs the payments in date order; otherwise the payment that completes
        // the amount, and with it the cost day, could be the wrong one.
        for (const TLedgerZusPayment& payment :
             SortZusPaymentsByDate(zus->GetPayments(*FConnection, owner.Id, year, month))) {
            paid += payment.Amount;
            // Part payments only add up. With 4200 zł due by 15 April, 2000 zł on 10 April and
            // 2200 zł on 18 April, the second completes the sum and the cost falls on 18 April.
            if (paid < due)
                continue;
            // Only a completing payment after the due date moves the cost; one on the due date
            // itself is on time.
            if (declaration.DueDate < payment.PaymentDate) {
                result.Day = payment.PaymentDate;
                result.Note = Format(QStringLiteral("DRA za %s zapłacona po terminie (%s) - koszt w dniu zapłaty (art. "
                                                    "22 ust. 6bb ustawy o PIT)."),
                                     period, Iso(payment.PaymentDate));
            } else {
                result.Note = Format(QStringLiteral("DRA za %s zapłacona w terminie (%s) - koszt w miesiącu, za który "
                                                    "należne wynagrodzenia (art. 22 ust. 6bb ustawy o PIT)."),
                                     period, Iso(payment.PaymentDate));
            }
            return true;
        }
        // Reached when the payments, possibly none, do not add up to the amount due. The default
        // day is still in result.Day, but the false return tells the caller not to use it.
        result.Waiting = Format(
            QStringLiteral("%s - składki płatnika (%s zł) czekają na zapłatę całej DRA za %s (zapłacono %s z %s zł): "
                           "zapłata w terminie - koszt w miesiącu wynagrodzeń, później - w dniu zapłaty; po zapłacie "
                           "zaksięguj miesiąc ponownie."),
            caption, FormatLedgerMoney(contributions), period, FormatLedgerMoney(paid), FormatLedgerMoney(due));
        return false;
    }

    // No owner's declaration: the company's DRA, paid by bank transfers.
    const TPayrollTransfers transfers = Transfers(false, *FConnection, companyId, year, month);
    // The 15th of the month after the wage month; December 2024 gives 15 January 2025.
    const QDate deadline = QDate(year, month, 15).addMonths(1);
    if (NoTransfer(transfers)) {
        result.Note = Format(QStringLiteral("Brak deklaracji ZUS właściciela i przelewu DRA za %s - zapłata DRA nie jest "
                                            "sprawdzana, koszt w miesiącu, za który należne wynagrodzenia."),
                             period);
        return true;
    }
    // One unsent transfer holds back the whole cost, since the last sending date is not known
    // until all have gone.
    if (!transfers.AllSent()) {
        result.Waiting = Format(
            QStringLiteral("%s - składki płatnika (%s zł) czekają na wysłanie przelewu DRA spółki za %s (wysłane %d z "
                           "%d): przelew do %s - koszt w miesiącu wynagrodzeń, później - w dniu przelewu; po wysłaniu "
                           "zaksięguj miesiąc ponownie."),
            caption, FormatLedgerMoney(contributions), period, transfers.Sent, transfers.Count, Iso(deadline));
        return false;
    }
    // The last transfer decides for all of them, and the deadline day itself still counts as on
    // time.
    if (transfers.LastDate <= deadline) {
        result.Note = Format(QStringLiteral("DRA spółki za %s - przelew %s w terminie - koszt w miesiącu, za który "
                                            "należne wynagrodzenia (art. 22 ust. 6bb ustawy o PIT)."),
                             period, Iso(transfers.LastDate));
    } else {
        result.Day = transfers.LastDate;
        result.Note = Format(QStringLiteral("DRA spółki za %s - przelew %s po terminie - koszt w dniu przelewu (art. 22 "
                                            "ust. 6bb ustawy o PIT)."),
                             period, Iso(transfers.LastDate));
    }
    return true;
}

// Follows the same true or false contract as DraCostDate, but judges the payment by the transfers
// alone, with no owner's declaration involved.
bool TLedgerRepository::PpkCostDate(int companyId, const TPayrollLedgerEntry& payroll, TLedgerCostDay& result)
{
    result = TLedgerCostDay();
    const QDate monthEnd = QDate(payroll.Year, payroll.Month, 1).addMonths(1).addDays(-1);
    result.Day = monthEnd;
    // The transfer month and deadline follow the day the wages were paid, while the default cost
    // day stays in the wage month. March wages paid on 5 April use April's transfers and a
    // deadline of 15 May, yet when on time the cost falls on 31 March.
    const QDate payDay = payroll.PaymentDate.isValid() ? payroll.PaymentDate : monthEnd;
    const QDate deadline = PpkPaymentDeadline(payDay);
    const TPayrollTransfers transfers = Transfers(true, *FConnection, companyId, payDay.year(), payDay.month());
    if (NoTransfer(transfers)) {
        result.Note = Format(QStringLiteral("Przelewu wpłat PPK z wynagrodzeń wypłaconych %s nie ma w programie - termin "
                                            "wpłaty (%s) nie jest sprawdzany, koszt w miesiącu, za który należne "
                                            "wynagrodzenia."),
                             Period(payDay.year(), payDay.month()), Iso(deadline));
        return true;
    }
    if (!transfers.AllSent()) {
        result.Waiting = Format(
            QStringLiteral("%s - wpłaty PPK pracodawcy (%s zł) czekają na wysłanie przelewu do instytucji PPK (wysłane %d "
                           "z %d): przelew do %s - koszt w miesiącu wynagrodzeń, później - w dniu przelewu; po wysłaniu "
                           "zaksięguj miesiąc ponownie."),
            payroll.Caption(), FormatLedgerMoney(payroll.PpkEmployer), transfers.Sent, transfers.Count, Iso(deadline));
        return false;
    }
    if (transfers.LastDate <= deadline) {
        result.Note = Format(QStringLiteral("Przelew do instytucji PPK %s w terminie (do %s) - koszt w miesiącu, za który "
                                            "należne wynagrodzenia (art. 22 ust. 6bb ustawy o PIT)."),
                             Iso(transfers.LastDate), Iso(deadline));
    } else {
        result.Day = transfers.LastDate;
        result.Note = Format(QStringLiteral("Przelew do instytucji PPK %s po terminie (%s) - koszt w dniu przelewu (art. "
                                            "22 ust. 6bb ustawy o PIT)."),
                             Iso(transfers.LastDate), Iso(deadline));
    }
    return true;
}

bool TLedgerRepository::ContractBillClosedCostMonth(const TContractLedgerBill& bill, int& closedYear, int& closedMonth)
{
    closedYear = 0;
    closedMonth = 0;
    const QDate paid = bill.PaymentDate;
    if (!LedgerTablesExist() || !paid.isValid())
        return false;
    // The month of payment is checked before the contributions, so when both fall in closed months
    // this one is reported.
    if (ClosedBookMonth(bill.CompanyId, paid.year(), paid.month(), closedYear, closedMonth))
        return true;
    TLedgerCostDay cost;
    // The order matters: DraCostDate fills the cost day that the last check reads. Contributions
    // that still wait for payment return false there and do not count as falling in a closed
    // month.
    return !bill.PayerContributions().IsZero()
        && DraCostDate(bill.CompanyId, paid.year(), paid.month(), paid, bill.Caption(), bill.PayerContributions(), cost)
        && ClosedBookMonth(bill.CompanyId, cost.Day.year(), cost.Day.month(), closedYear, closedMonth);
}

bool TLedgerRepository::PayrollClosedCostMonth(const TPayrollLedgerEntry& payroll, int& closedYear, int& closedMonth)
{
    closedYear = 0;
    closedMonth = 0;
    // The month range is checked before the dates below are built from it, as an invalid date
    // would have no usable year or month.
    if (!LedgerTablesExist() || payroll.Year <= 0 || payroll.Month < 1 || payroll.Month > 12)
        return false;
    const int company = payroll.CompanyId;
    // Captures the output parameters by reference, so each check below passes them on to
    // ClosedBookMonth.
    const auto closedOn = [&](const QDate& day) { return ClosedBookMonth(company, day.year(), day.month(), closedYear, closedMonth); };
    if (!payroll.Gross.IsZero() && closedOn(PayrollCostDate(payroll)))
        return true;
    TLedgerCostDay cost;
    const QDate monthEnd = QDate(payroll.Year, payroll.Month, 1).addMonths(1).addDays(-1);
    // Wages, contributions and PPK can each have a different cost day, so they are tried in turn
    // and the first closed month ends the search. Reusing cost is harmless, since both rules reset
    // it at the start.
    if (!payroll.PayerContributions().IsZero()
        && DraCostDate(company, payroll.Year, payroll.Month, monthEnd, payroll.Caption(), payroll.PayerContributions(),
                       cost)
        && closedOn(cost.Day))
        return true;
    return !payroll.PpkEmployer.IsZero() && PpkCostDate(company, payroll, cost) && closedOn(cost.Day);
}

bool TLedgerRepository::ContractBillClosedMonth(const TContractLedgerBill& bill, int& closedYear, int& closedMonth)
{
    // Asks by posting source and bill id, unlike ContractBillClosedCostMonth, which works out
    // where the costs would fall. Both sources of a bill are passed under the same id.
    return ClosedSourceMonth(bill.CompanyId, {lsContractBill, lsContractBillContributions}, bill.BillId, closedYear,
                             closedMonth);
}

bool TLedgerRepository::PayrollClosedMonth(int companyId, int payrollId, int& closedYear, int& closedMonth)
{
    // The three postings of a payroll share its id and differ only in source, so all three sources
    // are passed.
    return ClosedSourceMonth(companyId, {lsPayroll, lsPayrollContributions, lsPayrollPpk}, payrollId, closedYear,
                             closedMonth);
}

} // namespace vendaro
