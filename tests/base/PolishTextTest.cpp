/*
 * Checks three text helpers by tables of input and expected output: closing a sentence, collapsing
 * white space and raising the first letter.
 */
#include "base/PolishText.h"

#include <gtest/gtest.h>

namespace vendaro {

TEST(PolishText, ASentenceEndsWithOneFullStop)
{
    // A text that already ends in a full stop, ?, ! or … gains nothing, so "o.o." is not doubled.
    // A trailing space goes before the stop is added, and an empty text stays empty.
    const std::pair<const char*, const char*> cases[] = {
        {"Wybrano odbiorcę: Zbożex Sp. z o.o.", "Wybrano odbiorcę: Zbożex Sp. z o.o."},
        {"Wybrano odbiorcę: Jan Kowalski", "Wybrano odbiorcę: Jan Kowalski."},
        {"Czy na pewno?", "Czy na pewno?"},
        {"Uwaga!", "Uwaga!"},
        {"Trwa pobieranie…", "Trwa pobieranie…"},
        {"Dodano format: CSV ", "Dodano format: CSV."},
        {"", ""},
    };
    for (const auto& [text, expected] : cases)
        EXPECT_EQ(EndSentence(QString::fromUtf8(text)), QString::fromUtf8(expected)) << text;
}

TEST(PolishText, SpacesCollapseAndTheFirstLetterIsCapital)
{
    // A no-break space counts as white space too and comes out as a plain one.
    const std::pair<const char*, const char*> spaces[] = {
        {"  Sklep \t  Papierniczy\n", "Sklep Papierniczy"}, {"", ""}, {" \t ", ""}, {"a\u00a0b", "a b"}};
    for (const auto& [text, expected] : spaces)
        EXPECT_EQ(CollapseSpaces(QString::fromUtf8(text)), QString::fromUtf8(expected)) << text;
    // A first character without a capital form, such as a digit, is left as it is.
    const std::pair<const char*, const char*> capitals[] = {
        {"zwrot do kontrahenta", "Zwrot do kontrahenta"}, {"łódź", "Łódź"}, {"", ""}, {"1 raz", "1 raz"}};
    for (const auto& [text, expected] : capitals)
        EXPECT_EQ(CapitalizeFirst(QString::fromUtf8(text)), QString::fromUtf8(expected)) << text;
}

} // namespace vendaro
