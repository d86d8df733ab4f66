// The posting context of a company's year on a real database: the lump-sum
// rate, the transition day, the VAT settings and the callbacks.
#include "ledger/feeds/LedgerFeeds.h"
#include "ledger/posting/LedgerPosting.h"
#include "ledger/repository/LedgerRepositoryFixture.h"
#include "masterdata/contractors/ContractorRepository.h"
#include "sales/invoices/InvoiceRepository.h"
#include "support/FakeLedgerFeeds.h"
#include "support/Raised.h"

namespace vendaro::test {

// These tests ask Repo for the posting context of one company and year, then question that context
// about rates, days, contractors, invoices and assets. The helpers write into the same database
// the context is built from, so the order of steps in a test matters. Some tests ask for a new
// context after a change, others keep the old one to show that it reads the change by itself.
// Context appends its messages to the list it is given, which is why that list is cleared before a
// check for no warnings.
class LedgerContextTest : public TLedgerRepositoryFixture {
protected:
    // Stores one version of the VAT settings that begins on the given day. The tax context is
    // built from nine o'clock of that same day, not from the present moment.
    void SaveVat(const QDate& from, TVatPayerStatus status)
    {
        TVatSettings v = NewVatSettings(CompanyId, from);
        v.Status = status;
        v.TaxOfficeCode = U("1471");
        Repo->TaxSettings().SaveVat(v, NewTaxContext(QDateTime(from, QTime(9, 0))));
    }
    // The contractor tables must exist before this is called, as the fixture's helper does not
    // create them. The id is read from the object after Save.
    int AddContractor(const char* name, const char* nip, bool related)
    {
        TContractorRepository contractors(Db.Connection(), CompanyId);
        TContractor c;
        c.InitNew();
        c.ShortName = U(name);
        c.Name = U(name);
        c.TaxId = U(nip);
        c.Address.Line1 = U("ul. Długa 5");
        c.Address.Line2 = U("30-001 Kraków");
        c.RelatedParty = related;
        contractors.Save(c, U("test"));
        return c.Id;
    }
    // The owner's PIT settings for the year must be saved first, because the flag is set on the
    // row that FindPit returns. ASSERT_TRUE leaves only this helper when it fails; the calling
    // test goes on without the flag.
    void SetCashMethod(int ownerId, int year)
    {
        TPitSettings s;
        ASSERT_TRUE(Repo->TaxSettings().FindPit(ownerId, year, s));
        Db.Connection().ExecDirect(U("UPDATE ustawienie_pit SET metoda_kasowa = 1 WHERE id = %1").arg(s.Id));
    }
};

TEST_F(LedgerContextTest, ARevenueRecordNeedsTheOwnersRate)
{
    QStringList warnings;
    // With no owner in the database the revenue record has no rate to post with, so Context raises
    // an error rather than returning a context with a rate of zero.
    EXPECT_EQ(Raised<ELedgerError>([&] { Repo->Context(CompanyId, 2025, lkRevenueRecord, warnings); }),
              U("Właściciel nie ma stawki ryczałtu w ustawieniach PIT - ustaw ją w kartotece właścicieli."));
    const int owner = AddOwner("Adamski", QDate(), QDate());
    SetPit(owner, 2025, tfLumpSum, "8.5");
    const TLedgerPostingContext context = Repo->Context(CompanyId, 2025, lkRevenueRecord, warnings);
    EXPECT_EQ(context.LumpSumRate, M("8.5"));
    EXPECT_EQ(context.Kind, lkRevenueRecord);
    EXPECT_EQ(context.CompanyId, CompanyId);
    // The book has no rate and needs none.
    EXPECT_TRUE(Repo->Context(CompanyId, 2025, lkBook, warnings).LumpSumRate.IsZero());
}

TEST_F(LedgerContextTest, WithoutVatSettingsAWarningAndEveryDayAVatPayer)
{
    // The list starts with one message so that the check below proves two things: Context adds its
    // warning at the end, and it leaves earlier messages in place.
    QStringList warnings{U("wcześniejsze")};
    TLedgerPostingContext context = Repo->Context(CompanyId, 2025, lkBook, warnings);
    EXPECT_EQ(warnings, (QStringList{U("wcześniejsze"), U("Firma nie ma ustawień VAT - przychody i koszty ujęto w "
                                                        "kwotach netto (jak czynny podatnik VAT).")}));
    // The answer agrees with the warning: without settings the amounts are taken net, as for an
    // active VAT payer.
    EXPECT_TRUE(context.VatPayerAt(QDate(2025, 3, 1)));

    // Two versions follow each other. The active one holds from 1 January through 31 March, and
    // the exempt one takes over on 1 April itself, so the two days next to the border give
    // different answers.
    SaveVat(QDate(2025, 1, 1), vpsActive);
    SaveVat(QDate(2025, 4, 1), vpsExemptSubjective);
    warnings.clear();
    context = Repo->Context(CompanyId, 2025, lkBook, warnings);
    EXPECT_TRUE(warnings.isEmpty());
    EXPECT_TRUE(context.VatPayerAt(QDate(2025, 3, 31)));
    EXPECT_FALSE(context.VatPayerAt(QDate(2025, 4, 1)));
    // No version valid yet on the day: a VAT payer.
    EXPECT_TRUE(context.VatPayerAt(QDate(2024, 12, 31)));
}

TEST_F(LedgerContextTest, TheCashMethodIsKnownOnlyWithOneOwner)
{
    QStringList warnings;
    // No owner exists yet, so there is nobody whose PIT settings could tell the method.
    EXPECT_FALSE(Repo->Context(CompanyId, 2025, lkBook, warnings).KnowsCashMethod());
    const int owner = AddOwner("Adamski", QDate(), QDate());
    SetPit(owner, 2025, tfScale);
    TLedgerPostingContext context = Repo->Context(CompanyId, 2025, lkBook, warnings);
    ASSERT_TRUE(context.KnowsCashMethod());
    EXPECT_FALSE(context.CashMethodIn(2025));
    // The flag changes after the context was made, yet the same context answers true on the next
    // line: by default it reads the settings at the time of the question.
    SetCashMethod(owner, 2025);
    EXPECT_TRUE(context.CashMethodIn(2025));
    // Settings belong to one year. Only 2025 has any here, and they do not carry over to 2026.
    EXPECT_FALSE(context.CashMethodIn(2026));
    // With two owners the method is not known for the company, although the first owner's flag is
    // still set. CashMethodIn then answers false instead of choosing one of them.
    AddOwner("Bednarek", QDate(), QDate());
    context = Repo->Context(CompanyId, 2025, lkBook, warnings);
    EXPECT_FALSE(context.KnowsCashMethod());
    EXPECT_FALSE(context.CashMethodIn(2025));
}

TEST_F(LedgerContextTest, AContextOfOneRunKeepsItsFirstAnswers)
{
    QStringList warnings;
    const int owner = AddOwner("Adamski", QDate(), QDate());
    SetPit(owner, 2025, tfScale);
    // The last argument asks for a context that keeps its answers; the second context leaves it
    // out and stays live.
    const TLedgerPostingContext once = Repo->Context(CompanyId, 2025, lkBook, warnings, true);
    const TLedgerPostingContext live = Repo->Context(CompanyId, 2025, lkBook, warnings);
    // This question must come before the update, since it gives the context a first answer to
    // keep.
    EXPECT_FALSE(once.CashMethodIn(2025));
    SetCashMethod(owner, 2025);
    // A list or a posting asks thousands of times while nothing changes: the
    // first answer stands for its life; a live context reads anew.
    EXPECT_FALSE(once.CashMethodIn(2025));
    EXPECT_TRUE(live.CashMethodIn(2025));
    // What was kept belongs to one context only: a new one of the same sort, made after the
    // change, starts with the new state.
    EXPECT_TRUE(Repo->Context(CompanyId, 2025, lkBook, warnings, true).CashMethodIn(2025));
}

TEST_F(LedgerContextTest, TheTransitionDayComesFromTheOpeningFeed)
{
    QStringList warnings;
    EXPECT_FALSE(Repo->Context(CompanyId, 2025, lkBook, warnings).TransitionDate.isValid());
    // The feeds object is passed to no call. Declaring it is enough for the next Context to find
    // it, so it has to live until the last check. With no date for the company, the transition day
    // is still invalid.
    TFakeLedgerFeeds feeds;
    EXPECT_FALSE(Repo->Context(CompanyId, 2025, lkBook, warnings).TransitionDate.isValid());
    feeds.TransitionDates.insert(CompanyId, QDate(2025, 4, 1));
    EXPECT_EQ(Repo->Context(CompanyId, 2025, lkBook, warnings).TransitionDate, QDate(2025, 4, 1));
}

TEST_F(LedgerContextTest, RelatedContractorsAndVehicles)
{
    QStringList warnings;
    // Without the contractor tables nobody is related.
    EXPECT_FALSE(Repo->Context(CompanyId, 2025, lkBook, warnings).IsRelated(1));
    // Up to here the database has no contractor tables and IsRelated still answers. They are
    // created now because AddContractor needs them.
    TContractorRepository(Db.Connection(), CompanyId).CreateSchema();
    const int related = AddContractor("Brat", "7740001454", true);
    const int other = AddContractor("Obcy", "5260250995", false);
    const TLedgerPostingContext context = Repo->Context(CompanyId, 2025, lkBook, warnings);
    EXPECT_TRUE(context.IsRelated(related));
    EXPECT_FALSE(context.IsRelated(other));
    // An id that no contractor has, and the zero of a document without a contractor, both count as
    // not related.
    EXPECT_FALSE(context.IsRelated(999));
    EXPECT_FALSE(context.IsRelated(0));
    // Without the vehicle register every vehicle counts whole.
    EXPECT_EQ(context.VehiclePitPercent(5), 100);
    const TPurchaseVehicleCostRule rule = context.VehicleCostRule(5, QDate(2025, 3, 1));
    const TPurchaseVehicleCostRule neutral = TPurchaseVehicleCostRule::Neutral();
    EXPECT_EQ(rule.PitPercent, neutral.PitPercent);
}

TEST_F(LedgerContextTest, AdvanceNetsAndCorrectionChainsFromTheInvoices)
{
    TInvoiceRepository invoices(&Db.Connection(), CompanyId);
    invoices.CreateSchema();
    invoices.EnsureDefaultSeries();
    // Builds a complete domestic invoice with one line of 1 × 100.05, so its net is 100.05 in its
    // own currency. The kind is the only thing that differs between calls.
    const auto draft = [&](TInvoiceKind kind) {
        TInvoice inv = NewInvoice(CompanyId, kind, QDate(2025, 1, 10));
        inv.SaleDate = QDate(2025, 1, 10);
        TInvoiceParty buyer;
        buyer.TaxId = U("5260250995");
        buyer.TaxIdCountry = U("PL");
        buyer.Name = U("Hurtownia Zbożex Sp. z o.o.");
        buyer.Address.CountryCode = U("PL");
        buyer.Address.Line1 = U("ul. Długa 5");
        buyer.Address.Line2 = U("30-001 Kraków");
        inv.SetParty(ipkBuyer, buyer);
        TInvoiceLine line;
        line.LineNo = 1;
        line.Name = U("Usługa");
        line.UnitName = U("szt.");
        line.Quantity = 1;
        line.NetPrice = 100.05;
        line.VatRate = U("23");
        inv.Lines << line;
        inv.PaymentForm = pfCash;
        return inv;
    };
    // Both invoices are of the ordinary kind ikVat: AdvanceNetPln finds the invoice by its id and
    // does not ask for an advance kind.
    TInvoice advance = draft(ikVat);
    advance.CurrencyCode = U("EUR");
    advance.ExchangeRate = 4.25;
    invoices.Save(advance, U("anna"));
    TInvoice plain = draft(ikVat);
    invoices.Save(plain, U("anna"));

    QStringList warnings;
    TLedgerPostingContext context = Repo->Context(CompanyId, 2025, lkBook, warnings);
    // A draft, and a missing invoice, have no net.
    EXPECT_TRUE(context.AdvanceNetPln(advance.Id).IsZero());
    EXPECT_TRUE(context.AdvanceNetPln(12345).IsZero());
    invoices.Issue(advance.Id, U("anna"));
    invoices.Issue(plain.Id, U("anna"));
    context = Repo->Context(CompanyId, 2025, lkBook, warnings);
    // 100.05 × 4.25 = 425.2125: to the grosz 425.21.
    EXPECT_EQ(context.AdvanceNetPln(advance.Id), M("425.21"));
    EXPECT_EQ(context.AdvanceNetPln(plain.Id), M("100.05"));

    // Each correction names the one before it; the chain leads to the plain invoice.
    TInvoice previous = invoices.Load(plain.Id);
    QList<int> chain;
    // After three rounds the third correction points to the second, the second to the first, and
    // the first to the plain invoice.
    for (int i = 0; i < 3; ++i) {
        TInvoice correction = draft(ikCorrection);
        TInvoiceCorrectedRef ref;
        ref.InvoiceId = previous.Id;
        // Drafts have no number yet.
        ref.Number = previous.Number.isEmpty() ? U("KOR/%1").arg(previous.Id) : previous.Number;
        ref.IssueDate = previous.IssueDate;
        correction.Corrected << ref;
        correction.CorrectedNumber = ref.Number;
        correction.CorrectionReason = U("Zmiana ceny");
        invoices.Save(correction, U("anna"));
        chain << correction.Id;
        // The saved correction is loaded again, so the next round refers to it as the database
        // holds it.
        previous = invoices.Load(correction.Id);
    }
    // The context is older than these corrections and still follows all three steps, so the chain
    // is read when the question is asked. RootOf gives the same result through the callback.
    EXPECT_EQ(context.SalesRoot(previous).Id, plain.Id);
    EXPECT_EQ(context.RootOf(previous).Id, plain.Id);
    // An invoice that corrects nothing is its own root.
    EXPECT_EQ(context.SalesRoot(invoices.Load(plain.Id)).Id, plain.Id);
    // A correction without a reference ends the chain where it is.
    Db.Connection().ExecDirect(U("DELETE FROM faktura_korygowana WHERE id_faktura = %1").arg(chain.first()));
    // The walk now goes from the third correction to the second and the first, finds no further
    // reference there and returns the first.
    EXPECT_EQ(context.SalesRoot(previous).Id, chain.first());
}

TEST_F(LedgerContextTest, AnAssetSaleIsFoundAmongTheMonthsDisposals)
{
    QStringList warnings;
    // This one context serves the whole test. Every later change of the feed shows in its answers,
    // so the feed is consulted at each question.
    const TLedgerPostingContext context = Repo->Context(CompanyId, 2025, lkBook, warnings);
    TInvoice sale = NewInvoice(CompanyId, ikVat, QDate(2025, 4, 3));
    sale.SaleDate = QDate(2025, 3, 28);
    TInvoiceLine line;
    // The line text holds both an inventory number and a name, so a disposal can be matched by
    // either.
    line.Name = U("Sprzedaż samochodu Skoda Octavia nr inw. ST/7");
    sale.Lines << line;
    // No feed: no fixed assets.
    EXPECT_FALSE(context.AssetSaleInvoice(sale));

    TFakeLedgerFeeds feeds;
    TFakeAssetDisposal disposal{CompanyId, 2025, 3, {}};
    disposal.Disposal.Kind = ldkSale;
    // Lower case and outer spaces do not prevent the match with ST/7 in the line.
    disposal.Disposal.InventoryNumber = U(" st/7 ");
    disposal.Disposal.Name = U("Ciągnik");
    feeds.Disposals << disposal;
    // The sale day lies in March: March's disposals count.
    EXPECT_TRUE(context.AssetSaleInvoice(sale));
    // Now the sale day and the issue day both lie in April, while the disposal stays in March, so
    // it is no longer found.
    sale.SaleDate = QDate(2025, 4, 1);
    EXPECT_FALSE(context.AssetSaleInvoice(sale));
    // By name (three characters at least), in the issue month.
    feeds.Disposals.first().Month = 4;
    // The number is cleared so that only the name is left to match.
    feeds.Disposals.first().Disposal.InventoryNumber.clear();
    feeds.Disposals.first().Disposal.Name = U("skoda octavia");
    EXPECT_TRUE(context.AssetSaleInvoice(sale));
    // The two letters do occur in the line, within ST/7, but the name is too short to be used.
    feeds.Disposals.first().Disposal.Name = U("ST");
    EXPECT_FALSE(context.AssetSaleInvoice(sale));
    // Only sales count.
    feeds.Disposals.first().Disposal.Name = U("skoda octavia");
    feeds.Disposals.first().Disposal.Kind = ldkLiquidation;
    EXPECT_FALSE(context.AssetSaleInvoice(sale));
    feeds.Disposals.first().Disposal.Kind = ldkSale;
    // The disposal is a matching sale again, so only the switched-off asset tables can turn the
    // answer to false.
    feeds.AssetTables = false;
    EXPECT_FALSE(context.AssetSaleInvoice(sale));
}

} // namespace vendaro::test
