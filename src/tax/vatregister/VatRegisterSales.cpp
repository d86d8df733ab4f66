// The sales side of the register's imports: issued invoices by their tax
// point (corrections by their type), cash-method invoices by their payments
// and the 180th day, and the buyer's VAT status that the latter needs.
#include "base/Clock.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "core/db/DbDialect.h"
#include "core/db/DbParams.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"
#include "tax/vatregister/VatBuyerStatusStore.h"
#include "tax/vatregister/VatRegisterRepository.h"
#include "tax/vatregister/VatRegisterSync.h"
#include "tax/vatregister/VatSalesSource.h"

#include <QRegularExpression>

namespace vendaro {

namespace {

// The tax point of an invoice in SQL, over alias f.
const QString kTaxPoint = QStringLiteral("COALESCE(f.data_sprzedazy, f.okres_do, f.data_wystawienia)");

// Months are counted from year 0 so they can be compared and sorted as one number. December 2024
// gives 2024 * 12 + 11 = 24299, and 24299 / 12 = 2024 with 24299 % 12 + 1 = 12 turns it back, as
// RefreshCashInvoice does. Without the - 1 December would read back as a month of 2025.
int MonthKey(int year, int month) { return year * 12 + month - 1; }
int MonthKey(const QDate& d) { return MonthKey(d.year(), d.month()); }

// A Polish NIP of the buyer (ten digits), empty when the buyer has none.
QString BuyerNip(const TVatSalesDocument& d)
{
    // An empty country counts as Poland; any other country gives no NIP, so the registry is not
    // asked about that buyer.
    if (!d.BuyerCountry.isEmpty() && d.BuyerCountry.compare(QLatin1String("PL"), Qt::CaseInsensitive) != 0)
        return {};
    // Separators and a country prefix are dropped before counting: "PL 123-456-78-90" becomes
    // 1234567890, while a number with nine digits gives an empty string.
    QString nip = d.BuyerTaxId;
    nip.remove(QRegularExpression(QStringLiteral("[^0-9]")));
    return nip.size() == 10 ? nip : QString();
}

// The cash-method shares of an invoice, with the buyer's status where the 180th
// day counts: `status` answers it (false: unknown, counted as not active).
TVatCashShares SalesCashShares(const TVatSalesDocument& d, const TJpkAmounts& amounts, bool buyerActive)
{
    // An active buyer passes a null date on in place of the 180th day, so the shares then rest on
    // the payments alone.
    const QDate restDay = buyerActive ? QDate() : CashMethodRestDay(d.TaxPointDay());
    return CashMethodShares(amounts, d.Gross, d.Payments, restDay);
}

QString UnknownStatusWarning(const TVatSalesDocument& d, const QString& reason)
{
    return Format("Faktura %s: nie ustalono statusu VAT nabywcy na dzień %s (%s) - przyjęto, że nabywca nie był "
                  "czynnym podatnikiem VAT.",
                  d.Number, FormatDatePl(d.TaxPointDay()), reason);
}

} // namespace

// The buyer's status on the delivery day: the stored answer, else the
// registry's (kept), else unknown with a warning (counted as not active).
static bool BuyerActiveOn(TDbConnection& c, IVatBuyerStatusChecker* checker, const TVatSalesDocument& d,
                          QStringList& warnings, bool askAgain = false)
{
    TVatBuyerStatusStore store(c);
    TVatBuyerStatusRow row;
    const QDate day = d.TaxPointDay();
    // The stored answer belongs to the invoice and the delivery day together; when the tax point
    // of an invoice moves, the old answer is not taken and the registry is asked again.
    if (!askAgain && store.Find(d.Id, day, row))
        return row.Active;
    const QString nip = BuyerNip(d);
    if (nip.isEmpty()) {
        warnings << UnknownStatusWarning(d, QStringLiteral("brak NIP nabywcy"));
        return false;
    }
    if (!checker) {
        warnings << UnknownStatusWarning(d, QStringLiteral("wykaz podatników VAT jest niedostępny"));
        return false;
    }
    bool active = false;
    QString source, error;
    // A failed check is not stored, so the next import or refresh asks again instead of keeping
    // "not active" as if it were an answer.
    if (!checker->Check(nip, day, active, source, error)) {
        warnings << UnknownStatusWarning(d, error);
        return false;
    }
    row = TVatBuyerStatusRow();
    row.InvoiceId = d.Id;
    row.DeliveryDay = day;
    row.Nip = nip;
    row.Active = active;
    row.CheckedAt = Clock::Now();
    row.Source = source;
    store.Store(row);
    return active;
}

// The sales entries the documents give in the month.
static TVatRegisterEntries SalesEntriesOfMonth(TDbConnection& c, IVatBuyerStatusChecker* checker,
                                               const TVatSalesDocuments& documents, int year, int month,
                                               TVatRegisterImportResult& result)
{
    // Invoices outside the cash method give at most one entry, in the month of their RegisterDay;
    // cash-method invoices give entries by their shares. The documents may reach beyond the month,
    // so both branches test the month themselves.
    TVatRegisterEntries entries;
    const int key = MonthKey(year, month);
    for (const TVatSalesDocument& d : documents) {
        QStringList left;
        const TJpkAmounts amounts = VatSalesAmounts(d, left);
        if (!d.CashMethod) {
            if (!d.RegisterDay().isValid() || MonthKey(d.RegisterDay()) != key)
                continue;
            // An invoice with no amount for the register gives no entry. It is reported only when
            // categories were left out; one that simply has no amounts is passed over in silence.
            if (amounts.IsEmpty()) {
                if (!left.isEmpty())
                    result.Skipped << Format("Faktura %s: sprzedaż kategorii %s nie jest wykazywana w ewidencji "
                                             "JPK_V7 - pominięto.",
                                             d.Number, left.join(QStringLiteral(", ")));
                continue;
            }
            if (!left.isEmpty())
                result.Warnings << Format("Faktura %s: pominięto kwoty kategorii %s (nie są wykazywane w ewidencji "
                                          "JPK_V7).",
                                          d.Number, left.join(QStringLiteral(", ")));
            TVatRegisterEntry e = VatSalesEntry(d, year, month);
            e.Amounts = amounts;
            entries.append(e);
            continue;
        }
        // Cash method: the buyer's status matters from the 180th day's month on.
        const QDate restDay = CashMethodRestDay(d.TaxPointDay());
        // The true used before that month is no finding about the buyer: it spares the registry a
        // question, and a share due on the 180th day would belong to a later month than the one
        // imported.
        const bool active = restDay.isValid() && MonthKey(restDay) <= key
            ? BuyerActiveOn(c, checker, d, result.Warnings)
            : true;
        for (const TVatCashShare& share : SalesCashShares(d, amounts, active)) {
            if (share.Year != year || share.Month != month)
                continue;
            TVatRegisterEntry e = VatSalesEntry(d, year, month);
            e.Amounts = share.Amounts;
            e.PaymentDate = share.PaymentDate;
            entries.append(e);
        }
    }
    // A name of spaces only counts as missing too. RefreshCashInvoice fills in the same word, so
    // an entry written by one of them does not look changed to the other.
    for (TVatRegisterEntry& e : entries)
        if (e.CounterpartyName.trimmed().isEmpty())
            e.CounterpartyName = QStringLiteral("brak");
    return entries;
}

TVatRegisterImportResult TVatRegisterRepository::ImportSalesInvoices(int companyId, int year, int month)
{
    CreateSchema();
    TVatRegisterImportResult result;
    const QDate from(year, month, 1);
    if (!from.isValid())
        throw EVatRegisterError(Format("Niepoprawny okres ewidencji: %.2d.%d.", month, year));
    // The end is the first day of the next month and is compared with <, so a time of day on the
    // last day still counts, and December runs on into the next year without a special case.
    const QDate to = from.addMonths(1);
    // Picks candidates; SalesEntriesOfMonth settles the month. Corrections of types 1 and 2 have
    // no upper date, because their place in the register is decided there by RegisterDay.
    // Cash-method invoices come in through a payment in the month or a 180th day that falls in it.
    const QString where =
        QStringLiteral("(f.metoda_kasowa = 0 AND ((") + kTaxPoint + QStringLiteral(" >= :od AND ") + kTaxPoint
        + QStringLiteral(" < :do) OR (f.typ_korekty IN (1, 2) AND f.data_wystawienia >= :od))) OR (f.metoda_kasowa "
                         "= 1 AND (EXISTS (SELECT 1 FROM faktura_wplata wz WHERE wz.id_faktura = f.id AND "
                         "wz.data_zaplaty >= :od AND wz.data_zaplaty < :do) OR (")
        + kTaxPoint + QStringLiteral(" >= :od_180 AND ") + kTaxPoint + QStringLiteral(" < :do_180)))");
    RunInTransaction(*FConnection, [&] {
        // The lock is read inside the write: no file can be sent in between.
        CheckOpen(companyId, year, month);
        const TVatSalesDocuments documents =
            ReadVatSalesDocuments(*FConnection, companyId, where, [&](TDbQuery& q) {
                SetParamDate(q, u"od", from);
                SetParamDate(q, u"do", to);
                // Looks back to the tax points whose 180th day falls in the month: for July 2024
                // these run from 3 January up to, but not including, 3 February 2024.
                SetParamDate(q, u"od_180", from.addDays(-180));
                SetParamDate(q, u"do_180", to.addDays(-180));
            });
        const TVatRegisterEntries desired =
            SalesEntriesOfMonth(*FConnection, FBuyerStatusChecker.get(), documents, year, month, result);
        // Only entries of the sales invoice source are read, because Apply removes stored entries
        // that nothing in the desired list matches; entries from other sources would be lost here.
        const TVatRegisterEntries stored = MonthEntriesOf(companyId, year, month, vrsSalesInvoice);
        TVatRegisterSync(*FConnection, result).Apply(stored, desired);
    });
    return result;
}

// ---- the cash method ------------------------------------------------------------------------------

static TVatCashInvoice CashInvoiceOf(TDbConnection& c, const TVatSalesDocument& d)
{
    // Reads only what is stored: the registry is not asked here, so listing invoices neither waits
    // for it nor changes a status.
    TVatCashInvoice i;
    i.InvoiceId = d.Id;
    i.CompanyId = d.CompanyId;
    i.Number = d.Number;
    i.IssueDate = d.IssueDate;
    i.DeliveryDay = d.TaxPointDay();
    i.CurrencyCode = d.CurrencyCode;
    i.Gross = d.Gross;
    i.Paid = d.Paid;
    i.BuyerName = d.BuyerName;
    i.BuyerTaxId = d.BuyerTaxId;
    i.BuyerCountry = d.BuyerCountry;
    i.Day180 = CashMethodRestDay(i.DeliveryDay);
    TVatBuyerStatusRow row;
    if (TVatBuyerStatusStore(c).Find(d.Id, i.DeliveryDay, row)) {
        i.StatusKnown = true;
        i.BuyerActive = row.Active;
        i.StatusCheckedAt = row.CheckedAt.date();
    }
    TDbQuery q(c, QStringLiteral("SELECT DISTINCT rok, miesiac FROM rejestr_vat WHERE id_faktura = :id ORDER BY rok, "
                                 "miesiac"));
    SetParamId(q, u"id", d.Id);
    q.Open();
    // The query gives the year first for sorting, the text puts the month first: 2024 and 7 become
    // "07.2024".
    for (; !q.Eof(); q.Next())
        i.VatMonths << Format("%.2d.%d", q.Field(1).AsInteger(), q.Field(0).AsInteger());
    return i;
}

// The reader wants a company, so the invoice's owner is looked up first. The result is empty both
// for an unknown id and for an invoice outside the cash method, and callers treat the two alike.
static TVatSalesDocuments CashDocument(TDbConnection& c, int invoiceId)
{
    TDbQuery owner(c, QStringLiteral("SELECT id_firma FROM faktura WHERE id = :id"));
    SetParamId(owner, u"id", invoiceId);
    owner.Open();
    if (owner.Eof())
        return {};
    const int companyId = owner.Field(0).AsInteger();
    owner.Close();
    return ReadVatSalesDocuments(c, companyId, QStringLiteral("f.id = :id AND f.metoda_kasowa = 1"),
                                 [invoiceId](TDbQuery& q) { SetParamId(q, u"id", invoiceId); });
}

// Works without creating the schema: missing tables give false, as an unknown invoice does, and
// `invoice` is then left untouched.
bool TVatRegisterRepository::FindCashInvoice(int invoiceId, TVatCashInvoice& invoice)
{
    if (invoiceId <= 0 || !SchemaExists() || !TableExists(*FConnection, QStringLiteral("faktura")))
        return false;
    const TVatSalesDocuments found = CashDocument(*FConnection, invoiceId);
    if (found.isEmpty())
        return false;
    invoice = CashInvoiceOf(*FConnection, found.front());
    return true;
}

// The year is that of the tax point, not of the payments: an invoice delivered in December 2023
// and paid in 2024 is listed under 2023.
TVatCashInvoices TVatRegisterRepository::CashInvoices(int companyId, int year)
{
    TVatCashInvoices list;
    if (!SchemaExists() || !TableExists(*FConnection, QStringLiteral("faktura")))
        return list;
    const TVatSalesDocuments documents = ReadVatSalesDocuments(
        *FConnection, companyId,
        QStringLiteral("f.metoda_kasowa = 1 AND ") + kTaxPoint + QStringLiteral(" >= :od AND ") + kTaxPoint
            + QStringLiteral(" < :do"),
        [year](TDbQuery& q) {
            SetParamDate(q, u"od", QDate(year, 1, 1));
            SetParamDate(q, u"do", QDate(year + 1, 1, 1));
        });
    for (const TVatSalesDocument& d : documents)
        list.append(CashInvoiceOf(*FConnection, d));
    return list;
}

// Recalculates one invoice over all its months at once, unlike the import, which covers all
// invoices of one month. When the invoice is gone or no longer uses the cash method, the desired
// list stays empty and its stored entries in open months are removed, except those corrected by
// hand.
void TVatRegisterRepository::RefreshCashInvoice(TVatRegisterImportResult& result, int invoiceId)
{
    CreateSchema();
    RunInTransaction(*FConnection, [&] {
        const TVatSalesDocuments found = CashDocument(*FConnection, invoiceId);
        const TVatRegisterEntries stored = ReadEntries(
            QStringLiteral("id_faktura = :id AND zrodlo = :zrodlo"), [&](TDbQuery& q) {
                SetParamId(q, u"id", invoiceId);
                // The zrodlo column holds the enum value plus one.
                SetParamInteger(q, u"zrodlo", int(vrsSalesInvoice) + 1);
            });
        TVatRegisterEntries desired;
        if (!found.isEmpty()) {
            const TVatSalesDocument& d = found.front();
            QStringList left;
            const TJpkAmounts amounts = VatSalesAmounts(d, left);
            const QDate restDay = CashMethodRestDay(d.TaxPointDay());
            // The status counts only once the 180th day has come.
            const bool active = restDay.isValid() && MonthKey(restDay) <= MonthKey(Clock::Today())
                ? BuyerActiveOn(*FConnection, FBuyerStatusChecker.get(), d, result.Warnings)
                : true;
            for (const TVatCashShare& share : SalesCashShares(d, amounts, active)) {
                TVatRegisterEntry e = VatSalesEntry(d, share.Year, share.Month);
                e.Amounts = share.Amounts;
                e.PaymentDate = share.PaymentDate;
                if (e.CounterpartyName.trimmed().isEmpty())
                    e.CounterpartyName = QStringLiteral("brak");
                desired.append(e);
            }
        }
        // Month by month: a locked month keeps what it has.
        QMap<int, std::pair<TVatRegisterEntries, TVatRegisterEntries>> months;
        // Each month gets a pair: first what is stored, second what is wanted. The map is sorted
        // by the month key, so months are worked through from the earliest on.
        for (const TVatRegisterEntry& e : stored)
            months[MonthKey(e.Year, e.Month)].first.append(e);
        for (const TVatRegisterEntry& e : desired)
            months[MonthKey(e.Year, e.Month)].second.append(e);
        TVatRegisterSync sync(*FConnection, result);
        for (auto it = months.cbegin(); it != months.cend(); ++it) {
            const int year = it.key() / 12, month = it.key() % 12 + 1;
            // A month is in the map only because an entry was appended to it, so when the stored
            // list is empty the wanted one is not and front() is valid.
            const int companyId = !it->first.isEmpty() ? it->first.front().CompanyId : it->second.front().CompanyId;
            const TVatPeriodLock lock = PeriodLock(companyId, year, month);
            if (lock != vplOpen) {
                // The warning appears only when the locked month would really change; a month that
                // already agrees is passed over in silence.
                if (VatRegisterSyncChanges(it->first, it->second))
                    result.Warnings << Format("Ewidencja VAT za %.2d.%d nie została przeliczona: %s", month, year,
                                              LockedMessage(lock, year, month));
                continue;
            }
            // When a payment moves from June to July, June has a stored entry with nothing wanted
            // and July the reverse, so the move becomes a removal and an insert.
            sync.Apply(it->first, it->second);
        }
    });
}

// The result tells whether the status could be established, not whether the buyer is active; that
// is in the message. The stored answer is passed over and the registry asked again, and a failed
// check leaves the earlier answer in place. Register entries are not recalculated here.
bool TVatRegisterRepository::CheckBuyerStatus(int invoiceId, QString& message)
{
    message.clear();
    CreateSchema();
    const TVatSalesDocuments found = CashDocument(*FConnection, invoiceId);
    if (found.isEmpty()) {
        message = QStringLiteral("Faktura nie jest rozliczana metodą kasową.");
        return false;
    }
    QStringList warnings;
    const bool active = BuyerActiveOn(*FConnection, FBuyerStatusChecker.get(), found.front(), warnings, true);
    // BuyerActiveOn returns false both for "not active" and for "unknown"; only the warning tells
    // them apart.
    if (!warnings.isEmpty()) {
        message = warnings.join(u' ');
        return false;
    }
    message = Format("Faktura %s: nabywca %s czynnym podatnikiem VAT na dzień %s.", found.front().Number,
                     active ? QStringLiteral("był") : QStringLiteral("nie był"),
                     FormatDatePl(found.front().TaxPointDay()));
    return true;
}

} // namespace vendaro
