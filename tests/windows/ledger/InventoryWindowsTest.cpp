// The stocktaking windows offscreen on a real SQLite file: the list with a
// new sheet's reason and day, editing a copy, deleting and printing; the
// sheet with its lines, values, summary, index from the KPiR, save and rights;
// the line dialog with its value and its check.
#include "core/print/PrintDocument.h"
#include "support/Raised.h"
#include "ui/framework/AppEditors.h"
#include "ui/grid/AppGridGrouping.h"
#include "ui/grid/AppGridTable.h"
#include "ui/print/PrintReport.h"
#include "windows/ledger/InventoriesForm.h"
#include "windows/ledger/InventoryForm.h"
#include "windows/ledger/InventoryItemForm.h"
#include "windows/ledger/InventoryWindowsFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace vendaro::test {
namespace {

// Column positions in the sheet window's grid, counted from 0. They serve both CellText and the
// grid table's Column, so their order must match the grid. The list of sheets has other columns
// and is read by plain numbers.
enum TColumn { cNo, cName, cKind, cUnit, cQuantity, cPrice, cValue, cNotes };

// Setting the text from code does not send editingFinished, so the helper sends it, as leaving the
// field would, for a window that waits for the end of typing.
void Type(TAppNumberEdit* edit, const char* text)
{
    edit->setText(U(text));
    emit edit->editingFinished();
}

class InventoryWindowsTest : public TInventoryWindowsFixture {
protected:
    // An invalid today leaves the day to the program's clock, which the fixture holds at 20 March
    // 2025. The two rights are separate, so a test can allow editing and still withhold deletion.
    std::unique_ptr<TfrmInventories> OpenList(bool canEdit = true, bool canDelete = true, const QDate& today = QDate())
    {
        return std::make_unique<TfrmInventories>(nullptr, Repo.get(), Company, U("jnowak"), canEdit, canDelete, today);
    }
    // The sheet is handed over as it is, saved or not; a test that looks it up in the repository
    // afterwards passes one that came through Saved.
    std::unique_ptr<TfrmInventory> OpenSheet(const TInventory& s, bool canEdit = true)
    {
        return std::make_unique<TfrmInventory>(nullptr, Repo.get(), s, Company, U("jnowak"), canEdit);
    }
    // Five lines: goods, semi-finished goods, goods of others, materials, waste.
    TInventory FiveLines(const QDate& day)
    {
        // At purchase prices the values are 2 x 10 = 20, 1 x 10 = 10, nothing for the foreign
        // line, 1.5 x 0.99 = 1.485 rounded to 1.49, and 3, together 34.49. The sheet is not stored
        // here, so a test that needs it in the database wraps the call in Saved.
        TInventory s = NewSheet(day);
        s.AppendItem(InventoryLine(iikGoods, "Mąka", "2", "10"));
        s.AppendItem(InventoryLine(iikSemiFinished, "Ciasto", "1", "10"));
        TInventoryItem foreign = InventoryLine(iikGoods, "Cudza mąka", "4", "0");
        foreign.Foreign = true;
        foreign.ForeignOwner = U("Nowak");
        s.AppendItem(foreign);
        s.AppendItem(InventoryLine(iikMaterials, "Worki", "1.5", "0.99"));
        TInventoryItem waste = InventoryLine(iikWaste, "Odpady", "3", "1");
        waste.Notes = U("do utylizacji");
        s.AppendItem(waste);
        return s;
    }
};

TEST_F(InventoryWindowsTest, WithoutARepositoryThereIsNoWindow)
{
    // Each constructor must throw on a null repository, and the message has to name its own
    // window.
    EXPECT_EQ(Raised<EArgumentNilError>([&] { TfrmInventories(nullptr, nullptr, Company, U("a"), true, true); }),
              U("Okno spisów wymaga księgi przychodów i rozchodów."));
    EXPECT_EQ(Raised<EArgumentNilError>([&] { TfrmInventory(nullptr, nullptr, TInventory(), Company, U("a"), true); }),
              U("Okno spisu wymaga księgi przychodów i rozchodów."));
}

TEST_F(InventoryWindowsTest, ANewSheetTakesItsReasonAndDayFromTheCalendarAndThePartners)
{
    // A second partner from April on.
    AddOwner("Anna", "Nowak", QDate(2025, 4, 1), QDate());
    struct TCase {
        QDate Today;
        TInventoryReason Reason;
        QDate Date;
    };
    // In December the sheet is the year-end one of that year, and in January that of the year
    // before, so 15 January 2025 gives 31 December 2024. On 10 May Anna, who joined on 1 April,
    // makes it a share change dated today. On 10 March she has not joined yet, so a monthly sheet
    // of that day is left.
    const std::vector<TCase> cases{
        {QDate(2025, 12, 10), irYearEnd, QDate(2025, 12, 31)},
        {QDate(2025, 1, 15), irYearEnd, QDate(2024, 12, 31)},
        {QDate(2025, 5, 10), irShareChange, QDate(2025, 5, 10)},
        {QDate(2025, 3, 10), irMonthly, QDate(2025, 3, 10)},
    };
    for (const TCase& c : cases) {
        auto list = OpenList(true, true, c.Today);
        TInventory offered;
        // Stands in for the sheet window: it keeps a copy of what the list offers and returns
        // false, as a cancelled edit does. AddInventory must then return false too, and no sheet
        // is saved between the cases.
        list->FEditor = [&](TInventory& s) {
            offered = s;
            return false;
        };
        EXPECT_FALSE(list->AddInventory());
        EXPECT_EQ(offered.Reason, c.Reason) << c.Today.toString().toStdString();
        EXPECT_EQ(offered.Date, c.Date) << c.Today.toString().toStdString();
        EXPECT_EQ(offered.ValuationDate, c.Date);
        EXPECT_EQ(offered.Valuation, ivPurchasePrice);
        EXPECT_EQ(offered.CompanyId, CompanyId);
        EXPECT_TRUE(offered.Items.isEmpty());
    }
    // The program's today when none is given.
    EXPECT_EQ(OpenList()->Today(), QDate(2025, 3, 20));
}

TEST_F(InventoryWindowsTest, TheListShowsTheSheetsNewestFirstAndFocusesANewOne)
{
    const TInventory older = Saved(FiveLines(QDate(2025, 1, 31)));
    TInventory newer = NewSheet(QDate(2025, 2, 28));
    newer.AppendItem(InventoryLine(iikGoods, "Mąka", "100", "12.34"));
    // 100 x 12.34 = 1234, less 34, gives the 1 200,00 expected in the value column below.
    newer.Reduction22p = M("34");
    // The saved copy replaces the local one, because the list's first row is compared by Id.
    newer = Saved(newer);
    auto list = OpenList();
    EXPECT_EQ(list->TitleText(), U("Spisy z natury"));
    EXPECT_EQ(list->SubtitleText(), U("Kowalski (NIP 526-025-09-95)"));
    ASSERT_EQ(list->Items().size(), 2);
    EXPECT_EQ(list->Items()[0].Id, newer.Id);
    EXPECT_EQ(list->SelectedIndex(), 0);
    const TAppGridTable* table = TAppGridTable::Find(list->View());
    ASSERT_NE(table, nullptr);
    // Column 0 is hidden, so the texts are read from column 1 on.
    EXPECT_FALSE(table->Column(0)->Visible());
    const QStringList row{table->DisplayText(0, 1), table->DisplayText(0, 2), table->DisplayText(0, 3),
                          table->DisplayText(0, 4), table->DisplayText(0, 5)};
    EXPECT_EQ(row, (QStringList{U("28.02.2025"), U("spis miesięczny"), U("1"), U("1 200,00"), U("Jan Kowalski")}));
    EXPECT_EQ(table->DisplayText(1, 4), FormatAmountPl(older.NetValue()));

    // A sheet saved from the editor is focused and named.
    list->FEditor = [&](TInventory& s) {
        s.AppendItem(InventoryLine(iikGoods, "Cukier", "1", "3"));
        // The editor does the saving itself; by returning true it tells the list that there is a
        // new sheet to find and focus.
        Repo->SaveInventory(s, U("jnowak"));
        return true;
    };
    ASSERT_TRUE(list->AddInventory());
    EXPECT_EQ(list->Items().size(), 3);
    EXPECT_EQ(list->Items()[list->SelectedIndex()].Date, QDate(2025, 3, 20));
    EXPECT_EQ(list->StatusText(), U("Zapisano Spis z natury na 20.03.2025 (spis miesięczny)."));

    // Editing hands over a copy; the list is read again, focusing that sheet.
    list->FEditor = [&](TInventory& s) {
        s.Items.clear();
        return false;
    };
    EXPECT_FALSE(list->EditInventory(2));
    // The editor emptied its copy and returned false, so the five stored lines must still be here.
    // The sheet of 31 January is at index 2 because the one of 20 March went in at the top.
    EXPECT_EQ(list->Items()[2].ItemCount(), 5);
    EXPECT_EQ(list->SelectedIndex(), 2);
    // Three sheets end at index 2, so 3 must be refused.
    EXPECT_FALSE(list->EditInventory(3));
}

TEST_F(InventoryWindowsTest, DeletingAsksThenTakesTheSheetAndItsEntry)
{
    const TInventory sheet = Saved(FiveLines(QDate(2025, 2, 28)));
    TLedgerEntry entry;
    // Saving the sheet has also written a KPiR entry, found by its source kind and the sheet's id.
    // The entry is kept so that its own id can show at the end that it went with the sheet.
    ASSERT_TRUE(Repo->FindSourceEntry(CompanyId, lkBook, lsInventory, sheet.Id, entry));
    auto list = OpenList();
    QStringList asked;
    // Records the question and the caption of the agreeing button, then answers no, so the sheet
    // must stay.
    list->FConfirmFunc = [&](const QString& question, const QString& yes) {
        asked << question << yes;
        return false;
    };
    list->DeleteClick();
    EXPECT_EQ(asked, (QStringList{U("Usunąć Spis z natury na 28.02.2025 (spis miesięczny) razem z zapisem w KPiR (i "
                                    "rozliczeniem z magazynem, jeśli było)?"),
                                  U("Usuń")}));
    EXPECT_EQ(list->Items().size(), 1);

    // Without the ledger's delete level nothing goes, whatever the edit flag.
    auto noDelete = OpenList(true, false);
    EXPECT_FALSE(noDelete->DeleteButton()->isEnabled());
    EXPECT_TRUE(noDelete->AddButton()->isEnabled());
    // Called directly, past the disabled button, since the method has to refuse by itself. The
    // same goes for AddInventory on the read-only list below.
    EXPECT_FALSE(noDelete->DeleteInventory(0));
    auto readOnly = OpenList(false, false);
    EXPECT_FALSE(readOnly->AddButton()->isEnabled());
    EXPECT_FALSE(readOnly->AddInventory());

    list->FConfirmFunc = [](const QString&, const QString&) { return true; };
    list->DeleteClick();
    EXPECT_TRUE(list->Items().isEmpty());
    EXPECT_EQ(list->StatusText(), U("Usunięto Spis z natury na 28.02.2025 (spis miesięczny)."));
    EXPECT_FALSE(Repo->FindEntry(entry.Id, entry));
    // With the last sheet gone there is no row to focus, which the list reports as -1.
    EXPECT_EQ(list->SelectedIndex(), -1);
}

// The signatures depend on who is a partner on the sheet's day, here 28 February 2025. Jan has no
// dates and belongs at any time, Anna joins only on 1 April, and Piotr left on 31 January, so Jan
// alone is printed.
TEST_F(InventoryWindowsTest, PrintingSignsWithThePartnersOfTheSheetsDay)
{
    AddOwner("Anna", "Nowak", QDate(2025, 4, 1), QDate());
    AddOwner(" Piotr", "Wiśniewski ", QDate(2024, 1, 1), QDate(2025, 1, 31));
    Saved(FiveLines(QDate(2025, 2, 28)));
    auto list = OpenList();
    QStringList printed;
    // Lays the document out as a report and keeps its text, so the content can be searched without
    // a printer. The sheet window gets the same function later, and both prints gather in one
    // list.
    list->FPrintProc = [&](const TPrintDocument& document) {
        TPrintReport report;
        report.Prepare(document);
        printed << report.PreparedText();
    };
    // With no sheet chosen there is an error status and no print, which is why one document is
    // expected after the next call.
    list->PrintInventory(-1);
    EXPECT_EQ(list->StatusText(), U("Zaznacz spis na liście."));
    EXPECT_TRUE(list->StatusIsError());
    list->PrintInventory(list->SelectedIndex());
    ASSERT_EQ(printed.size(), 1);
    EXPECT_TRUE(printed[0].contains(U("Jan Kowalski")));
    EXPECT_FALSE(printed[0].contains(U("Anna Nowak")));
    EXPECT_FALSE(printed[0].contains(U("Piotr Wiśniewski")));
    EXPECT_TRUE(printed[0].contains(U("Mąka")));

    // The sheet window prints what is edited, saved or not.
    auto sheet = OpenSheet(list->Items()[0]);
    sheet->FPrintProc = list->FPrintProc;
    // The new day is not saved, yet it must decide both the printed date and the partners: on 31
    // May Anna has joined and signs too.
    sheet->DateEdit()->SetDate(QDate(2025, 5, 31));
    sheet->PrintInventory();
    ASSERT_EQ(printed.size(), 2);
    EXPECT_TRUE(printed[1].contains(U("2025.05.31")));
    EXPECT_TRUE(printed[1].contains(U("Anna Nowak")));
}

TEST_F(InventoryWindowsTest, TheSheetShowsItsLinesUnderTheMethodAndIndex)
{
    const TInventory sheet = Saved(FiveLines(QDate(2025, 2, 28)));
    auto form = OpenSheet(sheet);
    EXPECT_EQ(form->TitleText(), U("Spis z natury na 28.02.2025 (spis miesięczny)"));
    EXPECT_EQ(form->SubtitleText(), U("Kowalski (NIP 526-025-09-95)"));
    EXPECT_TRUE(form->CountStartEdit()->IsEmpty());
    EXPECT_TRUE(form->CountEndEdit()->IsEmpty());
    EXPECT_EQ(form->CountStartEdit()->toolTip(),
              U("Data i godzina spisu - termin w pliku JPK_MAG (2), sekcja INW (spis z towarami magazynu); można "
                "uzupełnić także w oknie JPK_MAG, również w zamkniętym miesiącu"));
    // No stock source has been filled in, so the sheet has no stock buttons at all, rather than
    // disabled ones.
    EXPECT_EQ(form->StockButton(), nullptr);
    EXPECT_EQ(form->ReconcileButton(), nullptr);
    EXPECT_EQ(form->SummaryLabel()->text(),
              U("Pozycji: 5. Wartość spisu 34,49 zł, do księgi 34,49 zł. Spis zakończono na pozycji 5."));

    form->View()->setFocus();
    TAppGridTable::Find(form->View())->FocusRecord(3);
    // The combo's index is used as the number of the valuation constant, so its entries must keep
    // the order of the enum.
    form->ValuationCombo()->setCurrentIndex(int(ivAcquisitionPrice));
    Type(form->IndexEdit(), "5");
    EXPECT_EQ(form->SelectedItem(), 3) << "re-rendering keeps the focused line";
    struct TRow {
        QString No, Kind, Quantity, Price, Value, Notes;
    };
    // The 5% raises goods and materials only: 10 becomes 10.50, times 2 is 21.00, and 0.99 becomes
    // 1.0395, rounded to 1.04, times 1.5 is 1.56. Semi-finished goods and waste keep their prices.
    // The foreign line shows its quantity and owner but no price or value. The total is 21 + 10 +
    // 1.56 + 3 = 35.56.
    const std::vector<TRow> rows{
        {U("1"), U("Towary handlowe"), U("2"), U("10,50"), U("21,00"), U("")},
        {U("2"), U("Półwyroby"), U("1"), U("10,00"), U("10,00"), U("")},
        {U("3"), U("Towary handlowe"), U("4"), U(""), U(""), U("obcy: Nowak")},
        {U("4"), U("Materiały (surowce)"), U("1,5"), U("1,04"), U("1,56"), U("")},
        {U("5"), U("Odpady"), U("3"), U("1,00"), U("3,00"), U("do utylizacji")},
    };
    for (int i = 0; i < int(rows.size()); ++i) {
        const TRow& r = rows[size_t(i)];
        EXPECT_EQ((QStringList{form->CellText(i, cNo), form->CellText(i, cKind), form->CellText(i, cQuantity),
                               form->CellText(i, cPrice), form->CellText(i, cValue), form->CellText(i, cNotes)}),
                  (QStringList{r.No, r.Kind, r.Quantity, r.Price, r.Value, r.Notes}))
            << "line " << i + 1;
    }
    EXPECT_EQ(form->SummaryLabel()->text(),
              U("Pozycji: 5. Wartość spisu 35,56 zł, do księgi 35,56 zł. Spis zakończono na pozycji 5."));

    // Reductions above the gross value: nothing for the book, and no save.
    Type(form->Reduction22pEdit(), "30");
    // 30 + 10 = 40 is more than 35.56, so the book value stops at 0,00 instead of going down to
    // -4,44.
    Type(form->ReductionUnpaidEdit(), "10");
    EXPECT_EQ(form->SummaryLabel()->text(),
              U("Pozycji: 5. Wartość spisu 35,56 zł, do księgi 0,00 zł. Spis zakończono na pozycji 5."));
    EXPECT_FALSE(form->Save());
    EXPECT_EQ(form->StatusText(), U("Zmniejszenia są większe niż wartość spisanych składników."));
    EXPECT_TRUE(form->StatusIsError());
    EXPECT_FALSE(form->WasSaved());
    EXPECT_EQ(form->Reduction22pEdit()->Value(), M("30")) << "the edits stay";
}

TEST_F(InventoryWindowsTest, AnIndexReordersTheLinesSortedByValueAndMovesTheTotals)
{
    // Semi-finished goods outvalue the goods until the index lifts the goods.
    TInventory s = NewSheet(QDate(2025, 2, 28));
    s.Valuation = ivAcquisitionPrice;
    s.AppendItem(InventoryLine(iikSemiFinished, "Ciasto", "1", "10.40"));
    s.AppendItem(InventoryLine(iikGoods, "Mąka", "1", "10"));
    s.AppendItem(InventoryLine(iikGoods, "Cukier", "2", "3"));
    auto form = OpenSheet(s);
    TAppGridTable* table = TAppGridTable::Find(form->View());
    ASSERT_NE(table, nullptr);
    // Reads the rows from top to bottom and returns the sheet's line index behind each. Group
    // headings and footers are rows as well, so they are skipped; otherwise the order could not be
    // compared once the grid is grouped.
    const auto order = [table] {
        QList<int> records;
        for (int row = 0; row < table->RowCount(); ++row)
            if (table->RowKind(row) == grkData)
                records << table->RecordOfRow(row);
        return records;
    };
    table->SortBy(table->Column(cValue), Qt::DescendingOrder);
    form->View()->setFocus();
    table->FocusRecord(0);
    // The values start as 10.40, 10.00 and 2 x 3 = 6.00, so the descending order is the order of
    // entry and the footer is 26.40.
    EXPECT_EQ(order(), (QList<int>{0, 1, 2}));
    EXPECT_EQ(table->FooterText(table->Column(cValue)), U("26,40"));

    Type(form->IndexEdit(), "5");
    EXPECT_EQ(order(), (QList<int>{1, 0, 2})) << "the lines follow their new values";
    EXPECT_EQ(form->SelectedItem(), 0) << "the focus stays on its line";
    EXPECT_EQ(table->FooterText(table->Column(cValue)), U("27,20"));
    EXPECT_EQ(form->SummaryLabel()->text(),
              U("Pozycji: 3. Wartość spisu 27,20 zł, do księgi 27,20 zł. Spis zakończono na pozycji 3."));

    // Sorted by name and grouped by kind, the rows stay and the sums move.
    table->SortBy(table->Column(cName), Qt::AscendingOrder);
    table->GroupBy(table->Column(cKind));
    // At 10% Mąka is worth 11.00 and Cukier 2 x 3.30 = 6.60. The goods then sum to 17.60 and, with
    // the unchanged 10.40, the sheet to 28.00.
    Type(form->IndexEdit(), "10");
    EXPECT_EQ(order(), (QList<int>{0, 2, 1}));
    EXPECT_EQ(form->SelectedItem(), 0);
    EXPECT_EQ(table->FooterText(table->Column(cValue)), U("28,00"));
    QStringList groups;
    for (int row = 0; row < table->RowCount(); ++row)
        if (table->RowKind(row) == grkGroupFooter)
            groups << table->GroupFooterValue(row, table->Column(cValue)).Text;
    EXPECT_EQ(groups, (QStringList{U("10,40"), U("17,60")}));
    // CellText goes by the line's index in the sheet, not by its row on the screen: 1 is Mąka,
    // though it is now shown last.
    EXPECT_EQ(form->CellText(1, cPrice), U("11,00"));
    EXPECT_EQ(form->CellText(2, cValue), U("6,60"));
}

TEST_F(InventoryWindowsTest, LinesAreAddedEditedAndDeletedInMemory)
{
    auto form = OpenSheet(NewSheet(QDate(2025, 3, 31)));
    EXPECT_EQ(form->TitleText(), U("Nowy spis z natury"));
    QList<TInventoryItem> offered;
    TInventoryItem answer = InventoryLine(iikMaterials, "Worki", "10", "0.5", "op.");
    // Stands in for the line dialog. It first records the line as the form offered it, then
    // replaces it with answer. Since answer is captured by reference, changing its name between
    // the calls is enough to give the next line another name.
    form->FItemEditor = [&](TInventoryItem& item) {
        offered << item;
        item = answer;
        return true;
    };
    ASSERT_TRUE(form->AddItem());
    answer.Name = U("Sznurek");
    ASSERT_TRUE(form->AddItem());
    ASSERT_EQ(offered.size(), 2);
    // With no line before it, the first new one starts as goods without a unit.
    EXPECT_EQ(offered[0].Kind, iikGoods);
    EXPECT_TRUE(offered[0].UnitName.isEmpty());
    EXPECT_EQ(offered[1].Kind, iikMaterials) << "a new line takes the kind and unit of the last one";
    EXPECT_EQ(offered[1].UnitName, U("op."));
    EXPECT_EQ(form->SelectedItem(), 1);
    EXPECT_EQ(form->CellText(1, cName), U("Sznurek"));

    answer.Name = U("Taśma");
    ASSERT_TRUE(form->EditItem(0));
    EXPECT_EQ(offered.last().No, 1) << "the editor gets a numbered copy";
    EXPECT_EQ(form->SelectedItem(), 0);
    EXPECT_EQ(form->CellText(0, cName), U("Taśma"));
    // Changes the line it was given and then returns false, so the check on the name shows that a
    // rejected edit does not reach the sheet.
    form->FItemEditor = [](TInventoryItem& item) {
        item.Name = U("odrzucone");
        return false;
    };
    EXPECT_FALSE(form->EditItem(1));
    EXPECT_EQ(form->CellText(1, cName), U("Sznurek"));
    EXPECT_FALSE(form->EditItem(2));

    // Deleting the last line moves the focus to the one before it, from 1 to 0. Deleting the only
    // line leaves nothing to focus, which is -1, and the summary must cope with an empty sheet.
    form->DeleteItem(1);
    EXPECT_EQ(form->Inventory().ItemCount(), 1);
    EXPECT_EQ(form->SelectedItem(), 0) << "the new last line is focused";
    form->DeleteItem(0);
    EXPECT_EQ(form->SelectedItem(), -1);
    EXPECT_EQ(form->SummaryLabel()->text(),
              U("Pozycji: 0. Wartość spisu 0,00 zł, do księgi 0,00 zł. Spis zakończono na pozycji 0."));
}

TEST_F(InventoryWindowsTest, TheIndexComesFromTheKpirOfTheRightMonths)
{
    // The index is the incidental costs as a percentage of the goods purchased over a range of
    // months. The amounts are chosen so that a wrong range gives another result: the purchase of
    // April 2025, with its 500 of costs, would raise the March index far above 1.25.
    AddPurchase(QDate(2024, 2, 10), "1000", "30");
    AddPurchase(QDate(2024, 12, 10), "600", "34");
    AddPurchase(QDate(2025, 2, 10), "800", "10");
    AddPurchase(QDate(2025, 4, 10), "800", "500");
    struct TCase {
        QDate Date;
        const char* Index;
        const char* Status;
    };
    // On 1 January the whole previous year counts: 64 / 1600 = 4%. On any later day tested the
    // range runs from January to the sheet's month: 10 / 800 = 1.25% up to March 2025, and 30 /
    // 1000 = 3% up to November 2024, without December. January 2025 has no purchases, so there is
    // nothing to divide by and the index is 0.
    const std::vector<TCase> cases{
        {QDate(2025, 1, 1), "4", "Wskaźnik kosztów ubocznych z KPiR (styczeń - grudzień 2024): 4%."},
        {QDate(2025, 3, 15), "1.25", "Wskaźnik kosztów ubocznych z KPiR (styczeń - marzec 2025): 1,25%."},
        {QDate(2025, 1, 31), "0", "Wskaźnik kosztów ubocznych z KPiR (styczeń - styczeń 2025): 0%."},
        {QDate(2024, 11, 30), "3", "Wskaźnik kosztów ubocznych z KPiR (styczeń - listopad 2024): 3%."},
    };
    for (const TCase& c : cases) {
        TInventory s = NewSheet(c.Date);
        s.AppendItem(InventoryLine(iikGoods, "Mąka", "1", "10"));
        auto form = OpenSheet(s);
        form->ComputeIndex();
        EXPECT_EQ(form->StatusText(), U(c.Status));
        EXPECT_FALSE(form->StatusIsError());
        EXPECT_EQ(form->IndexEdit()->Value(), M(c.Index));
        // The method switches even for an index of 0; the price follows the index.
        EXPECT_EQ(form->ValuationCombo()->currentIndex(), int(ivAcquisitionPrice));
        // The index is a percentage, so a price of 10 grows by a tenth of it: with 1.25 it is 10 +
        // 0.125 = 10.125, which is then rounded to the grosz.
        EXPECT_EQ(form->CellText(0, cPrice), FormatAmountPl(RoundToGrosz(M("10") + M(c.Index) / Money::FromInt(10))));
    }
    // Without a date there is no range of months to sum, so the status is an error and the
    // valuation method stays as it was.
    auto undated = OpenSheet(NewSheet(QDate()));
    undated->ComputeIndex();
    EXPECT_EQ(undated->StatusText(), U("Podaj datę spisu."));
    EXPECT_TRUE(undated->StatusIsError());
    EXPECT_EQ(undated->ValuationCombo()->currentIndex(), int(ivPurchasePrice));
}

TEST_F(InventoryWindowsTest, SavingNamesTheValueAndItsWarningsAsAnError)
{
    TInventory s = NewSheet(QDate(2025, 3, 31));
    s.AppendItem(InventoryLine(iikGoods, "Mąka", "100", "2.5"));
    auto form = OpenSheet(s);
    // The outer spaces are there to show that saving trims the name.
    form->CompiledByEdit()->setText(U("  Jan Kowalski  "));
    form->CountStartEdit()->SetValue(QDateTime(QDate(2025, 3, 31), QTime(16, 30)));
    ASSERT_TRUE(form->Save());
    EXPECT_TRUE(form->WasSaved());
    EXPECT_EQ(form->StatusText(), U("Zapisano spis z natury (wartość do księgi 250,00 zł)."));
    EXPECT_FALSE(form->StatusIsError());
    EXPECT_EQ(form->TitleText(), U("Spis z natury na 31.03.2025 (spis miesięczny)"));
    // A copy taken after the first save; its Id is used at the end to read the sheet back.
    const TInventory stored = form->Inventory();
    EXPECT_GT(stored.Id, 0);
    EXPECT_EQ(stored.CompiledBy, U("Jan Kowalski"));
    EXPECT_EQ(stored.CountStart, QDateTime(QDate(2025, 3, 31), QTime(16, 30)));
    EXPECT_FALSE(stored.CountEnd.isValid());

    // A price of 0 is a warning and not a refusal: the save goes through and the value stays 250,
    // but the status names the line and is marked as an error so that it is noticed.
    TInventoryItem free = InventoryLine(iikGoods, "Próbki", "3", "0");
    form->FItemEditor = [&](TInventoryItem& item) {
        item = free;
        return true;
    };
    form->AddItem();
    ASSERT_TRUE(form->Save());
    EXPECT_EQ(form->StatusText(),
              U("Zapisano spis z natury (wartość do księgi 250,00 zł). Uwaga: Pozycja 2 (Próbki) ma cenę 0 zł."));
    EXPECT_TRUE(form->StatusIsError());
    TInventory read;
    ASSERT_TRUE(Repo->FindInventory(stored.Id, read));
    EXPECT_EQ(read.ItemCount(), 2);
    // Both saves went to the same sheet: it is found under the first Id, holds both lines, and has
    // reached version 2.
    EXPECT_EQ(read.Version, 2);
}

TEST_F(InventoryWindowsTest, AReadOnlySheetChangesLinesAndPrintsButNeverSaves)
{
    // A source whose functions return empty results or do nothing. It only has to be present
    // before the sheet opens, so that the stock buttons exist and can be seen disabled for want of
    // the right to edit. The functions are given by position, so they must keep the order of the
    // source's fields.
    UseSource({[](int) { return true; }, [](int, const QDate&) { return TInventoryItemArray(); },
               [](const TInventory&, const QDate&) { return TInventoryStockReconciliation(); },
               [](const TInventory&, const QDate&, const QString&) { return TInventoryStockReconciliation(); },
               [](int, int) {}});
    const TInventory sheet = Saved(FiveLines(QDate(2025, 2, 28)));
    auto form = OpenSheet(sheet, false);
    EXPECT_FALSE(form->SaveButton()->isEnabled());
    ASSERT_NE(form->StockButton(), nullptr);
    ASSERT_NE(form->ReconcileButton(), nullptr);
    EXPECT_FALSE(form->StockButton()->isEnabled());
    EXPECT_FALSE(form->ReconcileButton()->isEnabled());
    EXPECT_FALSE(form->FillFromStock());
    EXPECT_FALSE(form->ReconcileStock());
    // Lines may still be changed in memory without the right to edit, so the open sheet goes down
    // to 4 while the stored one, read at the end, keeps its 5.
    form->DeleteItem(0);
    EXPECT_EQ(form->Inventory().ItemCount(), 4);
    int prints = 0;
    form->FPrintProc = [&](const TPrintDocument&) { ++prints; };
    form->PrintInventory();
    EXPECT_EQ(prints, 1);
    EXPECT_FALSE(form->Save());
    EXPECT_EQ(form->StatusText(), U("Brak prawa zmian - spisu nie można zapisać."));
    TInventory read;
    ASSERT_TRUE(Repo->FindInventory(sheet.Id, read));
    EXPECT_EQ(read.ItemCount(), 5);
}

TEST_F(InventoryWindowsTest, TheLineDialogShowsItsValueAndJudgesTheLineAlone)
{
    TInventoryItem goods = InventoryLine(iikGoods, "Mąka", "2", "10");
    goods.No = 3;
    goods.Id = 41;
    goods.ProductId = 9;
    // The dialog does not know the sheet; the valuation method and the index are passed in. With
    // 5% the price of 10 becomes 10.50, and 2 pieces are worth 21.00.
    TfrmInventoryItem dialog(nullptr, goods, ivAcquisitionPrice, M("5"));
    EXPECT_EQ(dialog.TitleText(), U("Pozycja 3"));
    EXPECT_EQ(dialog.SubtitleText(), U("Spis z natury"));
    EXPECT_EQ(dialog.ValueLabel()->text(), U("Cena wyceny 10,50 zł, wartość 21,00 zł"));
    // The index does not apply to semi-finished goods, so the same line falls back to 10.00 and
    // 20.00 as soon as the kind changes.
    dialog.KindCombo()->setCurrentIndex(int(iikSemiFinished));
    EXPECT_EQ(dialog.ValueLabel()->text(), U("Cena wyceny 10,00 zł, wartość 20,00 zł"));
    Type(dialog.QuantityEdit(), "3");
    EXPECT_EQ(dialog.ValueLabel()->text(), U("Cena wyceny 10,00 zł, wartość 30,00 zł"));
    // A line of somebody else's goods counts by quantity only. The price is locked and the owner's
    // name opened, and Accept refuses until that name is given.
    dialog.ForeignCheck()->setChecked(true);
    EXPECT_EQ(dialog.ValueLabel()->text(), U("Towar obcy - ujmowany tylko ilościowo."));
    EXPECT_FALSE(dialog.PriceEdit()->isEnabled());
    EXPECT_TRUE(dialog.ForeignOwnerEdit()->isEnabled());
    EXPECT_FALSE(dialog.Accept());
    EXPECT_EQ(dialog.StatusText(), U("towar obcy - podaj, czyją stanowi własność."));
    dialog.ForeignOwnerEdit()->setText(U(" Nowak "));
    ASSERT_TRUE(dialog.Accept());
    const TInventoryItem edited = dialog.EditedItem();
    // Id, number and product have to come through the edit unchanged, or the sheet would lose
    // track of which line and product this is.
    EXPECT_EQ(edited.Id, 41);
    EXPECT_EQ(edited.No, 3);
    EXPECT_EQ(edited.ProductId, 9);
    EXPECT_TRUE(edited.UnitPrice.IsZero()) << "goods of others carry no price";
    EXPECT_EQ(edited.ForeignOwner, U("Nowak"));

    // An empty line without a number is titled as a new one and gets the default unit.
    TfrmInventoryItem fresh(nullptr, TInventoryItem(), ivPurchasePrice, Money());
    EXPECT_EQ(fresh.TitleText(), U("Nowa pozycja spisu"));
    EXPECT_EQ(fresh.UnitEdit()->text(), U("szt."));
    struct TCase {
        const char* Name;
        const char* Unit;
        const char* Quantity;
        const char* Price;
        const char* Purchase;
        const char* Message;
    };
    // Each refused case has one thing wrong, so the message must be about that one. A purchase
    // price of 0 counts as not given, which is why the price of 1 passes beside it in the first
    // rows. Once given, it has to be above the valuation price: 4 against 5 is refused, 6 against
    // 5 is accepted.
    const std::vector<TCase> cases{
        {"", "szt.", "1", "1", "0", "podaj nazwę składnika."},
        {"Mąka", "", "1", "1", "0", "podaj jednostkę miary."},
        {"Mąka", "kg", "0", "1", "0", "ilość musi być większa od zera."},
        {"Mąka", "kg", "1", "-1", "0", "cena nie może być ujemna."},
        {"Mąka", "kg", "1", "5", "4", "cena zakupu podaje się przy wycenie niższej niż cena zakupu (§ 22 ust. 8)."},
        {"Mąka", "kg", "1", "5", "6", ""},
    };
    // One dialog serves all the cases, so every field the table covers is set anew each time; a
    // value left over from the case before would change the message.
    for (const TCase& c : cases) {
        fresh.NameEdit()->setText(U(c.Name));
        fresh.UnitEdit()->setText(U(c.Unit));
        Type(fresh.QuantityEdit(), c.Quantity);
        Type(fresh.PriceEdit(), c.Price);
        Type(fresh.PurchasePriceEdit(), c.Purchase);
        // An empty message marks the case that must be accepted. The status is compared there too,
        // so a successful Accept has to clear the text of the refusal before it.
        EXPECT_EQ(fresh.Accept(), QString::fromUtf8(c.Message).isEmpty()) << c.Message;
        EXPECT_EQ(fresh.StatusText(), U(c.Message));
    }
}

} // namespace
} // namespace vendaro::test
