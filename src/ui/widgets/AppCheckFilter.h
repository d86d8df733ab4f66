#pragma once
// A combo box with a drop-down check list, placed in a list window's filter
// bar, with which the user picks which kinds of rows the list shows. The
// edit field shows the checked items joined by ", ". All items start checked;
// with all checked a list shows everything, with none it stays empty.
#include <QComboBox>
#include <QObject>
#include <QPointer>
#include <QStringList>

class QStandardItemModel;

namespace vendaro {

class TAppGroup;

// The combo box itself: a click on an item of the open list checks or
// unchecks it and leaves the list open.
class TAppCheckCombo : public QComboBox {
    Q_OBJECT
public:
    explicit TAppCheckCombo(QWidget* parent = nullptr);
    QStandardItemModel* Items() const { return FItems; }
    // The text of the edit field.
    QString DisplayText() const;
    bool ItemChecked(int index) const;
    void SetItemChecked(int index, bool checked);

signals:
    void CheckChanged();

protected:
    void paintEvent(QPaintEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QStandardItemModel* FItems;
};

class TAppCheckFilter : public QObject {
    Q_OBJECT
public:
    // Raises EArgumentNilError without a layout group.
    TAppCheckFilter(QWidget* owner, TAppGroup* group, const QString& caption, const QStringList& items, int width);

    TAppCheckCombo* Combo() const { return FCombo; }
    int Count() const;
    bool Checked(int index) const;
    int CheckedCount() const;
    bool AllChecked() const { return CheckedCount() == Count(); }
    void SetChecked(int index, bool checked);
    void SetAll(bool checked);

signals:
    void Changed(vendaro::TAppCheckFilter* sender);

private:
    void Notify();
    QPointer<TAppCheckCombo> FCombo;
    int FUpdating = 0;
};

} // namespace vendaro
