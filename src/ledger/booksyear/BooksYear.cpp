/*
 * Decides which kind of records a company's year has and whether that kind may change, working
 * only on values passed in. BooksYearChangeRefusal is the central rule: it tests the year, then
 * the change itself, then asks BooksUnavailableReason and the entry counts. Refusals come back as
 * text for the user, with empty text meaning consent, while an unknown stored code raises an
 * exception.
 */
#include "ledger/booksyear/BooksYear.h"

#include "base/Format.h"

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

int JdgRecordsKindCode(TJdgRecordsKind kind) { return int(kind) + 1; }

TJdgRecordsKind JdgRecordsKindFromCode(int code)
{
    // There is no fallback to the tax records here: a code other than 1 or 2 stops the read with
    // an error.
    switch (code) {
    case 1: return jrkTaxForms;
    case 2: return jrkBooks;
    default: throw EJdgBooksYearError(Format("Nieznany rodzaj ewidencji roku: %d.", code));
    }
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

QString BooksYearChangeRefusal(TJdgRecordsKind current, TJdgRecordsKind wanted, int year,
                               const TJdgBooksYearFacts& facts)
{
    // Tested before the equality check, so a year such as 1999 is refused here even when the kind
    // would stay the same.
    if (year < 2000 || year > 2099)
        return Format("Podaj rok od 2000 do 2099 (podano %d).", year);
    if (current == wanted)
        return QString();
    if (wanted == jrkBooks) {
        const QString reason = BooksUnavailableReason(facts);
        if (!reason.isEmpty())
            return reason;
        // Even one ledger entry blocks the move to full books, because existing entries are not
        // converted. The company's own obstacles come first, as removing entries would not help
        // there.
        if (facts.LedgerEntries > 0)
            return Format("W roku %d są zapisy KPiR albo ewidencji przychodów (%d) - rok nie może przejść na księgi "
                          "rachunkowe, zapisy zostają bez zmian. Księgi rachunkowe prowadzi się od początku roku "
                          "podatkowego: wybierz następny rok (kreator „Przejście na księgi rachunkowe”) albo - gdy "
                          "zapisy trafiły do roku przez pomyłkę - usuń je najpierw w oknie KPiR.",
                          year, facts.LedgerEntries);
        return QString();
    }
    // The way back depends on the books documents alone; neither the provider nor the ledger
    // entries are looked at.
    if (facts.BooksDocuments > 0)
        return Format("W roku %d są dokumenty w księgach rachunkowych (%d) - rok nie może wrócić na KPiR, dokumenty "
                      "zostają bez zmian. Usuń najpierw dokumenty z bufora ksiąg (zatwierdzonych dokumentów usunąć "
                      "nie można).",
                      year, facts.BooksDocuments);
    return QString();
}

} // namespace vendaro
