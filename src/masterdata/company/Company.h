#pragma once
#include "base/Exceptions.h"
#include "masterdata/company/TaxIdentifiers.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>

namespace vendaro {

// Failures of company data and of the company repository.
VENDARO_EXCEPTION(ECompanyError, Exception);
// Another user saved the same company first; the caller should reload it.
VENDARO_EXCEPTION(ECompanyConflictError, ECompanyError);

// A business is identified by its NIP, a revenue-records entry by its e-mail.
// Stored as the ordinal plus one (1, 2).
enum TCompanyKind : int { ckBusiness, ckRevenueRecords };

int CompanyKindCode(TCompanyKind kind);
// Raises EArgumentOutOfRangeError "Nieznany rodzaj firmy: %d." for other codes.
TCompanyKind CompanyKindOfCode(int code);
QString CompanyKindCaption(TCompanyKind kind);
bool IsBusinessKind(TCompanyKind kind);

// The company field a validation failure concerns, for the window to focus.
enum TCompanyField : int {
    cpfNone,
    cpfKind,
    cpfShortName,
    cpfName,
    cpfNip,
    cpfEmail,
    cpfFirstName,
    cpfLastName,
    cpfBirthDate,
    cpfPhone,
    cpfAddressLine1,
    cpfAddressLine2,
    cpfRegon,
    cpfStartDate,
    cpfBdo,
    cpfCorrAddressLine1,
    cpfCorrAddressLine2,
    cpfVoivodeship,
    cpfCounty,
    cpfCommune,
    cpfZusShortName,
};

// The limits of the company's texts (the columns of the company table).
inline constexpr int kCompanyShortNameMax = 100;
inline constexpr int kCompanyNameMax = 512;
inline constexpr int kCompanyPersonNameMax = 100;
inline constexpr int kCompanyPhoneMax = 16;
inline constexpr int kCompanyAddressLineMax = 512;
inline constexpr int kCompanyRegionMax = 36;
inline constexpr int kCompanyZusShortNameMax = 31;

// One company the program keeps data for. Its id scopes the rows of every table
// (`id_firma`). A null QDate is the date "not given".
struct TCompany {
    int Id = 0;                       // 0: no company
    TCompanyKind Kind = ckBusiness;
    QString ShortName;                // shown on the company list
    QString Name;
    QString Nip;                      // ten digits
    QString Regon;                    // 9 or 14 digits
    QString Bdo;                      // 9 digits
    QString Email;                    // kept lower-case
    QString FirstName;                // the owner's
    QString LastName;
    QDate BirthDate;
    QString Phone;                    // without spaces
    QString AddressLine1;
    QString AddressLine2;
    QString CorrAddressLine1;         // address for letters
    QString CorrAddressLine2;
    QString Voivodeship;
    QString County;
    QString Commune;
    QDate StartDate;                  // the business started
    QDateTime CreatedAt;              // set by the repository
    QDateTime ModifiedAt;             // set by the repository at every save
    QString ZusShortName;             // the payer's short name as registered with ZUS
    int Version = 0;                  // row version for optimistic locking; 0 for a new company

    // All fields cleared and the kind set.
    void Clear(TCompanyKind kind);
    bool IsAssigned() const { return Id != 0; }
    // Texts trimmed, NIP as digits, REGON and BDO without spaces and dashes,
    // e-mail lower-case, phone without spaces. Id, kind, times and version stay.
    TCompany Normalized() const;
    QString ZusShortNameOrName() const;
    // The e-mail of a revenue-records entry, else the NIP (of the normalised company).
    QString IdentityKey() const;
    // 123-456-78-90 for ten digits, else the digits as they are.
    QString FormattedNip() const;
};

using TCompanies = QList<TCompany>;

// The first failure of a company's data; an empty message means valid.
struct TCompanyValidationResult {
    TCompanyField Field = cpfNone;
    QString Message;

    bool IsInvalid() const { return !Message.isEmpty(); }
    static TCompanyValidationResult Make(TCompanyField field, const QString& message) { return {field, message}; }
};

// Checks the normalised company in a fixed order and reports the first failure.
// Never raises.
TCompanyValidationResult ValidateCompany(const TCompany& company);

// Whether a company is to be offered (the company selection filters with it).
using TCompanyFilterFunc = std::function<bool(const TCompany&)>;

int CompanyCount(const TCompanies& companies);
// Appends a copy; its index.
int AddCompany(TCompanies& companies, const TCompany& company);
// The index of the company with that id; -1 when absent.
int IndexOfCompany(const TCompanies& companies, int id);

} // namespace vendaro
