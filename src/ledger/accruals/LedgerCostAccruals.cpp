// The ledger repository: cost accruals of a year end, guarded by the closed
// December of their year and January of the next, and their two entries
// removed with them.
#include "base/Clock.h"
#include "base/Format.h"
#include "core/Logger.h"
#include "core/db/DbDialect.h"
#include "core/db/RowMap.h"
#include "ledger/repository/LedgerRepository.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"

namespace vendaro {

namespace {

const QString kAccrualTable = QStringLiteral("koszt_rozliczenie");

QString MissingMessage() { return QStringLiteral("Rozliczenie kosztu nie istnieje - odśwież listę."); }

using A = TCostAccrual;

void BindKind(TDbParam& p, const A& a) { BindIntegerValue(p, CostAccrualKindCode(a.Kind)); }
void ReadKind(const TDbField& f, A& a) { a.Kind = CostAccrualKindOfCode(f.AsInteger()); }
void BindColumn(TDbParam& p, const A& a) { BindIntegerValue(p, CostAccrualColumnCode(a.Column)); }
void ReadColumn(const TDbField& f, A& a) { a.Column = CostAccrualColumnOfCode(f.AsInteger()); }

// The company and the creation fields are written by the INSERT only.
const TRowMap<TCostAccrual>& AccrualMap()
{
    return DeclaredRowMap<A>([](TRowMap<A>& m) {
        // Both SELECTs below take their column list from this map and read through it, so the two
        // stay in step when a column is added. The kind and the column go through the code
        // functions because the table keeps 1 or 2 and 13 to 15, not the enum ordinals.
        m.Key<&A::Id>(QStringLiteral("id"))
            .Integer<&A::CompanyId>(QStringLiteral("id_firma"), cfNoUpdate)
            .Integer<&A::Year>(QStringLiteral("rok"))
            .Custom(QStringLiteral("rodzaj"), BindKind, ReadKind)
            .Custom(QStringLiteral("kolumna"), BindColumn, ReadColumn)
            .Text<&A::DocumentNo>(QStringLiteral("numer_dowodu"), cfNullable)
            .Text<&A::Contractor>(QStringLiteral("kontrahent"), cfNullable)
            .Text<&A::Description>(QStringLiteral("opis"))
            .Amount<&A::Amount>(QStringLiteral("kwota"), 2)
            .Day<&A::PeriodFrom>(QStringLiteral("okres_od"))
            .Day<&A::PeriodTo>(QStringLiteral("okres_do"))
            .Amount<&A::PeriodAmount>(QStringLiteral("kwota_okresu"), 2)
            .Text<&A::CreatedBy>(QStringLiteral("utworzyl"), cfNullable | cfNoUpdate)
            .DateTime<&A::CreatedAt>(QStringLiteral("data_utworzenia"), cfNoUpdate)
            .Text<&A::ModifiedBy>(QStringLiteral("zmienil"), cfNullable)
            .DateTime<&A::ModifiedAt>(QStringLiteral("data_modyfikacji"));
    });
}

// The copy that is stored: trimmed texts, no period amount without a period.
TCostAccrual CleanedAccrual(const TCostAccrual& accrual)
{
    // Runs before ValidateCostAccrual, so the length and emptiness checks see the same text that
    // is stored. A period amount given without a period is dropped here instead of being refused.
    TCostAccrual a = accrual;
    a.DocumentNo = a.DocumentNo.trimmed();
    a.Contractor = a.Contractor.trimmed();
    a.Description = a.Description.trimmed();
    if (!a.PeriodFrom.isValid())
        a.PeriodAmount = Money();
    return a;
}

} // namespace

TCostAccrual TLedgerRepository::ReadCostAccrual(const TDbQuery& query) { return AccrualMap().Read(query); }

TCostAccrualArray TLedgerRepository::GetCostAccruals(int companyId, int year)
{
    TCostAccrualArray accruals;
    // Without the table the list is simply empty and no query runs.
    if (!TableExists(*FConnection, kAccrualTable))
        return accruals;
    TDbQuery q(*FConnection, QStringLiteral("SELECT ") + AccrualMap().ColumnList() + QStringLiteral(" FROM ")
                                 + kAccrualTable + QStringLiteral(" WHERE id_firma = :firma AND rok = :rok ORDER BY id"));
    q.ParamByName(u"firma").SetAsInteger(companyId);
    q.ParamByName(u"rok").SetAsInteger(year);
    for (q.Open(); !q.Eof(); q.Next())
        accruals.append(ReadCostAccrual(q));
    return accruals;
}

bool TLedgerRepository::FindCostAccrual(int id, TCostAccrual& accrual)
{
    // Cleared first, so a miss leaves default values in the caller's record and not those of an
    // earlier read.
    accrual = TCostAccrual();
    TDbQuery q(*FConnection, QStringLiteral("SELECT ") + AccrualMap().ColumnList() + QStringLiteral(" FROM ")
                                 + kAccrualTable + QStringLiteral(" WHERE id = :id"));
    q.ParamByName(u"id").SetAsInteger(id);
    q.Open();
    if (q.Eof())
        return false;
    accrual = ReadCostAccrual(q);
    return true;
}

void TLedgerRepository::RequireAccrualMonthsOpen(const TCostAccrual& accrual, int year)
{
    // An accrual for 2024 touches December 2024 and January 2025, so both months are tested.
    // December is tested in lkBook, since SaveCostAccrual refuses a year kept as lkRevenueRecord;
    // January is tested in the ledger that the next year uses.
    RequireOpenMonth(accrual.CompanyId, lkBook, year, 12);
    TLedgerKind next = lkBook;
    QString message;
    // When the next year's ledger cannot be told, January is tested in lkBook. The message is
    // dropped, and next is assigned again so that the test does not depend on what the failed call
    // left in it.
    if (!LedgerKindFor(accrual.CompanyId, year + 1, next, message))
        next = lkBook;
    RequireOpenMonth(accrual.CompanyId, next, year + 1, 1);
}

void TLedgerRepository::SaveCostAccrual(TCostAccrual& accrual, const QString& login)
{
    LoadCompany(accrual.CompanyId);
    // The work is done on this copy; the caller's record is assigned after the transaction, so a
    // refused or failed save leaves it, its Id included, as it was.
    TCostAccrual a = CleanedAccrual(accrual);
    if (const QString invalid = ValidateCostAccrual(a); !invalid.isEmpty())
        throw ELedgerError(invalid);
    TLedgerKind kind = lkBook;
    QString message;
    if (!LedgerKindFor(a.CompanyId, a.Year, kind, message))
        throw ELedgerError(message);
    if (kind == lkRevenueRecord)
        throw ELedgerError(
            Format(QStringLiteral("W %d firma prowadzi ewidencję przychodów - rozliczenie kosztów dotyczy KPiR."), a.Year));
    if (!MemorialCostsIn(a.CompanyId, a.Year))
        throw ELedgerError(Format(QStringLiteral("W ustawieniach PIT roku %d jest metoda uproszczona (art. 22 ust. 6b) - "
                                                 "rozliczenie kosztów na przełomie roku dotyczy metody memoriałowej. "
                                                 "Zmień metodę w kartotece właściciela."),
                                  a.Year));
    TCostAccrual stored;
    // FindCostAccrual has to fill stored before the companies are compared. An accrual of another
    // company counts as missing, so an edit cannot move it between companies.
    if (a.Id != 0 && (!FindCostAccrual(a.Id, stored) || stored.CompanyId != a.CompanyId))
        throw ELedgerError(MissingMessage());
    // The months are tested again with the write in one transaction: another
    // station may close December or January between the check and the write.
    const auto guardedWrite = [&] {
        // An edit may change the year, so the months of the old year are guarded too: moving an
        // accrual from 2024 to 2026 tests December 2024 and January 2025 as well as December 2026
        // and January 2027.
        if (a.Id != 0)
            RequireAccrualMonthsOpen(stored, stored.Year);
        RequireAccrualMonthsOpen(a, a.Year);
        if (a.Id != 0) {
            // The update leaves the creation columns alone; they are copied so that the record
            // handed back to the caller carries the stored values.
            a.CreatedBy = stored.CreatedBy;
            a.CreatedAt = stored.CreatedAt;
            a.ModifiedBy = login;
            a.ModifiedAt = Clock::Now();
            AccrualMap().Update(*FConnection, kAccrualTable, a);
        } else {
            a.CreatedBy = login;
            a.CreatedAt = Clock::Now();
            a.ModifiedBy.clear();
            a.ModifiedAt = QDateTime();
            a.Id = int(AccrualMap().Insert(*FConnection, kAccrualTable, a));
        }
    };
    InTransaction(guardedWrite);
    accrual = a;
    LogInfoFmt(QStringLiteral("KPiR firmy %d: rozliczenie kosztu na koniec %d - %s, %s zł (%s)."), a.CompanyId, a.Year,
               a.Text(), FormatLedgerMoney(a.Amount), login);
}

void TLedgerRepository::DeleteCostAccrual(int id)
{
    TCostAccrual stored;
    if (!FindCostAccrual(id, stored))
        throw ELedgerError(MissingMessage());
    LoadCompany(stored.CompanyId);
    // This first test refuses before a transaction is started; the one inside guards against a
    // month closed in between, as in SaveCostAccrual.
    RequireAccrualMonthsOpen(stored, stored.Year);
    InTransaction([&] {
        RequireAccrualMonthsOpen(stored, stored.Year);
        // The source number of an entry is Id * 2 plus its side: accrual 7 has 14 for 31 December
        // and 15 for 1 January, and accrual 8 starts at 16, so the numbers do not collide. A side
        // without an entry is passed over.
        for (int side : {0, 1}) {
            TLedgerEntry entry;
            if (FindSourceEntry(stored.CompanyId, lkBook, lsCostAccrual, stored.Id * 2 + side, entry)) {
                DeleteEntryRows(entry.Id);
                // The two sides lie in different years, so the numbering is redone for the year of
                // the entry just removed, not for the accrual's year.
                RenumberEntries(stored.CompanyId, lkBook, entry.Year);
            }
        }
        // The accrual row goes in the same transaction as its entries, so a failure here does not
        // leave the accrual without them.
        TDbQuery del(*FConnection, QStringLiteral("DELETE FROM ") + kAccrualTable + QStringLiteral(" WHERE id = :id"));
        del.ParamByName(u"id").SetAsInteger(stored.Id);
        del.ExecSQL();
    });
    LogInfoFmt(QStringLiteral("KPiR firmy %d: usunięto rozliczenie kosztu na koniec %d - %s."), stored.CompanyId,
               stored.Year, stored.Text());
}

} // namespace vendaro
