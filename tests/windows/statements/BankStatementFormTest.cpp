// The bank statement window over the real statement store, settlement and
// advice on a SQLite file: the list and its filters, the summary, the panel of
// the chosen operation and which controls it enables.
#include "finance/statements/BankSettlementFixture.h"
#include "finance/statements/BankWhiteListCheck.h"
#include "support/windows/WindowTestSupport.h"
#include "ui/framework/AppDateText.h"
#include "ui/framework/AppDialog.h"
#include "ui/framework/AppEditors.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppTheme.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/AppGridTable.h"
#include "windows/statements/BankStatementForm.h"

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>

namespace vendaro::test {
namespace {

// One owner, so the advice offers the ZUS payment.
class OneOwnerZus : public IBankZusLink {
public:
    // The same single owner comes back for whatever company number is asked, so the offer does not
    // depend on which company the fixture made.
    QList<int> OwnerIds(int) override { return {1}; }
    QStringList OwnerNames(int) override { return {S("Jan Kowalski")}; }
    // No ZUS payment is ever found for a period, and adding or deleting one does nothing. A test
    // with this link can check what the panel offers, but not the outcome of running the action.
    TBankZusPayments PaymentsPaidBetween(int, const QDate&, const QDate&) override { return {}; }
    void AddPayment(TBankZusPayment&, const QString&) override {}
    void DeletePayment(int, bool) override {}
};

// Both lookups answer with nothing, so suggestions can run with a provider attached while no
// collective number leads to an invoice.
class TNoCollectiveIds : public IKsefCollectiveIdProvider {
public:
    QString Generate(const QList<TKsefCollectiveInvoice>&) override { return {}; }
    QStringList InvoicesOf(const QString&) override
    {
        ++Calls;
        return {};
    }
    int Calls = 0;
};

// Reads the grid as the user sees it, as text. The tests pass an index into Operations() as the
// row, which holds only while the grid shows the operations in that same order. Money and date
// cells are read through GridGetValue directly, so that they are compared by value and not by
// format.
QString Cell(const TfrmBankStatement& form, int row, int column)
{
    return GridGetValue(form.View(), row, column).toString();
}

// Copies the entries in the order shown, because their position matters: the index of an entry is
// what RunSelected takes.
QStringList Items(const QComboBox* combo)
{
    QStringList items;
    for (int i = 0; i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

class BankStatementFormTest : public BankSettlementTest {
protected:
    void SetUp() override
    {
        // The base fixture comes first because Open() hands its Store and Settlement to the
        // window. The settings, modal runner, scale and theme are shared by the whole process, so
        // they are put back to fixed values here; otherwise a test would depend on the one run
        // before it.
        BankSettlementTest::SetUp();
        ClearAppSettings();
        SetModalRunner(nullptr);
        ChangeWindowScale(100, false);
        SetAppThemeMode(tmLight, false);
    }
    void TearDown() override
    {
        // Windows left visible are hidden before the base fixture is torn down. They are not
        // deleted, as this code does not own them; the forms from Open() belong to the test body
        // and are gone by now.
        for (QWidget* window : QApplication::topLevelWidgets())
            if (window->isVisible())
                window->hide();
        SetModalRunner(nullptr);
        BankSettlementTest::TearDown();
    }

    // Opens the window as user "jan". The form gets the store, the settlement and the checker as
    // plain pointers, so they must outlive it: a test that uses a checker declares it before the
    // form. With the default empty editor the window cannot add a purchase.
    std::unique_ptr<TfrmBankStatement> Open(bool canEdit = true, TBankWhiteListChecker* checker = nullptr,
                                            TBankPurchaseEditor editor = {})
    {
        auto form = std::make_unique<TfrmBankStatement>();
        // The clock is fixed before Initialize, so the day the window first works with is
        // 20.03.2025 and not the day of the run. A ZAW-NR date not filed yet is expected to start
        // at this day.
        form->SetClock([] { return QDateTime(QDate(2025, 3, 20), QTime(10, 0)); });
        // Set before Initialize too, so the first list of actions is already built with the editor
        // known.
        form->SetPurchaseEditor(std::move(editor));
        form->Initialize(Store.get(), Settlement.get(), S("jan"), canEdit, checker);
        return form;
    }
    // Imports one operation with both dates given separately. Either may be an invalid QDate,
    // which is how a test makes an operation without a booking date.
    TStoredBankOperation Dated(const char* amount, const QDate& booked, const QDate& value, const char* title,
                               const char* currency = "PLN", bool reversal = false)
    {
        TBankOperation o;
        o.Amount = M(amount);
        o.BookingDate = booked;
        o.ValueDate = value;
        o.Title = S(title);
        o.Reversal = reversal;
        o.CounterpartyName = S("Kontrahent");
        return ImportOne(o, currency);
    }
    // An expense of 20 000,00 booked 15.03.2025 to "Dostawca", the NIP in its split payment.
    TStoredBankOperation BigExpense(const char* account, const char* title = "")
    {
        TBankOperation big;
        // The amount lies above the 15 000 zł from which the white-list check counts expenses, so
        // each operation made here is one that a check can take up.
        big.Amount = M("-20000");
        big.BookingDate = QDate(2025, 3, 15);
        big.ValueDate = big.BookingDate;
        big.Title = S(title);
        big.CounterpartyName = S("Dostawca");
        big.CounterpartyAccount = S(account);
        big.SplitTaxId = S("5260250995");
        return ImportOne(big);
    }
    // The buyer's payment of the whole sale, its number in the title: a strong match.
    TStoredBankOperation PaymentOf(int sale)
    {
        TBankOperation paid;
        // The amount is fixed, so the sale passed in must have exactly 1 230,00 to pay. Its number
        // in the title tells apart two sales of the same amount, which the test with two strong
        // matches needs.
        paid.Amount = M("1230");
        paid.BookingDate = QDate(2025, 3, 15);
        paid.ValueDate = paid.BookingDate;
        paid.Title = S("Zapłata za ") + Number(sale);
        paid.CounterpartyName = S("Hurtownia Elektronika Sp. z o.o.");
        return ImportOne(paid);
    }
    // An expense of 1 300,00 that paid one purchase of 1 230,00: 70,00 left.
    TStoredBankOperation ExpenseWithSurplus()
    {
        // The index 0 in Collective points into the one-element document list beside it. Of the 1
        // 300,00 the invoice takes 1 230,00, and the 70,00 left is the surplus that the tests
        // close, undo or display.
        const int purchase = Purchase("FZ/1");
        const TStoredBankOperation op = Operation("-1300");
        Settlement->SettleCollective(op, {Doc(bdkPurchase, purchase)}, Collective({0}), S("jan"));
        // The operation is read again because op still holds the state from before the settlement,
        // without the link and the remainder.
        return Reload(op.Id);
    }
    // A settled operation with a remainder, written straight as link rows.
    void Surplus(const char* amount, const char* covered, const char* currency)
    {
        // Goes past Settlement, so no invoice and no payment is created: 999 is only a number in
        // the link row. The covered amount is given without a sign even for an expense, so -300
        // covered by 200 leaves 100.
        const TStoredBankOperation op = Operation(amount, "Zapłata", currency);
        TBankOperationLink link;
        link.OperationId = op.Id;
        link.Kind = bdkSale;
        link.DocumentId = 999;
        link.Amount = M(covered);
        link.DocumentText = S("FV 1");
        Store->MarkSettledCollective(op.Id, S(kCollective), {link}, S("FV 1"), S("jan"));
    }
};

TEST_F(BankStatementFormTest, AnEmptyCompanyShowsZerosAndAnIdlePanel)
{
    auto form = Open();
    EXPECT_EQ(GridRowCount(form->View()), 0);
    EXPECT_EQ(form->SummaryLabel()->text(),
              S("Do rozliczenia: 0 (wpływy 0,00, wydatki 0,00), dopasowania pewne: 0, w programie: 0, spoza "
                "programu: 0."));
    EXPECT_EQ(form->SelectedIndex(), -1);
    EXPECT_EQ(form->ActionCombo()->count(), 0);
    EXPECT_EQ(form->CandidateCombo()->count(), 0);
    // The element type is spelled out because the accessors return different widget classes, from
    // which a bare braced list could not deduce one common pointer type.
    for (QWidget* w : std::initializer_list<QWidget*>{form->ActionCombo(), form->RunButton(), form->CandidateCombo(),
                                                      form->SettleButton(), form->SkipButton(), form->UndoButton(),
                                                      form->ZawNrDateEdit(), form->ZawNrButton(),
                                                      form->ZawNrPrintButton(), form->StrongButton(),
                                                      form->ProposedButton()})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    // Loading stays possible in an empty company, since a statement file is how the first
    // operations get in.
    EXPECT_TRUE(form->LoadButton()->isEnabled());
    EXPECT_FALSE(form->WhiteListButton()->isEnabled()) << "no checker";
    EXPECT_EQ(form->WhiteListLabel()->text(), QString());
    EXPECT_EQ(form->StatusText(), QString());
    EXPECT_EQ(form->TitleText(), S("Wyciąg bankowy"));
    // The settlement is valid here and only the store is null, so one missing part is enough for
    // the error although the message names both. The error must come from Initialize itself,
    // before a list is read.
    EXPECT_EQ(Raised<EArgumentNilError>([&] { form->Initialize(nullptr, Settlement.get(), S("jan"), true, nullptr); }),
              S("Okno wyciągu wymaga repozytorium wyciągów i rozliczania."));
}

TEST(BankStatementFormTexts, OperationCountTakesThePolishForm)
{
    // One takes the singular. Endings 2 to 4 take "operacje" unless the last two digits are 12 to
    // 14; the rest take "operacji". So 22 and 102 go with 2, while 12 and 112 do not, and 21 does
    // not go back to the singular.
    const std::pair<int, const char*> cases[] = {{0, "0 operacji"},   {1, "1 operacja"},   {2, "2 operacje"},
                                                 {4, "4 operacje"},   {5, "5 operacji"},   {12, "12 operacji"},
                                                 {14, "14 operacji"}, {21, "21 operacji"}, {22, "22 operacje"},
                                                 {24, "24 operacje"}, {112, "112 operacji"}, {102, "102 operacje"}};
    for (const auto& [count, text] : cases)
        EXPECT_EQ(TfrmBankStatement::OperationCountText(count), S(text)) << count;
}

TEST_F(BankStatementFormTest, RowsOfEachKindAndWhatThePanelOffers)
{
    const TStoredBankOperation reversal = Dated("-500", QDate(2025, 3, 14), QDate(2025, 3, 14), "Storno", "PLN", true);
    const TStoredBankOperation surplus = ExpenseWithSurplus();
    const TStoredBankOperation linked = Dated("-200", QDate(2025, 3, 13), QDate(2025, 3, 13), "Opłata");
    // The final true stores this as a link to a document and not as a settlement that made a
    // payment. The list tells the two apart: this row reads "powiązał", the row with the surplus
    // "rozliczył".
    Store->MarkSettled(linked.Id, bdkPurchase, 5, 0, S("FZ/9"), S("jan"), true);
    // There is no booking date, so the date column has to fall back to the value date, 10.03.2025,
    // as checked further down.
    const TStoredBankOperation valueOnly = Dated("300", QDate(), QDate(2025, 3, 10), "Wpłata");
    Settlement->SetZus(std::make_shared<OneOwnerZus>());
    TBankOperation toZus;
    toZus.Amount = M("-1600");
    // Paid in April for contributions of March: the action offered below names the period 03.2025
    // and not the month of the transfer.
    toZus.BookingDate = QDate(2025, 4, 10);
    toZus.ValueDate = toZus.BookingDate;
    toZus.Title = S("Składki 03.2025");
    toZus.CounterpartyName = S("ZUS");
    const TStoredBankOperation zus = ImportOne(toZus);

    auto form = Open();
    // The default filter would hide the linked operation, which is settled with nothing left over.
    // With the filter off all five operations made above are listed.
    form->OnlyOpenCheck()->setChecked(false);
    ASSERT_EQ(form->Operations().size(), 5);
    // Matches and advice run parallel to the operations: the same index belongs to the same
    // operation in all three lists, so they must have equal length.
    ASSERT_EQ(form->Matches().size(), 5);
    ASSERT_EQ(form->Advice().size(), 5);
    // Rows are looked up by id, so the test does not depend on the order in which the store
    // returns the operations.
    auto row = [&](int id) { return IndexOfStoredOperation(form->Operations(), id); };

    EXPECT_EQ(Cell(*form, row(reversal.Id), 8), S("storno"));
    ASSERT_TRUE(form->SelectOperation(reversal.Id));
    // A reversal gets no invoice to choose, so settling is off, yet it still has actions and can
    // be skipped.
    EXPECT_TRUE(form->Candidates().isEmpty());
    EXPECT_FALSE(form->Actions().isEmpty());
    EXPECT_TRUE(form->SkipButton()->isEnabled());
    EXPECT_FALSE(form->SettleButton()->isEnabled());

    EXPECT_EQ(Cell(*form, row(surplus.Id), 8), S("rozliczona – nadwyżka"));
    EXPECT_EQ(GridGetValue(form->View(), row(surplus.Id), 13).value<Money>(), M("70"));
    ASSERT_TRUE(form->SelectOperation(surplus.Id));
    // The action combo serves two lists. An open operation fills it from Actions(), a settled one
    // with a remainder from SurplusActions(). Here the first list must be empty, so that an index
    // in the combo can mean only a surplus action.
    EXPECT_TRUE(form->Actions().isEmpty());
    EXPECT_EQ(form->SurplusActions(), (QList<TBankSurplusAction>{bsaRefund, bsaOther})) << "no invoice for it";
    EXPECT_EQ(Items(form->ActionCombo()), (QStringList{S("Zwrot od kontrahenta (nadwyżka 70,00 PLN)"),
                                                       S("Odsetki / inne (nadwyżka 70,00 PLN, bez zapisu w KPiR)")}));
    EXPECT_FALSE(form->SurplusNoteEdit()->isHidden());
    EXPECT_TRUE(form->RunButton()->isEnabled());
    EXPECT_TRUE(form->UndoButton()->isEnabled());
    EXPECT_FALSE(form->SkipButton()->isEnabled());
    EXPECT_TRUE(Cell(*form, row(surplus.Id), 11).startsWith(S("rozliczył jan "))) << Cell(*form, row(surplus.Id), 11).toStdString();

    // The expected time is taken from the stored SettledAt instead of a literal, so the check
    // holds whatever moment the store recorded.
    EXPECT_EQ(Cell(*form, row(linked.Id), 11), S("powiązał jan ") + DateTimeText(Reload(linked.Id).SettledAt));
    EXPECT_EQ(Cell(*form, row(linked.Id), 10), S("FZ/9"));
    ASSERT_TRUE(form->SelectOperation(linked.Id));
    EXPECT_TRUE(form->SurplusActions().isEmpty());
    EXPECT_FALSE(form->RunButton()->isEnabled());
    EXPECT_TRUE(form->SurplusNoteEdit()->isHidden());

    EXPECT_EQ(GridGetValue(form->View(), row(valueOnly.Id), 1).toDate(), QDate(2025, 3, 10));

    ASSERT_TRUE(form->SelectOperation(zus.Id));
    EXPECT_TRUE(form->Actions().contains(bakZusPayment));
    EXPECT_TRUE(Items(form->ActionCombo()).contains(S("Zapisz zapłatę składek ZUS za 03.2025")))
        << Items(form->ActionCombo()).join(u'|').toStdString();
    EXPECT_FALSE(form->Actions().contains(bakAddPurchase)) << "no purchase editor";
}

TEST_F(BankStatementFormTest, AddPurchaseOnlyWithAnEditorAndCandidatesOfTheOwnSideFirst)
{
    const int purchase = Purchase("FZ/7");
    const int sale = Sale(QDate(2025, 3, 1), "1230");
    const TStoredBankOperation op = Operation("-77", "Usługa");
    // The permission is set once, on the settlement that both windows share. The second window
    // below differs only in having no editor, so the missing editor alone is what removes the
    // action.
    Settlement->SetCanAddPurchase(true);
    auto withEditor = Open(true, nullptr, [](TPurchaseInvoice&) { return false; });
    ASSERT_TRUE(withEditor->SelectOperation(op.Id));
    EXPECT_TRUE(withEditor->Actions().contains(bakAddPurchase));
    // The amount of 77,00 fits neither document of 1 230,00, yet both are offered for a manual
    // choice. Candidates() holds indices into Documents(), not document ids, hence the double
    // lookup below. The purchase comes first because the operation is an expense.
    ASSERT_EQ(withEditor->Candidates().size(), 2);
    EXPECT_EQ(withEditor->Documents()[withEditor->Candidates()[0]].Id, purchase);
    EXPECT_EQ(withEditor->Documents()[withEditor->Candidates()[1]].Id, sale);
    EXPECT_EQ(withEditor->CandidateCombo()->currentIndex(), 0);
    EXPECT_EQ(withEditor->CandidateCombo()->itemText(0),
              withEditor->Documents()[withEditor->Candidates()[0]].Describe() + S(" (pozostało 1 230,00 PLN)"));
    auto without = Open();
    ASSERT_TRUE(without->SelectOperation(op.Id));
    EXPECT_FALSE(without->Actions().contains(bakAddPurchase));
}

// "Nowa faktura zakupu": the editor gets the purchase prepared from the
// operation; only a saved one settles it and changes payments, and the
// white-list verdict of the new payment follows in the status.
TEST_F(BankStatementFormTest, TheNewPurchaseActionSettlesOnlyASavedInvoice)
{
    const TStoredBankOperation op = BigExpense("27114020040000300201355387", "Maszyna pakująca");
    Settlement->SetCanAddPurchase(true);
    // The editor reads the mode through a reference each time it is called, so one window can go
    // through all three answers. The middle one is the subtle case: the editor answers true but
    // has saved nothing, and the operation must still stay open.
    enum { cancel, answerWithoutSaving, save } mode = cancel;
    QList<TPurchaseInvoice> prepared;
    TBankWhiteListChecker checker(Store.get(), Purchases.get(), Contractors.get());
    auto form = Open(true, &checker, [&](TPurchaseInvoice& invoice) {
        // The copy is taken before the editor fills anything in, so it shows what the window
        // itself prepared from the operation.
        prepared << invoice;
        if (mode == cancel)
            return false;
        if (mode == save) {
            invoice.Number = S("FZ/77/2025");
            invoice.SupplierTaxId = S("5260250995");
            // Net 16 260,16 and VAT 3 739,84 at 23 % make exactly 20 000,00, the amount of the
            // expense, so the new invoice takes the whole operation and no surplus is left.
            invoice.Amounts = {NewPurchaseAmount(S("23"), M("16260.16"), M("3739.84"), false)};
            Purchases->Save(invoice, S("jan"));
        }
        return true;
    });
    ASSERT_TRUE(form->SelectOperation(op.Id));
    // The index is found once and used for all three runs. That works because the first two leave
    // the operation open and selected, with the same actions offered.
    const int action = form->Actions().indexOf(bakAddPurchase);
    ASSERT_GE(action, 0);

    for (auto unsaved : {cancel, answerWithoutSaving}) {
        mode = unsaved;
        EXPECT_FALSE(form->RunSelected(action));
        EXPECT_EQ(form->StatusText(), S("Nie zapisano faktury - operacja nadal do rozliczenia."));
        EXPECT_FALSE(form->StatusIsError());
        EXPECT_FALSE(form->PaymentsChanged());
        EXPECT_EQ(Reload(op.Id).State, bosOpen);
    }
    // One entry for each of the two runs: the editor was really asked both times, so the status
    // above does not come from a refusal before it opened.
    ASSERT_EQ(prepared.size(), 2);
    EXPECT_EQ(prepared[0].Id, 0);
    EXPECT_EQ(prepared[0].SupplierName, S("Dostawca"));
    // The due date is the booking day of the transfer: the invoice is treated as already paid on
    // that day.
    EXPECT_EQ(prepared[0].DueDate, QDate(2025, 3, 15));
    EXPECT_EQ(prepared[0].Notes, S("Z wyciągu bankowego: Dostawca - Maszyna pakująca"));

    mode = save;
    // Counted after the two unsaved runs, so the later difference of one is the payment made for
    // the saved invoice alone.
    const int before = PurchasePaymentRows();
    EXPECT_TRUE(form->RunSelected(action));
    EXPECT_TRUE(form->PaymentsChanged());
    ASSERT_EQ(prepared.size(), 3);
    const TStoredBankOperation settled = Reload(op.Id);
    EXPECT_EQ(settled.State, bosSettled);
    EXPECT_EQ(settled.DocumentKind, bdkPurchase);
    EXPECT_NE(settled.DocumentId, 0);
    EXPECT_EQ(PurchasePaymentRows(), before + 1);
    EXPECT_TRUE(form->StatusText().startsWith(S("Rozliczono: ")) && form->StatusText().contains(S("FZ/77/2025")))
        << form->StatusText().toStdString();
    EXPECT_TRUE(form->StatusText().endsWith(S(" Biała lista - wydatki powyżej 15 000 zł: na wykazie 0, bez "
                                              "sprawdzenia 1.")))
        << "a verdict without \"SPOZA WYKAZU\" still follows: " << form->StatusText().toStdString();
    EXPECT_FALSE(form->StatusIsError());
    EXPECT_EQ(form->SelectedIndex(), IndexOfStoredOperation(form->Operations(), op.Id)) << "kept";

    // Without an editor the window cannot make a purchase.
    const TStoredBankOperation other = Operation("-40", "Usługa");
    auto without = Open();
    ASSERT_TRUE(without->SelectOperation(other.Id));
    // RunAction takes the action itself and not a position in the combo, so it can be asked for
    // one that the panel does not offer. The window has to refuse it on its own.
    EXPECT_EQ(Raised<Exception>([&] { without->RunAction(without->SelectedIndex(), bakAddPurchase); }),
              S("Nowa faktura zakupu niedostępna w tym oknie."));
}

TEST_F(BankStatementFormTest, FiltersAndTheFocusedOperation)
{
    const TStoredBankOperation open = Operation("-20000", "Duża zapłata");
    const TStoredBankOperation skipped = Operation("-100", "Pominięta");
    // Written straight to the store before the window opens, so the first load already meets a
    // skipped operation.
    Store->MarkSkipped(skipped.Id, S("jan"), S("inne"));
    auto form = Open();
    EXPECT_EQ(form->Operations().size(), 1) << "only what is to settle";
    form->OnlyOpenCheck()->setChecked(false);
    EXPECT_EQ(form->Operations().size(), 2);
    ASSERT_TRUE(form->SelectOperation(skipped.Id));
    // The id 0 names no operation to focus, and the reload then keeps the one selected before.
    form->Reload(0);
    EXPECT_EQ(form->SelectedIndex(), IndexOfStoredOperation(form->Operations(), skipped.Id)) << "kept";

    // This filter takes over from "Tylko do rozliczenia": that box is unchecked at this point, yet
    // only open operations may be listed. It is disabled to show that it has no say meanwhile.
    form->OutsideOnlyCheck()->setChecked(true);
    EXPECT_FALSE(form->OnlyOpenCheck()->isEnabled());
    EXPECT_EQ(form->SelectedIndex(), -1) << "the filter removed it; nothing chosen instead";
    for (const TStoredBankOperation& o : form->Operations())
        EXPECT_EQ(o.State, bosOpen);

    // Code can check a disabled box, the user cannot. All three boxes are now checked, and the
    // warnings filter has to win over the other two.
    form->OnlyOpenCheck()->setChecked(true);
    form->WarningsOnlyCheck()->setChecked(true);
    EXPECT_FALSE(form->OnlyOpenCheck()->isEnabled());
    EXPECT_FALSE(form->OutsideOnlyCheck()->isEnabled());
    // The expense of 20 000,00 has no verdict saved at all, and that already counts as a warning;
    // the one of 100,00 lies below the limit.
    ASSERT_EQ(form->Operations().size(), 1);
    EXPECT_EQ(form->Operations()[0].Id, open.Id);
    EXPECT_EQ(form->SummaryLabel()->text(),
              S("Do rozliczenia: 1 (wpływy 0,00, wydatki 20 000,00), dopasowania pewne: 0, w programie: 0, spoza "
                "programu: 1. Ostrzeżenia białej listy: 1."));
}

TEST_F(BankStatementFormTest, UnsettledSurplusesInTheStatusLine)
{
    // The remainders are 100 - 50 = 50 and 300 - 200 = 100, so 150,00 PLN, and 40 - 20 = 20,00
    // EUR. An expense adds to the sum like an income, without its sign, and currencies are never
    // added together, while the count of three covers both.
    Surplus("100", "50", "PLN");
    Surplus("-300", "200", "PLN");
    Surplus("40", "20", "EUR");
    auto form = Open();
    EXPECT_EQ(form->StatusText(), S("Nierozliczone nadwyżki: 3 operacje, 150,00 PLN, 20,00 EUR."));
    auto viewOnly = Open(false);
    EXPECT_EQ(viewOnly->StatusText(), S("Tylko podgląd - brak uprawnienia do rozliczania wyciągu. Nierozliczone "
                                        "nadwyżki: 3 operacje, 150,00 PLN, 20,00 EUR."));
    EXPECT_FALSE(viewOnly->StatusIsError());
}

TEST_F(BankStatementFormTest, EnablingByStateAndRight)
{
    const TStoredBankOperation open = Operation("-50", "Otwarta");
    const TStoredBankOperation settled = Operation("-60", "Rozliczona");
    // A plain settlement without link rows leaves no surplus to deal with, which is why this
    // operation can only be undone, unlike the one from ExpenseWithSurplus.
    Store->MarkSettled(settled.Id, bdkPurchase, 5, 0, S("FZ/5"), S("jan"), false);
    const TStoredBankOperation skipped = Operation("-70", "Pominięta");
    Store->MarkSkipped(skipped.Id, S("jan"), S("inne"));
    const TStoredBankOperation surplus = ExpenseWithSurplus();
    TBankWhiteListInfo notListed;
    notListed.Status = bwsNotListed;
    notListed.TaxId = S("5260250995");
    const TStoredBankOperation unlisted = Operation("-20000", "Spoza wykazu");
    Store->SaveWhiteList(unlisted.Id, notListed);
    const TStoredBankOperation filed = Operation("-20000", "Złożone");
    Store->SaveWhiteList(filed.Id, notListed);
    // The filing is an addition to the "not listed" verdict and does not settle the operation, so
    // it can still be run and skipped.
    Store->SetZawNr(filed.Id, QDate(2025, 3, 18), S("jan"));

    // Enabled: run, skip, undo, ZAW-NR date, ZAW-NR button, ZAW-NR print.
    struct TCase {
        const char* Name;
        int Id;
        bool Run, Skip, Undo, Date, ZawNr, Print;
    };
    // The flags are those for a user who may edit. The surplus row is settled and still has an
    // action to run. In the filed row the date is locked, but its button stays on because it now
    // takes the filing back.
    const TCase cases[] = {
        {"open", open.Id, true, true, false, false, false, false},
        {"settled", settled.Id, false, false, true, false, false, false},
        {"skipped", skipped.Id, false, false, true, false, false, false},
        {"surplus", surplus.Id, true, false, true, false, false, false},
        {"not listed", unlisted.Id, true, true, false, true, true, true},
        {"filed", filed.Id, true, true, false, false, true, true},
    };
    TBankWhiteListChecker checker(Store.get(), Purchases.get(), Contractors.get());
    // Without the right to edit, every flag but the last is expected to be false, which the
    // "canEdit &&" in the checks expresses. Printing stores nothing, so its flag is compared
    // alone.
    for (bool canEdit : {true, false}) {
        auto form = Open(canEdit, &checker);
        form->OnlyOpenCheck()->setChecked(false);
        EXPECT_EQ(form->WhiteListButton()->isEnabled(), canEdit);
        EXPECT_EQ(form->LoadButton()->isEnabled(), canEdit);
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(c.Name) + (canEdit ? " editing" : " view only"));
            ASSERT_TRUE(form->SelectOperation(c.Id));
            EXPECT_EQ(form->RunButton()->isEnabled(), canEdit && c.Run);
            EXPECT_EQ(form->SkipButton()->isEnabled(), canEdit && c.Skip);
            EXPECT_EQ(form->UndoButton()->isEnabled(), canEdit && c.Undo);
            EXPECT_EQ(form->ZawNrDateEdit()->isEnabled(), canEdit && c.Date);
            EXPECT_EQ(form->ZawNrButton()->isEnabled(), canEdit && c.ZawNr);
            EXPECT_EQ(form->ZawNrPrintButton()->isEnabled(), c.Print);
        }
        ASSERT_TRUE(form->SelectOperation(filed.Id));
        EXPECT_EQ(form->ZawNrButton()->text(), S("Cofnij ZAW-NR"));
        // A filed operation shows its stored day. One not yet filed gets the day of the window's
        // clock, 20.03.2025, so moving between the two rows must replace the date each time.
        EXPECT_EQ(form->ZawNrDateEdit()->Date(), QDate(2025, 3, 18));
        ASSERT_TRUE(form->SelectOperation(unlisted.Id));
        EXPECT_EQ(form->ZawNrButton()->text(), S("Zapisz złożenie ZAW-NR"));
        EXPECT_EQ(form->ZawNrDateEdit()->Date(), QDate(2025, 3, 20));
        EXPECT_FALSE(form->WhiteListLabel()->text().isEmpty());
        EXPECT_EQ(form->WhiteListLabel()->palette().color(QPalette::WindowText), ThemeErrorColor());
    }
}

TEST_F(BankStatementFormTest, SkipAndTheZawNrFiling)
{
    const TStoredBankOperation open = Operation("-50", "Otwarta");
    TBankWhiteListInfo notListed;
    notListed.Status = bwsNotListed;
    notListed.TaxId = S("5260250995");
    const TStoredBankOperation unlisted = Operation("-20000", "Spoza wykazu"); // booked 15.03.2025
    Store->SaveWhiteList(unlisted.Id, notListed);

    auto viewOnly = Open(false);
    viewOnly->OnlyOpenCheck()->setChecked(false);
    ASSERT_TRUE(viewOnly->SelectOperation(open.Id));
    EXPECT_FALSE(viewOnly->SkipSelected());
    TPrintDocument document;
    EXPECT_FALSE(viewOnly->ZawNrDocument(document)) << "listed or unchecked: nothing to notify";
    ASSERT_TRUE(viewOnly->SelectOperation(unlisted.Id));
    EXPECT_TRUE(viewOnly->ZawNrDocument(document)) << "the print needs no edit right";
    int previews = 0;
    {
        // Within this block every modal dialog goes to the lambda instead of opening, so the click
        // cannot wait for a user. The cancel answer closes the preview, and the closing brace ends
        // the replacement.
        TAppModalRunnerScope preview([&](QDialog&) {
            ++previews;
            return int(mrCancel);
        });
        viewOnly->ZawNrPrintButton()->click();
    }
    EXPECT_EQ(previews, 1) << "the print preview of the ZAW-NR data";
    // The day itself is acceptable, one after the booking, so only the missing right can be the
    // reason for the refusal.
    EXPECT_FALSE(viewOnly->MarkZawNr(QDate(2025, 3, 16)));

    auto form = Open();
    // The clock is moved on after opening: with 25.03.2025 as today, the late filing of 23.03 is
    // already in the past and 26.03 is the first day in the future.
    form->SetClock([] { return QDateTime(QDate(2025, 3, 25), QTime(10, 0)); });
    form->OnlyOpenCheck()->setChecked(false);
    ASSERT_TRUE(form->SelectOperation(open.Id));
    EXPECT_TRUE(form->SkipSelected());
    EXPECT_EQ(Reload(open.Id).State, bosSkipped);
    EXPECT_EQ(form->StatusText(), S("Operację pominięto (bez faktury)."));
    EXPECT_FALSE(form->PaymentsChanged());

    struct TCase {
        QDate Day;
        bool Saved;
        const char* Status;
        bool Error;
    };
    // The operation was booked on 15.03.2025. The day before is refused and the same day accepted;
    // the term ends seven days later, on 22.03. A filing on 23.03 is late but still saved, so that
    // row expects both a stored day and the error style.
    const TCase cases[] = {
        {QDate(), false, "Podaj dzień złożenia ZAW-NR.", true},
        {QDate(2025, 3, 26), false, "Dzień złożenia ZAW-NR nie może być w przyszłości.", true},
        {QDate(2025, 3, 14), false, "ZAW-NR składa się po przelewie - dzień złożenia przed dniem operacji.", true},
        {QDate(2025, 3, 15), true, "Zapisano złożenie ZAW-NR 15.03.2025.", false},
        {QDate(2025, 3, 23), true,
         "Zapisano złożenie ZAW-NR 23.03.2025. Po terminie (22.03.2025) - zawiadomienie nie usuwa sankcji.", true},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Status);
        ASSERT_TRUE(form->SelectOperation(unlisted.Id));
        // With no day in the argument the edit is emptied as well, so that no day is left in
        // either place.
        if (!c.Day.isValid())
            form->ZawNrDateEdit()->Clear();
        EXPECT_EQ(form->MarkZawNr(c.Day), c.Saved);
        EXPECT_EQ(form->StatusText(), S(c.Status));
        EXPECT_EQ(form->StatusIsError(), c.Error);
        // A refused day must leave nothing in the store. The accepted cases are undone at the end
        // of their turn, so every case starts from an operation without a filing.
        EXPECT_EQ(Reload(unlisted.Id).WhiteList.ZawNrDate, c.Saved ? c.Day : QDate());
        if (c.Saved) {
            EXPECT_EQ(form->SelectedIndex(), IndexOfStoredOperation(form->Operations(), unlisted.Id)) << "kept";
            EXPECT_EQ(form->ZawNrButton()->text(), S("Cofnij ZAW-NR"));
            // The method takes the filing back at once. The question belongs to the button, which
            // is tried after the loop.
            EXPECT_TRUE(form->UndoZawNr());
            EXPECT_EQ(form->StatusText(), S("Cofnięto oznaczenie złożenia ZAW-NR."));
            EXPECT_FALSE(Reload(unlisted.Id).WhiteList.ZawNrDate.isValid());
        }
    }
    // The button asks before taking the filing back.
    ASSERT_TRUE(form->MarkZawNr(QDate(2025, 3, 16)));
    QStringList asked;
    // The runner receives any QDialog, so the cast picks out the question windows and only those
    // are noted. Comparing the whole list below also proves that exactly one question was asked.
    TAppModalRunnerScope runner([&](QDialog& dialog) {
        if (auto* question = dynamic_cast<TfrmAppDialog*>(&dialog))
            asked << question->Options().EffectiveTitle() + S(": ") + question->Options().Message;
        return int(mrNo);
    });
    form->ZawNrButton()->click();
    EXPECT_EQ(asked, QStringList{S("Wyciąg bankowy: Cofnąć oznaczenie złożenia ZAW-NR dla tej operacji?")});
    EXPECT_EQ(Reload(unlisted.Id).WhiteList.ZawNrDate, QDate(2025, 3, 16)) << "answered no";
}

TEST_F(BankStatementFormTest, SettleWithTheChosenInvoiceAndUndo)
{
    const int purchase = Purchase("FZ/1");
    const TStoredBankOperation op = Operation("-1230", "Zapłata FZ/1");
    const TStoredBankOperation lone = Operation("-15", "Opłata");
    auto form = Open();
    form->OnlyOpenCheck()->setChecked(false);
    ASSERT_TRUE(form->SelectOperation(lone.Id));
    // The combo is emptied as well as passing -1, because an invoice can be offered and
    // preselected even for an operation it does not fit. Nothing is chosen then, and the window
    // has to say so.
    form->CandidateCombo()->setCurrentIndex(-1);
    EXPECT_FALSE(form->SettleSelected(-1));
    EXPECT_EQ(form->StatusText(), S("Wybierz fakturę dla operacji."));
    EXPECT_TRUE(form->StatusIsError());

    ASSERT_TRUE(form->SelectOperation(op.Id));
    ASSERT_FALSE(form->Candidates().isEmpty());
    // A copy, so the description compared after settling does not hang on the form's own list.
    const TBankDocument document = form->Documents()[form->Candidates()[0]];
    ASSERT_EQ(document.Id, purchase);
    const int before = PurchasePaymentRows();
    form->SettleButton()->click();
    EXPECT_TRUE(form->StatusText().startsWith(S("Rozliczono: ") + document.Describe() + S(".")))
        << form->StatusText().toStdString();
    EXPECT_FALSE(form->StatusIsError());
    EXPECT_TRUE(form->PaymentsChanged());
    EXPECT_EQ(PurchasePaymentRows(), before + 1);
    const TStoredBankOperation settled = Reload(op.Id);
    EXPECT_EQ(settled.State, bosSettled);
    EXPECT_EQ(form->SelectedIndex(), IndexOfStoredOperation(form->Operations(), op.Id)) << "kept";

    // Undo asks first; no keeps everything.
    QStringList asked;
    // The runner reads the answer through a reference, so the same runner first says no and later
    // yes.
    int answer = mrNo;
    TAppModalRunnerScope runner([&](QDialog& dialog) {
        if (auto* question = dynamic_cast<TfrmAppDialog*>(&dialog))
            asked << question->Options().Message;
        return answer;
    });
    form->UndoButton()->click();
    // The question names the signed amount and the stored document text. That is why the settled
    // operation was read again before the click.
    EXPECT_EQ(asked, QStringList{S("Cofnąć rozliczenie operacji -1 230,00 i usunąć utworzony z niej zapis (")
                                 + settled.DocumentText + S(")?")});
    EXPECT_EQ(Reload(op.Id).State, bosSettled);
    answer = mrYes;
    form->UndoButton()->click();
    EXPECT_EQ(Reload(op.Id).State, bosOpen);
    // The undo must remove the very payment that the settlement made and no other, so the count
    // returns to what it was before the first click.
    EXPECT_EQ(PurchasePaymentRows(), before);
    EXPECT_TRUE(form->StatusText().startsWith(S("Usunięto zapłatę - operacja do rozliczenia.")))
        << form->StatusText().toStdString();

    // A skipped operation goes back without a question and changes no payment.
    auto other = Open();
    // A new window is used because the first has already reported changed payments, and this part
    // has to show that skipping and taking it back leave that flag false.
    other->OnlyOpenCheck()->setChecked(false);
    ASSERT_TRUE(other->SelectOperation(lone.Id));
    ASSERT_TRUE(other->SkipSelected());
    // The two questions of the undo above are dropped first, so that an empty list proves the
    // silence of this one.
    asked.clear();
    ASSERT_TRUE(other->SelectOperation(lone.Id));
    other->UndoButton()->click();
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_TRUE(other->StatusText().startsWith(S("Operacja do rozliczenia."))) << other->StatusText().toStdString();
    EXPECT_FALSE(other->PaymentsChanged());
    EXPECT_EQ(Reload(lone.Id).State, bosOpen);
}

TEST_F(BankStatementFormTest, StrongMatchesProposedActionsAndTheChosenAction)
{
    const TStoredBankOperation income = PaymentOf(Sale(QDate(2025, 3, 1), "1230"));
    // The owner's name equals the counterparty of the withdrawal. This is how the advice knows it
    // as the owner's own money and proposes an action for it, while the expense of 40,00 gets no
    // proposal.
    Settlement->SetOwnerNames({S("Jan Kowalski")});
    TBankOperation owner;
    owner.Amount = M("-3000");
    owner.BookingDate = QDate(2025, 3, 16);
    owner.ValueDate = owner.BookingDate;
    owner.Title = S("Wypłata własna");
    owner.CounterpartyName = S("Jan Kowalski");
    const TStoredBankOperation withdrawal = ImportOne(owner);
    const TStoredBankOperation other = Operation("-40", "Coś innego");

    QStringList asked;
    TAppModalRunnerScope runner([&](QDialog& dialog) {
        if (auto* question = dynamic_cast<TfrmAppDialog*>(&dialog))
            asked << question->Options().Message;
        return int(mrYes);
    });
    auto form = Open();
    ASSERT_EQ(form->StrongCount(), 1) << form->Matches().value(IndexOfStoredOperation(form->Operations(), income.Id))
                                             .Reason.toStdString();
    ASSERT_EQ(form->ProposedCount(), 1);
    form->StrongButton()->click();
    // value(0) gives an empty text when nothing was asked, so a missing question fails the
    // comparison instead of reading outside the list.
    EXPECT_EQ(asked.value(0), S("Utworzyć zapłaty faktur dla operacji z dopasowaniem pewnym (1)?"));
    EXPECT_EQ(form->StatusText(), S("Rozliczono operacji: 1."));
    EXPECT_TRUE(form->PaymentsChanged());
    EXPECT_EQ(Reload(income.Id).State, bosSettled);
    // The settled income must have left the count of strong matches after the first run, or this
    // click would ask again.
    form->StrongButton()->click();
    EXPECT_EQ(asked.size(), 1) << "nothing strong is left: no question";

    form->ProposedButton()->click();
    EXPECT_EQ(asked.size(), 2);
    EXPECT_EQ(form->StatusText(), S("Wykonano czynności: 1."));
    // The proposed action for the owner's withdrawal is a skip: it is closed without an invoice or
    // a payment.
    EXPECT_EQ(Reload(withdrawal.Id).State, bosSkipped);
    EXPECT_EQ(Reload(other.Id).State, bosOpen) << "a skip without document is never proposed";

    ASSERT_TRUE(form->SelectOperation(other.Id));
    // The position is looked up because the number and order of the offered actions depend on the
    // operation.
    const int skip = form->Actions().indexOf(bakSkip);
    ASSERT_GE(skip, 0);
    EXPECT_TRUE(form->RunSelected(skip));
    EXPECT_EQ(form->StatusText(), S("Operację pominięto (bez dokumentu)."));
    EXPECT_EQ(Reload(other.Id).State, bosSkipped);
    EXPECT_EQ(form->RunProposed(), 0);
    EXPECT_EQ(form->StatusText(), S("Wykonano czynności: 0."));
}

// "Zatwierdź pewne" reports the settlement's errors: in error style only when
// nothing was settled. "Wykonaj proponowane" with nothing proposed asks nothing.
TEST_F(BankStatementFormTest, StrongSettlingReportsErrorsInErrorStyleOnlyWhenNothingWasSettled)
{
    QList<TStoredBankOperation> incomes;
    for (int i = 0; i < 2; ++i)
        incomes << PaymentOf(Sale(QDate(2025, 3, 1), "1230"));
    QStringList asked;
    TAppModalRunnerScope runner([&](QDialog& dialog) {
        if (auto* question = dynamic_cast<TfrmAppDialog*>(&dialog))
            asked << question->Options().Message;
        return int(mrYes);
    });
    // Settles an operation through the shared settlement as another user, using the match the
    // window found itself. The window is not told, so its own copy still says open, which is the
    // conflict under test. The lambda returns nothing because a fatal GoogleTest assertion may
    // stand only in a void function.
    const auto settleBehindTheWindow = [&](const TfrmBankStatement& form, int id) {
        const int i = IndexOfStoredOperation(form.Operations(), id);
        ASSERT_GE(i, 0);
        Settlement->Settle(form.Operations()[i], form.Documents()[form.Matches()[i].DocumentIndex], S("anna"));
    };

    // One of the two was settled elsewhere meanwhile: the other is, in normal style.
    auto form = Open();
    ASSERT_EQ(form->StrongCount(), 2);
    ASSERT_EQ(form->ProposedCount(), 0);
    form->ProposedButton()->click();
    EXPECT_TRUE(asked.isEmpty()) << "nothing proposed: no question";
    settleBehindTheWindow(*form, incomes[0].Id);
    // Called directly and not through the button, so no question comes first. The result counts
    // what was really settled: one of two, as the other is refused by the settlement.
    EXPECT_EQ(form->SettleStrong(), 1);
    EXPECT_TRUE(form->StatusText().startsWith(S("Rozliczono operacji: 1. "))) << form->StatusText().toStdString();
    EXPECT_FALSE(form->StatusIsError());
    EXPECT_TRUE(form->PaymentsChanged());

    // Both settled elsewhere: nothing settled, the errors in error style.
    for (const TStoredBankOperation& income : incomes)
        Settlement->Undo(Reload(income.Id));
    // A second window is needed for two reasons: it loads both incomes as open again, and its flag
    // of changed payments starts as false.
    auto again = Open();
    ASSERT_EQ(again->StrongCount(), 2);
    for (const TStoredBankOperation& income : incomes)
        settleBehindTheWindow(*again, income.Id);
    EXPECT_EQ(again->SettleStrong(), 0);
    EXPECT_TRUE(again->StatusText().startsWith(S("Rozliczono operacji: 0. "))) << again->StatusText().toStdString();
    EXPECT_TRUE(again->StatusIsError());
    EXPECT_FALSE(again->PaymentsChanged());
}

// Undo: a link to a payment already in the program goes without a question and
// changes no payment; a multi-document settlement with surplus links says in
// its question that the surplus settlements go too.
TEST_F(BankStatementFormTest, UndoOfALinkAsksNothingAndOfASurplusSettlementSaysSo)
{
    const int sale = Sale(QDate(2025, 3, 1), "0");
    const TStoredBankOperation linked = Operation("1230", "Zapłata gotówką wpłacona na rachunek");
    // The sale made with "0" already has a payment, and as the newest row it has the highest id.
    // The link stored next points to that payment, so undoing the link must leave it alone.
    const int payment = Text(Conn(), S("SELECT MAX(id) FROM faktura_wplata")).toInt();
    Store->MarkSettled(linked.Id, bdkSale, sale, payment, Number(sale), S("jan"), true);
    const TStoredBankOperation surplus = ExpenseWithSurplus();
    auto form = Open();
    form->OnlyOpenCheck()->setChecked(false);
    ASSERT_TRUE(form->SelectOperation(surplus.Id));
    // The refund gives the operation a surplus link beside the invoice link. Without it the
    // question below would have no reason to mention surpluses.
    ASSERT_TRUE(form->CloseSurplusSelected(bskRefund, S("zwrot")));
    ASSERT_EQ(Reload(surplus.Id).SurplusCount, 1);
    // Reset here, so the later check speaks only of undoing the link and not of the steps before
    // it.
    form->SetPaymentsChanged(false);

    QStringList asked;
    TAppModalRunnerScope runner([&](QDialog& dialog) {
        // The caption of the confirming button is recorded along with title and message, because
        // for a deletion it must read "Usuń" and not a plain yes.
        if (auto* question = dynamic_cast<TfrmAppDialog*>(&dialog))
            asked << question->Options().EffectiveTitle() + S(": ") + question->Options().Message + S(" [")
                         + question->Options().ButtonCaption(dbYes) + S("]");
        return int(mrNo);
    });
    const int payments = PaymentRows();
    ASSERT_TRUE(form->SelectOperation(linked.Id));
    form->UndoButton()->click();
    EXPECT_TRUE(asked.isEmpty());
    EXPECT_EQ(Reload(linked.Id).State, bosOpen);
    EXPECT_EQ(PaymentRows(), payments) << "the payment was there before the statement";
    EXPECT_TRUE(form->StatusText().startsWith(S("Operacja do rozliczenia."))) << form->StatusText().toStdString();
    EXPECT_FALSE(form->PaymentsChanged());

    ASSERT_TRUE(form->SelectOperation(surplus.Id));
    const TStoredBankOperation settled = Reload(surplus.Id);
    form->UndoButton()->click();
    // The number in brackets counts the invoice payments, one here. The refund is not in it and is
    // announced by the last sentence instead.
    EXPECT_EQ(asked, QStringList{S("Wyciąg bankowy: Cofnąć rozliczenie operacji -1 300,00 i usunąć utworzone z niej "
                                   "zapłaty faktur (1): ")
                                 + settled.DocumentText
                                 + S("? Cofnięte zostaną także rozliczenia nadwyżki. [Usuń]")});
    EXPECT_EQ(Reload(surplus.Id).State, bosSettled) << "answered no";
}

// An import whose statement does not balance is reported in error style,
// though every operation was read.
TEST_F(BankStatementFormTest, AnImportWithWarningsIsShownInErrorStyle)
{
    TTempDir dir;
    const QString fileName = dir.File(S("niepelny.sta"));
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // 1 000,00 less 150,00 is 850,00, but the closing balance says 900,00. The operation itself is
    // complete, so it is imported and only the balance gives a warning.
    file.write(S(":20:ST250316\n:25:PL61 1090 1014 0000 0712 1981 2874\n:28C:6/1\n:60F:C250315PLN1000,00\n"
                 ":61:2503160316D150,00NTRF REF1//BANK1\n:86:Czynsz za kwiecień\n:62F:C250316PLN900,00\n-")
                   .toUtf8());
    // Closed before the import, since what QFile still holds in its buffer might otherwise be
    // missing from the file being read.
    file.close();
    auto form = Open();
    ASSERT_TRUE(form->ImportFile(fileName));
    EXPECT_TRUE(form->StatusText().startsWith(S("MT940: Wczytano operacji: 1"))) << form->StatusText().toStdString();
    EXPECT_TRUE(form->StatusText().contains(S("Wyciąg 6/1: saldo początkowe i operacje nie dają salda końcowego")))
        << form->StatusText().toStdString();
    EXPECT_TRUE(form->StatusIsError());
    EXPECT_EQ(form->Operations().size(), 1);
}

TEST_F(BankStatementFormTest, TheSurplusClosedAsARefundAndTakenBack)
{
    const TStoredBankOperation op = ExpenseWithSurplus();
    auto form = Open();
    // Found without touching the filters: an operation with a surplus left is still something to
    // settle, though its state is already settled.
    ASSERT_TRUE(form->SelectOperation(op.Id));
    form->ActionCombo()->setCurrentIndex(-1);
    // With nothing chosen in the combo or in the argument, the text speaks of the surplus, not of
    // an invoice as it does for an open operation.
    EXPECT_FALSE(form->RunSelected(-1));
    EXPECT_EQ(form->StatusText(), S("Wybierz czynność dla nadwyżki operacji."));
    ASSERT_EQ(form->SurplusActions().value(0), bsaRefund);
    // The spaces around the note should do no harm. The field is expected to be empty after the
    // action, so the note is not carried over to another operation.
    form->SurplusNoteEdit()->setText(S("  zwrot przelewem "));
    EXPECT_TRUE(form->RunSelected(0));
    EXPECT_FALSE(form->StatusIsError()) << form->StatusText().toStdString();
    EXPECT_EQ(form->SurplusNoteEdit()->text(), QString());
    const TStoredBankOperation closed = Reload(op.Id);
    EXPECT_EQ(closed.SurplusCount, 1);
    // The refund takes the whole 70,00, so nothing remains. From here on the only action offered
    // is taking it back.
    EXPECT_EQ(closed.Remaining(), Money());
    EXPECT_FALSE(form->PaymentsChanged()) << "closing without a document changes no payment";

    // The surplus rows stay behind the "Tylko do rozliczenia" filter: list everything.
    form->OnlyOpenCheck()->setChecked(false);
    ASSERT_TRUE(form->SelectOperation(op.Id));
    ASSERT_EQ(form->SurplusActions(), QList<TBankSurplusAction>{bsaUndo});
    QStringList asked;
    TAppModalRunnerScope runner([&](QDialog& dialog) {
        if (auto* question = dynamic_cast<TfrmAppDialog*>(&dialog))
            asked << question->Options().Message;
        return int(mrYes);
    });
    form->RunButton()->click();
    EXPECT_EQ(asked, QStringList{S("Cofnąć rozliczenie nadwyżki operacji -1 300,00 (1) i usunąć utworzone przy nim "
                                   "zapłaty faktur? Rozliczenie faktur operacji zostaje.")});
    // Only the refund is undone: 70,00 is free again, and the 1 230,00 paid to the invoice stays.
    EXPECT_EQ(Reload(op.Id).Remaining(), M("70"));
    // Taking back a surplus settlement is reported as a change of payments even here, where the
    // refund had made none.
    EXPECT_TRUE(form->PaymentsChanged());
}

TEST_F(BankStatementFormTest, ImportingAStatementFileTwiceAddsNothingTheSecondTime)
{
    TTempDir dir;
    const QString fileName = dir.File(S("wyciag.sta"));
    QFile file(fileName);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The balances agree, 1 000,00 - 150,00 + 200,00 = 1 050,00, so no warning joins the status.
    // The second entry has no separate booking day and no reference, and has to be read all the
    // same.
    file.write(S(":20:ST250315\n:25:PL61 1090 1014 0000 0712 1981 2874\n:28C:5/1\n:60F:C250314PLN1000,00\n"
                 ":61:2503150315D150,00NTRF REF1//BANK1\n:86:Czynsz za marzec\n"
                 ":61:250315C200,NTRFNONREF\n:86:Wpłata własna\n:62F:C250315PLN1050,00\n-")
                   .toUtf8());
    file.close();
    TBankWhiteListChecker checker(Store.get(), Purchases.get(), Contractors.get());
    auto form = Open(true, &checker);
    // The answers of the file choice in turn: the file, then an empty name, which stands for
    // cancelling. takeFirst needs an entry for every click, so another click on the button needs
    // another entry here.
    QStringList chosen{fileName, QString()};
    form->ChooseStatementFile = [&] { return chosen.takeFirst(); };
    form->LoadButton()->click();
    EXPECT_TRUE(form->StatusText().startsWith(S("MT940: Wczytano operacji: 2"))) << form->StatusText().toStdString();
    // The only expense is 150,00, far below the limit. The check still runs after the import and
    // says that it had nothing to do.
    EXPECT_TRUE(form->StatusText().contains(S("Biała lista: brak wydatków powyżej 15 000 zł do sprawdzenia.")))
        << form->StatusText().toStdString();
    EXPECT_EQ(form->Operations().size(), 2);
    form->LoadButton()->click(); // cancelled: nothing happens
    EXPECT_TRUE(form->StatusText().startsWith(S("MT940: Wczytano operacji: 2")));

    EXPECT_TRUE(form->ImportFile(fileName));
    // The same file gives the same two operations, which are recognised as already stored.
    EXPECT_TRUE(form->StatusText().startsWith(S("MT940: Brak nowych operacji"))) << form->StatusText().toStdString();
    EXPECT_FALSE(form->StatusText().contains(S("Biała lista"))) << "nothing added, nothing checked";
    EXPECT_FALSE(form->ImportFile(dir.File(S("brak.sta"))));
    EXPECT_TRUE(form->StatusIsError());
    EXPECT_FALSE(Open(false)->ImportFile(fileName)) << "view only";
}

TEST_F(BankStatementFormTest, AnImportChecksEveryPendingExpenseAndListsTheStoredVerdicts)
{
    // A settled expense without a verdict is not among those to settle, yet each import checks it again;
    // a decided one stays as it was. Whatever the list shows, it shows the verdicts as stored.
    const TStoredBankOperation settled = BigExpense("61109010140000071219812874");
    // Settled without a verdict: the filter hides it, but the check does not leave it out.
    Store->MarkSettled(settled.Id, bdkPurchase, 5, 0, S("FZ/5"), S("jan"), false);
    const TStoredBankOperation decided = BigExpense("61109010140000071219812874");
    TBankWhiteListInfo listed;
    listed.Status = bwsListed;
    listed.TaxId = S("5260250995");
    listed.Value = M("20000");
    // A moment well before the imports, so a repeated check of this operation would show as a
    // changed time.
    listed.CheckedAt = QDateTime(QDate(2025, 3, 15), QTime(9, 0));
    listed.Evidence = S("Plik płaski 2025-03-15 nr 1");
    Store->SaveWhiteList(decided.Id, listed);
    TBankWhiteListChecker checker(Store.get(), Purchases.get(), Contractors.get());
    TTempDir dir;
    const struct {
        const char* View;
        // The numbers build on each other. The first import leaves the settled expense and its own
        // new one unchecked, which makes 2; each later import adds one more, up to 5. The decided
        // expense is never counted. Moving or removing a case changes the numbers after it.
        int Unchecked;
    } cases[] = {{"do rozliczenia", 2}, {"wszystkie", 3}, {"ostrzeżenia", 4}, {"spoza programu", 5}};
    int reference = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.View);
        // The number goes into the file name, the reference and the title, so no import is taken
        // for a repeat of an earlier one.
        const QString fileName = dir.File(QStringLiteral("wyciag%1.sta").arg(++reference));
        QFile file(fileName);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // A single arg call fills every %1 in the text. The balances agree, 30 000,00 - 20 000,00
        // = 10 000,00, and the expense is above the limit.
        file.write(QStringLiteral(":20:ST250315\n:25:PL61 1090 1014 0000 0712 1981 2874\n:28C:5/1\n"
                                  ":60F:C250314PLN30000,00\n:61:2503150315D20000,00NTRF REF%1//BANK%1\n"
                                  ":86:Zaplata %1\n:62F:C250315PLN10000,00\n-")
                       .arg(reference)
                       .toUtf8());
        file.close();
        auto form = Open(true, &checker);
        const QString view = S(c.View);
        // All three boxes are set outright. "wszystkie" equals none of the compared names, so it
        // leaves them all clear and lists everything.
        form->OnlyOpenCheck()->setChecked(view == S("do rozliczenia"));
        form->WarningsOnlyCheck()->setChecked(view == S("ostrzeżenia"));
        form->OutsideOnlyCheck()->setChecked(view == S("spoza programu"));
        ASSERT_TRUE(form->ImportFile(fileName));
        EXPECT_TRUE(form->StatusText().contains(
            QStringLiteral("Biała lista - wydatki powyżej 15 000 zł: na wykazie 0, bez sprawdzenia %1.").arg(c.Unchecked)))
            << form->StatusText().toStdString();
        EXPECT_EQ(Reload(settled.Id).WhiteList.Status, bwsUnchecked);
        EXPECT_EQ(Reload(decided.Id).WhiteList.Status, bwsListed);
        EXPECT_EQ(Reload(decided.Id).WhiteList.CheckedAt, listed.CheckedAt);
        // Without this flag the comparison below would also pass on an empty list. The new expense
        // fits all four views: it is open, has no positive verdict and is not in the program.
        bool newOneListed = false;
        for (const TStoredBankOperation& o : form->Operations()) {
            // The check writes its verdicts to the store after the operations are imported.
            // Comparing each listed row with a fresh read shows that the window did not keep the
            // rows from before the check.
            const TBankWhiteListInfo stored = Reload(o.Id).WhiteList;
            EXPECT_EQ(o.WhiteList.Status, stored.Status) << o.Id;
            EXPECT_EQ(o.WhiteList.Message, stored.Message) << o.Id;
            EXPECT_EQ(o.WhiteList.CheckedAt, stored.CheckedAt) << o.Id;
            EXPECT_EQ(o.WhiteList.Value, stored.Value) << o.Id;
            newOneListed = newOneListed || o.Operation.Title == QStringLiteral("Zaplata %1").arg(reference);
        }
        EXPECT_TRUE(newOneListed);
    }
}

TEST_F(BankStatementFormTest, WhiteListChecksFromTheWindow)
{
    const TStoredBankOperation open = BigExpense("61109010140000071219812874");
    const TStoredBankOperation settled = BigExpense("61109010140000071219812874");
    Store->MarkSettled(settled.Id, bdkPurchase, 5, 0, S("FZ/5"), S("jan"), false);
    TBankWhiteListChecker checker(Store.get(), Purchases.get(), Contractors.get());

    EXPECT_EQ(Open(false, &checker)->CheckWhiteList(true), QString()) << "view only";
    EXPECT_EQ(Open(true, nullptr)->CheckWhiteList(true), QString()) << "no checker";

    auto form = Open(true, &checker);
    // Both ids are passed, but only the settled one is checked. The open one keeps the status
    // bwsNone, which means never checked and differs from bwsUnchecked, the result of a check that
    // found no source to ask.
    EXPECT_EQ(form->CheckWhiteListFor({open.Id, settled.Id}),
              S("Biała lista - wydatki powyżej 15 000 zł: na wykazie 0, bez sprawdzenia 1."))
        << "only the settled expense without a verdict";
    EXPECT_EQ(Reload(open.Id).WhiteList.Status, bwsNone);
    // The day in the message is the booking day of the operation, not the day of the window's
    // clock, since that is the day whose list would be needed.
    EXPECT_EQ(Reload(settled.Id).WhiteList.Message,
              S("brak pliku płaskiego MF z dnia 2025-03-15 i dostępu do API Wykazu VAT"));
    // With no operation left to check the text is empty, so a caller can append it to a status as
    // it is.
    EXPECT_EQ(form->CheckWhiteListFor({open.Id}), QString());

    // The button covers the open expense too, and the settled one again, as being unchecked is not
    // a final verdict. That makes two.
    form->WhiteListButton()->click();
    EXPECT_EQ(form->StatusText(), S("Biała lista - wydatki powyżej 15 000 zł: na wykazie 0, bez sprawdzenia 2."));
    EXPECT_FALSE(form->StatusIsError());
    EXPECT_EQ(Reload(open.Id).WhiteList.Status, bwsUnchecked);
}

TEST_F(BankStatementFormTest, TheHourglassOnlyWhileSuggestingWithKsef)
{
    Operation("-50", "Otwarta");
    auto provider = std::make_shared<TNoCollectiveIds>();
    auto form = Open();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    // The window passes the provider on to the settlement, which the next check reads back. Reload
    // then computes the suggestions again, now with the provider in place.
    form->SetCollectiveIds(provider);
    EXPECT_EQ(Settlement->CollectiveIds(), provider);
    form->Reload(0);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr) << "the cursor is back after the suggestions";
}

TEST_F(BankStatementFormTest, PicturesOfTheWindow)
{
    // The operations are chosen so that one picture holds the different kinds of row: a surplus, a
    // reversal, a row without a booking date, an income with its invoice and an expense with a
    // warning.
    ExpenseWithSurplus();
    Dated("-500", QDate(2025, 3, 14), QDate(2025, 3, 14), "Storno", "PLN", true);
    Dated("300", QDate(), QDate(2025, 3, 10), "Wpłata od klienta");
    Sale(QDate(2025, 3, 1), "1230");
    Operation("1230", "Zapłata za fakturę");
    TBankWhiteListInfo notListed;
    notListed.Status = bwsNotListed;
    notListed.TaxId = S("5260250995");
    notListed.Message = S("rachunku nie ma na wykazie z dnia 2025-03-15");
    const TStoredBankOperation unlisted = Operation("-20000", "Zakup maszyny");
    Store->SaveWhiteList(unlisted.Id, notListed);
    // Saved when VENDARO_SNAPSHOT_DIR is set; run under QT_SCALE_FACTOR=1.5 for 150 %.
    auto form = Open();
    form->OnlyOpenCheck()->setChecked(false);
    // The unlisted expense is selected so that the panel appears with its warning and the ZAW-NR
    // controls enabled.
    form->SelectOperation(unlisted.Id);
    form->show();
    SaveSnapshot(form.get(), S("bank-statement"));
    // Never wider nor taller than the screen it opens on (the test screen is small).
    const QRect screen = form->screen()->availableGeometry();
    // Measured after the window is shown, against the available part of its own screen, so room
    // taken by a taskbar does not count as usable.
    EXPECT_LE(form->width(), screen.width());
    EXPECT_LE(form->height(), screen.height());
}

} // namespace
} // namespace vendaro::test
