// The command "KPiR" on the main-window road: its refusals, the window it
// opens with the rights of the click, and an open window brought forward.
#include "base/Clock.h"
#include "core/db/Database.h"
#include "ledger/repository/LedgerRepository.h"
#include "masterdata/company/CompanyRepository.h"
#include "support/TestMainHost.h"
#include "support/TestSupport.h"
#include "support/windows/WindowTestSupport.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppMdi.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppWindows.h"
#include "ui/main/AppSession.h"
#include "ui/main/MainCommands.h"
#include "ui/main/MainHost.h"
#include "windows/ledger/LedgerArea.h"
#include "windows/ledger/LedgerForm.h"
#include "windows/ledger/CostAccrualsForm.h"
#include "windows/ledger/LedgerEntryForm.h"
#include "windows/ledger/YearSummaryForm.h"
#include "ui/grid/AppGridTable.h"

#include <QMainWindow>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <gtest/gtest.h>

namespace vendaro::test {
namespace {

// The literals hold Polish letters as UTF-8, so they are converted as such.
QString U(const char* text) { return QString::fromUtf8(text); }

// The shared test host, with the company it is given.
class THost : public TTestMainHost {
public:
    // An Id of 0 means that no company is chosen, so a test removes the company by assigning an
    // empty TCompany and brings it back from a copy.
    bool HasCompany() const override { return Company.Id != 0; }
};

// Everyone made here may view the ledger; the two flags add upAdd and upDelete. Rights are given
// for the key LEDGER alone, so any section or window that depends on another key stays closed to
// this user.
TUser Viewer(bool edit, bool remove = false)
{
    TUser user;
    user.Id = 2;
    user.Login = QStringLiteral("jnowak");
    user.IsActive = true;
    TUserPermissions rights{upView};
    if (edit)
        rights.Include(upAdd);
    if (remove)
        rights.Include(upDelete);
    user.Permissions.SetPermissions(QStringLiteral("LEDGER"), rights);
    return user;
}

// Commands are run through TMainCommandRoad against a host with a real session, user and company,
// and the result is checked by the returned code, the messages noted in Shown and the windows
// registered in TAppMdi. Tests change Host between runs to see which of its parts a command reads.
class LedgerCommandTest : public TWindowTest {
protected:
    void SetUp() override
    {
        TWindowTest::SetUp();
        // The expected years and months below all come from this day, 12 May 2026.
        Clock::SetFixed(QDateTime(QDate(2026, 5, 12), QTime(10, 0)));
        FMain = new QMainWindow;
        FMain->setCentralWidget(new QTabWidget);
        // The main window must be known and TAppMdi initialised with it before any command opens a
        // window.
        SetAppMainWindow(FMain);
        TAppMdi::Initialize(FMain);
        FDialogs = std::make_unique<TAppModalRunnerScope>([this](QDialog& dialog) {
            if (auto* accruals = qobject_cast<TfrmCostAccruals*>(&dialog))
                Shown << U("Koszty %1").arg(accruals->Year());
            if (auto* shown = qobject_cast<TfrmAppDialog*>(&dialog))
                Shown << (shown->Options().EffectiveTitle() + QStringLiteral(": ") + shown->Options().Message);
            // Every modal dialog is closed with OK at once. Message dialogs are noted as "title:
            // message" and the cost accruals window by its year, which is how the tests learn what
            // was opened.
            return int(mrOk);
        });
        Command = MakeLedgerCommand();
        Host.User = Viewer(false);
        TDbConnectionParams params;
        params.Name = U("Test");
        params.Provider = U("SQLite");
        params.Database = Db.FilePath();
        // The session opens a connection of its own to the file behind Db, so the commands and the
        // checks made through Db.Connection() see the same data.
        Session.Database = std::make_unique<TdmDatabase>();
        ASSERT_TRUE(Session.Database->Connect(params));
        Host.BoundSession = &Session;
        TCompanyRepository companies(Db.Connection());
        Host.Company.Clear(ckBusiness);
        Host.Company.ShortName = U("Kowalski");
        Host.Company.Name = U("Jan Kowalski");
        Host.Company.Nip = U("5260250995");
        // HasCompany looks at the Id, so the company has to be saved before a command can run for
        // it.
        companies.Save(Host.Company);
    }
    // Open windows go first, as they may still use the main window and the session's database. The
    // database is released after them and before the base class cleans up.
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
    // Gives nullptr both when no window has the key LEDGER and when the one found is of another
    // type.
    TfrmLedger* Window() const { return dynamic_cast<TfrmLedger*>(TAppMdi::Find(QStringLiteral("LEDGER"))); }

    TTempDatabase Db;
    TAppSession Session;
    // A plain pointer owned by the fixture and deleted in TearDown, after the windows inside it.
    QMainWindow* FMain = nullptr;
    std::unique_ptr<TAppModalRunnerScope> FDialogs;
    QStringList Shown;
    TMainCommand Command;
    THost Host;
};

// The two refusals return different codes: crNoCompany when none is chosen, and
// crPreconditionFailed when the chosen company's kind keeps no KPiR. Both explain themselves in a
// message, and neither leaves a window behind.
TEST_F(LedgerCommandTest, RefusesWithoutACompanyAndForRevenueRecords)
{
    EXPECT_EQ(Command.FunctionCode, QStringLiteral("LEDGER"));
    EXPECT_EQ(Command.Caption, U("KPiR"));
    const TCompany company = Host.Company;
    Host.Company = TCompany();
    EXPECT_EQ(TMainCommandRoad::Run(Host, Command), crNoCompany);
    EXPECT_EQ(Shown.last(), U("KPiR: Wybierz firmę - KPiR i ewidencja przychodów dotyczą wybranej firmy."));
    Host.Company = company;
    Host.Company.Kind = ckRevenueRecords;
    EXPECT_EQ(TMainCommandRoad::Run(Host, Command), crPreconditionFailed);
    EXPECT_EQ(Shown.last(), U("KPiR: Kowalski prowadzi ewidencję przychodów bez rozliczeń z urzędem skarbowym - KPiR "
                              "jej nie dotyczy."));
    EXPECT_EQ(Window(), nullptr);
}

TEST_F(LedgerCommandTest, OpensTheWindowWithTheRightsOfTheClickAndBringsItForward)
{
    ASSERT_EQ(TMainCommandRoad::Run(Host, Command), crOpened);
    TfrmLedger* first = Window();
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->Year(), 2026);
    // The ledger opens on the month before the current one: in May it shows April.
    EXPECT_EQ(first->Month(), 4);
    EXPECT_FALSE(first->HasKind()) << "no owners' tax settings yet";
    EXPECT_FALSE(first->PostButton()->isEnabled());
    EXPECT_TRUE(static_cast<bool>(first->EntryEditor));
    EXPECT_TRUE(first->JpkButton()->isEnabled()) << "the command sets the income JPK window's procedure";
    // The source documents open through the main window's opener.
    EXPECT_TRUE(static_cast<bool>(first->DocumentViewer()));
    EXPECT_FALSE(TAppGridTable::Find(first->View())->Column(first->DocumentColumn())->HeaderHint().isEmpty());
    EXPECT_FALSE(static_cast<bool>(first->DepreciationViewer)) << "until the fixed-asset register fills its slot";
    EXPECT_NE(TMainCommandRoad::Run(Host, Command), crNoCompany);
    // The same pointer proves that the second run found the existing window.
    EXPECT_EQ(Window(), first) << "the open window is brought forward, not opened twice";
    // The open window must be closed first; otherwise the next run would bring it forward with the
    // rights of the earlier click and the new user would not be tried.
    TAppMdi::FreeAll();
    Host.User = Viewer(true, true);
    ASSERT_EQ(TMainCommandRoad::Run(Host, Command), crOpened);
    ASSERT_NE(Window(), nullptr);
    EXPECT_TRUE(TLedgerRepository(&Db.Connection()).SchemaExists());
}

// The summary has no right of its own. Each section is opened by the rights to its source data,
// and the command is available when at least one section is left.
TEST_F(LedgerCommandTest, TheYearSummaryFollowsTheRightsOfItsSections)
{
    TMainCommand summary = MakeYearSummaryCommand();
    EXPECT_EQ(summary.Caption, U("Zestawienie roku"));
    EXPECT_EQ(summary.EffectiveWindowKey(), U("YEAR_SUMMARY"));
    // The cases show how sections combine: invoices alone give nothing, and turnover needs sales
    // and purchases together. The ledger section needs both its right and the mode's flag, while
    // VAT and settlements each stand on one right.
    const struct {
        const char* Keys; // held at view, separated by blanks
        bool Ledger;      // the books mode's KPiR flag
        TYearSummarySections Expected;
    } cases[] = {
        {"INVOICES", true, {}},
        {"INVOICES PURCHASES", true, {yssTurnover}},
        {"LEDGER", true, {yssLedger}},
        {"LEDGER", false, {}},
        {"JPK_VAT SETTLEMENTS", true, {yssVat, yssSettlements}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Keys);
        // A new user for each case, since rights set for the previous one would otherwise add up.
        Host.User = TUser();
        Host.User.Id = 3;
        Host.User.Login = U("ewa");
        Host.User.IsActive = true;
        for (const QString& key : U(c.Keys).split(u' '))
            Host.User.Permissions.SetPermissions(key, TUserPermissions{upView});
        Host.Mode.Ledger = c.Ledger;
        EXPECT_EQ(YearSummaryAccess(Host), c.Expected);
        EXPECT_EQ(summary.Condition(Host), !c.Expected.IsEmpty());
    }
    // Run anyway without any section: the information, nothing opened.
    Host.User.Permissions.SetPermissions(U("JPK_VAT"), TUserPermissions{});
    // The user is still that of the last case, who held only these two keys, so taking both away
    // leaves no section.
    Host.User.Permissions.SetPermissions(U("SETTLEMENTS"), TUserPermissions{});
    ASSERT_TRUE(YearSummaryAccess(Host).IsEmpty());
    EXPECT_EQ(TMainCommandRoad::Run(Host, summary), crPreconditionFailed);
    ASSERT_FALSE(Shown.isEmpty());
    EXPECT_EQ(Shown.last(), U("Zestawienie roku: Brak uprawnień do danych zestawienia (faktury sprzedaży i zakupu, KPiR, "
                              "ewidencja VAT, należności i zobowiązania)."));
    // Now with a view right to LEDGER alone, and the ledger flag still on from the last case. One
    // section is therefore available, but turnover is not.
    Host.User = Viewer(false);
    const TCompany company = Host.Company;
    Host.Company = TCompany();
    EXPECT_EQ(TMainCommandRoad::Run(Host, summary), crNoCompany);
    EXPECT_EQ(Shown.last(), U("Zestawienie roku: Wybierz firmę - zestawienie dotyczy wybranej firmy."));
    Host.Company = company;
    ASSERT_EQ(TMainCommandRoad::Run(Host, summary), crOpened);
    auto* form = dynamic_cast<TfrmYearSummary*>(TAppMdi::Find(U("YEAR_SUMMARY")));
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->Summary().Year, 2026);
    // The summary runs up to the current month, May, unlike the ledger window, which opens on
    // April.
    EXPECT_EQ(form->Summary().LastMonth, 5);
    EXPECT_FALSE(form->Summary().Sections.Has(yssTurnover)) << "taken from the rights at the click";
    EXPECT_NE(TMainCommandRoad::Run(Host, summary), crNoCompany);
    EXPECT_EQ(TAppMdi::Find(U("YEAR_SUMMARY")), form) << "brought forward";
    // Opening the summary must not open the ledger window too, although this user could see it.
    EXPECT_EQ(TAppMdi::Find(U("LEDGER")), nullptr);
}

// OpenLedgerSource returns true when it opened the source of an entry and false when there is none
// to open. Only cost accruals are answered by a window here, and that window is modal, so it is
// recognised by the year noted in Shown.
TEST_F(LedgerCommandTest, TheSourceDocumentOpenerUsesTheProgramsWindows)
{
    TLedgerRepository ledger(&Db.Connection());
    // No ledger window is opened in this test, so the tables are created explicitly.
    ledger.CreateSchema();
    TLedgerEntry accrual = NewLedgerEntry(Host.Company.Id, lkBook, QDate(2026, 1, 1));
    accrual.Source = lsCostAccrual;
    accrual.SourceId = 7; // odd: the year-end entry of the year before
    EXPECT_TRUE(OpenLedgerSource(Host, &ledger, accrual));
    ASSERT_FALSE(Shown.isEmpty());
    // The entry is dated 2026-01-01, yet the odd SourceId 7 leads to 2025. The even 8 below, with
    // the same date, leads to 2026, so the choice depends on the id and not on the date alone.
    EXPECT_EQ(Shown.last(), U("Koszty 2025"));
    accrual.SourceId = 8;
    EXPECT_TRUE(OpenLedgerSource(Host, &ledger, accrual));
    EXPECT_EQ(Shown.last(), U("Koszty 2026"));
    TLedgerEntry depreciation = accrual;
    depreciation.Source = lsDepreciation;
    // The fixture gives no viewer for depreciation, so the call answers false instead of opening
    // something else.
    EXPECT_FALSE(OpenLedgerSource(Host, &ledger, depreciation));
    // A daily report waits for the cash register module's slot.
    depreciation.Source = lsFiscalReport;
    EXPECT_FALSE(OpenLedgerSource(Host, &ledger, depreciation));
    const TCompany company = Host.Company;
    Host.Company = TCompany();
    // The same entry opened a window a moment ago; without a company it is refused.
    EXPECT_FALSE(OpenLedgerSource(Host, &ledger, accrual)) << "no company";
    Host.Company = company;
}

} // namespace
} // namespace vendaro::test
