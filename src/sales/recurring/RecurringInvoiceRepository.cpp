/*
 * Keeps the recurring templates of one company in the database, with their line names and the
 * history of what was issued. Row maps tie the structs to their columns, and the reading methods
 * share two queries, ReadTemplates and ReadHistory, where a template id of 0 stands for all
 * templates. TRecurringIssuedPeriods condenses the history into the periods already done, which
 * List uses to find the next open one. Save checks the template first and then writes it and its
 * line names in one transaction, guarded by a version number that each change raises.
 */
#include "sales/recurring/RecurringInvoiceRepository.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "core/db/RowMap.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"

namespace vendaro {

namespace {

const QString kTemplates = QStringLiteral("faktura_cykliczna");
const QString kLineNames = QStringLiteral("faktura_cykliczna_pozycja");
const QString kHistory = QStringLiteral("faktura_cykliczna_wystawienie");

using S = TRecurringSchedule;
using T = TRecurringTemplate;

constexpr unsigned kBlank = cfTrimmed | cfBlankAsNull;

// Amounts of the source invoice as the list shows them: whole grosze.
Money ReadGrosze(const TDbField& f) { return RoundToGrosz(ReadAmountValue(f)); }

// The stored code is the enum value plus one, so rcMonth is 1 and rcMonths is 4. Reordering the
// enum would change the meaning of existing rows. An unknown code raises an exception while
// reading.
void BindCycle(TDbParam& p, const T& t) { BindIntegerValue(p, S::CycleCode(t.Cycle)); }
void ReadCycle(const TDbField& f, T& t) { t.Cycle = S::CycleFromCode(f.AsInteger()); }
// The other cycles keep their own interval in the column.
void BindMonths(TDbParam& p, const T& t) { BindIntegerValue(p, t.Cycle == rcMonths ? t.Months : t.IntervalMonths()); }
// Taken as stored: a quarterly template reads back the 3 that BindMonths wrote.
void ReadMonths(const TDbField& f, T& t) { t.Months = f.AsInteger(); }
void BindPeriodMode(TDbParam& p, const T& t) { BindIntegerValue(p, S::PeriodModeCode(t.PeriodMode)); }
void ReadPeriodMode(const TDbField& f, T& t) { t.PeriodMode = S::PeriodModeFromCode(f.AsInteger()); }
void BindSaleDate(TDbParam& p, const T& t) { BindIntegerValue(p, S::SaleDateCode(t.SaleDate)); }
void ReadSaleDate(const TDbField& f, T& t) { t.SaleDate = S::SaleDateFromCode(f.AsInteger()); }

// faktura_cykliczna; `wersja` is written by the statements themselves (0 on
// insert, one up on each change).
const TRowMap<T>& TemplateMap()
{
    static const TRowMap<T> map = [] {
        TRowMap<T> m;
        // The flags decide what an UPDATE may touch. Company and creation stamps are written on
        // insert and then left alone, while the version is only read through the map, so each
        // statement has to set it itself.
        m.Key<&T::Id>(QStringLiteral("id"))
            .Integer<&T::CompanyId>(QStringLiteral("id_firma"), cfNoUpdate)
            .Text<&T::Name>(QStringLiteral("nazwa"), cfTrimmed, 100)
            .Integer<&T::SourceInvoiceId>(QStringLiteral("id_faktura"))
            .Custom(QStringLiteral("cykl"), BindCycle, ReadCycle)
            .Custom(QStringLiteral("co_ile_miesiecy"), BindMonths, ReadMonths)
            .Integer<&T::IssueDay>(QStringLiteral("dzien_wystawienia"))
            .Custom(QStringLiteral("okres_faktury"), BindPeriodMode, ReadPeriodMode)
            .Custom(QStringLiteral("data_sprzedazy"), BindSaleDate, ReadSaleDate)
            .Integer<&T::PaymentDays>(QStringLiteral("termin_dni"))
            .Day<&T::FirstDate>(QStringLiteral("data_pierwszego"))
            .Day<&T::LastDate>(QStringLiteral("data_ostatniego"))
            .Boolean<&T::SendKsef>(QStringLiteral("wysylka_ksef"))
            .Boolean<&T::SendEmail>(QStringLiteral("wysylka_email"))
            .Boolean<&T::Active>(QStringLiteral("aktywny"))
            .Text<&T::Notes>(QStringLiteral("uwagi"), kBlank, 500)
            .Integer<&T::Version>(QStringLiteral("wersja"), cfReadOnly)
            .Text<&T::CreatedBy>(QStringLiteral("utworzyl"), kBlank | cfNoUpdate)
            .DateTime<&T::CreatedAt>(QStringLiteral("data_utworzenia"), cfNoUpdate)
            .Text<&T::ModifiedBy>(QStringLiteral("zmienil"), kBlank)
            .DateTime<&T::ModifiedAt>(QStringLiteral("data_modyfikacji"));
        return m;
    }();
    return map;
}

// The source invoice's columns of a template list row.
const TRowMap<TRecurringTemplateItem>& SourceMap()
{
    using I = TRecurringTemplateItem;
    static const TRowMap<I> map = [] {
        TRowMap<I> m;
        // These columns belong to the invoice and its buyer, so the write halves are empty. The
        // names must match the aliases in the SELECT of ReadTemplates.
        m.Text<&I::SourceNumber>(QStringLiteral("faktura_numer"), cfReadOnly)
            .Custom(
                QStringLiteral("faktura_stan"), [](TDbParam&, const I&) {},
                [](const TDbField& f, I& i) { i.SourceState = InvoiceStateFromCode(f.AsInteger()); }, cfReadOnly)
            .Custom(
                QStringLiteral("suma_netto"), [](TDbParam&, const I&) {},
                [](const TDbField& f, I& i) { i.TotalNet = ReadGrosze(f); }, cfReadOnly)
            .Custom(
                QStringLiteral("suma_brutto"), [](TDbParam&, const I&) {},
                [](const TDbField& f, I& i) { i.TotalGross = ReadGrosze(f); }, cfReadOnly)
            .Text<&I::CurrencyCode>(QStringLiteral("waluta"), cfReadOnly)
            .Text<&I::BuyerName>(QStringLiteral("nabywca"), cfReadOnly);
        return m;
    }();
    return map;
}

const TRowMap<TRecurringLineName>& LineNameMap()
{
    using L = TRecurringLineName;
    static const TRowMap<L> map = [] {
        TRowMap<L> m;
        // The template id is not a member of the struct: WriteLineNames binds it by hand and
        // ReadTemplates takes it from the first column.
        m.Outer(QStringLiteral("id_faktura_cykliczna"))
            .Integer<&L::LineNo>(QStringLiteral("nr_wiersza"))
            .Text<&L::Name>(QStringLiteral("nazwa"));
        return m;
    }();
    return map;
}

// faktura_cykliczna_wystawienie with the columns of its invoice (read only).
const TRowMap<TRecurringHistoryItem>& HistoryMap()
{
    using H = TRecurringHistoryItem;
    static const TRowMap<H> map = [] {
        TRowMap<H> m;
        // The invoice id is nullable because Issue inserts the row before it has an invoice.
        m.Key<&H::Id>(QStringLiteral("id"))
            .Integer<&H::TemplateId>(QStringLiteral("id_faktura_cykliczna"))
            .Day<&H::PeriodFrom>(QStringLiteral("okres_od"))
            .Day<&H::PeriodTo>(QStringLiteral("okres_do"))
            .Day<&H::PlannedDate>(QStringLiteral("data_planowana"))
            .Integer<&H::InvoiceId>(QStringLiteral("id_faktura"), cfNullable)
            .Text<&H::InvoiceNumber>(QStringLiteral("faktura_numer"), cfReadOnly)
            .Custom(
                QStringLiteral("faktura_stan"), [](TDbParam&, const H&) {},
                [](const TDbField& f, H& h) {
                    // A row without an invoice has NULL here from the LEFT JOIN. It keeps the
                    // default state, as there is no code to convert.
                    if (!f.IsNull())
                        h.InvoiceState = InvoiceStateFromCode(f.AsInteger());
                },
                cfReadOnly)
            .Day<&H::InvoiceDate>(QStringLiteral("faktura_data"), cfReadOnly)
            .Custom(
                QStringLiteral("suma_brutto"), [](TDbParam&, const H&) {},
                [](const TDbField& f, H& h) { h.TotalGross = ReadGrosze(f); }, cfReadOnly)
            .Text<&H::CurrencyCode>(QStringLiteral("waluta"), cfReadOnly)
            .Text<&H::IssuedBy>(QStringLiteral("wystawil"), kBlank)
            .DateTime<&H::IssuedAt>(QStringLiteral("data_wystawienia"));
        return m;
    }();
    return map;
}

// Tables are limited to the company through the template, so each query using this must join
// faktura_cykliczna as c. The :id parameter exists in the text only for a template id other than
// 0.
QString CompanyCondition(const QString& idColumn, int templateId)
{
    QString sql = QStringLiteral(" WHERE c.id_firma = :id_firma");
    if (templateId != 0)
        sql += QStringLiteral(" AND ") + idColumn + QStringLiteral(" = :id");
    return sql;
}

// Must test templateId exactly as CompanyCondition does, or a parameter would be bound that the
// SQL does not have.
void BindCompany(TDbQuery& q, int companyId, int templateId)
{
    q.ParamByName(u"id_firma").SetAsInteger(companyId);
    if (templateId != 0)
        q.ParamByName(u"id").SetAsInteger(templateId);
}

} // namespace

// ---- issued periods ---------------------------------------------------------------------

TRecurringIssuedPeriods::TRecurringIssuedPeriods(const TRecurringHistory& history)
{
    // Rows that do not count leave no trace here, so their periods stay open. Count goes up for
    // each counting row, while the set holds a period start once. Last is the latest planned date,
    // not the date on the invoice.
    for (const TRecurringHistoryItem& h : history) {
        if (!h.Counts())
            continue;
        TIssued& issued = FByTemplate[h.TemplateId];
        issued.PeriodStarts.insert(h.PeriodFrom.toJulianDay());
        ++issued.Count;
        if (h.PlannedDate.isValid() && (!issued.Last.isValid() || h.PlannedDate > issued.Last))
            issued.Last = h.PlannedDate;
    }
}

// Only the first day is compared. A row starting 2025-01-01 covers any period that begins that
// day, whatever its length, which matters after the cycle of a template has been changed.
bool TRecurringIssuedPeriods::IsPeriodIssued(int templateId, const QDate& periodStart) const
{
    const auto it = FByTemplate.constFind(templateId);
    return it != FByTemplate.cend() && it->PeriodStarts.contains(periodStart.toJulianDay());
}

int TRecurringIssuedPeriods::IssuedCount(int templateId) const
{
    const auto it = FByTemplate.constFind(templateId);
    return it == FByTemplate.cend() ? 0 : it->Count;
}

// An invalid date means that no counting row has a planned date.
QDate TRecurringIssuedPeriods::LastIssueDate(int templateId) const
{
    const auto it = FByTemplate.constFind(templateId);
    return it == FByTemplate.cend() ? QDate() : it->Last;
}

// ---- the repository ---------------------------------------------------------------------

TRecurringInvoiceRepository::TRecurringInvoiceRepository(TInvoiceRepository* invoices) : FInvoices(invoices)
{
    // Refused at once, because the methods below use FInvoices without a check.
    if (!invoices)
        throw EArgumentNilError(QStringLiteral("Faktury cykliczne wymagają repozytorium faktur firmy."));
}

void TRecurringInvoiceRepository::CreateSchema() { FInvoices->CreateSchema(); }

void TRecurringInvoiceRepository::RunInTransaction(const std::function<void()>& step)
{
    // The qualifier is needed: inside the class the plain name finds this member, which takes one
    // argument, and hides the namespace function.
    vendaro::RunInTransaction(Connection(), step);
}

// Reads the templates and then their line names in a second query, so a template with many names
// still yields one row. The inner join leaves out a template whose source invoice is gone; the
// left join keeps one whose source has no matching party, with no buyer name.
TRecurringTemplateItems TRecurringInvoiceRepository::ReadTemplates(TDbConnection& connection, int companyId,
                                                                   int templateId)
{
    TRecurringTemplateItems items;
    QHash<int, qsizetype> byId;
    {
        // The block ends the first query before the second one is opened.
        TDbQuery q(connection,
                   QStringLiteral("SELECT ") + TemplateMap().ColumnList(QStringLiteral("c"))
                       + QStringLiteral(", f.numer AS faktura_numer, f.stan AS faktura_stan, f.suma_netto, "
                                        "f.suma_brutto, f.waluta, p.nazwa AS nabywca FROM faktura_cykliczna c "
                                        "INNER JOIN faktura f ON f.id = c.id_faktura "
                                        "LEFT JOIN faktura_podmiot p ON p.id_faktura = f.id AND p.rodzaj = 2 "
                                        "AND p.kolejnosc = 0")
                       + CompanyCondition(QStringLiteral("c.id"), templateId)
                       + QStringLiteral(" ORDER BY c.nazwa, c.id"));
        BindCompany(q, companyId, templateId);
        q.Open();
        // Both readers work on the same row, each taking its own columns by name.
        const auto templates = TemplateMap().Reader(q);
        const auto sources = SourceMap().Reader(q);
        for (; !q.Eof(); q.Next()) {
            TRecurringTemplateItem item;
            templates.Read(item.Template);
            sources.Read(item);
            // The size before the append is the index the item is about to get: 0 for the first
            // row.
            byId.insert(item.Template.Id, items.size());
            items.append(std::move(item));
        }
    }
    if (items.isEmpty())
        return items;
    TDbQuery q(connection, QStringLiteral("SELECT n.id_faktura_cykliczna, n.nr_wiersza, n.nazwa "
                                          "FROM faktura_cykliczna_pozycja n "
                                          "INNER JOIN faktura_cykliczna c ON c.id = n.id_faktura_cykliczna")
                               + CompanyCondition(QStringLiteral("c.id"), templateId)
                               + QStringLiteral(" ORDER BY n.id_faktura_cykliczna, n.nr_wiersza"));
    BindCompany(q, companyId, templateId);
    q.Open();
    const auto names = LineNameMap().Reader(q);
    for (; !q.Eof(); q.Next()) {
        // Names of a template that the first query left out are skipped.
        const auto it = byId.constFind(q.Field(0).AsInteger());
        if (it != byId.cend())
            items[*it].Template.LineNames.append(names.Read());
    }
    return items;
}

// Newest period first, and within a period the newest row first. The left join keeps rows that
// have no invoice; the company is checked through the template.
TRecurringHistory TRecurringInvoiceRepository::ReadHistory(TDbConnection& connection, int companyId, int templateId)
{
    TDbQuery q(connection,
               QStringLiteral("SELECT w.id, w.id_faktura_cykliczna, w.okres_od, w.okres_do, w.data_planowana, "
                              "w.id_faktura, f.numer AS faktura_numer, f.stan AS faktura_stan, "
                              "f.data_wystawienia AS faktura_data, f.suma_brutto, f.waluta, w.wystawil, "
                              "w.data_wystawienia FROM faktura_cykliczna_wystawienie w "
                              "INNER JOIN faktura_cykliczna c ON c.id = w.id_faktura_cykliczna "
                              "LEFT JOIN faktura f ON f.id = w.id_faktura")
                   + CompanyCondition(QStringLiteral("w.id_faktura_cykliczna"), templateId)
                   + QStringLiteral(" ORDER BY w.okres_od DESC, w.id DESC"));
    BindCompany(q, companyId, templateId);
    q.Open();
    TRecurringHistory history;
    const auto reader = HistoryMap().Reader(q);
    for (; !q.Eof(); q.Next())
        history.append(reader.Read());
    return history;
}

TRecurringTemplateItems TRecurringInvoiceRepository::List()
{
    TRecurringTemplateItems items = ReadTemplates(Connection(), CompanyId(), 0);
    const TRecurringIssuedPeriods issued(ReadHistory(Connection(), CompanyId(), 0));
    for (TRecurringTemplateItem& item : items) {
        const TRecurringTemplate& t = item.Template;
        // Both figures come from the history and are filled for paused templates too, as is Next;
        // unlike CollectDue, nothing here tests Active.
        item.IssuedCount = issued.IssuedCount(t.Id);
        item.LastIssueDate = issued.LastIssueDate(t.Id);
        // The first of the schedule's first 1200 occurrences whose period is
        // not issued, computed one by one up to it.
        if (!t.FirstDate.isValid())
            continue;
        const QDate last = S::LastScheduleDate(t);
        // The limit bounds the walk when nothing else stops it. A monthly template from January
        // 2025 without an end leaves earlier, after 900 steps, at the end of 2099.
        for (int i = 0; i < S::MaxOccurrences; ++i) {
            const TRecurringOccurrence o = S::OccurrenceAt(t, i);
            // Stopping at the first date past the end relies on issue dates rising with the index.
            if (o.IssueDate > last)
                break;
            // The earliest gap wins: with January and March issued, Next is February and not
            // April. When no period is open, Next keeps its default.
            if (!issued.IsPeriodIssued(t.Id, o.PeriodFrom)) {
                item.Next = o;
                break;
            }
        }
    }
    return items;
}

bool TRecurringInvoiceRepository::FindById(int id, TRecurringTemplate& result)
{
    // Cleared first, so a caller that ignores the return value does not go on with old data.
    result = TRecurringTemplate{};
    // Has to be caught here, since ReadTemplates takes 0 as all templates and the first of them
    // would be returned.
    if (id == 0)
        return false;
    const TRecurringTemplateItems items = ReadTemplates(Connection(), CompanyId(), id);
    if (items.isEmpty())
        return false;
    result = items.first().Template;
    return true;
}

// A template of another company fails in the same way as one that does not exist, because the
// query is limited to the company.
TRecurringTemplate TRecurringInvoiceRepository::Load(int id)
{
    TRecurringTemplate t;
    if (!FindById(id, t))
        throw ERecurringInvoiceError(
            Format(QStringLiteral("Szablon faktury cyklicznej %d nie istnieje w tej firmie."), id));
    return t;
}

// Returns the first reason why the invoice cannot serve as a source, or an empty text when it can.
// The lookup comes first because the other tests need the loaded invoice.
QString TRecurringInvoiceRepository::SourceProblem(int invoiceId)
{
    TInvoice invoice;
    if (invoiceId < 1 || !FInvoices->FindById(invoiceId, invoice))
        return QStringLiteral("Wybierz fakturę wzorcową - wystawioną fakturę firmy.");
    if (invoice.External || invoice.ExternalFromKsef)
        return QStringLiteral("Faktura wzorcowa musi być wystawiona w programie (nie spoza programu).");
    if (invoice.State != isIssued)
        return Format(QStringLiteral("Faktura wzorcowa %s musi być wystawiona (nie robocza ani anulowana)."),
                      invoice.Number);
    if (invoice.Kind != ikVat && invoice.Kind != ikSimplified)
        return QStringLiteral(
            "Szablon tworzy się z faktury VAT (także uproszczonej) - nie z korekty ani faktury zaliczkowej.");
    return {};
}

TInvoiceListItems TRecurringInvoiceRepository::SourceInvoices()
{
    TInvoiceListItems items = FInvoices->List(TInvoiceListFilter{});
    // Narrows the choice offered to the user. Save still checks the chosen invoice with
    // SourceProblem, so a change to the accepted kinds or states belongs in both places.
    items.removeIf([](const TInvoiceListItem& i) {
        return i.State != isIssued || i.External || (i.Kind != ikVat && i.Kind != ikSimplified);
    });
    return items;
}

// All work is done on a copy, which is handed back only after the transaction. If a check or a
// statement throws, the caller's template keeps its old id, version and stamps.
void TRecurringInvoiceRepository::Save(TRecurringTemplate& result, const QString& user)
{
    TRecurringTemplate t = result;
    t.Name = t.Name.trimmed();
    // Brought in line with the cycle before validation, so a leftover value cannot matter: a
    // quarterly template gets 3.
    if (t.Cycle != rcMonths)
        t.Months = t.IntervalMonths();
    QString problem = t.Validate();
    // The source is read from the database only when the template's own rules hold, and the user
    // sees one problem at a time.
    if (problem.isEmpty())
        problem = SourceProblem(t.SourceInvoiceId);
    if (!problem.isEmpty())
        throw ERecurringInvoiceError(problem);
    // The company comes from the repository whatever the caller filled in, and it also limits the
    // UPDATE below.
    t.CompanyId = CompanyId();
    t.ModifiedBy = user.trimmed();
    t.ModifiedAt = Clock::Now();

    RunInTransaction([&] {
        const TRowMap<T>& map = TemplateMap();
        if (t.Id != 0) {
            // Optimistic locking: two windows load version 4, the first save matches and makes it
            // 5, and the second still asks for 4 and changes no row.
            TDbQuery q(Connection(), QStringLiteral("UPDATE faktura_cykliczna SET ") + map.SetList()
                                         + QStringLiteral(", wersja = wersja + 1 WHERE id = :id AND "
                                                          "id_firma = :id_firma AND wersja = :wersja"));
            map.Bind(q, t);
            // Bound by hand, because the map treats the version as read only.
            q.ParamByName(u"wersja").SetAsInteger(t.Version);
            // No row is also the outcome when the template was deleted in the meantime. The
            // exception leaves the transaction before the line names are touched.
            if (q.ExecSQL() == 0)
                throw EInvoiceConflict(QStringLiteral(
                    "Szablon faktury cyklicznej został zmieniony w międzyczasie (inne okno lub stanowisko) - zmian "
                    "nie zapisano. Wczytaj go ponownie."));
            // Follows the column, so the caller can save the same object again without a conflict.
            ++t.Version;
        } else {
            t.CreatedBy = t.ModifiedBy;
            t.CreatedAt = t.ModifiedAt;
            t.Version = 0;
            // The version column is named separately since the map leaves it out of what it
            // writes; it starts at 0.
            TDbQuery q(Connection(),
                       map.InsertSql(kTemplates, Connection().Dialect(), true, {QStringLiteral("wersja")}));
            map.Bind(q, t);
            q.ParamByName(u"wersja").SetAsInteger(0);
            // The new id must be known before WriteLineNames, which stores it in each of its rows.
            t.Id = int(ExecInsertReturningId(q));
        }
        WriteLineNames(t);
    });
    result = t;
}

int TRecurringInvoiceRepository::InsertHistoryRow(const TRecurringHistoryItem& row)
{
    return int(HistoryMap().Insert(Connection(), kHistory, row));
}

// Replaces all names of the template by deleting and inserting again, so it has to run inside the
// transaction of Save; a failure halfway would otherwise lose the old names.
void TRecurringInvoiceRepository::WriteLineNames(const TRecurringTemplate& t)
{
    TDbQuery del(Connection(), QStringLiteral("DELETE FROM faktura_cykliczna_pozycja WHERE id_faktura_cykliczna = :id"));
    del.ParamByName(u"id").SetAsInteger(t.Id);
    del.ExecSQL();
    TDbQuery q(Connection(), LineNameMap().InsertSql(kLineNames, Connection().Dialect(), false));
    for (const TRecurringLineName& n : t.LineNames) {
        // A blank name gets no row. When an invoice is built, a line without one takes the name
        // from the source invoice.
        if (n.Name.trimmed().isEmpty())
            continue;
        LineNameMap().Bind(q, n);
        // The map has no member for this column, so the template id is set for each row.
        q.ParamByName(u"id_faktura_cykliczna").SetAsInteger(t.Id);
        q.ExecSQL();
    }
}

void TRecurringInvoiceRepository::Delete(int id)
{
    // Also the company check: the deletes from the two dependent tables go by template id alone.
    const TRecurringTemplate t = Load(id);
    RunInTransaction([&] {
        // Dependent rows go before the template they refer to. The issued invoices themselves
        // stay; only their history rows disappear.
        for (const QString& table : {kHistory, kLineNames}) {
            TDbQuery q(Connection(), QStringLiteral("DELETE FROM ") + table
                                         + QStringLiteral(" WHERE id_faktura_cykliczna = :id"));
            q.ParamByName(u"id").SetAsInteger(t.Id);
            q.ExecSQL();
        }
        TDbQuery q(Connection(), QStringLiteral("DELETE FROM faktura_cykliczna WHERE id = :id AND id_firma = :id_firma"));
        q.ParamByName(u"id").SetAsInteger(t.Id);
        q.ParamByName(u"id_firma").SetAsInteger(CompanyId());
        q.ExecSQL();
    });
}

// Writes just the active flag and the modification stamps, without comparing versions, so it goes
// through even if the template was changed elsewhere. It still raises the version, so a window
// that loaded the template earlier gets a conflict when it saves.
void TRecurringInvoiceRepository::SetActive(int id, bool active, const QString& user)
{
    TRecurringTemplate t = Load(id);
    t.Active = active;
    t.ModifiedBy = user.trimmed();
    t.ModifiedAt = Clock::Now();
    TDbQuery q(Connection(), QStringLiteral("UPDATE faktura_cykliczna SET ")
                                 + SetListOf({QStringLiteral("aktywny"), QStringLiteral("zmienil"),
                                              QStringLiteral("data_modyfikacji")})
                                 + QStringLiteral(", wersja = wersja + 1 WHERE id = :id AND id_firma = :id_firma"));
    TemplateMap().Bind(q, t);
    q.ExecSQL();
}

// With 0 the history of all the company's templates is returned.
TRecurringHistory TRecurringInvoiceRepository::History(int templateId)
{
    return ReadHistory(Connection(), CompanyId(), templateId);
}

} // namespace vendaro
