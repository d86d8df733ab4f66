// The outbox's cycle on a real SQLite file: prepare on the main thread, execute
// on a worker without the database, apply; with the fake KSeF and with small
// gateways that show one fault each.
#include "ksef/client/KsefCrypto.h"
#include "ksef/outbox/KsefOutbox.h"
#include "ksef/session/KsefAuthenticator.h"
#include "sales/invoices/InvoiceTestSupport.h"
#include "sales/invoices/InvoiceXmlTestSupport.h"
#include "support/FakeKsef.h"
#include "support/KsefSenderGateway.h"

#include <thread>

using namespace vendaro;
using namespace vendaro::test;

namespace {

// A gateway over the sender and the fake KSeF.
using TSenderGateway = TKsefSenderGateway;

// A gateway whose answers the test writes.
class TScriptedGateway : public IKsefInvoiceGateway {
public:
    // Neither hook has a default, and calling an unset std::function throws
    // std::bad_function_call. A test therefore sets the one its plan will reach: OnSend for new
    // files, OnRefresh for re-checks.
    std::function<std::vector<TKsefSendResult>(const std::vector<TKsefOutgoingInvoice>&)> OnSend;
    std::function<TKsefSendResult(int, const QString&, const QString&, bool)> OnRefresh;
    std::vector<TKsefSendResult> Send(const std::vector<TKsefOutgoingInvoice>& invoices) override
    {
        return OnSend(invoices);
    }
    TKsefSendResult Refresh(int key, const QString& s, const QString& i, bool upoOnly) override
    {
        return OnRefresh(key, s, i, upoOnly);
    }
    void Finish() override {}
};

// Builds the answer KSeF gives for an accepted invoice: code 200 together with a KSeF number. The
// invoice reference follows from the key, so key 7 gives "ref-7". The session UPO pages stay empty
// unless a test passes them, so by default a result brings only the invoice's own UPO.
TKsefSendResult Accepted(int key, const QString& number, const QString& session, QStringList upo = {})
{
    TKsefSendResult r;
    r.Key = key;
    r.SessionReference = session;
    r.InvoiceReference = QStringLiteral("ref-%1").arg(key);
    r.Status.Code = 200;
    r.Status.KsefNumber = number;
    r.Status.AcquisitionDate = QDateTime(QDate(2026, 3, 5), QTime(9, 0), Qt::UTC);
    r.Upo = QStringLiteral("<Upo/>");
    r.SessionUpo = upo;
    return r;
}

class KsefOutboxFlowTest : public InvoiceDbTest {
protected:
    void SetUp() override
    {
        // The base set-up must run first, because the outbox is built from the connection and the
        // company id of the base fixture.
        InvoiceDbTest::SetUp();
        Outbox = std::make_unique<TInvoiceKsefOutbox>(&Conn(), FCompanyId);
    }
    // Saves a draft with this date and issues it, because the outbox sends only issued invoices.
    // The default, 5 March 2026, is the day these tests treat as today.
    int Issued(const QDate& date = QDate(2026, 3, 5))
    {
        return Repo().Issue(SavedDraft(Draft(date)), S("anna")).Id;
    }
    QString Row(int id, const char* column)
    {
        // A column name cannot be a bound parameter, so it is pasted into the SQL; pass only
        // literals here. The tests expect "(null)" for a column without a value.
        return Text(Conn(), QStringLiteral("SELECT %1 FROM faktura_ksef WHERE id_faktura = %2").arg(S(column)).arg(id));
    }
    // Writes straight into the outbox row, past the outbox's own methods, so that a test can reach
    // a state such as rejected or overdue without playing a whole KSeF exchange. The assignments
    // go into the statement as they stand; only the id is bound.
    void SetRow(int id, const char* assignments)
    {
        TDbQuery q(Conn(), QStringLiteral("UPDATE faktura_ksef SET %1 WHERE id_faktura = :id").arg(S(assignments)));
        q.ParamByName(u"id").SetAsInteger(id);
        q.ExecSQL();
    }
    // Execute on a worker thread, as the windows and the automatic sender do.
    std::vector<TKsefSendResult> ExecuteOnWorker(const TKsefOutboxPlan& plan, IKsefInvoiceGateway& gateway)
    {
        std::vector<TKsefSendResult> results;
        // The lambda fills results by reference, so the join has to come before the return. An
        // exception leaving the thread function would end the process; the failing gateway test
        // therefore also shows that Execute turns a gateway's exception into results.
        std::thread worker([&] { results = TInvoiceKsefOutbox::Execute(plan, gateway); });
        worker.join();
        return results;
    }

    std::unique_ptr<TInvoiceKsefOutbox> Outbox;
};

} // namespace

TEST_F(KsefOutboxFlowTest, RefusesNoConnectionAndNoCompany)
{
    EXPECT_EQ(Raised<EArgumentNilError>([] { TInvoiceKsefOutbox(nullptr, 1); }),
              S("Wysyłka do KSeF wymaga połączenia z bazą danych."));
    // Company id 0 means that no company is chosen and is refused in the constructor. An id that
    // is merely unknown is let through, and CanUseKsef then answers false.
    EXPECT_EQ(Raised<EInvoiceKsefError>([this] { TInvoiceKsefOutbox(&Conn(), 0); }),
              S("Wybierz firmę - wysyłka do KSeF dotyczy wybranej firmy."));
    EXPECT_TRUE(Outbox->CanUseKsef());
    EXPECT_FALSE(TInvoiceKsefOutbox(&Conn(), FCompanyId + 100).CanUseKsef());
}

TEST_F(KsefOutboxFlowTest, EndToEndWithTheFakeKsef)
{
    TFakeKsef fake;
    fake.Nip = S("5261040828");
    fake.SessionUpoPages = 3;
    auto auth = std::make_shared<TKsefAuthenticator>(std::make_shared<TKsefApiClient>(fake.BaseUrl(), nullptr));
    // Waiting is replaced by nothing, so the login does not slow the test down.
    auth->Sleep = [](int) {};
    auth->Clock = [] { return QDateTime::currentDateTimeUtc(); }; // the fake's keys live in real time
    const QString token =
        auth->AuthenticateWithToken(TKsefContextIdentifier::FromNip(fake.Nip), fake.KsefToken).AccessToken.Value();
    TSenderGateway gateway(auth, token);

    const int a = Issued();
    const int b = Issued();
    const int draft = SavedDraft();
    // Two issued invoices, a draft and an unknown id go in together: the unsuitable ones end up in
    // Skipped with a reason and do not stop the others. The environment comes in as "test" and is
    // kept as "TEST"; the user name loses its outer spaces.
    const TKsefOutboxPlan plan = Outbox->PrepareSend({a, b, draft, 999999}, S("test"), S(" anna "));
    ASSERT_EQ(plan.Invoices.size(), 2u);
    EXPECT_EQ(plan.EnvironmentCode, S("TEST"));
    ASSERT_EQ(plan.Skipped.size(), 2);
    EXPECT_TRUE(plan.Skipped[0].endsWith(S(" - wysyła się tylko wystawione faktury."))) << plan.Skipped[0].toStdString();
    EXPECT_EQ(plan.Skipped[1], S("Faktura o identyfikatorze 999999 nie istnieje w tej firmie."));

    // State 1 is a prepared file that has not been sent. The row, the XML and its hash are already
    // in the database before the gateway is called, so a break during sending loses none of them.
    EXPECT_EQ(Row(a, "stan"), S("1"));
    EXPECT_EQ(Row(a, "wyslal"), S("anna"));
    const QString xml = Outbox->SentXml(a);
    EXPECT_TRUE(xml.contains(S("<SystemInfo>Vendaro - Halvo Software</SystemInfo>")));
    EXPECT_TRUE(xml.contains(S("<DataWytworzeniaFa>2026-03-05T")));
    EXPECT_EQ(FaSchemaProblems(xml), QString());
    EXPECT_EQ(Row(a, "skrot_pliku"), EncodeBase64(Sha256Bytes(xml.toUtf8())));
    // A SHA-256 hash has 32 bytes; Base64 turns 30 of them into 40 characters and the last 2 into
    // 4 more with padding, which makes 44.
    EXPECT_EQ(Row(a, "skrot_pliku").size(), 44);
    // The plan carries the very bytes that were stored and hashed. If the two differed, the stored
    // hash would not describe the file that KSeF received.
    EXPECT_EQ(plan.Invoices[0].Xml, xml.toUtf8());

    // The worker gets only the plan and the gateway. The results come back to this thread, where
    // Apply writes them through the connection.
    const std::vector<TKsefSendResult> results = ExecuteOnWorker(plan, gateway);
    gateway.Finish();
    const TKsefOutboxResult outcome = Outbox->Apply(plan, results, S("anna"));
    EXPECT_EQ(outcome.Accepted, 2);
    // This counts sessions, not pages or invoices: two invoices went in one session whose UPO has
    // three pages, and the count is 1.
    EXPECT_EQ(outcome.SessionUpos, 1);
    EXPECT_EQ(outcome.Summary(), S("KSeF: przyjęte 2, pobrane UPO sesji 1. ") + plan.Skipped[0] + u' ' + plan.Skipped[1]);
    for (const int id : {a, b}) {
        // State 3 is accepted. An accepted row has its KSeF number, its own UPO and both dates,
        // and its error text is empty.
        EXPECT_EQ(Row(id, "stan"), S("3"));
        const QString number = Row(id, "numer_ksef");
        EXPECT_EQ(number, number.toUpper());
        EXPECT_TRUE(number.startsWith(fake.Nip));
        EXPECT_TRUE(Outbox->Upo(id).contains(number));
        EXPECT_NE(Row(id, "data_wyslania"), S("(null)"));
        EXPECT_NE(Row(id, "data_przyjecia"), S("(null)"));
        EXPECT_EQ(Row(id, "opis_bledu"), S("(null)"));
    }
    const QStringList pages = Outbox->SessionUpo(a);
    ASSERT_EQ(pages.size(), 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_TRUE(pages[i].contains(QStringLiteral("UPO-%1").arg(i + 1))) << pages[i].toStdString();
    // Both invoices belong to the same session, yet the table holds three page rows and not six:
    // the pages are kept per session.
    EXPECT_EQ(Text(Conn(), S("SELECT GROUP_CONCAT(strona) FROM faktura_ksef_upo_sesji")), S("1,2,3"));

    // Accepted and stored: nothing to send or re-check any more.
    EXPECT_TRUE(Outbox->PrepareRefresh(S("TEST")).IsEmpty());
    EXPECT_TRUE(Outbox->AutoSendCandidates(S("TEST"), QDate(), 100).isEmpty());
}

TEST_F(KsefOutboxFlowTest, PrepareSendFollowsTheRowItFinds)
{
    const int inProd = Issued();
    const int inTest = Issued();
    const int offlineRejected = Issued();
    const int pending = Issued();
    // This first call only creates the four rows and files. The updates below then give them
    // different histories, so the second call meets four separate cases.
    Outbox->PrepareSend({inProd, inTest, offlineRejected, pending}, S("PROD"), S("anna"));
    SetRow(inProd, "stan = 3, numer_ksef = '5261040828-20260305-0A1B2C3D4E5F-01'");
    SetRow(inTest, "srodowisko = 'TEST', stan = 3, numer_ksef = '5261040828-20260305-0A1B2C3D4E5F-02'");
    // A rejected offline invoice leads to a technical correction: a new file that names the hash
    // of the rejected one.
    SetRow(offlineRejected, "srodowisko = 'TEST', stan = 4, tryb_offline = 1");
    SetRow(pending, "srodowisko = 'TEST'");
    // Both values are read before the second PrepareSend, which replaces the rejected invoice's
    // file. They are what its output is compared with.
    const QString firstHash = Row(offlineRejected, "skrot_pliku");
    const QString pendingXml = Outbox->SentXml(pending);
    Clock::SetFixed(QDateTime(QDate(2026, 3, 6), QTime(8, 0))); // a new file would differ

    TKsefOutboxPlan plan = Outbox->PrepareSend({inProd, inTest, offlineRejected, pending}, S("test"), S("anna"));
    // An invoice accepted in PROD is skipped even when TEST is asked for, and one accepted in TEST
    // is skipped for TEST. The reason names the environment and the number where it was accepted.
    ASSERT_EQ(plan.Skipped.size(), 2);
    EXPECT_TRUE(plan.Skipped[0].endsWith(S(" - już przyjęta w KSeF (PROD, numer 5261040828-20260305-0A1B2C3D4E5F-01).")));
    EXPECT_TRUE(plan.Skipped[1].endsWith(S(" - już przyjęta w KSeF (TEST, numer 5261040828-20260305-0A1B2C3D4E5F-02).")));
    ASSERT_EQ(plan.Invoices.size(), 2u);
    // The remaining invoices keep the order of the ids given, so index 0 is the rejected offline
    // invoice and index 1 the pending one.
    EXPECT_TRUE(plan.Invoices[0].Offline);
    EXPECT_EQ(plan.Invoices[0].HashOfCorrectedInvoice, firstHash);
    EXPECT_EQ(plan.Invoices[1].Xml, pendingXml.toUtf8()); // a prepared file goes unchanged
    EXPECT_EQ(Row(offlineRejected, "skrot_pliku_korygowanego"), firstHash);

    // Rejected again: the technical correction still names the first file.
    SetRow(offlineRejected, "stan = 4");
    // By now the row's own hash belongs to the second file. The reference must still come from
    // skrot_pliku_korygowanego, which keeps the first hash; otherwise a chain of corrections would
    // lose the original file.
    plan = Outbox->PrepareSend({offlineRejected}, S("TEST"), S("anna"));
    ASSERT_EQ(plan.Invoices.size(), 1u);
    EXPECT_EQ(plan.Invoices[0].HashOfCorrectedInvoice, firstHash);

    // An invoice accepted in TEST goes again to PROD.
    plan = Outbox->PrepareSend({inTest}, S("PROD"), S("anna"));
    EXPECT_EQ(plan.Invoices.size(), 1u);
}

TEST_F(KsefOutboxFlowTest, ApplyFaultsAndMessages)
{
    const int raising = Issued();
    const int deleted = Issued();
    TKsefOutboxPlan plan = Outbox->PrepareSend({raising}, S("TEST"), S("anna"));

    TScriptedGateway failing;
    // The return type has to be written out: a lambda that only throws would be deduced as void
    // and would not fit OnSend.
    failing.OnSend = [](const std::vector<TKsefOutgoingInvoice>&) -> std::vector<TKsefSendResult> {
        throw Exception(S("Brak połączenia z KSeF."));
    };
    TKsefOutboxResult outcome = Outbox->Apply(plan, ExecuteOnWorker(plan, failing), S("anna"));
    // A failed connection leaves the invoice in state 1 with no sending date, so it can be sent
    // again. The gateway's text goes both into the row and, after the invoice number, into the
    // messages.
    EXPECT_EQ(outcome.NotSent, 1);
    EXPECT_EQ(Row(raising, "stan"), S("1"));
    EXPECT_EQ(Row(raising, "opis_bledu"), S("Brak połączenia z KSeF."));
    EXPECT_EQ(Row(raising, "data_wyslania"), S("(null)"));
    const QString number = Text(Conn(), QStringLiteral("SELECT numer FROM faktura WHERE id = %1").arg(raising));
    EXPECT_EQ(outcome.Messages, QStringList{number + S(": Brak połączenia z KSeF.")});

    // A row deleted meanwhile; a result of another company's invoice is passed over.
    plan = Outbox->PrepareSend({deleted}, S("TEST"), S("anna"));
    // Removes the row between prepare and apply, so that Apply gets an acceptance it has nowhere
    // to write.
    TDbQuery(Conn(), QStringLiteral("DELETE FROM faktura_ksef WHERE id_faktura = %1").arg(deleted)).ExecSQL();
    TScriptedGateway accepting;
    accepting.OnSend = [](const std::vector<TKsefOutgoingInvoice>& invoices) {
        return std::vector<TKsefSendResult>{Accepted(invoices[0].Key, S("5261040828-20260305-0A1B2C3D4E5F-03"), S("s1")),
                                            Accepted(424242, S("5261040828-20260305-0A1B2C3D4E5F-04"), S("s1"))};
    };
    outcome = Outbox->Apply(plan, ExecuteOnWorker(plan, accepting), S("anna"));
    // KSeF has accepted the invoice but the database does not show it, so it counts as NotSaved
    // and not as Accepted. The message carries the KSeF number, which would otherwise be lost. Key
    // 424242 is not in the plan and adds neither a count nor a message.
    EXPECT_EQ(outcome.NotSaved, 1);
    EXPECT_EQ(outcome.Accepted, 0);
    ASSERT_EQ(outcome.Messages.size(), 1);
    EXPECT_TRUE(outcome.Messages[0].contains(S("przyjęta w KSeF (5261040828-20260305-0A1B2C3D4E5F-03), ale nie zapisano "
                                               "wyniku KSeF w bazie (brak wysyłki faktury w bazie)")))
        << outcome.Messages[0].toStdString();
}

TEST_F(KsefOutboxFlowTest, SessionUpoPagesGoInTogetherOrNotAtAll)
{
    const int a = Issued();
    const int b = Issued();
    TKsefOutboxPlan plan = Outbox->PrepareSend({a, b}, S("TEST"), S("anna"));
    // The trigger lets page 1 in and aborts on page 2. The zero rows counted below therefore show
    // that page 1 was rolled back, not that it was never tried.
    Conn().ExecDirect(S("CREATE TRIGGER no_page_two BEFORE INSERT ON faktura_ksef_upo_sesji WHEN NEW.strona = 2 "
                        "BEGIN SELECT RAISE(ABORT, 'strona 2 odrzucona'); END"));
    const QStringList pages{S("<Upo>1</Upo>"), S("<Upo>2</Upo>")};
    const std::vector<TKsefSendResult> results{Accepted(a, S("5261040828-20260305-0A1B2C3D4E5F-05"), S("SES-1"), pages),
                                               Accepted(b, S("5261040828-20260305-0A1B2C3D4E5F-06"), S("SES-1"), pages)};
    TKsefOutboxResult outcome = Outbox->Apply(plan, results, S("anna"));
    EXPECT_EQ(outcome.SessionUpos, 0);
    // Failing to store the session UPO does not undo the acceptance: both invoices keep their
    // result, and only the pages are missing.
    EXPECT_EQ(outcome.Accepted, 2);
    EXPECT_EQ(Text(Conn(), S("SELECT COUNT(*) FROM faktura_ksef_upo_sesji")), S("0"));
    // Both results carry the same pages of SES-1, but the failure is reported once for the
    // session.
    ASSERT_EQ(outcome.Messages.size(), 1);
    EXPECT_TRUE(outcome.Messages[0].startsWith(S("Nie zapisano UPO sesji SES-1 ("))) << outcome.Messages[0].toStdString();

    // The session is asked again for its UPO, and then both pages are stored once.
    plan = Outbox->PrepareRefresh(S("TEST"));
    // Two invoices lack the UPO of the same session, yet one re-check is planned. It is UPO-only,
    // because the invoices themselves are already accepted and have their own UPO.
    ASSERT_EQ(plan.Refresh.size(), 1u);
    EXPECT_TRUE(plan.Refresh[0].UpoOnly);
    Conn().ExecDirect(S("DROP TRIGGER no_page_two"));
    TScriptedGateway upo;
    // Status stays at its default here, as in a UPO-only answer. Apply must not read that as a new
    // state of the invoice.
    upo.OnRefresh = [&](int key, const QString& s, const QString& i, bool) {
        TKsefSendResult r;
        r.Key = key;
        r.SessionReference = s;
        r.InvoiceReference = i;
        r.SessionUpo = pages;
        return r;
    };
    outcome = Outbox->Apply(plan, TInvoiceKsefOutbox::Execute(plan, upo), S("anna"));
    EXPECT_EQ(outcome.SessionUpos, 1);
    EXPECT_EQ(outcome.Accepted, 0); // a UPO-only re-check changes no invoice row
    EXPECT_EQ(Outbox->SessionUpo(a), pages);
}

TEST_F(KsefOutboxFlowTest, OfflineEndDateTomorrowIsRefused)
{
    const int id = Issued();
    // Today is 5 March in this test, so an end on 6 March lies in the future and is refused before
    // a file is prepared.
    const QString message = Raised<EInvoiceKsefError>(
        [&] { Outbox->PrepareOffline(id, S("test"), S("anna"), korFailure, QDate(2026, 3, 6)); });
    EXPECT_EQ(message, S("Koniec awaria KSeF (06.03.2026) nie może być w przyszłości - podaj go po ogłoszeniu przez MF."));
    EXPECT_EQ(Raised<EInvoiceKsefError>(
                  [&] { Outbox->PrepareOffline(id, S("xyz"), S("anna"), korOffline24, QDate()); }),
              S("Nieznane środowisko KSeF: \"xyz\"."));
    // Today is accepted as far as the date goes; then the offline certificate is missing.
    EXPECT_TRUE(Raised<EInvoiceKsefError>([&] {
                    Outbox->PrepareOffline(id, S("test"), S("anna"), korFailure, QDate(2026, 3, 5));
                }).startsWith(S("Brak ważnego certyfikatu KSeF trybu offline")));
    EXPECT_EQ(Raised<EInvoiceKsefError>(
                  [&] { Outbox->SetOfflineEnd(S("TEST"), korTotalFailure, QDate(2026, 3, 5), S("anna")); }),
              S("Termin faktur offline24 nie zależy od końca awarii."));
}

TEST_F(KsefOutboxFlowTest, OutsideKsefMarks)
{
    const int id = Issued();
    Outbox->PrepareSend({id}, S("TEST"), S("anna"));
    // The invoice already has a prepared row in state 1, which shows that marking also works after
    // PrepareSend and takes that row out of use.
    Outbox->MarkOutsideKsef(id, S(" anna "));
    EXPECT_TRUE(Outbox->IsOutsideKsef(id));
    EXPECT_EQ(Row(id, "stan"), S("(brak)"));
    const TKsefOutboxPlan plan = Outbox->PrepareSend({id}, S("TEST"), S("anna"));
    EXPECT_TRUE(plan.IsEmpty());
    ASSERT_EQ(plan.Skipped.size(), 1);
    EXPECT_TRUE(plan.Skipped[0].endsWith(S(" - wystawiona poza KSeF w czasie awarii całkowitej (nie wysyła się).")));
    // A marked invoice needs no sending, so it must not come back as a reminder that it was not
    // prepared.
    EXPECT_TRUE(Outbox->Reminders(S("TEST"), QDate(2026, 3, 5), QDate()).IsEmpty());
    Outbox->UnmarkOutsideKsef(id);
    EXPECT_FALSE(Outbox->IsOutsideKsef(id));
}

TEST_F(KsefOutboxFlowTest, RemindersAndUnfinished)
{
    const int overdue = Issued(QDate(2026, 3, 2));
    const int today = Issued(QDate(2026, 3, 3));
    const int rejected = Issued(QDate(2026, 3, 4));
    const int processing = Issued(QDate(2026, 3, 4));
    const int notPrepared = Issued(QDate(2026, 3, 5));
    Issued(QDate(2026, 1, 30)); // before the KSeF start: no reminder
    Outbox->PrepareSend({overdue, today, rejected, processing}, S("TEST"), S("anna"));
    // The deadlines are set around 5 March, the day passed to Reminders: the 4th is overdue and
    // the 5th is due today. Both rows stay in state 1, which matters for the unfinished count
    // below.
    SetRow(overdue, "tryb_offline = 1, termin_wysylki = '2026-03-04 00:00:00.000'");
    SetRow(today, "tryb_offline = 1, termin_wysylki = '2026-03-05 00:00:00.000'");
    SetRow(rejected, "stan = 4");
    SetRow(processing, "stan = 2");

    const TKsefReminders reminders = Outbox->Reminders(S("test"), QDate(2026, 3, 5), QDate());
    ASSERT_EQ(reminders.Items.size(), 5u);
    // Items are sorted by urgency: a missed deadline first, then one that ends today, and an
    // invoice never prepared last. The January invoice is absent, hence five items out of six
    // invoices.
    EXPECT_EQ(reminders.Items[0].Kind, krOfflineOverdue);
    EXPECT_EQ(reminders.Items[1].Kind, krOfflineToday);
    EXPECT_EQ(reminders.Items[4].Kind, krNotPrepared);
    EXPECT_EQ(reminders.Items[4].InvoiceId, notPrepared);
    // Urgent are the overdue, the due today and the rejected one, the same three that the status
    // text names. Processing and not prepared are left out.
    EXPECT_EQ(reminders.UrgentCount(), 3);
    EXPECT_EQ(reminders.StatusText(), S("KSeF: 1 po terminie, 1 do wysłania dziś, 1 odrzucone"));
    // Text writes one line for a kind of reminder, so five different kinds give five lines.
    const QStringList lines = reminders.Text().split(S("\r\n"));
    ASSERT_EQ(lines.size(), 5);
    EXPECT_TRUE(lines[0].startsWith(S("- offline - termin wysyłki minął: 1 - "))) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith(S(" (termin 04.03.2026)")));

    const TKsefUnfinishedSends unfinished = Outbox->Unfinished(S("test"));
    // The two pending are the offline rows still in state 1. The rejected invoice and the one
    // without a row are not unfinished sends.
    EXPECT_EQ(unfinished.Pending, 2);
    EXPECT_EQ(unfinished.Processing, 1);
}

TEST(KsefOutboxTexts, RemindersAndSummary)
{
    TKsefReminders r;
    for (int i = 0; i < 3; ++i)
        r.Items.push_back({i, QStringLiteral("FV %1").arg(i), {}, {}, korOffline24, krProcessing, {}});
    // With nothing urgent in the list the status falls back to a single total, here 3.
    EXPECT_EQ(r.StatusText(), S("KSeF: 3 do wysłania / sprawdzenia"));
    r.Items.clear();
    for (int i = 0; i < 7; ++i)
        r.Items.push_back({i, QStringLiteral("FV %1").arg(i), {}, {}, korOffline24, krNotSent, {}});
    // Added last but printed first, because Text orders by kind and not by insertion. It has no
    // deadline, so the text explains that one follows once the end of the unavailability is
    // announced. Of the seven unsent numbers five are listed and 7 - 5 = 2 are only counted.
    r.Items.push_back({9, S("FV 9"), {}, {}, korUnavailability, krOfflinePending, {}});
    EXPECT_EQ(r.Text(), S("- offline - do wysłania w terminie: 1 - FV 9 (niedostępność KSeF - termin po ogłoszeniu "
                          "końca)\r\n- nieprzyjęte do KSeF (np. błąd połączenia) - wyślij ponownie: 7 - FV 0, FV 1, "
                          "FV 2, FV 3, FV 4 i 2 innych"));
    TKsefOutboxResult result;
    // The accepted count is shown even at zero, while other counts appear only when they are above
    // zero.
    EXPECT_EQ(result.Summary(), S("KSeF: przyjęte 0."));
    result.Messages = QStringList{S("a"), S("b"), S("c"), S("d"), S("e")};
    result.Rejected = 1;
    // Only the first three of the five messages go into the summary, which keeps it short.
    EXPECT_EQ(result.Summary(), S("KSeF: przyjęte 0, odrzucone 1. a b c"));
    TKsefOutboxPlan plan;
    plan.Skipped << S("x");
    // Skipped invoices are no work for a gateway, so a plan that holds nothing else counts as
    // empty.
    EXPECT_TRUE(plan.IsEmpty());
}
