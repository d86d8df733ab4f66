/*
 * Records each e-mail sending of an invoice or pro forma in the database and reads it back as a
 * history. One class serves two tables: FProforma, FTable and FKeyColumn choose between them, and
 * only the invoice table has an attachment column. Add and History first call EnsureSchema, which
 * creates or upgrades the tables once per object. HistoryText needs no database and condenses the
 * entries into a short notice.
 */
#include "sales/invoices/InvoiceEmailLog.h"

#include "base/Clock.h"
#include "base/PolishText.h"
#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "sales/invoices/InvoiceSchema.h"

#include <mutex>

namespace vendaro {

namespace {

// The text widths here are repeated as the Cut limits in Add, so the two must change together. The
// index serves the lookup by invoice in History.
void CreateLogTable(TDbConnection& c)
{
    TDbQuery q(c);
    q.SetSQL(QStringLiteral("CREATE TABLE faktura_email (id ") + SqlIdentityPrimaryKey(c) +
             QStringLiteral(", id_faktura ") + SqlIntegerType(c) + QStringLiteral(" NOT NULL, data ") +
             SqlDateTimeType(c) + QStringLiteral(" NOT NULL, adres ") + SqlVarcharType(c, 500) +
             QStringLiteral(" NOT NULL, temat ") + SqlVarcharType(c, 300) + QStringLiteral(", uzytkownik ") +
             SqlVarcharType(c, 50) + QStringLiteral(", wynik ") + SqlSmallIntType(c) +
             QStringLiteral(" DEFAULT 0 NOT NULL, komunikat ") + SqlVarcharType(c, 1000) + QStringLiteral(")"));
    q.ExecSQL();
    q.SetSQL(QStringLiteral("CREATE INDEX ix_faktura_email_faktura ON faktura_email (id_faktura)"));
    q.ExecSQL();
}

// Second migration step. A new database runs both steps in turn, so zalacznik must not be added to
// CreateLogTable as well, or this ALTER would fail on a duplicate column. The column accepts null
// because rows may already exist.
void AddAttachmentColumn(TDbConnection& c)
{
    TDbQuery q(c, QStringLiteral("ALTER TABLE faktura_email ADD zalacznik ") + SqlVarcharType(c, 200));
    q.ExecSQL();
}

QString Cut(const QString& text, int length) { return text.left(length); }

} // namespace

void RegisterInvoiceEmailMigrations()
{
    static std::once_flag once;
    // call_once makes concurrent first calls register the steps a single time; the HasModule test
    // also covers a module already present in the global migrator.
    std::call_once(once, [] {
        TDbMigrator& migrator = TDbMigrator::Global();
        if (migrator.HasModule(kInvoiceEmailMigrationModule))
            return;
        migrator.AddProc(kInvoiceEmailMigrationModule, 1, QStringLiteral("Historia wysyłek faktur e-mailem"),
                         &CreateLogTable);
        migrator.AddProc(kInvoiceEmailMigrationModule, 2,
                         QStringLiteral("Historia wysyłek faktur e-mailem: rodzaj załączników"), &AddAttachmentColumn);
    });
}

TInvoiceEmailLog::TInvoiceEmailLog(TDbConnection* connection)
    : FConnection(connection), FTable(QStringLiteral("faktura_email")), FKeyColumn(QStringLiteral("id_faktura"))
{
    if (!connection)
        throw EInvoiceEmailError(QStringLiteral("Brak połączenia z bazą danych (historia wysyłek faktur)."));
}

// The caller owns the returned object. The constructor sets the names for invoices, which are
// replaced here before the first use; a null connection throws before that.
TInvoiceEmailLog* TInvoiceEmailLog::CreateForProformas(TDbConnection* connection)
{
    auto* log = new TInvoiceEmailLog(connection);
    log->FProforma = true;
    log->FTable = QStringLiteral("faktura_proforma_email");
    log->FKeyColumn = QStringLiteral("id_faktura_proforma");
    return log;
}

void TInvoiceEmailLog::EnsureSchema()
{
    // The flag is set at the very end, so after a failure the next call tries again. Both branches
    // report their failure as EInvoiceEmailError, whichever schema mechanism was used.
    if (FSchemaReady)
        return;
    if (FProforma) {
        try {
            EnsureInvoiceTables(*FConnection);
        } catch (const EInvoiceSchemaError& e) {
            throw EInvoiceEmailError(e.Message());
        }
    } else {
        RegisterInvoiceEmailMigrations();
        QString error;
        if (!TDbMigrator::Global().MigrateModule(*FConnection, kInvoiceEmailMigrationModule, error))
            throw EInvoiceEmailError(error);
    }
    FSchemaReady = true;
}

void TInvoiceEmailLog::Add(const TInvoiceEmailLogEntry& entry)
{
    EnsureSchema();
    // Table and key column names can't be bound as parameters, so they are joined in from the
    // fixed names set at construction; the entry's values are bound. The parameter :id_dokumentu
    // is named alike for both tables, so the binding below is shared.
    QString sql = QStringLiteral("INSERT INTO ") + FTable + QStringLiteral(" (") + FKeyColumn +
                  QStringLiteral(", data, adres, temat, uzytkownik, wynik, ");
    if (FProforma)
        sql += QStringLiteral("komunikat) VALUES (:id_dokumentu, :data, :adres, :temat, :uzytkownik, :wynik, "
                              ":komunikat)");
    else
        sql += QStringLiteral("komunikat, zalacznik) VALUES (:id_dokumentu, :data, :adres, :temat, :uzytkownik, "
                              ":wynik, :komunikat, :zalacznik)");
    TDbQuery q(*FConnection, sql);
    q.ParamByName(u"id_dokumentu").SetAsInteger(entry.InvoiceId);
    // An entry without a valid time is stamped with the current one, since the column doesn't
    // accept null.
    q.ParamByName(u"data").SetAsDateTime(entry.SentAt.isValid() ? entry.SentAt : Clock::Now());
    // Texts are shortened to the column widths, so an overlong address list or server message
    // doesn't make the insert fail and lose the record of the sending.
    q.ParamByName(u"adres").SetAsString(Cut(entry.Address, 500));
    q.ParamByName(u"temat").SetAsString(Cut(entry.Subject, 300));
    q.ParamByName(u"uzytkownik").SetAsString(Cut(entry.UserName, 50));
    q.ParamByName(u"wynik").SetAsSmallInt(entry.Success ? 1 : 0);
    // An empty message is stored as null, with the type given explicitly because there is no value
    // to take it from.
    if (entry.Message.isEmpty())
        q.ParamByName(u"komunikat").SetNull(ftWideString);
    else
        q.ParamByName(u"komunikat").SetAsString(Cut(entry.Message, 1000));
    // The pro forma statement has no :zalacznik parameter, so it may be bound only for invoices.
    if (!FProforma) {
        if (entry.Attachment.isEmpty())
            q.ParamByName(u"zalacznik").SetNull(ftWideString);
        else
            q.ParamByName(u"zalacznik").SetAsString(Cut(entry.Attachment, 200));
    }
    q.ExecSQL();
}

TInvoiceEmailLogEntries TInvoiceEmailLog::History(int invoiceId)
{
    EnsureSchema();
    // The alias id_dokumentu hides the differing key column from the reading loop. Sorting by id
    // after the date puts the later record first when two sendings have the same time.
    TDbQuery q(*FConnection, QStringLiteral("SELECT id, ") + FKeyColumn +
                                 QStringLiteral(" AS id_dokumentu, data, adres, temat, uzytkownik, wynik, ") +
                                 QStringLiteral("komunikat") + (FProforma ? QString() : QStringLiteral(", zalacznik")) +
                                 QStringLiteral(" FROM ") + FTable + QStringLiteral(" WHERE ") + FKeyColumn +
                                 QStringLiteral(" = :id_dokumentu ORDER BY data DESC, id DESC"));
    q.ParamByName(u"id_dokumentu").SetAsInteger(invoiceId);
    q.Open();
    TInvoiceEmailLogEntries entries;
    for (; !q.Eof(); q.Next()) {
        TInvoiceEmailLogEntry e;
        e.Id = q.FieldByName(u"id").AsInteger();
        e.InvoiceId = q.FieldByName(u"id_dokumentu").AsInteger();
        e.SentAt = q.FieldByName(u"data").AsDateTime();
        e.Address = q.FieldByName(u"adres").AsString();
        e.Subject = q.FieldByName(u"temat").AsString();
        e.UserName = q.FieldByName(u"uzytkownik").AsString();
        // Only 1 counts as success, matching what Add writes; another value reads as a failure.
        e.Success = q.FieldByName(u"wynik").AsInteger() == 1;
        e.Message = q.FieldByName(u"komunikat").AsString();
        if (!FProforma)
            e.Attachment = q.FieldByName(u"zalacznik").AsString();
        entries.append(e);
    }
    return entries;
}

// Describes at most three successful sendings, in the order given, which is newest first for
// entries from History. If the second of five entries failed, the first, third and fourth are
// shown.
QString TInvoiceEmailLog::HistoryText(const TInvoiceEmailLogEntries& entries)
{
    QStringList items;
    for (const TInvoiceEmailLogEntry& e : entries) {
        // Failures are skipped before the count, so they don't use up one of the three places.
        if (!e.Success)
            continue;
        QString item = FormatDateTimePl(e.SentAt) + QStringLiteral(" - ") + e.Address;
        if (!e.Attachment.isEmpty())
            item += QStringLiteral(" (") + e.Attachment + QStringLiteral(")");
        items.append(item);
        if (items.size() == 3)
            break;
    }
    // Without a successful sending the text is empty, not a bare heading.
    if (items.isEmpty())
        return {};
    return QStringLiteral("Wysłano wcześniej: ") + items.join(QStringLiteral("; "));
}

} // namespace vendaro
