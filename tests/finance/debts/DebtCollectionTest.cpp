// Demands and interest notes on records: validation, the choice of invoices,
// the letter's currency, interest from notes already issued, compensation and
// warnings, totals and the printout.
#include "core/print/PrintDocument.h"
#include "finance/debts/DebtCollection.h"
#include "finance/debts/DebtLetterPrint.h"

#include <gtest/gtest.h>

namespace vendaro {
// GoogleTest calls PrintTo to show a value when an expectation fails, so a mismatch prints as
// readable UTF-8. The quotes make leading and trailing spaces visible.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }
} // namespace vendaro

namespace vendaro::test {
namespace {

// Decodes as UTF-8 because the expected messages contain Polish letters, so the source must stay
// saved in that encoding.
QString S(const char* text) { return QString::fromUtf8(text); }
Money M(const char* text) { return Money::Parse(QString::fromLatin1(text)); }
QDate D(int y, int m, int d) { return QDate(y, m, d); }
// The document day shared by the builder tests. Expected texts such as 2024.06.30 and the deadline
// 2024.07.07 follow from it, so moving it breaks them together.
const QDate kDay(2024, 6, 30);

// Builds an unpaid invoice: Outstanding equals Gross and the issue date is 14 days before the due
// date. Each one gets DocumentId 17, so the tests tell invoices apart by number or position.
TDebtInvoice Invoice(const char* number, const char* gross, QDate due, const char* currency = "PLN")
{
    TDebtInvoice i;
    i.DocumentId = 17;
    i.Number = S(number);
    i.IssueDate = due.addDays(-14);
    i.DueDate = due;
    i.Gross = M(gross);
    i.Outstanding = M(gross);
    i.CurrencyCode = S(currency);
    return i;
}

// Outstanding keeps the full gross amount here on purpose. The builder has to work out what is
// left from Payments, and the selection test checks that it reaches zero.
TDebtInvoice Paid(const char* number, const char* gross, QDate due, TInterestPayments payments)
{
    TDebtInvoice i = Invoice(number, gross, due);
    i.HasPayments = true;
    i.Payments = std::move(payments);
    return i;
}

TDebtParty Party(const char* name, const char* nip = "", const char* line1 = "", const char* line2 = "")
{
    return TDebtParty{S(name), S(nip), S(line1), S(line2), 0};
}

// Fake rate source that always succeeds and dates the rate one day before the day asked for. It
// keeps the raw pointer to asked, so that vector must outlive the returned function.
TDebtEurRateFunc Rate(double rate, std::vector<QDate>* asked = nullptr)
{
    return [rate, asked](const QDate& day, double& r, QDate& rateDate, QString&) {
        if (asked)
            asked->push_back(day);
        r = rate;
        rateDate = day.addDays(-1);
        return true;
    };
}

// Fixes the parties, the account and the reference rates so that a test varies only options,
// invoices and the euro rate. Errors from the builder pass through to the caller.
TDebtLetter Build(const TDebtLetterOptions& options, const TDebtInvoices& invoices,
                  const TDebtEurRateFunc& eurRate = Rate(4.3))
{
    TDebtLetter letter;
    BuildDebtLetter(letter, options, Party("Firma"), S("61 1090 1014"), Party("Dłużnik sp. z o.o."), invoices,
                    BuiltInReferenceRates(), eurRate);
    return letter;
}

QString Failure(const TDebtLetterOptions& options, const TDebtInvoices& invoices,
                const TDebtEurRateFunc& eurRate = Rate(4.3))
{
    try {
        Build(options, invoices, eurRate);
    } catch (const EDebtLetterError& e) {
        return e.Message();
    }
    // Reached only when nothing was thrown. The marker differs from an empty message, so a missing
    // error shows up as a clear mismatch.
    return S("(nic)");
}

TDebtLetterOptions Demand() { return DefaultDebtLetterOptions(dlkPaymentDemand, kDay); }
TDebtLetterOptions Note()
{
    TDebtLetterOptions o = DefaultDebtLetterOptions(dlkInterestNote, kDay);
    // A note has compensation switched on by default. Turning it off keeps euro rates and
    // compensation warnings out of tests that look only at interest.
    o.WithCompensation = false;
    return o;
}

TEST(DebtLetterOptions, DefaultsAndValidation)
{
    const TDebtLetterOptions note = DefaultDebtLetterOptions(dlkInterestNote, kDay);
    EXPECT_EQ(note.Number, S("NO/1/2024"));
    EXPECT_TRUE(note.WithCompensation);
    EXPECT_EQ(note.PaymentDays, 7);
    // 30 June plus 7 payment days is 7 July.
    EXPECT_EQ(note.Deadline(), D(2024, 7, 7));
    EXPECT_TRUE(Demand().Number.isEmpty());
    EXPECT_FALSE(Demand().WithCompensation);
    struct TCase {
        std::function<void(TDebtLetterOptions&)> Change;
        const char* Message;
    };
    // An empty message means the options are valid, so 1 and 90 days are the inclusive limits,
    // with 0 and 91 just outside. A number made only of spaces counts as missing.
    const std::vector<TCase> cases{
        {[](auto& o) { o.DocumentDate = {}; }, "Podaj datę dokumentu."},
        {[](auto& o) { o.InterestDate = {}; }, "Podaj dzień, do którego liczyć odsetki."},
        {[](auto& o) { o.PaymentDays = 0; }, "Termin zapłaty: od 1 do 90 dni."},
        {[](auto& o) { o.PaymentDays = 91; }, "Termin zapłaty: od 1 do 90 dni."},
        {[](auto& o) { o.PaymentDays = 1; }, ""},
        {[](auto& o) { o.PaymentDays = 90; }, ""},
        {[](auto& o) { o.Number = S("  "); }, "Podaj numer noty odsetkowej."},
        {[](auto& o) { o.InterestKind = ikStatutory; },
         "Rekompensata przysługuje tylko w transakcjach handlowych - wybierz odsetki handlowe."},
    };
    // Each case changes a new copy of the default note, so no error leaks into the next one. The
    // last case also depends on that default having compensation on, as statutory interest is
    // refused in combination with it.
    for (const TCase& c : cases) {
        TDebtLetterOptions o = note;
        c.Change(o);
        EXPECT_EQ(o.Validate(), S(c.Message));
    }
    TDebtLetterOptions noNumber = Note();
    noNumber.Number.clear();
    // The invoice list is empty, yet the message is about the number, so the options are checked
    // before the invoices are looked at.
    EXPECT_EQ(Failure(noNumber, {}), S("Podaj numer noty odsetkowej."));
}

TEST(DebtLetter, Selection)
{
    // An invoice due on the document day itself is not overdue yet. Due one day earlier, as in the
    // next case, it qualifies with 1 day of interest.
    EXPECT_EQ(Failure(Demand(), {Invoice("A", "100", kDay)}),
              S("Dłużnik sp. z o.o. nie ma należności po terminie na dzień 2024.06.30."));
    const TDebtLetter oneDay = Build(Demand(), {Invoice("A", "100", kDay.addDays(-1))});
    ASSERT_EQ(oneDay.Items.size(), 1);
    EXPECT_EQ(oneDay.Items[0].Interest.Days, 1);
    // Paid late in full: never in a demand, in a note.
    const TDebtInvoice late = Paid("B", "100", D(2024, 5, 31), {{D(2024, 6, 10), M("100")}});
    EXPECT_EQ(Failure(Demand(), {late}), S("Dłużnik sp. z o.o. nie ma należności po terminie na dzień 2024.06.30."));
    const TDebtLetter note = Build(Note(), {late});
    ASSERT_EQ(note.Items.size(), 1);
    EXPECT_EQ(note.Items[0].PaidDate, D(2024, 6, 10));
    EXPECT_EQ(note.Items[0].Outstanding, Money());
    // Due on 31 May and paid on 10 June: interest runs from 1 to 10 June, so the day of payment is
    // counted.
    EXPECT_EQ(note.Items[0].Interest.Days, 10);
    // PaidFrom cuts an earlier late payment.
    TDebtLetterOptions from = Note();
    from.PaidFrom = D(2024, 1, 1);
    const TDebtInvoice december = Paid("C", "100", D(2023, 12, 1), {{D(2023, 12, 20), M("100")}});
    // The payment of 20 December 2023 lies before PaidFrom, which leaves the note with no invoice.
    // The message for a note also mentions invoices paid late, while the one for a demand does
    // not.
    EXPECT_EQ(Failure(from, {december}), S("Dłużnik sp. z o.o. nie ma należności po terminie na dzień 2024.06.30 ani "
                                           "faktur zapłaconych po terminie."));
    // An invalid due date can never be past, so such an invoice is left out instead of raising an
    // error of its own.
    TDebtInvoice undated = Invoice("D", "100", {});
    EXPECT_EQ(Failure(Demand(), {undated}), S("Dłużnik sp. z o.o. nie ma należności po terminie na dzień 2024.06.30."));
}

TEST(DebtLetter, Currencies)
{
    // A letter has one currency. PLN wins although the EUR invoice comes first, codes match
    // regardless of case, and the skipped invoice is counted in a warning.
    const TDebtLetter mixed =
        Build(Demand(), {Invoice("E", "100", D(2024, 6, 1), "EUR"), Invoice("P", "100", D(2024, 6, 1), "pln")});
    EXPECT_EQ(mixed.CurrencyCode, S("PLN"));
    ASSERT_EQ(mixed.Items.size(), 1);
    EXPECT_EQ(mixed.Warnings, QStringList{S("Pominięto faktury w innej walucie niż PLN: 1.")});
    TDebtLetterOptions withCompensation = Note();
    withCompensation.WithCompensation = true;
    // With no PLN invoice the letter takes the invoice's own currency, in upper case. Compensation
    // then stays at zero with a warning, and the letter is still built.
    const TDebtLetter euro = Build(withCompensation, {Invoice("E", "100", D(2024, 6, 1), "eur")});
    EXPECT_EQ(euro.CurrencyCode, S("EUR"));
    EXPECT_EQ(euro.CompensationTotal(), Money());
    EXPECT_EQ(euro.Warnings, QStringList{S("Rekompensata liczona tylko dla faktur w PLN.")});
}

TEST(DebtLetter, Compensation)
{
    TDebtLetterOptions note = DefaultDebtLetterOptions(dlkInterestNote, kDay);
    std::vector<QDate> asked;
    // The amounts sit on the edges of the compensation bands: 5000.00 still gives 40 EUR, 5000.01
    // already gives 70, and 50000.00 already gives 100. Items stay in the order given, not sorted
    // by due date.
    const TDebtLetter letter = Build(note,
                                     {Invoice("A", "5000.00", D(2024, 3, 31)), Invoice("B", "5000.01", D(2024, 3, 15)),
                                      Invoice("C", "50000.00", D(2024, 3, 15))},
                                     Rate(4.3, &asked));
    ASSERT_EQ(letter.Items.size(), 3);
    // The rate is asked for the first day of the month in which interest starts. Due on 31 March,
    // interest starts on 1 April, so 1 April is asked; due on 15 March, it starts on 16 March, so
    // 1 March is asked.
    EXPECT_EQ(asked.front(), D(2024, 4, 1));
    EXPECT_EQ(asked[1], D(2024, 3, 1));
    EXPECT_EQ(letter.Items[0].CompensationEur, 40);
    // 40 EUR × 4.3 = 172, and for the third invoice 100 EUR × 4.3 = 430.
    EXPECT_EQ(letter.Items[0].Compensation, M("172"));
    EXPECT_EQ(letter.Items[1].CompensationEur, 70);
    EXPECT_EQ(letter.Items[2].CompensationEur, 100);
    EXPECT_EQ(letter.Items[2].Compensation, M("430"));

    TDebtInvoice charged = Invoice("D", "100", D(2024, 6, 1));
    // Compensation charged by an earlier note is not charged again. It is left at zero without a
    // warning, as nothing went wrong.
    charged.CompensationCharged = true;
    EXPECT_TRUE(Build(note, {charged}).Warnings.isEmpty());
    EXPECT_EQ(Build(note, {charged}).Items[0].Compensation, Money());

    // With an empty rate function the note is still built, and each affected invoice gets its own
    // warning. Both name 2024.06.01 because interest on both starts in June.
    const TDebtLetter noRate = Build(note, {Invoice("E", "100", D(2024, 6, 1)), Invoice("F", "100", D(2024, 6, 2))}, {});
    EXPECT_EQ(noRate.Warnings, (QStringList{S("Faktura E: rekompensata pominięta - brak kursu euro NBP sprzed 2024.06.01."),
                                            S("Faktura F: rekompensata pominięta - brak kursu euro NBP sprzed 2024.06.01.")}));
    // When the source itself fails, its error text is added in brackets at the end of the warning.
    const auto failing = [](const QDate&, double&, QDate&, QString& error) {
        error = S("brak tabeli");
        return false;
    };
    EXPECT_EQ(Build(note, {Invoice("E", "100", D(2024, 6, 1))}, failing).Warnings.front(),
              S("Faktura E: rekompensata pominięta - brak kursu euro NBP sprzed 2024.06.01 (brak tabeli)."));
}

TEST(DebtLetter, NotesAlreadyIssued)
{
    TDebtInvoice noted = Invoice("A", "100", D(2024, 5, 1));
    noted.NotedUntil = kDay;
    noted.CompensationCharged = true;
    // The earlier note reaches the same day as the new one, so no interest is left to charge and
    // the builder refuses to make an empty note.
    EXPECT_EQ(Failure(DefaultDebtLetterOptions(dlkInterestNote, kDay), {noted}),
              S("Dłużnik sp. z o.o.: brak nowych odsetek - wcześniejsze noty obejmują odsetki do dnia 2024.06.30."));
    noted.NotedUntil = D(2024, 6, 20);
    const TDebtLetter letter = Build(Note(), {noted});
    // Interest continues on the day after the earlier note ends, 21 June, and not on 2 May, the
    // day after the due date. No day is charged twice.
    EXPECT_EQ(letter.Items[0].Interest.Periods.front().DateFrom, D(2024, 6, 21));
}

TEST(DebtLetter, InterestErrorNamesTheInvoice)
{
    // Both invoices start interest before 2016. The error stops the build at the first one in list
    // order, although OLD/2 has the earlier due date.
    EXPECT_EQ(Failure(Demand(), {Invoice("OLD/1", "100", D(2015, 12, 1)), Invoice("OLD/2", "100", D(2015, 11, 1))}),
              S("Faktura OLD/1: Odsetki za okres przed 01.01.2016 nie są obliczane (inne zasady)."));
}

TEST(DebtLetter, TotalsCaptionAndSummary)
{
    TDebtLetterOptions demand = Demand();
    demand.WithCompensation = true;
    const TDebtInvoices invoices{Invoice("A", "1000", D(2024, 6, 20))};
    const TDebtLetter d = Build(demand, invoices);
    // A demand asks for the principal as well, while the total of a note, checked below, holds
    // only interest and compensation.
    EXPECT_EQ(d.Total(), d.OutstandingTotal() + d.InterestTotal() + d.CompensationTotal());
    EXPECT_EQ(d.Caption(), S("Wezwanie do zapłaty"));
    TDebtLetterOptions noteOptions = DefaultDebtLetterOptions(dlkInterestNote, kDay);
    const TDebtLetter n = Build(noteOptions, invoices);
    EXPECT_EQ(n.Total(), n.InterestTotal() + n.CompensationTotal());
    EXPECT_EQ(n.Caption(), S("Nota odsetkowa nr NO/1/2024"));
    // The interest is taken from the letter itself so that the text does not depend on the
    // built-in reference rates. The compensation is fixed: 40 EUR × 4.3 = 172.
    EXPECT_EQ(n.Summary(), S("Nota odsetkowa nr NO/1/2024: faktury 1, należność 1 000,00 PLN, odsetki do 2024.06.30: ")
                               + FormatAmount(n.InterestTotal()) + S(" PLN, rekompensata 172,00 PLN."));
}

TEST(DebtLetterPrint, Demand)
{
    TDebtLetterOptions options = Demand();
    options.Place = S(" Kraków ");
    TDebtLetter letter = Build(options, {Invoice("A", "1000", D(2024, 6, 20))});
    // Parties and warnings are replaced after the build, since the printout reads them from the
    // letter alone.
    letter.Creditor = Party("Firma", "5261040828", "", "00-001 Warszawa");
    letter.Debtor = Party("Dłużnik");
    letter.Warnings = {S("pierwsza"), S("druga")};
    const TPrintDocument doc = DebtLetterToPrintDocument(letter);
    EXPECT_EQ(doc.Title, S("Wezwanie do zapłaty"));
    EXPECT_EQ(doc.Subtitle, S("Kraków, dnia 2024.06.30"));
    EXPECT_FALSE(doc.Landscape);
    ASSERT_EQ(doc.Sections.size(), 1);
    const TPrintSection& s = doc.Sections[0];
    EXPECT_EQ(s.Title, S("Należności po terminie"));
    // Empty fields give no pair: the debtor has only a name and so closes the list at index 3. The
    // address leaves out the empty first line.
    ASSERT_EQ(s.Pairs.size(), 4);
    EXPECT_EQ(s.Pairs[1].Caption, S("Adres"));
    EXPECT_EQ(s.Pairs[1].Value, S("00-001 Warszawa"));
    EXPECT_EQ(s.Pairs[3].Caption, S("Dłużnik"));
    EXPECT_EQ(s.Columns[7].Caption, S("Odsetki do 2024.06.30"));
    EXPECT_EQ(s.Rows[0].Cells[0], S("1"));
    EXPECT_EQ(s.Totals[0].Cells[1], S("Razem PLN"));
    // Only the first 40 characters are compared, which covers the amount and the currency and ends
    // just inside the bracket.
    EXPECT_TRUE(s.Notes.startsWith(S("Wzywamy do zapłaty kwoty 1 000,00 PLN (należność główna) wraz z odsetkami")
                                   .left(40)));
    EXPECT_TRUE(s.Notes.contains(S(". Wpłaty należy dokonać do dnia 2024.07.07 na rachunek bankowy nr 61 1090 1014.")));
    EXPECT_TRUE(s.Notes.contains(S("\r\nUwaga: pierwsza\r\nUwaga: druga\r\n\r\n\r\n")));
    EXPECT_TRUE(s.Notes.endsWith(QString(46, u'.') + S("\r\npodpis wierzyciela")));
    // Without an account the payment sentence ends after the date, and without a place the
    // subtitle starts at "dnia". The pair count stays at 4, so the account is not one of the
    // pairs.
    letter.CreditorAccount.clear();
    letter.Options.Place.clear();
    const TPrintDocument plain = DebtLetterToPrintDocument(letter);
    EXPECT_EQ(plain.Subtitle, S("dnia 2024.06.30"));
    EXPECT_TRUE(plain.Sections[0].Notes.contains(S(". Wpłaty należy dokonać do dnia 2024.07.07.\r\n")));
    EXPECT_EQ(plain.Sections[0].Pairs.size(), 4);
}

TEST(DebtLetterPrint, NoteRowsAndCompensation)
{
    TDebtLetterOptions options = DefaultDebtLetterOptions(dlkInterestNote, kDay);
    const TDebtInvoices invoices{
        Invoice("A", "1000", D(2024, 6, 20)),
        Paid("B", "500", D(2024, 4, 30), {{D(2024, 5, 10), M("500")}}),
    };
    TDebtLetter letter = Build(options, invoices, [](const QDate&, double& r, QDate& day, QString&) {
        r = 4.3123;
        day = D(2024, 3, 29);
        return true;
    });
    // The document needs a name of its own because s refers into it. A reference into a
    // temporary's section list would be left dangling.
    const TPrintDocument document = DebtLetterToPrintDocument(letter);
    const TPrintSection& s = document.Sections[0];
    EXPECT_EQ(s.Title, S("Odsetki za opóźnienie w zapłacie"));
    ASSERT_EQ(s.Rows.size(), 3); // A: one period, no subtotal; B: one period and its paid subtotal
    EXPECT_EQ(s.Rows[0].Cells[0], S("A"));
    EXPECT_FALSE(s.Rows[0].Bold);
    EXPECT_TRUE(s.Rows[2].Bold);
    EXPECT_EQ(s.Rows[2].Cells[3], S("zapłacona 2024.05.10"));
    EXPECT_EQ(s.Rows[2].Cells[4], S("razem"));
    EXPECT_EQ(s.Totals[0].Cells[0], S("Razem odsetki PLN"));
    EXPECT_TRUE(s.Notes.contains(S("\r\nFaktury zapłacone po terminie: 1.")));
    EXPECT_TRUE(s.Notes.contains(S("\r\nNależność główna pozostała do zapłaty: 1 000,00 PLN (nie jest objęta notą).")));
    // 40 × 4.3123 = 172.492, rounded to 172,49. Invoice B was paid late and earns compensation
    // too, so the closing sentence asks for 2 × 172,49 = 344,98.
    EXPECT_TRUE(s.Notes.contains(S("\r\n  A: 40 EUR × 4,3123 (kurs średni NBP z 2024.03.29) = 172,49 PLN")));
    EXPECT_TRUE(s.Notes.contains(S(" oraz 344,98 PLN rekompensaty. Termin zapłaty: 2024.07.07 na rachunek bankowy nr ")));
    EXPECT_EQ(FormatEurRate(4.3123), S("4,3123"));
    // The rate is always written with four decimals, padded with zeros.
    EXPECT_EQ(FormatEurRate(4.3), S("4,3000"));

    // All paid: no principal line.
    const TDebtLetter paid = Build(DefaultDebtLetterOptions(dlkInterestNote, kDay), {invoices[1]});
    EXPECT_FALSE(DebtLetterToPrintDocument(paid).Sections[0].Notes.contains(S("Należność główna")));
}

} // namespace
} // namespace vendaro::test
