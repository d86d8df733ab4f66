// The month posting of the ledger: every document of the month read and
// turned into postings first, then the entries written, moved, left alone or
// removed in one transaction, the year renumbered and the month stamped.
#include "base/Clock.h"
#include "base/Format.h"
#include "core/Providers.h"
#include "ledger/costsources/CostPostings.h"
#include "ledger/feeds/LedgerFeeds.h"
#include "ledger/monthposting/LedgerPostResult.h"
#include "ledger/otherrevenue/OtherRevenueRepository.h"
#include "ledger/posting/LedgerPosting.h"
#include "ledger/posting/LedgerSources.h"
#include "ledger/repository/LedgerRepository.h"
#include "ledger/stocktaking/InventoryPosting.h"
#include "masterdata/owners/OwnerRepository.h"
#include "masterdata/taxsettings/TaxSettingsRepository.h"
#include "platform/db/DbQuery.h"
#include "purchases/invoices/PurchaseRepository.h"
#include "sales/invoices/InvoiceRepository.h"
#include "sales/invoices/InvoiceSchema.h"

#include <QHash>
#include <algorithm>
#include <QSet>

namespace vendaro {

namespace {

const QString kLineBreak = QStringLiteral("\r\n");

// The engine's fixed forms, whatever the station's settings.
QString DayText(const QDate& day) { return day.toString(QStringLiteral("dd.MM.yyyy")); }
// Month first and padded to two digits: year 2025 and month 3 give 03.2025.
QString MonthYearText(int year, int month) { return FormatInvariant("%.2d.%d", month, year); }

// Starts with a line break because Summary appends it to text it already has. Two lines a and b
// under a heading come out as the heading, then "- a", then "- b". An empty list would still leave
// a lone dash, so the caller tests for that first.
QString ListSection(const QString& heading, const QStringList& lines)
{
    return kLineBreak + heading + kLineBreak + QStringLiteral("- ") + lines.join(kLineBreak + QStringLiteral("- "));
}

// One run of the month posting: the state it keeps for its duration only.
class TMonthPostingRun {
public:
    // Last is worked out from First, so First must stay declared before it: members are
    // initialised in the order of their declaration. For February 2024, First is the 1st and Last
    // is 1 March less a day, the 29th. The month must be 1 to 12, which Post checks.
    TMonthPostingRun(TLedgerRepository& repo, int companyId, int year, int month, const QString& login)
        : Repo(repo), Connection(repo.Connection()), CompanyId(companyId), Year(year), Month(month), Login(login),
          First(year, month, 1), Last(First.addMonths(1).addDays(-1))
    {
    }

    TLedgerPostResult Run();

private:
    void CheckAndPrepare();
    void CollectPostings();
    void CollectSales();
    void CollectCashSales();
    void CollectFiscalReports();
    void CollectOtherRevenues();
    void CollectPurchases();
    void CollectTransitionPurchases();
    void CollectCashPurchases();
    void CollectCostAccruals();
    void CollectDepreciation();
    void CollectDisposals();
    void CollectInventories();
    void CollectOwnerZus();
    void CollectOwnerZusPayment(const TOwner& owner, const TLedgerZusPayment& payment, int ownerId);
    void CollectContractBills();
    void CollectPayrolls();
    void CollectTrips();
    void AddPosting(TLedgerPosting posting);
    void AddPostings(const TLedgerPostingArray& postings);
    void PrepareWriteLookups();
    void WritePostings();
    void WritePosting(TLedgerPosting& posting);
    void UpdateExisting(TLedgerEntry& e, const TLedgerEntry& existing);
    const TLedgerEntry* ExistingEntry(const TLedgerEntry& e, bool& unchanged) const;
    void CloseMonth();

    // Borrowed from the caller, as is the connection taken from it; both must outlive the run.
    TLedgerRepository& Repo;
    TDbConnection& Connection;
    const int CompanyId;
    const int Year;
    const int Month;
    const QString Login;
    const QDate First;
    const QDate Last;
    TCompany Company;
    TLedgerKind Kind = lkBook;
    TLedgerPostingContext Context;
    // Read once per run, so entries written just before and just after midnight get the same day.
    QDate Today;
    TLedgerPostResult Result;
    TLedgerPostingArray Postings;
    // Ids of stored entries that a document of this run still stands behind. CloseMonth deletes
    // the month's entries that are neither manual nor listed here, so a path that leaves an entry
    // in place must add its id.
    QSet<int> KeptIds;
    // The stored entries of the run's documents: the month's keys by their
    // place in MonthKeys, read whole (in Changed, by id) only when the
    // document's fingerprint differs; those of other months read whole.
    QHash<std::pair<int, int>, qsizetype> MonthIndex;
    QHash<int, TLedgerEntry> Changed;
    QHash<std::pair<int, int>, TLedgerEntry> Existing;
    // New entries wait here until CloseMonth numbers and inserts them together.
    TLedgerEntryArray Fresh;
    // MonthIndex holds positions in this array, so it must not be sorted or shortened while the
    // index is in use.
    TLedgerPostingKeyArray MonthKeys;
    // Normalised document numbers of the year's manual entries, filled only when the run has a
    // purchase posting.
    QSet<QString> ManualNumbers;
    // Filled only when a posting carries a date of issue before the transition; WritePosting looks
    // there for documents already entered by hand.
    TLedgerEntryArray ManualEntries;
    // Counted instead of listed one by one: WritePostings turns it into a single line of Skipped.
    int PreviousBookCount = 0;
    // Set by CollectDepreciation; a value above zero makes Run tell the assets module that the
    // month is posted.
    int DepreciationCount = 0;
};

TLedgerPostResult TMonthPostingRun::Run()
{
    // The order is fixed. The check settles Kind and Context, which the collectors use; the
    // collectors fill Postings, which PrepareWriteLookups scans to decide what to read; and the
    // write step compares against those lookups. Collecting comes before the transaction, so a
    // document that throws while being read ends the run before any entry is touched, and the
    // transaction is not held open while documents are read.
    CheckAndPrepare();
    CollectPostings();
    Today = Repo.Today();
    PrepareWriteLookups();
    Repo.InTransaction([this] {
        // A month closed on another station since the check is refused with nothing written.
        Repo.RequireOpenMonth(CompanyId, Kind, Year, Month);
        WritePostings();
        CloseMonth();
    });
    // Reached only after InTransaction has returned, so an exception in the write step leaves the
    // depreciation unmarked.
    if (DepreciationCount > 0)
        if (const auto& assets = Provider<LedgerAssetsFeedProvider>(); assets && assets->MarkPosted)
            assets->MarkPosted(Connection, CompanyId, Year, Month, Login);
    return Result;
}

void TMonthPostingRun::CheckAndPrepare()
{
    // Kind has to be settled before the next calls, because the open-month check and the context
    // both depend on it. The month is checked here to refuse early, before the documents are read,
    // and again inside the transaction.
    Company = Repo.LoadCompany(CompanyId);
    QString message;
    if (!Repo.LedgerKindFor(CompanyId, Year, Kind, message))
        throw ELedgerError(message);
    Repo.RequireOpenMonth(CompanyId, Kind, Year, Month);
    Context = Repo.Context(CompanyId, Year, Kind, Result.Warnings, true);
    // Done before the collectors run, since CollectDepreciation reads the month's records from the
    // assets module. What it returns joins the warnings of the result.
    if (Kind == lkBook)
        Result.Warnings << Repo.PrepareDepreciation(CompanyId, Year, Month);
}

// The sources in their fixed order, whatever order their modules registered in:
// the order of the list is the book order of entries of one day.
void TMonthPostingRun::CollectPostings()
{
    CollectSales();
    if (Context.KnowsCashMethod())
        CollectCashSales();
    CollectFiscalReports();
    CollectOtherRevenues();
    // Any kind but the book takes revenue alone, so the cost sources below are not read for it.
    if (Kind != lkBook)
        return;
    CollectPurchases();
    CollectTransitionPurchases();
    if (Context.KnowsCashMethod())
        CollectCashPurchases();
    CollectCostAccruals();
    CollectDepreciation();
    CollectDisposals();
    CollectInventories();
    CollectOwnerZus();
    CollectContractBills();
    CollectPayrolls();
    CollectTrips();
}

// Taken by value: most postings are made for this call and are moved, not copied, into the run.
void TMonthPostingRun::AddPosting(TLedgerPosting posting)
{
    // A posting that was not built is reported when it gives a reason and dropped silently when it
    // gives none. A built one is kept only if its entry falls in the run's month, which lets the
    // collectors read wider periods and offer whatever they find.
    if (!posting.Built) {
        if (!posting.SkipReason.isEmpty())
            Result.Skipped << posting.SkipReason;
        return;
    }
    // A posting of another month belongs to that month's run.
    if (posting.Entry.Year == Year && posting.Entry.Month == Month)
        Postings << std::move(posting);
}

void TMonthPostingRun::AddPostings(const TLedgerPostingArray& postings)
{
    for (const TLedgerPosting& posting : postings)
        AddPosting(posting);
}

// ---- revenue ----

void TMonthPostingRun::CollectSales()
{
    if (!InvoiceTablesExist(Connection))
        return;
    TInvoiceRepository invoices(&Connection, CompanyId);
    // An invoice may be issued up to two months after the sale it is revenue of.
    for (const TInvoice& invoice : invoices.GetIssuedInvoices(First, Last.addMonths(2), TInvoiceRepository::TIssuedRead::ForBooks)) {
        // The read reaches two months past the run's month, so an unbuilt invoice is reported only
        // if its revenue date is no later than Last. In a March run, an unbuilt invoice issued in
        // May for a sale of 10 April stays silent. A built one may be passed on freely, as
        // AddPosting filters it by month.
        const TLedgerPosting posting = SalesInvoicePosting(invoice, Context);
        if (posting.Built || SalesRevenueDate(invoice) <= Last)
            AddPosting(posting);
    }
}

void TMonthPostingRun::CollectCashSales()
{
    if (!InvoiceTablesExist(Connection))
        return;
    TInvoiceRepository invoices(&Connection, CompanyId);
    // The list keeps the order in which invoices were found and the set keeps out repeats. The set
    // alone would not do: a QSet has no stable order, and the order of postings decides the order
    // of entries of one day.
    QList<int> candidates;
    QSet<int> seen;
    const auto add = [&](int id) {
        if (!seen.contains(id)) {
            seen.insert(id);
            candidates << id;
        }
    };
    for (const TInvoiceReceivedPayment& payment : invoices.GetPaymentsInPeriod(First, Last))
        add(payment.InvoiceId);
    // The invoices whose two-year limit can end in the month, with their corrections.
    QList<int> limited;
    // The window is a day wider at each end than the month 24 months back, which covers uneven
    // month ends. For February 2026, Last less 24 months is 28 February 2024, and the extra day
    // brings in the 29th. Corrections are left out here and found through their originals.
    for (const TInvoice& invoice :
         invoices.GetIssuedInvoices(First.addMonths(-24).addDays(-1), Last.addMonths(-24).addDays(1)))
        if (!IsCorrectionKind(invoice.Kind))
            limited << invoice.Id;
    for (int id : limited)
        add(id);
    // Taken by the invoice they correct and not by their own dates, so a correction issued outside
    // the window still becomes a candidate.
    for (int id : Repo.CorrectionsOf(limited))
        add(id);
    for (int id : candidates) {
        TInvoice invoice;
        // Candidates were picked by payments and dates alone, so invoices that do not fall under
        // the cash method drop out here. One that can no longer be found is passed over.
        if (!invoices.FindById(id, invoice) || !IsCashMethodSale(invoice, Context))
            continue;
        // All payments of the invoice are handed over, not just those of the month, together with
        // the month's bounds.
        AddPostings(SalesCashPostings(invoice, invoices.GetPayments(id), First, Last, Context));
    }
}

void TMonthPostingRun::CollectFiscalReports()
{
    const auto& feed = Provider<LedgerFiscalFeedProvider>();
    // A module may register without some of its functions, so each one is tested before it is
    // called. SchemaExists is called last because it needs the database.
    if (!feed || !feed->SchemaExists || !feed->GetReports || !feed->SchemaExists(Connection))
        return;
    // The upper bound given here is the day after Last, as in CollectTrips, while the invoice and
    // purchase reads take Last itself.
    const QList<TLedgerFiscalReport> reports = feed->GetReports(Connection, CompanyId, First, Last.addDays(1));
    // A month of daily reports can be thousands: room for them at once.
    Postings.reserve(Postings.size() + reports.size());
    for (const TLedgerFiscalReport& report : reports)
        AddPosting(FiscalReportPosting(report, Context));
}

void TMonthPostingRun::CollectOtherRevenues()
{
    TOtherRevenueRepository revenues(&Connection);
    if (!revenues.SchemaExists())
        return;
    for (const TOtherRevenue& revenue : revenues.GetRevenues(CompanyId, First, Last))
        AddPosting(OtherRevenuePosting(revenue, Context));
}

// ---- purchases ----

void TMonthPostingRun::CollectPurchases()
{
    TPurchaseRepository purchases(&Connection, CompanyId);
    if (!purchases.SchemaExists())
        return;
    for (const TPurchaseInvoice& purchase : purchases.GetApproved(First, Last, false))
        AddPosting(PurchasePosting(purchase, Context));
}

void TMonthPostingRun::CollectTransitionPurchases()
{
    const QDate transition = Context.TransitionDate;
    // These purchases are taken once, in the run of the month that holds the transition day; other
    // months leave at once.
    if (!transition.isValid() || transition.year() != Year || transition.month() != Month)
        return;
    TPurchaseRepository purchases(&Connection, CompanyId);
    if (!purchases.SchemaExists())
        return;
    // Reads from 1 January of the previous year to the day before the transition. With a
    // transition in mid-month that includes days of the month itself, and the first test below
    // leaves those to CollectPurchases.
    for (const TPurchaseInvoice& purchase :
         purchases.GetApproved(QDate(Year - 1, 1, 1), transition.addDays(-1), true)) {
        if (purchase.IssueDate >= First)
            continue;
        // A purchase issued last year counts only if its VAT period is the run's month or later.
        // With a transition in April 2026, an invoice of December 2025 with VAT period March 2026
        // is passed over and one with April 2026 is taken. An invoice of March 2026 is taken
        // whatever its period.
        if (purchase.IssueDate.year() < Year) {
            const TPurchaseVatPeriod period = purchase.GetVatPeriod();
            if (MonthKey(period.Year, period.Month) < MonthKey(Year, Month))
                continue;
        }
        AddPosting(PurchasePosting(purchase, Context));
    }
}

void TMonthPostingRun::CollectCashPurchases()
{
    TPurchaseRepository purchases(&Connection, CompanyId);
    if (!purchases.SchemaExists())
        return;
    // An invoice paid in three parts within the month appears three times in the payments. The
    // first one hands all its payments to PurchaseCashPostings, so going through it again would
    // double the postings.
    QSet<int> seen;
    for (const TPurchasePayment& payment : purchases.GetPaymentsInPeriod(First, Last)) {
        if (seen.contains(payment.PurchaseId))
            continue;
        seen.insert(payment.PurchaseId);
        TPurchaseInvoice purchase;
        if (!purchases.FindById(payment.PurchaseId, purchase) || !IsCashMethodPurchase(purchase, Context))
            continue;
        AddPostings(PurchaseCashPostings(purchase, purchases.GetPayments(purchase.Id), First, Last, Context));
    }
}

// ---- other costs ----

void TMonthPostingRun::CollectCostAccruals()
{
    if (Month != 12 && Month != 1)
        return;
    // Both runs work on the accruals of the year that ends: December 2025 and January 2026 each
    // read those of 2025, the first as side 0 and the second as side 1.
    const int accrualYear = Month == 12 ? Year : Year - 1;
    if (!Repo.MemorialCostsIn(CompanyId, accrualYear))
        return;
    const int side = Month == 12 ? 0 : 1;
    for (const TCostAccrual& accrual : Repo.GetCostAccruals(CompanyId, accrualYear))
        AddPosting(CostAccrualPosting(accrual, side, Context));
}

void TMonthPostingRun::CollectDepreciation()
{
    const auto& assets = Provider<LedgerAssetsFeedProvider>();
    if (!assets || !assets->SchemaExists || !assets->SchemaExists(Connection))
        return;
    // All records of the month are summed into one posting, with the deductible and non-deductible
    // parts kept apart. With no records, both sums and the count stay zero and the posting
    // function is still asked.
    if (assets->GetDepreciation) {
        Money deductible;
        Money nonDeductible;
        const QList<TLedgerDepreciation> records = assets->GetDepreciation(Connection, CompanyId, Year, Month, Month);
        for (const TLedgerDepreciation& record : records) {
            deductible += record.Deductible();
            nonDeductible += record.NonDeductible;
        }
        DepreciationCount = static_cast<int>(records.size());
        AddPosting(DepreciationPosting(Year, Month, deductible, nonDeductible, DepreciationCount, Context));
    }
}

void TMonthPostingRun::CollectDisposals()
{
    const auto& assets = Provider<LedgerAssetsFeedProvider>();
    if (!assets || !assets->SchemaExists || !assets->GetDisposals || !assets->SchemaExists(Connection))
        return;
    for (const TLedgerAssetDisposal& disposal : assets->GetDisposals(Connection, CompanyId, Year, Month))
        AddPosting(AssetDisposalPosting(disposal, Context));
}

void TMonthPostingRun::CollectInventories()
{
    // All sheets of the company are read, so the month is picked out below by the day of the
    // sheet.
    TInventoryArray sheets = Repo.GetInventories(CompanyId);
    // The sheets come newest first; the book takes them in the order of their days.
    std::reverse(sheets.begin(), sheets.end());
    for (const TInventory& sheet : sheets)
        if (sheet.Date >= First && sheet.Date <= Last)
            AddPosting(InventoryPosting(Context, sheet));
}

void TMonthPostingRun::CollectOwnerZus()
{
    const TOwners owners = Repo.Owners().GetOwners(CompanyId);
    // With a single owner the contributions are collected without asking for the mode. With
    // several, they enter this ledger only when the mode says the company's book.
    if (owners.isEmpty() || (owners.size() > 1 && Repo.PartnerContributionMode(CompanyId) != pcmCompanyBook))
        return;
    const auto& zus = Provider<LedgerOwnerZusFeedProvider>();
    if (!zus || !zus->SchemaExists || !zus->GetPaymentsPaidBetween || !zus->FindEffective
        || !zus->SchemaExists(Connection))
        return;
    // Payments are chosen by the day they were paid, whatever period they are for. The owner's id
    // goes along only when there are several owners; a sole owner is passed as 0.
    for (const TOwner& owner : owners)
        for (const TLedgerZusPayment& payment : zus->GetPaymentsPaidBetween(Connection, owner.Id, First, Last))
            CollectOwnerZusPayment(owner, payment, owners.size() > 1 ? owner.Id : 0);
}

void TMonthPostingRun::CollectOwnerZusPayment(const TOwner& owner, const TLedgerZusPayment& payment, int ownerId)
{
    // The hooks are used here without a test because CollectOwnerZus has already made it. Another
    // caller would have to check them first.
    const auto& zus = Provider<LedgerOwnerZusFeedProvider>();
    TLedgerZusDeclaration declaration;
    if (!zus->FindEffective(Connection, owner.Id, payment.Year, payment.Month, declaration)) {
        Result.Skipped << Format("Zapłata ZUS %s z %s za %s - brak deklaracji okresu (nie wiadomo, ile to Fundusz "
                                 "Pracy i składki społeczne).",
                                 owner.DisplayName(), DayText(payment.PaymentDate),
                                 MonthYearText(payment.Year, payment.Month));
        return;
    }
    TPitSettings pit;
    // The settings follow the year of payment, not the period paid for: a payment of January 2026
    // for December 2025 looks at 2026. Settings found for a different year are not used, and
    // social contributions are then not treated as a cost here.
    const int pitYear = payment.PaymentDate.year();
    const bool socialAsCost = Repo.TaxSettings().FindPit(owner.Id, pitYear, pit) && pit.Year == pitYear
        && pit.SocialContributions == scmAsCost;
    const Money due = declaration.TotalDue;
    TZusPayrollPart payrollPart;
    if (const auto& payroll = Provider<LedgerPayrollFeedProvider>(); payroll && payroll->ReadZusPayrollPart)
        payrollPart = payroll->ReadZusPayrollPart(Connection, owner, Company, payment.Year, payment.Month);
    // One payment may cover the owner and the employees together, so just the owner's share goes
    // on to the split and the posting.
    const Money share = OwnerShareOfZusPayment(payment.Amount, due, payrollPart);
    // Warns when nothing in payroll explains a payment higher than the declaration and the period
    // has bills with payer contributions. Paid 2600 against 1800 due would warn; paid 1800 would
    // not. The posting is still made.
    if (payrollPart.IsEmpty() && due > Money() && due < payment.Amount
        && Repo.MonthHasBillContributions(CompanyId, payment.Year, payment.Month))
        Result.Warnings << Format(
            "Zapłata ZUS %s z %s za %s (%s zł) jest wyższa niż składki z deklaracji właściciela (%s zł), a w tym "
            "miesiącu są rachunki umów ze składkami płatnika. Jeśli to zapłata całej DRA z programu Kadry, wpisz w "
            "zapłacie tylko część właściciela - składki od rachunków są już w KPiR w zapisach składek płatnika "
            "rachunków.",
            owner.DisplayName(), DayText(payment.PaymentDate), MonthYearText(payment.Year, payment.Month),
            FormatLedgerMoney(payment.Amount), FormatLedgerMoney(due));
    const TZusPaymentSplit split = SplitZusPayment(declaration, share);
    TLedgerPosting posting = ZusPaymentPosting(payment, split, socialAsCost, owner.DisplayName(), Context, ownerId);
    // The note is put in front, so the cut to 500 characters takes the end of the older notes and
    // keeps the amounts.
    if (posting.Built && share != payment.Amount)
        // After the fingerprint: the note is no part of the document's data.
        posting.Entry.Notes = (Format("Część właściciela %s zł z zapłaty całej DRA (raporty z Kadr %s zł - koszt z "
                                      "list płac i rachunków). ",
                                      FormatLedgerMoney(share), FormatLedgerMoney(payrollPart.Total()))
                               + posting.Entry.Notes)
                                  .left(500);
    AddPosting(posting);
}

void TMonthPostingRun::CollectContractBills()
{
    const auto& feed = Provider<LedgerContractsFeedProvider>();
    if (!feed || !feed->ContractLedgerBillsPaidBetween)
        return;
    const TOwners owners = Repo.Owners().GetOwners(CompanyId);
    // Reads twelve months back because a bill's payer contributions can become a cost in a later
    // month than its payment. If a bill is paid on 28 January and its contributions get a cost day
    // in February, the January run posts the bill and the February run the contributions.
    for (const TContractLedgerBill& bill :
         feed->ContractLedgerBillsPaidBetween(Connection, CompanyId, First.addMonths(-12), Last)) {
        const bool paidInMonth = bill.PaymentDate >= First;
        if (paidInMonth)
            AddPosting(ContractBillPosting(bill, Context));
        if (bill.PayerContributions().IsZero())
            continue;
        TLedgerCostDay day;
        // A day outside the run's month is harmless, since AddPosting drops that posting. The
        // reason for waiting is reported only in the month of payment; otherwise one unsettled
        // bill would be listed again in each later run that reads it.
        if (Repo.DraCostDate(Company, owners, bill.PaymentDate.year(), bill.PaymentDate.month(), bill.PaymentDate,
                             bill.Caption(), bill.PayerContributions(), day))
            AddPosting(ContractBillContributionsPosting(bill, day.Day, day.Note, Context));
        else if (paidInMonth && !day.Waiting.isEmpty())
            Result.Skipped << day.Waiting;
    }
}

void TMonthPostingRun::CollectPayrolls()
{
    const auto& feed = Provider<LedgerPayrollFeedProvider>();
    if (!feed || !feed->PayrollLedgerEntriesBetween)
        return;
    const TOwners owners = Repo.Owners().GetOwners(CompanyId);
    for (const TPayrollLedgerEntry& payroll :
         feed->PayrollLedgerEntriesBetween(Connection, CompanyId, First.addMonths(-12), Last)) {
        // Used only to limit the waiting messages to the payroll's own month. The postings are
        // offered for every payroll read, and AddPosting keeps those whose entry falls in the
        // run's month.
        const bool ofMonth = payroll.Year == Year && payroll.Month == Month;
        AddPosting(PayrollPosting(payroll, Context));
        if (!payroll.PayerContributions().IsZero()) {
            const QDate monthEnd = QDate(payroll.Year, payroll.Month, 1).addMonths(1).addDays(-1);
            TLedgerCostDay day;
            if (Repo.DraCostDate(Company, owners, payroll.Year, payroll.Month, monthEnd, payroll.Caption(),
                                 payroll.PayerContributions(), day))
                AddPosting(PayrollContributionsPosting(payroll, day.Day, day.Note, Context));
            else if (ofMonth && !day.Waiting.isEmpty())
                Result.Skipped << day.Waiting;
        }
        // The employer's PPK part has its own cost day, so it may land in a different month from
        // the pay and the contributions.
        if (!payroll.PpkEmployer.IsZero()) {
            TLedgerCostDay day;
            if (Repo.PpkCostDate(CompanyId, payroll, day))
                AddPosting(PayrollPpkPosting(payroll, day.Day, day.Note, Context));
            else if (ofMonth && !day.Waiting.isEmpty())
                Result.Skipped << day.Waiting;
        }
    }
}

void TMonthPostingRun::CollectTrips()
{
    const auto& feed = Provider<LedgerTripsFeedProvider>();
    if (!feed || !feed->BusinessTripLedgerEntriesBetween)
        return;
    for (const TBusinessTripLedgerEntry& trip :
         feed->BusinessTripLedgerEntriesBetween(Connection, CompanyId, First, Last.addDays(1)))
        AddPosting(BusinessTripPosting(trip, Context));
}

// ---- writing ----

// What the write step compares against, read before the transaction.
void TMonthPostingRun::PrepareWriteLookups()
{
    // One pass over the postings tells which lookups are needed, so a month without such documents
    // skips those reads.
    bool zus = false;
    bool purchase = false;
    bool transition = false;
    for (const TLedgerPosting& p : Postings) {
        zus = zus || p.Entry.Source == lsZusPayment;
        purchase = purchase || p.Entry.Source == lsPurchase;
        transition = transition || p.IssuedBeforeTransition.isValid();
    }
    // This only warns: the manual entry stays and the payments are posted as well.
    if (zus)
        for (const TLedgerEntry& e : Repo.GetEntries(CompanyId, Kind, Year, Month, Month))
            if (e.Source == lsManual && e.LooksLikeZusContribution())
                Result.Warnings << Format("Zapis ręczny %s (%s) wygląda na składki ZUS, a program księguje składki "
                                          "z zapłat ZUS - koszt może być podwójny. Usuń zapis ręczny, jeśli dotyczy "
                                          "tych samych składek.",
                                          e.DocumentRef(), DayText(e.EventDate));
    // The whole year is read, since the manual entry of a purchase may stand in another month.
    // Empty numbers are left out, so a purchase without a number never matches a manual entry
    // without one.
    if (purchase)
        for (const TLedgerEntry& e : Repo.GetEntries(CompanyId, Kind, Year, 1, 12))
            if (e.Source == lsManual)
                if (const QString number = NormalizeDocumentNo(e.DocumentNo); !number.isEmpty())
                    ManualNumbers.insert(number);
    if (transition)
        ManualEntries = Repo.ManualEntriesOfYears(CompanyId, Kind, Year, Year + 1);
}

void TMonthPostingRun::WritePostings()
{
    // The entries the run's documents already have, read inside the
    // transaction (a second station's entries are seen once it committed):
    // the month's keys in one reading and whole only where the fingerprint
    // changed, those of other months by their documents.
    MonthKeys = Repo.PostingKeysOfMonth(CompanyId, Kind, Year, Month);
    MonthIndex.reserve(MonthKeys.size());
    // Manual entries stay out of the index, so no document can match one of them and overwrite it.
    for (qsizetype i = 0; i < MonthKeys.size(); ++i)
        if (const TLedgerPostingKey& k = MonthKeys.at(i); k.Source != lsManual)
            MonthIndex.insert({LedgerSourceCode(k.Source), k.SourceId}, i);
    QList<std::pair<TLedgerSource, int>> elsewhere;
    QList<int> changed;
    // Sorts the postings into three groups: not stored in this month, stored with another
    // fingerprint, and stored unchanged. The last group needs no further reading, and the other
    // two are fetched below in one call each.
    for (const TLedgerPosting& p : std::as_const(Postings)) {
        const auto at = MonthIndex.constFind({LedgerSourceCode(p.Entry.Source), p.Entry.SourceId});
        if (at == MonthIndex.cend())
            elsewhere << std::pair{p.Entry.Source, p.Entry.SourceId};
        else if (const TLedgerPostingKey& k = MonthKeys.at(*at); k.SourceHash != p.Entry.SourceHash)
            changed << k.Id;
    }
    if (!elsewhere.isEmpty())
        Existing.insert(Repo.FindSourceEntries(CompanyId, Kind, elsewhere));
    if (!changed.isEmpty())
        for (TLedgerEntry& e : Repo.PostingEntriesByIds(changed))
            Changed.insert(e.Id, std::move(e));
    // The maps must be complete by now, because ExistingEntry looks only in them and takes a
    // missing document for a new one.
    for (TLedgerPosting& posting : Postings)
        WritePosting(posting);
    if (PreviousBookCount > 0)
        Result.Skipped << Format("Faktury zakupu z KSeF sprzed dnia przejścia ujęte w księdze dotychczasowego "
                                 "programu (zapis ręczny KPiR z tym numerem dowodu albo numerem KSeF): %d - bez "
                                 "drugiego zapisu.",
                                 PreviousBookCount);
}

void TMonthPostingRun::WritePosting(TLedgerPosting& posting)
{
    TLedgerEntry& e = posting.Entry;
    const bool beforeTransition = posting.IssuedBeforeTransition.isValid();
    // The return leaves KeptIds alone on purpose of the count: if an earlier run stored an entry
    // for this document in the month, CloseMonth will remove it and the manual one remains.
    if (beforeTransition && !LedgerEntriesOfDocument(ManualEntries, e.DocumentNo, e.KsefNumber).isEmpty()) {
        ++PreviousBookCount;
        return;
    }
    bool unchanged = false;
    const TLedgerEntry* existing = ExistingEntry(e, unchanged);
    // ExistingEntry returns null both for a missing entry and for an unchanged one, so the flag is
    // needed to tell them apart.
    const bool found = existing != nullptr || unchanged;
    // Applies only to purchases without a stored entry; one already posted goes on to be updated.
    // Those from before the transition had their own comparison above.
    if (!found && e.Source == lsPurchase && !beforeTransition
        && ManualNumbers.contains(NormalizeDocumentNo(e.DocumentNo))) {
        Result.Warnings << Format("Faktura zakupu %s ma w KPiR zapis ręczny z tym numerem dowodu - nie dodano "
                                  "drugiego zapisu (koszt byłby podwójny). Kwoty zapisu ręcznego aktualizuje "
                                  "„Aktualizuj KPiR” w oknie faktury.",
                                  e.DocumentNo);
        return;
    }
    // The id must be marked as kept, or CloseMonth would delete the entry. The lookup cannot miss,
    // since the flag is set only when the key was found in MonthIndex.
    if (unchanged) {
        // Stored in the month with the same fingerprint: nothing to write.
        KeptIds.insert(MonthKeys.at(MonthIndex.value({LedgerSourceCode(e.Source), e.SourceId})).Id);
        ++Result.Unchanged;
        return;
    }
    if (found) {
        UpdateExisting(e, *existing);
        return;
    }
    // The later of today and the event day: an event of 15 March posted on 2 April gets 2 April,
    // and one of 30 April posted on 28 April gets 30 April.
    if (Kind == lkRevenueRecord)
        e.EntryDate = std::max(Today, e.EventDate);
    // Inserted by the closing step, after the stale entries are gone, with
    // the numbers the year gives them.
    Fresh << e;
    ++Result.Created;
    if (beforeTransition)
        Result.Warnings << Format("Faktura zakupu %s z KSeF z %s (sprzed dnia przejścia) - nie ma jej w księdze "
                                  "dotychczasowego programu (zapis ręczny z tym numerem dowodu albo numerem KSeF), "
                                  "koszt ujęto w dniu przejścia %s. Sprawdź, czy nie jest tam ujęta pod innym "
                                  "numerem.",
                                  e.DocumentNo, DayText(posting.IssuedBeforeTransition), DayText(e.EventDate));
}

// The stored entry of the posting's document, or none; an entry of the month
// whose fingerprint equals the posting's is only told by unchanged.
const TLedgerEntry* TMonthPostingRun::ExistingEntry(const TLedgerEntry& e, bool& unchanged) const
{
    // The month's own entry is looked up before those of other months. The pointer returned leads
    // into Changed or Existing, so neither may be altered while the caller uses it.
    const std::pair<int, int> key{LedgerSourceCode(e.Source), e.SourceId};
    if (const auto at = MonthIndex.constFind(key); at != MonthIndex.cend()) {
        const TLedgerPostingKey& k = MonthKeys.at(*at);
        if (k.SourceHash == e.SourceHash) {
            unchanged = true;
            return nullptr;
        }
        const auto whole = Changed.constFind(k.Id);
        return whole != Changed.cend() ? &*whole : nullptr;
    }
    if (const auto at = Existing.constFind(key); at != Existing.cend())
        return &*at;
    return nullptr;
}

void TMonthPostingRun::UpdateExisting(TLedgerEntry& e, const TLedgerEntry& existing)
{
    const bool otherMonth = existing.Year != Year || existing.Month != Month;
    if (otherMonth) {
        const QString caption = LedgerSourceCaption(e.Source);
        // The entry in the closed month stays as it is and no second one is made, so the document
        // is not counted twice.
        if (Repo.IsClosed(CompanyId, Kind, existing.Year, existing.Month)) {
            Result.Warnings << Format("%s %s jest zaksięgowany w zamkniętym miesiącu %s - data dokumentu wskazuje "
                                      "%s. Otwórz tamten miesiąc albo zostaw zapis.",
                                      caption, e.DocumentRef(), LedgerMonthText(existing.Year, existing.Month),
                                      LedgerMonthText(Year, Month));
            return;
        }
        Result.Warnings << Format("%s %s przeniesiony z %s.", caption, e.DocumentRef(),
                                  LedgerMonthText(existing.Year, existing.Month));
    }
    KeptIds.insert(existing.Id);
    // An equal fingerprint is enough only within the month. An entry that moves here from another
    // month has to be written even if its data is the same.
    if (!otherMonth && existing.SourceHash == e.SourceHash) {
        ++Result.Unchanged;
        return;
    }
    // A correction made by hand lasts as long as the document's fingerprint and month stay the
    // same; once the entry is rewritten, the document's data wins and the user is told.
    if (existing.Edited)
        Result.Warnings << Format("Zapis %s poprawiony ręcznie zastąpiono danymi zmienionego dokumentu.",
                                  e.DocumentRef());
    // Keeps the stored split between rates while the total holds. A stored 300 and 700 survive a
    // new posting of 1000 in all, but a new total of 1200 brings the document's own split.
    if (Kind == lkRevenueRecord && RateAmountsTotal(existing.Rates) == RateAmountsTotal(e.Rates))
        e.Rates = existing.Rates;
    // The posting takes over the identity of the stored row, so the update hits that row and keeps
    // who created it and when.
    e.Id = existing.Id;
    e.OrdinalNo = existing.OrdinalNo;
    e.EntryDate = existing.EntryDate.isValid() ? existing.EntryDate : Today;
    e.CreatedBy = existing.CreatedBy;
    e.CreatedAt = existing.CreatedAt;
    e.Edited = false;
    // For a disposal the posting's own value stands; for other sources the stored one would be
    // lost without this line.
    if (e.Source != lsFixedAssetDisposal)
        e.AssetSale = existing.AssetSale;
    Repo.UpdateEntry(e, Login);
    ++Result.Updated;
    // An entry taken from another year leaves a gap in that year's numbers. The run's own year is
    // numbered in CloseMonth.
    if (existing.Year != Year)
        Repo.RenumberEntries(CompanyId, Kind, existing.Year);
}

void TMonthPostingRun::CloseMonth()
{
    // The month's entries as the write step found them (the write step only
    // brings entries into the month); whole entries only of those removed.
    TLedgerEntryArray removed;
    // Whatever no document claimed is removed, except manual entries. A row that can no longer be
    // found is passed over and not counted.
    for (const TLedgerPostingKey& stored : std::as_const(MonthKeys)) {
        TLedgerEntry e;
        if (stored.Source != lsManual && !KeptIds.contains(stored.Id) && Repo.FindEntry(stored.Id, e))
            removed << e;
    }
    // Puts the removal warnings in book order.
    TLedgerEntryArrayHelper::SortForBook(removed);
    for (const TLedgerEntry& e : removed) {
        Repo.DeleteEntryRows(e.Id);
        ++Result.Removed;
        Result.Warnings << Format("Usunięto zapis %s (%s) - dokument nie należy już do miesiąca albo go usunięto.",
                                  e.DocumentRef(), LedgerSourceCaption(e.Source));
    }
    // Numbered before the insert: a month of new documents is then written
    // once, not inserted and numbered again row by row. The numbering sees
    // the year as it stays (removals and updates are done, the new entries
    // take the places the insert gives them), so it is the year's whole
    // renumbering: a second one would find every number in place.
    // An entry whose day lies outside the month is stored under its day's
    // month, which the numbering did not see: the year is then numbered again.
    const bool inMonth = std::all_of(Fresh.cbegin(), Fresh.cend(), [this](const TLedgerEntry& e) {
        return !e.EventDate.isValid() || (e.EventDate.year() == Year && e.EventDate.month() == Month);
    });
    if (!Fresh.isEmpty()) {
        Repo.NumberYearWith(CompanyId, Kind, Year, Fresh);
        Repo.InsertEntries(Fresh, Login);
    }
    // A run that wrote nothing into the month left it as its keys were read:
    // the numbering takes them instead of reading the month again.
    if (Fresh.isEmpty() && Result.Updated == 0 && Result.Removed == 0)
        Repo.RenumberEntriesWithMonth(CompanyId, Kind, Year, Month, MonthKeys);
    else if (Fresh.isEmpty() || !inMonth)
        Repo.RenumberEntries(CompanyId, Kind, Year);
    // The stamp is set even when the run changed no entry. The names bound below must match those
    // in the SQL fragment.
    const QDateTime now = Clock::Now();
    Repo.SetPeriodFields(CompanyId, Kind, Year, Month, QStringLiteral("ksiegowal = :kto, data_ksiegowania = :kiedy"),
                         [&](TDbQuery& q) {
                             q.ParamByName(u"kto").SetAsString(Login);
                             q.ParamByName(u"kiedy").SetAsDateTime(now);
                         });
}

} // namespace

QString TLedgerPostResult::Summary() const
{
    // Gives, for example, "Zapisy: nowe 3, odświeżone 1, usunięte 0, bez zmian 12.", followed by a
    // section for skipped documents and one for warnings when there are any.
    QString text = Format("Zapisy: nowe %d, odświeżone %d, usunięte %d, bez zmian %d.", Created, Updated, Removed,
                          Unchanged);
    if (!Skipped.isEmpty())
        text += ListSection(QStringLiteral("Pominięte dokumenty:"), Skipped);
    if (!Warnings.isEmpty())
        text += ListSection(QStringLiteral("Uwagi:"), Warnings);
    return text;
}

TLedgerPostResult TLedgerRepository::Post(int companyId, int year, int month, const QString& login)
{
    // Checked before the run is built, because a month such as 13 would give it invalid dates for
    // First and Last.
    if (month < 1 || month > 12)
        throw ELedgerError(Format("Miesiąc %d nie istnieje.", month));
    // Each call gets a run of its own, so no kept ids or lookups carry over to the next month.
    return TMonthPostingRun(*this, companyId, year, month, login).Run();
}

bool TLedgerRepository::MonthHasBillContributions(int companyId, int year, int month)
{
    // Without the contracts module the answer is false, and CollectOwnerZusPayment then gives no
    // warning about bills.
    const auto& feed = Provider<LedgerContractsFeedProvider>();
    if (!feed || !feed->ContractLedgerBillsPaidBetween)
        return false;
    // Bills are matched by the period in which they were paid, from the first to the last day of
    // the month, and the first one with contributions settles the answer.
    const QDate first(year, month, 1);
    for (const TContractLedgerBill& bill :
         feed->ContractLedgerBillsPaidBetween(*FConnection, companyId, first, first.addMonths(1).addDays(-1)))
        if (!bill.PayerContributions().IsZero())
            return true;
    return false;
}

QString TLedgerRepository::PostCostAccrualMonths(int companyId, int year, const QString& login)
{
    QStringList lines;
    // The two months in which CollectCostAccruals has work for the accruals of this year: December
    // and the January after it.
    for (const auto& [postYear, postMonth] : {std::pair{year, 12}, std::pair{year + 1, 1}}) {
        // A month that has not begun is left out: on 20 December 2025, December 2025 may be posted
        // but January 2026 may not.
        if (QDate(postYear, postMonth, 1) > Today())
            continue;
        TLedgerKind kind = lkBook;
        QString message;
        // The order of the tests matters: LedgerKindFor settles the kind that the two later ones
        // use. Only an open month that was posted before is posted again, so this never does a
        // month's first posting.
        if (!LedgerKindFor(companyId, postYear, kind, message) || IsClosed(companyId, kind, postYear, postMonth)
            || !WasPosted(companyId, kind, postYear, postMonth))
            continue;
        const QString monthText = LedgerMonthText(postYear, postMonth);
        // Each month has its own try, so a ledger error in December becomes a line of the answer
        // and January is still attempted. Other exceptions pass through to the caller.
        try {
            const TLedgerPostResult result = Post(companyId, postYear, postMonth, login);
            lines << Format("Zaksięgowano %s: nowe %d, odświeżone %d, usunięte %d.", monthText, result.Created,
                            result.Updated, result.Removed);
        } catch (const ELedgerError& e) {
            lines << Format("Nie zaksięgowano %s: %s", monthText, e.Message());
        }
    }
    // Empty when neither month qualified.
    return lines.join(kLineBreak);
}

} // namespace vendaro
