/*
 * Builds the input of the white-list tests in memory: flat-file JSON from a spec, its checksum
 * line, and an uncompressed 7z archive around both. MakeFlatFileArchive joins the steps, hashing
 * the JSON bytes before it hands them to MakeCopySevenZip. The archive writer collects the packed
 * data and the header first, because the fixed block at the front holds their sizes and checksums.
 * PairHash computes the lookup hash separately from the code under test, so that the two can be
 * compared.
 */
#include "WhiteListTestSupport.h"
#include "masterdata/whitelist/SevenZipReader.h"

#include <QCryptographicHash>
#include <QFile>

namespace vendaro::test {

namespace {

void PutNumber(QByteArray& out, quint64 value)
{
    // The 7z variable-length number, written with the full 9-byte form when
    // it does not fit in one byte: simple and always valid.
    if (value < 0x80) {
        out.append(char(value));
        return;
    }
    // Eight set bits announce eight more bytes, lowest first: 300 becomes FF 2C 01 and six zero
    // bytes.
    out.append(char(0xFF));
    for (int i = 0; i < 8; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

// Fixed width, lowest byte first, as the checksums need; PutNumber would vary in length.
void PutUInt32(QByteArray& out, quint32 value)
{
    for (int i = 0; i < 4; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

void PutUInt64(QByteArray& out, quint64 value)
{
    for (int i = 0; i < 8; ++i)
        out.append(char((value >> (8 * i)) & 0xFF));
}

} // namespace

// A file that cannot be opened gives an empty array, the same as an empty file, so a caller should
// check for it.
QByteArray WhiteListFixture(const QString& name)
{
    QFile file(QStringLiteral(VENDARO_TEST_DATA_DIR "/whitelist/") + name);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return file.readAll();
}

// All contents are joined into one packed stream. The header then tells the reader where to cut
// it, so names, sizes and checksums must follow the order of the list.
QByteArray MakeCopySevenZip(const QList<QPair<QString, QByteArray>>& files)
{
    QByteArray packed;
    for (const auto& f : files)
        packed += f.second;
    QByteArray h;
    h.append(char(0x01)); // header
    h.append(char(0x04)); // main streams info
    h.append(char(0x06)); // pack info
    PutNumber(h, 0);
    PutNumber(h, 1);
    h.append(char(0x09));
    PutNumber(h, quint64(packed.size()));
    h.append(char(0x00));
    h.append(char(0x07)); // unpack info
    h.append(char(0x0B));
    PutNumber(h, 1);
    h.append(char(0x00));
    PutNumber(h, 1);      // one coder
    h.append(char(0x01)); // id length 1, simple
    h.append(char(0x00)); // Copy
    h.append(char(0x0C));
    // Copy stores the data unchanged, so the unpacked size equals the packed size above.
    PutNumber(h, quint64(packed.size()));
    h.append(char(0x00));
    h.append(char(0x08)); // substreams
    h.append(char(0x0D));
    PutNumber(h, quint64(files.size()));
    // The last size is not written: the reader takes what is left of the folder. For files of 10
    // and 4 bytes only 10 is stored, and a single file needs no sizes.
    if (files.size() > 1) {
        h.append(char(0x09));
        for (int i = 0; i + 1 < files.size(); ++i)
            PutNumber(h, quint64(files[i].second.size()));
    }
    h.append(char(0x0A));
    h.append(char(0x01)); // all defined
    for (const auto& f : files)
        PutUInt32(h, Crc32(f.second.constData(), size_t(f.second.size())));
    h.append(char(0x00));
    h.append(char(0x00)); // end of streams info
    h.append(char(0x05)); // files info
    PutNumber(h, quint64(files.size()));
    QByteArray names;
    names.append(char(0x00));
    for (const auto& f : files) {
        const QString name = f.first;
        // Names are UTF-16 with the low byte first. utf16() gives the order of the machine, so
        // this relies on a little-endian one.
        names.append(reinterpret_cast<const char*>(name.utf16()), name.size() * 2);
        names.append(2, char(0x00));
    }
    h.append(char(0x11));
    // Counts the leading zero byte and the terminators too: a name of 6 characters gives 1 + 12 +
    // 2 = 15.
    PutNumber(h, quint64(names.size()));
    h += names;
    h.append(char(0x00));
    h.append(char(0x00)); // end of header

    // The length is given because the text contains a zero byte, where a plain C string would end.
    QByteArray start("7z\xBC\xAF\x27\x1C\x00\x04", 8);
    QByteArray tail;
    // The header follows the packed data directly, so its offset from the end of the 32-byte front
    // block is the packed size.
    PutUInt64(tail, quint64(packed.size()));
    PutUInt64(tail, quint64(h.size()));
    PutUInt32(tail, Crc32(h.constData(), size_t(h.size())));
    // Covers the 20 bytes of the tail, so the tail must be complete by now.
    PutUInt32(start, Crc32(tail.constData(), size_t(tail.size())));
    return start + tail + packed + h;
}

QString PairHash(const QDate& day, const QString& nip, const QString& account, int transformations)
{
    QByteArray hex = QCryptographicHash::hash((WhiteListDateText(day) + nip + account).toUtf8(),
                                              QCryptographicHash::Sha512)
                         .toHex();
    // Starts at 1 because the first round is done above: 3 transformations mean two more here.
    for (int i = 1; i < transformations; ++i)
        hex = QCryptographicHash::hash(hex, QCryptographicHash::Sha512).toHex();
    return QString::fromLatin1(hex);
}

QString Sha512Hex(const QByteArray& data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha512).toHex());
}

QByteArray MakeFlatFileJson(const TFlatFileSpec& spec)
{
    // Nothing is escaped, which suits hashes and masks; an item with a quote or backslash would
    // break the JSON. An empty list gives [].
    const auto list = [](const QStringList& items) {
        QStringList quoted;
        for (const QString& s : items)
            quoted << u'"' + s + u'"';
        return u'[' + quoted.join(QStringLiteral(",\n")) + u']';
    };
    // The three lists go in with one arg call, so a percent sign inside one is not taken for a
    // placeholder.
    const QString json = QStringLiteral("{\"naglowek\":{\"dataGenerowaniaDanych\":\"%1\",\"liczbaTransformacji\":\"%2\","
                                        "\"schemat\":\"RRRRMMDDNNNNNNNNNNBBBBBBBBBBBBBBBBBBBBBBBBBB\"},\n"
                                        "\"skrotyPodatnikowCzynnych\":%3,\n\"skrotyPodatnikowZwolnionych\":%4,\n"
                                        "\"maski\":%5}\n")
                             .arg(WhiteListDateText(spec.Day))
                             .arg(spec.Transformations)
                             .arg(list(spec.Active), list(spec.Exempt), list(spec.Masks));
    return json.toUtf8();
}

QByteArray MakeFlatFileArchive(const TFlatFileSpec& spec)
{
    const QByteArray json = MakeFlatFileJson(spec);
    const QString name = WhiteListDateText(spec.Day) + QStringLiteral(".json");
    // The checksum covers exactly the bytes stored, and the line has the layout of the sha512sum
    // tool: hash, two spaces, name.
    const QByteArray sum = (Sha512Hex(json) + QStringLiteral("  ") + name + u'\n').toLatin1();
    return MakeCopySevenZip({{name, json}, {name + QStringLiteral(".sha512sum"), sum}});
}

} // namespace vendaro::test
