// The purchase editor's links to the rest of the program on a real database:
// the company vehicle (deduction by the vehicle, the suggested vehicle), the
// supplier check line (KSeF inbox checks, the tax id's last check, the bank
// white-list note), the projects of the document and its lines, and the books
// account of a line.
#include "windows/purchases/PurchaseForm.h"

#include "base/Format.h"
#include "ksef/inbox/KsefInboxRepository.h"
#include "masterdata/contractors/ContractorCheckHistory.h"
#include "platform/db/DbQuery.h"
#include "purchases/invoices/ProjectCostLinks.h"
#include "purchases/invoices/PurchaseRepositoryTestSupport.h"
#include "purchases/vehicles/VehicleRepository.h"
#include "support/windows/WindowTestSupport.h"
#include "ui/framework/AppDateText.h"
#include "ui/framework/AppTheme.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/AppGridTable.h"
#include "windows/purchases/PurchaseLineForm.h"
#include "windows/purchases/PurchaseWindows.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vendaro::test {

namespace {

// Opens the purchase editor and the line editor on prepared documents and compares labels,
// buttons, combos and the edited data with what the linked modules should supply. Vehicles are
// handed to the form as a list, the supplier check and the accounts come in as replaceable
// objects, and the project list comes from a provider registered for the whole program, which
// TearDown clears before the database goes. Most scenarios run in stages: the window without the
// link, then with it, then for a user who may not edit. The supplier summary and the note texts
// are also tested as plain functions.
bool ColumnVisible(QTableView* view, int column) { return TAppGridTable::Find(view)->Column(column)->Visible(); }

// Builds a passenger car in mixed use, the combination for which the tests expect a 50% VAT
// deduction. Id 0 stands for a car that is still to be stored; other ids are used where the car is
// just passed to the form.
TVehicle MixedCar(int id, const char* registration)
{
    TVehicle v = NewVehicle(1, QDate(2025, 1, 1));
    v.Id = id;
    v.RegistrationNumber = S(registration);
    v.Make = S("Skoda");
    v.Model = S("Octavia");
    v.Kind = vkPassengerCar;
    v.Use = vuMixed;
    return v;
}

class PurchaseEditorLinksTest : public PurchaseDbTest {
protected:
    void SetUp() override
    {
        PrepareWindowTests();
        PurchaseDbTest::SetUp();
    }
    void TearDown() override
    {
        // The project provider is set through a free function and outlives the form that used it.
        // Left in place, it would make the project row appear in later tests that expect none.
        ClearProjectLinks();
        PurchaseDbTest::TearDown();
    }

    // The vehicles given here are the ones the form can offer, so a test that stores a car still
    // has to pass it in. The contractor list stays empty.
    std::unique_ptr<TfrmPurchase> Open(const TPurchaseInvoice& invoice, const TVehicles& vehicles = {},
                                       bool canEdit = true)
    {
        return std::make_unique<TfrmPurchase>(nullptr, &Repo(), invoice, TContractors{}, vehicles, S("jkowalski"),
                                              canEdit);
    }
    TPurchaseInvoice WithLine(const char* number, const char* lineName)
    {
        TPurchaseInvoice inv = Approved(number);
        // Approved supplies amounts of its own; they are removed so that the document is described
        // by its single line.
        inv.Amounts.clear();
        inv.Lines = {Line(lineName, "1000")};
        return inv;
    }
};

// ---- vehicle ----------------------------------------------------------------------------------

TEST_F(PurchaseEditorLinksTest, AMixedUseCarWithAFullDeductionIsShownAsAMismatchAndFixedByTheButton)
{
    TVehicle car = MixedCar(0, "WX-1234A");
    car.CompanyId = FCompanyId;
    TVehicleRepository vehicles(Conn());
    vehicles.CreateSchema();
    // Save has to fill in car.Id, because the invoice is tied to the car through it just below.
    vehicles.Save(car);
    TPurchaseInvoice inv = WithLine("FZ/10/2026", "Paliwo");
    inv.VehicleId = car.Id;
    // A full deduction on a car that allows 50% is the mismatch under test.
    inv.VatDeductionPercent = 100;
    inv.State = pstToCheck;
    inv = Saved(inv);
    auto form = Open(inv, {car});

    // The deduction is looked up on the document's event date, while the cost limit for the same
    // sentence is asked with a null date.
    const QDate day = form->Invoice().EventDate();
    const QString rule = Format(S("Odliczenie VAT według pojazdu: %s. Wydatki na używanie w kosztach KPiR: %d%%."),
                                VehicleVatDeductionText(car, day), VehicleCostLimitAt(car, QDate()).PitPercent);
    // An assertion on the premise: if the car did not give 50% on that day, the mismatch
    // expectations below would be meaningless.
    ASSERT_EQ(VehicleVatDeductionAt(car, day), 50);
    EXPECT_FALSE(form->VehicleInfoLabel->isHidden());
    EXPECT_EQ(form->VehicleInfoLabel->text(),
              rule + S(" Na fakturze 100% - niezgodne z pojazdem, popraw przed zapisem."));
    EXPECT_FALSE(form->VehicleFixButton->isHidden());
    EXPECT_TRUE(form->VehicleFixButton->isEnabled());
    EXPECT_TRUE(form->VehicleHintButton->isHidden()); // the document names its vehicle

    EXPECT_TRUE(form->SetDeductionFromVehicle());
    // The combo entries used here are 0 for 100%, 1 for 50% and 2 for 0%.
    EXPECT_EQ(form->DeductionCombo->currentIndex(), 1);
    EXPECT_EQ(form->Invoice().VatDeductionPercent, 50);
    EXPECT_EQ(form->VehicleInfoLabel->text(), rule);
    EXPECT_TRUE(form->VehicleFixButton->isHidden());
    EXPECT_FALSE(form->SetDeductionFromVehicle()); // nothing left to fix

    // 100% chosen by hand goes back to the vehicle's 50%; 0% (no deduction) stays.
    form->DeductionCombo->setCurrentIndex(0);
    // The form reacts inside setCurrentIndex, so by the time the call returns the choice of entry
    // 0 has already been turned back to entry 1.
    EXPECT_EQ(form->DeductionCombo->currentIndex(), 1);
    EXPECT_EQ(form->StatusText(),
              Format(S("Odliczenie VAT według pojazdu %s: %s. Ręcznie można wybrać tylko 0%% (faktura bez prawa do "
                       "odliczenia)."),
                     car.Caption(), VehicleVatDeductionText(car, day)));
    form->DeductionCombo->setCurrentIndex(2);
    EXPECT_EQ(form->DeductionCombo->currentIndex(), 2);
    EXPECT_EQ(form->Invoice().VatDeductionPercent, 0);
    EXPECT_TRUE(form->VehicleFixButton->isHidden());

    // A read-only user sees the mismatch but cannot fix it.
    auto readOnly = Open(inv, {car}, false);
    // inv still carries 100%: the corrections above were made in the first form's own invoice, not
    // in this variable.
    EXPECT_FALSE(readOnly->VehicleFixButton->isHidden());
    EXPECT_FALSE(readOnly->VehicleFixButton->isEnabled());
    EXPECT_FALSE(readOnly->SetDeductionFromVehicle());
}

TEST_F(PurchaseEditorLinksTest, TheVehicleNamedOnTheInvoiceIsSuggestedAndSetByTheButton)
{
    const TVehicle car = MixedCar(3, "WX-1234A");
    const TVehicle other = MixedCar(4, "KR 9999");
    // The line writes the registration with a space while the car has a hyphen, so the match must
    // ignore separators. The second car's number appears nowhere and must not be chosen.
    const TPurchaseInvoice inv = WithLine("FZ/11/2026", "Rata leasingowa WX 1234A");
    auto form = Open(inv, {car, other});

    const TPurchaseVehicleHint hint = form->VehicleHint();
    ASSERT_TRUE(hint.Found());
    EXPECT_EQ(hint.VehicleId, car.Id);
    EXPECT_EQ(form->VehicleInfoLabel->text(), hint.Text({car, other}));
    EXPECT_FALSE(form->VehicleHintButton->isHidden());
    EXPECT_TRUE(form->VehicleHintButton->isEnabled());
    EXPECT_TRUE(form->VehicleFixButton->isHidden());

    EXPECT_TRUE(form->ApplyVehicleHint());
    // The first car of the list sits at entry 1, after the entry for no vehicle.
    EXPECT_EQ(form->VehicleCombo->currentIndex(), 1);
    EXPECT_EQ(form->Invoice().VehicleId, car.Id);
    EXPECT_EQ(form->Invoice().VatDeductionPercent, 50); // matched to the vehicle
    EXPECT_EQ(form->StatusText(),
              Format(S("Ustawiono pojazd %s (%s). Odliczenie VAT: 50%% - %s."), car.Caption(), hint.Reason,
                     VehicleVatDeductionText(car, form->Invoice().EventDate())));
    EXPECT_TRUE(form->VehicleHintButton->isHidden());
    // The document names its vehicle now, so a second call has nothing to apply and reports false.
    EXPECT_FALSE(form->ApplyVehicleHint());

    // Without vehicles nothing is suggested and the row stays empty.
    auto none = Open(inv, {});
    EXPECT_FALSE(none->VehicleHint().Found());
    EXPECT_TRUE(none->VehicleInfoLabel->isHidden());
    EXPECT_FALSE(none->ApplyVehicleHint());
    // A read-only user sees the suggestion with the button disabled.
    auto readOnly = Open(inv, {car}, false);
    EXPECT_FALSE(readOnly->VehicleHintButton->isHidden());
    EXPECT_FALSE(readOnly->VehicleHintButton->isEnabled());
    EXPECT_FALSE(readOnly->ApplyVehicleHint());
}

// ---- supplier check ------------------------------------------------------------------------------

TEST_F(PurchaseEditorLinksTest, TheSupplierCheckUsesTheKsefEntrysChecksBeforeTheTaxIdsLastCheck)
{
    // The tax id is given explicitly because the history entries below are found by it.
    const TPurchaseInvoice inv = Saved(Approved("FZ/12/2026", "5260250995"));
    TContractorCheckHistory history(Conn(), FCompanyId);
    history.CreateSchema();

    TContractorCheck old;
    old.TaxId = S("5260250995");
    old.VatStatus = vsActive;
    old.CheckedAt = QDateTime(QDate(2026, 2, 1), QTime(9, 0));
    history.Add({old});
    // The fallback text says that the check was not made for this invoice, which tells it apart
    // from the summary of the entry's own checks.
    const QString byTaxId = Format(S("%s (sprawdzono %s, nie przy tej fakturze)"), old.ResultText(), DateText(QDate(2026, 2, 1)));
    // No inbox table yet: the last check of the tax id.
    EXPECT_EQ(PurchaseSupplierCheckSummary(Conn(), FCompanyId, history, nullptr, inv), byTaxId);

    TKsefInboxRepository inbox(&Conn(), FCompanyId);
    inbox.CreateSchema();
    TKsefInvoiceMetadata m;
    m.KsefNumber = S("5260250995-20260302-0000AA000000-01");
    m.InvoiceNumber = inv.Number;
    m.IssueDate = QDate(2026, 3, 2);
    m.SellerNip = S("5260250995");
    m.GrossAmount = M("24600");
    // Lower case and a trailing space are deliberate: the summary expected below is built with
    // "EUR", so the code has to be normalised on the way.
    m.CurrencyCode = S("eur ");
    m.FormCode = S("FA");
    m.FormSystemCode = S("FA (3)");
    ASSERT_TRUE(inbox.AddListedInvoice(S("TEST"), kikPurchase, m));
    // Listing an invoice does not tie it to a purchase, so the link is written straight into the
    // table. Filtering by company alone is enough because the inbox holds one entry.
    TDbQuery link(Conn(), S("UPDATE ksef_faktura SET id_faktura_zakupu = :p WHERE id_firma = :f"));
    link.ParamByName(u"p").SetAsInteger(inv.Id);
    link.ParamByName(u"f").SetAsInteger(FCompanyId);
    link.ExecSQL();
    TKsefInboxItem item;
    ASSERT_TRUE(inbox.FindByPurchase(inv.Id, item));
    // An entry without checks of its own: still the tax id's check.
    EXPECT_EQ(PurchaseSupplierCheckSummary(Conn(), FCompanyId, history, nullptr, inv), byTaxId);

    TContractorCheck status = old;
    status.CheckedAt = QDateTime(QDate(2026, 3, 3), QTime(10, 0));
    // The document kind and the inbox entry's id together tie a check to the entry. The older
    // check has neither, which is why it could serve just as the fallback.
    status.DocumentKind = S("KSEF");
    status.DocumentId = item.Id;
    TContractorCheck account = status;
    account.Account = S("61109010140000071219812874");
    account.AccountStatus = wlNotListed;
    TContractorCheck otherEntry = status;
    // The same tax id and time but a different document. If it were picked up, its "not
    // registered" status would alter the summary, so this entry proves that the selection goes by
    // document and not by tax id.
    otherEntry.DocumentId = item.Id + 100;
    otherEntry.VatStatus = vsNotRegistered;
    history.Add({status, account, otherEntry});

    bool warning = false;
    // In euro without an exchange-rate service the amount in złoty is unknown (-1).
    const QString expected =
        TContractorCheckHistory::DocumentSummary({status, account}, M("24600"), S("EUR"), warning, Money::FromInt(-1));
    // Without this guard, two empty strings would compare equal and the test would pass without
    // showing anything.
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(PurchaseSupplierCheckSummary(Conn(), FCompanyId, history, nullptr, inv), expected);
}

TEST_F(PurchaseEditorLinksTest, ABankNoteThatAsksForActionComesBeforeTheSupplier)
{
    struct TCase {
        const char* Supplier;
        const char* Note;
        const char* Result;
    };
    // An ordinary note is appended after the supplier's text with a space. A note starting with
    // "UWAGA" moves to the front and the supplier's text follows behind "Dostawca: ". When one
    // side is empty the other stands alone, without a prefix or a stray space.
    const TCase cases[] = {
        {"Czynny podatnik VAT", "", "Czynny podatnik VAT"},
        {"Czynny podatnik VAT", "Zapłata na rachunek z wykazu.", "Czynny podatnik VAT Zapłata na rachunek z wykazu."},
        {"", "Zapłata na rachunek z wykazu.", "Zapłata na rachunek z wykazu."},
        {"Czynny podatnik VAT", "UWAGA: rachunek spoza wykazu.", "UWAGA: rachunek spoza wykazu. Dostawca: Czynny podatnik VAT"},
        {"", "UWAGA: rachunek spoza wykazu.", "UWAGA: rachunek spoza wykazu."},
        {"", "", ""},
    };
    for (const TCase& c : cases)
        EXPECT_EQ(PurchaseCheckNote(S(c.Supplier), S(c.Note)), S(c.Result)) << c.Supplier << " / " << c.Note;
    // Until bank statements join, purchases have no bank note.
    EXPECT_FALSE(PurchaseBankWhiteListNote());
}

TEST_F(PurchaseEditorLinksTest, TheSupplierLineIsPrefixedAndAWarningIsShownInTheErrorColour)
{
    const TPurchaseInvoice stored = Saved(Approved("FZ/13/2026"));
    auto form = Open(stored);
    // The callback returns plain text with no separate warning flag, so the error colour expected
    // below has to follow from the text itself.
    form->SetSupplierCheck([](const TPurchaseInvoice&) { return S("UWAGA: rachunek spoza wykazu."); });
    EXPECT_EQ(form->SupplierCheckLabel->text(), S("Dostawca: UWAGA: rachunek spoza wykazu."));
    EXPECT_TRUE(form->SupplierCheckLabel->styleSheet().contains(ThemeErrorColor().name()));
    // An exception from the check must not escape from the editor: its message becomes the label
    // text. A check that could not be made is not a warning about the supplier, so the error
    // colour goes away again.
    form->SetSupplierCheck([](const TPurchaseInvoice&) -> QString { throw EPurchaseError(S("brak połączenia")); });
    EXPECT_EQ(form->SupplierCheckLabel->text(), S("Dostawca: Sprawdzenie dostawcy: brak połączenia"));
    EXPECT_FALSE(form->SupplierCheckLabel->styleSheet().contains(ThemeErrorColor().name()));
    // An empty result clears the label altogether instead of leaving a bare "Dostawca: ".
    form->SetSupplierCheck([](const TPurchaseInvoice&) { return QString(); });
    EXPECT_EQ(form->SupplierCheckLabel->text(), QString());

    // A new document is not checked.
    auto fresh = Open(NewPurchaseInvoice(FCompanyId, QDate(2026, 3, 2)));
    // The callback would return text, so the empty label shows that the form holds the check back
    // until the document is stored.
    fresh->SetSupplierCheck([](const TPurchaseInvoice&) { return S("Czynny podatnik VAT"); });
    EXPECT_EQ(fresh->SupplierCheckLabel->text(), QString());
}

// ---- projects ------------------------------------------------------------------------------------

TProjectChoices FakeProjects()
{
    // Ids 7 and 8 are the ones the tests put on documents and lines. Id 99 is left out on purpose,
    // to show how a project outside the list is displayed.
    return {TProjectChoice::Make(7, S("P7"), S("Budowa hali"), false, false, true),
            TProjectChoice::Make(8, S("P8"), S("Serwis"), false, false, true)};
}

TEST_F(PurchaseEditorLinksTest, ProjectsShowOnlyWithAProviderOnTheDocumentAndItsLines)
{
    TPurchaseInvoice inv = Approved("FZ/14/2026");
    inv.Amounts.clear();
    inv.Lines = {Line("Stal", "100"), Line("Transport", "50"), Line("Dźwig", "70")};
    inv.ProjectId = 7;
    // On a line, 0 means the document's project, -1 means no project at all and a positive id
    // means a project of its own. The three lines cover 0, -1 and an id that the provider does not
    // offer.
    inv.Lines[1].ProjectId = -1;
    inv.Lines[2].ProjectId = 99;
    inv = Saved(inv);

    // Without the projects module: no row, no column, the stored project kept.
    auto plain = Open(inv);
    EXPECT_TRUE(plain->ProjectRow->isHidden());
    EXPECT_FALSE(ColumnVisible(plain->LinesView, 10));
    EXPECT_EQ(plain->EditedInvoice().ProjectId, 7);

    QList<int> asked;
    // The second argument carries project ids already in use, so that a provider can keep offering
    // them. It is recorded to check that the document's project 7 was among them.
    SetProjectChoiceProvider([&asked](int, const QList<int>& keep) {
        asked = keep;
        return FakeProjects();
    });
    auto form = Open(inv);
    EXPECT_FALSE(form->ProjectRow->isHidden());
    EXPECT_TRUE(ColumnVisible(form->LinesView, 10));
    EXPECT_EQ(TAppGridTable::Find(form->LinesView)->Column(10)->Caption(), S("Projekt"));
    EXPECT_TRUE(asked.contains(7));
    // Two projects plus the entry for none make three.
    ASSERT_EQ(form->ProjectCombo->count(), 3);
    EXPECT_EQ(form->ProjectCombo->itemText(0), S("(bez projektu)"));
    EXPECT_EQ(form->ProjectCombo->itemText(1), FakeProjects()[0].Caption());
    EXPECT_EQ(form->ProjectCombo->currentIndex(), 1);
    EXPECT_EQ(GridGetValue(form->LinesView, 0, 10).toString(), FakeProjects()[0].Caption()); // the document's
    EXPECT_EQ(GridGetValue(form->LinesView, 1, 10).toString(), S("bez projektu"));
    // The provider has no caption for 99, so the cell falls back to the bare id instead of looking
    // empty.
    EXPECT_EQ(GridGetValue(form->LinesView, 2, 10).toString(), S("projekt 99"));

    form->ProjectCombo->setCurrentIndex(2);
    EXPECT_EQ(form->Invoice().ProjectId, 8);
    EXPECT_EQ(GridGetValue(form->LinesView, 0, 10).toString(), FakeProjects()[1].Caption());
    form->ProjectCombo->setCurrentIndex(0);
    EXPECT_EQ(form->Invoice().ProjectId, 0);
    EXPECT_EQ(GridGetValue(form->LinesView, 0, 10).toString(), QString());

    // The markup is read only while its box is ticked.
    EXPECT_FALSE(form->MarkupEdit->isEnabled());
    form->OwnMarkupCheck->setChecked(true);
    EXPECT_TRUE(form->MarkupEdit->isEnabled());
    form->MarkupEdit->SetValue(M("12.5"));
    EXPECT_TRUE(form->EditedInvoice().HasProjectMarkup);
    EXPECT_EQ(form->EditedInvoice().ProjectMarkup, M("12.5"));
    form->OwnMarkupCheck->setChecked(false);
    // The box decides, not the field: 12.5 was typed above, yet once the box is unticked the
    // edited invoice carries a zero markup.
    EXPECT_EQ(form->EditedInvoice().ProjectMarkup, Money());
}

TEST_F(PurchaseEditorLinksTest, TheLineEditorOffersTheDocumentsProjectAndNone)
{
    TPurchaseInvoice inv = Approved("FZ/15/2026");
    inv.Amounts.clear();
    inv.Lines = {Line("Stal", "100")};
    inv.ProjectId = 7;
    inv.Lines[0].Position = 1;

    TfrmPurchaseLine plain(nullptr, inv.Lines[0], inv, true, {}, -1, {}, nullptr);
    EXPECT_TRUE(plain.ProjectGroup->isHidden());
    inv.Lines[0].ProjectId = 8;
    TfrmPurchaseLine keeps(nullptr, inv.Lines[0], inv, true, {}, -1, {}, nullptr);
    EXPECT_EQ(keeps.EditedLine().ProjectId, 8); // no provider: the line's project stays
    inv.Lines[0].ProjectId = 0;

    SetProjectChoiceProvider([](int, const QList<int>&) { return FakeProjects(); });
    TfrmPurchaseLine line(nullptr, inv.Lines[0], inv, true, {}, -1, {}, nullptr);
    EXPECT_FALSE(line.ProjectGroup->isHidden());
    // Two fixed entries, "as the invoice" and "none", come before the two projects.
    ASSERT_EQ(line.ProjectCombo->count(), 4);
    EXPECT_EQ(line.ProjectCombo->itemText(0), S("jak faktura (") + FakeProjects()[0].Caption() + S(")"));
    EXPECT_EQ(line.ProjectCombo->itemText(1), S("bez projektu"));
    EXPECT_EQ(line.ProjectCombo->currentIndex(), 0);
    // Pairs of combo entry and the project id it must store. Entry 0 stores 0 and not the
    // document's 7, so the line keeps following the document if that changes later.
    const std::pair<int, int> choices[] = {{0, 0}, {1, -1}, {2, 7}, {3, 8}};
    for (const auto& [entry, id] : choices) {
        line.ProjectCombo->setCurrentIndex(entry);
        EXPECT_EQ(line.EditedLine().ProjectId, id) << entry;
    }

    // The first entry's caption depends on the document, so it is checked again with a document
    // that has no project. The line's -1 must still select entry 1, although both entries now
    // amount to no project.
    inv.ProjectId = 0;
    inv.Lines[0].ProjectId = -1;
    TfrmPurchaseLine none(nullptr, inv.Lines[0], inv, true, {}, -1, {}, nullptr);
    EXPECT_EQ(none.ProjectCombo->itemText(0), S("jak faktura (bez projektu)"));
    EXPECT_EQ(none.ProjectCombo->currentIndex(), 1);
}

// ---- books account ------------------------------------------------------------------------------

class TFakeAccounts : public IPurchaseAccounts {
public:
    // Public and changeable, so one shared object can play a company with books and one without.
    bool Books = true;
    bool HasBooks(int, const QDate&) override { return Books; }
    // An empty result means that the account was accepted and filled in; any other result is the
    // message for the user. "401" is accepted with a trailing space too and comes back without it,
    // which lets the test see whether the editor stores the typed text or the number returned
    // here.
    QString CheckAccount(int, const QDate&, const QString& number, TPurchaseAccount& account) override
    {
        if (number == S("401") || number == S("401 "))
            account = NewPurchaseAccount(S("401"), S("Zużycie materiałów"));
        else if (number == S("402"))
            account = NewPurchaseAccount(S("402"), S("Usługi obce"));
        else
            return Format(S("Nie ma konta %s w planie kont."), number);
        return QString();
    }
    bool PickAccount(int, const QDate&, TPurchaseAccount& account) override
    {
        // Stands in for the user's choice without opening a dialog; it picks 402 whatever the
        // company and date.
        account = NewPurchaseAccount(S("402"), S("Usługi obce"));
        return true;
    }
};

TEST_F(PurchaseEditorLinksTest, TheBooksAccountRowShowsOnlyWithBooksAndChecksTheAccount)
{
    TPurchaseInvoice inv = Approved("FZ/16/2026");
    inv.Amounts.clear();
    inv.Lines = {Line("Papier", "100")};
    inv.Lines[0].Position = 1;
    inv.Lines[0].AccountNumber = S("409");

    TfrmPurchaseLine plain(nullptr, inv.Lines[0], inv, true, {}, -1, {}, nullptr);
    EXPECT_FALSE(plain.AccountVisible());
    EXPECT_TRUE(plain.AccountRow->isHidden());
    // 409 is not in the fake plan either, yet the save succeeds because there is nothing to check
    // it against.
    EXPECT_TRUE(plain.Save());
    EXPECT_EQ(plain.Line().AccountNumber, S("409")); // untouched without books

    auto accounts = std::make_shared<TFakeAccounts>();
    accounts->Books = false;
    TfrmPurchaseLine noBooks(nullptr, inv.Lines[0], inv, true, {}, -1, {}, accounts);
    // Accounts that report no books hide the row just as a null pointer does.
    EXPECT_TRUE(noBooks.AccountRow->isHidden());

    accounts->Books = true;
    TfrmPurchaseLine line(nullptr, inv.Lines[0], inv, true, {}, -1, {}, accounts);
    EXPECT_FALSE(line.AccountRow->isHidden());
    EXPECT_EQ(line.AccountEdit->text(), S("409"));
    EXPECT_EQ(line.AccountInfo->text(), S("Nie ma konta 409 w planie kont."));
    // An unknown account blocks the save. The status shows the same message as the label beside
    // the field, with the field's name in front.
    EXPECT_FALSE(line.Save());
    EXPECT_EQ(line.StatusText(), S("Konto księgowe: Nie ma konta 409 w planie kont."));
    EXPECT_TRUE(line.StatusIsError());

    line.AccountEdit->setText(QString());
    // An empty field is allowed and is explained, not reported as a missing account.
    EXPECT_EQ(line.AccountInfo->text(), S("Puste - konto kategorii kosztu ze schematu księgowania."));
    line.AccountEdit->setText(S("401 "));
    EXPECT_EQ(line.AccountInfo->text(), S("Zużycie materiałów"));
    EXPECT_TRUE(line.Save());
    // The typed "401 " is stored as "401", the number that the check returned.
    EXPECT_EQ(line.Line().AccountNumber, S("401"));

    EXPECT_TRUE(line.PickAccount());
    EXPECT_EQ(line.AccountEdit->text(), S("402"));
    EXPECT_EQ(line.StatusText(), S("Konto pozycji: 402 Usługi obce."));
    EXPECT_TRUE(line.Save());
    // Picking fills the edit field; the line is read after another Save, which runs the picked
    // number through the same check.
    EXPECT_EQ(line.Line().AccountNumber, S("402"));

    // The fake would agree to pick 402, so the false result below comes from the window's lack of
    // edit rights.
    TfrmPurchaseLine readOnly(nullptr, inv.Lines[0], inv, false, {}, -1, {}, accounts);
    EXPECT_FALSE(readOnly.AccountEdit->isEnabled());
    EXPECT_FALSE(readOnly.PickAccount());
}

} // namespace

} // namespace vendaro::test
