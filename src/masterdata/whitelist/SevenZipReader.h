#pragma once
#include "masterdata/whitelist/ByteStream.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

namespace vendaro {

// Every refusal of an archive and every sign of damage in it.
VENDARO_EXCEPTION(ESevenZipError, Exception);

// One file of a 7z archive.
struct TSevenZipEntry {
    int Index = 0;
    QString Name;
    qint64 Size = 0;
    bool IsDirectory = false;
    bool HasStream = false;
    bool HasCrc = false;
    uint32_t Crc = 0;

    // The part of Name behind its last "\" or "/".
    QString FileName() const;
};

using TSevenZipEntryProc = std::function<void(const TSevenZipEntry& entry, TStream& data)>;

// The IEEE CRC-32 (0 for no bytes); `crc` continues a running register.
uint32_t Crc32(const void* data, size_t size);
uint32_t Crc32Update(uint32_t reg, const void* data, size_t size);

// A window on another stream; positions the source before every read so that
// several windows may share it.
class TRangeStream : public TStream {
public:
    TRangeStream(TStream* source, qint64 start, qint64 size);
    qint64 Read(void* buffer, qint64 count) override;
    qint64 Write(const void* buffer, qint64 count) override;
    qint64 Seek(qint64 offset, TSeekOrigin origin) override;
    qint64 Size() override { return FSize; }

private:
    TStream* FSource;
    qint64 FStart;
    qint64 FSize;
    qint64 FPosition = 0;
};

// The bytes of one entry, read forward from its folder's decoder, with a
// running CRC-32.
class TEntryStream : public TStream {
public:
    TEntryStream(TStream* source, qint64 size);
    qint64 Read(void* buffer, qint64 count) override;
    qint64 Write(const void* buffer, qint64 count) override;
    qint64 Seek(qint64 offset, TSeekOrigin origin) override;
    qint64 Size() override { return FSize; }
    void SkipRest();
    uint32_t Crc() const { return FCrc ^ 0xFFFFFFFFu; }

private:
    TStream* FSource;
    qint64 FSize;
    qint64 FPosition = 0;
    uint32_t FCrc = 0xFFFFFFFFu;
};

// A cursor over header bytes; every read past the end is damage.
class THeaderReader {
public:
    explicit THeaderReader(QByteArray data) : FData(std::move(data)) {}
    bool Eof() const { return FPos >= FData.size(); }
    uint8_t ReadByte();
    uint64_t ReadNumber();
    int ReadInt();
    uint32_t ReadUInt32();
    uint64_t ReadUInt64();
    QByteArray ReadBytes(qint64 count);
    void Skip(uint64_t count);
    std::vector<bool> ReadBoolVector(int count);
    std::vector<bool> ReadBoolVectorAll(int count);
    void Expect(uint8_t id, const QString& what);

private:
    QByteArray FData;
    qint64 FPos = 0;
};

// Reads 7z archives of single-method folders (Copy, LZMA, LZMA2), with a plain
// or an encoded header. The archive is untrusted: sizes and offsets are checked
// against the file before anything is allocated or read.
class TSevenZipReader {
public:
    struct TFolder {
        int CoderCount = 0;
        QByteArray MethodId;
        QByteArray Properties;
        bool Complex = false;
        int PackStreamCount = 0;
        int FirstPackStream = 0;
        qint64 UnpackSize = 0;
        bool HasCrc = false;
        uint32_t Crc = 0;
        int SubstreamCount = 1;
        QList<qint64> SubstreamSizes;
        QList<bool> SubstreamHasCrc;
        QList<uint32_t> SubstreamCrcs;
    };
    struct TStreamsInfo {
        qint64 PackPos = 0;
        QList<qint64> PackSizes;
        std::vector<std::unique_ptr<TFolder>> Folders;
        qint64 PackStreamOffset(int index) const;
    };

    // `stream` is not owned and must outlive the reader.
    explicit TSevenZipReader(TStream* stream);
    ~TSevenZipReader();

    static bool IsSevenZip(TStream& stream);
    static QString MethodName(const QByteArray& methodId);

    void Extract(const TSevenZipEntryProc& proc);
    const QList<TSevenZipEntry>& Entries() const { return FEntries; }

private:
    struct TOpenFolder {
        std::unique_ptr<TStream> Range;
        std::unique_ptr<TStream> Decoder;
    };
    void ReadHeader(THeaderReader& reader);
    void ReadStreamsInfo(THeaderReader& reader, TStreamsInfo& info);
    void ReadFilesInfo(THeaderReader& reader);
    void BuildEntries(int fileCount, const std::vector<bool>& emptyStream, const std::vector<bool>& emptyFile,
                      const QStringList& names, const std::vector<bool>& attrDefined, const QList<uint32_t>& attrs);
    TOpenFolder OpenFolder(const TStreamsInfo& info, int folderIndex);
    QByteArray DecodeEncodedHeader(const TStreamsInfo& info);

    TStream* FStream;
    qint64 FStreamSize = 0;
    QList<TSevenZipEntry> FEntries;
    std::unique_ptr<TStreamsInfo> FStreams;
    QList<int> FEntryFolders;
};

} // namespace vendaro
