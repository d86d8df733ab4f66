/*
 * Stores the generated JPK income files with the state of their sending: a row map reads and
 * inserts rows, and hand-written updates make each change of state. A row is added with status 0,
 * gets 120 and a reference number from MarkSending while data_wyslania stays NULL, is completed by
 * MarkSent and then follows the gateway's codes through UpdateStatus; ClearSending takes an
 * unfinished upload back to 0. Several stations may share the rows, so the updates that begin,
 * complete or undo a sending, and the delete, repeat the expected state in their WHERE clause. The
 * table must exist before rows are read or written; only GetSubmissions checks for it.
 */
#include "ledger/jpk/JpkIncomeRepository.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "core/db/DbParams.h"
#include "core/db/RowMap.h"
#include "gateways/JpkGatewayClient.h"
#include "masterdata/company/CompanyRepository.h"
#include "masterdata/owners/OwnerRepository.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"

#include <mutex>

namespace vendaro {

namespace {

// Used by the select, the insert and the existence check. The CREATE, UPDATE and DELETE statements
// spell the name out, so changing it here alone would split them.
const QString kTable = QStringLiteral("jpk_dochodowy");
// Equal to the width of opis_statusu in the CREATE TABLE below. MarkSent and UpdateStatus cut
// their texts to it, so a longer gateway description is shortened instead of overrunning the
// column; change the two together.
constexpr int kDescriptionLength = 512;

using R = TJpkIncomeSubmission;

// Reads back what the map writes as int(r.Purpose). The table's check admits only 0, 1 and 2, so
// for a stored row the default branch means 0.
TJpkIncomePurpose PurposeFromCode(int code)
{
    switch (code) {
    case 1: return jipFirst;
    case 2: return jipCorrection;
    default: return jipOnDemand;
    }
}

const TRowMap<R>& Map()
{
    // Built on the first call and shared afterwards by every repository. C++ runs the initialiser
    // of a local static once even when threads meet here, and the map is const from then on.
    static const TRowMap<R> map = [] {
        TRowMap<R> m;
        // The column names must match JpkIncomeSchemaStatements. Each Custom entry pairs a writer
        // with a reader that has to undo it, because the record holds an enum while the column
        // holds its code.
        m.Key<&R::Id>(QStringLiteral("id"))
            .Integer<&R::CompanyId>(QStringLiteral("id_firma"), cfNoUpdate)
            .Integer<&R::OwnerId>(QStringLiteral("id_wlasciciel"), cfNoUpdate)
            .Custom(
                QStringLiteral("rodzaj"), [](TDbParam& p, const R& r) { BindIntegerValue(p, LedgerKindCode(r.Kind)); },
                [](const TDbField& f, R& r) { r.Kind = LedgerKindFromCode(f.AsInteger()); })
            .Integer<&R::Year>(QStringLiteral("rok"))
            .Day<&R::DateFrom>(QStringLiteral("data_od"))
            .Day<&R::DateTo>(QStringLiteral("data_do"))
            .Custom(
                QStringLiteral("cel"), [](TDbParam& p, const R& r) { BindIntegerValue(p, int(r.Purpose)); },
                [](const TDbField& f, R& r) { r.Purpose = PurposeFromCode(f.AsInteger()); })
            .Custom(
                QStringLiteral("srodowisko"),
                [](TDbParam& p, const R& r) { BindTextValue(p, JpkEnvironmentCode(r.Environment)); },
                [](const TDbField& f, R& r) {
                    // A row never sent may carry no environment: it is the test one until sent.
                    const QString code = f.IsNull() ? QString() : f.AsString().trimmed();
                    r.Environment = code.isEmpty() ? jgeTest : JpkEnvironmentFromCode(code);
                })
            .Text<&R::FileName>(QStringLiteral("nazwa_pliku"))
            .Memo<&R::Xml>(QStringLiteral("plik_xml"))
            .Text<&R::Sha256>(QStringLiteral("skrot_pliku"), cfNullable)
            .Text<&R::SchemaCode>(QStringLiteral("kod_schematu"), cfNullable)
            .Custom(
                QStringLiteral("sposob_uwierzytelnienia"),
                [](TDbParam& p, const R& r) { BindIntegerValue(p, JpkVatAuthMethodCode(r.AuthMethod), cfNullable); },
                [](const TDbField& f, R& r) {
                    // NULL means no method yet: a row just added has none, and ClearSending writes
                    // NULL again when an upload is taken back.
                    r.AuthMethod = f.IsNull() ? jamNone : JpkVatAuthMethodFromCode(f.AsInteger());
                })
            .Text<&R::ReferenceNumber>(QStringLiteral("numer_referencyjny"), cfNullable | cfTrimmed)
            .Integer<&R::StatusCode>(QStringLiteral("kod_statusu"))
            .Text<&R::StatusDescription>(QStringLiteral("opis_statusu"), cfNullable, kDescriptionLength)
            .Memo<&R::Upo>(QStringLiteral("upo"), cfNullable)
            .DateTime<&R::CreatedAt>(QStringLiteral("data_utworzenia"))
            .Text<&R::CreatedBy>(QStringLiteral("utworzyl"), cfNullable)
            .DateTime<&R::SentAt>(QStringLiteral("data_wyslania"))
            .Text<&R::SentBy>(QStringLiteral("wyslal"), cfNullable)
            .DateTime<&R::StatusAt>(QStringLiteral("data_statusu"));
        return m;
    }();
    return map;
}

// The callback handed to the migrator. It runs the statements in list order, which matters because
// the index needs the table created before it.
void RunSchemaStep(TDbConnection& c)
{
    for (const QString& sql : JpkIncomeSchemaStatements(c)) {
        TDbQuery q(c, sql);
        q.ExecSQL();
    }
}

} // namespace

void RegisterJpkIncomeMigrations()
{
    static std::once_flag once;
    // If a registration throws, call_once leaves the flag unset and the exception goes to the
    // caller, so the next repository constructed tries again.
    std::call_once(once, [] {
        RegisterOwnerMigrations();
        TDbMigrator& migrator = TDbMigrator::Global();
        // Skips a module that is already on the global migrator, so version 1 is not added to it
        // twice from here.
        if (!migrator.HasModule(kJpkIncomeMigrationModule))
            migrator.AddProc(kJpkIncomeMigrationModule, 1,
                             QStringLiteral("Pliki JPK_PKPIR / JPK_EWP właścicieli i ich wysyłka"), &RunSchemaStep);
    });
}

QStringList JpkIncomeSchemaStatements(const TDbConnection& c)
{
    // Date, text and identity types differ between database engines, so they come from the dialect
    // helpers; the rest of the statement is common SQL.
    const QString dt = SqlDateTimeType(c);
    const auto text = [&](int n) { return SqlVarcharType(c, n); };
    // kod_statusu is NOT NULL with default 0 because MarkSending, MarkSent and Delete test
    // "kod_statusu = 0", which a NULL would never satisfy. The columns filled in by a sending stay
    // nullable, since a new row has nothing for them. skrot_pliku has room to spare: the sender
    // stores a SHA-256 in Base64, 32 bytes giving 44 characters.
    const QString table =
        QStringLiteral("CREATE TABLE jpk_dochodowy (id ") + SqlIdentityPrimaryKey(c)
        + QStringLiteral(", id_firma INTEGER NOT NULL, id_wlasciciel INTEGER NOT NULL, rodzaj SMALLINT NOT NULL, "
                         "rok SMALLINT NOT NULL, data_od ")
        + dt + QStringLiteral(" NOT NULL, data_do ") + dt + QStringLiteral(" NOT NULL, cel SMALLINT NOT NULL, srodowisko ")
        + text(10) + QStringLiteral(", nazwa_pliku ") + text(100) + QStringLiteral(" NOT NULL, plik_xml ")
        + SqlLongTextType(c) + QStringLiteral(" NOT NULL, skrot_pliku ") + text(64) + QStringLiteral(", kod_schematu ")
        + text(50) + QStringLiteral(", sposob_uwierzytelnienia SMALLINT, numer_referencyjny ") + text(100)
        + QStringLiteral(", kod_statusu INTEGER DEFAULT 0 NOT NULL, opis_statusu ") + text(512)
        + QStringLiteral(", upo ") + SqlLongTextType(c) + QStringLiteral(", data_utworzenia ") + dt
        + QStringLiteral(", utworzyl ") + text(100) + QStringLiteral(", data_wyslania ") + dt
        + QStringLiteral(", wyslal ") + text(100) + QStringLiteral(", data_statusu ") + dt
        + QStringLiteral(", CONSTRAINT fk_jpk_dochodowy_firma FOREIGN KEY (id_firma) REFERENCES firma (id), "
                         "CONSTRAINT fk_jpk_dochodowy_wlasciciel FOREIGN KEY (id_wlasciciel) REFERENCES wlasciciel (id), "
                         "CONSTRAINT ck_jpk_dochodowy_rodzaj CHECK (rodzaj IN (1, 2)), "
                         "CONSTRAINT ck_jpk_dochodowy_cel CHECK (cel IN (0, 1, 2)))");
    // Leading with id_firma lets the index serve both forms of GetSubmissions, the company alone
    // and the company with a year.
    return {table, QStringLiteral("CREATE INDEX ix_jpk_dochodowy_firma ON jpk_dochodowy (id_firma, rok)")};
}

QString TJpkIncomeSubmission::FormCode() const
{
    return Kind == lkRevenueRecord ? QStringLiteral("JPK_EWP") : QStringLiteral("JPK_PKPIR");
}

QString TJpkIncomeSubmission::SystemCode() const
{
    // The sender puts this code into the package, and checks the form version by it when a row
    // carries no SchemaCode of its own.
    return Kind == lkRevenueRecord ? QStringLiteral("JPK_EWP (4)") : QStringLiteral("JPK_PKPIR (3)");
}

QString TJpkIncomeSubmission::PeriodText() const
{
    return FormatDatePl(DateFrom) + QStringLiteral(" - ") + FormatDatePl(DateTo);
}

QString TJpkIncomeSubmission::StateText() const
{
    // Returns before the environment is looked at: an unsent row holds the test environment only
    // as a placeholder, and the suffix would mislead.
    if (!IsSent())
        return QStringLiteral("Niewysłany");
    QString text;
    // Code 200 is accepted, 300 or anything from 400 up is rejected, and other non-zero codes are
    // in progress. A row just marked by MarkSending has 120, so in the test environment it reads
    // "W trakcie weryfikacji: Wysyłka w toku - sprawdź stan pliku. (środowisko testowe)".
    if (IsAccepted()) {
        text = QStringLiteral("Przyjęty (UPO)");
    } else if (IsRejected()) {
        text = QStringLiteral("Odrzucony: ") + StatusDescription;
    } else {
        text = QStringLiteral("W trakcie weryfikacji");
        if (!StatusDescription.isEmpty())
            text += QStringLiteral(": ") + StatusDescription;
    }
    if (Environment == jgeTest)
        text += QStringLiteral(" (środowisko testowe)");
    return text;
}

TJpkIncomeRepository::TJpkIncomeRepository(TDbConnection* connection) : FConnection(connection)
{
    // Checked first because the lines below dereference the pointer. The repository keeps the
    // connection without owning it, so the connection must outlive it.
    if (!connection)
        throw EArgumentNilError(QStringLiteral("Pliki JPK wymagają połączenia z bazą danych."));
    // Done here so that CreateSchema finds its modules on the global migrator without any set-up
    // by the caller.
    RegisterJpkIncomeMigrations();
    FIsSqlServer = IsSqlServerConnection(*connection);
    FCompanies = std::make_unique<TCompanyRepository>(*connection);
}

// Defined in this file because unique_ptr needs the complete TCompanyRepository to delete it, and
// the header only declares that class.
TJpkIncomeRepository::~TJpkIncomeRepository() = default;

bool TJpkIncomeRepository::SchemaExists() { return TableExists(*FConnection, kTable); }

void TJpkIncomeRepository::CreateSchema()
{
    try {
        // Companies come first, as both foreign keys lead back to master data and id_firma refers
        // to firma. The error is rethrown under this repository's own type, so callers have one
        // exception to catch for the whole schema.
        FCompanies->CreateSchema();
    } catch (const Exception& e) {
        throw EJpkIncomeSubmissionError(e.Message());
    }
    // Owners before the JPK table, whose foreign key refers to wlasciciel. The first module that
    // fails ends the loop with the migrator's message.
    for (const QString& module : {kOwnersMigrationModule, kJpkIncomeMigrationModule}) {
        QString error;
        if (!TDbMigrator::Global().MigrateModule(*FConnection, module, error))
            throw EJpkIncomeSubmissionError(error);
    }
}

// The one place where rows are read. The condition goes into the SQL as it is, so callers pass
// fixed text with named parameters and set the values in bind, which runs before the query is
// opened. Each row comes with its whole XML, so a wide condition can be a heavy read.
TJpkIncomeSubmissions TJpkIncomeRepository::Select(const QString& condition,
                                                    const std::function<void(TDbQuery&)>& bind)
{
    TDbQuery q(*FConnection, QStringLiteral("SELECT ") + Map().ColumnList() + QStringLiteral(" FROM ") + kTable
                                 + QStringLiteral(" WHERE ") + condition + QStringLiteral(" ORDER BY id DESC"));
    bind(q);
    TJpkIncomeSubmissions list;
    q.Open();
    const auto reader = Map().Reader(q);
    // Each row is read straight into its new list element, which saves copying the file text from
    // a temporary record.
    for (; !q.Eof(); q.Next())
        reader.Read(list.emplace_back());
    return list;
}

TJpkIncomeSubmissions TJpkIncomeRepository::GetSubmissions(int companyId, int year)
{
    // Without the table this gives an empty list instead of a database error, so a list can be
    // shown before the schema is created.
    if (!SchemaExists())
        return {};
    if (year == 0)
        return Select(QStringLiteral("id_firma = :firma"), [&](TDbQuery& q) { SetParamId(q, u"firma", companyId); });
    return Select(QStringLiteral("id_firma = :firma AND rok = :rok"), [&](TDbQuery& q) {
        SetParamId(q, u"firma", companyId);
        SetParamInteger(q, u"rok", year);
    });
}

bool TJpkIncomeRepository::FindById(int id, TJpkIncomeSubmission& submission)
{
    const TJpkIncomeSubmissions found =
        Select(QStringLiteral("id = :id"), [&](TDbQuery& q) { SetParamId(q, u"id", id); });
    // The output is overwritten even when nothing is found, so a caller reusing a record gets
    // defaults and not the values of an earlier row.
    submission = found.isEmpty() ? TJpkIncomeSubmission() : found.first();
    return !found.isEmpty();
}

TJpkIncomeSubmission TJpkIncomeRepository::Load(int id)
{
    TJpkIncomeSubmission submission;
    if (!FindById(id, submission))
        throw EJpkIncomeSubmissionError(Format("Plik JPK o identyfikatorze %d nie istnieje.", id));
    return submission;
}

// Gives files of every environment and status, unsent ones included; the caller picks those that
// matter, as the sender does before a production upload.
TJpkIncomeSubmissions TJpkIncomeRepository::GetOwnerYear(int ownerId, TLedgerKind kind, int year)
{
    return Select(QStringLiteral("id_wlasciciel = :wlasciciel AND rodzaj = :rodzaj AND rok = :rok"), [&](TDbQuery& q) {
        SetParamId(q, u"wlasciciel", ownerId);
        SetParamInteger(q, u"rodzaj", LedgerKindCode(kind));
        SetParamInteger(q, u"rok", year);
    });
}

void TJpkIncomeRepository::Add(TJpkIncomeSubmission& submission)
{
    // Both checks come before anything is written, so a refused file leaves the table and the
    // caller's record as they were.
    if (!IsValidJpkFileName(submission.FileName))
        throw EJpkIncomeSubmissionError(Format("Nazwa pliku JPK \"%s\" jest niedozwolona.", submission.FileName));
    if (submission.Xml.trimmed().isEmpty())
        throw EJpkIncomeSubmissionError(QStringLiteral("Plik JPK jest pusty."));
    // A new row starts not sent, whatever the caller's record carried.
    TJpkIncomeSubmission row;
    row.CompanyId = submission.CompanyId;
    row.OwnerId = submission.OwnerId;
    row.Kind = submission.Kind;
    row.Year = submission.Year;
    row.DateFrom = submission.DateFrom;
    row.DateTo = submission.DateTo;
    row.Purpose = submission.Purpose;
    row.Environment = submission.Environment;
    row.FileName = submission.FileName;
    row.Xml = submission.Xml;
    row.Sha256 = submission.Sha256;
    row.SchemaCode = submission.SchemaCode;
    row.CreatedBy = submission.CreatedBy;
    row.CreatedAt = Clock::Now();
    row.Id = int(Map().Insert(*FConnection, kTable, row));
    // Copied back only after the insert has succeeded. The caller then sees the new Id and
    // CreatedAt, and any sending data its record carried is gone.
    submission = row;
}

// Called when a conditional update touched no row. Reading the row again lets the message name the
// reference that got there first; if the row has been deleted meanwhile, Load throws that it does
// not exist, so the method never returns either way.
void TJpkIncomeRepository::RaiseAlreadySent(int id)
{
    const TJpkIncomeSubmission row = Load(id);
    throw EJpkIncomeSubmissionError(
        Format("Plik %s został już wysłany (numer referencyjny %s).", row.FileName, row.ReferenceNumber));
}

void TJpkIncomeRepository::MarkSending(int id, TJpkEnvironment environment, TJpkVatAuthMethod method,
                                       const QString& referenceNumber, const QString& login)
{
    // The reference is what MarkSent and ClearSending later recognise this upload by, so a row
    // marked without one could be neither completed nor released.
    if (referenceNumber.trimmed().isEmpty())
        throw EJpkIncomeSubmissionError(QStringLiteral("Brak numeru referencyjnego wysyłki."));
    // data_wyslania stays empty until the upload finishes: that tells a row
    // being sent from a sent one. The condition makes the test and the mark
    // one step, so a second station sending the same file finds no row.
    TDbQuery q(*FConnection, QStringLiteral("UPDATE jpk_dochodowy SET srodowisko = :srodowisko, "
                                            "sposob_uwierzytelnienia = :sposob, numer_referencyjny = :numer, "
                                            "kod_statusu = 120, opis_statusu = :opis, wyslal = :wyslal, "
                                            "data_statusu = :data WHERE id = :id AND kod_statusu = 0"));
    SetParamText(q, u"srodowisko", JpkEnvironmentCode(environment));
    SetParamInteger(q, u"sposob", JpkVatAuthMethodCode(method), true);
    // Stored trimmed, because the later steps trim their argument too and compare the two for
    // equality.
    SetParamText(q, u"numer", referenceNumber.trimmed());
    SetParamText(q, u"opis", kJpkIncomeSendingDescription);
    SetParamTextNullIfBlank(q, u"wyslal", login);
    SetParamDate(q, u"data", Clock::Now());
    SetParamId(q, u"id", id);
    // No row matched: its status is no longer 0, or the id does not exist. The caller gets an
    // exception and must not go on with the parts.
    if (q.ExecSQL() == 0)
        RaiseAlreadySent(id);
}

// Undoes MarkSending and returns the row to the state Add left it in, so the file can be sent or
// deleted again. A blank reference means the upload failed before the gateway gave one, so there
// is no mark to undo.
void TJpkIncomeRepository::ClearSending(int id, const QString& referenceNumber)
{
    if (referenceNumber.trimmed().isEmpty())
        return;
    // The reference keeps this from wiping a mark made by another station's upload, and the empty
    // data_wyslania from undoing a finished one. When no row matches, nothing happens and no error
    // is raised.
    TDbQuery q(*FConnection, QStringLiteral("UPDATE jpk_dochodowy SET srodowisko = 'TEST', "
                                            "sposob_uwierzytelnienia = NULL, numer_referencyjny = NULL, "
                                            "kod_statusu = 0, opis_statusu = NULL, upo = NULL, wyslal = NULL, "
                                            "data_statusu = NULL WHERE id = :id AND numer_referencyjny = :numer AND "
                                            "data_wyslania IS NULL"));
    SetParamId(q, u"id", id);
    SetParamText(q, u"numer", referenceNumber.trimmed());
    q.ExecSQL();
}

void TJpkIncomeRepository::MarkSent(int id, TJpkEnvironment environment, TJpkVatAuthMethod method,
                                    const QString& referenceNumber, const QString& login)
{
    const TJpkIncomeSubmission row = Load(id);
    const QString reference = referenceNumber.trimmed();
    // True when this call finishes the upload that MarkSending began. A row with status 120, no
    // sent date and reference "A" is completed by "A" and refused for "B"; a row with status 0
    // takes the other path and is recorded in one step.
    const bool completing = row.IsSending() && !reference.isEmpty() && row.ReferenceNumber == reference;
    if (row.IsSent() && !completing)
        throw EJpkIncomeSubmissionError(
            Format("Plik %s został już wysłany (numer referencyjny %s).", row.FileName, row.ReferenceNumber));
    if (reference.isEmpty())
        throw EJpkIncomeSubmissionError(QStringLiteral("Brak numeru referencyjnego wysyłki."));
    // Only the row as it was read: not sent, or marked with this very reference.
    TDbQuery q(*FConnection,
               QStringLiteral("UPDATE jpk_dochodowy SET srodowisko = :srodowisko, sposob_uwierzytelnienia = :sposob, "
                              "numer_referencyjny = :numer, kod_statusu = 120, opis_statusu = :opis, "
                              "data_wyslania = :data, wyslal = :wyslal, data_statusu = :data2 WHERE id = :id AND ")
                   + (completing ? QStringLiteral("numer_referencyjny = :numer2 AND data_wyslania IS NULL")
                                 : QStringLiteral("kod_statusu = 0")));
    // One reading of the clock for both columns, so a fresh sending has equal sent and status
    // times. They are bound as two parameters, data and data2.
    const QDateTime now = Clock::Now();
    SetParamText(q, u"srodowisko", JpkEnvironmentCode(environment));
    SetParamInteger(q, u"sposob", JpkVatAuthMethodCode(method), true);
    SetParamText(q, u"numer", reference);
    SetParamText(q, u"opis", TJpkGatewayClient::StatusDescription(120).left(kDescriptionLength));
    SetParamDate(q, u"data", now);
    SetParamTextNullIfBlank(q, u"wyslal", login);
    SetParamDate(q, u"data2", now);
    SetParamId(q, u"id", id);
    // The numer2 parameter is only in the statement built for completing, so it is bound only
    // then.
    if (completing)
        SetParamText(q, u"numer2", reference);
    // The row changed between Load and the update, for instance through another station; the
    // condition then matches nothing and the other station's data stays.
    if (q.ExecSQL() == 0)
        RaiseAlreadySent(id);
}

void TJpkIncomeRepository::UpdateStatus(int id, const TJpkStatus& status)
{
    const TJpkIncomeSubmission row = Load(id);
    // Passes for any non-zero status, also for a row whose upload was interrupted, so its real
    // outcome can still be fetched by the reference number.
    if (!row.IsSent())
        throw EJpkIncomeSubmissionError(QStringLiteral("Plik nie został wysłany - brak stanu do sprawdzenia."));
    TDbQuery q(*FConnection, QStringLiteral("UPDATE jpk_dochodowy SET kod_statusu = :kod, opis_statusu = :opis, "
                                            "upo = :upo, data_statusu = :data WHERE id = :id"));
    SetParamInteger(q, u"kod", status.Code);
    SetParamTextNullIfBlank(q, u"opis", status.Description.left(kDescriptionLength));
    // An answer without a UPO keeps the one already stored, so a later status query cannot erase
    // the receipt.
    SetParamTextNullIfBlank(q, u"upo", status.Upo.isEmpty() ? row.Upo : status.Upo, true);
    SetParamDate(q, u"data", Clock::Now());
    SetParamId(q, u"id", id);
    q.ExecSQL();
}

void TJpkIncomeRepository::Delete(int id)
{
    TJpkIncomeSubmission row;
    if (!FindById(id, row))
        return;
    if (row.IsSent())
        throw EJpkIncomeSubmissionError(QStringLiteral("Nie można usunąć pliku wysłanego do Ministerstwa Finansów."));
    // Not sent when read, and still not sent when deleted: another station
    // may have begun sending it meanwhile.
    TDbQuery q(*FConnection, QStringLiteral("DELETE FROM jpk_dochodowy WHERE id = :id AND kod_statusu = 0"));
    SetParamId(q, u"id", id);
    // Zero rows deleted has two causes. If the row is still there, a sending has begun since it
    // was read and the delete is refused; if it is gone, someone else deleted it and the wish is
    // already fulfilled.
    if (q.ExecSQL() == 0 && FindById(id, row))
        throw EJpkIncomeSubmissionError(QStringLiteral("Nie można usunąć pliku wysłanego do Ministerstwa Finansów."));
}

} // namespace vendaro
