#include "ui/main/AppAreas.h"

#include "base/Exceptions.h"
#include "base/Format.h"
#include "core/Logger.h"

namespace vendaro {

const QStringList& SessionPreparationSlots()
{
    static const QStringList places{
        QStringLiteral("Users"),     QStringLiteral("Companies"), QStringLiteral("ExchangeRates"),
        QStringLiteral("Indicators"), QStringLiteral("WhiteList"), QStringLiteral("Transfers"),
        QStringLiteral("Projects"),  QStringLiteral("Products"),  QStringLiteral("Wms"),
        QStringLiteral("Bdo"),       QStringLiteral("Payroll"),   QStringLiteral("TransferFormats"),
        QStringLiteral("Schemas"),
    };
    return places;
}

const QStringList& SessionReleaseSlots()
{
    static const QStringList places{
        QStringLiteral("Ksef"),
        QStringLiteral("Users"),          QStringLiteral("Parameters"),
        QStringLiteral("ExchangeRates"),  QStringLiteral("ExchangeRateRepository"),
        QStringLiteral("SchemaUpdater"),  QStringLiteral("Indicators"),
        QStringLiteral("IndicatorRepository"), QStringLiteral("Transfers"),
        QStringLiteral("TransferRepository"), QStringLiteral("Projects"),
        QStringLiteral("WmsTerminals"),   QStringLiteral("WmsTasks"),
        QStringLiteral("WmsCounts"),      QStringLiteral("Wms"),
        QStringLiteral("Products"),       QStringLiteral("Bdo"),
        QStringLiteral("PayerSends"),     QStringLiteral("Payroll"),
        QStringLiteral("WhiteList"),      QStringLiteral("WhiteListRepository"),
        QStringLiteral("Schemas"),        QStringLiteral("Companies"),
        QStringLiteral("OnlineRegistry"),
    };
    return places;
}

// --- session services ---------------------------------------------------------------

void TSessionServices::AddPreparation(const TSessionPreparation& step)
{
    if (!SessionPreparationSlots().contains(step.Slot))
        throw EArgumentError(Format(QStringLiteral("Nieznane miejsce przygotowania sesji: %s."), step.Slot));
    if (HasPreparation(step.Slot))
        throw EArgumentError(Format(QStringLiteral("Przygotowanie sesji „%s” jest już zarejestrowane."), step.Slot));
    if (!step.Run)
        throw EArgumentError(Format(QStringLiteral("Przygotowanie sesji „%s” nie ma działania."), step.Slot));
    FPreparations.append(step);
}

void TSessionServices::AddRelease(const TSessionRelease& release)
{
    if (!SessionReleaseSlots().contains(release.Slot))
        throw EArgumentError(Format(QStringLiteral("Nieznane miejsce zwolnienia sesji: %s."), release.Slot));
    if (HasRelease(release.Slot))
        throw EArgumentError(Format(QStringLiteral("Zwolnienie sesji „%s” jest już zarejestrowane."), release.Slot));
    if (!release.Free)
        throw EArgumentError(Format(QStringLiteral("Zwolnienie sesji „%s” nie ma działania."), release.Slot));
    FReleases.append(release);
}

bool TSessionServices::HasPreparation(const QString& slot) const
{
    for (const TSessionPreparation& step : FPreparations)
        if (step.Slot == slot)
            return true;
    return false;
}

bool TSessionServices::HasRelease(const QString& slot) const
{
    for (const TSessionRelease& release : FReleases)
        if (release.Slot == slot)
            return true;
    return false;
}

bool TSessionServices::Prepare(TSessionPrepareContext& context, QString& error) const
{
    for (const QString& slot : SessionPreparationSlots()) {
        for (const TSessionPreparation& step : FPreparations) {
            if (step.Slot != slot)
                continue;
            try {
                step.Run(context);
            } catch (const Exception& e) {
                if (step.Essential) {
                    error = step.ErrorPrefix + e.Message();
                    return false;
                }
                LogError(step.ErrorPrefix + e.Message());
            }
        }
    }
    return true;
}

void TSessionServices::Release(TAppSession& session) const
{
    for (const QString& slot : SessionReleaseSlots()) {
        for (const TSessionRelease& release : FReleases) {
            if (release.Slot != slot)
                continue;
            try {
                release.Free(session);
            } catch (const std::exception& e) {
                LogError(Format(QStringLiteral("Zwolnienie sesji (%s): %s"), slot, ExceptionText(e)));
            }
        }
    }
}

// --- areas ------------------------------------------------------------------------------

void TAppAreas::AddMainWindowParts(const TMainRegistration& registration)
{
    if (registration)
        FMainWindow.append(registration);
}

void TAppAreas::RegisterMainWindowParts(TMainRegistry& registry) const
{
    for (const TMainRegistration& registration : FMainWindow)
        registration(registry);
}

} // namespace vendaro
