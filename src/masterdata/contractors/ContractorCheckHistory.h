#pragma once
#include "base/Exceptions.h"
#include "base/Money.h"
#include "masterdata/company/Contractor.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>

namespace vendaro {

class TDbConnection;
class TDbQuery;

// The per-company log of every check of a contractor in the public registries
// (the VAT register of the white-list service, the daily white-list flat file,
// VIES): what was checked, with which result, when, by whom, through which
// request and in the context of which document. Table `kontrahent_sprawdzenie`,
// migration module "SprawdzeniaVat", migrated on first use.

inline const QString kContractorCheckMigrationModule = QStringLiteral("SprawdzeniaVat");

// Registers the steps of "SprawdzeniaVat" (deferred: not run by the start-up
// migration). Safe to call more than once.
void RegisterContractorCheckMigrations();

// Where a check's result came from; stored as the ordinal plus one.
enum TContractorCheckSource : int { ccsVatApi, ccsWhiteListFile, ccsVies };

int ContractorCheckSourceCode(TContractorCheckSource value);
// 2 and 3 give the file and VIES; every other code the VAT register.
TContractorCheckSource ContractorCheckSourceOfCode(int code);
QString ContractorCheckSourceCaption(TContractorCheckSource value);
// VIES for an EU VAT contractor; the flat file for a request id beginning
// "Plik płaski"; else the VAT register.
TContractorCheckSource ContractorCheckSource(const TContractor& contractor, const QString& requestId);

// One entry: a status entry (no account) or an account entry.
struct TContractorCheck {
    int Id = 0;
    int ContractorId = 0;             // 0: not tied to a stored contractor
    QString TaxIdCountry;             // of an EU VAT number; empty for a NIP
    QString TaxId;
    QString Name;                     // at the time of the check
    QDateTime CheckedAt;
    TContractorCheckSource Source = ccsVatApi;
    QString Account;                  // empty for a status entry
    TVatStatus VatStatus = vsNotChecked;
    TWhiteListStatus AccountStatus = wlNotChecked;
    QString RequestId;
    QString User;
    QString DocumentKind;             // "KSEF", "FIRMA", ...
    int DocumentId = 0;
    QString Document;                 // the document as the user knows it

    bool HasAccount() const { return !Account.isEmpty(); }
    // "rachunek 12 3456 ... na wykazie" / "... spoza wykazu", or the status caption.
    QString ResultText() const;
};

using TContractorChecks = QList<TContractorCheck>;

VENDARO_EXCEPTION(EContractorCheckHistoryError, Exception);

// Given a currency code, a date and an amount: the amount in PLN at the central
// bank's rate; negative when no rate is known.
using TPlnAmountFunc = std::function<Money(const QString& currency, const QDate& date, Money amount)>;

int ContractorCheckCount(const TContractorChecks& checks);
int AddContractorCheck(TContractorChecks& checks, const TContractorCheck& check);
// The entries of that document kind (letter case ignored) and id, in order.
TContractorChecks FilterContractorChecks(const TContractorChecks& checks, const QString& documentKind, int documentId);

// The check log of one company on a connection it does not own. Holds no cache.
class TContractorCheckHistory {
public:
    // A closed connection raises EArgumentNilError; a company id below 1
    // EContractorCheckHistoryError.
    TContractorCheckHistory(TDbConnection& connection, int companyId);
    TContractorCheckHistory(const TContractorCheckHistory&) = delete;
    TContractorCheckHistory& operator=(const TContractorCheckHistory&) = delete;

    int CompanyId() const { return FCompanyId; }
    TDbConnection& Connection() const { return FConnection; }

    // Runs "SprawdzeniaVat"; a failure raises EContractorCheckHistoryError.
    void CreateSchema();
    // Inserts the entries in their order, without a transaction of its own.
    void Add(const TContractorChecks& checks);
    // Newest first.
    TContractorChecks ForTaxId(const QString& taxId, const QString& country);
    TContractorChecks ForContractor(int contractorId, const QString& taxId, const QString& country);
    TContractorChecks ForDocuments(const QString& documentKind);

    // Masks name, number and account of the company's entries checked before
    // `limit`, once each; the number of rows changed.
    static int AnonymizeBefore(TDbConnection& connection, int companyId, const QDate& limit, const QString& text);
    // The entries a registry check produced: what changed from `before` to `after`.
    static TContractorChecks FromContractor(const TContractor& before, const TContractor& after, const QString& user,
                                            const QDateTime& checkedAt, const QString& documentKind, int documentId,
                                            const QString& document);
    // The one-line summary of a document's checks; `warning` is set for an
    // unlisted account over the limit (or without a rate) or a status other than
    // active. `grossPln` is negative when no rate is known.
    static QString DocumentSummary(const TContractorChecks& checks, Money gross, const QString& currency, bool& warning,
                                   Money grossPln);

    // The statements of one step of "SprawdzeniaVat" on a connection's dialect.
    static QStringList SchemaStatements(const TDbConnection& connection, int version);

private:
    static TContractorChecks Read(TDbQuery& query);
    void EnsureSchema();

    TDbConnection& FConnection;
    int FCompanyId = 0;
};

} // namespace vendaro
