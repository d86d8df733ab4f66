/*
 * Keeps what the areas register and plays it back in order. Services are sorted by place as they
 * are added, so Names and Prepare simply walk the list. Main-window parts keep the order in which
 * they were added.
 */
#include "ui/main/AppAreas.h"

#include "base/Exceptions.h"
#include "base/Format.h"
#include "core/Logger.h"

namespace vendaro {

// --- session services ---------------------------------------------------------------

void TSessionServices::Add(const TSessionService& service)
{
    // Both checks come before the insertion, so a refused service leaves the list as it was.
    if (service.Name.isEmpty())
        throw EArgumentError(QStringLiteral("Usługa sesji nie ma nazwy."));
    if (Has(service.Name))
        throw EArgumentError(Format(QStringLiteral("Usługa sesji „%s” jest już zarejestrowana."), service.Name));
    // After every service of the same or an earlier place.
    qsizetype at = 0;
    // Passing equal places too keeps services of one place in the order of adding: with places 10,
    // 20, 20, 80 a new 20 goes in at index 3.
    while (at < FServices.size() && FServices[at].Place <= service.Place)
        ++at;
    FServices.insert(at, service);
}

bool TSessionServices::Has(const QString& name) const
{
    for (const TSessionService& service : FServices)
        if (service.Name == name)
            return true;
    return false;
}

QStringList TSessionServices::Names() const
{
    QStringList names;
    for (const TSessionService& service : FServices)
        names << service.Name;
    return names;
}

bool TSessionServices::Prepare(TSessionPrepareContext& context, QString& error) const
{
    for (const TSessionService& service : FServices) {
        if (!service.Prepare)
            continue;
        // Errors not derived from Exception pass through to the caller, even from a service that
        // isn't essential.
        try {
            service.Prepare(context);
        } catch (const Exception& e) {
            if (service.Essential) {
                // What earlier services have put into the session stays there; nothing is rolled
                // back here.
                error = service.ErrorPrefix + e.Message();
                return false;
            }
            LogError(service.ErrorPrefix + e.Message());
        }
    }
    return true;
}

// --- areas ------------------------------------------------------------------------------

void TAppAreas::AddMainWindowParts(const TMainRegistration& registration)
{
    // Empty registrations are dropped here, so RegisterMainWindowParts can call each one untested.
    if (registration)
        FMainWindow.append(registration);
}

void TAppAreas::RegisterMainWindowParts(TMainRegistry& registry) const
{
    for (const TMainRegistration& registration : FMainWindow)
        registration(registry);
}

} // namespace vendaro
