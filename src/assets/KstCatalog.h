#pragma once
// The classification every tangible fixed asset is filed under (KŚT 2016) and
// the statutory list of annual depreciation rates, read from two semicolon
// texts of the schema store (structures "KST" and "KST_STAWKI") or from the
// copies built into the program; and the income-tax rules that depend on an
// asset's KŚT group.
#include "base/Exceptions.h"
#include "base/Money.h"
#include "core/schemas/XmlSchema.h"

#include <QDate>
#include <QHash>
#include <QList>
#include <QString>
#include <memory>

namespace vendaro {

class TXmlSchemaRepository;

VENDARO_EXCEPTION(EKstError, Exception);

// Structure codes, built-in file names and codes of the two store entries.
inline const QString KstStructure = QStringLiteral("KST");
inline const QString KstRatesStructure = QStringLiteral("KST_STAWKI");
inline const QString KstFileName = QStringLiteral("kst_2016.csv");
inline const QString KstRatesFileName = QStringLiteral("kst_stawki.csv");
inline const QString KstCode = QStringLiteral("KŚT 2016");
inline const QString KstRatesCode = QStringLiteral("Wykaz stawek amortyzacyjnych (stan 1.04.2026)");

// One row of the classification: a group (one digit), a subgroup (two) or a kind (three).
struct TKstItem {
    QString Symbol;
    int Level = 0; // the length of Symbol
    QString Name;

    bool operator==(const TKstItem&) const = default;
    // "741 Samochody osobowe".
    QString Text() const;
};
using TKstItems = QList<TKstItem>;

// One row of the rate list.
struct TKstRate {
    QString Position; // item of the statutory list, "01".."08"
    Money Rate;       // per cent, above 0 and at most 100
    QString Symbol;   // a KŚT symbol of any level
    bool WholeSymbol = false; // scope "C": everything under the symbol; "W": selected assets named in the row
    QString Name;

    bool operator==(const TKstRate&) const = default;
    // "20% - poz. 07, KŚT 741: Samochody osobowe".
    QString Text() const;
};
using TKstRates = QList<TKstRate>;

class TKstCatalog {
public:
    TKstCatalog() = default;

    // Replaces the whole content by the two texts. Raises EKstError on the
    // first bad row, or when either table ends up empty (the catalogue is
    // then partly filled).
    void Load(const QString& itemsCsv, const QString& ratesCsv, const QString& source);

    // From the built-in entries "KST" and "KST_STAWKI"; raises EKstError when
    // they are missing or do not load.
    static std::unique_ptr<TKstCatalog> CreateBuiltIn();
    // From the store's entries valid on the day; the built-in catalogue when
    // there is no store, an entry is missing or the stored texts do not load
    // (that failure goes to the program log).
    static std::unique_ptr<TKstCatalog> CreateFrom(const TXmlSchemaRepository* repository, const QDate& day);

    // The symbol trimmed and looked up exactly; an empty item when not found.
    bool TryFind(const QString& symbol, TKstItem& item) const;
    // The items of level 3 in file order: the kinds a card may carry.
    TKstItems Kinds() const;
    // The item's text with its group and subgroup, or the message of an unknown symbol.
    QString Describe(const QString& symbol) const;
    // The rate rows of the symbol, the most specific symbol first and, within
    // one symbol, whole-symbol rows before selected-asset rows.
    TKstRates RatesFor(const QString& symbol) const;
    // The first whole-symbol row of RatesFor.
    bool DefaultRate(const QString& symbol, TKstRate& rate) const;

    const TKstItems& Items() const { return FItems; }
    const TKstRates& Rates() const { return FRates; }
    const QString& Source() const { return FSource; }

private:
    TKstItems FItems;
    TKstRates FRates;
    QHash<QString, qsizetype> FIndex;
    QString FSource;
};

// The two built-in store entries the program carries (only those it has).
TXmlSchemaFiles KstBuiltInSchemaFiles();

// A rate "0.##" with a decimal comma: "2,5", "20".
QString FormatKstRate(Money rate);

// Rules of the income-tax act by KŚT group; each trims the symbol first.
// The group: the first character; a null character for an empty symbol.
QChar KstGroup(const QString& symbol);
bool KstIsPassengerCar(const QString& symbol);
bool KstIsBuilding(const QString& symbol);
bool KstAllowsDegressive(const QString& symbol);
bool KstAllowsDeMinimisOneOff(const QString& symbol);
bool KstAllowsNewOneOff(const QString& symbol);
// 1,4 for groups 1, 2, 3 and 7; 2,0 for 4, 5, 6 and 8; 1,0 otherwise.
Money KstMaxRateCoefficient(const QString& symbol);
// Why an asset of the symbol is not depreciated (land, dwellings); empty otherwise.
QString KstNonDepreciableReason(const QString& symbol);
// The shortest period of an individual rate in months; 0 when the group
// allows none. Years used before: -1 when not known.
int KstMinIndividualMonths(const QString& symbol, Money initialValue, bool shortBuilding, int yearsUsedBefore);

} // namespace vendaro
