// The template language of transfer files: syntax, values, modifiers, wrapping
// and every error with its position.
#include "finance/transfers/TransferFileFormat.h"
#include "base/PolishText.h"
#include "finance/transfers/TransferTemplate.h"
#include "TransferTestSupport.h"

namespace vendaro::test {
namespace {

// Renders short templates against one shared sample export and compares the whole result, or the
// whole error text, with an exact string. Render turns a thrown ETransferFormatError into a
// prefixed string, so working and failing templates can sit in one table. The remaining tests go
// without a template and call the functions for mnemonics, modifiers, wrapping and the catalogues
// directly. The sample is shared and read-only, so a test that needs other data changes its own
// copy.
const TTransferExportData& Sample() { return SampleTransferExportData(); }

// The template rendered for the sample transfer `index` (-1: header), or the error text.
QString Render(const char* templateText, int index = 0)
{
    try {
        // The second argument tells whether the template is for an item, so -1 renders a header,
        // where {LP} is refused. Line ends in the template come out as the CRLF given here: "c\rd"
        // becomes "c\r\nd".
        return RenderTransferTemplate(S(templateText), index >= 0, Sample(), index, QStringLiteral("\r\n"));
    } catch (const ETransferFormatError& e) {
        // The prefix keeps an error from passing for rendered text. An exception of another type
        // is not caught here and fails the test.
        return S("BŁĄD: ") + e.Message();
    }
}

// Index counts from 0 while {LP} prints from 1, so index 2 with FORMAT:0000 gives "0003".
struct TRenderCase {
    const char* Template;
    int Index;
    const char* Expected;
};

TEST(TransferTemplateTest, RendersTheCasesOfTheLanguage)
{
    // Names and modifiers ignore case, so {kwota|format:gr} turns 1230.00 into 123000. FORMAT
    // takes everything after its first colon, so FORMAT:Data: x keeps the second one. LINIE:20:/:2
    // means width 20, separator "/" and at most 2 lines. An error position counts from 1 and
    // points at the opening brace of the mnemonic even when a later modifier is at fault.
    const std::vector<TRenderCase> cases = {
        {"{{KWOTA}}", 0, "{KWOTA}"},
        {"{kwota|format:gr}", 0, "123000"},
        {"{KWOTA}", 1, "18450.00"},
        {"{KWOTA|FORMAT:0,00}", 1, "18450,00"},
        {"{KWOTA_VAT| FORMAT: 0.00 }", 1, "3450.00"},
        {"{LP|FORMAT:0000}", 2, "0003"},
        {"{DATA}", 2, "2026-10-20"},
        {"{DATA|FORMAT:dd.mm.rrrr}", 2, "20.10.2026"},
        {"{DATA_PLIKU|FORMAT:RRRRMMDD GG:MI:SS RR}", -1, "20261014 09:30:00 26"},
        {"{DATA_PLIKU|FORMAT:Data: x}", -1, "Data: x"},
        {"{NUMER_EKSPORTU|FORMAT:000000};{LICZBA};{SUMA}", -1, "000015;3;22445.00"},
        {"{BANK_ODBIORCY}/{BANK_ZLECENIODAWCY}", 1, "11402004/10501445"},
        {"{RACHUNEK_FIRMY}", -1, "12105014451000002312345678"},
        {"{RODZAJ} {KLASYFIKACJA} {RODZAJ_OPIS}", 1, "2 53 Podzielona płatność (MPP)"},
        {"{TYTUL}", 1, "/VAT/3450,00/IDC/5261040828/INV/FV/2026/10/0451/TXT/Zakup towaru"},
        {"{TYTUL}", 2, "/TI/N5260250995/OKR/26M09/SFP/VAT-7/TXT/VAT za wrzesień"},
        {"{NIP_ODBIORCY|DOMYSLNIE:brak NIP}", 2, "brak NIP"},
        {"{NIP_ODBIORCY|DOMYSLNIE:brak NIP}", 0, "1234563218"},
        {"{DANE_FIRMY}", 0, "Przykładowa Firma Piotr Testowy ul. Zielona 12/3 00-950 Warszawa"},
        {"{DANE_FIRMY|LINIE:20:/:2}", -1, "Przykładowa Firma/Piotr Testowy"},
        {"{NAZWA_ODBIORCY|USUN:\"|WIELKIE|MAX:14}", 0, "BIURO RACHUNKO"},
        {"{NAZWA_ODBIORCY|BEZ_PL|MALE}", 2, "urzad skarbowy warszawa-srodmiescie"},
        {"[{WALUTA|DOPELNIJ:5}][{WALUTA|DOPELNIJ_L:5}][{LP|ZERA:3}]", 0, "[PLN  ][  PLN][001]"},
        {"{NAZWA_ODBIORCY|CUDZYSLOW}", 0, "\"Biuro Rachunkowe \"\"Bilans\"\" Ewa Próbna\""},
        {"{NAZWA_ODBIORCY|XML}", 0, "Biuro Rachunkowe &quot;Bilans&quot; Ewa Próbna"},
        {"{ADRES_ODBIORCY_1|BEZ_SPACJI}", 0, "ul.Długa5"},
        {"{NAZWA_ODBIORCY|LINIA:2:10}", 1, "Elektronik"},
        {"{NAZWA_ODBIORCY|LINIA:9}", 1, ""},
        {"a{TAB}b\r\nc\rd", -1, "a\tb\r\nc\r\nd"},
        // errors, with the position of the brace
        {"x}", -1, "BŁĄD: Znak 2: pojedynczy znak \"}\" - użyj }} dla znaku }."},
        {"x{KWOTA", 0, "BŁĄD: Znak 2: brak zamknięcia mnemonika \"}\"."},
        {"x{KWOTA\n}", 0, "BŁĄD: Znak 2: brak zamknięcia mnemonika \"}\"."},
        {"ab{LP}", -1, "BŁĄD: Znak 3: Mnemonik {LP} można użyć tylko w szablonie pozycji."},
        {"{ }", 0, "BŁĄD: Znak 1: Pusty mnemonik {}."},
        {"{|MAX:3}", 0, "BŁĄD: Znak 1: Pusty mnemonik {}."},
        {"{KWOTAA}", 0, "BŁĄD: Znak 1: Nieznany mnemonik {KWOTAA}."},
        {"{DATA|FORMAT:RRRR|FORMAT:MM}", 0, "BŁĄD: Znak 1: Modyfikator FORMAT podano więcej niż raz."},
        {"{DATA|FORMAT:}", 0, "BŁĄD: Znak 1: Modyfikator FORMAT wymaga wzoru (np. FORMAT:RRRRMMDD)."},
        {"{NAZWA_ODBIORCY|FORMAT:0}", 0, "BŁĄD: Znak 1: Modyfikator FORMAT dotyczy tylko kwot, dat i liczb."},
        {"{KWOTA|FORMAT:zł}", 0, "BŁĄD: Znak 1: Nieznany format kwoty \"zł\" (dozwolone: GR, 0.00, 0,00)."},
        {"{LP|FORMAT:00a}", 0, "BŁĄD: Znak 1: Nieznany format liczby \"00a\" (dozwolone: zera, np. 000000)."},
        {"{OPIS|MAX:abc}", 0, "BŁĄD: Znak 1: Modyfikator MAX wymaga liczby (np. MAX:35)."},
        {"{OPIS|MAX:10001}", 0, "BŁĄD: Znak 1: Modyfikator MAX wymaga liczby (np. MAX:35)."},
        {"{OPIS||MAX:3}", 0, "BŁĄD: Znak 1: Pusty modyfikator w mnemoniku {OPIS}."},
        {"{OPIS|USUN:}", 0, "BŁĄD: Znak 1: Modyfikator USUN wymaga znaków do usunięcia (np. USUN:\")."},
        {"{OPIS|LINIA}", 0, "BŁĄD: Znak 1: Modyfikator LINIA wymaga numeru wiersza (np. LINIA:1)."},
        {"{OPIS|LINIE:0}", 0, "BŁĄD: Znak 1: Modyfikator LINIE wymaga liczby (np. LINIE:35)."},
        {"{OPIS|ODWROC}", 0, "BŁĄD: Znak 1: Nieznany modyfikator \"ODWROC\"."},
    };
    // The rows have no names, so a failure prints the template. EXPECT_EQ lets the remaining rows
    // run after one fails.
    for (const TRenderCase& c : cases)
        EXPECT_EQ(Render(c.Template, c.Index), S(c.Expected)) << c.Template;
}

TEST(TransferTemplateTest, LinesAndPiecesKeepTheirLimits)
{
    // A copy, because the sample is shared. The reference t points into it, so later changes to t
    // reach the data passed to EvaluateMnemonic.
    TTransferExportData data = Sample();
    TTransfer& t = data.Transfers[0];
    // 20 letters, a space and 29 letters: 50 characters that have to break at the space to fit
    // lines of 35.
    t.RecipientName = QString(50, u'N').replace(20, 1, u' ');
    t.RecipientAddress1 = S("ul. Długa 5");
    t.RecipientAddress2 = S("30-001 Kraków");
    const QString lines = EvaluateMnemonic(S("DANE_ODBIORCY|LINIE:35"), true, data, 0);
    const QStringList parts = lines.split(u'|');
    // The name takes two lines. Both address lines with a space between them need only 25
    // characters, so one or two further lines are accepted.
    EXPECT_GE(parts.size(), 3);
    EXPECT_LE(parts.size(), 4);
    for (const QString& part : parts)
        EXPECT_LE(part.size(), 35) << (part).toStdString();

    // Exact cuts every 35 characters, also inside the invoice number of a split payment.
    const QString title = EvaluateMnemonic(S("TYTUL|PODZIEL:35"), true, Sample(), 1);
    // The first piece is exactly 35 characters: 5 for /VAT/, 7 for the amount, 5 for /IDC/, 10 for
    // the NIP, 5 for /INV/ and 3 for "FV/".
    EXPECT_EQ(title, S("/VAT/3450,00/IDC/5261040828/INV/FV/|2026/10/0451/TXT/Zakup towaru"));
    t.Title = QString(100, u'x');
    const QStringList pieces = EvaluateMnemonic(S("TYTUL|PODZIEL:35"), true, data, 0).split(u'|');
    // 100 characters give 35 + 35 + 30. The assertion is fatal because the lines below index the
    // pieces.
    ASSERT_EQ(pieces.size(), 3);
    EXPECT_EQ(pieces[0].size(), 35);
    EXPECT_EQ(pieces[1].size(), 35);
    EXPECT_EQ(pieces[2].size(), 30);
}

TEST(TransferTemplateTest, WrapsAtWordsAndCutsLongWords)
{
    // A word longer than the limit is cut at it. The rest, "ij", stays alone because "ij klm"
    // would need 6 characters.
    EXPECT_EQ(WrapTransferText(S("abcdefghij klm"), 4), (QStringList{"abcd", "efgh", "ij", "klm"}));
    // A limit of 0 turns wrapping off, but the text is still split at CRLF, LF and a lone CR, each
    // line is trimmed and blank lines are dropped.
    EXPECT_EQ(WrapTransferText(S("  ala ma\r\n\r\n kota  \rpsa"), 0), (QStringList{"ala ma", "kota", "psa"}));
    // The limit is inclusive: "ala ma" has exactly 6 characters and stays whole.
    EXPECT_EQ(WrapTransferText(S("ala ma kota"), 6), (QStringList{"ala ma", "kota"}));
    EXPECT_EQ(JoinTransferTexts({S("a"), S("b")}), S("a\r\nb"));
}

TEST(TransferTemplateTest, QuotingGuardsSpreadsheetFormulas)
{
    // A spreadsheet may read text starting with one of these signs as a formula, so an apostrophe
    // goes inside the quotes before the sign. Text without such a start is only quoted.
    for (const char* start : {"=", "+", "-", "@"})
        EXPECT_EQ(ApplyModifier(S(start) + S("SUMA(A1)"), S("CUDZYSLOW")), S("\"'") + S(start) + S("SUMA(A1)\""));
    EXPECT_EQ(ApplyModifier(S("Firma"), S("CUDZYSLOW")), S("\"Firma\""));
}

TEST(TransferTemplateTest, CataloguesInTheirOrder)
{
    const TTransferMnemonics& m = TransferMnemonics();
    // The count and the two end entries pin the catalogue, so adding a mnemonic means changing
    // this test. The check is fatal because first() and last() need a non-empty list.
    ASSERT_EQ(m.size(), 38);
    EXPECT_EQ(m.first().Name, S("DATA_PLIKU"));
    EXPECT_EQ(m.last().Name, S("UWAGI"));
    // Lookup trims the name and ignores case. An unknown name gives a null pointer, so the result
    // is checked before it is used.
    const TTransferMnemonic* lp = FindTransferMnemonic(S(" lp "));
    ASSERT_NE(lp, nullptr);
    EXPECT_EQ(lp->Tag(), S("{LP}"));
    EXPECT_EQ(lp->ScopeText(), S("pozycja"));
    EXPECT_EQ(lp->KindText(), S("liczba"));
    EXPECT_EQ(FindTransferMnemonic(S("NIEMA")), nullptr);
    ASSERT_EQ(TransferModifiers().size(), 16);
    EXPECT_EQ(TransferModifiers().last().Syntax, S("DOMYSLNIE:tekst"));
    EXPECT_EQ(RemovePolishDiacritics(S("Zażółć GĘŚLĄ jaźń Ńę")), S("Zazolc GESLA jazn Ne"));
}

} // namespace
} // namespace vendaro::test
