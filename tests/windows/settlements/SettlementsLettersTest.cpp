// Demands and interest notes from the receivables list over a real SQLite
// file: the refusals, the request with the customer's invoices and payments
// (tax ids compared by their normalised keys, names by the Polish rule), the
// day of "Na dzień:", and the letter window opened from the row.
#include "finance/debts/DebtLetterRepository.h"
#include "finance/interest/InterestRateRepository.h"
#include "finance/settlements/SettlementSurplus.h"
#include "purchases/invoices/PurchaseRepository.h"
#include "ui/framework/AppModal.h"
#include "windows/sales/InvoiceWindowTestSupport.h"
#include "windows/settlements/SettlementsForm.h"

#include <QLineEdit>
#include <QPushButton>

#include <algorithm>

// Texts in failures as text (found by argument lookup in QString's namespace).
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace vendaro::test {
namespace {

// Gives back the same list for whatever company and date it is asked, so a surplus absent from a
// letter request was left out after this source had answered.
class FixedSurpluses : public ISettlementSurplusSource {
public:
    explicit FixedSurpluses(TSettlementSurpluses list) : FList(std::move(list)) {}
    TSettlementSurpluses GetSurpluses(int, const QDate&) override { return FList; }

private:
    TSettlementSurpluses FList;
};

// The fixture owns the three stores and the form; the form gets plain pointers to them, so they
// must outlive it. Letter requests land in Requests instead of opening a window, which lets a test
// look at them after OpenDebtLetter has returned.
class SettlementsLettersTest : public InvoiceWindowTest {
protected:
    void SetUp() override
    {
        // The base set-up goes first because the lines below already use the connection, the
        // company and its id.
        InvoiceWindowTest::SetUp();
        FCompany.AddressLine1 = S("ul. Polna 1");
        // Postal code and town share one line on purpose: the request's Place is expected to be
        // "Warszawa", the town without the code.
        FCompany.AddressLine2 = S("00-950 Warszawa");
        Purchases = std::make_unique<TPurchaseRepository>(Conn(), FCompanyId);
        Purchases->CreateSchema();
        Rates = std::make_unique<TInterestRateRepository>(&Conn());
        Rates->CreateSchema();
        Register = std::make_unique<TDebtLetterRepository>(&Conn(), FCompanyId);
        Register->CreateSchema();
        Form = std::make_unique<TfrmSettlements>();
        Form->CurrentUser = S("anna");
        Form->InterestRates = Rates.get();
        Form->DebtLetters = Register.get();
        // The currency asked for is put in front of the account, so the text in a request shows
        // which currency the form passed to the hook.
        Form->CreditorAccount = [](const QString& currency) { return currency + S(" 61 1090 1014 0000 0712 1981 2874"); };
        // Answers any day with the same rate, 4.3 of 30.01.2026, through its reference parameters,
        // and returns true.
        Form->EurRate = [](const QDate&, double& rate, QDate& rateDate, QString&) {
            rate = 4.3;
            rateDate = QDate(2026, 1, 30);
            return true;
        };
        // The request is stored by value, so it can be checked after the call that built it is
        // over.
        Form->DebtLetterViewer = [this](const TDebtLetterRequest& request) { Requests.append(request); };
    }
    void TearDown() override
    {
        // The source is registered outside the fixture, so without this call the surpluses of one
        // test would still be there in the next. It also runs for tests that registered none.
        UnregisterSettlementSurplusSource();
        // Destroyed here while the stores it points to are still alive, and before the base
        // tear-down.
        Form.reset();
        InvoiceWindowTest::TearDown();
    }

    // An issued sales invoice of 246,00 due on the day, to the buyer given.
    int Sale(const QDate& issued, const QDate& due, const TInvoiceParty& buyer = Buyer())
    {
        TInvoice inv = Draft(issued);
        inv.SetParty(ipkBuyer, buyer);
        // The due date that a request is expected to carry comes from this term.
        inv.PaymentTerms.append({due, 0, {}, {}});
        return IssuedInvoice(inv);
    }
    // Books a transfer through the sales repository that the form also reads, so the payment shows
    // up in the request. Paying "246" settles an invoice from Sale in full.
    void Pay(int id, const QDate& day, const char* amount)
    {
        TInvoiceReceivedPayment paid;
        paid.InvoiceId = id;
        paid.PaymentDate = day;
        paid.Amount = M(amount);
        paid.Form = pfTransfer;
        Repo().RegisterPayment(paid, S("anna"));
    }
    // Empties the number, the type and the country of the tax id, so that the name is all that is
    // left to recognise the customer by.
    static TInvoiceParty Person(const char* name)
    {
        TInvoiceParty p = Buyer(name, "");
        p.TaxIdType = tiNone;
        p.TaxIdCountry.clear();
        return p;
    }
    // Call it once the sales, payments and surplus source of a test are in place: the tests look
    // for their rows straight after it.
    void Open(const QDate& day = QDate(2026, 3, 5)) { Form->Initialize(&Repo(), Purchases.get(), FCompany, day); }
    // Surplus rows are passed over, so an id is compared with documents only. Callers save no
    // purchases, so an id stands for one sales invoice. The result is -1 when no row fits, which
    // OpenDebtLetter refuses like any row outside the list.
    int RowOf(int documentId) const
    {
        for (int i = 0; i < Form->Shown().size(); ++i)
            if (Form->Shown()[i].DocumentId == documentId && !Form->Shown()[i].Surplus)
                return i;
        return -1;
    }
    // Sorted: the invoices come in the list's order, newest first.
    static QList<int> Ids(const TDebtInvoices& invoices)
    {
        QList<int> ids;
        for (const TDebtInvoice& i : invoices)
            ids << i.DocumentId;
        std::sort(ids.begin(), ids.end());
        return ids;
    }
    // An id that is not in the list gives an empty invoice instead of a failure, so a caller
    // should also check a field that an empty invoice cannot satisfy.
    static TDebtInvoice Of(const TDebtInvoices& invoices, int id)
    {
        for (const TDebtInvoice& i : invoices)
            if (i.DocumentId == id)
                return i;
        return {};
    }

    // Members are destroyed in reverse order, so keeping the stores above Form means the form
    // would go first even if TearDown had not reset it.
    std::unique_ptr<TPurchaseRepository> Purchases;
    std::unique_ptr<TInterestRateRepository> Rates;
    std::unique_ptr<TDebtLetterRepository> Register;
    std::unique_ptr<TfrmSettlements> Form;
    QList<TDebtLetterRequest> Requests;
};

// One purchase and one surplus make a list with no receivable at all, so each possible row, and
// each index next to the list, has to be refused with its own text.
TEST_F(SettlementsLettersTest, RowsThatTakeNoLetter)
{
    TPurchaseInvoice purchase = NewPurchaseInvoice(FCompanyId, QDate(2026, 2, 2));
    purchase.Number = S("FZ/1");
    purchase.SupplierName = S("Dostawca Sp. z o.o.");
    purchase.SupplierTaxId = S("7740001454");
    purchase.DueDate = QDate(2026, 2, 10);
    purchase.CurrencyCode = S("PLN");
    purchase.Amounts = {NewPurchaseAmount(S("23"), M("100"), M("23"), false)};
    Purchases->Save(purchase, S("anna"));
    RegisterSettlementSurplusSource([](TDbConnection&) {
        TSettlementSurplus s;
        s.Counterparty = S("Klient");
        s.Amount = M("10");
        s.CurrencyCode = S("PLN");
        s.Date = QDate(2026, 3, 1);
        s.Description = S("Nadpłata klienta 1");
        return std::make_shared<FixedSurpluses>(TSettlementSurpluses{s});
    });
    Open();
    ASSERT_EQ(Form->Shown().size(), 2);
    // Works for either order of the two rows: if the surplus is row 0 the purchase is row 1,
    // otherwise it is row 0. The other row is then 1 - payable.
    const int payable = Form->Shown()[0].Surplus ? 1 : 0;

    struct TCase {
        int Row;
        const char* Text;
    };
    // With two rows the valid indexes are 0 and 1, so -1 and 2 test the first index outside the
    // list on each side.
    for (const TCase& c : {TCase{payable, "Wezwanie i nota dotyczą należności - wybierz fakturę sprzedaży."},
                           TCase{1 - payable, "Wezwanie i nota dotyczą faktur, nie nadpłaty - nadpłatę rozlicza się "
                                              "w oknie wyciągów bankowych (zaliczenie na poczet faktury albo zwrot)."},
                           TCase{-1, "Wybierz należność na liście."}, TCase{2, "Wybierz należność na liście."}}) {
        // OpenDebtLetter does not throw for a wrong row: it returns false and leaves the reason in
        // the status line.
        EXPECT_FALSE(Form->OpenDebtLetter(c.Row, dlkPaymentDemand));
        EXPECT_EQ(Form->StatusText(), S(c.Text));
        EXPECT_TRUE(Form->StatusIsError());
    }
    // DebtLetterRequest, called directly, throws instead. A row outside the list and a row of the
    // wrong kind raise different exceptions.
    EXPECT_THROW(Form->DebtLetterRequest(-1, dlkInterestNote), EArgumentOutOfRangeError);
    EXPECT_THROW(Form->DebtLetterRequest(payable, dlkInterestNote), EArgumentError);
    EXPECT_TRUE(Requests.isEmpty());
    // The buttons run the same action on the focused row.
    Form->View()->setCurrentIndex(Form->View()->model()->index(payable, 0));
    // The last case of the loop left a different text in the status, so the purchase's text below
    // shows that the click worked on the current row.
    Form->DemandButton()->click();
    EXPECT_EQ(Form->StatusText(), S("Wezwanie i nota dotyczą należności - wybierz fakturę sprzedaży."));
    // The test never shows the form, and a child of a window that is not shown counts as not
    // visible. isHidden() tells only whether the button itself was hidden.
    EXPECT_FALSE(Form->DemandButton()->isHidden());
    EXPECT_FALSE(Form->InterestNoteButton()->isHidden());
}

TEST_F(SettlementsLettersTest, TheRequestCarriesTheCustomersInvoicesAndPayments)
{
    // One customer, its tax id written in two ways; a late-paid invoice; another customer.
    TInvoiceParty euVat = Buyer();
    euVat.TaxIdType = tiEuVat;
    euVat.TaxIdCountry = S("PL");
    euVat.TaxId = S("PL5260250995");
    TInvoiceParty written = Buyer();
    written.TaxIdType = tiOther;
    // In upper case and without the space and dashes this reads PL5260250995, the same as euVat.
    // The id type differs too, so the match cannot depend on the type.
    written.TaxId = S("pl 526-025-09-95");
    const int first = Sale(QDate(2026, 1, 5), QDate(2026, 1, 20), euVat);
    const int late = Sale(QDate(2026, 1, 10), QDate(2026, 1, 25), euVat);
    // Paid in full 22 days after the due date of 25.01.2026. Nothing is outstanding any more, yet
    // the invoice belongs in an interest note.
    Pay(late, QDate(2026, 2, 16), "246");
    const int dashed = Sale(QDate(2026, 2, 1), QDate(2026, 2, 15), written);
    // Same dates and amount as the dashed invoice, so only the buyer can keep it out of the
    // request.
    Sale(QDate(2026, 2, 1), QDate(2026, 2, 15), Buyer("Inna firma", "7740001454"));
    SavedDraft(Draft(QDate(2026, 2, 1))); // a draft is no debt
    RegisterSettlementSurplusSource([](TDbConnection&) {
        TSettlementSurplus mine;
        mine.Counterparty = S("Hurtownia");
        // Written with a space, and under a shorter name than the buyer's, so this surplus has to
        // be found by its normalised tax id.
        mine.TaxId = S("PL 5260250995");
        mine.Amount = M("20");
        mine.CurrencyCode = S("PLN");
        mine.Date = QDate(2026, 2, 20);
        mine.Description = S("Wyciąg 4/2026");
        // Copied from the first surplus with only the tax id changed; name, amount and date cannot
        // explain why it is left out.
        TSettlementSurplus other = mine;
        other.TaxId = S("7740001454");
        return std::make_shared<FixedSurpluses>(TSettlementSurpluses{mine, other});
    });
    Open(QDate(2026, 3, 1));
    ASSERT_TRUE(Form->OpenDebtLetter(RowOf(first), dlkInterestNote)) << Form->StatusText().toStdString();
    ASSERT_EQ(Requests.size(), 1);
    const TDebtLetterRequest& request = Requests[0];
    EXPECT_EQ(request.Kind, dlkInterestNote);
    EXPECT_EQ(request.Creditor.Name, S("Firma testowa sp. z o.o."));
    EXPECT_EQ(request.Creditor.TaxId, S("526-104-08-28"));
    EXPECT_EQ(request.Creditor.AddressLine2, S("00-950 Warszawa"));
    EXPECT_EQ(request.Place, S("Warszawa"));
    EXPECT_EQ(request.CreditorAccount, S("PLN 61 1090 1014 0000 0712 1981 2874"));
    EXPECT_EQ(request.Debtor.Name, S("Hurtownia Elektronika Sp. z o.o."));
    // The debtor is taken from the invoice on the chosen row, so the tax id has that invoice's
    // spelling and not the dashed one.
    EXPECT_EQ(request.Debtor.TaxId, S("PL5260250995"));
    EXPECT_EQ(request.Debtor.AddressLine1, S("ul. Długa 5"));
    EXPECT_EQ(request.Debtor.AddressLine2, S("30-001 Kraków"));
    EXPECT_EQ(request.DocumentDate, QDate(2026, 3, 1));
    // Compares addresses: the request hands on the very stores that the form was given.
    EXPECT_EQ(request.Rates, Rates.get());
    EXPECT_EQ(request.Register, Register.get());
    EXPECT_TRUE(bool(request.EurRate));
    EXPECT_EQ(request.CurrentUser, S("anna"));
    // The source returned two surpluses; the one with the other tax id was dropped.
    ASSERT_EQ(request.Surpluses.size(), 1);
    EXPECT_EQ(request.Surpluses[0].Description, S("Wyciąg 4/2026"));

    // The dashed, lower-case "pl" tax id is the same customer; the paid invoice comes with its payment.
    EXPECT_EQ(Ids(request.Invoices), (QList<int>{first, late, dashed}));
    const TDebtInvoice paid = Of(request.Invoices, late);
    // Would also hold for the empty invoice that Of returns for an unknown id; the payment count
    // checked next rules that out.
    EXPECT_EQ(paid.Outstanding, Money());
    ASSERT_EQ(paid.Payments.size(), 1u);
    EXPECT_EQ(paid.Payments[0].PaymentDate, QDate(2026, 2, 16));
    EXPECT_EQ(paid.Payments[0].Amount, M("246"));
    EXPECT_EQ(Of(request.Invoices, first).Gross, M("246"));
    EXPECT_EQ(Of(request.Invoices, first).DueDate, QDate(2026, 1, 20));
    EXPECT_EQ(Of(request.Invoices, first).IssueDate, QDate(2026, 1, 5));

    // The letter is dated and charged on the day of "Na dzień:".
    TfrmDebtLetter letter;
    // Feeds the recorded request to a real letter window, which shows that it holds all the window
    // needs to build a letter.
    letter.Initialize(request);
    ASSERT_TRUE(letter.HasLetter()) << letter.StatusText().toStdString();
    EXPECT_EQ(letter.Letter().Options.DocumentDate, QDate(2026, 3, 1));
    EXPECT_EQ(letter.Letter().Options.InterestDate, QDate(2026, 3, 1));
    EXPECT_EQ(letter.Letter().Items.size(), 3); // the late-paid invoice earns interest too
    // The one surplus in the request is what the window has to mention here.
    EXPECT_FALSE(letter.SurplusLabel()->isHidden());
}

// With no tax id on the chosen invoice, only buyers who also have none and bear the same name
// count as the same customer.
TEST_F(SettlementsLettersTest, ACustomerWithoutTaxIdIsFoundByItsNameOnly)
{
    const int own = Sale(QDate(2026, 1, 5), QDate(2026, 1, 20), Person("Łukasz Żółć"));
    // Differs from the first buyer only in letter case, Polish letters included, so it is the same
    // customer.
    const int upper = Sale(QDate(2026, 1, 6), QDate(2026, 1, 21), Person("ŁUKASZ ŻÓŁĆ"));
    Sale(QDate(2026, 1, 7), QDate(2026, 1, 22), Buyer("Łukasz Żółć", "7740001454")); // a namesake with a tax id
    // Letters without their Polish marks make a different name: "Zolc" is not "Żółć".
    Sale(QDate(2026, 1, 8), QDate(2026, 1, 23), Person("Łukasz Zolc"));
    Open();
    ASSERT_TRUE(Form->OpenDebtLetter(RowOf(own), dlkPaymentDemand)) << Form->StatusText().toStdString();
    ASSERT_EQ(Requests.size(), 1);
    EXPECT_EQ(Ids(Requests[0].Invoices), (QList<int>{own, upper}));
    EXPECT_EQ(Requests[0].Debtor.TaxId, QString());
    // Without a register, account hook or rate store the request says so.
    Form->DebtLetters = nullptr;
    // Leaves the hook empty, so the form must test it before calling it; the request then has an
    // empty account.
    Form->CreditorAccount = nullptr;
    Form->InterestRates = nullptr;
    // Built from the other invoice of the pair: the same two invoices come back whichever of the
    // customer's rows is chosen.
    const TDebtLetterRequest bare = Form->DebtLetterRequest(RowOf(upper), dlkPaymentDemand);
    EXPECT_EQ(bare.Register, nullptr);
    EXPECT_EQ(bare.Rates, nullptr);
    EXPECT_EQ(bare.CreditorAccount, QString());
    EXPECT_EQ(Ids(bare.Invoices), (QList<int>{own, upper}));
}

TEST_F(SettlementsLettersTest, WithoutAViewerTheLetterWindowOpens)
{
    const int id = Sale(QDate(2026, 1, 5), QDate(2026, 1, 20));
    Open();
    // With no viewer set, the form has to open its own letter window, which the runner below
    // receives.
    Form->DebtLetterViewer = nullptr;
    QString number;
    // The runner must be in place before the letter is opened. It gets the dialog instead of the
    // user, and reads the number while the window still exists.
    TAppModalRunnerScope runner([&](QDialog& dialog) {
        if (auto* letter = dynamic_cast<TfrmDebtLetter*>(&dialog))
            number = letter->NumberEdit()->text();
        return int(mrClose);
    });
    ASSERT_TRUE(Form->OpenDebtLetter(RowOf(id), dlkInterestNote)) << Form->StatusText().toStdString();
    // The register is empty and the list's day is in 2026, so the first interest note is number 1
    // of that year.
    EXPECT_EQ(number, S("NO/1/2026"));
}

} // namespace
} // namespace vendaro::test
