#pragma once
// Checks an invoice against the FA(3) structure and the VAT act before it is
// issued or registered. Every check runs, so the user sees all problems at once.
#include "sales/invoices/Invoice.h"

namespace vendaro {

enum TInvoiceIssueSeverity : unsigned char { iisError, iisWarning };

struct TInvoiceIssue {
    TInvoiceIssueSeverity Severity = iisError;
    QString Field;
    QString Message;
};

using TInvoiceIssues = QList<TInvoiceIssue>;

bool HasErrors(const TInvoiceIssues& issues);
QString IssuesText(const TInvoiceIssues& issues, bool errorsOnly);

// Carries every issue; its message is the caption, CR LF and the errors only.
class EInvoiceValidation : public EInvoiceError {
public:
    EInvoiceValidation(const TInvoiceIssues& issues, const QString& caption);
    const TInvoiceIssues& Issues() const { return FIssues; }

private:
    TInvoiceIssues FIssues;
};

bool IsTenDigitNip(const QString& text);
bool IsValidPaymentId(const QString& text);
// The currency codes the FA(3) structure accepts.
bool IsFa3CurrencyCode(const QString& code);
// The FA(3) shape of a KSeF number.
bool MatchesFa3KsefNumber(const QString& text);
// The FA(3) shape of a payment link.
bool MatchesFa3PaymentLink(const QString& text);
TInvoiceIssue MakeInvoiceIssue(TInvoiceIssueSeverity severity, const QString& field, const QString& message);
void AddInvoiceIssue(TInvoiceIssues& issues, TInvoiceIssueSeverity severity, const QString& field,
                     const QString& message);

TInvoiceIssues ValidateInvoice(const TInvoice& invoice, bool requireNumber);

} // namespace vendaro
