#pragma once
// The maker's published list of dated indicator values: a text file of
// "kod;obowiazuje_od;wartosc;akt_prawny" lines that reaches the program only
// through the signature-checked schema store, and how it combines with the
// values built into the program.
#include "masterdata/indicators/Indicator.h"

#include <QStringList>
#include <functional>

namespace vendaro {

class TXmlSchemaRepository;

struct TIndicatorCatalogFile {
    QString Source;          // where the text came from, for messages
    TIndicatorValues Values; // accepted values in file order
    QStringList Warnings;    // one per problem, in file order

    QString WarningsText() const { return Warnings.join(QStringLiteral("; ")); }
};

using TIndicatorCatalogSource = std::function<TIndicatorCatalogFile()>;

inline const QString kIndicatorCatalogHeader = QStringLiteral("kod;obowiazuje_od;wartosc;akt_prawny");
// The structure code of the stored file.
inline const QString kIndicatorCatalogStructure = QStringLiteral("WSKAZNIKI");

// Digit groups separated by blanks, a comma or a point, at most four decimals.
bool TryParseCatalogAmount(const QString& text, Money& value);
// Exactly "yyyy-mm-dd" (four, two and two digits) and a real day.
bool TryParseCatalogDate(const QString& text, QDate& day);
// At most four fields; the fourth keeps any further ";".
QStringList SplitCatalogFields(const QString& line);

// Reads the text line by line; bad lines become warnings, never exceptions.
TIndicatorCatalogFile ParseIndicatorCatalog(const QString& text, const QString& source);
// The base with every value of the overlay's keys replaced by the overlay's
// (in the base's place), then the overlay's new keys.
TIndicatorValues MergeIndicatorValues(const TIndicatorValues& base, const TIndicatorValues& overlay);

// The catalogue file of the schema store: each call reads the stored
// "WSKAZNIKI" file in force today; an empty file when none is stored.
struct TIndicatorSchemaSource {
    static TIndicatorCatalogSource Reader(const TXmlSchemaRepository* schemas);
    // The same over a store looked up at each call (it may come later).
    static TIndicatorCatalogSource Reader(std::function<const TXmlSchemaRepository*()> schemas);
};

} // namespace vendaro
