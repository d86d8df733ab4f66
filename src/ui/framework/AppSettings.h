#pragma once
// Per-user values of the program: window placement, grid layouts, the window
// scale, the colour mode, the idle close and small remembered choices of
// single windows. They live in the user's settings file (QSettings, INI,
// organisation "Halvo Software", application "Vendaro"); a key such as
// "Okna\vendaro\TfrmInvoice" is a group path inside that file.
#include "base/Exceptions.h"

#include <QRect>
#include <QString>
#include <memory>

class QSettings;
class QWidget;

namespace vendaro {

// A settings value could not be written.
VENDARO_EXCEPTION(EAppSettingsError, Exception);

// The program's settings file of the current user.
std::unique_ptr<QSettings> OpenAppSettings();

// The eight values of a window placement (a window's normal rectangle).
struct TStoredPlacement {
    int CenterX = 0;       // SrodekX
    int CenterY = 0;       // SrodekY
    int Width100 = 0;      // Szerokosc: width at scale 100
    int Height100 = 0;     // Wysokosc
    int WidthPx = 0;       // SzerokoscPx: width in pixels as it was
    int HeightPx = 0;      // WysokoscPx
    int Scale = 100;       // Skala
    bool Maximized = false;  // Zmaksymalizowane
};

struct TAppFormState {
    // The full key of a key relative to the program's settings root.
    static QString KeyPath(const QString& key);

    // Reads never raise: a missing or unreadable value gives the default.
    static int ReadInteger(const QString& key, const QString& name, int defaultValue);
    static QString ReadString(const QString& key, const QString& name, const QString& defaultValue);
    static bool ValueExists(const QString& key, const QString& name);
    // Writes that cannot be stored are skipped silently; TryWrite tells.
    static void WriteInteger(const QString& key, const QString& name, int value);
    static void WriteString(const QString& key, const QString& name, const QString& value);
    static bool TryWriteInteger(const QString& key, const QString& name, int value);
    static void DeleteKey(const QString& key);

    static void SavePlacement(QWidget* window, const QString& key);
    // The rectangle where the window is to appear now and whether it was
    // maximised; false when nothing usable is stored.
    static bool LoadPlacement(QWidget* control, const QString& key, QRect& rect, bool& maximized);
    // Maximises the window after the current event has been handled.
    static void PostMaximize(QWidget* window);

    // The arithmetic of placements, without windows or settings.
    static TStoredPlacement PlacementOf(const QRect& normal, int scale, bool maximized);
    // The rectangle of a stored placement at `scale` on a monitor whose work
    // area is `workArea`; false when the stored sizes are not usable.
    static bool PlacementRect(const TStoredPlacement& stored, int scale, const QRect& workArea, QRect& rect);
};

} // namespace vendaro
