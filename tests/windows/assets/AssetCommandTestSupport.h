#pragma once
// What the tests of the assets area's main-window commands share: a test host
// with a business company stored in a real database, a main window for the
// tabs, the session connected on demand, and the dialogs answered and noted.
#include "core/db/Database.h"
#include "masterdata/company/CompanyRepository.h"
#include "support/TestMainHost.h"
#include "support/TestSupport.h"
#include "support/windows/WindowTestSupport.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppMdi.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppWindows.h"
#include "ui/main/AppSession.h"

#include <QMainWindow>
#include <QTabWidget>
#include <functional>

namespace vendaro::test {

inline QString U(const char* text) { return QString::fromUtf8(text); }

// The test host with the company of the test chosen.
class TAssetCommandHost : public TTestMainHost {
public:
    bool HasCompany() const override { return Company.Id != 0; }
};

// The user "jnowak" with the rights on one function key.
inline TUser AssetCommandUser(const QString& function, TUserPermissions rights)
{
    TUser user;
    user.Id = 2;
    user.Login = QStringLiteral("jnowak");
    user.IsActive = true;
    user.Permissions.SetPermissions(function, rights);
    return user;
}

class TAssetCommandTest : public TWindowTest {
protected:
    void SetUp() override
    {
        TWindowTest::SetUp();
        FMain = new QMainWindow;
        FMain->setCentralWidget(new QTabWidget);
        SetAppMainWindow(FMain);
        TAppMdi::Initialize(FMain);
        FDialogs = std::make_unique<TAppModalRunnerScope>([this](QDialog& dialog) {
            if (auto* shown = qobject_cast<TfrmAppDialog*>(&dialog))
                Shown << (shown->Options().EffectiveTitle() + QStringLiteral(": ") + shown->Options().Message);
            if (OnModal)
                OnModal(dialog);
            return int(mrOk);
        });
        Host.Company.Clear(ckBusiness);
        Host.Company.ShortName = U("Kowalski");
        Host.Company.Name = U("Jan Kowalski");
        Host.Company.Nip = U("5260250995");
        TCompanyRepository companies(Db.Connection());
        companies.Save(Host.Company);
    }
    void TearDown() override
    {
        FDialogs.reset();
        TAppMdi::FreeAll();
        TAppMdi::Finalize();
        SetAppMainWindow(nullptr);
        delete FMain;
        Session.Database.reset();
        TWindowTest::TearDown();
    }
    bool ConnectSession()
    {
        TDbConnectionParams params;
        params.Name = U("Test");
        params.Provider = U("SQLite");
        params.Database = Db.FilePath();
        Session.Database = std::make_unique<TdmDatabase>();
        Host.BoundSession = &Session;
        return Session.Database->Connect(params);
    }

    TTempDatabase Db;
    TAppSession Session;
    QMainWindow* FMain = nullptr;
    std::unique_ptr<TAppModalRunnerScope> FDialogs;
    // Every modal window other than the dialogs goes here.
    std::function<void(QDialog&)> OnModal;
    QStringList Shown;
    TAssetCommandHost Host;
};

} // namespace vendaro::test
