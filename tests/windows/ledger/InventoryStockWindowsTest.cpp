// The stocktaking windows with warehouse stock, offscreen on a real SQLite
// file: the stock day, filling the lines from stock, reconciling with it
// (through a fake link and through the link over the product tables), the
// stock buttons the link allows, a delete refused in a closed month keeping
// the warehouse documents, the main window's part of the link, and pictures.
#include "platform/db/DbQuery.h"
#include "support/TestMainHost.h"
#include "ui/grid/AppGridTable.h"
#include "ui/main/AppSession.h"
#include "ui/main/MainRegistry.h"
#include "windows/ledger/InventoriesForm.h"
#include "windows/ledger/InventoryForm.h"
#include "windows/ledger/InventoryItemForm.h"
#include "windows/ledger/InventoryWindowsFixture.h"
#include "windows/ledger/LedgerArea.h"

#include <QLabel>
#include <QPushButton>

namespace vendaro::test {
namespace {

// Opens the stocktaking windows over a replaceable link to the warehouse and checks what they ask,
// call, show and store. Most tests install a fake link, whose functions note their calls and
// return what the test has put into the members; others use the link over real products and
// receipts. The windows' confirmations are replaced as well, so no dialog waits for a user. A link
// has to be installed before the sheet opens for its buttons to exist, but its functions are
// looked up again at each use.
class InventoryStockWindowsTest : public TInventoryWindowsFixture {
protected:
    std::unique_ptr<TfrmInventory> OpenSheet(const TInventory& s, bool canEdit = true)
    {
        auto form = std::make_unique<TfrmInventory>(nullptr, Repo.get(), s, Company, U("jnowak"), canEdit);
        // Each question adds two entries to Asked, its text and the caption of the Yes button, so
        // a size of 2 means one question. The function refers to the fixture and reads Answer when
        // it is called, which lets a test change its mind with the window open.
        form->FConfirmFunc = [this](const QString& question, const QString& yes) {
            Asked << question << yes;
            return Answer;
        };
        return form;
    }
    // The sheet is returned unsaved. Its line has no product set here, so it stands for one typed
    // by hand.
    TInventory WithLines(const QDate& day, TInventoryReason reason = irMonthly)
    {
        TInventory s = NewSheet(day, reason);
        s.AppendItem(InventoryLine(iikGoods, "Mąka", "2", "10"));
        return s;
    }
    // Counts documents of every kind, so the receipts a test books to fill the warehouse are
    // included.
    int StockDocuments()
    {
        return Value(Db.Connection(), QStringLiteral("SELECT COUNT(*) FROM magazyn_dokument")).toInt();
    }
    // A fake link that notes its calls.
    TInventoryStockSource Fake(const TInventoryItemArray& stock)
    {
        // Available and Remove stay empty. An empty Available does not block the stock buttons.
        TInventoryStockSource source;
        // The stock is copied into the function, because the argument is gone by the time the
        // window calls it. The company is noted as 1 when it is the fixture's own, so expected
        // calls do not depend on an id.
        source.Items = [this, stock](int companyId, const QDate& day) {
            Calls << U("Items %1 %2").arg(companyId == CompanyId).arg(day.toString(Qt::ISODate));
            return stock;
        };
        // The noted 1 or 0 tells whether the sheet already had an id, which is how a test proves
        // that the window saved before asking the warehouse. The result is read from the member at
        // call time, so it can be changed between calls.
        source.Preview = [this](const TInventory& s, const QDate& day) {
            Calls << U("Preview %1 %2").arg(s.Id > 0).arg(day.toString(Qt::ISODate));
            if (!PreviewError.isEmpty())
                throw EProductError(PreviewError);
            return Preview;
        };
        source.Reconcile = [this](const TInventory& s, const QDate& day, const QString& login) {
            Calls << U("Reconcile %1 %2 %3").arg(s.Id > 0).arg(day.toString(Qt::ISODate), login);
            return Result;
        };
        return source;
    }

    QStringList Asked;
    bool Answer = true;
    QStringList Calls;
    TInventoryStockReconciliation Preview;
    TInventoryStockReconciliation Result;
    QString PreviewError;
};

// The product id is what ties a line to the warehouse; lines without one are left out of the
// reconciliation and only counted in a note.
TInventoryItem StockLine(const char* name, const char* quantity, int productId)
{
    TInventoryItem item = InventoryLine(iikGoods, name, quantity, "3", "kg");
    item.ProductId = productId;
    return item;
}

// The fill button needs Items and the reconcile button needs Reconcile, each regardless of the
// other. An Available that answers false takes both away, while a missing Available counts as yes.
TEST_F(InventoryStockWindowsTest, TheStockButtonsFollowTheLink)
{
    struct TCase {
        const char* Name;
        bool HasAvailable, Available, HasItems, HasPreview, HasReconcile;
        bool Stock, Reconcile;
    };
    const std::vector<TCase> cases{
        {"empty link", false, false, false, false, false, false, false},
        {"all, no Available", false, false, true, true, true, true, true},
        {"Available true", true, true, true, true, true, true, true},
        {"Available false", true, false, true, true, true, false, false},
        {"Items without Reconcile", false, false, true, true, false, true, false},
        {"Reconcile without Items", false, false, false, true, true, false, false},
    };
    for (const TCase& c : cases) {
        // Every case starts from a full link and loses the parts its row denies, so nothing is
        // carried over from the case before.
        TInventoryStockSource source = Fake({});
        if (c.HasAvailable)
            source.Available = [available = c.Available](int) { return available; };
        if (!c.HasItems)
            source.Items = nullptr;
        if (!c.HasPreview)
            source.Preview = nullptr;
        if (!c.HasReconcile)
            source.Reconcile = nullptr;
        UseSource(source);
        auto form = OpenSheet(WithLines(QDate(2025, 3, 31)));
        // A button the link does not allow is not created at all, so its getter returns null;
        // callers have to check it before use.
        EXPECT_EQ(form->StockButton() != nullptr, c.Stock) << c.Name;
        EXPECT_EQ(form->ReconcileButton() != nullptr, c.Reconcile) << c.Name;
        if (form->StockButton())
            EXPECT_EQ(form->StockButton()->text(), U("Pozycje ze stanu magazynu"));
        if (form->ReconcileButton())
            EXPECT_EQ(form->ReconcileButton()->text(), U("Rozlicz z magazynem"));
    }
}

// The reason decides, not the date: 1.01.2025 as a year start takes the stock of 31.12.2024, while
// the same date as a year end takes that very day.
TEST_F(InventoryStockWindowsTest, TheStockDayOfASheetOpeningTheYearIsTheDayBefore)
{
    UseSource(Fake({StockLine("Mąka", "5", 1)}));
    struct TCase {
        TInventoryReason Reason;
        QDate Date;
        const char* Day;
    };
    for (const TCase& c : std::vector<TCase>{{irYearStart, QDate(2025, 1, 1), "2024-12-31"},
                                             {irYearEnd, QDate(2025, 1, 1), "2025-01-01"},
                                             {irMonthly, QDate(2025, 3, 31), "2025-03-31"}}) {
        Calls.clear();
        auto form = OpenSheet(NewSheet(c.Date, c.Reason));
        ASSERT_TRUE(form->FillFromStock());
        EXPECT_EQ(Calls, QStringList{U("Items 1 ") + U(c.Day)});
        EXPECT_EQ(InventoryStockDay(form->Inventory()).toString(Qt::ISODate), U(c.Day));
    }
}

// One window stays open while the link is replaced under it, which shows that filling asks the
// current link each time.
TEST_F(InventoryStockWindowsTest, FillingFromStockKeepsPositiveQuantitiesAndAsksBeforeReplacing)
{
    // All at 0 or below: a message, the lines stay.
    UseSource(Fake({StockLine("Mąka", "0", 1), StockLine("Sól", "-2", 2)}));
    auto form = OpenSheet(WithLines(QDate(2025, 3, 31)));
    EXPECT_FALSE(form->FillFromStock());
    EXPECT_EQ(form->StatusText(), U("W magazynie nie ma towarów na stanie na koniec dnia 31.03.2025."));
    EXPECT_TRUE(form->StatusIsError());
    EXPECT_TRUE(Asked.isEmpty());
    EXPECT_EQ(form->Inventory().Items[0].Name, U("Mąka"));

    // Some: No keeps the lines.
    UseSource(Fake({StockLine("Cukier", "4", 1), StockLine("Sól", "-2", 2), StockLine("Pieprz", "1.5", 3)}));
    Answer = false;
    EXPECT_FALSE(form->FillFromStock());
    // The first number is the lines now in the sheet, the second the goods that would come in.
    // Cukier with 4 and Pieprz with 1.5 make 2; Sól with -2 is not among them.
    EXPECT_EQ(Asked, (QStringList{U("Zastąpić pozycje spisu (1) stanem magazynu na koniec dnia 31.03.2025 (towarów: 2)?"),
                                  U("Zastąp")}));
    EXPECT_EQ(form->Inventory().ItemCount(), 1);

    // Yes replaces them, reports the skipped ones as an error and saves nothing.
    Answer = true;
    // The call succeeds and still leaves the status as an error, because one good with negative
    // stock was passed over and the user has to notice it.
    ASSERT_TRUE(form->FillFromStock());
    const TInventory s = form->Inventory();
    ASSERT_EQ(s.ItemCount(), 2);
    EXPECT_EQ(s.Items[0].Name, U("Cukier"));
    EXPECT_EQ(s.Items[1].Name, U("Pieprz"));
    EXPECT_EQ(form->SelectedItem(), 0);
    EXPECT_EQ(form->StatusText(),
              U("Wczytano pozycje ze stanu magazynu na koniec dnia 31.03.2025: 2 (ceny - ostatnie ceny zakupu). "
                "Sprawdź ilości ze spisem, a przy cenie rynkowej niższej od ceny zakupu popraw cenę (§ 22). "
                "Pominięto towary ze stanem ujemnym: 1."));
    EXPECT_TRUE(form->StatusIsError());
    // Filling changes only the window. The table stays empty until the sheet is saved.
    EXPECT_EQ(Count(Db.Connection(), QStringLiteral("spis_z_natury")), 0);

    // An empty sheet asks nothing; without skipped goods it is information.
    Asked.clear();
    UseSource(Fake({StockLine("Cukier", "4", 1)}));
    auto empty = OpenSheet(NewSheet(QDate(2025, 3, 31)));
    ASSERT_TRUE(empty->FillFromStock());
    EXPECT_TRUE(Asked.isEmpty());
    EXPECT_FALSE(empty->StatusIsError());
    // Without a date there is no stock day to ask about, so the fill is refused with a message.
    auto undated = OpenSheet(NewSheet(QDate()));
    EXPECT_FALSE(undated->FillFromStock());
    EXPECT_EQ(undated->StatusText(), U("Podaj datę spisu."));
}

// The order is save, preview, question if there are differences, then booking. Each part of the
// test stops the chain at a different step and checks the noted calls to see how far it went.
TEST_F(InventoryStockWindowsTest, ReconcilingSavesFirstAsksOnlyAboutDifferencesAndReports)
{
    UseSource(Fake({}));
    TInventory s = WithLines(QDate(2025, 3, 31));
    auto form = OpenSheet(s);

    // A sheet matching the stock: no question, still booked, with the note of hand-typed lines.
    Preview.Text = U("stan zgodny ze spisem");
    // The first field, which tells of differences, stays false, so no question comes. Reconcile is
    // called all the same, and the one unlinked line only adds a sentence to the status.
    Preview.Unlinked = 1;
    Result = Preview;
    ASSERT_TRUE(form->ReconcileStock());
    EXPECT_TRUE(form->WasSaved());
    EXPECT_TRUE(Asked.isEmpty());
    EXPECT_EQ(Calls, (QStringList{U("Preview 1 2025-03-31"), U("Reconcile 1 2025-03-31 jnowak")}));
    EXPECT_EQ(form->StatusText(), U("Stan magazynu na koniec dnia 31.03.2025 jest zgodny ze spisem - bez dokumentów. "
                                    "Pozycje wpisane ręcznie, spoza kartoteki magazynu (1), nie są rozliczane."));
    EXPECT_FALSE(form->StatusIsError());

    // Differences: the question, and No books nothing.
    Calls.clear();
    // The fields are, in order, whether there are differences, their text, the document numbers
    // and the count of unlinked lines. Only the result of the booking has a document number.
    Preview = {true, U("nadwyżki: 1 poz. (PW, 4,00 zł)"), QString(), 0};
    Result = {true, U("nadwyżki: 1 poz. (PW, 4,00 zł)"), U("PW 3/2025"), 0};
    Answer = false;
    EXPECT_FALSE(form->ReconcileStock());
    EXPECT_EQ(Asked, (QStringList{U("Rozliczyć spis z magazynem (stan na koniec dnia 31.03.2025)? Różnice: nadwyżki: 1 "
                                    "poz. (PW, 4,00 zł). Nadwyżki trafią do magazynu przyjęciem wewnętrznym (PW), "
                                    "niedobory - rozchodem wewnętrznym (RW)."),
                                  U("Rozlicz")}));
    // The preview alone was called: answering No ends the work before anything is booked.
    EXPECT_EQ(Calls, QStringList{U("Preview 1 2025-03-31")});
    Answer = true;
    ASSERT_TRUE(form->ReconcileStock());
    EXPECT_EQ(form->StatusText(), U("Rozliczono spis z magazynem: nadwyżki: 1 poz. (PW, 4,00 zł) - dokumenty PW 3/2025."));

    // A failure of the warehouse is the window's message.
    PreviewError = U("Nie znaleziono firmy (id 9).");
    EXPECT_FALSE(form->ReconcileStock());
    EXPECT_EQ(form->StatusText(), U("Nie rozliczono spisu z magazynem: Nie znaleziono firmy (id 9)."));
    EXPECT_TRUE(form->StatusIsError());

    // A sheet the ledger refuses is not reconciled.
    Calls.clear();
    // With the date cleared the save fails first, so the warehouse is not asked. PreviewError is
    // still set, yet the message shown is the ledger's own.
    form->DateEdit()->Clear();
    EXPECT_FALSE(form->ReconcileStock());
    EXPECT_TRUE(Calls.isEmpty());
    EXPECT_EQ(form->StatusText(), U("Podaj datę, na którą sporządzono spis z natury."));
}

// The sheet opens 2025, so the stock is taken at the end of 31.12.2024. The receipt of 50 salt on
// 2.01.2025 falls after it, which leaves salt at 5.
TEST_F(InventoryStockWindowsTest, TheLinkOverTheProductTablesFillsAndBooksTheSheet)
{
    const int flour = AddProduct("MKA", "Mąka", "2");
    const int salt = AddProduct("SOL", "Sól", "1");
    Receive(QDate(2024, 12, 2), flour, "10", "2");
    Receive(QDate(2024, 12, 2), salt, "5", "1.005");
    Receive(QDate(2025, 1, 2), salt, "50", "1");
    UseProductStock();
    auto form = OpenSheet(NewSheet(QDate(2025, 1, 1), irYearStart));
    ASSERT_NE(form->ReconcileButton(), nullptr);
    ASSERT_TRUE(form->FillFromStock());
    TInventory s = form->Inventory();
    ASSERT_EQ(s.ItemCount(), 2);
    EXPECT_EQ(form->CellText(0, 1), U("Mąka"));
    EXPECT_EQ(form->CellText(1, 4), U("5"));
    // The purchase price of 1.005 appears as 1,01, rounded to two places.
    EXPECT_EQ(form->CellText(1, 5), U("1,01"));
    EXPECT_EQ(form->CellText(1, 7), U("Indeks: SOL"));

    // One bag of flour more, the salt not found, a line typed by hand.
    s.Items[0].Quantity = M("11");
    // Salt is on stock but no longer on the sheet, so all 5 of it count as a shortage and as a
    // good outside the sheet. Flour counted as 11 against 10 is a surplus of 1 at 2,00.
    s.Items.removeAt(1);
    s.AppendItem(InventoryLine(iikGoods, "Worki", "3", "0.5"));
    auto counted = OpenSheet(s);
    ASSERT_TRUE(counted->ReconcileStock());
    // Two entries are one question, so the surplus, the shortage and the note on the hand-typed
    // line are asked about together.
    ASSERT_EQ(Asked.size(), 2);
    EXPECT_TRUE(Asked[0].startsWith(U("Rozliczyć spis z magazynem (stan na koniec dnia 31.12.2024)? Różnice: "
                                      "nadwyżki: 1 poz. (PW, 2,00 zł), niedobory: 1 poz. (RW, 5,00 zł), w tym towary "
                                      "na stanie spoza spisu: 1.")));
    EXPECT_TRUE(Asked[0].endsWith(U(" Pozycje wpisane ręcznie, spoza kartoteki magazynu (1), nie są rozliczane.")));
    EXPECT_TRUE(counted->StatusText().startsWith(U("Rozliczono spis z magazynem: nadwyżki: 1 poz. (PW, 2,00 zł), "
                                                   "niedobory: 1 poz. (RW, 5,00 zł), w tym towary na stanie spoza "
                                                   "spisu: 1 - dokumenty ")))
        << counted->StatusText().toStdString();
    // Three receipts plus one PW and one RW make five documents, and flour ends at the counted 10
    // + 1 = 11.
    EXPECT_EQ(StockDocuments(), 5);
    EXPECT_EQ(Products->StockOf(flour, 0, -1), M("11"));
}

// Deleting a sheet also takes back its warehouse documents, and the two must succeed or fail
// together. A count of 12 against a stock of 10 books a PW of 2, which gives the refused delete
// something to lose.
TEST_F(InventoryStockWindowsTest, ADeleteRefusedInAClosedMonthKeepsTheWarehouseDocuments)
{
    const int flour = AddProduct("MKA", "Mąka", "2");
    Receive(QDate(2025, 1, 2), flour, "10", "2");
    UseProductStock();
    TInventory s = NewSheet(QDate(2025, 1, 31));
    TInventoryItem counted = InventoryLine(iikGoods, "Mąka", "12", "2");
    counted.ProductId = flour;
    s.AppendItem(counted);
    auto form = OpenSheet(s);
    ASSERT_TRUE(form->ReconcileStock());
    EXPECT_EQ(StockDocuments(), 2);
    // The month is closed only after the reconciliation, which needs it open to save the sheet.
    Repo->ClosePeriod(CompanyId, 2025, 1, U("jnowak"));

    TfrmInventories list(nullptr, Repo.get(), Company, U("jnowak"), true, true);
    ASSERT_EQ(list.Items().size(), 1);
    EXPECT_FALSE(list.DeleteInventory(0));
    EXPECT_TRUE(list.StatusIsError());
    // The missing prefix shows that the refusal came from the ledger and not from the warehouse,
    // whose failures are reported with it.
    EXPECT_FALSE(list.StatusText().startsWith(U("Nie usunięto spisu - rozliczenie z magazynem: ")));
    EXPECT_EQ(list.Items().size(), 1);
    EXPECT_EQ(Count(Db.Connection(), QStringLiteral("spis_z_natury")), 1);
    EXPECT_EQ(StockDocuments(), 2) << "the sheet's PW stays with it";
    EXPECT_EQ(Products->StockOf(flour, 0, -1), M("12"));

    // In an open month both go.
    Repo->ReopenPeriod(CompanyId, 2025, 1, [] {
        // The function is called on the spot to build the argument: reopening a period takes a
        // login, the administrator mark and a reason.
        TTaxSettingsUnlock unlock;
        unlock.UserLogin = U("admin");
        unlock.IsAdmin = true;
        unlock.Reason = U("korekta spisu");
        return unlock;
    }());
    ASSERT_TRUE(list.DeleteInventory(0));
    // The PW is gone and the receipt remains, so the stock returns from 12 to the 10 received.
    EXPECT_EQ(StockDocuments(), 1);
    EXPECT_EQ(Products->StockOf(flour, 0, -1), M("10"));
}

// The reverse of the closed month: here the warehouse refuses. Its exception must become the
// window's message, and the sheet must stay in the table.
TEST_F(InventoryStockWindowsTest, AWarehouseFailureLeavesTheSheet)
{
    TInventoryStockSource source;
    // Only Remove is set, as deleting from the list needs no other part of the link.
    source.Remove = [](int, int) { throw EProductError(U("Magazyn zajęty.")); };
    UseSource(source);
    Saved(WithLines(QDate(2025, 3, 31)));
    TfrmInventories list(nullptr, Repo.get(), Company, U("jnowak"), true, true);
    EXPECT_FALSE(list.DeleteInventory(0));
    EXPECT_EQ(list.StatusText(), U("Nie usunięto spisu - rozliczenie z magazynem: Magazyn zajęty."));
    EXPECT_EQ(Count(Db.Connection(), QStringLiteral("spis_z_natury")), 1);
}

// A host with a company, over a session holding this database's products.
class TCompanyHost : public TTestMainHost {
public:
    // No company is chosen until a test assigns one with an id, so the host can pass through both
    // states with the link installed.
    bool HasCompany() const override { return Company.Id != 0; }
    bool Destroying = false;
    bool IsDestroying() const override { return Destroying; }
};

// Availability is judged at each call from the host's present state. The same installed link
// therefore answers no without a company, yes with one, and no again once the main window is being
// destroyed.
TEST_F(InventoryStockWindowsTest, TheMainWindowFillsTheLinkAndEmptiesItAtExit)
{
    TMainRegistry registry;
    RegisterInventoryStockLink(registry);
    ASSERT_EQ(registry.Hooks.Count(), 1);
    TAppSession session;
    // The fixture goes on owning the repository, so the shared pointer gets a deleter that does
    // nothing; the default one would delete it a second time.
    std::shared_ptr<TProductRepository> products(Products.get(), [](TProductRepository*) {});
    session.Services.Put(U("Products"), products);
    TCompanyHost host;
    host.BoundSession = &session;
    registry.Hooks.InstallAll(host);
    ASSERT_TRUE(InventoryStockSource().Available);
    EXPECT_FALSE(InventoryStockSource().Available(CompanyId)) << "no company chosen";
    host.Company = Company;
    EXPECT_TRUE(InventoryStockSource().Available(CompanyId));
    host.Destroying = true;
    EXPECT_FALSE(InventoryStockSource().Available(CompanyId));
    // The link outlives this test's locals, so it has to be emptied before the host and the
    // session behind it go out of scope.
    registry.Hooks.ClearAll();
    EXPECT_FALSE(InventoryStockSource().Items);
    session.Services.Clear();
}

TEST_F(InventoryStockWindowsTest, PicturesOfTheThreeWindows)
{
    UseSource(Fake({}));
    AddOwner("Anna", "Nowak", QDate(2024, 1, 1), QDate());
    TInventory s = NewSheet(QDate(2024, 12, 31), irYearEnd);
    s.AppendItem(InventoryLine(iikGoods, "Mąka pszenna typ 650, worek 25 kg", "12", "48.5", "szt."));
    s.AppendItem(InventoryLine(iikMaterials, "Worki foliowe", "1500", "0.12"));
    TInventoryItem foreign = InventoryLine(iikFinished, "Chleb w komisie", "30", "0");
    foreign.Foreign = true;
    foreign.ForeignOwner = U("Piekarnia Nowak");
    s.AppendItem(foreign);
    s.Valuation = ivAcquisitionPrice;
    s.IncidentalIndex = M("2.5");
    // The saved sheet is taken back into the variable, so the list finds it in the database and
    // the sheet window opens the stored one and not a new one.
    s = Saved(s);
    // Saved when VENDARO_SNAPSHOT_DIR is set; run under QT_SCALE_FACTOR=1.5 for 150 %.
    TfrmInventories list(nullptr, Repo.get(), Company, U("jnowak"), true, true);
    list.show();
    SaveSnapshot(&list, U("inventories"));
    auto sheet = OpenSheet(s);
    sheet->show();
    sheet->ComputeIndex();
    SaveSnapshot(sheet.get(), U("inventory"));
    // The line does not know its sheet, so the valuation and the index of 2.5 are passed along;
    // they must match those set on the sheet above.
    TfrmInventoryItem item(nullptr, s.Items[0], ivAcquisitionPrice, M("2.5"));
    item.show();
    SaveSnapshot(&item, U("inventory-item"));
    // Computing the index must not add or drop lines, and the line of foreign goods priced at 0
    // still counts as the third.
    EXPECT_EQ(sheet->Inventory().ItemCount(), 3);
}

} // namespace
} // namespace vendaro::test
