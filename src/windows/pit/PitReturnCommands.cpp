/*
 * Builds two main window commands for the yearly tax papers of a company's owner: the annual PIT
 * return, run as a modal window, and the solidarity levy, whose window is returned to the caller.
 * Both first turn away a company that is not of a business kind. They then take the database
 * connection, give the store behind the window the session's rates and have it create its schema
 * before the form works with it. The forms receive plain pointers, so what those point to must
 * live as long as the window.
 */
#include "windows/pit/PitReturnCommands.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "core/schemas/XmlSchemaRepository.h"
#include "core/schemas/XmlSchemaValidator.h"
#include "masterdata/indicators/IndicatorService.h"
#include "tax/pitreturns/PitReturnRepository.h"
#include "tax/pitreturns/PitReturnService.h"
#include "tax/pitreturns/SolidarityLevyService.h"
#include "ui/framework/AppMdi.h"
#include "ui/framework/AppDialog.h"
#include "ui/main/AppSession.h"
#include "ui/main/MainHost.h"
#include "ui/main/MainRibbonLayout.h"
#include "windows/pitreturns/PitReturnForm.h"
#include "windows/pitreturns/SolidarityLevyForm.h"

#include <memory>

namespace vendaro {

namespace {

// Rights for both commands are looked up under the key of the advances window. The levy has its
// own window key, "DSF", but its right to send is still read from here.
const QString kPitAdvancesKey = QStringLiteral("PIT_ADVANCES");

// The information dialog that turns a revenue-records company away.
bool RefuseRevenueRecords(TMainCommandContext& context, const QString& feature, const QString& title)
{
    const TCompany& company = context.Host.CurrentCompany();
    // True means the command may go on; false comes after the dialog has told the user why not.
    // The callers return this value unchanged as their precondition.
    if (IsBusinessKind(company.Kind))
        return true;
    ShowInfo(Format("%s prowadzi ewidencję przychodów bez rozliczeń z urzędem skarbowym - %s z działalności jej nie "
                    "dotyczy.",
                    company.ShortName, feature),
             title);
    return false;
}

// The value of a statutory rate or indicator on a day, from the session's indicators.
TZusRateFunc IndicatorLookup(TMainHost& host)
{
    TAppSession* session = host.Session();
    TIndicatorService* indicators = session ? session->Service<TIndicatorService>() : nullptr;
    // Without a session or its indicator service the result is an empty function, so a receiver
    // has to test it before a call. The lambda holds the plain service pointer and must not
    // outlive that service.
    if (!indicators)
        return {};
    return [indicators](const QString& key, const QDate& day) { return indicators->GetValue(key, day); };
}

TXmlSchemaRepository* SessionSchemas(TMainHost& host)
{
    TAppSession* session = host.Session();
    return session ? session->Service<TXmlSchemaRepository>() : nullptr;
}

} // namespace

TMainCommand MakePitReturnCommand()
{
    const QString title = QStringLiteral("Zeznanie PIT");
    TMainCommand command = MainCommandTemplate(QStringLiteral("PitReturn"));
    command.Title = title;
    command.Icon = aiBilling;
    command.Hint = QStringLiteral("Roczne zeznanie PIT właściciela wybranej firmy: dane, sprawdzenie, plik XML, "
                                  "wydruk kontrolny i wysyłka przez e-Deklaracje");
    command.NeedsCompany = true;
    command.CompanyMessage = QStringLiteral("Wybierz firmę - zeznanie roczne dotyczy właścicieli wybranej firmy.");
    command.Preconditions = [title](TMainCommandContext& context) {
        return RefuseRevenueRecords(context, QStringLiteral("zeznanie PIT"), title);
    };
    command.Execute = [](TMainCommandContext& context) {
        TMainHost& host = context.Host;
        TDbConnection* connection = host.Connection();
        if (!connection)
            return;
        const TUser& user = host.CurrentUser();
        // Either right is enough to edit: a user with upAdd alone gets the same canEdit as one
        // with upEdit.
        const bool canEdit =
            user.HasPermission(kPitAdvancesKey, upAdd) || user.HasPermission(kPitAdvancesKey, upEdit);
        const bool canSend = user.HasPermission(kPitAdvancesKey, upSend);
        // Freed in reverse order when the window closes or fails.
        TPitReturnRepository repository(connection);
        repository.SetRateFunc(IndicatorLookup(host));
        repository.CreateSchema();
        std::unique_ptr<TXmlSchemaValidator> validator;
        std::unique_ptr<TPitReturnService> service;
        // Checking against schemas and the return service both depend on the session's schema
        // repository. Without it both pointers stay null and the window is opened with null for
        // each.
        if (TXmlSchemaRepository* schemas = SessionSchemas(host)) {
            validator = std::make_unique<TXmlSchemaValidator>(schemas);
            service = std::make_unique<TPitReturnService>(&repository, validator.get());
        }
        TfrmPitReturn::Execute(&repository, validator.get(), host.CurrentCompany(), Clock::Today().year(),
                               user.Login, canEdit, service.get(), canSend);
    };
    return command;
}

TMainCommand MakeSolidarityLevyCommand()
{
    const QString title = QStringLiteral("Danina solidarnościowa");
    TMainCommand command = MainCommandTemplate(QStringLiteral("SolidarityLevy"));
    command.Title = title;
    command.Icon = aiBilling;
    command.Hint = QStringLiteral("Deklaracja DSF-1 właściciela wybranej firmy: dochody, obliczenie daniny, plik i "
                                  "wysyłka przez e-Deklaracje");
    command.WindowKey = QStringLiteral("DSF");
    command.BringOpenWindowFirst = true;
    command.NeedsCompany = true;
    command.CompanyMessage = QStringLiteral("Wybierz firmę - danina solidarnościowa dotyczy właścicieli wybranej firmy.");
    command.Preconditions = [title](TMainCommandContext& context) {
        return RefuseRevenueRecords(context, QStringLiteral("danina solidarnościowa"), title);
    };
    command.CreateWindow = [](TMainCommandContext& context) -> QWidget* {
        TMainHost& host = context.Host;
        TDbConnection* connection = host.Connection();
        if (!connection)
            return nullptr;
        const TUser& user = host.CurrentUser();
        auto form = std::make_unique<TfrmSolidarityLevy>(nullptr);
        auto service = std::make_shared<TSolidarityLevyService>(connection);
        // The form works with the plain pointer given to Initialize, so a share of the service is
        // linked to the form. The local shared_ptr ends with this function, while the window stays
        // open.
        TAppMdi::LinkObject(form.get(), std::shared_ptr<void>(service));
        service->SetRateFunc(IndicatorLookup(host));
        service->CreateSchema();
        form->Initialize(service.get(), host.CurrentCompany(), user.Login, context.CanEdit, 0, 0);
        form->SetCanSend(user.HasPermission(kPitAdvancesKey, upSend));
        // Until this point the unique_ptr frees the form if a step throws; from here the caller
        // owns it.
        return form.release();
    };
    return command;
}

} // namespace vendaro
