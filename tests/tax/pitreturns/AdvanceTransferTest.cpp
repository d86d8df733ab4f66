// The tax transfer of a PIT advance: the refusals in their order, the
// identifier by NIP or PESEL, the recipient's name, the period code and the
// notes; the built transfer saved by the transfer service on a real SQLite file.
#include "finance/transfers/TransferTestSupport.h"
#include "finance/transfers/TransferService.h"
#include "masterdata/owners/OwnersModule.h"
#include "masterdata/owners/TaxOffices.h"
#include "tax/pitreturns/AdvanceTransfer.h"

namespace vendaro::test {

namespace {

// For a quarterly advance the month is the last one of the quarter: 6 gives the second quarter,
// written 25K02 in the transfer. The defaults give March, written 25M03. What is left to pay is
// the advance less the paid amount, so 16140 and 140 leave 16,000.
TPitAdvance Advance(TPitAdvanceState state, TTaxForm form, const char* advance, const char* paid, int month = 3,
                    bool quarterly = false)
{
    TPitAdvance a;
    a.Year = 2025;
    a.PeriodMonth = month;
    a.Quarterly = quarterly;
    a.TaxForm = form;
    a.State = state;
    a.Advance = M(advance);
    a.PaidAmount = M(paid);
    return a;
}

// The identifiers are kept exactly as written, with dashes or empty, because the tests rely on
// badly formed ones reaching the builder.
TOwner Owner(const char* nip, const char* pesel)
{
    TOwner o;
    o.FirstName = S("Anna");
    o.LastName = S("Nowak");
    o.Nip = S(nip);
    o.Pesel = S(pesel);
    return o;
}

// A transfer with every field the builder writes set to something else.
TTransfer Untouched()
{
    // Starts from a valid transfer, so a field the builder should leave alone, such as the payer's
    // account, holds a real value that can be compared afterwards.
    TTransfer t = ValidTransfer();
    t.RecipientAddress1 = S("ul. Długa 1");
    t.RecipientNip = S(kNipA);
    t.ContractorId = 7;
    t.TaxObligationId = S("X1");
    t.WhiteListStatus = twsNotChecked;
    return t;
}

// Adds nothing to the fixture; the separate name gives the database test a suite of its own, next
// to the plain tests above.
class AdvanceTransferDbTest : public TransferDbTest {};

} // namespace

TEST(AdvanceTransferTest, TheFormSymbols)
{
    EXPECT_EQ(TaxTransferFormSymbol(tfScale), S("PIT"));
    EXPECT_EQ(TaxTransferFormSymbol(tfLinear), S("PPL"));
    EXPECT_EQ(TaxTransferFormSymbol(tfLumpSum), S("PPE"));
    // The empty symbol goes together with the refusal of the tax card in BuildAdvanceTransfer: no
    // advance of that form gets as far as needing one.
    EXPECT_TRUE(TaxTransferFormSymbol(tfTaxCard).isEmpty());
}

TEST(AdvanceTransferTest, RefusalsInTheirOrderLeaveTheTransferAsItWas)
{
    struct TCase {
        const char* Name;
        TPitAdvance Advance;
        TOwner Owner;
        QString Message;
    };
    const TOwner valid = Owner("5260250995", "");
    // Several rows carry a later fault too, which pins the order: state, amount to pay, tax form,
    // identifier. The computed advance is also a tax card one with nothing to pay, yet the state
    // is reported; the fully paid one has a tax card and no identifiers, yet the amount is
    // reported. In the last row the NIP fails for its dashes and the PESEL for its final digit.
    const std::vector<TCase> cases{
        {"computed", Advance(pasCalculated, tfTaxCard, "0", "0"), valid,
         S("Zaliczka za 03.2025 nie jest zatwierdzona - przelew tworzy się dla zatwierdzonej zaliczki.")},
        {"paid in full", Advance(pasApproved, tfTaxCard, "1140", "1140"), Owner("", ""),
         S("Zaliczka za 03.2025 nie ma kwoty do zapłaty.")},
        {"overpaid", Advance(pasApproved, tfLinear, "1140", "1200"), valid,
         S("Zaliczka za 03.2025 nie ma kwoty do zapłaty.")},
        {"tax card", Advance(pasApproved, tfTaxCard, "100", "0"), Owner("", ""),
         S("Przy karcie podatkowej nie płaci się zaliczek na podatek dochodowy.")},
        {"no identifier", Advance(pasApproved, tfScale, "100", "0"), Owner("526-025-09-95", "44051401358"),
         S("Właściciel Nowak Anna nie ma poprawnego NIP ani PESEL - uzupełnij dane w oknie „Właściciele”.")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // A new transfer for every row, so that a field changed by one refusal cannot show up in
        // the next.
        TTransfer t = Untouched();
        EXPECT_EQ(BuildAdvanceTransfer(t, c.Advance, c.Owner, S("Urząd Skarbowy w Bolesławcu")), c.Message);
        // Untouched() is called a second time for the expected values. A refusal must come before
        // the first write, otherwise the form would be left with a half-built tax transfer.
        const TTransfer before = Untouched();
        EXPECT_EQ(t.Kind, before.Kind);
        EXPECT_EQ(t.RecipientName, before.RecipientName);
        EXPECT_EQ(t.RecipientAccount, before.RecipientAccount);
        EXPECT_EQ(t.Amount, before.Amount);
        EXPECT_EQ(t.ContractorId, 7);
    }
}

TEST(AdvanceTransferTest, TheTransferOfAnApprovedAdvance)
{
    struct TCase {
        const char* Name;
        TPitAdvance Advance;
        TOwner Owner;
        QString Office;
        QString Type;
        QString Account;
        QString Recipient;
        QString Period;
        QString Notes;
    };
    // The prefix has 15 characters, and 56 more make 71, one above the 70 that the recipient's
    // name may have. The size is asserted first, since the row is pointless if the name already
    // fits.
    const QString longName = S("Urząd Skarbowy ") + QString(56, u'X');
    ASSERT_EQ(longName.size(), 71);
    // A valid NIP wins over the PESEL; a NIP with dashes is not accepted, and the PESEL is used
    // instead. In the account the digit 2 stands before a NIP and 1 before a PESEL, and zeros fill
    // it up to 26 digits. The office name is trimmed, and a blank one becomes "Urząd Skarbowy".
    const std::vector<TCase> cases{
        {"monthly, by NIP", Advance(pasApproved, tfLinear, "1140", "140"), Owner("5260250995", "44051401359"),
         S("  Urząd Skarbowy w Bolesławcu "), S("N"), S("42101000712222526025099500"), S("Urząd Skarbowy w Bolesławcu"),
         S("25M03"), S("Zaliczka Podatek liniowy 19% za 2025-03 - Nowak Anna")},
        {"quarterly, by PESEL", Advance(pasApproved, tfScale, "3420", "0", 6, true), Owner("526-025-09-95", "44051401359"),
         longName, S("P"), S("27101000712221440514013590"), longName.left(70), S("25K02"),
         S("Zaliczka Skala podatkowa (zasady ogólne) za II kwartał 2025 - Nowak Anna")},
        {"lump sum, no office", Advance(pasApproved, tfLumpSum, "85", "0"), Owner("", "44051401359"), S("   "), S("P"),
         S("27101000712221440514013590"), S("Urząd Skarbowy"), S("25M03"),
         S("Zaliczka Ryczałt od przychodów ewidencjonowanych za 2025-03 - Nowak Anna")},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        // The builder works on a transfer that is already filled, so the empty fields and the zero
        // contractor checked below prove that old values are cleared, not merely that they were
        // never set.
        TTransfer t = Untouched();
        // Success is an empty message. ASSERT stops the test here, because after a refusal the
        // remaining checks would only describe the old transfer.
        ASSERT_EQ(BuildAdvanceTransfer(t, c.Advance, c.Owner, c.Office), QString());
        EXPECT_EQ(t.Kind, tkTax);
        EXPECT_EQ(t.RecipientName, c.Recipient);
        EXPECT_TRUE(t.RecipientAddress1.isEmpty() && t.RecipientAddress2.isEmpty() && t.RecipientNip.isEmpty());
        EXPECT_TRUE(t.Title.isEmpty() && t.TaxObligationId.isEmpty());
        EXPECT_EQ(t.ContractorId, 0);
        EXPECT_EQ(t.RecipientAccount, c.Account);
        EXPECT_EQ(t.Amount, c.Advance.Outstanding());
        EXPECT_EQ(t.CurrencyCode, S("PLN"));
        EXPECT_EQ(t.TaxIdentifierType, c.Type);
        // The type tells which of the owner's two numbers must be there, and it is copied without
        // change.
        EXPECT_EQ(t.TaxIdentifier, c.Type == S("N") ? c.Owner.Nip : c.Owner.Pesel);
        EXPECT_EQ(t.TaxPeriod, c.Period);
        EXPECT_EQ(t.TaxForm, TaxTransferFormSymbol(c.Advance.TaxForm));
        EXPECT_EQ(t.WhiteListStatus, twsNotRequired);
        EXPECT_EQ(t.Notes, c.Notes);
        // The company's side stays as the new transfer had it.
        EXPECT_EQ(t.PayerAccount, kPayerNrb);
    }
}

TEST(AdvanceTransferTest, TheRecipientIsTheOfficeOfTheOwnersCode)
{
    // The names are looked up by code alone, in data that does not belong to this test, so
    // ResetTaxOffices is called before the checks and again at the end.
    RegisterOwnersModule();
    ResetTaxOffices();
    EXPECT_EQ(TaxOfficeShortNameByCode(S("1471")), S("Pierwszy Mazowiecki Urząd Skarbowy w Warszawie"));
    // Spaces around the code do not matter to the lookup.
    EXPECT_EQ(TaxOfficeShortNameByCode(S(" 1471 ")), S("Pierwszy Mazowiecki Urząd Skarbowy w Warszawie"));
    struct TCase {
        const char* Code;
        QString Recipient;
    };
    // An unknown code and an empty one both end in the general "Urząd Skarbowy": a missing office
    // does not stop the transfer, because the account comes from the owner's identifier.
    const std::vector<TCase> cases{{"1471", S("Pierwszy Mazowiecki Urząd Skarbowy w Warszawie")},
                                   {"9999", S("Urząd Skarbowy")},
                                   {"", S("Urząd Skarbowy")}};
    for (const TCase& c : cases) {
        TOwner owner = Owner("5260250995", "");
        owner.TaxOfficeCode = S(c.Code);
        TTransfer t = Untouched();
        ASSERT_EQ(BuildAdvanceTransfer(t, Advance(pasApproved, tfScale, "100", "0"), owner,
                                       TaxOfficeShortNameByCode(owner.TaxOfficeCode)),
                  QString());
        EXPECT_EQ(t.RecipientName, c.Recipient) << c.Code;
    }
    ResetTaxOffices();
}

TEST_F(AdvanceTransferDbTest, TheTransferServiceStoresTheBuiltTransfer)
{
    // The builder leaves the payer's side alone, so the account to pay from has to come from the
    // service. It is therefore saved before NewTransfer is called.
    SavedAccount(kPayerNrb, "PLN", true);
    TTransferService service(&Repo(), nullptr);
    TTransfer t = service.NewTransfer(FCompanyId);
    ASSERT_EQ(BuildAdvanceTransfer(t, Advance(pasApproved, tfLinear, "16140", "140"), Owner("5260250995", ""),
                                   S("Urząd Skarbowy w Bolesławcu")),
              QString());
    service.Save(t);
    TTransfer stored;
    // Reads the transfer back by the id it has after Save, so the checks below concern the stored
    // row and not the object in memory.
    ASSERT_TRUE(Repo().FindTransfer(t.Id, stored));
    EXPECT_EQ(stored.Kind, tkTax);
    EXPECT_EQ(stored.RecipientAccount, S("42101000712222526025099500"));
    // 16,140 less the 140 already paid: the transfer carries the outstanding part and not the
    // whole advance.
    EXPECT_EQ(stored.Amount, M("16000"));
    EXPECT_EQ(stored.TaxIdentifierType, S("N"));
    EXPECT_EQ(stored.TaxIdentifier, S("5260250995"));
    EXPECT_EQ(stored.TaxPeriod, S("25M03"));
    EXPECT_EQ(stored.TaxForm, S("PPL"));
    // A tax office's micro-account is never checked against the white list.
    EXPECT_EQ(stored.WhiteListStatus, twsNotRequired);
}

} // namespace vendaro::test
