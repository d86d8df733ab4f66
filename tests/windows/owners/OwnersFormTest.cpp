// The owners list on a real database with the editors replaced: the owner
// a sole trader gets at once, the summary of shares, joining and former
// partners, adding into the free share, the partner joined focused, the undo
// of a settled change, the CEIDG partners, and the command on the main road.
#include "ui/framework/AppModal.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/main/AppAreas.h"
#include "ui/main/MainRegistry.h"
#include "windows/owners/OwnerCardTestSupport.h"
#include "windows/owners/OwnersArea.h"
#include "windows/owners/OwnersForm.h"

#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

namespace vendaro::test {
namespace {

// The base class gets 20 March 2026 as its date. The settings year 2026 in the grid and the split
// into joining, present and former partners below depend on it.
class OwnersFormTest : public OwnerCardTest {
protected:
    OwnersFormTest() : OwnerCardTest(D(2026, 3, 20)) {}

    // Opens the form for a clerk or an administrator. The edit and delete rights are separate
    // switches, so a test can take away one and keep the other. The editor is replaced before
    // Initialize, so no owner card waits for input.
    std::unique_ptr<TfrmOwners> Open(bool canEdit = true, bool admin = false, bool canDelete = true)
    {
        TUser user;
        user.Login = admin ? U("admin") : U("jnowak");
        user.IsAdmin = admin;
        auto form = std::make_unique<TfrmOwners>();
        form->OwnerEditor = [this](TOwner& owner) {
            // Recorded before any name is filled in, so Offered shows what the form itself
            // proposed: the free share, or the data taken from CEIDG.
            Offered << owner;
            // Only empty names are filled in. A new owner becomes "Nowy Adam", while a partner
            // brought from CEIDG keeps the name found there.
            if (owner.LastName.isEmpty())
                owner.LastName = U("Nowy");
            owner.FirstName = owner.FirstName.isEmpty() ? U("Adam") : owner.FirstName;
            // The editor stores the owner itself; returning true tells the form that there is
            // something new to load.
            Repo->Owners().Save(owner);
            return true;
        };
        form->Initialize(Repo.get(), Company, user, canEdit, canDelete);
        return form;
    }

    QList<TOwner> Offered;
};

// Opening the list may write to the database: a sole trader without owners gets one made from the
// company's names, with a share of 100%. A user without the edit right must not cause that write.
TEST_F(OwnersFormTest, ASoleTraderGetsAnOwnerOnlyWithTheRight)
{
    Company.FirstName = U("Jan");
    Company.LastName = U("Kowalski");
    Repo->Companies().Save(Company);
    // The viewer has to come first. Once the editor's form has been opened the owner exists, and
    // the list would no longer be empty.
    auto viewer = Open(false);
    EXPECT_TRUE(viewer->Owners().isEmpty());
    EXPECT_TRUE(viewer->SummaryText().startsWith(U("Firma nie ma właścicieli - dodaj właściciela")));
    EXPECT_TRUE(viewer->SummaryIsWarning());
    EXPECT_FALSE(viewer->AddOwnerButton()->isEnabled());
    // The call is refused too, not just the button, so another way into AddOwner does not get
    // round the right.
    EXPECT_FALSE(viewer->AddOwner());

    auto editor = Open(true);
    ASSERT_EQ(editor->Owners().size(), 1);
    EXPECT_EQ(editor->Owners()[0].Share, M("100"));
    EXPECT_EQ(editor->StatusText(), U("Dodano właściciela z danymi firmy (udział 100%) - uzupełnij PESEL, ustawienia "
                                      "PIT i dane ZUS."));
    EXPECT_EQ(editor->SummaryText(), U("Właścicieli: 1, suma udziałów 100%."));
    EXPECT_EQ(editor->TitleText(), U("Właściciele firmy"));
    // Column 5 starts with the year of the settings it describes, and says so when that year has
    // none.
    EXPECT_EQ(GridGetValue(editor->OwnersView(), 0, 5).toString(), U("2026: brak ustawień"));
    EXPECT_EQ(GridGetValue(editor->OwnersView(), 0, 6).toString(), U("brak danych"));
    // Full shares: a new partner joins instead.
    EXPECT_FALSE(editor->AddOwner());
    EXPECT_EQ(editor->StatusText(), U("Suma udziałów wynosi już 100% - nowy wspólnik przystępuje do spółki przyciskiem "
                                      "„Przystąpienie...” (udziały wszystkich od dnia przystąpienia)."));
    // No lookup has been set on this form, so the button for partners has nothing to call and
    // stays hidden.
    EXPECT_FALSE(editor->PartnersButton()->isVisibleTo(editor.get()));
}

// The shares 60 and 30 add up to 90, which gives the warning. A new owner is then offered what is
// missing, 100 - 90 = 10, and with it the sum is right.
TEST_F(OwnersFormTest, TheSummaryAndTheFreeShare)
{
    const TOwner jan = Saved("Jan", "Kowalski", "60");
    Saved("Anna", "Nowak", "30");
    TPitSettings pit = NewPitSettings(Company.Id, jan.Id, 2026);
    pit.TaxForm = tfLumpSum;
    pit.LumpSumRate = M("8.5");
    // Saved before the form opens, so that the first load already has the settings to show for Jan
    // in row 0.
    Repo->SavePit(pit, NewTaxContext(QDateTime(D(2026, 1, 10), QTime(9, 0))));
    auto form = Open();
    EXPECT_EQ(form->SummaryText(), U("Suma udziałów: 90% - powinna wynosić 100%."));
    EXPECT_TRUE(form->SummaryIsWarning());
    EXPECT_EQ(GridGetValue(form->OwnersView(), 0, 5).toString(),
              U("2026: Ryczałt od przychodów ewidencjonowanych 8,5%"));
    ASSERT_TRUE(form->AddOwner());
    ASSERT_EQ(Offered.size(), 1);
    EXPECT_EQ(Offered[0].Share, M("10"));
    EXPECT_EQ(form->StatusText(), U("Dodano właściciela Nowy Adam."));
    // After the reload the focus is on the owner just added, not on the row that was selected
    // before.
    EXPECT_EQ(form->SelectedOwner().LastName, U("Nowy"));
    EXPECT_EQ(form->SummaryText(), U("Właścicieli: 3, suma udziałów 100%."));
}

// Shows one partner in each state on the same day. Jan holds 100% now, Anna has left, and Ewa
// joins on 1 April, so she is counted as joining and her 40% is not yet in the sum.
TEST_F(OwnersFormTest, JoiningAndFormerPartners)
{
    const TOwner jan = Saved("Jan", "Kowalski", "50");
    const TOwner anna = Saved("Anna", "Nowak", "50");
    Change(sckExit, D(2026, 3, 20), {TOwnerPart::Make(jan.Id, M("100"))}, anna.Id); // Anna's last day: yesterday
    auto form = Open();
    // Takes the place of the share window and stores the change directly. The form has to find out
    // afterwards who joined.
    form->ShareEditor = [&](TOwnerShareChangeKind kind) {
        EXPECT_EQ(kind, sckJoin);
        TOwner ewa = TOwner::Make(Company.Id, M("40"));
        ewa.FirstName = U("Ewa");
        ewa.LastName = U("Zielona");
        // The part with Id 0 belongs to the partner who has no record yet, passed as the last
        // argument. The parts must cover the whole: 60 + 40 = 100.
        Change(sckJoin, D(2026, 4, 1), {TOwnerPart::Make(jan.Id, M("60")), TOwnerPart::Make(0, M("40"))}, 0, &ewa);
        return true;
    };
    // Puts the focus on Jan, so that finding Ewa selected afterwards proves the form moved it.
    GridFocusRecord(form->OwnersView(), 0);
    ASSERT_TRUE(form->ChangeShares(sckJoin));
    EXPECT_EQ(form->SelectedOwner().LastName, U("Zielona")); // the partner joined is focused
    EXPECT_TRUE(form->StatusText().startsWith(U("Przystąpienie wspólnika - zapisano. Po zmianie: spis z natury")));
    EXPECT_EQ(form->SummaryText(), U("Właścicieli: 1, suma udziałów 100%. Przystępujący: 1. Byli wspólnicy: 1."));
}

// Once a declaration covers the month of a change, undoing it takes an administrator and a reason.
// The change dates from 1 February and the declaration is for February 2026.
TEST_F(OwnersFormTest, UndoingASettledChangeAsksAnAdministratorOnce)
{
    const TOwner jan = Saved("Jan", "Kowalski", "50");
    const TOwner anna = Saved("Anna", "Nowak", "50");
    Change(sckChange, D(2026, 2, 1), {TOwnerPart::Make(jan.Id, M("60")), TOwnerPart::Make(anna.Id, M("40"))});
    FileDeclaration(jan.Id, 2026, 2);

    auto clerk = Open();
    // The button stays enabled for the clerk. The refusal comes on the click, with a text that
    // explains it.
    EXPECT_TRUE(clerk->UndoButton()->isEnabled());
    EXPECT_FALSE(clerk->UndoLastChange());
    EXPECT_TRUE(clerk->StatusIsError());
    // Kept for the cases below: the administrator must be shown the same text as the question, and
    // again as the status when the undo is refused.
    const QString lock = clerk->StatusText();

    struct TCase {
        const char* Reason;
        bool Undone;
    };
    // A reason made of spaces counts as none. The case that succeeds must stay last, because it
    // removes the change the other two need.
    const TCase cases[] = {{"", false}, {"   ", false}, {"błąd w umowie", true}};
    for (const TCase& c : cases) {
        auto admin = Open(true, true);
        int asked = 0;
        admin->UnlockReason = [&](const QString& message) {
            ++asked;
            EXPECT_EQ(message, lock);
            return U(c.Reason);
        };
        EXPECT_EQ(admin->UndoLastChange(), c.Undone) << c.Reason;
        // Exactly one question for each attempt: an empty answer is not asked for again.
        EXPECT_EQ(asked, 1);
        if (!c.Undone)
            EXPECT_EQ(admin->StatusText(), lock);
    }
    // An invalid date means that the schedule holds no change any more, so the undo reached the
    // database.
    EXPECT_FALSE(Repo->Owners().GetSchedule(Company.Id).LastChangeDate().isValid());
}

// Walks through the outcomes of a lookup: nobody found, nobody picked, a partner taken, and no
// lookup at all. The first two are reported as information and not as errors.
TEST_F(OwnersFormTest, PartnersFromCeidg)
{
    Saved("Jan", "Kowalski", "50");
    auto form = Open();
    form->SetPartnersLookup([] { return QList<TCeidgEntry>(); });
    EXPECT_TRUE(form->PartnersButton()->isVisibleTo(form.get()) || !form->PartnersButton()->isHidden());
    EXPECT_FALSE(form->AddFromCeidg());
    EXPECT_EQ(form->StatusText(), U("CEIDG nie podaje wspólników spółki cywilnej o NIP 526-025-09-95 - firma nie jest "
                                    "spółką cywilną albo jej wspólnicy nie mają wpisu w CEIDG."));
    EXPECT_FALSE(form->StatusIsError());

    TCeidgEntry anna;
    anna.FirstName = U("Anna");
    anna.LastName = U("Nowak");
    anna.Nip = U("123-456-32-18");
    form->SetPartnersLookup([anna] { return QList<TCeidgEntry>{anna}; });
    // The picker returns an index into the partners found, and -1 when none was chosen.
    form->PartnerPicker = [](const QList<TCeidgEntry>&, const TOwners&) { return -1; };
    EXPECT_FALSE(form->AddFromCeidg());
    EXPECT_EQ(form->StatusText(), U("Wspólników spółki w CEIDG: 1 - nie dodano właściciela."));
    EXPECT_FALSE(form->StatusIsError());
    form->PartnerPicker = [](const QList<TCeidgEntry>&, const TOwners&) { return 0; };
    ASSERT_TRUE(form->AddFromCeidg());
    // The name and NIP come from the CEIDG entry and the share from the form: Jan has 50, so 50 is
    // free.
    EXPECT_EQ(Offered.last().LastName, U("Nowak"));
    EXPECT_EQ(Offered.last().Nip, U("123-456-32-18"));
    EXPECT_EQ(Offered.last().Share, M("50"));

    // An empty function takes the lookup away again. The button must disappear, and a direct call
    // must be refused.
    form->SetPartnersLookup({});
    EXPECT_TRUE(form->PartnersButton()->isHidden());
    EXPECT_FALSE(form->AddFromCeidg());
}

// The right to edit does not include the right to delete. Without it the direct call is refused as
// well, so the owner is still there for the second form.
TEST_F(OwnersFormTest, DeletingAsksAndNeedsTheDeleteRight)
{
    Saved("Jan", "Kowalski", "50");
    auto form = Open(true, false, false);
    EXPECT_FALSE(form->DeleteButton()->isEnabled());
    EXPECT_FALSE(form->DeleteOwner(0));
    auto deleter = Open();
    QStringList asked;
    deleter->Confirm = [&](const QString& message, const QString& yes) {
        // Joins the question and the caption of the confirming button, so that one comparison
        // checks both.
        asked << message + u'|' + yes;
        return true;
    };
    deleter->DeleteClick();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked[0], U("Usunąć właściciela Kowalski Jan razem z jego danymi ZUS?|Usuń"));
    EXPECT_EQ(deleter->StatusText(), U("Usunięto właściciela Kowalski Jan."));
    EXPECT_TRUE(deleter->Owners().isEmpty());
    deleter->show();
    SaveSnapshot(deleter.get(), QStringLiteral("owners-list"));
}

// Checks only that the area puts the command into the registry, under the same Id the command
// carries itself.
TEST(OwnersAreaCommand, TheAreaPlacesTheOwnersCommand)
{
    TMainRegistry registry;
    RegisterOwnersMainWindowParts(registry);
    EXPECT_TRUE(registry.Commands.Find(QStringLiteral("Owners")) != nullptr);
}

} // namespace
} // namespace vendaro::test
