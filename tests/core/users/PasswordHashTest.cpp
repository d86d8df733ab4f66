/*
 * Checks the text form of password hashes, the limits on its parts and the verdicts on stored
 * text: valid, matching, or due for an upgrade. Freshly made hashes go back through the parser and
 * the verifier, while malformed ones are put together by a helper that checks nothing. Derivation
 * is compared with fixed results, so a change that would stop stored hashes from matching shows up
 * here. The iteration count for new hashes is shared by the whole program, so a test that changes
 * it must put it back.
 */
#include "core/users/PasswordHash.h"

#include "base/Exceptions.h"

#include <QStringList>
#include <gtest/gtest.h>

using namespace vendaro;

namespace {

// Joins the four pieces without checking them, so the tests can build text that the hashing
// functions refuse to make. The iterations come as text for the same reason: "6e5" or nothing at
// all must be possible.
QString Hash(const QString& iterations, const QByteArray& salt, const QByteArray& key,
             const QString& scheme = QStringLiteral("pbkdf2-sha256"))
{
    return scheme + u'$' + iterations + u'$' + QString::fromLatin1(salt.toBase64()) + u'$'
        + QString::fromLatin1(key.toBase64());
}

// Restores the program's iteration count at the end of a test that changes it.
class TIterationsGuard {
public:
    // The old count has to be read in the initializer list, before the body overwrites it.
    explicit TIterationsGuard(unsigned iterations) : FOld(PasswordHashIterations())
    {
        SetPasswordHashIterations(iterations);
    }
    ~TIterationsGuard() { SetPasswordHashIterations(FOld); }

private:
    unsigned FOld;
};

TEST(PasswordHash, NewHashesHaveTheirFormAndVerify)
{
    const QString a = HashPassword(QStringLiteral("Tajne hasło ąę"));
    const QString b = HashPassword(QStringLiteral("Tajne hasło ąę"));
    EXPECT_NE(a, b); // fresh salts
    EXPECT_TRUE(VerifyPassword(QStringLiteral("Tajne hasło ąę"), a));
    EXPECT_TRUE(VerifyPassword(QStringLiteral("Tajne hasło ąę"), b));
    // Differs from the right password in one letter only, l for ł, so a conversion that dropped
    // Polish marks would fail here.
    EXPECT_FALSE(VerifyPassword(QStringLiteral("Tajne haslo ąę"), a));

    const QStringList pieces = a.split(u'$');
    ASSERT_EQ(pieces.size(), 4);
    EXPECT_EQ(pieces[0], QStringLiteral("pbkdf2-sha256"));
    EXPECT_EQ(pieces[1].toUInt(), PasswordHashIterations());
    // Base64 turns 3 bytes into 4 characters and pads the last group: 16 salt bytes give 24
    // characters, 32 key bytes give 44.
    EXPECT_EQ(pieces[2].size(), 24);
    EXPECT_EQ(pieces[3].size(), 44);
    TPasswordHashParts parts;
    ASSERT_TRUE(TryParsePasswordHash(a, parts));
    EXPECT_EQ(parts.Salt.size(), 16);
    EXPECT_EQ(parts.Key.size(), 32);
}

TEST(PasswordHash, EmptyPasswordStandsForTheByte255)
{
    const QByteArray salt("saltsalt", 8);
    const QString hash = HashPasswordWithSalt(QString(), salt, 1000);
    EXPECT_TRUE(VerifyPassword(QString(), hash));
    EXPECT_FALSE(VerifyPassword(QStringLiteral(" "), hash));
    EXPECT_EQ(DerivePasswordKey(QString(), salt, 1000), Pbkdf2Sha256(QByteArray(1, char(0xFF)), salt, 1000, 32));
}

TEST(PasswordHash, KnownDerivation)
{
    // PBKDF2-HMAC-SHA256("password", "salt", 1000 iterations), 32 bytes: a published reference value.
    const QString hash = HashPasswordWithSalt(QStringLiteral("password"), QByteArray("salt1234"), 1000);
    // Eight salt bytes are the fewest that HashPasswordWithSalt takes. DerivePasswordKey below has
    // no such limit and works with the four bytes of "salt".
    EXPECT_TRUE(hash.startsWith(QStringLiteral("pbkdf2-sha256$1000$c2FsdDEyMzQ=$")));
    EXPECT_EQ(DerivePasswordKey(QStringLiteral("password"), QByteArray("salt"), 4096).toHex(),
              QByteArray("c5e478d59288c841aa530db6845c4c8d962893a001ce4e11a4963873aa98134a"));
}

TEST(PasswordHash, LegacyDigests)
{
    const QString digest = LegacyPasswordDigest(QStringLiteral("admin"));
    EXPECT_EQ(digest, QStringLiteral("21232f297a57a5a743894a0e4a801fc3"));
    EXPECT_TRUE(IsLegacyPasswordHash(digest));
    // Letter case and outer blanks don't matter in the stored digest, but case in the password
    // does, as "Admin" shows below.
    EXPECT_TRUE(VerifyPassword(QStringLiteral("admin"), digest.toUpper()));
    EXPECT_TRUE(VerifyPassword(QStringLiteral("admin"), QStringLiteral("  ") + digest + QStringLiteral(" ")));
    EXPECT_FALSE(VerifyPassword(QStringLiteral("Admin"), digest));
    // A legacy hash is 32 hexadecimal digits: 31 are too few, and 31 followed by g has the length
    // but not the alphabet.
    EXPECT_FALSE(IsLegacyPasswordHash(digest.left(31)));
    EXPECT_FALSE(IsLegacyPasswordHash(digest.left(31) + u'g'));
    // Valid and due for an upgrade at once: old digests still let users in, yet are reported for
    // replacement.
    EXPECT_TRUE(IsPasswordHashValid(digest));
    EXPECT_TRUE(PasswordHashNeedsUpgrade(digest));
}

TEST(PasswordHash, ParserTable)
{
    const QByteArray salt16(16, 's');
    const QByteArray salt8(8, 's');
    const QByteArray key32(32, 'k');
    struct TCase {
        const char* Name;
        QString Text;
        bool Valid;
    };
    // Limits are tried on both sides: 1000 and 10000000 iterations pass, 999 and 10000001 don't;
    // the key must have exactly 32 bytes, so 31 and 33 both fail. Outer blanks are accepted, but
    // the scheme must match in letter case.
    const std::vector<TCase> cases{
        {"good", Hash(QStringLiteral("600000"), salt16, key32), true},
        {"good with blanks around", QStringLiteral("  ") + Hash(QStringLiteral("600000"), salt16, key32) + u' ', true},
        {"lowest iterations", Hash(QStringLiteral("1000"), salt8, key32), true},
        {"highest iterations", Hash(QStringLiteral("10000000"), salt16, key32), true},
        {"999 iterations", Hash(QStringLiteral("999"), salt16, key32), false},
        {"10000001 iterations", Hash(QStringLiteral("10000001"), salt16, key32), false},
        {"iterations not a number", Hash(QStringLiteral("6e5"), salt16, key32), false},
        {"negative iterations", Hash(QStringLiteral("-1000"), salt16, key32), false},
        {"empty iterations", Hash(QString(), salt16, key32), false},
        {"scheme in upper case", Hash(QStringLiteral("600000"), salt16, key32, QStringLiteral("PBKDF2-SHA256")),
         false},
        {"other scheme", Hash(QStringLiteral("600000"), salt16, key32, QStringLiteral("pbkdf2-sha1")), false},
        {"7-byte salt", Hash(QStringLiteral("600000"), QByteArray(7, 's'), key32), false},
        {"31-byte key", Hash(QStringLiteral("600000"), salt16, QByteArray(31, 'k')), false},
        {"33-byte key", Hash(QStringLiteral("600000"), salt16, QByteArray(33, 'k')), false},
        {"five pieces", Hash(QStringLiteral("600000"), salt16, key32) + QStringLiteral("$x"), false},
        {"three pieces", QStringLiteral("pbkdf2-sha256$600000$") + QString::fromLatin1(salt16.toBase64()), false},
        {"truncated key", Hash(QStringLiteral("600000"), salt16, key32).chopped(5), false},
        {"salt not Base64", QStringLiteral("pbkdf2-sha256$600000$c2Fs!dDEy$") + QString::fromLatin1(key32.toBase64()),
         false},
        {"empty salt", QStringLiteral("pbkdf2-sha256$600000$$") + QString::fromLatin1(key32.toBase64()), false},
        {"empty text", QString(), false},
    };
    for (const TCase& c : cases) {
        // Declared inside the loop so that nothing parsed from an earlier case can reach the
        // checks below.
        TPasswordHashParts parts;
        EXPECT_EQ(TryParsePasswordHash(c.Text, parts), c.Valid) << c.Name;
        EXPECT_EQ(IsPasswordHashValid(c.Text), c.Valid) << c.Name;
        // Refused text must leave no half-filled parts, match no password and ask for an upgrade.
        // Valid cases skip this block because their upgrade verdict depends on their iterations.
        if (!c.Valid) {
            EXPECT_EQ(parts.Iterations, 0u) << c.Name;
            EXPECT_TRUE(parts.Salt.isEmpty()) << c.Name;
            EXPECT_FALSE(VerifyPassword(QStringLiteral("x"), c.Text)) << c.Name;
            EXPECT_TRUE(PasswordHashNeedsUpgrade(c.Text)) << c.Name;
        }
    }
}

TEST(PasswordHash, RefusesBadArguments)
{
    try {
        HashPasswordWithSalt(QStringLiteral("x"), QByteArray(16, 's'), 999);
        // Reached only when nothing was thrown; the message check alone would pass unnoticed if
        // the call simply returned.
        FAIL();
    } catch (const EArgumentOutOfRangeError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Liczba iteracji PBKDF2 musi być w zakresie 1000..10000000."));
    }
    EXPECT_THROW(HashPasswordWithSalt(QStringLiteral("x"), QByteArray(16, 's'), 10000001), EArgumentOutOfRangeError);
    try {
        HashPasswordWithSalt(QStringLiteral("x"), QByteArray(7, 's'), 1000);
        FAIL();
    } catch (const EArgumentError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Sól hasła musi mieć co najmniej 8 bajtów."));
    }
}

TEST(PasswordHash, RealIterationCount)
{
    // Sets the default count whatever an earlier test left behind. The guard needs a name: an
    // unnamed temporary would restore the old count at the end of this statement.
    TIterationsGuard real(DefaultPasswordHashIterations);
    EXPECT_EQ(PasswordHashIterations(), 600000u);
    const QString hash = HashPassword(QStringLiteral("hasło"));
    EXPECT_TRUE(hash.startsWith(QStringLiteral("pbkdf2-sha256$600000$")));
    EXPECT_TRUE(VerifyPassword(QStringLiteral("hasło"), hash));
    EXPECT_FALSE(PasswordHashNeedsUpgrade(hash));

    const QByteArray salt(16, 's');
    const QByteArray key(32, 'k');
    // Only a count below the one in force asks for an upgrade. With 600000 in force, 310000 does,
    // while the equal 600000 and the higher 700000 don't.
    EXPECT_TRUE(PasswordHashNeedsUpgrade(Hash(QStringLiteral("310000"), salt, key)));
    EXPECT_FALSE(PasswordHashNeedsUpgrade(Hash(QStringLiteral("600000"), salt, key)));
    EXPECT_FALSE(PasswordHashNeedsUpgrade(Hash(QStringLiteral("700000"), salt, key)));
}

TEST(PasswordHash, ConstantTimeEquals)
{
    EXPECT_TRUE(ConstantTimeEquals(QByteArray(), QByteArray()));
    EXPECT_TRUE(ConstantTimeEquals(QByteArray("abc"), QByteArray("abc")));
    EXPECT_FALSE(ConstantTimeEquals(QByteArray("abc"), QByteArray("abd")));
    // One value is the start of the other, so comparing only the shorter length would wrongly find
    // them equal.
    EXPECT_FALSE(ConstantTimeEquals(QByteArray("abc"), QByteArray("abcd")));
}

} // namespace
