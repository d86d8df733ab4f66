// The KPiR window on a real SQLite file posted by the ledger engine: the
// period lists, both column sets, the state and summary lines, posting,
// manual entries, closing and reopening months, the partners' combo, the
// years without a known kind of records, the source documents and the
// depreciation window, entries from other documents, the printouts, the
// year-dependent windows and the tool row at a large scale.
#include "base/Clock.h"
#include "core/print/PrintDocument.h"
#include "ledger/LedgerDocuments.h"
#include "ledger/repository/LedgerRepository.h"
#include "support/FakeLedgerFeeds.h"
#include "support/TestSupport.h"
#include "support/windows/WindowTestSupport.h"
#include "tax/opening/OpeningBalance.h"
#include "ui/framework/AppScale.h"
#include "ui/grid/AppGridTable.h"
#include "windows/ledger/LedgerForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <gtest/gtest.h>

namespace vendaro::test {
namespace {

// An archive link that only counts what it is told.
class TCountingScans : public IAppDocumentScans {
public:
    bool HasScan(int) override { return false; }
    void ShowScan(QWidget*, int) override {}
    void Saved(int id) override { SavedIds << id; }
    // With a Failure text the call throws before it records the id, so RemovedIds holds successful
    // removals alone.
    void Removed(int id) override
    {
        if (!Failure.isEmpty())
            throw Exception(Failure);
        RemovedIds << id;
    }
    QList<int> SavedIds;
    QList<int> RemovedIds;
    // Empty means that Removed() succeeds; otherwise this is the text of the exception it throws.
    QString Failure;
};

class LedgerFormTest : public TWindowTest {
protected:
    // The fixed day, 12 May 2026, decides much of what the tests expect: the window opens on
    // April, April's deadline of 20 May is still ahead and those of earlier months have passed.
    void SetUp() override
    {
        TWindowTest::SetUp();
        Clock::SetFixed(QDateTime(QDate(2026, 5, 12), QTime(10, 0)));
        Ledger = TLedgerRepository::Create(&Db.Connection());
        Ledger->CreateSchema();
        CompanyId = AddLedgerCompany(Db.Connection(), "Kowalski", "5260250995");
        Company = Ledger->LoadCompany(CompanyId);
        Admin.Login = U("admin");
        Admin.IsAdmin = true;
        // The clerk differs from the administrator in leaving IsAdmin at its default. Whether a
        // user may change entries is a separate argument of Open().
        Clerk.Login = U("jnowak");
    }
    void TearDown() override
    {
        Ledger.reset();
        Clock::Reset();
        TWindowTest::TearDown();
    }
    // Opens the window on the real repository but replaces the dialogs with callbacks, so that no
    // test waits for a user. The callbacks refer to the fixture, and each test's local form is
    // gone before the fixture is.
    std::unique_ptr<TfrmLedger> Open(const TUser& user, bool canEdit = true)
    {
        auto form = std::make_unique<TfrmLedger>(nullptr, Ledger.get(), Company, user, canEdit, true);
        // The editor saves what it is given, as the entry editor would after OK.
        form->EntryEditor = [this](TLedgerEntry& entry) {
            // Without an Edit function the entry is saved just as the window prepared it. A test
            // sets one to check the prepared values and to fill in what a user would type.
            if (Edit)
                Edit(entry);
            Ledger->SaveEntry(entry, U("jnowak"));
            return true;
        };
        form->MessageProc = [this](const QString& text) { Messages << text; };
        return form;
    }
    // Gives the text as the user sees it, formatted and possibly empty, not the stored value. Rows
    // and columns count from 0.
    QString Cell(TfrmLedger& form, int row, int column)
    {
        return TAppGridTable::Find(form.View())->DisplayText(row, column);
    }
    QString Header(TfrmLedger& form, int column)
    {
        return TAppGridTable::Find(form.View())->Column(column)->Caption();
    }
    // The owner taxed by a lump sum of 8.5 % in the year: a revenue-record year.
    void SetLumpSum(int year)
    {
        // Takes the first owner of the company, so AddScaleOwner() must have run before. The
        // settings are saved for the given year alone; the other years keep theirs.
        TOwner owner = Ledger->Owners().GetOwners(CompanyId).first();
        TPitSettings s = NewPitSettings(CompanyId, owner.Id, year);
        s.TaxForm = tfLumpSum;
        s.LumpSumRate = M("8.5");
        s.FirstRevenueDate = QDate(year, 1, 2);
        Ledger->TaxSettings().SavePit(s, NewTaxContext(QDateTime(QDate(year, 1, 10), QTime(9, 0))));
    }
    // Saves through the repository without any window, so an open form shows the entry only after
    // it reads its list again. Tests therefore mostly add entries before opening the window.
    int AddManual(const QDate& day, const char* number, const char* other)
    {
        TLedgerEntry e = NewLedgerEntry(CompanyId, lkBook, day);
        e.DocumentNo = U(number);
        e.Description = U("Czynsz");
        e.ContractorName = U("Najem");
        // The spaces around the town are deliberate: the grid must show "Najem Kraków" with one
        // space between and none at the end.
        e.ContractorAddress = U(" Kraków ");
        e.OtherCosts = M(other);
        Ledger->SaveEntry(e, U("jnowak"));
        return e.Id;
    }

    TTempDatabase Db;
    std::unique_ptr<TLedgerRepository> Ledger;
    TCompany Company;
    int CompanyId = 0;
    TUser Admin;
    TUser Clerk;
    QStringList Messages;
    // Often captures local variables of a test by reference, so a test that opens several forms
    // clears it between them.
    std::function<void(TLedgerEntry&)> Edit;
};

TEST_F(LedgerFormTest, OpensThePreviousMonthWithTheBooksColumnsAndPostsIt)
{
    AddScaleOwner(*Ledger, CompanyId, 2025, 2026);
    TLedgerDocuments docs(Db.Connection(), CompanyId);
    // The sale is put in the middle of April, the month the window opens on, so posting needs no
    // change of period.
    docs.AddSale("FV 7/2026", QDate(2026, 4, 14));
    auto form = Open(Admin);
    EXPECT_EQ(form->Year(), 2026);
    EXPECT_EQ(form->Month(), 4);
    // With one item for each year, eight items from 2020 reach 2027, the year after the fixed
    // clock's.
    EXPECT_EQ(form->YearCombo()->count(), 8);
    EXPECT_EQ(form->YearCombo()->itemText(0), U("2020"));
    EXPECT_EQ(form->MonthCombo()->itemText(3), U("04 - kwiecień"));
    EXPECT_EQ(form->TitleText(), U("Podatkowa księga przychodów i rozchodów"));
    EXPECT_EQ(form->SubtitleText(), U("Kowalski (NIP 526-025-09-95)"));
    // The number tells which column set the grid has: 0 for none yet, 1 for the book and 2 for the
    // revenue record.
    EXPECT_EQ(form->ColumnsKind(), 1);
    EXPECT_EQ(Header(*form, 3), U("3-4 Nr KSeF / dowodu"));
    EXPECT_EQ(Header(*form, 15), U("18 B+R"));
    EXPECT_EQ(Header(*form, 17), U("Źródło"));
    // Entries of a month are due by the 20th of the next one. On 12 May that day is still ahead,
    // so the text has no remark about a missed deadline.
    EXPECT_EQ(form->StateText(), U("kwiecień 2026 - miesiąc otwarty; zapisy do 20.05.2026."));
    EXPECT_TRUE(form->Entries().isEmpty());

    // The sale exists as a document but is no entry until the month is posted, hence the empty
    // list just before. One new entry with nothing refreshed or removed is the result of a first
    // posting.
    ASSERT_TRUE(form->PostMonth()) << form->StatusText().toStdString();
    EXPECT_EQ(form->StatusText(), U("Zaksięgowano kwiecień 2026: nowe 1, odświeżone 0, usunięte 0."));
    ASSERT_EQ(form->Entries().size(), 1);
    EXPECT_EQ(form->SelectedIndex(), 0);
    EXPECT_EQ(Cell(*form, 0, 3), U("FV 7/2026"));
    EXPECT_EQ(Cell(*form, 0, 4), U("PL5260250995"));
    EXPECT_EQ(Cell(*form, 0, 6), U("1 000,00"));
    EXPECT_EQ(Cell(*form, 0, 7), QString()); // no other revenue: an empty cell
    EXPECT_EQ(Cell(*form, 0, 8), U("1 000,00"));
    // April's single entry is also the only one of the year, so the period and the running total
    // show the same 1 000,00.
    EXPECT_EQ(form->SummaryText(), U("Zapisów: 1. Okres: przychód 1 000,00 zł, zakupy (12+13) 0,00 zł, wydatki (16) "
                                     "0,00 zł. Od początku roku: przychód 1 000,00 zł, zakupy 0,00 zł, wydatki 0,00 zł."));
    // A posted entry is not deleted from the window.
    EXPECT_TRUE(form->EditButton()->isEnabled());
    EXPECT_FALSE(form->DeleteButton()->isEnabled());
    // The method is called although its button is disabled, to show that it refuses a posted entry
    // by itself and explains why in the status line.
    EXPECT_FALSE(form->DeleteEntry(0));
    EXPECT_TRUE(form->StatusText().startsWith(U("Zapis pochodzi z dokumentu (")));
    EXPECT_TRUE(form->StatusIsError());
}

TEST_F(LedgerFormTest, ClosedMonthsAndTheWholeYear)
{
    AddScaleOwner(*Ledger, CompanyId, 2025, 2026);
    // The months are closed from January on, because a month cannot be closed while an earlier one
    // is open, as the end of this test shows.
    for (int m = 1; m <= 3; ++m)
        Ledger->ClosePeriod(CompanyId, 2026, m, U("jnowak"));
    auto form = Open(Clerk);
    // The last argument selects the whole year. Posting, adding and closing need one particular
    // month, so their buttons are off, and AddEntry() asks for a month when called anyway.
    form->SetPeriod(2026, 3, true);
    EXPECT_EQ(form->StateText(), U("Rok 2026 - zamknięte miesiące: 3 z 12."));
    for (QPushButton* b : {form->PostButton(), form->AddEntryButton(), form->CloseMonthButton()})
        EXPECT_FALSE(b->isEnabled()) << b->text().toStdString();
    EXPECT_FALSE(form->AddEntry());
    EXPECT_EQ(form->StatusText(), U("Wybierz miesiąc zapisu."));

    form->SetPeriod(2026, 3, false);
    EXPECT_EQ(form->StateText(), U("marzec 2026 - miesiąc zamknięty."));
    EXPECT_FALSE(form->AddEntry());
    EXPECT_EQ(form->StatusText(), U("Miesiąc jest zamknięty - zapis może dodać administrator po otwarciu miesiąca."));
    // The clerk gives a reason and is still refused, so the role is what stops the call here. The
    // administrator below is refused for the missing reason instead.
    EXPECT_FALSE(form->ReopenMonth(U("korekta")));
    EXPECT_EQ(form->StatusText(), U("Zamknięty miesiąc może otworzyć tylko administrator, podając powód."));
    // The form is never shown in this test, so isVisible() would be false for all its widgets.
    // isVisibleTo() tells whether the field would appear if the form were shown.
    EXPECT_FALSE(form->ReasonEdit()->isVisibleTo(form.get()));

    auto admin = Open(Admin);
    admin->SetPeriod(2026, 2, false);
    EXPECT_TRUE(admin->ReasonEdit()->isVisibleTo(admin.get()));
    EXPECT_TRUE(admin->ReopenButton()->isEnabled());
    EXPECT_FALSE(admin->ReopenMonth(QString()));
    EXPECT_EQ(admin->StatusText(), U("Podaj powód otwarcia zamkniętego miesiąca."));
    EXPECT_TRUE(admin->ReopenMonth(U("korekta faktury")));
    // Reopening February opens the closed months after it too: February and March make two, while
    // January stays closed. Otherwise a closed March would follow an open February.
    EXPECT_EQ(admin->StatusText(), U("Otwarto miesięcy: 2."));
    // February's deadline was 20 March, which is past on the fixed 12 May, so the text adds that
    // remark.
    EXPECT_EQ(admin->StateText(), U("luty 2026 - miesiąc otwarty; zapisy do 20.03.2026 (termin minął)."));
    admin->SetPeriod(2026, 3, false);
    // March was reopened along with February and cannot be closed before it. Once February is
    // chosen, its closing succeeds because January never changed.
    EXPECT_FALSE(admin->CloseMonth());
    EXPECT_TRUE(admin->StatusText().startsWith(U("Najpierw zamknij 02/2026")));
    admin->SetPeriod(2026, 2, false);
    EXPECT_TRUE(admin->CloseMonth());
    EXPECT_EQ(admin->StatusText(), U("Zamknięto luty 2026."));
    EXPECT_EQ(admin->StateText(), U("luty 2026 - miesiąc zamknięty."));
}

TEST_F(LedgerFormTest, ManualEntriesAreAddedOnTheMonthsLastDayAndDeleted)
{
    AddScaleOwner(*Ledger, CompanyId, 2025, 2026);
    const int rent = AddManual(QDate(2026, 3, 5), "R 1", "500");
    auto form = Open(Clerk);
    form->SetPeriod(2026, 3, false);
    ASSERT_EQ(form->Entries().size(), 1);
    EXPECT_EQ(Cell(*form, 0, 4), U("Najem Kraków"));
    // March is a past month on the fixed clock, so the window proposes its last day, the 31st. The
    // function runs inside AddEntry(), between the preparing of the entry and its saving.
    Edit = [](TLedgerEntry& e) {
        EXPECT_EQ(e.EventDate, QDate(2026, 3, 31));
        e.DocumentNo = U("R 2");
        e.Description = U("Prąd");
        e.OtherCosts = M("120");
    };
    ASSERT_TRUE(form->AddEntry()) << form->StatusText().toStdString();
    // The entry of 5 March holds number 1, and the one dated the 31st follows it as number 2.
    EXPECT_EQ(form->StatusText(), U("Dodano zapis nr 2."));
    ASSERT_EQ(form->Entries().size(), 2);
    EXPECT_EQ(form->Entries()[form->SelectedIndex()].DocumentNo, U("R 2")) << "the new entry is selected";
    // The sum covers both entries of the month: 500 + 120 = 620.
    EXPECT_TRUE(form->SummaryText().contains(U("wydatki (16) 620,00 zł")));

    // The list was read again after adding, so the row is looked up by id and not taken from an
    // earlier position.
    const int index = LedgerEntryIndexOfId(form->Entries(), rent);
    EXPECT_TRUE(form->DeleteEntry(index));
    EXPECT_EQ(form->StatusText(), U("Usunięto zapis R 1."));
    EXPECT_FALSE(form->StatusIsError());
    ASSERT_EQ(form->Entries().size(), 1);

    // The same month is still open, so these refusals come from the missing right to change and
    // not from the state of the month.
    auto viewer = Open(Clerk, false);
    viewer->SetPeriod(2026, 3, false);
    EXPECT_FALSE(viewer->DeleteButton()->isEnabled());
    EXPECT_FALSE(viewer->AddEntry());
    EXPECT_FALSE(viewer->PostMonth());
}

TEST_F(LedgerFormTest, YearsWithoutAKindAndTheRevenueRecordColumns)
{
    // Tax settings are given for 2025 alone. The window opens on April 2026, a year for which the
    // kind of records cannot be worked out.
    AddScaleOwner(*Ledger, CompanyId, 2025, 2025);
    auto form = Open(Admin);
    EXPECT_FALSE(form->HasKind());
    EXPECT_EQ(form->ColumnsKind(), 0);
    EXPECT_EQ(form->StateText(), U("Właściciele firmy nie mają ustawień podatku dochodowego na ten rok - ustaw formę "
                                   "opodatkowania w kartotece właścicieli."));
    EXPECT_TRUE(form->SummaryText().isEmpty());
    EXPECT_FALSE(form->PostMonth());
    EXPECT_FALSE(form->IncomeButton()->isEnabled());

    // 2026 by lump sum: the revenue record's columns, built once for the kind.
    SetLumpSum(2026);
    // The settings changed behind an open window, which learns of them when it reads its entries
    // again. It then switches the title and the columns without being reopened.
    form->RefreshEntries();
    EXPECT_TRUE(form->HasKind());
    EXPECT_EQ(form->Kind(), lkRevenueRecord);
    EXPECT_EQ(form->ColumnsKind(), 2);
    EXPECT_EQ(form->TitleText(), U("Ewidencja przychodów"));
    EXPECT_EQ(Header(*form, 2), U("Data wpisu"));
    EXPECT_EQ(Header(*form, 6), U("17%"));
    // The ten rates take columns 6 to 15, and 8.5 % is at index 6 among them, so it is in column 6
    // + 6 = 12. The total follows in column 16.
    EXPECT_EQ(Header(*form, 12), U("8,5%"));
    EXPECT_EQ(Header(*form, 16), U("Ogółem"));
    EXPECT_FALSE(form->IncomeButton()->isEnabled());
    // The address of a column object is remembered. Finding the same one after the change of month
    // shows that the columns were not built again, which would also lose what the user had set on
    // them.
    const TAppGridColumn* before = TAppGridTable::Find(form->View())->Column(6);
    form->SetPeriod(2026, 2, false);
    EXPECT_EQ(TAppGridTable::Find(form->View())->Column(6), before) << "the same kind keeps its columns";
    // A new revenue entry of a past month: its entry date is not before today.
    Edit = [](TLedgerEntry& e) {
        // February 2026 has 28 days, so that is the proposed event date, while the entry date is
        // the fixed today. The revenue record keeps both dates; the book has no entry date.
        EXPECT_EQ(e.EventDate, QDate(2026, 2, 28));
        EXPECT_EQ(e.EntryDate, QDate(2026, 5, 12));
        e.DocumentNo = U("P 1");
        AddRateAmount(e.Rates, M("8.5"), M("300"));
    };
    ASSERT_TRUE(form->AddEntry()) << form->StatusText().toStdString();
    EXPECT_EQ(Cell(*form, 0, 12), U("300,00"));
    // A rate without an amount gives an empty cell and not 0,00, while the total column repeats
    // the 300 of the one rate used.
    EXPECT_EQ(Cell(*form, 0, 6), QString());
    EXPECT_EQ(Cell(*form, 0, 16), U("300,00"));
    form->show();
    SaveSnapshot(form.get(), U("kpir-revenue-record"));
    EXPECT_EQ(form->SummaryText(), U("Zapisów: 1. Przychód w okresie: 300,00 zł; od początku roku: 300,00 zł."));
}

TEST_F(LedgerFormTest, ManualDepreciationByNumberDescriptionOrAmount)
{
    // Expected values of the rule. AM counts in any letter case when it stands alone or is
    // followed by a digit, a space or a slash, but not by another letter. A description starting
    // with "Amortyzacja" or costs equal to the 410 passed in also count. Without depreciation
    // records nothing does, not even AM/03.
    const struct {
        const char* Number;
        const char* Description;
        const char* Costs;
        bool HasRecords;
        bool Expected;
    } cases[] = {
        {"AM/03", "", "0", true, true},      {"AM1", "", "0", true, true},
        {"AM 2026", "", "0", true, true},    {"am", "", "0", true, true},
        {"AMAZON", "", "0", true, false},    {"X 1", "Amortyzacja marca", "0", true, true},
        {"X 1", "", "410", true, true},      {"X 1", "", "400", true, false},
        {"AM/03", "", "0", false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Number);
        // The function under test is static and gets all it needs as arguments, so the company
        // number is arbitrary and no window is opened.
        TLedgerEntry e = NewLedgerEntry(1, lkBook, QDate(2026, 3, 31));
        e.DocumentNo = U(c.Number);
        e.Description = U(c.Description);
        e.OtherCosts = M(c.Costs);
        EXPECT_EQ(TfrmLedger::IsManualDepreciation(e, c.HasRecords, M("410")), c.Expected);
    }
    // The number alone would match, but this entry came from posting. Its source decides, so it is
    // not taken for one typed in by hand.
    TLedgerEntry posted = NewLedgerEntry(1, lkBook, QDate(2026, 3, 31));
    posted.DocumentNo = U("AM/03");
    posted.Source = lsDepreciation;
    EXPECT_FALSE(TfrmLedger::IsManualDepreciation(posted, true, M("0")));
}

TEST_F(LedgerFormTest, PartnersComboWithTwoOwners)
{
    AddScaleOwner(*Ledger, CompanyId, 2025, 2026);
    auto single = Open(Admin);
    EXPECT_FALSE(single->PartnerModeCombo()->isVisibleTo(single.get()));
    TOwner first = Ledger->Owners().GetOwners(CompanyId).first();
    // The first owner's share is lowered to 50 before the second is saved with the other 50, so
    // the shares add up to 100 %.
    first.Share = M("50");
    Ledger->Owners().Save(first);
    TOwner second = TOwner::Make(CompanyId, M("50"));
    second.FirstName = U("Anna");
    second.LastName = U("Nowak");
    Ledger->Owners().Save(second);
    // The earlier window was opened with one owner, so a new one is opened to see the combo
    // appear.
    auto form = Open(Admin);
    EXPECT_TRUE(form->PartnerModeCombo()->isVisibleTo(form.get()));
    EXPECT_EQ(form->PartnerModeCombo()->currentIndex(), 0);
    EXPECT_TRUE(form->SetPartnerMode(pcmCompanyBook));
    // The choice is read back from the repository, which shows that it was stored for the company
    // and not just selected in the combo.
    EXPECT_EQ(Ledger->PartnerContributionMode(CompanyId), pcmCompanyBook);
    EXPECT_EQ(form->PartnerModeCombo()->currentIndex(), 1);
    EXPECT_TRUE(form->StatusText().startsWith(U("Składki ZUS wspólników: w KPiR spółki, przypisane do wspólnika.")));
    // An administrator, but opened without the right to change: the role does not replace that
    // right.
    auto viewer = Open(Admin, false);
    EXPECT_FALSE(viewer->PartnerModeCombo()->isEnabled());
    EXPECT_FALSE(viewer->SetPartnerMode(pcmPartner));
}

TEST_F(LedgerFormTest, YearDependentButtonsRunTheirWindowsForTheChosenYear)
{
    AddScaleOwner(*Ledger, CompanyId, 2025, 2026);
    // Changes the cost method of 2025 directly in the table and leaves 2026 as it was. The two
    // years now differ in this one setting, so the button must come and go with the chosen year.
    Db.Connection().ExecDirect(U("UPDATE ustawienie_pit SET metoda_kosztow = %1 WHERE rok = 2025")
                                   .arg(CostMethodCode(cmAccrual)));
    auto form = Open(Admin);
    EXPECT_FALSE(form->CostAccrualsButton()->isVisibleTo(form.get()));
    EXPECT_FALSE(form->CashInvoicesButton()->isVisibleTo(form.get()));
    EXPECT_TRUE(form->IncomeButton()->isEnabled());
    EXPECT_FALSE(form->JpkButton()->isEnabled());
    QList<int> years;
    form->CostAccrualsEditor = [&years](int year) { years << year; };
    form->show();
    SaveSnapshot(form.get(), U("kpir-book"));
    // The list receives the year from the period chosen here, not from the clock, which stands in
    // 2026.
    form->SetPeriod(2025, 12, false);
    ASSERT_TRUE(form->CostAccrualsButton()->isVisibleTo(form.get()));
    form->CostAccrualsButton()->click();
    EXPECT_EQ(years, QList<int>{2025});
}

TEST_F(LedgerFormTest, TheReferenceColumnOpensTheSourceDocumentOrTheEntry)
{
    AddScaleOwner(*Ledger, CompanyId, 2025, 2026);
    TLedgerDocuments docs(Db.Connection(), CompanyId);
    docs.AddSale("FV 7/2026", QDate(2026, 4, 14));
    AddManual(QDate(2026, 4, 20), "R 1", "100");
    auto form = Open(Admin);
    ASSERT_TRUE(form->PostMonth());
    ASSERT_EQ(form->Entries().size(), 2);
    QList<QString> edited;
    // This editor replaces the saving one from Open(). It notes which entry it was given and
    // returns false, like a user who cancels, so the entries stay as they are through the test.
    form->EntryEditor = [&edited](TLedgerEntry& e) {
        edited << e.DocumentNo;
        return false;
    };
    TAppGridTable* table = TAppGridTable::Find(form->View());
    EXPECT_EQ(form->DocumentColumn(), 3);
    EXPECT_TRUE(table->Column(3)->HeaderHint().isEmpty()) << "no viewer, no hint";
    // The function is called on the spot and gives the id of the sale's entry, or 0 if there is
    // none. The entry must be looked up because sorting and numbering decide its row; the
    // assertion below stops the test if it was not found.
    const int sale = LedgerEntryIndexOfId(form->Entries(), [&] {
        for (const TLedgerEntry& e : form->Entries())
            if (e.Source == lsSalesInvoice)
                return e.Id;
        return 0;
    }());
    ASSERT_GE(sale, 0);
    EXPECT_FALSE(form->OpenDocument(sale)) << "nothing opens without a viewer";

    QList<TLedgerEntry> viewed;
    // The viewer captures this by reference, so changing it later switches the same viewer between
    // "no such document" and "document opened".
    bool found = false;
    form->SetDocumentViewer([&](const TLedgerEntry& e) {
        viewed << e;
        return found;
    });
    EXPECT_EQ(table->Column(3)->HeaderHint(),
              U("Dwuklik - dokument źródłowy zapisu (faktura, raport, spis z natury...); bez dokumentu - zapis"));
    EXPECT_FALSE(table->Column(3)->HeaderIcon().isNull());
    // A double click acts on the focused record, so the sale's row has to be focused first.
    table->FocusRecord(sale);
    // A document the program does not have: the entry opens instead.
    form->DoubleClickColumn(3);
    ASSERT_EQ(viewed.size(), 1);
    EXPECT_EQ(viewed[0].Source, lsSalesInvoice);
    EXPECT_EQ(edited, QList<QString>{U("FV 7/2026")});
    // The viewer was asked first and answered false; then the entry editor opened, and the status
    // line explains the change to the user.
    EXPECT_EQ(form->StatusText(), U("Zapis nr %1 (FV 7/2026) nie ma dokumentu w programie - otwarto zapis.")
                                      .arg(viewed[0].OrdinalNo));
    // Found: only the document.
    found = true;
    form->DoubleClickColumn(3);
    // The viewer was called a second time and the editor was not, so a document that opens takes
    // the place of the entry.
    EXPECT_EQ(viewed.size(), 2);
    EXPECT_EQ(edited.size(), 1);
    // Another column: the entry.
    form->DoubleClickColumn(5);
    EXPECT_EQ(viewed.size(), 2);
    EXPECT_EQ(edited.size(), 2);
    // An empty function takes the viewer away, and the hint and the icon of the header go with it,
    // as they would promise something a double click no longer does.
    form->SetDocumentViewer({});
    EXPECT_TRUE(table->Column(3)->HeaderHint().isEmpty());
    EXPECT_TRUE(table->Column(3)->HeaderIcon().isNull());
}

TEST_F(LedgerFormTest, AnEntryFromAnotherDocumentIsAddedInItsMonthOrRefused)
{
    AddScaleOwner(*Ledger, CompanyId, 2025, 2026);
    Ledger->ClosePeriod(CompanyId, 2026, 1, U("jnowak"));
    // The entry given in is wrong for this window on purpose: another company, the other kind and
    // an id of its own. The window must keep the content but set its own company, the year's kind
    // and an id of 0, or saving would aim at entry 41.
    const auto source = [](const QDate& day) {
        TLedgerEntry e = NewLedgerEntry(99, lkRevenueRecord, day);
        e.Id = 41;
        e.DocumentNo = U("Skan 12");
        e.Description = U("Materiały biurowe");
        e.OtherCosts = M("80");
        return e;
    };
    // Year and month tell where the window stands afterwards. Without the right to change it stays
    // on April 2026. In the other refused cases it has already moved to the entry's month, so the
    // user sees the month that the message is about.
    const struct {
        QDate Day;
        bool CanEdit;
        const char* Status; // empty: added
        int Year;
        int Month;
    } cases[] = {
        {QDate(2026, 1, 15), false, "Brak uprawnień do dodawania zapisów KPiR.", 2026, 4},
        {QDate(2026, 1, 15), true, "styczeń 2026 jest zamknięty - zapis może dodać administrator po otwarciu miesiąca.",
         2026, 1},
        {QDate(2018, 6, 3), true,
         "Właściciele firmy nie mają ustawień podatku dochodowego na ten rok - ustaw formę opodatkowania w kartotece "
         "właścicieli.",
         2018, 6},
        {QDate(2026, 2, 10), true, "", 2026, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Status);
        auto form = Open(Clerk, c.CanEdit);
        // Two separate links: one comes with the document and serves this single entry, the other
        // belongs to the window. They must not be mixed up, or a later entry would be tied to the
        // wrong scan.
        auto scans = std::make_shared<TCountingScans>();
        auto own = std::make_shared<TCountingScans>();
        form->Scans = own;
        TAppDocumentScansPtr during;
        Edit = [&](TLedgerEntry& e) {
            // Read while the editor is open, the moment when the document's scans must be in use.
            // After the call the window's own link has to be back, also when the entry was
            // refused.
            during = form->EditorScans();
            EXPECT_EQ(e.Id, 0);
            EXPECT_EQ(e.CompanyId, CompanyId);
            EXPECT_EQ(e.Kind, lkBook);
            EXPECT_EQ(e.DocumentNo, U("Skan 12"));
        };
        const bool added = form->AddEntryFrom(source(c.Day), scans);
        EXPECT_EQ(added, QString::fromUtf8(c.Status).isEmpty());
        EXPECT_EQ(form->Year(), c.Year);
        EXPECT_EQ(form->Month(), c.Month);
        EXPECT_EQ(form->EditorScans(), TAppDocumentScansPtr(own)) << "the document's scans are released";
        if (added) {
            EXPECT_EQ(during, TAppDocumentScansPtr(scans));
            EXPECT_EQ(form->StatusText(), U("Dodano zapis nr 1."));
            ASSERT_EQ(form->Entries().size(), 1);
            // The new entry is selected and keeps the date of its document, 10 February. An entry
            // started from the window itself would get the last day of the month.
            EXPECT_EQ(form->Entries()[form->SelectedIndex()].EventDate, QDate(2026, 2, 10));
        } else {
            EXPECT_EQ(form->StatusText(), U(c.Status));
            EXPECT_TRUE(form->StatusIsError());
        }
        if (c.Year == 2018)
            EXPECT_EQ(form->YearCombo()->itemText(0), U("2018")) << "an older year joins the list";
        // The function refers to variables of this round that are about to go out of scope, so it
        // is dropped before the next round.
        Edit = nullptr;
    }
}

TEST_F(LedgerFormTest, DepreciationEntriesOpenTheDepreciationWindowWhileItIsThere)
{
    AddScaleOwner(*Ledger, CompanyId, 2025, 2026);
    TFakeLedgerFeeds feeds;
    TFakeDepreciation record;
    record.CompanyId = CompanyId;
    record.Year = 2026;
    record.Record.Month = 3;
    record.Record.Amount = M("410");
    feeds.Depreciation << record;
    // A hand-made entry for the same month and amount, so the window has to treat two depreciation
    // entries in different ways: this one and the posted one.
    const int manual = AddManual(QDate(2026, 3, 31), "AM/03", "410");
    auto form = Open(Admin);
    form->SetPeriod(2026, 3, false);
    ASSERT_TRUE(form->PostMonth()) << form->StatusText().toStdString();
    int posted = -1;
    for (int i = 0; i < form->Entries().size(); ++i)
        if (form->Entries()[i].Source == lsDepreciation)
            posted = i;
    ASSERT_GE(posted, 0) << "posting books the month's depreciation";
    // The position is looked up after posting, since that added a row and may have moved the
    // others.
    const int index = LedgerEntryIndexOfId(form->Entries(), manual);
    EXPECT_TRUE(form->IsDepreciationEntry(form->Entries()[index]));
    int editorCalls = 0;
    // Counts its calls, leaves a posted entry alone and saves a manual one with a note. The
    // returned value is what EditEntry() passes on.
    form->EntryEditor = [&](TLedgerEntry& e) {
        ++editorCalls;
        if (e.Source != lsManual)
            return false;
        e.Notes = U("poprawione");
        Ledger->SaveEntry(e, U("admin"));
        return true;
    };
    // The id is kept instead of the row, as an entry can change its place whenever the list is
    // read again.
    const int postedId = form->Entries()[posted].Id;
    // The viewer would answer true for anything, so the two refusals below come from the window
    // itself.
    form->SetDocumentViewer([](const TLedgerEntry&) { return true; });
    EXPECT_FALSE(form->OpenDocument(index)) << "no document behind a depreciation entry";
    EXPECT_FALSE(form->OpenDocument(posted));

    // Without the fixed-asset windows a depreciation entry opens in the entry editor.
    EXPECT_FALSE(form->EditEntry(LedgerEntryIndexOfId(form->Entries(), postedId)));
    EXPECT_EQ(editorCalls, 1);

    QStringList shown;
    form->DepreciationViewer = [&](int year, int month) { shown << QStringLiteral("%1/%2").arg(month).arg(year); };
    // This viewer gets the editor as a callback. The depreciation window can so be shown together
    // with a manual entry, which is edited when the callback runs.
    form->DepreciationEntryViewer = [&](int year, int month, const std::function<bool()>& editor) {
        shown << QStringLiteral("%1/%2 z zapisem").arg(month).arg(year);
        EXPECT_TRUE(editor());
    };
    // The posted entry opens the depreciation window alone, without the editor, so nothing is
    // saved and the result is false. The manual one goes through the callback: the editor's count
    // rises from 1 to 2 and the result is true.
    EXPECT_FALSE(form->EditEntry(LedgerEntryIndexOfId(form->Entries(), postedId)));
    EXPECT_TRUE(form->EditEntry(LedgerEntryIndexOfId(form->Entries(), manual)));
    EXPECT_EQ(shown, (QStringList{U("3/2026"), U("3/2026 z zapisem")}));
    EXPECT_EQ(editorCalls, 2);
    EXPECT_EQ(form->StatusText(), U("Zapisano zapis nr %1.").arg(form->Entries()[form->SelectedIndex()].OrdinalNo));
    EXPECT_EQ(form->Entries()[form->SelectedIndex()].Id, manual);
    // A manual entry that does not look like depreciation goes to the editor.
    TLedgerEntry rent = form->Entries()[LedgerEntryIndexOfId(form->Entries(), manual)];
    // Only the copy is changed. Its number has a letter right after AM, its 12 differs from the
    // recorded 410 and its description does not speak of depreciation, so none of the rules
    // matches.
    rent.DocumentNo = U("AMAZON 1");
    rent.OtherCosts = M("12");
    EXPECT_FALSE(form->IsDepreciationEntry(rent));
}

TEST_F(LedgerFormTest, PrintsTheBookTheRecordAndTheIncomeOfTheChosenMonths)
{
    AddScaleOwner(*Ledger, CompanyId, 2025, 2026);
    AddManual(QDate(2026, 3, 5), "R 1", "500");
    auto form = Open(Admin);
    QList<TPrintDocument> printed;
    // Printouts are collected here instead of going to a printer. The book is asked for through
    // its button and the income through its method, and the differing titles show that they are
    // two documents.
    form->PrintProc = [&printed](const TPrintDocument& d) { printed << d; };
    form->SetPeriod(2026, 3, false);
    form->PrintButton()->click();
    form->PrintIncome();
    ASSERT_EQ(printed.size(), 2);
    EXPECT_FALSE(printed[0].Title.isEmpty());
    EXPECT_NE(printed[0].Title, printed[1].Title);

    // A year without a kind prints nothing and says why.
    form->SetPeriod(2024, 3, false);
    EXPECT_FALSE(form->HasKind());
    form->PrintBook();
    form->PrintIncome();
    EXPECT_EQ(printed.size(), 2);
    EXPECT_TRUE(form->StatusIsError());
    EXPECT_EQ(form->StatusText(), form->StateText());
}

TEST_F(LedgerFormTest, TheCashMethodListOpensItsInvoicesThroughTheDocumentViewer)
{
    AddScaleOwner(*Ledger, CompanyId, 2025, 2026);
    auto form = Open(Admin);
    QList<TLedgerEntry> viewed;
    // The window's own viewer of the list, as the list calls it.
    EXPECT_FALSE(form->OpenCashInvoice(true, 5)) << "no document viewer";
    form->SetDocumentViewer([&viewed](const TLedgerEntry& e) {
        viewed << e;
        return true;
    });
    // The flag picks the source: true gives a sales invoice and false a purchase. The window
    // builds a small entry from the source, the id and its own company, so the same viewer serves
    // both. No invoice with these ids is needed, as the viewer here just records them.
    EXPECT_TRUE(form->OpenCashInvoice(true, 5));
    EXPECT_TRUE(form->OpenCashInvoice(false, 8));
    ASSERT_EQ(viewed.size(), 2);
    EXPECT_EQ(viewed[0].Source, lsSalesInvoice);
    EXPECT_EQ(viewed[0].SourceId, 5);
    EXPECT_EQ(viewed[0].CompanyId, CompanyId);
    EXPECT_EQ(viewed[1].Source, lsPurchase);
    EXPECT_EQ(viewed[1].SourceId, 8);
}

TEST_F(LedgerFormTest, DeletingWithAFailingScanLinkKeepsTheDeletionAndSaysSo)
{
    AddScaleOwner(*Ledger, CompanyId, 2025, 2026);
    const int rent = AddManual(QDate(2026, 3, 5), "R 1", "500");
    auto form = Open(Admin);
    auto scans = std::make_shared<TCountingScans>();
    // Makes the archive throw when it is told about the deletion.
    scans->Failure = U("archiwum niedostępne");
    form->Scans = scans;
    form->SetPeriod(2026, 3, false);
    // The result is true because the entry is gone. The archive's failure does not bring it back,
    // but it is added to the message and marks the status as an error, so the user knows that a
    // scan is still linked.
    EXPECT_TRUE(form->DeleteEntry(LedgerEntryIndexOfId(form->Entries(), rent)));
    EXPECT_EQ(form->StatusText(), U("Usunięto zapis R 1. Skanu w archiwum dokumentów nie odłączono: archiwum niedostępne"));
    EXPECT_TRUE(form->StatusIsError());
    EXPECT_TRUE(form->Entries().isEmpty());
}

TEST_F(LedgerFormTest, TheToolRowWrapsInsteadOfCuttingCaptions)
{
    AddScaleOwner(*Ledger, CompanyId, 2025, 2026);
    auto form = Open(Admin);
    // Narrow enough that the tool row may not fit on one line. The form is then shown and its
    // events processed, because the widths are settled only when the layout has run.
    form->resize(900, 640);
    form->show();
    ProcessPendingEvents();
    QWidget* row = form->findChild<QWidget*>(QStringLiteral("pnlTools"));
    ASSERT_NE(row, nullptr);
    // Adds up the preferred widths of the visible direct children, without the gaps between them.
    // If this alone exceeds the row, wrapping is certain to be needed.
    int needed = 0;
    for (QWidget* w : row->findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly))
        if (w->isVisible())
            needed += w->sizeHint().width();
    for (QPushButton* b : {form->PostButton(), form->CloseMonthButton(), form->IncomeButton(), form->JpkButton()}) {
        SCOPED_TRACE(b->text().toStdString());
        EXPECT_GE(b->width(), b->sizeHint().width()) << "a caption is cut";
        // The right edge of the button, converted to the row's coordinates, must lie inside the
        // row. A button may have its full width and still be cut off by the edge.
        EXPECT_LE(b->mapTo(row, QPoint(b->width(), 0)).x(), row->width());
    }
    // (A window manager may give the window more room than asked, later.)
    if (form->width() <= 900 && needed > row->width())
        EXPECT_GT(form->JpkButton()->mapTo(row, QPoint()).y(), form->PostButton()->mapTo(row, QPoint()).y())
            << "the row wraps when it does not fit";
}

TEST_F(LedgerFormTest, TheSummaryCountsTheOpeningOfThePreviousBook)
{
    AddScaleOwner(*Ledger, CompanyId, 2025, 2026);
    TFakeLedgerFeeds feeds;
    // The company changed over on 1 March 2026, and its previous book brings in sales of 5000.
    // Both are set before the window opens, since it reads them for its summary.
    feeds.TransitionDates[CompanyId] = QDate(2026, 3, 1);
    TLedgerOpening opening = TLedgerOpening::Make(CompanyId, 2026);
    opening.SalesRevenue = M("5000");
    feeds.Openings[CompanyId] = opening;
    AddManual(QDate(2026, 4, 5), "R 1", "500");
    auto form = Open(Admin);
    // April itself has no revenue, so the opening amount must not appear in the period. It counts
    // in the year: 5 000,00 of revenue from the old book next to 500,00 of expenses from the one
    // entry here.
    EXPECT_EQ(form->SummaryText(), U("Zapisów: 1. Okres: przychód 0,00 zł, zakupy (12+13) 0,00 zł, wydatki (16) 500,00 "
                                     "zł. Od początku roku: przychód 5 000,00 zł, zakupy 0,00 zł, wydatki 500,00 zł. Od "
                                     "początku roku z dotychczasową księgą (przychód 5 000,00 zł)."));
}

TEST_F(LedgerFormTest, ACashMethodYearOpensItsInvoiceListForTheChosenYear)
{
    AddScaleOwner(*Ledger, CompanyId, 2025, 2026);
    const TOwner owner = Ledger->Owners().GetOwners(CompanyId).first();
    TPitSettings pit;
    // The settings that AddScaleOwner() saved for 2025 are read and changed, so all their other
    // values stay. The settings of 2026 are left without the cash method.
    ASSERT_TRUE(Ledger->TaxSettings().FindPit(owner.Id, 2025, pit));
    pit.CashMethod = true;
    Ledger->TaxSettings().SavePit(pit, NewTaxContext(QDateTime(QDate(2025, 1, 10), QTime(9, 0))));
    auto form = Open(Admin);
    QList<int> years;
    form->CashInvoicesViewer = [&years](int year) { years << year; };
    // The year itself and the two after it show the list.
    for (int year : {2025, 2026}) {
        form->SetPeriod(year, 3, false);
        ASSERT_TRUE(form->CashInvoicesButton()->isVisibleTo(form.get())) << year;
        form->CashInvoicesButton()->click();
    }
    // The year 2026 shows the list though its own settings lack the method: invoices from a
    // cash-method year may still be open then. Each click passes on the year chosen in the window.
    EXPECT_EQ(years, (QList<int>{2025, 2026}));
    // The year before the method was used has nothing to list, so the button is hidden.
    form->SetPeriod(2024, 3, false);
    EXPECT_FALSE(form->CashInvoicesButton()->isVisibleTo(form.get()));
}

TEST_F(LedgerFormTest, PicturesOfBothColumnSetsAtOneAndAHalfTimes)
{
    // The scale is set before the window is created, so the form is built at 150 % from the start.
    ChangeWindowScale(150, false);
    AddScaleOwner(*Ledger, CompanyId, 2025, 2026);
    AddManual(QDate(2026, 3, 5), "R 1", "500");
    auto form = Open(Admin);
    form->SetPeriod(2026, 3, false);
    form->show();
    QCoreApplication::processEvents();
    // The buttons are checked after the form has been shown and its events processed, as their
    // final widths are known only then. Hidden ones are left out because the layout does not size
    // them.
    for (QPushButton* b : form->findChildren<QPushButton*>())
        if (b->isVisible())
            EXPECT_GE(b->width(), b->sizeHint().width()) << b->text().toStdString();
    SaveSnapshot(form.get(), U("kpir-book-150"));
    // Settings for 2027 make that year a revenue-record one, while 2026 stays a book year. One
    // window can so be pictured with both column sets.
    SetLumpSum(2027);
    form->SetPeriod(2027, 1, false);
    EXPECT_EQ(form->ColumnsKind(), 2);
    SaveSnapshot(form.get(), U("kpir-revenue-record-150"));
}

} // namespace
} // namespace vendaro::test
