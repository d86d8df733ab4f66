/*
 * Computes periods from presets, tests dates against them, and keeps a bar of a preset combo, two
 * date edits and an optional kind combo consistent with each other. The edits hold the period:
 * Range reads it back from them, and the preset combo only tells how it came about. Every setter
 * changes the controls while FUpdating is raised, lowers it, and then calls Notify, so one change
 * gives one Changed signal. Edits typed by the user and dates set by code both end in DateEdited,
 * which puts reversed ends right.
 */
#include "ui/widgets/AppDateRange.h"

#include "base/Clock.h"
#include "base/Exceptions.h"
#include "ui/framework/AppCodeForm.h"
#include "ui/framework/AppDateText.h"
#include "ui/framework/AppEditors.h"
#include "ui/framework/AppScale.h"

#include <QBoxLayout>
#include <QComboBox>
#include <QFormLayout>
#include <QLabel>

#include <array>

namespace vendaro {

namespace {

// The order must follow TAppDateRangePreset, since the same number serves as enum value, index
// here and row of the preset combo: drpLastMonth is 2 and shows the third text.
constexpr std::array<const char16_t*, 8> PresetTexts{u"Wszystkie daty",   u"Bieżący miesiąc", u"Poprzedni miesiąc",
                                                     u"Bieżący kwartał",  u"Poprzedni kwartał", u"Bieżący rok",
                                                     u"Poprzedni rok",    u"Inny zakres"};

// Adds a fixed-size control with its caption to a group of the bar.
void Place(TAppGroup* group, QWidget* control, const QString& caption)
{
    auto* label = new QLabel(caption, group);
    label->setTextFormat(Qt::PlainText);
    label->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
    group->AddControl(control, label, ahLeft, group->Direction() == ldHorizontal);
}

// A guard that suppresses notifications while it lives.
struct TSuppress {
    // A counter instead of a flag lets guards nest: SetPreset raises it to 1, PutDates to 2 and
    // back to 1, so the inner guard's end does not switch notifications on too early.
    explicit TSuppress(int& counter) : Counter(counter) { ++Counter; }
    ~TSuppress() { --Counter; }
    int& Counter;
};

} // namespace

QString DateRangePresetText(TAppDateRangePreset preset)
{
    const int index = int(preset);
    // A value outside the enum gives a null string instead of reading past the array.
    return index >= 0 && index < int(PresetTexts.size()) ? QString::fromUtf16(PresetTexts[size_t(index)]) : QString();
}

QStringList DateRangePresetTexts()
{
    QStringList texts;
    for (const char16_t* text : PresetTexts)
        texts << QString::fromUtf16(text);
    return texts;
}

// Every period is built from the first day of the month or quarter, and its last day is found by
// stepping one day back from the start of the next period, which takes care of month lengths and
// leap years. An invalid day gives all dates.
TAppDateRange TAppDateRange::ForPreset(TAppDateRangePreset preset, const QDate& day)
{
    if (!day.isValid())
        return All();
    const QDate month(day.year(), day.month(), 1);
    // Integer division finds the quarter's first month: for May (5 - 1) / 3 is 1, and 1 * 3 + 1
    // gives April.
    const QDate quarter(day.year(), ((day.month() - 1) / 3) * 3 + 1, 1);
    switch (preset) {
    case drpThisMonth:
        return {month, month.addMonths(1).addDays(-1)};
    case drpLastMonth:
        return {month.addMonths(-1), month.addDays(-1)};
    case drpThisQuarter:
        return {quarter, quarter.addMonths(3).addDays(-1)};
    case drpLastQuarter:
        // Crosses the year by itself: for 10.02.2025 the quarter starts on 01.01.2025, so the
        // result is 01.10.2024 to 31.12.2024.
        return {quarter.addMonths(-3), quarter.addDays(-1)};
    case drpThisYear:
        return {QDate(day.year(), 1, 1), QDate(day.year(), 12, 31)};
    case drpLastYear:
        return {QDate(day.year() - 1, 1, 1), QDate(day.year() - 1, 12, 31)};
    case drpAll:
    case drpCustom:
        break;
    }
    return All();
}

bool TAppDateRange::Contains(const QDate& date) const
{
    if (IsAll())
        return true;
    if (!date.isValid())
        return false;
    // Both ends belong to the period, and a missing end sets no limit on its side.
    return (!DateFrom.isValid() || DateFrom <= date) && (!DateTo.isValid() || date <= DateTo);
}

// The time of day is dropped, so a stamp at 23:59 on the last day still counts. An invalid stamp
// becomes the null date, which only the unlimited period contains.
bool TAppDateRange::Contains(const QDateTime& stamp) const { return Contains(stamp.isValid() ? stamp.date() : QDate()); }

QString TAppDateRange::Text() const
{
    if (IsAll())
        return QStringLiteral("wszystkie daty");
    if (!DateTo.isValid())
        return QStringLiteral("od ") + DateText(DateFrom);
    if (!DateFrom.isValid())
        return QStringLiteral("do ") + DateText(DateTo);
    return DateText(DateFrom) + QStringLiteral(" - ") + DateText(DateTo);
}

// ---------------------------------------------------------------------------
// Bar

TAppDateRangeFilter::TAppDateRangeFilter(QWidget* owner, TAppGroup* group, const QString& presetCaption,
                                         TAppDateRangePreset preset, const QStringList& dateKinds, const QDate& today)
    : QObject(owner)
{
    if (!group)
        throw EArgumentNilError(QStringLiteral("Filtr dat wymaga grupy układu okna."));
    setObjectName(QStringLiteral("_appDateRangeFilter"));
    FToday = today.isValid() ? today : Clock::Today();
    // Lives to the end of the constructor, so even the Notify of the closing SetPreset emits
    // nothing; the creator reads the first period with Range.
    const TSuppress quiet(FUpdating);
    // With fewer than two kinds there is nothing to choose: no combo is made and DateKind returns
    // 0.
    if (dateKinds.size() >= 2) {
        auto* kind = new QComboBox(owner);
        kind->setObjectName(QStringLiteral("cbxDateKind"));
        kind->addItems(dateKinds);
        kind->setCurrentIndex(0);
        SetDesignFixedWidth(kind, 110);
        connect(kind, &QComboBox::currentIndexChanged, this, [this] { Notify(); });
        FKind = kind;
        Place(group, kind, QStringLiteral("Data:"));
    }
    auto* presets = new QComboBox(owner);
    presets->setObjectName(QStringLiteral("cbxDatePreset"));
    presets->setMaxVisibleItems(10);
    presets->addItems(DateRangePresetTexts());
    SetDesignFixedWidth(presets, 140);
    // The activated signal comes only from the user, so setCurrentIndex calls in the setters do
    // not recompute dates. It also comes when the current row is picked again, which brings the
    // preset's dates back. Picking "Inny zakres" leaves the dates as they are and sends no
    // Changed.
    connect(presets, &QComboBox::activated, this, [this](int index) {
        if (FUpdating > 0 || index < 0 || index == int(drpCustom))
            return;
        SetPreset(TAppDateRangePreset(index));
    });
    FPreset = presets;
    Place(group, presets, presetCaption);
    const auto makeEdit = [&](const QString& name, const QString& caption) {
        auto* edit = new TAppDateEdit(owner);
        edit->setObjectName(name);
        // Without keyboard tracking a half-typed date is not reported; otherwise DateEdited could
        // move the other end in the middle of typing.
        edit->setKeyboardTracking(false);
        SetDesignFixedWidth(edit, 110);
        Place(group, edit, caption);
        return edit;
    };
    FFrom = makeEdit(QStringLiteral("edtDateFrom"), QStringLiteral("Od:"));
    FTo = makeEdit(QStringLiteral("edtDateTo"), QStringLiteral("Do:"));
    connect(FFrom, &QDateEdit::dateChanged, this, [this] {
        if (FUpdating == 0)
            DateEdited(true);
    });
    connect(FTo, &QDateEdit::dateChanged, this, [this] {
        if (FUpdating == 0)
            DateEdited(false);
    });
    SetPreset(preset);
}

void TAppDateRangeFilter::Notify()
{
    if (FUpdating == 0)
        emit Changed(this);
}

// The guard keeps dateChanged from running DateEdited between the two writes. Going from May to
// July, the new 01.07 would otherwise meet the old 31.05, drag the end to 01.07 and switch the
// preset to drpCustom.
void TAppDateRangeFilter::PutDates(const TAppDateRange& range)
{
    const TSuppress quiet(FUpdating);
    if (FFrom)
        FFrom->SetDate(range.DateFrom);
    if (FTo)
        FTo->SetDate(range.DateTo);
}

TAppDateRange TAppDateRangeFilter::Range() const
{
    TAppDateRange range;
    if (FFrom)
        range.DateFrom = FFrom->Date();
    if (FTo)
        range.DateTo = FTo->Date();
    return range;
}

void TAppDateRangeFilter::SetRange(const TAppDateRange& range)
{
    {
        // The inner block ends the guard before Notify, which would stay silent while it lives.
        // The same pattern is used in the other setters.
        const TSuppress quiet(FUpdating);
        // A period with any end is shown as drpCustom, even when its dates equal those of a
        // preset.
        if (FPreset)
            FPreset->setCurrentIndex(range.IsAll() ? int(drpAll) : int(drpCustom));
        PutDates(range);
    }
    Notify();
}

TAppDateRangePreset TAppDateRangeFilter::Preset() const
{
    const int index = FPreset ? FPreset->currentIndex() : -1;
    return index >= 0 && index <= int(drpCustom) ? TAppDateRangePreset(index) : drpCustom;
}

void TAppDateRangeFilter::SetPreset(TAppDateRangePreset preset)
{
    {
        const TSuppress quiet(FUpdating);
        if (FPreset)
            FPreset->setCurrentIndex(int(preset));
        // drpCustom has no dates of its own, so the edits keep what they show.
        if (preset != drpCustom)
            PutDates(TAppDateRange::ForPreset(preset, FToday));
    }
    Notify();
}

int TAppDateRangeFilter::DateKind() const
{
    if (!FKind || FKind->currentIndex() < 1)
        return 0;
    return FKind->currentIndex();
}

void TAppDateRangeFilter::SetDateKind(int kind)
{
    // Setting the current kind again sends no Changed, unlike SetRange and SetPreset, which notify
    // each time.
    if (!FKind || kind < 0 || kind >= FKind->count() || kind == DateKind())
        return;
    {
        const TSuppress quiet(FUpdating);
        FKind->setCurrentIndex(kind);
    }
    Notify();
}

void TAppDateRangeFilter::SetToday(const QDate& day) { FToday = day.isValid() ? day : Clock::Today(); }

void TAppDateRangeFilter::SetDateFrom(const QDate& date)
{
    {
        // Silences the edit's own dateChanged, so that DateEdited runs once, from the call below,
        // and also when the date was already there.
        const TSuppress quiet(FUpdating);
        if (FFrom)
            FFrom->SetDate(date);
    }
    DateEdited(true);
}

void TAppDateRangeFilter::SetDateTo(const QDate& date)
{
    {
        const TSuppress quiet(FUpdating);
        if (FTo)
            FTo->SetDate(date);
    }
    DateEdited(false);
}

void TAppDateRangeFilter::DateEdited(bool fromChanged)
{
    {
        const TSuppress quiet(FUpdating);
        if (FPreset)
            FPreset->setCurrentIndex(int(drpCustom));
        const TAppDateRange range = Range();
        // The end changed last wins and the other follows: with 01.03 - 31.03, typing 10.04 as the
        // start gives 10.04 - 10.04. Two valid dates imply that both edits exist, hence no pointer
        // checks here.
        if (range.DateFrom.isValid() && range.DateTo.isValid() && range.DateFrom > range.DateTo) {
            if (fromChanged)
                FTo->SetDate(range.DateFrom);
            else
                FFrom->SetDate(range.DateTo);
        }
    }
    Notify();
}

TAppGroup* TAppDateRangeFilter::AddPanel(TAppGroup* group, int position)
{
    if (!group)
        return nullptr;
    auto* panel = new TAppGroup(group, QString(), ldHorizontal, true);
    panel->setObjectName(QStringLiteral("grpDateRange"));
    panel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    // The bar's controls keep their widths and stand at the left.
    panel->BoxLayout()->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // The panel is placed according to the layout the group has: a form row, a box item, or else a
    // plain nested group, where the position is not used. A position at or past the count appends,
    // as a negative one does.
    if (QFormLayout* form = group->FormLayout()) {
        if (position >= 0 && position < form->rowCount())
            form->insertRow(position, panel);
        else
            form->addRow(panel);
    } else if (QBoxLayout* box = group->BoxLayout()) {
        if (position >= 0 && position < box->count())
            box->insertWidget(position, panel, 0, Qt::AlignTop);
        else
            box->addWidget(panel, 0, Qt::AlignTop);
    } else {
        group->AddGroup(panel);
    }
    return panel;
}

} // namespace vendaro
