#pragma once
// A session on a real SQLite file with a company and a clerk whose rights on
// the contractors each test sets, a main-window host bound to it, and the
// card replaced by a script that records what it was handed.
#include "core/db/Database.h"
#include "masterdata/contractors/ContractorCheckHistory.h"
#include "masterdata/contractors/ContractorTestSupport.h"
#include "masterdata/registries/ContractorRegistry.h"
#include "masterdata/registries/OnlineRegistryService.h"
#include "masterdata/registries/VatWhiteListClient.h"
#include "masterdata/registries/ViesClient.h"
#include "support/HttpTestServer.h"
#include "support/TestMainHost.h"
#include "support/windows/WindowTestSupport.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppMdi.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppWindows.h"
#include "ui/main/AppSession.h"
#include "ui/main/MainHost.h"
#include "ui/main/MainRegistry.h"
#include "windows/contractors/ContractorEditorSetup.h"
#include "windows/contractors/ContractorsArea.h"

#include <QDialog>
#include <QMainWindow>
#include <QTabWidget>

namespace vendaro::test {

// The test host with a company when its id is set, connected while the session is.
class TContractorHost : public TTestMainHost {
public:
    bool IsConnected() const override { return BoundSession && BoundSession->IsConnected(); }
    bool HasCompany() const override { return Company.Id != 0; }
};

class ContractorWindowTest : public TWindowTest {
protected:
    void SetUp() override
    {
        TWindowTest::SetUp();
        Clock::SetFixed(QDateTime(QDate(2026, 3, 15), QTime(9, 30)));
        TDbConnectionParams params;
        params.Name = S("Test");
        params.Provider = kProviderSQLite;
        params.Database = FDb.FilePath();
        Session.Database = std::make_unique<TdmDatabase>();
        ASSERT_TRUE(Session.Database->Connect(params));
        TCompanyRepository companies(Conn());
        Host.Company.Clear(ckBusiness);
        Host.Company.ShortName = S("Firma testowa");
        Host.Company.Name = S("Firma testowa sp. z o.o.");
        Host.Company.Nip = S("9999999999");
        companies.Save(Host.Company);
        Repo = std::make_unique<TContractorRepository>(Conn(), Host.Company.Id);
        Repo->CreateSchema();
        Host.User.Clear();
        Host.User.Id = 5;
        Host.User.Login = S("jkowalski");
        Host.User.IsActive = true;
        Host.User.CompanyIds.append(Host.Company.Id);
        Host.BoundSession = &Session;
    }
    void TearDown() override
    {
        ClearProvider<ContractorEditorProvider>();
        ClearProvider<ContractorCreatorProvider>();
        ClearProvider<ContractorOpenerProvider>();
        ClearProvider<InvoiceBankAccountsProvider>();
        Repo.reset();
        Session.Clear();
        Clock::Reset();
        TWindowTest::TearDown();
    }

    TDbConnection& Conn() { return Session.Database->UniConnection(); }
    void Grant(TUserPermissions levels) { Host.User.Permissions.SetPermissions(kContractorsFunctionCode, levels); }

    TContractor Stored(TContractor c)
    {
        Repo->Save(c, S("Test"));
        return c;
    }

    // The card: records its set-up, then runs the script (which may save through OnSave).
    void ScriptCard(std::function<bool(TContractor&, const TContractorEditorSetup&)> script)
    {
        FillProvider<ContractorEditorProvider>(
            [this, script](TContractor& contractor, const TContractorEditorSetup& setup) {
                LastSetup = setup;
                ++CardsShown;
                return script(contractor, setup);
            });
    }

    // Dialogs are answered with the given result and their texts recorded.
    std::unique_ptr<TAppModalRunnerScope> AnswerDialogs(int result)
    {
        return std::make_unique<TAppModalRunnerScope>([this, result](QDialog& dialog) {
            if (auto* message = dynamic_cast<TfrmAppDialog*>(&dialog)) {
                Dialogs << message->Options().EffectiveTitle() + S(": ") + message->Options().Message;
                LastDialog = message->Options();
            }
            return result;
        });
    }

    TTempDatabase FDb;
    TAppSession Session;
    TContractorHost Host;
    std::unique_ptr<TContractorRepository> Repo;
    TContractorEditorSetup LastSetup;
    int CardsShown = 0;
    QStringList Dialogs;
    TAppDialogOptions LastDialog;
};

// The online registries over a local white-list server (Vat) and VIES server
// (Vies), which a test starts first, with the company's check history.
class TLocalRegistries {
protected:
    void StartRegistries(TContractorRepository* contractors, TDbConnection& connection, int companyId)
    {
        Service = std::make_unique<TOnlineRegistryService>(
            nullptr, std::make_shared<TVatWhiteListClient>(Vat->Url(S(""))),
            std::make_shared<TViesClient>(Vies->Url(S("/vies"))));
        Registry = std::make_unique<TContractorRegistry>(Service.get());
        Registry->SetUserName(S("jkowalski"));
        Registry->SetContractors(contractors);
        History = std::make_unique<TContractorCheckHistory>(connection, companyId);
        History->CreateSchema();
    }
    void StopRegistries()
    {
        Registry.reset();
        History.reset();
        Service.reset();
    }

    std::unique_ptr<THttpTestServer> Vat;
    std::unique_ptr<THttpTestServer> Vies;
    std::unique_ptr<TOnlineRegistryService> Service;
    std::unique_ptr<TContractorRegistry> Registry;
    std::unique_ptr<TContractorCheckHistory> History;
};

// A contractor window test under a main window: the MDI area, and the
// contractors' commands and hooks installed as the program installs them.
template <class TBase>
class TContractorMainWindowTest : public TBase {
protected:
    void SetUp() override
    {
        TBase::SetUp();
        FMain = new QMainWindow;
        FMain->setCentralWidget(new QTabWidget);
        SetAppMainWindow(FMain);
        TAppMdi::Initialize(FMain);
        RegisterContractorsCommands(Registry);
        Registry.Hooks.InstallAll(this->Host);
        Registry.Hooks.InitializeAll(this->Host);
    }
    void TearDown() override
    {
        TAppMdi::FreeAll();
        TAppMdi::Finalize();
        SetAppMainWindow(nullptr);
        delete FMain;
        Registry.Hooks.ClearAll();
        TBase::TearDown();
    }

    TMainRegistry Registry;
    QMainWindow* FMain = nullptr;
};

} // namespace vendaro::test
