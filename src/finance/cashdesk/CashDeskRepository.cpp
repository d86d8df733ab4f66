/*
 * Keeps the cash desks of one company in the database and works out how much cash a desk holds on
 * a given day and up to which day it is closed. Reads take both the column list and the row reader
 * from DeskRows. A save runs Normalized, Validate, the symbol check and, for an existing desk,
 * CheckDeskChange, then WriteDesk in a transaction, and ends by reading the desk back. The current
 * balance is not stored with the desk: it is summed from the opening balance and the documents on
 * each call, so a change to either shows in the next answer.
 */
#include "finance/cashdesk/CashDeskRepository.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "core/db/DbDialect.h"
#include "core/db/DbParams.h"
#include "finance/cashdesk/CashDeskInternal.h"
#include "finance/cashdesk/CashDeskRows.h"
#include "finance/cashdesk/CashDeskSchema.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"
#include "purchases/invoices/PurchaseRepository.h"
#include "sales/invoices/InvoiceRepository.h"

namespace vendaro {

using namespace cashdesk;

namespace cashdesk {

// Tells whether a database error comes from one particular unique index, so that a caller can
// replace it with a readable message. SQLite names the table and columns instead of the index, as
// in "UNIQUE constraint failed: kasa.symbol", which is why both spellings are passed.
bool ViolatesIndex(const EDatabaseError& e, const QString& index, const QString& sqliteColumns)
{
    // The index name in the text is enough even when the driver has not classified the error as a
    // unique violation.
    if (!e.IsUniqueViolation() && !e.DriverText().contains(index, Qt::CaseInsensitive))
        return false;
    // A unique violation of some other index ends as false here, and the caller is expected to
    // pass that error on.
    return e.DriverText().contains(index, Qt::CaseInsensitive)
        || e.DriverText().contains(sqliteColumns, Qt::CaseInsensitive);
}

} // namespace cashdesk

namespace {

// Also the answer for a desk of another company, since FindDesk filters by id_firma.
const QString kDeskNotFound = QStringLiteral("Kasa o identyfikatorze %d nie istnieje w tej firmie.");
const QString kSymbolTaken = QStringLiteral("Symbol %s ma już inna kasa firmy - podaj inny symbol.");

QString DeskSelect()
{
    // The column list comes from the same map that later reads the row, so the two cannot drift
    // apart when a column is added.
    return QStringLiteral("SELECT ") + DeskRows().ColumnList() + QStringLiteral(" FROM kasa");
}

TCashDesk Normalized(const TCashDesk& desk, int companyId)
{
    // Works on a copy, so the caller's desk stays as typed if the save is refused. The company is
    // always the store's own, whatever the record says. Upper-casing matters for uniqueness: " kg1
    // " and "KG1" become the same symbol before the check in SaveDesk.
    TCashDesk d = desk;
    d.CompanyId = companyId;
    d.Name = desk.Name.trimmed();
    d.ReceiptPattern = desk.ReceiptPattern.trimmed();
    d.PaymentPattern = desk.PaymentPattern.trimmed();
    d.ReportPattern = desk.ReportPattern.trimmed();
    d.Symbol = desk.Symbol.trimmed().toUpper();
    d.CurrencyCode = desk.Currency();
    return d;
}

} // namespace

TCashDeskRepository::TCashDeskRepository(TDbConnection* connection, int companyId)
    : FConnection(connection), FCompanyId(companyId)
{
    // Both checks come before the first use of the connection below. The pointer is kept but not
    // owned, so the connection must outlive the store.
    if (!connection)
        throw EArgumentNilError(QStringLiteral("Kasa gotówkowa wymaga połączenia z bazą danych."));
    if (companyId < 1)
        throw ECashDeskError(QStringLiteral("Wybierz firmę - kasa gotówkowa dotyczy wybranej firmy."));
    FIsSqlServer = IsSqlServerConnection(*connection);
    FInvoices = std::make_unique<TInvoiceRepository>(connection, companyId);
    FPurchases = std::make_unique<TPurchaseRepository>(connection, companyId);
}

std::unique_ptr<TCashDeskRepository> TCashDeskRepository::CreateReadOnly(TDbConnection* connection, int companyId)
{
    // Returns an ordinary store; reading only is the caller's undertaking, and no method is
    // switched off.
    return std::make_unique<TCashDeskRepository>(connection, companyId);
}

// Defined here because the header only forward-declares the invoice and purchase repositories, and
// unique_ptr needs their full types to delete them.
TCashDeskRepository::~TCashDeskRepository() = default;

// --- schema --------------------------------------------------------------------------------

bool TCashDeskRepository::SchemaExists()
{
    return TableExists(*FConnection, QStringLiteral("kasa")) && TableExists(*FConnection, QStringLiteral("kasa_dokument"))
        && TableExists(*FConnection, QStringLiteral("kasa_raport"));
}

void TCashDeskRepository::CreateSchema() { EnsureCashDeskTables(*FConnection); }

// --- desks ---------------------------------------------------------------------------------

TCashDesks TCashDeskRepository::GetDesks(bool activeOnly)
{
    TDbQuery q(*FConnection, DeskSelect() + QStringLiteral(" WHERE id_firma = :id_firma")
                                 + (activeOnly ? QStringLiteral(" AND aktywna = 1") : QString())
                                 + QStringLiteral(" ORDER BY symbol, id"));
    SetParamInteger(q, u"id_firma", FCompanyId);
    TCashDesks desks;
    for (q.Open(); !q.Eof(); q.Next())
        desks.append(DeskRows().Read(q));
    return desks;
}

bool TCashDeskRepository::FindDesk(int id, TCashDesk& desk)
{
    TDbQuery q(*FConnection, DeskSelect() + QStringLiteral(" WHERE id = :id AND id_firma = :id_firma"));
    SetParamInteger(q, u"id", id);
    SetParamInteger(q, u"id_firma", FCompanyId);
    q.Open();
    // A desk that is not found leaves an empty record in the output, not the caller's old values.
    desk = q.Eof() ? TCashDesk{} : DeskRows().Read(q);
    return !q.Eof();
}

TCashDesk TCashDeskRepository::LoadDesk(int id)
{
    TCashDesk desk;
    if (!FindDesk(id, desk))
        throw ECashDeskError(Format(kDeskNotFound, id));
    return desk;
}

int TCashDeskRepository::CountRows(const QString& sql, int deskId)
{
    // The statement passed in must call its count "ile" and take :id_kasa as its only parameter.
    TDbQuery q(*FConnection, sql);
    SetParamInteger(q, u"id_kasa", deskId);
    q.Open();
    return q.Eof() ? 0 : q.FieldByName(u"ile").AsInteger();
}

bool TCashDeskRepository::DeskHasDocuments(int deskId)
{
    return CountRows(QStringLiteral("SELECT COUNT(*) AS ile FROM kasa_dokument WHERE id_kasa = :id_kasa"), deskId) > 0;
}

bool TCashDeskRepository::DeskHasReports(int deskId)
{
    return CountRows(QStringLiteral("SELECT COUNT(*) AS ile FROM kasa_raport WHERE id_kasa = :id_kasa"), deskId) > 0;
}

QString TCashDeskRepository::DeskInsertSql(TDbDialect dialect)
{
    return DeskRows().InsertSql(QStringLiteral("kasa"), dialect, true);
}

void TCashDeskRepository::CheckDeskChange(const TCashDesk& desk, const TCashDesk& stored)
{
    // Balances add up document amounts without looking at their currency, so a desk that changed
    // currency would mix two currencies in one sum.
    if (desk.Currency() != stored.Currency() && DeskHasDocuments(desk.Id))
        throw ECashDeskError(
            QStringLiteral("Waluty kasy z dowodami nie można zmienić - załóż nową kasę w tej walucie."));
    // Reports store their own opening and closing balances, which would no longer follow from the
    // desk if its starting point moved.
    if ((desk.OpeningDate != stored.OpeningDate || desk.OpeningBalance != stored.OpeningBalance)
        && DeskHasReports(desk.Id))
        throw ECashDeskError(QStringLiteral("Dzień rozpoczęcia ewidencji i stan początkowy kasy można zmienić tylko "
                                            "przed pierwszym raportem kasowym."));
    // Only a later start can leave documents outside the period. Moving it from 1 to 10 March is
    // refused if there is a KP of 5 March, while a document of 10 March itself is no obstacle.
    if (desk.OpeningDate > stored.OpeningDate) {
        TDbQuery q(*FConnection, QStringLiteral("SELECT COUNT(*) AS ile FROM kasa_dokument WHERE id_kasa = :id_kasa "
                                                "AND data < :data"));
        SetParamInteger(q, u"id_kasa", desk.Id);
        SetParamDate(q, u"data", desk.OpeningDate);
        q.Open();
        if (q.FieldByName(u"ile").AsInteger() > 0)
            throw ECashDeskError(QStringLiteral("Kasa ma dowody sprzed nowego dnia rozpoczęcia ewidencji."));
    }
}

void TCashDeskRepository::SaveDesk(TCashDesk& desk, const QString& userName)
{
    TCashDesk d = Normalized(desk, FCompanyId);
    const QString problem = d.Validate();
    if (!problem.isEmpty())
        throw ECashDeskError(problem);
    {
        // Gives the readable message in the usual case; the unique index handled in the catch
        // below covers two stations saving at once. A desk being edited is excluded by its own id,
        // and a new one has id 0.
        TDbQuery q(*FConnection, QStringLiteral("SELECT COUNT(*) AS ile FROM kasa WHERE id_firma = :id_firma AND "
                                                "symbol = :symbol AND id <> :id"));
        SetParamInteger(q, u"id_firma", FCompanyId);
        SetParamText(q, u"symbol", d.Symbol);
        SetParamInteger(q, u"id", d.Id);
        q.Open();
        if (q.FieldByName(u"ile").AsInteger() > 0)
            throw ECashDeskError(Format(kSymbolTaken, d.Symbol));
    }
    TCashDesk stored;
    if (d.Id != 0) {
        // Read before the transaction starts; a change made by someone else in between is caught
        // by the version condition in WriteDesk.
        stored = LoadDesk(d.Id);
        CheckDeskChange(d, stored);
    }
    const QString user = Cut(userName, 100);
    try {
        RunInTransaction(*FConnection, [&] { WriteDesk(d, d.Id != 0 ? &stored : nullptr, user); });
    } catch (const EDatabaseError& e) {
        // Another station saved a desk with this symbol after the check above.
        if (ViolatesIndex(e, QStringLiteral("uq_kasa_symbol"), QStringLiteral("kasa.symbol")))
            throw ECashDeskError(Format(kSymbolTaken, d.Symbol));
        throw;
    }
    // The caller's record is replaced only here, after the write has succeeded, and so receives
    // the new id, version and stamps.
    desk = LoadDesk(d.Id);
}

void TCashDeskRepository::WriteDesk(TCashDesk& d, const TCashDesk* stored, const QString& user)
{
    const QDateTime stamp = Clock::Now();
    if (stored) {
        // The new version goes into a copy because d.Version is still needed for the WHERE clause.
        // With version 4 in hand the row is written as 5, but only if the table still holds 4.
        TCashDesk row = d;
        row.ModifiedBy = user;
        row.ModifiedAt = stamp;
        row.Version = d.Version + 1;
        TDbQuery q(*FConnection, DeskRows().UpdateSql(QStringLiteral("kasa"),
                                                      QStringLiteral("id = :id AND id_firma = :id_firma AND wersja = "
                                                                     ":wersja_poprzednia")));
        DeskRows().Bind(q, row);
        SetParamInteger(q, u"wersja_poprzednia", d.Version);
        // No row updated means that the desk was changed or deleted since the caller read it.
        if (q.ExecSQL() == 0)
            throw ECashDeskConflict(
                Format(QStringLiteral("Kasę %s zmienił inny użytkownik - wczytaj ją ponownie."), stored->Describe()));
        // Raising the opening balance lifts every later day, so only a lower one needs the check.
        // It must follow the UPDATE, because BalanceBefore reads the opening balance from the
        // table. With a KW of 450 on the first day, lowering 500 to 400 gives -50 and is refused.
        if (d.OpeningBalance < stored->OpeningBalance)
            CheckBalance(d, d.OpeningDate);
        return;
    }
    d.CreatedBy = user;
    d.ModifiedBy = user;
    d.CreatedAt = stamp;
    d.ModifiedAt = stamp;
    d.Version = 1;
    TDbQuery q(*FConnection, DeskInsertSql(SqlDialect()));
    DeskRows().Bind(q, d);
    // SaveDesk needs the new id in d to read the desk back.
    d.Id = int(ExecInsertReturningId(q));
}

void TCashDeskRepository::DeleteDesk(int id)
{
    // Also proves that the desk belongs to this company, which the counter DELETE below does not
    // check itself.
    const TCashDesk desk = LoadDesk(id);
    if (DeskHasDocuments(id) || DeskHasReports(id))
        throw ECashDeskError(Format(QStringLiteral("Kasa %s ma dowody albo raporty kasowe - nie można jej usunąć; "
                                                   "oznacz ją jako nieaktywną."),
                                    desk.Describe()));
    RunInTransaction(*FConnection, [&] {
        TDbQuery counters(*FConnection, QStringLiteral("DELETE FROM kasa_licznik WHERE id_kasa = :id_kasa"));
        SetParamInteger(counters, u"id_kasa", id);
        counters.ExecSQL();
        TDbQuery row(*FConnection, QStringLiteral("DELETE FROM kasa WHERE id = :id AND id_firma = :id_firma"));
        SetParamInteger(row, u"id", id);
        SetParamInteger(row, u"id_firma", FCompanyId);
        row.ExecSQL();
    });
}

// --- balances and the closed period --------------------------------------------------------

Money TCashDeskRepository::BalanceBefore(int deskId, const QDate& day)
{
    // The opening balance counts for any day asked, even one before the opening date.
    const TCashDesk desk = LoadDesk(deskId);
    // One signed sum over the desk's day index; grouping by kind would lead the
    // planner to the number index and through every document of the desk.
    TDbQuery q(*FConnection, QStringLiteral("SELECT SUM(CASE WHEN rodzaj = 2 THEN -kwota ELSE kwota END) AS zmiana FROM "
                                            "kasa_dokument WHERE id_kasa = :id_kasa AND data < :data"));
    SetParamInteger(q, u"id_kasa", deskId);
    SetParamDate(q, u"data", day);
    q.Open();
    Money balance = desk.OpeningBalance;
    if (!q.Eof())
        balance += ReadSum(q.Field(0));
    return balance;
}

// Includes the day itself. With an opening balance of 100, a KP of 50 on 3 May and a KW of 30 on 4
// May, BalanceBefore for 4 May gives 150 and BalanceAt gives 120.
Money TCashDeskRepository::BalanceAt(int deskId, const QDate& day) { return BalanceBefore(deskId, day.addDays(1)); }

QDate TCashDeskRepository::ClosedUntil(int deskId)
{
    // Only reports with state code 2 count, so a report that is not closed locks no days.
    TDbQuery q(*FConnection,
               QStringLiteral("SELECT MAX(data_do) AS data_do FROM kasa_raport WHERE id_kasa = :id_kasa AND stan = 2"));
    SetParamInteger(q, u"id_kasa", deskId);
    q.Open();
    // MAX over no rows still returns one row, holding NULL, so the end-of-data test alone would
    // not be enough.
    return q.Eof() || q.Field(0).IsNull() ? QDate() : ReadDay(q.Field(0));
}

void TCashDeskRepository::RequireOpenDay(const TCashDesk& desk, const QDate& day)
{
    const QDate closed = ClosedUntil(desk.Id);
    // The closing day itself is locked: with a report closed to 31 January, 31 January is refused
    // and 1 February passes. A null date means nothing is closed.
    if (closed.isValid() && !(closed < day))
        throw ECashDeskError(Format(QStringLiteral("Dzień %s jest w zamkniętym raporcie kasowym kasy %s - dowodów z "
                                                   "tego okresu nie można dodawać, zmieniać ani usuwać."),
                                    FormatDatePl(day), desk.Describe()));
}

void TCashDeskRepository::CheckBalance(const TCashDesk& desk, const QDate& firstDay)
{
    // Days before the opening date are not judged, but BalanceBefore still carries their documents
    // into the starting balance.
    const QDate start = desk.OpeningDate.isValid() && desk.OpeningDate > firstDay ? desk.OpeningDate : firstDay;
    Money balance = BalanceBefore(desk.Id, start);
    // Captures the balance by reference, so the message shows the amount at the moment of failure.
    const auto fail = [&](const QDate& day) {
        throw ECashDeskError(Format(QStringLiteral("Stan kasy %s na koniec dnia %s byłby ujemny (%s) - wypłaty "
                                                   "przekraczają gotówkę w kasie."),
                                    desk.Describe(), FormatDatePl(day), CashAmountText(balance, desk.Currency())));
    };
    // Only the end of each day counts: a KW early in a day may wait for the KP
    // of that day. The database gives each day's KP less KW in the order of
    // the desk's day index (days are stored as their midnight; a stray time
    // makes a group of its own, added to its day below), so a desk of many
    // documents is read in one row a day. Nothing is compared there.
    TDbQuery q(*FConnection, QStringLiteral("SELECT data, SUM(CASE WHEN rodzaj = 2 THEN -kwota ELSE kwota END) AS "
                                            "zmiana FROM kasa_dokument WHERE id_kasa = :id_kasa AND data >= :data "
                                            "GROUP BY data ORDER BY data"));
    SetParamInteger(q, u"id_kasa", desk.Id);
    SetParamDate(q, u"data", start);
    QDate previous;
    for (q.Open(); !q.Eof(); q.Next()) {
        const QDate day = ReadDay(q.Field(0));
        // A day is judged only when the next one begins, after all its groups are added. From 100,
        // a KW of 150 and a KP of 80 on the same day end at 30 and pass.
        if (previous.isValid() && day != previous && balance < Money())
            fail(previous);
        balance += ReadSum(q.Field(1));
        previous = day;
    }
    // The last day has no successor to trigger the test in the loop. Without any documents from
    // the start day on, the carried balance is judged for that day. Days without documents need no
    // test, as their balance does not change.
    if (balance < Money())
        fail(previous.isValid() ? previous : start);
}

} // namespace vendaro
