/*
 * Takes a month's JPK_VAT file from the VAT register to the tax gateway: a request is prepared,
 * built into XML, validated and stored, then packed, uploaded and followed by status queries.
 * Sending and status checks are split into a Prepare step that checks rights and reads the
 * submission, an Exchange step that talks to the gateway from a job object, and a Record step that
 * writes the outcome to the submission. Packages waiting for an external signature are held in
 * FPending, so preparing and sending them must happen on the same service object.
 */
#include "tax/jpkvat/JpkVatService.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "core/Logger.h"
#include "core/schemas/BuiltInSchemas.h"
#include "core/schemas/XmlSchemaRepository.h"
#include "core/users/User.h"
#include "masterdata/company/CompanyRepository.h"
#include "tax/vatregister/VatCompanyData.h"
#include "tax/vatregister/VatRegisterRepository.h"

#include <QCryptographicHash>

namespace vendaro {

namespace {

// The function whose rights govern sending JPK_VAT files.
const QString kJpkVatFunction = QStringLiteral("JPK_VAT");
// Equals 60 * 1024 * 1024; PreparePackage hands it to PrepareJpkPackage.
constexpr qint64 kPartSize = 62914560;

// Called first by each method that prepares a send, an external signature or a status check, so a
// user without the right is stopped before the submission is read.
void RequireSendRight(const TUser& user)
{
    if (!user.HasPermission(kJpkVatFunction, upSend))
        throw EJpkVatServiceError(PermissionDeniedMessage(upSend));
}

// A surplus carried forward enters the declaration in whole złoty, halves to the even neighbour.
std::int64_t WholeZloty(Money amount) { return RoundTo(amount, 0, TRoundingMode::HalfEven).Raw() / Money::Scale; }

// A skipped item gets its full stop here, while a warning is appended as it stands and has to
// bring its own.
QString ResultText(const TVatRegisterImportResult& result, bool withWarnings)
{
    QString text = result.Text();
    for (const QString& skipped : result.Skipped)
        text += u' ' + skipped + u'.';
    if (withWarnings)
        for (const QString& warning : result.Warnings)
            text += u' ' + warning;
    return text;
}

// The client of a gateway address given in place of the environment's (a
// proxy, a test gateway), else of the environment.
std::unique_ptr<TJpkGatewayClient> GatewayClient(const QString& address, TJpkEnvironment environment,
                                                 const IJpkTransportPtr& transport)
{
    // Only this branch fills in the default transport; the other hands the pointer on as it came,
    // null included.
    if (!address.isEmpty())
        return std::make_unique<TJpkGatewayClient>(address, transport ? transport : DefaultJpkTransport());
    return std::make_unique<TJpkGatewayClient>(environment, transport);
}

// Skipped items and warnings count as well as changed rows, so an import that altered nothing but
// has something to report is still mentioned.
bool Touched(const TVatRegisterImportResult& r)
{
    return r.Added > 0 || r.Updated > 0 || r.Removed > 0 || !r.Skipped.isEmpty() || !r.Warnings.isEmpty();
}

} // namespace

// Sales and purchases are reported even when nothing changed, cash reports only when Touched says
// so. Purchase warnings do not enter the text, but skipped purchases do.
QString VatDocumentsImportText(const TVatDocumentsImport& import)
{
    QString text = QStringLiteral("Sprzedaż: ") + ResultText(import.Sales, true);
    if (Touched(import.FiscalReports))
        text += QStringLiteral(" Raporty z kasy (RO): ") + ResultText(import.FiscalReports, true);
    return text + QStringLiteral(" Zakupy: ") + ResultText(import.Purchases, false);
}

// The name is the key for the schema lookup and the form check as well as the start of the file
// name, so it must equal the structure given in RegisterJpkVatSchemas.
QString JpkVatStructureName(TJpkVatVariant variant)
{
    return variant == jvQuarterly ? QStringLiteral("JPK_V7K") : QStringLiteral("JPK_V7M");
}

TXmlSchemaValidationResult ValidateJpkVatXml(const QString& text, TJpkVatVariant variant, int year, int month,
                                             const TXmlSchemaValidator* validator)
{
    // A missing validator is an error, so a file can't pass as valid without having been checked.
    if (!validator)
        throw EArgumentNilError(QStringLiteral("Sprawdzanie pliku JPK_VAT wymaga walidatora schematów XSD."));
    // The first day of the month selects the schema: by the registered dates, January 2026 falls
    // under version 2 and February 2026 under version 3.
    return validator->Validate(text, JpkVatStructureName(variant), QDate(year, month, 1));
}

TJpkVatService::TJpkVatService(TDbConnection* connection, IJpkTransportPtr transport,
                               std::shared_ptr<IVatCompanyData> companyData)
    : FRegister(std::make_unique<TVatRegisterRepository>(connection)),
      FSubmissions(std::make_unique<TJpkVatSubmissionRepository>(connection)),
      FSendSettings(std::make_unique<TJpkSendSettingsRepository>(connection)), FTransport(std::move(transport))
{
    // Without a given source of company data, the default one is made from the same connection.
    FCompanyData = companyData ? std::move(companyData) : CompanyVatData(*connection);
    FSchemas = std::make_unique<TXmlSchemaRepository>(connection);
    // The validator is given a plain pointer to the schema repository, so the repository must be
    // created first and outlive it.
    FValidator = std::make_unique<TXmlSchemaValidator>(FSchemas.get());
}

// Packages prepared for an external signature but not sent are still waiting here with their keys,
// and are cleared before the map goes.
TJpkVatService::~TJpkVatService()
{
    for (TJpkPackage& package : FPending)
        package.Clear();
}

QString TJpkVatService::SchemaCacheDir() const { return FValidator->CacheDir(); }

// The folder is given to the validator when it is constructed, so the whole validator is replaced;
// a pointer to the old one is no longer valid after this call.
void TJpkVatService::SetSchemaCacheDir(const QString& folder)
{
    FValidator = std::make_unique<TXmlSchemaValidator>(FSchemas.get(), folder);
}

void TJpkVatService::CreateSchema()
{
    FCompanyData->CreateSchema();
    FRegister->CreateSchema();
    FSubmissions->CreateSchema();
    FSchemas->CreateSchema();
    // Comes after the schema repository's own CreateSchema, since the built-in files are stored
    // through it.
    FSchemas->AddMissing(BuiltInSchemaFiles());
}

// A monthly filing for March 2026 gives "JPK_V7M_2026-03_", the NIP and ".xml". A correction with
// sequence 2 has "_KOR_2" before the extension; for a filing the sequence is not used.
QString TJpkVatService::FileNameFor(const TJpkVatRequest& request, int sequence)
{
    QString name = FormatInvariant("%s_%d-%.2d_%s", JpkVatStructureName(request.Variant), request.Year, request.Month,
                                   request.Taxpayer.Nip);
    if (request.Purpose == jpCorrection)
        name += FormatInvariant("_KOR_%d", sequence);
    return name + QStringLiteral(".xml");
}

// Checks against all the codes JpkVatSystemCodes gives for the variant, whereas CheckCanSend
// checks the single code of the stored file.
TFormVersionCheck TJpkVatService::FormCheck(TJpkVatVariant variant, int year, int month)
{
    return FormVersionCheckFor(JpkVatStructureName(variant), QDate(year, month, 1), JpkVatSystemCodes(variant),
                               fpkMonth);
}

// Gathers what Generate needs without storing anything. The VAT settings found for the first day
// of the month decide on the variant, the tax office and whether there is anything to file, so a
// missing or inactive setting ends the preparation.
TJpkVatRequest TJpkVatService::PrepareRequest(int companyId, int year, int month)
{
    TCompany company;
    if (!FRegister->Companies().FindById(companyId, company))
        throw EJpkVatServiceError(Format("Firma o identyfikatorze %d nie istnieje.", companyId));
    if (month < 1 || month > 12)
        throw EJpkVatServiceError(QStringLiteral("Miesiąc JPK_VAT musi być z zakresu 1-12."));
    TVatSettings vat;
    if (!FCompanyData->FindVatAt(companyId, QDate(year, month, 1), vat))
        throw EJpkVatServiceError(Format("Brak ustawień VAT firmy na %.2d.%d - uzupełnij je w oknie „Ustawienia "
                                         "podatkowe”.",
                                         month, year));
    if (vat.Status != vpsActive)
        throw EJpkVatServiceError(
            Format("Firma nie jest czynnym podatnikiem VAT w %.2d.%d - JPK_VAT nie jest składany.", month, year));
    const TJpkVatVariant variant = vat.Period == vpQuarterly ? jvQuarterly : jvMonthly;
    TJpkVatRequest request = TJpkVatRequest::Make(variant, year, month, company, vat.TaxOfficeCode);
    // The owner's address is a fallback for a company without one of its own, and the source text
    // then tells whose address was used.
    if (company.Email.trimmed().isEmpty()) {
        QString owner;
        const QString email = FCompanyData->OwnerEmail(companyId, year, month, owner);
        if (!email.isEmpty()) {
            request.Taxpayer.Email = email;
            request.TaxpayerEmailSource = QStringLiteral("właściciela ") + owner;
        }
    }
    // A request without a declaration takes the month's entries alone; its declaration entries
    // stay empty and no surplus is looked up.
    if (!request.HasDeclaration()) {
        request.Entries = FRegister->GetEntries(companyId, year, month, month);
    } else {
        // One read: the month's entries keep their order within the quarter's.
        request.DeclarationEntries =
            FRegister->GetEntries(companyId, year, variant == jvQuarterly ? month - 2 : month, month);
        // With month 3 the quarterly read covers months 1 to 3, and only the entries of month 3 go
        // into the register part. The range assumes that the month closes its quarter. For a
        // monthly file both lists are the same.
        if (variant == jvMonthly)
            request.Entries = request.DeclarationEntries;
        else
            for (const TVatRegisterEntry& e : request.DeclarationEntries)
                if (e.Month == month)
                    request.Entries.append(e);
        TJpkVatSubmission previous;
        Money carried;
        // The surplus comes from the previous stored declaration if there is one, then from the
        // company data. When neither has it, the amount is set back to zero rather than left as
        // the failed lookup may have written it.
        if (FSubmissions->FindPreviousDeclaration(companyId, year, month, variant, previous))
            carried = previous.CarryForward;
        else if (!FCompanyData->CarryForwardFor(companyId, year, month, variant == jvQuarterly, carried))
            carried = Money();
        // Halves go to the even neighbour: 100.50 becomes 100 and 101.50 becomes 102.
        request.CarryForward = WholeZloty(carried);
    }
    TJpkVatSubmission accepted;
    // Once a file for the month has been accepted, the next one is proposed as a correction;
    // Generate tests this again against the state at that time.
    if (FSubmissions->FindAccepted(companyId, year, month, accepted))
        request.Purpose = jpCorrection;
    return request;
}

// Stores the file only after the purpose, the build, the form version and the schema validation
// have all passed, so a refused request leaves no row behind.
TJpkVatSubmission TJpkVatService::Generate(const TJpkVatRequest& request, const QString& login)
{
    TJpkVatSubmission accepted;
    // The purpose is checked both ways, because the request may be older than the last acceptance
    // or changed since PrepareRequest set it.
    const bool hasAccepted = FSubmissions->FindAccepted(request.Taxpayer.Id, request.Year, request.Month, accepted);
    if (hasAccepted && request.Purpose == jpFiling)
        throw EJpkVatServiceError(Format("JPK_VAT za %.2d.%d został już przyjęty (UPO) - złóż korektę.", request.Month,
                                         request.Year));
    if (!hasAccepted && request.Purpose == jpCorrection)
        throw EJpkVatServiceError(Format("Za %.2d.%d nie ma przyjętego pliku JPK_VAT - złóż plik (cel 1), nie korektę.",
                                         request.Month, request.Year));
    QString text;
    try {
        text = TJpkVatBuilder::Build(request);
    } catch (const EJpkVatError& e) {
        throw EJpkVatServiceError(e.Message());
    }
    const TFormVersionCheck check = FormCheck(request.Variant, request.Year, request.Month);
    if (!check.CanGenerate())
        throw EJpkVatServiceError(check.Message());
    const TXmlSchemaValidationResult valid =
        ValidateJpkVatXml(text, request.Variant, request.Year, request.Month, FValidator.get());
    // Shows the general error if there is one, else the first item of the list; value(0) gives an
    // empty text for an empty list instead of failing.
    if (!valid.IsValid())
        throw EJpkVatServiceError(valid.Error.isEmpty() ? valid.ErrorList().value(0) : valid.Error);
    TJpkVatSubmission s;
    s.CompanyId = request.Taxpayer.Id;
    s.Year = request.Year;
    s.Month = request.Month;
    s.Variant = request.Variant;
    s.Purpose = request.Purpose;
    // A starting value only: RecordSending and RecordSend write the environment actually used.
    s.Environment = jgeProduction;
    // The sequence is the number of files already stored for the period plus one, so with one on
    // record a correction is named "_KOR_2".
    s.FileName = FileNameFor(request, int(FSubmissions->GetPeriodSubmissions(s.CompanyId, s.Year, s.Month).size()) + 1);
    s.Xml = text;
    // Hashes the UTF-8 bytes, the same form in which PreparePackage hands the XML on for packing.
    s.Sha256 = QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toBase64());
    // Kept so that CheckCanSend can later test the form version this file was made for, not the
    // one a new file would get.
    s.SchemaCode = valid.Schema.Code;
    s.SchemaSha256 = valid.Schema.Sha256;
    s.HasDeclaration = request.HasDeclaration();
    if (s.HasDeclaration) {
        const TJpkVatDeclaration d = request.Declaration();
        s.Payable = Money::FromInt(d.P51);
        // The figure PrepareRequest reads back as the surplus when it finds this declaration as
        // the previous one.
        s.CarryForward = Money::FromInt(d.P62);
    }
    s.CreatedBy = login;
    FSubmissions->Add(s);
    return s;
}

TJpkVatSubmission TJpkVatService::LoadSubmission(int id)
{
    TJpkVatSubmission s;
    if (!FSubmissions->FindById(id, s))
        throw EJpkVatServiceError(Format("Plik JPK_VAT o identyfikatorze %d nie istnieje.", id));
    return s;
}

// Looks at the stored state of the period at the moment of sending, which may have changed since
// the file was generated. The already-sent and form version checks hold for each environment;
// those on other files of the period apply to production only.
void TJpkVatService::CheckCanSend(const TJpkVatSubmission& submission, TJpkEnvironment environment)
{
    if (submission.IsSent())
        throw EJpkVatServiceError(Format("Plik %s został już wysłany.", submission.FileName));
    // A row without a stored code falls back to the code its period and variant call for.
    const QString code = submission.SchemaCode.isEmpty()
                             ? JpkVatSystemCode(submission.Variant, JpkVatSchemaVersion(submission.Year, submission.Month))
                             : submission.SchemaCode;
    const TFormVersionCheck check = FormVersionCheckFor(JpkVatStructureName(submission.Variant),
                                                        QDate(submission.Year, submission.Month, 1), {code}, fpkMonth);
    if (!check.CanSend())
        throw EJpkVatServiceError(check.SendBlockedMessage());
    if (environment != jgeProduction)
        return;
    const TJpkVatSubmissions period =
        FSubmissions->GetPeriodSubmissions(submission.CompanyId, submission.Year, submission.Month);
    // Two production files of one period must not be under verification together; the file's own
    // row is left out of the comparison.
    for (const TJpkVatSubmission& other : period)
        if (other.Id != submission.Id && other.Environment == jgeProduction && other.IsInProgress())
            throw EJpkVatServiceError(Format("Plik %s za ten okres jest jeszcze weryfikowany przez MF - sprawdź jego "
                                             "stan przed wysłaniem kolejnego.",
                                             other.FileName));
    TJpkVatSubmission accepted;
    if (!FSubmissions->FindAccepted(submission.CompanyId, submission.Year, submission.Month, accepted))
        return;
    if (submission.Purpose == jpFiling)
        throw EJpkVatServiceError(QStringLiteral("Za ten okres przyjęto już plik JPK_VAT - wygeneruj korektę."));
    // Ids are taken as the order of creation: with file 12 accepted, correction 9 is refused and
    // correction 13 may go.
    if (accepted.Id > submission.Id)
        throw EJpkVatServiceError(QStringLiteral("Plik jest starszy niż przyjęta już korekta - wygeneruj plik ponownie."));
}

TJpkPackage TJpkVatService::PreparePackage(const TJpkVatSubmission& submission, TJpkEnvironment environment)
{
    try {
        // A certificate set on the service takes precedence over the one belonging to the
        // environment.
        const QByteArray certificate =
            GatewayCertificate.isEmpty() ? JpkGatewayCertificate(environment) : GatewayCertificate;
        TJpkPackage package = PrepareJpkPackage(
            submission.Xml.toUtf8(), submission.FileName,
            JpkVatSystemCode(submission.Variant, JpkVatSchemaVersion(submission.Year, submission.Month)),
            QStringLiteral("1-0E"), certificate, {}, {}, kPartSize);
        package.FormCode = QStringLiteral("JPK_VAT");
        return package;
    } catch (const EJpkGatewayError& e) {
        throw EJpkVatServiceError(e.Message());
    }
}

// Takes the package over and clears the caller's object, so the key stays with the job. The job
// also carries the address and transport, which lets ExchangeSend work without reading the
// service's settings.
TJpkVatSendJob TJpkVatService::MakeJob(const TJpkVatSubmission& submission, TJpkEnvironment environment,
                                       TJpkVatAuthMethod method, TJpkPackage&& package, const QString& metadata,
                                       const TUser& user) const
{
    TJpkVatSendJob job;
    job.SubmissionId = submission.Id;
    job.Environment = environment;
    job.Method = method;
    job.Login = user.Login;
    job.Package = std::move(package);
    package.Clear();
    job.Metadata = metadata;
    job.GatewayAddress = GatewayAddress;
    job.Transport = FTransport;
    return job;
}

void TJpkVatService::ExchangeSend(TJpkVatSendJob& job, const TJpkReferenceCallback& onReference,
                                  const std::atomic_bool* cancel)
{
    // The one-time key leaves memory whatever the upload's outcome.
    struct TWipe {
        TJpkPackage& Package;
        ~TWipe() { Package.Clear(); }
    } wipe{job.Package};
    // The wiping guard is already in place, so a missing callback or a cancelled send clears the
    // package as well.
    if (!onReference)
        throw EArgumentNilError(QStringLiteral("Wysyłka JPK_VAT wymaga zapisu rozpoczętej wysyłki."));
    // Cancellation is looked at once, before the client is created; the flag is not handed on to
    // the upload.
    if (cancel && cancel->load())
        throw EAbort();
    std::unique_ptr<TJpkGatewayClient> client = GatewayClient(job.GatewayAddress, job.Environment, job.Transport);
    // The reference is put in the job before the callback runs. If the callback or the rest of the
    // upload then throws, AbandonSend still knows which mark to take back.
    job.ReferenceNumber = client->Send(job.Package, job.Metadata, [&](const QString& reference) {
        job.ReferenceNumber = reference;
        onReference(reference);
    });
}

// Runs from the upload's callback, so the row carries the reference number before the send as a
// whole has finished.
void TJpkVatService::RecordSending(const TJpkVatSendJob& job, const QString& referenceNumber)
{
    FSubmissions->MarkSending(job.SubmissionId, referenceNumber, job.Environment, job.Method, job.Login);
}

TJpkVatSubmission TJpkVatService::RecordSend(const TJpkVatSendJob& job)
{
    FSubmissions->MarkSent(job.SubmissionId, job.Environment, job.Method, job.ReferenceNumber, job.Login);
    return LoadSubmission(job.SubmissionId);
}

// Takes back only the mark set by this very job. Without a reference nothing was marked, and a row
// that is no longer sending, or carries another reference, belongs to a different state and is
// left alone.
void TJpkVatService::AbandonSend(const TJpkVatSendJob& job)
{
    TJpkVatSubmission row;
    if (job.ReferenceNumber.isEmpty() || !FSubmissions->FindById(job.SubmissionId, row) || !row.IsSending()
        || row.ReferenceNumber != job.ReferenceNumber.trimmed())
        return;
    FSubmissions->ClearSending(job.SubmissionId);
}

// Runs exchange and recording in one call. RecordSend is reached only when the upload returned
// normally; on an exception the sending mark is withdrawn first and the exception passed on.
TJpkVatSubmission TJpkVatService::Send(TJpkVatSendJob job)
{
    try {
        ExchangeSend(job, [&](const QString& reference) { RecordSending(job, reference); });
    } catch (...) {
        // The upload's own error is the one to show; a failing clean-up only goes to the log.
        try {
            AbandonSend(job);
        } catch (const Exception& e) {
            LogWarning(Format("JPK_VAT: nie cofnięto oznaczenia wysyłki pliku %d: %s", job.SubmissionId, e.Message()));
        }
        // The inner handler has ended by now, so the bare throw passes on the upload's exception
        // and not one from the clean-up.
        throw;
    }
    return RecordSend(job);
}

// Wrong authorisation data is refused before a package with a fresh key is made.
TJpkVatSendJob TJpkVatService::PrepareSendWithAuthData(int submissionId, TJpkEnvironment environment,
                                                       const TJpkAuthData& authData, const TUser& user)
{
    RequireSendRight(user);
    const TJpkVatSubmission s = LoadSubmission(submissionId);
    CheckCanSend(s, environment);
    if (const QString problem = authData.Validate(); !problem.isEmpty())
        throw EJpkVatServiceError(problem);
    TJpkPackage package = PreparePackage(s, environment);
    // Has to come before MakeJob, which takes the package's contents away.
    const QString metadata = JpkInitUploadWithAuthData(package, authData);
    return MakeJob(s, environment, jamAuthData, std::move(package), metadata, user);
}

TJpkVatSubmission TJpkVatService::SendWithAuthData(int submissionId, TJpkEnvironment environment,
                                                   const TJpkAuthData& authData, const TUser& user)
{
    return Send(PrepareSendWithAuthData(submissionId, environment, authData, user));
}

TJpkVatSendJob TJpkVatService::PrepareSendWithSignature(int submissionId, TJpkEnvironment environment,
                                                        const IKsefSignerPtr& signer, const TUser& user)
{
    RequireSendRight(user);
    if (!signer)
        throw EJpkVatServiceError(QStringLiteral("Wybierz certyfikat podpisu kwalifikowanego."));
    const TJpkVatSubmission s = LoadSubmission(submissionId);
    CheckCanSend(s, environment);
    TJpkVatSendJob job = MakeJob(s, environment, jamQualifiedSignature, PreparePackage(s, environment), {}, user);
    // The metadata is made from the job's package, because MakeJob has already taken it over;
    // until this line the job has none.
    job.Metadata = JpkSignInitUpload(job.Package, signer, Clock::NowUtc());
    return job;
}

TJpkVatSubmission TJpkVatService::SendWithSignature(int submissionId, TJpkEnvironment environment,
                                                    const IKsefSignerPtr& signer, const TUser& user)
{
    return Send(PrepareSendWithSignature(submissionId, environment, signer, user));
}

// Keeps the package until the signed metadata comes back. A second call for the same submission
// replaces it, and metadata handed out earlier then no longer matches.
QString TJpkVatService::PrepareExternalSignature(int submissionId, TJpkEnvironment environment, const TUser& user)
{
    RequireSendRight(user);
    const TJpkVatSubmission s = LoadSubmission(submissionId);
    CheckCanSend(s, environment);
    TJpkPackage package = PreparePackage(s, environment);
    // The old package is cleared explicitly before the assignment below overwrites it.
    if (FPending.contains(submissionId))
        FPending[submissionId].Clear();
    FPending[submissionId] = package;
    package.Clear();
    // Built from the waiting copy, since the local package has just been cleared.
    return JpkInitUploadXml(FPending[submissionId]);
}

TJpkVatSendJob TJpkVatService::PrepareSendExternallySigned(int submissionId, TJpkEnvironment environment,
                                                           const QString& signedMetadata, const TUser& user)
{
    RequireSendRight(user);
    if (!FPending.contains(submissionId))
        throw EJpkVatServiceError(QStringLiteral("Najpierw przygotuj metadane do podpisu - klucz szyfrujący nie jest "
                                                 "zapisywany, więc podpisany plik musi pochodzić z tej samej sesji "
                                                 "programu."));
    const TJpkVatSubmission s = LoadSubmission(submissionId);
    CheckCanSend(s, environment);
    // A reference into FPending, valid only until take removes the entry at the end.
    const TJpkPackage& waiting = FPending[submissionId];
    // The encrypted key and hash tie the text to the waiting package; metadata from an earlier
    // preparation carries other values and is refused.
    if (!signedMetadata.contains(waiting.EncryptedKey) || !signedMetadata.contains(waiting.Sha256))
        throw EJpkVatServiceError(QStringLiteral("Podpisany plik metadanych nie dotyczy przygotowanej wysyłki."));
    if (!signedMetadata.contains(QStringLiteral("http://www.w3.org/2000/09/xmldsig#")))
        throw EJpkVatServiceError(QStringLiteral("Plik metadanych nie zawiera podpisu."));
    // The package leaves FPending only after the checks have passed, so a refused text can be
    // followed by another try. Once taken, a further send needs new metadata and a new signature.
    return MakeJob(s, environment, jamExternalSignature, FPending.take(submissionId), signedMetadata, user);
}

TJpkVatSubmission TJpkVatService::SendExternallySigned(int submissionId, TJpkEnvironment environment,
                                                       const QString& signedMetadata, const TUser& user)
{
    return Send(PrepareSendExternallySigned(submissionId, environment, signedMetadata, user));
}

TJpkVatSubmission TJpkVatService::RefreshStatus(int submissionId, const TUser& user)
{
    TJpkVatStatusJob job = PrepareStatus(submissionId, user);
    ExchangeStatus(job);
    return RecordStatus(job);
}

// Environment and reference number come from the stored row, so the query goes where the file was
// sent, whatever the caller has selected now.
TJpkVatStatusJob TJpkVatService::PrepareStatus(int submissionId, const TUser& user)
{
    RequireSendRight(user);
    const TJpkVatSubmission s = LoadSubmission(submissionId);
    if (!s.IsSent())
        throw EJpkVatServiceError(QStringLiteral("Plik nie został wysłany."));
    TJpkVatStatusJob job;
    job.SubmissionId = s.Id;
    job.Environment = s.Environment;
    job.ReferenceNumber = s.ReferenceNumber;
    job.GatewayAddress = GatewayAddress;
    job.Transport = FTransport;
    return job;
}

void TJpkVatService::ExchangeStatus(TJpkVatStatusJob& job)
{
    job.Status = GatewayClient(job.GatewayAddress, job.Environment, job.Transport)->Status(job.ReferenceNumber);
}

// The row is read again after the update, so the caller gets the state as stored.
TJpkVatSubmission TJpkVatService::RecordStatus(const TJpkVatStatusJob& job)
{
    FSubmissions->UpdateStatus(job.SubmissionId, job.Status);
    return LoadSubmission(job.SubmissionId);
}

// A send in 2026 asks for the revenue of 2024. An invalid date stands for today.
int TJpkVatService::AuthRevenueYear(const QDate& sendDate)
{
    return (sendDate.isValid() ? sendDate : Clock::Today()).year() - 2;
}

// Fills in what is known and leaves the rest at its defaults: an unknown company gives empty data,
// and without a tax return for the year the amount is not set.
TJpkAuthData TJpkVatService::DefaultAuthData(int companyId, const QDate& sendDate)
{
    TJpkAuthData data;
    TCompany company;
    if (!FRegister->Companies().FindById(companyId, company))
        return data;
    data.Nip = company.Nip;
    data.FirstName = company.FirstName;
    data.LastName = company.LastName;
    data.BirthDate = company.BirthDate;
    Money revenue;
    if (FCompanyData->TaxReturnRevenue(companyId, AuthRevenueYear(sendDate), revenue))
        data.Amount = revenue;
    return data;
}

// A revenue saved in the settings wins over the one from the tax return, but only when it was
// saved for the year this send date needs.
TJpkAuthData TJpkVatService::AuthDataFor(int companyId, const TJpkSendSettings& settings, const QDate& sendDate)
{
    TJpkAuthData data = DefaultAuthData(companyId, sendDate);
    if (settings.HasRevenueFor(AuthRevenueYear(sendDate)))
        data.Amount = settings.Revenue;
    return data;
}

TVatDocumentsImport TJpkVatService::ImportDocuments(TVatRegisterRepository* vatRegister, IVatCompanyData* companyData,
                                                    int companyId, int year, int month)
{
    if (!vatRegister)
        throw EArgumentNilError(QStringLiteral("Wczytanie dokumentów wymaga ewidencji VAT."));
    TVatDocumentsImport import;
    import.Sales = vatRegister->ImportSalesInvoices(companyId, year, month);
    import.FiscalReports = vatRegister->ImportFiscalReports(companyId, year, month);
    TVatSettings vat;
    // The order matters: each condition guards the next, and CashMethod is read only after
    // FindVatAt has filled the settings. Without company data or settings for the month the
    // purchases are imported as not under the cash method.
    const bool cashMethod = companyData && companyData->HasVatSettings()
                            && companyData->FindVatAt(companyId, QDate(year, month, 1), vat) && vat.CashMethod;
    import.Purchases = vatRegister->ImportPurchaseInvoices(companyId, year, month, cashMethod);
    return import;
}

} // namespace vendaro
