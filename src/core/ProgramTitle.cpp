/*
 * Holds one title for the whole process under a mutex; it is empty until first set.
 */
#include "core/ProgramTitle.h"

#include <mutex>

namespace vendaro {

namespace {
std::mutex gLock;
QString gTitle;
} // namespace

QString AppProgramTitle()
{
    std::lock_guard guard(gLock);
    return gTitle;
}

void SetAppProgramTitle(const QString& title)
{
    std::lock_guard guard(gLock);
    gTitle = title;
}

} // namespace vendaro
