// The transfers area: its migration, its session services and the main
// window's command "Rachunki firmy" with its refusals and its edit flag.
#include "windows/transfers/TransfersArea.h"

#include "base/Format.h"
#include "core/db/DbMigrator.h"
#include "finance/transfers/TransferService.h"
#include "finance/transfers/TransferTestSupport.h"
#include "support/windows/WindowTestSupport.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppModal.h"
#include "ui/main/AppSession.h"
#include "windows/transfers/CompanyAccountsForm.h"
#include "windows/transfers/TransfersForm.h"
#include "windows/transfers/TransferForm.h"
#include "masterdata/whitelist/WhiteList.h"

#include <QPushButton>

namespace vendaro::test {

namespace {

// A host without a main window, whose answers come from public fields. Company and login count as
// present when their Id is not 0, so a test removes the company by setting its Id to 0. The
// session is borrowed, not owned.
class TSessionHost : public TMainHost {
public:
    TUser User;
    TCompany Company;
    TMainBooksMode Mode;
    TAppSession* BoundSession = nullptr;

    bool IsConnected() const override { return true; }
    bool HasCompany() const override { return Company.Id != 0; }
    bool IsLoggedIn() const override { return User.Id != 0; }
    QString ProviderName() const override { return QStringLiteral("SQLite"); }
    const TUser& CurrentUser() const override { return User; }
    const TCompany& CurrentCompany() const override { return Company; }
    const TMainBooksMode& BooksMode() const override { return Mode; }
    QWidget* HostWindow() override { return nullptr; }
    bool IsDestroying() const override { return false; }
    TAppSession* Session() const override { return BoundSession; }
};

// The commands run against Host, which points to Session, where the transfer repository and
// service work on the test database. Tests take away one piece at a time, such as the company, a
// service or a right, and look at the result code and at what was shown.
class TransfersAreaTest : public TransferDbTest {
protected:
    void SetUp() override
    {
        PrepareWindowTests();
        TransferDbTest::SetUp();
        RegisterTransferCommands(Registry);
        Host.User.Id = 5;
        Host.User.Login = S("jkowalski");
        Host.User.IsActive = true;
        // Clear() comes before the fields are filled, so it cannot wipe the values set below.
        Host.Company.Clear(ckBusiness);
        Host.Company.Id = FCompanyId;
        Host.Company.ShortName = S("Firma testowa");
        Host.Company.Nip = S("9999999999");
        Host.BoundSession = &Session;
        // The repository goes in first, because the service is built with the pointer that the
        // session returns for it.
        Session.Services.Put<TTransferRepository>(QStringLiteral("Test"),
                                                  std::make_shared<TTransferRepository>(Conn()));
        Session.Services.Put<TTransferService>(
            QStringLiteral("Test"),
            std::make_shared<TTransferService>(Session.Service<TTransferRepository>(), nullptr));
    }
    void TearDown() override
    {
        // The service goes before the repository it points to, and both go before the base
        // fixture, whose connection the repository uses. Some tests have removed them already, so
        // Remove() must accept a service that is gone.
        Session.Services.Remove<TTransferService>();
        Session.Services.Remove<TTransferRepository>();
        TransferDbTest::TearDown();
    }

    void Grant(const char* key, TUserPermissions levels) { Host.User.Permissions.SetPermissions(S(key), levels); }

    // Runs the command; the windows and dialogs it shows are recorded instead of shown.
    TMainCommandResult Run(const char* id = "CompanyAccounts")
    {
        // Each run starts with an empty list, so Shown can be compared whole with what the last
        // command displayed.
        Shown.clear();
        // While this scope lives, modal dialogs come to the lambda. The accounts window is
        // recorded with its title, company, subtitle and edit flag, a message dialog as "title:
        // text"; a dialog of another type leaves no entry.
        TAppModalRunnerScope runner([this](QDialog& dialog) {
            if (auto* accounts = dynamic_cast<TfrmCompanyAccounts*>(&dialog))
                Shown << Format("okno %s, firma %d, %s, zmiany %s", accounts->TitleText(), accounts->CompanyId(),
                                accounts->SubtitleText(), accounts->CanEdit() ? S("tak") : S("nie"));
            else if (auto* message = dynamic_cast<TfrmAppDialog*>(&dialog))
                Shown << message->Options().EffectiveTitle() + S(": ") + message->Options().Message;
            // The command continues as if the user had closed the window with Cancel.
            return int(mrCancel);
        });
        // Running through the command road includes its checks of company, precondition and right,
        // so refusals are recorded in Shown too.
        return TMainCommandRoad::Run(Host, Registry.Commands, S(id));
    }

    TMainRegistry Registry;
    TAppSession Session;
    // Declared after Session and so destroyed before it; its BoundSession pointer does not outlive
    // the session.
    TSessionHost Host;
    QStringList Shown;
};

TEST_F(TransfersAreaTest, RegistersTheMigrationTheSessionServicesAndTheCommand)
{
    TAppAreas areas;
    RegisterTransfersArea(areas);
    EXPECT_TRUE(TDbMigrator::Global().HasModule(S("Przelewy")));
    EXPECT_FALSE(TDbMigrator::Global().IsDeferred(S("Przelewy")));
    EXPECT_TRUE(areas.Session.Has(S("Transfers")));
    // A fresh registry, because the fixture's own one already holds the transfer commands and
    // would not show that the area registers them.
    TMainRegistry registry;
    areas.RegisterMainWindowParts(registry);
    const TMainCommand* command = registry.Commands.Find(S("CompanyAccounts"));
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->Caption, S("Rachunki firmy"));
    EXPECT_EQ(command->FunctionCode, S("TRANSFERS"));
    EXPECT_EQ(command->Level, upView);
    EXPECT_EQ(command->Icon, aiEdit);

    // The preparation fills both fields once, over the session's white list (none yet).
    TAppSession session;
    // This session is new and empty, unlike the fixture's, so both services have to come from
    // Prepare().
    TSessionPrepareContext context{session, Conn()};
    QString error;
    ASSERT_TRUE(areas.Session.Prepare(context, error)) << error.toStdString();
    ASSERT_NE(session.Service<TTransferService>(), nullptr);
    EXPECT_EQ(session.Service<TTransferService>()->Repository(), session.Service<TTransferRepository>());
    EXPECT_EQ(session.Service<TTransferService>()->WhiteList(), nullptr);
    EXPECT_EQ(session.Service<TTransferRepository>()->GetFormats(false).size(),
              2); // the built-in formats are installed
    // The address is kept to show that a second Prepare() leaves the existing service in place
    // instead of building another.
    TTransferService* service = session.Service<TTransferService>();
    ASSERT_TRUE(areas.Session.Prepare(context, error));
    EXPECT_EQ(session.Service<TTransferService>(), service);
    session.FreeServices();
    EXPECT_EQ(session.Service<TTransferService>(), nullptr);
    EXPECT_EQ(session.Service<TTransferRepository>(), nullptr);

    // Built-in formats that cannot be written are logged; the start goes on.
    Conn().ExecDirect(S("ALTER TABLE przelew_format RENAME TO przelew_format_inna"));
    // The table was renamed, so the built-in formats cannot be written although the connection
    // works. The services were freed above, which means a service found afterwards was built by
    // this call.
    ASSERT_TRUE(areas.Session.Prepare(context, error)) << error.toStdString();
    EXPECT_NE(session.Service<TTransferService>(), nullptr);
    session.FreeServices();

    // A closed connection stops the preparation with the group's prefix.
    TDbConnection closed;
    // This connection was never opened. The session is empty again, so Prepare() has to create the
    // repository and meets the failure.
    TSessionPrepareContext failing{session, closed};
    EXPECT_FALSE(areas.Session.Prepare(failing, error));
    EXPECT_EQ(error, S("Nie można przygotować przelewów: Repozytorium przelewów wymaga połączenia z bazą danych."));
}

TEST_F(TransfersAreaTest, OpensTheAccountsWithTheEditFlagOfTheRights)
{
    // Editing is allowed by the edit or the add level, under either TRANSFERS or INVOICES. Viewing
    // alone opens the window without changes.
    const struct {
        const char* Name;
        const char* Key;
        TUserPermissions Levels;
        const char* Edit;
    } cases[] = {
        {"view only", "TRANSFERS", {upView}, "nie"},
        {"transfers edit", "TRANSFERS", {upView, upEdit}, "tak"},
        {"transfers add", "TRANSFERS", {upView, upAdd}, "tak"},
        {"invoices edit", "INVOICES", {upEdit}, "tak"},
        {"invoices add", "INVOICES", {upAdd}, "tak"},
    };
    for (const auto& c : cases) {
        // Without this, rights granted for one case would carry over into the next.
        Host.User.Permissions.clear();
        // The command itself requires viewing rights to TRANSFERS. The two INVOICES cases would
        // otherwise be refused before the edit flag is worked out.
        Grant("TRANSFERS", {upView});
        Grant(c.Key, c.Levels);
        EXPECT_EQ(Run(), crExecuted) << c.Name;
        // The subtitle shows the NIP with hyphens: the stored 9999999999 becomes 999-999-99-99.
        EXPECT_EQ(Shown, QStringList{S("okno Rachunki firmy, firma ") + QString::number(FCompanyId)
                                     + S(", Firma: Firma testowa (NIP 999-999-99-99), zmiany ") + S(c.Edit)})
            << c.Name;
    }
    // Running the command also hands the login of the host's user to the service.
    EXPECT_EQ(Session.Service<TTransferService>()->CurrentUser(), S("jkowalski"));
}

TEST_F(TransfersAreaTest, RefusesWithoutCompanyServiceOrRight)
{
    Grant("TRANSFERS", {upView});
    const QString refusal = S("Rachunki firmy: Wybierz firmę - rachunki bankowe dotyczą wybranej firmy.");
    Host.Company.Id = 0;
    EXPECT_EQ(Run(), crNoCompany);
    EXPECT_EQ(Shown, QStringList{refusal});

    // The company returns before the service is removed, so that each refusal has one cause. The
    // text is the same in both cases; only the result code tells them apart.
    Host.Company.Id = FCompanyId;
    Session.Services.Remove<TTransferService>();
    EXPECT_EQ(Run(), crPreconditionFailed);
    EXPECT_EQ(Shown, QStringList{refusal});

    // The service is put back, which leaves the missing right as the one reason to refuse.
    Session.Services.Put<TTransferService>(
        QStringLiteral("Test"), std::make_shared<TTransferService>(Session.Service<TTransferRepository>(), nullptr));
    Host.User.Permissions.clear();
    // Editing rights to INVOICES give the edit flag in an opened window, but they do not open it:
    // viewing TRANSFERS is still required.
    Grant("INVOICES", {upView, upEdit});
    EXPECT_EQ(Run(), crNoRight);
    ASSERT_EQ(Shown.size(), 1);
    EXPECT_TRUE(Shown[0].startsWith(S("Rachunki firmy: "))) << Shown[0].toStdString();
}

TEST_F(TransfersAreaTest, TransfersRefusedWithoutCompanyOrService)
{
    Grant("TRANSFERS", {upView});
    const QString refusal = S("Przelewy: Wybierz firmę - przelewy dotyczą wybranej firmy.");
    Host.Company.Id = 0;
    EXPECT_EQ(Run("Transfers"), crNoCompany);
    EXPECT_EQ(Shown, QStringList{refusal});

    // With the company back, the missing service is what stops the command, again with the same
    // text and another code.
    Host.Company.Id = FCompanyId;
    Session.Services.Remove<TTransferService>();
    EXPECT_EQ(Run("Transfers"), crPreconditionFailed);
    EXPECT_EQ(Shown, QStringList{refusal});
}

TEST_F(TransfersAreaTest, TransfersWindowTakesTheRightTheUserAndTheRecipients)
{
    // The command is fetched to call CreateWindow() directly, without the road's checks or a modal
    // loop.
    const TMainCommand* command = Registry.Commands.Find(S("Transfers"));
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->Caption, S("Przelewy"));
    EXPECT_EQ(command->EffectiveWindowKey(), S("TRANSFERS"));
    EXPECT_EQ(command->Level, upView);
    const struct {
        const char* Name;
        TUserPermissions Levels;
        bool CanEdit;
    } cases[] = {
        {"view only", {upView}, false},
        {"edit", {upView, upEdit}, true},
        {"add", {upView, upAdd}, true},
    };
    for (const auto& c : cases) {
        Host.User.Permissions.clear();
        Grant("TRANSFERS", c.Levels);
        TMainCommandContext context{Host, *command, false};
        // The pointer owns the window and frees it at the end of each round; form below is just a
        // typed view of the same object.
        std::unique_ptr<QWidget> window(command->CreateWindow(context));
        auto* form = dynamic_cast<TfrmTransfers*>(window.get());
        ASSERT_NE(form, nullptr) << c.Name;
        EXPECT_EQ(form->CanEdit(), c.CanEdit) << c.Name;
        EXPECT_EQ(form->SubtitleText(), S("Firma: Firma testowa (NIP 999-999-99-99)")) << c.Name;
    }
    EXPECT_EQ(Session.Service<TTransferService>()->CurrentUser(), S("jkowalski"));

    // Without the main window's contractor objects there are no contractors.
    EXPECT_TRUE(MainWindowActiveContractors(Host).isEmpty());

    // Recipients come from the contractor source when there is one.
    EXPECT_FALSE(TransferRecipients(Host, {}));
    // One contractor with one PLN account should give one recipient, carrying the contractor's Id
    // 7 and the account number.
    TContractor contractor;
    contractor.Id = 7;
    contractor.Name = S("Hurtownia");
    contractor.IsActive = true;
    TContractorBankAccount account;
    account.AccountNumber = kRecipientNrb;
    account.Currency = S("PLN");
    contractor.BankAccounts << account;
    int calls = 0;
    // The source must get this very host. It is called once in all, so building the function and
    // fetching the list do not both ask for contractors.
    const TTransferRecipientsFunc recipients = TransferRecipients(Host, [&](TMainHost& host) {
        EXPECT_EQ(&host, &Host);
        ++calls;
        return TContractors{contractor};
    });
    ASSERT_TRUE(recipients);
    const TTransferRecipients list = recipients();
    EXPECT_EQ(calls, 1);
    ASSERT_EQ(list.size(), 1);
    EXPECT_EQ(list[0].ContractorId, 7);
    EXPECT_EQ(list[0].AccountNumber, kRecipientNrb);
}

TEST_F(TransfersAreaTest, ReceivablesGetTheCreditorAccountAndTheNewTransferFunctions)
{
    EXPECT_TRUE(TransferCreditorAccount(Host, S("PLN")).isEmpty());
    // Before this account exists the answer is empty. Afterwards the number comes back formatted
    // by FormatNrb(), and EUR still gets nothing, since an account in another currency is no
    // substitute.
    SavedAccount(kPayerNrb, "PLN", true);
    EXPECT_EQ(TransferCreditorAccount(Host, S("PLN")), FormatNrb(kPayerNrb));
    EXPECT_TRUE(TransferCreditorAccount(Host, S("EUR")).isEmpty());

    // Only with the right to add transfers.
    Grant("TRANSFERS", {upView, upEdit});
    // The edit level is not enough. Both helpers then return an empty function, which tests as
    // false, so the caller can see that the action is unavailable.
    EXPECT_FALSE(TransferNewFunc(Host));
    EXPECT_FALSE(TransferEditProc(Host));
    Grant("TRANSFERS", {upView, upAdd});
    const auto newTransfer = TransferNewFunc(Host);
    ASSERT_TRUE(newTransfer);
    // The prepared transfer already has the company and a company account filled in.
    const TTransfer t = newTransfer();
    EXPECT_EQ(t.CompanyId, FCompanyId);
    EXPECT_NE(t.CompanyAccountId, 0);
    EXPECT_EQ(Session.Service<TTransferService>()->CurrentUser(), S("jkowalski"));
    const auto edit = TransferEditProc(Host);
    ASSERT_TRUE(edit);
    bool editable = false;
    // The flag stays false if no dialog opens or one of another type does, so the check below also
    // proves that the transfer window was opened.
    TAppModalRunnerScope runner([&](QDialog& dialog) {
        // isHidden() is used because the dialog is never shown: isVisible() would be false for any
        // of its buttons, while isHidden() tells that this one was hidden on purpose.
        if (auto* form = dynamic_cast<TfrmTransfer*>(&dialog))
            editable = !form->ReadOnly() && form->SelectRecipientButton()->isHidden();
        return int(mrCancel);
    });
    // The edit function takes a transfer it may change, so it gets a copy of the constant one. The
    // runner's Cancel makes it return false.
    TTransfer prepared = t;
    EXPECT_FALSE(edit(prepared));
    EXPECT_TRUE(editable);

    // Without the session's services the helpers return an empty function and an empty text, so
    // callers need no check of their own first.
    Session.Services.Remove<TTransferService>();
    EXPECT_FALSE(TransferNewFunc(Host));
    Session.Services.Remove<TTransferRepository>();
    EXPECT_TRUE(TransferCreditorAccount(Host, S("PLN")).isEmpty());
}

} // namespace

} // namespace vendaro::test
