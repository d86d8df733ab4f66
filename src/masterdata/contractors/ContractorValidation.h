#pragma once
#include "masterdata/company/Contractor.h"
#include "masterdata/company/TaxIdentifiers.h"

#include <QString>

namespace vendaro {

// Whether a contractor, one of its bank accounts or one of its links may be
// stored, and what the user is told about it. Each validator stops at the first
// problem; only an error blocks saving. Pure functions: no database.

// The kind of a status text in the contractor windows and of a validation result.
enum TStatusKind : int { skSuccess, skInfo, skWarning, skError };

// The field a result points to, for the windows to focus.
enum TContractorField : int {
    cfNoField,
    cfShortName,
    cfName,
    cfTaxIdType,
    cfTaxIdCountry,
    cfTaxId,
    cfEori,
    cfCountry,
    cfAddressLine1,
    cfAddressLine2,
    cfGln,
    cfEmail,
    cfPhone,
    cfCustomerNo,
    cfCorrespondenceCountry,
    cfCorrespondenceLine1,
    cfCorrespondenceLine2,
    cfCorrespondenceGln,
    cfRelation,
    cfParent,
    cfPaymentDays,
    cfBankAccounts,
    cfLinks,
    cfAccountNumber,
    cfAccountCurrency,
    cfAccountSwift,
    cfAccountBankName,
    cfAccountDescription,
    cfLinkRelated,
    cfLinkRole,
    cfLinkDescription,
    cfLinkShare,
    cfRegon,
    cfDocumentEmail,
};

struct TValidationResult {
    TStatusKind Kind = skSuccess;
    TContractorField Field = cfNoField;
    int AccountIndex = -1; // the bank account or link concerned; -1 when none
    QString Message;

    void Clear() { *this = TValidationResult(); }
    static TValidationResult Make(TStatusKind kind, TContractorField field, const QString& message, int index = -1)
    {
        return {kind, field, index, message};
    }
    bool IsError() const { return Kind == skError; }
};

// At most so many third parties on one invoice.
inline constexpr int kMaxThirdParties = 100;

// Format checks on normalised texts (the whole text must match).
bool IsValidEuVatNumber(const QString& text);
// Ten digits, a dash and five digits; the ten digits a valid NIP.
bool IsValidInternalId(const QString& text);
bool IsValidEori(const QString& text);
bool IsValidGln(const QString& text);
bool IsValidCurrencyCode(const QString& text);
bool IsValidSwift(const QString& text);
// An IBAN with its mod-97 check, a Polish NRB of 26 digits with the same check
// under PL, or any other 10 to 34 digits and capital letters.
bool IsValidAccountNumber(const QString& text);
// The ISO 13616 remainder (0..96); 1 means the check holds.
int IbanMod97(const QString& text);

TValidationResult ValidateContractor(const TContractor& contractor);
// `others`: the contractor's other accounts (an entry with the same id is skipped
// unless the account is new).
TValidationResult ValidateBankAccount(const TContractorBankAccount& account, const TContractorBankAccounts& others);
// `parentCount`: 1 when the contractor has a parent (the parent relation takes one
// of the third-party places of an invoice), else 0.
TValidationResult ValidateContractorLink(const TContractorLink& link, int contractorId, int parentCount,
                                         const TContractorLinks& others);

} // namespace vendaro
