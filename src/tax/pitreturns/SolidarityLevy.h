#pragma once
// The solidarity levy ("danina solidarnościowa") of an owner for one income
// year: the figures the user enters, the calculation, the checks before a file
// is made, and the writer and reader of the official return DSF-1, form
// variant 2 ("DSF-1 (2)", schema "2-0E"), made for incomes from 2021 on. No
// state and no database: the levy store and service feed it.
#include "base/Exceptions.h"
#include "base/Money.h"
#include "tax/pitreturns/PitReturn.h"

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

namespace vendaro {

VENDARO_EXCEPTION(ESolidarityLevyError, Exception);

// What the user enters for an owner and year (złoty).
struct TSolidarityLevyEntered {
    Money OtherIncome; // position 20, other sources; a loss is entered as 0
    Money OtherContributions; // part of position 21
    Money CfcDeduction; // position 22, art. 30f ust. 5
    Money ForeignTax; // position 26
    bool FiledOutside = false; // a DSF-1 of the year was filed outside the program
    QString Notes;

    // The message of the first failing check; empty when the figures are valid.
    QString Validate() const;
};

struct TSolidarityLevyRates {
    Money Rate; // percent
    Money Threshold; // the income above which the levy is due

    // 4 % above 1 000 000 zł.
    static TSolidarityLevyRates Defaults();
};

// One row of the calculation as shown: a form position 20..27, or 0.
struct TSolidarityLevyCalculationRow {
    int Position = 0;
    QString Caption;
    Money Amount;
    bool HasAmount = true; // false for a pure message row
};
using TSolidarityLevyCalculationRows = QList<TSolidarityLevyCalculationRow>;

struct TSolidarityLevyCalculation {
    Money BusinessIncome; // from the annual settlement, never negative
    Money BusinessContributions; // never negative
    Money Income; // position 20
    Money Contributions; // position 21
    Money CfcDeduction; // position 22
    Money IncomeAfter; // position 23
    Money Base; // position 24, whole złoty
    Money Levy; // position 25
    Money ForeignTax; // position 26
    Money ToPay; // position 27, whole złoty
    TSolidarityLevyRates Rates;

    // The income after the deductions exceeds the threshold.
    bool Required() const;
    TSolidarityLevyCalculationRows Rows() const;
    QStringList Lines() const;
};

struct TSolidarityLevyTaxpayer {
    QString Nip;
    QString Pesel;
    QString FirstName;
    QString LastName;
    QDate BirthDate; // null when missing
    TPitReturnAddress Address;
    QString TaxOfficeCode;
};

struct TSolidarityLevyDocument {
    int IncomeYear = 0;
    bool Correction = false;
    TSolidarityLevyTaxpayer Taxpayer;
    TSolidarityLevyCalculation Calculation;

    // The year written in the return: that of the payment deadline.
    int DeclarationYear() const { return IncomeYear + 1; }
};

// What is read back from a DSF-1 text.
struct TSolidarityLevyXmlHeader {
    int DeclarationYear = 0;
    bool Correction = false;
    QString Nip;
    QString Pesel;
    QString TaxOfficeCode;
    Money ToPay; // whole złoty
};

// The levy of the business figures and the entered ones; the entered figures'
// validation message raises ESolidarityLevyError before anything is computed.
TSolidarityLevyCalculation CalculateSolidarityLevy(Money businessIncome, Money businessContributions,
    const TSolidarityLevyEntered& entered, const TSolidarityLevyRates& rates);

// The DSF-1 form: constants, checks, writer and readers; never instantiated.
class TSolidarityLevyXml {
public:
    TSolidarityLevyXml() = delete;

    static QString FormCode(); // "DSF-1"
    static QString SystemCode(); // "DSF-1 (2)"
    static QString SchemaVersion(); // "2-0E"
    static QString Namespace(); // the form's target namespace in full
    static constexpr int FirstIncomeYear = 2021;

    // 30 April of the year after the income year, on a working day.
    static QDate Deadline(int incomeYear);
    // 1 January of the declaration year: the day that chooses the schema.
    static QDate SchemaDate(int declarationYear);
    static QStringList SchemaFiles();
    // Every finding in order; all but the foreign-tax warning block the file.
    static TPitReturnIssueArray Check(const TSolidarityLevyDocument& document);
    // The whole DSF-1; ESolidarityLevyError with the blocking findings.
    static QString Build(const TSolidarityLevyDocument& document);
    // The trimmed text of the first element of that name, with or without a
    // prefix or attributes; empty when there is none. No entity is decoded.
    static QString ElementText(const QString& xml, const QString& name);
    static TSolidarityLevyXmlHeader ParseHeader(const QString& xml);
    static TSolidarityLevyCalculation ParseCalculation(const QString& xml, const TSolidarityLevyRates& rates);
    // "DSF-1_2023_Nowak_Ewa.xml", a correction "..._korekta_3.xml".
    static QString FileName(const TSolidarityLevyDocument& document, int sequence);
};

} // namespace vendaro
