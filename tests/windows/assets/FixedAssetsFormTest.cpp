// The register window of fixed assets over a real database: the list with its
// figures for the window's day, the filter, the actions through replaceable
// editors, deleting, the OT print, the de minimis return note and reminders.
#include "assets/DeMinimisRepository.h"
#include "assets/FixedAssetTestSupport.h"
#include "base/Clock.h"
#include "base/Format.h"
#include "core/db/DbDialect.h"
#include "platform/db/DbTransaction.h"
#include "masterdata/company/CompanyRepository.h"
#include "support/SchemaTestSupport.h"
#include "support/TestSupport.h"
#include "support/windows/WindowTestSupport.h"
#include "ui/framework/AppScale.h"
#include "ui/grid/AppGridHelpers.h"
#include "windows/assets/FixedAssetsForm.h"

#include <QComboBox>
#include <QLabel>
#include <QPushButton>

namespace vendaro::test {

namespace {

// Fixture for the register window: the clock stands at 10 March 2026 and the store is a real
// temporary database holding one company. Tests fill the store first and then call Form(), because
// the window already has its list when Form() returns. Editors and printing are plain function
// members of the window, so a test answers for the user by assigning a lambda.
class FixedAssetsWindow : public TWindowTest {
protected:
    void SetUp() override
    {
        TWindowTest::SetUp();
        // Figures, the year of offered numbers and the in-use state depend on the day, so the
        // clock is fixed before a window is made.
        Clock::SetFixed(QDateTime(QDate(2026, 3, 10), QTime(9, 0)));
        FAssets = std::make_unique<TInsertingRepository>(&FDb.Connection(), std::make_shared<TNoFixedAssetCompanyData>());
        FAssets->CreateSchema();
        FCompanyId = SaveTestCompany(FDb.Connection(), S("Firma testowa"), S("5261040828"));
        // Only the id comes back from saving, while the window takes the whole company, so it is
        // read again from the store.
        FAssets->Companies().FindById(FCompanyId, FCompany);
        FUser.Login = S("anna");
    }
    void TearDown() override
    {
        // A null date-time replaces the fixed one, so that March 2026 does not leak into tests
        // that run later in the same process.
        Clock::SetFixed(QDateTime());
        TWindowTest::TearDown();
    }
    // 12 000,00 at 20% used from March 2025: 200,00 a month from April.
    TFixedAsset Saved(const char* number, const char* name, TFixedAssetKind kind = fakTangible)
    {
        TFixedAsset a = TFixedAsset::New(FCompanyId, kind, QDate(2025, 3, 10));
        a.InventoryNumber = S(number);
        a.Name = S(name);
        // An intangible card is left without a KST symbol.
        if (kind == fakTangible)
            a.KstSymbol = S("803");
        a.InitialValue = M("12000");
        a.Rate = M(kind == fakTangible ? "20" : "50");
        // Saving gives the card its id, so the returned copy can be changed and saved again as the
        // same card, as the test with the disposed lathe does.
        FAssets->Save(a);
        return a;
    }
    // With no day given the window works on the clock's day, 10 March 2026. The window gets a bare
    // pointer to the store and its PrintProc captures the fixture, so it must not outlive the test
    // body.
    std::unique_ptr<TfrmFixedAssets> Form(bool canEdit = true, const QDate& day = QDate())
    {
        auto form = std::make_unique<TfrmFixedAssets>(nullptr, FAssets.get(), FCompany, FUser, canEdit, day);
        // Printed documents are collected in order instead of going to a printer, so a test can
        // count them and look inside.
        form->PrintProc = [this](const TPrintDocument& d) { FPrinted << d; };
        return form;
    }
    // Text of one grid cell. Columns go by index: 0 is the id, 1 the inventory number, 6 the
    // method, 7 the depreciation so far, 8 the net value, 9 the write-offs of the year, 10 the
    // state.
    QString Cell(const TfrmFixedAssets& form, int row, int column)
    {
        return GridGetValue(form.View(), row, column).toString();
    }

    // Declared before the store, which keeps a pointer to its connection: members are destroyed in
    // reverse order, so the database goes last.
    TTempDatabase FDb;
    std::unique_ptr<TInsertingRepository> FAssets;
    int FCompanyId = 0;
    TCompany FCompany;
    TUser FUser;
    QList<TPrintDocument> FPrinted;
};

} // namespace

TEST_F(FixedAssetsWindow, AnEmptyRegister)
{
    auto form = Form();
    EXPECT_EQ(form->TitleText(), S("Środki trwałe i WNiP"));
    EXPECT_EQ(form->SubtitleText(), S("Firma testowa (NIP ") + FCompany.FormattedNip() + u')');
    EXPECT_EQ(form->SummaryText(), S("Ewidencja jest pusta - dodaj środek trwały albo wartość niematerialną i prawną."));
    EXPECT_TRUE(form->AddCardButton()->isEnabled());
    EXPECT_FALSE(form->EditButton()->isEnabled());
    EXPECT_FALSE(form->DeleteButton()->isEnabled());
    EXPECT_FALSE(form->DisposalButton()->isEnabled());
    // With no rows there is no selection, and the actions that need a card are refused rather than
    // run on row 0.
    EXPECT_EQ(form->SelectedIndex(), -1);
    EXPECT_FALSE(form->PrintReceipt());
    EXPECT_EQ(form->StatusText(), S("Zaznacz kartę na liście."));
    EXPECT_TRUE(form->StatusIsError());
    // The register prints even when empty. A count of exactly one also shows that the refused
    // receipt above printed nothing.
    form->PrintRegister(2026);
    ASSERT_EQ(FPrinted.size(), 1);
}

TEST_F(FixedAssetsWindow, TheListItsFiguresFilterAndStates)
{
    const TFixedAsset machine = Saved("ST/1", "Maszyna");
    TFixedAsset sold = Saved("ST/2", "Tokarka");
    // Five days after the window's day, so on 10 March the card still counts as in use and stays
    // on the list.
    sold.DisposalDate = QDate(2026, 3, 15);
    sold.DisposalKind = dkLiquidation;
    sold.DisposalReason = S("zużycie");
    FAssets->Save(sold);
    Saved("WNiP/1", "Program", fakIntangible);

    auto form = Form();
    ASSERT_EQ(form->Items().size(), 3);
    EXPECT_EQ(form->SelectedIndex(), 0);
    EXPECT_EQ(Cell(*form, 0, 1), S("ST/1"));
    EXPECT_EQ(Cell(*form, 0, 6), machine.MethodText());
    // April 2025 .. March 2026: 12 × 200,00.
    EXPECT_EQ(GridGetValue(form->View(), 0, 7).value<Money>(), M("2400"));
    // 12 000,00 less the 2 400,00 written off so far.
    EXPECT_EQ(GridGetValue(form->View(), 0, 8).value<Money>(), M("9600"));
    // This column takes the whole of 2026, not just the months up to March: 12 × 200,00. It equals
    // column 7 here only because both spans have twelve months.
    EXPECT_EQ(GridGetValue(form->View(), 0, 9).value<Money>(), M("2400"));
    // The disposal date is stored already, but the state follows the window's day and not the mere
    // presence of a date.
    EXPECT_EQ(Cell(*form, 1, 10), S("W używaniu"));
    // The total counts all three cards at 12 000,00.
    EXPECT_TRUE(form->SummaryText().startsWith(S("Pozycji: 3. Wartość początkowa 36 000,00 zł")));

    form->SetFilter(ffDisposed);
    EXPECT_TRUE(form->Items().isEmpty());
    // The summary is worked out from the filtered rows, so an empty result gives zeros, not the
    // text for an empty register.
    EXPECT_EQ(form->SummaryText(), S("Pozycji: 0. Wartość początkowa 0,00 zł, umorzenie 0,00 zł, wartość netto "
                                     "0,00 zł; odpisy 2026 r.: 0,00 zł."));
    // On the day of disposal itself the card already counts as disposed. The list is loaded again
    // so that the states are taken for the new day.
    form->SetToday(QDate(2026, 3, 15));
    form->LoadAssets(0);
    ASSERT_EQ(form->Items().size(), 1);
    EXPECT_EQ(Cell(*form, 0, 10), S("Likwidacja 15.03.2026"));
    form->SetFilter(ffInUse);
    // The machine and the program remain; the lathe went out on this day.
    EXPECT_EQ(form->Items().size(), 2);
    form->SetFilter(ffIntangible);
    ASSERT_EQ(form->Items().size(), 1);
    EXPECT_EQ(form->Items().first().Asset.Name, S("Program"));
    // Goes through the combo box as a user would. Its index is cast from the filter's enum, so the
    // order of entries must match the order of the enum values.
    form->FilterCombo()->setCurrentIndex(int(ffAll));
    EXPECT_EQ(form->Items().size(), 3);
    // An id not on the list focuses the first row.
    form->LoadAssets(9999);
    EXPECT_EQ(form->SelectedIndex(), 0);
    // Loading with an id moves the selection to that card, and the receipt below is printed for
    // the selected card.
    form->LoadAssets(sold.Id);
    EXPECT_EQ(form->Items()[form->SelectedIndex()].Asset.Id, sold.Id);

    EXPECT_TRUE(form->PrintReceipt());
    form->PrintTable(2026);
    // One document from the receipt and one from the table, in the order of the calls.
    ASSERT_EQ(FPrinted.size(), 2);
    EXPECT_EQ(FPrinted[0].Sections[0].Title, S("ST/2 Tokarka"));
}

TEST_F(FixedAssetsWindow, AddingEditingAndDisposingThroughTheEditors)
{
    // A number of 2025: the number offered in 2026 must start again at 001 instead of going on to
    // 002.
    Saved("ST/2025/001", "Maszyna");
    auto form = Form();
    TFixedAsset offered;
    form->AssetEditor = [&](TFixedAsset& asset) {
        // Copied before the changes below, so it shows what the window proposed and not what the
        // editor made of it.
        offered = asset;
        asset.Name = S("Wiertarka");
        asset.KstSymbol = S("803");
        asset.InitialValue = M("5000");
        asset.Rate = M("20");
        // The editor saves the card itself; its true result tells the window to reload, select the
        // card and report it.
        FAssets->Save(asset);
        return true;
    };
    ASSERT_TRUE(form->AddAsset(fakTangible));
    // Id 0 marks a card not stored yet.
    EXPECT_EQ(offered.Id, 0);
    EXPECT_EQ(offered.InventoryNumber, S("ST/2026/001"));
    EXPECT_EQ(offered.UseDate, QDate(2026, 3, 10));
    EXPECT_EQ(form->StatusText(), S("Dodano ST/2026/001 Wiertarka (803)."));
    EXPECT_EQ(form->Items()[form->SelectedIndex()].Asset.Name, S("Wiertarka"));

    form->AssetEditor = [](TFixedAsset&) { return false; };
    EXPECT_FALSE(form->EditAsset(0));
    // The list has two rows, so index 7 is out of range and is refused without an error.
    EXPECT_FALSE(form->EditAsset(7));

    // A cancelled disposal editor reloads the list and says nothing.
    form->SetStatus(QString());
    // Clears the message left by adding, otherwise the check for an empty status would prove
    // nothing.
    int disposals = 0;
    form->DisposalEditor = [&](TFixedAsset&, QString& text, bool&) {
        ++disposals;
        // Text handed over together with a false result must not reach the status line.
        text = S("nie");
        return false;
    };
    EXPECT_FALSE(form->DisposeAsset(0));
    EXPECT_EQ(disposals, 1);
    EXPECT_TRUE(form->StatusText().isEmpty());
    form->DisposalEditor = [&](TFixedAsset& asset, QString& text, bool& isError) {
        // Before the window's day, so the card is out of use at once.
        asset.DisposalDate = QDate(2026, 3, 1);
        asset.DisposalKind = dkLiquidation;
        asset.DisposalReason = S("zużycie");
        FAssets->Save(asset);
        text = S("Zlikwidowano.");
        isError = false;
        return true;
    };
    EXPECT_TRUE(form->DisposeAsset(0));
    EXPECT_EQ(form->StatusText(), S("Zlikwidowano."));
    // There were two cards. The window opens on a filter that leaves out disposed cards, so the
    // liquidated one drops off the list.
    EXPECT_EQ(form->Items().size(), 1);
}

TEST_F(FixedAssetsWindow, WithoutTheEditRightOnlyEditingOpens)
{
    Saved("ST/1", "Maszyna");
    auto form = Form(false);
    EXPECT_FALSE(form->AddCardButton()->isEnabled());
    EXPECT_FALSE(form->AddIntangibleButton()->isEnabled());
    EXPECT_FALSE(form->DeleteButton()->isEnabled());
    EXPECT_FALSE(form->DisposalButton()->isEnabled());
    EXPECT_TRUE(form->EditButton()->isEnabled());
    // One counter serves both editors: zero after the three refusals shows that the right is
    // checked before an editor opens.
    int edits = 0;
    form->AssetEditor = [&](TFixedAsset&) {
        ++edits;
        return false;
    };
    form->DisposalEditor = [&](TFixedAsset&, QString&, bool&) {
        ++edits;
        return true;
    };
    EXPECT_FALSE(form->AddAsset(fakTangible));
    EXPECT_FALSE(form->DeleteAsset(0));
    EXPECT_FALSE(form->DisposeAsset(0));
    EXPECT_EQ(edits, 0);
    // False here comes from the editor's answer; the counter going to 1 proves that the card did
    // open.
    EXPECT_FALSE(form->EditAsset(0));
    EXPECT_EQ(edits, 1);
    EXPECT_EQ(form->Items().size(), 1);
}

TEST_F(FixedAssetsWindow, DeletingACardAndTheRefusalOfAPostedOne)
{
    const TFixedAsset posted = Saved("ST/1", "Maszyna");
    Saved("ST/2", "Tokarka");
    // April 2025 is the first month of write-offs for cards used from March. Posting it locks the
    // cards that exist now, so the third card is saved only afterwards and stays free of
    // write-offs.
    FAssets->GenerateDepreciation(FCompanyId, 2025, 4);
    FAssets->MarkPosted(FCompanyId, 2025, 4, S("anna"));
    const TFixedAsset spare = Saved("ST/3", "Frezarka");
    auto form = Form();
    ASSERT_EQ(form->Items().size(), 3);
    EXPECT_FALSE(form->DeleteAsset(0));
    EXPECT_EQ(form->StatusText(), S("Nie można usunąć karty ") + posted.Caption()
                                      + S(" - ma odpisy zaksięgowane. Środek wyksięgowuje się datą zbycia lub "
                                          "likwidacji."));
    EXPECT_TRUE(form->StatusIsError());
    EXPECT_EQ(form->Items().size(), 3);
    // Row 2 is the card with no posted write-offs.
    ASSERT_TRUE(form->DeleteAsset(2));
    EXPECT_EQ(form->StatusText(), Format("Usunięto %s.", spare.Caption()));
    EXPECT_EQ(form->Items().size(), 2);
}

TEST_F(FixedAssetsWindow, AReturnedDeMinimisCardCancelsItsAidAndOpenTasksShowUnderTheList)
{
    TFixedAsset card = TFixedAsset::New(FCompanyId, fakTangible, QDate(2025, 3, 10));
    card.InventoryNumber = S("ST/1");
    card.Name = S("Maszyna");
    card.KstSymbol = S("803");
    card.InitialValue = M("60000");
    card.Rate = M("20");
    // The one-off de minimis method is what ties this card to an aid record.
    card.Method = dmOneOffDeMinimis;
    FAssets->Save(card);
    {
        auto form = Form();
        // Opening the window must not create the aid table; without it the summary simply has no
        // reminder line.
        EXPECT_FALSE(TableExists(FDb.Connection(), S("pomoc_de_minimis")));
        EXPECT_FALSE(form->SummaryText().contains(u'\n'));
    }
    TDeMinimisRepository aids(&FDb.Connection());
    aids.CreateSchema();
    TDeMinimisAid aid = TDeMinimisRules::AidFromAsset(card, 5.0);
    aid.EuroRate = 4.3;
    aids.Save(aid, S("anna"));

    auto form = Form();
    // The aid was saved without a certificate, which is the open task counted here. Reminders
    // follow the figures on a line of their own.
    EXPECT_TRUE(form->SummaryText().contains(S("\nPomoc de minimis - do zrobienia: de minimis bez zaświadczenia: 1 "
                                               "(przycisk „Pomoc de minimis”).")))
        << form->SummaryText().toStdString();

    aid.State = dmtConfirmed;
    // The number is quoted in the message after the return, so the user knows which certificate to
    // refer to.
    aid.CertificateNo = S("ZS/7/2025");
    aids.Save(aid, S("anna"));
    form->AssetEditor = [&](TFixedAsset& asset) {
        asset.DisposalDate = QDate(2026, 2, 20);
        // A return, unlike a sale or liquidation, takes back the purchase and with it the aid. The
        // editor changes only the card.
        asset.DisposalKind = dkReturn;
        asset.DisposalReason = S("KOR/1/2026");
        FAssets->Save(asset);
        return true;
    };
    ASSERT_TRUE(form->EditAsset(0));
    EXPECT_EQ(form->StatusText(), S("Zapisano ") + card.Caption()
                                      + S(". Pomoc de minimis z odpisu jednorazowego anulowana - poinformuj urząd "
                                          "skarbowy (zaświadczenie nr ZS/7/2025)."));
    // Read back from the store, since the local aid still holds the confirmed state.
    EXPECT_EQ(aids.GetAids(FCompanyId).first().State, dmtCancelled);
}

TEST_F(FixedAssetsWindow, SuspensionsRecalculateThePlans)
{
    Saved("ST/1", "Maszyna");
    auto form = Form();
    form->SuspensionEditor = [] { return false; };
    EXPECT_FALSE(form->EditSuspensions());
    EXPECT_TRUE(form->StatusText().isEmpty());
    form->SuspensionEditor = [] { return true; };
    EXPECT_TRUE(form->EditSuspensions());
    // The counts are zero because no write-offs were generated for this card; the message still
    // confirms that the plans were recalculated.
    EXPECT_EQ(form->StatusText(), S("Zmieniono okresy zawieszenia działalności - plany amortyzacji przeliczone. "
                                    "Odpisy: nowe 0, przeliczone 0, usunięte 0, bez zmian 0."));
    int opened = 0;
    form->DepreciationEditor = [&] { ++opened; };
    form->VatAdjustmentsViewer = [&] { ++opened; };
    form->OpenDepreciation();
    form->OpenVatAdjustments();
    // A viewer that is not set must be passed over, so the counter stays at the two calls above.
    form->DeMinimisViewer = nullptr;
    form->OpenDeMinimis();
    EXPECT_EQ(opened, 2);
}

// A long register is planned in parts on several threads: every row keeps
// its own card, plan and figures, in the register's order, as the store's
// plan of that one card gives them.
TEST_F(FixedAssetsWindow, ALongRegisterKeepsEveryCardsOwnPlanAndFigures)
{
    constexpr int Cards = 700;
    QList<int> ids;
    // One transaction for the whole register, so the 700 inserts do not commit one by one.
    RunInTransaction(FDb.Connection(), [&] {
        for (int i = 0; i < Cards; ++i) {
            // Years run from 2020 to 2025 and months from 1 to 12, and day 5 exists in every
            // month. Card i = 7 is used from 5 August 2021.
            TFixedAsset a = TFixedAsset::New(FCompanyId, fakTangible, QDate(2020 + i % 6, 1 + i % 12, 5));
            // Padded to four digits, so that the order of the texts is the order of the numbers:
            // ST/0001 to ST/0700.
            a.InventoryNumber = Format("ST/%.4d", i + 1);
            a.Name = Format("Maszyna %d", i + 1);
            a.KstSymbol = S("803");
            // Each card has its own value, from 5 000 for the first to 30 863 for the last, so a
            // plan that landed in another card's row would show.
            a.InitialValue = Money::FromInt(5000 + 37 * i);
            a.Rate = Money::FromInt(i % 3 == 0 ? 10 : 20);
            a.Version = 1;
            ids << FAssets->Insert(a);
        }
    });
    // Improvements on a few cards spread over the register.
    for (int i = 5; i < Cards; i += 97) {
        TFixedAssetChange improvement;
        improvement.AssetId = ids[i];
        improvement.Date = QDate(2026, 1, 10);
        improvement.Kind = fckImprovement;
        improvement.Amount = M("3000");
        improvement.Description = S("Modernizacja");
        FAssets->SaveChange(improvement);
    }
    auto form = Form();
    form->SetFilter(ffAll);
    ASSERT_EQ(form->Items().size(), Cards);
    Money total;
    for (int row = 0; row < Cards; ++row) {
        const TFixedAssetPlanned& item = form->Items()[row];
        // Stops at the first row out of order, because the later checks tie the row number to the
        // card's index.
        ASSERT_EQ(item.Asset.InventoryNumber, Format("ST/%.4d", row + 1));
        EXPECT_EQ(GridGetValue(form->View(), row, 0).toInt(), item.Asset.Id);
        if (row % 97 == 5) {
            ASSERT_EQ(item.Changes.size(), 1) << row;
            EXPECT_EQ(item.Changes.first().AssetId, item.Asset.Id);
        } else {
            EXPECT_TRUE(item.Changes.isEmpty()) << row;
        }
        // The expected plan is worked out for this card alone, apart from the window's way of
        // planning the whole list.
        const TDepreciationPlan plan = FAssets->Plan(item.Asset);
        EXPECT_EQ(item.Plan.Entries, plan.Entries) << row;
        EXPECT_EQ(GridGetValue(form->View(), row, 7).value<Money>(), plan.AccumulatedAt(2026, 3)) << row;
        EXPECT_EQ(Cell(*form, row, 6), item.Asset.MethodText()) << row;
        total += item.Asset.InitialValue;
    }
    // The total is added up from the rows, so the summary is checked against the list itself.
    EXPECT_TRUE(form->SummaryText().startsWith(Format("Pozycji: %d. Wartość początkowa %s,", Cards, MoneyText(total))))
        << form->SummaryText().toStdString();
}

// Pictures of the register of three cards at 100 % and 150 %.
TEST_F(FixedAssetsWindow, Pictures)
{
    Saved("ST/1", "Maszyna");
    Saved("ST/2", "Tokarka");
    Saved("WNiP/1", "Program", fakIntangible);
    for (int scale : {100, 150}) {
        // The scale is set before the window is built and is shared by all windows, hence the
        // return to 100 % after the loop.
        ChangeWindowScale(scale, false);
        auto form = Form();
        ApplyWindowScale(form.get());
        form->show();
        SaveSnapshot(form.get(), Format("fixed_assets_%d", scale));
        form->hide();
    }
    ChangeWindowScale(100, false);
}

} // namespace vendaro::test
