#pragma once
// Negative amounts in chosen grid columns, marked by the text colour or by
// the background of the cell, as the user chooses in a small combo box; the
// choice is remembered per user under a key the window names ("KwotyUjemne").
// Negative amounts are shown in the error colour, or in the success colour in
// rows where the window says a negative amount is favourable.
#include "ui/grid/AppGridTable.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QStringList>

#include <functional>
#include <optional>

#include <QComboBox>
class QWidget;

namespace vendaro {

class TAppGroup;

enum TAppNegativeMark { anmNone = 0, anmFont = 1, anmBackground = 2 };

// Whether the negative amounts of a record are favourable.
using TAppNegativeGoodFunc = std::function<bool(int record)>;

class TAppGridNegative : public QObject {
    Q_OBJECT
public:
    // Without a group there is no combo box; an empty state key remembers nothing.
    TAppGridNegative(QWidget* owner, TAppGroup* group, const QList<TAppGridColumn*>& columns,
                     const QString& stateKey);
    ~TAppGridNegative() override;

    QComboBox* Combo() const { return FCombo; }
    TAppNegativeMark Mark() const { return FMark; }
    void SetMark(TAppNegativeMark mark);
    const TAppNegativeGoodFunc& GoodFunc() const { return FGoodFunc; }
    void SetGoodFunc(TAppNegativeGoodFunc func) { FGoodFunc = std::move(func); }
    void AddColumn(TAppGridColumn* column);

    // The colours of a cell; none for cells that are not marked.
    std::optional<TAppGridCellStyle> CellStyle(int record, const TAppGridColumn* column) const;

    // "bez wyróżnienia", "kolorem czcionki", "kolorem tła".
    static QStringList Captions();
    static QColor BackgroundColor(bool favourable);
    static QColor TextColor(bool favourable);

private:
    QPointer<QComboBox> FCombo;
    QList<QPointer<TAppGridColumn>> FColumns;
    TAppNegativeMark FMark = anmFont;
    TAppNegativeGoodFunc FGoodFunc;
    QString FStateKey;
    bool FUpdating = false;
};

} // namespace vendaro
