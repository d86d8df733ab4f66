/*
 * Opens the fixed-asset register and single asset cards from the main window, and turns purchase
 * invoice lines into new cards. Each entry point builds its own asset store on the host's
 * connection through one helper, which configures it and creates its schema before use. The
 * register window holds its stores by raw pointer, so they are linked to the window to live as
 * long as it does, while the card functions keep theirs in a local variable until the editor
 * returns. A card made from a purchase is first filled from the invoice, then numbered, then
 * edited by the user, and an open register is reloaded at the end.
 */
#include "windows/assets/FixedAssetsCommand.h"


#include "assets/FixedAssetRepository.h"
#include "base/Clock.h"
#include "base/Exceptions.h"
#include "base/Format.h"
#include "core/Logger.h"
#include "masterdata/rates/ExchangeRateService.h"
#include "purchases/invoices/Purchase.h"
#include "tax/vatregister/VatRegisterRepository.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppMdi.h"
#include "ui/main/AppSession.h"
#include "ui/main/MainHost.h"
#include "ui/main/MainRegistry.h"
#include "ui/main/MainRibbonLayout.h"
#include "windows/assets/DeMinimisCommand.h"
#include "windows/assets/FixedAssetForm.h"
#include "windows/assets/FixedAssetsArea.h"
#include "windows/assets/FixedAssetsForm.h"

#include <memory>

namespace vendaro {

namespace {

const QString kTitle = QStringLiteral("Środki trwałe");

// With `tell` set, a company of another kind also gets a message saying why the register does not
// apply to it.
bool IsBusiness(TMainHost& host, bool tell)
{
    const TCompany& company = host.CurrentCompany();
    if (company.Kind == ckBusiness)
        return true;
    if (tell)
        ShowInfo(Format("%s prowadzi ewidencję przychodów bez rozliczeń z urzędem skarbowym - ewidencja środków "
                        "trwałych jej nie dotyczy.",
                        company.ShortName),
                 kTitle);
    return false;
}

// An asset store of the session's connection, configured as every window of the register needs it.
std::shared_ptr<TFixedAssetRepository> NewAssetStore(TMainHost& host)
{
    auto repository = std::make_shared<TFixedAssetRepository>(host.Connection());
    // Without a session the store is still usable here, but gets neither the schema store nor the
    // de minimis limit function.
    if (const TAppSession* session = host.Session())
        ConfigureFixedAssetRepository(*session, *repository);
    repository->CreateSchema();
    return repository;
}

} // namespace

TMainCommand MakeFixedAssetsCommand()
{
    TMainCommand command = MainCommandTemplate(QStringLiteral("FixedAssets"));
    command.WindowKey = kFixedAssetsWindowKey;
    command.Hint = QStringLiteral("Ewidencja środków trwałych i WNiP: karty, plany amortyzacji, odpisy miesięczne, "
                                  "zbycie i likwidacja, korekty VAT, druki OT i LT");
    command.Icon = aiBilling;
    command.Title = kTitle;
    command.BringOpenWindowFirst = true;
    command.NeedsCompany = true;
    command.CompanyMessage = QStringLiteral("Wybierz firmę - ewidencja środków trwałych dotyczy wybranej firmy.");
    command.Preconditions = [](TMainCommandContext& context) { return IsBusiness(context.Host, true); };
    command.CreateWindow = [](TMainCommandContext& context) -> QWidget* {
        TMainHost& host = context.Host;
        const TUser& user = host.CurrentUser();
        std::shared_ptr<TFixedAssetRepository> repository = NewAssetStore(host);
        // The rights and the company are taken at the click; an open window keeps them.
        auto form = std::make_unique<TfrmFixedAssets>(nullptr, repository.get(), host.CurrentCompany(), user,
                                                      context.CanEdit);
        // The form has only the raw pointer; without this link the store would be destroyed when
        // the lambda returns.
        TAppMdi::LinkObject(form.get(), std::shared_ptr<void>(repository));
        // The VAT register store is made only for a user who may edit both here and in the VAT
        // register, and only on a supported database provider.
        if (context.CanEdit && TVatRegisterRepository::IsSupportedProvider(host.ProviderName())
            && user.HasPermission(QStringLiteral("JPK_VAT"), upEdit)) {
            auto vatRegister = std::make_shared<TVatRegisterRepository>(host.Connection());
            vatRegister->CreateSchema();
            // These members may be set after construction, because the form's default handlers
            // read them when they are called, not when they are created.
            form->VatRegister = vatRegister.get();
            TAppMdi::LinkObject(form.get(), std::shared_ptr<void>(vatRegister));
        }
        // The invoicing of an asset sale comes with the module that builds it.
        if (context.CanEdit && user.HasPermission(QStringLiteral("INVOICES"), upAdd))
            if (const TFixedAssetSaleInvoiceFunc& invoicing = Provider<FixedAssetSaleInvoicingProvider>())
                form->SaleInvoicing = invoicing;
        form->EuroRate = DeMinimisEuroRate(host);
        // Until this point the unique pointer destroys the form if a step above throws; now the
        // caller takes it over.
        return form.release();
    };
    return command;
}

// Returns false without a connection, a chosen company or a business company; only the last of
// these shows a message here.
bool OpenFixedAssetCard(TMainHost& host, int cardId)
{
    if (!host.Connection() || !host.HasCompany() || !IsBusiness(host, true))
        return false;
    std::shared_ptr<TFixedAssetRepository> repository = NewAssetStore(host);
    TFixedAsset card;
    if (!repository->FindById(cardId, card)) {
        ShowError(QStringLiteral("Karta środka trwałego nie istnieje - mogła zostać usunięta."), kTitle);
        return false;
    }
    TfrmFixedAsset::Execute(repository.get(), card, host.CurrentCompany(), host.CurrentUser(), false);
    return true;
}

TFixedAsset NewAssetCardFromPurchaseLine(const TPurchaseInvoice& invoice, int lineIndex, const QDate& day)
{
    // The index is checked before the line is read, so an index outside the list ends in the same
    // exception as a line of another use.
    if (lineIndex < 0 || lineIndex >= invoice.Lines.size() || !IsAssetLineUse(invoice.Lines[lineIndex].Use))
        throw EPurchaseError(QStringLiteral("Kartę tworzy się z pozycji faktury o przeznaczeniu „środek trwały” albo "
                                            "„wartość niematerialna i prawna”."));
    // The amounts in złoty as the invoice's own rules give them.
    TPurchaseInvoice normalized = invoice;
    // Works on a copy, so the caller's invoice is not changed. The line's name, use and VAT come
    // from this copy, the other values from the invoice itself.
    NormalizePurchaseInvoice(normalized);
    const TPurchaseLine& line = normalized.Lines[lineIndex];
    TFixedAsset card = TFixedAsset::New(invoice.CompanyId, line.Use == pluIntangible ? fakIntangible : fakTangible, day);
    card.Name = line.Name.trimmed();
    card.AcquisitionDate = invoice.IssueDate;
    card.Document = invoice.Number.trimmed();
    card.PurchaseInvoiceId = invoice.Id;
    card.InitialValue = invoice.AssetLineValue(lineIndex);
    card.InputVat = line.VatPln;
    card.VatDeductionPercent = Money::FromInt(invoice.LineVatDeductionPercent(lineIndex));
    card.VatProportion = invoice.LineVatProportion(lineIndex);
    // Only a tangible asset can be linked to a vehicle; an intangible gets 0, meaning no link.
    card.VehicleId = card.Kind == fakTangible ? invoice.LineVehicleId(lineIndex) : 0;
    // A negative project id is stored as 0, so -1 becomes 0.
    card.ProjectId = std::max(0, invoice.LineProjectId(lineIndex));
    return card;
}

// `cardId` is zeroed first, so it stays 0 when the user cancels or an exception is thrown. An
// unsuitable line raises EPurchaseError before any window opens.
bool CreateAssetCardFromPurchase(TMainHost& host, const TPurchaseInvoice& invoice, int lineIndex, int& cardId)
{
    cardId = 0;
    std::shared_ptr<TFixedAssetRepository> repository = NewAssetStore(host);
    const TCompany company = host.CurrentCompany();
    const TUser user = host.CurrentUser();
    TFixedAsset card = NewAssetCardFromPurchaseLine(invoice, lineIndex, Clock::Today());
    card.CompanyId = company.Id;
    // The number depends on the company, the kind and the entry year, so all three must be set on
    // the card before it is asked for.
    card.InventoryNumber = repository->NextInventoryNumber(company.Id, card.Kind, card.EntryDate.year());
    if (!TfrmFixedAsset::Execute(repository.get(), card, company, user, true))
        return false;
    cardId = card.Id;
    LogInfoFmt(QStringLiteral("Użytkownik %s utworzył kartę %s z faktury zakupu %s (pozycja %d)."), user.Login,
               card.Caption(), invoice.Number, invoice.Lines[lineIndex].Position);
    // When the register window is not open the cast gives null and there is nothing to reload;
    // otherwise the new card gets the focus.
    if (auto* list = qobject_cast<TfrmFixedAssets*>(TAppMdi::Find(kFixedAssetsWindowKey)))
        list->LoadAssets(cardId);
    return true;
}

void RegisterFixedAssetsMainWindowParts(TMainRegistry& registry)
{
    registry.Commands.Add(MakeFixedAssetsCommand());
}

} // namespace vendaro
