/*
 * Fills a form from a prepared message and builds a new message from the fields once the user
 * confirms. The send button runs Validate, which stops at the first bad field through Refuse, and
 * only a full pass closes the window with mrOk. Execute then copies the result of MailMessage over
 * the caller's message. The attachments bypass the controls and travel in FAttachments.
 */
#include "windows/sales/InvoiceEmailForm.h"

#include "ui/framework/AppModal.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

namespace vendaro {

TfrmInvoiceEmail::TfrmInvoiceEmail(QWidget* owner, const TMailMessage& message, const QString& attachmentName,
                                   const QString& history)
    : TAppCodeForm(owner, QStringLiteral("Wyślij fakturę e-mailem"))
{
    setObjectName(QStringLiteral("frmInvoiceEmail"));
    setWindowTitle(TitleText());
    // The label below shows only the caller's text, so this list is what MailMessage gives back.
    FAttachments = message.Attachments;

    TAppGroup* group = AddGroup("grpMessage", Body(), QStringLiteral("Wiadomość"));
    FToEdit = AddText("edTo", group, QStringLiteral("Do (kilka adresów - średnik):"), 500);
    FCcEdit = AddText("edCc", group, QStringLiteral("Kopia (DW):"), 500);
    FSubjectEdit = AddText("edSubject", group, QStringLiteral("Temat:"), 300);
    FBodyMemo = AddMemo("mmBody", group, QStringLiteral("Treść:"), 200);
    group->SetControlStretch(FBodyMemo, 1);
    FToEdit->setText(message.ToAddress);
    FCcEdit->setText(message.CcAddress);
    FSubjectEdit->setText(message.Subject);
    FBodyMemo->setPlainText(message.Body);

    FAttachmentLabel = AddLabel("lblAttachment", Body(),
                                QStringLiteral("Załącznik: ") + attachmentName + u'.',
                                true);
    if (!history.isEmpty())
        FHistoryLabel = AddLabel("lblHistory", Body(), history, true);

    // The button has no modal result of its own, so a failed check leaves the window open with
    // everything typed.
    QPushButton* send = AddFooterButton("btnSend", QStringLiteral("Wyślij"), aiMail, [this] {
        if (Validate())
            done(mrOk);
    });
    send->setDefault(true);
    AddFooterButton("btnCancel", QStringLiteral("Anuluj"), aiCancel, nullptr, mrCancel);

    // The height comes from the size hint, so this must follow the creation of all controls.
    resize(680, sizeHint().height());
}

TfrmInvoiceEmail::~TfrmInvoiceEmail() = default;

bool TfrmInvoiceEmail::Execute(TMailMessage& message, const QString& attachmentName, const QString& history)
{
    TfrmInvoiceEmail form(nullptr, message, attachmentName, history);
    if (RunModal(form) != mrOk)
        return false;
    message = form.MailMessage();
    return true;
}

QWidget* TfrmInvoiceEmail::InitialFocusControl() const
{
    // With a recipient already filled in, the subject is the next thing to look at.
    return FToEdit->text().trimmed().isEmpty() ? static_cast<QWidget*>(FToEdit) : static_cast<QWidget*>(FSubjectEdit);
}

// The result is false in every case, so Validate can return it directly.
bool TfrmInvoiceEmail::Refuse(const QString& message, QWidget* focus)
{
    SetStatus(message, true);
    FocusControl(focus);
    return false;
}

bool TfrmInvoiceEmail::Validate()
{
    if (!IsValidEmailList(FToEdit->text()))
        return Refuse(QStringLiteral("Podaj prawidłowy adres e-mail nabywcy (kilka adresów - oddziel średnikiem)."),
                      FToEdit);
    // The copy is optional: a blank field is skipped and only a filled one is checked.
    if (!FCcEdit->text().trimmed().isEmpty() && !IsValidEmailList(FCcEdit->text()))
        return Refuse(QStringLiteral("Nieprawidłowy adres kopii (DW)."), FCcEdit);
    if (FSubjectEdit->text().trimmed().isEmpty())
        return Refuse(QStringLiteral("Podaj temat wiadomości."), FSubjectEdit);
    // Clears the message left by an earlier failed attempt.
    SetStatus(QString());
    return true;
}

TMailMessage TfrmInvoiceEmail::MailMessage() const
{
    TMailMessage m;
    m.ToAddress = NormalizeEmailList(FToEdit->text());
    m.CcAddress = NormalizeEmailList(FCcEdit->text());
    m.Subject = FSubjectEdit->text().trimmed();
    QString body = FBodyMemo->toPlainText();
    // Blanks, line breaks and other control characters at the end say nothing.
    qsizetype end = body.size();
    // Codes below 33 cover the space (32), tab (9) and line feed (10). For "OK", a space and a
    // line feed, end goes from 4 to 2 and "OK" remains. Unlike trimmed(), this leaves indentation
    // at the start of the text alone.
    while (end > 0 && body.at(end - 1).unicode() < 33)
        --end;
    body.truncate(end);
    m.Body = body;
    m.Attachments = FAttachments;
    return m;
}

} // namespace vendaro
