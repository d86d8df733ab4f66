#pragma once
// Match suggestions: for each bank operation the open invoice it most likely
// pays, or the group of KSeF invoices paid under one collective identifier,
// with a level of confidence and a reason in Polish. Nothing is settled here.
#include "finance/statements/BankStatement.h"

namespace vendaro {

class TBankCollectiveLookup;

// The purchases' vehicle hints have a NormalizeMatchText of their own, with
// other rules: the suggestions keep theirs apart.
namespace bankmatch {

// One suggestion per operation, at the same index. `currencies` holds the
// currency of each operation's statement (a missing or blank entry is PLN).
// The documents stay unchanged: the run lowers the outstanding amounts of a
// working copy as operations take documents.
QList<TBankMatch> SuggestMatches(const TBankOperations& operations, const QStringList& currencies,
                                 const TBankDocuments& documents, TBankCollectiveLookup* lookup);

TBankMatch MatchOperation(const TBankOperation& operation, const QString& currency, const TBankDocuments& documents,
                          TBankCollectiveLookup* lookup);
TBankMatch MatchSingleDocument(const TBankOperation& operation, const QString& currency,
                               const TBankDocuments& documents);
TBankMatch MatchCollectivePayment(const TBankOperation& operation, const QString& currency,
                                  const TBankDocuments& documents, TBankCollectiveLookup* lookup, QString& note);

// Upper case, trimmed, white space runs as one space, none around "-" and "/".
QString NormalizeMatchText(const QString& text);
// The number (spaces ignored) stands in the text not glued to a letter or digit.
bool ContainsNumberToken(const QString& normalizedText, const QString& normalizedNumber);
// A document number of more than 2 characters with a digit, found in the text.
bool TextContainsNumber(const QString& number, const QString& text);
// The NIP's digits (8 or more) in the text, spaces and "-" ignored, not inside a longer run of digits.
bool TextContainsTaxId(const QString& taxId, const QString& text);
// Equal, or the shorter (16 characters or more) ends the longer.
bool SameBankAccount(const QString& first, const QString& second);
// The amount spread over the amounts in order, each in full while it lasts.
QList<Money> AllocateOldestFirst(Money amount, const QList<Money>& amounts, Money& rest);

} // namespace bankmatch

} // namespace vendaro
