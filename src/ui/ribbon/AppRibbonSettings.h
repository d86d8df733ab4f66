#pragma once
// Two ribbon groups with which the user changes, at once in every window,
// the colour appearance (as the desktop, light or dark) and the size of all
// windows (100 %, 125 %, 150 %). The buttons follow changes made elsewhere.
#include "ui/framework/AppTheme.h"
#include "ui/ribbon/AppRibbon.h"

#include <QList>
#include <QObject>
#include <QPointer>

#include <array>
#include <functional>

namespace vendaro {

class TAppRibbonSettings : public QObject {
    Q_OBJECT
public:
    // Raises EArgumentNilError without a bar manager or a tab.
    static TAppRibbonSettings* Attach(TAppBarManager* manager, TAppRibbonTab* tab);
    ~TAppRibbonSettings() override;

    TAppBar* ThemeBar() const { return FThemeBar; }
    TAppBar* ScaleBar() const { return FScaleBar; }
    TAppBarItem* ThemeButton(TAppThemeMode mode) const;
    TAppBarItem* ScaleButton(int index) const;
    int ScaleButtonCount() const { return int(FScaleButtons.size()); }

    // The pressed buttons follow the current appearance and size.
    void Sync();
    void SelectTheme(int index);
    // True when the percentage is one of the program's sizes.
    bool SelectScale(int percent);

    // Told a short text after a change made through the buttons.
    std::function<void(const QString&)> OnChanged;

private:
    explicit TAppRibbonSettings(TAppBarManager* manager);
    TAppBarManager* FManager;
    TAppBar* FThemeBar = nullptr;
    TAppBar* FScaleBar = nullptr;
    std::array<QPointer<TAppBarItem>, 3> FThemeButtons;
    QList<QPointer<TAppBarItem>> FScaleButtons;
    bool FUpdating = false;
};

} // namespace vendaro
