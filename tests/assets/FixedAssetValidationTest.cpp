/*
 * Pins down what the asset register accepts, refuses or only warns about, for whole cards and for
 * later changes to a card. Nearly every card case starts from one sound card, breaks a single
 * thing on it through a small lambda, and compares the resulting status, field and Polish text
 * with the expected ones. Check runs those tables against one fixture catalogue, or without a
 * catalogue where the row says so. Changes are tested apart at the end, because their validator
 * answers with a bare text in which empty means accepted.
 */
#include "assets/FixedAssetValidation.h"
#include "assets/KstCatalogTestSupport.h"

#include <gtest/gtest.h>

#include <functional>

namespace vendaro::test {

namespace {

// Amounts are passed as text with a dot, so a boundary such as 10000.01 or 999.99 never goes
// through a floating-point literal. The comma form appears only in titles and expected messages.
Money M(const char* text) { return Money::Parse(QString::fromLatin1(text)); }

// A linear tangible card at 20% that passes every check of the fixture catalogue.
TFixedAsset GoodCard()
{
    // The use date, the entry date and the linear method are not assigned below; they come from
    // New, and the cases lean on them. An acquisition on 16.03.2025 or an entry on 14.03.2025 is
    // therefore already one day out of order.
    TFixedAsset a = TFixedAsset::New(1, fakTangible, QDate(2025, 3, 15));
    a.InventoryNumber = QStringLiteral("ST/2025/001");
    a.Name = QStringLiteral("Regał magazynowy");
    a.KstSymbol = QStringLiteral("803");
    // The value lies above the 10 000 zł limit of the low-value write-off, so a case for that
    // method must set its own value. The opening balance cases use 12300 itself as their upper
    // bound.
    a.InitialValue = M("12300");
    // Exactly the listed rate for 803, so the card draws no remark about its rate. Raising it to
    // 25 makes it an error, and moving the card to 487, listed at 30%, turns the same 20 into a
    // reduced rate with a warning.
    a.Rate = Money::FromInt(20);
    return a;
}

// One row of a table: how to spoil the sound card and what the validator must answer. Rows are
// filled by position, so a new field has to go at the end or every table needs editing.
struct TCase {
    const char* Title;
    // Edits the row's own card in place. It should touch only what the case is about, since the
    // validator reports a single finding and a second defect could be the one that surfaces.
    std::function<void(TFixedAsset&)> Change;
    // False hands the validator a null catalogue. Symbol 999 then passes, while rules read from
    // the symbol itself, such as land, dwellings and the coefficient limits per group, are still
    // expected to hold.
    bool WithCatalogue;
    TStatusKind Kind;
    TFixedAssetField Field;
    QString Message; // empty: not compared (a success)
};

// Names the empty text for rows that assert only kind and field. Check skips the message
// comparison for it, so such a row does not prove that the validator returned an empty message; a
// sound card in fact gets a summary.
const QString Success = QString();

// Runs every row even after a failure, because EXPECT records a mismatch and goes on. The row's
// title is added to each failure, as all rows report from the same few lines.
void Check(const std::vector<TCase>& cases)
{
    // Built once and shared by all rows. The unique_ptr keeps ownership for the whole loop and the
    // validator only borrows the raw pointer.
    const std::unique_ptr<TKstCatalog> catalog = KstFixture();
    for (const TCase& c : cases) {
        // A fresh card for each row, so one case's change cannot leak into the next and rows can
        // be reordered freely.
        TFixedAsset card = GoodCard();
        c.Change(card);
        const TFixedAssetValidationResult r = ValidateFixedAsset(card, c.WithCatalogue ? catalog.get() : nullptr);
        // The actual message is printed along with the kind, so an unexpected refusal shows at
        // once which rule fired.
        EXPECT_EQ(r.Kind, c.Kind) << c.Title << ": " << r.Message.toStdString();
        EXPECT_EQ(r.Field, c.Field) << c.Title;
        if (!c.Message.isEmpty()) {
            // Compared as std::string so that a failure prints both texts as readable UTF-8.
            EXPECT_EQ(r.Message.toStdString(), c.Message.toStdString()) << c.Title;
        }
    }
}

QString Land() { return QStringLiteral("Grunty nie podlegają amortyzacji (art. 22c pkt 1 ustawy o PIT). Wybierz „Bez amortyzacji”."); }
// Shared by symbols 110 and 122, which lie in different groups but must be refused with the same
// text. With the method dmNone both symbols pass.
QString Dwelling()
{
    return QStringLiteral("Budynki i lokale mieszkalne nie podlegają amortyzacji (art. 22c pkt 2 ustawy o PIT). Wybierz „Bez amortyzacji”.");
}

// The one place where the full summary of an ordinary linear card is compared together with kind
// and field. The match is exact, so a change in the digit grouping, the decimal comma or the way
// the rate is written breaks it.
TEST(FixedAssetValidation, ASoundCardGetsItsSummary)
{
    const std::unique_ptr<TKstCatalog> catalog = KstFixture();
    const TFixedAssetValidationResult r = ValidateFixedAsset(GoodCard(), catalog.get());
    EXPECT_EQ(r.Kind, skSuccess);
    EXPECT_EQ(r.Field, fafNone);
    EXPECT_EQ(r.Message, u"Dane poprawne: Środek trwały, wartość 12 300,00 zł, Liniowa 20%.");
}

// A card can deserve several warnings but reports one, and an error outranks a warning found
// earlier. The order of checks inside the validator is therefore part of what is tested here.
TEST(FixedAssetValidation, OnlyTheFirstWarningCounts)
{
    const QString late = QStringLiteral("Wprowadzenie do ewidencji po miesiącu przyjęcia do używania jest ujawnieniem (art. 22d ust. 2) - odpisy od miesiąca po wprowadzeniu.");
    // The late entry is only twelve days after first use, 20.04 to 02.05, but it crosses the end
    // of a month, and that is what counts. The second row adds a reduced rate and must still
    // report the entry date; the third shows that the rate would warn by itself. The fourth keeps
    // that warning and adds a negative cost limit, and the error must win.
    Check({
        {"entered in May, used in April", [](TFixedAsset& a) { a.UseDate = QDate(2025, 4, 20); a.EntryDate = QDate(2025, 5, 2); a.AcquisitionDate = a.UseDate; },
         true, skWarning, fafEntryDate, late},
        {"and a rate below the list", [](TFixedAsset& a) { a.UseDate = QDate(2025, 4, 20); a.EntryDate = QDate(2025, 5, 2); a.AcquisitionDate = a.UseDate; a.KstSymbol = QStringLiteral("487"); },
         true, skWarning, fafEntryDate, late},
        {"the rate alone", [](TFixedAsset& a) { a.KstSymbol = QStringLiteral("487"); },
         true, skWarning, fafRate, QStringLiteral("Stawka obniżona względem wykazu (30%) - art. 22i ust. 5.")},
        {"a warning does not hide a later error", [](TFixedAsset& a) { a.KstSymbol = QStringLiteral("487"); a.CostLimit = M("-1"); },
         true, skError, fafVehicle, QStringLiteral("Limit wartości samochodu nie może być ujemny.")},
        {"a passenger car without its vehicle", [](TFixedAsset& a) { a.KstSymbol = QStringLiteral("741"); },
         true, skWarning, fafVehicle, QStringLiteral("Samochód osobowy - powiąż go z pojazdem z kartoteki (limit wartości w kosztach, art. 23 ust. 1 pkt 4).")},
        {"a passenger car with its vehicle", [](TFixedAsset& a) { a.KstSymbol = QStringLiteral("741"); a.VehicleId = 4; },
         true, skSuccess, fafNone, Success},
    });
}

// Covers the identifying texts, the symbol, the order of the three dates, the initial value and
// the business share. Limits are tested in pairs where possible: the last accepted value and the
// first refused one.
TEST(FixedAssetValidation, IdentityTextsAndDates)
{
    // The 200-character name is made of a letter that takes two bytes in UTF-8, so it passes only
    // if the limit counts characters and not bytes. A number of two blanks counts as missing, and
    // the symbol 74 typed with blanks around it is quoted without them in the message. Symbol 010
    // may be depreciated while its neighbour 011 may not, so the land rule cannot be applied to
    // the whole group.
    Check({
        {"no number", [](TFixedAsset& a) { a.InventoryNumber = QStringLiteral("  "); }, true, skError, fafInventoryNumber,
         QStringLiteral("Podaj numer inwentarzowy (liczbę porządkową w ewidencji).")},
        {"30 characters", [](TFixedAsset& a) { a.InventoryNumber = QString(30, u'A'); }, true, skSuccess, fafNone, Success},
        {"31 characters", [](TFixedAsset& a) { a.InventoryNumber = QString(31, u'A'); }, true, skError, fafInventoryNumber,
         QStringLiteral("Numer inwentarzowy może mieć najwyżej 30 znaków.")},
        {"no name", [](TFixedAsset& a) { a.Name.clear(); }, true, skError, fafName,
         QStringLiteral("Podaj określenie środka trwałego lub wartości niematerialnej i prawnej.")},
        {"200 characters", [](TFixedAsset& a) { a.Name = QString(200, u'ż'); }, true, skSuccess, fafNone, Success},
        {"201 characters", [](TFixedAsset& a) { a.Name = QString(201, u'ż'); }, true, skError, fafName,
         QStringLiteral("Określenie może mieć najwyżej 200 znaków.")},
        {"long notes", [](TFixedAsset& a) { a.Notes = QString(501, u'x'); }, true, skError, fafNotes,
         QStringLiteral("Dokument, przyczyna likwidacji albo uwagi są za długie.")},
        {"no symbol", [](TFixedAsset& a) { a.KstSymbol.clear(); }, true, skError, fafKst,
         QStringLiteral("Wybierz symbol Klasyfikacji Środków Trwałych (rodzaj, 3 cyfry).")},
        {"unknown symbol", [](TFixedAsset& a) { a.KstSymbol = QStringLiteral("999"); }, true, skError, fafKst,
         QStringLiteral("Symbol 999 nie jest rodzajem KŚT 2016 - wybierz rodzaj z klasyfikacji.")},
        {"a subgroup", [](TFixedAsset& a) { a.KstSymbol = QStringLiteral(" 74 "); }, true, skError, fafKst,
         QStringLiteral("Symbol 74 nie jest rodzajem KŚT 2016 - wybierz rodzaj z klasyfikacji.")},
        {"unknown symbol without a catalogue", [](TFixedAsset& a) { a.KstSymbol = QStringLiteral("999"); }, false, skSuccess, fafNone, Success},
        {"010 linear", [](TFixedAsset& a) { a.KstSymbol = QStringLiteral("010"); }, false, skSuccess, fafNone, Success},
        {"011 linear", [](TFixedAsset& a) { a.KstSymbol = QStringLiteral("011"); }, false, skError, fafMethod, Land()},
        {"110 linear", [](TFixedAsset& a) { a.KstSymbol = QStringLiteral("110"); }, false, skError, fafMethod, Dwelling()},
        {"122 linear", [](TFixedAsset& a) { a.KstSymbol = QStringLiteral("122"); }, false, skError, fafMethod, Dwelling()},
        {"011 not depreciated", [](TFixedAsset& a) { a.KstSymbol = QStringLiteral("011"); a.Method = dmNone; }, true, skSuccess, fafNone,
         QStringLiteral("Dane poprawne: Środek trwały, wartość 12 300,00 zł, Bez amortyzacji.")},
        {"110 not depreciated", [](TFixedAsset& a) { a.KstSymbol = QStringLiteral("110"); a.Method = dmNone; }, true, skSuccess, fafNone, Success},
        {"122 not depreciated", [](TFixedAsset& a) { a.KstSymbol = QStringLiteral("122"); a.Method = dmNone; }, true, skSuccess, fafNone, Success},
        {"no acquisition", [](TFixedAsset& a) { a.AcquisitionDate = QDate(); }, true, skError, fafAcquisitionDate, QStringLiteral("Podaj datę nabycia.")},
        {"no use", [](TFixedAsset& a) { a.UseDate = QDate(); }, true, skError, fafUseDate, QStringLiteral("Podaj datę przyjęcia do używania.")},
        {"no entry", [](TFixedAsset& a) { a.EntryDate = QDate(); }, true, skError, fafEntryDate, QStringLiteral("Podaj datę wprowadzenia do ewidencji.")},
        {"1949", [](TFixedAsset& a) { a.AcquisitionDate = QDate(1949, 12, 31); }, true, skError, fafAcquisitionDate,
         QStringLiteral("Data nabycia lub przyjęcia do używania jest niepoprawna.")},
        {"used before bought", [](TFixedAsset& a) { a.AcquisitionDate = QDate(2025, 3, 16); }, true, skError, fafUseDate,
         QStringLiteral("Data przyjęcia do używania nie może być wcześniejsza niż data nabycia.")},
        {"entered before used", [](TFixedAsset& a) { a.EntryDate = QDate(2025, 3, 14); }, true, skError, fafEntryDate,
         QStringLiteral("Data wprowadzenia do ewidencji nie może być wcześniejsza niż przyjęcie do używania.")},
        {"no value", [](TFixedAsset& a) { a.InitialValue = Money(); }, true, skError, fafValue, QStringLiteral("Wartość początkowa musi być większa od 0.")},
        {"above the bound", [](TFixedAsset& a) { a.InitialValue = M("1000000000"); }, true, skError, fafValue, QStringLiteral("Wartość początkowa musi być większa od 0.")},
        {"business share 0 is 100", [](TFixedAsset& a) { a.BusinessUsePercent = Money(); }, true, skSuccess, fafNone, Success},
        {"business share 100,01", [](TFixedAsset& a) { a.BusinessUsePercent = M("100.01"); }, true, skError, fafBusinessUse,
         QStringLiteral("Część używana w działalności musi wynosić od 0,01 do 100%.")},
    });
}

// Tests the rate against the list and the coefficient against limits that depend on both the
// method and the group of the symbol.
TEST(FixedAssetValidation, LinearAndDegressiveRatesAndCoefficients)
{
    // Makes the lambda for one row. It captures by value because it runs later, inside Check, when
    // the parameters of this helper are gone; capturing by reference would leave it reading dead
    // variables. The rate stays at 20.
    auto coefficient = [](const char* symbol, const char* value, TDepreciationMethod method = dmLinear) {
        return [=](TFixedAsset& a) {
            a.KstSymbol = QString::fromLatin1(symbol);
            a.Coefficient = M(value);
            a.Method = method;
        };
    };
    const QString degressive = QStringLiteral("Współczynnik metody degresywnej: większy od 1 i najwyżej 2,0.");
    // Builds the expected text from the highest coefficient allowed, given with a decimal comma
    // exactly as the message shows it.
    auto linear = [](const char* highest) {
        return QStringLiteral("Współczynnik podwyższenia stawki dla tej grupy KŚT - od 1 do %1 (art. 22i ust. 2).").arg(QString::fromLatin1(highest));
    };
    // The degressive range is open below and closed above: 1 is refused, 2 passes, 2.01 is
    // refused. For the linear method groups 1, 2, 3 and 7 are tested at 1.4, groups 4, 5, 6 and 8
    // at 2, groups 0 and 9 at 1. These linear rows run without the catalogue so that the list rate
    // cannot interfere: 910 has no listed rate, and with the catalogue it is refused for its rate,
    // as a later row shows.
    Check({
        {"no rate", [](TFixedAsset& a) { a.Rate = Money(); }, true, skError, fafRate, QStringLiteral("Podaj stawkę amortyzacyjną (od 0,01 do 100%).")},
        {"degressive 1", coefficient("803", "1", dmDegressive), true, skError, fafCoefficient, degressive},
        {"degressive 2", coefficient("803", "2", dmDegressive), true, skSuccess, fafNone,
         QStringLiteral("Dane poprawne: Środek trwały, wartość 12 300,00 zł, Degresywna 20% × 2,0.")},
        {"degressive 2,01", coefficient("803", "2.01", dmDegressive), true, skError, fafCoefficient, degressive},
        {"degressive car", coefficient("741", "2", dmDegressive), true, skError, fafMethod,
         QStringLiteral("Metoda degresywna dotyczy maszyn i urządzeń z grup 3–6 i 8 KŚT oraz środków transportu bez samochodów osobowych (art. 22k ust. 1).")},
        {"degressive 742", coefficient("742", "2", dmDegressive), false, skSuccess, fafNone, Success},
        {"1,4 group 1", coefficient("102", "1.4"), false, skSuccess, fafNone, Success},
        {"1,4 group 2", coefficient("211", "1.4"), false, skSuccess, fafNone, Success},
        {"1,4 group 3", coefficient("310", "1.4"), false, skSuccess, fafNone, Success},
        {"1,4 group 7", coefficient("742", "1.4"), false, skSuccess, fafNone, Success},
        {"1,41 group 1", coefficient("102", "1.41"), false, skError, fafCoefficient, linear("1,4")},
        {"2,0 group 4", coefficient("487", "2"), false, skSuccess, fafNone, Success},
        {"2,0 group 5", coefficient("510", "2"), false, skSuccess, fafNone, Success},
        {"2,0 group 6", coefficient("629", "2"), false, skSuccess, fafNone, Success},
        {"2,0 group 8", coefficient("803", "2"), false, skSuccess, fafNone, Success},
        {"2,0 group 7", coefficient("742", "2"), false, skError, fafCoefficient, linear("1,4")},
        {"1 group 0", coefficient("010", "1"), false, skSuccess, fafNone, Success},
        {"1,1 group 0", coefficient("010", "1.1"), false, skError, fafCoefficient, linear("1,0")},
        {"1 group 9", coefficient("910", "1"), false, skSuccess, fafNone, Success},
        {"1,1 group 9", coefficient("910", "1.1"), false, skError, fafCoefficient, linear("1,0")},
        {"above the list", [](TFixedAsset& a) { a.Rate = Money::FromInt(25); }, true, skError, fafRate,
         QStringLiteral("Stawka 25% jest wyższa niż w wykazie stawek amortyzacyjnych (20%) - wyższą stawkę daje tylko współczynnik podwyższenia.")},
        {"not on the list", [](TFixedAsset& a) { a.KstSymbol = QStringLiteral("910"); }, true, skError, fafRate,
         QStringLiteral("Wykaz stawek nie ma stawki dla symbolu 910 - wybierz stawkę indywidualną albo inny symbol KŚT.")},
        {"phones at 20", [](TFixedAsset& a) { a.KstSymbol = QStringLiteral("629"); }, true, skSuccess, fafNone, Success},
    });
}

// Two kinds of card whose limit is a shortest period in months rather than a listed rate.
TEST(FixedAssetValidation, IntangiblesAndIndividualRates)
{
    // Turns the tangible card into an intangible one but leaves its symbol 803 in place, so the
    // limit must follow the intangible kind and not the listed 20%. Software at 50% would fail
    // otherwise.
    auto intangible = [](TIntangibleKind kind, const char* rate, TDepreciationMethod method = dmLinear) {
        return [=](TFixedAsset& a) {
            a.Kind = fakIntangible;
            a.IntangibleKind = kind;
            a.Rate = M(rate);
            a.Method = method;
        };
    };
    // The period is given directly in months and the card's rate of 20 is left alone. Years of
    // earlier use stay at -1 unless the row is about a building.
    auto individual = [](const char* symbol, TIndividualBasis basis, int months, int years = -1) {
        return [=](TFixedAsset& a) {
            a.KstSymbol = QString::fromLatin1(symbol);
            a.Method = dmIndividual;
            a.IndividualBasis = basis;
            a.IndividualMonths = months;
            a.YearsUsedBefore = years;
        };
    };
    const QString individualPeriod = QStringLiteral("Okres amortyzacji przy stawce indywidualnej nie może być krótszy niż %1 miesięcy (art. 22j ust. 1).");
    // For intangibles the shortest period fixes the highest rate: 24 months allow 12 / 24 = 50%,
    // so 60% fails, and 60 months allow 20%, so 21% fails. Individual rates have no single floor:
    // a used machine needs 24 months, a used building with 25 years behind it needs 180 and fails
    // at 179, and a foreign investment under the same symbol 102 passes with 120.
    Check({
        {"software 50%", intangible(ikSoftware, "50"), true, skSuccess, fafNone,
         QStringLiteral("Dane poprawne: Wartość niematerialna i prawna, wartość 12 300,00 zł, Liniowa 50%.")},
        {"software 60%", intangible(ikSoftware, "60"), true, skError, fafRate,
         QStringLiteral("Licencje na programy komputerowe, prawa autorskie - okres amortyzacji nie może być krótszy niż 24 miesięcy (stawka najwyżej 50%).")},
        {"development 100%", intangible(ikDevelopment, "100"), true, skSuccess, fafNone, Success},
        {"other 21%", intangible(ikOther, "21"), true, skError, fafRate,
         QStringLiteral("Pozostałe wartości niematerialne i prawne - okres amortyzacji nie może być krótszy niż 60 miesięcy (stawka najwyżej 20%).")},
        {"intangible degressive", intangible(ikSoftware, "50", dmDegressive), true, skError, fafMethod,
         QStringLiteral("Wartości niematerialne i prawne amortyzuje się liniowo (art. 22m).")},
        {"intangible individual", intangible(ikSoftware, "50", dmIndividual), true, skError, fafMethod,
         QStringLiteral("Wartości niematerialne i prawne amortyzuje się liniowo ze stawką według art. 22m.")},
        {"intangible one-off", intangible(ikSoftware, "50", dmOneOffDeMinimis), true, skError, fafMethod,
         QStringLiteral("Jednorazowa amortyzacja z art. 22k dotyczy tylko środków trwałych.")},
        {"no basis", individual("803", ibNone, 24), true, skError, fafIndividual,
         QStringLiteral("Stawka indywidualna - wskaż podstawę: używany, ulepszony albo inwestycja w obcym środku trwałym (art. 22j).")},
        {"used machine 24", individual("803", ibUsed, 24), true, skSuccess, fafNone,
         QStringLiteral("Dane poprawne: Środek trwały, wartość 12 300,00 zł, Stawka indywidualna - 24 mies.")},
        {"used machine 23", individual("803", ibUsed, 23), true, skError, fafIndividual, individualPeriod.arg(24)},
        {"used building, 25 years", individual("102", ibUsed, 179, 25), true, skError, fafIndividual, individualPeriod.arg(180)},
        {"foreign building", individual("102", ibForeignInvestment, 120, 35), true, skSuccess, fafNone, Success},
        {"group 9", individual("910", ibUsed, 120), true, skError, fafIndividual,
         QStringLiteral("Stawki indywidualnej nie stosuje się do tej grupy KŚT.")},
    });
}

// The one-off methods differ in value limits, in allowed groups and in whether a rate is still
// needed, so each is tested on its own boundaries.
TEST(FixedAssetValidation, OneOffWriteOffs)
{
    // The sound card's rate stays set, so a row made here cannot fail for a missing rate. Rows
    // about the rate use their own lambdas.
    auto oneOff = [](TDepreciationMethod method, const char* value, const char* symbol = "803") {
        return [=](TFixedAsset& a) {
            a.Method = method;
            a.InitialValue = M(value);
            a.KstSymbol = QString::fromLatin1(symbol);
        };
    };
    const QString lowValue = QStringLiteral("Jednorazowy odpis bez limitu tylko przy wartości początkowej do 10 000 zł (art. 22f ust. 3).");
    // The method for new assets has three bands: 3500 is refused, 3500.01 only warns because a
    // joint purchase may still qualify, and 10000 passes. For de minimis, leaving the one-off
    // amount unset writes off the whole value, so no rate is needed. Writing off 10000 of 12300
    // leaves 2300 to depreciate later, and a rate becomes compulsory. The seasonal row uses 5000
    // to stay within the low-value limit, leaving the season as the only reason to refuse.
    Check({
        {"low value 10 000,00", oneOff(dmOneOffLowValue, "10000"), true, skSuccess, fafNone, Success},
        {"low value 10 000,01", oneOff(dmOneOffLowValue, "10000.01"), true, skError, fafMethod, lowValue},
        {"new 3 500,00", oneOff(dmOneOffNew, "3500"), true, skError, fafValue,
         QStringLiteral("Jednorazowa amortyzacja fabrycznie nowych środków - wartość pojedynczego środka musi przekraczać 3 500 zł (art. 22k ust. 15).")},
        {"new 3 500,01", oneOff(dmOneOffNew, "3500.01"), true, skWarning, fafValue,
         QStringLiteral("Wartość poniżej 10 000 zł - odpis jednorazowy tylko, gdy łączna wartość co najmniej dwóch nowych środków nabytych w roku wynosi 10 000 zł (art. 22k ust. 15 pkt 2).")},
        {"new 10 000,00", oneOff(dmOneOffNew, "10000"), true, skSuccess, fafNone, Success},
        {"new in group 7", oneOff(dmOneOffNew, "10000", "742"), true, skError, fafMethod,
         QStringLiteral("Jednorazowa amortyzacja fabrycznie nowych środków - grupy 3–6 i 8 KŚT (art. 22k ust. 14).")},
        {"de minimis car", oneOff(dmOneOffDeMinimis, "10000", "741"), true, skError, fafMethod,
         QStringLiteral("Jednorazowa amortyzacja de minimis - grupy 3–8 KŚT bez samochodów osobowych (art. 22k ust. 7).")},
        {"de minimis group 9", oneOff(dmOneOffDeMinimis, "10000", "910"), true, skError, fafMethod,
         QStringLiteral("Jednorazowa amortyzacja de minimis - grupy 3–8 KŚT bez samochodów osobowych (art. 22k ust. 7).")},
        {"de minimis, whole value, no rate", [](TFixedAsset& a) { a.Method = dmOneOffDeMinimis; a.Rate = Money(); }, true, skSuccess, fafNone, Success},
        {"de minimis, part, no rate", [](TFixedAsset& a) { a.Method = dmOneOffDeMinimis; a.Rate = Money(); a.OneOffAmount = M("10000"); },
         true, skError, fafRate, QStringLiteral("Reszta wartości ponad jednorazowy odpis - podaj stawkę (od stycznia następnego roku, art. 22k ust. 8).")},
        {"de minimis, part, a rate", [](TFixedAsset& a) { a.Method = dmOneOffDeMinimis; a.OneOffAmount = M("10000"); }, true, skSuccess, fafNone, Success},
        {"de minimis, negative", [](TFixedAsset& a) { a.Method = dmOneOffDeMinimis; a.OneOffAmount = M("-1"); },
         true, skError, fafOneOffAmount, QStringLiteral("Kwota jednorazowego odpisu nie może być ujemna.")},
        {"seasonal one-off", [](TFixedAsset& a) { a.Method = dmOneOffLowValue; a.InitialValue = M("5000"); a.SeasonMonths = SeasonMonthsMask(4, 10); },
         true, skError, fafSeason, QStringLiteral("Amortyzacja sezonowa - metoda liniowa albo degresywna (roczna kwota odpisów rozłożona na miesiące sezonu).")},
    });
}

TEST(FixedAssetValidation, VatOpeningBalancesAndDisposal)
{
    // The date is fixed well after first use, so a row made here cannot fail on the order of
    // dates. The reason is read as UTF-8 because it may hold Polish letters; the defaults stand
    // for a disposal with no reason, no value and no VAT rate.
    auto disposal = [](TDisposalKind kind, const char* reason = "", const char* value = "0", const char* rate = "") {
        return [=](TFixedAsset& a) {
            a.DisposalDate = QDate(2025, 12, 1);
            a.DisposalKind = kind;
            a.DisposalReason = QString::fromUtf8(reason);
            a.DisposalValue = M(value);
            a.DisposalVatRate = QString::fromLatin1(rate);
        };
    };
    // The opening balance may equal the initial value but not exceed it by a grosz, and the
    // depreciation of the transition year is held against the opening balance in the same way. A
    // donation needs a market value only as a base for VAT: value 0 is refused with the rate 23
    // and accepted with no rate.
    Check({
        {"deducted share 101", [](TFixedAsset& a) { a.InputVat = M("100"); a.VatDeductionPercent = M("101"); }, true, skError, fafVat,
         QStringLiteral("Część odliczonego VAT musi wynosić od 0 do 100%.")},
        {"opening within value", [](TFixedAsset& a) { a.OpeningAccumulated = M("12300"); a.OpeningYearDepreciation = M("2460"); }, true, skSuccess, fafNone, Success},
        {"opening above value", [](TFixedAsset& a) { a.OpeningAccumulated = M("12300.01"); }, true, skError, fafOpening,
         QStringLiteral("Umorzenie przed przejściem do programu musi mieścić się w wartości początkowej (z ulepszeniami sprzed przejścia).")},
        {"opening year above opening", [](TFixedAsset& a) { a.OpeningAccumulated = M("100"); a.OpeningYearDepreciation = M("100.01"); }, true, skError, fafOpening,
         QStringLiteral("Odpisy roku przejścia nie mogą przekraczać umorzenia przed przejściem.")},
        {"no disposal kind", disposal(dkNone), true, skError, fafDisposal, QStringLiteral("Wybierz sposób wyksięgowania (sprzedaż, likwidacja, niedobór...).")},
        {"disposed before use", [](TFixedAsset& a) { a.DisposalDate = QDate(2025, 3, 14); a.DisposalKind = dkShortage; }, true, skError, fafDisposal,
         QStringLiteral("Data zbycia lub likwidacji nie może być wcześniejsza niż przyjęcie do używania.")},
        {"liquidation without reason", disposal(dkLiquidation), true, skError, fafDisposal, QStringLiteral("Podaj przyczynę likwidacji (art. 22n ust. 2 pkt 13).")},
        {"liquidation with reason", disposal(dkLiquidation, "zużycie"), true, skSuccess, fafNone, Success},
        {"return without invoice", disposal(dkReturn), true, skError, fafDisposal, QStringLiteral("Podaj numer faktury korygującej sprzedawcy (zwrot do sprzedawcy).")},
        {"negative price", disposal(dkSale, "", "-1", "23"), true, skError, fafDisposal, QStringLiteral("Cena sprzedaży albo wartość rynkowa nie może być ujemna.")},
        {"unknown VAT rate", disposal(dkSale, "", "100", "7"), true, skError, fafDisposal, QStringLiteral("Nieznana stawka VAT zbycia: 7.")},
        {"donation without value", disposal(dkDonation, "", "0", "23"), true, skError, fafDisposal,
         QStringLiteral("Podaj wartość rynkową z dnia przekazania - podstawę VAT (art. 29a ust. 2 ustawy o VAT).")},
        {"donation without VAT", disposal(dkDonation), true, skSuccess, fafNone, Success},
    });
    // Improvements before the transition widen the room of the opening balance.
    TFixedAsset card = GoodCard();
    // This is 1000 above the initial value of 12300, so the card can pass only if earlier
    // improvements of at least that amount are passed in.
    card.OpeningAccumulated = M("13300");
    // 12300 + 999.99 is one grosz short of 13300, while the next call reaches it exactly and must
    // pass. Together they show that the limit is inclusive and that the third argument is added to
    // the initial value.
    EXPECT_EQ(ValidateFixedAsset(card, nullptr, M("999.99")).Field, fafOpening);
    EXPECT_EQ(ValidateFixedAsset(card, nullptr, M("1000")).Kind, skSuccess);
}

// Here an empty text is a real expectation and is compared, unlike in Check, where it switches the
// comparison off.
TEST(FixedAssetValidation, Changes)
{
    TFixedAsset card = GoodCard(); // used from 15.03.2025, entered 15.03.2025
    // Input VAT on the card is the precondition for a change of VAT use. The card without it
    // receives the same kind of change and must be refused.
    card.InputVat = M("2829");
    TFixedAsset noVat = GoodCard();
    TFixedAsset oneOff = GoodCard();
    // Only the method matters to the rate-change row. At 12300 this card exceeds the low-value
    // limit and would not pass the card validation itself.
    oneOff.Method = dmOneOffLowValue;
    TFixedAsset disposed = GoodCard();
    disposed.DisposalDate = QDate(2025, 9, 30);
    disposed.DisposalKind = dkLiquidation;
    // Amount serves improvements and corrections, rate serves the other two kinds. For a change of
    // VAT use the rate field carries the new deductible share, so 0 is valid there, although a
    // rate change refuses it.
    auto change = [](TFixedAssetChangeKind kind, QDate day, const char* amount, const char* rate = "0") {
        TFixedAssetChange c;
        c.Kind = kind;
        c.Date = day;
        c.Amount = M(amount);
        c.Rate = M(rate);
        return c;
    };
    // The change is held by value but the card only by pointer, so the cards above must stay alive
    // and in place until the loop is done.
    struct TChangeCase {
        TFixedAssetChange Change;
        const TFixedAsset* Card;
        QString Message;
    };
    TFixedAssetChange longText = change(fckImprovement, QDate(2025, 6, 1), "10");
    // Must be set before the table is built, because the row takes a copy of the change.
    longText.Description = QString(501, u'x');
    // Both ends of the allowed period are inclusive: a change on the day of first use or on the
    // day of disposal passes, one day outside fails. A correction may be negative but not zero. A
    // rate may change within the month of entry, so 31.03.2025 passes for an entry on 15.03.2025,
    // or in January; 01.03.2026 is refused, since the month has to match together with its year.
    const std::vector<TChangeCase> cases{
        {change(fckImprovement, QDate(), "10"), &card, QStringLiteral("Podaj datę zmiany.")},
        {change(fckImprovement, QDate(2025, 3, 14), "10"), &card, QStringLiteral("Zmiana nie może być wcześniejsza niż przyjęcie do używania.")},
        {change(fckImprovement, QDate(2025, 3, 15), "10"), &card, QString()},
        {change(fckImprovement, QDate(2025, 10, 1), "10"), &disposed, QStringLiteral("Zmiana nie może być późniejsza niż zbycie lub likwidacja.")},
        {change(fckImprovement, QDate(2025, 9, 30), "10"), &disposed, QString()},
        {longText, &card, QStringLiteral("Opis zmiany jest za długi.")},
        {change(fckImprovement, QDate(2025, 6, 1), "0"), &card, QStringLiteral("Podaj wartość ulepszenia (większą od 0).")},
        {change(fckValueCorrection, QDate(2025, 6, 1), "0"), &card, QStringLiteral("Podaj kwotę korekty wartości początkowej.")},
        {change(fckValueCorrection, QDate(2025, 6, 1), "-100"), &card, QString()},
        {change(fckRateChange, QDate(2026, 1, 10), "0", "0"), &card, QStringLiteral("Podaj nową stawkę (od 0,01 do 100%).")},
        {change(fckRateChange, QDate(2026, 1, 10), "0", "10"), &oneOff, QStringLiteral("Stawkę zmienia się tylko przy metodzie liniowej lub degresywnej.")},
        {change(fckRateChange, QDate(2026, 1, 10), "0", "10"), &card, QString()},
        {change(fckRateChange, QDate(2025, 3, 31), "0", "10"), &card, QString()},
        {change(fckRateChange, QDate(2026, 3, 1), "0", "10"), &card,
         QStringLiteral("Stawkę zmienia się od miesiąca wprowadzenia do ewidencji albo od stycznia (art. 22i ust. 5).")},
        {change(fckVatUseChange, QDate(2025, 6, 1), "0", "50"), &noVat,
         QStringLiteral("Podaj na karcie VAT naliczony przy nabyciu - zmiana prawa do odliczenia dotyczy korekty art. 91.")},
        {change(fckVatUseChange, QDate(2025, 6, 1), "0", "101"), &card,
         QStringLiteral("Podaj nową część odliczenia VAT (od 0 do 100%; 0 - czynności zwolnione lub cele prywatne).")},
        {change(fckVatUseChange, QDate(2025, 6, 1), "0", "0"), &card, QString()},
    };
    // A failure prints only the date of the change, and several rows share 01.06.2025, so the
    // expected text is needed as well to find the row.
    for (const TChangeCase& c : cases)
        EXPECT_EQ(ValidateFixedAssetChange(c.Change, *c.Card), c.Message) << c.Change.Date.toString(Qt::ISODate).toStdString();
}

} // namespace

} // namespace vendaro::test
