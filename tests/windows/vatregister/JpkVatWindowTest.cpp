// The tab "Ewidencja VAT" of the JPK_VAT window on a real SQLite file with
// the register, the company's VAT settings and the JPK_VAT service: the
// period it opens on, the entries and totals, the declaration and period
// texts, the import, new entries, deletions in a locked month and the hooks.
#include "base/Clock.h"
#include "core/print/PrintDocument.h"
#include "tax/vatregister/VatSalesTestSupport.h"
#include "ui/framework/AppEditors.h"
#include "ui/framework/AppTheme.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/AppGridTable.h"
#include "windows/vatregister/JpkVatWindowTestSupport.h"

#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

namespace vendaro::test {
namespace {

// SetUp and the helpers come from the fixture, which writes no VAT settings. A test that needs the
// declaration texts therefore calls SetVat before Open.
class JpkVatWindowTest : public JpkVatWindowFixture {};

// Reads the palette's WindowText role, the one a QLabel draws its text with by default, so the
// tests can tell an error line from a success line by colour.
QColor TextColorOf(const QWidget* w) { return w->palette().color(QPalette::WindowText); }

TEST_F(JpkVatWindowTest, OpensOnTheMonthBeforeTheDayButNotBeforeJanuary2022)
{
    // Day is the day handed to the window; Year and Month are the period it must open on.
    struct TCase {
        QDate Day;
        int Year, Month;
    };
    // 31 January 2026 crosses the year and gives December 2025. 1 February 2022 lands exactly on
    // the floor, January 2022. 10 January 2022 would give December 2021 and is raised to the
    // floor, as is any day of 2021.
    const TCase cases[] = {
        {QDate(2026, 3, 15), 2026, 2}, {QDate(2026, 1, 31), 2025, 12}, {QDate(2022, 2, 1), 2022, 1},
        {QDate(2022, 1, 10), 2022, 1}, {QDate(2021, 6, 30), 2022, 1},
    };
    for (const TCase& c : cases) {
        auto form = Open(c.Day);
        EXPECT_EQ(form->Year(), c.Year) << c.Day.toString().toStdString();
        EXPECT_EQ(form->Month(), c.Month) << c.Day.toString().toStdString();
        EXPECT_EQ(form->YearEdit()->value(), c.Year);
        // The combo counts from 0 and the form's month from 1, so February is index 1.
        EXPECT_EQ(form->MonthCombo()->currentIndex(), c.Month - 1);
    }
    auto form = Open(QDate(2026, 3, 15));
    EXPECT_EQ(form->MonthCombo()->count(), 12);
    EXPECT_EQ(form->MonthCombo()->itemText(1), S("02 - luty"));
    EXPECT_EQ(form->MonthCombo()->itemText(8), S("09 - wrzesień"));
    // The year editor reaches back to 2020, further than the floor for the opening period, which
    // limits only the month proposed at the start.
    EXPECT_EQ(form->YearEdit()->minimum(), 2020);
    EXPECT_EQ(form->YearEdit()->maximum(), 2100);
    EXPECT_EQ(form->TitleText(), S("Ewidencja VAT i JPK_VAT"));
    EXPECT_EQ(form->SubtitleText(), S("Firma testowa (NIP 526-104-08-28)"));
    // Opening reports nothing: the status line stays empty until an action writes to it.
    EXPECT_EQ(form->StatusText(), QString());
    // The tabs in their order, the register's first.
    QTabWidget* tabs = form->TabsGroup()->Tabs();
    ASSERT_EQ(tabs->count(), 2);
    EXPECT_EQ(tabs->tabText(0), S("Ewidencja VAT"));
    EXPECT_EQ(tabs->tabText(1), S("Pliki JPK_VAT"));
}

TEST_F(JpkVatWindowTest, AnEmptyMonthShowsTheEmptyTextAndZeroTotals)
{
    // With no settings the period line would hold an error and the totals would lose their leading
    // sentence on the amount to pay.
    SetVat(vpMonthly);
    auto form = Open();
    TAppGridTable* table = TAppGridTable::Find(form->EntriesView());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->RecordCount(), 0);
    EXPECT_EQ(table->EmptyText(), S("Brak wpisów w miesiącu - wczytaj dokumenty albo dodaj wpis."));
    // With nothing to pay the sentence names no declaration field. The amount to pay is in whole
    // zlotys, while the register's sums keep two decimals.
    EXPECT_EQ(form->TotalsLabel()->text(),
              S("Do zapłaty: 0 zł. Sprzedaż: 0 wpisów, podatek należny 0,00 zł. Zakupy: 0 wpisów, podatek naliczony "
                "0,00 zł. Różnica (suma kolumny Rozliczenie VAT): 0,00 zł."));
    EXPECT_EQ(form->TotalsLabel()->toolTip(), form->TotalsLabel()->text());
    EXPECT_EQ(form->PeriodInfoLabel()->text(), S("Plik JPK_V7M (miesięczny), urząd skarbowy 1471, z deklaracją."));
    EXPECT_EQ(form->PeriodInfoLabel()->toolTip(), form->PeriodInfoLabel()->text()) << form->PeriodInfoLabel()->text().toStdString();
    // The ten columns with their captions; the VAT column stays out of the footer.
    const QStringList captions{S("Id"),   S("Rodzaj"), S("Data"), S("Numer dokumentu"), S("Kontrahent"),
                               S("NIP"),  S("KSeF"),   S("VAT"),  S("Rozliczenie VAT"), S("Źródło")};
    ASSERT_EQ(table->ColumnCount(), captions.size());
    for (int i = 0; i < captions.size(); ++i)
        EXPECT_EQ(table->Column(i)->Caption(), captions[i]);
    EXPECT_FALSE(table->Column(0)->Visible());
    // The VAT column holds output and input tax both as positive numbers, so its sum would mean
    // nothing. The settlement column is signed, and its sum is the difference named in the totals.
    EXPECT_TRUE(table->Column(7)->SummaryExcluded());
    EXPECT_FALSE(table->Column(8)->SummaryExcluded());
    EXPECT_TRUE(table->Column(8)->HeaderHint().startsWith(S("Podatek należny na plus, naliczony na minus")));
}

TEST_F(JpkVatWindowTest, EntriesShowTheirTaxAndSettlementAndMakeTheTotals)
{
    SetVat(vpMonthly);
    Saved(Sale(2, "FV/1/02", "1000.00", "230.00"));
    // Same kind of entry as the sale above but marked as a receipt invoice, and carrying a KSeF
    // number for the KSeF column to show.
    TVatRegisterEntry receipt = Sale(2, "FP/1/02", "100.00", "23.00");
    receipt.SalesDocument = jsdReceiptInvoice;
    receipt.KsefMarker = jkmKsefNumber;
    receipt.KsefNumber = S("5260250995-20260302-0A1B2C-3D4E5F-A1");
    Saved(receipt);
    Saved(Purchase(2, "ZK/7/02", "500.00", "115.00"));
    auto form = Open();
    ASSERT_EQ(form->Entries().size(), 3);
    const QTableView* view = form->EntriesView();
    // Tax is the unsigned value of the VAT column, Settlement the signed one beside it.
    struct TRow {
        const char* Number;
        const char* Kind;
        const char* Tax;
        const char* Settlement;
    };
    // A sale of 230 settles as 230, a purchase of 115 as -115, and the receipt invoice shows its
    // tax of 23 but settles as 0. The column adds up to 230 + 0 - 115 = 115, the difference
    // expected in the totals below.
    const TRow rows[] = {
        {"FV/1/02", "Sprzedaż", "230", "230"}, {"FP/1/02", "Sprzedaż", "23", "0"}, {"ZK/7/02", "Zakup", "115", "-115"}};
    for (const TRow& row : rows) {
        // The row is looked up by document number, so the test does not depend on the sort order.
        // It does rely on Entries() and the grid having the same order, since one index serves
        // both.
        int index = -1;
        for (int i = 0; i < form->Entries().size(); ++i)
            if (form->Entries()[i].DocumentNumber == S(row.Number))
                index = i;
        ASSERT_GE(index, 0) << row.Number;
        EXPECT_EQ(GridGetValue(view, index, 1).toString(), S(row.Kind));
        EXPECT_EQ(GridGetValue(view, index, 7).value<Money>(), M(row.Tax)) << row.Number;
        EXPECT_EQ(GridGetValue(view, index, 8).value<Money>(), M(row.Settlement)) << row.Number;
        EXPECT_EQ(GridGetValue(view, index, 9).toString(), VatRegisterSourceCaption(vrsManual));
        if (S(row.Number) == S("FP/1/02"))
            EXPECT_EQ(GridGetValue(view, index, 6).toString(), S("5260250995-20260302-0A1B2C-3D4E5F-A1"));
        if (S(row.Number) == S("ZK/7/02"))
            EXPECT_EQ(GridGetValue(view, index, 5).toString(), S("5213017228"));
    }
    // The receipt invoice counts as a sale and adds no output tax.
    EXPECT_EQ(form->TotalsLabel()->text(),
              S("Do zapłaty (P_51): 115 zł. Sprzedaż: 2 wpisów, podatek należny 230,00 zł. Zakupy: 1 wpisów, podatek "
                "naliczony 115,00 zł. Różnica (suma kolumny Rozliczenie VAT): 115,00 zł."));
    // The window is shown for the snapshots of both tabs; afterwards the register's tab is made
    // current again.
    form->show();
    SaveSnapshot(form.get(), S("jpk_vat_register"));
    form->TabsGroup()->Tabs()->setCurrentIndex(1);
    SaveSnapshot(form.get(), S("jpk_vat_files_tab"));
    form->TabsGroup()->Tabs()->setCurrentIndex(0);
    // A focused entry survives a reload.
    ASSERT_TRUE(form->SelectEntry(2));
    // The id is kept rather than the index, because a reload builds the list anew and only the id
    // says that it is the same entry.
    const int id = form->Entries()[2].Id;
    form->LoadPeriod(2026, 2);
    // Stops here if the focus was lost, since the index is used on the list in the next line.
    ASSERT_GE(form->SelectedEntryIndex(), 0);
    EXPECT_EQ(form->Entries()[form->SelectedEntryIndex()].Id, id);
    // With three entries, 3 is the first index past the end and -1 lies before the start; both are
    // refused without a failure.
    EXPECT_FALSE(form->SelectEntry(3));
    EXPECT_FALSE(form->SelectEntry(-1));
}

TEST_F(JpkVatWindowTest, DeclarationSummaryTexts)
{
    // Carried is the surplus from the previous declaration, in whole zlotys.
    struct TCase {
        TJpkVatVariant Variant;
        const char* SaleTax;
        const char* PurchaseTax;
        std::int64_t Carried;
        const char* Expected;
    };
    // 1230.40 is rounded to 1 230. With 100 against 2500 nothing is due and the surplus of 2 400
    // goes to P_53. Equal taxes give a plain zero with no field named. With 5000 and 1200 carried
    // forward, 3 800 remains and a second sentence names the carried amount.
    const TCase cases[] = {
        {jvMonthly, "1230.40", "0", 0, "Do zapłaty (P_51): 1 230 zł."},
        {jvQuarterly, "100", "2500", 0, "Do zapłaty za kwartał: 0 zł, nadwyżka podatku naliczonego (P_53): 2 400 zł."},
        {jvMonthly, "100", "100", 0, "Do zapłaty: 0 zł."},
        {jvMonthly, "5000", "0", 1200,
         "Do zapłaty (P_51): 3 800 zł. Uwzględniono nadwyżkę z poprzedniej deklaracji: 1 200 zł."},
    };
    for (const TCase& c : cases) {
        // The request is made by hand, with no window and nothing saved. March ends a quarter, so
        // the month suits the quarterly variant as well as the monthly one.
        TJpkVatRequest r = TJpkVatRequest::Make(c.Variant, 2026, 3, FCompany, S("1471"));
        // The base is zero because the expected amounts follow from the tax alone.
        TVatRegisterEntry sale = Sale(3, "S", "0", c.SaleTax);
        TVatRegisterEntry purchase = Purchase(3, "Z", "0", c.PurchaseTax);
        r.DeclarationEntries << sale << purchase;
        r.CarryForward = c.Carried;
        EXPECT_EQ(TfrmJpkVat::DeclarationSummaryText(r), S(c.Expected)) << c.Expected;
    }
}

TEST_F(JpkVatWindowTest, AQuarterlyCompanysFirstMonthHasNoDeclaration)
{
    SetVat(vpQuarterly);
    auto form = Open(QDate(2026, 5, 20));
    // 20 May opens on April, the first month of the second quarter; the texts below hold only for
    // a month that does not end its quarter.
    ASSERT_EQ(form->Month(), 4);
    EXPECT_EQ(form->PeriodInfoLabel()->text(),
              S("Plik JPK_V7K (kwartalny), urząd skarbowy 1471, bez deklaracji (deklaracja za kwartał w ostatnim "
                "miesiącu kwartału)."));
    EXPECT_TRUE(form->TotalsLabel()->text().startsWith(
        S("Kwota do zapłaty - w deklaracji za kwartał (ostatni miesiąc kwartału). Sprzedaż: 0 wpisów")));
    // June ends the quarter, so the same window now gives an amount for the whole quarter in place
    // of the note that points to the last month.
    form->LoadPeriod(2026, 6);
    EXPECT_TRUE(form->TotalsLabel()->text().startsWith(S("Do zapłaty za kwartał: 0 zł. Sprzedaż:")));
}

TEST_F(JpkVatWindowTest, AFailingRequestReplacesOnlyThePeriodLine)
{
    // No VAT settings: the request is refused, the entries are still shown.
    Saved(Sale(2, "FV/1/02", "1000.00", "230.00"));
    auto form = Open();
    EXPECT_EQ(form->PeriodInfoLabel()->text(),
              S("Brak ustawień VAT firmy na 02.2026 - uzupełnij je w oknie „Ustawienia podatkowe”."));
    EXPECT_EQ(form->Entries().size(), 1);
    // The sentence on the amount to pay needs the request and is left out; the sums come from the
    // entries and stay.
    EXPECT_EQ(form->TotalsLabel()->text(),
              S("Sprzedaż: 1 wpisów, podatek należny 230,00 zł. Zakupy: 0 wpisów, podatek naliczony 0,00 zł. Różnica "
                "(suma kolumny Rozliczenie VAT): 230,00 zł."));
    // The refusal is told in the period line only and must not show up as the result of an action.
    EXPECT_EQ(form->StatusText(), QString());
}

TEST_F(JpkVatWindowTest, ClosedMonthsNameTheirLockAndRefuseADeletion)
{
    SetVat(vpMonthly);
    const TVatRegisterEntry sale = Saved(Sale(2, "FV/1/02", "1000.00", "230.00"));
    // Status is the state stored with the sent file, Lock the lock the register derives from it,
    // and Suffix the sentence the period line must end with.
    struct TCase {
        int Status;
        TVatPeriodLock Lock;
        const char* Suffix;
    };
    const TCase cases[] = {
        {120, vplAwaitingUpo,
         " Okres zamknięty - JPK_VAT wysłany, czeka na UPO (po odrzuceniu pliku okres znów otwarty)."},
        {200, vplAccepted, " Okres zamknięty - JPK_VAT przyjęty (UPO)."},
    };
    for (const TCase& c : cases) {
        // Removes the file of the previous round, so that February has exactly one file and the
        // lock follows from this round's status alone.
        TDbQuery(Conn(), S("DELETE FROM rejestr_vat_jpk")).ExecSQL();
        AddJpkFile(Conn(), FCompanyId, 2026, 2, c.Status, "REF-1");
        auto form = Open();
        EXPECT_TRUE(form->PeriodInfoLabel()->text().endsWith(S(c.Suffix))) << form->PeriodInfoLabel()->text().toStdString();
        ASSERT_EQ(form->Entries().size(), 1);
        EXPECT_FALSE(form->DeleteEntry(0));
        // The window passes on the register's own message, so the text is compared with its source
        // and not with a copy.
        EXPECT_EQ(form->StatusText(), TVatRegisterRepository::LockedMessage(c.Lock, 2026, 2));
        EXPECT_TRUE(form->StatusIsError());
        EXPECT_EQ(TextColorOf(form->StatusLine()), ThemeErrorColor());
        // The entry has to survive the refusal; the next round and the final deletion need it too.
        EXPECT_EQ(form->Entries().size(), 1);
    }
    // Open again, the entry goes.
    TDbQuery(Conn(), S("DELETE FROM rejestr_vat_jpk")).ExecSQL();
    auto form = Open();
    // The list has one entry, so index 1 is out of range and nothing is deleted.
    EXPECT_FALSE(form->DeleteEntry(1));
    ASSERT_TRUE(form->DeleteEntry(0));
    EXPECT_EQ(form->StatusText(), S("Usunięto wpis ewidencji."));
    EXPECT_FALSE(form->StatusIsError());
    EXPECT_EQ(TextColorOf(form->StatusLine()), ThemeSuccessColor());
    EXPECT_TRUE(form->Entries().isEmpty());
    TVatRegisterEntry gone;
    // Looks in the register itself, because an empty list alone would not prove that the row is
    // gone.
    EXPECT_FALSE(Service->VatRegister().FindById(sale.Id, gone));
}

TEST_F(JpkVatWindowTest, ImportBringsTheMonthsDocumentsWithoutAnEmptyCashRegisterPart)
{
    SetVat(vpMonthly);
    AddSale(Conn(), FCompanyId, {.Number = "FV/1/02", .Issue = QDate(2026, 2, 10)});
    // Issued one day after the end of February, so the import of the open month must leave it out.
    AddSale(Conn(), FCompanyId, {.Number = "FV/2/03", .Issue = QDate(2026, 3, 1)});
    auto form = Open();
    ASSERT_TRUE(form->ImportInvoices());
    ASSERT_EQ(form->Entries().size(), 1);
    EXPECT_EQ(form->Entries()[0].DocumentNumber, S("FV/1/02"));
    EXPECT_TRUE(form->StatusText().startsWith(S("Sprzedaż: "))) << form->StatusText().toStdString();
    EXPECT_TRUE(form->StatusText().contains(S(" Zakupy: ")));
    // There are no cash register reports here, and the status line drops that part instead of
    // reporting zeros.
    EXPECT_FALSE(form->StatusText().contains(S(" Raporty z kasy (RO): ")));
    EXPECT_FALSE(form->StatusIsError());
    EXPECT_TRUE(form->TotalsLabel()->text().contains(S("Sprzedaż: 1 wpisów, podatek należny 230,00 zł.")));

    // A closed month refuses the import and keeps the list as it was.
    AddJpkFile(Conn(), FCompanyId, 2026, 2, 200, "REF-2");
    // The rows are deleted behind the window's back. The list still has its one entry after the
    // refused import, which shows that a refusal does not reload: a reload would have emptied it.
    TDbQuery(Conn(), S("DELETE FROM rejestr_vat")).ExecSQL();
    EXPECT_FALSE(form->ImportInvoices());
    EXPECT_TRUE(form->StatusIsError());
    EXPECT_EQ(form->Entries().size(), 1);
}

TEST_F(JpkVatWindowTest, SettingThePeriodFromCodeLoadsOnce)
{
    SetVat(vpMonthly);
    auto form = Open();
    TAppGridTable* table = TAppGridTable::Find(form->EntriesView());
    int rebuilt = 0;
    // Connected after Open, so the load made on opening is not counted.
    QObject::connect(table, &TAppGridTable::RowsRebuilt, [&] { ++rebuilt; });
    // LoadPeriod also moves the year and month editors. If their change signals started loads of
    // their own, the counter would pass 1.
    form->LoadPeriod(2025, 11);
    // Lets queued loads run before counting, so that a late second one would be noticed.
    ProcessPendingEvents();
    EXPECT_EQ(rebuilt, 1);
    EXPECT_EQ(form->YearEdit()->value(), 2025);
    EXPECT_EQ(form->MonthCombo()->currentIndex(), 10);
    // The user's change of month loads that month.
    rebuilt = 0;
    Saved(Sale(3, "FV/3/03", "10", "2.30"));
    // Two separate changes by the user mean two loads: November 2026 first, then March 2026. That
    // is why two rebuilds are expected at the end.
    form->YearEdit()->setValue(2026);
    form->MonthCombo()->setCurrentIndex(2);
    ProcessPendingEvents();
    EXPECT_EQ(form->Year(), 2026);
    EXPECT_EQ(form->Month(), 3);
    EXPECT_EQ(form->Entries().size(), 1);
    EXPECT_EQ(rebuilt, 2);
}

TEST_F(JpkVatWindowTest, ANewEntryGetsItsDateAndASaleIsTheMonthsCashReport)
{
    SetVat(vpMonthly);
    auto form = Open();
    TVatRegisterEntry edited;
    // Stands in for the entry dialog: it keeps the prefilled entry for the checks and returns
    // false, as if the user had cancelled.
    form->EntryEditor = [&](TVatRegisterEntry& e) {
        edited = e;
        return false;
    };
    struct TCase {
        int Year, Month;
        QDate Expected;
    };
    // Today is 5 March 2026.
    const TCase cases[] = {{2026, 3, QDate(2026, 3, 5)}, {2026, 2, QDate(2026, 2, 28)}, {2026, 4, QDate(2026, 4, 1)},
                           {2024, 2, QDate(2024, 2, 29)}};
    for (const TCase& c : cases) {
        form->LoadPeriod(c.Year, c.Month);
        EXPECT_FALSE(form->AddEntry(vrkSales));
        EXPECT_EQ(edited.IssueDate, c.Expected) << c.Month;
        EXPECT_EQ(edited.Year, c.Year);
        EXPECT_EQ(edited.Month, c.Month);
    }
    // These checks look at the entry from the last round, February 2024, hence the number
    // RO/02/2024.
    EXPECT_EQ(edited.SalesDocument, jsdCashReport);
    EXPECT_EQ(edited.KsefMarker, jkmOtherDocument);
    EXPECT_EQ(edited.CounterpartyName, S("Sprzedaż detaliczna"));
    EXPECT_EQ(edited.DocumentNumber, S("RO/02/2024"));
    EXPECT_EQ(edited.Source, vrsManual);
    form->LoadPeriod(2026, 2);
    EXPECT_FALSE(form->AddEntry(vrkPurchase));
    EXPECT_EQ(edited.Kind, vrkPurchase);
    EXPECT_EQ(edited.KsefMarker, jkmOutsideKsef);
    // A purchase gets no proposed number, unlike a sale, which is prefilled as the month's cash
    // report.
    EXPECT_TRUE(edited.DocumentNumber.isEmpty());

    // A saved entry reloads the month and is named in the status line.
    form->EntryEditor = [this](TVatRegisterEntry& e) {
        e.Amounts.SetValue(jf19, M("100"));
        e.Amounts.SetValue(jf20, M("23"));
        Service->VatRegister().Save(e);
        return true;
    };
    ASSERT_TRUE(form->AddEntry(vrkSales));
    EXPECT_EQ(form->StatusText(), S("Zapisano wpis RO/02/2026."));
    ASSERT_EQ(form->Entries().size(), 1);
    // Index 1 is past the single entry, so the edit is refused.
    EXPECT_FALSE(form->EditEntry(1));
    // Back to the hook that only looks and cancels, to see that EditEntry hands over the stored
    // entry with its id.
    form->EntryEditor = [&](TVatRegisterEntry& e) {
        edited = e;
        return false;
    };
    EXPECT_FALSE(form->EditEntry(0));
    EXPECT_EQ(edited.Id, form->Entries()[0].Id);
}

TEST_F(JpkVatWindowTest, PaymentsReconciliationAndPrintGoThroughTheirHooks)
{
    SetVat(vpMonthly);
    Saved(Sale(2, "FV/1/02", "1000.00", "230.00"));
    auto form = Open();
    int payments = 0;
    // The hook adds a purchase while it runs, so the second entry can appear in the list only if
    // the window reloads after the hook returns.
    form->PaymentsEditor = [&] {
        ++payments;
        Saved(Purchase(2, "ZK/1/02", "100", "23"));
    };
    form->EditPayments();
    EXPECT_EQ(payments, 1);
    EXPECT_EQ(form->Entries().size(), 2); // reloaded afterwards

    // An exception from the hook must not leave the window: it becomes a false result and its
    // message goes to the status line as an error.
    form->ReconciliationViewer = [] { throw Exception(S("Brak połączenia z KSeF.")); };
    EXPECT_FALSE(form->ReconcileWithKsef());
    EXPECT_EQ(form->StatusText(), S("Brak połączenia z KSeF."));
    EXPECT_TRUE(form->StatusIsError());
    // A hook that returns normally counts as success.
    form->ReconciliationViewer = [] {};
    EXPECT_TRUE(form->ReconcileWithKsef());

    QList<TPrintDocument> printed;
    // Collects the documents instead of printing them, so the test can check that exactly one was
    // made.
    form->Printer = [&](const TPrintDocument& d) { printed << d; };
    ASSERT_TRUE(form->PrintRegister());
    ASSERT_EQ(printed.size(), 1);
    EXPECT_EQ(form->StatusText(), S("Wydruk ewidencji VAT za 02.2026."));
    EXPECT_FALSE(form->StatusIsError());
}

TEST_F(JpkVatWindowTest, SendSettingsAndTheAuthorisationMethod)
{
    SetVat(vpMonthly);
    auto form = Open();
    EXPECT_EQ(form->SendSettings().CompanyId, FCompanyId);
    EXPECT_EQ(form->AuthMethod(), jamAuthData);
    // Leaves production first, so that the return to it after the settings are written can be
    // seen.
    form->SetEnvironment(jgeTest);
    form->SetAuthMethod(jamQualifiedSignature);
    EXPECT_EQ(form->AuthMethod(), jamQualifiedSignature);
    // Writing the settings sends to production again.
    EXPECT_EQ(form->Environment(), jgeProduction);
    // jamNone is not taken over as a choice; the method set before stays.
    form->SetAuthMethod(jamNone);
    EXPECT_EQ(form->AuthMethod(), jamQualifiedSignature);
    Money amount;
    // Accepts the Polish form with a space between thousands and a decimal comma. A negative
    // amount is refused, as the last check shows.
    EXPECT_TRUE(TfrmJpkVat::TryParseAmount(S("1 234,50"), amount));
    EXPECT_EQ(amount, M("1234.50"));
    EXPECT_FALSE(TfrmJpkVat::TryParseAmount(S("-5"), amount));
}

} // namespace
} // namespace vendaro::test
