/*
 * Turns a finished TDebtLetter into a print document with a single section.
 * DebtLetterToPrintDocument adds both parties, then lets DemandTable or NoteTable fill the
 * columns, rows and total row; both return the wording as plain text instead of storing it. The
 * entry function appends remarks and the signature line to that text, puts it into the section's
 * notes and only then adds the section to the document. Amounts, interest and compensation are
 * taken from the letter as they stand, so a wrong figure on paper has to be sought where the
 * letter is built.
 */
#include "finance/debts/DebtLetterPrint.h"

#include "base/Format.h"
#include "core/print/PrintDocument.h"

namespace vendaro {

namespace {

// The notes are one string, so paragraphs are separated by this break inside the text.
const QString kBreak = QStringLiteral("\r\n");

QString Days(int days) { return QString::number(days); }

// Starts with a space and ends without punctuation, because callers put it straight after the
// deadline and write the full stop themselves. Without an account the sentence simply ends at the
// date.
QString AccountText(const TDebtLetter& letter)
{
    return letter.CreditorAccount.isEmpty() ? QString()
                                            : QStringLiteral(" na rachunek bankowy nr ") + letter.CreditorAccount;
}

// Prints one row per invoice and returns the wording for the notes. Row and total cells are
// matched to the columns by position, so a column added or moved here needs the same change in
// AddRow and AddTotal.
QString DemandTable(TPrintSection& section, const TDebtLetter& letter)
{
    const QString currency = letter.CurrencyCode;
    const QString interestDay = FormatDateDots(letter.Options.InterestDate);
    section.AddColumn(QStringLiteral("Lp."), 5, paRight);
    section.AddColumn(QStringLiteral("Faktura"), 20, paLeft);
    section.AddColumn(QStringLiteral("Wystawiona"), 12, paCenter);
    section.AddColumn(QStringLiteral("Termin zapłaty"), 12, paCenter);
    section.AddColumn(QStringLiteral("Kwota faktury"), 14, paRight);
    section.AddColumn(QStringLiteral("Do zapłaty"), 14, paRight);
    section.AddColumn(QStringLiteral("Dni po terminie"), 10, paRight);
    // The heading names the day up to which interest is counted, since the amount below holds for
    // that day only.
    section.AddColumn(QStringLiteral("Odsetki do ") + interestDay, 14, paRight);
    int position = 0;
    for (const TDebtLetterItem& item : letter.Items)
        section.AddRow({QString::number(++position), item.Number, FormatDateDots(item.IssueDate),
                        FormatDateDots(item.DueDate), FormatAmount(item.Gross), FormatAmount(item.Outstanding),
                        Days(item.Interest.Days), FormatAmount(item.Interest.Interest)});
    // Only the outstanding amounts and the interest are summed. Gross stays blank because part of
    // it may already be paid, and days of different invoices have no meaningful sum.
    section.AddTotal({QString(), QStringLiteral("Razem ") + currency, QString(), QString(), QString(),
                      FormatAmount(letter.OutstandingTotal()), QString(), FormatAmount(letter.InterestTotal())});
    // Left without a full stop on purpose: the compensation clause may continue the sentence with
    // a comma, and the text after it begins with the stop that closes it in either case.
    QString notes = Format("Wzywamy do zapłaty kwoty %s %s (należność główna) wraz z %s liczonymi od dnia "
                           "następującego po terminie zapłaty do dnia zapłaty - na dzień %s odsetki wynoszą %s %s",
                           FormatAmount(letter.OutstandingTotal()), currency,
                           InterestKindCaption(letter.Options.InterestKind), interestDay,
                           FormatAmount(letter.InterestTotal()), currency);
    if (letter.CompensationTotal() > Money())
        notes += Format(", a rekompensata za koszty odzyskiwania należności (art. 10 ustawy o przeciwdziałaniu "
                        "nadmiernym opóźnieniom w transakcjach handlowych) - %s PLN",
                        FormatAmount(letter.CompensationTotal()));
    notes += Format(". Łącznie do zapłaty: %s %s. Wpłaty należy dokonać do dnia %s%s.", FormatAmount(letter.Total()),
                    currency, FormatDateDots(letter.Options.Deadline()), AccountText(letter));
    notes += kBreak
             + QStringLiteral("W przypadku braku zapłaty w wyznaczonym terminie sprawa zostanie skierowana na drogę "
                              "postępowania sądowego, ")
             + QStringLiteral("co narazi dłużnika na dodatkowe koszty. Jeżeli należność została już uregulowana, "
                              "prosimy uznać wezwanie za ")
             + QStringLiteral("bezprzedmiotowe.");
    return notes;
}

// Prints one row per interest period of an invoice, with its number and due date only on the
// first. One period and no payment date gives one row, one period with a payment date gives two,
// and two periods give three. An item with no periods and no payment date prints nothing.
void NoteRows(TPrintSection& section, const TDebtLetterItem& item)
{
    bool first = true;
    for (const TInterestPeriod& period : item.Interest.Periods) {
        section.AddRow({first ? item.Number : QString(), first ? FormatDateDots(item.DueDate) : QString(),
                        FormatAmount(period.Amount), FormatDateDots(period.DateFrom), FormatDateDots(period.DateTo),
                        Days(period.Days), FormatAmount(period.Rate), FormatAmount(period.Interest)});
        first = false;
    }
    // A single period is already the invoice's total, so the extra row appears only when there are
    // several periods to add up or a payment date to show.
    if (item.Interest.Periods.size() > 1 || item.PaidDate.isValid())
        section.AddRow({QString(), QString(), QString(),
                        item.PaidDate.isValid() ? QStringLiteral("zapłacona ") + FormatDateDots(item.PaidDate)
                                                : QString(),
                        QStringLiteral("razem"), Days(item.Interest.Days), QString(),
                        FormatAmount(item.Interest.Interest)},
                       true);
}

// The note's counterpart of DemandTable: the rows are interest periods, and the returned wording
// explains how the interest was counted. Principal still unpaid is mentioned but not claimed.
QString NoteTable(TPrintSection& section, const TDebtLetter& letter)
{
    const QString currency = letter.CurrencyCode;
    section.AddColumn(QStringLiteral("Faktura"), 18, paLeft);
    section.AddColumn(QStringLiteral("Termin zapłaty"), 11, paCenter);
    section.AddColumn(QStringLiteral("Kwota zaległości"), 13, paRight);
    section.AddColumn(QStringLiteral("Od dnia"), 11, paCenter);
    section.AddColumn(QStringLiteral("Do dnia"), 11, paCenter);
    section.AddColumn(QStringLiteral("Dni"), 6, paRight);
    section.AddColumn(QStringLiteral("Stopa %"), 8, paRight);
    section.AddColumn(QStringLiteral("Odsetki"), 13, paRight);
    // Counts invoices, not rows: an invoice split into three periods still adds one.
    int paid = 0;
    for (const TDebtLetterItem& item : letter.Items) {
        NoteRows(section, item);
        paid += item.PaidDate.isValid() ? 1 : 0;
    }
    // Only interest is totalled. An invoice with several periods shows an overdue amount in each
    // of them, so a sum of that column would count the same debt more than once.
    section.AddTotal({QStringLiteral("Razem odsetki ") + currency, QString(), QString(), QString(), QString(),
                      QString(), QString(), FormatAmount(letter.InterestTotal())});
    const TInterestKind kind = letter.Options.InterestKind;
    QString notes = Format("Naliczono %s od kwot zaległości za dni od dnia następującego po terminie zapłaty do dnia "
                           "zapłaty, a od kwot niezapłaconych - do dnia %s włącznie (stopa roczna, rok = 365 dni; "
                           "wpłata zmniejsza zaległość od następnego dnia). Podstawa: %s.",
                           InterestKindCaption(kind), FormatDateDots(letter.Options.InterestDate),
                           InterestKindLegalBasis(kind));
    if (paid > 0)
        notes += kBreak + Format("Faktury zapłacone po terminie: %d.", paid);
    // Stated for information, as the amount payable below leaves the principal out.
    if (letter.OutstandingTotal() > Money())
        notes += kBreak + Format("Należność główna pozostała do zapłaty: %s %s (nie jest objęta notą).",
                                 FormatAmount(letter.OutstandingTotal()), currency);
    // The heading depends on the total, while the lines under it skip invoices without
    // compensation. Each line shows the euro amount, the rate and the rate's day, so the debtor
    // can check the conversion; the result is printed from the item and not recalculated.
    if (letter.CompensationTotal() > Money()) {
        notes += kBreak + QStringLiteral("Rekompensata za koszty odzyskiwania należności (art. 10 ust. 1 ustawy ")
                 + QStringLiteral("o przeciwdziałaniu nadmiernym opóźnieniom w transakcjach handlowych):");
        for (const TDebtLetterItem& item : letter.Items)
            if (item.Compensation > Money())
                notes += kBreak + Format("  %s: %d EUR × %s (kurs średni NBP z %s) = %s PLN", item.Number,
                                         item.CompensationEur, FormatEurRate(item.EurRate),
                                         FormatDateDots(item.EurRateDate), FormatAmount(item.Compensation));
    }
    // Interest is in the letter's currency and compensation in PLN, so they are named side by side
    // and never added: interest of 100 EUR with compensation of 170 PLN stays two amounts.
    notes += kBreak + Format("Kwota do zapłaty: %s %s", FormatAmount(letter.InterestTotal()), currency);
    if (letter.CompensationTotal() > Money())
        notes += Format(" oraz %s PLN rekompensaty", FormatAmount(letter.CompensationTotal()));
    notes += Format(". Termin zapłaty: %s%s.", FormatDateDots(letter.Options.Deadline()), AccountText(letter));
    return notes;
}

} // namespace

// QString::number ignores the locale and writes no thousands separators, so the one dot it
// produces is the decimal point and can be replaced. A rate of 4.3 becomes "4,3000".
QString FormatEurRate(double rate)
{
    return QString::number(rate, 'f', 4).replace(u'.', u',');
}

// The name is added even when empty, while address and tax number are left out when there is
// nothing to show.
void AddDebtPartyPairs(TPrintSection& section, const QString& caption, const TDebtParty& party)
{
    section.AddPair(caption, party.Name);
    // The comma is used only between two filled address lines, so a single line is printed without
    // a stray separator.
    const QString separator =
        !party.AddressLine1.isEmpty() && !party.AddressLine2.isEmpty() ? QStringLiteral(", ") : QString();
    const QString address = (party.AddressLine1 + separator + party.AddressLine2).trimmed();
    if (!address.isEmpty())
        section.AddPair(QStringLiteral("Adres"), address);
    if (!party.TaxId.isEmpty())
        section.AddPair(QStringLiteral("NIP"), party.TaxId);
}

// The order of the calls shapes the result: creditor before debtor, then the table, then remarks
// and signature after the table's wording.
TPrintDocument DebtLetterToPrintDocument(const TDebtLetter& letter)
{
    // A blank place leaves the subtitle starting with the word "dnia", without a leading comma.
    const QString place = letter.Options.Place.trimmed();
    const QString subtitle = (place.isEmpty() ? QString() : place + QStringLiteral(", ")) + QStringLiteral("dnia ")
                             + FormatDateDots(letter.Options.DocumentDate);
    TPrintDocument document = TPrintDocument::Make(letter.Caption(), subtitle, false);
    // Any kind other than the interest note is printed as a demand.
    const bool note = letter.Options.Kind == dlkInterestNote;
    TPrintSection section = TPrintSection::Make(note ? QStringLiteral("Odsetki za opóźnienie w zapłacie")
                                                     : QStringLiteral("Należności po terminie"));
    AddDebtPartyPairs(section, QStringLiteral("Wierzyciel"), letter.Creditor);
    AddDebtPartyPairs(section, QStringLiteral("Dłużnik"), letter.Debtor);
    QString notes = note ? NoteTable(section, letter) : DemandTable(section, letter);
    // Warnings end up on the printed letter itself, so their text must be fit for the debtor to
    // read.
    for (const QString& warning : letter.Warnings)
        notes += kBreak + QStringLiteral("Uwaga: ") + warning;
    // The empty lines leave room for a handwritten signature above the dotted line.
    notes += kBreak + kBreak + kBreak + QString(46, u'.') + kBreak + QStringLiteral("podpis wierzyciela");
    section.Notes = notes;
    AddPrintSection(document, section);
    return document;
}

} // namespace vendaro
