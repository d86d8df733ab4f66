// The main window's command "Ewidencja VAT i JPK": its refusals, the VAT
// profile that hides it, and the window it opens on the session's database
// with the send right of the user.
#include "base/Clock.h"
#include "core/db/Database.h"
#include "core/users/AppFunctionCatalogue.h"
#include "masterdata/company/CompanyRepository.h"
#include "masterdata/taxsettings/TaxSettingsRepository.h"
#include "support/TestMainHost.h"
#include "support/TestSupport.h"
#include "support/windows/WindowTestSupport.h"
#include "tax/vatregister/JdgVatCompanyData.h"
#include "tax/vatregister/VatCompanyData.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppMdi.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppWindows.h"
#include "ui/main/AppSession.h"
#include "ui/main/MainCommands.h"
#include "ui/main/MainRegistry.h"
#include "windows/vatregister/JpkVatForm.h"
#include "windows/vatregister/JpkVatWindowTestSupport.h"
#include "windows/vatregister/VatRegisterCommands.h"

#include <QMainWindow>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace vendaro::test {
namespace {

// Runs the registered JpkVat command through TMainCommandRoad::Run against a host whose company,
// user and session are plain fields that a test rewrites between runs. The host has a company as
// soon as Company.Id is not 0, so assigning an empty TCompany takes it away. SetUp registers the
// command and binds a session to the same database file that the test writes through Db. How far a
// run got shows in three places: the returned code, the dialog texts gathered in Shown, and the
// window found in TAppMdi.
class THost : public TTestMainHost {
public:
    bool HasCompany() const override { return Company.Id != 0; }
};

// Rights are granted on the single code JPK_VAT, the one the command carries as FunctionCode, so
// each run's outcome follows from the rights passed in.
TUser Clerk(TUserPermissions rights)
{
    TUser user;
    user.Id = 2;
    user.Login = S("jnowak");
    user.IsActive = true;
    user.Permissions.SetPermissions(S("JPK_VAT"), rights);
    return user;
}

class JpkVatCommandTest : public TWindowTest {
protected:
    void SetUp() override
    {
        TWindowTest::SetUp();
        RegisterAppFunctionCatalogue();
        RegisterJpkVatSchemasFromSources();
        // The window is expected to open on the month before this date: 14 April 2026 gives year
        // 2026, month 3.
        Clock::SetFixed(QDateTime(QDate(2026, 4, 14), QTime(10, 0)));
        RegisterVatCompanyData([](TDbConnection& c) { return std::make_shared<TJdgVatCompanyData>(c); });
        FMain = new QMainWindow;
        FMain->setCentralWidget(new QTabWidget);
        SetAppMainWindow(FMain);
        TAppMdi::Initialize(FMain);
        // Nothing is displayed: each modal dialog is answered with mrOk at once. Program dialogs
        // leave "title: message" in Shown; other dialogs leave no trace.
        FDialogs = std::make_unique<TAppModalRunnerScope>([this](QDialog& dialog) {
            if (auto* shown = qobject_cast<TfrmAppDialog*>(&dialog))
                Shown << (shown->Options().EffectiveTitle() + S(": ") + shown->Options().Message);
            return int(mrOk);
        });
        RegisterVatRegisterCommands(Registry);
        TDbConnectionParams params;
        params.Name = S("Test");
        params.Provider = S("SQLite");
        params.Database = Db.FilePath();
        // The session opens its own connection to the file behind Db, so what a test saves through
        // Db.Connection() is what the window reads.
        Session.Database = std::make_unique<TdmDatabase>();
        ASSERT_TRUE(Session.Database->Connect(params));
        Host.BoundSession = &Session;
        Host.Company.Clear(ckBusiness);
        Host.Company.ShortName = S("Kowalski");
        Host.Company.Name = S("Jan Kowalski");
        Host.Company.Nip = S("5260250995");
        // HasCompany and SetVat rely on the id this save leaves in Host.Company.
        TCompanyRepository(Db.Connection()).Save(Host.Company);
    }
    void TearDown() override
    {
        // Order matters: the windows are freed while their main window and the session's database
        // still exist, and the global main window pointer is cleared before FMain is deleted.
        Registry.Hooks.ClearAll();
        FDialogs.reset();
        TAppMdi::FreeAll();
        TAppMdi::Finalize();
        SetAppMainWindow(nullptr);
        delete FMain;
        Session.Database.reset();
        UnregisterVatCompanyData();
        TWindowTest::TearDown();
    }
    // Saves one more settings entry valid from the given date; entries saved earlier for the
    // company stay in place.
    void SetVat(TVatPayerStatus status, const QDate& from = QDate(2026, 1, 1))
    {
        TTaxSettingsRepository settings(&Db.Connection());
        settings.CreateSchema();
        TVatSettings v = NewVatSettings(Host.Company.Id, from);
        v.Status = status;
        v.TaxOfficeCode = S("1471");
        settings.SaveVat(v, NewTaxContext(QDateTime(QDate(2026, 1, 1), QTime(9, 0))));
    }
    const TMainCommand& Command() const { return *Registry.Commands.Find(S("JpkVat")); }
    // Null when no such window is open. The pointer dies with TAppMdi::FreeAll, so ask again after
    // it.
    TfrmJpkVat* Window() const { return dynamic_cast<TfrmJpkVat*>(TAppMdi::Find(S("JPK_VAT"))); }

    TTempDatabase Db;
    TAppSession Session;
    TMainRegistry Registry;
    QMainWindow* FMain = nullptr;
    std::unique_ptr<TAppModalRunnerScope> FDialogs;
    QStringList Shown;
    THost Host;
};

TEST_F(JpkVatCommandTest, RefusesWithoutACompanyAndForRevenueRecords)
{
    ASSERT_NE(Registry.Commands.Find(S("JpkVat")), nullptr);
    EXPECT_EQ(Command().FunctionCode, S("JPK_VAT"));
    EXPECT_EQ(Command().Level, upEdit);
    EXPECT_EQ(Command().Caption, S("Ewidencja VAT i JPK"));
    const TCompany company = Host.Company;
    Host.Company = TCompany();
    EXPECT_EQ(TMainCommandRoad::Run(Host, Command()), crNoCompany);
    EXPECT_EQ(Shown.last(), S("Ewidencja VAT i JPK: Wybierz firmę - ewidencja VAT i JPK_VAT dotyczą wybranej firmy."));
    Host.Company = company;
    // Changed in the host's copy alone, with the id kept, so the run passes the company check and
    // stops at the precondition.
    Host.Company.Kind = ckRevenueRecords;
    EXPECT_EQ(TMainCommandRoad::Run(Host, Command()), crPreconditionFailed);
    EXPECT_EQ(Shown.last(), S("Ewidencja VAT i JPK: Kowalski prowadzi ewidencję przychodów bez rozliczeń z urzędem "
                              "skarbowym - ewidencja VAT i JPK_VAT jej nie dotyczą."));
    EXPECT_EQ(Window(), nullptr);
}

TEST_F(JpkVatCommandTest, HiddenForACompanyThatWasNeverAVatPayer)
{
    // No VAT settings yet: shown; always exempt: hidden; an active payer from June: shown.
    struct TCase {
        QDate From;
        TVatPayerStatus Status;
        bool Shown;
    };
    // The cases build on each other: the third adds June to the exemption saved from January. June
    // lies after the fixed clock of 14 April, so a future active payer counts too.
    const TCase cases[] = {{QDate(), vpsActive, true},
                           {QDate(2026, 1, 1), vpsExemptSubjective, false},
                           {QDate(2026, 6, 1), vpsActive, true}};
    for (const TCase& c : cases) {
        if (c.From.isValid())
            SetVat(c.Status, c.From);
        // The status is read again after each save, before the condition is asked.
        Registry.Status.ReadAll(Host, srSession);
        EXPECT_EQ(Command().Condition(Host), c.Shown) << c.From.toString().toStdString();
    }
}

TEST_F(JpkVatCommandTest, OpensTheWindowWithTheSendRightOfTheUser)
{
    SetVat(vpsActive);
    // View and edit are enough to open, since the command's level is upEdit; sending is judged
    // separately inside the window.
    Host.User = Clerk({upView, upEdit});
    ASSERT_EQ(TMainCommandRoad::Run(Host, Command()), crOpened);
    ASSERT_NE(Window(), nullptr);
    EXPECT_FALSE(Window()->CanSend());
    EXPECT_EQ(Window()->Year(), 2026);
    EXPECT_EQ(Window()->Month(), 3);
    EXPECT_EQ(Window()->SubtitleText(), S("Kowalski (NIP 526-025-09-95)"));
    EXPECT_EQ(Window()->PeriodInfoLabel()->text(), S("Plik JPK_V7M (miesięczny), urząd skarbowy 1471, z deklaracją."));
    // A second click brings the same window.
    EXPECT_EQ(TMainCommandRoad::Run(Host, Command()), crBroughtToFront);
    // Without this the next run would return crBroughtToFront and leave the window opened with the
    // first clerk's rights.
    TAppMdi::FreeAll();
    Host.User = Clerk({upView, upEdit, upSend});
    ASSERT_EQ(TMainCommandRoad::Run(Host, Command()), crOpened);
    EXPECT_TRUE(Window()->CanSend());
    // Without the edit right the ribbon hides it and a forced call is refused.
    TAppMdi::FreeAll();
    Host.User = Clerk({upView, upSend});
    EXPECT_EQ(TMainCommandRoad::Run(Host, Command()), crNoRight);
    EXPECT_EQ(Window(), nullptr);
}

} // namespace
} // namespace vendaro::test
