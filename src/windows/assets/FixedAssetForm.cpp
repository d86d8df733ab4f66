/*
 * Builds the card window for one fixed asset or intangible, moves data between the stored card and
 * the controls, and refreshes the window after an edit. The constructor reads the company's
 * reference data, builds the tabs, attaches the handlers and then loads the stored card.
 * EditedAsset goes the other way: it lays the control values over a copy of FAsset, and
 * CurrentPlan and UpdateControls work from that result, so an unsaved edit shows at once. FLoading
 * is raised while code fills the controls, which keeps the change handlers from reacting to
 * half-loaded data. Many combos store an enum value as their list position, so the building,
 * loading and reading methods depend on the same list order.
 */
#include "windows/assets/FixedAssetForm.h"

#include "assets/FixedAssetRepository.h"
#include "assets/balance/FixedAssetBalanceRepository.h"
#include "base/Exceptions.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "purchases/invoices/ProjectCostLinks.h"
#include "ui/framework/AppTheme.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/print/PrintReport.h"
#include "windows/owners/TaxLossForm.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QComboBox>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>

namespace vendaro {

namespace {

// Month m stands at index m - 1, so January is 0 and December is 11. The season combos are loaded
// and read with this offset.
QStringList MonthNames()
{
    QStringList names;
    for (int m = 1; m <= 12; ++m)
        names << PolishMonthName(m);
    return names;
}

// The stretch at the end takes up the spare width, so the fields stay together on the left instead
// of spreading across the row.
void EndRow(TAppGroup* row) { row->BoxLayout()->addStretch(1); }

// Qt reports -1 for a combo with nothing selected. Reading that as 0 keeps the casts to enum types
// from getting a negative value. Where -1 has a meaning of its own, as in FKst, FRateRow and
// FSeasonTo, the code asks currentIndex directly.
int ComboIndex(const QComboBox* combo) { return combo->currentIndex() < 0 ? 0 : combo->currentIndex(); }

} // namespace

TfrmFixedAsset::TfrmFixedAsset(QWidget* owner, TFixedAssetRepository* repository, const TFixedAsset& asset,
                               const TCompany& company, const TUser& user, bool canEdit)
    : TAppCodeForm(owner, QStringLiteral("Środek trwały")), FRepository(repository), FCompany(company), FUser(user),
      FCanEdit(canEdit), FAsset(asset)
{
    // This has to come before the first use of FRepository, which the rest of the constructor
    // calls without checking again.
    if (!repository)
        throw EArgumentNilError(QStringLiteral("Karta środka trwałego wymaga ewidencji środków trwałych."));
    setObjectName(QStringLiteral("frmFixedAsset"));
    ShowTitle();
    // The default shows the document with this window as its owner. SetPrintProc can replace it
    // before anything is printed.
    FPrintProc = [this](const TPrintDocument& document) { TPrintReport::ShowDocument(document, this); };
    resize(980, height());

    // Both calls stand in the try block, so a failure in Kinds also sets the pointer back to null.
    // KstChanged and LoadRateRows test FCatalog for null, and with an empty FKinds the symbol
    // combo stays empty while the stored symbol is kept by SelectedKstSymbol.
    try {
        FCatalog = &FRepository->Catalog();
        FKinds = FCatalog->Kinds();
    } catch (const EKstError&) {
        FCatalog = nullptr; // the program carries no classification yet
    }
    FVehicles = FRepository->GetVehicles(FCompany.Id);
    FTransition = FRepository->TransitionDate(FCompany.Id);
    FSuspensions = FRepository->GetSuspensions(FCompany.Id);
    // The card's own project id goes along with the request. A project missing from FProjects
    // would show as the entry without a project, and EditedAsset would then write 0 over the
    // stored id.
    if (ProjectLinksAvailable())
        FProjects = ProjectChoices(FCompany.Id, {FAsset.ProjectId});

    // The balance repository is created for a company without balance-sheet depreciation too,
    // because it is the one that answers HasBalance. The fresh plan stands for a new card, and for
    // a saved card when balance-sheet depreciation is off.
    FBalance = std::make_unique<TFixedAssetBalanceRepository>(FRepository);
    FBalanceEnabled = FBalance->HasBalance(FCompany.Id);
    FBalancePlan = NewBalancePlan(FAsset.Id);

    // The tabs are built before any handler is connected, and TabChanged in particular is attached
    // only once the tabs exist. QTabWidget signals a current tab as soon as the first one is
    // added, which would otherwise run the handler in a half-built window.
    FLoading = true;
    FTabs = AddGroup("grpTabs", Body(), QString(), ldTabbed);
    BuildRegisterTab(AddGroup("tabRegister", FTabs, QStringLiteral("Ewidencja")));
    FDepreciationTab = AddGroup("tabDepreciation", FTabs, QStringLiteral("Amortyzacja"));
    BuildDepreciationTab(FDepreciationTab);
    BuildChangesTab(AddGroup("tabChanges", FTabs, QStringLiteral("Zmiany i zbycie")));
    BuildBalanceTabs(FTabs);
    FInfo = AddLabel("lblInfo", Body(), QString(), true);
    FInfo->setWordWrap(true);
    FLoading = false;
    AttachHandlers();
    AttachBalanceHandlers();
    // The footer buttons must exist before UpdateControls runs further down, since it enables or
    // disables the receipt and liquidation buttons through their pointers.
    FSaveButton = AddFooterButton("btnSave", QStringLiteral("Zapisz"), aiSave, [this] { SaveAsset(); });
    FReceiptButton = AddFooterButton("btnReceipt", QStringLiteral("Druk OT"), aiPrint, [this] { PrintReceipt(); });
    FLiquidationButton =
        AddFooterButton("btnLiquidation", QStringLiteral("Druk LT"), aiPrint, [this] { PrintLiquidation(); });
    AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrClose);
    SetControlEnabled(FSaveButton, FCanEdit);

    // The handlers are already connected here, so LoadAssetControls raises FLoading itself while
    // it fills the controls.
    LoadAssetControls();
    // A card with id 0 is not stored yet and has no changes, earlier depreciation or balance
    // records to read. Those lists then stay as they were constructed.
    if (FAsset.Id != 0) {
        FChanges = FRepository->GetChanges(FAsset.Id);
        FPrevious = FRepository->GetAssetPreviousDepreciation(FAsset.Id);
        if (FBalanceEnabled) {
            FBalancePlan = FBalance->GetPlan(FAsset.Id);
            FBalanceEvents = FBalance->GetEvents(FAsset.Id);
            FBalanceUnits = FBalance->GetUnits(FAsset.Id);
        }
    }
    // The lists and the balance plan go into their controls before the two updates, because the
    // plan and the line under the tabs are worked out from this data.
    LoadChanges();
    LoadBalancePlan();
    LoadBalanceEvents();
    UpdateControls();
    UpdateInfo();
}

// Defined here, where TFixedAssetBalanceRepository is a complete type. The header only declares
// that class, and the unique_ptr that holds it could not be destroyed from there.
TfrmFixedAsset::~TfrmFixedAsset() = default;

// The title comes from the stored card in FAsset, not from the text being typed, so an edited name
// does not change the caption by itself. An id of 0 gives the wording for a new card, which
// differs for intangibles and tangible assets.
void TfrmFixedAsset::ShowTitle()
{
    const QString title = FAsset.Id != 0 ? FAsset.Caption()
                                         : QStringLiteral("Nowy ") + (FAsset.Kind == fakIntangible
                                                                          ? QStringLiteral("składnik WNiP")
                                                                          : QStringLiteral("środek trwały"));
    SetTitle(title, Format("%s (NIP %s)", FCompany.ShortName, FCompany.FormattedNip()));
    setWindowTitle(title);
}

QTabWidget* TfrmFixedAsset::TabsWidget() const { return FTabs->Tabs(); }

void TfrmFixedAsset::BuildRegisterTab(TAppGroup* tab)
{
    TAppGroup* row = AddPanel("pnlNumber", tab, ldHorizontal);
    FNumber = AddText("edNumber", row, QStringLiteral("Numer inwentarzowy:"), 30, 140);
    FName = AddText("edName", row, QStringLiteral("Określenie:"), 200, 420);
    EndRow(row);

    row = AddPanel("pnlKst", tab, ldHorizontal);
    // The entries follow FKinds one to one, so the combo's index is used directly as an index into
    // FKinds by LoadAssetControls and SelectedKstSymbol. Sorting or filtering one without the
    // other would store the wrong symbol.
    QStringList kinds;
    for (const TKstItem& item : FKinds)
        kinds << item.Text();
    FKst = AddCombo("cbKst", row, QStringLiteral("Symbol KŚT (rodzaj):"), kinds, 620);
    FKst->setMaxVisibleItems(25);
    EndRow(row);

    row = AddPanel("pnlIntangible", tab, ldHorizontal);
    QStringList intangibles;
    // The position in this list is cast straight to TIntangibleKind when the card is read, so the
    // order here must match the enumerators. The same holds for the source list below.
    for (TIntangibleKind kind : {ikSoftware, ikFilmLicense, ikDevelopment, ikOther})
        intangibles << Format("%s (najkrócej %d mies.)", IntangibleKindCaption(kind), IntangibleKindMinMonths(kind));
    FIntangible = AddCombo("cbIntangible", row, QStringLiteral("Rodzaj WNiP:"), intangibles, 460);
    EndRow(row);

    row = AddPanel("pnlDates", tab, ldHorizontal);
    FAcquisition = AddDate("edAcquisition", row, QStringLiteral("Data nabycia:"));
    FUse = AddDate("edUse", row, QStringLiteral("Przyjęcie do używania:"));
    FEntry = AddDate("edEntry", row, QStringLiteral("Wprowadzenie do ewidencji:"));
    EndRow(row);

    row = AddPanel("pnlDocument", tab, ldHorizontal);
    FDocument = AddText("edDocument", row, QStringLiteral("Dokument nabycia:"), 100, 200);
    QStringList sources;
    for (TAssetSource source : {asPurchase, asProduction, asDonation, asContribution, asDisclosure, asOther})
        sources << AssetSourceCaption(source);
    FSource = AddCombo("cbSource", row, QStringLiteral("Źródło:"), sources, 260);
    EndRow(row);

    row = AddPanel("pnlValue", tab, ldHorizontal);
    FValue = AddNumber("edValue", row, QStringLiteral("Wartość początkowa (zł):"), 2, 140);
    FBusinessUse = AddNumber("edBusinessUse", row, QStringLiteral("Część w działalności (%):"), 2, 90);
    FInputVat = AddNumber("edInputVat", row, QStringLiteral("VAT naliczony (zł):"), 2, 110);
    FVatPercent = AddNumber("edVatPercent", row, QStringLiteral("Odliczono (%):"), 2, 70);
    EndRow(row);

    FVatProportion = AddCheck("chkVatProportion", tab,
                              QStringLiteral("Odliczenie według proporcji (art. 90) - odliczono proporcję wstępną, "
                                             "korekta roczna według ostatecznej"));

    row = AddPanel("pnlVehicle", tab, ldHorizontal);
    // The first entry means no link, so vehicle i of FVehicles stands at index i + 1. Loading adds
    // that one and EditedAsset takes it off again. The project combo is built in the same way.
    QStringList vehicles{QStringLiteral("(bez powiązania)")};
    for (const TVehicle& vehicle : FVehicles)
        vehicles << vehicle.Caption();
    FVehicle = AddCombo("cbVehicle", row, QStringLiteral("Pojazd (samochód osobowy - limit wartości):"), vehicles, 420);
    EndRow(row);

    row = AddPanel("pnlProject", tab, ldHorizontal);
    QStringList projects{QStringLiteral("(bez projektu)")};
    for (const TProjectChoice& project : FProjects)
        projects << project.Caption();
    FProject = AddCombo("cbProject", row, QStringLiteral("Projekt (odpisy amortyzacyjne kosztem projektu):"), projects,
                        420);
    EndRow(row);
    // The row is hidden together with its field when project links are not available. EditedAsset
    // leaves the stored project id alone in that case, so saving does not clear a link the user
    // cannot see.
    SetControlVisible(FProject, ProjectLinksAvailable());
    row->setVisible(ProjectLinksAvailable());

    FNotes = AddText("edNotes", tab, QStringLiteral("Uwagi:"), 500);
}

void TfrmFixedAsset::BuildDepreciationTab(TAppGroup* tab)
{
    TAppGroup* row = AddPanel("pnlMethod", tab, ldHorizontal);
    QStringList methods;
    // SelectedMethod casts the list position to TDepreciationMethod, and KstChanged selects
    // dmLinear and dmNone by their numeric value. A new method must therefore take the same place
    // here as in the enum.
    for (TDepreciationMethod method : {dmLinear, dmDegressive, dmIndividual, dmOneOffLowValue, dmOneOffDeMinimis,
                                       dmOneOffNew, dmNone})
        methods << DepreciationMethodCaption(method);
    FMethod = AddCombo("cbMethod", row, QStringLiteral("Metoda:"), methods, 330);
    QStringList frequencies;
    for (TDepreciationFrequency frequency : {dfMonthly, dfQuarterly, dfYearly})
        frequencies << DepreciationFrequencyCaption(frequency);
    FFrequency = AddCombo("cbFrequency", row, QStringLiteral("Odpisy:"), frequencies, 150);
    // The extra first entry makes the index equal to the month number here: 0 is the whole year
    // and 4 is April. The end combo has no such entry, so April is index 3 there.
    FSeasonFrom = AddCombo("cbSeasonFrom", row, QStringLiteral("Sezon od:"),
                           QStringList{QStringLiteral("(cały rok)")} + MonthNames(), 110);
    FSeasonTo = AddCombo("cbSeasonTo", row, QStringLiteral("do:"), MonthNames(), 110);
    EndRow(row);

    row = AddPanel("pnlRateRow", tab, ldHorizontal);
    FRateRow = AddCombo("cbRateRow", row, QStringLiteral("Pozycja wykazu stawek:"), {}, 740);
    EndRow(row);

    row = AddPanel("pnlRate", tab, ldHorizontal);
    FRate = AddNumber("edRate", row, QStringLiteral("Stawka roczna (%):"), 2, 90);
    FCoefficient = AddNumber("edCoefficient", row, QStringLiteral("Współczynnik:"), 2, 80);
    FOneOff = AddNumber("edOneOff", row, QStringLiteral("Odpis jednorazowy (zł; puste - cała wartość):"), 2, 120);
    EndRow(row);

    row = AddPanel("pnlIndividual", tab, ldHorizontal);
    FIndividualMonths = AddNumber("edIndividualMonths", row, QStringLiteral("Okres indywidualny (mies.):"), 0, 80);
    // The added first entry takes index 0, the value for no basis, so the three bases must have
    // the enum values 1 to 3 in this order. The disposal kinds on the changes tab are shifted in
    // the same way by their entry for an asset in use.
    QStringList bases{QStringLiteral("(brak)")};
    for (TIndividualBasis basis : {ibUsed, ibImproved, ibForeignInvestment})
        bases << IndividualBasisCaption(basis);
    FIndividualBasis = AddCombo("cbIndividualBasis", row, QStringLiteral("Podstawa:"), bases, 230);
    EndRow(row);
    // The building's two fields on a row of their own, so that the row fits at 150 %.
    row = AddPanel("pnlBuilding", tab, ldHorizontal);
    FShortBuilding = AddCheck("chkShortBuilding", row, QStringLiteral("kiosk / domek / budynek zastępczy (3 lata)"));
    // Left empty it says "not given", which a number editor could not keep.
    FYearsUsed = AddText("edYearsUsed", row, QStringLiteral("Lata używania budynku:"), 3, 60);
    // The validator takes the edit as its parent, so Qt deletes it together with the field. It
    // limits input to digits from 0 to 999, while an empty field stays possible and is read as -1.
    FYearsUsed->setValidator(new QIntValidator(0, 999, FYearsUsed));
    FYearsUsed->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    EndRow(row);

    FOpeningRow = AddPanel("pnlOpening", tab, ldHorizontal);
    FOpeningAccumulated = AddNumber("edOpeningAccumulated", FOpeningRow,
                                    QStringLiteral("Przejście z innego programu - umorzenie przed przejściem:"), 2, 120);
    FOpeningYear = AddNumber("edOpeningYear", FOpeningRow, QStringLiteral("w tym odpisy roku przejścia:"), 2, 120);
    EndRow(FOpeningRow);
    // The row is built in any case and only hidden without a transition date, because loading,
    // reading and UpdateControls use its two fields unconditionally.
    FOpeningRow->setVisible(FTransition.isValid());

    BuildPlanGrid(tab);
}

void TfrmFixedAsset::BuildChangesTab(TAppGroup* tab)
{
    FChangeView = AddGrid("grdChanges", tab, 120);
    GridPrepareView(FChangeView);
    GridAddColumn(FChangeView, QStringLiteral("Id"), gvtInteger, 0, true);
    GridAddColumn(FChangeView, QStringLiteral("Zmiana"), gvtString, 0, false);

    TAppGroup* row = AddPanel("pnlChange", tab, ldHorizontal);
    QStringList kinds;
    for (TFixedAssetChangeKind kind : {fckImprovement, fckValueCorrection, fckRateChange, fckVatUseChange})
        kinds << FixedAssetChangeKindCaption(kind);
    FChangeKind = AddCombo("cbChangeKind", row, QStringLiteral("Rodzaj:"), kinds, 200);
    FChangeDate = AddDate("edChangeDate", row, QStringLiteral("Data:"));
    FChangeAmount = AddNumber("edChangeAmount", row, QStringLiteral("Kwota:"), 2, 110);
    FChangeRate = AddNumber("edChangeRate", row, QStringLiteral("Stawka / odliczenie VAT (%):"), 2, 70);
    EndRow(row);

    row = AddPanel("pnlChangeText", tab, ldHorizontal);
    FChangeDescription = AddText("edChangeDescription", row, QStringLiteral("Opis:"), 500, 420);
    FAddChange = AddButton("btnAddChange", row, QStringLiteral("Dodaj zmianę"), aiAdd, [this] { AddChange(); });
    // The focused row is looked up at the moment of the click, so the index belongs to the row
    // selected then, not to the one selected when the button was made.
    FDeleteChange = AddButton("btnDeleteChange", row, QStringLiteral("Usuń zaznaczoną"), aiDelete,
                              [this] { DeleteChange(GridFocusedRow(FChangeView)); });
    EndRow(row);

    TAppGroup* disposal = AddGroup("grpDisposal", tab, QStringLiteral("Zbycie / likwidacja (odpisy do końca miesiąca)"));
    row = AddPanel("pnlDisposal", disposal, ldHorizontal);
    FDisposalDate = AddDate("edDisposalDate", row, QStringLiteral("Data:"));
    QStringList disposals{QStringLiteral("(w używaniu)")};
    for (TDisposalKind kind : {dkSale, dkLiquidation, dkShortage, dkDonation, dkWithdrawal, dkOther, dkReturn})
        disposals << DisposalKindCaption(kind);
    FDisposalKind = AddCombo("cbDisposalKind", row, QStringLiteral("Sposób:"), disposals, 240);
    FDisposalReason = AddText("edDisposalReason", row, QStringLiteral("Przyczyna / dokument:"), 500, 220);
    FSaleExempt = AddCheck("chkSaleExempt", row, QStringLiteral("sprzedaż zwolniona z VAT"));
    EndRow(row);
    row = AddPanel("pnlDisposalEditor", disposal, ldHorizontal);
    FDisposalButton = AddButton("btnDisposal", row, QStringLiteral("Zbycie / wycofanie..."), aiEdit, [this] { OpenDisposal(); });
    FDisposalHint = AddLabel("lblDisposalHint", row, QString(), true);
    FDisposalHint->setWordWrap(true);
    row->BoxLayout()->setStretchFactor(FDisposalHint, 1);
}

// Connects the controls that influence the plan or the state of other controls. Most share one
// handler that recomputes everything, while the symbol, the rate row and the tabs need steps of
// their own. The project combo is not connected, so choosing a project refreshes nothing; its
// value is read when the card is collected.
void TfrmFixedAsset::AttachHandlers()
{
    // The lambda is connected with this window as its context object, which is what makes sender()
    // return the control that fired.
    const auto changed = [this] { ControlChanged(sender()); };
    for (QLineEdit* edit : {FNumber, FName, FDocument, FNotes, FYearsUsed, FDisposalReason})
        connect(edit, &QLineEdit::textChanged, this, changed);
    for (TAppNumberEdit* edit : {FValue, FBusinessUse, FInputVat, FVatPercent, FRate, FCoefficient, FOneOff,
                                 FIndividualMonths, FOpeningAccumulated, FOpeningYear})
        connect(edit, &QLineEdit::textChanged, this, changed);
    for (TAppDateEdit* edit : {FAcquisition, FUse, FEntry, FDisposalDate, FChangeDate})
        connect(edit, &QDateEdit::dateChanged, this, changed);
    for (QComboBox* combo : {FIntangible, FSource, FVehicle, FMethod, FFrequency, FSeasonFrom, FSeasonTo,
                             FIndividualBasis, FDisposalKind})
        connect(combo, &QComboBox::currentIndexChanged, this, changed);
    for (QCheckBox* check : {FShortBuilding, FSaleExempt, FVatProportion})
        connect(check, &QCheckBox::toggled, this, changed);
    connect(FKst, &QComboBox::currentIndexChanged, this, [this] { KstChanged(); });
    connect(FTabs->Tabs(), &QTabWidget::currentChanged, this, [this] { TabChanged(); });
    connect(FRateRow, &QComboBox::currentIndexChanged, this, [this] { RateRowChanged(); });
}

// The visibility of the disposal button and the text beside it depend on whether an editor is set,
// so the controls are refreshed at once. An empty function hides the button again.
void TfrmFixedAsset::SetDisposalEditor(TFixedAssetCardDisposalFunc editor)
{
    FDisposalEditor = std::move(editor);
    UpdateControls();
}

// The cached rates came from the previous rate function, so they are dropped before UpdateInfo can
// ask for a rate again. Without this the line under the tabs could mix the answers of two sources.
void TfrmFixedAsset::SetDeMinimis(const TDeMinimisAids& aids, TEuroRateFunc euroRate)
{
    FDeMinimisEnabled = true;
    FDeMinimisAids = aids;
    FEuroRate = std::move(euroRate);
    FEuroCacheDays.clear();
    FEuroCacheRates.clear();
    UpdateInfo();
}

// The two lists run in parallel: the day at position i has its rate at position i. Whatever is
// answered is kept, a 0.0 included, so the same day is not asked for again until SetDeMinimis
// clears the lists. Without a rate function the answer is 0.0.
double TfrmFixedAsset::EuroRateCached(const QDate& day)
{
    const qsizetype at = FEuroCacheDays.indexOf(day);
    if (at >= 0)
        return FEuroCacheRates.at(at);
    const double rate = FEuroRate ? FEuroRate(day) : 0.0;
    FEuroCacheDays.append(day);
    FEuroCacheRates.append(rate);
    return rate;
}

// ---- the card and the controls --------------------------------------------------------------

void TfrmFixedAsset::LoadAssetControls()
{
    // The earlier state is remembered and put back, so the method can also run inside another
    // loading phase without ending it too soon.
    const bool loading = FLoading;
    FLoading = true;
    const TFixedAsset& a = FAsset;
    FNumber->setText(a.InventoryNumber);
    FName->setText(a.Name);
    // A symbol the classification does not offer leaves the index at -1 and the combo blank.
    // SelectedKstSymbol recognises this case and hands back the stored symbol.
    int kind = -1;
    for (int i = 0; i < int(FKinds.size()); ++i)
        if (FKinds[i].Symbol == a.KstSymbol.trimmed())
            kind = i;
    FKst->setCurrentIndex(kind);
    FIntangible->setCurrentIndex(int(a.IntangibleKind));
    FAcquisition->SetDate(a.AcquisitionDate);
    FUse->SetDate(a.UseDate);
    FEntry->SetDate(a.EntryDate);
    FDocument->setText(a.Document);
    FSource->setCurrentIndex(int(a.Source));
    FValue->SetValue(a.InitialValue);
    // A zero share is shown as 100 %, and a zero coefficient further down as 1. EditedAsset reads
    // what the fields show, so saving such a card stores 100 and 1 in place of the zeros.
    FBusinessUse->SetValue(a.BusinessUsePercent.IsZero() ? Money::FromInt(100) : a.BusinessUsePercent);
    FInputVat->SetValue(a.InputVat);
    // Without input VAT the stored percentage is ignored and the field shows 100. UpdateControls
    // locks the field in that state.
    FVatPercent->SetValue(a.InputVat.Sign() > 0 ? a.VatDeductionPercent : Money::FromInt(100));
    FVatProportion->setChecked(a.VatProportion);
    FNotes->setText(a.Notes);
    FMethod->setCurrentIndex(int(a.Method));
    FFrequency->setCurrentIndex(int(a.Frequency));
    FRate->SetValue(a.Rate);
    FCoefficient->SetValue(a.Coefficient.IsZero() ? Money::FromInt(1) : a.Coefficient);
    FOneOff->SetValue(a.OneOffAmount);
    FIndividualMonths->SetValue(Money::FromInt(a.IndividualMonths));
    FIndividualBasis->setCurrentIndex(int(a.IndividualBasis));
    FShortBuilding->setChecked(a.ShortBuilding);
    FYearsUsed->setText(a.YearsUsedBefore < 0 ? QString() : QString::number(a.YearsUsedBefore));
    FOpeningAccumulated->SetValue(a.OpeningAccumulated);
    FOpeningYear->SetValue(a.OpeningYearDepreciation);
    // Starts from the whole-year state with no end month, and a seasonal card then overwrites
    // both. The two combos can describe one unbroken run of months, which may cross the new year.
    FSeasonFrom->setCurrentIndex(0);
    FSeasonTo->setCurrentIndex(-1);
    if (a.IsSeasonal()) {
        for (int m = 1; m <= 12; ++m) {
            // The season starts at the month that is in season while the month before it is not.
            // (m + 10) % 12 + 1 gives that previous month: 4 for May and 12 for January.
            if (a.InSeason(m) && !a.InSeason((m + 10) % 12 + 1)) {
                FSeasonFrom->setCurrentIndex(m);
                // Gives the index of the last month, counted from 0. A season from November to
                // February has m = 11 and 4 months, so (11 + 4 - 2) % 12 = 1, which is February.
                FSeasonTo->setCurrentIndex((m + a.SeasonMonthCount() - 2) % 12);
                break;
            }
        }
    }
    FVehicle->setCurrentIndex(VehicleIndexOf(FVehicles, a.VehicleId) + 1);
    const int project = a.ProjectId >= 1 ? ProjectChoiceIndexOf(FProjects, a.ProjectId) : -1;
    FProject->setCurrentIndex(project < 0 ? 0 : project + 1);
    FDisposalDate->SetDate(a.DisposalDate);
    FDisposalKind->setCurrentIndex(int(a.DisposalKind));
    FDisposalReason->setText(a.DisposalReason);
    FSaleExempt->setChecked(a.DisposalVatExempt);
    FLoading = loading;
    // Runs last because it reads the symbol and the rate from the controls to mark the matching
    // row. It raises FLoading for its own changes.
    LoadRateRows();
}

// Three cases are told apart. A valid selection gives its symbol. No selection while the stored
// symbol is in the list means the choice was cleared, so the answer is empty. No selection while
// the list lacks the stored symbol returns that symbol unchanged.
QString TfrmFixedAsset::SelectedKstSymbol() const
{
    const int index = FKst->currentIndex();
    if (index >= 0 && index < int(FKinds.size()))
        return FKinds[index].Symbol;
    // A stored symbol that the classification (or its absence) does not
    // offer stays on the card instead of being lost with the next save.
    for (const TKstItem& item : FKinds)
        if (item.Symbol == FAsset.KstSymbol.trimmed())
            return QString();
    return FAsset.KstSymbol;
}

TDepreciationMethod TfrmFixedAsset::SelectedMethod() const { return TDepreciationMethod(ComboIndex(FMethod)); }

TFixedAsset TfrmFixedAsset::EditedAsset() const
{
    // Starting from the stored card keeps the fields that have no control here, such as the id,
    // the asset kind and the disposal VAT rate. Starting from an empty card would lose them with
    // the next save.
    TFixedAsset a = FAsset;
    a.CompanyId = FCompany.Id;
    a.InventoryNumber = FNumber->text();
    a.Name = FName->text();
    a.KstSymbol = SelectedKstSymbol();
    a.IntangibleKind = TIntangibleKind(ComboIndex(FIntangible));
    a.AcquisitionDate = FAcquisition->Date();
    a.UseDate = FUse->Date();
    a.EntryDate = FEntry->Date();
    a.Document = FDocument->text();
    a.Source = TAssetSource(ComboIndex(FSource));
    a.InitialValue = NumberEditValue(FValue);
    a.BusinessUsePercent = NumberEditValue(FBusinessUse);
    a.InputVat = NumberEditValue(FInputVat);
    // An empty field counts as full deduction, whereas a typed 0 is kept as 0.
    a.VatDeductionPercent =
        FVatPercent->text().trimmed().isEmpty() ? Money::FromInt(100) : NumberEditValue(FVatPercent);
    a.VatProportion = FVatProportion->isChecked();
    a.Notes = FNotes->text();
    a.Method = SelectedMethod();
    a.Frequency = TDepreciationFrequency(ComboIndex(FFrequency));
    a.Rate = NumberEditValue(FRate);
    a.Coefficient = NumberEditValue(FCoefficient);
    a.OneOffAmount = NumberEditValue(FOneOff);
    // Money holds scaled integers, so dividing the raw value by the scale gives whole months and
    // drops any fraction.
    a.IndividualMonths = int(NumberEditValue(FIndividualMonths).Raw() / Money::Scale);
    a.IndividualBasis = TIndividualBasis(ComboIndex(FIndividualBasis));
    a.ShortBuilding = FShortBuilding->isChecked();
    a.YearsUsedBefore = FYearsUsed->text().trimmed().isEmpty() ? -1 : FYearsUsed->text().trimmed().toInt();
    a.OpeningAccumulated = NumberEditValue(FOpeningAccumulated);
    a.OpeningYearDepreciation = NumberEditValue(FOpeningYear);
    const int from = ComboIndex(FSeasonFrom);
    // No end month means December. Choosing April as the start and leaving the end blank therefore
    // gives April to December, while a start at index 0 gives mask 0, the whole year, whatever the
    // end combo shows.
    const int to = FSeasonTo->currentIndex() < 0 ? 12 : FSeasonTo->currentIndex() + 1;
    a.SeasonMonths = from == 0 ? 0 : SeasonMonthsMask(from, to);
    const int vehicle = ComboIndex(FVehicle);
    a.VehicleId = vehicle >= 1 && vehicle <= int(FVehicles.size()) ? FVehicles[vehicle - 1].Id : 0;
    // The limit is reset, not copied from the stored card, and no control of this window edits it.
    a.CostLimit = Money();
    if (ProjectLinksAvailable()) {
        const int project = ComboIndex(FProject);
        a.ProjectId = project >= 1 && project <= int(FProjects.size()) ? FProjects[project - 1].Id : 0;
    }
    a.DisposalDate = FDisposalDate->Date();
    a.DisposalKind = TDisposalKind(ComboIndex(FDisposalKind));
    a.DisposalReason = FDisposalReason->text();
    a.DisposalVatExempt = FSaleExempt->isChecked();
    return a.Normalized();
}

// The plan is worked out anew at each call from the controls as they stand, together with the
// stored changes, the transition date and the suspensions. Nothing is saved or cached here.
TDepreciationPlan TfrmFixedAsset::CurrentPlan() const
{
    return CalculateDepreciationPlan(EditedAsset(), FChanges, FTransition, FSuspensions);
}

// Decides from the edited card, not the stored one, what is visible and enabled, so it has to run
// after a change of method, disposal kind, VAT or entry date. It does not clear fields it hides or
// locks; EditedAsset still reads them.
void TfrmFixedAsset::UpdateControls()
{
    const TFixedAsset a = EditedAsset();
    const bool tangible = a.Kind == fakTangible;
    const bool usesRate = MethodUsesRate(a.Method);
    const bool linearOrDegressive = a.Method == dmLinear || a.Method == dmDegressive;
    const bool individual = a.Method == dmIndividual;
    const bool saved = FAsset.Id != 0;
    SetControlVisible(FKst, tangible);
    // The row that holds the field is hidden as well, otherwise an empty strip would remain. The
    // vehicle and intangible rows are treated the same way.
    FKst->parentWidget()->setVisible(tangible);
    SetControlVisible(FVehicle, tangible);
    FVehicle->parentWidget()->setVisible(tangible);
    SetControlVisible(FIntangible, !tangible);
    FIntangible->parentWidget()->setVisible(!tangible);
    SetControlEnabled(FRateRow, tangible && usesRate);
    SetControlEnabled(FRate, usesRate);
    SetControlEnabled(FCoefficient, linearOrDegressive);
    SetControlEnabled(FOneOff, a.Method == dmOneOffDeMinimis || a.Method == dmOneOffNew);
    SetControlEnabled(FSeasonFrom, linearOrDegressive);
    SetControlEnabled(FSeasonTo, linearOrDegressive && ComboIndex(FSeasonFrom) > 0);
    const bool withVat = NumberEditValue(FInputVat).Sign() > 0;
    SetControlEnabled(FVatPercent, withVat);
    SetControlEnabled(FVatProportion, withVat);
    // The box is open for a sale only, and just while the stored card has no disposal VAT rate.
    // The rate is taken from FAsset because this window has no control for it.
    SetControlEnabled(FSaleExempt, a.DisposalKind == dkSale && FAsset.DisposalVatRate.trimmed().isEmpty());
    for (QWidget* w : std::initializer_list<QWidget*>{FIndividualMonths, FIndividualBasis, FShortBuilding, FYearsUsed})
        SetControlEnabled(w, individual);
    // Opening amounts need an entry date strictly before the transition. An asset entered on 1
    // January with the transition on that same day keeps both fields locked.
    const bool opening = FTransition.isValid() && a.EntryDate.isValid() && FTransition > a.EntryDate;
    SetControlEnabled(FOpeningAccumulated, opening);
    SetControlEnabled(FOpeningYear, opening);
    // Changes are read and stored by the card's id, so their controls stay locked until the card
    // has been saved once.
    for (QWidget* w : std::initializer_list<QWidget*>{FChangeKind, FChangeDate, FChangeAmount, FChangeRate,
                                                     FChangeDescription, FAddChange, FDeleteChange})
        SetControlEnabled(w, saved && FCanEdit);
    // The liquidation print follows the disposal as edited, so it opens up before the card is
    // saved. The receipt print depends on a stored card instead.
    SetControlEnabled(FLiquidationButton, a.IsDisposed());
    SetControlEnabled(FReceiptButton, saved);
    SetControlVisible(FDisposalButton, bool(FDisposalEditor));
    SetControlEnabled(FDisposalButton, FCanEdit);
    FDisposalHint->setText(
        FDisposalEditor
            ? QStringLiteral("Cena sprzedaży albo wartość rynkowa netto i VAT, faktura lub dowód WEW - w oknie zbycia "
                             "(karta zostanie najpierw zapisana).")
            : QStringLiteral("Cena sprzedaży albo wartość rynkowa netto i VAT - na liście środków trwałych przycisk "
                             "„Zbycie / wycofanie...”."));
    UpdateBalanceControls();
}

// ---- change handlers ----------------------------------------------------------------------

void TfrmFixedAsset::ControlChanged(QObject* sender)
{
    // Signals fired while code fills the controls end here. Without this check the plan would be
    // recomputed for each field loaded, from a mix of old and new values.
    if (FLoading)
        return;
    // The suggestion comes before the two refreshes, so they already take in anything it puts on
    // the card.
    if (sender == FDisposalKind)
        SuggestReturnDocument();
    UpdateControls();
    UpdateInfo();
}

void TfrmFixedAsset::KstChanged()
{
    if (FLoading)
        return;
    // Held up while the rate and the method are set, so that the steps below end in one refresh
    // instead of one for each change. The method has just returned if FLoading was set, so putting
    // it back to false is correct.
    FLoading = true;
    const QString symbol = SelectedKstSymbol();
    TKstRate rate;
    // A symbol without a default rate, or a missing classification, leaves the current rate
    // untouched.
    if (FCatalog && FCatalog->DefaultRate(symbol, rate))
        FRate->SetValue(rate.Rate);
    // A symbol that may not be depreciated forces the method to none. Changing to a depreciable
    // symbol brings back the linear method only from none, so a degressive or individual method
    // the user chose is kept.
    if (!KstNonDepreciableReason(symbol).isEmpty())
        FMethod->setCurrentIndex(int(dmNone));
    else if (SelectedMethod() == dmNone)
        FMethod->setCurrentIndex(int(dmLinear));
    FLoading = false;
    // Comes after the new rate is in its field, since the row to mark is found by comparing rates.
    LoadRateRows();
    UpdateControls();
    UpdateInfo();
}

void TfrmFixedAsset::RateRowChanged()
{
    const int index = FRateRow->currentIndex();
    // Index -1 means that no row is marked, and the rate then keeps its value. The upper check
    // guards the direct indexing of FRates.
    if (FLoading || index < 0 || index >= int(FRates.size()))
        return;
    FRate->SetValue(FRates[index].Rate);
    UpdateInfo();
}

// Refills the list of rates for the current symbol and marks the first row whose rate equals the
// one in the rate field. A rate that matches none leaves the combo blank and is not changed. The
// combo's index and FRates must stay parallel, as RateRowChanged looks the rate up by position.
void TfrmFixedAsset::LoadRateRows()
{
    const QString symbol = SelectedKstSymbol();
    FRates = FCatalog && !symbol.trimmed().isEmpty() ? FCatalog->RatesFor(symbol) : TKstRates();
    // Clearing and refilling the combo moves its index several times. Without the guard
    // RateRowChanged would write a listed rate over the one on the card.
    const bool loading = FLoading;
    FLoading = true;
    FRateRow->clear();
    for (const TKstRate& rate : FRates)
        FRateRow->addItem(rate.WholeSymbol ? rate.Text() : rate.Text() + QStringLiteral(" (tylko wymienione środki)"));
    FRateRow->setCurrentIndex(-1);
    const Money current = NumberEditValue(FRate);
    for (int i = 0; i < int(FRates.size()); ++i) {
        if (FRates[i].Rate == current) {
            FRateRow->setCurrentIndex(i);
            break;
        }
    }
    FLoading = loading;
}

} // namespace vendaro
