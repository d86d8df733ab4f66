#pragma once
// The kind of records a company keeps in each year: the ledger its owners'
// form of taxation calls for, or full accounting books. The repository that
// stores the choice lives with the KPiR ledger; callers reach it through this
// abstract class, and a caller that has none simply offers no choice.
#include "base/Exceptions.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace vendaro {

// A change of a year's kind that the year's contents or the company forbid.
VENDARO_EXCEPTION(EJdgBooksYearError, Exception);

// Stored as the ordinal plus one.
enum TJdgRecordsKind : int { jrkTaxForms, jrkBooks };

QString JdgRecordsKindCaption(TJdgRecordsKind kind);
int JdgRecordsKindCode(TJdgRecordsKind kind);
// 1 and 2; any other code raises EJdgBooksYearError.
TJdgRecordsKind JdgRecordsKindFromCode(int code);

// One row of ewidencja_roku.
struct TJdgBooksYear {
    int Id = 0;
    int CompanyId = 0;
    int Year = 0;
    TJdgRecordsKind Kind = jrkTaxForms;
    QString Notes;
    QString CreatedBy;
    QDateTime CreatedAt;
    QString ModifiedBy;
    QDateTime ModifiedAt;
};
using TJdgBooksYearArray = QList<TJdgBooksYear>;

// What a change of the kind depends on. The counts are filled by the
// repository itself when it checks a change.
struct TJdgBooksYearFacts {
    QString Provider;
    bool HasTaxSettlements = true;
    int LedgerEntries = 0;
    int BooksDocuments = 0;
};

// The stored kind of the year; a year without a record keeps the tax records.
TJdgRecordsKind BooksYearKind(const TJdgBooksYearArray& years, int year);
// Why the company cannot keep full books, or empty text when it can.
QString BooksUnavailableReason(const TJdgBooksYearFacts& facts);
// Why the year may not change from `current` to `wanted`, or empty text.
QString BooksYearChangeRefusal(TJdgRecordsKind current, TJdgRecordsKind wanted, int year,
                               const TJdgBooksYearFacts& facts);

class IJdgBooksYearRepository {
public:
    virtual ~IJdgBooksYearRepository() = default;
    // Ordered by year.
    virtual TJdgBooksYearArray GetYears(int companyId) = 0;
    virtual int LedgerEntryCount(int companyId, int year) = 0;
    virtual int BooksDocumentCount(int companyId, int year) = 0;
    // Does nothing when the kind does not change (notes included); refuses a
    // change through EJdgBooksYearError or ECompanyError.
    virtual void SetKind(int companyId, int year, TJdgRecordsKind kind, const QString& notes, const QString& login,
                         const TJdgBooksYearFacts& facts) = 0;
};

} // namespace vendaro
