#include "windows/pit/PitArea.h"

#include "base/Format.h"
#include "masterdata/indicators/IndicatorService.h"
#include "tax/pit/PitAdvanceRepository.h"
#include "tax/pit/PitAdvanceSchema.h"
#include "tax/pit/PitResearch.h"
#include "tax/pitreturns/PitReturnRepository.h"
#include "tax/pitreturns/PitReturnService.h"
#include "tax/pitreturns/SolidarityLevyRepository.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppMdi.h"
#include "ui/main/AppSession.h"
#include "ui/main/MainHost.h"
#include "ui/main/MainRegistry.h"
#include "ui/main/MainRibbonLayout.h"
#include "windows/pit/PitReturnCommands.h"
#include "windows/pitreturns/PitAdvancesForm.h"
#include "windows/transfers/TransfersArea.h"

namespace vendaro {

namespace {

const QString kPitAdvancesTitle = QStringLiteral("Zaliczki PIT");

void RegisterPitCommands(TMainRegistry& registry)
{
    registry.Commands.Add(MakePitAdvancesCommand());
    registry.Commands.Add(MakePitReturnCommand());
    registry.Commands.Add(MakeSolidarityLevyCommand());
}

} // namespace

TMainCommand MakePitAdvancesCommand()
{
    TMainCommand command = MainCommandTemplate(QStringLiteral("PitAdvances"));
    command.Title = kPitAdvancesTitle;
    command.Icon = aiBilling;
    command.Hint = QStringLiteral("Miesięczne lub kwartalne zaliczki na podatek dochodowy właścicieli wybranej firmy: "
                                  "obliczenie, zatwierdzenie, zapłata i przelew");
    command.WindowKey = QStringLiteral("PIT_ADVANCES");
    command.NeedsCompany = true;
    command.CompanyMessage = QStringLiteral("Wybierz firmę - zaliczki PIT dotyczą właścicieli wybranej firmy.");
    command.Preconditions = [](TMainCommandContext& context) {
        const TCompany& company = context.Host.CurrentCompany();
        if (IsBusinessKind(company.Kind))
            return true;
        ShowInfo(Format("%s prowadzi ewidencję przychodów bez rozliczeń z urzędem skarbowym - zaliczki PIT jej nie "
                        "dotyczą.",
                        company.ShortName),
                 kPitAdvancesTitle);
        return false;
    };
    command.CreateWindow = [](TMainCommandContext& context) -> QWidget* {
        auto repository = std::make_shared<TPitAdvanceRepository>(context.Host.Connection());
        // The statutory rates of the year from the session's indicators.
        TAppSession* session = context.Host.Session();
        if (TIndicatorService* indicators = session ? session->Service<TIndicatorService>() : nullptr)
            repository->SetRateFunc(
                [indicators](const QString& key, const QDate& day) { return indicators->GetValue(key, day); });
        repository->CreateSchema();
        auto form = std::make_unique<TfrmPitAdvances>(nullptr, repository.get(), context.Host.CurrentCompany(),
                                                      context.Host.CurrentUser(), context.CanEdit);
        // Both only with the session's transfer service and the right to add transfers.
        form->NewTransferFunc = TransferNewFunc(context.Host);
        form->SetTransferProc(TransferEditProc(context.Host));
        form->IsPreviousProgram = &TPitAdvanceRepository::IsPreviousProgram;
        TAppMdi::LinkObject(form.get(), std::shared_ptr<void>(repository));
        return form.release();
    };
    return command;
}

void RegisterPitArea(TAppAreas& areas)
{
    // Not deferred: the start brings the table up to date with the others.
    RegisterPitAdvanceMigrations();
    // The annual returns and the solidarity levy, not deferred either.
    RegisterPitReturnMigrations();
    RegisterSolidarityLevyMigrations();
    // The official forms, once their schema files are in the program's tree.
    RegisterPitReturnSchemas();
    RegisterSolidarityLevySchemas();
    // The annual settlement's B+R relief and IP Box, filled by the research module.
    areas.UsesProviders<PitResearchServiceProvider>();
    areas.AddMainWindowParts(&RegisterPitCommands);
}

} // namespace vendaro
