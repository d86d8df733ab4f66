/*
 * Reads and writes one window's integer settings through TAppFormState under the key from
 * WindowStateKey; a null window yields the default on reading and drops the write.
 */
#include "ui/framework/AppWindowSettings.h"

#include "ui/framework/AppSettings.h"
#include "ui/framework/AppWindowState.h"

namespace vendaro {

int ReadWindowSetting(const QWidget* window, const QString& name, int defaultValue)
{
    if (!window)
        return defaultValue;
    return TAppFormState::ReadInteger(WindowStateKey(window), name, defaultValue);
}

void WriteWindowSetting(const QWidget* window, const QString& name, int value)
{
    if (window)
        TAppFormState::WriteInteger(WindowStateKey(window), name, value);
}

} // namespace vendaro
