#pragma once
// Edit fields that hold a folder or a file path get a "Wybierz..." button
// beside them: it is enabled exactly when its field is, and opens the folder
// or file dialog starting from what the field holds.
#include <QAction>
#include <QPointer>

class QLineEdit;
class QToolButton;

namespace vendaro {

class TPickAction : public QAction {
    Q_OBJECT
public:
    // An empty filter picks a folder; otherwise the file types as pairs of
    // display name and mask separated by "|".
    TPickAction(QToolButton* button, QLineEdit* edit, const QString& title, const QString& filter);

    QLineEdit* Edit() const { return FEdit; }
    QString Title() const { return FTitle; }
    QString Filter() const { return FFilter; }
    // Enabled exactly when the edit exists and is enabled (the button too).
    void Update();
    // Opens the dialog; a chosen path replaces the edit's text.
    void Execute();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QToolButton> FButton;
    QPointer<QLineEdit> FEdit;
    QString FTitle;
    QString FFilter;
};

// Places a pick button beside an edit field of a window's layout; raises
// EArgumentError "Przycisk wyboru wymaga pola w grupie układu okna." for a
// field that is not in a layout group.
QToolButton* AddPickButton(QLineEdit* edit, const QString& title, const QString& filter);

// The chosen folder or existing file; empty when cancelled.
QString PickFolder(const QString& title, const QString& initial);
QString PickFileToOpen(const QString& title, const QString& initial, const QString& filter);
// The folder a dialog starts in for the text of a field: the text when it is
// a folder, else its folder part when that exists, else empty.
QString PickStartFolder(const QString& text);
// "Name (mask)" filters from "name|mask|name|mask" (a last name without mask is ignored).
QStringList PickNameFilters(const QString& filter);

} // namespace vendaro
