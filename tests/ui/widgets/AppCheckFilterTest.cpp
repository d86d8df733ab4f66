/*
 * Exercises a drop-down filter with checkable items: its starting state, the text it displays and
 * when it sends Changed. Make builds a filter on the fixture's form and counts the signal in
 * Changes, so the tests can compare each call with the number of changes told. Changes by code and
 * by the list's own items are both covered.
 */
#include "ui/UiTestSupport.h"

#include "base/Exceptions.h"
#include "ui/framework/AppCodeForm.h"
#include "ui/widgets/AppCheckFilter.h"

#include <QStandardItemModel>

using namespace vendaro;

namespace {

class AppCheckFilter : public test::TUiTest {
protected:
    TAppCodeForm Form{nullptr, QStringLiteral("Nieobecności")};
    int Changes = 0;
    TAppCheckFilter* Make(const QStringList& items)
    {
        auto* filter = new TAppCheckFilter(&Form, Form.AddPanel(Form.Body(), ldHorizontal), QStringLiteral("Rodzaje:"),
                                           items, 220);
        // Connected after the constructor has run, so Changes counts only signals sent from here
        // on.
        QObject::connect(filter, &TAppCheckFilter::Changed, &Form, [this] { ++Changes; });
        return filter;
    }
};

TEST_F(AppCheckFilter, StartsAllCheckedAndQuiet)
{
    TAppCheckFilter* filter = Make({QStringLiteral("Urlop"), QStringLiteral("Choroba"), QStringLiteral("Opieka")});
    EXPECT_EQ(filter->Count(), 3);
    EXPECT_TRUE(filter->AllChecked());
    EXPECT_EQ(filter->Combo()->DisplayText(), QStringLiteral("Urlop, Choroba, Opieka"));
    EXPECT_EQ(Changes, 0);
    // Three items have the indexes 0 to 2; an index outside them reads as unchecked, even when all
    // are checked.
    EXPECT_FALSE(filter->Checked(3));
    EXPECT_FALSE(filter->Checked(-1));
}

TEST_F(AppCheckFilter, ChangesAreToldOnce)
{
    TAppCheckFilter* filter = Make({QStringLiteral("Urlop"), QStringLiteral("Choroba"), QStringLiteral("Opieka")});
    filter->SetChecked(1, false);
    filter->SetChecked(1, false);
    // Index 9 does not exist and is ignored. Of the three calls only the first changes a state, so
    // Changes is 1.
    filter->SetChecked(9, false);
    EXPECT_EQ(Changes, 1);
    EXPECT_EQ(filter->CheckedCount(), 2);
    EXPECT_EQ(filter->Combo()->DisplayText(), QStringLiteral("Urlop, Opieka"));
    filter->SetAll(false);
    // Two items were still checked, but clearing them together sends one signal, not two.
    EXPECT_EQ(Changes, 2);
    EXPECT_EQ(filter->Combo()->DisplayText(), QStringLiteral("brak - pusta lista"));
    filter->SetAll(false);
    EXPECT_EQ(Changes, 2);
    // A click of the user in the list.
    filter->Combo()->Items()->item(0)->setCheckState(Qt::Checked);
    // The model item was changed directly, past SetChecked, and the filter still noticed.
    EXPECT_EQ(Changes, 3);
    EXPECT_TRUE(filter->Checked(0));
}

TEST_F(AppCheckFilter, AnEmptyFilterCountsAsAllCheckedAndAGroupIsNeeded)
{
    // With no items there is none unchecked, so the answer is true.
    EXPECT_TRUE(Make({})->AllChecked());
    try {
        TAppCheckFilter filter(&Form, nullptr, QStringLiteral("Rodzaje:"), {}, 100);
        ADD_FAILURE();
    } catch (const EArgumentNilError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Filtr wielokrotnego wyboru wymaga grupy układu okna."));
    }
}

} // namespace
