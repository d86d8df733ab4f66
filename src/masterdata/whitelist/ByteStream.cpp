/*
 * Gives byte streams over memory and over a file one reading interface, with failures raised as
 * EStreamError. Each stream keeps its own position, which Read advances and Seek changes.
 */
#include "masterdata/whitelist/ByteStream.h"

#include <algorithm>
#include <cstring>

namespace vendaro {

qint64 TStream::Write(const void*, qint64)
{
    throw EStreamError(QStringLiteral("Strumień jest tylko do odczytu."));
}

// Read may return fewer bytes than asked, so the loop goes on from where it stopped. A count of
// zero reads nothing and succeeds.
void TStream::ReadExact(void* buffer, qint64 count, const QString& error)
{
    auto* out = static_cast<char*>(buffer);
    qint64 done = 0;
    while (done < count) {
        const qint64 n = Read(out + done, count - done);
        if (n <= 0)
            throw EStreamError(error.isEmpty() ? QStringLiteral("Nieoczekiwany koniec danych.") : error);
        done += n;
    }
}

qint64 TMemoryStream::Read(void* buffer, qint64 count)
{
    // With 10 bytes and position 8, asking for 5 gives 2; a position past the end gives 0.
    const qint64 n = std::clamp<qint64>(FData.size() - FPosition, 0, std::max<qint64>(count, 0));
    if (n > 0)
        std::memcpy(buffer, FData.constData() + FPosition, size_t(n));
    FPosition += n;
    return n;
}

qint64 TMemoryStream::Seek(qint64 offset, TSeekOrigin origin)
{
    const qint64 base = origin == soBeginning ? 0 : origin == soCurrent ? FPosition : FData.size();
    // A target before the start becomes 0; one past the end is kept.
    FPosition = std::max<qint64>(0, base + offset);
    return FPosition;
}

TFileReadStream::TFileReadStream(const QString& fileName) : FFile(fileName)
{
    if (!FFile.open(QIODevice::ReadOnly))
        throw EStreamError(FFile.errorString());
}

qint64 TFileReadStream::Read(void* buffer, qint64 count)
{
    if (count <= 0)
        return 0;
    const qint64 n = FFile.read(static_cast<char*>(buffer), count);
    if (n < 0)
        throw EStreamError(FFile.errorString());
    return n;
}

qint64 TFileReadStream::Seek(qint64 offset, TSeekOrigin origin)
{
    const qint64 base = origin == soBeginning ? 0 : origin == soCurrent ? FFile.pos() : FFile.size();
    const qint64 target = std::max<qint64>(0, base + offset);
    // Asking for the current position does not move the file.
    if (target != FFile.pos() && !FFile.seek(target))
        throw EStreamError(FFile.errorString());
    return FFile.pos();
}

} // namespace vendaro
