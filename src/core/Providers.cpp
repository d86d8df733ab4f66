/*
 * Keeps one map from a provider's name to its type tag and its entry. Find makes an entry on the
 * first request and hands out a reference to it. The lock covers the map and the calls made here,
 * not values read or written through such a reference.
 */
#include "core/Providers.h"

#include "base/Exceptions.h"
#include "base/Format.h"

namespace vendaro {

TProviderCatalogue& TProviderCatalogue::Global()
{
    // Never destroyed: providers are read until the very end of the program.
    static TProviderCatalogue* catalogue = new TProviderCatalogue;
    return *catalogue;
}

// The tag has to match because Entry casts the result to the key's value type with no check of its
// own.
TProviderEntry& TProviderCatalogue::Find(const QString& name, TTag type,
                                         const std::function<std::unique_ptr<TProviderEntry>()>& make)
{
    std::lock_guard<std::mutex> guard(FLock);
    auto it = FEntries.find(name);
    if (it == FEntries.end())
        it = FEntries.emplace(name, std::make_pair(type, make())).first;
    else if (it->second.first != type)
        throw EArgumentError(Format(QStringLiteral("Dostawca „%s” jest już zarejestrowany z innym typem."), name));
    return *it->second.second;
}

QStringList TProviderCatalogue::Names() const
{
    std::lock_guard<std::mutex> guard(FLock);
    QStringList names;
    for (const auto& [name, entry] : FEntries)
        names << name;
    return names;
}

QStringList TProviderCatalogue::EmptyNames() const
{
    std::lock_guard<std::mutex> guard(FLock);
    QStringList names;
    for (const auto& [name, entry] : FEntries)
        if (!entry.second->IsFilled())
            names << name;
    return names;
}

bool TProviderCatalogue::IsKnown(const QString& name) const
{
    std::lock_guard<std::mutex> guard(FLock);
    return FEntries.count(name) > 0;
}

bool TProviderCatalogue::IsFilled(const QString& name) const
{
    std::lock_guard<std::mutex> guard(FLock);
    const auto it = FEntries.find(name);
    return it != FEntries.end() && it->second.second->IsFilled();
}

void TProviderCatalogue::ClearAll()
{
    // Entries are emptied but not erased, since ProviderEntry keeps static references to them.
    std::lock_guard<std::mutex> guard(FLock);
    for (auto& [name, entry] : FEntries)
        entry.second->Clear();
}

} // namespace vendaro
