/*
 * Turns a cash document or a cash report into a print document that holds one section. Both
 * printouts take their page header from the company and their footer from the desk, then fill the
 * section with caption and value pairs, a table, and notes that end in signature fields. The
 * report also walks its lines, adding a row for each while summing receipts and payments, and
 * those sums then feed the total row and the closing balance in the notes. Nothing is loaded or
 * stored here: the callers pass complete records.
 */
#include "finance/cashdesk/CashDeskPrint.h"

#include "base/AmountInWords.h"
#include "base/Format.h"
#include "masterdata/company/Company.h"

#include <tuple>

namespace vendaro {

namespace {

const QString kDots = QStringLiteral("....................");
const QString kFieldGap = QStringLiteral("   ");
const QString kCrLf = QStringLiteral("\r\n");

// Blank text prints as a dash, so the reader sees that the field was left empty.
QString NotBlank(const QString& text)
{
    const QString trimmed = text.trimmed();
    return trimmed.isEmpty() ? QStringLiteral("-") : trimmed;
}

// "4,3000": four decimals, a decimal comma, no thousands separator.
QString RateText(double rate)
{
    // Money holds the rate as a whole number of ten-thousandths, so division and remainder split
    // it exactly: 4.05 gives raw 40500, then 4 and 500, which %.4d pads to "4,0500".
    const qint64 raw = Money::FromDouble(rate).Raw();
    const qint64 size = raw < 0 ? -raw : raw;
    // The sign is written apart from the digits because the whole part of a rate such as -0.5 is 0
    // and would lose the minus.
    return Format("%s%d,%.4d", raw < 0 ? QStringLiteral("-") : QString(), int(size / Money::Scale),
                  int(size % Money::Scale));
}

QString SignatureField(const QString& caption) { return caption + QStringLiteral(": ") + kDots; }

QString SignatureLine(std::initializer_list<const char*> captions)
{
    QStringList fields;
    for (const char* caption : captions)
        fields << SignatureField(QString::fromUtf8(caption));
    return fields.join(kFieldGap);
}

QString DeskFooter(const TCashDesk& desk) { return QStringLiteral("Kasa gotówkowa - ") + desk.Describe(); }

// The employee row and the two rate rows appear only when they have something to say; the other
// pairs are always added, in this order.
void AddDocumentPairs(TPrintSection& section, const TCashDesk& desk, const TCashDocument& document,
                      const QString& employeeName, const QString& currency)
{
    const bool receipt = document.Kind == cdkReceipt;
    section.AddPair(QStringLiteral("Kasa"), desk.Describe());
    section.AddPair(QStringLiteral("Numer"), document.Number);
    section.AddPair(QStringLiteral("Data"), FormatDateDots(document.Date));
    section.AddPair(receipt ? QStringLiteral("Od kogo (wpłacający)") : QStringLiteral("Komu (odbierający)"),
                    NotBlank(document.ContractorName));
    if (!employeeName.trimmed().isEmpty())
        section.AddPair(QStringLiteral("Pracownik"), employeeName.trimmed());
    section.AddPair(QStringLiteral("Kategoria"), CashCategoryCaption(document.Category));
    section.AddPair(QStringLiteral("Tytułem"), NotBlank(document.Title));
    section.AddPair(QStringLiteral("Kwota"), FormatAmount(document.Amount) + u' ' + currency);
    section.AddPair(QStringLiteral("Słownie"), AmountInWords(document.Amount, currency));
    // A document in PLN, or one without a positive rate, gets no conversion rows. Otherwise the
    // table and the date follow the rate when present, and an amount of 100,00 at 4.3 shows 430,00
    // PLN.
    if (currency != QStringLiteral("PLN") && document.ExchangeRate > 0) {
        QString rate = RateText(document.ExchangeRate);
        if (!document.RateTable.trimmed().isEmpty())
            rate += QStringLiteral(", tabela ") + document.RateTable.trimmed();
        if (document.RateDate.isValid())
            rate += QStringLiteral(" z dnia ") + FormatDateDots(document.RateDate);
        section.AddPair(QStringLiteral("Kurs"), rate);
        section.AddPair(QStringLiteral("Kwota w zł"), FormatAmount(document.AmountPln()) + QStringLiteral(" PLN"));
    }
}

void AddSettlementTable(TPrintSection& section, const TCashDocument& document, const QString& currency)
{
    // Leaving before the columns are added keeps an empty table off a document that settles no
    // invoice.
    if (document.Settlements.isEmpty())
        return;
    section.AddColumn(QStringLiteral("Rozliczona faktura"), 60, paLeft);
    section.AddColumn(QStringLiteral("Rodzaj"), 25, paLeft);
    section.AddColumn(QStringLiteral("Kwota (") + currency + u')', 20, paRight);
    for (const TCashSettlement& settlement : document.Settlements)
        section.AddRow({settlement.InvoiceNumber, CashSettlementKindCaption(settlement.Kind),
                        FormatAmount(settlement.Amount)});
    // The total is the sum of the settlement rows above it, not the amount of the document.
    section.AddTotal(
        {QStringLiteral("Razem rozliczono"), QString(), FormatAmount(CashSettlementsTotal(document.Settlements))});
}

// The empty strings in the joined list become blank lines that separate the signature rows. The
// last row depends on the direction of the cash: the payer and the receiving cashier sign a
// receipt, the recipient and the paying cashier sign a payment.
QString DocumentNotes(const TCashDocument& document)
{
    QString first = Format("Wystawił: %s.", NotBlank(document.CreatedBy));
    if (!document.Notes.trimmed().isEmpty())
        first += QStringLiteral(" Uwagi: ") + document.Notes.trimmed();
    const QString last = document.Kind == cdkReceipt
                             ? SignatureLine({"Wpłacający", "Kasjer (przyjąłem)"})
                             : SignatureLine({"Odebrał (kwotę wymienioną wyżej)", "Kasjer (wypłaciłem)"});
    return QStringList{first, QString(), SignatureLine({"Wystawił", "Sprawdził", "Zatwierdził"}), QString(), last}
        .join(kCrLf);
}

struct TReportSums {
    Money Receipts;
    Money Payments;
};

// Adds the rows and returns the sums in one pass, so the totals cover exactly the lines printed.
// Amounts are added without conversion, so the lines must share one currency.
TReportSums AddReportRows(TPrintSection& section, const TCashReportLines& lines)
{
    TReportSums sums;
    int position = 0;
    for (const TCashReportLine& line : lines) {
        const TCashDocument& document = line.Document;
        QString title = document.Title.trimmed();
        // The outer trim matters when the title is blank: " (12/2024)" becomes "(12/2024)".
        if (!document.Settlements.isEmpty())
            title = (title + QStringLiteral(" (") + CashSettlementNumbers(document.Settlements) + u')').trimmed();
        // The kind decides both which sum grows and which of the two amount columns is filled; the
        // other cell stays empty.
        const bool receipt = document.Kind == cdkReceipt;
        (receipt ? sums.Receipts : sums.Payments) += document.Amount;
        const QString amount = FormatAmount(document.Amount);
        // The cells must keep the order of the eight columns set up in CashReportPrint. The
        // balance is taken from the line as given, not worked out here.
        section.AddRow({QString::number(++position), FormatDateDots(document.Date), document.Number,
                        document.ContractorName, title, receipt ? amount : QString(), receipt ? QString() : amount,
                        FormatAmount(line.Balance)});
    }
    return sums;
}

} // namespace

// Empty parts are dropped before joining, so no stray commas appear, and a company without any of
// these details gives an empty header. The short name is used only when the full name is blank.
QString CompanyPrintHeader(const TCompany& company)
{
    QStringList parts;
    QString name = company.Name.trimmed();
    if (name.isEmpty())
        name = company.ShortName.trimmed();
    // The outer trim removes the joining space when either address line is blank.
    const QString address = (company.AddressLine1.trimmed() + u' ' + company.AddressLine2.trimmed()).trimmed();
    for (const QString& part : {name, address})
        if (!part.isEmpty())
            parts << part;
    if (!company.Nip.trimmed().isEmpty())
        parts << QStringLiteral("NIP ") + company.FormattedNip();
    return parts.join(QStringLiteral(", "));
}

TPrintDocument CashDocumentPrint(const TCompany& company, const TCashDesk& desk, const TCashDocument& document,
                                 const QString& employeeName)
{
    const QString symbol = CashDocumentKindSymbol(document.Kind);
    const QString currency = document.Currency();
    TPrintDocument print = TPrintDocument::Make(
        Format("%s - %s nr %s", symbol, CashDocumentKindCaption(document.Kind), document.Number),
        CompanyPrintHeader(company), false);
    print.Footer = DeskFooter(desk);
    TPrintSection section = TPrintSection::Make(QStringLiteral("Dowód kasowy ") + symbol);
    AddDocumentPairs(section, desk, document, employeeName, currency);
    AddSettlementTable(section, document, currency);
    section.Notes = DocumentNotes(document);
    AddPrintSection(print, section);
    return print;
}

// The lines must belong to this report and come in running order, because rows are numbered as
// they arrive and their balances are printed unchanged.
TPrintDocument CashReportPrint(const TCompany& company, const TCashDesk& desk, const TCashReport& report,
                               const TCashReportLines& lines)
{
    const QString currency = desk.Currency();
    TPrintDocument print =
        TPrintDocument::Make(QStringLiteral("Raport kasowy nr ") + report.Number, CompanyPrintHeader(company), true);
    print.Footer = DeskFooter(desk);
    TPrintSection section = TPrintSection::Make(QStringLiteral("Raport kasowy ") + report.Number);
    section.AddPair(QStringLiteral("Kasa"), desk.Describe());
    section.AddPair(QStringLiteral("Okres"),
                    FormatDateDots(report.DateFrom) + QStringLiteral(" - ") + FormatDateDots(report.DateTo));
    section.AddPair(QStringLiteral("Stan raportu"), CashReportStateCaption(report.State));
    section.AddPair(QStringLiteral("Stan początkowy"), FormatAmount(report.OpeningBalance) + u' ' + currency);
    // The opening row, the rows of AddReportRows and the total row all fill these eight columns by
    // position, so a column added or moved here must be changed in all three.
    const std::initializer_list<std::tuple<const char*, double, TPrintAlign>> columns = {
        {"Lp.", 5, paRight},        {"Data", 10, paLeft},      {"Numer dowodu", 18, paLeft},
        {"Wpłacający / odbierający", 26, paLeft}, {"Tytułem", 30, paLeft}, {"Przychód", 13, paRight},
        {"Rozchód", 13, paRight},   {"Stan", 13, paRight}};
    for (const auto& [caption, width, align] : columns)
        section.AddColumn(QString::fromUtf8(caption), width, align);
    // The opening balance stands in the table as a row without a position number; numbering starts
    // at 1 with the first document, and this amount stays out of the receipts and payments sums.
    section.AddRow({QString(), QString(), QString(), QString(), QStringLiteral("Stan początkowy"), QString(), QString(),
                    FormatAmount(report.OpeningBalance)},
                   true);
    const TReportSums sums = AddReportRows(section, lines);
    // The closing balance comes from the opening balance and the printed lines, so it agrees with
    // the sums beside it: 100,00 plus receipts of 50,00 less payments of 30,00 gives 120,00. The
    // stored ClosingBalance is not read.
    const Money closing = report.OpeningBalance + sums.Receipts - sums.Payments;
    section.AddTotal({QString(), QString(), QString(), QString(), QStringLiteral("Razem"), FormatAmount(sums.Receipts),
                      FormatAmount(sums.Payments), FormatAmount(closing)});
    QString notes = Format("Dowodów: KP %d, KW %d. Stan końcowy: %s %s, słownie: %s.", report.ReceiptCount,
                           report.PaymentCount, FormatAmount(closing), currency, AmountInWords(closing, currency));
    // The closing user and time are printed only for a closed report; an open one carries a notice
    // that its documents can still change.
    if (report.IsClosed())
        notes += Format(" Raport zamknął %s %s.", report.ClosedBy, FormatDateTimeDots(report.ClosedAt));
    else
        notes += QStringLiteral(" Raport otwarty - dowody z okresu można jeszcze zmieniać.");
    section.Notes = notes + kCrLf + kCrLf + SignatureLine({"Sporządził (kasjer)", "Sprawdził", "Zatwierdził"});
    AddPrintSection(print, section);
    return print;
}

} // namespace vendaro
