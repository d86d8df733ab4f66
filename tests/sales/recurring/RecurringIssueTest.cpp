/*
 * Runs recurring invoice templates along their whole path against a test database: a saved
 * template yields due items, a due item is issued as an invoice, and a history row links the two.
 * Template supplies default settings and Saved stores them, so a test changes just the setting it
 * is about. DueList hands out copies, and several tests change the stored data between listing and
 * Issue to check that Issue looks at the stored state again. Counts of invoices and history rows
 * around a call show whether a refusal left anything behind.
 */
#include "sales/recurring/RecurringTestSupport.h"
#include "sales/invoices/InvoiceXmlTestSupport.h"

namespace vendaro::test {
namespace {

class RecurringIssueTest : public RecurringDbTest {
protected:
    // The defaults give one item a month on the 10th, starting 10 March 2026 and with no end, each
    // covering its own calendar month. A sourceId of 0 falls back to the issued invoice the
    // fixture made in SetUp.
    TRecurringTemplate Template(const char* name = "Abonament", int sourceId = 0)
    {
        TRecurringTemplate t;
        t.Name = S(name);
        t.SourceInvoiceId = sourceId ? sourceId : FSourceId;
        t.Cycle = rcMonth;
        t.Months = 1;
        t.IssueDay = 10;
        t.PeriodMode = rpmCurrent;
        t.SaleDate = rsdPeriodEnd;
        t.PaymentDays = 14;
        t.FirstDate = QDate(2026, 3, 10);
        t.LastDate = TRecurringSchedule::NoEndDate();
        t.Active = true;
        return t;
    }
    // Takes the template by value so that what Save writes into it, above all the Id, comes back
    // in the returned copy while the caller's template stays as it was.
    TRecurringTemplate Saved(TRecurringTemplate t)
    {
        Recurring().Save(t, S("anna"));
        return t;
    }
    int Invoices() { return Count("faktura"); }
    int HistoryRows() { return Count("faktura_cykliczna_wystawienie"); }
};

// Nothing has been issued since March, so 10 June finds four items: 10 March, April, May and June.
// The asked day itself counts, which is why 9 June finds three. DueCount must agree with the
// length of the list.
TEST_F(RecurringIssueTest, MissedMonthsAreDueOldestFirstEachWithItsPeriod)
{
    const TRecurringTemplate t = Saved(Template());
    const TRecurringDueItems due = Recurring().DueList(QDate(2026, 6, 10));
    ASSERT_EQ(due.size(), 4);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(due[i].Template.Id, t.Id);
        EXPECT_EQ(due[i].Occurrence.IssueDate, QDate(2026, 3 + i, 10));
        EXPECT_EQ(due[i].Occurrence.PeriodFrom, QDate(2026, 3 + i, 1));
        // The last day of the month comes from the first day of the next one: for i = 1, 1 April
        // becomes 1 May and then 30 April, so the varying month lengths need no table.
        EXPECT_EQ(due[i].Occurrence.PeriodTo, QDate(2026, 3 + i, 1).addMonths(1).addDays(-1));
        EXPECT_EQ(due[i].TotalGross, M("246.00"));
        EXPECT_EQ(due[i].BuyerName, S("Hurtownia Elektronika Sp. z o.o."));
    }
    EXPECT_EQ(Recurring().DueList(QDate(2026, 6, 9)).size(), 3);
    EXPECT_EQ(TRecurringInvoiceRepository::DueCount(&Conn(), FCompanyId, QDate(2026, 6, 10)), 4);
}

// The three templates share one issue day, so only the tie-breaks decide. "Alfa" and "alfa" are
// equal without case, and the lower Id, the one saved first, wins. "beta" has the lowest Id of all
// yet comes last, so the name outranks the Id.
TEST_F(RecurringIssueTest, EqualDaysAreOrderedByNameRegardlessOfCaseThenById)
{
    const int beta = Saved(Template("beta")).Id;
    const int upper = Saved(Template("Alfa")).Id;
    const int lower = Saved(Template("alfa")).Id;
    const TRecurringDueItems due = Recurring().DueList(QDate(2026, 3, 10));
    ASSERT_EQ(due.size(), 3);
    EXPECT_EQ(due[0].Template.Id, upper);
    EXPECT_EQ(due[1].Template.Id, lower);
    EXPECT_EQ(due[2].Template.Id, beta);
}

// Follows one item from the list into the stored invoice and its history row, then offers the same
// item a second time.
TEST_F(RecurringIssueTest, IssuingStoresInvoiceHistoryAndLink)
{
    const TRecurringTemplate t = Saved(Template());
    const TRecurringDueItems due = Recurring().DueList(QDate(2026, 3, 10));
    ASSERT_EQ(due.size(), 1);
    // The spaces around the user name must be gone from both the invoice and the history row,
    // which are checked for plain "jan" below.
    const TRecurringIssueResult r = Recurring().Issue(due[0], S("  jan "));
    ASSERT_TRUE(r.Success) << r.Message.toStdString();
    EXPECT_EQ(r.TemplateId, t.Id);
    EXPECT_EQ(r.TemplateName, S("Abonament"));
    EXPECT_EQ(r.Message, S("Wystawiono fakturę ") + r.InvoiceNumber + S("."));
    const TInvoice issued = Repo().Load(r.InvoiceId);
    EXPECT_EQ(issued.State, isIssued);
    EXPECT_EQ(issued.IssueDate, QDate(2026, 3, 10));
    EXPECT_EQ(issued.IssuedBy, S("jan"));
    EXPECT_EQ(issued.Notes, S("Faktura cykliczna „Abonament” - marzec 2026."));
    const TRecurringHistory h = Recurring().History(t.Id);
    ASSERT_EQ(h.size(), 1);
    EXPECT_EQ(h[0].InvoiceId, r.InvoiceId);
    EXPECT_EQ(h[0].PlannedDate, QDate(2026, 3, 10));
    EXPECT_EQ(h[0].IssuedBy, S("jan"));
    EXPECT_TRUE(Recurring().DueList(QDate(2026, 3, 10)).isEmpty());

    // The same item again names the period and the first invoice; nothing more is stored.
    const int invoices = Invoices();
    // due[0] is now out of date, since DueList no longer returns it. Issue has to find the period
    // in the stored history itself, or a list left open on screen could bill March twice.
    const TRecurringIssueResult again = Recurring().Issue(due[0], S("jan"));
    EXPECT_FALSE(again.Success);
    EXPECT_EQ(again.InvoiceId, 0);
    EXPECT_EQ(again.Message,
              S("Faktura za okres marzec 2026 została już wystawiona (") + r.InvoiceNumber + S(")."));
    EXPECT_EQ(Invoices(), invoices);
    EXPECT_EQ(HistoryRows(), 1);
}

// A cancelled invoice frees its period. Issuing again must reuse the place of the old history row:
// the count stays at 1 and the row points at the second invoice.
TEST_F(RecurringIssueTest, PeriodOfCancelledInvoiceIsDueAgainAndItsRowReplaced)
{
    Saved(Template());
    const TRecurringDueItems due = Recurring().DueList(QDate(2026, 3, 10));
    const TRecurringIssueResult first = Recurring().Issue(due[0], S("jan"));
    ASSERT_TRUE(first.Success);
    Repo().Cancel(first.InvoiceId, S("jan"));
    const TRecurringDueItems again = Recurring().DueList(QDate(2026, 3, 10));
    ASSERT_EQ(again.size(), 1);
    const TRecurringIssueResult second = Recurring().Issue(again[0], S("jan"));
    ASSERT_TRUE(second.Success) << second.Message.toStdString();
    EXPECT_EQ(HistoryRows(), 1);
    // The query has no WHERE because exactly one row is expected, as the count just above
    // confirms.
    EXPECT_EQ(Text(Conn(), S("SELECT id_faktura FROM faktura_cykliczna_wystawienie")).toInt(), second.InvoiceId);
}

// Two separate reasons for an empty list: the template is paused, or the invoice it copies has
// been cancelled.
TEST_F(RecurringIssueTest, PausedTemplatesAndCancelledSourcesGiveNothing)
{
    const TRecurringTemplate t = Saved(Template());
    const TRecurringDueItems listed = Recurring().DueList(QDate(2026, 3, 10));
    ASSERT_EQ(listed.size(), 1);
    Recurring().SetActive(t.Id, false, S("anna"));
    EXPECT_TRUE(Recurring().DueList(QDate(2026, 3, 10)).isEmpty());
    // The listed copy was taken while the template was active and still says so. The refusal
    // therefore has to come from the stored template.
    const TRecurringIssueResult r = Recurring().Issue(listed[0], S("jan"));
    EXPECT_FALSE(r.Success);
    EXPECT_EQ(r.Message, S("Szablon jest wstrzymany."));
    EXPECT_EQ(HistoryRows(), 0);

    // The template is made active again first, so that the empty list below can come only from the
    // cancelled source.
    Recurring().SetActive(t.Id, true, S("anna"));
    Repo().Cancel(FSourceId, S("anna"));
    EXPECT_TRUE(Recurring().DueList(QDate(2026, 3, 10)).isEmpty());
    EXPECT_EQ(TRecurringInvoiceRepository::DueCount(&Conn(), FCompanyId, QDate(2026, 3, 10)), 0);
}

// With the end on 30 April the items are 10 March and 10 April. The next would be 10 May, past the
// end, so asking as late as September adds nothing.
TEST_F(RecurringIssueTest, LastDateEndsTheItems)
{
    TRecurringTemplate t = Template();
    t.LastDate = QDate(2026, 4, 30);
    Saved(t);
    const TRecurringDueItems due = Recurring().DueList(QDate(2026, 9, 10));
    ASSERT_EQ(due.size(), 2);
    EXPECT_EQ(due.last().Occurrence.IssueDate, QDate(2026, 4, 10));
}

// Settings are read from the stored template at issue, but the dates stay those of the listed
// item. Moving IssueDay to 20 therefore leaves the invoice on 10 March, while the new payment
// days, sale date rule and line name all apply.
TEST_F(RecurringIssueTest, TemplateChangedAfterListingIssuesWithStoredSettingsAndListedDates)
{
    TRecurringTemplate t = Saved(Template());
    const TRecurringDueItems due = Recurring().DueList(QDate(2026, 3, 10));
    t.PaymentDays = 30;
    t.SaleDate = rsdIssueDate;
    t.IssueDay = 20;
    t.LineNames = {{1, S("Abonament {okres}")}};
    Recurring().Save(t, S("anna"));
    const TRecurringIssueResult r = Recurring().Issue(due[0], S("jan"));
    ASSERT_TRUE(r.Success) << r.Message.toStdString();
    const TInvoice inv = Repo().Load(r.InvoiceId);
    EXPECT_EQ(inv.IssueDate, QDate(2026, 3, 10));
    EXPECT_EQ(inv.SaleDate, QDate(2026, 3, 10));
    ASSERT_EQ(inv.PaymentTerms.size(), 1);
    // Thirty stored days, not the 14 listed, counted from the issue date: 10 March plus 30 days is
    // 9 April.
    EXPECT_EQ(inv.PaymentTerms[0].DueDate, QDate(2026, 4, 9));
    EXPECT_EQ(inv.Lines[0].Name, S("Abonament marzec 2026"));
}

// The source decides which kind of date the copy gets. A source with a period yields the period of
// the occurrence and no sale date; a source without one yields a sale date by the template's rule
// and no period.
TEST_F(RecurringIssueTest, BuildInvoiceTakesPeriodOrSaleDateByTheSource)
{
    TInvoice periodSource = Draft();
    periodSource.PeriodFrom = QDate(2026, 2, 1);
    periodSource.PeriodTo = QDate(2026, 2, 28);
    periodSource.SaleDate = QDate();
    const TRecurringTemplate withPeriod = Saved(Template("Okres", IssuedInvoice(periodSource)));
    const TRecurringTemplate plain = Saved(Template("Bez okresu"));
    // Occurrences are counted from 0, so index 1 is April. Both templates have the same schedule,
    // which lets one occurrence serve them both.
    const TRecurringOccurrence o = TRecurringSchedule::OccurrenceAt(plain, 1);

    const TInvoice a = Recurring().BuildInvoice(withPeriod, o);
    EXPECT_EQ(a.PeriodFrom, QDate(2026, 4, 1));
    EXPECT_EQ(a.PeriodTo, QDate(2026, 4, 30));
    EXPECT_FALSE(a.SaleDate.isValid());

    struct {
        TRecurringSaleDate Rule;
        QDate Expected;
    } cases[] = {{rsdPeriodEnd, QDate(2026, 4, 30)}, {rsdIssueDate, QDate(2026, 4, 10)}};
    for (const auto& c : cases) {
        TRecurringTemplate t = plain;
        t.SaleDate = c.Rule;
        const TInvoice b = Recurring().BuildInvoice(t, o);
        EXPECT_EQ(b.SaleDate, c.Expected);
        EXPECT_FALSE(b.PeriodFrom.isValid());
        // The result is a new draft that has not been stored: no Id, no number and no seller yet,
        // but with the buyer taken over from the source.
        EXPECT_EQ(b.Id, 0);
        EXPECT_EQ(b.State, isDraft);
        EXPECT_TRUE(b.Number.isEmpty());
        EXPECT_FALSE(b.HasParty(ipkSeller));
        EXPECT_TRUE(b.HasParty(ipkBuyer));
    }
}

// Zero payment days means due on the issue day, but only if the source had a payment term to copy.
// The source's own date, 19 March, is not kept: the term becomes 10 March. A source without terms
// gives an invoice without terms.
TEST_F(RecurringIssueTest, PaymentDaysZeroKeepsATermOnlyWhenTheSourceHadOne)
{
    TInvoice withTerm = Draft();
    TInvoicePaymentTerm term;
    term.DueDate = QDate(2026, 3, 19);
    withTerm.PaymentTerms.append(term);
    const int termSource = IssuedInvoice(withTerm);
    struct {
        int Source;
        int Terms;
    } cases[] = {{termSource, 1}, {FSourceId, 0}};
    for (const auto& c : cases) {
        TRecurringTemplate t = Template("T", c.Source);
        t.PaymentDays = 0;
        // The template is not saved here; OccurrenceAt and BuildInvoice work from the object they
        // are given.
        const TRecurringOccurrence o = TRecurringSchedule::OccurrenceAt(t, 0);
        const TInvoice inv = Recurring().BuildInvoice(t, o);
        ASSERT_EQ(inv.PaymentTerms.size(), c.Terms);
        if (c.Terms) {
            EXPECT_EQ(inv.PaymentTerms[0].DueDate, QDate(2026, 3, 10));
        }
    }
}

TEST_F(RecurringIssueTest, LineNamesFromTheTemplateOrTheSourceAndBeforeLinesDropped)
{
    TInvoice source = Draft();
    source.Lines.append(SaleLine(2, "Serwis {miesiac}", 1, 50));
    source.Lines.append(SaleLine(3, "Wsparcie", 1, 10));
    TInvoiceLine before = SaleLine(3, "Stara pozycja", 1, 10);
    before.Before = true;
    source.Lines.append(before);
    // Only corrections store lines as before; a draft holds one to show it is left out.
    TRecurringTemplate t = Template("T", SavedDraft(source));
    t.LineNames = {{1, S("Usługa {okres}")}, {2, S("   ")}};
    const TRecurringOccurrence o = TRecurringSchedule::OccurrenceAt(t, 0);
    // Makes sure the fourth line really was stored with the source, so that the three lines below
    // are the work of BuildInvoice and not of saving.
    ASSERT_EQ(Repo().Load(t.SourceInvoiceId).Lines.size(), 4);
    const TInvoice inv = Recurring().BuildInvoice(t, o);
    ASSERT_EQ(inv.Lines.size(), 3);
    EXPECT_EQ(inv.Lines[0].Name, S("Usługa marzec 2026"));
    EXPECT_EQ(inv.Lines[1].Name, S("Serwis marzec"));
    EXPECT_EQ(inv.Lines[2].Name, S("Wsparcie"));
    for (const TInvoiceLine& l : inv.Lines)
        EXPECT_EQ(l.Id, 0);
}

// The rate of the source, 4.3, must not be carried over to a new invoice. The same due item is
// tried three times: without a lookup, with one that finds nothing, and with one that answers. The
// first two attempts store nothing, so the item can still be issued by the third.
TEST_F(RecurringIssueTest, ForeignCurrencyWithoutRateFailsAndLeavesNothing)
{
    TInvoice eur = Draft();
    eur.CurrencyCode = S("EUR");
    eur.ExchangeRate = 4.3;
    eur.ExchangeRateDate = QDate(2026, 3, 4);
    eur.ExchangeTableNo = S("043/A/NBP/2026");
    Saved(Template("Euro", IssuedInvoice(eur)));
    const int invoices = Invoices();
    const TRecurringDueItems due = Recurring().DueList(QDate(2026, 3, 10));
    ASSERT_EQ(due.size(), 1);

    TRecurringIssueResult r = Recurring().Issue(due[0], S("jan"));
    EXPECT_FALSE(r.Success);
    EXPECT_EQ(r.Message, S("Faktura w walucie EUR - program nie podał kursu waluty; wystaw ją „Kopiuj” na liście "
                           "faktur."));

    QDate asked;
    // Keeps the day it was asked for, to show that the rate is looked up for the planned issue
    // date and not for today.
    Recurring().SetRateLookup([&](const QString&, const QDate& day, TInvoiceRate&, QString&) {
        asked = day;
        return false;
    });
    r = Recurring().Issue(due[0], S("jan"));
    EXPECT_FALSE(r.Success);
    EXPECT_EQ(r.Message, S("Brak kursu EUR dla faktury z 2026-03-10."));
    EXPECT_EQ(asked, QDate(2026, 3, 10));
    EXPECT_EQ(Invoices(), invoices);
    EXPECT_EQ(HistoryRows(), 0);

    // The rate may carry an earlier day than the invoice, here 9 March for 10 March. Rate and
    // table number must reach the stored invoice as given.
    Recurring().SetRateLookup([](const QString&, const QDate&, TInvoiceRate& rate, QString&) {
        rate.Rate = 4.25;
        rate.RateDate = QDate(2026, 3, 9);
        rate.TableNo = S("047/A/NBP/2026");
        return true;
    });
    r = Recurring().Issue(due[0], S("jan"));
    ASSERT_TRUE(r.Success) << r.Message.toStdString();
    const TInvoice inv = Repo().Load(r.InvoiceId);
    EXPECT_DOUBLE_EQ(inv.ExchangeRate, 4.25);
    EXPECT_EQ(inv.ExchangeTableNo, S("047/A/NBP/2026"));
}

// One failing item must not stop the batch. The names put the broken template first, because items
// of one day go by name, so success of the second shows that IssueMany went on.
TEST_F(RecurringIssueTest, FailingValidationLeavesNothingAndIssueManyGoesOn)
{
    const int broken = IssuedInvoice();
    // The line names are emptied by SQL after the invoice was issued. A separate invoice is used,
    // so the fixture's source, which the good template copies, stays intact.
    Conn().ExecDirect(S("UPDATE faktura_wiersz SET nazwa = '' WHERE id_faktura = %1").arg(broken));
    Saved(Template("A zepsuty", broken));
    Saved(Template("B dobry"));
    const int invoices = Invoices();
    const TRecurringDueItems due = Recurring().DueList(QDate(2026, 3, 10));
    ASSERT_EQ(due.size(), 2);
    const TRecurringIssueResults results = Recurring().IssueMany(due, S("jan"));
    ASSERT_EQ(results.size(), 2);
    EXPECT_FALSE(results[0].Success);
    EXPECT_FALSE(results[0].Message.contains(QLatin1Char('\n')));
    EXPECT_FALSE(results[0].Message.isEmpty());
    EXPECT_TRUE(results[1].Success) << results[1].Message.toStdString();
    EXPECT_EQ(TRecurringInvoiceRepository::SucceededCount(results), 1);
    // One more invoice and one history row for two items: the failed one left neither.
    EXPECT_EQ(Invoices(), invoices + 1);
    EXPECT_EQ(HistoryRows(), 1);
}

// The trigger refuses the update that puts the invoice Id into the history row, a step that comes
// after the row has been inserted. The whole issue must then be undone, including that row, and
// the hooks may run only once a later attempt succeeds.
TEST_F(RecurringIssueTest, HooksHearOnlyOfCommittedIssues)
{
    int stateCalls = 0;
    int issuedCalls = 0;
    FillProvider<InvoiceStateHookProvider>(
        [&](TInvoiceRepository&, const TInvoice&, bool, const QString&) { ++stateCalls; });
    // The hooks are set after SetUp has issued the source invoice, so both counters start from
    // zero and count the recurring issues alone.
    FillProvider<InvoiceIssuedHookProvider>(
        [&](TInvoiceRepository&, const TInvoice&, bool, const QString&) { ++issuedCalls; });
    Saved(Template());
    const TRecurringDueItems due = Recurring().DueList(QDate(2026, 3, 10));
    // A failure after the invoice's issue rolls it back: the hooks hear nothing.
    Conn().ExecDirect(S("CREATE TRIGGER stop_link BEFORE UPDATE OF id_faktura ON faktura_cykliczna_wystawienie "
                        "BEGIN SELECT RAISE(ABORT, 'link refused'); END"));
    const TRecurringIssueResult failed = Recurring().Issue(due[0], S("jan"));
    EXPECT_FALSE(failed.Success);
    EXPECT_EQ(stateCalls, 0);
    EXPECT_EQ(issuedCalls, 0);
    EXPECT_EQ(HistoryRows(), 0);
    Conn().ExecDirect(S("DROP TRIGGER stop_link"));
    const TRecurringIssueResult ok = Recurring().Issue(due[0], S("jan"));
    ASSERT_TRUE(ok.Success) << ok.Message.toStdString();
    EXPECT_EQ(stateCalls, 1);
    EXPECT_EQ(issuedCalls, 1);
}

// The count can be asked before there is anything to count: with no connection, with no company
// chosen, or on a database whose tables have not been created. Each case answers 0 and does not
// throw.
TEST_F(RecurringIssueTest, DueCountWithoutConnectionCompanyOrTablesIsZero)
{
    EXPECT_EQ(TRecurringInvoiceRepository::DueCount(nullptr, FCompanyId, QDate(2026, 3, 10)), 0);
    EXPECT_EQ(TRecurringInvoiceRepository::DueCount(&Conn(), 0, QDate(2026, 3, 10)), 0);
    TTempDatabase empty;
    EXPECT_EQ(TRecurringInvoiceRepository::DueCount(&empty.Connection(), 1, QDate(2026, 3, 10)), 0);
}

// Takes the issued invoice through the XML writer and the schema check, so a field that copying
// left out and the schema requires would show up here.
TEST_F(RecurringIssueTest, IssuedRecurringInvoiceWritesAValidFa3File)
{
    Saved(Template());
    const TRecurringIssueResult r = Recurring().Issue(Recurring().DueList(QDate(2026, 3, 10))[0], S("jan"));
    ASSERT_TRUE(r.Success) << r.Message.toStdString();
    const QString xml = FaText(Repo().Load(r.InvoiceId));
    EXPECT_EQ(FaSchemaProblems(xml), QString());
}

} // namespace
} // namespace vendaro::test
