#include "ui/main/MainHost.h"

#include <QObject>

namespace vendaro {

void TMainHost::SessionViewChanged(const QString& what)
{
    // A listener may open or close windows: work on a copy, skip the gone.
    const std::vector<TViewFollower> followers = FViewFollowers;
    for (const TViewFollower& follower : followers)
        if (follower.Owner && follower.Listener)
            follower.Listener(what);
    std::erase_if(FViewFollowers, [](const TViewFollower& follower) { return !follower.Owner; });
}

void TMainHost::FollowSessionView(QObject* owner, std::function<void(const QString& what)> listener)
{
    if (!owner || !listener)
        return;
    std::erase_if(FViewFollowers, [](const TViewFollower& follower) { return !follower.Owner; });
    FViewFollowers.push_back({owner, std::move(listener)});
}

} // namespace vendaro
