/*
 * Turns fixed asset cards, each joined with its depreciation plan and value changes, into four
 * printouts: the yearly register, the monthly write-off table, and the receipt and disposal slips
 * of a single card. The plan arrives ready; the code here reads amounts from it, adds up columns
 * and lays out the text. YearAmount and ValueChanges supply the yearly figures for rows and totals
 * alike, which keeps the two in step. Each document is built in the same order: make a section,
 * fill it, set its notes, then add it to the document.
 */
#include "assets/prints/FixedAssetPrints.h"

#include "base/Format.h"
#include "base/PolishText.h"
#include "masterdata/company/Company.h"

namespace vendaro {

namespace {

// A zero becomes an empty cell, which keeps wide tables readable. Totals use FormatAmount
// directly, so a zero total is still printed.
QString AmountOrEmpty(Money value) { return value.IsZero() ? QString() : FormatAmount(value); }

QString Zloty(Money value) { return FormatAmount(value) + QStringLiteral(" zł"); }

QString SectionTitle(const TFixedAsset& asset) { return asset.InventoryNumber + u' ' + asset.Name; }

// The register's row of one card; `number` counts within the section.
QStringList RegisterRow(const TFixedAssetPlanned& item, int year, int number)
{
    const TFixedAsset& a = item.Asset;
    const Money changes = item.ValueChanges(year);
    QString disposal;
    if (a.IsDisposed()) {
        // Trimmed first, so that a reason made only of spaces does not leave a dash with nothing
        // after it.
        const QString reason = a.DisposalReason.trimmed();
        disposal = Format("%s %s%s", DisposalKindCaption(a.DisposalKind), FormatDateDots(a.DisposalDate),
                          reason.isEmpty() ? QString() : QStringLiteral(" - ") + reason);
    }
    // Fourteen cells, in the order of the columns declared in RegisterSection; the two lists have
    // to be changed together. The updated value is the initial value plus the changes, and the
    // accumulated amount is read as of December of the year.
    return {QString::number(number),
            a.InventoryNumber,
            FormatDateDots(a.AcquisitionDate),
            FormatDateDots(a.UseDate),
            a.Document,
            a.Name,
            a.KstSymbol,
            FormatAmount(a.InitialValue),
            AmountOrEmpty(changes),
            FormatAmount(a.InitialValue + changes),
            a.MethodText(),
            FormatAmount(item.YearAmount(year)),
            FormatAmount(item.Plan.AccumulatedAt(year, 12)),
            disposal};
}

// One section of the register, or an empty title when no card of the kind belongs in it.
TPrintSection RegisterSection(const QString& title, TFixedAssetKind kind, const TFixedAssetPlannedList& items, int year)
{
    // The register shows the state at the end of the year, so a card entered on 31 December still
    // belongs in it and one entered on 1 January of the next year does not.
    const QDate endOfYear(year, 12, 31);
    TPrintSection section = TPrintSection::Make(title);
    struct TCol { const char* Caption; double Width; TPrintAlign Align; };
    // The captions are plain char pointers and hold Polish letters, so they are converted with
    // fromUtf8 below. Being static, the table is set up once and shared by both sections.
    static const TCol columns[] = {
        {"Lp.", 4, paRight},           {"Nr inw.", 9, paLeft},          {"Nabycie", 8, paLeft},
        {"Przyjęcie", 8, paLeft},      {"Dokument", 10, paLeft},        {"Określenie", 20, paLeft},
        {"KŚT", 5, paLeft},            {"Wartość pocz.", 10, paRight},  {"Ulepszenia", 9, paRight},
        {"Wartość zaktual.", 10, paRight}, {"Stawka / metoda", 11, paLeft}, {"Odpis w roku", 9, paRight},
        {"Umorzenie", 10, paRight},    {"Likwidacja / zbycie", 12, paLeft}};
    for (const TCol& c : columns)
        section.AddColumn(QString::fromUtf8(c.Caption), c.Width, c.Align);
    Money initial, changes, updated, yearAmount, accumulated;
    int number = 0;
    for (const TFixedAssetPlanned& item : items) {
        // A card without an entry date has not been entered in the register and is skipped. There
        // is no test for disposal: a card that was sold or scrapped stays listed, with the details
        // in its last column.
        if (item.Asset.Kind != kind || !item.Asset.EntryDate.isValid() || item.Asset.EntryDate > endOfYear)
            continue;
        // The number is raised only after the filter, so the rows count 1, 2, 3 without gaps, and
        // each section starts again from 1.
        section.AddRow(RegisterRow(item, year, ++number));
        initial += item.Asset.InitialValue;
        changes += item.ValueChanges(year);
        // Uses the same sum as the row, so the total of updated values equals the initial total
        // plus the total of changes: 1000 and 200 in one card and 500 and 0 in another give 1500,
        // 200 and 1700.
        updated += item.Asset.InitialValue + item.ValueChanges(year);
        yearAmount += item.YearAmount(year);
        accumulated += item.Plan.AccumulatedAt(year, 12);
    }
    // The empty title is the signal to AssetRegisterDocument that this section is to be left out;
    // the columns added above are thrown away with it.
    if (number == 0)
        return TPrintSection::Make(QString());
    // Seven cells stand before the first amount, so that the sums land under the initial value,
    // changes and updated value; the method column between the amounts stays empty.
    section.AddTotal({QString(), QStringLiteral("Razem"), QString(), QString(), QString(), QString(), QString(),
                      FormatAmount(initial), FormatAmount(changes), FormatAmount(updated), QString(),
                      FormatAmount(yearAmount), FormatAmount(accumulated), QString()});
    section.Notes = QStringLiteral("Odpis w roku obejmuje odpisy sprzed przejścia do programu (dane początkowe). "
                                   "Umorzenie - narastająco na koniec roku.");
    return section;
}

} // namespace

// The plan and the changes must belong to the given asset. Nothing here checks that, and a mix-up
// would print one card's amounts under another's name.
TFixedAssetPlanned TFixedAssetPlanned::Make(const TFixedAsset& asset, const TDepreciationPlan& plan,
                                            const TFixedAssetChanges& changes)
{
    return {asset, plan, changes};
}

Money TFixedAssetPlanned::YearAmount(int year) const
{
    // The plan's total for the year leaves out what was written off before the take-over, which is
    // held as one amount for the opening year. With 400 planned and 800 taken over, the opening
    // year gives 1200; in any other year the plan's total stands alone.
    Money amount = Plan.YearTotal(year);
    if (year == Plan.OpeningYear)
        amount += Plan.OpeningYearAmount;
    return amount;
}

// Counts the improvements up to a cut-off in December, so the result is the running sum for the
// card and not the changes of the given year alone.
Money TFixedAssetPlanned::ValueChanges(int year) const { return ImprovementsUntil(Changes, QDate(year, 12, 1)); }

const QStringList& RomanMonths()
{
    // Index 0 is January, so callers use month - 1. The list is built on the first call and lives
    // until the program ends, which makes the returned reference safe to keep.
    static const QStringList months{QStringLiteral("I"),   QStringLiteral("II"),   QStringLiteral("III"),
                                    QStringLiteral("IV"),  QStringLiteral("V"),    QStringLiteral("VI"),
                                    QStringLiteral("VII"), QStringLiteral("VIII"), QStringLiteral("IX"),
                                    QStringLiteral("X"),   QStringLiteral("XI"),   QStringLiteral("XII")};
    return months;
}

// Shared by the four documents, so the company appears the same way on each; the NIP part is
// dropped when the number is blank.
QString AssetPrintCompanyHeader(const TCompany& company)
{
    QString text = company.ShortName;
    if (!company.Nip.trimmed().isEmpty())
        text += QStringLiteral(" (NIP ") + company.FormattedNip() + u')';
    return text;
}

TPrintDocument AssetRegisterDocument(const TCompany& company, const TFixedAssetPlannedList& items, int year)
{
    TPrintDocument document = TPrintDocument::Make(
        QStringLiteral("Ewidencja środków trwałych oraz wartości niematerialnych i prawnych"),
        Format("%s - stan na %s", AssetPrintCompanyHeader(company), FormatDateDots(QDate(year, 12, 31))), true);
    const TPrintSection tangible = RegisterSection(QStringLiteral("Środki trwałe"), fakTangible, items, year);
    const TPrintSection intangible =
        RegisterSection(QStringLiteral("Wartości niematerialne i prawne"), fakIntangible, items, year);
    // Tangible assets come first. A section with an empty title had no cards and is passed over,
    // so a company without intangibles gets one table.
    for (const TPrintSection& section : {tangible, intangible})
        if (!section.Title.isEmpty())
            AddPrintSection(document, section);
    // With both sections left out the document would have no content, so one section with a note
    // says that nothing was entered up to the end of the year.
    if (document.Sections.isEmpty()) {
        TPrintSection empty = TPrintSection::Make(QStringLiteral("Środki trwałe"));
        empty.Notes = Format("W ewidencji nie ma środków trwałych ani WNiP wprowadzonych do końca %d r.", year);
        AddPrintSection(document, empty);
    }
    return document;
}

// Joins neighbouring suspended months into runs: February to April and November give "II-IV, XI".
// No suspended month gives an empty string, which the caller takes as a sign to leave the sentence
// out.
QString SuspendedMonthsText(const TBusinessSuspensions& suspensions, int year)
{
    QStringList runs;
    int month = 1;
    while (month <= 12) {
        // Each month is asked about by its first day, here and in the inner loop, so both apply
        // the same test.
        if (!AnySuspendsDepreciation(suspensions, QDate(year, month, 1))) {
            ++month;
            continue;
        }
        int last = month;
        // The limit of 12 is tested first, so no date with a month 13 is ever built and a run ends
        // in December at the latest.
        while (last < 12 && AnySuspendsDepreciation(suspensions, QDate(year, last + 1, 1)))
            ++last;
        runs << (last == month ? RomanMonths()[month - 1] : RomanMonths()[month - 1] + u'-' + RomanMonths()[last - 1]);
        // Goes on after the end of the run. For February to April the next month looked at is May,
        // so a month is not listed twice.
        month = last + 1;
    }
    return runs.join(QStringLiteral(", "));
}

TPrintDocument DepreciationTableDocument(const TCompany& company, const TFixedAssetPlannedList& items, int year,
                                         const TBusinessSuspensions& suspensions)
{
    TPrintDocument document =
        TPrintDocument::Make(Format("Tabela amortyzacyjna %d", year), AssetPrintCompanyHeader(company), true);
    TPrintSection section = TPrintSection::Make(Format("Odpisy amortyzacyjne w %d r.", year));
    // Sixteen columns: two for the card, twelve for the months, then the yearly sum and its
    // non-deductible part. Rows and totals below are put together in the same order.
    section.AddColumn(QStringLiteral("Nr inw."), 8);
    section.AddColumn(QStringLiteral("Określenie"), 15);
    for (const QString& month : RomanMonths())
        section.AddColumn(month, 6, paRight);
    section.AddColumn(QStringLiteral("Razem"), 8, paRight);
    section.AddColumn(QStringLiteral("Niekosztowe"), 7, paRight);
    QList<Money> monthSums(12);
    Money total, nonDeductible;
    bool takeOver = false;
    for (const TFixedAssetPlanned& item : items) {
        const Money amount = item.YearAmount(year);
        // Cards with nothing to write off in the year are left out. The test uses YearAmount and
        // not the months, so a card whose whole amount was taken over from before the program
        // still gets its row.
        if (amount.IsZero())
            continue;
        QStringList cells{item.Asset.InventoryNumber, item.Asset.Name};
        for (int month = 1; month <= 12; ++month) {
            const Money value = item.Plan.AmountFor(year, month);
            cells << AmountOrEmpty(value);
            monthSums[month - 1] += value;
        }
        // The non-deductible part is already contained in the yearly amount and is shown beside
        // it, not added to it.
        const Money itemNonDeductible = item.Plan.YearNonDeductible(year);
        cells << FormatAmount(amount) << AmountOrEmpty(itemNonDeductible);
        section.AddRow(cells);
        total += amount;
        nonDeductible += itemNonDeductible;
        // Remembers whether some printed card has its opening year here. For such a card the
        // months can add up to less than the yearly sum, and the notes have to explain the gap.
        takeOver = takeOver || item.Plan.OpeningYear == year;
    }
    QStringList totals{QString(), QStringLiteral("Razem")};
    for (Money sum : monthSums)
        totals << FormatAmount(sum);
    totals << FormatAmount(total) << FormatAmount(nonDeductible);
    section.AddTotal(totals);
    section.Notes = QStringLiteral("Niekosztowe - część odpisów od wartości samochodu osobowego ponad limit "
                                   "(art. 23 ust. 1 pkt 4 ustawy o PIT).");
    // Explains why "Razem" may exceed the sum of the months: the write-offs from before the
    // take-over have no months of their own.
    if (takeOver)
        section.Notes += QStringLiteral(" Razem obejmuje odpisy sprzed przejścia do programu (miesięcy nie podano).");
    if (const QString suspended = SuspendedMonthsText(suspensions, year); !suspended.isEmpty())
        section.Notes += QStringLiteral(" Zawieszenie działalności - bez odpisów w miesiącach: ") + suspended +
                         QStringLiteral(" (art. 22h ust. 1 pkt 1 ustawy o PIT).");
    AddPrintSection(document, section);
    return document;
}

TPrintDocument AssetReceiptDocument(const TCompany& company, const TFixedAssetPlanned& item)
{
    const TFixedAsset& a = item.Asset;
    const bool intangible = a.Kind == fakIntangible;
    TPrintDocument document = TPrintDocument::Make(
        Format("OT - przyjęcie %s",
               intangible ? QStringLiteral("wartości niematerialnej i prawnej") : QStringLiteral("środka trwałego")),
        AssetPrintCompanyHeader(company), false);
    TPrintSection section = TPrintSection::Make(SectionTitle(a));
    section.AddPair(QStringLiteral("Numer inwentarzowy"), a.InventoryNumber);
    section.AddPair(QStringLiteral("Określenie"), a.Name);
    // The kind of the card decides which classification it has: an intangible shows its kind, a
    // tangible asset its KŚT symbol.
    if (intangible)
        section.AddPair(QStringLiteral("Rodzaj"), IntangibleKindCaption(a.IntangibleKind));
    else
        section.AddPair(QStringLiteral("Symbol KŚT"), a.KstSymbol);
    section.AddPair(QStringLiteral("Źródło nabycia"), AssetSourceCaption(a.Source));
    section.AddPair(QStringLiteral("Data nabycia"), FormatDateDots(a.AcquisitionDate));
    section.AddPair(QStringLiteral("Data przyjęcia do używania"), FormatDateDots(a.UseDate));
    section.AddPair(QStringLiteral("Data wprowadzenia do ewidencji"), FormatDateDots(a.EntryDate));
    section.AddPair(QStringLiteral("Dokument nabycia"), a.Document);
    section.AddPair(QStringLiteral("Wartość początkowa"), Zloty(a.InitialValue));
    // A stored 0 stands for full business use.
    if (!a.BusinessUsePercent.IsZero() && a.BusinessUsePercent != Money::FromInt(100))
        section.AddPair(QStringLiteral("Część używana w działalności"), FormatPercentPl(a.BusinessUsePercent));
    section.AddPair(QStringLiteral("Metoda amortyzacji"), a.MethodText());
    section.AddPair(QStringLiteral("Odpisy"), DepreciationFrequencyCaption(a.Frequency));
    // A plan without a first month has no first write-off to announce, so the line is omitted.
    if (item.Plan.FirstMonth.isValid())
        section.AddPair(QStringLiteral("Pierwszy odpis"),
                        FormatYearMonth(item.Plan.FirstMonth.year(), item.Plan.FirstMonth.month()));
    // The car limit and, below it, the input VAT are printed only when above zero; for other cards
    // these lines would say nothing.
    if (a.CostLimit > Money())
        section.AddPair(QStringLiteral("Limit wartości samochodu"), Zloty(a.CostLimit));
    if (a.InputVat > Money())
        section.AddPair(QStringLiteral("VAT naliczony (odliczono)"),
                        Format("%s zł (%s)", FormatAmount(a.InputVat), FormatPercentPl(a.VatDeductionPercent)));
    const QString dots(35, u'.');
    // The two names are dots, to be signed by hand on the printed slip.
    section.Notes = QStringLiteral("Przyjął do używania: ") + dots + QStringLiteral("    Zatwierdził: ") + dots;
    AddPrintSection(document, section);
    return document;
}

TPrintDocument AssetDisposalDocument(const TCompany& company, const TFixedAssetPlanned& item)
{
    const TFixedAsset& a = item.Asset;
    // Checked before anything is built, because the date is printed and its year and month are
    // later used to read the accumulated amount from the plan. The caller has to be ready for
    // EFixedAssetError.
    if (!a.DisposalDate.isValid())
        throw EFixedAssetError(Format("%s nie ma daty zbycia ani likwidacji.", a.Caption()));
    // Lower case by Unicode rules: the machine's locale must not change the title.
    TPrintDocument document = TPrintDocument::Make(
        Format("LT - %s", DisposalKindCaption(a.DisposalKind).toLower()), AssetPrintCompanyHeader(company), false);
    TPrintSection section = TPrintSection::Make(SectionTitle(a));
    section.AddPair(QStringLiteral("Numer inwentarzowy"), a.InventoryNumber);
    section.AddPair(QStringLiteral("Określenie"), a.Name);
    if (a.Kind == fakTangible)
        section.AddPair(QStringLiteral("Symbol KŚT"), a.KstSymbol);
    section.AddPair(QStringLiteral("Data przyjęcia do używania"), FormatDateDots(a.UseDate));
    section.AddPair(QStringLiteral("Sposób"), DisposalKindCaption(a.DisposalKind));
    section.AddPair(QStringLiteral("Data"), FormatDateDots(a.DisposalDate));
    // Tells whether this kind of disposal carries a value. It governs the price block below and
    // also the label of the reason, which for such a disposal holds the document.
    const bool priced = DisposalKindHasValue(a.DisposalKind);
    if (!a.DisposalReason.isEmpty())
        section.AddPair(priced ? QStringLiteral("Dokument") : QStringLiteral("Przyczyna"), a.DisposalReason);
    // A zero value with no VAT rate means that no price was given, so both lines are left out. A
    // zero value with a rate is still printed.
    if (priced && (!a.DisposalValue.IsZero() || !a.DisposalVatRate.isEmpty())) {
        section.AddPair(a.DisposalKind == dkSale ? QStringLiteral("Cena sprzedaży netto")
                                                 : QStringLiteral("Wartość rynkowa netto"),
                        Zloty(a.DisposalValue));
        QString vat;
        // An empty rate gets here only together with a value other than zero and is printed as a
        // disposal without VAT. "zw" stands alone without an amount, and other rates show their
        // caption and the tax.
        if (a.DisposalVatRate.isEmpty())
            vat = QStringLiteral("bez VAT (art. 7 ust. 2 ustawy o VAT)");
        else if (a.DisposalVatRate == u"zw")
            vat = QStringLiteral("zw");
        else
            vat = Format("%s - %s zł", DisposalVatRateCaption(a.DisposalVatRate), FormatAmount(a.DisposalVat));
        section.AddPair(QStringLiteral("VAT"), vat);
    }
    section.AddPair(QStringLiteral("Wartość początkowa (zaktualizowana)"), Zloty(item.Plan.Base));
    // Read for the month of the disposal, so write-offs planned after it do not count, and the
    // label says that this month's own write-off is included.
    section.AddPair(QStringLiteral("Umorzenie (z odpisem za miesiąc wyksięgowania)"),
                    Zloty(item.Plan.AccumulatedAt(a.DisposalDate.year(), a.DisposalDate.month())));
    // Taken from the plan and not subtracted here, so the slip shows the same remaining value the
    // plan holds.
    section.AddPair(QStringLiteral("Wartość niezamortyzowana"), Zloty(item.Plan.DisposalNetValue));
    const QString dots(35, u'.');
    section.Notes =
        QStringLiteral("Wartość niezamortyzowana przy sprzedaży jest kosztem uzyskania przychodu (art. 23 ust. 1 pkt 1 "
                       "lit. b); przy likwidacji - gdy nie wynika ze zmiany rodzaju działalności (art. 23 ust. 1 pkt "
                       "6); przy wycofaniu do majątku prywatnego i darowiźnie nie jest kosztem.\r\nKomisja: ") +
        dots + QStringLiteral("    Zatwierdził: ") + dots;
    AddPrintSection(document, section);
    return document;
}

} // namespace vendaro
