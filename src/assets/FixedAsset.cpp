/*
 * Supplies the rules of a fixed asset card: it converts stored codes and captions, brings a card
 * to a consistent form, derives its business value, first depreciation month and season, and words
 * cards and changes for display. Normalized is the central step: it clears or recomputes fields
 * that depend on others, and the disposal text relies on the VAT it stores. The season functions
 * share one bit mask, and the functions on changes share EffectiveMonth, which decides from when a
 * change acts.
 */
#include "assets/FixedAsset.h"

#include "base/Format.h"
#include "base/PolishText.h"

namespace vendaro {

namespace {

// Twelve bits, bit 0 for January to bit 11 for December.
const int AllSeasonMonths = 0xFFF;

// CaptionAt reads these tables by the enumerator's ordinal, so their order must follow the
// enumerations; a new enumerator needs its caption at the same place.
const char16_t* const FixedAssetKindCaptions[] = {
    u"Środek trwały",
    u"Wartość niematerialna i prawna",
};

const char16_t* const IntangibleKindCaptions[] = {
    u"Licencje na programy komputerowe, prawa autorskie",
    u"Licencje na wyświetlanie filmów, emisję programów",
    u"Zakończone prace rozwojowe",
    u"Pozostałe wartości niematerialne i prawne",
};

const char16_t* const AssetSourceCaptions[] = {
    u"Zakup",
    u"Wytworzenie we własnym zakresie",
    u"Darowizna, spadek",
    u"Wprowadzenie z majątku prywatnego",
    u"Ujawnienie (spis z natury)",
    u"Inne",
};

const char16_t* const DepreciationMethodCaptions[] = {
    u"Liniowa",
    u"Degresywna",
    u"Stawka indywidualna",
    u"Jednorazowo (do 10 000 zł)",
    u"Jednorazowo - de minimis (50 000 euro)",
    u"Jednorazowo - fabrycznie nowe (do 100 000 zł)",
    u"Bez amortyzacji",
};

// The empty first caption belongs to ibNone, so a card without a basis shows nothing.
const char16_t* const IndividualBasisCaptions[] = {
    u"",
    u"Używany przed nabyciem",
    u"Ulepszony przed wprowadzeniem",
    u"Inwestycja w obcym środku trwałym",
};

const char16_t* const DepreciationFrequencyCaptions[] = {
    u"Co miesiąc",
    u"Co kwartał",
    u"Na koniec roku",
};

// Entry 0 is empty for dkNone, a card that is not disposed of.
const char16_t* const DisposalKindCaptions[] = {
    u"",
    u"Sprzedaż",
    u"Likwidacja",
    u"Niedobór",
    u"Darowizna, nieodpłatne przekazanie",
    u"Wycofanie do majątku prywatnego",
    u"Inne",
    u"Zwrot do sprzedawcy",
};

const char16_t* const FixedAssetChangeKindCaptions[] = {
    u"Ulepszenie",
    u"Korekta wartości początkowej",
    u"Zmiana stawki",
    u"Zmiana prawa do odliczenia VAT",
};

const char16_t* const RomanMonths[] = {u"I",   u"II",   u"III", u"IV", u"V",  u"VI",
                                       u"VII", u"VIII", u"IX",  u"X",  u"XI", u"XII"};

template <std::size_t N>
QString CaptionAt(const char16_t* const (&table)[N], int index)
{
    // N comes from the table itself, so the check follows its length; an index outside gives an
    // empty text.
    return index >= 0 && index < int(N) ? QString::fromUtf16(table[index]) : QString();
}

// The value of a stored code: codes run from `first` (0 or 1) over the `count` values.
template <typename E>
E FromCode(int code, int first, int count, const char16_t* message)
{
    // With first 1 and count 2, codes 1 and 2 pass and become ordinals 0 and 1, while 0 and 3
    // raise an error carrying the code. The caller's count must match the number of enumerators.
    if (code < first || code >= first + count)
        throw EArgumentOutOfRangeError(Format(QString::fromUtf16(message), code));
    return E(code - first);
}

QString AmountText(Money value)
{
    return FormatAmountPl(value) + QStringLiteral(" zł");
}

// "0.0#": one decimal at least, two at most, a decimal comma.
QString CoefficientText(Money value)
{
    QString text = RoundTo(value, 2, TRoundingMode::HalfAwayFromZero).ToFixed(2, u',');
    // Drops one zero at most: 2 is written "2,0", 1.5 is "1,5" and 1.25 stays "1,25".
    if (text.endsWith(u'0'))
        text.chop(1);
    // A small negative value can round to zero and keep its sign.
    return text == u"-0,0" ? QStringLiteral("0,0") : text;
}

int SeasonMask(int seasonMonths)
{
    // Drops bits above December, which would otherwise upset the comparison with the full mask.
    return seasonMonths & AllSeasonMonths;
}

bool MaskIsSeasonal(int mask)
{
    // No month and all twelve months both mean that there is no season.
    return mask != 0 && mask != AllSeasonMonths;
}

bool MonthInMask(int mask, int month)
{
    // The range is tested first because shifting by a negative count is undefined.
    return month >= 1 && month <= 12 && (mask & (1 << (month - 1))) != 0;
}

QString RomanMonth(int month)
{
    // Months count from 1, the table from 0; a month outside 1 to 12 gives an empty text.
    return CaptionAt(RomanMonths, month - 1);
}

} // namespace

// ---- codes and captions ------------------------------------------------------------------------

int FixedAssetKindCode(TFixedAssetKind value) { return int(value) + 1; }
int IntangibleKindCode(TIntangibleKind value) { return int(value) + 1; }
int AssetSourceCode(TAssetSource value) { return int(value) + 1; }
int DepreciationMethodCode(TDepreciationMethod value) { return int(value) + 1; }
// Stored without the + 1, unlike most codes here: 0 is ibNone. DisposalKindCode does the same for
// dkNone, and the matching FromCode calls start at 0.
int IndividualBasisCode(TIndividualBasis value) { return int(value); }
int DepreciationFrequencyCode(TDepreciationFrequency value) { return int(value) + 1; }
int DisposalKindCode(TDisposalKind value) { return int(value); }
int FixedAssetChangeKindCode(TFixedAssetChangeKind value) { return int(value) + 1; }

TFixedAssetKind FixedAssetKindFromCode(int code)
{
    // First code and number of codes; both must stay in step with FixedAssetKindCode and the
    // enumeration, or valid cards fail to load their kind.
    return FromCode<TFixedAssetKind>(code, 1, 2, u"Nieznany rodzaj składnika majątku: %d.");
}

TIntangibleKind IntangibleKindFromCode(int code)
{
    return FromCode<TIntangibleKind>(code, 1, 4, u"Nieznany rodzaj wartości niematerialnej i prawnej: %d.");
}

TAssetSource AssetSourceFromCode(int code)
{
    return FromCode<TAssetSource>(code, 1, 6, u"Nieznane źródło nabycia: %d.");
}

TDepreciationMethod DepreciationMethodFromCode(int code)
{
    return FromCode<TDepreciationMethod>(code, 1, 7, u"Nieznana metoda amortyzacji: %d.");
}

TIndividualBasis IndividualBasisFromCode(int code)
{
    return FromCode<TIndividualBasis>(code, 0, 4, u"Nieznana podstawa stawki indywidualnej: %d.");
}

TDepreciationFrequency DepreciationFrequencyFromCode(int code)
{
    return FromCode<TDepreciationFrequency>(code, 1, 3, u"Nieznana częstotliwość odpisów: %d.");
}

TDisposalKind DisposalKindFromCode(int code)
{
    // Accepts 0 to 7, where 0 is a card without a disposal.
    return FromCode<TDisposalKind>(code, 0, 8, u"Nieznany sposób wyksięgowania: %d.");
}

TFixedAssetChangeKind FixedAssetChangeKindFromCode(int code)
{
    return FromCode<TFixedAssetChangeKind>(code, 1, 4, u"Nieznany rodzaj zmiany środka trwałego: %d.");
}

QString FixedAssetKindCaption(TFixedAssetKind value) { return CaptionAt(FixedAssetKindCaptions, int(value)); }
QString IntangibleKindCaption(TIntangibleKind value) { return CaptionAt(IntangibleKindCaptions, int(value)); }
QString AssetSourceCaption(TAssetSource value) { return CaptionAt(AssetSourceCaptions, int(value)); }

QString DepreciationMethodCaption(TDepreciationMethod value)
{
    return CaptionAt(DepreciationMethodCaptions, int(value));
}

QString IndividualBasisCaption(TIndividualBasis value) { return CaptionAt(IndividualBasisCaptions, int(value)); }

QString DepreciationFrequencyCaption(TDepreciationFrequency value)
{
    return CaptionAt(DepreciationFrequencyCaptions, int(value));
}

QString DisposalKindCaption(TDisposalKind value) { return CaptionAt(DisposalKindCaptions, int(value)); }

QString FixedAssetChangeKindCaption(TFixedAssetChangeKind value)
{
    return CaptionAt(FixedAssetChangeKindCaptions, int(value));
}

// ---- flags of the enumerations ------------------------------------------------------------------

int IntangibleKindMinMonths(TIntangibleKind kind)
{
    // Months by kind; ikOther and any value outside the enumeration reach the 60 below.
    switch (kind) {
    case ikSoftware:
    case ikFilmLicense: return 24;
    case ikDevelopment: return 12;
    case ikOther: break;
    }
    return 60;
}

bool IsOneOffMethod(TDepreciationMethod method)
{
    return method == dmOneOffLowValue || method == dmOneOffDeMinimis || method == dmOneOffNew;
}

bool MethodUsesRate(TDepreciationMethod method)
{
    // The two one-off methods are listed because what their one-off part leaves over is written
    // off at the rate. Normalized zeroes the rate of the other methods, so a method missing here
    // would lose it.
    return method == dmLinear || method == dmDegressive || method == dmOneOffDeMinimis || method == dmOneOffNew;
}

bool DisposalKindHasValue(TDisposalKind kind)
{
    // Normalized clears the value and VAT rate of any other kind, and DisposalText stays empty for
    // it.
    return kind == dkSale || DisposalKindIsFreeTransfer(kind);
}

bool DisposalKindIsFreeTransfer(TDisposalKind kind)
{
    return kind == dkDonation || kind == dkWithdrawal;
}

// ---- disposal VAT -------------------------------------------------------------------------------

QStringList DisposalVatRates()
{
    return {QStringLiteral("23"), QStringLiteral("8"), QStringLiteral("5"), QStringLiteral("0 KR"),
            QStringLiteral("zw")};
}

bool IsDisposalVatRate(const QString& rate)
{
    // The match is exact: the rate must be trimmed already, and "ZW" is refused.
    return DisposalVatRates().contains(rate, Qt::CaseSensitive);
}

QString DisposalVatRateCaption(const QString& rate)
{
    // An empty rate is no rate: it shows nothing rather than a lone "%".
    if (rate.isEmpty() || rate == u"zw")
        return rate;
    // The stored mark differs from what is shown; other rates just get a percent sign.
    if (rate == u"0 KR")
        return QStringLiteral("0%");
    return rate + u'%';
}

Money DisposalVatAmount(Money value, const QString& rate)
{
    bool whole = false;
    const int percent = rate.trimmed().toInt(&whole, 10);
    // "zw", "0 KR" and an empty rate are not whole numbers, so they give zero VAT.
    if (!whole)
        return {};
    // 99,99 at 23 percent is 22,9977, rounded to 23,00.
    return RoundToGrosz(value * percent / 100);
}

// ---- the card -----------------------------------------------------------------------------------

TFixedAsset TFixedAsset::New(int companyId, TFixedAssetKind kind, const QDate& day)
{
    // One day serves as acquisition, use and entry date, so a linear card made in March starts
    // depreciating in April.
    TFixedAsset a;
    a.CompanyId = companyId;
    a.Kind = kind;
    a.AcquisitionDate = day;
    a.UseDate = day;
    a.EntryDate = day;
    a.Source = asPurchase;
    a.BusinessUsePercent = Money::FromInt(100);
    a.Method = dmLinear;
    a.Coefficient = Money::FromInt(1);
    a.Frequency = dfMonthly;
    a.YearsUsedBefore = -1;
    a.VatDeductionPercent = Money::FromInt(100);
    a.IntangibleKind = ikSoftware;
    // 50 percent a year takes 24 months, which agrees with the minimum for ikSoftware set above.
    // Any other card starts at zero, and a linear plan writes off nothing until it gets a rate.
    a.Rate = kind == fakIntangible ? Money::FromInt(50) : Money();
    return a;
}

TFixedAsset TFixedAsset::Normalized() const
{
    // Works on a copy, and the order of the steps counts: removing the disposal kind (4) makes
    // step 5 clear the value and rate, and the cleared rate makes step 6 clear the VAT. Run
    // earlier, the later steps would act on stale fields.
    TFixedAsset a = *this;
    // 1. texts
    a.InventoryNumber = a.InventoryNumber.trimmed();
    a.Name = a.Name.trimmed();
    a.Document = a.Document.trimmed();
    a.DisposalReason = a.DisposalReason.trimmed();
    a.Notes = a.Notes.trimmed();
    // An intangible asset keeps no KST symbol, even if one was typed before the kind was changed.
    a.KstSymbol = a.Kind == fakIntangible ? QString() : a.KstSymbol.trimmed();
    // 2. a QDate holds no time of day: the dates are days already.
    // 3. zeros that stand for the defaults
    if (a.Coefficient.IsZero())
        a.Coefficient = Money::FromInt(1);
    // A stored zero therefore cannot mean "no business use"; BusinessValue reads it the same way.
    if (a.BusinessUsePercent.IsZero())
        a.BusinessUsePercent = Money::FromInt(100);
    // 4. no disposal without its day
    if (!a.DisposalDate.isValid()) {
        a.DisposalKind = dkNone;
        a.DisposalReason.clear();
    }
    // 5. value and rate only for a kind that carries a value
    a.DisposalVatRate = a.DisposalVatRate.trimmed();
    if (!DisposalKindHasValue(a.DisposalKind)) {
        a.DisposalValue = Money();
        a.DisposalVatRate.clear();
    }
    // 6. the VAT follows the value and the rate
    if (!a.DisposalVatRate.isEmpty()) {
        // The stored VAT is overwritten, so an amount entered by hand does not survive beside a
        // rate.
        a.DisposalVat = DisposalVatAmount(a.DisposalValue, a.DisposalVatRate);
        a.DisposalVatExempt = a.DisposalVatRate == u"zw";
    } else {
        // Without a rate the exempt flag is left as it was: a sale keeps it, while step 7 clears
        // it for a free transfer, which has VAT only with a rate.
        a.DisposalVat = Money();
    }
    // 7.
    if (!a.DisposalHasVat())
        a.DisposalVatExempt = false;
    // 8. the documents of a disposal belong to its kind
    if (a.DisposalKind != dkSale)
        a.DisposalInvoiceId = 0;
    if (!DisposalKindIsFreeTransfer(a.DisposalKind))
        a.DisposalVatEntryId = 0;
    // 9. a season of all twelve months is no season
    a.SeasonMonths = SeasonMask(a.SeasonMonths);
    // Must follow the masking, so that stray high bits do not hide a full year.
    if (a.SeasonMonths == AllSeasonMonths)
        a.SeasonMonths = 0;
    // 10. no input VAT, nothing deducted
    if (a.InputVat.Sign() <= 0) {
        // A negative amount is dropped too. The 100 percent is the same start value as in New, and
        // HasDeductedInputVat still answers false because the amount is zero.
        a.InputVat = Money();
        a.VatDeductionPercent = Money::FromInt(100);
        a.VatProportion = false;
    }
    // 11. - 14. what the method does not use
    if (a.Method != dmIndividual) {
        a.IndividualMonths = 0;
        a.IndividualBasis = ibNone;
    }
    if (a.Method != dmOneOffDeMinimis && a.Method != dmOneOffNew)
        a.OneOffAmount = Money();
    // Depends on the method alone, so switching a card to such a method and normalizing it
    // discards the old rate.
    if (!MethodUsesRate(a.Method))
        a.Rate = Money();
    // The planner multiplies by the coefficient for these two methods only.
    if (a.Method != dmLinear && a.Method != dmDegressive)
        a.Coefficient = Money::FromInt(1);
    return a;
}

bool TFixedAsset::IsDisposed() const
{
    // The day alone decides; the disposal kind is not consulted.
    return DisposalDate.isValid();
}

bool TFixedAsset::IsDisposedAt(const QDate& day) const
{
    // The disposal day itself already counts as disposed, and an invalid day never does.
    return IsDisposed() && day.isValid() && day >= DisposalDate;
}

bool TFixedAsset::DisposalHasVat() const
{
    // A sale counts even without a rate; a donation or withdrawal needs one.
    if (DisposalKind == dkSale)
        return true;
    if (DisposalKindIsFreeTransfer(DisposalKind))
        return !DisposalVatRate.trimmed().isEmpty();
    return false;
}

bool TFixedAsset::HasDeductedInputVat() const
{
    return InputVat.Sign() > 0 && VatDeductionPercent.Sign() > 0;
}

QString TFixedAsset::InternalDocumentNumber() const
{
    return QStringLiteral("WEW/") + InventoryNumber.trimmed();
}

// The grosz is reached by halves to even: 100,30 at 75 percent is 75,225 and becomes 75,22.
Money TFixedAsset::BusinessValue() const
{
    const Money percent = BusinessUsePercent.IsZero() ? Money::FromInt(100) : BusinessUsePercent;
    // InitialValue × percent / 100 at four places, then the grosz halves to even.
    return RoundToGroszHalfEven(InitialValue * percent / 100);
}

QDate TFixedAsset::FirstDepreciationMonth() const
{
    // A low-value one-off is written off in the month of use, the other one-offs in the month of
    // entry, and the rest from the month after entry: 17 March gives 1 April. A missing date gives
    // a null date, which the planner answers with a message.
    switch (Method) {
    case dmOneOffLowValue: return MonthStart(UseDate);
    case dmOneOffDeMinimis:
    case dmOneOffNew: return MonthStart(EntryDate);
    default: break;
    }
    return EntryDate.isValid() ? MonthStart(EntryDate).addMonths(1) : QDate();
}

Money TFixedAsset::OneOffPart() const
{
    const Money value = BusinessValue();
    // A zero amount, or one above the business value, means the whole value: of 150 000, an amount
    // of 100 000 gives 100 000 and an amount of 0 gives 150 000.
    return OneOffAmount.Sign() > 0 && OneOffAmount <= value ? OneOffAmount : value;
}

// ---- the season ---------------------------------------------------------------------------------

bool TFixedAsset::IsSeasonal() const
{
    return MaskIsSeasonal(SeasonMask(SeasonMonths));
}

bool TFixedAsset::InSeason(int month) const
{
    // Without a season any number passes, as the month is not checked here.
    if (!IsSeasonal())
        return true;
    return MonthInMask(SeasonMask(SeasonMonths), month);
}

int TFixedAsset::SeasonMonthCount() const
{
    // The planner divides the yearly amount by this count. It cannot be zero, since a mask counts
    // as seasonal only with at least one month set.
    if (!IsSeasonal())
        return 12;
    int count = 0;
    for (int month = 1; month <= 12; ++month)
        count += InSeason(month) ? 1 : 0;
    return count;
}

QString TFixedAsset::SeasonText() const
{
    if (!IsSeasonal())
        return {};
    const int mask = SeasonMask(SeasonMonths);
    const int count = SeasonMonthCount();
    for (int month = 1; month <= 12; ++month) {
        // December comes before January, so a season across the new year is seen as one run. For
        // November to February, January is passed over and November opens the run.
        const int before = month == 1 ? 12 : month - 1;
        if (!MonthInMask(mask, month) || MonthInMask(mask, before))
            continue;
        // The first month that opens a run: one run covering the whole season is written as a range.
        const int end = (month - 1 + count - 1) % 12 + 1;
        if (SeasonMonthsMask(month, end) == mask)
            return count == 1 ? RomanMonth(month) : RomanMonth(month) + u'-' + RomanMonth(end);
        // If the first run does not cover the season, there are several and no other run can:
        // April and September are listed as "IV, IX".
        break;
    }
    QStringList months;
    for (int month = 1; month <= 12; ++month)
        if (MonthInMask(mask, month))
            months << RomanMonth(month);
    return months.join(QStringLiteral(", "));
}

// ---- texts --------------------------------------------------------------------------------------

QString TFixedAsset::Caption() const
{
    // Trimming after joining leaves no stray space when the number or the name is empty.
    QString text = (InventoryNumber + u' ' + Name).trimmed();
    if (!KstSymbol.isEmpty())
        text += QStringLiteral(" (") + KstSymbol + u')';
    return text;
}

QString TFixedAsset::MethodText() const
{
    const QString caption = DepreciationMethodCaption(Method);
    QString text;
    switch (Method) {
    case dmLinear:
    case dmDegressive:
        text = caption + u' ' + FormatPercentPl(Rate);
        if (Coefficient != Money::FromInt(1))
            text += QStringLiteral(" × ") + CoefficientText(Coefficient);
        break;
    case dmIndividual: text = Format("%s - %d mies.", caption, IndividualMonths); break;
    case dmOneOffDeMinimis:
    case dmOneOffNew:
        text = caption;
        // An amount equal to the business value leaves no rest, so the plain caption is enough.
        if (OneOffAmount.Sign() > 0 && OneOffAmount < BusinessValue())
            text += Format(" %s, reszta %s", AmountText(OneOffAmount), FormatPercentPl(Rate));
        break;
    case dmOneOffLowValue:
    case dmNone: text = caption; break;
    }
    if (IsSeasonal())
        text += QStringLiteral(", sezonowo ") + SeasonText();
    return text;
}

QString TFixedAsset::DisposalText() const
{
    const QString rate = DisposalVatRate.trimmed();
    // A zero value is still worth showing once a rate is set.
    if (!DisposalKindHasValue(DisposalKind) || (DisposalValue.IsZero() && rate.isEmpty()))
        return {};
    const bool freeTransfer = DisposalKindIsFreeTransfer(DisposalKind);
    QString text = (freeTransfer ? QStringLiteral("wartość rynkowa ") : QStringLiteral("cena netto ")) +
                   AmountText(DisposalValue);
    // A sale without a rate gets no remark on VAT, while a free transfer says so outright.
    if (rate.isEmpty()) {
        if (freeTransfer)
            text += QStringLiteral(", bez VAT");
    } else if (rate == u"zw") {
        text += QStringLiteral(", VAT zw");
    } else {
        // Shows the stored VAT without recomputing it, so the card must be normalized after a
        // change of value or rate.
        text += Format(", VAT %s %s", DisposalVatRateCaption(rate), AmountText(DisposalVat));
    }
    return text;
}

// ---- a change -----------------------------------------------------------------------------------

QDate TFixedAssetChange::EffectiveMonth() const
{
    const QDate month = MonthStart(Date);
    // A rate change acts from its own month, any other kind from the next: dated 20 May, a rate
    // acts from May and an improvement from June. An invalid date stays null, and the users of
    // this month skip such a change.
    if (!month.isValid() || Kind == fckRateChange)
        return month;
    return month.addMonths(1);
}

QString TFixedAssetChange::Text() const
{
    const QString caption = FixedAssetChangeKindCaption(Kind);
    QString text;
    switch (Kind) {
    case fckRateChange:
        text = Format("%s: %s od %s", caption, FormatPercentPl(Rate), FormatMonthYearPl(EffectiveMonth()));
        break;
    case fckVatUseChange:
        // For this kind Rate holds the deduction percent, not a depreciation rate, and the exact
        // date is shown because the effective month would be a month later.
        text = Format("%s od %s: odliczenie %s", caption, FormatDatePl(Date), FormatPercentPl(Rate));
        break;
    case fckImprovement:
    case fckValueCorrection: text = Format("%s %s: %s", caption, FormatDatePl(Date), AmountText(Amount)); break;
    }
    const QString description = Description.trimmed();
    if (!description.isEmpty())
        text += QStringLiteral(" - ") + description;
    return text;
}

// ---- a validation result ------------------------------------------------------------------------

TFixedAssetValidationResult TFixedAssetValidationResult::Make(TStatusKind kind, TFixedAssetField field,
                                                              const QString& message)
{
    // The braces rely on the member order: kind, field, message.
    return {kind, field, message};
}

TFixedAssetValidationResult TFixedAssetValidationResult::Error(TFixedAssetField field, const QString& message)
{
    return Make(skError, field, message);
}

// ---- lists --------------------------------------------------------------------------------------

void AppendFixedAsset(TFixedAssets& list, const TFixedAsset& asset)
{
    list.append(asset);
}

void AppendFixedAssetChange(TFixedAssetChanges& list, const TFixedAssetChange& change)
{
    list.append(change);
}

// Keeps the order of the list, which matters to the planner: among rate changes already acting,
// the last in the list wins.
TFixedAssetChanges ChangesOfAsset(const TFixedAssetChanges& changes, int assetId)
{
    TFixedAssetChanges result;
    for (const TFixedAssetChange& change : changes)
        if (change.AssetId == assetId)
            result.append(change);
    return result;
}

Money ImprovementsUntil(const TFixedAssetChanges& changes, const QDate& day)
{
    // Only the month of the day counts: any day in June takes in an improvement dated 20 May,
    // which acts from 1 June, but not one dated in June itself.
    const QDate month = MonthStart(day);
    Money sum;
    if (!month.isValid())
        return sum;
    for (const TFixedAssetChange& change : changes) {
        if (change.Kind != fckImprovement && change.Kind != fckValueCorrection)
            continue;
        const QDate effective = change.EffectiveMonth();
        if (effective.isValid() && effective <= month)
            sum += change.Amount;
    }
    return sum;
}

int SeasonMonthsMask(int from, int to)
{
    // This guard also ensures that the loop ends, since stepping through 1 to 12 is then bound to
    // meet the last month.
    if (from < 1 || from > 12 || to < 1 || to > 12)
        return 0;
    int mask = 0;
    // Wraps past December when the range crosses the new year: 11 to 2 sets bits 10, 11, 0 and 1,
    // giving 0xC03. Equal ends give a single month.
    for (int month = from;; month = month % 12 + 1) {
        mask |= 1 << (month - 1);
        if (month == to)
            break;
    }
    return mask;
}

QDate MonthStart(const QDate& day)
{
    // A null day stays null, so callers can test the result instead of the input.
    return day.isValid() ? QDate(day.year(), day.month(), 1) : QDate();
}

} // namespace vendaro
