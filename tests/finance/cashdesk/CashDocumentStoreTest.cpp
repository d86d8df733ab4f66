/*
 * Runs cash documents through the store against a real database and checks both the object handed
 * back and the rows left in the tables. Helpers create invoices in a chosen state, then build a
 * document that settles them, and the tests save, change or delete it. A save has to keep the
 * document, its number counter, its settlements and the invoice payments in step, so refused saves
 * are followed by row counts that show nothing remained. The tests depend on dates and cash: the
 * desk starts empty on 10 March, so a payment needs an earlier or same-day receipt to cover it.
 */
#include "CashDeskTestSupport.h"

#include "purchases/invoices/Purchase.h"
#include "purchases/invoices/PurchaseRepository.h"
#include "sales/invoices/Invoice.h"
#include "sales/invoices/InvoiceRepository.h"

namespace vendaro::test {

namespace {

class CashDocumentTest : public CashDbTest {
protected:
    void SetUp() override
    {
        CashDbTest::SetUp();
        Store().Invoices().EnsureDefaultSeries();
        // Later tests change this copy of the desk, and Doc builds its documents from it, so
        // numbering changes reach documents made afterwards.
        FDesk = SavedDesk();
    }

    // A sales invoice of 246,00 (2 x 100 net at 23 %), issued unless asked otherwise.
    int Sale(bool issue = true)
    {
        TInvoice inv = NewInvoice(FCompanyId, ikVat, QDate(2025, 3, 5));
        inv.SaleDate = inv.IssueDate;
        inv.SetParty(ipkBuyer, Buyer());
        inv.Lines.append(SaleLine(1, "Usługa serwisowa", 2, 100));
        inv.PaymentForm = pfCash;
        Store().Invoices().Save(inv, S("anna"));
        if (issue)
            Store().Invoices().Issue(inv.Id, S("anna"));
        return inv.Id;
    }
    // A sale with only `left` still to pay.
    int SaleLeft(const char* left)
    {
        const int id = Sale();
        TInvoiceReceivedPayment p;
        p.InvoiceId = id;
        p.PaymentDate = QDate(2025, 3, 6);
        // The amount already paid is the total less what should stay open: "80" registers 166,00,
        // "0" the full 246,00, and "-30" registers 276,00, which overpays the invoice.
        p.Amount = M("246") - M(left);
        p.Form = pfTransfer;
        Store().Invoices().RegisterPayment(p, S("anna"));
        return id;
    }
    int Purchase(const char* number, bool rejected = false)
    {
        TPurchaseInvoice inv = NewPurchaseInvoice(FCompanyId, QDate(2025, 3, 4));
        inv.Number = S(number);
        inv.SupplierName = S("Dostawca Sp. z o.o.");
        inv.SupplierTaxId = S("5260250995");
        inv.Amounts = {NewPurchaseAmount(S("23"), M("100"), M("23"), false)};
        // One amount row of 100 net and 23 tax, so 123,00 is the most that a cash payment can
        // settle.
        if (rejected)
            inv.State = pstToCheck;
        // The rejection needs the id that the save puts into the invoice, so it comes second.
        Store().Purchases().Save(inv, S("anna"));
        if (rejected)
            Store().Purchases().SetRejected(inv.Id, true, S("błędna"), S("anna"));
        return inv.Id;
    }
    int Contractor(const char* name)
    {
        Conn().ExecDirect(S("INSERT INTO kontrahent (nazwa_skrocona, nazwa, identyfikator_podatkowy, id_firma) VALUES "
                            "('%1', '%1', '', %2)")
                              .arg(S(name))
                              .arg(FCompanyId));
        // The newest id is that of the row just inserted, as nothing else adds contractors between
        // the two statements.
        return Text(Conn(), S("SELECT MAX(id) FROM kontrahent")).toInt();
    }

    // Builds a document without saving it. The default category needs no invoice, which suits
    // tests about numbers and balances.
    TCashDocument Doc(TCashDocumentKind kind, const QDate& day, const char* amount,
                      TCashCategory category = ccOwnTransfer)
    {
        TCashDocument d = TCashDocument::New(FDesk, kind, day);
        d.Amount = M(amount);
        d.Category = category;
        d.ContractorName = S("Jan Kowalski");
        return d;
    }
    // The store writes the id, version and number into the document it saves, so the returned copy
    // can be used for later deletes and version checks.
    TCashDocument Saved(TCashDocumentKind kind, const QDate& day, const char* amount)
    {
        TCashDocument d = Doc(kind, day, amount);
        Store().SaveDocument(d, S("jkowalski"));
        return d;
    }
    // Makes one settlement covering the whole document and picks the category from the invoice
    // kind. The "?" shows where the number comes from: a successful save replaces it with the
    // invoice's real number, while a missing invoice is reported with it.
    TCashDocument Settling(TCashDocumentKind kind, int invoiceId, const char* amount,
                           TCashSettlementKind settles = cskSale)
    {
        TCashDocument d = Doc(kind, QDate(2025, 3, 12), amount, settles == cskSale ? ccReceivable : ccPayable);
        d.Settlements.append(TCashSettlement::New(settles, invoiceId, S("?"), M(amount)));
        return d;
    }
    // Counts the rows of the whole table, whatever their company, so rows made by earlier steps of
    // a test are included.
    int Count(const char* table) { return Text(Conn(), S("SELECT COUNT(*) FROM ") + S(table)).toInt(); }

    TCashDesk FDesk;
};

} // namespace

// Follows one yearly key through saves and deletes. Receipts and payments count separately, so the
// first KW gets 1 although two KP exist.
TEST_F(CashDocumentTest, NumbersPerKindAndKey)
{
    const TCashDocument kp1 = Saved(cdkReceipt, QDate(2025, 3, 11), "100");
    EXPECT_EQ(kp1.SequenceNo, 1);
    EXPECT_EQ(kp1.Number, S("KP/KG/1/2025"));
    // The yearly key is the year times 100 with no month added: 2025 gives 202500.
    EXPECT_EQ(kp1.NumberingKey, 202500);
    EXPECT_EQ(kp1.Version, 1);
    EXPECT_EQ(kp1.DeskSymbol, S("KG"));
    EXPECT_EQ(Saved(cdkReceipt, QDate(2025, 3, 12), "10").SequenceNo, 2);
    EXPECT_EQ(Saved(cdkPayment, QDate(2025, 3, 12), "10").Number, S("KW/KG/1/2025"));

    // The last number of a key comes back; an earlier one leaves a gap.
    const TCashDocument kp3 = Saved(cdkReceipt, QDate(2025, 3, 13), "5");
    EXPECT_EQ(kp3.SequenceNo, 3);
    Store().DeleteDocument(kp3.Id, kp3.Version);
    EXPECT_EQ(Saved(cdkReceipt, QDate(2025, 3, 13), "5").SequenceNo, 3);
    Store().DeleteDocument(kp1.Id, 0); // version 0: no version check
    // Removing number 1 leaves the counter at 3, so the next receipt gets 4 and the gap stays.
    EXPECT_EQ(Saved(cdkReceipt, QDate(2025, 3, 14), "5").SequenceNo, 4);

    // A counter removed by hand is rebuilt from the highest stored number.
    Conn().ExecDirect(S("DELETE FROM kasa_licznik"));
    // The receipts left are 2, 3 and 4, so the rebuilt counter continues with 5.
    EXPECT_EQ(Saved(cdkReceipt, QDate(2025, 3, 14), "5").SequenceNo, 5);
    // The rebuild looks at each kind by itself: the only payment stored has number 1, so this one
    // gets 2 and not 6.
    EXPECT_EQ(Saved(cdkPayment, QDate(2025, 3, 14), "1").SequenceNo, 2);
}

// The inserted row has number 2 while the counter still says 1, so the next save picks 2 as well
// and meets the stored row. The clash has its own exception type, which lets a caller tell it from
// a refusal that saving again would not cure.
TEST_F(CashDocumentTest, ANumberTakenMeanwhileIsAConflictToSaveAgain)
{
    Saved(cdkReceipt, QDate(2025, 3, 11), "10");
    // Another station's KP 2 whose counter step this connection did not see.
    InsertDocument(FDesk, cdkReceipt, QDate(2025, 3, 11), "10", 2);
    TCashDocument kp = Doc(cdkReceipt, QDate(2025, 3, 12), "10");
    EXPECT_EQ(Raised<ECashDeskConflict>([&] { Store().SaveDocument(kp, S("jkowalski")); }),
              S("Ten numer dowodu kasowego nadał w tej chwili inny użytkownik - zapisz ponownie."));
    EXPECT_FALSE(Conn().InTransaction());
    // The counter step is rolled back with the document, so the failed attempt uses up no number.
    EXPECT_EQ(Text(Conn(), S("SELECT ostatni_numer FROM kasa_licznik")), S("1"));
    // The id stays 0, so the object still counts as new when the user saves it again.
    EXPECT_EQ(kp.Id, 0);
}

TEST_F(CashDocumentTest, MonthlyKeys)
{
    // Monthly numbering needs {MM} in both patterns; without it, number 1 of March and number 1 of
    // April would read the same.
    FDesk.NumberingPeriod = cnpMonth;
    FDesk.ReceiptPattern = S("KP/{NR}/{MM}/{RRRR}");
    FDesk.PaymentPattern = S("KW/{NR}/{MM}/{RRRR}");
    Store().SaveDesk(FDesk, S("jkowalski"));
    Saved(cdkReceipt, QDate(2025, 4, 2), "10");
    Saved(cdkReceipt, QDate(2025, 3, 11), "10");
    // The April receipt saved first does not count here: March has its own counter, and this is
    // its second receipt.
    TCashDocument moving = Saved(cdkReceipt, QDate(2025, 3, 12), "10");
    EXPECT_EQ(moving.Number, S("KP/2/03/2025"));
    // Within March it keeps its number.
    moving.Date = QDate(2025, 3, 20);
    Store().SaveDocument(moving, S("jkowalski"));
    EXPECT_EQ(moving.Number, S("KP/2/03/2025"));
    // To April: the next April number, and March's last number is free again.
    moving.Date = QDate(2025, 4, 3);
    Store().SaveDocument(moving, S("jkowalski"));
    // April already holds number 1, so the moved document becomes 2 under key 202504. The equal
    // number in March is a coincidence of this data.
    EXPECT_EQ(moving.Number, S("KP/2/04/2025"));
    EXPECT_EQ(moving.NumberingKey, 202504);
    EXPECT_EQ(Saved(cdkReceipt, QDate(2025, 3, 25), "10").Number, S("KP/2/03/2025"));
}

// The invoice has 80,00 open and one transfer of 166,00 registered, so a count of one payment row
// means that the store has added nothing.
TEST_F(CashDocumentTest, SettlementWritesThePaymentInTheSameTransaction)
{
    const int invoice = SaleLeft("80");
    const QString invoiceNumber = Store().Invoices().Load(invoice).Number;

    TCashDocument tooMuch = Settling(cdkReceipt, invoice, "100");
    EXPECT_EQ(Raised<ECashDeskError>([&] { Store().SaveDocument(tooMuch, S("jkowalski")); }),
              S("Kwota rozliczenia faktury ") + invoiceNumber
                  + S(" (100,00 PLN) jest większa niż pozostało do zapłaty (80,00 PLN)."));
    EXPECT_EQ(tooMuch.Id, 0);
    EXPECT_EQ(Count("kasa_dokument"), 0);
    EXPECT_EQ(Count("kasa_dokument_rozliczenie"), 0);
    EXPECT_EQ(Count("faktura_wplata"), 1);
    // No document was saved before, so an empty counter table shows that even the creation of the
    // counter row was undone.
    EXPECT_EQ(Count("kasa_licznik"), 0);
    EXPECT_FALSE(Conn().InTransaction());

    TCashDocument kp = Settling(cdkReceipt, invoice, "80");
    EXPECT_EQ(Store().SaveDocument(kp, S("jkowalski")), QString()); // no hook, no note
    ASSERT_EQ(kp.Settlements.size(), 1);
    EXPECT_EQ(kp.Settlements[0].InvoiceNumber, invoiceNumber);
    EXPECT_GT(kp.Settlements[0].PaymentId, 0);
    const TInvoiceReceivedPayments payments = Store().Invoices().GetPayments(invoice);
    // The first payment is the earlier transfer and the second is the one made by the cash
    // document. The settlement's PaymentId ties the two records together.
    ASSERT_EQ(payments.size(), 2);
    EXPECT_EQ(payments[1].Id, kp.Settlements[0].PaymentId);
    EXPECT_EQ(payments[1].Amount, M("80"));
    EXPECT_EQ(payments[1].Form, pfCash);
    EXPECT_EQ(payments[1].Description, S("Kasa: KP KP/KG/1/2025"));
    EXPECT_EQ(payments[1].PaymentDate, QDate(2025, 3, 12));

    // Saved again unchanged: its own 80,00 is taken back first.
    const int firstPayment = kp.Settlements[0].PaymentId;
    // Without taking back its own payment, the store would see 246,00 paid and nothing open, and
    // would refuse the unchanged 80,00.
    Store().SaveDocument(kp, S("jkowalski"));
    EXPECT_EQ(kp.Version, 2);
    // The payment is replaced rather than updated, so a PaymentId kept from before a save must not
    // be used afterwards.
    EXPECT_NE(kp.Settlements[0].PaymentId, firstPayment);
    EXPECT_EQ(Count("faktura_wplata"), 2);
    EXPECT_EQ(Store().Invoices().PaidAmount(invoice), M("246"));

    // Deleting the document removes its payment.
    Store().DeleteDocument(kp.Id, kp.Version);
    // Only the transfer is left; payments that did not come from the cash desk survive the
    // deletion.
    EXPECT_EQ(Count("faktura_wplata"), 1);
    EXPECT_EQ(Count("kasa_dokument_rozliczenie"), 0);
}

TEST_F(CashDocumentTest, RefundOfASaleIsANegativePaymentUpToTheOverpaidPart)
{
    const int invoice = SaleLeft("-30"); // 276,00 paid of 246,00
    // Puts cash in the desk first, so the refund is judged by the overpaid amount and not by a
    // negative desk balance.
    Saved(cdkReceipt, QDate(2025, 3, 11), "100");
    // One grosz over the limit: 276,00 paid less 246,00 due leaves 30,00 to return.
    TCashDocument kw = Settling(cdkPayment, invoice, "30.01");
    const QString number = Store().Invoices().Load(invoice).Number;
    EXPECT_EQ(Raised<ECashDeskError>([&] { Store().SaveDocument(kw, S("jkowalski")); }),
              S("Kwota rozliczenia faktury ") + number + S(" (30,01 PLN) jest większa niż kwota do zwrotu (30,00 PLN)."));
    kw = Settling(cdkPayment, invoice, "30");
    Store().SaveDocument(kw, S("jkowalski"));
    // Paying out on a sale is stored with a minus sign, so the paid total comes back to 276,00 -
    // 30,00 = 246,00.
    EXPECT_EQ(Store().Invoices().GetPayments(invoice).last().Amount, M("-30"));
    EXPECT_EQ(Store().Invoices().PaidAmount(invoice), M("246"));
}

// Each case breaks one rule for settling an invoice and names the message expected. The document
// table is counted after each refusal, the payment and settlement tables once at the end.
TEST_F(CashDocumentTest, RefusedSettlementsWriteNothing)
{
    const int draft = Sale(false);
    const int eur = Sale();
    // The currency is changed directly in the table after issuing, so that the invoice differs
    // from a valid one in nothing else.
    Conn().ExecDirect(S("UPDATE faktura SET waluta = 'EUR' WHERE id = ") + QString::number(eur));
    const int theirs = Sale();
    const int buyer = Contractor("Inny");
    const int ours = Contractor("Nasz");
    Conn().ExecDirect(S("UPDATE faktura SET id_kontrahent = %1 WHERE id = %2").arg(buyer).arg(theirs));
    const int rejected = Purchase("FZ/1", true);
    const auto number = [&](int id) { return Store().Invoices().Load(id).Number; };
    struct TCase {
        TCashDocument Document;
        QString Message;
    };
    TCashDocument other = Settling(cdkReceipt, theirs, "10");
    // The invoice belongs to one contractor and the document names the other; both must be set for
    // the two to disagree.
    other.ContractorId = ours;
    std::vector<TCase> cases{
        {Settling(cdkReceipt, draft, "10"),
         S("Faktura ") + number(draft)
             + S(" nie jest wystawiona - dowodem kasowym można rozliczyć tylko fakturę wystawioną.")},
        {Settling(cdkPayment, rejected, "10", cskPurchase),
         S("Faktura zakupu FZ/1 jest odrzucona - nie można jej rozliczyć.")},
        {Settling(cdkReceipt, eur, "10"), S("Faktura ") + number(eur) + S(" jest w walucie EUR, a kasa w PLN.")},
        {other, S("Faktura ") + number(theirs) + S(" dotyczy innego kontrahenta niż dowód kasowy.")},
        {Settling(cdkReceipt, 999999, "10"), S("Faktura sprzedaży ? nie istnieje w tej firmie.")},
    };
    Saved(cdkReceipt, QDate(2025, 3, 11), "100"); // cash for the KW
    const int documents = Count("kasa_dokument");
    for (TCase& c : cases) {
        EXPECT_EQ(Raised<ECashDeskError>([&] { Store().SaveDocument(c.Document, S("jkowalski")); }), c.Message);
        EXPECT_EQ(Count("kasa_dokument"), documents) << c.Message.toStdString();
    }
    // None of these sales was made through SaleLeft, so no payment row exists beforehand and zero
    // is the right count.
    EXPECT_EQ(Count("faktura_wplata"), 0);
    EXPECT_EQ(Count("faktura_zakupu_zaplata"), 0);
    EXPECT_EQ(Count("kasa_dokument_rozliczenie"), 0);
}

// The sign is plus when cash moves the way the invoice expects, in for a sale and out for a
// purchase, and minus when it goes back.
TEST_F(CashDocumentTest, PurchasePaymentsAndTheirSign)
{
    EXPECT_EQ(CashSettlementSign(cdkReceipt, cskSale), 1);
    EXPECT_EQ(CashSettlementSign(cdkPayment, cskPurchase), 1);
    EXPECT_EQ(CashSettlementSign(cdkPayment, cskSale), -1);
    EXPECT_EQ(CashSettlementSign(cdkReceipt, cskPurchase), -1);
    const int purchase = Purchase("FZ/7");
    // The 500,00 covers the 123,00 paid out on the next day.
    Saved(cdkReceipt, QDate(2025, 3, 11), "500");
    TCashDocument kw = Settling(cdkPayment, purchase, "123", cskPurchase);
    Store().SaveDocument(kw, S("jkowalski"));
    const TPurchasePayments payments = Store().Purchases().GetPayments(purchase);
    ASSERT_EQ(payments.size(), 1);
    EXPECT_EQ(payments[0].Amount, M("123"));
    EXPECT_EQ(payments[0].PaymentForm, pfCash);
    EXPECT_EQ(payments[0].Notes, S("Kasa: KW KW/KG/1/2025"));
    EXPECT_EQ(kw.Settlements[0].InvoiceNumber, S("FZ/7"));
    // The purchase is fully paid by now, so even 0,01 is more than the 0,00 left.
    TCashDocument more = Settling(cdkPayment, purchase, "0.01", cskPurchase);
    EXPECT_EQ(Raised<ECashDeskError>([&] { Store().SaveDocument(more, S("jkowalski")); }),
              S("Kwota rozliczenia faktury FZ/7 (0,01 PLN) jest większa niż pozostało do zapłaty (0,00 PLN)."));

    // A purchase removed behind the program's back is passed over when the KW goes.
    Conn().ExecDirect(S("DELETE FROM faktura_zakupu_zaplata"));
    // The amount rows go before the purchase they belong to, as the payments did, so no row refers
    // to a missing purchase on the way.
    Conn().ExecDirect(S("DELETE FROM faktura_zakupu_kwota"));
    Conn().ExecDirect(S("DELETE FROM faktura_zakupu"));
    Store().DeleteDocument(kw.Id, kw.Version);
    EXPECT_EQ(Count("kasa_dokument_rozliczenie"), 0);
}

// The balance is checked at the end of each affected day, not just at the end of all documents.
// Here 15 March would end with 50,00, but 14 March would end with 0 - 50 = -50,00, so the payment
// is refused.
TEST_F(CashDocumentTest, BalanceOfLaterDays)
{
    Saved(cdkReceipt, QDate(2025, 3, 15), "100");
    TCashDocument kw = Doc(cdkPayment, QDate(2025, 3, 14), "50");
    EXPECT_EQ(Raised<ECashDeskError>([&] { Store().SaveDocument(kw, S("jkowalski")); }),
              S("Stan kasy KG - Kasa główna na koniec dnia 14.03.2025 byłby ujemny (-50,00 PLN) - wypłaty przekraczają "
                "gotówkę w kasie."));
    EXPECT_EQ(Count("kasa_dokument"), 1);
    // The one row left is the receipt counter.
    EXPECT_EQ(Count("kasa_licznik"), 1); // the KW counter row went with the rollback
    kw.Date = QDate(2025, 3, 15);
    // On the same day as the receipt the payment passes, as that day ends with 100 - 50 = 50,00.
    // Its number is 1 because the refused attempt kept none.
    Store().SaveDocument(kw, S("jkowalski"));
    EXPECT_EQ(kw.Number, S("KW/KG/1/2025"));
    // Deleting the covering KP would leave the day below zero.
    const TCashDocument kp = Store().GetDocuments(TCashDocumentFilter::Create(FDesk.Id, {}, {}), false).first();
    // Version 0 skips the version check, yet the balance rule still holds: without the receipt the
    // day would end at -50,00.
    EXPECT_TRUE(Raised<ECashDeskError>([&] { Store().DeleteDocument(kp.Id, 0); }).startsWith(S("Stan kasy")));
}

// Covers the two hooks around a sale payment. The check runs inside the transaction and stops the
// save by returning a text; the notification runs after the transaction has ended and its text
// becomes the result of the save.
TEST_F(CashDocumentTest, HooksRunInsideAndAfter)
{
    const int invoice = SaleLeft("80");
    QList<int> changed;
    int checked = 0;
    // Both hooks refer to local variables of this test while the store belongs to the fixture, so
    // the store must not save or delete sale settlements once the test body has returned.
    Store().SetSalePaymentCheck([&](const TInvoiceReceivedPayment& p) {
        ++checked;
        // The check reads through the store's own connection, inside the transaction.
        EXPECT_TRUE(Store().Connection().InTransaction());
        return p.Amount > M("50") ? S("Okres VAT jest zamknięty.") : QString();
    });
    Store().SetOnSalePaymentsChanged([&](int id) {
        changed.append(id);
        EXPECT_FALSE(Store().Connection().InTransaction());
        return S("Przeliczono rejestr VAT.");
    });
    TCashDocument kp = Settling(cdkReceipt, invoice, "60");
    // 60,00 is over the hook's 50,00 limit, so the hook's own text reaches the caller as the error
    // message.
    EXPECT_EQ(Raised<ECashDeskError>([&] { Store().SaveDocument(kp, S("jkowalski")); }),
              S("Okres VAT jest zamknięty."));
    EXPECT_EQ(Count("faktura_wplata"), 1);
    EXPECT_EQ(Count("kasa_dokument"), 0);
    // A save that was rolled back must not announce a changed invoice.
    EXPECT_TRUE(changed.isEmpty());
    kp = Settling(cdkReceipt, invoice, "40");
    EXPECT_EQ(Store().SaveDocument(kp, S("jkowalski")), S("Przeliczono rejestr VAT."));
    EXPECT_EQ(changed, QList<int>{invoice});
    // A failing notification becomes the note.
    Store().SetOnSalePaymentsChanged([&](int) -> QString { throw ECashDeskError(S("Rejestr VAT niedostępny.")); });
    // The transaction is over when the notification runs, so its exception can no longer undo the
    // deletion and is returned as text instead of being thrown.
    EXPECT_EQ(Store().DeleteDocument(kp.Id, kp.Version), S("Rejestr VAT niedostępny."));
    // Two saves and one deletion have gone through the store; the exact number of checks is left
    // open.
    EXPECT_GE(checked, 3);
}

TEST_F(CashDocumentTest, ListsAndClosedDays)
{
    const TCashDocument a = Saved(cdkReceipt, QDate(2025, 3, 11), "100");
    const TCashDocument b = Saved(cdkPayment, QDate(2025, 3, 12), "10");
    // Both ends of the range count: from 12 to 12 March finds the payment of that day and leaves
    // out the receipt of the 11th.
    TCashDocumentFilter filter = TCashDocumentFilter::Create(FDesk.Id, QDate(2025, 3, 12), QDate(2025, 3, 12));
    ASSERT_EQ(Store().GetDocuments(filter, false).size(), 1);
    // Desk 0 and empty dates set no limit, so the kind alone selects the one receipt.
    filter = TCashDocumentFilter::Create(0, {}, {});
    filter.Kinds = CashKindBit(cdkReceipt);
    ASSERT_EQ(Store().GetDocuments(filter, false).size(), 1);
    EXPECT_EQ(Store().GetPeriodDocuments({}, {}).size(), 2);
    TCashDocument other;
    // A second store on the same connection but for the other company: knowing a document's id is
    // not enough to read it.
    TCashDeskRepository theirs(&Conn(), FOtherCompanyId);
    EXPECT_FALSE(theirs.FindDocument(a.Id, other));
    EXPECT_EQ(Raised<ECashDeskError>([&] { theirs.LoadDocument(a.Id); }),
              S("Dowód kasowy o identyfikatorze %1 nie istnieje w tej firmie.").arg(a.Id));

    // Both copies carry version 1. Saving the first raises the stored version to 2, so the second
    // no longer matches and cannot overwrite the new title.
    TCashDocument stale = a;
    TCashDocument fresh = a;
    fresh.Title = S("wpłata");
    Store().SaveDocument(fresh, S("jkowalski"));
    EXPECT_EQ(Raised<ECashDeskConflict>([&] { Store().SaveDocument(stale, S("anowak")); }),
              S("Dowód KP/KG/1/2025 zmienił inny użytkownik - wczytaj go ponownie."));
    EXPECT_EQ(Raised<ECashDeskConflict>([&] { Store().DeleteDocument(a.Id, 1); }),
              S("Dowód KP/KG/1/2025 zmienił inny użytkownik - wczytaj go ponownie."));

    const TCashReport report = Store().NewReport(FDesk.Id, QDate(2025, 3, 31), S("jkowalski"));
    Store().CloseReport(report.Id, S("jkowalski"));
    EXPECT_TRUE(Store().LoadDocument(b.Id).Closed);
    // The last day of the report belongs to the closed range, so 31 March is refused too.
    TCashDocument late = Doc(cdkReceipt, QDate(2025, 3, 31), "1");
    EXPECT_EQ(Raised<ECashDeskError>([&] { Store().SaveDocument(late, S("jkowalski")); }),
              S("Dzień 31.03.2025 jest w zamkniętym raporcie kasowym kasy KG - Kasa główna - dowodów z tego okresu nie "
                "można dodawać, zmieniać ani usuwać."));
    TCashDocument moved = Store().LoadDocument(b.Id);
    moved.Date = QDate(2025, 4, 1);
    // The new day, 1 April, is open, but the day the document leaves is checked as well; moving it
    // out would change the frozen figures.
    EXPECT_TRUE(Raised<ECashDeskError>([&] { Store().SaveDocument(moved, S("jkowalski")); })
                    .startsWith(S("Dzień 12.03.2025 jest w zamkniętym")));
    EXPECT_TRUE(Raised<ECashDeskError>([&] { Store().DeleteDocument(b.Id, 0); }).startsWith(S("Dzień 12.03.2025")));
    Store().ReopenReport(report.Id, S("jkowalski"));
    // The same object that was refused above is saved once the report is open again.
    Store().SaveDocument(late, S("jkowalski"));
    EXPECT_FALSE(late.Closed);

    FDesk.Active = false;
    Store().SaveDesk(FDesk, S("jkowalski"));
    // 2 April lies in no closed report, so the inactive desk is the only ground for this refusal.
    TCashDocument onInactive = Doc(cdkReceipt, QDate(2025, 4, 2), "1");
    EXPECT_EQ(Raised<ECashDeskError>([&] { Store().SaveDocument(onInactive, S("jkowalski")); }),
              S("Kasa KG - Kasa główna jest nieaktywna - nie można dodawać do niej dowodów."));
}

// The sales cover each case of the list: part paid, fully paid, overpaid by 5,00, unpaid, in
// another currency and not issued. A receipt is offered those with money still due, a payment
// those with money to give back.
TEST_F(CashDocumentTest, OpenInvoices)
{
    const int a = SaleLeft("80");
    const int paid = SaleLeft("0");
    const int over = SaleLeft("-5");
    const int b = Sale();
    const int eur = Sale();
    Conn().ExecDirect(S("UPDATE faktura SET waluta = 'EUR' WHERE id = ") + QString::number(eur));
    Sale(false);

    TCashDocument kp = Doc(cdkReceipt, QDate(2025, 3, 12), "100", ccReceivable);
    TCashOpenInvoices open = Store().OpenInvoices(kp);
    // The part-paid and the unpaid invoice remain; the EUR one and the draft are left out although
    // nothing is paid on them.
    ASSERT_EQ(open.size(), 2);
    EXPECT_EQ(open[0].InvoiceId, a);
    EXPECT_EQ(open[0].Available, M("80"));
    EXPECT_EQ(open[0].Total, M("246"));
    EXPECT_EQ(open[0].Paid, M("166"));
    EXPECT_EQ(open[0].PartyName, S("Hurtownia Elektronika Sp. z o.o."));
    EXPECT_EQ(open[1].InvoiceId, b);

    // A refund offers what was overpaid.
    TCashDocument kw = Doc(cdkPayment, QDate(2025, 3, 12), "5", ccReceivable);
    open = Store().OpenInvoices(kw);
    ASSERT_EQ(open.size(), 1);
    EXPECT_EQ(open[0].InvoiceId, over);
    EXPECT_EQ(open[0].Available, M("5"));

    // The document's own payment is not paid for it; what it holds stays offered.
    kp.Settlements.append(TCashSettlement::New(cskSale, a, S("?"), M("80")));
    Store().SaveDocument(kp, S("jkowalski"));
    // The invoice is now fully paid, but the payment of this very document is left out of the sum:
    // 246 - 166 = 80,00 stays available while it is edited.
    open = Store().OpenInvoices(kp);
    ASSERT_EQ(open.size(), 2);
    EXPECT_EQ(open[0].InvoiceId, a);
    EXPECT_EQ(open[0].Paid, M("166"));
    EXPECT_EQ(open[0].Available, M("80"));
    TCashDocument holding = Doc(cdkReceipt, QDate(2025, 3, 12), "1", ccReceivable);
    holding.Settlements.append(TCashSettlement::New(cskSale, paid, S("?"), M("1")));
    open = Store().OpenInvoices(holding);
    // The fully paid invoice is listed because the unsaved document names it, with nothing
    // available. The unpaid one is the second; the part-paid one is gone, since the saved receipt
    // has settled it.
    ASSERT_EQ(open.size(), 2);
    EXPECT_EQ(open[0].InvoiceId, paid);
    EXPECT_EQ(open[0].Available, Money());

    // A category that concerns no invoices gives an empty list.
    EXPECT_TRUE(Store().OpenInvoices(Doc(cdkReceipt, QDate(2025, 3, 12), "1", ccPartner)).isEmpty());
    const int purchase = Purchase("FZ/9");
    TCashDocument payable = Doc(cdkPayment, QDate(2025, 3, 12), "1", ccPayable);
    open = Store().OpenInvoices(payable);
    ASSERT_EQ(open.size(), 1);
    EXPECT_EQ(open[0].InvoiceId, purchase);
    // For a purchase the gross amount is offered: 100 net and 23 tax.
    EXPECT_EQ(open[0].Available, M("123"));
    EXPECT_EQ(open[0].PartyName, S("Dostawca Sp. z o.o."));
}

} // namespace vendaro::test
