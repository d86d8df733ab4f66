#include "windows/ledger/LedgerArea.h"

#include "base/Format.h"
#include "core/schemas/XmlSchemaRepository.h"
#include "core/schemas/XmlSchemaValidator.h"
#include "ledger/booksyear/BooksYearRepository.h"
#include "ledger/feeds/LedgerFeeds.h"
#include "ledger/jpk/JpkIncome.h"
#include "ledger/jpk/JpkIncomeRepository.h"
#include "ledger/links/InventoryStock.h"
#include "ledger/model/LedgerSchema.h"
#include "ledger/otherrevenue/OtherRevenueRepository.h"
#include "ledger/purchases/PurchaseLedgerLinks.h"
#include "ledger/repository/LedgerRepository.h"
#include "platform/db/DbConnection.h"
#include "tax/opening/OpeningBalanceRepository.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppMdi.h"
#include "ui/main/MainCommands.h"
#include "ui/main/MainHost.h"
#include "ui/main/MainRegistry.h"
#include "ui/main/AppSession.h"
#include "ui/main/MainRibbonLayout.h"
#include "windows/ledger/JpkIncomeForm.h"
#include "windows/ledger/LedgerEntryForm.h"
#include "windows/ledger/LedgerForm.h"
#include "windows/ledger/LedgerSourceOpener.h"
#include "windows/ledger/OtherRevenuesForm.h"
#include "windows/taxsettings/TaxSettingsArea.h"

namespace vendaro {

TMainCommand MakeOtherRevenuesCommand()
{
    TMainCommand command = MainCommandTemplate(QStringLiteral("OtherRevenues"));
    command.Title = QStringLiteral("Pozostałe przychody");
    command.Icon = aiBilling;
    command.Hint = QStringLiteral("Przychody bez VAT wybranej firmy: odszkodowania, ubezpieczenia, dotacje, odsetki - "
                                  "dowody PP, w KPiR w kolumnie „pozostałe przychody”");
    command.NeedsCompany = true;
    command.CompanyMessage = QStringLiteral("Wybierz firmę - pozostałe przychody dotyczą wybranej firmy.");
    command.Preconditions = [](TMainCommandContext& context) {
        const TCompany& company = context.Host.CurrentCompany();
        if (IsBusinessKind(company.Kind))
            return true;
        ShowInfo(Format("%s prowadzi ewidencję przychodów bez rozliczeń z urzędem skarbowym - pozostałe przychody jej "
                        "nie dotyczą.",
                        company.ShortName),
                 QStringLiteral("Pozostałe przychody"));
        return false;
    };
    command.SupportsProvider = [](const QString& provider) {
        return TOtherRevenueRepository::IsSupportedProvider(provider);
    };
    command.ProviderMessage = QStringLiteral("Pozostałe przychody są obsługiwane w bazach SQL Server i SQLite.");
    command.CreateWindow = [](TMainCommandContext& context) -> QWidget* {
        TDbConnection* connection = context.Host.Connection();
        const TCompany company = context.Host.CurrentCompany();
        auto form = std::make_unique<TfrmOtherRevenues>();
        auto revenues = std::make_shared<TOtherRevenueRepository>(connection);
        revenues->CreateSchema();
        TAppMdi::LinkObject(form.get(), std::shared_ptr<void>(revenues));
        auto ledger = std::make_shared<TLedgerRepository>(connection);
        TAppMdi::LinkObject(form.get(), std::shared_ptr<void>(ledger));
        const int companyId = company.Id;
        TLedgerRepository* book = ledger.get();
        form->FLedgerRevenues = [book, companyId](int year) {
            return book->SchemaExists() ? book->ManualOtherRevenues(companyId, year) : TLedgerEntryArray();
        };
        form->Initialize(revenues.get(), company, context.CanEdit);
        return form.release();
    };
    return command;
}

TMainCommand MakeLedgerCommand()
{
    TMainCommand command = MainCommandTemplate(QStringLiteral("Ledger"));
    command.Title = QStringLiteral("KPiR");
    command.Icon = aiBilling;
    command.Hint = QStringLiteral("Podatkowa księga przychodów i rozchodów albo ewidencja przychodów wybranej firmy: "
                                  "księgowanie miesięcy, zapisy, zamykanie miesięcy, wydruki");
    command.NeedsCompany = true;
    command.CompanyMessage = QStringLiteral("Wybierz firmę - KPiR i ewidencja przychodów dotyczą wybranej firmy.");
    // Hidden for a company that keeps full books.
    command.Condition = BooksModeCondition(&TMainBooksMode::Ledger);
    command.Preconditions = [](TMainCommandContext& context) {
        const TCompany& company = context.Host.CurrentCompany();
        if (IsBusinessKind(company.Kind))
            return true;
        ShowInfo(Format("%s prowadzi ewidencję przychodów bez rozliczeń z urzędem skarbowym - KPiR jej nie dotyczy.",
                        company.ShortName),
                 QStringLiteral("KPiR"));
        return false;
    };
    command.SupportsProvider = [](const QString& provider) { return TLedgerRepository::IsSupportedProvider(provider); };
    command.ProviderMessage = QStringLiteral("KPiR jest obsługiwana w bazach SQL Server i SQLite.");
    command.CreateWindow = [](TMainCommandContext& context) -> QWidget* {
        TMainHost* host = &context.Host;
        const TCompany company = host->CurrentCompany();
        const TUser& user = host->CurrentUser();
        auto ledger = std::make_shared<TLedgerRepository>(host->Connection());
        ledger->CreateSchema();
        const bool canDelete = user.HasPermission(QStringLiteral("LEDGER"), upDelete);
        auto form = std::make_unique<TfrmLedger>(nullptr, ledger.get(), company, user, context.CanEdit, canDelete);
        TAppMdi::LinkObject(form.get(), std::shared_ptr<void>(ledger));
        // The income JPK files are validated against the session's schemas
        // while the window lives.
        std::shared_ptr<TXmlSchemaValidator> validator;
        if (const TAppSession* session = host->Session())
            if (TXmlSchemaRepository* schemas = session->Service<TXmlSchemaRepository>()) {
                validator = std::make_shared<TXmlSchemaValidator>(schemas);
                TAppMdi::LinkObject(form.get(), std::shared_ptr<void>(validator));
            }
        form->EntryEditor = [book = ledger.get(), login = user.Login, canEdit = context.CanEdit,
                             window = form.get()](TLedgerEntry& entry) {
            return TfrmLedgerEntry::Execute(book, entry, login, canEdit, window->EditorScans());
        };
        form->Scans = TfrmLedgerEntry::LedgerEntryScans(company.Id);
        // The income JPK files of the year shown, validated against the
        // session's schemas (else the program's schema store on the ledger's
        // connection), with the click's rights and the send level.
        form->SetJpkProc([book = ledger.get(), validator, company, login = user.Login, canEdit = context.CanEdit,
                          canDelete, canSend = user.HasPermission(QStringLiteral("LEDGER"), upSend)](int year) {
            if (validator) {
                TfrmJpkIncome::Execute(book, validator.get(), company, year, login, canEdit, canDelete, canSend);
                return;
            }
            TXmlSchemaRepository schemas(&book->Connection());
            schemas.CreateSchema();
            const TXmlSchemaValidator own(&schemas);
            TfrmJpkIncome::Execute(book, &own, company, year, login, canEdit, canDelete, canSend);
        });
        form->SetDocumentViewer(
            [host, book = ledger.get()](const TLedgerEntry& entry) { return OpenLedgerSource(*host, book, entry); });
        if (const auto& depreciation = Provider<LedgerDepreciationWindowsProvider>()) {
            if (depreciation->Show)
                form->DepreciationViewer = [host, depreciation](int year, int month) {
                    depreciation->Show(*host, year, month);
                };
            if (depreciation->ShowWithEntry)
                form->DepreciationEntryViewer = [host, depreciation](int year, int month,
                                                                     const std::function<bool()>& editor) {
                    depreciation->ShowWithEntry(*host, year, month, editor);
                };
        }
        return form.release();
    };
    return command;
}

void RegisterLedgerCommands(TMainRegistry& registry)
{
    registry.Commands.Add(MakeLedgerCommand());
    registry.Commands.Add(MakeOtherRevenuesCommand());
    registry.Commands.Add(MakeYearSummaryCommand());
    // The purchase window's "Aktualizuj KPiR" and the revert of a purchase's
    // approval reach the KPiR through the purchase module's slots.
    registry.Hooks.Add({QStringLiteral("PurchaseLedgerLinks"), [](TMainHost&) { InstallPurchaseLedgerLinks(); }, {}, {},
                        &RemovePurchaseLedgerLinks});
}

void RegisterLedgerArea(TAppAreas& areas)
{
    // "Ksiega", "EwidencjaRoku" and "PozostalePrzychody", after "Firmy" whose
    // company table their tables refer to; the start-up migration runs them.
    RegisterLedgerMigrations();
    RegisterBooksYearMigrations();
    RegisterOtherRevenueMigrations();
    // "JPKDochodowe", after "Wlasciciele": each income JPK file belongs to an owner.
    RegisterJpkIncomeMigrations();
    // The tax settings' tab "Rodzaj ewidencji": a new repository per call over
    // the caller's connection, nothing of the session kept.
    FillProvider<TaxSettingsBooksProvider>([](TDbConnection& connection) -> std::shared_ptr<IJdgBooksYearRepository> {
        if (!TJdgBooksYearRepository::IsSupportedProvider(connection.ProviderName()))
            return nullptr;
        return std::make_shared<TJdgBooksYearRepository>(&connection);
    });
    // The opening data (transition day, KPiR state carried in) are kept by
    // the tax area below the ledger, so the ledger fills its own feed from
    // that store; a database without the tables answers "none".
    auto opening = std::make_shared<TLedgerOpeningFeed>();
    opening->TransitionDate = [](TDbConnection& connection, int companyId) {
        TOpeningBalance balance;
        return TOpeningBalanceRepository(&connection).Find(companyId, balance) ? balance.TransitionDate : QDate();
    };
    opening->FindLedgerOpening = [](TDbConnection& connection, int companyId, TLedgerOpening& record) {
        return TOpeningBalanceRepository(&connection).FindLedgerOpening(companyId, record);
    };
    FillProvider<LedgerOpeningFeedProvider>(std::shared_ptr<const TLedgerOpeningFeed>(std::move(opening)));
    // The schemas of the JPK files written from the ledger.
    RegisterJpkIncomeSchemas();
    areas.AddMainWindowParts(&RegisterLedgerCommands);
    areas.AddMainWindowParts(&RegisterInventoryStockLink);
    // The feeds of the modules after the ledger, each filled by its own module
    // (the opening feed above by the ledger itself).
    areas.UsesProviders<LedgerOpeningFeedProvider, LedgerAssetsFeedProvider, LedgerFiscalFeedProvider,
                        LedgerContractsFeedProvider, LedgerPayrollFeedProvider, LedgerOwnerZusFeedProvider,
                        LedgerTripsFeedProvider, InventoryStockSourceProvider>();
    // The windows of later modules that the KPiR window opens.
    areas.UsesProviders<LedgerDepreciationWindowsProvider, LedgerFiscalReportViewerProvider,
                        LedgerAssetDisposalViewerProvider, LedgerZusPaymentViewerProvider>();
}

} // namespace vendaro
