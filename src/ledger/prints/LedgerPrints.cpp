/*
 * Turns ledger entries, an inventory or a computed income into print documents made of titled
 * sections with columns, rows, totals or label and value pairs. The tax book and the revenue
 * record share one path: a common routine walks the months, picks each month's entries and
 * summary, and lets a callback fill the section. Every row is a plain list of cells, so the
 * functions that add columns, build entry rows and build total rows must agree on count and order.
 * The inventory sheet and the income statement are put together section by section. Nothing here
 * changes the data it is given.
 */
#include "ledger/prints/LedgerPrints.h"

#include "base/Format.h"
#include "base/PolishText.h"
#include "masterdata/company/Company.h"
#include "masterdata/taxsettings/TaxSettings.h"

#include <algorithm>
#include <array>

namespace vendaro {

namespace {

const QString kOpeningNote = QStringLiteral(
    "Od początku roku obejmuje stan z dotychczasowej księgi (od 1 stycznia do dnia przed przejściem do programu - "
    "dane początkowe).");
const QString kNoEntries = QStringLiteral("W miesiącu nie ma zapisów.");
const QString kSignatureDots = QString(48, u'.');

// "<ksef> / <number>", or whichever of the two there is.
QString DocumentReference(const TLedgerEntry& e)
{
    if (!e.KsefNumber.isEmpty() && !e.DocumentNo.isEmpty())
        return e.KsefNumber + QStringLiteral(" / ") + e.DocumentNo;
    // With neither number present the result is an empty cell.
    return e.KsefNumber.isEmpty() ? e.DocumentNo : e.KsefNumber;
}

// Up to four decimals without trailing zeros; thousands grouped when asked.
QString FormatQuantity(Money value, bool grouped)
{
    QString text = grouped ? FormatAmountPl(value, 4) : value.ToFixed(4, u',');
    // The decimal comma stops this loop, so zeros of the whole part survive: 10 becomes "10,0000",
    // then "10,", and the next step removes the comma. Without the four fixed decimals, 10 would
    // shrink to 1.
    while (text.endsWith(u'0'))
        text.chop(1);
    if (text.endsWith(u','))
        text.chop(1);
    return text;
}

QString MonthTitle(int year, int month) { return Format(QStringLiteral("%s %d"), PolishMonthName(month), year); }

// Columns 17 and 18 show only amounts, so their descriptions move into the notes with the column
// number in front. Each is put before the text so far, which gives the order 18, 17, then the
// entry's own notes.
QString BookNotesCell(const TLedgerEntry& e)
{
    QString notes = e.Notes;
    if (!e.FreeText.isEmpty())
        notes = (QStringLiteral("17: ") + e.FreeText + u' ' + notes).trimmed();
    if (!e.ResearchDescription.isEmpty())
        notes = (QStringLiteral("18: ") + e.ResearchDescription + u' ' + notes).trimmed();
    return notes;
}

// Sixteen cells in the order of AddBookColumns. Zero amounts stay blank here, unlike in the totals
// rows, where most columns print a zero.
QStringList BookRow(const TLedgerEntry& e)
{
    return {QString::number(e.OrdinalNo),
            FormatDateDots(e.EventDate),
            DocumentReference(e),
            PrintContractorText(e),
            e.Description,
            PrintAmountOrBlank(e.SalesRevenue),
            PrintAmountOrBlank(e.OtherRevenue),
            PrintAmountOrBlank(e.Revenue()),
            PrintAmountOrBlank(e.GoodsPurchase),
            PrintAmountOrBlank(e.IncidentalCosts),
            PrintAmountOrBlank(e.Salaries),
            PrintAmountOrBlank(e.OtherCosts),
            PrintAmountOrBlank(e.Expenses()),
            PrintAmountOrBlank(e.FreeAmount),
            PrintAmountOrBlank(e.ResearchAmount),
            BookNotesCell(e)};
}

void AddBookColumns(TPrintSection& section)
{
    struct TCol {
        const char16_t* Caption;
        double Width;
        TPrintAlign Align;
    };
    // A column added, removed or moved here needs the same change in BookRow and
    // LedgerBookTotalsRow, which fill the cells by position. The numbers in the captions are those
    // of the official form, and some cells cover several of them, so they do not match the index
    // in this array.
    static const std::array<TCol, 16> columns = {{
        {u"1 Lp.", 3, paRight},
        {u"2 Data", 6, paLeft},
        {u"3-4 Nr KSeF / dowodu", 13, paLeft},
        {u"5-7 Kontrahent", 11, paLeft},
        {u"8 Opis zdarzenia", 14, paLeft},
        {u"9 Sprzedaż", 7, paRight},
        {u"10 Pozost. przych.", 6, paRight},
        {u"11 Razem przychód", 7, paRight},
        {u"12 Zakup towarów", 7, paRight},
        {u"13 Koszty uboczne", 6, paRight},
        {u"14 Wynagro- dzenia", 6, paRight},
        {u"15 Pozostałe wydatki", 7, paRight},
        {u"16 Razem wydatki", 7, paRight},
        {u"17", 5, paRight},
        {u"18 B+R", 5, paRight},
        {u"19 Uwagi", 9, paLeft},
    }};
    for (const TCol& c : columns)
        section.AddColumn(QString::fromUtf16(c.Caption), c.Width, c.Align);
}

// "W miesiącu nie ma zapisów." and the opening note, as the month asks.
QString SectionNotes(const TLedgerTotals& month, bool openingNote)
{
    QString notes = month.EntryCount == 0 ? kNoEntries : QString();
    if (openingNote)
        notes = (notes + u' ' + kOpeningNote).trimmed();
    return notes;
}

// The sections of the months, each made by `fill` with the month's entries,
// its summary and whether the opening row stands in it.
template <typename TFill>
void AddMonthSections(TPrintDocument& document, const TLedgerEntryArray& entries, int year, int firstMonth,
                      int lastMonth, const TLedgerTotals& opening, TFill fill)
{
    // All entries go in, not just those of the printed months, as the totals from the start of the
    // year also need the months before firstMonth.
    const TLedgerMonthSummaryArray summaries = LedgerMonthSummaries(entries, lastMonth, opening);
    const bool withOpening = OpeningTotalsNonEmpty(opening);
    const int first = std::max(firstMonth, 1);
    // The range is clamped to 1 to 12, and a first month after the last gives no sections at all.
    for (int month = first; month <= std::min(lastMonth, 12); ++month) {
        TPrintSection section = TPrintSection::Make(MonthTitle(year, month));
        // The summaries start with January, so month 3 is at index 2 even when printing starts in
        // March.
        const TLedgerMonthSummary& summary = summaries[month - 1];
        // The opening row appears once, in the first printed month. The opening note below goes
        // into every section, because the totals from the start of the year include the opening
        // amounts in each of them.
        fill(section, LedgerEntriesOfMonth(entries, month), summary, withOpening && month == first);
        section.Notes = SectionNotes(summary.Totals, withOpening);
        AddPrintSection(document, section);
    }
}

TPrintDocument PeriodDocument(const QString& title, const TCompany& company, int year, int firstMonth,
                              int lastMonth, bool landscape)
{
    return TPrintDocument::Make(
        title,
        Format(QStringLiteral("%s - %s"), PrintCompanyCaption(company), PrintPeriodText(year, firstMonth, lastMonth)),
        landscape);
}

// ---- revenue record ----

QStringList RegisterRow(const TLedgerEntry& e, const QList<Money>& rates)
{
    // Five fixed cells, one per rate, then the total and the notes. The rates must be the same
    // list, in the same order, as the one used for the columns.
    QStringList cells{QString::number(e.OrdinalNo), FormatDateDots(e.EntryDate), FormatDateDots(e.EventDate),
                      DocumentReference(e), e.ContractorTaxId};
    for (Money rate : rates)
        cells << PrintAmountOrBlank(RateAmountOf(e.Rates, rate));
    // The total is printed even when it is zero, while the rate cells before it stay blank.
    cells << FormatAmount(e.Revenue()) << e.Notes;
    return cells;
}

QStringList RegisterTotalsRow(const TLedgerTotals& totals, const QString& label, const QList<Money>& rates)
{
    // The label stands in the fourth cell, under the document number, with the date and identifier
    // cells left empty so the amounts fall under their rates.
    QStringList cells{QString(), QString(), QString(), label, QString()};
    for (Money rate : rates)
        cells << FormatAmount(RateAmountOf(totals.Rates, rate));
    cells << FormatAmount(totals.TotalRevenue()) << QString();
    return cells;
}

// ---- stocktaking ----

QString InventoryLineNotes(const TInventoryItem& item)
{
    // Foreign goods are tested first, so their owner is shown even when a purchase price is
    // recorded, and the price is then left out.
    if (item.Foreign)
        return (QStringLiteral("Towar obcy - własność: ") + item.ForeignOwner + QStringLiteral(". ") + item.Notes)
            .trimmed();
    if (!item.PurchasePrice.IsZero())
        return (Format(QStringLiteral("Cena zakupu %s zł. "), FormatAmount(item.PurchasePrice)) + item.Notes).trimmed();
    return item.Notes;
}

TPrintSection InventoryDataSection(const TCompany& company, const TInventory& s)
{
    TPrintSection section = TPrintSection::Make(QStringLiteral("Dane spisu"));
    section.AddPair(QStringLiteral("Właściciel zakładu (firma)"), company.ShortName);
    section.AddPair(QStringLiteral("Data sporządzenia spisu"), FormatDateDots(s.Date));
    section.AddPair(QStringLiteral("Przyczyna"), InventoryReasonText(s.Reason));
    QString valuation = InventoryValuationText(s.Valuation);
    // The index of incidental costs is shown only for the valuation at acquisition price. An index
    // of 2.5 is printed as "2,5%".
    if (s.Valuation == ivAcquisitionPrice)
        valuation += QStringLiteral(", wskaźnik kosztów ubocznych ") + FormatQuantity(s.IncidentalIndex, false)
            + QStringLiteral("%");
    section.AddPair(QStringLiteral("Wycena"), valuation);
    // Pairs without a value are left out rather than printed with an empty field.
    if (s.ValuationDate.isValid())
        section.AddPair(QStringLiteral("Data wyceny"), FormatDateDots(s.ValuationDate));
    if (!s.CompiledBy.isEmpty())
        section.AddPair(QStringLiteral("Spis sporządzili"), s.CompiledBy);
    return section;
}

TPrintSection InventoryLinesSection(const TInventory& s)
{
    TPrintSection section = TPrintSection::Make(QStringLiteral("Arkusz spisu z natury"));
    section.AddColumn(QStringLiteral("Lp."), 4, paRight);
    section.AddColumn(QStringLiteral("Określenie składnika"), 34, paLeft);
    section.AddColumn(QStringLiteral("J.m."), 6, paLeft);
    section.AddColumn(QStringLiteral("Ilość"), 10, paRight);
    section.AddColumn(QStringLiteral("Cena (zł)"), 10, paRight);
    section.AddColumn(QStringLiteral("Wartość (zł)"), 12, paRight);
    section.AddColumn(QStringLiteral("Uwagi"), 18, paLeft);
    for (const TInventoryItem& item : s.Items) {
        // Goods owned by others are listed with their quantity, but price and value stay blank so
        // that no amount of theirs appears on the sheet.
        const bool valued = !item.Foreign;
        section.AddRow({QString::number(item.No),
                        item.Name + QStringLiteral(" (") + InventoryItemKindText(item.Kind) + u')',
                        item.UnitName,
                        FormatQuantity(item.Quantity, true),
                        valued ? FormatAmount(item.ValuationPrice(s.Valuation, s.IncidentalIndex)) : QString(),
                        valued ? FormatAmount(item.Value(s.Valuation, s.IncidentalIndex)) : QString(),
                        InventoryLineNotes(item)});
    }
    // Seven cells to match the seven columns, with the sum under the value column. It comes from
    // the inventory itself and is not added up from the printed rows.
    section.AddTotal({QString(), QStringLiteral("Łączna wartość spisu"), QString(), QString(), QString(),
                      FormatAmount(s.ItemsValue()), QString()});
    section.Notes = s.ClosingText();
    return section;
}

TPrintSection InventoryValueSection(const TInventory& s)
{
    const auto zl = [](Money amount) { return FormatAmount(amount) + QStringLiteral(" zł"); };
    TPrintSection section = TPrintSection::Make(QStringLiteral("Wartość do księgi (§ 22 ust. 5 i 6 rozporządzenia)"));
    section.AddPair(QStringLiteral("Wartość spisanych składników"), zl(s.ItemsValue()));
    // Each reduction is printed with a minus sign in front of its amount and only when it is not
    // zero. The net value below is always printed, so without reductions the section has just the
    // two values and any notes.
    if (!s.Reduction22p.IsZero())
        section.AddPair(QStringLiteral("Zmniejszenie kosztów (art. 22p)"), QStringLiteral("- ") + zl(s.Reduction22p));
    if (!s.ReductionUnpaid.IsZero())
        section.AddPair(QStringLiteral("Niezapłacone koszty nabycia (art. 22 ust. 4a / 4b)"),
                        QStringLiteral("- ") + zl(s.ReductionUnpaid));
    section.AddPair(QStringLiteral("Wartość spisu wpisana do księgi"), zl(s.NetValue()));
    if (!s.Notes.isEmpty())
        section.AddPair(QStringLiteral("Uwagi"), s.Notes);
    return section;
}

} // namespace

// ---- supporting functions ----

QString PrintCompanyCaption(const TCompany& company)
{
    // A tax number of spaces counts as missing, which avoids an empty pair of brackets with "NIP"
    // in the caption.
    if (company.Nip.trimmed().isEmpty())
        return company.ShortName;
    return company.ShortName + QStringLiteral(" (NIP ") + company.FormattedNip() + u')';
}

QString PrintPeriodText(int year, int firstMonth, int lastMonth)
{
    // A single month is named once: months 3 and 3 give one name and the year, months 1 and 3 give
    // both names joined by a dash.
    if (firstMonth == lastMonth)
        return PolishMonthName(firstMonth) + u' ' + QString::number(year);
    return Format(QStringLiteral("%s - %s %d"), PolishMonthName(firstMonth), PolishMonthName(lastMonth), year);
}

QString PrintAmountOrBlank(Money amount) { return amount.IsZero() ? QString() : FormatAmount(amount); }

QString PrintContractorText(const TLedgerEntry& entry)
{
    // The tax number replaces the name and address. The trim covers entries where one or both of
    // these are empty.
    if (!entry.ContractorTaxId.isEmpty())
        return entry.ContractorTaxId;
    return (entry.ContractorName + u' ' + entry.ContractorAddress).trimmed();
}

bool OpeningTotalsNonEmpty(const TLedgerTotals& totals)
{
    // Any one amount is enough, and each is tested separately so that opposite signs cannot cancel
    // out. The result decides whether the opening row and note are printed.
    return !totals.TotalRevenue().IsZero() || !totals.GoodsPurchase.IsZero() || !totals.IncidentalCosts.IsZero()
        || !totals.TotalCosts().IsZero() || !totals.ResearchAmount.IsZero();
}

QStringList LedgerBookTotalsRow(const TLedgerTotals& totals, const QString& label)
{
    // The label takes the fourth cell, under the contractor. Zeros are printed as amounts except
    // in columns 17 and 18, which stay blank when unused.
    return {QString(),
            QString(),
            QString(),
            label,
            QString(),
            FormatAmount(totals.SalesRevenue),
            FormatAmount(totals.OtherRevenue),
            FormatAmount(totals.TotalRevenue()),
            FormatAmount(totals.GoodsPurchase),
            FormatAmount(totals.IncidentalCosts),
            FormatAmount(totals.Salaries),
            FormatAmount(totals.OtherCosts),
            FormatAmount(totals.TotalCosts()),
            PrintAmountOrBlank(totals.FreeAmount),
            PrintAmountOrBlank(totals.ResearchAmount),
            QString()};
}

QList<Money> RevenueRecordPrintRates(const TLedgerEntryArray& entries, const TLedgerTotals& opening)
{
    QList<Money> rates;
    // At most the first nine standard rates get a column whether they are used or not, which keeps
    // the layout steady between months.
    for (Money rate : LumpSumRates())
        if (rates.size() < 9)
            rates << rate;
    // The whole set of entries and the opening amounts are searched, not one month, because a
    // single list of rates serves all sections of the document.
    TLedgerTotals year = TLedgerTotals::FromEntries(entries);
    year.Rates = TLedgerRateAmountArrayHelper::Normalized(year.Rates);
    year.AddTotals(opening);
    // A rate beyond the first nine, or one not in the standard list, gets its own column only when
    // it occurs. Without this step its revenue would be in the total but under no rate.
    for (const TLedgerRateAmount& item : year.Rates)
        if (!rates.contains(item.Rate))
            rates << item.Rate;
    return rates;
}

// ---- the builders ----

TPrintDocument LedgerBookPrintDocument(const TCompany& company, const TLedgerEntryArray& entries, int year,
                                       int firstMonth, int lastMonth, const TLedgerTotals& opening)
{
    TPrintDocument document = PeriodDocument(QStringLiteral("Podatkowa księga przychodów i rozchodów"), company, year,
                                             firstMonth, lastMonth, true);
    // The callback captures by reference, which holds because it is only used while this call
    // runs.
    AddMonthSections(document, entries, year, firstMonth, lastMonth, opening,
                     [&](TPrintSection& section, const TLedgerEntryArray& monthEntries,
                         const TLedgerMonthSummary& summary, bool openingRow) {
                         AddBookColumns(section);
                         section.Rows.reserve(monthEntries.size());
                         for (const TLedgerEntry& e : monthEntries)
                             section.AddRow(BookRow(e));
                         section.AddTotal(LedgerBookTotalsRow(summary.Totals, QStringLiteral("Razem miesiąc")));
                         // Stands between the month and the year so far, so the reader can see
                         // what the last row includes besides the entries of this program.
                         if (openingRow)
                             section.AddTotal(LedgerBookTotalsRow(opening, QStringLiteral("Przed przejściem")));
                         section.AddTotal(LedgerBookTotalsRow(summary.FromYearStart, QStringLiteral("Od początku roku")));
                     });
    return document;
}

TPrintDocument RevenueRecordPrintDocument(const TCompany& company, const TLedgerEntryArray& entries, int year,
                                          int firstMonth, int lastMonth, const TLedgerTotals& opening)
{
    TPrintDocument document =
        PeriodDocument(QStringLiteral("Ewidencja przychodów"), company, year, firstMonth, lastMonth, true);
    // Worked out once, before the months, and shared by the columns, the rows and the totals so
    // that their cells line up.
    const QList<Money> rates = RevenueRecordPrintRates(entries, opening);
    AddMonthSections(document, entries, year, firstMonth, lastMonth, opening,
                     [&](TPrintSection& section, const TLedgerEntryArray& monthEntries,
                         const TLedgerMonthSummary& summary, bool openingRow) {
                         // The five columns before the rates and the two after them mirror the
                         // cells of RegisterRow and RegisterTotalsRow; a change to one needs a
                         // change to all three.
                         section.AddColumn(QStringLiteral("Lp."), 3, paRight);
                         section.AddColumn(QStringLiteral("Data wpisu"), 6, paLeft);
                         section.AddColumn(QStringLiteral("Data przychodu"), 6, paLeft);
                         section.AddColumn(QStringLiteral("Nr KSeF / dowodu"), 14, paLeft);
                         section.AddColumn(QStringLiteral("Identyfikator"), 9, paLeft);
                         for (Money rate : rates)
                             section.AddColumn(FormatRatePercent(rate), 6, paRight);
                         section.AddColumn(QStringLiteral("Ogółem"), 7, paRight);
                         section.AddColumn(QStringLiteral("Uwagi"), 9, paLeft);
                         for (const TLedgerEntry& e : monthEntries)
                             section.AddRow(RegisterRow(e, rates));
                         section.AddTotal(RegisterTotalsRow(summary.Totals, QStringLiteral("Razem miesiąc"), rates));
                         if (openingRow)
                             section.AddTotal(RegisterTotalsRow(opening, QStringLiteral("Przed przejściem"), rates));
                         section.AddTotal(
                             RegisterTotalsRow(summary.FromYearStart, QStringLiteral("Od początku roku"), rates));
                     });
    return document;
}

TPrintDocument InventorySheetPrintDocument(const TCompany& company, const TInventory& inventory,
                                           const QStringList& signatories)
{
    TPrintDocument document = TPrintDocument::Make(
        QStringLiteral("Spis z natury"),
        Format(QStringLiteral("%s - na dzień %s"), PrintCompanyCaption(company), FormatDateDots(inventory.Date)));
    AddPrintSection(document, InventoryDataSection(company, inventory));
    AddPrintSection(document, InventoryLinesSection(inventory));
    AddPrintSection(document, InventoryValueSection(inventory));
    TPrintSection signatures = TPrintSection::Make(QStringLiteral("Podpis właściciela zakładu (wspólników)"));
    for (const QString& name : signatories)
        signatures.AddPair(name, kSignatureDots);
    // With no names given, one line for the owner is added so the sheet still has a place to sign.
    if (signatories.isEmpty())
        signatures.AddPair(QStringLiteral("Właściciel"), kSignatureDots);
    AddPrintSection(document, signatures);
    return document;
}

TPrintDocument LedgerIncomePrintDocument(const TCompany& company, const TLedgerIncome& income, int year,
                                         int lastMonth)
{
    // The period starts in January whatever the last month is, as the income is counted from the
    // start of the year.
    TPrintDocument document = PeriodDocument(QStringLiteral("Dochód z KPiR"), company, year, 1, lastMonth, false);
    const auto zl = [](Money amount) { return FormatAmount(amount) + QStringLiteral(" zł"); };
    const QString purchases = QStringLiteral("2b) Zakup towarów i materiałów, koszty uboczne (kolumny 12 i 13)");
    TPrintSection section = TPrintSection::Make(QStringLiteral("Obliczenie dochodu (objaśnienie 22 do KPiR)"));
    section.AddPair(QStringLiteral("1) Przychód (kolumna 11)"), zl(income.Revenue));
    // Both inventories are shown or neither. Without a closing one, the purchases are the first
    // cost item and so carry no plus sign, and a note at the end explains the missing correction.
    if (income.HasClosingInventory) {
        section.AddPair(QStringLiteral("2a) Spis z natury na początek roku"), zl(income.OpeningInventory));
        section.AddPair(purchases, QStringLiteral("+ ") + zl(income.Purchases));
        section.AddPair(QStringLiteral("2c) Spis z natury na koniec okresu"), QStringLiteral("- ") + zl(income.ClosingInventory));
    } else {
        section.AddPair(purchases, zl(income.Purchases));
    }
    section.AddPair(QStringLiteral("2d) Pozostałe wydatki (kolumna 16)"), QStringLiteral("+ ") + zl(income.Expenses));
    section.AddPair(QStringLiteral("Koszty uzyskania przychodu"), zl(income.Costs()));
    const Money result = income.Income();
    // Zero counts as income. A result of -1200 is printed as a loss of 1200, with the label
    // carrying the sign.
    if (result >= Money())
        section.AddPair(QStringLiteral("Dochód"), zl(result));
    else
        section.AddPair(QStringLiteral("Strata"), zl(result.Abs()));
    if (!income.HasClosingInventory)
        section.Notes = QStringLiteral("Bez spisu z natury na koniec okresu - koszty zakupu bez korekty o różnicę "
                                       "remanentów.");
    AddPrintSection(document, section);
    return document;
}

} // namespace vendaro
