/*
 * Stores imported statements and their operations, reads them back, and records how each operation
 * was settled, skipped or checked. Reads go through Query, which fetches the operations and then
 * adds the sums of their link rows in a second statement; some methods filter further in memory on
 * Remaining or Surplus. Marks go through UpdateSettlement or SetSettledDocumentText, which throw
 * when no row of the company matches. Changes to both an operation and its links run in one
 * transaction, with the operation updated first, because inserting a link does not check the
 * company itself.
 */
#include "finance/statements/BankStatementRepository.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "core/db/DbMigrator.h"
#include "core/db/DbParams.h"
#include "core/db/RowMap.h"
#include "finance/statements/BankStatementMaps.h"
#include "finance/statements/BankStatementSchema.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"

#include <QFileInfo>

#include <algorithm>

namespace vendaro {

namespace {

// The stored amounts as the program holds them: two places, halves away from zero.
void RoundRead(TStoredBankOperation& s)
{
    TBankOperation& o = s.Operation;
    o.Amount = RoundToGrosz(o.Amount);
    o.SplitVat = RoundToGrosz(o.SplitVat);
    o.ForeignAmount = RoundToGrosz(o.ForeignAmount);
    // The row select of Query carries no link sums; ReadLinkSums fills these two and rounds them
    // itself.
    s.CollectiveAmount = RoundToGrosz(s.CollectiveAmount);
    s.SurplusAmount = RoundToGrosz(s.SurplusAmount);
    s.WhiteList.Value = RoundToGrosz(s.WhiteList.Value);
}

// The three mappings of one operation row, their fields found once per result.
struct TStoredReader {
    // The query must already be open, since the readers look up their fields in its result.
    explicit TStoredReader(const TDbQuery& q)
        : Stored(StoredMap().Reader(q)), Operation(OperationMap().Reader(q)), WhiteList(WhiteListMap().Reader(q))
    {
    }
    // Takes the current row of the query; the three readers each fill their own part of the same
    // record.
    TStoredBankOperation Read() const
    {
        TStoredBankOperation s;
        Stored.Read(s);
        Operation.Read(s.Operation);
        WhiteList.Read(s.WhiteList);
        s.StatementNumber = s.StatementNumber.trimmed();
        s.CollectiveId = s.CollectiveId.trimmed();
        RoundRead(s);
        return s;
    }
    TRowMap<TStoredBankOperation>::TReader Stored;
    TRowMap<TBankOperation>::TReader Operation;
    TRowMap<TBankWhiteListInfo>::TReader WhiteList;
};

// The company filter stands in the SQL texts, so each query with :id_firma needs this call before
// it runs.
void BindCompany(TDbQuery& q, int companyId) { SetParamId(q, u"id_firma", companyId); }

// Expects the outer query to name wyciag_operacja "o". Rows with document id 0, such as a surplus
// booked without a document, do not count.
const QString kLinkedDocumentExists = QStringLiteral(
    "EXISTS (SELECT 1 FROM wyciag_operacja_dokument d WHERE d.id_wyciag_operacja = o.id AND d.id_dokumentu <> 0)");

// The company is checked through the operation that owns the links, so an id of another company
// deletes nothing.
const QString kDeleteLinks = QStringLiteral(
    "DELETE FROM wyciag_operacja_dokument WHERE id_wyciag_operacja = :id AND id_wyciag_operacja IN "
    "(SELECT id FROM wyciag_operacja WHERE id_firma = :id_firma)");

// Also raised when the id exists but belongs to another company: the update then finds no row
// either.
QString NotFound(int id) { return Format(QStringLiteral("Operacja o identyfikatorze %d nie istnieje w tej firmie."), id); }

QString NotSettled(int id)
{
    return Format(QStringLiteral("Operacja o identyfikatorze %d nie jest rozliczona w tej firmie."), id);
}

} // namespace

// ---- statement texts ------------------------------------------------------------------------

QString BankStatementInsertSql(TDbDialect dialect)
{
    // The last argument differs from the operation insert: Import needs the new statement's id and
    // runs this text through ExecInsertReturningId.
    return StatementMap().InsertSql(QStringLiteral("wyciag"), dialect, true);
}

// No id is asked back, because nothing in the import refers to a new operation afterwards.
QString BankOperationInsertSql(TDbDialect dialect)
{
    return OperationMap().InsertSql(QStringLiteral("wyciag_operacja"), dialect, false);
}

namespace {

// The operations with their statement's columns and `extra` columns after them.
QString OperationSelect(const QString& extra, const QString& conditions, const QString& order)
{
    // `extra` must begin with a comma and `conditions` with AND, since both are joined in as they
    // are. Conditions may use the aliases o and w; values belong in parameters set by the caller.
    QString sql = QStringLiteral("SELECT o.*, w.rachunek, w.waluta, w.numer AS wyciag_numer, w.data_od AS "
                                 "wyciag_data_od, w.data_do AS wyciag_data_do")
                  + extra
                  + QStringLiteral(" FROM wyciag_operacja o JOIN wyciag w ON w.id = o.id_wyciag WHERE o.id_firma = "
                                   ":id_firma");
    if (!conditions.isEmpty())
        sql += u' ' + conditions;
    if (!order.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + order;
    return sql;
}

} // namespace

// Gives the operations and their link sums in one statement. Query gets the same sums from
// OperationLinkSumsSql, so a change to the meaning of a sum must be made in both texts.
QString BankOperationQuerySql(const QString& conditions, const QString& order)
{
    return OperationSelect(
        QStringLiteral(
            ", (SELECT COUNT(*) FROM wyciag_operacja_dokument d WHERE d.id_wyciag_operacja = o.id AND d.id_dokumentu "
            "<> 0) AS liczba_dokumentow, "
            "(SELECT MAX(d.identyfikator_zbiorczy) FROM wyciag_operacja_dokument d WHERE d.id_wyciag_operacja = o.id) "
            "AS identyfikator_zbiorczy, "
            "(SELECT SUM(d.kwota) FROM wyciag_operacja_dokument d WHERE d.id_wyciag_operacja = o.id) AS "
            "kwota_dokumentow, "
            "(SELECT COUNT(*) FROM wyciag_operacja_dokument d WHERE d.id_wyciag_operacja = o.id AND d.nadwyzka IS "
            "NOT NULL) AS liczba_nadwyzki, "
            "(SELECT SUM(d.kwota) FROM wyciag_operacja_dokument d WHERE d.id_wyciag_operacja = o.id AND d.nadwyzka IS "
            "NOT NULL) AS kwota_nadwyzki"),
        conditions, order);
}

// ---- the repository -------------------------------------------------------------------------

TBankStatementRepository::TBankStatementRepository(TDbConnection* connection, int companyId)
    : FConnection(connection), FCompanyId(companyId)
{
    // Checked once here, so the methods use the connection without testing it again.
    if (!connection)
        throw EArgumentError(QStringLiteral("Wyciągi bankowe wymagają połączenia z bazą danych."));
    if (companyId < 1)
        throw EBankStatementRepositoryError(QStringLiteral("Wybierz firmę - wyciągi bankowe dotyczą wybranej firmy."));
}

// The migrations are registered before the global migrator is asked to run this module. It reports
// failure through a return value and a text, which become an exception here.
void TBankStatementRepository::CreateSchema()
{
    RegisterBankStatementMigrations();
    QString error;
    if (!TDbMigrator::Global().MigrateModule(*FConnection, kBankStatementMigrationModule, error))
        throw EBankStatementRepositoryError(error);
}

// Stores the operations whose key the company does not have yet and counts the rest as duplicates.
// A statement gets its own row when at least one of its operations is new.
TBankImportResult TBankStatementRepository::Import(const TBankStatements& statements, const QString& fileName,
                                                   const QString& user)
{
    TBankImportResult result;
    QStringList warnings;
    TDbConnection& c = *FConnection;
    // One transaction covers the whole file, and Commit is reached after every insert has
    // succeeded, so a failure halfway does not leave a part of the file committed.
    TDbTransaction transaction(c);
    // One prepared statement each for the whole import.
    TDbQuery lookup(c, QStringLiteral(
                           "SELECT COUNT(*) AS ile FROM wyciag_operacja WHERE id_firma = :id_firma AND klucz = :klucz"));
    BindCompany(lookup, FCompanyId);
    TDbQuery insertStatement(c, BankStatementInsertSql(c.Dialect()));
    TDbQuery insertOperation(c, BankOperationInsertSql(c.Dialect()));
    // The name without its folder is what gets stored.
    const QString file = QFileInfo(fileName).fileName();
    for (const TBankStatement& statement : statements) {
        TBankOperations fresh;
        for (const TBankOperation& operation : statement.Operations) {
            SetParamTextTrimmed(lookup, u"klucz", operation.Key, 64);
            lookup.Open();
            // Sees rows inserted earlier in this transaction too, so an operation repeated in a
            // later statement of the same file counts as a duplicate.
            const bool known = !lookup.Eof() && lookup.Field(0).AsInteger() > 0;
            // Closed so that the same prepared query can run again with the next key.
            lookup.Close();
            if (known)
                ++result.Duplicates;
            else
                fresh.append(operation);
        }
        // Checked before statements with nothing new are skipped, so importing a file again still
        // warns about its balances.
        if (!statement.IsBalanced()) {
            const QString name = statement.Number.isEmpty() ? statement.Reference : statement.Number;
            warnings << Format(QStringLiteral("Wyciąg %s: saldo początkowe i operacje nie dają salda końcowego - "
                                              "sprawdź, czy plik jest kompletny."),
                               name);
        }
        // Also skips a statement that has no operations at all; it is neither stored nor counted.
        if (fresh.isEmpty())
            continue;
        StatementMap().Bind(insertStatement, statement);
        // The company, file name, user and import time are not part of TBankStatement, so they are
        // set by hand after the record's own fields.
        BindCompany(insertStatement, FCompanyId);
        SetParamTextTrimmed(insertStatement, u"plik", file, 260);
        SetParamTextTrimmed(insertStatement, u"wczytal", user, 50);
        SetParamDate(insertStatement, u"data_wczytania", Clock::Now());
        // The operations below need this id in id_wyciag, so the statement row must be inserted
        // first.
        const int statementId = int(ExecInsertReturningId(insertStatement));
        for (const TBankOperation& operation : fresh) {
            OperationMap().Bind(insertOperation, operation);
            SetParamId(insertOperation, u"id_wyciag", statementId);
            BindCompany(insertOperation, FCompanyId);
            // New operations start as open, code 1, which is what the o.stan = 1 conditions look
            // for.
            SetParamSmallInt(insertOperation, u"stan", qint16(BankOperationStateCode(bosOpen)));
            insertOperation.ExecSQL();
        }
        ++result.Statements;
        result.Added += int(fresh.size());
    }
    transaction.Commit();
    result.Warnings = warnings.join(u' ');
    return result;
}

namespace {

// The operations without the sums of their link rows: most operations have
// none, and five lookups per row made a long list slow to read.
QString OperationRowsSql(const QString& conditions, const QString& order)
{
    return OperationSelect(QString(), conditions, order);
}

// The sums of the link rows of the same operations, one row per operation
// that has any: what the subqueries of BankOperationQuerySql give.
QString OperationLinkSumsSql(const QString& conditions)
{
    // ReadLinkSums reads these columns by position, so their order is fixed: operation id,
    // document rows, collective id, total, surplus rows, surplus total. The aliases o and w match
    // OperationSelect, so one condition text fits both statements; the link table is "lk" because
    // conditions use "d" and "l" in their own subqueries.
    QString sql = QStringLiteral(
        "SELECT lk.id_wyciag_operacja, SUM(CASE WHEN lk.id_dokumentu <> 0 THEN 1 ELSE 0 END), "
        "MAX(lk.identyfikator_zbiorczy), SUM(lk.kwota), SUM(CASE WHEN lk.nadwyzka IS NOT NULL THEN 1 ELSE 0 END), "
        "SUM(CASE WHEN lk.nadwyzka IS NOT NULL THEN lk.kwota END) "
        "FROM wyciag_operacja_dokument lk JOIN wyciag_operacja o ON o.id = lk.id_wyciag_operacja "
        "JOIN wyciag w ON w.id = o.id_wyciag WHERE o.id_firma = :id_firma");
    if (!conditions.isEmpty())
        sql += u' ' + conditions;
    return sql + QStringLiteral(" GROUP BY lk.id_wyciag_operacja");
}

// Newest booking first, then the newest id, made here: the database sorted
// the whole wide rows, a good part of the time a long list took to read. A
// missing day goes last, as NULL does in a descending order of both databases.
void SortNewestFirst(TStoredBankOperations& rows)
{
    // Two missing days compare as equal and fall through to the id, which keeps the ordering
    // consistent, as std::sort requires. Ids are unique, so the result does not depend on the
    // order in which the rows arrived.
    std::sort(rows.begin(), rows.end(), [](const TStoredBankOperation& a, const TStoredBankOperation& b) {
        const QDate& x = a.Operation.BookingDate;
        const QDate& y = b.Operation.BookingDate;
        if (x != y) {
            if (!x.isValid() || !y.isValid())
                return x.isValid();
            return x > y;
        }
        return a.Id > b.Id;
    });
}

} // namespace

// `conditions` goes into two statements and `bind` is called for each of them, so it must set
// parameters by name and give the same values both times. A placeholder in `order` would be
// missing from the second statement.
TStoredBankOperations TBankStatementRepository::Query(const QString& conditions, const QString& order,
                                                      const std::function<void(TDbQuery&)>& bind) const
{
    TDbQuery q(*FConnection, OperationRowsSql(conditions, order));
    BindCompany(q, FCompanyId);
    if (bind)
        bind(q);
    TStoredBankOperations out;
    // Maps an operation's id to its index in `out`, so the sums can be added without searching the
    // list.
    QHash<int, qsizetype> positions;
    q.Open();
    const TStoredReader reader(q);
    for (; !q.Eof(); q.Next()) {
        out.append(reader.Read());
        positions.insert(out.last().Id, out.size() - 1);
    }
    // With no operations there is nothing to add, and the second statement is saved.
    if (out.isEmpty())
        return out;
    ReadLinkSums(out, positions, conditions, bind);
    return out;
}

// Passes no order to the database and sorts the finished rows in memory instead.
TStoredBankOperations TBankStatementRepository::NewestFirst(const QString& conditions,
                                                            const std::function<void(TDbQuery&)>& bind) const
{
    TStoredBankOperations rows = Query(conditions, QString(), bind);
    SortNewestFirst(rows);
    return rows;
}

// Runs the sums for the same conditions and puts each row on its operation. Operations without
// link rows get no row here and keep zero counts and amounts, for which Remaining and Surplus
// return 0.
void TBankStatementRepository::ReadLinkSums(TStoredBankOperations& out, const QHash<int, qsizetype>& positions,
                                            const QString& conditions,
                                            const std::function<void(TDbQuery&)>& bind) const
{
    TDbQuery sums(*FConnection, OperationLinkSumsSql(conditions));
    BindCompany(sums, FCompanyId);
    if (bind)
        bind(sums);
    for (sums.Open(); !sums.Eof(); sums.Next()) {
        const auto at = positions.constFind(sums.Field(0).AsInteger());
        // The two statements run one after the other, so links of an operation that the first one
        // did not return are passed over.
        if (at == positions.constEnd())
            continue;
        TStoredBankOperation& o = out[*at];
        o.DocumentCount = sums.Field(1).AsInteger();
        o.CollectiveId = sums.Field(2).AsString().trimmed();
        o.CollectiveAmount = RoundToGrosz(ReadAmountValue(sums.Field(3)));
        o.SurplusCount = sums.Field(4).AsInteger();
        // The sum is NULL when the operation has no surplus rows, because the CASE has no ELSE.
        o.SurplusAmount = RoundToGrosz(ReadAmountValue(sums.Field(5)));
    }
}

TStoredBankOperations TBankStatementRepository::Operations(bool onlyOpen) const
{
    // 1 is the code of bosOpen, as BankOperationStateCode gives it.
    return NewestFirst(onlyOpen ? QStringLiteral("AND o.stan = 1") : QString());
}

// Returns open operations and settled ones that their links do not fully cover. The SQL narrows
// the list and the loop decides, since Remaining needs the link sums. A settled 500 with 450
// linked stays in with 50 left; a surplus row of 50 takes it out.
TStoredBankOperations TBankStatementRepository::OperationsToSettle() const
{
    TStoredBankOperations rows =
        NewestFirst(QStringLiteral("AND (o.stan = 1 OR (o.stan = 2 AND ") + kLinkedDocumentExists + QStringLiteral("))"));
    TStoredBankOperations out;
    for (const TStoredBankOperation& o : rows)
        if (o.State == bosOpen || o.Remaining() > Money())
            out.append(o);
    return out;
}

// Returns settled operations worth more than their document rows, oldest first. It tests Surplus
// rather than Remaining, so an operation stays in the list after its surplus has been settled.
TStoredBankOperations TBankStatementRepository::SurplusOperations(const QDate& asOf) const
{
    QString conditions = QStringLiteral("AND o.stan = 2 AND ") + kLinkedDocumentExists;
    // Compares with the day after `asOf`, so the whole of that day counts whatever its time: 31
    // March becomes "< 1 April". An invalid date sets no limit, and the parameter is then left out
    // as well.
    if (asOf.isValid())
        conditions += QStringLiteral(" AND COALESCE(o.data_ksiegowania, o.data_waluty) < :do");
    const TStoredBankOperations rows =
        Query(conditions, QStringLiteral("COALESCE(o.data_ksiegowania, o.data_waluty), o.id"), [&](TDbQuery& q) {
            if (asOf.isValid())
                SetParamDate(q, u"do", asOf.addDays(1));
        });
    TStoredBankOperations out;
    for (const TStoredBankOperation& o : rows)
        if (o.Surplus() > Money())
            out.append(o);
    return out;
}

// When nothing is found, `operation` is reset to a default record, so no values of an earlier call
// remain in it.
bool TBankStatementRepository::FindById(int id, TStoredBankOperation& operation) const
{
    const TStoredBankOperations rows =
        Query(QStringLiteral("AND o.id = :id"), {}, [&](TDbQuery& q) { SetParamId(q, u"id", id); });
    operation = rows.isEmpty() ? TStoredBankOperation{} : rows.first();
    return !rows.isEmpty();
}

// A document can stand in the operation's own columns or in a link row of a collective settlement,
// so both places are searched. EXISTS keeps an operation from coming back twice when both match.
// Only settled operations count.
TStoredBankOperations TBankStatementRepository::ForDocument(TBankDocumentKind kind, int documentId) const
{
    return Query(QStringLiteral("AND o.stan = 2 AND ((o.rodzaj_dokumentu = :rodzaj AND o.id_dokumentu = "
                                ":id_dokumentu) OR EXISTS (SELECT 1 FROM wyciag_operacja_dokument l WHERE "
                                "l.id_wyciag_operacja = o.id AND l.rodzaj_dokumentu = :rodzaj2 AND l.id_dokumentu = "
                                ":id_dokumentu2))"),
                 QStringLiteral("o.data_ksiegowania, o.id"), [&](TDbQuery& q) {
                     // The kind and the id each appear twice in the SQL under different names, and
                     // both names get the same value.
                     for (const char16_t* name : {u"rodzaj", u"rodzaj2"})
                         SetParamInteger(q, name, BankDocumentKindCode(kind));
                     for (const char16_t* name : {u"id_dokumentu", u"id_dokumentu2"})
                         SetParamInteger(q, name, documentId);
                 });
}

// Compares the booking date itself, so an operation without one is not returned.
TStoredBankOperations TBankStatementRepository::OperationsSince(const QDate& from) const
{
    return NewestFirst(QStringLiteral("AND o.data_ksiegowania >= :od"),
                       [&](TDbQuery& q) { SetParamDate(q, u"od", from); });
}

namespace {

// The company's expenses whose white-list result is still to be found: the
// results a later check keeps (on the list, off it, not an active payer,
// below the limit) are the only ones left out.
QString WhiteListPendingCondition()
{
    // The codes filled in are 1, 2, 3 and 6, which leaves "no tax id", "unchecked" and 0 pending.
    // The NULL test is needed because NOT IN is not true for NULL, and operations that were not
    // checked yet would drop out. Income and reversals are left out.
    return QStringLiteral("AND o.kwota < 0 AND o.storno = 0 AND (o.bl_status IS NULL OR o.bl_status NOT IN (%1, %2, "
                          "%3, %4))")
        .arg(int(bwsListed))
        .arg(int(bwsNotListed))
        .arg(int(bwsNotActive))
        .arg(int(bwsBelowLimit));
}

} // namespace

TStoredBankOperations TBankStatementRepository::WhiteListPending() const
{
    return NewestFirst(WhiteListPendingCondition());
}

// Uses the same condition as WhiteListPending without the statement join, link sums or sorting, so
// the order of the ids is up to the database. The alias "o" must stay, since the condition uses
// it.
QList<int> TBankStatementRepository::WhiteListPendingIds() const
{
    TDbQuery q(*FConnection, QStringLiteral("SELECT o.id FROM wyciag_operacja o WHERE o.id_firma = :id_firma ")
                                 + WhiteListPendingCondition());
    BindCompany(q, FCompanyId);
    QList<int> ids;
    for (q.Open(); !q.Eof(); q.Next())
        ids << q.Field(0).AsInteger();
    return ids;
}

// Returns the white-list data by operation id. Ids that are unknown, belong to another company or
// are not expenses are absent from the result, so callers must expect gaps.
QHash<int, TBankWhiteListInfo> TBankStatementRepository::WhiteListInfos(const QList<int>& ids) const
{
    QHash<int, TBankWhiteListInfo> out;
    if (ids.isEmpty())
        return out;
    const QSet<int> wanted(ids.cbegin(), ids.cend());
    // Dereferencing both ends below relies on the empty list having returned already.
    const auto [low, high] = std::minmax_element(ids.cbegin(), ids.cend());
    const QString select = QStringLiteral("SELECT o.id, ") + WhiteListMap().ColumnList(QStringLiteral("o"))
                           + QStringLiteral(" FROM wyciag_operacja o WHERE o.id_firma = :id_firma AND ");
    // Shared by the range query and the list queries, both of which select the id first and then
    // the white-list columns.
    const auto read = [&](TDbQuery& q) {
        BindCompany(q, FCompanyId);
        q.Open();
        const TRowMap<TBankWhiteListInfo>::TReader reader = WhiteListMap().Reader(q);
        for (; !q.Eof(); q.Next()) {
            const int id = q.Field(0).AsInteger();
            // A range can contain operations nobody asked for.
            if (!wanted.contains(id))
                continue;
            TBankWhiteListInfo info;
            reader.Read(info);
            info.Value = RoundToGrosz(info.Value);
            out.insert(id, info);
        }
    };
    // The operations of one import lie side by side: their range is read at
    // once. Ids far apart go as lists of the store's own numbers, 500 at a time,
    // as every database takes them.
    if (qint64(*high) - *low < 2 * qint64(wanted.size())) {
        // The range is used when its span is less than twice the number of ids. Fifty ids from 100
        // to 149 span 49, under 100, and are read at once; ids 1 and 1000 span 999, over 4, and go
        // as a list. The 64-bit arithmetic keeps the span from overflowing.
        TDbQuery q(*FConnection, select + QStringLiteral("o.id BETWEEN :od AND :do AND o.kwota < 0"));
        SetParamId(q, u"od", *low);
        SetParamId(q, u"do", *high);
        read(q);
        return out;
    }
    constexpr qsizetype kIdsPerList = 500;
    // 1200 ids make three queries, of 500, 500 and 200 ids; each adds its rows to the same result.
    for (qsizetype from = 0; from < ids.size(); from += kIdsPerList) {
        QStringList numbers;
        for (qsizetype i = from; i < std::min(ids.size(), from + kIdsPerList); ++i)
            numbers << QString::number(ids[i]);
        TDbQuery q(*FConnection, select + QStringLiteral("o.kwota < 0 AND o.id IN (") + numbers.join(u',') + u')');
        read(q);
    }
    return out;
}

// Reads the operations' own columns, where a collective settlement keeps just its first document.
// The keys of its other documents come from Links and KeyText.
QSet<QString> TBankStatementRepository::SettledDocumentKeys() const
{
    TDbQuery q(*FConnection, QStringLiteral("SELECT rodzaj_dokumentu, id_dokumentu, id_zaplaty FROM wyciag_operacja "
                                            "WHERE id_firma = :id_firma AND stan = :stan AND id_dokumentu <> 0"));
    BindCompany(q, FCompanyId);
    SetParamSmallInt(q, u"stan", qint16(BankOperationStateCode(bosSettled)));
    QSet<QString> keys;
    for (q.Open(); !q.Eof(); q.Next()) {
        keys.insert(BankDocumentKey(BankDocumentKindOfCode(q.Field(0).AsInteger()), q.Field(1).AsInteger(),
                                    q.Field(2).AsInteger()));
    }
    return keys;
}

// DISTINCT compares the stored text, before normalising; accounts that normalise to nothing are
// left out.
QStringList TBankStatementRepository::Accounts() const
{
    TDbQuery q(*FConnection,
               QStringLiteral("SELECT DISTINCT rachunek FROM wyciag WHERE id_firma = :id_firma AND rachunek IS NOT NULL"));
    BindCompany(q, FCompanyId);
    QStringList out;
    for (q.Open(); !q.Eof(); q.Next()) {
        const QString account = NormalizeBankAccountNumber(q.Field(0).AsString());
        if (!account.isEmpty())
            out.append(account);
    }
    return out;
}

// Operation id 0 means the links of all the company's operations. The order by operation and then
// kolejnosc keeps each operation's rows together, in the sequence they were added.
TBankOperationLinks TBankStatementRepository::Links(int operationId) const
{
    QString sql = QStringLiteral("SELECT d.* FROM wyciag_operacja_dokument d JOIN wyciag_operacja o ON o.id = "
                                 "d.id_wyciag_operacja WHERE o.id_firma = :id_firma");
    if (operationId != 0)
        sql += QStringLiteral(" AND d.id_wyciag_operacja = :id");
    sql += QStringLiteral(" ORDER BY d.id_wyciag_operacja, d.kolejnosc");
    TDbQuery q(*FConnection, sql);
    BindCompany(q, FCompanyId);
    // The placeholder exists only when the condition was added above.
    if (operationId != 0)
        SetParamId(q, u"id", operationId);
    TBankOperationLinks out;
    q.Open();
    const auto reader = LinkMap().Reader(q);
    for (; !q.Eof(); q.Next()) {
        TBankOperationLink link = reader.Read();
        link.Amount = RoundToGrosz(link.Amount);
        out.append(link);
    }
    return out;
}

// ---- marks -----------------------------------------------------------------------------------

void TBankStatementRepository::UpdateSettlement(int id, TBankOperationState state, TBankDocumentKind kind,
                                                int documentId, int paymentId, const QString& documentText,
                                                const QString& user, bool linked)
{
    // Writes all eight settlement columns each time, so nothing of an earlier state stays behind:
    // what the caller does not give is overwritten with an empty value or zero.
    TStoredBankOperation s;
    s.Id = id;
    s.State = state;
    s.DocumentKind = kind;
    s.DocumentId = documentId;
    s.PaymentId = paymentId;
    s.DocumentText = documentText;
    s.SettledBy = user;
    // Skipping counts as a decision and gets a time as well; reopening clears it.
    if (state != bosOpen)
        s.SettledAt = Clock::Now();
    s.Linked = linked;
    TDbQuery q(*FConnection, QStringLiteral("UPDATE wyciag_operacja SET ")
                                 + SetListOf({QStringLiteral("stan"), QStringLiteral("rodzaj_dokumentu"),
                                              QStringLiteral("id_dokumentu"), QStringLiteral("id_zaplaty"),
                                              QStringLiteral("dokument"), QStringLiteral("rozliczyl"),
                                              QStringLiteral("data_rozliczenia"), QStringLiteral("powiazana")})
                                 + QStringLiteral(" WHERE id = :id AND id_firma = :id_firma"));
    // Also supplies :id, from s.Id; the company is the one parameter the record does not carry.
    StoredMap().Bind(q, s);
    BindCompany(q, FCompanyId);
    // No row changed means an unknown id or another company's. Throwing here also stops the
    // callers that go on to replace links.
    if (q.ExecSQL() == 0)
        throw EBankStatementRepositoryError(NotFound(id));
}

// The number of deleted rows is not checked, since an operation without links is a normal case
// when reopening or settling.
void TBankStatementRepository::DeleteLinks(int id)
{
    TDbQuery q(*FConnection, kDeleteLinks);
    SetParamId(q, u"id", id);
    BindCompany(q, FCompanyId);
    q.ExecSQL();
}

// Writes a copy of the link with this operation's id and collective id, whatever the source held.
// It does not check the company, so callers must first run an update limited to the company in the
// same transaction, as both callers here do.
void TBankStatementRepository::InsertLink(int operationId, int position, const TBankOperationLink& source,
                                          const QString& collectiveId)
{
    TBankOperationLink link = source;
    link.OperationId = operationId;
    link.CollectiveId = collectiveId;
    TDbQuery q(*FConnection,
               LinkMap().InsertSql(QStringLiteral("wyciag_operacja_dokument"), FConnection->Dialect(), false));
    LinkMap().Bind(q, link);
    SetParamSmallInt(q, u"kolejnosc", qint16(position));
    q.ExecSQL();
}

// Settles with one document held in the operation's own columns; link rows are neither written nor
// removed.
void TBankStatementRepository::MarkSettled(int id, TBankDocumentKind kind, int documentId, int paymentId,
                                           const QString& documentText, const QString& user, bool linked)
{
    UpdateSettlement(id, bosSettled, kind, documentId, paymentId, documentText, user, linked);
}

// Settles one operation with several documents. The first link is also copied to the operation's
// own columns, and all links, the first included, get rows numbered from 1.
void TBankStatementRepository::MarkSettledCollective(int id, const QString& collectiveId,
                                                     const TBankOperationLinks& links, const QString& documentText,
                                                     const QString& user)
{
    // The code below takes the first link, so an empty list has to be refused here.
    if (links.isEmpty())
        throw EBankStatementRepositoryError(
            QStringLiteral("Rozliczenie zbiorcze wymaga co najmniej jednego dokumentu."));
    RunInTransaction(*FConnection, [&] {
        const TBankOperationLink& first = links.first();
        UpdateSettlement(id, bosSettled, first.Kind, first.DocumentId, first.PaymentId, documentText, user, false);
        // Removes the rows of an earlier settlement, so the new set replaces them instead of
        // adding to their sums. It must come before the inserts.
        DeleteLinks(id);
        int position = 0;
        for (const TBankOperationLink& link : links)
            InsertLink(id, ++position, link, collectiveId);
    });
}

// The reason goes into the document text column. Document id 0 means there is no document, so the
// kind passed with it carries no meaning.
void TBankStatementRepository::MarkSkipped(int id, const QString& user, const QString& reason)
{
    UpdateSettlement(id, bosSkipped, bdkSale, 0, 0, reason, user, false);
}

// Clears the settlement and deletes all link rows, surplus rows included; the white-list and
// ZAW-NR columns keep their values.
void TBankStatementRepository::Reopen(int id)
{
    RunInTransaction(*FConnection, [&] {
        UpdateSettlement(id, bosOpen, bdkSale, 0, 0, {}, {}, false);
        DeleteLinks(id);
    });
}

// The state is part of the condition, so this doubles as a check: an open or skipped operation
// throws, and the surplus methods rely on it before they change links.
void TBankStatementRepository::SetSettledDocumentText(int id, const QString& documentText)
{
    TDbQuery q(*FConnection, QStringLiteral("UPDATE wyciag_operacja SET dokument = :dokument WHERE id = :id AND "
                                            "id_firma = :id_firma AND stan = :stan"));
    TStoredBankOperation settled;
    settled.Id = id;
    settled.State = bosSettled;
    settled.DocumentText = documentText;
    StoredMap().Bind(q, settled);
    BindCompany(q, FCompanyId);
    if (q.ExecSQL() == 0)
        throw EBankStatementRepositoryError(NotSettled(id));
}

void TBankStatementRepository::AddSurplusLink(int operationId, const TBankOperationLink& link,
                                              const QString& documentText, const QString& user)
{
    // Both checks run before the transaction starts, so a refused link changes nothing.
    if (link.Surplus == bskNone)
        throw EBankStatementRepositoryError(QStringLiteral(
            "Rozliczenie nadwyżki wymaga rodzaju: zaliczenie na fakturę, zwrot albo odsetki / inne."));
    if (link.Amount <= Money())
        throw EBankStatementRepositoryError(QStringLiteral("Kwota rozliczenia nadwyżki musi być dodatnia."));
    // Missing user, time and date are filled in on a copy; the caller's link stays as it was, and
    // values it already has are kept.
    TBankOperationLink copy = link;
    if (TrimControl(copy.SettledBy).isEmpty())
        copy.SettledBy = user;
    if (!copy.SettledAt.isValid())
        copy.SettledAt = Clock::Now();
    if (!copy.SurplusDate.isValid())
        copy.SurplusDate = Clock::Today();
    RunInTransaction(*FConnection, [&] {
        SetSettledDocumentText(operationId, documentText);
        // Read inside the transaction, after the company-scoped update of the same operation.
        TDbQuery q(*FConnection, QStringLiteral("SELECT MAX(kolejnosc) AS kolejnosc FROM wyciag_operacja_dokument "
                                                "WHERE id_wyciag_operacja = :id"));
        SetParamId(q, u"id", operationId);
        q.Open();
        // MAX over no rows still returns one row, holding NULL, and the first link then gets 1.
        // Otherwise the next number follows the highest one: after 1 and 3 comes 4, so a gap left
        // by a deleted row causes no repeat.
        const int position = q.Eof() || q.Field(0).IsNull() ? 1 : q.Field(0).AsInteger() + 1;
        q.Close();
        InsertLink(operationId, position, copy, copy.CollectiveId);
    });
}

// Removes the surplus rows and keeps the document rows, so Remaining grows again by the amount
// removed. Finding no surplus rows is not an error; an operation that is not settled is.
void TBankStatementRepository::DeleteSurplusLinks(int operationId, const QString& documentText)
{
    RunInTransaction(*FConnection, [&] {
        SetSettledDocumentText(operationId, documentText);
        TDbQuery q(*FConnection, QStringLiteral("DELETE FROM wyciag_operacja_dokument WHERE id_wyciag_operacja = :id "
                                                "AND nadwyzka IS NOT NULL AND id_wyciag_operacja IN (SELECT id FROM "
                                                "wyciag_operacja WHERE id_firma = :id_firma)"));
        SetParamId(q, u"id", operationId);
        BindCompany(q, FCompanyId);
        q.ExecSQL();
    });
}

// The ZAW-NR columns are not in the list, so saving a new check keeps a filing already recorded.
void TBankStatementRepository::SaveWhiteList(int id, const TBankWhiteListInfo& info)
{
    // A run saves a row per checked expense: the text is made once.
    static const QString sql = QStringLiteral("UPDATE wyciag_operacja SET ")
                               + SetListOf({QStringLiteral("bl_status"), QStringLiteral("bl_nip"),
                                            QStringLiteral("bl_wartosc"), QStringLiteral("bl_data_sprawdzenia"),
                                            QStringLiteral("bl_dowod"), QStringLiteral("bl_opis"),
                                            QStringLiteral("bl_sprawdzil")})
                               + QStringLiteral(" WHERE id = :id AND id_firma = :id_firma");
    TDbQuery q(*FConnection, sql);
    WhiteListMap().Bind(q, info);
    // TBankWhiteListInfo holds no operation id, so it is set separately, unlike in
    // UpdateSettlement.
    SetParamId(q, u"id", id);
    BindCompany(q, FCompanyId);
    if (q.ExecSQL() == 0)
        throw EBankStatementRepositoryError(NotFound(id));
}

// An invalid date takes the filing back: both columns are emptied and `user` is ignored.
void TBankStatementRepository::SetZawNr(int id, const QDate& date, const QString& user)
{
    TBankWhiteListInfo row;
    if (date.isValid()) {
        row.ZawNrDate = date;
        row.ZawNrBy = user;
    }
    // Names the two filing columns alone, so the empty fields of `row` cannot overwrite the result
    // of the check.
    TDbQuery q(*FConnection, QStringLiteral("UPDATE wyciag_operacja SET zaw_nr_data = :zaw_nr_data, zaw_nr_zlozyl = "
                                            ":zaw_nr_zlozyl WHERE id = :id AND id_firma = :id_firma"));
    WhiteListMap().Bind(q, row);
    SetParamId(q, u"id", id);
    BindCompany(q, FCompanyId);
    if (q.ExecSQL() == 0)
        throw EBankStatementRepositoryError(NotFound(id));
}

} // namespace vendaro
