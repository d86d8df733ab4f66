#pragma once
// The base of every window built in code: list windows, editors and small
// entry dialogs of all modules derive from TAppCodeForm. It gives each window
// one frame (a header with logo, title and subtitle; a body for the window's
// own content; a footer with the status line on the left and buttons on the
// right) and builders that create a control, give it the program's defaults
// and place it, so that no module places controls by coordinates.
//
//     class TfrmCurrency : public TAppCodeForm {
//     public:
//         explicit TfrmCurrency(QWidget* owner) : TAppCodeForm(owner, "Waluta", "Kursy NBP") {
//             FCode = AddText(Body(), "Kod:", 3, 80);
//             FName = AddText(Body(), "Nazwa:", 100);
//             AddFooterButton("Zapisz", aiSave, [this] { Save(); });
//             AddFooterButton("Anuluj", aiCancel, nullptr, mrCancel);
//         }
//     };
#include "core/Providers.h"
#include "ui/framework/AppControlName.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppEditors.h"
#include "ui/framework/AppIcons.h"

#include <QDialog>
#include <QList>
#include <QStringList>
#include <functional>

class QBoxLayout;
class QCheckBox;
class QComboBox;
class QFormLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTableView;
class QVBoxLayout;

namespace vendaro {

enum TLayoutDirection { ldHorizontal, ldVertical, ldTabbed };
enum TLayoutAlignHorz { ahLeft, ahCenter, ahRight, ahClient };

// A group of a window's layout. A vertical group lines its items up with
// their captions in one column; a horizontal group puts them side by side;
// a tabbed group shows its child groups as pages.
class TAppGroup : public QWidget {
    Q_OBJECT
public:
    // With a caption the group has a titled frame; a panel has no frame; a
    // tabbed group without caption has none either.
    TAppGroup(QWidget* parent, const QString& caption, TLayoutDirection direction, bool panel);

    TLayoutDirection Direction() const { return FDirection; }
    QString Caption() const { return FCaption; }
    QGroupBox* Frame() const { return FFrame; }
    QTabWidget* Tabs() const { return FTabs; }
    QFormLayout* FormLayout() const { return FForm; }
    QBoxLayout* BoxLayout() const { return FBox; }

    // Places a control with an optional caption.
    void AddControl(QWidget* control, QLabel* caption, TLayoutAlignHorz alignHorz, bool centerVertically);
    // Places a child group (a page of a tabbed group).
    void AddGroup(TAppGroup* group);
    // Shows or hides a placed control together with its caption.
    void SetControlVisible(QWidget* control, bool visible);
    // The control's vertical share of free room (grids, memos that stretch).
    void SetControlStretch(QWidget* control, int stretch);

private:
    TLayoutDirection FDirection;
    QString FCaption;
    QGroupBox* FFrame = nullptr;
    QTabWidget* FTabs = nullptr;
    QFormLayout* FForm = nullptr;
    QBoxLayout* FBox = nullptr;
    bool FHasRightItem = false;
};

class TAppCodeForm;

// Set while windows are tabs of the main window: told when a window's status
// changes, so that the main window's status bar can show it.
using TCodeFormStatusFunc = std::function<void(TAppCodeForm*)>;
struct CodeFormStatusProvider {
    using Type = TCodeFormStatusFunc;
    static constexpr const char* Name = "CodeFormStatus";
};
// Slots of the grid and search-box services; empty until those are there.
using TGridPrepareFunc = std::function<void(QTableView*)>;
struct GridPrepareProvider {
    using Type = TGridPrepareFunc;
    static constexpr const char* Name = "GridPrepare";
};
using TSearchComboFunc = std::function<void(QComboBox*)>;
struct SearchComboProvider {
    using Type = TSearchComboFunc;
    static constexpr const char* Name = "SearchCombo";
};

class TAppCodeForm : public QDialog {
    Q_OBJECT
public:
    using TClick = std::function<void()>;

    // An empty subtitle shows the program's title (and is then hidden as
    // saying nothing).
    TAppCodeForm(QWidget* owner, const QString& title, const QString& subtitle = QString());
    ~TAppCodeForm() override;

    TAppGroup* Header() const { return FHeader; }
    TAppGroup* Body() const { return FBody; }
    TAppGroup* Footer() const { return FFooter; }
    QVBoxLayout* RootLayout() const { return FRoot; }
    QLabel* LogoLabel() const { return FLogo; }
    QLabel* TitleLabel() const { return FTitle; }
    QLabel* SubtitleLabel() const { return FSubtitle; }
    QLabel* StatusLabel() const { return FStatus; }
    QString TitleText() const;
    QString SubtitleText() const;
    QString StatusText() const;
    bool StatusIsError() const { return FStatusIsError; }

    // --- builders -------------------------------------------------------
    TAppGroup* AddGroup(TAppGroup* parent, const QString& caption, TLayoutDirection direction = ldVertical);
    TAppGroup* AddPanel(TAppGroup* parent, TLayoutDirection direction = ldVertical);
    template <typename T>
    T* AddItem(TAppGroup* parent, T* control, const QString& caption = QString(), TLayoutAlignHorz alignHorz = ahLeft)
    {
        PlaceItem(parent, control, caption, alignHorz);
        return control;
    }
    // A text box; with a width it is that wide and left-aligned, otherwise
    // it stretches over the row.
    QLineEdit* AddText(TAppGroup* parent, const QString& caption, int maxLength, int width = 0);
    QPlainTextEdit* AddMemo(TAppGroup* parent, const QString& caption, int height);
    TAppDateEdit* AddDate(TAppGroup* parent, const QString& caption);
    TAppDateTimeEdit* AddDateTime(TAppGroup* parent, const QString& caption);
    TAppNumberEdit* AddNumber(TAppGroup* parent, const QString& caption, int decimals, int width);
    QComboBox* AddCombo(TAppGroup* parent, const QString& caption, const QStringList& items, int width = 0);
    QComboBox* AddSearchCombo(TAppGroup* parent, const QString& caption, const QStringList& items, int width = 0);
    QCheckBox* AddCheck(TAppGroup* parent, const QString& caption);
    // An information label wraps its words and takes the theme's text colour.
    QLabel* AddLabel(TAppGroup* parent, const QString& text, bool info = false);
    TAppElidedLabel* AddSummaryLabel(TAppGroup* parent);
    // Width 0: as wide as the caption plus 56 pixels.
    QPushButton* AddButton(TAppGroup* parent, const QString& caption, TAppIcon icon, TClick onClick, int width = 0);
    TAppGridView* AddGrid(TAppGroup* parent, int height);
    // A right-aligned footer button 120 wide. A button with a modal result
    // and no click action ends a modal window with that result and closes
    // the window otherwise; Escape clicks the button whose result is mrCancel,
    // or without one a "Zamknij" (mrClose) that has no action of its own.
    QPushButton* AddFooterButton(const QString& caption, TAppIcon icon, TClick onClick, int modalResult = mrNone);

    // The same builders with the control's object name first (tests, saved
    // layouts and the help find controls by it):
    //     FLogin = AddText("edLogin", login, QStringLiteral("Login:"), 50);
    TAppGroup* AddGroup(const char* name, TAppGroup* parent, const QString& caption,
                        TLayoutDirection direction = ldVertical);
    TAppGroup* AddPanel(const char* name, TAppGroup* parent, TLayoutDirection direction = ldVertical);
    QLineEdit* AddText(const char* name, TAppGroup* parent, const QString& caption, int maxLength, int width = 0);
    QPlainTextEdit* AddMemo(const char* name, TAppGroup* parent, const QString& caption, int height);
    TAppDateEdit* AddDate(const char* name, TAppGroup* parent, const QString& caption);
    TAppDateTimeEdit* AddDateTime(const char* name, TAppGroup* parent, const QString& caption);
    TAppNumberEdit* AddNumber(const char* name, TAppGroup* parent, const QString& caption, int decimals, int width);
    QComboBox* AddCombo(const char* name, TAppGroup* parent, const QString& caption, const QStringList& items,
                        int width = 0);
    QComboBox* AddSearchCombo(const char* name, TAppGroup* parent, const QString& caption, const QStringList& items,
                              int width = 0);
    QCheckBox* AddCheck(const char* name, TAppGroup* parent, const QString& caption);
    QLabel* AddLabel(const char* name, TAppGroup* parent, const QString& text, bool info = false);
    TAppElidedLabel* AddSummaryLabel(const char* name, TAppGroup* parent);
    QPushButton* AddButton(const char* name, TAppGroup* parent, const QString& caption, TAppIcon icon, TClick onClick,
                           int width = 0);
    TAppGridView* AddGrid(const char* name, TAppGroup* parent, int height);
    QPushButton* AddFooterButton(const char* name, const QString& caption, TAppIcon icon, TClick onClick,
                                 int modalResult = mrNone);

    // --- other operations --------------------------------------------------
    void SetControlVisible(QWidget* control, bool visible);
    void SetControlEnabled(QWidget* control, bool enabled);
    // Reports a result or an error on the window's status line.
    void SetStatus(const QString& text, bool isError = false);
    void CompactFooter(bool compact);
    bool IsFooterCompact() const { return FCompactFooter; }
    // A window whose status the main window's bar shows (a tab) shows it
    // itself too, whole and wrapping, while the bar cannot show it whole.
    void ShowStatusInWindow(bool show);
    bool StatusShownInWindow() const { return FStatusInWindow; }
    void UpdateFooter();
    void SetTitle(const QString& title, const QString& subtitle = QString());
    // Grows the window to its content within the work area; true when the
    // size changed. The window never shrinks here.
    bool FitToContent();
    // Gives the focus to the control when it can take it.
    static bool FocusControl(QWidget* control);

    // The modal result a button carries, and whether it has its own action.
    static int ButtonModalResult(const QWidget* button);
    static bool ButtonHasAction(const QWidget* button);

protected:
    // The control that gets the focus when the window is first shown.
    virtual QWidget* InitialFocusControl() const { return nullptr; }
    // Asked before the window closes; false keeps it open.
    virtual bool CanClose() { return true; }
    // Re-colours the window after a change of palette.
    virtual void ThemeChanged();

    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;

private:
    void PlaceItem(TAppGroup* parent, QWidget* control, const QString& caption, TLayoutAlignHorz alignHorz);
    void ModalResultClick(QPushButton* button);

    QVBoxLayout* FRoot = nullptr;
    TAppGroup* FHeader = nullptr;
    TAppGroup* FBody = nullptr;
    TAppGroup* FFooter = nullptr;
    QLabel* FLogo = nullptr;
    QLabel* FTitle = nullptr;
    QLabel* FSubtitle = nullptr;
    TAppElidedLabel* FStatus = nullptr;
    bool FStatusIsError = false;
    bool FCompactFooter = false;
    bool FStatusInWindow = false;
    QList<QLabel*> FInfoLabels;
};

} // namespace vendaro
