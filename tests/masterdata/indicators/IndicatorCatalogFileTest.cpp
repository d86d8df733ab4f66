/*
 * Checks how indicator catalogue text becomes a list of values plus warnings.
 * ParseIndicatorCatalog gets literal texts, and the tests compare its Values and Warnings exactly,
 * so a change in wording, line numbering or order shows up here. The field splitter, amount parser
 * and date parser are also called directly. The last test covers the step after parsing, where a
 * file's values are laid over a base list by code and day. No database is needed.
 */
#include "masterdata/indicators/IndicatorCatalogFile.h"
#include "masterdata/indicators/IndicatorRepository.h"

#include <gtest/gtest.h>

using namespace vendaro;

namespace {

QDate D(int y, int m, int d) { return QDate(y, m, d); }
Money M(const char16_t* text) { return Money::Parse(QStringView(text)); }
const QString kHeader = QStringLiteral("kod;obowiazuje_od;wartosc;akt_prawny\n");

} // namespace

// One text holds the tolerated variations: a byte order mark, CRLF ends, a comment, a blank line
// and an upper-case header naming just two columns. Blanks go from around fields and from inside a
// code, so " zus_ podstawa_preferencyjna" still matches its indicator. The last line has three
// fields, which is enough because the legal act is optional.
TEST(IndicatorCatalogFile, ReadsLinesOfTheDocumentedForm)
{
    const QString text = QStringLiteral("\uFEFF# katalog\r\n\r\nKOD;OBOWIAZUJE_OD\r\n"
                                        "zus_podstawa ;2026-01-01; 5 652,00 ; M.P. 2025 poz. 1 \r\n"
                                        " zus_ podstawa_preferencyjna;2026-01-01;1441.80\r\n");
    const TIndicatorCatalogFile file = ParseIndicatorCatalog(text, QStringLiteral("WSKAZNIKI, wskazniki.csv"));
    EXPECT_TRUE(file.Warnings.isEmpty()) << file.WarningsText().toStdString();
    ASSERT_EQ(file.Values.size(), 2u);
    EXPECT_EQ(file.Values[0].Code, QStringLiteral("ZUS_PODSTAWA"));
    EXPECT_EQ(file.Values[0].ValidFrom, D(2026, 1, 1));
    EXPECT_EQ(file.Values[0].Value, M(u"5652"));
    EXPECT_EQ(file.Values[0].LegalAct, QStringLiteral("M.P. 2025 poz. 1"));
    EXPECT_EQ(file.Values[0].Source, isCatalog);
    // A parsed value has no row in the table yet, so its Id stays 0.
    EXPECT_EQ(file.Values[0].Id, 0);
    EXPECT_EQ(file.Values[1].Code, QStringLiteral("ZUS_PODSTAWA_PREFERENCYJNA"));
    EXPECT_TRUE(file.Values[1].LegalAct.isEmpty());
    EXPECT_EQ(file.Source, QStringLiteral("WSKAZNIKI, wskazniki.csv"));
}

TEST(IndicatorCatalogFile, BadLinesBecomeWarnings)
{
    struct Case {
        QString Line;
        QString Warning;
    };
    // The amounts refused here are one with five decimals, one mixing a dot and a comma, one with
    // a letter and an empty one. The dates fail either by form, as 2026-1-1 without leading zeros,
    // or by calendar, as 30 February.
    const std::vector<Case> cases = {
        {"ZUS_PODSTAWA;2026-01-01", "wiersz 2: za mało pól (kod;obowiazuje_od;wartosc;akt_prawny)"},
        {"NIE_MA;2026-01-01;1", "wiersz 2: nieznany wskaźnik \"NIE_MA\" (nowsza wersja programu?)"},
        {"ZUS_PODSTAWA;2026-1-1;1", "wiersz 2: nieprawidłowa data \"2026-1-1\" (rrrr-mm-dd)"},
        {"ZUS_PODSTAWA;2026-02-30;1", "wiersz 2: nieprawidłowa data \"2026-02-30\" (rrrr-mm-dd)"},
        {"ZUS_PODSTAWA;2026-01-01;1,00001", "wiersz 2: nieprawidłowa wartość \"1,00001\""},
        {"ZUS_PODSTAWA;2026-01-01;1.234,5", "wiersz 2: nieprawidłowa wartość \"1.234,5\""},
        {"ZUS_PODSTAWA;2026-01-01;12a", "wiersz 2: nieprawidłowa wartość \"12a\""},
        {"ZUS_PODSTAWA;2026-01-01;", "wiersz 2: nieprawidłowa wartość \"\""},
    };
    for (const Case& c : cases) {
        const TIndicatorCatalogFile file = ParseIndicatorCatalog(kHeader + c.Line, {});
        EXPECT_TRUE(file.Values.empty()) << c.Line.toStdString();
        // Comparing the whole list also proves that a bad line gives a single warning, not one for
        // each later check.
        EXPECT_EQ(file.Warnings, QStringList{c.Warning}) << c.Line.toStdString();
    }
    // A value not above zero gets the model's validation text after the line prefix.
    const TIndicatorCatalogFile zero = ParseIndicatorCatalog(kHeader + "ZUS_PODSTAWA;2026-01-01;0", {});
    ASSERT_EQ(zero.Warnings.size(), 1);
    EXPECT_TRUE(zero.Warnings[0].startsWith(QStringLiteral("wiersz 2: "))) << zero.Warnings[0].toStdString();
    EXPECT_TRUE(zero.Values.empty());
}

TEST(IndicatorCatalogFile, HeaderRules)
{
    const TIndicatorCatalogFile before = ParseIndicatorCatalog(QStringLiteral("ZUS_PODSTAWA;2026-01-01;1\n") + kHeader, {});
    EXPECT_TRUE(before.Values.empty());
    EXPECT_EQ(before.Warnings,
              QStringList{QStringLiteral("wiersz 1: brak nagłówka „kod;obowiazuje_od;wartosc;akt_prawny” - plik pominięty")});
    for (const QString& text : {QString(), QStringLiteral("# tylko komentarz\n\n")}) {
        const TIndicatorCatalogFile empty = ParseIndicatorCatalog(text, {});
        EXPECT_EQ(empty.Warnings,
                  QStringList{QStringLiteral("brak nagłówka „kod;obowiazuje_od;wartosc;akt_prawny” - plik pominięty")});
    }
}

TEST(IndicatorCatalogFile, RepeatedLineWinsInPlaceAndFieldsSplitInFour)
{
    const TIndicatorCatalogFile file = ParseIndicatorCatalog(
        kHeader + "ZUS_PODSTAWA;2026-01-01;5000\nZUS_RENTOWA;2026-01-01;8\nZUS_PODSTAWA;2026-01-01;5652;M.P.;poz. 2\n", {});
    ASSERT_EQ(file.Values.size(), 2u);
    EXPECT_EQ(file.Values[0].Code, QStringLiteral("ZUS_PODSTAWA"));
    EXPECT_EQ(file.Values[0].Value, M(u"5652"));
    EXPECT_EQ(file.Values[0].LegalAct, QStringLiteral("M.P.;poz. 2"));
    EXPECT_EQ(file.Warnings, QStringList{QStringLiteral(
                                 "wiersz 4: powtórzona wartość ZUS_PODSTAWA od 2026-01-01 - obowiązuje ten wiersz")});
    EXPECT_EQ(SplitCatalogFields(QStringLiteral("a;b;c;d;e")), QStringList({"a", "b", "c", "d;e"}));
}

TEST(IndicatorCatalogFile, AmountsAndDates)
{
    struct Case {
        const char16_t* Text;
        bool Ok;
        const char16_t* Value;
    };
    // Both the no-break space (00A0) and the narrow no-break space (202F) count as thousands
    // separators. Four decimals pass and five fail; exponent form is refused.
    for (const Case& c : {Case{u"4806,00", true, u"4806"}, Case{u"19.52", true, u"19.52"},
                          Case{u"5\u00A0652,00", true, u"5652"}, Case{u"5\u202F652", true, u"5652"},
                          Case{u"1,2345", true, u"1.2345"}, Case{u"1,23456", false, u"0"},
                          Case{u"1.2,3", false, u"0"}, Case{u"", false, u"0"}, Case{u"1e3", false, u"0"}}) {
        // Created anew on each pass, so a refused text must leave it at zero.
        Money value;
        EXPECT_EQ(TryParseCatalogAmount(QString::fromUtf16(c.Text), value), c.Ok) << QString::fromUtf16(c.Text).toStdString();
        EXPECT_EQ(value, M(c.Value));
    }
    QDate day;
    EXPECT_TRUE(TryParseCatalogDate(QStringLiteral(" 2026-03-01 "), day));
    EXPECT_EQ(day, D(2026, 3, 1));
    EXPECT_FALSE(TryParseCatalogDate(QStringLiteral("26-03-01"), day));
    // The successful call above left 2026-03-01 in day, so an invalid date here proves that a
    // failed parse resets its output.
    EXPECT_FALSE(day.isValid());
}

TEST(IndicatorCatalogFile, MergeLetsTheFileWinInTheBuiltInPlace)
{
    auto value = [](const char* code, const QDate& day, int amount) {
        TIndicatorValue v;
        v.Code = QString::fromLatin1(code);
        v.ValidFrom = day;
        v.Value = Money::FromInt(amount);
        return v;
    };
    // The base holds ZUS_PODSTAWA twice for one day. The merge folds both into the first position,
    // where the overlay's 9 replaces them, and then appends ZUS_CHOROBOWA, whose key the base
    // lacks: 3 + 2 inputs give 3 values.
    const TIndicatorValues base = {value("ZUS_PODSTAWA", D(2026, 1, 1), 1), value("ZUS_RENTOWA", D(2026, 1, 1), 8),
                                   value("ZUS_PODSTAWA", D(2026, 1, 1), 2)};
    const TIndicatorValues overlay = {value("ZUS_CHOROBOWA", D(2026, 1, 1), 3), value("ZUS_PODSTAWA", D(2026, 1, 1), 9)};
    const TIndicatorValues merged = MergeIndicatorValues(base, overlay);
    ASSERT_EQ(merged.size(), 3u);
    EXPECT_EQ(merged[0].Value, Money::FromInt(9));
    EXPECT_EQ(merged[1].Code, QStringLiteral("ZUS_RENTOWA"));
    EXPECT_EQ(merged[2].Code, QStringLiteral("ZUS_CHOROBOWA"));
    // The key upper-cases the code, so spellings that differ in case meet in one entry.
    EXPECT_EQ(IndicatorValueKey(value("zus_podstawa", D(2026, 1, 1), 1)), QStringLiteral("ZUS_PODSTAWA|46023"));
}
