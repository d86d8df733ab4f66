#pragma once
// Account numbers and NIPs as transfers write them. The NIP helpers are the
// public registries' (RegistryNipDigits, IsValidRegistryNip); the account
// number helpers below follow the white list's rules for an NRB: the text
// trimmed, upper-cased, one leading "PL" dropped and digits only; valid when it
// is 26 digits whose IBAN check under the country PL holds.
#include <QString>

namespace vendaro {

// The digits of an account number typed as "PL 12 3456 ...".
QString TransferAccountDigits(const QString& text);
// A normalised number of 26 digits with a valid check (remainder 1 modulo 97).
bool IsValidTransferNrb(const QString& digits);
// A 26-character number as "12 3456 7890 1234 5678 9012 3456"; any other text unchanged.
QString FormatTransferNrb(const QString& text);

} // namespace vendaro
