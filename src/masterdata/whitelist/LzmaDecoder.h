#pragma once
#include "masterdata/whitelist/ByteStream.h"

#include <QByteArray>
#include <array>
#include <cstdint>
#include <vector>

namespace vendaro {

enum TLzmaMethod { lmLzma, lmLzma2 };

// Every refusal of compressed data and every sign of damage in it.
VENDARO_EXCEPTION(ELzmaError, Exception);

// The decompressed bytes of an LZMA or LZMA2 stream as a forward-only stream.
//
// The input is untrusted: every distance is checked against what the
// dictionary holds, and the dictionary grows with the bytes decoded up to the
// declared size (never above the unpacked size when that is known), so a few
// bytes of header cannot reserve a large buffer.
class TLzmaDecoderStream : public TStream {
public:
    // `source` is not owned. `unpackSize` -1: not given.
    TLzmaDecoderStream(TStream* source, TLzmaMethod method, const QByteArray& properties, qint64 unpackSize);

    static uint32_t Lzma2DictionarySize(uint8_t value);

    qint64 Read(void* buffer, qint64 count) override;
    qint64 Write(const void* buffer, qint64 count) override;
    qint64 Seek(qint64 offset, TSeekOrigin origin) override;
    qint64 Size() override { return FUnpackSize; }

    TLzmaMethod Method() const { return FMethod; }
    uint32_t DictionarySize() const { return FDictSize; }
    // The bytes the dictionary holds now (it grows as data comes).
    size_t DictionaryCapacity() const { return FDict.size(); }

private:
    struct TLenDecoder {
        uint16_t Choice;
        uint16_t Choice2;
        uint16_t Low[16][8];
        uint16_t Mid[16][8];
        uint16_t High[256];
    };

    [[noreturn]] static void Damaged();
    void SetProperties(uint8_t value, bool lzma2);
    void AllocateDictionary();
    void ResetDictionary();
    void ResetState();
    void InitRange();
    void Refill();
    inline uint8_t NextByte();
    inline void Normalize();
    inline unsigned DecodeBit(uint16_t& prob);
    unsigned DecodeDirect(unsigned count);
    unsigned BitTree(uint16_t* probs, unsigned bits);
    unsigned ReverseBitTree(uint16_t* probs, unsigned bits);
    unsigned DecodeLen(TLenDecoder& decoder, unsigned posState);
    inline void PutByte(uint8_t b);
    inline uint8_t PeekByte(uint32_t distance) const;
    void CheckDistance(uint32_t distance) const;
    void CopyMatch();
    // Decodes up to `limit` bytes into the output cursor; true when the end
    // marker was met.
    bool DecodeLzma(qint64 limit);
    void ReadChunkHeader();
    qint64 SourceOffset() const { return FInBase + FInPos; }

    TStream* FSource;
    TLzmaMethod FMethod;
    qint64 FUnpackSize;
    qint64 FPosition = 0;
    bool FFinished = false;

    std::vector<uint8_t> FIn;
    int FInPos = 0;
    int FInLen = 0;
    qint64 FInBase = 0;

    std::vector<uint8_t> FDict;
    uint32_t FDictSize = 0;     // declared
    uint32_t FDictLimit = 0;    // the most the buffer may grow to
    uint32_t FDictPos = 0;
    bool FDictFull = false;
    qint64 FTotalPos = 0;

    uint8_t* FOut = nullptr;
    qint64 FOutLeft = 0;

    uint32_t FRange = 0;
    uint32_t FCode = 0;

    unsigned FLc = 0, FLp = 0, FPb = 0;
    unsigned FState = 0;
    uint32_t FRep0 = 0, FRep1 = 0, FRep2 = 0, FRep3 = 0;
    uint32_t FPendingLen = 0;

    std::vector<uint16_t> FLitProbs;
    uint16_t FIsMatch[192];
    uint16_t FIsRep[12];
    uint16_t FIsRepG0[12];
    uint16_t FIsRepG1[12];
    uint16_t FIsRepG2[12];
    uint16_t FIsRep0Long[192];
    uint16_t FPosSlot[4][64];
    uint16_t FPosDecoders[115];
    uint16_t FAlign[16];
    TLenDecoder FLenDecoder;
    TLenDecoder FRepLenDecoder;

    uint32_t FChunkLeft = 0;
    uint32_t FChunkPacked = 0;
    qint64 FChunkInStart = 0;
    bool FChunkUncompressed = false;
    bool FNeedDictReset = true;
    bool FNeedProps = true;
};

} // namespace vendaro
