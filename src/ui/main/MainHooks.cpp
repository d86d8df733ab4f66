/*
 * Runs what the areas registered for each stage of the main window's life: creation, session
 * binding, refresh and destruction. The four runners walk the same list in the same order and pass
 * each step through one guard, so a step that fails with a standard exception does not keep the
 * next hook from running.
 */
#include "ui/main/MainHooks.h"

#include "base/Exceptions.h"
#include "base/Format.h"
#include "core/Logger.h"

namespace vendaro {

namespace {

template <typename TStep>
void RunStep(const QString& name, const QString& what, const TStep& step)
{
    try {
        step();
    } catch (const std::exception& e) {
        LogWarning(Format(QStringLiteral("Powiązanie modułów „%s” (%s): %s"), name, what, ExceptionText(e)));
    }
}

} // namespace

void TMainHooks::Add(const TMainHook& hook)
{
    // Clear is the one mandatory step: ClearAll calls it untested, while the other runners skip a
    // step that is not set.
    if (!hook.Clear)
        throw EArgumentError(Format(QStringLiteral("Powiązanie modułów „%s” nie ma czyszczenia."), hook.Name));
    FHooks.append(hook);
}

void TMainHooks::InstallAll(TMainHost& host) const
{
    for (const TMainHook& hook : FHooks)
        if (hook.Install)
            RunStep(hook.Name, QStringLiteral("instalacja"), [&] { hook.Install(host); });
}

void TMainHooks::InitializeAll(TMainHost& host) const
{
    for (const TMainHook& hook : FHooks)
        if (hook.Initialize)
            RunStep(hook.Name, QStringLiteral("sesja"), [&] { hook.Initialize(host); });
}

void TMainHooks::RefreshAll(TMainHost& host) const
{
    for (const TMainHook& hook : FHooks)
        if (hook.Refresh)
            RunStep(hook.Name, QStringLiteral("odświeżenie"), [&] { hook.Refresh(host); });
}

void TMainHooks::ClearAll() const
{
    // Hooks are cleared in registration order, not in reverse, so a Clear must not count on hooks
    // registered before it still being filled.
    for (const TMainHook& hook : FHooks)
        RunStep(hook.Name, QStringLiteral("czyszczenie"), [&] { hook.Clear(); });
}

} // namespace vendaro
