// The mail windows as the main window plugs them into the invoice list: an
// issued invoice goes from the list through the message window to a local
// SMTP server with its PDF, and "Poczta..." opens the company's mail account.
#include "core/db/Database.h"
#include "core/db/DbConnectionConfig.h"
#include "core/db/ProgramParameters.h"
#include "core/mail/MailSender.h"
#include "support/SmtpTestServer.h"
#include "support/TestMainHost.h"
#include "ui/framework/AppModal.h"
#include "ui/main/AppSession.h"
#include "ui/main/MainRegistry.h"
#include "windows/sales/InvoiceEmailForm.h"
#include "windows/sales/InvoiceMailWindows.h"
#include "windows/sales/InvoiceWindowTestSupport.h"
#include "windows/sales/InvoicesCommands.h"
#include "windows/sales/InvoicesForm.h"
#include "windows/settings/MailSettingsForm.h"

#include <QLineEdit>
#include <QPushButton>

namespace vendaro::test {
namespace {

// Counts as having a company once one with a nonzero Id is assigned, which SetUp does before the
// hooks are installed.
class THost : public TTestMainHost {
public:
    bool HasCompany() const override { return Company.Id != 0; }
};

class InvoiceMailWindowsTest : public InvoiceWindowTest {
protected:
    // Order matters here: commands and windows are registered first, then the host gets its
    // company and a connected session, and InstallAll runs last, so the hooks are given a complete
    // host.
    void SetUp() override
    {
        InvoiceWindowTest::SetUp();
        Params = MigratedProgramParameters(Conn());
        RegisterInvoicesCommands(Registry);
        RegisterInvoiceMailWindows(Registry);
        Host.Company = FCompany;
        ASSERT_TRUE(ConnectSession(Session));
        Host.BoundSession = &Session;
        // The session gets parameters of its own over the host's connection, separate from Params,
        // through which the tests write their settings.
        Session.Parameters = std::make_unique<TProgramParameters>(Host.Connection());
        Registry.Hooks.InstallAll(Host);
    }
    void TearDown() override
    {
        // Taken down from the outside in: the hooks go before the session they were installed
        // with, the parameters before the database, and the base fixture last. The sender factory
        // is global and would otherwise leak into other tests.
        Registry.Hooks.ClearAll();
        SetMailSenderFactory({});
        Session.Parameters.reset();
        Session.Database.reset();
        InvoiceWindowTest::TearDown();
    }

    // The list as the command "Faktury" builds and wires it.
    std::unique_ptr<TfrmInvoices> OpenList()
    {
        const TMainCommand* command = Registry.Commands.Find(S("Invoices"));
        EXPECT_NE(command, nullptr);
        TMainCommandContext context{Host, *command, false};
        // The list is opened with the edit right in every test. Differences between users in the
        // mail settings test therefore come from Host.User alone.
        context.CanEdit = true;
        auto* list = qobject_cast<TfrmInvoices*>(command->CreateWindow(context));
        // A failed EXPECT does not stop the function, which is why the wait below checks the
        // pointer again.
        EXPECT_NE(list, nullptr);
        // The list is read on a worker: the window is whole once its rows came.
        FinishWorkers([list] { return list && list->Loading(); });
        return std::unique_ptr<TfrmInvoices>(list);
    }

    // Must run before the message window is opened, as the settings are stored under the company's
    // Id and looked up from there. The server picks its port, so it is asked for instead of being
    // fixed.
    void StoreCompanyMail(const TSmtpTestServer& server)
    {
        TMailSettings s;
        s.Host = server.Host();
        s.Port = server.Port();
        s.FromAddress = S("biuro@firma.pl");
        s.CopyToSelf = false;
        s.SavedByAdmin = true;
        TMailSettingsStore::Save(Params.get(), FCompanyId, s);
    }

    TMainRegistry Registry;
    THost Host;
    TAppSession Session;
    std::unique_ptr<TProgramParameters> Params;
};

TEST_F(InvoiceMailWindowsTest, AnIssuedInvoiceGoesThroughTheMessageWindowWithItsPdf)
{
    const int id = IssuedInvoice();
    TSmtpTestServer server;
    StoreCompanyMail(server);
    SetMailSenderFactory([](int) { return std::make_shared<TSmtpMailSender>(); });

    QString shownAttachment;
    // Plays the user in the modal window. A dialog of another type is cancelled, so an unexpected
    // message ends the test with failed checks instead of blocking it.
    TAppModalRunnerScope runner([&](QDialog& dialog) {
        auto* form = dynamic_cast<TfrmInvoiceEmail*>(&dialog);
        if (!form)
            return int(mrCancel);
        shownAttachment = form->AttachmentLabel()->text();
        EXPECT_EQ(form->SubjectEdit()->text(), S("Faktura FV/1/03/2026 - Firma testowa sp. z o.o."));
        // Stray spaces around the addresses are typed on purpose: they must be gone from the
        // recipients and from the stored log entry, which joins the addresses with "; ".
        form->ToEdit()->setText(S(" jan@example.com ; anna@example.com"));
        form->SubjectEdit()->setText(S("Faktura FV/1/03/2026 za serwis"));
        // Clicking the button by its object name runs the same path as a user's click; the result
        // read afterwards is the one the window set while sending.
        form->findChild<QPushButton*>(S("btnSend"))->click();
        return form->result();
    });
    auto list = OpenList();
    ASSERT_TRUE(list->EmailButton()->isVisibleTo(list.get()));
    // Row 0 is the invoice issued above, the one the list shows first.
    ASSERT_TRUE(list->SendInvoiceEmail(0)) << list->StatusText().toStdString();

    // Not sent to KSeF yet: its printout has no QR code and is not called so.
    EXPECT_EQ(shownAttachment, S("Załącznik: Faktura_FV-1-03-2026.pdf."));
    const auto messages = server.Messages();
    ASSERT_EQ(messages.size(), 1u);
    // These are the recipients the server was given in the SMTP dialogue, not the ones written in
    // the message headers.
    EXPECT_EQ(messages[0].Recipients, QStringList({S("jan@example.com"), S("anna@example.com")}));
    const TMimeMail mail = TMimeMail::Parse(messages[0].Data);
    EXPECT_EQ(mail.Top.Decoded(S("Subject")), S("Faktura FV/1/03/2026 za serwis"));
    const QList<TMimePart> attachments = mail.Attachments();
    ASSERT_EQ(attachments.size(), 1);
    // Slashes cannot stand in a file name, so FV/1/03/2026 becomes FV-1-03-2026.
    EXPECT_EQ(attachments[0].Parameter(S("Content-Disposition"), S("filename")), S("Faktura_FV-1-03-2026.pdf"));
    // Every PDF file starts with this signature, so the attachment is a document and not an empty
    // or broken part.
    EXPECT_TRUE(attachments[0].DecodedBody().startsWith("%PDF-"));
    // The sending is also logged with the invoice: the cleaned addresses, the subject as changed
    // by the user and the result 1.
    EXPECT_EQ(Text(Conn(), S("SELECT adres || '|' || temat || '|' || wynik FROM faktura_email WHERE id_faktura = %1")
                               .arg(id)),
              S("jan@example.com; anna@example.com|Faktura FV/1/03/2026 za serwis|1"));
}

TEST_F(InvoiceMailWindowsTest, CancelInTheMessageWindowSendsNothing)
{
    const int id = IssuedInvoice();
    TSmtpTestServer server;
    StoreCompanyMail(server);
    TAppModalRunnerScope runner([](QDialog&) { return int(mrCancel); });
    auto list = OpenList();
    EXPECT_FALSE(list->SendInvoiceEmail(0));
    // Counting connections is stricter than counting messages: after Cancel the server must not
    // even be contacted. No log entry may appear either.
    EXPECT_EQ(server.Connections(), 0);
    EXPECT_EQ(Text(Conn(), S("SELECT COUNT(*) FROM faktura_email WHERE id_faktura = %1").arg(id)), S("0"));
}

TEST_F(InvoiceMailWindowsTest, MailSettingsOpenForTheCompanyWithTheUsersRights)
{
    struct TCase {
        const char* Why;
        bool Admin;
        TUserPermissions Levels;
        bool CanEdit;
    };
    const std::vector<TCase> cases = {
        {"administrator", true, {upView, upEdit}, true},
        {"user allowed to edit invoices", false, {upView, upEdit}, true},
        {"user who only sees invoices", false, {upView}, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        // The user is changed before the list is opened, so the window is built with the rights of
        // this case.
        Host.User.IsAdmin = c.Admin;
        Host.User.Permissions.SetPermissions(S("INVOICES"), c.Levels);
        int shown = 0;
        TAppModalRunnerScope runner([&](QDialog& dialog) {
            auto* form = dynamic_cast<TfrmMailSettings*>(&dialog);
            if (!form)
                return int(mrCancel);
            ++shown;
            EXPECT_FALSE(form->IsProgramAccount());
            EXPECT_EQ(form->SubtitleText(), S("Firma testowa"));
            // Two separate rights: saving the company's account follows the right to edit
            // invoices, while the program's account is open to the administrator alone. The second
            // case has the first right without the other.
            EXPECT_EQ(form->SaveButton()->isEnabled(), c.CanEdit);
            EXPECT_EQ(form->ProgramAccountButton()->isEnabled(), c.Admin);
            return int(mrCancel);
        });
        auto list = OpenList();
        ASSERT_TRUE(list->MailSettingsButton()->isVisibleTo(list.get()));
        list->MailSettingsButton()->click();
        // The checks inside the runner count only if the window was really opened, and it must
        // open once per click.
        EXPECT_EQ(shown, 1);
    }

    // Once the main window goes, the list offers no e-mail.
    Registry.Hooks.ClearAll();
    // An empty provider is what tells the list to hide its button; the list itself still opens.
    // TearDown calls ClearAll once more, so clearing twice has to work.
    EXPECT_FALSE(Provider<InvoiceEmailComposerProvider>());
    EXPECT_FALSE(Provider<InvoiceMailSettingsProvider>());
    auto list = OpenList();
    EXPECT_FALSE(list->EmailButton()->isVisibleTo(list.get()));
}

} // namespace
} // namespace vendaro::test
