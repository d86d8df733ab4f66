/*
 * Keeps a company's register of issued demands and interest notes, with one header row per letter
 * and one line row per invoice. Save freezes the totals, the lines and the finished printout as
 * JSON, and LoadDocument returns that stored printout, so a letter reads as issued even if the
 * invoices or the wording change later. Cancel only switches the state and keeps the row.
 * NotedInvoices reads the lines of live notes back, which tells the caller what has already been
 * charged. The tables come from migration steps, so CreateSchema has to have run on the database
 * before letters are saved or read.
 */
#include "finance/debts/DebtLetterRepository.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "core/db/RowMap.h"
#include "core/print/PrintDocumentJson.h"
#include "finance/debts/DebtLetterPrint.h"
#include "masterdata/company/CompanyRepository.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"

#include <array>
#include <mutex>

namespace vendaro {

namespace {

// A register entry as its row holds it.
struct TLetterRow {
    int Id = 0;
    int CompanyId = 0;
    // 2 is an interest note and 1 a demand. These differ from the enum's own values 0 and 1, and
    // the table's check constraint accepts only 1 and 2.
    int KindCode = 1;
    QString Number;
    int Year = 0;
    // The counter within company, kind and year. It is computed on saving and not parsed from
    // Number, which is free text, so the two can differ.
    int Sequence = 0;
    QDate DocumentDate;
    QDate InterestDate;
    QDate PaymentDeadline;
    // 2 for statutory interest, 1 otherwise.
    int InterestKindCode = 1;
    QString DebtorName;
    QString DebtorTaxId;
    // 0 when the debtor is not linked to a contractor.
    int ContractorId = 0;
    QString CurrencyCode;
    Money Outstanding;
    Money Interest;
    Money Compensation;
    // 1 is live, 2 is cancelled.
    int State = 1;
    // The whole print document as JSON.
    QString Printout;
    QString CreatedBy;
    QDateTime CreatedAt;
};

// One invoice of a letter, for demands and notes alike; the kind is known only from the header
// row.
struct TLineRow {
    int Id = 0;
    int LetterId = 0;
    int InvoiceId = 0;
    QString InvoiceNumber;
    QDate DueDate;
    // The invoice's outstanding amount, not its gross value.
    Money Amount;
    // Both interest dates stay null when the item has no interest periods.
    QDate InterestFrom;
    QDate InterestTo;
    Money Interest;
    Money Compensation;
    int CompensationEur = 0;
};

// Built once, on first use, and then shared: Save inserts through it and List reads through it, so
// a column renamed here must also change in the migration steps and in List's query. The two
// cancellation columns are absent because Cancel writes them with its own SQL.
const TRowMap<TLetterRow>& LetterMap()
{
    static const TRowMap<TLetterRow> map = [] {
        TRowMap<TLetterRow> m;
        m.Key<&TLetterRow::Id>(QStringLiteral("id"))
            .Integer<&TLetterRow::CompanyId>(QStringLiteral("id_firma"), cfNoUpdate)
            .Integer<&TLetterRow::KindCode>(QStringLiteral("rodzaj"))
            .Text<&TLetterRow::Number>(QStringLiteral("numer"))
            .Integer<&TLetterRow::Year>(QStringLiteral("rok"))
            .Integer<&TLetterRow::Sequence>(QStringLiteral("kolejny"))
            .Day<&TLetterRow::DocumentDate>(QStringLiteral("data_dokumentu"))
            .Day<&TLetterRow::InterestDate>(QStringLiteral("data_odsetek"))
            .Day<&TLetterRow::PaymentDeadline>(QStringLiteral("termin_zaplaty"))
            .Integer<&TLetterRow::InterestKindCode>(QStringLiteral("rodzaj_odsetek"))
            .Text<&TLetterRow::DebtorName>(QStringLiteral("dluznik_nazwa"))
            .Text<&TLetterRow::DebtorTaxId>(QStringLiteral("dluznik_nip"))
            .Integer<&TLetterRow::ContractorId>(QStringLiteral("id_kontrahent"), cfNullable)
            .Text<&TLetterRow::CurrencyCode>(QStringLiteral("waluta"))
            .Amount<&TLetterRow::Outstanding>(QStringLiteral("kwota_naleznosci"), 2)
            .Amount<&TLetterRow::Interest>(QStringLiteral("kwota_odsetek"), 2)
            .Amount<&TLetterRow::Compensation>(QStringLiteral("kwota_rekompensaty"), 2)
            .Integer<&TLetterRow::State>(QStringLiteral("stan"))
            .Memo<&TLetterRow::Printout>(QStringLiteral("wydruk"))
            .Text<&TLetterRow::CreatedBy>(QStringLiteral("uzytkownik"))
            .DateTime<&TLetterRow::CreatedAt>(QStringLiteral("data_utworzenia"));
        return m;
    }();
    return map;
}

// Used for inserting lines. NotedInvoices reads the same table with its own query, so renamed
// columns must be changed there as well.
const TRowMap<TLineRow>& LineMap()
{
    static const TRowMap<TLineRow> map = [] {
        TRowMap<TLineRow> m;
        m.Key<&TLineRow::Id>(QStringLiteral("id"))
            .Integer<&TLineRow::LetterId>(QStringLiteral("id_windykacja_dokument"), cfNoUpdate)
            .Integer<&TLineRow::InvoiceId>(QStringLiteral("id_faktura"))
            .Text<&TLineRow::InvoiceNumber>(QStringLiteral("numer_faktury"))
            .Day<&TLineRow::DueDate>(QStringLiteral("termin"))
            .Amount<&TLineRow::Amount>(QStringLiteral("kwota"), 2)
            .Day<&TLineRow::InterestFrom>(QStringLiteral("odsetki_od"))
            .Day<&TLineRow::InterestTo>(QStringLiteral("odsetki_do"))
            .Amount<&TLineRow::Interest>(QStringLiteral("odsetki"), 2)
            .Amount<&TLineRow::Compensation>(QStringLiteral("rekompensata"), 2)
            .Integer<&TLineRow::CompensationEur>(QStringLiteral("rekompensata_eur"));
        return m;
    }();
    return map;
}

// The length of this array is the number of migration steps, and entry 0 describes version 1. A
// new step needs an entry here and a branch in DebtLetterSchemaStatements; without the branch the
// version would run with no statements.
const std::array<const char16_t*, 2> kStepDescriptions{
    u"Rejestr wezwań do zapłaty i not odsetkowych",
    u"Rejestr wezwań i not: dłużnik z kartoteki kontrahentów",
};

// The tables as version 1 created them. The contractor column is missing here because version 2
// adds it; putting it into this step as well would make version 2 fail on a new database.
QStringList Step1(const TDbConnection& c)
{
    const QString key = SqlIdentityPrimaryKey(c), dateTime = SqlDateTimeType(c);
    const auto text = [&](int length) { return SqlVarcharType(c, length); };
    // The header table comes first because the line table's foreign key refers to it, and the
    // index needs the line table. Uniqueness covers company, kind and number but not the state, so
    // a cancelled letter keeps its number occupied.
    return {
        QStringLiteral("CREATE TABLE windykacja_dokument (id ") + key
            + QStringLiteral(", id_firma INTEGER NOT NULL, rodzaj SMALLINT NOT NULL, numer ") + text(40)
            + QStringLiteral(" NOT NULL, rok INTEGER NOT NULL, kolejny INTEGER NOT NULL, data_dokumentu ") + dateTime
            + QStringLiteral(" NOT NULL, data_odsetek ") + dateTime + QStringLiteral(", termin_zaplaty ") + dateTime
            + QStringLiteral(", rodzaj_odsetek SMALLINT DEFAULT 1 NOT NULL, dluznik_nazwa ") + text(512)
            + QStringLiteral(", dluznik_nip ") + text(20) + QStringLiteral(", waluta ") + text(3)
            + QStringLiteral(", kwota_naleznosci DECIMAL(18,2), kwota_odsetek DECIMAL(18,2), kwota_rekompensaty "
                             "DECIMAL(18,2), stan SMALLINT DEFAULT 1 NOT NULL, wydruk ")
            + SqlLongTextType(c) + QStringLiteral(", uzytkownik ") + text(100) + QStringLiteral(", data_utworzenia ")
            + dateTime + QStringLiteral(", uzytkownik_anulowania ") + text(100) + QStringLiteral(", data_anulowania ")
            + dateTime
            + QStringLiteral(", CONSTRAINT fk_windykacja_dokument_firma FOREIGN KEY (id_firma) REFERENCES firma (id)"
                             ", CONSTRAINT uq_windykacja_dokument_numer UNIQUE (id_firma, rodzaj, numer)"
                             ", CONSTRAINT ck_windykacja_dokument_rodzaj CHECK (rodzaj BETWEEN 1 AND 2)"
                             ", CONSTRAINT ck_windykacja_dokument_stan CHECK (stan BETWEEN 1 AND 2))"),
        QStringLiteral("CREATE TABLE windykacja_pozycja (id ") + key
            + QStringLiteral(", id_windykacja_dokument INTEGER NOT NULL, id_faktura INTEGER, numer_faktury ")
            + text(256) + QStringLiteral(", termin ") + dateTime
            + QStringLiteral(", kwota DECIMAL(18,2), odsetki_od ") + dateTime + QStringLiteral(", odsetki_do ")
            + dateTime
            + QStringLiteral(", odsetki DECIMAL(18,2), rekompensata DECIMAL(18,2), rekompensata_eur INTEGER"
                             ", CONSTRAINT fk_windykacja_pozycja_dokument FOREIGN KEY (id_windykacja_dokument) "
                             "REFERENCES windykacja_dokument (id))"),
        QStringLiteral("CREATE INDEX ix_windykacja_pozycja_faktura ON windykacja_pozycja (id_faktura)"),
    };
}

// Translates the stored codes into the public record. The printout is not carried over, so it has
// to be fetched with LoadDocument.
TDebtLetterRecord RecordOf(const TLetterRow& row)
{
    TDebtLetterRecord r;
    r.Id = row.Id;
    r.Kind = row.KindCode == 2 ? dlkInterestNote : dlkPaymentDemand;
    r.Number = row.Number;
    r.Year = row.Year;
    r.Sequence = row.Sequence;
    r.DocumentDate = row.DocumentDate;
    r.InterestDate = row.InterestDate;
    r.PaymentDeadline = row.PaymentDeadline;
    r.DebtorName = row.DebtorName;
    r.DebtorTaxId = row.DebtorTaxId;
    r.ContractorId = row.ContractorId;
    r.CurrencyCode = row.CurrencyCode;
    r.Outstanding = row.Outstanding;
    r.Interest = row.Interest;
    r.Compensation = row.Compensation;
    r.Cancelled = row.State == 2;
    r.CreatedBy = row.CreatedBy;
    r.CreatedAt = row.CreatedAt;
    return r;
}

} // namespace

// Gives the SQL of one step without running it; a version that has no step gives an empty list.
QStringList DebtLetterSchemaStatements(const TDbConnection& connection, int version)
{
    if (version == 1)
        return Step1(connection);
    // SQL Server's ALTER TABLE takes ADD without the word COLUMN. The new column allows null, so
    // letters saved before this step remain valid.
    if (version == 2)
        return {QStringLiteral("ALTER TABLE windykacja_dokument ADD ")
                + (IsSqlServerConnection(connection) ? QString() : QStringLiteral("COLUMN "))
                + QStringLiteral("id_kontrahent INTEGER")};
    return {};
}

// The migrator is global, so the once flag keeps repeated calls from adding the same steps again.
void RegisterDebtLetterMigrations()
{
    static std::once_flag once;
    std::call_once(once, [] {
        // The first step has a foreign key to firma, so the company module's steps are registered
        // ahead of these.
        RegisterCompanyMigrations();
        // Versions start at 1 and array indexes at 0, hence the subtraction. Each callback
        // captures the version by value because it runs after this loop has ended.
        for (int version = 1; version <= int(kStepDescriptions.size()); ++version)
            TDbMigrator::Global().AddProc(kDebtLetterMigrationModule, version,
                                          QString::fromUtf16(kStepDescriptions[size_t(version - 1)]),
                                          [version](TDbConnection& c) {
                                              for (const QString& sql : DebtLetterSchemaStatements(c, version))
                                                  c.ExecDirect(sql);
                                          });
    });
}

// Both conditions are checked once here; the other methods use the connection and the company id
// without testing them again.
TDebtLetterRepository::TDebtLetterRepository(TDbConnection* connection, int companyId)
    : FConnection(connection), FCompanyId(companyId)
{
    if (!connection)
        throw EArgumentNilError(QStringLiteral("Rejestr wezwań i not wymaga połączenia z bazą danych."));
    if (companyId < 1)
        throw EDebtLetterRegisterError(QStringLiteral("Wybierz firmę - rejestr wezwań i not dotyczy wybranej firmy."));
}

// Registration must come first, or the migrator would not know this module's steps. Its failure
// result and text are turned into the register's exception.
void TDebtLetterRepository::CreateSchema()
{
    RegisterDebtLetterMigrations();
    QString error;
    if (!TDbMigrator::Global().MigrateModule(*FConnection, kDebtLetterMigrationModule, error))
        throw EDebtLetterRegisterError(error);
}

QString TDebtLetterRepository::Prefix(TDebtLetterKind kind)
{
    return kind == dlkInterestNote ? QStringLiteral("NO") : QStringLiteral("WZ");
}

// Takes the highest counter of the company, kind and year and adds one. With 1, 2 and 5 stored the
// result is 6, so gaps are not refilled; cancelled letters count too, and the first letter of a
// year gets 1.
int TDebtLetterRepository::NextSequence(TDebtLetterKind kind, int year)
{
    TDbQuery q(*FConnection, QStringLiteral("SELECT COALESCE(MAX(kolejny), 0) FROM windykacja_dokument WHERE "
                                            "id_firma = :id_firma AND rodzaj = :rodzaj AND rok = :rok"));
    q.ParamByName(u"id_firma").SetAsInteger(FCompanyId);
    q.ParamByName(u"rodzaj").SetAsInteger(KindCode(kind));
    q.ParamByName(u"rok").SetAsInteger(year);
    q.Open();
    return (q.Eof() ? 0 : q.Field(0).AsString().toInt()) + 1;
}

// Only a proposal, such as "NO/6/2025" when the highest stored counter is 5. Nothing is reserved,
// so two calls without a save between them return the same number, and Save refuses the second
// letter that uses it.
QString TDebtLetterRepository::NextNumber(TDebtLetterKind kind, int year)
{
    return Format("%s/%d/%d", Prefix(kind), NextSequence(kind, year), year);
}

// Stores the letter and returns its new id. Everything that can be prepared is done before the
// transaction opens; the header and its lines are then written inside one transaction, so that a
// letter is not left with only some of its invoices.
int TDebtLetterRepository::Save(const TDebtLetter& letter, const QString& user)
{
    const QString number = letter.Options.Number.trimmed();
    if (number.isEmpty())
        throw EDebtLetterRegisterError(QStringLiteral("Dokument do rejestru wymaga numeru."));
    const TDebtLetterKind kind = letter.Options.Kind;
    {
        // Gives the user a readable message for a taken number, including one held by a cancelled
        // letter. The table's unique constraint still guards against a letter inserted after this
        // check. The kind is part of the condition, so a demand and a note may share a number.
        TDbQuery q(*FConnection, QStringLiteral("SELECT COUNT(*) FROM windykacja_dokument WHERE id_firma = :id_firma "
                                                "AND rodzaj = :rodzaj AND numer = :numer"));
        q.ParamByName(u"id_firma").SetAsInteger(FCompanyId);
        q.ParamByName(u"rodzaj").SetAsInteger(KindCode(kind));
        q.ParamByName(u"numer").SetAsString(number);
        q.Open();
        if (q.Field(0).AsInteger() > 0)
            throw EDebtLetterRegisterError(Format("Numer %s jest już w rejestrze - wybierz kolejny numer.", number));
    }
    TLetterRow row;
    row.CompanyId = FCompanyId;
    row.KindCode = KindCode(kind);
    row.Number = number;
    // The year of the counter follows the document date, whatever year the number's text mentions.
    row.Year = letter.Options.DocumentDate.year();
    row.DocumentDate = letter.Options.DocumentDate;
    row.InterestDate = letter.Options.InterestDate;
    row.PaymentDeadline = letter.Options.Deadline();
    row.InterestKindCode = letter.Options.InterestKind == ikStatutory ? 2 : 1;
    row.DebtorName = letter.Debtor.Name;
    row.DebtorTaxId = letter.Debtor.TaxId;
    // A negative contractor id is stored as 0, meaning no link.
    row.ContractorId = std::max(letter.Debtor.ContractorId, 0);
    row.CurrencyCode = letter.CurrencyCode;
    row.Outstanding = letter.OutstandingTotal();
    row.Interest = letter.InterestTotal();
    row.Compensation = letter.CompensationTotal();
    row.State = 1;
    // Rendered before anything is written, so an exception here leaves the register unchanged.
    row.Printout = DocumentToJson(DebtLetterToPrintDocument(letter));
    row.CreatedBy = user;
    row.CreatedAt = Clock::Now();
    return RunInTransaction(*FConnection, [&] {
        // Read inside the transaction, which on SQLite holds the write lock.
        row.Sequence = NextSequence(kind, row.Year);
        // The lines need the header's new id as their parent, so the header goes in first.
        const int id = int(LetterMap().InsertRecord(*FConnection, QStringLiteral("windykacja_dokument"), &row, true));
        for (const TDebtLetterItem& item : letter.Items) {
            // A fresh row for each item, so dates of the previous invoice cannot carry over to one
            // without interest.
            TLineRow line;
            line.LetterId = id;
            line.InvoiceId = item.DocumentId;
            line.InvoiceNumber = item.Number;
            line.DueDate = item.DueDate;
            line.Amount = item.Outstanding;
            // Reduces the periods to one range, from the first start to the last end, and relies
            // on their being in date order: days 1-10 and 11-31 are stored as 1-31. The check is
            // needed because front and back must not be called on an empty list.
            if (!item.Interest.Periods.empty()) {
                line.InterestFrom = item.Interest.Periods.front().DateFrom;
                line.InterestTo = item.Interest.Periods.back().DateTo;
            }
            line.Interest = item.Interest.Interest;
            line.Compensation = item.Compensation;
            line.CompensationEur = item.CompensationEur;
            LineMap().InsertRecord(*FConnection, QStringLiteral("windykacja_pozycja"), &line, false);
        }
        return id;
    });
}

// The condition is false for every row, so the query returns no data but still describes its
// columns, with no need for a catalogue query specific to one database. Letter case is ignored
// because databases may report column names differently.
bool TDebtLetterRepository::HasContractorColumn()
{
    TDbQuery q(*FConnection, QStringLiteral("SELECT * FROM windykacja_dokument WHERE 1 = 0"));
    q.Open();
    for (int i = 0; i < q.FieldCount(); ++i)
        if (q.FieldName(i).compare(u"id_kontrahent", Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

// Lists the company's letters, cancelled ones included, with the newest document date first and
// the higher id first within a day. The stored printouts are not selected, which keeps the list
// light.
TDebtLetterRecords TDebtLetterRepository::List()
{
    // On a database still without the contractor column, a null under the same name keeps the
    // query valid and its column set unchanged.
    const QString contractor = HasContractorColumn() ? QStringLiteral("id_kontrahent")
                                                     : QStringLiteral("NULL AS id_kontrahent");
    TDbQuery q(*FConnection,
               QStringLiteral("SELECT id, rodzaj, numer, rok, kolejny, data_dokumentu, data_odsetek, termin_zaplaty, "
                              "dluznik_nazwa, dluznik_nip, ")
                   + contractor
                   + QStringLiteral(", waluta, kwota_naleznosci, kwota_odsetek, kwota_rekompensaty, stan, uzytkownik, "
                                    "data_utworzenia FROM windykacja_dokument WHERE id_firma = :id_firma ORDER BY "
                                    "data_dokumentu DESC, id DESC"));
    q.ParamByName(u"id_firma").SetAsInteger(FCompanyId);
    q.Open();
    // Column positions are looked up once for the query and reused for each row.
    const std::vector<int> fields = LetterMap().FieldIndexes(q);
    TDebtLetterRecords records;
    for (; !q.Eof(); q.Next()) {
        TLetterRow row;
        LetterMap().ReadRecord(q, fields, &row);
        records.append(RecordOf(row));
    }
    return records;
}

// The company is part of the condition, so an id belonging to another company is reported as not
// found. Cancelled letters can still be opened.
TPrintDocument TDebtLetterRepository::LoadDocument(int id)
{
    TDbQuery q(*FConnection,
               QStringLiteral("SELECT wydruk FROM windykacja_dokument WHERE id_firma = :id_firma AND id = :id"));
    q.ParamByName(u"id_firma").SetAsInteger(FCompanyId);
    q.ParamByName(u"id").SetAsInteger(id);
    q.Open();
    if (q.Eof())
        throw EDebtLetterRegisterError(QStringLiteral("Nie znaleziono dokumentu w rejestrze."));
    return DocumentFromJson(q.Field(0).AsString());
}

// Testing the state inside the UPDATE makes check and change one step. A second cancellation
// matches no row and raises the error, so the first user and time are kept. Cancelling a note also
// removes it from NotedInvoices, which makes its interest days and compensation chargeable again.
void TDebtLetterRepository::Cancel(int id, const QString& user)
{
    TDbQuery q(*FConnection, QStringLiteral("UPDATE windykacja_dokument SET stan = 2, data_anulowania = "
                                            ":data_anulowania, uzytkownik_anulowania = :uzytkownik WHERE id_firma = "
                                            ":id_firma AND id = :id AND stan = 1"));
    BindDateTimeValue(q.ParamByName(u"data_anulowania"), Clock::Now());
    q.ParamByName(u"uzytkownik").SetAsString(user);
    q.ParamByName(u"id_firma").SetAsInteger(FCompanyId);
    q.ParamByName(u"id").SetAsInteger(id);
    if (q.ExecSQL() == 0)
        throw EDebtLetterRegisterError(QStringLiteral("Dokument jest już anulowany albo nie istnieje."));
}

// Collects, per invoice, the last day covered by live notes and whether compensation was charged.
// Demands are excluded because they only announce interest, and lines without an invoice id cannot
// be matched to anything.
TDebtNotedInvoices TDebtLetterRepository::NotedInvoices()
{
    TDbQuery q(*FConnection,
               QStringLiteral("SELECT p.id_faktura, p.odsetki_do, p.rekompensata FROM windykacja_pozycja p JOIN "
                              "windykacja_dokument d ON d.id = p.id_windykacja_dokument WHERE d.id_firma = :id_firma "
                              "AND d.rodzaj = 2 AND d.stan = 1 AND p.id_faktura > 0"));
    q.ParamByName(u"id_firma").SetAsInteger(FCompanyId);
    q.Open();
    TDebtNotedInvoices noted;
    for (; !q.Eof(); q.Next()) {
        const int invoiceId = q.Field(0).AsInteger();
        // An invoice may appear on several notes, so its rows are merged into one entry, created
        // at the first of them.
        TDebtNotedInvoice& entry = noted[invoiceId];
        entry.InvoiceId = invoiceId;
        const QDate until = ReadDay(q.Field(1));
        // Rows arrive in no fixed order, so the latest day has to be picked by comparison: notes
        // up to day 31 and day 20 give 31, whichever is read first. A null day, from a line
        // without interest, changes nothing.
        if (until.isValid() && (!entry.NotedUntil.isValid() || until > entry.NotedUntil))
            entry.NotedUntil = until;
        // One note with compensation is enough; later rows without it do not clear the flag.
        if (ReadAmountValue(q.Field(2)) > Money())
            entry.CompensationCharged = true;
    }
    return noted;
}

QString TDebtLetterRepository::DocumentToJson(const TPrintDocument& document) { return PrintDocumentToJson(document); }

// Parsing failures become the register's own exception, so a damaged printout reaches callers of
// LoadDocument as the same error type as a missing letter.
TPrintDocument TDebtLetterRepository::DocumentFromJson(const QString& json)
{
    try {
        return PrintDocumentFromJson(json);
    } catch (const std::exception&) {
        throw EDebtLetterRegisterError(QStringLiteral("Zapisany wydruk dokumentu jest nieczytelny."));
    }
}

} // namespace vendaro
