#pragma once
// Small remembered choices of one window (a ticked box, a chosen view), per
// user, under the window's own key "Okna\<program>\<window class>" of the
// program's settings.
#include <QString>

class QWidget;

namespace vendaro {

// The default when the key or value is missing or cannot be read.
int ReadWindowSetting(const QWidget* window, const QString& name, int defaultValue);
// Creates the key when needed; a value that cannot be stored is skipped.
void WriteWindowSetting(const QWidget* window, const QString& name, int value);

} // namespace vendaro
