#pragma once
// The compact header of every window except the main window: the logo
// hidden, title and subtitle on one line with their baselines aligned, the
// title no wider than its text, and a subtitle that never repeats the chosen
// company (the main window shows it) and disappears when it says nothing.
#include <QString>

class QLabel;
class QWidget;

namespace vendaro {

// The text that subtitles must not contain: the chosen company's name and
// " (NIP ...)", or empty when no company is chosen. Set by the main window.
extern QString FormHeaderCompanyText;

// Arranges the header of a window ("imgLogo" or "liLogo", "lblTitle",
// "lblSubtitle"); true when anything changed. The main window and windows
// without a logo are left as they are.
bool ApplyFormHeader(QWidget* form);

// The text without the company part and the separators left around it.
QString StripHeaderCompanyText(const QString& text);
// True when the subtitle says nothing useful: empty without the company,
// the program's title, or "Halvo Software".
bool IsRedundantSubtitle(const QString& text);

// The width of a label's text plus 8 pixels scaled by its window's scale.
int LabelTextWidth(const QWidget* control);
int LabelFontDescent(const QWidget* control);
// Makes the title label exactly as wide as LabelTextWidth; true when changed.
bool FitTitleLabelWidth(QLabel* title);
// Sets a subtitle: the company part removed, hidden when it says nothing.
void SetHeaderSubtitle(QLabel* subtitle, const QString& text);

} // namespace vendaro
