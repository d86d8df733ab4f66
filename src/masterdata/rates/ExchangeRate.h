#pragma once
// Exchange rates of foreign currencies in złoty: the central bank's average
// rates of its table A and rates entered by hand, the publication calendar of
// the bank and the helpers every part of the module shares. No state, no storage.
#include "base/Exceptions.h"
#include "core/WorkingDays.h" // EasterSunday, IsPublicHoliday

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>
#include <vector>

namespace vendaro {

// The module's failures; ENbpError: transport and format errors of the bank's client.
VENDARO_EXCEPTION(EExchangeRateError, Exception);
VENDARO_EXCEPTION(ENbpError, EExchangeRateError);

// Stored as the ordinal plus one: 1 NBP, 2 manual.
enum TExchangeRateSource { ersNbp, ersManual };

// One rate of one currency for one day.
struct TExchangeRate {
    int Id = 0;                  // row id; 0 for a rate that is not stored
    QString CurrencyCode;        // ISO 4217, three letters A-Z
    QDate RateDate;              // the day of the table the rate belongs to
    double Rate = 0;             // average rate in złoty, kept to 8 decimal places
    QString TableNo;             // the bank's table number; empty for a manual rate without one
    TExchangeRateSource Source = ersNbp;
    QString EnteredBy;           // login of the user who entered a manual rate
    QDateTime EnteredAt;         // when the row was written
};

// One published table: every rate carries the table's day and number.
struct TNbpTable {
    QString TableNo;
    QDate EffectiveDate;
    std::vector<TExchangeRate> Rates;
};

// A rates client: the tables published from `from` to `to` (whole days, both
// included), ascending by day, no day twice; empty when the bank published none.
// Raises ENbpError or another EExchangeRateError.
class INbpRatesClient {
public:
    virtual ~INbpRatesClient() = default;
    virtual std::vector<TNbpTable> GetTables(const QDate& from, const QDate& to) = 0;
};

int ExchangeRateSourceCode(TExchangeRateSource source);
// Raises EExchangeRateError for a code other than 1 and 2.
TExchangeRateSource ExchangeRateSourceFromCode(int code);
// "NBP" or "Ręczny".
QString ExchangeRateSourceText(TExchangeRateSource source);

// Without spaces, trimmed, upper case: " e ur" gives "EUR".
QString NormalizeCurrencyCode(const QString& text);
// Rounds to 8 decimal places, halves to even, on the value's decimal form.
double RoundExchangeRate(double value);
// The rate as an exact decimal text with a dot and at most 8 decimals ("4.3012"),
// as it is bound to the database.
QString ExchangeRateDecimalText(double value);
// The rate as users read it: at least 4 and at most 8 decimals, a decimal comma.
QString FormatExchangeRate(double value);
// Code normalised, day whole, rate rounded, table number and user trimmed.
TExchangeRate NormalizeExchangeRate(const TExchangeRate& rate);

bool IsCurrencyCodeShape(const QString& text);
bool IsRateAssigned(const TExchangeRate& rate);
// "EUR 4,3000 z 2024-05-02 (tabela 085/A/NBP/2024)".
QString ExchangeRateText(const TExchangeRate& rate);
// The first failing rule as a Polish message; true when there is none. Does not normalise.
bool ValidateExchangeRate(const TExchangeRate& rate, QString& message);

// --- the bank's publication calendar ---

// The first day with tables available: 2 January 2002.
QDate FirstNbpTableDate();
// A public holiday on which no table is published.
bool IsNbpHoliday(const QDate& date);
// Monday to Friday and not a holiday.
bool IsNbpPublicationDay(const QDate& date);
// The last publication day strictly before the day.
QDate PreviousNbpPublicationDay(const QDate& date);
// The publication days from `from` to `to`, both included, ascending.
QList<QDate> NbpPublicationDays(const QDate& from, const QDate& to);
bool ContainsDate(const QList<QDate>& dates, const QDate& date);

} // namespace vendaro
