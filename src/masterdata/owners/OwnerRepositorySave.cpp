// The owner repository's saving and deleting of owners: the unique numbers,
// the default owner, and what blocks a deletion.
#include "masterdata/owners/OwnerRepository.h"
#include "masterdata/owners/OwnerRepositoryRows.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "core/Logger.h"
#include "core/db/Database.h"
#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "core/db/DbParams.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"

#include <QHash>
#include <QRegularExpression>
#include <algorithm>
#include <array>
#include <mutex>

namespace vendaro {

namespace {

// The table names of another module that DeleteBlockers may splice into its
// statements: letters, digits and underscores only.
bool IsPlainIdentifier(const QString& name)
{
    // Compiled once, on the first call. The plus sign needs at least one character, so an empty
    // name fails; "zus_plik" passes, a name with a space, a quote or a Polish letter does not.
    static const QRegularExpression re(QStringLiteral("^[A-Za-z0-9_]+$"));
    return re.match(name).hasMatch();
}

// Turns a table name into words for the user, ignoring case because a database may report names in
// another case.
QString BlockerLabel(const QString& shortName)
{
    static const QList<std::pair<QString, QString>> labels{
        {QStringLiteral("ustawienie_pit"), QStringLiteral("ustawienia podatku dochodowego")},
        {QStringLiteral("zus_deklaracja"), QStringLiteral("deklaracje ZUS")},
        {QStringLiteral("zus_zaplata"), QStringLiteral("zapłaty składek ZUS")},
        {QStringLiteral("zus_plik"), QStringLiteral("pliki KEDU dla ZUS")},
        {QStringLiteral("zus_ewd_wysylka"), QStringLiteral("historia wysyłek do ZUS")},
    };
    for (const auto& [table, label] : labels)
        if (shortName.compare(table, Qt::CaseInsensitive) == 0)
            return label;
    // A table without a label is shown under its own name, so data of a newly added module still
    // appears in the message.
    return shortName;
}

} // namespace

using namespace ownerrows;

// ---- saving and deleting owners ------------------------------------------------------------------

void TOwnerRepository::CheckUniqueIds(const TOwner& owner, const TOwners& others) const
{
    // Expects a list without the owner being checked, or his own numbers would collide with
    // themselves. Empty numbers are skipped, so several owners may lack a PESEL or NIP. Texts are
    // compared exactly, which relies on both sides having the same normalized form.
    for (const TOwner& other : others) {
        if (!owner.Pesel.isEmpty() && owner.Pesel == other.Pesel)
            throw EOwnerError(Format("PESEL %s ma już właściciel %s.", owner.Pesel, other.DisplayName()));
        if (!owner.Nip.isEmpty() && owner.Nip == other.Nip)
            throw EOwnerError(Format("NIP %s ma już właściciel %s.", owner.Nip, other.DisplayName()));
    }
}

// Inserts an owner with id 0 and updates any other, along with his identity history and his first
// share version. The work is done on a normalized copy, and the caller's object is replaced only
// after the transaction has ended, so an exception leaves it as it was.
void TOwnerRepository::Save(TOwner& owner)
{
    TOwner row = owner.Normalized();
    RequireCompany(row.CompanyId);
    const TOwnerValidationResult check = ValidateOwner(row);
    if (check.IsError())
        throw EOwnerError(check.Message);

    TOwner saved;
    // The checks read inside the write transaction, so the 100 % limit and the
    // unique PESEL hold against a save made at the same time by another user.
    InTransaction([&] {
        TOwner stored;
        const bool isStored = row.Id != 0;
        if (isStored) {
            // The stored row is read again here, since it is the measure for what changed:
            // company, exit date, share, join date and identity are compared with it below.
            if (!FindById(row.Id, stored))
                throw EOwnerError(Format("Właściciel o identyfikatorze %d nie istnieje - mógł zostać usunięty.", row.Id));
            if (stored.CompanyId != row.CompanyId)
                throw EOwnerError(QStringLiteral("Nie można przenieść właściciela do innej firmy."));
        }
        // The list includes former partners, so their PESEL and NIP stay taken within the company.
        TOwners others = GetOwners(row.CompanyId);
        const int self = IndexOfOwner(others, row.Id);
        // Removes the owner from the list in memory only. Without this his old share would count
        // on top of the new one: 50 stored and 50 saved again would already fill the 100 %.
        if (self >= 0)
            DeleteOwner(others, self);
        CheckUniqueIds(row, others);

        const TOwnerShares all = GetShares(row.CompanyId);
        const TOwnerShares own = isStored ? SharesOfOwner(all, row.Id) : TOwnerShares();
        // An owner with no share version yet counts as changed even when nothing was edited, so
        // that this save writes his first version from the share and join date of his card.
        const bool shareChanged = !isStored || row.Share != stored.Share || row.JoinDate != stored.JoinDate || own.isEmpty();
        if (isStored) {
            if (row.ExitDate != stored.ExitDate)
                throw EOwnerError(QStringLiteral("Datę wystąpienia ze spółki ustawia operacja „Wystąpienie wspólnika” (albo jej cofnięcie)."));
            // A single version may be rewritten in place. With two or more, or after an exit, an
            // edit of the card would contradict the recorded sequence of changes, so it is
            // refused.
            if (shareChanged && (own.size() > 1 || !stored.ExitDate.isNull()))
                throw EOwnerError(QStringLiteral("Udział i datę przystąpienia wspólnika z historią zmian zmienia się operacjami „Zmiana udziałów”, „Przystąpienie” i „Wystąpienie wspólnika” albo cofnięciem ostatniej zmiany."));
        }
        // Where the version is used below, the owner has at most one, so the first is the one to
        // rewrite. An empty version has id 0 and leads to an insert.
        TOwnerShare version = own.isEmpty() ? TOwnerShare() : own.first();

        if (shareChanged) {
            // Owners without versions enter the schedule with an implicit one from their join
            // date, so their shares count towards the limit too.
            const TOwnerShareSchedule schedule = TOwnerShareSchedule::Make(others, WithLegacyShares(others, all));
            // Without a join date the owner counts from the start, for which 1 January of year 1
            // stands.
            Money total = schedule.TotalAt(row.JoinDate.isNull() ? QDate(1, 1, 1) : row.JoinDate);
            // The others' total can only move on a change day, so the join day and the change days
            // on which this owner is active are enough to find its peak. If the others hold 40
            // when he joins and 70 later, the peak is 70, and a share of 35 is refused although it
            // would fit at first.
            for (const QDate& day : schedule.ChangeDates())
                if (row.IsActiveOn(day)) {
                    const Money at = schedule.TotalAt(day);
                    if (at > total)
                        total = at;
                }
            const Money hundred = Money::FromInt(100);
            // Exactly 100 is accepted: 66.6667 and 33.3333 pass. With a peak of 70 the message
            // offers 30 as available.
            if (total + row.Share > hundred)
                throw EOwnerError(Format("Suma udziałów właścicieli przekroczyłaby 100%% - pozostali mają razem %s, dostępne %s. Najpierw zmniejsz udział innego właściciela.",
                                         SharePercentText(total), SharePercentText(hundred - total)));
        }

        // One stamp for the owner, the history row and the share version, so that rows of the same
        // save can be told by their time and ReadStamp converts it once.
        const QDateTime stamp = Clock::Now();
        row.CreatedAt = isStored ? stored.CreatedAt : stamp;
        row.ModifiedAt = stamp;
        // For a new owner this is built from an empty record and is not used, because
        // identityChanged then stays false.
        TOwnerIdentity previous = TOwnerIdentity::FromOwner(stored);
        previous.ChangedAt = stamp;
        const bool identityChanged = isStored && !previous.SameAs(TOwnerIdentity::FromOwner(row));

        // The owner's row comes first: a new owner gets his id here, and the share version below
        // needs it.
        if (!isStored)
            row.Id = InsertRow(QStringLiteral("wlasciciel"), kOwnerInsertColumns, kOwnerInsertParams,
                               [&row](TDbQuery& q) { BindOwner(q, row); });
        else
            UpdateRow(QStringLiteral("wlasciciel"), kOwnerInsertColumns, row.Id, [&row](TDbQuery& q) { BindOwner(q, row); });
        // The history keeps the identity that is being replaced, with the time of the change; the
        // new one stands in the owner's row. A change of NIP or address alone is not among the
        // columns kept.
        if (identityChanged)
            InsertRow(QStringLiteral("wlasciciel_historia"),
                      QStringLiteral("id_wlasciciel, data_zmiany, imie, nazwisko, pesel, data_urodzenia"),
                      QStringLiteral(":id_wlasciciel, :data_zmiany, :imie, :nazwisko, :pesel, :data_urodzenia"),
                      [&](TDbQuery& q) {
                          SetParamInteger(q, u"id_wlasciciel", row.Id);
                          SetParamDate(q, u"data_zmiany", stamp);
                          SetParamText(q, u"imie", previous.FirstName);
                          SetParamText(q, u"nazwisko", previous.LastName);
                          SetParamText(q, u"pesel", previous.Pesel);
                          SetParamDate(q, u"data_urodzenia", previous.BirthDate);
                      });
        if (shareChanged) {
            // Set only now, since a new owner had no id before the insert. The start day follows
            // the join date, so correcting that date moves the single version with it.
            version.OwnerId = row.Id;
            version.ValidFrom = row.JoinDate;
            version.Share = row.Share;
            // A rewritten version keeps its creation time, basis and unlock data; only owner,
            // start day, share and modification time are set anew.
            if (version.Id == 0)
                version.CreatedAt = stamp;
            version.ModifiedAt = stamp;
            if (version.Id == 0)
                InsertRow(QStringLiteral("wlasciciel_udzial"), kShareInsertColumns, kShareInsertParams,
                          [&version](TDbQuery& q) { BindShare(q, version); });
            else
                UpdateRow(QStringLiteral("wlasciciel_udzial"), kShareInsertColumns, version.Id,
                          [&version](TDbQuery& q) { BindShare(q, version); });
        }
        // Read back so that the caller gets the values as the database holds them; the row just
        // written serves if the read finds nothing.
        if (!FindById(row.Id, saved))
            saved = row;
    });
    owner = saved;
}

// Can be called repeatedly: once the company has an owner it returns 0 and writes nothing.
int TOwnerRepository::EnsureDefaultOwner(const TCompany& companyIn)
{
    TCompany found;
    // Only the id of the passed company is used. The data comes from the stored company, so
    // unsaved edits in the caller's object do not reach the owner.
    if (companyIn.Id == 0 || !FCompanies->FindById(companyIn.Id, found))
        return 0;
    const TCompany company = found.Normalized();
    // Both names are needed, because the owner is a person and takes them from the company's own
    // record.
    if (company.Kind != ckBusiness || company.FirstName.isEmpty() || company.LastName.isEmpty())
        return 0;
    if (OwnerCount(company.Id) >= 1)
        return 0;
    TOwner owner = TOwner::Make(company.Id, Money::FromInt(100));
    owner.FirstName = company.FirstName;
    owner.LastName = company.LastName;
    owner.Nip = company.Nip;
    owner.BirthDate = company.BirthDate;
    owner.Email = company.Email;
    owner.Phone = company.Phone;
    owner.AddressLine1 = company.AddressLine1;
    owner.AddressLine2 = company.AddressLine2;
    // Goes through the same checks as an owner entered by hand and may raise. It replaces the
    // local owner with the stored one, which is where the returned id comes from.
    Save(owner);
    return owner.Id;
}

// Finds references by column name instead of a fixed list: it lists the tables, collects their
// columns that point to an owner, then counts the rows with this id in each. A module's table is
// thus covered as soon as its column is named id_wlasciciel or starts with id_wlasciciel_.
QString TOwnerRepository::DeleteBlockers(int id)
{
    // Every table of the database, in the order the database lists them.
    struct TTableName {
        QString Schema; // SQL Server only
        QString Name;
    };
    QList<TTableName> tables;
    {
        TDbQuery q(*FConnection,
                   FDialect == odSqlServer
                       ? QStringLiteral("SELECT TABLE_SCHEMA, TABLE_NAME FROM INFORMATION_SCHEMA.TABLES WHERE TABLE_TYPE = 'BASE TABLE'")
                       : QStringLiteral("SELECT '', name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'"));
        for (q.Open(); !q.Eof(); q.Next()) {
            QString name = q.Field(1).AsString();
            // Keeps the part after the last dot, so a name reported as dbo.zus_plik becomes
            // zus_plik, the form that the comparisons and labels below expect.
            name.remove(u'"').remove(u'[').remove(u']');
            const int dot = name.lastIndexOf(u'.');
            tables.append({q.Field(0).AsString(), dot < 0 ? name : name.mid(dot + 1)});
        }
    }
    // A column such as id_wlasciciel_zus begins like an owner reference but holds the id of a row
    // in wlasciciel_zus. These names are gathered first so that they can be left out below;
    // otherwise an equal number would block the wrong owner.
    QStringList childColumns;
    for (const TTableName& t : tables)
        if (t.Name.startsWith(QStringLiteral("wlasciciel_"), Qt::CaseInsensitive))
            childColumns << QStringLiteral("id_") + t.Name;

    // The owner's own tables do not block, as DeleteOwnerRows empties them for him.
    static const QStringList own{QStringLiteral("wlasciciel"), QStringLiteral("wlasciciel_zus"),
                                 QStringLiteral("wlasciciel_udzial"), QStringLiteral("wlasciciel_historia")};
    struct TReference {
        QString ShortName;
        QString Table; // quoted
        QString Column; // quoted
    };
    QList<TReference> references;
    for (const TTableName& t : tables) {
        if (own.contains(t.Name, Qt::CaseInsensitive))
            continue;
        // Names are spliced into the statements: only plain identifiers pass, quoted.
        if (!IsPlainIdentifier(t.Name) || (!t.Schema.isEmpty() && !IsPlainIdentifier(t.Schema)))
            continue;
        const QString quoted = FDialect == odSqlServer
            ? (t.Schema.isEmpty() ? QString() : u'[' + t.Schema + QStringLiteral("].")) + u'[' + t.Name + u']'
            : u'"' + t.Name + u'"';
        QStringList columns;
        try {
            // The condition is never true, so the query delivers the column names without reading
            // rows, in the same way for both databases.
            TDbQuery q(*FConnection, QStringLiteral("SELECT * FROM ") + quoted + QStringLiteral(" WHERE 1 = 0"));
            q.Open();
            for (int i = 0; i < q.FieldCount(); ++i)
                columns << q.FieldName(i);
        } catch (const Exception&) {
            continue; // a table that cannot be opened does not block
        }
        for (const QString& column : columns) {
            // The underscore after the name is required, so id_wlasciciel_2 would match and
            // id_wlascicielka would not.
            const bool refers = column.compare(u"id_wlasciciel", Qt::CaseInsensitive) == 0
                || column.startsWith(QStringLiteral("id_wlasciciel_"), Qt::CaseInsensitive);
            if (!refers || !IsPlainIdentifier(column))
                continue;
            const bool child = std::any_of(childColumns.begin(), childColumns.end(), [&column](const QString& c) {
                return column.compare(c, Qt::CaseInsensitive) == 0
                    || column.startsWith(c + u'_', Qt::CaseInsensitive);
            });
            if (child)
                continue;
            // A table with two such columns yields two entries, each counted and listed
            // separately.
            references.append({t.Name, quoted,
                               FDialect == odSqlServer ? u'[' + column + u']' : u'"' + column + u'"'});
        }
    }

    QStringList result;
    for (const TReference& r : references) {
        TDbQuery q(*FConnection, QStringLiteral("SELECT COUNT(*) FROM ") + r.Table + QStringLiteral(" WHERE ") + r.Column
                                     + QStringLiteral(" = :id"));
        SetParamInteger(q, u"id", id);
        q.Open();
        // COUNT returns one row even for an empty table, so the field can be read without testing
        // for the end.
        const int count = q.Field(0).AsInteger();
        if (count > 0)
            result << Format("%s (%d)", BlockerLabel(r.ShortName), count);
    }
    return result.join(QStringLiteral(", "));
}

// An unknown id is ignored without an error. Otherwise the owner goes only if no other module
// holds data for him and his share has no history; both tests run before the transaction starts.
void TOwnerRepository::Delete(int id)
{
    TOwner owner;
    if (!FindById(id, owner))
        return;
    RequireCompany(owner.CompanyId);
    const QString blockers = DeleteBlockers(id);
    if (!blockers.isEmpty())
        throw EOwnerError(Format("Nie można usunąć właściciela %s - są do niego przypisane dane: %s.", owner.DisplayName(), blockers));
    const TOwnerShares shares = GetShares(owner.CompanyId);
    bool history = !owner.ExitDate.isNull() || SharesOfOwner(shares, id).size() > 1;
    // Another owner's version starting on his join day points to a joint change. If A drops from
    // 100 to 60 on the day B joins with 40, B has one version himself, yet removing him would
    // leave a total of 60. A null join date is skipped, since it would equal the null start of
    // other owners' versions.
    if (!history && !owner.JoinDate.isNull())
        history = std::any_of(shares.begin(), shares.end(), [&](const TOwnerShare& s) {
            return s.OwnerId != id && s.ValidFrom == owner.JoinDate;
        });
    if (history)
        throw EOwnerError(Format("Nie można usunąć wspólnika %s - ma historię zmian udziałów. Wystąpienie ze spółki rejestruje operacja „Wystąpienie wspólnika”, a ostatnią zmianę można cofnąć.",
                                 owner.DisplayName()));
    // One transaction for the four deletes, so that a failure does not leave an owner without his
    // shares or settings.
    InTransaction([&] { DeleteOwnerRows(id); });
}

// Opens no transaction of its own and checks nothing; the caller does both. The dependent rows go
// first and the owner last, so at no point does a row refer to an owner already deleted.
void TOwnerRepository::DeleteOwnerRows(int ownerId)
{
    TDbQuery q(*FConnection, QStringLiteral("DELETE FROM wlasciciel_zus WHERE id_wlasciciel = :id"));
    SetParamInteger(q, u"id", ownerId);
    q.ExecSQL();
    for (const QString& sql : {QStringLiteral("DELETE FROM wlasciciel_udzial WHERE id_wlasciciel = :id"),
                               QStringLiteral("DELETE FROM wlasciciel_historia WHERE id_wlasciciel = :id"),
                               QStringLiteral("DELETE FROM wlasciciel WHERE id = :id")}) {
        // The same query object is reused, and the id is bound again after each new statement
        // text.
        q.SetSQL(sql);
        SetParamInteger(q, u"id", ownerId);
        q.ExecSQL();
    }
}

} // namespace vendaro
