/*
 * Turns an invoice into finished Polish texts for a printout, so that the layout only has to place
 * them. Build sends one copy of the invoice through a chain of Print functions, each of which
 * fills its own fields of the shared TInvoicePrintData and doesn't read those of the others.
 * BuildProforma prepares a neutral copy, runs the same chain and then replaces what must differ on
 * a pro forma. Text joins the finished fields into plain text.
 */
#include "sales/invoices/InvoicePrintBuilder.h"

#include "base/Format.h"
#include "base/PolishText.h"
#include "masterdata/company/TaxIdentifiers.h"
#include "sales/invoices/KsefEnvironment.h"

#include <cmath>

namespace vendaro {

namespace {

// PrintParties searches for this same break to fold a party's block into one line, so
// PartyPrintText must join its lines with it.
const QString kBreak = QStringLiteral("\r\n");

// A missing date prints as empty text, which lets callers join it without a test of their own.
QString DotDate(const QDate& date) { return date.isValid() ? date.toString(QStringLiteral("yyyy.MM.dd")) : QString(); }

// Digits of the whole part grouped by three with a blank.
QString GroupThousands(const QString& digits)
{
    QString out;
    const int n = int(digits.size());
    for (int i = 0; i < n; ++i) {
        // A blank goes in wherever the digits left are a multiple of three: 1234567 has 6 left at
        // index 1 and 3 left at index 4, which gives "1 234 567". The test on i keeps "123" from
        // starting with a blank.
        if (i > 0 && (n - i) % 3 == 0)
            out += u' ';
        out += digits[i];
    }
    return out;
}

// A decimal text "[-]digits[.digits]" with at least `minDecimals` and at most
// `maxDecimals` places, grouped and with a decimal comma.
QString PrintNumber(double value, int minDecimals, int maxDecimals)
{
    // Rounds to the largest number of places first. QString::number writes a point whatever the
    // locale, so the split below is reliable.
    QString text = QString::number(value, 'f', maxDecimals);
    bool negative = text.startsWith(u'-');
    if (negative)
        text.remove(0, 1);
    QString whole = text.section(u'.', 0, 0);
    QString fraction = text.section(u'.', 1, 1);
    // Drops zeros down to the minimum: the price 12.5 arrives as 12.50000000 and ends as 12,50,
    // and the quantity 3 arrives as 3.000000 and ends as 3 without a comma.
    while (fraction.size() > minDecimals && fraction.endsWith(u'0'))
        fraction.chop(1);
    // A tiny negative value can round to zero and keep its sign: -0.0000001 with six places is
    // "-0.000000". The minus is dropped so that it prints as 0.
    if (negative && (whole.count(u'0') == whole.size()) && (fraction.count(u'0') == fraction.size()))
        negative = false;
    QString result = (negative ? QStringLiteral("-") : QString()) + GroupThousands(whole);
    if (!fraction.isEmpty())
        result += u',' + fraction;
    return result;
}

// Adds the percent sign only to rates that are numbers; other rate codes are printed as they are.
// The parsed percentage itself isn't needed.
QString RateText(const QString& rate)
{
    int percent = 0;
    if (rate.isEmpty())
        return {};
    if (TryVatRatePercent(rate, percent))
        return rate + u'%';
    return rate;
}

} // namespace

QString FormatPrintAmount(Money value) { return FormatAmountPl(value, 2); }

// Up to six places and no forced zeros, so whole quantities print as whole numbers.
QString FormatPrintQuantity(double value) { return PrintNumber(value, 0, 6); }

// At least two places, as for money, but up to eight, so that a finely divided unit price isn't
// rounded on the printout.
QString FormatPrintPrice(double value) { return PrintNumber(value, 2, 8); }

// Builds the address block line by line and leaves out the name and address lines that are blank,
// so there are no gaps in it. The tax identifier comes last, with a caption that depends on its
// type.
QString PartyPrintText(const TInvoiceParty& party)
{
    QStringList lines;
    const QString name = party.Name.trimmed();
    if (!name.isEmpty())
        lines.append(name);
    const QString line1 = party.Address.Line1.trimmed();
    if (!line1.isEmpty())
        lines.append(line1);
    QString line2 = party.Address.Line2.trimmed();
    if (!line2.isEmpty()) {
        const QString country = party.Address.CountryCode.trimmed();
        // The country is added only for addresses outside Poland: "de" gives ", DE" after the
        // second line, while PL in any letter case adds nothing.
        if (!country.isEmpty() && country.compare(QStringLiteral("PL"), Qt::CaseInsensitive) != 0)
            line2 += QStringLiteral(", ") + country.toUpper();
        lines.append(line2);
    }
    switch (party.TaxIdType) {
    case tiNip:
        lines.append(QStringLiteral("NIP: ") + FormatTaxIdWithDashes(party.TaxId));
        break;
    case tiEuVat:
        // An EU VAT number is written in one piece with its country prefix, whereas the identifier
        // of another country below has a blank after the code.
        lines.append(QStringLiteral("NIP UE: ") + party.TaxIdCountry.toUpper() + party.TaxId);
        break;
    case tiOther:
        lines.append(QStringLiteral("Identyfikator podatkowy: ") +
                     (party.TaxIdCountry.isEmpty() ? QString() : party.TaxIdCountry.toUpper() + u' ') + party.TaxId);
        break;
    case tiInternal:
        lines.append(QStringLiteral("Identyfikator wewnętrzny: ") + party.TaxId);
        break;
    case tiNone:
        break;
    }
    return lines.join(kBreak);
}

// Rewrites ordinary Base64 in the alphabet for URLs, because plus, slash and the padding sign have
// meanings of their own in a link. "ab+/cd==" becomes "ab-_cd"; the encoded bytes stay the same.
QString KsefHashToBase64Url(const QString& base64)
{
    QString text = base64.trimmed();
    text.replace(u'+', u'-');
    text.replace(u'/', u'_');
    while (text.endsWith(u'='))
        text.chop(1);
    return text;
}

// General captions for the summary rows. Some cover two rates, so PrintSummary replaces them with
// the exact rate when a line of the invoice shows it.
QString SummaryCategoryPrintText(TVatSummaryCategory category)
{
    switch (category) {
    case vsc1: return QStringLiteral("23% / 22%");
    case vsc2: return QStringLiteral("8% / 7%");
    case vsc3: return QStringLiteral("5%");
    case vsc4: return QStringLiteral("4% / 3%");
    case vsc5: return QStringLiteral("OSS");
    case vsc6_1: return QStringLiteral("0% (kraj)");
    case vsc6_2: return QStringLiteral("0% (WDT)");
    case vsc6_3: return QStringLiteral("0% (eksport)");
    case vsc7: return QStringLiteral("zw");
    case vsc8: return QStringLiteral("np");
    case vsc9: return QStringLiteral("np (usługi art. 100)");
    case vsc10: return QStringLiteral("oo");
    case vsc11: return QStringLiteral("marża");
    }
    return {};
}

// Each item ends with a line break, even an empty one, so an empty field shows as an empty line.
// Products and summary rows are joined with bars into one line each.
QString TInvoicePrintData::Text() const
{
    QStringList items;
    items << Title + u' ' + Number << Notice;
    for (const TInvoicePrintPair& pair : Dates)
        items << pair.Caption + u' ' + pair.Value;
    items << Seller << Buyer << OtherParties;
    for (const TInvoicePrintLine& l : Lines)
        items << QStringList{l.No, l.Name, l.Quantity, l.UnitName, l.Price, l.Value, l.Rate}.join(QStringLiteral(" | "));
    for (const TInvoicePrintSummary& s : Summary)
        items << QStringList{s.Rate, s.Net, s.Vat, s.Gross, s.VatPln}.join(QStringLiteral(" | "));
    items << QStringList{TotalNet, TotalVat, TotalGross, AmountDue, CurrencyCode}.join(u' ');
    items << Payment << Annotations << Correction << Footer << KsefNumber << QrUrl << QrLabel << CertificateQrUrl
          << CertificateQrLabel << KsefNote;
    QString text;
    for (const QString& item : items)
        text += item + kBreak;
    return text;
}

namespace {

// Title, number, currency and dates.
void PrintHeader(const TInvoice& invoice, TInvoicePrintData& d)
{
    d.Title = InvoiceKindName(invoice.Kind);
    d.Number = invoice.Number.isEmpty() ? QStringLiteral("(faktura robocza - bez numeru)")
                                        : QStringLiteral("nr ") + invoice.Number;
    // An invoice without a currency is printed as one in PLN.
    d.CurrencyCode = invoice.CurrencyCode.isEmpty() ? QStringLiteral("PLN") : invoice.CurrencyCode.toUpper();

    d.Dates.append({QStringLiteral("Data wystawienia:"), DotDate(invoice.IssueDate)});
    if (!invoice.IssuePlace.isEmpty())
        d.Dates.append({QStringLiteral("Miejsce wystawienia:"), invoice.IssuePlace});
    // A period takes the place of the sale date. One end is enough: with only 1 March 2026 as the
    // start the text is "2026.03.01 - ".
    if (invoice.PeriodFrom.isValid() || invoice.PeriodTo.isValid())
        d.Dates.append(
            {QStringLiteral("Okres:"), DotDate(invoice.PeriodFrom) + QStringLiteral(" - ") + DotDate(invoice.PeriodTo)});
    else if (invoice.SaleDate.isValid())
        d.Dates.append({invoice.Kind == ikAdvance ? QStringLiteral("Data otrzymania zapłaty:")
                                                  : QStringLiteral("Data dostawy / wykonania usługi:"),
                        DotDate(invoice.SaleDate)});
}

void PrintParties(const TInvoice& invoice, TInvoicePrintData& d)
{
    if (invoice.HasParty(ipkSeller))
        d.Seller = PartyPrintText(invoice.PartyOf(ipkSeller));
    if (invoice.HasParty(ipkBuyer))
        d.Buyer = PartyPrintText(invoice.PartyOf(ipkBuyer));
    QStringList others;
    // There may be several third parties, so each one's block is folded into a single line that
    // starts with its role.
    for (const TInvoicePartyEntry& entry : invoice.Parties)
        if (entry.Kind == ipkThirdParty)
            others.append(entry.Party.RoleCaption() + QStringLiteral(": ") +
                          PartyPrintText(entry.Party).replace(kBreak, QStringLiteral(", ")));
    d.OtherParties = others.join(kBreak);
}

void PrintLines(const TInvoice& invoice, TInvoicePrintData& d)
{
    // This one flag picks the captions, the price and the value, so the columns can't mix net and
    // gross.
    const bool gross = invoice.Calculation == icGross;
    d.PriceCaption = gross ? QStringLiteral("Cena brutto") : QStringLiteral("Cena netto");
    d.ValueCaption = gross ? QStringLiteral("Wartość brutto") : QStringLiteral("Wartość netto");

    int running = 0;
    for (const TInvoiceLine& line : invoice.Lines) {
        TInvoicePrintLine p;
        // Lines that show the state before a correction are marked "przed" and don't use up a
        // number: before, after, before, after prints as przed, 1, przed, 2.
        p.No = line.Before ? QStringLiteral("przed") : QString::number(++running);
        p.Name = line.Name;
        p.UnitName = line.UnitName;
        p.Quantity = FormatPrintQuantity(line.Quantity);
        p.Price = FormatPrintPrice(gross ? line.GrossPrice : line.NetPrice);
        p.Value = FormatPrintAmount(gross ? line.GrossValue : line.NetValue);
        p.Rate = RateText(line.VatRate);
        p.Before = line.Before;
        d.Lines.append(p);
    }
}

// The rates' summary and the totals.
void PrintSummary(const TInvoice& invoice, TInvoicePrintData& d)
{
    d.ShowVatPln = invoice.IsForeignCurrency();
    for (const TInvoiceSummaryItem& item : invoice.Summary) {
        TInvoicePrintSummary s;
        s.Rate = SummaryCategoryPrintText(item.Category);
        // Looks for the first line whose rate falls into this category and prints that rate, so
        // "23% / 22%" becomes "23%". Lines from before a correction are passed over. If none fits,
        // the general caption stays.
        for (const TInvoiceLine& line : invoice.Lines) {
            if (line.Before || !IsValidVatRate(line.VatRate))
                continue;
            // A rate that can't be assigned to a category only drops this line from the search and
            // doesn't stop the printout.
            try {
                if (VatSummaryCategory(line.VatRate, false, false) == item.Category) {
                    s.Rate = RateText(line.VatRate);
                    break;
                }
            } catch (const EInvoiceType&) {
            }
        }
        const bool taxed = IsTaxedSummaryCategory(item.Category);
        s.Net = FormatPrintAmount(item.Net);
        // In a category without tax a dash shows that VAT doesn't apply, which 0,00 wouldn't tell.
        // The amount in PLN stays empty there too.
        s.Vat = taxed ? FormatPrintAmount(item.Vat) : QStringLiteral("-");
        s.Gross = FormatPrintAmount(item.Net + item.Vat);
        if (d.ShowVatPln && taxed)
            s.VatPln = FormatPrintAmount(item.VatPln);
        d.Summary.append(s);
    }

    // The totals are the invoice's own stored amounts and aren't added up again from the rows
    // above.
    d.TotalNet = FormatPrintAmount(invoice.TotalNet);
    d.TotalVat = FormatPrintAmount(invoice.TotalVat);
    d.TotalGross = FormatPrintAmount(invoice.TotalGross);
    d.AmountDue = FormatPrintAmount(invoice.AmountDue);
}

void PrintPayment(const TInvoice& invoice, TInvoicePrintData& d)
{
    QStringList payment;
    // The free description is printed only if no standard form of payment is set.
    if (invoice.PaymentForm != pfNone)
        payment.append(QStringLiteral("Forma płatności: ") + PaymentFormName(invoice.PaymentForm));
    else if (!invoice.OtherPaymentDescription.isEmpty())
        payment.append(QStringLiteral("Forma płatności: ") + invoice.OtherPaymentDescription);
    for (const TInvoicePaymentTerm& term : invoice.PaymentTerms) {
        // A fixed date goes before a described term. A term with neither a date nor a positive
        // quantity prints nothing.
        if (term.DueDate.isValid())
            payment.append(QStringLiteral("Termin płatności: ") + DotDate(term.DueDate));
        else if (term.Quantity > 0)
            payment.append(Format(QStringLiteral("Termin płatności: %d %s od %s"), term.Quantity, term.UnitName,
                                  term.StartEvent));
    }
    for (const TInvoiceBankAccount& account : invoice.BankAccounts) {
        if (account.Number.isEmpty())
            continue;
        QString line = (account.Factor ? QStringLiteral("Rachunek faktora: ") : QStringLiteral("Rachunek: ")) +
                       account.Number;
        if (!account.BankName.isEmpty())
            line += QStringLiteral(" (") + account.BankName + u')';
        payment.append(line);
    }
    if (invoice.PaymentStatus == psPaid)
        payment.append(QStringLiteral("Zapłacono") +
                       (invoice.PaymentDate.isValid() ? u' ' + DotDate(invoice.PaymentDate) : QString()));
    else if (invoice.PaymentStatus == psPartiallyPaid)
        payment.append(QStringLiteral("Zapłacono częściowo"));
    d.Payment = payment.join(kBreak);
}

void PrintAnnotations(const TInvoice& invoice, TInvoicePrintData& d)
{
    QStringList notes;
    if (invoice.CashMethod)
        notes.append(QStringLiteral("metoda kasowa"));
    if (invoice.SelfBilling)
        notes.append(QStringLiteral("samofakturowanie"));
    if (invoice.ReverseCharge)
        notes.append(QStringLiteral("odwrotne obciążenie"));
    if (invoice.SplitPayment)
        notes.append(QStringLiteral("mechanizm podzielonej płatności"));
    // The flags above and below are independent, so several notes can appear together, each on its
    // own line in this order.
    if (invoice.Exemption != ebNone)
        notes.append(QStringLiteral("Podstawa zwolnienia z VAT: ") + invoice.ExemptionText);
    switch (invoice.Margin) {
    case mpTourism: notes.append(QStringLiteral("procedura marży dla biur podróży")); break;
    case mpUsedGoods: notes.append(QStringLiteral("procedura marży - towary używane")); break;
    case mpArt: notes.append(QStringLiteral("procedura marży - dzieła sztuki")); break;
    case mpAntiques: notes.append(QStringLiteral("procedura marży - przedmioty kolekcjonerskie i antyki")); break;
    case mpNone: break;
    }
    if (invoice.TriangularProcedure)
        notes.append(QStringLiteral("procedura uproszczona (transakcja trójstronna)"));
    d.Annotations = notes.join(kBreak);
}

void PrintCorrection(const TInvoice& invoice, TInvoicePrintData& d)
{
    // On other kinds the field stays empty, even if the invoice carries references to corrected
    // ones.
    if (IsCorrectionKind(invoice.Kind)) {
        QStringList lines;
        for (const TInvoiceCorrectedRef& ref : invoice.Corrected)
            lines.append(Format(QStringLiteral("Faktura korygowana: %s z %s%s"), ref.Number, DotDate(ref.IssueDate),
                                ref.KsefNumber.isEmpty() ? QString() : QStringLiteral(", numer KSeF ") + ref.KsefNumber));
        if (!invoice.CorrectionReason.isEmpty())
            lines.append(QStringLiteral("Przyczyna korekty: ") + invoice.CorrectionReason);
        if (invoice.CorrectionType != ctNone)
            lines.append(QStringLiteral("Ujęcie korekty: ") + CorrectionTypeText(invoice.CorrectionType));
        d.Correction = lines.join(kBreak);
    }
}

void PrintFooter(const TInvoice& invoice, TInvoicePrintData& d)
{
    QStringList footer;
    for (const QString& part : {invoice.Footer, invoice.Footer2})
        if (!part.isEmpty())
            footer.append(part);
    if (!invoice.Krs.isEmpty())
        footer.append(QStringLiteral("KRS: ") + invoice.Krs);
    if (!invoice.Regon.isEmpty())
        footer.append(QStringLiteral("REGON: ") + invoice.Regon);
    if (!invoice.Bdo.isEmpty())
        footer.append(QStringLiteral("BDO: ") + invoice.Bdo);
    d.Footer = footer.join(QStringLiteral("   "));
}

// The KSeF number, the verification codes and the note on the sending.
void PrintKsef(const TInvoice& invoice, TInvoicePrintData& d)
{
    const TInvoiceKsefInfo& ksef = invoice.Ksef;
    // The order of the branches matters. An external invoice ignores its own KSeF data, one issued
    // outside KSeF is settled before the sending is looked at, and a rejected one leaves before
    // the code that would give it a label and a link.
    if (invoice.External) {
        d.KsefNumber = invoice.ExternalKsefNumber;
        if (d.KsefNumber.isEmpty())
            d.KsefNote = QStringLiteral("Faktura wystawiona poza programem.");
    } else if (ksef.OutsideKsef) {
        d.KsefNote = QStringLiteral("Faktura wystawiona poza KSeF w czasie awarii całkowitej KSeF.");
    } else if (ksef.Exists && ksef.State == kisRejected) {
        d.KsefNote = QStringLiteral("Faktura odrzucona przez KSeF - wyślij ją ponownie.");
    } else if (ksef.Exists) {
        // The number is shown only after acceptance. Until then the label under the code reads
        // OFFLINE.
        d.KsefNumber = ksef.State == kisAccepted ? ksef.KsefNumber : QString();
        d.QrLabel = d.KsefNumber.isEmpty() ? QStringLiteral("OFFLINE") : d.KsefNumber;
        TKsefEnvironment environment = keTest;
        // The link needs the hash of the sent file and a known environment; without them the
        // address stays empty. The initial test environment is never used, because the value is
        // read only after a successful parse.
        if (!ksef.FileHash.isEmpty() && TryParseKsefEnvironment(ksef.EnvironmentCode, environment)) {
            try {
                const QString sellerNip = invoice.HasParty(ipkSeller) ? invoice.PartyOf(ipkSeller).TaxId : QString();
                d.QrUrl = KsefInvoiceVerificationLink(environment, sellerNip, invoice.IssueDate,
                                                      KsefHashToBase64Url(ksef.FileHash));
            } catch (const EKsefEnvironment& e) {
                // A link that can't be built doesn't stop the printout; the reason goes into the
                // note.
                d.QrUrl.clear();
                d.KsefNote = QStringLiteral("Nie można utworzyć kodu weryfikacji faktury: ") + e.Message();
            }
        }
        if (ksef.Offline && !ksef.OfflineQrUrl.isEmpty()) {
            d.CertificateQrUrl = ksef.OfflineQrUrl;
            d.CertificateQrLabel = QStringLiteral("CERTYFIKAT");
            d.KsefNote = QStringLiteral("Faktura wystawiona w trybie offline.");
        }
        // Added after the other notes and so joined to what is already there. The trim removes the
        // leading blank when there was no earlier note. An invoice from any environment other than
        // PROD thus can't be printed without this warning.
        if (ksef.EnvironmentCode.compare(QStringLiteral("PROD"), Qt::CaseInsensitive) != 0)
            d.KsefNote = (d.KsefNote + u' ' +
                          Format(QStringLiteral("Faktura ze środowiska %s KSeF - bez mocy prawnej."),
                                 ksef.EnvironmentCode.toUpper()))
                             .trimmed();
    } else if (invoice.State == isIssued) {
        d.KsefNote = QStringLiteral("Faktura nie została jeszcze przesłana do KSeF.");
    }
}

} // namespace

// Works on a copy and a fresh result, so the caller's invoice isn't changed and repeated calls
// don't add to each other.
TInvoicePrintData TInvoicePrintBuilder::Build(const TInvoice& source)
{
    const TInvoice invoice = source;
    TInvoicePrintData d;
    PrintHeader(invoice, d);
    PrintParties(invoice, d);
    PrintLines(invoice, d);
    PrintSummary(invoice, d);
    PrintPayment(invoice, d);
    PrintAnnotations(invoice, d);
    PrintCorrection(invoice, d);
    PrintFooter(invoice, d);
    PrintKsef(invoice, d);
    return d;
}

TInvoicePrintData TInvoicePrintBuilder::BuildProforma(const TInvoice& proforma)
{
    TInvoice copy = proforma;
    // With the plain VAT kind PrintCorrection adds nothing and PrintHeader uses the delivery
    // caption, which is replaced below.
    copy.Kind = ikVat;
    // The draft state, the cleared external flag and the empty KSeF data keep PrintKsef from
    // writing about sending or acceptance, and the unpaid status keeps PrintPayment from reporting
    // a payment.
    copy.State = isDraft;
    copy.External = false;
    copy.PaymentStatus = psUnpaid;
    copy.PaymentDate = QDate();
    copy.Ksef = TInvoiceKsefInfo();
    TInvoicePrintData d = Build(copy);
    // Title and number have to be set after Build, because PrintHeader fills both with the texts
    // of a VAT invoice.
    d.Title = QStringLiteral("Faktura pro forma");
    const QString number = proforma.Number.trimmed();
    d.Number = number.isEmpty() ? QStringLiteral("(pro forma niezapisana - bez numeru)") : QStringLiteral("nr ") + number;
    d.Notice = kProformaNoticeText;
    // The delivery hasn't happened yet, so the caption speaks of an expected date. A period keeps
    // its own caption.
    for (TInvoicePrintPair& pair : d.Dates)
        if (pair.Caption == QStringLiteral("Data dostawy / wykonania usługi:"))
            pair.Caption = QStringLiteral("Przewidywana data dostawy / wykonania usługi:");
    // A pro forma has no KSeF number or verification code, so these fields are emptied whatever
    // the chain put there.
    d.KsefNumber.clear();
    d.QrUrl.clear();
    d.QrLabel.clear();
    d.CertificateQrUrl.clear();
    d.CertificateQrLabel.clear();
    d.KsefNote.clear();
    return d;
}

} // namespace vendaro
