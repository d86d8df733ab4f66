/*
 * Takes an owner's solidarity levy for an income year from the figures to a filed return. Prepare
 * gathers the income and the entered figures into a request, Generate turns that request into
 * validated XML and stores it, and the send methods work on the stored file by its id. All three
 * ways of sending pass CheckBeforeSend before the gateway is called and StoreSend after it;
 * RefreshStatus then needs a file that was sent. Whether a file is an original or a correction
 * follows from what is already reported or filed outside the program, so that state is looked up
 * again at generation and at a production send.
 */
#include "tax/pitreturns/SolidarityLevyService.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "core/schemas/BuiltInSchemas.h"
#include "core/schemas/FormVersionCheck.h"
#include "core/schemas/XmlSchemaRepository.h"
#include "core/schemas/XmlSchemaValidator.h"
#include "ledger/repository/LedgerRepository.h"
#include "masterdata/owners/OwnerRepository.h"
#include "tax/pit/PitAdvanceRepository.h"
#include "tax/pit/PitAnnual.h"
#include "tax/pitreturns/PitReturnRepository.h"
#include "tax/pitreturns/PitReturnService.h"
#include "tax/pitreturns/PitReturnXml.h"

namespace vendaro {

namespace {

// The errors of the model, the stores, the gateway and the certificates again
// as the service's own with the same message.
template <class F> auto Rethrown(F f) -> decltype(f())
{
    // Only these three types are translated. An ESolidarityLevyServiceError thrown inside f passes
    // unchanged, which CheckBeforeSend relies on, and the model's ESolidarityLevyError is caught
    // by Prepare and Generate themselves.
    try {
        return f();
    } catch (const ESolidarityLevyRepositoryError& e) {
        throw ESolidarityLevyServiceError(e.Message());
    } catch (const EEDeclarationError& e) {
        throw ESolidarityLevyServiceError(e.Message());
    } catch (const EKsefCertificate& e) {
        throw ESolidarityLevyServiceError(e.Message());
    }
}

QString Zl(Money amount) { return FormatAmount(amount) + QStringLiteral(" zł"); }

} // namespace

// Prepare checks this document and Generate builds the XML from it, so both see the same fields.
// Correction() reads HasReported and Entered, which must be filled before the call.
TSolidarityLevyDocument TSolidarityLevyRequest::Document() const
{
    TSolidarityLevyDocument d;
    d.IncomeYear = Year;
    d.Correction = Correction();
    d.Taxpayer = Taxpayer;
    d.Calculation = Calculation;
    return d;
}

// Members are built in the order the class declares them, so FSchemas exists when the validator
// takes its pointer, and the validator is destroyed first. Swapping the two declarations would
// break both.
TSolidarityLevyService::TSolidarityLevyService(TDbConnection* connection, IEDeclarationTransportPtr transport)
    : FRepository(std::make_unique<TSolidarityLevyRepository>(connection)),
      FReturns(std::make_unique<TPitReturnRepository>(connection)), FTransport(std::move(transport)),
      FSchemas(std::make_unique<TXmlSchemaRepository>(connection)),
      FValidator(std::make_unique<TXmlSchemaValidator>(FSchemas.get()))
{
}

// Defined here because the header only forward-declares some of the types held by unique_ptr, and
// deleting them needs the full definitions.
TSolidarityLevyService::~TSolidarityLevyService() = default;

// The rate function lives in the PIT return repository, so the settlement and the levy rates work
// from the same one.
const TZusRateFunc& TSolidarityLevyService::RateFunc() const { return FReturns->RateFunc(); }

void TSolidarityLevyService::SetRateFunc(const TZusRateFunc& rateFunc) { FReturns->SetRateFunc(rateFunc); }

QString TSolidarityLevyService::SchemaCacheDir() const { return FValidator->CacheDir(); }

void TSolidarityLevyService::SetSchemaCacheDir(const QString& folder)
{
    // Destroys the old validator before the new one is built; the assignment alone would have both
    // alive on the same schema store for a moment.
    FValidator.reset();
    FValidator = std::make_unique<TXmlSchemaValidator>(FSchemas.get(), folder);
}

// A clock given to SetClock rules the overdue notice, the signing time and the default date of the
// authorisation data alike.
QDateTime TSolidarityLevyService::Now() const { return FClock ? FClock() : vendaro::Clock::Now(); }

void TSolidarityLevyService::CreateSchema()
{
    FReturns->CreateSchema();
    Rethrown([&] { FRepository->CreateSchema(); });
    FSchemas->CreateSchema();
    // Has to come last, as it writes into the table the line above creates.
    FSchemas->AddMissing(BuiltInSchemaFiles());
}

// Each value is replaced on its own. If the rate function throws for PIT_DANINA but returns 900
// 000 for PIT_DANINA_PROG, the result is the default rate with a threshold of 900 000.
TSolidarityLevyRates TSolidarityLevyService::Rates(int year) const
{
    TSolidarityLevyRates rates = TSolidarityLevyRates::Defaults();
    const TZusRateFunc& rate = RateFunc();
    if (!rate)
        return rates;
    // Both values are read as of 1 January of the income year, so a value that starts later in
    // that year has no effect on it.
    const QDate day(year, 1, 1);
    // A value of 0 or less is no value: it would levy all income, or none.
    for (auto [key, target] : {std::pair{QStringLiteral("PIT_DANINA"), &rates.Rate},
                               std::pair{QStringLiteral("PIT_DANINA_PROG"), &rates.Threshold}}) {
        // The try stands inside the loop so that a failure for one key does not keep the other
        // from being read.
        try {
            const Money value = rate(key, day);
            if (value > Money())
                *target = value;
        } catch (const std::exception&) {
            // The statutory default stays.
        }
    }
    return rates;
}

// Id 0 is refused without a lookup. Callers use the returned record as well as the check:
// SaveEntered takes the company id from it, and Prepare the personal data when the settlement
// fails.
TOwner TSolidarityLevyService::RequireOwner(int ownerId)
{
    TOwner owner;
    if (ownerId == 0 || !FReturns->Advances().Ledger().Owners().FindById(ownerId, owner))
        throw ESolidarityLevyServiceError(Format("Właściciel o identyfikatorze %d nie istnieje.", ownerId));
    return owner;
}

// Fills the request and the two amounts from the PIT settlement of the year. It may throw after
// writing part of r, and Prepare then overwrites all that is set here.
void TSolidarityLevyService::Business(TSolidarityLevyRequest& r, Money& income, Money& contributions)
{
    // Zeroed at the start because the return for other tax forms below leaves both amounts as they
    // are.
    income = Money();
    contributions = Money();
    const TPitReturnData data = FReturns->Load(r.Owner.Id, r.Year);
    const TPitAnnualSettlement& s = data.Settlement;
    r.HasSettlement = true;
    r.TaxForm = s.TaxForm;
    r.Taxpayer.Nip = data.Nip;
    r.Taxpayer.Pesel = data.Pesel;
    r.Taxpayer.FirstName = data.FirstName;
    r.Taxpayer.LastName = data.LastName;
    r.Taxpayer.BirthDate = data.BirthDate;
    r.Taxpayer.Address = data.Address;
    r.Taxpayer.TaxOfficeCode = data.TaxOfficeCode;
    // Forms other than scale and linear add no income to the levy, yet the taxpayer data and
    // HasSettlement are already set, so a declaration can still be made from the entered figures.
    if (s.TaxForm != tfScale && s.TaxForm != tfLinear) {
        r.BusinessSource = Format("%s - przychody z ryczałtu nie wchodzą do podstawy daniny (art. 30h ust. 2).",
                                  TaxFormCaption(s.TaxForm));
        return;
    }
    // A business loss counts as zero and does not reduce the other income: revenue 100 000, costs
    // 130 000 and other income 50 000 give an income of 50 000, not 20 000.
    const Money business = s.Revenue - s.Costs > Money() ? s.Revenue - s.Costs : Money();
    const Money other = s.HasOtherIncome ? s.OtherIncome.TotalIncome() : Money();
    // Taken from the finished settlement calculation, so these are the contributions deducted
    // there. They are handed over apart from the income, which stays undiminished here.
    contributions = s.Calculation.SocialDeduction + s.Calculation.HealthDeduction;
    r.BusinessSource = Format("%s (%s): przychód %s, koszty %s, dochód %s", s.ReturnForm(), TaxFormCaption(s.TaxForm),
                              Zl(s.Revenue), Zl(s.Costs), Zl(business));
    if (!other.IsZero())
        r.BusinessSource += Format(", inne źródła PIT-36 (wynagrodzenia, emerytury...): dochód %s", Zl(other));
    r.BusinessSource += Format("; składki odliczone od dochodu %s.", Zl(contributions));
    income = business + other;
}

// An unknown owner or too early a year ends the call with an error, while a settlement that cannot
// be loaded only leaves a note, so the levy can still be worked out from entered figures. The
// later steps depend on each other: the calculation needs the entered figures, and the check needs
// the calculation and the reported state.
TSolidarityLevyRequest TSolidarityLevyService::Prepare(int ownerId, int year)
{
    TSolidarityLevyRequest r;
    r.Owner = RequireOwner(ownerId);
    if (year < TSolidarityLevyXml::FirstIncomeYear)
        throw ESolidarityLevyServiceError(
            Format("Program tworzy deklarację DSF-1 (2) od dochodów %d r.", TSolidarityLevyXml::FirstIncomeYear));
    r.Year = year;
    r.Deadline = TSolidarityLevyXml::Deadline(year);

    Money income, contributions;
    TPitReturnIssueArray noted;
    try {
        Business(r, income, contributions);
    } catch (const std::exception& e) {
        const QString message = QString::fromUtf8(e.what());
        // The program's own exceptions give their text through Message(); for others, what() is
        // read as UTF-8.
        const QString text = dynamic_cast<const Exception*>(&e) ? static_cast<const Exception&>(e).Message() : message;
        // Business may have stopped halfway, for instance with HasSettlement already true, so each
        // field it writes is set again, now from the owner record and with zero amounts.
        r.HasSettlement = false;
        r.TaxForm = tfScale;
        income = contributions = Money();
        r.Taxpayer = TSolidarityLevyTaxpayer();
        r.Taxpayer.Nip = r.Owner.Nip;
        r.Taxpayer.Pesel = r.Owner.Pesel;
        r.Taxpayer.FirstName = r.Owner.FirstName;
        r.Taxpayer.LastName = r.Owner.LastName;
        r.Taxpayer.BirthDate = r.Owner.BirthDate;
        r.Taxpayer.Address = TPitReturnAddress::FromLines(r.Owner.AddressLine1, r.Owner.AddressLine2);
        r.Taxpayer.TaxOfficeCode = r.Owner.TaxOfficeCode;
        r.BusinessSource = QString::fromUtf8("Bez dochodu z działalności w programie: ") + text;
        // Kept aside for now, because the result of Check is assigned to r.Issues further down and
        // would wipe out a note added here.
        noted << PitIssue(false, QString::fromUtf8("Dochodu z działalności nie wyliczono (") + text +
                                     QString::fromUtf8(") - wpisz dochody w polu „Inne dochody”."));
    }
    r.HasEntered = Rethrown([&] { return FRepository->FindEntered(ownerId, year, r.Entered); });
    try {
        r.Calculation = CalculateSolidarityLevy(income, contributions, r.Entered, Rates(year));
    } catch (const ESolidarityLevyError& e) {
        throw ESolidarityLevyServiceError(e.Message());
    }
    // Must come before Check: Document() asks Correction(), which is true once a reported file is
    // found, and the check would otherwise judge a correction as an original.
    r.HasReported = Rethrown([&] { return FRepository->FindReported(ownerId, year, r.Reported); });

    r.Issues = TSolidarityLevyXml::Check(r.Document());
    r.Issues << noted;
    // The deadline day still counts in full. With a deadline of 30 April the limit is 1 May 00:00,
    // and only a time after that is late.
    const QDateTime overdue(r.Deadline.addDays(1), QTime(0, 0));
    if (r.Calculation.Required() && !r.HasReported && !r.Entered.FiledOutside && Now() > overdue)
        r.Issues << PitIssue(false, Format("Termin złożenia deklaracji i zapłaty daniny za %d r. minął %s - złóż ją jak "
                                           "najszybciej.",
                                           year, FormatDatePl(r.Deadline)));
    // Either case makes the next file a correction. A declaration reported from the program takes
    // precedence, so only one of the two notes appears even when FiledOutside is also set.
    if (r.HasReported)
        r.Issues << PitIssue(false, Format("Za %d r. wykazano deklarację %s - kolejny plik jest korektą (art. 81 "
                                           "Ordynacji podatkowej).",
                                           year, r.Reported.FileName));
    else if (r.Entered.FiledOutside)
        r.Issues << PitIssue(false, QString::fromUtf8("Deklarację za ten rok złożono poza programem - plik jest korektą "
                                                      "(art. 81 Ordynacji podatkowej)."));
    return r;
}

// The owner is loaded first because the record is stored with the owner's company id. A request
// made earlier keeps its old figures; the new ones reach a declaration through the next Prepare.
void TSolidarityLevyService::SaveEntered(int ownerId, int year, const TSolidarityLevyEntered& entered,
                                         const QString& login)
{
    const TOwner owner = RequireOwner(ownerId);
    Rethrown([&] { FRepository->SaveEntered(owner.CompanyId, ownerId, year, entered, login); });
}

// Goes from the cheap checks to the full schema validation and stores the file as its last step,
// so a failure on the way leaves no new file record.
TSolidarityLevyFile TSolidarityLevyService::Generate(const TSolidarityLevyRequest& request, const QString& login)
{
    // Lists each blocking issue on a line of its own; the other issues do not stop the file.
    if (HasBlockingIssues(request.Issues)) {
        QString text = QString::fromUtf8("Popraw dane przed utworzeniem pliku:");
        for (const TPitReturnIssue& issue : request.Issues)
            if (issue.Blocking)
                text += QStringLiteral("\r\n") + issue.Text;
        throw ESolidarityLevyServiceError(text);
    }
    const int ownerId = request.Owner.Id;
    TSolidarityLevyFile reported;
    // The request is a snapshot. If a first declaration was reported after Prepare, HasReported is
    // false in the request but true in the store, and the file would go out as an original instead
    // of a correction.
    if (Rethrown([&] { return FRepository->FindReported(ownerId, request.Year, reported); }) != request.HasReported)
        throw ESolidarityLevyServiceError(
            QString::fromUtf8("Stan deklaracji za rok zmienił się - przelicz dane ponownie."));
    const TSolidarityLevyDocument document = request.Document();
    QString xml;
    try {
        xml = TSolidarityLevyXml::Build(document);
    } catch (const ESolidarityLevyError& e) {
        throw ESolidarityLevyServiceError(e.Message());
    }
    // The form version and the schema are chosen by the year of the declaration, not by the income
    // year.
    const int declarationYear = document.DeclarationYear();
    const TFormVersionCheck check =
        FormVersionCheckForYear(TSolidarityLevyXml::FormCode(), declarationYear, TSolidarityLevyXml::SchemaFiles());
    if (!check.CanGenerate())
        throw ESolidarityLevyServiceError(check.Message());
    const TXmlSchemaValidationResult validation = FValidator->Validate(
        xml, TSolidarityLevyXml::FormCode(), TSolidarityLevyXml::SchemaDate(declarationYear));
    // A general error takes precedence over the list of findings, of which only the first is
    // shown. value(0) gives an empty text for an empty list, where an index would be out of range.
    if (!validation.IsValid())
        throw ESolidarityLevyServiceError(validation.Error.isEmpty() ? validation.ErrorList().value(0)
                                                                     : validation.Error);
    TSolidarityLevyFile file;
    file.CompanyId = request.Owner.CompanyId;
    file.OwnerId = ownerId;
    file.Year = request.Year;
    file.Correction = request.Correction();
    // The file's number is the count of files stored for this owner and year plus one, so with two
    // files present the next is number 3.
    file.FileName = TSolidarityLevyXml::FileName(
        document, int(Rethrown([&] { return FRepository->GetFiles(ownerId, request.Year); }).size()) + 1);
    file.Xml = xml;
    file.Sha256 = ReturnFileSha256(xml);
    // CheckBeforeSend later reads this code to check the form version against the schema the file
    // was validated with, not against the current list.
    file.SchemaCode = validation.Schema.Code;
    file.SchemaSha256 = validation.Schema.Sha256;
    file.Levy = request.Calculation.Levy;
    file.ToPay = request.Calculation.ToPay;
    // Only the value a new file starts with; the environment chosen for sending is passed to
    // MarkSent.
    file.Environment = edeProduction;
    file.CreatedBy = login;
    Rethrown([&] { FRepository->AddFile(file); });
    return file;
}

TSolidarityLevyFile TSolidarityLevyService::LoadFile(int fileId)
{
    TSolidarityLevyFile file;
    if (!Rethrown([&] { return FRepository->FindFile(fileId, file); }))
        throw ESolidarityLevyServiceError(Format("Plik DSF-1 o identyfikatorze %d nie istnieje.", fileId));
    return file;
}

// The checks that the file is unsent and its form version may be sent hold in each environment.
// Those that compare it with other declarations of the year apply to production alone.
void TSolidarityLevyService::CheckBeforeSend(const TSolidarityLevyFile& file, TEDeclarationEnvironment environment)
{
    if (file.IsSent())
        throw ESolidarityLevyServiceError(Format("Plik %s został już wysłany.", file.FileName));
    // A file without a recorded schema code is measured against the current schema list instead.
    const QStringList supported =
        file.SchemaCode.isEmpty() ? TSolidarityLevyXml::SchemaFiles() : QStringList{file.SchemaCode};
    int year = TSolidarityLevyXml::ParseHeader(file.Xml).DeclarationYear;
    // When the header gives no usable year, the year after the income year is used: a header year
    // of 0 with income year 2024 becomes 2025.
    if (year < 2000 || year > 2099)
        year = file.Year + 1;
    const TFormVersionCheck check = FormVersionCheckForYear(TSolidarityLevyXml::FormCode(), year, supported);
    if (!check.CanSend())
        throw ESolidarityLevyServiceError(check.SendBlockedMessage());
    if (environment != edeProduction)
        return;
    // The returns inside the lambda end only the lambda, but nothing follows it, so each of them
    // means the file may go. The service errors thrown in it leave Rethrown unchanged.
    Rethrown([&] {
        // One production file at a time for an owner and year: another that is still in progress
        // blocks this one. The file itself is skipped by its id, and files of other environments
        // do not count.
        for (const TSolidarityLevyFile& other : FRepository->GetFiles(file.OwnerId, file.Year))
            if (other.Id != file.Id && other.Environment == edeProduction && other.IsInProgress())
                throw ESolidarityLevyServiceError(Format("Plik %s za ten rok jest jeszcze weryfikowany - sprawdź jego "
                                                         "stan przed wysłaniem kolejnego.",
                                                         other.FileName));
        TSolidarityLevyFile reported;
        // With a declaration already reported, only a correction with an id not below the reported
        // one passes. If file 12 is reported, correction 9 is refused and correction 15 may go.
        if (FRepository->FindReported(file.OwnerId, file.Year, reported)) {
            if (!file.Correction)
                throw ESolidarityLevyServiceError(
                    QString::fromUtf8("Za ten rok wykazano już deklarację DSF-1 - utwórz plik ponownie (korektę)."));
            if (file.Id < reported.Id)
                throw ESolidarityLevyServiceError(QString::fromUtf8(
                    "Plik jest starszy niż deklaracja wykazana w urzędzie - utwórz plik ponownie."));
            return;
        }
        // With nothing reported, an original may go at once, while a correction needs the entered
        // mark that the first declaration was filed outside the program.
        if (!file.Correction)
            return;
        TSolidarityLevyEntered entered;
        if (!FRepository->FindEntered(file.OwnerId, file.Year, entered) || !entered.FiledOutside)
            throw ESolidarityLevyServiceError(
                QString::fromUtf8("Za ten rok nie wykazano deklaracji DSF-1 - korekta nie ma podstawy."));
    });
}

// Runs after the gateway has answered, so the document may already be there when recording fails;
// that failure comes back as text and is thrown. On success the file is read again to return its
// stored state.
TSolidarityLevyFile TSolidarityLevyService::StoreSend(const TSolidarityLevyFile& file,
                                                      TEDeclarationEnvironment environment,
                                                      const TEDeclarationResult& result, const QString& login)
{
    const QString failure = MarkAcceptedSend(result, file.FileName,
                                             [&] { FRepository->MarkSent(file.Id, environment, result, login); });
    if (!failure.isEmpty())
        throw ESolidarityLevyServiceError(failure);
    return LoadFile(file.Id);
}

TSolidarityLevyFile TSolidarityLevyService::SendWithAuthData(int fileId, TEDeclarationEnvironment environment,
                                                             const TJpkAuthData& authData, const QString& login)
{
    const TSolidarityLevyFile file = LoadFile(fileId);
    // The stored state and the authorisation data are both checked before the gateway is created,
    // so a refused file is not transmitted.
    CheckBeforeSend(file, environment);
    const QString problem = authData.Validate();
    if (!problem.isEmpty())
        throw ESolidarityLevyServiceError(problem);
    const TEDeclarationResult result = Rethrown([&] {
        TEDeclarationGateway gateway(environment, FTransport);
        return gateway.SendWithAuthData(file.Xml, authData);
    });
    return StoreSend(file, environment, result, login);
}

TSolidarityLevyFile TSolidarityLevyService::SendWithSignature(int fileId, TEDeclarationEnvironment environment,
                                                              const IKsefSignerPtr& signer, const QString& login)
{
    if (!signer)
        throw ESolidarityLevyServiceError(QString::fromUtf8("Wybierz certyfikat podpisu kwalifikowanego."));
    const TSolidarityLevyFile file = LoadFile(fileId);
    // Checked before signing, so that the signer is not used for a file that may not go.
    CheckBeforeSend(file, environment);
    const QString signedXml =
        Rethrown([&] { return SignEDeclarationXades(file.Xml, signer, Now().toUTC()); });
    // Hands over to the path for files signed elsewhere, which loads and checks the file again and
    // compares the signed header with the stored one.
    return SendExternallySigned(fileId, environment, signedXml, login);
}

// The signed text comes from the caller, so it is matched with the stored file by its header
// before it is sent in place of file.Xml. The result is recorded on the stored file.
TSolidarityLevyFile TSolidarityLevyService::SendExternallySigned(int fileId, TEDeclarationEnvironment environment,
                                                                 const QString& signedXml, const QString& login)
{
    const TSolidarityLevyFile file = LoadFile(fileId);
    CheckBeforeSend(file, environment);
    if (!HasXmlSignature(signedXml))
        throw ESolidarityLevyServiceError(QString::fromUtf8("Plik nie zawiera podpisu elektronicznego."));
    TSolidarityLevyXmlHeader signedHeader, storedHeader;
    try {
        signedHeader = TSolidarityLevyXml::ParseHeader(signedXml);
        storedHeader = TSolidarityLevyXml::ParseHeader(file.Xml);
    } catch (const ESolidarityLevyError& e) {
        throw ESolidarityLevyServiceError(QString::fromUtf8("Podpisany plik nie zawiera deklaracji DSF-1: ") +
                                          e.Message());
    }
    // All four values must agree. A signed correction is refused for a stored original even when
    // the year and the taxpayer match.
    if (signedHeader.DeclarationYear != storedHeader.DeclarationYear || signedHeader.Nip != storedHeader.Nip ||
        signedHeader.Pesel != storedHeader.Pesel || signedHeader.Correction != storedHeader.Correction)
        throw ESolidarityLevyServiceError(
            Format("Podpisany plik nie dotyczy dokumentu %s (inny rok, podatnik albo rodzaj).", file.FileName));
    const TEDeclarationResult result = Rethrown([&] {
        TEDeclarationGateway gateway(environment, FTransport);
        return gateway.SendSigned(signedXml);
    });
    return StoreSend(file, environment, result, login);
}

TSolidarityLevyFile TSolidarityLevyService::RefreshStatus(int fileId)
{
    const TSolidarityLevyFile file = LoadFile(fileId);
    if (!file.IsSent())
        throw ESolidarityLevyServiceError(QString::fromUtf8("Plik nie został wysłany."));
    // Asks the environment recorded with the file, because its reference number was issued there.
    Rethrown([&] {
        TEDeclarationGateway gateway(file.Environment, FTransport);
        FRepository->UpdateStatus(file.Id, gateway.RequestUpo(file.ReferenceNumber));
    });
    return LoadFile(file.Id);
}

// An invalid sendDate stands for today by the service's clock.
TJpkAuthData TSolidarityLevyService::DefaultAuthData(int ownerId, const QDate& sendDate)
{
    return ProposedAuthData(*FReturns, ownerId, sendDate.isValid() ? sendDate : Now().date());
}

TPrintDocument TSolidarityLevyService::PrintDocument(const TSolidarityLevyRequest& request,
                                                     const TSolidarityLevyFile& file)
{
    bool correction = request.Correction();
    TSolidarityLevyCalculation c = request.Calculation;
    // For a stored file the amounts are read back from its XML, so the print shows what that file
    // declares even if the entered figures have changed since. The taxpayer, the deadline and the
    // rates still come from the request.
    if (file.Id != 0) {
        c = TSolidarityLevyXml::ParseCalculation(file.Xml, request.Calculation.Rates);
        correction = file.Correction;
    }
    const QString name = request.Taxpayer.FirstName.trimmed() + u' ' + request.Taxpayer.LastName;
    TPrintDocument doc = TPrintDocument::Make(
        correction ? QString::fromUtf8("Korekta deklaracji o wysokości daniny solidarnościowej DSF-1 (2)")
                   : QString::fromUtf8("Deklaracja o wysokości daniny solidarnościowej DSF-1 (2)"),
        Format("%s - dochody %d r.", name, request.Year), false);

    TPrintSection data = TPrintSection::Make(QStringLiteral("Dane deklaracji"));
    data.AddPair(QStringLiteral("Podatnik"), name);
    // One identifier is printed: the NIP when there is one, otherwise the PESEL.
    if (!request.Taxpayer.Nip.trimmed().isEmpty())
        data.AddPair(QStringLiteral("NIP"), request.Taxpayer.Nip);
    else
        data.AddPair(QStringLiteral("PESEL"), request.Taxpayer.Pesel);
    data.AddPair(QString::fromUtf8("Rok dochodów"), QString::number(request.Year));
    data.AddPair(QString::fromUtf8("Rok (poz. 4 - rok terminu zapłaty)"), QString::number(request.Year + 1));
    data.AddPair(QString::fromUtf8("Urząd skarbowy (kod)"), request.Taxpayer.TaxOfficeCode);
    data.AddPair(QString::fromUtf8("Termin złożenia i zapłaty"), FormatDateDots(request.Deadline));
    if (file.Id != 0) {
        data.AddPair(QStringLiteral("Plik"), file.FileName);
        data.AddPair(QStringLiteral("Stan"), file.StateText());
        if (!file.ReferenceNumber.isEmpty())
            data.AddPair(QStringLiteral("Numer referencyjny"), file.ReferenceNumber);
        if (file.SentAt.isValid())
            data.AddPair(QString::fromUtf8("Wysłano"), FormatDateTimeDots(file.SentAt));
    }
    AddPrintSection(doc, data);

    TPrintSection calc = TPrintSection::Make(QString::fromUtf8("Obliczenie wysokości daniny solidarnościowej"));
    calc.AddColumn(QStringLiteral("Poz."), 6, paLeft);
    calc.AddColumn(QStringLiteral("Opis"), 60, paLeft);
    calc.AddColumn(QString::fromUtf8("Kwota (zł)"), 18, paRight);
    // The caption of row 25 adds its own percent sign, so the last character of the formatted rate
    // is cut: 4% becomes 4 and is not printed with two signs.
    QString rate = FormatPercentPl(c.Rates.Rate);
    rate.chop(1);
    // Captions refer to other rows by position, as row 25 does to 24, so a changed number has to
    // be changed in the texts and in the test for row 27 below too.
    const std::vector<std::tuple<const char*, QString, Money>> rows = {
        {"20", QString::fromUtf8("Łączne dochody (art. 27 ust. 1, 9 i 9a, art. 30b, 30c i 30f ustawy o PIT)"), c.Income},
        {"21", QString::fromUtf8("Składki z art. 26 ust. 1 pkt 2 i 2a oraz składki zdrowotne z art. 30c ust. 2 pkt 2"),
         c.Contributions},
        {"22", QString::fromUtf8("Kwoty, o których mowa w art. 30f ust. 5"), c.CfcDeduction},
        {"23", QString::fromUtf8("Dochody po pomniejszeniach"), c.IncomeAfter},
        {"24", Format("Podstawa obliczenia daniny (poz. 23 - %s, pełne złote)", Zl(c.Rates.Threshold)), c.Base},
        {"25", Format("Danina solidarnościowa (%s%% poz. 24)", rate), c.Levy},
        {"26", QString::fromUtf8("Podatek zapłacony za granicą"), c.ForeignTax},
        {"27", QString::fromUtf8("Należna danina solidarnościowa - do zapłaty (pełne złote)"), c.ToPay},
    };
    for (const auto& [position, caption, amount] : rows)
        calc.AddRow({QString::fromLatin1(position), caption, FormatAmount(amount)},
                    QString::fromLatin1(position) == QStringLiteral("27"));
    // The description of the business income is the one made by Prepare, also when the amounts
    // above come from a stored file.
    calc.Notes = QString::fromUtf8("Dochód z działalności: ") + request.BusinessSource +
                 QString::fromUtf8(" Podstawy daniny nie pomniejszają straty z lat ubiegłych ani ulgi; przychody z "
                                   "ryczałtu i karty podatkowej nie wchodzą do daniny.");
    AddPrintSection(doc, calc);
    return doc;
}

} // namespace vendaro
