/*
 * Saves generated JPK income files and sends them to the gateway, then fetches their status. Each
 * operation has three stages: a Prepare method checks the row and fills a job, an Exchange method
 * talks to the gateway from that job alone, and a Record method writes the result to the
 * repository. During a sending, RecordSending must also run as soon as the reference number is
 * known, because it reserves the row. For a signature made outside the program, the prepared
 * package waits in FPending between two calls, so both must go to the same sender object.
 */
#include "ledger/jpk/JpkIncomeSender.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "core/Logger.h"
#include "core/schemas/FormVersionCheck.h"
#include "ledger/repository/LedgerRepository.h"
#include "masterdata/company/CompanyRepository.h"
#include "masterdata/owners/OwnerRepository.h"
#include "tax/opening/OpeningBalanceRepository.h"

#include <QCryptographicHash>

namespace vendaro {

namespace {

// Parts of at most 60 MiB.
constexpr qint64 kPartSize = 62914560;

} // namespace

// The repository and the ledger are borrowed and must outlive the sender. The transport is not
// checked here, only handed on to the jobs.
TJpkIncomeSender::TJpkIncomeSender(TJpkIncomeRepository* submissions, TLedgerRepository* ledger,
                                   IJpkTransportPtr transport)
    : FSubmissions(submissions), FLedger(ledger), FTransport(std::move(transport))
{
    if (!submissions || !ledger)
        throw EArgumentNilError(QStringLiteral("Wysyłka JPK wymaga repozytorium plików i księgi."));
}

TJpkIncomeSender::~TJpkIncomeSender()
{
    // Packages whose signed metadata never came back are still here; they are emptied explicitly
    // instead of being left to ordinary destruction.
    for (TJpkPackage& package : FPending)
        package.Clear();
}

TJpkIncomeSubmission TJpkIncomeSender::Save(const TJpkIncomeFile& file, int companyId, int ownerId,
                                            const QString& login)
{
    // A file with errors is refused before a row exists. Refusals by Add, such as a bad file name,
    // pass through as EJpkIncomeSubmissionError.
    if (!file.IsValid())
        throw EJpkIncomeSendError(QStringLiteral("Pliku z błędami nie zapisuje się: ") + file.Error);
    TJpkIncomeSubmission s;
    s.CompanyId = companyId;
    s.OwnerId = ownerId;
    s.Kind = file.Request.Kind;
    s.Purpose = file.Request.Purpose;
    s.DateFrom = file.Request.DateFrom;
    s.DateTo = file.Request.DateTo;
    // The year comes from the start of the period: a file from 01.01.2026 is stored under 2026.
    // CheckCanSend later finds competing files by this value.
    s.Year = file.Request.DateFrom.year();
    s.Environment = jgeTest;
    s.FileName = file.FileName;
    s.Xml = file.Xml;
    // Hashes the UTF-8 bytes, the same encoding PreparePackage hands over, so the digest describes
    // the plain document before packing.
    s.Sha256 =
        QString::fromLatin1(QCryptographicHash::hash(file.Xml.toUtf8(), QCryptographicHash::Sha256).toBase64());
    s.SchemaCode = file.SchemaCode;
    s.CreatedBy = login;
    FSubmissions->Add(s);
    return s;
}

// Like the repository's Load, but reports a missing row as EJpkIncomeSendError, the type the
// sender's other refusals use.
TJpkIncomeSubmission TJpkIncomeSender::LoadSubmission(int id)
{
    TJpkIncomeSubmission s;
    if (!FSubmissions->FindById(id, s))
        throw EJpkIncomeSendError(Format("Plik JPK o identyfikatorze %d nie istnieje.", id));
    return s;
}

// Run by each Prepare method before a package is made, and again when signed metadata comes back,
// since the row may have changed while it was away. It judges the rows as they are read now;
// MarkSending's conditional update is what finally settles two stations sending the same file.
void TJpkIncomeSender::CheckCanSend(const TJpkIncomeSubmission& submission, TJpkEnvironment environment)
{
    if (submission.IsSent())
        throw EJpkIncomeSendError(Format("Plik %s został już wysłany.", submission.FileName));
    // A row without a stored schema code is judged by the code that follows from its kind.
    const QString code = submission.SchemaCode.isEmpty() ? submission.SystemCode() : submission.SchemaCode;
    const TFormVersionCheck check = FormVersionCheckFor(submission.FormCode(), submission.DateFrom, {code}, fpkYear);
    if (!check.CanSend())
        throw EJpkIncomeSendError(check.SendBlockedMessage());
    // Test uploads skip the comparison with the owner's other files, so they can be repeated
    // freely.
    if (environment != jgeProduction)
        return;
    for (const TJpkIncomeSubmission& other :
         FSubmissions->GetOwnerYear(submission.OwnerId, submission.Kind, submission.Year)) {
        // Only other files already sent to production count. Unsent drafts and test uploads for
        // the same year never block.
        if (other.Id == submission.Id || !other.IsSent() || other.Environment != jgeProduction)
            continue;
        // Also catches a file whose upload was interrupted, as it keeps status 120 until its
        // status is refreshed.
        if (other.IsInProgress())
            throw EJpkIncomeSendError(Format("Plik %s jest jeszcze weryfikowany przez MF - sprawdź jego stan przed "
                                             "wysłaniem kolejnego.",
                                             other.FileName));
        // With a first file for 2026 at status 200, another first file is refused but a correction
        // passes. A rejected file meets neither condition, so a new first file may follow it.
        if (other.IsAccepted() && other.Purpose == jipFirst && submission.Purpose == jipFirst)
            throw EJpkIncomeSendError(Format("Za %d r. przyjęto już plik %s - utwórz plik z celem „korekta”.",
                                             submission.Year, other.FileName));
    }
}

TJpkPackage TJpkIncomeSender::PreparePackage(const TJpkIncomeSubmission& submission, TJpkEnvironment environment)
{
    try {
        // A certificate set on the sender takes precedence; without one the environment's own is
        // used.
        const QByteArray certificate =
            GatewayCertificate.isEmpty() ? JpkGatewayCertificate(environment) : GatewayCertificate;
        // Gateway errors raised while packing are rethrown as EJpkIncomeSendError, so callers of
        // the Prepare methods meet one type for them.
        TJpkPackage package = PrepareJpkPackage(submission.Xml.toUtf8(), submission.FileName, submission.SystemCode(),
                                                QStringLiteral("1-0"), certificate, {}, {}, kPartSize);
        package.FormCode = submission.FormCode();
        return package;
    } catch (const EJpkGatewayError& e) {
        throw EJpkIncomeSendError(e.Message());
    }
}

// Gathers all that the exchange needs, the address and transport included, so the exchange does
// not have to go back to the sender or the database.
TJpkIncomeSendJob TJpkIncomeSender::MakeJob(const TJpkIncomeSubmission& submission, TJpkEnvironment environment,
                                            TJpkVatAuthMethod method, TJpkPackage&& package, const QString& metadata,
                                            const QString& login) const
{
    TJpkIncomeSendJob job;
    job.SubmissionId = submission.Id;
    job.Environment = environment;
    job.Method = method;
    job.Login = login;
    // A move may leave contents behind in its source, so the source is cleared right after and the
    // job alone holds the package.
    job.Package = std::move(package);
    package.Clear();
    job.Metadata = metadata;
    job.GatewayAddress = GatewayAddress;
    job.Transport = FTransport;
    return job;
}

void TJpkIncomeSender::ExchangeSend(TJpkIncomeSendJob& job, const TJpkReferenceCallback& onReference,
                                    const std::atomic_bool* cancel)
{
    // Without the callback the reference would not be stored while the parts go out, and an
    // interrupted upload would look unsent. The package is cleared before the throw, as the job
    // will not be used further.
    if (!onReference) {
        job.Package.Clear();
        throw EArgumentNilError(QStringLiteral("Wysyłka JPK wymaga zapisu rozpoczętej wysyłki."));
    }
    TJpkVatService::ExchangeSend(job, onReference, cancel);
}

void TJpkIncomeSender::RecordSending(const TJpkIncomeSendJob& job, const QString& referenceNumber)
{
    // The log keeps the reference even when the program stops right after.
    LogInfoFmt("JPK_PKPIR / JPK_EWP: plik %d - rozpoczęto wysyłkę (%s), numer referencyjny %s.", job.SubmissionId,
               JpkEnvironmentCode(job.Environment), referenceNumber);
    // Throws when the row is no longer unsent. The log entry above is already written by then, so
    // the reference the gateway gave is not lost.
    FSubmissions->MarkSending(job.SubmissionId, job.Environment, job.Method, referenceNumber, job.Login);
}

TJpkIncomeSubmission TJpkIncomeSender::RecordSend(const TJpkIncomeSendJob& job)
{
    // Needs the reference that the exchange left in the job: it must equal the one RecordSending
    // stored, or MarkSent refuses the row as already sent.
    FSubmissions->MarkSent(job.SubmissionId, job.Environment, job.Method, job.ReferenceNumber, job.Login);
    return LoadSubmission(job.SubmissionId);
}

void TJpkIncomeSender::AbandonSend(const TJpkIncomeSendJob& job)
{
    // Harmless in two cases. If the gateway gave no reference, ClearSending returns at once; if
    // another station holds the row, its reference differs and its mark stays.
    FSubmissions->ClearSending(job.SubmissionId, job.ReferenceNumber);
}

// The whole sending in one blocking call: exchange with the row marked on the way, then the final
// record, or the mark withdrawn on failure.
TJpkIncomeSubmission TJpkIncomeSender::Send(TJpkIncomeSendJob job)
{
    try {
        ExchangeSend(job, [&](const QString& reference) { RecordSending(job, reference); });
    } catch (...) {
        // The upload's own error is the one to show; a failing clean-up only goes to the log.
        try {
            AbandonSend(job);
        } catch (const Exception& e) {
            LogWarningFmt("JPK_PKPIR / JPK_EWP: nie cofnięto oznaczenia wysyłki pliku %d: %s", job.SubmissionId,
                          e.Message());
        }
        throw;
    }
    // Kept outside the try block on purpose. By now the upload has finished, so if recording fails
    // the row must stay marked as sending; clearing it would offer a delivered file for sending
    // again.
    return RecordSend(job);
}

TJpkIncomeSendJob TJpkIncomeSender::PrepareSendWithAuthData(int submissionId, TJpkEnvironment environment,
                                                            const TJpkAuthData& authData, const QString& login)
{
    const TJpkIncomeSubmission s = LoadSubmission(submissionId);
    CheckCanSend(s, environment);
    // Found by searching the XML text for this exact element, prefix included, so it depends on
    // how the generator names the namespace.
    if (s.Xml.contains(QStringLiteral("<tns:OsobaNiefizyczna>")))
        throw EJpkIncomeSendError(QStringLiteral("Plik spółki wysyła się z podpisem kwalifikowanym albo zaufanym - "
                                                 "dane autoryzujące są tylko dla podatnika będącego osobą fizyczną."));
    // Validated before packing, so faulty data costs no encryption and leaves no package to clear.
    if (const QString problem = authData.Validate(); !problem.isEmpty())
        throw EJpkIncomeSendError(problem);
    // The job is made with empty metadata first, because the metadata is built from the package,
    // which by then belongs to the job.
    TJpkIncomeSendJob job = MakeJob(s, environment, jamAuthData, PreparePackage(s, environment), {}, login);
    job.Metadata = JpkInitUploadWithAuthData(job.Package, authData);
    return job;
}

TJpkIncomeSubmission TJpkIncomeSender::SendWithAuthData(int submissionId, TJpkEnvironment environment,
                                                        const TJpkAuthData& authData, const QString& login)
{
    return Send(PrepareSendWithAuthData(submissionId, environment, authData, login));
}

TJpkIncomeSendJob TJpkIncomeSender::PrepareSendWithSignature(int submissionId, TJpkEnvironment environment,
                                                             const IKsefSignerPtr& signer, const QString& login)
{
    if (!signer)
        throw EJpkIncomeSendError(QStringLiteral("Wybierz certyfikat podpisu kwalifikowanego."));
    const TJpkIncomeSubmission s = LoadSubmission(submissionId);
    CheckCanSend(s, environment);
    // As with authorisation data, the package goes into the job before signing, so what is signed
    // describes the very package that will be sent.
    TJpkIncomeSendJob job = MakeJob(s, environment, jamQualifiedSignature, PreparePackage(s, environment), {}, login);
    // The job wipes its key when it ends, also when the signer fails.
    job.Metadata = JpkSignInitUpload(job.Package, signer, Clock::NowUtc());
    return job;
}

TJpkIncomeSubmission TJpkIncomeSender::SendWithSignature(int submissionId, TJpkEnvironment environment,
                                                         const IKsefSignerPtr& signer, const QString& login)
{
    return Send(PrepareSendWithSignature(submissionId, environment, signer, login));
}

QString TJpkIncomeSender::PrepareExternalSignature(int submissionId, TJpkEnvironment environment)
{
    const TJpkIncomeSubmission s = LoadSubmission(submissionId);
    CheckCanSend(s, environment);
    TJpkPackage package = PreparePackage(s, environment);
    // Preparing the same file again replaces the waiting package. Metadata handed out earlier
    // belonged to the dropped one and will be compared with the new one when it returns.
    if (FPending.contains(submissionId))
        FPending[submissionId].Clear();
    FPending[submissionId] = package;
    package.Clear();
    // Built from the stored package, because the local copy has just been cleared.
    return JpkInitUploadXml(FPending[submissionId]);
}

TJpkIncomeSendJob TJpkIncomeSender::PrepareSendExternallySigned(int submissionId, TJpkEnvironment environment,
                                                                const QString& signedMetadata, const QString& login)
{
    // Packages live only in this object's memory. After a restart, or once the package has been
    // taken for a sending, the metadata must be prepared and signed anew.
    if (!FPending.contains(submissionId))
        throw EJpkIncomeSendError(QStringLiteral("Najpierw przygotuj metadane do podpisu - klucz szyfrujący nie jest "
                                                 "zapisywany, więc podpisany plik musi pochodzić z tej samej sesji "
                                                 "programu."));
    const TJpkIncomeSubmission s = LoadSubmission(submissionId);
    CheckCanSend(s, environment);
    const TJpkPackage& waiting = FPending[submissionId];
    // Both the encrypted key and the digest of the waiting package must appear in the signed text.
    // This ties the signature to this package, since metadata of another file or an earlier
    // preparation would not describe the parts about to be sent.
    if (!signedMetadata.contains(waiting.EncryptedKey) || !signedMetadata.contains(waiting.Sha256))
        throw EJpkIncomeSendError(QStringLiteral("Podpisany plik metadanych nie dotyczy przygotowanej wysyłki."));
    // The unsigned metadata would pass the test above; the XML signature namespace tells a signed
    // file from it.
    if (!signedMetadata.contains(QStringLiteral("/2000/09/xmldsig#")))
        throw EJpkIncomeSendError(QStringLiteral("Plik metadanych nie zawiera podpisu."));
    // take removes the package only now, after all the checks, so a wrongly chosen file can be
    // replaced and tried again without a new signature.
    return MakeJob(s, environment, jamExternalSignature, FPending.take(submissionId), signedMetadata, login);
}

TJpkIncomeSubmission TJpkIncomeSender::SendExternallySigned(int submissionId, TJpkEnvironment environment,
                                                            const QString& signedMetadata, const QString& login)
{
    return Send(PrepareSendExternallySigned(submissionId, environment, signedMetadata, login));
}

TJpkIncomeSubmission TJpkIncomeSender::RefreshStatus(int submissionId)
{
    TJpkIncomeStatusJob job = PrepareStatus(submissionId);
    ExchangeStatus(job);
    return RecordStatus(job);
}

TJpkIncomeStatusJob TJpkIncomeSender::PrepareStatus(int submissionId)
{
    const TJpkIncomeSubmission s = LoadSubmission(submissionId);
    // A row marked as sending passes as well, which is how the outcome of an interrupted upload is
    // found out.
    if (!s.IsSent())
        throw EJpkIncomeSendError(QStringLiteral("Plik nie został wysłany."));
    // Asks in the environment stored on the row, where the reference number was issued, not in one
    // chosen by the caller. The values follow the order of the job's fields; the last, empty one
    // receives the status.
    return TJpkIncomeStatusJob{s.Id, s.Environment, s.ReferenceNumber, GatewayAddress, FTransport, {}};
}

void TJpkIncomeSender::ExchangeStatus(TJpkIncomeStatusJob& job) { TJpkVatService::ExchangeStatus(job); }

TJpkIncomeSubmission TJpkIncomeSender::RecordStatus(const TJpkIncomeStatusJob& job)
{
    // Stores the status the exchange left in the job, then reads the row again, so the caller sees
    // what is really stored, an earlier UPO included.
    FSubmissions->UpdateStatus(job.SubmissionId, job.Status);
    return LoadSubmission(job.SubmissionId);
}

// Proposes authorisation data from the owner's record. An unknown owner gives an empty set, not an
// error, so the user can still fill it in.
TJpkAuthData TJpkIncomeSender::DefaultAuthData(int ownerId, const QDate& sendDate)
{
    TJpkAuthData data;
    TOwner owner;
    if (!FLedger->Owners().FindById(ownerId, owner))
        return data;
    data.Nip = owner.Nip;
    // An owner without a NIP of their own gets the company's; if the company is not found either,
    // the field stays blank.
    if (data.Nip.trimmed().isEmpty()) {
        TCompany company;
        if (FLedger->Companies().FindById(owner.CompanyId, company))
            data.Nip = company.Nip;
    }
    data.FirstName = owner.FirstName;
    data.LastName = owner.LastName;
    data.BirthDate = owner.BirthDate;
    // The amount that confirms identity comes from the tax return two years before the sending: a
    // file sent in 2027 needs the revenue for 2025. An invalid date means today.
    const int year = (sendDate.isValid() ? sendDate : Clock::Today()).year() - 2;
    Money revenue;
    // Amount keeps its default when no revenue is known for that year, so the user has to enter
    // it.
    if (TOpeningBalanceRepository(&FLedger->Connection()).TaxReturnRevenue(owner.CompanyId, year, revenue))
        data.Amount = revenue;
    return data;
}

} // namespace vendaro
