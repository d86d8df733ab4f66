/*
 * Inline functions let several test files include these helpers. FaInvoice returns a calculated
 * invoice by value, which a test may change freely; FaText turns an invoice into XML with a fixed
 * creation time, and that XML can go on to FaSchemaProblems. FaDump reads the invoice itself, not
 * the XML, so an invoice and its copy read back from a file can be compared as two strings. The
 * only state kept between calls is the schema set and the cache directory in FaSchemaProblems.
 */
#pragma once
// Invoices for the FA(3) tests: a plain one to change case by case, a text
// form of every field the FA(3) file carries (to compare two invoices), and
// the schema check of a written file.
#include "InvoiceTestSupport.h"
#include "core/schemas/SchemaTestData.h"
#include "core/schemas/XmlSchemaValidator.h"
#include "sales/invoices/InvoiceCalculator.h"
#include "sales/invoices/InvoiceXml.h"
#include "support/TestSupport.h"

#include <QStringList>

namespace vendaro::test {

inline QString U(const char* text) { return S(text); }

inline TInvoiceParty FaParty(const char* name, const char* nip) { return Buyer(name, nip); }

// The rate is text, not a number, because an exempt line passes "zw" where a taxed one passes
// "23".
inline TInvoiceLine FaLine(int no, const char* name, double quantity, double price, const char* rate = "23")
{
    return SaleLine(no, name, quantity, price, rate);
}

// A VAT invoice in PLN: seller, buyer, two lines at 23 % and "zw", calculated.
inline TInvoice FaInvoice(std::initializer_list<TInvoiceLine> lines = {})
{
    TInvoice inv = NewInvoice(1, ikVat, QDate(2026, 3, 5));
    inv.Number = U("FV/1/03/2026");
    inv.IssuePlace = U("Warszawa");
    inv.SaleDate = QDate(2026, 3, 4);
    inv.CurrencyCode = U("PLN");
    // Parties that NewInvoice may have put in are dropped, so the invoice has exactly one seller
    // and one buyer, in that order.
    inv.Parties.clear();
    inv.Parties.append(MakePartyEntry(ipkSeller, FaParty("Firma testowa sp. z o.o.", "5261040828")));
    inv.Parties.append(MakePartyEntry(ipkBuyer, FaParty("Hurtownia Elektronika Sp. z o.o.", "5260250995")));
    // Passing {} is the same as passing nothing: both give the two sample lines. A test that needs
    // an invoice without lines has to clear Lines on the result.
    if (lines.size() == 0) {
        inv.Lines << FaLine(1, "Monitor 24\"", 2, 500) << FaLine(2, "Szkolenie", 1, 300, "zw");
        // The "zw" line goes with a legal basis for the exemption. With the caller's own lines
        // both fields stay as NewInvoice set them, so a test that passes a "zw" line sets the
        // basis itself.
        inv.Exemption = ebAct;
        inv.ExemptionText = U("art. 43 ust. 1 pkt 29 lit. c ustawy o VAT");
    } else {
        inv.Lines = lines;
    }
    // Calculation comes last because it works from the lines set above. A test that later changes
    // a quantity, price or rate must calculate again, or the totals still belong to the old lines.
    TInvoiceCalculator::Calculate(inv, {});
    return inv;
}

// A fixed moment in UTC, so it does not depend on the clock or time zone of the machine. The
// one-digit minute and second, 5 and 9, also show whether the time is padded with zeros.
inline QDateTime FaCreated() { return QDateTime(QDate(2026, 3, 5), QTime(14, 5, 9), Qt::UTC); }

inline QString FaText(const TInvoice& inv) { return TInvoiceXml::Build(inv, FaCreated(), U("Vendaro - Halvo Software")); }

// The problems of the text against the in-tree FA(3) schema; empty when valid.
inline QString FaSchemaProblems(const QString& xml)
{
    // Both statics are made on the first call and live until the program ends. As the function is
    // inline, all test files linked into one program share them, so every call works with the same
    // schema set and cache directory.
    static const TXmlSchemaFiles schema = Fa3Set();
    static TTempDir cache;
    const TXmlSchemaValidationResult r = TXmlSchemaValidator::ValidateSet(xml, schema, cache.Path(), true);
    // The messages are joined into one string, so a test that compares the result with an empty
    // string shows them all when it fails.
    return r.ErrorList().join(U("\n"));
}

// Every field of the invoice that an FA(3) file holds, one per line.
inline QString FaDump(const TInvoice& i)
{
    // Each entry starts with a tag that tells which part of the invoice it comes from. Lists give
    // one entry per element in list order and none when empty, so a changed order counts as a
    // difference. A field not printed here cannot make two dumps differ, so a new field of the
    // file has to be added here too.
    QStringList out;
    // A null date gives an empty string, so a missing date differs from any date that is set.
    const auto d = [](const QDate& date) { return date.toString(Qt::ISODate); };
    // Fifteen significant digits hide the rounding noise of double: 0.1 + 0.2 and 0.3 both print
    // as "0.3".
    const auto f = [](double v) { return QString::number(v, 'g', 15); };
    const auto m = [](Money v) { return v.ToString(); };
    const auto b = [](bool v) { return v ? U("1") : U("0"); };
    // An address is one field of a longer entry, so its parts are divided by "|" and not by the
    // ";" of the entry.
    const auto addr = [&](const TContractorAddress& a) {
        return a.CountryCode + u'|' + a.Line1 + u'|' + a.Line2 + u'|' + a.Gln;
    };
    for (const TInvoicePartyEntry& e : i.Parties) {
        const TInvoiceParty& p = e.Party;
        QStringList contacts;
        for (const TPartyContact& c : p.Contacts)
            contacts << c.Email + u'/' + c.Phone;
        // Enums are printed as their numbers. The contacts are folded into one field, so the
        // fields after them keep their places however many contacts there are. The correspondence
        // address and the share are printed even when their flags are 0, so a value left behind a
        // cleared flag still shows.
        out << QStringList{U("party"), QString::number(e.Kind), e.TaxpayerPrefix, QString::number(e.TaxpayerStatus),
                           QString::number(e.AuthorizedRole), QString::number(p.TaxIdType), p.TaxIdCountry, p.TaxId,
                           p.Name, p.Eori, addr(p.Address), b(p.HasCorrespondenceAddress),
                           addr(p.CorrespondenceAddress), contacts.join(u','), QString::number(p.Role),
                           p.OtherRoleDescription, b(p.HasShare), f(p.Share), p.CustomerNo, p.BuyerKey}
                   .join(u';');
    }
    // The totals are printed as stored and not worked out from the lines, so a total lost or
    // changed on the way through a file is seen.
    out << QStringList{U("head"), QString::number(i.Kind), i.CurrencyCode, d(i.IssueDate), i.IssuePlace, i.Number,
                       d(i.SaleDate), d(i.PeriodFrom), d(i.PeriodTo), m(i.AmountDue), f(i.ExchangeRate),
                       m(i.TotalNet), m(i.TotalVat), m(i.TotalGross), m(i.TotalVatPln), QString::number(i.Calculation)}
               .join(u';');
    for (const TInvoiceSummaryItem& s : i.Summary)
        out << QStringList{U("sum"), QString::number(s.Category), m(s.Net), m(s.Vat), m(s.VatPln)}.join(u';');
    out << QStringList{U("notes"), b(i.CashMethod), b(i.SelfBilling), b(i.ReverseCharge), b(i.SplitPayment),
                       QString::number(i.Exemption), i.ExemptionText, b(i.NewVehiclesFlag), b(i.Art42Section5),
                       b(i.TriangularProcedure), QString::number(i.Margin)}
               .join(u';');
    for (const TInvoiceNewVehicle& v : i.NewVehicles)
        out << QStringList{U("vehicle"), QString::number(v.LineNo), d(v.ApprovalDate), QString::number(v.Kind),
                           v.MileageOrHours, v.Make, v.Model, v.Color, v.RegistrationNo, v.ProductionYear, v.Vin,
                           v.BodyNo, v.ChassisNo, v.FrameNo, v.VehicleType, v.HullNo, v.SerialNo}
                   .join(u';');
    out << QStringList{U("correction"), i.CorrectionReason, QString::number(i.CorrectionType), i.CorrectionPeriod,
                       i.CorrectedNumber, m(i.AmountBeforeCorrection), f(i.RateBeforeCorrection)}
               .join(u';');
    for (const TInvoiceCorrectedRef& c : i.Corrected)
        out << QStringList{U("corrected"), d(c.IssueDate), c.Number, c.KsefNumber}.join(u';');
    for (const TInvoiceAdvancePayment& a : i.AdvancePayments)
        out << QStringList{U("advpay"), d(a.PaymentDate), m(a.Amount), f(a.ExchangeRate)}.join(u';');
    out << QStringList{U("flags"), b(i.ReceiptInvoice), b(i.RelatedParties), b(i.ExciseRefund)}.join(u';');
    for (const TInvoiceDescription& x : i.Descriptions)
        out << QStringList{U("desc"), QString::number(x.LineNo), x.Key, x.Value}.join(u';');
    for (const TInvoiceAdvanceRef& a : i.Advances)
        out << QStringList{U("adv"), a.Number, a.KsefNumber}.join(u';');
    // Invoice lines and order lines have the same type and fields. Only the tag tells them apart,
    // so a line that moves from one list to the other changes the dump.
    const auto line = [&](const char* tag, const TInvoiceLine& l) {
        out << QStringList{U(tag), QString::number(l.LineNo), l.UuId, d(l.SaleDate), l.Name, l.Index, l.Gtin,
                           l.Pkwiu, l.Cn, l.Pkob, l.UnitName, f(l.Quantity), f(l.NetPrice), f(l.GrossPrice),
                           f(l.Discount), m(l.NetValue), m(l.GrossValue), m(l.VatAmount), l.VatRate, f(l.OssRate),
                           b(l.Annex15), m(l.ExciseAmount), l.Gtu, l.ProcedureCode, f(l.ExchangeRate), b(l.Before)}
                   .join(u';');
    };
    for (const TInvoiceLine& l : i.Lines)
        line("line", l);
    for (const TInvoiceSettlementItem& s : i.Settlements)
        out << QStringList{U("settle"), QString::number(s.Kind), m(s.Amount), s.Reason}.join(u';');
    out << QStringList{U("pay"), m(i.ToPay), m(i.ToSettle), QString::number(i.PaymentStatus), d(i.PaymentDate),
                       QString::number(i.PaymentForm), i.OtherPaymentDescription, i.DiscountTerms, i.DiscountAmount,
                       i.PaymentLink, i.Ipksef}
               .join(u';');
    for (const TInvoicePayment& p : i.Payments)
        out << QStringList{U("payment"), m(p.Amount), d(p.PaymentDate), QString::number(p.Form), p.OtherDescription}
                   .join(u';');
    for (const TInvoicePaymentTerm& t : i.PaymentTerms)
        out << QStringList{U("term"), d(t.DueDate), QString::number(t.Quantity), t.UnitName, t.StartEvent}.join(u';');
    for (const TInvoiceBankAccount& a : i.BankAccounts)
        out << QStringList{U("account"), b(a.Factor), a.Number, a.Swift, QString::number(a.OwnBankType), a.BankName,
                           a.Description}
                   .join(u';');
    for (const TInvoiceDocumentRef& x : i.Documents)
        out << QStringList{U("doc"), QString::number(x.Kind), x.Number, d(x.DocumentDate)}.join(u';');
    out << QStringList{U("terms"), i.DeliveryTerms, f(i.ContractRate), i.ContractCurrency, b(i.Intermediary),
                       m(i.OrderValue)}
               .join(u';');
    for (const TInvoiceLine& l : i.OrderLines)
        line("order", l);
    out << QStringList{U("footer"), i.Footer, i.Footer2, i.RegistryFullName, i.Krs, i.Regon, i.Bdo}.join(u';');
    return out.join(u'\n');
}

} // namespace vendaro::test
