#pragma once
#include "masterdata/whitelist/WhiteList.h"

#include <QByteArray>
#include <QFile>
#include <QHash>
#include <array>
#include <cstdint>
#include <set>

namespace vendaro {

enum TWhiteListSection { wssActive, wssExempt };

// The first 128 bits of a hash: digits 1-16 and 17-32 as numbers.
struct TWhiteListHashKey {
    uint64_t Hi = 0;
    uint64_t Lo = 0;
};
inline bool operator<(const TWhiteListHashKey& a, const TWhiteListHashKey& b)
{
    return a.Hi != b.Hi ? a.Hi < b.Hi : a.Lo < b.Lo;
}
inline bool operator==(const TWhiteListHashKey& a, const TWhiteListHashKey& b) { return a.Hi == b.Hi && a.Lo == b.Lo; }

// False when the text is shorter than 32 characters or one of them is not hexadecimal.
bool WhiteListHashKey(QStringView hash, TWhiteListHashKey& key);
bool WhiteListHashKey(const char* hash, size_t length, TWhiteListHashKey& key);

inline constexpr int kWhiteListStoreHeaderSize = 160;

// Collects the hashes and masks of one flat file and writes the store file.
class TWhiteListStoreBuilder {
public:
    TWhiteListStoreBuilder();
    ~TWhiteListStoreBuilder();
    TWhiteListStoreBuilder(const TWhiteListStoreBuilder&) = delete;
    TWhiteListStoreBuilder& operator=(const TWhiteListStoreBuilder&) = delete;

    void SetHeader(const QDate& fileDate, int transformations);
    void AddHash(TWhiteListSection section, const QString& hash);
    // The same from the raw ASCII bytes of the file, without a text copy.
    void AddHash(TWhiteListSection section, const char* hash, size_t length);
    void AddMask(const QString& mask);
    int GetCount(TWhiteListSection section) const { return int(FCounts[section]); }
    int MaskCount() const { return int(FMasks.size()); }
    QDate FileDate() const { return FFileDate; }
    int Transformations() const { return FTransformations; }
    QString SourceHash() const { return FSourceHash; }
    void SetSourceHash(const QString& hash) { FSourceHash = hash; }
    TWhiteListFileInfo SaveToFile(const QString& fileName);

private:
    void Append(TWhiteListSection section, const TWhiteListHashKey& key);

    QDate FFileDate;
    int FTransformations = 0;
    QString FSourceHash;
    // Grown with realloc, so a large section is moved by the system instead of
    // being copied into a second buffer.
    std::array<TWhiteListHashKey*, 2> FKeys{};
    std::array<size_t, 2> FCapacity{};
    std::array<size_t, 2> FCounts{};
    std::set<QByteArray> FMasks;
};

// One day's store file, opened for lookups by binary search on the file.
class TWhiteListStore {
public:
    explicit TWhiteListStore(const QString& fileName);
    ~TWhiteListStore();

    static QString FileNameFor(const QDate& date);
    static QDate DateFromFileName(const QString& fileName);

    bool Contains(TWhiteListSection section, const QString& hash);
    bool Find(const QString& hash, TWhiteListSection& section);
    TWhiteListMaskArray MasksForBank(const QString& bankId) const { return FMasks.value(bankId); }
    TWhiteListFileInfo Info() const;

    QString FileName() const { return FFileName; }
    QDate FileDate() const { return FFileDate; }
    int Transformations() const { return FTransformations; }
    int ActiveCount() const { return FActiveCount; }
    int ExemptCount() const { return FExemptCount; }
    int MaskCount() const { return FMaskCount; }
    QString SourceHash() const { return FSourceHash; }
    QDateTime BuiltAt() const { return FBuiltAt; }

private:
    QString FFileName;
    QFile FFile;
    QDate FFileDate;
    int FTransformations = 0;
    int FActiveCount = 0;
    int FExemptCount = 0;
    int FMaskCount = 0;
    QString FSourceHash;
    QDateTime FBuiltAt;
    QHash<QString, TWhiteListMaskArray> FMasks;
    // The sorted keys mapped into memory; null where the system cannot map
    // the file, and the keys are then read from it.
    const uchar* FKeys = nullptr;
};

} // namespace vendaro
