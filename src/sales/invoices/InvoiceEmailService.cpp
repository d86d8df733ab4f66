/*
 * Sends an invoice or pro forma to its buyer by e-mail and records the attempt. The free functions
 * decide whether an invoice may go, choose the recipient, and build the message text and file
 * names without keeping state. The public send methods lead into SendDocument, which takes the
 * document through the permission check, mail settings, attachment plan, message, optional
 * preview, files, SMTP and log, in that order. Stopping at or before the preview leaves no log
 * row. Once the files are being prepared, success and failure alike go to the log of that document
 * kind.
 */
#include "sales/invoices/InvoiceEmailService.h"
#include "sales/invoices/InvoicePrintBuilder.h"

#include "base/Clock.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "core/Logger.h"
#include "core/mail/MailSender.h"
#include "masterdata/contractors/ContractorRepository.h"

#include <QDir>
#include <QTemporaryDir>

namespace vendaro {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// Gives 5 March 2025 as 2025.03.05. An invalid date gives an empty string, as QDate::toString
// does.
QString DotDate(const QDate& date) { return date.toString(QStringLiteral("yyyy.MM.dd")); }

// The earliest due date of the payment terms; a null date when none has one.
QDate EarliestDueDate(const TInvoice& invoice)
{
    // Starts as a null date, so the first valid term is taken whatever its value and later ones
    // replace it only when earlier. Terms of 20 May, no date and 10 May give 10 May.
    QDate earliest;
    for (const TInvoicePaymentTerm& term : invoice.PaymentTerms)
        if (term.DueDate.isValid() && (!earliest.isValid() || term.DueDate < earliest))
            earliest = term.DueDate;
    return earliest;
}

// Makes the invoice number usable in a file name. ASCII letters, digits, '-' and '_' stay,
// separators and spaces become '-', and the rest, Polish letters included, becomes '_': "FV/12 Ł"
// gives "FV-12-_". Different numbers can meet in one name, "A/1" and "A-1" for instance, so the
// result does not identify an invoice.
QString MappedNumber(const TInvoice& invoice)
{
    QString mapped;
    for (QChar c : invoice.Number.trimmed()) {
        const ushort u = c.unicode();
        if ((u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z') || (u >= '0' && u <= '9') || u == '-' || u == '_')
            mapped += c;
        else if (u == ' ' || u == '.' || u == '/' || u == '\\')
            mapped += u'-';
        else
            mapped += u'_';
    }
    // Only a blank number leaves nothing here, since each character yields one in the result. The
    // id keeps the file name from ending up with an empty middle.
    if (mapped.isEmpty())
        mapped = QString::number(invoice.Id);
    return mapped;
}

// The attachments as the preview shows them. The printout is named a printout
// with a QR code only when it has one (an invoice known to KSeF); a PDF before
// the send carries none.
QStringList ShownAttachmentNames(const TInvoice& document, bool proforma, const QString& pdfName, bool pdfAttached,
                                 const TInvoiceEmailAttachmentPlan& plan)
{
    // The order, printout first and planned files after it, matches WriteAttachments, so the user
    // sees the names in the order the files are attached.
    QStringList names;
    if (pdfAttached)
        names.append(!proforma && !TInvoicePrintBuilder::Build(document).QrUrl.isEmpty()
                         ? pdfName + QStringLiteral(" (wydruk faktury z kodem QR)")
                         : pdfName);
    // Names without a Writer are left out, because WriteAttachments would produce no files for
    // them.
    if (plan.Writer)
        names.append(plan.Names);
    return names;
}

// The files of one message in its private folder: the printout unless the
// plan replaces it, then what the plan writes.
QStringList WriteAttachments(const QTemporaryDir& folder, const TInvoice& document, const QString& pdfName,
                             bool pdfAttached, const TInvoicePdfWriteProc& pdfWriter,
                             const TInvoiceEmailAttachmentPlan& plan)
{
    QStringList files;
    if (pdfAttached) {
        // Checked only when the printout is wanted, so a plan that replaces it works without a PDF
        // writer. The exception is caught in SendDocument and becomes a logged failure.
        if (!pdfWriter)
            throw EInvoiceEmailError(QStringLiteral("Brak wydruku dokumentu do załącznika."));
        const QString pdfFile = folder.filePath(pdfName);
        pdfWriter(document, pdfFile);
        files.append(pdfFile);
    }
    // The writer returns full file names, so they are added as they are, with no folder put in
    // front.
    if (plan.Writer)
        files.append(plan.Writer(folder.path()));
    return files;
}

} // namespace

// The order of the checks decides the outcome, since the first match wins. State and origin block
// every kind of buyer. A buyer identified by tiEuVat, tiOther or tiNone then leaves with
// permission before KSeF is considered, so even an invoice with a KSeF record can be mailed to
// such a buyer.
QString InvoiceEmailBlockReason(const TInvoice& invoice, bool ksefActive, const QDate& obligationDate)
{
    if (invoice.State != isIssued)
        return QStringLiteral("E-mailem można wysłać tylko fakturę wystawioną.");
    if (invoice.External || invoice.ExternalFromKsef)
        return QStringLiteral("Faktura wystawiona poza programem - wyślij ją z programu, w którym ją wystawiono.");
    if (invoice.HasParty(ipkBuyer)) {
        const TTaxIdType type = invoice.PartyOf(ipkBuyer).TaxIdType;
        if (type == tiEuVat || type == tiOther || type == tiNone)
            return {};
    }
    if (invoice.Ksef.Exists)
        return QStringLiteral("Faktura jest kierowana do KSeF - nabywca odbiera ją w KSeF. E-mailem wysyła się "
                              "faktury dla konsumentów i nabywców zagranicznych oraz faktury spoza KSeF.");
    // The obligation day itself counts: with an obligation from 1 April, an invoice of 31 March
    // passes and one of 1 April is blocked. If either date is invalid, this rule does not apply.
    if (ksefActive && obligationDate.isValid() && invoice.IssueDate.isValid() && invoice.IssueDate >= obligationDate)
        return Format(QStringLiteral("Faktura jest kierowana do KSeF (obowiązek od %s) - nabywca odbierze ją w KSeF. "
                                     "E-mailem wysyła się faktury dla konsumentów i nabywców zagranicznych oraz "
                                     "faktury spoza KSeF."),
                      FormatDatePl(obligationDate));
    return {};
}

// Only the contractor's document address may be a list; the two fallbacks give a single address. A
// document list that fails validation is dropped as a whole and the search moves on. Contact and
// contractor addresses are trimmed before the check, so surrounding spaces do not disqualify them.
QString InvoiceRecipientAddress(const TInvoice& invoice, const QString& contractorEmail,
                                const QString& contractorDocumentEmail)
{
    if (IsValidEmailList(contractorDocumentEmail))
        return NormalizeEmailList(contractorDocumentEmail);
    if (invoice.HasParty(ipkBuyer))
        for (const TPartyContact& contact : invoice.PartyOf(ipkBuyer).Contacts)
            if (IsValidEmailAddress(contact.Email.trimmed()))
                return contact.Email.trimmed();
    if (IsValidEmailAddress(contractorEmail.trimmed()))
        return contractorEmail.trimmed();
    return {};
}

// Can be empty when both names are blank. The message builders then leave out the subject suffix
// and the closing line.
QString InvoiceEmailSignature(const TCompany& company)
{
    const QString name = company.Name.trimmed();
    return name.isEmpty() ? company.ShortName.trimmed() : name;
}

// Leaves the recipient and attachments unset; SendDocument fills them in. The subject joins kind,
// number and signature, so number FV/7 with signature ABC ends in "FV/7 - ABC".
TMailMessage BuildInvoiceMessage(const TInvoice& invoice, const QString& signature)
{
    const QString kind = InvoiceKindName(invoice.Kind);
    TMailMessage message;
    message.Subject = kind + u' ' + invoice.Number;
    if (!signature.isEmpty())
        message.Subject += QStringLiteral(" - ") + signature;
    // The arguments follow the order of the placeholders: kind, number, date, amount, currency.
    // The empty string gives the blank line after the greeting.
    QStringList lines{QStringLiteral("Dzień dobry,"), QString(),
                      Format(QStringLiteral("w załączniku przesyłamy dokument: %s nr %s z dnia %s na kwotę %s %s."),
                             kind.toLower(), invoice.Number, DotDate(invoice.IssueDate),
                             FormatAmountPl(invoice.TotalGross), invoice.CurrencyCode)};
    // With several instalments the text names just the earliest date, and with no valid date the
    // line is omitted.
    const QDate due = EarliestDueDate(invoice);
    if (due.isValid())
        lines.append(Format(QStringLiteral("Termin płatności: %s."), DotDate(due)));
    if (!invoice.Ksef.KsefNumber.isEmpty())
        lines.append(Format(QStringLiteral("Numer faktury w KSeF: %s."), invoice.Ksef.KsefNumber));
    lines << QString() << QStringLiteral("Pozdrawiamy");
    if (!signature.isEmpty())
        lines.append(signature);
    message.Body = lines.join(kCrLf);
    return message;
}

// Follows the layout of BuildInvoiceMessage, but with a fixed document name, no KSeF line and a
// notice that a pro forma is not a VAT invoice.
TMailMessage BuildProformaMessage(const TInvoice& proforma, const QString& signature)
{
    TMailMessage message;
    message.Subject = Format(QStringLiteral("Faktura pro forma %s"), proforma.Number);
    if (!signature.isEmpty())
        message.Subject += QStringLiteral(" - ") + signature;
    QStringList lines{
        QStringLiteral("Dzień dobry,"), QString(),
        Format(QStringLiteral("w załączniku przesyłamy fakturę pro forma nr %s z dnia %s na kwotę %s %s."),
               proforma.Number, DotDate(proforma.IssueDate), FormatAmountPl(proforma.TotalGross),
               proforma.CurrencyCode)};
    const QDate due = EarliestDueDate(proforma);
    if (due.isValid())
        lines.append(Format(QStringLiteral("Termin płatności: %s."), DotDate(due)));
    lines << QStringLiteral("Faktura pro forma nie jest fakturą VAT - fakturę wystawimy po otrzymaniu zapłaty lub "
                            "wykonaniu dostawy (usługi).")
          << QString() << QStringLiteral("Pozdrawiamy");
    if (!signature.isEmpty())
        lines.append(signature);
    message.Body = lines.join(kCrLf);
    return message;
}

QString InvoicePdfFileName(const TInvoice& invoice)
{
    return QStringLiteral("Faktura_") + MappedNumber(invoice) + QStringLiteral(".pdf");
}

// Reuses the invoice name and cuts its prefix: "Faktura_" has 8 characters, so "Faktura_PF-3.pdf"
// becomes "Proforma_PF-3.pdf". A change to the prefix in InvoicePdfFileName has to change the 8
// here as well.
QString ProformaPdfFileName(const TInvoice& proforma)
{
    return QStringLiteral("Proforma_") + InvoicePdfFileName(proforma).mid(8);
}

// The connection, parameters and contractor repository are held as plain pointers and not owned,
// so they must outlive the service. The company data and KSeF settings are copies, so later
// changes to them need a new service. The invoice log is created at once, the pro forma log on
// first use.
TInvoiceEmailService::TInvoiceEmailService(TDbConnection* connection, TProgramParameters* parameters,
                                           const TCompany& company, bool ksefActive, const QDate& obligationDate,
                                           const QString& userLogin, TContractorRepository* contractors)
    : FConnection(connection), FParameters(parameters), FCompany(company), FKsefActive(ksefActive),
      FObligationDate(obligationDate), FUserLogin(userLogin), FContractors(contractors),
      FLog(std::make_unique<TInvoiceEmailLog>(connection))
{
}

TInvoiceEmailService::~TInvoiceEmailService() = default;

// Covers the invoice rules alone. Missing mail settings or a missing address come to light during
// the send, which also repeats this check.
bool TInvoiceEmailService::CanSend(const TInvoice& invoice, QString& reason)
{
    reason = InvoiceEmailBlockReason(invoice, FKsefActive, FObligationDate);
    return reason.isEmpty();
}

bool TInvoiceEmailService::Send(const TInvoice& invoice, QString& status, bool& isError)
{
    return SendDocument(invoice, false, true, PdfWriter, status, isError);
}

// The writer comes with the call because the PdfWriter member serves invoices.
bool TInvoiceEmailService::SendProforma(const TInvoice& proforma, const TInvoicePdfWriteProc& pdfWriter,
                                        QString& status, bool& isError)
{
    return SendDocument(proforma, true, true, pdfWriter, status, isError);
}

// Without a window nobody can correct the recipient, so SendDocument insists on a valid address
// here.
bool TInvoiceEmailService::SendWithoutPreview(const TInvoice& invoice, QString& status, bool& isError)
{
    return SendDocument(invoice, false, false, PdfWriter, status, isError);
}

void TInvoiceEmailService::EditSettings()
{
    if (SettingsEditor)
        SettingsEditor();
}

// Contractor addresses are used only when a repository is present, the invoice has a contractor id
// and the record is found. Otherwise the contacts on the invoice are the sole source.
QString TInvoiceEmailService::RecipientFor(const TInvoice& invoice)
{
    TContractor contractor;
    if (FContractors && invoice.ContractorId > 0 && FContractors->FindById(invoice.ContractorId, contractor))
        return InvoiceRecipientAddress(invoice, contractor.Email, contractor.DocumentEmail);
    return InvoiceRecipientAddress(invoice, QString(), QString());
}

// Returns true only when the sender finished without an exception. A false result with isError set
// carries a reason in status; false with isError cleared means the user cancelled, and status is
// empty.
bool TInvoiceEmailService::SendDocument(const TInvoice& document, bool proforma, bool preview,
                                        const TInvoicePdfWriteProc& pdfWriter, QString& status, bool& isError)
{
    status.clear();
    // Starting as an error lets the early returns below set just the status. Success and
    // cancellation clear it.
    isError = true;
    if (!proforma) {
        const QString reason = InvoiceEmailBlockReason(document, FKsefActive, FObligationDate);
        if (!reason.isEmpty()) {
            status = reason;
            return false;
        }
    }
    QString readError;
    const TMailSettings settings = ReadMailSettings(FParameters, FCompany.Id, readError);
    // Tested before readError, so incomplete settings give the hint to set up the mail even when
    // reading also reported an error.
    if (!settings.IsComplete()) {
        status = QStringLiteral("Poczta firmy nie jest ustawiona - ustaw ją przyciskiem „Poczta...”.");
        return false;
    }
    if (!readError.isEmpty()) {
        status = readError;
        return false;
    }
    TInvoiceEmailAttachmentPlan plan;
    if (!proforma && Attachments) {
        QString message;
        // The planner learns through preview whether it may ask the user. An empty message on
        // refusal is a cancellation, a filled one an error to show.
        if (!Attachments(document, preview, plan, message)) {
            status = message;
            isError = !message.isEmpty();
            return false;
        }
    }
    const QString word = proforma ? QStringLiteral("pro formę") : QStringLiteral("fakturę");
    TInvoiceEmailLog* log = FLog.get();
    if (proforma) {
        // Created on the first pro forma and then kept. The unique_ptr takes ownership of the raw
        // pointer that CreateForProformas returns.
        if (!FProformaLog)
            FProformaLog.reset(TInvoiceEmailLog::CreateForProformas(FConnection));
        log = FProformaLog.get();
    }
    const QString signature = InvoiceEmailSignature(FCompany);
    TMailMessage message = proforma ? BuildProformaMessage(document, signature) : BuildInvoiceMessage(document, signature);
    message.ToAddress = RecipientFor(document);

    const QString pdfName = proforma ? ProformaPdfFileName(document) : InvoicePdfFileName(document);
    const bool planWrites = bool(plan.Writer);
    // ReplacePdf counts only together with a Writer. A plan that sets it but writes nothing still
    // sends the printout, so the message does not go out without a document.
    const bool pdfAttached = !(planWrites && plan.ReplacePdf);
    const QStringList shownNames = ShownAttachmentNames(document, proforma, pdfName, pdfAttached, plan);

    if (preview) {
        QString history;
        // The history is only information for the window, so a failed read is logged and the
        // preview opens with an empty history.
        try {
            history = TInvoiceEmailLog::HistoryText(log->History(document.Id));
        } catch (const std::exception& e) {
            LogWarningFmt(QStringLiteral("Historia wysyłek dokumentu %s niedostępna: %s"), document.Number,
                          ExceptionText(e));
        }
        // The composer edits the message in place, so its changes are what gets sent and logged. A
        // missing composer is treated like a cancelled window.
        if (!Composer || !Composer(message, shownNames.join(QStringLiteral(", ")), history)) {
            status.clear();
            isError = false;
            return false;
        }
    } else if (!IsValidEmailList(message.ToAddress)) {
        status = Format(QStringLiteral("Brak adresu e-mail nabywcy faktury %s - uzupełnij go w kartotece "
                                       "kontrahentów."),
                        document.Number);
        return false;
    }

    // Filled after the preview so that it holds the final address and subject. The time is that of
    // the start of the attempt, before the files are written and the server is contacted.
    TInvoiceEmailLogEntry entry;
    entry.InvoiceId = document.Id;
    entry.SentAt = Clock::Now();
    entry.Address = NormalizeEmailList(message.ToAddress);
    entry.Subject = message.Subject;
    entry.UserName = FUserLogin;
    entry.Attachment = plan.Kind;
    const QString suffix = plan.Kind.isEmpty() ? QString() : QStringLiteral(" (") + plan.Kind + u')';

    bool result = false;
    {
        // The attachments live in a private folder (0700) that goes on every path.
        std::unique_ptr<QTemporaryDir> folder;
        try {
            folder = std::make_unique<QTemporaryDir>(QDir(QDir::tempPath()).filePath(QStringLiteral("Halvo-Faktura-XXXXXX")));
            if (!folder->isValid())
                throw EInvoiceEmailError(Format(QStringLiteral("Nie można utworzyć folderu załączników: %s"),
                                                folder->errorString()));
            message.Attachments = WriteAttachments(*folder, document, pdfName, pdfAttached, pdfWriter, plan);
            // BusyScope has to run the work before it returns and let its exceptions through,
            // because the lines after it record success as soon as it comes back.
            const auto sendNow = [&] { CreateMailSender(FCompany.Id)->Send(settings, message); };
            if (BusyScope)
                BusyScope(sendNow);
            else
                sendNow();
            entry.Success = true;
            result = true;
            isError = false;
            status = Format(QStringLiteral("Wysłano %s %s na adres %s%s."), word, document.Number, entry.Address, suffix);
            LogInfoFmt(QStringLiteral("Wysłano e-mailem %s %s na adres %s%s (%s)."), word, document.Number,
                       entry.Address, suffix, FUserLogin);
        } catch (const std::exception& e) {
            // The exception text serves the status, the history row and the program log. The
            // result and isError keep their failure values from above.
            entry.Success = false;
            entry.Message = ExceptionText(e);
            status = entry.Message;
            LogWarningFmt(QStringLiteral("Nie wysłano e-mailem dokumentu %s na adres %s: %s"), document.Number,
                          entry.Address, entry.Message);
        }
        // Has its own try block because the message may already have gone: a failed log write must
        // not turn a sent e-mail into a reported failure.
        try {
            log->Add(entry);
        } catch (const std::exception& e) {
            LogWarningFmt(QStringLiteral("Nie zapisano historii wysyłki dokumentu %s: %s"), document.Number,
                          ExceptionText(e));
        }
        // The attachment paths in the message point into this folder, so it is removed only after
        // the send. The pointer is null when creating the folder object itself threw.
        if (folder)
            folder->remove();
    }
    return result;
}

} // namespace vendaro
