/*
 * Decides whether a fixed-asset card, or a later change to one, can be accepted, and answers with
 * a Polish message for the user. A card is copied in normalized form into a checker whose groups
 * of checks run in sequence, each returning true once it has stored an error. Later groups lean on
 * earlier ones: the business value is taken only after the amounts have passed, and the method and
 * opening-balance checks compare against it. Warnings do not stop the run and surface only when no
 * error follows. Changes go through a separate function that reads the card as given, without
 * normalizing it.
 */
#include "assets/FixedAssetValidation.h"

#include "assets/KstCatalog.h"
#include "base/Format.h"
#include "base/PolishText.h"

#include <optional>

namespace vendaro {

namespace {

// These limits are compared with QString::size, which counts UTF-16 code units, so a character
// outside the basic plane uses up two.
constexpr int MaxInventoryNumber = 30;
constexpr int MaxName = 200;
constexpr int MaxDocument = 100;
constexpr int MaxLongText = 500;

Money Hundred() { return Money::FromInt(100); }
// The upper bound of every amount of a card.
Money MaxAmount() { return Money::FromRaw(9999999999900); }

// Both ends are included: with a zero low bound, 0 itself passes and a negative amount does not.
bool InRange(Money value, Money low, Money high) { return value >= low && value <= high; }
// Above 0 and at most 100.
bool IsPercent(Money value) { return value.Sign() > 0 && value <= Hundred(); }

// "1,4", "2,0", "1,0".
QString OneDecimal(Money value) { return RoundTo(value, 1, TRoundingMode::HalfAwayFromZero).ToFixed(1, u','); }

// Runs the checks in order: the first error ends them, the first warning is held.
class TCardCheck {
public:
    // Tangible is read from A, so A must stay declared before it: members are initialized in
    // declaration order, whatever the order of this list.
    TCardCheck(const TFixedAsset& asset, const TKstCatalog* catalog, Money improvements)
        : A(asset.Normalized()), Catalog(catalog), Improvements(improvements), Tangible(A.Kind == fakTangible)
    {
    }

    TFixedAssetValidationResult Run()
    {
        // The chain stops at the first group that returns true, so each group may rely on what the
        // groups before it established, such as valid dates or a positive initial value.
        if (!Texts() && !Kst() && !Dates() && !Value()) {
            // Set between the two chains because OneOff() and Common() compare against it, and
            // only after Value() has accepted the initial value and the business share.
            BusinessValue = A.BusinessValue();
            if (!ByMethod() && !Common() && !Disposal()) {
                // A held warning replaces the success summary, and it is reported only here, after
                // the last group has passed.
                if (Warning)
                    return *Warning;
                // One full stop, also after a method text that ends in "mies.".
                return TFixedAssetValidationResult::Make(
                    skSuccess, fafNone,
                    EndSentence(Format("Dane poprawne: %s, wartość %s, %s", FixedAssetKindCaption(A.Kind),
                                       FormatAmountPl(A.InitialValue) + QStringLiteral(" zł"), A.MethodText())));
            }
        }
        // Reached only when a group returned true, and every such return goes through Fail(), so
        // Error holds a value. A new check that returned true without calling Fail() would read an
        // empty optional here. A warning held earlier is dropped.
        return *Error;
    }

private:
    const TFixedAsset A;
    const TKstCatalog* Catalog;
    const Money Improvements;
    const bool Tangible;
    Money BusinessValue;
    std::optional<TFixedAssetValidationResult> Error;
    std::optional<TFixedAssetValidationResult> Warning;

    // Returns true so that a check can store its error and stop in one statement. Throughout the
    // class true means "failed", the reverse of the usual reading.
    bool Fail(TFixedAssetField field, const QString& message)
    {
        Error = TFixedAssetValidationResult::Error(field, message);
        return true;
    }

    void Warn(TFixedAssetField field, const QString& message)
    {
        // Since the first warning wins, the order of the checks is also the priority of the
        // warnings: a late entry found by Dates() hides a lowered rate found afterwards by
        // RateList().
        if (!Warning)
            Warning = TFixedAssetValidationResult::Make(skWarning, field, message);
    }

    bool Texts()
    {
        if (A.InventoryNumber.isEmpty())
            return Fail(fafInventoryNumber, QStringLiteral("Podaj numer inwentarzowy (liczbę porządkową w ewidencji)."));
        if (A.InventoryNumber.size() > MaxInventoryNumber)
            return Fail(fafInventoryNumber,
                        Format("Numer inwentarzowy może mieć najwyżej %d znaków.", MaxInventoryNumber));
        if (A.Name.isEmpty())
            return Fail(fafName,
                        QStringLiteral("Podaj określenie środka trwałego lub wartości niematerialnej i prawnej."));
        if (A.Name.size() > MaxName)
            return Fail(fafName, Format("Określenie może mieć najwyżej %d znaków.", MaxName));
        // These texts may be empty here and only have an upper limit. Disposal() demands the
        // reason later, for the kinds of disposal that need one.
        if (A.Document.size() > MaxDocument || A.DisposalReason.size() > MaxLongText || A.Notes.size() > MaxLongText)
            return Fail(fafNotes, QStringLiteral("Dokument, przyczyna likwidacji albo uwagi są za długie."));
        return false;
    }

    bool Kst()
    {
        // Intangible assets carry no classification symbol to check; their own limits are applied
        // in IntangibleRate().
        if (!Tangible)
            return false;
        const QString& symbol = A.KstSymbol;
        if (symbol.isEmpty())
            return Fail(fafKst, QStringLiteral("Wybierz symbol Klasyfikacji Środków Trwałych (rodzaj, 3 cyfry)."));
        TKstItem item;
        // Being in the classification is not enough, since groups and subgroups are listed there
        // too: "74" can be found but is of level 2, so only a three-digit kind such as "741"
        // passes. Without a catalogue any non-empty symbol gets through this step.
        if (Catalog && (!Catalog->TryFind(symbol, item) || item.Level != 3))
            return Fail(fafKst,
                        Format("Symbol %s nie jest rodzajem KŚT 2016 - wybierz rodzaj z klasyfikacji.", symbol));
        // Needs no catalogue, as the reason follows from the symbol's first digits. Symbol 010 is
        // exempt from the refusal although KstNonDepreciableReason() gives a reason for the whole
        // of group 0.
        const QString reason = KstNonDepreciableReason(symbol);
        if (!reason.isEmpty() && A.Method != dmNone && symbol != u"010")
            return Fail(fafMethod, reason + QStringLiteral(" Wybierz „Bez amortyzacji”."));
        return false;
    }

    // The three validity tests come first because the comparisons below need real dates. The
    // accepted order is acquisition, use, entry, and equal dates are allowed.
    bool Dates()
    {
        if (!A.AcquisitionDate.isValid())
            return Fail(fafAcquisitionDate, QStringLiteral("Podaj datę nabycia."));
        if (!A.UseDate.isValid())
            return Fail(fafUseDate, QStringLiteral("Podaj datę przyjęcia do używania."));
        if (!A.EntryDate.isValid())
            return Fail(fafEntryDate, QStringLiteral("Podaj datę wprowadzenia do ewidencji."));
        // The entry date needs no year test of its own: the checks below force it to be no earlier
        // than the use date.
        if (A.AcquisitionDate.year() < 1950 || A.UseDate.year() < 1950)
            return Fail(fafAcquisitionDate, QStringLiteral("Data nabycia lub przyjęcia do używania jest niepoprawna."));
        if (A.AcquisitionDate > A.UseDate)
            return Fail(fafUseDate,
                        QStringLiteral("Data przyjęcia do używania nie może być wcześniejsza niż data nabycia."));
        if (A.UseDate > A.EntryDate)
            return Fail(fafEntryDate, QStringLiteral("Data wprowadzenia do ewidencji nie może być wcześniejsza niż przyjęcie do używania."));
        // Whole months are compared, not days. Use on 1 January with entry on 31 January gives no
        // warning, while use on 31 January with entry on 1 February does.
        if (MonthStart(A.EntryDate) > MonthStart(A.UseDate))
            Warn(fafEntryDate, QStringLiteral("Wprowadzenie do ewidencji po miesiącu przyjęcia do używania jest ujawnieniem (art. 22d ust. 2) - odpisy od miesiąca po wprowadzeniu."));
        return false;
    }

    bool Value()
    {
        // Money keeps four decimal places, so the raw bound in MaxAmount() is 999 999 999,99.
        if (A.InitialValue.Sign() <= 0 || A.InitialValue > MaxAmount())
            return Fail(fafValue, QStringLiteral("Wartość początkowa musi być większa od 0."));
        if (!IsPercent(A.BusinessUsePercent))
            return Fail(fafBusinessUse, QStringLiteral("Część używana w działalności musi wynosić od 0,01 do 100%."));
        return false;
    }

    // Only the rules of the chosen method are applied, so a rate or coefficient left on the card
    // from another method is not examined here.
    bool ByMethod()
    {
        switch (A.Method) {
        case dmLinear:
        case dmDegressive: return LinearOrDegressive();
        case dmIndividual: return Individual();
        case dmOneOffLowValue:
            // The limit is inclusive: exactly 10 000 passes and 10 000,01 is refused.
            if (A.InitialValue > Money::FromInt(10000))
                return Fail(fafMethod, QStringLiteral("Jednorazowy odpis bez limitu tylko przy wartości początkowej do 10 000 zł (art. 22f ust. 3)."));
            return false;
        case dmOneOffDeMinimis:
        case dmOneOffNew: return OneOff();
        case dmNone: break;
        }
        return false;
    }

    bool LinearOrDegressive()
    {
        // Must precede IntangibleRate(), which divides by the rate and therefore needs it above
        // zero.
        if (!IsPercent(A.Rate))
            return Fail(fafRate, QStringLiteral("Podaj stawkę amortyzacyjną (od 0,01 do 100%)."));
        if (!Tangible)
            return IntangibleRate();
        const QString& symbol = A.KstSymbol;
        if (A.Method == dmDegressive) {
            if (!KstAllowsDegressive(symbol))
                return Fail(fafMethod,
                            QStringLiteral("Metoda degresywna dotyczy maszyn i urządzeń z grup 3–6 i 8 KŚT oraz środków transportu bez samochodów osobowych (art. 22k ust. 1)."));
            // A coefficient of exactly 1 is refused for the degressive method, while the linear
            // branch below accepts it as "no increase".
            if (A.Coefficient <= Money::FromInt(1) || A.Coefficient > Money::FromInt(2))
                return Fail(fafCoefficient,
                            QStringLiteral("Współczynnik metody degresywnej: większy od 1 i najwyżej 2,0."));
        } else {
            // The upper limit depends on the group. Where KstMaxRateCoefficient() returns 1, both
            // bounds meet and only a coefficient of exactly 1 is accepted.
            const Money highest = KstMaxRateCoefficient(symbol);
            if (A.Coefficient < Money::FromInt(1) || A.Coefficient > highest)
                return Fail(fafCoefficient,
                            Format("Współczynnik podwyższenia stawki dla tej grupy KŚT - od 1 do %s (art. 22i ust. 2).",
                                   OneDecimal(highest)));
        }
        return RateList();
    }

    // Checks the rate through the period it implies: 1200 is 12 months times 100 per cent, so a
    // rate of 50 gives 24 months and a rate of 70 gives 17,14, counted as 18.
    bool IntangibleRate()
    {
        if (A.Method == dmDegressive)
            return Fail(fafMethod, QStringLiteral("Wartości niematerialne i prawne amortyzuje się liniowo (art. 22m)."));
        // The period of the rate in whole months, rounded up.
        const int months = int(RoundTo(Money::FromInt(1200) / A.Rate, 0, TRoundingMode::Ceiling).Raw() / Money::Scale);
        const int shortest = IntangibleKindMinMonths(A.IntangibleKind);
        // The rate named in the message is cut to two places, not rounded: for a minimum of 36
        // months 1200 / 36 = 33,3333 becomes 33,33, which still gives a full 36 months. The
        // divisor cannot be zero here, because months is at least 12 for a rate of at most 100 and
        // shortest is greater than that.
        if (months < shortest)
            return Fail(fafRate, Format("%s - okres amortyzacji nie może być krótszy niż %d miesięcy (stawka najwyżej %s).",
                                        IntangibleKindCaption(A.IntangibleKind), shortest,
                                        FormatPercentPl(TruncToGrosz(Money::FromInt(1200) / shortest))));
        return false;
    }

    bool RateList()
    {
        // With no rate list to compare against, the range test on the rate made by the caller is
        // the only limit left.
        if (!Catalog)
            return false;
        const QString& symbol = A.KstSymbol;
        Money highest;
        // The ceiling is the highest rate of any row for the symbol or its subgroup and group,
        // selected-asset rows included, since the card does not say which row it follows.
        for (const TKstRate& rate : Catalog->RatesFor(symbol))
            highest = std::max(highest, rate.Rate);
        // Zero can only mean that no row was found, because TKstCatalog::Load() refuses rates that
        // are not positive.
        if (highest.IsZero())
            return Fail(fafRate, Format("Wykaz stawek nie ma stawki dla symbolu %s - wybierz stawkę indywidualną albo inny symbol KŚT.",
                                        symbol));
        // The card's rate is compared without its coefficient. With a listed 20% and a coefficient
        // of 1,4 the card must hold 20, not 28.
        if (A.Rate > highest)
            return Fail(fafRate, Format("Stawka %s jest wyższa niż w wykazie stawek amortyzacyjnych (%s) - wyższą stawkę daje tylko współczynnik podwyższenia.",
                                        FormatPercentPl(A.Rate), FormatPercentPl(highest)));
        TKstRate standard;
        // The warning is measured against the most specific whole-symbol row, not against the
        // highest rate. When only selected-asset rows exist there is no standard rate and no
        // warning.
        if (Catalog->DefaultRate(symbol, standard) && A.Rate < standard.Rate)
            Warn(fafRate, Format("Stawka obniżona względem wykazu (%s) - art. 22i ust. 5.", FormatPercentPl(standard.Rate)));
        return false;
    }

    bool Individual()
    {
        if (!Tangible)
            return Fail(fafMethod, QStringLiteral("Wartości niematerialne i prawne amortyzuje się liniowo ze stawką według art. 22m."));
        if (A.IndividualBasis == ibNone)
            return Fail(fafIndividual, QStringLiteral("Stawka indywidualna - wskaż podstawę: używany, ulepszony albo inwestycja w obcym środku trwałym (art. 22j)."));
        int shortest = 0;
        // For an investment in someone else's asset a building has a fixed 120 months, whatever
        // its age. Other groups use the usual table; the last two arguments matter only to
        // buildings, so neutral values are passed.
        if (A.IndividualBasis == ibForeignInvestment)
            shortest = KstIsBuilding(A.KstSymbol) ? 120 : KstMinIndividualMonths(A.KstSymbol, A.InitialValue, false, -1);
        else
            shortest = KstMinIndividualMonths(A.KstSymbol, A.InitialValue, A.ShortBuilding, A.YearsUsedBefore);
        // Zero is the table's answer for a group without individual rates. It has to be caught
        // before the comparison below, which any period of zero or more months would pass.
        if (shortest == 0)
            return Fail(fafIndividual, QStringLiteral("Stawki indywidualnej nie stosuje się do tej grupy KŚT."));
        if (A.IndividualMonths < shortest)
            return Fail(fafIndividual, Format("Okres amortyzacji przy stawce indywidualnej nie może być krótszy niż %d miesięcy (art. 22j ust. 1).",
                                              shortest));
        return false;
    }

    bool OneOff()
    {
        const bool deMinimis = A.Method == dmOneOffDeMinimis;
        if (!Tangible)
            return Fail(fafMethod, QStringLiteral("Jednorazowa amortyzacja z art. 22k dotyczy tylko środków trwałych."));
        if (deMinimis && !KstAllowsDeMinimisOneOff(A.KstSymbol))
            return Fail(fafMethod, QStringLiteral("Jednorazowa amortyzacja de minimis - grupy 3–8 KŚT bez samochodów osobowych (art. 22k ust. 7)."));
        if (!deMinimis && !KstAllowsNewOneOff(A.KstSymbol))
            return Fail(fafMethod, QStringLiteral("Jednorazowa amortyzacja fabrycznie nowych środków - grupy 3–6 i 8 KŚT (art. 22k ust. 14)."));
        // The bound is exclusive: exactly 3 500 is refused and 3 500,01 passes, though it then
        // draws the warning below.
        if (!deMinimis && A.InitialValue <= Money::FromInt(3500))
            return Fail(fafValue, QStringLiteral("Jednorazowa amortyzacja fabrycznie nowych środków - wartość pojedynczego środka musi przekraczać 3 500 zł (art. 22k ust. 15)."));
        if (A.OneOffAmount.Sign() < 0)
            return Fail(fafOneOffAmount, QStringLiteral("Kwota jednorazowego odpisu nie może być ujemna."));
        // A rate is required only when the one-off part leaves a remainder. If the part covers the
        // whole business value, the rate may stay empty.
        if (A.OneOffPart() < BusinessValue && !IsPercent(A.Rate))
            return Fail(fafRate, QStringLiteral("Reszta wartości ponad jednorazowy odpis - podaj stawkę (od stycznia następnego roku, art. 22k ust. 8)."));
        if (!deMinimis && A.InitialValue < Money::FromInt(10000))
            Warn(fafValue, QStringLiteral("Wartość poniżej 10 000 zł - odpis jednorazowy tylko, gdy łączna wartość co najmniej dwóch nowych środków nabytych w roku wynosi 10 000 zł (art. 22k ust. 15 pkt 2)."));
        return false;
    }

    bool Common()
    {
        // A car without a linked vehicle is only warned about, so the card can still be accepted.
        if (KstIsPassengerCar(A.KstSymbol) && A.VehicleId == 0)
            Warn(fafVehicle, QStringLiteral("Samochód osobowy - powiąż go z pojazdem z kartoteki (limit wartości w kosztach, art. 23 ust. 1 pkt 4)."));
        if (A.CostLimit.Sign() < 0)
            return Fail(fafVehicle, QStringLiteral("Limit wartości samochodu nie może być ujemny."));
        if (A.IsSeasonal() && A.Method != dmLinear && A.Method != dmDegressive)
            return Fail(fafSeason, QStringLiteral("Amortyzacja sezonowa - metoda liniowa albo degresywna (roczna kwota odpisów rozłożona na miesiące sezonu)."));
        if (!InRange(A.InputVat, Money(), MaxAmount()))
            return Fail(fafVat, QStringLiteral("VAT naliczony przy nabyciu nie może być ujemny."));
        if (!InRange(A.VatDeductionPercent, Money(), Hundred()))
            return Fail(fafVat, QStringLiteral("Część odliczonego VAT musi wynosić od 0 do 100%."));
        // The ceiling includes the improvements made before the transition: a business value of 10
        // 000 with 2 000 of improvements allows accumulated depreciation up to 12 000. A negative
        // value correction lowers it in the same way.
        if (!InRange(A.OpeningAccumulated, Money(), BusinessValue + Improvements))
            return Fail(fafOpening, QStringLiteral("Umorzenie przed przejściem do programu musi mieścić się w wartości początkowej (z ulepszeniami sprzed przejścia)."));
        // Uses the accumulated amount as its upper bound, so that amount has to be checked first.
        if (!InRange(A.OpeningYearDepreciation, Money(), A.OpeningAccumulated))
            return Fail(fafOpening, QStringLiteral("Odpisy roku przejścia nie mogą przekraczać umorzenia przed przejściem."));
        return false;
    }

    bool Disposal()
    {
        // The disposal date switches this group on. Without a valid one the kind, reason, value
        // and VAT rate are not looked at.
        if (!A.DisposalDate.isValid())
            return false;
        if (A.DisposalKind == dkNone)
            return Fail(fafDisposal, QStringLiteral("Wybierz sposób wyksięgowania (sprzedaż, likwidacja, niedobór...)."));
        if (A.DisposalDate < A.UseDate)
            return Fail(fafDisposal, QStringLiteral("Data zbycia lub likwidacji nie może być wcześniejsza niż przyjęcie do używania."));
        if (A.DisposalKind == dkLiquidation && A.DisposalReason.isEmpty())
            return Fail(fafDisposal, QStringLiteral("Podaj przyczynę likwidacji (art. 22n ust. 2 pkt 13)."));
        if (A.DisposalKind == dkReturn && A.DisposalReason.isEmpty())
            return Fail(fafDisposal, QStringLiteral("Podaj numer faktury korygującej sprzedawcy (zwrot do sprzedawcy)."));
        if (!InRange(A.DisposalValue, Money(), MaxAmount()))
            return Fail(fafDisposal, QStringLiteral("Cena sprzedaży albo wartość rynkowa nie może być ujemna."));
        if (!A.DisposalVatRate.isEmpty() && !IsDisposalVatRate(A.DisposalVatRate))
            return Fail(fafDisposal, Format("Nieznana stawka VAT zbycia: %s.", A.DisposalVatRate));
        // Zero is acceptable as a disposal value in general, but not when a free transfer carries
        // a VAT rate, because the value is then the tax base.
        if (DisposalKindIsFreeTransfer(A.DisposalKind) && !A.DisposalVatRate.isEmpty() && A.DisposalValue.Sign() <= 0)
            return Fail(fafDisposal, QStringLiteral("Podaj wartość rynkową z dnia przekazania - podstawę VAT (art. 29a ust. 2 ustawy o VAT)."));
        return false;
    }
};

} // namespace

TFixedAssetValidationResult ValidateFixedAsset(const TFixedAsset& asset, const TKstCatalog* catalog,
                                               Money improvementsBeforeTransition)
{
    return TCardCheck(asset, catalog, improvementsBeforeTransition).Run();
}

// The checks run from the general to the kind-specific, and the first message ends them. The dates
// allow the change on the very day of first use or of disposal.
QString ValidateFixedAssetChange(const TFixedAssetChange& change, const TFixedAsset& asset)
{
    if (!change.Date.isValid())
        return QStringLiteral("Podaj datę zmiany.");
    if (asset.UseDate.isValid() && asset.UseDate > change.Date)
        return QStringLiteral("Zmiana nie może być wcześniejsza niż przyjęcie do używania.");
    if (asset.IsDisposed() && asset.DisposalDate < change.Date)
        return QStringLiteral("Zmiana nie może być późniejsza niż zbycie lub likwidacja.");
    if (change.Description.trimmed().size() > MaxLongText)
        return QStringLiteral("Opis zmiany jest za długi.");
    switch (change.Kind) {
    case fckImprovement:
        if (change.Amount.Sign() <= 0)
            return QStringLiteral("Podaj wartość ulepszenia (większą od 0).");
        break;
    case fckValueCorrection:
        if (change.Amount.IsZero())
            return QStringLiteral("Podaj kwotę korekty wartości początkowej.");
        break;
    case fckRateChange:
        // The meaning of Rate depends on the kind of change: here it is a depreciation rate, which
        // must be above 0, while for a VAT use change it is the deductible share, where 0 is
        // allowed.
        if (!IsPercent(change.Rate))
            return QStringLiteral("Podaj nową stawkę (od 0,01 do 100%).");
        if (asset.Method != dmLinear && asset.Method != dmDegressive)
            return QStringLiteral("Stawkę zmienia się tylko przy metodzie liniowej lub degresywnej.");
        // Any day of January or of the entry month passes. For a card entered on 15 March 2024 a
        // change dated 31 March 2024 or 10 January 2025 is accepted, and one dated 1 April 2024 is
        // refused.
        if (change.Date.month() != 1 && MonthStart(change.Date) != MonthStart(asset.EntryDate))
            return QStringLiteral("Stawkę zmienia się od miesiąca wprowadzenia do ewidencji albo od stycznia (art. 22i ust. 5).");
        break;
    case fckVatUseChange:
        if (asset.InputVat.Sign() <= 0)
            return QStringLiteral("Podaj na karcie VAT naliczony przy nabyciu - zmiana prawa do odliczenia dotyczy korekty art. 91.");
        if (!InRange(change.Rate, Money(), Hundred()))
            return QStringLiteral("Podaj nową część odliczenia VAT (od 0 do 100%; 0 - czynności zwolnione lub cele prywatne).");
        break;
    }
    return {};
}

} // namespace vendaro
