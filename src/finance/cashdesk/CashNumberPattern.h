#pragma once
// Number patterns of KP, KW and cash reports: tokens {NR}, {MM}, {RRRR}, {RR},
// {SYMBOL} in free text, the check of a pattern, and the numbering key that
// decides when sequence numbers start again.
#include "finance/cashdesk/CashDesk.h"

namespace vendaro {

inline constexpr int CashPatternMaxLength = 60;
inline constexpr int CashNumberMaxLength = 40;

QString FormatCashNumber(const QString& pattern, const QString& symbol, const QDate& day, int sequenceNo);
// The first problem of a pattern (starting with a small letter), empty when it passes.
QString ValidateCashNumberPattern(const QString& pattern, TCashNumberingPeriod period, const QString& symbol);
// year * 100 for yearly numbering, year * 100 + month for monthly.
int CashNumberingKey(TCashNumberingPeriod period, const QDate& day);

} // namespace vendaro
