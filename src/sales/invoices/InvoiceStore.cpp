// The save road of an invoice: the header and its child tables written and read
// through their declared columns, the working copies of drafts.
#include "base/Clock.h"
#include "base/Format.h"
#include "core/db/DbParams.h"
#include "core/db/RowMap.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"
#include "sales/invoices/InvoiceCalculator.h"
#include "sales/invoices/InvoiceRepository.h"
#include "sales/invoices/InvoiceRowMaps.h"
#include "sales/invoices/InvoiceSchema.h"
#include "sales/invoices/InvoiceTexts.h"

#include <QHash>

namespace vendaro {

namespace maps = invoicemaps;

namespace {

// Binds the header's mapped columns for both INSERT and UPDATE, on the real table and on
// faktura_rob. Parameters outside the map, such as wersja and id, are left to the caller.
void BindHeader(TDbQuery& q, const TInvoice& inv, int companyId)
{
    // The map binds first, so the id_firma set after it replaces the value taken from the record.
    maps::Header().Bind(q, inv);
    // The repository's company, whatever the record says.
    SetParamInteger(q, u"id_firma", companyId);
}

// Fills a record from the current row of an open query. The version is read apart from the map
// because it is not bound with the other columns: StoreInvoice handles it itself.
void ReadHeader(const TDbQuery& q, TInvoice& inv)
{
    maps::Header().Read(q, inv);
    // A negative index means the result has no wersja column; the version in the record then stays
    // as it was.
    if (q.FieldIndex(u"wersja") >= 0)
        inv.Version = q.FieldByName(u"wersja").AsInteger();
}

} // namespace

// ---- statement helpers ------------------------------------------------------------------

QString TInvoiceRepository::WorkingTableName(const QString& table) const
{
    // FDraftId is the switch between the two sets of tables: with 0 "faktura_wiersz" stays as it
    // is, with a draft id it becomes "faktura_wiersz_rob". Statements that spell out a table name
    // bypass this switch.
    return FDraftId != 0 ? table + QStringLiteral("_rob") : table;
}

// Hands out an INSERT whose SQL is built once and then bound again for each row. While
// WriteChildren runs, FInserts points to its cache; otherwise FSingleInsert holds one statement at
// a time. The reference is good only until that cache is cleared or destroyed.
TDbQuery& TInvoiceRepository::InsertQuery(const QString& table, const QStringList& columns, bool returning)
{
    // Every table is written with one column list, so the table names the statement.
    const QString name = WorkingTableName(table);
    // The variant that returns an id has different SQL, so it needs its own key:
    // "faktura_podmiot|id" beside "faktura_podmiot".
    const QString key = returning ? name + QStringLiteral("|id") : name;
    std::map<QString, std::unique_ptr<TDbQuery>>& cache = FInserts ? *FInserts : FSingleInsert;
    // Outside WriteChildren nothing is reused: the previous single statement is dropped, so the
    // lookup below finds nothing and a fresh one is built.
    if (!FInserts)
        cache.clear();
    auto found = cache.find(key);
    if (found != cache.end())
        return *found->second;
    // Working tables take two more columns, which BindWorkingColumns must fill; the list here and
    // the parameters there have to change together.
    QStringList all = columns;
    if (FDraftId != 0)
        all << QStringLiteral("id_dokument_roboczy") << QStringLiteral("id_nadrzedny_roboczy");
    auto fresh = std::make_unique<TDbQuery>(*FConnection, InsertSql(name, all, FConnection->Dialect(), returning));
    // The reference is taken before the pointer moves into the map. The query object itself stays
    // where it is, so the reference remains good.
    TDbQuery& q = *fresh;
    cache.emplace(key, std::move(fresh));
    return q;
}

namespace {
// Fills the two extra columns of a working table; on the real tables it does nothing. It must run
// after the row's filler, because it copies the parent id that the filler has already bound.
void BindWorkingColumns(TDbQuery& q, const QStringList& columns, int draftId)
{
    if (draftId == 0)
        return;
    SetParamInteger(q, u"id_dokument_roboczy", draftId);
    // A contact hangs on its party row, other child rows on the invoice. For a contact with
    // id_faktura_podmiot = 7, id_nadrzedny_roboczy becomes 7 too; a statement with neither
    // parameter gets NULL.
    const QString parentKey = columns.contains(QLatin1String("id_faktura_podmiot")) ? QStringLiteral("id_faktura_podmiot")
                                                                                   : QStringLiteral("id_faktura");
    if (TDbParam* parent = q.FindParam(parentKey))
        q.ParamByName(u"id_nadrzedny_roboczy").SetValue(parent->Value());
    else
        q.ParamByName(u"id_nadrzedny_roboczy").SetNull(ftInteger);
}
} // namespace

// Inserts one row and returns its new id, for rows that others refer to: the invoice header and
// the parties.
int TInvoiceRepository::InsertReturningId(const QString& table, const QStringList& columns, const TFiller& filler)
{
    TDbQuery& q = InsertQuery(table, columns, true);
    filler(q);
    BindWorkingColumns(q, columns, FDraftId);
    const int newId = int(ExecInsertReturningId(q));
    // This destroys the statement when it came from FSingleInsert, so q must not be used
    // afterwards and the id is taken first. Statements in WriteChildren's cache are not affected.
    FSingleInsert.clear();
    return newId;
}

// Inserts a row whose id nobody needs, with the same order of steps as InsertReturningId: filler,
// working columns, execution, then release of the single statement.
void TInvoiceRepository::InsertRow(const QString& table, const QStringList& columns, const TFiller& filler)
{
    TDbQuery& q = InsertQuery(table, columns, false);
    filler(q);
    BindWorkingColumns(q, columns, FDraftId);
    q.ExecSQL();
    FSingleInsert.clear();
}

// ---- saving and loading -------------------------------------------------------------------

bool TInvoiceRepository::FindById(int id, TInvoice& invoice)
{
    // The record is emptied first, so after a false result the caller holds a blank invoice and
    // not the remains of an earlier one.
    invoice = TInvoice{};
    // The company is part of the condition, so an id belonging to another company counts as not
    // found.
    TDbQuery q(*FConnection, QStringLiteral("SELECT * FROM faktura WHERE id = :id AND id_firma = :id_firma"));
    SetParamInteger(q, u"id", id);
    SetParamInteger(q, u"id_firma", FCompanyId);
    q.Open();
    if (q.Eof())
        return false;
    ReadHeader(q, invoice);
    // The header's result is closed before the child statements are opened on the same connection.
    q.Close();
    ReadChildren(invoice);
    return true;
}

// The throwing form of FindById, for callers that cannot go on without the invoice.
TInvoice TInvoiceRepository::Load(int id)
{
    TInvoice invoice;
    if (!FindById(id, invoice))
        throw EInvoiceError(Format(QStringLiteral("Faktura o identyfikatorze %d nie istnieje w tej firmie."), id));
    return invoice;
}

// Reads the state alone, from the database and not from a record in memory; a missing invoice or
// one of another company throws.
TInvoiceState TInvoiceRepository::GetState(int id)
{
    TDbQuery q(*FConnection, QStringLiteral("SELECT stan FROM faktura WHERE id = :id AND id_firma = :id_firma"));
    SetParamInteger(q, u"id", id);
    SetParamInteger(q, u"id_firma", FCompanyId);
    q.Open();
    if (q.Eof())
        throw EInvoiceError(Format(QStringLiteral("Faktura o identyfikatorze %d nie istnieje w tej firmie."), id));
    return InvoiceStateFromCode(q.Field(0).AsInteger());
}

// Tells whether another invoice of this company has the number. With exceptId 0, the id of an
// unsaved invoice, no stored invoice is left out; otherwise the invoice does not collide with
// itself.
bool TInvoiceRepository::NumberExists(const QString& number, int exceptId)
{
    TDbQuery q(*FConnection, QStringLiteral("SELECT COUNT(*) FROM faktura WHERE id_firma = :id_firma AND "
                                            "numer = :numer AND id <> :id"));
    SetParamInteger(q, u"id_firma", FCompanyId);
    // A blank number is bound as NULL. In SQL a comparison with NULL is not true, so the count is
    // 0 and the answer false.
    SetParamTextNullIfBlank(q, u"numer", number.trimmed());
    SetParamInteger(q, u"id", exceptId);
    q.Open();
    return q.Field(0).AsInteger() > 0;
}

// Saves a draft: the checks throw before the record is touched, then the texts are cleaned, the
// amounts calculated and the result stored. Cleaning has to come before storing, as StoreInvoice
// writes the record as it gets it.
void TInvoiceRepository::Save(TInvoice& invoice, const QString& user)
{
    // The stored state decides here, so a record loaded while the invoice was still a draft cannot
    // overwrite it once it has been issued. The next check covers the state the record itself
    // claims.
    if (invoice.Id != 0 && GetState(invoice.Id) != isDraft)
        throw EInvoiceError(
            QStringLiteral("Wystawionej faktury nie można zmieniać - błędy poprawia się fakturą korygującą."));
    if (invoice.State != isDraft)
        throw EInvoiceError(QStringLiteral("Zapisać można tylko fakturę roboczą - do wystawienia służy Issue."));
    // Only invoices marked External are checked for a repeated number here, and only when they
    // have one.
    if (invoice.External && !invoice.Number.trimmed().isEmpty() && NumberExists(invoice.Number, invoice.Id))
        throw EInvoiceError(
            Format(QStringLiteral("Faktura o numerze %s jest już w programie."), invoice.Number.trimmed()));
    if (!invoice.External)
        invoice.ExternalKsefNumber.clear();
    // Typed, pasted or imported text loses what an XML file cannot carry.
    CleanInvoiceTexts(invoice);
    Calculate(invoice);
    ApplyCashMethod(invoice);
    StoreInvoice(invoice, user);
}

// Writes header and children in one transaction. It does not check the invoice's state; Save does
// that before calling it.
void TInvoiceRepository::StoreInvoice(TInvoice& source, const QString& user)
{
    // Work goes on a copy. If the transaction throws, the caller's record keeps its old id,
    // version and stamps, and can be saved again without pointing at a row that was rolled back.
    TInvoice invoice = source;
    const QDateTime now = Clock::Now();
    invoice.CompanyId = FCompanyId;
    invoice.ModifiedBy = user.trimmed();
    invoice.ModifiedAt = now;
    // Id 0 marks an invoice not yet in the database; only then are the creation stamps set. Later
    // saves change the modification stamps alone.
    if (invoice.Id == 0) {
        invoice.CreatedBy = user.trimmed();
        invoice.CreatedAt = now;
    }
    RunInTransaction(*FConnection, [&] {
        if (invoice.Id != 0) {
            // The version in the condition guards against lost changes. Two windows load version
            // 3; the first save turns the row into version 4, and the second still asks for 3,
            // matches no row and ends in EInvoiceConflict. COALESCE lets a NULL wersja match the 0
            // that a newly inserted invoice carries in memory.
            TDbQuery q(*FConnection, QStringLiteral("UPDATE faktura SET ") + maps::Header().SetList() +
                                         QStringLiteral(", wersja = :wersja_nowa WHERE id = :id AND id_firma = "
                                                        ":id_firma AND COALESCE(wersja, 0) = :wersja"));
            BindHeader(q, invoice, FCompanyId);
            SetParamInteger(q, u"wersja", invoice.Version);
            SetParamInteger(q, u"wersja_nowa", invoice.Version + 1);
            SetParamInteger(q, u"id", invoice.Id);
            // The check stands before DeleteChildren, so a conflicting save leaves the child rows
            // alone.
            if (q.ExecSQL() == 0)
                throw EInvoiceConflict(QStringLiteral(
                    "Faktura została zmieniona w międzyczasie (inne okno lub stanowisko) - zmian nie zapisano. "
                    "Wczytaj fakturę ponownie."));
            // The record follows the row's new version; without this the next save of the same
            // record would be refused as a conflict.
            ++invoice.Version;
            // Children are not compared with what is stored: the old rows are deleted and the
            // whole lists written again, so the ids of child rows do not survive a save.
            DeleteChildren(invoice.Id);
        } else {
            // The new id must be in the record before WriteChildren, which binds it as id_faktura
            // in the child rows.
            invoice.Id = InsertReturningId(QStringLiteral("faktura"), maps::Header().InsertColumns(),
                                           [&](TDbQuery& q) { BindHeader(q, invoice, FCompanyId); });
            invoice.Version = 0;
        }
        WriteChildren(invoice);
    });
    // Reached only when the transaction has succeeded; this is where the caller gets the id,
    // version and stamps.
    source = invoice;
}

// Removes the child rows of one invoice, or of one draft header when FDraftId is set. It opens no
// transaction; both callers run it inside theirs.
void TInvoiceRepository::DeleteChildren(int invoiceId)
{
    if (FDraftId != 0) {
        // Working contacts are found through their party rows, so they must go first. Once the
        // loop below has removed the parties, the subquery would find nothing and the contacts
        // would stay behind.
        TDbQuery contacts(*FConnection, QStringLiteral("DELETE FROM faktura_podmiot_kontakt_rob WHERE "
                                                       "id_faktura_podmiot IN (SELECT id FROM faktura_podmiot_rob "
                                                       "WHERE id_faktura = :id_faktura)"));
        SetParamInteger(contacts, u"id_faktura", invoiceId);
        contacts.ExecSQL();
    }
    for (const QString& table : InvoiceChildTables()) {
        TDbQuery q(*FConnection,
                   QStringLiteral("DELETE FROM %1 WHERE id_faktura = :id_faktura").arg(WorkingTableName(table)));
        SetParamInteger(q, u"id_faktura", invoiceId);
        q.ExecSQL();
    }
}

namespace {

// The rows of one child list, numbered 1, 2, ... in the list's order.
int Sequential(int n) { return n; }

} // namespace

// Writes the invoice's child lists, each row bound through its table's map. It expects inv.Id to
// be set and old rows to be gone, and goes to the working tables when FDraftId is set.
void TInvoiceRepository::WriteChildren(const TInvoice& inv)
{
    // One INSERT per table serves the whole write: an invoice with 200 lines builds the
    // faktura_wiersz statement once and binds it 200 times.
    std::map<QString, std::unique_ptr<TDbQuery>> inserts;
    FInserts = &inserts;
    // Clears the pointer on return and on an exception alike. Being declared after the map, it is
    // destroyed before it, so FInserts does not outlive the statements it points to.
    struct TReset {
        std::map<QString, std::unique_ptr<TDbQuery>>*& Field;
        ~TReset() { Field = nullptr; }
    } reset{FInserts};
    const int id = inv.Id;
    const bool pln = maps::IsPln(inv.CurrencyCode);

    // One child list: each row bound through its table's columns, the invoice
    // and the row's position bound here.
    auto rows = [&](const QString& table, const auto& map, const auto& list, auto position) {
        const QStringList columns = map.InsertColumns();
        int n = 0;
        for (const auto& r : list) {
            // n counts the rows from 1, and the position function may use it or ignore it in
            // favour of its own counter.
            const int at = position(r, ++n);
            InsertRow(table, columns, [&](TDbQuery& q) {
                // The map binds first; the invoice's id and the position come after it and so have
                // the last word.
                map.Bind(q, r);
                SetParamInteger(q, u"id_faktura", id);
                SetParamInteger(q, u"kolejnosc", at);
            });
        }
    };
    auto inOrder = [](const auto&, int n) { return Sequential(n); };

    // Summary rows get no kolejnosc. ReadChildren restores their order by sorting them after
    // reading.
    for (const TInvoiceSummaryItem& s : inv.Summary)
        InsertRow(QStringLiteral("faktura_podsumowanie"), maps::Summary().InsertColumns(), [&](TDbQuery& q) {
            maps::Summary().Bind(q, s);
            maps::BindSummaryVatPln(q, s, pln);
            SetParamInteger(q, u"id_faktura", id);
        });
    // Invoice lines and order lines are bound without a position here too; they are read back by
    // stan_przed and nr_wiersza.
    for (const TInvoiceLine& l : inv.Lines)
        InsertRow(QStringLiteral("faktura_wiersz"), maps::Line().InsertColumns(), [&](TDbQuery& q) {
            maps::Line().Bind(q, l);
            maps::BindLineGross(q, l, inv.Calculation);
            SetParamInteger(q, u"id_faktura", id);
        });
    for (const TInvoiceLine& l : inv.OrderLines)
        InsertRow(QStringLiteral("faktura_zamowienie_wiersz"), maps::OrderLine().InsertColumns(), [&](TDbQuery& q) {
            maps::OrderLine().Bind(q, l);
            SetParamInteger(q, u"id_faktura", id);
        });
    WriteParties(inv);
    rows(QStringLiteral("faktura_korygowana"), maps::Corrected(), inv.Corrected, inOrder);
    rows(QStringLiteral("faktura_zaliczka"), maps::Advance(), inv.Advances, inOrder);
    rows(QStringLiteral("faktura_zaliczka_czesciowa"), maps::AdvancePayment(), inv.AdvancePayments, inOrder);
    // Documents and settlement entries are numbered within their kind, bank
    // accounts within own and factor's.
    QHash<int, int> documentPositions;
    // A missing key in the hash starts at 0, so the first document of a kind gets 1. Kinds 1, 1,
    // 2, 1 are numbered 1, 2, 1, 3, and reading by rodzaj, kolejnosc returns them grouped by kind.
    rows(QStringLiteral("faktura_dokument"), maps::Document(), inv.Documents,
         [&](const TInvoiceDocumentRef& r, int) { return ++documentPositions[r.Kind]; });
    rows(QStringLiteral("faktura_opis"), maps::Description(), inv.Descriptions, inOrder);
    QHash<int, int> settlementPositions;
    rows(QStringLiteral("faktura_rozliczenie"), maps::Settlement(), inv.Settlements,
         [&](const TInvoiceSettlementItem& r, int) { return ++settlementPositions[r.Kind]; });
    rows(QStringLiteral("faktura_termin_platnosci"), maps::PaymentTerm(), inv.PaymentTerms, inOrder);
    rows(QStringLiteral("faktura_zaplata"), maps::Payment(), inv.Payments, inOrder);
    // Two counters, as reading sorts by rachunek_faktora before kolejnosc: own, factor's, own are
    // numbered 1, 1, 2.
    int own = 0, factor = 0;
    rows(QStringLiteral("faktura_rachunek"), maps::BankAccount(), inv.BankAccounts,
         [&](const TInvoiceBankAccount& r, int) { return r.Factor ? ++factor : ++own; });
    rows(QStringLiteral("faktura_nowy_srodek_transportu"), maps::NewVehicle(), inv.NewVehicles, inOrder);
}

// Writes the parties, each followed by its contacts, which need the id of the party row just
// inserted.
void TInvoiceRepository::WriteParties(const TInvoice& inv)
{
    // The buyer carries the flags of a third party receiving for a local
    // government unit or a VAT group member.
    bool jst = false, gv = false;
    // The flags are gathered in a separate pass, since a recipient may stand after the buyer in
    // the list and the buyer's row would already be written.
    for (const auto& e : inv.Parties) {
        if (e.Kind == ipkThirdParty && e.Party.Role == rlJstRecipient)
            jst = true;
        if (e.Kind == ipkThirdParty && e.Party.Role == rlVatGroupRecipient)
            gv = true;
    }
    const QStringList partyColumns = maps::Party().InsertColumns();
    const QStringList contactColumns = maps::Contact().InsertColumns();
    QHash<int, int> partyPositions;
    for (const TInvoicePartyEntry& e : inv.Parties) {
        // Parties are numbered within their kind from 0, unlike the other lists, which start at 1:
        // one buyer and two third parties get 0, 0 and 1.
        const int position = partyPositions.value(e.Kind, 0);
        partyPositions[e.Kind] = position + 1;
        const int partyRow = InsertReturningId(QStringLiteral("faktura_podmiot"), partyColumns, [&](TDbQuery& q) {
            maps::Party().Bind(q, e);
            SetParamInteger(q, u"id_faktura", inv.Id);
            SetParamInteger(q, u"kolejnosc", position);
            // Both flags are bound for each party, so a row other than the buyer's stores false.
            SetParamBoolean(q, u"jst", e.Kind == ipkBuyer && jst);
            SetParamBoolean(q, u"gv", e.Kind == ipkBuyer && gv);
        });
        int contactNo = 0;
        for (const TPartyContact& c : e.Party.Contacts) {
            // Empty contacts are skipped before the counter moves, which leaves no gaps: a
            // contact, an empty one and another contact are stored as 1 and 2.
            if (c.IsEmpty())
                continue;
            ++contactNo;
            InsertRow(QStringLiteral("faktura_podmiot_kontakt"), contactColumns, [&](TDbQuery& q) {
                maps::Contact().Bind(q, c);
                SetParamInteger(q, u"id_faktura_podmiot", partyRow);
                SetParamInteger(q, u"kolejnosc", contactNo);
            });
        }
    }
}

// Reads the children of one invoice through the shared reader. inv.Id must already hold the
// header's row id, as it serves both the condition and the lookup of the owner.
void TInvoiceRepository::ReadChildren(TInvoice& inv)
{
    TChildRead read;
    // The placeholder stands for the column name, because the same condition is used on id_faktura
    // and, in the contacts' join, on p.id_faktura.
    read.Condition = QStringLiteral("%1 = :id_faktura");
    const int id = inv.Id;
    read.Bind = [id](TDbQuery& q) { SetParamInteger(q, u"id_faktura", id); };
    read.Invoices.insert(inv.Id, &inv);
    ReadChildren(read);
}

// Reads child tables for one invoice or many with one statement per table, handing each row to its
// invoice through the id-to-pointer map. The invoices must not move in memory meanwhile.
void TInvoiceRepository::ReadChildren(const TChildRead& read)
{
    if (read.Invoices.isEmpty())
        return;
    auto open = [&](const QString& sql) {
        auto q = std::make_unique<TDbQuery>(*FConnection, sql);
        read.Bind(*q);
        q->Open();
        return q;
    };
    auto table = [&](const char* name) { return WorkingTableName(QString::fromLatin1(name)); };
    const QString where = read.Condition.arg(QStringLiteral("id_faktura"));
    // The invoice a row of the result belongs to (rows come grouped by invoice).
    auto owner = [&](const TDbQuery& q, int column) -> TInvoice* {
        // A null result means a row of an invoice that was not asked for; the loops below skip it.
        // This happens when the condition is a range of ids.
        return read.Invoices.value(q.Field(column).AsInteger(), nullptr);
    };
    // All rows of one child table in the given order, read through its columns.
    auto rows = [&](const char* name, const char* order, const auto& map, auto member) {
        auto q = open(QStringLiteral("SELECT * FROM %1 WHERE %2 ORDER BY id_faktura, %3")
                          .arg(table(name), where, QLatin1String(order)));
        // The reader is made once per result, before the loop, and then reads whichever row the
        // query stands on.
        const auto reader = map.Reader(*q);
        const int column = q->FieldIndex(u"id_faktura");
        for (; !q->Eof(); q->Next())
            if (TInvoice* inv = owner(*q, column))
                (inv->*member).append(reader.Read());
    };
    {
        auto q = open(QStringLiteral("SELECT kategoria, netto, podatek, podatek_pln, id_faktura FROM %1 WHERE %2")
                          .arg(table("faktura_podsumowanie"), where));
        const auto reader = maps::Summary().Reader(*q);
        for (; !q->Eof(); q->Next()) {
            TVatSummaryCategory category;
            TInvoice* inv = owner(*q, 4);
            // Rows with a category code the program does not know are left out of the summary. The
            // code is tested before the amounts are read.
            if (!inv || !TrySummaryCategoryFromCode(q->Field(0).AsString(), category))
                continue;
            const TInvoiceSummaryItem s = reader.Read();
            TInvoiceSummaryArrayHelper::Accumulate(inv->Summary, category, s.Net, s.Vat, s.VatPln);
        }
        // The statement above has no ORDER BY, so the order of categories is set here, for each
        // invoice separately.
        for (TInvoice* inv : read.Invoices)
            TInvoiceSummaryArrayHelper::Sort(inv->Summary);
    }
    rows("faktura_wiersz", "stan_przed DESC, nr_wiersza", maps::Line(), &TInvoice::Lines);
    rows("faktura_zamowienie_wiersz", "stan_przed DESC, nr_wiersza", maps::OrderLine(), &TInvoice::OrderLines);
    ReadParties(read);
    rows("faktura_korygowana", "kolejnosc", maps::Corrected(), &TInvoice::Corrected);
    rows("faktura_zaliczka", "kolejnosc", maps::Advance(), &TInvoice::Advances);
    rows("faktura_zaliczka_czesciowa", "kolejnosc", maps::AdvancePayment(), &TInvoice::AdvancePayments);
    // The kind comes first because WriteChildren restarts kolejnosc for each kind; by kolejnosc
    // alone the kinds would be mixed.
    rows("faktura_dokument", "rodzaj, kolejnosc", maps::Document(), &TInvoice::Documents);
    rows("faktura_opis", "kolejnosc", maps::Description(), &TInvoice::Descriptions);
    rows("faktura_rozliczenie", "rodzaj, kolejnosc", maps::Settlement(), &TInvoice::Settlements);
    rows("faktura_termin_platnosci", "kolejnosc", maps::PaymentTerm(), &TInvoice::PaymentTerms);
    rows("faktura_zaplata", "kolejnosc", maps::Payment(), &TInvoice::Payments);
    rows("faktura_rachunek", "rachunek_faktora, kolejnosc", maps::BankAccount(), &TInvoice::BankAccounts);
    rows("faktura_nowy_srodek_transportu", "kolejnosc", maps::NewVehicle(), &TInvoice::NewVehicles);
    // The KSeF tables are read under their real names. A draft's header id comes from faktura_rob,
    // and the same number there could belong to a different, real invoice.
    if (FDraftId != 0)
        return;
    {
        // id_faktura is put in front of the mapped columns so that the owner is found at position
        // 0.
        auto q = open(QStringLiteral("SELECT id_faktura, ") + maps::KsefInfo().ColumnList()
                      + QStringLiteral(" FROM faktura_ksef WHERE ") + where);
        const auto reader = maps::KsefInfo().Reader(*q);
        for (; !q->Eof(); q->Next())
            if (TInvoice* inv = owner(*q, 0)) {
                reader.Read(inv->Ksef);
                inv->Ksef.Exists = true;
            }
    }
    {
        // The presence of a row is the whole information; no other column is read.
        auto q = open(QStringLiteral("SELECT id_faktura FROM faktura_poza_ksef WHERE ") + where);
        for (; !q->Eof(); q->Next())
            if (TInvoice* inv = owner(*q, 0))
                inv->Ksef.OutsideKsef = true;
    }
}

// Reads the parties and then hangs the contacts on them with a second statement. With
// NarrowParties it takes fewer columns and no contacts.
void TInvoiceRepository::ReadParties(const TChildRead& read)
{
    auto open = [&](const QString& sql) {
        auto q = std::make_unique<TDbQuery>(*FConnection, sql);
        read.Bind(*q);
        q->Open();
        return q;
    };
    const QString parties = WorkingTableName(QStringLiteral("faktura_podmiot"));
    // A party's row id -> the invoice and the party's place in it.
    QHash<int, std::pair<TInvoice*, int>> partyIndex;
    {
        // The row map reads the columns the statement has and leaves the rest empty.
        const QString columns = read.NarrowParties
            ? QStringLiteral("id, id_faktura, rodzaj, kolejnosc, id_kontrahent, nazwa, rodzaj_identyfikatora, "
                             "kraj_identyfikatora, identyfikator_podatkowy, adres_linia1, adres_linia2")
            : QStringLiteral("*");
        auto q = open(QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY id_faktura, rodzaj, kolejnosc")
                          .arg(columns, parties, read.Condition.arg(QStringLiteral("id_faktura"))));
        const auto reader = maps::Party().Reader(*q);
        const int id = q->FieldIndex(u"id");
        const int invoiceColumn = q->FieldIndex(u"id_faktura");
        for (; !q->Eof(); q->Next()) {
            TInvoice* inv = read.Invoices.value(q->Field(invoiceColumn).AsInteger(), nullptr);
            if (!inv)
                continue;
            // Only the contacts look a party up by its row id.
            if (!read.NarrowParties)
                partyIndex.insert(q->Field(id).AsInteger(), {inv, int(inv->Parties.size())});
            // The place noted above is the list's size before this append, that is, the index of
            // the element added now. An index is kept and not a pointer, since the list may move
            // its elements as it grows.
            inv->Parties.append(reader.Read());
        }
    }
    if (read.NarrowParties)
        return;
    // The condition concerns the invoice, which this statement reaches only through the party,
    // hence the join.
    auto q = open(QStringLiteral("SELECT k.id_faktura_podmiot, k.email, k.telefon FROM %1 k JOIN %2 p ON p.id = "
                                 "k.id_faktura_podmiot WHERE %3 ORDER BY k.id_faktura_podmiot, k.kolejnosc")
                      .arg(WorkingTableName(QStringLiteral("faktura_podmiot_kontakt")), parties,
                           read.Condition.arg(QStringLiteral("p.id_faktura"))));
    const auto reader = maps::Contact().Reader(*q);
    for (; !q->Eof(); q->Next()) {
        // A contact whose party was not kept in the first pass has no entry and is passed over.
        const auto found = partyIndex.constFind(q->Field(0).AsInteger());
        if (found != partyIndex.cend())
            found->first->Parties[found->second].Party.Contacts.append(reader.Read());
    }
}

// Returns the company's invoices issued from the first to the last day inclusive, ordered by issue
// date and then id. ForBooks reads fewer header columns and narrow parties; the other child tables
// are read alike in both modes.
QList<TInvoice> TInvoiceRepository::GetIssuedInvoices(const QDate& from, const QDate& to, TIssuedRead parts)
{
    // The headers by one statement, the child rows by one statement per table:
    // a year of invoices costs as many statements as one invoice does.
    const QString filter = QStringLiteral("id_firma = :id_firma AND stan = 2 AND data_wystawienia >= :data_od AND "
                                          "data_wystawienia < :data_do");
    const int companyId = FCompanyId;
    // One binder serves both the count and the header statement, as they share the filter and its
    // parameters.
    const TFiller bind = [companyId, from, to](TDbQuery& q) {
        SetParamInteger(q, u"id_firma", companyId);
        SetParamDate(q, u"data_od", from);
        // The upper bound is the day after, compared with "<": for a period ending on 31 January
        // it is 1 February, so a value with a time of day on the 31st still falls inside.
        SetParamDate(q, u"data_do", to.addDays(1));
    };
    QList<TInvoice> issued;
    {
        // Room for all headers at once: growing a list of invoices moves every one each time.
        TDbQuery count(*FConnection, QStringLiteral("SELECT COUNT(*) FROM faktura WHERE ") + filter);
        bind(count);
        count.Open();
        if (!count.Eof())
            issued.reserve(count.Field(0).AsInteger());
    }
    {
        // A year of headers is many rows of some seventy columns; the books
        // read a third of them.
        const QString columns = parts == TIssuedRead::ForBooks
            ? QStringLiteral("id, id_firma, rodzaj_faktury, stan, numer, id_kontrahent, data_wystawienia, "
                             "data_sprzedazy, okres_od, okres_do, waluta, kurs_waluty, suma_netto, suma_vat, "
                             "suma_brutto, kwota_naleznosci, faktura_do_paragonu, podmioty_powiazane, stan_zaplaty, "
                             "data_zaplaty, forma_platnosci, spoza_programu, numer_ksef_spoza_programu")
            : QStringLiteral("*");
        TDbQuery q(*FConnection, QStringLiteral("SELECT ") + columns + QStringLiteral(" FROM faktura WHERE ") + filter
                                     + QStringLiteral(" ORDER BY data_wystawienia, id"));
        bind(q);
        q.Open();
        // The columns are found once for all rows.
        const auto reader = maps::Header().Reader(q);
        // The column list for the books has no wersja, so the index is negative there and Version
        // keeps its default.
        const int version = q.FieldIndex(u"wersja");
        // Each header is read where it stays: moving a whole invoice into the
        // list costs as much as reading its columns.
        for (; !q.Eof(); q.Next()) {
            TInvoice& invoice = issued.emplaceBack();
            reader.Read(invoice);
            if (version >= 0)
                invoice.Version = q.Field(version).AsInteger();
        }
    }
    // The code below takes the first invoice for its starting id, so an empty list has to leave
    // here.
    if (issued.isEmpty())
        return {};
    // The child rows are read by the range of the invoices' ids, which the
    // child tables' indexes walk directly; rows of invoices in the range that
    // were not read (drafts, other companies, other days) are dropped by id. A
    // condition on the header table instead would probe every child table,
    // empty or not, once for each invoice of the period.
    TChildRead read;
    read.NarrowParties = parts == TIssuedRead::ForBooks;
    // Both ends have to be searched for, since the list is ordered by date and its ids need not
    // rise.
    int lowest = issued.first().Id;
    int highest = lowest;
    for (TInvoice& invoice : issued) {
        // These pointers lead into the list itself. From here until ReadChildren returns, nothing
        // may be added to it or removed from it.
        read.Invoices.insert(invoice.Id, &invoice);
        lowest = std::min(lowest, invoice.Id);
        highest = std::max(highest, invoice.Id);
    }
    // For ids 10, 14 and 12 the range is 10 to 14; child rows of 11 and 13 are fetched as well,
    // but have no entry in read.Invoices and are dropped.
    read.Condition = QStringLiteral("%1 BETWEEN :id_od AND :id_do");
    read.Bind = [lowest, highest](TDbQuery& q) {
        SetParamInteger(q, u"id_od", lowest);
        SetParamInteger(q, u"id_do", highest);
    };
    ReadChildren(read);
    return issued;
}

// Gathers the stored VAT summaries of the advance invoices a settlement refers to, as input for
// the calculator. Other kinds of invoice get an empty array.
TInvoiceSummaryArray TInvoiceRepository::AdvanceSummaries(const TInvoice& invoice)
{
    TInvoiceSummaryArray result;
    if (invoice.Kind != ikSettlement)
        return result;
    for (const auto& advance : invoice.Advances) {
        // An advance with InvoiceId 0 names no stored invoice, so there are no summary rows to
        // look for.
        if (advance.InvoiceId == 0)
            continue;
        // The join with the header is there for id_firma, which keeps out amounts from an invoice
        // of another company.
        TDbQuery q(*FConnection, QStringLiteral("SELECT s.kategoria, s.netto, s.podatek, s.podatek_pln FROM "
                                                "faktura_podsumowanie s JOIN faktura f ON f.id = s.id_faktura WHERE "
                                                "s.id_faktura = :id AND f.id_firma = :id_firma"));
        SetParamInteger(q, u"id", advance.InvoiceId);
        SetParamInteger(q, u"id_firma", FCompanyId);
        for (q.Open(); !q.Eof(); q.Next()) {
            TVatSummaryCategory category;
            if (!TrySummaryCategoryFromCode(q.Field(0).AsString(), category))
                continue;
            const TInvoiceSummaryItem s = maps::Summary().Read(q);
            // One array takes the rows of the successive advances, so the result covers them
            // together and not one by one.
            TInvoiceSummaryArrayHelper::Accumulate(result, category, s.Net, s.Vat, s.VatPln);
        }
    }
    return result;
}

void TInvoiceRepository::Calculate(TInvoice& invoice)
{
    TInvoiceCalculator::Calculate(invoice, AdvanceSummaries(invoice));
}

bool TInvoiceRepository::HasKsefRecord(int invoiceId)
{
    TDbQuery q(*FConnection, QStringLiteral("SELECT COUNT(*) FROM faktura_ksef WHERE id_faktura = :id_faktura"));
    SetParamInteger(q, u"id_faktura", invoiceId);
    q.Open();
    return q.Field(0).AsInteger() > 0;
}

// ---- working copies -------------------------------------------------------------------------

namespace {
// Puts the repository back on the real tables however the operation ends.
struct TDraftScope {
    int& Field;
    // The field is held by reference, so the repository's own FDraftId is switched. The end sets 0
    // and not the previous value, so scopes must not be nested: the inner one would end the outer
    // one too.
    TDraftScope(int& field, int draftId) : Field(field) { Field = draftId; }
    ~TDraftScope() { Field = 0; }
};
} // namespace

// Loads a working copy as a new, unsaved invoice. Both the draft's id and the row's id must match,
// so a header row of another draft is not found.
TInvoice TInvoiceRepository::LoadDraft(int draftId, int headerRowId)
{
    // 0 would mean the real tables, so the draft id must be at least 1 before the scope is set.
    if (draftId < 1)
        throw EInvoiceError(QStringLiteral("Podaj wersję roboczą faktury."));
    TDraftScope scope(FDraftId, draftId);
    TInvoice invoice;
    {
        TDbQuery q(*FConnection, QStringLiteral("SELECT * FROM faktura_rob WHERE id = :id AND id_dokument_roboczy = "
                                                ":id_dokument_roboczy"));
        SetParamInteger(q, u"id", headerRowId);
        SetParamInteger(q, u"id_dokument_roboczy", draftId);
        q.Open();
        if (q.Eof())
            throw EInvoiceError(Format(QStringLiteral("Wersja robocza faktury %d nie istnieje."), draftId));
        ReadHeader(q, invoice);
    }
    // The children are looked up by the header's row id in faktura_rob, so the record carries it
    // while they are read.
    invoice.Id = headerRowId;
    ReadChildren(invoice);
    // Ids from working tables mean nothing in the real ones. With 0 here a later save inserts a
    // new invoice; left in place, the id would make it look for an existing row of faktura.
    invoice.Id = 0;
    for (auto& l : invoice.Lines)
        l.Id = 0;
    for (auto& l : invoice.OrderLines)
        l.Id = 0;
    return invoice;
}

// Writes a record over an existing working header and replaces its children. Nothing is
// calculated, checked for state or compared by version, and the caller's record is not changed.
void TInvoiceRepository::StoreDraft(int draftId, int headerRowId, const TInvoice& source)
{
    if (draftId < 1)
        throw EInvoiceError(QStringLiteral("Podaj wersję roboczą faktury."));
    TInvoice invoice = source;
    // WriteChildren takes the parent id from the record, so the copy gets the id of the working
    // header.
    invoice.Id = headerRowId;
    // Set before the transaction starts, so that DeleteChildren and WriteChildren inside it go to
    // the _rob tables.
    TDraftScope scope(FDraftId, draftId);
    RunInTransaction(*FConnection, [&] {
        TDbQuery q(*FConnection, QStringLiteral("UPDATE faktura_rob SET ") + maps::Header().SetList() +
                                     QStringLiteral(" WHERE id = :id AND id_dokument_roboczy = :id_dokument_roboczy"));
        BindHeader(q, invoice, FCompanyId);
        SetParamInteger(q, u"id", headerRowId);
        SetParamInteger(q, u"id_dokument_roboczy", draftId);
        // No row is inserted here: the working header must already exist, and when it does not,
        // this throws before the children are touched.
        if (q.ExecSQL() == 0)
            throw EInvoiceError(Format(QStringLiteral("Wersja robocza faktury %d nie istnieje."), draftId));
        DeleteChildren(headerRowId);
        WriteChildren(invoice);
    });
}

} // namespace vendaro
