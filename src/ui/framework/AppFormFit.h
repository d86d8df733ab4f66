#pragma once
// Windows open exactly as large as their content needs: not cut off, not
// needlessly large, never larger than the work area of their monitor. Before
// a window is fitted, a fixed set of rules gives check boxes, buttons,
// wrapping labels, grids and memos sizes that survive scaling; the fit runs
// when a window has been scaled on first show, again when its content has
// grown, and on request (QueueFit).
#include <QMargins>
#include <QRect>
#include <QSize>
#include <QString>

class QLayout;
class QPushButton;
class QWidget;

namespace vendaro {

// --- the adjustment rules and measurements --------------------------------

// The layout that holds a window's content.
QLayout* FindMainLayout(const QWidget* form);

// The width a check box needs: its text plus room for the box and the gap
// (scale x 30 / 100, truncated).
int CheckBoxNeededWidth(int textWidth, int scale);
// The width a button needs from its text-only optimal width: a glyph beside
// the text adds scale x glyph / 100 plus the spacing, a drop-down arrow
// scale x 16 / 100 (both truncated). 0 for an empty caption.
int ButtonNeededWidth(int optimalWidth, int glyphWidth, int glyphSpacing, bool dropDown, int scale);
int ButtonNeededWidth(const QPushButton* button, int scale);
// The minimum width of a wrapping label designed `designedWidth` wide.
int WrappingLabelWidth(int designedWidth, int scale);

void FitCheckBoxes(QWidget* form);
void FitButtons(QWidget* form);
void FitWrappingLabels(QWidget* form);
void FitGrids(QWidget* form);
void StretchMemos(QWidget* form);

// The smallest client size that shows all content, or (0, 0).
QSize ContentMinimum(QWidget* form);
// How far the content's natural size exceeds the client area, per direction.
QSize LayoutOverflow(QWidget* form);
// Lays out every page of every tab group once.
void LayoutAllTabs(QWidget* form);
bool HasTabbedGroups(const QWidget* form);
// A text that changes whenever anything that influences the fitted size does.
QString LayoutSignature(const QWidget* form);
// A control that takes any free height (grids, lists, memos, scroll areas).
bool IsElasticControl(const QWidget* control);
bool HasElasticContent(const QWidget* form);
// Set by every rule that changes something; cleared when a fit starts.
bool LayoutChanged();

// --- fitting ---------------------------------------------------------------

void FitForm(QWidget* form);
bool IsFitCurrent(QWidget* form);
// Fits the window later, once pending events have been handled.
void QueueFit(QWidget* form);
// Refits a window whose content has grown beyond it; true when it did.
bool GrowToContent(QWidget* form);
void GrowAllForms();
void KeepOnWorkArea(QWidget* form);
QRect FitRectInto(const QRect& rect, const QRect& area);
// The frame the window manager puts around a window: measured once the window
// is shown and framed, EstimatedFrameMargins before that, none where no
// window manager draws frames.
inline constexpr QMargins EstimatedFrameMargins{8, 32, 8, 8};
QMargins FrameMarginsOf(const QWidget* form);
// Where a window's client rectangle may lie so that its frame, title bar
// included, stays inside the work area.
QRect ClientAreaFor(const QRect& work, const QMargins& frame);
void MakeSizeable(QWidget* form);
void EnsureFormIcon(QWidget* form);
bool IsSizeableForm(const QWidget* form);
bool IsAppDialog(const QWidget* form);
bool IsFormShowing(const QWidget* form);
// The smallest window size the user may drag a fitted window to.
QSize MinWindowSizeOf(const QWidget* form);

// Installs the fit after scaling and the growth watcher, once.
void InitializeFormFit();

} // namespace vendaro
