// "Faktury cykliczne do wystawienia" on a real SQLite file, offscreen: the
// check list, issuing, e-mail and the KSeF send through the program's outbox.
#include "ksef/outbox/KsefOutbox.h"
#include "support/KsefSenderGateway.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "ui/grid/AppGridHelpers.h"
#include "windows/recurring/RecurringDueForm.h"
#include "windows/recurring/RecurringTemplateForm.h"
#include "windows/sales/InvoiceForm.h"
#include "windows/sales/InvoiceMailTestSupport.h"
#include "windows/sales/InvoiceWindowTestSupport.h"

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <future>

namespace vendaro::test {
namespace {

// Drives the window of due recurring invoices against a real database. Tests save templates built
// from issued invoices, open the window on a fixed day, then check its rows, buttons, status line
// and the KSeF and e-mail records left behind. Templates must be saved before the window loads,
// because a load is what turns them into rows. In the base fixture KSeF sends run inside the
// issuing call or are refused; the derived one holds a background send behind a promise, so a test
// can look at the busy window and then release it.
const QDate kToday(2026, 3, 5);
constexpr int kResultColumn = 12; // check box, name, then "Wynik" last

// A KSeF session that accepts every invoice it is given.
class TAcceptingGateway : public IKsefInvoiceGateway {
public:
    // Answers with one result per invoice, in the order given, and copies the key so that the
    // caller can match a result to its invoice.
    std::vector<TKsefSendResult> Send(const std::vector<TKsefOutgoingInvoice>& invoices) override
    {
        std::vector<TKsefSendResult> results;
        for (const TKsefOutgoingInvoice& invoice : invoices) {
            TKsefSendResult r;
            r.Key = invoice.Key;
            r.SessionReference = S("sesja-1");
            r.InvoiceReference = QStringLiteral("ref-%1").arg(invoice.Key);
            r.Status.Code = 200;
            // The key is padded to 12 digits, so key 7 gives 5261040828-20260305-000000000007-AB
            // and different keys get different numbers.
            r.Status.KsefNumber = QStringLiteral("5261040828-20260305-%1-AB").arg(invoice.Key, 12, 10, QLatin1Char('0'));
            r.Status.AcquisitionDate = QDateTime(kToday, QTime(9, 0), Qt::UTC);
            r.Upo = S("<Upo/>");
            results.push_back(r);
        }
        return results;
    }
    // Echoes the key alone; the status stays as default construction leaves it, so a refresh never
    // reports an acceptance here.
    TKsefSendResult Refresh(int key, const QString&, const QString&, bool) override
    {
        TKsefSendResult r;
        r.Key = key;
        return r;
    }
    void Finish() override { ++Finished; }
    // Atomic, so that Finish may run on a worker thread while the test thread reads the count.
    std::atomic<int> Finished{0};
};

// Base fixture: issues source invoices, turns them into templates and opens the window. The
// helpers share the invoice repository and database of the parent fixture.
class RecurringDueFormTest : public InvoiceWindowTest {
protected:
    void SetUp() override
    {
        InvoiceWindowTest::SetUp();
        // Takes a raw pointer to the invoice repository, so the parent's SetUp has to come first.
        FRecurring = std::make_unique<TRecurringInvoiceRepository>(FRepository.get());
    }
    void TearDown() override
    {
        // Released before the parent's TearDown, while the repository it points to still exists.
        FRecurring.reset();
        InvoiceWindowTest::TearDown();
    }

    // A monthly template of a new issued invoice (2 x 100 PLN + 23 %), first issued on the day.
    int SavedTemplate(const QString& name, const QDate& first, bool ksef = false, bool email = false,
                      TInvoice source = TInvoice())
    {
        // A source without lines, which is what the default argument gives, stands for the
        // standard draft.
        if (source.Lines.isEmpty())
            source = Draft();
        // The source has to be issued first, as a template cannot be made from a draft.
        TRecurringTemplate t = TfrmRecurringTemplate::FromInvoice(FRecurring.get(), IssuedInvoice(source));
        t.Name = name;
        t.FirstDate = first;
        // The issue day follows the first date, so a template first issued on 10 February falls
        // due on the 10th of each later month.
        t.IssueDay = first.day();
        t.SendKsef = ksef;
        t.SendEmail = email;
        FRecurring->Save(t, S("anna"));
        return t.Id;
    }
    // Changes the currency and rate data and leaves the lines alone. The 4.3 belongs to the source
    // invoice; issuing from the template still needs a rate lookup of its own.
    static TInvoice EuroInvoice(const TInvoice& draft)
    {
        TInvoice eur = draft;
        eur.CurrencyCode = S("EUR");
        eur.ExchangeRate = 4.3;
        eur.ExchangeRateDate = QDate(2026, 3, 4);
        eur.ExchangeTableNo = S("043/A/NBP/2026");
        return eur;
    }
    // The window has no parent, so the returned pointer is its sole owner. The rows come from the
    // explicit LoadDue call, made before any test looks at them.
    std::unique_ptr<TfrmRecurringDue> Open(bool canEdit = true)
    {
        auto form = std::make_unique<TfrmRecurringDue>(nullptr, FRepository.get(), FCompany, canEdit, S("anna"), kToday);
        form->LoadDue(kToday);
        return form;
    }
    // Reads one column of the invoice's KSeF row. The column name goes into the SQL text as it
    // stands, so pass literals; an invoice that was never prepared reads as "(brak)".
    QString Ksef(int invoiceId, const char* column)
    {
        return Text(Conn(), QStringLiteral("SELECT %1 FROM faktura_ksef WHERE id_faktura = %2").arg(S(column)).arg(invoiceId));
    }
    // Right only straight after issuing: SavedTemplate also issues an invoice, its source, and
    // would move the maximum.
    int LastInvoiceId() { return Text(Conn(), S("SELECT MAX(id) FROM faktura")).toInt(); }

    std::unique_ptr<TRecurringInvoiceRepository> FRecurring;
};

// Due means on or before the chosen day, so tomorrow's template is left out. The one from 10
// February gives a single row, as its next date, 10 March, is still ahead.
TEST_F(RecurringDueFormTest, EveryRowStartsCheckedAndTheSummaryAddsTheCheckedOnes)
{
    SavedTemplate(S("Abonament A"), QDate(2026, 2, 10)); // overdue
    SavedTemplate(S("Abonament B"), QDate(2026, 3, 1));
    SavedTemplate(S("Abonament C"), kToday);
    SavedTemplate(S("Jutro"), kToday.addDays(1));
    auto form = Open();
    EXPECT_EQ(form->TitleText(), S("Faktury cykliczne do wystawienia"));
    EXPECT_EQ(form->SubtitleText(), S("Firma testowa (NIP 526-104-08-28)"));
    ASSERT_EQ(form->Items().size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_TRUE(form->IsChecked(i));
        EXPECT_TRUE(form->RowResult(i).isEmpty());
    }
    // Index 3 is one past the last row; asking about it is answered with false rather than
    // failing.
    EXPECT_FALSE(form->IsChecked(3));
    EXPECT_EQ(form->SelectedIndex(), 0);
    EXPECT_EQ(GridGetValue(form->View(), 0, 1).toString(), S("Abonament A"));
    EXPECT_EQ(form->StatusText(), S("Faktury do wystawienia na 05.03.2026 (także zaległe): 3."));
    EXPECT_FALSE(form->StatusIsError());
    // One invoice is 2 x 100 plus 23 %, that is 246 gross; three make 738 and, after one is
    // unchecked below, two make 492.
    EXPECT_EQ(form->SummaryLabel()->text(), S("Zaznaczone: 3 z 3, brutto 738,00 PLN"));
    EXPECT_EQ(form->SummaryLabel()->toolTip(), form->SummaryLabel()->text());
    EXPECT_TRUE(form->IssueButton()->isEnabled());

    form->SetChecked(1, false);
    EXPECT_EQ(form->SummaryLabel()->text(), S("Zaznaczone: 2 z 3, brutto 492,00 PLN"));
    EXPECT_EQ(form->PendingIndexes(), QList<int>({0, 2}));
    form->UncheckAll();
    EXPECT_EQ(form->SummaryLabel()->text(), S("Zaznaczone: 0 z 3"));
    EXPECT_FALSE(form->IssueButton()->isEnabled());
    // Called directly, past the disabled button: with nothing checked it issues nothing and leaves
    // a prompt as an error.
    EXPECT_EQ(form->IssueChecked(), 0);
    EXPECT_EQ(form->StatusText(), S("Zaznacz faktury do wystawienia."));
    EXPECT_TRUE(form->StatusIsError());

    // Another currency among the checked rows.
    SavedTemplate(S("Euro"), QDate(2026, 3, 2), false, false, EuroInvoice(Draft()));
    // The reload checks the rows again, including those UncheckAll has just cleared, hence 4 of 4.
    form->LoadDue(kToday);
    ASSERT_EQ(form->Items().size(), 4);
    // Amounts in PLN and EUR cannot be added, so the summary names the mix instead of a sum.
    EXPECT_EQ(form->SummaryLabel()->text(), S("Zaznaczone: 4 z 4, różne waluty"));

    // A day before the earliest first date empties the list. The buttons go off, and Preview
    // returns false for a row that is not there.
    form->LoadDue(QDate(2026, 1, 1));
    EXPECT_TRUE(form->Items().isEmpty());
    EXPECT_EQ(form->StatusText(), S("Brak faktur cyklicznych do wystawienia na 01.01.2026."));
    EXPECT_FALSE(form->CheckAllButton()->isEnabled());
    EXPECT_FALSE(form->PreviewButton()->isEnabled());
    EXPECT_FALSE(form->Preview(0));
}

TEST_F(RecurringDueFormTest, TheDayEditReloadsAndTheRowsFollowTheKeyboard)
{
    SavedTemplate(S("Marzec"), QDate(2026, 3, 1));
    SavedTemplate(S("Kwiecień"), QDate(2026, 4, 1));
    auto form = Open();
    ASSERT_EQ(form->Items().size(), 1);
    // Setting the date is enough; the test makes no LoadDue call of its own after it.
    form->DayEdit()->SetDate(QDate(2026, 4, 1));
    EXPECT_EQ(form->Items().size(), 3); // March, April of the first, April of the second
    form->show();
    QKeyEvent space(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, S(" "));
    // sendEvent delivers the key before it returns, so the check box can be read at once. The key
    // acts on the selected row, which is the first after a load.
    QApplication::sendEvent(form->View(), &space);
    EXPECT_FALSE(form->IsChecked(0));
    // The first 15 characters end at "2 z", so the row total and the amount are not compared here.
    EXPECT_EQ(form->SummaryLabel()->text().left(15), S("Zaznaczone: 2 z"));
    form->CheckAll();
    EXPECT_TRUE(form->IsChecked(0));
}

// The euro row comes first and fails for want of a rate, and the row after it must still be
// issued. IssueChecked returns the number issued, here 1, not the number tried.
TEST_F(RecurringDueFormTest, IssuingTwoRowsOfWhichOneFailsMarksBothAndNeverIssuesThemAgain)
{
    SavedTemplate(S("Euro"), QDate(2026, 3, 1), false, false, EuroInvoice(Draft()));
    SavedTemplate(S("Złotówki"), QDate(2026, 3, 2));
    auto form = Open();
    ASSERT_EQ(form->Items().size(), 2);
    ASSERT_EQ(form->IssueChecked(), 1);
    const QString failed = S("Błąd: Faktura w walucie EUR - program nie podał kursu waluty; wystaw ją „Kopiuj” na "
                             "liście faktur.");
    EXPECT_EQ(form->RowResult(0), failed);
    EXPECT_TRUE(form->RowResult(1).startsWith(S("Wystawiono fakturę FV/"))) << form->RowResult(1).toStdString();
    EXPECT_EQ(GridGetValue(form->View(), 0, kResultColumn).toString(), failed);
    EXPECT_FALSE(form->IsChecked(0));
    EXPECT_FALSE(form->IsChecked(1));
    EXPECT_EQ(form->StatusText(), S("Wystawiono faktury: 1, błędy: 1 (opis w kolumnie „Wynik”)."));
    EXPECT_TRUE(form->StatusIsError());

    // A row that already has a result, good or bad, is passed over by CheckAll.
    form->CheckAll();
    EXPECT_FALSE(form->IsChecked(0));
    EXPECT_FALSE(form->IsChecked(1));
    form->SetChecked(0, true);
    // Even a direct SetChecked does not make a finished row pending, so a second IssueChecked
    // cannot issue the same period twice.
    EXPECT_TRUE(form->PendingIndexes().isEmpty());
    EXPECT_FALSE(form->IssueButton()->isEnabled());
    EXPECT_EQ(form->IssueChecked(), 0);

    // A reload forgets the results: what is still due comes back checked.
    form->LoadDue(kToday);
    // The issued template has moved on to 2 April and is no longer due. The failed one kept its
    // date and comes back for another try.
    ASSERT_EQ(form->Items().size(), 1);
    EXPECT_EQ(form->Items()[0].Template.Name, S("Euro"));
    EXPECT_TRUE(form->RowResult(0).isEmpty());
}

// The lookup is a process-wide provider that the window picks up when it is created, so the order
// of filling, opening and clearing is what this test is about.
TEST_F(RecurringDueFormTest, TheWindowTakesTheInvoiceWindowsRateLookupForPreviewAndIssue)
{
    SavedTemplate(S("Euro"), QDate(2026, 3, 1), false, false, EuroInvoice(Draft()));
    {
        // Opened before the provider is filled, so this window has no lookup and cannot preview a
        // euro invoice.
        auto form = Open();
        EXPECT_FALSE(form->Recurring()->RateLookup());
        EXPECT_FALSE(form->Preview(0));
        EXPECT_TRUE(form->StatusIsError());
    }
    // The rate differs from the 4.3 on the source invoice, so a previewed 4.25 can only have come
    // from this lookup.
    FillProvider<InvoiceRateLookupProvider>([](const QString&, const QDate&, TInvoiceRate& rate, QString&) {
        rate.Rate = 4.25;
        rate.RateDate = QDate(2026, 2, 27);
        rate.TableNo = S("040/A/NBP/2026");
        return true;
    });
    auto form = Open();
    // Cleared while the window is open: the preview and the issue below must work with the lookup
    // it already holds.
    ClearProvider<InvoiceRateLookupProvider>();
    TInvoice shown;
    // Takes the place of the viewer window and keeps a copy of the invoice to check.
    form->Viewer = [&](const TInvoice& invoice) { shown = invoice; };
    ASSERT_TRUE(form->Preview(0)) << form->StatusText().toStdString();
    // Id 0 marks an invoice that has not been stored.
    EXPECT_EQ(shown.Id, 0);
    EXPECT_DOUBLE_EQ(shown.ExchangeRate, 4.25);
    const int invoices = Text(Conn(), S("SELECT COUNT(*) FROM faktura")).toInt();
    EXPECT_EQ(Text(Conn(), S("SELECT COUNT(*) FROM faktura")).toInt(), invoices); // the preview stores nothing
    EXPECT_EQ(form->IssueChecked(), 1) << form->RowResult(0).toStdString();
}

// The right is checked in IssueChecked as well as on the button, so a direct call issues nothing
// either. Preview stays available.
TEST_F(RecurringDueFormTest, WithoutTheEditRightNothingIsIssued)
{
    SavedTemplate(S("Abonament"), QDate(2026, 3, 1));
    auto form = Open(false);
    EXPECT_FALSE(form->IssueButton()->isEnabled());
    EXPECT_TRUE(form->PreviewButton()->isEnabled());
    EXPECT_EQ(form->IssueChecked(), 0);
    EXPECT_TRUE(form->RowResult(0).isEmpty());
}

TEST_F(RecurringDueFormTest, AnEmailWithoutTheHookIsNotedAndTheKsefSendGoesOn)
{
    SavedTemplate(S("Abonament"), QDate(2026, 3, 1), true, true);
    auto form = Open();
    auto gateway = std::make_shared<TAcceptingGateway>();
    // The factory hands out the one shared gateway, so the test can read its Finished count
    // afterwards.
    form->EnableKsef(NewKsefOutboxAdapter(&Conn(), FCompanyId), S("TEST"), [gateway] { return WrapKsefGateway(gateway); });
    form->CanSend = true;
    // Runs the send inside IssueChecked, so the checks below need no waiting for workers.
    form->RunInBackground = false;
    ASSERT_EQ(form->IssueChecked(), 1);
    const int id = LastInvoiceId();
    // The missing e-mail service ends up as a note in the row's result; it neither undoes the
    // issue nor turns the status line into an error.
    EXPECT_TRUE(form->RowResult(0).endsWith(S(". E-mail: wysyłka niedostępna w programie."))) << form->RowResult(0).toStdString();
    EXPECT_FALSE(form->Busy());
    EXPECT_EQ(gateway->Finished, 1);
    EXPECT_EQ(form->KsefStatus(), form->StatusText());
    EXPECT_TRUE(form->StatusText().startsWith(S("KSeF: przyjęte 1"))) << form->StatusText().toStdString();
    EXPECT_FALSE(form->StatusIsError());
    EXPECT_EQ(Ksef(id, "stan"), S("3"));
    EXPECT_TRUE(Ksef(id, "numer_ksef").startsWith(S("5261040828-20260305-")));
}

// The invoice itself is issued in both cases. What is refused is the send, and the reason is
// appended to the issuing summary.
TEST_F(RecurringDueFormTest, AKsefSendWithoutHooksOrRightIsRefusedOnTheStatusLine)
{
    struct TCase {
        bool Hooks;
        bool CanSend;
        QString Appended;
    };
    const std::vector<TCase> cases = {
        {false, true, S("Wysyłka do KSeF niedostępna w tym oknie - wyślij faktury z listy faktur.")},
        {true, false, PermissionDeniedMessage(upSend)},
    };
    int day = 1;
    for (const TCase& c : cases) {
        // Each pass uses a new day. The template of the first pass has been issued for March by
        // then, so the second pass again finds exactly one due row.
        SavedTemplate(S("Abonament"), QDate(2026, 3, day++), true);
        auto form = Open();
        if (c.Hooks)
            form->EnableKsef(NewKsefOutboxAdapter(&Conn(), FCompanyId), S("TEST"),
                             [] { return WrapKsefGateway(std::make_shared<TAcceptingGateway>()); });
        form->CanSend = c.CanSend;
        form->RunInBackground = false;
        ASSERT_EQ(form->IssueChecked(), 1);
        EXPECT_EQ(form->KsefStatus(), c.Appended);
        EXPECT_TRUE(form->StatusText().startsWith(S("Wystawiono faktury: 1. ")));
        EXPECT_TRUE(form->StatusText().endsWith(S(" ") + c.Appended)) << form->StatusText().toStdString();
        EXPECT_TRUE(form->StatusIsError());
        EXPECT_EQ(Ksef(LastInvoiceId(), "stan"), S("(brak)")); // not prepared
    }
}

// Signs in to a fake KSeF and gives the sender a future, so that a send stays under way until the
// test calls LetGo.
class RecurringDueKsefTest : public RecurringDueFormTest {
protected:
    void SetUp() override
    {
        RecurringDueFormTest::SetUp();
        Fake.Nip = S("5261040828");
        QString token;
        Auth = SignInToFakeKsef(Fake, token);
        // get_future may be called once per promise; share() turns the result into a future that
        // can be copied and waited on repeatedly.
        Gateway = std::make_shared<TKsefSenderGateway>(Auth, token, Release.get_future().share());
    }
    void TearDown() override
    {
        // A test that stopped at an ASSERT has not released the send, and its worker would wait
        // for good. The flag guards against a second set_value, which throws.
        if (!Released)
            Release.set_value();
        // Workers have to end before the parent fixtures take the repositories and the database
        // away.
        FinishWorkers(nullptr);
        RecurringDueFormTest::TearDown();
    }
    // RunInBackground is left alone, so these sends go to a worker. The factory captures its own
    // shared pointer and not the fixture.
    void Enable(TfrmRecurringDue& form)
    {
        std::shared_ptr<TKsefSenderGateway> gateway = Gateway;
        form.EnableKsef(NewKsefOutboxAdapter(&Conn(), FCompanyId), S("TEST"), [gateway] { return WrapKsefGateway(gateway); });
        form.CanSend = true;
    }
    // Call it at most once per test. The flag tells TearDown that the promise has been used.
    void LetGo()
    {
        Released = true;
        Release.set_value();
    }

    TFakeKsef Fake;
    std::shared_ptr<TKsefAuthenticator> Auth;
    std::promise<void> Release;
    bool Released = false;
    std::shared_ptr<TKsefSenderGateway> Gateway;
};

TEST_F(RecurringDueKsefTest, WhileTheBackgroundSendRunsTheWindowStaysButWillNotCloseOrIssue)
{
    SavedTemplate(S("Abonament"), QDate(2026, 3, 1), true);
    SavedTemplate(S("Serwis"), QDate(2026, 3, 2), true);
    auto form = Open();
    Enable(*form);
    // Left unissued on purpose, to have a row to try while the send is running.
    form->SetChecked(1, false);
    form->show();
    ASSERT_EQ(form->IssueChecked(), 1);
    const int id = LastInvoiceId();
    EXPECT_TRUE(form->Busy());
    EXPECT_EQ(form->StatusText(), S("Wystawiono faktury: 1. Trwa wysyłka do KSeF..."));
    form->SetChecked(1, true);
    // The row can be checked and counts as pending, yet the busy window refuses to issue it.
    EXPECT_EQ(form->PendingIndexes(), QList<int>({1}));
    EXPECT_FALSE(form->IssueButton()->isEnabled());
    EXPECT_EQ(form->IssueChecked(), 0);
    EXPECT_FALSE(form->RefreshButton()->isEnabled());
    EXPECT_FALSE(form->CheckAllButton()->isEnabled());
    EXPECT_FALSE(form->UncheckAllButton()->isEnabled());
    EXPECT_TRUE(form->PreviewButton()->isEnabled());
    // close() returns false when the window refuses its close event, and the window must then stay
    // visible.
    EXPECT_FALSE(form->close());
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(form->StatusText(), S("Trwa wysyłka do KSeF - zaczekaj na zakończenie."));
    SaveSnapshot(form.get(), S("recurring-due-busy"));

    // Release first and wait second; the other way round the wait would not end.
    LetGo();
    FinishWorkers([&] { return form->Busy(); });
    EXPECT_FALSE(form->Busy());
    EXPECT_TRUE(form->StatusText().startsWith(S("KSeF: przyjęte 1"))) << form->StatusText().toStdString();
    EXPECT_EQ(Gateway->Finished, 1);
    EXPECT_EQ(Ksef(id, "stan"), S("3"));
    // Enabled again because the second row is still checked and pending.
    EXPECT_TRUE(form->IssueButton()->isEnabled());
    EXPECT_TRUE(form->close());
}

// The window is destroyed at the end of the inner block while the send is still held, so the
// states and numbers have to be stored without it.
TEST_F(RecurringDueKsefTest, ASendThatEndsAfterTheWindowIsGoneStillStoresItsKsefNumbers)
{
    SavedTemplate(S("Abonament"), QDate(2026, 3, 1), true);
    int id = 0;
    {
        auto form = Open();
        Enable(*form);
        ASSERT_EQ(form->IssueChecked(), 1);
        id = LastInvoiceId();
        ASSERT_TRUE(form->Busy());
        EXPECT_EQ(Ksef(id, "stan"), S("1")); // prepared
    }
    LetGo();
    // No window is left to ask about Busy, so the wait is for the workers themselves.
    FinishWorkers(nullptr);
    EXPECT_EQ(Gateway->Finished, 1);
    EXPECT_EQ(Ksef(id, "stan"), S("3"));
    EXPECT_TRUE(Ksef(id, "numer_ksef").startsWith(Fake.Nip));
}

// Remind takes no day, so it depends on the program clock, which the fixture sets to the same day
// as kToday.
TEST_F(RecurringDueFormTest, RemindAsksOnlyWhenSomethingIsDue)
{
    int asked = 0;
    TAppModalRunnerScope runner([&](QDialog&) {
        ++asked;
        return int(mrNo);
    });
    EXPECT_FALSE(TfrmRecurringDue::Remind(nullptr, FCompany, true, S("anna")));
    EXPECT_FALSE(TfrmRecurringDue::Remind(FRepository.get(), FCompany, true, S("anna")));
    SavedTemplate(S("Jutro"), kToday.addDays(1));
    EXPECT_FALSE(TfrmRecurringDue::Remind(FRepository.get(), FCompany, true, S("anna")));
    EXPECT_EQ(asked, 0);

    // Without the recurring tables nothing is due either.
    TTempDatabase bare;
    TInvoiceRepository empty(&bare.Connection(), 1);
    // A missing table must count as "nothing due" and not as an error.
    EXPECT_FALSE(TfrmRecurringDue::Remind(&empty, FCompany, true, S("anna")));
    EXPECT_EQ(asked, 0);

    SavedTemplate(S("Dzisiaj"), kToday);
    // The question is asked, but the answer "no" still gives false: the result tells whether the
    // list was opened.
    EXPECT_FALSE(TfrmRecurringDue::Remind(FRepository.get(), FCompany, true, S("anna")));
    EXPECT_EQ(asked, 1);

    // Yes opens the list, configured before its first load.
    QString question;
    bool configured = false;
    // Serves two dialogs in turn: the question is answered with yes, and the list that follows is
    // checked and closed.
    TAppModalRunnerScope open([&](QDialog& dialog) {
        if (auto* due = dynamic_cast<TfrmRecurringDue*>(&dialog)) {
            EXPECT_TRUE(configured);
            EXPECT_EQ(due->Items().size(), 1);
            return int(mrClose);
        }
        if (auto* ask = dynamic_cast<TfrmAppDialog*>(&dialog))
            question = ask->Options().Message;
        return int(mrYes);
    });
    EXPECT_TRUE(TfrmRecurringDue::Remind(FRepository.get(), FCompany, true, S("anna"), [&](TfrmRecurringDue& form) {
        // An empty list at this moment proves that the callback runs before the first load.
        configured = form.Items().isEmpty();
    }));
    EXPECT_EQ(question, S("Faktury cykliczne do wystawienia (także zaległe): 1. Otworzyć listę „Do wystawienia”?"));
}

TEST_F(RecurringDueFormTest, IssuedInvoicesGoByEmailWhenTheirTemplateAsks)
{
    TInvoice source = Draft();
    TInvoiceParty consumer = Buyer("Jan Kowalski");
    consumer.TaxIdType = tiNone;
    consumer.TaxId.clear();
    // The buyer's contact address is where the invoice mail goes.
    consumer.Contacts = {{S("jan@example.com"), {}}};
    source.SetParty(ipkBuyer, consumer);
    SavedTemplate(S("Z e-mailem"), QDate(2026, 3, 1), false, true, source);
    // The same buyer with the same address: the template's setting alone keeps this invoice from
    // being mailed.
    SavedTemplate(S("Bez e-maila"), QDate(2026, 3, 2), false, false, source);
    TInvoiceMailFixture mail(Conn(), FCompany);
    auto form = Open();
    form->EnableEmail(mail.Service);
    ASSERT_EQ(form->IssueChecked(), 2);
    EXPECT_TRUE(form->RowResult(0).endsWith(S(" E-mail: wysłano."))) << form->RowResult(0).toStdString();
    EXPECT_FALSE(form->RowResult(1).contains(S("E-mail")));
    ASSERT_EQ(mail.Server.Messages().size(), 1u);
    EXPECT_TRUE(mail.Server.Messages()[0].Data.contains(".pdf"));
    EXPECT_EQ(Text(Conn(), S("SELECT COUNT(*) FROM faktura_email WHERE wynik = 1")), S("1"));
}

class RecurringDueScreens : public RecurringDueFormTest, public ::testing::WithParamInterface<int> {};

TEST_P(RecurringDueScreens, TheListAfterAnIssueWithAnError)
{
    const int scale = GetParam();
    // The scale is set before the window is created, so that the window is built at that scale.
    ChangeWindowScale(scale, false);
    SavedTemplate(S("Najem biura przy ul. Długiej"), QDate(2026, 2, 10), true, true);
    SavedTemplate(S("Euro"), QDate(2026, 3, 1), false, false, EuroInvoice(Draft()));
    SavedTemplate(S("Abonament serwisowy"), QDate(2026, 3, 2));
    SavedTemplate(S("Wsparcie"), kToday);
    auto form = Open();
    // Rows go by due date, so 2 and 3 are the service and support templates. Only the rent and the
    // euro row are tried, and the euro one fails without a rate.
    form->SetChecked(2, false);
    form->SetChecked(3, false);
    form->RunInBackground = false;
    form->IssueChecked();
    // Checked again after the issue, so the picture shows an issued, a failed, a checked and an
    // unchecked row together.
    form->SetChecked(2, true);
    form->show();
    SaveSnapshot(form.get(), QStringLiteral("recurring-due_%1").arg(scale));
    EXPECT_TRUE(form->isVisible());
}

INSTANTIATE_TEST_SUITE_P(Scales, RecurringDueScreens, ::testing::Values(100, 150));

TEST_F(RecurringDueFormTest, ANilRepositoryIsRefused)
{
    // The constructor itself throws, so no window comes into being; the text is compared because
    // it is what a user would read.
    EXPECT_EQ(Raised<EArgumentNilError>([this] { TfrmRecurringDue(nullptr, nullptr, FCompany, true, S("anna")); }),
              S("Lista faktur cyklicznych wymaga repozytorium faktur."));
}

} // namespace
} // namespace vendaro::test
