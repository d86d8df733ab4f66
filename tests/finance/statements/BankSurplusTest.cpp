// Surpluses of collective settlements on a real SQLite file: put on invoices
// of the same party, closed as refunds or interest, taken back, and listed as
// of a day.
#include "finance/statements/BankSettlementFixture.h"

namespace vendaro::test {
namespace {

// The helpers settle an operation collectively and hand back the row read again from the store.
// The copy they pass in is const and predates the settlement, so only the reloaded one carries the
// collective id, the links' text and the surplus.
class BankSurplusTest : public BankSettlementTest {
protected:
    // An income of 1 000,00 that paid two invoices of 400,00 and 500,00: 100,00 left.
    TStoredBankOperation IncomeWithSurplus()
    {
        First = Sale(QDate(2025, 3, 1), "400");
        Second = Sale(QDate(2025, 3, 2), "500");
        // 1 000,00 less 400,00 and 500,00 leaves 100,00. Expectations below depend on the
        // operation's default day, 2025-03-15.
        const TStoredBankOperation op = Operation("1000");
        Settlement->SettleCollective(op, {Doc(bdkSale, First), Doc(bdkSale, Second)}, Collective({0, 1}), S("jan"));
        return Reload(op.Id);
    }
    // An expense of 1 300,00 that paid one purchase of 1 230,00: 70,00 left.
    TStoredBankOperation ExpenseWithSurplus()
    {
        const int purchase = Purchase("FZ/1");
        // The minus sign makes this an expense, so its surplus goes on purchase invoices or is
        // reported as a cost.
        const TStoredBankOperation op = Operation("-1300");
        Settlement->SettleCollective(op, {Doc(bdkPurchase, purchase)}, Collective({0}), S("jan"));
        return Reload(op.Id);
    }

    // Ids of the two invoices, zero until IncomeWithSurplus runs. Tests need them to build the
    // expected texts, which name the invoices by number.
    int First = 0;
    int Second = 0;
};

// Spends one surplus of 100,00 in two steps, 60,00 and then 40,00, and checks the messages,
// payments, dates, links and text that result. The same op is passed each time, although its copy
// still shows 100,00 left.
TEST_F(BankSurplusTest, AppliedToInvoicesOfTheSameBuyerUntilNothingIsLeft)
{
    const TStoredBankOperation op = IncomeWithSurplus();
    EXPECT_EQ(op.Remaining(), M("100"));
    const int small = Sale(QDate(2025, 3, 5), "60");
    // Issued after the operation's day on purpose, so that the two payments must get different
    // dates.
    const int large = Sale(QDate(2025, 3, 18), "200");
    const TBankDocument smallDoc = Doc(bdkSale, small);
    const TBankDocument largeDoc = Doc(bdkSale, large);

    QList<int> notified;
    // The callback's text would be added to the message returned to the user. An empty string
    // keeps the expected messages below free of it.
    Settlement->SetOnSalePaymentsChanged([&](int id) {
        notified << id;
        return QString();
    });
    // The invoice of 60,00 is paid in full, so the message reports what is left of the surplus:
    // 100,00 - 60,00 = 40,00.
    EXPECT_EQ(Settlement->ApplySurplus(op, smallDoc, S("jan")),
              S("Nadwyżkę 60,00 PLN zaliczono na: ") + smallDoc.Describe() + S(". Nierozliczona nadwyżka: 40,00 PLN."));
    // The second call finds 40,00 left, not the 100,00 held in op, so the amount comes from the
    // store. The invoice still lacks 200,00 - 40,00 = 160,00.
    EXPECT_EQ(Settlement->ApplySurplus(op, largeDoc, S("jan")),
              S("Nadwyżkę 40,00 PLN zaliczono na: ") + largeDoc.Describe()
                  + S(". Faktura zapłacona częściowo (pozostało 160,00 PLN)."));
    EXPECT_EQ(notified, (QList<int>{small, large}));
    EXPECT_EQ(BankPayments(small), QStringList{S("60,00")});
    EXPECT_EQ(BankPayments(large), QStringList{S("40,00")});

    // The later of the operation's day and the invoice's issue day.
    QList<QDate> days;
    // Payments made at issue are skipped, and the description's prefix picks out those that came
    // from a surplus.
    for (const int id : {small, large})
        for (const TInvoiceReceivedPayment& p : Invoices->GetPayments(id))
            if (!p.AtIssue && p.Description.startsWith(S("Wyciąg bankowy - nadwyżka")))
                days << p.PaymentDate;
    // The invoice of 5 March takes the operation's day, 15 March. The one of 18 March takes its
    // own issue day, as a payment may not precede its invoice.
    EXPECT_EQ(days, (QList<QDate>{QDate(2025, 3, 15), QDate(2025, 3, 18)}));

    const TStoredBankOperation after = Reload(op.Id);
    EXPECT_EQ(after.Remaining(), Money());
    // The text counts only the two invoices settled at first. The later ones appear inside the
    // brackets, with their parts of the original 100,00.
    EXPECT_EQ(after.DocumentText,
              Format(S("2 faktury sprzedaży (identyfikator zbiorczy KSeF %s), nadwyżka 100,00 PLN (na %s 60,00; na %s "
                       "40,00): %s, %s"),
                     S(kCollective), Number(small), Number(large), Number(First), Number(Second)));
    const TBankOperationLinks links = Store->Links(op.Id);
    // Two links from the settlement and two from the surplus. The assertion stops the test here,
    // because the next lines index into the list.
    ASSERT_EQ(links.size(), 4);
    EXPECT_EQ(links[2].Surplus, bskInvoice);
    EXPECT_EQ(links[2].SettledBy, S("jan"));
    // The link keeps the id of the payment it made, whereas a surplus closed without an invoice
    // stores 0 there.
    EXPECT_NE(links[2].PaymentId, 0);

    // op still claims 100,00 left, so this refusal has to come from the stored links.
    EXPECT_EQ(Raised<EBankStatementRepositoryError>(
                  [&] { Settlement->ApplySurplus(op, Doc(bdkSale, Sale(QDate(2025, 3, 6), "10")), S("jan")); }),
              S("Operacja nie ma nierozliczonej nadwyżki."));
}

// Each case breaks one rule and expects its own message. The first two also carry a document that
// is refused for op further down, which pins the order: the operation is judged before the
// document.
TEST_F(BankSurplusTest, ApplyRefusesWhatDoesNotFit)
{
    const TStoredBankOperation op = IncomeWithSurplus();
    const TBankDocument purchase = Doc(bdkPurchase, Purchase("FZ/9"));
    TBankDocument euro = Doc(bdkSale, Sale(QDate(2025, 3, 5), "60"));
    // Currency and outstanding amount are changed in memory only. The refusals therefore rest on
    // the document as passed.
    euro.CurrencyCode = S("EUR");
    TBankDocument nothingDue = Doc(bdkSale, Sale(QDate(2025, 3, 5), "60"));
    nothingDue.Outstanding = Money();
    const TBankDocument other = Doc(bdkSale, Sale(QDate(2025, 3, 5), "60", "7740001454", "Inna firma"));
    const TStoredBankOperation single = Operation("100");
    // Settled with one invoice, so it has no collective id and no surplus to speak of.
    Settlement->Settle(single, Doc(bdkSale, Sale(QDate(2025, 3, 1), "600")), S("jan"));
    TStoredBankOperation missing = op;
    missing.Id = 999;

    struct TCase {
        TStoredBankOperation Operation;
        TBankDocument Document;
        QString Message;
    } const cases[] = {
        {missing, purchase, S("Operacja o identyfikatorze 999 nie istnieje w tej firmie.")},
        {single, other,
         S("Nadwyżkę rozlicza się tylko dla operacji rozliczonej zbiorczo (identyfikator zbiorczy KSeF).")},
        {op, purchase,
         purchase.Describe()
             + S(" nie pasuje do nadwyżki - nadwyżkę wpływu zalicza się na fakturę sprzedaży, wydatku - na fakturę "
                 "zakupu.")},
        {op, euro, Format(S("Waluta wyciągu (PLN) inna niż waluta faktury %s (EUR)."), euro.Number)},
        {op, nothingDue, Format(S("Faktura %s nie ma należności do zapłaty."), nothingDue.Number)},
        {op, other, S("Nadwyżkę można zaliczyć tylko na fakturę tego samego kontrahenta (Hurtownia Elektronika Sp. z "
                      "o.o.).")},
    };
    // Counted after all the setup payments, so a difference could come only from the refused
    // calls.
    const int rows = PaymentRows();
    for (const TCase& c : cases)
        EXPECT_EQ(Raised<EBankStatementRepositoryError>(
                      [&] { Settlement->ApplySurplus(c.Operation, c.Document, S("jan")); }),
                  c.Message);
    EXPECT_EQ(PaymentRows(), rows);
    EXPECT_EQ(Reload(op.Id).Remaining(), M("100"));
}

// Works on an operation and links built in memory; nothing is stored. With 500,00 and 420,00 paid
// from 1 000,00 the surplus is 80,00, and the links marked with a surplus kind say how it was
// used.
TEST_F(BankSurplusTest, TheTextListsAppliedPartsAndWhatIsLeft)
{
    TStoredBankOperation op;
    op.Operation.Amount = M("1000");
    op.CollectiveId = S("ID-1");
    TBankOperationLink a;
    a.DocumentId = 901; // no longer stored: its text stands for the number
    // The spaces must not reach the text, which shows the trimmed FV/1.
    a.DocumentText = S(" FV/1 ");
    a.Amount = M("500");
    TBankOperationLink b = a;
    b.DocumentId = 902;
    b.DocumentText = S("FV/2");
    b.Amount = M("420");
    TBankOperationLink applied;
    applied.DocumentId = 903;
    applied.DocumentText = S("FV/3");
    applied.Amount = M("50");
    // The mark moves this link out of the invoice count and into the brackets. The surplus stays
    // 80,00, with 80,00 - 50,00 = 30,00 still open.
    applied.Surplus = bskInvoice;
    EXPECT_EQ(Settlement->CollectiveText(op, {a, b, applied}),
              S("2 faktury sprzedaży (identyfikator zbiorczy KSeF ID-1), nadwyżka 80,00 PLN (na FV/3 50,00; "
                "nierozliczone 30,00): FV/1, FV/2"));
    EXPECT_EQ(Settlement->CollectiveText(op, {a, b}),
              S("2 faktury sprzedaży (identyfikator zbiorczy KSeF ID-1), nadwyżka 80,00 PLN nierozliczona: FV/1, FV/2"));
    // A refund has no document, so it is shown by its kind. 50,00 + 30,00 uses up the 80,00, and
    // the part about an open rest disappears.
    TBankOperationLink refund;
    refund.Amount = M("30");
    refund.Surplus = bskRefund;
    EXPECT_EQ(Settlement->CollectiveText(op, {a, b, applied, refund}),
              S("2 faktury sprzedaży (identyfikator zbiorczy KSeF ID-1), nadwyżka 80,00 PLN (na FV/3 50,00; zwrot do "
                "kontrahenta 30,00): FV/1, FV/2"));
    // 920,00 equals the sum of both links, so no surplus is mentioned. The sign alone turns the
    // same links into purchase invoices.
    op.Operation.Amount = M("-920");
    op.CurrencyCode = S("eur");
    EXPECT_EQ(Settlement->CollectiveText(op, {a, b}),
              S("2 faktury zakupu (identyfikator zbiorczy KSeF ID-1): FV/1, FV/2"));
}

// Closing as interest only records the decision: the message tells the user which entry to make,
// income for a receipt and cost for an expense, and both payment tables keep their row counts.
TEST_F(BankSurplusTest, ClosedAsInterestNamesTheRecordToMakeAndMakesNone)
{
    const TStoredBankOperation income = IncomeWithSurplus();
    const TStoredBankOperation expense = ExpenseWithSurplus();
    const int sales = PaymentRows();
    const int purchases = PurchasePaymentRows();
    // The note is trimmed and follows the kind after a colon. With an empty note, as in the next
    // call, the colon is left out too.
    EXPECT_EQ(Settlement->CloseSurplus(income, bskOther, S("  odsetki za zwłokę "), S("jan")),
              S("Nadwyżka 100,00 PLN rozliczona: Odsetki / inne: odsetki za zwłokę. Ujmij przychód w programie (np. "
                "odsetki za opóźnienie - zapis w KPiR); rozliczenie nadwyżki nie tworzy zapisu."));
    EXPECT_EQ(Settlement->CloseSurplus(expense, bskOther, {}, S("jan")),
              S("Nadwyżka 70,00 PLN rozliczona: Odsetki / inne. Ujmij koszt w programie (np. zapłacone odsetki - zapis "
                "w KPiR); rozliczenie nadwyżki nie tworzy zapisu."));
    EXPECT_EQ(PaymentRows(), sales);
    EXPECT_EQ(PurchasePaymentRows(), purchases);
    const TBankOperationLinks links = Store->Links(expense.Id);
    ASSERT_EQ(links.size(), 2);
    // The link has no invoice, yet it takes the purchase kind from the operation's direction.
    EXPECT_EQ(links[1].Kind, bdkPurchase);
    EXPECT_EQ(links[1].PaymentId, 0);
    // A surplus closed without an invoice is dated by the clock, not by the operation's day.
    EXPECT_EQ(links[1].SurplusDate, QDate(2025, 3, 20));
    EXPECT_EQ(Reload(expense.Id).Remaining(), Money());
    EXPECT_EQ(Raised<EBankStatementRepositoryError>(
                  [&] { Settlement->CloseSurplus(expense, bskRefund, {}, S("jan")); }),
              S("Operacja nie ma nierozliczonej nadwyżki."));
}

// The operation does not exist, so getting the message about the kind proves that the kind is
// checked first. With a permitted kind the same operation gives the error about its id.
TEST_F(BankSurplusTest, CloseRefusesAnInvoiceKindBeforeReading)
{
    TStoredBankOperation missing;
    missing.Id = 999;
    const QString message = S("Bez dokumentu rozlicza się nadwyżkę jako zwrot albo odsetki / inne - zaliczenie na "
                              "fakturę wymaga faktury.");
    for (const TBankSurplusKind kind : {bskInvoice, bskNone})
        EXPECT_EQ(Raised<EBankStatementRepositoryError>(
                      [&] { Settlement->CloseSurplus(missing, kind, {}, S("jan")); }),
                  message);
    EXPECT_EQ(Raised<EBankStatementRepositoryError>(
                  [&] { Settlement->CloseSurplus(missing, bskRefund, {}, S("jan")); }),
              S("Operacja o identyfikatorze 999 nie istnieje w tej firmie."));
}

TEST_F(BankSurplusTest, UndoTakesBackEverySurplusSettlement)
{
    const TStoredBankOperation op = IncomeWithSurplus();
    const QString before = op.DocumentText;
    // An open surplus alone is nothing to undo; at least one settlement of it must exist.
    EXPECT_EQ(Raised<EBankStatementRepositoryError>([&] { Settlement->UndoSurplus(op); }),
              S("Operacja nie ma rozliczenia nadwyżki do cofnięcia."));
    const int later = Sale(QDate(2025, 3, 5), "60");
    Settlement->ApplySurplus(op, Doc(bdkSale, later), S("jan"));
    EXPECT_EQ(Settlement->CloseSurplus(op, bskRefund, {}, S("jan")),
              S("Nadwyżka 40,00 PLN rozliczona: Zwrot do kontrahenta."));
    const int rows = PaymentRows();

    QList<int> notified;
    // Set only now, so the list holds what the undo reports and not what ApplySurplus did.
    Settlement->SetOnSalePaymentsChanged([&](int id) {
        notified << id;
        return S("Przeliczono.");
    });
    // Two settlements are taken back, 60,00 on the invoice and 40,00 as a refund, which restores
    // 100,00. The callback's text ends the message.
    EXPECT_EQ(Settlement->UndoSurplus(op),
              S("Cofnięto rozliczenie nadwyżki (2) - nierozliczona nadwyżka 100,00 PLN. Przeliczono."));
    // The refund touched no invoice and made no payment, so there is one notification and one
    // payment row fewer.
    EXPECT_EQ(notified, QList<int>{later});
    EXPECT_EQ(PaymentRows(), rows - 1);
    EXPECT_TRUE(BankPayments(later).isEmpty());
    EXPECT_EQ(Store->Links(op.Id).size(), 2);
    const TStoredBankOperation after = Reload(op.Id);
    EXPECT_EQ(after.Remaining(), M("100"));
    // Only the surplus is reopened. The collective settlement, its two links and its text stay as
    // they were.
    EXPECT_EQ(after.State, bosSettled);
    EXPECT_EQ(after.DocumentText, before);
}

TEST_F(BankSurplusTest, InvoicesForASurplusAreThoseOfTheSameParty)
{
    // The first invoice's buyer has no tax id: names decide, letter case ignored.
    const int paid = Sale(QDate(2025, 3, 1), "400", "", "Hurtownia ABC");
    const TStoredBankOperation op = Operation("500");
    Settlement->SettleCollective(op, {Doc(bdkSale, paid)}, Collective({0}), S("jan"));
    const int sameLater = Sale(QDate(2025, 3, 9), "50", "", "hurtownia abc");
    // Same name but with a tax id, so it is left out; the next two fail on the name and on being a
    // purchase.
    Sale(QDate(2025, 3, 9), "50", "5260250995", "Hurtownia ABC");
    Sale(QDate(2025, 3, 9), "50", "", "Inna firma");
    // Stored last but issued earlier than the other match. It must come first, and the leading
    // space must not matter.
    const int sameEarlier = Sale(QDate(2025, 3, 3), "50", "", " HURTOWNIA ABC");
    Purchase("FZ/1", 0, "");

    const TBankDocuments documents = Settlement->Documents();
    QList<int> ids;
    // The result holds positions in the list passed in, so they have to be read from that same
    // list.
    for (const int index : Settlement->SurplusDocuments(Reload(op.Id), documents))
        ids << documents.at(index).Id;
    EXPECT_EQ(ids, (QList<int>{sameEarlier, sameLater}));

    // Nothing for an operation without a surplus, open, or settled with one invoice.
    EXPECT_TRUE(Settlement->SurplusDocuments(Operation("300"), documents).isEmpty());
    Settlement->CloseSurplus(op, bskRefund, {}, S("jan"));
    EXPECT_TRUE(Settlement->SurplusDocuments(Reload(op.Id), documents).isEmpty());
}

// The surplus of 100,00 loses 30,00 on 15 March and its last 70,00 on 20 March. Each query counts
// only the settlements dated up to its day.
TEST_F(BankSurplusTest, SurplusesAsOfADay)
{
    const TStoredBankOperation op = IncomeWithSurplus();
    const int later = Sale(QDate(2025, 3, 5), "30");
    Settlement->ApplySurplus(op, Doc(bdkSale, later), S("jan")); // dated 2025-03-15
    Settlement->CloseSurplus(op, bskRefund, {}, S("jan"));       // dated 2025-03-20, the clock's day

    const TBankSurpluses onTheDay = Settlement->Surpluses(QDate(2025, 3, 15));
    ASSERT_EQ(onTheDay.size(), 1);
    const TBankSurplus& s = onTheDay.first();
    EXPECT_TRUE(s.Receivable);
    EXPECT_EQ(s.SourceId, op.Id);
    EXPECT_EQ(s.Date, QDate(2025, 3, 15));
    EXPECT_EQ(s.Counterparty, S("Hurtownia Elektronika Sp. z o.o."));
    EXPECT_EQ(s.TaxId, S("5260250995"));
    EXPECT_EQ(s.Amount, M("70"));
    EXPECT_EQ(s.CurrencyCode, S("PLN"));
    // Names the two invoices of the collective settlement, not the one that later took part of the
    // surplus.
    EXPECT_EQ(s.Description, Format(S("Nadpłata z wyciągu 2025-03-15 (identyfikator zbiorczy KSeF %s): %s, %s"),
                                    S(kCollective), Number(First), Number(Second)));
    EXPECT_EQ(Settlement->Surpluses(QDate(2025, 3, 19)).size(), 1);
    // A settlement counts from its own day on, so the refund empties the list on the 20th while
    // the 19th still shows it. An invalid date gives an empty list.
    EXPECT_TRUE(Settlement->Surpluses(QDate(2025, 3, 20)).isEmpty());
    EXPECT_TRUE(Settlement->Surpluses(QDate()).isEmpty());
    // Booked after the day: not yet there.
    EXPECT_TRUE(Settlement->Surpluses(QDate(2025, 3, 14)).isEmpty());

    // A settlement without a contractor repository lists them too.
    TBankStatementSettlement plain(Store.get(), Invoices.get(), Purchases.get());
    EXPECT_EQ(plain.Surpluses(QDate(2025, 3, 16)).first().Amount, M("70"));
}

TEST_F(BankSurplusTest, AFailingLinkLeavesNoPayment)
{
    const TStoredBankOperation op = IncomeWithSurplus();
    const TBankDocument later = Doc(bdkSale, Sale(QDate(2025, 3, 5), "60"));
    const TStoredBankOperation expense = ExpenseWithSurplus();
    const TBankDocument bought = Doc(bdkPurchase, Purchase("FZ/2"));
    // Created after the setup, whose settlements insert into this table themselves. From here on,
    // any new link fails.
    Conn().ExecDirect(S("CREATE TRIGGER blokada BEFORE INSERT ON wyciag_operacja_dokument BEGIN "
                        "SELECT RAISE(ABORT, 'Zablokowane w teście'); END"));
    const int sales = PaymentRows();
    const int purchases = PurchasePaymentRows();
    // The wording of the error is left open; it only has to differ from "(nic)". Income and
    // expense are both tried because their payments live in different tables.
    EXPECT_NE(Raised<Exception>([&] { Settlement->ApplySurplus(op, later, S("jan")); }), S("(nic)"));
    EXPECT_NE(Raised<Exception>([&] { Settlement->ApplySurplus(expense, bought, S("jan")); }), S("(nic)"));
    // A payment without its link could not be traced back to the surplus, so a failing link must
    // leave neither the payment nor an open transaction.
    EXPECT_EQ(PaymentRows(), sales);
    EXPECT_EQ(PurchasePaymentRows(), purchases);
    EXPECT_FALSE(Conn().InTransaction());
    EXPECT_EQ(Reload(op.Id).Remaining(), M("100"));
}

} // namespace
} // namespace vendaro::test
