/*
 * Unpacks LZMA and LZMA2 data as a forward-only stream. The constructor checks the properties and
 * sizes the dictionary; for LZMA it also starts the range coder, which for LZMA2 is left to the
 * chunk headers. Read sets the output pointer and runs DecodeLzma or copies a stored chunk, and
 * PutByte sends every byte to both the dictionary and the caller's buffer. The coder, the
 * probabilities and an unfinished match persist between calls, so the data may be read in pieces
 * of any size.
 */
#include "masterdata/whitelist/LzmaDecoder.h"

#include <algorithm>

namespace vendaro {

namespace {

constexpr uint32_t kTopValue = 1u << 24;
constexpr int kInputBlock = 65536;
constexpr uint32_t kFirstDictionaryBlock = 65536;
constexpr uint32_t kMinDictionary = 4096;
constexpr uint64_t kMaxDictionary = 0x7FFFFFF0;
// Half of the 2048 scale used by DecodeBit, so 0 and 1 start out equally likely.
constexpr uint16_t kProbInit = 1024;

QString DamagedText() { return QStringLiteral("Uszkodzone dane spakowane (LZMA)."); }

template <size_t N>
void InitProbs(uint16_t (&probs)[N])
{
    std::fill(std::begin(probs), std::end(probs), kProbInit);
}

} // namespace

void TLzmaDecoderStream::Damaged() { throw ELzmaError(DamagedText()); }

uint32_t TLzmaDecoderStream::Lzma2DictionarySize(uint8_t value)
{
    // Value 0 gives 2 << 11 = 4096, value 1 gives 3 << 11 = 6144 and value 39 gives 3 << 30. The
    // formula would overflow 32 bits at 40, hence the separate case.
    if (value >= 40)
        return 0xFFFFFFFFu;
    return (2u + (value & 1u)) << (value / 2 + 11);
}

TLzmaDecoderStream::TLzmaDecoderStream(TStream* source, TLzmaMethod method, const QByteArray& properties,
                                       qint64 unpackSize)
    : FSource(source), FMethod(method), FUnpackSize(unpackSize < 0 ? -1 : unpackSize)
{
    if (!source)
        throw EArgumentNilError(QStringLiteral("Dekompresja wymaga strumienia danych spakowanych."));
    if (method == lmLzma2) {
        if (properties.size() < 1)
            throw ELzmaError(QStringLiteral("Nieprawidłowe właściwości kompresji LZMA2 (oczekiwano 1 bajtu)."));
        const auto value = uint8_t(properties[0]);
        if (value > 40)
            throw ELzmaError(QStringLiteral("Nieprawidłowy rozmiar słownika LZMA2."));
        FDictSize = Lzma2DictionarySize(value);
        AllocateDictionary();
        // The first chunk that carries data must reset the dictionary, and the first compressed
        // one must bring properties; ReadChunkHeader enforces both.
        FNeedDictReset = true;
        FNeedProps = true;
        FIn.resize(kInputBlock);
        return;
    }
    if (properties.size() < 5)
        throw ELzmaError(QStringLiteral("Nieprawidłowe właściwości kompresji LZMA (oczekiwano 5 bajtów)."));
    SetProperties(uint8_t(properties[0]), false);
    // The dictionary size is little-endian: bytes 00 00 01 00 mean 65536.
    FDictSize = uint32_t(uint8_t(properties[1])) | uint32_t(uint8_t(properties[2])) << 8
        | uint32_t(uint8_t(properties[3])) << 16 | uint32_t(uint8_t(properties[4])) << 24;
    AllocateDictionary();
    ResetDictionary();
    ResetState();
    FNeedDictReset = false;
    FNeedProps = false;
    FIn.resize(kInputBlock);
    // Needs the input buffer allocated above. It already reads from the source, so truncated data
    // can raise here.
    InitRange();
}

void TLzmaDecoderStream::SetProperties(uint8_t value, bool lzma2)
{
    if (value > 224)
        throw ELzmaError(QStringLiteral("Nieprawidłowe właściwości kompresji LZMA (lc/lp/pb)."));
    // The byte packs (pb * 5 + lp) * 9 + lc. For example, 93 gives lc 3, lp 0 and pb 2; the
    // largest valid value, 224, gives 8, 4 and 4.
    const unsigned lc = value % 9;
    const unsigned lp = (value / 9) % 5;
    const unsigned pb = value / 45;
    if (lzma2 && lc + lp > 4)
        Damaged();
    FLc = lc;
    FLp = lp;
    FPb = pb;
}

void TLzmaDecoderStream::AllocateDictionary()
{
    uint64_t size = FDictSize;
    // No match can reach back further than the whole output, so a known unpacked size caps the
    // dictionary: a 64 MiB dictionary for 10000 bytes of output needs only 10000.
    if (FUnpackSize >= 0 && size > uint64_t(FUnpackSize))
        size = uint64_t(FUnpackSize);
    size = std::max<uint64_t>(size, kMinDictionary);
    if (size > kMaxDictionary)
        throw ELzmaError(QStringLiteral("Za duży słownik kompresji - archiwum nie jest obsługiwane."));
    FDictLimit = uint32_t(size);
    // The buffer starts small and doubles as bytes arrive, up to the limit.
    FDict.assign(std::min(FDictLimit, kFirstDictionaryBlock), 0);
}

// The old bytes and the grown buffer stay. With FDictPos at 0, CheckDistance rejects any distance
// that would reach the old bytes.
void TLzmaDecoderStream::ResetDictionary()
{
    FDictPos = 0;
    FDictFull = false;
    FTotalPos = 0;
}

void TLzmaDecoderStream::ResetState()
{
    // The literal table depends on FLc and FLp, so SetProperties must run before this.
    FLitProbs.assign(size_t(0x300) << (FLc + FLp), kProbInit);
    InitProbs(FIsMatch);
    InitProbs(FIsRep);
    InitProbs(FIsRepG0);
    InitProbs(FIsRepG1);
    InitProbs(FIsRepG2);
    InitProbs(FIsRep0Long);
    for (auto& slot : FPosSlot)
        InitProbs(slot);
    InitProbs(FPosDecoders);
    InitProbs(FAlign);
    for (TLenDecoder* d : {&FLenDecoder, &FRepLenDecoder}) {
        d->Choice = d->Choice2 = kProbInit;
        for (auto& row : d->Low)
            InitProbs(row);
        for (auto& row : d->Mid)
            InitProbs(row);
        InitProbs(d->High);
    }
    FState = 0;
    FRep0 = FRep1 = FRep2 = FRep3 = 0;
    FPendingLen = 0;
}

void TLzmaDecoderStream::Refill()
{
    // Adds up the blocks already used, so that offsets in the source can still be worked out after
    // the buffer is overwritten.
    FInBase += FInLen;
    FInPos = 0;
    FInLen = 0;
    const qint64 n = FSource->Read(FIn.data(), kInputBlock);
    // A refill happens only when another byte is required, so the end of the source is always an
    // error here. A short block is accepted.
    if (n <= 0)
        throw ELzmaError(QStringLiteral("Dane spakowane są niekompletne (nieoczekiwany koniec archiwum)."));
    FInLen = int(n);
}

inline uint8_t TLzmaDecoderStream::NextByte()
{
    if (FInPos >= FInLen)
        Refill();
    return FIn[size_t(FInPos++)];
}

// Takes five bytes: the first must be zero and the other four form FCode. FCode must stay below
// FRange for decoding to work, so an equal value is rejected.
void TLzmaDecoderStream::InitRange()
{
    const uint8_t first = NextByte();
    FCode = 0;
    for (int i = 0; i < 4; ++i)
        FCode = (FCode << 8) | NextByte();
    FRange = 0xFFFFFFFFu;
    if (first != 0 || FCode == FRange)
        Damaged();
}

inline void TLzmaDecoderStream::Normalize()
{
    // Keeps FRange at 2^24 or more, so that the split in DecodeBit stays precise. One byte per
    // decoded bit is enough, because adaptation keeps the probabilities between 31 and 2017.
    if (FRange < kTopValue) {
        FRange <<= 8;
        FCode = (FCode << 8) | NextByte();
    }
}

// Splits the range in proportion to the probability of a 0 and sees in which part FCode lies. The
// probability then moves by 1/32 towards the result: 1024 becomes 1056 after a 0 and 992 after a
// 1.
inline unsigned TLzmaDecoderStream::DecodeBit(uint16_t& prob)
{
    const uint32_t bound = (FRange >> 11) * prob;
    unsigned bit;
    if (FCode < bound) {
        FRange = bound;
        prob = uint16_t(prob + ((2048 - prob) >> 5));
        bit = 0;
    } else {
        FRange -= bound;
        FCode -= bound;
        prob = uint16_t(prob - (prob >> 5));
        bit = 1;
    }
    Normalize();
    return bit;
}

// Reads bits of equal likelihood, highest first, by halving the range; no probability is used or
// changed.
unsigned TLzmaDecoderStream::DecodeDirect(unsigned count)
{
    unsigned result = 0;
    for (unsigned i = 0; i < count; ++i) {
        FRange >>= 1;
        unsigned bit = 0;
        if (FCode >= FRange) {
            FCode -= FRange;
            bit = 1;
        }
        result = (result << 1) | bit;
        Normalize();
    }
    return result;
}

unsigned TLzmaDecoderStream::BitTree(uint16_t* probs, unsigned bits)
{
    // m is the node in the tree, and its leading 1 marks the depth. The bits 1, 0, 1 take it
    // through 3 and 6 to 13, and 13 - 8 = 5.
    unsigned m = 1;
    for (unsigned i = 0; i < bits; ++i)
        m = (m << 1) + DecodeBit(probs[m]);
    return m - (1u << bits);
}

// Walks the tree as BitTree does, but the first bit read is the lowest of the result: 1, 1, 0
// gives 3 here and 6 there.
unsigned TLzmaDecoderStream::ReverseBitTree(uint16_t* probs, unsigned bits)
{
    unsigned m = 1;
    unsigned result = 0;
    for (unsigned i = 0; i < bits; ++i) {
        const unsigned bit = DecodeBit(probs[m]);
        m = (m << 1) + bit;
        result |= bit << i;
    }
    return result;
}

// The two choice bits select the ranges 0-7, 8-15 and 16-271. The caller adds 2, so matches are 2
// to 273 bytes long.
unsigned TLzmaDecoderStream::DecodeLen(TLenDecoder& d, unsigned posState)
{
    if (DecodeBit(d.Choice) == 0)
        return BitTree(d.Low[posState], 3);
    if (DecodeBit(d.Choice2) == 0)
        return 8 + BitTree(d.Mid[posState], 3);
    return 16 + BitTree(d.High, 8);
}

inline void TLzmaDecoderStream::PutByte(uint8_t b)
{
    FDict[FDictPos++] = b;
    ++FTotalPos;
    *FOut++ = b;
    --FOutLeft;
    if (FDictPos == FDict.size()) {
        // The buffer grows before it may wrap. Until it reaches the limit, bytes lie in the order
        // written, so resizing keeps every distance valid; afterwards the oldest bytes are
        // overwritten.
        if (FDict.size() < FDictLimit)
            FDict.resize(std::min<size_t>(FDictLimit, FDict.size() * 2));
        else {
            FDictPos = 0;
            FDictFull = true;
        }
    }
}

void TLzmaDecoderStream::CheckDistance(uint32_t distance) const
{
    // Distance 0 is the last byte written, so after 5 bytes the distances 0 to 4 are valid. Once
    // the buffer has wrapped, all of it can be reached.
    if (FDictFull ? distance >= FDict.size() : distance >= FDictPos)
        Damaged();
}

inline uint8_t TLzmaDecoderStream::PeekByte(uint32_t distance) const
{
    // With a 4096-byte buffer, FDictPos 2 and distance 5, the index wraps to 2 + 4096 - 1 - 5 =
    // 4092. The caller must have made sure that the distance is valid.
    const size_t index = FDictPos > distance ? FDictPos - 1 - distance : FDictPos + FDict.size() - 1 - distance;
    return FDict[index];
}

// Writes up to limit bytes and returns true only on the end marker. A match cut off by the limit
// stays in FPendingLen: with 10 bytes to copy and room for 4, the next call starts with the other
// 6.
bool TLzmaDecoderStream::DecodeLzma(qint64 limit)
{
    qint64 left = limit;
    const auto copyPending = [&] {
        while (FPendingLen > 0 && left > 0) {
            // Copies byte by byte because a match may overlap its own output: distance 0 repeats
            // the last byte.
            PutByte(PeekByte(FRep0));
            --FPendingLen;
            --left;
        }
    };
    copyPending();
    const uint32_t pbMask = (1u << FPb) - 1;
    const uint32_t lpMask = (1u << FLp) - 1;
    while (left > 0) {
        const unsigned posState = unsigned(FTotalPos) & pbMask;
        if (DecodeBit(FIsMatch[(FState << 4) + posState]) == 0) {
            const unsigned prev = FTotalPos > 0 ? PeekByte(0) : 0;
            // The literal's context is the low position bits and the top FLc bits of the previous
            // byte. With lc 3 and lp 0, a previous byte 0x61 selects table 3.
            uint16_t* probs = &FLitProbs[size_t(0x300) * (((unsigned(FTotalPos) & lpMask) << FLc) + (prev >> (8 - FLc)))];
            unsigned symbol = 1;
            // States from 7 up mean that the last item was a match. The byte at FRep0 then serves
            // as a prediction, with its own probabilities, until the first bit that differs; the
            // loop below reads the rest plainly.
            if (FState >= 7) {
                CheckDistance(FRep0);
                unsigned matchByte = PeekByte(FRep0);
                do {
                    const unsigned matchBit = (matchByte >> 7) & 1;
                    matchByte <<= 1;
                    const unsigned bit = DecodeBit(probs[((1 + matchBit) << 8) + symbol]);
                    symbol = (symbol << 1) | bit;
                    if (matchBit != bit)
                        break;
                } while (symbol < 0x100);
            }
            while (symbol < 0x100)
                symbol = (symbol << 1) | DecodeBit(probs[symbol]);
            PutByte(uint8_t(symbol));
            --left;
            // Literals lead back step by step to state 0, for example 7, 4, 1, 0.
            FState = FState < 4 ? 0 : FState < 10 ? FState - 3 : FState - 6;
            continue;
        }
        unsigned len;
        if (DecodeBit(FIsRep[FState]) == 0) {
            len = DecodeLen(FLenDecoder, posState);
            FState = FState < 7 ? 7 : 10;
            // Lengths 2, 3 and 4 have a slot table each; all longer matches share the fourth.
            const unsigned lenState = std::min(len, 3u);
            const unsigned slot = BitTree(FPosSlot[lenState], 6);
            uint32_t distance;
            if (slot < 4)
                distance = slot;
            else {
                // The slot gives the two top bits and the number of bits to follow. Slot 10 gives
                // a base of 2 << 4 = 32 and 4 more bits, so distances 32 to 47.
                const unsigned direct = (slot >> 1) - 1;
                distance = (2u | (slot & 1u)) << direct;
                if (slot < 14)
                    distance += ReverseBitTree(FPosDecoders + distance - slot, direct);
                else {
                    // For long distances the middle bits are read directly, and just the lowest
                    // four have modelled probabilities.
                    distance += DecodeDirect(direct - 4) << 4;
                    distance += ReverseBitTree(FAlign, 4);
                }
            }
            // The largest 32-bit distance is the end marker, not a match, so it is caught before
            // the recent distances change.
            if (distance == 0xFFFFFFFFu)
                return true;
            FRep3 = FRep2;
            FRep2 = FRep1;
            FRep1 = FRep0;
            FRep0 = distance;
        } else {
            // A repeated match needs earlier output to copy from.
            if (FTotalPos == 0)
                Damaged();
            if (DecodeBit(FIsRepG0[FState]) == 0) {
                // The short form repeats a single byte and has no coded length.
                if (DecodeBit(FIsRep0Long[(FState << 4) + posState]) == 0) {
                    FState = FState < 7 ? 9 : 11;
                    CheckDistance(FRep0);
                    PutByte(PeekByte(FRep0));
                    --left;
                    continue;
                }
            } else {
                // The chosen distance moves to the front and those before it shift down: picking
                // FRep2 from A, B, C, D leaves C, A, B, D.
                uint32_t distance;
                if (DecodeBit(FIsRepG1[FState]) == 0)
                    distance = FRep1;
                else {
                    if (DecodeBit(FIsRepG2[FState]) == 0)
                        distance = FRep2;
                    else {
                        distance = FRep3;
                        FRep3 = FRep2;
                    }
                    FRep2 = FRep1;
                }
                FRep1 = FRep0;
                FRep0 = distance;
            }
            len = DecodeLen(FRepLenDecoder, posState);
            FState = FState < 7 ? 8 : 11;
        }
        // Must precede the copy, as PeekByte does no check of its own.
        CheckDistance(FRep0);
        FPendingLen = len + 2;
        copyPending();
    }
    return false;
}

void TLzmaDecoderStream::ReadChunkHeader()
{
    const uint8_t control = NextByte();
    if (control == 0x00) {
        FFinished = true;
        return;
    }
    // A stored chunk holds 1 to 65536 bytes, its size being written less one. Only 0x01 resets the
    // dictionary, so 0x02 cannot open a stream.
    if (control == 0x01 || control == 0x02) {
        if (control == 0x01) {
            ResetDictionary();
            FNeedDictReset = false;
        } else if (FNeedDictReset)
            Damaged();
        uint32_t size = uint32_t(NextByte()) << 8;
        size |= NextByte();
        FChunkLeft = size + 1;
        FChunkUncompressed = true;
        return;
    }
    if (control < 0x80)
        Damaged();
    // Five bits of the control byte extend the unpacked size to at most 2 MiB. For example, E0 00
    // FF 00 4F means 256 bytes unpacked from 80 packed, with mode 3.
    uint32_t unpacked = uint32_t(control & 0x1F) << 16;
    unpacked |= uint32_t(NextByte()) << 8;
    unpacked |= NextByte();
    uint32_t packed = uint32_t(NextByte()) << 8;
    packed |= NextByte();
    // Each mode includes the resets of those below it: 0 keeps everything, 1 resets the state, 2
    // also brings properties, 3 also clears the dictionary.
    const unsigned mode = (control >> 5) & 3;
    if (mode == 3) {
        ResetDictionary();
        FNeedDictReset = false;
    } else if (FNeedDictReset)
        Damaged();
    if (mode >= 2) {
        SetProperties(NextByte(), true);
        FNeedProps = false;
    } else if (FNeedProps)
        Damaged();
    // Follows SetProperties, whose values size the literal table. Without a reset, no match may
    // carry over from the chunk before.
    if (mode >= 1)
        ResetState();
    else if (FPendingLen > 0)
        Damaged();
    FChunkUncompressed = false;
    FChunkLeft = unpacked + 1;
    FChunkPacked = packed + 1;
    // Taken before InitRange, so its five bytes count towards the packed size that Read compares.
    FChunkInStart = SourceOffset();
    InitRange();
}

qint64 TLzmaDecoderStream::Read(void* buffer, qint64 count)
{
    if (count < 1 || FFinished)
        return 0;
    if (FUnpackSize >= 0) {
        // With a known size the output stops there, even if no end marker was met.
        count = std::min(count, FUnpackSize - FPosition);
        if (count <= 0)
            return 0;
    }
    FOut = static_cast<uint8_t*>(buffer);
    FOutLeft = count;
    if (FMethod == lmLzma) {
        if (DecodeLzma(count))
            FFinished = true;
    } else {
        // One call may span several chunks, and one chunk several calls; FChunkLeft holds what
        // remains of the current one.
        while (FOutLeft > 0) {
            if (FChunkLeft == 0) {
                ReadChunkHeader();
                if (FFinished)
                    break;
                continue;
            }
            const qint64 n = std::min<qint64>(FChunkLeft, FOutLeft);
            if (FChunkUncompressed) {
                for (qint64 i = 0; i < n; ++i)
                    PutByte(NextByte());
                FChunkLeft -= uint32_t(n);
                continue;
            }
            const qint64 before = FOutLeft;
            // LZMA2 ends with a zero control byte, so an LZMA end marker inside a chunk is damage.
            if (DecodeLzma(n))
                Damaged();
            FChunkLeft -= uint32_t(before - FOutLeft);
            // A finished chunk must have used exactly its packed bytes and left no match half
            // copied.
            if (FChunkLeft == 0 && (FPendingLen > 0 || SourceOffset() - FChunkInStart != FChunkPacked))
                Damaged();
        }
    }
    const qint64 delivered = count - FOutLeft;
    FPosition += delivered;
    FOut = nullptr;
    FOutLeft = 0;
    // An end marker before the announced size means lost data, so it is raised rather than
    // returned as a short read.
    if (FFinished && FUnpackSize >= 0 && FPosition < FUnpackSize)
        throw ELzmaError(QStringLiteral("Dane spakowane są niekompletne (koniec strumienia przed końcem danych)."));
    return delivered;
}

qint64 TLzmaDecoderStream::Write(const void*, qint64)
{
    throw ELzmaError(QStringLiteral("Strumień rozpakowywany jest tylko do odczytu."));
}

qint64 TLzmaDecoderStream::Seek(qint64 offset, TSeekOrigin origin)
{
    // Only requests that leave the position unchanged succeed, which keeps Position() working;
    // soEnd passes only once a known size has been read in full.
    if ((origin == soCurrent && offset == 0) || (origin == soBeginning && offset == FPosition)
        || (origin == soEnd && offset == 0 && FUnpackSize >= 0 && FPosition == FUnpackSize))
        return FPosition;
    throw ELzmaError(QStringLiteral("Strumień rozpakowywany obsługuje tylko odczyt sekwencyjny."));
}

} // namespace vendaro
