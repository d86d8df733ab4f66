#pragma once
#include <QString>
#include <QStringList>
#include <span>

namespace vendaro {

// Cleaning, checking and showing of tax numbers (NIP), statistical numbers
// (REGON), waste-register numbers (BDO), e-mail addresses and EU VAT numbers,
// and the country and currency lists of the pickers. Every module that shows or
// checks a tax number goes through these. None of them raises: a bad input
// gives false, an empty text or the input unchanged.
//
// White space is any character that Unicode classes as white space or as a
// control character; lengths are counted in UTF-16 code units.

// ---- text cleaning ----------------------------------------------------------------

bool IsWhitespaceOrControl(QChar c);
// Runs of white space become one space; white space at both ends is dropped.
QString CollapseWhitespace(const QString& text);
QString RemoveWhitespace(const QString& text);
// Only the ASCII digits 0-9, in their order.
QString DigitsOnly(const QString& text);
// White space (and control characters) removed from both ends only.
QString TrimWhitespace(const QString& text);
// The addresses for sending documents: split at ; , space, tab and line breaks,
// empty items dropped, joined with "; ". Neither lower-cased nor tested.
QString NormalizeDocumentEmails(const QString& text);

// ---- NIP, REGON, BDO, e-mail ----------------------------------------------------------

// White space removed, a leading "PL" (any letter case) dropped, then digits only.
QString NormalizeNip(const QString& text);
// Ten digits as 123-456-78-90; any other text unchanged.
QString FormatTaxIdWithDashes(const QString& text);
// A normalised NIP: ten ASCII digits, the first not 0, the second and third not
// both 0, and a check digit that holds (a weighted remainder of 10 is invalid).
bool IsValidNip(const QString& text);
// The check digit of the first `count` digits under `weights` (remainder 10 gives 0).
int RegonCheckDigit(const QString& digits, std::span<const int> weights, int count);
// Nine or fourteen digits; the nine-digit check on the first nine digits and,
// for fourteen, the fourteen-digit check as well.
bool IsValidRegon(const QString& text);
// Nine digits, leading zeros allowed, no check digit.
bool IsValidBdo(const QString& text);
// At most 255 characters; one "@" with a part before it and a dot inside the
// part after it; no white space anywhere.
bool IsValidEmail(const QString& text);

// ---- countries and currencies ---------------------------------------------------------

struct TCountryInfo {
    QString Code; // two upper-case letters
    QString Name; // Polish name
};

// The 50 countries of the pickers, Poland first.
std::span<const TCountryInfo> Countries();
// The 28 VAT prefixes of VIES (Greece is EL here, Northern Ireland XI).
std::span<const TCountryInfo> ViesCountries();
// The 13 currency codes of the pickers, PLN first.
const QStringList& CurrencyCodes();

// The code is a VIES prefix (letter case ignored): PL, EL and XI are, GR is not.
bool IsViesCountry(const QString& code);
// The Polish name from the country table, else from the VIES table, else "".
QString CountryName(const QString& code);
// "(nie podano)" for no code; "DE - Niemcy" for a known one; "XX" for another.
QString CountryDisplayText(const QString& code);
// The code back from a picker line ("de - Niemcy" gives DE).
QString CountryCodeOfDisplayText(const QString& text);
// Replaces the list by "code - name" lines of the VIES table or of the country table.
void FillCountryList(QStringList& list, bool viesOnly);
// Replaces the list by the currency codes.
void FillCurrencyList(QStringList& list);

// ---- EU VAT numbers ------------------------------------------------------------------------

// A VAT number typed with its prefix ("de 123" gives DE and 123). False for PL,
// for a prefix outside VIES and for three characters or fewer.
bool SplitVatPrefix(const QString& text, QString& prefix, QString& number);
// The displayed VAT identifier of a number in a country; a Polish NIP gets the
// PL prefix only when `prefixPolish` is set.
QString ComposeVatId(const QString& country, const QString& number, bool prefixPolish);
// The tax identifier the document lists show: a Polish NIP gets its PL prefix
// only when the NIP is active in VIES.
QString VatIdText(const QString& country, const QString& number);

// The Polish NIPs of all contractors marked active in VIES. Replaced whole by the
// contractor repository when it lists contractors, and by a save on another
// database; read by the rest.
void SetViesActiveNips(const QStringList& nips);
// The list as read whole from the database named source.
void SetViesActiveNips(const QStringList& nips, const QString& source);
// One more NIP, when the list was last read whole from source; false otherwise
// (the caller reads it whole then).
bool AddViesActiveNip(const QString& source, const QString& nip);
QStringList ViesActiveNips();
bool IsViesActiveNip(const QString& number);

} // namespace vendaro
