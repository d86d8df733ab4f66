/*
 * Keeps one company's pro formas in their own tables and borrows the connection, the company and
 * the calculation from the invoice repository. A pro forma is stored whole: an update replaces the
 * lines, parties and contacts instead of comparing them. Cancelling, restoring and realising first
 * check the effective state, which depends on the linked invoice, and then write through SetState.
 * Realize links the two worlds by turning a loaded pro forma into an invoice and recording its id
 * in one transaction.
 */
#include "sales/proforma/ProformaRepository.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "masterdata/company/CompanyRepository.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"
#include "sales/invoices/InvoiceRepository.h"
#include "sales/proforma/ProformaRowMaps.h"

#include <algorithm>
#include <array>

namespace vendaro {

namespace maps = proformamaps;

namespace {

const QString kTable = QStringLiteral("faktura_proforma");

// Called from the constructor's initialiser, so no repository object comes to exist without
// invoices and the other methods use FInvoices without a check.
TInvoiceRepository* RequireInvoices(TInvoiceRepository* invoices)
{
    if (!invoices)
        throw EArgumentNilError(QStringLiteral("Pro formy wymagają repozytorium faktur firmy."));
    return invoices;
}

QString NotFound(int id)
{
    return Format(QStringLiteral("Pro forma o identyfikatorze %d nie istnieje w tej firmie."), id);
}

void BindUser(TDbQuery& q, const QString& user) { BindTextValue(q.ParamByName(u"zmienil"), user.trimmed(), cfBlankAsNull); }

// A due date keeps its distance from the issue date, never before the new one.
QDate MovedDueDate(const QDate& due, const QDate& oldIssue, const QDate& newIssue)
{
    // Issued on 1 March, due on 15 March and moved to 10 April, the result is 24 April. A missing
    // old issue date, or a due date before it, counts as zero days and gives the new issue date.
    const qint64 days = oldIssue.isValid() ? std::max<qint64>(0, oldIssue.daysTo(due)) : 0;
    return newIssue.addDays(days);
}

} // namespace

TProformaRepository::TProformaRepository(TInvoiceRepository* invoices) : FInvoices(RequireInvoices(invoices)) {}

TDbConnection& TProformaRepository::Connection() const { return FInvoices->Connection(); }

int TProformaRepository::CompanyId() const { return FInvoices->CompanyId(); }

void TProformaRepository::CreateSchema() { FInvoices->CreateSchema(); }

void TProformaRepository::InTransaction(const std::function<void()>& work) { RunInTransaction(Connection(), work); }

bool TProformaRepository::FindById(int id, TInvoice& proforma)
{
    // Cleared first, so a miss does not leave the caller's earlier values standing.
    proforma = TInvoice();
    // The company is part of the condition here and in the other look-ups by id: a pro forma of
    // another company counts as not found.
    TDbQuery q(Connection(), QStringLiteral("SELECT * FROM faktura_proforma WHERE id = :id AND id_firma = :id_firma"));
    q.ParamByName(u"id").SetAsInteger(id);
    q.ParamByName(u"id_firma").SetAsInteger(CompanyId());
    q.Open();
    if (q.Eof())
        return false;
    // Starts from a fresh invoice, so fields that the header map does not read have their
    // defaults.
    TInvoice loaded = NewInvoice(CompanyId(), ikVat, ReadDay(q.FieldByName(u"data_wystawienia")));
    maps::Header().Read(q, loaded);
    q.Close();
    ReadChildren(loaded);
    maps::RoundAmounts(loaded);
    // The stored version is carried across Calculate because Save compares it with the table; a
    // different value would look like somebody else's change.
    const int version = loaded.Version;
    FInvoices->Calculate(loaded);
    loaded.Version = version;
    // Handed over only once everything is read, so an error on the way leaves the caller with an
    // empty pro forma, not half of one.
    proforma = std::move(loaded);
    return true;
}

TInvoice TProformaRepository::Load(int id)
{
    TInvoice proforma;
    if (!FindById(id, proforma))
        throw EProformaError(NotFound(id));
    return proforma;
}

void TProformaRepository::ReadChildren(TInvoice& proforma)
{
    {
        TDbQuery q(Connection(), QStringLiteral("SELECT * FROM faktura_proforma_wiersz WHERE id_faktura_proforma = :id "
                                                "ORDER BY nr_wiersza"));
        q.ParamByName(u"id").SetAsInteger(proforma.Id);
        q.Open();
        const auto reader = maps::Line().Reader(q);
        for (; !q.Eof(); q.Next())
            proforma.Lines.append(reader.Read());
    }
    // Runs parallel to proforma.Parties: the row id at an index belongs to the party at the same
    // index.
    QList<int> partyIds;
    {
        TDbQuery q(Connection(), QStringLiteral("SELECT * FROM faktura_proforma_podmiot WHERE id_faktura_proforma = :id "
                                                "ORDER BY rodzaj, kolejnosc"));
        q.ParamByName(u"id").SetAsInteger(proforma.Id);
        q.Open();
        const auto reader = maps::Party().Reader(q);
        const int idField = q.FieldIndex(u"id");
        for (; !q.Eof(); q.Next()) {
            proforma.Parties.append(reader.Read());
            partyIds.append(q.Field(idField).AsInteger());
        }
    }
    // One query brings the contacts of all parties; each is then matched to its party through
    // partyIds. The order by kolejnosc keeps them as they were written.
    TDbQuery q(Connection(),
               QStringLiteral("SELECT k.id_faktura_proforma_podmiot, k.kolejnosc, k.email, k.telefon "
                              "FROM faktura_proforma_podmiot_kontakt k JOIN faktura_proforma_podmiot p "
                              "ON p.id = k.id_faktura_proforma_podmiot WHERE p.id_faktura_proforma = :id "
                              "ORDER BY k.id_faktura_proforma_podmiot, k.kolejnosc"));
    q.ParamByName(u"id").SetAsInteger(proforma.Id);
    q.Open();
    const auto reader = maps::Contact().Reader(q);
    for (; !q.Eof(); q.Next()) {
        const int index = int(partyIds.indexOf(q.Field(0).AsInteger()));
        if (index >= 0)
            proforma.Parties[index].Party.Contacts.append(reader.Read());
    }
}

// Only inserts, so proforma.Id must be set and no child rows may be left. Save calls it after
// inserting the header or after DeleteChildren.
void TProformaRepository::WriteChildren(const TInvoice& proforma)
{
    TDbConnection& c = Connection();
    const TDbDialect dialect = c.Dialect();
    TDbQuery line(c, maps::Line().InsertSql(QStringLiteral("faktura_proforma_wiersz"), dialect, false));
    for (int i = 0; i < proforma.Lines.size(); ++i) {
        TInvoiceLine row = proforma.Lines[i];
        // Lines are numbered from 1 by position, which closes gaps left by removed lines. The
        // change is made on a copy; the caller's line keeps its number.
        row.LineNo = i + 1;
        maps::Line().Bind(line, row);
        line.ParamByName(u"id_faktura_proforma").SetAsInteger(proforma.Id);
        line.ExecSQL();
    }
    if (proforma.Parties.isEmpty())
        return;
    TDbQuery party(c, maps::Party().InsertSql(QStringLiteral("faktura_proforma_podmiot"), dialect, true));
    TDbQuery contact(c, maps::Contact().InsertSql(QStringLiteral("faktura_proforma_podmiot_kontakt"), dialect, false));
    // One counter for each party kind, codes 1 to 6, starting at 0. Parties of kinds 2, 3 and 2
    // get kolejnosc 0, 0 and 1. ListSql relies on this when it joins only the entry with 0.
    std::array<int, 6> counters{};
    for (const TInvoicePartyEntry& entry : proforma.Parties) {
        int& counter = counters[size_t(PartyKindCode(entry.Kind) - 1)];
        maps::Party().Bind(party, entry);
        party.ParamByName(u"id_faktura_proforma").SetAsInteger(proforma.Id);
        party.ParamByName(u"kolejnosc").SetAsInteger(counter++);
        // The new row's id is needed at once, as the contacts refer to it.
        const int partyId = int(ExecInsertReturningId(party));
        int written = 0;
        for (const TPartyContact& item : entry.Party.Contacts) {
            if (item.IsEmpty())
                continue;
            // At most three filled contacts are stored for a party. Empty ones do not use up a
            // place: empty, A, B, C, D stores A, B and C as 1, 2 and 3.
            if (++written > 3)
                break;
            maps::Contact().Bind(contact, item);
            contact.ParamByName(u"id_faktura_proforma_podmiot").SetAsInteger(partyId);
            contact.ParamByName(u"kolejnosc").SetAsInteger(written);
            contact.ExecSQL();
        }
    }
}

void TProformaRepository::DeleteChildren(int id)
{
    // The order matters: contacts are found through their party rows, so they have to go before
    // the parties do.
    for (const char* sql :
         {"DELETE FROM faktura_proforma_podmiot_kontakt WHERE id_faktura_proforma_podmiot IN "
          "(SELECT id FROM faktura_proforma_podmiot WHERE id_faktura_proforma = :id)",
          "DELETE FROM faktura_proforma_podmiot WHERE id_faktura_proforma = :id",
          "DELETE FROM faktura_proforma_wiersz WHERE id_faktura_proforma = :id"}) {
        TDbQuery q(Connection(), QString::fromLatin1(sql));
        q.ParamByName(u"id").SetAsInteger(id);
        q.ExecSQL();
    }
}

void TProformaRepository::Save(TInvoice& proforma, const QString& user)
{
    if (!proforma.IssueDate.isValid())
        throw EProformaError(QStringLiteral("Podaj datę wystawienia pro formy."));
    const bool isNew = proforma.Id == 0;
    // A new pro forma has no row to look up. For a stored one the effective state counts, so one
    // whose invoice was cancelled may be changed again.
    if (!isNew && EffectiveState(proforma.Id) != prsOpen)
        throw EProformaError(
            QStringLiteral("Zmieniać można tylko otwartą pro formę - zrealizowaną albo anulowaną skopiuj."));
    // The work is done on a copy that replaces the caller's object at the very end; a failed save
    // leaves that object as it was.
    TInvoice copy = proforma;
    copy.CompanyId = CompanyId();
    copy.Kind = ikVat;
    copy.State = isDraft;
    copy.External = false;
    copy.SeriesId = 0;
    TCompany company;
    // The seller is rebuilt from the company's present data and put first, whatever seller the
    // given pro forma had. Without a company record the parties stay as given.
    if (TCompanyRepository(Connection()).FindById(CompanyId(), company)) {
        TInvoicePartyEntries parties{TInvoiceRepository::SellerFromCompany(company)};
        for (const TInvoicePartyEntry& entry : copy.Parties)
            if (entry.Kind != ipkSeller)
                parties.append(entry);
        copy.Parties = parties;
    }
    FInvoices->Calculate(copy);
    const QString who = user.trimmed();
    copy.ModifiedBy = who;
    copy.ModifiedAt = Clock::Now();
    if (isNew) {
        copy.CreatedBy = who;
        copy.CreatedAt = copy.ModifiedAt;
    }
    InTransaction([&] {
        TDbConnection& c = Connection();
        if (isNew) {
            // Taken inside the transaction, so a failed insert gives the number back.
            copy.Number = NextNumber(copy.IssueDate, copy.NumberInSeries);
            copy.Version = 0;
            // The three extra columns are not bound by the header map; they are set by hand below
            // to open, with no invoice and no realisation date.
            TDbQuery q(c, maps::Header().InsertSql(kTable, c.Dialect(), true,
                                                   {QStringLiteral("stan"), QStringLiteral("id_faktura"),
                                                    QStringLiteral("data_realizacji")}));
            maps::Header().Bind(q, copy);
            q.ParamByName(u"stan").SetAsInteger(ProformaStateCode(prsOpen));
            q.ParamByName(u"id_faktura").SetNull(ftInteger);
            q.ParamByName(u"data_realizacji").SetNull(ftDateTime);
            copy.Id = int(ExecInsertReturningId(q));
        } else {
            // State and link are reset too: a pro forma stored as realised whose invoice is gone
            // or cancelled passes the check above, and this makes it open in the table as well.
            TDbQuery q(c, QStringLiteral("UPDATE faktura_proforma SET ") + maps::Header().SetList()
                              + QStringLiteral(", stan = 1, id_faktura = NULL, data_realizacji = NULL, "
                                               "wersja = :wersja_nowa WHERE id = :id AND id_firma = :id_firma "
                                               "AND wersja = :wersja"));
            maps::Header().Bind(q, copy);
            q.ParamByName(u"wersja_nowa").SetAsInteger(copy.Version + 1);
            // The version in the condition detects a change made since loading. Two windows load
            // version 3; the first save writes 4, the second finds no row with 3 and ends here,
            // before any child row is touched.
            if (q.ExecSQL() == 0)
                throw EInvoiceConflict(QStringLiteral(
                    "Pro forma została zmieniona w międzyczasie (inne okno lub stanowisko) - zmian nie zapisano. "
                    "Wczytaj ją ponownie."));
            // Matches the version just written, so the same object can be saved again without a
            // new load.
            ++copy.Version;
            DeleteChildren(copy.Id);
        }
        WriteChildren(copy);
    });
    if (!isNew) {
        // The update never writes the number: the stored one stands.
        TDbQuery q(Connection(), QStringLiteral("SELECT numer, numer_w_okresie FROM faktura_proforma WHERE id = :id"));
        q.ParamByName(u"id").SetAsInteger(copy.Id);
        q.Open();
        if (!q.Eof()) {
            copy.Number = q.Field(0).AsString();
            copy.NumberInSeries = q.Field(1).AsInteger();
        }
    }
    proforma = std::move(copy);
}

// The where text is appended after the company condition, so it must be empty or begin with "
// AND". Left joins keep pro formas without a buyer or an invoice. The invoice id is read from the
// invoice table, not from the link, so a link to a deleted invoice comes out as NULL.
QString TProformaRepository::ListSql(const QString& where)
{
    return QStringLiteral(
               "SELECT p.id, p.numer, p.stan, p.data_wystawienia, p.termin_platnosci, p.id_kontrahent, "
               "p.suma_netto, p.suma_vat, p.suma_brutto, p.waluta, p.data_realizacji, "
               "n.nazwa AS nabywca_nazwa, n.identyfikator_podatkowy AS nabywca_identyfikator, "
               "n.kraj_identyfikatora AS nabywca_kraj, n.rodzaj_identyfikatora AS nabywca_rodzaj_identyfikatora, "
               "f.id AS faktura_id, f.numer AS faktura_numer, f.stan AS faktura_stan "
               "FROM faktura_proforma p "
               "LEFT JOIN faktura_proforma_podmiot n ON n.id_faktura_proforma = p.id AND n.rodzaj = 2 "
               "AND n.kolejnosc = 0 "
               "LEFT JOIN faktura f ON f.id = p.id_faktura "
               "WHERE p.id_firma = :id_firma")
        + where + QStringLiteral(" ORDER BY p.data_wystawienia DESC, p.id DESC");
}

TProformaListItems TProformaRepository::List(const QDate& from, const QDate& to)
{
    QString where;
    // An invalid date leaves its side of the range open. The parameters are bound under the same
    // tests, since each exists only if its condition was added.
    if (from.isValid())
        where += QStringLiteral(" AND p.data_wystawienia >= :od");
    if (to.isValid())
        where += QStringLiteral(" AND p.data_wystawienia < :do");
    TDbQuery q(Connection(), ListSql(where));
    q.ParamByName(u"id_firma").SetAsInteger(CompanyId());
    if (from.isValid())
        BindDayValue(q.ParamByName(u"od"), from);
    // The upper bound is the day after and is excluded: for 31 March the condition is before 1
    // April, which takes in the last day whole, even with a time in the column.
    if (to.isValid())
        BindDayValue(q.ParamByName(u"do"), to.addDays(1));
    q.Open();
    TProformaListItems items;
    const auto reader = maps::ListRow().Reader(q);
    for (; !q.Eof(); q.Next())
        items.append(reader.Read());
    return items;
}

bool TProformaRepository::FindItem(int id, TProformaListItem& item)
{
    // Emptied before the search, so a miss returns false with a blank item.
    item = TProformaListItem();
    TDbQuery q(Connection(), ListSql(QStringLiteral(" AND p.id = :id")));
    q.ParamByName(u"id_firma").SetAsInteger(CompanyId());
    q.ParamByName(u"id").SetAsInteger(id);
    q.Open();
    if (q.Eof())
        return false;
    item = maps::ListRow().Read(q);
    return true;
}

void TProformaRepository::ReadStateRow(int id, TProformaState& state, int& invoiceId, TInvoiceState& invoiceState)
{
    TDbQuery q(Connection(), QStringLiteral("SELECT p.stan, f.id, f.stan FROM faktura_proforma p "
                                            "LEFT JOIN faktura f ON f.id = p.id_faktura "
                                            "WHERE p.id = :id AND p.id_firma = :id_firma"));
    q.ParamByName(u"id").SetAsInteger(id);
    q.ParamByName(u"id_firma").SetAsInteger(CompanyId());
    q.Open();
    if (q.Eof())
        throw EProformaError(NotFound(id));
    state = ProformaStateFromCode(q.Field(0).AsInteger());
    // This is the id from the invoice table: empty, read as 0, when the invoice no longer exists.
    // Its state code is decoded only when there is an invoice, as the field is empty otherwise.
    invoiceId = q.Field(1).AsInteger();
    invoiceState = invoiceId != 0 ? InvoiceStateFromCode(q.Field(2).AsInteger()) : isDraft;
}

TProformaState TProformaRepository::EffectiveState(int id)
{
    TProformaState state = prsOpen;
    int invoiceId = 0;
    TInvoiceState invoiceState = isDraft;
    ReadStateRow(id, state, invoiceId, invoiceState);
    return EffectiveProformaState(state, invoiceId, invoiceState);
}

// The assignments become part of the SQL text, so they must be fixed fragments as in the callers
// here, never entered values. Raising wersja makes a draft begun before the change end in a
// conflict on commit. The caller checks the state first.
void TProformaRepository::SetState(int id, const QString& user, const QString& assignments, int invoiceId)
{
    TDbQuery q(Connection(), QStringLiteral("UPDATE faktura_proforma SET ") + assignments
                                 + QStringLiteral(", zmienil = :zmienil, data_modyfikacji = :teraz, "
                                                  "wersja = wersja + 1 WHERE id = :id AND id_firma = :id_firma"));
    BindUser(q, user);
    BindDateTimeValue(q.ParamByName(u"teraz"), Clock::Now());
    // Only the fragment from Realize has this parameter; for the others FindParam returns null and
    // invoiceId is not used.
    if (TDbParam* p = q.FindParam(u"id_faktura"))
        p->SetAsInteger(invoiceId);
    q.ParamByName(u"id").SetAsInteger(id);
    q.ParamByName(u"id_firma").SetAsInteger(CompanyId());
    q.ExecSQL();
}

void TProformaRepository::Cancel(int id, const QString& user)
{
    if (EffectiveState(id) != prsOpen)
        throw EProformaError(QStringLiteral("Anulować można tylko otwartą pro formę."));
    // The link is cleared as well, because an effectively open pro forma may still point at a
    // cancelled invoice.
    SetState(id, user, QStringLiteral("stan = 3, id_faktura = NULL, data_realizacji = NULL"));
}

void TProformaRepository::Restore(int id, const QString& user)
{
    if (EffectiveState(id) != prsCancelled)
        throw EProformaError(QStringLiteral("Przywrócić można tylko anulowaną pro formę."));
    // Cancel has already removed the link and the realisation date, so only the state has to
    // change.
    SetState(id, user, QStringLiteral("stan = 1"));
}

void TProformaRepository::Delete(int id)
{
    // Open and cancelled pro formas can be deleted, and so can a realised one whose invoice is
    // gone or cancelled, as it counts as open.
    if (EffectiveState(id) == prsRealized)
        throw EProformaError(QStringLiteral("Pro forma jest zrealizowana (wystawiono fakturę) - nie można jej usunąć."));
    InTransaction([&] {
        // Rows that refer to the pro forma go first and its own row last, all in one transaction,
        // so a failure keeps the whole document.
        DeleteChildren(id);
        TDbQuery mail(Connection(), QStringLiteral("DELETE FROM faktura_proforma_email WHERE id_faktura_proforma = :id"));
        mail.ParamByName(u"id").SetAsInteger(id);
        mail.ExecSQL();
        TDbQuery q(Connection(), QStringLiteral("DELETE FROM faktura_proforma WHERE id = :id AND id_firma = :id_firma"));
        q.ParamByName(u"id").SetAsInteger(id);
        q.ParamByName(u"id_firma").SetAsInteger(CompanyId());
        q.ExecSQL();
    });
}

// Builds the invoice in memory only; nothing is saved and the pro forma is not changed. It starts
// from a full copy, so a field that must not carry over has to be reset here.
TInvoice TProformaRepository::ToInvoice(const TInvoice& proforma, const QDate& today)
{
    TInvoice invoice = proforma;
    invoice.Id = 0;
    invoice.CompanyId = CompanyId();
    invoice.Kind = ikVat;
    invoice.State = isDraft;
    invoice.Number.clear();
    invoice.NumberInSeries = 0;
    invoice.SeriesId = 0;
    TInvoiceSeries series;
    // Without a default series for VAT invoices the series id stays 0.
    if (FInvoices->FindDefaultSeries(ikVat, series))
        invoice.SeriesId = series.Id;
    invoice.External = false;
    invoice.ExternalFromKsef = false;
    invoice.ExternalKsefNumber.clear();
    invoice.IssueDate = today;
    if (invoice.IssuePlace.trimmed().isEmpty())
        invoice.IssuePlace = FInvoices->DefaultIssuePlace();
    invoice.SaleDate = today;
    // Distances are measured from the pro forma's own issue date, because the invoice's has been
    // overwritten above.
    for (TInvoicePaymentTerm& term : invoice.PaymentTerms)
        if (term.DueDate.isValid())
            term.DueDate = MovedDueDate(term.DueDate, proforma.IssueDate, today);
    // The seller entry is left behind; the other parties keep their order.
    invoice.Parties.clear();
    for (const TInvoicePartyEntry& entry : proforma.Parties)
        if (entry.Kind != ipkSeller)
            invoice.Parties.append(entry);
    for (TInvoiceLine& line : invoice.Lines) {
        // The ids belong to the pro forma's line rows. Line sale dates are emptied so that the
        // invoice's own sale date, set to today, stands alone.
        line.Id = 0;
        line.SaleDate = QDate();
    }
    // Payments and KSeF data start afresh: the new invoice is unpaid and has not been sent.
    invoice.PaymentStatus = psUnpaid;
    invoice.PaymentDate = QDate();
    invoice.Payments.clear();
    invoice.Ksef = TInvoiceKsefInfo();
    invoice.Footer.clear();
    invoice.Footer2.clear();
    // The outer trim removes the line break when the pro forma has no notes, leaving just the
    // sentence with its number.
    invoice.Notes = (proforma.Notes.trimmed() + QStringLiteral("\r\n")
                     + Format(QStringLiteral("Faktura na podstawie pro formy %s."), proforma.Number))
                        .trimmed();
    ClearInvoiceStamps(invoice);
    FInvoices->Calculate(invoice);
    return invoice;
}

int TProformaRepository::Realize(int id, const QString& user, const QDate& today)
{
    const QString who = user.trimmed();
    int invoiceId = 0;
    // Check, invoice and link share one transaction. A failure in between leaves neither an
    // invoice without its pro forma marked nor a pro forma realised without an invoice.
    InTransaction([&] {
        if (EffectiveState(id) != prsOpen)
            throw EProformaError(QStringLiteral("Fakturę wystawia się tylko na podstawie otwartej pro formy."));
        TInvoice invoice = ToInvoice(Load(id), today);
        FInvoices->Save(invoice, who);
        // Save has filled in the id, which the link below needs.
        invoiceId = invoice.Id;
        SetState(id, who, QStringLiteral("stan = 2, id_faktura = :id_faktura, data_realizacji = :teraz"), invoiceId);
    });
    return invoiceId;
}

// Goes by the stored link, so it also finds the pro forma of a cancelled invoice until that pro
// forma is edited, cancelled or realised again. On a miss proformaId is 0.
bool TProformaRepository::FindByInvoice(int invoiceId, int& proformaId)
{
    TDbQuery q(Connection(), QStringLiteral("SELECT id FROM faktura_proforma WHERE id_firma = :id_firma "
                                            "AND id_faktura = :id_faktura"));
    q.ParamByName(u"id_firma").SetAsInteger(CompanyId());
    q.ParamByName(u"id_faktura").SetAsInteger(invoiceId);
    q.Open();
    proformaId = q.Eof() ? 0 : q.Field(0).AsInteger();
    return proformaId != 0;
}

QString TProformaRepository::DefaultIssuePlace()
{
    // Takes the place from the newest pro forma, by id, that is not cancelled and has one. Blank
    // places are skipped inside the inner query; testing them outside would let one blank entry
    // hide the older ones. With none found, the invoices' default is used.
    TDbQuery q(Connection(), QStringLiteral("SELECT miejsce_wystawienia FROM faktura_proforma "
                                            "WHERE id = (SELECT MAX(id) FROM faktura_proforma WHERE id_firma = :id_firma "
                                            "AND stan <> 3 AND miejsce_wystawienia IS NOT NULL "
                                            "AND LTRIM(RTRIM(miejsce_wystawienia)) <> '')"));
    q.ParamByName(u"id_firma").SetAsInteger(CompanyId());
    q.Open();
    const QString place = q.Eof() ? QString() : q.Field(0).AsString().trimmed();
    return place.isEmpty() ? FInvoices->DefaultIssuePlace() : place;
}

} // namespace vendaro
