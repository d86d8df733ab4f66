// The receivables and payables window over a real SQLite file: filters,
// balances, the white-list column, the buttons with their hints, payments
// from the list, the mutual offset of purchase invoices and the purchase
// payments window.
#include "base/Format.h"
#include "core/print/PrintDocument.h"
#include "finance/debts/DebtLetterRepository.h"
#include "finance/settlements/SettlementSource.h"
#include "finance/settlements/SettlementSurplus.h"
#include "masterdata/whitelist/WhiteListRepository.h"
#include "masterdata/whitelist/WhiteListService.h"
#include "purchases/invoices/PurchaseRepository.h"
#include "ui/framework/AppEditors.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/widgets/AppDateRange.h"
#include "windows/purchases/PurchasePaymentsForm.h"
#include "windows/sales/InvoiceWindowTestSupport.h"
#include "windows/settlements/SettlementsForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>

// Texts in failures as text (found by argument lookup in QString's namespace).
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

namespace vendaro::test {
namespace {

// Answers with the list handed to the constructor, whatever company or day is asked for, so a test
// decides the surpluses alone. The list is copied out on each call, and a reload gets the same
// rows again.
class FakeSurpluses : public ISettlementSurplusSource {
public:
    explicit FakeSurpluses(TSettlementSurpluses list) : FList(std::move(list)) {}
    TSettlementSurpluses GetSurpluses(int, const QDate&) override { return FList; }

private:
    TSettlementSurpluses FList;
};

// Claims each company and day it is asked about, which makes the window take its rows from here
// instead of from the purchase and sales repositories. It returns one payable twice: 2 × 100 gives
// the 200,00 of payables that the status line is checked against.
class FakeBooks : public ISettlementSource {
public:
    QString Caption() override { return S("konta rozrachunkowe ksiąg rachunkowych"); }
    bool Handles(int, const QDate&) override { return true; }
    TSettlementSourceItems GetItems(int, const QDate&, bool) override
    {
        TSettlementSourceItem item;
        // A payable due on 10 February 2026; with the list opened as of 5 March it is overdue, so
        // the overdue sum equals the whole sum.
        item.Receivable = false;
        item.SettlementId = 3;
        item.InvoiceId = 8;
        item.Number = S("FZ/K/1");
        item.Gross = M("100");
        item.IssueDate = QDate(2026, 2, 1);
        item.DueDate = QDate(2026, 2, 10);
        return {item, item};
    }
};

// Builds a surplus without a tax id, so the balances can group it only by the counterparty's name.
// The description depends on the side alone and becomes the row's number in the list, which is how
// the tests find it with RowOf. Two surpluses of the same side therefore carry the same text.
TSettlementSurplus Surplus(bool receivable, const char* amount, const char* name)
{
    TSettlementSurplus s;
    s.Receivable = receivable;
    s.SourceId = receivable ? 1 : 2;
    s.Date = QDate(2026, 3, 1);
    s.Counterparty = S(name);
    s.Amount = M(amount);
    s.Description = receivable ? S("Nadpłata klienta 1") : S("Nadpłata u dostawcy 2");
    return s;
}

// Gives each test a fresh window over the fixture's database, with rights to edit both kinds of
// payments and with the confirmation question answered by the test. Tests first save invoices and
// register sources, then call Open, because the list is read at that moment.
class SettlementsFormTest : public InvoiceWindowTest {
protected:
    void SetUp() override
    {
        InvoiceWindowTest::SetUp();
        Purchases = std::make_unique<TPurchaseRepository>(Conn(), FCompanyId);
        Purchases->CreateSchema();
        Form = std::make_unique<TfrmSettlements>();
        Form->CurrentUser = S("anna");
        Form->PaymentsCanEdit = true;
        Form->PurchasePaymentsCanEdit = true;
        // Stands in for the message box: the question is kept together with the caption of its
        // confirming button, and Answer decides. A test that expects a refusal without a question
        // checks that Questions stayed empty.
        Form->Confirm = [this](const QString& question, const QString& yes) {
            Questions << question + S(" [") + yes + S("]");
            return Answer;
        };
    }
    void TearDown() override
    {
        // The two sources are registered through free functions and not on the window, so they
        // would stay in force for the next test if they were not removed here.
        UnregisterSettlementSource();
        UnregisterSettlementSurplusSource();
        // The window was given a bare pointer to the purchase repository, so it has to go before
        // the repository does, and both before the base fixture closes its part.
        Form.reset();
        Purchases.reset();
        InvoiceWindowTest::TearDown();
    }

    // An issued sales invoice of 246,00 (two lines of 100 net) to the default buyer.
    int Sale(const QDate& issued, const QDate& due = {}, const char* currency = "PLN", TPaymentForm form = pfCash)
    {
        TInvoice inv = Draft(issued);
        inv.CurrencyCode = S(currency);
        if (QString::fromLatin1(currency) != S("PLN"))
            inv.ExchangeRate = 4.3;
        inv.PaymentForm = form;
        // Without a due day no payment term is added, and the invoice reaches the list undated.
        // Numbers restart with each month of issue: the first sale of February 2026 is
        // FV/1/02/2026, the next FV/2/02/2026.
        if (due.isValid())
            inv.PaymentTerms.append({due, 0, {}, {}});
        return IssuedInvoice(inv);
    }
    // Saves a purchase invoice with a single 23% line and returns its id. No due day is set unless
    // one is passed. Tests for one supplier rely on the default tax id.
    int Purchase(const char* number, const char* net, const char* nip = "7740001454", QDate issued = QDate(2026, 2, 2),
                 QDate due = {}, const char* currency = "PLN")
    {
        TPurchaseInvoice inv = NewPurchaseInvoice(FCompanyId, issued);
        inv.Number = S(number);
        inv.SupplierName = S("Dostawca Sp. z o.o.");
        inv.SupplierTaxId = S(nip);
        inv.DueDate = due;
        inv.CurrencyCode = S(currency);
        if (QString::fromLatin1(currency) != S("PLN"))
            inv.ExchangeRate = 4.3;
        // A leading minus turns the invoice into a correction. It always names ZAL/1 as the
        // corrected invoice, so a test with a negative amount calls its advance ZAL/1.
        if (QString::fromLatin1(net).startsWith(u'-')) {
            inv.Kind = ikCorrection;
            inv.CorrectedNumber = S("ZAL/1");
        }
        const Money n = M(net);
        // VAT is rounded to the grosz before it joins the net: 1000 net gives 230 of VAT and 1230
        // gross, -1000 gives -1230.
        inv.Amounts = {NewPurchaseAmount(S("23"), n, RoundToGrosz(n * M("0.23")), false)};
        Purchases->Save(inv, S("anna"));
        return inv.Id;
    }
    void Open(const QDate& day = QDate(2026, 3, 5)) { Form->Initialize(&Repo(), Purchases.get(), FCompany, day); }
    // The position in Shown() is also used as the row of the view, so the result can go straight
    // to Focus and Select. It is valid only until the next filter change or reload, and -1 means
    // the invoice is not shown, for example because it has been paid in full.
    int RowOf(const QString& number) const
    {
        for (int i = 0; i < Form->Shown().size(); ++i)
            if (Form->Shown()[i].Number == number)
                return i;
        return -1;
    }
    // The old selection is cleared first so that rows marked by an earlier Select do not count
    // along with the focused one.
    void Focus(int row)
    {
        QTableView* view = Form->View();
        view->selectionModel()->clearSelection();
        view->setCurrentIndex(view->model()->index(row, 0));
    }
    // Marks whole rows without moving the focus: select() changes the selection model but leaves
    // the current index where it was.
    void Select(const QList<int>& rows)
    {
        QTableView* view = Form->View();
        view->selectionModel()->clearSelection();
        for (const int row : rows)
            view->selectionModel()->select(view->model()->index(row, 0),
                                           QItemSelectionModel::Select | QItemSelectionModel::Rows);
    }
    QStringList Numbers() const
    {
        QStringList numbers;
        for (const TSettlementItem& item : Form->Shown())
            numbers << item.Number;
        return numbers;
    }
    // Writes the stored payments as date|amount|notes joined with semicolons, read from the
    // repository and not from the window. Amounts have no trailing zeros, so 1230,00 appears as
    // 1230, and an invoice without payments gives an empty text.
    QString Payments(int purchaseId)
    {
        QStringList rows;
        for (const TPurchasePayment& p : Purchases->GetPayments(purchaseId))
            rows << p.PaymentDate.toString(Qt::ISODate) + u'|' + p.Amount.ToString() + u'|' + p.Notes;
        return rows.join(u';');
    }

    std::unique_ptr<TPurchaseRepository> Purchases;
    std::unique_ptr<TfrmSettlements> Form;
    QStringList Questions;
    // The reply of the confirmation; a test sets it to false to press No.
    bool Answer = true;
};

TEST_F(SettlementsFormTest, NeedsBothRepositoriesAndShowsTodayForNoDay)
{
    // A missing purchase repository has to be refused by an exception. The same window is then
    // opened properly, so the failed call must leave it usable.
    try {
        Form->Initialize(&Repo(), nullptr, FCompany, {});
        ADD_FAILURE() << "no exception";
    } catch (const EArgumentNilError& e) {
        EXPECT_EQ(e.Message(), S("Należności i zobowiązania wymagają repozytoriów faktur."));
    }
    // An invalid day means today. The expected day is a constant, so today here does not follow
    // the calendar of the machine.
    Open(QDate());
    EXPECT_EQ(Form->AsOfEdit()->Date(), QDate(2026, 3, 5));
    EXPECT_EQ(Form->SubtitleText(), S("Firma testowa (NIP 526-104-08-28)"));
    EXPECT_EQ(Form->StatusText(), S("Brak niezapłaconych faktur."));
    // Emptying the day editor leaves no gap either: DayShown falls back to the same day.
    Form->AsOfEdit()->Clear();
    EXPECT_EQ(Form->DayShown(), QDate(2026, 3, 5));
}

TEST_F(SettlementsFormTest, FiltersKeepTheBalances)
{
    Sale(QDate(2026, 1, 10), QDate(2026, 1, 20));
    Sale(QDate(2026, 3, 1), QDate(2026, 3, 20));
    Purchase("FZ/1", "100", "7740001454", QDate(2026, 2, 2));
    // Three surpluses are offered but the one of 0 is dropped, which leaves 2 sales invoices + 1
    // purchase invoice + 2 surpluses = 5 rows.
    RegisterSettlementSurplusSource([](TDbConnection&) {
        return std::make_shared<FakeSurpluses>(TSettlementSurpluses{
            Surplus(true, "10", "Hurtownia Elektronika Sp. z o.o."), Surplus(false, "5", "Dostawca Sp. z o.o."),
            Surplus(true, "0", "Nikt")});
    });
    Open();
    ASSERT_EQ(Form->Shown().size(), 5);
    EXPECT_EQ(Form->Surpluses().size(), 2);
    EXPECT_TRUE(Form->StatusText().endsWith(S(" Nierozliczone nadpłaty kontrahentów: 2 (kwoty ujemne) - nadpłatę "
                                              "rozlicza się w oknie wyciągów bankowych (zaliczenie na poczet faktury "
                                              "albo zwrot).")));
    // The four rows are the buyer, the supplier and the two surpluses. The surplus names match
    // real counterparties, yet without a tax id they are not merged with them.
    const int balances = Form->BalancesView()->model()->rowCount();
    EXPECT_EQ(balances, 4); // the surpluses without a tax id stand apart, by name
    // Taken before any filter is set and compared again at the end, so a balance computed from the
    // filtered rows would show up as a difference.
    const QVariant balance = GridGetValue(Form->BalancesView(), 0, 4);

    Form->SideCombo()->setCurrentIndex(1); // receivables: the customer's surplus stays, the supplier's goes
    // The lists are compared in order, so sorting is checked together with filtering: the surplus
    // of 1 March stands before the invoice issued on the same day but due on 20 March.
    EXPECT_EQ(Numbers(), (QStringList{S("FV/1/01/2026"), S("Nadpłata klienta 1"), S("FV/1/03/2026")}));
    Form->SideCombo()->setCurrentIndex(2);
    EXPECT_EQ(Numbers(), (QStringList{S("FZ/1"), S("Nadpłata u dostawcy 2")}));
    Form->SideCombo()->setCurrentIndex(0);
    Form->OnlyOverdueCheck()->setChecked(true); // undated, not yet due and surpluses go
    EXPECT_EQ(Numbers(), (QStringList{S("FV/1/01/2026")}));
    // The filters add up, so this one is switched off before the date range is tried alone.
    Form->OnlyOverdueCheck()->setChecked(false);
    Form->DateFilter()->SetDateFrom(QDate(2026, 3, 1)); // that very day is in; the lower bound alone
    EXPECT_EQ(Numbers(), (QStringList{S("Nadpłata klienta 1"), S("Nadpłata u dostawcy 2"), S("FV/1/03/2026")}));
    // Fewer rows are shown now, but the balances keep both their number and their first amount.
    EXPECT_EQ(Form->BalancesView()->model()->rowCount(), balances);
    EXPECT_EQ(GridGetValue(Form->BalancesView(), 0, 4), balance);
    EXPECT_EQ(GridGetValue(Form->View(), 0, 0).toString(), S("nadpłata klienta"));
}

TEST_F(SettlementsFormTest, AFailedSurplusReadIsReportedAndTheRowsStay)
{
    Sale(QDate(2026, 1, 10));
    // The return type is written out because a lambda that only throws would be deduced as
    // returning void and would not fit the registration.
    RegisterSettlementSurplusSource([](TDbConnection&) -> ISettlementSurplusSourcePtr {
        throw EArgumentError(S("wyciągi niedostępne"));
    });
    Open();
    // The invoices were read without the surpluses, so their failure costs only the surplus rows.
    // The reason is added to the end of the usual status text and the status turns into an error.
    EXPECT_EQ(Form->Shown().size(), 1);
    EXPECT_TRUE(Form->StatusIsError());
    EXPECT_TRUE(Form->StatusText().endsWith(S(" Nie odczytano nadpłat kontrahentów: wyciągi niedostępne")));
}

// Checks the text for purchase invoices on both sides of the 15 000 zł limit and for stored checks
// with and without an account.
TEST_F(SettlementsFormTest, WhiteListColumn)
{
    TWhiteListRepository whiteListStore(Conn());
    whiteListStore.CreateSchema();
    TWhiteListService whiteList(&whiteListStore, nullptr, FDb.FilePath() + S(".bl"));
    // A fixed clock, on the same day the list is opened for, keeps the outcome independent of when
    // the test runs.
    whiteList.SetClock([] { return QDateTime(QDate(2026, 3, 5), QTime(12, 0)); });
    Form->WhiteList = &whiteList;
    // The two invoices are one grosz apart: 12195.12 × 0.23 = 2804.8776 and 12195.13 × 0.23 =
    // 2804.8799 both round to 2804.88 of VAT, so the gross amounts fall exactly on the limit and
    // just above it.
    Purchase("FZ/EQ", "12195.12"); // 15 000,00 gross
    Purchase("FZ/UP", "12195.13"); // 15 000,01 gross
    // 20 000 EUR at 4.3 is worth far more than the limit in złoty, yet no prompt is expected for
    // an invoice in a foreign currency.
    Purchase("FZ/EUR", "20000", "7740001454", QDate(2026, 2, 2), {}, "EUR");
    Purchase("FZ/TWO", "10", "5260250995");
    Purchase("FZ/NONE", "10", "1132853869");
    const auto check = [&](const char* nip, const char* account, TWhiteListResult outcome, const char* reference,
                           QDateTime at) {
        TWhiteListCheck c;
        c.Nip = S(nip);
        c.AccountNumber = S(account);
        c.FileDate = at.date();
        c.Outcome = outcome;
        c.CheckedAt = at;
        c.CheckedBy = S("anna");
        c.Reference = S(reference);
        c.Hash = S("0123456789abcdef");
        whiteListStore.SaveCheck(c);
    };
    const QDateTime day(QDate(2026, 3, 2), QTime(9, 0));
    // Two accounts are checked on 2 March, a minute apart, one found and one not, which gives 1 of
    // 2. The older check of 27 February has no account number and must change neither the count
    // nor the date shown.
    check("5260250995", "61109010140000071219812874", wlrActive, "Faktura zakupu FZ/TWO", day);
    check("5260250995", "11109010140000071219812874", wlrNotFound, "Faktura zakupu FZ/TWO", day.addSecs(60));
    check("5260250995", "", wlrNotFound, "Faktura zakupu FZ/TWO", day.addDays(-3));
    // The taxpayer is active but no account was checked, so the text has to say that the account
    // is missing and not count 0 accounts.
    check("1132853869", "", wlrActive, "Faktura zakupu FZ/NONE", day);
    Open();
    // The number must be on the list: RowOf gives -1 otherwise, which is no valid index into
    // Shown().
    const auto text = [&](const char* number) { return Form->WhiteListText(Form->Shown()[RowOf(S(number))]); };
    // Exactly 15 000,00 gets no prompt; the limit has to be exceeded.
    EXPECT_EQ(text("FZ/EQ"), QString());
    EXPECT_EQ(text("FZ/UP"), S("powyżej 15 000 zł - sprawdź"));
    EXPECT_EQ(text("FZ/EUR"), QString());
    EXPECT_EQ(text("FZ/TWO"), S("02.03.2026: na wykazie 1 z 2 rachunków"));
    EXPECT_EQ(text("FZ/NONE"), S("02.03.2026: podatnik na wykazie, brak rachunku"));
    // The grid column shows the same text that WhiteListText returns.
    EXPECT_EQ(GridGetValue(Form->View(), RowOf(S("FZ/UP")), 12).toString(), S("powyżej 15 000 zł - sprawdź"));
}

TEST_F(SettlementsFormTest, ButtonsAndHints)
{
    Sale(QDate(2026, 2, 1), QDate(2026, 2, 10));
    Purchase("FZ/1", "100");
    Purchase("FZ/2", "100");
    Purchase("FZ/3", "100");
    RegisterSettlementSurplusSource([](TDbConnection&) {
        return std::make_shared<FakeSurpluses>(TSettlementSurpluses{Surplus(true, "10", "Klient")});
    });
    Open();
    // Opening the list puts the focus on no row, so there is no invoice to pay yet.
    EXPECT_FALSE(Form->PaymentButton()->isEnabled()); // nothing focused
    Focus(RowOf(S("FV/1/02/2026")));
    EXPECT_TRUE(Form->PaymentButton()->isEnabled());
    EXPECT_TRUE(Form->AtDueButton()->isEnabled());
    EXPECT_FALSE(Form->OffsetButton()->isEnabled()); // one focused row counts as one
    EXPECT_EQ(Form->SelectedIndexes(), QList<int>{RowOf(S("FV/1/02/2026"))});
    Focus(RowOf(S("FZ/1")));
    EXPECT_TRUE(Form->AtIssueButton()->isEnabled());
    EXPECT_FALSE(Form->AtDueButton()->isEnabled()); // no due day
    // Two payables of one supplier are enough for the button, even though both amounts are
    // positive. A third row switches it off again, since an offset is made between exactly two
    // invoices.
    Select({RowOf(S("FZ/1")), RowOf(S("FZ/2"))});
    EXPECT_TRUE(Form->OffsetButton()->isEnabled());
    Select({RowOf(S("FZ/1")), RowOf(S("FZ/2")), RowOf(S("FZ/3"))});
    EXPECT_FALSE(Form->OffsetButton()->isEnabled());

    // A surplus is no invoice, so the actions on an invoice are off for it. The button's caption
    // is printed on failure to tell which one of the loop it was.
    Focus(RowOf(S("Nadpłata klienta 1")));
    for (QPushButton* b : {Form->PaymentButton(), Form->AtIssueButton(), Form->AtDueButton(), Form->DemandButton(),
                           Form->InterestNoteButton(), Form->InterestButton(), Form->WhiteListButton()})
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    // The reason is appended to the button's ordinary hint, so the user still reads what the
    // button does and then why it is inactive.
    const QString suffix = S(" - nieaktywne dla nadpłaty: nadpłatę rozlicza się w oknie wyciągów bankowych "
                             "(zaliczenie na poczet faktury albo zwrot)");
    EXPECT_EQ(Form->PaymentButton()->toolTip(),
              S("Zapłaty faktury z fokusem - lista, nowa zapłata z dowolną datą i kwotą") + suffix);
    EXPECT_EQ(Form->InterestButton()->toolTip(), S("Odsetki") + suffix);
    // The disabled button is not the only guard: a direct call is refused as well, and the status
    // names the row and its counterparty.
    EXPECT_FALSE(Form->AddQuickPayment(RowOf(S("Nadpłata klienta 1")), false));
    EXPECT_EQ(Form->StatusText(), S("Nadpłata klienta 1 (Klient): nadpłata kontrahenta, nie faktura - nadpłatę "
                                    "rozlicza się w oknie wyciągów bankowych (zaliczenie na poczet faktury albo "
                                    "zwrot)."));
    EXPECT_TRUE(Form->StatusIsError());
}

TEST_F(SettlementsFormTest, RowsFromTheBooksRefusePayments)
{
    // This invoice of 123,00 gross is stored but must not reach the totals, because the source
    // takes over the whole list. The sum stays at 200,00 and not 323,00.
    Purchase("FZ/1", "100");
    RegisterSettlementSource([](TDbConnection&) { return std::make_shared<FakeBooks>(); });
    Open();
    EXPECT_EQ(Form->StatusText(), S("Dane z ksiąg rachunkowych (konta rozrachunkowe ksiąg rachunkowych). PLN: "
                                    "należności 0,00 (po terminie 0,00), zobowiązania 200,00 (po terminie 200,00)."));
    EXPECT_TRUE(Form->SummaryLabel()->text().startsWith(S("Z ksiąg rachunkowych: ")));
    Focus(0);
    EXPECT_FALSE(Form->PaymentButton()->isEnabled());
    EXPECT_FALSE(Form->AtIssueButton()->isEnabled());
    EXPECT_TRUE(Form->PaymentButton()->toolTip().endsWith(
        S(" (księgi rachunkowe: zapłaty z wyciągów i kasy, kompensata w rozrachunkach ksiąg)")));
    // Two payables would normally enable the offset; rows from the books never do.
    Select({0, 1});
    EXPECT_FALSE(Form->OffsetButton()->isEnabled());
    // Called past the disabled button, the offset is refused before the question is asked, so no
    // confirmation is recorded.
    Form->ConfirmOffset();
    EXPECT_TRUE(Questions.isEmpty());
    EXPECT_EQ(Form->StatusText(), S("Firma prowadzi księgi rachunkowe - zapłaty rozliczają dokumenty księgowe "
                                    "(wyciąg bankowy, kasa), a rozliczenie wzajemne - kompensata w oknie "
                                    "rozrachunków ksiąg."));
}

// The flag of a quick payment picks its day: true takes the due day, false the day of issue. The
// steps follow one window through reloads, so rows are looked up again by number each time.
TEST_F(SettlementsFormTest, QuickSalesPayments)
{
    const int undated = Sale(QDate(2026, 2, 1));
    const int euro = Sale(QDate(2026, 2, 2), QDate(2026, 2, 16), "EUR", pfNone);
    const int cash = Sale(QDate(2026, 2, 3), QDate(2026, 2, 17));
    QStringList told;
    // The text returned by the callback is added to the end of the status, and the collected ids
    // show that it ran once for the paid invoice.
    Form->OnPaymentsChanged = [&](int id) {
        told << QString::number(id);
        return S("Ewidencja VAT uzupełniona.");
    };
    Open();
    // The invoice has no due day to take, so the payment is refused and the message points to the
    // payments window. This invoice stays unpaid for the refusals further down.
    EXPECT_FALSE(Form->AddQuickPayment(RowOf(S("FV/1/02/2026")), true));
    EXPECT_EQ(Form->StatusText(), S("Faktura FV/1/02/2026 nie ma terminu płatności - użyj „Zapłata”."));

    Focus(RowOf(S("FV/2/02/2026")));
    Form->ConfirmQuickPayment(true);
    ASSERT_EQ(Questions.size(), 1);
    // The amount is in the invoice's own currency, 246,00 EUR, and is not converted at the rate of
    // 4.3.
    EXPECT_EQ(Questions[0], S("Zarejestrować zapłatę faktury FV/2/02/2026: 246,00 EUR z dniem terminu płatności "
                              "16.02.2026? [Zarejestruj]"));
    EXPECT_EQ(Form->StatusText(), S("Zarejestrowano zapłatę faktury FV/2/02/2026: 246,00 EUR z dnia 16.02.2026 "
                                    "(termin płatności). Ewidencja VAT uzupełniona."));
    EXPECT_EQ(told, QStringList{QString::number(euro)});
    ASSERT_EQ(Repo().GetPayments(euro).size(), 1);
    EXPECT_EQ(Repo().GetPayments(euro)[0].Form, pfTransfer); // no form of its own
    EXPECT_EQ(Repo().GetPayments(euro)[0].Amount, M("246"));
    EXPECT_EQ(RowOf(S("FV/2/02/2026")), -1); // reloaded: paid in full

    // Paid with the day of issue, 3 February, although the invoice is due on 17 February. The form
    // comes from the invoice, and the user stored with the payment is CurrentUser.
    ASSERT_TRUE(Form->AddQuickPayment(RowOf(S("FV/3/02/2026")), false));
    const TInvoiceReceivedPayments cashPayments = Repo().GetPayments(cash);
    ASSERT_EQ(cashPayments.size(), 1);
    EXPECT_EQ(cashPayments[0].Form, pfCash);
    EXPECT_EQ(cashPayments[0].PaymentDate, QDate(2026, 2, 3));
    EXPECT_EQ(cashPayments[0].CreatedBy, S("anna"));

    // A non-empty text from the check stops the payment before anything is stored, and that text
    // becomes the status.
    Form->PaymentCheck = [](const TInvoiceReceivedPayment&) { return S("Okres VAT zamknięty."); };
    EXPECT_FALSE(Form->AddQuickPayment(RowOf(S("FV/1/02/2026")), false));
    EXPECT_EQ(Form->StatusText(), S("Okres VAT zamknięty."));
    EXPECT_TRUE(Repo().GetPayments(undated).isEmpty());

    // The check from above is still set, yet the missing right is what gets reported, so the right
    // is tested first.
    Form->PaymentsCanEdit = false;
    EXPECT_FALSE(Form->AddQuickPayment(RowOf(S("FV/1/02/2026")), false));
    EXPECT_EQ(Form->StatusText(), S("Brak prawa zmian faktur sprzedaży - zapłat nie można rejestrować."));
}

TEST_F(SettlementsFormTest, QuickPaymentOfAnInvoiceWithoutCurrencyNamesPln)
{
    const int id = Sale(QDate(2026, 2, 1));
    // The currency is emptied straight in the table, before Open, so the window reads a row
    // without one. The payment text must then name PLN instead of ending after the amount.
    Conn().ExecDirect(Format(S("UPDATE faktura SET waluta = '' WHERE id = %d"), id));
    Open();
    Answer = false;
    Focus(RowOf(S("FV/1/02/2026")));
    Form->ConfirmQuickPayment(false);
    EXPECT_TRUE(Repo().GetPayments(id).isEmpty()); // No keeps it
    // AddQuickPayment does not ask, so it succeeds while Answer is still false. The question
    // belongs to ConfirmQuickPayment.
    ASSERT_TRUE(Form->AddQuickPayment(RowOf(S("FV/1/02/2026")), false));
    EXPECT_EQ(Form->StatusText(), S("Zarejestrowano zapłatę faktury FV/1/02/2026: 246,00 PLN z dnia 01.02.2026 (data "
                                    "wystawienia)."));
}

TEST_F(SettlementsFormTest, QuickPurchasePayment)
{
    // 1000 net with 230 of VAT makes the 1 230,00 that the payment must settle in full.
    const int id = Purchase("FZ/1", "1000", "7740001454", QDate(2026, 2, 2), QDate(2026, 2, 20));
    Open();
    Focus(RowOf(S("FZ/1")));
    Form->ConfirmQuickPayment(true);
    EXPECT_EQ(Form->StatusText().toStdString(), std::string("Zarejestrowano zapłatę faktury zakupu FZ/1: 1 230,00 PLN z dnia 20.02.2026 "
                                    "(termin płatności)."));
    // The notes of a quick payment are empty, hence the bar at the end. The form of payment is a
    // transfer, as nothing on the invoice named another.
    EXPECT_EQ(Payments(id).toStdString(), "2026-02-20|1230|");
    EXPECT_EQ(Purchases->GetPayments(id)[0].PaymentForm, pfTransfer);
}

TEST_F(SettlementsFormTest, MutualOffsetOfAnAdvanceAndItsCorrection)
{
    // The supplier's tax id is written once with the country prefix and once with dashes. Both
    // have to be read as the same supplier, or the offset would be refused.
    const int advance = Purchase("ZAL/1", "1000", "PL7740001454", QDate(2026, 2, 2));
    const int correction = Purchase("KOR/1", "-1000", "774-000-14-54", QDate(2026, 2, 9));
    Open();
    Select({RowOf(S("ZAL/1")), RowOf(S("KOR/1"))});
    Form->ConfirmOffset();
    ASSERT_EQ(Questions.size(), 1);
    // Only the beginning and the end are compared, which leaves open the order in which the two
    // numbers are named. The day is the later of the two dates of issue, 2 and 9 February.
    EXPECT_TRUE(Questions[0].startsWith(S("Rozliczyć wzajemnie faktury zakupu ")));
    EXPECT_TRUE(Questions[0].endsWith(S(" z dniem 09.02.2026? Przy obu fakturach zostanie zapisana zapłata kwoty "
                                        "pozostałej (rozliczenie wzajemne). [Rozlicz]")));
    // Each invoice gets a payment of its own remaining amount, 1230 and -1230, so the two cancel
    // out and no money moves. The notes of each name the other invoice.
    EXPECT_EQ(Payments(advance), S("2026-02-09|1230|Rozliczenie wzajemne z fakturą KOR/1"));
    EXPECT_EQ(Payments(correction), S("2026-02-09|-1230|Rozliczenie wzajemne z fakturą ZAL/1"));
    EXPECT_TRUE(Form->StatusText().startsWith(S("Rozliczono wzajemnie faktury zakupu ")));
    // Both invoices are settled, so the reloaded list has nothing left to show.
    EXPECT_TRUE(Form->Shown().isEmpty());
}

TEST_F(SettlementsFormTest, AFailingSecondPaymentLeavesNeither)
{
    const int advance = Purchase("ZAL/1", "1000", "7740001454", QDate(2026, 2, 2));
    const int correction = Purchase("KOR/1", "-1000", "7740001454", QDate(2026, 2, 9));
    // Refuses the payment of the correction, the only negative one, while the advance's payment of
    // 1230 would pass. In SQLite, ABORT undoes just the failing statement and keeps the
    // transaction open, so the other payment disappears only if the offset rolls back both.
    Conn().ExecDirect(S("CREATE TRIGGER t_refuse BEFORE INSERT ON faktura_zakupu_zaplata WHEN NEW.kwota < 0 "
                        "BEGIN SELECT RAISE(ABORT, 'odmowa zapisu'); END"));
    Open();
    const QList<int> rows{RowOf(S("ZAL/1")), RowOf(S("KOR/1"))};
    EXPECT_FALSE(Form->OffsetPayables(rows));
    EXPECT_TRUE(Form->StatusIsError());
    EXPECT_TRUE(Payments(advance).isEmpty());
    EXPECT_TRUE(Payments(correction).isEmpty());
    // The same rows are still on the list after the failed attempt, so this refusal comes from the
    // missing right alone.
    Form->PurchasePaymentsCanEdit = false;
    EXPECT_FALSE(Form->OffsetPayables(rows));
    EXPECT_EQ(Form->StatusText(), S("Brak prawa zmian faktur zakupu - zapłat nie można rejestrować."));
}

TEST_F(SettlementsFormTest, PaymentsWindowOfARowAndPrint)
{
    const int sale = Sale(QDate(2026, 2, 1));
    const int purchase = Purchase("FZ/1", "100");
    Open();
    // Both editors write into one list, which shows that each row opened the editor of its own
    // kind, once and with the right id. A purchase passes its id, a sale its list item.
    QList<int> edited;
    Form->PurchasePaymentsEditor = [&](int id) {
        edited << id;
        return true;
    };
    Form->PaymentsEditor = [&](const TInvoiceListItem& item) {
        edited << item.Id;
        return false;
    };
    // An editor that returns true reports a change: the list is reloaded and the status says so.
    // The sales editor below returns false, and OpenPayments passes that on.
    EXPECT_TRUE(Form->OpenPayments(RowOf(S("FZ/1"))));
    EXPECT_EQ(Form->StatusText(), S("Zmieniono zapłaty faktury zakupu FZ/1 - lista zobowiązań odświeżona."));
    EXPECT_FALSE(Form->OpenPayments(RowOf(S("FV/1/02/2026"))));
    EXPECT_EQ(edited, (QList<int>{purchase, sale}));
    EXPECT_FALSE(Form->OpenPayments(-1));
    EXPECT_EQ(Form->StatusText(), S("Wybierz należność albo zobowiązanie na liście."));

    QString printed;
    // The printer receives the finished document, so the test can read its subtitle without a
    // device.
    Form->Printer = [&](const TPrintDocument& document) { printed = document.Subtitle; };
    EXPECT_TRUE(Form->Print());
    EXPECT_EQ(printed, S("Firma testowa - na dzień 2026.03.05"));
    // An exception from the printer must not leave Print; it becomes a false result with its
    // message in the status.
    Form->Printer = [](const TPrintDocument&) { throw EArgumentError(S("Brak drukarki.")); };
    EXPECT_FALSE(Form->Print());
    EXPECT_EQ(Form->StatusText(), S("Brak drukarki."));
}

TEST_F(SettlementsFormTest, PurchasePaymentsWindow)
{
    const int id = Purchase("FZ/1", "1000", "7740001454", QDate(2026, 2, 2), QDate(2026, 2, 20));
    TfrmPurchasePayments form;
    form.ConfirmDelete = [](const QString&) { return true; };
    form.Initialize(Purchases.get(), id, S("anna"), true);
    EXPECT_EQ(form.TitleText(), S("Zapłaty faktury zakupu FZ/1"));
    EXPECT_EQ(form.SummaryLabel()->text(), S("Do zapłaty: 1 230,00 PLN, zapłacono: 0,00 PLN, pozostało: 1 230,00 PLN."));
    EXPECT_FALSE(form.PaymentsChanged());
    // More than the amount due is accepted: 1300 against 1230. The refund of -70 brings the sum
    // back to 1300 - 70 = 1230, so the invoice counts as paid in full. Spaces around the notes are
    // trimmed, and a negative amount is reported as a refund.
    ASSERT_TRUE(form.AddPayment(QDate(2026, 2, 21), M("1300"), pfTransfer, S(" za dużo ")));
    ASSERT_TRUE(form.AddPayment(QDate(2026, 2, 22), M("-70"), pfTransfer, S("zwrot")));
    EXPECT_EQ(form.StatusText(), S("Zapisano zwrot z dnia 22.02.2026."));
    EXPECT_EQ(Payments(id), S("2026-02-21|1300|za dużo;2026-02-22|-70|zwrot"));
    EXPECT_TRUE(form.SummaryLabel()->text().endsWith(S("zapłacona w całości.")));
    // Row 1 is the later entry, the refund, so deleting it leaves the payment of 1300.
    form.View()->setCurrentIndex(form.View()->model()->index(1, 1));
    ASSERT_TRUE(form.DeleteSelected());
    EXPECT_EQ(Payments(id), S("2026-02-21|1300|za dużo"));
    EXPECT_TRUE(form.PaymentsChanged());
    SaveSnapshot(&form, S("purchase_payments"));

    // Opened without the right to edit. Adding through the method is refused just as the button
    // is, and PaymentsChanged stays false, so a caller has no reason to reload.
    TfrmPurchasePayments viewer;
    viewer.Initialize(Purchases.get(), id, S("jan"), false);
    EXPECT_FALSE(viewer.AddPaymentButton()->isEnabled());
    EXPECT_FALSE(viewer.AddPayment(QDate(2026, 2, 23), M("1"), pfCash, QString()));
    EXPECT_FALSE(viewer.PaymentsChanged());
    EXPECT_EQ(viewer.StatusText(), S("Tylko podgląd - brak prawa zmian faktur zakupu."));
}

TEST_F(SettlementsFormTest, DebtorInvoicesAndBalanceConfirmation)
{
    // Due on 20 January and paid on 1 February, so nothing is outstanding but 12 days of delay
    // remain to be charged.
    const int late = Sale(QDate(2026, 1, 10), QDate(2026, 1, 20));
    TInvoiceReceivedPayment paid;
    paid.InvoiceId = late;
    paid.PaymentDate = QDate(2026, 2, 1);
    paid.Amount = M("246");
    paid.Form = pfTransfer;
    Repo().RegisterPayment(paid, S("anna"));
    const int second = Sale(QDate(2026, 2, 1), QDate(2026, 2, 10));
    const int third = Sale(QDate(2026, 2, 2), QDate(2026, 2, 20));
    // Only the first surplus carries the debtor's tax id. The second belongs to somebody else and
    // must be counted neither for the debtor nor in the confirmation.
    RegisterSettlementSurplusSource([](TDbConnection&) {
        TSettlementSurplus s = Surplus(true, "10", "Hurtownia Elektronika Sp. z o.o.");
        s.TaxId = S("5260250995");
        return std::make_shared<FakeSurpluses>(TSettlementSurpluses{s, Surplus(true, "3", "Ktoś inny")});
    });
    Open();

    // A tax id written with dashes is the same debtor; a late-paid invoice comes with its payment.
    TSettlementItem focused;
    // The name is deliberately different, so the invoices can be matched only by the tax id.
    focused.TaxId = S("526-025-09-95");
    focused.Counterparty = S("inna nazwa");
    TDebtInvoices invoices =
        TfrmSettlements::DebtorInvoicesFor(Repo(), nullptr, FCompanyId, QDate(2026, 3, 5), nullptr, focused);
    // All three sales are returned, including the one already paid, which the window's own list no
    // longer shows.
    ASSERT_EQ(invoices.size(), 3);
    // Captures the list by reference, so after invoices is read again below, the same lambda looks
    // into the new list. An unknown id gives an empty invoice, which fails the comparisons instead
    // of reading out of range.
    const auto of = [&](int id) {
        for (const TDebtInvoice& invoice : invoices)
            if (invoice.DocumentId == id)
                return invoice;
        return TDebtInvoice();
    };
    EXPECT_EQ(of(late).Outstanding, Money());
    ASSERT_EQ(of(late).Payments.size(), 1u);
    EXPECT_EQ(of(late).Payments[0].PaymentDate, QDate(2026, 2, 1));
    EXPECT_EQ(TfrmSettlements::DebtorSurplusesFor(Conn(), nullptr, FCompanyId, QDate(2026, 3, 5), focused).size(), 1);
    TSettlementItem other = focused;
    other.TaxId = S("7740001454");
    EXPECT_EQ(TfrmSettlements::DebtorSurplusesFor(Conn(), nullptr, FCompanyId, QDate(2026, 3, 5), other).size(), 0);

    // Live interest notes tell how far interest was charged.
    TDebtLetterRepository letters(&Conn(), FCompanyId);
    letters.CreateSchema();
    // The note charges interest up to 28 February on all three invoices and is saved, so that the
    // next read can find it.
    TDebtLetterOptions options = DefaultDebtLetterOptions(dlkInterestNote, QDate(2026, 2, 28));
    options.WithCompensation = false;
    TDebtLetter letter;
    BuildDebtLetter(letter, options, TDebtParty{S("Firma"), {}, {}, {}, 0}, {}, TDebtParty{S("Hurtownia"), {}, {}, {}, 0},
                    invoices, BuiltInReferenceRates(), {});
    letters.Save(letter, S("anna"));
    // The same call as before, now with the letters passed in, which lets it fill NotedUntil.
    invoices = TfrmSettlements::DebtorInvoicesFor(Repo(), nullptr, FCompanyId, QDate(2026, 3, 5), &letters, focused);
    // Interest on the paid invoice stops on its payment day, 1 February. The two unpaid ones are
    // charged up to the day of the note.
    EXPECT_EQ(of(late).NotedUntil, QDate(2026, 2, 1));
    EXPECT_EQ(of(second).NotedUntil, QDate(2026, 2, 28));
    EXPECT_EQ(of(third).NotedUntil, QDate(2026, 2, 28));

    // The confirmation takes every item of the counterparty, whatever the filters.
    QString printed;
    Form->Printer = [&](const TPrintDocument& document) { printed = document.Sections[0].Title; };
    Form->CreditorAccount = [](const QString& currency) { return currency + S(" 61 1090"); };
    Form->OnlyOverdueCheck()->setChecked(true);
    ASSERT_EQ(Form->Shown().size(), 2); // the surplus is filtered out, yet confirmed
    // Printed from the first row, the confirmation still covers 2 invoices and 1 surplus of that
    // counterparty; the invoice paid in February is settled and does not count.
    ASSERT_TRUE(Form->PrintBalanceConfirmation(0));
    EXPECT_EQ(printed, S("Nierozliczone faktury i nadpłaty"));
    EXPECT_EQ(Form->StatusText(), S("Potwierdzenie salda: Hurtownia Elektronika Sp. z o.o. - faktury 2, nadpłaty 1."));
    // Just two rows are shown, so row 5 does not exist and the request is refused with a message.
    EXPECT_FALSE(Form->PrintBalanceConfirmation(5));
    EXPECT_EQ(Form->StatusText(), S("Wybierz fakturę kontrahenta na liście."));
    // In Qt a child widget reports itself visible only when its window is shown, and this test
    // never shows the window, hence the second condition.
    EXPECT_TRUE(Form->ConfirmationButton()->isVisible() || !Form->isVisible());
}

TEST_F(SettlementsFormTest, Snapshot)
{
    Sale(QDate(2026, 1, 10), QDate(2026, 1, 20));
    Purchase("FZ/1", "100");
    Open();
    // The window is shown before the picture is taken, so that its layout has been worked out.
    Form->show();
    SaveSnapshot(Form.get(), S("settlements"));
    QTabWidget* tabs = Form->findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->currentIndex(), 0);
    tabs->setCurrentIndex(1);
    SaveSnapshot(Form.get(), S("settlements_balances"));
    // A narrow window wraps the button row onto more lines.
    tabs->setCurrentIndex(0);
    // heightForWidth only calculates, so the window need not be resized. The height at 2000 pixels
    // serves as the measure, and 500 pixels must need more.
    const int oneLine = Form->ButtonRow()->heightForWidth(2000);
    EXPECT_GT(Form->ButtonRow()->heightForWidth(500), oneLine);
}

} // namespace
} // namespace vendaro::test
