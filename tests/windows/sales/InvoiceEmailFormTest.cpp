// The invoice e-mail window: what "Wyślij" accepts and hands back, what it
// refuses and where it puts the focus, and that "Anuluj" changes nothing.
#include "windows/sales/InvoiceEmailForm.h"

#include "support/windows/WindowTestSupport.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <gtest/gtest.h>

using namespace vendaro;
using namespace vendaro::test;

namespace {

// One text serves both a missing recipient and a malformed one, so the tests expect it in either
// case.
const QString kBadRecipients =
    QStringLiteral("Podaj prawidłowy adres e-mail nabywcy (kilka adresów - oddziel średnikiem).");
const QString kBadCopy = QStringLiteral("Nieprawidłowy adres kopii (DW).");
const QString kNoSubject = QStringLiteral("Podaj temat wiadomości.");

// The common starting message: a recipient, no copy address, two attachments, and a body with
// Windows line breaks and a trailing break, so that the handling of breaks can be observed. The
// tests also call it again as the reference for what must stay unchanged.
TMailMessage Prepared()
{
    TMailMessage m;
    m.ToAddress = QStringLiteral("nabywca@firma.pl");
    m.Subject = QStringLiteral("Faktura FV/1/03/2026 - Łąka");
    m.Body = QStringLiteral("Dzień dobry,\r\nw załączeniu faktura.\r\n");
    m.Attachments = {QStringLiteral("/tmp/Halvo-Faktura-x/Faktura_FV-1-03-2026.pdf"),
                     QStringLiteral("/tmp/Halvo-Faktura-x/FA_FV-1-03-2026.xml")};
    return m;
}

class InvoiceEmailFormTest : public TWindowTest {
protected:
    std::unique_ptr<TfrmInvoiceEmail> Open(const TMailMessage& message, const QString& history = QString())
    {
        // The file name for the label is a separate argument; the window does not have to derive
        // it from the attachment paths.
        auto form = std::make_unique<TfrmInvoiceEmail>(nullptr, message,
                                                       QStringLiteral("Faktura_FV-1-03-2026.pdf"), history);
        form->show();
        // Lets the queued show and focus events run, because the tests ask for the focused control
        // straight after opening.
        ProcessPendingEvents();
        return form;
    }
};

TEST_F(InvoiceEmailFormTest, AcceptedFieldsComeBackNormalised)
{
    struct TCase {
        const char* Why;
        QString To, Cc, Subject, Body;
        QString WantTo, WantCc, WantSubject, WantBody;
    };
    const QString body = QStringLiteral("Dzień dobry");
    const std::vector<TCase> cases = {
        {"two recipients with stray blanks", "a@x.pl ;b@y.pl ", "", "Faktura", body, "a@x.pl; b@y.pl", "", "Faktura",
         body},
        {"comma between recipients", "a@x.pl, b@y.pl", "", "Faktura", body, "a@x.pl; b@y.pl", "", "Faktura", body},
        {"copy of blanks passes as none", "a@x.pl", "   ", "Faktura", body, "a@x.pl", "", "Faktura", body},
        {"two copy addresses", "a@x.pl", " k@firma.pl;; d@y.pl", "Faktura", body, "a@x.pl", "k@firma.pl; d@y.pl",
         "Faktura", body},
        {"subject trimmed", "a@x.pl", "", "  Faktura FV/1  ", body, "a@x.pl", "", "Faktura FV/1", body},
        {"trailing blanks, breaks and tabs of the text cut", "a@x.pl", "", "Faktura",
         "  Dzień dobry,\r\n\r\nfaktura \t\r\n \n", "a@x.pl", "", "Faktura", "  Dzień dobry,\n\nfaktura"},
    };
    for (const TCase& c : cases) {
        // Names the failing case in the output, as the cases share the same assertions.
        SCOPED_TRACE(c.Why);
        const TMailMessage prepared = Prepared();
        // A new window for each case, so no text, status or focus carries over from the one
        // before.
        auto form = Open(prepared);
        form->ToEdit()->setText(c.To);
        form->CcEdit()->setText(c.Cc);
        form->SubjectEdit()->setText(c.Subject);
        form->BodyMemo()->setPlainText(c.Body);
        // A refused case ends the whole test here, with the refusal text in the output, because
        // the fields of a refused window are not worth comparing.
        ASSERT_TRUE(form->Validate()) << form->StatusText().toStdString();
        EXPECT_TRUE(form->StatusText().isEmpty());
        const TMailMessage m = form->MailMessage();
        EXPECT_EQ(m.ToAddress, c.WantTo);
        EXPECT_EQ(m.CcAddress, c.WantCc);
        EXPECT_EQ(m.Subject, c.WantSubject);
        // In the last case the leading blanks and the empty line in the middle stay; just the tail
        // after "faktura" goes, and \r\n turns into \n.
        EXPECT_EQ(m.Body, c.WantBody);
        EXPECT_EQ(m.Attachments, prepared.Attachments); // never changed by the window
    }
}

// Each case breaks one or more fields and expects the first refusal in the order recipients, copy,
// subject. With an empty recipient, the copy "zły" and no subject, the message is about the
// recipients and the focus lands in edTo.
TEST_F(InvoiceEmailFormTest, RefusedFieldsTakeTheFocus)
{
    struct TCase {
        const char* Why;
        QString To, Cc, Subject;
        QString Error;
        const char* Focus;
    };
    const std::vector<TCase> cases = {
        {"no recipient", "  ", "", "Faktura", kBadRecipients, "edTo"},
        {"one bad recipient of two", "a@x.pl; b@", "", "Faktura", kBadRecipients, "edTo"},
        {"bad copy with valid recipients", "a@x.pl", "ksiegowa(at)firma.pl", "Faktura", kBadCopy, "edCc"},
        {"one bad copy of two", "a@x.pl", "k@firma.pl; zły", "Faktura", kBadCopy, "edCc"},
        {"subject of spaces", "a@x.pl", "", "    ", kNoSubject, "edSubject"},
        {"recipients checked before copy and subject", "", "zły", "", kBadRecipients, "edTo"},
        {"copy checked before subject", "a@x.pl", "zły", "", kBadCopy, "edCc"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Why);
        // The body keeps its prepared text, so a refusal can come from none but the three fields
        // set below.
        auto form = Open(Prepared());
        form->ToEdit()->setText(c.To);
        form->CcEdit()->setText(c.Cc);
        form->SubjectEdit()->setText(c.Subject);
        EXPECT_FALSE(form->Validate());
        EXPECT_TRUE(form->StatusIsError());
        EXPECT_EQ(form->StatusText(), c.Error);
        // Stops before the next line would dereference a null pointer.
        ASSERT_NE(form->focusWidget(), nullptr);
        EXPECT_EQ(form->focusWidget()->objectName(), QString::fromLatin1(c.Focus));
    }
}

TEST_F(InvoiceEmailFormTest, ShowsTheMessageAttachmentAndHistory)
{
    auto form = Open(Prepared(), QStringLiteral("Wysłano wcześniej: 12.03.2026 10:15 na nabywca@firma.pl."));
    EXPECT_EQ(form->TitleText(), QStringLiteral("Wyślij fakturę e-mailem"));
    EXPECT_EQ(form->ToEdit()->text(), QStringLiteral("nabywca@firma.pl"));
    EXPECT_EQ(form->ToEdit()->maxLength(), 500);
    EXPECT_EQ(form->CcEdit()->maxLength(), 500);
    EXPECT_EQ(form->SubjectEdit()->maxLength(), 300);
    EXPECT_EQ(form->SubjectEdit()->text(), QStringLiteral("Faktura FV/1/03/2026 - Łąka"));
    // The text control turns \r\n into \n but keeps the final break; that one is cut when the
    // message is handed back, not when it is shown.
    EXPECT_EQ(form->BodyMemo()->toPlainText(), QStringLiteral("Dzień dobry,\nw załączeniu faktura.\n"));
    // The label carries the name given to the constructor; the second attachment, the XML, is not
    // listed.
    EXPECT_EQ(form->AttachmentLabel()->text(), QStringLiteral("Załącznik: Faktura_FV-1-03-2026.pdf."));
    ASSERT_NE(form->HistoryLabel(), nullptr);
    EXPECT_EQ(form->HistoryLabel()->text(), QStringLiteral("Wysłano wcześniej: 12.03.2026 10:15 na nabywca@firma.pl."));
    // With an empty history the window has no such label at all, so callers must test the pointer
    // before using it.
    EXPECT_EQ(Open(Prepared())->HistoryLabel(), nullptr);
}

// A recipient made of blanks counts as empty here, just as it does in validation. When a recipient
// is already known, the user starts at the subject.
TEST_F(InvoiceEmailFormTest, FirstFocusIsTheRecipientsWhenEmptyElseTheSubject)
{
    EXPECT_EQ(Open(Prepared())->focusWidget()->objectName(), QStringLiteral("edSubject"));
    TMailMessage noRecipient = Prepared();
    noRecipient.ToAddress = QStringLiteral("  ");
    EXPECT_EQ(Open(noRecipient)->focusWidget()->objectName(), QStringLiteral("edTo"));
}

// Goes through the static Execute with a modal runner, so it covers the buttons and the copy back
// into the caller's message as well as the fields.
TEST_F(InvoiceEmailFormTest, SendHandsTheEditedMessageBackAndCancelLeavesItUntouched)
{
    // "Wyślij" with a refused field keeps the window open; then the edit passes.
    int clicks = 0;
    {
        // The cast to a reference throws if some other dialog opens, so a wrong window fails the
        // test instead of being ignored.
        TAppModalRunnerScope runner([&](QDialog& dialog) {
            auto& form = dynamic_cast<TfrmInvoiceEmail&>(dialog);
            QPushButton* send = form.findChild<QPushButton*>(QStringLiteral("btnSend"));
            form.SubjectEdit()->setText(QStringLiteral(" "));
            send->click();
            // Raised once per run of the dialog; the later check for 1 shows that the window was
            // opened a single time although "Wyślij" was pressed twice.
            ++clicks;
            // mrNone means the modal loop would go on: the refused click did not close the window.
            EXPECT_EQ(form.result(), int(mrNone));
            EXPECT_EQ(form.StatusText(), kNoSubject);
            form.SubjectEdit()->setText(QStringLiteral("Faktura FV/1/03/2026 - poprawiona "));
            form.CcEdit()->setText(QStringLiteral("ksiegowa@firma.pl "));
            send->click();
            return form.result();
        });
        TMailMessage message = Prepared();
        ASSERT_TRUE(TfrmInvoiceEmail::Execute(message, QStringLiteral("Faktura_FV-1-03-2026.pdf"), QString()));
        EXPECT_EQ(clicks, 1);
        EXPECT_EQ(message.Subject, QStringLiteral("Faktura FV/1/03/2026 - poprawiona"));
        EXPECT_EQ(message.CcAddress, QStringLiteral("ksiegowa@firma.pl"));
        // Prepared ends with a line break, and even a body the user did not touch comes back
        // without it.
        EXPECT_EQ(message.Body, QStringLiteral("Dzień dobry,\nw załączeniu faktura."));
        EXPECT_EQ(message.Attachments, Prepared().Attachments);
    }

    // "Anuluj" after edits: false, and the caller's message as it was.
    TAppModalRunnerScope runner([](QDialog& dialog) {
        // The edits include an emptied recipient, which validation would refuse; cancelling must
        // work regardless and must not copy any field back.
        auto& form = dynamic_cast<TfrmInvoiceEmail&>(dialog);
        form.SubjectEdit()->setText(QStringLiteral("zmieniony"));
        form.ToEdit()->clear();
        form.findChild<QPushButton*>(QStringLiteral("btnCancel"))->click();
        return form.result();
    });
    TMailMessage message = Prepared();
    EXPECT_FALSE(TfrmInvoiceEmail::Execute(message, QStringLiteral("Faktura_FV-1-03-2026.pdf"), QString()));
    EXPECT_EQ(message.Subject, Prepared().Subject);
    EXPECT_EQ(message.ToAddress, Prepared().ToAddress);
    EXPECT_EQ(message.Body, Prepared().Body);
}

TEST_F(InvoiceEmailFormTest, Snapshots)
{
    for (int scale : {100, 150}) {
        // The scale is set before the window is opened, so that it is laid out at that scale from
        // the start.
        ChangeWindowScale(scale, false);
        auto form = Open(Prepared(), QStringLiteral("Wysłano wcześniej 2 razy, ostatnio 12.03.2026 10:15 na "
                                                    "nabywca@firma.pl."));
        SaveSnapshot(form.get(), QStringLiteral("invoice-email-%1").arg(scale));
    }
}

} // namespace
