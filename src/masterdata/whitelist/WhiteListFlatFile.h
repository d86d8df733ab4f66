#pragma once
#include "masterdata/whitelist/ByteStream.h"
#include "masterdata/whitelist/WhiteList.h"

#include <functional>

namespace vendaro {

class TWhiteListStoreBuilder;

// Receives the bytes read so far; answers true to cancel.
using TWhiteListReadProgress = std::function<bool(qint64 bytesRead)>;

// The JSON of the flat file, read in one forward pass through a 1 MiB buffer
// straight into a store builder, with the SHA-512 of every byte read.
class TWhiteListFlatFileParser {
public:
    // Returns the SHA-512 of the whole stream as 128 lowercase hexadecimal characters.
    static QString Parse(TStream* stream, TWhiteListStoreBuilder* builder, const TWhiteListReadProgress& progress);
};

// Turns a downloaded flat-file archive into the store file of its day.
class TWhiteListFlatFile {
public:
    static TWhiteListFileInfo ProcessArchive(const QString& archiveFileName, const QString& storeFileName,
                                             const QDate& expectedDay, const TWhiteListProgressProc& progress);
    // An invalid expected day accepts any day.
    static TWhiteListFileInfo ProcessArchiveStream(TStream& archive, const QString& storeFileName,
                                                   const QDate& expectedDay, const TWhiteListProgressProc& progress);
    // The digest of a sha512sum line in lower case; empty when it is not a valid hash.
    static QString ParseChecksum(const QString& text);
};

} // namespace vendaro
