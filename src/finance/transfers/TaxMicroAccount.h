#pragma once
// The individual tax micro-account of a taxpayer (the NRB into which income
// tax, VAT and the other taxes of a NIP or PESEL are paid) and the period code
// of a tax transfer. Used by every builder of tax transfers.
#include <QString>

namespace vendaro {

// Ten digits whose weighted check digit holds (weights 6, 5, 7, 2, 3, 4, 5, 6, 7;
// a remainder of 10 is never valid). Nothing is cleaned first.
bool MicroAccountNipValid(const QString& nip);
// Eleven digits whose check digit holds (weights 1, 3, 7, 9, 1, 3, 7, 9, 1, 3).
bool MicroAccountPeselValid(const QString& pesel);
// The 26 digits: the check digits for PL, "101000712222", the NIP and "00".
// The NIP may carry a leading "PL", spaces and dashes; empty when it is invalid.
QString TaxMicroAccountForNip(const QString& nip);
// The check digits, "101000712221", the PESEL and "0"; empty when it is invalid.
QString TaxMicroAccountForPesel(const QString& pesel);
// "25K02" for the quarter of month 6 of 2025, "25M03" for March 2025.
// EArgumentOutOfRangeError "Nieprawidłowy miesiąc okresu: %d." outside 1..12.
QString TaxTransferPeriod(int year, int month, bool quarterly);

} // namespace vendaro
