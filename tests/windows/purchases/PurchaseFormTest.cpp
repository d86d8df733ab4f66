// The purchase editor on a real database: the read-only opening, the supplier
// tax id split, the split of a line, the first save of a card-paid document,
// the revert of an approval with the ledgers' removed entries, and the list's
// approval of a selection.
#include "windows/purchases/PurchaseForm.h"

#include "base/Format.h"
#include "purchases/approval/PurchaseApproval.h"
#include "masterdata/contractors/ContractorRepository.h"
#include "purchases/invoices/PurchaseLinks.h"
#include "purchases/products/PurchaseProducts.h"
#include "purchases/invoices/PurchaseRepositoryTestSupport.h"
#include "support/windows/WindowTestSupport.h"
#include "ui/grid/AppGridHelpers.h"
#include "windows/purchases/PurchaseLineForm.h"
#include "windows/purchases/PurchasesForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>

namespace vendaro::test {

namespace {

// Exercises the purchase editor, the line editor and the purchase list, comparing the status texts
// they show with what the repository or plain SQL reads back. Dialogs are replaced by callbacks:
// SetLineEditor stands for the line window, and the list's FEditor for the document window. A
// ledger and a product catalogue are faked through registrations that hold for the whole program
// and so have to be undone, the ledger in TearDown and the catalogue at the end of the tests that
// set it. Invoices usually come from TwoLines, already stored, while the first-save and catalogue
// tests open unsaved ones.
class PurchaseFormTest : public PurchaseDbTest {
protected:
    void SetUp() override
    {
        PrepareWindowTests();
        PurchaseDbTest::SetUp();
    }
    void TearDown() override
    {
        // Runs after every test, so the registration is removed even when an ASSERT leaves the
        // test early. The name must match the one used when registering.
        UnregisterPurchaseRevertLedger(S("TestowaKsiega"));
        PurchaseDbTest::TearDown();
    }

    // The form gets no contractors and no vehicles, so nothing from those registers can influence
    // the fields under test.
    std::unique_ptr<TfrmPurchase> Open(const TPurchaseInvoice& invoice, bool canEdit = true)
    {
        return std::make_unique<TfrmPurchase>(nullptr, &Repo(), invoice, TContractors{}, TVehicles{}, S("jkowalski"),
                                              canEdit);
    }
    // A stored invoice with two lines of its own.
    TPurchaseInvoice TwoLines(const char* number, TPurchaseState state = pstApproved)
    {
        TPurchaseInvoice inv = Approved(number);
        inv.Amounts.clear();
        // 100.01 net and the 23.01 VAT set below are both odd in grosze, so neither halves evenly.
        // The split test depends on this.
        inv.Lines = {Line("Papier A4", "100.01"), Line("Toner", "50")};
        inv.Lines[0].Vat = M("23.01");
        inv.State = state;
        return Saved(inv);
    }
};

class TTestLedger : public IPurchaseRevertLedger {
public:
    // No text means no objection, so the withdrawal may go ahead.
    QString Blocker(const TPurchaseInvoice&) override { return {}; }
    QStringList Remove(const TPurchaseInvoice&, const QString&) override
    {
        // The editor joins these descriptions with "; " in its status, which the withdrawal test
        // compares word for word.
        return {S("KPiR poz. 5"), S("VAT marzec poz. 2")};
    }
};

TEST_F(PurchaseFormTest, AReadOnlyOpeningDisablesEditingButLetsALineBeViewed)
{
    const TPurchaseInvoice stored = TwoLines("FZ/1/2026");
    auto form = Open(stored, false);
    for (QWidget* control : std::initializer_list<QWidget*>{
             form->KindCombo, form->NumberEdit, form->IssueDateEdit, form->ContractorCombo, form->SupplierNameEdit,
             form->ApprovedCheck, form->AddLineButton, form->SaveButton, form->DeleteLineButton, form->SplitLineButton})
        EXPECT_FALSE(control->isEnabled()) << control->objectName().toStdString();
    EXPECT_EQ(form->StatusText(), S("Tylko podgląd - brak prawa zmian"));
    EXPECT_FALSE(form->StatusIsError());

    // Record 1 is the "Toner" line. Its edit button should work even here, because the same button
    // serves for viewing.
    GridFocusRecord(form->LinesView, 1);
    form->UpdateControls();
    EXPECT_TRUE(form->EditLineButton->isEnabled());
    int opened = 0;
    // Behaves like a user who changes the name and confirms. The counter proves that the line
    // window was opened, and the unchanged name below that its result was thrown away.
    form->SetLineEditor([&opened](TPurchaseLine& line, const TPurchaseInvoice&) {
        ++opened;
        line.Name = S("zmieniona");
        return true;
    });
    EXPECT_FALSE(form->EditLine(form->SelectedLine()));
    EXPECT_EQ(opened, 1);
    EXPECT_EQ(form->Invoice().Lines[1].Name, S("Toner"));
    // Save is called directly, past the disabled button, to show that the method has its own check
    // of the right to edit.
    EXPECT_FALSE(form->Save());
    EXPECT_EQ(form->StatusText(), S("Brak prawa zmian - faktura tylko do podglądu."));
}

TEST_F(PurchaseFormTest, ASupplierTaxIdWithACountryPrefixIsSplit)
{
    struct TCase {
        const char* Typed;
        const char* Country;
        const char* TaxId;
    };
    // Greece is the special case: its VAT numbers start with EL while its country code is GR. That
    // row also covers lower case and a space after the prefix.
    const TCase cases[] = {
        {"DE123456789", "DE", "123456789"},
        {"el 123456789", "GR", "123456789"},
        {"PL5261040828", "PL", "5261040828"},
        {"5261040828", "", "5261040828"},   // no prefix: left as typed
        {"XX123456789", "", "XX123456789"}, // not a VIES country
    };
    for (const TCase& c : cases) {
        auto form = Open(NewPurchaseInvoice(FCompanyId, QDate(2026, 3, 2)));
        // The country is emptied so that the rows without a recognised prefix can expect it to
        // stay empty, whatever a new document starts with.
        form->SupplierCountryEdit->clear();
        form->SupplierTaxIdEdit->setText(S(c.Typed));
        // QLineEdit sends textEdited for typing but not for setText, so the signal is sent by hand
        // to set off the split.
        emit form->SupplierTaxIdEdit->textEdited(form->SupplierTaxIdEdit->text());
        EXPECT_EQ(form->SupplierCountryEdit->text(), S(c.Country)) << c.Typed;
        EXPECT_EQ(form->SupplierTaxIdEdit->text(), S(c.TaxId).isEmpty() ? S(c.Typed) : S(c.TaxId)) << c.Typed;
    }
}

TEST_F(PurchaseFormTest, SplittingALineGivesThePartHalfAndKeepsTheOddGroszOnTheLine)
{
    auto form = Open(TwoLines("FZ/2/2026", pstToCheck));
    TPurchaseLine offered;
    // The line is copied before it is changed, so the copy holds the amounts that the form
    // proposed for the part.
    form->SetLineEditor([&offered](TPurchaseLine& line, const TPurchaseInvoice&) {
        offered = line;
        line.Use = pluInsurance;
        return true;
    });
    ASSERT_TRUE(form->SplitLine(0));
    // Half of 100.01 is 50.005 and the part gets 50.00; half of 23.01 is 11.505 and the part gets
    // 11.50. The line keeps the remainders, 50.01 and 11.51, so the sums stay exactly what they
    // were.
    EXPECT_EQ(offered.Net, M("50.00"));
    EXPECT_EQ(offered.Vat, M("11.50"));
    const TPurchaseInvoice& inv = form->Invoice();
    ASSERT_EQ(inv.Lines.size(), 3);
    EXPECT_EQ(inv.Lines[0].Net, M("50.01"));
    EXPECT_EQ(inv.Lines[0].Vat, M("11.51"));
    // The part goes in directly behind the line it came from, taking position 2, and the toner
    // line moves down.
    EXPECT_EQ(inv.Lines[1].Net, M("50.00"));
    EXPECT_EQ(inv.Lines[1].Position, 2);
    EXPECT_EQ(form->StatusText(), Format(S("Wydzielono z pozycji %d część %s (%s) jako pozycję %d."), 1, S("50,00"),
                                         PurchaseLineUseCaption(pluInsurance), 2));

    // A part as large as the line is refused by the model and changes nothing.
    form->SetLineEditor([](TPurchaseLine& line, const TPurchaseInvoice&) {
        line.Net = M("60");
        return true;
    });
    EXPECT_FALSE(form->SplitLine(0));
    EXPECT_TRUE(form->StatusIsError());
    EXPECT_EQ(form->Invoice().Lines.size(), 3);
}

TEST_F(PurchaseFormTest, TheFirstSaveOfACardPaidDocumentRecordsOneCardPayment)
{
    TPurchaseInvoice inv = Approved("FZ/3/2026");
    // Card payment is what makes the save add a payment by itself; it is stored under code 2.
    inv.PaymentForm = pfCard;
    // The recorded payment must carry this date, which the SQL and the status text below both
    // check.
    inv.PurchaseDate = QDate(2026, 3, 1);
    auto form = Open(inv);
    ASSERT_TRUE(form->Save()) << form->StatusText().toStdString();
    EXPECT_EQ(Value(Conn(), S("SELECT COUNT(*) FROM faktura_zakupu_zaplata")), S("1"));
    EXPECT_EQ(Value(Conn(), S("SELECT forma_platnosci FROM faktura_zakupu_zaplata")), S("2"));
    EXPECT_EQ(Value(Conn(), S("SELECT data_zaplaty FROM faktura_zakupu_zaplata")), S("2026-03-01 00:00:00.000"));
    EXPECT_EQ(Value(Conn(), S("SELECT kwota FROM faktura_zakupu_zaplata")).toDouble(), 123.0);
    EXPECT_EQ(form->StatusText(),
              S("Zapisano fakturę FZ/3/2026. Płatność kartą - zapisano zapłatę z dnia 01.03.2026."));
    // The form's own list of payments is refreshed by the save, without opening the document
    // again.
    EXPECT_EQ(form->Payments().size(), 1);

    // A second save of the same card-paid document adds nothing.
    ASSERT_TRUE(form->Save());
    EXPECT_EQ(Value(Conn(), S("SELECT COUNT(*) FROM faktura_zakupu_zaplata")), S("1"));
}

TEST_F(PurchaseFormTest, WithdrawingAnApprovalListsTheRemovedEntries)
{
    // The factory is registered before the form is opened, so the ledger is already known when the
    // save withdraws the approval.
    RegisterPurchaseRevertLedger(S("TestowaKsiega"), [](TDbConnection&) { return std::make_shared<TTestLedger>(); });
    const TPurchaseInvoice stored = TwoLines("FZ/4/2026");
    auto form = Open(stored);
    // Unticking the box is the user's request; the entries are removed and listed in the status
    // during the save that follows.
    form->ApprovedCheck->setChecked(false);
    ASSERT_TRUE(form->Save()) << form->StatusText().toStdString();
    EXPECT_EQ(form->StatusText(), S("Zapisano fakturę FZ/4/2026. Cofnięto zatwierdzenie - usunięto wpisy: KPiR poz. 5; "
                                    "VAT marzec poz. 2."));
    // Read back from the database, so the check does not rely on what the form believes.
    EXPECT_EQ(Repo().Load(stored.Id).State, pstToCheck);
    EXPECT_FALSE(form->ApprovedCheck->isChecked());
}

TEST_F(PurchaseFormTest, TheListApprovesTheSelectionAndReportsAMissingId)
{
    // One invoice still to approve and one approved already: a single pass has to count both a
    // change and a skip.
    const TPurchaseInvoice a = TwoLines("FZ/5/2026", pstToCheck);
    const TPurchaseInvoice b = TwoLines("FZ/6/2026", pstApproved);
    TfrmPurchases list;
    TCompany company;
    company.Id = FCompanyId;
    company.ShortName = S("Firma testowa");
    list.Initialize(&Repo(), company, S("jkowalski"), true, {}, {});
    // The invoices carry fixed dates. With no starting date in the filter, they are found whatever
    // day the test runs on.
    list.DateFromEdit()->Clear();
    list.LoadItems();
    ASSERT_EQ(list.Items().size(), 2);
    list.View()->selectAll();
    const TPurchaseApprovalResult result = list.ApproveSelected();
    EXPECT_EQ(result.Changed, 1);
    EXPECT_EQ(result.Skipped, 1);
    EXPECT_EQ(result.LastId, a.Id);
    EXPECT_EQ(Repo().Load(a.Id).State, pstApproved);
    EXPECT_EQ(list.StatusText(), S("Zatwierdzono: 1, pominięto: 1."));

    // The unknown id comes first, so the skip counted for b shows that an error does not stop the
    // rest of the batch.
    const TPurchaseApprovalResult missing = TPurchaseApproval::ApproveInvoices(&Repo(), {17, b.Id}, {}, S("jkowalski"));
    ASSERT_EQ(missing.Errors.size(), 1);
    EXPECT_EQ(missing.Errors[0], S("id 17: Faktura zakupu o identyfikatorze 17 nie istnieje."));
    EXPECT_EQ(missing.Skipped, 1);

    // Opening by id goes through the editor the list is given.
    int edited = 0;
    // The false result acts like a cancelled editor, which EditInvoiceById passes on; the recorded
    // id shows that the editor was really reached.
    list.FEditor = [&edited](TPurchaseInvoice& invoice) {
        edited = invoice.Id;
        return false;
    };
    EXPECT_TRUE(!list.EditInvoiceById(b.Id));
    EXPECT_EQ(edited, b.Id);
    EXPECT_FALSE(list.EditInvoiceById(9999));
    EXPECT_EQ(list.StatusText(), S("Faktura zakupu o identyfikatorze 9999 nie istnieje."));
}

TEST_F(PurchaseFormTest, TheListIsReadOnAWorkerWithTheColumnsItShows)
{
    const TPurchaseInvoice a = TwoLines("FZ/10/2026", pstToCheck);
    const TPurchaseInvoice b = TwoLines("FZ/11/2026", pstApproved);
    const TPurchaseInvoice c = TwoLines("FZ/12/2026", pstToCheck);
    TfrmPurchases list;
    TCompany company;
    company.Id = FCompanyId;
    // With three invoices stored, a first screen of two rows forces the list to be filled in two
    // steps: (2, partial), then (3, complete).
    list.FirstScreenRows = 2;
    list.Initialize(&Repo(), company, S("jkowalski"), true, {}, {});
    list.DateFromEdit()->Clear();
    TAppGridTable* table = TAppGridTable::Find(list.View());
    QList<std::pair<int, bool>> fills;
    // Connected before loading starts, so that no rebuild is missed. Each one notes the row count
    // and whether the rows were still partial.
    QObject::connect(table, &TAppGridTable::RowsRebuilt, table,
                     [&] { fills << std::pair{table->RecordCount(), table->RecordsPartial()}; });
    list.LoadItemsInBackground();
    // Waits for the background reading to end; the fills and items looked at below are complete
    // only after that.
    FinishWorkers([&list] { return list.Loading(); });
    EXPECT_FALSE(list.Loading());
    ASSERT_FALSE(fills.isEmpty());
    EXPECT_EQ(fills.back(), (std::pair{3, false}));
    // The partial fill is looked for anywhere in the list, so extra rebuilds before the final one
    // do not matter.
    EXPECT_TRUE(fills.contains(std::pair{2, true}));
    // The rows and cells are those of a reading at once.
    const TPurchaseListItems background = list.Items();
    // The cells are collected now because LoadItems below refills this same table.
    QStringList cells;
    for (int record = 0; record < table->RecordCount(); ++record)
        for (int column = 0; column < table->ColumnCount(); ++column)
            cells << table->DisplayText(record, column);
    list.LoadItems();
    ASSERT_EQ(list.Items().size(), background.size());
    QStringList again;
    for (int record = 0; record < table->RecordCount(); ++record)
        for (int column = 0; column < table->ColumnCount(); ++column)
            again << table->DisplayText(record, column);
    EXPECT_EQ(cells, again);
    QList<int> ids;
    for (const TPurchaseListItem& item : background)
        ids << item.Id;
    QList<int> listed;
    // Both lists keep their order, so this checks the sorting as well as the contents against the
    // repository.
    for (const TPurchaseInvoice& item : Repo().List(list.Filter()))
        listed << item.Id;
    EXPECT_EQ(ids, listed);
    EXPECT_TRUE(ids.contains(a.Id) && ids.contains(b.Id) && ids.contains(c.Id));
}

TEST_F(PurchaseFormTest, UndoingIsOfferedOnlyForWhatCanBeUndone)
{
    const TPurchaseInvoice toCheck = TwoLines("FZ/7/2026", pstToCheck);
    const TPurchaseInvoice approved = TwoLines("FZ/8/2026", pstApproved);
    const TPurchaseInvoice rejected = TwoLines("FZ/9/2026", pstToCheck);
    // Rejection is set on top of the "to check" state, which gives the third kind of row.
    Repo().SetRejected(rejected.Id, true, S("wydatek prywatny"), S("jkowalski"));
    TfrmPurchases list;
    TCompany company;
    company.Id = FCompanyId;
    list.Initialize(&Repo(), company, S("jkowalski"), true, {}, {});
    list.DateFromEdit()->Clear();
    // Rejected invoices have to be asked for; the three rows expected below include one.
    list.RejectedCheck()->setChecked(true);
    list.LoadItems();
    ASSERT_EQ(list.Items().size(), 3);
    // Selects rows one at a time until the list reports exactly the wanted id, so the test does
    // not depend on the sort order. The row stays selected when it returns true.
    const auto select = [&](int id) {
        for (int row = 0; row < list.View()->model()->rowCount(); ++row) {
            list.View()->clearSelection();
            list.View()->selectRow(row);
            if (list.SelectedIds() == QList<int>{id})
                return true;
        }
        return false;
    };
    struct TCase {
        int Id;
        bool Revert, Restore;
    };
    // An approved invoice can be reverted, a rejected one restored, and one still to check allows
    // neither.
    for (const TCase& c : {TCase{toCheck.Id, false, false}, TCase{approved.Id, true, false},
                           TCase{rejected.Id, false, true}}) {
        ASSERT_TRUE(select(c.Id));
        EXPECT_TRUE(list.ApproveButton()->isEnabled());
        EXPECT_EQ(list.RevertButton()->isEnabled(), c.Revert) << c.Id;
        EXPECT_EQ(list.RestoreButton()->isEnabled(), c.Restore) << c.Id;
    }
    list.View()->selectAll();
    // With all three selected, a button is available as soon as one of the rows qualifies for it.
    EXPECT_TRUE(list.RevertButton()->isEnabled());
    EXPECT_TRUE(list.RestoreButton()->isEnabled());
}

class TFakeCatalog : public IPurchaseProductCatalog {
public:
    // Public, so a test can put products in before a form sees the catalogue.
    TProductArray Items;
    bool MayAdd = true;
    int CompanyId() const override { return 1; }
    TProductArray Products() override { return Items; }
    // Lookups and dialogs decline here, so the links made in these tests have to come from the
    // list that Products returns.
    bool Find(int, TProduct&) override { return false; }
    bool Pick(TProductKinds, TProduct&) override { return false; }
    bool Edit(TProduct&) override { return false; }
    void Save(TProduct& product) override
    {
        // The id is taken before the product is added: with one product already there, the new one
        // becomes 101, the number the linking test expects.
        product.Id = 100 + int(Items.size());
        Items.push_back(product);
    }
    bool CanAdd() const override { return MayAdd; }
    QString NextCode(TProductKind) override { return S("T/%1").arg(Items.size() + 1); }
};

TEST_F(PurchaseFormTest, LinesAreLinkedToTheCatalogueAndMissingOnesAdded)
{
    auto catalog = std::make_shared<TFakeCatalog>();
    TProduct paper;
    paper.InitNew(FCompanyId, pkGoods);
    paper.Id = 7;
    paper.Code = S("5901234123457");
    paper.Name = S("Papier ksero");
    paper.Active = true;
    catalog->Items.push_back(paper);
    // Set before the form is created, because the first link is made while the form opens.
    SetPurchaseProductCatalog(catalog);
    TPurchaseInvoice inv = Approved("FZ/8/2026");
    inv.Amounts.clear();
    inv.Lines = {Line("Papier A4", "100", pluGoods), Line("Serwis drukarki", "50", pluCost)};
    // The same digits as the product's code but with spaces, and the names differ too, so the link
    // can come only from a comparison of codes that ignores spaces.
    inv.Lines[0].ProductCode = S("59 01234 123457");
    auto form = Open(inv);
    // The silent link at opening.
    EXPECT_EQ(form->Invoice().Lines[0].ProductId, 7);
    EXPECT_TRUE(form->ProductsButton->isVisibleTo(form.get()));

    const QList<TPurchaseProductCandidate> candidates = form->LinkLinesToProducts();
    // The paper line was linked at opening, which leaves the printer service as the one line
    // without a product.
    ASSERT_EQ(candidates.size(), 1);
    EXPECT_TRUE(form->AddLinesToProducts(candidates));
    // The new product's id is written back to the line in memory; the status reminds the user that
    // the invoice still has to be saved to keep it.
    EXPECT_EQ(form->Invoice().Lines[1].ProductId, 101);
    EXPECT_EQ(form->StatusText(), S("Dodano do kartoteki pozycji: 1, powiązano pozycji faktury: 1 - zapisz fakturę, "
                                    "żeby zapamiętać powiązanie."));
    EXPECT_TRUE(form->LinkLinesToProducts().isEmpty());
    EXPECT_EQ(form->StatusText(),
              S("Pozycje towarów i usług są już w kartotece (środki trwałe i WNiP - poza kartoteką)."));
    // The catalogue is shared by the whole program, so it is withdrawn before other tests open
    // their forms.
    ClearPurchaseProductCatalog();
}

TEST_F(PurchaseFormTest, TheListLinksSuppliersToTheContractorRegister)
{
    const TPurchaseInvoice inv = TwoLines("FZ/20/2026");
    TContractorRepository contractors(Conn(), FCompanyId);
    TfrmPurchases list;
    TCompany company;
    company.Id = FCompanyId;
    list.Initialize(&Repo(), company, S("jkowalski"), true, {}, {});
    // The button makes sense only with a contractor register, so it stays hidden until one is
    // supplied.
    EXPECT_TRUE(list.SuppliersButton()->isHidden());
    list.SetContractorRepository(&contractors);
    EXPECT_FALSE(list.SuppliersButton()->isHidden());
    // The supplier already in the register, under the invoice's tax id.
    TContractor supplier = inv.SupplierContractor();
    supplier.Address.Line1 = S("ul. Długa 5");
    contractors.Save(supplier, S("test"));
    // Starting from -1 tells a callback that did not come apart from one that reported zero links.
    int linked = -1;
    list.FOnSuppliersLinked = [&linked](const TSupplierLinkResult& result) { linked = result.Linked; };
    EXPECT_TRUE(list.LinkSuppliers());
    EXPECT_EQ(linked, 1);
    // The link is read back from the stored invoice, and it must be the id the register gave the
    // supplier on saving.
    EXPECT_EQ(Repo().Load(inv.Id).ContractorId, supplier.Id);
}

TEST_F(PurchaseFormTest, TheLineEditorLinksALineWhoseCodeMatchesTheCatalogue)
{
    auto catalog = std::make_shared<TFakeCatalog>();
    TProduct coffee;
    coffee.InitNew(FCompanyId, pkGoods);
    coffee.Id = 9;
    coffee.Code = S("5901234123457");
    coffee.Name = S("Kawa ziarnista");
    coffee.Active = true;
    catalog->Items.push_back(coffee);
    SetPurchaseProductCatalog(catalog);
    TPurchaseInvoice inv = Approved("FZ/9/2026");
    TPurchaseLine line = Line("Kawa 1 kg", "40", pluGoods);
    line.Position = 1;
    inv.Lines = {line};
    TfrmPurchaseLine form(nullptr, line, inv, true, {}, -1, {}, nullptr);
    // The line starts without a product code, so nothing links it when the window opens.
    EXPECT_EQ(form.ProductInfoText(), S("Pozycja spoza kartoteki."));
    form.ProductCodeEdit->setText(S("59 01234 123457"));
    // The catalogue is searched by code before anything is added. The spaced code matches product
    // 9, so the line is linked to it instead of creating a duplicate.
    ASSERT_TRUE(form.AddToProducts());
    EXPECT_EQ(form.ProductId(), 9);
    EXPECT_EQ(form.StatusText(), Format(S("Pozycja jest już w kartotece: %s - powiązano."), coffee.Caption()));
    EXPECT_TRUE(form.UnlinkProduct());
    EXPECT_EQ(form.ProductId(), 0);
    // An asset line admits no product.
    form.UseCombo->setCurrentIndex(int(pluFixedAsset));
    EXPECT_EQ(form.ProductInfoText(), S("Środek trwały / WNiP - poza kartoteką towarów i usług."));
    EXPECT_FALSE(form.AddToProducts());
    ClearPurchaseProductCatalog();
}

} // namespace

} // namespace vendaro::test
