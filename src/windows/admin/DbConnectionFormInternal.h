#pragma once
// What the units of the connection manager share: the grid's columns and the
// comparisons of names.
#include <QComboBox>
#include <QFileInfo>
#include <QSignalBlocker>
#include <QString>
#include <QStringList>

namespace vendaro::dbconnectionform {

enum TColumn { colNr, colName, colProvider, colDefault, colCount };

inline bool SameText(const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) == 0; }

// Names compare as the user reads them: letter case ignored, Polish letters included.
inline bool SameName(const QString& a, const QString& b) { return a.toLower() == b.toLower(); }

inline QString WithoutFolder(const QString& path) { return QFileInfo(path).fileName(); }

// An editable drop-down whose list is replaced without touching its text.
inline void SetDropDownItems(QComboBox* combo, const QStringList& items)
{
    const QString text = combo->currentText();
    const QSignalBlocker blocker(combo);
    combo->clear();
    combo->addItems(items);
    combo->setCurrentIndex(-1);
    combo->setEditText(text);
}

} // namespace vendaro::dbconnectionform
