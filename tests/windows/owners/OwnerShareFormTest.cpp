// The share change window on a real database: new shares, sums of four
// decimal places, a join, an exit, the day it proposes, and a change in a
// settled month with and without an administrator's reason.
#include "ui/framework/AppEditors.h"
#include "ui/framework/AppTheme.h"
#include "windows/owners/OwnerCardTestSupport.h"
#include "windows/owners/OwnerShareForm.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace vendaro::test {
namespace {

// Tests the window that changes all partners' shares at once from a given day. Each test picks a
// kind of change, fills the share edits by position and calls Apply, which either stores the
// change or leaves the reason in the status. Apply works once per window, so a further change
// needs a new one. Jan and Anna are stored with 50% each before every test, which makes them rows
// 0 and 1.
class OwnerShareFormTest : public OwnerCardTest {
protected:
    OwnerShareFormTest() : OwnerCardTest(D(2026, 3, 20)) {}

    void SetUp() override
    {
        OwnerCardTest::SetUp();
        Jan = Saved("Jan", "Kowalski", "50");
        Anna = Saved("Anna", "Nowak", "50");
    }

    // Builds the window without a Qt parent, so the unique_ptr is its only owner. The admin flag
    // sets both the login and the right to unlock a settled month.
    std::unique_ptr<TfrmOwnerShare> Open(TOwnerShareChangeKind kind, bool admin = false)
    {
        TUser user;
        user.Login = admin ? U("admin") : U("jnowak");
        user.IsAdmin = admin;
        return std::make_unique<TfrmOwnerShare>(nullptr, &Repo->Owners(), Company, user, kind, FToday);
    }

    // Fills the edits from the first row on. The list must not be longer than ShareEdits, since
    // the index is not checked.
    static void Type(TfrmOwnerShare& form, std::initializer_list<const char*> shares)
    {
        int i = 0;
        for (const char* share : shares)
            form.ShareEdits()[i++]->setText(U(share));
    }

    TOwner Jan;
    TOwner Anna;
};

TEST_F(OwnerShareFormTest, NewSharesAndTheirSum)
{
    auto form = Open(sckChange);
    EXPECT_EQ(form->TitleText(), U("Zmiana udziałów"));
    ASSERT_EQ(form->ShareEdits().size(), 2);
    EXPECT_EQ(form->DateEdit()->Date(), D(2026, 3, 20));
    EXPECT_EQ(form->TotalLabel()->text(), U("Suma udziałów: 100%."));
    // These are the current shares. The sum is correct, but a change that changes nothing is
    // refused.
    Type(*form, {"50", "50"});
    EXPECT_FALSE(form->Apply());
    EXPECT_EQ(form->StatusText(), U("Udziały się nie zmieniają - wpisz nowe udziały wspólników."));
    Type(*form, {"60 %", "40"});
    ASSERT_TRUE(form->Apply()) << form->StatusText().toStdString();
    EXPECT_TRUE(form->StatusText().startsWith(U("Zmiana udziałów od 20.03.2026: Kowalski Jan 60%, Nowak Anna 40%. ")))
        << form->StatusText().toStdString();
    EXPECT_TRUE(form->StatusText().endsWith(OwnerChangeAfterNote()));
    EXPECT_FALSE(form->SaveButton()->isEnabled());
    EXPECT_FALSE(form->Apply());
    EXPECT_EQ(form->StatusText(), U("Zmiana jest już zapisana - kolejną wprowadź w nowym oknie."));

    // The last change is today: the next one is proposed for tomorrow, an exit for today.
    EXPECT_EQ(Open(sckChange)->DateEdit()->Date(), D(2026, 3, 21));
    // The date of an exit is the partner's last day, so an exit on 20 March takes effect on the
    // 21st and does not collide with the change just stored.
    EXPECT_EQ(Open(sckExit)->DateEdit()->Date(), D(2026, 3, 20));
}

TEST_F(OwnerShareFormTest, SharesOfFourDecimalPlaces)
{
    TOwner anna = Anna;
    // Lowering Anna first frees exactly the 0.0001% that Ewa receives: 50 + 49.9999 + 0.0001 =
    // 100.
    anna.Share = M("49.9999");
    Repo->Owners().Save(anna);
    Saved("Ewa", "Zielona", "0.0001");
    struct TCase {
        std::initializer_list<const char*> Shares;
        bool Stored;
        const char* Message;
    };
    // Three times 33.3333 is 99.9999, which is refused without rounding up. The extra 0.0001 in
    // the last share makes the sum exactly 100.
    const TCase cases[] = {
        {{"33,3333", "33,3333", "33,3333"}, false, "Suma udziałów po zmianie wynosi 99,9999% - musi wynosić 100%."},
        {{"33,3333", "33,3333", "33,3334"}, true, nullptr},
    };
    for (const TCase& c : cases) {
        auto form = Open(sckChange);
        ASSERT_EQ(form->ShareEdits().size(), 3);
        Type(*form, c.Shares);
        EXPECT_EQ(form->Apply(), c.Stored) << form->StatusText().toStdString();
        if (c.Message)
            EXPECT_EQ(form->StatusText(), U(c.Message));
    }
}

TEST_F(OwnerShareFormTest, AJoinAndAnExit)
{
    auto join = Open(sckJoin);
    EXPECT_EQ(join->TitleText(), U("Przystąpienie wspólnika"));
    join->FirstNameEdit()->setText(U("Ewa"));
    join->LastNameEdit()->setText(U("Zielona"));
    join->PeselEdit()->setText(U("85010112345"));
    // Only the existing partners are filled in. The newcomer's empty share counts as zero and is
    // refused before 20% completes the sum.
    Type(*join, {"40", "40"});
    EXPECT_FALSE(join->Apply());
    EXPECT_EQ(join->StatusText(), U("Udział - nowy wspólnik musi być większy od 0%."));
    join->NewShareEdit()->setText(U("20"));
    join->show();
    SaveSnapshot(join.get(), QStringLiteral("owner-share-join"));
    EXPECT_EQ(join->EditedNewOwner().BirthDate, D(1985, 1, 1));
    ASSERT_TRUE(join->Apply()) << join->StatusText().toStdString();
    EXPECT_NE(join->NewOwner().Id, 0);
    EXPECT_TRUE(join->StatusText().contains(
        U(" Uzupełnij dane wspólnika (adres, urząd skarbowy, PIT, ZUS) w oknie właściciela. ")));

    Clock::SetFixed(QDateTime(D(2026, 4, 10), QTime(10, 0)));
    // Built directly because Open always passes the fixture's day, while this exit happens after
    // the clock has moved to 10 April.
    auto exit = std::make_unique<TfrmOwnerShare>(nullptr, &Repo->Owners(), Company, TUser(), sckExit, D(2026, 4, 10));
    ASSERT_EQ(exit->Partners().size(), 3);
    exit->ExitOwnerCombo()->setCurrentIndex(2); // Zielona Ewa
    EXPECT_FALSE(exit->ShareEdits()[2]->isEnabled());
    exit->DateEdit()->SetDate(D(2026, 4, 30));
    exit->ShareEdits()[0]->setText(U("50"));
    exit->ShareEdits()[1]->setText(U("50"));
    // EditedChange turns the last day into the first day of the new shares, 30 April into 1 May,
    // and lists only the two partners who stay.
    const TOwnerShareChange change = exit->EditedChange();
    EXPECT_EQ(change.Date, D(2026, 5, 1)); // the day after the last day
    EXPECT_EQ(change.ExitOwnerId, join->NewOwner().Id);
    EXPECT_EQ(change.Shares.size(), 2);
    ASSERT_TRUE(exit->Apply()) << exit->StatusText().toStdString();
}

TEST_F(OwnerShareFormTest, TheLastPartnerLeftIsAWarning)
{
    auto exit = Open(sckExit);
    exit->ExitOwnerCombo()->setCurrentIndex(1); // Nowak Anna
    exit->ShareEdits()[0]->setText(U("100"));
    // The exit is stored even though one partner remains. The status starts from 21 March, the day
    // after the proposed last day, and is marked as an error to draw attention.
    ASSERT_TRUE(exit->Apply()) << exit->StatusText().toStdString();
    EXPECT_TRUE(exit->StatusText().startsWith(U("Od 21.03.2026 w spółce zostaje jeden wspólnik")))
        << exit->StatusText().toStdString();
    EXPECT_TRUE(exit->StatusIsError());
}

TEST_F(OwnerShareFormTest, ASettledMonthNeedsAnAdministratorsReason)
{
    // A declaration for March 2026 settles that month, and the window proposes 20 March, so the
    // change falls inside it.
    FileDeclaration(Jan.Id, 2026, 3);
    auto clerk = Open(sckChange);
    Type(*clerk, {"70", "30"});
    EXPECT_FALSE(clerk->Apply());
    const QString lock = clerk->StatusText();
    EXPECT_TRUE(lock.startsWith(U("Zmiana dotyczy okresu już rozliczonego"))) << lock.toStdString();
    EXPECT_FALSE(clerk->UnlockReasonEdit()->isVisibleTo(clerk.get()));

    auto admin = Open(sckChange, true);
    admin->show();
    Type(*admin, {"70", "30"});
    EXPECT_FALSE(admin->Apply());
    // The administrator gets the clerk's message word for word plus the request for a reason, so
    // the lock itself is the same for both users.
    EXPECT_EQ(admin->StatusText(), lock + U(" Wpisz powód odblokowania i zapisz ponownie."));
    admin->UnlockReasonEdit()->setText(U("aneks z marca"));
    ASSERT_TRUE(admin->Apply()) << admin->StatusText().toStdString();
}

} // namespace
} // namespace vendaro::test
