/*
 * Turns one day's flat file into a compact binary store and answers lookups against it. The
 * builder gathers 16-byte keys in two sections and masks in a set; SetHeader must have succeeded
 * before SaveToFile, which sorts the keys, drops duplicates and writes header, active keys, exempt
 * keys and masks in that order. The store checks the header against the file size, maps the keys
 * and searches them by halving, so it depends on the order the builder wrote. Numbers are put and
 * read byte by byte, lowest byte first, so both sides must change together. Failures are raised as
 * EWhiteListError, except running out of memory.
 */
#include "masterdata/whitelist/WhiteListStore.h"
#include "base/Clock.h"
#include "base/Format.h"

#include <QDir>
#include <QFileInfo>
#include <QUuid>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <new>
#include <unistd.h>

namespace vendaro {

namespace {

// All eight bytes, the closing zero included, are written at offset 0 and compared when a store is
// opened.
const char kMagic[8] = {'H', 'L', 'V', 'W', 'L', '0', '1', '\0'};
// Written into the header at offset 32 and checked on opening, so a file with another key size is
// refused instead of being searched at wrong offsets.
constexpr int kKeySize = 16;
constexpr int kMaskSize = 26;

// Takes the character as an unsigned number so that UTF-16 units and raw bytes share one test; a
// negative char turns into a huge value and ends as -1.
int HexValue(uint32_t c)
{
    if (c >= '0' && c <= '9')
        return int(c - '0');
    if (c >= 'a' && c <= 'f')
        return int(c - 'a' + 10);
    if (c >= 'A' && c <= 'F')
        return int(c - 'A' + 10);
    return -1;
}

// Reads just the first 32 digits; what follows them is not looked at, so callers that need the
// whole hash checked do it themselves. On failure the key keeps its former value.
template <typename TChar>
bool ParseKey(const TChar* text, size_t length, TWhiteListHashKey& key)
{
    if (length < 32)
        return false;
    uint64_t parts[2] = {0, 0};
    for (int i = 0; i < 32; ++i) {
        const int v = HexValue(uint32_t(text[i]));
        if (v < 0)
            return false;
        // Digits 0-15 go to the first number and 16-31 to the second, each digit pushing the
        // earlier ones up by four bits: a first half of fourteen zeros and "ff" gives 255.
        // Comparing the numbers therefore orders keys as their lower-case text would.
        parts[i / 16] = (parts[i / 16] << 4) | uint64_t(v);
    }
    key.Hi = parts[0];
    key.Lo = parts[1];
    return true;
}

void PutInt32(QByteArray& out, int offset, int32_t value)
{
    // Lowest byte first whatever the processor's own order: 160 is stored as A0 00 00 00.
    for (int i = 0; i < 4; ++i)
        out[offset + i] = char((uint32_t(value) >> (8 * i)) & 0xFF);
}

int32_t GetInt32(const QByteArray& in, int offset)
{
    // Each byte passes through uint8_t because a plain char of 0x80 or more could be negative, and
    // its sign bits would then spill over the higher bytes.
    uint32_t v = 0;
    for (int i = 0; i < 4; ++i)
        v |= uint32_t(uint8_t(in[offset + i])) << (8 * i);
    return int32_t(v);
}

void PutUInt64(char* out, uint64_t value)
{
    for (int i = 0; i < 8; ++i)
        out[i] = char((value >> (8 * i)) & 0xFF);
}

uint64_t GetUInt64(const char* in)
{
    uint64_t v = 0;
    for (int i = 0; i < 8; ++i)
        v |= uint64_t(uint8_t(in[i])) << (8 * i);
    return v;
}

// Days since 30 December 1899 with the time as a fraction of a day: noon on 1 January 1900 is 2.5.
double DelphiDateTime(const QDateTime& t)
{
    return double(QDate(1899, 12, 30).daysTo(t.date())) + double(t.time().msecsSinceStartOfDay()) / 86400000.0;
}

QDateTime FromDelphiDateTime(double value)
{
    // Written as a negated comparison so that NaN, which a damaged header can hold, is caught too.
    // The upper bound keeps the conversion to whole days in range.
    if (!(value > 0) || value > 3000000)
        return {};
    const auto days = qint64(value);
    // The half added rounds to the nearest millisecond, as the fraction is rarely exact in binary;
    // 2.5 gives 2 days and 43200000 ms.
    const auto msecs = qint64((value - double(days)) * 86400000.0 + 0.5);
    return QDateTime(QDate(1899, 12, 30).addDays(days), QTime(0, 0)).addMSecs(msecs);
}

[[noreturn]] void SaveFailed(const QString& fileName, const QString& reason)
{
    throw EWhiteListError(Format("Nie można zapisać pliku danych białej listy %s: %s", fileName, reason));
}

// Flushes the directory entry, so that a finished rename also survives a power loss. A folder that
// cannot be opened is passed over, because the new file is already in place by then.
void SyncFolder(const QString& folder)
{
    const int fd = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

} // namespace

bool WhiteListHashKey(QStringView hash, TWhiteListHashKey& key)
{
    return ParseKey(hash.utf16(), size_t(hash.size()), key);
}

bool WhiteListHashKey(const char* hash, size_t length, TWhiteListHashKey& key)
{
    return ParseKey(hash, length, key);
}

// ---- builder ---------------------------------------------------------------------------------

TWhiteListStoreBuilder::TWhiteListStoreBuilder() = default;

TWhiteListStoreBuilder::~TWhiteListStoreBuilder()
{
    // The arrays come from realloc, so they must go back through free, not delete; a section that
    // got no key is null, which free accepts.
    for (TWhiteListHashKey* keys : FKeys)
        std::free(keys);
}

void TWhiteListStoreBuilder::SetHeader(const QDate& fileDate, int transformations)
{
    // The date must lie after the day zero used by DelphiDateTime.
    if (!fileDate.isValid() || fileDate <= QDate(1899, 12, 30))
        throw EWhiteListError(QStringLiteral("Nieprawidłowa data pliku płaskiego."));
    // The store refuses a file whose count is zero or less, so such a file must not be written in
    // the first place.
    if (transformations < 1)
        throw EWhiteListError(Format("Nieprawidłowa liczba transformacji skrótu: %d.", transformations));
    FFileDate = fileDate;
    FTransformations = transformations;
}

void TWhiteListStoreBuilder::Append(TWhiteListSection section, const TWhiteListHashKey& key)
{
    // Capacity starts at 1024 and doubles: the 1025th key grows the section to 2048, which keeps
    // the number of reallocations small for large files.
    if (FCounts[section] == FCapacity[section]) {
        const size_t capacity = FCapacity[section] == 0 ? 1024 : FCapacity[section] * 2;
        void* grown = std::realloc(FKeys[section], capacity * sizeof(TWhiteListHashKey));
        // A failed realloc leaves the old block allocated and FKeys still pointing to it, so the
        // destructor can free it. Assigning the result before this test would lose it.
        if (!grown)
            throw std::bad_alloc();
        FKeys[section] = static_cast<TWhiteListHashKey*>(grown);
        FCapacity[section] = capacity;
    }
    FKeys[section][FCounts[section]++] = key;
}

void TWhiteListStoreBuilder::AddHash(TWhiteListSection section, const QString& hash)
{
    TWhiteListHashKey key;
    // The whole text is validated although only its first 32 digits are kept. The message quotes
    // at most 140 characters of a bad line.
    if (!IsValidWhiteListHash(hash) || !WhiteListHashKey(QStringView(hash), key))
        throw EWhiteListError(Format("Nieprawidłowy skrót w pliku płaskim: \"%s\".", hash.left(140)));
    Append(section, key);
}

void TWhiteListStoreBuilder::AddHash(TWhiteListSection section, const char* hash, size_t length)
{
    // All 128 digits are checked, not just the 32 that form the key, so damage further along the
    // hash is also reported.
    bool valid = length == 128;
    for (size_t i = 0; valid && i < length; ++i)
        valid = HexValue(uint8_t(hash[i])) >= 0;
    TWhiteListHashKey key;
    if (!valid || !WhiteListHashKey(hash, length, key))
        throw EWhiteListError(Format("Nieprawidłowy skrót w pliku płaskim: \"%s\".",
                                     QString::fromUtf8(hash, qsizetype(std::min<size_t>(length, 140)))));
    Append(section, key);
}

void TWhiteListStoreBuilder::AddMask(const QString& mask)
{
    if (!IsValidWhiteListMask(mask))
        throw EWhiteListError(
            Format("Nieprawidłowa maska rachunku wirtualnego w pliku płaskim: \"%s\".", mask.left(40)));
    // The set drops a repeated mask silently and keeps the masks sorted. Latin-1 gives one byte
    // per character, which the fixed 26-byte records in the file rely on.
    FMasks.insert(mask.toLatin1());
}

// Returns the counts after duplicates are removed, so they can be lower than what GetCount
// reported before the call. The target file is replaced only once the new one is complete.
TWhiteListFileInfo TWhiteListStoreBuilder::SaveToFile(const QString& fileName)
{
    // SetHeader assigns the date and the transformations together, so a valid date shows that both
    // are there.
    if (!FFileDate.isValid())
        throw EWhiteListError(QStringLiteral("Brak nagłówka pliku płaskiego (data generowania danych)."));
    for (int s = 0; s < 2; ++s) {
        TWhiteListHashKey* keys = FKeys[size_t(s)];
        if (!keys)
            continue;
        // unique removes equal neighbours only, so the sort has to come first; keys 5, 3, 5 become
        // 3, 5 and the count drops to 2. Contains needs the same order.
        std::sort(keys, keys + FCounts[size_t(s)]);
        FCounts[size_t(s)] = size_t(std::unique(keys, keys + FCounts[size_t(s)]) - keys);
    }
    // The header holds the counts as signed 32-bit numbers, so this must be checked before they
    // are narrowed below.
    if (FCounts[0] > 0x7FFFFFFF || FCounts[1] > 0x7FFFFFFF)
        throw EWhiteListError(QStringLiteral("Plik płaski zawiera zbyt wiele skrótów."));
    const QString sourceHash = FSourceHash.toLower();
    // Filled with zeros, so the bytes after the last field (from offset 108) and an absent source
    // hash read as zero.
    QByteArray header(kWhiteListStoreHeaderSize, '\0');
    std::memcpy(header.data(), kMagic, 8);
    PutInt32(header, 8, 1);
    // The date as one decimal number: 5 March 2024 is stored as 20240305.
    PutInt32(header, 12, FFileDate.year() * 10000 + FFileDate.month() * 100 + FFileDate.day());
    PutInt32(header, 16, FTransformations);
    PutInt32(header, 20, int32_t(FCounts[0]));
    PutInt32(header, 24, int32_t(FCounts[1]));
    PutInt32(header, 28, int32_t(FMasks.size()));
    PutInt32(header, 32, kKeySize);
    const double builtAt = DelphiDateTime(Clock::Now());
    uint64_t builtBits;
    std::memcpy(&builtBits, &builtAt, 8);
    PutUInt64(header.data() + 36, builtBits);
    // Stored as 64 raw bytes for 128 digits. Without a valid hash the field stays zero, which the
    // store reads as "no source hash".
    if (IsValidWhiteListHash(sourceHash)) {
        const QByteArray raw = QByteArray::fromHex(sourceHash.toLatin1());
        std::memcpy(header.data() + 44, raw.constData(), 64);
    }

    const QString folder = QFileInfo(fileName).absolutePath();
    if (!QDir().mkpath(folder))
        SaveFailed(fileName, QStringLiteral("nie można utworzyć katalogu ") + folder);
    // The temporary file lies beside the target because a rename works only within one file
    // system; the random part keeps two writers of the same day apart.
    const QString tempName =
        fileName + u'.' + QUuid::createUuid().toString(QUuid::WithoutBraces).toUpper() + QStringLiteral(".tmp");
    try {
        QFile out(tempName);
        if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
            SaveFailed(fileName, out.errorString());
        // A short write counts as a failure, so a full disk cannot leave a truncated file under
        // the final name.
        const auto write = [&](const char* data, qint64 size) {
            if (size > 0 && out.write(data, size) != size)
                SaveFailed(fileName, out.errorString());
        };
        write(header.constData(), header.size());
        std::vector<char> block;
        for (int s = 0; s < 2; ++s) {
            const TWhiteListHashKey* keys = FKeys[size_t(s)];
            const size_t count = FCounts[size_t(s)];
            constexpr size_t kBatch = 65536;
            block.resize(kBatch * kKeySize);
            // Keys are encoded in blocks of 65536, one mebibyte each, to avoid a write call per
            // key: 70000 keys go out as 65536 and then 4464.
            for (size_t i = 0; i < count; i += kBatch) {
                const size_t n = std::min(kBatch, count - i);
                for (size_t k = 0; k < n; ++k) {
                    PutUInt64(block.data() + k * kKeySize, keys[i + k].Hi);
                    PutUInt64(block.data() + k * kKeySize + 8, keys[i + k].Lo);
                }
                write(block.data(), qint64(n * kKeySize));
            }
        }
        for (const QByteArray& mask : FMasks)
            write(mask.constData(), mask.size());
        // flush passes Qt's buffer to the system and fsync passes that to the disk; in the other
        // order the buffered tail would be missed.
        if (!out.flush() || ::fsync(out.handle()) != 0)
            SaveFailed(fileName, out.errorString());
        out.close();
        // Replaces an existing file in one step: a reader opens either the old or the new one, and
        // a store that has the old one open keeps its contents.
        if (std::rename(QFile::encodeName(tempName).constData(), QFile::encodeName(fileName).constData()) != 0)
            SaveFailed(fileName, QString::fromLocal8Bit(std::strerror(errno)));
        SyncFolder(folder);
    } catch (...) {
        QFile::remove(tempName);
        throw;
    }
    TWhiteListFileInfo info;
    info.FileDate = FFileDate;
    info.Transformations = FTransformations;
    info.ActiveCount = int(FCounts[0]);
    info.ExemptCount = int(FCounts[1]);
    info.MaskCount = int(FMasks.size());
    info.SourceHash = sourceHash;
    return info;
}

// ---- store -----------------------------------------------------------------------------------

TWhiteListStore::TWhiteListStore(const QString& fileName) : FFileName(fileName), FFile(fileName)
{
    if (!FFile.open(QIODevice::ReadOnly))
        throw EWhiteListError(
            Format("Nie można otworzyć pliku danych białej listy %s: %s", fileName, FFile.errorString()));
    QByteArray header = FFile.read(kWhiteListStoreHeaderSize);
    // A file too short for a header is treated as all zeros, so it fails the magic test below with
    // the ordinary message.
    if (header.size() < kWhiteListStoreHeaderSize)
        header = QByteArray(kWhiteListStoreHeaderSize, '\0');
    FTransformations = GetInt32(header, 16);
    FActiveCount = GetInt32(header, 20);
    FExemptCount = GetInt32(header, 24);
    FMaskCount = GetInt32(header, 28);
    if (std::memcmp(header.constData(), kMagic, 8) != 0 || GetInt32(header, 8) != 1 || GetInt32(header, 32) != kKeySize
        || FActiveCount < 0 || FExemptCount < 0 || FMaskCount < 0 || FTransformations <= 0)
        throw EWhiteListError(Format("Plik %s nie jest plikiem danych białej listy lub jest uszkodzony.", fileName));
    FFileDate = WhiteListDateFromText(QString::number(GetInt32(header, 12)));
    // The exact size the counts call for: 1000 active keys, 10 exempt and 2 masks need 160 + 16 *
    // 1010 + 26 * 2 = 16372 bytes. The casts matter, as 16 times a large count would overflow an
    // int.
    const qint64 expected = kWhiteListStoreHeaderSize + qint64(kKeySize) * (qint64(FActiveCount) + FExemptCount)
        + qint64(kMaskSize) * FMaskCount;
    if (!FFileDate.isValid() || FFile.size() != expected)
        throw EWhiteListError(
            Format("Plik danych białej listy %s jest uszkodzony (nieprawidłowy rozmiar).", fileName));
    double builtAt;
    const uint64_t builtBits = GetUInt64(header.constData() + 36);
    std::memcpy(&builtAt, &builtBits, 8);
    FBuiltAt = FromDelphiDateTime(builtAt);
    const QByteArray source = header.mid(44, 64);
    if (source.count('\0') != 64)
        FSourceHash = QString::fromLatin1(source.toHex());
    // A search reads a key at each step: through the file each step cost a
    // seek and a buffered read, mapped it is a look at memory the system
    // pages in. The file is never rewritten in place (a new one replaces it
    // by a rename), so the mapping stays valid while the store is open.
    const qint64 keyBytes = qint64(kKeySize) * (qint64(FActiveCount) + FExemptCount);
    // The mapping starts right after the header and lasts as long as FFile, which owns it. With no
    // keys there is nothing to map, and the search loop does not run.
    if (keyBytes > 0)
        FKeys = FFile.map(kWhiteListStoreHeaderSize, keyBytes);
    if (FMaskCount > 0) {
        FFile.seek(expected - qint64(kMaskSize) * FMaskCount);
        const QByteArray masks = FFile.read(qint64(kMaskSize) * FMaskCount);
        if (masks.size() != qint64(kMaskSize) * FMaskCount)
            throw EWhiteListError(
                Format("Plik danych białej listy %s jest uszkodzony (nieprawidłowy rozmiar).", fileName));
        // Masks are held in memory, grouped by bank, so MasksForBank needs no file access.
        for (int i = 0; i < FMaskCount; ++i) {
            const QString mask = QString::fromLatin1(masks.constData() + i * kMaskSize, kMaskSize);
            FMasks[WhiteListBankId(mask)].append(mask);
        }
    }
}

TWhiteListStore::~TWhiteListStore() = default;

QString TWhiteListStore::FileNameFor(const QDate& date) { return WhiteListDateText(date) + QStringLiteral(".hlvwl"); }

QDate TWhiteListStore::DateFromFileName(const QString& fileName)
{
    const QFileInfo fi(fileName);
    const QString name = fi.fileName();
    if (!name.endsWith(QStringLiteral(".hlvwl"), Qt::CaseInsensitive))
        return {};
    // Six is the length of the ".hlvwl" extension.
    return WhiteListDateFromText(name.left(name.size() - 6));
}

// Binary search within one section, matching on the first 32 digits alone. A text that gives no
// key counts as not found rather than as an error.
bool TWhiteListStore::Contains(TWhiteListSection section, const QString& hash)
{
    TWhiteListHashKey key;
    if (!WhiteListHashKey(QStringView(hash), key))
        return false;
    const qint64 start =
        kWhiteListStoreHeaderSize + (section == wssActive ? 0 : qint64(kKeySize) * FActiveCount);
    qint64 low = 0;
    // An empty section makes this -1, so the loop is skipped. With five keys the first probe is
    // index 2, then the search goes on in 0-1 or 3-4.
    qint64 high = qint64(section == wssActive ? FActiveCount : FExemptCount) - 1;
    char bytes[kKeySize];
    while (low <= high) {
        const qint64 middle = (low + high) / 2;
        const qint64 at = start + qint64(kKeySize) * middle;
        const char* read = bytes;
        // File offsets include the header but the mapping does not, hence the subtraction.
        if (FKeys)
            read = reinterpret_cast<const char*>(FKeys) + (at - kWhiteListStoreHeaderSize);
        else if (!FFile.seek(at) || FFile.read(bytes, kKeySize) != kKeySize)
            throw EWhiteListError(
                Format("Plik danych białej listy %s jest uszkodzony (nieprawidłowy rozmiar).", FFileName));
        const TWhiteListHashKey stored{GetUInt64(read), GetUInt64(read + 8)};
        if (stored == key)
            return true;
        if (stored < key)
            low = middle + 1;
        else
            high = middle - 1;
    }
    return false;
}

bool TWhiteListStore::Find(const QString& hash, TWhiteListSection& section)
{
    // The active section is asked first, so a hash present in both is reported as active.
    for (TWhiteListSection s : {wssActive, wssExempt})
        if (Contains(s, hash)) {
            section = s;
            return true;
        }
    // A miss also sets wssActive, so the caller must go by the return value and not by the
    // section.
    section = wssActive;
    return false;
}

TWhiteListFileInfo TWhiteListStore::Info() const
{
    TWhiteListFileInfo info;
    info.FileDate = FFileDate;
    info.Transformations = FTransformations;
    info.ActiveCount = FActiveCount;
    info.ExemptCount = FExemptCount;
    info.MaskCount = FMaskCount;
    info.SourceHash = FSourceHash;
    return info;
}

} // namespace vendaro
