/*
 * Checks the texts that the print builder derives from an invoice, without a database or any
 * drawing. Printed supplies a complete issued invoice, each test changes a few fields, and Build
 * or BuildProforma turns it into ready strings. The builder formats stored amounts and does not
 * recalculate them, so the tests may put in lines and summaries that do not add up.
 */
#include "sales/invoices/InvoicePrintBuilder.h"
#include "sales/invoices/InvoiceTestSupport.h"

namespace vendaro::test {
namespace {

// The totals are written by hand because no calculator runs here: 2 * 100 = 200 net, 46 tax at 23
// %, 246 gross.
TInvoice Printed()
{
    TInvoice inv = NewInvoice(1, ikVat, QDate(2026, 3, 5));
    inv.Number = S("FV/1/03/2026");
    inv.State = isIssued;
    TInvoiceParty seller = Buyer("Firma testowa sp. z o.o.", "5261040828");
    inv.SetParty(ipkSeller, seller);
    inv.SetParty(ipkBuyer, Buyer());
    inv.Lines.append(SaleLine(1, "Usługa [serwis]", 2, 100));
    inv.Summary.append({vsc1, M("200"), M("46"), M("0")});
    inv.TotalNet = M("200");
    inv.TotalVat = M("46");
    inv.TotalGross = M("246");
    inv.AmountDue = M("246");
    return inv;
}

TEST(InvoicePrintBuilder, NumbersFormatsAndParties)
{
    TInvoice inv = Printed();
    // An invoice without a number gets a placeholder text on the print instead of an empty field.
    inv.Number.clear();
    inv.Lines.last().Quantity = 1234.5;
    // The price keeps its third decimal. The changed quantity and price do not touch the totals,
    // so the gross still prints as 246,00.
    inv.Lines.last().NetPrice = 0.125;
    TInvoicePrintData d = TInvoicePrintBuilder::Build(inv);
    EXPECT_EQ(d.Number, S("(faktura robocza - bez numeru)"));
    EXPECT_EQ(d.Lines[0].Quantity, S("1 234,5"));
    EXPECT_EQ(d.Lines[0].Price, S("0,125"));
    EXPECT_EQ(d.Lines[0].Rate, S("23%"));
    EXPECT_EQ(d.Buyer, S("Hurtownia Elektronika Sp. z o.o.\r\nul. Długa 5\r\n30-001 Kraków\r\nNIP: 526-025-09-95"));
    // Category 1 covers both 23 % and 22 %. As the only line is at 23 %, the row can show that
    // exact rate.
    EXPECT_EQ(d.Summary[0].Rate, S("23%"));
    EXPECT_EQ(d.TotalGross, S("246,00"));

    // The country code follows the second address line unless it is PL in either case. When that
    // line is empty it is left out altogether, country included, and the NIP comes right after the
    // street.
    struct TCase {
        const char* Country;
        const char* Line2;
        QString Expected;
    } cases[] = {{"DE", "10115 Berlin", S("10115 Berlin, DE")},
                 {"pl", "30-001 Kraków", S("30-001 Kraków")},
                 {"DE", "", S("ul. Długa 5\r\nNIP")}};
    for (const TCase& c : cases) {
        TInvoiceParty p = Buyer();
        p.Address.CountryCode = S(c.Country);
        p.Address.Line2 = S(c.Line2);
        EXPECT_TRUE(PartyPrintText(p).contains(c.Expected)) << c.Country << " " << c.Line2;
    }
}

TEST(InvoicePrintBuilder, CorrectionLinesAndSummaryRows)
{
    TInvoice inv = Printed();
    inv.Kind = ikCorrection;
    inv.Lines.clear();
    for (int i = 0; i < 4; ++i) {
        TInvoiceLine l = SaleLine(i + 1, "Towar", 1, 10, "8");
        // The first two lines show the state before the correction. They print "przed" instead of
        // a number, and the counting starts at 1 with the third line.
        l.Before = i < 2;
        inv.Lines.append(l);
    }
    // This is one of the before lines, and no line after the correction is at 23 %.
    inv.Lines[0].VatRate = S("23");
    inv.Corrected.append({1, S("FV/9/02/2026"), QDate(2026, 2, 3), S("KSEF-1")});
    inv.CorrectionReason = S("Rabat");
    inv.CurrencyCode = S("EUR");
    // The rows are filled in directly and do not match the lines. The exempt row (vsc7) has no
    // tax, so it prints a dash, and its PLN column stays empty.
    inv.Summary = {{vsc1, M("10"), M("2.3"), M("9.8")}, {vsc2, M("20"), M("1.6"), M("6.8")},
                   {vsc7, M("5"), M("0"), M("0")}};
    const TInvoicePrintData d = TInvoicePrintBuilder::Build(inv);
    QStringList numbers;
    for (const TInvoicePrintLine& l : d.Lines)
        numbers.append(l.No);
    EXPECT_EQ(numbers, (QStringList{S("przed"), S("przed"), S("1"), S("2")}));
    // The 23% line shows a state before the correction: the row keeps its category text.
    EXPECT_EQ(d.Summary[0].Rate, S("23% / 22%"));
    EXPECT_EQ(d.Summary[1].Rate, S("8%"));
    EXPECT_TRUE(d.ShowVatPln);
    EXPECT_EQ(d.Summary[1].VatPln, S("6,80"));
    EXPECT_EQ(d.Summary[2].Vat, S("-"));
    EXPECT_EQ(d.Summary[2].VatPln, QString());
    EXPECT_EQ(d.Correction, S("Faktura korygowana: FV/9/02/2026 z 2026.02.03, numer KSeF KSEF-1\r\nPrzyczyna korekty: Rabat"));
}

TEST(InvoicePrintBuilder, KsefFields)
{
    // Ends with the Base64 characters that have a meaning in a URL. The link must carry the
    // URL-safe form, with - for +, _ for / and no padding.
    const QString hash = S("q1w2e3r4t5y6u7i8o9p0a1s2d3f4g5h6j7k8l9z0x+/=");
    // One case is a change applied to a fresh invoice and the fields expected from it. Qr and
    // CertQr only say whether a link is present.
    struct TCase {
        const char* Name;
        std::function<void(TInvoice&)> Change;
        QString Number, Label, Note;
        bool Qr, CertQr;
    } cases[] = {
        {"accepted TEST", [&](TInvoice& i) { i.Ksef.Exists = true; i.Ksef.State = kisAccepted;
             // The environment code is in lower case on purpose: the note about TEST must still
             // appear.
             i.Ksef.KsefNumber = S("5261040828-20260305-0123456789AB-CD"); i.Ksef.EnvironmentCode = S("test");
             i.Ksef.FileHash = hash; },
         S("5261040828-20260305-0123456789AB-CD"), S("5261040828-20260305-0123456789AB-CD"),
         S("Faktura ze środowiska TEST KSeF - bez mocy prawnej."), true, false},
        {"offline PROD", [&](TInvoice& i) { i.Ksef.Exists = true; i.Ksef.EnvironmentCode = S("PROD");
             // The certificate link comes from the stored OfflineQrUrl; this is the one case that
             // sets it and the one that expects the second code.
             i.Ksef.FileHash = hash; i.Ksef.Offline = true; i.Ksef.OfflineQrUrl = S("https://qr/cert"); },
         QString(), S("OFFLINE"), S("Faktura wystawiona w trybie offline."), true, true},
        {"bad seller NIP", [&](TInvoice& i) { i.Ksef.Exists = true; i.Ksef.EnvironmentCode = S("PROD");
             // With a malformed NIP no link can be built, so the note explains why. The label
             // still reads OFFLINE although the case does not set the Offline flag: there is no
             // KSeF number to show.
             i.Ksef.FileHash = hash; TInvoiceParty s = i.PartyOf(ipkSeller); s.TaxId = S("123");
             i.SetParty(ipkSeller, s); },
         QString(), S("OFFLINE"), S("Nie można utworzyć kodu weryfikacji faktury: "), false, false},
        {"external with number", [](TInvoice& i) { i.External = true; i.ExternalKsefNumber = S("X-1"); },
         S("X-1"), QString(), QString(), false, false},
        {"external without", [](TInvoice& i) { i.External = true; }, QString(), QString(),
         S("Faktura wystawiona poza programem."), false, false},
        {"rejected", [](TInvoice& i) { i.Ksef.Exists = true; i.Ksef.State = kisRejected; }, QString(), QString(),
         S("Faktura odrzucona przez KSeF - wyślij ją ponownie."), false, false},
        {"not sent", [](TInvoice&) {}, QString(), QString(), S("Faktura nie została jeszcze przesłana do KSeF."),
         false, false},
    };
    for (const TCase& c : cases) {
        TInvoice inv = Printed();
        c.Change(inv);
        const TInvoicePrintData d = TInvoicePrintBuilder::Build(inv);
        EXPECT_EQ(d.KsefNumber, c.Number) << c.Name;
        EXPECT_EQ(d.QrLabel, c.Label) << c.Name;
        // Every text starts with an empty one, so the second half is needed to make an expected
        // empty note really empty. Otherwise only the beginning is compared, as an error text may
        // follow it.
        EXPECT_TRUE(d.KsefNote.startsWith(c.Note) && (c.Note.isEmpty() == d.KsefNote.isEmpty())) << c.Name;
        EXPECT_EQ(!d.QrUrl.isEmpty(), c.Qr) << c.Name;
        EXPECT_EQ(!d.CertificateQrUrl.isEmpty(), c.CertQr) << c.Name;
        // The path holds the seller's NIP, the date with the day first, and the URL-safe hash.
        if (c.Qr)
            EXPECT_TRUE(d.QrUrl.endsWith(S("/invoice/5261040828/05-03-2026/q1w2e3r4t5y6u7i8o9p0a1s2d3f4g5h6j7k8l9z0x-_")))
                << d.QrUrl.toStdString();
    }
}

TEST(InvoicePrintBuilder, Proforma)
{
    TInvoice inv = Printed();
    // A number made only of blanks counts as missing, and a pro forma has its own placeholder for
    // that.
    inv.Number = S("  ");
    // A later sale date appears last among the dates, with a caption that speaks of an expected
    // delivery.
    inv.SaleDate = QDate(2026, 3, 10);
    // KSeF data is set so that the test can show it is ignored: a pro forma prints neither a
    // number nor a note.
    inv.Ksef.Exists = true;
    inv.Ksef.KsefNumber = S("X");
    const TInvoicePrintData d = TInvoicePrintBuilder::BuildProforma(inv);
    EXPECT_EQ(d.Title, S("Faktura pro forma"));
    EXPECT_EQ(d.Number, S("(pro forma niezapisana - bez numeru)"));
    EXPECT_EQ(d.Notice, kProformaNoticeText);
    EXPECT_EQ(d.Dates.last().Caption, S("Przewidywana data dostawy / wykonania usługi:"));
    EXPECT_TRUE(d.KsefNote.isEmpty());
    EXPECT_TRUE(d.KsefNumber.isEmpty());
}

} // namespace
} // namespace vendaro::test
