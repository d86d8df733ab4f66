// "Faktura cykliczna", the template editor, on a real SQLite file, offscreen.
#include "ui/framework/AppEditors.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/widgets/AppDateRange.h"
#include "windows/recurring/RecurringTemplateForm.h"
#include "windows/sales/InvoiceWindowTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vendaro::test {
namespace {

// The forms take this day as "today" instead of reading the clock, so with issue day 10 the
// January and February 2026 issues are past and 10 March is next.
const QDate kToday(2026, 3, 5);

// Starts each test with one issued two-line invoice to copy from. The tests open the form on a
// template value, then compare its controls, Template() and, after a save, what the repository
// holds.
class RecurringTemplateFormTest : public InvoiceWindowTest {
protected:
    void SetUp() override
    {
        InvoiceWindowTest::SetUp();
        FRecurring = std::make_unique<TRecurringInvoiceRepository>(FRepository.get());
        TInvoice source = Draft();
        // Draft() already brings one line, so this is the second. Its name ends in a written month
        // for FromInvoice to turn into {okres}.
        source.Lines.append(SaleLine(2, "Abonament marzec 2026", 1, 50));
        FSourceId = IssuedInvoice(source);
    }
    void TearDown() override
    {
        // Goes before the base tear-down because it was built on the raw FRepository pointer.
        FRecurring.reset();
        InvoiceWindowTest::TearDown();
    }

    // A template with a past schedule: from kToday, 10 January and 10 February 2026 are already
    // due. IssueDay moves together with FirstDate so both name the same day of the month.
    TRecurringTemplate Template()
    {
        TRecurringTemplate t = TfrmRecurringTemplate::FromInvoice(FRecurring.get(), FSourceId);
        t.FirstDate = QDate(2026, 1, 10);
        t.IssueDay = 10;
        return t;
    }
    // Works on a copy and returns it after Save, because callers need the Id it was stored under
    // and one compares the Version.
    TRecurringTemplate Saved(TRecurringTemplate t)
    {
        FRecurring->Save(t, S("anna"));
        return t;
    }
    // Position in form.Sources(), which also serves as the index in the source combo; -1 when the
    // invoice is not listed.
    int SourceIndex(const TfrmRecurringTemplate& form, int invoiceId)
    {
        for (int i = 0; i < form.Sources().size(); ++i)
            if (form.Sources()[i].Id == invoiceId)
                return i;
        return -1;
    }

    std::unique_ptr<TRecurringInvoiceRepository> FRecurring;
    int FSourceId = 0;
};

TEST_F(RecurringTemplateFormTest, NewTemplateFromAnInvoiceSavesWithTheWindowsSettings)
{
    // Calls FromInvoice directly, not Template(), to keep the default first date that the
    // 05.04.2026 check below relies on.
    const TRecurringTemplate t = TfrmRecurringTemplate::FromInvoice(FRecurring.get(), FSourceId);
    TfrmRecurringTemplate form(nullptr, FRecurring.get(), t, true, S("jan"), kToday);
    EXPECT_EQ(form.TitleText(), S("Faktura cykliczna"));
    EXPECT_EQ(form.SubtitleText(), S("Nowy szablon"));
    EXPECT_EQ(form.NameEdit()->maxLength(), 100);
    EXPECT_EQ(form.SourceCombo()->currentIndex(), SourceIndex(form, FSourceId));
    EXPECT_EQ(form.CycleCombo()->count(), 4);
    EXPECT_TRUE(form.NoEndCheck()->isChecked());
    EXPECT_FALSE(form.LastDateEdit()->isEnabled());
    EXPECT_FALSE(form.MonthsEdit()->isEnabled());
    EXPECT_EQ(form.CloseButton()->text(), S("Anuluj"));
    // The written month of the second line became the period token.
    ASSERT_EQ(GridRowCount(form.LinesView()), 2);
    // Column 2 holds the name with its token, column 3 the name filled in for the next issue: 5
    // April 2026 gives "kwiecień 2026".
    EXPECT_EQ(GridGetValue(form.LinesView(), 1, 2).toString(), S("Abonament {okres}"));
    EXPECT_EQ(GridGetValue(form.LinesView(), 1, 3).toString(), S("Abonament kwiecień 2026"));
    EXPECT_TRUE(form.ScheduleLabel()->text().startsWith(S("Najbliższe wystawienia: 05.04.2026 (kwiecień 2026)")))
        << form.ScheduleLabel()->text().toStdString();
    EXPECT_EQ(form.ScheduleLabel()->toolTip(), form.ScheduleLabel()->text());

    form.NameEdit()->setText(S("  Abonament roczny "));
    form.PaymentDaysEdit()->SetValue(Money::FromInt(21));
    SaveSnapshot(&form, S("recurring_template"));
    ASSERT_TRUE(form.Save()) << form.StatusText().toStdString();
    EXPECT_GT(form.SavedId(), 0);
    const TRecurringTemplate back = FRecurring->Load(form.SavedId());
    EXPECT_EQ(back.Name, S("Abonament roczny"));
    EXPECT_EQ(back.PaymentDays, 21);
    EXPECT_EQ(back.CreatedBy, S("jan"));
    // The constructor itself throws on a null repository, so no form can exist without one.
    EXPECT_EQ(Raised<EArgumentNilError>([&] { TfrmRecurringTemplate f(nullptr, nullptr, t, true, S("jan"), kToday); }),
              S("Okno szablonu wymaga repozytorium faktur cyklicznych."));
}

// The dates need no source invoice: a first date of 15 April lies after kToday, so the label lists
// three monthly dates and no overdue count.
TEST_F(RecurringTemplateFormTest, WithoutASourceTheScheduleIsStillPreviewed)
{
    TRecurringTemplate t;
    t.FirstDate = QDate(2026, 4, 15);
    t.IssueDay = 15;
    t.Active = true;
    TfrmRecurringTemplate form(nullptr, FRecurring.get(), t, true, S("jan"), kToday);
    EXPECT_EQ(form.SourceCombo()->currentIndex(), -1);
    EXPECT_EQ(GridRowCount(form.LinesView()), 0);
    EXPECT_EQ(form.ScheduleLabel()->text(),
              S("Najbliższe wystawienia: 15.04.2026 (kwiecień 2026), 15.05.2026 (maj 2026), 15.06.2026 (czerwiec "
                "2026)."));
}

TEST_F(RecurringTemplateFormTest, CancelledSourceIsShownWithItsStateAndRefusedOnSave)
{
    // Saved while the source is still valid and cancelled afterwards, so the form opens on a
    // template whose source went bad later.
    const TRecurringTemplate t = Saved(Template());
    FRepository->Cancel(FSourceId, S("anna"));
    TfrmRecurringTemplate form(nullptr, FRecurring.get(), FRecurring->Load(t.Id), true, S("jan"), kToday);
    EXPECT_EQ(form.SubtitleText(), t.Name);
    const int index = form.SourceCombo()->currentIndex();
    // The cancelled source is the last entry of the list, so the template still shows what it was
    // made from.
    ASSERT_EQ(index, form.Sources().size() - 1);
    EXPECT_TRUE(form.SourceCombo()->itemText(index).contains(S(" (anulowana) - ")))
        << form.SourceCombo()->itemText(index).toStdString();
    EXPECT_FALSE(form.Save());
    EXPECT_TRUE(form.StatusIsError());
    EXPECT_EQ(form.StatusText(), FRecurring->SourceProblem(FSourceId));
}

TEST_F(RecurringTemplateFormTest, CycleAndEndDateFollowTheControls)
{
    TRecurringTemplate t = Template();
    t.Cycle = rcMonths;
    t.Months = 2;
    TfrmRecurringTemplate form(nullptr, FRecurring.get(), t, true, S("jan"), kToday);
    EXPECT_TRUE(form.MonthsEdit()->isEnabled());
    EXPECT_EQ(form.MonthsEdit()->Value(), Money::FromInt(2));
    // Only rcMonths leaves the month count to the user. Choosing the quarter overwrites the 2 with
    // 3 and locks the field.
    form.CycleCombo()->setCurrentIndex(int(rcQuarter));
    EXPECT_EQ(form.MonthsEdit()->Value(), Money::FromInt(3));
    EXPECT_FALSE(form.MonthsEdit()->isEnabled());
    EXPECT_EQ(form.Template().Cycle, rcQuarter);

    form.FirstDateEdit()->SetDate(QDate(2028, 2, 29));
    form.NoEndCheck()->setChecked(false);
    EXPECT_TRUE(form.LastDateEdit()->isEnabled());
    // Clearing "no end" proposes a date one year after the first. 29 February 2028 has no match in
    // 2029, so it becomes the 28th.
    EXPECT_EQ(form.LastDateEdit()->Date(), QDate(2029, 2, 28));
    EXPECT_EQ(form.Template().LastDate, QDate(2029, 2, 28));
}

// Issues before kToday are only counted, not listed: 10 January and 10 February make "Zaległe: 2",
// and the three dates start at 10 March.
TEST_F(RecurringTemplateFormTest, OverdueIssuesComeBeforeTheNextThree)
{
    TRecurringTemplate t = Template();
    t.FirstDate = QDate(2026, 1, 10);
    TfrmRecurringTemplate form(nullptr, FRecurring.get(), t, true, S("jan"), kToday);
    EXPECT_EQ(form.ScheduleLabel()->text(),
              S("Zaległe: 2. Najbliższe wystawienia: 10.03.2026 (marzec 2026), 10.04.2026 (kwiecień 2026), "
                "10.05.2026 (maj 2026)."));
}

TEST_F(RecurringTemplateFormTest, ReadOnlyWindowChangesNothing)
{
    const TRecurringTemplate t = Saved(Template());
    TfrmRecurringTemplate form(nullptr, FRecurring.get(), t, false, S("jan"), kToday);
    for (QWidget* w : std::initializer_list<QWidget*>{
             form.NameEdit(), form.ActiveCheck(), form.SourceCombo(), form.CycleCombo(), form.MonthsEdit(),
             form.IssueDayEdit(), form.PaymentDaysEdit(), form.PeriodModeCombo(), form.SaleDateCombo(),
             form.FirstDateEdit(), form.LastDateEdit(), form.NoEndCheck(), form.SendKsefCheck(),
             form.SendEmailCheck(), form.LineNameEdit(), form.LineButton(), form.SaveButton()})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_FALSE(form.findChild<QLineEdit*>(S("edNotes"))->isEnabled());
    EXPECT_EQ(form.CloseButton()->text(), S("Zamknij"));
    // Disabled controls do not stop calls from code, so the methods must refuse too. The unchanged
    // Version shows that nothing was written.
    EXPECT_FALSE(form.Save());
    EXPECT_FALSE(form.SetLineName(0, S("Nowa")));
    EXPECT_FALSE(form.SelectSource(0));
    EXPECT_EQ(FRecurring->Load(t.Id).Version, t.Version);
}

TEST_F(RecurringTemplateFormTest, RenamingALineAppendsThenReplacesItsName)
{
    TRecurringTemplate t = Template();
    // With no stored names the first rename has to add an entry; the second must find that entry
    // and replace it, so the size stays 1.
    t.LineNames.clear();
    TfrmRecurringTemplate form(nullptr, FRecurring.get(), t, true, S("jan"), kToday);
    EXPECT_FALSE(form.SetLineName(0, S("   ")));
    EXPECT_EQ(form.StatusText(), S("Podaj nazwę pozycji."));
    ASSERT_TRUE(form.SetLineName(0, S(" Serwis {okres} ")));
    ASSERT_EQ(form.Template().LineNames.size(), 1);
    EXPECT_EQ(form.Template().LineNames[0].Name, S("Serwis {okres}"));
    // The preview uses the next issue, 10 March, and not the overdue January one, hence "marzec
    // 2026".
    EXPECT_EQ(GridGetValue(form.LinesView(), 0, 3).toString(), S("Serwis marzec 2026"));
    ASSERT_TRUE(form.SetLineName(0, S("Serwis {miesiac}")));
    ASSERT_EQ(form.Template().LineNames.size(), 1);
    EXPECT_EQ(form.Template().LineNames[0].Name, S("Serwis {miesiac}"));
    EXPECT_EQ(form.LineNameEdit()->text(), S("Serwis {miesiac}"));
    EXPECT_TRUE(form.StatusText().isEmpty());
}

TEST_F(RecurringTemplateFormTest, AnotherSourceReplacesLineNamesAndKeepsATypedName)
{
    TInvoice other = Draft();
    other.Lines = {SaleLine(1, "Najem lokalu marzec 2026", 1, 1000)};
    // Issued before the form is built, so that SourceIndex can find it among the form's sources.
    const int otherId = IssuedInvoice(other);
    TfrmRecurringTemplate form(nullptr, FRecurring.get(), Template(), true, S("jan"), kToday);
    // A name typed by the user survives the change of source, while the line names are rebuilt
    // from the new invoice: two entries become one.
    form.NameEdit()->setText(S("Mój szablon"));
    ASSERT_TRUE(form.SelectSource(SourceIndex(form, otherId)));
    EXPECT_EQ(form.Template().SourceInvoiceId, otherId);
    EXPECT_EQ(form.Template().Name, S("Mój szablon"));
    ASSERT_EQ(form.Template().LineNames.size(), 1);
    EXPECT_EQ(form.Template().LineNames[0].Name, S("Najem lokalu {okres}"));
    ASSERT_EQ(GridRowCount(form.LinesView()), 1);
    EXPECT_TRUE(form.StatusText().startsWith(S("Faktura wzorcowa ")));
}

TEST_F(RecurringTemplateFormTest, HistoryRangeGoesByTheInvoiceDate)
{
    const TRecurringTemplate t = Saved(Template());
    // Up to and including 10 February two issues are due, with January's first in the list.
    const TRecurringDueItems due = FRecurring->DueList(QDate(2026, 2, 10));
    ASSERT_EQ(due.size(), 2);
    const TRecurringIssueResult january = FRecurring->Issue(due[0], S("jan"));
    ASSERT_TRUE(january.Success);
    ASSERT_TRUE(FRecurring->Issue(due[1], S("jan")).Success);
    // January's invoice carries a February date: the row is February's for the range.
    Conn().ExecDirect(S("UPDATE faktura SET data_wystawienia = '2026-02-20 00:00:00.000' WHERE id = %1")
                          .arg(january.InvoiceId));
    TfrmRecurringTemplate form(nullptr, FRecurring.get(), FRecurring->Load(t.Id), true, S("jan"), kToday);
    EXPECT_EQ(GridRowCount(form.HistoryView()), 2);
    // January comes out empty although one issue was planned for 10 January: its invoice is now
    // dated 20 February, so February shows both rows.
    form.HistoryDates()->SetRange(TAppDateRange{QDate(2026, 1, 1), QDate(2026, 1, 31)});
    EXPECT_EQ(GridRowCount(form.HistoryView()), 0);
    form.HistoryDates()->SetRange(TAppDateRange{QDate(2026, 2, 1), QDate(2026, 2, 28)});
    EXPECT_EQ(GridRowCount(form.HistoryView()), 2);
}

} // namespace
} // namespace vendaro::test
