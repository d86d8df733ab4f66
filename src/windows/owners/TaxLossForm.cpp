// The editor of one tax loss with its deductions year by year. It works on a
// copy of the loss; only "Zapisz" stores it.
#include "windows/owners/TaxLossForm.h"

#include "base/Clock.h"
#include "base/Exceptions.h"
#include "base/Format.h"
#include "masterdata/taxsettings/TaxSettingsRepository.h"
#include "ui/framework/AppEditors.h"
#include "ui/framework/AppModal.h"
#include "ui/framework/AppTheme.h"
#include "ui/grid/AppGridHelpers.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>

#include <memory>

namespace vendaro {

namespace {

// Lets the user edit one loss held in memory and hands it to the repository only on saving. The
// year, amount and notes edits are read into the working loss before each validation, refresh or
// save, while the list of deductions lives only in that loss. Entering a deduction tries it on a
// second copy first and takes it over only when the validation passes. The modal call gives the
// loss back to its caller only after a successful save. The constant is the first loss year for
// which the information text mentions the one-off deduction.
constexpr int kOneOffFromYear = 2019;

QString DeductionKind(const TTaxLossDeduction& d)
{
    return d.OneOff ? QStringLiteral("jednorazowo (do 5 mln zł)") : QStringLiteral("do 50% straty");
}

} // namespace

// The edits and the information label must exist before FillDeductions runs, because it ends in
// UpdateInfo, which reads and writes them. The loss is copied, so the caller's record does not
// change while the window is open.
TfrmTaxLoss::TfrmTaxLoss(QWidget* owner, TTaxSettingsRepository* repository, const TTaxLoss& loss,
                         const QString& login, bool canEdit)
    : TAppCodeForm(owner,
                   loss.Id != 0 ? loss.Description() : QStringLiteral("Nowa strata z lat ubiegłych"),
                   QStringLiteral("Odliczanie w pięciu kolejnych latach - art. 9 ust. 3 ustawy o PIT")),
      FRepository(repository), FLoss(loss), FLogin(login), FCanEdit(canEdit)
{
    if (!repository)
        throw EArgumentNilError(QStringLiteral("Okno straty wymaga repozytorium ustawień podatkowych."));
    setObjectName(QStringLiteral("frmTaxLoss"));
    resize(760, 560);
    BuildLossGroup();
    BuildDeductionsGroup();
    FInfo = AddLabel("lblInfo", Body(), QString(), true);
    FInfo->setMinimumHeight(34);
    FSaveButton = AddFooterButton("btnSave", QStringLiteral("Zapisz"), aiSave, [this] { Save(); });
    AddFooterButton("btnCancel", QStringLiteral("Anuluj"), aiCancel, nullptr, mrCancel);
    SetControlEnabled(FSaveButton, FCanEdit);

    // A loss without a year starts with the previous one: opened in 2025, the window proposes 2024
    // for the loss and 2025 for the deduction.
    const int lossYear = FLoss.LossYear != 0 ? FLoss.LossYear : Clock::Today().year() - 1;
    // The edits are filled before their signals are connected. UpdateInfo copies all the loss
    // edits into FLoss, so a signal from the year edit here would replace the stored amount and
    // notes with the still empty edits.
    FLossYear->setText(QString::number(lossYear));
    FAmount->SetValue(FLoss.Amount);
    FNotes->setText(FLoss.Notes);
    FDeductionYear->setText(QString::number(lossYear + 1));
    // Only the loss edits refresh the information at once.
    connect(FLossYear, &QLineEdit::textChanged, this, [this] { UpdateInfo(); });
    connect(FAmount, &QLineEdit::textChanged, this, [this] { UpdateInfo(); });
    FillDeductions();
}

void TfrmTaxLoss::BuildLossGroup()
{
    TAppGroup* group = AddGroup("grpLoss", Body(), QStringLiteral("Strata"));
    TAppGroup* row = AddPanel("pnlLossRow", group, ldHorizontal);
    FLossYear = AddYear("edLossYear", row, QStringLiteral("Rok poniesienia straty:"), 80);
    FAmount = AddNumber("edLossAmount", row, QStringLiteral("Wysokość straty (zł):"), 2, 140);
    row->BoxLayout()->addStretch(1);
    FNotes = AddText("edLossNotes", group, QStringLiteral("Uwagi (np. część wspólnika, zeznanie):"), 200);
}

void TfrmTaxLoss::BuildDeductionsGroup()
{
    TAppGroup* group =
        AddGroup("grpDeductions", Body(), QStringLiteral("Odliczenia według lat (także sprzed przejścia do programu)"));
    FView = AddGrid("grdDeductions", group, 180);
    GridPrepareView(FView);
    FColumns.Add(QStringLiteral("Rok"), &TTaxLossDeduction::Year, 60);
    FColumns.Add(QStringLiteral("Odliczono"), &TTaxLossDeduction::Amount, 120).Format = QStringLiteral(",0.00");
    FColumns.Add(QStringLiteral("Rodzaj"), gvtString, 200,
                 [](const TTaxLossDeduction& d) { return QVariant(DeductionKind(d)); });
    FColumns.Add(QStringLiteral("Uwagi"), &TTaxLossDeduction::Notes, 220);
    FColumns.CreateColumns(FView);
    connect(FView, &QAbstractItemView::doubleClicked, this, [this] { TakeDeduction(GridFocusedRow(FView)); });

    // The deduction's edits take two lines, so that the window keeps its width.
    TAppGroup* values = AddPanel("pnlDeduction", group, ldHorizontal);
    FDeductionYear = AddYear("edDeductionYear", values, QStringLiteral("Rok:"), 70);
    FDeductionAmount = AddNumber("edDeductionAmount", values, QStringLiteral("Kwota:"), 2, 120);
    FOneOff = AddCheck("chkOneOff", values, QStringLiteral("jednorazowo (do 5 000 000 zł)"));
    values->BoxLayout()->addStretch(1);
    TAppGroup* notes = AddPanel("pnlDeductionNotes", group, ldHorizontal);
    FDeductionNotes = AddText("edDeductionNotes", notes, QStringLiteral("Uwagi:"), 200, 160);
    // Both buttons work on the year typed in the edit, not on the focused row; a double click on a
    // row brings its year there first.
    AddButton("btnSetDeduction", notes, QStringLiteral("Wpisz odliczenie"), aiAdd, [this] {
        SetDeduction(NumberEditYear(FDeductionYear), NumberEditValue(FDeductionAmount), FOneOff->isChecked(),
                     FDeductionNotes->text());
    });
    AddButton("btnDeleteDeduction", notes, QStringLiteral("Usuń odliczenie"), aiDelete,
              [this] { DeleteDeduction(NumberEditYear(FDeductionYear)); });
    notes->BoxLayout()->addStretch(1);
}

// The pattern also accepts an empty text, so the year can be cleared; NumberEditYear then reads 0.
// The validator gets the edit as its parent because setValidator takes no ownership.
QLineEdit* TfrmTaxLoss::AddYear(const char* name, TAppGroup* parent, const QString& caption, int width)
{
    QLineEdit* edit = AddText(name, parent, caption, 4, width);
    edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("^[0-9]{0,4}$")), edit));
    return edit;
}

bool TfrmTaxLoss::Execute(TTaxSettingsRepository* repository, TTaxLoss& loss, const QString& login, bool canEdit,
                          QWidget* parent)
{
    InitializeAppTheme();
    auto form = std::make_unique<TfrmTaxLoss>(parent, repository, loss, login, canEdit);
    // Both conditions must hold before the caller's loss is touched; after a cancel it keeps its
    // old values.
    if (RunModal(*form) != mrOk || !form->WasSaved())
        return false;
    loss = form->FLoss;
    return true;
}

// Overwrites just these three fields: the Id, the owner and the deductions stay. An empty year or
// amount becomes 0, so the working loss may be incomplete between edits.
void TfrmTaxLoss::ReadLossEdits()
{
    FLoss.LossYear = NumberEditYear(FLossYear);
    FLoss.Amount = NumberEditValue(FAmount);
    FLoss.Notes = FNotes->text();
}

TTaxLoss TfrmTaxLoss::Loss()
{
    ReadLossEdits();
    return FLoss;
}

void TfrmTaxLoss::FillDeductions()
{
    // Sorts the working list itself, not a copy for display, so that a grid row number is also an
    // index into FLoss.Deductions. TakeDeduction relies on this.
    TTaxLossDeductionArrayHelper::SortByYear(FLoss.Deductions);
    FColumns.FillList(FView, FLoss.Deductions);
    UpdateInfo();
}

void TfrmTaxLoss::TakeDeduction(int row)
{
    if (row < 0 || row >= FLoss.Deductions.size())
        return;
    const TTaxLossDeduction& d = FLoss.Deductions[row];
    FDeductionYear->setText(QString::number(d.Year));
    FDeductionAmount->SetValue(d.Amount);
    FOneOff->setChecked(d.OneOff);
    FDeductionNotes->setText(d.Notes);
    // Called by hand, because the deduction edits are not connected to UpdateInfo, yet the limit
    // in the text depends on their year and one-off mark.
    UpdateInfo();
}

void TfrmTaxLoss::UpdateInfo()
{
    ReadLossEdits();
    // Without a positive amount there is no limit or remainder to show, so the text ends with the
    // prompt and the validation is not run.
    if (FLoss.Amount <= Money()) {
        FInfo->setText(QStringLiteral("Podaj rok i wysokość straty."));
        return;
    }
    // A loss of 2018 gets only the yearly limit in this text, a loss of 2019 also the one-off
    // alternative.
    QString text = Format("Odliczanie w latach %d-%d, w roku najwyżej %s (50%%)%s. Odliczono %s, pozostało %s.",
                          FLoss.FirstYear(), FLoss.LastYear(), FormatTaxLossAmount(TaxLossHalf(FLoss.Amount)),
                          FLoss.LossYear >= kOneOffFromYear ? QStringLiteral(" albo raz jednorazowo do 5 000 000 zł")
                                                            : QString(),
                          FormatTaxLossAmount(FLoss.Deducted()), FormatTaxLossAmount(FLoss.Remaining()));
    const int year = NumberEditYear(FDeductionYear);
    if (year >= FLoss.FirstYear() && year <= FLoss.LastYear())
        text += Format(" W roku %d można odliczyć najwyżej %s.", year,
                       FormatTaxLossAmount(FLoss.YearLimit(year, FOneOff->isChecked())));
    const QString problem = ValidateTaxLoss(FLoss);
    // The message only informs and blocks nothing here. It is left out for a loss that has no
    // owner set.
    if (!problem.isEmpty() && FLoss.OwnerId != 0)
        text += QStringLiteral(" Uwaga: ") + problem;
    FInfo->setText(text);
}

// Enters or replaces the deduction of one year in memory. Each refusal returns false and leaves
// the deductions as they were, though the loss edits have already been read.
bool TfrmTaxLoss::SetDeduction(int year, Money amount, bool oneOff, const QString& notes)
{
    if (!FCanEdit)
        return false;
    ReadLossEdits();
    if (amount <= Money()) {
        SetStatus(QStringLiteral("Podaj kwotę odliczenia większą od zera."), true);
        return false;
    }
    // The change is made on a copy because ValidateTaxLoss judges the loss as a whole, with the
    // new deduction in it.
    TTaxLoss copy = FLoss;
    TTaxLossDeduction deduction;
    deduction.Year = year;
    deduction.Amount = amount;
    deduction.OneOff = oneOff;
    deduction.Notes = notes.trimmed();
    const int index = TTaxLossDeductionArrayHelper::IndexOfYear(copy.Deductions, year);
    if (index >= 0) {
        // Setting a year that is already listed replaces its entry and keeps the Id, so a second
        // entry for 2024 changes the first one instead of adding another.
        deduction.Id = copy.Deductions[index].Id;
        copy.Deductions[index] = deduction;
    } else {
        TTaxLossDeductionArrayHelper::Add(copy.Deductions, deduction);
    }
    const QString problem = ValidateTaxLoss(copy);
    if (!problem.isEmpty()) {
        SetStatus(problem, true);
        return false;
    }
    FLoss = copy;
    FillDeductions();
    SetStatus(Format("Wpisano odliczenie za %d r.: %s.", year, FormatTaxLossAmount(amount)));
    return true;
}

bool TfrmTaxLoss::DeleteDeduction(int year)
{
    if (!FCanEdit)
        return false;
    const int index = TTaxLossDeductionArrayHelper::IndexOfYear(FLoss.Deductions, year);
    if (index < 0)
        return false;
    // Removes the entry from the working loss only; the stored loss still has it until Save, and a
    // cancel brings it back.
    TTaxLossDeductionArrayHelper::Delete(FLoss.Deductions, index);
    FillDeductions();
    SetStatus(Format("Usunięto odliczenie za %d r.", year));
    return true;
}

// Checks the right itself, since it can be called without the disabled button. On a refusal by the
// repository the window stays open with the edits kept, so the user can correct them.
bool TfrmTaxLoss::Save()
{
    if (!FCanEdit) {
        SetStatus(QStringLiteral("Brak prawa zmian - straty tylko do podglądu."), true);
        return false;
    }
    TTaxLoss loss = Loss();
    try {
        FRepository->SaveLoss(loss, FLogin);
    } catch (const ETaxSettingsError& e) {
        SetStatus(e.Message(), true);
        return false;
    }
    // FLoss takes over the record after SaveLoss has worked on it, and the saved mark is set
    // before the dialog closes, because Execute reads both once the modal loop ends.
    FLoss = loss;
    FWasSaved = true;
    done(mrOk);
    return true;
}

} // namespace vendaro
