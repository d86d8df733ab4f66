#pragma once
// Providers: the one way a module asks something of a module that comes later
// in the program (invoices asking the projects for their list, the contractor
// window asking the stock for price lists, the start asking the windows for
// the connection window). Each provider is a typed slot registered under its
// name in one catalogue. The area that owns the service fills it from its
// registration and clears it again; every caller reads it through the
// catalogue, tests it for empty and goes without the feature while it is.
// Nothing else writes it. A test starts the program's areas and lists the
// providers still empty, so filling one shows there.
//
// A provider is named by a small key type declared beside the callers, its
// value type (a std::function, shared_ptr or pointer) and its name:
//
//     using InvoiceRateLookupProvider = TProviderKey<TInvoiceRateLookup, "InvoiceRateLookup">;
//
//     if (const auto& lookup = Provider<InvoiceRateLookupProvider>()) lookup(...);
//     FillProvider<InvoiceRateLookupProvider>(...);  // the owning area
//     ClearProvider<InvoiceRateLookupProvider>();
//
// A key that a registration declares (DeclareProvider) is listed even before
// anything fills it.
#include <QString>
#include <QStringList>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <utility>

namespace vendaro {

// The name of a provider as a template argument.
template <std::size_t N>
struct TProviderName {
    char Text[N]{};
    constexpr TProviderName(const char (&text)[N])
    {
        for (std::size_t i = 0; i < N; ++i)
            Text[i] = text[i];
    }
};

// The key of a provider: what it holds and its name in the catalogue.
template <class T, TProviderName ProviderName>
struct TProviderKey {
    using Type = T;
    static constexpr const char* Name = ProviderName.Text;
};

class TProviderEntry {
public:
    virtual ~TProviderEntry() = default;
    virtual bool IsFilled() const = 0;
    virtual void Clear() = 0;
};

template <class T>
class TProviderValue final : public TProviderEntry {
public:
    T Value{};
    bool IsFilled() const override
    {
        return static_cast<bool>(Value);
    }
    void Clear() override
    {
        Value = T{};
    }
};

class TProviderCatalogue {
public:
    // The program's one catalogue.
    static TProviderCatalogue& Global();

    // The entry of a key, made on first use; the same entry for the life of the
    // program. A name taken by a key of another type is refused (EArgumentError).
    template <class Key>
    TProviderValue<typename Key::Type>& Entry()
    {
        using TValue = TProviderValue<typename Key::Type>;
        TProviderEntry& entry = Find(QString::fromLatin1(Key::Name), &TTypeTag<typename Key::Type>::Tag,
                                     [] { return std::unique_ptr<TProviderEntry>(new TValue); });
        return static_cast<TValue&>(entry);
    }

    // Every provider known so far, by name.
    QStringList Names() const;
    // The providers still empty, by name.
    QStringList EmptyNames() const;
    bool IsKnown(const QString& name) const;
    bool IsFilled(const QString& name) const;
    // Empties every provider (a test between two starts of the areas).
    void ClearAll();

private:
    // One writable byte per provider type tells the types apart (writable, so
    // that no linker ever folds two of them into one).
    template <class T>
    struct TTypeTag {
        static inline char Tag = 0;
    };
    using TTag = const char*;
    TProviderEntry& Find(const QString& name, TTag type, const std::function<std::unique_ptr<TProviderEntry>()>& make);

    mutable std::mutex FLock;
    std::map<QString, std::pair<TTag, std::unique_ptr<TProviderEntry>>> FEntries;
};

template <class Key>
TProviderValue<typename Key::Type>& ProviderEntry()
{
    static TProviderValue<typename Key::Type>& entry = TProviderCatalogue::Global().Entry<Key>();
    return entry;
}

// What the provider holds; empty while nobody filled it.
template <class Key>
const typename Key::Type& Provider()
{
    return ProviderEntry<Key>().Value;
}

template <class Key>
void FillProvider(typename Key::Type value)
{
    ProviderEntry<Key>().Value = std::move(value);
}

template <class Key>
void ClearProvider()
{
    ProviderEntry<Key>().Clear();
}

// Makes the provider known to the catalogue without filling it.
template <class Key>
void DeclareProvider()
{
    (void)ProviderEntry<Key>();
}

} // namespace vendaro
