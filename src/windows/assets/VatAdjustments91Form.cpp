/*
 * Shows the VAT corrections that fall in the periods of one chosen year and lets the user add them
 * to the purchase VAT register or print them. LoadYear computes the rows into FRows, and the grid,
 * the summary, the print and the adding all work from that list, with row indexes as positions in
 * it. Adding goes from AddSelected to AddRows and ends in a reload, so the register column shows
 * the new state. Without the edit right or without a register the window only displays and prints.
 */
#include "windows/assets/VatAdjustments91Form.h"

#include "assets/FixedAssetRepository.h"
#include "base/Clock.h"
#include "base/Exceptions.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "core/print/PrintDocument.h"
#include "tax/vatregister/VatRegisterRepository.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppWindows.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/AppGridTable.h"
#include "ui/print/PrintReport.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

namespace vendaro {

namespace {

const QString kTitle = QStringLiteral("Korekty VAT (art. 91)");

} // namespace

// Builds the controls but loads no rows; the caller must call LoadYear afterwards, as Execute
// does. The asset repository is required, while a null VAT register is accepted and leaves the
// window read-only. Both must outlive the form.
TfrmVatAdjustments91::TfrmVatAdjustments91(QWidget* owner, TFixedAssetRepository* assets,
                                           TVatRegisterRepository* vatRegister, const TCompany& company, bool canEdit,
                                           TFinalProportionFunc finalProportion)
    : TAppCodeForm(owner, kTitle), FAssets(assets), FRegister(vatRegister), FCompany(company), FCanEdit(canEdit),
      FFinalProportion(std::move(finalProportion))
{
    if (!assets)
        throw EArgumentNilError(QStringLiteral("Korekty VAT środków trwałych wymagają ewidencji środków trwałych."));
    setObjectName(QStringLiteral("frmVatAdjustments91"));
    resize(1000, 560);
    // Default output is the preview window; with an empty Printer, Print does nothing.
    Printer = [this](const TPrintDocument& document) { TPrintReport::ShowDocument(document, this); };
    AddLabel("lblInfo", Body(),
             QStringLiteral("Korekty odliczonego VAT od środków trwałych przypadające na okresy rozliczeniowe roku: "
                            "roczne (art. 91 ust. 1-3) w styczniu następnego roku, przy sprzedaży lub innej dostawie "
                            "w okresie korekty (art. 91 ust. 4-6) w miesiącu dostawy, pojazdów (art. 90b) w miesiącu "
                            "zmiany wykorzystania. Dodane korekty trafiają do ewidencji zakupu jako dowód wewnętrzny "
                            "(WEW) w polu K_44."),
             true);
    TAppGroup* top = AddPanel("pnlYear", Body(), ldHorizontal);
    FYear = new QSpinBox;
    FYear->setObjectName(QStringLiteral("edYear"));
    FYear->setRange(2000, 2100);
    // Set before the signal is connected, because a load at this point would reach the grid,
    // summary and buttons before they exist.
    FYear->setValue(Clock::Today().year());
    AddItem(top, FYear, QStringLiteral("Rok okresów VAT:"));
    connect(FYear, &QSpinBox::valueChanged, this, [this](int year) { LoadYear(year); });
    top->BoxLayout()->addStretch(1);
    BuildGrid();
    FSummary = AddLabel("lblSummary", Body(), QString());
    TAppGroup* buttons = AddPanel("pnlButtons", Body(), ldHorizontal);
    FAddButton = AddButton("btnAddToRegister", buttons, QStringLiteral("Dodaj do ewidencji"), aiAdd,
                           [this] { AddSelected(); });
    FPrintButton = AddButton("btnPrint", buttons, QStringLiteral("Drukuj"), aiPrint, [this] { Print(); });
    buttons->BoxLayout()->addStretch(1);
    AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrClose);
    SetTitle(kTitle, company.ShortName);
    if (!FCanEdit || !FRegister)
        SetStatus(QStringLiteral("Tylko podgląd - brak prawa zmian ewidencji VAT."));
}

void TfrmVatAdjustments91::BuildGrid()
{
    FView = AddGrid("grdAdjustments", Body(), 260);
    GridPrepareView(FView);
    // Lets several corrections be marked and added in one go.
    FView->setSelectionMode(QAbstractItemView::ExtendedSelection);
    using R = TVatAdjustmentRow;
    FColumns.Add(QStringLiteral("Środek trwały"), &R::AssetCaption, 220);
    FColumns.Add(QStringLiteral("Rodzaj"), gvtString, 110,
                 [](const R& r) { return QVariant(VatAdjustmentKindText(r.Adjustment.Kind)); });
    // The corrected year can differ from the year in the box: an annual correction for 2024 falls
    // in January 2025, so it is listed under 2025.
    FColumns.Add(QStringLiteral("Rok korygowany"), gvtInteger, 115, [](const R& r) { return QVariant(r.Adjustment.Year); });
    FColumns.Add(QStringLiteral("Okresy"), gvtInteger, 60, [](const R& r) { return QVariant(r.Adjustment.Years); });
    FColumns.Add(QStringLiteral("Odliczenie"), gvtString, 80,
                 [](const R& r) { return QVariant(FormatPercentPl(r.Adjustment.Percent)); });
    FColumns.Add(QStringLiteral("Kwota VAT"), gvtCurrency, 110,
                 [](const R& r) { return GridCellValue(r.Adjustment.Amount); });
    FColumns.Add(QStringLiteral("Okres VAT"), gvtString, 80, [](const R& r) { return QVariant(r.Adjustment.PeriodText()); });
    FColumns.Add(QStringLiteral("Dokument"), gvtString, 170,
                 [](const R& r) { return QVariant(r.Adjustment.DocumentNumber); });
    FColumns.Add(QStringLiteral("W ewidencji"), gvtString, 80,
                 [](const R& r) { return QVariant(r.InRegister ? QStringLiteral("tak") : QStringLiteral("nie")); });
    FColumns.CreateColumns(FView);
}

void TfrmVatAdjustments91::Execute(TFixedAssetRepository* assets, TVatRegisterRepository* vatRegister,
                                   const TCompany& company, bool canEdit, TFinalProportionFunc finalProportion,
                                   QWidget* owner)
{
    TfrmVatAdjustments91 form(owner ? owner : AppMainWindow(), assets, vatRegister, company, canEdit,
                              std::move(finalProportion));
    // The box normally holds this year already, so the call goes straight to loading instead of
    // through the signal.
    form.LoadYear(Clock::Today().year());
    RunModal(form);
}

int TfrmVatAdjustments91::Year() const { return FYear->value(); }

// Leaves the year box and the rows in step, whichever of them the change starts from. The box
// limits the year to 2000-2100, so asking for 1999 while it shows 2024 loads 2000.
void TfrmVatAdjustments91::LoadYear(int year)
{
    if (FYear->value() != year) {
        // The signal calls LoadYear again with the box's new value, which now matches, so the rows
        // are read once; going on from here would read them twice.
        FYear->setValue(year); // loads through the signal
        return;
    }
    FRows = ListVatAdjustments(*FAssets, FRegister, FCompany.Id, year, FFinalProportion);
    FColumns.FillList(FView, FRows);
    FSummary->setText(VatAdjustmentRowsSummary(FRows));
    UpdateControls();
}

bool TfrmVatAdjustments91::AddSelected()
{
    // Stays empty when the grid has no table or no selection, and AddRows then asks the user to
    // mark some rows.
    QList<int> indexes;
    if (TAppGridTable* table = TAppGridTable::Find(FView))
        indexes = table->SelectedRecordIndexes();
    return AddRows(indexes);
}

// Adds the rows one by one and stops at the first refusal, without undoing here the ones added
// before it. Indexes outside the list are skipped: with three rows, {0, 99, 2} adds two. True
// means at least one was added and none was refused.
bool TfrmVatAdjustments91::AddRows(const QList<int>& indexes)
{
    // Checked here as well as on the button, since the register is dereferenced below.
    if (!FCanEdit || !FRegister)
        return false;
    int added = 0;
    for (int index : indexes) {
        if (index < 0 || index >= FRows.size())
            continue;
        try {
            AddVatAdjustmentEntry(*FRegister, FCompany, FRows[index].Adjustment);
            ++added;
        } catch (const EVatRegisterError& e) {
            // Reloading shows what was added before the refusal. It replaces FRows, so the loop
            // must not go on with the old indexes.
            LoadYear(Year());
            SetStatus(e.Message(), true);
            return false;
        } catch (const ECompanyError& e) {
            LoadYear(Year());
            SetStatus(e.Message(), true);
            return false;
        }
    }
    // Reached with an empty selection or when every index was out of range.
    if (added == 0) {
        SetStatus(QStringLiteral("Zaznacz korekty do dodania."), true);
        return false;
    }
    LoadYear(Year());
    SetStatus(Format("Dodano do ewidencji zakupu korekt: %d.", added));
    return true;
}

// Prints all rows of the year, not just the selected ones, under the company's full name or, if
// that is empty, its short name.
void TfrmVatAdjustments91::Print()
{
    if (Printer)
        Printer(BuildVatAdjustmentsPrint(FCompany.Name.isEmpty() ? FCompany.ShortName : FCompany.Name, Year(), FRows));
}

void TfrmVatAdjustments91::UpdateControls()
{
    // Depends on there being rows, not on a selection, so a click with nothing marked is answered
    // by AddRows.
    SetControlEnabled(FAddButton, FCanEdit && FRegister && !FRows.isEmpty());
    SetControlEnabled(FPrintButton, !FRows.isEmpty());
}

} // namespace vendaro
