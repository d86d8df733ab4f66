/*
 * Checks how recurring invoice templates are stored, versioned, listed and deleted, against the
 * test database. Most tests build a valid template, change a field or two, pass it through Save
 * and compare what Load, List or History gives back with the object and the raw tables. Issue
 * history is inserted by SQL, so a test can choose which periods were issued and with which
 * invoice. The source invoice FSourceId comes from the fixture and is what valid templates point
 * to. Refused operations are checked twice, by the exact message and by the state left behind.
 */
#include "sales/recurring/RecurringTestSupport.h"

namespace vendaro::test {
namespace {

class RecurringRepositoryTest : public RecurringDbTest {
protected:
    TRecurringTemplate Template(const char* name = "Abonament")
    {
        TRecurringTemplate t;
        t.Name = S(name);
        t.SourceInvoiceId = FSourceId;
        t.Cycle = rcMonth;
        t.Months = 1;
        t.IssueDay = 10;
        t.PeriodMode = rpmCurrent;
        t.SaleDate = rsdPeriodEnd;
        t.PaymentDays = 14;
        t.FirstDate = QDate(2026, 1, 10);
        t.LastDate = TRecurringSchedule::NoEndDate();
        t.Active = true;
        t.Notes = S("  uwagi  ");
        t.LineNames = {{1, S("Usługa za {okres}")}, {2, S("   ")}, {3, S(" Dopłata ")}};
        return t;
    }
    // Save writes the id, version and audit fields into the object it is given, so the filled copy
    // is returned. The padded user name lets callers check that it is stored trimmed.
    TRecurringTemplate Saved(TRecurringTemplate t)
    {
        Recurring().Save(t, S(" anna "));
        return t;
    }
    // Inserts one issue record without going through the repository. The planned date is used
    // twice, at midnight as the plan and at 08:30 as the moment of issue. An invoiceId of 0 is
    // written as NULL, which stands for a period recorded without an invoice.
    void AddHistory(int templateId, const char* from, const char* to, const char* planned, int invoiceId)
    {
        Conn().ExecDirect(S("INSERT INTO faktura_cykliczna_wystawienie (id_faktura_cykliczna, okres_od, okres_do, "
                            "data_planowana, id_faktura, wystawil, data_wystawienia) VALUES (%1, '%2 00:00:00.000', "
                            "'%3 00:00:00.000', '%4 00:00:00.000', %5, 'jan', '%4 08:30:00.000')")
                              .arg(templateId)
                              .arg(S(from), S(to), S(planned))
                              .arg(invoiceId ? QString::number(invoiceId) : S("NULL")));
    }

};

TEST_F(RecurringRepositoryTest, NewTemplateComesBackWhole)
{
    const TRecurringTemplate t = Saved(Template());
    EXPECT_GT(t.Id, 0);
    EXPECT_EQ(t.Version, 0);
    EXPECT_EQ(t.CompanyId, FCompanyId);
    EXPECT_EQ(t.CreatedBy, S("anna"));
    EXPECT_EQ(t.ModifiedBy, t.CreatedBy);
    EXPECT_EQ(t.CreatedAt, t.ModifiedAt);
    // Exact equality needs a clock that stands still between the save and this line; a running
    // clock would make the check flicker.
    EXPECT_EQ(t.ModifiedAt, Clock::Now());

    const TRecurringTemplate back = Recurring().Load(t.Id);
    EXPECT_EQ(back.Name, S("Abonament"));
    EXPECT_EQ(back.SourceInvoiceId, FSourceId);
    EXPECT_EQ(back.IssueDay, 10);
    EXPECT_EQ(back.SaleDate, rsdPeriodEnd);
    EXPECT_EQ(back.FirstDate, QDate(2026, 1, 10));
    EXPECT_EQ(back.LastDate, TRecurringSchedule::NoEndDate());
    EXPECT_EQ(back.Notes, S("uwagi"));
    EXPECT_TRUE(back.Active);
    EXPECT_EQ(back.Version, 0);
    EXPECT_EQ(back.CreatedAt, t.CreatedAt);
    EXPECT_EQ(back.ModifiedBy, S("anna"));
    // Blank line names are not stored; the others keep their spaces.
    ASSERT_EQ(back.LineNames.size(), 2);
    EXPECT_EQ(back.LineNames[0].LineNo, 1);
    EXPECT_EQ(back.LineNames[1].Name, S(" Dopłata "));
    EXPECT_EQ(Text(Conn(), S("SELECT data_pierwszego FROM faktura_cykliczna")), S("2026-01-10 00:00:00.000"));

    TRecurringTemplate none;
    // The name is filled in beforehand to prove that a failed FindById clears its output instead
    // of leaving old values in it.
    none.Name = S("x");
    EXPECT_FALSE(Recurring().FindById(t.Id + 1, none));
    EXPECT_TRUE(none.Name.isEmpty());
    EXPECT_EQ(Raised<ERecurringInvoiceError>([&] { Recurring().Load(t.Id + 1); }),
              S("Szablon faktury cyklicznej %1 nie istnieje w tej firmie.").arg(t.Id + 1));
    EXPECT_EQ(Raised<EArgumentNilError>([] { TRecurringInvoiceRepository nil(nullptr); }),
              S("Faktury cykliczne wymagają repozytorium faktur firmy."));
}

TEST_F(RecurringRepositoryTest, StaleVersionRaisesTheConflictAndChangesNothing)
{
    TRecurringTemplate first = Saved(Template());
    // Both copies carry version 0. The save of the first raises the stored version to 1, so the
    // second no longer matches and has to be refused.
    TRecurringTemplate stale = first;
    first.Name = S("Abonament zmieniony");
    Recurring().Save(first, S("ewa"));
    EXPECT_EQ(first.Version, 1);
    EXPECT_EQ(first.CreatedBy, S("anna"));
    EXPECT_EQ(first.ModifiedBy, S("ewa"));

    stale.Name = S("Nadpisany");
    stale.LineNames = {{5, S("Inna nazwa")}};
    // Snapshot taken before the failing call: a refused save must leave the caller's edits and
    // version alone, so that a window can still show what the user typed.
    const TRecurringTemplate given = stale;
    EXPECT_EQ(Raised<EInvoiceConflict>([&] { Recurring().Save(stale, S("jan")); }),
              S("Szablon faktury cyklicznej został zmieniony w międzyczasie (inne okno lub stanowisko) - zmian nie "
                "zapisano. Wczytaj go ponownie."));
    EXPECT_EQ(stale.Name, given.Name);
    EXPECT_EQ(stale.Version, 0);
    const TRecurringTemplate back = Recurring().Load(first.Id);
    EXPECT_EQ(back.Name, S("Abonament zmieniony"));
    EXPECT_EQ(back.Version, 1);
    ASSERT_EQ(back.LineNames.size(), 2);
    EXPECT_EQ(back.LineNames[0].Name, S("Usługa za {okres}"));
}

TEST_F(RecurringRepositoryTest, CyclesStoreTheirInterval)
{
    TRecurringTemplate t = Template();
    t.Cycle = rcYear;
    // The 7 is meant to be ignored: a yearly cycle has a fixed interval, so Save stores 12 and
    // also writes 12 back into the object.
    t.Months = 7;
    Recurring().Save(t, S("anna"));
    EXPECT_EQ(t.Months, 12);
    EXPECT_EQ(Text(Conn(), S("SELECT co_ile_miesiecy FROM faktura_cykliczna")), S("12"));
    TRecurringTemplate every = Template("Co 7");
    // With rcMonths the interval is the user's own, so the same 7 is kept here. The other two
    // choices differ from those in Template(), which shows they are really read back and not
    // defaulted.
    every.Cycle = rcMonths;
    every.Months = 7;
    every.PeriodMode = rpmPrevious;
    every.SaleDate = rsdIssueDate;
    Recurring().Save(every, S("anna"));
    const TRecurringTemplate back = Recurring().Load(every.Id);
    EXPECT_EQ(back.Cycle, rcMonths);
    EXPECT_EQ(back.Months, 7);
    EXPECT_EQ(back.PeriodMode, rpmPrevious);
    EXPECT_EQ(back.SaleDate, rsdIssueDate);
}

TEST_F(RecurringRepositoryTest, BadTemplatesAndSourcesAreRefusedWithTheirTexts)
{
    const int draft = SavedDraft();
    const int correction = IssuedInvoice();
    // The helper issues ordinary invoices, so the kind and origin are changed directly in the
    // table. Each of these invoices then breaks one rule for a source while still being issued.
    Conn().ExecDirect(S("UPDATE faktura SET rodzaj_faktury = 'KOR', typ_korekty = 3, przyczyna_korekty = 'x' "
                        "WHERE id = %1").arg(correction));
    const int advance = IssuedInvoice();
    Conn().ExecDirect(S("UPDATE faktura SET rodzaj_faktury = 'ZAL' WHERE id = %1").arg(advance));
    const int outside = IssuedInvoice();
    Conn().ExecDirect(S("UPDATE faktura SET spoza_programu = 1 WHERE id = %1").arg(outside));
    const int cancelled = IssuedInvoice();
    Repo().Cancel(cancelled, S("anna"));
    const QString cancelledNumber = Repo().Load(cancelled).Number;

    struct Case {
        int Source;
        const char* Name;
        QString Message;
    };
    const QString kindMessage =
        S("Szablon tworzy się z faktury VAT (także uproszczonej) - nie z korekty ani faktury zaliczkowej.");
    // Each row breaks one rule and expects that rule's message. The draft has no number yet, so
    // the place for it in the text stays empty and two spaces meet; the cancelled invoice keeps
    // its number and shows it.
    const Case cases[] = {
        {FSourceId, "   ", S("Podaj nazwę szablonu faktury cyklicznej.")},
        {FSourceId + 1000, "A", S("Wybierz fakturę wzorcową - wystawioną fakturę firmy.")},
        {correction, "A", kindMessage},
        {advance, "A", kindMessage},
        {draft, "A", S("Faktura wzorcowa  musi być wystawiona (nie robocza ani anulowana).")},
        {cancelled, "A",
         S("Faktura wzorcowa %1 musi być wystawiona (nie robocza ani anulowana).").arg(cancelledNumber)},
        {outside, "A", S("Faktura wzorcowa musi być wystawiona w programie (nie spoza programu).")},
    };
    for (const Case& c : cases) {
        TRecurringTemplate t = Template(c.Name);
        t.SourceInvoiceId = c.Source;
        EXPECT_EQ(Raised<ERecurringInvoiceError>([&] { Recurring().Save(t, S("anna")); }), c.Message) << c.Source;
        // An id of 0 marks a template that was never stored. A refused save has to leave it so, or
        // the next attempt would look like an update of a missing row.
        EXPECT_EQ(t.Id, 0);
    }
    // Both tables are checked because a save writes a header and its line names; neither may
    // remain after a refusal.
    EXPECT_EQ(Count("faktura_cykliczna"), 0);
    EXPECT_EQ(Count("faktura_cykliczna_pozycja"), 0);
    EXPECT_TRUE(Recurring().SourceProblem(FSourceId).isEmpty());
    EXPECT_EQ(Recurring().SourceProblem(0), S("Wybierz fakturę wzorcową - wystawioną fakturę firmy."));

    // Only issued VAT invoices of the program, newest first.
    const TInvoiceListItems sources = Recurring().SourceInvoices();
    // Six invoices exist by now, and the draft, the correction, the advance, the outside one and
    // the cancelled one are all left out of the choice.
    ASSERT_EQ(sources.size(), 1);
    EXPECT_EQ(sources[0].Id, FSourceId);
}

TEST_F(RecurringRepositoryTest, ListCountsIssuedPeriodsAndFindsTheNext)
{
    const TRecurringTemplate t = Saved(Template());
    const int january = IssuedInvoice();
    const int february = IssuedInvoice();
    // Cancelling the invoice reopens its period: February has a history record, yet it must count
    // as not issued.
    Repo().Cancel(february, S("anna"));
    AddHistory(t.Id, "2026-01-01", "2026-01-31", "2026-01-10", january);
    AddHistory(t.Id, "2026-02-01", "2026-02-28", "2026-02-10", february);
    // A period recorded without an invoice counts as issued.
    AddHistory(t.Id, "2026-03-01", "2026-03-31", "2026-03-10", 0);

    // First and last date are both 31 May, so the schedule holds one occurrence. The next would
    // fall on 10 June, after the last date.
    TRecurringTemplate later = Template("Zaległy");
    later.FirstDate = QDate(2026, 5, 31);
    later.LastDate = QDate(2026, 5, 31);
    later = Saved(later);
    AddHistory(later.Id, "2026-05-01", "2026-05-31", "2026-05-31", 0);

    const TRecurringTemplateItems items = Recurring().List();
    ASSERT_EQ(items.size(), 2);
    const TRecurringTemplateItem& item = items[0];
    EXPECT_EQ(item.Template.Id, t.Id);
    EXPECT_EQ(item.Template.LineNames.size(), 2);
    // January and March count, February does not because its invoice is cancelled: three records,
    // two issued periods.
    EXPECT_EQ(item.IssuedCount, 2);
    // Taken from the March record, which has no invoice, so the date comes from the history and
    // not from an invoice.
    EXPECT_EQ(item.LastIssueDate, QDate(2026, 3, 10));
    // The next occurrence is the earliest gap, not the one after the latest issue. Index 0
    // (January) is taken, index 1 (February) is open again, and March being issued does not hide
    // it.
    EXPECT_EQ(item.Next.Index, 1);
    EXPECT_EQ(item.Next.TemplateId, t.Id);
    EXPECT_EQ(item.Next.IssueDate, QDate(2026, 2, 10));
    EXPECT_EQ(item.Next.PeriodFrom, QDate(2026, 2, 1));
    EXPECT_EQ(item.Next.PeriodTo, QDate(2026, 2, 28));
    EXPECT_EQ(item.SourceState, isIssued);
    EXPECT_EQ(item.BuyerName, S("Hurtownia Elektronika Sp. z o.o."));
    EXPECT_EQ(item.TotalNet, M("200"));
    EXPECT_EQ(item.TotalGross, M("246"));
    EXPECT_EQ(item.CurrencyCode, S("PLN"));
    EXPECT_FALSE(item.SourceNumber.isEmpty());
    // Every period of the one-issue template is issued: no next.
    EXPECT_EQ(items[1].IssuedCount, 1);
    EXPECT_FALSE(items[1].Next.IssueDate.isValid());
    // With nothing left to issue, Next stays an empty occurrence. Callers can tell by its invalid
    // issue date or by the template id of 0.
    EXPECT_EQ(items[1].Next.TemplateId, 0);

    const TRecurringHistory history = Recurring().History(t.Id);
    ASSERT_EQ(history.size(), 3);
    EXPECT_EQ(history[0].PeriodFrom, QDate(2026, 3, 1)); // newest period first
    EXPECT_EQ(history[0].InvoiceId, 0);
    EXPECT_TRUE(history[0].InvoiceNumber.isEmpty());
    EXPECT_TRUE(history[0].Counts());
    EXPECT_EQ(history[1].InvoiceId, february);
    EXPECT_EQ(history[1].InvoiceState, isCancelled);
    // The record is still returned with its invoice and state, so the user can see the
    // cancellation; Counts() is what keeps it out of the issued periods.
    EXPECT_FALSE(history[1].Counts());
    EXPECT_EQ(history[2].InvoiceState, isIssued);
    // This is the invoice's own date, 5 March, while the planned date of the record is 10 January.
    // The two are separate and may differ.
    EXPECT_EQ(history[2].InvoiceDate, QDate(2026, 3, 5));
    EXPECT_EQ(history[2].TotalGross, M("246"));
    EXPECT_EQ(history[2].IssuedBy, S("jan"));
    EXPECT_EQ(history[2].IssuedAt, QDateTime(QDate(2026, 1, 10), QTime(8, 30)));
    // Template id 0 asks for the history of all the company's templates: three records of the
    // first and one of the second.
    EXPECT_EQ(Recurring().History(0).size(), 4);

    const TRecurringIssuedPeriods issued(Recurring().History(0));
    // A period is looked up by template and first day together. January is issued for the first
    // template only, and February is free because its record points to a cancelled invoice.
    EXPECT_TRUE(issued.IsPeriodIssued(t.Id, QDate(2026, 1, 1)));
    EXPECT_FALSE(issued.IsPeriodIssued(t.Id, QDate(2026, 2, 1)));
    EXPECT_FALSE(issued.IsPeriodIssued(later.Id, QDate(2026, 1, 1)));
}

TEST_F(RecurringRepositoryTest, CancelledSourceStaysListed)
{
    const TRecurringTemplate t = Saved(Template());
    Repo().Cancel(FSourceId, S("anna"));
    const TRecurringTemplateItems items = Recurring().List();
    ASSERT_EQ(items.size(), 1);
    // A template whose source was cancelled after saving must not vanish from the list. It is
    // shown with that state and still gets its next date, here the first date because no period
    // was issued.
    EXPECT_EQ(items[0].SourceState, isCancelled);
    EXPECT_EQ(items[0].Next.IssueDate, QDate(2026, 1, 10));
    EXPECT_EQ(items[0].IssuedCount, 0);
}

TEST_F(RecurringRepositoryTest, DeleteKeepsTheInvoicesAndPauseRaisesTheVersion)
{
    const TRecurringTemplate t = Saved(Template());
    const TRecurringTemplate kept = Saved(Template("Drugi"));
    const int invoice = IssuedInvoice();
    AddHistory(t.Id, "2026-01-01", "2026-01-31", "2026-01-10", invoice);
    AddHistory(kept.Id, "2026-01-01", "2026-01-31", "2026-01-10", 0);

    // Moves the fixed clock on, so that a modification time left over from the first save would
    // not equal Now() below.
    Clock::Advance(60000);
    Recurring().SetActive(t.Id, false, S(" ewa "));
    const TRecurringTemplate paused = Recurring().Load(t.Id);
    EXPECT_FALSE(paused.Active);
    // Pausing counts as a change: an editor that still holds version 0 will get the conflict on
    // saving instead of silently switching the template back on.
    EXPECT_EQ(paused.Version, 1);
    EXPECT_EQ(paused.ModifiedBy, S("ewa"));
    EXPECT_EQ(paused.ModifiedAt, Clock::Now());
    EXPECT_EQ(paused.Name, t.Name);

    Recurring().Delete(t.Id);
    TRecurringTemplate gone;
    EXPECT_FALSE(Recurring().FindById(t.Id, gone));
    EXPECT_EQ(Text(Conn(), S("SELECT COUNT(*) FROM faktura WHERE id = %1").arg(invoice)), S("1"));
    // One history record and two line names remain, all belonging to the kept template. The
    // deleted one took its own along, but not the invoice that its record pointed to.
    EXPECT_EQ(Count("faktura_cykliczna_wystawienie"), 1);
    EXPECT_EQ(Count("faktura_cykliczna_pozycja"), 2);
    EXPECT_EQ(Raised<ERecurringInvoiceError>([&] { Recurring().Delete(t.Id); }),
              S("Szablon faktury cyklicznej %1 nie istnieje w tej firmie.").arg(t.Id));
}

TEST_F(RecurringRepositoryTest, AnotherCompanysTemplateIsNotFound)
{
    const TRecurringTemplate t = Saved(Template());
    const int other = AddCompany(Conn(), "Inna firma", "5252248481");
    // The company is given to the invoice repository, and the recurring repository built on it
    // works within that company. Both share the same connection and tables here.
    TInvoiceRepository otherInvoices(&Conn(), other);
    TRecurringInvoiceRepository otherRecurring(&otherInvoices);
    const QString notFound = S("Szablon faktury cyklicznej %1 nie istnieje w tej firmie.").arg(t.Id);
    // Another company's template gives the same message as one that does not exist, so the caller
    // does not learn that the id is taken.
    EXPECT_EQ(Raised<ERecurringInvoiceError>([&] { otherRecurring.SetActive(t.Id, false, S("jan")); }), notFound);
    EXPECT_EQ(Raised<ERecurringInvoiceError>([&] { otherRecurring.Delete(t.Id); }), notFound);
    EXPECT_TRUE(otherRecurring.List().isEmpty());
    EXPECT_TRUE(otherRecurring.History(0).isEmpty());
    TRecurringTemplate changed = t;
    changed.Name = S("Cudzy");
    // Its source is not an invoice of the other company either.
    EXPECT_EQ(Raised<ERecurringInvoiceError>([&] { otherRecurring.Save(changed, S("jan")); }),
              S("Wybierz fakturę wzorcową - wystawioną fakturę firmy."));
    // The row is still there and active, so neither the refused pause nor the refused delete
    // touched it.
    EXPECT_TRUE(Recurring().Load(t.Id).Active);
}

TEST_F(RecurringRepositoryTest, StoredCodeOutsideItsEnumerationRaisesItsMessage)
{
    const TRecurringTemplate t = Saved(Template());
    // SQLite does not enforce CHECK constraints while this is on, which allows a code outside the
    // enumeration to be written and the reading side to be tested.
    Conn().ExecDirect(S("PRAGMA ignore_check_constraints = ON"));
    struct Case {
        const char* Column;
        const char* Message;
    };
    const Case cases[] = {
        {"cykl", "Nieznany cykl faktury cyklicznej: 9."},
        {"okres_faktury", "Nieznany okres faktury cyklicznej: 9."},
        {"data_sprzedazy", "Nieznany rodzaj daty sprzedaży faktury cyklicznej: 9."},
    };
    for (const Case& c : cases) {
        // Sets all three columns back to a valid code first, so that only the column of the
        // current case is wrong and its message is the one raised.
        Conn().ExecDirect(S("UPDATE faktura_cykliczna SET cykl = 1, okres_faktury = 1, data_sprzedazy = 1"));
        Conn().ExecDirect(S("UPDATE faktura_cykliczna SET %1 = 9").arg(S(c.Column)));
        // One bad row makes the whole list fail with the message; it is neither skipped nor read
        // as some default.
        EXPECT_EQ(Raised<ERecurringInvoiceError>([&] { Recurring().List(); }), S(c.Message));
        EXPECT_EQ(Raised<ERecurringInvoiceError>([&] { Recurring().Load(t.Id); }), S(c.Message));
    }
    Conn().ExecDirect(S("PRAGMA ignore_check_constraints = OFF"));
}

} // namespace
} // namespace vendaro::test
