#pragma once
// Sales invoices linked to projects: the table faktura_projekt (migration
// module "FakturyProjekty"), its repository, the provider of project revenues
// read from issued invoices, and the hook slots through which the invoice
// window reads and writes a link without knowing the repository.
//
// The projects module is not part of the program yet: the choice of projects
// and the binding of the provider to it are slots that stay empty until it
// comes, and while they are empty the invoice window shows no project list.
#include "core/Providers.h"
#include "base/Exceptions.h"
#include "base/Money.h"
#include "sales/invoices/ProjectChoice.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QDateTime>
#include <functional>
#include <memory>

namespace vendaro {

class TDbConnection;
class TCompanyRepository;

VENDARO_EXCEPTION(EInvoiceProjectError, Exception);

inline const QString kInvoiceProjectsMigrationModule = QStringLiteral("FakturyProjekty");

// Registers the module (once) with the global migrator; it is not deferred.
void RegisterInvoiceProjectMigration();

// One revenue of a project: an issued invoice linked to it, net in PLN.
struct TProjectRevenue {
    int InvoiceId = 0;
    int ProjectId = 0;
    QDate Date;
    QString DocumentNo;
    QString Counterparty;
    QString Description;
    Money Amount;
};
using TProjectRevenues = QList<TProjectRevenue>;

class TInvoiceProjectRepository {
public:
    // Raises EArgumentNilError without a connection, EInvoiceProjectError for
    // another kind of database.
    explicit TInvoiceProjectRepository(TDbConnection* connection);
    ~TInvoiceProjectRepository();
    TInvoiceProjectRepository(const TInvoiceProjectRepository&) = delete;
    TInvoiceProjectRepository& operator=(const TInvoiceProjectRepository&) = delete;

    static bool IsSupportedProvider(const QString& provider);
    void SetClock(std::function<QDateTime()> clock) { FClock = std::move(clock); }

    bool SchemaExists();
    // The company tables, then the module; a migrator failure raises EInvoiceProjectError.
    void CreateSchema();
    // 0 for invoice 0, without the table or without a link.
    int GetProject(int invoiceId);
    // Project 0 removes the link.
    void SetProject(int companyId, int invoiceId, int projectId, const QString& user);
    int ProjectInvoiceCount(int projectId);

private:
    TDbConnection* FConnection;
    std::unique_ptr<TCompanyRepository> FCompanies;
    std::function<QDateTime()> FClock;
};

class TProjectRevenueProvider {
public:
    using TShowProc = std::function<void(const TProjectRevenue&)>;

    // Raises EArgumentNilError without a connection.
    explicit TProjectRevenueProvider(TDbConnection* connection);
    virtual ~TProjectRevenueProvider() = default;

    // Issued invoices of the company linked to the project (0: any project),
    // by issue date and number; invoices made by project billing left out.
    TProjectRevenues GetRevenues(int companyId, int projectId);
    void ShowDocument(const TProjectRevenue& revenue);
    void SetShowProc(TShowProc proc) { FShowProc = std::move(proc); }

    // The query text for the tables present (tests).
    static QString RevenueSql(bool hasCorrections, bool hasBillings, bool oneProject);

private:
    TDbConnection* FConnection;
    TShowProc FShowProc;
};

// --- providers of the projects module -------------------------------------------------
using TInvoiceProjectGetter = std::function<int(int invoiceId)>;
using TInvoiceProjectSetter = std::function<void(int companyId, int invoiceId, int projectId, const QString& user)>;
// The company's projects, `includeId` among them whatever its state; filled by
// the projects module (empty until it exists).
using TProjectChoicesFunc = std::function<TProjectChoices(int companyId, int includeId)>;

// The project links of invoices as the projects module offers them for the
// session's user: who changes a link, and whether that user may change the
// project of an issued invoice.
struct TInvoiceProjectLinks {
    TInvoiceProjectGetter Get;
    TInvoiceProjectSetter Set;
    bool CanEdit = false;
    QString UserName;
};

using InvoiceProjectLinksProvider = TProviderKey<std::shared_ptr<const TInvoiceProjectLinks>, "InvoiceProjectLinks">;
using ProjectChoicesProvider = TProviderKey<TProjectChoicesFunc, "ProjectChoices">;

// Fills the links over a repository (not owned), with the user's edit right
// and login; a null repository clears them.
void InstallInvoiceProjectHooks(TInvoiceProjectRepository* repository, bool canEdit, const QString& user);
bool InvoiceProjectLinksAvailable();
int GetInvoiceProject(int invoiceId);
void SetInvoiceProject(int companyId, int invoiceId, int projectId, const QString& user);
// The user of the links may change the project of an issued invoice; the login of that user.
bool InvoiceProjectCanEdit();
QString InvoiceProjectUserName();
void ClearInvoiceProjectHooks();

} // namespace vendaro
