/*
 * Edits a company's yearly VAT proportions: a grid of the stored years above an editor for one
 * year. The year spin box decides what is edited; its change signal leads to ShowYear, which loads
 * the record into FEdited and the percents into the spin boxes. ComputeFromRegister puts a
 * suggestion into the editor, SaveYear stores it, and AddAnnualCorrection works on the year
 * through the repository. After a successful save or correction LoadProportions reads everything
 * again, so the grid, the editor and the buttons agree with what is stored.
 */
#include "windows/vatregister/VatProportionForm.h"

#include "base/Clock.h"
#include "base/Exceptions.h"
#include "base/Format.h"
#include "base/PolishText.h"
#include "tax/vatregister/VatRegisterRepository.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppWindows.h"
#include "ui/grid/AppGridGrouping.h"
#include "ui/grid/AppGridHelpers.h"
#include "ui/grid/AppGridTable.h"

#include <QBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>

namespace vendaro {

namespace {

const QString kTitle = QStringLiteral("Proporcja VAT");

// A negative percent means "not set" and gives an empty cell, while 0 is a real proportion and is
// shown as 0.
QVariant PercentCell(int percent) { return percent < 0 ? QVariant() : QVariant(percent); }

QSpinBox* PercentSpin(const char* name)
{
    auto* spin = new QSpinBox;
    spin->setObjectName(QString::fromLatin1(name));
    // The minimum of -1 carries the "not set" value: Qt shows the special text in place of the
    // number when a spin box stands at its minimum. Raising the minimum to 0 would make a real 0 %
    // read as "brak".
    spin->setRange(-1, 100);
    spin->setSuffix(QStringLiteral(" %"));
    spin->setSpecialValueText(QStringLiteral("brak"));
    return spin;
}

} // namespace

// Both repositories are kept as plain pointers and are not owned, so they must outlive the form.
// The proportions are required; a null vatRegister is allowed and turns off computing and the
// annual correction.
TfrmVatProportion::TfrmVatProportion(QWidget* owner, TVatProportionRepository* proportions,
                                     TVatRegisterRepository* vatRegister, const TCompany& company,
                                     const QString& login, bool canEdit)
    : TAppCodeForm(owner, kTitle), FProportions_(proportions), FRegister(vatRegister), FCompany(company),
      FLogin(login), FCanEdit(canEdit)
{
    if (!proportions)
        throw EArgumentNilError(QStringLiteral("Okno proporcji VAT wymaga magazynu proporcji."));
    setObjectName(QStringLiteral("frmVatProportion"));
    resize(900, 560);
    AddLabel("lblInfo", Body(),
             QStringLiteral("Proporcja wstępna (z obrotów poprzedniego roku) służy do odliczeń w roku; po jego końcu "
                            "oblicza się proporcję ostateczną z obrotów roku i koryguje odliczenie w deklaracji za "
                            "styczeń następnego roku (art. 91 ust. 1). Proporcję zaokrągla się w górę do pełnego "
                            "procentu (art. 90 ust. 4)."),
             true);
    FView = AddGrid("grdProportions", Body(), 200);
    GridPrepareView(FView);
    // The positions of these columns are used as numbers elsewhere: 0 locates a year in
    // LoadProportions, and 3 and 4 are the turnovers kept out of the summary.
    FColumns.Add(QStringLiteral("Rok"), &TVatProportion::Year, 60);
    FColumns.Add(QStringLiteral("Wstępna %"), gvtInteger, 80,
                 [](const TVatProportion& p) { return PercentCell(p.Preliminary); });
    FColumns.Add(QStringLiteral("Ostateczna %"), gvtInteger, 90, [](const TVatProportion& p) { return PercentCell(p.Final); });
    FColumns.Add(QStringLiteral("Obrót opodatkowany"), &TVatProportion::FinalTaxed, 130);
    FColumns.Add(QStringLiteral("Obrót zwolniony"), &TVatProportion::FinalExempt, 120);
    // The correction belongs to January of the following year, so a correction entry for 2023 is
    // shown as 01.2024. The cell is empty while no entry is linked.
    FColumns.Add(QStringLiteral("Korekta roczna"), gvtString, 110, [](const TVatProportion& p) -> QVariant {
        return p.CorrectionEntryId != 0 ? Format("01.%d", p.Year + 1) : QString();
    });
    FColumns.Add(QStringLiteral("Zmienił"), &TVatProportion::ModifiedBy, 90);
    FColumns.Add(QStringLiteral("Data zmiany"), &TVatProportion::ModifiedAt, 130);
    FColumns.CreateColumns(FView);
    // Turnovers of different years add up to nothing.
    if (TAppGridTable* table = TAppGridTable::Find(FView))
        for (int bound : {3, 4})
            ExcludeColumnFromSummary(table->Column(FColumns.Number(bound)));
    // A year picked in the list is shown in the editor (the list's own moves leave the editor alone).
    connect(FView, &QAbstractItemView::clicked, this, [this] {
        const int row = GridFocusedRow(FView);
        if (row >= 0 && row < FProportions.size())
            ShowYear(FProportions[row].Year);
    });

    TAppGroup* editor = AddGroup("grpYear", Body(), QStringLiteral("Proporcja roku"), ldHorizontal);
    FYear = new QSpinBox;
    FYear->setObjectName(QStringLiteral("edYear"));
    // The range is set before the signal is connected. It moves the value from 0 to 2000, and a
    // ShowYear called at that point would use the percent editors before they exist.
    FYear->setRange(2000, 2100);
    AddItem(editor, FYear, QStringLiteral("Rok:"));
    connect(FYear, &QSpinBox::valueChanged, this, [this](int year) { ShowYear(year); });
    FPreliminary = AddItem(editor, PercentSpin("edPreliminary"), QStringLiteral("Wstępna:"));
    FFinal = AddItem(editor, PercentSpin("edFinal"), QStringLiteral("Ostateczna:"));
    editor->BoxLayout()->addStretch(1);
    FSuggestion = AddLabel("lblSuggestion", Body(), QString(), true);
    FSuggestion->setWordWrap(true);
    TAppGroup* buttons = AddPanel("pnlButtons", Body(), ldHorizontal);
    FComputeButton = AddButton("btnCompute", buttons, QStringLiteral("Oblicz z ewidencji"), aiRefresh,
                               [this] { ComputeFromRegister(); });
    FSaveButton = AddButton("btnSaveYear", buttons, QStringLiteral("Zapisz rok"), aiSave, [this] { SaveYear(); });
    FCorrectionButton = AddButton("btnAnnualCorrection", buttons, QStringLiteral("Korekta roczna"), aiAdd,
                                  [this] { AddAnnualCorrection(); });
    buttons->BoxLayout()->addStretch(1);
    AddFooterButton("btnClose", QStringLiteral("Zamknij"), aiExit, nullptr, mrClose);
    SetTitle(kTitle, company.ShortName);
    if (!FCanEdit)
        SetStatus(QStringLiteral("Tylko podgląd - brak prawa zmian."));
}

void TfrmVatProportion::Execute(TVatProportionRepository* proportions, TVatRegisterRepository* vatRegister,
                                const TCompany& company, const QString& login, bool canEdit, QWidget* owner)
{
    TfrmVatProportion form(owner ? owner : AppMainWindow(), proportions, vatRegister, company, login, canEdit);
    // The window opens on the previous year, the latest one with full turnovers: in 2024 it
    // selects 2023.
    form.LoadProportions(Clock::Today().year() - 1);
    RunModal(form);
}

void TfrmVatProportion::LoadProportions(int selectYear)
{
    FProportions = FProportions_->List(FCompany.Id);
    FColumns.FillList(FView, FProportions);
    GridLocateInteger(FView, selectYear, FColumns.Number(0));
    // A spin box signals only a real change of value. When it already stands on the year, ShowYear
    // has to be called directly, or the editor would keep the data from before the reload.
    if (FYear->value() == selectYear)
        ShowYear(selectYear);
    else
        FYear->setValue(selectYear);
}

void TfrmVatProportion::ShowYear(int year)
{
    if (FYear->value() != year) {
        FYear->setValue(year); // shows the year again through the signal
        return;
    }
    // Starting from a blank record keeps the Id and turnovers of the year shown before out of this
    // one. Percents typed but not saved are dropped here.
    FEdited = TVatProportion();
    FEdited.CompanyId = FCompany.Id;
    FEdited.Year = year;
    // For a year with no record, a final 87 % of 2023 becomes the preliminary percent of 2024. It
    // is just a proposal in the editor until SaveYear stores it.
    if (!FProportions_->Find(FCompany.Id, year, FEdited)) {
        // A new year starts from the previous year's final percent.
        FEdited.Preliminary = FProportions_->FinalFor(FCompany.Id, year - 1);
    }
    FPreliminary->setValue(FEdited.Preliminary);
    FFinal->setValue(FEdited.Final);
    FSuggestion->clear();
    UpdateControls();
}

bool TfrmVatProportion::ComputeFromRegister()
{
    if (!FRegister || !FCanEdit)
        return false;
    const TVatProportionSuggestion s =
        TVatProportionRepository::SuggestFromRegister(*FRegister, FCompany.Id, FYear->value());
    FSuggestion->setText(s.Text());
    // The suggestion text is shown even when there is no turnover, but then the percent and the
    // turnovers stay as they were.
    if (!s.HasTurnover)
        return false;
    // The turnovers have no editor of their own. They wait in FEdited until SaveYear copies them,
    // and showing a year again before that discards them.
    FEdited.FinalTaxed = s.Taxed;
    FEdited.FinalExempt = s.Exempt;
    // The user has the last word: the computed percent stands in the editor.
    FFinal->setValue(s.Percent);
    return true;
}

bool TfrmVatProportion::SaveYear()
{
    if (!FCanEdit)
        return false;
    // Working on a copy leaves FEdited unchanged if the save fails. The copy brings along the Id,
    // the company and the turnovers, while the year and both percents come from the editors, so a
    // final percent changed by hand is saved with the computed turnovers.
    TVatProportion p = FEdited;
    p.Year = FYear->value();
    p.Preliminary = FPreliminary->value();
    p.Final = FFinal->value();
    try {
        FProportions_->Save(p, FLogin);
    } catch (const Exception& e) {
        SetStatus(e.Message(), true);
        return false;
    }
    SetStatus(Format("Zapisano proporcję za %d r.", p.Year));
    // Reading the year back brings its stored record into FEdited, which UpdateControls needs
    // before it can enable the annual correction.
    LoadProportions(p.Year);
    return true;
}

bool TfrmVatProportion::AddAnnualCorrection()
{
    if (!FRegister || !FCanEdit)
        return false;
    try {
        // Just the company and the year are passed, not the percents in the editors, so a changed
        // percent has to be saved first to have an effect.
        const TVatRegisterEntry entry =
            FProportions_->AddAnnualCorrection(*FRegister, FCompany.Id, FYear->value(), FLogin);
        SetStatus(Format("Dodano do ewidencji zakupu za %s korektę roczną: K_45 %s zł.", entry.PeriodText(),
                         FormatAmountPl(entry.Amounts.GetValue(jf45))));
    } catch (const Exception& e) {
        SetStatus(e.Message(), true);
        return false;
    }
    // The reload makes the new entry appear in the correction column. It also puts the stored
    // percents back in the editors.
    LoadProportions(FYear->value());
    return true;
}

void TfrmVatProportion::UpdateControls()
{
    for (QWidget* w : {static_cast<QWidget*>(FPreliminary), static_cast<QWidget*>(FFinal),
                       static_cast<QWidget*>(FSaveButton)})
        SetControlEnabled(w, FCanEdit);
    SetControlEnabled(FComputeButton, FCanEdit && FRegister);
    // The test reads the loaded record, not the spin boxes: the year must be stored and both
    // percents known, where 0 counts as known and -1 does not. A freshly computed final percent
    // therefore enables the button only after saving.
    SetControlEnabled(FCorrectionButton, FCanEdit && FRegister && FEdited.Id != 0 && FEdited.Preliminary >= 0
                                             && FEdited.Final >= 0);
}

} // namespace vendaro
