/*
 * Parses the container structure of a 7z archive and hands its files to a callback one by one. The
 * constructor does all the parsing: it checks the fixed start of the file, loads the header at the
 * end, unwraps it while it is itself compressed, and builds the entry list, so a constructed
 * reader has read its whole header. Extract then walks the entries in order, opening a folder (one
 * compressed run that may hold several files) and cutting its decoded bytes into one forward-only
 * stream per file. Refusals and damage surface as ESevenZipError, with decoder errors translated
 * on the way.
 */
#include "masterdata/whitelist/SevenZipReader.h"
#include "base/Format.h"
#include "masterdata/whitelist/LzmaDecoder.h"

#include <array>
#include <limits>

namespace vendaro {

namespace {

// Holds the signature at 0, a CRC at 8, and at 12 the twenty bytes that CRC covers. Offsets stored
// in the archive count from the end of this block, hence its use as a base.
constexpr qint64 kSignatureHeaderSize = 32;
// 256 MiB. Bounds the stored header, the decoded header and the name and attribute blocks before
// memory is taken for them.
constexpr qint64 kMaxHeaderSize = 268435456;
constexpr int kSkipBlock = 65536;
// Encoded headers that decode to further encoded headers: more levels than any
// writer produces stop here, so a header that decodes to itself cannot loop.
constexpr int kMaxHeaderLevels = 4;
// The format stores unsigned 64-bit numbers, while stream positions are signed, so larger values
// must be refused.
constexpr qint64 kInt64Max = std::numeric_limits<qint64>::max();

const uint8_t kSignature[6] = {0x37, 0x7A, 0xBC, 0xAF, 0x27, 0x1C};

// Ids that introduce the blocks of the header. kEnd closes a list, and in the property loops an id
// without its own branch is passed over by its stored length.
enum : uint8_t {
    kEnd = 0x00,
    kHeader = 0x01,
    kArchiveProperties = 0x02,
    kAdditionalStreamsInfo = 0x03,
    kMainStreamsInfo = 0x04,
    kFilesInfo = 0x05,
    kPackInfo = 0x06,
    kUnpackInfo = 0x07,
    kSubStreamsInfo = 0x08,
    kSize = 0x09,
    kCrc = 0x0A,
    kFolder = 0x0B,
    kCodersUnpackSize = 0x0C,
    kNumUnpackStream = 0x0D,
    kEmptyStream = 0x0E,
    kEmptyFile = 0x0F,
    kName = 0x11,
    kWinAttributes = 0x15,
    kEncodedHeader = 0x17,
};

// Each entry is the effect of shifting one byte through the reflected CRC-32 polynomial. For i =
// 0x80, seven shifts leave 1 and the eighth gives 0xEDB88320.
constexpr std::array<uint32_t, 256> MakeCrcTable()
{
    std::array<uint32_t, 256> table{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k)
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[i] = c;
    }
    return table;
}

constexpr std::array<uint32_t, 256> kCrcTable = MakeCrcTable();

// Being noreturn, it lets callers go on after the check without a return value of their own.
[[noreturn]] void Invalid(const QString& detail)
{
    throw ESevenZipError(QStringLiteral("Nieprawidłowe archiwum 7z: ") + detail);
}

[[noreturn]] void Incomplete() { Invalid(QStringLiteral("nagłówek jest niekompletny.")); }
[[noreturn]] void TooLarge() { Invalid(QStringLiteral("za duża liczba w nagłówku.")); }

// Works for any alignment and host byte order. The casts come before the shifts because a promoted
// byte is a signed int, and 0x80 << 24 would not fit in it.
uint32_t LittleEndian32(const uint8_t* p)
{
    return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}

uint64_t LittleEndian64(const uint8_t* p)
{
    return uint64_t(LittleEndian32(p)) | uint64_t(LittleEndian32(p + 4)) << 32;
}

// a + b, or -1 when the sum leaves the range of qint64 (both are not negative).
qint64 AddSize(qint64 a, qint64 b)
{
    // A negative argument gives -1 as well, so nested calls pass a failed sum outward and only the
    // final result needs testing. Comparing with kInt64Max - b avoids computing the overflowing
    // sum.
    if (a < 0 || b < 0 || a > kInt64Max - b)
        return -1;
    return a + b;
}

// Sizes and offsets read through here are not negative, which AddSize relies on to tell a valid
// value from -1.
qint64 ReadSize(THeaderReader& reader)
{
    const uint64_t value = reader.ReadNumber();
    if (value > uint64_t(kInt64Max))
        TooLarge();
    return qint64(value);
}

} // namespace

// Works on the raw register, without the inversion at start and end, so a block can be fed in
// pieces with the same result. Crc32 shows the full sequence: start at 0xFFFFFFFF, update, invert.
uint32_t Crc32Update(uint32_t reg, const void* data, size_t size)
{
    const auto* p = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < size; ++i)
        reg = kCrcTable[(reg ^ p[i]) & 0xFF] ^ (reg >> 8);
    return reg;
}

uint32_t Crc32(const void* data, size_t size)
{
    // The same value the formula gives for no bytes: 0xFFFFFFFF ^ 0xFFFFFFFF.
    if (size == 0)
        return 0;
    return Crc32Update(0xFFFFFFFFu, data, size) ^ 0xFFFFFFFFu;
}

QString TSevenZipEntry::FileName() const
{
    // Either separator counts, whichever comes last: "a/b\c.txt" gives "c.txt". A name that ends
    // in a separator gives an empty string.
    const qsizetype slash = std::max(Name.lastIndexOf(u'\\'), Name.lastIndexOf(u'/'));
    return slash < 0 ? Name : Name.mid(slash + 1);
}

// ---- THeaderReader ----------------------------------------------------------------------------

uint8_t THeaderReader::ReadByte()
{
    if (FPos >= FData.size())
        Incomplete();
    return uint8_t(FData[FPos++]);
}

// The leading one bits of the first byte tell how many bytes follow, lowest first; its remaining
// bits become the top of the value. For 81 02, bit 0x80 is set, so 02 is read; bit 0x40 is clear,
// so the low six bits (1) go in at bit 8, giving 0x102. A first byte of FF is followed by a full
// 64-bit value.
uint64_t THeaderReader::ReadNumber()
{
    const uint8_t first = ReadByte();
    uint8_t mask = 0x80;
    uint64_t value = 0;
    for (int i = 0; i < 8; ++i) {
        if ((first & mask) == 0)
            return value | (uint64_t(first & (mask - 1)) << (8 * i));
        value |= uint64_t(ReadByte()) << (8 * i);
        mask >>= 1;
    }
    return value;
}

// Used for counts, so a result is between 0 and 0x7FFFFFFF and can be compared with int indexes.
int THeaderReader::ReadInt()
{
    const uint64_t value = ReadNumber();
    if (value >= 0x80000000u)
        TooLarge();
    return int(value);
}

uint32_t THeaderReader::ReadUInt32()
{
    // The whole width is checked first, so a failed read leaves FPos where it was. FPos does not
    // pass the end of FData, which keeps the difference from going negative.
    if (FData.size() - FPos < 4)
        Incomplete();
    const uint32_t v = LittleEndian32(reinterpret_cast<const uint8_t*>(FData.constData()) + FPos);
    FPos += 4;
    return v;
}

uint64_t THeaderReader::ReadUInt64()
{
    if (FData.size() - FPos < 8)
        Incomplete();
    const uint64_t v = LittleEndian64(reinterpret_cast<const uint8_t*>(FData.constData()) + FPos);
    FPos += 8;
    return v;
}

QByteArray THeaderReader::ReadBytes(qint64 count)
{
    // Compares with what is left instead of adding to FPos, which could overflow. The check must
    // precede mid(), which would quietly return fewer bytes.
    if (count < 0 || count > FData.size() - FPos)
        Incomplete();
    const QByteArray bytes = FData.mid(FPos, count);
    FPos += count;
    return bytes;
}

void THeaderReader::Skip(uint64_t count)
{
    // Compared as unsigned, since the count comes straight from the header and may reach 2^64 - 1.
    // Once it is within the remaining bytes, the cast below loses nothing.
    if (count > uint64_t(FData.size() - FPos))
        Incomplete();
    FPos += qint64(count);
}

std::vector<bool> THeaderReader::ReadBoolVector(int count)
{
    // The bits must be there before anything is reserved for them.
    if (count < 0 || (qint64(count) + 7) / 8 > FData.size() - FPos)
        Incomplete();
    std::vector<bool> bits(size_t(count), false);
    uint8_t b = 0;
    uint8_t mask = 0;
    for (int i = 0; i < count; ++i) {
        // Bits run from the highest down, and a new byte is taken every eight. With count 10, the
        // bytes A0 40 set elements 0, 2 and 9; the unused low bits of the last byte are ignored.
        if (mask == 0) {
            b = ReadByte();
            mask = 0x80;
        }
        bits[size_t(i)] = (b & mask) != 0;
        mask >>= 1;
    }
    return bits;
}

std::vector<bool> THeaderReader::ReadBoolVectorAll(int count)
{
    // A zero byte means that a bit vector follows; another value means that every element is
    // defined and no bits are stored.
    if (ReadByte() == 0)
        return ReadBoolVector(count);
    // Every use is followed by four bytes per defined element.
    if (count < 0 || count > FData.size() - FPos)
        Incomplete();
    return std::vector<bool>(size_t(count), true);
}

// The byte is consumed whether it matches or not. `what` finishes the sentence "oczekiwano ...",
// so it has to be in the matching grammatical case.
void THeaderReader::Expect(uint8_t id, const QString& what)
{
    if (ReadByte() != id)
        Invalid(QStringLiteral("oczekiwano ") + what + u'.');
}

// ---- streams -------------------------------------------------------------------------------------

TRangeStream::TRangeStream(TStream* source, qint64 start, qint64 size) : FSource(source), FStart(start), FSize(size)
{
}

qint64 TRangeStream::Read(void* buffer, qint64 count)
{
    // Seek may have put the position past the end; the count then becomes negative and the read
    // returns 0.
    count = std::min(count, FSize - FPosition);
    if (count <= 0)
        return 0;
    // The source is shared and may have been moved since the last read, so the position is kept
    // here and set again each time.
    FSource->Seek(FStart + FPosition, soBeginning);
    const qint64 n = FSource->Read(buffer, count);
    if (n > 0)
        FPosition += n;
    return std::max<qint64>(n, 0);
}

qint64 TRangeStream::Write(const void*, qint64)
{
    throw ESevenZipError(QStringLiteral("Archiwum jest tylko do odczytu."));
}

qint64 TRangeStream::Seek(qint64 offset, TSeekOrigin origin)
{
    // Positions below zero are raised to 0, but there is no upper limit: a position past the end
    // is kept and reads as end of data.
    const qint64 base = origin == soBeginning ? 0 : origin == soCurrent ? FPosition : FSize;
    FPosition = std::max<qint64>(0, base + offset);
    return FPosition;
}

TEntryStream::TEntryStream(TStream* source, qint64 size) : FSource(source), FSize(size) {}

// Returns fewer bytes than asked only at the end of the entry. Within it, short reads of the
// source are repeated, and a source that ends early throws, so truncated data cannot pass for a
// shorter file.
qint64 TEntryStream::Read(void* buffer, qint64 count)
{
    count = std::min(count, FSize - FPosition);
    if (count <= 0)
        return 0;
    auto* out = static_cast<char*>(buffer);
    qint64 done = 0;
    while (done < count) {
        const qint64 n = FSource->Read(out + done, count - done);
        if (n <= 0)
            throw ESevenZipError(QStringLiteral("Dane pliku w archiwum 7z są niekompletne."));
        done += n;
    }
    // Updated only after the whole request has arrived. Because Seek cannot move the position,
    // every byte enters the checksum once and in order.
    FCrc = Crc32Update(FCrc, out, size_t(done));
    FPosition += done;
    return done;
}

qint64 TEntryStream::Write(const void*, qint64)
{
    throw ESevenZipError(QStringLiteral("Plik z archiwum jest tylko do odczytu."));
}

qint64 TEntryStream::Seek(qint64 offset, TSeekOrigin origin)
{
    // Accepts only seeks that leave the position where it is. A real move would put the checksum
    // and the forward-only decoder below out of step with FPosition.
    if ((origin == soCurrent && offset == 0) || (origin == soBeginning && offset == FPosition)
        || (origin == soEnd && offset == 0 && FPosition == FSize))
        return FPosition;
    throw ESevenZipError(QStringLiteral("Plik z archiwum obsługuje tylko odczyt sekwencyjny."));
}

// Brings the checksum to the end of the entry and leaves the shared source at the first byte of
// the next one in the folder.
void TEntryStream::SkipRest()
{
    std::vector<char> block(kSkipBlock);
    while (FPosition < FSize)
        Read(block.data(), kSkipBlock);
}

// ---- reader --------------------------------------------------------------------------------------

qint64 TSevenZipReader::TStreamsInfo::PackStreamOffset(int index) const
{
    // Packed streams lie back to back, so the offset is PackPos plus the sizes before `index`:
    // PackPos 0 and sizes 100, 50 put stream 2 at 150. It is relative to the end of the signature
    // header, and an overflow gives -1.
    qint64 offset = PackPos;
    for (int i = 0; i < index && i < PackSizes.size(); ++i)
        offset = AddSize(offset, PackSizes[i]);
    return offset;
}

TSevenZipReader::TSevenZipReader(TStream* stream) : FStream(stream)
{
    if (!stream)
        throw EArgumentNilError(QStringLiteral("Odczyt archiwum 7z wymaga strumienia."));
    FStreamSize = stream->Size();
    uint8_t start[kSignatureHeaderSize];
    stream->Seek(0, soBeginning);
    qint64 got = 0;
    // One Read may deliver less than asked, so it is repeated until the block is full or the data
    // ends.
    while (got < kSignatureHeaderSize) {
        const qint64 n = stream->Read(start + got, kSignatureHeaderSize - got);
        if (n <= 0)
            break;
        got += n;
    }
    if (got < kSignatureHeaderSize)
        Invalid(QStringLiteral("plik jest za krótki."));
    if (!std::equal(std::begin(kSignature), std::end(kSignature), start))
        throw ESevenZipError(QStringLiteral("Plik nie jest archiwum 7z."));
    // Covers the offset, size and CRC of the final header, so these are verified before any of
    // them is used.
    if (LittleEndian32(start + 8) != Crc32(start + 12, 20))
        Invalid(QStringLiteral("błąd sumy kontrolnej nagłówka (plik uszkodzony lub niepełny)."));
    // Stored values above the signed range turn negative in these casts and are refused by the
    // range check below.
    const auto nextOffset = qint64(LittleEndian64(start + 12));
    const auto nextSize = qint64(LittleEndian64(start + 20));
    const uint32_t nextCrc = LittleEndian32(start + 28);
    const qint64 end = AddSize(AddSize(kSignatureHeaderSize, nextOffset), nextSize);
    // Must come before the buffer is allocated, because nextSize is still only a claim. A negative
    // `end` means that one of the sums overflowed.
    if (nextSize <= 0 || nextSize > kMaxHeaderSize || nextOffset < 0 || end < 0 || end > FStreamSize)
        Invalid(QStringLiteral("nagłówek poza końcem pliku (plik niepełny)."));
    QByteArray header(nextSize, Qt::Uninitialized);
    stream->Seek(kSignatureHeaderSize + nextOffset, soBeginning);
    stream->ReadExact(header.data(), nextSize, QStringLiteral("Archiwum 7z jest niepełne (dane poza końcem pliku)."));
    if (Crc32(header.constData(), size_t(header.size())) != nextCrc)
        Invalid(QStringLiteral("błąd sumy kontrolnej nagłówka końcowego."));

    int levels = 0;
    // An encoded header only describes packed streams whose content is the next header, so each
    // pass replaces `header` with what it decodes to. Four passes are allowed and a fifth throws.
    while (!header.isEmpty() && uint8_t(header[0]) == kEncodedHeader) {
        if (++levels > kMaxHeaderLevels)
            Invalid(QStringLiteral("nieoczekiwana właściwość nagłówka."));
        THeaderReader reader(header);
        reader.ReadByte();
        // Kept apart from FStreams, as these streams hold header data and not the files of the
        // archive.
        TStreamsInfo info;
        ReadStreamsInfo(reader, info);
        if (info.Folders.empty())
            Invalid(QStringLiteral("nagłówek kodowany bez danych."));
        header = DecodeEncodedHeader(info);
    }
    THeaderReader reader(header);
    ReadHeader(reader);
}

TSevenZipReader::~TSevenZipReader() = default;

// Tests at the current position, not at the start, and puts the position back even when reading
// throws. A stream with fewer than six bytes left gives false.
bool TSevenZipReader::IsSevenZip(TStream& stream)
{
    const qint64 position = stream.Position();
    uint8_t bytes[6] = {};
    qint64 got = 0;
    try {
        while (got < 6) {
            const qint64 n = stream.Read(bytes + got, 6 - got);
            if (n <= 0)
                break;
            got += n;
        }
    } catch (...) {
        stream.Seek(position, soBeginning);
        throw;
    }
    stream.Seek(position, soBeginning);
    return got == 6 && std::equal(std::begin(kSignature), std::end(kSignature), bytes);
}

// Gives a readable name for messages; being listed here does not mean that OpenFolder can decode
// the method. Ids are compared with their length, since one of them is a zero byte, and an
// unlisted id comes back as upper-case hex.
QString TSevenZipReader::MethodName(const QByteArray& id)
{
    static const struct {
        const char* Id;
        int Length;
        const char16_t* Name;
    } names[] = {
        {"\x00", 1, u"Copy"},
        {"\x21", 1, u"LZMA2"},
        {"\x03\x01\x01", 3, u"LZMA"},
        {"\x03\x04\x01", 3, u"PPMd"},
        {"\x04\x01\x08", 3, u"Deflate"},
        {"\x04\x02\x02", 3, u"BZip2"},
        {"\x06\xF1\x07\x01", 4, u"AES (szyfrowanie)"},
        {"\x03\x03\x01\x03", 4, u"BCJ"},
    };
    for (const auto& n : names)
        if (id == QByteArray(n.Id, n.Length))
            return QString::fromUtf16(n.Name);
    return QString::fromLatin1(id.toHex().toUpper());
}

// The blocks are optional but their order is fixed: properties, streams, files, end. Streams must
// be read before files, because BuildEntries assigns files to the folders found there.
void TSevenZipReader::ReadHeader(THeaderReader& reader)
{
    reader.Expect(kHeader, QStringLiteral("nagłówka"));
    uint8_t id = reader.ReadByte();
    if (id == kArchiveProperties) {
        while (reader.ReadByte() != 0)
            reader.Skip(reader.ReadNumber());
        id = reader.ReadByte();
    }
    if (id == kAdditionalStreamsInfo)
        Invalid(QStringLiteral("dodatkowe strumienie nagłówka nie są obsługiwane."));
    if (id == kMainStreamsInfo) {
        // Stays null when the archive has no packed streams; BuildEntries allows for that, and
        // Extract uses it only for entries that have data.
        FStreams = std::make_unique<TStreamsInfo>();
        ReadStreamsInfo(reader, *FStreams);
        id = reader.ReadByte();
    }
    if (id == kFilesInfo) {
        ReadFilesInfo(reader);
        id = reader.ReadByte();
    }
    if (id != kEnd)
        Invalid(QStringLiteral("nieoczekiwana właściwość nagłówka."));
}

namespace {

// One folder of the unpack info: its coders, bind pairs and packed streams.
std::unique_ptr<TSevenZipReader::TFolder> ReadFolder(THeaderReader& reader, qint64& firstPack, qint64& totalOut)
{
    using TFolder = TSevenZipReader::TFolder;
    auto folder = std::make_unique<TFolder>();
    folder->CoderCount = reader.ReadInt();
    qint64 totalIn = 0;
    totalOut = 0;
    for (int c = 0; c < folder->CoderCount; ++c) {
        // The low four bits are the length of the method id, 0x10 says that stream counts follow,
        // and 0x20 that properties follow. For example, 0x21 is a one-byte id with properties.
        const uint8_t flags = reader.ReadByte();
        if (flags & 0x80)
            Invalid(QStringLiteral("metody alternatywne nie są obsługiwane."));
        const QByteArray methodId = reader.ReadBytes(flags & 0x0F);
        qint64 in = 1;
        qint64 out = 1;
        if (flags & 0x10) {
            in = reader.ReadInt();
            out = reader.ReadInt();
            // Marked and not refused here, so the remaining header still parses and the entries
            // can be listed; OpenFolder refuses the folder when its data is wanted.
            folder->Complex = true;
        }
        QByteArray properties;
        if (flags & 0x20)
            properties = reader.ReadBytes(reader.ReadInt());
        // OpenFolder runs only folders with a single coder, so the first one is enough; in longer
        // chains its id serves the error message.
        if (c == 0) {
            folder->MethodId = methodId;
            folder->Properties = properties;
        }
        totalIn += in;
        totalOut += out;
    }
    if (folder->CoderCount > 1)
        folder->Complex = true;
    // One output is the result of the folder and each other output feeds an input, so there is one
    // pair fewer than outputs. The pairs are read only to get past them.
    const qint64 bindPairs = std::max<qint64>(totalOut - 1, 0);
    for (qint64 i = 0; i < bindPairs; ++i) {
        reader.ReadNumber();
        reader.ReadNumber();
    }
    // Inputs not fed by a pair take packed data. Two coders with one input and one output each
    // give one pair and one packed stream. The indexes are stored only when there are several
    // packed streams.
    const qint64 packStreams = totalIn - bindPairs;
    if (packStreams > 1)
        for (qint64 i = 0; i < packStreams; ++i)
            reader.ReadNumber();
    if (packStreams > 0x7FFFFFFF || firstPack > 0x7FFFFFFF)
        TooLarge();
    folder->PackStreamCount = int(std::max<qint64>(packStreams, 0));
    folder->FirstPackStream = int(firstPack);
    // Carries on across the folders, so each one knows where its streams begin in the archive-wide
    // list of PackSizes.
    firstPack += folder->PackStreamCount;
    return folder;
}

void ReadPackInfo(THeaderReader& reader, TSevenZipReader::TStreamsInfo& info)
{
    info.PackPos = ReadSize(reader);
    const int count = reader.ReadInt();
    for (uint8_t type = reader.ReadByte(); type != kEnd; type = reader.ReadByte()) {
        if (type == kSize) {
            for (int i = 0; i < count; ++i)
                info.PackSizes.append(ReadSize(reader));
        } else if (type == kCrc) {
            // Checksums of packed data are read only to get past them; the ones compared later are
            // those of the unpacked data.
            const std::vector<bool> defined = reader.ReadBoolVectorAll(count);
            for (bool d : defined)
                if (d)
                    reader.ReadUInt32();
        } else
            reader.Skip(reader.ReadNumber());
    }
    // Catches a missing size list, and also one that was given twice and so appended too many
    // sizes.
    if (info.PackSizes.size() != count)
        Invalid(QStringLiteral("brak rozmiarów danych spakowanych."));
}

void ReadUnpackInfo(THeaderReader& reader, TSevenZipReader::TStreamsInfo& info)
{
    // The number of outputs per folder, kept because the sizes follow only after all the folders
    // have been described.
    std::vector<qint64> outputs;
    reader.Expect(kFolder, QStringLiteral("listy folderów"));
    const int folderCount = reader.ReadInt();
    if (reader.ReadByte() != 0)
        Invalid(QStringLiteral("foldery w osobnym strumieniu nie są obsługiwane."));
    qint64 firstPack = 0;
    for (int f = 0; f < folderCount; ++f) {
        qint64 totalOut = 0;
        info.Folders.push_back(ReadFolder(reader, firstPack, totalOut));
        outputs.push_back(totalOut);
    }
    reader.Expect(kCodersUnpackSize, QStringLiteral("rozmiarów danych rozpakowanych"));
    // One size is stored per output and the last one read stays. A folder that OpenFolder accepts
    // has a single output, so there it is the unpacked size of the folder.
    for (size_t f = 0; f < info.Folders.size(); ++f)
        for (qint64 o = 0; o < outputs[f]; ++o)
            info.Folders[f]->UnpackSize = ReadSize(reader);
    for (uint8_t type = reader.ReadByte(); type != kEnd; type = reader.ReadByte()) {
        if (type == kCrc) {
            const std::vector<bool> defined = reader.ReadBoolVectorAll(int(info.Folders.size()));
            for (size_t f = 0; f < info.Folders.size(); ++f)
                if (defined[f]) {
                    info.Folders[f]->HasCrc = true;
                    info.Folders[f]->Crc = reader.ReadUInt32();
                }
        } else
            reader.Skip(reader.ReadNumber());
    }
}

// Expects SubstreamCount to be 1 in every folder already, as ReadStreamsInfo sets it; the counts
// are replaced only when the block carries its own.
void ReadSubStreamsInfo(THeaderReader& reader, TSevenZipReader::TStreamsInfo& info)
{
    uint8_t type = reader.ReadByte();
    if (type == kNumUnpackStream) {
        for (auto& folder : info.Folders)
            folder->SubstreamCount = reader.ReadInt();
        type = reader.ReadByte();
    }
    if (type == kSize) {
        for (auto& folder : info.Folders) {
            if (folder->SubstreamCount == 0)
                continue;
            qint64 sum = 0;
            // One size fewer than the number of files is stored, and the last file gets the
            // remainder. With UnpackSize 100, three files and stored sizes 30 and 50, the third is
            // 20.
            for (int i = 1; i < folder->SubstreamCount; ++i) {
                const qint64 size = ReadSize(reader);
                sum = AddSize(sum, size);
                folder->SubstreamSizes.append(size);
            }
            // A negative sum is an overflow in AddSize. Without this check the remainder for the
            // last file could be negative.
            if (sum < 0 || sum > folder->UnpackSize)
                TooLarge();
            folder->SubstreamSizes.append(folder->UnpackSize - sum);
        }
        type = reader.ReadByte();
    } else {
        for (auto& folder : info.Folders) {
            // Several files in a folder need their sizes.
            if (folder->SubstreamCount > 1)
                Incomplete();
            if (folder->SubstreamCount != 0)
                folder->SubstreamSizes.append(folder->UnpackSize);
        }
    }
    // A folder with one file and its own CRC has no entry in this list, since the two checksums
    // are the same. One such folder next to a folder of three files makes 3 digests.
    qint64 digests = 0;
    for (auto& folder : info.Folders)
        if (!(folder->SubstreamCount == 1 && folder->HasCrc))
            digests += folder->SubstreamCount;
    if (digests > 0x7FFFFFFF)
        TooLarge();
    for (; type != kEnd; type = reader.ReadByte()) {
        if (type == kCrc) {
            const std::vector<bool> defined = reader.ReadBoolVectorAll(int(digests));
            // Counts only the listed digests, so it stands still for folders that reuse their own
            // CRC. The loop must skip the same folders as the count above, or flags and checksums
            // would go to the wrong files.
            size_t next = 0;
            for (auto& folder : info.Folders) {
                if (folder->SubstreamCount == 1 && folder->HasCrc) {
                    folder->SubstreamHasCrc.append(true);
                    folder->SubstreamCrcs.append(folder->Crc);
                    continue;
                }
                for (int i = 0; i < folder->SubstreamCount; ++i) {
                    const bool d = defined[next++];
                    folder->SubstreamHasCrc.append(d);
                    folder->SubstreamCrcs.append(d ? reader.ReadUInt32() : 0);
                }
            }
        } else
            reader.Skip(reader.ReadNumber());
    }
}

} // namespace

void TSevenZipReader::ReadStreamsInfo(THeaderReader& reader, TStreamsInfo& info)
{
    uint8_t id = reader.ReadByte();
    if (id == kPackInfo) {
        ReadPackInfo(reader, info);
        id = reader.ReadByte();
    }
    if (id == kUnpackInfo) {
        ReadUnpackInfo(reader, info);
        id = reader.ReadByte();
    }
    // Without a substreams block each folder holds exactly one file. This must come before
    // ReadSubStreamsInfo, which may overwrite it.
    for (auto& folder : info.Folders)
        folder->SubstreamCount = 1;
    if (id == kSubStreamsInfo) {
        ReadSubStreamsInfo(reader, info);
        id = reader.ReadByte();
    }
    // Fills what the optional blocks left out, so that each folder has a size, a CRC flag and a
    // CRC for every substream and BuildEntries can look them up by index.
    for (auto& folder : info.Folders) {
        if (folder->SubstreamCount == 1 && folder->SubstreamSizes.isEmpty())
            folder->SubstreamSizes.append(folder->UnpackSize);
        while (folder->SubstreamHasCrc.size() < folder->SubstreamCount) {
            const bool own = folder->SubstreamCount == 1 && folder->HasCrc;
            folder->SubstreamHasCrc.append(own);
            folder->SubstreamCrcs.append(own ? folder->Crc : 0);
        }
    }
    if (id != kEnd)
        Invalid(QStringLiteral("nieoczekiwana właściwość w opisie strumieni."));
}

// Collects the properties into separate lists and combines them after the loop, since a file's
// name, kind and attributes come in different blocks.
void TSevenZipReader::ReadFilesInfo(THeaderReader& reader)
{
    const int fileCount = reader.ReadInt();
    std::vector<bool> emptyStream;
    std::vector<bool> emptyFile;
    QStringList names;
    std::vector<bool> attrDefined;
    QList<uint32_t> attrs;
    for (uint8_t type = reader.ReadByte(); type != kEnd; type = reader.ReadByte()) {
        const uint64_t size = reader.ReadNumber();
        switch (type) {
        case kEmptyStream: {
            emptyStream = reader.ReadBoolVector(fileCount);
            break;
        }
        case kEmptyFile: {
            // The vector has one bit per entry without data, not per file, so its length depends
            // on kEmptyStream having been read first.
            int empty = 0;
            for (bool e : emptyStream)
                empty += e ? 1 : 0;
            emptyFile = reader.ReadBoolVector(empty);
            break;
        }
        case kName: {
            if (size > uint64_t(kMaxHeaderSize))
                Incomplete();
            const QByteArray data = reader.ReadBytes(qint64(size));
            if (data.isEmpty() || data[0] != 0)
                Invalid(QStringLiteral("nazwy plików w osobnym strumieniu nie są obsługiwane."));
            const QString text = QString::fromUtf16(reinterpret_cast<const char16_t*>(data.constData() + 1),
                                                    (data.size() - 1) / 2);
            // A zero ends each name, so "a", 0, "b", 0 splits into "a", "b" and a last empty item
            // that the lookup by file index does not reach. Missing names come out empty.
            names = text.split(QChar(0));
            break;
        }
        case kWinAttributes: {
            if (size > uint64_t(kMaxHeaderSize))
                Incomplete();
            // Parsed from its own copy of the block, so the outer reader stands at the next
            // property however much of it is used.
            THeaderReader block(reader.ReadBytes(qint64(size)));
            attrDefined = block.ReadBoolVectorAll(fileCount);
            if (block.ReadByte() != 0)
                Invalid(QStringLiteral("atrybuty w osobnym strumieniu nie są obsługiwane."));
            // Files without attributes get a 0, which keeps the list aligned with the file index.
            for (bool d : attrDefined)
                attrs.append(d ? block.ReadUInt32() : 0);
            break;
        }
        default: reader.Skip(size);
        }
    }
    BuildEntries(fileCount, emptyStream, emptyFile, names, attrDefined, attrs);
}

// Matches files to data by order alone: files with data take the substreams of the folders in
// turn, files without data are passed over. For data, directory, data and one folder of two
// substreams, the files get folder 0, none and folder 0 again.
void TSevenZipReader::BuildEntries(int fileCount, const std::vector<bool>& emptyStream,
                                   const std::vector<bool>& emptyFile, const QStringList& names,
                                   const std::vector<bool>& attrDefined, const QList<uint32_t>& attrs)
{
    size_t folderIndex = 0;
    int substream = 0;
    size_t emptyIndex = 0;
    for (int i = 0; i < fileCount; ++i) {
        TSevenZipEntry entry;
        entry.Index = i;
        entry.Name = names.value(i);
        // The vector is empty when the archive lacks that property, and then all files count as
        // having data.
        if (size_t(i) < emptyStream.size() && emptyStream[size_t(i)]) {
            // Indexed by the number of entries without data so far, not by the file index.
            const bool isEmptyFile = emptyIndex < emptyFile.size() && emptyFile[emptyIndex];
            ++emptyIndex;
            // An entry without data is a directory unless listed as an empty file. Where
            // attributes are defined they decide instead, through 0x10, the Windows directory
            // attribute.
            entry.IsDirectory = !isEmptyFile;
            if (size_t(i) < attrDefined.size() && attrDefined[size_t(i)])
                entry.IsDirectory = (attrs.value(i) & 0x10) != 0;
            FEntryFolders.append(-1);
        } else {
            const size_t folderCount = FStreams ? FStreams->Folders.size() : 0;
            // A loop and not a single step, because folders with no files in them must be passed
            // over too.
            while (folderIndex < folderCount && substream >= FStreams->Folders[folderIndex]->SubstreamCount) {
                ++folderIndex;
                substream = 0;
            }
            if (folderIndex >= folderCount)
                Invalid(QStringLiteral("więcej plików niż danych w archiwum."));
            const TFolder& folder = *FStreams->Folders[folderIndex];
            entry.HasStream = true;
            entry.Size = folder.SubstreamSizes.value(substream);
            entry.HasCrc = folder.SubstreamHasCrc.value(substream);
            entry.Crc = folder.SubstreamCrcs.value(substream);
            FEntryFolders.append(int(folderIndex));
            ++substream;
        }
        FEntries.append(entry);
    }
}

// Every check on the folder and its byte range comes before a stream is built, so a refusal reads
// nothing from the archive.
TSevenZipReader::TOpenFolder TSevenZipReader::OpenFolder(const TStreamsInfo& info, int folderIndex)
{
    const TFolder& folder = *info.Folders[size_t(folderIndex)];
    if (folder.Complex || folder.PackStreamCount != 1)
        throw ESevenZipError(QStringLiteral("Nieobsługiwany sposób kompresji archiwum 7z (łańcuch metod lub filtr, ")
                             + MethodName(folder.MethodId) + QStringLiteral(")."));
    if (folder.FirstPackStream >= info.PackSizes.size())
        Invalid(QStringLiteral("brak danych spakowanych folderu."));
    // Stored offsets start after the signature header. An overflow in PackStreamOffset arrives
    // here as -1 and stays -1 through both sums.
    const qint64 start = AddSize(kSignatureHeaderSize, info.PackStreamOffset(folder.FirstPackStream));
    const qint64 size = info.PackSizes[folder.FirstPackStream];
    const qint64 end = AddSize(start, size);
    if (start < 0 || end < 0 || end > FStreamSize)
        throw ESevenZipError(QStringLiteral("Archiwum 7z jest niepełne (dane poza końcem pliku)."));
    TOpenFolder open;
    // Returned together with the decoder, which does not own its source but reads through this
    // object, so the range has to live as long as the decoder.
    open.Range = std::make_unique<TRangeStream>(FStream, start, size);
    const QByteArray& id = folder.MethodId;
    if (id == QByteArray("\x00", 1))
        open.Decoder = std::make_unique<TRangeStream>(FStream, start, size);
    else if (id == QByteArray("\x03\x01\x01", 3))
        open.Decoder = std::make_unique<TLzmaDecoderStream>(open.Range.get(), lmLzma, folder.Properties,
                                                            folder.UnpackSize);
    else if (id == QByteArray("\x21", 1))
        open.Decoder = std::make_unique<TLzmaDecoderStream>(open.Range.get(), lmLzma2, folder.Properties,
                                                            folder.UnpackSize);
    else
        throw ESevenZipError(QStringLiteral("Nieobsługiwana metoda kompresji archiwum 7z: ") + MethodName(id)
                             + u'.');
    return open;
}

// Decodes folder 0 only, in steps of up to 1 MiB: a declared size of 1.5 MiB grows the buffer by 1
// MiB and then by 512 KiB, and data that ends early throws before the next step.
QByteArray TSevenZipReader::DecodeEncodedHeader(const TStreamsInfo& info)
{
    const TFolder& folder = *info.Folders[0];
    if (folder.UnpackSize < 1 || folder.UnpackSize > kMaxHeaderSize)
        Invalid(QStringLiteral("nieprawidłowy rozmiar nagłówka kodowanego."));
    QByteArray header;
    try {
        TOpenFolder open = OpenFolder(info, 0);
        // Grown as bytes come, not reserved from the declared size.
        constexpr qint64 kBlock = 1 << 20;
        while (header.size() < folder.UnpackSize) {
            const qint64 want = std::min(kBlock, folder.UnpackSize - header.size());
            const qsizetype old = header.size();
            header.resize(old + want);
            qint64 got = 0;
            while (got < want) {
                const qint64 n = open.Decoder->Read(header.data() + old + got, want - got);
                if (n <= 0)
                    Invalid(QStringLiteral("nagłówek kodowany jest niekompletny."));
                got += n;
            }
        }
    } catch (const ELzmaError& e) {
        Invalid(QStringLiteral("uszkodzony nagłówek kodowany (") + e.Message() + QStringLiteral(")."));
    }
    // The folder's CRC is optional; without one the decoded header is accepted as it is.
    if (folder.HasCrc && Crc32(header.constData(), size_t(header.size())) != folder.Crc)
        Invalid(QStringLiteral("błąd sumy kontrolnej nagłówka kodowanego."));
    return header;
}

// Calls `proc` once per entry, in archive order. With an empty `proc` it still decodes everything
// and compares the checksums, which makes it a test of the archive.
void TSevenZipReader::Extract(const TSevenZipEntryProc& proc)
{
    int openIndex = -1;
    TOpenFolder open;
    try {
        for (int i = 0; i < FEntries.size(); ++i) {
            const TSevenZipEntry& entry = FEntries[i];
            if (!entry.HasStream) {
                // Directories and empty files are reported too, with a stream that holds nothing,
                // so the callback sees every entry.
                TMemoryStream empty;
                if (proc)
                    proc(entry, empty);
                continue;
            }
            const int folder = FEntryFolders[i];
            // Neighbouring files of a folder continue on the same decoder, which cannot go back;
            // opening it again for each file would start from the folder's first byte.
            if (folder != openIndex) {
                // Releases the previous decoder and its dictionary before the next one is created,
                // so the two do not take memory at the same time.
                open = TOpenFolder();
                openIndex = -1;
                open = OpenFolder(*FStreams, folder);
                openIndex = folder;
            }
            // Lives only for this pass, so the callback must not keep the stream after it returns.
            TEntryStream data(open.Decoder.get(), entry.Size);
            if (proc)
                proc(entry, data);
            // Decodes whatever the callback left unread. Without it the checksum would be partial
            // and the next file would start in the middle of this one.
            data.SkipRest();
            // Runs after the callback has already received the data, so content is confirmed only
            // when Extract goes on to the next entry or returns. Entries without a stored CRC are
            // not compared.
            if (entry.HasCrc && data.Crc() != entry.Crc)
                throw ESevenZipError(Format("Błąd sumy kontrolnej pliku \"%s\" w archiwum 7z (plik uszkodzony).",
                                            entry.Name));
        }
    } catch (const ELzmaError& e) {
        throw ESevenZipError(QStringLiteral("Archiwum 7z jest uszkodzone: ") + e.Message());
    }
}

} // namespace vendaro
