// The printout of the settlement report: one section per side and the
// counterparties' balances.
#include "finance/settlements/SettlementReport.h"

#include "base/Format.h"
#include "core/print/PrintDocument.h"

namespace vendaro {

namespace {

// All six buckets, in the order in which the section note lists them. A bucket missing here would
// still count in the totals but not appear in the note.
constexpr TSettlementBucket kBuckets[] = {sbNotDue, sbNoDueDate, sb1To30, sb31To60, sb61To90, sbOver90};

// With a source caption the title stays general, since the items then come from the books and need
// not be invoices. Otherwise surpluses are mentioned as soon as this side holds at least one of
// them.
QString SideTitle(const TSettlementReport& report, TSettlementSide side)
{
    const bool receivables = side == ssReceivable;
    if (!report.SourceCaption.isEmpty())
        return receivables ? QStringLiteral("Należności") : QStringLiteral("Zobowiązania");
    const TSettlementItems items = report.Filter(side, false);
    const bool surplus = std::any_of(items.begin(), items.end(), [](const TSettlementItem& i) { return i.Surplus; });
    if (surplus)
        return receivables ? QStringLiteral("Należności (faktury sprzedaży, nadpłaty klientów)")
                           : QStringLiteral("Zobowiązania (faktury zakupu, nadpłaty u dostawców)");
    return receivables ? QStringLiteral("Należności (faktury sprzedaży)") : QStringLiteral("Zobowiązania (faktury zakupu)");
}

// Expects the unfiltered items of the same side. They decide whether the section is empty and
// whether surpluses are mentioned, while the amounts are asked from the report.
QString SideNote(const TSettlementReport& report, TSettlementSide side, const TSettlementItems& items)
{
    if (items.isEmpty())
        return side == ssReceivable ? QStringLiteral("Brak niezapłaconych faktur sprzedaży.")
                                    : QStringLiteral("Brak niezapłaconych faktur zakupu.");
    QStringList currencyParts;
    QStringList surplusParts;
    for (const QString& currency : report.Currencies()) {
        QStringList buckets;
        for (const TSettlementBucket bucket : kBuckets) {
            const Money total = report.BucketTotal(side, currency, bucket);
            // Buckets that are empty or cancel out to zero are left out of the note.
            if (!total.IsZero())
                buckets.append(BucketName(bucket) + QStringLiteral(": ") + FormatAmount(total));
        }
        // Currencies spans both sides of the report, so a currency used only on the other side
        // finds no bucket here and must not leave a bare code behind. With 100 in the first
        // overdue bucket and 40 not due, both in PLN, the part starts with "PLN - ", then names
        // the 40 and after it the 100.
        if (!buckets.isEmpty())
            currencyParts.append(currency + QStringLiteral(" - ") + buckets.join(QStringLiteral(", ")));
        const Money surplus = report.SurplusTotal(side, currency);
        if (!surplus.IsZero())
            surplusParts.append(currency + u' ' + FormatAmount(surplus));
    }
    QString note = QStringLiteral("Przedziały: ") + currencyParts.join(QStringLiteral("; ")) + u'.';
    const bool hasSurplus = std::any_of(items.begin(), items.end(), [](const TSettlementItem& i) { return i.Surplus; });
    if (hasSurplus)
        note += QStringLiteral(" Nierozliczone nadpłaty (kwoty ujemne, przedział „bez terminu”, ")
                + QStringLiteral("rozliczenie w wyciągach bankowych): ") + surplusParts.join(QStringLiteral("; "))
                + u'.';
    return note;
}

// The cells of a row and of a total are matched to the columns by position. Adding or moving a
// column means changing AddRow and AddTotal in the same way.
TPrintSection SideSection(const TSettlementReport& report, TSettlementSide side)
{
    TPrintSection section = TPrintSection::Make(SideTitle(report, side));
    section.AddColumn(QStringLiteral("Numer"), 18, paLeft);
    section.AddColumn(QStringLiteral("Kontrahent"), 30, paLeft);
    section.AddColumn(QStringLiteral("NIP"), 12, paLeft);
    section.AddColumn(QStringLiteral("Wystawiona"), 10, paCenter);
    section.AddColumn(QStringLiteral("Termin"), 10, paCenter);
    section.AddColumn(QStringLiteral("Dni po terminie"), 9, paRight);
    section.AddColumn(QStringLiteral("Brutto"), 12, paRight);
    section.AddColumn(QStringLiteral("Zapłacono"), 12, paRight);
    section.AddColumn(QStringLiteral("Pozostało"), 12, paRight);
    section.AddColumn(QStringLiteral("Waluta"), 7, paCenter);
    const TSettlementItems items = report.Filter(side, false);
    // Days are printed from 1 upwards and left blank for items not due or without a due date. The
    // closing argument is true for rows in an overdue bucket.
    for (const TSettlementItem& item : items)
        section.AddRow({item.Number, item.Counterparty, item.TaxId, FormatDateDots(item.IssueDate),
                        FormatDateDots(item.DueDate),
                        item.DaysOverdue >= 1 ? QString::number(item.DaysOverdue) : QString(),
                        FormatAmount(item.Gross), FormatAmount(item.Paid), FormatAmount(item.Outstanding),
                        item.CurrencyCode},
                       IsOverdueBucket(item.Bucket));
    for (const QString& currency : report.Currencies()) {
        const Money total = report.Total(side, currency);
        // Skips currencies that occur only on the other side. A currency whose items cancel out,
        // such as 300 and -300, gets no total either, though its rows are printed above.
        if (total.IsZero())
            continue;
        // The overdue amount sits in the second column beside the label. Six blank cells follow,
        // so that the sum lands in the ninth column, under the outstanding amounts, and the code
        // in the tenth.
        section.AddTotal({Format("Razem %s", currency),
                          Format("po terminie: %s", FormatAmount(report.OverdueTotal(side, currency))), QString(),
                          QString(), QString(), QString(), QString(), QString(), FormatAmount(total), currency});
    }
    section.Notes = SideNote(report, side, items);
    return section;
}

TPrintSection BalancesSection(const TSettlementReport& report)
{
    TPrintSection section = TPrintSection::Make(QStringLiteral("Salda kontrahentów"));
    section.AddColumn(QStringLiteral("Kontrahent"), 40, paLeft);
    section.AddColumn(QStringLiteral("NIP"), 14, paLeft);
    section.AddColumn(QStringLiteral("Należności"), 15, paRight);
    section.AddColumn(QStringLiteral("Zobowiązania"), 15, paRight);
    section.AddColumn(QStringLiteral("Saldo"), 15, paRight);
    section.AddColumn(QStringLiteral("Waluta"), 8, paCenter);
    const TSettlementBalances balances = report.Balances();
    // Net is receivable minus payable: 500 against 200 prints 300, owed to the company, and 200
    // against 500 prints -300. This is the sign rule that the note below explains to the reader.
    for (const TSettlementBalance& b : balances)
        section.AddRow({b.Counterparty, b.TaxId, FormatAmount(b.Receivable), FormatAmount(b.Payable),
                        FormatAmount(b.Net()), b.CurrencyCode});
    if (balances.isEmpty()) {
        section.Notes = QStringLiteral("Brak niezapłaconych faktur.");
    } else {
        section.Notes = QStringLiteral("Saldo dodatnie - kontrahent jest winien firmie, ujemne - firma kontrahentowi.");
        // Surpluses entered the balances as negative outstanding amounts, so this sentence
        // explains the figures and changes none of them.
        if (report.SurplusCount() >= 1)
            section.Notes += QStringLiteral(" Salda uwzględniają nierozliczone nadpłaty kontrahentów.");
    }
    return section;
}

} // namespace

// The sections are added in a fixed order: receivables, payables, balances. Both sides get a
// section even without items; its note then says that there is nothing unpaid. The caption, when
// present, follows the day in the subtitle in brackets.
TPrintDocument TSettlementReport::ToPrintDocument(const QString& companyName) const
{
    QString subtitle = Format("%s - na dzień %s", companyName, FormatDateDots(AsOf));
    if (!SourceCaption.isEmpty())
        subtitle += QStringLiteral(" (") + SourceCaption + u')';
    TPrintDocument document = TPrintDocument::Make(QStringLiteral("Należności i zobowiązania"), subtitle, true);
    document.Footer = QStringLiteral("Vendaro - Halvo Software");
    AddPrintSection(document, SideSection(*this, ssReceivable));
    AddPrintSection(document, SideSection(*this, ssPayable));
    AddPrintSection(document, BalancesSection(*this));
    return document;
}

} // namespace vendaro
