// The command "Wyciąg bankowy": its refusals, the window it opens over the
// session's connection (edit right, purchase editor, warnings filter), the PLN
// conversion it gives the white-list check, the VAT cash method's hooks on the
// settlement, and the lists read again after a change of payments; and the
// main window's ZAW-NR status text and reminder.
#include "base/Format.h"
#include "core/Logger.h"
#include "core/db/DbDialect.h"
#include "finance/statements/BankStatementRepository.h"
#include "finance/statements/JdgBankLinks.h"
#include "ledger/repository/LedgerRepository.h"
#include "masterdata/rates/ExchangeRateRepository.h"
#include "masterdata/rates/ExchangeRateService.h"
#include "masterdata/rates/RatesTestSupport.h"
#include "purchases/invoices/Purchase.h"
#include "purchases/invoices/PurchaseRepository.h"
#include "support/TestMainHost.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppMdi.h"
#include "ui/framework/AppModal.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/main/AppAreas.h"
#include "ui/main/MainRegistry.h"
#include "windows/purchases/PurchaseWindows.h"
#include "windows/purchases/PurchasesForm.h"
#include "windows/sales/InvoicePaymentHooks.h"
#include "windows/sales/InvoiceWindowTestSupport.h"
#include "windows/statements/BankStatementCommand.h"
#include "windows/statements/BankStatementForm.h"
#include "windows/statements/BankStatementsArea.h"
#include "windows/statements/BankZawNrReminder.h"

#include <QCheckBox>
#include <QFile>
#include <QPointer>
#include <QPushButton>

namespace vendaro::test {
namespace {

// Whether a company is chosen follows from its id, so a test takes the company away by assigning
// an empty TCompany. The provider name is a plain field for the same reason: a test can set
// another database.
class TStatementHost : public TTestMainHost {
public:
    bool HasCompany() const override { return Company.Id != 0; }
    QString ProviderName() const override { return Provider; }
    QString Provider = QStringLiteral("SQLite");
};

// Registers the statements module the way the main window does and runs its command against a host
// with a session of its own. Everything a dialog would show is written to Shown as text, so the
// tests compare strings and no window waits for a user.
class BankStatementCommandTest : public InvoiceWindowTest {
protected:
    void SetUp() override
    {
        InvoiceWindowTest::SetUp();
        TAppAreas areas;
        // The module registers itself in the areas, and the areas hand its command, status text
        // and reminder on to Registry, where the tests run them.
        RegisterBankStatementsArea(areas);
        areas.RegisterMainWindowParts(Registry);
        // The registration above also fills this slot, which is shared by the whole program;
        // emptied so that other tests do not find it filled.
        SetPurchaseBankWhiteListNote({});
        ASSERT_TRUE(ConnectSession(Session));
        Host.Company = TCompanyRepository(Conn()).Load(FCompanyId);
        Host.BoundSession = &Session;
    }
    void TearDown() override
    {
        // Providers and services outlive a single test, so they are emptied here. The rate service
        // goes before the session's database, and both before the base tear-down.
        ClearProvider<InvoicePaymentHooksProvider>();
        Registry.Hooks.ClearAll();
        Session.Services.Remove<TExchangeRateService>();
        Session.Database.reset();
        InvoiceWindowTest::TearDown();
    }

    // Runs the command; the window and the dialogs are recorded instead of shown.
    TMainCommandResult Run(const std::function<void(TfrmBankStatement&)>& inWindow = {})
    {
        // Cleared on each call, so Shown holds the dialogs of the last run only.
        Shown.clear();
        TAppModalRunnerScope runner([&](QDialog& dialog) {
            if (auto* form = dynamic_cast<TfrmBankStatement*>(&dialog)) {
                // Window is a guarded pointer: it turns null by itself when the form is deleted,
                // which is how a test can tell that the command freed it.
                Window = form;
                // The state is written down before inWindow runs, so it is the state in which the
                // command opened the window.
                Shown << Format("okno %s, zmiany %s, ostrzeżenia %s, status \"%s\"", form->TitleText(),
                                form->LoadButton()->isEnabled() ? S("tak") : S("nie"),
                                form->WarningsOnlyCheck()->isChecked() ? S("tak") : S("nie"), form->StatusText());
                if (inWindow)
                    inWindow(*form);
            } else if (auto* message = dynamic_cast<TfrmAppDialog*>(&dialog)) {
                // Message boxes are recorded as "title: message", which lets one list hold both
                // refusals and windows.
                Shown << message->Options().EffectiveTitle() + S(": ") + message->Options().Message;
            }
            return int(mrClose);
        });
        // Goes through the same registry lookup as a menu choice, so the command's own checks are
        // part of what is tested.
        return TMainCommandRoad::Run(Host, Registry.Commands, S("BankStatement"));
    }

    // An operation stored on a statement of its own with its white-list verdict.
    int Stored(const QDate& booked, Money amount, TBankWhiteListStatus status)
    {
        TBankStatementRepository store(&Conn(), FCompanyId);
        store.CreateSchema();
        // The counter gives each call its own operation key and statement number, such as KLUCZ-1
        // and 1/2026, so two operations never share either.
        ++FStatements;
        TBankOperation o;
        o.Key = S("KLUCZ-%1").arg(FStatements);
        o.BookingDate = booked;
        o.ValueDate = booked;
        o.Amount = amount;
        // The spaces around the name are deliberate: the reminder's text is expected to show
        // "Dostawca" without them.
        o.CounterpartyName = S(" Dostawca ");
        o.Title = S("Zapłata za maszynę");
        TBankStatement statement;
        statement.Number = S("%1/2026").arg(FStatements);
        statement.Account = S("61109010140000071219812874");
        statement.CurrencyCode = S("PLN");
        statement.Operations = {o};
        store.Import({statement}, S("/tmp/wyciag.sta"), S("jan"));
        // One operation was imported just now, so the highest id in the table is its id.
        const int id = Text(Conn(), S("SELECT MAX(id) FROM wyciag_operacja")).toInt();
        TBankWhiteListInfo info;
        info.Status = status;
        info.TaxId = S("5260250995");
        // The verdict is saved separately because it needs the id that the import gave. The tax id
        // stored here is the NIP quoted in the reminder.
        store.SaveWhiteList(id, info);
        return id;
    }
    // A log file that cannot be opened gives an empty text, so a check for a message in it fails
    // instead of crashing.
    static QString LogText()
    {
        QFile file(LogFileName());
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    TMainRegistry Registry;
    TAppSession Session;
    TStatementHost Host;
    int FStatements = 0;
    QStringList Shown;
    QPointer<TfrmBankStatement> Window;
};

TEST_F(BankStatementCommandTest, TheCommandAndItsRefusals)
{
    const TMainCommand* command = Registry.Commands.Find(S("BankStatement"));
    ASSERT_NE(command, nullptr);
    EXPECT_EQ(command->Caption, S("Wyciąg bankowy"));
    EXPECT_EQ(command->FunctionCode, S("SETTLEMENTS"));
    EXPECT_EQ(command->Level, upView);
    EXPECT_EQ(command->Icon, aiDownload);
    EXPECT_EQ(command->Hint, S("Wczytanie wyciągu MT940 z banku i rozliczenie wpływów z fakturami sprzedaży, a "
                               "wydatków z fakturami zakupu"));

    // Kept so that the company can be put back for the second refusal.
    const TCompany company = Host.Company;
    Host.Company = TCompany();
    EXPECT_EQ(Run(), crNoCompany);
    EXPECT_EQ(Shown, QStringList{S("Wyciąg bankowy: Wybierz firmę - wyciąg bankowy dotyczy wybranej firmy.")});
    Shown.clear();
    // ShowBankStatement is called directly here, not through Run, so the test needs a runner of
    // its own to record the messages.
    TAppModalRunnerScope runner([this](QDialog& dialog) {
        if (auto* message = dynamic_cast<TfrmAppDialog*>(&dialog))
            Shown << message->Options().EffectiveTitle() + S(": ") + message->Options().Message;
        return int(mrClose);
    });
    ShowBankStatement(Host, true); // the reminder's road has the same refusals
    Host.Company = company;
    // The company is back, so only the provider's name can cause this refusal.
    Host.Provider = S("Oracle");
    ShowBankStatement(Host, true);
    EXPECT_EQ(Shown, (QStringList{S("Wyciąg bankowy: Wybierz firmę - wyciąg bankowy dotyczy wybranej firmy."),
                                  S("Wyciąg bankowy: Wyciągi bankowe są obsługiwane w bazach SQL Server i SQLite.")}));
}

TEST_F(BankStatementCommandTest, OpensTheWindowOverTheSessionAndFreesIt)
{
    EXPECT_EQ(Run(), crExecuted);
    EXPECT_EQ(Shown, QStringList{S("okno Wyciąg bankowy, zmiany tak, ostrzeżenia nie, status \"\"")});
    // The guarded pointer was set while the window was open; null now means the form was really
    // deleted.
    EXPECT_TRUE(Window.isNull()) << "the window is freed after it closes";
    // Nothing in this test created the table, so opening the window did.
    EXPECT_TRUE(TableExists(Conn(), S("wyciag_operacja"))) << "the store's schema is ensured";

    // The reminder opens it on the warnings; without the settle right it only shows.
    Host.User.IsAdmin = false;
    // Viewing without upEdit: the window still opens, but loading is switched off and the status
    // says why. IsAdmin had to be cleared first, as an administrator is not held to these rights.
    Host.User.Permissions.SetPermissions(S("SETTLEMENTS"), {upView});
    Shown.clear();
    TAppModalRunnerScope runner([this](QDialog& dialog) {
        if (auto* form = dynamic_cast<TfrmBankStatement*>(&dialog))
            Shown << Format("zmiany %s, ostrzeżenia %s, status \"%s\"",
                            form->LoadButton()->isEnabled() ? S("tak") : S("nie"),
                            form->WarningsOnlyCheck()->isChecked() ? S("tak") : S("nie"), form->StatusText());
        return int(mrClose);
    });
    // The second argument asks for the window with its warnings filter already on.
    ShowBankStatement(Host, true);
    EXPECT_EQ(Shown, QStringList{S("zmiany nie, ostrzeżenia tak, status \"Tylko podgląd - brak uprawnienia do "
                                   "rozliczania wyciągu.\"")});
}

// Four runs: no ledger tables, tables with an administrator, tables with a user lacking the LEDGER
// right, and the same user with upAdd. Only the second and fourth offer the link, so both the book
// and the right are needed.
TEST_F(BankStatementCommandTest, TheKpirLinkOnlyWithTheBookAndTheRightToWriteIt)
{
    QList<bool> canLedger;
    const auto record = [&](TfrmBankStatement& form) { canLedger << form.AdviceContext().CanLedger; };
    Run(record);
    // The administrator and the session stay the same, so the change from false to true is due to
    // these tables alone.
    TLedgerRepository::Create(&Conn())->CreateSchema();
    Run(record);
    Host.User.IsAdmin = false;
    Host.User.Permissions.SetPermissions(S("SETTLEMENTS"), {upView, upEdit});
    Run(record);
    Host.User.Permissions.SetPermissions(S("LEDGER"), {upView, upAdd});
    Run(record);
    EXPECT_EQ(canLedger, (QList<bool>{false, true, false, true}));
}

// One owner, so the advice offers the ZUS payment.
class TOneOwnerZus : public IBankZusLink {
public:
    QList<int> OwnerIds(int) override { return {1}; }
    QStringList OwnerNames(int) override { return {S("Jan Kowalski")}; }
    // The test only asks whether the link is offered, so nothing needs to be read or stored
    // through it.
    TBankZusPayments PaymentsPaidBetween(int, const QDate&, const QDate&) override { return {}; }
    void AddPayment(TBankZusPayment&, const QString&) override {}
    void DeletePayment(int, bool) override {}
};

// Four runs again: an empty slot, a filled slot with an administrator, a user without the
// ZUS_DECLARATIONS right, and the same user with it.
TEST_F(BankStatementCommandTest, TheZusLinkFromItsSlotWithTheRightToChangeDeclarations)
{
    QList<bool> canZus;
    const auto record = [&](TfrmBankStatement& form) { canZus << form.AdviceContext().CanZus; };
    Run(record);
    int asked = 0;
    SetBankZusLinkFactory([&](TDbConnection&, int companyId) {
        ++asked;
        EXPECT_EQ(companyId, FCompanyId);
        return std::make_shared<TOneOwnerZus>();
    });
    Run(record);
    Host.User.IsAdmin = false;
    Host.User.Permissions.SetPermissions(S("SETTLEMENTS"), {upView, upEdit});
    Run(record);
    Host.User.Permissions.SetPermissions(S("ZUS_DECLARATIONS"), {upView, upEdit});
    Run(record);
    // The slot outlives the test and its function refers to local variables here, so it has to be
    // emptied before they go.
    SetBankZusLinkFactory({});
    EXPECT_EQ(canZus, (QList<bool>{false, true, false, true}));
    // Two calls for the three runs with a filled slot: without the right the factory is not even
    // asked.
    EXPECT_EQ(asked, 2);
}

TEST_F(BankStatementCommandTest, ChangedPaymentsReadTheOpenPurchaseListAgain)
{
    TPurchaseRepository purchases(Conn(), FCompanyId);
    purchases.CreateSchema();
    // Returns the id that Save has written into the invoice.
    auto save = [&](const char* number) {
        TPurchaseInvoice inv = NewPurchaseInvoice(FCompanyId, QDate(2026, 3, 2));
        inv.Number = S(number);
        inv.SupplierName = S("Dostawca");
        inv.Amounts = {NewPurchaseAmount(S("23"), Money::FromInt(100), Money::FromInt(23), false)};
        purchases.Save(inv, S("anna"));
        return inv.Id;
    };
    const int first = save("FZ/1");
    const int second = save("FZ/2");
    TfrmPurchases list;
    list.Initialize(&purchases, Host.Company, S("Admin"), true, {}, {});
    list.LoadItems(second);
    // Registered under its name so that the command can find the open list; it must be
    // unregistered before the local list is destroyed.
    TAppMdi::Register(S("PURCHASES"), &list);
    // Saved behind the list's back: the list still has two rows until something makes it read
    // again.
    save("FZ/3");

    Run(); // nothing changed: the list stays as it was
    EXPECT_EQ(GridRowCount(list.View()), 2);
    // The flag is set from inside the window, as a settlement would do; the command looks at it
    // after the window closes and has the list read again, which brings in FZ/3.
    Run([](TfrmBankStatement& form) { form.SetPaymentsChanged(true); });
    EXPECT_EQ(GridRowCount(list.View()), 3);
    TPurchaseListItem focused;
    ASSERT_TRUE(list.FocusedItem(focused));
    EXPECT_EQ(focused.Id, second) << "the selection stays";
    TAppMdi::Unregister(S("PURCHASES"), &list);
    EXPECT_NE(first, 0);
}

TEST_F(BankStatementCommandTest, PlnConversionAtThePreviousDaysRate)
{
    // The function is taken once and used both before and after the rate service is registered, so
    // it must look the service up at each call.
    const TPlnAmountFunc pln = SessionPlnAmount(Host);
    // An amount of -1 stands for "no conversion". The function does not throw when the service,
    // the date or the rate is not there.
    EXPECT_EQ(pln(S("EUR"), QDate(2026, 2, 1), Money::FromInt(100)), Money::FromInt(-1)) << "no rate service";
    TExchangeRateRepository rates(&Session.Database->UniConnection());
    rates.CreateSchema();
    auto service = std::make_shared<TExchangeRateService>(&rates, nullptr);
    // A rate of Friday 30.01.2026, asked for on Sunday 01.02.2026: the conversion has to go back
    // to the last earlier day that has one.
    TExchangeRate euro = Manual(S("EUR"), QDate(2026, 1, 30), 4.2125);
    service->SaveManualRate(euro);
    Session.Services.Put<TExchangeRateService>(S("Test"), service);
    // 10,00 x 4,2125 = 42,125: to the grosz with halves to even.
    EXPECT_EQ(pln(S("EUR"), QDate(2026, 2, 1), Money::FromInt(10)), Money::Parse(u"42.12"));
    EXPECT_EQ(pln(S("EUR"), QDate(), Money::FromInt(10)), Money::FromInt(-1)) << "a zero date";
    EXPECT_EQ(pln(S("USD"), QDate(2026, 2, 1), Money::FromInt(10)), Money::FromInt(-1)) << "no rate";
}

// The VAT register's cash method fills the sales-payment slot; the settlement
// of the statement window asks its check before a payment and its notice after.
TEST_F(BankStatementCommandTest, TheCashMethodHooksOfTheSlotGuardAndFollowTheSettledSalePayments)
{
    TInvoice draft = Draft();
    const int invoiceId = IssuedInvoice(draft);
    TInvoice invoice;
    ASSERT_TRUE(Repo().FindById(invoiceId, invoice));
    // The incoming amount equals what is due on the invoice, so the window can offer the invoice
    // as a candidate. White-list checks concern expenses, hence bwsNone.
    const int incomeId = Stored(QDate(2026, 3, 4), invoice.AmountDue, bwsNone);

    // The check reads this variable by reference, so emptying it later lets the payment through
    // without filling the slot again.
    QString refusal = S("Okres zamknięty (próba).");
    QList<int> checked, changed;
    QList<TMainHost*> hosts;
    // Used to count references: the hooks take a share of it, and the count shows whether they
    // were freed.
    auto owner = std::make_shared<int>(0);
    FillProvider<InvoicePaymentHooksProvider>([&](TMainHost& host) {
        hosts << &host;
        TInvoicePaymentHooks hooks;
        hooks.Check = [&](const TInvoiceReceivedPayment& payment) {
            checked << payment.InvoiceId;
            // A text that is not empty refuses the payment; an empty one allows it.
            return refusal;
        };
        hooks.Changed = [&](int id) {
            changed << id;
            return S("Ewidencja VAT (metoda kasowa) przeliczona.");
        };
        hooks.Owner = owner;
        return hooks;
    });
    QStringList statuses;
    const auto settle = [&](TfrmBankStatement& form) {
        // An ASSERT leaves the function with a plain return, so this lambda may not return a
        // value. When it fails, only the lambda ends, not the test.
        ASSERT_TRUE(form.SelectOperation(incomeId));
        int candidate = -1;
        // Candidates() holds indexes into Documents(), and an entry below zero is no document, so
        // it is tested before it is used as an index. SettleSelected wants the position in the
        // candidate list, not the document's index.
        for (int i = 0; i < form.Candidates().size(); ++i)
            if (form.Candidates()[i] >= 0 && form.Documents()[form.Candidates()[i]].Id == invoiceId)
                candidate = i;
        ASSERT_GE(candidate, 0);
        form.SettleSelected(candidate);
        statuses << form.StatusText() + (form.StatusIsError() ? S(" [błąd]") : QString());
    };
    Run(settle);
    EXPECT_EQ(hosts, QList<TMainHost*>{&Host});
    EXPECT_EQ(checked, QList<int>{invoiceId});
    // After a refusal the notice must not run, and the count of zero below shows that no payment
    // was written.
    EXPECT_TRUE(changed.isEmpty());
    EXPECT_EQ(statuses.value(0), refusal + S(" [błąd]"));
    EXPECT_EQ(Text(Conn(), S("SELECT COUNT(*) FROM faktura_wplata WHERE id_faktura = %1").arg(invoiceId)), S("0"));

    refusal.clear();
    Run(settle);
    // The second run asks the check again, so the list holds the invoice twice, while the notice
    // has run once.
    EXPECT_EQ(checked, (QList<int>{invoiceId, invoiceId}));
    EXPECT_EQ(changed, QList<int>{invoiceId});
    // The text returned by the notice is added to the window's own success message after a full
    // stop.
    EXPECT_TRUE(statuses.value(1).endsWith(S(". Ewidencja VAT (metoda kasowa) przeliczona.")))
        << statuses.value(1).toStdString();
    EXPECT_EQ(Text(Conn(), S("SELECT COUNT(*) FROM faktura_wplata WHERE id_faktura = %1").arg(invoiceId)), S("1"));
    // Back to the test's own share. The provider function holds owner by reference and does not
    // add to the count.
    EXPECT_EQ(owner.use_count(), 1) << "what the hooks work on is freed with the command's objects";
}

// --- the main window's ZAW-NR reminders ---------------------------------------

TUser SettlementsUser(TUserPermissions rights)
{
    TUser user;
    user.Id = 2;
    user.Login = S("jnowak");
    user.IsActive = true;
    user.Permissions.SetPermissions(S("SETTLEMENTS"), rights);
    // Even with no SETTLEMENTS rights the user can view invoices, so an empty text is due to that
    // one right and not to a user who may do nothing.
    user.Permissions.SetPermissions(S("INVOICES"), {upView});
    return user;
}

// Today is 05.03.2026: one notice due tomorrow, one in four days, an expense
// still to check 45 days back and one a day older that is not read.
class BankZawNrReminderTest : public BankStatementCommandTest {
protected:
    void SetUp() override
    {
        // Loads the host's company, which the next line changes.
        BankStatementCommandTest::SetUp();
        Host.Company.ShortName = S("Kowalski");
        // Plays the part of the main window: each announced change is noted in Views and the
        // status text of that name is read again.
        Host.FollowSessionView(&Follower, [this](const QString& what) {
            Views << what;
            Registry.Status.Read(Host, what);
        });
    }
    void AddExpenses()
    {
        // 27.02 plus 7 days is 06.03, one day after today; the only notice that counts as urgent.
        Tomorrow = Stored(QDate(2026, 2, 27), M("-20000"), bwsNotListed);
        // 02.03 plus 7 days is 09.03, four days away: listed in the texts but not urgent.
        InFourDays = Stored(QDate(2026, 3, 2), M("-16000.5"), bwsNotListed);
        // 19.01 is 45 days before 05.03 and still counted; 18.01 on the next line is 46 days back
        // and is not.
        Stored(QDate(2026, 1, 19), M("-17000"), bwsUnchecked);
        Stored(QDate(2026, 1, 18), M("-18000"), bwsUnchecked);
        Stored(QDate(2026, 2, 20), M("-19000"), bwsNotListed); // overdue: in no reminder
    }
    // The tests look at BankZawNrMainState only after a status read such as this one, because the
    // state has to match the current user, company and data.
    QString Status() { return ReadBankZawNrMainState(Host); }

    QObject Follower;
    QStringList Views;
    int Tomorrow = 0;
    int InFourDays = 0;
};

TEST_F(BankZawNrReminderTest, TheStatusTextFollowsItsGate)
{
    // A company that never imported a statement has no store, and reading makes none.
    EXPECT_EQ(Status(), QString());
    // Reading the status must not create tables as a side effect; opening the window does that.
    EXPECT_FALSE(TableExists(Conn(), S("wyciag_operacja")));

    AddExpenses();
    // Two notices, tomorrow's and the one in four days, with the nearer term quoted, and one
    // unchecked expense, the one 45 days back.
    const QString full = S("ZAW-NR do złożenia: 2 (najbliższy termin 06.03.2026), wydatki powyżej 15 000 zł do "
                           "sprawdzenia na białej liście: 1");
    struct TCase {
        const char* Name;
        TUser User;
        bool Company;
        bool Texts;
    };
    const TUser admin = Host.User;
    // The two cases without texts differ from the others in a single point, either the right to
    // settlements or the company.
    const std::vector<TCase> cases = {
        {"administrator", admin, true, true},
        {"settlements viewed", SettlementsUser({upView}), true, true},
        {"other rights", SettlementsUser({}), true, false},
        {"no company", admin, false, false},
    };
    const TCompany company = Host.Company;
    for (const TCase& c : cases) {
        Host.User = c.User;
        Host.Company = c.Company ? company : TCompany();
        // This read comes before the two checks below, which look at the state for the same user
        // and company.
        EXPECT_EQ(Status(), c.Texts ? full : QString()) << c.Name;
        // Two notices are due but only tomorrow's is urgent, so the count is 1 and not 2.
        EXPECT_EQ(BankZawNrMainState(Host).Urgent, c.Texts ? 1 : 0) << c.Name;
        EXPECT_EQ(BankZawNrMainState(Host).Text.isEmpty(), !c.Texts) << c.Name;
    }
    Host.User = admin;
    Host.Company = company;
    EXPECT_EQ(Status(), full);
    // One line for each notice, nearest term first, then the unchecked expenses. Amounts have no
    // minus sign, and the transfer of 20.02 is not there because its term ended on 27.02.
    EXPECT_EQ(BankZawNrMainState(Host).Text,
              S("- przelew 27.02.2026: 20 000,00 PLN, Dostawca (NIP 5260250995) - termin ZAW-NR 06.03.2026 (jutro)\r\n"
                "- przelew 02.03.2026: 16 000,50 PLN, Dostawca (NIP 5260250995) - termin ZAW-NR 09.03.2026 (za 4 "
                "dni)\r\n"
                "- wydatki powyżej 15 000 zł bez sprawdzenia na białej liście: 1 (brak NIP-u odbiorcy albo źródła "
                "danych) - sprawdź je w oknie „Wyciąg bankowy”"));
    // Read with the session through the main window's status texts.
    Registry.Status.ReadAll(Host, srSession);
    // The registered status text "ZawNr" gives the same words as the direct read.
    EXPECT_EQ(Registry.Status.Text(S("ZawNr")), full);
}

TEST_F(BankZawNrReminderTest, TheReminderAsksAndOpensTheStatementOnItsWarnings)
{
    AddExpenses();
    Registry.Status.ReadAll(Host, srSession);
    QStringList shown, captions;
    QList<bool> defaultYes;
    // Captured by reference: the same runner answers No in the first part and Yes in the second.
    bool answerYes = false;
    TAppModalRunnerScope runner([&](QDialog& dialog) {
        // Tells the question from the statement window by type, as both arrive through the same
        // runner.
        if (auto* question = dynamic_cast<TfrmAppDialog*>(&dialog)) {
            shown << question->Options().EffectiveTitle() + S(": ") + question->Options().Message;
            captions << question->Options().ButtonCaption(dbYes);
            defaultYes << (question->Options().EffectiveDefaultButton() == dbYes);
            return answerYes ? int(mrYes) : int(mrNo);
        }
        if (auto* form = dynamic_cast<TfrmBankStatement*>(&dialog)) {
            shown << Format("okno, ostrzeżenia %s", form->WarningsOnlyCheck()->isChecked() ? S("tak") : S("nie"));
            // The user records the filing of tomorrow's notice today.
            EXPECT_TRUE(form->SelectOperation(Tomorrow));
            // Recording the filing takes tomorrow's notice off the list, which the later checks
            // rely on.
            EXPECT_TRUE(form->MarkZawNr(QDate(2026, 3, 5))) << form->StatusText().toStdString();
        }
        return int(mrClose);
    });
    const QString question =
        S("Przypomnienie ZAW-NR: Firma Kowalski zapłaciła na rachunek spoza białej listy - termin zawiadomienia ZAW-NR "
          "mija:\r\n\r\n")
        + BankZawNrMainState(Host).Text
        + S("\r\n\r\nZAW-NR składa się w urzędzie skarbowym w 7 dni od zlecenia przelewu (np. przez e-Urząd "
            "Skarbowy); termin nie podlega przywróceniu. Bez zawiadomienia wydatek nie jest kosztem, a firma "
            "odpowiada solidarnie za VAT dostawcy. Otworzyć wyciąg bankowy (dane do ZAW-NR, zapis złożenia)?");
    // Run returns the names of the reminders that ran. The answer is No, so only the question was
    // shown and no statement window.
    EXPECT_EQ(Registry.Reminders.Run(Host, rmFirstShow), QStringList{S("Przypomnienie ZAW-NR")});
    EXPECT_EQ(shown, QStringList{question});
    EXPECT_EQ(captions, QStringList{S("Otwórz wyciąg")});
    EXPECT_EQ(defaultYes, QList<bool>{true});

    // Yes opens the statement on its warnings; once it closes the text is read again, without a question.
    answerYes = true;
    shown.clear();
    // The earlier No does not silence the reminder: with the notice still urgent, a change of
    // company asks again.
    Registry.Reminders.Run(Host, rmCompanyChanged);
    EXPECT_EQ(shown, (QStringList{question, S("okno, ostrzeżenia tak")}));
    // One announcement for the whole visit to the window; none came from the run answered with No.
    EXPECT_EQ(Views, QStringList{S("ZawNr")});
    // One of the two notices is filed, so one is left and the nearest term moves to 09.03.
    EXPECT_EQ(Registry.Status.Text(S("ZawNr")),
              S("ZAW-NR do złożenia: 1 (najbliższy termin 09.03.2026), wydatki powyżej 15 000 zł do sprawdzenia na "
                "białej liście: 1"));
    EXPECT_EQ(BankZawNrMainState(Host).Urgent, 0);

    // In four days is not urgent: nothing to ask.
    shown.clear();
    Registry.Reminders.Run(Host, rmCompanyChanged);
    EXPECT_TRUE(shown.isEmpty());

    // Without the view of settlements the reminder does not run at all.
    Conn().ExecDirect(S("UPDATE wyciag_operacja SET zaw_nr_data = NULL"));
    // Clearing the filing date makes tomorrow's notice urgent again, and the state is read while
    // the user is still the administrator. So only the lost right can stop the reminder below.
    Registry.Status.ReadAll(Host, srSession);
    Host.User = SettlementsUser({});
    EXPECT_FALSE(Registry.Reminders.Run(Host, rmCompanyChanged).contains(S("Przypomnienie ZAW-NR")));
    EXPECT_TRUE(shown.isEmpty());
}

TEST_F(BankZawNrReminderTest, AFailingReadIsLoggedAndLeavesTheTextsEmpty)
{
    AddExpenses();
    Registry.Status.ReadAll(Host, srSession);
    // Makes sure there was something urgent before the read fails; otherwise the zeros below would
    // prove nothing.
    ASSERT_EQ(BankZawNrMainState(Host).Urgent, 1);
    // With foreign keys enforced, SQLite could refuse to drop a table that other rows refer to.
    Conn().ExecDirect(S("PRAGMA foreign_keys = OFF"));
    Conn().ExecDirect(S("DROP TABLE wyciag_operacja"));
    // A table of the same name but with the wrong columns: with no table at all the read would
    // quietly return an empty text, and the failure would not be tested.
    Conn().ExecDirect(S("CREATE TABLE wyciag_operacja (zly INTEGER)"));
    Registry.Status.ReadAll(Host, srSession);
    EXPECT_EQ(Registry.Status.Text(S("ZawNr")), QString());
    // The earlier count of 1 must not survive a failed read, or the reminder would go on asking
    // about old data.
    EXPECT_EQ(BankZawNrMainState(Host).Urgent, 0);
    EXPECT_EQ(BankZawNrMainState(Host).Text, QString());
    EXPECT_TRUE(LogText().contains(S("Nie odczytano przypomnień ZAW-NR: "))) << "one warning in the program log";
    int asked = 0;
    // Counts every dialog of any type, so an error message box would be noticed as well as the
    // question.
    TAppModalRunnerScope runner([&](QDialog&) {
        ++asked;
        return int(mrNo);
    });
    Registry.Reminders.Run(Host, rmFirstShow);
    EXPECT_EQ(asked, 0);
}

} // namespace
} // namespace vendaro::test
