/*
 * Pins the rules the white-list check rests on: how NIP and account numbers are cleaned and
 * validated, how the lookup hash is computed, how masks of virtual accounts are applied, and how
 * results and progress are worded. The functions are called directly with fixed inputs, without
 * files or a server. The tests share no state, so they can run in any order. The pair hash is
 * compared with a second implementation in the test support code.
 */
#include "WhiteListTestSupport.h"
#include "masterdata/whitelist/WhiteList.h"

#include <QCryptographicHash>
#include <gtest/gtest.h>

using namespace vendaro;

namespace {
QString S(const char* text) { return QString::fromUtf8(text); }
}

TEST(WhiteList, NormalisesAndValidatesNipAndNrb)
{
    // Spaces, hyphens and a two-letter country prefix in either case are dropped. The prefix need
    // not be PL, as the next line shows.
    EXPECT_EQ(WhiteListNip(S("  pl 123-456-32-18 ")), S("1234563218"));
    EXPECT_EQ(WhiteListNip(S("DE123456789")), S("123456789"));
    EXPECT_EQ(WhiteListAccount(S("PL 12 1050 1012 1000 0090 3123 4567")), S("12105010121000009031234567"));
    // The weights 6 5 7 2 3 4 5 6 7 give 118 for 123456321, and 118 mod 11 = 8, the last digit of
    // the first number. For 900000000 the sum is 54 and the remainder 10, which no single digit
    // can match, so endings 0 and 1 are both refused.
    const struct {
        const char* Nip;
        bool Valid;
    } nips[] = {{"1234563218", true}, {"5260250274", true}, {"1234563219", false}, {"123456321", false},
                {"9000000000", false}, {"9000000001", false}, {"12345632a8", false}};
    for (const auto& c : nips)
        EXPECT_EQ(IsValidWhiteListNip(S(c.Nip)), c.Valid) << c.Nip;
    EXPECT_TRUE(IsValidNrb(S("12105010121000009031234567")));
    // The check digits come last in the modulo 97 sum, so 13 in place of 12 moves the remainder
    // from the required 1 to 2.
    EXPECT_FALSE(IsValidNrb(S("13105010121000009031234567")));
    EXPECT_FALSE(IsValidNrb(S("1210501012100000903123456")));
    EXPECT_EQ(FormatNrb(S("12105010121000009031234567")), S("12 1050 1012 1000 0090 3123 4567"));
    // A text of the wrong length, here 25 digits, comes back ungrouped.
    EXPECT_EQ(FormatNrb(S("1210501012100000903123456")), S("1210501012100000903123456"));
    // The empty text passes, so a caller that needs digits to be present must also check the
    // length.
    EXPECT_TRUE(IsAllDigits(QString()));
    EXPECT_EQ(WhiteListDateFromText(S(" 20240229 ")), QDate(2024, 2, 29));
    EXPECT_FALSE(WhiteListDateFromText(S("20230229")).isValid());
    EXPECT_FALSE(WhiteListDateFromText(S("2024-01-02")).isValid());
}

TEST(WhiteList, HashRuleRepeatsOverTheLowercaseHexadecimalText)
{
    // The second round hashes the 128 lowercase hexadecimal characters of the first, not its 64
    // raw bytes. Capitals or raw bytes there would give other hashes, and no pair would be found.
    const QByteArray once = QCryptographicHash::hash("202401021234563218", QCryptographicHash::Sha512).toHex();
    EXPECT_EQ(WhiteListHash(S("202401021234563218"), 1), QString::fromLatin1(once));
    EXPECT_EQ(WhiteListHash(S("202401021234563218"), 2),
              QString::fromLatin1(QCryptographicHash::hash(once, QCryptographicHash::Sha512).toHex()));
    // An empty account is allowed: the hash then covers the day and the NIP alone.
    EXPECT_EQ(WhiteListPairHash(QDate(2024, 1, 2), S("1234563218"), QString(), 3),
              test::PairHash(QDate(2024, 1, 2), S("1234563218"), QString(), 3));
    try {
        WhiteListHash(S("x"), 0);
        FAIL();
    } catch (const EWhiteListError& e) {
        EXPECT_EQ(e.Message(), S("Nieprawidłowa liczba transformacji skrótu: 0."));
    }
    // Capitals are accepted here although the computed hashes are lowercase.
    EXPECT_TRUE(IsValidWhiteListHash(QString::fromLatin1(once.toUpper())));
    EXPECT_FALSE(IsValidWhiteListHash(QString::fromLatin1(once.left(127))));
    EXPECT_FALSE(IsValidWhiteListHash(QString::fromLatin1(once.left(127) + "g")));
}

TEST(WhiteList, MasksOfVirtualAccounts)
{
    const QString mask = S("XX105010121234YYYYXXXXXXXX");
    EXPECT_TRUE(IsValidWhiteListMask(mask));
    EXPECT_FALSE(IsValidWhiteListMask(S("XX105010121234YYYYXXXXXXXZ")));
    EXPECT_FALSE(IsValidWhiteListMask(S("XX1050101X1234YYYYXXXXXXXX")));
    EXPECT_EQ(WhiteListBankId(mask), S("10501012"));
    // A digit in the mask must equal the account's digit, Y takes the account's digit, and X stays
    // X. So 5678 under YYYY appears in the result, while the check digits and the last eight
    // digits do not. An empty result means the mask does not fit; the last account has only 25
    // digits.
    const struct {
        const char* Account;
        const char* Result;
    } cases[] = {
        {"14105010121234000000000001", "XX105010121234" "0000" "XXXXXXXX"},
        // Differs only where the mask has X: the same masked text.
        {"84105010121234000099999999", "XX105010121234" "0000" "XXXXXXXX"},
        {"84105010121234567899999999", "XX105010121234" "5678" "XXXXXXXX"},
        // Another bank or branch: a digit of the mask differs.
        {"14105010121235000000000001", ""},
        {"1410501012123400000000000", ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(ApplyWhiteListMask(S(c.Account), mask), S(c.Result)) << c.Account;
    // An invalid mask gives an empty text even for an account that fits its digits.
    EXPECT_EQ(ApplyWhiteListMask(S("14105010121234000000000001"), S("XX105010121234YYYYXXXXXXXZ")), QString());
}

TEST(WhiteList, CodesAndTexts)
{
    EXPECT_EQ(WhiteListResultCode(wlrExempt), 2);
    EXPECT_EQ(WhiteListResultFromCode(3), wlrNotFound);
    EXPECT_EQ(WhiteListDownloadStateFromCode(4), wdsNotPublished);
    // Code 3 is the last known result, so 4 must raise an error and not turn into some default.
    try {
        WhiteListResultFromCode(4);
        FAIL();
    } catch (const EArgumentOutOfRangeError& e) {
        EXPECT_EQ(e.Message(), S("Nieznany wynik sprawdzenia białej listy: 4."));
    }
    EXPECT_THROW(WhiteListDownloadStateFromCode(5), EArgumentOutOfRangeError);

    // With a total of 0 the percentage is -1, and a download shows megabytes instead: 5000000 /
    // 1048576 is about 4.8. Fractions are cut, so 25 of 200 gives 12 and not 13, and 30 of 20 is
    // held at 100.
    const struct {
        TWhiteListStage Stage;
        qint64 Done;
        qint64 Total;
        int Percent;
        const char* Text;
    } progress[] = {
        {wlsDownload, 5000000, 0, -1, "Pobieranie wykazu z serwera MF: 4,8 MB"},
        {wlsDownload, 5000000, 10000000, 50, "Pobieranie wykazu z serwera MF: 50%"},
        {wlsExtract, 0, 0, -1, "Rozpakowywanie i odczyt wykazu"},
        {wlsExtract, 25, 200, 12, "Rozpakowywanie i odczyt wykazu: 12%"},
        {wlsSave, 30, 20, 100, "Zapisywanie wykazu: 100%"},
    };
    for (const auto& p : progress) {
        const TWhiteListProgress value{p.Stage, p.Done, p.Total};
        EXPECT_EQ(value.Percent(), p.Percent);
        EXPECT_EQ(value.Text(), S(p.Text));
    }

    // Without an account the text speaks of the taxpayer only. The same object then gains an
    // account and a mask, so each step shows what those fields add.
    TWhiteListCheck check;
    check.Nip = S("1234563218");
    check.FileDate = QDate(2024, 1, 2);
    check.Outcome = wlrActive;
    EXPECT_EQ(WhiteListCheckText(check),
              S("NIP 1234563218: czynny podatnik VAT bez rachunków na wykazie z dnia 2024-01-02."));
    check.AccountNumber = S("12105010121000009031234567");
    check.Mask = S("12105010121000YYYYXXXXXXXX");
    EXPECT_EQ(WhiteListCheckText(check),
              S("NIP 1234563218, rachunek 12 1050 1012 1000 0090 3123 4567: czynny podatnik VAT, rachunek na wykazie z "
                "dnia 2024-01-02 (rachunek wirtualny, maska 12105010121000YYYYXXXXXXXX)."));
    check.Outcome = wlrNotFound;
    check.Mask.clear();
    EXPECT_TRUE(WhiteListCheckText(check).contains(S("brak pary NIP - rachunek na wykazie z dnia 2024-01-02")));
    // The user and workstation are left unset to get the placeholders; the time keeps its leading
    // zeros.
    TWhiteListDownloadSession session;
    session.StartedAt = QDateTime(QDate(2024, 1, 2), QTime(7, 5));
    EXPECT_EQ(WhiteListDownloadSessionText(session), S("użytkownik (nieznany) na stanowisku (nieznane) od 07:05"));
}
