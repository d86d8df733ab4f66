#pragma once
// What the areas of the program bring, gathered by the one ordered list of
// areas in src/app (AppModules.cpp). Each area has one registration function
// that registers its migration steps with the global migrator, fills the
// providers it owns (core/Providers.h), and adds here:
// - its main-window parts (commands, status texts, reminders, timer jobs,
//   hook slots), registered again each time a main window is created;
// - its session services: under its name and its place in the start order,
//   how it makes its objects and puts them into the session (Services).
// The session is prepared in the order of the places, the same whatever the
// order of the list, and freed in the reverse order of the making, in one
// place (TAppSession::Clear): a new module never edits the session record,
// the start or the freeing.
#include "core/Providers.h"
#include "ui/main/MainRegistry.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace vendaro {

struct TAppSession;
class TDbConnection;

// What a preparation step works on: the session, its main connection, and
// whether the default administrator was created (the users step sets it).
struct TSessionPrepareContext {
    TAppSession& Session;
    TDbConnection& Connection;
    bool AdminCreated = false;
};

// The places of the program's session services in the start order. A later
// module picks a free number between those it builds on and those that build
// on it; services at one place run in the order of the list of areas.
namespace SessionPlace {
constexpr int Users = 10;     // the accounts and the program parameters
constexpr int Companies = 20; // the companies and the online registries
constexpr int ExchangeRates = 30;
constexpr int Indicators = 40;
constexpr int WhiteList = 50;
constexpr int Transfers = 60;
constexpr int Products = 80;
constexpr int Schemas = 130;      // the built-in XSD schemas
constexpr int OnFirstNeed = 1000; // made by the area when first needed, not at start
} // namespace SessionPlace

// One session service of an area. Prepare makes what is still missing (a
// second preparation adds only that) and puts it into the session; a service
// made on first need has no Prepare and is only listed here.
struct TSessionService {
    QString Name;
    int Place = SessionPlace::OnFirstNeed;
    // An essential service whose preparation raises a program error stops the
    // preparation with this prefix and the error's message; any other one's
    // error is written to the log with it and the preparation goes on.
    QString ErrorPrefix;
    bool Essential = true;
    std::function<void(TSessionPrepareContext&)> Prepare;
};

class TSessionServices {
public:
    // Refuses a service without a name and a name already taken.
    void Add(const TSessionService& service);
    bool Has(const QString& name) const;
    // The names in the start order.
    QStringList Names() const;

    // Runs the preparations in the order of their places; false with the error
    // text at the first essential one that fails.
    bool Prepare(TSessionPrepareContext& context, QString& error) const;

private:
    QList<TSessionService> FServices; // kept in the start order
};

class TAppAreas {
public:
    TSessionServices Session;

    // Makes the providers that the area reads known to the catalogue (so the
    // list of empty providers shows them before anything fills them).
    template <class... Keys>
    void UsesProviders()
    {
        (DeclareProvider<Keys>(), ...);
    }

    // A registration of main-window parts; each main window runs them all,
    // in the order of the list of areas.
    void AddMainWindowParts(const TMainRegistration& registration);
    void RegisterMainWindowParts(TMainRegistry& registry) const;

private:
    QList<TMainRegistration> FMainWindow;
};

// The registration function of one area.
using TAppAreaRegistration = std::function<void(TAppAreas& areas)>;

} // namespace vendaro
