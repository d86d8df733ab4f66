#pragma once
// The VAT deduction proportion (art. 90): per company and year the
// preliminary percent (from the previous year's turnover) and the final one
// (from the year's own), each with the turnovers it was computed from, who set
// them and when; the suggestion from the register's sales; and the annual
// correction of the input VAT deducted under the preliminary percent.
#include "base/Money.h"
#include "tax/vatregister/VatRegisterTypes.h"

#include <QDateTime>
#include <QList>
#include <QString>

namespace vendaro {

class TDbConnection;
class TVatRegisterRepository;

VENDARO_EXCEPTION(EVatProportionError, Exception);

inline const QString kVatProportionMigrationModule = QStringLiteral("ProporcjaVAT");

struct TVatProportion {
    int Id = 0;
    int CompanyId = 0;
    int Year = 0;
    int Preliminary = -1; // percent; -1 not set
    Money PreliminaryTaxed;
    Money PreliminaryExempt;
    int Final = -1;
    Money FinalTaxed;
    Money FinalExempt;
    // The register entry of the year's annual correction; 0 none.
    int CorrectionEntryId = 0;
    QString ModifiedBy;
    QDateTime ModifiedAt;
};
using TVatProportions = QList<TVatProportion>;

// What the register's sales give for a year.
struct TVatProportionSuggestion {
    bool HasTurnover = false;
    Money Taxed;  // K_13, K_15, K_17, K_19, K_21, K_22, K_31
    Money Exempt; // K_10
    // taxed / (taxed + exempt) in percent, rounded up to a whole percent (art. 90 ust. 4).
    int Percent = -1;
    // What may be taken instead (art. 90 ust. 10): 100 above 98 % when the
    // input VAT not deducted stays below 10 000 zł, 0 at 2 % or less; -1 none.
    int Offered = -1;
    QString Text() const;
};

// The suggestion from the turnovers; nonDeductible: the input VAT the
// proportion left undeducted in the year.
TVatProportionSuggestion SuggestVatProportion(Money taxed, Money exempt, Money nonDeductible);

void RegisterVatProportionMigrations();

class TVatProportionRepository {
public:
    explicit TVatProportionRepository(TDbConnection* connection);
    void CreateSchema();
    TVatProportions List(int companyId);
    bool Find(int companyId, int year, TVatProportion& proportion);
    // Inserts or updates the company's year; the percents 0..100 or -1.
    void Save(TVatProportion& proportion, const QString& login);
    // The year's preliminary percent, else the previous year's final, else -1.
    int PreliminaryFor(int companyId, int year);
    // -1 without a row or a final percent.
    int FinalFor(int companyId, int year);

    // The year's sales in the register as a suggestion.
    static TVatProportionSuggestion SuggestFromRegister(TVatRegisterRepository& vatRegister, int companyId, int year);
    // Adds to the register, in January of the next year, the purchase entry
    // correcting the year's deduction: K_45 = Σ the full VAT of the year's
    // proportion lines × (final − preliminary) / 100. Refused when the year
    // has no two percents, a correction already exists, or January is locked.
    TVatRegisterEntry AddAnnualCorrection(TVatRegisterRepository& vatRegister, int companyId, int year,
                                          const QString& login);

private:
    TDbConnection* FConnection;
};

} // namespace vendaro
