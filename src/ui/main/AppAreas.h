#pragma once
// What the areas of the program bring, gathered by the one ordered list of
// areas in src/app (AppModules.cpp). Each area has one registration function
// that registers its migration steps with the global migrator, fills the
// start's slots with its windows, and adds here:
// - its main-window parts (commands, status texts, reminders, timer jobs,
//   hook slots), registered again each time a main window is created;
// - its session services: how it fills its fields of the session record and
//   how it frees them.
// The session is prepared and freed in fixed orders of named places, the
// same whatever the order of the list: an area fills the places of its own
// fields, so a new module never edits the start or the freeing of the session.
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

// One step of the database preparation at start. A step creates a field only
// while it is still empty, so a second preparation adds only what is missing.
struct TSessionPreparation {
    QString Slot;         // one of SessionPreparationSlots()
    // An essential step that raises a program error stops the preparation
    // with this prefix and the error's message; any other step's error is
    // written to the log with it and the preparation goes on.
    QString ErrorPrefix;
    bool Essential = true;
    std::function<void(TSessionPrepareContext&)> Run;
};

// How one field of the session is freed (the field emptied before its object goes).
struct TSessionRelease {
    QString Slot;         // one of SessionReleaseSlots()
    std::function<void(TAppSession&)> Free;
};

// The places of the preparation, in their order: the groups of accounts,
// companies, exchange rates, indicators, white list, transfers, projects,
// products, WMS, BDO and payroll, then the built-in transfer formats and the
// built-in schemas.
const QStringList& SessionPreparationSlots();
// The places of the freeing, in their order: each service before the
// repository it wraps, the database objects after all of them.
const QStringList& SessionReleaseSlots();

class TSessionServices {
public:
    // Each refuses an unknown or taken place and a step without work.
    void AddPreparation(const TSessionPreparation& step);
    void AddRelease(const TSessionRelease& release);
    bool HasPreparation(const QString& slot) const;
    bool HasRelease(const QString& slot) const;

    // Runs the steps in the order of their places; false with the error text
    // at the first essential step that fails.
    bool Prepare(TSessionPrepareContext& context, QString& error) const;
    // Frees the fields in the order of their places; a failure writes one
    // error line and the others are still freed.
    void Release(TAppSession& session) const;

private:
    QList<TSessionPreparation> FPreparations;
    QList<TSessionRelease> FReleases;
};

class TAppAreas {
public:
    TSessionServices Session;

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
