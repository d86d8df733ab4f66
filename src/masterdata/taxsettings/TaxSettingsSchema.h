#pragma once
// The tables of "Podatki" step by step, and the limits that the first step
// seeded (the second step moves only what a user changed).
#include <QList>
#include <QString>

namespace vendaro {

class TDbConnection;

struct TBuiltInTaxLimit {
    int Year = 0;
    int Kind = 0;     // 1 small taxpayer, 2 lump sum, 3 quarterly lump sum, 4 VAT exemption
    qint64 Amount = 0; // whole zloty
    QString Description;
};

const QList<TBuiltInTaxLimit>& BuiltInTaxLimits();
int TaxSettingsSchemaVersionCount();
QString TaxSettingsStepDescription(int version);
void RunTaxSettingsStep(TDbConnection& connection, int version);

} // namespace vendaro
