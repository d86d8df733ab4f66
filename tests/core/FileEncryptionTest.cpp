/*
 * Checks an encrypted container and the secret behind it. A container starts with a magic, a
 * version and an iteration count, followed by salt, nonce, tag and ciphertext; Decrypt checks the
 * leading fields first, and damage after them shows up as a tag mismatch. Encrypt and Decrypt take
 * the secret from the caller or, without one, from an installation file named by an environment
 * variable and created on first use. The tests compare exact messages, so a changed text or a
 * changed order of checks fails here.
 */
#include "core/FileEncryption.h"
#include "platform/InstallationSecret.h"
#include "support/ScopedEnv.h"
#include "support/TestSupport.h"

#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace vendaro;
using vendaro::test::TScopedEnv;
using vendaro::test::TTempDir;

namespace {

const QString NotEncrypted = QStringLiteral("Dane nie są zaszyfrowane lub mają nieprawidłowy format.");
const QString BadHeader = QStringLiteral("Nieprawidłowy nagłówek danych zaszyfrowanych.");
// One message covers damage, alteration and a wrong key, because a failed tag cannot tell which of
// them happened.
const QString TagMismatch = QStringLiteral(
    "Nie można odszyfrować danych: plik jest uszkodzony, został zmodyfikowany lub klucz jest nieprawidłowy.");

// Returns the message of a failed decryption, or a marker text when it succeeds, so a missing
// error reads clearly in the test output. Another exception type is not caught here and fails the
// test.
QString DecryptError(const QByteArray& data, const QByteArray& secret)
{
    try {
        TFileEncryption::Decrypt(data, secret);
    } catch (const EFileEncryption& e) {
        return e.Message();
    }
    return QStringLiteral("(odszyfrowano)");
}

// The same for any action, but it catches the wider Exception, since errors about arguments or the
// secret file need not be EFileEncryption.
template <typename TAction>
QString ErrorOf(TAction action)
{
    try {
        action();
    } catch (const Exception& e) {
        return e.Message();
    }
    return QStringLiteral("(bez błędu)");
}

// Writes the lowest byte first, as the container stores its iteration count: 100000 is 0x000186A0
// and becomes A0 86 01 00.
void SetUInt32LE(QByteArray& a, int offset, quint32 v)
{
    for (int i = 0; i < 4; ++i)
        a[offset + i] = char((v >> (8 * i)) & 0xff);
}

TEST(FileEncryptionTest, Pbkdf2MatchesTheRfc7914Vectors)
{
    // 64 bytes are two SHA-256 blocks, so the second half of the result also checks the block
    // counter of the derivation.
    EXPECT_EQ(TFileEncryption::Pbkdf2Sha256("passwd", "salt", 1, 64).toHex(),
              QByteArray("55ac046e56e3089fec1691c22544b605f94185216dde0465e68b9d57c20dacbc"
                         "49ca9cccf179b645991664b39d77ef317c71b845b1e30bd509112041d3a19783"));
    EXPECT_EQ(TFileEncryption::Pbkdf2Sha256("Password", "NaCl", 80000, 64).toHex(),
              QByteArray("4ddcd8f60b98be21830cee5ef22701f9641a4418d04c0414aeff08876b34ab56"
                         "a1d425a1225833549adb841b51c9b3176a272bdebba1d078478f62b397f33c8d"));
    // An empty salt is accepted, unlike an empty secret.
    EXPECT_EQ(TFileEncryption::Pbkdf2Sha256("passwd", QByteArray(), 1, 32).size(), 32);
}

TEST(FileEncryptionTest, Pbkdf2RefusesItsArgumentsInOrder)
{
    // Several arguments are wrong at once, and the message shows which is checked first: the
    // secret, then the iterations, then the length.
    EXPECT_EQ(ErrorOf([] { TFileEncryption::Pbkdf2Sha256(QByteArray(), "s", 0, 0); }),
              QStringLiteral("Sekret szyfrowania nie może być pusty."));
    EXPECT_EQ(ErrorOf([] { TFileEncryption::Pbkdf2Sha256("k", "s", 0, 0); }),
              QStringLiteral("Liczba iteracji PBKDF2 musi być większa od zera."));
    EXPECT_EQ(ErrorOf([] { TFileEncryption::Pbkdf2Sha256("k", "s", 1, 0); }),
              QStringLiteral("Długość klucza PBKDF2 musi być większa od zera."));
    EXPECT_EQ(ErrorOf([] { TFileEncryption::Pbkdf2Sha256("k", "s", 1, -1); }),
              QStringLiteral("Długość klucza PBKDF2 musi być większa od zera."));
}

TEST(FileEncryptionTest, RandomBytes)
{
    // A count of zero or less gives an empty array, not an error.
    EXPECT_TRUE(TFileEncryption::RandomBytes(0).isEmpty());
    EXPECT_TRUE(TFileEncryption::RandomBytes(-5).isEmpty());
    const QByteArray a = TFileEncryption::RandomBytes(32);
    EXPECT_EQ(a.size(), 32);
    // Two equal draws of 32 random bytes are too unlikely to make this check fail by chance.
    EXPECT_NE(a, TFileEncryption::RandomBytes(32));
}

TEST(FileEncryptionTest, WhatCountsAsAContainer)
{
    // 53 bytes is the size of a container with no ciphertext, so one byte less cannot be one. Only
    // the magic and the length are looked at, not the fields between.
    EXPECT_FALSE(TFileEncryption::IsEncrypted(QByteArray("HLVE") + QByteArray(48, 'x')));  // 52 bytes
    EXPECT_TRUE(TFileEncryption::IsEncrypted(QByteArray("HLVE") + QByteArray(49, 'x')));   // 53 bytes
    EXPECT_FALSE(TFileEncryption::IsEncrypted(QByteArray("HLVF") + QByteArray(49, 'x')));
    EXPECT_FALSE(TFileEncryption::IsEncrypted(QByteArray("[General]\r\nDefault=\r\n")));
    // 53 bytes with the magic are a container and then fail at the tag.
    QByteArray fake = QByteArray("HLVE") + QByteArray(49, '\0');
    // A valid version and the lowest accepted iteration count take the fake past the header
    // checks; otherwise it would fail there with another message.
    fake[4] = 1;
    SetUInt32LE(fake, 5, 100000);
    EXPECT_EQ(DecryptError(fake, "klucz"), TagMismatch);
}

TEST(FileEncryptionTest, RoundTripWithTheContainerLayout)
{
    const QByteArray plain = QStringLiteral("hasło: zażółć").toUtf8();
    const QByteArray a = TFileEncryption::Encrypt(plain, "sekret");
    const QByteArray b = TFileEncryption::Encrypt(plain, "sekret");
    EXPECT_NE(a, b);  // new salt and nonce each time
    // The fixed part takes 53 bytes: magic 0 to 3, version 4, iterations 5 to 8, salt and nonce 9
    // to 36, tag 37 to 52. The ciphertext follows and is as long as the plain data, with no
    // padding.
    EXPECT_EQ(a.size(), 53 + plain.size());
    EXPECT_EQ(a.left(5), QByteArray("HLVE\x01", 5));
    // 600000 is 0x000927C0. The explicit length is needed because the last byte is zero and would
    // otherwise end the string.
    EXPECT_EQ(a.mid(5, 4), QByteArray("\xC0\x27\x09\x00", 4));  // 600000, little-endian
    EXPECT_FALSE(a.contains(plain));
    EXPECT_EQ(TFileEncryption::Decrypt(a, "sekret"), plain);
    EXPECT_EQ(TFileEncryption::Decrypt(b, "sekret"), plain);
    EXPECT_EQ(DecryptError(a, "inny sekret"), TagMismatch);

    // Empty data is valid input: its container is exactly the smallest size IsEncrypted accepts.
    const QByteArray empty = TFileEncryption::Encrypt(QByteArray(), "sekret");
    EXPECT_EQ(empty.size(), 53);
    EXPECT_TRUE(TFileEncryption::IsEncrypted(empty));
    EXPECT_TRUE(TFileEncryption::Decrypt(empty, "sekret").isEmpty());
    EXPECT_EQ(ErrorOf([] { TFileEncryption::Encrypt("x", QByteArray()); }),
              QStringLiteral("Sekret szyfrowania nie może być pusty."));
}

TEST(FileEncryptionTest, EveryKindOfDamageHasItsMessage)
{
    const QByteArray good = TFileEncryption::Encrypt("tajne dane", "sekret");
    // Changes the lowest bit of one byte in a copy, so good stays intact for the other rows. On
    // the version byte this turns 1 into 0, the number quoted in the expected message.
    const auto flip = [&](int offset) {
        QByteArray d = good;
        d[offset] = char(d[offset] ^ 0x01);
        return d;
    };
    const auto withIterations = [&](quint32 n) {
        QByteArray d = good;
        SetUInt32LE(d, 5, n);
        return d;
    };
    // The counts 99999 and 10000001 are refused by the header check. 100000 passes it, but the key
    // derived with that count is not the one used to encrypt, so the tag fails. The offsets pick
    // bytes from different fields, the last one from the ciphertext.
    const struct {
        const char* What;
        QByteArray Data;
        QString Expected;
    } cases[] = {
        {"magia", flip(0), NotEncrypted},
        {"za krótki", good.left(52), NotEncrypted},
        {"wersja", flip(4), QStringLiteral("Nieobsługiwana wersja formatu szyfrowania: 0.")},
        {"iteracje poniżej zakresu", withIterations(99999), BadHeader},
        {"iteracje powyżej zakresu", withIterations(10000001), BadHeader},
        {"iteracje w zakresie", withIterations(100000), TagMismatch},
        {"sól", flip(9), TagMismatch},
        {"nonce", flip(36), TagMismatch},
        {"znacznik", flip(37), TagMismatch},
        {"szyfrogram", flip(int(good.size()) - 1), TagMismatch},
    };
    for (const auto& c : cases)
        EXPECT_EQ(DecryptError(c.Data, "sekret"), c.Expected) << c.What;
}

class DefaultSecretTest : public ::testing::Test {
protected:
    // Must stay declared before FSecret, whose initialiser builds the key path from it. The folder
    // "klucz" is not created here, so the first use has to make it.
    TTempDir FDir;
    TScopedEnv FSecret{InstallationSecretVariable, FDir.File(QStringLiteral("klucz/instalacja.key")).toUtf8()};
};

TEST_F(DefaultSecretTest, CreatedOnFirstUseAndKept)
{
    const QString path = FDir.File(QStringLiteral("klucz/instalacja.key"));
    EXPECT_EQ(InstallationSecretFileName(), path);
    // No secret is passed, so this call creates the installation file; the checks below depend on
    // it having run first.
    const QByteArray container = TFileEncryption::Encrypt("dane");
    ASSERT_TRUE(QFileInfo::exists(path));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);  // readable by its owner only
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    EXPECT_EQ(content.size(), 2 * 65);
    EXPECT_EQ(TFileEncryption::Decrypt(container), QByteArray("dane"));

    // Another computer sharing the file reads the same data; another secret does not.
    TTempDir copyDir;
    QFile::copy(path, copyDir.File(QStringLiteral("wspolny.key")));
    {
        // The variable is read again on each use: the same container opens through the copied file
        // in one process.
        TScopedEnv shared(InstallationSecretVariable, copyDir.File(QStringLiteral("wspolny.key")).toUtf8());
        EXPECT_EQ(TFileEncryption::Decrypt(container), QByteArray("dane"));
    }
    {
        // Nothing was copied to inny.key, so the secret used there is not the one behind the
        // container.
        TScopedEnv other(InstallationSecretVariable, copyDir.File(QStringLiteral("inny.key")).toUtf8());
        EXPECT_EQ(ErrorOf([&] { TFileEncryption::Decrypt(container); }), TagMismatch);
    }
    // The first readAll left the position at the end, so the file is opened again to compare it
    // from the start. Later uses must not have rewritten it, or older containers could no longer
    // be read.
    file.close();
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), content);
}

TEST_F(DefaultSecretTest, ADamagedOrUnreadableSecretFileIsReported)
{
    const QString path = FDir.File(QStringLiteral("klucz/instalacja.key"));
    QDir().mkpath(FDir.File(QStringLiteral("klucz")));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // Far shorter than a real key file. It must be reported and not replaced by a new secret,
    // which would make existing data unreadable.
    file.write("0011\n");
    file.close();
    EXPECT_EQ(ErrorOf([] { TFileEncryption::Encrypt("x"); }),
              QStringLiteral("Plik klucza instalacji \"%1\" jest uszkodzony.").arg(path));

    // A folder where the file should be.
    TScopedEnv folder(InstallationSecretVariable, FDir.Path().toUtf8());
    // The system's own reason follows the colon and varies, so only the start of the message is
    // compared.
    EXPECT_TRUE(ErrorOf([] { TFileEncryption::Encrypt("x"); })
                    .startsWith(QStringLiteral("Nie można odczytać pliku klucza instalacji \"%1\": ").arg(FDir.Path())));
    // A file where its folder should be.
    TScopedEnv blocked(InstallationSecretVariable, (path + QStringLiteral("/pod/plikiem.key")).toUtf8());
    // The path runs through the damaged key file as if it were a folder, so the folders for the
    // new key cannot be made.
    EXPECT_TRUE(ErrorOf([] { TFileEncryption::Encrypt("x"); })
                    .startsWith(QStringLiteral("Nie można utworzyć pliku klucza instalacji \"%1/pod/plikiem.key\": ").arg(path)));
    // Plain data fails on its format before any secret is needed.
    EXPECT_EQ(ErrorOf([] { TFileEncryption::Decrypt("jawny tekst"); }), NotEncrypted);
}

} // namespace
