/*
 * Reads a company's issued sales invoices and turns them into VAT register entries and JPK
 * amounts. ReadVatSalesDocuments runs the header statement first, which creates the documents and
 * an index from invoice id to position; the later statements share its condition and use the index
 * to attach summaries, marks, corrected days and payments. The documents are then plain data:
 * RegisterDay picks the day, VatSalesAmounts spreads the category totals over JPK fields, and
 * VatSalesEntry builds the entry without its amounts.
 */
#include "tax/vatregister/VatSalesSource.h"

#include "base/MulDiv.h"
#include "core/db/DbParams.h"
#include "core/db/RowMap.h"
#include "masterdata/taxsettings/VatRegisterRules.h"
#include "platform/db/DbConnection.h"
#include "platform/db/DbQuery.h"

#include <QHash>

namespace vendaro {

// Gives a decimal text in millionths without going through floating point: "4.2567" splits into 4
// and "2567", the fraction is padded to "256700", and the result is 4,256,700. Places after the
// sixth are cut, not rounded. Empty or unreadable text gives 0.
qint64 VatRateMicros(const QString& text)
{
    const QString t = text.trimmed();
    if (t.isEmpty())
        return 0;
    const qsizetype dot = t.indexOf(u'.');
    const QString whole = dot < 0 ? t : t.left(dot);
    QString fraction = dot < 0 ? QString() : t.mid(dot + 1);
    fraction = fraction.left(6).leftJustified(6, u'0');
    bool ok1 = false, ok2 = false;
    // A text such as ".5" has no whole part and counts as 0 there, which is why ok1 matters only
    // when there is something to convert.
    const qint64 w = whole.isEmpty() ? 0 : whole.toLongLong(&ok1);
    const qint64 f = fraction.toLongLong(&ok2);
    if ((!whole.isEmpty() && !ok1) || !ok2)
        return 0;
    return w * 1'000'000 + f;
}

namespace {

// An invoice with no currency stated counts as one in złoty.
bool IsPln(const QString& currency)
{
    return currency.isEmpty() || currency.compare(QLatin1String("PLN"), Qt::CaseInsensitive) == 0;
}

// One statement of the reader: the condition's parameters bound, opened.
void OpenWith(TDbQuery& q, int companyId, const std::function<void(TDbQuery&)>& bind)
{
    // These two parameters belong to the text Scope builds, so the caller's condition must not use
    // their names for values of its own. Since the statement is opened here, any further parameter
    // has to be set before the call, as ReadSalesHeaders does with the buyer's code.
    SetParamId(q, u"id_firma", companyId);
    SetParamInteger(q, u"stan", InvoiceStateCode(isIssued));
    bind(q);
    q.Open();
}

QString Scope(const QString& where)
{
    // The brackets keep an OR in the caller's condition from escaping the company and state tests.
    // The condition must not be empty, as "AND ()" is not valid SQL, and it refers to the invoice
    // by the alias f. Invoices with spoza_programu 1 stay out, while those with 2 come in and may
    // bring their own KSeF number.
    return QStringLiteral(" f.id_firma = :id_firma AND f.stan = :stan AND f.spoza_programu <> 1 AND (") + where
        + u')';
}

} // namespace

QDate TVatSalesDocument::TaxPointDay() const { return VatTaxPointDay(IssueDate, SaleDate, PeriodTo); }

QDate TVatSalesDocument::RegisterDay() const
{
    switch (CorrectionType) {
    case ctOriginalDate:
        // CorrectedDay comes from AddCorrectedDays. When no corrected invoice gave a day, the
        // correction falls back on its own tax point.
        return CorrectedDay.isValid() ? CorrectedDay : TaxPointDay();
    case ctCorrectionDate:
        return IssueDate;
    case ctOtherDate:
    case ctNone:
        break;
    }
    return TaxPointDay();
}

namespace {

// The invoices in scope with their buyer and KSeF state, in the order of their issue.
void ReadSalesHeaders(TDbConnection& c, int companyId, const QString& scope,
                      const std::function<void(TDbQuery&)>& bind, TVatSalesDocuments& documents,
                      QHash<int, qsizetype>& index)
{
    // The subquery takes the buyer with the lowest id, so several buyers do not multiply the
    // invoice. The left joins keep invoices that have no buyer or no KSeF row. Fields are read by
    // position below, so a new column is best added at the end, or the numbers after it must
    // change.
    TDbQuery q(c, QStringLiteral(
                      "SELECT f.id, f.numer, f.rodzaj_faktury, f.data_wystawienia, f.data_sprzedazy, f.okres_do, "
                      "f.metoda_kasowa, f.faktura_do_paragonu, f.waluta, f.kurs_waluty, f.suma_brutto, "
                      "f.typ_korekty, f.spoza_programu, f.numer_ksef_spoza_programu, p.kraj_identyfikatora, "
                      "p.kod_kraju, p.identyfikator_podatkowy, p.nazwa, k.srodowisko, k.stan, k.numer_ksef, "
                      "k.tryb_offline FROM faktura f LEFT JOIN faktura_podmiot p ON p.id = (SELECT MIN(b.id) FROM "
                      "faktura_podmiot b WHERE b.id_faktura = f.id AND b.rodzaj = :nabywca) LEFT JOIN faktura_ksef "
                      "k ON k.id_faktura = f.id WHERE")
                      + scope + QStringLiteral(" ORDER BY f.data_wystawienia, f.id"));
    SetParamInteger(q, u"nabywca", PartyKindCode(ipkBuyer));
    OpenWith(q, companyId, bind);
    for (; !q.Eof(); q.Next()) {
        TVatSalesDocument d;
        d.Id = q.Field(0).AsInteger();
        d.CompanyId = companyId;
        d.Number = q.Field(1).AsString();
        TryInvoiceKindFromCode(q.Field(2).AsString(), d.Kind);
        d.IssueDate = ReadDay(q.Field(3));
        d.SaleDate = ReadDay(q.Field(4));
        d.PeriodTo = ReadDay(q.Field(5));
        d.CashMethod = q.Field(6).AsInteger() != 0;
        d.ReceiptInvoice = q.Field(7).AsInteger() != 0;
        d.CurrencyCode = q.Field(8).AsString().trimmed().toUpper();
        // An invoice in złoty gets 0 even if a rate is stored with it, and VatSalesAmounts then
        // takes its net amounts unconverted.
        d.RateMicros = IsPln(d.CurrencyCode) ? 0 : VatRateMicros(q.Field(9).AsString());
        d.Gross = q.Field(10).AsMoney();
        const int correction = q.Field(11).AsInteger();
        // The range is tested before the cast, so a stored number outside 1 to 3 becomes ctNone
        // and not an invalid enum value.
        d.CorrectionType = correction >= 1 && correction <= 3 ? TCorrectionType(correction) : ctNone;
        const int external = q.Field(12).AsInteger();
        const QString externalKsef = q.Field(13).AsString().trimmed();
        const QString idCountry = q.Field(14).AsString().trimmed();
        // The country of the tax id comes before the country of the address, which serves only
        // when the former is blank.
        d.BuyerCountry = idCountry.isEmpty() ? q.Field(15).AsString().trimmed() : idCountry;
        d.BuyerTaxId = q.Field(16).AsString();
        d.BuyerName = q.Field(17).AsString();
        const bool production = q.Field(18).AsString() == u"PROD";
        const int ksefState = q.Field(19).AsInteger();
        const QString ksefNumber = q.Field(20).AsString().trimmed();
        const bool offline = q.Field(21).AsInteger() != 0;
        // The order decides: a number accepted in the production environment wins, then the number
        // recorded for an invoice from outside the program, then the offline mark unless KSeF
        // rejected the invoice. Numbers from another environment are ignored. When nothing
        // applies, the document keeps its default marker.
        if (production && ksefState == KsefInvoiceStateCode(kisAccepted) && !ksefNumber.isEmpty()) {
            d.KsefMarker = jkmKsefNumber;
            d.KsefNumber = ksefNumber;
        } else if (external == 2 && !externalKsef.isEmpty()) {
            d.KsefMarker = jkmKsefNumber;
            d.KsefNumber = externalKsef;
        } else if (production && offline && ksefState != KsefInvoiceStateCode(kisRejected)) {
            d.KsefMarker = jkmOffline;
        }
        // Must stand before the append, while the size is still the position the new document will
        // take.
        index.insert(d.Id, documents.size());
        documents.append(d);
    }
}

// The amounts per VAT category of each invoice.
void AddSalesSummaries(TDbConnection& c, int companyId, const QString& scope,
                       const std::function<void(TDbQuery&)>& bind, TVatSalesDocuments& documents,
                       const QHash<int, qsizetype>& index)
{
    TDbQuery q(c, QStringLiteral("SELECT s.id_faktura, s.kategoria, s.netto, s.podatek, s.podatek_pln FROM "
                                 "faktura_podsumowanie s JOIN faktura f ON f.id = s.id_faktura WHERE")
                      + scope + QStringLiteral(" ORDER BY s.id"));
    OpenWith(q, companyId, bind);
    for (; !q.Eof(); q.Next()) {
        const auto it = index.constFind(q.Field(0).AsInteger());
        if (it == index.constEnd())
            continue;
        TVatSalesSummaryRow row;
        row.Category = q.Field(1).AsString().trimmed();
        row.Net = q.Field(2).AsMoney();
        row.Vat = q.Field(3).AsMoney();
        // A missing złoty tax is kept apart from a stated zero: VatSalesAmounts uses the zero as
        // it is but replaces a missing value with Vat.
        row.HasVatPln = !q.Field(4).IsNull();
        row.VatPln = q.Field(4).AsMoney();
        documents[*it].Summary.append(row);
    }
}

// The GTU codes and procedures of the invoices' lines.
void AddSalesMarks(TDbConnection& c, int companyId, const QString& scope,
                   const std::function<void(TDbQuery&)>& bind, TVatSalesDocuments& documents,
                   const QHash<int, qsizetype>& index)
{
    // No order is needed, because the marks are gathered into sets: two lines with GTU_01 and one
    // with GTU_13 give the invoice both marks once.
    TDbQuery q(c, QStringLiteral("SELECT w.id_faktura, w.gtu, w.procedura FROM faktura_wiersz w JOIN faktura f ON "
                                 "f.id = w.id_faktura WHERE (w.gtu IS NOT NULL OR w.procedura IS NOT NULL) AND")
                      + scope);
    OpenWith(q, companyId, bind);
    for (; !q.Eof(); q.Next()) {
        const auto it = index.constFind(q.Field(0).AsInteger());
        if (it == index.constEnd())
            continue;
        TVatSalesDocument& d = documents[*it];
        const QString gtu = q.Field(1).AsString().trimmed();
        // "GTU_07" gives 7. Text that is no number converts to 0, which Include ignores like
        // anything else outside 1 to 13.
        if (gtu.startsWith(u"GTU_"))
            d.Gtu.Include(gtu.mid(4).toInt());
        TJpkProcedure procedure = jprWstoEe;
        if (TryJpkProcedureOf(q.Field(2).AsString(), procedure))
            d.Procedures.Include(procedure);
    }
}

// The tax point of the invoice that a correction of type 1 corrects.
void AddCorrectedDays(TDbConnection& c, int companyId, const QString& scope,
                      const std::function<void(TDbQuery&)>& bind, TVatSalesDocuments& documents,
                      const QHash<int, qsizetype>& index)
{
    TDbQuery q(c, QStringLiteral("SELECT r.id_faktura, r.data_wystawienia, o.data_wystawienia, o.data_sprzedazy, "
                                 "o.okres_do FROM faktura_korygowana r JOIN faktura f ON f.id = r.id_faktura LEFT "
                                 "JOIN faktura o ON o.id = r.id_faktura_korygowana WHERE f.typ_korekty = 1 AND")
                      + scope + QStringLiteral(" ORDER BY r.id_faktura, r.kolejnosc"));
    OpenWith(q, companyId, bind);
    for (; !q.Eof(); q.Next()) {
        const auto it = index.constFind(q.Field(0).AsInteger());
        // A correction may name several invoices. Rows come in the order of kolejnosc, and the
        // first that yields a valid day settles it.
        if (it == index.constEnd() || documents[*it].CorrectedDay.isValid())
            continue;
        // The corrected invoice of the program by its tax point; one from
        // outside the program by its issue date.
        const QDate issued = ReadDay(q.Field(2));
        documents[*it].CorrectedDay =
            issued.isValid() ? VatTaxPointDay(issued, ReadDay(q.Field(3)), ReadDay(q.Field(4))) : ReadDay(q.Field(1));
    }
}

// The payments of invoices under the cash method.
void AddCashPayments(TDbConnection& c, int companyId, const QString& scope,
                     const std::function<void(TDbQuery&)>& bind, TVatSalesDocuments& documents,
                     const QHash<int, qsizetype>& index)
{
    TDbQuery q(c, QStringLiteral("SELECT w.id_faktura, w.data_zaplaty, w.kwota FROM faktura_wplata w JOIN faktura "
                                 "f ON f.id = w.id_faktura WHERE f.metoda_kasowa = 1 AND")
                      + scope + QStringLiteral(" ORDER BY w.data_zaplaty, w.id"));
    OpenWith(q, companyId, bind);
    for (; !q.Eof(); q.Next()) {
        const auto it = index.constFind(q.Field(0).AsInteger());
        if (it == index.constEnd())
            continue;
        const TVatCashPayment payment{ReadDay(q.Field(1)), q.Field(2).AsMoney()};
        // The rows are sorted by date, so Payments runs from the earliest to the latest, and Paid
        // is the sum of them all.
        documents[*it].Payments.append(payment);
        documents[*it].Paid += payment.Amount;
    }
}
} // namespace

// The bind function is called once for each statement, so five times when invoices are found and
// once when none are; it must therefore give the same values on repeated calls.
TVatSalesDocuments ReadVatSalesDocuments(TDbConnection& c, int companyId, const QString& where,
                                         const std::function<void(TDbQuery&)>& bind)
{
    TVatSalesDocuments documents;
    QHash<int, qsizetype> index;
    const QString scope = Scope(where);
    // Has to run first, since the others find their documents through the index it fills. They
    // only fill in fields of existing documents, so the positions stay valid.
    ReadSalesHeaders(c, companyId, scope, bind, documents, index);
    if (documents.isEmpty())
        return documents;
    AddSalesSummaries(c, companyId, scope, bind, documents, index);
    AddSalesMarks(c, companyId, scope, bind, documents, index);
    AddCorrectedDays(c, companyId, scope, bind, documents, index);
    AddCashPayments(c, companyId, scope, bind, documents, index);
    return documents;
}

TJpkAmounts VatSalesAmounts(const TVatSalesDocument& d, QStringList& left)
{
    TJpkAmounts a;
    for (const TVatSalesSummaryRow& row : d.Summary) {
        // Amounts in złoty: the net by the invoice's rate, the tax as the
        // invoice states it in złoty.
        const Money net = d.RateMicros > 0 ? MulDivToGrosz(row.Net, Money::FromRaw(d.RateMicros), Money::FromRaw(1'000'000))
                                           : row.Net;
        const Money vat = row.HasVatPln ? row.VatPln : row.Vat;
        const QString& k = row.Category;
        if (k == u"1") {
            a.AddValue(jf19, net);
            a.AddValue(jf20, vat);
        } else if (k == u"2") {
            a.AddValue(jf17, net);
            a.AddValue(jf18, vat);
        } else if (k == u"3") {
            a.AddValue(jf15, net);
            a.AddValue(jf16, vat);
        } else if (k == u"6_1") {
            a.AddValue(jf13, net);
        } else if (k == u"6_2") {
            a.AddValue(jf21, net);
        } else if (k == u"6_3") {
            a.AddValue(jf22, net);
        } else if (k == u"7") {
            a.AddValue(jf10, net);
        } else if (k == u"8") {
            a.AddValue(jf11, net);
        } else if (k == u"9") {
            // Counted in both fields on purpose of the form: jf12 is the "w tym" part of jf11, so
            // the same net belongs in each.
            a.AddValue(jf11, net);
            a.AddValue(jf12, net);
        } else if (k == u"10") {
            a.AddValue(jf31, net);
        } else if (k == u"11") {
            a.AddValue(jfSalesMargin, net);
        } else if (!row.Net.IsZero() || !row.Vat.IsZero()) {
            left << k;
        }
    }
    return a;
}

// The period is taken from the caller, not worked out from RegisterDay. Amounts and PaymentDate
// stay at their defaults, and the buyer's data goes in as read, without the cleaning of
// NormalizeVatRegisterEntry.
TVatRegisterEntry VatSalesEntry(const TVatSalesDocument& d, int year, int month)
{
    TVatRegisterEntry e = NewVatRegisterEntry(d.CompanyId, vrkSales, year, month);
    e.Source = vrsSalesInvoice;
    e.InvoiceId = d.Id;
    e.DocumentNumber = d.Number;
    e.IssueDate = d.IssueDate;
    // An invoice for a period may have no sale date; the last day of the period then stands in for
    // it.
    e.DeliveryDate = d.SaleDate.isValid() ? d.SaleDate : d.PeriodTo;
    e.CounterpartyCountry = d.BuyerCountry;
    e.CounterpartyTaxId = d.BuyerTaxId;
    e.CounterpartyName = d.BuyerName;
    e.KsefMarker = d.KsefMarker;
    e.KsefNumber = d.KsefNumber;
    e.SalesDocument = d.ReceiptInvoice ? jsdReceiptInvoice : jsdNone;
    e.Gtu = d.Gtu;
    e.Procedures = d.Procedures;
    e.CashMethod = d.CashMethod;
    return e;
}

} // namespace vendaro
