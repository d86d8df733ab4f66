/*
 * These tests run the LZMA and LZMA2 decoder over stored streams and compare the output, or the
 * exact error text, with what is expected. DecodeAll builds a decoder over a memory stream and
 * drains it in reads of a chosen length, so errors from the constructor and from reading surface
 * in the same place. ErrorOf turns the decoder's own exception into its message. The tests go from
 * intact streams through refused input and dictionary memory to random damage.
 */
#include "WhiteListTestSupport.h"
#include "masterdata/whitelist/LzmaDecoder.h"

#include <gtest/gtest.h>

#include <random>

using namespace vendaro;
using namespace vendaro::test;

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

// A size of -1 means the unpacked length is unknown and the stream itself must say where it ends.
// The cap is tested after each append, so the result can exceed it by up to one chunk; it keeps a
// damaged stream from producing output without end.
QByteArray DecodeAll(const QByteArray& packed, TLzmaMethod method, const QByteArray& props, qint64 size,
                     qint64 chunk = 1 << 20, qint64 cap = 1 << 24)
{
    TMemoryStream source(packed);
    TLzmaDecoderStream decoder(&source, method, props, size);
    QByteArray out;
    QByteArray buffer(int(chunk), '\0');
    for (;;) {
        const qint64 n = decoder.Read(buffer.data(), chunk);
        if (n <= 0)
            break;
        out.append(buffer.constData(), n);
        if (out.size() > cap)
            break;
    }
    return out;
}

// Catches ELzmaError alone. An exception of another type passes through and fails the calling
// test, which is how a wrong error type is noticed.
QString ErrorOf(const std::function<void()>& run)
{
    try {
        run();
    } catch (const ELzmaError& e) {
        return e.Message();
    }
    return {};
}

// The raw streams of xz: LZMA2 needs its dictionary byte, .lzma carries its 5
// property bytes and a size (unknown here) in a 13-byte header.
struct TStreamCase {
    const char* Packed;
    const char* Original;
    TLzmaMethod Method;
    QByteArray Props;
    int HeaderBytes;
};

// The LZMA2 property byte encodes the dictionary size: 16 stands for 1 MiB and 10 for 128 KiB.
std::vector<TStreamCase> StreamCases()
{
    return {
        {"text.lzma2raw", "text.txt", lmLzma2, QByteArray(1, char(16)), 0},
        {"random.lzma2raw", "random.bin", lmLzma2, QByteArray(1, char(10)), 0},
        {"text.lzma", "text.txt", lmLzma, QByteArray(), 13},
    };
}

} // namespace

TEST(LzmaDecoder, DecodesXzStreamsInOneReadAndInSingleBytes)
{
    for (const TStreamCase& c : StreamCases()) {
        SCOPED_TRACE(c.Packed);
        const QByteArray file = WhiteListFixture(S(c.Packed));
        const QByteArray original = WhiteListFixture(S(c.Original));
        ASSERT_FALSE(file.isEmpty());
        const QByteArray props = c.HeaderBytes ? file.left(5) : c.Props;
        const QByteArray packed = file.mid(c.HeaderBytes);
        // Each stream is decoded with and without a known size. Reads of 1 and 777 bytes make the
        // decoder pause at arbitrary points, also inside a match, and resume without losing state.
        for (qint64 size : {qint64(-1), qint64(original.size())}) {
            EXPECT_EQ(DecodeAll(packed, c.Method, props, size), original);
            EXPECT_EQ(DecodeAll(packed, c.Method, props, size, 1), original);
            EXPECT_EQ(DecodeAll(packed, c.Method, props, size, 777), original);
        }
    }
}

TEST(LzmaDecoder, KnownSizeStopsBeforeTheEndMarkerAndAShortStreamIsIncomplete)
{
    const QByteArray file = WhiteListFixture(S("text.lzma"));
    const QByteArray original = WhiteListFixture(S("text.txt"));
    // Stops at the size: the end marker and anything after it stay unread.
    EXPECT_EQ(DecodeAll(file.mid(13) + QByteArray(100, 'x'), lmLzma, file.left(5), original.size() - 10),
              original.left(original.size() - 10));
    // One byte more than the stream holds: its end marker arrives before the promised size is
    // reached, which must be an error and not a short result.
    EXPECT_EQ(ErrorOf([&] { DecodeAll(file.mid(13), lmLzma, file.left(5), original.size() + 1); }),
              S("Dane spakowane są niekompletne (koniec strumienia przed końcem danych)."));
}

TEST(LzmaDecoder, RefusesBadPropertiesAndChunks)
{
    const QByteArray lzma2 = WhiteListFixture(S("text.lzma2raw"));
    const QByteArray lzma = WhiteListFixture(S("text.lzma"));
    QByteArray noReset = lzma2;
    // The next step is meaningful only if the fixture opens with this control byte, so a replaced
    // fixture stops the test here.
    ASSERT_EQ(uint8_t(noReset[0]), 0xE0); // first chunk: LZMA, dictionary reset, properties
    // 0xC0 still brings new properties but no longer resets the dictionary, which the first LZMA2
    // chunk must do.
    noReset[0] = char(0xC0);
    struct TCase {
        const char* Name;
        QByteArray Packed;
        TLzmaMethod Method;
        QByteArray Props;
        qint64 Size;
        const char* Error;
    };
    // Lengths are passed explicitly because the byte strings contain zeros. Several rows sit just
    // past a limit: 41 follows the highest dictionary code, 40, and 225 follows the highest
    // lc/lp/pb byte, 9 * 5 * 5 - 1 = 224. The last row fails because the first range coder byte
    // must be 0.
    const std::vector<TCase> cases{
        {"no LZMA2 property", lzma2, lmLzma2, QByteArray(), -1,
         "Nieprawidłowe właściwości kompresji LZMA2 (oczekiwano 1 bajtu)."},
        {"LZMA2 dictionary 41", lzma2, lmLzma2, QByteArray(1, char(41)), -1, "Nieprawidłowy rozmiar słownika LZMA2."},
        {"dictionary 40 without a size", lzma2, lmLzma2, QByteArray(1, char(40)), -1,
         "Za duży słownik kompresji - archiwum nie jest obsługiwane."},
        {"short LZMA properties", lzma.mid(13), lmLzma, lzma.left(4), -1,
         "Nieprawidłowe właściwości kompresji LZMA (oczekiwano 5 bajtów)."},
        {"lc/lp/pb 225", lzma.mid(13), lmLzma, QByteArray("\xE1\x00\x00\x01\x00", 5), -1,
         "Nieprawidłowe właściwości kompresji LZMA (lc/lp/pb)."},
        {"uncompressed chunk 0x02 first", QByteArray("\x02\x00\x00" "A\x00", 5), lmLzma2, QByteArray(1, char(16)), -1,
         "Uszkodzone dane spakowane (LZMA)."},
        {"LZMA chunk without a dictionary reset", noReset, lmLzma2, QByteArray(1, char(16)), -1,
         "Uszkodzone dane spakowane (LZMA)."},
        {"control byte 0x03", QByteArray("\x03\x00", 2), lmLzma2, QByteArray(1, char(16)), -1,
         "Uszkodzone dane spakowane (LZMA)."},
        {"cut stream", lzma2.left(lzma2.size() / 2), lmLzma2, QByteArray(1, char(16)), -1,
         "Dane spakowane są niekompletne (nieoczekiwany koniec archiwum)."},
        {"cut LZMA stream", lzma.mid(13, 3), lmLzma, lzma.left(5), -1,
         "Dane spakowane są niekompletne (nieoczekiwany koniec archiwum)."},
        {"range coder start", QByteArray("\x01\x00\x00\x00\x00", 5), lmLzma, lzma.left(5), -1,
         "Uszkodzone dane spakowane (LZMA)."},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(ErrorOf([&] { DecodeAll(c.Packed, c.Method, c.Props, c.Size); }), S(c.Error));
    }
}

TEST(LzmaDecoder, DictionaryFollowsTheDataNotTheDeclaredSize)
{
    // Codes below 40 give (2 or 3) << (code / 2 + 11), with 3 for odd codes: 17 gives 3 << 19, or
    // 1.5 MiB. Code 40 is the special case of 4 GiB minus 1.
    EXPECT_EQ(TLzmaDecoderStream::Lzma2DictionarySize(0), 4096u);
    EXPECT_EQ(TLzmaDecoderStream::Lzma2DictionarySize(16), 1u << 20);
    EXPECT_EQ(TLzmaDecoderStream::Lzma2DictionarySize(17), 3u << 19);
    EXPECT_EQ(TLzmaDecoderStream::Lzma2DictionarySize(40), 0xFFFFFFFFu);

    const QByteArray lzma2 = WhiteListFixture(S("text.lzma2raw"));
    TMemoryStream source(lzma2);
    // 4 GiB declared, 100 bytes known: the buffer is the 4 KiB minimum.
    TLzmaDecoderStream small(&source, lmLzma2, QByteArray(1, char(40)), 100);
    EXPECT_EQ(small.DictionaryCapacity(), 4096u);

    // A declared dictionary of 1 byte still gets 4 KiB.
    const QByteArray lzma = WhiteListFixture(S("text.lzma"));
    TMemoryStream lzmaSource(lzma.mid(13));
    // After the lc/lp/pb byte, the dictionary size follows as four little-endian bytes, here 1.
    TLzmaDecoderStream tiny(&lzmaSource, lmLzma, QByteArray("\x5D\x01\x00\x00\x00", 5), -1);
    EXPECT_EQ(tiny.DictionaryCapacity(), 4096u);

    // 2 GiB declared with no size: the buffer starts small and grows with the data.
    TMemoryStream bigSource(lzma.mid(13));
    TLzmaDecoderStream big(&bigSource, lmLzma, QByteArray("\x5D\x00\x00\x00\x7F", 5), -1);
    EXPECT_LE(big.DictionaryCapacity(), 65536u);
    QByteArray out(200000, '\0');
    // A single Read has to deliver the whole text, since the result is compared without a loop.
    const qint64 n = big.Read(out.data(), out.size());
    EXPECT_EQ(out.left(n), WhiteListFixture(S("text.txt")));
    EXPECT_LE(big.DictionaryCapacity(), 131072u);
}

TEST(LzmaDecoder, IsReadOnlyAndForwardOnly)
{
    const QByteArray lzma2 = WhiteListFixture(S("text.lzma2raw"));
    TMemoryStream source(lzma2);
    TLzmaDecoderStream decoder(&source, lmLzma2, QByteArray(1, char(16)), -1);
    char b[10];
    EXPECT_EQ(decoder.Read(b, 10), 10);
    // Asking for the position and seeking to the current one are allowed; neither moves the
    // stream. Going back to 0 is refused because decoded data is not replayed.
    EXPECT_EQ(decoder.Seek(0, soCurrent), 10);
    EXPECT_EQ(decoder.Seek(10, soBeginning), 10);
    EXPECT_EQ(ErrorOf([&] { decoder.Seek(0, soBeginning); }),
              S("Strumień rozpakowywany obsługuje tylko odczyt sekwencyjny."));
    EXPECT_EQ(ErrorOf([&] { decoder.Write(b, 1); }), S("Strumień rozpakowywany jest tylko do odczytu."));
    EXPECT_THROW(TLzmaDecoderStream(nullptr, lmLzma2, QByteArray(1, char(16)), -1), EArgumentNilError);
}

// Damaged streams (flipped bits, cuts, inserted bytes) end with the decoder's
// own error or with some output, never with anything else.
TEST(LzmaDecoder, MutatedStreamsFailCleanly)
{
    // A fixed seed repeats the same damage on each run, so a failure can be reproduced.
    std::mt19937 random(20240102);
    int failures = 0;
    for (const TStreamCase& c : StreamCases()) {
        const QByteArray file = WhiteListFixture(S(c.Packed));
        const QByteArray props = c.HeaderBytes ? file.left(5) : c.Props;
        const QByteArray packed = file.mid(c.HeaderBytes);
        const qint64 size = WhiteListFixture(S(c.Original)).size();
        for (int round = 0; round < 300; ++round) {
            QByteArray m = packed;
            const int kind = int(random() % 3);
            const int at = int(random() % uint32_t(m.size()));
            if (kind == 0)
                m[at] = char(m[at] ^ (1 << (random() % 8)));
            else if (kind == 1)
                m.truncate(at);
            else
                m.insert(at, char(random() % 256));
            try {
                // Odd rounds pass the original size and even rounds pass -1, so both ways of
                // ending a stream meet damaged data.
                DecodeAll(m, c.Method, props, round % 2 ? size : -1, 4096, 4 << 20);
            } catch (const ELzmaError&) {
                ++failures;
            }
        }
    }
    // Of 900 rounds more than 100 must raise an error. Not all have to, since damage may also just
    // change the output.
    EXPECT_GT(failures, 100);
}
