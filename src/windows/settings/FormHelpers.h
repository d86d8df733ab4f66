#pragma once
// Small helpers the windows of this area share while they build their controls.
#include <QApplication>
#include <QString>

namespace vendaro::masterdata {

// The wait cursor for as long as a call runs, restored however it ends.
class TWaitCursor {
public:
    TWaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TWaitCursor() { QApplication::restoreOverrideCursor(); }
    TWaitCursor(const TWaitCursor&) = delete;
    TWaitCursor& operator=(const TWaitCursor&) = delete;
};

// Gives a control its object name and, when given, its hint.
template <typename T>
T* Named(T* control, const char* name, const QString& hint = QString())
{
    control->setObjectName(QString::fromLatin1(name));
    if (!hint.isEmpty())
        control->setToolTip(hint);
    return control;
}

} // namespace vendaro::masterdata
