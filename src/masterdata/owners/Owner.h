#pragma once
// The owners of a business: the sole trader or the partners of a civil
// partnership. Income tax, the revenue-and-expense book, the owner's ZUS and
// the annual returns work per owner, so the record and its helpers are read
// all over the program. No storage here: OwnerRepository.h stores owners and
// runs ValidateOwner before every save.
#include "base/Exceptions.h"
#include "base/Money.h"
#include "masterdata/contractors/ContractorValidation.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

namespace vendaro {

// Failures of owner data and of the owner repository.
VENDARO_EXCEPTION(EOwnerError, Exception);
// A share change refused because it reaches into a settled period.
VENDARO_EXCEPTION(EOwnerShareLocked, EOwnerError);

// The limits of the owner's texts (the columns of the owner table).
inline constexpr int kOwnerNameMax = 100;
inline constexpr int kOwnerEmailMax = 255;
inline constexpr int kOwnerPhoneMax = 16;
inline constexpr int kOwnerAddressLineMax = 512;
inline constexpr int kOwnerIdDocumentMax = 9;

// The kinds of identity document: 0 none, 1 identity card, 2 passport or another.
inline constexpr int kIdDocumentNone = 0;
inline constexpr int kIdDocumentIdCard = 1;
inline constexpr int kIdDocumentOther = 2;

// The field a validation result concerns, for the windows to focus.
enum TOwnerField : int {
    ofNone,
    ofFirstName,
    ofLastName,
    ofPesel,
    ofNip,
    ofBirthDate,
    ofShare,
    ofEmail,
    ofPhone,
    ofAddressLine1,
    ofAddressLine2,
    ofTaxOfficeCode,
    ofJoinDate,
    ofIdDocument,
};

// One owner of one company. A null QDate is "no date".
struct TOwner {
    int Id = 0;          // 0 for a new owner
    int CompanyId = 0;
    QString FirstName;
    QString LastName;
    QString Pesel;       // 11 digits or empty
    QString Nip;         // 10 digits or empty
    QDate BirthDate;
    Money Share;         // percent, 0 < share <= 100, as kept on the owner card
    QDate JoinDate;      // first day as a partner; null: from the start
    QDate ExitDate;      // last day as a partner; null: still a partner
    QString Email;
    QString Phone;
    QString AddressLine1;
    QString AddressLine2;
    QString TaxOfficeCode; // 4 digits or empty
    int IdDocumentType = kIdDocumentNone;
    QString IdDocumentNumber;
    QDateTime CreatedAt;   // set by the repository
    QDateTime ModifiedAt;  // set by the repository

    // An empty owner of the company with the share set.
    static TOwner Make(int companyId, Money share);
    // The form in which an owner is checked and stored.
    TOwner Normalized() const;
    // "Last First", trimmed; the last name alone without a first name.
    QString DisplayName() const;
    // "50%", "12,5%", "33,3333%".
    QString ShareText() const;
    // A partner on that day (date parts only).
    bool IsActiveOn(const QDate& day) const;
    // A partner on at least one day of the month.
    bool IsActiveInMonth(int year, int month) const;
    // "od 01.03.2024 do 30.06.2024", "od ...", "do ...", or empty.
    QString PeriodText() const;
};

using TOwners = QList<TOwner>;

int OwnerCount(const TOwners& owners);
void AddOwner(TOwners& owners, const TOwner& owner);
// Raises ERangeError "Indeks %d poza zakresem tablicy (0..%d)." outside the array.
void DeleteOwner(TOwners& owners, int index);
// The index of the first owner with that id; -1 when absent.
int IndexOfOwner(const TOwners& owners, int id);
// The sum of the shares, leaving out the owner `exceptId` when it is not 0.
Money TotalShare(const TOwners& owners, int exceptId = 0);

// One dated snapshot of what identifies an owner (the identity history).
struct TOwnerIdentity {
    int Id = 0;
    int OwnerId = 0;
    QDateTime ChangedAt;
    QString FirstName;
    QString LastName;
    QString Pesel;
    QDate BirthDate;

    static TOwnerIdentity FromOwner(const TOwner& owner);
    // Names equal ignoring case, the same PESEL digits and the same birth day.
    bool SameAs(const TOwnerIdentity& other) const;
    // "Kowalski Jan, PESEL 85010112345, ur. 01.01.1985".
    QString Description() const;
};

using TOwnerIdentities = QList<TOwnerIdentity>;

// The outcome of an owner check and of a share-change check. Only an error
// blocks a save; a warning and a success let it pass.
struct TOwnerValidationResult {
    TStatusKind Kind = skSuccess;
    TOwnerField Field = ofNone;
    QString Message;

    static TOwnerValidationResult Make(TStatusKind kind, TOwnerField field, const QString& message)
    {
        return {kind, field, message};
    }
    bool IsError() const { return Kind == skError; }
};

// Trimmed, without spaces and hyphens, ASCII letters in upper case.
QString NormalizeIdText(const QString& text);
// Checks a PESEL and decodes the date of birth; false with a null date when the
// PESEL is not valid.
bool PeselBirthDate(const QString& pesel, QDate& birthDate);
// "dowód osobisty", "paszport lub inny dokument", else "brak".
QString IdDocumentTypeText(int kind);
// A percentage as "0.####" with a decimal comma and "%": 33,3333%.
QString SharePercentText(Money value);
// The same number without the sign: 33,3333, 100.
QString ShareNumberText(Money value);
// A share as typed on the owner windows: "33.3333 %" and "33,3333" alike,
// blanks between digit groups; an empty text is no share.
bool TryParseShare(const QString& text, Money& share);
// An amount in zloty as typed there: "12 500,00" (a plain or a no-break
// space), "5652.00"; an empty text is 0.
bool TryParseAmount(const QString& text, Money& amount);
// The day as the program shows it ("dd.mm.yyyy"); empty for a null date.
QString OwnerDateText(const QDate& day);

// Checks the normalised owner in a fixed order and stops at the first problem.
// Never raises.
TOwnerValidationResult ValidateOwner(const TOwner& owner);

} // namespace vendaro
