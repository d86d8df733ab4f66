/*
 * Turns an owner's annual return data into a stored XML file, sends it to the e-Declarations
 * gateway and later refreshes its status. Generation stores a row only after the data checks, the
 * form version check and the schema validation have passed. Each send reloads the row by id, runs
 * the shared pre-send checks, calls a gateway object made for that call, and ends in one common
 * step that records the result. The service keeps no file between calls, so the repository holds
 * the state that links generating, sending and refreshing. Free functions register the schema sets
 * and read single elements out of the XML text.
 */
#include "tax/pitreturns/PitReturnService.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "core/Logger.h"
#include "core/schemas/BuiltInSchemas.h"
#include "core/schemas/FormVersionCheck.h"
#include "core/schemas/XmlSchemaValidator.h"
#include "ksef/client/KsefCrypto.h"
#include "ledger/repository/LedgerRepository.h"
#include "masterdata/owners/OwnerRepository.h"
#include "tax/pit/PitAdvanceRepository.h"
#include "tax/pit/PitAnnual.h"
#include "tax/pitreturns/PitReturn28.h"
#include "tax/pitreturns/PitReturnXml.h"

#include <QFileInfo>
#include <QRegularExpression>

namespace vendaro {

namespace {

const QString kXmlDsigNamespace = QStringLiteral("http://www.w3.org/2000/09/xmldsig#");

// Runs `f`, raising the errors of the builder, the store, the gateway and the
// certificates again as the service's own with the same message.
template <class F> auto Rethrown(F f) -> decltype(f())
{
    // An EPitReturnServiceError raised inside `f` matches none of these handlers and passes
    // through unchanged, so callers may throw it from the lambda. Other exception types also leave
    // with their own type. `return f()` is valid for a void lambda too.
    try {
        return f();
    } catch (const EPitReturnError& e) {
        throw EPitReturnServiceError(e.Message());
    } catch (const EEDeclarationError& e) {
        throw EPitReturnServiceError(e.Message());
    } catch (const EKsefCertificate& e) {
        throw EPitReturnServiceError(e.Message());
    }
}

// One official form with the schemas it imports, from the program's schema
// folder; nothing when its main file is not there.
void RegisterEdekSchemaSet(const QString& mainFile, const QString& structure, const QString& code,
                           const QDate& validFrom, const QDate& validTo)
{
    // A form whose main file is not installed is passed over without a log entry; the warning
    // below is for a set that is present but fails to load.
    const QString folder = BuiltInSchemasFolder();
    if (folder.isEmpty() || !QFileInfo::exists(folder + QStringLiteral("/edek/") + mainFile))
        return;
    // A failure stays within this one form: it is logged and the caller goes on to the next set.
    try {
        TXmlSchemaFiles files{ReadBuiltInSchemaFile(QStringLiteral("edek/") + mainFile)};
        // Only the main schema carries the form, code and validity dates. Imports are appended
        // behind it, so it stays at index 0.
        files[0].Structure = structure;
        files[0].Code = code;
        files[0].ValidFrom = validFrom;
        files[0].ValidTo = validTo;
        // The list grows while it is walked, so imports of imports are followed: [main], then
        // [main, A], then [main, A, B] when A refers to B. The index and the size() read on each
        // pass are needed because append may move the elements and would invalidate iterators.
        for (int i = 0; i < files.size(); ++i)
            for (const QString& name : XmlSchemaReferences(files[i].Content)) {
                // Skipping names already listed also ends the walk when two schemas refer to each
                // other.
                bool known = false;
                for (const TXmlSchemaFile& f : files)
                    known = known || SameXmlSchemaFileName(f.FileName, name);
                if (known)
                    continue;
                // A copy in the edek folder wins over one of the same name in common.
                const QString path = QFileInfo::exists(folder + QStringLiteral("/edek/") + name)
                                         ? QStringLiteral("edek/") + name
                                         : QStringLiteral("common/") + name;
                files.append(ReadBuiltInSchemaFile(path));
            }
        // Reached only when the main file and its references have all been read, so a failed read
        // registers nothing of the form.
        RegisterBuiltInSchemaFiles(files);
    } catch (const Exception& e) {
        LogWarning(Format("Brak wbudowanego schematu %s: ", code) + e.Message());
    }
}

} // namespace

void RegisterPitReturnSchemas()
{
    // The periods are tax years, not filing dates, because Generate validates with 1 January of
    // the return's year. They meet without overlapping: 2025-01-01 falls in the first edition of a
    // form and 2026-01-01 in the second, whose invalid QDate() gives no end date.
    const QDate y2025(2025, 1, 1), end2025(2025, 12, 31), y2026(2026, 1, 1);
    RegisterEdekSchemaSet(QStringLiteral("PIT-36_32.xsd"), QStringLiteral("PIT-36"), QStringLiteral("PIT-36 (32)"),
                          y2025, end2025);
    RegisterEdekSchemaSet(QStringLiteral("PIT-36_32_2026.xsd"), QStringLiteral("PIT-36"),
                          QStringLiteral("PIT-36 (32) 2026"), y2026, QDate());
    RegisterEdekSchemaSet(QStringLiteral("PIT-36L_21.xsd"), QStringLiteral("PIT-36L"), QStringLiteral("PIT-36L (21)"),
                          y2025, end2025);
    RegisterEdekSchemaSet(QStringLiteral("PIT-36L_21_2026.xsd"), QStringLiteral("PIT-36L"),
                          QStringLiteral("PIT-36L (21) 2026"), y2026, QDate());
    RegisterEdekSchemaSet(QStringLiteral("PIT-28_27.xsd"), QStringLiteral("PIT-28"), QStringLiteral("PIT-28 (27)"),
                          y2025, end2025);
    RegisterEdekSchemaSet(QStringLiteral("PIT-28_28.xsd"), QStringLiteral("PIT-28"), QStringLiteral("PIT-28 (28)"),
                          y2026, QDate());
}

void RegisterSolidarityLevySchemas()
{
    RegisterEdekSchemaSet(QStringLiteral("DSF-1_2.xsd"), QStringLiteral("DSF-1"), QStringLiteral("DSF-1 (2)"),
                          QDate(2022, 1, 1), QDate());
}

// The search is for the namespace rather than a tag, so the prefix the signing program chose does
// not matter.
bool HasXmlSignature(const QString& text) { return text.contains(kXmlDsigNamespace); }

// The byte-order mark is dropped first, so the same XML saved with or without one gives the same
// digest.
QString ReturnFileSha256(const QString& xml) { return EncodeBase64(Sha256Bytes(StripUtf8Bom(xml).toUtf8())); }

QString ReturnElementText(const QString& xml, const QString& name)
{
    const QString n = QRegularExpression::escape(name);
    // After the name only whitespace or `>` may follow, so looking for NIP does not stop at a
    // longer name that starts with it. `[^<]*` passes over elements with children. For example,
    // `<tns:Rok>2025</tns:Rok>` gives "2025".
    const QRegularExpression re(QStringLiteral("<(?:\\w+:)?") + n + QStringLiteral("(?:\\s[^>]*)?>([^<]*)</(?:\\w+:)?") +
                                n + u'>');
    const QRegularExpressionMatch m = re.match(xml);
    return m.hasMatch() ? m.captured(1).trimmed() : QString();
}

QString MarkAcceptedSend(const TEDeclarationResult& result, const QString& fileName,
                         const std::function<void()>& mark)
{
    // The loop needs no end condition: the first failure continues to attempt 1, and that attempt
    // returns whether it succeeds or fails. Only `mark` is repeated, never the gateway call, so
    // the document is not filed twice.
    for (int attempt = 0;; ++attempt) {
        try {
            mark();
            return {};
        } catch (const Exception& e) {
            if (attempt == 0)
                continue;
            LogError(Format("Bramka e-Deklaracje przyjęła plik %s (numer referencyjny %s, stan %d), ale stanu wysyłki "
                            "nie zapisano: %s",
                            fileName, result.ReferenceId, result.Status, e.Message()));
            return e.Message() + Format(" Bramka przyjęła dokument - numer referencyjny %s.", result.ReferenceId);
        }
    }
}

// The repository and the validator are held as plain pointers and not deleted here, so both must
// outlive the service. Only Generate uses the validator, which is why a null one still allows
// sending and refreshing.
TPitReturnService::TPitReturnService(TPitReturnRepository* returns, TXmlSchemaValidator* validator,
                                     IEDeclarationTransportPtr transport)
    : FReturns(returns), FValidator(validator), FTransport(std::move(transport))
{
    if (!FReturns)
        throw EArgumentNilError(QString::fromUtf8("Wysyłka zeznań wymaga repozytorium zeznań PIT."));
}

TPitReturnXmlHeader TPitReturnService::ParseHeader(const QString& xml)
{
    TPitReturnXmlHeader header;
    // The form is the only field whose absence raises an error. A missing NIP stays empty, a
    // missing or non-numeric year becomes 0, and a missing purpose reads as no correction.
    header.Form = ReturnElementText(xml, QStringLiteral("KodFormularza"));
    if (header.Form != QStringLiteral("PIT-36") && header.Form != QStringLiteral("PIT-36L") &&
        header.Form != QStringLiteral("PIT-28"))
        throw EPitReturnServiceError(QString::fromUtf8("Plik nie jest zeznaniem PIT-36, PIT-36L ani PIT-28."));
    bool ok = false;
    header.Year = ReturnElementText(xml, QStringLiteral("Rok")).toInt(&ok);
    if (!ok)
        header.Year = 0;
    // The value "2" marks a correction; any other value counts as a first filing.
    header.Correction = ReturnElementText(xml, QStringLiteral("CelZlozenia")) == QStringLiteral("2");
    header.Nip = ReturnElementText(xml, QStringLiteral("NIP"));
    return header;
}

TPitReturnFile TPitReturnService::Generate(const TPitReturnData& data, const QString& login)
{
    const int ownerId = data.Settlement.OwnerId;
    TOwner owner;
    // The zero test comes first, so an unset owner never reaches the store. The owner found here
    // supplies the company id of the new file.
    if (ownerId == 0 || !FReturns->Advances().Ledger().Owners().FindById(ownerId, owner))
        throw EPitReturnServiceError(Format("Właściciel o identyfikatorze %d nie istnieje.", ownerId));
    if (!FValidator)
        throw EPitReturnServiceError(
            QString::fromUtf8("Brak schematów MF (baza schematów) - pliku nie można sprawdzić przed wysyłką."));

    const TPitReturnIssueArray issues = TPitReturnBuilder::Validate(data);
    // Blocking issues are gathered into one message so the user can mend them together. Issues
    // that do not block are not reported from here.
    if (HasBlockingIssues(issues)) {
        QString text = QString::fromUtf8("Popraw dane zeznania przed utworzeniem pliku:");
        for (const TPitReturnIssue& issue : issues)
            if (issue.Blocking)
                text += QStringLiteral("\r\n") + issue.Text;
        throw EPitReturnServiceError(text);
    }
    return Rethrown([&] {
        const QString xml = TPitReturnBuilder::Build(data);
        const QString formCode = TPitReturnBuilder::FormCode(data);
        const int year = data.Settlement.Year;
        const TFormVersionCheck check =
            FormVersionCheckForYear(formCode, year, TPitReturnBuilder::SchemaFiles(formCode));
        // The version check comes before validation, so an unsupported year is reported as such
        // and not as a list of schema errors.
        if (!check.CanGenerate())
            throw EPitReturnServiceError(check.Message());
        // The date is that of the tax year, not of today: a 2025 return made in spring 2026 must
        // still be checked against the 2025 edition.
        const TXmlSchemaValidationResult validation = FValidator->Validate(xml, formCode, QDate(year, 1, 1));
        // A general error takes precedence over the list, from which only the first entry is
        // shown; value(0) gives an empty string for an empty list.
        if (!validation.IsValid())
            throw EPitReturnServiceError(validation.Error.isEmpty() ? validation.ErrorList().value(0)
                                                                    : validation.Error);

        TPitReturnFile file;
        file.CompanyId = owner.CompanyId;
        file.OwnerId = ownerId;
        file.Year = year;
        file.Form = data.Settlement.ReturnForm();
        file.Correction = data.Correction;
        // PIT-28 has its own calculation. In both branches the balance is positive for tax to pay
        // and negative for an overpayment: 0 to pay and 300 overpaid give -300.
        if (data.Settlement.TaxForm == tfLumpSum) {
            const TPitReturn28Amounts a = TPitReturn28::Calculate(data);
            file.Tax = a.Tax;
            file.Balance = a.ToPay - a.Overpayment;
        } else {
            const TPitReturnAmounts a = TPitReturnBuilder::Calculate(data);
            file.Tax = a.Tax;
            file.Balance = a.ToPay - a.Overpayment;
        }
        file.FileName = TPitReturnBuilder::FileName(data);
        // The last four characters, the ".xml" ending, are cut before the suffix is added. With
        // two files already stored for the year, "name.xml" becomes "name_korekta_3.xml".
        if (data.Correction) {
            const int sequence = int(FReturns->GetFiles(ownerId, year).size()) + 1;
            file.FileName = file.FileName.left(file.FileName.size() - 4) + Format("_korekta_%d.xml", sequence);
        }
        file.Xml = xml;
        file.Sha256 = ReturnFileSha256(xml);
        // The code of the schema that validated the file is kept because CheckBeforeSend judges
        // the file by it, not by the schemas current at sending.
        file.SchemaCode = validation.Schema.Code;
        file.SchemaSha256 = validation.Schema.Sha256;
        // A starting value for a file not yet sent; the environment really used is passed to
        // MarkSent.
        file.Environment = edeProduction;
        file.CreatedBy = login;
        // AddFile fills in Id and CreatedAt on this object, so it must run before the return.
        FReturns->AddFile(file);
        return file;
    });
}

TPitReturnFile TPitReturnService::LoadFile(int fileId)
{
    TPitReturnFile file;
    if (!Rethrown([&] { return FReturns->FindFile(fileId, file); }))
        throw EPitReturnServiceError(Format("Plik zeznania o identyfikatorze %d nie istnieje.", fileId));
    return file;
}

void TPitReturnService::CheckBeforeSend(const TPitReturnFile& file, TEDeclarationEnvironment environment)
{
    if (file.IsSent())
        throw EPitReturnServiceError(Format("Plik %s został już wysłany.", file.FileName));
    // A row without a stored schema code falls back to the schemas the builder has for the form.
    const QStringList supported =
        file.SchemaCode.isEmpty() ? TPitReturnBuilder::SchemaFiles(file.Form) : QStringList{file.SchemaCode};
    const TFormVersionCheck check = FormVersionCheckForYear(file.Form, file.Year, supported);
    if (!check.CanSend())
        throw EPitReturnServiceError(check.SendBlockedMessage());
    // The rules below protect the real filing for the year, so sends to another environment skip
    // them.
    if (environment != edeProduction)
        return;
    Rethrown([&] {
        // A production file still in verification may yet be accepted, and until then it is
        // unknown whether the next one must be a correction. This comes before the lookup of an
        // accepted return for that reason.
        for (const TPitReturnFile& other : FReturns->GetFiles(file.OwnerId, file.Year))
            if (other.Id != file.Id && other.Environment == edeProduction && other.IsInProgress())
                throw EPitReturnServiceError(Format("Plik %s za ten rok jest jeszcze weryfikowany - sprawdź jego stan "
                                                    "przed wysłaniem kolejnego.",
                                                    other.FileName));
        TPitReturnFile reported;
        // With nothing accepted for the year there is nothing to conflict with; this return leaves
        // only the lambda.
        if (!FReturns->FindReported(file.OwnerId, file.Year, reported))
            return;
        if (!file.Correction)
            throw EPitReturnServiceError(QString::fromUtf8(
                "Za ten rok złożono już zeznanie - zaznacz korektę zeznania i utwórz plik ponownie."));
        // A correction must have been created after the accepted return: with file 12 accepted,
        // correction 9 is refused and 15 may go.
        if (file.Id < reported.Id)
            throw EPitReturnServiceError(
                QString::fromUtf8("Plik jest starszy niż zeznanie przyjęte w urzędzie - utwórz plik ponownie."));
    });
}

TPitReturnFile TPitReturnService::StoreSend(const TPitReturnFile& file, TEDeclarationEnvironment environment,
                                            const TEDeclarationResult& result, const QString& login)
{
    // By now the gateway has taken the document, so an error raised from here means a failed
    // record, not a failed send.
    const QString failure = MarkAcceptedSend(result, file.FileName,
                                             [&] { FReturns->MarkSent(file.Id, environment, result, login); });
    if (!failure.isEmpty())
        throw EPitReturnServiceError(failure);
    // Reloaded so the caller gets the row as the store now holds it.
    return LoadFile(file.Id);
}

TPitReturnFile TPitReturnService::SendWithAuthData(int fileId, TEDeclarationEnvironment environment,
                                                   const TJpkAuthData& authData, const QString& login)
{
    const TPitReturnFile file = LoadFile(fileId);
    CheckBeforeSend(file, environment);
    // The authorisation data is checked before any gateway call; Validate returns the problem's
    // text, empty when there is none.
    const QString problem = authData.Validate();
    if (!problem.isEmpty())
        throw EPitReturnServiceError(problem);
    const TEDeclarationResult result = Rethrown([&] {
        TEDeclarationGateway gateway(environment, FTransport);
        return gateway.SendWithAuthData(file.Xml, authData);
    });
    return StoreSend(file, environment, result, login);
}

TPitReturnFile TPitReturnService::SendWithSignature(int fileId, TEDeclarationEnvironment environment,
                                                    const IKsefSignerPtr& signer, const QString& login)
{
    if (!signer)
        throw EPitReturnServiceError(QString::fromUtf8("Wybierz certyfikat podpisu kwalifikowanego."));
    const TPitReturnFile file = LoadFile(fileId);
    // Checked before signing so the certificate is not used on a file that may not be sent.
    // SendExternallySigned loads and checks the file again, then compares the signed text with the
    // stored one.
    CheckBeforeSend(file, environment);
    const QString signedXml = Rethrown([&] { return SignEDeclarationXades(file.Xml, signer, Clock::NowUtc()); });
    return SendExternallySigned(fileId, environment, signedXml, login);
}

TPitReturnFile TPitReturnService::SendExternallySigned(int fileId, TEDeclarationEnvironment environment,
                                                       const QString& signedXml, const QString& login)
{
    const TPitReturnFile file = LoadFile(fileId);
    CheckBeforeSend(file, environment);
    if (!HasXmlSignature(signedXml))
        throw EPitReturnServiceError(QString::fromUtf8("Plik nie zawiera podpisu elektronicznego."));
    TPitReturnXmlHeader signedHeader, storedHeader;
    try {
        // Both texts go through the same parser, so prefixes and layout changed by a signing
        // program do not count as differences.
        signedHeader = ParseHeader(signedXml);
        storedHeader = ParseHeader(file.Xml);
    } catch (const EPitReturnServiceError& e) {
        throw EPitReturnServiceError(QString::fromUtf8("Podpisany plik nie zawiera zeznania: ") + e.Message());
    }
    // Form, year, correction flag and NIP must all agree. A signed correction for 2025 is refused
    // against a stored first filing for 2025.
    if (!(signedHeader == storedHeader))
        throw EPitReturnServiceError(
            Format("Podpisany plik nie dotyczy dokumentu %s (inny formularz, rok, podatnik albo rodzaj).", file.FileName));
    const TEDeclarationResult result = Rethrown([&] {
        TEDeclarationGateway gateway(environment, FTransport);
        // The signed text goes out exactly as received, since changing signed content would break
        // the signature.
        return gateway.SendSigned(signedXml);
    });
    return StoreSend(file, environment, result, login);
}

TPitReturnFile TPitReturnService::RefreshStatus(int fileId)
{
    const TPitReturnFile file = LoadFile(fileId);
    if (!file.IsSent())
        throw EPitReturnServiceError(QString::fromUtf8("Plik nie został wysłany."));
    Rethrown([&] {
        // The environment comes from the row, so the reference number is looked up where the file
        // was sent. If the request raises, UpdateStatus is not reached and the stored status
        // stays.
        TEDeclarationGateway gateway(file.Environment, FTransport);
        FReturns->UpdateStatus(file.Id, gateway.RequestUpo(file.ReferenceNumber));
    });
    return LoadFile(file.Id);
}

TJpkAuthData ProposedAuthData(TPitReturnRepository& returns, int ownerId, const QDate& sendDate)
{
    TJpkAuthData auth;
    TOwner owner;
    if (ownerId == 0 || !returns.Advances().Ledger().Owners().FindById(ownerId, owner))
        return auth;
    auth.Nip = PitDigitsOnly(owner.Nip);
    auth.FirstName = owner.FirstName;
    auth.LastName = owner.LastName;
    auth.BirthDate = owner.BirthDate;
    try {
        // A send in April 2026 takes the revenue of 2024. A failed settlement costs only the
        // amount, which falls back to 0, while the identity fields are still proposed.
        auth.Amount = returns.Advances().AnnualSettlement(ownerId, sendDate.year() - 2).Revenue;
    } catch (const std::exception&) {
        auth.Amount = Money();
    }
    return auth;
}

TJpkAuthData TPitReturnService::DefaultAuthData(int ownerId, const QDate& sendDate)
{
    // An invalid QDate has year 0, which would ask for the settlement of year -2, so today's date
    // replaces it.
    return ProposedAuthData(*FReturns, ownerId, sendDate.isValid() ? sendDate : Clock::Today());
}

} // namespace vendaro
