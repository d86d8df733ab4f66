// File formats: validation over the samples, whole files byte for byte in the
// built-in layouts, the encodings and the proposed file name.
#include "finance/transfers/TransferFileFormat.h"
#include "TransferTestSupport.h"

namespace vendaro::test {
namespace {

// Two check digits, the eight-digit bank number 10501445 and sixteen account digits.
const QString kSamplePayerNrb = S("12105014451000002312345678");

// Sets only the name and the three templates; the extension, encoding and line break stay as
// MakeNew gives them unless a test changes them.
TTransferFileFormat UserFormat(const char* header, const char* line, const char* footer)
{
    TTransferFileFormat f = TTransferFileFormat::MakeNew();
    f.Name = S("Mój format");
    f.HeaderTemplate = S(header);
    f.LineTemplate = S(line);
    f.FooterTemplate = S(footer);
    return f;
}

TEST(TransferFileFormatTest, SampleAccountNumbersFollowTheIbanRule)
{
    // The check digits are 98 minus the remainder modulo 97 of the other digits followed by "2521"
    // for PL and "00". Here 105014451000002312345678252100 leaves 86, and 98 - 86 = 12.
    EXPECT_EQ(MakeSampleNrb(S("10501445"), S("1000002312345678")), kSamplePayerNrb);
    EXPECT_EQ(MakeSampleNrb(S("11402004"), S("0000300212345678")), S("11114020040000300212345678"));
}

TEST(TransferFileFormatTest, ValidationNamesTheFirstFailure)
{
    struct TCase {
        const char* Name;
        const char* Extension;
        const char* Header;
        const char* Line;
        const char* Footer;
        const char* Expected; // "" when valid
    };
    // One character over the limit of 100. It is declared before the table because the table keeps
    // only a pointer to its text.
    const std::string longName(101, 'a');
    // Positions in the messages count from 1 within one template, line breaks included: in the
    // footer "Razem:" takes 1 to 6, the break is 7, {SUMA} 8 to 13 and the space 14, so the
    // unknown mnemonic starts at 15. The extension " . " counts as empty once trimmed, and
    // "abcdefghijk" has eleven characters.
    const std::vector<TCase> cases = {
        {"  ", "txt", "", "{LP}", "", "Podaj nazwę formatu."},
        {longName.c_str(), "txt", "", "{LP}", "", "Nazwa formatu może mieć najwyżej 100 znaków."},
        {"F", " . ", "", "{LP}", "", "Podaj rozszerzenie pliku (do 10 znaków), np. pli lub csv."},
        {"F", "abcdefghijk", "", "{LP}", "", "Podaj rozszerzenie pliku (do 10 znaków), np. pli lub csv."},
        {"F", "txt", "", " \r\n ", "", "Podaj szablon pozycji (przelewu)."},
        {"F", "txt", "{KWOTA}", "{LP}", "",
         "Nagłówek - Znak 1: Mnemonik {KWOTA} można użyć tylko w szablonie pozycji."},
        {"F", "txt", "", "{LP}{", "", "Pozycja - Znak 5: brak zamknięcia mnemonika \"}\"."},
        {"F", "txt", "", "{LP}", "Razem:\n{SUMA} {NIEZNANY}", "Stopka - Znak 15: Nieznany mnemonik {NIEZNANY}."},
        {"F", "tx-t", "", "{LP}", "", "Rozszerzenie pliku może zawierać tylko litery łacińskie i cyfry."},
        {"F", " .TX_T1 ", "{NAZWA_FIRMY}", "{LP};{NAZWA_FIRMY}", "{LICZBA}", ""},
    };
    for (const TCase& c : cases) {
        TTransferFileFormat f = UserFormat(c.Header, c.Line, c.Footer);
        f.Name = S(c.Name);
        f.FileExtension = S(c.Extension);
        QString message;
        // An empty expected text marks a valid format, for which message must stay empty as well.
        EXPECT_EQ(f.Validate(message), *c.Expected == 0) << c.Expected;
        EXPECT_EQ(message, S(c.Expected));
    }
    TTransferFileFormat f = UserFormat("", "{LP}", "");
    f.Name = S("  Nazwa ");
    f.FileExtension = S(" .TX_T1 ");
    // Normalising returns a new value: outer spaces go from both fields, and the extension also
    // loses its leading dot and capitals.
    const TTransferFileFormat n = NormalizeTransferFileFormat(f);
    EXPECT_EQ(n.FileExtension, S("tx_t1"));
    EXPECT_EQ(n.Name, S("Nazwa"));
}

TEST(TransferFileFormatTest, ElixirWritesTheSplitPaymentByteForByte)
{
    const TTransferFileFormat& elixir = BuiltInTransferFormats().at(0);
    // Only the second sample, the split payment, is kept, so the expected file is a single line.
    TTransferExportData data = SampleTransferExportData();
    data.Transfers = {data.Transfers.at(1)};
    // Windows-1250: ł B3, ń F1; every line ends in CR LF.
    const QByteArray expected =
        "110,20261015,1845000,10501445,0,\"12105014451000002312345678\",\"11114020040000300212345678\","
        "\"Przyk\xB3" "adowa Firma Piotr Testowy|ul. Zielona 12/3|00-950 Warszawa\","
        "\"Hurtownia Elektronika Sp. z o.o.|ul. Przemys\xB3" "owa 100|60-001 Pozna\xF1\",0,11402004,"
        "\"/VAT/3450,00/IDC/5261040828/INV/FV/|2026/10/0451/TXT/Zakup towaru\",\"\",\"\",\"53\"\r\n";
    // The amount 18450,00 is written in grosze as 1845000. The title breaks with "|" after 35
    // characters, exactly behind "/INV/FV/". The expected literal is split after \xB3 because the
    // "a" that follows would be read as another hex digit of the escape.
    EXPECT_EQ(BuildTransferFile(elixir, data), expected);
}

TEST(TransferFileFormatTest, CsvWritesTheThreeSamples)
{
    const TTransferFileFormat& csv = BuiltInTransferFormats().at(1);
    // Formats are picked by position, so this makes sure that index 1 really is the CSV format
    // before its bytes are compared.
    EXPECT_EQ(csv.Name, S("CSV (Excel, średnik)"));
    const QByteArray expected = QByteArray("\xEF\xBB\xBF")
        + S("Lp;Data realizacji;Kwota;Waluta;Rachunek zleceniodawcy;Odbiorca;Adres odbiorcy;NIP odbiorcy;"
            "Rachunek odbiorcy;Tytuł;Rodzaj\r\n"
            "1;2026-10-15;1230,00;PLN;12105014451000002312345678;\"Biuro Rachunkowe \"\"Bilans\"\" Ewa Próbna\";"
            "\"ul. Długa 5\";1234563218;62101010100024791891100000;"
            "\"Faktura FV 12/10/2026 - usługi księgowe za wrzesień 2026\";Przelew zwykły\r\n"
            "2;2026-10-15;18450,00;PLN;12105014451000002312345678;\"Hurtownia Elektronika Sp. z o.o.\";"
            "\"ul. Przemysłowa 100\";5261040828;11114020040000300212345678;"
            "\"/VAT/3450,00/IDC/5261040828/INV/FV/2026/10/0451/TXT/Zakup towaru\";Podzielona płatność (MPP)\r\n"
            "3;2026-10-20;2765,00;PLN;12105014451000002312345678;\"Urząd Skarbowy Warszawa-Śródmieście\";"
            "\"\";;32101000712223147244000000;\"/TI/N5260250995/OKR/26M09/SFP/VAT-7/TXT/VAT za wrzesień\";"
            "Przelew podatkowy (US)\r\n")
              .toUtf8();
    // Quotes inside a quoted field are doubled, as in the name with "Bilans". An empty address
    // still gets its pair of quotes, while the missing NIP of the tax transfer leaves nothing
    // between the semicolons.
    EXPECT_EQ(BuildTransferFile(csv, SampleTransferExportData()), expected);
}

TEST(TransferFileFormatTest, PartsEndInOneLineBreakEach)
{
    // The header ends in two breaks, the line in one and the footer is blank. The result has one
    // break after each part and no trace of the footer.
    TTransferFileFormat f = UserFormat("N;{LICZBA}\r\n\r\n", "{LP}\n", "  ");
    f.LineBreak = tlbLf;
    TTransferExportData data = SampleTransferExportData();
    // Two of the three samples remain, so {LICZBA} gives 2 and {LP} runs from 1 to 2.
    data.Transfers.removeLast();
    EXPECT_EQ(RenderTransferFile(f, data), S("N;2\n1\n2\n"));
    // A break inside the template is kept, so each transfer takes two lines, both with the same
    // {LP}.
    f.LineTemplate = S("{LP}a\r\n{LP}b");
    f.LineBreak = tlbCrLf;
    EXPECT_EQ(RenderTransferFile(f, data), S("N;2\r\n1a\r\n1b\r\n2a\r\n2b\r\n"));
}

TEST(TransferFileFormatTest, EncodesALinePerEncoding)
{
    // "Ж" has no place in Windows-1250, CP852 or ASCII and becomes "?". ASCII also replaces the
    // Polish letters with their base letters. In the bytes below "d" is written as \x64, since a
    // plain "d" would extend the escape before it.
    const QString text = S("Łódź Ж\r\n");
    const std::vector<std::pair<TTransferEncoding, QByteArray>> cases = {
        {teUtf8, QByteArray("\xC5\x81\xC3\xB3\x64\xC5\xBA \xD0\x96\r\n")},
        {teUtf8Bom, QByteArray("\xEF\xBB\xBF\xC5\x81\xC3\xB3\x64\xC5\xBA \xD0\x96\r\n")},
        {teWindows1250, QByteArray("\xA3\xF3\x64\x9F ?\r\n")},
        {teCp852, QByteArray("\x9D\xA2\x64\xAB ?\r\n")},
        {teAscii, QByteArray("Lodz ?\r\n")},
    };
    for (const auto& [encoding, bytes] : cases)
        EXPECT_EQ(EncodeTransferText(encoding, text).toHex(' '), bytes.toHex(' ')) << (TransferEncodingText(encoding)).toStdString();
}

TEST(TransferFileFormatTest, CodesNamesAndFileNames)
{
    EXPECT_EQ(TransferEncodingFromCode(3), teCp852);
    EXPECT_EQ(TransferLineBreakFromCode(1), tlbLf);
    // A code outside the known range raises an error instead of falling back to a default
    // encoding.
    EXPECT_EQ(Raised<EArgumentOutOfRangeError>([] { TransferEncodingFromCode(5); }),
              S("Nieznane kodowanie pliku przelewów: 5."));
    EXPECT_EQ(Raised<EArgumentOutOfRangeError>([] { TransferLineBreakFromCode(-1); }),
              S("Nieznany znak końca linii: -1."));

    TTransferFileFormat f = BuiltInTransferFormats().at(0);
    // A last argument of 0 leaves out the number; any other value here is added after an
    // underscore.
    EXPECT_EQ(DefaultTransferFileName(f, QDate(2026, 10, 14), 0), S("przelewy_20261014.pli"));
    EXPECT_EQ(DefaultTransferFileName(f, QDate(2026, 10, 14), 3), S("przelewy_20261014_3.pli"));
    f.FileExtension = S(" ");
    // A blank extension falls back to "txt", and the month and day are padded to two digits.
    EXPECT_EQ(DefaultTransferFileName(f, QDate(2026, 1, 2), 0), S("przelewy_20260102.txt"));

    const TTransferFileFormat copy = TTransferFileFormat::CopyAsNew(BuiltInTransferFormats().at(1), S("Kopia"));
    EXPECT_EQ(copy.Id, 0);
    EXPECT_FALSE(copy.BuiltIn);
    EXPECT_TRUE(copy.Active);
    EXPECT_EQ(copy.LineTemplate, BuiltInTransferFormats().at(1).LineTemplate);
    // The lookup ignores outer spaces and case, also for the Polish "Ś", and returns the position
    // in the list or -1.
    EXPECT_EQ(IndexOfTransferFormatName(BuiltInTransferFormats(), S(" csv (EXCEL, ŚREDNIK) ")), 1);
    EXPECT_EQ(IndexOfTransferFormatName(BuiltInTransferFormats(), S("inny")), -1);
    // The built-in formats have to pass the same validation as a user's own.
    for (const TTransferFileFormat& builtIn : BuiltInTransferFormats()) {
        QString message;
        EXPECT_TRUE(builtIn.Validate(message)) << (message).toStdString();
    }
}

} // namespace
} // namespace vendaro::test
