// The posting sources of documents: revenue, purchases with their vehicle
// rules and the KSeF purchases from before the transition day, and the cost
// documents of the later modules, each with its skips.
#include "ledger/LedgerTestSupport.h"
#include "ledger/posting/LedgerSources.h"
#include "purchases/invoices/PurchaseLineParts.h"

#include <gtest/gtest.h>

namespace vendaro::test {

namespace {

// The VAT in zloty is set equal to the VAT of the invoice, which holds for invoices in PLN. The
// test with a foreign currency checks the net amounts only.
TInvoiceSummaryItem SummaryItem(const char* net, const char* vat)
{
    TInvoiceSummaryItem item;
    item.Net = M(net);
    item.Vat = M(vat);
    item.VatPln = M(vat);
    return item;
}

// Line and summary are independent here: the line only gives the description its name, and the
// revenue comes from the summary of 1000.00 net and 230.00 VAT. Amounts in a test are therefore
// changed in the summary.
TInvoice IssuedSale(int id, const QDate& issued, TInvoiceKind kind = ikVat)
{
    TInvoice invoice = NewInvoice(1, kind, issued);
    invoice.Id = id;
    invoice.State = isIssued;
    invoice.Number = U("FV %1/2025").arg(id);
    TInvoiceParty buyer;
    buyer.TaxIdType = tiNip;
    buyer.TaxId = U("5260250995");
    buyer.Name = U("Hurtownia Zbożex");
    invoice.SetParty(ipkBuyer, buyer);
    TInvoiceLine line;
    line.Name = U("Mąka pszenna");
    invoice.Lines << line;
    invoice.Summary << SummaryItem("1000.00", "230.00");
    return invoice;
}

// A context without callbacks and without a transition day: a VAT payer, no cash method, no
// vehicle rules. Each test adds only the condition it is about.
TLedgerPostingContext Book()
{
    TLedgerPostingContext context;
    context.CompanyId = 1;
    context.Kind = lkBook;
    return context;
}

// The same context for the other kind of records. It needs the rate, as every revenue there is
// entered under one.
TLedgerPostingContext RevenueRecord()
{
    TLedgerPostingContext context = Book();
    context.Kind = lkRevenueRecord;
    context.LumpSumRate = M("8.5");
    return context;
}

// A purchase without lines, to which each test adds its own. The tax id is written with dashes, so
// the entry can show that it is cleaned and prefixed.
TPurchaseInvoice Purchase(int id, const QDate& issued)
{
    TPurchaseInvoice purchase = NewPurchaseInvoice(1, issued);
    purchase.Id = id;
    purchase.Number = U("FZ/%1/2025").arg(id);
    purchase.SupplierName = U("Stacja Paliw Orlen");
    purchase.SupplierTaxId = U("774-000-14-54");
    return purchase;
}

// The rate label is fixed at 23 whatever VAT amount is passed, so a test for which the rate itself
// matters sets it on the line afterwards.
TPurchaseLine Line(const char* name, const char* net, const char* vat, TPurchaseLineUse use,
                   TPurchaseCostKind kind = pckOther)
{
    TPurchaseLine line = NewPurchaseLine(U(name), U("23"), M(net), M(vat), use);
    line.CostKind = kind;
    return line;
}

// An empty reason is part of the contract: it stands for a silent skip, where the user has nothing
// to do or to learn. A skip that needs attention carries its full text.
void ExpectSkip(const TLedgerPosting& posting, const QString& reason)
{
    EXPECT_FALSE(posting.Built);
    EXPECT_EQ(posting.SkipReason, reason);
}

} // namespace

// ---- sales invoices ----

TEST(LedgerSources, ASettlementInvoiceCarriesTheRevenueOfItsAdvances)
{
    TLedgerPostingContext context = Book();
    // Any id other than 40 would bring 999.00. The second advance below has the id 0, so a sum of
    // 5999.00 would betray that it was looked up too.
    context.AdvanceNetPln = [](int id) { return id == 40 ? M("4000.00") : M("999.00"); };
    TInvoice invoice = IssuedSale(41, QDate(2025, 3, 10), ikSettlement);
    invoice.Advances << TInvoiceAdvanceRef{40, U("FZAL 1/2025"), {}} << TInvoiceAdvanceRef{0, U("obca"), {}};
    const TLedgerPosting posting = SalesInvoicePosting(invoice, context);
    ASSERT_TRUE(posting.Built);
    // 1000.00 from the invoice's own summary and 4000.00 from the advance known by its id. The
    // advance itself was skipped when issued, so its net becomes revenue here.
    EXPECT_EQ(posting.Entry.SalesRevenue, M("5000.00"));
    EXPECT_EQ(posting.Entry.Source, lsSalesInvoice);
    EXPECT_EQ(posting.Entry.SourceId, 41);
    EXPECT_EQ(posting.Entry.EventDate, QDate(2025, 3, 10));
    // The stored hash has to match the finished entry, so it may be taken only after the last
    // field is filled in.
    EXPECT_EQ(posting.Entry.SourceHash, LedgerSourceHash(posting.Entry));

    // Without the callback only its own summary.
    context.AdvanceNetPln = nullptr;
    EXPECT_EQ(SalesInvoicePosting(invoice, context).Entry.SalesRevenue, M("1000.00"));
}

TEST(LedgerSources, WithoutVatRevenueIsGrossButAdvancesStayNet)
{
    TLedgerPostingContext context = Book();
    // The company stops being a VAT payer on 1 March, so the same invoice can be tried on both
    // sides of the border by its dates alone.
    context.IsVatPayer = [](const QDate& day) { return day < QDate(2025, 3, 1); };
    context.AdvanceNetPln = [](int) { return M("4000.00"); };
    TInvoice invoice = IssuedSale(41, QDate(2025, 3, 10), ikSettlement);
    invoice.Advances << TInvoiceAdvanceRef{40, U("FZAL 1/2025"), {}};
    // The invoice's own part is gross, 1000.00 + 230.00, and the advance is added as the callback
    // gives it: 1230.00 + 4000.00 = 5230.00.
    EXPECT_EQ(SalesInvoicePosting(invoice, context).Entry.SalesRevenue, M("5230.00"));
    // Both dates are moved because the revenue day is chosen from the two. On 28 February the
    // company is still a payer: 1000.00 + 4000.00.
    invoice.IssueDate = invoice.SaleDate = QDate(2025, 2, 28);
    EXPECT_EQ(SalesInvoicePosting(invoice, context).Entry.SalesRevenue, M("5000.00"));

    // The last two amounts are the net 100.00 and the gross 123.00. Which one becomes the revenue
    // depends on the day of the sale: gross on 2 March, net on 2 February.
    TLedgerFiscalReport report{7, U("12"), QDate(2025, 3, 2), U("BFA 123"), M("100.00"), M("123.00")};
    const TLedgerPosting fiscal = FiscalReportPosting(report, context);
    EXPECT_EQ(fiscal.Entry.SalesRevenue, M("123.00"));
    EXPECT_EQ(fiscal.Entry.DocumentNo, U("RF 12 BFA 123"));
    EXPECT_EQ(fiscal.Entry.Description, U("Sprzedaż - raport fiskalny dobowy"));
    report.SaleDate = QDate(2025, 2, 2);
    EXPECT_EQ(FiscalReportPosting(report, context).Entry.SalesRevenue, M("100.00"));
}

TEST(LedgerSources, AForeignSaleIsConvertedItemByItem)
{
    TInvoice invoice = IssuedSale(5, QDate(2025, 3, 10));
    invoice.CurrencyCode = U("EUR");
    invoice.ExchangeRate = 4.3215;
    // 100.00 × 4.3215 = 432.15, and 0.01 × 4.3215 = 0.043215, to the grosz 0.04. Together they
    // make 432.19.
    invoice.Summary = {SummaryItem("100.00", "23.00"), SummaryItem("0.01", "0")};
    const TLedgerPosting posting = SalesInvoicePosting(invoice, Book());
    EXPECT_EQ(posting.Entry.SalesRevenue, M("432.15") + M("0.04"));
    EXPECT_EQ(posting.Entry.Notes, U("EUR × kurs 4,3215"));
}

TEST(LedgerSources, SalesInvoiceSkips)
{
    TLedgerPostingContext context = Book();
    // All cases share this day, but the invoice of 10 March lies after it. Only the last case,
    // which moves the issue day to 28 February, falls before it.
    context.TransitionDate = QDate(2025, 3, 1);
    struct TCase {
        const char* Name;
        std::function<void(TInvoice&)> Change;
        const char* Reason;
    };
    // Each case changes one thing in an invoice that would otherwise be posted. The draft has an
    // empty reason: it is not a document yet, so there is nothing to report. The others name the
    // invoice and say where its revenue is to be found.
    const TCase cases[] = {
        {"draft", [](TInvoice& i) { i.State = isDraft; }, ""},
        {"external", [](TInvoice& i) { i.External = true; },
         "Faktura FV 9/2025 spoza programu - przychód jest w księdze dotychczasowego programu."},
        {"advance", [](TInvoice& i) { i.Kind = ikAdvance; },
         "Faktura zaliczkowa FV 9/2025 - zaliczka nie jest przychodem (art. 14 ust. 3 pkt 1 ustawy o PIT); przychód "
         "wykaże faktura rozliczająca."},
        {"advance correction", [](TInvoice& i) { i.Kind = ikAdvanceCorrection; },
         "Faktura zaliczkowa FV 9/2025 - zaliczka nie jest przychodem (art. 14 ust. 3 pkt 1 ustawy o PIT); przychód "
         "wykaże faktura rozliczająca."},
        {"receipt", [](TInvoice& i) { i.ReceiptInvoice = true; },
         "Faktura FV 9/2025 do paragonu - sprzedaż jest w raporcie kasowym (§ 12 ust. 3 rozporządzenia o KPiR)."},
        {"before transition", [](TInvoice& i) { i.IssueDate = QDate(2025, 2, 28); },
         "Faktura FV 9/2025 - przychód przed dniem przejścia do programu."},
    };
    for (const TCase& c : cases) {
        TInvoice invoice = IssuedSale(9, QDate(2025, 3, 10));
        c.Change(invoice);
        ExpectSkip(SalesInvoicePosting(invoice, context), U(c.Reason));
    }
    // One from KSeF is the company's own revenue.
    TInvoice ksef = IssuedSale(9, QDate(2025, 3, 10));
    // An invoice issued outside the program is skipped as the earlier case shows, unless it is
    // also marked as coming from KSeF.
    ksef.External = ksef.ExternalFromKsef = true;
    EXPECT_TRUE(SalesInvoicePosting(ksef, context).Built);
    // One settled by the cash method is posted by its payments.
    context.CashMethodYear = [](int) { return true; };
    // The reason is empty because the revenue is not lost: the payments bring it in.
    ExpectSkip(SalesInvoicePosting(IssuedSale(9, QDate(2025, 3, 10)), context), {});

    // Fiscal reports and other revenue keep to the same transition day, each with its own wording
    // and document number.
    TLedgerFiscalReport report{7, U("12"), QDate(2025, 2, 28), U("BFA 123"), M("100.00"), M("123.00")};
    ExpectSkip(FiscalReportPosting(report, context),
               U("Raport kasowy nr 12 - sprzedaż przed dniem przejścia do programu."));
    TOtherRevenue revenue = NewOtherRevenue(1, QDate(2025, 2, 28));
    revenue.DocumentNo = U("PP/1/2025");
    ExpectSkip(OtherRevenuePosting(revenue, context), U("Przychód PP/1/2025 - przed dniem przejścia do programu."));
}

TEST(LedgerSources, OtherRevenueWithItsPayer)
{
    TOtherRevenue revenue = NewOtherRevenue(1, QDate(2025, 5, 6));
    revenue.Id = 3;
    revenue.DocumentNo = U("PP/3/2025");
    // The text of the kind opens the description and the revenue's own description follows after a
    // colon.
    revenue.Kind = orkInsurance;
    revenue.Description = U("Szkoda z 12.04");
    revenue.Amount = M("1500.00");
    revenue.Payer = U("PZU SA");
    const TLedgerPosting posting = OtherRevenuePosting(revenue, Book());
    ASSERT_TRUE(posting.Built);
    EXPECT_EQ(posting.Entry.OtherRevenue, M("1500.00"));
    EXPECT_TRUE(posting.Entry.SalesRevenue.IsZero());
    EXPECT_EQ(posting.Entry.Description, OtherRevenueKindText(orkInsurance) + U(": Szkoda z 12.04"));
    EXPECT_EQ(posting.Entry.Notes, U("Płatnik: PZU SA"));
    revenue.Payer.clear();
    // Without a payer the note is empty, not a label with nothing behind it.
    EXPECT_TRUE(OtherRevenuePosting(revenue, Book()).Entry.Notes.isEmpty());
}

TEST(LedgerSources, TheRevenueRecordTakesOneRateAndNoCosts)
{
    const TLedgerPostingContext context = RevenueRecord();
    const TLedgerPosting sale = SalesInvoicePosting(IssuedSale(9, QDate(2025, 3, 10)), context);
    ASSERT_TRUE(sale.Built);
    // The revenue goes to the rates and not to the columns: one item of 1000.00 at 8.5, while
    // SalesRevenue stays zero.
    ASSERT_EQ(sale.Entry.Rates.size(), 1);
    EXPECT_EQ(sale.Entry.Rates[0].Rate, M("8.5"));
    EXPECT_EQ(sale.Entry.Rates[0].Amount, M("1000.00"));
    EXPECT_TRUE(sale.Entry.SalesRevenue.IsZero());
    TOtherRevenue revenue = NewOtherRevenue(1, QDate(2025, 5, 6));
    revenue.Amount = M("10.00");
    EXPECT_EQ(OtherRevenuePosting(revenue, context).Entry.Rates.size(), 1);
    EXPECT_TRUE(OtherRevenuePosting(revenue, context).Entry.OtherRevenue.IsZero());

    // The documents from here on all carry amounts that would make a cost in the book. They are
    // skipped because of the kind of records alone, and an amount of zero cannot be the cause.
    TPurchaseInvoice purchase = Purchase(1, QDate(2025, 3, 1));
    purchase.Lines << Line("Paliwo", "100.00", "23.00", pluCost);
    TLedgerAssetDisposal disposal{1, U("ST/1"), U("Koparka"), QDate(2025, 3, 1), ldkSale, {}, M("5"), M("5"), {}};
    TContractLedgerBill bill;
    bill.Number = U("R/1");
    bill.PaymentDate = QDate(2025, 3, 1);
    bill.Gross = M("1000");
    bill.LaborFund = M("24.50");
    const TLedgerZusPayment zus{1, 0, 2025, 2, QDate(2025, 3, 10), M("1000")};
    // Every source of costs is tried in turn, and each must check the kind of records for itself.
    // The reasons are empty, since a company on the lump sum has nothing to correct here.
    const TLedgerPosting skips[] = {
        PurchasePosting(purchase, context),
        PurchaseCostPosting(purchase, context),
        DepreciationPosting(2025, 3, M("100"), {}, 1, context),
        AssetDisposalPosting(disposal, context),
        ZusPaymentPosting(zus, {M("800"), M("50"), M("150")}, true, U("Jan"), context, 0),
        ContractBillPosting(bill, context),
        ContractBillContributionsPosting(bill, QDate(2025, 3, 15), {}, context),
    };
    for (const TLedgerPosting& p : skips)
        ExpectSkip(p, {});
}

// ---- purchases ----

TEST(LedgerSources, APurchaseByCostKind)
{
    TPurchaseInvoice purchase = Purchase(12, QDate(2025, 4, 3));
    // One line for each column. Goods and incidental costs have their own, while research and
    // office both go to the other costs: 50.00 + 30.00 = 80.00. The amounts are net, as the
    // context is that of a VAT payer.
    purchase.Lines << Line("Towar", "100.00", "23.00", pluGoods, pckGoods)
                   << Line("Transport", "20.00", "4.60", pluShipping, pckIncidental)
                   << Line("Prace badawcze", "50.00", "11.50", pluCost, pckResearch)
                   << Line("Biuro", "30.00", "6.90", pluCost, pckOther);
    purchase.KsefNumber = U("7740001454-20250403-0100A0B1C2D3-4E");
    const TLedgerPosting posting = PurchasePosting(purchase, Book());
    ASSERT_TRUE(posting.Built);
    const TLedgerEntry& e = posting.Entry;
    EXPECT_EQ(e.Source, lsPurchase);
    EXPECT_EQ(e.SourceId, 12);
    EXPECT_EQ(e.GoodsPurchase, M("100.00"));
    EXPECT_EQ(e.IncidentalCosts, M("20.00"));
    EXPECT_EQ(e.OtherCosts, M("80.00"));
    // The research amount is shown a second time, as a part of the other costs. Adding it to them
    // would count the 50.00 twice.
    EXPECT_EQ(e.ResearchAmount, M("50.00"));
    EXPECT_EQ(e.ResearchDescription, U("Zakup - Stacja Paliw Orlen"));
    EXPECT_EQ(e.Description, U("Zakup - Stacja Paliw Orlen"));
    EXPECT_EQ(e.ContractorTaxId, U("PL7740001454"));
    // The tax id is enough to identify the supplier, so the name stays out of the entry. It comes
    // in when there is no id, as in the correction below.
    EXPECT_TRUE(e.ContractorName.isEmpty());
    EXPECT_EQ(e.KsefNumber, U("7740001454-20250403-0100A0B1C2D3-4E"));
    EXPECT_TRUE(e.Notes.isEmpty());

    // A correction without a description of its own; a supplier without a tax id by name.
    purchase.Kind = ikCorrection;
    purchase.SupplierTaxId.clear();
    const TLedgerEntry correction = PurchaseCostPosting(purchase, Book()).Entry;
    EXPECT_EQ(correction.Description, U("Korekta zakupu - Stacja Paliw Orlen"));
    EXPECT_EQ(correction.ContractorName, U("Stacja Paliw Orlen"));
}

TEST(LedgerSources, FixedAssetsAreNotedAndCostNothing)
{
    TPurchaseInvoice purchase = Purchase(12, QDate(2025, 4, 3));
    purchase.Lines << Line("Koparka", "150000.00", "34500.00", pluFixedAsset);
    // With the asset as its only line, the purchase has no cost at present. The skip has a reason
    // because the cost will come another way, through depreciation.
    ExpectSkip(PurchasePosting(purchase, Book()),
               U("Faktura zakupu FZ/12/2025 - środek trwały, koszt przez odpisy amortyzacyjne."));
    // A second line with a real cost is enough to get the entry built. The asset's 150 000,00 then
    // stays out of the columns and is told in the notes.
    purchase.Lines << Line("Usługa montażu", "2000.00", "460.00", pluCost);
    const TLedgerPosting posting = PurchasePosting(purchase, Book());
    ASSERT_TRUE(posting.Built);
    EXPECT_EQ(posting.Entry.OtherCosts, M("2000.00"));
    EXPECT_EQ(posting.Entry.Notes, U("Środek trwały / WNiP 150 000,00 zł - poza kosztami (amortyzacja)."));

    // Nothing of cost and no asset: skipped silently.
    TPurchaseInvoice notCost = Purchase(13, QDate(2025, 4, 3));
    // Such a line is neither a cost now nor later, so there is nothing to tell the user.
    notCost.Lines << Line("Mandat", "100.00", "0", pluNotCost, pckNotCost);
    ExpectSkip(PurchasePosting(notCost, Book()), {});
}

TEST(LedgerSources, ACarUsedPrivatelyKeepsItsPercent)
{
    TLedgerPostingContext context = Book();
    // Only vehicle 7 is limited. Of its 1000.00 the entry takes 75 %, which is 750.00, and the
    // note gives the 250.00 left out.
    context.VehiclePitPercent = [](int id) { return id == 7 ? 75 : 100; };
    TPurchaseInvoice purchase = Purchase(12, QDate(2025, 4, 3));
    purchase.VehicleId = 7;
    purchase.Lines << Line("Paliwo ON", "1000.00", "230.00", pluCost, pckOther);
    const TLedgerPosting posting = PurchasePosting(purchase, context);
    ASSERT_TRUE(posting.Built);
    EXPECT_EQ(posting.Entry.OtherCosts, M("750.00"));
    EXPECT_EQ(posting.Entry.Notes,
              U("Samochód - 75% wydatków w kosztach (art. 23 ust. 1 pkt 46a), poza kosztami 250,00 zł."));

    // A car of the company's sole use, or no vehicle rules at all: the whole cost.
    purchase.VehicleId = 8;
    EXPECT_EQ(PurchasePosting(purchase, context).Entry.OtherCosts, M("1000.00"));
    purchase.VehicleId = 7;
    // The same vehicle 7 without the callback: no rule is known, so nothing is cut.
    EXPECT_EQ(PurchasePosting(purchase, Book()).Entry.OtherCosts, M("1000.00"));
}

TEST(LedgerSources, LeasingPartsOfAVehicleLeaveTheirColumn)
{
    // Two limits work side by side: the share of one half for the capital of a lease, and 75 % for
    // the running costs of the car.
    TPurchaseVehicleCostRule rule;
    rule.VehicleName = U("Skoda WA 12345");
    rule.PitPercent = 75;
    rule.CapitalShare = 0.5;
    TLedgerPostingContext context = Book();
    // Any other vehicle gets a default rule. The rule is captured by reference and must outlive
    // the context's use of it.
    context.VehicleCostRule = [&](int id, const QDate&) { return id == 7 ? rule : TPurchaseVehicleCostRule(); };

    TPurchaseInvoice purchase = Purchase(12, QDate(2025, 4, 3));
    purchase.VehicleId = 7;
    TPurchaseLine lease = Line("Rata leasingu 3/36", "2000.00", "460.00", pluCost, pckOther);
    // The parts add up to the net of the line, 1500.00 + 500.00 = 2000.00. A line with parts
    // follows the rule for parts and is left out of the 75 %.
    lease.Parts = {TPurchaseLinePart::Make(plpCapital, M("1500.00")), TPurchaseLinePart::Make(plpInterest, M("500.00"))};
    purchase.Lines << lease << Line("Myjnia", "100.00", "23.00", pluCost, pckOther);
    TPurchaseLine policy = Line("Polisa OC", "400.00", "0", pluInsurance, pckOther);
    // The position is set because the note points the user to the line by this number.
    policy.Position = 3;
    purchase.Lines << policy;

    const TLedgerPosting posting = PurchasePosting(purchase, context);
    ASSERT_TRUE(posting.Built);
    // Capital 1 500,00 at half: 750,00 out. The wash and the policy without
    // parts (noted) at 75 %: 125,00 out.
    EXPECT_EQ(posting.Entry.OtherCosts, M("2500.00") - M("750.00") - M("125.00"));
    const TPurchaseLinePartCost parts = ComputeLinePartCost(lease.Parts, M("2000.00"), rule);
    EXPECT_EQ(parts.Excluded(), M("750.00"));
    // The notes come in a set order: first what the user has to complete, then the parts of the
    // lease, then the 75 %. The middle text is taken from LinePartCostNote, so its wording is not
    // pinned here; the order and the other two texts are.
    EXPECT_EQ(posting.Entry.Notes,
              (U("Pozycja 3 bez składników (rata leasingu / polisa) - uzupełnij je w oknie pozycji. ") +
               LinePartCostNote(rule, parts) +
               U(" Samochód - 75% wydatków w kosztach (art. 23 ust. 1 pkt 46a), poza kosztami 125,00 zł."))
                  .trimmed());
}

TEST(LedgerSources, AForeignPurchaseNotesItsRate)
{
    TPurchaseInvoice purchase = Purchase(12, QDate(2025, 4, 3));
    purchase.CurrencyCode = U("EUR");
    purchase.ExchangeRate = 4.25;
    purchase.Lines << Line("Licencja", "100.00", "0", pluCost, pckOther);
    // The helper gives each line the rate 23, which does not suit a purchase without Polish VAT,
    // so the label is replaced.
    purchase.Lines[0].Rate = U("np I");
    purchase.Lines << Line("Serwer", "1000.00", "0", pluFixedAsset);
    purchase.Lines[1].Rate = U("np I");
    const TLedgerPosting posting = PurchasePosting(purchase, Book());
    ASSERT_TRUE(posting.Built);
    EXPECT_EQ(posting.Entry.OtherCosts, M("425.00"));
    // Both lines are converted: 100.00 × 4.25 = 425.00 into the costs and 1000.00 × 4.25 = 4
    // 250,00 into the note. The rate comes first and always shows four places, so 4.25 is written
    // as 4,2500.
    EXPECT_EQ(posting.Entry.Notes,
              U("EUR × kurs 4,2500. Środek trwały / WNiP 4 250,00 zł - poza kosztami (amortyzacja)."));
}

TEST(LedgerSources, PurchaseSkips)
{
    TPurchaseInvoice purchase = Purchase(12, QDate(2025, 4, 3));
    purchase.Lines << Line("Biuro", "30.00", "6.90", pluCost, pckOther);
    // One purchase serves all the checks, and each obstacle is taken away before the next is set.
    // Otherwise an earlier reason could hide a later one.
    purchase.State = pstToCheck;
    ExpectSkip(PurchasePosting(purchase, Book()),
               U("Faktura zakupu FZ/12/2025 jest „do sprawdzenia” - zatwierdź ją, aby ująć koszt."));
    purchase.State = pstApproved;
    purchase.PreviousProgram = true;
    ExpectSkip(PurchasePosting(purchase, Book()),
               U("Faktura zakupu FZ/12/2025 z poprzedniego programu - koszt jest w jego księdze."));
    purchase.PreviousProgram = false;
    TLedgerPostingContext cash = Book();
    // By the cash method the payments bring in the cost, so this skip is silent as well.
    cash.CashMethodYear = [](int) { return true; };
    ExpectSkip(PurchasePosting(purchase, cash), {});
}

TEST(LedgerSources, KsefPurchasesFromBeforeTheTransitionDay)
{
    TLedgerPostingContext context = Book();
    context.TransitionDate = QDate(2025, 1, 10);
    TPurchaseInvoice purchase = Purchase(12, QDate(2024, 12, 20));
    // The XML is what marks the purchase as one from KSeF and brings it under this rule.
    purchase.HasXml = true;
    purchase.Lines << Line("Biuro", "30.00", "6.90", pluCost, pckOther);
    // The purchase is from 2024 and the transition from 2025. A cost of another tax year cannot
    // simply be moved to the transition day, so it is left to the user, who is told both dates and
    // where to look.
    ExpectSkip(PurchasePosting(purchase, context),
               U("Faktura zakupu FZ/12/2025 z KSeF z 20.12.2024 - sprzed dnia przejścia do programu (10.01.2025), z "
                 "roku 2024 innego niż rok przejścia: koszt nie jest księgowany automatycznie. Sprawdź, czy faktura "
                 "jest w księdze dotychczasowego programu za 2024 r.; jeśli jej nie ma - ujmij koszt ręcznie."));

    // Now the purchase is from the same year as the transition, only five days before it. The cost
    // is accepted and placed on the transition day.
    purchase.IssueDate = QDate(2025, 1, 5);
    purchase.CurrencyCode = U("EUR");
    purchase.ExchangeRate = 4.2;
    const TLedgerPosting posting = PurchasePosting(purchase, context);
    ASSERT_TRUE(posting.Built);
    EXPECT_EQ(posting.Entry.EventDate, QDate(2025, 1, 10));
    EXPECT_EQ(posting.Entry.Month, 1);
    // The real issue day is kept beside the entry, because the event day no longer shows it.
    EXPECT_EQ(posting.IssuedBeforeTransition, QDate(2025, 1, 5));
    // The text about the transition goes before the usual notes, here the exchange rate.
    EXPECT_EQ(posting.Entry.Notes,
              U("Faktura z dnia 2025-01-05 sprzed dnia przejścia do programu (2025-01-10), nieujęta w księdze "
                "dotychczasowego programu - koszt w dniu przejścia. EUR × kurs 4,2000."));
    // Moving the entry changes its day and its notes, and both are part of the fingerprint. The
    // hash must therefore be that of the moved entry.
    EXPECT_EQ(posting.Entry.SourceHash, LedgerSourceHash(posting.Entry));

    // Without a cost there is nothing to move.
    purchase.Lines = {Line("Mandat", "100.00", "0", pluNotCost, pckNotCost)};
    const TLedgerPosting none = PurchasePosting(purchase, context);
    ExpectSkip(none, {});
    // A skipped purchase must not keep the earlier day, or it would look like one that had been
    // moved.
    EXPECT_FALSE(none.IssuedBeforeTransition.isValid());
}

// ---- the cost documents of later modules ----

TEST(LedgerSources, DepreciationOfAMonth)
{
    // The first amount is the part that is a cost, the second the part that is not, and 3 is the
    // number of write-offs shown in the description.
    const TLedgerPosting posting = DepreciationPosting(2025, 2, M("1200.00"), M("300.00"), 3, Book());
    ASSERT_TRUE(posting.Built);
    EXPECT_EQ(posting.Entry.Source, lsDepreciation);
    // A month's depreciation has no document with an id of its own, so the key of the month takes
    // its place: 2025 × 100 + 2. There can be one such entry for a month.
    EXPECT_EQ(posting.Entry.SourceId, 202502);
    // The entry falls on the last day of its month, 28 February in 2025.
    EXPECT_EQ(posting.Entry.EventDate, QDate(2025, 2, 28));
    EXPECT_EQ(posting.Entry.DocumentNo, U("AM/02/2025"));
    EXPECT_EQ(posting.Entry.Description, U("Odpisy amortyzacyjne za 02/2025 (3)"));
    EXPECT_EQ(posting.Entry.OtherCosts, M("1200.00"));
    EXPECT_EQ(posting.Entry.Notes, U("Część odpisów niebędąca kosztem: 300,00 zł."));
    // There were write-offs, but none of them is a cost, and the user is told so. With no
    // write-offs at all, in the check after it, the skip is silent.
    ExpectSkip(DepreciationPosting(2025, 2, {}, M("300.00"), 3, Book()),
               U("Odpisy za 02/2025 nie są kosztem podatkowym - brak zapisu."));
    ExpectSkip(DepreciationPosting(2025, 2, {}, {}, 0, Book()), {});
}

TEST(LedgerSources, AssetDisposals)
{
    TLedgerPostingContext context = Book();
    context.TransitionDate = QDate(2025, 1, 1);
    // The net value is 120 000,00 and only 90 000,00 of it may be deducted. The entry takes the
    // smaller amount, and the note explains the difference.
    TLedgerAssetDisposal sale{5, U("ST/5"), U("Skoda Octavia"), QDate(2025, 6, 30), ldkSale, {},
                              M("120000.00"), M("90000.00"), {}};
    TLedgerPosting posting = AssetDisposalPosting(sale, context);
    ASSERT_TRUE(posting.Built);
    EXPECT_EQ(posting.Entry.DocumentNo, U("Sprzedaż ST/5"));
    EXPECT_EQ(posting.Entry.Description, U("Niezamortyzowana wartość - sprzedaż: ST/5 Skoda Octavia"));
    EXPECT_EQ(posting.Entry.OtherCosts, M("90000.00"));
    // The flag is set for a sale only; the liquidation below must leave it off.
    EXPECT_TRUE(posting.Entry.AssetSale);
    EXPECT_EQ(posting.Entry.Notes, U("Wartość niezamortyzowana 120 000,00 zł, w kosztach proporcjonalnie do limitu "
                                     "samochodu osobowego."));

    TLedgerAssetDisposal liquidation = sale;
    liquidation.Kind = ldkLiquidation;
    // The two values are made equal, so the note about the limit has no place here and the text
    // for a liquidation stands alone.
    liquidation.DeductibleNetValue = liquidation.NetValue;
    liquidation.Reason = U("zniszczenie");
    posting = AssetDisposalPosting(liquidation, context);
    EXPECT_EQ(posting.Entry.DocumentNo, U("LT ST/5"));
    EXPECT_FALSE(posting.Entry.AssetSale);
    EXPECT_EQ(posting.Entry.Notes, U("Likwidacja - bez kosztu, gdy środek stracił przydatność przez zmianę rodzaju "
                                     "działalności (art. 23 ust. 1 pkt 6). Przyczyna: zniszczenie"));

    TLedgerAssetDisposal back = sale;
    back.Kind = ldkReturn;
    // A return takes back what was written off so far. The cost is therefore negative, and the net
    // value of the asset plays no part in it.
    back.ReturnedCosts = M("3000.00");
    posting = AssetDisposalPosting(back, context);
    EXPECT_EQ(posting.Entry.DocumentNo, U("Zwrot ST/5"));
    EXPECT_EQ(posting.Entry.OtherCosts, M("-3000.00"));
    EXPECT_EQ(posting.Entry.Description,
              U("Korekta odpisów amortyzacyjnych - zwrot do sprzedawcy: ST/5 Skoda Octavia"));
    back.ReturnedCosts = {};
    // No write-offs went into the costs, so there is nothing to take back, and the reason says so.
    ExpectSkip(AssetDisposalPosting(back, context),
               U("ST/5 Skoda Octavia - zwrot do sprzedawcy: brak odpisów w kosztach do wycofania."));

    TLedgerAssetDisposal shortage = sale;
    shortage.Kind = ldkShortage;
    // A shortage is skipped although it has a deductible value from the copied sale: its kind
    // alone decides.
    ExpectSkip(AssetDisposalPosting(shortage, context),
               U("ST/5 Skoda Octavia - niedobór: wartość niezamortyzowana nie jest kosztem (niedobór niezawiniony - "
                 "zapis ręczny)."));
    sale.DeductibleNetValue = {};
    ExpectSkip(AssetDisposalPosting(sale, context), {});
    // The amount is set above zero again, so that the two checks after it fail on the date alone:
    // one day before the transition day, and then no date at all.
    sale.DeductibleNetValue = M("1");
    sale.Date = QDate(2024, 12, 31);
    ExpectSkip(AssetDisposalPosting(sale, context), {});
    sale.Date = QDate();
    ExpectSkip(AssetDisposalPosting(sale, context), {});
}

TEST(LedgerSources, AnOwnersZusPayment)
{
    const TLedgerZusPayment payment{31, 4, 2025, 2, QDate(2025, 3, 18), M("1773.96")};
    // The three parts add up to the payment: 1316.97 + 100.00 + 356.99 = 1773.96.
    const TZusPaymentSplit split{M("1316.97"), M("100.00"), M("356.99")};
    const TLedgerPosting cost = ZusPaymentPosting(payment, split, true, U("Anna Nowak"), Book(), 4);
    ASSERT_TRUE(cost.Built);
    // Social contributions and the labour fund are costs, 1316.97 + 100.00; the health
    // contribution appears in the notes only.
    EXPECT_EQ(cost.Entry.OtherCosts, M("1416.97"));
    EXPECT_EQ(cost.Entry.OwnerId, 4);
    EXPECT_EQ(cost.Entry.DocumentNo, U("ZUS 02/2025"));
    EXPECT_EQ(cost.Entry.ContractorName, U("Zakład Ubezpieczeń Społecznych"));
    EXPECT_EQ(cost.Entry.Description, U("Składki ZUS za 02/2025 - wspólnik Anna Nowak"));
    EXPECT_EQ(cost.Entry.Notes, U("Zapłata 1 773,96 zł: społeczne 1 316,97 zł (w kosztach), Fundusz Pracy 100,00 zł, "
                                  "zdrowotna 356,99 zł (nie jest kosztem)."));

    // With false the social contributions are deducted from income instead, so only the labour
    // fund of 100.00 remains as a cost. The last argument of 0 leaves the entry without an owner,
    // and the description drops the word for a partner.
    const TLedgerPosting labourFund = ZusPaymentPosting(payment, split, false, U("Anna Nowak"), Book(), 0);
    EXPECT_EQ(labourFund.Entry.OtherCosts, M("100.00"));
    EXPECT_EQ(labourFund.Entry.Description, U("Składki ZUS za 02/2025 - Anna Nowak"));
    EXPECT_TRUE(labourFund.Entry.Notes.contains(U("(odliczane od dochodu - poza kosztami)")));
    // Without a labour fund nothing is left for the costs once the social contributions are
    // deducted elsewhere.
    ExpectSkip(ZusPaymentPosting(payment, {M("1316.97"), {}, M("356.99")}, false, U("Anna"), Book(), 0), {});
    TLedgerPostingContext later = Book();
    // The payment of 18 March lies before this day, so its cost belongs to the earlier books.
    later.TransitionDate = QDate(2025, 4, 1);
    ExpectSkip(ZusPaymentPosting(payment, split, true, U("Anna"), later, 0), {});
}

TEST(LedgerSources, ContractBillsAndTheirContributions)
{
    TContractLedgerBill bill;
    bill.BillId = 8;
    bill.Number = U("RU/3/2025");
    bill.PaymentDate = QDate(2025, 5, 10);
    bill.Gross = M("3000.00");
    bill.PayerPension = M("292.80");
    bill.LaborFund = M("73.50");
    bill.ContractNumber = U("UZ/1/2025");
    bill.PersonFullName = U("Piotr Zieliński");
    bill.PersonAddress = U("ul. Lipowa 3, 00-100 Warszawa");
    TLedgerPostingContext context = Book();
    context.TransitionDate = QDate(2025, 5, 1);

    const TLedgerPosting posting = ContractBillPosting(bill, context);
    ASSERT_TRUE(posting.Built);
    // The whole gross of the bill is a salary cost. The payer's contributions are only mentioned,
    // 292.80 + 73.50 = 366.30, because they get an entry of their own; adding them here would
    // count them twice.
    EXPECT_EQ(posting.Entry.Salaries, M("3000.00"));
    EXPECT_EQ(posting.Entry.ContractorName, U("Piotr Zieliński"));
    EXPECT_EQ(posting.Entry.Description, bill.Description());
    EXPECT_EQ(posting.Entry.Notes, U("Składki ZUS płatnika 366,30 zł - osobny zapis (termin według zapłaty DRA)."));

    // The day of the contributions is given by the caller, as they are paid later than the bill.
    // The text passed along is added after the bill's own one.
    const TLedgerPosting contributions =
        ContractBillContributionsPosting(bill, QDate(2025, 6, 15), U("Termin zapłaty DRA."), context);
    ASSERT_TRUE(contributions.Built);
    EXPECT_EQ(contributions.Entry.Source, lsContractBillContributions);
    EXPECT_EQ(contributions.Entry.EventDate, QDate(2025, 6, 15));
    EXPECT_EQ(contributions.Entry.OtherCosts, M("366.30"));
    EXPECT_EQ(contributions.Entry.ContractorName, U("Zakład Ubezpieczeń Społecznych"));
    EXPECT_EQ(contributions.Entry.Notes, bill.ContributionsText() + U(" Termin zapłaty DRA."));

    // The contributions are judged by their own day. The bill is paid on 10 May, after the
    // transition day, and yet contributions dated 15 April are skipped.
    ExpectSkip(ContractBillContributionsPosting(bill, QDate(2025, 4, 15), {}, context), {});
    bill.PaymentDate = QDate(2025, 4, 30);
    ExpectSkip(ContractBillPosting(bill, context), U("Rachunek RU/3/2025 - wypłata przed dniem przejścia do programu "
                                                     "(koszt w księdze dotychczasowego programu)."));
    // The payment day is put back, so that the gross of zero is the only reason left for the skip.
    bill.PaymentDate = QDate(2025, 5, 10);
    bill.Gross = {};
    ExpectSkip(ContractBillPosting(bill, context), {});
    // Both parts have to be zero for the contributions to be skipped as empty.
    bill.PayerPension = bill.LaborFund = {};
    ExpectSkip(ContractBillContributionsPosting(bill, QDate(2025, 6, 15), {}, context), {});
}

} // namespace vendaro::test
