#pragma once
// The invoice e-mail as it will go out: the user checks and edits the
// recipients, the copy, the subject and the text. The attachments stay as the
// caller prepared them, and the window sends nothing itself: a confirmed
// message goes back to the caller, who sends it.
#include "core/mail/MailSettings.h"
#include "ui/framework/AppCodeForm.h"

class QLabel;
class QLineEdit;
class QPlainTextEdit;

namespace vendaro {

class TfrmInvoiceEmail : public TAppCodeForm {
    Q_OBJECT
public:
    // `attachmentName`: the attachment names as the caller shows them;
    // `history`: a summary of earlier sends of the document, or empty.
    TfrmInvoiceEmail(QWidget* owner, const TMailMessage& message, const QString& attachmentName,
                     const QString& history);
    ~TfrmInvoiceEmail() override;

    // Shows the window modally. On "Wyślij" the message is replaced by the
    // edited one and the result is true; otherwise it stays untouched.
    static bool Execute(TMailMessage& message, const QString& attachmentName, const QString& history);

    // Checks the fields; the first failure goes to the status line and takes the focus.
    bool Validate();
    // The message as the window shows it.
    TMailMessage MailMessage() const;

    QLineEdit* ToEdit() const { return FToEdit; }
    QLineEdit* CcEdit() const { return FCcEdit; }
    QLineEdit* SubjectEdit() const { return FSubjectEdit; }
    QPlainTextEdit* BodyMemo() const { return FBodyMemo; }
    QLabel* AttachmentLabel() const { return FAttachmentLabel; }
    // nullptr without history.
    QLabel* HistoryLabel() const { return FHistoryLabel; }

protected:
    QWidget* InitialFocusControl() const override;

private:
    bool Refuse(const QString& message, QWidget* focus);

    QLineEdit* FToEdit = nullptr;
    QLineEdit* FCcEdit = nullptr;
    QLineEdit* FSubjectEdit = nullptr;
    QPlainTextEdit* FBodyMemo = nullptr;
    QLabel* FAttachmentLabel = nullptr;
    QLabel* FHistoryLabel = nullptr;
    QStringList FAttachments;
};

} // namespace vendaro
