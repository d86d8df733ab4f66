/*
 * Drives the invoice list window over a real SQLite file and checks its rows, buttons and status
 * text, and the database behind it. Tests store drafts or issue invoices first and then load the
 * list, which shows what its last reading found. Callbacks take the place of the editor, viewer
 * and questions, so no dialog blocks a test. Sending to KSeF goes through a fake outbox in three
 * steps: a plan, Execute on a worker or in place, and Apply back in the window. Where timing
 * matters, a promise holds Execute until the test has looked at the busy window.
 */
#include "base/Format.h"
#include "core/db/ProgramParameters.h"
#include "core/drafts/DocumentDrafts.h"
#include "core/mail/MailSender.h"
#include "masterdata/contractors/ContractorRepository.h"
#include "sales/invoices/InvoiceDraftDefinition.h"
#include "support/SmtpTestServer.h"
#include "ui/framework/AppModal.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/widgets/AppDateRange.h"
#include "windows/sales/InvoicePrintReport.h"
#include "windows/sales/InvoicesForm.h"

#include <QComboBox>
#include "windows/sales/InvoiceWindowTestSupport.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QThreadPool>
#include <future>

namespace vendaro::test {
namespace {

// Grid column positions; they must follow the order in which the window lays out its columns, so a
// column inserted before one of them shifts the number.
enum { colNumber = 1, colState = 3, colKsef = 11, colPaid = 12 };

// Fixture whose Open wires the window to recorders: editor calls land in FEditorCalls, viewed
// invoices in FViewed. The callbacks capture the fixture, so a form must not outlive the test.
class InvoicesFormTest : public InvoiceWindowTest {
protected:
    // Builds the window for user 1 at KOMPUTER-1 and loads it synchronously, so the rows are there
    // on return. Data stored after this call needs another load to be seen.
    std::unique_ptr<TfrmInvoices> Open(bool canEdit = true)
    {
        TDocumentDraftOwner owner;
        owner.CompanyId = FCompanyId;
        owner.UserId = 1;
        owner.UserName = S("anna");
        owner.Station = S("KOMPUTER-1");
        auto form = std::make_unique<TfrmInvoices>(nullptr, &Repo(), nullptr, owner, FCompany, canEdit);
        // Records the call as "id:restored", for example "7:0" for a fresh draft of document 7,
        // and saves nothing. The working draft begun for the edit therefore stays open, which the
        // restore question relies on.
        form->DraftEditor = [this](const TDocumentDraftInfo& info, bool restored, int& savedId) {
            FEditorCalls << QStringLiteral("%1:%2").arg(info.DocumentId).arg(restored);
            savedId = 0;
            return FOutcome;
        };
        form->Viewer = [this](const TInvoice& invoice) { FViewed << invoice.Id; };
        // Says yes to every question, so that issuing and deleting are stopped by the window's own
        // rules alone.
        form->Confirm = [](const QString&, const QString&, bool, const QString&) { return true; };
        // 0 asks for no particular row; an invoice id selects that invoice after the load.
        form->LoadInvoices(0);
        return form;
    }
    // Reads the state from the table rather than from the grid: 1 for a draft, 2 once issued.
    int StateCode(int id) { return Text(Conn(), S("SELECT stan FROM faktura WHERE id = %1").arg(id)).toInt(); }

    QStringList FEditorCalls;
    QList<int> FViewed;
    TInvoiceFormOutcome FOutcome = ifoNone;
};

// A user without the right to edit can still open an invoice, but it goes to the viewer.
TEST_F(InvoicesFormTest, AViewOnlyUserGetsAReadOnlyList)
{
    const int draft = SavedDraft(Draft());
    auto form = Open(false);
    EXPECT_FALSE(form->NewButton()->isEnabled());
    EXPECT_FALSE(form->ExternalButton()->isEnabled());
    EXPECT_FALSE(form->IssueButton()->isEnabled());
    EXPECT_FALSE(form->DeleteButton()->isEnabled());
    EXPECT_TRUE(form->EditButton()->isEnabled());
    EXPECT_TRUE(form->FooterButton()->isEnabled());
    EXPECT_FALSE(form->NewInvoice(ikVat));
    ASSERT_TRUE(form->EditInvoice(0));
    EXPECT_EQ(FViewed, QList<int>{draft});
    EXPECT_TRUE(FEditorCalls.isEmpty());
    TDocumentDraftInfo info;
    // Viewing must leave no working draft behind, since an open one makes the list refuse to issue
    // or delete the invoice.
    EXPECT_FALSE(form->Drafts()->FindForDocument(draft, info));
    // Neither e-mail nor KSeF without their services.
    EXPECT_FALSE(form->EmailButton()->isVisibleTo(form.get()));
    EXPECT_FALSE(form->KsefSendButton()->isVisibleTo(form.get()));
}

// Follows one invoice from draft to issued and checks that the buttons swap: payments and
// correction become available, deleting does not.
TEST_F(InvoicesFormTest, ADraftIsListedAndIssuedWithTheDefaultSeries)
{
    const int id = SavedDraft(Draft());
    auto form = Open();
    ASSERT_EQ(form->Items().size(), 1);
    EXPECT_EQ(GridGetValue(form->View(), 0, colNumber).toString(), S("(robocza)"));
    EXPECT_EQ(GridGetValue(form->View(), 0, colState).toString(), S("Robocza"));
    EXPECT_EQ(GridGetValue(form->View(), 0, colPaid).value<Money>(), Money());
    EXPECT_TRUE(form->IssueButton()->isEnabled());
    EXPECT_EQ(form->IssueButton()->text(), S("Wystaw"));
    EXPECT_FALSE(form->PaymentsButton()->isEnabled());
    ASSERT_TRUE(form->IssueInvoice(form->SelectedIndex())) << form->StatusText().toStdString();
    EXPECT_EQ(StateCode(id), 2);
    // The default series gives the first invoice of March 2026 the number FV/1/03/2026; the grid
    // row must show it without a reload by the test.
    EXPECT_EQ(form->StatusText(), S("Wystawiono fakturę FV/1/03/2026."));
    EXPECT_EQ(GridGetValue(form->View(), 0, colNumber).toString(), S("FV/1/03/2026"));
    EXPECT_TRUE(form->PaymentsButton()->isEnabled());
    EXPECT_TRUE(form->CorrectionButton()->isEnabled());
    EXPECT_FALSE(form->DeleteButton()->isEnabled());
    SaveSnapshot(form.get(), S("invoices_list"));
}

// One draft held first by another user and then by the user's own unfinished edit; the window must
// treat the two differently.
TEST_F(InvoicesFormTest, OpenDraftsRefuseIssueAndDeleteAndAnotherUsersDraftIsNamed)
{
    const int id = SavedDraft(Draft());
    auto form = Open();
    TInvoiceDraftDefinition definition(&Repo(), kSalesInvoiceDraftType);
    TDocumentDraftOwner other;
    other.CompanyId = FCompanyId;
    other.UserId = 2;
    other.UserName = S("jan");
    other.Station = S("KOMPUTER-2");
    TDocumentDrafts drafts(&Conn(), &definition, other);
    // User 2 at another station begins an edit through a separate TDocumentDrafts, which the form
    // learns of from the database.
    const TDocumentDraftInfo held = drafts.BeginEdit(id);

    EXPECT_FALSE(form->IssueInvoice(0));
    EXPECT_EQ(form->StatusText(),
              S("Faktura ma niezakończoną edycję - zapisz albo odrzuć zmiany przed wystawieniem."));
    // The refusal must come before any change: the invoice is still a draft in the table.
    EXPECT_EQ(StateCode(id), 1);
    EXPECT_FALSE(form->DeleteInvoice(0));
    EXPECT_EQ(form->StatusText(), S("Faktura ma niezakończoną edycję - odrzuć zmiany przed usunięciem."));
    EXPECT_FALSE(form->EditInvoice(0));
    EXPECT_EQ(form->StatusText(), Format(S("Fakturę edytuje użytkownik %s."), held.OwnerText()));
    EXPECT_TRUE(FEditorCalls.isEmpty());

    // The holder gives up; the own user opens it in a new draft.
    drafts.Discard(held.Id);
    // The recording editor finishes nothing, so this call leaves an open draft of the form's own
    // user for the second EditInvoice to find.
    ASSERT_TRUE(form->EditInvoice(0));
    EXPECT_EQ(FEditorCalls, QStringList{S("%1:0").arg(id)});
    // Its own unfinished draft: "Zacznij od nowa" discards it and starts again.
    int asked = 0;
    form->AskRestore = [&](const QString& question) {
        ++asked;
        EXPECT_TRUE(question.startsWith(S("Faktura ma niezakończoną edycję z ")));
        EXPECT_TRUE(question.contains(S("(stanowisko KOMPUTER-1)")));
        return int(mrNo);
    };
    ASSERT_TRUE(form->EditInvoice(0));
    EXPECT_EQ(asked, 1);
    // A single draft remains: the old one was discarded before the new one began, not kept beside
    // it.
    EXPECT_EQ(form->Drafts()->List().size(), 1u);
}

// Two invoices dated in March and one in January; the draft is one of the March pair, so the date
// filter and the KSeF count give different sets of two.
TEST_F(InvoicesFormTest, TheDateRangeFiltersTheLoadedRows)
{
    const int march = IssuedInvoice(Draft(QDate(2026, 3, 5)));
    const int january = IssuedInvoice(Draft(QDate(2026, 1, 10)));
    const int draft = SavedDraft(Draft(QDate(2026, 3, 20)));
    auto form = Open();
    EXPECT_EQ(form->Items().size(), 3);
    form->DateFilter()->SetRange(TAppDateRange::Make(QDate(2026, 3, 1), QDate(2026, 3, 31)));
    QList<int> ids;
    for (const TInvoiceListItem& item : form->Items())
        ids << item.Id;
    // The ids are sorted because the list runs by date, newest first, while the expected order is
    // that of creation.
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(ids, (QList<int>{march, draft}));
    EXPECT_EQ(form->StatusText(), S("Faktury: 2 (data wystawienia: 01.03.2026 - 31.03.2026)."));
    // The KSeF count looks at every invoice, whatever the range.
    EXPECT_EQ(form->PendingKsefIds().size(), 2);
    // A range change filters in memory: a row added meanwhile appears only after a reload.
    SavedDraft(Draft(QDate(2026, 3, 21)));
    // The end moves from the 31st to the 30th so that the range really changes. The new draft of
    // 21 March would fit it, yet the size stays 2 because nothing is read again.
    form->DateFilter()->SetRange(TAppDateRange::Make(QDate(2026, 3, 1), QDate(2026, 3, 30)));
    EXPECT_EQ(form->Items().size(), 2);
    // Asking for the January invoice clears the March range, which would otherwise hide the row to
    // be selected.
    form->LoadInvoices(january);
    EXPECT_TRUE(form->DateFilter()->Range().IsAll());
    EXPECT_EQ(form->Items()[form->SelectedIndex()].Id, january);
}

// The worker delivers a first screen and then the whole list; the test records both fills and
// compares the final order with a direct reading.
TEST_F(InvoicesFormTest, AWorkerReadsTheListTheFirstScreenFirst)
{
    // Created out of date order, so that an order by id could not pass for the order by date.
    const int older = IssuedInvoice(Draft(QDate(2026, 1, 10)));
    const int newest = IssuedInvoice(Draft(QDate(2026, 3, 5)));
    const int middle = IssuedInvoice(Draft(QDate(2026, 2, 7)));
    TDocumentDraftOwner owner;
    owner.CompanyId = FCompanyId;
    owner.UserId = 1;
    owner.UserName = S("anna");
    TfrmInvoices form(nullptr, &Repo(), nullptr, owner, FCompany, true);
    // Two of the three rows make up the first screen, which gives a partial fill to observe.
    form.FirstScreenRows = 2;
    TAppGridTable* table = TAppGridTable::Find(form.View());
    // What the grid showed after each fill: its records and whether the footer waited.
    QList<std::pair<int, bool>> fills;
    // Connected before the load starts, so that the first fill is not missed.
    QObject::connect(table, &TAppGridTable::RowsRebuilt, table,
                     [&] { fills << std::pair{table->RecordCount(), table->RecordsPartial()}; });
    form.LoadInvoicesInBackground();
    EXPECT_TRUE(form.Loading());
    FinishWorkers([&form] { return form.Loading(); });
    EXPECT_FALSE(form.Loading());
    ASSERT_FALSE(fills.isEmpty());
    // First two records with the footer still waiting, then three with the list complete; a total
    // over the first screen would be wrong.
    EXPECT_TRUE(fills.contains(std::pair{2, true}));
    EXPECT_EQ(fills.back(), (std::pair{3, false}));
    // The list's own order: the newest issue date first, as the synchronous reading gives it.
    QList<int> ids;
    for (const TInvoiceListItem& item : form.Items())
        ids << item.Id;
    EXPECT_EQ(ids, (QList<int>{newest, middle, older}));
    QList<int> readAtOnce;
    for (const TInvoiceListItem& item : Repo().List(TInvoiceListFilter()))
        readAtOnce << item.Id;
    EXPECT_EQ(readAtOnce, ids);
    EXPECT_FALSE(table->FooterText(table->Column(colPaid)).isEmpty());
}

// Two ways for a background reading to become outdated: its window is destroyed, or a synchronous
// load overtakes it.
TEST_F(InvoicesFormTest, AWindowClosedWhileTheWorkerReadsGetsNothing)
{
    IssuedInvoice();
    auto form = Open();
    form->LoadInvoicesInBackground();
    form.reset();
    // Waiting ends the worker and processing events delivers what it queued. Both are needed, or
    // the late result would arrive after the test has looked.
    QThreadPool::globalInstance()->waitForDone();
    ProcessPendingEvents();

    // A reading at once meanwhile wins over the older one still on its way.
    form = Open();
    // With a first screen of one row, an old result arriving late could cut the list below the two
    // rows expected or move the selection.
    form->FirstScreenRows = 1;
    form->LoadInvoicesInBackground();
    const int added = SavedDraft(Draft(QDate(2026, 4, 1)));
    form->LoadInvoices(added);
    EXPECT_FALSE(form->Loading());
    QThreadPool::globalInstance()->waitForDone();
    ProcessPendingEvents();
    EXPECT_EQ(form->Items().size(), 2);
    EXPECT_EQ(form->Items()[form->SelectedIndex()].Id, added);
}

// Needs no window or database: the text is computed by a static function from a list item and a
// given day.
TEST(InvoicesKsefColumn, TextsOfTheKsefColumn)
{
    // The deadlines lie one day to either side of this date: the 11th gives "wyślij do", the 9th
    // "po terminie". An offline invoice with the failure reason and no deadline waits for the
    // announced end instead.
    const QDate today(2026, 3, 10);
    struct TCase {
        std::function<void(TInvoiceListItem&)> Set;
        QString Text;
    } cases[] = {
        {[](TInvoiceListItem&) {}, QString()},
        {[](TInvoiceListItem& i) { i.External = true; i.KsefNumber = S("X-1"); }, S("X-1")},
        {[](TInvoiceListItem& i) { i.KsefOutside = true; }, S("poza KSeF (awaria całkowita)")},
        {[](TInvoiceListItem& i) { i.HasKsef = true; i.KsefState = kisAccepted; i.KsefNumber = S("K-1"); }, S("K-1")},
        {[](TInvoiceListItem& i) { i.HasKsef = true; i.KsefState = kisProcessing; }, KsefInvoiceStateName(kisProcessing)},
        {[](TInvoiceListItem& i) { i.HasKsef = true; i.KsefOffline = true; i.KsefState = kisRejected; },
         S("offline - odrzucona, wyślij korektę techniczną")},
        {[](TInvoiceListItem& i) { i.HasKsef = true; i.KsefOffline = true; i.KsefDeadline = QDate(2026, 3, 11); },
         S("offline - wyślij do 11.03.2026")},
        {[](TInvoiceListItem& i) { i.HasKsef = true; i.KsefOffline = true; i.KsefDeadline = QDate(2026, 3, 9); },
         S("offline - po terminie (09.03.2026)")},
        {[](TInvoiceListItem& i) { i.HasKsef = true; i.KsefOffline = true; i.KsefOfflineReason = korFailure; },
         S("offline (") + KsefOfflineReasonName(korFailure) + S(") - termin po ogłoszeniu końca")},
    };
    for (const TCase& c : cases) {
        // A fresh item for each case, so that fields set by one do not leak into the next.
        TInvoiceListItem item;
        c.Set(item);
        EXPECT_EQ(TfrmInvoices::KsefColumnText(item, today), c.Text);
    }
}

// A KSeF outbox that records what the window asks; its Execute waits until
// the test lets it go.
class FakeOutbox : public IInvoicesKsefOutbox {
public:
    // Keeps the number of ids in the plan, from which Apply later works out its result.
    TInvoicesKsefPlan PrepareSend(const QList<int>& ids, const QString& environment, const QString&) override
    {
        TInvoicesKsefPlan plan;
        plan.EnvironmentCode = environment;
        plan.InvoiceCount = int(ids.size());
        return plan;
    }
    TInvoicesKsefPlan PrepareRefresh(const QString&) override { return {}; }
    // Waits first, then fails if told to, and otherwise returns a non-null token that Apply
    // ignores.
    std::shared_ptr<const void> Execute(const TInvoicesKsefPlan&, IInvoicesKsefGateway&) override
    {
        // A default-constructed shared_future is not valid and must not be waited on; tests that
        // set no Release pass straight through.
        if (Release.valid())
            Release.wait();
        if (!Failure.isEmpty())
            throw EInvoiceError(Failure);
        return std::make_shared<int>(1);
    }
    // Counts the call and splits the plan into accepted and unsent: with one invoice and NotSent =
    // 1 it reports 0 accepted and 1 unsent. It stores nothing, so the invoice stays pending and
    // can be sent again.
    TInvoicesKsefResult Apply(const TInvoicesKsefPlan& plan, const std::shared_ptr<const void>&, const QString&) override
    {
        ++Applied;
        TInvoicesKsefResult result;
        result.Accepted = plan.InvoiceCount - NotSent;
        result.NotSent = NotSent;
        result.Summary = NotSent > 0 ? Format(S("KSeF: przyjęte %d, niewysłane %d."), result.Accepted, NotSent)
                                     : Format(S("KSeF: przyjęte %d."), plan.InvoiceCount);
        return result;
    }
    void MarkOutsideKsef(int, const QString&) override {}
    void UnmarkOutsideKsef(int) override {}
    QDate PrepareOffline(int, const QString&, const QString&, TKsefOfflineReason, const QDate&) override { return {}; }
    int SetOfflineEnd(const QString&, TKsefOfflineReason, const QDate&, const QString&) override { return 0; }
    QString Upo(int) override { return S("<UPO/>"); }
    QStringList SessionUpo(int) override { return Sessions; }

    std::shared_future<void> Release;
    QString Failure;  // Execute fails with it
    int NotSent = 0;  // invoices the send leaves behind
    // Counts applied results; 0 after the worker has ended shows that the result was dropped.
    std::atomic<int> Applied{0};
    QStringList Sessions;
};

// A gateway with nothing behind it: FakeOutbox::Execute takes one but does not use it.
class FakeGateway : public IInvoicesKsefGateway {
public:
    void Finish() override {}
};

// Sends twice through the same outbox: the first window is destroyed during the send, the second
// lives to receive the result.
TEST_F(InvoicesFormTest, ABackgroundSendKeepsTheWindowOpenAndAGoneWindowAppliesNothing)
{
    IssuedInvoice();
    auto outbox = std::make_shared<FakeOutbox>();
    std::promise<void> release;
    // Execute blocks on this future, which keeps the window busy until the test calls set_value.
    outbox->Release = release.get_future().share();
    auto form = Open();
    form->EnableKsef(outbox, S("TEST"), [] { return std::make_shared<FakeGateway>(); });
    form->SetCanSend(true);
    EXPECT_EQ(form->KsefSendButton()->text(), S("Wyślij do KSeF (1)"));
    ASSERT_TRUE(form->SendToKsef());
    EXPECT_TRUE(form->Busy());
    EXPECT_FALSE(form->PaymentsButton()->isEnabled());
    form->show();
    // The user's close is refused while a send runs; form.reset() below destroys the window
    // regardless.
    EXPECT_FALSE(form->close());
    EXPECT_EQ(form->StatusText(), S("Trwa komunikacja z KSeF - zaczekaj na zakończenie."));
    // The window goes while KSeF still works: nothing is applied afterwards.
    form.reset();
    // Release before waitForDone: the worker sits in Execute until then, and waiting first would
    // hang the test.
    release.set_value();
    QThreadPool::globalInstance()->waitForDone();
    ProcessPendingEvents();
    EXPECT_EQ(outbox->Applied, 0);

    // A send that ends while the window lives is applied.
    std::promise<void> second;
    outbox->Release = second.get_future().share();
    form = Open();
    form->EnableKsef(outbox, S("TEST"), [] { return std::make_shared<FakeGateway>(); });
    form->SetCanSend(true);
    ASSERT_TRUE(form->SendToKsef());
    second.set_value();
    QThreadPool::globalInstance()->waitForDone();
    // The result is applied while events are processed, after the worker has finished.
    ProcessPendingEvents();
    EXPECT_EQ(outbox->Applied, 1);
    EXPECT_FALSE(form->Busy());
    EXPECT_EQ(form->StatusText(), S("KSeF: przyjęte 1."));
}

// The advice after a failed send depends on the issue date: offline issue is offered on the day of
// issue, four days later no more.
TEST_F(InvoicesFormTest, AFailedSendSaysWhatToDoNext)
{
    const QString later = S(" Co dalej: wyślij ponownie później („Wyślij do KSeF”).");
    const QString orOffline = S(" Co dalej: wyślij ponownie później („Wyślij do KSeF”) albo, gdy KSeF nie działa, "
                                "wystaw fakturę offline („Wystaw offline”) - trafi do KSeF do końca następnego dnia "
                                "roboczego.");
    IssuedInvoice(); // issued today
    auto outbox = std::make_shared<FakeOutbox>();
    auto form = Open();
    // Runs the send in place, so the final status text is there when SendToKsef returns.
    form->RunInBackground = false;
    form->EnableKsef(outbox, S("TEST"), [] { return std::make_shared<FakeGateway>(); });
    form->SetCanSend(true);

    // No connection: the cause, then the way on, offline included.
    outbox->Failure = S("Nie można połączyć się z Krajowym Systemem e-Faktur (KSeF). Sprawdź połączenie z internetem. "
                        "Szczegóły: nie można odnaleźć serwera api.ksef.mf.gov.pl - sprawdź połączenie z internetem");
    // True means that the send was carried out, not that it succeeded; the failure shows in
    // StatusIsError and the text.
    ASSERT_TRUE(form->SendToKsef());
    EXPECT_TRUE(form->StatusIsError());
    EXPECT_EQ(form->StatusText(), outbox->Failure + orOffline);

    // An invoice left unsent by an answered send.
    outbox->Failure.clear();
    outbox->NotSent = 1;
    ASSERT_TRUE(form->SendToKsef());
    EXPECT_EQ(form->StatusText(), S("KSeF: przyjęte 0, niewysłane 1.") + orOffline);

    // Issued days ago: offline is no longer the way, only a later send.
    Clock::SetFixed(QDateTime(QDate(2026, 3, 9), QTime(9, 0)));
    ASSERT_TRUE(form->SendToKsef());
    EXPECT_EQ(form->StatusText(), S("KSeF: przyjęte 0, niewysłane 1.") + later);

    // Everything accepted: nothing more to say.
    outbox->NotSent = 0;
    ASSERT_TRUE(form->SendToKsef());
    EXPECT_EQ(form->StatusText(), S("KSeF: przyjęte 1."));
}

TEST_F(InvoicesFormTest, TwoSessionReceiptsAreWrittenBesideTheUpo)
{
    IssuedInvoice();
    // Gives the invoice a KSeF record with a number directly, so that the receipt can be saved
    // without sending anything first.
    Conn().ExecDirect(S("INSERT INTO faktura_ksef (id_faktura, srodowisko, stan, numer_ksef, plik_xml, skrot_pliku) "
                        "SELECT id, 'TEST', 3, '5261040828-20260305-0123456789AB-CD', '<Faktura/>', 'abc' FROM faktura"));
    auto outbox = std::make_shared<FakeOutbox>();
    // Two session receipts get numbered names, "_sesja_1" and "_sesja_2"; a single one, as at the
    // end of the test, gets plain "_sesja".
    outbox->Sessions = {S("<S1/>"), S("<S2/>")};
    auto form = Open();
    form->EnableKsef(outbox, S("TEST"), [] { return std::make_shared<FakeGateway>(); });
    ASSERT_TRUE(form->KsefUpoButton()->isEnabled());
    TTempDir dir;
    ASSERT_TRUE(form->SaveKsefUpo(0, dir.File(S("UPO FV.xml")))) << form->StatusText().toStdString();
    for (const char* name : {"UPO FV.xml", "UPO FV_sesja_1.xml", "UPO FV_sesja_2.xml"})
        EXPECT_TRUE(QFile::exists(dir.File(S(name)))) << name;
    QFile first(dir.File(S("UPO FV_sesja_1.xml")));
    ASSERT_TRUE(first.open(QIODevice::ReadOnly));
    // The three leading bytes are the UTF-8 byte order mark, written before the receipt's own
    // text.
    EXPECT_EQ(first.readAll(), QByteArray("\xEF\xBB\xBF<S1/>"));
    EXPECT_TRUE(form->StatusText().endsWith(S(" (obok zbiorcze UPO sesji).")));
    outbox->Sessions = {S("<S/>")};
    ASSERT_TRUE(form->SaveKsefUpo(0, dir.File(S("jedno.xml"))));
    EXPECT_TRUE(QFile::exists(dir.File(S("jedno_sesja.xml"))));
}

// Runs the whole way of an e-mail: subject, PDF attachment, SMTP delivery to a local test server,
// status text and the record in faktura_email.
TEST_F(InvoicesFormTest, SendsAnInvoiceByEmailThroughTheService)
{
    TInvoice draft = Draft();
    // The buyer is a consumer without a tax number, so sending must not depend on one.
    TInvoiceParty consumer = Buyer("Jan Kowalski");
    consumer.TaxIdType = tiNone;
    consumer.TaxId.clear();
    draft.SetParty(ipkBuyer, consumer);
    IssuedInvoice(draft);
    auto parameters = MigratedProgramParameters(Conn());
    TSmtpTestServer server;
    TMailSettings settings;
    settings.Host = S("127.0.0.1");
    settings.Port = server.Port();
    settings.FromAddress = S("biuro@firma.pl");
    TMailSettingsStore::Save(parameters.get(), FCompanyId, settings);
    // The factory is set outside the form and would affect later tests, so it is reset with
    // nullptr after the send.
    SetMailSenderFactory([](int) { return std::make_shared<TSmtpMailSender>(); });
    auto service = std::make_shared<TInvoiceEmailService>(&Conn(), parameters.get(), FCompany, false, QDate(),
                                                          S("anna"), nullptr);
    QString subject;
    // Stands in for the message window: keeps the proposed subject, enters the recipient and
    // returns true to send.
    service->Composer = [&](TMailMessage& message, const QString&, const QString&) {
        subject = message.Subject;
        message.ToAddress = S("jan@example.com");
        return true;
    };
    service->PdfWriter = [](const TInvoice& invoice, const QString& file) { TInvoicePrintReport::SaveInvoicePdf(invoice, file); };
    auto form = Open();
    form->EnableEmail(service);
    ASSERT_TRUE(form->EmailButton()->isEnabled());
    ASSERT_TRUE(form->SendInvoiceEmail(0)) << form->StatusText().toStdString();
    SetMailSenderFactory(nullptr);
    EXPECT_EQ(subject, S("Faktura FV/1/03/2026 - Firma testowa sp. z o.o."));
    ASSERT_EQ(server.Messages().size(), 1u);
    const QByteArray data = server.Messages()[0].Data;
    // The slashes of FV/1/03/2026 become hyphens, since a slash cannot stand in a file name.
    EXPECT_TRUE(data.contains("Faktura_FV-1-03-2026.pdf"));
    EXPECT_EQ(form->StatusText(), S("Wysłano fakturę FV/1/03/2026 na adres jan@example.com."));
    EXPECT_EQ(Text(Conn(), S("SELECT COUNT(*) FROM faktura_email WHERE wynik = 1")), S("1"));
}

TEST_F(InvoicesFormTest, SavesThePdfOfTheFocusedInvoice)
{
    IssuedInvoice();
    auto form = Open();
    TTempDir dir;
    const QString file = dir.File(S("faktura.pdf"));
    ASSERT_TRUE(form->SaveInvoicePdf(0, file)) << form->StatusText().toStdString();
    EXPECT_EQ(form->StatusText(), Format(S("Zapisano fakturę FV/1/03/2026 w pliku %s."), file));
    QFile pdf(file);
    ASSERT_TRUE(pdf.open(QIODevice::ReadOnly));
    // A PDF file opens with these five bytes, so an empty or foreign file would not pass.
    EXPECT_TRUE(pdf.read(5) == "%PDF-");
}

} // namespace
} // namespace vendaro::test

namespace vendaro::test {
namespace {

// The list with the program's own editor: a new invoice opens the editor (its
// picture is kept, then it is cancelled), a stored draft is issued from the
// list and its PDF saved.
TEST_F(InvoicesFormTest, ScreensOfTheListWithTheEditor)
{
    // Built by hand instead of through Open, which would replace the program's editor with the
    // recorder.
    TDocumentDraftOwner owner;
    owner.CompanyId = FCompanyId;
    owner.UserId = 1;
    owner.UserName = S("anna");
    TfrmInvoices form(nullptr, &Repo(), nullptr, owner, FCompany, true);
    form.Confirm = [](const QString&, const QString&, bool, const QString&) { return true; };
    form.LoadInvoices(0);
    form.show();
    QStringList editors;
    {
        // The runner shows the editor without blocking, keeps its picture and cancels. The inner
        // block limits it to the new invoice.
        TAppModalRunnerScope runner([&](QDialog& dialog) {
            editors << dialog.metaObject()->className();
            dialog.show();
            ProcessPendingEvents();
            SaveSnapshot(&dialog, S("invoices_new_invoice_editor"));
            return int(mrCancel);
        });
        // True even though the editor was cancelled: the result says that the editor was opened.
        EXPECT_TRUE(form.NewInvoice(ikVat));
    }
    EXPECT_TRUE(editors.contains(S("vendaro::TfrmInvoice"))) << editors.join(u',').toStdString();
    SavedDraft(Draft());
    form.LoadInvoices(0);
    ASSERT_TRUE(form.IssueInvoice(form.SelectedIndex())) << form.StatusText().toStdString();
    TTempDir dir;
    ASSERT_TRUE(form.SaveInvoicePdf(form.SelectedIndex(), dir.File(S("FV_1_03_2026.pdf"))));
    SaveSnapshot(&form, S("invoices_after_issue"));
    // The temporary directory does not last, so the PDF is copied out when a snapshot directory is
    // set. QFile::copy does not overwrite a file left by an earlier run.
    if (qEnvironmentVariableIsSet("VENDARO_SNAPSHOT_DIR"))
        QFile::copy(dir.File(S("FV_1_03_2026.pdf")), qEnvironmentVariable("VENDARO_SNAPSHOT_DIR") + S("/issued.pdf"));
}

} // namespace
} // namespace vendaro::test

namespace vendaro::test {
namespace {

// The preview must receive the id of the contractor whose tax number matches the invoice's buyer.
TEST_F(InvoicesFormTest, TheBuyerColumnsOpenTheContractorFoundByNip)
{
    TContractorRepository contractors(Conn(), FCompanyId);
    TContractor contractor;
    contractor.InitNew();
    contractor.ShortName = S("Hurtownia");
    contractor.Name = S("Hurtownia Elektronika Sp. z o.o.");
    // The link is made by this number, so it has to be the one the default draft gives its buyer.
    contractor.TaxId = S("5260250995");
    contractor.Address.Line1 = S("ul. Długa 5");
    contractor.Address.Line2 = S("30-001 Kraków");
    contractors.Save(contractor, S("test"));
    IssuedInvoice();
    TDocumentDraftOwner owner;
    owner.CompanyId = FCompanyId;
    owner.UserId = 1;
    owner.UserName = S("anna");
    TfrmInvoices form(nullptr, &Repo(), &contractors, owner, FCompany, true);
    QList<int> previewed;
    // Before the load there is no row 0 and no preview callback, and the call must report false
    // rather than fail.
    EXPECT_FALSE(form.OpenContractor(0));
    form.ContractorPreview = [&](int id) {
        previewed << id;
        return true;
    };
    form.LoadInvoices(0);
    ASSERT_TRUE(form.OpenContractor(0));
    EXPECT_EQ(previewed, QList<int>{contractor.Id});
}

} // namespace
} // namespace vendaro::test
