/*
 * Checks the rules of recurring invoices in memory, with no database: when a template issues,
 * which period each issue covers, how periods turn into text and back, and what makes a template
 * valid. Most tests start from Monthly(), change the fields of interest and compare the schedule's
 * static functions with tables of worked dates. The last group goes the other way and derives a
 * whole template from an existing invoice made by Source(). One test sets the clock, because the
 * first date then depends on today.
 */
#include "base/Clock.h"
#include "sales/invoices/Invoice.h"
#include "sales/recurring/RecurringInvoice.h"
#include "support/Raised.h"

#include <gtest/gtest.h>

namespace vendaro {
namespace {

using S = TRecurringSchedule;

QString U(const char* text) { return QString::fromUtf8(text); }

// A template that passes Validate(), so a test can break one field at a time. PeriodMode and
// SaleDate keep their defaults, and the tests below expect those to mean the current period. The
// id 7 is there to be found again in the occurrences.
TRecurringTemplate Monthly(const QDate& first, int issueDay)
{
    TRecurringTemplate t;
    t.Id = 7;
    t.Name = U("Najem");
    t.SourceInvoiceId = 1;
    t.Cycle = rcMonth;
    t.Months = 1;
    t.IssueDay = issueDay;
    t.PaymentDays = 14;
    t.FirstDate = first;
    t.LastDate = S::NoEndDate();
    t.Active = true;
    return t;
}

// Every date is worked out from the first month and the issue day, not from the date before it.
// Otherwise 31 January, shortened to 28 February, would go on as 28 March instead of 31 March.
TEST(RecurringScheduleTest, IssueDatesKeepTheDayWithoutDrifting)
{
    struct Case {
        QDate First;
        int Day;
        QList<QDate> Expected;
    };
    // The first issue falls on FirstDate itself even when its day differs from the issue day: with
    // 15 January and day 10 the list runs 15 January, 10 February, 10 March. The last row crosses
    // a year into a leap February, where day 29 exists and is not shortened.
    const Case cases[] = {
        {QDate(2026, 1, 31), 31, {QDate(2026, 1, 31), QDate(2026, 2, 28), QDate(2026, 3, 31), QDate(2026, 4, 30)}},
        {QDate(2026, 1, 15), 10, {QDate(2026, 1, 15), QDate(2026, 2, 10), QDate(2026, 3, 10), QDate(2026, 4, 10)}},
        {QDate(2027, 12, 30), 29, {QDate(2027, 12, 30), QDate(2028, 1, 29), QDate(2028, 2, 29), QDate(2028, 3, 29)}},
    };
    for (const Case& c : cases) {
        const TRecurringTemplate t = Monthly(c.First, c.Day);
        const TRecurringOccurrences list = S::FirstOccurrences(t, 4);
        ASSERT_EQ(list.size(), 4);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(list[i].IssueDate, c.Expected[i]) << i;
            EXPECT_EQ(list[i].Index, i);
            EXPECT_EQ(list[i].TemplateId, 7);
        }
    }
}

TEST(RecurringScheduleTest, MonthArithmeticCrossesYearsBothWays)
{
    EXPECT_EQ(S::MonthStart(QDate(2026, 1, 20), -1), QDate(2025, 12, 1));
    // Going back 13 months from January 2026 passes two year ends: one month back is December
    // 2025, twelve more make December 2024. Plain division of a negative month number would round
    // the wrong way here.
    EXPECT_EQ(S::MonthStart(QDate(2026, 1, 20), -13), QDate(2024, 12, 1));
    EXPECT_EQ(S::MonthStart(QDate(2026, 11, 5), 2), QDate(2027, 1, 1));
    EXPECT_EQ(S::MonthStart(QDate(2026, 12, 5), 0), QDate(2026, 12, 1));
    EXPECT_EQ(S::MonthEnd(QDate(2028, 2, 3)), QDate(2028, 2, 29));
}

TEST(RecurringScheduleTest, PeriodsAndTheirTexts)
{
    struct Case {
        TRecurringCycle Cycle;
        int Months;
        TRecurringPeriodMode Mode;
        QDate Issue;
        QDate From, To;
        const char* Text;
    };
    // Quarters follow the calendar, so an issue on 10 May covers April to June, not May to July. A
    // free interval instead starts at the month of issue: two months from December 2026 end in
    // January 2027. The previous mode moves the period back by one whole interval, so 5 January
    // 2026 gives November and December 2025.
    const Case cases[] = {
        {rcQuarter, 3, rpmPrevious, QDate(2026, 1, 10), QDate(2025, 10, 1), QDate(2025, 12, 31), "IV kwartał 2025"},
        {rcQuarter, 3, rpmCurrent, QDate(2026, 5, 10), QDate(2026, 4, 1), QDate(2026, 6, 30), "II kwartał 2026"},
        {rcMonths, 2, rpmCurrent, QDate(2026, 12, 5), QDate(2026, 12, 1), QDate(2027, 1, 31),
         "grudzień 2026 - styczeń 2027"},
        {rcMonths, 2, rpmPrevious, QDate(2026, 1, 5), QDate(2025, 11, 1), QDate(2025, 12, 31),
         "listopad 2025 - grudzień 2025"},
        {rcMonth, 1, rpmPrevious, QDate(2026, 3, 1), QDate(2026, 2, 1), QDate(2026, 2, 28), "luty 2026"},
        {rcYear, 12, rpmPrevious, QDate(2026, 1, 15), QDate(2025, 1, 1), QDate(2025, 12, 31), "rok 2025"},
    };
    for (const Case& c : cases) {
        // The first date is the issue date of the case, so occurrence 0 below must arrive at the
        // same period as the direct call to PeriodOf.
        TRecurringTemplate t = Monthly(c.Issue, c.Issue.day());
        t.Cycle = c.Cycle;
        t.Months = c.Months;
        t.PeriodMode = c.Mode;
        QDate from, to;
        S::PeriodOf(t, c.Issue, from, to);
        EXPECT_EQ(from, c.From) << c.Text;
        EXPECT_EQ(to, c.To) << c.Text;
        EXPECT_EQ(S::PeriodText(t, from, to), U(c.Text));
        const TRecurringOccurrence o = S::OccurrenceAt(t, 0);
        EXPECT_EQ(o.PeriodFrom, c.From);
        EXPECT_EQ(o.PeriodTo, c.To);
    }
}

TEST(RecurringScheduleTest, MonthsOutsideTheRangeAreClampedAndRefused)
{
    struct Case {
        int Months;
        int Interval;
    };
    // Pairs of the entered number and the interval really used. The schedule clamps to 1 - 60 and
    // so can always step forward, while Validate() still refuses the entered number: 61 is
    // scheduled as 60 but cannot be accepted.
    for (const Case c : {Case{0, 1}, Case{61, 60}, Case{-5, 1}, Case{60, 60}}) {
        TRecurringTemplate t = Monthly(QDate(2026, 1, 10), 10);
        t.Cycle = rcMonths;
        t.Months = c.Months;
        EXPECT_EQ(t.IntervalMonths(), c.Interval) << c.Months;
        // MonthStart gives the 1st, so nine days more make the 10th. With an interval of 60 the
        // second issue is 10 January 2031.
        EXPECT_EQ(S::IssueDateAt(t, 1), S::MonthStart(QDate(2026, 1, 10), c.Interval).addDays(9));
        EXPECT_EQ(t.Validate(), c.Months == 60 ? QString() : U("Podaj, co ile miesięcy wystawiać fakturę (1 - 60)."));
    }
    TRecurringTemplate t = Monthly(QDate(2026, 1, 10), 10);
    for (auto [cycle, months] : {std::pair{rcMonth, 1}, std::pair{rcQuarter, 3}, std::pair{rcYear, 12}}) {
        t.Cycle = cycle;
        // Zero would be refused for a free interval. The fixed cycles ignore the field, so it
        // neither changes their interval nor fails the validation.
        t.Months = 0;
        EXPECT_EQ(t.IntervalMonths(), months);
        EXPECT_TRUE(t.Validate().isEmpty());
    }
}

TEST(RecurringScheduleTest, ListsEndOnTheLastDateAndStartAtTheFirst)
{
    TRecurringTemplate t = Monthly(QDate(2026, 1, 10), 10);
    t.LastDate = QDate(2026, 3, 10); // equal to an issue date: in the lists
    EXPECT_EQ(S::FirstOccurrences(t, 100).size(), 3);
    EXPECT_EQ(S::OccurrencesUntil(t, QDate(2030, 1, 1)).size(), 3);
    EXPECT_TRUE(t.HasEnd());
    t.LastDate = QDate(2026, 3, 9); // the day before it: not
    EXPECT_EQ(S::FirstOccurrences(t, 100).size(), 2);
    EXPECT_EQ(S::OccurrencesUntil(t, QDate(2030, 1, 1)).size(), 2);

    t.LastDate = S::NoEndDate();
    EXPECT_FALSE(t.HasEnd());
    EXPECT_TRUE(S::OccurrencesUntil(t, QDate(2026, 1, 9)).isEmpty()); // a day before the first date
    EXPECT_EQ(S::OccurrencesUntil(t, QDate(2026, 2, 10)).size(), 2);
    // 74 years of 12 months make 888. The asked limit of 2300 has no effect, because the schedule
    // stops at NoEndDate() first.
    EXPECT_EQ(S::OccurrencesUntil(t, QDate(2300, 1, 1)).size(), 888); // Jan 2026 .. Dec 2099
    EXPECT_EQ(S::FirstOccurrences(t, 5000).size(), 888);
    // An unset last date is treated as no end by the schedule, although Validate() asks the user
    // for one.
    t.LastDate = QDate();
    EXPECT_FALSE(t.HasEnd());
    EXPECT_EQ(S::FirstOccurrences(t, 5000).size(), 888);

    TRecurringTemplate early = t; // every month from 1950: capped at 1200
    // 1950 to 2099 would give 1800 monthly issues, so here the limit is MaxOccurrences and not the
    // end date. Both ways of listing have to respect it.
    early.FirstDate = QDate(1950, 1, 1);
    EXPECT_EQ(S::FirstOccurrences(early, 5000).size(), S::MaxOccurrences);
    EXPECT_EQ(S::OccurrencesUntil(early, S::NoEndDate()).size(), S::MaxOccurrences);

    // With no first date there is nothing to count from, so the lists are empty rather than
    // starting at some default day.
    t.FirstDate = QDate();
    EXPECT_TRUE(S::FirstOccurrences(t, 10).isEmpty());
    EXPECT_TRUE(S::OccurrencesUntil(t, QDate(2030, 1, 1)).isEmpty());
}

TEST(RecurringScheduleTest, TokensInAnyCase)
{
    TRecurringTemplate t = Monthly(QDate(2026, 11, 1), 1);
    const TRecurringOccurrence o = S::OccurrenceAt(t, 0);
    struct Case {
        const char* Text;
        const char* Expected;
    };
    // Tokens match in any letter case and, for the month and the quarter, with or without Polish
    // letters. An unknown token stays in the text as typed. The dates of {od} and {do} are the
    // bounds of the period, so an issue on 1 November gives 1 and 30 November.
    const Case cases[] = {
        {"{MIESIAC} {rok}", "listopad 2026"},
        {"{Miesiąc} {ROK}", "listopad 2026"},
        {"{MIESIĄC}", "listopad"},
        {"{od} - {DO}", "2026.11.01 - 2026.11.30"},
        {"Abonament za {okres}", "Abonament za listopad 2026"},
        {"{kwartal} / {KWARTAŁ} kwartał", "IV / IV kwartał"},
        {"bez tokenów {inne}", "bez tokenów {inne}"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(S::ApplyTokens(U(c.Text), t, o), U(c.Expected)) << c.Text;
}

TEST(RecurringScheduleTest, WrittenPeriodsBecomeTokens)
{
    struct Case {
        const char* Name;
        const char* Expected;
    };
    // Only a full month or quarter name followed by a four-digit year becomes a token, in any
    // letter case and with extra spaces between. The later rows guard the edges: a two-digit year,
    // a fifth digit, a Roman numeral that merely ends in IV, and the year 2100 all leave the text
    // as it was. Several periods in one name are each replaced.
    const Case cases[] = {
        {"Najem iii kwartal 2026", "Najem {okres}"},
        {"Obsługa IV kwartał 2026", "Obsługa {okres}"},
        {"Abonament za listopad 2026", "Abonament za {okres}"},
        {"PAŹDZIERNIK 2026", "{okres}"},
        {"Serwis za Październik  1999 i grudzień 2026", "Serwis za {okres} i {okres}"},
        {"listopad 26", "listopad 26"},
        {"Q4 2026", "Q4 2026"},
        {"listopad 20261", "listopad 20261"},
        {"XIV kwartał 2026", "XIV kwartał 2026"},
        {"maj 2100", "maj 2100"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(S::TokenizePeriods(U(c.Name)), U(c.Expected)) << c.Name;
}

TEST(RecurringScheduleTest, CodesTextsAndNames)
{
    // These numbers are what the database stores, so changing one would give existing templates
    // another meaning.
    EXPECT_EQ(S::CycleCode(rcMonths), 4);
    EXPECT_EQ(S::CycleFromCode(3), rcYear);
    EXPECT_EQ(S::PeriodModeFromCode(2), rpmPrevious);
    EXPECT_EQ(S::SaleDateFromCode(1), rsdPeriodEnd);
    // Reading an unknown code raises an error, because guessing a cycle would issue invoices on
    // wrong dates.
    EXPECT_EQ(test::Raised<ERecurringInvoiceError>([] { S::CycleFromCode(5); }),
              U("Nieznany cykl faktury cyklicznej: 5."));
    EXPECT_EQ(test::Raised<ERecurringInvoiceError>([] { S::PeriodModeFromCode(0); }),
              U("Nieznany okres faktury cyklicznej: 0."));
    EXPECT_EQ(test::Raised<ERecurringInvoiceError>([] { S::SaleDateFromCode(3); }),
              U("Nieznany rodzaj daty sprzedaży faktury cyklicznej: 3."));
    EXPECT_EQ(S::CycleText(rcQuarter), U("co kwartał"));
    // The text functions do the opposite and fall back to a default text for an unknown value,
    // since they only feed the display.
    EXPECT_EQ(S::CycleText(TRecurringCycle(9)), U("co miesiąc"));
    EXPECT_EQ(S::PeriodModeText(TRecurringPeriodMode(9)), U("bieżący okres (z góry)"));
    EXPECT_EQ(S::SaleDateText(rsdIssueDate), U("data wystawienia"));
    EXPECT_EQ(S::SaleDateText(TRecurringSaleDate(9)), U("ostatni dzień okresu"));
    EXPECT_EQ(S::MonthName(10), U("październik"));
    EXPECT_EQ(S::MonthName(13), QString());
    // The argument is a month, not a quarter: month 9 lies in the third quarter. Numbers outside
    // the year give an empty text.
    EXPECT_EQ(S::QuarterName(9), U("III"));
    EXPECT_EQ(S::QuarterName(0), QString());

    TRecurringLineNames names;
    AddLineName(names, {2, U("B")});
    // A second name for the same line number does not win: the lookup below still returns the
    // first one.
    AddLineName(names, {2, U("C")});
    QString name = U("x");
    EXPECT_TRUE(FindLineName(names, 2, name));
    EXPECT_EQ(name, U("B"));
    EXPECT_FALSE(FindLineName(names, 1, name));
    EXPECT_TRUE(name.isEmpty());
}

TEST(RecurringScheduleTest, DescribeAndValidate)
{
    TRecurringTemplate t = Monthly(QDate(2026, 1, 10), 10);
    EXPECT_EQ(t.Describe(), U("co miesiąc, 10. dnia, bieżący okres (z góry)"));
    t.Cycle = rcMonths;
    t.Months = 2;
    t.IssueDay = 31;
    t.PeriodMode = rpmPrevious;
    // The number of months is shown for a free interval, while the fixed cycles have a text of
    // their own, as in the description above.
    EXPECT_EQ(t.Describe(), U("co 2 mies., 31. dnia, poprzedni okres (z dołu)"));

    struct Case {
        std::function<void(TRecurringTemplate&)> Change;
        const char* Message;
    };
    // Each change breaks the valid template in one way, and an empty message means it must still
    // pass. The name is measured after trimming, so 100 letters with spaces around them are
    // accepted and 101 letters are not.
    const Case cases[] = {
        {[](TRecurringTemplate& x) { x.Name = U("   "); }, "Podaj nazwę szablonu faktury cyklicznej."},
        {[](TRecurringTemplate& x) { x.Name = QString(101, u'a'); }, "Nazwa szablonu może mieć najwyżej 100 znaków."},
        {[](TRecurringTemplate& x) { x.Name = U("  ") + QString(100, u'a') + U(" "); }, ""},
        {[](TRecurringTemplate& x) { x.SourceInvoiceId = 0; },
         "Wybierz fakturę wzorcową (wystawioną fakturę, którą program będzie kopiował)."},
        {[](TRecurringTemplate& x) { x.IssueDay = 32; },
         "Podaj dzień wystawienia (1 - 31; 31 - ostatni dzień miesiąca)."},
        {[](TRecurringTemplate& x) { x.PaymentDays = 366; },
         "Termin płatności podaje się w dniach od wystawienia (0 - 365)."},
        {[](TRecurringTemplate& x) { x.FirstDate = QDate(); }, "Podaj datę pierwszego wystawienia."},
        {[](TRecurringTemplate& x) { x.LastDate = QDate(); },
         "Podaj datę ostatniego wystawienia albo zaznacz „bez końca”."},
        {[](TRecurringTemplate& x) { x.LastDate = QDate(2026, 1, 9); },
         "Data ostatniego wystawienia jest wcześniejsza niż pierwszego."},
        {[](TRecurringTemplate& x) { x.LastDate = QDate(2100, 1, 1); },
         "Data ostatniego wystawienia - najpóźniej 2099-12-31 (bez końca)."},
        {[](TRecurringTemplate& x) {
             x.LineNames = {{1, QString(512, u'a')}, {4, QString(513, u'a')}, {2, QString(600, u'a')}};
         },
         "Nazwa pozycji 4 może mieć najwyżej 512 znaków."},
        // The first broken rule wins.
        {[](TRecurringTemplate& x) {
             // Both the name and the day are wrong here. The message shows that the name is
             // checked first, so the order of the checks is part of what the user sees.
             x.Name.clear();
             x.IssueDay = 0;
         },
         "Podaj nazwę szablonu faktury cyklicznej."},
    };
    for (const Case& c : cases) {
        // A fresh template for each case, so that one broken field does not carry over into the
        // next.
        TRecurringTemplate x = Monthly(QDate(2026, 1, 10), 10);
        c.Change(x);
        EXPECT_EQ(x.Validate(), U(c.Message)) << c.Message;
    }
}

// An issued invoice with four kinds of lines: a line of the state before a correction, one with a
// blank name and two whose names contain a written period. The buyer name is padded to show the
// trimming. Tests address the two named lines as Lines[2] and Lines[3], so the order matters.
TInvoice Source(const QDate& issue, const QDate& sale)
{
    TInvoice inv = NewInvoice(3, ikVat, issue);
    inv.Id = 41;
    inv.Number = U("FV/1/2026");
    inv.IssueDate = issue;
    inv.SaleDate = sale;
    TInvoiceParty buyer;
    buyer.Name = U("  ABC sp. z o.o. ");
    inv.SetParty(ipkBuyer, buyer);
    TInvoiceLine before;
    before.LineNo = 1;
    before.Before = true;
    before.Name = U("Stan przed");
    TInvoiceLine blank;
    blank.LineNo = 2;
    blank.Name = U("   ");
    TInvoiceLine first;
    first.LineNo = 3;
    first.Name = U("Abonament - listopad 2026");
    TInvoiceLine second;
    second.LineNo = 4;
    second.Name = U(" Serwis IV kwartał 2026 ");
    inv.Lines = {before, blank, first, second};
    return inv;
}

TEST(RecurringTemplateFromInvoiceTest, NameDaysAndLines)
{
    const TRecurringTemplate t = TRecurringTemplate::FromSourceInvoice(Source(QDate(2026, 11, 5), QDate(2026, 11, 5)));
    // The name joins the trimmed buyer name and the first line that has one, without its period:
    // "Abonament - listopad 2026" becomes "Abonament - {okres}", and then the token and the dash
    // left at the end are dropped.
    EXPECT_EQ(t.Name, U("ABC sp. z o.o. - Abonament"));
    EXPECT_EQ(t.CompanyId, 3);
    EXPECT_EQ(t.SourceInvoiceId, 41);
    EXPECT_EQ(t.Cycle, rcMonth);
    EXPECT_EQ(t.Months, 1);
    EXPECT_EQ(t.IssueDay, 5);
    EXPECT_EQ(t.PeriodMode, rpmCurrent);
    EXPECT_EQ(t.SaleDate, rsdIssueDate);
    EXPECT_EQ(t.PaymentDays, 14);
    // The source invoice already covers November, so the template starts one month later on the
    // same day.
    EXPECT_EQ(t.FirstDate, QDate(2026, 12, 5));
    EXPECT_EQ(t.LastDate, S::NoEndDate());
    EXPECT_TRUE(t.Active);
    EXPECT_FALSE(t.SendKsef || t.SendEmail);
    EXPECT_TRUE(t.Notes.isEmpty());
    // Four lines give three names: the line of the state before is left out, while the blank one
    // stays, with line number 2. Blank names are dropped only when the template is saved.
    ASSERT_EQ(t.LineNames.size(), 3);
    EXPECT_EQ(t.LineNames[0].LineNo, 2);
    EXPECT_EQ(t.LineNames[1].Name, U("Abonament - {okres}"));
    // Only the period is replaced. The outer spaces remain, unlike in the template name, where
    // they are trimmed.
    EXPECT_EQ(t.LineNames[2].Name, U(" Serwis {okres} "));
    EXPECT_TRUE(t.Validate().isEmpty());
}

TEST(RecurringTemplateFromInvoiceTest, SaleDateRulesAndMonthEnds)
{
    struct Case {
        QDate Issue, Sale;
        TRecurringSaleDate SaleDate;
        TRecurringPeriodMode Mode;
        int Day;
        QDate First;
    };
    // A sale date on the last day of a month means the end of the period: of the previous one if
    // that month precedes the issue, otherwise of the current one. Any other date, or none, means
    // the issue date. On 31 January both readings fit and the month end wins. Day 31 is kept as
    // the issue day even though the first date is shortened to 28 February.
    const Case cases[] = {
        {QDate(2026, 11, 5), QDate(2026, 10, 31), rsdPeriodEnd, rpmPrevious, 5, QDate(2026, 12, 5)},
        {QDate(2026, 11, 5), QDate(2026, 11, 30), rsdPeriodEnd, rpmCurrent, 5, QDate(2026, 12, 5)},
        {QDate(2026, 11, 5), QDate(2026, 11, 5), rsdIssueDate, rpmCurrent, 5, QDate(2026, 12, 5)},
        {QDate(2026, 11, 5), QDate(), rsdIssueDate, rpmCurrent, 5, QDate(2026, 12, 5)},
        {QDate(2026, 1, 31), QDate(2026, 1, 31), rsdPeriodEnd, rpmCurrent, 31, QDate(2026, 2, 28)},
        {QDate(2026, 12, 31), QDate(2026, 11, 30), rsdPeriodEnd, rpmPrevious, 31, QDate(2027, 1, 31)},
    };
    for (const Case& c : cases) {
        const TRecurringTemplate t = TRecurringTemplate::FromSourceInvoice(Source(c.Issue, c.Sale));
        EXPECT_EQ(t.SaleDate, c.SaleDate) << c.Sale.toString().toStdString();
        EXPECT_EQ(t.PeriodMode, c.Mode) << c.Sale.toString().toStdString();
        EXPECT_EQ(t.IssueDay, c.Day);
        EXPECT_EQ(t.FirstDate, c.First);
    }
}

TEST(RecurringTemplateFromInvoiceTest, PaymentDaysAndNames)
{
    struct Case {
        QDate Due;
        int Days;
    };
    // Days are counted from the issue date and kept within 0 - 365, the range Validate() accepts:
    // a due date four days before the issue gives 0, one 400 days after gives 365, and 12 November
    // gives 7.
    for (const Case c : {Case{QDate(2026, 11, 1), 0}, Case{QDate(2026, 11, 5).addDays(400), 365},
                         Case{QDate(2026, 11, 12), 7}}) {
        TInvoice inv = Source(QDate(2026, 11, 5), QDate(2026, 11, 5));
        // The first term has no date. It must be passed over, so that the days come from the
        // second one.
        inv.PaymentTerms = {TInvoicePaymentTerm{}, TInvoicePaymentTerm{c.Due, 0, {}, {}}};
        EXPECT_EQ(TRecurringTemplate::FromSourceInvoice(inv).PaymentDays, c.Days);
    }

    TInvoice noBuyer = Source(QDate(2026, 11, 5), QDate());
    noBuyer.Parties.clear();
    noBuyer.Lines[2].Name = U("– listopad 2026, ");
    // This line would give a usable name, "Czynsz", but it comes second. The fallback goes
    // straight from the first named line to the invoice number and does not try further lines.
    noBuyer.Lines[3].Name = U("Czynsz – LISTOPAD 2026 -");
    // The first named line cleans to nothing: no buyer, no name, the number.
    EXPECT_EQ(TRecurringTemplate::FromSourceInvoice(noBuyer).Name, U("Faktura FV/1/2026"));
    // A token already present in the source name is removed like a written period, in any letter
    // case, together with the dashes around it.
    noBuyer.Lines[2].Name = U("Czynsz – {OKRES} -");
    EXPECT_EQ(TRecurringTemplate::FromSourceInvoice(noBuyer).Name, U("Czynsz"));
    noBuyer.Lines = {};
    // A buyer with an empty name has to behave like no buyer at all, with no stray separator in
    // front of the name.
    noBuyer.SetParty(ipkBuyer, TInvoiceParty{});
    EXPECT_EQ(TRecurringTemplate::FromSourceInvoice(noBuyer).Name, U("Faktura FV/1/2026"));

    TInvoice longName = Source(QDate(2026, 11, 5), QDate());
    longName.Lines[2].Name = QString(150, u'x');
    // The buyer name and 150 letters exceed the limit, so the result is cut to 100 characters, the
    // longest name Validate() lets through.
    EXPECT_EQ(TRecurringTemplate::FromSourceInvoice(longName).Name.size(), 100);

    // Without an issue date: day 1, default terms, first issue today.
    Clock::SetFixed(QDateTime(QDate(2026, 6, 17), QTime(9, 0)));
    // The sale date is a month end and there is a due date, yet neither can be used: both are
    // judged against the issue date, which is missing.
    TInvoice undated = Source(QDate(), QDate(2026, 6, 30));
    undated.PaymentTerms = {TInvoicePaymentTerm{QDate(2026, 7, 1), 0, {}, {}}};
    const TRecurringTemplate t = TRecurringTemplate::FromSourceInvoice(undated);
    // The clock is shared by the whole test program, so it is put back as soon as the template
    // exists. Left fixed, it would give later tests the wrong day.
    Clock::Reset();
    EXPECT_EQ(t.IssueDay, 1);
    // The due date of 1 July is 14 days after the fixed day by coincidence; 14 is the default used
    // when there is no issue date to count from.
    EXPECT_EQ(t.PaymentDays, 14);
    EXPECT_EQ(t.SaleDate, rsdIssueDate);
    // Today is taken as it is, although the issue day is 1: as elsewhere, the first date need not
    // match the issue day, which applies from the second issue on.
    EXPECT_EQ(t.FirstDate, QDate(2026, 6, 17));
}

} // namespace
} // namespace vendaro
