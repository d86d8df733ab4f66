#pragma once
// The main window's hooks: how an area fills the providers it owns
// (core/Providers.h) from the main window's session (stock links of
// invoices, contractor checks on documents, exchange-rate suggestions, ...).
// The main window runs them when it is created, when it binds a session or at
// every refresh of the session view, and empties them when it is destroyed,
// in the order of registration. What a hook fills for later calls looks the
// session's services up through the host at each call rather than keeping a
// pointer into the session, or is filled again at every refresh.
#include "ui/main/MainHost.h"

#include <QList>
#include <QString>
#include <functional>

namespace vendaro {

struct TMainHook {
    QString Name;
    std::function<void(TMainHost&)> Install;    // when the window is created
    std::function<void(TMainHost&)> Initialize; // when the window binds the session
    std::function<void(TMainHost&)> Refresh;    // at every refresh of the session view
    std::function<void()> Clear;                // when the window is destroyed
};

class TMainHooks {
public:
    // Refuses a hook that never empties its slot.
    void Add(const TMainHook& hook);
    int Count() const { return int(FHooks.size()); }

    // Each runs the hooks' step in registration order; a failing step writes
    // one warning line and the window goes on without that link.
    void InstallAll(TMainHost& host) const;
    void InitializeAll(TMainHost& host) const;
    void RefreshAll(TMainHost& host) const;
    void ClearAll() const;

private:
    QList<TMainHook> FHooks;
};

} // namespace vendaro
