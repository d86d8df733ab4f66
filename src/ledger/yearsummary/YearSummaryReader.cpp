/*
 * Gathers one company's figures for a year into a single input record, which Summary then hands to
 * the summary builder. Read first narrows the requested sections, then runs one private step per
 * source; the steps open their own repositories on the shared connection and write into the same
 * record. They also talk to each other through its section set: a failed step, or one without
 * usable ledger or VAT data, takes its section out, and later steps look at what is left. The
 * settlement periods come last because that step looks at the VAT entries already read.
 */
#include "ledger/yearsummary/YearSummaryReader.h"

#include "base/Exceptions.h"
#include "base/Format.h"
#include "core/db/DbDialect.h"
#include "ledger/feeds/LedgerFeeds.h"
#include "ledger/otherrevenue/OtherRevenueRepository.h"
#include "ledger/repository/LedgerRepository.h"
#include "masterdata/owners/OwnerRepository.h"
#include "masterdata/taxsettings/TaxSettingsRepository.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "purchases/invoices/PurchaseRepository.h"
#include "sales/invoices/InvoiceRepository.h"
#include "tax/vatregister/VatRegisterRepository.h"

#include <exception>
#include <functional>

namespace vendaro {

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

// Adds one warning per failed step, not per section: a failed sales step hides both turnover and
// settlements but leaves a single line.
void SkipSection(TYearSummaryInput& input, std::initializer_list<TYearSummarySection> sections, const QString& step,
                 const QString& message)
{
    for (TYearSummarySection s : sections)
        input.Sections.Remove(s);
    input.Warnings << Format("%s - pominięto: %s", step, message);
}

// One step of the reading: any failure hides the step's sections with a warning.
void Guarded(TYearSummaryInput& input, std::initializer_list<TYearSummarySection> sections, const char* step,
             const std::function<void()>& read)
{
    try {
        // Rows a step appended before it threw stay in the input. Only the section set tells
        // whether a list may be shown, not whether the list has rows.
        read();
    } catch (const Exception& e) {
        SkipSection(input, sections, S(step), e.Message());
    } catch (const std::exception& e) {
        SkipSection(input, sections, S(step), QString::fromLocal8Bit(e.what()));
    }
}

// A blank code counts as domestic, and case and outer spaces do not matter, so "" and " pln " both
// pass. Sales documents in PLN then get the rate 0 instead of a stored one.
bool IsPln(const QString& currency)
{
    const QString code = currency.trimmed();
    return code.isEmpty() || code.compare(u"PLN", Qt::CaseInsensitive) == 0;
}

} // namespace

TYearSummaryReader::TYearSummaryReader(TDbConnection* connection, const TCompany& company)
    : FConnection(connection), FCompany(company)
{
    // The connection is kept as a plain pointer and is not released here, so it has to outlive the
    // reader. The company is held by value; later changes to the caller's object do not reach it.
    if (!connection)
        throw EArgumentNilError(S("Zestawienie roku wymaga połączenia z bazą danych."));
}

TYearSummaryInput TYearSummaryReader::Read(int year, TYearSummarySections sections, const QDate& today)
{
    TYearSummaryInput input;
    input.Year = year;
    input.LastMonth = YearSummaryLastMonth(year, today);
    // Anything but a business loses the KPiR and VAT sections before the set is stored, so neither
    // of those steps runs for it.
    const bool business = FCompany.Kind == ckBusiness;
    if (!business) {
        sections.Remove(yssLedger);
        sections.Remove(yssVat);
    }
    // From here on the set in the input is the live one. Conditions below must test it rather than
    // the parameter, which does not see later removals.
    input.Sections = sections;
    // With no month to report, the result carries the sections but no data, and no step touches
    // the database.
    if (input.LastMonth <= 0)
        return input;
    // Either section needs both invoice steps, as they share documents and payments. The condition
    // is tested once, so purchases are still read after sales have failed, and both steps can
    // leave a warning.
    if (input.Sections.Has(yssTurnover) || input.Sections.Has(yssSettlements)) {
        Guarded(input, {yssTurnover, yssSettlements}, "Faktury sprzedaży", [&] { ReadSales(input); });
        Guarded(input, {yssTurnover, yssSettlements}, "Faktury zakupu", [&] { ReadPurchases(input); });
    }
    // Tested again because a failure in the invoice steps has removed turnover; the remaining
    // sources are then not read at all.
    if (input.Sections.Has(yssTurnover))
        Guarded(input, {yssTurnover}, "Raporty dobowe i pozostałe przychody", [&] { ReadOtherTurnover(input); });
    if (input.Sections.Has(yssLedger))
        Guarded(input, {yssLedger}, "KPiR", [&] { ReadLedger(input); });
    if (input.Sections.Has(yssVat))
        Guarded(input, {yssVat}, "Ewidencja VAT", [&] { ReadVat(input); });
    // No section belongs to the settlement periods, so a failure here adds a warning and hides
    // nothing. It has to follow ReadVat, whose entries ReadQuarterly checks.
    if (business) {
        try {
            ReadQuarterly(input);
        } catch (const Exception& e) {
            input.Warnings << S("Ustawienia podatkowe - nie odczytano okresów rozliczeń: ") + e.Message();
        }
    }
    return input;
}

TYearSummary TYearSummaryReader::Summary(int year, TYearSummarySections sections, const QDate& today)
{
    return BuildYearSummary(Read(year, sections, today));
}

void TYearSummaryReader::ReadSales(TYearSummaryInput& input)
{
    // Without the invoice table the lists stay empty and the sections stay visible with no
    // warning: having no invoices is a valid state. ReadLedger and ReadVat instead drop their
    // section when the schema is missing.
    if (!TInvoiceRepository::IsSupportedProvider(FConnection->ProviderName())
        || !TableExists(*FConnection, S("faktura")))
        return;
    TInvoiceRepository invoices(FConnection, FCompany.Id);
    // Called only once the table is known to exist, so that producing a report does not add the
    // invoice table to a database that lacks it. The other steps keep the same order.
    invoices.CreateSchema();
    // An invoice issued for a cash-register receipt is in the daily report already.
    for (const TInvoiceBalanceItem& item : invoices.IssuedBalances(QDate(input.Year, 12, 31)))
        if (item.IssueDate.isValid())
            input.Sales << TYearSummaryDocument::Make(item.Id, item.IssueDate, item.AmountDue, item.Paid,
                                                      IsPln(item.CurrencyCode) ? 0 : item.ExchangeRate,
                                                      !item.ReceiptInvoice, true);
    // Payments are requested for 1990 to 2099 while the invoices stop at 31 December of the year.
    // For 2025, a payment of March 2026 is therefore within the requested range.
    for (const TInvoicePaymentDay& p : invoices.IssuedPaymentDays(QDate(1990, 1, 1), QDate(2099, 12, 31)))
        if (p.PaymentDate.isValid())
            input.SalesPayments << TYearSummaryPayment::Make(p.InvoiceId, p.PaymentDate, p.Amount);
}

void TYearSummaryReader::ReadPurchases(TYearSummaryInput& input)
{
    if (!TPurchaseRepository::IsSupportedProvider(FConnection->ProviderName()))
        return;
    TPurchaseRepository purchases(FConnection, FCompany.Id);
    if (!purchases.SchemaExists())
        return;
    purchases.CreateSchema();
    TPurchaseListFilter filter;
    // Only the upper date is set; the lower one stays at the filter's default.
    filter.DateTo = QDate(input.Year, 12, 31);
    for (const TPurchaseInvoice& p : purchases.List(filter))
        if (p.IssueDate.isValid())
            input.Purchases << TYearSummaryDocument::Make(p.Id, p.IssueDate, p.TotalGross, p.PaidAmount,
                                                          p.IsForeignCurrency() ? p.ExchangeRate : 0, true, true);
    // The payment rows are narrowed to the company through their invoice, which carries id_firma.
    // No date limit applies, so payments of other years come too.
    TDbQuery q(*FConnection, S("SELECT z.id_faktura_zakupu, z.data_zaplaty, z.kwota FROM faktura_zakupu_zaplata z "
                               "JOIN faktura_zakupu f ON f.id = z.id_faktura_zakupu WHERE f.id_firma = :id_firma"));
    q.ParamByName(u"id_firma").SetAsInteger(FCompany.Id);
    for (q.Open(); !q.Eof(); q.Next()) {
        // A payment without a date cannot be placed in a month.
        if (q.Field(1).IsNull())
            continue;
        // The amount is read as floating point, so it is rounded to cents before it enters the
        // sums.
        input.PurchasePayments << TYearSummaryPayment::Make(q.Field(0).AsInteger(), q.Field(1).AsDate(),
                                                            TJpkAmounts::RoundCents(q.Field(2).AsFloat()));
    }
}

void TYearSummaryReader::ReadOtherTurnover(TYearSummaryInput& input)
{
    const QDate from(input.Year, 1, 1);
    const QDate to(input.Year, 12, 31);
    // The cash registers come after the ledger: their final daily reports
    // arrive through the feed they fill, an empty one meaning none.
    const auto& fiscal = Provider<LedgerFiscalFeedProvider>();
    // The feed is optional: the provider and both of its functions are tested before the schema is
    // asked for, and the order of the conditions prevents a call through an empty function.
    // Documents from here down get negated ids, so report 7 becomes -7 and cannot be taken for
    // invoice 7 and its payments. Ids of the different sources may still coincide with one
    // another.
    if (fiscal && fiscal->SchemaExists && fiscal->GetReports && fiscal->SchemaExists(*FConnection))
        for (const TLedgerFiscalReport& r : fiscal->GetReports(*FConnection, FCompany.Id, from, to.addDays(1)))
            input.Sales << TYearSummaryDocument::Make(-r.Id, r.SaleDate, r.GrossTotal, Money(), 0, true, false);
    if (TOtherRevenueRepository::IsSupportedProvider(FConnection->ProviderName())) {
        TOtherRevenueRepository revenues(FConnection);
        if (revenues.SchemaExists()) {
            revenues.CreateSchema();
            for (const TOtherRevenue& r : revenues.GetRevenues(FCompany.Id, from, to))
                input.Sales << TYearSummaryDocument::Make(-r.Id, r.RevenueDate, r.Amount, Money(), 0, true, false);
        }
    }
    TLedgerRepository ledger(FConnection);
    // This return ends the whole step, which works because the ledger is its last source; a source
    // added below would be skipped whenever the ledger is missing.
    if (!ledger.SchemaExists())
        return;
    // A ledger entry without a valid event date is put on the first day of its own month: year
    // 2025 and month 4 give 1 April 2025, so the amount stays in the right month.
    ledger.CreateSchema();
    for (const TLedgerEntry& e : ledger.ManualOtherRevenues(FCompany.Id, input.Year))
        input.Sales << TYearSummaryDocument::Make(-e.Id, e.EventDate.isValid() ? e.EventDate : QDate(e.Year, e.Month, 1),
                                                  e.OtherRevenue, Money(), 0, true, false);
}

void TYearSummaryReader::ReadLedger(TYearSummaryInput& input)
{
    TLedgerRepository ledger(FConnection);
    // A missing ledger hides the section silently, while a ledger kind that cannot be determined,
    // below, also leaves a warning, since the user can correct the tax settings.
    if (!ledger.SchemaExists()) {
        input.Sections.Remove(yssLedger);
        return;
    }
    ledger.CreateSchema();
    TLedgerKind kind = lkBook;
    QString message;
    if (!ledger.LedgerKindFor(FCompany.Id, input.Year, kind, message)) {
        SkipSection(input, {yssLedger}, S("KPiR"),
                    message.isEmpty() ? S("brak formy opodatkowania właścicieli w roku (ustawienia podatkowe)")
                                      : message);
        return;
    }
    // The kind is stored with the figures because both the summary and the opening totals were
    // read for that kind.
    input.LedgerKind = kind;
    input.Ledger = ledger.Summary(FCompany.Id, kind, input.Year, input.LastMonth);
    input.LedgerOpening = ledger.OpeningTotals(FCompany.Id, kind, input.Year);
}

void TYearSummaryReader::ReadVat(TYearSummaryInput& input)
{
    if (!TVatRegisterRepository::IsSupportedProvider(FConnection->ProviderName())) {
        input.Sections.Remove(yssVat);
        return;
    }
    TVatRegisterRepository vat(FConnection);
    if (!vat.SchemaExists()) {
        input.Sections.Remove(yssVat);
        return;
    }
    vat.CreateSchema();
    // Covers January through the last reported month, not the whole year.
    input.VatEntries = vat.GetEntries(FCompany.Id, input.Year, 1, input.LastMonth);
}

void TYearSummaryReader::ReadQuarterly(TYearSummaryInput& input)
{
    TTaxSettingsRepository settings(FConnection);
    if (!settings.SchemaExists())
        return;
    bool vatPayer = false;
    // The settings are looked up on the first day of each month, since they may change during the
    // year. One active month with quarterly VAT is enough: the flag is only ever raised here,
    // never cleared.
    for (int m = 1; m <= input.LastMonth; ++m) {
        TVatSettings vat;
        if (!settings.FindVatAt(FCompany.Id, QDate(input.Year, m, 1), vat) || !vat.IsActiveVatPayer())
            continue;
        vatPayer = true;
        if (vat.Period == vpQuarterly)
            input.Quarterly = true;
    }
    // Quarterly PIT advances of a single owner raise the same flag, even if VAT is settled
    // monthly.
    for (const TOwner& owner : settings.Owners().GetOwners(FCompany.Id)) {
        TPitSettings pit;
        if (settings.FindPit(owner.Id, input.Year, pit) && pit.AdvancePeriod == apQuarterly)
            input.Quarterly = true;
    }
    // VAT is hidden only when no month had an active payer and the register is empty. Existing
    // entries keep the section visible whatever the settings say.
    if (input.Sections.Has(yssVat) && !vatPayer && input.VatEntries.isEmpty())
        input.Sections.Remove(yssVat);
}

} // namespace vendaro
