// The settlement's side of the advice on a real SQLite file: own accounts,
// the payments already recorded near the operations, the advice over a list
// and the actions that link, skip, write a KPiR cost or a ZUS payment, or
// settle with a new purchase. The KPiR and ZUS links are in-memory doubles.
#include "finance/statements/BankSettlementFixture.h"
#include "finance/transfers/TransferRepository.h"

namespace vendaro::test {
namespace {

// Drives one settlement object over operations kept in SQLite and checks what an action returns or
// refuses, what the stored operation says when read back with Reload, and what the two in-memory
// links recorded. The links number the entries handed to them, so a test can compare those ids
// with the ones written on the operation. The fixture class creates the links but leaves them
// unattached: a test passes them with SetLedger or SetZus before the matching action can work. An
// operation variable keeps its imported state, so checks after an action go through Reload.
class MemoryLedger : public IBankLedgerLink {
public:
    bool LedgerKind(int, int year, bool& hasCosts, QString& message) override
    {
        // Counted here and in KnownCosts but not in AddCost, CostExists or DeleteCost, so a zero
        // means that neither the kind of books nor the known costs were asked for.
        ++Calls;
        // Both outputs are filled on every call, also when the result is true. The message
        // therefore means something only together with a false result.
        hasCosts = !RevenueYears.contains(year);
        message = FullBooksMessage;
        return !FullBooksYears.contains(year);
    }
    void AddCost(int, TBankLedgerCost& cost, const QString&) override
    {
        // Pre-increment from 100 makes the first id 101. The id and text are set on the caller's
        // object before the copy is stored, so both sides hold the same values.
        cost.Id = ++FNext;
        cost.DocumentText = cost.DocumentNo;
        Costs.append(cost);
    }
    bool CostExists(int id) override
    {
        return std::any_of(Costs.begin(), Costs.end(), [&](const TBankLedgerCost& c) { return c.Id == id; });
    }
    void DeleteCost(int id) override
    {
        // The id is noted before the removal and even when no cost has it, so Deleted records the
        // requests, not their success.
        Deleted << id;
        Costs.removeIf([&](const TBankLedgerCost& c) { return c.Id == id; });
    }
    TBankLedgerCosts KnownCosts(int, const QDate& from, const QDate& to) override
    {
        ++Calls;
        // The dates are recorded but do not filter: all costs come back whatever the window. A
        // test of the window has to look at Windows, not at the returned list.
        Windows << qMakePair(from, to);
        return Costs;
    }

    TBankLedgerCosts Costs;
    QList<int> Deleted;
    QList<int> RevenueYears;
    QList<int> FullBooksYears;
    QString FullBooksMessage = S("Rok prowadzony w księgach rachunkowych.");
    QList<QPair<QDate, QDate>> Windows;
    int Calls = 0;

private:
    int FNext = 100;
};

class MemoryZus : public IBankZusLink {
public:
    QList<int> OwnerIds(int) override
    {
        // Counted before the possible exception, so a failed reading still shows up in Calls. The
        // other methods of this double leave the counter alone.
        ++Calls;
        if (FailOwners)
            throw EDatabaseError(S("no such table: wlasciciel"));
        return Owners;
    }
    QStringList OwnerNames(int) override { return Names; }
    TBankZusPayments PaymentsPaidBetween(int ownerId, const QDate&, const QDate&) override
    {
        TBankZusPayments out;
        // Filters by owner alone; the two dates are ignored, so a payment of any day is returned
        // for its owner.
        for (const TBankZusPayment& p : Payments)
            if (p.OwnerId == ownerId)
                out << p;
        return out;
    }
    void AddPayment(TBankZusPayment& payment, const QString&) override
    {
        // The first payment gets 501. Costs start at 101, so the two kinds of id cannot be
        // mistaken for each other in these small tests.
        payment.Id = ++FNext;
        Payments.append(payment);
    }
    // Records the request and leaves Payments as it was, unlike DeleteCost in the ledger double.
    // Tests of a withdrawn payment must therefore check Deleted.
    void DeletePayment(int id, bool) override { Deleted << id; }

    QList<int> Owners;
    QStringList Names;
    TBankZusPayments Payments;
    QList<int> Deleted;
    bool FailOwners = false;
    int Calls = 0;

private:
    int FNext = 500;
};

class BankAdviceTest : public BankSettlementTest {
protected:
    void SetUp() override
    {
        BankSettlementTest::SetUp();
        // New doubles for each test keep the id counters and call counts predictable. They are not
        // attached here, because some tests first check the refusal given without a link.
        Ledger = std::make_shared<MemoryLedger>();
        Zus = std::make_shared<MemoryZus>();
    }
    TStoredBankOperation Dated(const char* amount, const QDate& booked, const QDate& valued = {},
                               const char* title = "Przelew", const char* currency = "PLN")
    {
        TBankOperation o;
        o.Amount = M(amount);
        o.BookingDate = booked;
        // Without a valid value date the booking day is used for both, so a test passes a separate
        // value date just when the difference matters.
        o.ValueDate = valued.isValid() ? valued : booked;
        o.Title = S(title);
        // The outer and repeated inner spaces are deliberate input: the ledger cost test expects
        // the ends trimmed but the three inner spaces kept.
        o.CounterpartyName = S("  Bank   Spółdzielczy ");
        o.CounterpartyAddress = S(" ul. Krótka 1 ");
        return ImportOne(o, currency);
    }
    // A purchase payment of the whole purchase, recorded by hand.
    TPurchasePayment PayPurchase(int purchaseId, const QDate& day, const char* amount = "1230")
    {
        TPurchasePayment p;
        p.PurchaseId = purchaseId;
        p.PaymentDate = day;
        p.Amount = M(amount);
        p.PaymentForm = pfTransfer;
        // The payment is returned after this call because callers compare its Id with the payment
        // id in known records and on settled operations.
        Purchases->AddPayment(p, S("anna"));
        return p;
    }

    std::shared_ptr<MemoryLedger> Ledger;
    std::shared_ptr<MemoryZus> Zus;
};

TEST_F(BankAdviceTest, OwnAccountsJoinStatementsAndCompanyAccounts)
{
    Operation("100");
    // Importing one operation is enough to make the statement's account an own account. This
    // reading takes place before the test creates the transfer schema and saves a company account.
    EXPECT_EQ(Settlement->OwnAccounts(), QStringList{S("61109010140000071219812874")});
    TTransferRepository transfers(Conn());
    transfers.CreateSchema();
    TCompanyBankAccount inactive;
    inactive.CompanyId = CompanyId;
    inactive.Name = S("Stare konto");
    // Written with the country prefix and spaces, expected back as bare digits. Both sources must
    // give the same form, or one account could be listed twice under two spellings.
    inactive.AccountNumber = S("PL 34 1090 1014 0000 0712 1981 2875");
    inactive.CurrencyCode = S("PLN");
    transfers.SaveAccount(inactive);
    EXPECT_EQ(Settlement->OwnAccounts(),
              (QStringList{S("61109010140000071219812874"), S("34109010140000071219812875")}));
}

TEST_F(BankAdviceTest, KnownRecordsReadNothingWithoutAnOpenOperation)
{
    Settlement->SetLedger(Ledger);
    Settlement->SetZus(Zus);
    const TStoredBankOperation settled = Operation("-50");
    Settlement->Skip(settled, S("Opłata"), S("jan"));
    // The reloaded operation is already skipped, so nothing is left to match. The zero counters
    // below show that the method stops before asking either link.
    EXPECT_TRUE(Settlement->KnownRecords({Reload(settled.Id)}).isEmpty());
    EXPECT_EQ(Ledger->Calls, 0);
    EXPECT_EQ(Zus->Calls, 0);
}

TEST_F(BankAdviceTest, KnownRecordsWindowAndUsedKeys)
{
    Settlement->SetLedger(Ledger);
    const TStoredBankOperation a = Dated("-100", QDate(2025, 3, 10));
    // Booked on the 20th but valued on the 19th. The later of the two days must set the end of the
    // window, which is what tells 27 March from 26 March below.
    const TStoredBankOperation b = Dated("-200", QDate(2025, 3, 20), QDate(2025, 3, 19));
    const int free = Purchase("FZ/1");
    const int linked = Purchase("FZ/2");
    const int collective = Purchase("FZ/3");
    const TPurchasePayment offered = PayPurchase(free, QDate(2025, 3, 12));
    const TPurchasePayment used = PayPurchase(linked, QDate(2025, 3, 12));
    PayPurchase(free, QDate(2025, 3, 28), "1"); // outside the window
    // Paid by a collective settlement: its payment is a link row.
    const TStoredBankOperation group = Operation("-1230");
    // The group is settled by this call and is still passed to KnownRecords below, reloaded. It
    // must neither widen the window nor bring its own purchase payment back as a candidate.
    Settlement->SettleCollective(group, {Doc(bdkPurchase, collective)}, Collective({0}), S("jan"));
    const TStoredBankOperation other = Operation("-1230");
    // Built by hand rather than taken from KnownRecords. Linking it to another operation uses up
    // the payment of FZ/2, although that other operation is not in the list asked about later.
    TBankKnownRecord usedRecord;
    usedRecord.Kind = bdkPurchase;
    usedRecord.DocumentId = linked;
    usedRecord.PaymentId = used.Id;
    usedRecord.Caption = S("Zapłata");
    Settlement->Link(other, usedRecord, S("jan"));

    const TBankKnownRecords known = Settlement->KnownRecords({a, b, Reload(group.Id)});
    // Four purchase payments exist, one survives: FZ/2 is linked, FZ/3 belongs to the collective
    // settlement and the second payment of FZ/1 is dated 28 March, a day too late.
    ASSERT_EQ(known.size(), 1);
    EXPECT_EQ(known[0].Kind, bdkPurchase);
    EXPECT_EQ(known[0].DocumentId, free);
    EXPECT_EQ(known[0].PaymentId, offered.Id);
    // The payment was recorded as plus 1230. A known record carries the sign of the bank
    // operation, so money paid out is negative and can be compared with the operation directly.
    EXPECT_EQ(known[0].Amount, M("-1230"));
    EXPECT_EQ(known[0].Date, QDate(2025, 3, 12));
    EXPECT_EQ(known[0].Caption, S("Zapłata faktury zakupu FZ/1 - Dostawca Sp. z o.o."));
    // The window runs from seven days before the earliest day to seven after the latest: 10 - 7 =
    // 3 March and 20 + 7 = 27 March. The single entry shows one question for the whole list, not
    // one for each operation.
    EXPECT_EQ(Ledger->Windows, (QList<QPair<QDate, QDate>>{{QDate(2025, 3, 3), QDate(2025, 3, 27)}}));
}

TEST_F(BankAdviceTest, ASalePaymentAtIssueIsOfferedWithPaymentIdZeroOnce)
{
    TInvoice inv = NewInvoice(CompanyId, ikVat, QDate(2025, 3, 14));
    inv.SaleDate = inv.IssueDate;
    inv.SetParty(ipkBuyer, Buyer());
    inv.Lines.append(SaleLine(1, "Usługa", 1, 100));
    // The invoice itself says that it was paid on the day of issue, and the test adds no payment
    // to it. That is why the record below has payment id 0.
    inv.PaymentForm = pfCash;
    inv.PaymentStatus = psPaid;
    inv.PaymentDate = inv.IssueDate;
    Invoices->Save(inv, S("anna"));
    Invoices->Issue(inv.Id, S("anna"));
    // A net line of 100 gives 123 gross, so this amount matches the invoice exactly.
    const TStoredBankOperation op = Operation("123");

    const TBankKnownRecords known = Settlement->KnownRecords({op});
    ASSERT_EQ(known.size(), 1);
    EXPECT_EQ(known[0].Kind, bdkSale);
    EXPECT_EQ(known[0].PaymentId, 0);
    EXPECT_EQ(known[0].Amount, M("123"));
    EXPECT_EQ(known[0].Caption, S("Zapłata faktury sprzedaży ") + Number(inv.Id)
                                    + S(" - Hurtownia Elektronika Sp. z o.o."));
    // Advise fills this context, and KnownIndex is a position in its Known list. An index must be
    // used with the context from the same call, as the link below does.
    TBankAdviceContext context;
    const QList<TBankOperationAdvice> advice = Settlement->Advise({op}, {}, {}, context);
    ASSERT_EQ(advice.size(), 1);
    EXPECT_EQ(advice[0].KnownIndex, 0);
    EXPECT_TRUE(advice[0].HasAction(bakLink));

    Settlement->Link(op, context.Known[advice[0].KnownIndex], S("jan"));
    const TStoredBankOperation after = Reload(op.Id);
    EXPECT_EQ(after.State, bosSettled);
    EXPECT_TRUE(after.Linked);
    EXPECT_EQ(after.PaymentId, 0);
    // A second operation of the same amount finds nothing: the sale counts as used even though its
    // payment id is 0. Treating 0 as "no payment" would offer it again.
    EXPECT_TRUE(Settlement->KnownRecords({Operation("123")}).isEmpty());
    // op still holds the state from before the link, so the refusal has to come from the stored
    // row and not from the object passed in.
    EXPECT_EQ(Raised<EBankStatementRepositoryError>([&] { Settlement->Link(op, known[0], S("jan")); }),
              S("Operacja jest już rozliczona."));
    EXPECT_EQ(Raised<EBankStatementRepositoryError>([&] { Settlement->Skip(op, {}, S("jan")); }),
              S("Operacja jest już rozliczona."));
}

TEST_F(BankAdviceTest, ContextAndAdviceOfSettledOperations)
{
    Settlement->SetOwnerNames({S("Jan Kowalski")});
    // With no links attached both abilities are off, while the names set on the settlement are
    // already there.
    TBankAdviceContext context = Settlement->AdviceContext({});
    EXPECT_FALSE(context.CanLedger);
    EXPECT_FALSE(context.CanZus);
    EXPECT_EQ(context.OwnerNames, QStringList{S("Jan Kowalski")});

    Settlement->SetLedger(Ledger);
    Settlement->SetZus(Zus);
    Settlement->SetCanAddPurchase(true);
    Zus->Names = {S("Jan Kowalski")};
    Zus->Owners = {7};
    context = Settlement->AdviceContext({});
    EXPECT_TRUE(context.CanLedger);
    EXPECT_TRUE(context.CanZus);
    EXPECT_TRUE(context.CanAddPurchase);
    // Names set directly come first and the link's names follow. Equal names are not merged, so
    // the same person appears twice.
    EXPECT_EQ(context.OwnerNames, (QStringList{S("Jan Kowalski"), S("Jan Kowalski")}));
    // A failing owner query must not break the advice: the exception is absorbed, the ZUS action
    // is switched off and the owner list comes back empty.
    Zus->FailOwners = true;
    EXPECT_FALSE(Settlement->AdviceContext({}).CanZus);
    EXPECT_TRUE(Settlement->ZusOwnerIds().isEmpty());

    const TStoredBankOperation skipped = Operation("-50", "Opłata za prowadzenie rachunku");
    Settlement->Skip(skipped, S("Opłata"), S("jan"));
    EXPECT_EQ(Reload(skipped.Id).State, bosSkipped);
    const QList<TBankOperationAdvice> advice = Settlement->Advise({Reload(skipped.Id)}, {}, {}, context);
    // A settled operation still gets its own entry, just an empty one, so the result stays in step
    // with the list passed in. Its title about an account charge brings no action either.
    ASSERT_EQ(advice.size(), 1);
    EXPECT_EQ(advice[0].KnownIndex, -1);
    EXPECT_FALSE(advice[0].Matched);
    EXPECT_TRUE(advice[0].Actions.isEmpty());
}

TEST_F(BankAdviceTest, ZusPaymentNeedsTheLinkAnExpenseAndOneOwner)
{
    const TStoredBankOperation op = Dated("-1600", QDate(2025, 4, 10), {}, "ZUS 03.2025");
    EXPECT_EQ(Raised<EBankStatementRepositoryError>([&] { Settlement->AddZusPayment(op, 2025, 3, S("jan")); }),
              S("Zapłata ZUS wymaga prawa zmian w deklaracjach ZUS."));
    Settlement->SetZus(Zus);
    // Two owners leave it open whose contributions were paid, so the context switches the action
    // off and a direct call is refused as well.
    Zus->Owners = {7, 8};
    EXPECT_FALSE(Settlement->AdviceContext({}).CanZus);
    EXPECT_EQ(Raised<EBankStatementRepositoryError>([&] { Settlement->AddZusPayment(op, 2025, 3, S("jan")); }),
              S("Firma ma kilku właścicieli albo żadnego - zapłatę ZUS wpisz w oknie deklaracji ZUS właściciela."));
    // The two owners are still set here, yet the message is about the expense: the sign of the
    // amount is checked before the number of owners.
    EXPECT_EQ(Raised<EBankStatementRepositoryError>(
                  [&] { Settlement->AddZusPayment(Operation("100"), 2025, 3, S("jan")); }),
              S("Zapłata składek ZUS - tylko wydatek."));
    Zus->Owners = {7};
    // The month and year come from the arguments, not from the title. The operation of -1600
    // becomes a payment of plus 1600.
    EXPECT_EQ(Settlement->AddZusPayment(op, 2025, 3, S("jan")), S("Zapłata ZUS za 03.2025: 1 600,00 zł."));
    ASSERT_EQ(Zus->Payments.size(), 1);
    const TBankZusPayment& p = Zus->Payments.first();
    EXPECT_EQ(p.OwnerId, 7);
    EXPECT_EQ(p.PaymentDate, QDate(2025, 4, 10));
    EXPECT_EQ(p.Amount, M("1600"));
    EXPECT_EQ(p.Notes, S("Wyciąg bankowy: ") + op.Operation.Describe());
    const TStoredBankOperation after = Reload(op.Id);
    EXPECT_EQ(after.DocumentKind, bdkZus);
    EXPECT_EQ(after.DocumentId, p.Id);
    // For a ZUS payment the document and the payment are the same record, so both ids on the
    // operation are equal.
    EXPECT_EQ(after.PaymentId, p.Id);
    EXPECT_EQ(after.DocumentText, S("Zapłata ZUS za 03.2025"));
    EXPECT_EQ(Raised<EBankStatementRepositoryError>([&] { Settlement->AddZusPayment(op, 2025, 3, S("jan")); }),
              S("Operacja jest już rozliczona."));
}

TEST_F(BankAdviceTest, LedgerCostOfABankFee)
{
    const TStoredBankOperation fee = Dated("-12.50", QDate(2025, 4, 3), {}, " Prowizja za przelew ");
    EXPECT_EQ(Raised<EBankStatementRepositoryError>([&] { Settlement->AddLedgerCost(fee, {}, S("jan")); }),
              S("Zapis w KPiR wymaga prawa zmian w KPiR."));
    Settlement->SetLedger(Ledger);
    // An empty description asks for the default, made of a fixed prefix and the trimmed title. The
    // document number is derived from the operation's date.
    EXPECT_EQ(Settlement->AddLedgerCost(fee, {}, S("jan")), S("Koszt w KPiR (kol. 15): 12,50 zł, Wyciąg 2025-04-03."));
    ASSERT_EQ(Ledger->Costs.size(), 1);
    const TBankLedgerCost& cost = Ledger->Costs.first();
    EXPECT_EQ(cost.Amount, M("12.50"));
    EXPECT_EQ(cost.Date, QDate(2025, 4, 3));
    EXPECT_EQ(cost.DocumentNo, S("Wyciąg 2025-04-03"));
    EXPECT_EQ(cost.Description, S("Opłata bankowa: Prowizja za przelew"));
    EXPECT_EQ(cost.ContractorName, S("Bank   Spółdzielczy"));
    EXPECT_EQ(cost.ContractorAddress, S("ul. Krótka 1"));
    EXPECT_EQ(cost.Notes, S("Z wyciągu bankowego: ") + fee.Operation.Describe());
    const TStoredBankOperation after = Reload(fee.Id);
    EXPECT_EQ(after.DocumentKind, bdkLedger);
    EXPECT_EQ(after.DocumentId, cost.Id);
    EXPECT_EQ(after.DocumentText, S("Zapis KPiR Wyciąg 2025-04-03 - Opłata bankowa: Prowizja za przelew"));
    // The entry was written by this action, not found among existing records, so the operation is
    // not marked as linked.
    EXPECT_FALSE(after.Linked);
    // Undo deletes the entry again.
    Settlement->Undo(after);
    EXPECT_EQ(Ledger->Deleted, QList<int>{cost.Id});
}

TEST_F(BankAdviceTest, LedgerCostRefusals)
{
    Settlement->SetLedger(Ledger);
    Ledger->RevenueYears = {2024};
    Ledger->FullBooksYears = {2023};
    // One operation for each reason to refuse, all with the ledger attached. The dates matter, as
    // the year of the operation decides what LedgerKind answers.
    const TStoredBankOperation income = Dated("50", QDate(2025, 4, 3));
    const TStoredBankOperation euro = Dated("-50", QDate(2025, 4, 3), {}, "Opłata", "EUR");
    const TStoredBankOperation revenue = Dated("-50", QDate(2024, 4, 3));
    const TStoredBankOperation books = Dated("-50", QDate(2023, 4, 3));
    struct TCase {
        TStoredBankOperation Operation;
        QString Message;
    } const cases[] = {
        {income, S("Koszt w KPiR - tylko wydatek.")},
        {euro, S("Rachunek w walucie EUR - koszt w zł po kursie NBP wpisz w oknie KPiR (Dodaj zapis).")},
        {revenue, S("Ewidencja przychodów (ryczałt) nie ma kosztów - operację pomiń.")},
        {books, S("Rok prowadzony w księgach rachunkowych.")},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(Raised<EBankStatementRepositoryError>([&] { Settlement->AddLedgerCost(c.Operation, {}, S("jan")); }),
                  c.Message);
    EXPECT_TRUE(Ledger->Costs.isEmpty());
}

TEST_F(BankAdviceTest, AFailingMarkDeletesTheEntryAndThePaymentAgain)
{
    Settlement->SetLedger(Ledger);
    Settlement->SetZus(Zus);
    Zus->Owners = {7};
    const TStoredBankOperation fee = Dated("-12.50", QDate(2025, 4, 3));
    const TStoredBankOperation zus = Dated("-1600", QDate(2025, 4, 10));
    // The operations are imported first, then the trigger makes every update of their table fail.
    // The link's entry is thus already added when marking the operation breaks.
    Conn().ExecDirect(S("CREATE TRIGGER blokada BEFORE UPDATE ON wyciag_operacja BEGIN "
                        "SELECT RAISE(ABORT, 'Zablokowane w teście'); END"));
    // The text of the error is left open; the check asks that some error gets out to the caller.
    EXPECT_NE(Raised<Exception>([&] { Settlement->AddLedgerCost(fee, S("Opłata"), S("jan")); }), S("(nic)"));
    // 101 is the first id the ledger double gives out, so the entry just added is the one
    // withdrawn. Without this a cost would stay in the books for an operation still open.
    EXPECT_EQ(Ledger->Deleted, QList<int>{101});
    EXPECT_TRUE(Ledger->Costs.isEmpty());
    EXPECT_NE(Raised<Exception>([&] { Settlement->AddZusPayment(zus, 2025, 3, S("jan")); }), S("(nic)"));
    EXPECT_EQ(Zus->Deleted, QList<int>{501});
    // Neither failure may leave a transaction open, or later writes on this connection would fall
    // into it.
    EXPECT_FALSE(Conn().InTransaction());
}

TEST_F(BankAdviceTest, NewPurchaseProposal)
{
    // Never stored: the store keeps a value date for every operation.
    TStoredBankOperation op;
    // Built in memory with no value date, to reach the fallback to the booking day.
    op.Id = 1;
    TBankOperation& o = op.Operation;
    o.Amount = M("-99");
    o.BookingDate = QDate(2025, 3, 14);
    o.Title = S("Płatność kartą 1234");
    o.CounterpartyName = S(" Sklep \t  Papierniczy ");
    o.ForeignAmount = M("-20");
    o.ForeignCurrency = S(" eur ");
    const TPurchaseInvoice proposal = Settlement->NewPurchase(op);
    EXPECT_EQ(proposal.Id, 0);
    EXPECT_EQ(proposal.IssueDate, QDate(2025, 3, 14)); // no value date: the booking day
    // The tab and repeated spaces become single spaces here, whereas the ledger cost only trims
    // the ends of the name.
    EXPECT_EQ(proposal.SupplierName, S("Sklep Papierniczy"));
    // The foreign currency wins over the account's, after trimming and changing to capitals.
    // Without one, the plain operation below falls back to PLN.
    EXPECT_EQ(proposal.CurrencyCode, S("EUR"));
    // The form is read from the title: a card payment in the text gives pfCard, and the ordinary
    // transfer title below gives pfTransfer.
    EXPECT_EQ(proposal.PaymentForm, pfCard);
    EXPECT_EQ(proposal.DueDate, QDate(2025, 3, 14));
    EXPECT_EQ(proposal.Notes, S("Z wyciągu bankowego: ") + op.Operation.Describe());

    const TPurchaseInvoice plain = Settlement->NewPurchase(Dated("-10", QDate(2025, 3, 14), QDate(2025, 3, 12)));
    // Booked on 14 March but valued on the 12th: the value date is preferred when there is one.
    EXPECT_EQ(plain.IssueDate, QDate(2025, 3, 12));
    EXPECT_EQ(plain.CurrencyCode, S("PLN"));
    EXPECT_EQ(plain.PaymentForm, pfTransfer);
}

TEST_F(BankAdviceTest, SettleNewPurchase)
{
    // The editor already recorded the whole payment: linked, nothing added.
    const int paid = Purchase("FZ/1");
    const TPurchasePayment existing = PayPurchase(paid, QDate(2025, 3, 15));
    const TStoredBankOperation op = Operation("-1230");
    const QString linked = Settlement->SettleNewPurchase(op, paid, S("jan"));
    EXPECT_EQ(linked,
              S("Powiązano z zapłatą faktury: Faktura zakupu FZ/1 - Dostawca Sp. z o.o."))
        << linked.toStdString();
    // Still one row: adding another payment would count the same 1230 twice.
    EXPECT_EQ(PurchasePaymentRows(), 1);
    TStoredBankOperation after = Reload(op.Id);
    EXPECT_TRUE(after.Linked);
    EXPECT_EQ(after.PaymentId, existing.Id);

    // Same currency: through the ordinary settlement.
    const int open = Purchase("FZ/2");
    // 1000 is less than the 1230 due, so a part payment is accepted on this path too.
    EXPECT_EQ(Settlement->SettleNewPurchase(Operation("-1000"), open, S("jan")),
              S("Rozliczono: Faktura zakupu FZ/2 - Dostawca Sp. z o.o."));

    // A EUR purchase paid from a PLN account with a foreign amount.
    TPurchaseInvoice euro = NewPurchaseInvoice(CompanyId, QDate(2025, 3, 4));
    euro.Number = S("FZ/EUR");
    euro.SupplierName = S("Lieferant GmbH");
    euro.CurrencyCode = S("EUR");
    euro.ExchangeRate = 4.3;
    // The gross is 100 + 23 = 123 EUR, so the transfer of 100 EUR below covers part of it.
    euro.Amounts = {NewPurchaseAmount(S("23"), M("100"), M("23"), false)};
    Purchases->Save(euro, S("anna"));
    TBankOperation o;
    o.Amount = M("-430.5");
    o.BookingDate = QDate(2025, 3, 15);
    o.Title = S("Przelew zagraniczny");
    o.CounterpartyName = S("Lieferant GmbH");
    // The account is kept in PLN, but this amount is in the purchase's currency. It becomes the
    // payment, while the booked 430.50 PLN survives in the notes alone.
    o.ForeignAmount = M("-100");
    o.ForeignCurrency = S("EUR");
    o.ValueDate = o.BookingDate;
    const TStoredBankOperation foreign = ImportOne(o);
    EXPECT_EQ(Settlement->SettleNewPurchase(foreign, euro.Id, S("jan")),
              S("Rozliczono: Faktura zakupu FZ/EUR - Lieferant GmbH (zapłata 100,00 EUR)."));
    const TPurchasePayments payments = Purchases->GetPayments(euro.Id);
    ASSERT_EQ(payments.size(), 1);
    EXPECT_EQ(payments[0].Amount, M("100"));
    EXPECT_EQ(payments[0].Notes, S("Wyciąg bankowy: ") + o.Describe() + S(" (430.50 PLN)"));
    after = Reload(foreign.Id);
    EXPECT_EQ(after.PaymentId, payments[0].Id);
    // The payment was created by this settlement, in contrast to the first case, where an existing
    // one was linked.
    EXPECT_FALSE(after.Linked);

    // Neither amount fits; a purchase deleted meanwhile.
    TBankOperation usd = o;
    // The booked PLN and the foreign USD both differ from the purchase's EUR. No rate is applied;
    // the user is sent to the invoice window instead.
    usd.ForeignCurrency = S("USD");
    EXPECT_EQ(Raised<EBankStatementRepositoryError>(
                  [&] { Settlement->SettleNewPurchase(ImportOne(usd), euro.Id, S("jan")); }),
              S("Faktura w walucie EUR, operacja w PLN - zarejestruj zapłatę w oknie faktury."));
    EXPECT_EQ(Raised<EBankStatementRepositoryError>(
                  [&] { Settlement->SettleNewPurchase(Operation("-5"), 9999, S("jan")); }),
              S("Faktura zakupu nie istnieje - mogła zostać usunięta."));
}

} // namespace
} // namespace vendaro::test
