/*
 * Connects the main window with the cash desk: it tells whether a database is supported, prepares
 * the repository, makes the windows on it and gathers the persons for cash documents. The caller
 * owns the repository and passes it to the windows as a plain pointer, so it must outlive them.
 */
#include "windows/cashdesk/JdgCashDesk.h"

#include "core/db/DbDialect.h"
#include "finance/cashdesk/CashDeskRepository.h"
#include "ledger/booksyear/BooksYearRepository.h"
#include "masterdata/owners/OwnerRepository.h"
#include "platform/db/DbConnection.h"
#include "windows/cashdesk/CashDeskDocumentsForm.h"
#include "windows/cashdesk/CashDeskReportsForm.h"
#include "windows/cashdesk/CashDesksForm.h"

namespace vendaro {

bool JdgCashDeskSupported(const QString& providerName)
{
    return providerName.compare(QStringLiteral("SQL Server"), Qt::CaseInsensitive) == 0 ||
           providerName.compare(QStringLiteral("SQLite"), Qt::CaseInsensitive) == 0;
}

bool JdgCashDeskSupported(const TDbConnection* connection)
{
    if (!connection)
        return false;
    // A connection that gives no provider name is judged by its dialect instead.
    const QString provider = connection->ProviderName().isEmpty() ? DialectProviderName(connection->Dialect())
                                                                  : connection->ProviderName();
    return JdgCashDeskSupported(provider);
}

std::unique_ptr<TCashDeskRepository> CreateJdgCashDeskRepository(TDbConnection* connection, int companyId)
{
    auto repository = std::make_unique<TCashDeskRepository>(connection, companyId);
    // If this throws, the unique_ptr frees the repository and the caller gets none.
    repository->CreateSchema();
    return repository;
}

QWidget* CreateJdgCashWindow(TJdgCashWindow window, TCashDeskRepository* repository,
                             TContractorRepository* contractors, const TCompany& company,
                             const TCashDeskAccess& access, const QDate& today)
{
    switch (window) {
    case jcwReports:
        return new TfrmCashReports(nullptr, repository, company, access, 0);
    case jcwDesks:
        return new TfrmCashDesks(nullptr, repository, company, access, today);
    case jcwDocuments:
        // Shares the return below the switch, which also serves a value outside the enum.
        break;
    }
    return new TfrmCashDocuments(nullptr, repository, contractors, company, access, 0, today);
}

TCashPeople TJdgCashDeskPeople::Employees(int companyId)
{
    TCashPeople people;
    if (!FConnection || companyId < 1)
        return people;
    // The provider is tested first, so without one the table is not looked up; an empty function
    // must not be called.
    if (const TCashContractPersonsFunc& persons = Provider<CashContractPersonsProvider>();
        persons && TableExists(*FConnection, QStringLiteral("umowa_wykonawca")))
        people = persons(*FConnection, companyId);
    if (!TableExists(*FConnection, QStringLiteral("wlasciciel")))
        return people;
    // Owners of a business kept in full books are paid as partners, not offered here.
    if (TableExists(*FConnection, QStringLiteral("ewidencja_roku")) &&
        TJdgBooksYearRepository(FConnection).HasBooksYears(companyId))
        return people;
    TOwnerRepository owners(FConnection);
    // Owner 7 gets the id -7, apart from positive person ids. Trimming before the suffix drops the
    // stray space when one of the names is empty.
    for (const TOwner& owner : owners.GetOwners(companyId))
        AddCashPerson(people, CashPerson(OwnerPersonId(owner.Id),
                                         (owner.FirstName + u' ' + owner.LastName).trimmed() +
                                             QStringLiteral(" (właściciel)")));
    return people;
}

} // namespace vendaro
