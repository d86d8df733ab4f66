#include "ledger/booksyear/BooksYear.h"

namespace vendaro {

QString JdgRecordsKindCaption(TJdgRecordsKind kind)
{
    switch (kind) {
    case jrkTaxForms:
        return QStringLiteral("Według formy opodatkowania (KPiR albo ewidencja przychodów)");
    case jrkBooks:
        return QStringLiteral("Księgi rachunkowe");
    }
    return QString();
}

TJdgRecordsKind BooksYearKind(const TJdgBooksYearArray& years, int year)
{
    for (const TJdgBooksYear& y : years)
        if (y.Year == year)
            return y.Kind;
    return jrkTaxForms;
}

QString BooksUnavailableReason(const TJdgBooksYearFacts& facts)
{
    if (!facts.HasTaxSettlements)
        return QStringLiteral("Firma prowadzi ewidencję przychodów bez rozliczeń z urzędem skarbowym - księgi "
                              "rachunkowe jej nie dotyczą.");
    if (facts.Provider.compare(QStringLiteral("SQL Server"), Qt::CaseInsensitive) != 0)
        return QStringLiteral("Księgi rachunkowe działają tylko w bazie MS SQL Server - ta firma jest w bazie lokalnej (")
            + facts.Provider
            + QStringLiteral("). Przenieś dane programu na serwer MS SQL Server (Administracja > Połączenia z bazą), ")
            + QStringLiteral("a potem wybierz księgi rachunkowe. Pozostałe funkcje programu działają bez zmian.");
    return QString();
}

} // namespace vendaro
