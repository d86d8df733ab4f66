// The ledger's views of the later modules' documents: their captions and
// texts, the ZUS shares, and the slots that stay empty until a module fills them.
#include "ledger/LedgerTestSupport.h"
#include "ledger/feeds/LedgerFeeds.h"
#include "ledger/model/LedgerModel.h"
#include "masterdata/company/Company.h"
#include "masterdata/owners/Owner.h"
#include "support/FakeLedgerFeeds.h"
#include "support/TestSupport.h"

#include <gtest/gtest.h>

namespace vendaro::test {

// ldkNone expects an empty text while ldkOther expects "Inne", so a document without a disposal
// stays distinguishable from a disposal of an unlisted kind.
TEST(LedgerFeeds, DisposalKindTexts)
{
    const std::pair<TLedgerDisposalKind, const char*> cases[] = {
        {ldkNone, ""},
        {ldkSale, "Sprzedaż"},
        {ldkLiquidation, "Likwidacja"},
        {ldkShortage, "Niedobór"},
        {ldkDonation, "Darowizna, nieodpłatne przekazanie"},
        {ldkWithdrawal, "Wycofanie do majątku prywatnego"},
        {ldkOther, "Inne"},
        {ldkReturn, "Zwrot do sprzedawcy"},
    };
    // The numeric kind is added to a failure message, since one assertion covers the whole table.
    for (const auto& [kind, text] : cases)
        EXPECT_EQ(DisposalKindText(kind), U(text)) << int(kind);
    TLedgerDepreciation d;
    d.Amount = M("1000");
    d.NonDeductible = M("250.50");
    EXPECT_EQ(d.Deductible(), M("749.50"));
}

TEST(LedgerFeeds, ContractBillTexts)
{
    TContractLedgerBill bill;
    bill.Number = U("R/3/2025");
    bill.ContractNumber = U("UZ/1/2025");
    // The first three amounts form the social part: 97.60 + 65.00 + 16.70 = 179.30. Fgsp brings
    // PayerContributions() to 180.30, with LaborFund still zero.
    bill.PayerPension = M("97.60");
    bill.PayerDisability = M("65.00");
    bill.Accident = M("16.70");
    bill.Fgsp = M("1.00");
    EXPECT_EQ(bill.PayerContributions(), M("180.30"));
    EXPECT_EQ(bill.Caption(), U("Rachunek R/3/2025 do umowy UZ/1/2025"));
    EXPECT_EQ(bill.Description(), U("Wynagrodzenie z umowy zlecenia UZ/1/2025"));
    EXPECT_EQ(bill.ContributionsDescription(), U("Składki ZUS płatnika - rachunek R/3/2025 do umowy UZ/1/2025"));
    // LaborFund is zero here, and the text leaves it out instead of printing "FP i FS 0,00".
    EXPECT_EQ(bill.ContributionsText(), U("Składki płatnika: społeczne 179,30, FGŚP 1,00."));
    // A filled fund takes its place between the social part and FGŚP. The expected amount goes
    // through FormatLedgerMoney, so the test doesn't depend on how thousands are separated.
    bill.LaborFund = M("1234.50");
    EXPECT_EQ(bill.ContributionsText(), FormatLedgerMoney(M("1234.50")).prepend(U("Składki płatnika: społeczne 179,30, FP i FS ")) + U(", FGŚP 1,00."));
    bill.ContractKind = lckSpecificWork;
    EXPECT_EQ(bill.Description(), U("Wynagrodzenie z umowy o dzieło UZ/1/2025"));
    // With all amounts zero the text is empty, not a heading with nothing after it.
    EXPECT_EQ(TContractLedgerBill{}.ContributionsText(), QString());
}

TEST(LedgerFeeds, PayrollTexts)
{
    TPayrollLedgerEntry payroll;
    payroll.Number = U("LP/3/2025");
    payroll.Year = 2025;
    payroll.Month = 3;
    EXPECT_EQ(payroll.Caption(), U("Lista płac LP/3/2025 za 03.2025"));
    EXPECT_EQ(payroll.ContributionsText(), QString());
    EXPECT_EQ(payroll.PpkText(), QString());
    // PayerContributions() adds the social part and FEP, 1050.20 + 0.50 = 1050.70. The 75 of
    // PpkEmployer stays out of that sum and has its own text.
    payroll.PayerSocial = M("1050.20");
    payroll.Fep = M("0.50");
    payroll.PpkEmployer = M("75");
    EXPECT_EQ(payroll.PayerContributions(), M("1050.70"));
    EXPECT_EQ(payroll.ContributionsText(),
              U("Składki płatnika: społeczne ") + FormatLedgerMoney(M("1050.20")) + U(", FEP 0,50."));
    EXPECT_EQ(payroll.PpkText(), U("Wpłaty PPK pracodawcy: 75,00."));

    TPayrollTransfers transfers;
    // Zero sent of zero transfers must not count as all sent, so comparing Sent with Count isn't
    // enough.
    EXPECT_FALSE(transfers.AllSent());
    transfers.Count = 2;
    transfers.Sent = 1;
    EXPECT_FALSE(transfers.AllSent());
    transfers.Sent = 2;
    EXPECT_TRUE(transfers.AllSent());

    // The deadline is the 15th of the month after the given date, whatever its day: 31 March gives
    // 15 April, and 1 December rolls over to January of the next year. An invalid date gives an
    // invalid deadline.
    EXPECT_EQ(PpkPaymentDeadline(QDate(2025, 3, 31)), QDate(2025, 4, 15));
    EXPECT_EQ(PpkPaymentDeadline(QDate(2025, 12, 1)), QDate(2026, 1, 15));
    EXPECT_FALSE(PpkPaymentDeadline(QDate()).isValid());
}

TEST(LedgerFeeds, ThePayerOfThePayroll)
{
    TOwner owner;
    TCompany company;
    company.Nip = U("526-025-09-95");
    // An owner without a NIP still matches, so missing data doesn't block the payroll; a different
    // NIP does. The comparison also ignores the hyphens in the company's number.
    EXPECT_TRUE(PayrollPayerMatches(owner, company));
    owner.Nip = U("5260250995");
    EXPECT_TRUE(PayrollPayerMatches(owner, company));
    owner.Nip = U("7740001454");
    EXPECT_FALSE(PayrollPayerMatches(owner, company));
}

TEST(LedgerFeeds, TheOwnersShareOfAZusPayment)
{
    TZusPayrollPart none;
    TZusPayrollPart payroll{true, M("600"), M("0")};
    struct TCase {
        const char* Payment;
        const char* Due;
        TZusPayrollPart Part;
        const char* Expected;
    };
    // The expected share is Payment × Due / (Due + Part.Total()), rounded to the grosz: 1000 × 400
    // / (400 + 600) = 400. Without a payroll part, or with a zero one, the owner takes the whole
    // payment. 0.35 × 1 / 2 = 0.175 is a tie too, and its even neighbour is 0.18.
    const TCase cases[] = {
        {"1000", "400", payroll, "400"},
        {"1000", "400", none, "1000"},
        {"1000", "0", payroll, "0"},
        // 0.25 × 1 / 2: a tie goes to the even grosz.
        {"0.25", "1", {true, M("1"), M("0")}, "0.12"},
        {"0.35", "1", {true, M("1"), M("0")}, "0.18"},
        {"500", "1", {true, M("0"), M("0")}, "500"},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(OwnerShareOfZusPayment(M(c.Payment), M(c.Due), c.Part), M(c.Expected)) << c.Payment << " " << c.Due;
    EXPECT_TRUE(none.Total().IsZero());
    EXPECT_EQ(payroll.Total(), M("600"));
}

TEST(LedgerFeeds, AZusPaymentSplitOverTheDeclaration)
{
    TLedgerZusDeclaration declaration;
    declaration.SocialPart = M("1");
    declaration.LaborFund = M("1");
    declaration.HealthPart = M("2");
    // 0.10 × 1/4 = 0.025 for each of the first two: ties to even give 0.02.
    TZusPaymentSplit split = SplitZusPayment(declaration, M("0.10"));
    EXPECT_EQ(split.Social, M("0.02"));
    EXPECT_EQ(split.LaborFund, M("0.02"));
    // Health takes what the two rounded parts leave: 0.10 - 0.02 - 0.02 = 0.06. Its own proportion
    // would be 0.05, and the three parts would then add up to 0.09.
    EXPECT_EQ(split.Health, M("0.06"));
    declaration.SocialPart = M("1485.23");
    declaration.LaborFund = M("122.93");
    declaration.HealthPart = M("419.46");
    // The payment equals the sum of the declared parts, so each part must come back to the grosz.
    split = SplitZusPayment(declaration, M("2027.62"));
    EXPECT_EQ(split.Social, M("1485.23"));
    EXPECT_EQ(split.LaborFund, M("122.93"));
    EXPECT_EQ(split.Health, M("419.46"));
    split = SplitZusPayment(declaration, M("0"));
    EXPECT_TRUE(split.Social.IsZero() && split.LaborFund.IsZero() && split.Health.IsZero());
    // An empty declaration has no proportions to divide by. The split is then all zero although
    // 100 was paid, so its parts don't always add up to the payment.
    split = SplitZusPayment(TLedgerZusDeclaration{}, M("100"));
    EXPECT_TRUE(split.Social.IsZero() && split.LaborFund.IsZero() && split.Health.IsZero());
}

TEST(LedgerFeeds, ZusPaymentsByDayKeepTheirOrderWithinADay)
{
    const TLedgerZusPayments payments{{1, 1, 2025, 3, QDate(2025, 4, 15), M("10")},
                                      {2, 1, 2025, 2, QDate(2025, 3, 14), M("20")},
                                      {3, 1, 2025, 3, QDate(2025, 4, 15), M("30")},
                                      {4, 1, 2025, 1, QDate(2025, 2, 10), M("40")}};
    QList<int> ids;
    for (const TLedgerZusPayment& p : SortZusPaymentsByDate(payments))
        ids << p.Id;
    // Payments 1 and 3 share 15 April and must keep their input order, which calls for a stable
    // sort.
    EXPECT_EQ(ids, (QList<int>{4, 2, 1, 3}));
}

TEST(LedgerFeeds, BusinessTripTexts)
{
    TBusinessTripLedgerEntry trip;
    trip.Number = U("D/2/2025");
    trip.PersonName = U("Jan Kowalski");
    trip.ExemptPln = M("120");
    trip.TaxCostPln = M("150");
    // Destination and purpose are still empty, and the caption ends after the name, without a
    // stray comma or brackets.
    EXPECT_EQ(trip.Caption(), U("Delegacja D/2/2025 - Jan Kowalski"));
    trip.Destination = U("Kraków");
    trip.Purpose = U("targi");
    EXPECT_EQ(trip.Caption(), U("Delegacja D/2/2025 - Jan Kowalski, Kraków (targi)"));
    // The employee and the other person take ExemptPln (120); the owner and the cooperating person
    // take TaxCostPln (150).
    const std::pair<TLedgerTripPersonKind, const char*> cases[] = {
        {ltpEmployee, "120"}, {ltpOwner, "150"}, {ltpCooperating, "150"}, {ltpOther, "120"}};
    for (const auto& [kind, amount] : cases) {
        trip.PersonKind = kind;
        EXPECT_EQ(trip.Column15Pln(), M(amount)) << int(kind);
    }
}

TEST(LedgerFeeds, EmptySlotsUntilAModuleFillsThem)
{
    // The slots are shared by the whole process, so this holds only if earlier tests have emptied
    // the ones they filled.
    EXPECT_FALSE(Provider<LedgerOpeningFeedProvider>());
    EXPECT_FALSE(Provider<LedgerTripsFeedProvider>());
    {
        // The list names the feeds to leave out, hence the empty trips slot below. The inner block
        // bounds the fake's lifetime: leaving it empties the slots again.
        TFakeLedgerFeeds feeds({TFakeLedgerFeeds::fTrips});
        EXPECT_TRUE(Provider<LedgerOpeningFeedProvider>());
        EXPECT_TRUE(Provider<LedgerAssetsFeedProvider>());
        EXPECT_TRUE(Provider<LedgerFiscalFeedProvider>());
        EXPECT_TRUE(Provider<LedgerContractsFeedProvider>());
        EXPECT_TRUE(Provider<LedgerPayrollFeedProvider>());
        EXPECT_TRUE(Provider<LedgerOwnerZusFeedProvider>());
        EXPECT_FALSE(Provider<LedgerTripsFeedProvider>());

        TTempDatabase db;
        TContractLedgerBill bill;
        bill.CompanyId = 1;
        // The payment date equals the end of the range asked for below, so the upper bound is
        // inclusive.
        bill.PaymentDate = QDate(2025, 3, 31);
        feeds.ContractBills << bill;
        const auto& contracts = Provider<LedgerContractsFeedProvider>();
        EXPECT_EQ(contracts->ContractLedgerBillsPaidBetween(db.Connection(), 1, QDate(2025, 3, 1), QDate(2025, 3, 31))
                      .size(),
                  1);
        EXPECT_TRUE(
            contracts->ContractLedgerBillsPaidBetween(db.Connection(), 2, QDate(2025, 3, 1), QDate(2025, 3, 31))
                .isEmpty());
        const auto& assets = Provider<LedgerAssetsFeedProvider>();
        // The fake writes down both calls with their arguments, and the comparison of Calls checks
        // their order as well.
        assets->MarkPosted(db.Connection(), 1, 2025, 3, U("jnowak"));
        assets->GenerateDepreciation(db.Connection(), 1, 2025, 3, QDate(2025, 3, 31));
        EXPECT_EQ(feeds.Calls, (QStringList{U("posted 1/2025/3 jnowak"), U("generate 1/2025/3 2025-03-31")}));
    }
    EXPECT_FALSE(Provider<LedgerOpeningFeedProvider>());
    EXPECT_FALSE(Provider<LedgerAssetsFeedProvider>());
}

} // namespace vendaro::test
