// The KP/KW editor and its invoice picker driven through their controls on a
// real database: modes, the category reactions, settlements through the
// picker, the title, the rate row, people, saves refused and kept.
#include "windows/cashdesk/CashDeskDocumentForm.h"

#include "CashWindowTestSupport.h"
#include "finance/cashdesk/CashDeskLinks.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/AppGridSearch.h"
#include "windows/cashdesk/CashSettlementForm.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>

namespace vendaro::test {

namespace {

class CashDocumentFormTest : public CashWindowTest {
protected:
    // The people source is registered outside the fixture. Left in place, it would offer its
    // persons in the tests that expect none.
    void TearDown() override
    {
        UnregisterCashDeskPeople();
        CashWindowTest::TearDown();
    }

    // Without a desk of its own a test gets FDesk. The document is shown as given and is not
    // stored first, so a test can present states that the database never held.
    std::unique_ptr<TfrmCashDocument> Open(const TCashDocument& document, bool canEdit = true,
                                           const TCashDesk* desk = nullptr)
    {
        auto form = std::make_unique<TfrmCashDocument>(nullptr, &Store(), FContractors.get(), FCompany,
                                                       desk ? *desk : FDesk, document, Access(), canEdit);
        form->show();
        ProcessPendingEvents();
        return form;
    }

    // A picker that opens the real picker window, records what it proposed and chooses.
    void PickThroughWindow(TfrmCashDocument& form, int row = 0)
    {
        // The picker window is not run modally: it is shown, a row is focused, its proposal is
        // read and Choose is called directly. The lambda stays in the form and runs anew for each
        // settlement, with the same row.
        form.SetPicker([this, row](const TCashOpenInvoices& invoices, Money limit, TCashOpenInvoice& invoice,
                                   Money& amount) {
            TfrmCashSettlement picker(nullptr, invoices, limit, FDesk.Currency());
            picker.show();
            // The focus comes before reading the amount, since the proposal belongs to the focused
            // invoice.
            GridFocusRecord(picker.View(), row);
            FProposed = picker.AmountEdit()->Value();
            FPickerInfo = picker.InfoLabel()->text();
            FOffered = invoices;
            SaveSnapshot(&picker, S("cash_settlement_picker"));
            // A refusal by Choose is passed on as false, so the form adds no settlement.
            return picker.Choose(invoice, amount);
        });
    }

    // Finds the label by its buddy link and not by position, so it survives changes of layout. The
    // result is empty if no label is tied to the control.
    static QString Caption(QWidget* control)
    {
        // The caption label the builder placed for the control.
        for (QLabel* label : control->parentWidget()->findChildren<QLabel*>())
            if (label->buddy() == control)
                return label->text();
        return QString();
    }

    // What the last picker opened by PickThroughWindow proposed, said and was offered. The next
    // one overwrites all three, so they have to be checked before another settlement is added.
    Money FProposed;
    QString FPickerInfo;
    TCashOpenInvoices FOffered;
};

// Asks whether the widget is hidden within its window, by itself or through a parent, and not
// whether the window is on the screen. A row switched off by the form thus gives false in any
// case.
bool Shown(QWidget* widget) { return widget->isVisibleTo(widget->window()); }

TEST_F(CashDocumentFormTest, ANewReceiptOffersTheReceivableWithItsSettlements)
{
    auto form = Open(NewDocument());
    EXPECT_EQ(form->TitleText(), S("Nowy dowód KP - kasa przyjmie"));
    EXPECT_EQ(form->SubtitleText(), S("KG - Kasa główna - Firma testowa (NIP 526-104-08-28)"));
    // A number is assigned on saving, so until then a placeholder fills the field and there is
    // nothing to print.
    EXPECT_EQ(form->NumberEdit()->text(), S("(nadawany przy zapisie)"));
    EXPECT_FALSE(form->NumberEdit()->isEnabled());
    EXPECT_FALSE(form->PrintButton()->isEnabled());
    EXPECT_EQ(form->CategoryCombo()->currentText(), S("Należność od odbiorcy"));
    EXPECT_TRUE(Shown(form->SettlementGroup()));
    EXPECT_TRUE(form->AddSettlementButton()->isEnabled());
    EXPECT_FALSE(form->DeleteSettlementButton()->isEnabled());
    EXPECT_FALSE(Shown(form->RateRow()));
    EXPECT_FALSE(Shown(form->EmployeeCombo()));
    EXPECT_EQ(form->SettlementInfo()->text(), S("Bez rozliczeń faktur."));
    EXPECT_TRUE(form->findChild<QPushButton*>(S("btnSave")));
    EXPECT_FALSE(form->findChild<QPushButton*>(S("btnClose")));
    EXPECT_TRUE(form->StatusText().isEmpty());
}

TEST_F(CashDocumentFormTest, AStoredPaymentShowsACategoryNotOfferedForItsKindLast)
{
    TCashDocument document = NewDocument(cdkPayment);
    // The id is made up so that the form takes the document for a stored one. Nothing is written,
    // as the form is opened without the right to edit.
    document.Id = 99;
    document.Number = S("KW/7/2025");
    // A revenue category is not among those offered for a payment. It is added at the end of the
    // list, so the document shows what it has while payable stays at index 0.
    document.Category = ccOtherRevenue;
    auto form = Open(document, false);
    EXPECT_EQ(form->TitleText(), document.Caption());
    QComboBox* combo = form->CategoryCombo();
    EXPECT_EQ(combo->currentIndex(), combo->count() - 1);
    EXPECT_EQ(combo->currentText(), CashCategoryCaption(ccOtherRevenue));
    EXPECT_EQ(combo->itemText(0), CashCategoryCaption(ccPayable));
    EXPECT_TRUE(form->PrintButton()->isEnabled());
    EXPECT_TRUE(form->findChild<QPushButton*>(S("btnClose")));
    EXPECT_FALSE(form->findChild<QPushButton*>(S("btnSave")));
    EXPECT_FALSE(form->AmountEdit()->isEnabled());
    EXPECT_FALSE(form->Save());
    EXPECT_EQ(form->StatusText(), S("Tylko podgląd - zmiany dowodów wymagają prawa „Kasa gotówkowa”."));
    EXPECT_EQ(Caption(form->PartyEdit()), S("Odbierający:"));

    // A closed report outweighs the right to edit: the form is opened with canEdit true and still
    // allows viewing only, with its own reason in the status.
    document.Closed = true;
    auto closed = Open(document, true);
    EXPECT_FALSE(closed->CanEdit());
    EXPECT_EQ(closed->StatusText(), S("Dowód jest w zamkniętym raporcie kasowym - tylko podgląd."));
}

TEST_F(CashDocumentFormTest, ACategoryWithoutSettlementsHidesAnEmptyGroupAndWarnsAboutAFilledOne)
{
    auto form = Open(NewDocument());
    // This category settles no invoices. Finding it by its caption keeps the test independent of
    // the order of categories.
    const int ownTransfer = form->CategoryCombo()->findText(S("Bank lub inna kasa"));
    form->CategoryCombo()->setCurrentIndex(ownTransfer);
    EXPECT_FALSE(Shown(form->SettlementGroup()));
    EXPECT_FALSE(form->StatusIsError());

    form->CategoryCombo()->setCurrentIndex(0);
    // The sale is made after the form was opened and is offered all the same, so the open invoices
    // are read when a settlement is added and not when the form is built.
    const int invoiceId = Sale(1000);
    PickThroughWindow(*form);
    ASSERT_TRUE(form->AddSettlement());
    form->CategoryCombo()->setCurrentIndex(ownTransfer);
    // A filled group has to stay visible, or the user could not remove the settlements that now
    // block saving. Adding is off and deleting stays on.
    EXPECT_TRUE(Shown(form->SettlementGroup()));
    EXPECT_FALSE(form->AddSettlementButton()->isEnabled());
    EXPECT_TRUE(form->DeleteSettlementButton()->isEnabled());
    EXPECT_TRUE(form->StatusIsError());
    EXPECT_EQ(form->StatusText(),
              S("Kategoria „Bank lub inna kasa” nie rozlicza faktur - usuń rozliczenia przed zapisem."));
    // Changing the category does not drop settlements silently; going back to the first category
    // would find them as they were.
    EXPECT_EQ(form->Settlements().size(), 1);
    EXPECT_EQ(form->Settlements()[0].InvoiceId, invoiceId);
    // The store's own check refuses such a document, and the window keeps it.
    EXPECT_FALSE(form->Save());
    EXPECT_TRUE(form->StatusIsError());
    EXPECT_EQ(form->Document().Id, 0);
}

TEST_F(CashDocumentFormTest, AForeignDeskShowsTheRateRowAndAPlnDeskKeepsTheStoredRate)
{
    TCashDesk euro = TCashDesk::New(FCompanyId, QDate(2025, 3, 1));
    euro.Symbol = S("KE");
    euro.CurrencyCode = S("EUR");
    Store().SaveDesk(euro, S("jkowalski"));
    // A document of the euro desk needs that desk passed along, because the currency of the desk
    // decides whether the rate row is shown.
    auto form = Open(TCashDocument::New(euro, cdkReceipt, QDate(2025, 3, 20)), true, &euro);
    EXPECT_TRUE(Shown(form->RateRow()));
    EXPECT_EQ(Caption(form->AmountEdit()), S("Kwota (EUR):"));
    form->RateEdit()->SetValue(M("4.3"));
    form->RateDateEdit()->SetDate(QDate(2025, 3, 19));
    form->RateTableEdit()->setText(S(" 055/A/NBP/2025 "));
    TCashDocument edited = form->EditedDocument();
    EXPECT_EQ(edited.ExchangeRate, 4.3);
    EXPECT_EQ(edited.RateDate, QDate(2025, 3, 19));
    EXPECT_EQ(edited.RateTable, S("055/A/NBP/2025"));

    // A PLN document that carries a rate must give it back unchanged. The form hides the row but
    // may not wipe what it does not show.
    TCashDocument stored = NewDocument();
    stored.ExchangeRate = 1.5;
    stored.RateDate = QDate(2025, 1, 2);
    stored.RateTable = S("T");
    auto pln = Open(stored);
    EXPECT_FALSE(Shown(pln->RateRow()));
    EXPECT_EQ(Caption(pln->AmountEdit()), S("Kwota (PLN):"));
    // Writes into the hidden field on purpose: EditedDocument has to pass over it and return the
    // stored 1.5, not 9.
    pln->RateEdit()->SetValue(M("9"));
    edited = pln->EditedDocument();
    EXPECT_EQ(edited.ExchangeRate, 1.5);
    EXPECT_EQ(edited.RateDate, QDate(2025, 1, 2));
    EXPECT_EQ(edited.RateTable, S("T"));
}

TEST_F(CashDocumentFormTest, PeopleAreOfferedOnlyWhenASourceGivesThem)
{
    TCashDocument document = NewDocument(cdkPayment);
    document.Category = ccEmployee;
    document.EmployeeId = 42;
    {
        // The form is closed before a source is registered. With no source the combo is hidden,
        // yet the unknown employee 42 survives editing instead of turning into 0.
        auto form = Open(document);
        EXPECT_FALSE(Shown(form->EmployeeCombo()));
        EXPECT_EQ(form->EditedDocument().EmployeeId, 42);
    }
    class TPeople : public ICashDeskPeople {
    public:
        TCashPeople Employees(int) override { return {CashPerson(-7, S("Jan Nowak (właściciel)")), CashPerson(3, S("Ewa"))}; }
    };
    // Registers a factory, not a finished source, and it is called with a connection. The form
    // opened next picks it up.
    RegisterCashDeskPeople([](TDbConnection&) { return std::make_shared<TPeople>(); });
    document.EmployeeId = 3;
    auto form = Open(document);
    EXPECT_TRUE(Shown(form->EmployeeCombo()));
    EXPECT_EQ(form->EmployeeCombo()->currentText(), S("Ewa"));
    EXPECT_EQ(form->EmployeeCombo()->itemText(0), S("(bez pracownika)"));
    // Index 0 means no employee, so the persons begin at 1, here with the owner whose id is -7.
    form->EmployeeCombo()->setCurrentIndex(1);
    EXPECT_EQ(form->EditedDocument().EmployeeId, -7);
    // Hidden by the category, the choice still counts.
    form->CategoryCombo()->setCurrentIndex(form->CategoryCombo()->findText(S("Bank lub inna kasa")));
    EXPECT_FALSE(Shown(form->EmployeeCombo()));
    // Choosing the entry without a person gives id 0, even though the combo is hidden at this
    // moment.
    form->EmployeeCombo()->setCurrentIndex(0);
    EXPECT_EQ(form->EditedDocument().EmployeeId, 0);
}

TEST_F(CashDocumentFormTest, AWholeInvoiceSettledFromAnEmptyAmountFillsAmountPartyAndTitle)
{
    QString number;
    const int contractor = Contractor("Hurtownia");
    Sale(1000, &number, contractor);
    auto form = Open(NewDocument());
    PickThroughWindow(*form);
    ASSERT_TRUE(form->AddSettlement()) << form->StatusText().toStdString();
    // A sale of 1000 net is 1230 gross. The document has no amount yet, so nothing limits the
    // proposal, the picker offers the whole invoice and its info line mentions no remainder.
    EXPECT_EQ(FProposed, M("1230"));
    EXPECT_EQ(FPickerInfo, S("Faktur: 1."));
    EXPECT_EQ(form->AmountEdit()->Value(), M("1230"));
    EXPECT_EQ(form->TitleEdit()->text(), S("Zapłata za ") + number);
    EXPECT_TRUE(form->ContractorCombo()->currentText().contains(S("Hurtownia")))
        << form->ContractorCombo()->currentText().toStdString();
    // The payer is taken from the settled invoice along with the contractor, so neither had to be
    // entered.
    EXPECT_FALSE(form->PartyEdit()->text().isEmpty());
    EXPECT_EQ(form->SettlementInfo()->text(), S("Rozliczono całą kwotę dowodu: 1 230,00 PLN."));
    EXPECT_EQ(form->StatusText(), S("Dodano rozliczenie faktury %1: 1 230,00 PLN.").arg(number));
    EXPECT_TRUE(form->DeleteSettlementButton()->isEnabled());
    SaveSnapshot(form.get(), S("cash_document_kp"));

    // The same invoice is not offered again.
    form->AmountEdit()->SetValue(M("2000"));
    EXPECT_FALSE(form->AddSettlement());
    EXPECT_EQ(form->StatusText(),
              S("Brak faktur do rozliczenia (faktura sprzedaży, waluta PLN, wybrany kontrahent)."));

    // Saved with its payment; the number replaces the placeholder.
    form->AmountEdit()->SetValue(M("1230"));
    ASSERT_TRUE(form->Save()) << form->StatusText().toStdString();
    EXPECT_NE(form->Document().Id, 0);
    EXPECT_EQ(form->NumberEdit()->text(), form->Document().Number);
    // The document is the only one in the test, so a count over the whole table shows that its
    // settlement was stored once.
    EXPECT_EQ(Text(Conn(), S("SELECT COUNT(*) FROM kasa_dokument_rozliczenie")), S("1"));
}

TEST_F(CashDocumentFormTest, APartlySettledAmountLimitsThePickersProposal)
{
    QString first;
    QString second;
    Sale(1000, &first); // 1 230,00 gross
    Sale(800, &second); // 984,00 gross
    Sale(10);           // left for after the whole amount is settled
    auto form = Open(NewDocument());
    form->AmountEdit()->SetValue(M("1000"));
    // Picks the first sale by number and not by position, and settles just 400 of its 1230, so 600
    // of the document's 1000 remain.
    form->SetPicker([&](const TCashOpenInvoices& invoices, Money, TCashOpenInvoice& invoice, Money& amount) {
        for (const TCashOpenInvoice& offered : invoices)
            if (offered.Number == first)
                invoice = offered;
        amount = M("400");
        return true;
    });
    ASSERT_TRUE(form->AddSettlement());
    EXPECT_EQ(form->TitleEdit()->text(), S("Zapłata za ") + first);
    EXPECT_EQ(form->SettlementInfo()->text(), S("Rozliczono 400,00 PLN z 1 000,00 PLN (bez rozliczenia: 600,00 PLN)."));
    PickThroughWindow(*form);
    ASSERT_TRUE(form->AddSettlement());
    ASSERT_EQ(FOffered.size(), 2) << "the invoice settled in the document is not offered again";
    EXPECT_EQ(FOffered[0].Number, second);
    // The proposal is the smaller of the two amounts: the invoice has 984 open, but the document
    // has just 600 left.
    EXPECT_EQ(FProposed, M("600"));
    EXPECT_EQ(FPickerInfo, S("Faktur: 2. Kwota dowodu bez rozliczeń: 600,00 PLN."));
    EXPECT_EQ(form->TitleEdit()->text(), S("Zapłata za %1, %2").arg(first, second));
    // An amount that was entered is kept. Only an empty one is filled from the settled invoice.
    EXPECT_EQ(form->AmountEdit()->Value(), M("1000"));
    ASSERT_EQ(form->Settlements().size(), 2);
    EXPECT_EQ(form->Settlements()[1].Amount, M("600"));
    // 400 and 600 use up the 1000, so the form refuses although the third invoice is still open.
    EXPECT_FALSE(form->AddSettlement());
    EXPECT_EQ(form->StatusText(), S("Cała kwota dowodu jest już rozliczona - zwiększ kwotę, aby rozliczyć kolejną "
                                    "fakturę."));

    // Removing a settlement asks for a focused row and leaves the amount.
    form->SettlementView()->setCurrentIndex(QModelIndex());
    EXPECT_FALSE(form->DeleteSettlement());
    EXPECT_EQ(form->StatusText(), S("Zaznacz rozliczenie na liście."));
    GridFocusRecord(form->SettlementView(), 0);
    ASSERT_TRUE(form->DeleteSettlement());
    EXPECT_EQ(form->StatusText(), S("Usunięto rozliczenie faktury %1 (zapłata zostanie usunięta przy zapisie).").arg(first));
    EXPECT_EQ(form->Settlements().size(), 1);
    // The amount stays at 1000, so 400 of it is unsettled again and can go to another invoice.
    EXPECT_EQ(form->AmountEdit()->Value(), M("1000"));
}

TEST_F(CashDocumentFormTest, TheTitleGrowsByNewNumbersUpToItsLimit)
{
    struct TCase {
        QString Title;
        TCashDocumentKind Kind;
        TCashCategory Category;
        QString Expected;
    };
    QString number;
    Sale(100, &number);
    QString overpaid;
    // Paid 200 on a sale of 100 net, so there is an excess to give back. A payment in the
    // receivable category is offered this invoice, and its title begins as a refund.
    OverpaidSale(100, "200", &overpaid);
    const QString longTitle = QString(250, u'x');
    // The cases in turn: an empty title gets a beginning that fits the kind, a filled one gets the
    // number appended, and one that already names the invoice stays as it is. In the last, 250
    // characters and the separator make 252, so four characters of the number fit below the limit
    // of 256.
    const TCase cases[] = {
        {QString(), cdkReceipt, ccReceivable, S("Zapłata za ") + number},
        {QString(), cdkPayment, ccReceivable, S("Zwrot - ") + overpaid},
        {S("Zapłata za FV/1"), cdkReceipt, ccReceivable, S("Zapłata za FV/1, ") + number},
        {S("Za ") + number + S(" i inne"), cdkReceipt, ccReceivable, S("Za ") + number + S(" i inne")},
        {longTitle, cdkReceipt, ccReceivable, (longTitle + S(", ") + number).left(256)},
    };
    for (const TCase& c : cases) {
        TCashDocument document = NewDocument(c.Kind);
        document.Category = c.Category;
        document.Title = c.Title;
        // The form is never saved, so the invoice stays open and is offered again to the next
        // case.
        auto form = Open(document);
        form->SetPicker([](const TCashOpenInvoices& invoices, Money, TCashOpenInvoice& invoice, Money& amount) {
            invoice = invoices[0];
            amount = invoice.Available;
            return true;
        });
        ASSERT_TRUE(form->AddSettlement()) << form->StatusText().toStdString();
        EXPECT_EQ(form->TitleEdit()->text(), c.Expected);
        EXPECT_LE(form->TitleEdit()->text().size(), 256);
    }
}

TEST_F(CashDocumentFormTest, ThePickerRefusesWhatCannotBeSettled)
{
    QString number;
    Sale(100, &number);
    TCashDocument document = NewDocument();
    const TCashOpenInvoices invoices = Store().OpenInvoices(document);
    ASSERT_EQ(invoices.size(), 1);
    // An empty limit means that the document sets no bound, so the proposal is the full 123 of the
    // invoice.
    TfrmCashSettlement picker(nullptr, invoices, Money(), S("PLN"));
    picker.show();
    EXPECT_EQ(picker.TitleText(), S("Faktura do rozliczenia"));
    EXPECT_EQ(picker.SubtitleText(), S("Faktury z kwotą do rozliczenia w walucie PLN"));
    EXPECT_EQ(picker.SelectedIndex(), 0);
    EXPECT_EQ(picker.AmountEdit()->Value(), M("123"));
    TCashOpenInvoice chosen;
    Money amount;
    picker.AmountEdit()->SetValue(M("0"));
    EXPECT_FALSE(picker.Choose(chosen, amount));
    EXPECT_EQ(picker.StatusText(), S("Podaj kwotę rozliczenia większą od zera."));
    // One grosz above the open 123,00 is enough to be refused; the exact amount is the most that
    // can be settled.
    picker.AmountEdit()->SetValue(M("123.01"));
    EXPECT_FALSE(picker.Choose(chosen, amount));
    EXPECT_EQ(picker.StatusText(),
              S("Kwota rozliczenia jest większa niż do rozliczenia faktury %1 (123,00 PLN).").arg(number));
    // Refusals leave the caller's invoice untouched, so a caller cannot mistake a half-filled
    // result for a choice.
    EXPECT_EQ(chosen.InvoiceId, 0);
    // A search without hits leaves no row selected. Choose then asks for an invoice, even though
    // an amount is still in the field.
    picker.Search()->SetText(S("nie ma takiej"));
    EXPECT_EQ(picker.SelectedIndex(), -1);
    EXPECT_FALSE(picker.Choose(chosen, amount));
    EXPECT_EQ(picker.StatusText(), S("Zaznacz fakturę na liście."));
    picker.Search()->SetText(QString());
    // Clearing the search brings the row back, and it is focused again before an amount is set, so
    // that Choose has an invoice to take.
    GridFocusRecord(picker.View(), 0);
    picker.AmountEdit()->SetValue(M("23"));
    EXPECT_TRUE(picker.Choose(chosen, amount));
    EXPECT_EQ(chosen.Number, number);
    EXPECT_EQ(amount, M("23"));
}

TEST_F(CashDocumentFormTest, ARefusedSaveKeepsEveryValue)
{
    // A closed report up to 15.03 makes the 12th a closed day.
    TCashReport report = Store().NewReport(FDesk.Id, QDate(2025, 3, 15), S("jkowalski"));
    Store().CloseReport(report.Id, S("jkowalski"));
    auto form = Open(NewDocument());
    form->DateEdit()->SetDate(QDate(2025, 3, 12));
    form->AmountEdit()->SetValue(M("50"));
    // A category without settlements lets the document be saved with no invoice behind it.
    form->CategoryCombo()->setCurrentIndex(form->CategoryCombo()->findText(S("Bank lub inna kasa")));
    form->PartyEdit()->setText(S("Bank"));
    form->TitleEdit()->setText(S("Wpłata"));
    form->NotesEdit()->setText(S("uwaga"));
    EXPECT_FALSE(form->Save());
    EXPECT_TRUE(form->StatusIsError());
    EXPECT_FALSE(form->StatusText().isEmpty());
    EXPECT_EQ(form->DateEdit()->Date(), QDate(2025, 3, 12));
    EXPECT_EQ(form->AmountEdit()->Value(), M("50"));
    EXPECT_EQ(form->PartyEdit()->text(), S("Bank"));
    EXPECT_EQ(form->TitleEdit()->text(), S("Wpłata"));
    EXPECT_EQ(form->NotesEdit()->text(), S("uwaga"));
    // The refused document got neither an id nor a number, so a further attempt still saves it as
    // a new one.
    EXPECT_EQ(form->Document().Id, 0);
    EXPECT_EQ(form->NumberEdit()->text(), S("(nadawany przy zapisie)"));

    // A day after the closed report saves; printing then hands over the stored document.
    form->DateEdit()->SetDate(QDate(2025, 3, 17));
    ASSERT_TRUE(form->Save()) << form->StatusText().toStdString();
    QList<TPrintDocument> printed;
    // Catches the print document in place of a printer, so its contents can be examined.
    form->SetPrintProc([&](const TPrintDocument& print) { printed << print; });
    // This change is not saved. The printout must still carry "Wpłata", which shows that printing
    // uses the stored document and not the fields on the screen.
    form->TitleEdit()->setText(S("zmienione w oknie"));
    ASSERT_TRUE(form->PrintDocument());
    ASSERT_EQ(printed.size(), 1);
    EXPECT_EQ(printed[0].Title, S("KP - Kasa przyjmie nr ") + form->Document().Number);
    EXPECT_EQ(printed[0].Sections[0].Pairs[5].Value, S("Wpłata"));
}

TEST(CashDocumentFormNoStore, IsRefusedBeforeAnythingIsBuilt)
{
    PrepareWindowTests();
    TCashDesk desk;
    try {
        // The contractors are missing too, but the message has to name the cash store, whose check
        // comes first. Reaching the next line means that the constructor accepted a null store.
        TfrmCashDocument form(nullptr, nullptr, nullptr, TCompany(), desk, TCashDocument(), TCashDeskAccess(), true);
        FAIL() << "no error";
    } catch (const EArgumentNilError& e) {
        EXPECT_EQ(e.Message(), S("Okno dowodu kasowego wymaga repozytorium kasy gotówkowej."));
    }
}

} // namespace

} // namespace vendaro::test
