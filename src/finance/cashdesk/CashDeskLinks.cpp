/*
 * Keeps a single factory in a provider slot and asks it for a people source on the caller's
 * connection. When the slot is empty or the factory returns null, a source without people takes
 * its place, so callers need no null check.
 */
#include "finance/cashdesk/CashDeskLinks.h"

#include "core/Providers.h"

namespace vendaro {

namespace {

using CashDeskPeopleProvider = TProviderKey<TCashDeskPeopleFactory, "CashDeskPeople">;

} // namespace

TCashPeople TNoCashDeskPeople::Employees(int companyId)
{
    Q_UNUSED(companyId);
    return {};
}

void RegisterCashDeskPeople(TCashDeskPeopleFactory factory) { FillProvider<CashDeskPeopleProvider>(std::move(factory)); }

void UnregisterCashDeskPeople() { ClearProvider<CashDeskPeopleProvider>(); }

bool HasCashDeskPeople() { return static_cast<bool>(Provider<CashDeskPeopleProvider>()); }

std::shared_ptr<ICashDeskPeople> CreateCashDeskPeople(TDbConnection& connection)
{
    std::shared_ptr<ICashDeskPeople> people;
    // An empty std::function tests false here; calling it would throw std::bad_function_call.
    if (const TCashDeskPeopleFactory& factory = Provider<CashDeskPeopleProvider>())
        people = factory(connection);
    if (!people)
        people = std::make_shared<TNoCashDeskPeople>();
    return people;
}

TCashPerson CashPerson(int id, const QString& name) { return TCashPerson{id, name}; }

void AddCashPerson(TCashPeople& people, const TCashPerson& person) { people.append(person); }

// The result is a position in the list, so -1 can mean none although an id may itself be negative.
int IndexOfCashPerson(const TCashPeople& people, int id)
{
    for (int i = 0; i < people.size(); ++i)
        if (people[i].Id == id)
            return i;
    return -1;
}

QString CashPersonName(const TCashPeople& people, int id)
{
    const int index = IndexOfCashPerson(people, id);
    return index < 0 ? QString() : people[index].Name;
}

} // namespace vendaro
