#pragma once
// How the rest of the program reads statutory indicators: the value of a code
// in force on a day, the update of the stored values from the program's
// catalogue (built-in values and the maker's published file), the values a
// user types in, and the owner's ZUS contributions computed from them.
#include "masterdata/indicators/IndicatorCatalogFile.h"
#include "masterdata/indicators/IndicatorRepository.h"

#include <functional>

namespace vendaro {

struct TIndicatorUpdateResult {
    bool Executed = false;
    int Missing = 0;
    int Added = 0;
    int Corrected = 0;
    QString Error;

    bool Succeeded() const { return Executed && Error.isEmpty(); }
    QString Summary() const;
};

struct TZusContributions {
    QDate Date;
    bool Preferential = false;
    bool WithSickness = false;
    Money Base;
    Money Pension;
    Money Disability;
    Money Sickness;
    Money Accident;
    Money LaborFund;

    Money SocialTotal() const { return Pension + Disability + Sickness + Accident; }
    Money Total() const { return SocialTotal() + LaborFund; }
    QString Summary() const;
};

// The catalogue values whose key no stored row (of either source) has, in catalogue order.
TIndicatorValues MissingIndicatorValues(const TIndicatorValues& catalog, const TIndicatorValues& stored);
// The published values that differ (value, or legal act after trimming) from
// the stored catalogue row of their code and day.
TIndicatorValues IndicatorCorrections(const TIndicatorValues& published, const TIndicatorValues& stored);

class TIndicatorService {
public:
    using TClockFunc = std::function<QDateTime()>;

    // Refuses a missing repository.
    explicit TIndicatorService(TIndicatorRepository* repository);

    TIndicatorRepository* Repository() const { return FRepository; }
    const TClockFunc& Clock() const { return FClock; }
    void SetClock(TClockFunc clock) { FClock = std::move(clock); }
    const QString& CurrentUser() const { return FCurrentUser; }
    void SetCurrentUser(const QString& login) { FCurrentUser = login; }
    const TIndicatorCatalogSource& ServerCatalog() const { return FServerCatalog; }
    void SetServerCatalog(TIndicatorCatalogSource source) { FServerCatalog = std::move(source); }

    QDate Today() const;

    // Never raises for an unknown code or a missing value: false with the message.
    bool TryGetValue(const QString& code, const QDate& date, TIndicatorValue& value, QString& error);
    // Raises EIndicatorError with TryGetValue's message.
    Money GetValue(const QString& code, const QDate& date);
    // The group's stored values in the order of the built-in definitions, newest first per indicator.
    TIndicatorValues GetGroupValues(TIndicatorGroup group);
    // At most one value per indicator of the group: the one in force on the day.
    TIndicatorValues GetValidValues(TIndicatorGroup group, const QDate& date);

    TIndicatorCatalogFile ServerValues();
    TIndicatorValues CatalogValues();
    TIndicatorValues MissingCatalogValues();
    TIndicatorValues CatalogCorrections();
    // Never raises: a failure is the result's Error and a log line.
    TIndicatorUpdateResult UpdateFromCatalog();

    void SaveManualValue(TIndicatorValue& value);
    void DeleteManualValue(int id);

    // Halves away from zero.
    static Money RoundToGrosz(Money value);
    TZusContributions ComputeZusContributions(const QDate& date, bool preferential, bool withSickness);

private:
    TIndicatorRepository* FRepository;
    TClockFunc FClock;
    QString FCurrentUser;
    TIndicatorCatalogSource FServerCatalog;
};

} // namespace vendaro
