/*
 * Turns a 7z archive that holds one JSON document and its SHA-512 checksum into a store file. The
 * archive is extracted entry by entry; the JSON entry runs through TParser, which hashes and
 * parses the same bytes in one pass and hands each hash and mask to the store builder as soon as
 * it is read. The checksum entry is kept as text until extraction ends. The store is saved last,
 * after the digests have matched and the day has been compared, so a refused archive writes no
 * store file.
 */
#include "masterdata/whitelist/WhiteListFlatFile.h"
#include "base/Format.h"
#include "masterdata/whitelist/SevenZipReader.h"
#include "masterdata/whitelist/WhiteListStore.h"

#include <openssl/evp.h>

#include <memory>
#include <vector>

namespace vendaro {

namespace {

// Also the step of progress and cancelling: the callback is asked once per refill, so at most this
// many bytes go by between two answers.
constexpr qint64 kBufferSize = 1048576;
// Kept values are at most a hash long; a longer text keeps its beginning,
// which is enough to refuse it with its start shown.
constexpr size_t kMaxTokenBytes = 65536;
// Deeper nesting than any flat file has is refused instead of exhausting the stack.
constexpr int kMaxDepth = 512;

// The place in the document a value belongs to; it decides whether the text is kept and who
// receives it. An array gives its own context to its elements, so ctxActive stands for the list
// and for each hash in it.
enum TContext { ctxRoot, ctxHeader, ctxActive, ctxExempt, ctxMasks, ctxHeaderDate, ctxHeaderTransformations,
                ctxHeaderSchema, ctxIgnore };

// Lets unique_ptr release the OpenSSL context, also when parsing ends with an exception.
struct TMdCtxFree {
    void operator()(EVP_MD_CTX* p) const { EVP_MD_CTX_free(p); }
};

QString IsoDate(const QDate& date) { return date.toString(QStringLiteral("yyyy-MM-dd")); }

// A recursive-descent reader that holds one buffer and one token, never a tree. The bytes not yet
// taken are FBuffer[FPos] up to FBuffer[FLen - 1]. An object serves one document, because Run
// finishes the digest.
class TParser {
public:
    TParser(TStream* stream, TWhiteListStoreBuilder* builder, const TWhiteListReadProgress& progress)
        : FStream(stream), FBuilder(builder), FProgress(progress), FSha(EVP_MD_CTX_new())
    {
        FBuffer.resize(size_t(kBufferSize));
        // A 128-character hash fits without growing, and clear() keeps the capacity, so reading
        // the long lists causes no allocation per token.
        FText.reserve(256);
        if (!FSha || EVP_DigestInit_ex(FSha.get(), EVP_sha512(), nullptr) != 1)
            throw EWhiteListError(QStringLiteral("Nie można obliczyć skrótu SHA-512."));
    }

    // Reads one object up to the end of the stream, then checks the header. Hashes and masks are
    // already in the builder by then, so after an exception the builder holds partial data and
    // must not be saved.
    QString Run()
    {
        // The byte-order mark test looks into FBuffer directly, so the first block has to be
        // loaded before it. The mark is skipped for parsing but is already part of the digest.
        Refill();
        if (FLen >= 3 && uint8_t(FBuffer[0]) == 0xEF && uint8_t(FBuffer[1]) == 0xBB && uint8_t(FBuffer[2]) == 0xBF)
            FPos = 3;
        SkipWhitespace();
        if (Peek() != '{')
            Fail(QStringLiteral("oczekiwano obiektu JSON."));
        ParseValue(ctxRoot, 0);
        SkipWhitespace();
        // This refuses trailing data and also reads the stream to its end; without it the digest
        // could be finished before the last bytes were hashed.
        if (PeekOrEnd() >= 0)
            Fail(QStringLiteral("nieoczekiwane dane po końcu obiektu JSON."));
        // Checked only now because the header may stand anywhere among the root members, even
        // after the lists.
        const QDate date = WhiteListDateFromText(FHeaderDate);
        if (!date.isValid())
            Fail(QStringLiteral("brak lub nieprawidłowa data generowania danych w nagłówku."));
        bool ok = false;
        int transformations = FHeaderTransformations.trimmed().toInt(&ok);
        // A missing member leaves the text empty, which toInt refuses like any other non-number;
        // both become 0 and meet the same refusal as a count below 1.
        if (!ok)
            transformations = 0;
        if (transformations < 1)
            Fail(QStringLiteral("brak lub nieprawidłowa liczba transformacji w nagłówku."));
        unsigned char digest[64];
        unsigned int length = 0;
        if (EVP_DigestFinal_ex(FSha.get(), digest, &length) != 1)
            throw EWhiteListError(QStringLiteral("Nie można obliczyć skrótu SHA-512."));
        const QString hash = QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), 64).toHex());
        FBuilder->SetHeader(date, transformations);
        FBuilder->SetSourceHash(hash);
        return hash;
    }

private:
    // FTotal - FLen is the offset of the buffer's first byte. With a full first block and 100
    // bytes in the second, FTotal is 1048676; at FPos 7 the message names byte 1048576 + 7 =
    // 1048583, counted from 0.
    [[noreturn]] void Fail(const QString& detail) const
    {
        throw EWhiteListError(Format("Nieprawidłowy plik płaski (bajt %d): %s", FTotal - FLen + FPos, detail));
    }

    // Overwrites the whole buffer, so it may be called only when every byte in it has been taken.
    // Hashing happens here and nowhere else, which is why skipped members count towards the digest
    // too.
    bool Refill()
    {
        qint64 n = FStream->Read(FBuffer.data(), kBufferSize);
        if (n < 0)
            n = 0;
        FPos = 0;
        FLen = n;
        if (n == 0)
            return false;
        EVP_DigestUpdate(FSha.get(), FBuffer.data(), size_t(n));
        FTotal += n;
        if (FProgress && FProgress(FTotal))
            throw EWhiteListCancelled(QStringLiteral("Pobieranie wykazu przerwane."));
        return true;
    }

    // The next byte, or -1 at the end of the data.
    int PeekOrEnd()
    {
        if (FPos >= FLen && !Refill())
            return -1;
        // Without the cast a byte 0xFF would turn into -1 where char is signed and pass for the
        // end of the data.
        return uint8_t(FBuffer[size_t(FPos)]);
    }

    int Peek()
    {
        const int c = PeekOrEnd();
        if (c < 0)
            Fail(QStringLiteral("nieoczekiwany koniec danych."));
        return c;
    }

    // Peek refills before the step, so FPos is at least 1 afterwards. Callers rely on that when
    // they step back one byte to report the position of an unexpected character.
    int Next()
    {
        const int c = Peek();
        ++FPos;
        return c;
    }

    void SkipWhitespace()
    {
        for (int c = PeekOrEnd(); c == ' ' || c == '\t' || c == '\r' || c == '\n'; c = PeekOrEnd())
            ++FPos;
    }

    // Appends up to the limit and drops the rest: with 65530 bytes held and 10 more coming, 6 are
    // taken. The early return also keeps the subtraction from wrapping below zero.
    void Keep(bool keep, const char* data, size_t size)
    {
        if (!keep || FText.size() >= kMaxTokenBytes)
            return;
        FText.insert(FText.end(), data, data + std::min(size, kMaxTokenBytes - FText.size()));
    }

    void KeepCodeUnit(bool keep, unsigned u)
    {
        char bytes[3];
        size_t n;
        if (u < 0x80) {
            bytes[0] = char(u);
            n = 1;
        } else if (u < 0x800) {
            bytes[0] = char(0xC0 | (u >> 6));
            bytes[1] = char(0x80 | (u & 0x3F));
            n = 2;
        } else {
            bytes[0] = char(0xE0 | (u >> 12));
            bytes[1] = char(0x80 | ((u >> 6) & 0x3F));
            bytes[2] = char(0x80 | (u & 0x3F));
            n = 3;
        }
        Keep(keep, bytes, n);
    }

    // Reads a string into FText (when kept).
    void ReadString(bool keep)
    {
        // Every token shares FText, so a member name has to be looked up before its value is read.
        FText.clear();
        if (Peek() != '"')
            Fail(QStringLiteral("oczekiwano tekstu."));
        ++FPos;
        for (;;) {
            if (FPos >= FLen && !Refill())
                Fail(QStringLiteral("nieoczekiwany koniec danych."));
            // The plain run up to the next quote or backslash in the buffer.
            const char* start = FBuffer.data() + FPos;
            const char* end = FBuffer.data() + FLen;
            const char* p = start;
            while (p < end && *p != '"' && *p != '\\')
                ++p;
            Keep(keep, start, size_t(p - start));
            FPos += p - start;
            // The run met the end of the buffer, not of the string. The next turn refills and
            // continues; the piece before it is already copied to FText.
            if (p == end)
                continue;
            ++FPos;
            if (*p == '"')
                return;
            // Next may refill here, so an escape split between two blocks is read correctly, but p
            // and start must not be used after it.
            const int e = Next();
            switch (e) {
            case '"': Keep(keep, "\"", 1); break;
            case '\\': Keep(keep, "\\", 1); break;
            case '/': Keep(keep, "/", 1); break;
            case 'b': Keep(keep, "\b", 1); break;
            case 'f': Keep(keep, "\f", 1); break;
            case 'n': Keep(keep, "\n", 1); break;
            case 'r': Keep(keep, "\r", 1); break;
            case 't': Keep(keep, "\t", 1); break;
            case 'u': {
                unsigned u = 0;
                for (int i = 0; i < 4; ++i) {
                    const int h = Next();
                    int v = -1;
                    if (h >= '0' && h <= '9')
                        v = h - '0';
                    else if (h >= 'a' && h <= 'f')
                        v = h - 'a' + 10;
                    else if (h >= 'A' && h <= 'F')
                        v = h - 'A' + 10;
                    if (v < 0)
                        Fail(QStringLiteral("nieprawidłowy znak \\u w tekście."));
                    // Each digit shifts the earlier ones by four bits: 0105 goes through 0, 0x1,
                    // 0x10 and 0x105.
                    u = (u << 4) | unsigned(v);
                }
                KeepCodeUnit(keep, u);
                break;
            }
            default: Fail(QStringLiteral("nieprawidłowa sekwencja w tekście."));
            }
        }
    }

    // Takes numbers, true, false and null as one run of characters without checking their form;
    // whoever receives the text judges it.
    void ReadBareValue(bool keep)
    {
        FText.clear();
        // Counted apart from FText, which stays empty for a skipped value and could not tell it
        // from a missing one.
        size_t length = 0;
        for (int c = PeekOrEnd(); c == '+' || c == '-' || c == '.' || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z')
             || (c >= 'a' && c <= 'z');
             c = PeekOrEnd()) {
            const char ch = char(c);
            Keep(keep, &ch, 1);
            ++FPos;
            ++length;
        }
        if (length == 0)
            Fail(QStringLiteral("oczekiwano wartości."));
    }

    // Names the contexts for which Deliver has a receiver; the text of other values is read and
    // checked but not copied.
    static bool Keeps(TContext ctx) { return ctx != ctxIgnore && ctx != ctxRoot && ctx != ctxHeader; }

    QString TextValue() const { return QString::fromUtf8(FText.data(), qsizetype(FText.size())); }

    // Called once per scalar while FText still holds it. A header member that occurs twice keeps
    // its last value, while hashes and masks are added one after another.
    void Deliver(TContext ctx)
    {
        switch (ctx) {
        case ctxActive: FBuilder->AddHash(wssActive, FText.data(), FText.size()); break;
        case ctxExempt: FBuilder->AddHash(wssExempt, FText.data(), FText.size()); break;
        case ctxMasks: FBuilder->AddMask(TextValue()); break;
        case ctxHeaderDate: FHeaderDate = TextValue(); break;
        case ctxHeaderTransformations: FHeaderTransformations = TextValue(); break;
        case ctxHeaderSchema: FHeaderSchema = TextValue(); break;
        default: break;
        }
    }

    // Names count only at their own level: "maski" in the root opens the mask list, but inside
    // "naglowek" it gives ctxIgnore.
    TContext MemberContext(TContext ctx) const
    {
        const std::string_view key(FText.data(), FText.size());
        if (ctx == ctxRoot) {
            if (key == "naglowek")
                return ctxHeader;
            if (key == "skrotyPodatnikowCzynnych")
                return ctxActive;
            if (key == "skrotyPodatnikowZwolnionych")
                return ctxExempt;
            if (key == "maski")
                return ctxMasks;
        } else if (ctx == ctxHeader) {
            if (key == "dataGenerowaniaDanych")
                return ctxHeaderDate;
            if (key == "liczbaTransformacji")
                return ctxHeaderTransformations;
            if (key == "schemat")
                return ctxHeaderSchema;
        }
        return ctxIgnore;
    }

    // The root has depth 0, a list in it 1 and a hash in that list 2. Ignored values take the same
    // path, so they too must be well formed and within the depth limit.
    void ParseValue(TContext ctx, int depth)
    {
        if (depth > kMaxDepth)
            Fail(QStringLiteral("zbyt głębokie zagnieżdżenie danych."));
        SkipWhitespace();
        const int c = Peek();
        if (c == '{')
            ParseObject(ctx, depth);
        else if (c == '[')
            ParseArray(ctx, depth);
        else {
            if (c == '"')
                ReadString(Keeps(ctx));
            else
                ReadBareValue(Keeps(ctx));
            Deliver(ctx);
        }
    }

    void ParseObject(TContext ctx, int depth)
    {
        // ParseValue only looked at the brace, so it is taken here.
        ++FPos;
        SkipWhitespace();
        if (Peek() == '}') {
            ++FPos;
            return;
        }
        for (;;) {
            SkipWhitespace();
            ReadString(ctx == ctxRoot || ctx == ctxHeader);
            // Below any other context no name is looked up, so an object placed inside a hash list
            // is skipped with all its members.
            const TContext member = (ctx == ctxRoot || ctx == ctxHeader) ? MemberContext(ctx) : ctxIgnore;
            SkipWhitespace();
            if (Next() != ':') {
                --FPos;
                Fail(Format("oczekiwano znaku \"%s\".", QStringLiteral(":")));
            }
            ParseValue(member, depth + 1);
            SkipWhitespace();
            const int c = Next();
            // The next turn demands a quote, so a comma right before the closing brace is refused.
            if (c == ',')
                continue;
            if (c == '}')
                return;
            --FPos;
            Fail(QStringLiteral("oczekiwano przecinka lub końca obiektu."));
        }
    }

    // Passes its context on unchanged. After a comma a value must follow: in "[1,]" ReadBareValue
    // finds no character at the bracket and fails.
    void ParseArray(TContext ctx, int depth)
    {
        ++FPos;
        SkipWhitespace();
        if (Peek() == ']') {
            ++FPos;
            return;
        }
        for (;;) {
            ParseValue(ctx, depth + 1);
            SkipWhitespace();
            const int c = Next();
            if (c == ',')
                continue;
            if (c == ']')
                return;
            --FPos;
            Fail(QStringLiteral("oczekiwano przecinka lub końca tablicy."));
        }
    }

    // The stream and the builder belong to the caller of Parse and have to outlive the call.
    TStream* FStream;
    TWhiteListStoreBuilder* FBuilder;
    TWhiteListReadProgress FProgress;
    std::unique_ptr<EVP_MD_CTX, TMdCtxFree> FSha;
    std::vector<char> FBuffer;
    qint64 FPos = 0;
    qint64 FLen = 0;
    // Counts the whole current buffer as read, including the part not yet parsed.
    qint64 FTotal = 0;
    std::vector<char> FText;
    QString FHeaderDate;
    QString FHeaderTransformations;
    QString FHeaderSchema;
};

} // namespace

QString TWhiteListFlatFileParser::Parse(TStream* stream, TWhiteListStoreBuilder* builder,
                                        const TWhiteListReadProgress& progress)
{
    if (!stream || !builder)
        throw EArgumentNilError(
            QStringLiteral("Odczyt pliku płaskiego wymaga strumienia i budowniczego pliku danych."));
    TParser parser(stream, builder, progress);
    return parser.Run();
}

// Takes the text up to the first blank, line break or asterisk, so the file name after the digest
// is dropped. A text that begins with an asterisk gives an empty result.
QString TWhiteListFlatFile::ParseChecksum(const QString& text)
{
    const QString trimmed = text.trimmed();
    qsizetype end = 0;
    while (end < trimmed.size()) {
        const QChar c = trimmed[end];
        if (c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'*')
            break;
        ++end;
    }
    const QString token = trimmed.left(end).toLower();
    return IsValidWhiteListHash(token) ? token : QString();
}

TWhiteListFileInfo TWhiteListFlatFile::ProcessArchive(const QString& archiveFileName, const QString& storeFileName,
                                                      const QDate& expectedDay, const TWhiteListProgressProc& progress)
{
    // Only the opening is inside this try, so its message can name the file; errors while reading
    // are worded by ProcessArchiveStream.
    std::unique_ptr<TFileReadStream> file;
    try {
        file = std::make_unique<TFileReadStream>(archiveFileName);
    } catch (const EStreamError& e) {
        throw EWhiteListError(
            Format("Nie można otworzyć archiwum pliku płaskiego %s: %s", archiveFileName, e.Message()));
    }
    return ProcessArchiveStream(*file, storeFileName, expectedDay, progress);
}

TWhiteListFileInfo TWhiteListFlatFile::ProcessArchiveStream(TStream& archive, const QString& storeFileName,
                                                            const QDate& expectedDay,
                                                            const TWhiteListProgressProc& progress)
{
    TWhiteListStoreBuilder builder;
    // The JSON and its checksum may come in either order, so both digests wait here and are
    // compared after extraction.
    QString computed;
    QString expected;
    bool parsed = false;
    bool checksumRead = false;
    try {
        TSevenZipReader reader(&archive);
        int jsonIndex = -1;
        qint64 jsonSize = 0;
        // The JSON is chosen before extraction because progress needs its size as the total. A
        // name ending in ".json.sha512sum" does not end in ".json", so the checksum is not taken
        // for it.
        for (const TSevenZipEntry& entry : reader.Entries())
            if (entry.HasStream && entry.FileName().toLower().endsWith(QStringLiteral(".json"))) {
                jsonIndex = entry.Index;
                jsonSize = entry.Size;
                break;
            }
        if (jsonIndex < 0)
            throw EWhiteListError(QStringLiteral("Archiwum nie zawiera pliku płaskiego (*.json)."));
        const TWhiteListReadProgress readProgress = [&](qint64 done) {
            if (!progress)
                return false;
            // Starts as false, so a callback that leaves the flag alone lets the reading go on.
            bool cancel = false;
            progress(TWhiteListProgress{wlsExtract, done, jsonSize}, cancel);
            return cancel;
        };
        reader.Extract([&](const TSevenZipEntry& entry, TStream& data) {
            if (entry.Index == jsonIndex) {
                computed = TWhiteListFlatFileParser::Parse(&data, &builder, readProgress);
                parsed = true;
            } else if (entry.FileName().toLower().endsWith(QStringLiteral(".json.sha512sum")) && entry.Size < 4096) {
                // The size is bounded before memory is reserved for it; a text of 4096 bytes or
                // more is passed over and later reported as a missing checksum.
                QByteArray bytes(entry.Size, Qt::Uninitialized);
                data.ReadExact(bytes.data(), entry.Size);
                expected = ParseChecksum(QString::fromLatin1(bytes));
                checksumRead = true;
            }
        });
    } catch (const ESevenZipError& e) {
        throw EWhiteListError(QStringLiteral("Archiwum pliku płaskiego jest uszkodzone: ") + e.Message());
    } catch (const EStreamError& e) {
        throw EWhiteListError(QStringLiteral("Nie można odczytać archiwum pliku płaskiego: ") + e.Message());
    }
    if (!parsed)
        throw EWhiteListError(QStringLiteral("Archiwum nie zawiera pliku płaskiego (*.json)."));
    if (!checksumRead || expected.isEmpty())
        throw EWhiteListError(QStringLiteral("Archiwum nie zawiera sumy kontrolnej pliku płaskiego (*.sha512sum)."));
    if (computed.compare(expected, Qt::CaseInsensitive) != 0)
        throw EWhiteListError(QStringLiteral(
            "Suma kontrolna SHA-512 pliku płaskiego jest niezgodna z plikiem .sha512sum - plik jest uszkodzony."));
    // Compared after the digest, so a damaged file is reported as damaged and not as one of
    // another day.
    if (expectedDay.isValid() && builder.FileDate() != expectedDay)
        throw EWhiteListError(Format("Plik płaski zawiera dane z dnia %s zamiast %s.", IsoDate(builder.FileDate()),
                                     IsoDate(expectedDay)));
    // The last chance to cancel, as SaveToFile gets no callback.
    if (progress) {
        bool cancel = false;
        progress(TWhiteListProgress{wlsSave, 0, 0}, cancel);
        if (cancel)
            throw EWhiteListCancelled(QStringLiteral("Pobieranie wykazu przerwane."));
    }
    return builder.SaveToFile(storeFileName);
}

} // namespace vendaro
