/*
 * Builds the printed VAT register of one month as three sections: sales, purchases and a summary
 * by JPK field. Each register section walks the whole entry list, picks its own kind of entry,
 * formats one row for it and adds its amounts to totals owned by Registers. The summary reads
 * those totals, so it has to be built last. In both registers the column list, the entry rows and
 * the total line are written separately and must keep the same length and order.
 */
#include "tax/jpkvat/JpkVatPrints.h"

#include "base/Format.h"
#include "base/PolishText.h"


namespace vendaro {

namespace {

const QString kCrLf = QStringLiteral("\r\n");

// The sales fields printed together as "Pozostałe netto".
constexpr TJpkField kOtherSalesBases[] = {jf10, jf11, jf13, jf21, jf22, jf23, jf25, jf27, jf29, jf31};
// The sales columns after the markings, each an amount field.
constexpr TJpkField kSalesColumns[] = {jf19, jf20, jf17, jf18, jf15, jf16};
// Net and tax in pairs, in the order of the purchase captions: jf40 and jf41 for fixed assets,
// jf42 and jf43 for the rest.
constexpr TJpkField kPurchaseColumns[] = {jf40, jf41, jf42, jf43};
// Shown as one summed column in the register, while the summary section still lists each field by
// itself.
constexpr TJpkField kPurchaseCorrections[] = {jf44, jf45, jf46, jf47};

// Adds up the fields that have no column of their own: an entry with 100.00 in jf11 and 50.00 in
// jf13 shows 150.00. It serves a single entry and the accumulated totals alike.
Money OtherSalesBase(const TJpkAmounts& a)
{
    Money sum;
    for (TJpkField f : kOtherSalesBases)
        sum += a.GetValue(f);
    return sum;
}

Money PurchaseCorrections(const TJpkAmounts& a)
{
    Money sum;
    for (TJpkField f : kPurchaseCorrections)
        sum += a.GetValue(f);
    return sum;
}

// An invalid second date means there is nothing more to show, and the cell keeps a single line.
QString DatesCell(const QDate& first, const QDate& second)
{
    QString cell = FormatDateDots(first);
    if (second.isValid())
        cell += kCrLf + FormatDateDots(second);
    return cell;
}

// The captions must be zero-terminated, because fromUtf16 without a length reads up to the
// terminating zero.
void AddColumns(TPrintSection& section, std::initializer_list<std::tuple<const char16_t*, double, TPrintAlign>> columns)
{
    for (const auto& [caption, width, align] : columns)
        section.AddColumn(QString::fromUtf16(caption), width, align);
}

// Rows counts each printed sales entry, while Amounts leaves out invoices to receipts, so the two
// can cover different sets of entries.
struct TSalesTotals {
    int Rows = 0;
    bool HasReceiptInvoice = false;
    TJpkAmounts Amounts;
};

// Expects fresh totals: row numbers continue from totals.Rows, and the total line prints whatever
// totals.Amounts holds by then.
TPrintSection SalesSection(const QString& period, const TVatRegisterEntries& entries, TSalesTotals& totals)
{
    TPrintSection s = TPrintSection::Make(QStringLiteral("Ewidencja sprzedaży VAT - ") + period);
    // Thirteen columns: five descriptive ones, the six of kSalesColumns, then the other bases and
    // the output tax. The 23% pair stands first because kSalesColumns starts with jf19 and jf20;
    // changing one order without the other would put amounts under the wrong rate.
    AddColumns(s, {{u"Lp.", 4, paRight}, {u"Data wystawienia / sprzedaży", 9, paCenter}, {u"Numer dokumentu", 14, paLeft},
                   {u"Kontrahent (NIP, nazwa)", 24, paLeft}, {u"KSeF / oznaczenia", 15, paLeft},
                   {u"Netto 23%", 9, paRight}, {u"VAT 23%", 8, paRight}, {u"Netto 8%", 8, paRight},
                   {u"VAT 8%", 7, paRight}, {u"Netto 5%", 8, paRight}, {u"VAT 5%", 7, paRight},
                   {u"Pozostałe netto", 9, paRight}, {u"Podatek należny", 9, paRight}});
    for (const TVatRegisterEntry& e : entries) {
        if (e.Kind != vrkSales)
            continue;
        const bool receiptInvoice = e.SalesDocument == jsdReceiptInvoice;
        // The counter is raised before use, so the first row is number 1. A delivery date equal to
        // the issue date is replaced by an invalid one, which keeps DatesCell from printing the
        // same day twice.
        QStringList cells{QString::number(++totals.Rows),
                          DatesCell(e.IssueDate, e.DeliveryDate != e.IssueDate ? e.DeliveryDate : QDate()),
                          e.DocumentNumber, TJpkVatPrints::CounterpartyCell(e), TJpkVatPrints::MarkingsCell(e)};
        for (TJpkField f : kSalesColumns)
            cells << TJpkVatPrints::AmountOrBlank(e.Amounts.GetValue(f));
        // The output tax goes straight through FormatAmount, so a zero is not blanked here as it
        // is in the other amount columns.
        cells << TJpkVatPrints::AmountOrBlank(OtherSalesBase(e.Amounts))
              << FormatAmount(e.Amounts.OutputTax()) + (receiptInvoice ? QStringLiteral(" (FP)") : QString());
        s.AddRow(cells);
        // An invoice to a receipt repeats a sale the cash report already holds.
        if (receiptInvoice)
            totals.HasReceiptInvoice = true;
        else
            totals.Amounts.Add(e.Amounts);
    }
    // Five leading cells stand for the five descriptive columns, so the first sum falls under
    // "Netto 23%".
    QStringList sum{QString(), QString(), QString(), QStringLiteral("Razem"), QString()};
    for (TJpkField f : kSalesColumns)
        sum << FormatAmount(totals.Amounts.GetValue(f));
    sum << FormatAmount(OtherSalesBase(totals.Amounts)) << FormatAmount(totals.Amounts.OutputTax());
    s.AddTotal(sum);
    if (totals.Rows == 0)
        s.Notes = QStringLiteral("Brak wpisów sprzedaży w okresie.");
    else if (totals.HasReceiptInvoice)
        s.Notes = QStringLiteral("FP - faktura do paragonu: wykazana w ewidencji, poza sumą (sprzedaż ujęta w raporcie z "
                                 "kasy).");
    return s;
}

// Numbers its rows and sums its amounts in the caller's variables, which must start at zero.
// Unlike sales, each purchase entry printed here also counts in the total.
TPrintSection PurchaseSection(const QString& period, const TVatRegisterEntries& entries, int& rows,
                              TJpkAmounts& amounts)
{
    TPrintSection s = TPrintSection::Make(QStringLiteral("Ewidencja zakupów VAT - ") + period);
    AddColumns(s, {{u"Lp.", 4, paRight}, {u"Data zakupu / wpływu", 9, paCenter}, {u"Numer dokumentu", 14, paLeft},
                   {u"Dostawca (NIP, nazwa)", 26, paLeft}, {u"KSeF / oznaczenia", 15, paLeft},
                   {u"Netto środki trwałe", 10, paRight}, {u"VAT środki trwałe", 9, paRight},
                   {u"Netto pozostałe", 10, paRight}, {u"VAT pozostałe", 9, paRight}, {u"Korekty VAT", 9, paRight},
                   {u"Podatek naliczony", 10, paRight}});
    for (const TVatRegisterEntry& e : entries) {
        if (e.Kind != vrkPurchase)
            continue;
        // The receipt date is printed whenever it is valid, without the comparison the sales rows
        // make.
        QStringList cells{QString::number(++rows), DatesCell(e.IssueDate, e.ReceiptDate), e.DocumentNumber,
                          TJpkVatPrints::CounterpartyCell(e), TJpkVatPrints::MarkingsCell(e)};
        for (TJpkField f : kPurchaseColumns)
            cells << TJpkVatPrints::AmountOrBlank(e.Amounts.GetValue(f));
        cells << TJpkVatPrints::AmountOrBlank(PurchaseCorrections(e.Amounts)) << FormatAmount(e.Amounts.InputTax());
        s.AddRow(cells);
        amounts.Add(e.Amounts);
    }
    QStringList sum{QString(), QString(), QString(), QStringLiteral("Razem"), QString()};
    for (TJpkField f : kPurchaseColumns)
        sum << FormatAmount(amounts.GetValue(f));
    sum << FormatAmount(PurchaseCorrections(amounts)) << FormatAmount(amounts.InputTax());
    s.AddTotal(sum);
    if (rows == 0)
        s.Notes = QStringLiteral("Brak wpisów zakupów w okresie.");
    return s;
}

TPrintSection SummarySection(const TCompany& company, const QString& period, const TSalesTotals& sales,
                             int purchaseRows, const TJpkAmounts& purchases)
{
    TPrintSection s = TPrintSection::Make(QStringLiteral("Podsumowanie ewidencji - ") + period);
    s.AddPair(QStringLiteral("Podatnik"), TJpkVatPrints::CompanyCaption(company));
    s.AddPair(QStringLiteral("Wiersze sprzedaży"), QString::number(sales.Rows));
    s.AddPair(QStringLiteral("Podatek należny (SprzedazCtrl)"), FormatAmount(sales.Amounts.OutputTax()) + QStringLiteral(" zł"));
    s.AddPair(QStringLiteral("Wiersze zakupów"), QString::number(purchaseRows));
    s.AddPair(QStringLiteral("Podatek naliczony (ZakupCtrl)"), FormatAmount(purchases.InputTax()) + QStringLiteral(" zł"));
    AddColumns(s, {{u"Pole", 12, paLeft}, {u"Opis", 60, paLeft}, {u"Kwota (zł)", 18, paRight}});
    // Works on a copy, so sales and purchases can be merged for one pass over the fields while the
    // caller's totals stay as they are.
    TJpkAmounts all = sales.Amounts;
    all.Add(purchases);
    // The cast relies on the TJpkField values running from 0 to JpkFieldCount - 1 without gaps.
    for (int i = 0; i < JpkFieldCount; ++i) {
        const auto field = TJpkField(i);
        // Tests for non-zero rather than positive, so a field brought below zero by corrections is
        // listed too.
        if (all.GetValue(field).Sign() != 0)
            s.AddRow({JpkFieldName(field), JpkFieldCaption(field), FormatAmount(all.GetValue(field))});
    }
    if (s.Rows.isEmpty())
        s.Notes = QStringLiteral("Wszystkie pola ewidencji mają wartość zero.");
    return s;
}

} // namespace

QString TJpkVatPrints::CompanyCaption(const TCompany& company)
{
    QString caption = company.Name;
    if (!company.Nip.isEmpty())
        caption += QStringLiteral(", NIP ") + company.FormattedNip();
    return caption;
}

QString TJpkVatPrints::PeriodCaption(int year, int month) { return Format("%s %d", PolishMonthName(month), year); }

QString TJpkVatPrints::AmountOrBlank(Money amount) { return amount.Sign() == 0 ? QString() : FormatAmount(amount); }

// The country goes before the tax number only when it is given and is not PL: DE with 123 gives
// "DE 123", PL with 123 gives "123". The name always takes the second line, even under an empty
// number.
QString TJpkVatPrints::CounterpartyCell(const TVatRegisterEntry& entry)
{
    QString cell = entry.CounterpartyTaxId;
    if (!entry.CounterpartyCountry.isEmpty() && entry.CounterpartyCountry != u"PL")
        cell = entry.CounterpartyCountry + u' ' + cell;
    return cell + kCrLf + entry.CounterpartyName;
}

// The first line is there for each entry: the KSeF number itself, or the marker's caption when
// there is no number to show. The other lines are added only when they have something to say, so
// cells differ in height.
QString TJpkVatPrints::MarkingsCell(const TVatRegisterEntry& entry)
{
    QStringList lines{entry.KsefMarker == jkmKsefNumber ? entry.KsefNumber : JpkKsefMarkerCaption(entry.KsefMarker)};
    // The entry's kind decides which of its two document fields is read; the other one is ignored.
    const QString document = entry.Kind == vrkPurchase ? JpkPurchaseDocumentCode(entry.PurchaseDocument)
                                                       : JpkSalesDocumentCode(entry.SalesDocument);
    if (!document.isEmpty())
        lines << document;
    if (entry.Import)
        lines << QStringLiteral("IMP");
    if (const QString gtu = JpkGtuText(entry); !gtu.isEmpty())
        lines << gtu;
    if (const QString procedures = JpkProceduresText(entry); !procedures.isEmpty())
        lines << procedures;
    if (entry.Correction89a)
        lines << QStringLiteral("korekta 89a");
    return lines.join(kCrLf);
}

// An empty entry list still gives all three sections, each with its note in place of rows.
TPrintDocument TJpkVatPrints::Registers(const TCompany& company, int year, int month, const TVatRegisterEntries& entries)
{
    const QString period = PeriodCaption(year, month);
    TPrintDocument document =
        TPrintDocument::Make(QStringLiteral("Ewidencja VAT"), Format("%s - %s", CompanyCaption(company), period), true);
    document.Footer = kJpkPrintFooter;
    TSalesTotals sales;
    AddPrintSection(document, SalesSection(period, entries, sales));
    int purchaseRows = 0;
    TJpkAmounts purchases;
    AddPrintSection(document, PurchaseSection(period, entries, purchaseRows, purchases));
    AddPrintSection(document, SummarySection(company, period, sales, purchaseRows, purchases));
    return document;
}

} // namespace vendaro
