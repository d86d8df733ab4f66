/*
 * Keeps per-user values in one INI settings file and turns window rectangles into numbers that
 * still fit after a change of scale or monitor. Each call that touches the file opens its own
 * QSettings object, so no value is cached here, and SettingsKey joins key and name into one path.
 * SavePlacement lets PlacementOf derive the numbers and writes them; LoadPlacement reads them
 * back, finds the screen at the stored centre and has PlacementRect compute the rectangle.
 * LoadPlacement moves nothing itself: the caller applies the result.
 */
#include "ui/framework/AppSettings.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppWindows.h"

#include <QMetaObject>
#include <QScreen>
#include <QSettings>
#include <QWidget>

#include <algorithm>

namespace vendaro {

namespace {

const QString RootKey = QStringLiteral("Software\\Halvo Software");

// "Okna\vendaro\TfrmInvoice" + "SrodekX" -> "Okna/vendaro/TfrmInvoice/SrodekX".
QString SettingsKey(const QString& key, const QString& name)
{
    QString group = key;
    group.replace(u'\\', u'/');
    while (group.endsWith(u'/'))
        group.chop(1);
    // An empty key puts the name at the top level of the file, without a leading slash.
    return group.isEmpty() ? name : group + u'/' + name;
}

} // namespace

std::unique_ptr<QSettings> OpenAppSettings()
{
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Halvo Software"),
                                       QStringLiteral("Vendaro"));
}

// For the full name only: the reads and writes below take the relative key, and this result would
// lead them to another group.
QString TAppFormState::KeyPath(const QString& key) { return RootKey + u'\\' + key; }

int TAppFormState::ReadInteger(const QString& key, const QString& name, int defaultValue)
{
    const auto settings = OpenAppSettings();
    const QVariant value = settings->value(SettingsKey(key, name));
    if (!value.isValid())
        return defaultValue;
    bool ok = false;
    // Goes through text because INI values are stored as text; "125 " gives 125, while "12a" or a
    // number too large for int gives the default.
    const int result = value.toString().trimmed().toInt(&ok);
    return ok ? result : defaultValue;
}

QString TAppFormState::ReadString(const QString& key, const QString& name, const QString& defaultValue)
{
    const auto settings = OpenAppSettings();
    const QVariant value = settings->value(SettingsKey(key, name));
    // A stored empty string counts as present and is returned instead of the default.
    return value.isValid() ? value.toString() : defaultValue;
}

bool TAppFormState::ValueExists(const QString& key, const QString& name)
{
    return OpenAppSettings()->contains(SettingsKey(key, name));
}

bool TAppFormState::TryWriteInteger(const QString& key, const QString& name, int value)
{
    const auto settings = OpenAppSettings();
    settings->setValue(SettingsKey(key, name), value);
    // Must precede status(), which can report a failed write only once the file has been written.
    settings->sync();
    return settings->status() == QSettings::NoError;
}

void TAppFormState::WriteInteger(const QString& key, const QString& name, int value)
{
    TryWriteInteger(key, name, value);
}

void TAppFormState::WriteString(const QString& key, const QString& name, const QString& value)
{
    const auto settings = OpenAppSettings();
    settings->setValue(SettingsKey(key, name), value);
    settings->sync();
}

void TAppFormState::DeleteKey(const QString& key)
{
    const auto settings = OpenAppSettings();
    QString group = key;
    group.replace(u'\\', u'/');
    // Removes the group with everything below it; an empty key would clear all values, as no group
    // is open.
    settings->remove(group);
    settings->sync();
}

// At scale 125, a 1000 x 700 window at (200, 100) gives centre (700, 450) and 800 x 560 at scale
// 100. A scale of 0 or less counts as 100, which also keeps the divisions valid.
TStoredPlacement TAppFormState::PlacementOf(const QRect& normal, int scale, bool maximized)
{
    TStoredPlacement p;
    p.CenterX = normal.left() + normal.width() / 2;
    p.CenterY = normal.top() + normal.height() / 2;
    p.Scale = scale > 0 ? scale : 100;
    p.Width100 = MulDivRound(normal.width(), 100, p.Scale);
    p.Height100 = MulDivRound(normal.height(), 100, p.Scale);
    p.WidthPx = normal.width();
    p.HeightPx = normal.height();
    p.Maximized = maximized;
    return p;
}

bool TAppFormState::PlacementRect(const TStoredPlacement& stored, int scale, const QRect& workArea, QRect& rect)
{
    if (stored.Width100 <= 99 || stored.Height100 <= 99)
        return false;
    int width = 0;
    int height = 0;
    // At an unchanged scale the exact pixels are used, because rounding loses them: at 125, widths
    // 1002 and 1003 both become 802.
    if (stored.Scale == scale && stored.WidthPx > 99 && stored.HeightPx > 99) {
        width = std::min(stored.WidthPx, workArea.width());
        height = std::min(stored.HeightPx, workArea.height());
    } else {
        // A stored 800 becomes 1200 at scale 150, or 1100 if the work area is only that wide.
        width = std::min(MulDivRound(stored.Width100, scale, 100), workArea.width());
        height = std::min(MulDivRound(stored.Height100, scale, 100), workArea.height());
    }
    rect = CenteredIn(QPoint(stored.CenterX, stored.CenterY), QSize(width, height), workArea);
    return true;
}

void TAppFormState::SavePlacement(QWidget* window, const QString& key)
{
    if (!window)
        return;
    const bool normal = !(window->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen));
    // A minimised, maximised or full-screen window reports the geometry of that state, so the
    // rectangle it would return to is saved instead.
    const QRect rect = normal ? window->geometry() : window->normalGeometry();
    const TStoredPlacement p =
        PlacementOf(rect.isValid() ? rect : window->geometry(), FormScalePercent(window),
                    window->windowState().testFlag(Qt::WindowMaximized));
    const auto settings = OpenAppSettings();
    const auto put = [&](const char* name, int value) { settings->setValue(SettingsKey(key, QLatin1String(name)), value); };
    put("SrodekX", p.CenterX);
    put("SrodekY", p.CenterY);
    put("Szerokosc", p.Width100);
    put("Wysokosc", p.Height100);
    put("SzerokoscPx", p.WidthPx);
    put("WysokoscPx", p.HeightPx);
    put("Skala", p.Scale);
    put("Zmaksymalizowane", p.Maximized ? 1 : 0);
    settings->sync();
}

bool TAppFormState::LoadPlacement(QWidget* control, const QString& key, QRect& rect, bool& maximized)
{
    maximized = false;
    const auto settings = OpenAppSettings();
    const auto read = [&](const char* name, bool& ok) {
        const QVariant v = settings->value(SettingsKey(key, QLatin1String(name)));
        // Ends up false for a missing value and for one that is not a number.
        ok = v.isValid();
        if (!ok)
            return 0;
        return v.toString().trimmed().toInt(&ok);
    };
    bool ok = false;
    TStoredPlacement stored;
    stored.Width100 = read("Szerokosc", ok);
    if (!ok)
        return false;
    bool okX = false, okY = false, okH = false;
    stored.CenterX = read("SrodekX", okX);
    stored.CenterY = read("SrodekY", okY);
    stored.Height100 = read("Wysokosc", okH);
    if (!okX || !okY || !okH)
        return false;
    bool okMax = false;
    const int max = read("Zmaksymalizowane", okMax);
    stored.Maximized = okMax && max != 0;
    bool okScale = false, okWidthPx = false, okHeightPx = false;
    const int scale = read("Skala", okScale);
    const int widthPx = read("SzerokoscPx", okWidthPx);
    const int heightPx = read("WysokoscPx", okHeightPx);
    // These three are used only together; otherwise scale 0 matches no window scale and
    // PlacementRect works from the sizes at 100.
    if (okScale && okWidthPx && okHeightPx) {
        stored.Scale = scale;
        stored.WidthPx = widthPx;
        stored.HeightPx = heightPx;
    } else {
        stored.Scale = 0;
    }
    QScreen* screen = ScreenAtPoint(QPoint(stored.CenterX, stored.CenterY));
    if (!screen)
        return false;
    // Uses the scale the window has now, so it should be scaled before this call.
    if (!PlacementRect(stored, FormScalePercent(control), screen->availableGeometry(), rect))
        return false;
    // Set last, so every failure leaves it false.
    maximized = stored.Maximized;
    return true;
}

void TAppFormState::PostMaximize(QWidget* window)
{
    // Queued on the window itself, so Qt drops the call if the window is destroyed first.
    if (window)
        QMetaObject::invokeMethod(window, &QWidget::showMaximized, Qt::QueuedConnection);
}

} // namespace vendaro
