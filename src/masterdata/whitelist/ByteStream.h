#pragma once
#include "base/Exceptions.h"

#include <QByteArray>
#include <QFile>
#include <QString>

namespace vendaro {

// A failure of the stream beneath a reader (a file that cannot be read).
VENDARO_EXCEPTION(EStreamError, Exception);

enum TSeekOrigin { soBeginning, soCurrent, soEnd };

// A byte stream in the style the archive readers work with: Read gives at most
// `count` bytes (0 at the end), Seek answers the new position.
class TStream {
public:
    virtual ~TStream() = default;
    virtual qint64 Read(void* buffer, qint64 count) = 0;
    virtual qint64 Write(const void* buffer, qint64 count);
    virtual qint64 Seek(qint64 offset, TSeekOrigin origin) = 0;
    virtual qint64 Size() = 0;
    qint64 Position() { return Seek(0, soCurrent); }
    void SetPosition(qint64 position) { Seek(position, soBeginning); }
    // Reads exactly `count` bytes or raises `error` (an EStreamError when empty).
    void ReadExact(void* buffer, qint64 count, const QString& error = {});
};

// Bytes held in memory; read-only view of a QByteArray.
class TMemoryStream : public TStream {
public:
    TMemoryStream() = default;
    explicit TMemoryStream(QByteArray data) : FData(std::move(data)) {}
    qint64 Read(void* buffer, qint64 count) override;
    qint64 Seek(qint64 offset, TSeekOrigin origin) override;
    qint64 Size() override { return FData.size(); }
    const QByteArray& Data() const { return FData; }

private:
    QByteArray FData;
    qint64 FPosition = 0;
};

// A file opened for reading. Raises EStreamError with the system's text when it
// cannot be opened or read.
class TFileReadStream : public TStream {
public:
    explicit TFileReadStream(const QString& fileName);
    qint64 Read(void* buffer, qint64 count) override;
    qint64 Seek(qint64 offset, TSeekOrigin origin) override;
    qint64 Size() override { return FFile.size(); }
    QString ErrorText() const { return FFile.errorString(); }

private:
    QFile FFile;
};

} // namespace vendaro
