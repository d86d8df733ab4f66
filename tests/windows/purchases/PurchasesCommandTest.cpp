// The command "Dokumenty zakupu" and a user's road through it: the list
// opened on the session's connection, a card-paid invoice of two lines
// entered in the editor and saved, then approved from the list.
#include "core/db/Database.h"
#include "core/db/DbConnectionConfig.h"
#include "masterdata/contractors/ContractorRepository.h"
#include "purchases/invoices/PurchaseRepositoryTestSupport.h"
#include "support/TestMainHost.h"
#include "support/windows/WindowTestSupport.h"
#include "ui/framework/AppModal.h"
#include "ui/main/AppSession.h"
#include "ui/main/MainRegistry.h"
#include "windows/purchases/PurchaseForm.h"
#include "windows/purchases/PurchaseWindows.h"
#include "windows/purchases/PurchasesForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace vendaro::test {
namespace {

// Runs the purchase command the way the main window would, with a host, a session and a user who
// is no administrator. The fixture opens a second connection to the same SQLite file: the windows
// work through the session's connection, while the tests prepare and check data through Conn().
// Each test finds the command in the registry, creates the list window, waits for its worker and
// only then presses on. Dialogs opened by the list are answered by a runner callback instead of a
// person, so the callback must be in place before NewInvoice is called.
class TPurchasesHost : public TTestMainHost {
public:
    bool HasCompany() const override { return Company.Id != 0; }
};

class PurchasesCommandTest : public PurchaseDbTest {
protected:
    void SetUp() override
    {
        PrepareWindowTests();
        PurchaseDbTest::SetUp();
        RegisterPurchaseCommands(Registry);
        Host.User.IsAdmin = false;
        Host.User.Login = S("jkowalski");
        // View, add and edit are the only rights granted, and the user is not an administrator, so
        // entering and approving below have to work with these three.
        Host.User.Permissions.SetPermissions(S("PURCHASES"), {upView, upAdd, upEdit});
        Host.Company = TCompanyRepository(Conn()).Load(FCompanyId);
        TDbConnectionParams params;
        params.Name = S("Test");
        params.Provider = S("SQLite");
        params.Database = FDb.FilePath();
        Session.Database = std::make_unique<TdmDatabase>();
        // A failed connection ends SetUp here, and GoogleTest then skips the test body, so no test
        // runs with an unbound session.
        ASSERT_TRUE(Session.Database->Connect(params));
        Host.BoundSession = &Session;
    }
    void TearDown() override
    {
        // The session's connection to the database file is closed before the base class takes its
        // own database down.
        Session.Database.reset();
        PurchaseDbTest::TearDown();
    }

    TMainRegistry Registry;
    TPurchasesHost Host;
    TAppSession Session;
};

TEST_F(PurchasesCommandTest, TheCommandOpensTheListAndACardPaidInvoiceIsEnteredAndApproved)
{
    const TMainCommand* command = Registry.Commands.Find(S("Purchases"));
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->FunctionCode, S("PURCHASES"));
    EXPECT_EQ(command->CompanyMessage, S("Wybierz firmę - dokumenty zakupu dotyczą wybranej firmy."));
    EXPECT_EQ(command->ProviderMessage, S("Dokumenty zakupu są obsługiwane w bazach SQL Server i SQLite."));
    EXPECT_FALSE(command->SupportsProvider(S("Access")));
    TMainCommandContext context{Host, *command, true};
    std::unique_ptr<QWidget> window(command->CreateWindow(context));
    // The list is read on a worker: the window is whole once its rows came.
    auto* list = qobject_cast<TfrmPurchases*>(window.get());
    // The cast may have failed, so the condition tests list before using it; the ASSERT that
    // reports a wrong window type comes after the wait.
    FinishWorkers([list] { return list && list->Loading(); });
    ASSERT_NE(list, nullptr);
    EXPECT_TRUE(list->NewButton()->isEnabled());

    // The editor, driven as a user would: number, supplier, two lines, card.
    TAppModalRunnerScope runner([](QDialog& dialog) {
        auto* editor = dynamic_cast<TfrmPurchase*>(&dialog);
        if (!editor)
            return int(mrCancel);
        editor->NumberEdit->setText(S("FV/77/2026"));
        editor->IssueDateEdit->SetDate(QDate(2026, 3, 5));
        editor->SupplierNameEdit->setText(S("Stacja Paliw Orlen"));
        editor->SupplierTaxIdEdit->setText(S("7740001454"));
        // The enum value is used as the combo index, so the order of the combo's entries has to
        // match the enum.
        editor->PaymentFormCombo->setCurrentIndex(int(pfCard));
        const char* names[] = {"Olej napędowy", "Płyn do spryskiwaczy"};
        const char* nets[] = {"250.00", "20.00"};
        int n = 0;
        // Replaces the line window: each AddLine call takes the next name and net, and returning
        // true accepts the line. The callback refers to names, nets and n by reference, so lines
        // may be added only while this runner is still executing.
        editor->SetLineEditor([&](TPurchaseLine& line, const TPurchaseInvoice&) {
            line.Name = S(names[n]);
            line.Net = M(nets[n]);
            line.Vat = PurchaseVatOf(line.Net, S("23"));
            ++n;
            return true;
        });
        editor->AddLine();
        editor->AddLine();
        // Saved unapproved, so that ApproveSelected has something left to do.
        editor->ApprovedCheck->setChecked(false);
        return editor->Save() ? int(mrOk) : int(mrCancel);
    });
    ASSERT_TRUE(list->NewInvoice()) << list->StatusText().toStdString();
    ASSERT_EQ(list->Items().size(), 1);
    const int id = list->Items()[0].Id;
    EXPECT_EQ(Value(Conn(), S("SELECT COUNT(*) FROM faktura_zakupu_pozycja WHERE id_faktura_zakupu = %1").arg(id)),
              S("2"));
    // The test enters no payment itself. Choosing the card is enough for one to be recorded, dated
    // with the issue date, 5 March.
    EXPECT_EQ(Value(Conn(), S("SELECT forma_platnosci || ' ' || data_zaplaty FROM faktura_zakupu_zaplata "
                              "WHERE id_faktura_zakupu = %1").arg(id)),
              S("2 2026-03-05 00:00:00.000"));

    list->ApproveSelected();
    EXPECT_EQ(list->StatusText(), S("Zatwierdzono: 1, pominięto: 0."));
    EXPECT_EQ(Repo().Load(id).State, pstApproved);
    // Gross of both lines: 250.00 + 57.50 VAT and 20.00 + 4.60 VAT make 332.10. Read after the
    // approval, the sum also shows that approving adds no second payment.
    EXPECT_DOUBLE_EQ(Value(Conn(), S("SELECT SUM(kwota) FROM faktura_zakupu_zaplata")).toDouble(), 332.1);
}

TEST_F(PurchasesCommandTest, TheEditorOffersTheCompanyContractorsReadWhenTheListFirstOpensIt)
{
    TContractor alfa;
    alfa.ShortName = S("Alfa");
    alfa.Name = S("Alfa sp. z o.o.");
    alfa.TaxIdType = tiNip;
    alfa.TaxId = S("1234563218");
    alfa.Address.CountryCode = S("PL");
    alfa.Address.Line1 = S("ul. Polna 1");
    alfa.Address.Line2 = S("00-001 Warszawa");
    alfa.IsActive = true;
    // The contractor has to be stored before the list opens its first editor, because that is when
    // the contractors are read.
    TContractorRepository(Conn(), FCompanyId).Save(alfa, S("Test"));

    const TMainCommand* command = Registry.Commands.Find(S("Purchases"));
    ASSERT_NE(command, nullptr);
    TMainCommandContext context{Host, *command, true};
    std::unique_ptr<QWidget> window(command->CreateWindow(context));
    // The list is read on a worker: the window is whole once its rows came.
    auto* list = qobject_cast<TfrmPurchases*>(window.get());
    FinishWorkers([list] { return list && list->Loading(); });
    ASSERT_NE(list, nullptr);
    QStringList offered;
    TAppModalRunnerScope runner([&](QDialog& dialog) {
        if (auto* editor = dynamic_cast<TfrmPurchase*>(&dialog))
            for (const TContractor& c : editor->Contractors())
                offered << c.ShortName;
        return int(mrCancel);
    });
    // The second round checks that the contractors are still offered once the first editor has
    // closed. The list is cleared each time because the runner appends: otherwise the second
    // editor would give Alfa twice, or a missing editor would pass on the old entry. Both editors
    // are cancelled, so no invoice is stored.
    for (int i = 0; i < 2; ++i) {
        offered.clear();
        list->NewInvoice();
        EXPECT_EQ(offered, QStringList{S("Alfa")}) << "editor " << i + 1;
    }
}

} // namespace
} // namespace vendaro::test
