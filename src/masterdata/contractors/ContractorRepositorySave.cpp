// The contractor repository's save road: saving a card, its bank accounts
// and links, and the checks and deletions of a contractor.
#include "masterdata/contractors/ContractorRepository.h"
#include "base/Clock.h"
#include "base/Format.h"
#include "core/Logger.h"
#include "core/db/DbDialect.h"
#include "masterdata/contractors/ContractorSql.h"
#include "core/db/DbMigrator.h"
#include "core/db/DbParams.h"
#include "masterdata/company/CompanyRepository.h"
#include "masterdata/contractors/ContractorChangeHistory.h"
#include "masterdata/contractors/ContractorValidation.h"
#include "masterdata/contractors/ContractorRowMaps.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"

#include <QCollator>
#include <QHash>
#include <QLocale>
#include <QSqlDriver>
#include <algorithm>
#include <array>
#include <deque>
#include <mutex>

namespace vendaro {

// ---- writing ----------------------------------------------------------------------------------

namespace {

// Save raises this in two places: when the card can't be read before the write, and when the
// UPDATE matches no row because the card vanished in between.
QString DeletedMeanwhile(int id) { return Format("Kontrahent o identyfikatorze %d nie istnieje - mógł zostać usunięty.", id); }

// Shared by the INSERT and the UPDATE of the card. The row map does not supply the company, so it
// is bound here from the repository. Company 0 is stored as NULL, never as 0, and NamesInScope
// relies on the same rule when it sorts rows into own and foreign.
void BindContractorParams(TDbQuery& q, const TContractor& c, int companyId)
{
    contractormaps::Card().Bind(q, c);
    if (companyId != 0)
        SetParamInteger(q, u"id_firma", companyId);
    else
        SetParamNull(q, u"id_firma", ftInteger);
}

// Collects the first column of each row in the order of the query, so the SELECT must put the
// wanted text first. The query must have its parameters bound but not be open yet.
QStringList Names(TDbQuery& q)
{
    QStringList names;
    for (q.Open(); !q.Eof(); q.Next())
        names << q.Field(0).AsString();
    return names;
}

// Table and column names come from the database's catalogue; only plain
// identifiers are put into a statement, and then quoted.
bool IsPlainIdentifier(const QString& name)
{
    if (name.isEmpty())
        return false;
    // Code units are compared with ASCII ranges instead of asking Qt whether they are letters, so
    // "kontrahent_rachunek" passes while a name with a Polish letter, a space or a dot is refused.
    for (const QChar c : name) {
        const char16_t u = c.unicode();
        if (!((u >= u'a' && u <= u'z') || (u >= u'A' && u <= u'Z') || (u >= u'0' && u <= u'9') || u == u'_'))
            return false;
    }
    return true;
}

} // namespace

// Runs an INSERT for the given columns and returns the id of the new row. The bind callback has to
// supply the values of those columns, including ones outside the row map such as id_kontrahent and
// kolejnosc.
int TContractorRepository::InsertReturningId(const QString& table, const QStringList& columns,
                                             const std::function<void(TDbQuery&)>& bind)
{
    // The namespace is spelled out because the class has its own static InsertSql, which would
    // otherwise hide the free function inside this method.
    TDbQuery q(FConnection, vendaro::InsertSql(table, columns, FConnection.Dialect(), true));
    bind(q);
    return int(ExecInsertReturningId(q));
}

// Gives the position after the last row of the contractor. Gaps are not refilled: positions 0, 1
// and 4 give 5. The table name goes into the statement as it is, so pass literals only, as the
// callers here do.
int TContractorRepository::NextOrder(const QString& table, int contractorId)
{
    TDbQuery q(FConnection,
               QStringLiteral("SELECT MAX(kolejnosc) FROM ") + table + QStringLiteral(" WHERE id_kontrahent = :id_kontrahent"));
    SetParamInteger(q, u"id_kontrahent", contractorId);
    q.Open();
    // MAX without GROUP BY returns one row even when nothing matches, so an empty list shows up as
    // NULL, not as end of data, and numbering starts at 0.
    return q.Field(0).IsNull() ? 0 : q.Field(0).AsInteger() + 1;
}

// Restores the rule of one default account per currency. The first account already marked wins; if
// none is marked, the first account of that currency takes the role. With PLN accounts A (not
// default), B and C (both default) and an unmarked EUR account D, B stays, C is cleared and D is
// set. Call it inside the transaction of the change that may have upset the rule.
void TContractorRepository::NormalizeDefaultAccounts(int contractorId)
{
    // All decisions are made on this one snapshot. The updates below do not alter it, so each
    // account of a currency arrives at the same chosen one.
    const TContractorBankAccounts accounts = LoadAccounts(contractorId);
    for (const TContractorBankAccount& a : accounts) {
        int chosen = -1;
        int first = -1;
        for (qsizetype i = 0; i < accounts.size(); ++i) {
            if (accounts[i].Currency.compare(a.Currency, Qt::CaseInsensitive) != 0)
                continue;
            if (first < 0)
                first = int(i);
            if (accounts[i].IsDefault) {
                chosen = int(i);
                break;
            }
        }
        // An account always matches its own currency, so first is set by now and the index below
        // is valid.
        if (chosen < 0)
            chosen = first;
        const bool shouldBeDefault = accounts[chosen].Id == a.Id;
        // Rows whose flag is already right are not written.
        if (a.IsDefault == shouldBeDefault)
            continue;
        TDbQuery q(FConnection, QStringLiteral("UPDATE kontrahent_rachunek SET domyslny = :domyslny WHERE id = :id"));
        SetParamInteger(q, u"domyslny", shouldBeDefault ? 1 : 0);
        SetParamInteger(q, u"id", a.Id);
        q.ExecSQL();
    }
}

// Returns the contractor that holds the account, or 0. The join to the card applies the company
// filter, so an account of another company looks the same as a missing one. Callers must treat 0
// as "no such account".
int TContractorRepository::AccountOwner(int accountId)
{
    TDbQuery q(FConnection, QStringLiteral("SELECT r.id_kontrahent FROM kontrahent_rachunek r JOIN kontrahent k ON "
                                           "k.id = r.id_kontrahent WHERE r.id = :id AND ")
                                + CompanyFilter(QStringLiteral("k")));
    SetParamInteger(q, u"id", accountId);
    BindCompany(q);
    q.Open();
    return q.Eof() ? 0 : q.Field(0).AsInteger();
}

// Works like AccountOwner for links. The owner is the contractor on the id_kontrahent side; the
// contractor the link points to does not own it.
int TContractorRepository::LinkOwner(int linkId)
{
    TDbQuery q(FConnection, QStringLiteral("SELECT p.id_kontrahent FROM kontrahent_powiazanie p JOIN kontrahent k ON "
                                           "k.id = p.id_kontrahent WHERE p.id = :id AND ")
                                + CompanyFilter(QStringLiteral("k")));
    SetParamInteger(q, u"id", linkId);
    BindCompany(q);
    q.Open();
    return q.Eof() ? 0 : q.Field(0).AsInteger();
}

// Works on a normalised copy and assigns the caller's record only at the end, so a refused or
// failed save leaves that record as it was. Checks come first, then the write with its log entry
// in one transaction, then the re-read and the VIES list.
void TContractorRepository::Save(TContractor& contractor, const QString& source)
{
    TContractor n = contractor.Normalized();
    const TValidationResult validation = ValidateContractor(n);
    if (validation.IsError())
        throw EContractorError(validation.Message);

    // Keeps the hierarchy two levels deep, from both sides. If B is subordinate to A, then C can't
    // be put under B, because B has a relation of its own, and A can't be put under D, because B
    // already points to A.
    if (n.HasParent()) {
        TContractor parent;
        if (!FindById(n.Parent.Id, parent))
            throw EContractorError(Format("Kontrahent nadrzędny (identyfikator %d) nie istnieje.", n.Parent.Id));
        if (parent.Relation != crNone)
            throw EContractorError(
                Format("%s sam jest jednostką podrzędną - nie może być kontrahentem nadrzędnym.", parent.ShortName));
        // A card not yet inserted has no id that others could point to, so only existing cards
        // need this check.
        if (n.Id != 0) {
            TDbQuery q(FConnection, QStringLiteral("SELECT nazwa_skrocona FROM kontrahent WHERE id_kontrahent_nadrzedny "
                                                   "= :id_kontrahent_nadrzedny ORDER BY id"));
            SetParamInteger(q, u"id_kontrahent_nadrzedny", n.Id);
            const QStringList children = Names(q);
            if (!children.isEmpty())
                throw EContractorError(
                    Format("%s jest kontrahentem nadrzędnym dla: %s - nie może mieć własnego kontrahenta nadrzędnego.",
                           n.ShortName, children.join(QStringLiteral(", "))));
        }
        // The log names the parent as it is stored, not as the caller remembers it.
        n.Parent = parent.AsParent();
    }

    // The time is read once, so the card's dates and its log entry carry the same moment.
    const QDateTime now = Clock::Now();
    // Stays an empty record for a new card and then serves as the "before" side of both the log
    // comparison and the VIES update.
    TContractor stored;
    if (n.Id != 0) {
        if (!FindById(n.Id, stored))
            throw EContractorError(DeletedMeanwhile(n.Id));
        // The creation date of an existing card comes from the database, so a caller can't change
        // it. Only when no valid date is available does the current time fill it in.
        n.CreatedAt = stored.CreatedAt;
    }
    if (!n.CreatedAt.isValid())
        n.CreatedAt = now;
    n.ModifiedAt = now;

    // Fetched before the transaction starts, because this accessor also makes sure that the log
    // tables exist.
    TContractorChangeHistory& log = ChangeHistory();
    RunInTransaction(FConnection, [&] {
        if (n.Id != 0) {
            TDbQuery q(FConnection, UpdateSql());
            BindContractorParams(q, n, FCompanyId);
            SetParamInteger(q, u"id", n.Id);
            // The card was found above, so no affected row means it was deleted since. Throwing
            // here leaves the block before anything is logged.
            if (q.ExecSQL() == 0)
                throw EContractorError(DeletedMeanwhile(n.Id));
        } else {
            n.Id = InsertReturningId(QStringLiteral("kontrahent"), contractormaps::Card().InsertColumns(),
                                     [&](TDbQuery& q) { BindContractorParams(q, n, FCompanyId); });
        }
        // Must follow the write, since a new card gets its id only from the INSERT.
        log.Add(n.Id, TContractorChangeHistory::Diff(stored, n), source, now);
    });

    // Reading the card back gives the caller what the database holds, together with its accounts
    // and links. If it can't be read, the normalised copy is returned instead.
    TContractor saved;
    contractor = FindById(n.Id, saved) ? saved : n;
    // The list lives in the process, not in the database, so a rollback would not undo it. It is
    // therefore updated only after the transaction block has ended without an exception.
    UpdateViesActiveNips(stored, contractor);
}

// Inserts or updates one account and settles the default flags of the contractor's accounts along
// with it. Other accounts may change too, so the log compares the whole list before and after. The
// caller's record is replaced only after success.
void TContractorRepository::SaveBankAccount(int contractorId, TContractorBankAccount& account, const QString& source)
{
    if (contractorId == 0 || !InScope(contractorId))
        throw EContractorError(
            QStringLiteral("Najpierw zapisz kontrahenta - rachunek można dodać tylko do zapisanego kontrahenta."));
    TContractorBankAccount a = NormalizeContractorBankAccount(account);
    // Loaded before any write: it supplies the old account number, the other accounts for
    // validation and the "before" side of the log entry.
    const TContractorBankAccounts before = LoadAccounts(contractorId);
    TContractorChangeHistory& log = ChangeHistory();

    if (a.Id != 0) {
        // The contractor id is not 0 here, so the 0 that AccountOwner returns for an unknown or
        // out-of-scope account also ends in this refusal.
        if (AccountOwner(a.Id) != contractorId)
            throw EContractorError(
                Format("Rachunek o identyfikatorze %d nie istnieje lub należy do innego kontrahenta.", a.Id));
        for (const TContractorBankAccount& b : before) {
            if (b.Id != a.Id || b.AccountNumber == a.AccountNumber)
                continue;
            // A new number was never checked against the white list.
            a.WhiteListStatus = a.IsDomestic() ? wlNotChecked : wlNotApplicable;
            // The date and request id belong to the check of the old number and must not be shown
            // as proof for the new one.
            a.WhiteListDate = QDateTime();
            a.WhiteListRequestId.clear();
        }
    }
    const TValidationResult validation = ValidateBankAccount(a, before);
    if (validation.IsError())
        throw EContractorError(validation.Message);

    RunInTransaction(FConnection, [&] {
        // The other accounts of the currency lose the flag first, because NormalizeDefaultAccounts
        // keeps the first default it meets. If account 1 is the PLN default and account 2 is saved
        // as default, without this step account 1 would win and account 2 would lose the flag
        // again. A new account still has id 0, so the condition on id spares no stored row.
        if (a.IsDefault) {
            TDbQuery q(FConnection, QStringLiteral("UPDATE kontrahent_rachunek SET domyslny = 0 WHERE id_kontrahent = "
                                                   ":id_kontrahent AND waluta = :waluta AND id <> :id"));
            SetParamInteger(q, u"id_kontrahent", contractorId);
            SetParamText(q, u"waluta", a.Currency);
            SetParamInteger(q, u"id", a.Id);
            q.ExecSQL();
        }
        if (a.Id != 0) {
            TDbQuery q(FConnection, contractormaps::BankAccount().UpdateSql(
                                        QStringLiteral("kontrahent_rachunek"),
                                        QStringLiteral("id = :id AND id_kontrahent = :id_kontrahent")));
            contractormaps::BankAccount().Bind(q, a);
            SetParamInteger(q, u"id", a.Id);
            SetParamInteger(q, u"id_kontrahent", contractorId);
            q.ExecSQL();
        } else {
            // Only a new account is given a position, at the end of the list.
            const int order = NextOrder(QStringLiteral("kontrahent_rachunek"), contractorId);
            a.Id = InsertReturningId(QStringLiteral("kontrahent_rachunek"), contractormaps::BankAccount().InsertColumns(),
                                     [&](TDbQuery& q) {
                                         contractormaps::BankAccount().Bind(q, a);
                                         SetParamInteger(q, u"id_kontrahent", contractorId);
                                         SetParamInteger(q, u"kolejnosc", order);
                                     });
        }
        // Also needed when the saved account is not marked: it may have been the only default of
        // its currency, or the first account in it. It runs before the log comparison so that
        // flags moved on other accounts are logged too.
        NormalizeDefaultAccounts(contractorId);
        log.Add(contractorId, TContractorChangeHistory::DiffAccounts(before, LoadAccounts(contractorId)), source);
    });

    // The stored flag can differ from the requested one. The first EUR account saved without the
    // flag, for example, comes back as default.
    for (const TContractorBankAccount& stored : LoadAccounts(contractorId))
        if (stored.Id == a.Id)
            account = stored;
}

// Goes through SaveBankAccount, so validation, clearing the previous default and logging apply
// here as well. An unknown account is an error, whereas DeleteBankAccount ignores one.
void TContractorRepository::SetDefaultBankAccount(int accountId, const QString& source)
{
    const int owner = AccountOwner(accountId);
    if (owner == 0)
        throw EContractorError(Format("Rachunek o identyfikatorze %d nie istnieje.", accountId));
    // Each account is copied because SaveBankAccount writes the stored state back into its
    // argument.
    for (TContractorBankAccount account : LoadAccounts(owner)) {
        if (account.Id != accountId)
            continue;
        account.IsDefault = true;
        SaveBankAccount(owner, account, source);
        return;
    }
}

// Does nothing for an account that is missing or out of scope. An account still used by other
// tables is refused before anything is changed.
void TContractorRepository::DeleteBankAccount(int accountId, const QString& source)
{
    const int owner = AccountOwner(accountId);
    if (owner == 0)
        return;
    const QString references =
        FindReferences(QStringLiteral("id_kontrahent_rachunek"), accountId, {QStringLiteral("kontrahent_rachunek")});
    if (!references.isEmpty())
        throw EContractorError(Format("Nie można usunąć rachunku - jest używany w danych: %s.", references));
    const TContractorBankAccounts before = LoadAccounts(owner);
    TContractorChangeHistory& log = ChangeHistory();
    RunInTransaction(FConnection, [&] {
        TDbQuery q(FConnection, QStringLiteral("DELETE FROM kontrahent_rachunek WHERE id = :id"));
        SetParamInteger(q, u"id", accountId);
        q.ExecSQL();
        // If the deleted account was the default, the first remaining account of its currency
        // takes over, and the log comparison below includes that change.
        NormalizeDefaultAccounts(owner);
        log.Add(owner, TContractorChangeHistory::DiffAccounts(before, LoadAccounts(owner)), source);
    });
}

void TContractorRepository::SaveLink(int contractorId, TContractorLink& link, const QString& source)
{
    // The whole contractor is loaded, not just checked for scope, because the validation needs its
    // parent and its existing links.
    TContractor owner;
    if (contractorId == 0 || !FindById(contractorId, owner))
        throw EContractorError(
            QStringLiteral("Najpierw zapisz kontrahenta - powiązanie można dodać tylko do zapisanego kontrahenta."));
    TContractorLink l = link.Normalized();
    if (l.Id != 0 && LinkOwner(l.Id) != contractorId)
        throw EContractorError(
            Format("Powiązanie o identyfikatorze %d nie istnieje lub należy do innego kontrahenta.", l.Id));
    // Only a positive id is looked up. A related contractor without one is left to
    // ValidateContractorLink.
    if (l.Related.Id > 0 && !InScope(l.Related.Id))
        throw EContractorError(Format("Kontrahent %s (identyfikator %d) nie istnieje.", l.Related.Name, l.Related.Id));
    const TValidationResult validation =
        ValidateContractorLink(l, contractorId, owner.HasParent() ? 1 : 0, owner.Links);
    if (validation.IsError())
        throw EContractorError(validation.Message);

    const TContractorLinks before = owner.Links;
    TContractorChangeHistory& log = ChangeHistory();
    RunInTransaction(FConnection, [&] {
        if (l.Id != 0) {
            TDbQuery q(FConnection, contractormaps::Link().UpdateSql(
                                        QStringLiteral("kontrahent_powiazanie"),
                                        QStringLiteral("id = :id AND id_kontrahent = :id_kontrahent")));
            contractormaps::Link().Bind(q, l);
            SetParamInteger(q, u"id_kontrahent", contractorId);
            SetParamInteger(q, u"id", l.Id);
            q.ExecSQL();
        } else {
            const int order = NextOrder(QStringLiteral("kontrahent_powiazanie"), contractorId);
            l.Id = InsertReturningId(QStringLiteral("kontrahent_powiazanie"), contractormaps::Link().InsertColumns(),
                                     [&](TDbQuery& q) {
                                         contractormaps::Link().Bind(q, l);
                                         SetParamInteger(q, u"id_kontrahent", contractorId);
                                         SetParamInteger(q, u"kolejnosc", order);
                                     });
        }
        // The links are read again inside the transaction, so the comparison sees the row just
        // written.
        log.Add(contractorId, TContractorChangeHistory::DiffLinks(before, LoadLinks(contractorId)), source);
    });

    for (const TContractorLink& stored : LoadLinks(contractorId))
        if (stored.Id == l.Id)
            link = stored;
}

// Deletes silently nothing when the link is missing or out of scope. The owner has to be found
// before the row goes, since the log entry is filed under it.
void TContractorRepository::DeleteLink(int linkId, const QString& source)
{
    const int owner = LinkOwner(linkId);
    if (owner == 0)
        return;
    const TContractorLinks before = LoadLinks(owner);
    TContractorChangeHistory& log = ChangeHistory();
    RunInTransaction(FConnection, [&] {
        TDbQuery q(FConnection, QStringLiteral("DELETE FROM kontrahent_powiazanie WHERE id = :id"));
        SetParamInteger(q, u"id", linkId);
        q.ExecSQL();
        log.Add(owner, TContractorChangeHistory::DiffLinks(before, LoadLinks(owner)), source);
    });
}

// Turns the rows of a query into text. The query must return nazwa_skrocona and id_firma, and
// idParam names its only parameter. Two own contractors and three foreign ones give "Alfa, Beta
// oraz 3 w innych firmach"; with foreign ones alone only the count is left.
QString TContractorRepository::NamesInScope(const QString& sql, int id, QStringView idParam)
{
    // Contractors of other companies are not named to this company's user: they
    // are counted.
    TDbQuery q(FConnection, sql);
    SetParamInteger(q, idParam, id);
    QStringList names;
    int others = 0;
    for (q.Open(); !q.Eof(); q.Next()) {
        const TDbField company = q.FieldByName(u"id_firma");
        // A repository without a company owns the rows whose company is NULL, so NULL is tested
        // apart from the number.
        const bool mine = FCompanyId != 0 ? (!company.IsNull() && company.AsInteger() == FCompanyId) : company.IsNull();
        if (mine)
            names << q.FieldByName(u"nazwa_skrocona").AsString();
        else
            ++others;
    }
    if (others == 0)
        return names.join(QStringLiteral(", "));
    const QString count = Format("%d w innych firmach", others);
    return names.isEmpty() ? count : names.join(QStringLiteral(", ")) + QStringLiteral(" oraz ") + count;
}

// Gathers subordinate units, links from other contractors and rows in other tables, in that order,
// separated by "; ". Delete refuses as long as the text is not empty.
QString TContractorRepository::DeleteBlockers(int contractorId)
{
    QStringList parts;
    const QString children = NamesInScope(QStringLiteral("SELECT nazwa_skrocona, id_firma FROM kontrahent WHERE "
                                                         "id_kontrahent_nadrzedny = :id_kontrahent_nadrzedny ORDER BY id"),
                                          contractorId, u"id_kontrahent_nadrzedny");
    if (!children.isEmpty())
        parts << QStringLiteral("jednostki podrzędne: ") + children;
    // Only links pointing at this contractor count; its own links are deleted with it. DISTINCT
    // keeps a contractor with several such links from being named or counted more than once.
    const QString linking = NamesInScope(
        QStringLiteral("SELECT DISTINCT k.id, k.nazwa_skrocona, k.id_firma FROM kontrahent_powiazanie p JOIN kontrahent "
                       "k ON k.id = p.id_kontrahent WHERE p.id_kontrahent_powiazany = :id ORDER BY k.id"),
        contractorId, u"id");
    if (!linking.isEmpty())
        parts << QStringLiteral("powiązania kontrahentów: ") + linking;
    // The three excluded tables are either reported by the queries above or emptied by Delete
    // itself. Without the exclusion, the contractor's own accounts would block its deletion.
    const QString data = FindReferences(QStringLiteral("id_kontrahent"), contractorId,
                                        {QStringLiteral("kontrahent"), QStringLiteral("kontrahent_rachunek"),
                                         QStringLiteral("kontrahent_powiazanie")});
    if (!data.isEmpty())
        parts << QStringLiteral("dane w tabelach: ") + data;
    return parts.join(QStringLiteral("; "));
}

void TContractorRepository::Delete(int contractorId, const QString& source)
{
    if (!InScope(contractorId))
        return;
    const QString blockers = DeleteBlockers(contractorId);
    // Loaded before the deletion for the message and for the log, which can't read the card
    // afterwards.
    TContractor loaded;
    const bool found = FindById(contractorId, loaded);
    if (!blockers.isEmpty())
        throw EContractorError(Format("Nie można usunąć kontrahenta %s - są do niego przypisane dane: %s.",
                                      found ? loaded.ShortName : QString::number(contractorId), blockers));
    TContractorChangeHistory& log = ChangeHistory();
    RunInTransaction(FConnection, [&] {
        log.Add(contractorId, TContractorChangeHistory::Deleted(loaded), source);
        // Accounts and links go before the card they refer to, so no row is left pointing to a
        // missing contractor between the statements.
        for (const char16_t* sql : {u"DELETE FROM kontrahent_rachunek WHERE id_kontrahent = :id",
                                    u"DELETE FROM kontrahent_powiazanie WHERE id_kontrahent = :id",
                                    u"DELETE FROM kontrahent WHERE id = :id"}) {
            TDbQuery q(FConnection, QString::fromUtf16(sql));
            SetParamInteger(q, u"id", contractorId);
            q.ExecSQL();
        }
    });
}

// Works from the live catalogue instead of a fixed list, so tables of other modules are found by
// their column names. The first pass collects tables and child-table names, the second picks
// matching columns and counts rows.
QString TContractorRepository::FindReferences(const QString& column, int id, const QStringList& excludedTables)
{
    struct TTable {
        QString Quoted;
        QString Bare;
    };
    // Cuts off the leading "id_", so "id_kontrahent" gives "kontrahent". The column passed in must
    // therefore start with those three characters.
    const QString prefix = column.mid(3);
    QSqlDriver* driver = FConnection.Database().driver();
    std::vector<TTable> tables;
    QStringList childColumns;
    for (const QString& raw : FConnection.Database().tables(QSql::Tables)) {
        // Drivers may return a name with quotes, brackets or a schema. "[dbo].[faktura]" becomes
        // schema "dbo" and bare name "faktura". Only the first dot splits, so a name with a
        // further dot fails the identifier check and is skipped.
        QString cleaned = raw;
        cleaned.remove(u'"').remove(u'[').remove(u']');
        const qsizetype dot = cleaned.indexOf(u'.');
        const QString bare = dot >= 0 ? cleaned.mid(dot + 1) : cleaned;
        const QStringList parts = dot >= 0 ? QStringList{cleaned.left(dot), bare} : QStringList{cleaned};
        if (!std::all_of(parts.cbegin(), parts.cend(), IsPlainIdentifier)) {
            LogWarning(QStringLiteral("Wyszukiwanie danych kontrahenta: pominięto tabelę o nazwie spoza wzorca: ") + raw);
            continue;
        }
        if (bare.startsWith(QStringLiteral("sqlite_"), Qt::CaseInsensitive))
            continue;
        // Schema and table are quoted separately and joined by a dot outside the quotes; quoted as
        // a whole they would be read as one name.
        QStringList quoted;
        for (const QString& part : parts)
            quoted << driver->escapeIdentifier(part, QSqlDriver::TableName);
        tables.push_back({quoted.join(u'.'), bare});
        // A table such as kontrahent_rachunek suggests columns named id_kontrahent_rachunek, which
        // hold account ids, not contractor ids. This must be complete before any column is tested,
        // and excluded tables contribute to it too.
        if (bare.startsWith(prefix + u'_', Qt::CaseInsensitive))
            childColumns << QStringLiteral("id_") + bare;
    }

    // The suffixed form counts as well: with the child kontrahent_rachunek, both
    // id_kontrahent_rachunek and id_kontrahent_rachunek_x are left out, while
    // id_kontrahent_nadrzedny stays a reference as long as no table is called
    // kontrahent_nadrzedny.
    const auto isChildColumn = [&childColumns](const QString& name) {
        for (const QString& child : childColumns)
            if (name.compare(child, Qt::CaseInsensitive) == 0 || name.startsWith(child + u'_', Qt::CaseInsensitive))
                return true;
        return false;
    };

    // QHash has no fixed order, so this list keeps the tables in the order in which they were
    // found.
    QStringList order;
    QHash<QString, qint64> sums;
    for (const TTable& table : tables) {
        if (std::any_of(excludedTables.cbegin(), excludedTables.cend(),
                        [&table](const QString& e) { return e.compare(table.Bare, Qt::CaseInsensitive) == 0; }))
            continue;
        QStringList references;
        {
            // The condition is never true, so no rows are read, yet the result still describes the
            // columns. The inner block ends this query before the counts start.
            TDbQuery q(FConnection, QStringLiteral("SELECT * FROM ") + table.Quoted + QStringLiteral(" WHERE 1 = 0"));
            q.Open();
            for (int i = 0; i < q.FieldCount(); ++i) {
                const QString name = q.FieldName(i);
                if (!(name.compare(column, Qt::CaseInsensitive) == 0 || name.startsWith(column + u'_', Qt::CaseInsensitive))
                    || isChildColumn(name))
                    continue;
                if (!IsPlainIdentifier(name)) {
                    LogWarning(Format("Wyszukiwanie danych kontrahenta: pominięto kolumnę %s tabeli %s.", name,
                                      table.Bare));
                    continue;
                }
                references << name;
            }
        }
        for (const QString& name : references) {
            TDbQuery q(FConnection, QStringLiteral("SELECT COUNT(*) FROM ") + table.Quoted + QStringLiteral(" WHERE ")
                                        + driver->escapeIdentifier(name, QSqlDriver::FieldName) + QStringLiteral(" = :id"));
            SetParamInteger(q, u"id", id);
            q.Open();
            const qint64 count = q.Field(0).AsLargeInt();
            if (count <= 0)
                continue;
            if (!sums.contains(table.Bare))
                order << table.Bare;
            // Counts add up per bare table name, across columns and schemas: 3 hits through one
            // column and 2 through another give "faktura (5)".
            sums[table.Bare] += count;
        }
    }
    QStringList parts;
    for (const QString& bare : order)
        parts << Format("%s (%s)", bare, QString::number(sums.value(bare)));
    return parts.join(QStringLiteral(", "));
}

} // namespace vendaro
