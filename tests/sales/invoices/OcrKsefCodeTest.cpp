/*
 * Tests the way to a KSeF number from the smallest step up: the check of a single number, the
 * search and repair in scanned text, the parsing of links, and RecognizeKsefCode, which takes the
 * document's text and QR contents and gives the number and a Polish description. Number builds
 * most samples with a checksum from KsefCrc8, while the test of ambiguous repairs has its
 * checksums written out. The table tests pass a case's name or text to the failure message, as the
 * cases share their checks.
 */
#include "sales/invoices/KsefCollectiveId.h"
#include "sales/invoices/OcrKsefCode.h"

#include <gtest/gtest.h>

namespace vendaro {
namespace {

// The texts below hold Polish letters, so this source has to stay in UTF-8.
QString U(const char* text) { return QString::fromUtf8(text); }

// A valid number: the NIP, the date, twelve hexadecimal digits and the checksum.
QString Number(const char* nip, const char* date, const char* hex)
{
    // The head has 10 + 1 + 8 + 1 + 12 = 32 characters and the whole number 35. Counted from 0,
    // the dashes are at 10, 19 and 32 and the checksum at 33 and 34; the tests below change
    // characters by these positions.
    const QString head = U(nip) + u'-' + U(date) + u'-' + U(hex);
    return head + u'-' + KsefCrc8(head);
}

// The two numbers have different sellers, so a test can tell by the NIP which one was chosen.
const QString N1 = Number("5261040828", "20260210", "0A1B2C3D4E5F");
const QString N2 = Number("5260250995", "20251231", "ABCDEF012345");

TEST(OcrKsefCode, NumberWithChecksum)
{
    // This form has a dash in the middle of the hexadecimal part, giving 36 characters. Its
    // checksum is counted over the text with that dash, so it is not the checksum of N1.
    const QString printed = U("5261040828-20260210-0A1B2C-3D4E5F");
    const QString printedNumber = printed + u'-' + KsefCrc8(printed);
    struct TCase {
        QString Text;
        bool Valid;
    };
    // The wrong checksum is "00", or "01" if the right one happens to be "00", so it always
    // differs. The cases made by Number with a bad date or a "G" carry a matching checksum, so
    // only the date or the digit can be the reason to reject them.
    const std::vector<TCase> cases{
        {N1, true},
        {U("  ") + N1.toLower() + U(" "), true},
        {printedNumber, true},
        {N1.left(33) + (N1.right(2) == U("00") ? U("01") : U("00")), false},
        {Number("5261040828", "20200210", "0A1B2C3D4E5F"), false}, // 2020
        {Number("5261040828", "20260230", "0A1B2C3D4E5F"), false}, // 30 February
        {Number("5261040828", "20260210", "0A1B2C3D4E5G"), false},
        {N1.left(34), false},
        {U(""), false},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(IsKsefNumberWithChecksum(c.Text), c.Valid) << c.Text.toStdString();
}

TEST(OcrKsefCode, NumbersInScannedText)
{
    QString withO = N1;
    withO[4] = u'O';  // NIP 5261O40828
    withO[12] = u'O'; // date 2O260210
    QString lower = N1.toLower();
    QString split = N1;
    // Each of the three dashes is followed by a line break and a space, as when a number is
    // wrapped in a narrow column.
    split.replace(u'-', U("-\n "));
    QString dashes = N1;
    // An en dash and a minus sign replace the first two dashes; the third stays a plain one.
    dashes[10] = QChar(0x2013);
    dashes[19] = QChar(0x2212);

    // One "B" read as "8": exactly one second reading gives the checksum back.
    QString misread;
    for (int pos = 20; pos < 32 && misread.isEmpty(); ++pos) {
        // Whether a repair is unique depends on the checksum, so several numbers are tried. In the
        // first one the "B" is at position 23, and the candidate reads 0A182C3D4E5F with the
        // checksum of the unchanged number.
        for (const char* hex : {"0A1B2C3D4E5F", "BA1B2C3D4E5F", "0A1B2CBD4E5F", "BB1B2C3D4E5F", "0A1BBC3D4E5F"}) {
            const QString n = Number("5261040828", "20260210", hex);
            const int at = n.indexOf(u'B', 20);
            if (at < 0)
                continue;
            QString candidate = n;
            candidate[at] = u'8';
            bool corrected = false;
            // Only a candidate that comes back as the number it was made from is taken; one with
            // no repair or with several is passed over.
            if (RepairOcrKsefNumber(candidate, corrected) == n) {
                misread = candidate;
                break;
            }
        }
    }
    ASSERT_FALSE(misread.isEmpty());

    struct TCase {
        const char* Name;
        QString Text;
        QString Number;
        bool Corrected;
    };
    // Lower case, line breaks and other dashes are only differences of notation and do not count
    // as corrections; a letter or digit swapped for another does. The last two cases show that a
    // number touching another digit or letter is not taken out of the longer string.
    const std::vector<TCase> cases{
        {"O for 0 in NIP and date", U("Numer KSeF: ") + withO, N1, true},
        {"lower case", U("KSeF ") + lower + U("."), N1, false},
        {"split over lines", U("Nr KSeF:\n") + split, N1, false},
        {"other dashes", dashes, N1, false},
        {"8 for B", U("Numer: ") + misread, N1, true},
        {"preceded by a digit", U("9") + N1, QString(), false},
        {"followed by a letter", N1 + U("X"), QString(), false},
    };
    for (const TCase& c : cases) {
        const TOcrKsefNumbers found = FindOcrKsefNumbers(c.Text);
        if (c.Number.isEmpty()) {
            EXPECT_TRUE(found.isEmpty()) << c.Name;
            continue;
        }
        // An ASSERT, because found[0] below must not be read from an empty list. It ends the whole
        // test, so the later cases do not run after it fails.
        ASSERT_EQ(found.size(), 1) << c.Name;
        EXPECT_EQ(found[0].Number, c.Number) << c.Name;
        EXPECT_EQ(found[0].Corrected, c.Corrected) << c.Name;
        EXPECT_EQ(found[0].SellerNip(), U("5261040828")) << c.Name;
    }
    // The same number twice is one number, at its first position.
    const TOcrKsefNumbers twice = FindOcrKsefNumbers(U("ab ") + N1 + U(" i ") + N1.toLower());
    ASSERT_EQ(twice.size(), 1);
    // Positions count from 1: three characters, "ab ", stand before the number, so it begins at 4.
    // The second copy is in lower case and still counts as the same number.
    EXPECT_EQ(twice[0].Position, 4);
}

TEST(OcrKsefCode, TwoPossibleRepairsGiveNoNumber)
{
    // Both the "8" of the hexadecimal part read as "B" and the checksum's "0"
    // read as "D" give a valid number: the match is ambiguous.
    const QString read = U("5261040828-20260210-18113C6EF362-70");
    // These two checks guard the sample itself: unless both readings are valid, the refusal below
    // would not be about ambiguity.
    ASSERT_TRUE(IsKsefNumberWithChecksum(U("5261040828-20260210-1B113C6EF362-70")));
    ASSERT_TRUE(IsKsefNumberWithChecksum(U("5261040828-20260210-18113C6EF362-7D")));
    // Starts as true so that the last check proves a failed repair sets it to false and does not
    // just leave it alone.
    bool corrected = true;
    EXPECT_EQ(RepairOcrKsefNumber(read, corrected), QString());
    EXPECT_TRUE(FindOcrKsefNumbers(U("Nr ") + read).isEmpty());
    // Neither a match without its checksum group.
    EXPECT_EQ(RepairOcrKsefNumber(U("5261040828-20260210-0A1B2C3D4E5F"), corrected), QString());
    EXPECT_FALSE(corrected);
}

TEST(OcrKsefCode, Links)
{
    // A SHA-256 hash has 32 bytes, which is 43 characters in Base64url without padding. The sample
    // includes "_" and "-", the two characters that differ from plain Base64.
    const QString hash = U("AbCdEfGhIjKlMnOpQrStUvWxYz0123456789_-abcde");
    ASSERT_EQ(hash.size(), 43);
    TOcrKsefInvoiceLink link;
    // One link covers several tolerated forms: spaces around it, http, capitals in the host, "="
    // after the hash, a closing slash and a query.
    ASSERT_TRUE(ParseKsefInvoiceLink(U(" http://QR-DEMO.ksef.mf.gov.pl/invoice/5261040828/10-02-2026/") + hash +
                                         U("=/?x=1 "),
                                     link));
    EXPECT_EQ(link.Environment, keDemo);
    EXPECT_EQ(link.SellerNip, U("5261040828"));
    EXPECT_EQ(link.IssueDate, QDate(2026, 2, 10));
    EXPECT_EQ(link.HashUrl, hash);
    // Plain Base64 has "/" for "_" and "+" for "-", and one "=" brings the 43 characters to 44, a
    // multiple of 4.
    EXPECT_EQ(link.HashBase64(), U("AbCdEfGhIjKlMnOpQrStUvWxYz0123456789/+abcde="));
    // Url keeps the capitals of the host as they were read; only the leading space is gone.
    EXPECT_TRUE(link.Url.startsWith(U("http://QR-DEMO")));
    // The first link fails on its date, 30 February, and the second on its host, though the rest
    // of each is well formed.
    EXPECT_FALSE(ParseKsefInvoiceLink(U("https://qr.ksef.mf.gov.pl/invoice/5261040828/30-02-2026/") + hash, link));
    EXPECT_FALSE(ParseKsefInvoiceLink(U("https://example.com/invoice/5261040828/10-02-2026/") + hash, link));

    TOcrKsefCertificateLink cert;
    ASSERT_TRUE(ParseKsefCertificateLink(U("https://qr.ksef.mf.gov.pl/certificate/Nip/5261040828/5261040828/"
                                           "01F2A3/") + hash + U("/c2lnbmF0dXJl=="),
                                         cert));
    EXPECT_EQ(cert.Environment, keProduction);
    EXPECT_EQ(cert.ContextType, U("Nip"));
    EXPECT_EQ(cert.CertificateSerial, U("01F2A3"));
    // A certificate link on the same host must not pass for an invoice link.
    EXPECT_FALSE(ParseKsefInvoiceLink(cert.Url, link));
}

TEST(OcrKsefCode, Recognition)
{
    const QString hash = U("AbCdEfGhIjKlMnOpQrStUvWxYz0123456789_-abcde");
    // The two invoice links differ in environment, seller and date, so the description shows which
    // of them was used.
    const QString demoLink = U("https://qr-demo.ksef.mf.gov.pl/invoice/5261040828/10-02-2026/") + hash;
    const QString prodLink = U("https://qr.ksef.mf.gov.pl/invoice/5260250995/31-12-2025/") + hash;
    const QString certLink = U("https://qr.ksef.mf.gov.pl/certificate/Nip/5261040828/5261040828/01F2A3/") + hash +
                             U("/c2ln");
    struct TCase {
        const char* Name;
        QString Text;
        QStringList Qr;
        QString Number;
        QStringList Others;
        bool Offline;
        QString Description;
    };
    // The sentences of a description are divided by CR LF on every platform.
    const QString crlf = U("\r\n");
    // In the correction case N2 comes first in the text, yet N1 is chosen, as it follows the words
    // for this invoice's own number. A number whose NIP disagrees with the link is kept, with a
    // warning. For offline mode, a certificate link is enough, and so is the word "offline" on its
    // own, but "offline24" is not.
    const std::vector<TCase> cases{
        {"nothing", U(""), {}, QString(), {}, false, U("Na dokumencie nie znaleziono numeru KSeF ani kodu QR KSeF.")},
        {"correction names the corrected invoice",
         U("Faktura korygująca do faktury ") + N2 + U("\nNumer KSeF tej faktury: ") + N1, {}, N1, {N2}, false,
         U("Numer KSeF: ") + N1 + U(" (z tekstu dokumentu).") + crlf + U("Inne numery KSeF w tekście: ") + N2 + u'.'},
        {"demo link in QR wins over the link in the text", U("Zobacz ") + prodLink + U(")."), {demoLink}, QString(),
         {}, false,
         U("Kod weryfikacji faktury KSeF (KOD I, kod QR): NIP sprzedawcy 5261040828, data wystawienia 10.02.2026, "
           "środowisko KSeF: Przedprodukcyjne (Demo).") +
             crlf + U("Faktura ze środowiska testowego KSeF - bez mocy prawnej.") + crlf +
             U("Numeru KSeF nie odczytano - fakturę można znaleźć w programie po kodzie QR, ale nie można jej pobrać "
               "z KSeF.")},
        {"link in the text and a number of another seller", N2 + U(" ") + demoLink + U("."), {}, N2, {}, false,
         U("Numer KSeF: ") + N2 + U(" (z tekstu dokumentu).") + crlf +
             U("Kod weryfikacji faktury KSeF (KOD I, tekst dokumentu): NIP sprzedawcy 5261040828, data wystawienia "
               "10.02.2026, środowisko KSeF: Przedprodukcyjne (Demo).") +
             crlf + U("Faktura ze środowiska testowego KSeF - bez mocy prawnej.") + crlf +
             U("Uwaga: numer KSeF ma inny NIP sprzedawcy (5260250995) niż kod QR (5261040828).")},
        {"offline certificate", U("Faktura wystawiona OFFLINE"), {certLink}, QString(), {}, true,
         U("Kod certyfikatu KSeF (KOD II, kod QR) - faktura wystawiona w trybie offline (certyfikat 01F2A3); to nie "
           "jest numer faktury.")},
        {"mention of offline only", U("tryb offline24"), {}, QString(), {}, false,
         U("Na dokumencie nie znaleziono numeru KSeF ani kodu QR KSeF.")},
        {"mention of offline", U("Tryb: offline."), {}, QString(), {}, true,
         U("Dokument wspomina o trybie offline KSeF - faktura mogła nie mieć jeszcze numeru KSeF.") + crlf +
             U("Na dokumencie nie znaleziono numeru KSeF ani kodu QR KSeF.")},
    };
    for (const TCase& c : cases) {
        const TOcrKsefCode code = RecognizeKsefCode(c.Text, c.Qr);
        EXPECT_EQ(code.KsefNumber, c.Number) << c.Name;
        EXPECT_EQ(code.OtherNumbers, c.Others) << c.Name;
        EXPECT_EQ(code.Offline, c.Offline) << c.Name;
        // Compared as UTF-8 std::string, which gtest prints as readable text when the two differ.
        EXPECT_EQ(code.Description.toStdString(), c.Description.toStdString()) << c.Name;
    }
    // The number whose NIP matches the QR link wins over an earlier one.
    const TOcrKsefCode byLink = RecognizeKsefCode(N2 + U(" ") + N1, {demoLink});
    EXPECT_EQ(byLink.KsefNumber, N1);
    EXPECT_EQ(byLink.OtherNumbers, QStringList{N2});
    EXPECT_EQ(byLink.InvoiceLink.Source, oksQrCode);
    // This is the same wording that the descriptions above put in brackets after KOD I.
    EXPECT_EQ(OcrKsefSourceName(oksText), U("tekst dokumentu"));

    // A number with letters for zeros is taken, marked as corrected.
    QString withO = N1;
    // Position 4 is the first zero of the NIP. The number is reported with the zero restored, and
    // the description then asks the user to check it.
    withO[4] = u'O';
    const TOcrKsefCode corrected = RecognizeKsefCode(U("KSeF: ") + withO, {});
    EXPECT_EQ(corrected.KsefNumber, N1);
    EXPECT_TRUE(corrected.NumberCorrected);
    EXPECT_EQ(corrected.Description, U("Numer KSeF: ") + N1 +
                                         U(" (z tekstu dokumentu, po poprawieniu znaków odczytanych błędnie - sprawdź)."));
}

} // namespace
} // namespace vendaro
