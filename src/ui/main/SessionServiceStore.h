#pragma once
// The long-lived services and repositories that the areas bring to the
// session, kept by their type: the session has no field of its own for any
// module. An area puts its objects while the session is prepared (or on first
// need); callers take them by type and test for empty, since an area may be
// missing or its preparation may have failed. The objects are freed in the
// reverse order of their putting: whatever was made last, and may use what
// was made before it, goes first.
#include <QList>
#include <QString>
#include <functional>
#include <memory>

namespace vendaro {

class TSessionServiceStore {
public:
    TSessionServiceStore() = default;
    ~TSessionServiceStore();
    TSessionServiceStore(const TSessionServiceStore&) = delete;
    TSessionServiceStore& operator=(const TSessionServiceStore&) = delete;

    // The object of type T; null while none was put.
    template <class T>
    T* Get() const
    {
        const TEntry* entry = FindEntry(Key<T>());
        return entry ? static_cast<T*>(entry->Object.get()) : nullptr;
    }
    template <class T>
    std::shared_ptr<T> Shared() const
    {
        const TEntry* entry = FindEntry(Key<T>());
        return entry ? std::static_pointer_cast<T>(entry->Object) : nullptr;
    }
    template <class T>
    bool Has() const
    {
        return FindEntry(Key<T>()) != nullptr;
    }

    // Puts the object of type T under the owner's name (the registered
    // service that made it, shown in the log when freeing it fails); a second
    // object of the same type replaces the first in its place. onRelease runs
    // just before the object goes (withdrawing what the owner filled with it).
    template <class T>
    void Put(const QString& owner, std::shared_ptr<T> object, std::function<void()> onRelease = {})
    {
        PutEntry(Key<T>(), owner, std::static_pointer_cast<void>(std::move(object)), std::move(onRelease));
    }
    template <class T>
    void Put(const QString& owner, std::unique_ptr<T> object, std::function<void()> onRelease = {})
    {
        Put<T>(owner, std::shared_ptr<T>(std::move(object)), std::move(onRelease));
    }

    // Frees the object of type T now (its onRelease first); nothing without one.
    template <class T>
    void Remove()
    {
        RemoveEntry(Key<T>());
    }

    // The owners of the objects held, in the order of their putting.
    QStringList Owners() const;
    int Count() const
    {
        return int(FEntries.size());
    }

    // Frees every object in the reverse order of putting; a failing release
    // writes one error line and the others are still freed.
    void Clear();

private:
    using TKey = const char*;
    // One writable byte per type names the type, also for a type that is only
    // declared where the object is taken.
    template <class T>
    struct TTypeKey {
        static inline char Tag = 0;
    };
    template <class T>
    static TKey Key()
    {
        return &TTypeKey<T>::Tag;
    }

    struct TEntry {
        TKey Key = nullptr;
        QString Owner;
        std::shared_ptr<void> Object;
        std::function<void()> OnRelease;
    };
    const TEntry* FindEntry(TKey key) const;
    void RemoveEntry(TKey key);
    static void Release(TEntry& entry);
    void PutEntry(TKey key, const QString& owner, std::shared_ptr<void> object, std::function<void()> onRelease);

    QList<TEntry> FEntries;
};

} // namespace vendaro
