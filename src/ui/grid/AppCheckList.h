#pragma once
// A check list: a grid of texts with a check box in front of each row, for
// choosing several items (the roles of a user, kinds of leave, due recurring
// invoices). Rows are addressed by the position of their text in the list
// given to SetItems, whatever the user's sorting. A click on the check box,
// a double-click on the row or Space toggles a row.
#include "base/Exceptions.h"

#include <QObject>
#include <QStringList>

#include <functional>

class QTableView;

namespace vendaro {

// A call the program makes in a state that does not allow it.
VENDARO_EXCEPTION(EAppInvalidOperation, Exception);

// Told the row and its new state after the user toggled it.
using TAppCheckListChange = std::function<void(int row, bool checked)>;

class TAppCheckListHandler : public QObject {
    Q_OBJECT
public:
    static TAppCheckListHandler* Find(const QTableView* view);
    QTableView* View() const { return FView; }
    const TAppCheckListChange& OnChange() const { return FOnChange; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    friend struct TAppCheckList;
    explicit TAppCheckListHandler(QTableView* view);
    QTableView* FView;
    TAppCheckListChange FOnChange;
};

struct TAppCheckList {
    // Two columns: the check state (number 0) and the text (number 1).
    static void Configure(QTableView* view, const QString& caption);
    // The rows, all unchecked.
    static void SetItems(QTableView* view, const QStringList& items);
    static bool Checked(const QTableView* view, int row);
    // Sets a row's state without telling the change callback.
    static void SetChecked(QTableView* view, int row, bool checked);
    // Flips a row and tells the callback; false for a row outside the list
    // or a disabled list.
    static bool Toggle(QTableView* view, int row);
    // Raises EAppInvalidOperation for a view that was not configured.
    static void SetOnChange(QTableView* view, TAppCheckListChange change);
    static void SetEnabled(QTableView* view, bool enabled);
};

} // namespace vendaro
