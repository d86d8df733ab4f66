#pragma once
// The descriptive fields of an operation: the MT940 details field (:86:) with
// its numbered subfields, and the split-payment message that the paying bank
// copies into the title.
#include "finance/statements/BankStatement.h"

namespace vendaro {

// Reads the lines of one :86: field (the text after the tag, then the
// continuation lines) into the operation: Details and Title, and, when the text
// has numbered subfields, Code and the counterparty; then the split-payment message.
void ParseDetails(const QStringList& lines, TBankOperation& operation);

// When the title holds "/VAT/" and "/INV/" (any letter case): sets SplitPayment,
// SplitVat (kept when the value does not read), SplitTaxId and SplitInvoice.
void ReadSplitPaymentMessage(TBankOperation& operation);

// The trimmed value after the first `tag` in the upper-case copy of `text`, up to
// the nearest of `terminators`; cut from `text` itself. Blank without the tag.
QString SplitPaymentField(const QString& text, const QString& upperText, const QString& tag,
                          const QStringList& terminators);
QString SplitPaymentField(const QString& text, const QString& tag, const QStringList& terminators);

} // namespace vendaro
