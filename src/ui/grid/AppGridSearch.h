#pragma once
// The search box above the grids of a list window: the user types a
// fragment and, 300 ms after the last key, every attached grid shows only
// the rows in which some visible column contains it (letter case ignored),
// with the fragment highlighted. Enter applies at once, Esc clears.
//
// The search combo keeps the first matching item of a combo box that
// filters its list while the user types highlighted, so that Enter takes it.
#include <QList>
#include <QObject>
#include <QPointer>

class QComboBox;
class QLineEdit;
class QTableView;
class QTimer;
class QWidget;

namespace vendaro {

class TAppGroup;

class TAppGridSearch : public QObject {
    Q_OBJECT
public:
    // Raises EArgumentNilError without a layout group.
    TAppGridSearch(QWidget* owner, TAppGroup* group, const QList<QTableView*>& views, int editWidth);
    ~TAppGridSearch() override;

    QLineEdit* Edit() const { return FEdit; }
    QTimer* Timer() const { return FTimer; }
    // The edit's text without leading and trailing blanks.
    QString Text() const;
    // Puts the text into the edit and applies it at once.
    void SetText(const QString& text);
    void AddView(QTableView* view);
    QList<QTableView*> Views() const;
    void Apply();

    // The first search box the component owns, or null.
    static TAppGridSearch* Find(const QObject* owner);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QPointer<QLineEdit> FEdit;
    QList<QPointer<QTableView>> FViews;
    QTimer* FTimer;
};

class TAppSearchCombo : public QObject {
    Q_OBJECT
public:
    // Attaches to a combo box that filters its list while the user types
    // (editable, with a completer that matches anywhere); twice changes nothing.
    static void Attach(QComboBox* combo);
    // Every such combo box the window owns.
    static void AttachAll(QWidget* window);
    static TAppSearchCombo* Find(const QComboBox* combo);

    QComboBox* Combo() const { return FCombo; }
    QLineEdit* SearchEdit() const;
    // Highlights the first item that passes the filter; with onlyWhenHidden
    // only when no item is highlighted. True when it acted.
    bool SelectFirst(bool onlyWhenHidden);
    // The combo's item highlighted in the drop-down list, or -1.
    int HighlightedIndex() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TAppSearchCombo(QComboBox* combo);
    void Hook();
    QComboBox* FCombo;
    QPointer<QWidget> FPopup;
};

} // namespace vendaro
