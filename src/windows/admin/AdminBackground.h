#pragma once
// What the administration windows share: work handed to a worker thread with
// its result queued back to the main thread, a word-wrapped status line in
// the theme's colours, and a "Wybierz..." button beside a path field.
#include <QColor>
#include <QString>
#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableView;
class QWidget;

namespace vendaro::adminui {

// Runs `work` on a thread of the program's worker pool. The work never
// touches a window: it hands its result over by QueueToMainThread.
void StartWorker(std::function<void()> work);
// Runs `step` on the main thread once the event loop gets to it. Steps queued
// from one thread run in the order they were queued.
void QueueToMainThread(std::function<void()> step);

// A status line: plain text, word-wrapped, selectable with the mouse.
QLabel* NewStatusLabel(QWidget* parent);
// Shows `text` in the colour; the whole text is also the hint (none when empty).
void ShowStatusText(QLabel* label, const QString& text, const QColor& color);

// The text an empty grid shows in its empty area ("<Brak danych>"); the grid
// must have its model. Calling it again replaces the text.
void SetGridEmptyText(QTableView* grid, const QString& text);
// The text shown now by an empty grid; empty while the grid has rows.
QString GridEmptyText(const QTableView* grid);

// A "Wybierz..." button for a path field. With a filter ("Opis (*.a *.b);;...")
// it chooses a file, without one a folder; the dialog starts at the field's
// text and a chosen path is written into the field. The button is enabled
// only while the field is.
QPushButton* NewPickButton(QWidget* parent, QLineEdit* field, const QString& title, const QString& filter);
// Puts the field and its button side by side in one row widget.
QWidget* NewFieldRow(QWidget* parent, QWidget* field, QWidget* button);

} // namespace vendaro::adminui
