/*
 * Keeps the contractor services the main window needs: the registry, the check history and the
 * repository, each made on first use from the host's connection, session and company. With them it
 * sets up the contractor editor and fills the hooks through which other windows create or open a
 * contractor. FCompanyId remembers which company the objects belong to. After a switch
 * CompanyMayHaveChanged must run before the accessors are used again, since they return a cached
 * object without comparing companies; a new session goes through SessionBound.
 */
#include "windows/contractors/ContractorMainObjects.h"

#include "base/Format.h"
#include "core/Logger.h"
#include "masterdata/contractors/ContractorCheckHistory.h"
#include "masterdata/contractors/ContractorRepository.h"
#include "masterdata/registries/OnlineRegistryService.h"
#include "masterdata/whitelist/WhiteListService.h"
#include "ui/framework/AppMdi.h"
#include "ui/main/AppSession.h"
#include "ui/main/MainHost.h"
#include "windows/contractors/ContractorsForm.h"

namespace vendaro {

namespace {

// A local static, so the holder is built on first use and not during program start-up.
std::unique_ptr<TContractorMainObjects>& CurrentObjects()
{
    static std::unique_ptr<TContractorMainObjects> objects;
    return objects;
}

} // namespace

TContractorMainObjects::TContractorMainObjects(TMainHost& host) : FHost(host) {}

TContractorMainObjects::~TContractorMainObjects()
{
    // The registry points at the repository and the history: it goes first.
    FContractorRegistry.reset();
    FCheckHistory.reset();
    FContractors.reset();
}

TContractorMainObjects* TContractorMainObjects::Current() { return CurrentObjects().get(); }

// Destroys the previous instance, so pointers obtained from Current() end here; passing null just
// clears it.
void TContractorMainObjects::SetCurrent(std::unique_ptr<TContractorMainObjects> objects)
{
    CurrentObjects() = std::move(objects);
}

TDbConnection* TContractorMainObjects::Connection() const { return FHost.Connection(); }

// Asks for more than the host does: the connection must exist too, which lets CheckHistory
// dereference it after this test.
bool TContractorMainObjects::HasCompany() const { return Connection() && FHost.HasCompany(); }

// The registry is made once, but its company, user, history and rights are set again on each call.
// Call this right before use instead of keeping the reference across a change of user or company.
TContractorRegistry& TContractorMainObjects::ContractorRegistry()
{
    TAppSession* session = FHost.Session();
    if (!FContractorRegistry)
        FContractorRegistry
            = std::make_unique<TContractorRegistry>(session ? session->Service<TOnlineRegistryService>() : nullptr);
    const QString login = FHost.CurrentUser().Login;
    FContractorRegistry->SetRequesterNip(FHost.HasCompany() ? FHost.CurrentCompany().Nip : QString());
    TWhiteListService* whiteList = session ? session->Service<TWhiteListService>() : nullptr;
    if (whiteList)
        whiteList->SetCurrentUser(login);
    FContractorRegistry->SetWhiteList(whiteList);
    FContractorRegistry->SetHistory(CheckHistory());
    FContractorRegistry->SetUserName(login);
    // ContractorRepository() throws without a company, hence the test before taking its address.
    FContractorRegistry->SetContractors(HasCompany() ? &ContractorRepository() : nullptr);
    // A check is handed only to the companies where this user may change contractors.
    if (TDbConnection* connection = Connection()) {
        const TUser user = FHost.CurrentUser();
        FContractorRegistry->SetShareRight(ContractorEditRight(*connection, user));
    } else {
        // Clears a right left over from an earlier call, when there was a connection.
        FContractorRegistry->SetShareRight({});
    }
    return *FContractorRegistry;
}

// Returns null without a company or when the schema can't be created, so callers must accept null.
// A failure is logged but not remembered, and the next call tries again.
TContractorCheckHistory* TContractorMainObjects::CheckHistory()
{
    if (!FCheckHistory && HasCompany()) {
        try {
            auto history = std::make_unique<TContractorCheckHistory>(*Connection(), FHost.CurrentCompany().Id);
            history->CreateSchema();
            // Kept only once the schema exists; a half-prepared history is destroyed with the
            // local pointer.
            FCheckHistory = std::move(history);
        } catch (const std::exception& e) {
            LogWarning(QStringLiteral("Historia sprawdzeń VAT niedostępna: ") + ExceptionText(e));
            return nullptr;
        }
    }
    return FCheckHistory.get();
}

// Throws EContractorError when there is no connection or company, so it can return a reference.
// The reference is valid until FreeCompanyObjects.
TContractorRepository& TContractorMainObjects::ContractorRepository()
{
    if (FContractors)
        return *FContractors;
    if (!Connection())
        throw EContractorError(QStringLiteral("Brak połączenia z bazą danych."));
    if (!FHost.HasCompany())
        throw EContractorError(kContractorsNeedCompanyText);
    FContractors = std::make_unique<TContractorRepository>(*Connection(), FHost.CurrentCompany().Id);
    FCompanyId = FHost.CurrentCompany().Id;
    return *FContractors;
}

// Reports failure through saved and message instead of throwing. The repository is fetched inside
// the try, so a lost connection or a missing company is reported the same way.
void TContractorMainObjects::SaveContractor(TContractor& contractor, QString& message, bool& saved)
{
    try {
        ContractorRepository().Save(contractor, QString());
        saved = true;
        message = kContractorSavedText;
        LogInfo(Format(QStringLiteral("Użytkownik %s zapisał kontrahenta %s."), FHost.CurrentUser().Login,
                       contractor.ShortName));
    } catch (const std::exception& e) {
        saved = false;
        message = kContractorSaveFailedText + ExceptionText(e);
    }
}

void TContractorMainObjects::ContractorSaveDenied(TContractor&, QString& message, bool& saved)
{
    saved = false;
    message = kContractorViewOnlyText;
}

// excludeId is the contractor being edited, or 0 for a new one, which has no id yet. Without the
// edit right the editor gets no repository, and its save handler refuses as a second barrier.
void TContractorMainObjects::ConfigureContractorForm(TContractorEditorSetup& setup, int excludeId, bool mayEdit)
{
    ContractorCandidates(ContractorRepository().GetContractors(true), excludeId, setup.ParentCandidates,
                         setup.LinkCandidates);
    if (mayEdit) {
        setup.Repository = &ContractorRepository();
        setup.OnSave = [this](TContractor& c, QString& message, bool& saved) { SaveContractor(c, message, saved); };
    } else {
        setup.Repository = nullptr;
        setup.OnSave = &TContractorMainObjects::ContractorSaveDenied;
    }
    setup.CheckHistory = CheckHistory();
    setup.MayManageHistory = FHost.CurrentUser().IsAdmin;
    // Fetched here so that the handlers below come from a registry just set up for the current
    // user and company.
    TContractorRegistry& registry = ContractorRegistry();
    setup.OnFetchRegistry = registry.FetchRegonEvent();
    setup.OnCheckVat = registry.CheckVatEvent();
    setup.OnFetchAllRegistries = registry.FetchAllEvent();
    setup.OnCheckVies = registry.CheckViesEvent();
}

void TContractorMainObjects::ReloadContractorList(int selectId)
{
    // With no list window open the cast gives null and there is nothing to refresh.
    if (auto* list = qobject_cast<TfrmContractors*>(TAppMdi::Find(TfrmContractors::WindowKey())))
        list->LoadContractors(selectId);
}

// The accounts that arrive with the contractor are set aside, so the editor starts without them,
// and are added after the save, when there is an id to attach them to. If one of three is
// rejected, the log reports two added and one warning, and the list is then read back from the
// repository. When this returns false, the caller's BankAccounts is empty.
bool TContractorMainObjects::CreateContractor(TContractor& contractor)
{
    const TContractorBankAccounts accounts = contractor.BankAccounts;
    contractor.BankAccounts.clear();
    if (!Provider<ContractorEditorProvider>())
        return false;
    TContractorEditorSetup setup;
    // Editing is allowed without a test here: UpdateContractorShortcuts offers this path only to
    // users with upAdd.
    ConfigureContractorForm(setup, 0, true);
    const bool saved = Provider<ContractorEditorProvider>()(contractor, setup);
    if (!saved) {
        contractor.BankAccounts.clear();
        return false;
    }
    if (contractor.Id > 0 && !accounts.isEmpty() && Provider<InvoiceBankAccountsProvider>()) {
        const QString login = FHost.CurrentUser().Login;
        QStringList rejected;
        const int added
            = Provider<InvoiceBankAccountsProvider>()(ContractorRepository(), contractor.Id, accounts, rejected);
        LogInfo(Format(QStringLiteral("Użytkownik %s dodał %d rachunków kontrahenta %s (z faktury)."), login, added,
                       contractor.ShortName));
        for (const QString& text : rejected)
            LogWarning(Format(QStringLiteral("Rachunek kontrahenta %s nie został dodany: %s"), contractor.ShortName,
                              text));
        contractor.BankAccounts = ContractorRepository().GetBankAccounts(contractor.Id);
    }
    ReloadContractorList(contractor.Id);
    return true;
}

// True means the editor was opened, not that something was saved. False covers a missing company,
// view right, contractor or editor.
bool TContractorMainObjects::OpenContractor(int contractorId)
{
    if (!HasCompany() || !FHost.CurrentUser().HasPermission(kContractorsFunctionCode, upView))
        return false;
    TContractor contractor;
    if (!ContractorRepository().FindById(contractorId, contractor))
        return false;
    if (!Provider<ContractorEditorProvider>())
        return false;
    const bool mayEdit = FHost.CurrentUser().HasPermission(kContractorsFunctionCode, upEdit);
    TContractorEditorSetup setup;
    ConfigureContractorForm(setup, contractor.Id, mayEdit);
    Provider<ContractorEditorProvider>()(contractor, setup);
    // A user who may only view can't have changed the list, so it is left alone.
    if (mayEdit)
        ReloadContractorList(contractor.Id);
    return true;
}

void TContractorMainObjects::UpdateContractorShortcuts()
{
    // Both hooks are emptied first, so a user who lost a right, or a closed company, leaves no old
    // shortcut behind.
    ClearProvider<ContractorCreatorProvider>();
    ClearProvider<ContractorOpenerProvider>();
    if (!HasCompany())
        return;
    const TUser& user = FHost.CurrentUser();
    if (user.HasPermission(kContractorsFunctionCode, upAdd))
        FillProvider<ContractorCreatorProvider>(
            [this](TContractor& contractor) { return CreateContractor(contractor); });
    if (user.HasPermission(kContractorsFunctionCode, upView))
        FillProvider<ContractorOpenerProvider>([this](int id) { return OpenContractor(id); });
    // The e-invoice settings of a contractor have no service yet: their hook stays empty.
}

// The registry outlives the company objects and points at both, so it is detached before they are
// destroyed. ContractorRegistry() attaches new ones on its next call.
void TContractorMainObjects::FreeCompanyObjects()
{
    if (FContractorRegistry) {
        FContractorRegistry->SetHistory(nullptr);
        FContractorRegistry->SetContractors(nullptr);
    }
    FCheckHistory.reset();
    FContractors.reset();
    FCompanyId = 0;
}

void TContractorMainObjects::SessionBound()
{
    // The registry was built with the old session's online service, so it goes as well; a company
    // change alone keeps it.
    FContractorRegistry.reset();
    FreeCompanyObjects();
    // Must follow FreeCompanyObjects, which sets the id to 0.
    FCompanyId = FHost.HasCompany() ? FHost.CurrentCompany().Id : 0;
}

// Does nothing while the id is the same. Going from company 3 to 5 drops the objects and stores 5,
// and the accessors build new ones on demand; 0 stands for no company.
void TContractorMainObjects::CompanyMayHaveChanged()
{
    const int companyId = FHost.HasCompany() ? FHost.CurrentCompany().Id : 0;
    if (companyId != FCompanyId) {
        FreeCompanyObjects();
        FCompanyId = companyId;
    }
}

} // namespace vendaro
