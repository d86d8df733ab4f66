/*
 * Keeps JPK_VAT files and their sending state in the table rejestr_vat_jpk. One row map serves the
 * selects and the inserts, while later changes of state go through UPDATE statements that set just
 * the columns they concern. A file enters unsent through Add, gets a reference number from
 * MarkSending as its upload begins and a sending date from MarkSent when it ends, and then takes
 * the gateway's answers through UpdateStatus; ClearSending takes back an upload that did not
 * finish. AddExternal stores a file already accepted elsewhere, together with its final state. The
 * changes of state read the row first and refuse with an exception when its state does not allow
 * the step.
 */
#include "tax/jpkvat/JpkVatSubmission.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "core/db/DbDialect.h"
#include "core/db/DbMigrator.h"
#include "core/db/DbParams.h"
#include "core/db/RowMap.h"
#include "core/users/User.h"
#include "gateways/JpkGatewayClient.h"
#include "masterdata/company/CompanyRepository.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"
#include "sales/invoices/InvoiceSchema.h"
#include "tax/vatregister/VatRegisterRepository.h"

namespace vendaro {

namespace {

// The UPDATE and DELETE statements below spell this name out in their own text, so a renamed table
// has to be changed there too.
const QString kTable = QStringLiteral("rejestr_vat_jpk");
// Limit for the status description and the reason for opening a period. The row map declares it
// for both columns, and the updates cut longer text with left() before binding it.
constexpr int kDescriptionLength = 512;

using R = TJpkVatSubmission;

// A declaration's amounts are stored, a file without one keeps NULLs: a zero
// payable is an amount of its own.
void BindPayable(TDbParam& p, const R& r)
{
    // NULL is how the table remembers that the file has no declaration; ReadPayable turns it back
    // into the flag.
    if (r.HasDeclaration)
        BindAmountValue(p, r.Payable, 2);
    else
        p.SetNull(ftBCD);
}
// HasDeclaration has no column of its own and is derived here. A stored 0.00 reads back as a
// declaration with nothing to pay, a NULL as a file without a declaration.
void ReadPayable(const TDbField& f, R& r)
{
    r.HasDeclaration = !f.IsNull();
    r.Payable = ReadAmountValue(f);
}
// Depends on the same flag as BindPayable, so the two amounts of an inserted row are either both
// stored or both NULL.
void BindCarryForward(TDbParam& p, const R& r)
{
    if (r.HasDeclaration)
        BindAmountValue(p, r.CarryForward, 2);
    else
        p.SetNull(ftBCD);
}
// Leaves HasDeclaration alone, since ReadPayable sets it from the other amount column.
void ReadCarryForward(const TDbField& f, R& r) { r.CarryForward = ReadAmountValue(f); }

// Built on the first call and shared afterwards. Select takes its column list and its reader from
// the same map, so the columns asked for and the fields read cannot drift apart.
const TRowMap<R>& Map()
{
    static const TRowMap<R> map = [] {
        TRowMap<R> m;
        // The lambdas fix the stored codes: variant 2 is quarterly and 1 monthly, and a purpose of
        // 2 is a correction. Reading is lenient for these two, as a value other than 2 becomes
        // monthly or a filing, but an authentication method outside the known codes throws and
        // stops the whole read.
        m.Key<&R::Id>(QStringLiteral("id"))
            .Integer<&R::CompanyId>(QStringLiteral("id_firma"), cfNoUpdate)
            .Integer<&R::Year>(QStringLiteral("rok"))
            .Integer<&R::Month>(QStringLiteral("miesiac"))
            .Custom(
                QStringLiteral("wariant"),
                [](TDbParam& p, const R& r) { BindIntegerValue(p, r.Variant == jvQuarterly ? 2 : 1); },
                [](const TDbField& f, R& r) { r.Variant = f.AsInteger() == 2 ? jvQuarterly : jvMonthly; })
            .Custom(
                QStringLiteral("cel"), [](TDbParam& p, const R& r) { BindIntegerValue(p, JpkVatPurposeCode(r.Purpose)); },
                [](const TDbField& f, R& r) { r.Purpose = f.AsInteger() == 2 ? jpCorrection : jpFiling; })
            .Custom(
                QStringLiteral("srodowisko"),
                [](TDbParam& p, const R& r) { BindTextValue(p, JpkEnvironmentCode(r.Environment)); },
                [](const TDbField& f, R& r) { r.Environment = JpkEnvironmentFromCode(f.AsString()); })
            .Text<&R::FileName>(QStringLiteral("nazwa_pliku"))
            .Memo<&R::Xml>(QStringLiteral("plik_xml"))
            .Text<&R::Sha256>(QStringLiteral("skrot_pliku"))
            .Custom(QStringLiteral("kwota_do_zaplaty"), &BindPayable, &ReadPayable)
            .Custom(QStringLiteral("kwota_do_przeniesienia"), &BindCarryForward, &ReadCarryForward)
            .Custom(
                QStringLiteral("sposob_uwierzytelnienia"),
                [](TDbParam& p, const R& r) { BindIntegerValue(p, JpkVatAuthMethodCode(r.AuthMethod), cfNullable); },
                [](const TDbField& f, R& r) { r.AuthMethod = JpkVatAuthMethodFromCode(f.AsInteger()); })
            .Text<&R::ReferenceNumber>(QStringLiteral("numer_referencyjny"), cfNullable | cfTrimmed)
            .Integer<&R::StatusCode>(QStringLiteral("kod_statusu"))
            .Text<&R::StatusDescription>(QStringLiteral("opis_statusu"), cfNullable, kDescriptionLength)
            .Memo<&R::Upo>(QStringLiteral("upo"), cfNullable)
            .DateTime<&R::CreatedAt>(QStringLiteral("data_utworzenia"))
            .Text<&R::CreatedBy>(QStringLiteral("utworzyl"), cfNullable)
            .DateTime<&R::SentAt>(QStringLiteral("data_wyslania"))
            .Text<&R::SentBy>(QStringLiteral("wyslal"), cfNullable)
            .DateTime<&R::StatusAt>(QStringLiteral("data_statusu"))
            .Boolean<&R::CorrectionOpen>(QStringLiteral("korekta_otwarta"))
            .Text<&R::OpenReason>(QStringLiteral("powod_otwarcia"), cfNullable, kDescriptionLength)
            .Text<&R::OpenedBy>(QStringLiteral("otworzyl"), cfNullable)
            .DateTime<&R::OpenedAt>(QStringLiteral("data_otwarcia"))
            .Text<&R::SchemaCode>(QStringLiteral("kod_schematu"), cfNullable)
            .Text<&R::SchemaSha256>(QStringLiteral("skrot_schematu"), cfNullable)
            .Boolean<&R::External>(QStringLiteral("poza_programem"));
        return m;
    }();
    return map;
}

// What remains of a reference number as a part of a file name.
QString ReferenceNamePart(const QString& reference)
{
    // Compares against ASCII ranges instead of asking QChar for letters, which would let accented
    // letters into the file name. "AB-12/Ą3" becomes "AB123".
    QString part;
    for (QChar ch : reference.trimmed())
        if ((ch >= u'a' && ch <= u'z') || (ch >= u'A' && ch <= u'Z') || (ch >= u'0' && ch <= u'9'))
            part += ch;
    // The cut comes after the filtering, so separators do not use up the 20 characters. A
    // reference without a single ASCII letter or digit gives an empty part.
    return part.left(20);
}

// The state a new row starts from, whatever the caller's record carried.
R NotSent(const R& source)
{
    // Fields are copied one by one, and those not named here keep their defaults: the id, the
    // reference number, the status, the UPO, the sending and the opening for correction. A new
    // field that belongs to the file itself must be added here, or Add and AddExternal will
    // silently drop it.
    R row;
    row.CompanyId = source.CompanyId;
    row.Year = source.Year;
    row.Month = source.Month;
    row.Variant = source.Variant;
    row.Purpose = source.Purpose;
    row.Environment = source.Environment;
    row.FileName = source.FileName;
    row.Xml = source.Xml;
    row.Sha256 = source.Sha256;
    row.SchemaCode = source.SchemaCode;
    row.SchemaSha256 = source.SchemaSha256;
    row.HasDeclaration = source.HasDeclaration;
    // Amounts left in a record without a declaration are dropped, so the record handed back to the
    // caller does not show figures that the row holds as NULL.
    row.Payable = source.HasDeclaration ? source.Payable : Money();
    row.CarryForward = source.HasDeclaration ? source.CarryForward : Money();
    row.CreatedBy = source.CreatedBy;
    return row;
}

// Text of nothing but whitespace counts as empty. Both ways of adding a file pass through this
// check before they write.
void RequireText(const QString& xml)
{
    if (xml.trimmed().isEmpty())
        throw EJpkVatSubmissionError(QStringLiteral("Plik JPK_VAT jest pusty."));
}

} // namespace

// The enumerator's own value goes into the database, so reordering the enumeration or inserting a
// member in the middle would change the meaning of rows already stored.
int JpkVatAuthMethodCode(TJpkVatAuthMethod method) { return int(method); }

TJpkVatAuthMethod JpkVatAuthMethodFromCode(int code)
{
    // jamExternalSignature serves as the upper bound and must stay the last enumerator; a method
    // added after it would be written but refused on reading until this bound moves.
    if (code < 0 || code > int(jamExternalSignature))
        throw EArgumentOutOfRangeError(Format("Nieznany sposób uwierzytelnienia JPK: %d.", code));
    return TJpkVatAuthMethod(code);
}

QString JpkVatAuthMethodText(TJpkVatAuthMethod method)
{
    // There is no default branch, so a compiler can warn when a new method has no text here.
    // jamNone leaves the switch and yields an empty string.
    switch (method) {
    case jamAuthData: return QStringLiteral("Dane autoryzujące (kwota przychodu)");
    case jamQualifiedSignature: return QStringLiteral("Podpis kwalifikowany");
    case jamExternalSignature: return QStringLiteral("Podpis poza programem (np. Profil Zaufany)");
    case jamNone: break;
    }
    return {};
}

// Month 3 of 2024 gives "03.2024".
QString TJpkVatSubmission::PeriodText() const { return FormatInvariant("%.2d.%d", Month, Year); }

QString TJpkVatSubmission::StateText() const
{
    // The order of the tests matters: unsent files leave first, then accepted and rejected ones,
    // and whatever remains is reported as still being verified.
    if (!IsSent())
        return QStringLiteral("Niewysłany");
    if (IsAccepted()) {
        // Both additions can appear together, because OpenForCorrection does not exclude files
        // carried over from the previous program.
        QString text = QStringLiteral("Przyjęty (UPO)");
        if (External)
            text += QStringLiteral(" - poprzedni program");
        if (CorrectionOpen)
            text += QStringLiteral(" - otwarty do korekty");
        return text;
    }
    if (IsRejected())
        return QStringLiteral("Odrzucony: ") + StatusDescription;
    // Reached by codes that mean neither acceptance nor rejection, such as the 120 written by
    // MarkSending and MarkSent. The description then tells these stages apart.
    QString text = QStringLiteral("W trakcie weryfikacji");
    if (!StatusDescription.isEmpty())
        text += QStringLiteral(": ") + StatusDescription;
    return text;
}

int IndexOfSubmission(const TJpkVatSubmissions& list, int id)
{
    // Returns a position in the list, not an id; -1 means that the list does not hold the
    // submission.
    for (int i = 0; i < list.size(); ++i)
        if (list[i].Id == id)
            return i;
    return -1;
}

TJpkVatSubmissionRepository::TJpkVatSubmissionRepository(TDbConnection* connection) : FConnection(connection)
{
    if (!connection)
        throw EArgumentNilError(QStringLiteral("Pliki JPK_VAT wymagają połączenia z bazą danych."));
    // Checked in the constructor, so that an unsupported database is refused before a query is
    // built for it.
    if (!TVatRegisterRepository::IsSupportedProvider(connection->ProviderName()))
        throw EJpkVatSubmissionError(
            Format("Pliki JPK_VAT są obsługiwane w bazach SQL Server i SQLite (wybrano: %s).", connection->ProviderName()));
    // Has to come before CreateSchema, which asks the global migrator for this module by name.
    RegisterVatRegisterMigrations();
    FCompanies = std::make_unique<TCompanyRepository>(*connection);
}

// Defined here, where CompanyRepository.h is included, because a unique_ptr needs the complete
// type to destroy what it holds.
TJpkVatSubmissionRepository::~TJpkVatSubmissionRepository() = default;

void TJpkVatSubmissionRepository::CreateSchema()
{
    // The two steps fail in different ways: the invoice tables raise an exception, the migrator
    // returns false with a text. Both are turned into EJpkVatSubmissionError, so a caller has one
    // type to catch.
    try {
        EnsureInvoiceTables(*FConnection);
    } catch (const Exception& e) {
        throw EJpkVatSubmissionError(e.Message());
    }
    QString error;
    if (!TDbMigrator::Global().MigrateModule(*FConnection, kVatRegisterMigrationModule, error))
        throw EJpkVatSubmissionError(error);
}

// The condition is pasted into the SQL text, so it must be a literal of this file, with values
// passed as parameters through bind. The descending id puts the newest row first, and the Find
// methods rely on that when they take first().
TJpkVatSubmissions TJpkVatSubmissionRepository::Select(const QString& condition,
                                                       const std::function<void(TDbQuery&)>& bind)
{
    TDbQuery q(*FConnection, QStringLiteral("SELECT ") + Map().ColumnList() + QStringLiteral(" FROM ") + kTable
                                 + QStringLiteral(" WHERE ") + condition + QStringLiteral(" ORDER BY id DESC"));
    // The parameters must be set before the query is opened.
    bind(q);
    TJpkVatSubmissions list;
    q.Open();
    const auto reader = Map().Reader(q);
    for (; !q.Eof(); q.Next())
        reader.Read(list.emplace_back());
    return list;
}

TJpkVatSubmissions TJpkVatSubmissionRepository::GetSubmissions(int companyId, int year)
{
    // Year 0 stands for all years of the company.
    if (year == 0)
        return Select(QStringLiteral("id_firma = :id_firma"), [&](TDbQuery& q) { SetParamId(q, u"id_firma", companyId); });
    return Select(QStringLiteral("id_firma = :id_firma AND rok = :rok"), [&](TDbQuery& q) {
        SetParamId(q, u"id_firma", companyId);
        SetParamInteger(q, u"rok", year);
    });
}

TJpkVatSubmissions TJpkVatSubmissionRepository::GetPeriodSubmissions(int companyId, int year, int month)
{
    // Filters by neither environment nor state, so test sendings, unsent files and corrections of
    // the month come back together, newest first.
    return Select(QStringLiteral("id_firma = :id_firma AND rok = :rok AND miesiac = :miesiac"), [&](TDbQuery& q) {
        SetParamId(q, u"id_firma", companyId);
        SetParamInteger(q, u"rok", year);
        SetParamInteger(q, u"miesiac", month);
    });
}

bool TJpkVatSubmissionRepository::FindById(int id, TJpkVatSubmission& submission)
{
    const TJpkVatSubmissions found =
        Select(QStringLiteral("id = :id"), [&](TDbQuery& q) { SetParamId(q, u"id", id); });
    // A miss resets the caller's record, so data from an earlier lookup cannot be taken for a
    // result.
    submission = found.isEmpty() ? TJpkVatSubmission() : found.first();
    return !found.isEmpty();
}

bool TJpkVatSubmissionRepository::FindAccepted(int companyId, int year, int month, TJpkVatSubmission& submission)
{
    // Acceptance in a test environment does not count. The literal 'PROD' must match the code that
    // JpkEnvironmentCode writes for production. When a filing with id 5 and its correction with id
    // 9 are both accepted, the descending order makes the correction the result.
    const TJpkVatSubmissions found =
        Select(QStringLiteral("id_firma = :id_firma AND rok = :rok AND miesiac = :miesiac AND srodowisko = 'PROD' AND "
                              "kod_statusu = 200"),
               [&](TDbQuery& q) {
                   SetParamId(q, u"id_firma", companyId);
                   SetParamInteger(q, u"rok", year);
                   SetParamInteger(q, u"miesiac", month);
               });
    submission = found.isEmpty() ? TJpkVatSubmission() : found.first();
    return !found.isEmpty();
}

bool TJpkVatSubmissionRepository::FindPreviousDeclaration(int companyId, int year, int month, TJpkVatVariant variant,
                                                          TJpkVatSubmission& submission)
{
    // A quarterly payer's previous declaration is in the last month of the previous quarter.
    const int back = variant == jvQuarterly ? (month - 1) % 3 + 1 : 1;
    // For a quarterly payer April, May and June go back 1, 2 and 3 months, each to March; month 5
    // gives (5 - 1) % 3 + 1 = 2. January goes back 1 month to December, and addMonths changes the
    // year as well. Starting from day 1 keeps shorter months from affecting the result.
    const QDate previous = QDate(year, month, 1).addMonths(-back);
    if (FindAccepted(companyId, previous.year(), previous.month(), submission) && submission.HasDeclaration)
        return true;
    // Clears what FindAccepted may have filled in: an accepted file without a declaration is not a
    // result here.
    submission = TJpkVatSubmission();
    return false;
}

Money TJpkVatSubmissionRepository::PreviousCarryForward(int companyId, int year, int month, TJpkVatVariant variant)
{
    TJpkVatSubmission previous;
    // Zero means either that no previous declaration was found or that it carried nothing forward.
    // A caller that must tell these apart uses FindPreviousDeclaration.
    return FindPreviousDeclaration(companyId, year, month, variant, previous) ? previous.CarryForward : Money();
}

bool TJpkVatSubmissionRepository::FindByReference(int companyId, int year, int month, const QString& referenceNumber,
                                                  TJpkVatSubmission& submission)
{
    const TJpkVatSubmissions found = Select(
        QStringLiteral("id_firma = :id_firma AND rok = :rok AND miesiac = :miesiac AND numer_referencyjny = :numer"),
        [&](TDbQuery& q) {
            SetParamId(q, u"id_firma", companyId);
            SetParamInteger(q, u"rok", year);
            SetParamInteger(q, u"miesiac", month);
            // The methods that store a reference trim it first, so trimming here as well lets a
            // number pasted with spaces match.
            SetParamText(q, u"numer", referenceNumber.trimmed());
        });
    submission = found.isEmpty() ? TJpkVatSubmission() : found.first();
    return !found.isEmpty();
}

TJpkVatSubmission TJpkVatSubmissionRepository::Get(int id)
{
    TJpkVatSubmission submission;
    // The methods that change state load the row through here, so an unknown id raises an error
    // instead of ending in an UPDATE that touches no row.
    if (!FindById(id, submission))
        throw EJpkVatSubmissionError(Format("Plik JPK_VAT o identyfikatorze %d nie istnieje.", id));
    return submission;
}

TJpkVatSubmission TJpkVatSubmissionRepository::Insert(TJpkVatSubmission row)
{
    // Takes the row by value and returns it with the id the database gave, so the callers can
    // replace their record in one assignment once the insert has succeeded.
    row.Id = int(Map().Insert(*FConnection, kTable, row));
    return row;
}

void TJpkVatSubmissionRepository::Add(TJpkVatSubmission& submission)
{
    if (!IsValidJpkFileName(submission.FileName))
        throw EJpkVatSubmissionError(Format("Nazwa pliku JPK \"%s\" jest niedozwolona.", submission.FileName));
    RequireText(submission.Xml);
    // A caller may pass a copy of a file already sent; its reference, status and UPO are dropped
    // here, and the new row starts unsent.
    TJpkVatSubmission row = NotSent(submission);
    row.CreatedAt = Clock::Now();
    // From here the caller's record equals the new row, with its id and creation time. If a check
    // or the insert throws, the record stays as it was.
    submission = Insert(row);
}

void TJpkVatSubmissionRepository::AddExternal(TJpkVatSubmission& submission)
{
    RequireText(submission.Xml);
    // A carried-over file cannot have its status refreshed later, as UpdateStatus refuses it. The
    // reference, the status 200 and the UPO must therefore be complete on entry.
    if (submission.ReferenceNumber.trimmed().isEmpty())
        throw EJpkVatSubmissionError(QStringLiteral("Plik złożony w poprzednim programie wymaga numeru referencyjnego."));
    if (submission.StatusCode != 200 || submission.Upo.trimmed().isEmpty())
        throw EJpkVatSubmissionError(QStringLiteral("Z poprzedniego programu przenosi się tylko plik przyjęty (UPO)."));
    TJpkVatSubmission row = NotSent(submission);
    // An unusable name is replaced instead of refused, unlike in Add. A quarterly file for March
    // 2023 with the reference "AB-12" becomes "JPK_V7K_2023-03_AB12.xml".
    if (!IsValidJpkFileName(row.FileName))
        row.FileName = FormatInvariant("%s_%d-%.2d_%s.xml", submission.Variant == jvQuarterly ? "JPK_V7K" : "JPK_V7M",
                                       submission.Year, submission.Month, ReferenceNamePart(submission.ReferenceNumber));
    // NotSent has cleared the sending state, so the parts that hold for an accepted file are put
    // back one by one.
    row.ReferenceNumber = submission.ReferenceNumber.trimmed();
    row.StatusCode = submission.StatusCode;
    row.StatusDescription = submission.StatusDescription.left(kDescriptionLength);
    row.Upo = submission.Upo;
    row.SentAt = submission.SentAt;
    row.SentBy = submission.SentBy;
    row.StatusAt = submission.StatusAt;
    row.External = true;
    // Set whatever the caller passed, because FindAccepted looks at production rows alone. This is
    // how a carried-over declaration supplies the carry-forward amount to the first period settled
    // in this program.
    row.Environment = jgeProduction;
    row.AuthMethod = jamNone;
    row.CorrectionOpen = false;
    row.CreatedAt = Clock::Now();
    submission = Insert(row);
}

void TJpkVatSubmissionRepository::MarkSending(int id, const QString& referenceNumber, TJpkEnvironment environment,
                                              TJpkVatAuthMethod method, const QString& login)
{
    // Runs before the file's parts are uploaded, so an exception from these checks can still stop
    // the upload.
    const TJpkVatSubmission row = Get(id);
    if (row.IsSent())
        throw EJpkVatSubmissionError(
            Format("Plik %s został już wysłany (numer referencyjny %s).", row.FileName, row.ReferenceNumber));
    if (referenceNumber.trimmed().isEmpty())
        throw EJpkVatSubmissionError(QStringLiteral("Brak numeru referencyjnego wysyłki."));
    // data_wyslania stays empty until the upload finishes: that tells a row
    // being sent from a sent one.
    TDbQuery q(*FConnection, QStringLiteral("UPDATE rejestr_vat_jpk SET srodowisko = :srodowisko, "
                                            "sposob_uwierzytelnienia = :sposob, numer_referencyjny = :numer, "
                                            "kod_statusu = 120, opis_statusu = :opis, wyslal = :wyslal, "
                                            "data_statusu = :data WHERE id = :id"));
    // The environment chosen for this sending replaces the one stored when the file was added.
    SetParamText(q, u"srodowisko", JpkEnvironmentCode(environment));
    SetParamInteger(q, u"sposob", JpkVatAuthMethodCode(method), true);
    SetParamText(q, u"numer", referenceNumber.trimmed());
    SetParamText(q, u"opis", kJpkVatSendingDescription);
    SetParamTextNullIfBlank(q, u"wyslal", login);
    SetParamDate(q, u"data", Clock::Now());
    SetParamId(q, u"id", id);
    q.ExecSQL();
}

void TJpkVatSubmissionRepository::ClearSending(int id)
{
    TJpkVatSubmission row;
    // A missing row, or one that is not being sent, is left alone without an error, so cleaning up
    // after a failed exchange may call this at any stage. No reference is compared here: the
    // caller has to know that the mark belongs to its own sending.
    if (!FindById(id, row) || !row.IsSending())
        return;
    // The empty data_wyslania is tested again in the statement itself, so a sending completed
    // after the read above keeps its reference number. The environment is not reset.
    TDbQuery q(*FConnection, QStringLiteral("UPDATE rejestr_vat_jpk SET sposob_uwierzytelnienia = NULL, "
                                            "numer_referencyjny = NULL, kod_statusu = 0, opis_statusu = NULL, "
                                            "upo = NULL, wyslal = NULL, data_statusu = NULL WHERE id = :id AND "
                                            "data_wyslania IS NULL"));
    SetParamId(q, u"id", id);
    q.ExecSQL();
}

void TJpkVatSubmissionRepository::MarkSent(int id, TJpkEnvironment environment, TJpkVatAuthMethod method,
                                           const QString& referenceNumber, const QString& login)
{
    const TJpkVatSubmission row = Get(id);
    // Tells the end of a marked upload from a second sending. With a row being sent under "R1", a
    // call with "R1" completes it, while another reference does not count as completing. A row
    // never marked may also go straight to sent.
    const bool completing = row.IsSending() && row.ReferenceNumber == referenceNumber.trimmed();
    if (row.IsSent() && !completing)
        throw EJpkVatSubmissionError(
            Format("Plik %s został już wysłany (numer referencyjny %s).", row.FileName, row.ReferenceNumber));
    if (referenceNumber.trimmed().isEmpty())
        throw EJpkVatSubmissionError(QStringLiteral("Brak numeru referencyjnego wysyłki."));
    TDbQuery q(*FConnection, QStringLiteral("UPDATE rejestr_vat_jpk SET srodowisko = :srodowisko, "
                                            "sposob_uwierzytelnienia = :sposob, numer_referencyjny = :numer, "
                                            "kod_statusu = 120, opis_statusu = :opis, data_wyslania = :data, "
                                            "wyslal = :wyslal, data_statusu = :data2 WHERE id = :id"));
    // Taken once, so the sending date and the status date of the row are equal.
    const QDateTime now = Clock::Now();
    SetParamText(q, u"srodowisko", JpkEnvironmentCode(environment));
    SetParamInteger(q, u"sposob", JpkVatAuthMethodCode(method), true);
    SetParamText(q, u"numer", referenceNumber.trimmed());
    // Replaces the text written by MarkSending, although the code stays 120. Together with the
    // filled data_wyslania it shows that the upload is over, and ClearSending no longer touches
    // the row.
    SetParamText(q, u"opis", TJpkGatewayClient::StatusDescription(120).left(kDescriptionLength));
    SetParamDate(q, u"data", now);
    SetParamTextNullIfBlank(q, u"wyslal", login);
    SetParamDate(q, u"data2", now);
    SetParamId(q, u"id", id);
    q.ExecSQL();
}

void TJpkVatSubmissionRepository::UpdateStatus(int id, const TJpkStatus& status)
{
    const TJpkVatSubmission row = Get(id);
    if (!row.IsSent())
        throw EJpkVatSubmissionError(QStringLiteral("Plik nie został wysłany - brak stanu do sprawdzenia."));
    // Such a file was not sent from here, so a gateway answer must not overwrite the state and the
    // UPO it came with.
    if (row.External)
        throw EJpkVatSubmissionError(
            QStringLiteral("Plik złożono w poprzednim programie - stan i UPO pochodzą z tamtego programu."));
    TDbQuery q(*FConnection, QStringLiteral("UPDATE rejestr_vat_jpk SET kod_statusu = :kod, opis_statusu = :opis, "
                                            "upo = :upo, data_statusu = :data WHERE id = :id"));
    SetParamInteger(q, u"kod", status.Code);
    SetParamTextNullIfBlank(q, u"opis", status.Description.left(kDescriptionLength));
    // An answer without a UPO keeps the one already stored, so a repeated status check cannot
    // erase the confirmation.
    SetParamTextNullIfBlank(q, u"upo", status.Upo.isEmpty() ? row.Upo : status.Upo, true);
    SetParamDate(q, u"data", Clock::Now());
    SetParamId(q, u"id", id);
    q.ExecSQL();
}

void TJpkVatSubmissionRepository::OpenForCorrection(int id, const TUser& user, const QString& reason)
{
    const TJpkVatSubmission row = Get(id);
    if (!user.IsAdmin)
        throw EJpkVatSubmissionError(
            QStringLiteral("Otwarcie okresu do korekty wymaga uprawnień administratora."));
    // A file accepted in a test environment settles no period, so there is nothing to open for
    // correction.
    if (!row.IsAccepted() || row.Environment != jgeProduction)
        throw EJpkVatSubmissionError(QStringLiteral("Do korekty otwiera się okres z przyjętym plikiem JPK_VAT (UPO)."));
    if (row.CorrectionOpen)
        throw EJpkVatSubmissionError(Format("Okres %s jest już otwarty do korekty.", row.PeriodText()));
    if (reason.trimmed().isEmpty())
        throw EJpkVatSubmissionError(QStringLiteral("Podaj powód otwarcia okresu do korekty."));
    // The status and the UPO stay untouched: the file is still the accepted one, and FindAccepted
    // goes on returning it while the period is open.
    TDbQuery q(*FConnection, QStringLiteral("UPDATE rejestr_vat_jpk SET korekta_otwarta = 1, powod_otwarcia = :powod, "
                                            "otworzyl = :otworzyl, data_otwarcia = :data WHERE id = :id"));
    // Trimmed before the cut, so leading spaces do not take up room in the column.
    SetParamText(q, u"powod", reason.trimmed().left(kDescriptionLength));
    SetParamTextNullIfBlank(q, u"otworzyl", user.Login);
    SetParamDate(q, u"data", Clock::Now());
    SetParamId(q, u"id", id);
    q.ExecSQL();
}

void TJpkVatSubmissionRepository::Delete(int id)
{
    TJpkVatSubmission row;
    // Deleting a file that is already gone counts as done, not as an error.
    if (!FindById(id, row))
        return;
    // The row holds the reference number and later the UPO, which would be lost with it.
    if (row.IsSent())
        throw EJpkVatSubmissionError(QStringLiteral("Nie można usunąć pliku wysłanego do Ministerstwa Finansów."));
    TDbQuery q(*FConnection, QStringLiteral("DELETE FROM rejestr_vat_jpk WHERE id = :id"));
    SetParamId(q, u"id", id);
    q.ExecSQL();
}

} // namespace vendaro
