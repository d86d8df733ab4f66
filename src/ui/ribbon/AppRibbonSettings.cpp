/*
 * Adds two ribbon groups, one for the program's look and one for the window size, whose buttons
 * behave like radio buttons. A click passes the button's tag to SelectTheme or SelectScale, which
 * changes the program-wide setting and then calls Sync. Sync presses the buttons that match the
 * current settings, and it also runs as a listener when they change elsewhere. The settings
 * themselves are the only source of truth; the buttons merely mirror them.
 */
#include "ui/ribbon/AppRibbonSettings.h"

#include "base/Exceptions.h"
#include "ui/framework/AppScale.h"

namespace vendaro {

namespace {

// The manager owns the new toolbar; the tab only shows it, as its last group.
TAppBar* AddGroupBar(TAppBarManager* manager, TAppRibbonTab* tab, const QString& caption)
{
    TAppBar* bar = manager->AddToolbar(caption);
    bar->SetVisible(true);
    tab->InsertGroup(bar, -1);
    return bar;
}

} // namespace

TAppRibbonSettings::TAppRibbonSettings(TAppBarManager* manager) : QObject(manager), FManager(manager)
{
    setObjectName(QStringLiteral("_appRibbonSettings"));
}

// The returned object is a child of the manager, so the caller must not keep it alive or delete it
// as its owner. Both groups are built in one batch to give a single notification.
TAppRibbonSettings* TAppRibbonSettings::Attach(TAppBarManager* manager, TAppRibbonTab* tab)
{
    if (!manager || !tab)
        throw EArgumentNilError(QStringLiteral("Ustawienia wyglądu wymagają menedżera pasków i zakładki wstążki."));
    auto* settings = new TAppRibbonSettings(manager);
    manager->BeginUpdate();
    settings->FThemeBar = AddGroupBar(manager, tab, QStringLiteral("Wygląd"));
    settings->FThemeBar->setObjectName(QStringLiteral("barWyglad"));
    // One picture for the look and the percent sign for the window sizes: the
    // gear, the star and the magnifier stand for settings, default and search.
    for (const TAppThemeMode mode : {tmSystem, tmLight, tmDark}) {
        TAppBarItem* button =
            manager->AddButton(QStringLiteral("btnTheme%1").arg(int(mode)), AppThemeModeCaption(mode),
                               aiBoard, nullptr,
                               QStringLiteral("Wygląd programu: jak w Windows, jasny lub ciemny - od razu we "
                                              "wszystkich oknach"));
        button->SetCheckable(true);
        // The tag carries the mode's number back to SelectTheme, so one handler body serves all
        // three buttons.
        button->SetTag(int(mode));
        QPointer<TAppRibbonSettings> self = settings;
        // The guarded pointer covers a click that comes after the settings object is gone. The
        // plain button pointer is enough because the button itself holds this handler.
        button->OnClick = [self, button] {
            if (self && !self->FUpdating)
                self->SelectTheme(button->Tag());
        };
        settings->FThemeBar->Links().Add(button)->SetViewLevels(SecondaryViewLevels);
        settings->FThemeButtons[size_t(mode)] = button;
    }
    settings->FScaleBar = AddGroupBar(manager, tab, QStringLiteral("Wielkość okien"));
    settings->FScaleBar->setObjectName(QStringLiteral("barWielkoscOkien"));
    for (const int percent : WindowScales) {
        TAppBarItem* button = manager->AddButton(
            QStringLiteral("btnScale%1").arg(percent), WindowScaleText(percent), aiPercent, nullptr,
            QStringLiteral("Wielkość wszystkich okien programu: 100%, 125% lub 150% - od razu we wszystkich oknach"));
        button->SetCheckable(true);
        button->SetTag(percent);
        QPointer<TAppRibbonSettings> self = settings;
        // Here the tag is the percentage itself, not a position in the list.
        button->OnClick = [self, button] {
            if (self && !self->FUpdating)
                self->SelectScale(button->Tag());
        };
        settings->FScaleBar->Links().Add(button)->SetViewLevels(SecondaryViewLevels);
        settings->FScaleButtons << button;
    }
    manager->EndUpdate();
    // Shows the current state before the first change arrives. Listeners are added only now, when
    // all the buttons exist.
    settings->Sync();
    AddThemeListener(settings, &TAppRibbonSettings::Sync);
    AddWindowScaleListener(settings, &TAppRibbonSettings::Sync);
    return settings;
}

TAppRibbonSettings::~TAppRibbonSettings()
{
    // Each removal must name the same object and method as in Attach, or the listener lists would
    // still point to a destroyed object.
    RemoveThemeListener(this, &TAppRibbonSettings::Sync);
    RemoveWindowScaleListener(this, &TAppRibbonSettings::Sync);
}

// Gives nullptr for a mode outside 0 to 2.
TAppBarItem* TAppRibbonSettings::ThemeButton(TAppThemeMode mode) const
{
    const int index = int(mode);
    return index >= 0 && index < 3 ? FThemeButtons[size_t(index)].data() : nullptr;
}

TAppBarItem* TAppRibbonSettings::ScaleButton(int index) const { return FScaleButtons.value(index).data(); }

void TAppRibbonSettings::Sync()
{
    // While this is set, the click handlers ignore clicks, so pressing buttons from here cannot
    // change a setting. It is cleared on an exception too, or the buttons would stay dead.
    FUpdating = true;
    try {
        const TAppThemeMode mode = AppThemeMode();
        for (size_t i = 0; i < FThemeButtons.size(); ++i)
            if (TAppBarItem* button = FThemeButtons[i])
                button->SetDown(int(i) == int(mode));
        const int scale = WindowScale();
        // Buttons may be deleted before this object, hence the null test. With the scale at 125,
        // only the button tagged 125 goes down.
        for (const QPointer<TAppBarItem>& button : FScaleButtons)
            if (button)
                button->SetDown(button->Tag() == scale);
    } catch (...) {
        FUpdating = false;
        throw;
    }
    FUpdating = false;
}

void TAppRibbonSettings::SelectTheme(int index)
{
    if (index >= 0 && index <= 2 && index != int(AppThemeMode())) {
        SetAppThemeMode(TAppThemeMode(index), true);
        if (OnChanged)
            OnChanged(QStringLiteral("Wygląd: ") + AppThemeModeCaption(TAppThemeMode(index)));
    }
    // Runs even when nothing changed: a click on the active button has already released it, and
    // this presses it again.
    Sync();
}

// The result tells whether the percentage is a known one, not whether anything changed: the scale
// already in use returns true without calling OnChanged. An unknown value changes nothing.
bool TAppRibbonSettings::SelectScale(int percent)
{
    const bool known = IsKnownWindowScale(percent);
    if (known && percent != WindowScale()) {
        ChangeWindowScale(percent, true);
        if (OnChanged)
            OnChanged(QStringLiteral("Wielkość okien: ") + WindowScaleText(percent));
    }
    Sync();
    return known;
}

} // namespace vendaro
