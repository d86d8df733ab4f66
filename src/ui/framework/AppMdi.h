#pragma once
// The registry of open windows: the program's feature windows are kept by
// key. Every command of the main window ends here: an open window of the key
// is brought to front, otherwise the factory builds one. When the main
// window holds its tabs (a QTabWidget as central widget, or one named
// "AppMdiTabs"), windows become tabs of it, and a tab can be undocked into a
// free window (for instance on a second monitor) and docked back. Without
// tabs a new window is shown modally.
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QTabWidget;
class QWidget;

namespace vendaro {

class TAppCodeForm;

// Raised by one after each CloseAll that closed every window.
extern int AppCloseAllCount;

class TAppMdi {
public:
    using TFactory = std::function<QWidget*()>;

    static void Initialize(QWidget* mainWindow);
    static void Finalize();
    static bool IsTabbed();
    static QTabWidget* Tabs();
    static QWidget* MainWindow();

    static QWidget* Find(const QString& key);
    // Brings the window of the key to front, or builds it with the factory.
    // Tabbed: the new window becomes a tab and is returned. Otherwise it is
    // shown modally, freed when it closes, and null is returned.
    static QWidget* ShowWindow(const QString& key, const TFactory& factory);
    static void Register(const QString& key, QWidget* form);
    // Removes the entry only while the key still maps to that window.
    static void Unregister(const QString& key, QWidget* form);
    static int Count();
    static QStringList Keys();
    static QString KeyOf(const QWidget* form);
    // Tabbed: the registered windows that are tabs now; otherwise Count.
    static int WindowCount();
    static bool IsTab(const QWidget* form);

    // Ties an object's lifetime to the window: it is freed with the window.
    static void LinkObject(QWidget* form, QObject* object);
    static void LinkObject(QWidget* form, std::shared_ptr<void> object);

    // Asks every window to close and frees those that agree; true when all did.
    static bool CloseAll();
    // Frees every registered window without asking.
    static void FreeAll();

    static bool Undock(QWidget* form);
    static bool UndockActive();
    static bool Dock(QWidget* form);
    static bool CanDock(QWidget* form);
    // "Title - subtitle" for the tab's hint.
    static QString WindowTitle(const QWidget* form);
    // Hides the window's Cancel and Close buttons that have no action of
    // their own (a tab has its own close button); returns how many.
    static int PrepareForTab(QWidget* form);
    static void SetHeaderVisible(QWidget* form, bool visible);
    static void PlaceUndocked(QWidget* form, QWidget* mainWindow);
    // The main window's status panel that shows the active tab's status.
    static QLabel* StatusPanel();

    static std::function<void()> OnWindowsChanged;
    static std::function<void(const QString& key, QWidget* form)> OnWindowShown;

private:
    static void WindowsChanged();
};

// One per registered window: its key, the objects tied to it, undocking.
class TAppMdiLink : public QObject {
    Q_OBJECT
public:
    // The window's link, made when it has none.
    static TAppMdiLink* Find(QWidget* form);
    ~TAppMdiLink() override;

    QString Key() const { return FKey; }
    void Add(QObject* object);
    void Add(std::shared_ptr<void> object);
    void Attach(const QString& key);
    void Undocked();
    void QueueDock();
    bool ShowDockButton(bool visible);
    QPushButton* DockButton() const { return FDockButton; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TAppMdiLink(QWidget* form);
    QWidget* FForm;
    QString FKey;
    bool FRegistered = false;
    QList<QPointer<QObject>> FObjects;
    QList<std::shared_ptr<void>> FShared;
    QPushButton* FDockButton = nullptr;
};

} // namespace vendaro
