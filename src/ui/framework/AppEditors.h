#pragma once
// Editors of code-built windows: a date that can be left empty, an amount in
// the Polish form, a grid whose natural height is its designed height, and a
// label that cuts a long text with an ellipsis.
#include "base/Money.h"

#include <QDate>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QTableView>

namespace vendaro {

// A date editor ("dd.MM.yyyy", calendar drop-down) whose value may be empty:
// Delete or Backspace over the whole text empties it. A click into the day,
// the month or the year selects that part for typing over it.
class TAppDateEdit : public QDateEdit {
    Q_OBJECT
public:
    explicit TAppDateEdit(QWidget* parent = nullptr);
    // The date, or an invalid (null) date when the editor is empty.
    QDate Date() const;
    void SetDate(const QDate& date);
    bool IsEmpty() const;
    void Clear();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    Section SectionAtCursor() const;
};

// A date and time editor ("dd.MM.yyyy HH:mm", calendar drop-down) whose
// value may be empty, as TAppDateEdit: Delete or Backspace over the whole
// text empties it; typing into an empty editor starts from today at 0:00.
class TAppDateTimeEdit : public QDateTimeEdit {
    Q_OBJECT
public:
    explicit TAppDateTimeEdit(QWidget* parent = nullptr);
    // The date and time, or an invalid value when the editor is empty.
    QDateTime Value() const;
    // An invalid value empties the editor.
    void SetValue(const QDateTime& value);
    bool IsEmpty() const;
    void Clear();

protected:
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// An amount editor: shows "1 234,56" (the given number of decimals), reads
// what a user types ("1234,5", "1 234.50", "-7"), keeps the value as Money.
class TAppNumberEdit : public QLineEdit {
    Q_OBJECT
public:
    explicit TAppNumberEdit(int decimals, QWidget* parent = nullptr);
    int Decimals() const { return FDecimals; }
    // The display pattern in the spreadsheet style: ",0.00;-,0.00" for two.
    QString DisplayFormat() const;
    Money Value() const { return FValue; }
    void SetValue(Money value);
    // True when the text is an amount (an empty text is 0).
    bool IsValid() const;

signals:
    void ValueChanged();

protected:
    void focusOutEvent(QFocusEvent* event) override;

private:
    void Commit();

    int FDecimals;
    Money FValue;
};

// A grid (table view) whose natural height is its designed height at 100 %.
class TAppGridView : public QTableView {
    Q_OBJECT
public:
    explicit TAppGridView(QWidget* parent = nullptr);
    void SetDesignHeight(int height) { FDesignHeight = height; updateGeometry(); }
    QSize sizeHint() const override;

private:
    int FDesignHeight = 200;
};

// A label that shows what fits of its text with an ellipsis at the end; the
// whole text is its hint.
class TAppElidedLabel : public QLabel {
    Q_OBJECT
public:
    using QLabel::QLabel;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
};

} // namespace vendaro
