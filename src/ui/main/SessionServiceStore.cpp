/*
 * Holds shared objects under a key, each with an owner name and an optional callback for its
 * release. PutEntry adds or replaces, RemoveEntry and Clear take an entry out and pass it to
 * Release, and the destructor clears whatever is left.
 */
#include "ui/main/SessionServiceStore.h"

#include "base/Exceptions.h"
#include "base/Format.h"
#include "core/Logger.h"

namespace vendaro {

TSessionServiceStore::~TSessionServiceStore()
{
    Clear();
}

const TSessionServiceStore::TEntry* TSessionServiceStore::FindEntry(TKey key) const
{
    for (const TEntry& entry : FEntries)
        if (entry.Key == key)
            return &entry;
    return nullptr;
}

void TSessionServiceStore::PutEntry(TKey key, const QString& owner, std::shared_ptr<void> object,
                                    std::function<void()> onRelease)
{
    for (TEntry& entry : FEntries)
        if (entry.Key == key) {
            // A known key keeps its position in the list, and with it its turn in Clear.
            entry.Owner = owner;
            entry.Object = std::move(object);
            entry.OnRelease = std::move(onRelease);
            return;
        }
    FEntries.append({key, owner, std::move(object), std::move(onRelease)});
}

void TSessionServiceStore::RemoveEntry(TKey key)
{
    for (qsizetype i = 0; i < FEntries.size(); ++i)
        if (FEntries[i].Key == key) {
            // Taken out before the release, so a callback that looks at the store no longer finds
            // this entry.
            TEntry entry = FEntries.takeAt(i);
            Release(entry);
            return;
        }
}

void TSessionServiceStore::Release(TEntry& entry)
{
    try {
        // The callback runs first, while the entry still holds its object. An exception is logged
        // and goes no further, so Clear carries on with the remaining entries.
        if (entry.OnRelease)
            entry.OnRelease();
        entry.Object.reset();
    } catch (const std::exception& e) {
        LogError(Format(QStringLiteral("Zwolnienie sesji (%s): %s"), entry.Owner, ExceptionText(e)));
    }
}

QStringList TSessionServiceStore::Owners() const
{
    QStringList owners;
    for (const TEntry& entry : FEntries)
        owners << entry.Owner;
    return owners;
}

void TSessionServiceStore::Clear()
{
    // Taken out one by one from the end, so a release that looks at the store
    // still finds what was made before its object.
    while (!FEntries.isEmpty()) {
        TEntry entry = FEntries.takeLast();
        Release(entry);
    }
}

} // namespace vendaro
