#pragma once
// The people a cash document may name as its employee: the cash desk asks a
// source that a later module registers (the simplified books offer the
// owners and contract persons). Without a registration the source is empty.
#include <QList>
#include <QString>

#include <functional>
#include <memory>

namespace vendaro {

class TDbConnection;

struct TCashPerson {
    int Id = 0; // the id in the supplying module; owners come with negative ids
    QString Name;
};
using TCashPeople = QList<TCashPerson>;

class ICashDeskPeople {
public:
    virtual ~ICashDeskPeople() = default;
    // The persons of a company, in the supplier's order.
    virtual TCashPeople Employees(int companyId) = 0;
};

class TNoCashDeskPeople final : public ICashDeskPeople {
public:
    TCashPeople Employees(int companyId) override;
};

// Gives the people source of the caller's connection, or nothing.
using TCashDeskPeopleFactory = std::function<std::shared_ptr<ICashDeskPeople>(TDbConnection& connection)>;

// The one slot of the factory; filled and emptied by the module that supplies people.
void RegisterCashDeskPeople(TCashDeskPeopleFactory factory);
void UnregisterCashDeskPeople();
bool HasCashDeskPeople();
// The registered source, or an empty one when there is none (never null).
std::shared_ptr<ICashDeskPeople> CreateCashDeskPeople(TDbConnection& connection);

TCashPerson CashPerson(int id, const QString& name);
void AddCashPerson(TCashPeople& people, const TCashPerson& person);
// The first index with that id; -1 when none.
int IndexOfCashPerson(const TCashPeople& people, int id);
// That person's name; empty when none.
QString CashPersonName(const TCashPeople& people, int id);

} // namespace vendaro
