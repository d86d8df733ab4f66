/*
 * Keeps the invoices that KSeF listed for one company in ksef_faktura and, per environment and
 * kind, the time up to which KSeF has been listed in ksef_pobieranie. AddListedInvoice inserts a
 * row from metadata, StoreInvoiceFile adds the file and moves the row to state 2, and SetState
 * records the result of a later step with its links to a purchase or sales document. Whole rows
 * are read through Select, which uses the same row map as the insert. The statements on both
 * tables are limited to the company id given to the constructor. CreateSchema has to have run on
 * the database first, because the other methods expect the tables to exist.
 */
#include "ksef/inbox/KsefInboxRepository.h"
#include "ksef/inbox/KsefInboxRowMap.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "core/db/DbParams.h"
#include "ksef/inbox/KsefInboxInternal.h"
#include "masterdata/company/CompanyRepository.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "platform/db/DbTransaction.h"
#include "purchases/invoices/PurchaseRepository.h"
#include "sales/invoices/InvoiceSchema.h"
#include "sales/invoices/InvoiceXml.h"

#include <QCryptographicHash>
#include <mutex>

namespace vendaro {

namespace ksefinbox {

// Labels the stored date and time as UTC without shifting them: 10:00 in the column becomes 10:00
// UTC on a machine in any zone. Calling toUTC() here instead would move the value by the local
// offset.
QDateTime AsUtc(const QDateTime& stored)
{
    if (!stored.isValid())
        return {};
    return QDateTime(stored.date(), stored.time(), Qt::UTC);
}

QDateTime ForStore(const QDateTime& utc)
{
    if (!utc.isValid())
        return {};
    // The conversion has to come before the zone is dropped: 12:00 at +02:00 is stored as 10:00,
    // which AsUtc then reads back as 10:00 UTC.
    const QDateTime u = utc.toUTC();
    return QDateTime(u.date(), u.time());
}

// The row map writes numbers in this form and AddListedInvoice and StoreInvoiceFile search by it,
// so a number with stray blanks or lower case letters still finds its row. Changing the form would
// make rows already stored unreachable.
QString KeyOf(const QString& ksefNumber) { return ksefNumber.trimmed().toUpper(); }

} // namespace ksefinbox

using namespace ksefinbox;

namespace {

// The stored file is not read with the list, only whether there is one.
QString SelectColumns()
{
    // ma_plik is not part of the row map, so Select looks up its index and fills HasXml itself.
    return InboxRow().ColumnList() + QStringLiteral(", CASE WHEN plik_xml IS NULL THEN 0 ELSE 1 END AS ma_plik");
}

// Trims before cutting, so leading blanks do not use up the allowed length.
QString Cut(const QString& text, int length) { return text.trimmed().left(length); }

// Type names come from the dialect helpers, so one text serves both SQL Server and SQLite. The
// column widths must agree with the lengths to which the row map and SetState cut their texts.
void CreateTablesV1(TDbConnection& c)
{
    const QString key = SqlIdentityPrimaryKey(c);
    const QString date = SqlDateTimeType(c);
    auto t = [&c](int n) { return SqlVarcharType(c, n); };
    // The unique key lets the same KSeF number occur for another company or environment, but not
    // twice within one, even under a different kierunek. The checks limit kierunek to 1-2 and stan
    // to 1-5, so a new kind or state code needs a wider check as well.
    c.ExecDirect(
        QStringLiteral("CREATE TABLE ksef_faktura (id ") + key + QStringLiteral(", id_firma INTEGER NOT NULL, srodowisko ") +
        t(4) + QStringLiteral(" NOT NULL, kierunek SMALLINT NOT NULL, numer_ksef ") + t(35) +
        QStringLiteral(" NOT NULL, numer_faktury ") + t(256) + QStringLiteral(", data_wystawienia ") + date +
        QStringLiteral(", data_przyjecia ") + date + QStringLiteral(", data_nadania_numeru ") + date +
        QStringLiteral(", data_trwalego_zapisu ") + date + QStringLiteral(", nip_sprzedawcy ") + t(20) +
        QStringLiteral(", nazwa_sprzedawcy ") + t(512) + QStringLiteral(", typ_id_nabywcy ") + t(10) +
        QStringLiteral(", id_nabywcy ") + t(50) + QStringLiteral(", nazwa_nabywcy ") + t(512) +
        QStringLiteral(", netto DECIMAL(18,2), vat DECIMAL(18,2), brutto DECIMAL(18,2), waluta ") + t(3) +
        QStringLiteral(", rodzaj ") + t(10) + QStringLiteral(", tryb ") + t(10) + QStringLiteral(", struktura ") + t(10) +
        QStringLiteral(", kod_struktury ") + t(20) + QStringLiteral(", skrot ") + t(44) +
        QStringLiteral(", stan SMALLINT DEFAULT 1 NOT NULL, komunikat ") + t(512) + QStringLiteral(", plik_xml ") +
        SqlLongTextType(c) + QStringLiteral(", id_faktura_zakupu INTEGER, id_faktura INTEGER, data_pobrania ") + date +
        QStringLiteral(", data_przeniesienia ") + date +
        QStringLiteral(", CONSTRAINT fk_ksef_faktura_firma FOREIGN KEY (id_firma) REFERENCES firma (id), "
                       "CONSTRAINT uq_ksef_faktura_numer UNIQUE (id_firma, srodowisko, numer_ksef), "
                       "CONSTRAINT ck_ksef_faktura_kierunek CHECK (kierunek BETWEEN 1 AND 2), "
                       "CONSTRAINT ck_ksef_faktura_stan CHECK (stan BETWEEN 1 AND 5))"));
    // Serves the queries that filter by company, environment and state, such as CountInState and
    // ReleaseRowsWithoutFile.
    c.ExecDirect(QStringLiteral("CREATE INDEX ix_ksef_faktura_stan ON ksef_faktura (id_firma, srodowisko, stan)"));
    // At most one row per company, environment and kind, which is why SaveSyncPoint updates an
    // existing row instead of adding another. data_do is NOT NULL, so a row cannot exist without
    // its time.
    c.ExecDirect(QStringLiteral("CREATE TABLE ksef_pobieranie (id ") + key +
                 QStringLiteral(", id_firma INTEGER NOT NULL, srodowisko ") + t(4) +
                 QStringLiteral(" NOT NULL, kierunek SMALLINT NOT NULL, data_do ") + date +
                 QStringLiteral(" NOT NULL, data_aktualizacji ") + date +
                 QStringLiteral(", CONSTRAINT fk_ksef_pobieranie_firma FOREIGN KEY (id_firma) REFERENCES firma (id), "
                                "CONSTRAINT uq_ksef_pobieranie UNIQUE (id_firma, srodowisko, kierunek), "
                                "CONSTRAINT ck_ksef_pobieranie_kierunek CHECK (kierunek BETWEEN 1 AND 2))"));
}

// The columns of kColumns, by their position.

} // namespace

void RegisterKsefInboxMigrations(TDbMigrator& migrator)
{
    migrator.AddProc(kKsefInboxMigrationModule, 1, QStringLiteral("Faktury pobrane z KSeF"), &CreateTablesV1);
}

void RegisterKsefInboxMigrations()
{
    // The steps are registered once per process, however many repositories call CreateSchema; a
    // second thread arriving meanwhile waits until the first has finished. The company steps are
    // registered before these because both inbox tables have a foreign key to firma.
    static std::once_flag once;
    std::call_once(once, [] {
        RegisterInvoiceMigrations();
        RegisterCompanyMigrations();
        RegisterKsefInboxMigrations(TDbMigrator::Global());
    });
}

TKsefInboxRepository::TKsefInboxRepository(TDbConnection* connection, int companyId)
{
    // The null check has to be first, since the provider check below dereferences the connection.
    // Members are set only after all the checks have passed.
    if (!connection)
        throw EArgumentNilError(QStringLiteral("Faktury z KSeF wymagają połączenia z bazą danych."));
    if (companyId < 1)
        throw EKsefInboxError(QStringLiteral("Wybierz firmę - faktury z KSeF dotyczą wybranej firmy."));
    const QString provider = ConnectionProviderName(*connection);
    if (!IsSupportedProvider(provider))
        throw EKsefInboxError(
            Format(QStringLiteral("Faktury z KSeF są obsługiwane w bazach SQL Server i SQLite (wybrano: %s)."), provider));
    // The connection is borrowed, not owned: it must outlive the repository, and the destructor
    // does not release it.
    FConnection = connection;
    FIsSqlServer = IsSqlServerConnection(*connection);
    FCompanyId = companyId;
    FCompanies = std::make_unique<TCompanyRepository>(*connection);
}

// Defined here and not in the header, because the unique_ptr can destroy TCompanyRepository only
// where that class is complete.
TKsefInboxRepository::~TKsefInboxRepository() = default;

bool TKsefInboxRepository::IsSupportedProvider(const QString& provider)
{
    return provider.compare(u"SQL Server", Qt::CaseInsensitive) == 0 ||
           provider.compare(u"SQLite", Qt::CaseInsensitive) == 0;
}

// Prepares the invoice and purchase tables before the inbox's own module is migrated.
void TKsefInboxRepository::CreateSchema()
{
    // Errors from the invoice and purchase schema are turned into EKsefInboxError with their
    // message kept, so a caller can handle one type. An error that already has that type passes
    // through unchanged.
    try {
        EnsureInvoiceTables(*FConnection);
        TPurchaseRepository purchases(*FConnection, FCompanyId);
        purchases.CreateSchema();
    } catch (const EKsefInboxError&) {
        throw;
    } catch (const Exception& e) {
        throw EKsefInboxError(e.Message());
    }
    RegisterKsefInboxMigrations();
    QString error;
    // The migrator reports failure by its return value and a text, which becomes an exception here
    // like the errors above.
    if (!TDbMigrator::Global().MigrateModule(*FConnection, kKsefInboxMigrationModule, error))
        throw EKsefInboxError(error);
}

// Joins the fixed company condition with the caller's condition. Both where and order go into the
// statement as text, so they must be constant SQL with placeholders, and values belong in bind. A
// condition with OR needs its own brackets: without them, AND binds tighter and rows of other
// companies would match.
TKsefInboxItems TKsefInboxRepository::Select(const QString& where, const std::function<void(TDbQuery&)>& bind,
                                             const QString& order)
{
    TDbQuery q(*FConnection, QStringLiteral("SELECT ") + SelectColumns() +
                                 QStringLiteral(" FROM ksef_faktura WHERE id_firma = :id_firma") +
                                 (where.isEmpty() ? QString() : QStringLiteral(" AND ") + where) +
                                 (order.isEmpty() ? QString() : QStringLiteral(" ORDER BY ") + order));
    SetParamInteger(q, u"id_firma", FCompanyId);
    if (bind)
        bind(q);
    q.Open();
    TKsefInboxItems items;
    const auto reader = InboxRow().Reader(q);
    // The index is looked up once before the loop, not again for each row.
    const int hasFile = q.FieldIndex(u"ma_plik");
    for (; !q.Eof(); q.Next()) {
        TKsefInboxItem item = reader.Read();
        item.HasXml = q.Field(hasFile).AsInteger() != 0;
        items.append(item);
    }
    return items;
}

// The loaded company is discarded; the call serves only as a check before ClearHistory starts
// deleting.
void TKsefInboxRepository::RequireCompany() { FCompanies->Load(FCompanyId); }

// Finds rows in state 3 whose linked purchase or sales document no longer exists and puts them
// back to state 2, without link or import date and with a message for the user. The stored file is
// not touched, so a row that has one can be imported again without a new download.
void TKsefInboxRepository::ReleaseDeletedDocuments()
{
    TCompany company;
    // A company that is not found ends the method quietly instead of raising an error, so List
    // still runs its query.
    if (!FCompanies->FindById(FCompanyId, company))
        return;
    struct TRelease {
        const char* Table;
        const char* Column;
        const char16_t* Message;
    };
    // Table and column names cannot be bound as parameters, so they are joined into the SQL from
    // this constant list; the message is bound.
    static const TRelease releases[] = {
        {"faktura_zakupu", "id_faktura_zakupu",
         u"Fakturę zakupu usunięto z programu - przenieś ją ponownie albo pomiń."},
        {"faktura", "id_faktura", u"Fakturę sprzedaży usunięto z programu - przenieś ją ponownie albo pomiń."},
    };
    for (const TRelease& r : releases) {
        const QString table = QString::fromLatin1(r.Table);
        const QString column = QString::fromLatin1(r.Column);
        // A missing document table would make the subquery fail, so that pair is left out.
        if (!TableExists(*FConnection, table))
            continue;
        // For example, a row in state 3 with id_faktura_zakupu = 7 is released once faktura_zakupu
        // has no id 7. Rows in state 3 without a link are left alone, as there is no document to
        // look for.
        TDbQuery q(*FConnection,
                   QStringLiteral("UPDATE ksef_faktura SET stan = 2, ") + column +
                       QStringLiteral(" = NULL, komunikat = :komunikat, data_przeniesienia = NULL "
                                      "WHERE id_firma = :id_firma AND stan = 3 AND ") +
                       column + QStringLiteral(" IS NOT NULL AND NOT EXISTS (SELECT 1 FROM ") + table +
                       QStringLiteral(" d WHERE d.id = ksef_faktura.") + column + QStringLiteral(")"));
        SetParamText(q, u"komunikat", QString::fromUtf16(r.Message));
        SetParamInteger(q, u"id_firma", FCompanyId);
        q.ExecSQL();
    }
}

TKsefInboxItems TKsefInboxRepository::List(const QString& environmentCode)
{
    // This writes to the database, so listing is not a pure read. It has to come before the query,
    // or the list would still show deleted documents as linked.
    ReleaseDeletedDocuments();
    return Select(QStringLiteral("srodowisko = :srodowisko"),
                  [&](TDbQuery& q) { SetParamText(q, u"srodowisko", environmentCode); },
                  QStringLiteral("data_wystawienia DESC, id DESC"));
}

// A row of another company counts as not found. The item is then reset to its defaults, so nothing
// from an earlier call remains in it.
bool TKsefInboxRepository::FindById(int id, TKsefInboxItem& item)
{
    const TKsefInboxItems items =
        Select(QStringLiteral("id = :id"), [&](TDbQuery& q) { SetParamInteger(q, u"id", id); }, {});
    item = items.isEmpty() ? TKsefInboxItem() : items.first();
    return !items.isEmpty();
}

bool TKsefInboxRepository::FindByPurchase(int purchaseId, TKsefInboxItem& item)
{
    item = TKsefInboxItem();
    // An id of 0 means that there is no purchase, so no query is made.
    if (purchaseId == 0)
        return false;
    // Should several rows point to the same purchase, the one with the highest id is used.
    const TKsefInboxItems items =
        Select(QStringLiteral("id_faktura_zakupu = :p"), [&](TDbQuery& q) { SetParamInteger(q, u"p", purchaseId); },
               QStringLiteral("id DESC"));
    if (items.isEmpty())
        return false;
    item = items.first();
    return true;
}

// An unknown id, or one of another company, gives an empty text and not an error, so callers have
// to test for empty.
QString TKsefInboxRepository::LoadXml(int id)
{
    TDbQuery q(*FConnection, QStringLiteral("SELECT plik_xml FROM ksef_faktura WHERE id_firma = :id_firma AND id = :id"));
    SetParamInteger(q, u"id_firma", FCompanyId);
    SetParamInteger(q, u"id", id);
    q.Open();
    return q.Eof() ? QString() : q.FieldByName(u"plik_xml").AsString();
}

TInvoice TKsefInboxRepository::PrintableInvoice(const TKsefInboxItem& item, const QString& xml)
{
    // The content comes from the file, but the KSeF details are reset and filled from the inbox
    // row.
    TInvoice invoice = TInvoiceXml::Parse(xml);
    invoice.Ksef = TInvoiceKsefInfo();
    invoice.Ksef.Exists = true;
    invoice.Ksef.EnvironmentCode = item.EnvironmentCode;
    invoice.Ksef.State = kisAccepted;
    invoice.Ksef.KsefNumber = item.Metadata.KsefNumber;
    invoice.Ksef.AcceptedAt = item.Metadata.AcquisitionDate;
    // The hash that KSeF listed is preferred. The fallback is the SHA-256 of the UTF-8 text in
    // Base64: 32 bytes become 44 characters, the width of the skrot column.
    invoice.Ksef.FileHash = !item.Metadata.InvoiceHash.isEmpty()
                                ? item.Metadata.InvoiceHash
                                : QString::fromLatin1(
                                      QCryptographicHash::hash(xml.toUtf8(), QCryptographicHash::Sha256).toBase64());
    return invoice;
}

// Takes the file from the purchase itself and uses the inbox row only for the KSeF details, so it
// also works when the inbox has no such row.
TInvoice TKsefInboxRepository::PrintablePurchase(int purchaseId)
{
    TPurchaseRepository purchases(*FConnection, FCompanyId);
    const QString xml = purchases.LoadXml(purchaseId);
    if (xml.trimmed().isEmpty())
        throw EKsefInboxError(QStringLiteral("Faktura zakupu nie ma pliku z KSeF."));
    TKsefInboxItem item;
    if (FindByPurchase(purchaseId, item))
        return PrintableInvoice(item, xml);
    // Reached when no inbox row links to the purchase, for instance after ClearHistory. The
    // invoice is then marked as external and carries the KSeF number kept with the purchase.
    TInvoice invoice = TInvoiceXml::Parse(xml);
    invoice.Ksef = TInvoiceKsefInfo();
    invoice.External = true;
    invoice.ExternalKsefNumber = purchases.Load(purchaseId).KsefNumber;
    return invoice;
}

// Overwrites the state, the message, both links and the import date together, so a caller must
// pass again any link or message it wants to keep. An id without a row changes nothing and raises
// no error.
void TKsefInboxRepository::SetState(int id, TKsefInboxState state, const QString& message, int purchaseId,
                                    int invoiceId)
{
    TDbQuery q(*FConnection, QStringLiteral("UPDATE ksef_faktura SET stan = :stan, komunikat = :komunikat, "
                                            "id_faktura_zakupu = :zakup, id_faktura = :faktura, "
                                            "data_przeniesienia = :przeniesienie WHERE id_firma = :id_firma AND id = :id"));
    SetParamInteger(q, u"stan", KsefInboxStateCode(state));
    SetParamTextNullIfBlank(q, u"komunikat", Cut(message, 512));
    SetParamInteger(q, u"zakup", purchaseId, true);
    SetParamInteger(q, u"faktura", invoiceId, true);
    // Only kbsImported sets an import date; a change to another state clears the earlier one.
    SetParamDate(q, u"przeniesienie", state == kbsImported ? Clock::Now() : QDateTime());
    SetParamInteger(q, u"id_firma", FCompanyId);
    SetParamInteger(q, u"id", id);
    q.ExecSQL();
}

bool TKsefInboxRepository::TryGetSyncFrom(const QString& environmentCode, TKsefInboxKind kind, QDateTime& utc)
{
    // Reset first, so a caller that gets false does not go on with an old time.
    utc = QDateTime();
    TDbQuery q(*FConnection, QStringLiteral("SELECT data_do FROM ksef_pobieranie WHERE id_firma = :id_firma AND "
                                            "srodowisko = :srodowisko AND kierunek = :kierunek"));
    SetParamInteger(q, u"id_firma", FCompanyId);
    SetParamText(q, u"srodowisko", environmentCode);
    SetParamInteger(q, u"kierunek", KsefInboxKindCode(kind));
    q.Open();
    if (q.Eof() || q.FieldByName(u"data_do").IsNull())
        return false;
    utc = AsUtc(q.FieldByName(u"data_do").AsDateTime());
    return utc.isValid();
}

void TKsefInboxRepository::SaveSyncPoint(const QString& environmentCode, TKsefInboxKind kind, const QDateTime& utc)
{
    QDateTime existing;
    // Only the existence of a saved time matters here, to choose between update and insert; its
    // value is not compared, so an earlier time replaces a later one. Both statements use the same
    // parameter names, so the binding below serves either.
    const bool found = TryGetSyncFrom(environmentCode, kind, existing);
    TDbQuery q(*FConnection,
               found ? QStringLiteral("UPDATE ksef_pobieranie SET data_do = :data_do, data_aktualizacji = :teraz "
                                      "WHERE id_firma = :id_firma AND srodowisko = :srodowisko AND kierunek = :kierunek")
                     : QStringLiteral("INSERT INTO ksef_pobieranie (id_firma, srodowisko, kierunek, data_do, "
                                      "data_aktualizacji) VALUES (:id_firma, :srodowisko, :kierunek, :data_do, :teraz)"));
    // ForStore and the AsUtc in TryGetSyncFrom form a pair: 14:00 at +02:00 is saved as 12:00 and
    // read back as 12:00 UTC.
    SetParamDateNotNull(q, u"data_do", ForStore(utc));
    SetParamDate(q, u"teraz", Clock::Now());
    SetParamInteger(q, u"id_firma", FCompanyId);
    SetParamText(q, u"srodowisko", environmentCode);
    SetParamInteger(q, u"kierunek", KsefInboxKindCode(kind));
    q.ExecSQL();
}

bool TKsefInboxRepository::CanClearHistory(bool isAdministrator) { return isAdministrator; }

int TKsefInboxRepository::ClearHistory(const QString& environmentCode, bool isAdministrator)
{
    // The right is checked before the database is touched.
    if (!CanClearHistory(isAdministrator))
        throw EKsefInboxError(QStringLiteral("Historię pobierania z KSeF może wyczyścić tylko administrator."));
    RequireCompany();
    // Invoice rows and listing times go in one transaction. If the rows were deleted but the time
    // stayed, the table would be empty while KSeF still counted as listed up to that time.
    // Purchases and sales already created are not deleted.
    TDbTransaction transaction(*FConnection);
    TDbQuery rows(*FConnection,
                  QStringLiteral("DELETE FROM ksef_faktura WHERE id_firma = :id_firma AND srodowisko = :srodowisko"));
    SetParamInteger(rows, u"id_firma", FCompanyId);
    SetParamText(rows, u"srodowisko", environmentCode);
    // Only invoice rows are counted in the result, not the listing times removed below.
    const int removed = rows.ExecSQL();
    TDbQuery points(*FConnection,
                    QStringLiteral("DELETE FROM ksef_pobieranie WHERE id_firma = :id_firma AND srodowisko = :srodowisko"));
    SetParamInteger(points, u"id_firma", FCompanyId);
    SetParamText(points, u"srodowisko", environmentCode);
    points.ExecSQL();
    transaction.Commit();
    return removed;
}

// Returns true only when a row was added. An invoice already known keeps its state, file and
// metadata, so listing overlapping periods again does no harm.
bool TKsefInboxRepository::AddListedInvoice(const QString& environmentCode, TKsefInboxKind kind,
                                            const TKsefInvoiceMetadata& m)
{
    const QString number = KeyOf(m.KsefNumber);
    // The kind is not part of the condition, in line with the unique key of the table. COUNT gives
    // a row even when nothing matches, so no end-of-data test is needed.
    TDbQuery count(*FConnection, QStringLiteral("SELECT COUNT(*) AS n FROM ksef_faktura WHERE id_firma = :id_firma AND "
                                                "srodowisko = :srodowisko AND numer_ksef = :numer"));
    SetParamInteger(count, u"id_firma", FCompanyId);
    SetParamText(count, u"srodowisko", environmentCode);
    SetParamText(count, u"numer", number);
    count.Open();
    if (count.FieldByName(u"n").AsInteger() > 0)
        return false;
    // An invoice in a form the program cannot read is still stored, but as skipped and with a
    // message, so the user sees it in the list and can enter it by hand.
    const bool readable = IsReadableInvoiceForm(m);
    TKsefInboxItem item;
    item.CompanyId = FCompanyId;
    item.EnvironmentCode = environmentCode;
    item.Kind = kind;
    item.Metadata = m;
    item.State = readable ? kbsToDownload : kbsSkipped;
    if (!readable)
        item.Message = Format(QStringLiteral("Struktura %s nie jest odczytywana przez program - wpisz fakturę ręcznie."),
                              m.FormSystemCode);
    // The links and the download and import dates are read-only in the row map; they are filled
    // later by the UPDATE statements of this class.
    TDbQuery q(*FConnection, InboxRow().InsertSql(QStringLiteral("ksef_faktura"), FConnection->Dialect(), false));
    InboxRow().Bind(q, item);
    q.ExecSQL();
    return true;
}

void TKsefInboxRepository::StoreInvoiceFile(const QString& environmentCode, const QString& ksefNumber,
                                            const QByteArray& data)
{
    QString text = QString::fromUtf8(data);
    // A byte order mark left after decoding is dropped, so the stored text begins with the XML and
    // not with an invisible character.
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // Only rows in state 1 or 5 accept a file. A file that arrives again for a row in state 2, 3
    // or 4 changes nothing, so a row in state 3 does not fall back to state 2.
    TDbQuery q(*FConnection, QStringLiteral("UPDATE ksef_faktura SET plik_xml = :plik, stan = 2, komunikat = NULL, "
                                            "data_pobrania = :teraz WHERE id_firma = :id_firma AND "
                                            "srodowisko = :srodowisko AND numer_ksef = :numer AND stan IN (1, 5)"));
    SetParamMemoNotNull(q, u"plik", text);
    SetParamDate(q, u"teraz", Clock::Now());
    SetParamInteger(q, u"id_firma", FCompanyId);
    SetParamText(q, u"srodowisko", environmentCode);
    SetParamText(q, u"numer", KeyOf(ksefNumber));
    q.ExecSQL();
}

// State 1 is one of the states from which StoreInvoiceFile accepts a file, so these rows can be
// downloaded again. ReleaseDeletedDocuments can produce them, as it sets state 2 without looking
// at plik_xml.
int TKsefInboxRepository::ReleaseRowsWithoutFile(const QString& environmentCode)
{
    TDbQuery q(*FConnection, QStringLiteral("UPDATE ksef_faktura SET stan = 1 WHERE id_firma = :id_firma AND "
                                            "srodowisko = :srodowisko AND stan = 2 AND plik_xml IS NULL"));
    SetParamInteger(q, u"id_firma", FCompanyId);
    SetParamText(q, u"srodowisko", environmentCode);
    return q.ExecSQL();
}

int TKsefInboxRepository::CountInState(const QString& environmentCode, TKsefInboxState state)
{
    TDbQuery q(*FConnection, QStringLiteral("SELECT COUNT(*) AS n FROM ksef_faktura WHERE id_firma = :id_firma AND "
                                            "srodowisko = :srodowisko AND stan = :stan"));
    SetParamInteger(q, u"id_firma", FCompanyId);
    SetParamText(q, u"srodowisko", environmentCode);
    SetParamInteger(q, u"stan", KsefInboxStateCode(state));
    q.Open();
    return q.FieldByName(u"n").AsInteger();
}

} // namespace vendaro
