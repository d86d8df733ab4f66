/*
 * Checks a white-list data file from both ends: a builder collects a header, hashes and masks and
 * saves them, then a store opens the result and is asked for what went in. One test pins the size,
 * counts and lookups of a good file. The other gives malformed entries to the builder and altered
 * copies of a good file to the store, and compares most refusals with the full Polish message, so
 * a change of wording fails here too.
 */
#include "WhiteListTestSupport.h"
#include "masterdata/whitelist/WhiteListStore.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <gtest/gtest.h>

using namespace vendaro;
using namespace vendaro::test;

namespace {

QString S(const char* text) { return QString::fromUtf8(text); }

// Hashes the decimal text of the number, so a test can make the same key again for a lookup, or a
// key it never stored.
QString HashOf(int i) { return Sha512Hex(QByteArray::number(i)); }

// An empty result means the file opened. Callers compare with a full message, so a damaged file
// that is accepted fails the test.
QString StoreError(const QString& file)
{
    try {
        TWhiteListStore store(file);
    } catch (const EWhiteListError& e) {
        return e.Message();
    }
    return {};
}

} // namespace

TEST(WhiteListStore, WritesTheExactLayoutAndFindsEveryHash)
{
    TTempDir dir;
    TWhiteListStoreBuilder builder;
    builder.SetHeader(QDate(2024, 1, 2), 5000);
    // Every tenth hash is exempt: 100 of 1000, leaving 900 active. The key repeated in capitals
    // below adds nothing to the 900, while hash 2 raises the exempt count to 101.
    for (int i = 0; i < 1000; ++i)
        builder.AddHash(i % 10 == 0 ? wssExempt : wssActive, HashOf(i));
    builder.AddHash(wssActive, HashOf(1).toUpper()); // the same key in capitals
    builder.AddHash(wssExempt, HashOf(2));           // also active: found there
    const QStringList masks{S("12105010121234YYYYXXXXXXXX"), S("12105010121234YYYYXXXXXXXX"),
                            S("00114020040000YYYYYYYYXXXX"), S("12105010129999YYYYXXXXXXXX")};
    for (const QString& m : masks)
        builder.AddMask(m);
    builder.SetSourceHash(HashOf(-1).toUpper());
    // The test does not create the folder "sub", so saving has to.
    const QString file = dir.File(S("sub/20240102.hlvwl"));
    const TWhiteListFileInfo info = builder.SaveToFile(file);
    EXPECT_EQ(info.ActiveCount, 900);
    EXPECT_EQ(info.ExemptCount, 101);
    EXPECT_EQ(info.MaskCount, 3);
    EXPECT_EQ(info.SourceHash, HashOf(-1));
    // 160 fixed bytes, 16 for each hash and 26 for each distinct mask: 160 + 16016 + 78 = 16254.
    // Sixteen bytes hold 32 of the 128 hexadecimal digits.
    EXPECT_EQ(QFileInfo(file).size(), 160 + 16 * (900 + 101) + 26 * 3);
    EXPECT_TRUE(QDir(dir.File(S("sub"))).entryList({S("*.tmp")}, QDir::Files).isEmpty());

    TWhiteListStore store(file);
    EXPECT_EQ(store.FileDate(), QDate(2024, 1, 2));
    EXPECT_EQ(store.Transformations(), 5000);
    EXPECT_EQ(store.SourceHash(), HashOf(-1));
    for (int i = 0; i < 1000; ++i) {
        TWhiteListSection section;
        ASSERT_TRUE(store.Find(HashOf(i), section)) << i;
        // Hash 2 is in both sections and must be reported as active.
        EXPECT_EQ(section, i % 10 == 0 || i == 2 ? (i == 2 ? wssActive : wssExempt) : wssActive) << i;
    }
    for (int i = 1000; i < 2000; ++i) {
        // Starts as exempt so that the reset to active on a miss is visible.
        TWhiteListSection section = wssExempt;
        EXPECT_FALSE(store.Find(HashOf(i), section));
        EXPECT_EQ(section, wssActive);
    }
    // Only the first 32 digits count.
    EXPECT_TRUE(store.Contains(wssActive, HashOf(1).left(32) + QString(96, u'0')));
    EXPECT_FALSE(store.Contains(wssActive, HashOf(1).left(31)));
    // The bank number is characters 3 to 10 of a mask. The third mask has 11402004 there and must
    // stay out.
    EXPECT_EQ(store.MasksForBank(S("10501012")),
              QStringList({S("12105010121234YYYYXXXXXXXX"), S("12105010129999YYYYXXXXXXXX")}));
    EXPECT_TRUE(store.MasksForBank(S("99999999")).isEmpty());
}

TEST(WhiteListStore, RefusesBadInputAndDamagedFiles)
{
    TWhiteListStoreBuilder builder;
    const struct {
        QString Hash;
        const char* Error;
    } hashes[] = {
        {HashOf(1).left(127), "Nieprawidłowy skrót w pliku płaskim: \"%1\"."},
        {HashOf(1) + u'0', "Nieprawidłowy skrót w pliku płaskim: \"%1\"."},
        {HashOf(1).left(127) + u'x', "Nieprawidłowy skrót w pliku płaskim: \"%1\"."},
    };
    // One digit short, one digit long, and the right length with a character that is not
    // hexadecimal.
    for (const auto& c : hashes) {
        try {
            builder.AddHash(wssActive, c.Hash);
            ADD_FAILURE() << c.Hash.toStdString();
        } catch (const EWhiteListError& e) {
            EXPECT_EQ(e.Message(), S(c.Error).arg(c.Hash));
        }
    }
    for (const char* mask : {"12105010121234YYYYXXXXXXXZ", "121050101X1234YYYYXXXXXXXX"})
        EXPECT_THROW(builder.AddMask(S(mask)), EWhiteListError);
    try {
        TTempDir dir;
        builder.SaveToFile(dir.File(S("x.hlvwl")));
        FAIL();
    } catch (const EWhiteListError& e) {
        EXPECT_EQ(e.Message(), S("Brak nagłówka pliku płaskiego (data generowania danych)."));
    }

    TTempDir dir;
    TWhiteListStoreBuilder good;
    good.SetHeader(QDate(2024, 1, 2), 1);
    good.AddHash(wssActive, HashOf(1));
    const QString file = dir.File(S("20240102.hlvwl"));
    good.SaveToFile(file);
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    f.close();
    // The file is closed when the lambda returns, so the data is written before StoreError reads
    // it. The returned path is the one the message must quote.
    const auto write = [&](const QString& name, const QByteArray& data) {
        QFile out(dir.File(name));
        EXPECT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(data);
        return out.fileName();
    };
    QByteArray version2 = bytes;
    // The length stays right, so the refusal comes from the header bytes and not from the size
    // check.
    version2[8] = 2;
    QByteArray magic = bytes;
    magic[0] = 'X';
    const QString cut = write(S("cut.hlvwl"), bytes.left(bytes.size() - 1));
    EXPECT_EQ(StoreError(cut), S("Plik danych białej listy %1 jest uszkodzony (nieprawidłowy rozmiar).").arg(cut));
    const QString v2 = write(S("v2.hlvwl"), version2);
    EXPECT_EQ(StoreError(v2), S("Plik %1 nie jest plikiem danych białej listy lub jest uszkodzony.").arg(v2));
    const QString other = write(S("other.hlvwl"), magic);
    EXPECT_EQ(StoreError(other), S("Plik %1 nie jest plikiem danych białej listy lub jest uszkodzony.").arg(other));

    EXPECT_EQ(TWhiteListStore::DateFromFileName(S("/a/b/20240102.HLVWL")), QDate(2024, 1, 2));
    EXPECT_FALSE(TWhiteListStore::DateFromFileName(S("20240230.hlvwl")).isValid());
    EXPECT_FALSE(TWhiteListStore::DateFromFileName(S("20240102.7z")).isValid());
    EXPECT_EQ(TWhiteListStore::FileNameFor(QDate(2024, 1, 2)), S("20240102.hlvwl"));
}
