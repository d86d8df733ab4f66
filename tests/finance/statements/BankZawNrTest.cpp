// ZAW-NR deadlines, reminders and white-list texts over stored bank expenses.
#include "base/PolishText.h"
#include "finance/statements/BankZawNr.h"

#include <gtest/gtest.h>

namespace vendaro::test {

namespace {

// Checks what the program says about bank expenses paid to accounts outside the white list,
// working on operations built in memory. Expense makes one stored operation, a test adjusts its
// white-list fields, and the result goes through the column, detail, purchase or reminder
// functions with an explicit "today", so the system clock plays no part. The expected texts are
// compared whole, so a change of wording, date format or punctuation in those functions has to be
// repeated here. The tests share only constants and helpers, so their order does not matter.
Money M(const char* text) { return Money::Parse(QString::fromLatin1(text)); }
// Polish letters take more than one byte in UTF-8, so reading these literals as Latin-1, as M does
// with plain amounts, would break them up.
QString U(const char* text) { return QString::fromUtf8(text); }

// The amount is given as a positive number and stored negated, because an expense is a negative
// operation: "20000" becomes -20000. An invalid booking date stays invalid, while the value date
// falls back to 4 March 2024, which gives the tests an operation with a value date alone. The
// spaces around the counterparty name are deliberate, as the reminder text must come out without
// them.
TStoredBankOperation Expense(const QDate& booked, const char* amount, TBankWhiteListStatus status,
                             const char* currency = "PLN")
{
    TStoredBankOperation o;
    o.Operation.BookingDate = booked;
    o.Operation.ValueDate = booked.isValid() ? booked : QDate(2024, 3, 4);
    o.Operation.Amount = -M(amount);
    o.Operation.CounterpartyName = QStringLiteral(" Dostawca ");
    o.CurrencyCode = QString::fromLatin1(currency);
    o.WhiteList.Status = status;
    return o;
}

// With the seven-day term an expense booked on this day has its deadline on 15 March 2024, the
// date most expected texts rest on.
const QDate kFriday(2024, 3, 8);

// The booking date counts when it is valid: 8 March + 7 days = 15 March. Without one the value
// date takes over: 4 March + 7 = 11 March.
TEST(BankZawNr, DeadlineIsSevenCalendarDaysFromTheEffectiveDate)
{
    EXPECT_EQ(Expense(kFriday, "20000", bwsNotListed).ZawNrDeadline(), QDate(2024, 3, 15));
    EXPECT_EQ(Expense(QDate(), "20000", bwsNotListed).ZawNrDeadline(), QDate(2024, 3, 11));
}

// The deadline day itself still counts as in time. For a payment of 8 March, filing on 15 March
// gives a neutral text and filing on 16 March gives the late warning. Both are viewed from 1
// April, so it is the filing date, not today, that decides.
TEST(BankZawNr, FilingOnTheDeadlineIsInTimeAndADayLaterIsLate)
{
    const struct {
        QDate Filed;
        const char* Column;
        const char* Purchase;
    } cases[] = {
        {QDate(2024, 3, 15), "spoza wykazu - ZAW-NR złożone 15.03.2024",
         "Wyciąg: zapłata 20 000,00 PLN z 08.03.2024 na rachunek spoza białej listy - ZAW-NR złożone 15.03.2024."},
        {QDate(2024, 3, 16), "spoza wykazu - ZAW-NR złożone 16.03.2024 (po terminie)",
         "UWAGA: zapłata 20 000,00 PLN z 08.03.2024 na rachunek spoza białej listy, ZAW-NR złożone po terminie "
         "(16.03.2024) - wydatek w tej części nie jest kosztem (art. 22p ustawy o PIT)."},
    };
    for (const auto& c : cases) {
        TStoredBankOperation o = Expense(kFriday, "20000", bwsNotListed);
        o.WhiteList.ZawNrDate = c.Filed;
        EXPECT_EQ(BankWhiteListColumnText(o, QDate(2024, 4, 1)), U(c.Column));
        EXPECT_EQ(PurchasePaymentsWhiteListText({o}, QDate(2024, 4, 1)), U(c.Purchase));
    }
}

// Urgent means that at most one day is left. Seen from 15 March, bookings of 8, 9 and 10 March
// have deadlines on the 15th, 16th and 17th, so 0, 1 and 2 days remain and the last one is still
// listed as pending but not counted as urgent.
TEST(BankZawNr, RemindersTellTheTermAndCountUrgentOnes)
{
    const QDate today(2024, 3, 15);
    const struct {
        QDate Booked;
        const char* Term;
        int Urgent;
    } cases[] = {
        {QDate(2024, 3, 8), "DZIŚ", 1},
        {QDate(2024, 3, 9), "jutro", 1},
        {QDate(2024, 3, 10), "za 2 dni", 0},
    };
    for (const auto& c : cases) {
        TStoredBankOperation o = Expense(c.Booked, "20000", bwsNotListed);
        o.WhiteList.TaxId = QStringLiteral("5260250995");
        const TBankZawNrReminders r = CollectBankZawNrReminders({o}, today);
        // An ASSERT stops the test here if the list is not as expected, before the text built from
        // it is compared.
        ASSERT_EQ(r.Pending.size(), 1);
        EXPECT_EQ(r.Urgent, c.Urgent);
        EXPECT_EQ(r.Text(today), QStringLiteral("- przelew %1: 20 000,00 PLN, Dostawca (NIP 5260250995) - termin ZAW-NR "
                                                "%2 (%3)")
                                     .arg(FormatDatePl(c.Booked), FormatDatePl(c.Booked.addDays(7)),
                                          U(c.Term)));
    }
}

// One day decides: on 15 March the column still gives the deadline, on 16 March it says that the
// deadline has passed. The reminders then drop the payment, so the column is where an overdue one
// stays visible.
TEST(BankZawNr, OverdueIsNotRemindedButShownInTheColumn)
{
    const TStoredBankOperation o = Expense(kFriday, "20000", bwsNotListed);
    const QDate today(2024, 3, 16);
    EXPECT_TRUE(CollectBankZawNrReminders({o}, today).IsEmpty());
    EXPECT_EQ(BankWhiteListColumnText(o, today), U("SPOZA WYKAZU - termin ZAW-NR minął 15.03.2024"));
    EXPECT_EQ(BankWhiteListColumnText(o, QDate(2024, 3, 15)), U("SPOZA WYKAZU - ZAW-NR do 15.03.2024"));
}

// Three of these operations count as unchecked: 16000 without a tax ID, 100 with the explicit
// unchecked status, and 15000.01 with no status at all. The explicit statuses count whatever the
// amount, as the 100 shows, while an operation with no status must exceed 15000, so exactly 15000
// is left out. Income and reversals are skipped even when marked unchecked.
TEST(BankZawNr, StatusTextJoinsPendingAndUnchecked)
{
    const QDate today(2024, 3, 9);
    TStoredBankOperations unchecked = {Expense(kFriday, "16000", bwsNoTaxId), Expense(kFriday, "100", bwsUnchecked),
                                       Expense(kFriday, "15000.01", bwsNone),
                                       // a never checked foreign expense: only PLN amounts are judged
                                       Expense(kFriday, "90000", bwsNone, "EUR"), Expense(kFriday, "15000", bwsNone)};
    TStoredBankOperation income = Expense(kFriday, "20000", bwsUnchecked);
    income.Operation.Amount = M("20000");
    TStoredBankOperation reversal = Expense(kFriday, "20000", bwsUnchecked);
    reversal.Operation.Reversal = true;
    unchecked << income << reversal;

    TBankZawNrReminders r = CollectBankZawNrReminders(unchecked, today);
    EXPECT_EQ(r.Unchecked, 3);
    EXPECT_EQ(r.StatusText(), U("Wydatki powyżej 15 000 zł do sprawdzenia na białej liście: 3"));
    EXPECT_EQ(r.Text(today), U("- wydatki powyżej 15 000 zł bez sprawdzenia na białej liście: 3 (brak NIP-u odbiorcy "
                               "albo źródła danych) - sprawdź je w oknie „Wyciąg bankowy”"));

    // The later payment is put first on purpose: the reminders must come out by deadline, so 30000
    // of 8 March precedes 20000 of 9 March.
    TStoredBankOperations all = {Expense(QDate(2024, 3, 9), "20000", bwsNotListed),
                                 Expense(kFriday, "30000", bwsNotListed)};
    all += unchecked;
    r = CollectBankZawNrReminders(all, today);
    ASSERT_EQ(r.Pending.size(), 2);
    EXPECT_EQ(r.Pending.first().Operation.Amount, -M("30000"));
    // The unchecked part starts with a small letter when it follows the pending part, and with a
    // capital when it stands alone as above.
    EXPECT_EQ(r.StatusText(), U("ZAW-NR do złożenia: 2 (najbliższy termin 15.03.2024), wydatki powyżej 15 000 zł do "
                                "sprawdzenia na białej liście: 3"));
    // From 9 March to the deadline of 15 March there are 6 days. Lines are separated by CRLF, with
    // none after the last one.
    EXPECT_TRUE(r.Text(today).contains(QStringLiteral("(za 6 dni)\r\n- przelew 09.03.2024")));
    EXPECT_FALSE(r.Text(today).endsWith(QStringLiteral("\r\n")));
}

// The late payment is passed second and is also the later one by date, yet its warning leads and
// turns the opening of the whole text into "UWAGA". The parts share one opening and one full stop
// and are joined by semicolons.
TEST(BankZawNr, PurchasePaymentsPutWarningsFirst)
{
    const QDate today(2024, 4, 1);
    TStoredBankOperation listed = Expense(QDate(2024, 3, 1), "5000", bwsListed);
    TStoredBankOperation late = Expense(kFriday, "20000", bwsNotListed);
    late.WhiteList.ZawNrDate = QDate(2024, 3, 20);
    EXPECT_EQ(PurchasePaymentsWhiteListText({listed, late}, today),
              U("UWAGA: zapłata 20 000,00 PLN z 08.03.2024 na rachunek spoza białej listy, ZAW-NR złożone po terminie "
                "(20.03.2024) - wydatek w tej części nie jest kosztem (art. 22p ustawy o PIT); zapłata 5 000,00 PLN z "
                "01.03.2024 na rachunek z białej listy."));
    // Two equal payments are both written out; nothing merges duplicates.
    EXPECT_EQ(PurchasePaymentsWhiteListText({listed, listed}, today),
              U("Wyciąg: zapłata 5 000,00 PLN z 01.03.2024 na rachunek z białej listy; zapłata 5 000,00 PLN z "
                "01.03.2024 na rachunek z białej listy."));
    // A payment below the limit contributes no text, so a list with nothing else gives an empty
    // string rather than a bare opening.
    EXPECT_EQ(PurchasePaymentsWhiteListText({Expense(kFriday, "100", bwsBelowLimit)}, today), QString());
    TStoredBankOperation unchecked = Expense(kFriday, "20000", bwsUnchecked);
    unchecked.WhiteList.Message = QStringLiteral("Wykaz VAT: brak odpowiedzi");
    EXPECT_EQ(PurchasePaymentsWhiteListText({unchecked}, today),
              U("UWAGA: zapłata 20 000,00 PLN z 08.03.2024 nie została sprawdzona na białej liście (Wykaz VAT: brak "
                "odpowiedzi)."));
}

// The detail text is the check result followed by a sentence on the deadline. The result part is
// the same in both cases below, so just the ending changes when a filing date is entered.
TEST(BankZawNr, DetailTextDescribesTheResultAndTheDeadline)
{
    TStoredBankOperation o = Expense(kFriday, "20000", bwsNotListed);
    o.WhiteList.TaxId = QStringLiteral("5260250995");
    o.WhiteList.Value = M("20000");
    // The date inside the message is passed on as written, while CheckedAt is put into the Polish
    // day format.
    o.WhiteList.Message = QStringLiteral("rachunku nie ma na wykazie z dnia 2024-03-08");
    o.WhiteList.CheckedAt = QDateTime(QDate(2024, 3, 9), QTime(10, 5));
    o.WhiteList.Evidence = QStringLiteral("Plik płaski 2024-03-08 nr 7");
    o.WhiteList.CheckedBy = QStringLiteral("anna");
    const QString result = U("Biała lista: SPOZA WYKAZU, NIP 5260250995, wartość 20 000,00 zł - rachunku nie ma na "
                             "wykazie z dnia 2024-03-08 (sprawdzono 09.03.2024 10:05, Plik płaski 2024-03-08 nr 7, "
                             "anna).");
    EXPECT_EQ(BankWhiteListDetailText(o, QDate(2024, 3, 16)),
              result + U(" Termin ZAW-NR minął 15.03.2024 (nie podlega przywróceniu) - wydatek nie jest kosztem (art. "
                         "22p ustawy o PIT); jeśli jest już w kosztach, zmniejsz koszty w miesiącu zapłaty."));
    // Filed on 12 March, before the deadline of the 15th, so the expense remains a cost even
    // though today is already past the deadline.
    o.WhiteList.ZawNrDate = QDate(2024, 3, 12);
    o.WhiteList.ZawNrBy = QStringLiteral("jan");
    EXPECT_EQ(BankWhiteListDetailText(o, QDate(2024, 3, 16)),
              result + U(" ZAW-NR złożone 12.03.2024 (jan) - wydatek pozostaje kosztem."));

    TStoredBankOperation below = Expense(kFriday, "100", bwsBelowLimit);
    below.WhiteList.Message = QStringLiteral("wartość transakcji 100,00 zł");
    EXPECT_EQ(BankWhiteListDetailText(below, kFriday), U("Biała lista: nie dotyczy - wartość transakcji 100,00 zł."));
    EXPECT_EQ(BankWhiteListDetailText(Expense(kFriday, "15000.01", bwsNone), kFriday),
              U("Biała lista: wydatek powyżej 15 000 zł nie był sprawdzany - „Sprawdź na białej liście”."));
    EXPECT_EQ(BankWhiteListColumnText(Expense(kFriday, "15000.01", bwsNone), kFriday), U("nie sprawdzono"));
    // At exactly 15000 with no check stored there is nothing to tell; one grosz more gives the
    // hint to run the check.
    EXPECT_EQ(BankWhiteListDetailText(Expense(kFriday, "15000", bwsNone), kFriday), QString());
}

} // namespace

} // namespace vendaro::test
