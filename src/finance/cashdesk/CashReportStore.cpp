// The cash reports of the store: an unbroken chain of day ranges per desk, the
// last one possibly open; closing one closes its days for documents.
#include "base/Clock.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "core/db/DbParams.h"
#include "core/db/RowMap.h"
#include "finance/cashdesk/CashDeskInternal.h"
#include "finance/cashdesk/CashDeskRepository.h"
#include "finance/cashdesk/CashDeskRows.h"
#include "finance/cashdesk/CashNumberPattern.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"

namespace vendaro {

using namespace cashdesk;

namespace {

const QString kReportNotFound = QStringLiteral("Raport kasowy o identyfikatorze %d nie istnieje w tej firmie.");
const QString kReportChanged = QStringLiteral("Raport kasowy %s zmienił inny użytkownik - wczytaj go ponownie.");
const QString kReportTaken =
    QStringLiteral("Raport kasowy tej kasy utworzył w tej chwili inny użytkownik - zapisz ponownie.");
// NewReport refuses a report that ends after this day.
const QDate kLastDay(2099, 12, 31);

// The desk's report that starts next after (later = true) or before the report.
bool Neighbour(const TCashReports& reports, const TCashReport& report, bool later, TCashReport& found)
{
    // QueryReports orders a desk's reports by data_od ascending, so with later = true the first
    // match is the nearest following report.
    for (const TCashReport& r : reports) {
        if (r.Id == report.Id)
            continue;
        if (later ? r.DateFrom > report.DateFrom : r.DateFrom < report.DateFrom) {
            found = r;
            return true;
        }
    }
    return false;
}

} // namespace

// Common read path of all report lookups: it limits the rows to the company, orders them by desk
// and start day, and refreshes the open ones. The condition is joined with AND and without
// brackets, so a condition containing OR must bring its own. The binder sets only the caller's
// parameters; id_firma is bound here.
TCashReports TCashDeskRepository::QueryReports(const QString& condition, const TBinder& binder)
{
    TDbQuery q(*FConnection, QStringLiteral("SELECT ") + ReportRows().ColumnList()
                                 + QStringLiteral(" FROM kasa_raport WHERE id_firma = :id_firma")
                                 + (condition.isEmpty() ? QString() : QStringLiteral(" AND ") + condition)
                                 + QStringLiteral(" ORDER BY id_kasa, data_od"));
    SetParamInteger(q, u"id_firma", FCompanyId);
    if (binder)
        binder(q);
    TCashReports reports;
    for (q.Open(); !q.Eof(); q.Next())
        reports.append(ReportRows().Read(q));
    // The rows are read to the end and the query closed first, because the refresh below runs
    // further queries on the same connection.
    q.Close();
    // An open report always shows the figures of the documents as they are now.
    QHash<int, TCashDesk> desks;
    for (TCashReport& r : reports) {
        // A closed report keeps the figures CloseReport stored, whatever is computed later.
        if (r.IsClosed())
            continue;
        if (!desks.contains(r.DeskId)) {
            TCashDesk desk;
            // Without its desk the report stays in the result with the figures read from its row.
            if (!FindDesk(r.DeskId, desk))
                continue;
            desks.insert(r.DeskId, desk);
        }
        RecalculateReport(r, desks.value(r.DeskId));
    }
    return reports;
}

// Fills the balances, sums and counts of the report from the documents in its day range. It
// changes only the object passed in; CloseReport and NewReport write the result to the database
// themselves. DeskId, DateFrom and DateTo must be set before the call, although the desk id used
// is that of the desk argument.
void TCashDeskRepository::RecalculateReport(TCashReport& report, const TCashDesk& desk)
{
    report.OpeningBalance = BalanceBefore(desk.Id, report.DateFrom);
    report.Receipts = Money();
    report.Payments = Money();
    report.ReceiptCount = 0;
    report.PaymentCount = 0;
    // Per kind without grouping by it: the desk's day index serves the range.
    TDbQuery q(*FConnection, QStringLiteral("SELECT SUM(CASE WHEN rodzaj = 2 THEN 0 ELSE 1 END) AS liczba_kp, "
                                            "SUM(CASE WHEN rodzaj = 2 THEN 1 ELSE 0 END) AS liczba_kw, SUM(CASE WHEN "
                                            "rodzaj = 2 THEN 0 ELSE kwota END) AS przychody, SUM(CASE WHEN rodzaj = 2 "
                                            "THEN kwota ELSE 0 END) AS rozchody FROM kasa_dokument WHERE id_kasa = "
                                            ":id_kasa AND data >= :data_od AND data < :data_do"));
    SetParamInteger(q, u"id_kasa", desk.Id);
    SetParamDate(q, u"data_od", report.DateFrom);
    // The upper bound is exclusive: a report ending 31 March binds 1 April, so documents that
    // carry a time on the last day still count.
    SetParamDate(q, u"data_do", report.DateTo.addDays(1));
    q.Open();
    // Sums without GROUP BY give one row even when the range holds no documents; its values are
    // then NULL.
    if (!q.Eof()) {
        report.ReceiptCount = q.Field(0).AsInteger();
        report.PaymentCount = q.Field(1).AsInteger();
        report.Receipts = ReadSum(q.Field(2));
        report.Payments = ReadSum(q.Field(3));
    }
    // Opening 200.00, receipts 150.00 and payments 80.00 close at 270.00.
    report.ClosingBalance = report.OpeningBalance + report.Receipts - report.Payments;
}

TCashReports TCashDeskRepository::GetReports(int deskId)
{
    return QueryReports(QStringLiteral("id_kasa = :id_kasa"),
                        [&](TDbQuery& q) { SetParamInteger(q, u"id_kasa", deskId); });
}

// When nothing is found the report is reset to an empty one, so no data of an earlier search stays
// in it.
bool TCashDeskRepository::FindReport(int id, TCashReport& report)
{
    const TCashReports found =
        QueryReports(QStringLiteral("id = :id"), [&](TDbQuery& q) { SetParamInteger(q, u"id", id); });
    report = found.isEmpty() ? TCashReport{} : found.first();
    return !found.isEmpty();
}

TCashReport TCashDeskRepository::LoadReport(int id)
{
    TCashReport report;
    if (!FindReport(id, report))
        throw ECashDeskError(Format(kReportNotFound, id));
    return report;
}

// The last report is the one with the greatest start day. The id_kasa parameter stands twice in
// the condition, for the outer query and for the subquery, and is bound by one call.
bool TCashDeskRepository::LastReport(int deskId, TCashReport& report)
{
    const TCashReports found = QueryReports(
        QStringLiteral("id_kasa = :id_kasa AND data_od = (SELECT MAX(data_od) FROM kasa_raport WHERE id_kasa = "
                       ":id_kasa)"),
        [&](TDbQuery& q) { SetParamInteger(q, u"id_kasa", deskId); });
    report = found.isEmpty() ? TCashReport{} : found.first();
    return !found.isEmpty();
}

// Keeps the chain without gaps or overlaps: after a report ending 31 January the next one starts 1
// February. The first report of a desk starts on the desk's opening date.
QDate TCashDeskRepository::NextReportStart(int deskId)
{
    TCashReport last;
    if (LastReport(deskId, last))
        return last.DateTo.addDays(1);
    return LoadDesk(deskId).OpeningDate;
}

QDate TCashDeskRepository::ProposedReportEnd(int deskId)
{
    // Only a suggestion made from the desk's report period; NewReport accepts any end day from the
    // start day up to kLastDay.
    return CashReportPeriodEnd(LoadDesk(deskId).ReportPeriod, NextReportStart(deskId));
}

int TCashDeskRepository::InsertReport(const TCashReport& report)
{
    TCashReport row = report;
    // 40 is also CashNumberMaxLength, which the pattern check applies to a sample with sequence
    // number 99999.
    row.Number = Cut(report.Number, 40);
    TDbQuery q(*FConnection, ReportRows().InsertSql(QStringLiteral("kasa_raport"), SqlDialect(), true));
    ReportRows().Bind(q, row);
    return int(ExecInsertReturningId(q));
}

// Appends a report to the desk's chain. The caller chooses only the last day; the start follows
// from the chain and the number from the desk's pattern and counter. The new report is read back
// after the transaction and returned as stored.
TCashReport TCashDeskRepository::NewReport(int deskId, const QDate& lastDay, const QString& userName)
{
    const TCashDesk desk = LoadDesk(deskId);
    const QString user = Cut(userName, 100);
    int id = 0;
    try {
        // The chain is read and extended under one write lock.
        RunInTransaction(*FConnection, [&] {
            TCashReport last;
            // A new report may follow only a closed one. Together with the rule in ReopenReport
            // this leaves at most the last report of a desk open.
            if (LastReport(deskId, last) && !last.IsClosed())
                throw ECashDeskError(Format(QStringLiteral("Kasa %s ma otwarty raport %s - zamknij go albo usuń przed "
                                                           "utworzeniem następnego."),
                                            desk.Describe(), last.Number));
            const QDate start = NextReportStart(deskId);
            // An end equal to the start is allowed and makes a report of one day.
            if (lastDay < start)
                throw ECashDeskError(
                    Format(QStringLiteral("Raport kasowy zaczyna się %s - podaj koniec raportu nie wcześniejszy."),
                           FormatDatePl(start)));
            if (lastDay > kLastDay)
                throw ECashDeskError(QStringLiteral("Koniec raportu kasowego jest za późny."));
            TCashReport report;
            report.CompanyId = FCompanyId;
            report.DeskId = deskId;
            report.DateFrom = start;
            report.DateTo = lastDay;
            report.State = crsOpen;
            // Needs the desk and both dates set above; the figures are stored with the new row.
            RecalculateReport(report, desk);
            const QDateTime stamp = Clock::Now();
            // Reports are numbered per year, by their last day: one running from 29 December 2025
            // to 4 January 2026 gets key 202600 and a number of 2026.
            report.NumberingKey = lastDay.year() * 100;
            report.SequenceNo = NextNumber(deskId, CashReportCounterKind, report.NumberingKey);
            report.Number = FormatCashNumber(desk.ReportPattern, desk.Symbol, lastDay, report.SequenceNo);
            report.CreatedBy = user;
            report.ModifiedBy = user;
            report.CreatedAt = stamp;
            report.ModifiedAt = stamp;
            report.Version = 1;
            id = InsertReport(report);
        });
    } catch (const EDatabaseError& e) {
        // A clash on the report number, the start day or the counter row means another station
        // extended the chain or took the number first. That becomes a conflict the user can answer
        // by saving again; other database errors pass on unchanged.
        if (ViolatesIndex(e, QStringLiteral("uq_kasa_raport_numer"), QStringLiteral("kasa_raport.klucz_numeracji"))
            || ViolatesIndex(e, QStringLiteral("uq_kasa_raport_data_od"), QStringLiteral("kasa_raport.data_od"))
            || ViolatesIndex(e, QStringLiteral("uq_kasa_licznik"), QStringLiteral("kasa_licznik.id_kasa")))
            throw ECashDeskConflict(kReportTaken);
        throw;
    }
    return LoadReport(id);
}

// Pairs each document of the report's days with the desk balance after it. The balance is computed
// from the documents, for closed reports too, not from the stored opening balance.
TCashReportLines TCashDeskRepository::ReportLines(const TCashReport& report)
{
    TCashReportLines lines;
    Money balance = BalanceBefore(report.DeskId, report.DateFrom);
    for (const TCashDocument& d :
         GetDocuments(TCashDocumentFilter::Create(report.DeskId, report.DateFrom, report.DateTo), false)) {
        // The running balance follows the order in which GetDocuments returns the documents. From
        // 100.00, signed amounts of +50.00 and -30.00 give lines with 150.00 and 120.00.
        balance += d.SignedAmount();
        lines.append({d, balance});
    }
    return lines;
}

void TCashDeskRepository::CloseReport(int id, const QString& userName)
{
    const QString user = Cut(userName, 100);
    // Recalculating and writing under one write lock: a document saved by
    // another station either lands before (and is counted) or sees the day closed.
    RunInTransaction(*FConnection, [&] {
        // Loaded inside the transaction, so the state, the version and the figures checked below
        // belong to the same moment.
        TCashReport report = LoadReport(id);
        const TCashDesk desk = LoadDesk(report.DeskId);
        if (report.IsClosed())
            throw ECashDeskError(Format(QStringLiteral("Raport kasowy %s jest już zamknięty."), report.Number));
        // Reports are closed in the order of their days, because the opening balance of this one
        // rests on everything before it.
        for (const TCashReport& r : GetReports(report.DeskId))
            if (r.DateFrom < report.DateFrom && !r.IsClosed())
                throw ECashDeskError(Format(QStringLiteral("Najpierw zamknij wcześniejszy raport kasowy %s."), r.Number));
        RecalculateReport(report, desk);
        // A closing balance of exactly zero passes; only a negative one stops the closing, before
        // anything is written.
        if (report.ClosingBalance < Money())
            throw ECashDeskError(Format(QStringLiteral("Stan końcowy raportu %s jest ujemny (%s) - popraw dowody kasowe."),
                                        report.Number, CashAmountText(report.ClosingBalance, desk.Currency())));
        const QDateTime now = Clock::Now();
        // The statement writes stan = 2 itself, since report.State still says open when it is
        // bound. Its conditions on wersja and stan let it hit only the row as it was loaded.
        TDbQuery q(*FConnection,
                   QStringLiteral("UPDATE kasa_raport SET stan_poczatkowy = :stan_poczatkowy, przychody = :przychody, "
                                  "rozchody = :rozchody, stan_koncowy = :stan_koncowy, liczba_kp = :liczba_kp, "
                                  "liczba_kw = :liczba_kw, stan = 2, zamknal = :zamknal, zmienil = :zmienil, "
                                  "data_zamkniecia = :data_zamkniecia, data_modyfikacji = :data_modyfikacji, wersja = "
                                  "wersja + 1 WHERE id = :id AND id_firma = :id_firma AND wersja = :wersja AND stan = 1"));
        report.ClosedBy = user;
        report.ModifiedBy = user;
        report.ClosedAt = now;
        report.ModifiedAt = now;
        ReportRows().Bind(q, report);
        // No row updated means the report was changed, closed or deleted after it was loaded; the
        // exception leaves the transaction without closing anything.
        if (q.ExecSQL() == 0)
            throw ECashDeskConflict(Format(kReportChanged, report.Number));
    });
}

// Returns a closed report to the open state under its old number. The stored sums stay in the row,
// but from then on QueryReports replaces them with fresh ones on each read.
void TCashDeskRepository::ReopenReport(int id, const QString& userName)
{
    const TCashReport report = LoadReport(id);
    if (!report.IsClosed())
        throw ECashDeskError(Format(QStringLiteral("Raport kasowy %s jest otwarty."), report.Number));
    TCashReport later;
    // A later report takes its opening balance from the days before it, so changing documents
    // under it would put its stored figures out of step.
    if (Neighbour(GetReports(report.DeskId), report, true, later))
        throw ECashDeskError(Format(QStringLiteral("Ponownie otworzyć można tylko ostatni raport kasowy kasy - najpierw "
                                                   "usuń albo otwórz raport %s."),
                                    later.Number));
    // With stan = 2 in the condition, a report that has meanwhile been reopened or deleted updates
    // no row and ends in the conflict below.
    TDbQuery q(*FConnection, QStringLiteral("UPDATE kasa_raport SET stan = 1, zamknal = NULL, data_zamkniecia = NULL, "
                                            "zmienil = :zmienil, data_modyfikacji = :data_modyfikacji, wersja = wersja "
                                            "+ 1 WHERE id = :id AND id_firma = :id_firma AND stan = 2"));
    SetParamText(q, u"zmienil", Cut(userName, 100));
    SetParamDate(q, u"data_modyfikacji", Clock::Now());
    SetParamInteger(q, u"id", id);
    SetParamInteger(q, u"id_firma", FCompanyId);
    if (q.ExecSQL() == 0)
        throw ECashDeskConflict(Format(kReportChanged, report.Number));
}

void TCashDeskRepository::DeleteReport(int id)
{
    const TCashReport report = LoadReport(id);
    if (report.IsClosed())
        throw ECashDeskError(
            Format(QStringLiteral("Raport kasowy %s jest zamknięty - najpierw otwórz go ponownie."), report.Number));
    TCashReport later;
    // Removing a report from the middle would leave a gap in the days, as NextReportStart looks
    // only at the last report.
    if (Neighbour(GetReports(report.DeskId), report, true, later))
        throw ECashDeskError(
            Format(QStringLiteral("Usunąć można tylko ostatni raport kasowy kasy (później jest raport %s)."),
                   later.Number));
    // The row and its sequence number are given up in one transaction, so a failure in either step
    // keeps both.
    RunInTransaction(*FConnection, [&] {
        TDbQuery q(*FConnection, QStringLiteral("DELETE FROM kasa_raport WHERE id = :id AND id_firma = :id_firma"));
        SetParamInteger(q, u"id", id);
        SetParamInteger(q, u"id_firma", FCompanyId);
        q.ExecSQL();
        // Uses the key stored in the report, the same one NextNumber counted under when the report
        // was created.
        ReleaseNumber(report.DeskId, CashReportCounterKind, report.NumberingKey, report.SequenceNo);
    });
}

} // namespace vendaro
