#pragma once
// The texts of an invoice as the FA(3) file carries them: which element each
// is written to, the limits the structure's schema sets on it, cleaning of the
// characters XML 1.0 forbids where text enters an invoice, and the checks the
// validator makes before an invoice is issued.
#include "sales/invoices/Invoice.h"

#include <functional>
#include <vector>

namespace vendaro {

struct TInvoiceIssue;
using TInvoiceIssues = QList<TInvoiceIssue>;

// The schema's limits of one element the program writes: its type as the
// schema names it ("tns:TZnakowy", or "" for a type declared on the element),
// the shortest and longest text, the pattern ("" when none), and whether the
// type is a token (white space collapsed before the length counts).
struct TFa3TextRule {
    const char* Element;
    const char* Type;
    int MinLength;
    int MaxLength;
    const char* Pattern;
    bool Token;
    const char* Caption;
};

const std::vector<TFa3TextRule>& Fa3TextRules();
// The rule of an element; nullptr for one without a text limit.
const TFa3TextRule* FindFa3TextRule(QLatin1String element);

// Every text of the invoice that its FA(3) file carries: the field a message
// names ("Podmiot1", "FaWiersz 2", "P_2"), the element, the text itself (to be
// read or changed), and whether the schema limits are checked here (the buyer
// and third parties have their own checks).
using TInvoiceTextVisitor = std::function<void(const QString& field, const char* element, QString& text, bool limits)>;
void ForEachInvoiceText(TInvoice& invoice, const TInvoiceTextVisitor& visit);

// Removes the characters XML 1.0 forbids from every text of the invoice (the
// vertical tab and form feed become a space). True when anything changed.
bool CleanInvoiceTexts(TInvoice& invoice);

// Adds an error for every text holding a forbidden character and for every
// text outside its schema limits (length, pattern).
void CheckInvoiceTexts(const TInvoice& invoice, TInvoiceIssues& issues);

} // namespace vendaro
