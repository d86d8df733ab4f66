#pragma once
// A status bar made of panels, each with its own hint, a fixed or stretching
// width, and a warning colour. The main window's status bar and the panel
// that shows the active tab's status use it.
#include <QLabel>
#include <QList>
#include <QStatusBar>

class QHBoxLayout;

namespace vendaro {

// One panel of the bar. A text wider than the panel ends in "…" and shows
// whole as the hint when the panel has no hint of its own; an empty panel
// can hide itself together with the line that parts it from its neighbour.
class TAppStatusPanel : public QLabel {
    Q_OBJECT
public:
    explicit TAppStatusPanel(const QString& text, QWidget* parent = nullptr);
    void SetSeparator(QWidget* separator) { FSeparator = separator; }
    void setVisible(bool visible) override;
    // True while the text does not fit the panel.
    bool IsElided() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    bool event(QEvent* event) override;

private:
    QWidget* FSeparator = nullptr;
};

class TAppStatusBar : public QStatusBar {
    Q_OBJECT
public:
    explicit TAppStatusBar(QWidget* parent = nullptr);
    // Adds a text panel at the right end of the panels.
    QLabel* AddPanel(const QString& text = QString());
    int PanelCount() const { return int(FPanels.size()); }
    QLabel* Panel(int index) const { return FPanels.value(index); }
    QHBoxLayout* PanelLayout() const { return FLayout; }

private:
    QWidget* FContainer = nullptr;
    QHBoxLayout* FLayout = nullptr;
    QList<QLabel*> FPanels;
};

// The panel's own hint; an empty hint removes it (the bar's hint shows then).
void SetStatusPanelHint(QLabel* panel, const QString& hint);
QString StatusPanelHint(const QLabel* panel);
// The panel's text in the warning colour, or in the bar's colour again.
void SetStatusPanelWarning(QLabel* panel, bool warning);
// A panel of fixed width (at 100 %).
void SetStatusPanelFixed(QLabel* panel, int width);
// A panel that stretches with the bar in proportion to `width`, never
// narrower than `minimumWidth` (at 100 %).
void SetStatusPanelFlexible(QLabel* panel, int width, int minimumWidth);
// The main window's panels: 280 fixed, 200 stretching (at least 120), 140
// fixed, 560 stretching (at least 240); only the panels the bar has.
void LayoutMainStatusBar(TAppStatusBar* bar);
// The panel of the active tab's status: 240 stretching, at least 120.
void LayoutTabStatusPanel(QLabel* panel);
// Shows the text in the panel, hiding the panel (and its separator) while
// the text is empty so that no blank panel stands in the bar.
void SetStatusPanelText(QLabel* panel, const QString& text);
// Gives the panel the room its text needs: the other stretching panels of
// the bar yield down to their least widths (fixed panels keep theirs), and
// take their usual share again when the panel is empty. True when the whole
// text fits then (also while the bar has no width yet); false when even all
// the room the bar can give does not show it whole.
bool GiveStatusPanelRoom(TAppStatusBar* bar, QLabel* panel);

} // namespace vendaro
