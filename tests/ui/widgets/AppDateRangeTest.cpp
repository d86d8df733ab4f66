/*
 * Covers date ranges and the filter that lets a user pick one. The first tests take TAppDateRange
 * alone: the bounds of each preset for a given day, which dates a range contains and how it is
 * written. The others drive TAppDateRangeFilter, where preset, dates and combo must stay in step
 * and Changed is counted in Changes. The filter gets a fixed day, so expected ranges do not move
 * with the calendar.
 */
#include "ui/UiTestSupport.h"

#include "base/Clock.h"
#include "base/Exceptions.h"
#include "ui/framework/AppCodeForm.h"
#include "ui/widgets/AppDateRange.h"

#include <QComboBox>

using namespace vendaro;

namespace {

class AppDateRange : public test::TUiTest {};

TEST_F(AppDateRange, PresetsForADay)
{
    struct TCase {
        TAppDateRangePreset Preset;
        QDate Day;
        QDate From;
        QDate To;
    };
    // Days are picked at the edges. The month before 31 March is all of February, 1 to 28,
    // although February has no 31st. In January the last month and in February the last quarter
    // fall in the year before. 15 May lies in the quarter from April to June, and 29 February
    // still gives the full year 2024.
    const TCase cases[] = {
        {drpThisMonth, QDate(2025, 2, 10), QDate(2025, 2, 1), QDate(2025, 2, 28)},
        {drpLastMonth, QDate(2025, 3, 31), QDate(2025, 2, 1), QDate(2025, 2, 28)},
        {drpLastMonth, QDate(2025, 1, 15), QDate(2024, 12, 1), QDate(2024, 12, 31)},
        {drpThisQuarter, QDate(2025, 5, 15), QDate(2025, 4, 1), QDate(2025, 6, 30)},
        {drpThisQuarter, QDate(2025, 12, 31), QDate(2025, 10, 1), QDate(2025, 12, 31)},
        {drpLastQuarter, QDate(2025, 2, 15), QDate(2024, 10, 1), QDate(2024, 12, 31)},
        {drpLastQuarter, QDate(2025, 8, 1), QDate(2025, 4, 1), QDate(2025, 6, 30)},
        {drpThisYear, QDate(2024, 2, 29), QDate(2024, 1, 1), QDate(2024, 12, 31)},
        {drpLastYear, QDate(2025, 1, 1), QDate(2024, 1, 1), QDate(2024, 12, 31)},
        {drpAll, QDate(2025, 1, 1), QDate(), QDate()},
        {drpCustom, QDate(2025, 1, 1), QDate(), QDate()},
    };
    // An empty QDate on either side means no bound, which is why the presets for all dates and for
    // a custom range expect two of them.
    for (const TCase& c : cases) {
        const TAppDateRange range = TAppDateRange::ForPreset(c.Preset, c.Day);
        EXPECT_EQ(range.DateFrom, c.From) << int(c.Preset) << " " << c.Day.toString().toStdString();
        EXPECT_EQ(range.DateTo, c.To) << int(c.Preset);
    }
    // The order matters: the filter's combo uses the number of the preset as its index, as the
    // tests with activated(int(...)) show.
    EXPECT_EQ(DateRangePresetTexts(),
              (QStringList{QStringLiteral("Wszystkie daty"), QStringLiteral("Bieżący miesiąc"),
                           QStringLiteral("Poprzedni miesiąc"), QStringLiteral("Bieżący kwartał"),
                           QStringLiteral("Poprzedni kwartał"), QStringLiteral("Bieżący rok"),
                           QStringLiteral("Poprzedni rok"), QStringLiteral("Inny zakres")}));
}

TEST_F(AppDateRange, ContainsAndText)
{
    const QDate may1(2025, 5, 1);
    const QDate may31(2025, 5, 31);
    // A missing date belongs to the range without bounds, but not to one with a lower bound, as
    // the third check shows.
    EXPECT_TRUE(TAppDateRange::All().Contains(QDate()));
    EXPECT_TRUE(TAppDateRange::All().Contains(may1));
    EXPECT_FALSE(TAppDateRange::Make(may1, QDate()).Contains(QDate()));
    // The upper bound covers its whole day: 23:59 on 31 May is inside, 1 June is not.
    EXPECT_TRUE(TAppDateRange::Make(QDate(), may31).Contains(QDateTime(may31, QTime(23, 59))));
    EXPECT_FALSE(TAppDateRange::Make(QDate(), may31).Contains(may31.addDays(1)));
    EXPECT_FALSE(TAppDateRange::Make(may1, may31).Contains(may1.addDays(-1)));
    EXPECT_EQ(TAppDateRange::All().Text(), QStringLiteral("wszystkie daty"));
    EXPECT_EQ(TAppDateRange::Make(may1, QDate()).Text(), QStringLiteral("od 01.05.2025"));
    EXPECT_EQ(TAppDateRange::Make(QDate(), may31).Text(), QStringLiteral("do 31.05.2025"));
    EXPECT_EQ(TAppDateRange::Make(may1, may31).Text(), QStringLiteral("01.05.2025 - 31.05.2025"));
}

class AppDateRangeFilter : public test::TUiTest {
protected:
    TAppCodeForm Form{nullptr, QStringLiteral("Faktury")};
    TAppGroup* Bar = nullptr;
    int Changes = 0;
    void SetUp() override
    {
        TUiTest::SetUp();
        // Made before any filter, since the filter refuses to be built without a group.
        Bar = TAppDateRangeFilter::AddPanel(Form.Body());
    }
    TAppDateRangeFilter* Make(const QStringList& kinds = {})
    {
        // With 20 March 2025 as today, the starting preset gives 1 to 31 March 2025.
        auto* filter = new TAppDateRangeFilter(&Form, Bar, QStringLiteral("Okres:"), drpThisMonth, kinds,
                                               QDate(2025, 3, 20));
        // Signals from the constructor would not be counted, because the connection is made after
        // it.
        QObject::connect(filter, &TAppDateRangeFilter::Changed, &Form, [this] { ++Changes; });
        return filter;
    }
};

TEST_F(AppDateRangeFilter, StartsWithThePresetAndTellsNothing)
{
    TAppDateRangeFilter* filter = Make({QStringLiteral("wystawienia"), QStringLiteral("sprzedaży")});
    EXPECT_EQ(filter->Range(), TAppDateRange::Make(QDate(2025, 3, 1), QDate(2025, 3, 31)));
    EXPECT_EQ(filter->Preset(), drpThisMonth);
    EXPECT_EQ(filter->DateKind(), 0);
    ASSERT_NE(filter->KindCombo(), nullptr);
    EXPECT_EQ(filter->PresetCombo()->count(), 8);
    EXPECT_EQ(Changes, 0);
    filter->SetDateKind(1);
    EXPECT_EQ(filter->DateKind(), 1);
    filter->SetDateKind(1);
    // Two kinds have the indexes 0 and 1, so 5 and -1 are ignored, and repeating 1 changes
    // nothing. Only the first SetDateKind(1) is counted.
    filter->SetDateKind(5);
    filter->SetDateKind(-1);
    EXPECT_EQ(Changes, 1);
}

TEST_F(AppDateRangeFilter, OneDateKindMeansNoKindCombo)
{
    TAppDateRangeFilter* filter = Make({QStringLiteral("wystawienia")});
    // A single kind leaves no choice to offer, so code that uses KindCombo must expect a null
    // pointer.
    EXPECT_EQ(filter->KindCombo(), nullptr);
    EXPECT_EQ(filter->DateKind(), 0);
    EXPECT_THROW(TAppDateRangeFilter(&Form, nullptr, QStringLiteral("Okres:"), drpAll), EArgumentNilError);
    // EXPECT_THROW checks only the type of the exception, so it is built once more to read the
    // message.
    try {
        TAppDateRangeFilter bad(&Form, nullptr, QStringLiteral("Okres:"), drpAll);
    } catch (const EArgumentNilError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Filtr dat wymaga grupy układu okna."));
    }
}

TEST_F(AppDateRangeFilter, RangesAndPresets)
{
    TAppDateRangeFilter* filter = Make();
    filter->SetRange(TAppDateRange::All());
    // A range without bounds is recognised as the preset for all dates; the half open one below
    // matches no preset and becomes custom.
    EXPECT_EQ(filter->Preset(), drpAll);
    EXPECT_TRUE(filter->Range().IsAll());
    filter->SetRange(TAppDateRange::Make(QDate(2025, 1, 5), QDate()));
    EXPECT_EQ(filter->Preset(), drpCustom);
    EXPECT_EQ(filter->Range(), TAppDateRange::Make(QDate(2025, 1, 5), QDate()));
    filter->SetPreset(drpLastQuarter);
    // 20 March 2025 is in the first quarter, so the one before runs from October to December 2024.
    EXPECT_EQ(filter->Range(), TAppDateRange::Make(QDate(2024, 10, 1), QDate(2024, 12, 31)));
    EXPECT_EQ(Changes, 3);
    // Choosing "Inny zakres" keeps the dates and tells nothing.
    emit filter->PresetCombo()->activated(int(drpCustom));
    EXPECT_EQ(Changes, 3);
    // setCurrentIndex does not send activated, which Qt keeps for a choice by the user. The test
    // therefore sets the index and then sends the signal itself.
    filter->PresetCombo()->setCurrentIndex(int(drpThisYear));
    emit filter->PresetCombo()->activated(int(drpThisYear));
    EXPECT_EQ(filter->Range(), TAppDateRange::Make(QDate(2025, 1, 1), QDate(2025, 12, 31)));
    EXPECT_EQ(Changes, 4);
    // Writing the day does not recompute; the next preset uses it.
    filter->SetToday(QDate(2026, 7, 1));
    // Still the year 2025, although today is now in 2026.
    EXPECT_EQ(filter->Range().DateFrom, QDate(2025, 1, 1));
    filter->SetPreset(drpThisMonth);
    EXPECT_EQ(filter->Range(), TAppDateRange::Make(QDate(2026, 7, 1), QDate(2026, 7, 31)));
}

TEST_F(AppDateRangeFilter, DatesTypedOutOfOrderFollowEachOther)
{
    TAppDateRangeFilter* filter = Make();
    filter->SetDateFrom(QDate(2025, 4, 10));
    EXPECT_EQ(filter->Preset(), drpCustom);
    // The range was 1 to 31 March. A start of 10 April lies after its end, so the end moves to 10
    // April too.
    EXPECT_EQ(filter->Range(), TAppDateRange::Make(QDate(2025, 4, 10), QDate(2025, 4, 10)));
    filter->SetDateTo(QDate(2025, 2, 1));
    // The other way round: an end of 1 February lies before the start of 10 April, so the start is
    // pulled back to it.
    EXPECT_EQ(filter->Range(), TAppDateRange::Make(QDate(2025, 2, 1), QDate(2025, 2, 1)));
    // An empty end is no conflict; it opens the range and leaves the start alone.
    filter->SetDateTo(QDate());
    EXPECT_EQ(filter->Range(), TAppDateRange::Make(QDate(2025, 2, 1), QDate()));
    // Three setter calls, three signals, even where one call moved both dates.
    EXPECT_EQ(Changes, 3);
    // The user's typing in an edit counts like the setters.
    filter->ToEdit()->SetDate(QDate(2025, 1, 1));
    // 1 January lies before the start of 1 February, so the start follows here as well.
    EXPECT_EQ(filter->Range(), TAppDateRange::Make(QDate(2025, 1, 1), QDate(2025, 1, 1)));
    EXPECT_EQ(Changes, 4);
}

} // namespace
