// "Faktury cykliczne", the list of templates, on a real SQLite file, offscreen.
#include "ui/grid/AppGridHelpers.h"
#include "ui/framework/AppModal.h"
#include "windows/recurring/RecurringDueForm.h"
#include "windows/recurring/RecurringInvoicesForm.h"
#include "windows/recurring/RecurringTemplateForm.h"
#include "windows/sales/InvoiceWindowTestSupport.h"

#include <QPushButton>

namespace vendaro::test {
namespace {

// The list's clock day; the fixture's program clock says 5.03.2026 too.
const QDate kToday(2026, 3, 5);

// Fixture for the list of templates: saves templates over freshly issued invoices, opens the list
// with a fixed clock and finds rows by template id. FRecurring works on the same database as the
// window, so tests use it to prepare data and to confirm what the window stored.
class RecurringInvoicesFormTest : public InvoiceWindowTest {
protected:
    void SetUp() override
    {
        InvoiceWindowTest::SetUp();
        FRecurring = std::make_unique<TRecurringInvoiceRepository>(FRepository.get());
    }
    void TearDown() override
    {
        // Goes before the invoice repository whose raw pointer it was given.
        FRecurring.reset();
        InvoiceWindowTest::TearDown();
    }

    // A monthly template of a new issued invoice, first issued on the day.
    int SavedTemplate(const QString& name, const QDate& first, bool active = true, int* sourceId = nullptr)
    {
        TInvoice source = Draft();
        source.Lines.append(SaleLine(2, "Abonament", 1, 100));
        const int invoiceId = IssuedInvoice(source);
        // Callers that need to cancel the source invoice ask for its id; the others leave the
        // pointer null.
        if (sourceId)
            *sourceId = invoiceId;
        TRecurringTemplate t = TfrmRecurringTemplate::FromInvoice(FRecurring.get(), invoiceId);
        t.Name = name;
        t.FirstDate = first;
        t.IssueDay = first.day();
        t.Active = active;
        FRecurring->Save(t, S("anna"));
        return t.Id;
    }
    std::unique_ptr<TfrmRecurringInvoices> Open(bool canEdit = true)
    {
        auto form = std::make_unique<TfrmRecurringInvoices>(nullptr, FRepository.get(), FCompany, canEdit, S("anna"));
        // Set before loading, because the due count and the defaults of a new template depend on
        // this day.
        form->Clock = [] { return QDateTime(kToday, QTime(9, 0)); };
        form->LoadTemplates(0);
        return form;
    }
    // Finds a row by template id, as the list need not be in the order of saving. Gives -1 when
    // the id is not listed, which is no valid row for Cell.
    int Row(const TfrmRecurringInvoices& form, int id)
    {
        for (int i = 0; i < form.Items().size(); ++i)
            if (form.Items()[i].Template.Id == id)
                return i;
        return -1;
    }
    QString Cell(const TfrmRecurringInvoices& form, int row, int column)
    {
        return GridGetValue(form.View(), row, column).toString();
    }

    std::unique_ptr<TRecurringInvoiceRepository> FRecurring;
};

// Columns of the grid (the hidden id is 0).
constexpr int kNextColumn = 5;
// These positions follow the order of the grid's columns and have to change with it.
constexpr int kPeriodFromColumn = 6;
constexpr int kStateColumn = 15;

// Nothing is selected in an empty list, so row 0 does not exist: the three calls return false and
// leave the status line empty.
TEST_F(RecurringInvoicesFormTest, AnEmptyListOffersOnlyANewTemplate)
{
    auto form = Open();
    EXPECT_EQ(form->windowTitle().contains(S("Faktury cykliczne")), true);
    EXPECT_EQ(form->SubtitleText(), S("Firma testowa (NIP 526-104-08-28)"));
    EXPECT_TRUE(form->NewButton()->isEnabled());
    EXPECT_FALSE(form->EditButton()->isEnabled());
    EXPECT_FALSE(form->ActiveButton()->isEnabled());
    EXPECT_EQ(form->ActiveButton()->text(), S("Wstrzymaj"));
    EXPECT_FALSE(form->DeleteButton()->isEnabled());
    EXPECT_TRUE(form->DueButton()->isEnabled());
    EXPECT_EQ(form->SelectedIndex(), -1);
    EXPECT_FALSE(form->EditTemplate(0));
    EXPECT_FALSE(form->ToggleActive(0));
    EXPECT_FALSE(form->DeleteTemplate(0));
    EXPECT_TRUE(form->StatusText().isEmpty());
}

TEST_F(RecurringInvoicesFormTest, PausingAndResumingShowsTheStateAndTheCaption)
{
    const int id = SavedTemplate(S("Abonament"), QDate(2026, 4, 10), false);
    auto form = Open();
    ASSERT_EQ(form->Items().size(), 1);
    EXPECT_EQ(Cell(*form, 0, kStateColumn), S("wstrzymany"));
    // The caption names what a click would do, not the present state: a paused template offers
    // "Wznów".
    EXPECT_EQ(form->ActiveButton()->text(), S("Wznów"));

    ASSERT_TRUE(form->ToggleActive(form->SelectedIndex()));
    EXPECT_EQ(form->StatusText(), S("Wznowiono szablon Abonament."));
    EXPECT_EQ(Cell(*form, 0, kStateColumn), S("aktywny"));
    EXPECT_EQ(form->ActiveButton()->text(), S("Wstrzymaj"));
    // Read back through the repository, so the change is known to be stored and not just shown.
    EXPECT_TRUE(FRecurring->Load(id).Active);

    ASSERT_TRUE(form->ToggleActive(form->SelectedIndex()));
    EXPECT_EQ(form->StatusText(), S("Wstrzymano szablon Abonament."));
    EXPECT_FALSE(FRecurring->Load(id).Active);
}

TEST_F(RecurringInvoicesFormTest, StatesAndTheDueCountFollowSourceScheduleAndDay)
{
    // Two active ones due (one overdue), one due tomorrow, a cancelled source and an ended one.
    SavedTemplate(S("Dzisiaj"), kToday);
    SavedTemplate(S("Zaległy"), QDate(2026, 2, 20));
    SavedTemplate(S("Jutro"), kToday.addDays(1));
    int cancelledSource = 0;
    const int cancelled = SavedTemplate(S("Anulowany"), QDate(2026, 3, 1), true, &cancelledSource);
    // Cancelled after the template was saved, so the template is left with a source it can no
    // longer use.
    FRepository->Cancel(cancelledSource, S("anna"));
    const int ended = SavedTemplate(S("Koniec"), QDate(2026, 1, 3));
    TRecurringTemplate t = FRecurring->Load(ended);
    // With the issue day 3 and the end on 31 January, 3 January is the one date that fits; the
    // next, 3 February, is already too late.
    t.LastDate = QDate(2026, 1, 31);
    FRecurring->Save(t, S("anna"));
    // Relies on the due list starting with the oldest date: 3 January comes before 20 February and
    // the March templates.
    FRecurring->Issue(FRecurring->DueList(kToday).first(), S("anna")); // its only period, issued

    auto form = Open();
    ASSERT_EQ(form->Items().size(), 5);
    EXPECT_EQ(Cell(*form, Row(*form, cancelled), kStateColumn), S("faktura wzorcowa anulowana"));
    const int endedRow = Row(*form, ended);
    EXPECT_EQ(Cell(*form, endedRow, kStateColumn), S("zakończony"));
    // No next period is left, so the cells stay blank instead of showing a date that will not
    // come.
    EXPECT_TRUE(Cell(*form, endedRow, kNextColumn).isEmpty());
    EXPECT_TRUE(Cell(*form, endedRow, kPeriodFromColumn).isEmpty());
    // Counts "Dzisiaj" and "Zaległy". Tomorrow's, the cancelled and the ended template do not
    // count, even though the cancelled one has a date in the past.
    EXPECT_EQ(form->StatusText(), S("Szablony z fakturami do wystawienia (także zaległymi): 2 - „Do wystawienia...”."));
    EXPECT_FALSE(form->StatusIsError());
    form->show();
    SaveSnapshot(form.get(), S("recurring-invoices"));
}

TEST_F(RecurringInvoicesFormTest, NewTemplateGoesToTheEditorWithItsDefaultsAndSelectsTheSavedOne)
{
    const int other = SavedTemplate(S("Stary"), QDate(2026, 5, 1));
    const int added = SavedTemplate(S("Nowy"), QDate(2026, 6, 1));
    auto form = Open();
    TRecurringTemplate given;
    // Replaces the editor window: records what the list hands over and reports an already saved
    // template as the new one.
    form->TemplateEditor = [&](const TRecurringTemplate& t, int& savedId) {
        given = t;
        savedId = added;
        return true;
    };
    ASSERT_TRUE(form->NewTemplate());
    // Id 0 and no source invoice mark a template not yet stored; the first date comes from the
    // list's clock.
    EXPECT_EQ(given.Id, 0);
    EXPECT_EQ(given.Cycle, rcMonth);
    EXPECT_EQ(given.Months, 1);
    EXPECT_EQ(given.IssueDay, 1);
    EXPECT_EQ(given.PaymentDays, 14);
    EXPECT_EQ(given.FirstDate, kToday);
    EXPECT_EQ(given.LastDate, QDate(2099, 12, 31));
    EXPECT_TRUE(given.Active);
    EXPECT_TRUE(given.Name.isEmpty());
    EXPECT_EQ(given.SourceInvoiceId, 0);
    EXPECT_FALSE(given.SendKsef || given.SendEmail);
    // The list selects the id that the editor gave back, here the second of the two saved
    // templates.
    EXPECT_EQ(form->Items()[form->SelectedIndex()].Template.Id, added);
    EXPECT_EQ(form->StatusText(), S("Zapisano szablon faktury cyklicznej."));

    // Editing keeps the edited row selected; an editor failure leaves an error status.
    ASSERT_TRUE(GridFocusRecord(form->View(), Row(*form, other)));
    // This editor leaves the id argument untouched, so the row stays selected because it was the
    // one edited.
    form->TemplateEditor = [&](const TRecurringTemplate& t, int&) {
        given = t;
        return true;
    };
    ASSERT_TRUE(form->EditTemplate(form->SelectedIndex()));
    EXPECT_EQ(given.Id, other);
    EXPECT_EQ(form->Items()[form->SelectedIndex()].Template.Id, other);
    EXPECT_EQ(form->StatusText(), S("Zapisano szablon Stary."));
    // The form has to catch the editor's exception itself: the call returns false and the message
    // becomes the status.
    form->TemplateEditor = [](const TRecurringTemplate&, int&) -> bool { throw Exception(S("Brak dostępu.")); };
    EXPECT_FALSE(form->EditTemplate(form->SelectedIndex()));
    EXPECT_EQ(form->StatusText(), S("Brak dostępu."));
    EXPECT_TRUE(form->StatusIsError());
}

// Opening a template for reading stays possible; creating, pausing and deleting are refused in the
// methods as well as on the buttons.
TEST_F(RecurringInvoicesFormTest, WithoutTheEditRightTemplatesOpenButNothingChanges)
{
    const int id = SavedTemplate(S("Abonament"), QDate(2026, 4, 10));
    auto form = Open(false);
    EXPECT_FALSE(form->NewButton()->isEnabled());
    EXPECT_TRUE(form->EditButton()->isEnabled());
    EXPECT_FALSE(form->ActiveButton()->isEnabled());
    EXPECT_FALSE(form->DeleteButton()->isEnabled());
    EXPECT_FALSE(form->NewTemplate());
    EXPECT_FALSE(form->ToggleActive(0));
    EXPECT_FALSE(form->DeleteTemplate(0));
    EXPECT_TRUE(FRecurring->Load(id).Active);
    bool opened = false;
    form->TemplateEditor = [&](const TRecurringTemplate&, int&) {
        opened = true;
        return false;
    };
    // False because the editor reported nothing saved; the flag below shows that it was opened all
    // the same.
    EXPECT_FALSE(form->EditTemplate(0));
    EXPECT_TRUE(opened);
}

TEST_F(RecurringInvoicesFormTest, DeleteKeepsTheIssuedInvoicesAndTheDueWindowReloads)
{
    const int first = SavedTemplate(S("Pierwszy"), QDate(2026, 2, 10));
    SavedTemplate(S("Drugi"), QDate(2026, 4, 10));
    // Only "Pierwszy" is due by 5 March, so the first entry is its period of 10 February.
    const TRecurringIssueResult issued = FRecurring->Issue(FRecurring->DueList(kToday).first(), S("anna"));
    ASSERT_TRUE(issued.Success);
    auto form = Open();
    ASSERT_TRUE(form->DeleteTemplate(Row(*form, first)));
    EXPECT_EQ(form->StatusText(), S("Usunięto szablon Pierwszy (wystawione faktury zostały)."));
    ASSERT_EQ(form->Items().size(), 1);
    EXPECT_EQ(form->SelectedIndex(), 0);
    // The invoice is loaded after its template was deleted and must still be in the issued state.
    EXPECT_EQ(FRepository->Load(issued.InvoiceId).State, isIssued);

    EXPECT_TRUE(form->DueButton()->isEnabled()); // always, even on an empty list
    int opened = 0;
    // Adds a template behind the list's back, so the row count can grow from 1 to 2 only if
    // OpenDue reloads after the window closes.
    form->DueEditor = [&] {
        ++opened;
        SavedTemplate(S("Trzeci"), QDate(2026, 7, 1));
    };
    form->UpdateButtons();
    EXPECT_TRUE(form->DueButton()->isEnabled());
    form->OpenDue();
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(form->Items().size(), 2);
}

// An e-mail hook that sends nothing: only its identity matters here.
class TSilentEmail : public IInvoiceEmail {
public:
    bool CanSend(const TInvoice&, QString&) override { return false; }
    bool Send(const TInvoice&, QString&, bool&) override { return false; }
    bool SendProforma(const TInvoice&, const TInvoicePdfWriteProc&, QString&, bool&) override { return false; }
    bool SendWithoutPreview(const TInvoice&, QString&, bool&) override { return false; }
    void EditSettings() override {}
};

// Runs once with the hooks and rights set and once without, so a hook that is never passed on and
// one that appears unasked would both fail.
TEST_F(RecurringInvoicesFormTest, TheDueWindowGetsExactlyTheListsHooksAndRights)
{
    SavedTemplate(S("Abonament"), QDate(2026, 3, 1));
    struct TCase {
        bool CanEdit;
        bool Hooks;
    };
    for (const TCase& c : {TCase{true, true}, TCase{false, false}}) {
        auto form = Open(c.CanEdit);
        IInvoicesKsefOutboxPtr outbox = NewKsefOutboxAdapter(&Conn(), FCompanyId);
        auto email = std::make_shared<TSilentEmail>();
        if (c.Hooks) {
            // An empty gateway will do, as nothing is sent; the comparison is on the outbox
            // pointer.
            form->EnableKsef(outbox, S("TEST"), [] { return IInvoicesKsefGatewayPtr(); });
            form->EnableEmail(email);
            form->CanSend = true;
        }
        int shown = 0;
        TAppModalRunnerScope runner([&](QDialog& dialog) {
            auto* due = dynamic_cast<TfrmRecurringDue*>(&dialog);
            if (!due)
                return int(mrCancel);
            ++shown;
            // Compared with c.Hooks, so the second pass demands that the due window does not hold
            // this outbox.
            EXPECT_EQ(due->KsefOutbox() == outbox, c.Hooks);
            EXPECT_EQ(due->Email() == email, c.Hooks);
            EXPECT_EQ(due->CanSend, c.Hooks);
            EXPECT_EQ(due->Items().size(), 1);
            EXPECT_EQ(due->IssueButton()->isEnabled(), c.CanEdit);
            return int(mrClose);
        });
        form->OpenDue();
        // Without this count the checks inside the runner could be skipped unnoticed if the window
        // never opened.
        EXPECT_EQ(shown, 1);
    }
}

TEST_F(RecurringInvoicesFormTest, ANilRepositoryIsRefused)
{
    // The null repository is refused in the constructor, before there is a window to load
    // anything.
    EXPECT_THROW(TfrmRecurringInvoices(nullptr, nullptr, FCompany, true, S("anna")), EArgumentNilError);
}

} // namespace
} // namespace vendaro::test
