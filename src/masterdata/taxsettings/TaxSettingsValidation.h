#pragma once
// The checks of an owner's income-tax year and of a company's VAT version
// before a save or a delete, and the texts telling the user what to file with
// the tax office and by when. They never raise and never read the database:
// every fact they use is in their arguments. The first rule that fires gives
// the one message of the result.
#include "masterdata/taxsettings/TaxSettings.h"
#include "masterdata/taxsettings/VatSettings.h"

namespace vendaro {

struct TPitStatementHintResult {
    QString Text;
    TTaxSettingsField Field = tsfNone;
};

// stored: the settings already saved for the owner's year (empty when new);
// previous: the settings of the year before (empty when none).
TTaxValidationResult ValidatePitSettings(const TPitSettings& settings, const TPitSettings& stored,
                                         const TPitSettings& previous, const TTaxContext& context);
TPitStatementHintResult PitStatementHint(const TPitSettings& settings, const TPitSettings& previous,
                                         const TTaxContext& context);
QString PitStatementInfo(const TPitSettings& settings, const TPitSettings& previous, const TTaxContext& context);
QString FallbackTaxFormText(const TPitSettings& previous);
TTaxValidationResult CanDeletePitSettings(const TPitSettings& stored, const TPitSettings& previous,
                                          const QDate& today);

// stored: the version being edited (empty for a new one); versions: all of the company's.
TTaxValidationResult ValidateVatSettings(const TVatSettings& version, const TVatSettings& stored,
                                         const TVatSettingsArray& versions, const TTaxContext& context);
TTaxValidationResult CanDeleteVatSettings(const TVatSettings& stored, const TVatSettingsArray& versions,
                                          const QDate& today);
// The first day of the unbroken run of cash-method versions that the version at index ends.
QDate VatCashMethodStart(const TVatSettingsArray& versions, int index, int idToSkip);
// The first day of the run of quarterly versions; zero when it began before the first recorded version.
QDate VatQuarterlyStart(const TVatSettingsArray& versions, int index, int idToSkip);

QString PartnerTaxFormsWarning(const QString& ownerName, TTaxForm ownerForm, int year,
                               const TPartnerTaxFormArray& partners);

} // namespace vendaro
