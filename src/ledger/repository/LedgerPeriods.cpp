// The ledger repository: the months of a year (ksiega_okres), closing them in
// order and reopening them, the guard of every write and the numbering of the
// year's entries.
#include "ledger/repository/LedgerRepository.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "core/Logger.h"
#include "core/db/DbDialect.h"
#include "core/db/RowMap.h"
#include "masterdata/owners/TaxSettingsUnlock.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"

#include <QHash>
#include <algorithm>
#include <vector>

namespace vendaro {

namespace {

// One map serves both the column list in LedgerPeriodsSql and the reading in GetPeriods, so a
// column added here reaches both. It is built on the first call and then kept. The company, kind
// and year are not mapped; GetPeriods fills them in.
const TRowMap<TLedgerPeriod>& PeriodMap()
{
    static const TRowMap<TLedgerPeriod> map = [] {
        using P = TLedgerPeriod;
        TRowMap<P> m;
        m.Integer<&P::Month>(QStringLiteral("miesiac"))
            .Boolean<&P::Closed>(QStringLiteral("zamkniety"))
            .Text<&P::ClosedBy>(QStringLiteral("zamknal"), cfNullable)
            .DateTime<&P::ClosedAt>(QStringLiteral("data_zamkniecia"))
            .Text<&P::UnlockedBy>(QStringLiteral("odblokowal"), cfNullable)
            .Text<&P::UnlockReason>(QStringLiteral("powod_odblokowania"), cfNullable)
            .DateTime<&P::UnlockedAt>(QStringLiteral("data_odblokowania"));
        return m;
    }();
    return map;
}

// Binds the four names used by kMonthCondition. The INSERT in SetPeriodFields uses the same names,
// so a renamed parameter has to change in all three places.
void SetMonthParams(TDbQuery& q, int companyId, TLedgerKind kind, int year, int month)
{
    q.ParamByName(u"firma").SetAsInteger(companyId);
    q.ParamByName(u"rodzaj").SetAsSmallInt(qint16(LedgerKindCode(kind)));
    q.ParamByName(u"rok").SetAsInteger(year);
    q.ParamByName(u"miesiac").SetAsInteger(month);
}

// The leading space matters: the text is appended directly to a table name or to a SET clause.
const QString kMonthCondition =
    QStringLiteral(" WHERE id_firma = :firma AND rodzaj = :rodzaj AND rok = :rok AND miesiac = :miesiac");

} // namespace

// With lockForWrite, UPDLOCK and HOLDLOCK keep the rows read, and the range the condition covers,
// until the transaction ends. Another transaction then cannot close a month, or insert the row of
// a month that has none, between the check and the write that depends on it. The hint is SQL
// Server syntax, so the caller must ask for it only there.
QString LedgerPeriodsSql(bool lockForWrite)
{
    return QStringLiteral("SELECT ") + PeriodMap().ColumnList() + QStringLiteral(" FROM ksiega_okres")
           + (lockForWrite ? QStringLiteral(" WITH (UPDLOCK, HOLDLOCK)") : QString())
           + QStringLiteral(" WHERE id_firma = :firma AND rodzaj = :rodzaj AND rok = :rok ORDER BY miesiac");
}

TLedgerPeriodArray TLedgerRepository::GetPeriods(int companyId, TLedgerKind kind, int year)
{
    // The lock is asked for only inside a transaction; outside one it would end with the statement
    // and protect nothing that follows.
    TDbQuery q(*FConnection, LedgerPeriodsSql(FIsSqlServer && FConnection->InTransaction()));
    q.ParamByName(u"firma").SetAsInteger(companyId);
    q.ParamByName(u"rodzaj").SetAsSmallInt(qint16(LedgerKindCode(kind)));
    q.ParamByName(u"rok").SetAsInteger(year);
    TLedgerPeriodArray periods;
    for (q.Open(); !q.Eof(); q.Next()) {
        TLedgerPeriod period = PeriodMap().Read(q);
        // These three are not selected, because the WHERE clause already fixes them to the
        // arguments.
        period.CompanyId = companyId;
        period.Kind = kind;
        period.Year = year;
        periods.append(period);
    }
    return periods;
}

bool TLedgerRepository::IsClosed(int companyId, TLedgerKind kind, int year, int month)
{
    return LedgerPeriodClosed(GetPeriods(companyId, kind, year), month);
}

// The guard to call before changing anything in a month; it returns quietly or throws
// ELedgerLocked. On SQL Server, a call inside the writing transaction also locks the year's
// periods through GetPeriods, so the answer still holds when the write comes.
void TLedgerRepository::RequireOpenMonth(int companyId, TLedgerKind kind, int year, int month)
{
    if (IsClosed(companyId, kind, year, month))
        throw ELedgerLocked(Format("Miesiąc %s jest zamknięty - zmianę może wprowadzić administrator po otwarciu "
                                   "miesiąca (z podaniem powodu).",
                                   LedgerMonthText(year, month)));
}

// Updates one month's row, making it first if it does not exist. The setClause goes into the
// statement as it stands, so it must be fixed text with its values as parameters, which setParams
// binds. Those parameters must not reuse the names firma, rodzaj, rok or miesiac. Up to three
// statements run here without a transaction of their own; ClosePeriod and ReopenPeriod supply it.
void TLedgerRepository::SetPeriodFields(int companyId, TLedgerKind kind, int year, int month, const QString& setClause,
                                        const std::function<void(TDbQuery&)>& setParams)
{
    TDbQuery count(*FConnection, QStringLiteral("SELECT COUNT(*) FROM ksiega_okres") + kMonthCondition);
    SetMonthParams(count, companyId, kind, year, month);
    count.Open();
    const bool exists = !count.Eof() && count.Field(0).AsInteger() > 0;
    count.Close();
    // A new row starts as open and the UPDATE below then sets the wanted state. Closing a month
    // without a row thus inserts zamkniety = 0 and at once changes it to 1.
    if (!exists) {
        TDbQuery insert(*FConnection, QStringLiteral("INSERT INTO ksiega_okres (id_firma, rodzaj, rok, miesiac, "
                                                     "zamkniety) VALUES (:firma, :rodzaj, :rok, :miesiac, 0)"));
        SetMonthParams(insert, companyId, kind, year, month);
        insert.ExecSQL();
    }
    TDbQuery update(*FConnection, QStringLiteral("UPDATE ksiega_okres SET ") + setClause + kMonthCondition);
    SetMonthParams(update, companyId, kind, year, month);
    setParams(update);
    update.ExecSQL();
}

// Numbers the stored entries alone. The empty array is a named variable because NumberYearWith
// takes it by non-const reference.
void TLedgerRepository::RenumberEntries(int companyId, TLedgerKind kind, int year)
{
    TLedgerEntryArray none;
    NumberYearWith(companyId, kind, year, none);
}

namespace {

// What book order and the numbering need of one entry of the year: a year's
// rows can be many, and a whole entry for each is dear to make and to sort.
struct TNumberedPlace {
    int Id = 0;       // 0: an entry about to be inserted
    int Month = 0;
    QDate Day;
    int OrdinalNo = 0;
    int Source = 0;
    int Fresh = -1;   // the place of an entry about to be inserted in `fresh`
};

// Book order as TLedgerEntryArrayHelper::SortForBook gives it, for the
// places of one year's entries.
void SortPlacesForBook(std::vector<TNumberedPlace>& places, int year)
{
    // Only the keys are sorted. Each carries the position of its place in the vector, and the
    // sorted copy is then gathered by those positions.
    std::vector<TLedgerEntryArrayHelper::TBookKey> keys;
    keys.reserve(places.size());
    for (size_t i = 0; i < places.size(); ++i) {
        const TNumberedPlace& p = places[i];
        keys.push_back(TLedgerEntryArrayHelper::BookKey(year, p.Month, p.Day, p.OrdinalNo, p.Source, p.Id, int(i)));
    }
    std::sort(keys.begin(), keys.end());
    std::vector<TNumberedPlace> sorted;
    sorted.reserve(places.size());
    for (const auto& k : keys)
        sorted.push_back(places[size_t(k.Index)]);
    places.swap(sorted);
}

} // namespace

// Gives the entries in fresh their numbers and shifts the stored ones to make room. It does not
// insert fresh: the caller does that afterwards, with the OrdinalNo written here.
void TLedgerRepository::NumberYearWith(int companyId, TLedgerKind kind, int year, TLedgerEntryArray& fresh)
{
    NumberYear(companyId, kind, year, fresh, 0, nullptr);
}

// The monthKeys must hold every stored entry of that month with its current number. The query
// leaves the month out, so an entry missing from the keys would keep its old number while the
// others are counted as if it did not exist.
void TLedgerRepository::RenumberEntriesWithMonth(int companyId, TLedgerKind kind, int year, int month,
                                                 const TLedgerPostingKeyArray& monthKeys)
{
    TLedgerEntryArray none;
    NumberYear(companyId, kind, year, none, month, &monthKeys);
}

// Puts the year in book order and gives the entries of open months consecutive numbers, starting
// after the highest number of a closed month. If closed January ends at 12 and February holds 13,
// 15 and 16, the count starts at 13: the first stays, 15 becomes 14 and 16 becomes 15, with two
// UPDATEs. There is no transaction here, so the caller needs one to keep a failure from leaving
// the year half numbered.
void TLedgerRepository::NumberYear(int companyId, TLedgerKind kind, int year, TLedgerEntryArray& fresh,
                                   int knownMonth, const TLedgerPostingKeyArray* known)
{
    // Read before the entries, so that on SQL Server, inside a transaction, the periods are locked
    // before any number is worked out.
    const TLedgerPeriodArray periods = GetPeriods(companyId, kind, year);
    // Only what book order and the numbering need is read: the year's rows
    // can be many, and nothing else of them changes here.
    std::vector<TNumberedPlace> entries;
    {
        TDbQuery q(*FConnection, QStringLiteral("SELECT id, miesiac, data_zdarzenia, lp, zrodlo FROM ksiega_zapis "
                                                "WHERE id_firma = :firma AND rodzaj = :rodzaj AND rok = :rok")
                                     + (known ? QStringLiteral(" AND miesiac <> :miesiac") : QString()));
        q.ParamByName(u"firma").SetAsInteger(companyId);
        q.ParamByName(u"rodzaj").SetAsSmallInt(qint16(LedgerKindCode(kind)));
        q.ParamByName(u"rok").SetAsInteger(year);
        // The parameter is in the text only when known is given.
        if (known)
            q.ParamByName(u"miesiac").SetAsInteger(knownMonth);
        if (known)
            entries.reserve(size_t(known->size()));
        for (q.Open(); !q.Eof(); q.Next()) {
            TNumberedPlace& e = entries.emplace_back();
            e.Id = q.Field(0).AsInteger();
            e.Month = q.Field(1).AsInteger();
            e.Day = ReadDay(q.Field(2));
            e.OrdinalNo = q.Field(3).AsInteger();
            // The stored code is turned into the enumeration's value, the same form the known keys
            // and the fresh entries bring, so that the sort compares like with like.
            e.Source = int(LedgerSourceFromCode(q.Field(4).AsInteger()));
        }
    }
    // The month already read takes part as stored.
    if (known)
        for (const TLedgerPostingKey& k : *known) {
            TNumberedPlace& e = entries.emplace_back();
            e.Id = k.Id;
            e.Month = knownMonth;
            e.Day = k.EventDate;
            e.OrdinalNo = k.OrdinalNo;
            e.Source = int(k.Source);
        }
    // The entries about to be inserted take part as the insert would give
    // them: without an id (after every stored one), in their order.
    for (qsizetype i = 0; i < fresh.size(); ++i) {
        TNumberedPlace& e = entries.emplace_back();
        e.Month = fresh[i].Month;
        e.Day = fresh[i].EventDate;
        e.OrdinalNo = fresh[i].OrdinalNo;
        e.Source = int(fresh[i].Source);
        e.Fresh = int(i);
    }
    SortPlacesForBook(entries, year);
    // Indexed by the month itself, with slot 0 unused. A month without a row stays false, that is
    // open.
    bool closed[13] = {};
    for (const TLedgerPeriod& p : periods)
        if (p.Month >= 1 && p.Month <= 12)
            closed[p.Month] = p.Closed;
    // A month outside 1-12 counts as open, and the range test keeps the index inside the array.
    const auto isClosed = [&](int month) { return month >= 1 && month <= 12 && closed[month]; };
    // The numbers of closed months never change, so the count starts past the largest of them, or
    // at 1 when no month is closed.
    int counter = 1;
    for (const TNumberedPlace& e : entries)
        if (isClosed(e.Month))
            counter = std::max(counter, e.OrdinalNo + 1);
    TDbQuery update(*FConnection, QStringLiteral("UPDATE ksiega_zapis SET lp = :lp WHERE id = :id"));
    for (const TNumberedPlace& e : entries) {
        if (isClosed(e.Month))
            continue;
        if (e.Fresh >= 0) {
            // No row exists yet to update, so the number goes back to the caller's array.
            fresh[e.Fresh].OrdinalNo = counter++;
            continue;
        }
        // Only a number that differs is written; a year already in order costs no UPDATE.
        if (e.OrdinalNo != counter) {
            update.ParamByName(u"lp").SetAsInteger(counter);
            update.ParamByName(u"id").SetAsInteger(e.Id);
            update.ExecSQL();
        }
        ++counter;
    }
}

TLedgerKind TLedgerRepository::RequireLedgerKind(int companyId, int year)
{
    TLedgerKind kind = lkBook;
    QString message;
    if (!LedgerKindFor(companyId, year, kind, message))
        throw ELedgerError(message);
    return kind;
}

// Closes one month after renumbering the year. A month already closed is left alone, so the first
// login and date stay. Only months of the same year are checked: January can be closed whatever
// the state of the previous December.
void TLedgerRepository::ClosePeriod(int companyId, int year, int month, const QString& login)
{
    LoadCompany(companyId);
    const TLedgerKind kind = RequireLedgerKind(companyId, year);
    const TLedgerPeriodArray periods = GetPeriods(companyId, kind, year);
    if (LedgerPeriodClosed(periods, month))
        return;
    // Closing March while February is open stops here and names February. Together with
    // ReopenPeriod, which opens all later months too, this keeps the closed months an unbroken run
    // from January, as the numbering needs.
    for (int earlier = 1; earlier < month; ++earlier)
        if (!LedgerPeriodClosed(periods, earlier))
            throw ELedgerError(Format("Najpierw zamknij %s - miesiące zamyka się po kolei.",
                                      LedgerMonthText(year, earlier)));
    const QDateTime now = Clock::Now();
    InTransaction([&] {
        // This must come before the month is marked closed: NumberYear passes over closed months,
        // so any gaps would then stay in its numbers.
        RenumberEntries(companyId, kind, year);
        SetPeriodFields(companyId, kind, year, month,
                        QStringLiteral("zamkniety = 1, zamknal = :kto, data_zamkniecia = :kiedy"), [&](TDbQuery& q) {
                            q.ParamByName(u"kto").SetAsString(login);
                            q.ParamByName(u"kiedy").SetAsDateTime(now);
                        });
    });
}

// Opens the given month and every later closed one, and returns how many were opened. With January
// to April closed, reopening February opens three months and leaves January; with nothing to open
// the result is 0 and nothing is logged.
int TLedgerRepository::ReopenPeriod(int companyId, int year, int month, const TTaxSettingsUnlock& unlock)
{
    LoadCompany(companyId);
    if (!unlock.IsAdmin)
        throw ELedgerLocked(QStringLiteral("Zamknięty miesiąc może otworzyć tylko administrator, podając powód."));
    // A reason made only of spaces counts as none.
    const QString reason = unlock.Reason.trimmed();
    if (reason.isEmpty())
        throw ELedgerLocked(QStringLiteral("Podaj powód otwarcia zamkniętego miesiąca."));
    const TLedgerKind kind = RequireLedgerKind(companyId, year);
    const QDateTime now = Clock::Now();
    int count = 0;
    InTransaction([&] {
        // The periods are read inside the transaction so that the locking read applies. The array
        // is complete before the loop starts, so the updates do not disturb an open query.
        for (const TLedgerPeriod& p : GetPeriods(companyId, kind, year)) {
            if (!p.Closed || p.Month < month)
                continue;
            // The closing login and date are not cleared, so the row still shows who last closed
            // the month beside who opened it.
            SetPeriodFields(companyId, kind, year, p.Month,
                            QStringLiteral("zamkniety = 0, odblokowal = :kto, powod_odblokowania = :powod, "
                                           "data_odblokowania = :kiedy"),
                            [&](TDbQuery& q) {
                                q.ParamByName(u"kto").SetAsString(unlock.UserLogin);
                                q.ParamByName(u"powod").SetAsString(reason);
                                q.ParamByName(u"kiedy").SetAsDateTime(now);
                            });
            ++count;
        }
    });
    // Logged after the transaction, so a reopening that failed with an exception leaves no message
    // of success.
    if (count > 0)
        LogWarningFmt(QStringLiteral("Otwarto zamknięte miesiące %s firmy %d od %s (%d): %s - %s"),
                      LedgerKindShortCaption(kind), companyId, LedgerMonthText(year, month), count, unlock.UserLogin,
                      reason);
    return count;
}

bool TLedgerRepository::LedgerTablesExist()
{
    return TableExists(*FConnection, QStringLiteral("ksiega_zapis"))
        && TableExists(*FConnection, QStringLiteral("ksiega_okres"));
}

// Asks about the KPiR only, not the other ledger kinds. The two results are 0 unless the answer is
// true, and a year or month out of range gives false without a query.
bool TLedgerRepository::ClosedBookMonth(int companyId, int year, int month, int& closedYear, int& closedMonth)
{
    closedYear = 0;
    closedMonth = 0;
    if (year <= 0 || month < 1 || month > 12 || !IsClosed(companyId, lkBook, year, month))
        return false;
    closedYear = year;
    closedMonth = month;
    return true;
}

// Tells whether a document has an entry in a closed KPiR month, and which month that is. A
// document posted in March and April with only March closed gives true and March.
bool TLedgerRepository::ClosedSourceMonth(int companyId, const QList<TLedgerSource>& sources, int sourceId,
                                          int& closedYear, int& closedMonth)
{
    closedYear = 0;
    closedMonth = 0;
    // An empty list would produce IN (), which is not valid SQL.
    if (sources.isEmpty() || !LedgerTablesExist())
        return false;
    // The codes come from the enumeration, never from outside input.
    QStringList codes;
    for (TLedgerSource source : sources)
        codes << QString::number(LedgerSourceCode(source));
    TDbQuery q(*FConnection, QStringLiteral("SELECT DISTINCT rok, miesiac FROM ksiega_zapis WHERE id_firma = :firma "
                                            "AND rodzaj = :rodzaj AND zrodlo IN (")
                                 + codes.join(QStringLiteral(", ")) + QStringLiteral(") AND id_zrodla = :id"));
    q.ParamByName(u"firma").SetAsInteger(companyId);
    q.ParamByName(u"rodzaj").SetAsSmallInt(qint16(LedgerKindCode(lkBook)));
    q.ParamByName(u"id").SetAsInteger(sourceId);
    // The months are collected and the query closed first, because ClosedBookMonth runs a query of
    // its own on the same connection.
    QList<std::pair<int, int>> months;
    for (q.Open(); !q.Eof(); q.Next())
        months.append({q.Field(0).AsInteger(), q.Field(1).AsInteger()});
    q.Close();
    for (const auto& [year, month] : months)
        if (ClosedBookMonth(companyId, year, month, closedYear, closedMonth))
            return true;
    return false;
}

} // namespace vendaro
