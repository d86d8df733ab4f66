#pragma once
// The cash desk as the main window reaches it: the three cash windows with
// their captions and keys, the database check, the store with its tables,
// the making of a window, and the persons offered on cash documents (the
// contract persons and the owners of the business).
#include "core/Providers.h"
#include "finance/cashdesk/CashDesk.h"
#include "finance/cashdesk/CashDeskLinks.h"

#include <array>
#include <memory>

class QWidget;

namespace vendaro {

class TCashDeskRepository;
class TContractorRepository;
class TDbConnection;
struct TCompany;

enum TJdgCashWindow { jcwDocuments, jcwReports, jcwDesks };

inline const std::array<QString, 3> JdgCashWindowCaptions = {
    QStringLiteral("Kasa - dowody KP i KW"), QStringLiteral("Raporty kasowe"), QStringLiteral("Kasy gotówkowe")};
inline const std::array<QString, 3> JdgCashWindowKeys = {QStringLiteral("CASH"), QStringLiteral("CASH_REPORTS"),
                                                         QStringLiteral("CASH_DESKS")};

// "SQL Server" or "SQLite", letter case ignored.
bool JdgCashDeskSupported(const QString& providerName);
// False without a connection.
bool JdgCashDeskSupported(const TDbConnection* connection);
// The company's store with the cash desk's tables brought up to date; a
// failure of the schema passes on.
std::unique_ptr<TCashDeskRepository> CreateJdgCashDeskRepository(TDbConnection* connection, int companyId);
// The window, without owner and not shown yet; the reports open on the first desk.
QWidget* CreateJdgCashWindow(TJdgCashWindow window, TCashDeskRepository* repository,
                             TContractorRepository* contractors, const TCompany& company,
                             const TCashDeskAccess& access, const QDate& today);

// The persons of the company's contract-person register, as that module
// gives them; empty until the module is there.
using TCashContractPersonsFunc = std::function<TCashPeople(TDbConnection& connection, int companyId)>;
using CashContractPersonsProvider = TProviderKey<TCashContractPersonsFunc, "CashContractPersons">;

// The contract persons, then the owners (with negative ids) unless the
// company keeps any year in full books.
class TJdgCashDeskPeople final : public ICashDeskPeople {
public:
    explicit TJdgCashDeskPeople(TDbConnection* connection) : FConnection(connection) {}
    static int OwnerPersonId(int ownerId) { return -ownerId; }
    TCashPeople Employees(int companyId) override;

private:
    TDbConnection* FConnection;
};

} // namespace vendaro
