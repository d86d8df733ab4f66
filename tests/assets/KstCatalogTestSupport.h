/*
 * Builds a small asset classification and its rate list as semicolon-separated text, each with a
 * header row, and hands them out in two forms: loaded into a catalogue, or as a pair of store
 * entries with their names and codes. Both forms take their text from the same two functions, so a
 * row changed there shows up in either.
 */
#pragma once
// A small catalogue for the tests: a few groups, subgroups and kinds with the
// telling rows of the rate list.
#include "assets/KstCatalog.h"

#include <memory>

namespace vendaro::test {

inline QString KstFixtureItems()
{
    // The level equals the length of the symbol, and each symbol has its parents in the list, as
    // 487 lies under 48 and 4. Symbols are text, since the leading zero of 010 counts.
    return QStringLiteral(
        "symbol;poziom;nazwa\n"
        "0;1;GRUNTY\n01;2;Podgrupa 01\n010;3;Rodzaj 010\n011;3;Rodzaj 011\n"
        "1;1;BUDYNKI I LOKALE\n10;2;Budynki niemieszkalne\n102;3;Rodzaj 102\n11;2;Budynki mieszkalne\n110;3;Rodzaj 110\n"
        "12;2;Lokale\n122;3;Rodzaj 122\n"
        "4;1;GRUPA 4\n48;2;Podgrupa 48\n487;3;Zespoły komputerowe\n"
        "6;1;URZĄDZENIA TECHNICZNE\n62;2;Podgrupa 62\n629;3;Rodzaj 629\n"
        "7;1;ŚRODKI TRANSPORTU\n74;2;POJAZDY MECHANICZNE\n741;3;Samochody osobowe\n742;3;Rodzaj 742\n"
        "8;1;GRUPA 8\n80;2;Podgrupa 80\n803;3;Rodzaj 803\n"
        "9;1;GRUPA 9\n91;2;Podgrupa 91\n910;3;Rodzaj 910\n");
}

inline QString KstFixtureRates()
{
    // Symbol 487 falls under its own row at 30 and under the row of group 4 at 10, while 742 and
    // 910 have no row at any level. Rates are written with a decimal comma.
    return QStringLiteral(
        "pozycja;stawka;symbol;zakres;nazwa\n"
        "01;2,5;10;C;Budynki niemieszkalne\n"
        "01;4,5;102;W;Podziemne garaże i zadaszone parkingi oraz budynki kontroli ruchu powietrznego (wieże)\n"
        "01;10;010;W;Plantacje wikliny\n"
        "04;10;4;C;Maszyny, urządzenia i aparaty ogólnego zastosowania\n"
        "04;30;487;C;Zespoły komputerowe\n"
        "06;10;6;C;Urządzenia techniczne\n"
        "06;20;629;W;Telefony komórkowe\n"
        "07;20;741;C;Samochody osobowe\n"
        "08;20;8;C;Narzędzia, przyrządy, ruchomości i wyposażenie\n");
}

inline std::unique_ptr<TKstCatalog> KstFixture()
{
    auto catalog = std::make_unique<TKstCatalog>();
    catalog->Load(KstFixtureItems(), KstFixtureRates(), QStringLiteral("test"));
    return catalog;
}

// The fixture as the two built-in store entries.
inline TXmlSchemaFiles KstFixtureFiles()
{
    TXmlSchemaFile items;
    items.FileName = KstFileName;
    items.Structure = KstStructure;
    items.Code = KstCode;
    items.Content = KstFixtureItems();
    TXmlSchemaFile rates;
    rates.FileName = KstRatesFileName;
    rates.Structure = KstRatesStructure;
    rates.Code = KstRatesCode;
    rates.Content = KstFixtureRates();
    return {items, rates};
}

} // namespace vendaro::test
