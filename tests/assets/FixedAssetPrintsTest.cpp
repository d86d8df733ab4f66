// The register printouts built from cards with real depreciation plans: which
// sections and rows appear, the totals, the notes and the pairs of the cards.
#include "assets/prints/FixedAssetPrints.h"
#include "assets/FixedAssetTestSupport.h"
#include "masterdata/company/Company.h"

#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace vendaro::test {

namespace {


// The NIP is given as bare digits; the subtitles expected below show it with hyphens, so the
// grouping is done by the printouts.
TCompany PrintCompany()
{
    TCompany c;
    c.ShortName = S("Zakład Ślusarski");
    c.Nip = S("5260250995");
    return c;
}

// All three dates are the same day, so the first write-off falls in the following month. At a
// linear 20% a year, a value of 12000 gives 200,00 a month. An intangible gets no KST symbol,
// which the receipt card test relies on.
TFixedAsset Card(TFixedAssetKind kind, const char* number, const char* value, const QDate& entered)
{
    TFixedAsset a = TFixedAsset::New(1, kind, entered);
    a.InventoryNumber = S(number);
    a.Name = kind == fakTangible ? S("Tokarka") : S("Program księgowy");
    a.KstSymbol = kind == fakTangible ? S("491") : QString();
    a.AcquisitionDate = entered;
    a.UseDate = entered;
    a.EntryDate = entered;
    a.Document = S("FV 1/2025");
    a.InitialValue = M(value);
    a.Rate = M("20");
    a.Method = dmLinear;
    return a;
}

// Passes the same changes to the plan and to the planned record, so the amounts and the listed
// improvements cannot disagree. By default there is no take-over date and no suspension.
TFixedAssetPlanned Planned(const TFixedAsset& card, const TFixedAssetChanges& changes = {},
                           const QDate& transition = {}, const TBusinessSuspensions& suspensions = {})
{
    return TFixedAssetPlanned::Make(card, CalculateDepreciationPlan(card, changes, transition, suspensions), changes);
}

// A null resumption date stands for a suspension that is still running.
TBusinessSuspension Suspension(const QDate& from, const QDate& resumed)
{
    TBusinessSuspension s;
    s.CompanyId = 1;
    s.SuspendedFrom = from;
    s.ResumedOn = resumed;
    return s;
}

// Returns an empty string both for a missing pair and for a pair with an empty value. A caller
// that has to tell these apart passes found, which is set on either path.
QString PairValue(const TPrintSection& section, const char* caption, bool* found = nullptr)
{
    for (const TPrintPair& pair : section.Pairs)
        if (pair.Caption == S(caption)) {
            if (found)
                *found = true;
            return pair.Value;
        }
    if (found)
        *found = false;
    return QString();
}

bool HasPair(const TPrintSection& section, const char* caption)
{
    bool found = false;
    PairValue(section, caption, &found);
    return found;
}

// Finds a column by its caption, so a check does not depend on the column's position. The result
// is -1 when no caption matches, and that is not a valid index into Cells.
int ColumnIndex(const TPrintSection& section, const char* caption)
{
    for (int i = 0; i < section.Columns.size(); ++i)
        if (section.Columns[i].Caption == S(caption))
            return i;
    return -1;
}

TEST(FixedAssetPrints, RomanMonthsAndTheSuspendedRuns)
{
    EXPECT_EQ(RomanMonths().size(), 12);
    EXPECT_EQ(RomanMonths().join(u','), S("I,II,III,IV,V,VI,VII,VIII,IX,X,XI,XII"));
    // Depreciation stops from the month after the suspension through the month of resumption.
    struct TCase {
        TBusinessSuspensions Suspensions;
        // Runs of months in Roman numerals, or an empty string when no month of 2026 is affected.
        const char* Expected;
    } cases[] = {
        {{}, ""},
        {{Suspension(QDate(2025, 12, 10), QDate(2026, 2, 10)), Suspension(QDate(2026, 8, 5), QDate(2026, 9, 20))},
         "I-II, IX"},
        {{Suspension(QDate(2026, 3, 10), QDate(2026, 6, 10)), Suspension(QDate(2026, 8, 5), QDate(2026, 9, 20))},
         "IV-VI, IX"},
        {{Suspension(QDate(2026, 3, 10), QDate(2026, 4, 2))}, "IV"},
        {{Suspension(QDate(2026, 10, 1), QDate())}, "XI-XII"},
        {{Suspension(QDate(2024, 1, 10), QDate(2025, 3, 1))}, ""},
    };
    // A suspension from 10 March to 10 June gives IV-VI, since March is still written off and June
    // is not. One that began in December 2025 has its run cut to the asked year, I-II. An open one
    // from 1 October gives XI-XII, so even a start on the first day leaves that month in. One that
    // ended in 2025 leaves no trace.
    for (const TCase& c : cases)
        EXPECT_EQ(SuspendedMonthsText(c.Suspensions, 2026), S(c.Expected)) << c.Expected;
}

TEST(FixedAssetPrints, TheRegisterOfAYearWithoutCardsNamesTheYear)
{
    // The card is entered in February 2027, after the year asked for, so the register must filter
    // it out even though it was handed over.
    const TPrintDocument document =
        AssetRegisterDocument(PrintCompany(), {Planned(Card(fakTangible, "ST/1", "12000", QDate(2027, 2, 1)))}, 2026);
    EXPECT_EQ(document.Validate(), QString());
    EXPECT_TRUE(document.Landscape);
    EXPECT_EQ(document.Title, S("Ewidencja środków trwałych oraz wartości niematerialnych i prawnych"));
    EXPECT_EQ(document.Subtitle, S("Zakład Ślusarski (NIP 526-025-09-95) - stan na 2026.12.31"));
    // An empty register still has one section, made of a title and a note without a table, and the
    // document passes its own validation in that form.
    ASSERT_EQ(document.Sections.size(), 1);
    EXPECT_EQ(document.Sections[0].Title, S("Środki trwałe"));
    EXPECT_FALSE(document.Sections[0].HasTable());
    EXPECT_EQ(document.Sections[0].Notes,
              S("W ewidencji nie ma środków trwałych ani WNiP wprowadzonych do końca 2026 r."));
}

TEST(FixedAssetPrints, AnIntangibleAloneLeavesOutTheTangibleSection)
{
    // At 20% a year, 6000 gives 1200 a year or 100,00 a month.
    const TPrintDocument document = AssetRegisterDocument(
        PrintCompany(), {Planned(Card(fakIntangible, "WNiP/1", "6000", QDate(2026, 1, 15)))}, 2026);
    EXPECT_EQ(document.Validate(), QString());
    ASSERT_EQ(document.Sections.size(), 1);
    const TPrintSection& s = document.Sections[0];
    EXPECT_EQ(s.Title, S("Wartości niematerialne i prawne"));
    // The checks below index up to column 13, so the count is asserted first and a changed layout
    // stops the test here.
    ASSERT_EQ(s.Columns.size(), 14);
    EXPECT_EQ(s.Columns[0].Caption, S("Lp."));
    EXPECT_EQ(s.Columns[0].Align, paRight);
    EXPECT_EQ(s.Columns[13].Caption, S("Likwidacja / zbycie"));
    EXPECT_EQ(s.Columns[13].Width, 12);
    ASSERT_EQ(s.Rows.size(), 1);
    EXPECT_EQ(s.Rows[0].Cells[0], S("1"));
    EXPECT_EQ(s.Rows[0].Cells[1], S("WNiP/1"));
    // Entered in January, depreciated from February: 11 months of 100,00.
    EXPECT_EQ(s.Rows[0].Cells[11], S("1 100,00"));
    ASSERT_EQ(s.Totals.size(), 1);
    EXPECT_EQ(s.Totals[0].Cells[1], S("Razem"));
    EXPECT_EQ(s.Totals[0].Cells[8], S("0,00")); // no improvements: the empty cell, but a total of 0,00
    EXPECT_EQ(s.Rows[0].Cells[8], QString());
    EXPECT_TRUE(s.Notes.startsWith(S("Odpis w roku obejmuje odpisy sprzed przejścia do programu")));
}

TEST(FixedAssetPrints, AnImprovementStaysInEveryLaterRegister)
{
    TFixedAsset card = Card(fakTangible, "ST/7", "10000", QDate(2024, 5, 10));
    // The id has to match AssetId of the improvement, which belongs to this card and not to the
    // sold one.
    card.Id = 7;
    TFixedAssetChange improvement;
    improvement.AssetId = 7;
    improvement.Kind = fckImprovement;
    improvement.Date = QDate(2025, 3, 12);
    improvement.Amount = M("2500");
    TFixedAsset sold = Card(fakTangible, "ST/8", "4000", QDate(2024, 5, 10));
    sold.DisposalKind = dkSale;
    sold.DisposalDate = QDate(2025, 6, 30);
    sold.DisposalReason = S("FV 12/2025");
    // The sold card is planned without changes, so the improvement can show up only in the first
    // row.
    const TFixedAssetPlannedList items{Planned(card, {improvement}), Planned(sold)};
    // The improvement dates from 2025 and must appear in that year and in later ones as well,
    // giving 10000 + 2500 = 12 500,00 each time.
    for (int year : {2025, 2026, 2027}) {
        const TPrintDocument document = AssetRegisterDocument(PrintCompany(), items, year);
        EXPECT_EQ(document.Validate(), QString()) << year;
        ASSERT_EQ(document.Sections.size(), 1) << year;
        const TPrintSection& s = document.Sections[0];
        ASSERT_EQ(s.Rows.size(), 2) << year; // the card sold earlier stays with its disposal
        EXPECT_EQ(s.Rows[0].Cells[ColumnIndex(s, "Ulepszenia")], S("2 500,00")) << year;
        EXPECT_EQ(s.Rows[0].Cells[ColumnIndex(s, "Wartość zaktual.")], S("12 500,00")) << year;
        EXPECT_EQ(s.Rows[1].Cells[ColumnIndex(s, "Likwidacja / zbycie")], S("Sprzedaż 2025.06.30 - FV 12/2025"))
            << year;
        // The total of initial values is 10000 + 4000, without the improvement, which has a column
        // of its own.
        EXPECT_EQ(s.Totals[0].Cells[ColumnIndex(s, "Wartość pocz.")], S("14 000,00")) << year;
    }
    // Seen from the end of 2024 the improvement has not happened yet, so its cell is empty and not
    // 0,00.
    const TPrintDocument before = AssetRegisterDocument(PrintCompany(), items, 2024);
    EXPECT_EQ(before.Sections[0].Rows[0].Cells[ColumnIndex(before.Sections[0], "Ulepszenia")], QString());
}

TEST(FixedAssetPrints, TheTakeOverAmountIsInTheTotalButInNoMonth)
{
    TFixedAsset card = Card(fakTangible, "ST/2", "12000", QDate(2025, 3, 15));
    // The card earns 200,00 a month from April 2025. Twelve months up to March 2026 make the 2400
    // accumulated, and January to March 2026 make the 600 of the current year.
    card.OpeningAccumulated = M("2400");
    card.OpeningYearDepreciation = M("600");
    // The suspension is passed to the document but not to the card's plan. It therefore adds the
    // note about month IX, while the plan keeps nine months from April to December, 9 x 200,00 = 1
    // 800,00.
    const TBusinessSuspensions suspensions{Suspension(QDate(2026, 8, 5), QDate(2026, 9, 20))};
    const TPrintDocument document = DepreciationTableDocument(
        PrintCompany(), {Planned(card, {}, QDate(2026, 4, 1))}, 2026, suspensions);
    EXPECT_EQ(document.Validate(), QString());
    EXPECT_EQ(document.Title, S("Tabela amortyzacyjna 2026"));
    EXPECT_EQ(document.Subtitle, S("Zakład Ślusarski (NIP 526-025-09-95)"));
    ASSERT_EQ(document.Sections.size(), 1);
    const TPrintSection& s = document.Sections[0];
    EXPECT_EQ(s.Title, S("Odpisy amortyzacyjne w 2026 r."));
    // Columns 2 to 13 hold the months, 14 the yearly total and 15 the part that is not a tax cost,
    // so January is cell 2 and April is cell 5.
    ASSERT_EQ(s.Columns.size(), 16);
    ASSERT_EQ(s.Rows.size(), 1);
    EXPECT_EQ(s.Rows[0].Cells[2], QString()); // January: before the take-over
    EXPECT_EQ(s.Rows[0].Cells[5], S("200,00"));
    EXPECT_EQ(s.Rows[0].Cells[14], S("2 400,00")); // 1 800,00 of the program and 600,00 taken over
    // A month without a write-off is blank in the card's row but 0,00 in the totals row.
    EXPECT_EQ(s.Totals[0].Cells[2], S("0,00"));
    EXPECT_EQ(s.Totals[0].Cells[14], S("2 400,00"));
    EXPECT_EQ(s.Totals[0].Cells[15], S("0,00"));
    // The notes are put together from parts: the first is present in the next test too, while the
    // sentences on the take-over and on the suspension depend on the data.
    EXPECT_EQ(s.Notes, S("Niekosztowe - część odpisów od wartości samochodu osobowego ponad limit (art. 23 ust. 1 pkt "
                         "4 ustawy o PIT). Razem obejmuje odpisy sprzed przejścia do programu (miesięcy nie podano). "
                         "Zawieszenie działalności - bez odpisów w miesiącach: IX (art. 22h ust. 1 pkt 1 ustawy o "
                         "PIT)."));
}

TEST(FixedAssetPrints, ACardWithoutAmountInTheYearIsLeftOutOfTheTable)
{
    // A card entered in January 2027 has no write-off in 2026. The table is still printed with its
    // totals row, in contrast to the register, which drops the table when it has no cards.
    const TPrintDocument document = DepreciationTableDocument(
        PrintCompany(), {Planned(Card(fakTangible, "ST/3", "5000", QDate(2027, 1, 10)))}, 2026, {});
    EXPECT_EQ(document.Validate(), QString());
    ASSERT_EQ(document.Sections.size(), 1);
    const TPrintSection& s = document.Sections[0];
    EXPECT_TRUE(s.Rows.isEmpty());
    ASSERT_EQ(s.Totals.size(), 1);
    for (int i = 2; i < 16; ++i)
        EXPECT_EQ(s.Totals[0].Cells[i], S("0,00")) << i;
    // With no take-over and no suspension, just the fixed first sentence remains.
    EXPECT_EQ(s.Notes, S("Niekosztowe - część odpisów od wartości samochodu osobowego ponad limit (art. 23 ust. 1 pkt "
                         "4 ustawy o PIT)."));
}

TEST(FixedAssetPrints, TheReceiptCardShowsTheCarLimitAndTheBusinessShare)
{
    // Starts from a car worth more than its limit, 180000 against 150000. The receipt must print
    // both amounts in full, as the limit does not reduce the initial value shown.
    TFixedAsset car = Card(fakTangible, "ST/9", "180000", QDate(2026, 2, 3));
    car.Name = S("Samochód osobowy");
    car.KstSymbol = S("741");
    car.CostLimit = M("150000");
    car.InputVat = M("2300");
    car.VatDeductionPercent = M("50");
    const TPrintDocument full = AssetReceiptDocument(PrintCompany(), Planned(car));
    EXPECT_EQ(full.Validate(), QString());
    EXPECT_FALSE(full.Landscape);
    EXPECT_EQ(full.Title, S("OT - przyjęcie środka trwałego"));
    const TPrintSection& s = full.Sections[0];
    EXPECT_EQ(s.Title, S("ST/9 Samochód osobowy"));
    EXPECT_EQ(PairValue(s, "Limit wartości samochodu"), S("150 000,00 zł"));
    EXPECT_EQ(PairValue(s, "Wartość początkowa"), S("180 000,00 zł"));
    EXPECT_EQ(PairValue(s, "Symbol KŚT"), S("741"));
    // Put into use on 3 February, so the first write-off belongs to March.
    EXPECT_EQ(PairValue(s, "Pierwszy odpis"), S("2026.03"));
    // The amount is the whole input VAT of 2300; the percentage beside it is not applied to it.
    EXPECT_EQ(PairValue(s, "VAT naliczony (odliczono)"), S("2 300,00 zł (50%)"));
    // The share is left as the new card has it, and the pair is then omitted.
    EXPECT_FALSE(HasPair(s, "Część używana w działalności"));
    EXPECT_EQ(s.Pairs[0].Caption, S("Numer inwentarzowy"));
    EXPECT_EQ(s.Notes, S("Przyjął do używania: ...................................    Zatwierdził: "
                         "..................................."));

    car.BusinessUsePercent = M("75.5");
    car.CostLimit = Money();
    car.InputVat = Money();
    const TPrintSection& part = AssetReceiptDocument(PrintCompany(), Planned(car)).Sections[0];
    EXPECT_EQ(PairValue(part, "Część używana w działalności"), S("75,5%"));
    EXPECT_FALSE(HasPair(part, "Limit wartości samochodu"));
    EXPECT_FALSE(HasPair(part, "VAT naliczony (odliczono)"));

    // An intangible changes the title and has a pair for its kind where a tangible asset has its
    // KST symbol.
    const TPrintDocument intangible =
        AssetReceiptDocument(PrintCompany(), Planned(Card(fakIntangible, "WNiP/2", "9000", QDate(2026, 1, 5))));
    EXPECT_EQ(intangible.Title, S("OT - przyjęcie wartości niematerialnej i prawnej"));
    EXPECT_TRUE(HasPair(intangible.Sections[0], "Rodzaj"));
    EXPECT_FALSE(HasPair(intangible.Sections[0], "Symbol KŚT"));
}

TEST(FixedAssetPrints, TheDisposalCardOfALiquidationAndOfSales)
{
    TFixedAsset card = Card(fakTangible, "ST/4", "12000", QDate(2025, 1, 10));
    // This line proves that an exception of the right type is thrown, so the try block below needs
    // no failure branch and serves to read the message.
    EXPECT_THROW(AssetDisposalDocument(PrintCompany(), Planned(card)), EFixedAssetError);
    try {
        AssetDisposalDocument(PrintCompany(), Planned(card));
    } catch (const EFixedAssetError& e) {
        EXPECT_EQ(e.Message(), S("ST/4 Tokarka (491) nie ma daty zbycia ani likwidacji."));
    }

    // From here on the card has a disposal date. The cases further down copy it and change the
    // other disposal fields, so they keep 15 June 2026.
    card.DisposalKind = dkLiquidation;
    card.DisposalDate = QDate(2026, 6, 15);
    card.DisposalReason = S("Zużycie");
    const TPrintDocument liquidation = AssetDisposalDocument(PrintCompany(), Planned(card));
    EXPECT_EQ(liquidation.Validate(), QString());
    EXPECT_EQ(liquidation.Title, S("LT - ") + DisposalKindCaption(dkLiquidation).toLower());
    const TPrintSection& l = liquidation.Sections[0];
    // DisposalReason is printed under a caption that depends on the kind: as the cause for a
    // liquidation, and as the document for the sale, donation and withdrawal below.
    EXPECT_EQ(PairValue(l, "Przyczyna"), S("Zużycie"));
    EXPECT_FALSE(HasPair(l, "Dokument"));
    EXPECT_FALSE(HasPair(l, "Cena sprzedaży netto"));
    EXPECT_FALSE(HasPair(l, "VAT"));
    EXPECT_EQ(PairValue(l, "Wartość początkowa (zaktualizowana)"), S("12 000,00 zł"));
    // The committee's signature line starts on a new line of the notes, and the break is expected
    // as a carriage return with a line feed.
    EXPECT_TRUE(l.Notes.contains(S("\r\nKomisja: ")));

    struct TCase {
        TDisposalKind Kind;
        const char* Rate;
        const char* Value;
        const char* Vat;
        // Empty when the case makes no check of the price.
        const char* PriceCaption;
        const char* Expected; // the VAT pair; empty when there is none
    } cases[] = {
        {dkSale, "", "5000", "0", "Cena sprzedaży netto", "bez VAT (art. 7 ust. 2 ustawy o VAT)"},
        {dkSale, "23", "5000", "1150", "Cena sprzedaży netto", "23% - 1 150,00 zł"},
        {dkSale, "zw", "5000", "0", "Cena sprzedaży netto", "zw"},
        {dkDonation, "0 KR", "800", "0", "Wartość rynkowa netto", "0% - 0,00 zł"},
        {dkWithdrawal, "", "0", "0", "", ""},
    };
    // The first and last cases both have an empty rate. The sale for 5000 explains why there is no
    // VAT, while the withdrawal with a value of 0 prints no VAT pair. A rate of 23 prints the
    // percentage with the given amount, 5000 x 23% = 1 150,00, zw stands alone, and 0 KR is
    // shortened to 0%.
    for (const TCase& c : cases) {
        TFixedAsset sold = card;
        sold.DisposalKind = c.Kind;
        sold.DisposalVatRate = S(c.Rate);
        sold.DisposalValue = M(c.Value);
        sold.DisposalVat = M(c.Vat);
        sold.DisposalReason = S("FV 7/2026");
        const TPrintDocument document = AssetDisposalDocument(PrintCompany(), Planned(sold));
        EXPECT_EQ(document.Validate(), QString()) << c.Expected;
        const TPrintSection& s = document.Sections[0];
        EXPECT_EQ(PairValue(s, "Dokument"), S("FV 7/2026"));
        EXPECT_EQ(PairValue(s, "VAT"), S(c.Expected));
        // PairValue gives an empty string for a missing pair, so the line above cannot tell
        // whether an empty VAT pair was printed. This one requires the pair to be absent exactly
        // when no text is expected.
        EXPECT_EQ(HasPair(s, "VAT"), *c.Expected != 0);
        if (*c.PriceCaption) {
            EXPECT_EQ(PairValue(s, c.PriceCaption), FormatAmount(M(c.Value)) + S(" zł"));
        }
    }
}

} // namespace

} // namespace vendaro::test
