/*
 * Checks invoice e-mailing from the plain rules up to a real SMTP exchange with a local server.
 * The rule tests use an invoice held in memory and need no database; the log tests use a temporary
 * one. The sending tests drive TInvoiceEmailService, whose PDF writer, composer and attachment
 * planner are callbacks replaced here. Send and SendWithoutPreview report through their result, a
 * status text and an error flag, and a cancellation is false with an empty status and no error.
 * Both delivered and refused messages leave a log row, while attempts stopped earlier leave none.
 */
#include "core/db/DbDialect.h"
#include "core/db/ProgramParameters.h"
#include "core/mail/MailSender.h"
#include "sales/invoices/InvoiceEmailService.h"
#include "sales/invoices/InvoiceTestSupport.h"
#include "support/SmtpTestServer.h"

#include <QDir>
#include <QFile>

namespace vendaro::test {
namespace {

// An issued invoice that exists only in memory, with its total set by hand and no lines. The id 7
// matters where a file name has to do without an invoice number.
TInvoice Issued(TTaxIdType buyerType = tiNip)
{
    TInvoice inv = NewInvoice(1, ikVat, QDate(2026, 3, 5));
    inv.Id = 7;
    inv.State = isIssued;
    inv.Number = S("FV/1/03/2026");
    TInvoiceParty buyer = Buyer();
    buyer.TaxIdType = buyerType;
    inv.SetParty(ipkBuyer, buyer);
    inv.TotalGross = M("1234.5");
    inv.CurrencyCode = S("PLN");
    return inv;
}

// Every case starts from a fresh invoice and applies its own change, so cases don't influence each
// other. The draft that is also external gets the draft text, which shows that the state is
// checked before the origin.
TEST(InvoiceEmailRules, BlockReasonsInOrder)
{
    const QString ksefText = S("Faktura jest kierowana do KSeF (obowiązek od 05.03.2026) - nabywca odbierze ją w "
                               "KSeF. E-mailem wysyła się faktury dla konsumentów i nabywców zagranicznych oraz "
                               "faktury spoza KSeF.");
    struct TCase {
        const char* Name;
        std::function<void(TInvoice&)> Change;
        // First day of the KSeF duty, compared with the invoice's 5 March: a duty from 6 March
        // doesn't block yet, one from 5 March does. With a null date only an existing KSeF record
        // directs the invoice there, and the text then names no date.
        QDate Obligation;
        // Empty means that the invoice may be sent.
        QString Reason;
    } cases[] = {
        {"nip before obligation", [](TInvoice&) {}, QDate(2026, 3, 6), QString()},
        {"nip on obligation day", [](TInvoice&) {}, QDate(2026, 3, 5), ksefText},
        {"consumer with a KSeF record", [](TInvoice& i) { TInvoiceParty b = i.PartyOf(ipkBuyer); b.TaxIdType = tiNone;
                                                          // A buyer without a tax id may get the e-mail even
                                                          // though the duty began in January and a KSeF record
                                                          // exists.
                                                          i.SetParty(ipkBuyer, b); i.Ksef.Exists = true; },
         QDate(2026, 1, 1), QString()},
        {"draft, even external", [](TInvoice& i) { i.State = isDraft; i.External = true; }, QDate(),
         S("E-mailem można wysłać tylko fakturę wystawioną.")},
        {"cancelled", [](TInvoice& i) { i.State = isCancelled; }, QDate(),
         S("E-mailem można wysłać tylko fakturę wystawioną.")},
        {"external", [](TInvoice& i) { i.External = true; }, QDate(),
         S("Faktura wystawiona poza programem - wyślij ją z programu, w którym ją wystawiono.")},
        {"nip with a KSeF record", [](TInvoice& i) { i.Ksef.Exists = true; }, QDate(),
         S("Faktura jest kierowana do KSeF - nabywca odbiera ją w KSeF. E-mailem wysyła się faktury dla konsumentów "
           "i nabywców zagranicznych oraz faktury spoza KSeF.")},
    };
    for (const TCase& c : cases) {
        TInvoice inv = Issued();
        c.Change(inv);
        EXPECT_EQ(InvoiceEmailBlockReason(inv, true, c.Obligation), c.Reason) << c.Name;
    }
}

TEST(InvoiceEmailRules, RecipientAddressAndFileNames)
{
    TInvoice inv = Issued();
    TInvoiceParty buyer = inv.PartyOf(ipkBuyer);
    // The first contact is malformed and the second has spaces around it, so the search must skip
    // one and trim the other.
    buyer.Contacts = {{S("zly adres"), {}}, {S(" biuro@nabywca.pl "), {}}};
    inv.SetParty(ipkBuyer, buyer);
    // The address list in the last argument wins over the buyer's contacts and the single address,
    // and its comma becomes a semicolon.
    EXPECT_EQ(InvoiceRecipientAddress(inv, S("k@x.pl"), S("a@x.pl, b@x.pl")), S("a@x.pl; b@x.pl"));
    EXPECT_EQ(InvoiceRecipientAddress(inv, S("k@x.pl"), S("a@x.pl, nie-adres")), S("biuro@nabywca.pl"));
    inv.SetParty(ipkBuyer, Buyer());
    // The single address is the last resort, trimmed as well. If it is invalid too, the result is
    // empty.
    EXPECT_EQ(InvoiceRecipientAddress(inv, S(" k@x.pl "), QString()), S("k@x.pl"));
    EXPECT_EQ(InvoiceRecipientAddress(inv, S("zly"), QString()), QString());

    // Slashes can't stand in a file name, so they become hyphens; the space in the next number is
    // treated the same way.
    EXPECT_EQ(InvoicePdfFileName(inv), S("Faktura_FV-1-03-2026.pdf"));
    inv.Number = S("FV 1/2025");
    EXPECT_EQ(InvoicePdfFileName(inv), S("Faktura_FV-1-2025.pdf"));
    EXPECT_EQ(ProformaPdfFileName(inv), S("Proforma_FV-1-2025.pdf"));
    inv.Number = S("ŻÓŁĆ");
    // Each of the four Polish letters turns into an underscore, which with the one after the
    // prefix makes five.
    EXPECT_EQ(InvoicePdfFileName(inv), S("Faktura_____.pdf"));
    inv.Number.clear();
    // Without a number the invoice id keeps the name usable.
    EXPECT_EQ(InvoicePdfFileName(inv), S("Faktura_7.pdf"));
}

TEST(InvoiceEmailRules, InvoiceMessageText)
{
    TInvoice inv = Issued();
    // The later term is listed first on purpose: the message must pick the earliest date, 12
    // March, and not the first entry.
    inv.PaymentTerms = {{QDate(2026, 3, 19), 0, {}, {}}, {QDate(2026, 3, 12), 0, {}, {}}};
    inv.Ksef.KsefNumber = S("5261040828-20260305-ABCDEF123456-7A");
    TCompany company;
    company.ShortName = S("Firma");
    const TMailMessage m = BuildInvoiceMessage(inv, InvoiceEmailSignature(company));
    EXPECT_EQ(m.Subject, S("Faktura FV/1/03/2026 - Firma"));
    // The amount 1234.5 is written with grouped thousands and two decimals, and lines end with
    // CRLF.
    EXPECT_EQ(m.Body, S("Dzień dobry,\r\n\r\nw załączniku przesyłamy dokument: faktura nr FV/1/03/2026 z dnia "
                        "2026.03.05 na kwotę 1 234,50 PLN.\r\nTermin płatności: 2026.03.12.\r\nNumer faktury w KSeF: "
                        "5261040828-20260305-ABCDEF123456-7A.\r\n\r\nPozdrawiamy\r\nFirma"));
}

TEST(InvoiceEmailLog, HistoryCutsAndOrders)
{
    TTempDatabase db;
    TInvoiceEmailLog log(&db.Connection());
    // Reading the history of a fresh database gives an empty list, and the log table exists before
    // the first Add.
    EXPECT_TRUE(log.History(1).isEmpty());
    EXPECT_TRUE(TableExists(db.Connection(), S("faktura_email")));
    TInvoiceEmailLogEntry e;
    e.InvoiceId = 1;
    e.SentAt = QDateTime(QDate(2026, 3, 1), QTime(9, 0));
    for (int i = 0; i < 4; ++i) {
        e.Address = S("a%1@x.pl").arg(i);
        e.Success = true;
        e.Attachment = i == 3 ? S("XRechnung") : QString();
        log.Add(e);
        // Moves on only after the row is added, so a0 to a3 get 09:00 to 09:03 and the failed
        // entry below gets 09:04.
        e.SentAt = e.SentAt.addSecs(60);
    }
    e.Success = false;
    // Both texts are longer than the log keeps: 600 characters are cut to 500 for the address and
    // 1500 to 1000 for the message.
    e.Address = QString(600, u'a');
    e.Message = QString(1500, u'b');
    log.Add(e);
    const TInvoiceEmailLogEntries history = log.History(1);
    ASSERT_EQ(history.size(), 5);
    // Newest first, so index 0 is the failed entry of 09:04.
    EXPECT_EQ(history[0].Address.size(), 500);
    EXPECT_EQ(history[0].Message.size(), 1000);
    // The text leaves out the failed entry and names the three latest successes, so a0 of 09:00
    // drops out. Only a3 has an attachment kind to show in brackets.
    EXPECT_EQ(TInvoiceEmailLog::HistoryText(history),
              S("Wysłano wcześniej: 01.03.2026 09:03 - a3@x.pl (XRechnung); 01.03.2026 09:02 - a2@x.pl; "
                "01.03.2026 09:01 - a1@x.pl"));
    // The same time: the later row first.
    TInvoiceEmailLogEntry same;
    same.InvoiceId = 2;
    same.SentAt = e.SentAt;
    same.Address = S("first@x.pl");
    log.Add(same);
    same.Address = S("second@x.pl");
    log.Add(same);
    EXPECT_EQ(log.History(2).first().Address, S("second@x.pl"));
}

// Sends through the real SMTP sender but replaces the PDF and the preview window by callbacks.
// They note what they were given in FPdfFolder and FShownNames for the tests to check.
class InvoiceEmailSendTest : public InvoiceDbTest {
protected:
    void SetUp() override
    {
        InvoiceDbTest::SetUp();
        FParameters = MigratedProgramParameters(Conn());
        // The factory is set outside the fixture's objects and would outlast them, so TearDown has
        // to put it back.
        SetMailSenderFactory([](int) { return std::make_shared<TSmtpMailSender>(); });
        TCompany company;
        company.Id = FCompanyId;
        company.ShortName = S("Firma testowa");
        FService = std::make_unique<TInvoiceEmailService>(&Conn(), FParameters.get(), company, false, QDate(),
                                                          S("anna"), nullptr);
        FService->PdfWriter = [this](const TInvoice&, const QString& fileName) {
            // Remembers the folder, since the service removes it before Send returns and the tests
            // check just that.
            FPdfFolder = QFileInfo(fileName).absolutePath();
            QFile file(fileName);
            // ASSERT_TRUE leaves only this callback, not the test, and compiles only because the
            // callback returns nothing.
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("%PDF-1.4 test");
        };
        // Stands for a user who fills in the address and confirms; true means send.
        FService->Composer = [this](TMailMessage& message, const QString& names, const QString&) {
            FShownNames = names;
            message.ToAddress = S("nabywca@example.com");
            return true;
        };
    }
    void TearDown() override
    {
        SetMailSenderFactory(nullptr);
        InvoiceDbTest::TearDown();
    }
    // Called after SetUp, when the service already exists, so the service has to read the settings
    // at the time of sending.
    void StoreMail(int port)
    {
        TMailSettings settings;
        settings.Host = S("127.0.0.1");
        settings.Port = port;
        settings.FromAddress = S("biuro@firma.pl");
        TMailSettingsStore::Save(FParameters.get(), FCompanyId, settings);
    }
    // The condition goes into the SQL as it stands, so pass only literals written in the tests.
    int Rows(const char* where) { return Text(Conn(), S("SELECT COUNT(*) FROM faktura_email WHERE ") + S(where)).toInt(); }

    std::unique_ptr<TProgramParameters> FParameters;
    std::unique_ptr<TInvoiceEmailService> FService;
    QString FPdfFolder;
    QString FShownNames;
};

TEST_F(InvoiceEmailSendTest, SendsThePdfAndLogsASuccess)
{
    TSmtpTestServer server;
    StoreMail(server.Port());
    TInvoice inv = Issued(tiNone);
    // Only the id comes from the stored draft; the object that is sent remains the issued invoice
    // in memory.
    inv.Id = SavedDraft();
    QString status;
    // Starts as true to prove that a success clears it; the tests for refusals start from false.
    bool isError = true;
    ASSERT_TRUE(FService->Send(inv, status, isError)) << status.toStdString();
    EXPECT_FALSE(isError);
    EXPECT_EQ(status, S("Wysłano fakturę FV/1/03/2026 na adres nabywca@example.com."));
    EXPECT_EQ(FShownNames, S("Faktura_FV-1-03-2026.pdf"));
    const auto messages = server.Messages();
    ASSERT_EQ(messages.size(), 1u);
    const QString data = QString::fromUtf8(messages[0].Data);
    EXPECT_TRUE(data.contains(S("Faktura_FV-1-03-2026.pdf")));
    EXPECT_EQ(messages[0].Recipients, QStringList{S("nabywca@example.com")});
    EXPECT_EQ(Rows("wynik = 1 AND adres = 'nabywca@example.com' AND uzytkownik = 'anna' AND zalacznik IS NULL"), 1);
    // A noted folder proves that the PDF was written before the last check finds the folder gone.
    EXPECT_FALSE(FPdfFolder.isEmpty());
    EXPECT_TRUE(QFileInfo(FPdfFolder).fileName().startsWith(S("Halvo-Faktura-")));
    EXPECT_FALSE(QDir(FPdfFolder).exists());
}

TEST_F(InvoiceEmailSendTest, AServerRefusalLeavesAFailedRowAndNoFolder)
{
    TSmtpTestServerOptions options;
    options.RejectedRecipients = {S("nabywca@example.com")};
    TSmtpTestServer server(options);
    StoreMail(server.Port());
    TInvoice inv = Issued(tiNone);
    QString status;
    bool isError = false;
    EXPECT_FALSE(FService->Send(inv, status, isError));
    EXPECT_TRUE(isError);
    EXPECT_FALSE(status.isEmpty());
    // The refusal is logged with its message, and the temporary folder is removed as after a
    // success.
    EXPECT_EQ(Rows("wynik = 0 AND komunikat IS NOT NULL"), 1);
    EXPECT_FALSE(QDir(FPdfFolder).exists());
}

TEST_F(InvoiceEmailSendTest, RefusalsAndCancellationsLeaveNoRow)
{
    TInvoice inv = Issued(tiNone);
    QString status;
    bool isError = false;
    // Must run before StoreMail: this attempt checks the refusal for a company without mail
    // settings.
    EXPECT_FALSE(FService->Send(inv, status, isError));
    EXPECT_EQ(status, S("Poczta firmy nie jest ustawiona - ustaw ją przyciskiem „Poczta...”."));
    EXPECT_TRUE(isError);

    // No server listens for this test; the attempts below are expected to end before a connection
    // is needed.
    StoreMail(25);
    // A service without a composer behaves as if the user had cancelled.
    FService->Composer = nullptr;
    EXPECT_FALSE(FService->Send(inv, status, isError));
    EXPECT_TRUE(status.isEmpty());
    EXPECT_FALSE(isError);

    // A planner that says "cancelled" (empty message).
    FService->Attachments = [](const TInvoice&, bool, TInvoiceEmailAttachmentPlan&, QString& message) {
        message.clear();
        return false;
    };
    EXPECT_FALSE(FService->SendWithoutPreview(inv, status, isError));
    EXPECT_FALSE(isError);
    // With the planner still in place the next attempt would end as cancelled and never reach the
    // address check.
    FService->Attachments = nullptr;

    // Without preview and without a valid address nothing is written.
    FPdfFolder.clear();
    EXPECT_FALSE(FService->SendWithoutPreview(inv, status, isError));
    EXPECT_EQ(status, S("Brak adresu e-mail nabywcy faktury FV/1/03/2026 - uzupełnij go w kartotece kontrahentów."));
    EXPECT_TRUE(FPdfFolder.isEmpty());
    // Covers all four attempts above, as they share one invoice id.
    EXPECT_EQ(FService->Log().History(inv.Id).size(), 0);
}

TEST_F(InvoiceEmailSendTest, APlanThatReplacesThePdfSendsOnlyItsFiles)
{
    TSmtpTestServer server;
    StoreMail(server.Port());
    bool pdfWritten = false;
    // Replaces the fixture's writer with a flag, so a PDF written in spite of the plan would be
    // noticed.
    FService->PdfWriter = [&](const TInvoice&, const QString&) { pdfWritten = true; };
    FService->Attachments = [](const TInvoice&, bool, TInvoiceEmailAttachmentPlan& plan, QString&) {
        plan.Kind = S("XRechnung");
        plan.ReplacePdf = true;
        // These names are what the composer shows, while the writer returns the full paths of the
        // files it made in the given folder.
        plan.Names = {S("faktura.xml")};
        plan.Writer = [](const QString& folder) {
            const QString name = QDir(folder).filePath(S("faktura.xml"));
            QFile file(name);
            file.open(QIODevice::WriteOnly);
            file.write("<Invoice/>");
            return QStringList{name};
        };
        return true;
    };
    QString status;
    bool isError = true;
    ASSERT_TRUE(FService->Send(Issued(tiNone), status, isError)) << status.toStdString();
    EXPECT_FALSE(pdfWritten);
    EXPECT_EQ(FShownNames, S("faktura.xml"));
    // The plan's kind is added to the status in brackets and stored in zalacznik, which stays NULL
    // for a plain PDF.
    EXPECT_EQ(status, S("Wysłano fakturę FV/1/03/2026 na adres nabywca@example.com (XRechnung)."));
    EXPECT_EQ(Rows("zalacznik = 'XRechnung'"), 1);
}

} // namespace
} // namespace vendaro::test
