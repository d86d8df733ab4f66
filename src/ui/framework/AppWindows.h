#pragma once
// Program-wide facts about windows that several framework units share: the
// main window, the program's title, work areas of monitors, and the two
// integer rules by which scaled sizes are rounded.
#include <QRect>
#include <QString>

class QWidget;
class QScreen;

namespace vendaro {

// The main window of the program (the frame of the tabs), or null before it
// exists. The main window sets itself here when it is created.
QWidget* AppMainWindow();
void SetAppMainWindow(QWidget* window);

// The program's title (the application display name), trimmed.
QString AppTitle();

// The monitor that shows the widget (the primary monitor for none).
QScreen* ScreenOf(const QWidget* widget);
// The work area (screen without panels and docks) of the widget's monitor.
QRect WorkAreaOf(const QWidget* widget);
// The monitor that contains the point, or null when the point is on none.
QScreen* ScreenAtPoint(const QPoint& point);

// Multiply then divide, rounded to the nearest integer with halves away from
// zero (the classic MulDiv). Window placement, fonts and the header use it.
int MulDivRound(int number, int numerator, int denominator);
// `value` scaled by `percent` with rounding (MulDivRound(value, percent, 100)).
int ScaleRounded(int value, int percent);
// `value` scaled by `percent` with the integer division that truncates toward
// zero (value * percent / 100); the layout adjustment rules use it.
int ScaleTruncated(int value, int percent);

// The centre of a rectangle as left + width div 2, top + height div 2, so that
// CenteredIn(CenterOf(r), r.size(), area) gives r back.
QPoint CenterOf(const QRect& rect);
// A rectangle of the given size centred on `center` and kept inside `area`.
QRect CenteredIn(const QPoint& center, const QSize& size, const QRect& area);

// A top-level window that was never placed (not moved by its code, no place
// remembered, not shown before) opens centred on its owner's window, or on
// the work area of its monitor when it has no visible owner; a window the
// user or the program placed keeps its place. The show hook calls
//     const bool placed = IsWindowPlaced(form);   // before fitting and restoring
//     ...fit, restore...
//     if (!placed) CenterNewWindow(form);
// and MarkWindowPlaced is called by whoever sets a remembered place.
bool IsWindowPlaced(const QWidget* form);
void MarkWindowPlaced(QWidget* form);
// Centres the window as above unless a remembered place was set during this
// show; marks it placed either way. True when it moved.
bool CenterNewWindow(QWidget* form);

} // namespace vendaro
