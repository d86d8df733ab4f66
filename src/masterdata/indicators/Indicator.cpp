/*
 * Holds a built-in catalogue of Polish tax, social-insurance and wage figures and answers which
 * value of a figure applies on a given day. Constant tables give the definitions and dated values;
 * the definitions are turned into a list once and then shared, while the values are built afresh
 * on each request. Interest figures are not stored but derived from central-bank rates. The code
 * of a figure links everything: values, definitions and look-ups meet only through it, so it is
 * brought to one form before it is compared. Validation and display texts first find the
 * definition, because its unit sets the format and the upper limit.
 */
#include "masterdata/indicators/Indicator.h"

#include "core/db/DbParams.h"

#include <QHash>

#include <algorithm>
#include <span>

namespace vendaro {

namespace {

// The legal basis and the explanation of the calculation of each group, in group order.
constexpr const char16_t* kGroupLegal[] = {
    u"Art. 34a ustawy z 6 września 2001 r. o transporcie drogowym; § 2 rozporządzenia Ministra Infrastruktury z 25 marca 2002 r. w sprawie warunków ustalania oraz sposobu dokonywania zwrotu kosztów używania do celów służbowych samochodów osobowych, motocykli i motorowerów niebędących własnością pracodawcy (Dz.U. 2002 nr 27 poz. 271 ze zm., stawki: Dz.U. 2023 poz. 5); art. 23 ust. 1 pkt 36 ustawy o PIT.",
    u"§ 3 i § 4 rozporządzenia Ministra Infrastruktury z 25 marca 2002 r. (Dz.U. 2002 nr 27 poz. 271 ze zm.) - jazdy lokalne; art. 21 ust. 1 pkt 23b ustawy o PIT.",
    u"Art. 77⁵ Kodeksu pracy; rozporządzenie Ministra Pracy i Polityki Społecznej z 29 stycznia 2013 r. w sprawie należności przysługujących pracownikowi zatrudnionemu w państwowej lub samorządowej jednostce sfery budżetowej z tytułu podróży służbowej (Dz.U. 2013 poz. 167 ze zm., dieta: Dz.U. 2022 poz. 2302); art. 21 ust. 1 pkt 16 lit. a i art. 23 ust. 1 pkt 52 ustawy o PIT.",
    u"Art. 22 ustawy z 13 października 1998 r. o systemie ubezpieczeń społecznych; ustawa z 30 października 2002 r. o ubezpieczeniu społecznym z tytułu wypadków przy pracy i chorób zawodowych (stopa wypadkowa); przepisy o Funduszu Pracy, Funduszu Solidarnościowym, Funduszu Gwarantowanych Świadczeń Pracowniczych i Funduszu Emerytur Pomostowych; art. 79 ustawy z 27 sierpnia 2004 r. o świadczeniach opieki zdrowotnej finansowanych ze środków publicznych (składka zdrowotna).",
    u"Art. 18 ust. 8, art. 18a, art. 18c i art. 19 ust. 1 ustawy o systemie ubezpieczeń społecznych; art. 81 ustawy o świadczeniach opieki zdrowotnej finansowanych ze środków publicznych; ustawa budżetowa i komunikaty Prezesa GUS (przeciętne wynagrodzenie); art. 139-141 ustawy o emeryturach i rentach z FUS i komunikaty Prezesa ZUS (kwoty wolne od potrąceń z zasiłków).",
    u"Art. 359 § 2-2¹ i art. 481 § 2-2¹ Kodeksu cywilnego (obwieszczenia Ministra Sprawiedliwości); art. 4 pkt 3, art. 10 i art. 11c ustawy z 8 marca 2013 r. o przeciwdziałaniu nadmiernym opóźnieniom w transakcjach handlowych (obwieszczenia ministra właściwego do spraw gospodarki).",
    u"Art. 53, art. 54 § 1 pkt 5, art. 56, 56a, 56b i art. 63 § 1 Ordynacji podatkowej (obwieszczenia Ministra Finansów); art. 23 ustawy o systemie ubezpieczeń społecznych (zaległe składki).",
    u"Art. 27 ust. 1 i 1a, art. 30c, art. 30ca i art. 30h ustawy o PIT; art. 12 ustawy z 20 listopada 1998 r. o zryczałtowanym podatku dochodowym od niektórych przychodów osiąganych przez osoby fizyczne; limit odliczenia składki zdrowotnej - art. 30c ust. 2 pkt 2 ustawy o PIT.",
    u"Art. 22 ust. 2, 9 i 9a ustawy o PIT.",
    u"Art. 2 pkt 25, art. 21, art. 22a, art. 99 ust. 2-3, art. 108a ust. 1a i art. 113 ustawy o VAT; rozporządzenie Ministra Finansów w sprawie zwolnień z obowiązku prowadzenia ewidencji przy zastosowaniu kas rejestrujących.",
    u"Art. 2 i art. 8a ustawy z 10 października 2002 r. o minimalnym wynagrodzeniu za pracę; coroczne rozporządzenie Rady Ministrów (ogłaszane do 15 września).",
    u"Ustawa budżetowa (prognozowane przeciętne wynagrodzenie, art. 19 ust. 1 ustawy o systemie ubezpieczeń społecznych); komunikaty i obwieszczenia Prezesa GUS (przeciętne wynagrodzenie w gospodarce narodowej; w sektorze przedsiębiorstw w IV kwartale z wypłatami z zysku - art. 81 ust. 2b ustawy o świadczeniach opieki zdrowotnej).",
};
// Indexed directly by the group's number, like the legal texts above and the captions below, so
// the three arrays must keep the same order and length as TIndicatorGroup; nothing checks the
// index. The figures in these texts are for reading only. Where a rule is also computed, such as
// the 3,5 and 5,5 points of statutory interest, a change has to be made both here and in the
// function that adds the values.
constexpr const char16_t* kGroupCalculation[] = {
    u"Maksymalna stawka za 1 km przebiegu (zł/km) według rodzaju pojazdu: samochód osobowy z silnikiem o pojemności skokowej do 900 cm³ i powyżej 900 cm³, motocykl, motorower. Zwrot kosztów = liczba kilometrów z ewidencji przebiegu × stawka nie wyższa niż maksymalna. Ewidencja przebiegu: numer rejestracyjny i pojemność silnika, data i cel wyjazdu, trasa, liczba kilometrów, stawka, kwota, podpis pracodawcy. Pojazdy elektryczne i hybrydowe nie mają odrębnej stawki - projekt nowego rozporządzenia (stawki według napędu i mocy) nie został ogłoszony (stan na 13.10.2026).",
    u"Miesięczny limit kilometrów na jazdy lokalne według liczby mieszkańców gminy lub miasta: do 100 000 - 300 km, 100 001-200 000 - 500 km, powyżej 200 000 - 700 km. Ryczałt miesięczny = limit × stawka za 1 km; zmniejsza się o 1/22 za każdy roboczy dzień nieobecności (urlop, choroba, podróż służbowa ponad 8 godzin, inne). Wymagane: umowa z pracodawcą i miesięczne oświadczenie pracownika o używaniu pojazdu (dane pojazdu, liczba dni nieobecności).",
    u"Dieta za dobę podróży: podróż do 8 godzin - bez diety, 8-12 godzin - 50%, ponad 12 godzin - 100%; podróż dłuższa niż doba - 100% za każdą dobę, za niepełną dobę do 8 godzin 50%, ponad 8 godzin 100%. Zapewnione wyżywienie zmniejsza dietę: śniadanie 25%, obiad 50%, kolacja 25%. Nocleg: zwrot według rachunku do 20-krotności diety albo ryczałt 150% diety (nocleg co najmniej 6 godzin między 21:00 a 7:00); dojazdy komunikacją miejscową - ryczałt 20% diety za każdą rozpoczętą dobę. Do rozliczenia: daty i godziny wyjazdu i powrotu, miejscowość i cel podróży, zapewnione posiłki, rachunki. Projekt podwyżki diety do 60 zł (MRPiPS, styczeń 2026) nie został ogłoszony (stan na 13.10.2026).",
    u"Stopy procentowe składek: emerytalna 19,52% (po 9,76% płatnik i ubezpieczony), rentowe 8% (płatnik 6,5%, ubezpieczony 1,5%), chorobowa 2,45% (ubezpieczony; przedsiębiorca - dobrowolnie), wypadkowa - stopa płatnika (zgłaszający do 9 ubezpieczonych: 50% najwyższej stopy, obecnie 1,67%; rok składkowy od 1 kwietnia), Fundusz Pracy i Fundusz Solidarnościowy 2,45%, FGŚP 0,10%, FEP 1,5%; zdrowotna 9% (podatek liniowy 4,9%). Przedsiębiorca nie opłaca Funduszu Pracy, gdy podstawa jest niższa od minimalnego wynagrodzenia (np. preferencyjny ZUS).",
    u"Najniższa podstawa składek przedsiębiorcy - 60% prognozowanego przeciętnego wynagrodzenia; preferencyjna (pierwsze 24 miesiące) - 30% minimalnego wynagrodzenia; mały ZUS plus - od dochodu, przy przychodzie poprzedniego roku do 120 000 zł; roczny limit podstawy składek emerytalnej i rentowych - 30-krotność prognozowanego przeciętnego wynagrodzenia. Składka zdrowotna: skala i podatek liniowy - od dochodu, nie mniej niż 9% najniższej podstawy (od lutego 2026 r. - minimalne wynagrodzenie); ryczałt - 9% od 60%, 100% lub 180% przeciętnego wynagrodzenia w sektorze przedsiębiorstw w IV kwartale poprzedniego roku (z wypłatami z zysku) przy przychodzie do 60 000 zł, do 300 000 zł i powyżej. Rok składkowy najniższej składki zdrowotnej: luty - styczeń. Kwoty wolne od potrąceń z zasiłków wypłacanych przez płatnika (egzekucja alimentów i innych należności) - od 1 marca, za część miesiąca proporcjonalnie (/ 30 × dni zasiłku).",
    u"Odsetki ustawowe (kapitałowe) = stopa referencyjna NBP + 3,5 p.p.; za opóźnienie = stopa referencyjna + 5,5 p.p.; maksymalne - dwukrotność odsetek ustawowych (kapitałowych lub za opóźnienie). Zmiana od dnia zmiany stopy referencyjnej. Transakcje handlowe: stopa referencyjna z 1 stycznia lub 1 lipca + 10 p.p. (dłużnik - podmiot publiczny będący podmiotem leczniczym: + 8 p.p.), stała przez półrocze, oraz rekompensata 40, 70 lub 100 euro. Do obliczenia: kwota, termin zapłaty, dzień zapłaty i stawka w każdym dniu opóźnienia.",
    u"Stawka podstawowa = 200% podstawowej stopy oprocentowania kredytu lombardowego NBP + 2%, nie mniej niż 8%; obniżona (50%) - korekta deklaracji w ciągu 6 miesięcy od terminu płatności i zapłata zaległości w ciągu 7 dni od korekty; podwyższona (150%) - VAT i akcyza, zaległość ujawniona przez organ (art. 56b). Odsetki = kwota × dni zwłoki × stawka / 365, zaokrąglone do pełnych złotych; nie pobiera się ich, gdy nie przekraczają progu (8,70 zł - trzykrotność opłaty za list polecony). Zmiana stawki od dnia zmiany stopy lombardowej. Te same stawki - zaległe składki ZUS.",
    u"Skala podatkowa: 12% do 120 000 zł dochodu, 32% od nadwyżki; kwota zmniejszająca podatek 3 600 zł (kwota wolna 30 000 zł). Podatek liniowy 19% i roczny limit odliczenia składki zdrowotnej. IP Box 5%. Danina solidarnościowa 4% od nadwyżki dochodów ponad 1 000 000 zł. Ryczałt od przychodów ewidencjonowanych: 17%, 15%, 14%, 12,5%, 12%, 10%, 8,5%, 5,5%, 3% - według rodzaju przychodu; najem prywatny 8,5% do 100 000 zł przychodu, od nadwyżki 12,5%. Ryczałt może wybrać podatnik z przychodem w poprzednim roku do 2 000 000 euro, wpłaty kwartalne - do 200 000 euro (po kursie NBP z pierwszego dnia roboczego października poprzedniego roku). Limity są używane w ustawieniach PIT firmy.",
    u"Stosunek pracy: 250 zł miesięcznie (rocznie 3 000 zł, przy kilku stosunkach pracy najwyżej 4 500 zł); pracownik dojeżdżający z innej miejscowości: 300 zł (rocznie 3 600 zł, najwyżej 5 400 zł). Umowy zlecenia i o dzieło - 20% przychodu; prawa autorskie i pokrewne - 50% przychodu, łącznie w roku najwyżej 120 000 zł kosztów. Do zastosowania: rodzaj umowy, liczba stosunków pracy, oświadczenie pracownika o miejscu zamieszkania (koszty podwyższone).",
    u"Zwolnienie podmiotowe (art. 113): sprzedaż w poprzednim i bieżącym roku do 200 000 zł, od 2026 r. 240 000 zł (w proporcji przy rozpoczęciu działalności w trakcie roku). Mały podatnik (metoda kasowa, VAT kwartalny): sprzedaż brutto w poprzednim roku do 2 000 000 euro po kursie NBP z pierwszego dnia roboczego października poprzedniego roku, w zaokrągleniu do 1 000 zł. Sprzedaż na odległość w UE - 10 000 euro (42 000 zł). Mechanizm podzielonej płatności - faktura powyżej 15 000 zł brutto z towarami lub usługami z załącznika nr 15. Kasa rejestrująca - zwolnienie do 20 000 zł sprzedaży dla osób fizycznych nieprowadzących działalności. Limity zwolnienia i małego podatnika są używane w ustawieniach PIT i VAT firmy.",
    u"Minimalne wynagrodzenie miesięczne i minimalna stawka godzinowa (umowy zlecenia i o świadczenie usług) od 1 stycznia każdego roku. Zależą od nich m.in.: preferencyjna podstawa ZUS (30%), najniższa składka zdrowotna, Fundusz Pracy, kwota wolna od potrąceń, dodatek za pracę w nocy.",
    u"Prognozowane przeciętne wynagrodzenie na rok - podstawa ZUS przedsiębiorcy (60%) i limit 30-krotności. Przeciętne wynagrodzenie w sektorze przedsiębiorstw w IV kwartale poprzedniego roku z wypłatami z zysku - składka zdrowotna na ryczałcie. Przeciętne wynagrodzenie w gospodarce narodowej w kwartale i w roku (np. świadczenia, odszkodowania, kwoty wolne). Wartość kwartalna i roczna obowiązuje od pierwszego dnia okresu, którego dotyczy.",
};

// The built-in definitions in their fixed order: code, group, name, unit, legal basis, optional.
struct TDefinitionRow {
    // Upper case without spaces, the form NormalizeIndicatorCode produces, so that a normalised
    // code matches it directly. The value tables and the interest functions repeat these codes as
    // plain texts, and nothing checks them while values are added: a renamed code has to be
    // changed in each of those places.
    const char16_t* Code;
    // Places the row in a group for DefinitionsOfGroup. That function tests this field and not the
    // row's position, so the grouping comments in the table are only for the reader.
    TIndicatorGroup Group;
    const char16_t* Name;
    // Decides how a value of this figure is written and the highest value Validate accepts.
    // Changing iuPercent to iuAmount, for example, lifts the limit from 100 to 100 000 000.
    TIndicatorUnit Unit;
    const char16_t* LegalBasis;
    // Set on the figures for which the value tables below hold no row, such as the third and
    // fourth rates of the tax scale. Looking one of them up in the built-in values alone finds
    // nothing.
    bool Optional;
};

// The order here is the order in which BuiltInDefinitions and DefinitionsOfGroup hand the
// definitions out. Codes should be unique: when two rows share one, the look-ups return the first
// and the second can be reached only by walking the list.
constexpr TDefinitionRow kDefinitions[] = {
    // Mileage rates
    {u"KM_SAMOCHOD_DO_900", igMileageRates, u"Samochód osobowy - silnik do 900 cm³", iuRatePerKm, u"§ 2 pkt 1 lit. a rozporządzenia MI z 25.03.2002", false},
    {u"KM_SAMOCHOD_PONAD_900", igMileageRates, u"Samochód osobowy - silnik powyżej 900 cm³", iuRatePerKm, u"§ 2 pkt 1 lit. b rozporządzenia MI z 25.03.2002", false},
    {u"KM_MOTOCYKL", igMileageRates, u"Motocykl", iuRatePerKm, u"§ 2 pkt 2 rozporządzenia MI z 25.03.2002", false},
    {u"KM_MOTOROWER", igMileageRates, u"Motorower", iuRatePerKm, u"§ 2 pkt 3 rozporządzenia MI z 25.03.2002", false},
    // Mileage limits
    {u"LIMIT_KM_DO_100K", igMileageLimits, u"Gmina lub miasto do 100 000 mieszkańców", iuKilometers, u"§ 3 ust. 1 pkt 1 rozporządzenia MI z 25.03.2002", false},
    {u"LIMIT_KM_DO_200K", igMileageLimits, u"Gmina lub miasto od 100 001 do 200 000 mieszkańców", iuKilometers, u"§ 3 ust. 1 pkt 2 rozporządzenia MI z 25.03.2002", false},
    {u"LIMIT_KM_PONAD_200K", igMileageLimits, u"Gmina lub miasto powyżej 200 000 mieszkańców", iuKilometers, u"§ 3 ust. 1 pkt 3 rozporządzenia MI z 25.03.2002", false},
    // Domestic allowances
    {u"DIETA_KRAJOWA", igDomesticAllowances, u"Dieta za dobę podróży krajowej", iuAmount, u"§ 7 ust. 1 rozporządzenia MPiPS z 29.01.2013", false},
    {u"DIETA_NOCLEG_LIMIT", igDomesticAllowances, u"Limit zwrotu za nocleg (20-krotność diety)", iuAmount, u"§ 8 ust. 1 rozporządzenia MPiPS z 29.01.2013", false},
    {u"DIETA_NOCLEG_RYCZALT", igDomesticAllowances, u"Ryczałt za nocleg (150% diety)", iuAmount, u"§ 8 ust. 3 rozporządzenia MPiPS z 29.01.2013", false},
    {u"DIETA_DOJAZDY_RYCZALT", igDomesticAllowances, u"Ryczałt na dojazdy komunikacją miejscową (20% diety)", iuAmount, u"§ 4 ust. 1 rozporządzenia MPiPS z 29.01.2013", false},
    {u"DIETA_SNIADANIE", igDomesticAllowances, u"Zmniejszenie diety - śniadanie", iuPercent, u"§ 7 ust. 4 rozporządzenia MPiPS z 29.01.2013", false},
    {u"DIETA_OBIAD", igDomesticAllowances, u"Zmniejszenie diety - obiad", iuPercent, u"§ 7 ust. 4 rozporządzenia MPiPS z 29.01.2013", false},
    {u"DIETA_KOLACJA", igDomesticAllowances, u"Zmniejszenie diety - kolacja", iuPercent, u"§ 7 ust. 4 rozporządzenia MPiPS z 29.01.2013", false},
    // ZUS rates
    {u"ZUS_EMERYTALNA", igZusRates, u"Składka emerytalna - razem", iuPercent, u"Art. 22 ust. 1 pkt 1 ustawy o sus", false},
    {u"ZUS_EMERYTALNA_PLATNIK", igZusRates, u"Składka emerytalna - płatnik", iuPercent, u"Art. 16 ust. 1 ustawy o sus", false},
    {u"ZUS_EMERYTALNA_UBEZPIECZONY", igZusRates, u"Składka emerytalna - ubezpieczony", iuPercent, u"Art. 16 ust. 1 ustawy o sus", false},
    {u"ZUS_RENTOWA", igZusRates, u"Składka rentowa - razem", iuPercent, u"Art. 22 ust. 1 pkt 2 ustawy o sus", false},
    {u"ZUS_RENTOWA_PLATNIK", igZusRates, u"Składka rentowa - płatnik", iuPercent, u"Art. 16 ust. 1b ustawy o sus", false},
    {u"ZUS_RENTOWA_UBEZPIECZONY", igZusRates, u"Składka rentowa - ubezpieczony", iuPercent, u"Art. 16 ust. 1b ustawy o sus", false},
    {u"ZUS_CHOROBOWA", igZusRates, u"Składka chorobowa", iuPercent, u"Art. 22 ust. 1 pkt 3 ustawy o sus", false},
    {u"ZUS_WYPADKOWA", igZusRates, u"Składka wypadkowa - płatnik zgłaszający do 9 ubezpieczonych", iuPercent, u"Art. 28 ustawy o ubezpieczeniu wypadkowym", false},
    {u"ZUS_FP_FS", igZusRates, u"Fundusz Pracy i Fundusz Solidarnościowy", iuPercent, u"Art. 104 ustawy o promocji zatrudnienia", false},
    {u"ZUS_FGSP", igZusRates, u"Fundusz Gwarantowanych Świadczeń Pracowniczych", iuPercent, u"Art. 29 ustawy o ochronie roszczeń pracowniczych", false},
    {u"ZUS_FEP", igZusRates, u"Fundusz Emerytur Pomostowych", iuPercent, u"Art. 35 ustawy o emeryturach pomostowych", false},
    {u"ZUS_ZDROWOTNA", igZusRates, u"Składka zdrowotna", iuPercent, u"Art. 79 ust. 1 ustawy o świadczeniach", false},
    {u"ZUS_ZDROWOTNA_LINIOWY", igZusRates, u"Składka zdrowotna - podatek liniowy", iuPercent, u"Art. 79 ust. 1a ustawy o świadczeniach", false},
    // ZUS bases
    {u"ZUS_PODSTAWA", igZusBases, u"Najniższa podstawa składek przedsiębiorcy (60% prognozowanego przeciętnego wynagrodzenia)", iuAmount, u"Art. 18 ust. 8 ustawy o sus", false},
    {u"ZUS_PODSTAWA_PREFERENCYJNA", igZusBases, u"Preferencyjna podstawa składek (30% minimalnego wynagrodzenia)", iuAmount, u"Art. 18a ust. 1 ustawy o sus", false},
    {u"ZUS_LIMIT_ROCZNY", igZusBases, u"Roczny limit podstawy składek emerytalnej i rentowych (30-krotność)", iuAmount, u"Art. 19 ust. 1 ustawy o sus", false},
    {u"ZUS_MALY_ZUS_LIMIT_PRZYCHODU", igZusBases, u"Mały ZUS plus - limit przychodu z poprzedniego roku", iuAmount, u"Art. 18c ust. 1 ustawy o sus", false},
    {u"ZUS_ZDROWOTNA_PODSTAWA_MIN", igZusBases, u"Składka zdrowotna - najniższa podstawa (skala i podatek liniowy)", iuAmount, u"Art. 81 ust. 2 ustawy o świadczeniach", false},
    {u"ZUS_ZDROWOTNA_RYCZALT_PODSTAWA_1", igZusBases, u"Składka zdrowotna, ryczałt - podstawa przy przychodzie do 60 000 zł (60%)", iuAmount, u"Art. 81 ust. 2b pkt 1 ustawy o świadczeniach", false},
    {u"ZUS_ZDROWOTNA_RYCZALT_PODSTAWA_2", igZusBases, u"Składka zdrowotna, ryczałt - podstawa przy przychodzie do 300 000 zł (100%)", iuAmount, u"Art. 81 ust. 2b pkt 2 ustawy o świadczeniach", false},
    {u"ZUS_ZDROWOTNA_RYCZALT_PODSTAWA_3", igZusBases, u"Składka zdrowotna, ryczałt - podstawa przy przychodzie powyżej 300 000 zł (180%)", iuAmount, u"Art. 81 ust. 2b pkt 3 ustawy o świadczeniach", false},
    {u"ZUS_ZDROWOTNA_RYCZALT_PROG_1", igZusBases, u"Składka zdrowotna, ryczałt - pierwszy próg przychodu", iuAmount, u"Art. 81 ust. 2b pkt 1 ustawy o świadczeniach", false},
    {u"ZUS_ZDROWOTNA_RYCZALT_PROG_2", igZusBases, u"Składka zdrowotna, ryczałt - drugi próg przychodu", iuAmount, u"Art. 81 ust. 2b pkt 2 ustawy o świadczeniach", false},
    {u"ZASILEK_KWOTA_WOLNA_ALIMENTY", igZusBases, u"Kwota wolna od potrąceń z zasiłków - egzekucja alimentów (miesięcznie, netto)", iuAmount, u"Art. 141 ust. 1 pkt 1 ustawy o emeryturach i rentach z FUS", false},
    {u"ZASILEK_KWOTA_WOLNA_EGZEKUCJA", igZusBases, u"Kwota wolna od potrąceń z zasiłków - egzekucja innych należności (miesięcznie, netto)", iuAmount, u"Art. 141 ust. 1 pkt 2 ustawy o emeryturach i rentach z FUS", false},
    // Statutory and commercial interest
    {u"ODSETKI_USTAWOWE", igStatutoryInterest, u"Odsetki ustawowe (kapitałowe)", iuPercent, u"Art. 359 § 2 Kodeksu cywilnego", false},
    {u"ODSETKI_ZA_OPOZNIENIE", igStatutoryInterest, u"Odsetki ustawowe za opóźnienie", iuPercent, u"Art. 481 § 2 Kodeksu cywilnego", false},
    {u"ODSETKI_MAKSYMALNE", igStatutoryInterest, u"Odsetki maksymalne (kapitałowe)", iuPercent, u"Art. 359 § 2¹ Kodeksu cywilnego", false},
    {u"ODSETKI_MAKSYMALNE_ZA_OPOZNIENIE", igStatutoryInterest, u"Odsetki maksymalne za opóźnienie", iuPercent, u"Art. 481 § 2¹ Kodeksu cywilnego", false},
    {u"ODSETKI_HANDLOWE", igStatutoryInterest, u"Odsetki ustawowe za opóźnienie w transakcjach handlowych", iuPercent, u"Art. 4 pkt 3 ustawy o przeciwdziałaniu nadmiernym opóźnieniom", false},
    {u"ODSETKI_HANDLOWE_LECZNICZE", igStatutoryInterest, u"Odsetki w transakcjach handlowych - dłużnik będący publicznym podmiotem leczniczym", iuPercent, u"Art. 4 pkt 3 lit. a ustawy o przeciwdziałaniu nadmiernym opóźnieniom", false},
    // Tax-arrears interest
    {u"ODSETKI_PODATKOWE", igTaxArrearsInterest, u"Odsetki od zaległości podatkowych - stawka podstawowa", iuPercent, u"Art. 56 § 1 Ordynacji podatkowej", false},
    {u"ODSETKI_PODATKOWE_OBNIZONE", igTaxArrearsInterest, u"Odsetki od zaległości podatkowych - stawka obniżona (50%)", iuPercent, u"Art. 56a Ordynacji podatkowej", false},
    {u"ODSETKI_PODATKOWE_PODWYZSZONE", igTaxArrearsInterest, u"Odsetki od zaległości podatkowych - stawka podwyższona (150%)", iuPercent, u"Art. 56b Ordynacji podatkowej", false},
    {u"ODSETKI_PODATKOWE_PROG", igTaxArrearsInterest, u"Próg poboru odsetek (odsetek nie pobiera się do tej kwoty)", iuAmount, u"Art. 54 § 1 pkt 5 Ordynacji podatkowej", false},
    // Income-tax rates and limits
    {u"PIT_SKALA_STAWKA_1", igIncomeTaxRates, u"Skala podatkowa - pierwsza stawka", iuPercent, u"Art. 27 ust. 1 ustawy o PIT", false},
    {u"PIT_SKALA_STAWKA_2", igIncomeTaxRates, u"Skala podatkowa - druga stawka", iuPercent, u"Art. 27 ust. 1 ustawy o PIT", false},
    {u"PIT_SKALA_PROG", igIncomeTaxRates, u"Skala podatkowa - pierwszy próg dochodu", iuAmount, u"Art. 27 ust. 1 ustawy o PIT", false},
    {u"PIT_SKALA_PROG_2", igIncomeTaxRates, u"Skala podatkowa - drugi próg dochodu", iuAmount, u"Art. 27 ust. 1 ustawy o PIT", true},
    {u"PIT_SKALA_STAWKA_3", igIncomeTaxRates, u"Skala podatkowa - trzecia stawka", iuPercent, u"Art. 27 ust. 1 ustawy o PIT", true},
    {u"PIT_SKALA_PROG_3", igIncomeTaxRates, u"Skala podatkowa - trzeci próg dochodu", iuAmount, u"Art. 27 ust. 1 ustawy o PIT", true},
    {u"PIT_SKALA_STAWKA_4", igIncomeTaxRates, u"Skala podatkowa - czwarta stawka", iuPercent, u"Art. 27 ust. 1 ustawy o PIT", true},
    {u"PIT_KWOTA_WOLNA", igIncomeTaxRates, u"Kwota wolna od podatku (roczna)", iuAmount, u"Art. 27 ust. 1 ustawy o PIT", false},
    {u"PIT_KWOTA_ZMNIEJSZAJACA", igIncomeTaxRates, u"Kwota zmniejszająca podatek (roczna)", iuAmount, u"Art. 27 ust. 1a ustawy o PIT", false},
    {u"PIT_LINIOWY", igIncomeTaxRates, u"Podatek liniowy", iuPercent, u"Art. 30c ust. 1 ustawy o PIT", false},
    {u"PIT_LINIOWY_LIMIT_ZDROWOTNEJ", igIncomeTaxRates, u"Podatek liniowy - roczny limit odliczenia składki zdrowotnej", iuAmount, u"Art. 30c ust. 2 pkt 2 ustawy o PIT", false},
    {u"PIT_IP_BOX", igIncomeTaxRates, u"IP Box - stawka podatku", iuPercent, u"Art. 30ca ust. 1 ustawy o PIT", false},
    {u"PIT_DANINA", igIncomeTaxRates, u"Danina solidarnościowa - stawka", iuPercent, u"Art. 30h ust. 1 ustawy o PIT", false},
    {u"PIT_DANINA_PROG", igIncomeTaxRates, u"Danina solidarnościowa - próg dochodów", iuAmount, u"Art. 30h ust. 1 ustawy o PIT", false},
    {u"PIT_ULGI_LIMIT", igIncomeTaxRates, u"Ulgi dla młodych, na powrót, dla rodzin 4+ i dla seniorów - roczny limit przychodów zwolnionych", iuAmount, u"Art. 21 ust. 1 pkt 148 i 152-154 ustawy o PIT", false},
    {u"PIT_RYCZALT_UMOWY", igIncomeTaxRates, u"Zryczałtowany podatek od małych umów zlecenia i o dzieło", iuPercent, u"Art. 30 ust. 1 pkt 5a ustawy o PIT", false},
    {u"PIT_RYCZALT_UMOWY_PROG", igIncomeTaxRates, u"Zryczałtowany podatek od małych umów - próg należności", iuAmount, u"Art. 30 ust. 1 pkt 5a ustawy o PIT", false},
    {u"RYCZALT_17", igIncomeTaxRates, u"Ryczałt od przychodów ewidencjonowanych - 17%", iuPercent, u"Art. 12 ust. 1 pkt 1 ustawy o ryczałcie", false},
    {u"RYCZALT_15", igIncomeTaxRates, u"Ryczałt od przychodów ewidencjonowanych - 15%", iuPercent, u"Art. 12 ust. 1 pkt 2 ustawy o ryczałcie", false},
    {u"RYCZALT_14", igIncomeTaxRates, u"Ryczałt od przychodów ewidencjonowanych - 14%", iuPercent, u"Art. 12 ust. 1 pkt 2b ustawy o ryczałcie", false},
    {u"RYCZALT_12_5", igIncomeTaxRates, u"Ryczałt od przychodów ewidencjonowanych - 12,5%", iuPercent, u"Art. 12 ust. 1 pkt 2c ustawy o ryczałcie", false},
    {u"RYCZALT_12", igIncomeTaxRates, u"Ryczałt od przychodów ewidencjonowanych - 12%", iuPercent, u"Art. 12 ust. 1 pkt 2a ustawy o ryczałcie", false},
    {u"RYCZALT_10", igIncomeTaxRates, u"Ryczałt od przychodów ewidencjonowanych - 10%", iuPercent, u"Art. 12 ust. 1 pkt 2d ustawy o ryczałcie", false},
    {u"RYCZALT_8_5", igIncomeTaxRates, u"Ryczałt od przychodów ewidencjonowanych - 8,5%", iuPercent, u"Art. 12 ust. 1 pkt 5 ustawy o ryczałcie", false},
    {u"RYCZALT_5_5", igIncomeTaxRates, u"Ryczałt od przychodów ewidencjonowanych - 5,5%", iuPercent, u"Art. 12 ust. 1 pkt 5a ustawy o ryczałcie", false},
    {u"RYCZALT_3", igIncomeTaxRates, u"Ryczałt od przychodów ewidencjonowanych - 3%", iuPercent, u"Art. 12 ust. 1 pkt 7 ustawy o ryczałcie", false},
    {u"RYCZALT_NAJEM_PROG", igIncomeTaxRates, u"Ryczałt od najmu prywatnego - próg przychodu dla stawki 8,5%", iuAmount, u"Art. 12 ust. 1 pkt 3 lit. a ustawy o ryczałcie", false},
    {u"RYCZALT_LIMIT_PRZYCHODU", igIncomeTaxRates, u"Ryczałt - limit przychodu z poprzedniego roku (2 000 000 euro)", iuAmount, u"Art. 6 ust. 4 pkt 1 ustawy o ryczałcie", false},
    {u"RYCZALT_KWARTALNY_LIMIT", igIncomeTaxRates, u"Ryczałt - limit przychodu dla wpłat kwartalnych (200 000 euro)", iuAmount, u"Art. 21 ust. 1a ustawy o ryczałcie", false},
    {u"PIT_KASOWY_LIMIT", igIncomeTaxRates, u"Kasowy PIT - limit przychodu z poprzedniego roku", iuAmount, u"Art. 14c ust. 1 pkt 1 ustawy o PIT", false},
    {u"CIT_STAWKA", igIncomeTaxRates, u"CIT - stawka podstawowa", iuPercent, u"Art. 19 ust. 1 pkt 1 ustawy o CIT", false},
    {u"CIT_STAWKA_OBNIZONA", igIncomeTaxRates, u"CIT - stawka obniżona (mały podatnik, rozpoczynający działalność)", iuPercent, u"Art. 19 ust. 1 pkt 2 ustawy o CIT", false},
    {u"CIT_STAWKA_PODWYZSZONA", igIncomeTaxRates, u"CIT - stawka podwyższona (przychody powyżej 50 mln euro, duże grupy)", iuPercent, u"Art. 19 ust. 1 pkt 6 ustawy o CIT (od roku podatkowego rozpoczętego po 31.12.2026)", true},
    // Deductible costs
    {u"KUP_PRACA", igDeductibleCosts, u"Stosunek pracy - koszty miesięczne", iuAmount, u"Art. 22 ust. 2 pkt 1 ustawy o PIT", false},
    {u"KUP_PRACA_ROCZNY_MAKS", igDeductibleCosts, u"Stosunek pracy - roczne koszty przy kilku stosunkach pracy (najwyżej)", iuAmount, u"Art. 22 ust. 2 pkt 2 ustawy o PIT", false},
    {u"KUP_PRACA_PODWYZSZONE", igDeductibleCosts, u"Stosunek pracy - koszty podwyższone (dojazd z innej miejscowości)", iuAmount, u"Art. 22 ust. 2 pkt 3 ustawy o PIT", false},
    {u"KUP_PRACA_PODWYZSZONE_ROCZNY_MAKS", igDeductibleCosts, u"Stosunek pracy - roczne koszty podwyższone przy kilku stosunkach pracy (najwyżej)", iuAmount, u"Art. 22 ust. 2 pkt 4 ustawy o PIT", false},
    {u"KUP_ZLECENIE_DZIELO", igDeductibleCosts, u"Umowy zlecenia i o dzieło - koszty ryczałtowe", iuPercent, u"Art. 22 ust. 9 pkt 4 ustawy o PIT", false},
    {u"KUP_PRAWA_AUTORSKIE", igDeductibleCosts, u"Prawa autorskie i pokrewne - koszty ryczałtowe", iuPercent, u"Art. 22 ust. 9 pkt 3 ustawy o PIT", false},
    {u"KUP_PRAWA_AUTORSKIE_LIMIT", igDeductibleCosts, u"Prawa autorskie i pokrewne - roczny limit kosztów", iuAmount, u"Art. 22 ust. 9a ustawy o PIT", false},
    // VAT thresholds
    {u"VAT_ZWOLNIENIE_PODMIOTOWE", igVatThresholds, u"Zwolnienie podmiotowe z VAT - limit sprzedaży", iuAmount, u"Art. 113 ust. 1 ustawy o VAT", false},
    {u"VAT_MALY_PODATNIK", igVatThresholds, u"Mały podatnik (VAT i PIT) - limit sprzedaży brutto (2 000 000 euro)", iuAmount, u"Art. 2 pkt 25 ustawy o VAT; art. 5a pkt 20 ustawy o PIT", false},
    {u"VAT_SPRZEDAZ_NA_ODLEGLOSC", igVatThresholds, u"Sprzedaż na odległość w UE - próg (10 000 euro)", iuAmount, u"Art. 22a ustawy o VAT", false},
    {u"VAT_MPP_PROG", igVatThresholds, u"Mechanizm podzielonej płatności - próg faktury brutto", iuAmount, u"Art. 108a ust. 1a ustawy o VAT", false},
    {u"VAT_KASA_ZWOLNIENIE", igVatThresholds, u"Kasa rejestrująca - limit zwolnienia", iuAmount, u"Rozporządzenie MF w sprawie zwolnień z kas rejestrujących", false},
    // Minimum wage
    {u"MINIMALNE_WYNAGRODZENIE", igMinimumWage, u"Minimalne wynagrodzenie miesięczne", iuAmount, u"Art. 2 ustawy o minimalnym wynagrodzeniu za pracę", false},
    {u"MINIMALNA_STAWKA_GODZINOWA", igMinimumWage, u"Minimalna stawka godzinowa (umowy zlecenia i o świadczenie usług)", iuAmount, u"Art. 8a ustawy o minimalnym wynagrodzeniu za pracę", false},
    // Average wage
    {u"PRZECIETNE_PROGNOZOWANE", igAverageWage, u"Prognozowane przeciętne wynagrodzenie na rok", iuAmount, u"Art. 19 ust. 1 ustawy o sus", false},
    {u"PRZECIETNE_IV_KW_Z_ZYSKIEM", igAverageWage, u"Przeciętne wynagrodzenie w sektorze przedsiębiorstw w IV kwartale z wypłatami z zysku", iuAmount, u"Art. 81 ust. 2b ustawy o świadczeniach", false},
    {u"PRZECIETNE_KWARTALNE", igAverageWage, u"Przeciętne wynagrodzenie w gospodarce narodowej w kwartale", iuAmount, u"Komunikat Prezesa GUS", false},
    {u"PRZECIETNE_ROCZNE", igAverageWage, u"Przeciętne wynagrodzenie w gospodarce narodowej w roku", iuAmount, u"Komunikat Prezesa GUS", false},
    {u"ZFSS_PODSTAWA", igAverageWage, u"ZFŚS - przeciętne miesięczne wynagrodzenie, podstawa odpisu", iuAmount, u"Art. 5 ust. 2 ustawy o zakładowym funduszu świadczeń socjalnych", false},
};

// In the order of TIndicatorGroup, as IndicatorGroupCaption takes the entry at the group's number
// without a range check.
constexpr const char16_t* kGroupCaptions[] = {
    u"Stawki kilometrówki",
    u"Limity kilometrów dla miast",
    u"Diety w podróżach krajowych",
    u"Stawki składek ZUS",
    u"Podstawy i składki ZUS",
    u"Odsetki ustawowe",
    u"Odsetki od zaległości podatkowych",
    u"Stawki podatku dochodowego",
    u"Koszty uzyskania przychodu",
    u"Progi podatku VAT",
    u"Wynagrodzenia minimalne",
    u"Wynagrodzenia przeciętne",
};

// The central-bank rates from which the interest values are derived: day, rate, note.
struct TRateRule {
    // The first day on which the rate applies, written as yyyy-MM-dd. No end day is kept: a rate
    // lasts until a later row takes over.
    const char16_t* Day;
    // In percent with a decimal point, kept as text so that Money reads the decimal digits
    // directly and no binary floating-point value comes in between.
    const char16_t* Rate;
    // Placed before the rate in the legal text of the derived values; empty leaves the rate alone.
    const char16_t* Note;
};
// The reference rate, with a row for each change. AddStatutoryInterest makes four values from a
// row, so the eight rows give 32 values. Adding a change of the rate means adding one row here,
// and usually one to the lombard table as well, since the two tables have changed on the same
// days.
constexpr TRateRule kStatutoryRules[] = {
    {u"2025-01-01", u"5.75", u""},
    {u"2025-05-08", u"5.25", u""},
    {u"2025-07-03", u"5", u""},
    {u"2025-09-04", u"4.75", u""},
    {u"2025-10-09", u"4.5", u""},
    {u"2025-11-06", u"4.25", u""},
    {u"2025-12-04", u"4", u""},
    {u"2026-03-05", u"3.75", u"M.P. 2026 poz. 367"},
};
// The same reference rate, but only as it stood on 1 January or 1 July, because commercial
// interest is fixed for half a year. The row of 2025-07-01 therefore holds 5.25: the cut to 5 came
// on 2025-07-03, two days too late to count for that half-year. Copying a mid-period change into
// this table would give a wrong rate until the next half-year.
constexpr TRateRule kCommercialRules[] = {
    {u"2025-01-01", u"5.75", u""},
    {u"2025-07-01", u"5.25", u""},
    {u"2026-01-01", u"4", u""},
    {u"2026-07-01", u"3.75", u"M.P. 2026 poz. 642"},
};
// The lombard rate, not the reference rate: here it is half a point higher on each day the two
// tables share. AddTaxArrearsInterest makes three values from each row.
constexpr TRateRule kTaxArrearsRules[] = {
    {u"2025-01-01", u"6.25", u""},
    {u"2025-05-08", u"5.75", u""},
    {u"2025-07-03", u"5.5", u""},
    {u"2025-09-04", u"5.25", u""},
    {u"2025-10-09", u"5", u""},
    {u"2025-11-06", u"4.75", u""},
    {u"2025-12-04", u"4.5", u""},
    {u"2026-03-05", u"4.25", u"M.P. 2026 poz. 269"},
};
// The other built-in values in their order: code, day, value, legal act. The
// interest values come between the two parts.
struct TValueRow {
    // Must equal a code in kDefinitions. A value with an unknown code is still added, but it is
    // shown without a unit and Validate rejects it.
    const char16_t* Code;
    // The value applies from this day on, including the day itself, until a later row of the same
    // code starts.
    const char16_t* Day;
    // Decimal point and no thousands separator, whatever the display format; the unit comes from
    // the definition.
    const char16_t* Value;
    // Free text stored with the value. Where a figure was calculated, the calculation is often
    // noted here, but the program does not read it, so the number in the row has to be worked out
    // by hand.
    const char16_t* LegalAct;
};
// A code has one row per change, and a row is needed only when the value changes.
// ZUS_ZDROWOTNA_PODSTAWA_MIN shows why the day matters: its yearly change falls on 1 February, so
// January 2026 still gets 3499.5 and February 2026 gets 4806. Old rows must stay, as documents of
// earlier days are answered from them.
constexpr TValueRow kValuesBeforeInterest[] = {
    {u"KM_SAMOCHOD_DO_900", u"2025-01-01", u"0.89", u"Dz.U. 2023 poz. 5"},
    {u"KM_SAMOCHOD_PONAD_900", u"2025-01-01", u"1.15", u"Dz.U. 2023 poz. 5"},
    {u"KM_MOTOCYKL", u"2025-01-01", u"0.69", u"Dz.U. 2023 poz. 5"},
    {u"KM_MOTOROWER", u"2025-01-01", u"0.42", u"Dz.U. 2023 poz. 5"},
    {u"LIMIT_KM_DO_100K", u"2025-01-01", u"300", u"Dz.U. 2002 nr 27 poz. 271"},
    {u"LIMIT_KM_DO_200K", u"2025-01-01", u"500", u"Dz.U. 2002 nr 27 poz. 271"},
    {u"LIMIT_KM_PONAD_200K", u"2025-01-01", u"700", u"Dz.U. 2002 nr 27 poz. 271"},
    {u"DIETA_KRAJOWA", u"2025-01-01", u"45", u"Dz.U. 2022 poz. 2302"},
    {u"DIETA_NOCLEG_LIMIT", u"2025-01-01", u"900", u"Dz.U. 2022 poz. 2302; 20 × dieta"},
    {u"DIETA_NOCLEG_RYCZALT", u"2025-01-01", u"67.5", u"Dz.U. 2022 poz. 2302; 150% diety"},
    {u"DIETA_DOJAZDY_RYCZALT", u"2025-01-01", u"9", u"Dz.U. 2022 poz. 2302; 20% diety"},
    {u"DIETA_SNIADANIE", u"2025-01-01", u"25", u"Dz.U. 2013 poz. 167"},
    {u"DIETA_OBIAD", u"2025-01-01", u"50", u"Dz.U. 2013 poz. 167"},
    {u"DIETA_KOLACJA", u"2025-01-01", u"25", u"Dz.U. 2013 poz. 167"},
    {u"ZUS_EMERYTALNA", u"2025-01-01", u"19.52", u"Ustawa o systemie ubezpieczeń społecznych"},
    {u"ZUS_EMERYTALNA_PLATNIK", u"2025-01-01", u"9.76", u"Ustawa o systemie ubezpieczeń społecznych"},
    {u"ZUS_EMERYTALNA_UBEZPIECZONY", u"2025-01-01", u"9.76", u"Ustawa o systemie ubezpieczeń społecznych"},
    {u"ZUS_RENTOWA", u"2025-01-01", u"8", u"Ustawa o systemie ubezpieczeń społecznych"},
    {u"ZUS_RENTOWA_PLATNIK", u"2025-01-01", u"6.5", u"Ustawa o systemie ubezpieczeń społecznych"},
    {u"ZUS_RENTOWA_UBEZPIECZONY", u"2025-01-01", u"1.5", u"Ustawa o systemie ubezpieczeń społecznych"},
    {u"ZUS_CHOROBOWA", u"2025-01-01", u"2.45", u"Ustawa o systemie ubezpieczeń społecznych"},
    {u"ZUS_WYPADKOWA", u"2025-01-01", u"1.67", u"Ustawa o ubezpieczeniu wypadkowym; 50% najwyższej stopy"},
    {u"ZUS_FP_FS", u"2025-01-01", u"2.45", u"Fundusz Pracy i Fundusz Solidarnościowy"},
    {u"ZUS_FGSP", u"2025-01-01", u"0.1", u"Ustawa o ochronie roszczeń pracowniczych"},
    {u"ZUS_FEP", u"2025-01-01", u"1.5", u"Ustawa o emeryturach pomostowych"},
    {u"ZUS_ZDROWOTNA", u"2025-01-01", u"9", u"Ustawa o świadczeniach opieki zdrowotnej"},
    {u"ZUS_ZDROWOTNA_LINIOWY", u"2025-01-01", u"4.9", u"Ustawa o świadczeniach opieki zdrowotnej"},
    {u"ZUS_PODSTAWA", u"2025-01-01", u"5203.8", u"60% × 8 673,00 zł"},
    {u"ZUS_PODSTAWA", u"2026-01-01", u"5652", u"60% × 9 420,00 zł"},
    {u"ZUS_PODSTAWA", u"2027-01-01", u"6019.8", u"60% × 10 033,00 zł (M.P. 2026 poz. 1098)"},
    {u"ZUS_PODSTAWA_PREFERENCYJNA", u"2025-01-01", u"1399.8", u"30% × 4 666,00 zł"},
    {u"ZUS_PODSTAWA_PREFERENCYJNA", u"2026-01-01", u"1441.8", u"30% × 4 806,00 zł"},
    {u"ZUS_PODSTAWA_PREFERENCYJNA", u"2027-01-01", u"1485", u"30% × 4 950,00 zł (Dz.U. 2026 poz. 1213)"},
    {u"ZUS_LIMIT_ROCZNY", u"2025-01-01", u"260190", u"30 × 8 673,00 zł"},
    {u"ZUS_LIMIT_ROCZNY", u"2026-01-01", u"282600", u"30 × 9 420,00 zł"},
    {u"ZUS_LIMIT_ROCZNY", u"2027-01-01", u"300990", u"30 × 10 033,00 zł (M.P. 2026 poz. 1098)"},
    {u"ZUS_MALY_ZUS_LIMIT_PRZYCHODU", u"2025-01-01", u"120000", u"Art. 18c ust. 1 ustawy o sus"},
    {u"ZUS_ZDROWOTNA_PODSTAWA_MIN", u"2025-01-01", u"4242", u"Minimalne wynagrodzenie od 1.01.2024 (styczeń 2025)"},
    {u"ZUS_ZDROWOTNA_PODSTAWA_MIN", u"2025-02-01", u"3499.5", u"75% × 4 666,00 zł"},
    {u"ZUS_ZDROWOTNA_PODSTAWA_MIN", u"2026-02-01", u"4806", u"100% × 4 806,00 zł"},
    {u"ZUS_ZDROWOTNA_PODSTAWA_MIN", u"2027-02-01", u"4950", u"100% × 4 950,00 zł (Dz.U. 2026 poz. 1213)"},
    {u"ZUS_ZDROWOTNA_RYCZALT_PODSTAWA_1", u"2025-01-01", u"5129.51", u"60% × 8 549,18 zł"},
    {u"ZUS_ZDROWOTNA_RYCZALT_PODSTAWA_1", u"2026-01-01", u"5537.18", u"60% × 9 228,64 zł"},
    {u"ZUS_ZDROWOTNA_RYCZALT_PODSTAWA_2", u"2025-01-01", u"8549.18", u"100% × 8 549,18 zł"},
    {u"ZUS_ZDROWOTNA_RYCZALT_PODSTAWA_2", u"2026-01-01", u"9228.64", u"100% × 9 228,64 zł"},
    {u"ZUS_ZDROWOTNA_RYCZALT_PODSTAWA_3", u"2025-01-01", u"15388.52", u"180% × 8 549,18 zł"},
    {u"ZUS_ZDROWOTNA_RYCZALT_PODSTAWA_3", u"2026-01-01", u"16611.55", u"180% × 9 228,64 zł"},
    {u"ZUS_ZDROWOTNA_RYCZALT_PROG_1", u"2025-01-01", u"60000", u"Art. 81 ust. 2b ustawy o świadczeniach"},
    {u"ZUS_ZDROWOTNA_RYCZALT_PROG_2", u"2025-01-01", u"300000", u"Art. 81 ust. 2b ustawy o świadczeniach"},
    {u"ZASILEK_KWOTA_WOLNA_ALIMENTY", u"2025-01-01", u"764.62", u"Komunikat Prezesa ZUS (od 1.03.2024)"},
    {u"ZASILEK_KWOTA_WOLNA_ALIMENTY", u"2025-03-01", u"806.67", u"Komunikat Prezesa ZUS (od 1.03.2025)"},
    {u"ZASILEK_KWOTA_WOLNA_ALIMENTY", u"2026-03-01", u"849.42", u"M.P. 2026 poz. 220"},
    {u"ZASILEK_KWOTA_WOLNA_EGZEKUCJA", u"2025-01-01", u"1261.64", u"Komunikat Prezesa ZUS (od 1.03.2024)"},
    {u"ZASILEK_KWOTA_WOLNA_EGZEKUCJA", u"2025-03-01", u"1331.03", u"Komunikat Prezesa ZUS (od 1.03.2025)"},
    {u"ZASILEK_KWOTA_WOLNA_EGZEKUCJA", u"2026-03-01", u"1401.57", u"M.P. 2026 poz. 220"},
};
// Begins with the threshold for tax-arrears interest, which is a fixed amount and not derived from
// a rate, so it is listed here right after the derived interest. Rows of one code need not stand
// together or in date order: the 2027 rows of the two lump-sum tax limits follow each other at the
// end of theirs, and TryFindIndicatorValue still finds the right one because it compares the days.
constexpr TValueRow kValuesAfterInterest[] = {
    {u"ODSETKI_PODATKOWE_PROG", u"2025-01-01", u"8.7", u"Trzykrotność opłaty za list polecony"},
    {u"PIT_SKALA_STAWKA_1", u"2025-01-01", u"12", u"Ustawa o PIT"},
    {u"PIT_SKALA_STAWKA_2", u"2025-01-01", u"32", u"Ustawa o PIT"},
    {u"PIT_SKALA_PROG", u"2025-01-01", u"120000", u"Ustawa o PIT"},
    {u"PIT_KWOTA_WOLNA", u"2025-01-01", u"30000", u"Ustawa o PIT"},
    {u"PIT_KWOTA_ZMNIEJSZAJACA", u"2025-01-01", u"3600", u"Ustawa o PIT"},
    {u"PIT_LINIOWY", u"2025-01-01", u"19", u"Ustawa o PIT"},
    {u"PIT_LINIOWY_LIMIT_ZDROWOTNEJ", u"2025-01-01", u"12900", u"Obwieszczenie Ministra Finansów (2025)"},
    {u"PIT_LINIOWY_LIMIT_ZDROWOTNEJ", u"2026-01-01", u"14100", u"Obwieszczenie Ministra Finansów (M.P. z 17.12.2025)"},
    {u"PIT_IP_BOX", u"2025-01-01", u"5", u"Ustawa o PIT"},
    {u"PIT_DANINA", u"2025-01-01", u"4", u"Ustawa o PIT"},
    {u"PIT_DANINA_PROG", u"2025-01-01", u"1000000", u"Ustawa o PIT"},
    {u"PIT_ULGI_LIMIT", u"2025-01-01", u"85528", u"Ustawa o PIT"},
    {u"PIT_RYCZALT_UMOWY", u"2025-01-01", u"12", u"Ustawa o PIT (od 1.07.2022)"},
    {u"PIT_RYCZALT_UMOWY_PROG", u"2025-01-01", u"200", u"Ustawa o PIT"},
    {u"RYCZALT_17", u"2025-01-01", u"17", u"Ustawa o ryczałcie"},
    {u"RYCZALT_15", u"2025-01-01", u"15", u"Ustawa o ryczałcie"},
    {u"RYCZALT_14", u"2025-01-01", u"14", u"Ustawa o ryczałcie"},
    {u"RYCZALT_12_5", u"2025-01-01", u"12.5", u"Ustawa o ryczałcie"},
    {u"RYCZALT_12", u"2025-01-01", u"12", u"Ustawa o ryczałcie"},
    {u"RYCZALT_10", u"2025-01-01", u"10", u"Ustawa o ryczałcie"},
    {u"RYCZALT_8_5", u"2025-01-01", u"8.5", u"Ustawa o ryczałcie"},
    {u"RYCZALT_5_5", u"2025-01-01", u"5.5", u"Ustawa o ryczałcie"},
    {u"RYCZALT_3", u"2025-01-01", u"3", u"Ustawa o ryczałcie"},
    {u"RYCZALT_NAJEM_PROG", u"2025-01-01", u"100000", u"Ustawa o ryczałcie"},
    {u"RYCZALT_LIMIT_PRZYCHODU", u"2025-01-01", u"8569200", u"2 000 000 euro × 4,2846 (kurs NBP z 1.10.2024)"},
    {u"RYCZALT_LIMIT_PRZYCHODU", u"2026-01-01", u"8517200", u"2 000 000 euro × 4,2586 (kurs NBP z 1.10.2025)"},
    {u"RYCZALT_KWARTALNY_LIMIT", u"2025-01-01", u"856920", u"200 000 euro × 4,2846 (kurs NBP z 1.10.2024)"},
    {u"RYCZALT_KWARTALNY_LIMIT", u"2026-01-01", u"851720", u"200 000 euro × 4,2586 (kurs NBP z 1.10.2025)"},
    {u"RYCZALT_LIMIT_PRZYCHODU", u"2027-01-01", u"8754000", u"2 000 000 euro × 4,3770 (kurs NBP z 1.10.2026, tabela 191/A/NBP/2026)"},
    {u"RYCZALT_KWARTALNY_LIMIT", u"2027-01-01", u"875400", u"200 000 euro × 4,3770 (kurs NBP z 1.10.2026, tabela 191/A/NBP/2026)"},
    {u"PIT_KASOWY_LIMIT", u"2025-01-01", u"1000000", u"Art. 14c ust. 1 pkt 1 ustawy o PIT"},
    {u"PIT_KASOWY_LIMIT", u"2026-01-01", u"2000000", u"Art. 14c ust. 1 pkt 1 ustawy o PIT (od 2026 r.)"},
    {u"CIT_STAWKA", u"2025-01-01", u"19", u"Art. 19 ust. 1 pkt 1 ustawy o CIT"},
    {u"CIT_STAWKA_OBNIZONA", u"2025-01-01", u"9", u"Art. 19 ust. 1 pkt 2 ustawy o CIT"},
    {u"KUP_PRACA", u"2025-01-01", u"250", u"Ustawa o PIT"},
    {u"KUP_PRACA_ROCZNY_MAKS", u"2025-01-01", u"4500", u"Ustawa o PIT"},
    {u"KUP_PRACA_PODWYZSZONE", u"2025-01-01", u"300", u"Ustawa o PIT"},
    {u"KUP_PRACA_PODWYZSZONE_ROCZNY_MAKS", u"2025-01-01", u"5400", u"Ustawa o PIT"},
    {u"KUP_ZLECENIE_DZIELO", u"2025-01-01", u"20", u"Ustawa o PIT"},
    {u"KUP_PRAWA_AUTORSKIE", u"2025-01-01", u"50", u"Ustawa o PIT"},
    {u"KUP_PRAWA_AUTORSKIE_LIMIT", u"2025-01-01", u"120000", u"Ustawa o PIT"},
    {u"VAT_ZWOLNIENIE_PODMIOTOWE", u"2025-01-01", u"200000", u"Art. 113 ust. 1 ustawy o VAT"},
    {u"VAT_ZWOLNIENIE_PODMIOTOWE", u"2026-01-01", u"240000", u"Art. 113 ust. 1 ustawy o VAT (od 2026 r.)"},
    {u"VAT_MALY_PODATNIK", u"2025-01-01", u"8569000", u"2 000 000 euro × 4,2846 (kurs NBP z 1.10.2024)"},
    {u"VAT_MALY_PODATNIK", u"2026-01-01", u"8517000", u"2 000 000 euro × 4,2586 (kurs NBP z 1.10.2025)"},
    {u"VAT_MALY_PODATNIK", u"2027-01-01", u"8754000", u"2 000 000 euro × 4,3770 (kurs NBP z 1.10.2026, tabela 191/A/NBP/2026)"},
    {u"VAT_SPRZEDAZ_NA_ODLEGLOSC", u"2025-01-01", u"42000", u"Art. 22a ustawy o VAT"},
    {u"VAT_MPP_PROG", u"2025-01-01", u"15000", u"Art. 108a ust. 1a ustawy o VAT"},
    {u"VAT_KASA_ZWOLNIENIE", u"2025-01-01", u"20000", u"Rozporządzenie MF w sprawie zwolnień z kas rejestrujących"},
    {u"MINIMALNE_WYNAGRODZENIE", u"2025-01-01", u"4666", u"Dz.U. 2024 poz. 1362"},
    {u"MINIMALNE_WYNAGRODZENIE", u"2026-01-01", u"4806", u"Rozporządzenie RM w sprawie minimalnego wynagrodzenia w 2026 r."},
    {u"MINIMALNE_WYNAGRODZENIE", u"2027-01-01", u"4950", u"Dz.U. 2026 poz. 1213"},
    {u"MINIMALNA_STAWKA_GODZINOWA", u"2025-01-01", u"30.5", u"Dz.U. 2024 poz. 1362"},
    {u"MINIMALNA_STAWKA_GODZINOWA", u"2026-01-01", u"31.4", u"Rozporządzenie RM w sprawie minimalnego wynagrodzenia w 2026 r."},
    {u"MINIMALNA_STAWKA_GODZINOWA", u"2027-01-01", u"32.3", u"Dz.U. 2026 poz. 1213"},
    {u"PRZECIETNE_PROGNOZOWANE", u"2025-01-01", u"8673", u"Ustawa budżetowa na 2025 r."},
    {u"PRZECIETNE_PROGNOZOWANE", u"2026-01-01", u"9420", u"Ustawa budżetowa na 2026 r."},
    {u"PRZECIETNE_PROGNOZOWANE", u"2027-01-01", u"10033", u"Obwieszczenie MRPiPS z 3.11.2026 (M.P. 2026 poz. 1098)"},
    {u"PRZECIETNE_IV_KW_Z_ZYSKIEM", u"2024-10-01", u"8549.18", u"Komunikat Prezesa GUS (styczeń 2025)"},
    {u"PRZECIETNE_IV_KW_Z_ZYSKIEM", u"2025-10-01", u"9228.64", u"Komunikat Prezesa GUS z 22.01.2026"},
    {u"PRZECIETNE_KWARTALNE", u"2026-01-01", u"9562.88", u"Komunikat Prezesa GUS (I kwartał 2026)"},
    {u"PRZECIETNE_KWARTALNE", u"2026-04-01", u"9233.13", u"Komunikat Prezesa GUS z 10.08.2026"},
    {u"PRZECIETNE_KWARTALNE", u"2026-07-01", u"9317.01", u"Komunikat Prezesa GUS z 9.11.2026 (M.P. 2026 poz. 1122)"},
    {u"PRZECIETNE_ROCZNE", u"2024-01-01", u"8181.72", u"Komunikat Prezesa GUS (2024 r.)"},
    {u"PRZECIETNE_ROCZNE", u"2025-01-01", u"8903.56", u"Komunikat Prezesa GUS z 9.02.2026"},
    {u"ZFSS_PODSTAWA", u"2026-01-01", u"7848.6", u"Obwieszczenie Prezesa GUS z 19.02.2026 (II półrocze 2025 r.)"},
};

// Counted in QString units (UTF-16), on the text as it stands; both limits are enforced in
// Validate only.
constexpr int kMaxLegalAct = 200;
constexpr int kMaxEnteredBy = 100;

// `value` written with at least `minPlaces` and at most four decimals, a decimal
// comma and, when asked, a space between thousands ("#,##0.00##", "0.00##", "#,##0.####").
QString PatternText(Money value, int minPlaces, bool thousands)
{
    // Uses the fixed Polish settings, so the text does not change with the user's regional
    // settings.
    const TFormatSettings& fs = IndicatorFormatSettings();
    // The sign is taken off first and put back at the end. With a minus still in front, "-123"
    // would count as four characters and the grouping loop would set a space after the minus.
    QString digits = value.Abs().ToFixed(4);
    // ToFixed(4) gives a point and four decimals, so the point is found and the text splits into
    // whole part and fraction. For 5203.8 these are "5203" and "8000".
    const qsizetype dot = digits.indexOf(u'.');
    QString whole = digits.left(dot);
    QString fraction = digits.mid(dot + 1);
    // Takes zeros off the end but stops at the minimum: with two places "8000" becomes "80", while
    // "1234" stays whole because it does not end in a zero. With a minimum of 0 the fraction can
    // vanish altogether, and then no comma is written either.
    while (fraction.size() > minPlaces && fraction.endsWith(u'0'))
        fraction.chop(1);
    // Works from the right so that the places still to be visited do not move when a separator is
    // inserted. For "1234567" it inserts at 4 and then at 1, giving "1 234 567"; the condition i >
    // 0 keeps a separator from being put before the first digit of "300".
    if (thousands)
        for (qsizetype i = whole.size() - 3; i > 0; i -= 3)
            whole.insert(i, fs.ThousandSeparator);
    QString text = value.Sign() < 0 ? QStringLiteral("-") : QString();
    text += whole;
    if (!fraction.isEmpty())
        text += fs.DecimalSeparator + fraction;
    return text;
}

// Text that is not an ISO date gives an invalid QDate. Nothing reports it here, and
// TryFindIndicatorValue passes over a value with such a day, so a mistyped row in a table simply
// never applies.
QDate Day(const char16_t* text) { return QDate::fromString(QString::fromUtf16(text), Qt::ISODate); }

QString RateLegalAct(const QString& prefix, Money rate, const QString& note)
{
    // The prefix is itself a format text with one place for the rate, and its "%%" comes out as a
    // single percent sign. Two decimals are always written, so a rate of 5 reads "5,00".
    const QString text = Format(prefix, rate.ToFixed(2, u','));
    // With the note "M.P. 2026 poz. 367" and the rate 3.75 the result is "M.P. 2026 poz. 367;
    // Stopa referencyjna NBP 3,75%".
    return note.isEmpty() ? text : note + QStringLiteral("; ") + text;
}

void AddRows(TIndicatorValues& values, std::span<const TValueRow> rows)
{
    // Appends in table order and checks neither codes nor duplicates; the tables are trusted to
    // agree with kDefinitions.
    for (const TValueRow& row : rows)
        AddCatalogValue(values, QString::fromUtf16(row.Code), Day(row.Day), Money::Parse(QStringView(row.Value)),
                        QString::fromUtf16(row.LegalAct));
}

} // namespace

TIndicatorDefinition TIndicatorDefinition::Make(const QString& code, TIndicatorGroup group, const QString& name,
                                                TIndicatorUnit unit, const QString& legalBasis, bool optional)
{
    // Filled by position, so the arguments have to stay in the order of the type's fields.
    return {code, group, name, unit, legalBasis, optional};
}

int IndexOfIndicator(const TIndicatorDefinitions& definitions, const QString& code)
{
    // Only the code asked for is normalised. The codes in the list are taken as they are, apart
    // from case, so an entry that contains a space is not found.
    const QString normalized = NormalizeIndicatorCode(code);
    // Walks the caller's own list, which may differ from the built-in one. For the built-in
    // definitions FindIndicatorDefinition gives the same answer through a hash.
    for (size_t i = 0; i < definitions.size(); ++i)
        if (definitions[i].Code.compare(normalized, Qt::CaseInsensitive) == 0)
            return int(i);
    return -1;
}

const TFormatSettings& IndicatorFormatSettings()
{
    // Made on the first call and kept until the program ends, so the returned reference stays
    // valid. The values are Polish conventions fixed in code, because the legal figures are quoted
    // that way whatever the system's language is.
    static const TFormatSettings settings{u',', u' ', QStringLiteral("zł"), 2};
    return settings;
}

// The group's number is the array index; a number outside the enumeration would read past the
// table. The same holds for the two functions below.
QString IndicatorGroupCaption(TIndicatorGroup group) { return QString::fromUtf16(kGroupCaptions[group]); }
QString IndicatorGroupLegalText(TIndicatorGroup group) { return QString::fromUtf16(kGroupLegal[group]); }
QString IndicatorGroupCalculationText(TIndicatorGroup group) { return QString::fromUtf16(kGroupCalculation[group]); }

QString IndicatorUnitSymbol(TIndicatorUnit unit)
{
    // No default label, so a compiler that warns about unhandled enumerators can point here when a
    // unit is added. The empty text after the switch serves numbers outside the enumeration.
    switch (unit) {
    case iuAmount:
        return QStringLiteral("zł");
    case iuPercent:
        return QStringLiteral("%");
    case iuRatePerKm:
        return QStringLiteral("zł/km");
    case iuKilometers:
        return QStringLiteral("km");
    }
    return {};
}

QString IndicatorUnitValueText(TIndicatorUnit unit, Money value)
{
    // The unit settles both the least number of decimals and the grouping: 5203.8 as an amount
    // gives "5 203,80 zł", 4.9 as a percentage "4,90%", 0.89 as a rate "0,89 zł/km" and 300
    // kilometres "300 km". Percentages and rates need no grouping, as valid ones do not exceed
    // 100. Up to four decimals appear when the value has them, so nothing Money holds is hidden by
    // rounding.
    switch (unit) {
    case iuAmount:
        return PatternText(value, 2, true) + QStringLiteral(" zł");
    case iuPercent:
        return PatternText(value, 2, false) + QStringLiteral("%");
    case iuRatePerKm:
        return PatternText(value, 2, false) + QStringLiteral(" zł/km");
    case iuKilometers:
        return PatternText(value, 0, true) + QStringLiteral(" km");
    }
    return {};
}

Money IndicatorUnitMaxValue(TIndicatorUnit unit)
{
    // A bound against slips of the keyboard, such as a missing decimal comma that turns 19,52%
    // into 1952. The limit itself is still allowed, as Validate refuses only what is greater. A
    // new built-in or manual figure above its unit's limit needs this raised first.
    switch (unit) {
    case iuAmount:
        return Money::FromInt(100000000);
    case iuPercent:
    // Shares the limit of 100 with the rate per kilometre below, so the number stands for 100% in
    // one case and 100 zł/km in the other.
    case iuRatePerKm:
        return Money::FromInt(100);
    case iuKilometers:
        return Money::FromInt(100000);
    }
    return {};
}

// Codes start at 1, one above the enumeration's own number. IndicatorSourceFromCode reverses this
// only while isCatalog has the number 0 and isManual 1, so reordering the enumeration would change
// the meaning of codes already written.
int IndicatorSourceCode(TIndicatorSource source) { return int(source) + 1; }

TIndicatorSource IndicatorSourceFromCode(int code)
{
    // Compared with fixed numbers and not cast back, so that a code such as 0 or 3 raises
    // EIndicatorError instead of becoming a source that does not exist. Callers that read codes
    // from outside have to expect the exception.
    if (code == 1)
        return isCatalog;
    if (code == 2)
        return isManual;
    throw EIndicatorError(Format("Nieznane źródło wartości wskaźnika (kod %d).", code));
}

QString IndicatorSourceCaption(TIndicatorSource source)
{
    // Only isManual is tested; any other source gets the catalogue's caption.
    return source == isManual ? QStringLiteral("Ręczny") : QStringLiteral("Halvo");
}

QString NormalizeIndicatorCode(const QString& text)
{
    // Spaces are deleted wherever they stand, not turned into underscores: " dieta_ krajowa "
    // becomes "DIETA_KRAJOWA", but "dieta krajowa" becomes "DIETAKRAJOWA" and matches nothing.
    // Every look-up in this code goes through here, so a change of these rules has to keep the
    // codes in kDefinitions unchanged by it.
    QString s = text;
    s.remove(u' ');
    return TrimControl(s).toUpper();
}

TIndicatorValue TIndicatorValue::Normalized() const
{
    // The day, the number and the source are kept as they are; only texts are tidied. Nothing is
    // checked here. Validate does not tidy by itself and measures the lengths as given, so a text
    // padded with blanks may pass only after this call.
    TIndicatorValue v = *this;
    v.Code = NormalizeIndicatorCode(Code);
    v.LegalAct = TrimControl(LegalAct);
    v.EnteredBy = TrimControl(EnteredBy);
    return v;
}

QString TIndicatorValue::ValueText() const
{
    // Without a definition the unit is unknown, so the number is written like an amount but with
    // no symbol after it. This keeps a value readable when its code is no longer in the catalogue.
    TIndicatorDefinition d;
    if (TryGetIndicatorDefinition(Code, d))
        return IndicatorUnitValueText(d.UnitKind, Value);
    return PatternText(Value, 2, true);
}

QString TIndicatorValue::Description() const
{
    TIndicatorDefinition d;
    // Falls back to the code when the figure is unknown. For the first row of DIETA_KRAJOWA the
    // text reads "Dieta za dobę podróży krajowej: 45,00 zł od 2025-01-01".
    const QString name = TryGetIndicatorDefinition(Code, d) ? d.Name : Code;
    return Format("%s: %s od %s", name, ValueText(), ValidFrom.toString(QStringLiteral("yyyy-MM-dd")));
}

namespace {

// Gives the reference in Validate something to refer to when no definition is found; its fields
// are not read in that case.
const TIndicatorDefinition kNoDefinition{};

} // namespace

bool TIndicatorValue::Validate(QString& message) const
{
    // The message doubles as the result: empty means valid. It is therefore cleared first, or a
    // text left from an earlier call would make a good value fail.
    message.clear();
    // An empty code skips the search, so that the user is asked to choose a figure and not told
    // that an unnamed one is unknown.
    const TIndicatorDefinition* found = Code.isEmpty() ? nullptr : FindIndicatorDefinition(Code);
    const TIndicatorDefinition& d = found ? *found : kNoDefinition;
    // One chain, so the first problem found is the one reported. The order carries weight: the
    // branches that read d.Name and d.UnitKind stand after the one for an unknown figure, and
    // moving them up would use the empty definition. Zero is refused together with negative
    // values. Whether another value already exists for the same code and day is not looked at,
    // since only this value is known here.
    if (Code.isEmpty())
        message = QStringLiteral("Wybierz wskaźnik.");
    else if (!found)
        message = Format("Nieznany wskaźnik \"%s\".", Code);
    else if (!ValidFrom.isValid() || ValidFrom < IndicatorMinDate() || ValidFrom > IndicatorMaxDate())
        message = Format("Podaj datę, od której obowiązuje wartość (%s - %s).",
                         IndicatorMinDate().toString(QStringLiteral("yyyy-MM-dd")),
                         IndicatorMaxDate().toString(QStringLiteral("yyyy-MM-dd")));
    else if (Value.Sign() <= 0)
        message = Format("Wartość wskaźnika \"%s\" musi być większa od zera.", d.Name);
    else if (Value > IndicatorUnitMaxValue(d.UnitKind))
        message = Format("Wartość wskaźnika \"%s\" nie może przekraczać %s.", d.Name,
                         IndicatorUnitValueText(d.UnitKind, IndicatorUnitMaxValue(d.UnitKind)));
    else if (LegalAct.size() > kMaxLegalAct)
        message = Format("Akt prawny może mieć najwyżej %d znaków.", kMaxLegalAct);
    else if (EnteredBy.size() > kMaxEnteredBy)
        message = Format("Nazwa użytkownika może mieć najwyżej %d znaków.", kMaxEnteredBy);
    return message.isEmpty();
}

bool TryFindIndicatorValue(const TIndicatorValues& values, const QString& code, const QDate& day,
                           TIndicatorValue& value)
{
    // Cleared before the search, so on failure the caller gets an empty value and not the previous
    // one. For the same reason `value` must not be an element of `values`.
    value = {};
    const QString normalized = NormalizeIndicatorCode(code);
    // Points into the caller's list, which is not changed during the search, and is copied only
    // once the winner is known.
    const TIndicatorValue* best = nullptr;
    for (const TIndicatorValue& v : values) {
        // The day itself counts: a value that starts on the day asked for applies. An invalid
        // start day is ruled out explicitly, as comparing it would not give a meaningful order.
        if (v.Code.compare(normalized, Qt::CaseInsensitive) != 0 || !v.ValidFrom.isValid() || v.ValidFrom > day)
            continue;
        // Keeps the latest start among those not after the day, so the list may be in any order.
        // For MINIMALNE_WYNAGRODZENIE on 2026-06-15 the rows of 2025-01-01 and 2026-01-01 qualify,
        // the one of 2027-01-01 does not, and 4806 is returned. The comparison is strict, so of
        // two values with the same code and day the one that stands first in the list wins.
        if (!best || v.ValidFrom > best->ValidFrom)
            best = &v;
    }
    // Happens when the day lies before the first value: PRZECIETNE_KWARTALNE, whose first built-in
    // row is 2026-01-01, has nothing for 2025. Callers must not take the cleared value for a
    // figure of zero.
    if (!best)
        return false;
    value = *best;
    return true;
}

// The built-in values begin on this day or later, except those of two average-wage figures that
// describe periods of 2024. It is not the lower bound for input; Validate uses IndicatorMinDate
// for that.
QDate IndicatorCatalogStart() { return QDate(2025, 1, 1); }
// With the date below, the range Validate accepts, both ends included. It catches mistyped years
// and also appears in the message to the user.
QDate IndicatorMinDate() { return QDate(1990, 1, 1); }
QDate IndicatorMaxDate() { return QDate(2099, 12, 31); }

namespace {

// Built once: lookups run for every value read or written, and the callers
// only ever see copies (their texts are shared, not copied).
const TIndicatorDefinitions& DefinitionList()
{
    // Initialising a local static is thread-safe in C++, so the list is filled exactly once even
    // when two threads ask first at the same time. Afterwards it is only read, which keeps the
    // pointers given out by FindIndicatorDefinition valid.
    static const TIndicatorDefinitions list = [] {
        TIndicatorDefinitions l;
        l.reserve(std::size(kDefinitions));
        for (const TDefinitionRow& row : kDefinitions)
            l.push_back(TIndicatorDefinition::Make(QString::fromUtf16(row.Code), row.Group, QString::fromUtf16(row.Name),
                                                   row.Unit, QString::fromUtf16(row.LegalBasis), row.Optional));
        return l;
    }();
    return list;
}

} // namespace

// Returns a copy, so a caller may sort or extend its list without touching the shared one. For a
// single definition FindIndicatorDefinition avoids copying the whole list.
TIndicatorDefinitions BuiltInDefinitions() { return DefinitionList(); }

TIndicatorDefinitions DefinitionsOfGroup(TIndicatorGroup group)
{
    TIndicatorDefinitions list;
    // Walks the full list, so the result keeps the order of kDefinitions within the group. A group
    // without definitions gives an empty list.
    for (const TIndicatorDefinition& d : DefinitionList())
        if (d.Group == group)
            list.push_back(d);
    return list;
}

const TIndicatorDefinition* FindIndicatorDefinition(const QString& code)
{
    // The result points into this shared list: it needs no freeing, stays valid until the program
    // ends and is null for an unknown code, which the caller has to test.
    const TIndicatorDefinitions& all = DefinitionList();
    // The codes folded as a case-blind comparison folds them; the first of
    // equal ones wins, as in IndexOfIndicator.
    static const QHash<QString, int> index = [&all] {
        QHash<QString, int> h;
        for (size_t k = 0; k < all.size(); ++k) {
            const QString key = all[k].Code.toCaseFolded();
            // insert would replace an existing entry, which would make the last of equal codes
            // win; the test keeps the first.
            if (!h.contains(key))
                h.insert(key, int(k));
        }
        return h;
    }();
    // A code written as a definition writes it (the usual case) is found
    // without folding it, with the answer the folded look-up gives.
    static const QHash<QString, int> exact = [&all] {
        QHash<QString, int> h;
        // The position comes from the folded index and not from a counter, so that for codes
        // differing only in case both hashes lead to the same definition.
        for (const TIndicatorDefinition& d : all)
            h.insert(d.Code, index.value(d.Code.toCaseFolded()));
        return h;
    }();
    // Done before either look-up, because the keys hold no spaces: " dieta_krajowa" is found as
    // "DIETA_KRAJOWA".
    const QString normalized = NormalizeIndicatorCode(code);
    if (const auto found = exact.constFind(normalized); found != exact.cend())
        return &all[size_t(*found)];
    // Catches codes that differ from a definition in case alone. The default of -1 marks a miss
    // and must be tested before the conversion to size_t, where it would turn into a huge index.
    const int i = index.value(normalized.toCaseFolded(), -1);
    return i < 0 ? nullptr : &all[size_t(i)];
}

bool TryGetIndicatorDefinition(const QString& code, TIndicatorDefinition& definition)
{
    const TIndicatorDefinition* found = FindIndicatorDefinition(code);
    // Overwritten in both cases, so after a miss the caller holds an empty definition and not an
    // older one. It is a copy, unlike the pointer from FindIndicatorDefinition, and the caller may
    // change it.
    definition = found ? *found : TIndicatorDefinition{};
    return found != nullptr;
}

// ---- built-in values ---------------------------------------------------------------------

void AddCatalogValue(TIndicatorValues& values, const QString& code, const QDate& day, Money value,
                     const QString& legalAct)
{
    TIndicatorValue v;
    // Stored as given, without normalising or checking. The callers here pass codes already in the
    // catalogue's form; another caller has to do the same for TryFindIndicatorValue to match it.
    v.Code = code;
    v.ValidFrom = day;
    v.Value = value;
    // Marks the value as a built-in one, as opposed to one entered by a user. The user's name is
    // left unset for the same reason.
    v.Source = isCatalog;
    v.LegalAct = legalAct;
    values.push_back(std::move(v));
}

void AddStatutoryInterest(TIndicatorValues& values, const QDate& day, Money referenceRate, const QString& note)
{
    // One text for all four values, as they rest on the same rate. It lets a reader trace a
    // derived percentage back to the rate announced by the bank.
    const QString act = RateLegalAct(QStringLiteral("Stopa referencyjna NBP %s%%"), referenceRate, note);
    // The two bases from which the maximum rates are doubled. For a reference rate of 3.75 they
    // are 7.25 and 9.25.
    const Money capital = referenceRate + Money::Parse(u"3.5");
    const Money delay = referenceRate + Money::Parse(u"5.5");
    AddCatalogValue(values, QStringLiteral("ODSETKI_USTAWOWE"), day, capital, act);
    AddCatalogValue(values, QStringLiteral("ODSETKI_ZA_OPOZNIENIE"), day, delay, act);
    // The doubling covers the added points too: from 3.75 the maximum is 14.5 and the maximum for
    // delay 18.5, not twice the bank's rate plus the points.
    AddCatalogValue(values, QStringLiteral("ODSETKI_MAKSYMALNE"), day, capital * 2, act);
    AddCatalogValue(values, QStringLiteral("ODSETKI_MAKSYMALNE_ZA_OPOZNIENIE"), day, delay * 2, act);
}

void AddCommercialInterest(TIndicatorValues& values, const QDate& day, Money referenceRate, const QString& note)
{
    // The rate passed in must be the one in force on 1 January or 1 July. This function does not
    // check the day, so the choice is made by the rows of kCommercialRules.
    const QString act = RateLegalAct(QStringLiteral("Stopa referencyjna NBP %s%%"), referenceRate, note);
    // Ten points are added in general and eight when the debtor is a public health-care entity: a
    // rate of 3.75 gives 13.75 and 11.75.
    AddCatalogValue(values, QStringLiteral("ODSETKI_HANDLOWE"), day, referenceRate + Money::FromInt(10), act);
    AddCatalogValue(values, QStringLiteral("ODSETKI_HANDLOWE_LECZNICZE"), day, referenceRate + Money::FromInt(8), act);
}

void AddTaxArrearsInterest(TIndicatorValues& values, const QDate& day, Money lombardRate, const QString& note)
{
    // Named after the lombard rate, so passing the reference rate by mistake would give a wrong
    // figure with a plausible-looking text.
    const QString act = RateLegalAct(QStringLiteral("Stopa lombardowa NBP %s%%"), lombardRate, note);
    // 200% of the lombard rate plus 2 points, never below 8%; Money keeps four
    // places with halves to even in its products and quotients.
    const Money basic = std::max(lombardRate * 2 + Money::FromInt(2), Money::FromInt(8));
    // With the lombard rate at 4.25 the basic rate is 10.5, the reduced one 5.25 and the raised
    // one 15.75. The floor takes effect once the lombard rate falls below 3%: at 2.5 the formula
    // gives 7, so 8 is used, and the other two follow from it as 4 and 12.
    AddCatalogValue(values, QStringLiteral("ODSETKI_PODATKOWE"), day, basic, act);
    AddCatalogValue(values, QStringLiteral("ODSETKI_PODATKOWE_OBNIZONE"), day, basic / 2, act);
    AddCatalogValue(values, QStringLiteral("ODSETKI_PODATKOWE_PODWYZSZONE"), day, basic * Money::Parse(u"1.5"), act);
}

TIndicatorValues BuiltInValues()
{
    TIndicatorValues values;
    // The order of the steps only fixes the order of the list; looking a value up does not depend
    // on it. The list is built anew on each call, so callers that search often should keep it and
    // not ask again.
    AddRows(values, kValuesBeforeInterest);
    // `add` is left generic so that one loop serves the three functions, which take the same
    // arguments. Each adds its own number of values per row: four, two and three, which makes 32,
    // 8 and 24 from the tables above.
    const auto rules = [&](std::span<const TRateRule> list, auto add) {
        for (const TRateRule& r : list)
            add(values, Day(r.Day), Money::Parse(QStringView(r.Rate)), QString::fromUtf16(r.Note));
    };
    // Each table has to go with its own function. All three share one row type, so the compiler
    // would not notice lombard rates passed to the statutory formula.
    rules(kStatutoryRules, &AddStatutoryInterest);
    rules(kCommercialRules, &AddCommercialInterest);
    rules(kTaxArrearsRules, &AddTaxArrearsInterest);
    AddRows(values, kValuesAfterInterest);
    return values;
}

} // namespace vendaro
