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

namespace vendaro {

namespace {

// The stored amounts as the program holds them: two places, halves away from zero.
void RoundRead(TStoredBankOperation& s)
{
    TBankOperation& o = s.Operation;
    o.Amount = RoundToGrosz(o.Amount);
    o.SplitVat = RoundToGrosz(o.SplitVat);
    o.ForeignAmount = RoundToGrosz(o.ForeignAmount);
    s.CollectiveAmount = RoundToGrosz(s.CollectiveAmount);
    s.SurplusAmount = RoundToGrosz(s.SurplusAmount);
    s.WhiteList.Value = RoundToGrosz(s.WhiteList.Value);
}

// The three mappings of one operation row, their fields found once per result.
struct TStoredReader {
    explicit TStoredReader(const TDbQuery& q)
        : Stored(StoredMap().Reader(q)), Operation(OperationMap().Reader(q)), WhiteList(WhiteListMap().Reader(q))
    {
    }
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

void BindCompany(TDbQuery& q, int companyId) { SetParamId(q, u"id_firma", companyId); }

const QString kLinkedDocumentExists = QStringLiteral(
    "EXISTS (SELECT 1 FROM wyciag_operacja_dokument d WHERE d.id_wyciag_operacja = o.id AND d.id_dokumentu <> 0)");

const QString kDeleteLinks = QStringLiteral(
    "DELETE FROM wyciag_operacja_dokument WHERE id_wyciag_operacja = :id AND id_wyciag_operacja IN "
    "(SELECT id FROM wyciag_operacja WHERE id_firma = :id_firma)");

QString NotFound(int id) { return Format(QStringLiteral("Operacja o identyfikatorze %d nie istnieje w tej firmie."), id); }

QString NotSettled(int id)
{
    return Format(QStringLiteral("Operacja o identyfikatorze %d nie jest rozliczona w tej firmie."), id);
}

} // namespace

// ---- statement texts ------------------------------------------------------------------------

QString BankStatementInsertSql(TDbDialect dialect)
{
    return StatementMap().InsertSql(QStringLiteral("wyciag"), dialect, true);
}

QString BankOperationInsertSql(TDbDialect dialect)
{
    return OperationMap().InsertSql(QStringLiteral("wyciag_operacja"), dialect, false);
}

QString BankOperationQuerySql(const QString& conditions, const QString& order)
{
    QString sql = QStringLiteral(
        "SELECT o.*, w.rachunek, w.waluta, w.numer AS wyciag_numer, w.data_od AS wyciag_data_od, "
        "w.data_do AS wyciag_data_do, "
        "(SELECT COUNT(*) FROM wyciag_operacja_dokument d WHERE d.id_wyciag_operacja = o.id AND d.id_dokumentu <> 0) "
        "AS liczba_dokumentow, "
        "(SELECT MAX(d.identyfikator_zbiorczy) FROM wyciag_operacja_dokument d WHERE d.id_wyciag_operacja = o.id) "
        "AS identyfikator_zbiorczy, "
        "(SELECT SUM(d.kwota) FROM wyciag_operacja_dokument d WHERE d.id_wyciag_operacja = o.id) AS kwota_dokumentow, "
        "(SELECT COUNT(*) FROM wyciag_operacja_dokument d WHERE d.id_wyciag_operacja = o.id AND d.nadwyzka IS NOT NULL) "
        "AS liczba_nadwyzki, "
        "(SELECT SUM(d.kwota) FROM wyciag_operacja_dokument d WHERE d.id_wyciag_operacja = o.id AND d.nadwyzka IS NOT "
        "NULL) AS kwota_nadwyzki "
        "FROM wyciag_operacja o JOIN wyciag w ON w.id = o.id_wyciag WHERE o.id_firma = :id_firma");
    if (!conditions.isEmpty())
        sql += u' ' + conditions;
    if (!order.isEmpty())
        sql += QStringLiteral(" ORDER BY ") + order;
    return sql;
}

// ---- the repository -------------------------------------------------------------------------

TBankStatementRepository::TBankStatementRepository(TDbConnection* connection, int companyId)
    : FConnection(connection), FCompanyId(companyId)
{
    if (!connection)
        throw EArgumentError(QStringLiteral("Wyciągi bankowe wymagają połączenia z bazą danych."));
    if (companyId < 1)
        throw EBankStatementRepositoryError(QStringLiteral("Wybierz firmę - wyciągi bankowe dotyczą wybranej firmy."));
}

void TBankStatementRepository::CreateSchema()
{
    RegisterBankStatementMigrations();
    QString error;
    if (!TDbMigrator::Global().MigrateModule(*FConnection, kBankStatementMigrationModule, error))
        throw EBankStatementRepositoryError(error);
}

TBankImportResult TBankStatementRepository::Import(const TBankStatements& statements, const QString& fileName,
                                                   const QString& user)
{
    TBankImportResult result;
    QStringList warnings;
    TDbConnection& c = *FConnection;
    TDbTransaction transaction(c);
    // One prepared statement each for the whole import.
    TDbQuery lookup(c, QStringLiteral(
                           "SELECT COUNT(*) AS ile FROM wyciag_operacja WHERE id_firma = :id_firma AND klucz = :klucz"));
    BindCompany(lookup, FCompanyId);
    TDbQuery insertStatement(c, BankStatementInsertSql(c.Dialect()));
    TDbQuery insertOperation(c, BankOperationInsertSql(c.Dialect()));
    const QString file = QFileInfo(fileName).fileName();
    for (const TBankStatement& statement : statements) {
        TBankOperations fresh;
        for (const TBankOperation& operation : statement.Operations) {
            SetParamTextTrimmed(lookup, u"klucz", operation.Key, 64);
            lookup.Open();
            const bool known = !lookup.Eof() && lookup.Field(0).AsInteger() > 0;
            lookup.Close();
            if (known)
                ++result.Duplicates;
            else
                fresh.append(operation);
        }
        if (!statement.IsBalanced()) {
            const QString name = statement.Number.isEmpty() ? statement.Reference : statement.Number;
            warnings << Format(QStringLiteral("Wyciąg %s: saldo początkowe i operacje nie dają salda końcowego - "
                                              "sprawdź, czy plik jest kompletny."),
                               name);
        }
        if (fresh.isEmpty())
            continue;
        StatementMap().Bind(insertStatement, statement);
        BindCompany(insertStatement, FCompanyId);
        SetParamTextTrimmed(insertStatement, u"plik", file, 260);
        SetParamTextTrimmed(insertStatement, u"wczytal", user, 50);
        SetParamDate(insertStatement, u"data_wczytania", Clock::Now());
        const int statementId = int(ExecInsertReturningId(insertStatement));
        for (const TBankOperation& operation : fresh) {
            OperationMap().Bind(insertOperation, operation);
            SetParamId(insertOperation, u"id_wyciag", statementId);
            BindCompany(insertOperation, FCompanyId);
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

TStoredBankOperations TBankStatementRepository::Query(const QString& conditions, const QString& order,
                                                      const std::function<void(TDbQuery&)>& bind) const
{
    TDbQuery q(*FConnection, BankOperationQuerySql(conditions, order));
    BindCompany(q, FCompanyId);
    if (bind)
        bind(q);
    TStoredBankOperations out;
    q.Open();
    const TStoredReader reader(q);
    for (; !q.Eof(); q.Next())
        out.append(reader.Read());
    return out;
}

namespace {
const QString kNewestFirst = QStringLiteral("o.data_ksiegowania DESC, o.id DESC");
}

TStoredBankOperations TBankStatementRepository::Operations(bool onlyOpen) const
{
    return Query(onlyOpen ? QStringLiteral("AND o.stan = 1") : QString(), kNewestFirst);
}

TStoredBankOperations TBankStatementRepository::OperationsToSettle() const
{
    TStoredBankOperations rows =
        Query(QStringLiteral("AND (o.stan = 1 OR (o.stan = 2 AND ") + kLinkedDocumentExists + QStringLiteral("))"),
              kNewestFirst);
    TStoredBankOperations out;
    for (const TStoredBankOperation& o : rows)
        if (o.State == bosOpen || o.Remaining() > Money())
            out.append(o);
    return out;
}

TStoredBankOperations TBankStatementRepository::SurplusOperations(const QDate& asOf) const
{
    QString conditions = QStringLiteral("AND o.stan = 2 AND ") + kLinkedDocumentExists;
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

bool TBankStatementRepository::FindById(int id, TStoredBankOperation& operation) const
{
    const TStoredBankOperations rows =
        Query(QStringLiteral("AND o.id = :id"), {}, [&](TDbQuery& q) { SetParamId(q, u"id", id); });
    operation = rows.isEmpty() ? TStoredBankOperation{} : rows.first();
    return !rows.isEmpty();
}

TStoredBankOperations TBankStatementRepository::ForDocument(TBankDocumentKind kind, int documentId) const
{
    return Query(QStringLiteral("AND o.stan = 2 AND ((o.rodzaj_dokumentu = :rodzaj AND o.id_dokumentu = "
                                ":id_dokumentu) OR EXISTS (SELECT 1 FROM wyciag_operacja_dokument l WHERE "
                                "l.id_wyciag_operacja = o.id AND l.rodzaj_dokumentu = :rodzaj2 AND l.id_dokumentu = "
                                ":id_dokumentu2))"),
                 QStringLiteral("o.data_ksiegowania, o.id"), [&](TDbQuery& q) {
                     for (const char16_t* name : {u"rodzaj", u"rodzaj2"})
                         SetParamInteger(q, name, BankDocumentKindCode(kind));
                     for (const char16_t* name : {u"id_dokumentu", u"id_dokumentu2"})
                         SetParamInteger(q, name, documentId);
                 });
}

TStoredBankOperations TBankStatementRepository::OperationsSince(const QDate& from) const
{
    return Query(QStringLiteral("AND o.data_ksiegowania >= :od"), kNewestFirst,
                 [&](TDbQuery& q) { SetParamDate(q, u"od", from); });
}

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

TBankOperationLinks TBankStatementRepository::Links(int operationId) const
{
    QString sql = QStringLiteral("SELECT d.* FROM wyciag_operacja_dokument d JOIN wyciag_operacja o ON o.id = "
                                 "d.id_wyciag_operacja WHERE o.id_firma = :id_firma");
    if (operationId != 0)
        sql += QStringLiteral(" AND d.id_wyciag_operacja = :id");
    sql += QStringLiteral(" ORDER BY d.id_wyciag_operacja, d.kolejnosc");
    TDbQuery q(*FConnection, sql);
    BindCompany(q, FCompanyId);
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
    TStoredBankOperation s;
    s.Id = id;
    s.State = state;
    s.DocumentKind = kind;
    s.DocumentId = documentId;
    s.PaymentId = paymentId;
    s.DocumentText = documentText;
    s.SettledBy = user;
    if (state != bosOpen)
        s.SettledAt = Clock::Now();
    s.Linked = linked;
    TDbQuery q(*FConnection, QStringLiteral("UPDATE wyciag_operacja SET ")
                                 + SetListOf({QStringLiteral("stan"), QStringLiteral("rodzaj_dokumentu"),
                                              QStringLiteral("id_dokumentu"), QStringLiteral("id_zaplaty"),
                                              QStringLiteral("dokument"), QStringLiteral("rozliczyl"),
                                              QStringLiteral("data_rozliczenia"), QStringLiteral("powiazana")})
                                 + QStringLiteral(" WHERE id = :id AND id_firma = :id_firma"));
    StoredMap().Bind(q, s);
    BindCompany(q, FCompanyId);
    if (q.ExecSQL() == 0)
        throw EBankStatementRepositoryError(NotFound(id));
}

void TBankStatementRepository::DeleteLinks(int id)
{
    TDbQuery q(*FConnection, kDeleteLinks);
    SetParamId(q, u"id", id);
    BindCompany(q, FCompanyId);
    q.ExecSQL();
}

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

void TBankStatementRepository::MarkSettled(int id, TBankDocumentKind kind, int documentId, int paymentId,
                                           const QString& documentText, const QString& user, bool linked)
{
    UpdateSettlement(id, bosSettled, kind, documentId, paymentId, documentText, user, linked);
}

void TBankStatementRepository::MarkSettledCollective(int id, const QString& collectiveId,
                                                     const TBankOperationLinks& links, const QString& documentText,
                                                     const QString& user)
{
    if (links.isEmpty())
        throw EBankStatementRepositoryError(
            QStringLiteral("Rozliczenie zbiorcze wymaga co najmniej jednego dokumentu."));
    RunInTransaction(*FConnection, [&] {
        const TBankOperationLink& first = links.first();
        UpdateSettlement(id, bosSettled, first.Kind, first.DocumentId, first.PaymentId, documentText, user, false);
        DeleteLinks(id);
        int position = 0;
        for (const TBankOperationLink& link : links)
            InsertLink(id, ++position, link, collectiveId);
    });
}

void TBankStatementRepository::MarkSkipped(int id, const QString& user, const QString& reason)
{
    UpdateSettlement(id, bosSkipped, bdkSale, 0, 0, reason, user, false);
}

void TBankStatementRepository::Reopen(int id)
{
    RunInTransaction(*FConnection, [&] {
        UpdateSettlement(id, bosOpen, bdkSale, 0, 0, {}, {}, false);
        DeleteLinks(id);
    });
}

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
    if (link.Surplus == bskNone)
        throw EBankStatementRepositoryError(QStringLiteral(
            "Rozliczenie nadwyżki wymaga rodzaju: zaliczenie na fakturę, zwrot albo odsetki / inne."));
    if (link.Amount <= Money())
        throw EBankStatementRepositoryError(QStringLiteral("Kwota rozliczenia nadwyżki musi być dodatnia."));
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
        const int position = q.Eof() || q.Field(0).IsNull() ? 1 : q.Field(0).AsInteger() + 1;
        q.Close();
        InsertLink(operationId, position, copy, copy.CollectiveId);
    });
}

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

void TBankStatementRepository::SaveWhiteList(int id, const TBankWhiteListInfo& info)
{
    TDbQuery q(*FConnection, QStringLiteral("UPDATE wyciag_operacja SET ")
                                 + SetListOf({QStringLiteral("bl_status"), QStringLiteral("bl_nip"),
                                              QStringLiteral("bl_wartosc"), QStringLiteral("bl_data_sprawdzenia"),
                                              QStringLiteral("bl_dowod"), QStringLiteral("bl_opis"),
                                              QStringLiteral("bl_sprawdzil")})
                                 + QStringLiteral(" WHERE id = :id AND id_firma = :id_firma"));
    WhiteListMap().Bind(q, info);
    SetParamId(q, u"id", id);
    BindCompany(q, FCompanyId);
    if (q.ExecSQL() == 0)
        throw EBankStatementRepositoryError(NotFound(id));
}

void TBankStatementRepository::SetZawNr(int id, const QDate& date, const QString& user)
{
    TBankWhiteListInfo row;
    if (date.isValid()) {
        row.ZawNrDate = date;
        row.ZawNrBy = user;
    }
    TDbQuery q(*FConnection, QStringLiteral("UPDATE wyciag_operacja SET zaw_nr_data = :zaw_nr_data, zaw_nr_zlozyl = "
                                            ":zaw_nr_zlozyl WHERE id = :id AND id_firma = :id_firma"));
    WhiteListMap().Bind(q, row);
    SetParamId(q, u"id", id);
    BindCompany(q, FCompanyId);
    if (q.ExecSQL() == 0)
        throw EBankStatementRepositoryError(NotFound(id));
}

} // namespace vendaro
