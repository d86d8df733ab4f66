/*
 * Keeps the program's light or dark state and carries it into Qt as the application palette, the
 * hint palette and the ThemeChanged signal. The state is one shared object behind State().
 * InitializeAppTheme has to run first: it notes the desktop's look before replacing the palette,
 * then sets the style, the texts and the stored mode. Later changes go through SetAppThemeMode,
 * which resolves the mode to dark or light and applies a palette only if that result differs. The
 * colour functions read the state when called, so whoever keeps a colour must ask again on
 * ThemeChanged.
 */
#include "ui/framework/AppClipboard.h"
#include "ui/framework/AppExitGuard.h"
#include "ui/framework/AppFormFit.h"
#include "ui/framework/AppMouseWheel.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppSettings.h"
#include "ui/framework/AppTexts.h"
#include "ui/framework/AppTheme.h"
#include "ui/framework/AppWindowState.h"

#include <QApplication>
#include <QPainter>
#include <QStyleFactory>
#include <QSvgRenderer>
#include <QToolTip>
#include <QWidget>

namespace vendaro {


namespace {

// The mode is stored under this key as its enum number, 0 to 2, so reordering the enum would
// change the meaning of values already saved.
const QString ModeValueName = QStringLiteral("TrybWygladu");

// Mode is the choice and Dark its outcome; tmSystem can lead to either. Styled marks the one-time
// set-up as done. SystemDark is noted during that set-up and not refreshed later; a Probe, when
// set, is asked instead of it.
struct TThemeState {
    TAppThemeMode Mode = tmSystem;
    bool Dark = false;
    bool Styled = false;
    bool SystemDark = false;
    std::function<bool()> Probe;
};

TThemeState& State()
{
    static TThemeState state;
    return state;
}

void ApplyAppTheme(bool dark)
{
    // Set before anything else, because the hint colours below and the listeners of ThemeChanged
    // read it; set later, they would get the colours of the previous look.
    State().Dark = dark;
    const QPalette palette = AppThemePalette(dark);
    QApplication::setPalette(palette);
    QPalette hints = palette;
    hints.setColor(QPalette::ToolTipText, ThemeHintTextColor());
    hints.setColor(QPalette::ToolTipBase, ThemeHintBackColor());
    // Hints have a palette of their own in Qt, so they are set separately from the application's.
    QToolTip::setPalette(hints);
    // Sent last, so that listeners find both palettes in place.
    emit ThemeNotifier()->ThemeChanged();
}

// The program logo: a blue tile with a white "V" and a yellow accent.
const char* const LogoSvg =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?><svg version=\"1.1\" xmlns=\"http://www.w3.org/2000/svg\" "
    "viewBox=\"0 0 128 128\"><rect x=\"4\" y=\"4\" width=\"120\" height=\"120\" rx=\"24\" fill=\"#1177D7\"/>"
    "<path d=\"M30,30h18l16,46l16-46h18L72,100H56L30,30z\" fill=\"#FFFFFF\"/>"
    "<rect x=\"30\" y=\"106\" width=\"68\" height=\"6\" rx=\"3\" fill=\"#FFB115\"/></svg>";

} // namespace

// Created at the first call and not deleted here, so objects that disconnect late in shutdown
// still find it.
TAppThemeNotifier* ThemeNotifier()
{
    static TAppThemeNotifier* notifier = new TAppThemeNotifier;
    return notifier;
}

void InitializeAppTheme()
{
    // The calls from here to the Styled check run every time, so each of them has to bear being
    // repeated.
    InitializeWindowScale();
    EnableLabelCopy();
    // The slot may be empty at an early call; as this part is repeated, a later call starts the
    // services once the slot is filled.
    if (const auto grids = Provider<GridServicesStartProvider>())
        grids();
    InitializeMouseWheel();
    InitializeFormFit();
    TAppWindowState::Initialize();
    TAppExitGuard::Initialize();
    TThemeState& state = State();
    // Without a QApplication there is no style or palette to set. Styled stays false then, so a
    // later call can still finish the set-up.
    if (state.Styled || !qobject_cast<QApplication*>(QCoreApplication::instance()))
        return;
    // Set before the work, so that a nested call, such as one from a ThemeChanged listener
    // creating a window, returns above instead of starting over.
    state.Styled = true;
    // The desktop's own palette, before the program's replaces it.
    state.SystemDark = QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
    if (QStyle* style = QStyleFactory::create(QStringLiteral("Fusion")))
        QApplication::setStyle(style);
    InstallAppTexts();
    state.Mode = ReadAppThemeMode();
    // Applied without a comparison: Dark starts as false, so SetAppThemeMode would see no change
    // for a light look and leave the palette unset.
    ApplyAppTheme(AppThemeModeIsDark(state.Mode));
}

TAppThemeMode AppThemeMode() { return State().Mode; }

bool IsAppThemeDark() { return State().Dark; }

void SetAppThemeMode(TAppThemeMode mode, bool store)
{
    TThemeState& state = State();
    const TAppThemeMode old = state.Mode;
    state.Mode = mode;
    const bool dark = AppThemeModeIsDark(mode);
    // A changed look brings a new palette and the signal; a changed mode with the same look brings
    // the signal alone. On a dark desktop, going from tmSystem to tmDark is the second case. If
    // neither changes, nobody is told.
    if (dark != state.Dark)
        ApplyAppTheme(dark);
    else if (old != mode)
        emit ThemeNotifier()->ThemeChanged();
    // Written even when the mode is the same as before.
    if (store)
        TAppFormState::TryWriteInteger(QString(), ModeValueName, int(mode));
}

QString AppThemeModeCaption(TAppThemeMode mode)
{
    switch (mode) {
    case tmSystem: return QStringLiteral("Jak w systemie");
    case tmLight: return QStringLiteral("Jasny");
    case tmDark: return QStringLiteral("Ciemny");
    }
    // Reached only by a number outside the enum; the caption is then empty.
    return {};
}

void FillAppThemeModeCaptions(QStringList& items)
{
    items.clear();
    // In the order of the enum, so an item's index equals its mode: index 2 is "Ciemny", tmDark.
    for (const TAppThemeMode mode : {tmSystem, tmLight, tmDark})
        items.append(AppThemeModeCaption(mode));
}

TAppThemeMode ReadAppThemeMode()
{
    const int value = TAppFormState::ReadInteger(QString(), ModeValueName, -1);
    // The default of -1 lies outside 0 to 2, so a missing value takes the same way to tmSystem as
    // a stored 3.
    return value >= 0 && value <= 2 ? TAppThemeMode(value) : tmSystem;
}

bool AppThemeModeIsDark(TAppThemeMode mode)
{
    switch (mode) {
    case tmLight: return false;
    case tmDark: return true;
    case tmSystem: break;
    }
    return IsSystemDarkTheme();
}

bool IsSystemDarkTheme()
{
    // Works on a copy, so the function stays alive while it runs even if it sets another probe.
    if (const auto probe = State().Probe)
        return probe();
    // Dark means a window colour with a lightness below 128 of 255: a grey of 43 counts as dark,
    // one of 243 as light.
    return State().SystemDark;
}

void SetSystemDarkThemeProbe(std::function<bool()> probe) { State().Probe = std::move(probe); }

QColor ThemeErrorColor() { return IsAppThemeDark() ? QColor(255, 107, 107) : QColor(209, 28, 28); }
QColor ThemeSuccessColor() { return IsAppThemeDark() ? QColor(108, 203, 95) : QColor(3, 156, 35); }
QColor ThemeWarningColor() { return IsAppThemeDark() ? QColor(252, 225, 0) : QColor(138, 83, 0); }
// The text and hint colours repeat numbers from AppThemePalette; change them in both places.
QColor ThemeTextColor() { return IsAppThemeDark() ? QColor(230, 230, 230) : QColor(32, 32, 32); }
QColor ThemeHintTextColor() { return IsAppThemeDark() ? QColor(242, 242, 242) : QColor(0, 0, 0); }
QColor ThemeHintBackColor() { return IsAppThemeDark() ? QColor(56, 56, 56) : QColor(255, 255, 225); }

QPalette AppThemePalette(bool dark)
{
    QPalette p;
    // Active and inactive windows get the same colour, so a window keeps its look when it loses
    // focus; only disabled parts differ.
    const auto set = [&p](QPalette::ColorRole role, const QColor& active, const QColor& disabled) {
        p.setColor(QPalette::Active, role, active);
        p.setColor(QPalette::Inactive, role, active);
        p.setColor(QPalette::Disabled, role, disabled);
    };
    // Both branches set the same roles. A role added to one alone would be left to Qt in the other
    // look.
    if (dark) {
        set(QPalette::Window, QColor(43, 43, 43), QColor(43, 43, 43));
        set(QPalette::WindowText, QColor(230, 230, 230), QColor(122, 122, 122));
        set(QPalette::Base, QColor(30, 30, 30), QColor(38, 38, 38));
        set(QPalette::AlternateBase, QColor(38, 38, 38), QColor(38, 38, 38));
        set(QPalette::Text, QColor(230, 230, 230), QColor(122, 122, 122));
        set(QPalette::Button, QColor(55, 55, 55), QColor(48, 48, 48));
        set(QPalette::ButtonText, QColor(230, 230, 230), QColor(122, 122, 122));
        set(QPalette::BrightText, QColor(255, 107, 107), QColor(255, 107, 107));
        set(QPalette::Light, QColor(75, 75, 75), QColor(75, 75, 75));
        set(QPalette::Midlight, QColor(62, 62, 62), QColor(62, 62, 62));
        set(QPalette::Mid, QColor(50, 50, 50), QColor(50, 50, 50));
        set(QPalette::Dark, QColor(25, 25, 25), QColor(25, 25, 25));
        set(QPalette::Shadow, QColor(10, 10, 10), QColor(10, 10, 10));
        set(QPalette::Highlight, QColor(17, 119, 215), QColor(70, 70, 70));
        set(QPalette::HighlightedText, QColor(255, 255, 255), QColor(160, 160, 160));
        set(QPalette::Link, QColor(76, 163, 240), QColor(122, 122, 122));
        set(QPalette::ToolTipBase, QColor(56, 56, 56), QColor(56, 56, 56));
        set(QPalette::ToolTipText, QColor(242, 242, 242), QColor(242, 242, 242));
        set(QPalette::PlaceholderText, QColor(140, 140, 140), QColor(100, 100, 100));
    } else {
        set(QPalette::Window, QColor(243, 243, 243), QColor(243, 243, 243));
        set(QPalette::WindowText, QColor(32, 32, 32), QColor(160, 160, 160));
        set(QPalette::Base, QColor(255, 255, 255), QColor(245, 245, 245));
        set(QPalette::AlternateBase, QColor(247, 247, 247), QColor(247, 247, 247));
        set(QPalette::Text, QColor(32, 32, 32), QColor(160, 160, 160));
        set(QPalette::Button, QColor(251, 251, 251), QColor(243, 243, 243));
        set(QPalette::ButtonText, QColor(32, 32, 32), QColor(160, 160, 160));
        set(QPalette::BrightText, QColor(209, 28, 28), QColor(209, 28, 28));
        set(QPalette::Light, QColor(255, 255, 255), QColor(255, 255, 255));
        set(QPalette::Midlight, QColor(230, 230, 230), QColor(230, 230, 230));
        set(QPalette::Mid, QColor(200, 200, 200), QColor(200, 200, 200));
        set(QPalette::Dark, QColor(160, 160, 160), QColor(160, 160, 160));
        set(QPalette::Shadow, QColor(105, 105, 105), QColor(105, 105, 105));
        set(QPalette::Highlight, QColor(17, 119, 215), QColor(205, 205, 205));
        set(QPalette::HighlightedText, QColor(255, 255, 255), QColor(120, 120, 120));
        set(QPalette::Link, QColor(17, 119, 215), QColor(160, 160, 160));
        set(QPalette::ToolTipBase, QColor(255, 255, 225), QColor(255, 255, 225));
        set(QPalette::ToolTipText, QColor(0, 0, 0), QColor(0, 0, 0));
        set(QPalette::PlaceholderText, QColor(138, 138, 138), QColor(180, 180, 180));
    }
    return p;
}

void SetTextColor(QWidget* widget, const QColor& color)
{
    if (!widget)
        return;
    QPalette palette = widget->palette();
    // Widgets draw with either WindowText or Text, so both are set. The disabled group is left
    // out, so a disabled widget keeps its grey.
    palette.setColor(QPalette::Active, QPalette::WindowText, color);
    palette.setColor(QPalette::Inactive, QPalette::WindowText, color);
    palette.setColor(QPalette::Active, QPalette::Text, color);
    palette.setColor(QPalette::Inactive, QPalette::Text, color);
    widget->setPalette(palette);
}

QImage LoadAppLogo()
{
    QImage image(128, 128, QImage::Format_ARGB32_Premultiplied);
    // A new QImage has undefined pixels; the fill also keeps the area around the rounded tile
    // transparent.
    image.fill(Qt::transparent);
    QSvgRenderer renderer{QByteArray(LogoSvg)};
    QPainter painter(&image);
    painter.setRenderHint(QPainter::Antialiasing);
    // The drawing's view box is 128 by 128 as well, so one unit is one pixel.
    renderer.render(&painter, QRectF(0, 0, 128, 128));
    return image;
}

} // namespace vendaro
