// The fixed asset card over a real database with the register, a small KŚT
// classification and one company: the register and depreciation tabs, the
// information line, changes, disposal fields, the OT and LT protocols, and the
// balance-sheet tabs of a company with balance periods.
#include "assets/FixedAssetTestSupport.h"
#include "assets/KstCatalogTestSupport.h"
#include "assets/balance/FixedAssetBalanceRepository.h"
#include "base/Clock.h"
#include "base/Format.h"
#include "core/schemas/XmlSchemaRepository.h"
#include "masterdata/company/CompanyRepository.h"
#include "support/Raised.h"
#include "support/SchemaTestSupport.h"
#include "support/TestSupport.h"
#include "support/windows/WindowTestSupport.h"
#include "ui/framework/AppEditors.h"
#include "ui/framework/AppScale.h"
#include "ui/framework/AppTheme.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/AppGridTable.h"
#include "windows/assets/FixedAssetForm.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

namespace vendaro::test {

namespace {

// The transition into the program, when set.
class TCardCompanyData final : public IFixedAssetCompanyData {
public:
    void CreateSchema() override {}
    QDate TransitionDate(int) override { return Transition; }
    QString OwnersText(int, const TDepreciationEntries&) override { return {}; }
    QDate Transition;
};

int KindIndex(const TfrmFixedAsset& form, const char* symbol)
{
    // The symbol is matched with the space that follows it, so a shorter symbol cannot hit a
    // longer one that starts with the same digits. When nothing matches the result is -1, which
    // setCurrentIndex takes as no selection.
    for (int i = 0; i < form.KstCombo()->count(); ++i)
        if (form.KstCombo()->itemText(i).startsWith(S(symbol) + u' '))
            return i;
    return -1;
}

// Fixture of the card window: a temporary database with the fixed-asset tables, a small
// classification and one company, with the clock held at 10.03.2026. Machine makes an unsaved
// card, Saved writes it, Form opens a window over it and Stored reads back what the database
// holds, so tests can compare the window with the stored card. FDb is declared first and so
// destroyed last, after the repositories that work on its connection.
class FixedAssetCardWindow : public TWindowTest {
protected:
    void SetUp() override
    {
        TWindowTest::SetUp();
        // Fixed so that dates and plans do not depend on the day the tests are run.
        Clock::SetFixed(QDateTime(QDate(2026, 3, 10), QTime(9, 0)));
        FCompanyData = std::make_shared<TCardCompanyData>();
        FAssets = std::make_unique<TInsertingRepository>(&FDb.Connection(), FCompanyData);
        // The order matters: the tables must exist before anything is saved, the classification
        // must be loaded before a window fills its list from it, and the company must be saved
        // before it is read back with its id.
        FAssets->CreateSchema();
        FSchemas = std::make_unique<TXmlSchemaRepository>(&FDb.Connection());
        FSchemas->AddMissing(KstFixtureFiles());
        FAssets->SetSchemas(FSchemas.get());
        FCompanyId = SaveTestCompany(FDb.Connection(), S("Firma testowa"), S("5261040828"));
        FAssets->Companies().FindById(FCompanyId, FCompany);
        FBalance = std::make_unique<TFixedAssetBalanceRepository>(FAssets.get());
        FUser.Login = S("anna");
    }
    void TearDown() override
    {
        // A null date-time releases the clock, so that the fixed date does not leak into other
        // tests.
        Clock::SetFixed(QDateTime());
        TWindowTest::TearDown();
    }
    // 12 000,00 at 20% used from 10 March 2025: 200,00 a month from April.
    TFixedAsset Machine(const char* number = "ST/1")
    {
        TFixedAsset a = TFixedAsset::New(FCompanyId, fakTangible, QDate(2025, 3, 10));
        a.InventoryNumber = S(number);
        a.Name = S("Maszyna");
        a.KstSymbol = S("803");
        a.Document = S("FV 1/2025");
        a.InitialValue = M("12000");
        a.Rate = M("20");
        return a;
    }
    // Takes the card by value and returns it as Save left it, with its id. Tests that later
    // compare or save the card need this copy and not the one they passed in.
    TFixedAsset Saved(TFixedAsset card)
    {
        FAssets->Save(card);
        return card;
    }
    std::unique_ptr<TfrmFixedAsset> Form(const TFixedAsset& card, bool canEdit = true)
    {
        auto form = std::make_unique<TfrmFixedAsset>(nullptr, FAssets.get(), card, FCompany, FUser, canEdit);
        // Printouts land in FPrinted, where tests count them and read their titles.
        form->SetPrintProc([this](const TPrintDocument& d) { FPrinted << d; });
        return form;
    }
    // The result of FindById is not checked: for an unknown id the caller gets a default card, and
    // the comparisons in the test then fail.
    TFixedAsset Stored(int id)
    {
        TFixedAsset card;
        FAssets->FindById(id, card);
        return card;
    }
    // Gives the company balance periods for 2025 and 2026. A window reads this when it is built,
    // so tests call it before they open the window whose balance tabs they use.
    void EnableBalance() { FBalance->Enable(FCompanyId, QDate(2025, 1, 1), QDate(2026, 12, 31), S("anna")); }

    TTempDatabase FDb;
    std::shared_ptr<TCardCompanyData> FCompanyData;
    std::unique_ptr<TInsertingRepository> FAssets;
    std::unique_ptr<TXmlSchemaRepository> FSchemas;
    std::unique_ptr<TFixedAssetBalanceRepository> FBalance;
    int FCompanyId = 0;
    TCompany FCompany;
    TUser FUser;
    QList<TPrintDocument> FPrinted;
};

} // namespace

TEST_F(FixedAssetCardWindow, NeedsTheRegister)
{
    EXPECT_EQ(Raised<EArgumentNilError>([&] { TfrmFixedAsset(nullptr, nullptr, Machine(), FCompany, FUser, true); }),
              S("Karta środka trwałego wymaga ewidencji środków trwałych."));
}

// A new card has no symbol and no row in the database. Printouts and changes are therefore off,
// and the list of symbols shows no selection although it is filled.
TEST_F(FixedAssetCardWindow, ANewCardItsTitleTabsAndInformation)
{
    auto form = Form(TFixedAsset::New(FCompanyId, fakTangible, QDate(2026, 3, 10)));
    EXPECT_EQ(form->TitleText(), S("Nowy środek trwały"));
    EXPECT_EQ(form->SubtitleText(), S("Firma testowa (NIP ") + FCompany.FormattedNip() + u')');
    QTabWidget* tabs = form->TabsWidget();
    ASSERT_EQ(tabs->count(), 5);
    EXPECT_EQ(tabs->tabText(0), S("Ewidencja"));
    EXPECT_EQ(tabs->tabText(1), S("Amortyzacja"));
    EXPECT_EQ(tabs->tabText(2), S("Zmiany i zbycie"));
    // The two balance tabs are there but hidden, so the tab indexes are the same for companies
    // with and without balance periods.
    EXPECT_FALSE(tabs->isTabVisible(3));
    EXPECT_FALSE(tabs->isTabVisible(4));
    EXPECT_FALSE(form->BalanceEnabled());
    EXPECT_EQ(form->KstCombo()->currentIndex(), -1);
    EXPECT_EQ(form->KstCombo()->count(), 11);
    EXPECT_EQ(form->KstCombo()->maxVisibleItems(), 25);
    EXPECT_FALSE(form->ReceiptButton()->isEnabled());
    EXPECT_FALSE(form->LiquidationButton()->isEnabled());
    EXPECT_FALSE(form->AddChangeButton()->isEnabled());
    // The window is never shown, so isVisible would be false for everything; isVisibleTo tells
    // whether a control would be seen if it were. QTabWidget hides the pages that are not current,
    // which is why the tab has to be switched before its controls are checked.
    form->TabsWidget()->setCurrentIndex(2);
    // No disposal editor was set, so there is nothing for the button to open; the hint sends the
    // user to the list instead.
    EXPECT_FALSE(form->DisposalButton()->isVisibleTo(form.get()));
    EXPECT_TRUE(form->DisposalHint()->isVisibleTo(form.get()));
    form->TabsWidget()->setCurrentIndex(0);
    EXPECT_FALSE(form->IntangibleCombo()->isVisibleTo(form.get()));
    EXPECT_TRUE(form->KstCombo()->isVisibleTo(form.get()));
    EXPECT_EQ(form->DisposalHint()->text(),
              S("Cena sprzedaży albo wartość rynkowa netto i VAT - na liście środków trwałych przycisk „Zbycie / "
                "wycofanie...”."));
    EXPECT_EQ(form->SaveButton()->text(), S("Zapisz"));

    // An intangible asset has its own list of kinds in place of the classification, and with no
    // classification there is no row of the rate table to choose.
    auto intangible = Form(TFixedAsset::New(FCompanyId, fakIntangible, QDate(2026, 3, 10)));
    EXPECT_EQ(intangible->TitleText(), S("Nowy składnik WNiP"));
    EXPECT_TRUE(intangible->IntangibleCombo()->isVisibleTo(intangible.get()));
    EXPECT_FALSE(intangible->KstCombo()->isVisibleTo(intangible.get()));
    EXPECT_FALSE(intangible->RateRowCombo()->isEnabled());
    EXPECT_EQ(intangible->IntangibleCombo()->itemText(2), S("Zakończone prace rozwojowe (najkrócej 12 mies.)"));

    // The information line follows the card as typed: the classification,
    // the rate of the list, the check's finding and the plan.
    auto card = Form(Machine());
    EXPECT_EQ(card->KstCombo()->currentText(), S("803 Rodzaj 803"));
    EXPECT_EQ(card->RateRowCombo()->currentText(), S("20% - poz. 08, KŚT 8: Narzędzia, przyrządy, ruchomości i wyposażenie"));
    const QString info = card->InfoText()->text();
    EXPECT_TRUE(info.contains(S("Stawka z wykazu: 20% - poz. 08, KŚT 8: Narzędzia, przyrządy, ruchomości i wyposażenie."))) << info.toStdString();
    // 12 000,00 at 20% is 2 400,00 a year, so 200,00 a month for 60 months, 04.2025 to 03.2030.
    // Nine of those months fall in 2025, which gives 1 800,00.
    EXPECT_TRUE(info.contains(S("Odpisy od 04.2025 do 03.2030, pierwszy 200,00 zł; razem w 2025 r.: 1 800,00 zł."))) << info.toStdString();
    EXPECT_FALSE(card->InfoIsWarning());
    // Typing a value is enough to work the plan out again, with no save: twice the value gives
    // 400,00 a month and 3 600,00 for 2025.
    card->ValueEdit()->setText(S("24000"));
    EXPECT_TRUE(card->InfoText()->text().contains(S("pierwszy 400,00 zł; razem w 2025 r.: 3 600,00 zł.")));
}

// The company moved to the program on 1 June 2025, so April and May were written off elsewhere.
// The opening 400,00 equals these two months of 200,00, and the plan carries on from June with
// what is left.
TEST_F(FixedAssetCardWindow, TheTaxPlanGridByYearWithPreviousProgramRowsFirst)
{
    FCompanyData->Transition = QDate(2025, 6, 1);
    TFixedAsset card = Machine();
    card.OpeningAccumulated = M("400");
    card.OpeningYearDepreciation = M("400");
    // The card is saved before its earlier write-offs, because they are stored under its id.
    card = Saved(card);
    TDepreciationRecord previous;
    previous.Year = 2025;
    previous.Month = 4;
    previous.Amount = M("200");
    previous.Accumulated = M("200");
    previous.NetValue = M("11800");
    TDepreciationRecord may = previous;
    may.Month = 5;
    may.Accumulated = M("400");
    may.NetValue = M("11600");
    FAssets->SavePreviousDepreciation(card.Id, {previous, may}, S("import"));

    auto form = Form(Stored(card.Id));
    TAppGridTable* table = TAppGridTable::Find(form->PlanView());
    ASSERT_NE(table, nullptr);
    // Filled when its tab is shown, and from then on with every edit.
    EXPECT_EQ(table->RecordCount(), 0);
    form->TabsWidget()->setCurrentIndex(1);
    // Two months from the previous program and 58 planned ones make up the 60 months of the
    // write-off. Records are counted without group rows.
    ASSERT_EQ(table->RecordCount(), 2 + 58);
    EXPECT_EQ(table->Value(0, 6).toString(), S("poprzedni program"));
    EXPECT_EQ(table->Value(1, 1).toDate(), QDate(2025, 5, 1));
    EXPECT_EQ(table->Value(2, 6).toString(), S("plan"));
    EXPECT_EQ(table->Value(2, 1).toDate(), QDate(2025, 6, 1));
    ASSERT_EQ(table->GroupColumns().size(), 1);
    EXPECT_EQ(table->GroupColumns().first()->Caption(), S("Rok"));
    // Columns that must not be added up over months are left out of the sums; the group footer
    // below relies on column 2 being summed.
    EXPECT_TRUE(table->Column(4)->SummaryExcluded());
    EXPECT_TRUE(table->Column(5)->SummaryExcluded());
    EXPECT_FALSE(table->Column(3)->SummaryExcluded());
    EXPECT_TRUE(table->GroupFootersVisible());
    // The first group, 2025, is open and sums its write-offs.
    EXPECT_EQ(table->RowKind(0), grkGroup);
    EXPECT_TRUE(table->IsGroupExpanded(0));
    // Two earlier months and seven planned ones, June to December, at 200,00 each: the total of
    // the year covers both sources.
    EXPECT_EQ(table->GroupFooterValue(0, table->Column(2)).Value, M("1800"));
}

TEST_F(FixedAssetCardWindow, ReadOnlyTheFieldsStillMoveThePreviewButNothingIsWritten)
{
    EnableBalance();
    // The card is saved with a disposal so that the LT protocol has what it needs; otherwise its
    // button would be off for a reason other than the missing right.
    TFixedAsset card = Machine();
    card.DisposalDate = QDate(2026, 2, 20);
    card.DisposalKind = dkLiquidation;
    card.DisposalReason = S("zużycie");
    card = Saved(card);
    auto form = Form(card, false);
    // This editor would always report success, so the false returned by OpenDisposal below shows
    // that the window refuses by itself. Having an editor also makes the button visible, though
    // still disabled.
    form->SetDisposalEditor([](TFixedAsset&, QString&, bool&) { return true; });
    form->TabsWidget()->setCurrentIndex(2);
    EXPECT_FALSE(form->SaveButton()->isEnabled());
    // Disabled buttons are not enough, since the methods behind them can be called directly. That
    // is why the calls to save, add and dispose are tested as well further down.
    for (QWidget* w : std::initializer_list<QWidget*>{form->AddChangeButton(), form->DeleteChangeButton(),
                                                     form->ChangeKindCombo(), form->ChangeDateEdit(),
                                                     form->ChangeAmountEdit(), form->ChangeDescriptionEdit(),
                                                     form->DisposalButton(), form->AddEventButton(),
                                                     form->DeleteEventButton(), form->EventAmountEdit(),
                                                     form->SaveUnitsButton()})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    EXPECT_TRUE(form->DisposalButton()->isVisibleTo(form.get()));
    EXPECT_TRUE(form->ReceiptButton()->isEnabled());
    EXPECT_TRUE(form->LiquidationButton()->isEnabled());

    form->ValueEdit()->setText(S("24000"));
    EXPECT_TRUE(form->InfoText()->text().contains(S("pierwszy 400,00 zł")));
    EXPECT_FALSE(form->SaveAsset());
    EXPECT_EQ(form->StatusText(), S("Brak prawa zmian - karty nie można zapisać."));
    EXPECT_TRUE(form->StatusIsError());
    EXPECT_FALSE(form->AddChange());
    EXPECT_FALSE(form->OpenDisposal());
    EXPECT_FALSE(form->AddBalanceEvent());
    EXPECT_EQ(Stored(card.Id).InitialValue, M("12000"));

    // OT prints the stored card, LT the card as edited.
    form->NameEdit()->setText(S("Tokarka"));
    // The name typed above tells the sources apart: OT still carries Maszyna from the database, LT
    // already says Tokarka. Printing needs no edit right and must leave WasSaved and DataChanged
    // false.
    EXPECT_TRUE(form->PrintReceipt());
    EXPECT_TRUE(form->PrintLiquidation());
    ASSERT_EQ(FPrinted.size(), 2);
    EXPECT_EQ(FPrinted[0].Title, S("OT - przyjęcie środka trwałego"));
    EXPECT_EQ(FPrinted[0].Sections[0].Title, S("ST/1 Maszyna"));
    EXPECT_EQ(FPrinted[1].Sections[0].Title, S("ST/1 Tokarka"));
    EXPECT_FALSE(form->WasSaved());
    EXPECT_FALSE(form->DataChanged());
}

// The two protocols have different conditions. OT documents a card in the register, so the card
// must be saved first; LT is made from the edited card and asks only for the disposal data, so it
// works here on a card that was never saved.
TEST_F(FixedAssetCardWindow, PrintoutsNeedASavedCardAndADisposal)
{
    auto form = Form(Machine());
    EXPECT_FALSE(form->PrintReceipt());
    EXPECT_EQ(form->StatusText(), S("Najpierw zapisz kartę."));
    EXPECT_FALSE(form->PrintLiquidation());
    EXPECT_EQ(form->StatusText(), S("Podaj datę i sposób zbycia lub likwidacji."));
    form->DisposalDateEdit()->SetDate(QDate(2026, 1, 31));
    EXPECT_TRUE(form->LiquidationButton()->isEnabled());
    EXPECT_TRUE(form->PrintLiquidation());
    // One document in total: the refused attempts above sent nothing to the printer.
    EXPECT_TRUE(FPrinted.size() == 1);
}

TEST_F(FixedAssetCardWindow, TheClassificationSetsTheMethodAndTheRate)
{
    auto form = Form(Machine());
    struct TCase {
        const char* Symbol;
        const char* Method;
        const char* Rate;
    };
    // The cases run one after another on the same window and their order counts. A kind that is
    // not depreciated changes the method but leaves the rate as it was: 010 keeps the 20,00 of the
    // machine, while 110 and 122 keep the 30,00 that 487 brought in.
    const TCase cases[] = {
        {"010", "Bez amortyzacji", "20,00"}, {"487", "Liniowa", "30,00"}, {"110", "Bez amortyzacji", "30,00"},
        {"122", "Bez amortyzacji", "30,00"}, {"741", "Liniowa", "20,00"},
    };
    for (const TCase& c : cases) {
        form->KstCombo()->setCurrentIndex(KindIndex(*form, c.Symbol));
        EXPECT_EQ(form->MethodCombo()->currentText(), S(c.Method)) << c.Symbol;
        EXPECT_EQ(form->RateEdit()->text(), S(c.Rate)) << c.Symbol;
    }
    // Non-residential buildings: the whole-symbol row and the selected-assets row.
    form->KstCombo()->setCurrentIndex(KindIndex(*form, "102"));
    // Two rows of the rate table fit this symbol. The window picks the general one, 2,50 at index
    // 1, because the row at index 0 applies only to the assets named in it and needs the user's
    // decision. Choosing that row sets 4,50.
    ASSERT_EQ(form->RateRowCombo()->count(), 2);
    EXPECT_TRUE(form->RateRowCombo()->itemText(0).endsWith(S(" (tylko wymienione środki)")));
    EXPECT_EQ(form->RateEdit()->text(), S("2,50"));
    EXPECT_EQ(form->RateRowCombo()->currentIndex(), 1);
    form->RateRowCombo()->setCurrentIndex(0);
    EXPECT_EQ(form->RateEdit()->text(), S("4,50"));
    EXPECT_EQ(form->EditedAsset().Rate, M("4.5"));
    EXPECT_TRUE(form->InfoText()->text().contains(S("Rodzaj 102")));
}

// The two lists count differently: in the first, index 0 means no season and 1 is January, while
// in the second January is 0. So index 11 is November in the first and index 1 is February in the
// second.
TEST_F(FixedAssetCardWindow, ASeasonAndTheUnknownYearsOfABuildingAreStoredAndShownAgain)
{
    auto form = Form(Machine());
    form->SeasonFromCombo()->setCurrentIndex(11); // November
    EXPECT_TRUE(form->SeasonToCombo()->isEnabled());
    form->SeasonToCombo()->setCurrentIndex(1); // February
    ASSERT_TRUE(form->SaveAsset()) << form->StatusText().toStdString();
    const TFixedAsset saved = Stored(form->Asset().Id);
    // Bit 0 stands for January and bit 11 for December. A season from November to February runs
    // over the end of the year and gives 1024 + 2048 + 1 + 2 = 3075.
    EXPECT_EQ(saved.SeasonMonths, (1 << 10) | (1 << 11) | 1 | 2);
    auto again = Form(saved);
    EXPECT_EQ(again->SeasonFromCombo()->currentText(), S("listopad"));
    EXPECT_EQ(again->SeasonToCombo()->currentText(), S("luty"));

    // January to December is no season at all, so it is stored as 0 and not as a mask with twelve
    // bits set.
    again->SeasonFromCombo()->setCurrentIndex(1);
    again->SeasonToCombo()->setCurrentIndex(11);
    EXPECT_EQ(again->EditedAsset().SeasonMonths, 0);
    again->SeasonFromCombo()->setCurrentIndex(3);
    // With no last month chosen the season runs to the end of the year, here March to December.
    again->SeasonToCombo()->setCurrentIndex(-1);
    EXPECT_EQ(again->EditedAsset().SeasonMonths, SeasonMonthsMask(3, 12));
    again->SeasonFromCombo()->setCurrentIndex(0);
    EXPECT_FALSE(again->SeasonToCombo()->isEnabled());
    // A one-off write-off has no months to spread over, so the season is switched off with it.
    again->MethodCombo()->setCurrentIndex(int(dmOneOffLowValue));
    EXPECT_FALSE(again->SeasonFromCombo()->isEnabled());

    // An individual rate: the years a building was used may stay unknown.
    again->MethodCombo()->setCurrentIndex(int(dmIndividual));
    // Under the individual method the rate follows from the number of months, so it can't be
    // typed. The years of use stay open to the user.
    EXPECT_TRUE(again->YearsUsedEdit()->isEnabled());
    EXPECT_FALSE(again->RateEdit()->isEnabled());
    again->IndividualMonthsEdit()->setText(S("60"));
    again->IndividualBasisCombo()->setCurrentIndex(int(ibUsed));
    again->YearsUsedEdit()->clear();
    ASSERT_TRUE(again->SaveAsset()) << again->StatusText().toStdString();
    // An empty field is kept as -1, meaning unknown, so that it is not confused with a number of
    // years. It must come back as an empty field and not as the text -1.
    EXPECT_EQ(Stored(saved.Id).YearsUsedBefore, -1);
    EXPECT_EQ(Stored(saved.Id).IndividualMonths, 60);
    EXPECT_TRUE(Form(Stored(saved.Id))->YearsUsedEdit()->text().isEmpty());
    again->YearsUsedEdit()->setText(S("7"));
    // A second save from the same window must pass too: the window goes on from the card it has
    // just stored.
    ASSERT_TRUE(again->SaveAsset());
    EXPECT_EQ(Stored(saved.Id).YearsUsedBefore, 7);
    EXPECT_EQ(Form(Stored(saved.Id))->YearsUsedEdit()->text(), S("7"));
}

TEST_F(FixedAssetCardWindow, InputVatAndOpeningValues)
{
    auto form = Form(Machine());
    // With no input VAT there is nothing to deduct, so the percent and the proportion are locked
    // until an amount is given.
    EXPECT_FALSE(form->VatPercentEdit()->isEnabled());
    EXPECT_FALSE(form->VatProportionCheck()->isEnabled());
    form->InputVatEdit()->setText(S("2760"));
    EXPECT_TRUE(form->VatPercentEdit()->isEnabled());
    EXPECT_TRUE(form->VatProportionCheck()->isEnabled());
    form->VatPercentEdit()->setText(S("50"));
    EXPECT_TRUE(form->InfoText()->text().contains(S("Korekta VAT art. 91: okres 1 lat od 2025 r.,")));
    form->InputVatEdit()->setText(S("0"));
    EXPECT_FALSE(form->VatPercentEdit()->isEnabled());
    ASSERT_TRUE(form->SaveAsset());
    // The 50 typed earlier no longer counts once the VAT is back at 0: the card is stored with
    // 100, so no leftover percent can lead to a correction later.
    EXPECT_EQ(Stored(form->Asset().Id).VatDeductionPercent, M("100"));
    form->TabsWidget()->setCurrentIndex(1);
    EXPECT_TRUE(form->RateEdit()->isVisibleTo(form.get()));
    // Opening values describe write-offs made in another program. This company has no transition
    // date, so the fields are hidden.
    EXPECT_FALSE(form->OpeningAccumulatedEdit()->isVisibleTo(form.get()));

    struct TCase {
        QDate Entry;
        bool Enabled;
    };
    FCompanyData->Transition = QDate(2025, 7, 1);
    // The transition day itself is the boundary: a card entered on 30 June 2025 may have earlier
    // write-offs, one entered on 1 July or later may not. The fields stay visible in both cases
    // and are only disabled.
    for (const TCase& c : {TCase{QDate(2025, 6, 30), true}, TCase{QDate(2025, 7, 1), false},
                           TCase{QDate(2025, 8, 1), false}}) {
        TFixedAsset card = Machine();
        card.EntryDate = c.Entry;
        auto opening = Form(card);
        opening->TabsWidget()->setCurrentIndex(1);
        EXPECT_TRUE(opening->OpeningAccumulatedEdit()->isVisibleTo(opening.get()));
        EXPECT_EQ(opening->OpeningAccumulatedEdit()->isEnabled(), c.Enabled) << c.Entry.toString().toStdString();
        EXPECT_EQ(opening->OpeningYearEdit()->isEnabled(), c.Enabled);
    }
}

TEST_F(FixedAssetCardWindow, SavingANewCardWithAWarningAndThenItsChanges)
{
    TFixedAsset card = Machine();
    // Machine is in use from 10 March 2025, so an entry on 5 May falls in a later month. That is
    // allowed, but the window must warn about it.
    card.EntryDate = QDate(2025, 5, 5);
    auto form = Form(card);
    EXPECT_TRUE(form->InfoIsWarning());
    EXPECT_EQ(form->InfoText()->palette().color(form->InfoText()->foregroundRole()), ThemeWarningColor());
    ASSERT_TRUE(form->SaveAsset());
    EXPECT_EQ(form->StatusText(),
              S("Zapisano kartę - możesz dodawać zmiany (ulepszenia, stawka). Uwaga: Wprowadzenie do ewidencji po "
                "miesiącu przyjęcia do używania jest ujawnieniem (art. 22d ust. 2) - odpisy od miesiąca po "
                "wprowadzeniu."));
    // The card was saved, as WasSaved shows; the flag is set here only because the message carries
    // a warning. It must not be read as a failed save.
    EXPECT_TRUE(form->StatusIsError());
    EXPECT_TRUE(form->WasSaved());
    EXPECT_EQ(form->TitleText(), S("ST/1 Maszyna (803)"));
    EXPECT_TRUE(form->ReceiptButton()->isEnabled());
    EXPECT_TRUE(form->AddChangeButton()->isEnabled());

    form->ChangeKindCombo()->setCurrentIndex(int(fckImprovement));
    form->ChangeDateEdit()->SetDate(QDate(2025, 9, 15));
    form->ChangeAmountEdit()->setText(S("1200"));
    form->ChangeDescriptionEdit()->setText(S("nowy silnik"));
    ASSERT_TRUE(form->AddChange()) << form->StatusText().toStdString();
    EXPECT_EQ(form->StatusText(), S("Zapisano zmianę: ") + form->Changes().first().Text());
    EXPECT_EQ(GridRowCount(form->ChangeView()), 1);
    EXPECT_EQ(GridGetValue(form->ChangeView(), 0, 1).toString(), form->Changes().first().Text());
    // The fields keep their contents after a change is added, so the next one can be typed over
    // it. This is why the step below has to alter only the date.
    EXPECT_EQ(form->ChangeAmountEdit()->text(), S("1200"));

    // Earlier than 10 March 2025, when the machine was put to use.
    form->ChangeDateEdit()->SetDate(QDate(2024, 1, 1));
    EXPECT_FALSE(form->AddChange());
    EXPECT_EQ(form->StatusText(), S("Zmiana nie może być wcześniejsza niż przyjęcie do używania."));

    // There is no change at index 5: the call returns false and the list stays as it is.
    EXPECT_FALSE(form->DeleteChange(5));
    ASSERT_TRUE(form->DeleteChange(0));
    EXPECT_EQ(form->StatusText(), S("Usunięto zmianę."));
    EXPECT_TRUE(form->Changes().isEmpty());
    EXPECT_TRUE(form->DataChanged());
    ASSERT_TRUE(form->SaveAsset());
    // The invitation to add changes comes only with the first save; later ones give the shorter
    // text, still followed by the warning.
    EXPECT_TRUE(form->StatusText().startsWith(S("Zapisano kartę. Uwaga: ")));
}

// Once a month is posted its write-off must not move. The test tries three ways of moving it, a
// new initial value, an added improvement and a deleted one, and each has to be refused with the
// same message and without a trace in the database.
TEST_F(FixedAssetCardWindow, ChangesThatWouldAlterAPostedMonthChangeNothing)
{
    TFixedAsset card = Saved(Machine());
    TFixedAssetChange improvement;
    improvement.AssetId = card.Id;
    improvement.Date = QDate(2025, 6, 10);
    improvement.Amount = M("600");
    FAssets->SaveChange(improvement);
    FAssets->GenerateDepreciation(FCompanyId, 2025, 12);
    FAssets->MarkPosted(FCompanyId, 2025, 12, S("anna"));
    // The card is read again after posting, so that the comparison at the end starts from what the
    // database held before the refused attempts.
    card = Stored(card.Id);
    const QString posted = S("Zmiana zmienia odpis za 12.2025, który jest już zaksięgowany");

    auto form = Form(card);
    form->ValueEdit()->setText(S("18000"));
    EXPECT_FALSE(form->SaveAsset());
    EXPECT_TRUE(form->StatusText().startsWith(posted)) << form->StatusText().toStdString();
    EXPECT_TRUE(form->StatusIsError());
    EXPECT_FALSE(form->WasSaved());

    // An improvement of October would raise the posted write-off of December, although October
    // itself is not named in the message.
    form->ChangeDateEdit()->SetDate(QDate(2025, 10, 10));
    form->ChangeAmountEdit()->setText(S("300"));
    EXPECT_FALSE(form->AddChange());
    EXPECT_TRUE(form->StatusText().startsWith(posted)) << form->StatusText().toStdString();
    EXPECT_FALSE(form->DeleteChange(0));
    EXPECT_TRUE(form->StatusText().startsWith(posted)) << form->StatusText().toStdString();
    // The whole card is compared, so a partly written change would show as well. The list in the
    // window has to agree with the database, otherwise the user would see a change that was
    // refused.
    EXPECT_EQ(Stored(card.Id), card);
    EXPECT_EQ(FAssets->GetChanges(card.Id).size(), 1);
    EXPECT_EQ(form->Changes().size(), 1);
    EXPECT_FALSE(form->DataChanged());
}

TEST_F(FixedAssetCardWindow, AReturnToTheSellerTakesTheCorrectingInvoice)
{
    TFixedAsset card = Saved(Machine());
    auto form = Form(card);
    int asked = 0;
    // The window calls this function when the return is chosen and the reason is empty. It
    // supplies the number and date of the correcting invoice, which go into the disposal fields
    // before the user types anything.
    form->SetReturnDocumentFunc([&](const TFixedAsset& asset, QString& number, QDate& date) {
        ++asked;
        EXPECT_EQ(asset.Id, card.Id);
        number = S("KOR/3/2026");
        date = QDate(2026, 2, 14);
        return true;
    });
    form->DisposalKindCombo()->setCurrentIndex(int(dkReturn));
    EXPECT_EQ(form->DisposalReasonEdit()->text(), S("KOR/3/2026"));
    EXPECT_EQ(form->DisposalDateEdit()->Date(), QDate(2026, 2, 14));
    EXPECT_EQ(form->StatusText(), S("Z faktur zakupu: faktura korygująca KOR/3/2026 (otrzymana 14.02.2026)."));
    // Eleven write-offs of 200,00, from April 2025 to February 2026, make 2 200,00; the month of
    // the return is included.
    EXPECT_TRUE(form->InfoText()->text().contains(S("Zwrot do sprzedawcy (data - otrzymanie faktury korygującej): "
                                                   "odpisy w kosztach 2 200,00 zł wycofane w KPiR")));
    // A reason already typed stays; an empty one takes the number but not over a date given.
    form->DisposalKindCombo()->setCurrentIndex(int(dkLiquidation));
    form->DisposalKindCombo()->setCurrentIndex(int(dkReturn));
    EXPECT_EQ(asked, 1);
    form->DisposalReasonEdit()->clear();
    form->DisposalDateEdit()->SetDate(QDate(2026, 1, 20));
    form->DisposalKindCombo()->setCurrentIndex(int(dkLiquidation));
    form->DisposalKindCombo()->setCurrentIndex(int(dkReturn));
    // The two fields are filled independently: the empty reason takes the number from the invoice,
    // while the date given by the user, 20 January, is kept.
    EXPECT_EQ(asked, 2);
    EXPECT_EQ(form->DisposalReasonEdit()->text(), S("KOR/3/2026"));
    EXPECT_EQ(form->DisposalDateEdit()->Date(), QDate(2026, 1, 20));
}

// OpenDisposal saves the card as typed before it calls the editor, so the editor works on a stored
// card and sees the new name Frezarka. Whatever the editor puts into the asset is then shown in
// the fields of the window.
TEST_F(FixedAssetCardWindow, TheDisposalEditorWorksOnTheSavedCard)
{
    auto form = Form(Machine());
    QString seenName;
    form->SetDisposalEditor([&](TFixedAsset& asset, QString& message, bool& isError) {
        seenName = asset.Name;
        asset.DisposalDate = QDate(2026, 2, 1);
        asset.DisposalKind = dkLiquidation;
        asset.DisposalReason = S("zużycie");
        // The editor does the writing itself. The window only takes over the changed asset and
        // shows the message, with the surrounding spaces trimmed.
        FAssets->Save(asset);
        message = S("  Zapisano likwidację. ");
        isError = false;
        return true;
    });
    form->TabsWidget()->setCurrentIndex(2);
    EXPECT_TRUE(form->DisposalButton()->isVisibleTo(form.get()));
    // With an editor set the hint describes what the button opens, instead of sending the user to
    // the list.
    EXPECT_TRUE(form->DisposalHint()->text().startsWith(S("Cena sprzedaży albo wartość rynkowa netto i VAT, faktura")));
    form->NameEdit()->setText(S("Frezarka"));
    ASSERT_TRUE(form->OpenDisposal());
    EXPECT_EQ(seenName, S("Frezarka"));
    EXPECT_EQ(form->StatusText(), S("Zapisano likwidację."));
    EXPECT_EQ(form->DisposalKindCombo()->currentIndex(), int(dkLiquidation));
    EXPECT_EQ(form->DisposalDateEdit()->Date(), QDate(2026, 2, 1));
    EXPECT_TRUE(form->WasSaved());
    EXPECT_TRUE(form->InfoText()->text().contains(S("Wartość niezamortyzowana przy wyksięgowaniu: ")));
}

// The information line is worked out with every edit, so a rate asked for each time would mean a
// query per keystroke. The window keeps the rates by date and asks once for each.
TEST_F(FixedAssetCardWindow, TheDeMinimisLineAsksForEachEuroRateOnce)
{
    TFixedAsset card = Machine();
    card.Method = dmOneOffDeMinimis;
    card.EntryDate = QDate(2025, 3, 10);
    auto form = Form(card);
    int calls = 0;
    form->SetDeMinimis({}, [&](const QDate&) {
        ++calls;
        return 4.25;
    });
    const int first = calls;
    // The number of dates needed for the first display is not fixed here, only that at least one
    // was asked for. The later checks count from this figure.
    EXPECT_GE(first, 1);
    EXPECT_TRUE(form->InfoText()->text().contains(S("De minimis: "))) << form->InfoText()->text().toStdString();
    form->ValueEdit()->setText(S("13000"));
    EXPECT_EQ(calls, first);
    // A date not asked for before costs one call; the repeated question is answered from the
    // cache.
    EXPECT_EQ(form->EuroRateCached(QDate(2024, 1, 2)), 4.25);
    EXPECT_EQ(form->EuroRateCached(QDate(2024, 1, 2)), 4.25);
    EXPECT_EQ(calls, first + 1);
}

// The list cannot show a symbol it does not contain, so nothing is selected. The window must still
// keep the stored 999, or saving the card for another reason would wipe it. Only a choice made by
// the user replaces it.
TEST_F(FixedAssetCardWindow, AStoredSymbolOutsideTheClassificationStaysOnTheCard)
{
    TFixedAsset card = Machine();
    card.KstSymbol = S("999");
    card = Stored(FAssets->Insert(card));
    auto form = Form(card);
    EXPECT_EQ(form->KstCombo()->currentIndex(), -1);
    EXPECT_EQ(form->EditedAsset().KstSymbol, S("999"));
    form->KstCombo()->setCurrentIndex(KindIndex(*form, "487"));
    EXPECT_EQ(form->EditedAsset().KstSymbol, S("487"));
}

// ---- the balance-sheet tabs -------------------------------------------------------------

TEST_F(FixedAssetCardWindow, BalanceTabsOnlyWithBalancePeriods)
{
    auto plain = Form(Machine());
    ASSERT_TRUE(plain->SaveAsset());
    // For a company without balance periods, saving a card must not create a balance plan on the
    // side.
    EXPECT_EQ(StoredValue(FDb.Connection(), S("SELECT COUNT(*) FROM srodek_trwaly_bilansowy")), S("0"));

    EnableBalance();
    // A new window is opened because the tabs are decided when it is built; the one opened before
    // EnableBalance would not show them.
    auto form = Form(Stored(plain->Asset().Id));
    EXPECT_TRUE(form->BalanceEnabled());
    EXPECT_TRUE(form->TabsWidget()->isTabVisible(3));
    EXPECT_EQ(form->TabsWidget()->tabText(3), S("Bilansowo"));
    EXPECT_EQ(form->TabsWidget()->tabText(4), S("Odpisy aktualizujące"));
    EXPECT_EQ(form->BalanceMethodCombo()->currentText(), S("Jak w planie podatkowym"));
    // The default method follows the tax plan, so the fields that would describe a plan of its own
    // are locked.
    for (QWidget* w : std::initializer_list<QWidget*>{form->BalanceLifeEdit(), form->BalanceRateEdit(),
                                                     form->BalanceCoefficientEdit(), form->BalanceInitialEdit(),
                                                     form->BalanceResidualEdit(), form->BalanceStartEdit(),
                                                     form->BalanceOpeningEdit(), form->BalanceOpeningMonthEdit(),
                                                     form->BalanceUnitsTotalEdit(), form->SaveUnitsButton()})
        EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
    // Text put into a locked field does not count: the plan still reports a zero initial value
    // while it follows the tax plan.
    form->BalanceInitialEdit()->setText(S("5000"));
    EXPECT_EQ(form->EditedBalancePlan().InitialValue, Money());

    form->BalanceMethodCombo()->setCurrentIndex(int(bmLinear));
    EXPECT_TRUE(form->BalanceLifeEdit()->isEnabled());
    EXPECT_TRUE(form->BalanceRateEdit()->isEnabled());
    EXPECT_TRUE(form->BalanceInitialEdit()->isEnabled());
    // The length in months and the yearly rate are two ways to say the same thing, so giving one
    // locks the other. Clearing the length must unlock the rate again.
    form->BalanceLifeEdit()->setText(S("120"));
    EXPECT_FALSE(form->BalanceRateEdit()->isEnabled());
    form->BalanceLifeEdit()->clear();
    EXPECT_TRUE(form->BalanceRateEdit()->isEnabled());
    form->BalanceMethodCombo()->setCurrentIndex(int(bmUnits));
    EXPECT_TRUE(form->BalanceUnitsTotalEdit()->isEnabled());
    EXPECT_TRUE(form->SaveUnitsButton()->isEnabled());
    EXPECT_TRUE(form->AddEventButton()->isEnabled());
}

TEST_F(FixedAssetCardWindow, TheBalanceGridIsTheUnionOfBothPlans)
{
    EnableBalance();
    const TFixedAsset card = Saved(Machine());
    auto form = Form(card);
    // Linear over 120 months from May 2025: 100,00 a month, one month after the tax plan.
    form->BalanceMethodCombo()->setCurrentIndex(int(bmLinear));
    form->BalanceLifeEdit()->setText(S("120"));
    form->BalanceStartEdit()->SetDate(QDate(2025, 5, 1));
    TAppGridTable* table = TAppGridTable::Find(form->BalancePlanView());
    ASSERT_NE(table, nullptr);
    // The grid is filled when its tab comes up, and later edits refresh it. Its columns here are 1
    // the month, 2 the balance write-off, 3 the tax one and 4 the difference, balance less tax.
    form->TabsWidget()->setCurrentIndex(3);
    // April 2025 is only in the tax plan, so the balance side is zero and the difference is
    // -200,00. In May both plans run: 100,00 less 200,00 is -100,00.
    EXPECT_EQ(table->Value(0, 1).toDate(), QDate(2025, 4, 1));
    EXPECT_EQ(table->Value(0, 2).value<Money>(), Money());
    EXPECT_EQ(table->Value(0, 3).value<Money>(), M("200"));
    EXPECT_EQ(table->Value(0, 4).value<Money>(), M("-200"));
    EXPECT_EQ(table->Value(1, 2).value<Money>(), M("100"));
    EXPECT_EQ(table->Value(1, 4).value<Money>(), M("-100"));
    // The tax plan covers 04.2025 to 03.2030 and the balance plan 05.2025 to 04.2035. Together
    // they span 121 months, with one row for a month found in both.
    EXPECT_EQ(table->RecordCount(), 121);
    form->BalanceLifeEdit()->setText(S("60"));
    EXPECT_EQ(table->Value(1, 2).value<Money>(), M("200"));
    // Back to 120 months, since the figures below depend on it: eight months of 2025 at 100,00
    // give 800,00, against nine at 200,00 in the tax plan.
    form->BalanceLifeEdit()->setText(S("120"));
    const QString info = form->InfoText()->text();
    EXPECT_TRUE(info.contains(S("Plan bilansowy: "))) << info.toStdString();
    EXPECT_TRUE(info.contains(S("w 2025 r.: 800,00 zł (podatkowo 1 800,00 zł)."))) << info.toStdString();

    ASSERT_TRUE(form->SaveAsset()) << form->StatusText().toStdString();
    // Saving the card also stores its balance plan, so no separate step is needed.
    EXPECT_EQ(FBalance->GetPlan(card.Id).UsefulLifeMonths, 120);
    EXPECT_EQ(FBalance->GetPlan(card.Id).Method, bmLinear);

    // Impairments: added, listed signed, deleted; with no row focused nothing happens.
    form->EventDateEdit()->SetDate(QDate(2025, 12, 31));
    form->EventAmountEdit()->setText(S("1000"));
    form->EventDescriptionEdit()->setText(S("utrata wartości"));
    ASSERT_TRUE(form->AddBalanceEvent()) << form->StatusText().toStdString();
    EXPECT_TRUE(form->StatusText().startsWith(S("Zapisano: ")));
    form->EventKindCombo()->setCurrentIndex(int(bekReversal));
    form->EventDateEdit()->SetDate(QDate(2026, 1, 31));
    form->EventAmountEdit()->setText(S("400"));
    ASSERT_TRUE(form->AddBalanceEvent()) << form->StatusText().toStdString();
    ASSERT_EQ(form->BalanceEvents().size(), 2);
    // The user types 400 for a reversal and the list shows it as -400, so that impairments and
    // reversals add up.
    EXPECT_EQ(GridGetValue(form->EventView(), 1, 3).value<Money>(), M("-400"));
    EXPECT_EQ(GridGetValue(form->EventView(), 1, 2).toString(), S("Rozwiązanie odpisu aktualizującego"));
    // Clearing the selection alone would leave a current row behind, which the delete button could
    // still act on. Both are cleared to get a grid with no focused row.
    form->EventView()->clearSelection();
    form->EventView()->setCurrentIndex(QModelIndex());
    form->DeleteEventButton()->click();
    EXPECT_EQ(form->BalanceEvents().size(), 2);
    EXPECT_FALSE(form->DeleteBalanceEvent(-1));
    // Row 1 is the reversal, so the impairment of 1 000,00 is the event that stays.
    ASSERT_TRUE(form->DeleteBalanceEvent(1));
    EXPECT_EQ(form->StatusText(), S("Usunięto odpis aktualizujący."));
    EXPECT_EQ(FBalance->GetEvents(card.Id).size(), 1);

    form->BalanceMethodCombo()->setCurrentIndex(int(bmUnits));
    EXPECT_FALSE(form->SaveBalanceUnits());
    EXPECT_EQ(form->StatusText(), S("Podaj miesiąc jednostek."));
    // Units belong to a month: any day in it will do, and 15 June is reported as 06.2025. The
    // amount is typed with a decimal comma and read as 12.5.
    form->UnitsMonthEdit()->SetDate(QDate(2025, 6, 15));
    form->UnitsValueEdit()->setText(S("12,5"));
    ASSERT_TRUE(form->SaveBalanceUnits()) << form->StatusText().toStdString();
    EXPECT_EQ(form->StatusText(), S("Zapisano jednostki za 06.2025."));
    ASSERT_EQ(form->BalanceUnits().size(), 1);
    EXPECT_EQ(form->BalanceUnits().first().Units, M("12.5"));
}

// Impairments and units are stored under the id of the card, which a new card does not have yet.
// The window refuses them with a message instead of saving the card behind the user's back.
TEST_F(FixedAssetCardWindow, BalanceWritesNeedASavedCard)
{
    EnableBalance();
    auto form = Form(Machine());
    EXPECT_FALSE(form->AddBalanceEvent());
    EXPECT_EQ(form->StatusText(),
              S("Najpierw zapisz kartę - odpisy aktualizujące należą do zapisanego środka trwałego."));
    EXPECT_FALSE(form->SaveBalanceUnits());
    EXPECT_EQ(form->StatusText(), S("Najpierw zapisz kartę."));
    EXPECT_FALSE(form->AddEventButton()->isEnabled());
    // An invalid plan stops the save before anything is written.
    form->BalanceMethodCombo()->setCurrentIndex(int(bmDegressive));
    form->BalanceRateEdit()->setText(S("0"));
    // The expected text comes from the validator itself, so the test does not depend on its
    // wording. The ASSERT below makes sure that the plan really is invalid; with an empty message
    // the later checks would prove nothing.
    const QString message = ValidateBalancePlan(form->EditedBalancePlan(), form->EditedAsset());
    ASSERT_FALSE(message.isEmpty());
    EXPECT_TRUE(form->InfoText()->text().contains(S("Plan bilansowy: ") + message));
    EXPECT_FALSE(form->SaveAsset());
    EXPECT_EQ(form->StatusText(), S("Plan bilansowy: ") + message);
    // The plan is checked before the card is written, so a bad plan leaves no card without its
    // plan in the database.
    EXPECT_EQ(StoredValue(FDb.Connection(), S("SELECT COUNT(*) FROM srodek_trwaly")), S("0"));
}

// Here the plan looks valid and is refused only while it is being written, because another user
// saved one after this window was opened. Card and plan have to stand or fall together, so the
// card's new name must be undone along with the plan.
TEST_F(FixedAssetCardWindow, APlanRefusedAfterTheCardLeavesTheStoredCardAsItWas)
{
    EnableBalance();
    const TFixedAsset card = Saved(Machine());
    auto form = Form(card);
    // Meanwhile another station gives the card a plan of its own.
    std::unique_ptr<TDbConnection> other = FDb.OpenAnother();
    // The second station has repositories of its own on a separate connection to the same
    // database. They are declared after the connection and so destroyed before it.
    TFixedAssetRepository otherAssets(other.get(), FCompanyData);
    TFixedAssetBalanceRepository otherBalance(&otherAssets);
    TFixedAssetBalancePlan plan = NewBalancePlan(card.Id);
    plan.Method = bmLinear;
    plan.UsefulLifeMonths = 60;
    otherBalance.SavePlan(plan, S("jan"));

    // The name is changed as well, so that a card written despite the refused plan would be
    // noticed.
    form->NameEdit()->setText(S("Frezarka"));
    form->BalanceMethodCombo()->setCurrentIndex(int(bmLinear));
    form->BalanceLifeEdit()->setText(S("120"));
    EXPECT_FALSE(form->SaveAsset());
    EXPECT_EQ(form->StatusText(),
              S("Plan bilansowy: Kartę zmienił w międzyczasie inny użytkownik (plan bilansowy) - otwórz ją ponownie."));
    EXPECT_TRUE(form->StatusIsError());
    const TFixedAsset stored = Stored(card.Id);
    // The unchanged version shows that the card was not left half saved, and the plan of 60 months
    // shows that the other user's work was not overwritten.
    EXPECT_EQ(stored.Version, card.Version);
    EXPECT_EQ(stored.Name, S("Maszyna"));
    EXPECT_EQ(FBalance->GetPlan(card.Id).UsefulLifeMonths, 60);
    EXPECT_FALSE(form->WasSaved());
    EXPECT_FALSE(form->DataChanged());
    // The copy inside the window has to go back too. If it kept the data of the undone save, it
    // would no longer match the stored card.
    EXPECT_EQ(form->Asset(), card);
}

// Pictures of every tab of a card of a company with balance periods, at 100 % and 150 %.
TEST_F(FixedAssetCardWindow, Pictures)
{
    EnableBalance();
    // With a transition date the opening values are visible, and with input VAT the deduction
    // fields are enabled, so the pictures show the controls in their fuller state. The improvement
    // saved below gives the list of changes a row.
    FCompanyData->Transition = QDate(2025, 1, 1);
    TFixedAsset card = Machine();
    card.InputVat = M("2760");
    card = Saved(card);
    TFixedAssetChange improvement;
    improvement.AssetId = card.Id;
    improvement.Date = QDate(2025, 6, 10);
    improvement.Amount = M("600");
    improvement.Description = S("osłona");
    FAssets->SaveChange(improvement);
    for (int scale : {100, 150}) {
        ChangeWindowScale(scale, false);
        // A new window is made for each scale, from the stored card. The linear plan is set only
        // in the window and never saved, so it has to be entered again in each round.
        auto form = Form(Stored(card.Id));
        form->BalanceMethodCombo()->setCurrentIndex(int(bmLinear));
        form->BalanceLifeEdit()->setText(S("120"));
        ApplyWindowScale(form.get());
        form->show();
        for (int tab = 0; tab < 5; ++tab) {
            form->TabsWidget()->setCurrentIndex(tab);
            // Tabs are counted from 0 in the code and from 1 in the names of the pictures.
            SaveSnapshot(form.get(), Format("fixed_asset_card_%d_tab%d", scale, tab + 1));
        }
        form->hide();
    }
    // Puts the common scale back, so that the tests that follow are not laid out at 150%.
    ChangeWindowScale(100, false);
}

} // namespace vendaro::test
