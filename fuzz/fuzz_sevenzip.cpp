// libFuzzer target for the 7z reader and the LZMA/LZMA2 decoder, which take
// untrusted bytes from the network. The first input byte picks the subject:
// a whole 7z archive (extracted), or a raw LZMA2 / LZMA stream with the next
// bytes as its properties. Only the readers' own errors may come out.
//
//   scripts/fuzz [seconds]
#include "masterdata/whitelist/LzmaDecoder.h"
#include "masterdata/whitelist/SevenZipReader.h"

#include <QByteArray>

#include <cstdint>
#include <cstdlib>

using namespace vendaro;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const QByteArray input(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    char block[4096];
    try {
        switch (data[0] % 3) {
        case 0: {
            TMemoryStream stream(input);
            TSevenZipReader reader(&stream);
            reader.Extract([&](const TSevenZipEntry&, TStream& entry) {
                while (entry.Read(block, sizeof block) > 0) {
                }
            });
            break;
        }
        case 1:
        case 2: {
            const bool lzma2 = data[0] % 3 == 1;
            const int propertyBytes = lzma2 ? 1 : 5;
            if (input.size() < propertyBytes + 8)
                return 0;
            // A declared size from the input too: -1 or up to 16 MiB.
            qint64 declared = 0;
            std::memcpy(&declared, input.constData() + propertyBytes, 8);
            declared = declared < 0 ? -1 : declared % (16 << 20);
            TMemoryStream stream(input.mid(propertyBytes + 8));
            TLzmaDecoderStream decoder(&stream, lzma2 ? lmLzma2 : lmLzma, input.left(propertyBytes), declared);
            qint64 total = 0;
            for (qint64 n; (n = decoder.Read(block, sizeof block)) > 0 && total < (64 << 20);)
                total += n;
            break;
        }
        }
    } catch (const ESevenZipError&) {
    } catch (const ELzmaError&) {
    }
    return 0;
}
