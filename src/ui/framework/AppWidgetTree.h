#pragma once

class QLayout;
class QWidget;

namespace vendaro {

// The layout that holds the widget directly: its parent's layout or one nested
// inside it; nullptr when there is none.
QLayout* HoldingLayout(QWidget* widget);
// Whether the widget sits inside a framework group (TAppGroup).
bool InAppGroup(const QWidget* widget);

} // namespace vendaro
