#pragma once
// Sends one issued sales invoice or one pro forma to the buyer by SMTP with its
// PDF (and the files of an attachment planner), after the user reviewed the
// message, and records every attempt in the e-mail log. Main thread only.
#include "core/mail/MailSettings.h"
#include "masterdata/company/Company.h"
#include "sales/invoices/Invoice.h"
#include "sales/invoices/InvoiceEmailLog.h"

#include <functional>
#include <memory>

namespace vendaro {

class TContractorRepository;
class TDbConnection;
class TProgramParameters;

// The message window: may change the recipients, subject and body; true sends.
using TInvoiceEmailComposeFunc =
    std::function<bool(TMailMessage& message, const QString& attachmentNames, const QString& history)>;
// Writes the document's printout as PDF to the file.
using TInvoicePdfWriteProc = std::function<void(const TInvoice& document, const QString& fileName)>;

struct TInvoiceEmailAttachmentPlan {
    QString Kind;          // short description of the extra attachments
    bool ReplacePdf = false;
    QStringList Names;     // shown to the user
    std::function<QStringList(const QString& folder)> Writer;  // full names of the files written
};

// The attachment planner: false stops the send with `message` (empty: cancelled).
using TInvoiceEmailAttachmentFunc = std::function<bool(const TInvoice& invoice, bool interactive,
                                                       TInvoiceEmailAttachmentPlan& plan, QString& message)>;

class IInvoiceEmail {
public:
    virtual ~IInvoiceEmail() = default;
    virtual bool CanSend(const TInvoice& invoice, QString& reason) = 0;
    virtual bool Send(const TInvoice& invoice, QString& status, bool& isError) = 0;
    virtual bool SendProforma(const TInvoice& proforma, const TInvoicePdfWriteProc& pdfWriter, QString& status,
                              bool& isError) = 0;
    virtual bool SendWithoutPreview(const TInvoice& invoice, QString& status, bool& isError) = 0;
    virtual void EditSettings() = 0;
    // Why no e-mail may go at all; empty while sending is allowed (nothing
    // blocks the mail yet).
    virtual QString BlockedReason() { return QString(); }
};

using IInvoiceEmailPtr = std::shared_ptr<IInvoiceEmail>;

// The first reason why the invoice may not go by e-mail; empty when it may.
QString InvoiceEmailBlockReason(const TInvoice& invoice, bool ksefActive, const QDate& obligationDate);
// The document addresses when valid, else the first valid contact e-mail of
// the buyer, else the contractor's e-mail; empty when none is valid.
QString InvoiceRecipientAddress(const TInvoice& invoice, const QString& contractorEmail,
                                const QString& contractorDocumentEmail);
QString InvoiceEmailSignature(const TCompany& company);
TMailMessage BuildInvoiceMessage(const TInvoice& invoice, const QString& signature);
TMailMessage BuildProformaMessage(const TInvoice& proforma, const QString& signature);
QString InvoicePdfFileName(const TInvoice& invoice);
QString ProformaPdfFileName(const TInvoice& proforma);

class TInvoiceEmailService : public IInvoiceEmail {
public:
    TInvoiceEmailService(TDbConnection* connection, TProgramParameters* parameters, const TCompany& company,
                         bool ksefActive, const QDate& obligationDate, const QString& userLogin,
                         TContractorRepository* contractors);
    ~TInvoiceEmailService() override;

    bool CanSend(const TInvoice& invoice, QString& reason) override;
    bool Send(const TInvoice& invoice, QString& status, bool& isError) override;
    bool SendProforma(const TInvoice& proforma, const TInvoicePdfWriteProc& pdfWriter, QString& status,
                      bool& isError) override;
    bool SendWithoutPreview(const TInvoice& invoice, QString& status, bool& isError) override;
    void EditSettings() override;

    TInvoiceEmailComposeFunc Composer;
    TInvoicePdfWriteProc PdfWriter;
    std::function<void()> SettingsEditor;
    TInvoiceEmailAttachmentFunc Attachments;
    // Wraps the SMTP conversation (a window shows a busy cursor meanwhile).
    std::function<void(const std::function<void()>& work)> BusyScope;

    TInvoiceEmailLog& Log() { return *FLog; }

private:
    bool SendDocument(const TInvoice& document, bool proforma, bool preview, const TInvoicePdfWriteProc& pdfWriter,
                      QString& status, bool& isError);
    QString RecipientFor(const TInvoice& invoice);

    TDbConnection* FConnection;
    TProgramParameters* FParameters;
    TCompany FCompany;
    bool FKsefActive;
    QDate FObligationDate;
    QString FUserLogin;
    TContractorRepository* FContractors;
    std::unique_ptr<TInvoiceEmailLog> FLog;
    std::unique_ptr<TInvoiceEmailLog> FProformaLog;
};

} // namespace vendaro
