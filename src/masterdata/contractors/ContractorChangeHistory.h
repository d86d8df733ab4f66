#pragma once
#include "core/Providers.h"
#include "base/Exceptions.h"
#include "masterdata/company/Contractor.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>

namespace vendaro {

class TDbConnection;
class TDbQuery;

// The field-level log of every change the contractor repository makes to a
// contractor, its bank accounts and its links (table `kontrahent_zmiana`), and
// the per-company switch that suspends the anonymisation of expired entries
// (table `kontrahent_historia_firma`). The log keeps texts as the user saw them.

inline const QString kContractorChangeMigrationModule = QStringLiteral("HistoriaKontrahentow");

// Registers the step of "HistoriaKontrahentow" (migrated at start-up). Safe to
// call more than once.
void RegisterContractorChangeMigrations();

// The login written into new entries. The session fills it after the login and
// empties it at exit; while it is empty the entries carry no user.
using TContractorChangeUserFunc = std::function<QString()>;
using ContractorChangeUserProvider = TProviderKey<TContractorChangeUserFunc, "ContractorChangeUser">;

enum TContractorChangeOperation : int { coAdded, coChanged, coDeleted };

int ChangeOperationCode(TContractorChangeOperation value);
// 1 gives coAdded, 3 coDeleted, every other code coChanged.
TContractorChangeOperation ChangeOperationOfCode(int code);
QString ChangeOperationCaption(TContractorChangeOperation value);

// One entry of the log. The comparisons fill only the operation, the field and
// the two texts; Add supplies the rest.
struct TContractorChange {
    int Id = 0;
    int ContractorId = 0;
    QDateTime ChangedAt;
    QString User;
    QString Source;
    TContractorChangeOperation Operation = coChanged;
    QString Field;
    QString OldValue;
    QString NewValue;
    QDateTime AnonymizedAt;           // invalid when not anonymised
};

using TContractorChanges = QList<TContractorChange>;

VENDARO_EXCEPTION(EContractorChangeHistoryError, Exception);

// The text that replaces anonymised personal data.
inline const QString kAnonymizedText = QStringLiteral("dane usunięte (upływ okresu przechowywania)");

class TContractorChangeHistory {
public:
    // A closed connection raises EArgumentNilError. A company id below 1 means no
    // company: the rows whose id_firma is NULL.
    TContractorChangeHistory(TDbConnection& connection, int companyId);
    TContractorChangeHistory(const TContractorChangeHistory&) = delete;
    TContractorChangeHistory& operator=(const TContractorChangeHistory&) = delete;

    int CompanyId() const { return FCompanyId; }

    // Creates the two tables when one is missing.
    void EnsureSchema();
    // Stores the entries of one contractor, in order, sharing one time (an
    // invalid time: now). Nothing for an empty list or a contractor id below 1.
    // Opens no transaction: it runs in the caller's.
    void Add(int contractorId, const TContractorChanges& changes, const QString& source,
             const QDateTime& changedAt = QDateTime());
    // Newest first.
    TContractorChanges ForContractor(int contractorId);

    bool IsSuspended(QString& reason, QString& user, QDateTime& date);
    bool IsSuspended();
    // Suspending needs a reason; both directions leave a row and a log line.
    void SetSuspension(bool suspended, const QString& reason);

    // Anonymises the company's expired entries (and those of the check log);
    // 0 while suspended.
    int AnonymizeExpired(const QDate& today);
    // 1 January of the year six years before today's.
    static QDate RetentionLimit(const QDate& today);
    // AnonymizeExpired once per connection and company in a process run; never raises.
    static void AnonymizeOnce(TDbConnection* connection, int companyId);

    // Comparisons on records only.
    static TContractorChanges Diff(const TContractor& before, const TContractor& after);
    static TContractorChanges Deleted(const TContractor& contractor);
    static TContractorChanges DiffAccounts(const TContractorBankAccounts& before, const TContractorBankAccounts& after);
    static TContractorChanges DiffLinks(const TContractorLinks& before, const TContractorLinks& after);
    static QString AccountText(const TContractorBankAccount& account);
    static QString LinkText(const TContractorLink& link);

    // The statements of the step of "HistoriaKontrahentow" on a connection's dialect.
    static QStringList SchemaStatements(const TDbConnection& connection);

private:
    QString CompanyFilter() const;
    void BindCompany(TDbQuery& query) const;

    TDbConnection& FConnection;
    int FCompanyId = 0;
};

} // namespace vendaro
